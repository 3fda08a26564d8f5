// The data grid driven by keys and the mouse over the test dataset: the key tables, appending and
// cancelling a new row, Tab wrapping, Shift selection, title clicks with their sort markers, column
// moving and sizing carried into the columns, the edit actions and the popup menus.
#include <gtest/gtest.h>

#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdActns.h"
#include "platform/controls/StdEdits.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ScopeGuard.h"
#include "tests/gridlib/dbgrid/DBGridTestSupport.h"
#include "tests/platform/controls/Later.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

// Reaches the field re-ordering that a block move of columns ends with.
class TInputProbeGrid : public TDBGridEh {
 public:
  using TDBGridEh::TDBGridEh;
  // Calls the protected step directly, so a test can provoke its failure without dragging a title
  // first. The all-or-none test runs it while one column names a field that does not exist.
  void Reorder() { ReorderFieldsAsColumns(); }
  // Runs one step of the automatic scrolling at once, in place of waiting for the real timer.
  // Tests can then count ticks exactly: one call, one step.
  void Tick() { TimedScroll(nullptr); }
  // Asks for the cursor of a client point without moving the mouse. Where the answer depends on
  // what the mouse hovers over, as with link cells, the test sends a mouse move first.
  TCursor CursorAt(TPoint p) { return CalcCursorAt(p); }
  // Hands the key over by reference, because the handler reports a key it has used up by setting
  // it to zero. A test that wants that answer must call this and read the variable afterwards;
  // Key() gives nothing back.
  void PressKey(Word& key, TShiftState shift) { KeyDown(key, shift); }
};

// Shows a hundred records in which the numbers are tied together: record n has ID n, the name
// "Изделие n" and QTY 10n. Expectations rely on it, for instance 200 as the QTY of record 20. The
// default columns stand in the order ID, NAME, QTY, and column 0 of the grid is the indicator, so
// NAME is grid column 2. Changing the rows, their count or the field order breaks most literal
// numbers in the tests.
class DBGridInputTest : public ::testing::Test {
 protected:
  // Builds in a fixed order: form, dataset with its field definitions, rows, open, grid, focus.
  // The field definitions must come before the rows and the opening, since the rows follow their
  // order. The focus is given last, because the key tests send keys to a grid that is expected to
  // have it.
  void SetUp() override {
    InitTestApplication();
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetBounds(0, 0, 640, 400);
    // The form is the owner, so the raw pointer stays valid until TearDown destroys the form and
    // must not be deleted by a test.
    data_ = new TTestDataSet(form_.get());
    data_->GetFieldDefs()->Add(u"ID", ftInteger, 0, false);
    data_->GetFieldDefs()->Add(u"NAME", ftString, 20, false);
    data_->GetFieldDefs()->Add(u"QTY", ftInteger, 0, false);
    // The loop starts at 1 so that the ID equals the record number. Row 7, for example, becomes 7,
    // "Изделие 7", 70, which is what the clipboard test expects to read back.
    for (int i = 1; i <= 100; ++i)
      data_->AddRow({Variant(i), Variant(u"Изделие " + IntToStr(i)), Variant(i * 10)});
    data_->Open();
    // The grid is created as the probe class, though the member holding it has the base type. This
    // is what makes the later static_casts to TInputProbeGrid valid.
    grid_ = ShowGridOver<TInputProbeGrid>(form_.get(), data_, &source_);
    grid_->SetFocus();
    ProcessPendingEvents();
  }
  // Destroys the form together with the grid, the datasets and everything else it owns. The
  // exception handler is then cleared because Application outlives the test, while the handlers
  // that tests install capture variables of the finished test body by reference.
  void TearDown() override {
    form_.reset();
    Application->OnException = nullptr;
  }
  // The cast to TColumnEh is not checked, and callers use the result straight away, so the name
  // must be that of a field the grid has a column for.
  TColumnEh* Column(const String& field) { return static_cast<TColumnEh*>(grid_->FindFieldColumn(field)); }
  // The centre of a grid cell, in the grid's client coordinates.
  TPoint Centre(Integer col, Integer row) {
    // The cast picks the two-argument CellRect of the base grid. The grid class also has a form
    // with a third argument, which the right-to-left test uses.
    const TRect r = static_cast<TCustomGridEh*>(grid_)->CellRect(col, row);
    return TPoint(r.Left + r.Width() / 2, r.Top + r.Height() / 2);
  }
  // The grid row that shows a record, with the grid at rest.
  Integer RowOf(Integer recNo) { return grid_->GetRow() + recNo - data_->RecNo(); }
  // Delivers the key and then drains the event queue, so work the grid posted to itself is
  // finished before the caller looks at the result. The modifiers default to none.
  void Key(Word key, TShiftState shift = {}) {
    SendKey(grid_, key, shift);
    ProcessPendingEvents();
  }
  // Press and release fall on the same point with the same modifiers, and events are handled only
  // after both. Tests that need to look at the grid between press and release send the two halves
  // themselves.
  void Click(TPoint p, TShiftState shift = {}) {
    SendMouseDown(grid_, mbLeft, p, shift);
    SendMouseUp(grid_, mbLeft, p, shift);
    ProcessPendingEvents();
  }
  // The option set is read into a local copy and changed there, so nothing reaches the grid until
  // SetDBOptions. The other options are kept as they were.
  void SetMultiSelect() {
    TDBGridOptions o = grid_->GetDBOptions();
    o.Include(dgMultiSelect);
    grid_->SetDBOptions(o);
  }
  // Turns the selected bookmarks into IDs by moving the dataset to each of them and reading the
  // field. The numbers come in the order of the grid's bookmark list, and an empty selection gives
  // an empty vector.
  std::vector<Integer> SelectedIds() {
    std::vector<Integer> ids;
    // The walk below moves the current record, and RowOf counts from that record. Without
    // returning to this bookmark a later click would land on the wrong row.
    const TBookmark keep = data_->GetBookmark();
    for (Integer i = 0; i < grid_->GetSelectedRows()->GetCount(); ++i) {
      data_->SetBookmark(grid_->GetSelectedRows()->GetItem(i));
      ids.push_back(data_->FieldByName(u"ID")->GetAsInteger());
    }
    data_->SetBookmark(keep);
    return ids;
  }

  // The form owns the dataset and, through it, whatever the tests create with the form as owner.
  // The three pointers below own nothing and dangle once this is reset.
  std::unique_ptr<TForm> form_;
  TTestDataSet* data_ = nullptr;
  TDataSource* source_ = nullptr;
  // Declared with the base type, but it always points to a TInputProbeGrid made in SetUp.
  TDBGridEh* grid_ = nullptr;
};

TEST_F(DBGridInputTest, KeysMoveTheRecordAsTheKeyTablesSay) {
  // The page size is asked of the live grid, because it depends on the row height and the font.
  // With 12 visible rows Page Down from record 10 is expected on 22 and Page Up from 50 on 38.
  const Integer page = grid_->VisibleDataRowCount();
  ASSERT_GT(page, 5);
  struct Case {
    const char* what;
    Integer from;
    Word key;
    TShiftState shift;
    Integer to;
  };
  const Case cases[] = {
      {"Down", 10, VK_DOWN, {}, 11},
      {"Up", 10, VK_UP, {}, 9},
      {"Up on the first record", 1, VK_UP, {}, 1},
      {"Page Down", 10, VK_NEXT, {}, 10 + page},
      {"Page Up", 50, VK_PRIOR, {}, 50 - page},
      {"Ctrl+Home", 50, VK_HOME, {ssCtrl}, 1},
      {"Ctrl+End", 50, VK_END, {ssCtrl}, 100},
  };
  for (const Case& c : cases) {
    // Every case sets its own starting record, so the cases do not depend on where the one before
    // ended.
    data_->SetRecNo(c.from);
    ProcessPendingEvents();
    Key(c.key, c.shift);
    EXPECT_EQ(data_->RecNo(), c.to) << c.what;
    // The state is checked along with the record: a move that opened a new or edited record could
    // still show the expected number.
    EXPECT_EQ(data_->GetState(), dsBrowse) << c.what;
  }
  // Ctrl+Up and Ctrl+Down go to the first and the last record on the screen.
  data_->SetRecNo(50);
  ProcessPendingEvents();
  // The position of the current record among those the grid holds, counted from zero. Together
  // with the count below it gives both ends of the screen: with record 50 at position 4 of 12, the
  // first is 46 and the last is 50 - 4 + 12 - 1 = 57.
  const Integer active = grid_->GetDataLink()->GetActiveRecord();
  const Integer shown = grid_->GetDataLink()->GetRecordCount();
  Key(VK_UP, {ssCtrl});
  EXPECT_EQ(data_->RecNo(), 50 - active);
  // Starts from the first record on the screen, where the key before has left it. The expected
  // number still uses the old position, which holds because moving within the screen does not
  // scroll.
  Key(VK_DOWN, {ssCtrl});
  EXPECT_EQ(data_->RecNo(), 50 - active + shown - 1);
}

// A key the grid takes is spent; one it leaves goes on to the form.
TEST_F(DBGridInputTest, KeysTheGridTakesAreSpentAndOthersPassOn) {
  // "spent" says whether the handler is expected to set the key to zero. Ctrl+Q counts as spent
  // although it does nothing here, while a bare Q passes on.
  struct Case {
    const char* what;
    Word key;
    TShiftState shift;
    bool spent;
  };
  const Case cases[] = {
      {"Down", VK_DOWN, {}, true},         {"Delete without Shift", VK_DELETE, {}, true},
      {"Escape", VK_ESCAPE, {}, true},     {"Ctrl with a letter of nobody's", 'Q', {ssCtrl}, true},
      {"a letter", 'Q', {}, false},        {"Enter without Enter-as-Tab", VK_RETURN, {}, false},
      {"Alt+Tab", VK_TAB, {ssAlt}, false},
  };
  for (const Case& c : cases) {
    // Back to record 10 before each case, since Down has moved the record on by one.
    data_->SetRecNo(10);
    ProcessPendingEvents();
    // A writable copy is needed: the handler changes the variable, and the table is const.
    Word key = c.key;
    static_cast<TInputProbeGrid*>(grid_)->PressKey(key, c.shift);
    EXPECT_EQ(key == 0, c.spent) << c.what;
  }
  // With row selection Home and End go to the ends of the data, not of the row.
  TDBGridOptions o = grid_->GetDBOptions();
  o.Include(dgRowSelect);
  grid_->SetDBOptions(o);
  data_->SetRecNo(50);
  Key(VK_HOME);
  EXPECT_EQ(data_->RecNo(), 1);
  Key(VK_END);
  EXPECT_EQ(data_->RecNo(), 100);
}

// Walks through the life of a row appended by Down. The first Down on record 100 starts it, the
// second must neither post it nor start another, and Up gives it up because no value was entered.
TEST_F(DBGridInputTest, DownOnTheLastRecordAppendsOnceAndUpDropsTheUntouchedRow) {
  data_->Last();
  ProcessPendingEvents();
  Key(VK_DOWN);
  EXPECT_EQ(data_->GetState(), dsInsert);
  Key(VK_DOWN);
  EXPECT_EQ(data_->GetState(), dsInsert) << "a second Down keeps the one new row";
  Key(VK_UP);
  EXPECT_EQ(data_->GetState(), dsBrowse);
  // Still 100: the row was dropped, not posted. Had either Down posted it, the count would have
  // grown.
  EXPECT_EQ(data_->RecordCount(), 100);
  // A grid that may not append only moves.
  grid_->SetAllowedOperations({alopInsertEh, alopUpdateEh, alopDeleteEh});
  data_->Last();
  // The set just given allows inserting, updating and deleting but not appending. The right to
  // insert is therefore not enough for Down to open a new row at the end.
  Key(VK_DOWN);
  EXPECT_EQ(data_->GetState(), dsBrowse);
}

// Starts in the last column of record 5, so that one Tab has to cross into record 6 and land in
// the first column. Shift+Tab makes exactly the opposite journey, back to QTY of record 5.
TEST_F(DBGridInputTest, TabWrapsBetweenRecordsAndArrowsWalkTheColumns) {
  data_->SetRecNo(5);
  grid_->SetSelectedIndex(Column(u"QTY")->GetIndex());
  Key(VK_TAB);
  EXPECT_EQ(data_->RecNo(), 6);
  EXPECT_EQ(grid_->GetSelectedIndex(), Column(u"ID")->GetIndex());
  Key(VK_TAB, {ssShift});
  EXPECT_EQ(data_->RecNo(), 5);
  EXPECT_EQ(grid_->GetSelectedIndex(), Column(u"QTY")->GetIndex());
  Key(VK_LEFT);
  EXPECT_EQ(grid_->GetSelectedIndex(), Column(u"NAME")->GetIndex());
  Key(VK_HOME);
  EXPECT_EQ(grid_->GetSelectedIndex(), Column(u"ID")->GetIndex());
  Key(VK_END);
  EXPECT_EQ(grid_->GetSelectedIndex(), Column(u"QTY")->GetIndex());
  // A hidden column is stepped over.
  Column(u"NAME")->SetVisible(false);
  ProcessPendingEvents();
  // The current column is QTY, index 2, after End. With NAME hidden, Left has to go straight to
  // index 0; the selected index keeps counting hidden columns, so it is compared with the column's
  // own index.
  Key(VK_LEFT);
  EXPECT_EQ(grid_->GetSelectedIndex(), Column(u"ID")->GetIndex());
  // With "Enter as Tab" Enter moves on like Tab.
  TDBGridEhOptions o = grid_->GetOptionsEh();
  // The current column is ID and NAME is still hidden, so Enter is expected to reach QTY, passing
  // over the hidden column as the arrow did.
  o.Include(dghEnterAsTab);
  grid_->SetOptionsEh(o);
  Key(VK_RETURN);
  EXPECT_EQ(grid_->GetSelectedIndex(), Column(u"QTY")->GetIndex());
}

// Covers the two meanings of Shift with an arrow. While rectangles are among the allowed
// selections it stretches one; once they are taken out, the same keys select whole records by
// bookmark.
TEST_F(DBGridInputTest, ShiftMovesSelectRowsEscClearsAndCtrlASelectsAll) {
  SetMultiSelect();
  grid_->SetEditActions({geaCopyEh, geaSelectAllEh});
  // With rectangles allowed Shift+Down stretches a rectangle; rows are selected without them.
  data_->SetRecNo(10);
  // The selection type shows which of the two happened, since both move the record to 11.
  Key(VK_DOWN, {ssShift});
  EXPECT_EQ(grid_->GetSelection()->GetSelectionType(), gstRectangle);
  Key(VK_ESCAPE);
  EXPECT_EQ(grid_->GetSelection()->GetSelectionType(), gstNon);
  // Leaves out the rectangle. From here on Shift+Down on record 10 selects 10 and 11, and a second
  // one adds 12.
  grid_->SetAllowedSelections({gstRecordBookmarks, gstAll});
  data_->SetRecNo(10);
  Key(VK_DOWN, {ssShift});
  Key(VK_DOWN, {ssShift});
  EXPECT_EQ(SelectedIds(), (std::vector<Integer>{10, 11, 12}));
  // The current record goes from 12 back to 11. Record 12 is unselected, while 10, where the
  // selection began, and 11 stay.
  Key(VK_UP, {ssShift});
  EXPECT_EQ(SelectedIds(), (std::vector<Integer>{10, 11})) << "going back unselects the row left";
  Key(VK_DOWN);
  EXPECT_TRUE(SelectedIds().empty()) << "a plain move clears the selection";
  Key(VK_DOWN, {ssShift});
  Key(VK_ESCAPE);
  EXPECT_TRUE(SelectedIds().empty());
  // Escape has just cleared the selection, so a type other than none could come only from this
  // key. The plain Ctrl+A after it proves that the action itself is enabled.
  Key('A', {ssCtrl, ssShift});
  EXPECT_EQ(grid_->GetSelection()->GetSelectionType(), gstNon) << "Ctrl+Shift+A does nothing";
  Key('A', {ssCtrl});
  EXPECT_EQ(grid_->GetSelection()->GetSelectionType(), gstAll);
}

