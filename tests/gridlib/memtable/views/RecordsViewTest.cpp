// Tests of the records view and the record tree over a real record store: incremental upkeep against a
// reference model, announcements, aggregates, item lifetime across rebuilds, trees by key and loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "gridlib/memtable/MemRecordsViewEh.h"
#include "gridlib/memtable/MemTableIndexesEh.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "tests/ErrorText.h"

namespace {

// ID integer, NAME text, GRP integer (0 is filtered out), PID integer (parent ID).
struct ViewStore {
  TMemTableDataEh data{nullptr};
  // A shortcut to the list inside data, which is why data has to be declared first.
  TRecordsListEh* list = data.GetRecordsList();

  // The order of the pairs fixes the field numbers used throughout these tests: 0 for ID, 1 for
  // NAME, 2 for GRP, 3 for PID. Only the text field gets a size.
  ViewStore() {
    for (auto [name, type] : {std::pair{u"ID", ftInteger}, std::pair{u"NAME", ftWideString},
                              std::pair{u"GRP", ftInteger}, std::pair{u"PID", ftInteger}})
      data.GetDataStruct()->BuildDataFieldForDef(name, type, type == ftWideString ? 20 : 0, 0);
  }
  // The values are set before AddRecord, since a view attached to the store filters, sorts and
  // places the record as it arrives. Without a pid the record has a null parent and belongs at the
  // top of a tree.
  TMemoryRecordEh* Add(int id, const String& name, int grp, Variant pid = Null()) {
    TMemoryRecordEh* rec = list->NewRecord();
    rec->SetDataValue(0, dvvValueEh, id);
    rec->SetDataValue(1, dvvValueEh, name);
    rec->SetDataValue(2, dvvValueEh, grp);
    rec->SetDataValue(3, dvvValueEh, pid);
    list->AddRecord(rec);
    return rec;
  }
  // Searches by ID and not by position, because positions shift with insertions, deletions and
  // moves. Returns null when no record has the ID.
  TMemoryRecordEh* Find(int id) const {
    for (Integer i = 0; i < list->GetCount(); ++i)
      if (list->GetRec(i)->GetData()[0].AsInteger() == id) return list->GetRec(i);
    return nullptr;
  }
  // The fields are named before the index is switched on, so it has something to build on when it
  // becomes active.
  void AddIndex(const String& fields) {
    TMTIndexEh* index = list->GetIndexes()->Add();
    index->SetFields(fields);
    index->SetActive(true);
  }
};

// The new value reaches the views on Post. That is also where a refused change raises its error,
// leaving the record in edit until Cancel is called.
void Change(TMemoryRecordEh* rec, Integer field, const Variant& value) {
  rec->Edit();
  rec->SetDataValue(field, dvvValueEh, value);
  rec->Post();
}

int IdOf(TMemoryRecordEh* rec) { return rec->GetData()[0].AsInteger(); }

// Lists the IDs of the rows the view shows, in view order, with one space between them.
std::string Rows(TRecordsViewEh& view) {
  std::string out;
  for (Integer i = 0; i < view.Count(); ++i) out += (i ? " " : "") + std::to_string(IdOf(view.GetRec(i)));
  return out;
}

// What the view must show: records passing GRP <> 0, by NAME ignoring case then GRP descending, equal
// keys in store order.
std::string Expected(ViewStore& s) {
  std::vector<TMemoryRecordEh*> recs;
  for (Integer i = 0; i < s.list->GetCount(); ++i)
    if (s.list->GetRec(i)->GetData()[2].AsInteger() != 0) recs.push_back(s.list->GetRec(i));
  // A stable sort leaves records with equal keys in store order, the same tie rule that is
  // demanded of the view.
  std::stable_sort(recs.begin(), recs.end(), [](TMemoryRecordEh* a, TMemoryRecordEh* b) {
    int c = AnsiCompareText(a->GetData()[1].AsString(), b->GetData()[1].AsString());
    if (c != 0) return c < 0;
    return a->GetData()[2].AsInteger() > b->GetData()[2].AsInteger();
  });
  std::string out;
  for (size_t i = 0; i < recs.size(); ++i) out += (i ? " " : "") + std::to_string(IdOf(recs[i]));
  return out;
}

// The filter is in place before the store is attached, and the case option before the sort order,
// so the order is first built with the right settings.
void SetUpFilteredSorted(TRecordsViewEh& view, ViewStore& s) {
  view.OnFilterRecord = [](TMemoryRecordEh* rec, TMemRecViewEh*) {
    return rec->GetData()[2].AsInteger() != 0;
  };
  view.SetMemTableData(&s.data);
  view.SetSortOrderCaseInsensitive(true);
  view.SetSortOrder(u"NAME, GRP DESC");
}

// Parent ID of every record's node, 0 at the top level.
std::map<int, int> ParentMap(TRecordsViewEh& view) {
  std::map<int, int> parents;
  TMemoryTreeListEh* tree = view.GetMemoryTreeList();
  for (TBaseTreeNodeEh* n = tree->GetFirst(); n; n = tree->GetNext(n)) {
    auto* node = static_cast<TMemRecViewEh*>(n);
    auto* parent = node->GetNodeParent();
    // The root stands for no record, so it is recognised by its address before a record is asked
    // of the parent. Zero can mean the top level because the tests give no record the ID 0.
    parents[IdOf(node->GetRec())] = parent == tree->GetRoot() ? 0 : IdOf(parent->GetRec());
  }
  return parents;
}

}  // namespace

