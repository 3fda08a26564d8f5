// The grouped grid as the user sees and drives it: group rows and group footers painted across the
// columns in their level colours, the grouping panel's boxes and the drags that add, reorder and
// reverse levels, and records moved by dragging their indicator.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "gridlib/base/GridLibCore.h"
#include "gridlib/dbgrid/DBGridEhFilterDropDownForm.h"
#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "gridlib/memtable/DataDriverEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/graphics/ImageList.h"
#include "tests/gridlib/dbgrid/DBGridTestSupport.h"

namespace {

constexpr TColor kLevel1Color = static_cast<TColor>(0x0000FF00);  // green
constexpr TColor kLevel2Color = static_cast<TColor>(0x00FF0000);  // blue
constexpr TColor kLevel3Color = static_cast<TColor>(0x000000FF);  // red

class DBGridPeripheryTest : public MemTableGridTest {
 protected:
  void SetUp() override {
    MemTableGridTest::SetUp();
    form_->SetBounds(0, 0, 760, 520);
    table_->GetFieldDefs()->Add(u"ID", ftInteger);
    table_->GetFieldDefs()->Add(u"KIND", ftWideString, 12);
    table_->GetFieldDefs()->Add(u"SORT", ftInteger);
    table_->GetFieldDefs()->Add(u"PLACE", ftInteger);
    table_->GetFieldDefs()->Add(u"AMOUNT", ftCurrency);
    table_->CreateDataSet();
  }