// A first click on a cell only makes its record and column current; a second one on the same cell
// opens the editor. The click counter stands at one after the first click, so one press and
// release raise the event once.
TEST_F(DBGridInputTest, ClicksMoveTheRecordSelectRangesAndTheSecondOpensTheEditor) {
  SetMultiSelect();
  Integer cellClicks = 0;
  grid_->OnCellClick = [&](TObject*, TColumnEh*) { ++cellClicks; };
  data_->SetRecNo(3);
  ProcessPendingEvents();
  // Two steps lead from a column to its place in the grid: its index among the visible columns,
  // then the shift that the indicator column causes.
  const Integer nameCol = grid_->DataColToGridCol(grid_->GetVisibleColumns()->IndexOf(Column(u"NAME")));
  // RowOf counts from the current record, here 3, so the target lies three rows below the current
  // row. This holds as long as both records are on the screen.
  Click(Centre(nameCol, RowOf(6)));
  EXPECT_EQ(data_->RecNo(), 6);
  EXPECT_EQ(grid_->GetSelectedIndex(), Column(u"NAME")->GetIndex());
  EXPECT_EQ(cellClicks, 1);
  EXPECT_FALSE(grid_->GetEditorMode());
  Click(Centre(nameCol, RowOf(6)));
  EXPECT_TRUE(grid_->GetEditorMode()) << "a press on the current cell opens the editor";
  // Closes the editor before the indicator is clicked, so the row selection starts from a grid
  // that is not editing.
  Key(VK_ESCAPE);
  // In the indicator: a click selects one row, Shift+click the range up to it.
  Click(Centre(0, RowOf(4)));
  EXPECT_EQ(SelectedIds(), (std::vector<Integer>{4}));
  // The range runs from the row of the plain click before, 4, to the clicked one, so five records
  // are selected.
  Click(Centre(0, RowOf(8)), {ssShift});
  EXPECT_EQ(SelectedIds(), (std::vector<Integer>{4, 5, 6, 7, 8}));
  Click(Centre(0, RowOf(6)), {ssCtrl});
  EXPECT_EQ(SelectedIds(), (std::vector<Integer>{4, 5, 7, 8})) << "Ctrl toggles one row";
}

// The button takes a press away from the cell, yet the record under it must become current first.
// The handler notes the ID it finds in the dataset, so the recorded numbers show which record was
// current at the moment of the press.
TEST_F(DBGridInputTest, AClickOnACellButtonPressesItOnTheClickedRecord) {
  TColumnEh* name = Column(u"NAME");
  TCellButtonEh* button = name->GetCellButtons()->Add();
  button->SetStyle(ebsEllipsisEh);
  button->SetHorzPlacement(ebhpLeftEh);
  button->SetDefaultAction(false);
  std::vector<Integer> pressedOn;
  button->OnClick = [&](TObject*, bool& handled) {
    // Marks the press as dealt with by the handler, so nothing further is done for it.
    handled = true;
    pressedOn.push_back(data_->FieldByName(u"ID")->GetAsInteger());
  };
  data_->SetRecNo(2);
  grid_->Repaint();
  ProcessPendingEvents();
  const Integer nameCol = grid_->DataColToGridCol(grid_->GetVisibleColumns()->IndexOf(name));
  // Measured once and used for two clicks. The first click makes record 5 current, and the
  // rectangle remains right because moving to a visible record does not scroll the grid.
  const TRect cell = static_cast<TCustomGridEh*>(grid_)->CellRect(nameCol, RowOf(5));
  // On a record that is not current, and again on the one that now is.
  Click(TPoint(cell.Left + 5, cell.Top + cell.Height() / 2));
  Click(TPoint(cell.Left + 5, cell.Top + cell.Height() / 2));
  // One entry per click. Were the record moved after the handler, the first entry would be 2.
  EXPECT_EQ(pressedOn, (std::vector<Integer>{5, 5}));
  EXPECT_FALSE(grid_->GetEditorMode()) << "the button's press opens no editor";
  // Beside the button the press is the cell's as before.
  Click(Centre(nameCol, RowOf(7)));
  EXPECT_EQ(data_->RecNo(), 7);
  // The centre of the cell lies beyond the button at its left edge, so the record moves to 7 and
  // the handler is not called a third time.
  EXPECT_EQ(pressedOn.size(), 2u);
}

// Replaces the data under the grid with five records that have a Boolean field. The value starts
// as false, and each expectation depends on the step before it: true, false by a Shift click, then
// unchanged until the double click.
TEST_F(DBGridInputTest, AClickOnACheckBoxStepsItsValueOrADoubleClickWhenTheColumnAsks) {
  auto* flags = new TTestDataSet(form_.get());
  flags->GetFieldDefs()->Add(u"ID", ftInteger, 0, false);
  flags->GetFieldDefs()->Add(u"DONE", ftBoolean, 0, false);
  for (int i = 1; i <= 5; ++i) flags->AddRow({Variant(i), Variant(false)});
  flags->Open();
  // From here on the grid no longer shows the dataset of the fixture. RowOf would count from the
  // wrong dataset, so the rows below are worked out from the grid alone.
  source_->SetDataSet(flags);
  ProcessPendingEvents();
  auto* done = static_cast<TColumnEh*>(grid_->FindFieldColumn(u"DONE"));
  ASSERT_NE(done, nullptr);
  // A precondition: the rest makes sense only if a Boolean field has given the column check boxes
  // without being asked.
  ASSERT_EQ(done->GetBarType(), ctCheckboxes);
  const Integer doneCol = grid_->DataColToGridCol(grid_->GetVisibleColumns()->IndexOf(done));
  const auto value = [&] { return flags->FieldByName(u"DONE")->GetAsBoolean(); };
  // The new dataset stands on its first record, so record 3 is two rows below the current row.
  const Integer row3 = grid_->GetRow() + 2;
  Click(Centre(doneCol, row3));
  EXPECT_EQ(flags->RecNo(), 3);
  EXPECT_TRUE(value()) << "one click moves to the record and checks it";
  Click(Centre(doneCol, row3), {ssShift});
  EXPECT_FALSE(value());
  const Integer idCol =
      grid_->DataColToGridCol(grid_->GetVisibleColumns()->IndexOf(grid_->FindFieldColumn(u"ID")));
  Click(Centre(idCol, row3));
  EXPECT_FALSE(value()) << "another column's cell steps nothing";
  // A press on one cell released over another steps nothing either.
  SendMouseDown(grid_, mbLeft, Centre(doneCol, row3));
  SendMouseUp(grid_, mbLeft, Centre(idCol, row3));
  ProcessPendingEvents();
  EXPECT_FALSE(value());

  // From now on one click must leave the value at false. The double click has to step exactly
  // once, since two steps would bring false back and look like none.
  done->SetDblClickNextVal(true);
  Click(Centre(doneCol, row3));
  EXPECT_FALSE(value()) << "a column that steps on double clicks ignores a single one";
  SendDblClick(grid_, Centre(doneCol, row3));
  ProcessPendingEvents();
  EXPECT_TRUE(value()) << "a double click steps once";
}

// Follows both the markers and the number of sort events. Three plain clicks give three events;
// the Ctrl click changes a marker but leaves the count at three until Ctrl is released, which
// makes it four.
TEST_F(DBGridInputTest, TitleClicksStepSortMarkersAndCtrlWaitsForItsRelease) {
  TDBGridEhOptions o = grid_->GetOptionsEh();
  o.Include(dghAutoSortMarking);
  o.Include(dghMultiSortMarking);
  grid_->SetOptionsEh(o);
  // Titles react to sort clicks here as buttons, so both are switched to that first.
  for (const Char* f : {u"ID", u"NAME"}) Column(f)->GetTitle()->SetTitleButton(true);
  Integer sorts = 0, titleClicks = 0;
  grid_->OnSortMarkingChanged = [&](TObject*) { ++sorts; };
  grid_->OnTitleClick = [&](TObject*, TColumnEh*) { ++titleClicks; };
  // Row 0 of the grid is the title row, and the data column numbers 0 and 1 are ID and NAME. The
  // points are taken once because sorting moves no column.
  const TPoint id = Centre(grid_->DataColToGridCol(0), 0);
  const TPoint name = Centre(grid_->DataColToGridCol(1), 0);
  Click(id);
  EXPECT_EQ(Column(u"ID")->GetTitle()->GetSortMarker(), smDownEh) << "a number starts descending";
  EXPECT_EQ(sorts, 1);
  EXPECT_EQ(titleClicks, 1);
  Click(id);
  EXPECT_EQ(Column(u"ID")->GetTitle()->GetSortMarker(), smUpEh);
  Click(name);
  EXPECT_EQ(Column(u"NAME")->GetTitle()->GetSortMarker(), smUpEh) << "a text starts ascending";
  EXPECT_EQ(Column(u"ID")->GetTitle()->GetSortMarker(), smNoneEh) << "without Ctrl the others clear";
  EXPECT_EQ(sorts, 3);
  // With Ctrl the markers collect and the sort runs once, when Ctrl goes up.
  Click(id, {ssCtrl});
  EXPECT_EQ(Column(u"ID")->GetTitle()->GetSortMarker(), smDownEh);
  EXPECT_EQ(Column(u"NAME")->GetTitle()->GetSortMarker(), smUpEh);
  // NAME carried the only marker before the Ctrl click, so it stays first in the sort order and ID
  // joins as the second. A new marker goes to the end of the order.
  EXPECT_EQ(Column(u"NAME")->GetTitle()->GetSortIndex(), 1);
  EXPECT_EQ(Column(u"ID")->GetTitle()->GetSortIndex(), 2);
  EXPECT_EQ(sorts, 3);
  // Set while marked columns still wait to be sorted. The event for Ctrl ends this state, and with
  // it the sort runs.
  EXPECT_TRUE(grid_->GetSortMarking());
  Key(VK_CONTROL, {ssCtrl});
  EXPECT_EQ(sorts, 4);
  EXPECT_FALSE(grid_->GetSortMarking());
}

// A screen's title handler that fails must not leave the grid tracking or holding the mouse.
TEST_F(DBGridInputTest, AFailingTitleHandlerStillEndsEveryMouseMode) {
  SetMultiSelect();
  String reported;
  // Exceptions thrown by event handlers end up here, where the message is kept for the check. The
  // handler captures a local variable, which is why TearDown removes it.
  Application->OnException = [&](TObject*, Exception* e) { reported = e->Message(); };
  grid_->OnTitleClick = [](TObject*, TColumnEh*) { throw Exception(u"сортировка не удалась"); };
  Column(u"ID")->GetTitle()->SetTitleButton(true);
  grid_->OnTitleBtnClick = [](TObject*, Integer, TColumnEh*) { throw Exception(u"кнопка заголовка"); };
  const TPoint title = Centre(grid_->DataColToGridCol(0), 0);
  // The first round runs with both failing handlers, the second with the title click handler
  // alone, since the other is removed at the end of the round. The grid must be at rest after
  // each, so the second round also shows that the first left nothing behind.
  for (int round = 0; round < 2; ++round) {
    SendMouseDown(grid_, mbLeft, title);
    SendMouseUp(grid_, mbLeft, title);
    ProcessPendingEvents();
    EXPECT_FALSE(reported.empty());
    // Three things a press may start: a mouse mode, the capture and the scroll timer. An exception
    // that skipped the clean-up would leave at least one of them on.
    EXPECT_EQ(grid_->GetDBGridEhState(), dgsNormal);
    EXPECT_FALSE(grid_->GetMouseCapture());
    EXPECT_FALSE(grid_->GetTimerActive());
    grid_->OnTitleBtnClick = nullptr;
    reported.clear();
  }
  // A later move over the rows selects nothing.
  data_->SetRecNo(2);
  ProcessPendingEvents();
  // A move that claims the left button is down, although no press came before it. A grid still
  // tracking the mouse would select rows up to record 9.
  SendMouseMove(grid_, Centre(0, RowOf(9)), {ssLeft});
  ProcessPendingEvents();
  EXPECT_EQ(data_->RecNo(), 2);
  EXPECT_TRUE(SelectedIds().empty());
}

// Sorting by a blob is refused with a message, after which the same grid must still sort by text.
// The two clicks share one grid and one event counter, so a failure that left the first click half
// finished would show in the second.
TEST_F(DBGridInputTest, ATitleClickOnValuesThatCannotBeComparedSaysSoAndMarksNothing) {
  auto* docs = new TTestDataSet(form_.get());
  docs->GetFieldDefs()->Add(u"NAME", ftString, 20, false);
  docs->GetFieldDefs()->Add(u"SCAN", ftBlob, 0, false);
  docs->AddRow({Variant(u"Накладная"), Variant()});
  docs->Open();
  TDataSource* source = nullptr;
  // A second grid with a data source of its own on the same form. The grid of the fixture and its
  // records stay out of this test.
  auto* grid = ShowGridOver<TDBGridEh>(form_.get(), docs, &source);
  grid->SetOptionsEh(grid->GetOptionsEh() + TDBGridEhOptions{dghAutoSortMarking});
  int sorted = 0;
  grid->OnSortMarkingChanged = [&](TObject*) { ++sorted; };
  String reported;
  Application->OnException = [&](TObject*, Exception* e) { reported = e->Message(); };
  // The blob column comes first. The message it causes is still the last one reported after the
  // click on NAME, which shows that the text column raised none.
  for (const Char* field : {u"SCAN", u"NAME"}) {
    auto* column = static_cast<TColumnEh*>(grid->FindFieldColumn(field));
    column->GetTitle()->SetTitleButton(true);
    const TRect r =
        static_cast<TCustomGridEh*>(grid)->CellRect(grid->DataColToGridCol(column->GetIndex()), 0);
    SendClick(grid, TPoint(r.Left + r.Width() / 2, r.Top + 4));
    ProcessPendingEvents();
  }
  EXPECT_EQ(reported, u"Сортировка по этому полю невозможна");
  EXPECT_EQ(static_cast<TColumnEh*>(grid->FindFieldColumn(u"SCAN"))->GetTitle()->GetSortMarker(), smNoneEh);
  EXPECT_EQ(static_cast<TColumnEh*>(grid->FindFieldColumn(u"NAME"))->GetTitle()->GetSortMarker(), smUpEh);
  // The event must not fire for the refused column, so two clicks make one sort.
  EXPECT_EQ(sorted, 1) << "only the text column sorts";
  EXPECT_FALSE(grid->GetMouseCapture());
}

// Separates a click from a drag by distance. Three pixels between press and release still count as
// a click and leave the columns alone; ten pixels start a move, which then raises no title click.
TEST_F(DBGridInputTest, DraggingATitleMovesItsColumnAndThreePixelsStayAClick) {
  Integer titleClicks = 0, moves = 0;
  grid_->OnTitleClick = [&](TObject*, TColumnEh*) { ++titleClicks; };
  // The event is expected with data column numbers: ID leaves place 0 and lands on place 2. The
  // indicator is not counted.
  grid_->OnColumnMoved = [&](TObject*, Integer from, Integer to) {
    ++moves;
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 2);
  };
  const TPoint id = Centre(grid_->DataColToGridCol(0), 0);
  SendMouseDown(grid_, mbLeft, id);
  SendMouseMove(grid_, TPoint(id.X + 3, id.Y), {ssLeft});
  SendMouseUp(grid_, mbLeft, TPoint(id.X + 3, id.Y));
  ProcessPendingEvents();
  EXPECT_EQ(titleClicks, 1);
  EXPECT_EQ(Column(u"ID")->GetIndex(), 0);
  // Far to the right half of the last column: the column goes to the end.
  const TRect qty = static_cast<TCustomGridEh*>(grid_)->CellRect(grid_->DataColToGridCol(2), 0);
  // Three pixels inside the right edge of the last title, so in its right half. There the drop
  // means behind QTY, not before it.
  const TPoint drop(qty.Right - 3, id.Y);
  SendMouseDown(grid_, mbLeft, id);
  // The first move goes beyond the click distance and starts the drag, the second carries the
  // title to its target. A single jump would mix both in one message.
  SendMouseMove(grid_, TPoint(id.X + 10, id.Y), {ssLeft});
  SendMouseMove(grid_, drop, {ssLeft});
  // Delivers the timer message by hand, so the test need not wait for a real one during the drag.
  grid_->Perform(WM_TIMER, 0, 0);
  // The dragged title follows the mouse, its marker on the border the column lands on.
  TDBGridTitleDragWin* dragged = TDBGridTitleDragWin::GetTitleDragWin();
  const TRect idTitle = static_cast<TCustomGridEh*>(grid_)->CellRect(grid_->DataColToGridCol(0), 0);
  ASSERT_TRUE(dragged->GetVisible());
  EXPECT_EQ(dragged->GetDrawObject(), Column(u"ID")->GetTitle());
  EXPECT_EQ(dragged->GetWidth(), idTitle.Width());
  // The window keeps the distance between the pointer and the left edge of the title as it was at
  // the press. With a title starting at 20, grabbed at 70 and dropped at 300, its left edge
  // belongs at 250, turned into screen coordinates.
  EXPECT_EQ(dragged->GetLeft(), grid_->ClientToScreen(TPoint(drop.X - (id.X - idTitle.Left), 0)).X);
  // The marker stands on the right border of QTY, where the column will land, and not under the
  // mouse.
  EXPECT_EQ(dragged->GetMovePointPos(), grid_->ClientToScreen(TPoint(qty.Right, 0)).X);
  EXPECT_TRUE(dragged->GetMovePoint()->GetVisible());
  std::unique_ptr<TBitmap> picture = CaptureControl(dragged);
  EXPECT_EQ(PixelAt(picture.get(), 0, 0), ColorToRGB(cl3DDkShadow)) << "framed";
  SendMouseUp(grid_, mbLeft, drop);
  // Checked before any events are handled: both windows have to be gone as soon as the release
  // returns.
  EXPECT_FALSE(dragged->GetVisible());
  EXPECT_FALSE(dragged->GetMovePoint()->GetVisible());
  ProcessPendingEvents();
  EXPECT_EQ(titleClicks, 1) << "a move is no click";
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(grid_->GetColumns()->GetColumnsIndex(), u"\"NAME\",\"QTY\",\"ID\"");
  EXPECT_EQ(grid_->GetVisibleColumns()->GetColumn(2), Column(u"ID"));
}

