// The grid's own text search: how texts match, which way it walks and where it wraps, one column or
// all, the display format, the selected records, and where it leaves the grid when nothing is found.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "platform/rtl/DateUtils.h"
#include "tests/gridlib/finddlg/FindDlgTestSupport.h"

namespace {

using FindTextTest = FindGridFixture;

// One search: where it starts, what is asked and where the grid must stand afterwards.
struct FindTextCase {
  const char* what;
  const Char* text;
  TLocateTextOptionsEh options;
  TLocateTextDirectionEh direction;
  TLocateTextMatchingEh matching;
  Integer startId;
  const Char* field;  // searched column; empty: the selected column (NAME)
  Integer foundId;    // 0: not found, the grid stays on startId
  const Char* foundField;
};

TEST_P(FindTextTest, MatchesWalksAndWrapsAsAsked) {
  const TLocateTextOptionsEh ci{ltoCaseInsensitiveEh};
  const TLocateTextOptionsEh cs;
  const TLocateTextOptionsEh fmt{ltoMatchFormatEh};
  // The cases lean on the five goods. In "all columns upwards" the starting cell "болт м10"
  // contains 10 but is not looked at first; going up, no cell of record 2 has it, and the price
  // 10,50 of record 1 does. In "the only match is found again after the wrap" the starting cell is
  // reached last and still counts as found.
  const FindTextCase cases[] = {
      {"all directions look at the first cell too", u"Болт", cs, ltdAllEh, ltmAnyPartEh, 3, u"", 1, u"NAME"},
      {"down never looks at the starting cell", u"Болт", cs, ltdDownEh, ltmAnyPartEh, 1, u"", 5, u"NAME"},
      {"letter case matters unless told", u"Болт", ci, ltdDownEh, ltmAnyPartEh, 1, u"", 3, u"NAME"},
      {"up from the first record wraps to the last", u"болт", ci, ltdUpEh, ltmAnyPartEh, 1, u"", 5, u"NAME"},
      {"down from the last record wraps to the first", u"гайка", ci, ltdDownEh, ltmAnyPartEh, 5, u"", 2,
       u"NAME"},
      {"the only match is found again after the wrap", u"Шайба", cs, ltdDownEh, ltmWholeEh, 4, u"", 4,
       u"NAME"},
      {"whole field", u"Болт", cs, ltdDownEh, ltmWholeEh, 1, u"", 5, u"NAME"},
      {"whole field is not a part", u"Болт М", cs, ltdAllEh, ltmWholeEh, 2, u"", 0, u"NAME"},
      {"from the beginning", u"Гайка", cs, ltdDownEh, ltmFromBegingEh, 3, u"", 2, u"NAME"},
      {"from the beginning is not any part", u"М8", cs, ltdAllEh, ltmFromBegingEh, 3, u"", 0, u"NAME"},
      {"one named column only", u"М8", cs, ltdAllEh, ltmAnyPartEh, 1, u"ID", 0, u"NAME"},
      {"the display format is compared with", u"234,50", fmt, ltdAllEh, ltmAnyPartEh, 1, u"PRICE", 2,
       u"PRICE"},
      {"the display format is not the edit text", u"234,50", cs, ltdAllEh, ltmAnyPartEh, 1, u"PRICE", 0,
       u"NAME"},
      {"the edit text is compared without the format", u"1234,5", cs, ltdAllEh, ltmAnyPartEh, 1, u"PRICE", 2,
       u"PRICE"},
      {"all columns: the next columns of the record first", u"99", TLocateTextOptionsEh{ltoAllFieldsEh},
       ltdDownEh, ltmAnyPartEh, 1, u"", 5, u"PRICE"},
      {"all columns upwards", u"10", TLocateTextOptionsEh{ltoAllFieldsEh, ltoMatchFormatEh}, ltdUpEh,
       ltmAnyPartEh, 3, u"", 1, u"PRICE"},
      {"whole words in the asked letter case", u"болт", TLocateTextOptionsEh{ltoWholeWordsEh}, ltdDownEh,
       ltmAnyPartEh, 2, u"", 3, u"NAME"},
      {"whole words case-sensitive pass a word in the other case", u"Болт",
       TLocateTextOptionsEh{ltoWholeWordsEh}, ltdDownEh, ltmAnyPartEh, 2, u"", 5, u"NAME"},
      {"whole words ignoring case hit it", u"Болт",
       TLocateTextOptionsEh{ltoWholeWordsEh, ltoCaseInsensitiveEh}, ltdDownEh, ltmAnyPartEh, 2, u"", 3,
       u"NAME"},
      {"whole words: a word's start is no hit", u"бол",
       TLocateTextOptionsEh{ltoWholeWordsEh, ltoCaseInsensitiveEh}, ltdAllEh, ltmAnyPartEh, 2, u"", 0,
       u"NAME"},
  };
  for (const FindTextCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case is placed anew, as the one before it may have left the grid on another record and
    // column.
    StandOn(c.startId, u"NAME");
    const bool found =
        grid_->LocateText(grid_, c.field, c.text, c.options, c.direction, c.matching, lttInAllNodesEh);
    EXPECT_EQ(found, c.foundId != 0);
    // A failed search must return to the starting record, though it has walked over the others.
    EXPECT_EQ(CurrentId(), c.foundId != 0 ? c.foundId : c.startId);
    // For a failed case this is NAME even if PRICE or ID was searched, because the start was on
    // NAME and the selected column must not move.
    EXPECT_EQ(CurrentField(), String(c.foundField));
    // The search moves the dataset itself, so it must end with no edit pending and with the
    // controls enabled again, or the grid would stop following the data.
    EXPECT_EQ(data_->GetState(), dsBrowse);
    EXPECT_FALSE(data_->ControlsDisabled());
  }
}

// The cells a search looks at, in order, as (field, id).
class TVisitRecorder {
 public:
  // The dataset is only borrowed and must outlive the recorder.
  explicit TVisitRecorder(TDataSet* data) : data_(data) {}
  // The returned function holds a pointer to this recorder, so the recorder must live until the
  // search is over.
  TCustomDBGridEh::TLocateTextCheckCellEh Event() {
    return [this](TColumnEh* column, bool& accept) {
      // The id is read from the dataset's current record, so the list is right only because the
      // search moves to a record before it asks about its cells.
      visits.emplace_back(StringToUtf8(column->GetFieldName()), data_->FieldByName(u"ID")->GetAsInteger());
      // Refusing each cell keeps the search going, so the list shows its whole path.
      accept = false;
    };
  }
  // The list only grows, so each recorded search needs a new recorder.
  std::vector<std::pair<std::string, Integer>> visits;

