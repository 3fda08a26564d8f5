// The lines form of a purchase request.
#include "stock/Unit62.h"

#include <vector>

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/Strings.h"
#include "stock/Unit60.h"
#include "stock/Unit63.h"
#include "stock/Unit66.h"

TForm62* Form62 = nullptr;

namespace {

void ReopenOnRecNo(TDataSet* data) {
  if (!data->GetActive()) return;
  const Integer recNo = data->GetRecNo();
  Reopen(data);
  if (!data->IsEmpty()) RestoreRecNo(data, recNo);
}

// A line of the list as the user saw it: what readiness and closing stand on.
TSeenRow SeenLine(TDataSet* lines) {
  return TSeenRow::Of(lines, u"stk_purchase.purchase_spec",
                      {{u"id_item", u"id_ii"}, {u"cnt"}, {u"gds_price"}, {u"state"}});
}

// The supplier of purchase request doc; 0 when it has none or is gone.
Integer SupplierOf(TADOConnection* db, Integer doc) {
  const Variant supplier = QueryValue(
      db, u"select coalesce(id_jur_person, 0) from stk_purchase.purchase_doc where id=:id", {{u"id", doc}});
  return supplier.IsNull() ? 0 : supplier.AsInteger();
}

}  // namespace

TWrite ClosePurchaseRequestWrite(TADOConnection*, TADOCommand* command, Integer doc, TDataSet* lines) {
  // The request is closed as the user saw it: still drawn up, its lines as listed and all ready. The
  // owner's function locks the lines after the request and refuses a line added or deleted meanwhile;
  // each line seen is compared under the owner's lock.
  std::vector<TSeenRow> seen;
  if (lines->GetActive() && !lines->IsEmpty()) {
    const Integer recNo = lines->GetRecNo();
    lines->DisableControls();
    auto back = MakeScopeExit([&] {
      RestoreRecNo(lines, recNo);
      lines->EnableControls();
    });
    for (lines->First(); !lines->GetEof(); lines->Next()) seen.push_back(SeenLine(lines));
  }
  std::vector<Integer> ids;
  for (const TSeenRow& line : seen) ids.push_back(line.Id());
  return {.Row = TSeenRow::ById(u"stk_purchase.purchase_doc", doc),
          .Rows = seen,
          .Statements =
              [command, doc, ids] {
                RunStatement(command, u"select stk_purchase.purchase_request_close(:id, (:lines)::integer[])",
                             {{u"id", doc}, {u"lines", IdArray(ids)}});
              },
          .Right = u"purchases"};
}

void RefreshPurchaseLists() {
  ReopenOnRecNo(Form62->purchase_spec);
  ReopenOnRecNo(Form60->purchase_doc);
}

TForm62::TForm62(TComponent* owner) : TForm(owner) {}

void TForm62::Published(TPropBuilder<TForm62>& p) {
  p.Method(u"FormCreate", &TForm62::FormCreate);
  p.Method(u"Button1Click", &TForm62::Button1Click);
  p.Method(u"Button3Click", &TForm62::Button3Click);
  p.Method(u"DBGridEh1DblClick", &TForm62::DBGridEh1DblClick);
  p.Method(u"DBGridEh1Columns1CellButtons0Click", &TForm62::DBGridEh1Columns1CellButtons0Click);
  p.Method(u"DBGridEh1Columns3CellButtons0Click", &TForm62::DBGridEh1Columns3CellButtons0Click);
  p.Method(u"FormCloseQuery", &TForm62::FormCloseQuery);
}

void TForm62::FormCreate(TObject*) {
  SetUpGridScreen(
      this, 62, nullptr,
      {Part(u"GroupBox1", GroupBox1), Part(u"DBEditEh1", DBEditEh1), Part(u"DBEditEh3", DBEditEh3),
       Part(u"DBEditEh4", DBEditEh4), Part(u"DBEditEh6", DBEditEh6), Part(u"DBGridEh1", DBGridEh1),
       Part(u"DataSource1", DataSource1), Part(u"purchase_spec", purchase_spec),
       Part(u"cnt_purchase", cnt_purchase), Part(u"Button1", Button1), Part(u"Button2", Button2),
       Part(u"Button3", Button3), Part(u"Button4", Button4)});
  if (Form60)
    for (TDBEdit* box : {DBEditEh1, DBEditEh3, DBEditEh4, DBEditEh6}) box->SetDataSource(Form60->DataSource1);
}

Integer TForm62::RequestState() {
  const Variant state = QueryValue(
      DataModule6->ADO_DB, u"select state from stk_purchase.purchase_doc where id=:id", {{u"id", DocId}});
  return state.IsNull() ? -1 : state.AsInteger();
}

void TForm62::Button1Click(TObject*) {
  TForm63* line = Form63;
  for (TEdit* box : {line->Edit1, line->Edit2, line->Edit3}) box->SetText(u"");
  line->GroupBox1->SetCaption(u"Заявка на закупку № " + IntToStr(DocId));
  line->Label2->SetCaption(u"");
  line->ItemId = 0;
  line->SetTag(1);
  DataModule6->msm->Open();
  auto close = MakeScopeExit([] { DataModule6->msm->Close(); });
  line->ShowModal();
}

