// Shipment requests and shipments over the seeded database: shipment request 2 holds one open line of
// 6 of product 12 in colour 5 from the finished-goods warehouse 6 (stock 10, reserve 6) for request to
// production 2, whose counter of that product and colour has 10 ordered and 6 on shipment lines.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/ListScreen.h"
#include "app/Unit45.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSet.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "stock/Unit67.h"
#include "stock/Unit68.h"
#include "stock/Unit69.h"
#include "stock/Unit70.h"
#include "stock/Unit71.h"
#include "stock/WarehouseOperations.h"
#include "tests/app/ScreenFixture.h"
#include "tests/app/ScreenWrites.h"

namespace {

class ShipmentsTest : public ScreenTest {
 protected:
  // count/reserve of a stock row.
  std::string Stock(int warehouse, int item, int colour) {
    return Scalar(
        "select count::numeric(10,2) || '/' || reserve::numeric(10,2) from stk_stocks.stock where "
        "id_stock=" +
        std::to_string(warehouse) + " and id_ii=" + std::to_string(item) +
        " and id_ral=" + std::to_string(colour));
  }
  // The states of request 2's lines in id order, the request's state, the shipment request's state.
  std::string States() {
    return Scalar(
        "select (select string_agg(state::text, ',' order by id) from mnf_app.app_spec where id_app_doc=2) "
        "|| "
        "'|' || (select state from mnf_app.app_doc where id=2) || '|' || (select state from "
        "stk_stocks.stock_out where id=2)");
  }
  std::string Shipped(int item, int colour) {
    return Scalar("select shipped::numeric(10,2) from mnf_app.app_spec_ship where id_app_doc=2 and id_ii=" +
                  std::to_string(item) + " and id_ral=" + std::to_string(colour));
  }
  // count/reserve of every stock row of warehouse, product and colour, by id.
  std::string Rows(int warehouse, int item, int colour) {
    return Scalar(
        "select string_agg(count::numeric(10,4) || '/' || reserve::numeric(10,4), ' ' order by id) "
        "from stk_stocks.stock where id_stock=" +
        std::to_string(warehouse) + " and id_ii=" + std::to_string(item) +
        " and id_ral=" + std::to_string(colour));
  }
  int LineOf(int stockOut) {
    return std::stoi(
        Scalar("select min(id) from stk_stocks.spec_out where id_stock_out=" + std::to_string(stockOut)));
  }
  // The shipment request's lines screen, opened from the list in mode (32 marketing, 50 warehouse).
  void InLines(Integer mode, const std::function<void()>& inside) {
    Form67->SetTag(mode);
    Form67->stock_out->Open();
    Locate(Form67->stock_out, u"id", u"2");
    EXPECT_TRUE(WhenModal(Form69, inside, [] { Form67->DBGridEh1DblClick(nullptr); }));
    Form67->stock_out->Close();
  }
};

TEST_F(ShipmentsTest, ShippingInTheWarehouseLowersStockAndReserveOfTheLineOnlyAndClosesTheShipmentRequest) {
  StartAs("milena");
  // The same product and colour in the blanks warehouse must keep its own count and reserve.
  Sql("insert into stk_stocks.stock(id_stock, id_ii, id_ral, count, reserve) values (5, 12, 5, 7, 3)");
  InLines(50, [&] {
    EXPECT_TRUE(Form69->Button5->GetVisible());
    EXPECT_FALSE(Form69->Button1->GetEnabled());
    // The warehouse's double click marks the line and ships it.
    Form69->DBGridEh1DblClick(nullptr);
    EXPECT_EQ(TrimmedField(Form69->app_spec, u"s_state"), u"Отгружено");
    EXPECT_FALSE(Form69->Button5->GetEnabled());
    // A second double click on the shipped line ships nothing and says why.
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    Form69->DBGridEh1DblClick(nullptr);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, u"Эта строка уже отгружена: повторно она не отгружается.");
  });
  EXPECT_EQ(Stock(6, 12, 5), "4.00/0.00");
  EXPECT_EQ(Stock(5, 12, 5), "7.00/3.00");
  EXPECT_EQ(Scalar("select so_state || '/' || accept from stk_stocks.spec_out where id=" +
                   std::to_string(LineOf(2))),
            "1/true");
  // 4 of the 10 ordered are not on shipment lines yet: the request's lines stay in shipment.
  EXPECT_EQ(States(), "4,3,3|0|1");
  // Shipping it again, from a list read before, is refused as a change another user made.
  try {
    ShipShipmentLine(LineOf(2));
    ADD_FAILURE() << "shipped twice";
  } catch (const EWriteRefusal& refusal) {
    EXPECT_EQ(refusal.Kind(), TRefusalKind::Changed);
    EXPECT_EQ(refusal.Message(),
              u"Эту строку уже отгрузил другой пользователь: повторно она не отгружена. Список обновлён.");
  }
  EXPECT_EQ(Stock(6, 12, 5), "4.00/0.00");
}

