// The quantity form of a shipment line.
#include "stock/Unit71.h"

#include "app/DbAccess.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/Strings.h"
#include "stock/Unit70.h"

TForm71* Form71 = nullptr;

TForm71::TForm71(TComponent* owner) : TForm(owner) {}

void TForm71::Published(TPropBuilder<TForm71>& p) {
  p.Method(u"FormCreate", &TForm71::FormCreate);
  p.Method(u"Button1Click", &TForm71::Button1Click);
}

void TForm71::FormCreate(TObject*) {
  BindComponent(this, u"GroupBox1", GroupBox1);
  BindComponent(this, u"Edit1", Edit1);
  BindComponent(this, u"cb_stock", cb_stock);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"DataSource1", DataSource1);
  BindComponent(this, u"stock", stock);
  ShowStockCaptions(stock, u"свободно", u"cnt");
  stock->SetConnection(DataModule6->ADO_DB);
  AccountingFormSetUp(this, 71);
}

void TForm71::Button1Click(TObject*) {
  const String typed = Trim(Edit1->GetText());
  if (RequiredMissing({typed, Trim(cb_stock->GetText())})) return;
  // A line of nothing would only be noise on the shipment request.
  Variant quantity;
  if (const String refusal = TypedNumberRefusal(DataModule6->ADO_DB, typed, TTypedNumber::Quantity,
                                                u"stk_stocks.spec_out", u"cnt_gds", quantity);
      !refusal.empty()) {
    ErrorBox(refusal);
    return;
  }
  // What is left to ship and the warehouse's free stock are checked by the shipment's write, under its
  // locks: the lists behind this form may be out of date.
  TForm70* sources = Form70;
  sources->ShipQty = quantity;
  const Integer warehouse = LookupKey(cb_stock);
  sources->ShipStockId = warehouse;
  Close();
}
