// The pivot grid control over a small table: number formats of value columns, the selection summary,
// Ctrl+C, sorting by a value column, collapsing, dragging a field to the other axis, the Esc test of a
// build, edits written back, printing to PDF, the summary-function dialog and the cell parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/dbgrid/DBGridEhFilterDropDownForm.h"
#include "gridlib/exchange/PrintPreviewEh.h"
#include "gridlib/pivot/EditPivotFieldEh.h"
#include "gridlib/pivot/PivotGridsEh.h"
#include "platform/classes/FormResources.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StyleManager.h"
#include "platform/graphics/Gdi.h"
#include "platform/graphics/Themes.h"
#include "platform/printing/PrintingLibrary.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "platform/testing/TestSupport.h"
#include "tests/gridlib/pivot/PivotFixture.h"
#include "tests/gridlib/printing/PrintingTestSupport.h"

namespace {

class PivotGridControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTestApplication();
    table_ = std::make_unique<TMemTableEh>(nullptr);
    table_->GetFieldDefs()->Add(u"Region", ftWideString, 20);
    table_->GetFieldDefs()->Add(u"Kind", ftWideString, 20);
    table_->GetFieldDefs()->Add(u"Qty", ftInteger);
    table_->GetFieldDefs()->Add(u"Name", ftWideString, 20);
    table_->CreateDataSet();
    // Region sums: north 3+4+10 = 17, south 1+2 = 3, west 8.
    const std::tuple<const char16_t*, const char16_t*, int, const char16_t*> rows[] = {
        {u"north", u"a", 3, u"x"}, {u"north", u"b", 4, u"y"}, {u"north", u"a", 10, u"z"},
        {u"south", u"a", 1, u"x"}, {u"south", u"b", 2, u"w"}, {u"west", u"b", 8, u"v"}};
    for (const auto& [region, kind, qty, name] : rows)
      table_->AppendRecord({Variant(region), Variant(kind), Variant(qty), Variant(name)});
    source_ = std::make_unique<TPivotDataSourceEh>(nullptr);
    source_->SetDataSet(table_.get());
    source_->GetPivotFields()->RebuildPivotFields();
    source_->GetRowFields()->Add(u"Region");
    source_->GetColumnFields()->Add(u"Kind");
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetBounds(0, 0, 700, 400);
    grid_ = new TPivotGridEh(form_.get());
    grid_->SetParent(form_.get());
    grid_->SetBounds(0, 0, 680, 380);
    grid_->SetPivotDataSource(source_.get());
    form_->Show();
  }
  void TearDown() override {
    form_.reset();
    source_.reset();
  }
  void Build(std::initializer_list<std::pair<const char16_t*, TPivotValueTypeEh>> values) {
    source_->GetValueFieldDefs()->Clear();
    for (const auto& [field, function] : values) AddValue(source_.get(), field, function);
    source_->LoadAndBuildPivotData();
    ProcessPendingEvents();
  }
  void Select(Integer left, Integer top, Integer right, Integer bottom) {
    grid_->FocusCell(left, top, true);
    grid_->MoveCurCell(right, bottom, false, false);
    grid_->SetAnchorCell(left, top, false);
  }
  // The visible row of a row label.
  Integer RowOf(const String& label) {
    for (Integer row = grid_->StartDataRow(); row < grid_->GetArray().VisRowCount(); ++row) {
      TPivotCellEh* cell = grid_->VisCell(0, row);
      if (cell && VarToStr(cell->Value) == label) return row;
    }
    return -1;
  }
  std::vector<String> RowLabelsInOrder() {
    std::vector<String> labels;
    const Integer details = grid_->GetArray().RowsAxisTree()->FlatListCount();
    for (Integer row = grid_->StartDataRow(); row < grid_->StartDataRow() + details; ++row)
      labels.push_back(VarToStr(grid_->VisCell(0, row)->Value));
    return labels;
  }

  std::unique_ptr<TMemTableEh> table_;
  std::unique_ptr<TPivotDataSourceEh> source_;
  std::unique_ptr<TForm> form_;
  TPivotGridEh* grid_ = nullptr;
};

TEST_F(PivotGridControlTest, EachValueColumnShowsItsOwnFormatAndTextValuesDoNotRaise) {
  Build({{u"Qty", svtSumEh}, {u"Qty", svtCountEh}, {u"Name", svtMaxEh}});
  const Integer row = RowOf(u"north");
  ASSERT_GE(row, 0);
  const Integer first = grid_->StartDataCol();  // kind "a": Sum, Count, Max
  EXPECT_EQ(grid_->DataCellText(first, row), FormatFloat(u"#,##0.00", 13));
  // A count shows whole numbers, not "2,00".
  EXPECT_EQ(grid_->DataCellText(first + 1, row), u"2");
  // The greatest text stays a text; painting and printing it raise nothing.
  EXPECT_EQ(grid_->DataCellText(first + 2, row), u"z");
  EXPECT_NO_THROW(CaptureControl(grid_));
  source_->GetValueFieldDefs()->GetPivotFieldValueInfo(0)->SetDisplayFormat(u"0.0");
  source_->BuildGridData();
  EXPECT_EQ(grid_->DataCellText(first, row), FormatFloat(u"0.0", 13));
}

