// The shipment, reserve and production-request writes against a second user: a line shipped or deleted
// between the list being read and the write, a request shipped under its header's form, and the stock
// locks taken before the row's. Also the one spreading of stock over an item's rows that they all draw
// through. Over the seeded database: shipment request 2 holds one open line of 6 of product 12 in colour
// 5 from warehouse 6 (10 held there, 6 reserved); request line 8 needs blank 9 and paint 7.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/DbAccess.h"
#include "app/ListScreen.h"
#include "app/Unit1.h"
#include "app/Unit23.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/controls/Dialogs.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "production/Unit55.h"
#include "stock/Unit41.h"
#include "stock/Unit43.h"
#include "stock/Unit67.h"
#include "stock/Unit69.h"
#include "tests/app/ScreenFixture.h"
#include "tests/app/ScreenWrites.h"

namespace {

const std::string kChanged = "Запись изменена или удалена другим пользователем. Список обновлён.";
const std::string kShippedLine = "Невозможно удалить принятую в работу строку спецификации!";

class ShipmentWritesTest : public ScreenTest {
 protected:
  // The lines of shipment request 2 shown in mode (32 marketing, 50 warehouse); inside runs meanwhile.
  void InLines(Integer mode, const std::function<void()>& inside) {
    Form67->SetTag(mode);
    Form67->stock_out->Open();
    Locate(Form67->stock_out, u"id", u"2");
    EXPECT_TRUE(WhenModal(Form69, inside, [] { Form67->DBGridEh1DblClick(nullptr); }));
    Form67->stock_out->Close();
  }
  std::string Line() { return Scalar("select min(id) from stk_stocks.spec_out where id_stock_out=2"); }
  std::string Texts(const TDialogRecorder& boxes) {
    std::string all;
    for (const TDialogRequest& r : boxes.Requests()) all += StringToUtf8(r.Text) + "|";
    return all;
  }
};

TEST_F(ShipmentWritesTest, AShipmentLineShippedOrDeletedMeanwhileIsRefusedInWordsAndTheLinesReadAgain) {
  StartAs("milena");
  const std::string line = Line();
  // What another user's delete of the line writes: its reserve and counter given back, the line gone.
  const auto deleteLine = [line] { DeleteShipmentLine(std::stoi(line)); };
  const auto shipLine = [line] { ShipShipmentLine(std::stoi(line)); };
  const std::string held =
      "select (select count(*) from stk_stocks.spec_out where id_stock_out=2) || '|' || (select "
      "count::numeric(10,2) || '/' || reserve::numeric(10,2) from stk_stocks.stock where id_stock=6 and "
      "id_ii=12 and id_ral=5) || '|' || (select shipped::numeric(10,2) from mnf_app.app_spec_ship where "
      "id_app_doc=2 and id_ii=12 and id_ral=5)";
  struct Case {
    const char* name;
    Integer mode;
    std::function<void()> meanwhile;       // after the lines are read, before the click
    std::function<void()> duringQuestion;  // while "Удалить строку?" is open
    std::function<void()> act;
    std::string boxes;   // every box the user sees, in order
    std::string listed;  // the state the lines show afterwards, "" for none
    std::string after;   // lines | count/reserve | counter
  };
  const Case cases[] = {
      {"deleted, then shipped here", 50, deleteLine, nullptr, [] { Form69->Button5Click(nullptr); },
       kChanged + "|", "", "0|10.00/0.00|0.00"},
      {"shipped, then shipped here", 50, shipLine, nullptr, [] { Form69->Button5Click(nullptr); },
       "Эту строку уже отгрузил другой пользователь: повторно она не отгружена. Список обновлён.|",
       "Отгружено", "1|4.00/0.00|6.00"},
      {"shipped, then marked and shipped by a double click here", 50, shipLine, nullptr,
       [] { Form69->DBGridEh1DblClick(nullptr); },
       "Эту строку уже отгрузил другой пользователь: повторно она не отгружена. Список обновлён.|",
       "Отгружено", "1|4.00/0.00|6.00"},
      {"shipped, then deleted here", 32, shipLine, nullptr, [] { Form69->Button3Click(nullptr); },
       kShippedLine + "|", "Отгружено", "1|4.00/0.00|6.00"},
      {"shipped while the delete's question is open", 32, nullptr, shipLine,
       [] { Form69->Button3Click(nullptr); }, "Удалить строку?|" + kShippedLine + "|", "Отгружено",
       "1|4.00/0.00|6.00"},
      {"deleted, then deleted here", 32, deleteLine, nullptr, [] { Form69->Button3Click(nullptr); },
       kChanged + "|", "", "0|10.00/0.00|0.00"},
      {"deleted while the delete's question is open", 32, nullptr, deleteLine,
       [] { Form69->Button3Click(nullptr); }, "Удалить строку?|" + kChanged + "|", "", "0|10.00/0.00|0.00"},
  };
  const std::string before = Scalar(held);
  ASSERT_EQ(before, "1|10.00/6.00|6.00");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sql("begin; set constraints all immediate; update stk_stocks.stock_out set state=0 where id=2; alter "
        "table stk_stocks.spec_out disable trigger spec_out_keep_accepted; " +
        ReleaseSql("l.id_stock_out=2") +
        "delete from stk_stocks.spec_out where id_stock_out=2; insert into stk_stocks.spec_out(id, id_gds, "
        "id_stock_out, cnt_gds, price, id_app_spec, id_app_doc, id_stock, id_ral) values (" +
        line +
        ", 12, 2, 6, 4300, 0, 2, 6, 5); alter table stk_stocks.spec_out enable trigger "
        "spec_out_keep_accepted; update stk_stocks.stock "
        "set count=10 where id_stock=6 and id_ii=12 and id_ral=5; update mnf_app.app_spec_ship "
        "set shipped=6 where id_app_doc=2 and id_ii=12 and id_ral=5; " +
        ReserveSql("l.id_stock_out=2") + "commit");
    ASSERT_EQ(Scalar(held), before);
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    boxes.Answer([&](const TDialogRequest& r) {
      if (r.Caption == u"Удаление" && c.duringQuestion) c.duringQuestion();
      return TDialogAnswer::Button(r.Caption == u"Удаление" ? IDYES : IDOK);
    });
    InLines(c.mode, [&] {
      if (c.meanwhile) c.meanwhile();
      AsUserEvent(c.act);
      EXPECT_EQ(Form69->app_spec->IsEmpty() ? "" : StringToUtf8(TrimmedField(Form69->app_spec, u"s_state")),
                c.listed);
    });
    EXPECT_EQ(Texts(boxes), c.boxes);
    EXPECT_EQ(Scalar(held), c.after);
  }
}