TEST_F(ShipmentsTest, ShippingFromAnItemInTwoRowsTakesTheLineOnceFromTheRowsHoldingItsReserve) {
  StartAs("milena");
  // Warehouse 6 holds product 12 in colour 5 in two rows: 10 with the line's 6 reserved, and 7 with 3
  // reserved for a line of another shipment request. The line of 6 leaves 17 - 6 = 11 held and 9 - 6 = 3
  // reserved.
  const std::string secondRow =
      "select max(id) from stk_stocks.stock where id_stock=6 and id_ii=12 and id_ral=5";
  const std::string lineOf2 = "select id from stk_stocks.spec_out where id_stock_out=2";
  Sql("insert into stk_stocks.stock(id_stock, id_ii, id_ral, count, reserve) values (6, 12, 5, 7, 0); insert "
      "into stk_stocks.stock_out(id, id_jur_pers, id_person) values (90, 6, 12); insert into "
      "stk_stocks.spec_out(id, id_stock_out, id_stock, id_gds, id_ral, id_app_doc, cnt_gds, price) values "
      "(90, 90, 6, 12, 5, 2, 3, 4900); " +
      HoldSql("90", secondRow, "3"));
  ShipShipmentLine(LineOf(2));
  EXPECT_EQ(Rows(6, 12, 5), "4.0000/0.0000 7.0000/3.0000");
  // A line bigger than the first row's reserve takes the rest from the next row: 6 = 2 + 4 (the other
  // line holding 1).
  Sql("begin; set constraints all immediate; update stk_stocks.stock_out set state=0 where id=2; alter table "
      "stk_stocks.spec_out disable trigger spec_out_keep_accepted; update stk_stocks.stock set count=12 "
      "where "
      "id=12; update stk_stocks.stock set count=9 where id_stock=6 and id_ii=12 and id<>12; update "
      "stk_stocks.spec_out set so_state=0 where id_stock_out=2; alter table stk_stocks.spec_out enable "
      "trigger "
      "spec_out_keep_accepted; " +
      ReleaseSql("l.id=90") + HoldSql("90", secondRow, "1") + HoldSql(lineOf2, "12", "2") +
      HoldSql(lineOf2, secondRow, "4") + "commit");
  ShipShipmentLine(LineOf(2));
  EXPECT_EQ(Rows(6, 12, 5), "10.0000/0.0000 5.0000/1.0000");
}

TEST_F(ShipmentsTest, RequestLinesBecomeShippedWhenAllOrderedOrMoreIsOnShipmentLines) {
  StartAs("milena");
  struct Case {
    const char* what;
    const char* ordered;  // the counter's cnt; 6 are on the shipment line
    const char* states;   // request 2's lines, the request, the shipment request after shipping
  };
  const Case cases[] = {
      {"4 left to put on lines", "10", "4,3,3|0|1"},
      {"all on lines", "6", "5,3,3|0|1"},
      {"more made and put on lines than ordered", "5", "5,3,3|0|1"},
  };
  for (const Case& c : cases) {
    // The shipment is set back to before it was shipped, past the rule that keeps a shipped line.
    Sql("begin; set constraints all immediate; update stk_stocks.stock_out set state=0 where id=2; alter "
        "table "
        "stk_stocks.spec_out disable trigger spec_out_keep_accepted; update "
        "mnf_app.app_spec_ship set cnt=" +
        std::string(c.ordered) +
        " where id_app_doc=2 and id_ii=12 and id_ral=5; update stk_stocks.spec_out set so_state=0 where "
        "id_stock_out=2; update stk_stocks.stock_out set state=0 where id=2; update mnf_app.app_spec set "
        "state=4 where id=2; update stk_stocks.stock set count=10 where id_stock=6 and id_ii=12; "
        "alter table stk_stocks.spec_out enable trigger spec_out_keep_accepted; " +
        ReserveSql("l.id_stock_out=2") + "commit");
    EXPECT_NO_THROW(ShipShipmentLine(LineOf(2))) << c.what;
    EXPECT_EQ(States(), c.states) << c.what;
  }
  // The request to production closes once every line of every product is shipped.
  Sql("begin; set constraints all immediate; update stk_stocks.stock_out set state=0 where id=2; alter table "
      "stk_stocks.spec_out disable trigger spec_out_keep_accepted; update stk_stocks.spec_out "
      "set so_state=0 where id_stock_out=2; update mnf_app.app_spec set state=5 where id in (3, 4); update "
      "mnf_app.app_spec set state=4 where id=2; update stk_stocks.stock set count=10 where id_stock=6 "
      "and id_ii=12; alter table stk_stocks.spec_out enable trigger spec_out_keep_accepted; " +
      ReserveSql("l.id_stock_out=2") + "commit");
  ShipShipmentLine(LineOf(2));
  EXPECT_EQ(States(), "5,5,5|1|1");
}