TEST_F(DBGridInputTest, SelectedColumnsMoveAsABlockAndTheFieldsFollowAllOrNone) {
  // The dataset is open already, so the new definition takes effect only after it is closed, its
  // fields are cleared and it is opened again. The rows have no value for PRICE, which does not
  // matter, because only the order of fields is checked.
  data_->GetFieldDefs()->Add(u"PRICE", ftInteger, 0, false);
  data_->Close();
  data_->GetFields()->Clear();
  data_->Open();
  // Default columns, one per field, made before the selection takes them.
  grid_->GetColumns()->SetState(csDefault);
  grid_->LayoutChanged();
  ProcessPendingEvents();
  ASSERT_EQ(grid_->GetColumns()->GetCount(), 4);
  ASSERT_EQ(grid_->GetColumns()->GetState(), csDefault);
  TDBGridEhSelectionCols* cols = grid_->GetSelection()->GetColumns();
  // The first call starts a new selection and the second, with true, adds to it. Together they
  // make the block ID, NAME.
  cols->Select(Column(u"ID"), false);
  cols->Select(Column(u"NAME"), true);
  grid_->GetSelection()->SetSelectionType(gstColumns);
  ASSERT_EQ(cols->GetCount(), 2);
  // The base grid moved ID behind PRICE; the block ID, NAME follows after PRICE.
  grid_->MoveColumn(grid_->DataColToGridCol(0), grid_->DataColToGridCol(3));
  ProcessPendingEvents();
  EXPECT_EQ(grid_->GetColumns()->GetColumnsIndex(), u"\"QTY\",\"PRICE\",\"ID\",\"NAME\"");
  // The fields have followed the columns: the dataset now has QTY, PRICE, ID, NAME at 0 to 3.
  // These are the same four numbers the failed attempt below must leave untouched.
  EXPECT_EQ(data_->FieldByName(u"QTY")->GetIndex(), 0);
  EXPECT_EQ(data_->FieldByName(u"NAME")->GetIndex(), 3);
  // A column naming a field the dataset lacks: the error comes, and no field has moved.
  grid_->GetColumns()->SetState(csCustomized);
  // Puts QTY third, so the columns read PRICE, ID, QTY, NAME and differ from the fields. Without a
  // difference the failed call would have nothing to move, and the unchanged order would prove
  // nothing.
  grid_->GetColumns()->GetColumn(0)->SetIndex(2);
  grid_->GetColumns()->GetColumn(3)->SetFieldName(u"NO_SUCH_FIELD");
  // The faulty column is the last one, so a routine that moved fields one by one would have
  // shifted PRICE to the front before meeting it. All names have to be resolved before the first
  // move.
  EXPECT_THROW(static_cast<TInputProbeGrid*>(grid_)->Reorder(), Exception);
  EXPECT_EQ(data_->FieldByName(u"QTY")->GetIndex(), 0);
  EXPECT_EQ(data_->FieldByName(u"PRICE")->GetIndex(), 1);
  EXPECT_EQ(data_->FieldByName(u"ID")->GetIndex(), 2);
  EXPECT_EQ(data_->FieldByName(u"NAME")->GetIndex(), 3);
}

// While columns are selected, dragging the title of a column outside the selection moves nothing: the
// move would take the selected block, not the dragged column.
TEST_F(DBGridInputTest, OnlyASelectedColumnsTitleStartsAMoveWhileColumnsAreSelected) {
  TDBGridEhSelectionCols* cols = grid_->GetSelection()->GetColumns();
  cols->Select(Column(u"ID"), false);
  cols->Select(Column(u"NAME"), true);
  grid_->GetSelection()->SetSelectionType(gstColumns);
  ProcessPendingEvents();
  const String order = grid_->GetColumns()->GetColumnsIndex();
  // Presses the middle of a title, moves 12 pixels to the left, enough to start a move, and
  // returns the state the grid was in before the release. It has to be read there, because the
  // release ends the state.
  const auto drag = [&](const String& field) {
    const TPoint from = Centre(grid_->DataColToGridCol(Column(field)->GetIndex()), 0);
    SendMouseDown(grid_, mbLeft, from);
    SendMouseMove(grid_, TPoint(from.X - 12, from.Y), {ssLeft});
    const TGridStateEh state = grid_->GetGridState();
    SendMouseUp(grid_, mbLeft, TPoint(from.X - 12, from.Y));
    ProcessPendingEvents();
    return state;
  };
  EXPECT_NE(drag(u"QTY"), gsColMovingEh);
  EXPECT_EQ(grid_->GetColumns()->GetColumnsIndex(), order);
  EXPECT_EQ(drag(u"NAME"), gsColMovingEh);
  // Without selected columns the same drag on QTY that was refused above has to start a move.
  cols->Clear();
  EXPECT_EQ(drag(u"QTY"), gsColMovingEh) << "with nothing selected any title moves";
}

// Sizes a column by its right border, first alone and then as one of two selected columns. The
// width tolerance of two pixels allows for the grab point just inside the border and for the grid
// line.
TEST_F(DBGridInputTest, SizedWidthsReachTheColumnsAndSelectedColumnsSizeTogether) {
  Integer notices = 0;
  grid_->OnColWidthsChanged = [&](TObject*) { ++notices; };
  const Integer qtyCol = grid_->DataColToGridCol(2);
  const TRect r = static_cast<TCustomGridEh*>(grid_)->CellRect(qtyCol, 0);
  // One pixel inside the right edge of the title cell, where a press takes hold of the border and
  // not of the title.
  SendMouseDown(grid_, mbLeft, TPoint(r.Right - 1, r.Top + 3));
  SendMouseMove(grid_, TPoint(r.Right + 40, r.Top + 3), {ssLeft});
  SendMouseUp(grid_, mbLeft, TPoint(r.Right + 40, r.Top + 3));
  ProcessPendingEvents();
  EXPECT_NEAR(Column(u"QTY")->GetWidth(), r.Width() + 40, 2);
  // The cell shows the column's width; its line stands beside it.
  EXPECT_EQ(grid_->GetDataColWidth(qtyCol), Column(u"QTY")->GetWidth());
  // At least one event, since the exact number is not fixed.
  EXPECT_GE(notices, 1);
  // Sizing one of the selected columns sizes them all.
  TDBGridEhSelectionCols* cols = grid_->GetSelection()->GetColumns();
  cols->Select(Column(u"ID"), false);
  cols->Select(Column(u"QTY"), true);
  grid_->GetSelection()->SetSelectionType(gstColumns);
  const TRect id = static_cast<TCustomGridEh*>(grid_)->CellRect(grid_->DataColToGridCol(0), 0);
  SendMouseDown(grid_, mbLeft, TPoint(id.Right - 1, id.Top + 3));
  SendMouseMove(grid_, TPoint(id.Right + 20, id.Top + 3), {ssLeft});
  SendMouseUp(grid_, mbLeft, TPoint(id.Right + 20, id.Top + 3));
  ProcessPendingEvents();
  EXPECT_NEAR(Column(u"ID")->GetWidth(), id.Width() + 20, 2);
  // The other selected column takes over the same width; it does not grow by the same amount. NAME
  // is not selected and must keep a different one.
  EXPECT_EQ(Column(u"QTY")->GetWidth(), Column(u"ID")->GetWidth());
  EXPECT_NE(Column(u"NAME")->GetWidth(), Column(u"ID")->GetWidth());
}

TEST_F(DBGridInputTest, UnderAutomaticWidthsASizedColumnTakesFromTheNextOrFromTheWholeRightPart) {
  grid_->SetAutoFitColWidths(true);
  ProcessPendingEvents();
  // Sizes ID by 60 pixels under the given options and returns how much each of the three columns
  // changed. Each run begins from the same widths, so the two option sets can be compared.
  const auto widen = [&](TDBGridEhOptions options) {
    grid_->SetOptionsEh(options);
    // Fitting is off while the three widths are set to the same value. With it on, every single
    // assignment could spread to the neighbours, and the columns would not start equal.
    grid_->SetAutoFitColWidths(false);
    for (const String f : {u"ID", u"NAME", u"QTY"}) Column(f)->SetWidth(180);
    grid_->SetAutoFitColWidths(true);
    ProcessPendingEvents();
    std::vector<Integer> before;
    // Read after fitting has been switched on again, because fitting may turn the 180 into another
    // width to fill the grid.
    for (const String f : {u"ID", u"NAME", u"QTY"}) before.push_back(Column(f)->GetWidth());
    const TRect id = static_cast<TCustomGridEh*>(grid_)->CellRect(grid_->DataColToGridCol(0), 0);
    SendMouseDown(grid_, mbLeft, TPoint(id.Right - 1, id.Top + 3));
    SendMouseMove(grid_, TPoint(id.Right + 60, id.Top + 3), {ssLeft});
    SendMouseUp(grid_, mbLeft, TPoint(id.Right + 60, id.Top + 3));
    ProcessPendingEvents();
    std::vector<Integer> change;
    Integer i = 0;
    // The counter walks through "before" in the order in which it was filled, so both loops must
    // name the fields in the same order.
    for (const String f : {u"ID", u"NAME", u"QTY"}) change.push_back(Column(f)->GetWidth() - before[i++]);
    return change;
  };
  const TDBGridEhOptions plain = grid_->GetOptionsEh() - TDBGridEhOptions{dghResizeWholeRightPart};
  const std::vector<Integer> next = widen(plain);
  // Fitted columns have to go on filling the grid, so the changes add up to about zero. ID gains
  // 60, and either NAME alone loses 60 or NAME and QTY lose 30 each.
  EXPECT_NEAR(next[0], 60, 3);
  EXPECT_NEAR(next[1], -60, 3) << "the next column gives the room";
  EXPECT_NEAR(next[2], 0, 3);
  const std::vector<Integer> whole = widen(plain + TDBGridEhOptions{dghResizeWholeRightPart});
  EXPECT_NEAR(whole[0], 60, 3);
  EXPECT_NEAR(whole[1], -30, 3) << "both columns on the right give half";
  EXPECT_NEAR(whole[2], -30, 3);
}

// A column sized below its minimum comes back to it before anything is scaled from the sizing: the
// next column is handed no room.
TEST_F(DBGridInputTest, UnderAutomaticWidthsAColumnAtItsMinimumGivesNoRoomAway) {
  // Without this option only the next column would take up the room that ID gives away, so a
  // mistake shows in NAME.
  grid_->SetOptionsEh(grid_->GetOptionsEh() - TDBGridEhOptions{dghResizeWholeRightPart});
  for (const String f : {u"ID", u"NAME", u"QTY"}) Column(f)->SetWidth(180);
  grid_->SetAutoFitColWidths(true);
  ProcessPendingEvents();
  // The minimum is the width after fitting, so ID has nothing left to give and the drag of 60
  // pixels to the left must change none of the three widths.
  Column(u"ID")->SetMinWidth(Column(u"ID")->GetWidth());
  std::vector<Integer> before;
  for (const String f : {u"ID", u"NAME", u"QTY"}) before.push_back(Column(f)->GetWidth());
  const TRect id = static_cast<TCustomGridEh*>(grid_)->CellRect(grid_->DataColToGridCol(0), 0);
  SendMouseDown(grid_, mbLeft, TPoint(id.Right - 1, id.Top + 3));
  SendMouseMove(grid_, TPoint(id.Right - 60, id.Top + 3), {ssLeft});
  SendMouseUp(grid_, mbLeft, TPoint(id.Right - 60, id.Top + 3));
  ProcessPendingEvents();
  std::vector<Integer> after;
  for (const String f : {u"ID", u"NAME", u"QTY"}) after.push_back(Column(f)->GetWidth());
  EXPECT_EQ(after, before);
}

// The selection starts on record 1, so the number of selected rows always equals the number of the
// current record. If the pointer below the grid has brought the record to 15, one tick makes it 23
// with 23 rows selected.
TEST_F(DBGridInputTest, DraggingRowsBelowTheGridScrollsEightRecordsATick) {
  SetMultiSelect();
  data_->SetRecNo(1);
  ProcessPendingEvents();
  const TRect area = grid_->DataRect();
  SendMouseDown(grid_, mbLeft, Centre(0, RowOf(1)));
  // Sixty pixels below the data area but still within its width. Leaving the area is what starts
  // the timer.
  SendMouseMove(grid_, TPoint(area.Left + 2, area.Bottom + 60), {ssLeft});
  ProcessPendingEvents();
  ASSERT_EQ(grid_->GetDBGridEhState(), dgsRowSelecting);
  ASSERT_TRUE(grid_->GetTimerActive()) << "the pointer left the data area";
  // Taken after the mouse move, because the move itself already brings the record further down.
  const Integer before = data_->RecNo();
  // One scroll step without waiting for the clock, so the eight records belong to exactly one
  // tick.
  static_cast<TInputProbeGrid*>(grid_)->Tick();
  EXPECT_EQ(data_->RecNo(), before + 8);
  EXPECT_EQ(grid_->GetSelectedRows()->GetCount(), before + 8) << "the rows passed over are selected";
  // The release is outside the grid's rows, and it still has to stop the timer and end the
  // selecting.
  SendMouseUp(grid_, mbLeft, TPoint(area.Left + 2, area.Bottom + 60));
  EXPECT_FALSE(grid_->GetTimerActive());
  EXPECT_EQ(grid_->GetDBGridEhState(), dgsNormal);
}

