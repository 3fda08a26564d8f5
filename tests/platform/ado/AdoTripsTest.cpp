// How many times an operation crosses to the server, counted by a relay between the connection and
// the server: a small lone read in one trip, a large one through a cursor; a transaction without a
// probe ahead of it; a repeated statement prepared once; the catalog read once per link. A link lost
// under each of these is reported as lost, and a prepared statement whose table changed never gives
// a wrong result.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "tests/ErrorText.h"
#include "tests/SourceDir.h"
#include "tests/platform/ado/AdoFixture.h"
#include "tests/platform/ado/TripCounter.h"

namespace {

class AdoTripsTest : public AdoTest {
 protected:
  void SetUp() override {
    AdoTest::SetUp();
    Exec(u"create table t.item(id int primary key, name text, qty numeric)");
    Exec(u"insert into t.item select g, 'n' || g, g from generate_series(1, 2500) g");
    connection_->Close();
    const String text = LoginConnectionString(Utf8ToString(database_), u"sys", DemoPassword(u"sys"));
    // The relay reads what the connection sends, which it cannot through SSL.
    connection_->SetConnectionString(StringReplace(text, u"PORT=" + Utf8ToString(KivServerPort()),
                                                   u"PORT=" + IntToStr(counter_.Port()), TReplaceFlags()) +
                                     u";SSLmode=disable");
    connection_->Open();
  }

  // The trips fn makes.
  std::vector<std::string> TripsOf(const std::function<void()>& fn) {
    const size_t from = counter_.Trips();
    fn();
    return counter_.TripsFrom(from);
  }
  static std::string Shown(const std::vector<std::string>& trips) {
    std::string out;
    for (const std::string& t : trips) out += "\n  " + t;
    return out;
  }
  static bool AnySays(const std::vector<std::string>& trips, const std::string& words) {
    return std::any_of(trips.begin(), trips.end(), [&](const std::string& t) {
      return LowerCase(Utf8ToString(t)).find(Utf8ToString(words)) != String::npos;
    });
  }
  // Opens the query reading the items with id below n; answers how many it shows.
  int OpenBelow(TADOQuery* q, int n) {
    q->Close();
    q->Parameters()->ParamByName(u"n")->SetValue(Variant(n));
    q->Open();
    return q->GetRecordCount();
  }

  TTripCounter counter_;
};

TEST_F(AdoTripsTest, ASmallLoneReadTakesOneTripAndALargeOneIsReadThroughACursor) {
  TADOQuery* q = Query(u"select id, name, qty from t.item where id < :n order by id");
  // The first open also learns the table's columns from the catalog.
  OpenBelow(q, 5);
  struct Case {
    int below;
    int rows;
    bool cursor;
  };
  // Up to the small size in one trip; past it read again through the cursor, and then at once, until
  // the cursor brings a small result again.
  const Case cases[] = {{5, 4, false},      {1001, 1000, false}, {1002, 1001, true},
                        {2501, 2500, true}, {5, 4, true},        {5, 4, false}};
  // The second open prepares the statement, which costs the trips of its parse and description.
  OpenBelow(q, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.below);
    int rows = 0;
    const auto trips = TripsOf([&] { rows = OpenBelow(q, c.below); });
    EXPECT_EQ(rows, c.rows);
    q->Last();
    EXPECT_EQ(q->FieldByName(u"id")->GetAsInteger(), c.rows);
    EXPECT_EQ(q->FieldByName(u"qty")->GetAsInteger(), c.rows);
    EXPECT_EQ(AnySays(trips, "declare"), c.cursor) << Shown(trips);
    if (!c.cursor) {
      EXPECT_EQ(trips.size(), 1u) << Shown(trips);
    }
  }
  // A link made again has forgotten which reads are large.
  connection_->Close();
  connection_->Open();
  OpenBelow(q, 5);
  OpenBelow(q, 5);
  const auto trips = TripsOf([&] { OpenBelow(q, 5); });
  EXPECT_EQ(trips.size(), 1u) << Shown(trips);
}

