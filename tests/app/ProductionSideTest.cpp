// The production side's list of request lines over the seeded database: the reservation of a line at
// once, the supply requests of a short line, the clearing of a line's work and the request "На склад".
// Free stock as seeded: blank 9 (for product 12) 26 in warehouse 5, blank 10 (product 13) 25 in 5,
// material 1 (product 15) 50 in 4, paint 7 12 in 4, paint 6 24 in 4.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/DbAccess.h"
#include "app/Unit1.h"
#include "app/Unit45.h"
#include "app/Unit6.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/Utf.h"
#include "production/ReserveOperations.h"
#include "production/Unit55.h"
#include "tests/ErrorText.h"
#include "tests/SourceDir.h"
#include "tests/app/ScreenFixture.h"

namespace {

class ProductionSideTest : public ScreenTest {
 protected:
  // Runs inside while the screen is shown from the main menu's "Производство" → "Заявки".
  void FromMenu(const std::function<void()>& inside) {
    EXPECT_TRUE(WhenModal(Form55, inside, [] { Form1->N26Click(nullptr); }));
  }
  // The same from the shift journal's "Заявки", which adds "Очистить работы".
  void FromJournal(const std::function<void()>& inside) {
    EXPECT_TRUE(WhenModal(Form55, inside, [] { Form45->Button7Click(nullptr); }));
  }
  // A new request of customer 6 by employee 12 with one line of cnt of product in paint; its line id.
  std::string NewLine(int product, int paint, const std::string& cnt) {
    return Scalar(
        "with d as (insert into mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out) values (6, 12, "
        "'2031-05-04', '2031-05-20') returning id) insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, "
        "cnt, "
        "price, cost_price) select id, " +
        std::to_string(product) + ", " + std::to_string(paint) + ", " + cnt +
        ", 100, 50 from d returning id");
  }
  std::string DocOf(const std::string& line) {
    return Scalar("select id_app_doc from mnf_app.app_spec where id=" + line);
  }
  void DoubleClick(const std::string& line) {
    Locate(Form55->app_spec, u"id", Utf8ToString(line));
    AsUserEvent([] { Form55->DBGridEh1DblClick(nullptr); });
  }
  // count/reserve of the stock row of item in warehouse.
  std::string Stock(int warehouse, int item) {
    return Scalar(
        "select count::numeric(10,2) || '/' || reserve::numeric(10,2) from stk_stocks.stock where "
        "id_stock=" +
        std::to_string(warehouse) + " and id_ii=" + std::to_string(item));
  }
  // What any of the operations writes, to see that a refusal writes nothing.
  std::string Footprint() {
    return Scalar(
        "select (select count(*) from stk_stocks.spec_out) || '|' || (select sum(count) || '/' || "
        "sum(reserve) "
        "from stk_stocks.stock) || '|' || (select count(*) from mnf_app.app_doc) || '|' || (select count(*) "
        "from mnf_app.app_spec) || '|' || (select count(*) from stk_purchase.purchase_spec) || '|' || "
        "(select "
        "string_agg(id || ':' || accept || ':' || state || ':' || done, ',' order by id) from "
        "mnf_app.app_spec) "
        "|| '|' || (select count(*) from accounts_dep.smena)");
  }
  std::string ListedIds() {
    std::vector<std::string> ids;
    TDataSet* list = Form55->app_spec;
    for (list->First(); !list->GetEof(); list->Next())
      ids.push_back(StringToUtf8(list->FieldByName(u"id")->GetAsString()));
    return SortedJoined(ids);
  }
  std::vector<std::string> Texts(const TDialogRecorder& boxes) {
    std::vector<std::string> texts;
    for (const TDialogRequest& r : boxes.Requests())
      texts.push_back(StringToUtf8(r.Caption) + ": " + StringToUtf8(r.Text));
    return texts;
  }
};

TEST_F(ProductionSideTest, TheListShowsLinesLeftToMakeOrAllAndOnlyTheJournalOffersClearingWork) {
  StartAs("milena");
  const std::string ids =
      "select coalesce(string_agg(id::text, ';' order by id::text collate \"C\"), '') from ";
  FromMenu([&] {
    EXPECT_FALSE(Form55->Button1->GetVisible());
    EXPECT_EQ(ListedIds(), Scalar(ids + "mnf_app.app_spec where cnt-done>0"));
    Form55->CheckBox1->SetChecked(true);
    Form55->CheckBox1Click(nullptr);
    EXPECT_EQ(ListedIds(), Scalar(ids + "mnf_app.app_spec"));
    Form55->CheckBox1->SetChecked(false);
  });
  EXPECT_FALSE(Form55->app_spec->GetActive());
  FromJournal([&] {
    EXPECT_TRUE(Form55->Button1->GetVisible());
    EXPECT_EQ(ListedIds(), Scalar(ids + "mnf_app.app_spec where cnt-done>0"));
  });
  EXPECT_FALSE(Form55->Button1->GetVisible());
  EXPECT_FALSE(Form55->app_spec->GetActive());
}

TEST_F(ProductionSideTest, ReservingALineAtOnceReservesItsNeedOnlyOnceOverTheWarehousesThatHoldIt) {
  // Line 8: 6 of product 12 in paint 7, needing 24 of blank 9 and 7.2 of paint 7. The blank lies in two
  // warehouses, 20 free in 5 (6 of its 26 held by line 5's issue line) and 10 in 4: one issue line of 24
  // holds 20 in 5 and the remaining 4 in 4, named after the first.
  Sql("select count(*) from stk_stocks.spec_out l, stk_stocks.hold_reserve(l.id, 6, array[5], false) where "
      "l.id_app_spec=5 and l.id_gds=9");
  Sql("insert into stk_stocks.stock(id_stock, id_ii, id_ral, count, reserve, price) values (4, 9, 0, 10, 0, "
      "700)");
  StartAs("milena");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  FromMenu([&] {
    DoubleClick("8");
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(TrimmedField(Form55->app_spec, u"yesno"), u"Да");
    DoubleClick("8");
  });
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().Text, u"Позиция уже в работе!");
  EXPECT_EQ(
      Scalar("select string_agg(id_gds || '/' || id_stock || '/' || cnt_gds::numeric(10,2) || '/' || "
             "price::numeric(10,2) || '/' || accept || '/' || id_stock_out || '/' || id_app_doc, ';' order "
             "by id) from stk_stocks.spec_out where id_app_spec=8"),
      "9/5/24.00/691.67/false/0/5;7/4/7.20/610.00/false/0/5");
  EXPECT_EQ(Scalar("select string_agg(s.id_stock || ':' || h.qty, ';' order by h.id) from "
                   "stk_stocks.spec_out_hold h join stk_stocks.spec_out l on l.id = h.id_spec_out join "
                   "stk_stocks.stock s on s.id = h.id_row where l.id_app_spec=8"),
            "5:20.000000;4:4.000000;4:7.200000");
  EXPECT_EQ(Stock(5, 9), "26.00/26.00");
  EXPECT_EQ(Stock(4, 9), "10.00/4.00");
  EXPECT_EQ(Stock(4, 7), "12.00/7.20");
  EXPECT_EQ(Scalar("select accept || '/' || state from mnf_app.app_spec where id=8"), "true/1");
}

