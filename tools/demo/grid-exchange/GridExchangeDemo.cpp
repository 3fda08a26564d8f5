// The demo database's stock in the upper grid (with the quantity and price totals in its footer) and
// the scratch table exchange_paste in the lower one; both have the grid clipboard: Ctrl+A, Ctrl+C,
// Ctrl+X, Ctrl+V, Ctrl+Delete. The caption shows how many rows the lower table holds.
//   kiv_grid_exchange_demo CONNECTION-STRING [STYLE]   STYLE: "Windows" (default) or "Onyx Blue"
#include <cstdio>

#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/exchange/DBGridEhImpExp.h"
#include "gridlib/memtable/GridDataSetFeaturesEh.h"
#include "platform/ado/ADODB.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StyleManager.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "tools/demo/StockDemoData.h"

namespace {

TDBGridEh* AddGrid(TForm* form, TDataSource* source, TAlign align, const Char* name) {
  auto* grid = new TDBGridEh(form);
  grid->SetName(name);
  grid->SetParent(form);
  grid->SetAlign(align);
  if (align == alTop) grid->SetHeight(330);
  grid->SetDataSource(source);
  grid->SetEditActions({geaCopyEh, geaCutEh, geaPasteEh, geaDeleteEh, geaSelectAllEh});
  for (Integer i = 0; i < grid->GetColumns()->GetCount(); ++i) {
    TColumnEh* column = grid->GetColumns()->GetColumn(i);
    if (column->GetFieldName() == u"marka") column->SetWidth(300);
  }
  return grid;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kiv_grid_exchange_demo CONNECTION-STRING [STYLE]\n");
    return 2;
  }
  Application->Initialize();
  InitDBGridEhUnit();
  InitDBGridEhImpExp();
  RegisterGridDataSetFeaturesEh();
  if (argc > 2) TStyleManager::TrySetStyle(Utf8ToString(argv[2]), false);

  auto* form = new TForm(Application, 0);
  form->SetBounds(40, 40, 900, 640);
  TDataSource* stock = OpenStockDemoData(form, argv[1]);
  TDBGridEh* upper = AddGrid(form, stock, alTop, u"StockGrid");
  upper->SetFooterRowCount(1);
  for (Integer i = 0; i < upper->GetColumns()->GetCount(); ++i) {
    TColumnEh* column = upper->GetColumns()->GetColumn(i);
    if (column->GetFieldName() == u"cnt" || column->GetFieldName() == u"price")
      column->GetFooter()->SetValueType(fvtSum);
    if (column->GetFieldName() == u"id") column->GetFooter()->SetValueType(fvtCount);
  }
  upper->GetSumList()->SetActive(true);

  auto* table = new TADOTable(form);
  table->SetConnection(static_cast<TCustomADODataSet*>(stock->GetDataSet())->GetConnection());
  table->SetTableName(u"exchange_paste");
  table->Open();
  auto* pasted = new TDataSource(form);
  pasted->SetDataSet(table);
  AddGrid(form, pasted, alClient, u"PasteGrid");
  auto showCount = [form, table] {
    form->SetCaption(u"Обмен: строк в таблице " + IntToStr(table->RecordCount()));
  };
  table->AfterPost = [showCount](TDataSet*) { showCount(); };
  table->AfterDelete = [showCount](TDataSet*) { showCount(); };
  showCount();
  form->ShowModal();
  return 0;
}
