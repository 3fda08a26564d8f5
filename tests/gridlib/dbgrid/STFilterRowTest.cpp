// The filter row in the grid: its place under the titles, entering it by key and mouse, typing and
// applying with Enter, moving between cells, clearing with Esc, leaving with Down, and a grid
// destroyed while its editor holds a text that does not parse.
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "gridlib/dbgrid/DBGridFilterListItemsEh.h"
#include "gridlib/dbgrid/InplaceFilterEditEh.h"
#include "gridlib/memtable/GridDataSetFeaturesEh.h"
#include "platform/classes/Component.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/Messages.h"
#include "platform/data/DataSource.h"
#include "platform/rtl/ScopeGuard.h"
#include "tests/gridlib/dbgrid/DBGridTestSupport.h"
#include "tests/gridlib/dbgrid/STFilterTestSupport.h"

namespace {

// Drives the filter row's editor through the grid and checks the state they share: edit mode, the
// current filter column, and the editor's text and position. A typed text passes through stages
// that the tests keep apart: the editor holds it, a change notification or leaving the row stores
// it as the column's condition, and Enter or ApplyFilter also filters the table. A text that does
// not parse stops at the first stage. Editing has to start before the editor is used, and filter
// columns are given as column indexes, while cell rectangles and moves need grid columns.
class STFilterRowTest : public STFilterGridTest {
 protected:
  void SetUp() override {
    STFilterGridTest::SetUp();
    ShowFilterRow();
  }
  // Looked up on every call, because moving a column changes its index.
  Integer IndexOf(const char16_t* field) { return ColumnByField(grid_, field)->GetIndex(); }
  TInplaceFilterEditEh* Editor() { return grid_->GetFilterEdit(); }
};

TEST_F(STFilterRowTest, TheFilterRowStandsUnderTheTitlesOnlyWhereItIsEditable) {
  Integer areaCol = 0, areaRow = 0;
  // Two rows stand above the data: the titles at row 0 and the filter row at row 1.
  EXPECT_EQ(grid_->TopDataOffset(), 2);
  EXPECT_EQ(grid_->GetCellAreaType(1, 1, areaCol, areaRow).VertType, vctSubTitleEh);
  EXPECT_TRUE(grid_->CanEditFilterCell(IndexOf(u"QTY")));
  ColumnByField(grid_, u"QTY")->GetSTFilter()->SetVisible(false);
  EXPECT_FALSE(grid_->CanEditFilterCell(IndexOf(u"QTY")));
  grid_->GetSTFilter()->SetLocation(stflInTitleFilterEh);
  // With the filter placed in the titles the row itself is gone, so the data starts one row
  // higher.
  EXPECT_EQ(grid_->TopDataOffset(), 1);
  for (Integer i = 0; i < grid_->GetColumns()->GetCount(); ++i) EXPECT_FALSE(grid_->CanEditFilterCell(i));
  grid_->StartFilterEdit(IndexOf(u"NAME"));
  // A request to edit where no cell is editable is ignored without an exception.
  EXPECT_FALSE(grid_->GetFilterEditMode());
}

TEST_F(STFilterRowTest, UpFromTheFirstRecordEntersAndEnterAppliesTheTypedCondition) {
  grid_->SetSelectedIndex(IndexOf(u"QTY"));
  // Up enters the filter row only from the first record, so the table has to stand there; the
  // selected column decides which cell is entered.
  table_->First();
  SendKey(grid_, VK_UP);
  ASSERT_TRUE(grid_->GetFilterEditMode());
  ASSERT_NE(Editor(), nullptr);
  EXPECT_TRUE(Editor()->GetVisible());
  EXPECT_EQ(grid_->GetFilterCol(), IndexOf(u"QTY"));
  Editor()->SetText(u"> 1,5");
  SendChar(Editor(), u'\r');
  EXPECT_EQ(StringToUtf8(ColumnByField(grid_, u"QTY")->GetSTFilter()->GetExpressionStr()), "> 1,5");
  // Record 1 holds exactly 1.5 and fails the strict comparison; records 4 and 6 have no quantity
  // and do not pass either.
  EXPECT_EQ(STFilteredIds(table_), (std::vector<int>{2, 3, 5}));
  // Esc empties the cell and shows every row again.
  SendKey(Editor(), VK_ESCAPE);
  EXPECT_EQ(StringToUtf8(Editor()->GetText()), "");
  EXPECT_EQ(STFilteredIds(table_).size(), 6u);
}

// The editor's change notification takes the typed text into the cell's condition without applying
// it; a text that does not parse yet leaves the condition as it was.
TEST_F(STFilterRowTest, ChangeNotificationsOfTheFilterEditorTakeItsTextIntoTheCell) {
  grid_->StartFilterEdit(IndexOf(u"QTY"));
  ASSERT_NE(Editor(), nullptr);
  // Builds the WM_COMMAND a child control sends its parent: the notification code in the high word
  // of wParam, the control's handle in lParam. Perform delivers it at once, so the effect can be
  // checked on the next line.
  const auto notify = [&](HWND from, Word code) {
    return grid_->Perform(WM_COMMAND, MAKEWPARAM(0, code), reinterpret_cast<LPARAM>(from));
  };
  TSTColumnFilterEh* filter = ColumnByField(grid_, u"QTY")->GetSTFilter();
  Editor()->SetText(u"> 1,5");
  notify(grid_->GetHandle(), EN_CHANGE);
  EXPECT_EQ(StringToUtf8(filter->GetExpressionStr()), "") << "not from the filter editor";
  notify(Editor()->GetHandle(), EN_UPDATE);
  EXPECT_EQ(StringToUtf8(filter->GetExpressionStr()), "") << "not an edit change";
  notify(Editor()->GetHandle(), EN_CHANGE);
  EXPECT_EQ(StringToUtf8(filter->GetExpressionStr()), "> 1,5");
  EXPECT_EQ(STFilteredIds(table_).size(), 6u) << "taken into the cell, not applied";
  // The second operand is missing, as it would be halfway through typing. The notification must
  // not throw here, or every such keystroke would raise an error.
  Editor()->SetText(u"> 1 and");
  EXPECT_NO_THROW(notify(Editor()->GetHandle(), EN_CHANGE));
  EXPECT_EQ(StringToUtf8(filter->GetExpressionStr()), "> 1,5");
  EXPECT_EQ(StringToUtf8(Editor()->GetText()), "> 1 and");
}

TEST_F(STFilterRowTest, TheWheelStepsOverTheValuesOnlyAndNeverScrollsTheGrid) {
  grid_->StartFilterEdit(IndexOf(u"NAME"));
  TInplaceFilterEditEh* editor = Editor();
  ASSERT_NE(editor, nullptr);
  // Starting on the first record makes any scrolling of the grid show up as a different ID below.
  table_->First();
  // The combo box's own step took the clear and custom-filter commands as texts.
  SendWheel(editor, -120, TPoint(5, 5));
  TStrings* items = editor->GetItems();
  std::vector<Integer> values;
  for (Integer line = 0; line < items->GetCount(); ++line)
    if (dynamic_cast<TPopupListboxItemEhData*>(items->GetObject(line)) && !items->Get(line).empty())
      values.push_back(line);
  ASSERT_GE(values.size(), 2u);
  // Commands stand ahead of the first value, so a step that simply took the next item could not
  // pass for the right one.
  ASSERT_GT(values.front(), 0);
  EXPECT_EQ(editor->GetItemIndex(), values[0]);
  EXPECT_EQ(editor->GetText(), items->Get(values[0]));
  SendWheel(editor, -120, TPoint(5, 5));
  EXPECT_EQ(editor->GetItemIndex(), values[1]);
  SendWheel(editor, 120, TPoint(5, 5));
  // The second notch up has no value left to go to: the editor stays on the first value and does
  // not run into the commands.
  SendWheel(editor, 120, TPoint(5, 5));
  EXPECT_EQ(editor->GetItemIndex(), values[0]);
  EXPECT_EQ(table_->FieldByName(u"ID")->GetAsInteger(), 1);
  EXPECT_TRUE(grid_->GetFilterEditMode());
}

// The wheel over the grid's data while a filter cell is edited is the editor's: the record stays.
TEST_F(STFilterRowTest, TheWheelOverTheGridGoesToTheFilterEditorWhileACellIsEdited) {
  // The cell in the second data row. The cast reaches the base class's CellRect, which takes only
  // a column and a row.
  const TRect cell = static_cast<TCustomGridEh*>(grid_)->CellRect(1, grid_->TopDataOffset() + 1);
  table_->First();
  grid_->StartFilterEdit(IndexOf(u"NAME"));
  ASSERT_NE(Editor(), nullptr);
  ASSERT_TRUE(Editor()->GetText().empty());
  // Sent to the grid, not to the editor; if the grid handled it, the current record would move on
  // from ID 1.
  SendWheel(grid_, -120, TPoint(cell.Left + 5, cell.Top + 3));
  EXPECT_GT(Editor()->GetItemIndex(), 0) << "the editor stepped to a value";
  EXPECT_FALSE(Editor()->GetText().empty());
  EXPECT_EQ(table_->FieldByName(u"ID")->GetAsInteger(), 1);
  EXPECT_TRUE(grid_->GetFilterEditMode());
}

// Another control taking the mouse closes the open filter list through the grid; the editor's own
// controls do not.
TEST_F(STFilterRowTest, CancelModeFromAnotherControlClosesTheOpenFilterList) {
  grid_->StartFilterEdit(IndexOf(u"NAME"));
  Editor()->DropDown();
  ASSERT_TRUE(Editor()->GetListVisible());
  // The message carries the control that took the mouse in lParam. With the editor itself as that
  // control the list must stay open.
  grid_->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(Editor()));
  EXPECT_TRUE(Editor()->GetListVisible());
  grid_->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(form_.get()));
  EXPECT_FALSE(Editor()->GetListVisible());
  // Only the list closes; the cell remains in editing.
  EXPECT_TRUE(grid_->GetFilterEditMode());
}

