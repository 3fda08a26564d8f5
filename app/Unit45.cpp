// The shift journal.
#include "app/Unit45.h"

#include <vector>

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"

TForm45* Form45 = nullptr;

TJournalScreens& JournalScreens() {
  static TJournalScreens screens;
  return screens;
}

namespace {

bool Accepted(TDataSet* list) { return Trim(list->FieldByName(u"ok")->GetAsString()) == u"ok"; }

// An edit or a delete of a record already accepted does nothing: the user is told why.
const Char* const kAcceptedRecordText = u"Запись журнала смен уже принята мастером: изменить её нельзя.";
const Char* const kAcceptedRecordStays = u"Запись принята мастером: удалить её нельзя.";

// The logins of the shift masters, whose double click accepts a record instead of showing it.
bool ShiftMaster(const String& login) {
  return login == u"vesnovskaya" || login == u"zubkova" || login == u"sevastova";
}

bool Weekend(TDateTime day) {
  const Word d = DayOfWeek(day);
  return d == 1 || d == 7;
}

class THourglass {
 public:
  THourglass() { Screen->SetCursor(crHourGlass); }
  ~THourglass() { Screen->SetCursor(crDefault); }
};

// A journal record as the list showed it: what an acceptance or a delete compares under its lock.
TSeenRow SeenShiftRecord(TDataSet* list) {
  return TSeenRow::Of(list, u"accounts_dep.smena",
                      {{u"data"},
                       {u"smena"},
                       {u"i_id"},
                       {u"o_id"},
                       {u"w_id"},
                       {u"kol_vo"},
                       {u"brak"},
                       {u"time"},
                       {u"ok"},
                       {u"id_doc_item"}});
}

}  // namespace

TForm45::TForm45(TComponent* owner) : TForm(owner) {}

void TForm45::Published(TPropBuilder<TForm45>& p) {
  p.Method(u"FormCreate", &TForm45::FormCreate);
  p.Method(u"FormActivate", &TForm45::FormActivate);
  p.Method(u"DateTChange", &TForm45::DateTChange);
  p.Method(u"DateTKeyPress", &TForm45::DateTKeyPress);
  p.Method(u"RadioButton1Click", &TForm45::RadioButton1Click);
  p.Method(u"RadioButton2Click", &TForm45::RadioButton2Click);
  p.Method(u"RadioButton3Click", &TForm45::RadioButton3Click);
  p.Method(u"RadioButton4Click", &TForm45::RadioButton4Click);
  p.Method(u"CBox1Click", &TForm45::CBox1Click);
  p.Method(u"Button1Click", &TForm45::Button1Click);
  p.Method(u"Button2Click", &TForm45::Button2Click);
  p.Method(u"Button3Click", &TForm45::Button3Click);
  p.Method(u"Button5Click", &TForm45::Button5Click);
  p.Method(u"Button6Click", &TForm45::Button6Click);
  p.Method(u"Button7Click", &TForm45::Button7Click);
  p.Method(u"Button8Click", &TForm45::Button8Click);
  p.Method(u"Button9Click", &TForm45::Button9Click);
  p.Method(u"DBGrid2DblClick", &TForm45::DBGrid2DblClick);
  p.Method(u"DBGrid2TitleClick", &TForm45::DBGrid2TitleClick);
  p.Method(u"DBGrid2DrawColumnCell", &TForm45::DBGrid2DrawColumnCell);
  p.Method(u"N9Click", &TForm45::N9Click);
  p.Method(u"N10Click", &TForm45::N10Click);
  p.Method(u"N13Click", &TForm45::N13Click);
  p.Method(u"N14Click", &TForm45::N14Click);
  p.Method(u"N15Click", &TForm45::N15Click);
  p.Method(u"N17Click", &TForm45::N17Click);
}

