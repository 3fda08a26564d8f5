// The demo database's stock in an in-memory copy, shown by a data grid with its grouping panel, group
// rows with their record counts, a "Sum = …" footer of the quantity per group, and records that move
// by dragging their indicator (in the copy only: the database is never written). The window's caption
// tells the group rows of the first level and the rows of the copy, for desktop checks.
//   kiv_grid_grouping_demo CONNECTION-STRING [STYLE [tree|tree-plain|detail]]   STYLE: "Windows"
//   (default) or "Onyx Blue"; "tree" shows the nomenclature kinds as a tree over their stock rows
//   instead, "tree-plain" the same with classic boxes and no connector lines; "detail"
//   shows the stock without grouping, each row with a "+" that opens a panel of the row's details;
//   "saved" groups by kind with a bold level font, an italic sum and a navy line under the group rows,
//   writes the grid to a form text and shows the grid read back from it.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "gridlib/memtable/DataDriverEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/ado/ADODB.h"
#include "platform/classes/FormResources.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/StyleManager.h"
#include "platform/data/DataSource.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kiv_grid_grouping_demo CONNECTION-STRING [STYLE]\n");
    return 2;
  }
  Application->Initialize();
  InitDBGridEhUnit();
  InitializeMemTableEh();
  if (argc > 2) TStyleManager::TrySetStyle(Utf8ToString(argv[2]), false);

  auto* form = new TForm(Application, 0);
  form->SetBounds(40, 40, 1000, 600);
  auto* connection = new TADOConnection(form);
  connection->SetConnectionString(Utf8ToString(argv[1]));
  connection->SetLoginPrompt(false);
  connection->Open();
  auto* query = new TADOQuery(form);
  query->SetConnection(connection);
  query->GetSQL()->SetText(
      u"select s.id, n.s_caption as nom, ii.marka, (s.count / 100)::numeric(15, 2) as cnt, s.price "
      u"from stk_stocks.stock s join cmn_inventory_items.inventory_items ii on ii.id = s.id_ii "
      u"join cmn_inventory_items.nomenclature n on n.id = ii.id_nom order by s.id");
  // "tree": the nomenclature kinds as roots with their stock rows under them, in the tree area.
  const bool plainTree = argc > 3 && std::string(argv[3]) == "tree-plain";
  const bool tree = plainTree || (argc > 3 && std::string(argv[3]) == "tree");
  const bool detail = argc > 3 && std::string(argv[3]) == "detail";
  const bool saved = argc > 3 && std::string(argv[3]) == "saved";
  if (tree) {
    query->GetSQL()->SetText(
        u"select 1000000 + n.id as id, null::integer as parent, n.s_caption as nom, null::numeric(15, 2) as "
        u"cnt "
        u"from cmn_inventory_items.nomenclature n where exists (select 1 from stk_stocks.stock s join "
        u"cmn_inventory_items.inventory_items ii on ii.id = s.id_ii where ii.id_nom = n.id) union all "
        u"select s.id, 1000000 + ii.id_nom, ii.marka, (s.count / 100)::numeric(15, 2) from stk_stocks.stock "
        u"s "
        u"join cmn_inventory_items.inventory_items ii on ii.id = s.id_ii order by 2 nulls first, 1");
  }
  query->Open();
  auto* table = new TMemTableEh(form);
  table->LoadFromDataSet(query, 0, lmCopy, false);
  query->Close();
  if (tree) {
    table->GetTreeList()->SetKeyFieldName(u"id");
    table->GetTreeList()->SetRefParentFieldName(u"parent");
    table->GetTreeList()->SetActive(true);
  }
  table->First();
  auto* source = new TDataSource(form);
  source->SetDataSet(table);

  auto* grid = new TDBGridEh(form);
  grid->SetName(u"StockGrid");
  grid->SetParent(form);
  grid->SetAlign(alClient);
  grid->SetDataSource(source);
  if (plainTree) {
    grid->GetTreeViewParams()->SetShowTreeLines(false);
    grid->GetTreeViewParams()->SetGlyphStyle(tvgsClassicEh);
  }
  grid->SetOptionsEh(grid->GetOptionsEh() + TDBGridEhOptions{dghColumnMove, dghRecordMoving});
  // Columns of the form's own keep their titles and widths in the form text.
  if (saved) grid->GetColumns()->SetState(csCustomized);
  const struct {
    const char16_t* field;
    const char16_t* caption;
    Integer width;
  } columns[] = {{u"id", u"Код", 60},
                 {u"nom", u"Номенклатура", 220},
                 {u"marka", u"Марка", 260},
                 {u"cnt", u"Количество", 110},
                 {u"price", u"Цена", 110}};
  TColumnEh* quantity = nullptr;
  for (Integer i = 0; i < grid->GetColumns()->GetCount(); ++i) {
    TColumnEh* column = grid->GetColumns()->GetColumn(i);
    for (const auto& c : columns) {
      if (column->GetFieldName() != c.field) continue;
      column->GetTitle()->SetCaption(c.caption);
      column->SetWidth(c.width);
      column->GetTitle()->SetTitleButton(true);
    }
    if (column->GetFieldName() == u"cnt") quantity = column;
  }
  TDBGridEhDataGroupsEh* groups = grid->GetDataGrouping();
  TGridDataGroupFooterEh* footer = groups->GetFooters()->Add();
  footer->SetVisible(true);
  footer->SetShowFunctionName(true);
  if (quantity) footer->GetColumnItems()->GetItem(quantity->GetIndex())->SetValueType(gfvSumEh);
  groups->SetGroupPanelVisible(!tree && !detail);
  groups->SetActive(!tree && !detail);
  if (saved) {
    TColumnEh* kind = nullptr;
    for (Integer i = 0; i < grid->GetColumns()->GetCount(); ++i)
      if (grid->GetColumns()->GetColumn(i)->GetFieldName() == u"nom") kind = grid->GetColumns()->GetColumn(i);
    auto* level = static_cast<TDBGridEhDataGroupLevelEh*>(groups->GetGroupLevels()->Add());
    level->SetColumn(kind);
    level->GetFont()->SetStyle(TFontStyles{fsBold});
    level->GetFont()->SetSize(level->GetFont()->GetSize() + 2);
    if (quantity)
      footer->GetColumnItems()->GetItem(quantity->GetIndex())->GetFont()->SetStyle(TFontStyles{fsItalic});
    groups->GetGroupRowDefValues()->GetBottomLine()->SetColor(clNavy);
    groups->GetGroupRowDefValues()->GetBottomLine()->SetWidth(2);
    groups->SetDefaultStateExpanded(true);
    // The grid alone on a form of its own goes to a form text and comes back as a new grid.
    if (!GetClass(u"TDBGridEh")) RegisterClass(TDBGridEh::StaticClass());
    grid->SetDataSource(nullptr);
    auto* host = new TForm(nullptr, 0);
    host->SetName(u"GroupedStockForm");
    form->RemoveComponent(grid);
    host->InsertComponent(grid);
    grid->SetParent(host);
    const String path = u"/tmp/kiv_grid_grouping_" + IntToStr(static_cast<Integer>(getpid())) + u".form";
    WriteComponentResFile(path, host);
    delete host;
    auto* reader = new TForm(nullptr, 0);
    reader->AfterConstruction();
    ReadComponentResFile(path, reader);
    std::remove(StringToUtf8(path).c_str());
    grid = dynamic_cast<TDBGridEh*>(reader->FindComponent(u"StockGrid"));
    reader->RemoveComponent(grid);
    form->InsertComponent(grid);
    grid->SetParent(form);
    delete reader;
    grid->SetDataSource(source);
    groups = grid->GetDataGrouping();
    quantity = nullptr;
    for (Integer i = 0; i < grid->GetColumns()->GetCount(); ++i)
      if (grid->GetColumns()->GetColumn(i)->GetFieldName() == u"cnt")
        quantity = grid->GetColumns()->GetColumn(i);
  }
  if (detail) {
    // A light yellow band under the row, with the row's mark and price on it.
    TRowDetailPanelEh* panel = grid->GetRowDetailPanel();
    panel->SetActive(true);
    panel->SetColor(static_cast<TColor>(0x00C8F0FF));
    panel->SetHeight(90);
    panel->SetVertSizing(true);
    auto* label = new TLabel(form);
    label->SetParent(grid->GetRowDetailData());
    label->SetBounds(12, 10, 500, 20);
    // Dark on the light band in either style.
    label->GetFont()->SetColor(clBlack);
    auto* edit = new TEdit(form);
    edit->SetParent(grid->GetRowDetailData());
    edit->SetBounds(12, 36, 200, 24);
    grid->OnRowDetailPanelShow = [table, label, edit](TCustomDBGridEh*, bool&) {
      label->SetCaption(u"Марка: " + table->FieldByName(u"marka")->GetAsString());
      edit->SetText(table->FieldByName(u"price")->GetAsString());
    };
    auto* timer = new TTimer(form);
    timer->SetInterval(300);
    timer->OnTimer = [form, table, grid](TObject*) {
      TRowDetailPanelControlEh* control = grid->GetRowDetailData();
      form->SetCaption(u"Подробности: " +
                       String(grid->GetRowDetailPanel()->GetVisible() ? u"открыты" : u"закрыты") +
                       u" | запись " + table->FieldByName(u"id")->GetAsString() + u" | панель " +
                       IntToStr(control->GetLeft()) + u"," + IntToStr(control->GetTop()) + u" " +
                       IntToStr(control->GetWidth()) + u"x" + IntToStr(control->GetHeight()));
    };
    timer->SetEnabled(true);
    form->ShowModal();
    return 0;
  }
  if (tree) {
    auto* timer = new TTimer(form);
    timer->SetInterval(300);
    timer->OnTimer = [form, table](TObject*) {
      form->SetCaption(u"Дерево: строк " + IntToStr(static_cast<IMemTableEh*>(table)->InstantReadRowCount()));
    };
    timer->SetEnabled(true);
    form->ShowModal();
    return 0;
  }

  // Groups of the first level, rows, the first group with its record count and quantity sum, and the
  // ids of the first six rows in the copy's order.
  auto showCount = [form, groups, table, quantity] {
    TGroupDataTreeNodeEh* root = groups->GetGroupDataTree()->GetRootNode();
    const bool grouped = groups->IsGroupingWorksWithLevel() && root;
    String text = u"Склад по группам: групп " + IntToStr(grouped ? root->GetDataCount() : 0) + u" | строк " +
                  IntToStr(table->RecordCount());
    if (grouped && root->GetDataCount() > 0) {
      TGroupDataTreeNodeEh* first = root->GetDataItem(0);
      text += u" | " + first->GetDisplayValue() + u": " + IntToStr(first->GetRecordCount());
      if (first->GetFooterItemCount() > 0 && quantity)
        text += u" Sum = " + VarToStr(first->GetFooterItem(0)->GetFooterValues(quantity->GetIndex()));
    }
    text += u" | порядок:";
    IMemTableEh* mt = table;
    for (Integer r = 0; r < 6 && r < mt->InstantReadRowCount(); ++r) {
      mt->InstantReadEnter(r);
      text += u" " + table->FieldByName(u"id")->GetAsString();
      mt->InstantReadLeave();
    }
    form->SetCaption(text);
  };
  grid->OnActiveGroupingStructChanged = [showCount](TObject*) { showCount(); };
  // Moved records and reversed levels show in the caption too.
  table->AfterScroll = [showCount](TDataSet*) { showCount(); };
  grid->OnTitleBtnClick = [showCount](TObject*, Integer, TColumnEh*) { showCount(); };
  auto* timer = new TTimer(form);
  timer->SetInterval(300);
  timer->OnTimer = [showCount](TObject*) { showCount(); };
  timer->SetEnabled(true);
  showCount();
  // The form is no main form of its own: its modal loop is the program's.
  form->ShowModal();
  return 0;
}