// Only the lowest strip of a title selects columns, and only with multi-select on; above it a
// title works as usual. The steps build on one another, so their order is part of the test.
TEST_F(DBGridInputTest, TheFootOfATitleSelectsColumnsByClickShiftCtrlAndDrag) {
  auto* probe = static_cast<TInputProbeGrid*>(grid_);
  // A point three pixels above the bottom of the title. It is computed again on each call, because
  // the columns change their width and the grid its scroll position later in the test.
  const auto foot = [&](const String& field) {
    const TRect r =
        static_cast<TCustomGridEh*>(grid_)->CellRect(grid_->DataColToGridCol(Column(field)->GetIndex()), 0);
    return TPoint(r.Left + r.Width() / 2, r.Bottom - 3);
  };
  // Lists the field names in the order the selection keeps. The expected lists are in column
  // order, even where a column on the left was added last.
  const auto selected = [&] {
    std::vector<String> names;
    TDBGridEhSelectionCols* cols = grid_->GetSelection()->GetColumns();
    for (Integer i = 0; i < cols->GetCount(); ++i) names.push_back(cols->GetColumn(i)->GetFieldName());
    return names;
  };
  // The cursor before multi-select is allowed serves as the yardstick. The next checks ask whether
  // the cursor differs from it, without naming the special cursors.
  const TCursor plain = probe->CursorAt(foot(u"NAME"));
  Click(foot(u"NAME"));
  EXPECT_EQ(grid_->GetSelection()->GetSelectionType(), gstNon) << "without multi-select a title click";
  SetMultiSelect();
  EXPECT_NE(probe->CursorAt(foot(u"NAME")), plain) << "the column-selection arrow";
  EXPECT_NE(probe->CursorAt(Centre(0, RowOf(data_->RecNo()))), plain) << "the row-selection arrow";
  EXPECT_EQ(probe->CursorAt(TPoint(foot(u"NAME").X, foot(u"NAME").Y - 8)), plain)
      << "the title's upper part sorts";

  SendMouseDown(grid_, mbLeft, foot(u"NAME"));
  SendMouseMove(grid_, foot(u"QTY"), {ssLeft});
  SendMouseUp(grid_, mbLeft, foot(u"QTY"));
  EXPECT_EQ(selected(), (std::vector<String>{u"NAME", u"QTY"})) << "dragged over";
  struct Step {
    const Char* field;
    TShiftState shift;
    std::vector<String> expected;
  };
  // Starts from NAME and QTY, selected by the drag. Shift with ID stretches the range from NAME to
  // ID and drops QTY; Ctrl with QTY adds it; Ctrl with NAME takes it out of the middle; a plain
  // click leaves QTY alone.
  const Step steps[] = {{u"ID", {ssShift}, {u"ID", u"NAME"}},
                        {u"QTY", {ssCtrl}, {u"ID", u"NAME", u"QTY"}},
                        {u"NAME", {ssCtrl}, {u"ID", u"QTY"}},
                        {u"QTY", {}, {u"QTY"}}};
  for (const Step& step : steps) {
    Click(foot(step.field), step.shift);
    EXPECT_EQ(selected(), step.expected) << StringToUtf8(step.field);
  }
  EXPECT_EQ(grid_->GetDBGridEhState(), dgsNormal);

  // Beyond the right edge the view scrolls a column a tick and the selection follows.
  for (const String f : {u"ID", u"NAME", u"QTY"}) Column(f)->SetWidth(250);
  ProcessPendingEvents();
  SendMouseDown(grid_, mbLeft, foot(u"ID"));
  // Twenty pixels to the right of the data area at the height of the title foot. This starts the
  // timer for scrolling sideways.
  SendMouseMove(grid_, TPoint(grid_->DataRect().Right + 20, foot(u"ID").Y), {ssLeft});
  ASSERT_TRUE(grid_->GetTimerActive());
  ASSERT_LT(grid_->GetLastFullVisibleCol(), grid_->GetColCount() - 1);
  probe->Tick();
  probe->Tick();
  EXPECT_EQ(grid_->GetLastFullVisibleCol(), grid_->GetColCount() - 1) << "the last column came into view";
  EXPECT_EQ(selected(), (std::vector<String>{u"ID", u"NAME", u"QTY"}));
  SendMouseUp(grid_, mbLeft, TPoint(grid_->DataRect().Right + 20, foot(u"ID").Y));
  EXPECT_FALSE(grid_->GetTimerActive());
}

// The cell in the corner, column 0 and row 0, switches between everything and nothing selected. A
// handler that reports the press as processed keeps the grid from doing so.
TEST_F(DBGridInputTest, TheIndicatorTitleTogglesSelectAllUnlessAHandlerTakesThePress) {
  SetMultiSelect();
  const TPoint corner = Centre(0, 0);
  Click(corner);
  EXPECT_EQ(grid_->GetSelection()->GetSelectionType(), gstAll);
  Click(corner);
  EXPECT_EQ(grid_->GetSelection()->GetSelectionType(), gstNon);
  // Starts at a point the handler cannot report for a press inside the cell, so a handler that was
  // never called is noticed.
  TPoint heard(-1, -1);
  grid_->OnIndicatorTitleMouseDown = [&](TCustomGridEh*, TGridCoord cell, TMouseButton, TShiftState,
                                         Integer x, Integer y, bool& processed) {
    EXPECT_EQ(cell, (TGridCoord{0, 0}));
    heard = TPoint(x, y);
    processed = true;
  };
  Click(corner);
  const TRect r = static_cast<TCustomGridEh*>(grid_)->CellRect(0, 0);
  // The event gives the point relative to the corner of the cell, while the click was sent in
  // coordinates of the grid.
  EXPECT_EQ(heard, TPoint(corner.X - r.Left, corner.Y - r.Top)) << "the point inside the cell";
  EXPECT_EQ(grid_->GetSelection()->GetSelectionType(), gstNon);
}

TEST_F(DBGridInputTest, APointTypedIntoANumberBecomesTheDecimalSeparator) {
  // Russian settings use a comma as the decimal separator, so the typed point and the expected
  // character differ. The guard puts the former settings back when the test ends.
  TFormatSettingsGuard russian(TFormatSettings::Russian());
  auto* prices = new TTestDataSet(form_.get());
  prices->GetFieldDefs()->Add(u"NAME", ftString, 20, false);
  prices->GetFieldDefs()->Add(u"PRICE", ftFloat, 0, false);
  prices->AddRow({Variant(u"Болт"), Variant(2.0)});
  prices->Open();
  TDataSource* source = nullptr;
  auto* grid = ShowGridOver<TDBGridEh>(form_.get(), prices, &source);
  grid->SetFocus();
  struct Case {
    const Char* field;
    const Char* expected;
  };
  // The same key goes to both columns: the number turns the point into a comma, the text keeps it.
  // A replacement made for every column would fail in the second case.
  for (const Case& c : {Case{u"PRICE", u","}, Case{u"NAME", u"."}}) {
    grid->SetSelectedIndex(grid->FindFieldColumn(c.field)->GetIndex());
    SendChar(grid, u'.');
    ProcessPendingEvents();
    ASSERT_TRUE(grid->InplaceEditorVisible());
    EXPECT_EQ(grid->GetInplaceEditor()->GetEditText(), c.expected) << StringToUtf8(c.field);
    // Closes the editor and then cancels the edit in the dataset, so the next case starts from a
    // record without changes.
    SendKey(grid->GetInplaceEditor(), VK_ESCAPE);
    prices->Cancel();
    ProcessPendingEvents();
  }
}

TEST_F(DBGridInputTest, ASelectionOfAKindNoLongerAllowedIsCleared) {
  SetMultiSelect();
  // "made" is the kind of selection created, "removed" the kind then forbidden, and "kept" whether
  // the selection must survive. It has to go only if its own kind is the forbidden one: selected
  // rows outlive the ban on columns.
  struct Case {
    TDBGridEhSelectionType made;
    TDBGridEhSelectionType removed;
    bool kept;
  };
  const Case cases[] = {{gstRectangle, gstRectangle, false},
                        {gstRecordBookmarks, gstColumns, true},
                        {gstColumns, gstColumns, false},
                        {gstAll, gstRecordBookmarks, true}};
  const TDBGridEhAllowedSelections all{gstRecordBookmarks, gstRectangle, gstColumns, gstAll};
  for (const Case& c : cases) {
    // Allows every kind again before clearing and selecting, because the case before has left one
    // kind forbidden.
    grid_->SetAllowedSelections(all);
    grid_->ClearSelectionAndRepaint();
    // Each kind is made in a way of its own: a key, a click in the indicator, or a call on the
    // selection. The assertion after the branches confirms that the wanted kind has come about.
    if (c.made == gstRectangle) {
      Key(VK_RIGHT, {ssShift});
    } else if (c.made == gstRecordBookmarks) {
      Click(Centre(0, RowOf(data_->RecNo())));
    } else if (c.made == gstColumns) {
      grid_->GetSelection()->GetColumns()->Select(Column(u"NAME"), false);
    } else {
      grid_->GetSelection()->SelectAll();
    }
    ASSERT_EQ(grid_->GetSelection()->GetSelectionType(), c.made);
    TDBGridEhAllowedSelections fewer = all;
    fewer.Exclude(c.removed);
    grid_->SetAllowedSelections(fewer);
    EXPECT_EQ(grid_->GetSelection()->GetSelectionType(), c.kept ? c.made : gstNon) << int(c.made);
  }
}

// A root with two children. Plus opens it and a second plus changes nothing, minus closes it, and
// the multiplication sign opens a closed node and closes an open one.
TEST_F(DBGridInputTest, TheNumericPadSignsOpenAndCloseTreeNodesWithoutEditing) {
  auto* tree = new TMemTableEh(form_.get());
  tree->GetFieldDefs()->Add(u"ID", ftInteger);
  tree->GetFieldDefs()->Add(u"PID", ftInteger);
  tree->GetFieldDefs()->Add(u"NAME", ftWideString, 20);
  tree->CreateDataSet();
  for (const auto& row : std::vector<std::vector<Variant>>{{Variant(1), Variant(), Variant(u"Цех")},
                                                           {Variant(2), Variant(1), Variant(u"Участок 1")},
                                                           {Variant(3), Variant(1), Variant(u"Участок 2")}}) {
    tree->Append();
    tree->SetFields(row);
    tree->Post();
  }
  // The key field and the field that refers to the parent have to be named before the tree is
  // switched on. A row without a PID is a root.
  tree->GetTreeList()->SetKeyFieldName(u"ID");
  tree->GetTreeList()->SetRefParentFieldName(u"PID");
  tree->GetTreeList()->SetActive(true);
  TDataSource* source = nullptr;
  auto* grid = ShowGridOver<TDBGridEh>(form_.get(), tree, &source);
  grid->SetFocus();
  tree->First();
  ProcessPendingEvents();
  ASSERT_TRUE(grid->MemTableSupported());
  // The table counts only the records its tree shows, so opening the root adds its two children.
  // The steps are measured against this number.
  const Integer collapsed = tree->RecordCount();
  struct Step {
    Word key;
    Integer shown;
  };
  const Step steps[] = {{VK_ADD, collapsed + 2},
                        {VK_ADD, collapsed + 2},
                        {VK_SUBTRACT, collapsed},
                        {VK_MULTIPLY, collapsed + 2},
                        {VK_MULTIPLY, collapsed}};
  for (const Step& step : steps) {
    // As the numeric pad sends them, with no modifier held (an earlier test's chord may have left one).
    SendKey(grid, step.key);
    ProcessPendingEvents();
    EXPECT_EQ(tree->RecordCount(), step.shown) << step.key;
  }
  // The character that belongs to the plus key, sent apart from it. The key has done its work on
  // the tree already, and the character must not start typing into the cell.
  SendChar(grid, u'+');
  ProcessPendingEvents();
  EXPECT_FALSE(grid->InplaceEditorVisible()) << "the sign starts no editing";
  EXPECT_EQ(tree->GetState(), dsBrowse);
}

// Closing a node by its box: when the current record lies under it, the table stands on the closed
// node; a node elsewhere leaves the current record where it is.
TEST_F(DBGridInputTest, ATreeBoxClickKeepsTheRecordTheTableAnswers) {
  auto* tree = new TMemTableEh(form_.get());
  tree->GetFieldDefs()->Add(u"ID", ftInteger);
  tree->GetFieldDefs()->Add(u"PID", ftInteger);
  tree->GetFieldDefs()->Add(u"NAME", ftWideString, 20);
  tree->CreateDataSet();
  // The tree has two roots: 1 with the children 2 and 4, where 2 has the child 3, and 5 with the
  // child 6. Fully opened it shows six records.
  const std::vector<std::vector<Variant>> rows = {
      {Variant(1), Variant(), Variant(u"Цех")},     {Variant(2), Variant(1), Variant(u"Участок 1")},
      {Variant(3), Variant(2), Variant(u"Станок")}, {Variant(4), Variant(1), Variant(u"Участок 2")},
      {Variant(5), Variant(), Variant(u"Склад")},   {Variant(6), Variant(5), Variant(u"Стеллаж")}};
  for (const auto& row : rows) {
    tree->Append();
    tree->SetFields(row);
    tree->Post();
  }
  tree->GetTreeList()->SetKeyFieldName(u"ID");
  tree->GetTreeList()->SetRefParentFieldName(u"PID");
  tree->GetTreeList()->SetActive(true);
  tree->GetTreeList()->FullExpand();
  TDataSource* source = nullptr;
  auto* grid = ShowGridOver<TDBGridEh>(form_.get(), tree, &source);
  ProcessPendingEvents();
  // Finds the position of an ID among the rows the table shows, reading each row between
  // InstantReadEnter and InstantReadLeave. Every enter needs its leave, also when the row is
  // found, so the value is read out before the comparison. Gives -1 for a record hidden under a
  // closed node.
  auto rowOf = [&](Integer id) {
    for (Integer r = 0; r < grid->GetIntMemTable()->InstantReadRowCount(); ++r) {
      grid->GetIntMemTable()->InstantReadEnter(r);
      const Integer found = tree->FieldByName(u"ID")->GetAsInteger();
      grid->GetIntMemTable()->InstantReadLeave();
      if (found == id) return r;
    }
    return -1;
  };
  // Clicks the box of a node. Each level of the tree is indented by one GroupIndentWidth, and the
  // point lies 9 pixels left of the end of the node's own step, so a root has level 1 and its
  // child level 2. An assertion that fails in here leaves only the lambda, not the test.
  auto clickBox = [&](Integer id, Integer level) {
    const Integer row = rowOf(id);
    ASSERT_GE(row, 0);
    // The table counts its rows from zero, the grid has its title rows on top. TopDataOffset
    // bridges the difference, provided that the grid is not scrolled.
    const TRect r =
        static_cast<TCustomGridEh*>(grid)->CellRect(grid->DataColToGridCol(0), row + grid->TopDataOffset());
    const TPoint p(r.Left + level * TCustomDBGridEh::GroupIndentWidth - 9, r.Top + r.Height() / 2);
    SendMouseDown(grid, mbLeft, p, {});
    SendMouseUp(grid, mbLeft, p, {});
    ProcessPendingEvents();
  };
  ASSERT_EQ(tree->RecordCount(), 6);
  tree->Locate(u"ID", Variant(3), {});
  clickBox(5, 1);
  EXPECT_EQ(tree->FieldByName(u"ID")->GetAsInteger(), 3) << "an unrelated node closed";
  // The current record is 3, which lies under 2. Closing 2 hides it, so the table moves to 2.
  clickBox(2, 2);
  EXPECT_EQ(tree->FieldByName(u"ID")->GetAsInteger(), 2) << "the closed parent of the current record";
  tree->Locate(u"ID", Variant(4), {});
  clickBox(1, 1);
  EXPECT_EQ(tree->FieldByName(u"ID")->GetAsInteger(), 1) << "the closed grandparent";
  // Both roots are closed now, so records 1 and 5 are all that is shown.
  EXPECT_EQ(tree->RecordCount(), 2);
}

// The current record has the short text "Изделие 1", the one under the mouse the longer "Изделие
// 15". A point between the ends of the two texts tells whether the grid measures the row under the
// mouse or the current record.
TEST_F(DBGridInputTest, AValueShownAsALinkReactsOverItsOwnRowsTextOnly) {
  auto* probe = static_cast<TInputProbeGrid*>(grid_);
  TColumnEh* name = Column(u"NAME");
  name->SetCellDataIsLinkProp(true);
  int linkClicks = 0;
  name->OnCellDataLinkClick = [&](TCustomDBAxisGridEh*, TAxisBarEh*) { ++linkClicks; };
  data_->SetRecNo(1);
  ProcessPendingEvents();
  // Just past the end of the current record's shorter text, inside a longer one of another row.
  TBitmap scratch;
  // The texts are measured on a small bitmap with the font of the column, so the point does not
  // depend on a fixed character width.
  scratch.SetSize(1, 1);
  scratch.GetCanvas()->GetFont()->Assign(name->GetFont());
  const Integer shortEnd = scratch.GetCanvas()->TextWidth(u"Изделие 1");
  const Integer longEnd = scratch.GetCanvas()->TextWidth(u"Изделие 15");
  // Requires more than four pixels between the two ends, so that the middle lies clearly behind
  // the short text and inside the long one.
  ASSERT_GT(longEnd - shortEnd, 4);
  const Integer col = grid_->DataColToGridCol(name->GetIndex());
  const TRect r = static_cast<TCustomGridEh*>(grid_)->CellRect(col, RowOf(15));
  // The text begins after the margin of the cell. With ends at 60 and 68 pixels the point lies 64
  // pixels into the text: too far for record 1, still on the text of record 15.
  const TPoint onText(r.Left + name->GetCellEditorLeftMargin() + 2 + (shortEnd + longEnd) / 2,
                      r.Top + r.Height() / 2);
  const TPoint pastText(r.Right - 3, onText.Y);
  const TCursor plain = probe->CursorAt(pastText);
  // The mouse is moved before the cursor is asked for, as the link reacts to the place the mouse
  // is over.
  SendMouseMove(grid_, pastText);
  EXPECT_EQ(probe->CursorAt(pastText), plain);
  SendMouseMove(grid_, onText);
  EXPECT_EQ(probe->CursorAt(onText), crHandPoint) << "the row's own text is longer than the current one's";
  Click(onText);
  EXPECT_EQ(linkClicks, 1);
  // Beside the text of the next row the click is an ordinary one.
  const TPoint besideNext(pastText.X, pastText.Y + r.Height());
  SendMouseMove(grid_, besideNext);
  Click(besideNext);
  // The click beside the text still moves the record to 16 but raises no link event.
  EXPECT_EQ(data_->RecNo(), 16);
  EXPECT_EQ(linkClicks, 1);
}

