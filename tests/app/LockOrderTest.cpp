// Two users whose writes share a request, its lines and its shipment counters meet at a lock in the
// middle of their transactions, in both orders: each waits for the other in the runner's one order, so
// neither meets a deadlock and the runner tries nothing twice. And the writes are made as the login
// whose work they are, and refused in words, with nothing written, for one that may not make them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/DbAccess.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/ado/ADODB.h"
#include "platform/classes/StringList.h"
#include "platform/rtl/Utf.h"
#include "production/ReserveOperations.h"
#include "production/Unit55.h"
#include "stock/Unit41.h"
#include "stock/Unit42.h"
#include "tests/app/AtOnceFixture.h"
#include "tests/app/ScreenWrites.h"

namespace lock_order {

// The rows a meeting works on: a request being drawn up with one line of one section 14 in colour 6
// (blank 11, paint 6) and its shipment counter.
struct TRequest {
  Integer Doc = 0, Line = 0;
};

// One user's write on a connection of its own; a refusal raises EWriteRefusal.
using TUserWrite = std::function<void(TADOConnection*, TADOCommand*, const TRequest&)>;

struct TNamedWrite {
  const char* Name;
  TUserWrite Run;
  // What the test session locks FOR UPDATE to stop the write once it holds its first locks (an SQL
  // statement with %d for the request).
  const char* Stop;
  bool Module = false;  // runs on the data module's connection, as its screen does
};

std::unique_ptr<TADOQuery> Requests(TADOConnection* db, Integer doc) {
  return OpenRow(
      db, u"select id, id_jur_person, id_person, d_mnf, d_out, state from mnf_app.app_doc where id=:id",
      {{u"id", doc}});
}

// The lines list's row of the request's section, as the lines screen shows it.
std::unique_ptr<TADOQuery> LinesRow(TADOConnection* db, Integer doc) {
  return OpenRow(db,
                 u"select as1.id_app_doc, as1.id_ii, as1.id_ral, as1.price, (as1.cost_price*1.2)::t_money as "
                 u"cost_price, sum(cnt) as cnt, min(as1.state) as state from mnf_app.app_spec as1 where "
                 u"as1.id_app_doc=:doc group by 1, 2, 3, 4, 5",
                 {{u"doc", doc}});
}

// The requests screen's count of a request's lines in work, on db.
std::unique_ptr<TADOQuery> TakenLines(TADOConnection* db) {
  auto count = std::make_unique<TADOQuery>(nullptr);
  count->SetConnection(db);
  count->GetSQL()->SetText(Form41->cnt_order_in->GetSQL()->GetText());
  return count;
}

const TNamedWrite kDeleteRequest{
    "delete the request",
    [](TADOConnection* db, TADOCommand* c, const TRequest& r) {
      RunWrite(db, RowDeleteWrite(RequestDelete(c, Requests(db, r.Doc).get(), TakenLines(db).get())), true);
    },
    // Its counters come after the request.
    "select 1 from mnf_app.app_spec_ship where id_app_doc = %d for update"};
const TNamedWrite kDeleteLine{"delete the request's line",
                              [](TADOConnection* db, TADOCommand* c, const TRequest& r) {
                                RunWrite(db, RowDeleteWrite(RequestLineDelete(c, LinesRow(db, r.Doc).get())),
                                         true);
                              },
                              "select 1 from mnf_app.app_spec_ship where id_app_doc = %d for update"};
const TNamedWrite kIssue{"issue the line into production",
                         [](TADOConnection* db, TADOCommand* c, const TRequest& r) {
                           IssueToProduction(db, c, r.Line, DecimalValue(u"1"), 5, 4);
                         },
                         // The line comes after the request.
                         "select 1 from mnf_app.app_spec where id_app_doc = %d for update"};
const TNamedWrite kIssuePart{"issue a part of the line into production",
                             [](TADOConnection* db, TADOCommand* c, const TRequest& r) {
                               IssueToProduction(db, c, r.Line, DecimalValue(u"0.5"), 5, 4);
                             },
                             "select 1 from mnf_app.app_spec where id_app_doc = %d for update"};
const TNamedWrite kSupply{"request the blanks short",
                          [](TADOConnection* db, TADOCommand* c, const TRequest& r) {
                            CreateSupplyRequest(db, c, TSeenRow::ById(u"mnf_app.app_spec", r.Line),
                                                TSupplyKind::Blanks);
                          },
                          "select 1 from mnf_app.app_spec where id_app_doc = %d for update"};

const TNamedWrite kReserveAtOnce{"reserve the line at once",
                                 [](TADOConnection* db, TADOCommand*, const TRequest& r) {
                                   RunWrite(db,
                                            LineAtOnceWrite(ListRow(db, u"mnf_app.app_spec", r.Line).get()));
                                 },
                                 "select 1 from mnf_app.app_spec where id_app_doc = %d for update", true};

struct TPair {
  const TNamedWrite& A;
  const TNamedWrite& B;
};

// Each pair met both ways: A stopped after its first locks while B runs into it, then B stopped while
// A runs into it.
const TPair kPairs[] = {
    {kDeleteRequest, kIssue},         {kDeleteRequest, kIssuePart},  {kDeleteRequest, kSupply},
    {kDeleteRequest, kReserveAtOnce}, {kDeleteRequest, kDeleteLine},
};

class LockOrderTest : public AtOnceTest {
 protected:
  void SetUp() override {
    AtOnceTest::SetUp();
    StartAs("zubkova");
    // Blanks and paint for an issue, and a blank 11 that is bought, not made: the supply request buys it.
    Sql("update stk_stocks.stock set count = count + 100 where (id_stock, id_ii, id_ral) in ((5, 11, 0), "
        "(4, 6, 0))");
  }