TEST_F(STFilterRowTest, TheListDrawsItsLineAsTheGridAndTheTextStopsBeforeTheButton) {
  // Set before the list opens, and checked afterwards on the list's own drawing parameters.
  grid_->GetSelectionDrawParams()->SetSelectionStyle(gsdsClassicEh);
  grid_->GetSelectionDrawParams()->SetDrawFocusFrame(true);
  grid_->StartFilterEdit(IndexOf(u"NAME"));
  Editor()->DropDown();
  ASSERT_TRUE(Editor()->GetListVisible());
  TGridSelectionDrawParamsEh* list = Editor()->GetPopupListbox()->GetListGrid()->GetSelectionDrawParams();
  EXPECT_EQ(list->GetSelectionStyle(), gsdsClassicEh);
  EXPECT_TRUE(list->GetDrawFocusFrame());
  Editor()->CloseUp(false);
  const auto margins = static_cast<std::uintptr_t>(Editor()->Perform(EM_GETMARGINS, 0, 0));
  // EM_GETMARGINS returns the right margin in the high word; it is the width of the buttons plus
  // one pixel, so the text does not run under them.
  EXPECT_EQ(HIWORD(margins), Editor()->GetButtonsBox()->GetButtonsWidth() + 1);
}

TEST_F(STFilterRowTest, TabMovesThroughTheEditableCellsAndDownLeavesTheRow) {
  ColumnByField(grid_, u"NAME")->GetSTFilter()->SetVisible(false);
  grid_->StartFilterEdit(IndexOf(u"ID"));
  std::vector<Integer> visited;
  for (int i = 0; i < 4; ++i) {
    SendKey(Editor(), VK_TAB);
    visited.push_back(grid_->GetFilterCol());
  }
  // NAME is skipped; from the last cell Tab wraps to the first.
  EXPECT_EQ(visited,
            (std::vector<Integer>{IndexOf(u"QTY"), IndexOf(u"KIND"), IndexOf(u"ID"), IndexOf(u"QTY")}));
  // Backwards from QTY the hidden NAME cell is skipped as well, which leads to ID.
  SendKey(Editor(), VK_TAB, TShiftState{ssShift});
  EXPECT_EQ(grid_->GetFilterCol(), IndexOf(u"ID"));
  // A typed text is stored when the row is left.
  Editor()->SetText(u"<4");
  // From the last record, so that record number 1 afterwards shows that leaving the row goes to
  // the first record.
  table_->Last();
  SendKey(Editor(), VK_DOWN);
  EXPECT_FALSE(grid_->GetFilterEditMode());
  EXPECT_FALSE(Editor()->GetVisible());
  EXPECT_EQ(table_->RecNo(), 1);
  EXPECT_EQ(StringToUtf8(ColumnByField(grid_, u"ID")->GetSTFilter()->GetExpressionStr()), "<4");
}