// With automatic dragging the meaning of a press on selected rows is open until the mouse moves or
// the button is released. The selection must therefore survive the press; it is dragged after a
// move and cleared by a release on the spot.
TEST_F(DBGridInputTest, UnderAutomaticDraggingAPressOnTheSelectionDragsOrReleasesIt) {
  SetMultiSelect();
  grid_->SetDragMode(dmAutomatic);
  data_->SetRecNo(3);
  ProcessPendingEvents();
  // Selects records 3 to 5 through the indicator. Its assertion ends only the lambda, so the test
  // would go on after a failure.
  const auto selectRows = [&] {
    Click(Centre(0, RowOf(3)));
    Click(Centre(0, RowOf(5)), {ssShift});
    ASSERT_EQ(SelectedIds(), (std::vector<Integer>{3, 4, 5}));
  };
  const TPoint onSelection = Centre(grid_->DataColToGridCol(Column(u"NAME")->GetIndex()), RowOf(4));
  selectRows();
  SendMouseDown(grid_, mbLeft, onSelection);
  EXPECT_EQ(SelectedIds(), (std::vector<Integer>{3, 4, 5})) << "the press keeps the selection";
  // Ten pixels in both directions, enough for the press to become a drag.
  SendMouseMove(grid_, TPoint(onSelection.X + 10, onSelection.Y + 10), {ssLeft});
  EXPECT_TRUE(grid_->Dragging());
  // Ends the drag without a drop, and before the release, so that the release finds no drag in
  // progress.
  grid_->EndDrag(false);
  SendMouseUp(grid_, mbLeft, TPoint(onSelection.X + 10, onSelection.Y + 10));
  ProcessPendingEvents();
  EXPECT_EQ(SelectedIds(), (std::vector<Integer>{3, 4, 5}));
  // Released where it was pressed: an ordinary click, which clears the selection.
  SendMouseDown(grid_, mbLeft, onSelection);
  SendMouseUp(grid_, mbLeft, onSelection);
  ProcessPendingEvents();
  EXPECT_FALSE(grid_->Dragging());
  EXPECT_TRUE(SelectedIds().empty());
  // Releasing the press as an ordinary click must not have changed the drag mode.
  EXPECT_EQ(grid_->GetDragMode(), dmAutomatic);
}

TEST_F(DBGridInputTest, AnEmptyRequiredValueIsMarkedUnderTheEditorUntilTheFieldHasOne) {
  // Paints the editor into a bitmap and counts the red pixels in its lowest row, where the mark is
  // drawn. Painting also calls the column's event, so the later checks use this lambda to trigger
  // it.
  const auto redPixels = [this] {
    std::unique_ptr<TBitmap> picture = CaptureControl(grid_->GetInplaceEditor());
    int red = 0;
    for (Integer x = 0; x < picture->GetWidth(); ++x)
      if (PixelAt(picture.get(), x, picture->GetHeight() - 1) == clRed) ++red;
    return red;
  };
  data_->FieldByName(u"NAME")->SetRequired(true);
  // The field must be required and the column must ask for the mark.
  Column(u"NAME")->SetHighlightRequired(true);
  grid_->SetSelectedIndex(Column(u"NAME")->GetIndex());
  Key(VK_F2);
  ASSERT_TRUE(grid_->InplaceEditorVisible());
  // Opening the editor does not start an edit of the record, so nothing is marked yet.
  EXPECT_EQ(redPixels(), 0) << "a record that is not edited";
  Key(VK_ESCAPE);
  // A new record has an empty NAME, which is the case that has to be marked.
  Key(VK_INSERT);
  ASSERT_EQ(data_->GetState(), dsInsert);
  Key(VK_F2);
  ASSERT_TRUE(grid_->InplaceEditorVisible());
  EXPECT_GT(redPixels(), 10);
  // The value goes straight into the field and not through the editor, and the mark has to
  // disappear all the same.
  data_->FieldByName(u"NAME")->SetAsString(u"Кронштейн");
  ProcessPendingEvents();
  EXPECT_EQ(redPixels(), 0);
  // The column's event gets the editor and its text, and has the last word.
  TObject* sender = nullptr;
  String text;
  Column(u"NAME")->OnCheckDrawRequiredState = [&](TObject* s, const String& t, bool& draw) {
    sender = s;
    text = t;
    // The field has a value by now, so without this answer nothing would be drawn. The red pixels
    // that follow come from the handler alone.
    draw = true;
  };
  EXPECT_GT(redPixels(), 10);
  EXPECT_EQ(sender, grid_->GetInplaceEditor());
  EXPECT_EQ(text, grid_->GetInplaceEditor()->GetText());
  // The handler refers to variables of this test, while the column lives on until TearDown, so it
  // is removed here.
  Column(u"NAME")->OnCheckDrawRequiredState = nullptr;
  data_->Cancel();
}

// Leaving the grid drops a new record nobody has touched and writes a typed value to its field.
TEST_F(DBGridInputTest, LeavingTheGridCancelsAnUntouchedInsertAndKeepsTypedText) {
  // Somewhere for the focus to go, since leaving the grid means that another control receives it.
  auto* other = new TEdit(form_.get());
  other->SetParent(form_.get());
  const auto leave = [&] {
    other->SetFocus();
    ProcessPendingEvents();
  };
  const Integer count = data_->RecordCount();
  Key(VK_INSERT);
  ASSERT_EQ(data_->GetState(), dsInsert);
  leave();
  EXPECT_EQ(data_->GetState(), dsBrowse);
  // The count is unchanged, so the record was cancelled and not posted empty.
  EXPECT_EQ(data_->RecordCount(), count);

  grid_->SetFocus();
  grid_->SetSelectedIndex(Column(u"NAME")->GetIndex());
  Key(VK_INSERT);
  Key(VK_F2);
  ASSERT_TRUE(grid_->InplaceEditorVisible());
  // The text goes to the inner edit control of the in-place editor, as it does when a user types.
  TypeText(grid_->GetInplaceEditor()->GetEditCoreControl(), u"Шайба");
  leave();
  // The typed value counts as a change, so the record stays open for the user. It is written to
  // the field but neither posted nor cancelled.
  EXPECT_EQ(data_->GetState(), dsInsert);
  EXPECT_EQ(data_->FieldByName(u"NAME")->GetAsString(), u"Шайба");
  data_->Cancel();
}

// A field refusing the typed value on leaving keeps its own message even when its handler left the
// grid unable to take the focus back.
TEST_F(DBGridInputTest, LeavingWithARefusedValueShowsTheFieldsMessageWhenTheGridCannotTakeTheFocus) {
  auto* other = new TEdit(form_.get());
  other->SetParent(form_.get());
  // Refuses each value and also disables the grid first, so the attempt to return the focus to the
  // grid cannot succeed. The error from that attempt must not replace the one thrown here.
  data_->FieldByName(u"QTY")->OnValidate = [this](TField*) {
    grid_->SetEnabled(false);
    throw EDatabaseError(u"Количество не принято");
  };
  grid_->SetSelectedIndex(Column(u"QTY")->GetIndex());
  Key(VK_F2);
  ASSERT_TRUE(grid_->InplaceEditorVisible());
  TypeText(grid_->GetInplaceEditor()->GetEditCoreControl(), u"7");
  String message;
  // The message can arrive in two ways: through the application's handler when the exception is
  // caught during event handling, or directly out of SetFocus. Both store it in the same variable.
  Application->OnException = [&](TObject*, Exception* e) { message = e->Message(); };
  try {
    other->SetFocus();
    ProcessPendingEvents();
  } catch (const Exception& e) {
    message = e.Message();
  }
  EXPECT_EQ(message, u"Количество не принято");
  // Removed before the clean-up, so the refusal cannot strike again while the record is cancelled.
  data_->FieldByName(u"QTY")->OnValidate = nullptr;
  data_->Cancel();
}

TEST_F(DBGridInputTest, AutomaticScrollingNeverTicksAtZero) {
  struct Case {
    Integer distance, perPixel, expected;
  };
  // The expected numbers fit 200 minus distance times perPixel, never below 10. A distance of 4 at
  // 15 gives 200 - 60 = 140; 13 at 15 would give 5 and is raised to 10, as is 1000 at 10, which
  // would be negative.
  const Case cases[] = {{0, 15, 200}, {4, 15, 140}, {13, 15, 10}, {60, 15, 10}, {5, 10, 150}, {1000, 10, 10}};
  for (const Case& c : cases)
    EXPECT_EQ(TCustomDBGridEh::AutoScrollInterval(c.distance, c.perPixel), c.expected) << c.distance;
}

// Copies one cell, whole records and a rectangle one after another, then pastes two lines. The
// parts follow on from each other: the current record left by one is the starting point of the
// next.
TEST_F(DBGridInputTest, CopyPutsTheSelectionOnTheClipboardAndPasteFillsTheRecords) {
  SetMultiSelect();
  data_->SetRecNo(7);
  grid_->SetEditActions({geaCopyEh, geaPasteEh});
  grid_->SetSelectedIndex(Column(u"NAME")->GetIndex());
  Key('C', {ssCtrl});
  EXPECT_EQ(Clipboard()->GetAsText(), u"Изделие 7") << "without a selection the current cell";
  // Rows picked in the indicator.
  Click(Centre(0, RowOf(7)));
  Click(Centre(0, RowOf(8)), {ssCtrl});
  Key(VK_INSERT, {ssCtrl});
  // Columns are separated by tabs, and every record ends with a line break, the last one too. A
  // single cell, as above, has neither.
  EXPECT_EQ(Clipboard()->GetAsText(), u"7\tИзделие 7\t70\r\n8\tИзделие 8\t80\r\n");
  // A rectangle: Shift+Right from NAME on two records.
  Key(VK_DOWN);
  grid_->SetSelectedIndex(Column(u"NAME")->GetIndex());
  // One step to the right and one down make two columns by two records: NAME and QTY of 9 and 10.
  // The ID does not appear in the copied text.
  Key(VK_RIGHT, {ssShift});
  Key(VK_DOWN, {ssShift});
  ASSERT_EQ(grid_->GetSelection()->GetSelectionType(), gstRectangle);
  Key('C', {ssCtrl});
  EXPECT_EQ(Clipboard()->GetAsText(), u"Изделие 9\t90\r\nИзделие 10\t100\r\n");
  EXPECT_EQ(data_->RecNo(), 10) << "copying leaves the record where it was";
  // Paste from the current cell on: two lines into two records.
  Key(VK_ESCAPE);
  data_->SetRecNo(20);
  grid_->SetSelectedIndex(Column(u"NAME")->GetIndex());
  // Two values per line, pasted from NAME on, go to NAME and QTY. The two lines fill records 20
  // and 21.
  Clipboard()->SetAsText(u"Втулка\t5\r\nШайба\t6\r\n");
  Key('V', {ssCtrl});
  // Sets the record explicitly, so the check does not depend on where pasting has left the
  // dataset.
  data_->SetRecNo(20);
  EXPECT_EQ(data_->FieldByName(u"NAME")->GetAsString(), u"Втулка");
  EXPECT_EQ(data_->FieldByName(u"QTY")->GetAsInteger(), 5);
  data_->SetRecNo(21);
  EXPECT_EQ(data_->FieldByName(u"NAME")->GetAsString(), u"Шайба");
  // Browse state after the paste: the last record filled was posted too.
  EXPECT_EQ(data_->GetState(), dsBrowse);
}

// Keeps two answers apart. UpdateAction returns whether the grid takes charge of the action, while
// the Enabled property of the action says whether it can be carried out now. Delete, for example,
// is taken but disabled as long as nothing is selected.
TEST_F(DBGridInputTest, StandardEditActionsReachTheFocusedGridForItsEditActionsOnly) {
  auto* copy = new TEditCopy(form_.get());
  auto* del = new TEditDelete(form_.get());
  auto* paste = new TEditPaste(form_.get());
  EXPECT_FALSE(grid_->UpdateAction(copy)) << "EditActions empty: the actions are not the grid's";
  grid_->SetEditActions({geaCopyEh, geaDeleteEh, geaPasteEh});
  ASSERT_TRUE(grid_->Focused());
  EXPECT_TRUE(grid_->UpdateAction(copy));
  EXPECT_TRUE(copy->GetEnabled());
  EXPECT_TRUE(grid_->UpdateAction(del));
  EXPECT_FALSE(del->GetEnabled()) << "nothing selected";
  SetMultiSelect();
  Key(VK_RIGHT, {ssShift});
  ASSERT_EQ(grid_->GetSelection()->GetSelectionType(), gstRectangle);
  // Deleting a rectangle empties cells and so changes records. The right to delete does not cover
  // that; the right to update, given next, does.
  grid_->SetAllowedOperations({alopDeleteEh});
  grid_->UpdateAction(del);
  EXPECT_FALSE(del->GetEnabled()) << "a rectangle is cleared: it needs updating, not deleting";
  grid_->SetAllowedOperations({alopUpdateEh});
  grid_->UpdateAction(del);
  EXPECT_TRUE(del->GetEnabled());
  Clipboard()->SetAsText(u"7");
  // With the right to insert alone, pasting into an existing record is not possible. The same
  // right is enough once the dataset is in a new record.
  grid_->SetAllowedOperations({alopInsertEh});
  grid_->UpdateAction(paste);
  EXPECT_FALSE(paste->GetEnabled());
  data_->Insert();
  grid_->UpdateAction(paste);
  EXPECT_TRUE(paste->GetEnabled()) << "a new record takes a paste without the right to update";
  data_->Cancel();
  // A grid without the focus neither serves nor disables them.
  auto* other = new TEdit(form_.get());
  other->SetParent(form_.get());
  other->SetFocus();
  ProcessPendingEvents();
  EXPECT_FALSE(grid_->UpdateAction(copy));
  EXPECT_FALSE(grid_->ExecuteAction(copy));
}

TEST_F(DBGridInputTest, DeleteKeysDeleteRecordsOnlyWithCtrl) {
  TDBGridOptions o = grid_->GetDBOptions();
  // Without the confirmation the deletion runs through at once, and no dialog waits for an answer
  // in the middle of the test.
  o.Exclude(dgConfirmDelete);
  grid_->SetDBOptions(o);
  data_->SetRecNo(3);
  Key(VK_DELETE);
  EXPECT_EQ(data_->RecordCount(), 100) << "plain Delete changes nothing";
  Key(VK_DELETE, {ssCtrl});
  EXPECT_EQ(data_->RecordCount(), 99);
  // The deleted record was the one with ID 3, so the current record has to be a different one now.
  EXPECT_NE(data_->FieldByName(u"ID")->GetAsInteger(), 3);
  grid_->SetReadOnly(true);
  Key(VK_DELETE, {ssCtrl});
  EXPECT_EQ(data_->RecordCount(), 99) << "a read-only grid deletes nothing";
}