TEST_F(ShipmentsTest, ShippingOrDeletingIsWholeOrNothing) {
  StartAs("milena");
  const std::string before =
      States() + Shipped(12, 5) + Scalar("select so_state from stk_stocks.spec_out where id_stock_out=2");
  // Without its reserve (given up meanwhile) the line cannot be shipped or deleted; nothing of either stays
  // done.
  Sql("update mnf_app.app_spec_ship set cnt=6 where id_app_doc=2 and id_ii=12; " +
      ReleaseSql("l.id_stock_out=2"));
  const std::string ready =
      States() + Shipped(12, 5) + Scalar("select so_state from stk_stocks.spec_out where id_stock_out=2");
  EXPECT_THROW(ShipShipmentLine(LineOf(2)), Exception);
  EXPECT_THROW(DeleteShipmentLine(LineOf(2)), Exception);
  EXPECT_EQ(
      States() + Shipped(12, 5) + Scalar("select so_state from stk_stocks.spec_out where id_stock_out=2"),
      ready);
  EXPECT_EQ(ready, before);
  EXPECT_EQ(Scalar("select count(*) from stk_stocks.spec_out where id_stock_out=2"), "1");
}

// "Отгрузить" and the double click are the server's write: what it refuses (a line whose reserve went, a
// login that may not ship) reaches the user in one Russian box, and nothing of the shipment is written.
TEST_F(ShipmentsTest, AShipmentTheServerRefusesIsToldInRussianAndChangesNothing) {
  // (The line's reserve given up by an older installation's statement.)
  Sql(ReleaseSql("l.id_stock_out=2"));
  const std::string before =
      States() + Shipped(12, 5) + Stock(6, 12, 5) +
      Scalar("select so_state || '/' || accept from stk_stocks.spec_out where id_stock_out=2");
  const std::string line = std::to_string(LineOf(2));
  struct Case {
    const char* login;
    bool doubleClick;
    std::u16string told;
  };
  const Case cases[] = {
      {"milena", false,
       u"На складе нет резерва продукции для строки отгрузки № " + Utf8ToString(line) +
           u": она не отгружена."},
      {"milena", true,
       u"На складе нет резерва продукции для строки отгрузки № " + Utf8ToString(line) +
           u": она не отгружена."},
      {"econom", false,
       u"Недостаточно прав: сервер базы данных не разрешает вам это действие. Ничего не записано."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.login) + (c.doubleClick ? ", double click" : ", button"));
    StartAs(c.login);
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    InLines(50, [&] {
      if (c.doubleClick)
        AsUserEvent([] { Form69->DBGridEh1DblClick(nullptr); });
      else
        AsUserEvent([] { Form69->Button5Click(nullptr); });
    });
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, c.told);
    EXPECT_EQ(States() + Shipped(12, 5) + Stock(6, 12, 5) +
                  Scalar("select so_state || '/' || accept from stk_stocks.spec_out where id_stock_out=2"),
              before);
    DestroyForms();
  }
}

