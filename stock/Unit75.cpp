// The choice of a finished-goods warehouse to ship from.
#include "stock/Unit75.h"

#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "platform/dbctrls/DBCtrls.h"

// Sets up a form around a single warehouse lookup: creation binds the components, has the stock
// captions present cnt as the free quantity, and gives the query DataModule6's connection without
// opening it here.
TForm75* Form75 = nullptr;

TForm75::TForm75(TComponent* owner) : TForm(owner) {}

void TForm75::Published(TPropBuilder<TForm75>& p) { p.Method(u"FormCreate", &TForm75::FormCreate); }

void TForm75::FormCreate(TObject*) {
  BindComponent(this, u"lcb_stock", lcb_stock);
  BindComponent(this, u"DataSource1", DataSource1);
  BindComponent(this, u"stock", stock);
  ShowStockCaptions(stock, u"свободно", u"cnt");
  stock->SetConnection(DataModule6->ADO_DB);
  AccountingFormSetUp(this, 75);
}
