// The data grid over a test dataset of three hundred records: the rows it shows and follows, moving
// the dataset by keys, mouse and wheel, cell drawing and its events, default and persistent
// columns, title clicks, editing with post and cancel, appending, deleting and multi-selection,
// and a grid read from a form resource.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

#include "platform/classes/FormResources.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/Forms.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Images.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/platform/data/conformance/TestDataSet.h"
#include "tests/platform/grids/CellAlignment.h"

namespace {

// Drives a live TDBGrid inside a shown form and compares the dataset's cursor and rows with the
// grid's own row, column and editor values, and with what a capture paints. Every test gets a new
// form from SetUp, on which data passes from dataset to data source to grid, and TearDown deletes
// it. Input arrives as simulated keys, clicks and messages, or as calls on the dataset that the
// grid has to follow. Grid coordinates count the indicator as column 0 and the titles as row 0,
// while column items and stored rows count from zero, so cell (2, 1) is column item 1 of stored
// row 0. While the first record stands in the top data row and none is deleted, a data row's
// number equals the ID it shows.
class DBGridTest : public ::testing::Test {
 protected:
  // The grid is wired to the closed dataset first, so opening it is what fills the columns and
  // rows. The focus comes last, after the form is shown, because the key and selection tests start
  // from a focused grid.
  void SetUp() override {
    InitTestApplication();
    // The form is the owner passed to every component made below, which is why none of them is
    // deleted singly.
    form = new TForm(nullptr, 0);
    form->AfterConstruction();
    form->SetBounds(0, 0, 520, 400);
    ds = new TTestDataSet(form);
    ds->GetFieldDefs()->Add(u"ID", ftInteger);
    ds->GetFieldDefs()->Add(u"NAME", ftString, 20);
    ds->GetFieldDefs()->Add(u"PRICE", ftFloat);
    // Record i holds ID i, "Name i" and i * 1.5, so an expected ID also tells the record's
    // position: ID 123 is record 123, stored as Row(122).
    for (int i = 1; i <= 300; ++i) ds->AddRow({i, u"Name " + IntToStr(i), i * 1.5});
    source = new TDataSource(form);
    source->SetDataSet(ds);
    grid = new TDBGrid(form);
    grid->SetParent(form);
    grid->SetBounds(0, 0, 420, 260);
    grid->SetDataSource(source);
    // A second control to hand the focus to. It sits at 300, below the grid's bottom edge at 260,
    // so it covers no cell.
    other = new TEdit(form);
    other->SetParent(form);
    other->SetTop(300);
    ds->Open();
    form->Show();
    ProcessPendingEvents();
    grid->SetFocus();
    ProcessPendingEvents();
  }
  void TearDown() override { delete form; }