TEST_F(PivotGridControlTest, SelectionSummaryCountsEveryNumericKind) {
  auto cell = [](const Variant& v) {
    auto c = std::make_unique<TPivotCellEh>();
    c->Value = v;
    return c;
  };
  // The line names its values with the language constants, whatever language they hold.
  const TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  const String sum = texts->GetGridSelectionInfo_Sum(), cnt = texts->GetGridSelectionInfo_Cnt(),
               min = texts->GetGridSelectionInfo_Min(), max = texts->GetGridSelectionInfo_Max(),
               avg = texts->GetGridSelectionInfo_Evg(), cells = texts->GetCellCountEh();
  auto line = [](std::initializer_list<std::pair<String, String>> parts) {
    String text;
    for (const auto& [name, value] : parts) text += (text.empty() ? u"" : u"    ") + name + u": " + value;
    return text;
  };
  struct Case {
    const char* name;
    std::vector<Variant> values;
    String expected;
  };
  TBcd bcd;
  ASSERT_TRUE(TryStrToBcd(u"2.5", bcd));
  const Case cases[] = {
      {"integers and a text",
       {Variant(1), Variant(2), Variant(u"x")},
       line({{sum, u"3"}, {cnt, u"2"}, {min, u"1"}, {max, u"2"}, {avg, u"2"}, {cells, u"3"}})},
      {"64-bit and decimal", {Variant(static_cast<Int64>(5000000000)), Variant(bcd)}, u""},
      {"zero sum has no average; 0 shows as 0",
       {Variant(0), Variant(0)},
       line({{sum, u"0"}, {cnt, u"2"}, {min, u"0"}, {max, u"0"}, {cells, u"2"}})},
      {"no numbers", {Variant(u"a"), Variant()}, line({{cells, u"2"}})},
  };
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<TPivotCellEh>> owned;
    std::vector<const TPivotCellEh*> selected;
    for (const Variant& v : c.values) {
      owned.push_back(cell(v));
      selected.push_back(owned.back().get());
    }
    // The number texts follow the process's separators.
    const String got = PivotSelectionSummaryTextEh(selected);
    if (std::string(c.name) == "64-bit and decimal") {
      EXPECT_EQ(got.substr(0, got.find(u"    ")), line({{sum, FormatFloat(u",#.####", 5000000002.5)}}))
          << c.name;
      EXPECT_NE(got.find(line({{cnt, u"2"}})), String::npos) << c.name;
      EXPECT_NE(got.find(line({{min, FormatFloat(u",#", 2.5)}})), String::npos) << c.name;
      continue;
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
  // One cell: no summary.
  auto one = cell(Variant(4));
  EXPECT_EQ(PivotSelectionSummaryTextEh({one.get()}), u"");
}

TEST_F(PivotGridControlTest, ThreeSelectedCellsShowTheirSumBesideTheScrollBar) {
  Build({{u"Qty", svtSumEh}});
  const Integer col = grid_->StartDataCol();
  Select(col, grid_->StartDataRow(), col, grid_->StartDataRow() + 2);
  ProcessPendingEvents();
  TPivotGridSelectionInfoPanel* info = grid_->GetSelectionInfoPanel();
  ASSERT_TRUE(info->HaveData());
  // Kind "a": north 13, south 1, west none.
  EXPECT_EQ(info->GetAggrText().substr(0, info->GetAggrText().find(u"    ")),
            GetGridLibLanguageConsts()->GetGridSelectionInfo_Sum() + u": 14");
  EXPECT_TRUE(info->GetVisible());
  Select(col, grid_->StartDataRow(), col, grid_->StartDataRow());
  ProcessPendingEvents();
  EXPECT_FALSE(info->HaveData());
  EXPECT_FALSE(info->GetVisible());
}

// A click and a Shift+click with the mouse select a range as the keys do: its summary shows.
TEST_F(PivotGridControlTest, AShiftClickedRangeShowsItsSummary) {
  Build({{u"Qty", svtSumEh}});
  const Integer col = grid_->StartDataCol(), row = grid_->StartDataRow();
  auto centre = [&](Integer c, Integer r) {
    const TRect rect = grid_->CellRect(c, r);
    return TPoint((rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2);
  };
  SendClick(grid_, centre(col, row));
  ProcessPendingEvents();
  SendClick(grid_, centre(col + 1, row + 1), mbLeft, {ssShift});
  ProcessPendingEvents();
  TPivotGridSelectionInfoPanel* info = grid_->GetSelectionInfoPanel();
  // north: a 13, b 4; south: a 1, b 2.
  EXPECT_EQ(info->GetAggrText().substr(0, info->GetAggrText().find(u"    ")),
            GetGridLibLanguageConsts()->GetGridSelectionInfo_Sum() + u": 20");
  // Shown means room: the bar's panel grows to hold it although nothing scrolls.
  EXPECT_TRUE(info->GetVisible());
  EXPECT_GT(info->GetWidth(), 0);
  EXPECT_GT(info->GetHeight(), 0);
  EXPECT_GT(grid_->GetHorzScrollBarPanelControl()->GetHeight(), 0);
  // Back to one cell: the summary and its room go.
  SendClick(grid_, centre(col, row));
  ProcessPendingEvents();
  EXPECT_FALSE(info->HaveData());
  EXPECT_EQ(grid_->GetHorzScrollBarPanelControl()->GetHeight(), 0);
}

// A cell that cuts its text gives the whole text as its hint, over its content only; one whose text
// fits gives none, and the next cell is asked again.
TEST_F(PivotGridControlTest, CutCellsHintTheirFullTextAtOnce) {
  source_->GetRowFields()->Add(u"Name");
  Build({{u"Qty", svtSumEh}});
  grid_->SetShowToolTips(true);
  EXPECT_TRUE(grid_->GetShowHint());
  const Integer col = grid_->StartDataCol(), row = RowOf(u"north");
  ASSERT_GE(row, 0);
  auto ask = [&](TPoint pos) {
    THintInfo info;
    info.CursorPos = pos;
    info.CursorRect = grid_->GetClientRect();
    grid_->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
    return info;
  };
  grid_->SetColWidths(col, 14);
  TRect cell = grid_->CellRect(col, row);
  THintInfo info = ask(TPoint(cell.Left + 5, cell.Top + 5));
  EXPECT_EQ(info.HintStr, grid_->DataCellText(col, row));
  EXPECT_EQ(info.CursorRect, TRect(cell.Left + 2, cell.Top + 2, cell.Right, cell.Bottom));
  EXPECT_EQ(info.HintPos, grid_->ClientToScreen(TPoint(cell.Left, cell.Bottom)));
  // The 2-pixel inset is no content.
  EXPECT_EQ(ask(TPoint(cell.Left + 1, cell.Top + 5)).HintStr, u"");
  grid_->SetColWidths(col, 200);
  cell = grid_->CellRect(col, row);
  info = ask(TPoint(cell.Left + 5, cell.Top + 5));
  EXPECT_EQ(info.HintStr, u"");
  EXPECT_EQ(info.CursorRect, cell);
  // A row label with its group sign: its text starts after the sign.
  grid_->SetColWidths(0, 30);
  const TRect label = grid_->CellRect(0, row);
  ASSERT_TRUE(grid_->VisCell(0, row)->ShowGroupingSign);
  EXPECT_EQ(ask(TPoint(label.Left + 10, label.Top + 5)).HintStr, u"") << "on the sign";
  info = ask(TPoint(label.Left + kPivotSignWidthEh + 4, label.Top + 5));
  EXPECT_EQ(info.HintStr, u"north");
  EXPECT_EQ(info.CursorRect.Left, label.Left + kPivotSignWidthEh + 2);
  // The pause: none over a cell while the full-text hints are on.
  SendMouseMove(grid_, TPoint(cell.Left + 5, cell.Top + 5));
  Integer pause = 500;
  grid_->Perform(CM_HINTSHOWPAUSE, 0, reinterpret_cast<LPARAM>(&pause));
  EXPECT_EQ(pause, 0);
  grid_->SetShowToolTips(false);
  pause = 500;
  grid_->Perform(CM_HINTSHOWPAUSE, 0, reinterpret_cast<LPARAM>(&pause));
  EXPECT_EQ(pause, 500);
  // Hints off: no text at all.
  grid_->SetShowHint(false);
  grid_->SetColWidths(col, 14);
  info.HintStr = u"grid hint";
  info.CursorPos = TPoint(cell.Left + 5, cell.Top + 5);
  grid_->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.HintStr, u"");
}

TEST_F(PivotGridControlTest, CopyGivesStoredValuesTabbedWithoutATrailingBreak) {
  Build({{u"Qty", svtSumEh}});
  const Integer col = grid_->StartDataCol(), row = grid_->StartDataRow();
  Select(col, row, col + 1, row + 2);
  SendKey(grid_, u'C', {ssCtrl});
  const String text = Clipboard()->GetAsText();
  // north: a 13, b 4; south: a 1, b 2; west: a none, b 8.
  EXPECT_EQ(text, u"13\t4\r\n1\t2\r\n\t8");
  Select(col, row, col, row);
  grid_->CopyToClipboard();
  EXPECT_EQ(Clipboard()->GetAsText(), u"13");
}

TEST_F(PivotGridControlTest, ValueHeaderClicksSortDescendingThenAscendingAndATitleClickReturnsToLabels) {
  Build({{u"Qty", svtSumEh}});
  // The grand-total column holds the region sums 17, 3, 8.
  const Integer total = grid_->GetArray().VisColCount() - 1;
  const Integer header = grid_->StartDataRow() - 1;
  auto clickAt = [&](Integer col, Integer row) {
    const TRect r = grid_->CellRect(col, row);
    SendClick(grid_, TPoint(r.Left + r.Width() / 2 + 10, (r.Top + r.Bottom) / 2));
    ProcessPendingEvents();
  };
  grid_->SetColWidths(total, 90);
  clickAt(total, header);
  EXPECT_EQ(RowLabelsInOrder(), (std::vector<String>{u"north", u"west", u"south"}));
  clickAt(total, header);
  EXPECT_EQ(RowLabelsInOrder(), (std::vector<String>{u"south", u"west", u"north"}));
  // The row-field title: labels again, the field's order toggled to descending.
  TPivotCellEh* title = grid_->VisCell(0, header);
  ASSERT_EQ(title->CelType, sctFieldNameForRowEh);
  grid_->SortByFieldTitle(title);
  EXPECT_EQ(RowLabelsInOrder(), (std::vector<String>{u"west", u"south", u"north"}));
}

// Widths set on the columns stay through resizes of the control, which pin and unpin the grand totals,
// and a row label's and a data column's through a rebuild of the same layout: the label's in its
// field, the data column's in the column line of its offset among the data columns.
TEST_F(PivotGridControlTest, ColumnWidthsSetByTheUserSurviveResizesAndRebuilds) {
  for (const bool twoValues : {false, true}) {
    SCOPED_TRACE(twoValues ? "two value fields" : "one value field");
    if (twoValues)
      Build({{u"Qty", svtSumEh}, {u"Qty", svtCountEh}});
    else
      Build({{u"Qty", svtSumEh}});
    ASSERT_EQ(grid_->GetFixedColCount(), 1);
    const Integer data = grid_->StartDataCol() + 1, total = grid_->GetFullColCount() - 1;
    grid_->SetColWidths(0, 120);
    grid_->SetColWidths(data, 110);
    grid_->SetColWidths(total, 70);
    for (const Integer width : {300, 680}) {
      grid_->SetBounds(0, 0, width, 380);
      ProcessPendingEvents();
      EXPECT_EQ(grid_->GetContraColCount() > 0, width == 300) << width;
      EXPECT_EQ(grid_->GetColWidths(0), 120) << width;
      EXPECT_EQ(grid_->GetColWidths(data), 110) << width;
      EXPECT_EQ(grid_->GetColWidths(total), 70) << width;
    }
    source_->LoadAndBuildPivotData();
    ProcessPendingEvents();
    std::vector<Integer> widths;
    for (Integer col = 0; col < grid_->GetFullColCount(); ++col) widths.push_back(grid_->GetColWidths(col));
    // The offsets past the column lines and the grand totals keep no width.
    const std::vector<Integer> expected = twoValues ? std::vector<Integer>{120, 80, 110, 80, 80, 80, 80}
                                                    : std::vector<Integer>{120, 80, 110, 80};
    EXPECT_EQ(widths, expected);
  }
}

TEST_F(PivotGridControlTest, CollapsingAllLeavesOneLinePerGroupAndTheGrandTotal) {
  source_->GetRowFields()->Add(u"Name");
  Build({{u"Qty", svtSumEh}});
  const Integer title = grid_->StartDataRow() - 1;
  TPivotCellEh* regionTitle = grid_->VisCell(0, title);
  ASSERT_EQ(regionTitle->CelType, sctFieldNameForRowEh);
  ASSERT_GT(regionTitle->VertAggrLevelRow, 0);
  // The expand-all sign of the outer field.
  const TRect r = grid_->CellRect(0, title);
  SendClick(grid_, TPoint(r.Left + 6, (r.Top + r.Bottom) / 2));
  ProcessPendingEvents();
  EXPECT_FALSE(regionTitle->Expanded);
  EXPECT_EQ(grid_->GetArray().VisRowCount() - grid_->StartDataRow(), 3 + 1);
  grid_->SetColLevelExpanded(1, true);
  EXPECT_EQ(grid_->GetArray().VisRowCount() - grid_->StartDataRow(), 3 + 6 + 1);
  // One group by its sign.
  const Integer north = RowOf(u"north");
  grid_->SetRowNodeExpanded(grid_->VisCell(0, north), false);
  EXPECT_EQ(grid_->GetArray().VisRowCount() - grid_->StartDataRow(), 3 + 3 + 1);
}

TEST_F(PivotGridControlTest, DraggingTheRowFieldToTheColumnsTransposesTheTable) {
  Build({{u"Qty", svtSumEh}});
  grid_->SetPivotOptions(grid_->GetPivotOptions() -
                         TPivotGridOptionsEh{pgoGrandTotalColumnEh, pgoGrandTotalRowEh});
  grid_->RebuildGrid();
  const Integer col = grid_->StartDataCol(), row = grid_->StartDataRow();
  Select(col, row, col + 1, row + 2);
  const String before = grid_->SelectionAsText();
  // The row-field title onto the left half of the column-field title.
  TPivotCellEh* regionTitle = grid_->VisCell(0, row - 1);
  const TRect target = grid_->CellRect(1, 0);
  ASSERT_TRUE(grid_->DropFieldAt(regionTitle->PivotField, regionTitle, 0, target.Left + 3, target.Top + 3));
  ProcessPendingEvents();
  EXPECT_EQ(source_->GetRowFields()->GetCount(), 0);
  ASSERT_EQ(source_->GetColumnFields()->GetCount(), 2);
  EXPECT_EQ(source_->GetColumnFields()->Get(0), u"Region");
  // Kind back to the rows: the table is the transpose of the first one.
  TPivotCellEh* kindTitle = grid_->VisCell(grid_->ActualRowFldsCount() + 1, 0);
  ASSERT_EQ(kindTitle->CelType, sctFieldNameForColEh);
  const TRect rowsArea = grid_->CellRect(grid_->ActualRowFldsCount() + 2, grid_->StartDataRow() - 1);
  ASSERT_TRUE(grid_->DropFieldAt(kindTitle->PivotField, kindTitle, 1, rowsArea.Left + 3, rowsArea.Top + 3));
  ProcessPendingEvents();
  ASSERT_EQ(source_->GetRowFields()->GetCount(), 1);
  EXPECT_EQ(source_->GetRowFields()->Get(0), u"Kind");
  Select(grid_->StartDataCol(), grid_->StartDataRow(), grid_->StartDataCol() + 2, grid_->StartDataRow() + 1);
  EXPECT_EQ(grid_->SelectionAsText(), u"13\t1\t\r\n4\t2\t8");
  EXPECT_EQ(before, u"13\t4\r\n1\t2\r\n\t8");
  // A drop from the field list on the axis that already has the field changes nothing.
  EXPECT_FALSE(grid_->DropFieldAt(kindTitle->PivotField, nullptr, -1, rowsArea.Left + 3, rowsArea.Top + 3));
}

TEST_F(PivotGridControlTest, FieldDraggingOffDoesNotStartADrag) {
  Build({{u"Qty", svtSumEh}});
  for (bool allowed : {false, true}) {
    TPivotGridOptionsEh options = grid_->GetPivotOptions();
    if (allowed)
      options.Include(pgoFieldDraggingEh);
    else
      options.Exclude(pgoFieldDraggingEh);
    grid_->SetPivotOptions(options);
    const TRect title = grid_->CellRect(0, grid_->StartDataRow() - 1);
    const TPoint at(title.Left + 30, (title.Top + title.Bottom) / 2);
    SendMouseDown(grid_, mbLeft, at);
    SendMouseMove(grid_, TPoint(at.X + 5, at.Y + 3), {ssLeft});
    EXPECT_EQ(grid_->Dragging(), allowed);
    if (grid_->Dragging()) grid_->EndDrag(false);
    SendMouseUp(grid_, mbLeft, TPoint(at.X + 5, at.Y + 3));
    ProcessPendingEvents();
  }
}

// A click on the filter button of the column field opens the library's shared filter drop-down beside
// the button with the field's values; ticking one value and accepting filters the pivot; the ticks
// come back on the next opening, and the press that closes the list does not open it again.
TEST_F(PivotGridControlTest, TheTitleFilterButtonOpensTheSharedDropDownBesideIt) {
  Build({{u"Qty", svtSumEh}});
  TGridCoord title{-1, -1};
  for (Integer col = 0; col < grid_->GetArray().VisColCount() && title.X < 0; ++col)
    if (TPivotCellEh* cell = grid_->VisCell(col, 0); cell && cell->CelType == sctFieldNameForColEh)
      title = TGridCoord{col, 0};
  ASSERT_GE(title.X, 0);
  const TRect button = grid_->FilterButtonRect(title.X, title.Y);
  const TPoint press((button.Left + button.Right) / 2, (button.Top + button.Bottom) / 2);
  SendClick(grid_, press);
  ProcessPendingEvents();
  TFilterDropDownForm* form = FilterDropDownForm();
  ASSERT_TRUE(form->GetVisible());
  EXPECT_EQ(grid_->GetInTitleFilterPivotField()->GetFieldName(), u"Kind");
  const TPoint under = grid_->ClientToScreen(TPoint(button.Left, button.Bottom));
  EXPECT_NEAR(form->GetTop(), under.Y, 2) << "the list opens under the button";
  EXPECT_LE(std::abs(form->GetLeft() - under.X), 2 * form->GetWidth()) << "and beside it";
  ASSERT_EQ(form->GetBaseList()->GetCount(), 2);
  EXPECT_EQ(form->GetBaseList()->Get(1), u"b");
  form->ListValuesCheckingState()[1] = true;
  form->bOkClick(form);
  ProcessPendingEvents();
  EXPECT_FALSE(form->GetVisible());
  EXPECT_EQ(grid_->GetInTitleFilterPivotField(), nullptr);
  // Only kind b is left: north 4, south 2, west 8.
  const Integer total = grid_->GetArray().VisRowCount() - 1;
  EXPECT_EQ(VarToStr(grid_->VisCell(grid_->GetArray().VisColCount() - 1, total)->Value), u"14");

  SendClick(grid_, press);
  ProcessPendingEvents();
  ASSERT_TRUE(form->GetVisible());
  EXPECT_EQ(form->ListValuesCheckingState(), (std::vector<bool>{false, true}));
  // Closed by a press on the same button: the close note waits, the press opens nothing.
  form->bCancelClick(form);
  SendClick(grid_, press);
  EXPECT_FALSE(form->GetVisible());
  ProcessPendingEvents();
  SendClick(grid_, press);
  ProcessPendingEvents();
  EXPECT_TRUE(form->GetVisible()) << "a later press opens it again";
  form->bCancelClick(form);
  ProcessPendingEvents();
}

TEST_F(PivotGridControlTest, EscBehindOtherKeysCancelsTheBuildAndIsTakenOut) {
  Build({{u"Qty", svtSumEh}});
  grid_->SetDataBuildingProgressDelay(0);
  PostKey(grid_, u'A');
  PostKey(grid_, VK_ESCAPE);
  EXPECT_TRUE(grid_->BuildDataProgress(source_.get(), 5, 10));
  EXPECT_TRUE(grid_->GetProgressPanel()->GetVisible());
  // Its texts are whole: the elapsed time ends before the Esc note, both inside the panel.
  TPivotProgressIndicatorPanelEh* panel = grid_->GetProgressPanel();
  EXPECT_LT(panel->GetLabelTimePassed()->GetLeft() + panel->GetLabelTimePassed()->GetWidth(),
            panel->GetLabelEsc()->GetLeft());
  EXPECT_LE(panel->GetLabelEsc()->GetLeft() + panel->GetLabelEsc()->GetWidth(), panel->GetWidth());
  EXPECT_FALSE(KeyPressWaiting(nullptr, VK_ESCAPE));
  EXPECT_TRUE(KeyPressWaiting(nullptr, u'A'));
  ProcessPendingEvents();
  // No Esc: the build goes on; a delay not reached shows nothing.
  EXPECT_FALSE(grid_->BuildDataProgress(source_.get(), 5, 20));
  grid_->BuildDataFinished(source_.get());
  EXPECT_FALSE(grid_->GetProgressPanel()->GetVisible());
  EXPECT_FALSE(grid_->IsShowingLoadingMode());
  grid_->SetDataBuildingProgressDelay(1000);
  EXPECT_FALSE(grid_->BuildDataProgress(source_.get(), 999, 20));
  EXPECT_FALSE(grid_->GetProgressPanel()->GetVisible());
}

// A build cancelled with Esc leaves an empty grid that paints, takes clicks and keys, and builds again.
TEST_F(PivotGridControlTest, ACancelledBuildLeavesAnEmptyGridThatWorksAndBuildsAgain) {
  Build({{u"Qty", svtSumEh}});
  grid_->FocusCell(3, 3, true);
  grid_->SetDataBuildingProgressDelay(0);
  PostKey(grid_, VK_ESCAPE);
  ASSERT_NO_THROW(source_->BuildPivotData());
  EXPECT_FALSE(KeyPressWaiting(nullptr, VK_ESCAPE));
  EXPECT_EQ(source_->ResultAggrTable()->Records()->GetCount(), 0);
  EXPECT_NO_THROW(CaptureControl(grid_));
  EXPECT_NO_THROW(SendClick(grid_, TPoint(200, 40)));
  EXPECT_NO_THROW(SendKey(grid_, VK_RIGHT));
  EXPECT_NO_THROW(ProcessPendingEvents());
  EXPECT_NO_THROW(CaptureControl(grid_));
  grid_->SetDataBuildingProgressDelay(1000);
  source_->BuildPivotData();
  ProcessPendingEvents();
  const Integer total = grid_->GetArray().VisRowCount() - 1;
  EXPECT_EQ(VarToStr(grid_->VisCell(grid_->GetArray().VisColCount() - 1, total)->Value), u"28");
}

TEST_F(PivotGridControlTest, NestedLoadingStatusNeedsAsManyFinishes) {
  Build({{u"Qty", svtSumEh}});
  grid_->StartLoadingStatus(0);
  grid_->StartLoadingStatus(0);
  grid_->FinishLoadingStatus(0);
  EXPECT_TRUE(grid_->IsShowingLoadingMode());
  grid_->FinishLoadingStatus(0);
  EXPECT_FALSE(grid_->IsShowingLoadingMode());
  grid_->FinishLoadingStatus(0);
  EXPECT_FALSE(grid_->IsShowingLoadingMode());
}

TEST_F(PivotGridControlTest, AnEditWritesTheSourceRecordOfItsKeyUnlessTheHandlerKeepsTheTables) {
  Build({{u"Qty", svtSumEh}});
  const Integer row = RowOf(u"west"), col = grid_->StartDataCol() + 1;  // kind b
  ASSERT_EQ(grid_->DataCellText(col, row), FormatFloat(u"#,##0.00", 8));
  grid_->OnSetDataCellEditorValue = [](TCustomPivotGridEh*, Integer, Integer,
                                       TPivotDataCellEditorSetValueParamsEh* p) {
    p->UpdateInternalTables = false;
  };
  EXPECT_FALSE(grid_->PostEditText(col, row, u"20"));
  EXPECT_EQ(grid_->DataCellText(col, row), FormatFloat(u"#,##0.00", 8));
  grid_->OnSetDataCellEditorValue = nullptr;
  EXPECT_TRUE(grid_->PostEditText(col, row, u"20"));
  EXPECT_EQ(grid_->DataCellText(RowOf(u"west") >= 0 ? col : col, RowOf(u"west")),
            FormatFloat(u"#,##0.00", 20));
  // No value definitions: nothing to write to, and no division by their count.
  Build({});
  EXPECT_NO_THROW(EXPECT_FALSE(grid_->PostEditText(grid_->StartDataCol(), grid_->StartDataRow(), u"1")));
}

TEST_F(PivotGridControlTest, PrintsTheNumbersInTheGridFormatWithTheGrandTotal) {
  if (!Printer()->IsPdfPrinter()) GTEST_SKIP() << "a real printer is installed";
  Build({{u"Qty", svtSumEh}});
  const std::string file = TempPdfEh("pivot");
  Printer()->SetOutputFileName(Utf8ToString(file));
  grid_->GetPrintService()->Print();
  Printer()->SetOutputFileName(String());
  const std::string text = PdfPageTextEh(file, 1);
  EXPECT_NE(text.find("Общий итог"), std::string::npos) << text;
  EXPECT_NE(text.find(StringToUtf8(FormatFloat(u"#,##0.00", 28))), std::string::npos) << text;
  EXPECT_NE(text.find(StringToUtf8(FormatFloat(u"#,##0.00", 17))), std::string::npos) << text;
  EXPECT_NE(RunToolEh("qpdf --check '" + file + "'").find("No syntax or stream encoding errors"),
            std::string::npos);
  std::filesystem::remove(file);
  // Without a grid nothing prints.
  TPivotGridPrintServiceEh alone(nullptr);
  TPrinterPreview rec;
  EXPECT_THROW(alone.PrintTo(&rec), Exception);
}

TEST_F(PivotGridControlTest, SummaryDialogTakesTheFunctionAndTheFormat) {
  Build({{u"Qty", svtAvgEh}});
  TPivotFieldValueInfoEh* info = source_->GetValueFieldDefs()->GetPivotFieldValueInfo(0);
  info->SetDisplayFormat(u"0.0");
  TfEditPivotField form(nullptr);
  EXPECT_EQ(form.GetCaption(), u"Параметры поля значений");
  // The format label is shown whole: the box stands right of it, inside the dialog.
  EXPECT_EQ(form.lDisplayFormat->GetCaption(), u"Числовой формат:");
  EXPECT_LE(form.lDisplayFormat->GetLeft() + form.lDisplayFormat->GetWidth(),
            form.cbDisplayFormat->GetLeft());
  EXPECT_LE(form.cbDisplayFormat->GetLeft() + form.cbDisplayFormat->GetWidth(), form.GetClientWidth());
  // The visible set lacks the average: nothing selected, OK keeps the function, takes the format.
  form.SetVisibleAggregateFunction({svtSumEh, svtCountEh});
  EXPECT_EQ(form.ListBox1->GetItems()->GetCount(), 2);
  form.SetSumFunction(svtAvgEh);
  EXPECT_EQ(form.ListBox1->GetItemIndex(), -1);
  form.cbDisplayFormat->SetText(u"");
  form.Accept(info);
  EXPECT_EQ(info->GetSumFunction(), svtAvgEh);
  EXPECT_EQ(info->GetDisplayFormat(), u"");
  form.SetSumFunction(svtCountEh);
  EXPECT_EQ(form.ListBox1->GetItemIndex(), 1);
  form.Accept(info);
  EXPECT_EQ(info->GetSumFunction(), svtCountEh);
}

TEST_F(PivotGridControlTest, CellParametersFollowTheGridUntilSet) {
  TPivotGridCellParamsEh* params = grid_->GetGridCellParams();
  params->GetDataFont()->SetSize(15);
  EXPECT_FALSE(params->GetParentDataFont());
  params->SetParentDataFont(true);
  EXPECT_TRUE(params->GetParentDataFont());
  EXPECT_EQ(params->GetDataFont()->GetSize(), grid_->GetFont()->GetSize());
  EXPECT_TRUE(params->GetAxisAggregateFont()->GetStyle().Contains(fsBold));
  params->SetDataColor(clWhite);
  EXPECT_EQ(params->ActualDataAggregateColor(), static_cast<TColor>(0xF0FBFF));
  params->SetDataColor(clYellow);
  EXPECT_EQ(params->ActualDataAggregateColor(), clYellow);
  // The field titles stay readable in both styles: their text stands off their background.
  for (const char16_t* style : {u"Windows", u"Onyx Blue"}) {
    auto restore = MakeScopeExit([] { TStyleManager::TrySetStyle(u"Windows", false); });
    ASSERT_TRUE(TStyleManager::TrySetStyle(style, false));
    const TColor text = StyleServices()->GetSystemColor(params->GetFieldNameFont()->GetColor());
    const TColor back = StyleServices()->GetSystemColor(params->ActualFieldNameColor());
    EXPECT_GE(std::abs(ColorLuminanceEh(text) - ColorLuminanceEh(back)), 100)
        << (style[0] == u'W' ? "Windows" : "Onyx");
  }
}

TEST_F(PivotGridControlTest, TotalLabelsAndTheGrandTotalCarryTheirTexts) {
  source_->GetRowFields()->Add(u"Name");
  Build({{u"Qty", svtSumEh}});
  TPivotCellDrawParamsEh params;
  std::vector<String> texts;
  for (Integer row = grid_->StartDataRow(); row < grid_->GetArray().VisRowCount(); ++row) {
    grid_->FillCellDrawParams(0, row, {}, &params);
    if (!params.DisplayValue.empty()) texts.push_back(params.DisplayValue);
  }
  for (Integer row = grid_->StartDataRow(); row < grid_->GetArray().VisRowCount(); ++row) {
    grid_->FillCellDrawParams(1, row, {}, &params);
    if (EndsStr(u"Итог", params.DisplayValue)) texts.push_back(params.DisplayValue);
  }
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"Общий итог"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"north Итог"), texts.end());
}

