// The road of a request line into production over the demo data: free stock summed over every
// warehouse, supply requests for exactly what is short and made once, the issue of blanks and paint
// with their reserve in the chosen warehouses (whole or split), the warehouse's release with the
// planned operations, and operations that a rival client or a lost connection leave consistent.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/DbAccess.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "gridlib/memtable/ADODataDriverEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/classes/StringList.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "production/ReserveOperations.h"
#include "production/Unit46.h"
#include "production/Unit48.h"
#include "stock/Unit47.h"
#include "stock/Unit72.h"
#include "tests/ErrorText.h"
#include "tests/app/ScreenFixture.h"
#include "tests/app/ScreenWrites.h"

namespace {

// Everything the road writes, as one text.
const char* const kRoadState =
    "select (select md5(coalesce(string_agg(t::text, ',' order by t.id), '')) from mnf_app.app_spec t) || ' "
    "' "
    "|| (select md5(coalesce(string_agg(t::text, ',' order by t.id), '')) from mnf_app.app_doc t) || ' ' || "
    "(select md5(coalesce(string_agg(t::text, ',' order by t.id), '')) from stk_stocks.spec_out t) || ' ' || "
    "(select md5(coalesce(string_agg(t::text, ',' order by t.id), '')) from stk_stocks.stock t) || ' ' || "
    "(select md5(coalesce(string_agg(t::text, ',' order by t.id), '')) from stk_purchase.purchase_doc t) || "
    "' ' || (select md5(coalesce(string_agg(t::text, ',' order by t.id), '')) from "
    "stk_purchase.purchase_spec "
    "t) || ' ' || (select md5(coalesce(string_agg(t::text, ',' order by t.id), '')) from "
    "mnf_proc_tech.tp_operation t)";

class ReserveIssueTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    StartAs("milena");
  }
  std::string State() { return Scalar(kRoadState); }
  TADOConnection* Db() { return DataModule6->ADO_DB; }
  TADOCommand* Cmd() { return DataModule6->cmd_all; }

  // The refusal's message of an operation, empty when it went through.
  template <class F>
  std::string RefusalOf(F&& operation) {
    try {
      operation();
    } catch (const EWriteRefusal& refusal) {
      return StringToUtf8(refusal.Message());
    }
    return "";
  }

  Integer Issue(Integer line, const char16_t* typed, Integer blankStock, Integer paintStock) {
    return IssueToProduction(Db(), Cmd(), line, DecimalValue(typed), blankStock, paintStock);
  }

  // Issue lines of a request line: item/quantity/price/warehouse/taken.
  std::string IssueLines(Integer line) {
    return Scalar(
        "select string_agg(id_gds || '/' || cnt_gds::numeric(20,3) || '/' || price::numeric(20,2) || '/' || "
        "id_stock || '/' || accept || '/' || id_app_doc, ';' order by id) from stk_stocks.spec_out where "
        "id_app_spec = " +
        std::to_string(line));
  }
  std::string Reserve(int warehouse, int item) {
    return Scalar(
        "select string_agg(reserve::numeric(20,3)::text, ';' order by id) from stk_stocks.stock "
        "where id_stock = " +
        std::to_string(warehouse) + " and id_ii = " + std::to_string(item));
  }
  std::string Line(Integer line) {
    return Scalar(
        "select cnt::numeric(20,3) || '/' || accept || '/' || state from mnf_app.app_spec where id = " +
        std::to_string(line));
  }
};

TEST_F(ReserveIssueTest, FreeStockIsTheSumOfEveryWarehousesFreeQuantity) {
  // Blank 9 of product 12: 26 free in the blanks warehouse and as much again in the raw one; the
  // product gets a second process naming the same blank. Paint 7: 12 free in each of two warehouses.
  Sql("insert into stk_stocks.stock(id_stock, id_ii, count, reserve) values (4, 9, 30, 4), (5, 7, 12, 0); "
      "insert into mnf_proc_tech.proc_tech(s_caption, id_inventory_items, id_gds) values ('второй', 12, 9)");
  const std::string plainBlanks = Scalar("select sum(count - reserve) from stk_stocks.stock where id_ii = 9");
  const std::string plainPaint = Scalar("select sum(count - reserve) from stk_stocks.stock where id_ii = 7");
  ASSERT_EQ(plainBlanks, "52.000000");
  ASSERT_EQ(plainPaint, "24.000000");

  TADOQuery* spec = DataModule6->app_spec;
  OpenWith(spec, {{u"ii_id1", 12}, {u"ii_id2", 12}});
  ASSERT_TRUE(spec->Locate(u"id", Variant(8), {}));
  EXPECT_EQ(CurrentFloat(spec, u"stk_gds"), 52);
  EXPECT_EQ(CurrentFloat(spec, u"stk_ral"), 24);
  spec->Close();

  const TLineNeeds needs = ReadLineNeeds(Db(), 8);
  EXPECT_EQ(needs.FreeBlanks, 52);
  EXPECT_EQ(needs.FreePaint, 24);
  // 6 racks need 24 blanks and 7.2 of paint: nothing short.
  EXPECT_EQ(needs.BlankNeed, 24);
  EXPECT_DOUBLE_EQ(needs.PaintNeed, 7.2);
  EXPECT_LE(needs.BlankShortage, 0);
  EXPECT_LE(needs.PaintShortage, 0);
}