  // The rows that can show records. The title offset is taken off, so with titles on, data rows
  // run from 1 to DataRows() inclusive.
  Integer DataRows() const { return grid->GetRowCount() - grid->GetTitleOffset(); }
  // Reads through the dataset's active record, so inside an event handler it gives the record that
  // is active at that moment.
  Integer Id() const { return ds->FieldByName(u"ID")->GetAsInteger(); }
  // Takes grid coordinates: CenterOf(2, 0) is the title of the second column and CenterOf(2, 3)
  // its value in the third data row.
  TPoint CenterOf(Integer col, Integer row) const {
    TRect r = grid->CellRect(col, row);
    return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  // The ID shown in each grid row, as the grid draws it.
  std::map<Integer, String> PaintedIds() {
    std::map<Integer, String> ids;
    // The temporary handler refers to the local map, so the saved one must be put back before
    // returning. A test's own handler survives the call this way.
    TDrawColumnCellEvent saved = grid->OnDrawColumnCell;
    grid->OnDrawColumnCell = [&](TObject*, const TRect& rect, Integer, TColumn* column, TGridDrawState) {
      // The event passes no row number, so the row is found by mapping the cell's top left corner
      // back to a coordinate. The map then holds one entry for each row painted with an ID.
      if (column->GetFieldName() == u"ID")
        ids[grid->MouseCoord(rect.Left, rect.Top).Y] = column->GetField()->GetDisplayText();
    };
    // Called only for its painting, which raises the draw event; the picture itself is dropped.
    CaptureControl(grid);
    grid->OnDrawColumnCell = saved;
    return ids;
  }

  // Plain pointers into the form's component tree, valid from SetUp until TearDown.
  TForm* form = nullptr;
  TTestDataSet* ds = nullptr;
  TDataSource* source = nullptr;
  TDBGrid* grid = nullptr;
  TEdit* other = nullptr;
};

TEST_F(DBGridTest, ShowsTheRowsFromTheDatasetsPositionAndFollowsItsCursor) {
  Integer rows = DataRows();
  ASSERT_GT(rows, 3);
  // The link buffers exactly as many records as there are data rows, so every visible row has a
  // record behind it.
  EXPECT_EQ(grid->GetDataLink()->GetBufferCount(), rows);
  auto ids = PaintedIds();
  EXPECT_EQ(ids[1], u"1");
  EXPECT_EQ(ids[rows], IntToStr(rows));
  EXPECT_EQ(grid->GetRow(), 1);

  struct Step {
    const char* what;
    std::function<void()> move;
    Integer id;
  };
  // The steps build on one another: 300 less 10 is 290, Locate jumps to 123, and First followed by
  // MoveBy(50) ends at 51. Reordering them changes the expected IDs.
  const Step steps[] = {
      {"Last", [&] { ds->Last(); }, 300},
      {"MoveBy(-10)", [&] { ds->MoveBy(-10); }, 290},
      {"Locate", [&] { ds->Locate(u"ID", 123, {}); }, 123},
      {"First", [&] { ds->First(); }, 1},
      {"MoveBy(50)", [&] { ds->MoveBy(50); }, 51},
  };
  for (const Step& s : steps) {
    s.move();
    ids = PaintedIds();
    EXPECT_EQ(Id(), s.id) << s.what;
    // The active record is an index from zero within the link's buffer; the 1 added skips the
    // title row.
    EXPECT_EQ(grid->GetRow(), 1 + grid->GetDataLink()->GetActiveRecord()) << s.what;
    EXPECT_EQ(ids[grid->GetRow()], IntToStr(s.id)) << s.what;
    // The map is keyed by row, so this size means that every data row was painted with an ID and
    // none stayed blank.
    EXPECT_EQ(static_cast<Integer>(ids.size()), rows) << s.what;
  }
  ds->Last();
  ids = PaintedIds();
  EXPECT_EQ(ids[rows], u"300");
  // The last record sits in the bottom row with the window full above it: with 10 data rows the
  // top one would show 291.
  EXPECT_EQ(ids[1], IntToStr(300 - rows + 1));
}

TEST_F(DBGridTest, PaintingNeverMovesTheDataset) {
  ds->MoveBy(150);
  int scrolls = 0;
  // Hooked after MoveBy, so that the test's own move is not counted.
  ds->AfterScroll = [&](TDataSet*) { ++scrolls; };
  std::vector<Integer> recNos;
  grid->OnDrawColumnCell = [&](TObject*, const TRect&, Integer, TColumn*, TGridDrawState) {
    // Collected only to prove that cells were drawn. Without it, a capture that painted nothing
    // would also pass with zero scrolls.
    recNos.push_back(ds->RecNo());
  };
  TBookmark before = ds->GetBookmark();
  CaptureControl(grid);
  CaptureControl(grid);
  EXPECT_EQ(scrolls, 0);
  EXPECT_EQ(ds->CompareBookmarks(before, ds->GetBookmark()), 0);
  EXPECT_EQ(Id(), 151);
  EXPECT_FALSE(recNos.empty());
}

TEST_F(DBGridTest, OnDrawColumnCellGetsEachVisibleCellWithItsColumnAndRect) {
  struct Call {
    TRect rect;
    Integer dataCol;
    TColumn* column;
    String id;
    TGridDrawState state;
  };
  std::vector<Call> calls;
  grid->OnDrawColumnCell = [&](TObject* sender, const TRect& rect, Integer dataCol, TColumn* column,
                               TGridDrawState state) {
    EXPECT_EQ(sender, grid);
    calls.push_back({rect, dataCol, column, ds->FieldByName(u"ID")->GetAsString(), state});
  };
  // Moves from ID 1 to ID 5. The top row still shows ID 1, so the current record is in row 5,
  // which the checks below rely on.
  ds->MoveBy(4);
  CaptureControl(grid);
  Integer rows = DataRows();
  ASSERT_EQ(static_cast<Integer>(calls.size()), rows * 3);
  // Counts the calls by cell. Together with the number of calls, rows * 3 distinct cells means
  // that each cell was drawn exactly once.
  std::map<std::pair<Integer, Integer>, int> seen;
  for (const Call& c : calls) {
    TGridCoord cell = grid->MouseCoord(c.rect.Left, c.rect.Top);
    ++seen[{cell.X, cell.Y}];
    EXPECT_EQ(c.rect, grid->CellRect(cell.X, cell.Y));
    // The event's column index leaves out the indicator, the grid coordinate includes it.
    EXPECT_EQ(cell.X, c.dataCol + 1);
    EXPECT_EQ(c.column, grid->GetColumns()->GetItem(c.dataCol));
    // The row's own record is active while its cells are drawn.
    EXPECT_EQ(c.id, IntToStr(cell.Y)) << "row " << cell.Y;
    // Without row selection only the current cell carries gdSelected: row 5 of the first data
    // column.
    EXPECT_EQ(c.state.Contains(gdSelected), cell.Y == 5 && cell.X == 1);
  }
  EXPECT_EQ(static_cast<Integer>(seen.size()), rows * 3);
}

TEST_F(DBGridTest, KeysMouseAndWheelMoveTheDataset) {
  Integer rows = DataRows();
  struct Case {
    Word key;
    TShiftState shift;
    Integer id;
  };
  // Each key continues from the record the one before it reached. Page Down moves by a whole
  // window, from 2 to 2 + rows, and Page Up comes back to 2. The last Up is pressed on the first
  // record and must stay there.
  const Case cases[] = {
      {VK_DOWN, {}, 2},  {VK_DOWN, {}, 3},        {VK_UP, {}, 2},         {VK_NEXT, {}, 2 + rows},
      {VK_PRIOR, {}, 2}, {VK_END, {ssCtrl}, 300}, {VK_HOME, {ssCtrl}, 1}, {VK_UP, {}, 1},
  };
  for (const Case& c : cases) {
    SendKey(grid, c.key, c.shift);
    EXPECT_EQ(Id(), c.id) << "key " << c.key;
    EXPECT_EQ(ds->GetState(), dsBrowse);
  }
  // Without Ctrl, Home and End move between columns: End selects index 2, the last one, and Home
  // index 0.
  SendKey(grid, VK_RIGHT);
  EXPECT_EQ(grid->GetSelectedIndex(), 1);
  EXPECT_EQ(grid->GetSelectedField(), ds->FieldByName(u"NAME"));
  SendKey(grid, VK_END);
  EXPECT_EQ(grid->GetSelectedIndex(), 2);
  SendKey(grid, VK_HOME);
  EXPECT_EQ(grid->GetSelectedIndex(), 0);

  int cellClicks = 0;
  grid->OnCellClick = [&](TColumn* c) {
    ++cellClicks;
    EXPECT_EQ(c, grid->GetColumns()->GetItem(2));
  };
  // One click chooses both: row 4 makes ID 4 current and grid column 3 selects index 2.
  SendClick(grid, CenterOf(3, 4));
  EXPECT_EQ(Id(), 4);
  EXPECT_EQ(grid->GetSelectedIndex(), 2);
  EXPECT_EQ(cellClicks, 1);
  // A delta of 120 is one wheel notch, and a notch moves one record: down from 4 to 5, then back
  // up.
  SendWheel(grid, -120, CenterOf(2, 2));
  EXPECT_EQ(Id(), 5);
  SendWheel(grid, 120, CenterOf(2, 2));
  EXPECT_EQ(Id(), 4);
  grid->Perform(WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(Id(), 300);
  // Scroll positions count from zero, so position 99 is record 100.
  grid->Perform(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 99), 0);
  EXPECT_EQ(Id(), 100);
}

TEST_F(DBGridTest, DoubleClickOnARowRaisesOnDblClickOnThatRecord) {
  std::vector<Integer> ids;
  // Reads the ID while the event runs, so the click must have moved the dataset to row 3 before
  // the handler is called. A single entry also shows that it fires once.
  grid->OnDblClick = [&](TObject*) { ids.push_back(Id()); };
  SendDblClick(grid, CenterOf(2, 3));
  EXPECT_EQ(ids, (std::vector<Integer>{3}));
  EXPECT_FALSE(grid->GetEditorMode());
  EXPECT_EQ(ds->GetState(), dsBrowse);
}

TEST_F(DBGridTest, TabMovesThroughColumnsAndOnToTheNextRecord) {
  std::vector<std::string> log;
  // Both handlers log the selected index as they see it. Exit must still see the old column and
  // enter the new one, so the first Tab gives "exit 0" and then "enter 1".
  grid->OnColExit = [&](TObject*) { log.push_back("exit " + std::to_string(grid->GetSelectedIndex())); };
  grid->OnColEnter = [&](TObject*) { log.push_back("enter " + std::to_string(grid->GetSelectedIndex())); };
  SendKey(grid, VK_TAB);
  SendKey(grid, VK_TAB);
  EXPECT_EQ(grid->GetSelectedIndex(), 2);
  // Tab on the last column wraps to the first one of the next record; Shift+Tab below takes the
  // same step back, to index 2 of ID 1.
  SendKey(grid, VK_TAB);
  EXPECT_EQ(grid->GetSelectedIndex(), 0);
  EXPECT_EQ(Id(), 2);
  SendKey(grid, VK_TAB, {ssShift});
  EXPECT_EQ(grid->GetSelectedIndex(), 2);
  EXPECT_EQ(Id(), 1);
  EXPECT_EQ(log[0], "exit 0");
  EXPECT_EQ(log[1], "enter 1");
}

TEST_F(DBGridTest, DefaultColumnsFollowTheFieldsAndPersistentOnesStay) {
  TDBGridColumns* cols = grid->GetColumns();
  EXPECT_EQ(cols->GetState(), csDefault);
  ASSERT_EQ(cols->GetCount(), 3);
  EXPECT_EQ(cols->GetItem(1)->GetField(), ds->FieldByName(u"NAME"));
  EXPECT_EQ(cols->GetItem(1)->GetTitle()->GetCaption(), u"NAME");
  // Three columns and the indicator.
  EXPECT_EQ(grid->GetColCount(), 4);

  // Default columns are made only for visible fields, so hiding one drops its column at once.
  ds->FieldByName(u"PRICE")->SetVisible(false);
  EXPECT_EQ(cols->GetCount(), 2);
  ds->FieldByName(u"NAME")->SetDisplayLabel(u"Наименование");
  EXPECT_EQ(cols->GetItem(1)->GetTitle()->GetCaption(), u"Наименование");

  // The first column added by hand replaces the default ones instead of joining them, so the count
  // falls from 2 to 1. It binds to PRICE by name although that field is hidden.
  TColumn* c = cols->Add();
  c->SetFieldName(u"PRICE");
  c->GetTitle()->SetCaption(u"Цена");
  c->SetWidth(90);
  EXPECT_EQ(cols->GetState(), csCustomized);
  ASSERT_EQ(cols->GetCount(), 1);
  EXPECT_EQ(grid->GetColCount(), 2);
  EXPECT_EQ(grid->GetColWidths(1), 90);
  EXPECT_EQ(c->GetField(), ds->FieldByName(u"PRICE"));

  // Persistent columns survive closing and bind again to the new fields.
  ds->Close();
  // Closing takes the field away, but the column keeps its field name and finds the new field by
  // it after Open.
  EXPECT_EQ(c->GetField(), nullptr);
  ds->Open();
  EXPECT_EQ(cols->GetCount(), 1);
  EXPECT_EQ(c->GetField(), ds->FieldByName(u"PRICE"));
  EXPECT_EQ(grid->GetSelectedField(), ds->FieldByName(u"PRICE"));

  // The reopened dataset made its default fields anew, PRICE visible again.
  cols->SetState(csDefault);
  EXPECT_EQ(cols->GetCount(), 3);
  EXPECT_EQ(cols->GetState(), csDefault);
}

TEST_F(DBGridTest, TitleClickNamesTheColumnButResizingDoesNot) {
  std::vector<TColumn*> clicked;
  grid->OnTitleClick = [&](TColumn* c) { clicked.push_back(c); };
  // Row 0 is the title row, and the record must not move: the ID stays 1.
  SendClick(grid, CenterOf(2, 0));
  ASSERT_EQ(clicked.size(), 1u);
  EXPECT_EQ(clicked[0], grid->GetColumns()->GetItem(1));
  EXPECT_EQ(Id(), 1);

  TRect title = grid->CellRect(2, 0);
  Integer before = grid->GetColumns()->GetItem(1)->GetWidth();
  // Pressing on the title's right edge grabs the border between columns. The drag of 25 pixels
  // widens the column by as much and must not count as a title click.
  SendDrag(grid, TPoint(title.Right, 5), grid, TPoint(title.Right + 25, 5));
  EXPECT_EQ(clicked.size(), 1u);
  EXPECT_EQ(grid->GetColumns()->GetItem(1)->GetWidth(), before + 25);
  EXPECT_EQ(grid->GetColWidths(2), before + 25);
}

TEST_F(DBGridTest, DraggingATitleMovesItsColumn) {
  std::vector<std::pair<Integer, Integer>> moves;
  grid->OnColumnMoved = [&](TObject*, Integer from, Integer to) { moves.push_back({from, to}); };
  int titleClicks = 0;
  grid->OnTitleClick = [&](TColumn*) { ++titleClicks; };
  SendDrag(grid, CenterOf(1, 0), grid, CenterOf(3, 0));
  ASSERT_EQ(moves.size(), 1u);
  // The event reports grid coordinates with the indicator counted, so moving from 1 to 3 takes
  // column item 0 to item 2.
  EXPECT_EQ(moves[0], (std::pair<Integer, Integer>{1, 3}));
  EXPECT_EQ(titleClicks, 0);
  TDBGridColumns* cols = grid->GetColumns();
  // A moved order has to be kept, so moving turns default columns into persistent ones. The
  // selection travels with the moved column, so ID stays the selected field.
  EXPECT_EQ(cols->GetState(), csCustomized);
  EXPECT_EQ(cols->GetItem(0)->GetFieldName(), u"NAME");
  EXPECT_EQ(cols->GetItem(2)->GetFieldName(), u"ID");
  EXPECT_EQ(grid->GetSelectedField(), ds->FieldByName(u"ID"));
}

TEST_F(DBGridTest, TypingEditsTheFieldWhichPostingWrites) {
  grid->SetSelectedIndex(1);
  // The typed character opens the editor and replaces the old text; what is typed next goes to the
  // editor.
  SendChar(grid, u'Z');
  ASSERT_TRUE(grid->GetEditorMode());
  EXPECT_EQ(ds->GetState(), dsEdit);
  TInplaceEdit* editor = grid->GetInplaceEditor();
  TypeText(editor, u"ёж");
  // The text passes through three places: the editor while typing, the field on Return, and the
  // stored row on Post. Each check looks at one of these steps.
  EXPECT_EQ(ds->FieldByName(u"NAME")->GetAsString(), u"Name 1");
  SendKey(editor, VK_RETURN);
  EXPECT_EQ(ds->FieldByName(u"NAME")->GetAsString(), u"Zёж");
  ds->Post();
  EXPECT_EQ(ds->Row(0)[1].AsString(), u"Zёж");

  // Moving to another record writes and posts what the editor holds.
  SendKey(grid, VK_DOWN);
  SendChar(grid, u'Q');
  // Down inside the editor does it all in one key: writes "Q" to the field, posts record 2 and
  // moves to record 3.
  SendKey(grid->GetInplaceEditor(), VK_DOWN);
  EXPECT_EQ(ds->GetState(), dsBrowse);
  EXPECT_EQ(ds->Row(1)[1].AsString(), u"Q");
  EXPECT_EQ(Id(), 3);

  // The dataset's own Post asks the grid for the editor's text.
  SendChar(grid, u'W');
  ds->Post();
  EXPECT_EQ(ds->Row(2)[1].AsString(), u"W");
}

TEST_F(DBGridTest, ATextTheFieldRefusesIsReportedAndKeptForCorrection) {
  std::vector<String> errors;
  // The handler refers to the local vector and Application outlives the test, so it is cleared
  // below before the first ASSERT, which could return early.
  Application->OnException = [&](TObject*, Exception* e) { errors.push_back(e->Message()); };
  SendChar(grid, u'1');
  TInplaceEdit* editor = grid->GetInplaceEditor();
  // Together with the first character the editor holds "1-2", made of characters that an integer
  // may contain but not a valid integer as a whole.
  TypeText(editor, u"-2");
  SendKey(editor, VK_DOWN);
  Application->OnException = nullptr;
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], u"'1-2' is not a valid integer value for field 'ID'");
  // The refusal stops the whole move: the cursor stays on the record, which is still being edited,
  // and the editor keeps the text.
  EXPECT_EQ(Id(), 1);
  EXPECT_EQ(ds->GetState(), dsEdit);
  EXPECT_TRUE(grid->GetEditorMode());
  EXPECT_EQ(editor->GetText(), u"1-2");

