// Finished goods: a list layout of receipt lines.
#include "stock/Unit52.h"

#include "app/ListScreen.h"
#include "gridlib/dbgrid/DBGridEh.h"

TForm52* Form52 = nullptr;

TForm52::TForm52(TComponent* owner) : TForm(owner) {}

void TForm52::Published(TPropBuilder<TForm52>& p) { p.Method(u"FormCreate", &TForm52::FormCreate); }

void TForm52::FormCreate(TObject*) { SetUpGridScreen(this, 52, nullptr, {Part(u"DBGridEh1", DBGridEh1)}); }
