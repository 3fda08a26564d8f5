// The in-place search of the data grid: typed letters go to the first record beginning with them, in
// the record's letter case; a letter nothing continues with is dropped; a pause ends the search.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "gridlib/base/GridLibCore.h"
#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "tests/gridlib/dbgrid/STFilterTestSupport.h"

namespace {

class DBGridInplaceSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeMemTableEh();
    table_ = new TMemTableEh(form_.get());
    table_->GetFieldDefs()->Add(u"ID", ftInteger);
    table_->GetFieldDefs()->Add(u"NAME", ftWideString, 40);
    table_->CreateDataSet();
    int id = 1;
    for (const char16_t* name : {u"Болт", u"стол", u"Стул", u"Сталь", u"Болт длинный"}) {
      table_->Append();
      table_->SetFields({Variant(id++), Variant(name)});
      table_->Post();
    }
    table_->First();
    grid_ = ShowGridOver(form_.get(), table_, &source_);
    grid_->SetOptionsEh(grid_->GetOptionsEh() << dghIncSearch);
    name_ = ColumnByField(grid_, u"NAME");
    name_->SetReadOnly(true);
    grid_->SetSelectedIndex(name_->GetIndex());
    grid_->SetFocus();
    ProcessPendingEvents();
  }
  Integer CurrentId() { return table_->FieldByName(u"ID")->GetAsInteger(); }

  std::unique_ptr<TForm> form_ = MakeTestForm();
  TMemTableEh* table_ = nullptr;
  TDataSource* source_ = nullptr;
  TDBGridEh* grid_ = nullptr;
  TColumnEh* name_ = nullptr;
};

// In the cell editor Ctrl+F starts the search over all rows, as in the grid.
TEST_F(DBGridInplaceSearchTest, CtrlFInTheEditorStartsTheSearch) {
  name_->SetReadOnly(false);
  SendKey(grid_, VK_F2);
  ProcessPendingEvents();
  ASSERT_TRUE(grid_->InplaceEditorVisible());
  SendKey(grid_->GetInplaceEditor()->GetEditCoreControl(), 'F', TShiftState{ssCtrl});
  ProcessPendingEvents();
  EXPECT_TRUE(grid_->GetInplaceSearching());
}

TEST_F(DBGridInplaceSearchTest, TypedLettersFindTheFirstRecordAndTakeItsLetterCase) {
  struct Step {
    const char* what;
    Char typed;  // 0: Backspace
    Integer id;
    const Char* text;
  };
  const Step steps[] = {
      {"the first record beginning with it from the top", u'С', 2, u"с"},
      {"a second letter", u'т', 2, u"ст"},
      {"on to the next record that continues", u'у', 3, u"Сту"},
      {"a letter nothing continues with is dropped", u'х', 3, u"Сту"},
      {"Backspace shortens the text and stays", 0, 3, u"Ст"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.typed)
      SendChar(grid_, step.typed);
    else
      SendKey(grid_, VK_BACK);
    EXPECT_TRUE(grid_->GetInplaceSearching());
    EXPECT_EQ(CurrentId(), step.id);
    EXPECT_EQ(grid_->GetInplaceSearchText(), step.text);
  }
  // After the pause the next letter starts over from the top.
  EXPECT_TRUE(ProcessEventsUntil([this] { return !grid_->GetInplaceSearching(); },
                                 DBGridInplaceSearchTimeOut + 10000));
  EXPECT_FALSE(grid_->GetInplaceSearching());
  EXPECT_EQ(grid_->GetInplaceSearchText(), u"");
  SendChar(grid_, u'Б');
  EXPECT_EQ(CurrentId(), 1);
  EXPECT_EQ(grid_->GetInplaceSearchText(), u"Б");
  // Next and previous match, then Esc ends the search where it stands.
  SendKey(grid_, VK_RETURN, TShiftState{ssCtrl});
  EXPECT_EQ(CurrentId(), 5);
  SendKey(grid_, VK_RETURN, TShiftState{ssCtrl, ssShift});
  EXPECT_EQ(CurrentId(), 1);
  SendKey(grid_, VK_ESCAPE);
  EXPECT_FALSE(grid_->GetInplaceSearching());
  EXPECT_EQ(CurrentId(), 1);
}