  // Corrected, the same key writes it and moves on.
  editor->SetText(u"12");
  SendKey(editor, VK_DOWN);
  EXPECT_EQ(ds->Row(0)[0].AsInteger(), 12);
  EXPECT_EQ(ds->GetState(), dsBrowse);
}

TEST_F(DBGridTest, EscGivesTheCellBackThenCancelsTheRecord) {
  grid->SetSelectedIndex(1);
  SendChar(grid, u'a');
  TInplaceEdit* editor = grid->GetInplaceEditor();
  TypeText(editor, u"bc");
  // The first Esc only puts the field's value back into the editor, and the record stays in edit
  // state. The second cancels the record and closes the editor.
  SendKey(editor, VK_ESCAPE);
  EXPECT_EQ(editor->GetText(), u"Name 1");
  EXPECT_EQ(ds->GetState(), dsEdit);
  SendKey(editor, VK_ESCAPE);
  EXPECT_EQ(ds->GetState(), dsBrowse);
  EXPECT_FALSE(grid->GetEditorMode());
  EXPECT_EQ(ds->Row(0)[1].AsString(), u"Name 1");
  // The stored name alone could not tell a cancel from a post of the unchanged value; the count
  // can.
  EXPECT_EQ(ds->InternalPostCount(), 0);
}

