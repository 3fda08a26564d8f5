// The raw-material warehouse and its receipts, finished goods posted into stock, and moves between
// warehouses: the weighted new price, one stock row changed, refusals that change nothing, and
// operations that a lost connection leaves undone and a retry does once.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/DbAccess.h"
#include "app/ListScreen.h"
#include "app/Unit1.h"
#include "app/Unit3.h"
#include "app/Unit34.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Utf.h"
#include "stock/Unit36.h"
#include "stock/Unit37.h"
#include "stock/Unit38.h"
#include "stock/Unit39.h"
#include "stock/Unit40.h"
#include "stock/Unit53.h"
#include "stock/Unit65.h"
#include "stock/Unit73.h"
#include "stock/Unit74.h"
#include "stock/WarehouseOperations.h"
#include "tests/app/ScreenFixture.h"
#include "tests/app/ScreenWrites.h"

namespace {

// Stock rows, the movement log, receipt lines, purchases and the items' cost prices, as one text.
const char* const kWarehouseState =
    "select (select md5(coalesce(string_agg(t::text, ',' order by t.id), '')) from stk_stocks.stock t) || ' "
    "' "
    "|| (select count(*) from stk_stocks.stk_move) || ' ' || (select md5(coalesce(string_agg(t::text, ',' "
    "order by t.id), '')) from stk_stocks.spec_in t) || ' ' || (select md5(string_agg(t::text, ',' order by "
    "t.id)) from stk_purchase.purchase_spec t) || ' ' || (select md5(string_agg(t::text, ',' order by t.id)) "
    "from stk_purchase.purchase_doc t) || ' ' || (select md5(string_agg(id || '/' || cost_price, ',' order "
    "by "
    "id)) from cmn_inventory_items.inventory_items) || ' ' || (select md5(string_agg(t::text, ',' order by "
    "t.id)) from mnf_app.app_spec t) || ' ' || (select md5(string_agg(id || ok, ',' order by id)) from "
    "accounts_dep.smena)";

class WarehouseTest : public ScreenTest {
 protected:
  std::string State() { return Scalar(kWarehouseState); }

  // A receipt order of warehouse 4 with one line typed by hand; the lines screen shows it.
  std::string OrderWithLine(int item, const std::string& count, const std::string& price) {
    const std::string order = Scalar(
        "with o as (insert into stk_stocks.stock_in(id_jur_pers, id_department) values (3, 4) returning id) "
        "select id from o");
    const std::string line = Scalar(
        "insert into stk_stocks.spec_in(id_stock_in, id_gds, id_msm, cnt_gds, price) "
        "values (" +
        order + ", " + std::to_string(item) + ", 1, " + count + ", " + price + ") returning id");
    Form38->OrderId = std::stoi(order);
    OpenWith(Form38->spec_in, {{u"id_stock_in", Form38->OrderId}});
    Locate(Form38->spec_in, u"id", Utf8ToString(line));
    return line;
  }

  // The stock rows of an item: warehouse/colour/count/price by id.
  std::string Rows(int item) {
    return Scalar(
        "select string_agg(id_stock || '/' || id_ral || '/' || count::numeric(20,2) || '/' || "
        "price::numeric(20,4), ';' order by id) from stk_stocks.stock where id_ii = " +
        std::to_string(item));
  }

  // Ends the server session the moment trigger's table is written by the client's login.
  void KillSessionOn(const std::string& table) {
    Sql("create function public.kiv_kill_a44() returns trigger language plpgsql as $$ begin "
        "if session_user <> current_user or session_user not like 'postgres%' then perform "
        "pg_terminate_backend(pg_backend_pid()); end if; return new; end $$; create trigger kiv_kill_a44 "
        "before insert or update on " +
        table + " for each row execute function public.kiv_kill_a44()");
  }
  void StopKilling(const std::string& table) {
    Sql("drop trigger kiv_kill_a44 on " + table + "; drop function public.kiv_kill_a44()");
  }
};

TEST_F(WarehouseTest, AcceptanceWeighsTheItemsStockByQuantityAndAddsToOneRow) {
  StartAs("milena");
  // Item 1: 50 at 2850 in warehouse 4, and two more rows: a second colourless one in the same
  // warehouse (an older client's) and one in the blanks warehouse.
  Sql("insert into stk_stocks.stock(id_stock, id_ii, count, price) values (4, 1, 10, 2900), (5, 1, 40, "
      "3000)");
  ASSERT_EQ(Rows(1), "4/0/50.00/2850.0000;4/0/10.00/2900.0000;5/0/40.00/3000.0000");
  const std::string line = OrderWithLine(1, "20", "3100");
  // The warehouse screen's list under the lines screen, sorted as the menu sorts it.
  DataModule6->stock->Open();
  DataModule6->stock->SetSort(u"ii_caption ASC");
  // (50*2850 + 10*2900 + 40*3000 + 20*3100) / 120 = 353500 / 120 = 2945.8333...
  Form38->DBGridEh1DblClick(nullptr);
  EXPECT_EQ(Rows(1), "4/0/70.00/2945.8333;4/0/10.00/2945.8333;5/0/40.00/2945.8333");
  EXPECT_EQ(Scalar("select cost_price::numeric(20,4) from cmn_inventory_items.inventory_items where id = 1"),
            "2945.8333");
  EXPECT_EQ(Scalar("select accept from stk_stocks.spec_in where id = " + line), "t");
  EXPECT_EQ(IntField(Form38->spec_in, u"accept"), 1);
  EXPECT_EQ(TrimmedField(Form38->spec_in, u"plus"), u"ok");
  // The list shows the fresh quantities in its order.
  EXPECT_EQ(DataModule6->stock->GetSort(), u"ii_caption ASC");
  Locate(DataModule6->stock, u"count", u"70");
  DataModule6->stock->Close();

  // A second double click says why it does nothing; a retry of the operation itself is refused as
  // taken meanwhile. Neither changes anything.
  const std::string after = State();
  {
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    Form38->DBGridEh1DblClick(nullptr);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, u"Строка уже принята на склад: второй раз она не принимается.");
  }
  try {
    AcceptReceiptLine(DataModule6->ADO_DB, DataModule6->cmd_all, std::stoi(line));
    ADD_FAILURE() << "a line accepted already was accepted again";
  } catch (const EWriteRefusal& refusal) {
    EXPECT_EQ(refusal.Kind(), TRefusalKind::Changed);
    EXPECT_EQ(refusal.Message(), kAcceptedMeanwhile);
  }
  EXPECT_EQ(State(), after);
}