TEST_F(ShipmentWritesTest, TheLastTwoLinesShippedAtOnceCloseTheShipmentRequest) {
  StartAs("milena");
  // A second open line on shipment request 2: 2 of product 14 in colour 6 from warehouse 6. Two users
  // ship the two lines at once: whoever ships second sees the other's line shipped and closes the request.
  Sql("update mnf_app.app_spec_ship set cnt=100 where id_app_doc=2 and id_ii=14; insert into "
      "stk_stocks.stock(id_stock, id_ii, id_ral, count, reserve, price) values (6, 14, 6, 10, 0, 3297)");
  const Integer lines[2] = {
      std::stoi(Line()),
      std::stoi(Scalar("insert into stk_stocks.spec_out(id_gds, id_stock_out, cnt_gds, price, id_app_spec, "
                       "id_app_doc, id_stock, id_ral) values (14, 2, 2, 4300, 0, 2, 6, 6) returning id"))};
  // The two users, and a third session that keeps the first ship inside its transaction: it holds the
  // production request 2 (which a ship locks after the shipment request) until the second ship is seen
  // waiting for the first's lock on the shipment request.
  std::vector<std::unique_ptr<TADOConnection>> users;
  std::vector<std::string> pids;
  for (int i = 0; i < 3; ++i) {
    users.push_back(std::make_unique<TADOConnection>(nullptr));
    users.back()->SetLoginPrompt(false);
    users.back()->SetConnectionString(LoginConnectionString(
        {Utf8ToString(TestServer()), Utf8ToString(database_), u""}, u"milena", DemoPassword("milena")));
    users.back()->SetConnected(true);
    pids.push_back(StringToUtf8(QueryValue(users.back().get(), u"select pg_backend_pid()", {}).AsString()));
  }
  TADOConnection* holder = users[2].get();
  // Whether the session waiter waits for a lock the session holder holds.
  auto waits = [&](const std::string& waiter, const std::string& holderPid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Scalar("select count(*) from pg_locks where not granted and pid = " + waiter + " and " +
                  holderPid + " = any (pg_blocking_pids(pid))") == "0") {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  };
  // Either line shipped first.
  for (int first : {0, 1}) {
    SCOPED_TRACE(first);
    const int second = 1 - first;
    Sql("begin; set constraints all immediate; update stk_stocks.stock_out set state=0 where id=2; alter "
        "table stk_stocks.spec_out disable trigger spec_out_keep_accepted; update stk_stocks.spec_out set "
        "so_state=0 where id_stock_out=2; "
        "alter table stk_stocks.spec_out enable trigger spec_out_keep_accepted; update stk_stocks.stock set "
        "count=10 where id_stock=6 and id_ii=12 and id_ral=5; update stk_stocks.stock set "
        "count=10 where id_stock=6 and id_ii=14 and id_ral=6; " +
        ReserveSql("l.id_stock_out=2") + "commit");
    holder->BeginTrans();
    QueryValue(holder, u"select 1 from mnf_app.app_doc where id = 2 for update", {});
    std::vector<std::string> faults(2);
    auto ship = [&](int i) {
      return std::thread([&, i] {
        TADOCommand command(nullptr);
        command.SetConnection(users[i].get());
        try {
          ShipShipmentLine(users[i].get(), &command, lines[i]);
        } catch (const Exception& e) {
          faults[i] = StringToUtf8(e.Message());
        }
      });
    };
    std::thread firstShip = ship(first);
    const bool firstHeld = waits(pids[first], pids[2]);
    std::thread secondShip = ship(second);
    const bool overlapped = firstHeld && waits(pids[second], pids[first]);
    holder->CommitTrans();
    firstShip.join();
    secondShip.join();
    EXPECT_TRUE(firstHeld) << "the first ship never reached the production request";
    EXPECT_TRUE(overlapped) << "the second ship never waited for the first";
    EXPECT_EQ(faults[0] + faults[1], "");
    EXPECT_EQ(Scalar("select state || '/' || (select min(so_state) from stk_stocks.spec_out where "
                     "id_stock_out=2) from stk_stocks.stock_out where id=2"),
              "1/1");
  }
}