// The row height, totals before their groups and the line colours are set on the control itself.
TEST_F(PivotGridControlTest, RowSizingTotalsFirstAndLineColoursSetOnTheControl) {
  source_->GetColumnFields()->Clear();
  source_->GetRowFields()->Add(u"Kind");
  Build({{u"Qty", svtSumEh}});
  const Integer plain = grid_->GetDefaultRowHeight();
  TCanvas* canvas = GetScreenCanvasEh();
  canvas->GetFont()->Assign(grid_->GetFont());
  TEXTMETRICW tm{};
  GetTextMetrics(canvas->GetHandle(), &tm);
  grid_->SetRowLines(2);
  grid_->SetRowHeight(3);
  EXPECT_EQ(grid_->GetDefaultRowHeight(), 2 * (tm.tmHeight + tm.tmExternalLeading) + 3);
  EXPECT_EQ(grid_->GetRowHeights(grid_->StartDataRow()), grid_->GetDefaultRowHeight());
  grid_->SetRowLines(0);
  grid_->SetRowHeight(0);
  EXPECT_EQ(grid_->GetDefaultRowHeight(), plain);

  // Totals after their groups: north a, north b, north total; before: the total comes first.
  const Integer first = grid_->StartDataRow();
  EXPECT_EQ(grid_->VisCell(0, first)->VertAggrLevelRow, 0);
  grid_->SetRowAggrBeforeData(true);
  EXPECT_TRUE(grid_->GetRowAggrBeforeData());
  EXPECT_EQ(grid_->VisCell(0, first)->VertAggrLevelRow, 1);
  EXPECT_EQ(VarToStr(grid_->VisCell(0, first)->Value), u"north");
  EXPECT_EQ(VarToStr(grid_->VisCell(1, first + 1)->Value), u"a");

  auto other = std::make_unique<TPivotGridEh>(nullptr);
  other->GetGridLineParams()->SetDarkColor(clNavy);
  grid_->SetGridLineParams(other->GetGridLineParams());
  EXPECT_EQ(grid_->GetGridLineParams()->GetDarkColor(), clNavy);
  EXPECT_EQ(grid_->GetGridLineParams()->GetAssignedBrightColor(), clDefault);
  grid_->SetDefaultDateTimeSliceLevels({dtslYearEh});
  EXPECT_TRUE(grid_->GetDefaultDateTimeSliceLevels() == TDateTimeSliceLevelsEh{dtslYearEh});
}

