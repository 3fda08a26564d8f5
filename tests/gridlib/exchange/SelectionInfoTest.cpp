// The selection aggregates line over an in-memory table: the five values of a block, text cells only
// counted, dates as numbers, gone bookmarks adding nothing, and the value under the mouse found where
// the centred line shows it.
#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "gridlib/exchange/DBGridEhToolCtrls.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/controls/Clipbrd.h"
#include "tests/gridlib/exchange/ExchangeTestSupport.h"

namespace {

// Puts a four-row in-memory table under a second grid and points grid_ at that one, so the tests
// read table_ through grid_. Columns are addressed by index in field order: N is 0, NAME 1, HIDDEN
// 2 and DAY 3. NavigatorTest builds on the same rows, so changing a value here shifts the sums,
// counts and record numbers expected in both fixtures.
class SelectionInfoTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    InitializeMemTableEh();
    table_ = new TMemTableEh(form_.get());
    table_->GetFieldDefs()->Add(u"N", ftInteger);
    table_->GetFieldDefs()->Add(u"NAME", ftString, 20);
    table_->GetFieldDefs()->Add(u"HIDDEN", ftInteger);
    table_->GetFieldDefs()->Add(u"DAY", ftDate);
    table_->CreateDataSet();
    // N has one Null and NAME one empty string, so each of these columns holds three filled cells
    // out of four. That lets the tests tell a count of values from a count of rows.
    const struct {
      Variant n;
      const Char* name;
      int hidden;
      int day;
    } rows[] = {{1, u"а", 100, 45000},
                {2, u"", 200, 45001},
                {4, u"в", 300, 45002},
                {Variant::Null(), u"г", 400, 45003}};
    for (const auto& r : rows) {
      table_->Append();
      table_->FieldByName(u"N")->SetValue(r.n);
      table_->FieldByName(u"NAME")->SetAsString(r.name);
      table_->FieldByName(u"HIDDEN")->SetAsInteger(r.hidden);
      table_->FieldByName(u"DAY")->SetAsDateTime(r.day);
      table_->Post();
    }
    grid_ = ShowGrid(table_, alBottom);
    // Hiding the column leaves it in the collection, so DAY is still column 3, and a block from
    // column 1 to 2 spans a column that is not shown.
    grid_->GetColumns()->GetColumn(2)->SetVisible(false);
  }
  // Turns the aggregates into text for one comparison of the whole array. A Null gets its own
  // mark, so "no such value" can't pass for an empty string.
  static std::vector<String> Texts(const TAggrResultArr& values) {
    std::vector<String> out;
    for (const Variant& v : values) out.push_back(v.IsNull() ? u"<null>" : VarToStr(v));
    return out;
  }
  TMemTableEh* table_ = nullptr;
};

// SelectBlock takes the first and last column, counted from 0, and then the first and last row,
// counted from 1. The results come in the order sum, count, average, minimum, maximum.
TEST_F(SelectionInfoTest, AggregatesOfBlocksColumnsAndRows) {
  // Numbers 1, 2, 4 and a Null in the first column.
  SelectBlock(grid_, 0, 0, 1, 4);
  // The Null row is left out of the count as well as the sum: 1 + 2 + 4 = 7 over 3 cells, not 4.
  // The average is expected as the text of the same Variant division, so no rounded literal has to
  // match it.
  EXPECT_EQ(Texts(GetGridAggrInfo(grid_)),
            (std::vector<String>{u"7", u"3", VarToStr(Variant(7.0) / Variant(3)), u"1", u"4"}));
  // Text cells: only the count of non-empty ones; the hidden column inside the block is not read.
  SelectBlock(grid_, 1, 2, 1, 4);
  EXPECT_EQ(Texts(GetGridAggrInfo(grid_)),
            (std::vector<String>{u"<null>", u"3", u"<null>", u"<null>", u"<null>"}));
  // Dates are numbers.
  grid_->GetSelection()->GetColumns()->Select(grid_->GetColumns()->GetColumn(3), false);
  // Whole days 45000 + 45001 + 45002 + 45003 make 180006.
  EXPECT_EQ(Texts(GetGridAggrInfo(grid_))[0], u"180006");
  // A bookmarked row that is gone adds nothing (not the current record's cells).
  grid_->GetSelection()->Clear();
  grid_->SetDBOptions(grid_->GetDBOptions() + TDBGridOptions{dgMultiSelect});
  // Marks the first and the last row, then deletes the first while its mark is in the selection.
  // The cursor ends on the surviving marked row, so if the lost mark fell back to the current
  // record, that row would be counted twice and give 4. The right answer is 2: its N is Null, and
  // the hidden column is not counted.
  table_->First();
  grid_->GetSelection()->GetRows()->SetCurrentRowSelected(true);
  table_->Last();
  grid_->GetSelection()->GetRows()->SetCurrentRowSelected(true);
  table_->First();
  table_->Delete();
  table_->Last();
  EXPECT_EQ(Texts(GetGridAggrInfo(grid_))[1], u"2") << "the last row's name and date";
}

