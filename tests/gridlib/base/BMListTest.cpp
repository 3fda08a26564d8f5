// The bookmark list against an ordered-set model over the test dataset: random selection, update
// brackets, deletions elsewhere and refresh; plus the list's search and index edge cases.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "gridlib/base/ToolCtrlsEh.h"
#include "platform/rtl/Strings.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

// The tests drive a bookmark list bound to a dataset of 120 rows numbered from 1 and compare it
// with the rows that should be selected. This subclass supplies the dataset and records the change
// and addition notices. The fixture's helpers turn IDs into bookmarks and back by moving the
// dataset's current record, so a test that depends on the current row must position it last. The
// random test checks the list against a std::set after each step, and the others pin down
// searching, index errors, update brackets, selecting all and storage.
class TDataSetBMList : public TBMListEh {
 public:
  explicit TDataSetBMList(TDataSet* dataSet) : dataSet_(dataSet) {}
  TDataSet* GetDataSet() const override { return dataSet_; }
  void Changed() override {
    TBMListEh::Changed();
    ++changes;
  }
  int changes = 0;
  std::vector<TBookmark> added;

 protected:
  void ItemNotify(const TBookmark& item, TListNotification action) override {
    if (action == lnAdded) added.push_back(item);
  }

 private:
  TDataSet* dataSet_;
};

class BMListTest : public ::testing::Test {
 protected:
  // The dataset belongs to owner_, while the list only points to it. The link is activated after
  // opening, because selecting a row through an inactive link raises.
  void SetUp() override {
    ds_ = new TTestDataSet(&owner_);
    ds_->GetFieldDefs()->Add(u"ID", ftInteger);
    for (int i = 1; i <= kRows; ++i) ds_->AddRow({i});
    ds_->Open();
    list_ = std::make_unique<TDataSetBMList>(ds_);
    list_->SetLinkActive(true);
  }
  // The list goes first, while the dataset it points to is still there.
  void TearDown() override { list_.reset(); }

  // A failed assertion leaves only this helper, and the caller carries on with whatever record is
  // current.
  void GoToId(int id) { ASSERT_TRUE(ds_->Locate(u"ID", Variant(id), {})); }
  TBookmark BookmarkOf(int id) {
    GoToId(id);
    return ds_->GetBookmark();
  }
  int IdAt(int index) {
    ds_->GotoBookmark(list_->GetItem(index));
    return ds_->FieldByName(u"ID")->GetAsInteger();
  }
  // Sorted, without duplicates, and holding exactly the model's rows.
  void ExpectMatches(const std::set<int>& model) {
    // The count is checked first so that the indexes used below are valid. The strict comparison
    // of neighbours rules out duplicates as well as disorder. The last loop works because the set
    // yields IDs in ascending order, which is also the bookmark order of this dataset.
    ASSERT_EQ(list_->GetCount(), static_cast<Integer>(model.size()));
    for (int i = 0; i + 1 < list_->GetCount(); ++i)
      ASSERT_LT(list_->CompareBookmarks(list_->GetItem(i), list_->GetItem(i + 1)), 0) << "at " << i;
    int i = 0;
    for (int id : model) ASSERT_EQ(IdAt(i++), id);
  }

  static constexpr int kRows = 120;
  TComponent owner_{nullptr};
  TTestDataSet* ds_ = nullptr;
  std::unique_ptr<TDataSetBMList> list_;
};

