// The lines screen of a receipt order and the acceptance of a line into stock.
#include "stock/Unit38.h"

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/Strings.h"
#include "stock/Unit40.h"
#include "stock/Unit65.h"
#include "stock/WarehouseOperations.h"

// Runs the work on one receipt order's lines: adding and changing go through the modal Form40,
// while deleting and accepting happen here, on the current row of spec_in. OrderId has to be set
// before the screen is used, because Form40 reads it back through Form38 when it saves a line. The
// accept field steers the screen: a line at 0 is coloured and can be deleted or accepted, and any
// other value refuses both.
TForm38* Form38 = nullptr;

TForm38::TForm38(TComponent* owner) : TForm(owner) {}

void TForm38::Published(TPropBuilder<TForm38>& p) {
  p.Method(u"FormCreate", &TForm38::FormCreate);
  p.Method(u"Button1Click", &TForm38::Button1Click);
  p.Method(u"Button2Click", &TForm38::Button2Click);
  p.Method(u"Button3Click", &TForm38::Button3Click);
  p.Method(u"Button4Click", &TForm38::Button4Click);
  p.Method(u"Button6Click", &TForm38::Button6Click);
  p.Method(u"DBGridEh1DblClick", &TForm38::DBGridEh1DblClick);
  p.Method(u"DBGridEh1GetCellParams", &TForm38::DBGridEh1GetCellParams);
}

void TForm38::FormCreate(TObject*) {
  SetUpGridScreen(this, 38, nullptr,
                  {Part(u"GroupBox1", GroupBox1), Part(u"DBEdit1", DBEdit1), Part(u"DBEdit2", DBEdit2),
                   Part(u"DBEdit3", DBEdit3), Part(u"DBEdit4", DBEdit4), Part(u"DBEdit5", DBEdit5),
                   Part(u"DBGridEh1", DBGridEh1), Part(u"DataSource1", DataSource1),
                   Part(u"DataSource2", DataSource2), Part(u"spec_in", spec_in), Part(u"Button6", Button6),
                   Part(u"Button1", Button1), Part(u"Button2", Button2), Part(u"Button3", Button3),
                   Part(u"Button4", Button4), Part(u"Button5", Button5), Part(u"Edit1", Edit1)});
  // The header follows the current row of the shared order list, while new lines go to OrderId, so
  // both have to point at the same order.
  DataSource2->SetDataSet(DataModule6->stock_in);
}

// Form40 is one shared instance, so what the previous line left in it is cleared first. LineId may
// keep its old value: with Tag 1 the save sends 0 as the line's id.
void TForm38::Button1Click(TObject*) {
  TForm40* line = Form40;
  for (TEdit* box : {line->Edit2, line->Edit3, line->Edit4}) box->SetText(u"");
  line->ItemId = 0;
  line->UnitId = 0;
  line->GroupBox1->SetCaption(u"Приходный ордер № " + IntToStr(OrderId));
  line->SetTag(1);
  DataModule6->msm->Open();
  // The units query is open only while the dialog runs; the scope exit closes it even if ShowModal
  // throws.
  auto close = MakeScopeExit([] { DataModule6->msm->Close(); });
  line->ShowModal();
}

void TForm38::Button2Click(TObject*) {
  if (spec_in->IsEmpty()) return;
  const Integer recNo = spec_in->GetRecNo();
  TForm40* line = Form40;
  line->Edit2->SetText(TrimmedField(spec_in, u"marka"));
  // The ids travel beside the visible text, since the save writes ItemId and UnitId, not the
  // caption; without them a change of quantity alone would lose the item.
  line->ItemId = IntField(spec_in, u"id_gds");
  line->UnitId = IntField(spec_in, u"id_msm");
  line->LineId = IntField(spec_in, u"id");
  line->Edit3->SetText(spec_in->FieldByName(u"cnt_gds")->GetAsString());
  line->Edit4->SetText(spec_in->FieldByName(u"price")->GetAsString());
  // With Tag 0 Form40 saves over LineId instead of adding a line.
  line->SetTag(0);
  DataModule6->msm->Open();
  auto close = MakeScopeExit([] { DataModule6->msm->Close(); });
  line->ShowModal();
  // A successful save reopens spec_in and loses the position, so the row number taken before the
  // dialog is put back, unless the list is now empty.
  if (!spec_in->IsEmpty()) RestoreRecNo(spec_in, recNo);
}