TEST_F(WarehouseTest, AcceptanceMakesTheMissingRowAndMarksThePurchase) {
  StartAs("milena");
  // Purchase line 4 (item 7, 20 at 610) is in order 2, not accepted; warehouse 5 has no item 7.
  // (Order 2 has an accepted line of paint: it is moved past the rule that keeps its warehouse.)
  Sql("begin; alter table stk_stocks.stock_in disable trigger stock_in_keep_warehouse; update "
      "stk_stocks.stock_in "
      "set id_department = 5 where id = 2; alter table stk_stocks.stock_in enable trigger "
      "stock_in_keep_warehouse; "
      "commit");
  Form38->OrderId = 2;
  OpenWith(Form38->spec_in, {{u"id_stock_in", 2}});
  Locate(Form38->spec_in, u"id_purchase_spec", u"4");
  Sql("update stk_stocks.stock set price = 600 where id_ii = 7");
  Form38->DBGridEh1DblClick(nullptr);
  // (12*600 + 20*610) / 32 = 606.25 on both rows.
  EXPECT_EQ(Rows(7), "4/0/12.00/606.2500;5/0/20.00/606.2500");
  EXPECT_EQ(Scalar("select accept || '/' || state from stk_purchase.purchase_spec where id = 4"), "true/2");
  EXPECT_EQ(Scalar("select state from stk_purchase.purchase_doc where id = 2"), "2");
  // The line typed by hand touches no purchase.
  const std::string purchases = Scalar(
      "select md5(string_agg(t::text, ',' order by id)) from "
      "stk_purchase.purchase_spec t");
  OrderWithLine(8, "5", "330");
  Form38->DBGridEh1DblClick(nullptr);
  EXPECT_EQ(Rows(8), "4/0/30.00/321.6667");
  EXPECT_EQ(Scalar("select md5(string_agg(t::text, ',' order by id)) from stk_purchase.purchase_spec t"),
            purchases);
}

TEST_F(WarehouseTest, AcceptanceWithNothingToWeighIsRefusedAndChangesNothing) {
  StartAs("milena");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  // Item 16 has no stock; a line of quantity 0 leaves nothing to divide by. The database refuses such a
  // line; one left by a database without that check is refused by the acceptance.
  EXPECT_THROW(OrderWithLine(16, "0", "100"), std::runtime_error);
  Sql("alter table stk_stocks.spec_in drop constraint spec_in_cnt_positive");
  OrderWithLine(16, "0", "100");
  const std::string before = State();
  Form38->DBGridEh1DblClick(nullptr);
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().Caption, u"Ошибка");
  EXPECT_NE(boxes.Last().Text.find(u"не больше нуля"), String::npos) << StringToUtf8(boxes.Last().Text);
  EXPECT_EQ(State(), before);
}

TEST_F(WarehouseTest, AReadOnlyLoginSeesTheServersRefusalAndNothingChanges) {
  StartAs("econom");
  // Order 2's line of purchase line 4 waits for acceptance; stock row 5 has free quantity.
  Form38->OrderId = 2;
  OpenWith(Form38->spec_in, {{u"id_stock_in", 2}});
  Locate(Form38->spec_in, u"id_purchase_spec", u"4");
  const std::string before = State();
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  AsUserEvent([] { Form38->DBGridEh1DblClick(nullptr); });
  AsUserEvent([&] {
    MoveStock(DataModule6->ADO_DB, DataModule6->cmd_all,
              std::stoi(Scalar("select id from stk_stocks.stock where id_stock = 4 and id_ii = 5")), 5,
              DecimalValue(u"1"));
  });
  AsUserEvent([] { PostFinishedLine(DataModule6->ADO_DB, DataModule6->cmd_all, 4, 4, 6); });
  ASSERT_EQ(boxes.Count(), 3);
  for (const TDialogRequest& box : boxes.Requests())
    EXPECT_NE(box.Text.find(u"Недостаточно прав"), String::npos) << StringToUtf8(box.Text);
  EXPECT_EQ(State(), before);
}

TEST_F(WarehouseTest, AnAcceptanceCutOffByALostConnectionIsUndoneAndTheRetryCountsOnce) {
  StartAs("milena");
  const std::string line = OrderWithLine(1, "20", "3100");
  const std::string before = State();
  // The session ends at the last statement, the cost price.
  KillSessionOn("cmn_inventory_items.inventory_items");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  AsUserEvent([] { Form38->DBGridEh1DblClick(nullptr); });
  EXPECT_GE(boxes.Count(), 1);
  EXPECT_EQ(State(), before);
  StopKilling("cmn_inventory_items.inventory_items");

  // Again after the connection is back: the result of one clean acceptance.
  AsUserEvent([&] { OpenWith(Form38->spec_in, {{u"id_stock_in", Form38->OrderId}}); });
  OpenWith(Form38->spec_in, {{u"id_stock_in", Form38->OrderId}});
  Locate(Form38->spec_in, u"id", Utf8ToString(line));
  Form38->DBGridEh1DblClick(nullptr);
  // (50*2850 + 20*3100) / 70
  EXPECT_EQ(Rows(1), "4/0/70.00/2921.4286");
  EXPECT_EQ(Scalar("select count(*) from stk_stocks.stk_move where id_ii = 1 and cnt = 20"), "1");
}

TEST_F(WarehouseTest, ReceiptOrdersKeepTheDocumentNumberAsTextAndRefuseAnIncompleteHeader) {
  StartAs("milena");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  DataModule6->stock_in->Open();
  // Order 2 has the document "0077": a changed date keeps it as typed.
  Locate(DataModule6->stock_in, u"id", u"2");
  WhenModal(
      Form39,
      [&] {
        EXPECT_EQ(Form39->Edit2->GetText(), u"0077");
        EXPECT_EQ(LookupKey(Form39->cb_department), 4);
        AsUserEvent([] { Form39->Button1->Click(); });
      },
      [&] { Form37->Button2Click(nullptr); });
  EXPECT_EQ(Scalar("select id_accomp_doc from stk_stocks.stock_in where id = 2"), "0077");

  // A new order: refused without a warehouse; an empty document is "0"; a hostile one stays text.
  const struct {
    const char16_t* document;
    Integer warehouse;
    const char* stored;  // nullptr: refused
  } cases[] = {
      {u"", -1, nullptr}, {u"", 4, "0"}, {u"00125", 4, "00125"}, {kHostile, 4, "O'Brien; DROP TABLE x; --"}};
  for (const auto& c : cases) {
    const std::string count = Scalar("select count(*) from stk_stocks.stock_in");
    WhenModal(
        Form39,
        [&] {
          Form39->ContractorId = 3;
          Form39->Edit3->SetText(u"ООО «Металлснаб»");
          Form39->Edit2->SetText(c.document);
          SetLookupKey(Form39->cb_department, c.warehouse);
          AsUserEvent([] { Form39->Button1->Click(); });
        },
        [&] { Form37->Button1Click(nullptr); });
    if (!c.stored) {
      EXPECT_EQ(boxes.Last().Text, u"Все поля должны быть заполнены!");
      EXPECT_EQ(Scalar("select count(*) from stk_stocks.stock_in"), count);
      continue;
    }
    EXPECT_EQ(
        Scalar("select id_accomp_doc || '/' || id_department || '/' || id_jur_pers from stk_stocks.stock_in "
               "order by id desc limit 1"),
        std::string(c.stored) + "/4/3");
  }

  // Order 1 has accepted lines: not deleted. A new order's lines go with it.
  Reopen(DataModule6->stock_in);
  Locate(DataModule6->stock_in, u"id", u"1");
  Form37->Button3Click(nullptr);
  EXPECT_EQ(boxes.Last().Text, u"У ордера есть принятые строки спецификации!\nУдаление невозможно.");
  EXPECT_EQ(Scalar("select count(*) from stk_stocks.stock_in where id = 1"), "1");
  const std::string line = OrderWithLine(3, "1", "1");
  Reopen(DataModule6->stock_in);
  Locate(DataModule6->stock_in, u"id", Utf8ToString(std::to_string(Form38->OrderId)));
  TDialogRecorder yes(TDialogAnswer::Button(IDYES));
  Form37->Button3Click(nullptr);
  EXPECT_EQ(yes.Last().Text, u"Удалить ордер (будут удалены все строки спецификации)?");
  EXPECT_EQ(Scalar("select count(*) from stk_stocks.spec_in where id = " + line), "0");
}