TEST_F(DBGridTest, ReadOnlyGridsAndRowSelectionNeverEdit) {
  grid->SetReadOnly(true);
  SendChar(grid, u'x');
  EXPECT_EQ(ds->GetState(), dsBrowse);
  grid->SetReadOnly(false);
  grid->SetOptions(grid->GetOptions() + TDBGridOptions{dgRowSelect});
  // Switching on row selection switches editing off by itself.
  EXPECT_FALSE(grid->GetOptions().Contains(dgEditing));
  SendChar(grid, u'x');
  EXPECT_EQ(ds->GetState(), dsBrowse);
  grid->GetColumns()->GetItem(0)->SetReadOnly(true);
  // Editing has to be added back by hand, as removing dgRowSelect alone would leave it off. Now
  // only the read-only column 0 can stop the key.
  grid->SetOptions(grid->GetOptions() - TDBGridOptions{dgRowSelect} + TDBGridOptions{dgEditing});
  SendChar(grid, u'x');
  EXPECT_EQ(ds->GetState(), dsBrowse);
}

TEST_F(DBGridTest, DownAtTheEndAppendsAndUpDropsTheUntouchedRow) {
  SendKey(grid, VK_END, {ssCtrl});
  SendKey(grid, VK_DOWN);
  EXPECT_EQ(ds->GetState(), dsInsert);
  EXPECT_EQ(grid->GetRow(), 1 + grid->GetDataLink()->GetActiveRecord());
  // The new row is still untouched, so another Down neither posts it nor appends a second one.
  SendKey(grid, VK_DOWN);
  EXPECT_EQ(ds->GetState(), dsInsert);
  SendKey(grid, VK_UP);
  EXPECT_EQ(ds->GetState(), dsBrowse);
  EXPECT_EQ(ds->RecordCount(), 300);
  EXPECT_EQ(Id(), 300);

  SendKey(grid, VK_INSERT);
  EXPECT_EQ(ds->GetState(), dsInsert);
  SendKey(grid, VK_ESCAPE);
  EXPECT_EQ(ds->GetState(), dsBrowse);
  EXPECT_EQ(ds->RecordCount(), 300);

  // Without dgEditing the end of the data is the end.
  grid->SetOptions(grid->GetOptions() - TDBGridOptions{dgEditing});
  SendKey(grid, VK_END, {ssCtrl});
  SendKey(grid, VK_DOWN);
  EXPECT_EQ(ds->GetState(), dsBrowse);
}