TEST_F(DBGridInplaceSearchTest, LetterCaseCountsWhenTheColumnAsksAndCtrlFNeverTimesOut) {
  name_->SetCaseInsensitiveTextSearch(false);
  SendKey(grid_, 'F', TShiftState{ssCtrl});
  EXPECT_TRUE(grid_->GetInplaceSearching());
  TypeText(grid_, u"Ст");
  EXPECT_EQ(CurrentId(), 3) << "стол is passed over";
  // Past the pause by the loop's own timer of its length, started after the search's.
  ProcessEventsUntilTimerFired(DBGridInplaceSearchTimeOut, 2);
  EXPECT_TRUE(grid_->GetInplaceSearching());
  EXPECT_EQ(grid_->GetInplaceSearchText(), u"Ст");
  SendKey(grid_, VK_RETURN);
  EXPECT_FALSE(grid_->GetInplaceSearching());
  // An editable column is typed into, not searched, unless the grid prefers searching.
  name_->SetReadOnly(false);
  table_->First();
  grid_->SetOptionsEh(grid_->GetOptionsEh() << dghPreferIncSearch);
  SendChar(grid_, u'С');
  EXPECT_EQ(CurrentId(), 3);
  EXPECT_EQ(table_->GetState(), dsBrowse);
}

// A click on another cell of the found record ends the search.
TEST_F(DBGridInplaceSearchTest, AClickOnAnotherCellEndsTheSearch) {
  SendChar(grid_, u'С');
  ASSERT_TRUE(grid_->GetInplaceSearching());
  TColumnEh* id = ColumnByField(grid_, u"ID");
  const TRect cell = static_cast<TCustomGridEh*>(grid_)->CellRect(
      id->GetIndex() + grid_->GetIndicatorOffset(), grid_->GetRow());
  SendClick(grid_, TPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
  ProcessPendingEvents();
  EXPECT_EQ(grid_->GetSelectedIndex(), id->GetIndex());
  EXPECT_FALSE(grid_->GetInplaceSearching());
  EXPECT_EQ(grid_->GetInplaceSearchText(), u"");
}

// A record found far below stands in the middle of the view; in a grouped grid its closed group opens.
TEST_F(DBGridInplaceSearchTest, TheFoundRowStandsInTheMiddleAndItsGroupOpens) {
  name_->SetReadOnly(false);
  table_->Last();
  for (int i = 0; i < 120; ++i) {
    table_->Append();
    table_->SetFields({Variant(100 + i), Variant(i == 60 ? u"Ящик" : u"Винт " + IntToStr(i))});
    table_->Post();
  }
  name_->SetReadOnly(true);
  table_->First();
  ProcessPendingEvents();
  ASSERT_GT(grid_->GetVisibleRowCount(), 4);
  SendChar(grid_, u'Я');
  EXPECT_EQ(CurrentId(), 160);
  EXPECT_EQ(grid_->GetRow() - grid_->GetTopRow(), grid_->GetVisibleRowCount() / 2);
  SendKey(grid_, VK_ESCAPE);

  TDBGridEhDataGroupsEh* groups = grid_->GetDataGrouping();
  static_cast<TDBGridEhDataGroupLevelEh*>(groups->GetGroupLevels()->Add())->SetColumn(name_);
  groups->SetDefaultStateExpanded(false);
  groups->SetActive(true);
  table_->First();
  ProcessPendingEvents();
  SendChar(grid_, u'Я');
  EXPECT_EQ(CurrentId(), 160);
  TGroupDataTreeNodeEh* node = grid_->GetCurGroupDataNode();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetNodeType(), dntDataSetRecordEh) << "the record's row, not its closed group's";
  EXPECT_TRUE(node->GetParentNode()->GetExpanded());
  EXPECT_EQ(groups->GetGroupDataTree()->IndexOfVisibleNode(node), grid_->GetRow() - grid_->TopDataOffset());
}

// The typed beginning of the found cell is marked yellow behind black, and the current row's
// indicator shows the search; both go when the search ends.
TEST_F(DBGridInplaceSearchTest, TheTypedBeginningIsMarkedWhileTheSearchRuns) {
  const auto look = [&](Integer& marked, Integer& markedInk, Integer& markRight, bool& indicatorSearch) {
    std::unique_ptr<TBitmap> picture = CaptureControl(grid_);
    const TRect cell = static_cast<TCustomGridEh*>(grid_)->CellRect(grid_->GetCol(), grid_->GetRow());
    marked = markedInk = 0;
    markRight = cell.Left;
    for (Integer y = cell.Top; y < cell.Bottom; ++y) {
      Integer first = cell.Right, last = cell.Left - 1;
      for (Integer x = cell.Left; x < cell.Right; ++x)
        if (PixelAt(picture.get(), x, y) == DBGridInplaceSearchColor) {
          ++marked;
          first = std::min(first, x);
          last = std::max(last, x);
        }
      markRight = std::max(markRight, last);
      // The letters drawn over the mark interrupt the yellow on its lines.
      for (Integer x = first + 1; x < last; ++x)
        if (PixelAt(picture.get(), x, y) != DBGridInplaceSearchColor) ++markedInk;
    }
    const TRect indicator = static_cast<TCustomGridEh*>(grid_)->CellRect(0, grid_->GetRow());
    indicatorSearch = false;
    for (Integer y = indicator.Top; y < indicator.Bottom; ++y)
      for (Integer x = indicator.Left; x < indicator.Right; ++x)
        if (PixelAt(picture.get(), x, y) == RGB(0, 120, 215)) indicatorSearch = true;
  };
  Integer marked = 0, ink = 0, right = 0;
  bool indicatorSearch = false;
  grid_->StartInplaceSearch(u"ст", -1, ltdAllEh);
  ASSERT_EQ(CurrentId(), 2);
  look(marked, ink, right, indicatorSearch);
  EXPECT_GT(marked, 0);
  EXPECT_GT(ink, 0);
  EXPECT_TRUE(indicatorSearch);
  // Only the typed letters are marked, not the whole word.
  const TRect cell = static_cast<TCustomGridEh*>(grid_)->CellRect(grid_->GetCol(), grid_->GetRow());
  TCanvas* canvas = GetScreenCanvasEh();
  canvas->GetFont()->Assign(name_->GetFont());
  EXPECT_LT(right, cell.Left + canvas->TextWidth(u"сто") + 4);
  EXPECT_GE(right, cell.Left + canvas->TextWidth(u"с"));

  grid_->StopInplaceSearch();
  look(marked, ink, right, indicatorSearch);
  EXPECT_EQ(marked, 0);
  EXPECT_FALSE(indicatorSearch);
}