// Applies 1500 random changes and compares the view after each of them with Expected, which works
// everything out anew from the store. The fixed seed makes a failing step repeat.
TEST(RecordsView, RandomChangesKeepTheViewEqualToAFullRebuild) {
  // Several names differ only in case, which produces equal sort keys and so exercises the tie
  // rule.
  const String names[] = {u"Иван", u"иван", u"Пётр", u"анна", u"Анна", u"яков", u"Борис", u"борис"};
  std::mt19937 random(12345);
  ViewStore s;
  TRecordsViewEh view;
  SetUpFilteredSorted(view, s);
  int nextId = 1;
  for (int step = 0; step < 1500; ++step) {
    const Integer count = s.list->GetCount();
    // With fewer than five records the step only adds, so the store fills up first and the
    // remainders by count below never divide by zero.
    const int op = count < 5 ? 0 : static_cast<int>(random() % 5);
    const String& name = names[random() % 8];
    // Groups run from 0 to 2, so records with group 0 are hidden, and a later change of group can
    // bring them in or take them out.
    const int grp = static_cast<int>(random() % 3);
    switch (op) {
      case 0:
        s.Add(nextId++, name, grp);
        break;
      case 1: {
        TMemoryRecordEh* rec = s.list->NewRecord();
        rec->SetDataValue(0, dvvValueEh, nextId++);
        rec->SetDataValue(1, dvvValueEh, name);
        rec->SetDataValue(2, dvvValueEh, grp);
        // Inserting in the middle shifts the store positions that decide between equal keys, which
        // adding at the end does not.
        s.list->InsertRecord(static_cast<Integer>(random() % count), rec);
        break;
      }
      case 2:
        s.list->DeleteRecord(static_cast<Integer>(random() % count));
        break;
      case 3: {
        // Changing the name can move a row; changing the group can move, hide or show it.
        const Integer field = random() % 2 ? 1 : 2;
        Change(s.list->GetRec(static_cast<Integer>(random() % count)), field,
               field == 1 ? Variant(name) : Variant(grp));
        break;
      }
      case 4:
        s.list->Move(static_cast<Integer>(random() % count), static_cast<Integer>(random() % count));
        break;
    }
    ASSERT_EQ(Rows(view), Expected(s)) << "step " << step << " op " << op;
    // The sorted list also holds the records that the filter hides, so its size is that of the
    // store and not of the view.
    ASSERT_EQ(view.SortedListItemCount(), s.list->GetCount());
    // Every hundredth step a new view is built over the same store, so the upkept one is also
    // compared with the view's own full build.
    if (step % 100 == 0) {
      TRecordsViewEh fresh;
      SetUpFilteredSorted(fresh, s);
      ASSERT_EQ(Rows(fresh), Rows(view));
    }
  }
  // Sorted-list numbers are fresh once read.
  for (Integer i = 0; i < view.SortedListItemCount(); ++i)
    EXPECT_EQ(view.GetSortedListItem(i)->GetInSortedListIndex(), i);
}