TEST_F(DBGridTest, CtrlDeleteAsksBeforeDeleting) {
  ds->MoveBy(9);
  TDialogRecorder dialogs;
  // The answers are used in order: the first Ctrl+Delete is cancelled, the second confirmed.
  dialogs.AnswerButton(mrCancel).AnswerButton(mrOk);
  SendKey(grid, VK_DELETE, {ssCtrl});
  EXPECT_EQ(ds->RecordCount(), 300);
  ASSERT_EQ(dialogs.Count(), 1);
  EXPECT_EQ(dialogs.Last().Text, u"Delete record?");
  SendKey(grid, VK_DELETE, {ssCtrl});
  EXPECT_EQ(ds->RecordCount(), 299);
  // ID 10 was current and is gone; the record after it takes its place.
  EXPECT_EQ(Id(), 11);

  grid->SetOptions(grid->GetOptions() - TDBGridOptions{dgConfirmDelete});
  SendKey(grid, VK_DELETE, {ssCtrl});
  EXPECT_EQ(ds->RecordCount(), 298);
  // Still two dialogs after the third deletion, so it asked nothing.
  EXPECT_EQ(dialogs.Count(), 2);
}

TEST_F(DBGridTest, MultiSelectKeepsBookmarksOfChosenRowsAndDeletesThem) {
  grid->SetOptions(grid->GetOptions() + TDBGridOptions{dgMultiSelect});
  TBookmarkList* rows = grid->GetSelectedRows();
  // Ctrl+click toggles a row: 2 and 4 are chosen, 4 is dropped again, and 5 is added, which leaves
  // 2 and 5. Those two must be gone after the deletion and 4 must remain.
  SendClick(grid, CenterOf(1, 2), mbLeft, {ssCtrl});
  SendClick(grid, CenterOf(1, 4), mbLeft, {ssCtrl});
  EXPECT_EQ(rows->Count(), 2);
  EXPECT_TRUE(rows->CurrentRowSelected());
  SendClick(grid, CenterOf(1, 4), mbLeft, {ssCtrl});
  EXPECT_FALSE(rows->CurrentRowSelected());
  SendClick(grid, CenterOf(1, 5), mbLeft, {ssCtrl});
  ASSERT_EQ(rows->Count(), 2);

  TDialogRecorder dialogs;
  dialogs.AnswerButton(mrOk);
  SendKey(grid, VK_DELETE, {ssCtrl});
  EXPECT_EQ(dialogs.Last().Text, u"Delete all selected records?");
  EXPECT_EQ(ds->RecordCount(), 298);
  EXPECT_EQ(rows->Count(), 0);
  EXPECT_FALSE(ds->Locate(u"ID", 2, {}));
  EXPECT_FALSE(ds->Locate(u"ID", 5, {}));
  EXPECT_TRUE(ds->Locate(u"ID", 4, {}));
}