void TForm45::FormCreate(TObject*) {
  BindComponent(this, u"RadioButton1", RadioButton1);
  BindComponent(this, u"RadioButton2", RadioButton2);
  BindComponent(this, u"RadioButton3", RadioButton3);
  BindComponent(this, u"RadioButton4", RadioButton4);
  BindComponent(this, u"DateT", DateT);
  BindComponent(this, u"CBox1", CBox1);
  BindComponent(this, u"DBGrid2", DBGrid2);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button2", Button2);
  BindComponent(this, u"Button3", Button3);
  BindComponent(this, u"Button4", Button4);
  BindComponent(this, u"Button5", Button5);
  BindComponent(this, u"Button6", Button6);
  BindComponent(this, u"Button7", Button7);
  BindComponent(this, u"Button8", Button8);
  BindComponent(this, u"Button9", Button9);
  BindComponent(this, u"DataSource1", DataSource1);
  BindComponent(this, u"DataSource2", DataSource2);
  BindComponent(this, u"DataSource3", DataSource3);
  BindComponent(this, u"DataSource4", DataSource4);
  BindComponent(this, u"smena_gds_use_cnt", smena_gds_use_cnt);
  BindComponent(this, u"MainMenu1", MainMenu1);
  // The lists are the data module's, made before the journal.
  if (DataModule6) {
    DataSource1->SetDataSet(DataModule6->Smena1);
    DataSource2->SetDataSet(DataModule6->Smena2);
    DataSource3->SetDataSet(DataModule6->Smena3);
    DataSource4->SetDataSet(DataModule6->Smena4);
    smena_gds_use_cnt->SetConnection(DataModule6->ADO_DB);
  }
  RadioButton1->SetColor(clGreen);
  AccountingFormSetUp(this, 45);
}

TDateTime TForm45::Day() const { return DateOf(DateT->GetDateTime()); }

void TForm45::SelectShiftQuery() {
  switch (CurrentShift) {
    case 2:
      ShiftQuery = DataModule6->Smena2;
      break;
    case 3:
      ShiftQuery = DataModule6->Smena3;
      break;
    case 4:
      ShiftQuery = DataModule6->Smena4;
      break;
    default:
      ShiftQuery = DataModule6->Smena1;
  }
}

void TForm45::ReopenShiftList(bool keepRecNo) {
  SelectShiftQuery();
  const String sort = ShiftQuery->GetSort();
  const Integer recNo = ShiftQuery->GetActive() ? ShiftQuery->GetRecNo() : 0;
  Reopen(ShiftQuery);
  ShiftQuery->SetSort(sort);
  if (keepRecNo && recNo >= 1) RestoreRecNo(ShiftQuery, recNo);
}

void TForm45::FormActivate(TObject*) {
  DateT->SetDateTime(ServerToday());
  if (Weekend(Day())) CBox1->SetChecked(true);
  for (TADOQuery* q : {DataModule6->Smena1, DataModule6->Smena2, DataModule6->Smena3, DataModule6->Smena4}) {
    q->Close();
    q->GetParameters()->ParamByName(u"data")->SetValue(Variant::FromDate(Day()));
  }
  DataModule6->Smena1->Open();
}

void TForm45::DateTChange(TObject*) {
  THourglass wait;
  TADOQuery* lists[] = {DataModule6->Smena1, DataModule6->Smena2, DataModule6->Smena3, DataModule6->Smena4};
  for (TADOQuery* q : lists) q->Close();
  for (TADOQuery* q : lists) {
    q->GetParameters()->ParamByName(u"data")->SetValue(Variant::FromDate(Day()));
    q->Open();
  }
  CBox1->SetChecked(Weekend(Day()));
  // Not while a date is being typed: the rest of it would go into the grid. Enter then moves on.
  const bool typing = FDateTyping && DateT->Focused();
  FDateTyping = false;
  if (!typing && DBGrid2->CanFocus()) DBGrid2->SetFocus();
}

void TForm45::DateTKeyPress(TObject*, Char& Key) {
  // A key press comes before the picker takes the key, so a digit's change of the date sees this.
  FDateTyping = Key >= u'0' && Key <= u'9';
  if (Key == 13) DateTChange(nullptr);
}