// Checks the mapping from a mouse X to an item. Building the text also fills the items with their
// offsets, so it has to come before GetItems and ItemAt.
TEST_F(SelectionInfoTest, TheValueUnderTheMouseIsFoundInTheCentredLineAndCopied) {
  SelectBlock(grid_, 0, 0, 1, 3);
  TDBGridEhSelectionInfoEh line(grid_);
  // Ten pixels a character.
  const String text =
      line.GetSelectionInfoPanelText([](const String& s) { return static_cast<Integer>(s.size()) * 10; });
  ASSERT_EQ(line.GetItems().size(), 5u);
  // Refers to an element inside the line itself, since ItemAt is checked by address below. It is
  // not used again once the text is rebuilt at the end.
  const TSelectionInfoPanelDataItemEh& sum = line.GetItems()[0];
  EXPECT_EQ(sum.Text, u"7");
  // With 200 pixels to spare, centring leaves (panel - width) / 2 = 100 on the left. Item offsets
  // count from the start of the text, so a mouse X is 100 plus the offset; the extra 2 lands
  // inside the ten-pixel "7".
  const Integer width = static_cast<Integer>(text.size()) * 10, panel = width + 200;
  // The panel shows the line 100 pixels in: an X at the offsets alone would miss the value.
  EXPECT_EQ(line.ItemAt(sum.Start, panel, width), nullptr);
  ASSERT_EQ(line.ItemAt(100 + sum.Start + 2, panel, width), &sum);
  EXPECT_TRUE(line.CopyItemAt(100 + sum.Start + 2, panel, width));
  EXPECT_EQ(Clipboard()->GetAsText(), u"7");
  // X 5 lies in the empty margin left of the text, so there is nothing to copy and the call
  // reports false.
  EXPECT_FALSE(line.CopyItemAt(5, panel, width));
  // Without a selection the line is empty.
  grid_->GetSelection()->Clear();
  EXPECT_EQ(line.GetSelectionInfoPanelText([](const String& s) { return static_cast<Integer>(s.size()); }),
            u"");
}

// Adds the navigator strip beside the grid's horizontal scroll bar and finds its panel for the
// tests. A failed assertion in SetUp keeps the test body from running, so the tests use nav_
// without checking it.
class NavigatorTest : public SelectionInfoTest {
 protected:
  void SetUp() override {
    SelectionInfoTest::SetUp();
    InitDBGridEhToolCtrls();
    // With the confirmation on, the delete button would ask first, and the test expects the record
    // gone as soon as the click returns.
    grid_->SetDBOptions(grid_->GetDBOptions() - TDBGridOptions{dgConfirmDelete});
    dynamic_cast<THorzDBGridEhScrollBar*>(grid_->GetHorzScrollBar())->GetExtraPanel()->SetVisible(true);
    grid_->SetHeight(200);
    // The panel is looked up only after the pending layout events have run.
    ProcessPendingEvents();
    nav_ = FindGridNavigatorPanel(grid_);
    ASSERT_NE(nav_, nullptr);
  }
  // The hooks are set through a free function and not on one grid, so they are emptied here to
  // keep them out of tests that run later in the same process.
  void TearDown() override { SetDBGridEhToolPanelHooks({}); }
  TDBGridEhNavigatorPanel* nav_ = nullptr;
};

TEST_F(NavigatorTest, TheStripStartsWithTheCounterAndButtonsAndTheScrollBarTakesTheRest) {
  EXPECT_TRUE(nav_->GetVisible());
  EXPECT_EQ(nav_->GetLeft(), 0);
  EXPECT_GT(nav_->GetWidth(), 10 * nav_->GetButton(nbFirstEh)->GetWidth());
  TScrollBar* bar = grid_->GetHorzScrollBarPanelControl()->GetScrollBar();
  // The two controls share the strip without gap or overlap: the bar begins where the navigator
  // ends and reaches the right edge of the client area.
  EXPECT_EQ(bar->GetLeft(), nav_->GetWidth());
  EXPECT_EQ(bar->GetLeft() + bar->GetWidth(), grid_->GetHorzScrollBarPanelControl()->GetClientWidth());
  EXPECT_EQ(nav_->RecordsInfoText(), u"4");
  // Without the buttons among the items the counter keeps its place at the start.
  dynamic_cast<THorzDBGridEhScrollBar*>(grid_->GetHorzScrollBar())
      ->GetExtraPanel()
      ->SetVisibleItems(TGridSBItemsEh{gsbiRecordsInfoEh});
  grid_->Invalidate();
  // A real change of size, even by one pixel, makes the grid lay the strip out again with the new
  // set of items.
  grid_->SetWidth(grid_->GetWidth() - 1);
  ProcessPendingEvents();
  EXPECT_FALSE(nav_->GetButton(nbNextEh)->GetVisible());
  EXPECT_EQ(nav_->GetRecordsInfoPanel()->GetLeft(), 0);
}