TEST_F(DBGridTest, DrawsTitlesRowSelectionAndTheIndicator) {
  grid->SetOptions(
      TDBGridOptions{dgTitles, dgIndicator, dgColLines, dgRowLines, dgRowSelect, dgAlwaysShowSelection});
  grid->GetColumns()->GetItem(1)->GetTitle()->SetCaption(u"Наименование");
  // ID 3 becomes current in row 3. The focus then goes to the edit box, so only
  // dgAlwaysShowSelection can keep the row highlighted.
  ds->MoveBy(2);
  other->SetFocus();
  ProcessPendingEvents();
  auto picture = CaptureControl(grid);
  // Holds the picture by reference, so after the second capture below it reads the new pixels.
  // System colours are resolved to RGB so that both sides compare alike.
  auto at = [&](TPoint p) { return ColorToRGB(PixelAt(picture.get(), p.X, p.Y)); };
  TRect current = grid->CellRect(3, 3);
  TRect plain = grid->CellRect(3, 5);
  // Probed close to the cell's corner, where the background is expected and not the text. Column 3
  // is not the selected column, so its highlight shows that the whole row is selected.
  EXPECT_EQ(at(TPoint(current.Right - 3, current.Top + 2)), ColorToRGB(clHighlight));
  EXPECT_EQ(at(TPoint(plain.Right - 3, plain.Top + 2)), ColorToRGB(clWindow));
  TRect indicator = grid->CellRect(0, 3);
  // The middle of the current row's indicator cell must show the mark's colour; the next row's
  // indicator, probed below, has only the button face.
  EXPECT_EQ(at(TPoint(indicator.Left + indicator.Width() / 2 - 1, (indicator.Top + indicator.Bottom) / 2)),
            ColorToRGB(clWindowText));
  EXPECT_EQ(at(TPoint(grid->CellRect(0, 4).Left + 5, grid->CellRect(0, 4).Top + 6)), ColorToRGB(clBtnFace));

  // Without dgAlwaysShowSelection the selection goes with the focus.
  grid->SetOptions(grid->GetOptions() - TDBGridOptions{dgAlwaysShowSelection});
  picture = CaptureControl(grid);
  EXPECT_EQ(at(TPoint(current.Right - 3, current.Top + 2)), ColorToRGB(clWindow));

  // Runs only when the variable is set and checks nothing; it saves a picture to look at.
  if (const char* dir = std::getenv("KIV_SCREENSHOT_DIR")) {
    grid->SetOptions(grid->GetOptions() + TDBGridOptions{dgAlwaysShowSelection});
    grid->OnDrawColumnCell = [&](TObject*, const TRect& rect, Integer dataCol, TColumn* column,
                                 TGridDrawState state) {
      if (dataCol == 2 && ds->FieldByName(u"ID")->GetAsInteger() % 2 == 0 && !state.Contains(gdSelected)) {
        grid->GetCanvas()->GetFont()->SetStyle(TFontStyles{fsBold});
        grid->GetCanvas()->GetBrush()->SetColor(TColor(12639424));
        // The handler only changes the canvas's font and brush; this call draws the cell again
        // with them.
        grid->DefaultDrawColumnCell(rect, dataCol, column, state);
      }
    };
    ds->SetRecNo(150);
    picture = CaptureControl(grid);
    TPngImage png;
    png.Assign(picture.get());
    png.SaveToFile(Utf8ToString(std::string(dir) + "/db-grid.png"));
  }
}

