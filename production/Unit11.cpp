// The shift record dialog.
#include "production/Unit11.h"

#include <cfenv>
#include <cmath>

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit45.h"
#include "app/Unit5.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "production/ReserveOperations.h"
#include "production/Unit24.h"
#include "production/Unit48.h"

TForm11* Form11 = nullptr;

double RoundHalfEven(double value, int digits) {
  const double scale = std::pow(10.0, digits);
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  // The scaled value is rounded first to a few more digits, so that 1.60472 stays 1.60472 and not
  // 1.6047199999.
  const double scaled = std::nearbyint(std::round(value * scale * 1e6) / 1e6);
  std::fesetround(mode);
  return scaled / scale;
}

double TypedNumber(const String& text) {
  String t = Trim(text);
  for (Char& c : t)
    if (c == u',') c = u'.';
  TFormatSettings point = TFormatSettings::Russian();
  point.DecimalSeparator = u'.';
  return StrToFloat(t, point);
}

namespace {

String NumberText(double value) { return FloatToStr(value); }

// A shift record as a list of records shows it: what a write of the record compares under its lock.
TSeenRow SeenShiftRecord(TDataSet* row) {
  return TSeenRow::Of(
      row, u"accounts_dep.smena",
      {{u"data"}, {u"smena"}, {u"w_id"}, {u"i_id"}, {u"o_id"}, {u"kol_vo"}, {u"brak"}, {u"time"}, {u"ok"}});
}

// What became of a shift record a write saw, read under its lock: "ok" accepted, "gone" deleted, else its
// state.
String ShiftRecordStateNow(TADOConnection* db, Integer id) {
  return QueryValue(db,
                    u"select coalesce((select coalesce(trim(ok), '') from accounts_dep.smena where id=:id), "
                    u"'gone')",
                    {{u"id", id}})
      .AsString();
}

// The brigade's writes, in the database's table of who does what: the record and its list are locked
// through the owner, the login having no right to change either itself.
const Char* const kBrigadeWrite = u"brigade";

// Inside a write of a record's brigade: its list, after the record, in a fixed order.
void LockBrigade(TADOConnection* db, Integer record) {
  LockChildren(db,
               u"select count(public.kiv_lock_row('brigade', 'accounts_dep.person_temp', t.id)) from (select "
               u"id from accounts_dep.person_temp where id_smena=:id order by id) t",
               record);
}

// The personnel list as a picker for the dialog (Tag 11); the pick goes to handler. Answers whether
// the list reported a pick.
bool PickPerson(const TPickHandler& handler, bool hideAdd) {
  TForm5* list = Form5;
  list->SetTag(11);
  list->Pickers[11] = handler;
  DataModule6->workers->Open();
  list->Button2->SetCaption(u"Выбрать");
  list->Button2->SetDefault(true);
  list->Button2->SetVisible(true);
  list->Button1->SetVisible(!hideAdd);
  list->Button3->SetVisible(false);
  list->Edit1->SetVisible(true);
  list->Edit1->SetText(u"");
  list->ShowModal();
  list->Button1->SetVisible(true);
  list->Button3->SetVisible(true);
  list->Button2->SetCaption(u"Изменить");
  list->Button2->SetDefault(false);
  const bool picked = list->WorkerPicked == 1;
  if (picked) DataModule6->workers->Close();
  return picked;
}

}  // namespace

TForm11::TForm11(TComponent* owner) : TForm(owner) {}

void TForm11::Published(TPropBuilder<TForm11>& p) {
  p.Method(u"FormCreate", &TForm11::FormCreate);
  p.Method(u"FormActivate", &TForm11::FormActivate);
  p.Method(u"FormClose", &TForm11::FormClose);
  p.Method(u"LCB_id_docCloseUp", &TForm11::LCB_id_docCloseUp);
  p.Method(u"LCB_id_doc_itemCloseUp", &TForm11::LCB_id_doc_itemCloseUp);
  p.Method(u"Button3Click", &TForm11::Button3Click);
  p.Method(u"Edit3Exit", &TForm11::Edit3Exit);
  p.Method(u"Edit6Exit", &TForm11::Edit6Exit);
  p.Method(u"Edit4Exit", &TForm11::Edit4Exit);
  p.Method(u"Edit3KeyPress", &TForm11::Edit3KeyPress);
  p.Method(u"DigitsKeyPress", &TForm11::DigitsKeyPress);
  p.Method(u"FormMouseWheelDown", &TForm11::FormMouseWheelDown);
  p.Method(u"FormMouseWheelUp", &TForm11::FormMouseWheelUp);
  p.Method(u"Button5Click", &TForm11::Button5Click);
  p.Method(u"Button1Click", &TForm11::Button1Click);
  p.Method(u"Button7Click", &TForm11::Button7Click);
  p.Method(u"Button8Click", &TForm11::Button8Click);
  p.Method(u"Button9Click", &TForm11::Button9Click);
  p.Method(u"Button2Click", &TForm11::Button2Click);
}

