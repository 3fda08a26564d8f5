// The move form between warehouses.
#include "stock/Unit73.h"

#include "app/DbAccess.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/Strings.h"
#include "stock/Unit44.h"
#include "stock/WarehouseOperations.h"

// Carries out one move of stock from the opener's current row. OpenMoveForm fills the shared form
// and shows it modally, cb_stockCloseUp looks up the balance at each target picked, and
// Button1Click hands the typed quantity and the row as seen to MoveStock. The opener's data set,
// reached through SourceData, is both the input of the move and the list reloaded after it, so
// SourceData has to be set before the form is shown.
TForm73* Form73 = nullptr;

TForm73::TForm73(TComponent* owner) : TForm(owner) {}

void TForm73::Published(TPropBuilder<TForm73>& p) {
  p.Method(u"FormCreate", &TForm73::FormCreate);
  p.Method(u"Button1Click", &TForm73::Button1Click);
  p.Method(u"cb_stockCloseUp", &TForm73::cb_stockCloseUp);
  p.Method(u"Edit1KeyPress", &TForm73::Edit1KeyPress);
}

void TForm73::FormCreate(TObject*) {
  BindComponent(this, u"GroupBox1", GroupBox1);
  BindComponent(this, u"DBText1", DBText1);
  BindComponent(this, u"DBText2", DBText2);
  BindComponent(this, u"cb_stock", cb_stock);
  BindComponent(this, u"DBText3", DBText3);
  BindComponent(this, u"Edit1", Edit1);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button2", Button2);
  BindComponent(this, u"DataSource1", DataSource1);
  BindComponent(this, u"DataSource2", DataSource2);
  BindComponent(this, u"Stock", Stock);
  BindComponent(this, u"balance", balance);
  Stock->SetConnection(DataModule6->ADO_DB);
  balance->SetConnection(DataModule6->ADO_DB);
  AccountingFormSetUp(this, 73);
}

void TForm73::Edit1KeyPress(TObject* Sender, Char& Key) { DecimalKey(Sender, Key, true); }

void TForm73::cb_stockCloseUp(TObject*) {
  if (!SourceData || !SourceData->GetDataSet()) return;
  // The move goes to the target's rows of the source's colour: their free quantity is what it shows.
  TDataSet* source = SourceData->GetDataSet();
  OpenWith(balance, {{u"id_stock", LookupKey(cb_stock)},
                     {u"id_ii", IntField(source, u"id_ii")},
                     {u"id_ral", IntField(source, u"id_ral")}});
}

// Each check that fails returns before Close, so the form stays open with what was typed; only a
// completed write closes it.
void TForm73::Button1Click(TObject*) {
  TDataSet* source = SourceData ? SourceData->GetDataSet() : nullptr;
  if (!source || source->IsEmpty()) return;
  Variant quantity;
  if (!TryDecimalValue(Trim(Edit1->GetText()), quantity)) {
    ErrorBox(u"Количество для перемещения должно быть числом.");
    return;
  }
  // An empty answer means the number fits the count column; otherwise the text is shown and
  // nothing is written.
  if (const String tooLarge =
          NumberCapacityRefusal(DataModule6->ADO_DB, u"stk_stocks.stock", u"count", quantity);
      !tooLarge.empty()) {
    ErrorBox(tooLarge);
    return;
  }
  // Position and id are taken before the reopen, which loses the cursor: a row with id 7 at record
  // 3 is sought as id 7, and record 3 is the fallback when that id is no longer listed.
  const Integer recNo = source->GetRecNo();
  const Integer row = IntField(source, u"id");
  // The row as the list showed it.
  const TSeenRow seen = MovedRowSeen(source);
  // Refused, the list shows the row as it is now.
  if (!RunShown(
          [source] { ReloadList(source); },
          [&] { MoveStock(DataModule6->ADO_DB, DataModule6->cmd_all, seen, LookupKey(cb_stock), quantity); }))
    return;
  ReopenKeepingSort(source);
  // The list has no order of its own: the moved row is found again by its id.
  if (!source->Locate(u"id", Variant(row), {})) RestoreRecNo(source, recNo);
  Close();
}

void OpenMoveForm(int tag, TDataSource* source, const String& departmentFilter) {
  TForm73* move = Form73;
  TDataSet* stock = source->GetDataSet();
  move->SetTag(tag);
  move->SourceData = source;
  move->DBText1->SetDataSource(source);
  move->DBText2->SetDataSource(source);
  move->Stock->Open();
  move->Stock->SetFilter(departmentFilter);
  move->Stock->SetFiltered(true);
  move->balance->Close();
  // The form is reused, so the target of the previous showing is cleared; MoveStock refuses a
  // target of 0 or below.
  SetLookupKey(move->cb_stock, -1);
  move->GroupBox1->SetCaption(TrimmedField(stock, u"ii_caption"));
  // The whole free balance is offered.
  move->Edit1->SetText(stock->FieldByName(u"balance")->GetAsString());
  // Runs however ShowModal ends, an exception included, so the next opener starts with closed
  // queries and without this department filter.
  auto restore = MakeScopeExit([move] {
    move->Stock->Close();
    move->Stock->SetFiltered(false);
    move->balance->Close();
  });
  move->ShowModal();
}