TEST_F(WarehouseTest, ALineTypedByHandTakesTheItemPickedAndEitherDecimalMark) {
  StartAs("milena");
  const std::string order = Scalar(
      "with o as (insert into stk_stocks.stock_in(id_jur_pers, id_department) values (3, 4) returning id) "
      "select "
      "id from o");
  Form38->OrderId = std::stoi(order);
  OpenWith(Form38->spec_in, {{u"id_stock_in", Form38->OrderId}});
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  // Item 2 is measured in its own unit; products (type 1) are not offered.
  auto add = [&](const char16_t* quantity, const char16_t* price) {
    WhenModal(
        Form40,
        [&] {
          WhenModal(
              Form3,
              [&] {
                TDataSet* items = DataModule6->inventory_items;
                for (items->First(); !items->GetEof(); items->Next())
                  EXPECT_NE(IntField(items, u"id_type"), 1) << StringToUtf8(TrimmedField(items, u"marka"));
                Locate(items, u"id", u"2");
                EXPECT_EQ(Form3->Button2->GetCaption(), u"Выбрать");
                Form3->Button2Click(nullptr);
              },
              [&] { Form40->Button5Click(nullptr); });
          Form40->Edit3->SetText(quantity);
          Form40->Edit4->SetText(price);
          AsUserEvent([] { Form40->Button1->Click(); });
        },
        [&] { Form38->Button1Click(nullptr); });
  };
  add(u"2,5", u"310,5");
  add(u"2.5", u"310.5");
  EXPECT_EQ(Form3->Button2->GetCaption(), u"Изменить");
  EXPECT_EQ(
      Scalar("select string_agg(id_gds || '/' || id_msm || '/' || cnt_gds || '/' || price || '/' || accept, "
             "';' order by id) from stk_stocks.spec_in where id_stock_in = " +
             order),
      "2/2/2.500000/310.5000/false;2/2/2.500000/310.5000/false");
  // Nothing typed: refused, nothing written.
  WhenModal(
      Form40, [&] { AsUserEvent([] { Form40->Button1->Click(); }); }, [&] { Form38->Button1Click(nullptr); });
  EXPECT_EQ(boxes.Last().Text, u"Все поля должны быть заполнены!");
  EXPECT_EQ(Form38->spec_in->GetRecordCount(), 2);
}

TEST_F(WarehouseTest, TheReceiptItemPickerListsAndFindsEveryReceivableItemWithItsTypeAndCost) {
  StartAs("milena");
  // Every item but the products, as the inventory keeps it: id, mark, type and cost in kopecks.
  const std::string receivable =
      " from cmn_inventory_items.inventory_items ii left join cmn_inventory_items.ii_type t on t.id = "
      "ii.id_type left join cmn_inventory_items.nomenclature n on n.id = ii.id_nom where ii.id <> 0 and "
      "ii.id_type <> 1";
  auto rowsOf = [](const std::string& joined) {
    std::vector<std::string> rows;
    std::string row;
    std::istringstream in(joined);
    while (std::getline(in, row, ';'))
      if (!row.empty()) rows.push_back(row);
    return SortedJoined(rows);
  };
  auto shown = [](bool full) {
    TDataSet* items = DataModule6->inventory_items;
    std::vector<std::string> rows;
    for (items->First(); !items->GetEof(); items->Next()) {
      std::string row = StringToUtf8(TrimmedField(items, u"id"));
      if (full)
        row += "/" + StringToUtf8(TrimmedField(items, u"marka")) + "/" +
               StringToUtf8(TrimmedField(items, u"s_type")) + "/" +
               std::to_string(std::llround(CurrentFloat(items, u"cost_price") * 100));
      rows.push_back(row);
    }
    return SortedJoined(rows);
  };
  // Kinds of item by a part of the mark, and by the nomenclature kind; products are never offered.
  const char* const typed[] = {"Болт", "RAL 5005", "Заготовка полки", "Лист", "Краски", "Стеллаж"};
  WhenModal(
      Form3,
      [&] {
        const std::string all = shown(true);
        EXPECT_EQ(all,
                  rowsOf(Scalar("select string_agg(ii.id || '/' || ii.marka || '/' || coalesce(t.s_caption, "
                                "'') || '/' || round(ii.cost_price * 100)::bigint, ';')" +
                                receivable)));
        EXPECT_NE(all.find("Болт М8х40/Покупной материал/450"), std::string::npos) << all;
        for (const char* text : typed) {
          Form3->Edit1->SetText(Utf8ToString(text));
          EXPECT_EQ(shown(false), rowsOf(Scalar("select string_agg(ii.id::text, ';')" + receivable +
                                                " and (ii.marka like '%" + text +
                                                "%' or n.s_caption like '%" + text + "%')")))
              << text;
        }
        Form3->Edit1->SetText(u"");
        EXPECT_EQ(shown(true), all);
      },
      [&] { Form40->Button5Click(nullptr); });
}

TEST_F(WarehouseTest, OrderTitlesSortByDateAndNumberBothWaysAndTheOthersAscending) {
  StartAs("milena");
  TADOQuery* orders = DataModule6->stock_in;
  orders->Open();
  orders->SetSort(u"date_in DESC");
  const struct {
    const char16_t* field;
    const char16_t* sort;
  } clicks[] = {{u"date_in", u"date_in, id ASC"},
                {u"date_in", u"date_in DESC, id ASC"},
                {u"id", u"id ASC"},
                {u"id", u"id DESC"},
                {u"jp_caption", u"jp_caption ASC, date_in DESC"},
                // Every text holds "DESC": the column sorts ascending whatever the clicks.
                {u"jp_caption", u"jp_caption ASC, date_in DESC"},
                {u"dep_caption", u"dep_caption ASC, date_in DESC"}};
  for (const auto& c : clicks) {
    ClickTitle(Form37->DBGridEh1, c.field);
    EXPECT_EQ(orders->GetSort(), c.sort) << StringToUtf8(c.field);
  }
  // Orders of finished-goods warehouses are not listed; those of the others are.
  std::string shown;
  for (orders->First(); !orders->GetEof(); orders->Next())
    shown += StringToUtf8(orders->FieldByName(u"id")->GetAsString()) + ";";
  EXPECT_EQ(shown, "2;1;");
  orders->Close();
}

