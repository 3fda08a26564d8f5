// Details of the data grid over the in-memory table: the multi-level title tree's own steps (grouping a
// run of titles, its refusal outside one level, node kinds and depths, group widths over hidden and
// indented columns), the group-footer aggregate menu, the count of search hits a cell cannot show, and the
// filter cell editor that follows its cell through scrolls and resizes and takes back the focus the grid
// gets.
#include <gtest/gtest.h>

#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "gridlib/dbgrid/InplaceFilterEditEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdEdits.h"
#include "tests/gridlib/dbgrid/DBGridTestSupport.h"
#include "tests/gridlib/dbgrid/STFilterTestSupport.h"

namespace {

// Records the hit counts the cells draw.
class TCountingGridEh : public TDBGridEh {
 public:
  using TDBGridEh::TDBGridEh;
  std::vector<std::pair<String, TRect>> counts;
  void DrawSearchHitCount(const String& text, const TRect& cellRect, TColor color, Integer fontSize,
                          TFont* font) override {
    counts.emplace_back(text, cellRect);
    TDBGridEh::DrawSearchHitCount(text, cellRect, color, fontSize, font);
  }
};

class DBGridCoreDetailsTest : public MemTableGridTest {
 protected:
  void SetUp() override {
    MemTableGridTest::SetUp();
    table_->GetFieldDefs()->Add(u"ID", ftInteger);
    table_->GetFieldDefs()->Add(u"KIND", ftWideString, 10);
    table_->GetFieldDefs()->Add(u"NAME", ftWideString, 60);
    table_->GetFieldDefs()->Add(u"AMOUNT", ftCurrency);
    table_->CreateDataSet();
    const char16_t* kinds[] = {u"лист", u"лист", u"пруток"};
    for (Integer i = 0; i < 3; ++i)
      AppendRecord({Variant(i + 1), Variant(String(kinds[i])), Variant(u"Изделие " + IntToStr(i + 1)),
                    Variant(Currency(10 * (i + 1)))});
    grid_ = ShowGrid<TCountingGridEh>();
  }
  TColumnEh* Column(const String& field) { return static_cast<TColumnEh*>(grid_->FindFieldColumn(field)); }
  const TCustomDBGridEh::TDBGridMultiTitleNodeEh& Node(Integer index) {
    return grid_->GetHeadTree()[static_cast<size_t>(index)];
  }
  void Captions(std::initializer_list<const char16_t*> captions) {
    Integer i = 0;
    for (const char16_t* caption : captions)
      grid_->GetColumns()->GetColumn(i++)->GetTitle()->SetCaption(caption);
    grid_->GetTitleParams()->SetMultiTitle(true);
    ProcessPendingEvents();
  }

  TCountingGridEh* grid_ = nullptr;
};

TEST_F(DBGridCoreDetailsTest, NodesKnowTheirKindAndDepthAndAUnionOutsideOneLevelIsRefused) {
  Captions({u"Код", u"Изделие|Вид|Код", u"Изделие|Вид|Имя", u"Изделие|Сумма"});
  EXPECT_EQ(Node(0).NodeType, TCustomDBGridEh::gmtnRootEh);
  const Integer kind = grid_->LeafOf(1), name = grid_->LeafOf(2), sum = grid_->LeafOf(3);
  EXPECT_EQ(Node(kind).NodeType, TCustomDBGridEh::gmtnColumnTitleEh);
  const Integer vid = Node(kind).Parent;
  EXPECT_EQ(Node(vid).NodeType, TCustomDBGridEh::gmtnSuperTitleEh);
  EXPECT_EQ(Node(vid).Text, u"Вид");
  EXPECT_EQ(grid_->GetDepth(grid_->LeafOf(0)), 1);
  EXPECT_EQ(grid_->GetDepth(vid), 2);
  EXPECT_EQ(grid_->GetDepth(name), 3);
  EXPECT_EQ(grid_->GetDepth(0), 0);
  // "Сумма" and "Имя" lie at different levels: grouping them is refused and the tree stays whole.
  const size_t before = grid_->GetHeadTree().size();
  try {
    grid_->Union(sum, name, u"X", 20);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"ATo not in level");
  }
  EXPECT_EQ(grid_->GetHeadTree().size(), before);
  EXPECT_EQ(Node(name).Parent, vid);
  // Within one level a run moves under the new title, which takes the run's place and widths.
  const Integer group = grid_->Union(kind, name, u"Новая", 20);
  EXPECT_EQ(Node(kind).Parent, group);
  EXPECT_EQ(Node(group).Parent, vid);
  EXPECT_EQ(Node(vid).Items, std::vector<Integer>{group});
  // The new title takes its children's widths and the line between them.
  EXPECT_EQ(Node(group).Width, Node(kind).Width + Node(kind).VLineWidth + Node(name).Width);
}