// A column sized or moved by the user takes the filter editor along, and the text typed there stays
// that column's condition.
TEST_F(STFilterRowTest, TheFilterEditorStaysWithItsColumnWhenColumnsAreSizedOrMoved) {
  grid_->StartFilterEdit(IndexOf(u"QTY"));
  ASSERT_TRUE(Editor()->GetVisible());
  // Turns a field into a grid column in two steps: its position among the visible columns, then
  // that position shifted to the grid's own numbering. IndexOf alone would give neither.
  const auto gridCol = [&](const char16_t* field) {
    return grid_->DataColToGridCol(grid_->GetVisibleColumns()->IndexOf(ColumnByField(grid_, field)));
  };
  // The filter row is the last one above the data, and the editor starts one pixel inside its
  // cell.
  const auto cellLeft = [&](const char16_t* field) {
    return static_cast<TCustomGridEh*>(grid_)->CellRect(gridCol(field), grid_->TopDataOffset() - 1).Left + 1;
  };
  const Integer before = Editor()->GetLeft();
  grid_->SetColWidths(gridCol(u"ID"), grid_->GetColWidths(gridCol(u"ID")) + 30);
  EXPECT_EQ(Editor()->GetLeft(), cellLeft(u"QTY"));
  // ID stands to the left of QTY, so widening it by 30 shifts the editor by the same 30.
  EXPECT_EQ(Editor()->GetLeft(), before + 30);
  // Both arguments are grid columns, so data position 0 is converted too.
  grid_->MoveColumn(gridCol(u"QTY"), grid_->DataColToGridCol(0));
  ASSERT_EQ(IndexOf(u"QTY"), 0);
  EXPECT_EQ(grid_->GetFilterCol(), IndexOf(u"QTY"));
  EXPECT_EQ(Editor()->GetColumn(), ColumnByField(grid_, u"QTY"));
  EXPECT_EQ(Editor()->GetLeft(), cellLeft(u"QTY"));
  Editor()->SetText(u"<4");
  table_->Last();
  SendKey(Editor(), VK_DOWN);
  // The text must follow the column and not a remembered position, hence the check that ID
  // received nothing.
  EXPECT_EQ(StringToUtf8(ColumnByField(grid_, u"QTY")->GetSTFilter()->GetExpressionStr()), "<4");
  EXPECT_EQ(StringToUtf8(ColumnByField(grid_, u"ID")->GetSTFilter()->GetExpressionStr()), "");
}

