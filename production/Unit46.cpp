// Current production.
#include "production/Unit46.h"

#include "app/DbAccess.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "production/Unit48.h"

TForm46* Form46 = nullptr;

TForm46::TForm46(TComponent* owner) : TForm(owner) {}

void TForm46::Published(TPropBuilder<TForm46>& p) {
  p.Method(u"FormCreate", &TForm46::FormCreate);
  p.Method(u"DBGridEh1DblClick", &TForm46::DBGridEh1DblClick);
}

void TForm46::FormCreate(TObject*) {
  SetUpGridScreen(this, 46, nullptr,
                  {Part(u"DBGridEh1", DBGridEh1), Part(u"DataSource1", DataSource1),
                   Part(u"app_spec", app_spec), Part(u"Button4", Button4)});
}

void TForm46::DBGridEh1DblClick(TObject*) {
  if (!app_spec->GetActive() || app_spec->IsEmpty()) return;
  TADOQuery* lines = DataModule6->app_spec;
  const Integer product = IntField(app_spec, u"id_ii");
  lines->Close();
  lines->SetFilter(u"cnt_done>0 and state=" + IntToStr(IntField(app_spec, u"state")));
  OpenWith(lines, {{u"ii_id1", product}, {u"ii_id2", product}});
  lines->SetFiltered(true);
  // A row read before another user moved its lines on has none left: said, not an empty screen.
  bool gone = false;
  {
    // This list sums the lines up, and what the reservation wrote moves them on: it is read again once
    // the reservation screen is closed.
    auto done = MakeScopeExit([this, lines] {
      lines->SetFiltered(false);
      lines->Close();
      ReloadList(app_spec);
    });
    gone = lines->IsEmpty();
    if (!gone) {
      Form48->SetTag(46);
      Form48->ShowModal();
    }
  }
  // The list was read again on leaving the block above.
  if (gone)
    ShowRefusal(std::function<void()>(),
                u"Строк заявок этой продукции в этом состоянии больше нет: их изменил другой пользователь. "
                u"Список обновлён.");
}