TEST_F(DBGridCoreDetailsTest, GroupTitlesSpanTheirVisibleColumnsAndTheGroupIndents) {
  Captions({u"Код", u"Изделие|Вид", u"Изделие|Имя", u"Изделие|Сумма"});
  Column(u"NAME")->SetVisible(false);
  ProcessPendingEvents();
  const Integer group = Node(grid_->LeafOf(1)).Parent;
  ASSERT_GT(group, 0);
  // A hidden column's width offsets its line: it takes no room in the group title.
  ASSERT_TRUE(grid_->GetDBOptions().Contains(dgColLines));
  EXPECT_EQ(Node(grid_->LeafOf(2)).Width + Node(grid_->LeafOf(2)).VLineWidth, 0);
  EXPECT_EQ(Node(group).Width, Column(u"KIND")->GetWidth() + 1 + Column(u"AMOUNT")->GetWidth());
  // Grouped by a field, the first visible column also holds the group indents: so does its title.
  TDBGridEhDataGroupsEh* groups = grid_->GetDataGrouping();
  auto* level = static_cast<TDBGridEhDataGroupLevelEh*>(groups->GetGroupLevels()->Add());
  level->SetColumn(Column(u"KIND"));
  groups->SetActive(true);
  ProcessPendingEvents();
  const Integer extra = grid_->GetExtraFirstColumnWidth();
  ASSERT_GT(extra, 0);
  EXPECT_EQ(Node(grid_->LeafOf(0)).Width, Column(u"ID")->GetWidth() + extra);
  EXPECT_EQ(Node(grid_->LeafOf(0)).Width + Node(grid_->LeafOf(0)).VLineWidth,
            grid_->GetColWidths(grid_->DataColToGridCol(0)));
}

// A right click on a group-footer cell whose item the user may customize offers the kinds its field
// allows; a click switches the footer's function. Other cells keep their usual menus.
TEST_F(DBGridCoreDetailsTest, AGroupFooterCellOffersTheAggregateKindsItsFieldAllows) {
  TDBGridEhDataGroupsEh* groups = grid_->GetDataGrouping();
  auto* level = static_cast<TDBGridEhDataGroupLevelEh*>(groups->GetGroupLevels()->Add());
  level->SetColumn(Column(u"KIND"));
  TGridDataGroupFooterEh* footer = groups->GetFooters()->Add();
  footer->SetVisible(true);
  footer->SetRunTimeCustomizable(true);
  groups->SetDefaultStateExpanded(true);
  groups->SetActive(true);
  ProcessPendingEvents();
  TGridGroupDataTreeEh* tree = groups->GetGroupDataTree();
  Integer footerRow = -1;
  for (Integer i = 0; i < tree->GetFlatVisibleCount() && footerRow < 0; ++i)
    if (tree->GetFlatVisibleItem(i)->GetNodeType() == dntDataGroupFooterEh) footerRow = i;
  ASSERT_GE(footerRow, 0);
  const Integer row = footerRow + grid_->TopDataOffset();
  const auto captions = [&](TColumnEh* column) {
    const TGridCoord cell{grid_->DataColToGridCol(grid_->GetVisibleColumns()->IndexOf(column)), row};
    TPopupMenu* menu = grid_->GetCellPopupMenu(cell, TCellAreaTypeEh{hctDataEh, vctDataEh}, column);
    std::vector<String> texts;
    if (menu)
      for (Integer i = 0; i < menu->GetItems()->GetCount(); ++i)
        texts.push_back(menu->GetItems()->GetItem(i)->GetCaption());
    return std::make_pair(menu, texts);
  };
  EXPECT_EQ(captions(Column(u"NAME")).second,
            (std::vector<String>{u"Максимум", u"Минимум", u"Количество", u"Нет"}));
  // The grid's one menu is emptied for every cell.
  const auto [amountMenu, amount] = captions(Column(u"AMOUNT"));
  EXPECT_EQ(amount,
            (std::vector<String>{u"Сумма", u"Максимум", u"Минимум", u"Количество", u"Среднее", u"Нет"}));
  // "Сумма" switches the amount's footer item, and "Нет" switches it off again.
  TGridDataGroupFooterColumnItemEh* item = footer->GetColumnItems()->GetItem(Column(u"AMOUNT")->GetIndex());
  amountMenu->GetItems()->GetItem(0)->Click();
  EXPECT_EQ(item->GetValueType(), gfvSumEh);
  captions(Column(u"AMOUNT")).first->GetItems()->GetItem(5)->Click();
  EXPECT_EQ(item->GetValueType(), gfvNonEh);
  // A record row has no such menu; nor has a footer the user may not customize.
  const TGridCoord dataCell{grid_->DataColToGridCol(0), grid_->TopDataOffset() + 1};
  EXPECT_EQ(grid_->GetCellPopupMenu(dataCell, TCellAreaTypeEh{hctDataEh, vctDataEh}, Column(u"ID")), nullptr);
  footer->SetRunTimeCustomizable(false);
  EXPECT_EQ(captions(Column(u"AMOUNT")).first, nullptr);
  // A menu built on popup gets the kinds after the grid's own items.
  auto* gridMenu = new TPopupMenu(form_.get());
  auto* own = new TMenuItem(gridMenu);
  own->SetCaption(u"Своё");
  gridMenu->GetItems()->Add(own);
  grid_->SetPopupMenu(gridMenu);
  footer->SetRunTimeCustomizable(true);
  grid_->SetBuildMenuOnPopup(true);
  const auto built = captions(Column(u"AMOUNT")).second;
  ASSERT_GE(built.size(), 3u);
  EXPECT_EQ(built[0], u"Своё");
  EXPECT_EQ(built.back(), u"Нет");
}