TEST_F(BMListTest, RandomSelectUnselectAndRefreshFollowTheModel) {
  // The fixed seed repeats the same sequence of operations on each run with the same library.
  std::mt19937 random(20240415);
  std::set<int> model;
  std::set<int> alive;
  for (int i = 1; i <= kRows; ++i) alive.insert(i);
  auto anyAlive = [&] {
    auto it = alive.begin();
    std::advance(it, std::uniform_int_distribution<int>(0, static_cast<int>(alive.size()) - 1)(random));
    return *it;
  };
  for (int step = 0; step < 3000; ++step) {
    // Values 0 and 1 select, 2 and 3 unselect, 4 to 6 use an update bracket, 7 deletes a row, and
    // 8 and 9 only refresh. Once ten rows are left, 7 refreshes too, so anyAlive always has a row
    // to pick.
    const int op = std::uniform_int_distribution<int>(0, 9)(random);
    const int id = anyAlive();
    if (op <= 3) {
      GoToId(id);
      const bool select = op <= 1;
      list_->SetCurrentRowSelected(select);
      if (select)
        model.insert(id);
      else
        model.erase(id);
      ASSERT_EQ(list_->GetCurrentRowSelected(), select);
    } else if (op <= 6) {
      // Several changes of the same bookmark inside one update bracket.
      const TBookmark bookmark = BookmarkOf(id);
      list_->BeginUpdate();
      list_->AppendBookmark(bookmark);
      // The second append must add nothing, which is why one deletion below is enough and the next
      // one answers false.
      list_->AppendBookmark(bookmark);
      if (op == 6) {
        EXPECT_TRUE(list_->DeleteBookmark(bookmark));
        EXPECT_FALSE(list_->DeleteBookmark(bookmark));
        model.erase(id);
      } else {
        model.insert(id);
      }
      list_->EndUpdate();
    } else if (op == 7 && alive.size() > 10) {
      GoToId(id);
      // The row is deleted through the dataset, so the list still holds its bookmark if it was
      // selected. Refresh has to drop it and answers true only in that case.
      ds_->Delete();
      alive.erase(id);
      const bool wasSelected = model.erase(id) > 0;
      EXPECT_EQ(list_->Refresh(true), wasSelected);
    } else {
      // Every selected row still exists here, so there is nothing to drop.
      EXPECT_FALSE(list_->Refresh(false));
    }
    ExpectMatches(model);
  }
}

TEST_F(BMListTest, FindAnswersTheInsertionPlace) {
  // Starting from -1 shows that Find sets the index even when it answers false. With 10, 20 and 30
  // in the list, 25 belongs at 2, and 40 at 3, just past the end.
  Integer index = -1;
  EXPECT_FALSE(list_->Find(BookmarkOf(5), index));
  EXPECT_EQ(index, 0);
  for (int id : {10, 20, 30}) list_->AppendBookmark(BookmarkOf(id));
  EXPECT_FALSE(list_->Find(BookmarkOf(40), index));
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(list_->Find(BookmarkOf(25), index));
  EXPECT_EQ(index, 2);
  EXPECT_TRUE(list_->Find(BookmarkOf(20), index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(list_->IndexOf(BookmarkOf(21)), -1);
}

TEST_F(BMListTest, AddItemBreaksOrderAndResortRestoresIt) {
  // AddItem puts each bookmark at the end without looking for its place, so 30 stays first until
  // Resort. Find needs a sorted list, so it should not be used in between.
  list_->AddItem(BookmarkOf(30));
  list_->AddItem(BookmarkOf(10));
  list_->AddItem(BookmarkOf(20));
  EXPECT_EQ(IdAt(0), 30);
  list_->Resort();
  ExpectMatches({10, 20, 30});
}

TEST_F(BMListTest, IndexErrorsAndClosedLinkRaise) {
  try {
    // In an empty list 0 is the only place to insert, so 1 is already out of bounds, and the
    // message carries the refused index.
    list_->InsertItem(1, BookmarkOf(1));
    FAIL();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), u"List index out of bounds (1)");
  }
  EXPECT_THROW(list_->DeleteItem(0), EListError);
  EXPECT_THROW(list_->DeleteItem(-1), EListError);
  // The dataset itself is open. The error comes from the list's own link, which was never made
  // active.
  TDataSetBMList inactive(ds_);
  EXPECT_FALSE(inactive.GetCurrentRowSelected()) << "an empty list never asks for a bookmark";
  try {
    inactive.SetCurrentRowSelected(true);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Cannot perform this operation on a closed dataset");
  }
}

TEST_F(BMListTest, UpdateBracketSendsOneChangeAtTheEnd) {
  list_->changes = 0;
  list_->BeginUpdate();
  for (int id : {3, 1, 2}) list_->AppendBookmark(BookmarkOf(id));
  EXPECT_EQ(list_->changes, 0);
  list_->EndUpdate();
  EXPECT_EQ(list_->changes, 1);
}

TEST_F(BMListTest, SelectAllKeepsTheCurrentRecordAndDeleteRemovesRows) {
  TDataSetBMList inactive(ds_);
  inactive.SelectAll();
  EXPECT_EQ(inactive.GetCount(), 0);

  GoToId(57);
  list_->SelectAll();
  EXPECT_EQ(list_->GetCount(), kRows);
  EXPECT_EQ(ds_->FieldByName(u"ID")->GetAsInteger(), 57);

  list_->Clear();
  for (int id : {2, 4, 6}) list_->AppendBookmark(BookmarkOf(id));
  // This deletes the selected rows from the dataset and empties the list, leaving 117 of the 120
  // rows.
  list_->Delete();
  EXPECT_EQ(list_->GetCount(), 0);
  EXPECT_EQ(ds_->RecordCount(), kRows - 3);
  EXPECT_FALSE(ds_->Locate(u"ID", Variant(4), {}));
}