// A text wider than its cell shows its beginning, centred or right-aligned alike: the journal's centred
// colour column cut "RAL 7035 светло-серый" to "AL 7035 светло-сер". A text that fits keeps its place.
TEST_F(DBGridTest, ATextWiderThanItsCellShowsItsBeginning) {
  TColumn* name = grid->GetColumns()->GetItem(1);
  const Integer wide = GridTextWidth(grid, u"Name 1");
  for (const bool fits : {true, false}) {
    SCOPED_TRACE(fits ? "fits" : "too wide");
    // With 30 pixels to spare the three alignments place the text differently. At 12 pixels less
    // than the text there is no room to share out, so all must start at the same place.
    name->SetWidth(fits ? wide + 30 : wide - 12);
    const auto pictures = CellUnderEachAlignment(grid, name, 2, 1);
    // Index 0 is the left-aligned picture, 1 the centred and 2 the right-aligned one. Requiring a
    // difference when the text fits proves that the alignment took effect at all.
    EXPECT_EQ(pictures[1] == pictures[0], !fits) << "centred";
    EXPECT_EQ(pictures[2] == pictures[0], !fits) << "right-aligned";
  }
}

// A hidden column draws nothing: its title and values left a sliver beside the column before it, and
// its line's room moved the line after the last column one pixel right, leaving a dark gap.
TEST_F(DBGridTest, AHiddenColumnLeavesNoInk) {
  TColumn* hidden = grid->GetColumns()->GetItem(1);
  hidden->GetTitle()->SetCaption(u"Премия (%)");
  hidden->SetVisible(false);
  ProcessPendingEvents();
  const auto shown = CaptureControl(grid);
  // The same hidden column is emptied to serve as the reference. Any pixel that differs between
  // the captures comes from its title or values.
  hidden->GetTitle()->SetCaption(u"");
  hidden->SetFieldName(u"");
  ProcessPendingEvents();
  const auto blank = CaptureControl(grid);
  for (Integer y = 0; y < shown->GetHeight(); ++y)
    for (Integer x = 0; x < shown->GetWidth(); ++x)
      ASSERT_EQ(PixelAt(shown.get(), x, y), PixelAt(blank.get(), x, y)) << x << "," << y;
}