TEST_F(ProductionSideTest, ALineThatCannotBeReservedIsRefusedAndNothingIsWritten) {
  struct Case {
    std::string line;
    const char16_t* refusal;
  };
  Sql("delete from mnf_proc_tech.proc_tech where id=6");  // blank 10 has no process of its own
  Sql("insert into cmn_inventory_items.inventory_items(id, marka, id_type, id_nom, id_msm, massa, ral, "
      "ral_cons) values (17, 'Опора усиленная', 1, 4, 4, 2, false, 0)");
  const std::vector<Case> cases = {
      {"7", u"Позиция уже в работе!"},
      {NewLine(15, 5, "10"), u"Потребность краски не может быть 0"},  // product 15 takes no paint
      {NewLine(16, 0, "3"), u"Потребность ТМЦ не может быть 0"},      // product 16 takes no blank
      {NewLine(13, 5, "100"), u"Нет ТП для производства заготовок"},  // 100 of blank 10 short
      {NewLine(17, 0, "5"), u"Техпроцесс не найден!"},                // product 17 has a mass but no process
  };
  StartAs("milena");
  const std::string before = Footprint();
  FromMenu([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.line);
      TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
      DoubleClick(c.line);
      ASSERT_EQ(boxes.Count(), 1);
      EXPECT_EQ(boxes.Last().Text, c.refusal);
      EXPECT_EQ(boxes.Last().Caption, u"Ошибка");
      EXPECT_EQ(Footprint(), before);
    }
  });
}