// Every cell text as the grid shows it: data cells in their formats, labels and titles as values.
std::vector<String> ShownTexts(TPivotGridEh* grid) {
  std::vector<String> texts;
  const TPivotGridArrayEh& array = grid->GetArray();
  for (Integer row = 0; row < array.VisRowCount(); ++row)
    for (Integer col = 0; col < array.VisColCount(); ++col) {
      TPivotCellEh* cell = grid->VisCell(col, row);
      const bool data = cell->CelType == sctDataEh || cell->CelType == sctHorzAggregateData ||
                        cell->CelType == sctVertAggregateData;
      texts.push_back(!cell->ShowValue ? String()
                      : data           ? grid->DataCellText(col, row)
                                       : VarToStr(cell->Value));
    }
  return texts;
}

// A pivot on a form: the data source with its fields, axes and value definitions and the grid with its
// settings are written to the form resource and read back, and the read pivot shows the same cells.
TEST_F(PivotGridControlTest, APivotWrittenToAFormResourceShowsTheSameCellsWhenReadBack) {
  auto host = std::make_unique<TForm>(nullptr, 0);
  host->SetName(u"PivotHost");
  host->SetBounds(0, 0, 700, 400);
  auto* source = new TPivotDataSourceEh(host.get());
  source->SetName(u"PivotSource");
  source->SetDataSet(table_.get());
  source->GetPivotFields()->RebuildPivotFields();
  TPivotFieldEh* region = source->GetPivotFields()->FindFieldByName(u"Region");
  region->SetDisplayName(u"Регион");
  region->SetDisplayWidth(120);
  source->GetPivotFields()->FindFieldByName(u"Qty")->SetSumFunction(svtMaxEh);
  source->SetDefaultDateTimeSliceLevels({dtslYearEh, dtslWeekEh});
  source->GetRowFields()->Add(u"Region");
  source->GetRowFields()->Add(u"Name");
  source->GetColumnFields()->Add(u"Kind");
  AddValue(source, u"Qty", svtSumEh);
  source->GetValueFieldDefs()->GetPivotFieldValueInfo(0)->SetDisplayFormat(u"0.0");
  AddValue(source, u"Name", svtCountEh);
  auto* grid = new TPivotGridEh(host.get());
  grid->SetName(u"PivotGrid");
  grid->SetParent(host.get());
  grid->SetBounds(0, 0, 680, 380);
  grid->SetPivotDataSource(source);
  grid->SetPivotOptions(grid->GetPivotOptions() - TPivotGridOptionsEh{pgoDataSortingEh});
  grid->SetRowLines(2);
  grid->SetRowAggrBeforeData(true);
  grid->SetPivotDefaultColWidth(90);
  grid->GetGridCellParams()->SetDataColor(clYellow);
  grid->GetGridCellParams()->GetFieldNameFont()->SetStyle(TFontStyles{fsItalic});
  grid->GetGridLineParams()->SetDarkColor(clNavy);
  host->Show();
  source->LoadAndBuildPivotData();
  ProcessPendingEvents();
  const std::vector<String> before = ShownTexts(grid);
  ASSERT_GT(before.size(), 20u);

  const std::string path = ::testing::TempDir() + "pivot_form.dfm";
  source->SetDataSet(nullptr);
  WriteComponentResFile(Utf8ToString(path), host.get());
  auto reader = std::make_unique<TForm>(nullptr, 0);
  reader->AfterConstruction();
  ReadComponentResFile(Utf8ToString(path), reader.get());
  auto* loadedSource = dynamic_cast<TPivotDataSourceEh*>(reader->FindComponent(u"PivotSource"));
  auto* loaded = dynamic_cast<TPivotGridEh*>(reader->FindComponent(u"PivotGrid"));
  ASSERT_NE(loadedSource, nullptr);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetPivotDataSource(), loadedSource);
  EXPECT_EQ(loadedSource->GetPivotFields()->GetCount(), source->GetPivotFields()->GetCount());
  TPivotFieldEh* loadedQty = loadedSource->GetPivotFields()->FindFieldByName(u"Qty");
  ASSERT_NE(loadedQty, nullptr);
  EXPECT_EQ(loadedQty->GetSumFunction(), svtMaxEh);
  EXPECT_EQ(loadedSource->GetPivotFields()->FindFieldByName(u"Region")->GetDisplayWidth(), 120);
  EXPECT_TRUE(loadedSource->GetDefaultDateTimeSliceLevels() ==
              (TDateTimeSliceLevelsEh{dtslYearEh, dtslWeekEh}));
  EXPECT_TRUE(loaded->GetPivotOptions() == grid->GetPivotOptions());
  EXPECT_EQ(loaded->GetRowLines(), 2);
  EXPECT_TRUE(loaded->GetRowAggrBeforeData());
  EXPECT_EQ(loaded->GetDefaultColWidth(), 90);
  EXPECT_EQ(loaded->GetGridCellParams()->GetDataColor(), clYellow);
  EXPECT_TRUE(loaded->GetGridCellParams()->GetFieldNameFont()->GetStyle().Contains(fsItalic));
  EXPECT_TRUE(loaded->GetGridCellParams()->GetParentDataFont());
  EXPECT_EQ(loaded->GetGridLineParams()->GetDarkColor(), clNavy);

  loadedSource->SetDataSet(table_.get());
  reader->Show();
  loadedSource->LoadAndBuildPivotData();
  ProcessPendingEvents();
  EXPECT_EQ(ShownTexts(loaded), before);
}