TEST_F(DBGridInputTest, OptionSetsKeepColumnSizingInStepAndRowSelectDropsEditing) {
  // The older option dgColumnResize stands for this pair. Removing it removes both, adding it adds
  // both, and it counts as set only while both are there.
  const TDBGridEhOptions both{dghColumnResize, dghColumnMove};
  TDBGridOptions o = grid_->GetDBOptions();
  o.Exclude(dgColumnResize);
  grid_->SetDBOptions(o);
  EXPECT_FALSE(grid_->GetOptionsEh().Contains(dghColumnResize));
  EXPECT_FALSE(grid_->GetOptionsEh().Contains(dghColumnMove));
  EXPECT_FALSE(grid_->GetGridOptions().Contains(goColSizingEh));
  EXPECT_FALSE(grid_->GetGridOptions().Contains(goColMovingEh));
  o.Include(dgColumnResize);
  grid_->SetDBOptions(o);
  EXPECT_TRUE(grid_->GetGridOptions().Contains(goColSizingEh));
  EXPECT_TRUE(grid_->GetGridOptions().Contains(goColMovingEh));
  // Takes away one half of the pair. Sizing goes on working and moving stops, and dgColumnResize
  // disappears because the pair is no longer complete.
  grid_->SetOptionsEh(grid_->GetOptionsEh() - TDBGridEhOptions{dghColumnMove});
  EXPECT_FALSE(grid_->GetDBOptions().Contains(dgColumnResize));
  EXPECT_TRUE(grid_->GetGridOptions().Contains(goColSizingEh));
  EXPECT_FALSE(grid_->GetGridOptions().Contains(goColMovingEh));
  grid_->SetOptionsEh(grid_->GetOptionsEh() + both);
  EXPECT_TRUE(grid_->GetDBOptions().Contains(dgColumnResize));
  // Row select takes editing away for good.
  grid_->SetDBOptions({dgEditing, dgRowSelect, dgIndicator, dgTitles});
  // Editing and row selection were requested together, and row selection wins. Editing is removed
  // from the stored set, not merely ignored, so it does not come back when row selection is
  // dropped below.
  EXPECT_EQ(grid_->GetDBOptions(), (TDBGridOptions{dgRowSelect, dgIndicator, dgTitles}));
  grid_->SetDBOptions(grid_->GetDBOptions() - TDBGridOptions{dgRowSelect});
  EXPECT_FALSE(grid_->GetDBOptions().Contains(dgEditing));
  EXPECT_FALSE(grid_->GetGridOptions().Contains(goEditingEh));
  // The indicator comes and goes with the same data column current; the two sets mirror it.
  grid_->SetSelectedIndex(Column(u"NAME")->GetIndex());
  // Without the indicator the grid columns move up by one place. The selected index counts data
  // columns and has to stay on NAME.
  grid_->SetDBOptions(grid_->GetDBOptions() - TDBGridOptions{dgIndicator});
  EXPECT_FALSE(grid_->GetIndicatorOptions().Contains(gioShowRowIndicatorEh));
  EXPECT_EQ(grid_->GetSelectedIndex(), Column(u"NAME")->GetIndex());
  // The way back goes through the other option set. Both sets describe the same indicator, so the
  // change has to show in dgIndicator and dghShowRecNo as well.
  grid_->SetIndicatorOptions({gioShowRowIndicatorEh, gioShowRecNoEh});
  EXPECT_TRUE(grid_->GetDBOptions().Contains(dgIndicator));
  EXPECT_TRUE(grid_->GetOptionsEh().Contains(dghShowRecNo));
  EXPECT_EQ(grid_->GetSelectedIndex(), Column(u"NAME")->GetIndex());
  // Lines extended below the data take the painted empty space with them, and bring it back.
  TDBGridLineParamsEh* lines = grid_->GetGridLineParams();
  // A precondition: the extended lines are on by default, so the two steps below are really a
  // removal and a return.
  ASSERT_TRUE(grid_->GetOptionsEh().Contains(dghExtendVertLines));
  grid_->SetOptionsEh(grid_->GetOptionsEh() - TDBGridEhOptions{dghExtendVertLines});
  EXPECT_EQ(lines->GetVertEmptySpaceStyle(), dessNonEh);
  grid_->SetOptionsEh(grid_->GetOptionsEh() + TDBGridEhOptions{dghExtendVertLines});
  EXPECT_EQ(lines->GetVertEmptySpaceStyle(), dessGradiendEh);
}

TEST_F(DBGridInputTest, ScalingKeepsTheSumOfWidthsAndMultiSortOffKeepsTheFirstMarker) {
  grid_->GetColumns()->SetState(csCustomized);
  // A fourth column makes the rounding visible twice. It shows ID a second time, which also proves
  // that scaling goes by column and not by field.
  grid_->GetColumns()->Add()->SetFieldName(u"ID");
  for (Integer i = 0; i < grid_->GetColumns()->GetCount(); ++i)
    grid_->GetColumns()->GetColumn(i)->SetWidth(33);
  // Footer fonts set apart from the grid's scale with it.
  grid_->GetFooterParams()->SetParentFont(false);
  // The sizes are multiples of two so that the factor 3/2 gives whole numbers: 10 becomes 15, 8
  // becomes 12 and 12 becomes 18.
  grid_->GetFooterParams()->GetFont()->SetSize(10);
  Column(u"QTY")->GetFooter()->GetFont()->SetSize(8);
  TColumnFooterEh* second = Column(u"QTY")->GetFooters()->Add();
  second->GetFont()->SetSize(12);
  const Integer nameFooter = Column(u"NAME")->GetFooter()->GetFont()->GetSize();
  // So do the grouping's fonts of their own; one that follows its parent keeps following it.
  TDBGridEhDataGroupsEh* grouping = grid_->GetDataGrouping();
  grouping->GetFont()->SetSize(10);
  TGridDataGroupLevelEh* own = grouping->GetGroupLevels()->Add();
  own->GetFont()->SetSize(8);
  TGridDataGroupFooterEh* ownFooter = own->GetFooters()->Add();
  ownFooter->GetFont()->SetSize(12);
  // This level gets no font of its own. After scaling it must show 15 because its parent does;
  // scaling it as well would detach it or enlarge it twice.
  TGridDataGroupLevelEh* parented = grouping->GetGroupLevels()->Add();
  grid_->ChangeScale(3, 2);
  EXPECT_EQ(grouping->GetFont()->GetSize(), 15);
  EXPECT_EQ(own->GetFont()->GetSize(), 12);
  EXPECT_EQ(ownFooter->GetFont()->GetSize(), 18);
  EXPECT_TRUE(parented->GetParentFont());
  EXPECT_EQ(parented->GetFont()->GetSize(), 15);
  std::vector<Integer> widths;
  for (Integer i = 0; i < grid_->GetColumns()->GetCount(); ++i)
    widths.push_back(grid_->GetColumns()->GetColumn(i)->GetWidth());
  // Four times 33 is 132, which scales to 198, while each column alone would need 49.5. Rounding
  // the running sum gives the borders 50, 99, 149 and 198, so the widths are 50, 49, 50, 49 and no
  // pixel is gained or lost.
  EXPECT_EQ(widths, (std::vector<Integer>{50, 49, 50, 49}));
  EXPECT_EQ(grid_->GetFooterParams()->GetFont()->GetSize(), 15);
  EXPECT_EQ(Column(u"QTY")->GetFooter()->GetFont()->GetSize(), 12);
  EXPECT_EQ(second->GetFont()->GetSize(), 18);
  EXPECT_EQ(Column(u"NAME")->GetFooter()->GetFont()->GetSize(), 15)
      << "a footer without a font of its own follows the footer parameters, from " << nameFooter;
  grid_->SetOptionsEh(grid_->GetOptionsEh() + TDBGridEhOptions{dghMultiSortMarking});
  // QTY is first in the sort order although it stands to the right of NAME. With multi-sort off,
  // the marker with index 1 remains, not the one of the leftmost column.
  Column(u"QTY")->GetTitle()->SetSortMarker(smUpEh);
  Column(u"QTY")->GetTitle()->SetSortIndex(1);
  Column(u"NAME")->GetTitle()->SetSortMarker(smDownEh);
  Column(u"NAME")->GetTitle()->SetSortIndex(2);
  grid_->SetOptionsEh(grid_->GetOptionsEh() - TDBGridEhOptions{dghMultiSortMarking});
  EXPECT_EQ(Column(u"QTY")->GetTitle()->GetSortMarker(), smUpEh);
  EXPECT_EQ(Column(u"NAME")->GetTitle()->GetSortMarker(), smNoneEh);
}

// Adds the menus one by one, from the most general to the most specific. A data cell takes the
// menu of its column, then that of the grid, then the standard one; a title takes its own and then
// the column's.
TEST_F(DBGridInputTest, ACellsMenuIsTheTitlesTheColumnsTheGridsOrTheStandardOne) {
  auto* titleMenu = new TPopupMenu(form_.get());
  auto* columnMenu = new TPopupMenu(form_.get());
  auto* gridMenu = new TPopupMenu(form_.get());
  TColumnEh* name = Column(u"NAME");
  const TCellAreaTypeEh title{hctDataEh, vctTitleEh}, data{hctDataEh, vctDataEh};
  // Column 2 is NAME and row 0 is the title. No menu has been assigned yet, so a title gets none.
  EXPECT_EQ(grid_->GetCellPopupMenu({2, 0}, title, name), nullptr);
  grid_->SetUseIndicatorMenu(true);
  grid_->SetEditActions({geaCutEh, geaCopyEh, geaPasteEh, geaDeleteEh, geaSelectAllEh});
  // With the indicator menu in use and the edit actions allowed, a data cell gets the standard
  // menu even though nobody has assigned one.
  TPopupMenu* standard = grid_->GetCellPopupMenu({2, 1}, data, name);
  ASSERT_NE(standard, nullptr);
  std::vector<String> captions;
  for (Integer i = 0; i < standard->GetItems()->GetCount(); ++i)
    captions.push_back(StripHotkey(standard->GetItems()->GetItem(i)->GetCaption()));
  EXPECT_EQ(captions, (std::vector<String>{u"Видимые столбцы", u"Вырезать", u"Копировать", u"Вставить",
                                           u"Удалить", u"Выбрать все"}));
  EXPECT_TRUE(standard->GetItems()->Find(u"Копировать")->GetEnabled());
  EXPECT_FALSE(standard->GetItems()->Find(u"Удалить")->GetEnabled()) << "nothing is selected";
  // Hiding a column through the menu; the last visible one stays.
  TMenuItem* visibleColumns = standard->GetItems()->Find(u"Видимые столбцы");
  // The submenu lists the columns in order, so item 1 is NAME. A click switches the visibility of
  // that column.
  visibleColumns->GetItem(1)->Click();
  EXPECT_FALSE(name->GetVisible());
  name->SetVisible(true);
  Column(u"ID")->SetVisible(false);
  Column(u"QTY")->SetVisible(false);
  // NAME is the last visible column now, and the same click has to be without effect.
  visibleColumns->GetItem(1)->Click();
  EXPECT_TRUE(name->GetVisible()) << "a grid keeps one column";
  Column(u"ID")->SetVisible(true);
  Column(u"QTY")->SetVisible(true);
  // The center's menu handler builds the standard menu for every grid.
  TDBGridEhCenter* center = GetGlobalGridCenter();
  auto* centerMenu = new TPopupMenu(form_.get());
  center->OnBuildIndicatorTitleMenu = [&](TCustomDBGridEh*, TPopupMenu*& menu) { menu = centerMenu; };
  // The center is shared by all grids and outlives this test. The guard removes the handler even
  // when an assertion leaves the test early, since the handler refers to a local variable.
  auto forget = MakeScopeExit([center] { center->OnBuildIndicatorTitleMenu = nullptr; });
  EXPECT_EQ(grid_->GetCellPopupMenu({2, 1}, data, name), centerMenu);
  center->OnBuildIndicatorTitleMenu = nullptr;
  grid_->SetPopupMenu(gridMenu);
  EXPECT_EQ(grid_->GetCellPopupMenu({2, 1}, data, name), gridMenu);
  name->SetPopupMenu(columnMenu);
  EXPECT_EQ(grid_->GetCellPopupMenu({2, 0}, title, name), columnMenu) << "a title without its own menu";
  name->GetTitle()->SetPopupMenu(titleMenu);
  EXPECT_EQ(grid_->GetCellPopupMenu({2, 0}, title, name), titleMenu);
  EXPECT_EQ(grid_->GetCellPopupMenu({2, 1}, data, name), columnMenu);
  // An OnContextPopup handler that takes the request shows nothing.
  bool asked = false;
  grid_->OnContextPopup = [&](TObject*, TPoint, bool& handled) {
    asked = true;
    handled = true;
  };
  // The message a window gets when the menu is requested. A position of -1 is how Windows reports
  // a request from the keyboard, without a mouse position.
  grid_->Perform(WM_CONTEXTMENU, 0, -1);
  EXPECT_TRUE(asked);
  EXPECT_FALSE(columnMenu->IsOpen());
}

// A menu item of the application's own class that copies itself.
class TInputTestNoteMenuItem : public TMenuItem {
  KIV_CLASS(TInputTestNoteMenuItem, TMenuItem)
 public:
  explicit TInputTestNoteMenuItem(TComponent* owner) : TMenuItem(owner) {}
  // Copies the note and the caption from an item of the same class and leaves everything else
  // alone, so a shortcut or a click handler would not be carried over. Any other source, null
  // included, goes to the base class.
  void Assign(TPersistent* source) override {
    auto* from = dynamic_cast<TInputTestNoteMenuItem*>(source);
    if (!from) return TMenuItem::Assign(source);
    Note = from->Note;
    SetCaption(from->GetCaption());
  }
  String Note;
};

// The shared menu is emptied, then filled with copies of the menu that belongs to the cell. The
// original items stay in their own menu; moving them would leave the grid without a menu the next
// time.
TEST_F(DBGridInputTest, MenusBuiltOnPopupCopyTheCellsMenuIntoTheSharedOneEmptiedFirst) {
  auto* gridMenu = new TPopupMenu(form_.get());
  int printed = 0;
  auto* open = new TMenuItem(gridMenu);
  open->SetCaption(u"Открыть");
  // Items of other classes keep their class: one that cannot assign is copied field by field.
  auto* card = new TMenuItemEh(gridMenu);
  card->SetCaption(u"Карточку");
  open->Add(card);
  auto* noted = new TInputTestNoteMenuItem(gridMenu);
  noted->SetCaption(u"Заметка");
  noted->Note = u"склад";
  open->Add(noted);
  auto* print = new TMenuItem(gridMenu);
  print->SetCaption(u"Печать");
  print->SetShortCut(ShortCut('P', TShiftState{ssCtrl}));
  // Counts the clicks so that the copy can prove it carries the handler of the original.
  print->OnClick = [&](TObject*) { ++printed; };
  gridMenu->GetItems()->Add(open);
  gridMenu->GetItems()->Add(print);
  // An item a form put into the shared menu is taken out by the emptying, never freed.
  TPopupMenuEh* shared = DBGridEhGlobalPopupMenu();
  // Owned by the form, only placed in the shared menu. Emptying has to detach it without freeing
  // it, and reading its caption at the end of the test relies on that.
  auto* foreign = new TMenuItem(form_.get());
  foreign->SetCaption(u"Чужой");
  shared->GetItems()->Add(foreign);

  grid_->SetPopupMenu(gridMenu);
  grid_->SetBuildMenuOnPopup(true);
  const TCellAreaTypeEh data{hctDataEh, vctDataEh};
  TPopupMenu* menu = grid_->GetCellPopupMenu({2, 1}, data, Column(u"NAME"));
  ASSERT_EQ(menu, shared);
  EXPECT_EQ(menu->GetName(), u"DBGridEhGlobalPopupMenu");
  EXPECT_EQ(foreign->GetParent(), nullptr);
  std::vector<String> captions;
  for (Integer i = 0; i < menu->GetItems()->GetCount(); ++i)
    captions.push_back(menu->GetItems()->GetItem(i)->GetCaption());
  // The copies come first, followed by a separator. The foreign item is gone.
  EXPECT_EQ(captions, (std::vector<String>{u"Открыть", u"Печать", u"-"}));
  TMenuItem* copy = menu->GetItems()->GetItem(1);
  EXPECT_NE(copy, print);
  // A new object, but with the shortcut of the original, and its click below runs the original's
  // handler.
  EXPECT_EQ(copy->GetShortCut(), print->GetShortCut());
  copy->Click();
  EXPECT_EQ(printed, 1);
  ASSERT_EQ(menu->GetItems()->GetItem(0)->GetCount(), 2);
  TMenuItem* cardCopy = menu->GetItems()->GetItem(0)->GetItem(0);
  EXPECT_EQ(cardCopy->GetCaption(), u"Карточку");
  EXPECT_NE(dynamic_cast<TMenuItemEh*>(cardCopy), nullptr);
  auto* notedCopy = dynamic_cast<TInputTestNoteMenuItem*>(menu->GetItems()->GetItem(0)->GetItem(1));
  ASSERT_NE(notedCopy, nullptr);
  EXPECT_EQ(notedCopy->Note, u"склад") << "copied by its own Assign";
  // The copy belongs to the shared menu, so its life does not depend on the menu it was copied
  // from.
  EXPECT_EQ(notedCopy->GetOwner(), menu);
  EXPECT_EQ(gridMenu->GetItems()->GetCount(), 2) << "the source menu keeps its items";

  // A second grid without a menu of its own leaves none of the first grid's items behind.
  TDataSource* otherSource = nullptr;
  // Another grid over the same dataset, which uses the same shared menu. Its build must start by
  // removing the copies made for the first grid.
  auto* other = ShowGridOver<TDBGridEh>(form_.get(), data_, &otherSource);
  other->SetBuildMenuOnPopup(true);
  other->SetUseIndicatorMenu(true);
  TPopupMenu* second = other->GetCellPopupMenu({1, 1}, data, other->GetColumns()->GetColumn(0));
  ASSERT_EQ(second, shared);
  EXPECT_EQ(second->GetItems()->Find(u"Печать"), nullptr);
  EXPECT_NE(second->GetItems()->Find(u"Видимые столбцы"), nullptr);
  EXPECT_EQ(foreign->GetCaption(), u"Чужой");
}

