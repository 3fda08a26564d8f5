// The demo database's stock copied into an in-memory table, in a grid with the search panel at its top
// (filtering as the user types) and the navigator with the selection aggregates beside its horizontal
// scroll bar. The caption tells what a desktop check reads: the hit counter, the rows shown, the
// current record's id and the aggregates line; the navigator's button centres go to stdout.
//   kiv_grid_panels_demo CONNECTION-STRING
#include <cstdio>

#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/exchange/DBGridEhImpExp.h"
#include "gridlib/exchange/DBGridEhToolCtrls.h"
#include "gridlib/exchange/SearchPanelsEh.h"
#include "gridlib/memtable/GridDataSetFeaturesEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "tools/demo/StockDemoData.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kiv_grid_panels_demo CONNECTION-STRING\n");
    return 2;
  }
  Application->Initialize();
  InitDBGridEhUnit();
  InitDBGridEhImpExp();
  InitDBGridEhToolCtrls();
  RegisterGridDataSetFeaturesEh();
  InitializeMemTableEh();

  auto* form = new TForm(Application, 0);
  form->SetBounds(40, 40, 900, 600);
  TDataSource* stock = OpenStockDemoData(form, argv[1]);
  auto* table = new TMemTableEh(form);
  table->LoadFromDataSet(stock->GetDataSet(), -1, lmCopy, false);
  table->Open();
  auto* source = new TDataSource(form);
  source->SetDataSet(table);

  auto* grid = new TDBGridEh(form);
  grid->SetName(u"PanelsGrid");
  grid->SetParent(form);
  grid->SetAlign(alClient);
  grid->SetDataSource(source);
  grid->SetEditActions({geaCopyEh, geaSelectAllEh});
  for (Integer i = 0; i < grid->GetColumns()->GetCount(); ++i)
    if (grid->GetColumns()->GetColumn(i)->GetFieldName() == u"marka")
      grid->GetColumns()->GetColumn(i)->SetWidth(300);
  grid->GetSearchPanel()->SetEnabled(true);
  grid->GetSearchPanel()->SetFilterOnTyping(true);
  dynamic_cast<THorzDBGridEhScrollBar*>(grid->GetHorzScrollBar())->GetExtraPanel()->SetVisible(true);

  auto* timer = new TTimer(form);
  timer->SetInterval(200);
  bool told = false;
  timer->OnTimer = [form, grid, table, &told](TObject*) {
    auto* panel = dynamic_cast<TDBGridSearchPanelControlEh*>(grid->GetSearchPanelControl());
    TDBGridEhNavigatorPanel* nav = FindGridNavigatorPanel(grid);
    String caption = u"hits=" + (panel ? panel->GetSearchInfoText() : String()) + u" rows=" +
                     IntToStr(table->RecordCount()) + u" id=" +
                     (table->IsEmpty() ? String() : table->FieldByName(u"id")->GetAsString()) + u" state=" +
                     IntToStr(static_cast<Integer>(table->GetState()));
    if (nav) caption += u" line=" + nav->GetSelectionInfoPanelText();
    form->SetCaption(caption);
    if (!told && nav && nav->HandleAllocated()) {
      told = true;
      const char* names[] = {"first",  "prior", "next", "last",   "insert",
                             "delete", "edit",  "post", "cancel", "refresh"};
      for (Integer i = 0; i < 10; ++i) {
        TNavButtonEh* button = nav->GetButton(static_cast<TNavigateBtnEh>(i));
        const TPoint p = button->ClientToScreen(TPoint(button->GetWidth() / 2, button->GetHeight() / 2));
        const TPoint q = form->ScreenToClient(p);
        std::printf("%s %d %d\n", names[i], q.X, q.Y);
      }
      std::fflush(stdout);
    }
  };
  form->ShowModal();
  return 0;
}