// The build's progress bar shows the part done in the grid's light blue, the rest in the window colour.
TEST_F(PivotGridControlTest, TheProgressBarFillsThePartDoneInTheGridsBlue) {
  TPivotProgressIndicatorPanelEh* panel = grid_->GetProgressPanel();
  panel->SetVisible(true);
  panel->ShowProgress(60, 5000);
  ProcessPendingEvents();
  TPivotProgressBarEh* bar = panel->GetProgressBar();
  std::unique_ptr<TBitmap> shot = CaptureControl(bar);
  const Integer y = bar->GetClientHeight() / 2;
  const Integer w = bar->GetClientWidth();
  EXPECT_EQ(ColorToRGB(PixelAt(shot.get(), w / 10, y)), ColorToRGB(bar->BarColor()));
  EXPECT_EQ(ColorToRGB(PixelAt(shot.get(), w * 9 / 10, y)),
            ColorToRGB(StyleServices()->GetSystemColor(clWindow)));
}

// A group's detail lines scrolled to the top: the press on the pinned caption's sign collapses the group
// and is spent there; the group's own line, now under the mouse, does not open it again. The group's
// last line alone at the top shows the label with its sign, and that sign collapses the group too.
TEST_F(PivotGridControlTest, ThePinnedCaptionTakesItsPressAndTheLastLineAtTheTopShowsItsLabel) {
  source_->GetRowFields()->Add(u"Name");
  Build({{u"Qty", svtSumEh}});
  grid_->SetBounds(0, 0, 680, 120);
  ProcessPendingEvents();
  const auto lineOf = [&](const String& name) {
    for (Integer row = grid_->StartDataRow(); row < grid_->GetArray().VisRowCount(); ++row)
      if (TPivotCellEh* cell = grid_->VisCell(1, row); cell && VarToStr(cell->Value) == name) return row;
    return Integer(-1);
  };
  const Integer north = RowOf(u"north");
  ASSERT_GE(north, 0);
  TPivotAxisTreeNodeEh* node = grid_->VisCell(0, north)->RowsTreeNode;
  ASSERT_TRUE(node && node->GetExpanded());
  const Integer fixedBottom = grid_->CellRect(0, grid_->GetTopRow()).Top;
  const TPoint sign(grid_->CellRect(0, north).Left + kPivotSignWidthEh / 2,
                    fixedBottom + grid_->GetRowHeights(north) / 2);

  grid_->SetTopRow(lineOf(u"y"));
  ProcessPendingEvents();
  SendClick(grid_, sign);
  ProcessPendingEvents();
  EXPECT_FALSE(node->GetExpanded()) << "the press reached the line under the mouse as well";

  // The last line alone at the top: the label and its sign are drawn there.
  grid_->SetRowNodeExpanded(grid_->VisCell(0, RowOf(u"north")), true);
  ProcessPendingEvents();
  grid_->SetTopRow(lineOf(u"z"));
  ProcessPendingEvents();
  ASSERT_EQ(grid_->GetTopRow(), lineOf(u"z"));
  std::unique_ptr<TBitmap> picture = CaptureControl(grid_);
  const TRect cell = grid_->CellRect(0, grid_->GetTopRow());
  const auto inked = [&](Integer left, Integer right) {
    Integer dark = 0;
    for (Integer x = left; x < right; ++x)
      for (Integer y = cell.Top + 2; y < cell.Bottom - 2; ++y) {
        const TColor c = PixelAt(picture.get(), x, y);
        if ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 110) ++dark;
      }
    return dark;
  };
  EXPECT_GT(inked(cell.Left + kPivotSignWidthEh, cell.Right - 1), 0) << "the label's text";
  EXPECT_GT(inked(cell.Left + 1, cell.Left + kPivotSignWidthEh), 0) << "the label's sign";
  SendClick(grid_, TPoint(cell.Left + kPivotSignWidthEh / 2, (cell.Top + cell.Bottom) / 2));
  ProcessPendingEvents();
  EXPECT_FALSE(node->GetExpanded());
}