TEST_F(WarehouseTest, PurchaseLinesAreTakenOverTogetherAndGoBackWhenTheirLineIsDeleted) {
  StartAs("milena");
  Sql("update stk_purchase.purchase_spec set state = 1 where id in (4, 6)");
  const std::string order = Scalar(
      "with o as (insert into stk_stocks.stock_in(id_jur_pers, id_department) values (4, 4) returning id) "
      "select "
      "id from o");
  Form38->OrderId = std::stoi(order);
  OpenWith(Form38->spec_in, {{u"id_stock_in", Form38->OrderId}});
  // Taking over both fails at the second line's receipt line: neither is taken.
  Sql("create function public.kiv_fail_a44() returns trigger language plpgsql as $$ begin if "
      "new.id_purchase_spec "
      "= 6 then raise exception 'сбой'; end if; return new; end $$; create trigger kiv_fail_a44 before "
      "insert on "
      "stk_stocks.spec_in for each row execute function public.kiv_fail_a44()");
  const std::string purchases =
      Scalar("select string_agg(id || ':' || state, ',' order by id) from stk_purchase.purchase_spec");
  auto takeBoth = [&] {
    return WhenModal(
        Form65,
        [&] {
          TBookmarkListEh* selected = Form65->DBGridEh1->GetSelectedRows();
          for (const char16_t* id : {u"5", u"6"}) {
            Locate(Form65->purchase_spec, u"id", id);
            selected->SetCurrentRowSelected(true);
          }
          AsUserEvent([] { Form65->Button2Click(nullptr); });
        },
        [&] { Form38->Button6Click(nullptr); });
  };
  {
    TDialogRecorder failed(TDialogAnswer::Button(IDOK));
    EXPECT_TRUE(takeBoth());
    ASSERT_EQ(failed.Count(), 1);
    EXPECT_NE(failed.Last().Text.find(u"сбой"), String::npos);
  }
  EXPECT_EQ(Scalar("select string_agg(id || ':' || state, ',' order by id) from stk_purchase.purchase_spec"),
            purchases);
  EXPECT_EQ(Scalar("select count(*) from stk_stocks.spec_in where id_stock_in = " + order), "0");
  Sql("drop trigger kiv_fail_a44 on stk_stocks.spec_in; drop function public.kiv_fail_a44()");
  EXPECT_TRUE(WhenModal(
      Form65,
      [&] {
        TDataSet* lines = Form65->purchase_spec;
        EXPECT_EQ(lines->GetRecordCount(), 3);
        TBookmarkListEh* selected = Form65->DBGridEh1->GetSelectedRows();
        for (const char16_t* id : {u"5", u"6"}) {
          Locate(lines, u"id", id);
          selected->SetCurrentRowSelected(true);
        }
        Form65->Button2Click(nullptr);
      },
      [&] { Form38->Button6Click(nullptr); }));
  EXPECT_EQ(
      Scalar("select string_agg(id_gds || '/' || cnt_gds::numeric(10,1) || '/' || price::numeric(10,1) || "
             "'/' || id_purchase_spec, ';' order by id_purchase_spec) from stk_stocks.spec_in where "
             "id_stock_in = " +
             order),
      "6/30.0/560.0/5;5/6.0/0.0/6");
  EXPECT_EQ(
      Scalar("select string_agg(id || ':' || state, ',' order by id) from stk_purchase.purchase_spec where "
             "id >= 4"),
      "4:1,5:2,6:2");
  EXPECT_EQ(Form38->spec_in->GetRecordCount(), 2);

  // Deleting a taken line puts its purchase line back into purchase, in one go.
  Locate(Form38->spec_in, u"id_purchase_spec", u"5");
  TDialogRecorder yes;
  for (int i = 0; i < 8; ++i)
    yes.Answer([](const TDialogRequest& r) {
      for (Integer b : r.Buttons)
        if (b == IDYES) return TDialogAnswer::Button(IDYES);
      return TDialogAnswer::Button(IDOK);
    });
  // (the line's delete failing after its purchase line was put back: neither is done)
  Sql("create function public.kiv_fail_d44() returns trigger language plpgsql as $$ begin raise exception "
      "'сбой'; end $$; create trigger kiv_fail_d44 before delete on stk_stocks.spec_in for each row execute "
      "function public.kiv_fail_d44()");
  AsUserEvent([] { Form38->Button3Click(nullptr); });
  EXPECT_EQ(Scalar("select state from stk_purchase.purchase_spec where id = 5"), "2");
  Sql("drop trigger kiv_fail_d44 on stk_stocks.spec_in; drop function public.kiv_fail_d44()");
  Locate(Form38->spec_in, u"id_purchase_spec", u"5");
  Form38->Button3Click(nullptr);
  EXPECT_EQ(Scalar("select state from stk_purchase.purchase_spec where id = 5"), "1");
  EXPECT_EQ(Scalar("select count(*) from stk_stocks.spec_in where id_purchase_spec = 5"), "0");
  // An accepted line is not deleted.
  Locate(Form38->spec_in, u"id_purchase_spec", u"6");
  Form38->DBGridEh1DblClick(nullptr);
  Form38->Button3Click(nullptr);
  EXPECT_EQ(yes.Last().Text, u"Невозможно удалить принятую строку спецификации!");
}

TEST_F(WarehouseTest, AMoveTakesPartOfARowToTheTargetRowOfItsColour) {
  StartAs("milena");
  // Item 5: 62.4 on hand, 9.6 reserved in warehouse 4. Warehouse 5 holds it in two colours.
  Sql("insert into stk_stocks.stock(id_stock, id_ii, id_ral, count, price) values (5, 5, 7, 3, 500), (5, 5, "
      "0, 4, "
      "520)");
  const std::string log = Scalar("select coalesce(max(id), 0) from stk_stocks.stk_move");
  DataModule6->stock->Open();
  DataModule6->stock->SetSort(u"ii_caption ASC");
  Form36->FormActivate(nullptr);
  Locate(DataModule6->stock, u"id",
         Utf8ToString(Scalar("select id from stk_stocks.stock where id_stock = 4 and id_ii = 5")));
  EXPECT_TRUE(WhenModal(
      Form73,
      [&] {
        EXPECT_EQ(Form73->Edit1->GetText(), u"52,8");
        Form73->Stock->SetFiltered(true);
        SetLookupKey(Form73->cb_stock, 5);
        Form73->cb_stockCloseUp(nullptr);
        Form73->Edit1->SetText(u"12,5");
        Form73->Button1Click(nullptr);
      },
      [&] { Form36->Button2Click(nullptr); }));
  EXPECT_EQ(Rows(5), "4/0/49.90/540.0000;5/7/3.00/500.0000;5/0/16.50/520.0000");
  EXPECT_EQ(
      Scalar("select string_agg(id_stock || '/' || cnt::numeric(10,1) || '/' || all_cnt::numeric(10,1), ';' "
             "order by id) from stk_stocks.stk_move where id > " +
             log),
      "4/-12.5/49.9;5/12.5/19.5");
  EXPECT_EQ(DataModule6->stock->FieldByName(u"count")->GetAsFloat(), 49.9);
  // The warehouse screen active again stays on the moved row.
  Form36->FormActivate(nullptr);
  EXPECT_EQ(DataModule6->stock->FieldByName(u"count")->GetAsFloat(), 49.9);
  DataModule6->stock->Close();
}