  // A request of its own with its line and counter; with short, a line of more sections than the
  // stock has blanks for.
  TRequest MakeRequest(bool short_ = false) {
    TRequest r;
    r.Doc = std::stoi(
        Scalar("insert into mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out, m_id) values (5, 12, "
               "current_date, current_date, 2) returning id"));
    r.Line = std::stoi(Scalar(
        "insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, price, "
        "cost_price) values (" +
        std::to_string(r.Doc) + ", 14, 6, 11, " + (short_ ? "100000" : "1") + ", 4300, 3400) returning id"));
    Sql("insert into mnf_app.app_spec_ship(id_app_doc, id_ii, id_ral, cnt) values (" + std::to_string(r.Doc) +
        ", 14, 6, 1)");
    return r;
  }

  // Waits until the session pid waits for a lock (it cannot go on without another's).
  void AwaitWaiting(int pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Scalar("select count(*) from pg_locks where not granted and pid = " + std::to_string(pid)) ==
           "0") {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "session " << pid << " never waited";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // first is run until it waits for the row stop locks, which a third session holds; then second until
  // it waits too; then the row is let go. Answers what each said: "" when done, else its refusal.
  std::pair<std::string, std::string> Meet(const TNamedWrite& first, const TNamedWrite& second,
                                           const TRequest& r) {
    auto holder = Instance("zubkova", StringToUtf8(DemoPassword("zubkova")));
    auto a = Instance("zubkova", StringToUtf8(DemoPassword("zubkova")));
    auto b = Instance("zubkova", StringToUtf8(DemoPassword("zubkova")));
    const auto pid = [](TADOConnection* db) {
      return QueryValue(db, u"select pg_backend_pid()", {}).AsInteger();
    };
    char stop[200];
    std::snprintf(stop, sizeof stop, first.Stop, static_cast<int>(r.Doc));
    holder->BeginTrans();
    QueryValue(holder.get(), Utf8ToString(stop), {});
    std::string said[2];
    const auto run = [&r](const TNamedWrite& w, TADOConnection* db, std::string& told) {
      TADOCommand command(nullptr);
      command.SetConnection(db);
      try {
        w.Run(db, &command, r);
      } catch (const Exception& e) {
        told = StringToUtf8(e.Message());
        if (told.empty()) told = "?";
      }
    };
    TADOConnection* const on[2] = {first.Module ? DataModule6->ADO_DB : a.get(),
                                   second.Module ? DataModule6->ADO_DB : b.get()};
    const int pidA = pid(on[0]), pidB = pid(on[1]);
    std::thread one([&] { run(first, on[0], said[0]); });
    AwaitWaiting(pidA);
    std::thread two([&] { run(second, on[1], said[1]); });
    AwaitWaiting(pidB);
    holder->RollbackTrans();
    one.join();
    two.join();
    return {said[0], said[1]};
  }
};

// The refusal a deadlock met twice becomes, or the server's own words: what a user must never read.
bool PlainRefusal(const std::string& text) {
  for (char c : text)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return false;
  return text.find("в то же время") == std::string::npos;
}

TEST_F(LockOrderTest, WritesOverARequestAndItsLinesMeetInTheRunnersOrderWithoutADeadlockOrASecondTry) {
  for (const TPair& pair : kPairs)
    for (bool turned : {false, true}) {
      const TNamedWrite& first = turned ? pair.B : pair.A;
      const TNamedWrite& second = turned ? pair.A : pair.B;
      SCOPED_TRACE(std::string(first.Name) + " stopped, then " + second.Name);
      const TRequest r = MakeRequest(&first == &kSupply || &second == &kSupply);
      const int retries = WriteRetries();
      const auto [firstSaid, secondSaid] = Meet(first, second, r);
      EXPECT_EQ(retries, WriteRetries()) << "the runner met a deadlock and tried again";
      EXPECT_TRUE(PlainRefusal(firstSaid)) << firstSaid;
      EXPECT_TRUE(PlainRefusal(secondSaid)) << secondSaid;
      // The first had its locks first: it is done, and the second did its work on what it left or was
      // refused.
      EXPECT_EQ("", firstSaid);
      // Nothing names a request or a line that is gone.
      EXPECT_EQ("0", Scalar("select (select count(*) from mnf_app.app_spec s where not exists (select 1 from "
                            "mnf_app.app_doc d where d.id = s.id_app_doc)) + (select count(*) from "
                            "stk_stocks.spec_out o where o.id_app_spec > 0 and not exists (select 1 from "
                            "mnf_app.app_spec s where s.id = o.id_app_spec))"));
    }
}

// The writes of the requests as a login of the production work, and refused, nothing written, for a
// login that only reads.
TEST_F(LockOrderTest, RequestDeletesAreTheWorkLoginsAndRefusedInWordsToOneThatOnlyReads) {
  const struct {
    const TNamedWrite& Write;
    const char* Gone;  // what is gone once it was done
  } writes[] = {
      {kDeleteRequest, "not exists (select 1 from mnf_app.app_doc where id = %d)"},
      {kDeleteLine, "not exists (select 1 from mnf_app.app_spec where id_app_doc = %d)"},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.Write.Name);
    char gone[200];
    const TRequest r = MakeRequest();
    std::snprintf(gone, sizeof gone, w.Gone, static_cast<int>(r.Doc));
    auto reader = Instance("econom", StringToUtf8(DemoPassword("econom")));
    TADOCommand readerCommand(nullptr);
    readerCommand.SetConnection(reader.get());
    try {
      w.Write.Run(reader.get(), &readerCommand, r);
      ADD_FAILURE() << "a login that only reads deleted";
    } catch (const EWriteForbidden& refusal) {
      EXPECT_TRUE(PlainRefusal(StringToUtf8(refusal.Message()))) << StringToUtf8(refusal.Message());
    }
    EXPECT_EQ("f", Scalar(std::string("select ") + gone));
    auto worker = Instance("zubkova", StringToUtf8(DemoPassword("zubkova")));
    TADOCommand command(nullptr);
    command.SetConnection(worker.get());
    w.Write.Run(worker.get(), &command, r);
    EXPECT_EQ("t", Scalar(std::string("select ") + gone));
  }
}

}  // namespace lock_order