TEST_F(ShipmentsTest, DeletingAnOpenLineGivesBackItsOwnReserveAndCounter) {
  StartAs("milena");
  Sql("insert into stk_stocks.stock(id_stock, id_ii, id_ral, count, reserve) values (5, 12, 5, 7, 3)");
  TDialogRecorder boxes(TDialogAnswer::Button(IDYES));
  InLines(32, [&] {
    EXPECT_FALSE(Form69->Button5->GetVisible());
    Form69->Button3Click(nullptr);
    EXPECT_TRUE(Form69->app_spec->IsEmpty());
  });
  EXPECT_EQ(boxes.Last().Text, u"Удалить строку?");
  EXPECT_EQ(Stock(6, 12, 5), "10.00/0.00");
  EXPECT_EQ(Stock(5, 12, 5), "7.00/3.00");
  EXPECT_EQ(Shipped(12, 5), "0.00");
  EXPECT_EQ(States(), "4,3,3|0|0");
  // A shipped line is refused.
  const int shipped = std::stoi(Scalar("select min(id) from stk_stocks.spec_out where id_stock_out=1"));
  EXPECT_THROW(DeleteShipmentLine(shipped), EWriteRefusal);
}

TEST_F(ShipmentsTest, ANewShipmentRequestIsFirstInTheListWithItsDate) {
  StartAs("milena");
  Form67->SetTag(32);
  Form67->stock_out->Open();
  EXPECT_TRUE(WhenModal(
      Form68,
      [&] {
        Form68->Button1Click(nullptr);  // nothing chosen yet
        Form68->PersonId = 12;
        Form68->ContractorId = 6;
        Form68->Edit2->SetText(u"Орлова Татьяна Михайловна");
        Form68->Edit1->SetText(u"O'Brien; --");
        Form68->DateT->SetDate(EncodeDate(2031, 3, 5));
        AsUserEvent([] { Form68->Button1->Click(); });
      },
      [&] { Form67->Button1Click(nullptr); }));
  EXPECT_EQ(Scalar("select id_person || '/' || id_jur_pers || '/' || id_accomp_doc || '/' || date_out || '/' "
                   "|| state from stk_stocks.stock_out order by id desc limit 1"),
            "12/6/0/2031-03-05/0");
  EXPECT_EQ(CurrentInt(Form67->stock_out, u"id"),
            std::stoi(Scalar("select max(id) from stk_stocks.stock_out")));
  Form67->stock_out->Close();
}

// Product 14 in colour 6 of request 2: 15 made, none on shipment lines, 15 in warehouse 6.
class ShipmentSourcesTest : public ShipmentsTest {
 protected:
  // "Добавить" on shipment request 2's lines, the source row of product 14 chosen and typed in;
  // meanwhile runs before "Записать", after runs on the sources screen once the quantity form is closed.
  void Add(const String& quantity, Integer warehouse, const std::function<void()>& meanwhile = {},
           const std::function<void()>& after = {}) {
    Form67->stock_out->Open();
    Locate(Form67->stock_out, u"id", u"2");
    Form69->StockOutId = 2;
    Form69->PersonId = 12;
    OpenWith(Form69->app_spec, {{u"id_stock_out", 2}});
    WhenModal(
        Form70,
        [&] {
          Locate(Form70->app_spec, u"ii_s_caption", u"Секция ограждения СО-2500");
          WhenModal(
              Form71,
              [&] {
                offered_ = Trim(Form71->Edit1->GetText());
                shownWarehouse_ = Form71->cb_stock->GetKeyValue();
                Form71->Edit1->SetText(quantity);
                SetLookupKey(Form71->cb_stock, warehouse);
                if (meanwhile) meanwhile();
                AsUserEvent([] { Form71->Button1->Click(); });
              },
              [&] { Form70->Button1Click(nullptr); });
          if (after) after();
        },
        [] { Form69->Button1Click(nullptr); });
    Form69->app_spec->Close();
    Form67->stock_out->Close();
  }
  // What the quantity box offered: all that is made and not yet on shipment lines.
  String offered_;
  // The warehouse the form showed chosen before the user chose one.
  Variant shownWarehouse_;
};