TEST_F(WarehouseTest, AMoveIsRefusedWithoutATargetOrAQuantityItCanTake) {
  StartAs("milena");
  const Integer source =
      std::stoi(Scalar("select id from stk_stocks.stock where id_stock = 4 and id_ii = 5"));  // 52.8 free
  const struct {
    Integer target;
    const char16_t* quantity;
    const char16_t* message;
  } cases[] = {
      {-1, u"1", u"Выберите склад прихода."},
      {4, u"1", u"Склад прихода совпадает со складом списания."},
      {1, u"1", u"Склад прихода не найден."},
      {5, u"0", u"Количество для перемещения должно быть больше нуля."},
      {5, u"-3", u"Количество для перемещения должно быть больше нуля."},
      // Stock keeps six places: this would vanish from the source and never reach the target.
      {5, u"0,0000004", u"Количество для перемещения должно быть больше нуля."},
      {5, u"52,800001", u"Недостаточно ресурсов для передачи!"},
  };
  const std::string before = State();
  for (const auto& c : cases) {
    try {
      MoveStock(DataModule6->ADO_DB, DataModule6->cmd_all, source, c.target, DecimalValue(c.quantity));
      ADD_FAILURE() << StringToUtf8(c.quantity) << " to " << c.target << " was moved";
    } catch (const EWriteRefusal& refusal) {
      EXPECT_EQ(refusal.Message(), c.message) << StringToUtf8(c.quantity) << " to " << c.target;
    }
  }
  EXPECT_EQ(State(), before);
  // A login without the move's right is told so, and nothing moves.
  Sql("revoke execute on function stk_stocks.stock_move(integer, integer, numeric, integer, integer, "
      "integer, "
      "numeric, numeric, numeric) from kiv_work");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  AsUserEvent([&] { MoveStock(DataModule6->ADO_DB, DataModule6->cmd_all, source, 5, DecimalValue(u"1")); });
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_NE(boxes.Last().Text.find(u"Недостаточно прав"), String::npos) << StringToUtf8(boxes.Last().Text);
  EXPECT_EQ(State(), before);
  Sql("grant execute on function stk_stocks.stock_move(integer, integer, numeric, integer, integer, integer, "
      "numeric, numeric, numeric) to kiv_work");
  // The whole free balance goes; the new row takes the source's price and no reserve.
  MoveStock(DataModule6->ADO_DB, DataModule6->cmd_all, source, 5, DecimalValue(u"52.8"));
  EXPECT_EQ(Rows(5), "4/0/9.60/540.0000;5/0/52.80/540.0000");
  EXPECT_EQ(Scalar("select reserve::numeric(10,1) from stk_stocks.stock where id_stock = 5 and id_ii = 5"),
            "0.0");
}

// A warehouse holding nothing may change its kind; one another user changes while a write lands there
// waits for the write or is seen by it. A move into warehouse 50 meets it made no warehouse; a receipt
// order of counterparty 3 into raw-material warehouse 51 meets it made a finished-goods one, whose
// suppliers are departments.
TEST_F(WarehouseTest, AWarehouseWhoseKindAnotherUserChangesMeanwhileTakesNothing) {
  StartAs("milena");
  Sql("insert into cmn_department.department (id, s_caption, id_parent, type, s_type) values (50, 'Склад "
      "№50', 0, 1, 'Склад заготовок'), (51, 'Склад №51', 0, 2, 'Склад сырья')");
  const Integer source =
      std::stoi(Scalar("select id from stk_stocks.stock where id_stock = 4 and id_ii = 5"));
  const std::string written =
      "select (select count(*) from stk_stocks.stock where id_stock = 50) || '/' || (select count(*) from "
      "stk_stocks.stock_in where id_department = 51)";
  const struct {
    const char* change;
    std::function<String()> write;  // the refusal told
    const char16_t* refusal;
  } cases[] = {
      {"update cmn_department.department set type = -1 where id = 50",
       [&] {
         try {
           MoveStock(DataModule6->ADO_DB, DataModule6->cmd_all, source, 50, DecimalValue(u"1"));
         } catch (const EWriteRefusal& refusal) {
           EXPECT_EQ(refusal.Kind(), TRefusalKind::Changed);
           return refusal.Message();
         }
         return String();
       },
       u"Склад прихода перестал быть складом: его тип изменил другой пользователь. Ничего не перемещено, "
       u"выберите склад заново."},
      {"update cmn_department.department set type = 0 where id = 51",
       [&] {
         TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
         DataModule6->stock_in->Open();
         WhenModal(
             Form39,
             [&] {
               Form39->ContractorId = 3;
               Form39->Edit3->SetText(u"ООО «Металлснаб»");
               SetLookupKey(Form39->cb_department, 51);
               AsUserEvent([] { Form39->Button1->Click(); });
               // The warehouses offered are read again: 51 is no raw-material warehouse now.
               EXPECT_FALSE(Form39->department->Locate(u"id", Variant(51), {}));
               Form39->Close();
             },
             [&] { Form37->Button1Click(nullptr); });
         DataModule6->stock_in->Close();
         return boxes.Count() ? boxes.Last().Text : String();
       },
       u"Тип склада прихода изменил другой пользователь: приходный ордер не записан. Выберите склад заново."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    HeldElsewhere(c.change);
    EXPECT_EQ(c.write(), c.refusal);
    WaitHeld();
    EXPECT_EQ(Scalar(written), "0/0");
  }
}

TEST_F(WarehouseTest, AMoveFromARowAnotherUserChangedSinceTheListWasReadIsRefusedAndTheListReadAgain) {
  StartAs("milena");
  // Row 5 (item 5 in warehouse 4) is listed with 52.8 free; another user reserves 50 of it while the move
  // form is open. The 2 typed would still fit, but not in the row the user saw.
  DataModule6->stock->Open();
  Locate(DataModule6->stock, u"id", u"5");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  std::string changed;
  EXPECT_TRUE(WhenModal(
      Form73,
      [&] {
        Sql("update stk_stocks.stock set reserve = reserve + 50 where id = 5");
        changed = State();
        SetLookupKey(Form73->cb_stock, 5);
        Form73->cb_stockCloseUp(nullptr);
        Form73->Edit1->SetText(u"2");
        AsUserEvent([] { Form73->Button1Click(nullptr); });
      },
      [&] { Form36->Button2Click(nullptr); }));
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().Text,
            u"Строку склада изменил другой пользователь: ничего не перемещено. Список обновлён.");
  EXPECT_EQ(State(), changed);
  Locate(DataModule6->stock, u"id", u"5");
  EXPECT_NEAR(DataModule6->stock->FieldByName(u"balance")->GetAsFloat(), 2.8, 1e-9);
  DataModule6->stock->Close();
}

TEST_F(WarehouseTest, AMoveRoundedToTheStockPlacesLeavesTheSourceAsItReachesTheTarget) {
  StartAs("milena");
  // Item 5: 62.4 in warehouse 4 (row 5). 0,0000005 is 0.000001 at six places: the source loses it, the
  // target gains it and the log shows it both ways.
  const std::string log = Scalar("select max(id) from stk_stocks.stk_move");
  MoveStock(DataModule6->ADO_DB, DataModule6->cmd_all, 5, 5, DecimalValue(u"0,0000005"));
  EXPECT_EQ(Scalar("select string_agg(id_stock || '/' || count, ';' order by id) from stk_stocks.stock where "
                   "id_ii = 5"),
            "4/62.399999;5/0.000001");
  EXPECT_EQ(Scalar("select string_agg(cnt || '/' || all_cnt, ';' order by id) from stk_stocks.stk_move where "
                   "id > " +
                   log),
            "-0.000001/62.399999;0.000001/0.000001");
}