 private:
  TDataSet* data_;
};

TEST_P(FindTextTest, AFailedSearchVisitsEveryCellOnceAfterItsStartAndComesBack) {
  StandOn(4, u"NAME");
  TVisitRecorder recorder(data_);
  // No cell is accepted, so the search ends only when it runs out of cells. The 0 is the time-out,
  // which does not cut the walk short here.
  EXPECT_FALSE(grid_->LocateText(grid_, u"", u"", TLocateTextOptionsEh{ltoAllFieldsEh}, ltdDownEh,
                                 ltmAnyPartEh, lttInAllNodesEh, 0, recorder.Event()));
  // Five records of three columns give 15 cells. The walk starts one cell after NAME of 4, wraps
  // from PRICE of 5 to ID of 1, and looks at the starting cell last.
  const std::vector<std::pair<std::string, Integer>> expected = {
      {"PRICE", 4}, {"ID", 5},    {"NAME", 5},  {"PRICE", 5}, {"ID", 1},
      {"NAME", 1},  {"PRICE", 1}, {"ID", 2},    {"NAME", 2},  {"PRICE", 2},
      {"ID", 3},    {"NAME", 3},  {"PRICE", 3}, {"ID", 4},    {"NAME", 4}};
  EXPECT_EQ(recorder.visits, expected);
  EXPECT_EQ(CurrentId(), 4);
  EXPECT_EQ(CurrentField(), u"NAME");
}

TEST_P(FindTextTest, InsideASelectionOnlyTheSelectedRecordsAreVisited) {
  for (const Integer id : {2, 4}) {
    // The selection call works on the current record, so the grid has to stand on it first.
    StandOn(id, u"NAME");
    grid_->GetSelectedRows()->SetCurrentRowSelected(true);
  }
  // Record 3 is not selected, so coming back to it shows that the start is restored even when it
  // lies outside the searched records.
  StandOn(3, u"NAME");
  TVisitRecorder recorder(data_);
  EXPECT_FALSE(grid_->LocateText(grid_, u"", u"", TLocateTextOptionsEh{ltoInsideSelectionEh}, ltdAllEh,
                                 ltmAnyPartEh, lttInAllNodesEh, 0, recorder.Event()));
  // Without the all-fields option and with no column named, only the selected column NAME is
  // looked at, so two selected records give two visits.
  const std::vector<std::pair<std::string, Integer>> expected = {{"NAME", 2}, {"NAME", 4}};
  EXPECT_EQ(recorder.visits, expected);
  EXPECT_EQ(CurrentId(), 3);
  StandOn(1, u"NAME");
  // The search may start outside the selection: from record 1 it goes down to the selected 4 and
  // passes 2, whose name differs.
  EXPECT_TRUE(grid_->LocateText(grid_, u"", u"Шайба", TLocateTextOptionsEh{ltoInsideSelectionEh}, ltdDownEh,
                                ltmWholeEh, lttInAllNodesEh));
  EXPECT_EQ(CurrentId(), 4);
  // The bolts are records 1, 3 and 5, while 2 and 4 are selected, so a text that the table does
  // contain is still not found.
  EXPECT_FALSE(grid_->LocateText(grid_, u"", u"Болт", TLocateTextOptionsEh{ltoInsideSelectionEh}, ltdDownEh,
                                 ltmAnyPartEh, lttInAllNodesEh))
      << "the bolts are not selected";
}

TEST_P(FindTextTest, AnEscWaitingForTheGridOrATimeOutStopsTheSearchAtTheNextRecord) {
  StandOn(1, u"NAME");
  TVisitRecorder recorder(data_);
  // The key is only posted and nothing here handles messages before the search, so it is still in
  // the queue for the search to notice.
  PostMessage(grid_->GetHandle(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(grid_->LocateText(grid_, u"", u"", TLocateTextOptionsEh{ltoStopOnEscapeEh}, ltdDownEh,
                                 ltmAnyPartEh, lttInAllNodesEh, 0, recorder.Event()));
  // Going down from NAME of 1 in one column, the single visit is NAME of 2. The key is noticed
  // after a record has been looked at, not before the first.
  EXPECT_EQ(recorder.visits.size(), 1U) << "one row looked at, then the Esc is seen";
  // If the key stayed in the queue, the grid would later receive it as an ordinary Esc.
  EXPECT_FALSE(KeyPressWaiting(grid_->GetHandle(), VK_ESCAPE)) << "the Esc is taken";
  EXPECT_EQ(CurrentId(), 1);

  // A time-out ends it the same way, once the time has passed: the look at a cell lasts until the
  // search's own clock has moved past its time-out of 1 ms.
  TVisitRecorder slow(data_);
  auto look = slow.Event();
  // The 1 is the time-out in milliseconds. The function captures look by reference, which holds
  // because it is called only while LocateText runs.
  EXPECT_FALSE(grid_->LocateText(grid_, u"", u"", TLocateTextOptionsEh(), ltdDownEh, ltmAnyPartEh,
                                 lttInAllNodesEh, 1, [&look](TColumnEh* column, bool& accept) {
                                   look(column, accept);
                                   // The loop ends once the clock has moved by 2 ms or more: begun
                                   // at 1000, it goes on at 1001 and stops at 1002. The 1 ms is
                                   // then surely over after the first cell, however coarse the
                                   // clock's steps are.
                                   const UInt64 at = GetTickCount64();
                                   while (GetTickCount64() - at <= 1) std::this_thread::yield();
                                 }));
  EXPECT_EQ(slow.visits.size(), 1U);
  EXPECT_EQ(CurrentId(), 1);
}

TEST_P(FindTextTest, NothingIsSearchedWithoutRecordsOrWithAClosedDataSet) {
  data_->Close();
  // A closed dataset gives a plain false, not an exception.
  EXPECT_FALSE(grid_->LocateText(grid_, u"", u"Болт", TLocateTextOptionsEh(), ltdAllEh, ltmAnyPartEh,
                                 lttInAllNodesEh));
  // The static form takes the grid as an argument and must accept a null one; the empty braces
  // pass no cell event.
  EXPECT_FALSE(TCustomDBGridEh::LocateTextInGrid(nullptr, u"", u"Болт", TLocateTextOptionsEh(), ltdAllEh,
                                                 ltmAnyPartEh, 0, {}));
}

// The parameter suite is instantiated under this file's own test name, so a run reads, for
// example, Data/FindTextTest with the test's name and MemTable at the end.
INSTANTIATE_TEST_SUITE_P(Data, FindTextTest,
                         ::testing::Values(TFindDataKind::TestDataSet, TFindDataKind::MemTable),
                         FindDataKindName);

}  // namespace