TEST_F(ProductionSideTest,
       AShortLineWithABoughtBlankGetsAPurchaseRequestForTheBlankWhichStandsForThePaintToo) {
  // 1000 of product 15 painted 7 at 0.5 a piece: 350 of material 1 (50 free) and 500 of paint 7 (12 free).
  Sql("update cmn_inventory_items.inventory_items set ral_cons=0.5 where id=15");
  const std::string line = NewLine(15, 7, "1000");
  StartAs("milena");
  FromMenu([&] {
    TDialogRecorder first(TDialogAnswer::Button(IDOK));
    DoubleClick(line);
    // The line's purchase request is made; the paint is refused as already requested.
    EXPECT_EQ(Texts(first), (std::vector<std::string>{"Сообщение: Создана заявка на закупку МТР",
                                                      "Ошибка: Заявка на закупку краски уже создана"}));
    const std::string made = Footprint();
    TDialogRecorder second(TDialogAnswer::Button(IDOK));
    DoubleClick(line);
    EXPECT_EQ(Texts(second), (std::vector<std::string>{"Ошибка: Заявка на закупку МТР уже создана",
                                                       "Ошибка: Заявка на закупку краски уже создана"}));
    EXPECT_EQ(Footprint(), made);
  });
  EXPECT_EQ(
      Scalar("select string_agg(pd.id_person || '/' || pd.d_in || '/' || (pd.id_app_doc=" + DocOf(line) +
             ") || '/' || pd.state || '/' || ps.id_gds || '/' || ps.cnt::numeric(10,2) || '/' || "
             "ps.cnt_need::numeric(10,2), ';' order by pd.id) from stk_purchase.purchase_doc pd join "
             "stk_purchase.purchase_spec ps on ps.id_purchase_doc=pd.id where pd.id_app_spec=" +
             line),
      "12/2031-05-04/true/0/1/300.00/300.00");
  EXPECT_EQ(Scalar("select accept || '/' || state from mnf_app.app_spec where id=" + line), "false/0");
}

TEST_F(ProductionSideTest, ASupplyRequestTheDatabaseRefusesIsToldByTheScreenWithTheListReadAgain) {
  // 1000 of product 15 (350 of material 1, 50 free): a purchase request, which the database refuses;
  // another user has meanwhile made the line 900.
  const std::string line = NewLine(15, 0, "1000");
  Sql("create function public.refuse() returns trigger language plpgsql as $$ begin raise exception "
      "'refused'; end $$");
  Sql("create trigger refuse before insert on stk_purchase.purchase_doc for each row execute function "
      "public.refuse()");
  StartAs("milena");
  FromMenu([&] {
    Locate(Form55->app_spec, u"id", Utf8ToString(line));
    Sql("update mnf_app.app_spec set cnt = 900 where id = " + line);
    const std::string before = Footprint();
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    AsUserEvent([] { Form55->DBGridEh1DblClick(nullptr); });
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Caption, u"Ошибка");
    EXPECT_EQ(boxes.Last().Text,
              u"Изменения не записаны: база данных не принимает их в нынешнем состоянии записи.");
    EXPECT_EQ(Footprint(), before);
    Locate(Form55->app_spec, u"id", Utf8ToString(line));
    EXPECT_EQ(CurrentFloat(Form55->app_spec, u"cnt"), 900);
  });
}

TEST_F(ProductionSideTest, ASupplyRequestForALineAnotherUserReservedOrChangedSinceTheListIsRefused) {
  // 1000 of product 15, 350 of material 1 short as the list shows it; meanwhile another user reserves
  // the line, or makes it product 12 painted 7 (whose blank is made in house).
  StartAs("milena");
  for (const char* meanwhile : {"accept = true, state = 1", "id_ii = 12, id_ral = 7"}) {
    SCOPED_TRACE(meanwhile);
    const std::string line = NewLine(15, 0, "1000");
    FromMenu([&] {
      Locate(Form55->app_spec, u"id", Utf8ToString(line));
      Sql(std::string("update mnf_app.app_spec set ") + meanwhile + " where id = " + line);
      const std::string before = Footprint();
      TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
      AsUserEvent([] { Form55->DBGridEh1DblClick(nullptr); });
      EXPECT_EQ(Texts(boxes),
                (std::vector<std::string>{"Ошибка: Запись изменена или удалена другим "
                                          "пользователем: заявка не создана. Список обновлён."}));
      EXPECT_EQ(Footprint(), before);
      EXPECT_EQ(Scalar("select count(*) from stk_purchase.purchase_doc where id_app_spec = " + line), "0");
      // The list read again shows the line as it is now.
      Locate(Form55->app_spec, u"id", Utf8ToString(line));
      EXPECT_EQ(
          StringToUtf8(Form55->app_spec->FieldByName(u"id_ii")->GetAsString()) + "/" +
              StringToUtf8(Form55->app_spec->FieldByName(u"yesno")->GetAsString()),
          Scalar("select id_ii || '/' || case when accept then 'Да' else 'Нет' end from mnf_app.app_spec "
                 "where id = " +
                 line));
    });
  }
}

