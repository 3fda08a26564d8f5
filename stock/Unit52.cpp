// Finished goods: a list layout of receipt lines.
#include "stock/Unit52.h"

#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "gridlib/dbgrid/DBGridEh.h"

TForm52* Form52 = nullptr;

TForm52::TForm52(TComponent* owner) : TForm(owner) {}

void TForm52::Published(TPropBuilder<TForm52>& p) { p.Method(u"FormCreate", &TForm52::FormCreate); }

void TForm52::FormCreate(TObject*) {
  BindComponent(this, u"DBGridEh1", DBGridEh1);
  SetUpDataGrid(DBGridEh1);
  AccountingFormSetUp(this, 52);
}
