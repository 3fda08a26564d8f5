// The purchase and receipt side's writes against a second user who acts between the list being read
// and the write: readiness and closing of a purchase request, its supplier, a new line, the acceptance
// of a receipt line and the take-over of purchase lines end in a refusal in Russian that says what was
// not done, never in a silent skip or a write over what the user did not see; and one test of "already
// bought" for the two screens that buy a request line's shortage.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/DbAccess.h"
#include "app/Unit1.h"
#include "app/Unit34.h"
#include "app/Unit6.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "production/ReserveOperations.h"
#include "production/Unit55.h"
#include "stock/Unit38.h"
#include "stock/Unit60.h"
#include "stock/Unit62.h"
#include "stock/Unit63.h"
#include "stock/Unit65.h"
#include "tests/app/ScreenFixture.h"

namespace {

const std::string kRowChangedBox = "Запись изменена или удалена другим пользователем. Список обновлён.";
const std::string kReceiptLineChanged =
    "Строку приходного ордера изменил другой пользователь: она не принята. Список обновлён.";

class PurchaseWritesTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    StartAs("milena");
    // Request 3 is drawn up with a supplier; its line 6 (5 of paint 5) has a price.
    Sql("update stk_purchase.purchase_doc set id_jur_person = 4 where id = 3; "
        "update stk_purchase.purchase_spec set gds_price = 100 where id = 6");
  }
  // The lines of request doc as its double click in the list opens them while it is drawn up.
  void ShowLines(int doc) {
    Reopen(Form60->purchase_doc);
    Locate(Form60->purchase_doc, u"id", IntToStr(doc));
    Form62->DocId = doc;
    Form62->SetTag(1);
    OpenWith(Form62->purchase_spec, {{u"id_purchase_doc", doc}});
    Locate(Form62->purchase_spec, u"id", u"6");
  }
  // Closes the lines of request 3 with its line 6 ready, another user running sql while the close
  // question is open: the close is refused and the window stays open.
  void CloseWhileAnotherUser(const std::string& sql, const std::string& said = kRowChangedBox) {
    Sql("update stk_purchase.purchase_spec set state = 1 where id = 6");
    ShowLines(3);
    TDialogRecorder question(TDialogAnswer::Button(IDOK));
    question.Answer([&](const TDialogRequest&) {
      Sql(sql);
      return TDialogAnswer::Button(IDYES);
    });
    bool canClose = true;
    Form62->FormCloseQuery(Form62, canClose);
    EXPECT_FALSE(canClose);
    ASSERT_EQ(question.Count(), 2);
    EXPECT_EQ(StringToUtf8(question.Last().Text), said);
  }
  // The lines of receipt order 2, on its line 5 (20 of paint 7 at 610, from purchase line 4).
  void ShowReceiptLines() {
    Form38->OrderId = 2;
    OpenWith(Form38->spec_in, {{u"id_stock_in", 2}});
    Locate(Form38->spec_in, u"id", u"5");
  }
  // The supplier cell button of the requests list, picking counterparty id.
  void PickSupplier(const char16_t* id, const std::string& meanwhile) {
    EXPECT_TRUE(WhenModal(
        Form34,
        [&] {
          Locate(DataModule6->jur_person, u"id", id);
          Sql(meanwhile);
          Form34->Button2Click(nullptr);
        },
        [] {
          bool handled = false;
          Form60->DBGridEh1Columns2CellButtons0Click(nullptr, handled);
        }));
  }
  // count/price of the stock of paint 7.
  std::string PaintStock() {
    return Scalar(
        "select sum(count)::numeric(20,2) || '/' || max(price)::numeric(20,2) from stk_stocks.stock where "
        "id_ii = 7");
  }
  // Receipt line 5 and what accepting it marks: the line, its purchase line and purchase request.
  std::string ReceiptMarks() {
    return Scalar(
        "select si.accept || '/' || si.cnt_gds::numeric(20,1) || '/' || si.price::numeric(20,1) || '|' || "
        "ps.accept || '|' || pd.state from stk_stocks.spec_in si join stk_purchase.purchase_spec ps on ps.id "
        "= si.id_purchase_spec join stk_purchase.purchase_doc pd on pd.id = ps.id_purchase_doc where si.id = "
        "5");
  }
};