void TForm62::Button3Click(TObject*) {
  if (!purchase_spec->GetActive() || purchase_spec->IsEmpty()) return;
  const Integer state = IntField(purchase_spec, u"state");
  if (state == 2) {
    ShowRefusal(purchase_spec, u"Строка уже взята в приходный ордер: удалить её нельзя.");
    return;
  }
  if (state == 1) {
    ShowRefusal(purchase_spec, u"Невозможно удалить принятую строку спецификации!");
    return;
  }
  // Only a line still being drawn up goes; one made ready or changed meanwhile by another user stays.
  TRowDelete d = ListRowDelete(purchase_spec, SeenLine(purchase_spec), u"Удалить строку?",
                               DataModule6->cmd_all, String());
  d.Right = u"purchases";
  // The request before its line, as the owner's function takes them; it keeps a line made ready meanwhile.
  d.Parents = {{u"stk_purchase.purchase_doc", DocId, true}};
  d.Remove = [id = d.Row.Id()] {
    RunStatement(DataModule6->cmd_all, u"select stk_purchase.purchase_line_delete(:id)", {{u"id", id}});
  };
  DeleteGuarded(DataModule6->ADO_DB, d);
  ReopenOnRecNo(Form60->purchase_doc);
}

void TForm62::DBGridEh1DblClick(TObject*) {
  // A request shown read-only changes nothing; one shown while drawn up and closed or deleted since by
  // another user is told so under the locks below.
  if (!purchase_spec->GetActive() || purchase_spec->IsEmpty() || (GetTag() != 1 && RequestState() != 0))
    return;
  // Nothing is bought for nothing, nor for less.
  if (CurrentFloat(purchase_spec, u"gds_price") <= 0) {
    ErrorBox(u"Цена не может быть 0!");
    return;
  }
  TADOConnection* db = DataModule6->ADO_DB;
  if (SupplierOf(db, DocId) == 0) {
    ErrorBox(u"Необходимо указать контрагента!");
    return;
  }
  const Integer state = IntField(purchase_spec, u"state");
  if (state == 2) {
    ShowRefusal(purchase_spec, u"Строка уже взята в приходный ордер: её готовность не меняется.");
    return;
  }
  // Readiness toggles on the line as the list showed it, in a request still drawn up with a supplier:
  // the owner's function locks the request before its line and checks both again under the locks.
  const bool written = RunWriteShown(
      db, purchase_spec,
      {.Parents = {{u"stk_purchase.purchase_doc", DocId, true}},
       .Row = SeenLine(purchase_spec),
       .Statements =
           [&] {
             RunStatement(DataModule6->cmd_all, u"select stk_purchase.purchase_line_ready(:id, :seen)",
                          {{u"id", IntField(purchase_spec, u"id")}, {u"seen", state}});
           },
       .Right = u"purchases"});
  if (written)
    ReopenOnRecNo(purchase_spec);
  else
    ReopenOnRecNo(Form60->purchase_doc);
}

void TForm62::EditLine(int tag) {
  if (!purchase_spec->GetActive() || purchase_spec->IsEmpty() || RequestState() != 0 ||
      IntField(purchase_spec, u"state") == 2)
    return;
  TForm66* dialog = Form66;
  dialog->SetTag(tag);
  dialog->Label7->SetCaption(tag == 0 ? u"Цена:" : u"Кол-во:");
  dialog->GroupBox1->SetCaption(TrimmedField(purchase_spec, u"ii_s_caption"));
  dialog->Edit1->SetText(TrimmedField(purchase_spec, tag == 0 ? u"gds_price" : u"cnt"));
  dialog->ShowModal();
}

void TForm62::DBGridEh1Columns1CellButtons0Click(TObject*, bool& Handled) {
  Handled = true;
  EditLine(1);
}

void TForm62::DBGridEh1Columns3CellButtons0Click(TObject*, bool& Handled) {
  Handled = true;
  EditLine(0);
}

void TForm62::FormCloseQuery(TObject*, bool& CanClose) {
  CanClose = true;
  OpenWith(cnt_purchase, {{u"id_purchase_doc", DocId}});
  const Integer notReady = IntField(cnt_purchase, u"cnt");
  cnt_purchase->Close();
  if (notReady == 0 && RequestState() == 0) {
    if (Application->MessageBox(
            u"После закрытия окна редактирование спецификации будет невозможно. Закрыть окно?", u"Запрос",
            MB_YESNO | MB_ICONQUESTION) != IDYES) {
      CanClose = false;
      return;
    }
    CanClose = RunWriteShown(
        DataModule6->ADO_DB, purchase_spec,
        ClosePurchaseRequestWrite(DataModule6->ADO_DB, DataModule6->cmd_all, DocId, purchase_spec));
  }
  ReopenOnRecNo(Form60->purchase_doc);
}