// A hit the cell's width cuts off is counted in the cell's corner; hits in view are not counted.
TEST_F(DBGridCoreDetailsTest, HitsACellCannotShowAreCountedInItsCorner) {
  table_->Edit();
  table_->FieldByName(u"NAME")->SetAsString(u"Изделие с очень длинным названием: гайка");
  table_->Post();
  TColumnEh* name = Column(u"NAME");
  name->SetWidth(60);
  TDBGridSearchPanelEh* panel = grid_->GetSearchPanel();
  panel->SetLocation(splExternal);
  panel->SetSearchScope(gssEntireGridEh);
  panel->SetActive(true);
  panel->StoreSearchingText(u"гайка");
  grid_->counts.clear();
  CaptureControl(grid_);
  ASSERT_EQ(grid_->counts.size(), 1u);
  EXPECT_EQ(grid_->counts[0].first, u"1");
  const TRect cell = grid_->CellRect(grid_->DataColToGridCol(grid_->GetVisibleColumns()->IndexOf(name)),
                                     grid_->GetRow(), false);
  EXPECT_EQ(grid_->counts[0].second.Right, cell.Right);
  EXPECT_EQ(grid_->counts[0].second.Top, cell.Top);
  // Right to left the text's end shows at the cell's right edge, its beginning is cut off: the hit at
  // the end is marked where it shows, and nothing is counted.
  grid_->SetBiDiMode(bdRightToLeft);
  grid_->counts.clear();
  std::unique_ptr<TBitmap> picture = CaptureControl(grid_);
  EXPECT_TRUE(grid_->counts.empty());
  const TRect shown = MirrorRectEh(cell, grid_->GetClientWidth());
  Integer marked = 0;
  for (Integer x = shown.Left; x < shown.Right; ++x)
    for (Integer y = shown.Top; y < shown.Bottom; ++y)
      if (const TColor c = PixelAt(picture.get(), x, y);
          c == panel->GetCellHitColor() || c == panel->GetCurrentCellHitColor())
        ++marked;
  EXPECT_GT(marked, 0);
  grid_->SetBiDiMode(bdLeftToRight);
  // Wide enough, the hit shows and nothing is counted.
  name->SetWidth(400);
  grid_->counts.clear();
  CaptureControl(grid_);
  EXPECT_TRUE(grid_->counts.empty());
}

// Data rows name their records without moving the table; a closed table has none.
TEST_F(DBGridCoreDetailsTest, DataRowsAnswerTheirRecordNumbers) {
  table_->Last();
  ProcessPendingEvents();
  EXPECT_EQ(grid_->DataRowCount(), grid_->GetRowCount() - grid_->TopDataOffset());
  for (Integer row = 0; row < 3; ++row) EXPECT_EQ(grid_->DataRowToRecNo(row), row + 1);
  EXPECT_EQ(table_->RecNo(), 3);
  table_->Close();
  EXPECT_EQ(grid_->DataRowToRecNo(0), 0);
}