// Right to left a cell reads mirrored: a group's label stands beside its sign, now at the cell's right.
TEST_F(PivotGridControlTest, RightToLeftALabelStandsBesideItsSign) {
  source_->GetRowFields()->Add(u"Name");
  Build({{u"Qty", svtSumEh}});
  const Integer south = RowOf(u"south");
  ASSERT_GE(south, 0);
  // The columns of a cell that hold ink, measured from its left and from its right edge.
  const auto ink = [&](TBitmap* picture, const TRect& r) {
    Integer first = -1, last = -1;
    for (Integer x = r.Left + 1; x < r.Right - 1; ++x)
      for (Integer y = r.Top + 2; y < r.Bottom - 2; ++y) {
        const TColor c = PixelAt(picture, x, y);
        if ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) >= 3 * 110) continue;
        if (first < 0) first = x;
        last = x;
        break;
      }
    return std::make_pair(first - r.Left, r.Right - 1 - last);
  };
  // The blank a face leaves before the label's first letter and after its last, which the ink gaps
  // hold beside the cell's margin.
  TBitmap written;
  written.SetSize(200, 40);
  written.GetCanvas()->GetFont()->Assign(grid_->GetFont());
  written.GetCanvas()->FillRect(TRect(0, 0, 200, 40));
  written.GetCanvas()->TextOut(10, 5, u"south");
  const auto bearings = ink(&written, TRect(9, 0, 11 + written.GetCanvas()->TextWidth(u"south"), 40));
  std::pair<Integer, Integer> label;
  for (const bool rtl : {false, true}) {
    const char* what = rtl ? "right to left" : "left to right";
    grid_->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
    ProcessPendingEvents();
    std::unique_ptr<TBitmap> picture = CaptureControl(grid_);
    // The label's text, the sign's area left out.
    TRect r = grid_->CellRect(0, south);
    if (rtl)
      r.Right -= kPivotSignWidthEh;
    else
      r.Left += kPivotSignWidthEh;
    const auto l = ink(picture.get(), r);
    ASSERT_GE(std::min(l.first, l.second), 0) << what;
    if (!rtl) {
      label = l;
      continue;
    }
    EXPECT_NEAR(l.second - bearings.second, label.first - bearings.first, 1)
        << what << ": the label beside its sign";
  }
}

}  // namespace