void TForm45::ChooseShift(int shift) {
  TRadioButton* buttons[] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4};
  TDataSource* sources[] = {DataSource1, DataSource2, DataSource3, DataSource4};
  if (!buttons[shift - 1]->GetChecked()) return;
  DBGrid2->SetDataSource(sources[shift - 1]);
  for (int i = 0; i < 4; ++i) {
    const bool chosen = i == shift - 1;
    buttons[i]->SetColor(chosen ? clGreen : clBtnFace);
    buttons[i]->GetFont()->SetStyle(chosen ? TFontStyles{fsBold} : TFontStyles{});
  }
  CurrentShift = shift;
  SelectShiftQuery();
}

void TForm45::RadioButton1Click(TObject*) { ChooseShift(1); }
void TForm45::RadioButton2Click(TObject*) { ChooseShift(2); }
void TForm45::RadioButton3Click(TObject*) { ChooseShift(3); }
void TForm45::RadioButton4Click(TObject*) { ChooseShift(4); }

void TForm45::CBox1Click(TObject*) {
  TFont* font = CBox1->GetFont();
  font->SetStyle(CBox1->GetChecked() ? TFontStyles{fsBold} : TFontStyles{});
  font->SetColor(CBox1->GetChecked() ? clRed : clWindowText);
}

void TForm45::Button8Click(TObject*) {
  THourglass wait;
  for (TADOQuery* q : {DataModule6->Smena1, DataModule6->Smena2, DataModule6->Smena3, DataModule6->Smena4})
    Reopen(q);
}

void TForm45::Button1Click(TObject*) {
  SelectShiftQuery();
  if (JournalScreens().AddRecord) JournalScreens().AddRecord(Day());
  ReopenShiftList(false);
}

void TForm45::Button2Click(TObject*) {
  SelectShiftQuery();
  const Integer recNo = ShiftQuery->GetActive() ? ShiftQuery->GetRecNo() : 0;
  const auto reread = [&] {
    ReopenShiftList(false);
    if (recNo >= 1) RestoreRecNo(ShiftQuery, recNo);
  };
  if (ShiftQuery->GetActive() && !ShiftQuery->IsEmpty() && Accepted(ShiftQuery)) {
    ShowRefusal(reread, kAcceptedRecordText);
    return;
  }
  if (ShiftQuery->GetActive() && !ShiftQuery->IsEmpty() && JournalScreens().EditRecord)
    JournalScreens().EditRecord();
  reread();
}

String AcceptShiftRecord(TADOConnection* db, TDataSet* list) {
  static const Char* const kAcceptedMeanwhile = u"уже принята другим пользователем";
  const Integer id = IntField(list, u"id");
  // The items whose stock the acceptance writes off, locked before the record as every stock change
  // takes them; the server's acceptance takes them again in the same order. Read in the transaction, on
  // a retry too: the server's acceptance asks for one when a material came in meanwhile.
  const auto items = [db, id] {
    std::vector<Integer> read;
    const auto used =
        OpenRow(db,
                u"select distinct id_gds_use::integer as ii from accounts_dep.smena_gds_use where "
                u"id_smena=:id and coalesce(id_cons_use, 0)=0 order by 1",
                {{u"id", id}});
    for (used->First(); !used->GetEof(); used->Next()) read.push_back(IntField(used.get(), u"ii"));
    return read;
  };
  try {
    // Accepted as the master saw it: another user's change of worker, hours, defects or day is not.
    RunWrite(db,
             {.ItemsRead = items,
              .Row = SeenShiftRecord(list),
              .Statements =
                  [&] {
                    // A list read after another user's acceptance shows it accepted and matches: the
                    // server would pass over it, and the master would be told it was done.
                    const String ok = Trim(
                        QueryValue(db,
                                   u"select coalesce((select coalesce(ok, '') from accounts_dep.smena where "
                                   u"id=:id), 'gone')",
                                   {{u"id", id}})
                            .AsString());
                    if (ok == u"gone") throw ERowChanged(kRowChangedText);
                    if (ok == u"ok") throw EWriteRefusal(kAcceptedMeanwhile, TRefusalKind::Changed);
                    // The acceptance refuses a record whose step's material is not recorded itself ("Не
                    // заведен расход ТМЦ!"), under its lock.
                    QueryValue(db, u"select accounts_dep.smena__accept_row_hwo(:id)", {{u"id", id}});
                  },
              // Accepted by another master since the list was read: said so, read under the record's lock.
              .ChangedWhy = [db, id]() -> String {
                const Variant now =
                    QueryValue(db, u"select ok from accounts_dep.smena where id=:id", {{u"id", id}});
                return !now.IsNull() && Trim(now.AsString()) == u"ok" ? String(kAcceptedMeanwhile) : String();
              },
              // The masters accept records they may not edit: the record is locked for them.
              .Right = u"accept"});
  } catch (const EWriteForbidden&) {
    throw;
  } catch (const EWriteRefusal& refusal) {
    return refusal.Message();
  }
  return String();
}