TEST_F(WarehouseTest, TheMoveFormShowsTheTargetsFreeQuantityOfTheSourcesColour) {
  StartAs("milena");
  // Warehouse 5 holds item 5 in colour 7 (4 free) and, in two rows, colourless (3 less 1 reserved, and
  // 2): the colourless source's move goes to the colourless rows, whose free quantity is 4.
  Sql("insert into stk_stocks.stock(id_stock, id_ii, id_ral, count, reserve) values (5, 5, 7, 4, 0), (5, 5, "
      "0, "
      "3, 1), (5, 5, 0, 2, 0)");
  DataModule6->stock->Open();
  Locate(DataModule6->stock, u"id", u"5");
  String shown;
  EXPECT_TRUE(WhenModal(
      Form73,
      [&] {
        SetLookupKey(Form73->cb_stock, 5);
        Form73->cb_stockCloseUp(nullptr);
        EXPECT_EQ(Form73->balance->GetRecordCount(), 1);
        shown = Form73->balance->FieldByName(u"balance")->GetAsString();
      },
      [&] { Form36->Button2Click(nullptr); }));
  EXPECT_EQ(shown, u"4");
  DataModule6->stock->Close();
}

TEST_F(WarehouseTest, AMoveAndAnAcceptanceOfOneItemAtOnceBothGoThrough) {
  StartAs("milena");
  // Another user accepts a receipt of item 5 as the program does: the item's lock first, then its rows
  // (the new price on every row of the item). Between the two this user moves 2 of row 5 to warehouse 5.
  HeldElsewhere("select pg_advisory_xact_lock(44, 5)",
                "update stk_stocks.stock set count = count + 10 where id = 5; update stk_stocks.stock set "
                "price = 541 where id_ii = 5");
  MoveStock(DataModule6->ADO_DB, DataModule6->cmd_all, 5, 5, DecimalValue(u"2"));
  WaitHeld();
  // 62.4 + 10 - 2 in warehouse 4, 2 in warehouse 5 at the price of the acceptance.
  EXPECT_EQ(Rows(5), "4/0/70.40/541.0000;5/0/2.00/541.0000");
}

TEST_F(WarehouseTest, APastedNegativeOrNothingOnAReceiptLineIsRefusedInWords) {
  StartAs("milena");
  const std::string order = Scalar(
      "with o as (insert into stk_stocks.stock_in(id_jur_pers, id_department) values (3, 4) returning id) "
      "select id from o");
  Form38->OrderId = std::stoi(order);
  OpenWith(Form38->spec_in, {{u"id_stock_in", Form38->OrderId}});
  const struct {
    const char16_t* quantity;
    const char16_t* price;
    const char16_t* message;
  } cases[] = {
      {u"-60", u"310", u"Количество должно быть больше нуля!"},
      {u"0", u"310", u"Количество должно быть больше нуля!"},
      {u"0,0000004", u"310", u"Количество должно быть больше нуля!"},
      {u"60", u"-99,999", u"Цена не может быть меньше нуля!"},
      // A power of ten is no number typed by hand; what the columns cannot hold is refused before any
      // write, naming the largest value allowed (prices keep 4 places in 15 digits, quantities 6 in 28).
      {u"1e15", u"310", u"Количество должно быть числом!"},
      {u"60", u"1e15", u"Цена должна быть числом!"},
      {u"60", u"1000000000000000", u"Число слишком большое: здесь можно указать не больше 99999999999,9999."},
      {u"60", u"99999999999,99995",
       u"Число слишком большое: здесь можно указать не больше 99999999999,9999."},
      {u"10000000000000000000000", u"310",
       u"Число слишком большое: здесь можно указать не больше 9999999999999999999999,999999."},
  };
  for (const auto& c : cases) {
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    WhenModal(
        Form40,
        [&] {
          Form40->Edit2->SetText(u"Труба профильная 40х20х2");
          Form40->ItemId = 2;
          Form40->UnitId = 2;
          Form40->Edit3->SetText(c.quantity);
          Form40->Edit4->SetText(c.price);
          AsUserEvent([] { Form40->Button1->Click(); });
        },
        [&] { Form38->Button1Click(nullptr); });
    ASSERT_EQ(boxes.Count(), 1) << StringToUtf8(c.quantity);
    EXPECT_EQ(boxes.Last().Text, c.message) << StringToUtf8(c.quantity);
  }
  EXPECT_EQ(Scalar("select count(*) from stk_stocks.spec_in where id_stock_in = " + order), "0");
}

TEST_F(WarehouseTest, TheMovementLogShowsAllOrOneWarehouse) {
  StartAs("milena");
  TForm74* log = Form74;
  std::string all, one;
  EXPECT_TRUE(WhenModal(
      log,
      [&] {
        EXPECT_TRUE(log->CheckBox1->GetChecked());
        EXPECT_FALSE(log->cb_stock->GetEnabled());
        all = std::to_string(log->stock->GetRecordCount());
        log->CheckBox1->SetChecked(false);
        log->CheckBox1Click(nullptr);
        SetLookupKey(log->cb_stock, 6);
        log->cb_stockCloseUp(nullptr);
        one = std::to_string(log->stock->GetRecordCount());
      },
      [&] { Form1->N33Click(nullptr); }));
  EXPECT_EQ(all, Scalar("select count(*) from stk_stocks.stk_move"));
  EXPECT_EQ(one, Scalar("select count(*) from stk_stocks.stk_move where id_stock = 6"));
  EXPECT_FALSE(log->stock->GetActive());
  // Rows coloured by the quantity rounded to a whole number, halves to the even one: under half a unit
  // in is coloured as a departure.
  Sql("delete from stk_stocks.stk_move; insert into stk_stocks.stk_move(id_stock, id_ii, cnt, all_cnt) "
      "values "
      "(4, 1, 0.4, 0), (4, 1, 0.5, 0), (4, 1, 1.5, 0), (4, 1, -2, 0), (4, 1, 2.5, 0)");
  log->stock->SetFiltered(false);
  log->stock->Open();
  std::string colours;
  TFont font;
  for (log->stock->First(); !log->stock->GetEof(); log->stock->Next()) {
    TColor background = clWindow;
    log->DBGridEh1GetCellParams(nullptr, nullptr, &font, background, TGridDrawState());
    colours += background == static_cast<TColor>(15663086)   ? "in;"
               : background == static_cast<TColor>(15658751) ? "out;"
                                                             : "?;";
  }
  log->stock->Close();
  EXPECT_EQ(colours, "out;out;in;out;in;");
}

// Every movement the log lists names the document that moved the stock: the demo data's opening balances, a
// receipt's order and a move between warehouses, as the screens made them.
TEST_F(WarehouseTest, TheMovementLogNamesTheDocumentOfEachMovement) {
  StartAs("milena");
  AcceptReceiptLine(DataModule6->ADO_DB, DataModule6->cmd_all, 5);
  MoveStock(DataModule6->ADO_DB, DataModule6->cmd_all, 5, 5, DecimalValue(u"1"));
  const std::string move = Scalar("select max(id) from stk_stocks.stock_transfer");
  TForm74* log = Form74;
  std::string shown;
  EXPECT_TRUE(WhenModal(
      log,
      [&] {
        for (log->stock->First(); !log->stock->GetEof(); log->stock->Next())
          if (shown.find(StringToUtf8(log->stock->FieldByName(u"doc_caption")->GetAsString())) ==
              std::string::npos)
            shown += StringToUtf8(log->stock->FieldByName(u"doc_caption")->GetAsString()) + ";";
      },
      [&] { Form1->N33Click(nullptr); }));
  EXPECT_EQ(shown, "Начальные остатки;Приходный ордер № 2;Перемещение № " + move + ";");
}