TEST_F(ShipmentSourcesTest, TheTypedQuantityIsReadAsTheUserWritesItAndRefusedWhenItCannotBeShipped) {
  StartAs("milena");
  struct Case {
    const char16_t* typed;
    const char16_t* message;  // nullptr: the line is added
    const char16_t* offered;
  };
  const Case cases[] = {
      {u"0", u"Количество должно быть больше нуля!", u"15"},
      {u"-1", u"Количество должно быть больше нуля!", u"15"},
      {u"abc", u"Количество должно быть числом!", u"15"},
      {u"15,5", u"Количество не может быть больше потребности: к отгрузке осталось 15.", u"15"},
      {u"2,5", nullptr, u"15"},
      {u"1.5", nullptr, u"12,5"},
  };
  for (const Case& c : cases) {
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    const std::string before = Stock(6, 14, 6) + Shipped(14, 6);
    Add(c.typed, 6);
    EXPECT_EQ(offered_, c.offered) << StringToUtf8(c.typed);
    EXPECT_TRUE(shownWarehouse_.IsNull()) << "the warehouse chosen for the line before";
    if (c.message) {
      ASSERT_GE(boxes.Count(), 1) << StringToUtf8(c.typed);
      EXPECT_EQ(boxes.Requests().front().Text, c.message) << StringToUtf8(c.typed);
      EXPECT_EQ(Stock(6, 14, 6) + Shipped(14, 6), before);
    } else {
      EXPECT_EQ(boxes.Count(), 0) << StringToUtf8(c.typed);
    }
  }
  EXPECT_EQ(Stock(6, 14, 6), "15.00/4.00");
  EXPECT_EQ(Shipped(14, 6), "4.00");
  EXPECT_EQ(
      Scalar("select string_agg(cnt_gds::numeric(10,2) || '/' || id_stock || '/' || id_app_spec || '/' || "
             "so_state, ';' order by id) from stk_stocks.spec_out where id_stock_out=2 and id_gds=14"),
      "2.50/6/0/0;1.50/6/0/0");
  // The line of product 14 went into shipment; the others stay as they were.
  EXPECT_EQ(States(), "4,4,3|0|0");
}

TEST_F(ShipmentSourcesTest, TooMuchIsRefusedNamingTheBoundThatApplies) {
  // 20 ordered, only the 15 made are on stock: above 15 the stock is the bound, above 20 the need.
  StartAs("milena");
  Sql("update mnf_app.app_spec_ship set cnt=20 where id_app_doc=2 and id_ii=14 and id_ral=6");
  const struct {
    const char16_t* typed;
    const char16_t* message;
  } cases[] = {
      {u"16", u"Количество не может быть больше остатка на складе: 15"},
      {u"20,5", u"Количество не может быть больше потребности: к отгрузке осталось 15."},
  };
  for (const auto& c : cases) {
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    Add(c.typed, 6);
    ASSERT_GE(boxes.Count(), 1) << StringToUtf8(c.typed);
    EXPECT_EQ(boxes.Requests().front().Text, c.message) << StringToUtf8(c.typed);
  }
  EXPECT_EQ(Shipped(14, 6), "0.00");
  EXPECT_EQ(Stock(6, 14, 6), "15.00/0.00");
}

TEST_F(ShipmentSourcesTest, AProductAnotherUserChangedWhileTheQuantityWasTypedIsRefusedAndTheListReadAgain) {
  // The request's product 14 costs 4300 in the list; before "Записать" another user makes it 4400, or
  // takes its line back out of the finished-goods stock, so that nothing of it is there to ship.
  StartAs("milena");
  const std::string lines = "select count(*) from stk_stocks.spec_out where id_stock_out=2 and id_gds=14";
  const std::string linesBefore = Scalar(lines);
  const std::string product = "mnf_app.app_spec where id_app_doc=2 and id_ii=14 and id_ral=6";
  struct Case {
    const char* meanwhile;
    const char16_t* message;
    double listed;  // the price the list shows afterwards, 0 when it shows the product no more
  };
  const Case cases[] = {
      {"price=4400",
       u"Цену продукции в заявке изменил другой пользователь: строка отгрузки не добавлена. Список обновлён, "
       u"выберите продукцию заново.",
       4400},
      {"accept_stock=1",
       u"Этой продукции заявки на складе готовой продукции к отгрузке больше нет: её изменил другой "
       u"пользователь. Строка отгрузки не добавлена, список обновлён.",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meanwhile);
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    double listed = 0;
    Add(
        u"2", 6,
        [&] {
          EXPECT_EQ(CurrentFloat(Form70->app_spec, u"price"), 4300);
          Sql("update " + product.substr(0, product.find(" where")) + " set " + c.meanwhile +
              product.substr(product.find(" where")));
        },
        [&] {
          if (Form70->app_spec->Locate(u"ii_s_caption", Variant(String(u"Секция ограждения СО-2500")), {}))
            listed = CurrentFloat(Form70->app_spec, u"price");
        });
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, c.message);
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(Scalar(lines), linesBefore);
    EXPECT_EQ(Shipped(14, 6), "0.00");
    EXPECT_EQ(Stock(6, 14, 6), "15.00/0.00");
    Sql("update " + product.substr(0, product.find(" where")) + " set price=4300, accept_stock=2" +
        product.substr(product.find(" where")));
  }
}

