// A data grid over the demo database's stock and inventory items with the filter row and the search
// panel (Ctrl+F, filtering as one types) on, for looking at and for desktop checks. The window's caption
// shows the rows the grid's dataset holds and its filter text.
//   kiv_stock_filter_demo CONNECTION-STRING [STYLE]   STYLE: "Windows" (default) or "Onyx Blue"
#include <cstdio>

#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "gridlib/exchange/DBGridEhToolCtrls.h"
#include "gridlib/memtable/GridDataSetFeaturesEh.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StyleManager.h"
#include "platform/data/DataSource.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "tools/demo/StockDemoData.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kiv_stock_filter_demo CONNECTION-STRING [STYLE]\n");
    return 2;
  }
  Application->Initialize();
  InitDBGridEhUnit();
  InitDBGridEhToolCtrls();
  RegisterGridDataSetFeaturesEh();
  if (argc > 2) TStyleManager::TrySetStyle(Utf8ToString(argv[2]), false);

  auto* form = new TForm(Application, 0);
  form->SetBounds(40, 40, 900, 520);
  TDataSource* source = OpenStockDemoData(form, argv[1]);
  TDataSet* query = source->GetDataSet();
  auto* grid = new TDBGridEh(form);
  grid->SetName(u"StockGrid");
  grid->SetParent(form);
  grid->SetAlign(alClient);
  grid->SetDataSource(source);
  grid->GetSTFilter()->SetVisible(true);
  grid->GetSearchPanel()->SetEnabled(true);
  grid->GetSearchPanel()->SetFilterOnTyping(true);
  for (Integer i = 0; i < grid->GetColumns()->GetCount(); ++i) {
    TColumnEh* column = grid->GetColumns()->GetColumn(i);
    if (column->GetFieldName() == u"marka") column->SetWidth(260);
  }
  auto showCount = [form, query] {
    Integer rows = query->RecordCount();
    // The search panel filters by the dataset's filter event, which the query's count leaves out: the
    // rows it lets through are counted with the grid held still.
    if (query->GetFiltered() && query->OnFilterRecord && query->GetState() == dsBrowse) {
      const TBookmark place = query->GetBookmark();
      query->DisableControls();
      rows = 0;
      for (query->First(); !query->GetEof(); query->Next()) ++rows;
      try {
        if (!place.empty()) query->GotoBookmark(place);
      } catch (const Exception&) {
        // The record the grid stood on is filtered out: it stays on the first.
        query->First();
      }
      query->EnableControls();
    }
    form->SetCaption(u"Склад: строк " + IntToStr(rows) + u" | " + query->GetFilterText());
  };
  grid->OnApplyFilter = [grid, showCount](TObject*) {
    // The center's filtering, then the count in the caption for the person looking.
    if (TDBGridEhCenter* center = grid->GetCenter()) center->DefaultApplyFilter(grid);
    showCount();
  };
  showCount();
  // The search panel filters without the grid's apply: the caption follows the dataset by a timer.
  auto* timer = new TTimer(form);
  timer->SetInterval(200);
  timer->OnTimer = [showCount](TObject*) { showCount(); };
  // The form is no main form of its own: its modal loop is the program's.
  form->ShowModal();
  return 0;
}