void TForm45::AcceptRows(const std::function<void(const std::function<void()>&)>& eachRow,
                         const std::function<void()>& reread) {
  int accepted = 0, tried = 0;
  // The journal is read again whatever came of it; what was not done is told once it is.
  if (!RunShown(reread, [&] {
        TRowsReport report;
        eachRow([&] {
          if (Accepted(ShiftQuery)) {
            ++accepted;
            return;
          }
          ++tried;
          report.Row(IntToStr(ShiftQuery->GetRecNo()), [&] {
            const String refusal = AcceptShiftRecord(DataModule6->ADO_DB, ShiftQuery);
            if (!refusal.empty()) throw EWriteRefusal(refusal, TRefusalKind::Changed);
          });
        });
        // Records accepted already are passed over; when nothing else was asked for, the user learns why
        // nothing happened.
        if (tried == 0 && accepted > 0)
          throw EWriteRefusal(accepted == 1
                                  ? u"Запись журнала смен уже принята: принимать её больше нечего."
                                  : u"Все эти записи журнала смен уже приняты: принимать больше нечего.",
                              TRefusalKind::Changed);
        report.RaiseUnlessAllDone(u"приняты");
      }))
    return;
  reread();
}

void TForm45::Button5Click(TObject*) {
  SelectShiftQuery();
  if (!ShiftQuery->GetActive() || ShiftQuery->IsEmpty()) return;
  TBookmarkList* selected = DBGrid2->GetSelectedRows();
  AcceptRows(
      [&](const std::function<void()>& accept) {
        if (selected->GetCount() == 0) {
          accept();
          return;
        }
        for (Integer i = 0; i < selected->GetCount(); ++i) {
          ShiftQuery->GotoBookmark(selected->GetItem(i));
          accept();
        }
      },
      [this] { ReopenShiftList(true); });
}

void TForm45::Button6Click(TObject*) {
  SelectShiftQuery();
  if (!ShiftQuery->GetActive()) return;
  const TDBGridOptions options = DBGrid2->GetOptions();
  TDBGridOptions passing = options;
  passing.Exclude(dgAlwaysShowSelection);
  DBGrid2->SetOptions(passing);
  auto restore = MakeScopeExit([&] { DBGrid2->SetOptions(options); });
  const String sort = ShiftQuery->GetSort();
  const Integer recNo = ShiftQuery->GetRecNo();
  const Integer count = ShiftQuery->GetRecordCount();
  AcceptRows(
      [&](const std::function<void()>& accept) {
        ShiftQuery->First();
        for (Integer i = 0; i < count; ++i) {
          accept();
          ShiftQuery->Next();
        }
      },
      [&] {
        Reopen(ShiftQuery);
        ShiftQuery->SetSort(sort);
        RestoreRecNo(ShiftQuery, recNo);
      });
}

void TForm45::Button3Click(TObject*) {
  SelectShiftQuery();
  if (!ShiftQuery->GetActive() || ShiftQuery->IsEmpty()) return;
  if (ShiftQuery->FieldByName(u"id")->GetIsNull()) return;
  if (Accepted(ShiftQuery)) {
    ShowRefusal(ShiftQuery, kAcceptedRecordStays);
    return;
  }
  DeleteGuarded(DataModule6->ADO_DB,
                ShiftRecordDelete(DataModule6->ADO_DB, DataModule6->DelSmena, ShiftQuery));
}