TEST_F(ShipmentSourcesTest, AProductNeverTakenIntoStockIsToldSoNotAsAnotherUsersChange) {
  // Request 3's product 12 in colour 6 is in production, nothing of it in the finished-goods stock: a line
  // asked for it, not chosen from the list, is refused as a rule of the data, nothing written.
  StartAs("milena");
  const std::string lines = "select count(*) from stk_stocks.spec_out where id_stock_out=2";
  const std::string before = Scalar(lines);
  try {
    AddShipmentLine(2, {3, 12, 6, Variant(4950.0)}, DecimalValue(u"1"), 6);
    ADD_FAILURE() << "a line of a product not in stock was added";
  } catch (const EWriteRefusal& refusal) {
    EXPECT_EQ(refusal.Message(),
              u"Этой продукции заявки нет на складе готовой продукции: отгружать нечего. Строка отгрузки не "
              u"добавлена.");
    EXPECT_EQ(refusal.Kind(), TRefusalKind::Rule);
  }
  EXPECT_EQ(Scalar(lines), before);
}

TEST_F(ShipmentSourcesTest, MoreThanTheWarehouseHasFreeIsRefused) {
  StartAs("milena");
  Sql("update stk_stocks.stock set reserve=12 where id_stock=6 and id_ii=14");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  Add(u"4", 6);
  ASSERT_GE(boxes.Count(), 1);
  // (Checked again by the server, which says what it did not do.)
  EXPECT_EQ(boxes.Requests().front().Text,
            u"Недостаточно ресурсов! На выбранном складе свободно меньше 4: строка отгрузки не добавлена.");
  EXPECT_EQ(Stock(6, 14, 6), "15.00/12.00");
  // The operation itself checks the free quantity under the row's lock.
  EXPECT_THROW(AddShipmentLine(2, {2, 14, 6, Variant(4300.0)}, Variant(4.0), 6), Exception);
  EXPECT_EQ(Shipped(14, 6), "0.00");
  EXPECT_EQ(Scalar("select count(*) from stk_stocks.spec_out where id_stock_out=2"), "1");
}

TEST_F(ShipmentSourcesTest, AnItemInTwoRowsIsOfferedOncePerWarehouseAndItsReserveSpreadOverTheRows) {
  StartAs("milena");
  // Warehouse 6: product 14 in colour 6 in row 13 (15, 14 reserved for a line of another shipment
  // request: 1 free) and a second row (5, none reserved): 6 free in all, offered once. A line of 4 takes
  // the 1 of row 13 and 3 of the second row.
  Sql("insert into stk_stocks.stock(id_stock, id_ii, "
      "id_ral, count, reserve) values (6, 14, 6, 5, 0); insert into stk_stocks.stock_out(id, id_jur_pers, "
      "id_person) values (90, 6, 12); insert into stk_stocks.spec_out(id, id_stock_out, id_stock, id_gds, "
      "id_ral, id_app_doc, cnt_gds, price) values (90, 90, 6, 14, 6, 2, 14, 4300); " +
      HoldSql("90", "13", "14"));
  OpenWith(Form71->stock, {{u"id_ii", 14}, {u"id_ral", 6}});
  EXPECT_EQ(Form71->stock->GetRecordCount(), 1);
  EXPECT_EQ(Form71->stock->FieldByName(u"s_full_caption")->GetDisplayText(),
            u"Склад готовой продукции - Секция ограждения СО-2500 - свободно 6 шт");
  Form71->stock->Close();
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  Add(u"4", 6);
  EXPECT_EQ(boxes.Count(), 0);
  EXPECT_EQ(Rows(6, 14, 6), "15.0000/15.0000 5.0000/3.0000");
  EXPECT_EQ(Shipped(14, 6), "4.00");
  // Deleting the line gives back what it holds, 1 of row 13 and 3 of the second row: the other line's 14
  // stay reserved.
  DeleteShipmentLine(std::stoi(Scalar("select max(id) from stk_stocks.spec_out where id <> 90")));
  EXPECT_EQ(Rows(6, 14, 6), "15.0000/14.0000 5.0000/0.0000");
  EXPECT_EQ(Shipped(14, 6), "0.00");
}