void TForm11::FormCreate(TObject*) {
  BindComponent(this, u"GroupBox1", GroupBox1);
  BindComponent(this, u"LCB_id_doc", LCB_id_doc);
  BindComponent(this, u"LCB_id_doc_item", LCB_id_doc_item);
  BindComponent(this, u"Edit1", Edit1);
  BindComponent(this, u"Button3", Button3);
  BindComponent(this, u"DBText1", DBText1);
  BindComponent(this, u"Edit3", Edit3);
  BindComponent(this, u"Edit6", Edit6);
  BindComponent(this, u"DTimeP", DTimeP);
  BindComponent(this, u"Edit4", Edit4);
  BindComponent(this, u"Edit7", Edit7);
  BindComponent(this, u"Edit8", Edit8);
  BindComponent(this, u"Edit5", Edit5);
  BindComponent(this, u"Button5", Button5);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"DBGrid2", DBGrid2);
  BindComponent(this, u"Label10", Label10);
  BindComponent(this, u"Label13", Label13);
  BindComponent(this, u"Button7", Button7);
  BindComponent(this, u"Button8", Button8);
  BindComponent(this, u"Button9", Button9);
  BindComponent(this, u"Button2", Button2);
  BindComponent(this, u"app_spec", app_spec);
  BindComponent(this, u"app_doc_by_gds", app_doc_by_gds);
  BindComponent(this, u"tp_operation", tp_operation);
  BindComponent(this, u"v_mnf_requisition", v_mnf_requisition);
  BindComponent(this, u"v_mnf_requisition_item", v_mnf_requisition_item);
  BindComponent(this, u"fio_smena_gds", fio_smena_gds);
  BindComponent(this, u"smena_gds_use", smena_gds_use);
  BindComponent(this, u"SmenaIU", SmenaIU);
  BindComponent(this, u"ins_person", ins_person);
  BindComponent(this, u"save_all", save_all);
  BindComponent(this, u"DataSource1", DataSource1);
  BindComponent(this, u"DataSource2", DataSource2);
  BindComponent(this, u"DataSource3", DataSource3);
  BindComponent(this, u"DataSource4", DataSource4);
  BindComponent(this, u"DataSource5", DataSource5);
  if (DataModule6) {
    for (TADOQuery* q : {app_spec, app_doc_by_gds, tp_operation, v_mnf_requisition, v_mnf_requisition_item,
                         fio_smena_gds, smena_gds_use})
      q->SetConnection(DataModule6->ADO_DB);
    for (TADOCommand* c : {SmenaIU, ins_person, save_all}) c->SetConnection(DataModule6->ADO_DB);
  }
  // "изделие - 7,5 шт", the request line's adding ", Заявка №12 от 01.02.2026".
  const auto product = [](const Char* quantity) {
    return [quantity](TDataSet* list) {
      return TrimmedField(list, u"ii_s_caption") + u" - " + QuantityText(list, quantity) + u" " +
             TrimmedField(list, u"msm_s_caption");
    };
  };
  ShowCaptions(app_spec, product(u"cnt_done"));
  ShowCaptions(v_mnf_requisition, product(u"kol_vo"));
  ShowCaptions(app_doc_by_gds, [product](TDataSet* list) {
    return product(u"cnt_done")(list) + u", Заявка №" + TrimmedField(list, u"id_app_doc") + u" от " +
           TrimmedField(list, u"app_day");
  });
  AccountingFormSetUp(this, 11);

  TJournalScreens& journal = JournalScreens();
  journal.AddRecord = [](TDateTime day) { Form11->ShowForAdding(day); };
  journal.EditRecord = [] { Form11->ShowForEditing(Form45->ShiftQuery); };
  journal.ViewRecord = [] { Form11->ShowForViewing(Form45->ShiftQuery); };
}

void TForm11::ShowForAdding(TDateTime day) {
  DTimeP->SetDateTime(day);
  for (TEdit* e : {Edit1, Edit3, Edit5, Edit7, Edit8}) e->SetText(u"");
  Edit4->SetText(u"0");
  Edit6->SetText(u"0");
  SetCaption(u"Заведение новой позиции (11)");
  SetTag(1);
  if (!app_spec->GetActive()) app_spec->Open();
  OpenWith(app_doc_by_gds, {{u"id_ii", 0}});
  SetLookupKey(LCB_id_doc, 0);
  SetLookupKey(LCB_id_doc_item, 0);
  Label10->SetCaption(u"");
  EnableForMode();
  ShiftRecordId = 0;
  RG1Click(nullptr);
  ShowModal();
}

void TForm11::RG1Click(TObject*) {
  Reopen(app_spec);
  Reopen(app_doc_by_gds);
  Label13->SetCaption(u"Продукция");
  DataSource3->SetDataSet(app_spec);
  DataSource4->SetDataSet(app_doc_by_gds);
  LCB_id_doc->SetListSource(DataSource3);
  LCB_id_doc_item->SetListSource(DataSource4);
}

