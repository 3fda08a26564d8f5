// The shipment, reserve and production-request writes against a second user: a line shipped or deleted
// between the list being read and the write, a request shipped under its header's form, and the stock
// locks taken before the row's. Also the one spreading of stock over an item's rows that they all draw
// through. Over the seeded database: shipment request 2 holds one open line of 6 of product 12 in colour
// 5 from warehouse 6 (10 held there, 6 reserved); request line 8 needs blank 9 and paint 7.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/DbAccess.h"
#include "app/ListScreen.h"
#include "app/StockRows.h"
#include "app/Unit1.h"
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
       [&] { EXPECT_TRUE(ShipShipmentLine(std::stoi(shipment))); },
       "select so_state from stk_stocks.spec_out where id=" + shipment, "1"},
  };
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
  StartAs("milena");
  // Product 14 in colour 6: two rows in warehouse 6 (5 at 100, then 10 at 200) and one in 5 (20 at 300).
  // A statement each, as the log keeps one balance per statement.
  Sql("delete from stk_stocks.stock where id_ii=14");
  for (const char* row : {"6, 5, 100", "6, 10, 200", "5, 20, 300"})
    Sql("insert into stk_stocks.stock(id_ii, id_ral, id_stock, count, price) values (14, 6, " +
        std::string(row) + ")");
  const std::string rows =
      "select string_agg(count::numeric(10,2) || '/' || reserve::numeric(10,2), ' ' order by id) from "
      "stk_stocks.stock where id_ii=14";
  struct Step {
    const char* name;
    TStockDraw draw;
    TStockRows where;
    const char16_t* quantity;
    TStockOrder order;
    bool done;
    double price;  // of what was drawn
    std::string rows;
  };
  const Step steps[] = {
      {"reserve over a warehouse's rows by id",
       TStockDraw::Reserve,
       {14, 6, 6},
       u"8",
       TStockOrder::ById,
       true,
       (5 * 100 + 3 * 200) / 8.0,
       "5.00/5.00 10.00/3.00 20.00/0.00"},
      {"reserve anywhere, the most free first",
       TStockDraw::Reserve,
       {14},
       u"8",
       TStockOrder::MostFreeFirst,
       true,
       300,
       "5.00/5.00 10.00/3.00 20.00/8.00"},
      {"more reserve than the warehouse holds free changes nothing",
       TStockDraw::Reserve,
       {14, 6},
       u"7.5",
       TStockOrder::ById,
       false,
       0,
       "5.00/5.00 10.00/3.00 20.00/8.00"},
      {"release over two rows",
       TStockDraw::Release,
       {14, 6, 6},
       u"6",
       TStockOrder::ById,
       true,
       (5 * 100 + 1 * 200) / 6.0,
       "5.00/0.00 10.00/2.00 20.00/8.00"},
      {"another colour holds nothing",
       TStockDraw::Release,
       {14, 6, 5},
       u"1",
       TStockOrder::ById,
       false,
       0,
       "5.00/0.00 10.00/2.00 20.00/8.00"},
      {"more write-off than is reserved changes nothing",
       TStockDraw::WriteOff,
       {14, 6},
       u"3",
       TStockOrder::ById,
       false,
       0,
       "5.00/0.00 10.00/2.00 20.00/8.00"},
      {"reserve the first row again",
       TStockDraw::Reserve,
       {14, 6},
       u"5",
       TStockOrder::ById,
       true,
       100,
       "5.00/5.00 10.00/2.00 20.00/8.00"},
      {"write off over two rows of a warehouse",
       TStockDraw::WriteOff,
       {14, 6},
       u"6.5",
       TStockOrder::ById,
       true,
       (5 * 100 + 1.5 * 200) / 6.5,
       "0.00/0.00 8.50/0.50 20.00/8.00"},
      {"write off everywhere",
       TStockDraw::WriteOff,
       {14},
       u"8.5",
       TStockOrder::ById,
       true,
       (0.5 * 200 + 8 * 300) / 8.5,
       "0.00/0.00 8.00/0.00 12.00/0.00"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    TStockSpread spread;
    RunWrite(DataModule6->ADO_DB, {.Items = {s.where.Item}, .Statements = [&] {
                                     spread = SpreadStock(DataModule6->ADO_DB, s.draw, s.where,
                                                          DecimalValue(s.quantity), s.order);
                                   }});
    EXPECT_EQ(spread.Done(), s.done);
    if (s.done) {
      EXPECT_NEAR(spread.Price.AsDouble(), s.price, 0.00005);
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