TEST_F(ReserveIssueTest, SupplyRequestsAskForExactlyWhatIsShortAndOnlyOnce) {
  // Line 8: 6 racks need 24 blanks (made in house from tube 2) and 7.2 of paint 7; 10 blanks and 5 of
  // paint are free. Line 10: 50 brackets need 17.5 of sheet 1 (bought); 15 are free.
  Sql("update stk_stocks.stock set count = 10 where id_stock = 5 and id_ii = 9; "
      "update stk_stocks.stock set count = 5 where id_stock = 4 and id_ii = 7; "
      "update stk_stocks.stock set count = 15 where id_stock = 4 and id_ii = 1");
  struct Case {
    Integer line;
    TSupplyKind kind;
    const char* made;
    const char* again;
    int result;
  };
  const Case cases[] = {
      {8, TSupplyKind::Blanks, "Создана заявка на производство заготовок",
       "Заявка на производство заготовок уже создана", 1},
      {8, TSupplyKind::Paint, "Создана заявка на закупку краски", "Заявка на закупку краски уже создана", 0},
      {10, TSupplyKind::Blanks, "Создана заявка на закупку МТР", "Заявка на закупку МТР уже создана", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.made);
    const TSupplyOutcome made =
        CreateSupplyRequest(Db(), Cmd(), TSeenRow::ById(u"mnf_app.app_spec", c.line), c.kind);
    EXPECT_TRUE(made.Made);
    EXPECT_EQ(made.Result, c.result);
    EXPECT_EQ(StringToUtf8(made.Message), c.made);
    const std::string after = State();
    try {
      CreateSupplyRequest(Db(), Cmd(), TSeenRow::ById(u"mnf_app.app_spec", c.line), c.kind);
      ADD_FAILURE() << "a second request was not refused";
    } catch (const ESupplyRefusal& again) {
      EXPECT_EQ(again.Result(), 0);
      EXPECT_EQ(again.Kind(), TRefusalKind::Rule);
      EXPECT_EQ(StringToUtf8(again.Message()), c.again);
    }
    EXPECT_EQ(State(), after);
  }
  // The blank production request: for line 8 of request 5, its dates and customer, 14 blanks made from
  // tube 2 at the line's price and the blank's cost price.
  EXPECT_EQ(
      Scalar("select ad.id_app_doc || '/' || ad.id_jur_person || '/' || ad.id_person || '/' || "
             "(ad.d_mnf = o.d_mnf and ad.d_out = o.d_out) from mnf_app.app_doc ad, mnf_app.app_doc o where "
             "ad.id_app_spec = 8 and o.id = 5"),
      "5/6/12/true");
  EXPECT_EQ(
      Scalar("select s.id_ii || '/' || s.cnt::numeric(20,3) || '/' || s.id_gds || '/' || s.id_ral || '/' || "
             "s.price::numeric(20,2) || '/' || s.cost_price::numeric(20,2) || '/' || s.master_id || '/' || "
             "s.state from mnf_app.app_spec s join mnf_app.app_doc ad on ad.id = s.id_app_doc where "
             "ad.id_app_spec = 8"),
      "9/14.000/2/0/5100.00/690.00/-1/0");
  // The paint goes onto the open request made for short stock that holds no paint 7 yet: a new one.
  EXPECT_EQ(
      Scalar("select ps.cnt::numeric(20,3) || '/' || ps.cnt_need::numeric(20,3) || '/' || pd.is_ai || '/' "
             "|| pd.state || '/' || pd.id_person || '/' || (pd.d_in = (select d_mnf from mnf_app.app_doc "
             "where id = 5)) from stk_purchase.purchase_spec ps join stk_purchase.purchase_doc pd on pd.id "
             "= ps.id_purchase_doc where ps.id_app_spec = 8 and ps.id_gds = 7"),
      "2.200/2.200/1/0/12/true");
  EXPECT_EQ(
      Scalar("select cnt::numeric(20,3) || '/' || cnt_need::numeric(20,3) from stk_purchase.purchase_spec "
             "where id_app_spec = 10 and id_gds = 1"),
      "2.500/2.500");
  // Blank requests move their lines on to "Склад"; the paint request leaves the line as it was.
  EXPECT_EQ(Scalar("select string_agg(id || ':' || state, ',' order by id) from mnf_app.app_spec where id in "
                   "(8, 10)"),
            "8:1,10:1");
}

TEST_F(ReserveIssueTest, ABoughtShortageJoinsTheOpenRequestHoldingTheItemAndNothingShortDoesNothing) {
  Sql("update stk_stocks.stock set count = 15 where id_stock = 4 and id_ii = 1; "
      "insert into stk_purchase.purchase_spec(id_purchase_doc, id_gds, cnt, cnt_need) values (3, 1, 4, 4)");
  const std::string requests = Scalar("select count(*) from stk_purchase.purchase_doc");
  EXPECT_TRUE(
      CreateSupplyRequest(Db(), Cmd(), TSeenRow::ById(u"mnf_app.app_spec", 10), TSupplyKind::Blanks).Made);
  EXPECT_EQ(
      Scalar("select id_purchase_doc || '/' || cnt::numeric(20,3) from stk_purchase.purchase_spec where "
             "id_app_spec = 10"),
      "3/2.500");
  EXPECT_EQ(Scalar("select count(*) from stk_purchase.purchase_doc"), requests);
  // Unpainted line 10 has no paint to ask for; line 8 is covered.
  const std::string before = State();
  for (auto [line, kind] : {std::pair{10, TSupplyKind::Paint}, std::pair{8, TSupplyKind::Blanks},
                            std::pair{8, TSupplyKind::Paint}}) {
    const TSupplyOutcome outcome =
        CreateSupplyRequest(Db(), Cmd(), TSeenRow::ById(u"mnf_app.app_spec", line), kind);
    EXPECT_FALSE(outcome.Made);
    EXPECT_EQ(outcome.Result, 1);
  }
  EXPECT_EQ(State(), before);
}

TEST_F(ReserveIssueTest, AWholeIssueReservesTheLineAndASplitOneANewLine) {
  // Line 8 whole: 6 racks, 24 blanks from the blanks warehouse, 7.2 of paint from the raw one.
  EXPECT_EQ(Issue(8, u"6", 5, 4), 8);
  EXPECT_EQ(Line(8), "6.000/true/1");
  EXPECT_EQ(IssueLines(8), "9/24.000/690.00/5/false/5;7/7.200/610.00/4/false/5");
  EXPECT_EQ(Reserve(5, 9), "24.000");
  EXPECT_EQ(Reserve(4, 7), "7.200");
  const std::string after = State();
  EXPECT_EQ(RefusalOf([&] { Issue(8, u"6", 5, 4); }),
            "Позиция уже в работе! Её отпустил в производство другой пользователь.");
  EXPECT_EQ(State(), after);

  // Line 10 split by a quantity typed with a decimal comma: 2.5 brackets take 0.875 of sheet.
  const Integer split = Issue(10, u"2,5", 4, 0);
  EXPECT_NE(split, 10);
  EXPECT_EQ(Line(10), "47.500/false/0");
  EXPECT_EQ(Line(split), "2.500/true/1");
  EXPECT_EQ(
      Scalar("select id_app_doc || '/' || id_ii || '/' || id_ral || '/' || id_gds || '/' || "
             "price::numeric(20,2) || '/' || cost_price::numeric(20,2) from mnf_app.app_spec where id = " +
             std::to_string(split)),
      "5/15/0/1/1500.00/1120.00");
  EXPECT_EQ(IssueLines(split), "1/0.875/2850.00/4/false/5");
  EXPECT_EQ(Reserve(4, 1), "0.875");
}