// Tracks two things separately: the cell under the mouse, and the part of the cell under it. A
// value of 1 means the check box and -1 means none, and the box can light up while the cell stays
// the same.
TEST_F(DBGridInputTest, TheRowSelectCheckBoxLightsUpUnderTheMouseAndLeavingForgetsTheHotCell) {
  grid_->SetIndicatorOptions({gioShowRowIndicatorEh, gioShowRowselCheckboxesEh});
  grid_->SetOptionsEh(grid_->GetOptionsEh() + TDBGridEhOptions{dghHotTrack});
  ProcessPendingEvents();
  const Integer row = RowOf(3);
  const TRect r = static_cast<TCustomGridEh*>(grid_)->CellRect(0, row);
  // The middle of a check box that ends 11 pixels before the right edge of the cell. The second
  // point, three pixels from the edge, lies beside the box but in the same cell.
  const TPoint onBox(r.Right - 11 - TCustomDBGridEh::RowselCheckboxesWidth / 2, r.Top + r.Height() / 2);
  const TPoint offBox(r.Right - 3, r.Top + r.Height() / 2);
  SendMouseMove(grid_, offBox);
  EXPECT_EQ(grid_->GetHotTrackCell(), (TGridCoord{0, row}));
  EXPECT_EQ(grid_->GetHotTrackEditButton(), -1);
  SendMouseMove(grid_, onBox);
  EXPECT_EQ(grid_->GetHotTrackCell(), (TGridCoord{0, row})) << "the box is inside the hot cell";
  EXPECT_EQ(grid_->GetHotTrackEditButton(), 1);
  // Off the box and onto it once more within one cell: the hot button has to be updated although
  // the hot cell does not change.
  SendMouseMove(grid_, offBox);
  EXPECT_EQ(grid_->GetHotTrackEditButton(), -1);
  SendMouseMove(grid_, onBox);
  EXPECT_EQ(grid_->GetHotTrackEditButton(), 1);
  SendMouseMove(grid_, Centre(2, row));
  EXPECT_EQ(grid_->GetHotTrackEditButton(), -1) << "a move to another cell clears the hot button";
  EXPECT_EQ(grid_->GetHotTrackCell(), (TGridCoord{2, row}));
  grid_->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(grid_->GetHotTrackCell(), (TGridCoord{-1, -1}));
  // Without the check boxes the indicator has no hot button.
  grid_->SetIndicatorOptions({gioShowRowIndicatorEh});
  SendMouseMove(grid_, onBox);
  // Sent twice on purpose: the first move enters the cell, the second takes place inside a cell
  // that is already hot.
  SendMouseMove(grid_, onBox);
  EXPECT_EQ(grid_->GetHotTrackEditButton(), -1);
}

// A picker list closes its dataset from a double click: the cell under the mouse is gone when the mouse
// leaves, and the grid must not draw it again.
TEST_F(DBGridInputTest, LeavingAfterTheDatasetClosedUnderTheHotCellForgetsIt) {
  grid_->SetOptionsEh(grid_->GetOptionsEh() + TDBGridEhOptions{dghHotTrack});
  ProcessPendingEvents();
  // Computed while the dataset is open, because the helper needs the current record.
  const Integer row = RowOf(8);
  SendMouseMove(grid_, Centre(2, row));
  ASSERT_EQ(grid_->GetHotTrackCell(), (TGridCoord{2, row}));
  data_->Close();
  ProcessPendingEvents();
  // Makes sure that the case is the intended one: the grid has fewer rows now, and the hot cell
  // lies beyond the last of them.
  ASSERT_LT(grid_->GetRowCount() + grid_->GetContraRowCount(), row + 1);
  grid_->Perform(CM_MOUSELEAVE, 0, 0);
  ProcessPendingEvents();
  EXPECT_EQ(grid_->GetHotTrackCell(), (TGridCoord{-1, -1}));
}

TEST_F(DBGridInputTest, TheWheelScrollsAnOpenPickListInsteadOfTheRecords) {
  TColumnEh* name = Column(u"NAME");
  String entries;
  // Forty entries, one per line, are more than the open list shows at once, so the wheel has
  // something to scroll.
  for (int i = 1; i <= 40; ++i) entries += u"Вариант " + IntToStr(i) + u"\n";
  name->GetPickList()->SetText(entries);
  grid_->SetSelectedField(name->GetField());
  Key(VK_F2);
  // The pick list belongs to this editor class, hence the checked cast.
  auto* editor = dynamic_cast<TDBAxisGridInplaceEdit*>(grid_->GetInplaceEditor());
  ASSERT_NE(editor, nullptr);
  editor->DropDown();
  ASSERT_TRUE(editor->GetListVisible());
  auto* list = editor->GetPickList()->GetListGrid();
  const Integer listTop = list->GetTopRow();
  const Integer recNo = data_->RecNo();
  // A turn of -120 is one notch towards the user. The grid reports it as handled, although it was
  // the list that scrolled.
  EXPECT_TRUE(grid_->DoMouseWheel({}, -120, Centre(2, grid_->GetRow())));
  EXPECT_GT(list->GetTopRow(), listTop);
  EXPECT_EQ(data_->RecNo(), recNo);
  editor->CloseUp(false);
  ASSERT_FALSE(editor->GetListVisible());
  grid_->DoMouseWheel({}, -120, Centre(2, grid_->GetRow()));
  EXPECT_NE(data_->RecNo(), recNo) << "with the list closed the wheel moves the record";
}

// Goes through three sizes: a taller form, a taller form during an update, and a narrower one with
// fitted columns. After the first two the rows are compared with their records, since newly added
// rows must have been read and not merely counted.
TEST_F(DBGridInputTest, ResizingTheGridRefitsAutomaticWidthsAndShowsAsManyRecordsAsFit) {
  const Integer rows = grid_->GetRowCount();
  // Room for ten more rows is added, but nine are enough for the check, because lines between the
  // rows and a partly visible row may use up some of it.
  form_->SetHeight(form_->GetHeight() + 10 * grid_->GetDefaultRowHeight());
  ProcessPendingEvents();
  EXPECT_GE(grid_->GetRowCount(), rows + 9) << "a taller grid reads more records";
  ExpectRowsShowTheirRecords(grid_, data_);

  // A size that comes while an update holds the grid is taken when the update ends.
  const Integer lockedRows = grid_->GetRowCount();
  grid_->BeginUpdate();
  // The row count must not react yet. The new height is remembered and taken into account by
  // EndUpdate, without a further resize.
  form_->SetHeight(form_->GetHeight() + 5 * grid_->GetDefaultRowHeight());
  ProcessPendingEvents();
  EXPECT_EQ(grid_->GetRowCount(), lockedRows) << "the rows wait for the update's end";
  grid_->EndUpdate();
  EXPECT_GE(grid_->GetRowCount(), lockedRows + 4);
  ExpectRowsShowTheirRecords(grid_, data_);

  grid_->SetAutoFitColWidths(true);
  ProcessPendingEvents();
  // Adds up the widths of all grid columns, the indicator included, so the sum can be compared
  // with the client width.
  const auto dataWidth = [&] {
    Integer sum = 0;
    for (Integer c = 0; c < grid_->GetColCount(); ++c) sum += grid_->GetColWidths(c);
    return sum;
  };
  const Integer before = dataWidth();
  form_->SetWidth(form_->GetWidth() - 150);
  ProcessPendingEvents();
  // The form has lost 150 pixels, and the columns have to give up more than 100 of them; the
  // margin allows for rounding and minimum widths.
  EXPECT_LT(dataWidth(), before - 100) << "the columns shrink with the grid";
  EXPECT_LE(dataWidth(), grid_->GetClientWidth());
}

}  // namespace

namespace {

// Widths fitted by a double click on a title border, live sizing, pressed titles and the value of the
// record above, over the same hundred records.
class DBGridInputWidthsTest : public DBGridInputTest {
 protected:
  // Switches one extended option on or off and leaves the others. Events are handled at once,
  // because some options change the layout the next click relies on.
  void SetOptionEh(TDBGridEhOption option, bool on) {
    TDBGridEhOptions o = grid_->GetOptionsEh();
    if (on)
      o.Include(option);
    else
      o.Exclude(option);
    grid_->SetOptionsEh(o);
    ProcessPendingEvents();
  }
  // The title cell of a field in client coordinates, measured afresh on every call. Tests that
  // change widths must call it again, or keep the old rectangle on purpose.
  TRect Title(const String& field) {
    return static_cast<TCustomGridEh*>(grid_)->CellRect(grid_->DataColToGridCol(Column(field)->GetIndex()),
                                                        0);
  }
};

// Makes the same double click without and with the option. Without it the width stays and the grid
// reports a double click; with it the width is fitted and the event does not fire.
TEST_F(DBGridInputWidthsTest, ADoubleClickOnATitleBorderFitsTheWidthsAndRaisesNoDoubleClick) {
  Integer doubleClicks = 0;
  grid_->OnDblClick = [&](TObject*) { ++doubleClicks; };
  TColumnEh* name = Column(u"NAME");
  name->SetWidth(30);
  ProcessPendingEvents();
  data_->SetRecNo(40);
  ProcessPendingEvents();
  SendDblClick(grid_, TPoint(Title(u"NAME").Right - 1, Title(u"NAME").Top + 3));
  ProcessPendingEvents();
  EXPECT_EQ(name->GetWidth(), 30) << "fitting waits for its option";
  EXPECT_EQ(doubleClicks, 1);
  SetOptionEh(dghDblClickOptimizeColWidth, true);
  SendDblClick(grid_, TPoint(Title(u"NAME").Right - 1, Title(u"NAME").Top + 3));
  ProcessPendingEvents();
  const Integer fitted = name->GetWidth();
  // The widest text belongs to record 100, far from the visible rows around record 40. Fitting has
  // to walk through the records and then return to 40.
  EXPECT_GT(fitted, 60) << "\"Изделие 100\" is read, not only the records on the screen";
  EXPECT_EQ(doubleClicks, 1) << "a fitting double click is no double click of the grid";
  EXPECT_EQ(data_->RecNo(), 40) << "the record comes back";
  EXPECT_EQ(data_->GetState(), dsBrowse);
  SendDblClick(grid_, Centre(grid_->DataColToGridCol(0), RowOf(41)));
  ProcessPendingEvents();
  EXPECT_EQ(doubleClicks, 2);

  // Fewer records read give a narrower width; a maximum width caps it.
  grid_->OptimizeColsWidth({name}, 9, 0);
  // With nine records read the widest text is "Изделие 9", three characters long in its number
  // before and one now.
  EXPECT_LT(name->GetWidth(), fitted) << "\"Изделие 9\" is narrower";
  name->SetMaxWidth(40);
  grid_->OptimizeColsWidth({name}, -1, 0);
  EXPECT_EQ(name->GetWidth(), 40);
  // The double click on the data cell moved the record to 41, and neither of the two fittings may
  // leave the dataset elsewhere.
  EXPECT_EQ(data_->RecNo(), 41);
}

TEST_F(DBGridInputWidthsTest, FittingWhileARecordIsEditedLeavesTheRecordHalfEdited) {
  TColumnEh* name = Column(u"NAME");
  name->SetWidth(30);
  data_->SetRecNo(5);
  ProcessPendingEvents();
  data_->Edit();
  // A long text that has not been posted. Reading other records would force the dataset to leave
  // this one, so fitting must make do with the rows on the screen.
  data_->FieldByName(u"NAME")->SetAsString(u"Изделие правленое дл");
  SetOptionEh(dghDblClickOptimizeColWidth, true);
  SendDblClick(grid_, TPoint(Title(u"NAME").Right - 1, Title(u"NAME").Top + 3));
  ProcessPendingEvents();
  EXPECT_EQ(data_->GetState(), dsEdit) << "nothing is posted";
  EXPECT_EQ(data_->RecNo(), 5);
  EXPECT_EQ(data_->FieldByName(u"NAME")->GetAsString(), u"Изделие правленое дл");
  EXPECT_GT(name->GetWidth(), 60) << "the rows on the screen are measured, the edited text too";
  data_->Cancel();
}

TEST_F(DBGridInputWidthsTest, WithTracingTheWidthFollowsTheMouseBeforeTheRelease) {
  SetOptionEh(dghTraceColSizing, true);
  const TRect qty = Title(u"QTY");
  SendMouseDown(grid_, mbLeft, TPoint(qty.Right - 1, qty.Top + 3));
  SendMouseMove(grid_, TPoint(qty.Right + 30, qty.Top + 3), {ssLeft});
  // No release and no event handling in between: the width has changed during the mouse move
  // itself.
  EXPECT_NEAR(Column(u"QTY")->GetWidth(), qty.Width() + 30, 2) << "the column is sized while the mouse moves";
  // The move back to 10 pixels is measured from the width at the press. The result is the old
  // width plus 10, not plus 40.
  SendMouseMove(grid_, TPoint(qty.Right + 10, qty.Top + 3), {ssLeft});
  EXPECT_NEAR(Column(u"QTY")->GetWidth(), qty.Width() + 10, 2);
  SendMouseUp(grid_, mbLeft, TPoint(qty.Right + 10, qty.Top + 3));
  ProcessPendingEvents();
  EXPECT_NEAR(Column(u"QTY")->GetWidth(), qty.Width() + 10, 2);
  EXPECT_EQ(grid_->GetGridState(), gsNormalEh);
  EXPECT_EQ(GetCaptureControl(), nullptr);
  // Narrowed past its left edge the column's cell keeps one pixel: its line, the width beside it none.
  const TRect now = Title(u"QTY");
  SendMouseDown(grid_, mbLeft, TPoint(now.Right - 1, now.Top + 3));
  // Twenty pixels beyond the left edge would mean a negative width. The cell stops at one pixel,
  // which is the column line, and the column itself at zero.
  SendMouseMove(grid_, TPoint(now.Left - 20, now.Top + 3), {ssLeft});
  SendMouseUp(grid_, mbLeft, TPoint(now.Left - 20, now.Top + 3));
  ASSERT_TRUE(grid_->GetDBOptions().Contains(dgColLines));
  EXPECT_EQ(grid_->GetColWidths(grid_->DataColToGridCol(Column(u"QTY")->GetIndex())), 1);
  EXPECT_EQ(Column(u"QTY")->GetWidth(), 0);
}

TEST_F(DBGridInputWidthsTest, APressedTitleIsDownOnlyWhileTheMouseStaysOverIt) {
  // With moving switched off, a press followed by a mouse move cannot turn into dragging the
  // column, and the pressed state can be watched alone.
  SetOptionEh(dghColumnMove, false);
  Column(u"NAME")->GetTitle()->SetTitleButton(true);
  const TPoint name = Centre(grid_->DataColToGridCol(Column(u"NAME")->GetIndex()), 0);
  SendMouseDown(grid_, mbLeft, name);
  EXPECT_TRUE(grid_->GetTitlePressed());
  EXPECT_EQ(grid_->GetPressedDataCol(), Column(u"NAME")->GetIndex());
  EXPECT_EQ(grid_->GetPressedTitleCell().X, grid_->DataColToGridCol(Column(u"NAME")->GetIndex()))
      << "painting draws the pressed cell down";
  // Sixty pixels lower the mouse is over the rows. The title comes up but the press is not
  // forgotten: returning with the button held pushes it down again.
  SendMouseMove(grid_, TPoint(name.X, name.Y + 60), {ssLeft});
  EXPECT_FALSE(grid_->GetTitlePressed()) << "off the title it shows up";
  EXPECT_EQ(grid_->GetPressedTitleCell().X, -1);
  SendMouseMove(grid_, name, {ssLeft});
  EXPECT_TRUE(grid_->GetTitlePressed());
  SendMouseUp(grid_, mbLeft, name);
  EXPECT_FALSE(grid_->GetTitlePressed());
  EXPECT_EQ(grid_->GetPressedTitleCell().X, -1);
  // A title that is no button is never down.
  Column(u"NAME")->GetTitle()->SetTitleButton(false);
  SendMouseDown(grid_, mbLeft, name);
  EXPECT_FALSE(grid_->GetTitlePressed());
  SendMouseUp(grid_, mbLeft, name);
}

// Takes the value of the current column from the record above: record 10 gets the name of 9, and
// 21 gets the QTY of 20, which is 200. On the first record and in a read-only column the key must
// not even start an edit.
TEST_F(DBGridInputWidthsTest, CtrlQuoteCopiesTheValueOfTheRecordAboveFromTheGridOrItsEditor) {
  const Word quote = 0xDE;
  grid_->SetSelectedIndex(Column(u"NAME")->GetIndex());
  Key(quote, {ssCtrl});
  EXPECT_EQ(data_->GetState(), dsBrowse) << "the first record has none above";
  data_->SetRecNo(10);
  ProcessPendingEvents();
  Key(quote, {ssCtrl});
  EXPECT_EQ(data_->GetState(), dsEdit);
  EXPECT_EQ(data_->FieldByName(u"NAME")->GetAsString(), u"Изделие 9");
  EXPECT_TRUE(grid_->InplaceEditorVisible());
  data_->Post();
  // From the open editor the key reaches the grid and never the text.
  data_->SetRecNo(21);
  grid_->SetSelectedIndex(Column(u"QTY")->GetIndex());
  ProcessPendingEvents();
  Key(VK_F2);
  ASSERT_TRUE(grid_->InplaceEditorVisible());
  // Sent to the inner control of the editor, which has to pass the key on. NAME is checked as
  // well, to show that only the current column was copied.
  SendKey(grid_->GetInplaceEditor()->GetEditCoreControl(), quote, {ssCtrl});
  ProcessPendingEvents();
  EXPECT_EQ(data_->FieldByName(u"QTY")->GetAsInteger(), 200);
  EXPECT_EQ(data_->FieldByName(u"NAME")->GetAsString(), u"Изделие 21");
  data_->Cancel();
  // A read-only column keeps its value.
  Column(u"QTY")->SetReadOnly(true);
  data_->SetRecNo(30);
  ProcessPendingEvents();
  Key(quote, {ssCtrl});
  EXPECT_EQ(data_->FieldByName(u"QTY")->GetAsInteger(), 300);
  EXPECT_EQ(data_->GetState(), dsBrowse);
}

// A column's cell buttons name the data grid and the column to their handlers, also after a copy.
TEST_F(DBGridInputWidthsTest, AColumnsCellButtonTellsItsHandlersTheGridAndTheColumn) {
  TColumnEh* name = Column(u"NAME");
  TDBGridCellButtonEh* button = name->GetDBGridCellButtons()->Add();
  button->SetShortCut(ShortCut('B', TShiftState{ssCtrl}));
  std::vector<TDBGridCellButtonEh*> clicked;
  // The button passed in is asked for its column, so the same handler serves the original on NAME
  // and the copy on QTY.
  button->OnMouseClick = [&](TCustomDBGridEh* grid, TColumnEh* column, TDBGridCellButtonEh* b, TMouseButton,
                             TShiftState, TPoint, TCellButtonMouseParamsEh*, bool&) {
    EXPECT_EQ(grid, grid_);
    EXPECT_EQ(column, b->GetColumn());
    clicked.push_back(b);
  };
  bool enabled = true;
  button->OnGetEnabledState = [&](TCustomDBGridEh*, TColumnEh*, TDBGridCellButtonEh*, bool& e) {
    e = enabled;
  };
  grid_->SetSelectedIndex(name->GetIndex());
  Key('B', {ssCtrl});
  // Must hold before the list is used further; the check with back() below needs at least one
  // entry.
  ASSERT_EQ(clicked, (std::vector<TDBGridCellButtonEh*>{button}));
  enabled = false;
  EXPECT_FALSE(button->GetEnabledState());

  TColumnEh* qty = Column(u"QTY");
  TDBGridCellButtonEh* copy = qty->GetDBGridCellButtons()->Add();
  // Takes over the shortcut and both handlers but not the column: the copy has to report QTY.
  copy->Assign(button);
  enabled = true;
  grid_->SetSelectedIndex(qty->GetIndex());
  Key('B', {ssCtrl});
  EXPECT_EQ(clicked.back(), copy) << "the copy's handler hears of the copy";
}

TEST_F(DBGridInputWidthsTest, ACellButtonsShortCutPressesItAndTakesTheKey) {
  TCellButtonEh* button = Column(u"NAME")->GetCellButtons()->Add();
  button->SetShortCut(ShortCut('B', TShiftState{ssCtrl}));
  // Counts the presses. The shortcut works while NAME is the current column and does nothing from
  // QTY, which has no such button.
  Integer clicks = 0;
  button->OnMouseClick = [&](TCustomDBAxisGridEh*, TAxisBarEh* bar, TCellButtonEh*, TMouseButton, TShiftState,
                             TPoint, TCellButtonMouseParamsEh*, bool&) {
    EXPECT_EQ(bar, Column(u"NAME"));
    ++clicks;
  };
  grid_->SetSelectedIndex(Column(u"NAME")->GetIndex());
  Key('B', {ssCtrl});
  EXPECT_EQ(clicks, 1);
  grid_->SetSelectedIndex(Column(u"QTY")->GetIndex());
  Key('B', {ssCtrl});
  EXPECT_EQ(clicks, 1) << "only the current column's buttons";
}

}  // namespace