void TForm11::TakeRow(TDataSet* row) {
  Price = CurrentFloat(row, u"cena");
  // The record's own rate is its base price too: not the one a line chosen earlier left in the box.
  BasePrice = Price;
  ShiftRecordId = IntField(row, u"id");
  SeenRecord = SeenShiftRecord(row);
  Edit8->SetText(NumberText(RoundHalfEven(Price, 4)));
  Edit7->SetText(Edit8->GetText());
  DTimeP->SetDateTime(row->FieldByName(u"data")->GetAsDateTime());
  Edit1->SetText(TrimmedField(row, u"fio"));
  Edit3->SetText(TrimmedField(row, u"kol_vo"));
  Edit4->SetText(TrimmedField(row, u"brak"));
  WorkerId = IntField(row, u"w_id");
  ItemId = IntField(row, u"i_id");
  OperationId = IntField(row, u"o_id");
  Edit6->SetText(IntToStr(IntField(row, u"time")));
  Edit5->SetText(NumberText(RoundHalfEven(CurrentFloat(row, u"kol_vo") * Price, 4)));
  Label10->SetCaption(IntToStr(ShiftRecordId));
}

void TForm11::EnableForMode() {
  // Every control that writes, set for the mode whatever the last showing left: a view writes nothing,
  // and the brigade's buttons belong to a new record's brigade phase alone.
  const int mode = GetTag();
  GroupBox1->SetEnabled(mode != 3);
  Button1->SetEnabled(mode != 3);
  for (TControl* c : std::initializer_list<TControl*>{Button3, Edit1, Edit4, Edit6}) c->SetEnabled(true);
  for (TControl* c : std::initializer_list<TControl*>{Edit3, LCB_id_doc, LCB_id_doc_item})
    c->SetEnabled(mode == 1);
  // The materials of a record not yet accepted are recorded in its edit too: a record saved without them
  // is not stuck.
  Button5->SetEnabled(mode == 2);
  for (TControl* c : std::initializer_list<TControl*>{DBGrid2, Button7, Button8, Button9})
    c->SetEnabled(false);
}

void TForm11::ShowRecordCaptions(int recordId) {
  // The record's own line, whatever its stage: a finished line still names the record's product.
  OpenWith(v_mnf_requisition, {{u"s_id", recordId}});
  OpenWith(v_mnf_requisition_item, {{u"s_id", recordId}});
  LCB_id_doc->SetListSource(DataSource1);
  LCB_id_doc_item->SetListSource(DataSource5);
  SetLookupKey(LCB_id_doc, CurrentInt(v_mnf_requisition, u"id_ii"));
  SetLookupKey(LCB_id_doc_item, CurrentInt(v_mnf_requisition_item, u"id_app_spec"));
}

void TForm11::ShowForEditing(TDataSet* row) {
  if (!row->GetActive() || row->IsEmpty()) return;
  if (TrimmedField(row, u"ok") == u"ok") {
    ShowRefusal(row, u"Запись принята мастером: изменить её нельзя.");
    return;
  }
  SetCaption(u"Изменение данных о позиции (11)");
  SetTag(2);
  TakeRow(row);
  ShowRecordCaptions(ShiftRecordId);
  Remaining = CurrentFloat(v_mnf_requisition, u"f_qty_need");
  DBText1->SetDataSource(Form45->DBGrid2->GetDataSource());
  EnableForMode();
  fio_smena_gds->Close();
  auto restore = MakeScopeExit([&] {
    LCB_id_doc->SetListSource(DataSource3);
    LCB_id_doc_item->SetListSource(DataSource4);
    Button3->SetEnabled(true);
    Edit1->SetEnabled(true);
    Edit3->SetEnabled(true);
    DBText1->SetDataSource(DataSource2);
  });
  ShowModal();
}

void TForm11::ShowForViewing(TDataSet* row) {
  SetTag(3);
  EnableForMode();
  auto restore = MakeScopeExit([&] {
    GroupBox1->SetEnabled(true);
    Button1->SetEnabled(true);
    Button5->SetEnabled(true);
    LCB_id_doc->SetListSource(DataSource3);
    LCB_id_doc_item->SetListSource(DataSource4);
    DBText1->SetDataSource(DataSource2);
  });
  if (!row->GetActive() || row->IsEmpty()) return;
  SetCaption(u"Просмотр данных о позиции");
  TakeRow(row);
  ShowRecordCaptions(ShiftRecordId);
  DBText1->SetDataSource(Form45->DBGrid2->GetDataSource());
  ShowModal();
}

void TForm11::FormActivate(TObject*) {
  // Once per showing: coming back from the personnel list activates the dialog again, and must not
  // forget the worker just picked.
  if (activated_) return;
  activated_ = true;
  if (GetTag() != 2) {
    PersonId = 0;
    ItemId = 0;
    WorkerId = 0;
    SavedWorkerId = 0;
  }
}

void TForm11::FormClose(TObject*, TCloseAction&) {
  activated_ = false;
  GroupBox1->SetEnabled(true);
  Button1->SetEnabled(true);
  fio_smena_gds->Close();
  tp_operation->Close();
  fio_smena_gds->GetParameters()->ParamByName(u"s_id")->SetValue(-1);
}