// What an issue gives for pieces is what their work writes off, to the last decimal: the blanks for 10
// brackets at 0.12344 and at 0.12346 a piece are the product rounded once, issued, released and written off
// whole by the first step's record, nothing taken from free stock and nothing left held.
TEST_F(ReserveIssueTest, AnIssueGivesWhatTheFirstStepsRecordOfItsPiecesWritesOff) {
  for (const char* massa : {"0.12344", "0.12346"}) {
    SCOPED_TRACE(massa);
    Sql(std::string("update cmn_inventory_items.inventory_items set massa = ") + massa + " where id = 15");
    const Integer line = Issue(10, u"10", 4, 0);
    const std::string issued =
        Scalar("select id from stk_stocks.spec_out where id_app_spec = " + std::to_string(line));
    ReleaseIssueLine(Db(), Cmd(), std::stoi(issued));
    const std::string record = StringToUtf8(VarToStr(
        QueryValue(Db(),
                   u"select accounts_dep.shift_record_save(:line, 10011, 9, current_date, 1, 10, 0, 0, null, "
                   u"null, null, null)",
                   {{u"line", line}})));
    const std::string blanks = Scalar(std::string("select trim_scale(round(") + massa + " * 10, 4))");
    EXPECT_EQ(Scalar("select trim_scale(so.cnt_gds) || ' ' || (select trim_scale(sum(w.qty)) from "
                     "accounts_dep.smena_write_off w where w.id_smena = " +
                     record +
                     " and w.from_hold) || ' ' || (select trim_scale(coalesce(sum(w.qty), 0)) from "
                     "accounts_dep.smena_write_off w where w.id_smena = " +
                     record +
                     " and not w.from_hold) || ' ' || trim_scale(so.held) from stk_stocks.spec_out so "
                     "where so.id = " +
                     issued),
              blanks + " " + blanks + " 0 0");
  }
}

TEST_F(ReserveIssueTest, AQuantityOfNothingOrLessIsRefusedAndSplitsNothingOff) {
  // A reserved line of 0 pieces would never be made, and its request would never be done.
  const std::string before = State();
  for (const char16_t* typed : {u"0", u"0,0", u"-1", u"-5", u"0,00004"}) {
    SCOPED_TRACE(StringToUtf8(typed));
    EXPECT_EQ(RefusalOf([&] { Issue(10, typed, 4, 0); }), "Количество должно быть больше нуля!");
    EXPECT_EQ(State(), before);
  }
  // A ten-thousandth of a piece is a quantity, but its materials round to nothing at the documents'
  // four places: refused in words, before anything is written.
  EXPECT_EQ(RefusalOf([&] { Issue(10, u"0,0001", 4, 0); }),
            "На такое количество изделий материалов приходится меньше 0,0001: выдать нечего. Укажите "
            "количество больше.");
  EXPECT_EQ(State(), before);
  // A hundredth of a piece is a quantity: its materials, too, are more than nothing at the places the
  // documents keep.
  const Integer least = Issue(10, u"0,01", 4, 0);
  EXPECT_EQ(Scalar("select cnt from mnf_app.app_spec where id = " + std::to_string(least)), "0.010000");
}

// Line 5's issue line of blank 9 in warehouse 5 holds what the warehouse's rows of it have reserved, row
// by row.
const std::string kHeldByLine5 =
    "insert into stk_stocks.spec_out_hold(id_spec_out, id_row, qty) select l.id, s.id, s.reserve from "
    "stk_stocks.stock s, stk_stocks.spec_out l where s.id_stock = 5 and s.id_ii = 9 and s.reserve > 0 and "
    "l.id_app_spec = 5 and l.id_gds = 9 and l.id_stock = 5; update stk_stocks.spec_out set held = (select "
    "sum(reserve) from stk_stocks.stock where id_stock = 5 and id_ii = 9) where id_app_spec = 5 and id_gds = "
    "9 "
    "and id_stock = 5";
// Line 8 back to before its issue, and warehouse 5's rows of blank 9 gone with what lines held on them.
const std::string kBlankRowsGone =
    ReleaseSql(
        "l.id_app_spec = 8 or l.id in (select h.id_spec_out from stk_stocks.spec_out_hold h join "
        "stk_stocks.stock s on s.id = h.id_row where s.id_stock = 5 and s.id_ii = 9)") +
    "delete from stk_stocks.spec_out where id_app_spec = 8; update mnf_app.app_spec set accept = false, "
    "state "
    "= 0 where id = 8; delete from stk_stocks.stock where id_stock = 5 and id_ii = 9; ";