// Out of the box a pivot grid sizes columns, not rows; Tab walks its cells, and Enter opens a cell
// that the application lets the user edit.
TEST_F(PivotGridControlTest, DefaultsSizeColumnsOnlyAndLetTabAndEnterWork) {
  const TPivotGridOptionsEh expected{pgoColSizingEh,     pgoEditingEh,          pgoWantTabEh,
                                     pgoFieldDraggingEh, pgoGrandTotalColumnEh, pgoGrandTotalRowEh,
                                     pgoDataSortingEh,   pgoDataFiltersEh};
  EXPECT_TRUE(grid_->GetPivotOptions() == expected);
  const TGridOptionsEh base = grid_->GetOptions();
  EXPECT_FALSE(base.Contains(goRowSizingEh));
  EXPECT_TRUE(base.Contains(goColSizingEh));

  Build({{u"Qty", svtSumEh}});
  const Integer col = grid_->StartDataCol(), row = grid_->StartDataRow();
  grid_->FocusCell(col, row, true);
  grid_->SetFocus();
  SendKey(grid_, VK_TAB);
  ProcessPendingEvents();
  EXPECT_EQ(grid_->GetCol(), col + 1);

  grid_->OnGetDataCellEditorParams = [](TCustomPivotGridEh*, Integer, Integer,
                                        TPivotDataCellEditorParamsEh* p) { p->CanModify = true; };
  SendKey(grid_, VK_RETURN);
  ProcessPendingEvents();
  EXPECT_TRUE(grid_->GetEditorMode());
}