// The finished-goods receipt list as the posting screen reads it: the order with its department and
// warehouse captions.
class PostingTest : public WarehouseTest {
 protected:
  void SetUp() override {
    WarehouseTest::SetUp();
    StartAs("milena");
    orders_.reset(new TADOQuery(nullptr));
    orders_->SetConnection(DataModule6->ADO_DB);
    orders_->GetSQL()->SetText(
        u"select si.*, d.s_caption as dep_caption, d1.s_caption as jp_caption from stk_stocks.stock_in si, "
        u"cmn_department.department d, cmn_department.department d1 where si.id_department = d.id and "
        u"si.id_jur_pers = d1.id and si.id = 4");
    orders_->Open();
    Form53->SetOrders(orders_.get());
  }
  void TearDown() override {
    Form53->SetOrders(nullptr);
    orders_.reset();
    WarehouseTest::TearDown();
  }

  // Marks request line 4 (30 of item 13 in colour 7) with "Принять" and posts it with "Сохранить".
  void MarkAndPost() {
    EXPECT_TRUE(WhenModal(
        Form53,
        [&] {
          EXPECT_TRUE(Form53->DBGridEh1->GetVisible());
          Locate(Form53->app_spec_in, u"id", u"4");
          Form53->DBGridEh1DblClick(nullptr);
          EXPECT_EQ(TrimmedField(Form53->app_spec_in, u"plus"), u"+");
          AsUserEvent([] { Form53->Button3Click(nullptr); });
        },
        [&] { Form53->ShowModal(); }));
  }

  std::unique_ptr<TADOQuery> orders_;
};

TEST_F(PostingTest, PostingWeighsTheProductsOwnColourAndClosesTheLine) {
  // Item 13 already lies in colour 7 (10 at 900 = 20 labour + 880 materials) and, dearer, in colour 5.
  Sql("insert into stk_stocks.stock(id_stock, id_ii, id_ral, count, price, job_price, gds_price) values (6, "
      "13, 7, "
      "10, 900, 20, 880); update stk_stocks.stock set count = 5 where id_stock = 6 and id_ii = 13 and id_ral "
      "= 5");
  const std::string colour5 =
      Scalar("select t::text from stk_stocks.stock t where id_ii = 13 and id_ral = 5");
  MarkAndPost();
  // Labour: the highest rate recorded for the product in request 2 times the 30 ordered.
  const std::string labour =
      Scalar("select (max(cena) * 30)::numeric(15,4) from accounts_dep.smena where i_id = 13 and id_doc = 2");
  EXPECT_EQ(Scalar("select job_price::numeric(15,4) from mnf_app.app_spec where id = 4"), labour);
  const std::string expected =
      Scalar("select round((9000 + " + labour + " + 25020) / 40, 4) || '/' || round((200 + " + labour +
             ") / 40, 4) || '/' || round((8800 + 25020) / 40.0, 4)");
  EXPECT_EQ(
      Scalar("select count::numeric(10,1) || '|' || price::numeric(20,4) || '/' || job_price::numeric(20,4) "
             "|| '/' || gds_price::numeric(20,4) from stk_stocks.stock where id_ii = 13 and id_ral = 7"),
      "40.0|" + expected);
  EXPECT_EQ(Scalar("select t::text from stk_stocks.stock t where id_ii = 13 and id_ral = 5"), colour5);
  EXPECT_EQ(Scalar("select cost_price::numeric(20,4) from cmn_inventory_items.inventory_items where id = 13"),
            expected.substr(0, expected.find('/')));
  EXPECT_EQ(
      Scalar("select id_gds || '/' || id_msm || '/' || cnt_gds::numeric(10,1) || '/' || price::numeric(15,4) "
             "|| '/' || accept from stk_stocks.spec_in where id_stock_in = 4"),
      "13/4/30.0/" + Scalar("select (" + labour + " + 25020)::numeric(15,4)") + "/true");
  EXPECT_EQ(Scalar("select accept_stock || '/' || id_stock_in from mnf_app.app_spec where id = 4"), "2/4");
  EXPECT_EQ(Scalar("select count(*) from accounts_dep.smena where id_doc_item = 4 and ok <> 'ok'"), "0");

  // Opened again, the order only shows its line.
  bool readOnly = false;
  WhenModal(
      Form53,
      [&] {
        readOnly = Form53->DBGridEh2->GetVisible() && !Form53->DBGridEh1->GetVisible() &&
                   !Form53->Button1->GetVisible() && !Form53->Button3->GetVisible();
        EXPECT_EQ(Form53->spec_in->GetRecordCount(), 1);
      },
      [&] { Form53->ShowModal(); });
  EXPECT_TRUE(readOnly);
}

// The posting closes the line's shift records through the master's acceptance: their materials leave
// the stock as the acceptance writes them off, and the posting is refused whole when they are short.
// Marked accepted without it, a record could never be accepted nor deleted again, its materials in
// stock for good.
TEST_F(PostingTest, PostingAcceptsTheLinesRecordsWritingOffTheirMaterials) {
  // Record 31 of line 4 used item 7 (12 in stock row 7, none reserved, none issued to the line beyond
  // it); first more than there is.
  Sql("insert into accounts_dep.smena_gds_use (id_smena, id_gds_use, f_qty_use) values (31, 7, 100.5)");
  {
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    MarkAndPost();
    ASSERT_GE(boxes.Count(), 1);
    EXPECT_EQ(StringToUtf8(boxes.Last().Text)
                  .rfind("Недостаточно ТМЦ на складе для списания: не хватает 88,5 "
                         "(ТМЦ № 7)",
                         0),
              0u)
        << StringToUtf8(boxes.Last().Text);
  }
  EXPECT_EQ(Scalar("select count(*) from stk_stocks.spec_in where id_app_spec = 4"), "0");
  EXPECT_EQ(Scalar("select accept_stock from mnf_app.app_spec where id = 4"), "1");
  EXPECT_EQ(Scalar("select count(*) from accounts_dep.smena where id_doc_item = 4 and ok = 'ok'"), "0");
  EXPECT_EQ(Scalar("select count::numeric(10,1) from stk_stocks.stock where id = 7"), "12.0");

  // Within the stock: the line, still marked, is posted.
  Sql("update accounts_dep.smena_gds_use set f_qty_use = 2.5 where id_smena = 31 and id_gds_use = 7");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  EXPECT_TRUE(WhenModal(
      Form53, [] { AsUserEvent([] { Form53->Button3Click(nullptr); }); }, [] { Form53->ShowModal(); }));
  EXPECT_EQ(boxes.Count(), 0);
  EXPECT_EQ(Scalar("select accept_stock from mnf_app.app_spec where id = 4"), "2");
  EXPECT_EQ(Scalar("select count(*) from accounts_dep.smena where id_doc_item = 4 and ok <> 'ok'"), "0");
  EXPECT_EQ(Scalar("select count::numeric(10,1) || '/' || reserve::numeric(10,1) from stk_stocks.stock where "
                   "id = 7"),
            "9.5/0.0");
  // Its blank, which its insert wrote off, stays as it was taken.
  EXPECT_EQ(Scalar("select string_agg(id_gds_use || ':' || coalesce(id_cons_use, 0) || ':' || f_qty_use, ' ' "
                   "order by id_gds_use) from accounts_dep.smena_gds_use where id_smena = 31"),
            "7:7:2.5 10:0:5");
}