void TForm11::LCB_id_docCloseUp(TObject*) {
  if (GetTag() == 2) return;
  const int product = LookupKey(LCB_id_doc);
  ItemId = product;
  tp_operation->Close();
  ShowStepPrice();
  OpenWith(app_doc_by_gds, {{u"id_ii", product}});
}

void TForm11::LCB_id_doc_itemCloseUp(TObject*) {
  if (GetTag() == 2) return;
  if (!LCB_id_doc_item->GetText().empty() &&
      app_doc_by_gds->Locate(u"id_app_spec", LCB_id_doc_item->GetKeyValue(), {})) {
    Edit1->SetEnabled(true);
    Button3->SetEnabled(true);
    ItemId = IntField(app_doc_by_gds, u"id_ii");
    const double need = CurrentFloat(app_doc_by_gds, u"cnt_done");
    Edit3->SetText(NumberText(need));
    Remaining = need;
    DocId = IntField(app_doc_by_gds, u"id_app_doc");
    SpecId = IntField(app_doc_by_gds, u"id_app_spec");
    OpenWith(tp_operation, {{u"app_spec_id", SpecId}});
    OperationId = CurrentInt(tp_operation, u"operation_id");
    ShowStepPrice();
  }
  Edit1->SetText(u"");
  PersonId = 0;
  WorkerId = 0;
}

void TForm11::Button3Click(TObject*) {
  PickPerson(
      [](Integer id, const String& caption) {
        TForm11* dialog = Form11;
        if (dialog->SavedWorkerId == 0) dialog->Edit1->SetText(caption);
        if (id == dialog->SavedWorkerId) return;
        dialog->WorkerId = id;
        dialog->PersonId = id;
        Form5->WorkerPicked = 1;
      },
      true);
}

void TForm11::Edit3Exit(TObject*) {
  if (Trim(Edit6->GetText()).empty()) Edit6->SetText(u"0");
  if (Trim(Edit3->GetText()).empty()) Edit3->SetText(u"0");
  ShowSum();
}

void TForm11::ShowStepPrice() {
  BasePrice = CurrentFloat(tp_operation, u"price");
  Price = BasePrice;
  // No line chosen, no step read: no price, and no sum at one.
  if (!tp_operation->GetActive()) {
    for (TEdit* e : {Edit7, Edit8, Edit5}) e->SetText(String());
    return;
  }
  Edit8->SetText(NumberText(Price));
  Edit7->SetText(NumberText(BasePrice));
  ShowSum();
}

void TForm11::ShowSum() {
  // Text that is no number is refused on saving; until then the sum shows nothing.
  Variant quantity;
  Edit5->SetText(TryDecimalValue(Trim(Edit3->GetText()), quantity)
                     ? NumberText(RoundHalfEven(quantity.AsDouble() * Price, 4))
                     : String());
}

void TForm11::Edit6Exit(TObject*) {
  if (Trim(Edit6->GetText()).empty()) Edit6->SetText(u"0");
}

void TForm11::Edit4Exit(TObject*) {
  if (Trim(Edit4->GetText()).empty()) Edit4->SetText(u"0");
}

void TForm11::Edit3KeyPress(TObject* Sender, Char& Key) { DecimalKey(Sender, Key); }

void TForm11::DigitsKeyPress(TObject*, Char& Key) { DigitKey(Key); }

void TForm11::FormMouseWheelDown(TObject*, TShiftState, TPoint, bool&) {
  StepFocusedLookup({LCB_id_doc, LCB_id_doc_item}, VK_DOWN);
}

void TForm11::FormMouseWheelUp(TObject*, TShiftState, TPoint, bool&) {
  StepFocusedLookup({LCB_id_doc, LCB_id_doc_item}, VK_UP);
}

void TForm11::Button5Click(TObject*) {
  // A record shown for viewing gets nothing written.
  if (ShiftRecordId == 0 || GetTag() == 3) return;
  Form24->ShowFor(ShiftRecordId, ItemId, Edit3->GetText());
  Reopen(fio_smena_gds);
  if (Trim(Edit3->GetText()).empty()) Edit3->SetText(u"0");
}