TEST_F(ProductionSideTest, AShortLineWithABlankMadeInHouseGetsABlankRequestFromTheBlanksOwnProcess) {
  // 100 of product 12 painted 7: 400 of blank 9 (26 free; its process makes it from item 2, cost 690)
  // and 120 of paint 7 (12 free). The request's line is marked a blank production line, as the
  // reservation screen's is.
  const std::string line = NewLine(12, 7, "100");
  StartAs("milena");
  FromMenu([&] {
    TDialogRecorder first(TDialogAnswer::Button(IDOK));
    DoubleClick(line);
    EXPECT_EQ(Texts(first), (std::vector<std::string>{"Сообщение: Создана заявка на производство заготовок",
                                                      "Сообщение: Создана заявка на закупку краски"}));
    const std::string made = Footprint();
    TDialogRecorder second(TDialogAnswer::Button(IDOK));
    DoubleClick(line);
    EXPECT_EQ(Texts(second), (std::vector<std::string>{"Ошибка: Заявка на производство заготовок уже создана",
                                                       "Ошибка: Заявка на закупку краски уже создана"}));
    EXPECT_EQ(Footprint(), made);
  });
  EXPECT_EQ(
      Scalar("select ad.id_jur_person || '/' || ad.id_person || '/' || ad.d_mnf || '/' || ad.d_out || '/' "
             "|| (ad.id_app_doc=" +
             DocOf(line) +
             ") || '|' || string_agg(s.id_ii || '/' || s.cnt::numeric(10,2) || '/' || s.id_ral || '/' || "
             "s.id_gds || '/' || s.price::numeric(10,2) || '/' || s.cost_price::numeric(10,2) || '/' || "
             "s.state || '/' || s.accept || '/' || s.master_id, ';') from mnf_app.app_doc ad join "
             "mnf_app.app_spec s on s.id_app_doc=ad.id where ad.id_app_spec=" +
             line + " group by ad.id"),
      "6/12/2031-05-04/2031-05-20/true|9/374.00/0/2/0.00/690.00/0/false/-1");
  EXPECT_EQ(Scalar("select string_agg(ps.id_gds || '/' || ps.cnt::numeric(10,2) || '/' || "
                   "ps.cnt_need::numeric(10,2), ';') from stk_purchase.purchase_doc pd join "
                   "stk_purchase.purchase_spec ps on ps.id_purchase_doc=pd.id where pd.id_app_spec=" +
                   line),
            "7/108.00/108.00");
}

TEST_F(ProductionSideTest, ClearingWorkGivesBackWhatTheLinesRecordsWroteOffAndKeepsTheTimesheetTrue) {
  struct Case {
    const char* line;
    const char* extra;  // a record added before the screen opens
    int blankWarehouse, blank, paintWarehouse, paint;
    const char* blanksAfter;  // count/reserve, the seeded rows counted by hand
    const char* paintAfter;
    const char* lineAfter;  // done/state
  };
  const std::vector<Case> cases = {
      // Line 4 (13 in paint 7, made): 30 pieces passed the first step, 1 blank each, and painting,
      // 0.4 paint each.
      {"4", nullptr, 5, 10, 4, 7, "55.00/30.00", "24.00/12.00", "0.000000/2"},
      // Line 5 (12 in paint 6, in production): 8 pieces passed the first step, 4 blanks each; 2 are
      // painted now at 1.2 each, their paint written off what the line's issue line holds.
      {"5",
       "insert into accounts_dep.smena(data, smena, w_id, i_id, o_id, cena, kol_vo, time, id_doc, "
       "id_doc_item) "
       "values (current_date, 1, 10, 12, 10003, 20, 2, 3, 3, 5); select "
       "accounts_dep.smena_take_use(max(id), 2, null, 0) from accounts_dep.smena",
       5, 9, 4, 6, "58.00/32.00", "33.60/9.60", "0.000000/2"},
  };
  const std::string mismatches =
      "select count(*) from accounts_dep.h_tabel h cross join generate_series(1, 31) d where h.i_type=0 and "
      "(to_jsonb(h)->>('d' || d))::int <> coalesce((select sum(s.time) from accounts_dep.smena s where "
      "s.w_id=h.w_id and s.smena=h.smena and extract(day from s.data)=d and extract(month from "
      "s.data)=h.month "
      "and extract(year from s.data)=h.year), 0)";
  const std::string hours =
      "select sum(d1+d2+d3+d4+d5+d6+d7+d8+d9+d10+d11+d12+d13+d14+d15+d16+d17+d18+d19+d20+d21+d22+d23+d24+d25+"
      "d26+d27+d28+d29+d30+d31) from accounts_dep.h_tabel where i_type=0";
  StartAs("sys");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    if (c.extra) {
      Sql(c.extra);
      // The day the record was given, which may be before midnight while this runs after it.
      Sql("select accounts_dep.set_shift_hours(10, 1, (select max(data) from accounts_dep.smena where w_id = "
          "10 and smena = 1 and o_id = 10003))");
    }
    const std::string line = c.line;
    const int recordsBefore = std::stoi(Scalar("select count(*) from accounts_dep.smena"));
    const int lineRecords =
        std::stoi(Scalar("select count(*) from accounts_dep.smena where id_doc_item=" + line));
    const int lineHours =
        std::stoi(Scalar("select sum(time) from accounts_dep.smena where id_doc_item=" + line));
    const int hoursBefore = std::stoi(Scalar(hours));
    ASSERT_GT(lineRecords, 0);
    ASSERT_EQ(Scalar(mismatches), "0");
    FromJournal([&] {
      TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
      Form55->CheckBox1->SetChecked(true);
      Form55->CheckBox1Click(nullptr);
      Locate(Form55->app_spec, u"id", Utf8ToString(line));
      AsUserEvent([] { Form55->Button1Click(nullptr); });
      EXPECT_EQ(boxes.Count(), 0);
      EXPECT_EQ(TrimmedField(Form55->app_spec, u"done"), u"0");
    });
    EXPECT_EQ(Stock(c.blankWarehouse, c.blank), c.blanksAfter);
    EXPECT_EQ(Stock(c.paintWarehouse, c.paint), c.paintAfter);
    EXPECT_EQ(Scalar("select done || '/' || state from mnf_app.app_spec where id=" + line), c.lineAfter);
    EXPECT_EQ(Scalar("select sum(done) from mnf_proc_tech.tp_operation where app_spec_id=" + line),
              "0.000000");
    EXPECT_EQ(std::stoi(Scalar("select count(*) from accounts_dep.smena")), recordsBefore - lineRecords);
    EXPECT_EQ(Scalar(mismatches), "0");
    EXPECT_EQ(std::stoi(Scalar(hours)), hoursBefore - lineHours);
  }
}