// An edited data cell goes into the source record of its keys, which the load leaves closed until
// something looks at it, and the rebuilt pivot shows the new value.
TEST_F(PivotGridControlTest, AnEditedCellIsWrittenToItsSourceRecordAndShownAfterTheRebuild) {
  Build({{u"Qty", svtSumEh}});
  const Integer row = RowOf(u"west");
  Integer col = -1;
  for (Integer c = grid_->StartDataCol(); c < grid_->GetArray().VisColCount() && col < 0; ++c)
    if (TPivotCellEh* cell = grid_->VisCell(c, row); cell && VarToStr(cell->Value) == u"8") col = c;
  ASSERT_GE(col, 0);
  EXPECT_TRUE(grid_->PostEditText(col, row, u"20"));
  ProcessPendingEvents();
  EXPECT_EQ(VarToStr(grid_->VisCell(col, RowOf(u"west"))->Value), u"20");
}

// The cell editor shows the edit value the application gives, and stays read-only where the
// application lets the user look but not change.
TEST_F(PivotGridControlTest, TheCellEditorTakesTheApplicationsTextAndPermission) {
  Build({{u"Qty", svtSumEh}});
  bool modify = true;
  grid_->OnGetDataCellEditorParams = [&modify](TCustomPivotGridEh*, Integer, Integer,
                                               TPivotDataCellEditorParamsEh* p) {
    p->CanModify = modify;
    p->EditValue = u"=" + p->EditValue;
  };
  const Integer col = grid_->StartDataCol(), row = RowOf(u"north");
  grid_->FocusCell(col, row, true);
  grid_->SetFocus();
  SendKey(grid_, VK_RETURN);
  ProcessPendingEvents();
  ASSERT_TRUE(grid_->GetEditorMode());
  auto* editor = dynamic_cast<TPivotGridInplaceEditEh*>(grid_->GetInplaceEditor());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetPivotGrid(), grid_);
  EXPECT_EQ(editor->GetText(), u"=13");
  EXPECT_FALSE(editor->GetEditCoreControl()->GetReadOnly());
  modify = false;
  editor->UpdateContents();
  EXPECT_TRUE(editor->GetEditCoreControl()->GetReadOnly());
}