TEST_F(ShipmentSourcesTest, AQuantityTheLineWouldStoreAsNothingIsRefusedAndOneJustAboveIsStoredAlike) {
  StartAs("milena");
  // The line keeps four places: 0,00004 would be a line of 0.0000 with a reserve of 0.00004.
  for (const char16_t* typed : {u"0,00004", u"-0,5"}) {
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    Add(typed, 6);
    ASSERT_GE(boxes.Count(), 1) << StringToUtf8(typed);
    EXPECT_EQ(boxes.Requests().front().Text, u"Количество должно быть больше нуля!");
  }
  EXPECT_THROW(AddShipmentLine(2, {2, 14, 6, Variant(4300.0)}, DecimalValue(u"0.0000004"), 6),
               EWarehouseRefusal);
  EXPECT_EQ(Scalar("select count(*) from stk_stocks.spec_out where id_stock_out=2"), "1");
  // 0,00005 is stored as 0.0001 on the line, the counter and the reserve alike.
  Add(u"0,00005", 6);
  EXPECT_EQ(Scalar("select cnt_gds from stk_stocks.spec_out where id_stock_out=2 and id_gds=14"), "0.0001");
  EXPECT_EQ(Rows(6, 14, 6), "15.0000/0.0001");
  EXPECT_EQ(Shipped(14, 6), "0.00");
  EXPECT_EQ(Scalar("select shipped from mnf_app.app_spec_ship where id_app_doc=2 and id_ii=14"), "0.0001");
}

TEST_F(ShipmentSourcesTest, OnceALineHasGoneOnTheRefusalNamesWhatCanReallyStillBeShipped) {
  StartAs("milena");
  // Line 3 (15 of product 14 in colour 6) was shipped whole and has gone on to "Отгружено"; a second line
  // of the same product and colour, 5,5 made and taken into stock, waits at "Готово": 5,5 are left.
  Sql("update mnf_app.app_spec set state=5 where id=3; update mnf_app.app_spec_ship set cnt=20.5, "
      "shipped=15 where id_app_doc=2 and id_ii=14 and id_ral=6; update stk_stocks.stock set reserve=0 where "
      "id=13; insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, done, price, cost_price, "
      "accept, accept_stock, state) values (2, 14, 6, 11, 5.5, 5.5, 4300, 3400, true, 2, 3)");
  try {
    AddShipmentLine(2, {2, 14, 6, Variant(4300.0)}, DecimalValue(u"6"), 6);
    ADD_FAILURE() << "more was added than is left";
  } catch (const EWarehouseRefusal& refusal) {
    EXPECT_EQ(refusal.Message(), u"Количество не может быть больше потребности: к отгрузке осталось 5,5.");
  }
  EXPECT_EQ(Shipped(14, 6), "15.00");
  AddShipmentLine(2, {2, 14, 6, Variant(4300.0)}, DecimalValue(u"5,5"), 6);
  EXPECT_EQ(Shipped(14, 6), "20.50");
}

TEST_F(ShipmentSourcesTest, TwoUsersAddingTheLastPiecesAtOnceAddThemOnce) {
  StartAs("milena");
  // Product 14 in colour 6: 15 made, 11 on shipment lines, 4 left. Another user adds a line of those 4
  // and holds his transaction open as the program does; this user's line of 4 then finds none left.
  Sql("update mnf_app.app_spec_ship set shipped=11 where id_app_doc=2 and id_ii=14 and id_ral=6; update "
      "stk_stocks.stock set reserve=11 where id=13");
  HeldElsewhere(
      "select pg_advisory_xact_lock(44, 14); select shipped from mnf_app.app_spec_ship where id_app_doc=2 "
      "and "
      "id_ii=14 and id_ral=6 for update; update stk_stocks.stock set reserve=reserve+4 where id=13; insert "
      "into "
      "stk_stocks.spec_out(id_gds, id_stock_out, cnt_gds, price, id_app_doc, id_stock, id_ral) values (14, "
      "2, "
      "4, 4300, 2, 6, 6); update mnf_app.app_spec_ship set shipped=shipped+4 where id_app_doc=2 and id_ii=14 "
      "and id_ral=6;");
  try {
    AddShipmentLine(2, {2, 14, 6, Variant(4300.0)}, Variant(4.0), 6);
    ADD_FAILURE() << "the same 4 pieces were added twice";
  } catch (const EWarehouseRefusal& refusal) {
    EXPECT_EQ(refusal.Message(),
              u"Количество не может быть больше потребности: к отгрузке больше ничего не осталось.");
  }
  WaitHeld();
  EXPECT_EQ(Shipped(14, 6), "15.00");
  EXPECT_EQ(Rows(6, 14, 6), "15.0000/15.0000");
  EXPECT_EQ(Scalar("select count(*) from stk_stocks.spec_out where id_stock_out=2 and id_gds=14"), "1");
}