TEST_F(ShipmentWritesTest, ARequestsHeaderIsNotSavedOverTheRequestShippedMeanwhile) {
  StartAs("milena");
  const std::string request =
      "select id_jur_person || '/' || d_out || '/' || state from mnf_app.app_doc where id=3";
  const std::string before = Scalar(request);
  Reopen(DataModule6->app_doc);
  Locate(DataModule6->app_doc, u"id", u"3");
  // Another user ships the request's last line: the request is shipped while its header form is open.
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  EXPECT_TRUE(WhenModal(
      Form43,
      [this] {
        Sql("update mnf_app.app_doc set state=1 where id=3");
        Form43->ContractorId = 4;
        Form43->Button1Click(nullptr);
      },
      [] { Form41->Button2Click(nullptr); }));
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(StringToUtf8(boxes.Last().Text), kChanged);
  EXPECT_EQ(Scalar(request), before.substr(0, before.rfind('/')) + "/1");
  // The list shows the request as it is now.
  Locate(DataModule6->app_doc, u"id", u"3");
  EXPECT_EQ(IntField(DataModule6->app_doc, u"state"), 1);
}

TEST_F(ShipmentWritesTest, TheStockOfTheItemsIsLockedBeforeTheRowTheWriteChanges) {
  StartAs("milena");
  // Another user holds an item's stock lock and then wants the row without waiting: the write must
  // wait for the item before it takes the row, or the two would wait on each other.
  struct Case {
    const char* name;
    std::string item;
    std::string row;  // locks the row the write changes, failing when it is held
    std::function<void()> act;
    std::string check;
    std::string expected;
  };
  const std::string shipment = Line();
  const Case cases[] = {
      {"a line reserved at once, its paint held", "7",
       "select 1 from mnf_app.app_spec where id=8 for update nowait",
       [this] {
         EXPECT_TRUE(WhenModal(
             Form55,
             [this] {
               Locate(Form55->app_spec, u"id", u"8");
               AsUserEvent([] { Form55->DBGridEh1DblClick(nullptr); });
             },
             [] { Form1->N26Click(nullptr); }));
       },
       "select accept || '/' || (select count(*) from stk_stocks.spec_out where id_app_spec=8) from "
       "mnf_app.app_spec where id=8",
       "true/2"},
      {"a shipment line shipped, its product held", "12",
       "select 1 from stk_stocks.spec_out where id=" + shipment + " for update nowait",
       [&] { ShipShipmentLine(std::stoi(shipment)); },
       "select so_state from stk_stocks.spec_out where id=" + shipment, "1"},
      // Posting gives up what the line's issue lines still hold: their blank's stock before the line.
      {"a line posted, its issue line's blank held", "11",
       "select 1 from mnf_app.app_spec where id=7 for update nowait",
       [] { PostFinishedLine(DataModule6->ADO_DB, DataModule6->cmd_all, 7, 4, 6); },
       "select accept_stock || '/' || (select sum(held) from stk_stocks.spec_out where id_app_spec=7) from "
       "mnf_app.app_spec where id=7",
       "2/0.000000"},
  };
  // Line 7 made whole by a record of its last step and waiting for its posting, its issue lines holding 12
  // blanks and 9.6 of paint.
  Sql("update mnf_app.app_spec set accept_stock=1, done=12, state=3 where id=7; insert into "
      "mnf_proc_tech.tp_operation(app_spec_id, tp_id, operation_id, orderby, cnt, done) values (7, 3, 10008, "
      "1, "
      "12, 12), (7, 3, 10010, 2, 12, 12); insert into accounts_dep.smena(data, w_id, i_id, o_id, kol_vo, "
      "id_doc, id_doc_item) values "
      "(current_date, 9, 14, 10010, 12, 4, 7)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    HeldElsewhere("select pg_advisory_xact_lock(44, " + c.item + ")", c.row);
    c.act();
    WaitHeld();
    EXPECT_EQ(boxes.Count(), 0) << (boxes.Count() ? StringToUtf8(boxes.Last().Text) : "");
    EXPECT_EQ(Scalar(c.check), c.expected);
  }
}