TEST_F(DBGridTest, GridFromAFormResourceKeepsItsColumnsAndOptions) {
  // The reader creates components by class name, so the class must be registered before the form
  // is read; the check avoids registering it twice.
  if (!GetClass(u"TDataSource")) RegisterClass(TDataSource::StaticClass());
  std::string path = ::testing::TempDir() + "dbgrid_form.dfm";
  {
    // The inner block closes the file, so that its whole text is on disk before the form is read
    // from it.
    std::ofstream out(path, std::ios::binary);
    out << "object GridForm: TForm\n"
           "  Width = 500\n"
           "  Height = 300\n"
           "  object DataSource1: TDataSource\n"
           "  end\n"
           "  object DBGrid1: TDBGrid\n"
           "    Width = 400\n"
           "    Height = 200\n"
           "    DataSource = DataSource1\n"
           "    Options = [dgTitles, dgColumnResize, dgColLines, dgRowLines, dgRowSelect, "
           "dgAlwaysShowSelection]\n"
           "    Columns = <\n"
           "      item\n"
           "        FieldName = 'NAME'\n"
           "        Title.Caption = '\xD0\x98\xD0\xBC\xD1\x8F'\n"
           "        Title.Alignment = taCenter\n"
           "        Width = 200\n"
           "      end\n"
           "      item\n"
           "        FieldName = 'ID'\n"
           "        Width = 50\n"
           "      end>\n"
           "  end\n"
           "end\n";
  }
  // An empty form that the resource fills; unlike the fixture's form, this test deletes it itself.
  TForm* loaded = new TForm(nullptr, 0);
  loaded->AfterConstruction();
  ReadComponentResFile(Utf8ToString(path), loaded);
  auto* dbGrid = dynamic_cast<TDBGrid*>(loaded->FindComponent(u"DBGrid1"));
  auto* src = dynamic_cast<TDataSource*>(loaded->FindComponent(u"DataSource1"));
  ASSERT_NE(dbGrid, nullptr);
  ASSERT_NE(src, nullptr);
  EXPECT_EQ(dbGrid->GetDataSource(), src);
  EXPECT_TRUE(dbGrid->GetOptions().Contains(dgRowSelect));
  EXPECT_FALSE(dbGrid->GetOptions().Contains(dgIndicator));
  TDBGridColumns* cols = dbGrid->GetColumns();
  ASSERT_EQ(cols->GetCount(), 2);
  // Columns listed in the resource count as persistent, even though no dataset is attached yet.
  EXPECT_EQ(cols->GetState(), csCustomized);
  EXPECT_EQ(cols->GetItem(0)->GetTitle()->GetCaption(), u"Имя");
  EXPECT_EQ(cols->GetItem(0)->GetTitle()->GetAlignment(), taCenter);
  EXPECT_EQ(cols->GetItem(1)->GetWidth(), 50);

  // The columns bind by field name only now that a dataset arrives. The options leave out the
  // indicator, so grid column 0 is the first data column, 200 wide.
  src->SetDataSet(ds);
  EXPECT_EQ(cols->GetItem(0)->GetField(), ds->FieldByName(u"NAME"));
  EXPECT_EQ(dbGrid->GetColCount(), 2);
  EXPECT_EQ(dbGrid->GetColWidths(0), 200);

  // Written back, the columns and options come out as they went in.
  std::string again = ::testing::TempDir() + "dbgrid_form_again.dfm";
  WriteComponentResFile(Utf8ToString(again), loaded);
  std::ifstream in(again, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("dgRowSelect"), std::string::npos);
  EXPECT_NE(text.find("FieldName = 'NAME'"), std::string::npos);
  EXPECT_NE(text.find("Width = 200"), std::string::npos);
  // The dataset belongs to the fixture's form and outlives this one; TearDown deletes it.
  delete loaded;
  std::remove(path.c_str());
  std::remove(again.c_str());
}

}  // namespace