TEST_F(ProductionSideTest, ClearingWorkGivesEachWarehouseBackWhatItsIssueLinesGave) {
  // Line 5's 32 blanks written off by its records were drawn 20 from warehouse 5 and 12 from warehouse
  // 4, its two issue lines; warehouse 5 holds the blank in two rows, and only one of them takes it back.
  // (The accepted issue line is given another past, past the rule that keeps it.)
  Sql("begin; alter table stk_stocks.spec_out disable trigger spec_out_keep_accepted; update "
      "stk_stocks.spec_out "
      "set cnt_gds=20 where id_app_spec=5 and id_gds=9; alter table stk_stocks.spec_out enable trigger "
      "spec_out_keep_accepted; commit");
  Sql("insert into stk_stocks.spec_out(id_stock_out, id_stock, id_gds, id_ral, id_app_doc, id_app_spec, "
      "cnt_gds, price, d_datetime, accept, so_state, held) values (0, 4, 9, 0, 3, 5, 12, 690, current_date, "
      "true, 0, 0)");
  Sql("insert into stk_stocks.stock(id_stock, id_ii, count, reserve, price) values (5, 9, 3, 0, 690), (4, 9, "
      "5, 0, 690)");
  // What the records took is remembered from that past.
  Sql("delete from accounts_dep.smena_write_off where id_line=5; select "
      "accounts_dep.remember_past_write_offs()");
  const auto rows = [this](int warehouse) {
    return Scalar(
        "select string_agg(count::numeric(10,2) || '/' || reserve::numeric(10,2), ';' order by id) "
        "from stk_stocks.stock where id_ii=9 and id_stock=" +
        std::to_string(warehouse));
  };
  ASSERT_EQ(rows(5), "26.00/0.00;3.00/0.00");
  StartAs("sys");
  FromJournal([&] {
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    Form55->CheckBox1->SetChecked(true);
    Form55->CheckBox1Click(nullptr);
    Locate(Form55->app_spec, u"id", u"5");
    AsUserEvent([] { Form55->Button1Click(nullptr); });
    EXPECT_EQ(boxes.Count(), 0);
  });
  EXPECT_EQ(rows(5), "46.00/20.00;3.00/0.00");
  EXPECT_EQ(rows(4), "17.00/12.00");
}

TEST_F(ProductionSideTest, ClearingWorkLeavesALineTakenIntoStockAndAFailedClearingChangesNothing) {
  // Line 2 is taken into stock; line 5's clearing fails at the deletion of its records.
  Sql("create function public.refuse() returns trigger language plpgsql as $$ begin raise exception "
      "'refused'; end $$");
  Sql("create trigger refuse before delete on accounts_dep.smena for each row execute function "
      "public.refuse()");
  StartAs("sys");
  const std::string before = Footprint();
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  FromJournal([&] {
    for (const char16_t* line : {u"2", u"5"}) {
      Form55->CheckBox1->SetChecked(true);
      Form55->CheckBox1Click(nullptr);
      Locate(Form55->app_spec, u"id", line);
      AsUserEvent([] { Form55->Button1Click(nullptr); });
    }
  });
  // Line 2's click does nothing and says why; the failure of line 5's is told in the program's words:
  // the server's own text stays out of the box.
  ASSERT_EQ(boxes.Count(), 2);
  EXPECT_EQ(boxes.Requests()[0].Text,
            u"Продукция этой строки уже оприходована на склад: её работы не очищены.");
  EXPECT_EQ(StringToUtf8(boxes.Last().Text).find("refused"), std::string::npos);
  EXPECT_NE(StringToUtf8(boxes.Last().Text).find("\xD0"), std::string::npos)
      << StringToUtf8(boxes.Last().Text);
  EXPECT_EQ(Footprint(), before);
  EXPECT_EQ(Stock(5, 9), "26.00/0.00");
}