// Walks one table through the buttons, so each step relies on the record and state the one before
// left. The first move is a real mouse click; the rest call NavBtnClick directly.
TEST_F(NavigatorTest, ButtonsMoveInsertPostAndDeleteAsTheirHintsSay) {
  table_->First();
  ProcessPendingEvents();
  EXPECT_FALSE(nav_->GetButton(nbPriorEh)->IsEnabled()) << "at the first record";
  EXPECT_TRUE(nav_->GetButton(nbNextEh)->IsEnabled());
  EXPECT_FALSE(nav_->GetButton(nbPostEh)->IsEnabled());
  TNavButtonEh* next = nav_->GetButton(nbNextEh);
  SendClick(next, TPoint(next->GetWidth() / 2, next->GetHeight() / 2));
  EXPECT_EQ(table_->RecNo(), 2);
  nav_->NavBtnClick(nbLastEh);
  EXPECT_EQ(table_->RecNo(), 4);
  EXPECT_FALSE(nav_->GetButton(nbLastEh)->IsEnabled());
  nav_->NavBtnClick(nbEditEh);
  EXPECT_EQ(table_->GetState(), dsEdit);
  EXPECT_TRUE(nav_->GetButton(nbPostEh)->IsEnabled());
  EXPECT_FALSE(nav_->GetButton(nbEditEh)->IsEnabled());
  table_->FieldByName(u"NAME")->SetAsString(u"д");
  nav_->NavBtnClick(nbPostEh);
  EXPECT_EQ(table_->GetState(), dsBrowse);
  EXPECT_EQ(table_->FieldByName(u"NAME")->GetAsString(), u"д");
  nav_->NavBtnClick(nbInsertEh);
  EXPECT_EQ(table_->GetState(), dsInsert);
  nav_->NavBtnClick(nbCancelEh);
  // Still 4, so the cancelled insert left no record behind. The delete that follows then brings
  // the count to 3.
  EXPECT_EQ(table_->RecordCount(), 4);
  nav_->NavBtnClick(nbDeleteEh);
  EXPECT_EQ(table_->RecordCount(), 3);
  EXPECT_EQ(nav_->RecordsInfoText(), u"3");
  // The grid's handler may take the click: the dataset is left alone.
  grid_->OnNavigatorPanelButtonClick = [](TCustomDBGridEh*, TNavigateBtnEh, bool& processed) {
    processed = true;
  };
  nav_->NavBtnClick(nbDeleteEh);
  EXPECT_EQ(table_->RecordCount(), 3);
}