TEST_F(ShipmentWritesTest, TheOneSpreadingDrawsEachRowInTurnAndLogsEveryRowsBalance) {
  // Product 14 in colour 6: two rows in warehouse 6 (5 at 100, then 10 at 200) and one in 5 (20 at 300).
  // A statement each, as the log keeps one balance per statement.
  Sql("delete from stk_stocks.stock where id_ii=14");
  for (const char* row : {"6, 5, 100", "6, 10, 200", "5, 20, 300"})
    Sql("insert into stk_stocks.stock(id_ii, id_ral, id_stock, count, price) values (14, 6, " +
        std::string(row) + ")");
  const std::string rows =
      "select string_agg(count::numeric(10,2) || '/' || reserve::numeric(10,2), ' ' order by id) from "
      "stk_stocks.stock where id_ii=14";
  // The spreading itself, as the holds draw through it under the owner: a login's reserve changes only
  // with a line's holds, which the set-up's own statements leave out here.
  struct Step {
    const char* name;
    const char* draw;
    const char* warehouses;  // NULL: every warehouse
    const char* colour;      // NULL: any
    const char* quantity;
    bool mostFree;
    bool done;
    double price;  // of what was drawn
    std::string rows;
  };
  const Step steps[] = {
      {"reserve over a warehouse's rows by id", "reserve", "array[6]", "6", "8", false, true,
       (5 * 100 + 3 * 200) / 8.0, "5.00/5.00 10.00/3.00 20.00/0.00"},
      {"reserve anywhere, the most free first", "reserve", "null", "null", "8", true, true, 300,
       "5.00/5.00 10.00/3.00 20.00/8.00"},
      {"more reserve than the warehouse holds free changes nothing", "reserve", "array[6]", "null", "7.5",
       false, false, 0, "5.00/5.00 10.00/3.00 20.00/8.00"},
      {"release over two rows", "release", "array[6]", "6", "6", false, true, (5 * 100 + 1 * 200) / 6.0,
       "5.00/0.00 10.00/2.00 20.00/8.00"},
      {"another colour holds nothing", "release", "array[6]", "5", "1", false, false, 0,
       "5.00/0.00 10.00/2.00 20.00/8.00"},
      {"more write-off than is reserved changes nothing", "write_off", "array[6]", "null", "3", false, false,
       0, "5.00/0.00 10.00/2.00 20.00/8.00"},
      {"reserve the first row again", "reserve", "array[6]", "null", "5", false, true, 100,
       "5.00/5.00 10.00/2.00 20.00/8.00"},
      {"write off over two rows of a warehouse", "write_off", "array[6]", "null", "6.5", false, true,
       (5 * 100 + 1.5 * 200) / 6.5, "0.00/0.00 8.50/0.50 20.00/8.00"},
      {"write off everywhere", "write_off", "null", "null", "8.5", false, true, (0.5 * 200 + 8 * 300) / 8.5,
       "0.00/0.00 8.00/0.00 12.00/0.00"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const std::string drawn = Scalar(
        "select count(*) || '|' || coalesce((sum(d.part * d.row_price) / sum(d.part))::t_money::text, '') "
        "from stk_stocks.spread_stock('" +
        std::string(s.draw) + "', 14, " + s.warehouses + ", " + s.colour + ", " + s.quantity + ", true, " +
        (s.mostFree ? "true" : "false") + ") d");
    const std::string count = drawn.substr(0, drawn.find('|'));
    EXPECT_EQ(count != "0", s.done);
    if (s.done) {
      EXPECT_NEAR(std::stod(drawn.substr(drawn.find('|') + 1)), s.price, 0.00005);
    }
    EXPECT_EQ(Scalar(rows), s.rows);
  }
  // Every balance the movement log wrote is the running sum of its warehouse's and item's changes: each
  // row was changed by a statement of its own.
  EXPECT_EQ(
      Scalar("select count(*) from (select all_cnt, sum(cnt) over (partition by id_stock, id_ii order by id) "
             "as run from stk_stocks.stk_move where id_ii=14) t where all_cnt <> run"),
      "0")
      << Scalar(
             "select string_agg(id_stock || ':' || cnt || '=' || all_cnt, ' ' order by id) from "
             "stk_stocks.stk_move where id_ii=14");
}

}  // namespace