// A surplus line's own records are cleared from the screen; the pieces its origin's save counted there stay
// (that record's, whose delete alone takes them off and closes the line). A line of product 15 at its
// first step, 2 to make: its save of 5 makes a surplus line of 3, issued 1.05 of blank 1 from warehouse 4
// and written off by the save; the surplus line's own record counts 2 at its second step.
TEST_F(ProductionSideTest, ClearingASurplusLineKeepsThePiecesItsOriginsRecordCountedThere) {
  const std::string line = Scalar(
      "insert into mnf_app.app_spec (id_app_doc, id_ii, id_ral, id_gds, cnt, state, accept) values (3, 15, "
      "0, "
      "1, 2, 2, true) returning id");
  Sql("insert into mnf_proc_tech.tp_operation (app_spec_id, tp_id, operation_id, cnt, done, orderby) "
      "select " +
      line + ", tp_id, operation_id, 2, 0, orderby from mnf_proc_tech.tp_operation where app_spec_id = 6");
  const std::string blank = Stock(4, 1);
  // Pieces past the need are the line's own only while no other line of the product is in production: line 6
  // waits at the warehouse's stage.
  Sql("update mnf_app.app_spec set state = 1 where id = 6");
  const std::string origin = Scalar("select accounts_dep.shift_record_save(" + line +
                                    ", 10011, 9, current_date, 1, 5, 0, 1, null, 2, 4, null)");
  const std::string surplus =
      Scalar("select id_line from accounts_dep.smena_surplus where id_smena = " + origin);
  Sql("select accounts_dep.shift_record_save(" + surplus +
      ", 10012, 10, current_date, 1, 2, 0, 1, null, null, null, null)");
  const std::string steps =
      "select string_agg(done::numeric(10,2)::text, ' ' order by orderby) from "
      "mnf_proc_tech.tp_operation where app_spec_id = " +
      surplus;
  ASSERT_EQ(Scalar(steps), "3.00 2.00");
  StartAs("milena");
  FromJournal([&] {
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    Form55->CheckBox1->SetChecked(true);
    Form55->CheckBox1Click(nullptr);
    Locate(Form55->app_spec, u"id", Utf8ToString(surplus));
    AsUserEvent([] { Form55->Button1Click(nullptr); });
    EXPECT_EQ(boxes.Count(), 0);
  });
  EXPECT_EQ(Scalar(steps), "3.00 0.00");
  EXPECT_EQ(Scalar("select count(*) from accounts_dep.smena where id_doc_item = " + surplus), "0");
  // The origin's record goes, and its surplus line with it: the blank back as it was.
  Sql("select accounts_dep.shift_record_delete(" + origin + ")");
  EXPECT_EQ(Scalar("select count(*) from mnf_app.app_spec where id = " + surplus), "0");
  EXPECT_EQ(Scalar("select done::numeric(10,2) from mnf_proc_tech.tp_operation where app_spec_id = " + line +
                   " and orderby = 1"),
            "0.00");
  EXPECT_EQ(Stock(4, 1), blank);
}

TEST_F(ProductionSideTest, ClearingWorkWithAnAcceptedRecordIsRefusedNamingItAndChangesNothing) {
  // Line 5's record 1001 is accepted by another user while the clearing waits for the line's records,
  // then stays accepted for the next click.
  const std::string day = Scalar("select to_char(data, 'DD.MM.YYYY') from accounts_dep.smena where id=1001");
  const String refusal = u"Работы не очищены: запись журнала смен № 1001 от " + Utf8ToString(day) +
                         u" уже принята, а принятую запись удалить нельзя.";
  StartAs("sys");
  for (bool meanwhile : {true, false}) {
    SCOPED_TRACE(meanwhile ? "accepted meanwhile" : "accepted before");
    const std::string before = Footprint();
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    FromJournal([&] {
      Form55->CheckBox1->SetChecked(true);
      Form55->CheckBox1Click(nullptr);
      Locate(Form55->app_spec, u"id", u"5");
      if (meanwhile) HeldElsewhere("update accounts_dep.smena set ok='ok' where id=1001");
      AsUserEvent([] { Form55->Button1Click(nullptr); });
      if (meanwhile) WaitHeld();
    });
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, refusal);
    EXPECT_EQ(Footprint(), before);
  }
  // Two accepted records are named both.
  Sql("update accounts_dep.smena set ok='ok' where id=(select min(id) from accounts_dep.smena where "
      "id_doc_item=5)");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  FromJournal([&] {
    Form55->CheckBox1->SetChecked(true);
    Form55->CheckBox1Click(nullptr);
    Locate(Form55->app_spec, u"id", u"5");
    AsUserEvent([] { Form55->Button1Click(nullptr); });
  });
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_NE(boxes.Last().Text.find(u"записи журнала смен № "), String::npos)
      << StringToUtf8(boxes.Last().Text);
  EXPECT_NE(boxes.Last().Text.find(u", № 1001 от "), String::npos) << StringToUtf8(boxes.Last().Text);
  EXPECT_NE(boxes.Last().Text.find(u"уже приняты"), String::npos);
}

