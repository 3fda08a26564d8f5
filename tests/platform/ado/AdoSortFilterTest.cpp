// The recordset's Sort and Filter, checked against what the server's ORDER BY and WHERE return for the
// same rows; and their life across Close/Open.
#include <gtest/gtest.h>

#include "platform/rtl/Utf.h"
#include "tests/platform/ado/AdoFixture.h"

namespace {

// Runs the recordset's client-side Sort, Filter, Locate and Lookup over a small table and compares
// the resulting ids with those the server gives for an equivalent ORDER BY or WHERE. Before each
// test, SetUp creates and fills t.s. A test then opens one dataset, changes its Sort or Filter in
// place and walks it with Ids, while ServerIds and ServerIdsOf run a fresh query for the expected
// list. The comparison is of ordered lists, so both sides need an order without ties. Tests about
// reopening, record position and searching use ids worked out by hand from the rows in SetUp
// instead.
class AdoSortFilterTest : public AdoTest {
 protected:
  void SetUp() override {
    AdoTest::SetUp();
    Exec(
        u"create table t.s(id int primary key, name text, amount numeric(15,4), qty int not null, d date, "
        u"price float8)");
    // The rows carry deliberate ties and gaps: qty 1 and 3, amounts 2.5 and 7.125 and price 1.5
    // each occur twice, and name, amount, d and price each have one null. Later tests hard-code
    // ids, counts and a record number taken from these values, so changing a row or adding one
    // means recomputing those.
    Exec(
        u"insert into t.s values "
        u"(1, 'Иванов', 10.5, 3, '2024-03-05', 1.25), (2, 'иванов', 2.25, 7, '2024-02-29', 0.5),"
        u"(3, 'Ёлкин', null, 1, '2024-03-05', 3), (4, 'елкин', -1, 12, null, 1.5),"
        u"(5, 'Абрамов', 0, 5, '2023-12-31', null), (6, 'Яков', 2.5, 9, '2024-03-01', 2),"
        u"(7, '  пробел', 100, 2, '2024-01-15', 1.5), (8, '10 шт', 2.5, 4, '2024-03-06', 0.75),"
        u"(9, '2 шт', 3, 6, '2024-03-02', 5), (10, 'Zeta', 1, 8, '2024-04-01', 1),"
        u"(11, 'alpha', 2, 10, '2024-03-05', 1.75), (12, 'Щукин', 7.125, 1, '2024-02-01', 0.25),"
        u"(13, 'щука', 7.125, 3, '2024-02-02', 4), (14, null, 5, 11, '2024-02-03', 2.5),"
        u"(15, 'it''s', 6, 13, '2024-02-04', 6), (16, 'Ёжик', -2.5, 14, '2024-02-05', 0)");
  }

  // The tail is pasted after "from t.s", so it can be a WHERE, an ORDER BY or both. Without an
  // ORDER BY, only the size of the result is meaningful.
  std::vector<int> ServerIds(const String& tail) {
    TADOQuery* q = Query(u"select id from t.s " + tail);
    q->Open();
    std::vector<int> ids;
    for (q->First(); !q->Eof(); q->Next()) ids.push_back(q->FieldByName(u"id")->GetAsInteger());
    return ids;
  }

  // For tables other than t.s: the caller passes the whole statement, which must return a column
  // named id.
  std::vector<int> ServerIdsOf(const String& sql) {
    TADOQuery* q = Query(sql);
    q->Open();
    return Ids(q);
  }