TEST(RecordsView, PlacesInTheSortedListHoldThroughChangesAfterASort) {
  // Each change shifts store positions or list places after a sort by text: every item must still
  // tell its place, asked before the change or only after it.
  const String names[] = {u"Иван", u"иван", u"Пётр", u"анна", u"Ёлка", u"елка"};
  // Each entry pairs a name for the failure message with one kind of change, applied to a newly
  // filled store.
  const std::vector<std::pair<const char*, std::function<void(ViewStore&)>>> changes = {
      {"insert at the front",
       [](ViewStore& s) {
         TMemoryRecordEh* rec = s.list->NewRecord();
         rec->SetDataValue(0, dvvValueEh, 100);
         rec->SetDataValue(1, dvvValueEh, u"Борис");
         rec->SetDataValue(2, dvvValueEh, 1);
         s.list->InsertRecord(0, rec);
       }},
      {"delete the first", [](ViewStore& s) { s.list->DeleteRecord(0); }},
      {"move the last to the front", [](ViewStore& s) { s.list->Move(s.list->GetCount() - 1, 0); }},
      {"rename one", [](ViewStore& s) { Change(s.list->GetRec(3), 1, u"яков"); }},
  };
  for (const auto& [what, change] : changes) {
    // Places may be read before the change or only after it; both must work, as a number read
    // earlier has to be brought up to date.
    for (bool askFirst : {false, true}) {
      ViewStore s;
      // Names repeat every 6 records and groups every 4, so full ties occur: records 0, 12 and 24
      // all have the first name and group 0. No filter is set, so group 0 stays visible here.
      for (int i = 0; i < 30; ++i) s.Add(i + 1, names[i % 6], i % 4);
      TRecordsViewEh view;
      view.SetMemTableData(&s.data);
      view.SetSortOrderCaseInsensitive(true);
      view.SetSortOrder(u"NAME, GRP DESC");
      if (askFirst) {
        for (Integer i = 0; i < view.SortedListItemCount(); ++i)
          ASSERT_EQ(view.GetSortedListItem(i)->GetInSortedListIndex(), i) << what;
      }
      change(s);
      for (Integer i = 0; i < view.SortedListItemCount(); ++i) {
        TMemRecViewEh* item = view.GetSortedListItem(i);
        ASSERT_EQ(item->GetInSortedListIndex(), i) << what << (askFirst ? ", asked first" : "");
        // The way back from the record must lead to the same item, not to an equal copy.
        ASSERT_EQ(view.ItemOfRecord(item->GetRec()), item) << what;
      }
    }
  }
}

TEST(RecordsView, WithoutSortOrderRowsFollowTheStoreThroughMoves) {
  ViewStore s;
  for (int i = 1; i <= 5; ++i) s.Add(i, u"n", 1);
  TRecordsViewEh view;
  view.SetMemTableData(&s.data);
  std::vector<std::string> events;
  // Records each announcement as its number and row index, so both the count and the kind of
  // events can be checked.
  view.OnViewDataEvent = [&](TMemoryRecordEh*, Integer index, TRecordsListNotification action) {
    events.push_back(std::to_string(action) + "@" + std::to_string(index));
  };
  // The target is the position after removal: taking 1 out of 1 2 3 4 5 and placing it at 3 gives
  // 2 3 4 1 5.
  s.list->Move(0, 3);
  EXPECT_EQ(Rows(view), "2 3 4 1 5");
  s.list->Move(4, 0);
  EXPECT_EQ(Rows(view), "5 2 3 4 1");
  // A move is announced once, as a change of the whole list with index -1, not as a deletion
  // followed by an addition.
  EXPECT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], std::to_string(rlnListChangingEh) + "@-1");
  view.SetSortOrder(u"ID DESC");
  EXPECT_EQ(Rows(view), "5 4 3 2 1");
  // Clearing the sort order returns to the store order left by the two moves, not to the order of
  // the IDs.
  view.SetSortOrder(u"");
  EXPECT_EQ(Rows(view), "5 2 3 4 1");
}

