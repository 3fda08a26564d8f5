// The finished-goods receipt orders list.
#include "stock/Unit51.h"

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "stock/Unit53.h"
#include "stock/Unit54.h"
#include "stock/WarehouseOperations.h"

TForm51* Form51 = nullptr;

TForm51::TForm51(TComponent* owner) : TForm(owner) {}

void TForm51::Published(TPropBuilder<TForm51>& p) {
  p.Method(u"FormCreate", &TForm51::FormCreate);
  p.Method(u"DBGridEh1DblClick", &TForm51::DBGridEh1DblClick);
  p.Method(u"DBGridEh1Columns4CellButtons0Click", &TForm51::DBGridEh1Columns4CellButtons0Click);
  p.Method(u"Button1Click", &TForm51::Button1Click);
  p.Method(u"Button3Click", &TForm51::Button3Click);
}

void TForm51::FormCreate(TObject*) {
  SetUpGridScreen(
      this, 51, nullptr,
      {Part(u"DBGridEh1", DBGridEh1), Part(u"DataSource1", DataSource1), Part(u"stock_in", stock_in),
       Part(u"cnt_order_in", cnt_order_in), Part(u"Button1", Button1), Part(u"Button2", Button2),
       Part(u"Button3", Button3), Part(u"Button4", Button4), Part(u"Edit1", Edit1)});
}

void TForm51::DBGridEh1DblClick(TObject*) {
  if (stock_in->IsEmpty()) return;
  // The posting screen reads the order current in this list.
  Form53->SetOrders(stock_in);
  Form53->SetTag(1);
  Form53->ShowModal();
}

void TForm51::DBGridEh1Columns4CellButtons0Click(TObject* Sender, bool& Handled) {
  Handled = true;
  DBGridEh1DblClick(Sender);
}

void TForm51::Button1Click(TObject*) {
  TForm54* header = Form54;
  header->SetTag(1);
  header->dep_from->Open();
  header->dep_in->Open();
  {
    auto close = MakeScopeExit([header] {
      header->dep_in->Close();
      header->dep_from->Close();
    });
    header->ShowModal();
  }
  // The new order is the first row.
  Reopen(stock_in);
}

void TForm51::Button3Click(TObject*) {
  // Locked with its lines after the question: a line another user posts into it meanwhile is seen.
  DeleteReceiptOrder(DataModule6->ADO_DB, stock_in, cnt_order_in, u"Удалить заявку?");
}