// Right to left a text stands at its cell's right edge, its letters in their own order: the in-place
// search's mark and a highlighted word each lie over the letters they mark, as left to right.
TEST_F(DBGridInplaceSearchTest, RightToLeftEachMarkLiesOverTheLettersItMarks) {
  name_->SetWidth(220);
  TGridHighlightTextParamsEh word;
  word.Text = u"длин";
  word.Color = RGB(255, 0, 255);
  word.GetColumnsList()->Add(name_);
  TCanvas* canvas = GetScreenCanvasEh();
  canvas->GetFont()->Assign(name_->GetFont());
  // The columns of the cell's interior that hold a colour: the mark's, or else anything but the ground.
  const auto span = [&](TBitmap* picture, Integer row, std::optional<TColor> mark) {
    const TRect cell = static_cast<TCustomGridEh*>(grid_)->CellRect(grid_->GetCol(), row);
    std::map<TColor, Integer> counts;
    for (Integer y = cell.Top + 2; y < cell.Bottom - 2; ++y)
      for (Integer x = cell.Left + 2; x < cell.Right - 2; ++x) ++counts[PixelAt(picture, x, y)];
    const TColor ground = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                            return a.second < b.second;
                          })->first;
    std::pair<Integer, Integer> found(cell.Right, cell.Left - 1);
    for (Integer y = cell.Top + 2; y < cell.Bottom - 2; ++y)
      for (Integer x = cell.Left + 2; x < cell.Right - 2; ++x) {
        const TColor c = PixelAt(picture, x, y);
        if (mark ? c != *mark : c == ground) continue;
        found.first = std::min(found.first, x);
        found.second = std::max(found.second, x);
      }
    return found;
  };
  for (const bool rtl : {false, true}) {
    const char* what = rtl ? "right to left" : "left to right";
    grid_->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
    table_->First();
    ProcessPendingEvents();
    grid_->StartInplaceSearch(u"ст", -1, ltdAllEh);
    ASSERT_EQ(CurrentId(), 2) << what;
    const Integer row = grid_->GetRow();
    std::unique_ptr<TBitmap> picture = CaptureControl(grid_);
    const auto mark = span(picture.get(), row, DBGridInplaceSearchColor);
    grid_->StopInplaceSearch();
    table_->First();
    picture = CaptureControl(grid_);
    const auto ink = span(picture.get(), row, std::nullopt);
    ASSERT_LT(ink.first, ink.second) << what;
    EXPECT_NEAR(mark.first, ink.first, 2) << what;
    EXPECT_NEAR(mark.second, ink.first + canvas->TextWidth(u"ст"), 3) << what;

    // The word inside the last name, "Болт длинный", in a row that is not current.
    const Integer last = grid_->TopDataOffset() + 4;
    grid_->RegisterHighlightTextParams(&word);
    picture = CaptureControl(grid_);
    const auto marked = span(picture.get(), last, word.Color);
    grid_->UnregisterHighlightTextParams(&word);
    picture = CaptureControl(grid_);
    const auto letters = span(picture.get(), last, std::nullopt);
    ASSERT_LT(letters.first, letters.second) << what;
    EXPECT_NEAR(marked.first, letters.first + canvas->TextWidth(u"Болт "), 2) << what;
    EXPECT_NEAR(marked.second, letters.first + canvas->TextWidth(u"Болт длин"), 3) << what;
  }
}

}  // namespace
