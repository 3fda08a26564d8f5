// The warehouses an issue line's item lies in.
#include "stock/Unit57.h"

#include "app/DbAccess.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "platform/dbctrls/DBCtrls.h"

TForm57* Form57 = nullptr;

TForm57::TForm57(TComponent* owner) : TForm(owner) {}

void TForm57::Published(TPropBuilder<TForm57>& p) {
  p.Method(u"FormCreate", &TForm57::FormCreate);
  p.Method(u"FormActivate", &TForm57::FormActivate);
}

void TForm57::FormCreate(TObject*) {
  BindComponent(this, u"LCB_id_stk", LCB_id_stk);
  BindComponent(this, u"DataSource1", DataSource1);
  BindComponent(this, u"stocks", stocks);
  BindComponent(this, u"Button1", Button1);
  stocks->SetConnection(DataModule6->ADO_DB);
  ShowStockCaptions(stocks, u"резерв", u"reserve");
  AccountingFormSetUp(this, 57);
}

// The rows of the item of the data module's current issue line.
void TForm57::FormActivate(TObject*) {
  TDataSet* lines = DataModule6->spec_out;
  if (!lines->GetActive() || lines->IsEmpty()) return;
  OpenWith(stocks, {{u"id_ii", IntField(lines, u"ii_id")}});
  LCB_id_stk->SetKeyValue(Variant());
}