void TForm11::Button1Click(TObject*) {
  Edit3Exit(nullptr);
  if (RequiredMissing({Trim(Edit1->GetText()), Trim(Edit3->GetText()), Trim(Edit4->GetText()),
                       Trim(Edit6->GetText()), LCB_id_doc_item->GetText(), LCB_id_doc->GetText()}))
    return;
  // Each number as its column holds it, before anything is written.
  const String records = u"accounts_dep.smena";
  const bool adding = GetTag() == 1 && ShiftRecordId == 0;
  Variant typedQuantity, hours, defects;
  if (!BoxNumber(Edit3, u"Кол-во", records, u"kol_vo", typedQuantity)) return;
  // A new record's pieces are taken at the six places the record keeps, before any comparison with the
  // line's need: what rounds to nothing there is no piece, and 2,0000004 against a need of 2 is no excess.
  if (adding) {
    if (const String refusal = TypedNumberRefusal(DataModule6->ADO_DB, Trim(Edit3->GetText()),
                                                  TTypedNumber::Quantity, records, u"kol_vo", typedQuantity);
        !refusal.empty()) {
      ErrorBox(u"Поле «Кол-во». " + refusal);
      FocusIfVisible(Edit3);
      return;
    }
  }
  if (!BoxNumber(Edit6, u"Время", records, u"time", hours) ||
      !BoxNumber(Edit4, u"Брак", records, u"brak", defects))
    return;
  if (hours.AsDouble() > 24) {
    ErrorBox(u"Поле «Время». В сутках 24 часа: здесь можно указать не больше 24.");
    FocusIfVisible(Edit6);
    return;
  }
  const double quantity = typedQuantity.AsDouble();
  // Rejected pieces are pieces made: more of them than were made would be paid below nothing.
  if (defects.AsDouble() > quantity) {
    ErrorBox(u"Брака не может быть больше, чем изготовлено: изготовлено " + FloatToStr(quantity) +
             u", брак " + IntToStr(defects.AsInteger()) + u".");
    FocusIfVisible(Edit4);
    return;
  }
  // The saves read the boxes as whole numbers.
  Edit4->SetText(IntToStr(defects.AsInteger()));
  Edit6->SetText(IntToStr(hours.AsInteger()));
  if (adding)
    SaveNew(typedQuantity);
  else
    SaveExisting();
}