TEST(RecordsView, ChangesAnnounceMovesAdditionsAndRemovals) {
  ViewStore s;
  s.Add(1, u"a", 1);
  s.Add(2, u"b", 1);
  s.Add(3, u"c", 1);
  TRecordsViewEh view;
  SetUpFilteredSorted(view, s);
  std::vector<std::string> events;
  view.OnViewDataEvent = [&](TMemoryRecordEh*, Integer index, TRecordsListNotification action) {
    events.push_back(std::string(action == rlnRecAddedEh     ? "added"
                                 : action == rlnRecDeletedEh ? "deleted"
                                 : action == rlnRecChangedEh ? "changed"
                                                             : "other") +
                     "@" + std::to_string(index));
  };
  view.OnViewRecordMovedEvent = [&](TMemoryRecordEh*, Integer from, Integer to) {
    events.push_back("moved " + std::to_string(from) + "->" + std::to_string(to));
  };
  // Renaming a to z takes the row from place 0 to 2. The move is announced first, and the change
  // that follows carries the new place.
  Change(s.Find(1), 1, Variant(String(u"z")));
  EXPECT_EQ(Rows(view), "2 3 1");
  // Group 0 fails the filter, so a change to the record appears as a deletion from the view, at
  // its place 1.
  Change(s.Find(3), 2, Variant(0));
  EXPECT_EQ(Rows(view), "2 1");
  // The record passes the filter again and comes back as an addition. Its name still puts it
  // between b and z, at place 1.
  Change(s.Find(3), 2, Variant(5));
  EXPECT_EQ(Rows(view), "2 3 1");
  s.list->DeleteRecord(s.Find(2)->GetIndex());
  EXPECT_EQ(Rows(view), "3 1");
  // The whole sequence is compared, so an extra, missing or reordered announcement fails the test.
  const std::vector<std::string> expected = {"moved 0->2", "changed@2", "deleted@1", "added@1", "deleted@0"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(view.IndexOfRec(s.Find(1)), 1);
  EXPECT_EQ(view.IndexOfRec(nullptr), -1);
}

TEST(RecordsView, StatusFilterAndMarkedForDeletion) {
  ViewStore s;
  s.Add(1, u"a", 1);
  s.Add(2, u"b", 1);
  // With cached updates on, a deleted record stays in the store marked as deleted, which the
  // second half of the test depends on.
  s.list->SetCachedUpdates(true);
  TRecordsViewEh view;
  view.SetMemTableData(&s.data);
  s.list->DeleteRecord(0);
  EXPECT_EQ(Rows(view), "2");
  // The default status filter hides records marked as deleted. Naming usDeleted brings record 1
  // back, at its old place.
  view.SetStatusFilter(TUpdateStatusSet{usUnmodified, usModified, usInserted, usDeleted});
  EXPECT_EQ(Rows(view), "1 2");
}

TEST(RecordsView, AggregatesOverRowsSkipNullsAndSurviveAnEmptyView) {
  ViewStore s;
  TRecordsViewEh view;
  view.SetMemTableData(&s.data);
  EXPECT_EQ(view.Count(), 0);
  // Over no rows COUNT and SUM are 0, while MIN, MAX and AVG are null because there is no value to
  // give.
  EXPECT_EQ(view.CalcAggrFieldFunc(u"*", u"COUNT").AsInteger(), 0);
  EXPECT_EQ(view.CalcAggrFieldFunc(u"GRP", u"SUM").AsInteger(), 0);
  EXPECT_TRUE(VarIsNull(view.CalcAggrFieldFunc(u"GRP", u"MIN")));
  EXPECT_TRUE(VarIsNull(view.CalcAggrFieldFunc(u"GRP", u"MAX")));
  EXPECT_TRUE(VarIsNull(view.CalcAggrFieldFunc(u"GRP", u"AVG")));
  // The parent IDs are 7, null and 3: the average is 10 / 2 = 5 and the count 2. The view was
  // attached while the store was empty, so these rows reach it one at a time.
  s.Add(1, u"a", 2, Variant(7));
  s.Add(2, u"b", 4);
  s.Add(3, u"c", 9, Variant(3));
  EXPECT_EQ(view.CalcAggrFieldFunc(u"PID", u"AVG").AsDouble(), 5.0);
  EXPECT_EQ(view.CalcAggrFieldFunc(u"PID", u"MIN").AsInteger(), 3);
  EXPECT_EQ(view.CalcAggrFieldFunc(u"PID", u"MAX").AsInteger(), 7);
  EXPECT_EQ(view.CalcAggrFieldFunc(u"PID", u"COUNT").AsInteger(), 2);
  EXPECT_EQ(view.CalcAggrFieldFunc(u"GRP", u"SUM").AsInteger(), 15);
  EXPECT_EQ(MessageOf([&] { view.CalcAggrFieldFunc(u"NOPE", u"SUM"); }), "Invalid field name: NOPE");
  EXPECT_EQ(MessageOf([&] { view.CalcAggrFieldFunc(u"GRP", u"MEDIAN"); }),
            "Unsupported aggrigate function: MEDIAN");
}

TEST(RecordsView, ItemsHeldAcrossRebuildsStayValid) {
  // Run under the sanitizers: a rebuild that freed the items would make these reads use freed memory.
  ViewStore s;
  // Each record from 2 on has i / 2 as its parent, which gives a binary tree: 2 and 3 under 1, 6
  // and 7 under 3.
  for (int i = 1; i <= 20; ++i) s.Add(i, u"n" + IntToStr(i), 1, i > 1 ? Variant(i / 2) : Null());
  TRecordsViewEh view;
  view.SetMemTableData(&s.data);
  // Row 5 counts from 0, so this is the item of ID 6, whose parent is ID 3.
  TMemRecViewEh* held = view.GetRecordView(5);
  TMemoryRecordEh* rec = held->GetRec();
  s.list->BeginUpdate();
  s.list->EndUpdate();  // a list-changed notification: the lists are rebuilt
  view.RefreshFilteredRecsList(true);
  EXPECT_EQ(held->GetRec(), rec);
  // The rebuilt list must hand out the very same item; a new one for the same record would leave
  // holders of the old one behind.
  EXPECT_EQ(view.GetRecordView(5), held);
  view.SetSortOrder(u"NAME DESC");
  EXPECT_EQ(held->GetRec(), rec);
  // Tree mode: nodes survive a rebuild of the tree too.
  view.SetTreeViewKeyFieldName(u"ID");
  view.SetTreeViewRefParentFieldName(u"PID");
  // The key and parent field names are given first, because the tree is built from them when tree
  // mode is switched on.
  view.SetViewAsTreeList(true);
  TMemRecViewEh* node = view.GetMemoryTreeList()->NodeOfRecord(rec);
  ASSERT_NE(node, nullptr);
  s.list->BeginUpdate();
  s.list->EndUpdate();
  EXPECT_EQ(node->GetRec(), rec);
  EXPECT_EQ(view.GetMemoryTreeList()->NodeOfRecord(rec), node);
  // Deleting the parent record re-attaches the held child node itself.
  TMemoryRecordEh* parentRec = node->GetNodeParent()->GetRec();
  s.list->DeleteRecord(parentRec->GetIndex());
  EXPECT_EQ(node->GetRec(), rec);
  EXPECT_EQ(view.GetMemoryTreeList()->NodeOfRecord(rec), node);
  // The deleted parent 3 was itself under 1, yet its child goes to the top level and not to 1: the
  // parent ID it still holds names no record.
  EXPECT_EQ(node->GetNodeParent(), view.GetMemoryTreeList()->GetRoot());
  view.SetViewAsTreeList(false);
  EXPECT_EQ(held->GetRec(), rec);
}

// Loads the same shuffled records with no index, with one on ID and with one more on PID, either
// before or after tree mode is switched on. All six runs must give the same tree.
TEST(RecordTree, ShuffledDataGivesTheParentMapWithAndWithoutIndexes) {
  // 300 records: record i (from 2) has parent i / 3 + 1, shuffled.
  std::vector<int> ids;
  for (int i = 1; i <= 300; ++i) ids.push_back(i);
  std::shuffle(ids.begin(), ids.end(), std::mt19937(99));
  std::map<int, int> expected;
  // Record 2 gets parent 1, records 3 to 5 get 2, and 300 gets 101; zero marks the top level. From
  // 2 on each parent has a smaller ID than its child, so no loops can arise.
  for (int id : ids) expected[id] = id == 1 ? 0 : id / 3 + 1 == id ? 0 : id / 3 + 1;
  for (int indexes = 0; indexes < 3; ++indexes) {
    for (bool loadFirst : {true, false}) {
      SCOPED_TRACE("indexes " + std::to_string(indexes) + (loadFirst ? " bulk" : " one by one"));
      ViewStore s;
      if (indexes >= 1) s.AddIndex(u"ID");
      if (indexes >= 2) s.AddIndex(u"PID");
      TRecordsViewEh view;
      view.SetMemTableData(&s.data);
      view.SetTreeViewKeyFieldName(u"ID");
      view.SetTreeViewRefParentFieldName(u"PID");
      auto load = [&] {
        for (int id : ids) s.Add(id, u"n", 1, expected[id] ? Variant(expected[id]) : Null());
      };
      if (loadFirst) load();
      view.SetViewAsTreeList(true);
      // In shuffled order a child often arrives before its parent. It waits at the top level and
      // has to be moved under the parent once that is added.
      if (!loadFirst) load();
      EXPECT_EQ(ParentMap(view), expected);
      // Children in store order.
      TMemoryTreeListEh* tree = view.GetMemoryTreeList();
      for (TBaseTreeNodeEh* n = tree->GetFirst(); n; n = tree->GetNext(n)) {
        if (TBaseTreeNodeEh* next = tree->GetNextSibling(n)) {
          // Siblings must follow store order, whatever the order in which they were attached.
          EXPECT_LT(static_cast<TMemRecViewEh*>(n)->GetRec()->GetIndex(),
                    static_cast<TMemRecViewEh*>(next)->GetRec()->GetIndex());
        }
      }
      EXPECT_EQ(view.AccountableItemsCount(), 300);
      // Nothing is expanded yet, so the view shows only the top-level nodes, here record 1 alone,
      // although all 300 count as accountable.
      EXPECT_EQ(view.Count(), static_cast<Integer>(tree->GetRoot()->GetCount()));
      tree->Expand(nullptr, true);
      // The list of visible rows has to be marked stale after expanding, so that the next Count
      // takes in the opened nodes.
      tree->VisibleItemsBecomeObsolete();
      EXPECT_EQ(view.Count(), 300);
    }
  }
}

TEST(RecordTree, AnIndexOnTheKeyPicksTheSameParentsAsNone) {
  // Repeated keys go to the first record in store order; a parent reference held as another number
  // type still finds its key; keys missing from the store leave the record at the top.
  struct Row {
    int id;
    Variant pid;
  };
  // By store position: 0 and 2 share key 7, and 1 and 5 share key 3. The parents 3.0 and Int64 5
  // must match integer keys, and 42 names no record.
  const std::vector<Row> rows = {
      {7, Null()},     {3, Variant(7)},        {7, Null()},     {5, Variant(3.0)}, {9, Variant(7)},
      {3, Variant(9)}, {4, Variant(Int64(5))}, {8, Variant(42)}};
  std::map<int, std::string> trees;
  for (bool indexed : {false, true}) {
    ViewStore s;
    if (indexed) s.AddIndex(u"ID");
    for (const Row& row : rows) s.Add(row.id, u"n", 1, row.pid);
    TRecordsViewEh view;
    view.SetMemTableData(&s.data);
    view.SetTreeViewKeyFieldName(u"ID");
    view.SetTreeViewRefParentFieldName(u"PID");
    view.SetViewAsTreeList(true);
    std::string out;
    TMemoryTreeListEh* tree = view.GetMemoryTreeList();
    for (TBaseTreeNodeEh* n = tree->GetFirst(); n; n = tree->GetNext(n)) {
      auto* node = static_cast<TMemRecViewEh*>(n);
      auto* parent = node->GetNodeParent();
      // Written as position and parent position, with a dash for the top, since the IDs repeat
      // here and would not tell the records apart.
      out += std::to_string(node->GetRec()->GetIndex()) + "<" +
             (parent == tree->GetRoot() ? std::string("-") : std::to_string(parent->GetRec()->GetIndex())) +
             " ";
    }
    trees[indexed] = out;
  }
  // Nodes come in depth-first order. Position 1 hangs under 0, the first record with key 7, while
  // 2, the second one, gets no children; 7 stays at the top for want of key 42.
  EXPECT_EQ(trees[false], "0<- 1<0 3<1 6<3 4<0 5<4 2<- 7<- ");
  EXPECT_EQ(trees[true], trees[false]);
}

TEST(RecordTree, ReferenceLoopsAreRefusedAndLeaveTheTreeUnchanged) {
  ViewStore s;
  s.AddIndex(u"ID");
  TRecordsViewEh view;
  view.SetMemTableData(&s.data);
  view.SetTreeViewKeyFieldName(u"ID");
  view.SetTreeViewRefParentFieldName(u"PID");
  // Tree mode is on before any record exists, so the chain 1, 2, 3 is built one addition at a
  // time.
  view.SetViewAsTreeList(true);
  s.Add(1, u"a", 1);
  s.Add(2, u"b", 1, Variant(1));
  s.Add(3, u"c", 1, Variant(2));
  const auto before = ParentMap(view);
  // Covers a loop over two levels, one over a single level and a record made its own parent.
  for (auto [id, newParent] : {std::pair{1, 3}, std::pair{1, 2}, std::pair{2, 2}}) {
    TMemoryRecordEh* rec = s.Find(id);
    rec->Edit();
    rec->SetDataValue(3, dvvValueEh, newParent);
    EXPECT_EQ(MessageOf([&] { rec->Post(); }), "Reference-loop found") << id << "->" << newParent;
    // The refused Post leaves the record in edit, so Cancel has to restore the old parent before
    // the next case starts.
    rec->Cancel();
    EXPECT_EQ(ParentMap(view), before);
  }
  // A record that names itself as parent is refused before it joins; the caller still holds it.
  TMemoryRecordEh* self = s.list->NewRecord();
  self->SetDataValue(0, dvvValueEh, 4);
  self->SetDataValue(3, dvvValueEh, 4);
  EXPECT_EQ(MessageOf([&] { s.list->AddRecord(self); }), "Reference-loop found");
  // The refused record must not have been left in the store.
  EXPECT_EQ(s.list->GetCount(), 3);
  self->Cancel();
  // A legal re-parenting moves the subtree.
  Change(s.Find(3), 3, Null());
  EXPECT_EQ(ParentMap(view), (std::map<int, int>{{1, 0}, {2, 1}, {3, 0}}));
  // This link was refused earlier as a loop. It is legal now because 3 is no longer below 1, and
  // record 2 moves along with its parent.
  Change(s.Find(1), 3, Variant(3));
  EXPECT_EQ(ParentMap(view), (std::map<int, int>{{1, 3}, {2, 1}, {3, 0}}));
}

TEST(RecordTree, DeletingAParentLiftsItsChildrenAndFiltersKeepAncestors) {
  ViewStore s;
  TRecordsViewEh view;
  view.SetMemTableData(&s.data);
  view.SetTreeViewKeyFieldName(u"ID");
  view.SetTreeViewRefParentFieldName(u"PID");
  // Only record 3 passes; 1, 2 and 4 have group 0.
  view.OnFilterRecord = [](TMemoryRecordEh* rec, TMemRecViewEh*) {
    return rec->GetData()[2].AsInteger() != 0;
  };
  s.Add(1, u"a", 0);
  s.Add(2, u"b", 0, Variant(1));
  s.Add(3, u"c", 1, Variant(2));
  s.Add(4, u"d", 0);
  view.SetViewAsTreeList(true);
  // Record 3 lies two levels down and shows as a row only when its ancestors are expanded.
  view.GetMemoryTreeList()->Expand(nullptr, true);
  view.GetMemoryTreeList()->VisibleItemsBecomeObsolete();
  // Ancestors of a passing record stay shown; the failing leaf 4 does not.
  EXPECT_EQ(Rows(view), "1 2 3");
  s.list->DeleteRecord(s.Find(2)->GetIndex());
  // Record 3 moves to the top level. Records 1 and 4 are still nodes of the tree although the
  // filter hides them from the rows.
  EXPECT_EQ(ParentMap(view), (std::map<int, int>{{1, 0}, {3, 0}, {4, 0}}));
  // With 3 no longer below it, record 1 has no passing descendant left and disappears from the
  // view.
  EXPECT_EQ(Rows(view), "3");
}

TEST(RecordsView, SortingOnExtractedKeysAgreesWithTheRecordComparison) {
  // Whole numbers with nulls (one key, either direction), numbers of both kinds, text with and
  // without case, and keys too wide to sort by counting: the full sort must order every neighbour pair
  // as CompareRecords does.
  TMemTableDataEh data(nullptr);
  data.GetDataStruct()->BuildDataFieldForDef(u"I", ftInteger, 0, 0);
  data.GetDataStruct()->BuildDataFieldForDef(u"V", ftVariant, 0, 0);
  data.GetDataStruct()->BuildDataFieldForDef(u"S", ftWideString, 20, 0);
  data.GetDataStruct()->BuildDataFieldForDef(u"W", ftInteger, 0, 0);
  // Pairs that differ only in case, or in Ё against Е, are what tells the text comparisons apart.
  const String names[] = {u"Ёж", u"ёж", u"еж", u"Анна", u"анна", u"z", u"Борис"};
  std::mt19937 random(7);
  for (int i = 0; i < 400; ++i) {
    TMemoryRecordEh* rec = data.GetRecordsList()->NewRecord();
    int r = static_cast<int>(random() % 10);
    // One remainder in ten gives a null; the other values lie between -3 and 3, so negative
    // numbers take part and many keys are equal.
    rec->SetDataValue(0, dvvValueEh, r == 0 ? Null() : Variant(static_cast<int>(random() % 7) - 3));
    rec->SetDataValue(
        1, dvvValueEh,
        r == 1 ? Null() : (r % 2 ? Variant(static_cast<int>(random() % 5)) : Variant(0.5 * (random() % 9))));
    // Each column takes its nulls from a different remainder of r, so no record has more than one
    // null.
    rec->SetDataValue(2, dvvValueEh, r == 2 ? Null() : Variant(names[random() % 7]));
    // Few values repeat, so equal keys still meet.
    rec->SetDataValue(3, dvvValueEh,
                      r == 3 ? Null() : Variant(static_cast<int>(random() % 300) * 1000 - 150000));
    data.GetRecordsList()->AddRecord(rec);
  }
  // A view sorted again starts from the previous order, not from the store's.
  TRecordsViewEh resorted;
  resorted.SetMemTableData(&data);
  // Orders return later in the list, so the resorted view reaches the same order from different
  // starting points.
  for (const char16_t* order : {u"I", u"I DESC", u"V", u"V DESC, I", u"S, I DESC", u"S DESC, V", u"I", u"S",
                                u"I DESC", u"S, W", u"W DESC, S", u"I, W DESC", u"S DESC, W"}) {
    for (bool caseIns : {false, true}) {
      TRecordsViewEh fresh;
      fresh.SetMemTableData(&data);
      // The new view sorts from store order, the other from whatever the previous round left. Both
      // must end in an order that the record comparison confirms.
      for (TRecordsViewEh* view : {&fresh, &resorted}) {
        view->SetSortOrderCaseInsensitive(caseIns);
        view->SetSortOrder(order);
        // No filter is set, so a sort that lost or doubled a record would show here.
        ASSERT_EQ(view->Count(), 400);
        for (Integer i = 1; i < view->Count(); ++i)
          ASSERT_LT(view->CompareRecords(view->GetRec(i - 1), view->GetRec(i)), 0)
              << StringToUtf8(order) << (caseIns ? " without case" : " with case") << " at row " << i;
        // Each item tells its new place, whether the sort wrote it into the item or kept it aside.
        for (Integer i = 0; i < view->SortedListItemCount(); ++i)
          ASSERT_EQ(view->GetSortedListItem(i)->GetInSortedListIndex(), i) << StringToUtf8(order);
      }
    }
  }
}