// A dataset whose bookmark order runs against its walk: the list must still end up sorted.
class TReversedDataSet : public TTestDataSet {
 public:
  using TTestDataSet::TTestDataSet;
  // Swapping the arguments turns the order round, so row 120 sorts first although the walk still
  // begins at row 1.
  Integer CompareBookmarks(const TBookmark& a, const TBookmark& b) override {
    return TTestDataSet::CompareBookmarks(b, a);
  }
};

TEST_F(BMListTest, SelectAllHoldsEveryRecordOnceInBookmarkOrder) {
  struct Case {
    const char* name;
    std::vector<int> before;
    bool reversed;
  };
  const Case cases[] = {
      {"empty list", {}, false},
      {"some already selected", {1, 60, kRows}, false},
      {"bookmarks against the walk", {}, true},
      {"against the walk with some selected", {2, 3, 119}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestDataSet* ds = ds_;
    if (c.reversed) {
      // The fixture's owner frees this dataset after the test, later than the local list that
      // points to it.
      ds = new TReversedDataSet(&owner_);
      ds->GetFieldDefs()->Add(u"ID", ftInteger);
      for (int i = 1; i <= kRows; ++i) ds->AddRow({i});
      ds->Open();
    }
    TDataSetBMList list(ds);
    list.SetLinkActive(true);
    for (int id : c.before) {
      ASSERT_TRUE(ds->Locate(u"ID", Variant(id), {}));
      list.AppendBookmark(ds->GetBookmark());
    }
    ASSERT_TRUE(ds->Locate(u"ID", Variant(57), {}));
    // The records are cleared after the preparation, so only what SelectAll reports is counted.
    list.added.clear();
    list.changes = 0;
    list.SelectAll();

    EXPECT_EQ(ds->FieldByName(u"ID")->GetAsInteger(), 57);
    EXPECT_EQ(list.changes, 1);
    ASSERT_EQ(list.GetCount(), kRows);
    for (int i = 0; i < kRows; ++i) {
      ds->GotoBookmark(list.GetItem(i));
      // Against the walk, index 0 holds row 120 and index 119 holds row 1. Otherwise index 0 holds
      // row 1.
      ASSERT_EQ(ds->FieldByName(u"ID")->GetAsInteger(), c.reversed ? kRows - i : i + 1) << "at " << i;
    }
    // Each newly selected record is told once; those selected before are not told again.
    std::set<int> told;
    // The insertion fails for an ID seen before, which exposes a record reported twice. With three
    // rows selected beforehand, 117 remain to be told.
    for (const TBookmark& bookmark : list.added) {
      ds->GotoBookmark(bookmark);
      EXPECT_TRUE(told.insert(ds->FieldByName(u"ID")->GetAsInteger()).second);
    }
    EXPECT_EQ(told.size(), kRows - c.before.size());
    for (int id : c.before) EXPECT_EQ(told.count(id), 0u) << id;
    // Finding the bookmark at index 60 by its value confirms that the binary order suits the
    // search after the bulk selection.
    Integer index = -1;
    EXPECT_TRUE(list.Find(list.GetItem(kRows / 2), index));
    EXPECT_EQ(index, kRows / 2);
  }
}

// A bookmark longer than those before widens the list's storage without changing the others.
TEST_F(BMListTest, BookmarksOfDifferentLengthsKeepTheirBytes) {
  // These bytes are no real bookmarks and are never compared through the dataset, since AddItem,
  // InsertItem and SetItem work by position alone. The insertion at 1 pushes the empty bookmark to
  // 2 and the long one to 3.
  list_->AddItem(TBookmark{1});
  list_->AddItem(TBookmark{});
  list_->AddItem(TBookmark{2, 3, 4, 5, 6, 7, 8, 9, 10});
  list_->InsertItem(1, TBookmark{11, 12});
  list_->SetItem(0, TBookmark{13, 14, 15});
  const std::vector<TBookmark> expected{{13, 14, 15}, {11, 12}, {}, {2, 3, 4, 5, 6, 7, 8, 9, 10}};
  ASSERT_EQ(list_->GetCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list_->GetItem(i), expected[static_cast<size_t>(i)]) << i;
  // Removing the second entry moves the later ones down by one, and each must keep its own length,
  // including the empty one.
  list_->DeleteItem(1);
  EXPECT_EQ(list_->GetItem(1), TBookmark{});
  EXPECT_EQ(list_->GetItem(2), expected[3]);
}

}  // namespace