void TForm38::Button3Click(TObject*) {
  if (spec_in->IsEmpty()) return;
  const Integer line = IntField(spec_in, u"id");
  TRowDelete d;
  d.List = spec_in;
  // These are the same four fields that Form40's guard watches, so a delete and a change are both
  // measured against what the list showed.
  d.Row = TSeenRow::Of(spec_in, u"stk_stocks.spec_in", {{u"id_gds"}, {u"cnt_gds"}, {u"price"}, {u"accept"}});
  d.Question = u"Удалить строку?";
  // Acceptance is asked of the database, not of the list, because another user may have accepted
  // the line since it was loaded. A null answer gives no refusal text here. The lambda captures by
  // reference, so d must not outlive this handler.
  d.Refusal = [&]() -> String {
    const Variant accepted = QueryValue(
        DataModule6->ADO_DB, u"select accept::integer from stk_stocks.spec_in where id=:id", {{u"id", line}});
    return !accepted.IsNull() && accepted.AsInteger() != 0
               ? u"Невозможно удалить принятую строку спецификации!"
               : String();
  };
  // The purchase line goes back into purchase together with the line's removal: locked after the line,
  // as the acceptance takes it.
  d.Lock = [line] { LockReceiptLinesPurchase(DataModule6->ADO_DB, line); };
  d.Remove = [&] {
    // Looked up before the delete, while the receipt line it is found through still exists.
    const Variant purchaseLine = PurchaseLineOf(DataModule6->ADO_DB, line);
    // The condition on accept repeats the refusal inside the statement itself, so an accepted line
    // stays even if the earlier check let it through.
    RunOnRow(DataModule6->cmd_all, u"delete from stk_stocks.spec_in where id=:id and not accept",
             {{u"id", line}});
    FollowPurchaseLine(DataModule6->cmd_all, purchaseLine);
  };
  DeleteGuarded(DataModule6->ADO_DB, d);
}

void TForm38::Button4Click(TObject*) {
  // The order list shows fresh colours on the same row.
  TADOQuery* orders = DataModule6->stock_in;
  // A closed order list stays closed; there is no row to return to.
  if (orders->GetActive()) {
    const Integer recNo = orders->GetRecNo();
    ReopenKeepingSort(orders);
    RestoreRecNo(orders, recNo);
  }
  Close();
}

void TForm38::Button6Click(TObject*) {
  TForm65* purchases = Form65;
  purchases->purchase_spec->Open();
  auto close = MakeScopeExit([purchases] { purchases->purchase_spec->Close(); });
  purchases->ShowModal();
}

void TForm38::DBGridEh1DblClick(TObject*) {
  if (spec_in->IsEmpty()) return;
  // Tests the value the list shows, which spares a needless attempt when the row is already known
  // to be accepted.
  if (IntField(spec_in, u"accept") != 0) {
    ShowRefusal(spec_in, u"Строка уже принята на склад: второй раз она не принимается.");
    return;
  }
  // The line is accepted with the quantity and price the list shows, or not at all.
  if (!RunShown([this] { ReloadList(spec_in); },
                [this] { AcceptReceiptLine(DataModule6->ADO_DB, DataModule6->cmd_all, spec_in); }))
    return;
  // Reached only after a successful acceptance. The stock list is refreshed only if it is open,
  // and reloading the lines lets the accepted one lose its colour.
  if (DataModule6->stock->GetActive()) ReopenKeepingSort(DataModule6->stock);
  ReloadList(spec_in);
}

void TForm38::DBGridEh1GetCellParams(TObject*, TColumnEh*, TFont* AFont, TColor& Background,
                                     TGridDrawState State) {
  // The current row keeps the grid's selection colours, which read in every style.
  if (State.Contains(gdSelected) || State.Contains(gdRowSelected)) return;
  // A closed or empty list has no row to read accept from, so it keeps the grid's own colours.
  if (spec_in->GetActive() && !spec_in->IsEmpty() && IntField(spec_in, u"accept") == 0) {
    Background = static_cast<TColor>(15658751);
    // A dark style's light text would not read on the light red.
    AFont->SetColor(clBlack);
  }
}