TRowDelete ShiftRecordDelete(TADOConnection* db, TADOCommand* command, TDataSet* list) {
  const Integer id = IntField(list, u"id");
  TRowDelete d;
  d.List = list;
  d.Row = SeenShiftRecord(list);
  d.Question = u"Будут удалены все работы по данной номенклатуре!!!";
  // The journal's logins delete a record only through its function: the record and its lines are locked
  // through the owner.
  d.Right = u"shift";
  // The request line before its record: one accepted or posted meanwhile keeps its record, whose
  // materials the stock has written off and whose quantity the posting took in.
  d.Parents = {{u"mnf_app.app_spec", IntField(list, u"id_doc_item"), true}};
  // The surplus line its save made of its pieces beyond the line's need, which its delete closes (or lowers,
  // while a brigade copy still counts pieces there), after its own line: it was made after it. Read in the
  // delete's transaction, as what its save wrote off, what the surplus line holds and the line's product
  // (a finished line the delete puts back into production is waited for there by an excess saved
  // beside it), whose items' stock is locked first, as every stock change takes it.
  d.ParentsRead = [db, id] {
    std::vector<TParentLock> lines;
    const std::unique_ptr<TADOQuery> surplus =
        OpenRow(db, u"select distinct id_line from accounts_dep.smena_surplus where id_smena=:id order by 1",
                {{u"id", id}});
    for (surplus->First(); !surplus->GetEof(); surplus->Next())
      lines.push_back({u"mnf_app.app_spec", IntField(surplus.get(), u"id_line"), true, true});
    return lines;
  };
  d.ItemsRead = [db, id] {
    std::vector<Integer> items;
    const std::unique_ptr<TADOQuery> used = OpenRow(
        db,
        u"select w.id_item as item from accounts_dep.smena_write_off w where w.id_smena=:id union "
        u"select so.id_gds from accounts_dep.smena_surplus x join stk_stocks.spec_out so on "
        u"so.id_app_spec=x.id_line where x.id_smena=:id union select l.id_ii from accounts_dep.smena s "
        u"join mnf_app.app_spec l on l.id=s.id_doc_item where s.id=:id order by 1",
        {{u"id", id}});
    for (used->First(); !used->GetEof(); used->Next()) items.push_back(IntField(used.get(), u"item"));
    return items;
  };
  d.Refusal = [db, id]() -> String {
    const auto now =
        OpenRow(db,
                u"select s.ok, coalesce(l.accept_stock, 0) as posted, (select min(x.id_line) from "
                u"accounts_dep.smena_surplus x join mnf_app.app_spec p on p.id=x.id_line where "
                u"x.id_smena=s.id and p.accept_stock=2) as surplus_posted from accounts_dep.smena s left "
                u"join mnf_app.app_spec l on l.id=s.id_doc_item where s.id=:id",
                {{u"id", id}});
    if (now->IsEmpty()) return String();
    if (Trim(now->FieldByName(u"ok")->GetAsString()) == u"ok") return kAcceptedRecordStays;
    if (IntField(now.get(), u"posted") == 2)
      return u"Строка заявки этой записи уже оприходована на склад: удалить запись нельзя.";
    if (!now->FieldByName(u"surplus_posted")->GetIsNull())
      return u"Изделия этой записи сверх потребности учтены в строке заявки № " +
             now->FieldByName(u"surplus_posted")->GetAsString() +
             u", а она уже оприходована на склад: удалить запись нельзя.";
    return String();
  };
  // The database's delete takes the record's pieces off its line and its surplus line (closing that),
  // gives back what it wrote off and writes the day's hours, together or not at all; it refuses, naming
  // it, what stands on the surplus line.
  d.Remove = [command, id] {
    RunStatement(command, u"select accounts_dep.shift_record_delete(:id)", {{u"id", id}});
  };
  return d;
}

void TForm45::Button7Click(TObject*) {
  if (JournalScreens().ProductionRequests) JournalScreens().ProductionRequests();
}

void TForm45::Button9Click(TObject*) {
  if (JournalScreens().HourlyWork) JournalScreens().HourlyWork(Day());
}