TEST_F(PostingTest, AcceptAllMarksEveryListedLineWithItsLabourAndKeepsTheMarkedOnes) {
  const std::string listed =
      "from mnf_app.app_spec as2 where as2.state > 2 and as2.done > 0 and as2.accept_stock <> 2";
  // One line already marked by hand keeps its labour; the others get what "Принять" would give them.
  Sql("update mnf_app.app_spec set accept_stock = 1, job_price = 12.5 where id = 4");
  const std::string expected = Scalar(
      "select string_agg(as2.id || ':' || case when as2.id = 4 then 12.5 else coalesce(nullif((select "
      "max(s.cena)::t_money from accounts_dep.smena s where s.i_id = as2.id_ii and s.id_doc = "
      "as2.id_app_doc) "
      "* as2.cnt, 0), round(as2.cnt * coalesce((select sum(s.cena) from accounts_dep.smena s where s.i_id = "
      "as2.id_ii and s.id_doc = as2.id_app_doc), 0), 4)) end::numeric(20,4), ' ' order by as2.id) " +
      listed);
  ASSERT_NE(Scalar("select count(*) " + listed), "0");
  WhenModal(
      Form53,
      [&] {
        EXPECT_TRUE(Form53->Button2->GetVisible());
        Form53->Button2Click(nullptr);
        for (Form53->app_spec_in->First(); !Form53->app_spec_in->GetEof(); Form53->app_spec_in->Next())
          EXPECT_EQ(TrimmedField(Form53->app_spec_in, u"plus"), u"+");
      },
      [&] { Form53->ShowModal(); });
  EXPECT_EQ(Scalar("select count(*) " + listed + " and as2.accept_stock <> 1"), "0");
  EXPECT_EQ(Scalar("select string_agg(as2.id || ':' || as2.job_price::numeric(20,4), ' ' order by as2.id) " +
                   listed),
            expected);
}

TEST_F(PostingTest, TheNewPricesRoundHalvesToTheEvenDigit) {
  // No stock of the product in colour 7: the line's own values over the 30 made, the price and the
  // materials an exact half at the fifth place (its records' rates set to nothing: no labour, whatever
  // the mark stored).
  Sql("update accounts_dep.smena set cena = 0 where i_id = 13 and id_doc = 2; update mnf_app.app_spec set "
      "accept_stock = 1, job_price = 0.0015, gds_price = 3.0015 where id = 4");
  PostFinishedLine(DataModule6->ADO_DB, DataModule6->cmd_all, 4, 4, 6);
  EXPECT_EQ(
      Scalar("select price::numeric(20,4) || '/' || job_price || '/' || gds_price from stk_stocks.stock "
             "where id_ii = 13 and id_ral = 7"),
      "0.1000/0.0000/0.1000");
}

TEST_F(PostingTest, APostingCutOffByALostConnectionIsUndoneAndTheRetryPostsOnce) {
  Sql("update mnf_app.app_spec set accept_stock = 1 where id = 4");
  const std::string before = State();
  KillSessionOn("accounts_dep.smena");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  AsUserEvent([] { PostFinishedLine(DataModule6->ADO_DB, DataModule6->cmd_all, 4, 4, 6); });
  EXPECT_GE(boxes.Count(), 1);
  EXPECT_EQ(State(), before);
  StopKilling("accounts_dep.smena");
  AsUserEvent([] { QueryValue(DataModule6->ADO_DB, u"select 1", {}); });
  PostFinishedLine(DataModule6->ADO_DB, DataModule6->cmd_all, 4, 4, 6);
  try {
    PostFinishedLine(DataModule6->ADO_DB, DataModule6->cmd_all, 4, 4, 6);
    ADD_FAILURE() << "a posted line was posted again";
  } catch (const EWriteRefusal& refusal) {
    EXPECT_EQ(refusal.Kind(), TRefusalKind::Changed);
    EXPECT_EQ(refusal.Message(), kPostedMeanwhile);
  }
  EXPECT_EQ(
      Scalar("select count(*) || '/' || sum(count)::numeric(10,1) from stk_stocks.stock where id_ii = 13 and "
             "id_ral = 7"),
      "1/30.0");
  EXPECT_EQ(Scalar("select count(*) from stk_stocks.spec_in where id_app_spec = 4"), "1");
}

}  // namespace

TEST_F(PostingTest, SavingTellsWhichMarkedLinesAnotherUserUnmarkedMeanwhileAndPostsTheRest) {
  // A second line made like line 4; both marked for posting when the list is read.
  const std::string columns = Scalar(
      "select string_agg(column_name, ',') from information_schema.columns where table_schema = 'mnf_app' "
      "and table_name = 'app_spec' and column_name <> 'id'");
  const std::string other = Scalar("insert into mnf_app.app_spec(" + columns + ") select " + columns +
                                   " from mnf_app.app_spec where id = 4 returning id");
  Sql("update mnf_app.app_spec set accept_stock = 1 where id in (4, " + other + ")");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  EXPECT_TRUE(WhenModal(
      Form53,
      [&] {
        Sql("update mnf_app.app_spec set accept_stock = 0 where id = " + other);
        Form53->Button3Click(nullptr);
      },
      [&] { Form53->ShowModal(); }));
  EXPECT_EQ(StringToUtf8(boxes.Last().Text),
            "1 из 2 строк оприходованы; строка № " + other + ": " + StringToUtf8(kPostedMeanwhile));
  EXPECT_EQ(
      Scalar("select string_agg(accept_stock::text, ',' order by id) from mnf_app.app_spec where id in (4, " +
             other + ")"),
      "2,0");
}

TEST_F(PostingTest, SavingRefusesALineWhoseQuantityMadeAnotherUserChangedSinceTheListWasRead) {
  // Line 4 marked when the list is read; another user then takes a piece off what it made.
  Sql("update mnf_app.app_spec set accept_stock = 1 where id = 4");
  const std::string before = Scalar("select done from mnf_app.app_spec where id = 4");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  EXPECT_TRUE(WhenModal(
      Form53,
      [&] {
        // (Its mark goes with the piece, as the recount of a record's delete takes it off.)
        Sql("update mnf_app.app_spec set done = done - 1, accept_stock = 0, job_price = 0 where id = 4");
        const std::string changed = State();
        AsUserEvent([] { Form53->Button3Click(nullptr); });
        EXPECT_EQ(State(), changed);
        // The list shows the line as it is now.
        Locate(Form53->app_spec_in, u"id", u"4");
        EXPECT_EQ(CurrentFloat(Form53->app_spec_in, u"done"), std::stod(before) - 1);
      },
      [&] { Form53->ShowModal(); }));
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().Text, u"Запись изменена или удалена другим пользователем. Список обновлён.");
  // Short again and unmarked: nothing posted.
  EXPECT_EQ(Scalar("select accept_stock from mnf_app.app_spec where id = 4"), "0");
  EXPECT_EQ(Scalar("select count(*) from stk_stocks.spec_in where id_app_spec = 4"), "0");
}