void TForm11::SaveNew(const Variant& qty) {
  const double quantity = qty.AsDouble();
  // A line whose route has no step left to do has nothing a record could count.
  if (!tp_operation->GetActive() || tp_operation->IsEmpty() || WorkerId == 0) {
    ErrorBox(u"Все поля должны быть заполнены!");
    return;
  }
  bool excess = false;
  TExcessIssue issue;
  if (quantity > Remaining) {
    // Asked of the database, not of the list read earlier, in the words its save refuses with: the lines
    // of the product in production that take the pieces, named. Told once the lines are read again.
    String blocked;
    if (!RunShown([this] { ReadLinesAgain(); },
                  [&] {
                    blocked = VarToStr(QueryValue(DataModule6->ADO_DB,
                                                  u"select accounts_dep.shift_excess_refusal(:line)",
                                                  {{u"line", SpecId}}));
                  }))
      return;
    if (!blocked.empty()) {
      ShowRefusal([this] { ReadLinesAgain(); }, blocked);
      return;
    }
    if (Application->MessageBox(u"Указано больше требуемого кол-во изделий, списать МТР со склада?",
                                u"Внимание", MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
    if (!PrepareExcessIssue(SpecId, quantity - Remaining, issue, [this] { ReadLinesAgain(); })) return;
    if (!ChooseExcessWarehouses || !ChooseExcessWarehouses(issue)) return;
    excess = true;
  }
  const int operation = IntField(tp_operation, u"operation_id");
  const bool painting = AnsiUpperCase(TrimmedField(tp_operation, u"vid_oper")) == u"ПОКРАСКА";
  const int shift = Form45->CurrentShift;
  const TDateTime day = DateOf(DTimeP->GetDateTime());
  const int worker = WorkerId;
  TADOConnection* db = DataModule6->ADO_DB;
  OpenWith(smena_gds_use, {{u"kolvo1", qty}, {u"kolvo2", qty}, {u"o_id", operation}});
  const int blank = CurrentInt(smena_gds_use, u"id_gds");
  smena_gds_use->Close();
  TLineNeeds needs;
  if (!RunShown([this] { ReadLinesAgain(); }, [&] { needs = ReadLineNeeds(db, SpecId); })) return;
  const TShiftRecordNew record{.Spec = SpecId,
                               .Operation = operation,
                               .Worker = worker,
                               .Shift = shift,
                               .Day = day,
                               .Blank = blank,
                               .Painting = painting,
                               .Needs = needs,
                               .Excess = excess,
                               .Issue = issue,
                               .Typed = qty,
                               .Remaining = Remaining,
                               .Price = Price,
                               .Defects = StrToInt(Trim(Edit4->GetText())),
                               .Hours = StrToInt(Trim(Edit6->GetText()))};
  TShiftRecordSaved saved;
  if (!RunWriteShown(
          db, [this] { ReadLinesAgain(); }, ShiftRecordNewWrite(db, record, saved)))
    return;
  const int newId = saved.Id;
  BlankId = blank;
  if (excess) {
    ExcessSpecId = saved.ExcessSpec;
    ExcessQty = issue.Surplus;
  }
  SavedWorkerId = worker;
  ShiftRecordId = newId;
  SeenRecord = saved.Seen;
  Form45->SelectShiftQuery();
  TADOQuery* journal = Form45->ShiftQuery;
  const String sort = journal->GetSort();
  Reopen(journal);
  journal->SetSort(sort);
  journal->Locate(u"id", Variant(newId), TLocateOptions{loCaseInsensitive});
  Label10->SetCaption(IntToStr(newId));
  Button5->SetEnabled(true);
  for (TADOQuery* q : {DataModule6->H_Tabel_1, DataModule6->H_Tabel_2, DataModule6->H_Tabel_3}) q->Close();
  EnterBrigadePhase();
}

TWrite ShiftRecordNewWrite(TADOConnection* db, const TShiftRecordNew& n, TShiftRecordSaved& saved) {
  // The database's save writes the counters, the surplus line, the write-offs, the record and its hours
  // together or not at all, and checks under its locks what this dialog saw. The runner takes the same
  // locks first, in the same order: the stock of the blank and the paint it may write off or issue and of
  // the product (where a line's way into production, or back by a record's delete, meets the excess rule),
  // the worker (one another user deleted meanwhile is refused), the request, then the line.
  return {
      .Items = {n.Blank, n.Needs.Blank, n.Needs.Paint, n.Needs.Product},
      // The rows the write-offs draw on (the line's issue lines' warehouses are among them) and those
      // the surplus is issued from.
      .Stock = {{n.Painting ? n.Needs.Paint : 0, 0},
                {n.Excess ? n.Issue.Blank : 0, n.Excess ? n.Issue.BlankStock : 0},
                {n.Excess && n.Issue.Paint > 0 ? n.Issue.Paint : 0, n.Excess ? n.Issue.PaintStock : 0}},
      // The blank's rows when the step is the route's first (its lowest number, whatever it is): read in
      // the transaction, before any lock; the save decides it again under the route's lock.
      .StockRead =
          [db, n] {
            const Variant first =
                QueryValue(db,
                           u"select operation_id from mnf_proc_tech.tp_operation where app_spec_id=:line "
                           u"order by orderby, id limit 1",
                           {{u"line", n.Spec}});
            const bool firstStep = !first.IsNull() && first.AsInteger() == n.Operation;
            return std::vector<TStockLock>{{firstStep ? n.Blank : 0, 0}};
          },
      .Parents = {{u"cmn_contractor.person", n.Worker},
                  {u"mnf_app.app_doc", n.Needs.Doc},
                  {u"mnf_app.app_spec", n.Spec, true, true}},
      .Statements =
          [db, n, &saved] {
            // The need the user was asked about goes with an excess: the save refuses it when the line's
            // need changed meanwhile, and counts no excess the user was not asked about.
            saved.Id =
                QueryValue(
                    db,
                    u"select accounts_dep.shift_record_save(:line, :op, :w, cast(:day as date), :shift, "
                    u"cast(:q as numeric), :brak, :time, cast(:price as numeric), cast(:need as numeric), "
                    u":blank_stock, :paint_stock)",
                    {{u"line", n.Spec},
                     {u"op", n.Operation},
                     {u"w", n.Worker},
                     {u"day", Variant::FromDate(n.Day)},
                     {u"shift", n.Shift},
                     {u"q", n.Typed},
                     {u"brak", n.Defects},
                     {u"time", n.Hours},
                     {u"price", DecimalOf(RoundHalfEven(n.Price, 4))},
                     {u"need", n.Excess ? DecimalOf(n.Remaining) : Variant()},
                     {u"blank_stock", n.Excess ? Variant(n.Issue.BlankStock) : Variant()},
                     {u"paint_stock",
                      n.Excess && n.Issue.Paint > 0 ? Variant(n.Issue.PaintStock) : Variant()}})
                    .AsInteger();
            // The surplus line the record names, made by its save.
            if (n.Excess)
              saved.ExcessSpec =
                  QueryValue(db, u"select id_line from accounts_dep.smena_surplus where id_smena=:id",
                             {{u"id", saved.Id}})
                      .AsInteger();
            // The record as this dialog wrote it: the brigade's split and "Выход" compare it with that.
            saved.Seen =
                SeenShiftRecord(OpenRow(db,
                                        u"select id, data, smena, w_id, i_id, o_id, kol_vo, brak, time, ok "
                                        u"from accounts_dep.smena where id=:id",
                                        {{u"id", saved.Id}})
                                    .get());
          }};
}

void TForm11::ReadLinesAgain() {
  ReloadList(app_spec);
  ReloadList(app_doc_by_gds);
  ReloadList(tp_operation);
  if (app_doc_by_gds->GetActive() && app_doc_by_gds->Locate(u"id_app_spec", Variant(SpecId), {}))
    Remaining = CurrentFloat(app_doc_by_gds, u"cnt_done");
  ShowStepPrice();
}

void TForm11::EnterBrigadePhase() {
  OpenWith(fio_smena_gds, {{u"s_id", ShiftRecordId}});
  Button9->SetEnabled(true);
  GroupBox1->SetEnabled(false);
  Button1->SetEnabled(false);
  DBGrid2->SetEnabled(true);
  Button7->SetEnabled(true);
  Button8->SetEnabled(true);
}

void TForm11::SaveExisting() {
  const TShiftRecordEdit edit{.Seen = SeenRecord,
                              .Worker = WorkerId,
                              .Hours = StrToInt(Trim(Edit6->GetText())),
                              .Defects = StrToInt(Trim(Edit4->GetText())),
                              .Day = DateOf(DTimeP->GetDateTime())};
  // Refused, its link lost or the login without the right: told in the runner's box, the journal read
  // again first.
  if (!RunWriteShown(
          DataModule6->ADO_DB, [] { Form45->ReopenShiftList(true); },
          ShiftRecordEditWrite(DataModule6->ADO_DB, SmenaIU, edit)))
    return;
  Form45->ReopenShiftList(true);
  for (TADOQuery* q : {DataModule6->H_Tabel_1, DataModule6->H_Tabel_2, DataModule6->H_Tabel_3}) q->Close();
  if (GetTag() == 2) Close();
}

TWrite ShiftRecordEditWrite(TADOConnection* db, TADOCommand* command, const TShiftRecordEdit& edit) {
  const Integer id = edit.Seen.Id();
  // The worker, then the record as the journal showed it; the server's edit then takes the timesheet
  // months of the day the record had and has, ascending, before it writes a cell. The record's line is
  // no parent of the edit: its counters stay as they are.
  TWrite write;
  write.Parents = {{u"cmn_contractor.person", edit.Worker}};
  write.Row = edit.Seen;
  write.ChangedWhy = [db, id]() -> String {
    const String now = ShiftRecordStateNow(db, id);
    const String record = u"Запись журнала смен № " + IntToStr(id);
    if (now == u"ok") return record + u" уже принята мастером, изменить её нельзя. Список обновлён.";
    if (now == u"gone") return record + u" не найдена: её удалили. Список обновлён.";
    return String();
  };
  write.Statements = [command, edit, id] {
    RunStatement(command, u"select accounts_dep.smena_edit(:id, :w, :t, :b, cast(:d as date))",
                 {{u"id", id},
                  {u"w", edit.Worker},
                  {u"t", edit.Hours},
                  {u"b", edit.Defects},
                  {u"d", Variant::FromDate(edit.Day)}});
  };
  write.Right = u"shift_edit";
  return write;
}

void TForm11::Button7Click(TObject*) {
  // The brigade is listed only in a new record's brigade phase: a record edited or viewed keeps its own.
  if (!InBrigadePhase()) return;
  // The record's own worker is not a member of its brigade: told, not passed over in silence.
  bool ownWorker = false;
  const bool picked = PickPerson(
      [&ownWorker](Integer id, const String&) {
        ownWorker = id == Form11->SavedWorkerId;
        if (ownWorker) return;
        Form11->PersonId = id;
        Form5->WorkerPicked = 1;
      },
      false);
  DataModule6->workers->Close();
  if (ownWorker && !picked) {
    ErrorBox(u"Выбран работник самой записи: в бригаду он не добавляется. Выберите другого работника.");
    return;
  }
  if (!picked) return;
  // A refusal, a forbidden write included, is shown under a first line saying what was not done, once the
  // brigade is read again: the record itself stays saved.
  if (RunWriteShown(
          DataModule6->ADO_DB, [this] { ReloadList(fio_smena_gds); },
          BrigadeMemberAddWrite(DataModule6->ADO_DB, ins_person, ShiftRecordId, PersonId), false, nullptr,
          u"Работник в бригаду не добавлен."))
    Reopen(fio_smena_gds);
}

namespace {

// A brigade change's locks: its record, in the runner's order, so that it stays as it is until the
// commit (locked against the acceptance, which changes it; one gone or accepted meanwhile the server's
// brigade write refuses), and the record's list after it.
TWrite BrigadeChange(TADOConnection* db, Integer record) {
  TWrite write;
  write.Parents = {{u"accounts_dep.smena", record, true, true}};
  write.Children = [db, record] { LockBrigade(db, record); };
  write.Right = kBrigadeWrite;
  return write;
}

}  // namespace

TWrite BrigadeMemberAddWrite(TADOConnection* db, TADOCommand* command, Integer record, Integer person) {
  TWrite add = BrigadeChange(db, record);
  // The member is a parent of his list row, before the record.
  add.Parents.insert(add.Parents.begin(), {u"cmn_contractor.person", person});
  add.Statements = [command, record, person] {
    RunStatement(command, u"select accounts_dep.brigade_add(:s_id, :p_id)",
                 {{u"s_id", record}, {u"p_id", person}});
  };
  return add;
}

TWrite BrigadeMemberRemoveWrite(TADOConnection* db, Integer record, Integer member) {
  TWrite remove = BrigadeChange(db, record);
  remove.Statements = [db, record, member] {
    // Taken off meanwhile by another user: said so, the brigade read again.
    if (!QueryValue(db, u"select accounts_dep.brigade_remove(:s_id, :id)",
                    {{u"s_id", record}, {u"id", member}})
             .AsBoolean())
      throw ERowChanged(kRowChangedText);
  };
  return remove;
}

void TForm11::Button8Click(TObject*) {
  if (!InBrigadePhase() || !fio_smena_gds->GetActive() || fio_smena_gds->IsEmpty()) return;
  const Integer member = IntField(fio_smena_gds, u"id");
  if (!RunWriteShown(DataModule6->ADO_DB, fio_smena_gds,
                     BrigadeMemberRemoveWrite(DataModule6->ADO_DB, ShiftRecordId, member)))
    return;
  const Integer recNo = fio_smena_gds->GetRecNo();
  Reopen(fio_smena_gds);
  if (recNo >= 1) RestoreRecNo(fio_smena_gds, recNo);
}

void TForm11::Button9Click(TObject*) {
  if (!InBrigadePhase()) return;
  TADOConnection* db = DataModule6->ADO_DB;
  const Integer id = ShiftRecordId;
  const TWrite split = BrigadeSplitWrite(db, save_all, SeenRecord);
  // The first line says what happened to the record as it is once the journal is read again: saved and
  // not divided, or, deleted meanwhile, only not divided. RunShown shows lead as the reread left it; a
  // link lost on the way leaves the first.
  String lead = u"Запись сохранена, но между членами бригады не разделена.";
  RunWriteShown(
      db,
      [db, id, &lead] {
        Form45->ReopenShiftList(true);
        if (ShiftRecordStateNow(db, id) == u"gone") lead = u"Запись между членами бригады не разделена.";
      },
      split, false, nullptr, lead);
  Close();
}

TWrite BrigadeSplitWrite(TADOConnection* db, TADOCommand* command, const TSeenRow& record) {
  // The split divides the record as the dialog wrote it. Its copies name the record's request, its line,
  // the surplus lines it counted pieces on and its members; they are read inside the transaction, on a
  // retry too, and locked in the runner's order before the record: the request before the lines (a
  // copy's key takes the request, which the request's delete takes before its lines), the lines as
  // parents, ascending (the record's line is the older), as the record's delete, the clearing, the
  // posting and a save on a surplus line lock them before the records and the timesheet month, so that
  // none of them waits for the split while holding what it needs. One another user changed, accepted or
  // deleted meanwhile is not divided.
  const Integer id = record.Id();
  TWrite split;
  split.ParentsRead = [db, id] {
    std::vector<TParentLock> parents;
    const auto line =
        OpenRow(db, u"select id_doc, id_doc_item from accounts_dep.smena where id=:id", {{u"id", id}});
    if (!line->IsEmpty()) {
      parents.push_back({u"mnf_app.app_doc", IntField(line.get(), u"id_doc")});
      parents.push_back({u"mnf_app.app_spec", IntField(line.get(), u"id_doc_item")});
    }
    auto surplus = OpenRow(db,
                           u"select distinct x.id_line from (select id_smena, id_line from "
                           u"accounts_dep.smena_surplus union all select id_smena, id_line from "
                           u"accounts_dep.smena_write_off) x where x.id_smena=:id order by 1",
                           {{u"id", id}});
    for (surplus->First(); !surplus->GetEof(); surplus->Next())
      parents.push_back({u"mnf_app.app_spec", IntField(surplus.get(), u"id_line")});
    auto members = OpenRow(db,
                           u"select distinct id_person from accounts_dep.person_temp where id_smena=:id "
                           u"order by id_person",
                           {{u"id", id}});
    for (members->First(); !members->GetEof(); members->Next())
      parents.push_back({u"cmn_contractor.person", IntField(members.get(), u"id_person")});
    return parents;
  };
  split.Row = record;
  split.Children = [db, id] { LockBrigade(db, id); };
  // Another user's acceptance or delete is told as such; any other change by the plain sentence.
  split.ChangedWhy = [db, id]() -> String {
    const String now = ShiftRecordStateNow(db, id);
    const String record = u"Запись журнала смен № " + IntToStr(id);
    const String undone = u": между членами бригады она не разделена. Список обновлён.";
    if (now == u"ok") return record + u" уже принята другим пользователем" + undone;
    if (now == u"gone") return record + u" удалил другой пользователь" + undone;
    return String();
  };
  split.Undone = u"запись не разделена между членами бригады";
  split.Statements = [command, id] {
    RunStatement(command, u"select accounts_dep.divide_between_person(:s_id)", {{u"s_id", id}});
  };
  split.Right = kBrigadeWrite;
  return split;
}

bool TForm11::InBrigadePhase() const { return GetTag() == 1 && ShiftRecordId != 0; }

void TForm11::Button2Click(TObject*) {
  smena_gds_use->Close();
  // Only the list this dialog made after its insert goes. A record opened for editing or viewing may
  // be the one another user is dividing: its list is theirs.
  if (!InBrigadePhase()) return;
  TADOConnection* db = DataModule6->ADO_DB;
  const Integer id = ShiftRecordId;
  RunWriteShown(
      db, [] { Form45->ReopenShiftList(true); },
      {.Row = SeenRecord,
       .Children = [this, db] { LockBrigade(db, ShiftRecordId); },
       .Statements =
           [this] {
             RunStatement(DataModule6->DelSmena, u"select accounts_dep.brigade_clear(:id)",
                          {{u"id", ShiftRecordId}});
           },
       // The acceptance drops the list of the record it accepts: said so, not as a list left behind.
       .ChangedWhy = [db, id]() -> String {
         if (ShiftRecordStateNow(db, id) != u"ok") return String();
         return u"Запись журнала смен № " + IntToStr(id) +
                u" уже принята другим пользователем: между членами бригады она не разделена, её список "
                u"бригады удалён с приёмкой. Список обновлён.";
       },
       .Undone = u"список бригады не удалён",
       .Right = kBrigadeWrite},
      true);
}