void TForm45::DBGrid2DblClick(TObject*) {
  if (ShiftMaster(Login)) {
    Button5Click(nullptr);
    return;
  }
  SelectShiftQuery();
  const Integer recNo = ShiftQuery->GetActive() ? ShiftQuery->GetRecNo() : 0;
  if (ShiftQuery->GetActive() && !ShiftQuery->IsEmpty() && JournalScreens().ViewRecord)
    JournalScreens().ViewRecord();
  if (recNo >= 1) RestoreRecNo(ShiftQuery, recNo);
}

void TForm45::DBGrid2TitleClick(TColumn* Column) {
  SelectShiftQuery();
  // The lists carry the operation type and kind as vid_oper and nmn.
  ToggleSort(ShiftQuery, Column->GetFieldName(),
             {{u"fio", u"fio, id ASC", u"fio DESC, id ASC"},
              {u"marka", u"marka, fio, id ASC", u"marka DESC, fio, id ASC"},
              {u"vid_oper", u"vid_oper, marka, fio, id  ASC", u"vid_oper DESC, marka, fio, id ASC"},
              {u"nmn", u"nmn, marka, fio, id ASC", u"nmn DESC, marka, fio, id ASC"},
              {u"kol_vo", u"kol_vo, marka, fio, id ASC", u"kol_vo DESC, marka, fio, id ASC"},
              {u"summa", u"summa, marka, fio, id ASC", u"summa DESC, marka, fio, id ASC"},
              {u"ok", u"ok, marka, fio, id ASC", u"ok DESC, marka, fio, id ASC"},
              {u"vvod", u"vvod, marka, fio, id ASC", u"vvod DESC, marka, fio, id ASC"},
              {u"id_doc", u"id_doc, marka, fio, id ASC", u"id_doc DESC, marka, fio, id ASC"}});
}

void TForm45::DBGrid2DrawColumnCell(TObject*, const TRect& Rect, Integer DataCol, TColumn* Column,
                                    TGridDrawState State) {
  if (Column->GetFieldName() == u"ok" && Column->GetField()) {
    const String ok = Trim(Column->GetField()->GetAsString());
    TFont* font = DBGrid2->GetCanvas()->GetFont();
    font->SetStyle(TFontStyles{fsBold});
    if (!State.Contains(gdSelected)) font->SetColor(ok == u"ok" || ok == u"да" ? clGreen : clRed);
  }
  DBGrid2->DefaultDrawColumnCell(Rect, DataCol, Column, State);
}

void TForm45::N9Click(TObject*) {
  if (JournalScreens().MonthGrid) JournalScreens().MonthGrid(0);
}
void TForm45::N14Click(TObject*) {
  if (JournalScreens().MonthGrid) JournalScreens().MonthGrid(7777);
}
void TForm45::N15Click(TObject*) {
  if (JournalScreens().MonthGrid) JournalScreens().MonthGrid(7778);
}
void TForm45::N17Click(TObject*) {
  if (JournalScreens().MonthGrid) JournalScreens().MonthGrid(-1);
}

void TForm45::N13Click(TObject*) {
  if (JournalScreens().ShiftTimesheet) JournalScreens().ShiftTimesheet(Day());
  for (TADOQuery* q : {DataModule6->H_Tabel_1, DataModule6->H_Tabel_2, DataModule6->H_Tabel_3}) q->Close();
}

void TForm45::N10Click(TObject*) {
  // The summary reports over the month before the current one.
  auto* form = dynamic_cast<TForm*>(Application->FindComponent(u"Form18"));
  if (!form) return;
  const TDateTime first = StartOfTheMonth(ServerToday());
  if (auto* from = dynamic_cast<TDateTimePicker*>(form->FindComponent(u"DTPicker1")))
    from->SetDateTime(IncMonth(first, -1));
  if (auto* to = dynamic_cast<TDateTimePicker*>(form->FindComponent(u"DTPicker2"))) to->SetDateTime(first);
  form->ShowModal();
}

void RewriteShiftHours(TADOCommand* command, int worker, int shift, TDateTime day) {
  RunStatement(command, u"select accounts_dep.set_shift_hours(:w, :s, cast(:day as date))",
               {{u"w", worker}, {u"s", shift}, {u"day", Variant::FromDate(DateOf(day))}});
}