// With whole rows selected, Up from the first record enters the first filter cell that can be edited
// and shows whole: past a column without a filter, and back in view when the last one scrolled away.
class DBGridRowSelectFilterRowTest : public STFilterGridTest {};

TEST_F(DBGridRowSelectFilterRowTest, UpEntersTheFirstEditableFilterCellInView) {
  TDBGridOptions options = grid_->GetDBOptions();
  options.Include(dgRowSelect);
  grid_->SetDBOptions(options);
  ColumnByField(grid_, u"ID")->GetSTFilter()->SetVisible(false);
  ShowFilterRow();
  table_->First();
  SendKey(grid_, VK_UP);
  ASSERT_TRUE(grid_->GetFilterEditMode());
  EXPECT_EQ(grid_->GetFilterCol(), ColumnByField(grid_, u"NAME")->GetIndex());
  // Down leaves the row; Up comes back to the cell edited last.
  grid_->StartFilterEdit(ColumnByField(grid_, u"KIND")->GetIndex());
  SendKey(grid_->GetFilterEdit(), VK_DOWN);
  ASSERT_FALSE(grid_->GetFilterEditMode());
  table_->First();
  SendKey(grid_, VK_UP);
  ASSERT_TRUE(grid_->GetFilterEditMode());
  EXPECT_EQ(grid_->GetFilterCol(), ColumnByField(grid_, u"KIND")->GetIndex());
  // Without any editable cell the key moves nothing into the row.
  SendKey(grid_->GetFilterEdit(), VK_DOWN);
  for (Integer i = 0; i < grid_->GetColumns()->GetCount(); ++i)
    grid_->GetColumns()->GetColumn(i)->GetSTFilter()->SetVisible(false);
  table_->First();
  SendKey(grid_, VK_UP);
  EXPECT_FALSE(grid_->GetFilterEditMode());
}

}  // namespace

