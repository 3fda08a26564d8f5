// A data grid over the demo database's stock with its filter kept in the titles: F3 drops the title
// filter form down under the current column, F7 opens the custom filter dialog for it, typing in the
// read-only grid searches the current column, Ctrl+S (and closing) saves the layout to the INI file,
// which the next start restores. The caption shows the rows the dataset holds, its filter and the
// current record. With "multi" the titles stand under group titles ("Товар", "Остаток").
//   kiv_grid_filter_forms_demo CONNECTION-STRING INI-FILE [STYLE [multi]]   STYLE: "Windows" or "Onyx Blue"
#include <cstdio>
#include <filesystem>
#include <string>

#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/DBGridEhFilterDropDownForm.h"
#include "gridlib/dbgrid/DBGridEhSimpleFilterDlg.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "gridlib/memtable/GridDataSetFeaturesEh.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StyleManager.h"
#include "platform/data/DataSource.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "tools/demo/StockDemoData.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kiv_grid_filter_forms_demo CONNECTION-STRING INI-FILE [STYLE]\n");
    return 2;
  }
  Application->Initialize();
  InitDBGridEhUnit();
  RegisterGridDataSetFeaturesEh();
  if (argc > 3) TStyleManager::TrySetStyle(Utf8ToString(argv[3]), false);
  const String iniFile = Utf8ToString(argv[2]);

  // The main form, not a modal one: a modal form would keep the mouse from the drop-down form.
  TForm* form = nullptr;
  Application->CreateForm(form);
  form->SetBounds(40, 40, 900, 520);
  TDataSource* source = OpenStockDemoData(form, argv[1]);
  TDataSet* query = source->GetDataSet();
  auto* grid = new TDBGridEh(form);
  grid->SetName(u"StockGrid");
  grid->SetParent(form);
  grid->SetAlign(alClient);
  grid->SetDataSource(source);
  grid->SetReadOnly(true);
  grid->SetOptionsEh(grid->GetOptionsEh() << dghIncSearch << dghAutoSortMarking);
  grid->GetSTFilter()->SetLocation(stflInTitleFilterEh);
  grid->GetSTFilter()->SetInstantApply(true);
  grid->GetSTFilter()->SetVisible(true);
  for (Integer i = 0; i < grid->GetColumns()->GetCount(); ++i) {
    TColumnEh* column = grid->GetColumns()->GetColumn(i);
    column->GetTitle()->SetTitleButton(true);
    column->SetCaseInsensitiveTextSearch(true);
    if (column->GetFieldName() == u"marka") column->SetWidth(260);
  }
  if (argc > 4 && std::string(argv[4]) == "multi") {
    grid->GetTitleParams()->SetMultiTitle(true);
    for (Integer i = 0; i < grid->GetColumns()->GetCount(); ++i) {
      TColumnEh* column = grid->GetColumns()->GetColumn(i);
      const String field = column->GetFieldName();
      const String group = field == u"marka" || field == u"id" ? u"Товар|"
                           : field == u"price"                 ? u""
                                                               : u"Остаток|";
      column->GetTitle()->SetCaption(group + column->GetTitle()->GetCaption());
    }
  }
  const TDBGridEhRestoreParams all{grpColIndexEh,      grpColWidthsEh,           grpSortMarkerEh,
                                   grpColVisibleEh,    grpRowHeightEh,           grpDropDownRowsEh,
                                   grpDropDownWidthEh, grpRowPanelColPlacementEh};
  if (std::filesystem::exists(argv[2])) grid->RestoreGridLayoutIni(iniFile, u"Stock", all);
  auto save = [grid, iniFile] { grid->SaveGridLayoutIni(iniFile, u"Stock", true); };

  auto showState = [form, query] {
    TField* marka = query->FindField(u"marka");
    form->SetCaption(u"Склад: строк " + IntToStr(query->RecordCount()) + u" | " + query->GetFilterText() +
                     u" | " + (marka && !query->IsEmpty() ? marka->GetAsString() : String()));
  };
  grid->OnApplyFilter = [grid, showState](TObject*) {
    if (TDBGridEhCenter* center = grid->GetCenter()) center->DefaultApplyFilter(grid);
    showState();
  };
  grid->OnKeyDown = [grid, save](TObject*, Word& key, TShiftState shift) {
    TColumnEh* column = grid->GetColumns()->GetCount() > 0
                            ? grid->GetColumns()->GetColumn(grid->GetSelectedIndex())
                            : nullptr;
    if (column == nullptr) return;
    if (key == VK_F3 && shift.Empty()) {
      ShowDBGridTitleFilterDropDownEh(grid, column);
      key = 0;
    } else if (key == VK_F7 && shift.Empty()) {
      if (ShowSimpleFilterDialog(column)) grid->ApplyFilter();
      key = 0;
    } else if (key == u'S' && shift == TShiftState{ssCtrl}) {
      save();
      key = 0;
    }
  };
  // The current record in the caption, for the person (and the check) looking.
  auto* timer = new TTimer(form);
  timer->SetInterval(200);
  timer->OnTimer = [showState](TObject*) { showState(); };
  form->OnClose = [save](TObject*, TCloseAction&) { save(); };
  showState();
  Application->Run();
  return 0;
}