TEST_F(STFilterRowTest, ABadTypedTextIsReportedAndTheGridStaysUsable) {
  grid_->StartFilterEdit(IndexOf(u"QTY"));
  Editor()->SetText(u"> 1,5");
  // Applies a good condition first, so there is a filter and a stored condition for the bad text
  // to leave untouched.
  grid_->ApplyFilter();
  Editor()->SetText(u"> 1 and");
  EXPECT_THROW(grid_->ApplyFilter(), Exception);
  // The applied filter and the condition stay; the editor keeps the typed text to be mended.
  EXPECT_EQ(STFilteredIds(table_), (std::vector<int>{2, 3, 5}));
  EXPECT_EQ(StringToUtf8(ColumnByField(grid_, u"QTY")->GetSTFilter()->GetExpressionStr()), "> 1,5");
  EXPECT_TRUE(Editor()->GetVisible());
  EXPECT_EQ(StringToUtf8(Editor()->GetText()), "> 1 and");
}

TEST_F(STFilterRowTest, ANumberNoDoubleHoldsIsRefusedByTheParserInRussian) {
  grid_->StartFilterEdit(IndexOf(u"QTY"));
  Editor()->SetText(u"> 1,5");
  grid_->ApplyFilter();
  // 1e-311 is below the smallest normal double, about 2.2e-308, and 1e400 is above the largest.
  // The third is the largest double in its usual 17-digit form, with a decimal comma, and is
  // refused as well.
  for (const char16_t* text : {u">1e-311", u"< 1e400", u"> 1,7976931348623157e308"}) {
    Editor()->SetText(text);
    try {
      grid_->ApplyFilter();
      ADD_FAILURE() << "accepted: " << StringToUtf8(text);
    } catch (const Exception& error) {
      // Searching backwards from position 0 can match only at the start, so this checks the
      // message's prefix and leaves the rest open.
      EXPECT_EQ(StringToUtf8(error.Message()).rfind("Значение не является числом: ", 0), 0u)
          << StringToUtf8(error.Message());
    }
    // Each refused text leaves the filter from the first ApplyFilter in force, so the check holds
    // for every round of the loop.
    EXPECT_EQ(STFilteredIds(table_), (std::vector<int>{2, 3, 5}));
    EXPECT_EQ(StringToUtf8(ColumnByField(grid_, u"QTY")->GetSTFilter()->GetExpressionStr()), "> 1,5");
  }
}