TEST_F(NavigatorTest, TheKeyboardMovesTheFocusMarkOverVisibleButtonsAndSpaceClicksIt) {
  table_->First();
  // Lets the panel take the keyboard focus, which the key presses below depend on.
  nav_->SetTabStop(true);
  // Only these five buttons stay visible, so one step right from nbLastEh lands on nbRefreshEh,
  // past the hidden ones between them.
  static_cast<THorzDBGridEhScrollBar*>(grid_->GetHorzScrollBar())
      ->GetExtraPanel()
      ->SetNavigatorButtons(TNavButtonSetEh{nbFirstEh, nbPriorEh, nbNextEh, nbLastEh, nbRefreshEh});
  ProcessPendingEvents();
  nav_->SetFocus();
  ProcessPendingEvents();
  ASSERT_TRUE(nav_->Focused());
  EXPECT_EQ(nav_->Perform(WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS) << "the arrows stay with the panel";
  EXPECT_EQ(nav_->GetFocusedButton(), nbFirstEh);
  SendKey(nav_, VK_LEFT);
  EXPECT_EQ(nav_->GetFocusedButton(), nbFirstEh) << "nothing visible before the first";
  SendKey(nav_, VK_RIGHT);
  SendKey(nav_, VK_RIGHT);
  EXPECT_EQ(nav_->GetFocusedButton(), nbNextEh);
  SendKey(nav_, VK_SPACE);
  EXPECT_EQ(table_->RecNo(), 2);
  // Hidden buttons are passed over, and the last visible one keeps the mark.
  SendKey(nav_, VK_RIGHT);
  SendKey(nav_, VK_RIGHT);
  EXPECT_EQ(nav_->GetFocusedButton(), nbRefreshEh);
  SendKey(nav_, VK_RIGHT);
  EXPECT_EQ(nav_->GetFocusedButton(), nbRefreshEh);
  SendKey(nav_, VK_LEFT);
  EXPECT_EQ(nav_->GetFocusedButton(), nbLastEh);
  SendKey(nav_, VK_SPACE);
  EXPECT_EQ(table_->RecNo(), 4);
  // Space on a disabled button does nothing; a press on a button moves the mark there.
  SendKey(nav_, VK_SPACE);
  EXPECT_EQ(table_->RecNo(), 4);
  TNavButtonEh* first = nav_->GetButton(nbFirstEh);
  SendClick(first, TPoint(first->GetWidth() / 2, first->GetHeight() / 2));
  EXPECT_EQ(nav_->GetFocusedButton(), nbFirstEh);
  EXPECT_EQ(table_->RecNo(), 1);
}

TEST_F(NavigatorTest, TheAggregatesLineFollowsTheSelectionAndTheCounterTheMarkedRows) {
  SelectBlock(grid_, 0, 0, 1, 4);
  ProcessPendingEvents();
  nav_->UpdateInfoPanels();
  TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  // Captions come from the language constants, so the check holds whatever language is active.
  const String line = nav_->GetSelectionInfoPanelText();
  EXPECT_NE(line.find(texts->GetGridSelectionInfo_Sum() + u": 7"), String::npos) << StringToUtf8(line);
  EXPECT_NE(line.find(texts->GetGridSelectionInfo_Max() + u": 4"), String::npos);
  EXPECT_TRUE(nav_->GetSelectionInfoPanel()->GetVisible());
  EXPECT_GT(nav_->GetSelectionInfoPanel()->GetWidth(), 0);
  grid_->GetSelection()->Clear();
  grid_->SetDBOptions(grid_->GetDBOptions() + TDBGridOptions{dgMultiSelect});
  table_->First();
  grid_->GetSelection()->GetRows()->SetCurrentRowSelected(true);
  table_->Last();
  grid_->GetSelection()->GetRows()->SetCurrentRowSelected(true);
  // Four records in all, two of them marked. Without marked rows the text is just the total.
  EXPECT_EQ(nav_->RecordsInfoText(), u"4 (2)");
}

}  // namespace

// A group row is no record: moving onto one disables delete, edit and insert, moving back to a record
// row enables them again, though the dataset itself need not move.
TEST_F(NavigatorTest, AGroupRowDisablesTheButtonsThatChangeRecords) {
  // Groups by NAME, whose four values all differ, so every group holds a single record. Expanded,
  // the visible list starts with a group row at 0 and its record at 1.
  TDBGridEhDataGroupsEh* groups = grid_->GetDataGrouping();
  static_cast<TDBGridEhDataGroupLevelEh*>(groups->GetGroupLevels()->Add())
      ->SetColumn(grid_->GetColumns()->GetColumn(1));
  // Set before the grouping is activated, so the groups open at once; collapsed, item 1 would be
  // the next group and not a record.
  groups->SetDefaultStateExpanded(true);
  groups->SetActive(true);
  ProcessPendingEvents();
  TGridGroupDataTreeEh* tree = groups->GetGroupDataTree();
  ASSERT_GT(tree->GetFlatVisibleCount(), 1);
  TGroupDataTreeNodeEh* group = tree->GetFlatVisibleItem(0);
  TGroupDataTreeNodeEh* record = tree->GetFlatVisibleItem(1);
  ASSERT_NE(group->GetNodeType(), dntDataSetRecordEh);
  ASSERT_EQ(record->GetNodeType(), dntDataSetRecordEh);
  // Starting on the record row proves the buttons were enabled, so the later check shows a change
  // and not a state they had from the start.
  grid_->SetCurGroupNode(record, false);
  ProcessPendingEvents();
  EXPECT_TRUE(nav_->GetButton(nbDeleteEh)->IsEnabled());
  grid_->SetCurGroupNode(group, false);
  ProcessPendingEvents();
  for (TNavigateBtnEh b : {nbDeleteEh, nbEditEh, nbInsertEh})
    EXPECT_FALSE(nav_->GetButton(b)->IsEnabled()) << b;
  // Refreshing changes no record, so it stays available on a group row.
  EXPECT_TRUE(nav_->GetButton(nbRefreshEh)->IsEnabled());
  grid_->SetCurGroupNode(record, false);
  ProcessPendingEvents();
  for (TNavigateBtnEh b : {nbDeleteEh, nbEditEh, nbInsertEh})
    EXPECT_TRUE(nav_->GetButton(b)->IsEnabled()) << b;
}