namespace {

// A filter cell being edited keeps its editor over it while the grid scrolls by pixels or is resized;
// a scroll never leaves the axis.
class DBGridFilterEditPlacementTest : public STFilterGridTest {
 protected:
  TRect FilterCellRect(const char16_t* field) {
    const Integer visible = grid_->GetVisibleColumns()->IndexOf(ColumnByField(grid_, field));
    TRect r = grid_->CellRect(grid_->DataColToGridCol(visible), grid_->TopDataOffset() - 1, false);
    ++r.Left;
    return r;
  }
};

// Focus that comes back to the grid while a filter cell is edited goes on in that cell's editor.
TEST_F(DBGridFilterEditPlacementTest, FocusComingBackToTheGridGoesToTheOpenFilterCell) {
  auto* other = new TEdit(form_.get());
  other->SetParent(form_.get());
  other->SetBounds(0, 0, 80, 20);
  ShowFilterRow();
  grid_->StartFilterEdit(ColumnByField(grid_, u"NAME")->GetIndex());
  ProcessPendingEvents();
  ASSERT_TRUE(grid_->GetFilterEdit()->Focused());
  other->SetFocus();
  ProcessPendingEvents();
  ASSERT_TRUE(other->Focused());
  grid_->SetFocus();
  ProcessPendingEvents();
  EXPECT_TRUE(grid_->GetFilterEdit()->Focused());
  // Without filter editing the grid keeps the focus it is given.
  grid_->StopFilterEdit();
  other->SetFocus();
  ProcessPendingEvents();
  grid_->SetFocus();
  ProcessPendingEvents();
  EXPECT_TRUE(grid_->Focused());
}

TEST_F(DBGridFilterEditPlacementTest, TheEditorFollowsItsCellWhenTheGridScrollsOrResizes) {
  grid_->SetAutoFitColWidths(false);
  for (Integer i = 0; i < grid_->GetColumns()->GetCount(); ++i)
    grid_->GetColumns()->GetColumn(i)->SetWidth(220);
  ShowFilterRow();
  grid_->StartFilterEdit(ColumnByField(grid_, u"QTY")->GetIndex());
  ProcessPendingEvents();
  ASSERT_TRUE(grid_->GetFilterEdit()->GetVisible());
  // The editor's place over its cell, which it keeps.
  const auto offsetFromCell = [&] {
    const TRect e = grid_->GetFilterEdit()->GetBoundsRect(), c = FilterCellRect(u"QTY");
    return TRect(e.Left - c.Left, e.Top - c.Top, e.Right - c.Right, e.Bottom - c.Bottom);
  };
  const TRect offset = offsetFromCell();
  const Int64 start = grid_->GetLeftPos();
  const TRect before = FilterCellRect(u"QTY");
  grid_->ScrollAxesBy(70, 0);
  ProcessPendingEvents();
  EXPECT_EQ(grid_->GetLeftPos(), start + 70);
  EXPECT_EQ(FilterCellRect(u"QTY").Left, before.Left - 70);
  EXPECT_EQ(offsetFromCell(), offset);
  // Each axis keeps its own bounds.
  grid_->ScrollAxesBy(-1000, 0);
  EXPECT_EQ(grid_->GetLeftPos(), 0);
  grid_->ScrollAxesBy(Int64{1} << 40, 0);
  const Int64 farthest = grid_->GetLeftPos();
  EXPECT_GT(farthest, 0);
  EXPECT_LT(farthest, Int64{4} * 220);
  grid_->ScrollAxesBy(1, 0);
  EXPECT_EQ(grid_->GetLeftPos(), farthest);
  EXPECT_EQ(grid_->GetTopPos(), 0);
  grid_->ScrollAxesBy(0, -5);
  EXPECT_EQ(grid_->GetTopPos(), 0);
  ProcessPendingEvents();
  EXPECT_EQ(offsetFromCell(), offset);
  // Columns that fit the width change theirs with the grid.
  grid_->ScrollAxesBy(-farthest, 0);
  grid_->SetAutoFitColWidths(true);
  ProcessPendingEvents();
  const Integer width = FilterCellRect(u"QTY").Width();
  form_->SetBounds(0, 0, 480, 400);
  ProcessPendingEvents();
  ASSERT_NE(FilterCellRect(u"QTY").Width(), width);
  EXPECT_EQ(offsetFromCell(), offset);
}

// Grouped, the first column's cell also holds the group indents: fitted widths leave room for them.
TEST_F(DBGridCoreDetailsTest, AutomaticWidthsOfAGroupedGridEndAtTheClientsEdge) {
  grid_->SetAutoFitColWidths(true);
  TDBGridEhDataGroupsEh* groups = grid_->GetDataGrouping();
  auto* level = static_cast<TDBGridEhDataGroupLevelEh*>(groups->GetGroupLevels()->Add());
  level->SetColumn(Column(u"KIND"));
  groups->SetActive(true);
  ProcessPendingEvents();
  ASSERT_GT(grid_->GetExtraFirstColumnWidth(), 0);
  Integer cells = 0;
  for (Integer c = 0; c < grid_->GetColCount(); ++c) cells += grid_->GetColWidths(c);
  EXPECT_EQ(cells, grid_->GetGridClientWidth());
}

// Sizing the grouped first column of a column selection sizes every selected column alike, the group
// indents and the line of the first cell left out.
TEST_F(DBGridCoreDetailsTest, SizingTheGroupedFirstOfSelectedColumnsGivesThemAllItsWidth) {
  TDBGridEhDataGroupsEh* groups = grid_->GetDataGrouping();
  auto* level = static_cast<TDBGridEhDataGroupLevelEh*>(groups->GetGroupLevels()->Add());
  level->SetColumn(Column(u"KIND"));
  groups->SetActive(true);
  TDBGridEhSelectionCols* cols = grid_->GetSelection()->GetColumns();
  cols->Select(Column(u"ID"), false);
  cols->Select(Column(u"NAME"), true);
  grid_->GetSelection()->SetSelectionType(gstColumns);
  ProcessPendingEvents();
  ASSERT_GT(grid_->GetExtraFirstColumnWidth(), 0);
  const TRect id = static_cast<TCustomGridEh*>(grid_)->CellRect(grid_->DataColToGridCol(0), 0);
  SendMouseDown(grid_, mbLeft, TPoint(id.Right - 1, id.Top + 3));
  SendMouseMove(grid_, TPoint(id.Right + 20, id.Top + 3), {ssLeft});
  SendMouseUp(grid_, mbLeft, TPoint(id.Right + 20, id.Top + 3));
  ProcessPendingEvents();
  EXPECT_NEAR(grid_->GetColWidths(grid_->DataColToGridCol(0)), id.Width() + 20, 2);
  ASSERT_TRUE(grid_->GetDBOptions().Contains(dgColLines));
  EXPECT_EQ(Column(u"ID")->GetWidth(),
            grid_->GetColWidths(grid_->DataColToGridCol(0)) - grid_->GetExtraFirstColumnWidth() - 1);
  EXPECT_EQ(Column(u"NAME")->GetWidth(), Column(u"ID")->GetWidth());
}

}  // namespace