  // Walks the rows the dataset currently shows, in their current order, and leaves the cursor past
  // the last one. A test that cares about the current record has to position it again afterwards.
  static std::vector<int> Ids(TDataSet* d) {
    std::vector<int> ids;
    for (d->First(); !d->Eof(); d->Next()) ids.push_back(d->FieldByName(u"id")->GetAsInteger());
    return ids;
  }
};

TEST_F(AdoSortFilterTest, SortMatchesTheServersOrderBy) {
  // Each sort must settle every tie, or the two lists could differ with neither being wrong. Most
  // cases end in id; "price, qty DESC" needs no id, because the only equal prices, 1.5 in rows 4
  // and 7, have qty 12 and 2, which puts 4 first.
  struct Case {
    const Char* sort;
    const Char* orderBy;
  };
  const Case cases[] = {
      {u"name, id", u"order by name, id"},
      {u"name DESC, id", u"order by name desc, id"},
      {u"amount ASC, name DESC, id", u"order by amount, name desc, id"},
      {u"d desc, id asc", u"order by d desc, id"},
      {u"price, qty DESC", u"order by price, qty desc"},
      {u"[qty], id", u"order by qty, id"},
  };
  TADOQuery* q = Query(u"select * from t.s");
  q->Open();
  for (const Case& c : cases) {
    // Set on the open dataset, so each case re-sorts rows already ordered by the previous one;
    // nothing of the old order may show through.
    q->SetSort(c.sort);
    EXPECT_EQ(Ids(q), ServerIds(c.orderBy)) << StringToUtf8(c.sort);
  }
}

TEST_F(AdoSortFilterTest, FilterMatchesTheServersWhere) {
  // The filter is in the recordset's own syntax and the where is its SQL equivalent, which may be
  // worded differently: "amount = NULL" stands for "is null", and a trailing * after = for a
  // prefix LIKE. For "qty = 1 or qty = 3 and amount > 7" the rows are 1, 3, 12 and 13; row 3, with
  // its null amount, would drop out if OR bound tighter than AND.
  struct Case {
    const Char* filter;
    const Char* where;
  };
  // As the server compares: text exactly, by its collation; LIKE with % or *.
  const Case exact[] = {
      {u"qty > 5", u"qty > 5"},
      {u"name = 'Иванов'", u"name = 'Иванов'"},
      {u"name <> 'Яков'", u"name <> 'Яков'"},
      {u"name < 'Ж'", u"name < 'Ж'"},
      {u"name >= 'alpha'", u"name >= 'alpha'"},
      {u"name LIKE 'ив%'", u"name like 'ив%'"},
      {u"name like '*ов'", u"name like '%ов'"},
      {u"name LIKE '%Ё%'", u"name like '%Ё%'"},
      {u"name like 'it''s%'", u"name like 'it''s%'"},
      {u"name = 'Щук*'", u"name like 'Щук%'"},
      {u"amount >= 2.5 AND qty < 10", u"amount >= 2.5 and qty < 10"},
      {u"(qty = 1 OR qty = 3) AND amount <> 0", u"(qty = 1 or qty = 3) and amount <> 0"},
      {u"qty = 1 or qty = 3 and amount > 7", u"qty = 1 or qty = 3 and amount > 7"},
      {u"amount = NULL", u"amount is null"},
      {u"amount <> null", u"amount is not null"},
      {u"amount = 7.125", u"amount = 7.125"},
      {u"amount < '2,5'", u"amount < 2.5"},
      {u"d > #2024-03-01#", u"d > '2024-03-01'"},
      {u"d = '05.03.2024'", u"d = '2024-03-05'"},
      {u"d <= #02/29/2024#", u"d <= '2024-02-29'"},
      {u"price < 1.5", u"price < 1.5"},
      {u"id >= 3 and id <= 5 or [name] = 'Zeta'", u"id between 3 and 5 or name = 'Zeta'"},
      {u"id in (1, 3, 14) or name is null", u"id in (1, 3, 14) or name is null"},
  };
  // With foCaseInsensitive, as lower() and ilike compare.
  const Case anyCase[] = {
      {u"name = 'иванов'", u"lower(name) = 'иванов'"}, {u"name <> 'ЯКОВ'", u"lower(name) <> 'яков'"},
      {u"name LIKE 'ИВ%'", u"name ilike 'ив%'"},       {u"name like '%ё%'", u"name ilike '%ё%'"},
      {u"name = 'щук*'", u"name ilike 'щук%'"},
  };
  TADOQuery* q = Query(u"select * from t.s");
  q->Open();
  // Set once and kept through every filter change below, so the ids come out in the order of the
  // server's "order by id".
  q->SetSort(u"id");
  q->SetFiltered(true);
  auto check = [&](const Case& c) {
    q->SetFilter(c.filter);
    EXPECT_EQ(Ids(q), ServerIds(String(u"where ") + c.where + u" order by id")) << StringToUtf8(c.filter);
    // The count has to follow the filter too, not stay at the 16 rows fetched. Only the size is
    // compared here, so the server query needs no order.
    EXPECT_EQ(q->RecordCount(), static_cast<int>(ServerIds(String(u"where ") + c.where).size()));
  };
  for (const Case& c : exact) check(c);
  // The option stays on the dataset from here on, so the exact cases have to run first. With it
  // "name = 'щук*'" finds rows 12 and 13, while the exact "name = 'Щук*'" finds only 12.
  q->SetFilterOptions(TFilterOptions{foCaseInsensitive});
  for (const Case& c : anyCase) check(c);
}

// The conditions the grid's filter row writes select what the server's WHERE selects for the same
// text: three-valued NOT, "_" for one character, numbers with either separator, dates and stamps.
TEST_F(AdoSortFilterTest, GridConditionsSelectTheServersRows) {
  Exec(
      u"create table t.g(id int primary key, name text, qty int, amount numeric(15,4), d date, ts "
      u"timestamp)");
  // Rows are picked to tell near misses apart. 'Лист_г' as a pattern must find rows 4 and 5, where
  // a literal underscore would find only 5. Row 6 is one microsecond past 10:00:00, so it matches
  // >= but not =. Rows 3 and 8 have no amount, so NOT (amount > 1) must leave them out: the
  // comparison is unknown, and its negation is unknown too.
  Exec(
      u"insert into t.g values (1, 'Молоко', 3, 10.5, '2024-03-05', '2024-03-05 10:00:00'),"
      u"(2, 'молот', 1, 2.25, '2024-02-29', '2024-02-29 23:59:59.5'), (3, null, 7, null, null, null),"
      u"(4, 'Листог', 2, -1, '2024-03-05', '2024-03-05 00:00:00'), (5, 'Лист_г', 5, 0, '2023-12-31', null),"
      u"(6, 'Листинг', 4, 2.5, null, '2024-03-05 10:00:00.000001'), (7, 'ЛИСТОК', 2, 2.5, '2024-03-06', "
      u"null),"
      u"(8, 'Мол', 6, null, '2024-03-05', '2024-01-01 00:00:00'), (9, 'Смолка', 1, 7, '2024-03-04', null)");
  struct Case {
    const Char* filter;
    const Char* where;
  };
  const Case exact[] = {
      {u" Not ( [name] Like 'Мол%')", u"not (name like 'Мол%')"},
      {u" [name] Like 'Лист_г'", u"name like 'Лист_г'"},
      {u" [name] Like '___'", u"name like '___'"},
      {u" [name] Like '%_'", u"name like '%_'"},
      {u" Not ( [name] Like '%о_')", u"not (name like '%о_')"},
      {u" [name] <> 'Молоко'", u"name <> 'Молоко'"},
      {u" NOT ( [amount] > 1)", u"not (amount > 1)"},
      {u" NOT ( [amount] > 1 OR [qty] > 5)", u"not (amount > 1 or qty > 5)"},
      {u" NOT ( [amount] > 100 AND [qty] > 5)", u"not (amount > 100 and qty > 5)"},
      {u" [amount] >= '2,5'", u"amount >= 2.5"},
      {u" [amount] < 2.5", u"amount < 2.5"},
      {u" [d] = '05.03.2024'", u"d = '2024-03-05'"},
      {u" [d] < '01.03.2024'", u"d < '2024-03-01'"},
      {u" [ts] >= '05.03.2024 10:00:00'", u"ts >= '2024-03-05 10:00:00'"},
      {u" [ts] = '05.03.2024 10:00:00'", u"ts = '2024-03-05 10:00:00'"},
      {u" [name] Is Null", u"name is null"},
      {u" NOT ( [name] Is Null)", u"name is not null"},
      {u" ([qty] = 1 OR [qty] = 2) AND [amount] > 1", u"(qty = 1 or qty = 2) and amount > 1"},
      {u" [qty] > 2 AND  Not ( [name] Like '%ол%')", u"qty > 2 and not (name like '%ол%')"},
  };
  const Case anyCase[] = {
      {u" [name] Like 'мол%'", u"name ilike 'мол%'"},
      {u" Not ( [name] Like 'лист%')", u"not (name ilike 'лист%')"},
      {u" [name] Like 'лист_к'", u"name ilike 'лист_к'"},
  };
  TADOQuery* q = Query(u"select * from t.g");
  q->Open();
  q->SetSort(u"id");
  q->SetFiltered(true);
  // ServerIds is tied to t.s, so the statement for t.g is built whole here.
  auto server = [&](const Char* where) {
    return ServerIdsOf(u"select id from t.g where " + String(where) + u" order by id");
  };
  for (const Case& c : exact) {
    q->SetFilter(c.filter);
    EXPECT_EQ(Ids(q), server(c.where)) << StringToUtf8(c.filter);
  }
  q->SetFilterOptions(TFilterOptions{foCaseInsensitive});
  for (const Case& c : anyCase) {
    q->SetFilter(c.filter);
    EXPECT_EQ(Ids(q), server(c.where)) << StringToUtf8(c.filter);
  }
}

TEST_F(AdoSortFilterTest, FilterTextsThatDoNotParseRaiseClearly) {
  struct Case {
    const Char* filter;
    // Only a fragment is matched, which leaves the rest of the message free to change.
    const Char* part;  // of the message
  };
  const Case cases[] = {
      {u"name = ", u"value expected"},        {u"name LIKE", u"value expected"},
      {u"(qty > 1", u"')' expected"},         {u"nosuch = 1", u"Field 'nosuch' not found"},
      {u"qty > 'abc'", u"does not fit"},      {u"name ~ 'x'", u"unexpected character"},
      {u"d > #2024-13-45#", u"does not fit"}, {u"name = 'open", u"unterminated string"},
      {u"qty > 1 qty < 3", u"unexpected"},
  };
  TADOQuery* q = Query(u"select * from t.s");
  q->Open();
  // A valid filter is in force first, keeping rows 4, 14, 15 and 16. Its count of 4 shows whether
  // a refused text left a trace: a dropped filter would give 16, and the valid start of "qty > 1
  // qty < 3" would give 14.
  q->SetFilter(u"qty > 10");
  q->SetFiltered(true);
  const int before = q->RecordCount();
  for (const Case& c : cases) {
    try {
      // With Filtered already on, the error has to come from this assignment itself, not from a
      // later move through the rows.
      q->SetFilter(c.filter);
      ADD_FAILURE() << "accepted: " << StringToUtf8(c.filter);
    } catch (const EDatabaseError& e) {
      EXPECT_NE(e.Message().find(c.part), String::npos)
          << StringToUtf8(c.filter) << " -> " << StringToUtf8(e.Message());
    }
    // The filter in force stays as it was.
    EXPECT_EQ(q->RecordCount(), before);
  }
}

TEST_F(AdoSortFilterTest, FilterSurvivesReopeningAndSortDoesNot) {
  TADOQuery* q = Query(u"select * from t.s");
  // Filter and Filtered are set while the dataset is still closed and must take effect on Open;
  // the sort is given only once there are rows.
  q->SetFilter(u"qty > 10");
  q->SetFiltered(true);
  q->Open();
  q->SetSort(u"qty DESC");
  // By qty descending: 14, 13, 12, 11. The extra parentheses keep the macro from splitting the
  // braced list at its commas.
  EXPECT_EQ(Ids(q), (std::vector<int>{16, 15, 4, 14}));
  q->Close();
  EXPECT_EQ(q->GetSort(), u"");
  q->Open();
  EXPECT_EQ(q->GetFilter(), u"qty > 10");
  // With the sort gone, the rows are back in the order the query returned them, and the filter
  // still applies.
  EXPECT_EQ(Ids(q), (std::vector<int>{4, 14, 15, 16}));
  q->SetFiltered(false);
  EXPECT_EQ(q->RecordCount(), 16);
}

TEST_F(AdoSortFilterTest, SortKeepsTheCurrentRecordAndRecNoFollowsTheOrder) {
  TADOQuery* q = Query(u"select * from t.s");
  q->Open();
  ASSERT_TRUE(q->Locate(u"id", Variant(6), TLocateOptions()));
  // Row 6 must stay current although its position changes. One null name, the three Latin names
  // Zeta, it's and alpha, then Яков make it record 5.
  q->SetSort(u"name DESC");
  EXPECT_EQ(q->FieldByName(u"id")->GetAsInteger(), 6);
  // Descending: the null first, then Latin (after Cyrillic in the server's collation), then 'Яков'.
  EXPECT_EQ(q->RecNo(), 5);
  // Record numbers count in sorted order, so 1 is the row with the null name, not the row with id
  // 1.
  q->SetRecNo(1);
  EXPECT_TRUE(q->FieldByName(u"name")->IsNull());
  // A sort that is refused, for an unknown field or a bad direction word, must leave the previous
  // one in place.
  EXPECT_THROW(q->SetSort(u"nosuch"), EDatabaseError);
  EXPECT_THROW(q->SetSort(u"name sideways"), EDatabaseError);
  EXPECT_EQ(q->GetSort(), u"name DESC");
}

TEST_F(AdoSortFilterTest, LocateAndLookupSearchTheRows) {
  TADOQuery* q = Query(u"select * from t.s");
  q->Open();
  // Both Щукин (12) and щука (13) match this prefix when case is ignored; the first in row order
  // wins.
  EXPECT_TRUE(q->Locate(u"name", Variant(String(u"ЩУК")), TLocateOptions{loCaseInsensitive, loPartialKey}));
  EXPECT_EQ(q->FieldByName(u"id")->GetAsInteger(), 12);
  // Field names are separated by semicolons and the values come in the same order. Both must match
  // the same row: rows 1 and 13 have qty 3, but only 13 has amount 7.125.
  EXPECT_TRUE(q->Locate(u"qty;amount", VarArrayOf({Variant(3), Variant(7.125)}), TLocateOptions()));
  EXPECT_EQ(q->FieldByName(u"id")->GetAsInteger(), 13);
  // A search that finds nothing returns false and leaves the current record where it was.
  EXPECT_FALSE(q->Locate(u"name", Variant(String(u"нет такого")), TLocateOptions()));
  EXPECT_EQ(q->FieldByName(u"id")->GetAsInteger(), 13);
  EXPECT_EQ(q->Lookup(u"id", Variant(6), u"name").AsString(), u"Яков");
  // Several result fields come back as one array Variant, indexed from 0 in the order they were
  // named.
  const Variant both = q->Lookup(u"id", Variant(2), u"name;qty");
  EXPECT_EQ(both.GetElement(0).AsString(), u"иванов");
  EXPECT_EQ(both.GetElement(1).AsInteger(), 7);
  EXPECT_TRUE(q->Lookup(u"id", Variant(99), u"name").IsNull());
  // Unlike Locate, none of the Lookup calls above has moved the cursor from row 13.
  EXPECT_EQ(q->FieldByName(u"id")->GetAsInteger(), 13);
}

}  // namespace