TEST_F(AdoTripsTest, ALoneReadThatWritesRunsOnceHoweverManyRowsItBrings) {
  Exec(u"create sequence t.s");
  Exec(u"create table t.log(n int)");
  Exec(
      u"create function t.note(n int) returns int language sql volatile as "
      u"'insert into t.log values (n) returning n'");
  struct Case {
    const Char* sql;
    const Char* written;
  };
  // Past the small size as well as under it: a read capped and read again would write the first rows twice.
  const Case cases[] = {
      {u"select nextval('t.s') as n from generate_series(1, :n) g", u"select last_value from t.s"},
      {u"select t.note(g) as n from generate_series(1, :n) g", u"select count(*) from t.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.sql));
    TADOQuery* q = Query(c.sql);
    int total = 0;
    for (const int rows : {1500, 5, 1500}) {
      total += rows;
      EXPECT_EQ(OpenBelow(q, rows), rows);
      EXPECT_EQ(Scalar(c.written), IntToStr(total));
    }
  }
}

TEST_F(AdoTripsTest, ATransactionOnAQuietLinkSendsNoProbe) {
  Exec(u"select 1");
  const auto trips = TripsOf([&] {
    connection_->BeginTrans();
    Exec(u"update t.item set qty = qty + 1 where id = 1");
    connection_->CommitTrans();
  });
  // The statement with the begin the driver sends ahead of it, and the commit.
  EXPECT_EQ(trips.size(), 2u) << Shown(trips);
  EXPECT_FALSE(AnySays(trips, "select 1")) << Shown(trips);
  EXPECT_EQ(Scalar(u"select qty from t.item where id = 1"), u"2");
}

TEST_F(AdoTripsTest, ARepeatedStatementIsPreparedOnceAndRunsWithoutParsing) {
  TADOCommand command(nullptr);
  command.SetConnection(connection_);
  command.SetCommandText(u"update t.item set qty = qty + :d where id = :id");
  std::vector<std::vector<std::string>> runs;
  for (int i = 0; i < 6; ++i) {
    command.Parameters()->ParamByName(u"d")->SetValue(Variant(10));
    command.Parameters()->ParamByName(u"id")->SetValue(Variant(7));
    runs.push_back(TripsOf([&] { EXPECT_EQ(command.Execute(), 1); }));
  }
  // Once as it comes (with the command's timeout set first); the second time prepared (its parse, its
  // description, its run); then only run.
  EXPECT_FALSE(AnySays(runs[0], "prepare")) << Shown(runs[0]);
  EXPECT_EQ(runs[1].size(), 3u) << Shown(runs[1]);
  EXPECT_TRUE(AnySays(runs[1], "update")) << Shown(runs[1]);
  for (size_t i = 2; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].size(), 1u) << Shown(runs[i]);
    EXPECT_FALSE(AnySays(runs[i], "update")) << Shown(runs[i]);
  }
  EXPECT_EQ(Scalar(u"select qty::text from t.item where id = 7"), u"67");
  // Other kinds of parameters make another statement of the same text.
  command.Parameters()->ParamByName(u"d")->SetValue(Variant(String(u"0.5")));
  command.Parameters()->ParamByName(u"d")->SetDataType(ftBCD);
  EXPECT_EQ(command.Execute(), 1);
  EXPECT_EQ(Scalar(u"select qty::text from t.item where id = 7"), u"67.5");
  // The link keeps a bounded number: the least used go, on the server too.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 100; ++i) Exec(u"select " + IntToStr(i) + u" as n");
  EXPECT_EQ(connection_->Link().PreparedCount(), TOdbcConnection::kMaxPrepared);
  EXPECT_LE(StrToInt(Scalar(u"select count(*) from pg_prepared_statements")),
            static_cast<int>(TOdbcConnection::kMaxPrepared) + 1);
}

TEST_F(AdoTripsTest, TheCatalogIsReadOncePerLink) {
  // qty is a numeric declared without a scale: the catalog tells it, and its field keeps every decimal.
  Exec(u"update t.item set qty = 1.1234567 where id = 3");
  TADOQuery* q = Query(u"select id, name, qty from t.item where id = 3");
  auto open = [&] {
    return TripsOf([&] {
      q->Close();
      q->Open();
      EXPECT_EQ(q->FieldByName(u"qty")->GetAsString(), FloatToStr(1.1234567));
    });
  };
  EXPECT_TRUE(AnySays(open(), "::regtype"));
  const auto again = open();
  EXPECT_FALSE(AnySays(again, "::regtype")) << Shown(again);
  // A write back uses the key it learnt once as well.
  q->Edit();
  q->FieldByName(u"name")->SetAsString(u"третий");
  q->Post();
  q->Edit();
  q->FieldByName(u"name")->SetAsString(u"третий!");
  const auto post = TripsOf([&] { q->Post(); });
  EXPECT_FALSE(AnySays(post, "pg_index")) << Shown(post);
  EXPECT_EQ(Scalar(u"select name from t.item where id = 3"), u"третий!");
  connection_->Close();
  connection_->Open();
  EXPECT_TRUE(AnySays(open(), "::regtype"));
}

