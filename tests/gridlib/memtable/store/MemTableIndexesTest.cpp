// Record indexes: after every step of random inserts, deletes, changes, moves and cached marks each index
// equals a plain reference (the pairs of key and record); unique keys are refused without a change.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "tests/gridlib/memtable/store/StoreFixture.h"

namespace {

// Pairs of key and record; equal keys may come in any record order. Keys of records marked for deletion
// are left out.
using Pairs = std::multiset<std::pair<std::vector<std::string>, Integer>>;

// Gives one key field as a string for the reference. Null gets a marker beginning with byte 1, so
// it cannot be confused with the text "null".
std::string KeyPart(const Variant& v, bool caseIns) {
  if (v.IsNull()) return std::string("\x01null");
  String text = VarToStr(v);
  if (caseIns) text = AnsiUpperCase(text);
  if (VarIsOrdinal(v)) {
    // Fixed width keeps numeric order inside the string order for the small numbers used.
    char buf[32];
    // The offset gives the numbers used here, 0 to 39, eight digits each: 7 becomes 10000007 and
    // 12 becomes 10000012, which sort correctly as strings, unlike "7" and "12".
    std::snprintf(buf, sizeof buf, "%08d", v.AsInteger() + 10000000);
    return buf;
  }
  return StringToUtf8(text);
}

// A key over several fields is a variant array and a key over one field is a plain value. Both
// come out as a list of parts, so the reference compares them the same way. The array bounds are
// inclusive.
std::vector<std::string> KeyOf(const Variant& key, bool caseIns) {
  std::vector<std::string> parts;
  if (key.IsArray()) {
    for (int i = VarArrayLowBound(key, 1); i <= VarArrayHighBound(key, 1); ++i)
      parts.push_back(KeyPart(key.GetElement(i), caseIns));
  } else {
    parts.push_back(KeyPart(key, caseIns));
  }
  return parts;
}

// Unlike KeyOf this keeps the variant types, so that neighbouring keys can be compared with the
// library's own comparison. Numbers and nulls pass through unchanged.
Variant Folded(const Variant& key, bool caseIns) {
  if (!caseIns) return key;
  if (key.IsArray()) {
    std::vector<Variant> parts;
    for (int i = VarArrayLowBound(key, 1); i <= VarArrayHighBound(key, 1); ++i)
      parts.push_back(Folded(key.GetElement(i), true));
    return VarArrayOf(parts);
  }
  return VarIsStr(key) ? Variant(AnsiUpperCase(VarToStr(key))) : key;
}

// The index holds exactly the reference's pairs, in key order. Each key is read from the index once: the
// check runs after every step, and under the sanitizers it was most of the case's time.
void ExpectIndexMatches(TMTIndexEh* index, TRecordsListEh* list, bool caseIns, const std::string& step) {
  Pairs expected;
  const TIntArray fields = list->GetDataStruct()->FieldsIndex(index->GetFields());
  for (Integer i = 0; i < list->GetCount(); ++i) {
    TMemoryRecordEh* rec = list->GetRec(i);
    // Under cached updates a deleted record stays in the list and still takes up a position. It is
    // skipped here, but the index i counts it, just as RecIndex must.
    if (rec->GetUpdateStatus() == usDeleted) continue;
    expected.emplace(KeyOf(rec->GetDataIndexValues(fields, dvvValueEh), caseIns), i);
  }
  ASSERT_EQ(index->GetCount(), static_cast<Integer>(expected.size())) << step;
  Pairs actual;
  Variant previous;
  for (Integer k = 0; k < index->GetCount(); ++k) {
    const Variant key = index->GetKeyValue(k);
    Variant folded = Folded(key, caseIns);
    if (k > 0) {
      // Equal neighbours are allowed because a non-unique index may repeat a key. Folding first
      // keeps "Петров" and "петров" from looking out of order in a case-insensitive index, where
      // they are the same key.
      ASSERT_NE(VarCompareValuesEh(previous, folded), vrGreaterThan) << step;
    }
    actual.emplace(KeyOf(key, caseIns), index->GetItem(k)->RecIndex);
    previous = std::move(folded);
  }
  // The lists of differences are built only on a mismatch. Each entry shows the last part of the
  // key and the record's position.
  if (actual == expected) return;
  std::string diff;
  for (const auto& [key, rec] : actual)
    if (!expected.count({key, rec})) diff += " extra(" + key.back() + "@" + std::to_string(rec) + ")";
  for (const auto& [key, rec] : expected)
    if (!actual.count({key, rec})) diff += " missing(" + key.back() + "@" + std::to_string(rec) + ")";
  FAIL() << step << diff;
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
// The fields are a list separated by semicolons, in key order.
struct IndexCase {
  const char* name;
  const Char* fields;
  bool unique;
  bool caseIns;
};

class IndexRandomTest : public ::testing::TestWithParam<IndexCase> {};

// Most names come in pairs differing only in case, so case-insensitive indexes meet keys that are
// equal without being identical. RandomName draws with a literal 7, which must match the length of
// this array.
const String kNames[] = {u"Петров", u"петров", u"ИВАНОВ", u"иванов", u"Ёлкин", u"ёлкин", u"Сидоров"};

Variant RandomName(std::mt19937& rng) {
  if (rng() % 8 == 0) return Variant::Null();
  return Variant(kNames[rng() % 7]);
}
// One draw in ten gives null, the rest a number from 0 to range - 1.
Variant RandomNumber(std::mt19937& rng, int range) {
  if (rng() % 10 == 0) return Variant::Null();
  return Variant(static_cast<int>(rng() % range));
}

}  // namespace

// Two indexes over the same list are compared with the reference after a step: one kept up to date
// by the list's own operations, the other rebuilt from scratch. If only the first differs, the
// fault lies in incremental upkeep; if the second does, in the rebuild.
TEST_P(IndexRandomTest, EqualsAFullRebuildAfterEveryStep) {
  const IndexCase& c = GetParam();
  TMemTableDataEh store(nullptr);
  AddField(store, u"Num", ftInteger);
  AddField(store, u"Name", ftWideString, 20);
  TRecordsListEh* list = store.GetRecordsList();
  TMTIndexEh* index = list->GetIndexes()->Add();
  index->SetFields(c.fields);
  index->SetCaseInsensitive(c.caseIns);
  index->SetUnical(c.unique);
  index->SetActive(true);
  // This index is owned by the test through the unique_ptr, which is declared after the store and
  // so is destroyed before it. It is not made unique, so it does not refuse keys itself.
  TMTIndexEh* rebuilt = TMTIndexEh::CreateApart(list);
  std::unique_ptr<TMTIndexEh> rebuiltOwner(rebuilt);
  rebuilt->SetFields(c.fields);
  rebuilt->SetCaseInsensitive(c.caseIns);
  rebuilt->SetActive(true);

  // A fixed seed lets a failing step be reached again by running the same test.
  std::mt19937 rng(20240305);
  // Six values give many equal keys for the non-unique cases. Forty leave a unique index room to
  // accept records and still produce collisions.
  int range = c.unique ? 40 : 6;
  int refused = 0;
  for (int step = 0; step < 1500; ++step) {
    Integer count = list->GetCount();
    int op = static_cast<int>(rng() % 10);
    std::string what;
    // Runs an action that a unique index may refuse. A refusal is accepted only in the unique
    // cases and only with the expected start of the message: rfind with position 0 returns 0 just
    // when the text begins that way. An ASSERT in here leaves the lambda, not the test, which is
    // why the loop checks HasFatalFailure.
    auto guarded = [&](auto action) {
      try {
        action();
      } catch (const EDatabaseError& e) {
        ASSERT_TRUE(c.unique) << U8(e.Message());
        ASSERT_EQ(e.Message().rfind(
                      u"Unique key violation \r\n FieldNames: " + String(c.fields) + u"\r\n Value: \"", 0),
                  0u);
        ++refused;
      }
    };
    // The first 700 steps delete records outright; from here on deletions are marks that can be
    // merged, cancelled or reverted.
    if (step == 700) list->SetCachedUpdates(true);
    // Inserting whenever fewer than three records are left keeps count above zero for the other
    // branches, which take a remainder by it.
    if (op <= 3 || count < 3) {
      what = "insert";
      TMemoryRecordEh* rec = list->NewRecord();
      rec->SetDataValue(0, dvvValueEh, RandomNumber(rng, range));
      rec->SetDataValue(1, dvvValueEh, RandomName(rng));
      // The remainder is by count + 1 so that the position after the last record is drawn too.
      Integer at = static_cast<Integer>(rng() % (count + 1));
      guarded([&] {
        try {
          list->InsertRecord(at, rec);
        } catch (...) {
          // A refused record was not taken over by the list, so it is deleted here. The exception
          // goes on to guarded, which checks and counts it.
          delete rec;
          throw;
        }
      });
    } else if (op <= 5) {
      what = "change";
      TMemoryRecordEh* rec = list->GetRec(static_cast<Integer>(rng() % count));
      if (rec->GetUpdateStatus() == usDeleted) continue;
      Variant before = rec->GetDataValue(0, dvvValueEh);
      rec->Edit();
      rec->SetDataValue(0, dvvValueEh, RandomNumber(rng, range));
      rec->SetDataValue(1, dvvValueEh, RandomName(rng));
      guarded([&] {
        try {
          rec->Post();
        } catch (...) {
          // After a refused Post the record is still being edited, and Cancel has to bring back
          // the number it had before. Two nulls are accepted as equal by a separate test.
          rec->Cancel();
          EXPECT_TRUE(VarSameValue(rec->GetDataValue(0, dvvValueEh), before) ||
                      (before.IsNull() && rec->GetDataValue(0, dvvValueEh).IsNull()));
          throw;
        }
      });
    } else if (op == 6) {
      what = "setvalue";
      Integer r = static_cast<Integer>(rng() % count);
      if (list->GetRec(r)->GetUpdateStatus() == usDeleted) continue;
      // Only the name is written, so an index over Num alone must come through this step
      // unchanged.
      guarded([&] { list->SetValue(r, 1, RandomName(rng)); });
    } else if (op == 7) {
      what = "delete";
      Integer r = static_cast<Integer>(rng() % count);
      if (list->GetRec(r)->GetUpdateStatus() == usDeleted) continue;
      list->DeleteRecord(r);
    } else if (op == 8) {
      what = "move";
      // A move changes no key, only the positions of records, so the index has to renumber its
      // entries.
      list->Move(static_cast<Integer>(rng() % count), static_cast<Integer>(rng() % count));
    } else {
      // The second draw is made only under cached updates. About half of these steps then merge;
      // of the others about a third cancel all changes and the rest revert one record. Before step
      // 700 there is nothing to merge or revert, and the step is skipped.
      what = list->GetCachedUpdates() && rng() % 2 ? "merge" : "cancel-or-revert";
      if (!list->GetCachedUpdates()) continue;
      // Reverting one record may bring back a key another record took meanwhile: the rebuild refuses it.
      if (what == "merge") {
        guarded([&] { list->MergeChangeLog(); });
      } else if (rng() % 3 == 0) {
        guarded([&] { list->CancelUpdates(); });
      } else {
        Integer r = static_cast<Integer>(rng() % count);
        guarded([&] { list->RevertRecord(r); });
      }
    }
    std::string label = "step " + std::to_string(step) + " " + what;
    ExpectIndexMatches(index, list, c.caseIns, label);
    rebuilt->RebuildIndex();
    ExpectIndexMatches(rebuilt, list, c.caseIns, label + " (rebuilt)");
    // ExpectIndexMatches and guarded return to this loop after a fatal failure, so without this
    // check the later steps would run on an index already known to be wrong.
    if (HasFatalFailure()) return;
  }
  if (c.unique) {
    // Without a refusal the run would have passed without trying the unique check at all.
    EXPECT_GT(refused, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, IndexRandomTest,
                         ::testing::Values(IndexCase{"OneFieldNonUnique", u"Num", false, false},
                                           IndexCase{"OneFieldUnique", u"Num", true, false},
                                           IndexCase{"TwoFieldsNonUnique", u"Num;Name", false, false},
                                           IndexCase{"TwoFieldsUnique", u"Name;Num", true, false},
                                           IndexCase{"CyrillicCaseInsensitive", u"Name", false, true},
                                           IndexCase{"CyrillicCaseInsensitiveUnique", u"Name;Num", true,
                                                     true}),
                         [](const ::testing::TestParamInfo<IndexCase>& info) { return info.param.name; });

TEST(MemTableIndexes, UniqueViolationMessageAndStoreUnchanged) {
  TMemTableDataEh store(nullptr);
  AddField(store, u"A", ftInteger);
  AddField(store, u"B", ftWideString, 10);
  TRecordsListEh* list = store.GetRecordsList();
  TMTIndexEh* index = list->GetIndexes()->Add();
  index->SetFields(u"A;B");
  // Nothing else makes this index unique: being primary is enough for the duplicate below to be
  // refused. The three rows are accepted because (1, x) and (1, y) differ in B.
  index->SetPrimary(true);
  index->SetActive(true);
  AddRow(store, {1, u"x"});
  AddRow(store, {Variant::Null(), Variant::Null()});
  AddRow(store, {1, u"y"});
  std::vector<std::string> log;
  TRecordingListener listener(&log, "L");
  listener.SetDataObject(&store);
  // Whatever attaching the listener may have logged is dropped, so the later check sees only the
  // refused add.
  log.clear();
  TMemoryRecordEh* dup = list->NewRecord();
  dup->SetDataValues(u"A;B", dvvValueEh, VarArrayOf({Variant(1), Variant(u"x")}));
  try {
    list->AddRecord(dup);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Unique key violation \r\n FieldNames: A;B\r\n Value: \"[1, x]\"");
  }
  // The failed add left the record with the caller.
  delete dup;
  EXPECT_EQ(list->GetCount(), 3);
  // The index refuses before any listener hears of the record.
  EXPECT_TRUE(log.empty());
  // Writing "x" would turn (1, y) into a second (1, x). The refusal comes with the old value still
  // in place.
  EXPECT_THROW(list->SetValue(2, 1, u"x"), EDatabaseError);
  EXPECT_EQ(VarToStr(list->GetRec(2)->GetDataValue(1, dvvValueEh)), u"y");
  // Null keys may repeat: the second all-null row is not refused by a single-field index.
  TMTIndexEh* single = list->GetIndexes()->Add();
  single->SetFields(u"B");
  single->SetUnical(true);
  single->SetActive(true);
  AddRow(store, {2, Variant::Null()});
  // The names are x, null, y, null: four entries, two of them with null keys.
  EXPECT_EQ(single->GetCount(), 4);
  // An index becoming unique over existing duplicates refuses with the first duplicate's key.
  TMTIndexEh* byA = list->GetIndexes()->Add();
  byA->SetFields(u"A");
  byA->SetActive(true);
  try {
    // Field A holds 1, null, 1, 2, so the first duplicate is 1. A key over one field is shown
    // bare, without the brackets of "[1, x]".
    byA->SetUnical(true);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Unique key violation \r\n FieldNames: A\r\n Value: \"1\"");
  }
}

TEST(MemTableIndexes, MatchedListsPositionsAndMarks) {
  TMemTableDataEh store(nullptr);
  AddField(store, u"K", ftInteger);
  TRecordsListEh* list = store.GetRecordsList();
  for (int k : {5, 7, 5, 3, 5}) AddRow(store, {k});
  TMTIndexEh* index = list->GetIndexes()->Add();
  index->SetFields(u"K");
  index->SetActive(true);
  TList recs;
  index->FillMatchedRecsList(Variant(5), &recs);
  ASSERT_EQ(recs.GetCount(), 3);
  // A set is compared because the order of records with equal keys is not promised.
  std::set<TMemoryRecordEh*> got;
  for (int i = 0; i < 3; ++i) got.insert(static_cast<TMemoryRecordEh*>(recs.Get(i)));
  EXPECT_EQ(got, (std::set<TMemoryRecordEh*>{list->GetRec(0), list->GetRec(2), list->GetRec(4)}));
  TList none;
  index->FillMatchedRecsList(Variant(6), &none);
  EXPECT_EQ(none.GetCount(), 0);
  Integer at = -1;
  EXPECT_FALSE(index->FindKeyValueIndex(Variant(6), at));
  // A failed search gives the place where the key would go: in 3, 5, 5, 5, 7 a 6 belongs at
  // position 4, before the 7.
  EXPECT_EQ(at, 4);
  // A key that cannot be compared with the integer field throws, instead of being reported as not
  // found.
  EXPECT_THROW(index->FindKeyValueIndex(Variant(u"abc"), at), Exception);

  // Inserting at 0 shifts every other entry up.
  TMemoryRecordEh* first = list->NewRecord();
  first->SetDataValue(0, dvvValueEh, 1);
  list->InsertRecord(0, first);
  Integer recIndex = -1;
  ASSERT_TRUE(index->FindRecordIndexByKey(Variant(7), recIndex));
  EXPECT_EQ(recIndex, 2);

  // A mark for deletion drops the entry without shifting; the delete by merge then shifts.
  list->SetCachedUpdates(true);
  // The list is now 1, 5, 7, 5, 3, 5. Marking record 1 leaves five of six entries, with 7 still at
  // position 2; the merge then really removes the record and 7 moves to position 1.
  list->DeleteRecord(1);
  EXPECT_EQ(index->GetCount(), 5);
  ASSERT_TRUE(index->FindRecordIndexByKey(Variant(7), recIndex));
  EXPECT_EQ(recIndex, 2);
  list->GetRec(1)->MergeChanges();
  ASSERT_TRUE(index->FindRecordIndexByKey(Variant(7), recIndex));
  EXPECT_EQ(recIndex, 1);
  // The index is found by its field list regardless of case.
  EXPECT_EQ(list->GetIndexes()->GetIndexForFields(u"k"), index);
}

// With equal keys the entry of the changed or deleted record moves, not another record's.
TEST(MemTableIndexes, NonUniqueChangeAndDeleteActOnTheRecordsOwnEntry) {
  TMemTableDataEh store(nullptr);
  AddField(store, u"K", ftInteger);
  TRecordsListEh* list = store.GetRecordsList();
  TMTIndexEh* index = list->GetIndexes()->Add();
  index->SetFields(u"K");
  index->SetActive(true);
  for (int i = 0; i < 4; ++i) AddRow(store, {1});
  // Of four records with key 1 the first gets key 2. The entry that moves must carry position 0; a
  // search by the old key alone could have picked any of the four.
  SetRowValue(list->GetRec(0), 0, 2);
  Integer recIndex = -1;
  ASSERT_TRUE(index->FindRecordIndexByKey(Variant(2), recIndex));
  EXPECT_EQ(recIndex, 0);
  // Cached updates are off, so the record is really removed. Positions 1 and 2 must remain under
  // key 1, which shows that the entry for 3 was the one dropped.
  list->DeleteRecord(3);
  std::set<Integer> ones;
  for (Integer k = 0; k < index->GetCount(); ++k)
    if (index->GetKeyValue(k).AsInteger() == 1) ones.insert(index->GetItem(k)->RecIndex);
  EXPECT_EQ(ones, (std::set<Integer>{1, 2}));
}