// A finished line of the product only marked for posting stays the shop's when a shipment line of the
// product is added: only the posted line goes on to shipment. Put back in work by the delete of its
// record from the journal, it loses its mark, and the posting refuses it.
TEST_F(ShipmentSourcesTest, OnlyPostedLinesGoOnToShipmentAndAMarkedLineBackInWorkCannotBePosted) {
  // Line M of request 2: 5 pieces of product 14 in colour 6, through its route, a record of 2 on its last
  // step, marked for posting; line 3 of the same product is posted and holds the 15 in warehouse 6.
  const std::string line = Scalar(
      "insert into mnf_app.app_spec (id_app_doc, id_ii, cnt, id_ral, id_gds, price, cost_price, master_id, "
      "state, accept, done) values (2, 14, 5, 6, 11, 4300, 3400, 0, 3, true, 5) returning id");
  Sql("insert into mnf_proc_tech.tp_operation (app_spec_id, tp_id, operation_id, done, cnt, orderby) "
      "select " +
      line + ", tp_id, operation_id, 5, 5, orderby from mnf_proc_tech.tp_operation where app_spec_id=3");
  const std::string record = Scalar(
      "insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, kol_vo, time, id_doc, id_doc_item) "
      "values ('2024-03-15', 1, 10, 14, 10010, 2, 8, 2, " +
      line + ") returning id");
  Sql("update mnf_app.app_spec set accept_stock=1, job_price=100 where id=" + line);
  const std::string states =
      "select string_agg(id || ':' || state || '/' || accept_stock, ' ' order by id) "
      "from mnf_app.app_spec where id in (3, " +
      line + ")";
  const std::string logged =
      "select (select all_cnt from stk_stocks.stk_move where id_stock=6 and id_ii=14 order by id desc limit "
      "1)::numeric(10,2) || ' ' || (select sum(count)::numeric(10,2) from stk_stocks.stock where id_stock=6 "
      "and id_ii=14)";
  StartAs("sevastova");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  Add(u"2", 6);
  EXPECT_EQ(boxes.Count(), 0);
  EXPECT_EQ(Scalar(states), "3:4/2 " + line + ":3/1");
  EXPECT_EQ(Stock(6, 14, 6), "15.00/2.00");
  EXPECT_EQ(
      Scalar("select sum(held)::numeric(10,2) from stk_stocks.spec_out where id_stock_out=2 and id_gds=14"),
      "2.00");
  EXPECT_EQ(Shipped(14, 6), "2.00");
  EXPECT_EQ(Scalar(logged), "15.00 15.00");

  Reconnect("milena");
  TADOConnection* db = DataModule6->ADO_DB;
  const std::unique_ptr<TADOQuery> row =
      OpenRow(db,
              u"select id, data, smena, w_id, i_id, o_id, kol_vo, brak, time, ok, id_doc_item from "
              u"accounts_dep.smena where id=:id",
              {{u"id", std::stoi(record)}});
  TDialogRecorder yes(TDialogAnswer::Button(IDYES));
  RunWrite(db, RowDeleteWrite(ShiftRecordDelete(db, DataModule6->DelSmena, row.get())), true);
  EXPECT_EQ(Scalar("select count(*) from accounts_dep.smena where id=" + record), "0");
  EXPECT_EQ(Scalar(states), "3:4/2 " + line + ":2/0");
  EXPECT_EQ(Scalar("select string_agg(done::int::text, '/' order by orderby) from mnf_proc_tech.tp_operation "
                   "where app_spec_id=" +
                   line),
            "5/5/3");
  // The posting, as the stock login whose work it is, takes nothing of it.
  Reconnect("sevastova");
  EXPECT_THROW(
      QueryValue(DataModule6->ADO_DB, u"select stk_stocks.post_line(:line, 4)", {{u"line", std::stoi(line)}}),
      Exception);
  EXPECT_EQ(Scalar("select count(*) from stk_stocks.spec_in where id_app_spec=" + line), "0");
  EXPECT_EQ(Scalar(states), "3:4/2 " + line + ":2/0");
  EXPECT_EQ(Stock(6, 14, 6), "15.00/2.00");
  EXPECT_EQ(Scalar(logged), "15.00 15.00");
}

}  // namespace
