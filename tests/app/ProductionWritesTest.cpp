// Marking finished products for posting against another user: the labour cost is what the shift records
// say when the line is marked, not what the list showed when it was read.
#include <gtest/gtest.h>

#include <string>

#include "app/DbAccess.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "platform/controls/Forms.h"
#include "platform/data/Fields.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "stock/Unit51.h"
#include "stock/Unit53.h"
#include "tests/app/ScreenFixture.h"

namespace {

class ProductionWritesTest : public ScreenTest {};

TEST_F(ProductionWritesTest, AMarkedLinesLabourIsTakenFromTheShiftRecordsAsTheyAreWhenItIsMarked) {
  StartAs("milena");
  // Line 4: 30 of product 13 made for request 2, whose records of the product carry the rates 8, 6 and 2
  // of its three operations (the list's labour: 30 x 8 = 240). Product 13's records in request 1 carry the
  // same rates. Its labour, as "Принять" counts it from the records now: the highest rate recorded for the
  // product in its request, times the quantity; a rate of another request does not count.
  const std::string raised =
      "update accounts_dep.smena set cena = case when id_doc = 2 then 11.5 else 20 end where i_id = 13 and "
      "cena = 8";
  struct Case {
    const char* name;
    std::string meanwhile;  // another user's change of the product's records after the list was read
    bool all;               // "Принять все", else "Принять" on the line
    const char* labour;     // 30 x the highest rate left in request 2
  };
  const Case cases[] = {
      {"rates raised meanwhile, one line", raised, false, "345.0000"},
      {"rates raised meanwhile, every line", raised, true, "345.0000"},
      {"rates set to nothing meanwhile", "update accounts_dep.smena set cena = 0 where i_id = 13", false,
       "0.0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sql("update mnf_app.app_spec set accept_stock = 0, job_price = 0 where id = 4; update accounts_dep.smena "
        "set cena = case o_id when 10005 then 8 when 10006 then 6 else 2 end where i_id = 13");
    Reopen(Form51->stock_in);
    Locate(Form51->stock_in, u"id", u"4");
    Form53->SetOrders(Form51->stock_in);
    Form53->FormActivate(nullptr);
    Locate(Form53->app_spec_in, u"id", u"4");
    ASSERT_EQ(Form53->app_spec_in->FieldByName(u"job_price_s")->GetAsFloat(), 240);
    Sql(c.meanwhile);
    if (c.all)
      Form53->Button2Click(nullptr);
    else
      Form53->DBGridEh1DblClick(nullptr);
    EXPECT_EQ(Scalar("select accept_stock || '/' || job_price from mnf_app.app_spec where id = 4"),
              std::string("1/") + c.labour);
    TCloseAction action = caHide;
    Form53->FormClose(nullptr, action);
  }
  Form53->SetOrders(nullptr);
}

TEST_F(ProductionWritesTest, AcceptAllMarksEveryLineAsTheListShowedItOrNone) {
  // Line 5 (5 of 8 made) joins line 4 in the list of lines to take in.
  Sql("update mnf_app.app_spec set state = 3 where id = 5");
  const std::string listed = "from mnf_app.app_spec where state > 2 and done > 0 and accept_stock <> 2";
  ASSERT_GT(std::stoi(Scalar("select count(*) " + listed)), 1);
  const std::string last = Scalar("select max(id) " + listed);
  struct Case {
    const char* name;
    const char* group;      // a throwaway login of it; a demo login when null
    std::string meanwhile;  // another user's change after the list was read
    const char16_t* told;   // the one box shown, none when null
  };
  const Case cases[] = {
      {"the stock's login", "kiv_work", "select 1", nullptr},
      {"a line changed meanwhile", "kiv_work",
       "update mnf_app.app_spec set done = done + 1 where id = " + last,
       u"Запись изменена или удалена другим пользователем. Список обновлён."},
      {"a read-only login", nullptr, "select 1",
       u"Недостаточно прав: сервер базы данных не разрешает вам это действие. Ничего не записано."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sql("update mnf_app.app_spec set accept_stock = 0, job_price = 0 where accept_stock = 1");
    if (c.group)
      StartAsMemberOf(c.group);
    else
      StartAs("econom");
    Reopen(Form51->stock_in);
    Locate(Form51->stock_in, u"id", u"4");
    Form53->SetOrders(Form51->stock_in);
    Form53->FormActivate(nullptr);
    Sql(c.meanwhile);
    const std::string done = Scalar("select done::text from mnf_app.app_spec where id = " + last);
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    AsUserEvent([] { Form53->Button2Click(nullptr); });
    if (c.told) {
      ASSERT_EQ(boxes.Count(), 1);
      EXPECT_EQ(boxes.Last().Text, c.told);
    } else {
      EXPECT_EQ(boxes.Count(), 0);
    }
    // All lines or none, and the list as it is now.
    EXPECT_EQ(Scalar("select count(*) " + listed + " and accept_stock = 1"),
              c.told ? "0" : Scalar("select count(*) " + listed));
    Locate(Form53->app_spec_in, u"id", Utf8ToString(last));
    EXPECT_DOUBLE_EQ(CurrentFloat(Form53->app_spec_in, u"done"), std::stod(done));
    TCloseAction action = caHide;
    Form53->FormClose(nullptr, action);
    Form53->SetOrders(nullptr);
    DestroyForms();
  }
}

TEST_F(ProductionWritesTest, ThePostingTakesNoRecordWhoseStepsMaterialWasNeverRecordedAndPostsTheLineWhole) {
  // Line 4 (30 of product 13 in colour 7, made for request 2) is marked, with a labour cost of 480 an older
  // installation let a statement store (its records make it 240); its packing step now names 8 bolts (item
  // 4) a piece, which none of its packing records has recorded.
  Sql("update mnf_operation.operation set id_gds_from = 4, f_qty_from = 8 where id = 10007; update "
      "mnf_app.app_spec set accept_stock = 1, job_price = 480 where id = 4");
  const std::string packing = Scalar(
      "select string_agg(id::text, ', ' order by id) from accounts_dep.smena where id_doc_item = 4 and o_id "
      "= 10007 and ok <> 'ok'");
  const std::string packed = Scalar(
      "select 8 * sum(kol_vo) from accounts_dep.smena where id_doc_item = 4 and o_id = 10007 and ok <> 'ok'");
  const std::string moved = Scalar("select coalesce(max(id), 0) from stk_stocks.stk_move");
  // The bolts' stock, the product's in warehouse 6 and colour 7, what line 4's issue lines hold, the line,
  // its open records and its receipt lines; then the movement log since the start, by item and login.
  const auto books = [&] {
    return Scalar(
        "select (select sum(count) from stk_stocks.stock where id_ii = 4) || ' ' || (select "
        "coalesce(sum(count), "
        "0) from stk_stocks.stock where id_stock = 6 and id_ii = 13 and id_ral = 7) || ' ' || (select "
        "coalesce(sum(held), 0) from stk_stocks.spec_out where id_app_spec = 4) || ' ' || (select "
        "accept_stock || '/' || coalesce(id_stock_in, 0) from mnf_app.app_spec where id = 4) || ' ' || "
        "(select "
        "count(*) from accounts_dep.smena where id_doc_item = 4 and ok <> 'ok') || ' ' || (select count(*) "
        "from stk_stocks.spec_in where id_app_spec = 4) || ' ' || coalesce((select string_agg(m, ' ' order "
        "by "
        "m) from (select id_stock || ':' || id_ii || ':' || sum(cnt) || ':' || s_user as m from "
        "stk_stocks.stk_move where id > " +
        moved + " group by id_stock, id_ii, s_user) t), '')");
  };
  const std::string before = books();
  enum class TBolts { Unrecorded, RecordedNow, Recorded };
  struct Case {
    const char* name;
    const char* login;
    TBolts bolts;         // the packing's bolts recorded, as its dialog would
    bool raised;          // the line's count and route raised to 100 by an older installation's statement
    std::u16string told;  // in the one box shown; none when empty
  };
  const Case cases[] = {
      {"a read-only login", "econom", TBolts::Unrecorded, false,
       u"Недостаточно прав: сервер базы данных не разрешает вам это действие. Ничего не записано."},
      {"the bolts unrecorded", "vesnovskaya", TBolts::Unrecorded, false,
       u"Не заведен расход ТМЦ по записям журнала смен № " + Utf8ToString(packing) +
           u": строка заявки № 4 не оприходована."},
      {"a count the last step's records did not make", "vesnovskaya", TBolts::RecordedNow, true,
       u"Строка заявки № 4 не оприходована: в ней изготовлено 100, а записи журнала смен её последней "
       u"операции "
       u"насчитывают 30."},
      {"the bolts recorded", "vesnovskaya", TBolts::Recorded, false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.raised)
      Sql("update mnf_proc_tech.tp_operation set cnt = 100, done = 100 where app_spec_id = 4; update "
          "mnf_app.app_spec set cnt = 100, done = 100 where id = 4");
    if (c.bolts == TBolts::RecordedNow) {
      Sql("set role milena; select accounts_dep.smena_record_material(id, 4, 8 * kol_vo, kol_vo, 0) from "
          "accounts_dep.smena where id_doc_item = 4 and o_id = 10007 and ok <> 'ok' order by id; reset role");
    } else if (c.bolts == TBolts::Unrecorded) {
      // A master's own call of the acceptance does not take the unrecorded records past the posting: it
      // refuses them itself.
      EXPECT_ANY_THROW(
          Sql("set role vesnovskaya; select accounts_dep.smena__accept_row_hwo(id) from "
              "accounts_dep.smena where id_doc_item = 4 and o_id = 10007 and ok <> 'ok'"));
    }
    StartAs(c.login);
    Reopen(Form51->stock_in);
    Locate(Form51->stock_in, u"id", u"4");
    Form53->SetOrders(Form51->stock_in);
    Form53->FormActivate(nullptr);
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    AsUserEvent([] { Form53->Button3Click(nullptr); });
    if (c.told.empty()) {
      EXPECT_EQ(boxes.Count(), 0) << (boxes.Count() ? StringToUtf8(boxes.Last().Text) : "");
      // The bolts left the stock with the records' acceptance and the goods came in, and the log says so
      // under the poster's name.
      EXPECT_EQ(books(), Scalar("select (1800 - " + packed + ") || ' 30.000000 0.000000 2/4 0 1 4:4:-" +
                                packed + ":vesnovskaya 6:13:30.000000:vesnovskaya'"));
      // The goods came in at the labour cost of their records, not at the one stored with the mark.
      EXPECT_EQ(
          Scalar("select (si.price - l.gds_price) || '/' || l.job_price from stk_stocks.spec_in si join "
                 "mnf_app.app_spec l on l.id = si.id_app_spec where si.id_app_spec = 4"),
          "240.0000/240.0000");
    } else {
      ASSERT_EQ(boxes.Count(), 1);
      EXPECT_NE(boxes.Last().Text.find(c.told), std::u16string::npos) << StringToUtf8(boxes.Last().Text);
      EXPECT_EQ(books(), before);
    }
    if (c.raised)
      Sql("update mnf_proc_tech.tp_operation set cnt = 30, done = 30 where app_spec_id = 4; update "
          "mnf_app.app_spec set cnt = 30, done = 30 where id = 4");
    TCloseAction action = caHide;
    Form53->FormClose(nullptr, action);
    Form53->SetOrders(nullptr);
    DestroyForms();
  }
}

}  // namespace