TEST_F(ProductionSideTest, ClearingWorkIsRefusedWhenAnotherUserChangedTheLinesRecordsSinceTheListWasRead) {
  // Another user saves, changes or deletes a record of line 5 after the list was read: the clearing
  // deletes nothing it did not show, says so, and shows the line again; the next click clears.
  const std::vector<std::pair<const char*, std::string>> changes = {
      {"saved",
       "insert into accounts_dep.smena(data, smena, w_id, i_id, o_id, cena, kol_vo, time, id_doc, "
       "id_doc_item) values (current_date, 1, 10, 12, 10003, 20, 2, 3, 3, 5)"},
      {"changed", "update accounts_dep.smena set kol_vo=kol_vo+1 where id=1001"},
      {"deleted",
       "delete from accounts_dep.smena where id=(select max(id) from accounts_dep.smena where "
       "id_doc_item=5)"},
  };
  const std::string works = "select works from mnf_app.v_app_spec55 where id=5";
  StartAs("sys");
  FromJournal([&] {
    Form55->CheckBox1->SetChecked(true);
    Form55->CheckBox1Click(nullptr);
    for (const auto& [what, change] : changes) {
      SCOPED_TRACE(what);
      Locate(Form55->app_spec, u"id", u"5");
      Sql(change);
      const std::string before = Footprint();
      TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
      AsUserEvent([] { Form55->Button1Click(nullptr); });
      ASSERT_EQ(boxes.Count(), 1);
      EXPECT_EQ(boxes.Last().Text,
                u"Работы не очищены: после того как список был прочитан, другой пользователь добавил, "
                u"изменил или удалил записи журнала смен этой строки. Список обновлён: проверьте строку и "
                u"повторите.");
      EXPECT_EQ(Footprint(), before);
      // The list shows the records as they are now.
      EXPECT_EQ(StringToUtf8(TrimmedField(Form55->app_spec, u"works")), Scalar(works));
    }
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    Locate(Form55->app_spec, u"id", u"5");
    AsUserEvent([] { Form55->Button1Click(nullptr); });
    EXPECT_EQ(boxes.Count(), 0);
  });
  EXPECT_EQ(Scalar("select count(*) from accounts_dep.smena where id_doc_item=5"), "0");
  EXPECT_EQ(Scalar("select done from mnf_app.app_spec where id=5"), "0.000000");
}

TEST_F(ProductionSideTest, ALoginThatMayNotDeleteShiftRecordsIsNotOfferedClearingAndIsRefusedInPlainWords) {
  struct Case {
    const char* login;
    bool offered;
  };
  for (const Case c : {Case{"vesnovskaya", false}, Case{"econom", false}, Case{"milena", true}}) {
    SCOPED_TRACE(c.login);
    StartAs(c.login);
    Form45->Login = Utf8ToString(c.login);
    FromJournal([&] {
      EXPECT_TRUE(Form55->Button1->GetVisible());
      EXPECT_EQ(Form55->Button1->GetEnabled(), c.offered);
    });
    DestroyForms();
  }
  // Reached all the same, the server's refusal is told in the program's words alone.
  StartAs("vesnovskaya");
  const std::string before = Footprint();
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  FromJournal([&] {
    Locate(Form55->app_spec, u"id", u"5");
    AsUserEvent([] { Form55->Button1Click(nullptr); });
  });
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().Text,
            u"Недостаточно прав: сервер базы данных не разрешает вам это действие. Ничего не записано.");
  EXPECT_EQ(Footprint(), before);
}

TEST_F(ProductionSideTest, ClearingWorkOnALostConnectionSaysSoInPlainWordsAndTheNextClickClears) {
  const std::string done = Scalar("select done from mnf_app.app_spec where id=5");
  StartAs("sys");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  FromJournal([&] {
    Locate(Form55->app_spec, u"id", u"5");
    Sql("select pg_terminate_backend(pid) from pg_stat_activity where datname=current_database() and "
        "usename='sys' and pid<>pg_backend_pid()");
    AsUserEvent([] { Form55->Button1Click(nullptr); });
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(PlainRussian(boxes.Last().Text)) << StringToUtf8(boxes.Last().Text);
    EXPECT_EQ(boxes.Last().Text.rfind(u"Связь с сервером базы данных потеряна", 0), 0u);
    EXPECT_EQ(Scalar("select done from mnf_app.app_spec where id=5"), done);
    Locate(Form55->app_spec, u"id", u"5");
    AsUserEvent([] { Form55->Button1Click(nullptr); });
    EXPECT_EQ(boxes.Count(), 1);
  });
  EXPECT_EQ(Scalar("select done from mnf_app.app_spec where id=5"), "0.000000");
}