TEST_F(ReserveIssueTest, AnItemInSeveralRowsOfAWarehouseIsIssuedOverThemAtThePriceOfWhatEachGave) {
  // Line 8 needs 24 of blank 9 from warehouse 5, which holds the blank in the rows of a case
  // (count/reserve/price, by id). The reserve fills the rows by id, none past its count; the price is
  // each row's price weighted by what it gave, worked out by hand, so that the issue line's amount is
  // what the reserved stock is worth.
  struct Case {
    const char* name;
    const char* rows;  // values of (count, reserve, price)
    const char* reserves;
    const char* price;
    const char* amount;  // sum of price * what each row gave
    const char* free;    // the warehouse's free quantity as the issue form lists it
  };
  const Case cases[] = {
      // (690*13 + 700*11) / 24 = 16670 / 24
      {"two rows of 13", "(13, 0, 690), (13, 0, 700)", "13.000;11.000", "694.58", "16670.00", "26"},
      // (600*5 + 700*10 + 900*9) / 24 = 18100 / 24
      {"three rows, the first partly reserved", "(10, 5, 600), (10, 0, 700), (20, 0, 900)",
       "10.000;10.000;9.000", "754.17", "18100.00", "35"},
      // 10 rows of 2.4 at 100, 101, ... 109: (100 + ... + 109) * 2.4 / 24
      {"ten rows drawn whole",
       "(2.4, 0, 100), (2.4, 0, 101), (2.4, 0, 102), (2.4, 0, 103), (2.4, 0, 104), "
       "(2.4, 0, 105), (2.4, 0, 106), (2.4, 0, 107), (2.4, 0, 108), (2.4, 0, 109)",
       "2.400;2.400;2.400;2.400;2.400;2.400;2.400;2.400;2.400;2.400", "104.50", "2508.00", "24"},
      {"the first row covers it", "(30, 0, 600), (10.5, 0, 900)", "24.000;0.000", "600.00", "14400.00",
       "40,5"},
      {"a row reserved whole gives nothing", "(5, 5, 100), (30, 0, 600)", "5.000;24.000", "600.00",
       "14400.00", "30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sql(kBlankRowsGone +
        "insert into stk_stocks.stock(id_stock, id_ii, count, reserve, price) select 5, 9, v.c, v.r, v.p "
        "from "
        "(values " +
        std::string(c.rows) + ") v(c, r, p)");
    // What a case's rows hold reserved is held by line 5's issue line of the blank there.
    Sql(kHeldByLine5);
    OpenWith(Form72->Stock, {{u"id_ii", 9}});
    EXPECT_EQ(Form72->Stock->GetRecordCount(), 1);
    // With the decimal comma of every quantity on screen, not the server's "40.50".
    EXPECT_EQ(StringToUtf8(Form72->Stock->FieldByName(u"s_full_caption")->GetDisplayText()),
              std::string("Склад заготовок - Заготовка стойки 2000 - свободно ") + c.free + " шт");
    EXPECT_EQ(Scalar("select replace(trim_scale(sum(count - reserve))::text, '.', ',') from stk_stocks.stock "
                     "where id_stock = 5 and id_ii = 9 and count > reserve"),
              c.free);
    Form72->Stock->Close();
    EXPECT_EQ(Issue(8, u"6", 5, 4), 8);
    EXPECT_EQ(Reserve(5, 9), c.reserves);
    EXPECT_EQ(
        Scalar("select price::numeric(20,2) from stk_stocks.spec_out where id_app_spec = 8 and id_gds = "
               "9"),
        c.price);
    EXPECT_EQ(Scalar("select (price * cnt_gds)::numeric(20,2) from stk_stocks.spec_out where id_app_spec = 8 "
                     "and id_gds = 9"),
              c.amount);
  }
  // Two rows of 13 with 3 of them reserved hold 23 free: too few for 24, and nothing is written.
  Sql(kBlankRowsGone +
      "insert into stk_stocks.stock(id_stock, id_ii, count, reserve, price) values (5, 9, 13, 3, 690), (5, "
      "9, "
      "13, 0, 700)");
  Sql(kHeldByLine5);
  const std::string before = State();
  EXPECT_EQ(RefusalOf([&] { Issue(8, u"6", 5, 4); }), "Недостаточно ТМЦ на выбранном складе!");
  EXPECT_EQ(State(), before);
}

