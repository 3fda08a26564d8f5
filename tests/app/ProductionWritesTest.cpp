// Marking finished products for posting against another user: the labour cost is what the shift records
// say when the line is marked, not what the list showed when it was read.
#include <gtest/gtest.h>

#include <string>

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
  // Line 4: 30 of product 13 made for request 2; its labour, as "Принять" counts it from the records now.
  const std::string labour =
      "select coalesce(nullif((select max(s.cena)::t_money from accounts_dep.smena s where s.i_id = 13 and "
      "s.id_doc = 2) * 30, 0), round(30 * (select sum(s.cena)::t_money from accounts_dep.smena s where "
      "s.i_id "
      "= 13 and s.id_doc = 2), 4), 0)::numeric(15,4)";
  struct Case {
    const char* name;
    std::string meanwhile;  // another user's change of the product's records after the list was read
    bool all;               // "Принять все", else "Принять" on the line
  };
  const Case cases[] = {
      {"rates raised meanwhile, one line",
       "update accounts_dep.smena set cena = cena * 2 + 1 where i_id = 13", false},
      {"rates raised meanwhile, every line",
       "update accounts_dep.smena set cena = cena * 2 + 1 where i_id = 13", true},
      {"rates set to nothing meanwhile", "update accounts_dep.smena set cena = 0 where i_id = 13", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sql("update mnf_app.app_spec set accept_stock = 0, job_price = 0 where id = 4");
    Reopen(Form51->stock_in);
    Locate(Form51->stock_in, u"id", u"4");
    Form53->SetOrders(Form51->stock_in);
    Form53->FormActivate(nullptr);
    Locate(Form53->app_spec_in, u"id", u"4");
    const double shown = Form53->app_spec_in->FieldByName(u"job_price_s")->GetAsFloat();
    Sql(c.meanwhile);
    const std::string expected = Scalar(labour);
    ASSERT_NE(std::stod(expected), shown);
    if (c.all)
      Form53->Button2Click(nullptr);
    else
      Form53->DBGridEh1DblClick(nullptr);
    EXPECT_EQ(Scalar("select accept_stock || '/' || job_price from mnf_app.app_spec where id = 4"),
              "1/" + expected);
    TCloseAction action = caHide;
    Form53->FormClose(nullptr, action);
  }
  Form53->SetOrders(nullptr);
}

}  // namespace