TEST_F(PurchaseWritesTest, AWriteOnWhatAnotherUserChangedMeanwhileIsRefusedInRussianAndWritesNothing) {
  Sql("insert into cmn_contractor.jur_person (id, s_caption, s_full_caption) values (905, 'Временный', "
      "'ООО «Временный»')");
  struct Case {
    const char* name;
    std::function<void()> act;  // reads the list, another user acts, then the write
    std::string said;           // the last box the user sees
    std::string check;          // psql: nothing written over or lost
    std::string expected;
  };
  const Case cases[] = {
      {"line's quantity changed, then made ready here",
       [&] {
         ShowLines(3);
         Sql("update stk_purchase.purchase_spec set cnt = 9 where id = 6");
         Form62->DBGridEh1DblClick(nullptr);
       },
       kRowChangedBox,
       "select state || '/' || cnt::numeric(20,1) from stk_purchase.purchase_spec where id = 6", "0/9.0"},
      {"request closed by another user, then a line set back here",
       [&] {
         Sql("update stk_purchase.purchase_spec set state = 1 where id = 6");
         ShowLines(3);
         Sql("update stk_purchase.purchase_doc set state = 1 where id = 3");
         Form62->DBGridEh1DblClick(nullptr);
       },
       "Заявка на закупку № 3 уже закрыта для редактирования. Готовность строки не изменена.",
       "select ps.state || '/' || pd.state from stk_purchase.purchase_spec ps join stk_purchase.purchase_doc "
       "pd on pd.id = ps.id_purchase_doc where ps.id = 6",
       "1/1"},
      {"ready line's price changed while the close question was open",
       [&] { CloseWhileAnotherUser("update stk_purchase.purchase_spec set gds_price = 120 where id = 6"); },
       "",
       "select pd.state || '/' || ps.gds_price::numeric(20,2) from stk_purchase.purchase_doc pd join "
       "stk_purchase.purchase_spec ps on ps.id_purchase_doc = pd.id where pd.id = 3",
       "0/120.00"},
      {"line added by another user while the close question was open",
       [&] {
         CloseWhileAnotherUser(
             "insert into stk_purchase.purchase_spec (id_purchase_doc, id_gds, cnt, cnt_need, gds_price, "
             "state) values (3, 2, 4, 4, 300, 1)",
             "Строки заявки на закупку № 3 изменил другой пользователь. Заявка не закрыта.");
         EXPECT_EQ(Form62->purchase_spec->GetRecordCount(), 2);
       },
       "", "select state from stk_purchase.purchase_doc where id = 3", "0"},
      {"request's delivery date changed while its supplier was being picked",
       [&] {
         Reopen(Form60->purchase_doc);
         Locate(Form60->purchase_doc, u"id", u"3");
         PickSupplier(u"3", "update stk_purchase.purchase_doc set d_in = date '2031-01-20' where id = 3");
       },
       kRowChangedBox, "select id_jur_person || '/' || d_in from stk_purchase.purchase_doc where id = 3",
       "4/2031-01-20"},
      {"counterparty deleted while it was being picked",
       [&] {
         Reopen(Form60->purchase_doc);
         Locate(Form60->purchase_doc, u"id", u"3");
         PickSupplier(u"905", "delete from cmn_contractor.jur_person where id = 905");
       },
       kRowChangedBox, "select id_jur_person from stk_purchase.purchase_doc where id = 3", "4"},
      {"request closed by another user, then a line added here",
       [&] {
         ShowLines(3);
         EXPECT_TRUE(WhenModal(
             Form63,
             [&] {
               Form63->Edit2->SetText(u"Труба профильная 40х20х2");
               Form63->ItemId = 2;
               Form63->Edit3->SetText(u"2");
               Form63->Edit1->SetText(u"10");
               Sql("update stk_purchase.purchase_spec set state = 1 where id_purchase_doc = 3; "
                   "update stk_purchase.purchase_doc set state = 1 where id = 3");
               Form63->Button1Click(nullptr);
             },
             [] { Form62->Button1Click(nullptr); }));
       },
       "Заявка на закупку № 3 уже закрыта для редактирования. Строка не добавлена.",
       "select count(*) from stk_purchase.purchase_spec where id_purchase_doc = 3 and id_gds = 2", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    EXPECT_NO_THROW(c.act());
    if (!c.said.empty()) {
      EXPECT_GE(boxes.Count(), 1);
      if (boxes.Count() >= 1) {
        EXPECT_EQ(StringToUtf8(boxes.Last().Text), c.said);
      }
    }
    EXPECT_EQ(Scalar(c.check), c.expected);
    // Each case starts from request 3 drawn up, its line 6 not ready.
    Sql("delete from stk_purchase.purchase_spec where id_purchase_doc = 3 and id <> 6; "
        "update stk_purchase.purchase_doc set state = 0, id_jur_person = 4 where id = 3; "
        "update stk_purchase.purchase_spec set state = 0, cnt = 6, gds_price = 100 where id = 6");
  }
}

TEST_F(PurchaseWritesTest, AWriteWaitsForTheRequestOrOrderAboveItsRowAndThenSeesWhatChanged) {
  // Another user holds the request or the order and changes the row under it before letting go: the
  // write waits on the parent's lock, so it is held before the row, and then compares the row.
  const std::string paint = PaintStock();
  struct Case {
    const char* name;
    std::function<void()> read;
    std::string held, then;
    std::function<void()> act;
    std::string said;
    std::string check;  // psql; the receipt's marks when empty
    std::string expected;
  };
  const Case cases[] = {
      {"line taken into a receipt order, then made ready here", [&] { ShowLines(3); },
       "select id from stk_purchase.purchase_doc where id = 3 for update",
       "update stk_purchase.purchase_spec set state = 2 where id = 6",
       [] { Form62->DBGridEh1DblClick(nullptr); }, kRowChangedBox,
       "select state from stk_purchase.purchase_spec where id = 6", "2"},
      {"receipt line's price changed, then accepted here", [&] { ShowReceiptLines(); },
       "select id from stk_stocks.stock_in where id = 2 for update",
       "update stk_stocks.spec_in set price = 700 where id = 5", [] { Form38->DBGridEh1DblClick(nullptr); },
       kReceiptLineChanged, "", "false/20.0/700.0|false|1"},
      {"receipt line's quantity changed, then accepted here", [&] { ShowReceiptLines(); },
       "select id from stk_stocks.stock_in where id = 2 for update",
       "update stk_stocks.spec_in set cnt_gds = 25 where id = 5", [] { Form38->DBGridEh1DblClick(nullptr); },
       kReceiptLineChanged, "", "false/25.0/610.0|false|1"},
      {"receipt line accepted by another user, then accepted here", [&] { ShowReceiptLines(); },
       "select id from stk_stocks.stock_in where id = 2 for update",
       "update stk_stocks.spec_in set accept = true where id = 5", [] { Form38->DBGridEh1DblClick(nullptr); },
       "Строку уже принял на склад другой пользователь: второй раз она не принимается. Список обновлён.", "",
       "true/20.0/610.0|false|1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.read();
    HeldElsewhere(c.held, c.then);
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    EXPECT_NO_THROW(c.act());
    WaitHeld();
    EXPECT_EQ(boxes.Count(), 1);
    if (boxes.Count() >= 1) {
      EXPECT_EQ(StringToUtf8(boxes.Last().Text), c.said);
    }
    EXPECT_EQ(c.check.empty() ? ReceiptMarks() : Scalar(c.check), c.expected);
    // The stock of paint 7 is as it was: nothing was accepted over what the user saw.
    EXPECT_EQ(PaintStock(), paint);
    // An accepted line is kept so by the database: the rule steps aside for the reset.
    Sql("begin; alter table stk_stocks.spec_in disable trigger spec_in_keep_accepted; update "
        "stk_stocks.spec_in "
        "set accept = false, cnt_gds = 20, price = 610 where id = 5; alter table stk_stocks.spec_in enable "
        "trigger spec_in_keep_accepted; update stk_purchase.purchase_spec set state = 0 where id = 6; "
        "commit");
  }
  // Accepted as the list shows it, the line goes in once: 20 at 610 onto the paint's stock.
  ShowReceiptLines();
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  Form38->DBGridEh1DblClick(nullptr);
  EXPECT_EQ(boxes.Count(), 0);
  EXPECT_NE(PaintStock(), paint);
  EXPECT_EQ(ReceiptMarks(), "true/20.0/610.0|true|2");
  EXPECT_TRUE(Form38->spec_in->FieldByName(u"accept")->GetAsBoolean());
}

TEST_F(PurchaseWritesTest, TakingOverPurchaseLinesTellsWhichAnotherUserTookChangedOrDeletedAndTakesTheRest) {
  // Lines in purchase: 5 (30 of paint 6, request 2), 6 (paint 5, request 3) and two more of request 2.
  Sql("update stk_purchase.purchase_spec set state = 1 where id = 6; "
      "insert into stk_purchase.purchase_spec (id, id_purchase_doc, id_gds, cnt, cnt_need, gds_price, state) "
      "values (907, 2, 1, 5, 5, 2800, 1), (908, 2, 3, 7, 7, 290, 1)");
  const std::string order = Scalar(
      "with o as (insert into stk_stocks.stock_in (id_jur_pers, id_department) values (4, 4) returning id) "
      "select id from o");
  struct Case {
    const char* name;
    std::vector<const char16_t*> chosen;
    std::string meanwhile;
    std::vector<std::string> said;  // the box's text: its count, then each refusal in any order
    std::string taken;              // the purchase lines of the order's receipt lines
  };
  const Case cases[] = {
      {"three chosen: one taken elsewhere, one deleted",
       {u"5", u"6", u"907"},
       "update stk_purchase.purchase_spec set state = 2 where id = 6; insert into stk_stocks.spec_in "
       "(id_gds, id_stock_in, id_msm, cnt_gds, price, id_purchase_spec) values (5, 2, 1, 6, 100, 6); "
       "delete from stk_purchase.purchase_spec where id = 907",
       {"1 из 3 строк взяты в приходный ордер",
        "строка «RAL 7035 светло-серый» заявки № 3: её уже взял в приходный ордер другой пользователь",
        "строка «Лист г/к 2 мм 1250х2500» заявки № 2: её удалил другой пользователь"},
       "5"},
      {"one chosen, its quantity changed",
       {u"908"},
       "update stk_purchase.purchase_spec set cnt = 8 where id = 908",
       {"Строка «Уголок 50х50х5» заявки № 2 не взята в приходный ордер: её количество или цену изменил "
        "другой пользователь."},
       "5"},
  };
  Form38->OrderId = std::stoi(order);
  OpenWith(Form38->spec_in, {{u"id_stock_in", Form38->OrderId}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    EXPECT_TRUE(WhenModal(
        Form65,
        [&] {
          TBookmarkListEh* selected = Form65->DBGridEh1->GetSelectedRows();
          selected->Clear();
          for (const char16_t* id : c.chosen) {
            Locate(Form65->purchase_spec, u"id", id);
            selected->SetCurrentRowSelected(true);
          }
          Sql(c.meanwhile);
          Form65->Button2Click(nullptr);
          // The list is read again and stays open for another choice.
          EXPECT_TRUE(Form65->IsModal());
          EXPECT_FALSE(Form65->purchase_spec->Locate(u"id", Variant(6), {}));
        },
        [] { Form38->Button6Click(nullptr); }));
    EXPECT_EQ(boxes.Count(), 1);
    std::vector<std::string> parts;
    const std::string text = boxes.Count() >= 1 ? StringToUtf8(boxes.Last().Text) : "";
    for (size_t at = 0; at <= text.size();) {
      const size_t end = std::min(text.find("; ", at), text.size());
      parts.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    EXPECT_EQ(parts.front(), c.said.front());
    EXPECT_EQ(SortedJoined(parts), SortedJoined(c.said));
    EXPECT_EQ(
        Scalar("select string_agg(id_purchase_spec::text, ',' order by id) from stk_stocks.spec_in where "
               "id_stock_in = " +
               order),
        c.taken);
  }
  EXPECT_EQ(
      Scalar("select string_agg(id || ':' || state, ',' order by id) from stk_purchase.purchase_spec where "
             "id in (5, 6, 908)"),
      "5:2,6:2,908:1");
  EXPECT_EQ(Scalar("select count(*) from stk_stocks.spec_in where id_purchase_spec = 6"), "1");
  EXPECT_EQ(Form38->spec_in->GetRecordCount(), 1);
}

TEST_F(PurchaseWritesTest, ALineIsBoughtForOnceWhicheverScreenBoughtAndWhateverTheItem) {
  // 1000 of product 15 painted 7 at 0.5 a piece: 350 of bought material 1 short, 488 of paint 7.
  Sql("update cmn_inventory_items.inventory_items set ral_cons = 0.5 where id = 15");
  auto newLine = [&] {
    return Scalar(
        "with d as (insert into mnf_app.app_doc (id_jur_person, id_person, d_mnf, d_out) values (6, 12, "
        "'2031-05-04', '2031-05-20') returning id) insert into mnf_app.app_spec (id_app_doc, id_ii, id_ral, "
        "cnt, price, cost_price) select id, 15, 7, 1000, 100, 50 from d returning id");
  };
  // What the reservation's request says: made, or refused with nothing written.
  auto reserve = [](const std::string& line, TSupplyKind kind) {
    try {
      return StringToUtf8(CreateSupplyRequest(DataModule6->ADO_DB, DataModule6->cmd_all,
                                              TSeenRow::ById(u"mnf_app.app_spec", std::stoi(line)), kind)
                              .Message);
    } catch (const ESupplyRefusal& refusal) {
      return StringToUtf8(refusal.Message());
    }
  };
  // The production side's double click, which buys on a request of the line's own.
  auto productionSide = [&](const std::string& line) {
    std::vector<std::string> said;
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    EXPECT_TRUE(WhenModal(
        Form55,
        [&] {
          Locate(Form55->app_spec, u"id", Utf8ToString(line));
          AsUserEvent([] { Form55->DBGridEh1DblClick(nullptr); });
        },
        [] { Form1->N26Click(nullptr); }));
    for (const TDialogRequest& r : boxes.Requests()) said.push_back(StringToUtf8(r.Text));
    return said;
  };
  using Said = std::vector<std::string>;
  struct Case {
    const char* name;
    std::function<Said(const std::string&)> first, second;
    Said firstSaid, secondSaid;
  };
  const Case cases[] = {
      {"the reservation's blanks, then its paint",
       [&](const std::string& l) { return Said{reserve(l, TSupplyKind::Blanks)}; },
       [&](const std::string& l) { return Said{reserve(l, TSupplyKind::Paint)}; },
       {"Создана заявка на закупку МТР"},
       {"Заявка на закупку краски уже создана"}},
      {"the production side, then the reservation's blanks",
       productionSide,
       [&](const std::string& l) { return Said{reserve(l, TSupplyKind::Blanks)}; },
       {"Создана заявка на закупку МТР", "Заявка на закупку краски уже создана"},
       {"Заявка на закупку МТР уже создана"}},
      {"the reservation's paint, then the production side",
       [&](const std::string& l) { return Said{reserve(l, TSupplyKind::Paint)}; },
       productionSide,
       {"Создана заявка на закупку краски"},
       {"Заявка на закупку МТР уже создана", "Заявка на закупку краски уже создана"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = newLine();
    EXPECT_EQ(c.first(line), c.firstSaid);
    const std::string bought =
        "select count(*) from stk_purchase.purchase_spec ps join stk_purchase.purchase_doc pd on pd.id = "
        "ps.id_purchase_doc where ps.id_app_spec = " +
        line + " or pd.id_app_spec = " + line;
    EXPECT_EQ(Scalar(bought), "1");
    EXPECT_EQ(c.second(line), c.secondSaid);
    EXPECT_EQ(Scalar(bought), "1");
  }
}

}  // namespace