TEST_F(ReserveIssueTest, IssueRefusalsWriteNothing) {
  // Blank 9: 26 free in the blanks warehouse, 20 more in the raw one; 24 are needed for line 8.
  Sql("insert into stk_stocks.stock(id_stock, id_ii, count, reserve) values (4, 9, 25, 5)");
  const std::string before = State();
  struct Case {
    Integer line;
    const char16_t* quantity;
    Integer blankStock, paintStock;
    const char* refusal;
  };
  const Case cases[] = {
      {8, u"7", 5, 4, "Указано избыточное кол-во изделий!"},
      // Refused as excessive before its materials, which no issue line could hold, are worked out.
      {8, u"1000000000000000", 5, 4, "Указано избыточное кол-во изделий!"},
      // Over all warehouses 46 are free, but the chosen one holds 20.
      {8, u"6", 4, 4, "Недостаточно ТМЦ на выбранном складе!"},
      {8, u"6", 5, 5, "Недостаточно краски на выбранном складе!"},
      {8, u"6", 5, 0, "Все поля должны быть заполнены!"},
      {7, u"12", 5, 4, "Позиция уже в работе! Её отпустил в производство другой пользователь."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    EXPECT_EQ(RefusalOf([&] { Issue(c.line, c.quantity, c.blankStock, c.paintStock); }), c.refusal);
    EXPECT_EQ(State(), before);
  }
  // Free stock in the chosen warehouse that covers the need exactly is enough.
  Sql("update stk_stocks.stock set count = 24 where id_stock = 5 and id_ii = 9");
  EXPECT_EQ(Issue(8, u"6", 5, 4), 8);
  EXPECT_EQ(Scalar("select count(*) from stk_stocks.stock where reserve > count"), "0");
}

TEST_F(ReserveIssueTest, ARivalClientsIssueOfTheSameLineLeavesOneSetOfIssueLines) {
  // Another client has claimed line 8 and holds its transaction open until this one waits for it; this
  // one then finds the line in work. The overlap is proved: WaitHeld fails when nothing waited.
  HeldElsewhere(
      "update mnf_app.app_spec set accept = true, state = 1 where id = 8; "
      "insert into stk_stocks.spec_out(id_gds, cnt_gds, id_app_doc, id_app_spec, id_stock) values (9, 24, 5, "
      "8, "
      "5); " +
      ReserveSql("l.id_app_spec = 8"));
  const std::string refusal = RefusalOf([&] { Issue(8, u"6", 5, 4); });
  WaitHeld();
  EXPECT_EQ(refusal, "Позиция уже в работе! Её отпустил в производство другой пользователь.");
  EXPECT_EQ(Scalar("select count(*) from stk_stocks.spec_out where id_app_spec = 8"), "1");
  EXPECT_EQ(Reserve(5, 9), "24.000");
  EXPECT_EQ(Reserve(4, 7), "0.000");
}

TEST_F(ReserveIssueTest, AnIssueCutOffByALostConnectionLeavesTheDatabaseAsBefore) {
  const std::string before = State();
  // The session ends at the paint's reserve, the last statement of the issue.
  Sql("create function public.kiv_kill_a43() returns trigger language plpgsql as $$ begin if new.id_ii = 7 "
      "and "
      "session_user not like 'postgres%' then perform pg_terminate_backend(pg_backend_pid()); end if; return "
      "new; end $$; create trigger kiv_kill_a43 before update on stk_stocks.stock for each row execute "
      "function "
      "public.kiv_kill_a43()");
  EXPECT_THROW(Issue(8, u"6", 5, 4), Exception);
  EXPECT_EQ(State(), before);
  Sql("drop trigger kiv_kill_a43 on stk_stocks.stock; drop function public.kiv_kill_a43()");
  AsUserEvent([&] { QueryValue(Db(), u"select 1", {}); });
  EXPECT_EQ(Issue(8, u"6", 5, 4), 8);
  EXPECT_EQ(IssueLines(8), "9/24.000/690.00/5/false/5;7/7.200/610.00/4/false/5");
}

TEST_F(ReserveIssueTest, TheWarehouseReleasesAnIssuedLineWithItsPlannedOperations) {
  Issue(8, u"6", 5, 4);
  const Integer blankLine =
      std::stoi(Scalar("select id from stk_stocks.spec_out where id_app_spec = 8 and id_gds = 9"));
  ReleaseIssueLine(Db(), Cmd(), blankLine);
  // The four operations of process 1, 6 to do each; the line in production with its blanks
  // (24 * 690) and paint (7.2 * 610) cost.
  EXPECT_EQ(Scalar("select string_agg(tp_id || '/' || operation_id || '/' || orderby || '/' || "
                   "cnt::numeric(20,1) || '/' || done::numeric(20,1), ';' order by orderby) from "
                   "mnf_proc_tech.tp_operation where app_spec_id = 8"),
            "1/10001/1/6.0/0.0;1/10002/2/6.0/0.0;1/10003/3/6.0/0.0;1/10004/4/6.0/0.0");
  EXPECT_EQ(Scalar("select state || '/' || gds_price::numeric(20,2) from mnf_app.app_spec where id = 8"),
            "2/20952.00");
  EXPECT_EQ(Scalar("select string_agg(accept::text, ',') from stk_stocks.spec_out where id_app_spec = 8"),
            "true,true");
  // Again, on either of its lines: refused, saying why, and nothing written.
  const std::string after = State();
  EXPECT_EQ(RefusalOf([&] { ReleaseIssueLine(Db(), Cmd(), blankLine); }), StringToUtf8(kIssueLineTaken));
  EXPECT_EQ(State(), after);

  // Refusals before anything is written: no warehouse, a paint line without one, no operations.
  Issue(10, u"50", 4, 0);
  const std::string line10 = Scalar("select id from stk_stocks.spec_out where id_app_spec = 10");
  struct Case {
    const char* setUp;
    const char* refusal;
  };
  const Case cases[] = {
      {"update stk_stocks.spec_out set id_stock = 0 where id_app_spec = 10",
       "Необходимо указать склад отгрузки ТМЦ!"},
      {"update stk_stocks.spec_out set id_stock = 4 where id_app_spec = 10; update mnf_app.app_spec set "
       "id_ral = 6 "
       "where id = 10",
       "Необходимо указать склад отгрузки для краски!"},
      {"update mnf_app.app_spec set id_ral = 0 where id = 10; insert into mnf_proc_tech.proc_tech(id, "
       "s_caption, "
       "id_inventory_items, id_gds) values (99, 'в стороне', 14, 11); update mnf_operation.operation set "
       "id_proc_tech = 99 where id_proc_tech = (select id from mnf_proc_tech.proc_tech where "
       "id_inventory_items = "
       "15)",
       "Нет операций!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    Sql(c.setUp);
    const std::string before = State();
    EXPECT_EQ(RefusalOf([&] { ReleaseIssueLine(Db(), Cmd(), std::stoi(line10)); }), c.refusal);
    EXPECT_EQ(State(), before);
  }
}

TEST_F(ReserveIssueTest, ReleasingALineAnotherUserReleasedOrDeletedMeanwhileIsRefusedAndTheListReadAgain) {
  // Line 8's blank line is released by another user, line 10's issue line deleted, after the material
  // needs screen read its list: each click says so, writes nothing and shows the list as it is now. A
  // click on the line the list now shows released says why it does nothing.
  Issue(8, u"6", 5, 4);
  Issue(10, u"50", 4, 0);
  const std::string line8 = Scalar("select id from stk_stocks.spec_out where id_app_spec = 8 and id_gds = 9");
  const std::string line10 = Scalar("select id from stk_stocks.spec_out where id_app_spec = 10");
  struct Case {
    std::string issue;
    std::string change;
    const char16_t* refusal;
    const char16_t* listed;  // "Отпущено" of the issue line in the list read again; null when gone
  };
  const Case cases[] = {
      {line8,
       "update stk_stocks.spec_out set accept = true where id_app_spec = 8; update mnf_app.app_spec set "
       "state = 2 where id = 8",
       u"Эту строку уже отпустил в производство другой пользователь: ничего не записано. Список обновлён.",
       u"Да"},
      {line8, "select 1", u"Эта строка уже отпущена в производство: отпускать её больше нечего.", u"Да"},
      {line10, ReleaseSql("l.id = " + line10) + "delete from stk_stocks.spec_out where id = " + line10,
       u"Запись изменена или удалена другим пользователем. Список обновлён.", nullptr},
  };
  TADOQuery* lines = DataModule6->spec_out;
  lines->Open();
  WhenModal(
      Form47,
      [&] {
        for (const Case& c : cases) {
          SCOPED_TRACE(c.issue);
          Locate(lines, u"id", Utf8ToString(c.issue));
          Sql(c.change);
          const std::string before = State();
          TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
          AsUserEvent([] { Form47->Button1->Click(); });
          ASSERT_EQ(boxes.Count(), 1);
          EXPECT_EQ(boxes.Last().Text, c.refusal);
          EXPECT_EQ(State(), before);
          const bool listed = lines->Locate(u"id", Variant(std::stoi(c.issue)), {});
          EXPECT_EQ(listed, c.listed != nullptr);
          if (listed) {
            EXPECT_EQ(TrimmedField(lines, u"yesno"), c.listed);
          }
        }
      },
      [] { Form47->ShowModal(); });
  EXPECT_EQ(Scalar("select count(*) from mnf_proc_tech.tp_operation where app_spec_id in (8, 10)"), "0");
}

TEST_F(ReserveIssueTest, TheScreensTakeALineFromCurrentProductionThroughItsIssueToProduction) {
  // Line 8 is covered: no question, straight to the issue form with its remaining 6 racks; 2,5 of
  // them are issued from the blanks and raw warehouses.
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  Form46->app_spec->Open();
  Locate(Form46->app_spec, u"ii_s_caption", u"Стеллаж СТ-2000");
  ASSERT_EQ(IntField(Form46->app_spec, u"state"), 0);
  String shown;
  WhenModal(
      Form48,
      [&] {
        EXPECT_EQ(CurrentFloat(DataModule6->app_spec, u"stk_gds"), 26);
        Locate(DataModule6->app_spec, u"id", u"8");
        WhenModal(
            Form72,
            [&] {
              shown = Form72->Edit1->GetText();
              EXPECT_EQ(StringToUtf8(Form72->GroupBox1->GetCaption()),
                        "Заявка в производство № " +
                            Scalar("select id_app_doc from mnf_app.app_spec where id = 8"));
              // The need as the issue line will hold it, not rounded to two places (4,98).
              Form72->Edit1->SetText(u"1,24375");
              Form72->Edit1Exit(nullptr);
              EXPECT_EQ(Form72->Label5->GetCaption(), u"4,975");
              Form72->Edit1->SetText(u"2,5");
              Form72->Edit1Exit(nullptr);
              EXPECT_EQ(Form72->Label5->GetCaption(), u"10");
              SetLookupKey(Form72->cb_stock, 5);
              SetLookupKey(Form72->cb_ral_stock, 4);
              AsUserEvent([] { Form72->Button1->Click(); });
            },
            [] { AsUserEvent([] { Form48->Button1Click(nullptr); }); });
        EXPECT_EQ(Form48->IssueDone, 1);
      },
      [] { Form46->DBGridEh1DblClick(nullptr); });
  EXPECT_EQ(shown, u"6");
  EXPECT_EQ(boxes.Count(), 0);
  EXPECT_FALSE(DataModule6->app_spec->GetActive());
  EXPECT_EQ(Line(8), "3.500/false/0");
  const std::string split =
      Scalar("select max(id) from mnf_app.app_spec where id_app_doc = 5 and id_ii = 12");
  EXPECT_EQ(Line(std::stoi(split)), "2.500/true/1");
  EXPECT_EQ(IssueLines(std::stoi(split)), "9/10.000/690.00/5/false/5;7/3.000/610.00/4/false/5");
  EXPECT_EQ(Reserve(5, 9), "10.000");
  EXPECT_EQ(Reserve(4, 7), "3.000");

  // The split-off line's blanks leave the warehouse from the material needs screen.
  DataModule6->spec_out->Open();
  Locate(DataModule6->spec_out, u"id_app_spec", Utf8ToString(split));
  WhenModal(
      Form47, [] { AsUserEvent([] { Form47->Button1->Click(); }); }, [] { Form47->ShowModal(); });
  EXPECT_EQ(Scalar("select state from mnf_app.app_spec where id = " + split), "2");
  EXPECT_EQ(Scalar("select count(*) from mnf_proc_tech.tp_operation where app_spec_id = " + split), "4");
}

TEST_F(ReserveIssueTest, CurrentProductionShowsWhatTheReservationMovedOnAndAStaleRowOpensNoEmptyScreen) {
  // Line 8 (6 racks of product 12, "Оформление") is reserved whole from "Текущее производство".
  // The list's row of the product in state, on it: false when there is none.
  const auto onRow = [](int state) {
    TDataSet* list = Form46->app_spec;
    for (list->First(); !list->GetEof(); list->Next())
      if (TrimmedField(list, u"ii_s_caption") == u"Стеллаж СТ-2000" && IntField(list, u"state") == state)
        return true;
    return false;
  };
  // What the list should show of the product in state: lines reserved already are not listed.
  const auto left = [this](int state) {
    return std::stod(
        Scalar("select coalesce(sum(cnt - done), 0)::float8 from mnf_app.app_spec where id_ii = "
               "12 and cnt > done and not accept and state = " +
               std::to_string(state)));
  };

  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  Form46->app_spec->Open();
  Locate(Form46->app_spec, u"ii_s_caption", u"Стеллаж СТ-2000");
  ASSERT_EQ(IntField(Form46->app_spec, u"state"), 0);
  WhenModal(
      Form48,
      [&] {
        Locate(DataModule6->app_spec, u"id", u"8");
        WhenModal(
            Form72,
            [&] {
              SetLookupKey(Form72->cb_stock, 5);
              SetLookupKey(Form72->cb_ral_stock, 4);
              AsUserEvent([] { Form72->Button1->Click(); });
            },
            [] { AsUserEvent([] { Form48->Button1Click(nullptr); }); });
      },
      [] { Form46->DBGridEh1DblClick(nullptr); });
  EXPECT_EQ(boxes.Count(), 0);
  EXPECT_EQ(Line(8), "6.000/true/1");
  // The reserved line has left "Оформление": the list shows what is left there, if anything.
  EXPECT_EQ(onRow(0), left(0) > 0);
  if (onRow(0)) {
    EXPECT_EQ(CurrentFloat(Form46->app_spec, u"cnt_done"), left(0));
  }

  // Another user reserves a line of the product the list still shows in "Оформление": the double click
  // says so and reads the list again instead of showing an empty reservation screen.
  Sql("insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, cnt, price, cost_price) values (5, 12, 7, 3, "
      "100, 50)");
  ReloadList(Form46->app_spec);
  Sql("update mnf_app.app_spec set state = 1 where id_ii = 12 and state = 0");
  ASSERT_TRUE(onRow(0));
  EXPECT_FALSE(WhenModal(
      Form48, [] {}, [] { AsUserEvent([] { Form46->DBGridEh1DblClick(nullptr); }); }));
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(
      boxes.Last().Text,
      u"Строк заявок этой продукции в этом состоянии больше нет: их изменил другой пользователь. Список "
      u"обновлён.");
  EXPECT_FALSE(onRow(0));
  ASSERT_TRUE(onRow(1));
  EXPECT_EQ(TrimmedField(Form46->app_spec, u"s_state"), u"Склад");
  EXPECT_EQ(CurrentFloat(Form46->app_spec, u"cnt_done"), left(1));
  Form46->app_spec->Close();
}

// A quantity typed as a power of ten, or past what the line needs, is refused by the issue form in
// Russian before anything is written: the server used to answer "numeric field overflow".
TEST_F(ReserveIssueTest, TheIssueFormRefusesAQuantityTheColumnCannotHoldBeforeAnyWrite) {
  const struct {
    const char16_t* typed;
    const char* refusal;  // its start
  } cases[] = {
      {u"1e15", "Количество должно быть числом!"},
      {u"1000000000000000", "Указано избыточное кол-во изделий!"},
      {u"99999999999999999999,99", "Указано избыточное кол-во изделий!"},
  };
  const std::string before = State();
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  OpenWith(DataModule6->app_spec, {{u"ii_id1", 12}, {u"ii_id2", 12}});
  Locate(DataModule6->app_spec, u"id", u"8");
  WhenModal(
      Form72,
      [&] {
        SetLookupKey(Form72->cb_stock, 5);
        SetLookupKey(Form72->cb_ral_stock, 4);
        for (const auto& c : cases) {
          Form72->Edit1->SetText(c.typed);
          AsUserEvent([] { Form72->Button1->Click(); });
        }
      },
      [] { AsUserEvent([] { Form48->Button1Click(nullptr); }); });
  ASSERT_EQ(boxes.Count(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_TRUE(StringToUtf8(boxes.Requests()[i].Text).starts_with(cases[i].refusal))
        << StringToUtf8(boxes.Requests()[i].Text);
  EXPECT_EQ(State(), before);
  DataModule6->app_spec->Close();
}

TEST_F(ReserveIssueTest, AnIssueFormWhoseLinkWasLostSaysSoInPlainWordsWithNoDriverText) {
  const std::string before = State();
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  OpenWith(DataModule6->app_spec, {{u"ii_id1", 12}, {u"ii_id2", 12}});
  Locate(DataModule6->app_spec, u"id", u"8");
  WhenModal(
      Form72,
      [&] {
        SetLookupKey(Form72->cb_stock, 5);
        SetLookupKey(Form72->cb_ral_stock, 4);
        Form72->Edit1->SetText(u"1");
        // The link goes in the middle of the write, at its first issue line.
        Sql("create function public.cut_link() returns trigger language plpgsql security definer as $$ begin "
            "perform pg_terminate_backend(pg_backend_pid()); return new; end $$; create trigger cut_link "
            "before insert on stk_stocks.spec_out for each row execute function public.cut_link()");
        AsUserEvent([] { Form72->Button1->Click(); });
      },
      [] { AsUserEvent([] { Form48->Button1Click(nullptr); }); });
  ASSERT_GE(boxes.Count(), 1u);
  EXPECT_TRUE(PlainRussian(boxes.Requests()[0].Text)) << StringToUtf8(boxes.Requests()[0].Text);
  EXPECT_EQ(boxes.Requests()[0].Text.rfind(u"Связь с сервером базы данных потеряна", 0), 0u)
      << StringToUtf8(boxes.Requests()[0].Text);
  EXPECT_EQ(State(), before);
}

TEST_F(ReserveIssueTest, AShortLineAsksForItsRequestsFromTheReservationScreen) {
  // 10 blanks and 5 of paint free for line 8's 24 and 7.2: Yes to both questions makes the blank
  // production request and the paint purchase line, and no issue form follows.
  Sql("update stk_stocks.stock set count = 10 where id_stock = 5 and id_ii = 9; "
      "update stk_stocks.stock set count = 5 where id_stock = 4 and id_ii = 7");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  boxes.AnswerButton(IDYES).AnswerButton(IDOK).AnswerButton(IDYES).AnswerButton(IDOK);
  OpenWith(DataModule6->app_spec, {{u"ii_id1", 12}, {u"ii_id2", 12}});
  Locate(DataModule6->app_spec, u"id", u"8");
  bool issueShown = false;
  issueShown = WhenModal(
      Form72, [] {}, [] { AsUserEvent([] { Form48->Button1Click(nullptr); }); });
  EXPECT_FALSE(issueShown);
  ASSERT_EQ(boxes.Count(), 4);
  const char* const texts[] = {
      "Заготовок на складе недостаточно. Создать заявку?", "Создана заявка на производство заготовок",
      "Краски на складе недостаточно. Создать заявку?", "Создана заявка на закупку краски"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(StringToUtf8(boxes.Requests()[i].Text), texts[i]);
  EXPECT_EQ(Scalar("select count(*) from mnf_app.app_doc where id_app_spec = 8"), "1");
  EXPECT_EQ(Scalar("select cnt::numeric(20,2) from stk_purchase.purchase_spec where id_app_spec = 8"),
            "2.20");
  DataModule6->app_spec->Close();
}

TEST_F(ReserveIssueTest, ARequestAnsweredAfterAnotherUserReservedTheLineIsRefusedAndWritesNothing) {
  // As above; while the first question is open another user reserves line 8.
  Sql("update stk_stocks.stock set count = 10 where id_stock = 5 and id_ii = 9; "
      "update stk_stocks.stock set count = 5 where id_stock = 4 and id_ii = 7");
  std::string before;
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  boxes
      .Answer([&](const TDialogRequest&) {
        Sql("update mnf_app.app_spec set accept = true, state = 1 where id = 8");
        before = State();
        return TDialogAnswer::Button(IDYES);
      })
      .AnswerButton(IDOK)
      .AnswerButton(IDYES)
      .AnswerButton(IDOK);
  OpenWith(DataModule6->app_spec, {{u"ii_id1", 12}, {u"ii_id2", 12}});
  Locate(DataModule6->app_spec, u"id", u"8");
  EXPECT_FALSE(WhenModal(
      Form72, [] {}, [] { AsUserEvent([] { Form48->Button1Click(nullptr); }); }));
  const char* const refused =
      "Запись изменена или удалена другим пользователем: заявка не создана. Список обновлён.";
  ASSERT_EQ(boxes.Count(), 4);
  const char* const texts[] = {"Заготовок на складе недостаточно. Создать заявку?", refused,
                               "Краски на складе недостаточно. Создать заявку?", refused};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(StringToUtf8(boxes.Requests()[i].Text), texts[i]);
  EXPECT_EQ(State(), before);
  EXPECT_EQ(Scalar("select (select count(*) from mnf_app.app_doc where id_app_spec = 8) + (select count(*) "
                   "from stk_purchase.purchase_spec where id_app_spec = 8)"),
            "0");
  DataModule6->app_spec->Close();
}

TEST_F(ReserveIssueTest, ThePaintRequestAfterTheBlanksRequestIsMadeForTheLineReservedWhereverTheListMoved) {
  // As above, with the list showing only lines being drawn up: line 8 leaves it once its blanks are
  // requested, and the list's current row becomes another rack of the same request behind it.
  Sql("update stk_stocks.stock set count = 10 where id_stock = 5 and id_ii = 9; "
      "update stk_stocks.stock set count = 5 where id_stock = 4 and id_ii = 7");
  const std::string other = Scalar(
      "insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, cnt, price, cost_price) values (5, 12, 7, 1, "
      "5100, 3950) returning id");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  boxes.AnswerButton(IDYES).AnswerButton(IDOK).AnswerButton(IDYES).AnswerButton(IDOK);
  TADOQuery* lines = DataModule6->app_spec;
  OpenWith(lines, {{u"ii_id1", 12}, {u"ii_id2", 12}});
  lines->SetFilter(u"state=0");
  lines->SetFiltered(true);
  Locate(lines, u"id", u"8");
  AsUserEvent([] { Form48->Button1Click(nullptr); });
  EXPECT_EQ(StringToUtf8(boxes.Last().Text), "Создана заявка на закупку краски");
  EXPECT_EQ(std::to_string(IntField(lines, u"id")), other);
  // 7.2 of paint for line 8's 6 racks, 5 free: 2.2, on line 8 and on no other.
  EXPECT_EQ(Scalar("select string_agg(id_app_spec || '/' || id_gds || '/' || cnt::numeric(20,2), ';') from "
                   "stk_purchase.purchase_spec where id_app_spec in (8, " +
                   other + ")"),
            "8/7/2.20");
  lines->SetFiltered(false);
  lines->SetFilter(u"");
  lines->Close();
}

}  // namespace

// The warehouse choices' captions write the free quantity as every quantity on screen ("свободно 7,5 шт")
// when their list is read again too, on a query and on an in-memory table alike: the boxes read a list's
// texts as it opened, before its captions were set, and showed the query's own "2.00".
TEST_F(ReserveIssueTest, AChoiceListReadAgainKeepsItsCaptionsOnAQueryAndOnAnInMemoryTable) {
  const std::string row = Scalar("select min(id) from stk_stocks.stock where id_stock > 0 and count > 0");
  const String warehouse = Utf8ToString(Scalar("select id_stock from stk_stocks.stock where id = " + row));
  const String sql = Utf8ToString(
      "select d.id, d.s_caption, s.count - s.reserve as cnt, ii.marka as ii_s_caption, m.s_identification as "
      "msm_s_caption, format('%s - %s - свободно %s %s', d.s_caption, ii.marka, (s.count - "
      "s.reserve)::numeric(10,2), m.s_identification) as s_full_caption from stk_stocks.stock s join "
      "cmn_department.department d on d.id = s.id_stock join cmn_inventory_items.inventory_items ii on ii.id "
      "= "
      "s.id_ii join cmn_msm.msm m on m.id = ii.id_msm where s.id = " +
      row);
  const std::string from =
      " from stk_stocks.stock s join cmn_department.department d on d.id = s.id_stock join "
      "cmn_inventory_items.inventory_items ii on ii.id = s.id_ii join cmn_msm.msm m on m.id = ii.id_msm "
      "where s.id = " +
      row;
  const String head =
      Utf8ToString(Scalar("select trim(d.s_caption) || ' - ' || trim(ii.marka) || ' - свободно '" + from));
  const String unit = Utf8ToString(Scalar("select ' ' || trim(m.s_identification)" + from));
  const auto free = [&](const char* quantity) {
    Sql(std::string("update stk_stocks.stock set count = reserve + ") + quantity + " where id = " + row);
  };
  for (const bool inMemory : {false, true}) {
    SCOPED_TRACE(inMemory ? "in-memory table" : "query");
    std::unique_ptr<TForm> form(new TForm(nullptr));
    TDataSet* list = nullptr;
    if (inMemory) {
      auto* copy = new TMemTableEh(form.get());
      auto* driver = new TADODataDriverEh(copy);
      driver->SetADOConnection(Db());
      driver->SetSelectSQL(sql);
      copy->SetDataDriver(driver);
      copy->SetFetchAllOnOpen(true);
      list = copy;
    } else {
      auto* query = new TADOQuery(form.get());
      query->SetConnection(Db());
      query->GetSQL()->SetText(sql);
      list = query;
    }
    ShowStockCaptions(list, u"свободно", u"cnt");
    auto* source = new TDataSource(form.get());
    source->SetDataSet(list);
    auto* box = new TDBLookupComboBox(form.get());
    box->SetParent(form.get());
    box->SetListSource(source);
    box->SetKeyField(u"id");
    box->SetListField(u"s_full_caption");
    free("7.5");
    list->Open();
    SetLookupKey(box, StrToInt(warehouse));
    EXPECT_EQ(StringToUtf8(box->GetText()), StringToUtf8(head + u"7,5" + unit));
    free("2");
    ReloadList(list);
    EXPECT_EQ(StringToUtf8(box->GetText()), StringToUtf8(head + u"2" + unit));
  }
}

// The issue form shows line 8's 6 racks; meanwhile another user issues 4 of them, which splits them off and
// leaves the line 2. The 2 typed here would now be the whole line: the issue is refused in a box, saying what
// the line needs now, nothing is written and the form stays open.
TEST_F(ReserveIssueTest, AnIssueOfALineAnotherUserSplitMeanwhileIsRefusedInTheForm) {
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  OpenWith(DataModule6->app_spec, {{u"ii_id1", 12}, {u"ii_id2", 12}});
  Locate(DataModule6->app_spec, u"id", u"8");
  std::string before;
  WhenModal(
      Form72,
      [&] {
        EXPECT_EQ(Form72->Edit1->GetText(), u"6");
        Sql("select mnf_app.reserve_line(8, 4, 6, 5, 4)");
        before = State();
        Form72->Edit1->SetText(u"2");
        SetLookupKey(Form72->cb_stock, 5);
        SetLookupKey(Form72->cb_ral_stock, 4);
        AsUserEvent([] { Form72->Button1->Click(); });
        EXPECT_TRUE(Form72->GetVisible());
        AsUserEvent([] { Form72->Button2->Click(); });
      },
      [] { AsUserEvent([] { Form48->ReserveMaterials(); }); });
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(
      boxes.Last().Text,
      u"Строку заявки № 8 изменил другой пользователь: осталось изготовить 2, а не 6. Ничего не записано, "
      u"список обновлён.");
  EXPECT_EQ(Form48->IssueDone, 0);
  EXPECT_EQ(State(), before);
  EXPECT_EQ(Line(8), "2.000/false/0");
}