namespace {
// A data-set action: it works on any data source, as the class library's record actions do.
class TRecordCountAction : public TCustomAction {
 public:
  explicit TRecordCountAction(TComponent* owner) : TCustomAction(owner) {}
  // Accepts any data source and nothing else. The cast in ExecuteTarget is unchecked and relies on
  // this answer having been given first.
  bool HandlesTarget(TObject* target) override { return dynamic_cast<TDataSource*>(target) != nullptr; }
  void ExecuteTarget(TObject* target) override {
    // Records the number of records as proof that the action ran on the right dataset: 100 for the
    // one of the fixture.
    executed = static_cast<TDataSource*>(target)->GetDataSet()->RecordCount();
  }
  void UpdateTarget(TObject*) override { updated = true; }
  Integer executed = 0;
  bool updated = false;
};
// Right to left a cell's buttons are shown mirrored: a press on each button where it is drawn is that
// button's, in a cell whose left and right buttons trade sides.
TEST_F(DBGridInputTest, RightToLeftAPressOnACellButtonIsTheButtonDrawnThere) {
  TColumnEh* qty = Column(u"QTY");
  qty->SetWidth(140);
  std::vector<String> clicked;
  // Adds a button that writes its name to the list. The name is captured by value, because the
  // parameter is gone by the time of the click, while the list is captured by reference.
  const auto add = [&](TEditButtonHorzPlacementEh placement, const String& name) {
    TCellButtonEh* b = qty->GetCellButtons()->Add();
    b->SetStyle(ebsEllipsisEh);
    b->SetHorzPlacement(placement);
    b->OnClick = [&clicked, name](TObject*, bool& handled) {
      clicked.push_back(name);
      handled = true;
    };
    return b;
  };
  TCellButtonEh* left = add(ebhpLeftEh, u"left");
  TCellButtonEh* right = add(ebhpRightEh, u"right");
  const Integer col = grid_->DataColToGridCol(qty->GetIndex());
  const Integer row = RowOf(data_->RecNo()) + 1;
  for (const bool rtl : {false, true}) {
    // Both directions go through the same loop, so the plain order serves as the control for the
    // mirrored one.
    grid_->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
    grid_->Invalidate();
    ProcessPendingEvents();
    const TRect cell = grid_->CellRect(col, row, true);
    for (TCellButtonEh* button : {left, right}) {
      // The place box gives the rectangle relative to the cell and unmirrored, the same in both
      // directions.
      const TRect laid = grid_->GetCellPlaceBox(col, row)->FindChildBoxByControl(button)->GetCtrlClientRect();
      // A point 3 pixels inside the button's leading edge, as the mirrored cell shows it.
      const Integer x = rtl ? cell.Right - 1 - (laid.Left + 3) : cell.Left + laid.Left + 3;
      const TPoint at(x, cell.Top + laid.Top + laid.Height() / 2);
      clicked.clear();
      Click(at);
      const String expected = button == left ? u"left" : u"right";
      // Exactly one entry with the expected name: neither the other button nor a second press is
      // accepted.
      EXPECT_EQ(clicked, std::vector<String>{expected})
          << (rtl ? "right to left, " : "left to right, ") << StringToUtf8(expected);
    }
  }
}

}  // namespace

// Gives the focus to another control first. Edit actions would be declined in this situation, but
// an action on data is meant for the data source and has to get through.
TEST_F(DBGridInputTest, DataSetActionsGoToTheDataSourceEvenWhenTheGridIsNotFocused) {
  auto* action = new TRecordCountAction(form_.get());
  auto* other = new TEdit(form_.get());
  other->SetParent(form_.get());
  other->SetFocus();
  ProcessPendingEvents();
  EXPECT_TRUE(grid_->UpdateAction(action));
  EXPECT_TRUE(action->updated);
  EXPECT_TRUE(grid_->ExecuteAction(action));
  EXPECT_EQ(action->executed, 100);
}

TEST_F(DBGridInputTest, DeletingASelectionAsksInRussianWhatGoes) {
  SetMultiSelect();
  grid_->SetEditActions({geaDeleteEh});
  struct Case {
    // Makes the selection for one case. The three kinds lead to three different questions: cells
    // are cleared, a number of records is deleted, or all of them.
    std::function<void()> select;
    String question;
  };
  const Case cases[] = {
      {[&] { Key(VK_RIGHT, {ssShift}); }, u"Очистить выделенные ячейки?"},
      {[&] {
         // Selects the current record, moves on and selects the next one, which gives the 2 in the
         // question.
         grid_->GetSelectedRows()->SetCurrentRowSelected(true);
         data_->Next();
         grid_->GetSelectedRows()->SetCurrentRowSelected(true);
       },
       u"Удалить 2 выбранных записей?"},
      {[&] { grid_->GetSelection()->SelectAll(); }, u"Удалить все записи?"},
  };
  for (const Case& c : cases) {
    grid_->GetSelection()->Clear();
    c.select();
    // Answers the dialog with Cancel and keeps its text, so DeleteSelection does not wait for a
    // user. It is created anew for each case, so its count starts at zero.
    TDialogRecorder answers(TDialogAnswer::Button(mrCancel));
    grid_->DeleteSelection();
    // Has to be one before Last() is read.
    ASSERT_EQ(answers.Count(), 1) << StringToUtf8(c.question);
    EXPECT_EQ(answers.Last().Text, c.question);
    EXPECT_EQ(data_->RecordCount(), 100) << "a cancelled question changes nothing";
    EXPECT_FALSE(data_->FieldByName(u"NAME")->IsNull());
  }
}

TEST_F(DBGridInputTest, TheIndicatorTitleButtonOpensTheStandardMenuWithTheFormsItemsUnderTheCell) {
  SetMultiSelect();
  grid_->SetEditActions({geaCopyEh, geaSelectAllEh});
  auto* formMenu = new TPopupMenu(form_.get());
  auto* refresh = new TMenuItem(formMenu);
  refresh->SetCaption(u"Обновить");
  formMenu->GetItems()->Add(refresh);
  grid_->GetIndicatorTitle()->SetDropdownMenu(formMenu);
  grid_->GetIndicatorTitle()->SetTitleButton(true);
  std::vector<String> captions;
  bool down = false;
  // Has to be set up before the click, because the click does not return while the menu is open.
  // It notes what is shown, and by closing the menu it lets the click finish.
  TLater look([&] {
    // The standard menu is the one all grids share, kept by the screen.
    auto* menu = dynamic_cast<TPopupMenu*>(Screen->FindComponent(u"DBGridEhIndicatorTitlePopupMenu"));
    // The menu is looked up by name and may be missing. The loop then does nothing, and the
    // assertion on the captions reports it.
    for (Integer i = 0; menu && i < menu->GetItems()->GetCount(); ++i)
      captions.push_back(StripHotkey(menu->GetItems()->GetItem(i)->GetCaption()));
    down = grid_->GetIndicatorTitle()->GetDown();
    CloseOpenMenus();
  });
  Click(Centre(0, 0));
  EXPECT_TRUE(down) << "the button is held while its menu is open";
  EXPECT_FALSE(grid_->GetIndicatorTitle()->GetDown());
  ASSERT_FALSE(captions.empty());
  EXPECT_EQ(captions.back(), u"Обновить") << "the form's items follow the standard ones";
  // The separator stands directly before the item of the form, after the standard ones.
  EXPECT_EQ(captions[captions.size() - 2], u"-");
  EXPECT_EQ(grid_->GetSelection()->GetSelectionType(), gstNon) << "a press on the button selects nothing";
}

TEST_F(DBGridInputTest, ContraColumnsMustLeaveAScrollableColumn) {
  struct Case {
    Integer count;
    const char* error;
  };
  // The grid has three columns, so a count of 3 or more would leave none to scroll, while 2 leaves
  // one. A negative count is refused for a different reason and with a different message.
  for (const Case& c : {Case{-1, "Grid index out of range"},
                        Case{3, "Contra column count must be less than scrollable column count"},
                        Case{7, "Contra column count must be less than scrollable column count"}}) {
    try {
      grid_->SetContraColCountProp(c.count);
      // Reached only if no exception came, which is a failure in itself.
      ADD_FAILURE() << c.count << " was taken";
    } catch (const EInvalidGridOperationEh& e) {
      EXPECT_EQ(StringToUtf8(e.Message()), c.error);
    }
    // A refused count must not be stored, not even in part: the value stays at the initial zero.
    EXPECT_EQ(grid_->GetContraColCountProp(), 0);
  }
  grid_->SetContraColCountProp(2);
  EXPECT_EQ(grid_->GetContraColCountProp(), 2);
}

TEST_F(DBGridInputTest, SizingAColumnTheGridMadeWritesTheFieldsDisplayWidth) {
  TField* name = data_->FieldByName(u"NAME");
  // The display width comes from the size of 20 in the field definition. It is counted in
  // characters, the column width in pixels.
  ASSERT_EQ(name->GetDisplayWidth(), 20);
  Column(u"NAME")->SetWidth(60);
  EXPECT_LT(name->GetDisplayWidth(), 20) << "a narrower column narrows the field";
  EXPECT_GT(name->GetDisplayWidth(), 0);
  // The column is measured again from the whole number of characters written to the field, so the
  // result can differ from the 60 pixels asked for.
  EXPECT_NEAR(Column(u"NAME")->GetWidth(), 60, 10) << "the width follows the field it wrote";
  const Integer written = name->GetDisplayWidth();
  grid_->SetUpdateFields(false);
  // Far wider than before, so a display width written in spite of the switch could not go
  // unnoticed.
  Column(u"NAME")->SetWidth(300);
  EXPECT_EQ(name->GetDisplayWidth(), written) << "a grid told not to keeps the field as it is";
}