  // Kinds "к0".."к2", sorts 0..1, places 0..1: every combination present.
  void FillRows(int count) {
    for (int i = 0; i < count; ++i)
      AppendRecord({Variant(i + 1), Variant(String(u"к") + IntToStr(i % 3)), Variant(i % 2),
                    Variant((i / 2) % 2), Variant(Currency(i + 1))});
  }
  void Show() {
    grid_ = ShowGrid();
    groups_ = grid_->GetDataGrouping();
    for (Integer i = 0; i < grid_->GetColumns()->GetCount(); ++i)
      grid_->GetColumns()->GetColumn(i)->SetWidth(90);
    ProcessPendingEvents();
  }
  TColumnEh* Column(const String& field) {
    for (Integer i = 0; i < grid_->GetColumns()->GetCount(); ++i)
      if (grid_->GetColumns()->GetColumn(i)->GetFieldName() == field)
        return grid_->GetColumns()->GetColumn(i);
    return nullptr;
  }
  TDBGridEhDataGroupLevelEh* AddLevel(const String& field, TColor color) {
    auto* level = static_cast<TDBGridEhDataGroupLevelEh*>(groups_->GetGroupLevels()->Add());
    if (!field.empty()) level->SetColumn(Column(field));
    level->SetColor(color);
    return level;
  }
  std::vector<String> ActiveFields() {
    std::vector<String> fields;
    for (Integer i = 0; i < groups_->GetActiveGroupLevelsCount(); ++i)
      fields.push_back(
          dynamic_cast<TColumnEh*>(groups_->GetActiveGroupLevel(i)->GetColumnObject())->GetFieldName());
    return fields;
  }
  // The client rectangle of a grid row's cells from the first visible column to the last.
  TRect RowRect(Integer dataRow) {
    const Integer row = grid_->TopDataOffset() + dataRow;
    const Integer last = grid_->GetVisibleColumns()->GetCount() - 1;
    const TRect first = static_cast<TCustomGridEh*>(grid_)->CellRect(grid_->DataColToGridCol(0), row);
    return TRect(first.Left, first.Top,
                 static_cast<TCustomGridEh*>(grid_)->CellRect(grid_->DataColToGridCol(last), row).Right,
                 first.Bottom);
  }
  Integer FirstRowOf(TGroupDataTreeNodeEh* node) {
    return groups_->GetGroupDataTree()->IndexOfVisibleNode(node);
  }
  // Drags from one client point of the grid to another with the left button.
  void Drag(TPoint from, TPoint to) { SendDrag(grid_, from, grid_, to, 8); }
  TPoint TitleCenter(TColumnEh* column) {
    const TRect r = static_cast<TCustomGridEh*>(grid_)->CellRect(
        grid_->DataColToGridCol(grid_->GetVisibleColumns()->IndexOf(column)), 0);
    return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  TPoint BoxCenter(Integer index) {
    const TRect r = grid_->GroupPanelBoxRect(index);
    return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }

  TDBGridEh* grid_ = nullptr;
  TDBGridEhDataGroupsEh* groups_ = nullptr;
};

// ---- Painting ----

TEST_F(DBGridPeripheryTest, GroupRowsSpanTheColumnsOnceInTheirLevelColoursWithIndents) {
  FillRows(12);
  Show();
  AddLevel(u"KIND", kLevel1Color);
  AddLevel(u"SORT", kLevel2Color);
  AddLevel(u"PLACE", kLevel3Color);
  groups_->SetDefaultStateExpanded(true);
  groups_->SetActive(true);
  ProcessPendingEvents();
  ASSERT_TRUE(grid_->IsGroupingWorksWithLevel());
  // Three levels and the shifted fold: the first column holds three indent steps.
  EXPECT_EQ(grid_->GetExtraFirstColumnWidth(), 3 * TCustomDBGridEh::GroupIndentWidth);
  EXPECT_EQ(grid_->GetDataColWidth(grid_->DataColToGridCol(0)), 90 + 3 * TCustomDBGridEh::GroupIndentWidth);

  std::map<TGroupDataTreeNodeEh*, int> asked;
  grid_->OnDataGroupGetRowParams = [&](TCustomDBGridEh*, TGroupDataTreeNodeEh* node, TGroupRowParamsEh*) {
    ++asked[node];
  };
  std::unique_ptr<TBitmap> picture = CaptureControl(grid_);
  ASSERT_FALSE(asked.empty());
  for (const auto& [node, times] : asked) EXPECT_EQ(times, 1) << "a group row is painted once per paint";

  TGridGroupDataTreeEh* tree = groups_->GetGroupDataTree();
  TGroupDataTreeNodeEh* first = tree->GetFlatVisibleItem(0);
  ASSERT_EQ(first->GetLevel(), 1);
  TGroupDataTreeNodeEh* third = first->GetDataItem(0)->GetDataItem(0);
  ASSERT_EQ(third->GetLevel(), 3);
  const TRect r1 = RowRect(FirstRowOf(first));
  const TRect r3 = RowRect(FirstRowOf(third));
  const Integer mid1 = (r1.Top + r1.Bottom) / 2, mid3 = (r3.Top + r3.Bottom) / 2;
  // The level's colour runs across every column border, past the text.
  const TRect second = static_cast<TCustomGridEh*>(grid_)->CellRect(
      grid_->DataColToGridCol(1), grid_->TopDataOffset() + FirstRowOf(first));
  EXPECT_EQ(PixelAt(picture.get(), second.Right - 1, r1.Bottom - 2), kLevel1Color);
  EXPECT_EQ(PixelAt(picture.get(), second.Right, r1.Bottom - 2), kLevel1Color)
      << "no column line in a group row";
  EXPECT_EQ(PixelAt(picture.get(), r1.Right - 3, mid1), kLevel1Color);
  // The third level's row begins with the first and second levels' indent cells.
  EXPECT_EQ(PixelAt(picture.get(), r3.Left + 4, mid3), kLevel1Color);
  EXPECT_EQ(PixelAt(picture.get(), r3.Left + 18 + 4, mid3), kLevel2Color);
  EXPECT_EQ(PixelAt(picture.get(), r3.Right - 3, mid3), kLevel3Color);

  // A record row: one strip per level in the first column, then the record's own cell.
  TGroupDataTreeNodeEh* record = third->GetDataItem(0);
  ASSERT_EQ(record->GetNodeType(), dntDataSetRecordEh);
  const TRect rr = RowRect(FirstRowOf(record));
  const Integer midR = (rr.Top + rr.Bottom) / 2;
  EXPECT_EQ(PixelAt(picture.get(), rr.Left + 4, midR), kLevel1Color);
  EXPECT_EQ(PixelAt(picture.get(), rr.Left + 18 + 4, midR), kLevel2Color);
  EXPECT_EQ(PixelAt(picture.get(), rr.Left + 36 + 4, midR), kLevel3Color);
  EXPECT_NE(PixelAt(picture.get(), rr.Left + 54 + 40, midR), kLevel3Color);
  // The record's own text stands in the rest of the cell, not pushed out of it by the indents.
  const TRect idCell = static_cast<TCustomGridEh*>(grid_)->CellRect(
      grid_->DataColToGridCol(0), grid_->TopDataOffset() + FirstRowOf(record));
  Integer ink = 0;
  for (Integer x = idCell.Left + 54; x < idCell.Right - 1; ++x)
    for (Integer y = idCell.Top + 1; y < idCell.Bottom - 1; ++y)
      if (PixelAt(picture.get(), x, y) == PixelAt(picture.get(), idCell.Left + 56, idCell.Top + 1))
        continue;
      else
        ++ink;
  EXPECT_GT(ink, 0) << "the first column shows its value";

  // Without the shifted fold the deepest strip goes.
  groups_->SetShiftFolldataGroupRow(false);
  ProcessPendingEvents();
  EXPECT_EQ(grid_->GetExtraFirstColumnWidth(), 2 * TCustomDBGridEh::GroupIndentWidth);
}

TEST_F(DBGridPeripheryTest, GroupFootersShowTheirGroupsSumsAndFooterInGroupRowStartsAtTheSumColumn) {
  FillRows(12);
  Show();
  TGridDataGroupFooterEh* footer = groups_->GetFooters()->Add();
  footer->SetVisible(true);
  footer->SetShowFunctionName(true);
  footer->GetColumnItems()->GetItem(Column(u"AMOUNT")->GetIndex())->SetValueType(gfvSumEh);
  AddLevel(u"KIND", kLevel1Color);
  groups_->SetDefaultStateExpanded(true);
  groups_->SetActive(true);
  ProcessPendingEvents();

  // The sums of the kinds by hand: kind k holds the amounts i + 1 of i % 3 == k.
  std::map<String, Currency> sums;
  for (int i = 0; i < 12; ++i) sums[String(u"к") + IntToStr(i % 3)] += Currency(i + 1);
  std::map<String, String> shown;
  grid_->OnDataGroupGetFooterParams = [&](TCustomDBGridEh*, TGroupDataTreeNodeEh* node,
                                          TGridDataGroupFooterColumnItemEh* item,
                                          TGroupFooterParamsEh* params) {
    if (!item || item->GetValueType() != gfvSumEh) return;
    TGroupDataTreeNodeEh* group = node->GetParentNode();
    shown[group && group->GetParent() ? VarToStr(group->GetKeyValue()) : String(u"итого")] = params->Text;
  };
  CaptureControl(grid_);
  for (const auto& [kind, sum] : sums) {
    ASSERT_TRUE(shown.count(kind)) << StringToUtf8(kind);
    EXPECT_EQ(StringToUtf8(shown[kind]), "Сумма = " + StringToUtf8(CurrToStr(sum)));
  }

  // In the group row: the sum stands in the amount column; the columns before it carry the text.
  // Collapsed, the groups' own footer rows are out of sight.
  groups_->GetGroupLevels()->GetLevel(0)->SetFooterInGroupRow(true);
  groups_->GetGroupLevels()->GetLevel(0)->CollapseNodes();
  ProcessPendingEvents();
  std::vector<TColumnEh*> footerColumnsInGroupRows;
  grid_->OnDataGroupGetFooterParams = [&](TCustomDBGridEh*, TGroupDataTreeNodeEh* node,
                                          TGridDataGroupFooterColumnItemEh* item, TGroupFooterParamsEh*) {
    if (node->GetParentNode() == groups_->GetGroupDataTree()->GetFlatVisibleItem(0))
      footerColumnsInGroupRows.push_back(item->GetColumn());
  };
  grid_->Invalidate();
  CaptureControl(grid_);
  ASSERT_FALSE(footerColumnsInGroupRows.empty());
  EXPECT_EQ(footerColumnsInGroupRows.front(), Column(u"AMOUNT"));
}

TEST_F(DBGridPeripheryTest, GroupRowHeightFollowsTheLevelsLinesAndHeight) {
  FillRows(6);
  Show();
  TDBGridEhDataGroupLevelEh* level = AddLevel(u"KIND", kLevel1Color);
  level->SetRowLines(2);
  level->SetRowHeight(4);
  groups_->SetActive(true);
  ProcessPendingEvents();
  TCanvas* canvas = GetScreenCanvasEh();
  canvas->GetFont()->Assign(grid_->GetFont());
  const Integer text = canvas->TextHeight(u"Wg");
  EXPECT_EQ(grid_->GetRowHeights(grid_->TopDataOffset()), 2 * text + 4);
}

// ---- The grouping panel ----

TEST_F(DBGridPeripheryTest, PanelShowsTheHintWithoutLevelsAndAStaircaseOfBoxesWithThem) {
  FillRows(6);
  Show();
  groups_->SetActive(true);
  groups_->SetGroupPanelVisible(true);
  ProcessPendingEvents();
  TCanvas* canvas = GetScreenCanvasEh();
  canvas->GetFont()->Assign(grid_->GetFont());
  const Integer d = canvas->TextWidth(u"o") * 2 / 3;
  const Integer empty = d + canvas->TextHeight(u"Wg") + grid_->GetInterlinear() + 8;
  EXPECT_EQ(grid_->GroupPanelHeight(), empty);
  EXPECT_EQ(grid_->GetOutBoundaryData()->GetTopIndent(), empty);
  EXPECT_TRUE(grid_->GroupPanelBoxRect(0).IsEmpty());

  AddLevel(u"KIND", kLevel1Color);
  AddLevel(u"SORT", kLevel2Color);
  AddLevel(u"PLACE", kLevel3Color);
  ProcessPendingEvents();
  for (Integer i = 1; i < 3; ++i) {
    const TRect before = grid_->GroupPanelBoxRect(i - 1), box = grid_->GroupPanelBoxRect(i);
    EXPECT_EQ(box.Left, before.Right + d) << i;
    EXPECT_EQ(box.Top, before.Top + before.Height() / 2) << i;
  }
  EXPECT_EQ(grid_->GroupPanelHeight(), grid_->GroupPanelBoxRect(2).Bottom + 5);
  EXPECT_EQ(grid_->GetOutBoundaryData()->GetTopIndent(), grid_->GroupPanelHeight());
  // The titles start under the panel.
  EXPECT_GE(static_cast<TCustomGridEh*>(grid_)->CellRect(1, 0).Top, grid_->GroupPanelHeight());

  // Lower titles make lower boxes: the panel is laid out again with the grid.
  const Integer tall = grid_->GroupPanelBoxRect(0).Height();
  grid_->GetTitleParams()->SetRowHeight(9);
  ProcessPendingEvents();
  ASSERT_LT(grid_->GetTitleRowHeight(), tall - 2);
  EXPECT_EQ(grid_->GroupPanelBoxRect(0).Height(), grid_->GetTitleRowHeight() + 2);
  EXPECT_LT(grid_->GroupPanelBoxRect(0).Height(), tall);
  EXPECT_EQ(grid_->GetOutBoundaryData()->GetTopIndent(), grid_->GroupPanelHeight());
  grid_->GetTitleParams()->SetRowHeight(0);
  ProcessPendingEvents();
  EXPECT_EQ(grid_->GroupPanelBoxRect(0).Height(), tall);
}

TEST_F(DBGridPeripheryTest, DraggingTitlesIntoThePanelGroupsInTheDroppedOrder) {
  FillRows(12);
  Show();
  groups_->SetActive(true);
  groups_->SetGroupPanelVisible(true);
  grid_->SetOptionsEh(grid_->GetOptionsEh() + TDBGridEhOptions{dghColumnMove});
  ProcessPendingEvents();

  Drag(TitleCenter(Column(u"KIND")), TPoint(40, grid_->GroupPanelHeight() / 2));
  ProcessPendingEvents();
  ASSERT_EQ(ActiveFields(), std::vector<String>{u"KIND"});
  EXPECT_FALSE(Column(u"KIND")->GetVisible()) << "the grouped column leaves the titles";
  // Collapsed groups: one row per kind.
  EXPECT_EQ(groups_->GetGroupDataTree()->GetFlatVisibleCount(), 3);

  // Left of the first box's middle: the new level goes first.
  Drag(TitleCenter(Column(u"SORT")), TPoint(grid_->GroupPanelBoxRect(0).Left + 2, BoxCenter(0).Y));
  ProcessPendingEvents();
  EXPECT_EQ(ActiveFields(), (std::vector<String>{u"SORT", u"KIND"}));
  // Right of the last box's middle: appended.
  Drag(TitleCenter(Column(u"PLACE")), TPoint(grid_->GroupPanelBoxRect(1).Right + 6, BoxCenter(1).Y));
  ProcessPendingEvents();
  EXPECT_EQ(ActiveFields(), (std::vector<String>{u"SORT", u"KIND", u"PLACE"}));

  // The first box dropped right of the second one's middle swaps them.
  Drag(BoxCenter(0), TPoint(grid_->GroupPanelBoxRect(1).Right - 2, BoxCenter(1).Y));
  ProcessPendingEvents();
  EXPECT_EQ(ActiveFields(), (std::vector<String>{u"KIND", u"SORT", u"PLACE"}));
  // Dropped where it is: nothing changes.
  Drag(BoxCenter(1), TPoint(BoxCenter(1).X + 5, BoxCenter(1).Y + 2));
  ProcessPendingEvents();
  EXPECT_EQ(ActiveFields(), (std::vector<String>{u"KIND", u"SORT", u"PLACE"}));
}

// In the row panel a title dragged up groups its column; the box dragged back down ends the level and
// its column lands in the panel after the cell it is dropped on.
TEST_F(DBGridPeripheryTest, InTheRowPanelATitleGoesToThePanelAndItsBoxComesBackAmongTheCells) {
  FillRows(12);
  Show();
  groups_->SetActive(true);
  groups_->SetGroupPanelVisible(true);
  grid_->SetAutoFitColWidths(false);
  grid_->GetRowPanel()->SetActive(true);
  ProcessPendingEvents();
  const auto inTitle = [&](const String& field) {
    const TRect title = grid_->CellRectAbs(grid_->DataColToGridCol(0), 0, true);
    const TColumnEhInRowPanelPlacement& p = Column(field)->GetRowPlacement();
    return TPoint(title.Left + p.Left + p.Width / 2, title.Top + p.Top + p.Height / 2);
  };
  Drag(inTitle(u"KIND"), TPoint(40, grid_->GroupPanelHeight() / 2));
  ProcessPendingEvents();
  ASSERT_EQ(ActiveFields(), std::vector<String>{u"KIND"});
  EXPECT_FALSE(Column(u"KIND")->GetVisible());
  EXPECT_FALSE(grid_->IsRowPanelColMoving());

  Drag(BoxCenter(0), inTitle(u"SORT"));
  ProcessPendingEvents();
  EXPECT_TRUE(ActiveFields().empty());
  EXPECT_TRUE(Column(u"KIND")->GetVisible());
  EXPECT_EQ(grid_->GetGridState(), gsNormalEh);
  EXPECT_FALSE(TDBGridTitleDragWin::GetTitleDragWin()->GetVisible());
  const TColumnEhInRowPanelPlacement& sort = Column(u"SORT")->GetRowPlacement();
  EXPECT_EQ(Column(u"KIND")->GetRowPlacement().Left, sort.Left + sort.Width + grid_->GetGridLineWidth());
  EXPECT_EQ(Column(u"KIND")->GetIndex(), Column(u"SORT")->GetIndex() + 1);
}

// A level without a column sits in the collection between active ones: panel positions still count
// the boxes the user sees.
TEST_F(DBGridPeripheryTest, PanelTakesItsOwnColourAndTheBoxUnderTheMouseIsHot) {
  FillRows(6);
  Show();
  groups_->SetActive(true);
  groups_->SetGroupPanelVisible(true);
  AddLevel(u"KIND", kLevel1Color);
  AddLevel(u"SORT", kLevel2Color);
  ProcessPendingEvents();
  TDBGridEhGroupingPanelEh* panel = groups_->GetGroupPanel();
  EXPECT_EQ(panel->GetColor(), clDefault);
  panel->SetColor(clLime);
  ProcessPendingEvents();
  // Right of the last box the panel shows its own colour.
  const TRect last = grid_->GroupPanelBoxRect(1);
  std::unique_ptr<TBitmap> shot = CaptureControl(grid_);
  EXPECT_EQ(PixelAt(shot.get(), last.Right + 20, last.Top + 2), clLime);
  // Hot: the box under the mouse, none between the boxes or over the data.
  const TRect second = grid_->GroupPanelBoxRect(1);
  SendMouseMove(grid_, TPoint(second.Left + 5, second.Top + 5));
  EXPECT_EQ(groups_->GetHotTrackGroupLevelIdx(), 1);
  const TRect first = grid_->GroupPanelBoxRect(0);
  SendMouseMove(grid_, TPoint(first.Left + 5, first.Top + 5));
  EXPECT_EQ(groups_->GetHotTrackGroupLevelIdx(), 0);
  SendMouseMove(grid_, TPoint(last.Right + 20, last.Top + 2));
  EXPECT_EQ(groups_->GetHotTrackGroupLevelIdx(), -1);
  SendMouseMove(grid_, TPoint(first.Left + 5, first.Top + 5));
  SendMouseMove(grid_, TPoint(first.Left + 5, grid_->GetHeight() - 40));
  EXPECT_EQ(groups_->GetHotTrackGroupLevelIdx(), -1);
}

TEST_F(DBGridPeripheryTest, WithTheFilterRowInTheTitlesABoxCarriesItsColumnsFilterButton) {
  FillRows(6);
  Show();
  groups_->SetActive(true);
  groups_->SetGroupPanelVisible(true);
  AddLevel(u"KIND", kLevel1Color);
  ProcessPendingEvents();
  EXPECT_TRUE(grid_->GroupPanelFilterButtonRect(0).IsEmpty()) << "no filter row, no button";
  const Integer plain = grid_->GroupPanelBoxRect(0).Width();
  grid_->GetSTFilter()->SetLocation(stflInTitleFilterEh);
  grid_->GetSTFilter()->SetVisible(true);
  groups_->SetActive(false);
  groups_->SetActive(true);
  ProcessPendingEvents();
  const TRect box = grid_->GroupPanelBoxRect(0), button = grid_->GroupPanelFilterButtonRect(0);
  ASSERT_FALSE(button.IsEmpty());
  EXPECT_EQ(box.Width(), plain + Column(u"KIND")->GetTitle()->GetFilterButtonAreaWidth());
  EXPECT_EQ(button.Right, box.Right - 1);
  // The button under the mouse is hot with its box, and only while the mouse is on it.
  const TPoint onButton(button.Left + button.Width() / 2, (button.Top + button.Bottom) / 2);
  const auto buttonPixels = [&] {
    std::unique_ptr<TBitmap> shot = CaptureControl(grid_);
    std::vector<TColor> pixels;
    for (Integer x = button.Left + 1; x < button.Right - 1; ++x)
      pixels.push_back(PixelAt(shot.get(), x, onButton.Y - 5));
    return pixels;
  };
  SendMouseMove(grid_, TPoint(box.Left + 4, box.Top + 4));
  EXPECT_EQ(groups_->GetHotTrackGroupLevelIdx(), 0);
  EXPECT_EQ(grid_->GetHotTrackEditButton(), -1);
  const std::vector<TColor> plainButton = buttonPixels();
  SendMouseMove(grid_, onButton);
  EXPECT_EQ(groups_->GetHotTrackGroupLevelIdx(), 0);
  EXPECT_EQ(grid_->GetHotTrackEditButton(), 0);
  EXPECT_NE(buttonPixels(), plainButton);
  SendMouseMove(grid_, TPoint(box.Left + 4, box.Top + 4));
  EXPECT_EQ(grid_->GetHotTrackEditButton(), -1);
  SendMouseMove(grid_, onButton);
  SendMouseMove(grid_, TPoint(box.Right + 30, box.Top + 4));
  EXPECT_EQ(groups_->GetHotTrackGroupLevelIdx(), -1);
  EXPECT_EQ(grid_->GetHotTrackEditButton(), -1);
  // A press on the button opens the column's list instead of reversing the level.
  const TSortOrderEh order = groups_->GetActiveGroupLevel(0)->GetSortOrder();
  SendClick(grid_, TPoint(button.Left + button.Width() / 2, (button.Top + button.Bottom) / 2));
  ProcessPendingEvents();
  EXPECT_TRUE(DBGridFilterDropDownForm()->GetVisible());
  EXPECT_EQ(grid_->FInTitleFilterListboxColumn, Column(u"KIND"));
  EXPECT_EQ(groups_->GetActiveGroupLevel(0)->GetSortOrder(), order);
  DBGridFilterDropDownForm()->Close();
  ProcessPendingEvents();
}

// A data hint belongs to a record: a group row asks no data-hint event.
TEST_F(DBGridPeripheryTest, OnlyRecordRowsAskForDataHints) {
  FillRows(6);
  Show();
  groups_->SetActive(true);
  AddLevel(u"KIND", kLevel1Color);
  ProcessPendingEvents();
  Integer asked = 0;
  grid_->OnDataHintShow = [&](TCustomDBGridEh*, TPoint, TGridCoord, TPoint, TColumnEh*,
                              TDBGridEhDataHintParams* params, bool& processed) {
    ++asked;
    params->HintStr = u"запись";
    processed = true;
  };
  const auto ask = [&](Integer dataRow) {
    const TRect r = RowRect(dataRow);
    THintInfo info;
    info.HintControl = grid_;
    info.CursorPos = TPoint(r.Right - 10, (r.Top + r.Bottom) / 2);
    info.CursorRect = grid_->GetClientRect();
    info.HintPos = grid_->ClientToScreen(info.CursorPos);
    info.HintMaxWidth = 1000;
    info.HintStr = grid_->GetHint();
    grid_->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
    return info.HintStr;
  };
  ASSERT_EQ(grid_->GroupNodeOfDataRow(0)->GetNodeType(), dntDataGroupEh);
  EXPECT_EQ(ask(0), grid_->GetHint());
  EXPECT_EQ(asked, 0);
  groups_->GetActiveGroupLevel(0)->ExpandNodes();
  ProcessPendingEvents();
  ASSERT_EQ(grid_->GroupNodeOfDataRow(1)->GetNodeType(), dntDataSetRecordEh);
  EXPECT_EQ(ask(1), u"запись");
  EXPECT_EQ(asked, 1);
}

// A box makes room for its title's picture, which the title cell draws in it.
TEST_F(DBGridPeripheryTest, ABoxMakesRoomForItsTitlesPicture) {
  FillRows(6);
  Show();
  groups_->SetActive(true);
  groups_->SetGroupPanelVisible(true);
  AddLevel(u"KIND", kLevel1Color);
  ProcessPendingEvents();
  const Integer plain = grid_->GroupPanelBoxRect(0).Width();
  auto* images = new TImageList(form_.get(), 20, 16);
  grid_->GetTitleParams()->SetImages(images);
  Column(u"KIND")->GetTitle()->SetImageIndex(0);
  grid_->GroupingLayoutChanged();
  ProcessPendingEvents();
  EXPECT_EQ(grid_->GroupPanelBoxRect(0).Width(), plain + 22);
}

TEST_F(DBGridPeripheryTest, InAGroupedGridARecordRowOpensTheDetailPanelAndAGroupRowDoesNot) {
  FillRows(6);
  Show();
  groups_->SetActive(true);
  AddLevel(u"KIND", kLevel1Color)->ExpandNodes();
  grid_->GetRowDetailPanel()->SetActive(true);
  grid_->GetRowDetailPanel()->SetHeight(60);
  ProcessPendingEvents();
  TGridGroupDataTreeEh* tree = groups_->GetGroupDataTree();
  ASSERT_EQ(tree->GetFlatVisibleItem(0)->GetNodeType(), dntDataGroupEh);
  ASSERT_EQ(tree->GetFlatVisibleItem(1)->GetNodeType(), dntDataSetRecordEh);
  const Integer firstCol = grid_->DataColToGridCol(0);
  const Integer extra = grid_->GetExtraFirstColumnWidth();
  // The sign of a record row stands right of the group indent.
  const TRect record = static_cast<TCustomGridEh*>(grid_)->CellRect(firstCol, grid_->TopDataOffset() + 1);
  const Integer height = grid_->GetRowHeights(grid_->TopDataOffset() + 1);
  SendClick(grid_, TPoint(record.Left + extra + 9, record.Top + 8));
  ProcessPendingEvents();
  ASSERT_TRUE(grid_->GetRowDetailPanel()->GetVisible());
  EXPECT_EQ(grid_->GetRowHeights(grid_->TopDataOffset() + 1), height + 60);
  EXPECT_EQ(grid_->GetRowDetailData()->GetLeft(), record.Left + extra + 18);
  // A press on a group row at the same place is the group's, never the panel's.
  EXPECT_FALSE(grid_->RowDetailPanelSignMouseTest(
      mbLeft, {}, record.Left + extra + 9,
      static_cast<TCustomGridEh*>(grid_)->CellRect(firstCol, grid_->TopDataOffset()).Top + 8));
  grid_->GetRowDetailPanel()->SetVisible(false);
  EXPECT_EQ(grid_->GetRowHeights(grid_->TopDataOffset() + 1), height);
  // A change of the group rows closes an open panel; no row keeps its height.
  grid_->GetRowDetailPanel()->SetVisible(true);
  ASSERT_TRUE(grid_->GetRowDetailPanel()->GetVisible());
  groups_->GetGroupLevels()->GetLevel(0)->CollapseNodes();
  ProcessPendingEvents();
  EXPECT_FALSE(grid_->GetRowDetailPanel()->GetVisible());
  EXPECT_FALSE(grid_->GetRowDetailData()->GetVisible());
  for (Integer r = grid_->TopDataOffset(); r < grid_->GetRowCount(); ++r)
    EXPECT_LT(grid_->GetRowHeights(r), height + 60) << r;
}

TEST_F(DBGridPeripheryTest, BoxDragsLandByTheBoxesEvenWithALevelWithoutAColumn) {
  FillRows(12);
  Show();
  groups_->SetGroupPanelVisible(true);
  AddLevel(u"KIND", kLevel1Color);
  AddLevel(String(), kLevel2Color);
  AddLevel(u"SORT", kLevel2Color);
  AddLevel(u"PLACE", kLevel3Color);
  groups_->SetActive(true);
  ProcessPendingEvents();
  ASSERT_EQ(ActiveFields(), (std::vector<String>{u"KIND", u"SORT", u"PLACE"}));
  // The first box between the second and the third.
  Drag(BoxCenter(0), TPoint(grid_->GroupPanelBoxRect(1).Right - 2, BoxCenter(1).Y));
  ProcessPendingEvents();
  EXPECT_EQ(ActiveFields(), (std::vector<String>{u"SORT", u"KIND", u"PLACE"}));
}

TEST_F(DBGridPeripheryTest, ClickOnABoxReversesItsLevelAndRaisesTheTitleButtonClick) {
  FillRows(12);
  Show();
  groups_->SetGroupPanelVisible(true);
  Column(u"KIND")->GetTitle()->SetTitleButton(true);
  AddLevel(u"KIND", kLevel1Color);
  groups_->SetActive(true);
  ProcessPendingEvents();
  TColumnEh* clicked = nullptr;
  grid_->OnTitleBtnClick = [&](TObject*, Integer, TColumnEh* column) { clicked = column; };
  TGridGroupDataTreeEh* tree = groups_->GetGroupDataTree();
  ASSERT_EQ(VarToStr(tree->GetFlatVisibleItem(0)->GetKeyValue()), u"к0");
  SendClick(grid_, BoxCenter(0));
  ProcessPendingEvents();
  EXPECT_EQ(groups_->GetActiveGroupLevel(0)->GetSortOrder(), soDescEh);
  EXPECT_EQ(clicked, Column(u"KIND"));
  EXPECT_EQ(VarToStr(tree->GetFlatVisibleItem(0)->GetKeyValue()), u"к2");
  // Released away from the box: no click.
  clicked = nullptr;
  SendMouseDown(grid_, mbLeft, BoxCenter(0));
  SendMouseUp(grid_, mbLeft, TPoint(BoxCenter(0).X, grid_->GroupPanelHeight() + 40));
  ProcessPendingEvents();
  EXPECT_EQ(clicked, nullptr);
  EXPECT_EQ(groups_->GetActiveGroupLevel(0)->GetSortOrder(), soDescEh);
}

// ---- Row moving ----

std::vector<Integer> IdsInViewOrder(TMemTableEh* table) {
  std::vector<Integer> ids;
  const TBookmark keep = table->GetBookmark();
  for (table->First(); !table->Eof(); table->Next()) ids.push_back(table->FieldByName(u"ID")->GetAsInteger());
  table->GotoBookmark(keep);
  return ids;
}

TEST_F(DBGridPeripheryTest, DraggingAnIndicatorMovesTheRecordAsTheDropLineShows) {
  FillRows(8);
  Show();
  grid_->SetOptionsEh(grid_->GetOptionsEh() + TDBGridEhOptions{dghRecordMoving});
  ProcessPendingEvents();
  const auto indicator = [&](Integer dataRow) {
    const TRect r = static_cast<TCustomGridEh*>(grid_)->CellRect(0, grid_->TopDataOffset() + dataRow);
    return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  };
  // Up: row 5 lands before row 2, the line on row 2's top edge.
  SendMouseDown(grid_, mbLeft, indicator(4));
  SendMouseMove(grid_, indicator(3));
  SendMouseMove(grid_, indicator(1));
  EXPECT_EQ(grid_->GetRowMoveLineY(),
            static_cast<TCustomGridEh*>(grid_)->CellRect(0, grid_->TopDataOffset() + 1).Top);
  SendMouseUp(grid_, mbLeft, indicator(1));
  ProcessPendingEvents();
  EXPECT_EQ(IdsInViewOrder(table_), (std::vector<Integer>{1, 5, 2, 3, 4, 6, 7, 8}));
  EXPECT_EQ(grid_->GetRowMoveLineY(), -1);

  // Down: row 2 lands after row 6, the line on row 6's bottom edge.
  SendMouseDown(grid_, mbLeft, indicator(1));
  SendMouseMove(grid_, indicator(3));
  SendMouseMove(grid_, indicator(5));
  EXPECT_EQ(grid_->GetRowMoveLineY(),
            static_cast<TCustomGridEh*>(grid_)->CellRect(0, grid_->TopDataOffset() + 5).Bottom);
  SendMouseUp(grid_, mbLeft, indicator(5));
  ProcessPendingEvents();
  EXPECT_EQ(IdsInViewOrder(table_), (std::vector<Integer>{1, 2, 3, 4, 6, 5, 7, 8}));

  // Released on its own row: nothing moves.
  SendMouseDown(grid_, mbLeft, indicator(2));
  SendMouseMove(grid_, indicator(2));
  SendMouseUp(grid_, mbLeft, indicator(2));
  ProcessPendingEvents();
  EXPECT_EQ(IdsInViewOrder(table_), (std::vector<Integer>{1, 2, 3, 4, 6, 5, 7, 8}));

  // A handler that refuses keeps every record where it is.
  grid_->OnMoveRecords = [](TObject*, TBMListEh*, Integer, Integer, bool) { return false; };
  SendMouseDown(grid_, mbLeft, indicator(0));
  SendMouseMove(grid_, indicator(3));
  SendMouseUp(grid_, mbLeft, indicator(3));
  ProcessPendingEvents();
  EXPECT_EQ(IdsInViewOrder(table_), (std::vector<Integer>{1, 2, 3, 4, 6, 5, 7, 8}));
}

}  // namespace

namespace {

// ---- Tree area ----

class DBGridTreeAreaTest : public MemTableGridTest {
 protected:
  void SetUp() override {
    MemTableGridTest::SetUp();
    form_->SetBounds(0, 0, 640, 480);
    table_->GetFieldDefs()->Add(u"ID", ftInteger);
    table_->GetFieldDefs()->Add(u"PARENT", ftInteger);
    table_->GetFieldDefs()->Add(u"NAME", ftWideString, 20);
    table_->CreateDataSet();
    // Three kinds, each with kind + 2 items.
    Integer id = 0;
    for (Integer kind = 1; kind <= 3; ++kind) {
      const Integer kindId = ++id;
      table_->AppendRecord({Variant(kindId), Variant::Null(), Variant(String(u"вид ") + IntToStr(kind))});
      for (Integer item = 0; item < kind + 2; ++item)
        table_->AppendRecord({Variant(++id), Variant(kindId), Variant(String(u"изделие ") + IntToStr(id))});
    }
    table_->GetTreeList()->SetKeyFieldName(u"ID");
    table_->GetTreeList()->SetRefParentFieldName(u"PARENT");
    table_->GetTreeList()->SetActive(true);
    grid_ = ShowGrid();
  }
  TDBGridEh* grid_ = nullptr;
};

// The first column fitted to its texts leaves each record's tree lines their room: the deepest records,
// the items, are two steps in.
TEST_F(DBGridTreeAreaTest, TheFittedFirstColumnMakesRoomForTheTreeLines) {
  // The grid's own columns replace the automatic ones: the column is looked up afterwards.
  grid_->GetColumns()->SetState(csCustomized);
  auto* name = static_cast<TColumnEh*>(grid_->FindFieldColumn(u"NAME"));
  name->SetIndex(0);
  name->GetTitle()->SetCaption(u"Н");
  table_->GetTreeList()->FullExpand();
  ProcessPendingEvents();
  name->OptimizeWidth();
  const Integer inTree = name->GetWidth();
  table_->GetTreeList()->SetActive(false);
  ProcessPendingEvents();
  name->OptimizeWidth();
  EXPECT_EQ(inTree, name->GetWidth() + 2 * 18);
}

TEST_F(DBGridTreeAreaTest, RootsShowFirstAndAClickOnTheBoxAddsTheKindsItems) {
  ASSERT_EQ(grid_->GetIntMemTable()->InstantReadRowCount(), 3) << "collapsed: the kinds only";
  const Integer firstCol = grid_->DataColToGridCol(0);
  const TRect second = static_cast<TCustomGridEh*>(grid_)->CellRect(firstCol, grid_->TopDataOffset() + 1);
  // A click on the text leaves the node closed; its box opens the second kind.
  SendClick(grid_, TPoint(second.Left + 30, (second.Top + second.Bottom) / 2));
  ProcessPendingEvents();
  EXPECT_EQ(grid_->GetIntMemTable()->InstantReadRowCount(), 3);
  SendClick(grid_, TPoint(second.Left + 9, (second.Top + second.Bottom) / 2));
  ProcessPendingEvents();
  EXPECT_EQ(grid_->GetIntMemTable()->InstantReadRowCount(), 3 + 4);
  EXPECT_EQ(grid_->GetRowCount() - grid_->TopDataOffset(), 3 + 4);
  // An item's row is one level deeper: its text starts 18 pixels further right.
  grid_->GetIntMemTable()->InstantReadEnter(2);
  EXPECT_EQ(grid_->GetCellTreeElmentsAreaWidth(), 36);
  grid_->GetIntMemTable()->InstantReadLeave();
  // Clicking the box again closes it.
  SendClick(grid_, TPoint(second.Left + 9, (second.Top + second.Bottom) / 2));
  ProcessPendingEvents();
  EXPECT_EQ(grid_->GetIntMemTable()->InstantReadRowCount(), 3);
  // A double click there is two clicks on the box, not the grid's double click.
  Integer doubleClicks = 0;
  grid_->OnDblClick = [&](TObject*) { ++doubleClicks; };
  SendDblClick(grid_, TPoint(second.Left + 9, (second.Top + second.Bottom) / 2));
  ProcessPendingEvents();
  EXPECT_EQ(doubleClicks, 0);
  EXPECT_EQ(grid_->GetIntMemTable()->InstantReadRowCount(), 3) << "opened and closed again";
  SendDblClick(grid_, TPoint(second.Left + 30, (second.Top + second.Bottom) / 2));
  ProcessPendingEvents();
  EXPECT_EQ(doubleClicks, 1) << "on the text it is the grid's";
}

// Over a tree the drop line starts at the level the records would take, and the mouse's x chooses a
// shallower level: an item dropped on its own row left of its level leaves its kind for the roots.
TEST_F(DBGridTreeAreaTest, ARecordDraggedLeftOfItsLevelMovesUpTheTree) {
  grid_->SetOptionsEh(grid_->GetOptionsEh() + TDBGridEhOptions{dghRecordMoving});
  const Integer firstCol = grid_->DataColToGridCol(0);
  const TRect root = static_cast<TCustomGridEh*>(grid_)->CellRect(firstCol, grid_->TopDataOffset());
  SendClick(grid_, TPoint(root.Left + 9, (root.Top + root.Bottom) / 2));
  ProcessPendingEvents();
  // Kind 1 with items 2, 3, 4, then kinds 5 and 10.
  ASSERT_EQ(grid_->GetIntMemTable()->InstantReadRowCount(), 6);
  const Integer row = grid_->TopDataOffset() + 3;
  const TRect indicator = static_cast<TCustomGridEh*>(grid_)->CellRect(0, row);
  const Integer y = (indicator.Top + indicator.Bottom) / 2;
  Integer level = -1;
  SendMouseDown(grid_, mbLeft, TPoint((indicator.Left + indicator.Right) / 2, y));
  ProcessPendingEvents();
  ASSERT_EQ(grid_->GetMoveRowSour(), row);
  EXPECT_EQ(grid_->CalcRowMoveTarget(row, TPoint(root.Left + 40, y), level), root.Left + 36);
  EXPECT_EQ(level, 2);
  EXPECT_EQ(grid_->CalcRowMoveTarget(row, TPoint(root.Left + 20, y), level), root.Left + 18);
  EXPECT_EQ(level, 1);
  SendMouseMove(grid_, TPoint(root.Left + 20, y), TShiftState{ssLeft});
  EXPECT_EQ(grid_->GetMoveRowDestLevel(), 1);
  EXPECT_EQ(grid_->GetMoveRowLeftBounds(), root.Left + 18);
  SendMouseUp(grid_, mbLeft, TPoint(root.Left + 20, y));
  ProcessPendingEvents();
  ASSERT_TRUE(table_->Locate(u"ID", Variant(4), {}));
  EXPECT_TRUE(table_->FieldByName(u"PARENT")->GetAsVariant().IsNull());
}

TEST_F(DBGridTreeAreaTest, ATreesLinesRunOnThroughAnOpenDetailPanelsStrip) {
  const Integer firstCol = grid_->DataColToGridCol(0);
  const TRect root = static_cast<TCustomGridEh*>(grid_)->CellRect(firstCol, grid_->TopDataOffset());
  SendClick(grid_, TPoint(root.Left + 9, (root.Top + root.Bottom) / 2));
  ProcessPendingEvents();
  ASSERT_EQ(grid_->GetIntMemTable()->InstantReadRowCount(), 3 + 3);
  // The first item of the first kind: its kind has a next sibling, so a line passes by at level 1.
  table_->Next();
  grid_->GetRowDetailPanel()->SetActive(true);
  grid_->GetRowDetailPanel()->SetHeight(60);
  grid_->GetRowDetailPanel()->SetVisible(true);
  ProcessPendingEvents();
  ASSERT_TRUE(grid_->GetRowDetailPanel()->GetVisible());
  const TRect item = static_cast<TCustomGridEh*>(grid_)->CellRect(firstCol, grid_->TopDataOffset() + 1);
  std::unique_ptr<TBitmap> shot = CaptureControl(grid_);
  const Integer top = item.Bottom - 60;
  const TColor background = PixelAt(shot.get(), item.Left + 2, top + 30);
  auto marked = [&](Integer left) {
    for (Integer y = top + 2; y < item.Bottom - 2; ++y)
      for (Integer x = left + 6; x <= left + 12; ++x)
        if (PixelAt(shot.get(), x, y) != background) return true;
    return false;
  };
  EXPECT_TRUE(marked(item.Left)) << "the level above passes by";
  grid_->SetTreeViewShowLines(false);
  ProcessPendingEvents();
  shot = CaptureControl(grid_);
  EXPECT_FALSE(marked(item.Left)) << "no lines asked for";
}

TEST(DBGridTreeAreaLook, AWideValueStaysRightOfTheTreeAreaAndTheLinesFollowTheSettings) {
  InitTestApplication();
  InitializeMemTableEh();
  auto form = std::make_unique<TForm>(nullptr, 0);
  form->SetBounds(0, 0, 400, 300);
  auto* table = new TMemTableEh(form.get());
  table->GetFieldDefs()->Add(u"ID", ftInteger);
  table->GetFieldDefs()->Add(u"PARENT", ftInteger);
  table->CreateDataSet();
  // One root with one item: the item's first level cell has no line to draw.
  table->AppendRecord({Variant(1000000001), Variant::Null()});
  table->AppendRecord({Variant(1000000002), Variant(1000000001)});
  table->GetTreeList()->SetKeyFieldName(u"ID");
  table->GetTreeList()->SetRefParentFieldName(u"PARENT");
  table->GetTreeList()->SetActive(true);
  table->GetTreeList()->FullExpand();
  table->First();
  TDataSource* source = nullptr;
  TDBGridEh* grid = ShowGridOver(form.get(), table, &source);
  grid->GetColumns()->GetColumn(0)->SetWidth(50);
  ASSERT_EQ(grid->GetIntMemTable()->InstantReadRowCount(), 2);
  ProcessPendingEvents();
  const TRect item =
      static_cast<TCustomGridEh*>(grid)->CellRect(grid->DataColToGridCol(0), grid->TopDataOffset() + 1);
  std::unique_ptr<TBitmap> shot = CaptureControl(grid);
  // The item's first level cell has nothing to show: no dark text pixel may land in it.
  for (Integer x = item.Left + 1; x < item.Left + 18; ++x)
    for (Integer y = item.Top + 1; y < item.Bottom - 1; ++y) {
      const TColor c = PixelAt(shot.get(), x, y);
      const bool dark = (c & 0xFF) < 0x60 && ((c >> 8) & 0xFF) < 0x60 && ((c >> 16) & 0xFF) < 0x60;
      ASSERT_FALSE(dark) << "text painted over the tree area at " << x << "," << y;
    }
  // The root's own cell: a box with lines; switching the lines off leaves a plain box.
  TGridTreeViewParamsEh* look = grid->GetTreeViewParams();
  EXPECT_TRUE(look->GetShowTreeLines());
  look->SetGlyphStyle(tvgsClassicEh);
  EXPECT_EQ(look->GetActualGlyphStyle(), tvgsClassicEh);
  look->SetGlyphStyle(tvgsDefaultEh);
  EXPECT_EQ(look->GetActualGlyphStyle(),
            grid->GetStyle() ? grid->GetStyle()->GetActualTreeGlyphStyle() : tvgsDefaultEh);
  TGridTreeViewParamsEh copy(grid);
  copy.SetShowTreeLines(false);
  copy.SetGlyphStyle(tvgsThemedEh);
  grid->SetTreeViewParams(&copy);
  EXPECT_FALSE(grid->GetTreeViewShowLines());
  EXPECT_EQ(look->GetGlyphStyle(), tvgsThemedEh);
}

}  // namespace
