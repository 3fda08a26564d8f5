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
  void CloseWhileAnotherUser(const std::string& sql) {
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
    EXPECT_EQ(StringToUtf8(question.Last().Text), kRowChangedBox);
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

TEST_F(PurchaseWritesTest, ALineIsBoughtForOnceWhicheverScreenBoughtAndWhateverTheItem) {
  // 1000 of product 15 painted 7 at 0.5 a piece: 350 of bought material 1 short, 488 of paint 7.
  Sql("update cmn_inventory_items.inventory_items set ral_cons = 0.5 where id = 15");
  auto newLine = [&] {
    return Scalar(
        "with d as (insert into mnf_app.app_doc (id_jur_person, id_person, d_mnf, d_out) values (6, 12, "
        "'2031-05-04', '2031-05-20') returning id) insert into mnf_app.app_spec (id_app_doc, id_ii, id_ral, "
        "cnt, price, cost_price) select id, 15, 7, 1000, 100, 50 from d returning id");
  };
  auto reserve = [](const std::string& line, TSupplyKind kind) {
    return StringToUtf8(
        CreateSupplyRequest(DataModule6->ADO_DB, DataModule6->cmd_all, std::stoi(line), kind).Message);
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