TEST_F(STFilterRowTest, AGridDestroyedWhileItsEditorHoldsABadTextEndsQuietly) {
  grid_->StartFilterEdit(IndexOf(u"NAME"));
  // The opening quote is never closed, so the text cannot be parsed while the editor is being
  // destroyed.
  Editor()->SetText(u"'abc");
  // Static, because the handler below captures nothing and so could not reach an ordinary local;
  // it is set to zero again for repeated runs in one process.
  static int reported = 0;
  reported = 0;
  const TApplicationExceptionHandler previous =
      SetApplicationHandleException([](TObject*, const std::exception_ptr&) noexcept { ++reported; });
  // Puts the former handler back however the test ends, since the handler is shared by the whole
  // process.
  auto restore = MakeScopeExit([previous] { SetApplicationHandleException(previous); });
  TDialogRecorder dialogs;
  // Destroys the grid along with the form, so grid_ and table_ must not be used after this line.
  form_.reset();
  EXPECT_EQ(reported, 0);
  EXPECT_EQ(dialogs.Count(), 0);
}

TEST_F(STFilterRowTest, AClickInAFilterCellStartsEditingThereAndAClickOnDataEndsIt) {
  const Integer col =
      grid_->DataColToGridCol(grid_->GetVisibleColumns()->IndexOf(ColumnByField(grid_, u"NAME")));
  // Row 1 is the filter row, directly under the titles.
  const TRect cell = grid_->CellRect(col, 1, false);
  SendClick(grid_, TPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
  EXPECT_TRUE(grid_->GetFilterEditMode());
  EXPECT_EQ(grid_->GetFilterCol(), IndexOf(u"NAME"));
  // Row 3 is the second data row, as the data starts at row 2.
  const TRect data = grid_->CellRect(col, 3, false);
  SendClick(grid_, TPoint((data.Left + data.Right) / 2, (data.Top + data.Bottom) / 2));
  EXPECT_FALSE(grid_->GetFilterEditMode());
}

}  // namespace

namespace {

TEST_F(STFilterRowTest, TheButtonsBackTimeFollowsTheGridUntilSetAndTheEditorTakesItsLook) {
  TSTDBGridEhFilter* filter = grid_->GetSTFilter();
  grid_->GetColumnDefValues()->SetEditButtonDrawBackTime(edbtWhenHotEh);
  EXPECT_EQ(filter->GetFilterButtonDrawBackTime(), edbtWhenHotEh);
  EXPECT_FALSE(filter->GetFilterButtonDrawBackTimeStored());
  // Marking the value as stored copies the default then in force, so the later change to
  // edbtNeverEh does not reach it; clearing the mark makes the filter follow the grid again.
  filter->SetFilterButtonDrawBackTimeStored(true);
  grid_->GetColumnDefValues()->SetEditButtonDrawBackTime(edbtNeverEh);
  EXPECT_EQ(filter->GetFilterButtonDrawBackTime(), edbtWhenHotEh) << "the copied default is its own now";
  filter->SetFilterButtonDrawBackTimeStored(false);
  EXPECT_EQ(filter->GetFilterButtonDrawBackTime(), edbtNeverEh);
  // A button drawn only when hot takes the alternative drop-down look.
  grid_->StartFilterEdit(IndexOf(u"NAME"));
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(Editor()->GetEditButton()->GetStyle(), ebsAltDropDownEh);
  // The row just above the data is the filter row, and the first data row is not.
  EXPECT_TRUE(grid_->IsFilterRow(1, grid_->TopDataOffset() - 1, TPoint(0, 0)));
  EXPECT_FALSE(grid_->IsFilterRow(1, grid_->TopDataOffset(), TPoint(0, 0)));
  // In a row as tall as the button is wide the button is as high as the row; in a much taller row
  // it keeps the standard height.
  filter->UpdateInplaceEditorButtonHeight();
  EXPECT_EQ(Editor()->GetButtonHeight(), filter->RowFullRowHeight());
  // Much taller than the button is wide, so the height now comes from the button's width and the
  // grid's flat setting, no longer from the row.
  filter->SetRowHeight(80);
  filter->UpdateInplaceEditorButtonHeight();
  EXPECT_EQ(Editor()->GetButtonHeight(),
            EditButtonHeightForWidthEh(grid_->GetInplaceEditorButtonWidth(), grid_->GetFlat()));
}

}  // namespace