TEST_F(ProductionSideTest, ToStockMakesAnEmptyRequestOfTheLoggedInEmployeeOrWarnsWithoutOne) {
  StartAs("milena");
  const std::string docs = "select count(*) from mnf_app.app_doc";
  const std::string before = Scalar(docs);
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  Form45->PersonId = 0;
  Form55->Button2Click(nullptr);
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().Text,
            u"Нет данных о работнике! У вашего входа не указан работник: заявка не создана.");
  EXPECT_EQ(boxes.Last().Caption, u"Ошибка");
  EXPECT_EQ(Scalar(docs), before);
  Form45->PersonId = 12;
  Form45->UserId = 3;
  Form55->Button2Click(nullptr);
  EXPECT_EQ(
      // Dated by the server's day when it was made, whatever the client's clock says.
      Scalar("select id_jur_person || '/' || id_person || '/' || (d_mnf=d_date::date) || '/' || "
             "(d_out=d_date::date) || '/' || m_id || '/' || id_app_doc || '/' || (select count(*) from "
             "mnf_app.app_spec s where s.id_app_doc=ad.id) from mnf_app.app_doc ad order by id desc limit 1"),
      "1/12/true/true/3/0/0");
}

TEST_F(ProductionSideTest, ReservingAtOnceALineAnotherUserSplitMeanwhileIsRefusedAndTheListReadAgain) {
  // The list shows line 8 whole: 6 racks, 24 of blank 9 and 7.2 of paint 7. Another user then issues
  // 4 of them from the planner's screens, which splits them off; the line keeps 2 racks. The double
  // click would reserve less than the list shows: it is refused and the list shows the line as it is.
  StartAs("milena");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  FromMenu([&] {
    Locate(Form55->app_spec, u"id", u"8");
    EXPECT_EQ(CurrentFloat(Form55->app_spec, u"gds_need"), 24);
    IssueToProduction(DataModule6->ADO_DB, DataModule6->cmd_all, 8, DecimalValue(u"4"), 5, 4);
    const std::string before = Footprint();
    DoubleClick("8");
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(
        boxes.Last().Text,
        u"Строку заявки № 8 изменил другой пользователь: осталось изготовить 2, а не 6. Ничего не записано, "
        u"список обновлён.");
    EXPECT_EQ(Footprint(), before);
    Locate(Form55->app_spec, u"id", u"8");
    EXPECT_EQ(CurrentFloat(Form55->app_spec, u"gds_need"), 8);
  });
  EXPECT_EQ(Scalar("select count(*) from stk_stocks.spec_out where id_app_spec=8"), "0");
  // 16 for the split-off line alone.
  EXPECT_EQ(Stock(5, 9), "26.00/16.00");
  EXPECT_EQ(Stock(4, 7), "12.00/4.80");
}

TEST_F(ProductionSideTest, TwoUsersAskingForTheSameShortLinesSupplyMakeItsRequestsOnce) {
  // 1000 of product 15 painted 7 is short of material 1 and of paint. Another user's click holds the
  // line while it makes the purchase request; this one waits, then finds it made.
  Sql("update cmn_inventory_items.inventory_items set ral_cons=0.5 where id=15");
  const std::string line = NewLine(15, 7, "1000");
  StartAs("milena");
  FromMenu([&] {
    Locate(Form55->app_spec, u"id", Utf8ToString(line));
    HeldElsewhere(
        "select id from mnf_app.app_spec where id=" + line +
        " for update; with d as (insert into stk_purchase.purchase_doc(id_person, d_in, id_app_doc, "
        "id_app_spec) values (12, make_date(2031, 5, 4), " +
        DocOf(line) + ", " + line +
        ") returning id) insert into stk_purchase.purchase_spec(id_gds, cnt, id_purchase_doc, "
        "cnt_need) select 1, 300, id, 300 from d");
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    AsUserEvent([] { Form55->DBGridEh1DblClick(nullptr); });
    EXPECT_EQ(Texts(boxes), (std::vector<std::string>{"Ошибка: Заявка на закупку МТР уже создана",
                                                      "Ошибка: Заявка на закупку краски уже создана"}));
  });
  EXPECT_EQ(Scalar("select count(*) from stk_purchase.purchase_doc where id_app_spec=" + line), "1");
  EXPECT_EQ(Scalar("select count(*) from stk_purchase.purchase_spec ps join stk_purchase.purchase_doc pd on "
                   "pd.id=ps.id_purchase_doc where pd.id_app_spec=" +
                   line),
            "1");
}

}  // namespace