TEST_F(AdoTripsTest, ALinkLostUnderEachRoadIsReportedLostAndTheNextOperationWorks) {
  TADOQuery* list = Query(u"select id, name, qty from t.item where id < :n order by id");
  TADOCommand command(nullptr);
  command.SetConnection(connection_);
  command.SetCommandText(u"update t.item set name = :name where id = 1");
  auto update = [&] {
    command.Parameters()->ParamByName(u"name")->SetValue(Variant(String(u"один")));
    command.Execute();
  };
  struct Case {
    const char* name;
    std::function<void()> operation;
  };
  const Case cases[] = {
      {"a small lone read", [&] { OpenBelow(list, 3); }},
      {"a large lone read", [&] { OpenBelow(list, 2000); }},
      {"a prepared statement", update},
      {"a transaction begun", [&] { connection_->BeginTrans(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each road made ready: the read's size known, the statement prepared, the catalog kept.
    for (int i = 0; i < 3; ++i) {
      c.operation();
      if (connection_->InTransaction()) connection_->RollbackTrans();
    }
    const size_t closed = counter_.Closed();
    TerminateSessions();
    // The server's farewell has reached the connection once the relay has passed it on and closed.
    counter_.WaitClosed(closed + 1);
    const std::string failed = MessageOf(c.operation);
    EXPECT_NE(failed.find(kLost), std::string::npos) << failed;
    EXPECT_TRUE(PlainRussian(Utf8ToString(failed))) << failed;
    EXPECT_FALSE(connection_->InTransaction());
    EXPECT_EQ(MessageOf(c.operation), "(no exception)");
    if (connection_->InTransaction()) connection_->RollbackTrans();
    EXPECT_EQ(OpenBelow(list, 2000), 1999);
  }
}

TEST_F(AdoTripsTest, APreparedStatementWhoseTableChangedRunsAfreshOrIsRefusedNeverWrong) {
  TADOQuery* q = Query(u"select * from t.item where id = :id");
  auto open = [&](int id) {
    q->Close();
    q->Parameters()->ParamByName(u"id")->SetValue(Variant(id));
    q->Open();
  };
  for (int i = 1; i <= 3; ++i) open(i);
  TADOCommand insert(nullptr);
  insert.SetConnection(connection_);
  insert.SetCommandText(u"insert into t.item(id, name) values (:id, 'new') returning *");
  for (int id = 3001; id <= 3003; ++id) {
    insert.Parameters()->ParamByName(u"id")->SetValue(Variant(id));
    insert.Execute();
  }
  SuperuserSql(database_, "alter table t.item add column note text default 'примечание'");
  // On its own: the refused run changed nothing, and the text runs afresh with the new columns.
  open(4);
  EXPECT_EQ(q->GetFieldCount(), 4);
  EXPECT_EQ(q->FieldByName(u"name")->GetAsString(), u"n4");
  EXPECT_EQ(q->FieldByName(u"note")->GetAsString(), u"примечание");
  insert.Parameters()->ParamByName(u"id")->SetValue(Variant(3004));
  insert.Execute();
  // Inside a transaction the refusal spoils it: the caller is told in plain words and rolls back.
  for (int i = 0; i < 3; ++i) {
    connection_->BeginTrans();
    open(5);
    connection_->RollbackTrans();
  }
  SuperuserSql(database_, "alter table t.item drop column note");
  connection_->BeginTrans();
  const std::string refused = MessageOf([&] { open(6); });
  EXPECT_NE(refused.find("изменилась"), std::string::npos) << refused;
  EXPECT_TRUE(PlainRussian(Utf8ToString(refused))) << refused;
  EXPECT_THROW(connection_->CommitTrans(), EDatabaseError);
  open(6);
  EXPECT_EQ(q->GetFieldCount(), 3);
  EXPECT_EQ(q->FieldByName(u"name")->GetAsString(), u"n6");
  EXPECT_EQ(Scalar(u"select count(*) from t.item where id > 3000"), u"4");
}

}  // namespace
