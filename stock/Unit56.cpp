// The master's receipt order.
#include "stock/Unit56.h"

#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/data/DataSource.h"

// Binds a receipt-lines grid screen and ties its second data source to the data module's
// receipt-order list.
TForm56* Form56 = nullptr;

TForm56::TForm56(TComponent* owner) : TForm(owner) {}

void TForm56::Published(TPropBuilder<TForm56>& p) { p.Method(u"FormCreate", &TForm56::FormCreate); }

void TForm56::FormCreate(TObject*) {
  SetUpGridScreen(this, 56, nullptr,
                  {Part(u"DBGridEh1", DBGridEh1), Part(u"DataSource1", DataSource1),
                   Part(u"DataSource2", DataSource2), Part(u"spec_in", spec_in)});
  // Set in code because the list belongs to the data module, which must exist before this form.
  DataSource2->SetDataSet(DataModule6->stock_in);
}
