// The client's clock a day off the server's (the enterprise's clients and server are separate machines):
// the screens that start at "today" take the server's day, by which the rows are dated: the shift journal
// and what it lists, the month grid, the new documents' date boxes and the request made to stock.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <optional>

#include "app/Unit45.h"
#include "app/Unit6.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Utf.h"
#include "production/Unit55.h"
#include "production/Unit78.h"
#include "stock/Unit37.h"
#include "stock/Unit39.h"
#include "stock/Unit41.h"
#include "stock/Unit43.h"
#include "stock/Unit51.h"
#include "stock/Unit54.h"
#include "stock/Unit60.h"
#include "stock/Unit61.h"
#include "stock/Unit67.h"
#include "stock/Unit68.h"
#include "tests/app/ScreenFixture.h"

namespace {

class ServerDayTest : public ScreenTest {
 protected:
  void TearDown() override {
    ScreenTest::TearDown();
    if (zone_) {
      if (zone_->empty())
        unsetenv("TZ");
      else
        setenv("TZ", zone_->c_str(), 1);
      tzset();
    }
  }
  // Moves this process's clock a whole day off the server's: a time zone 24 hours ahead of or behind
  // universal time, so at any hour and whatever the server's zone.
  void MoveClientClock() {
    const char* old = getenv("TZ");
    zone_ = old ? old : "";
    for (const char* zone : {"KIV-24", "KIV+24"}) {
      setenv("TZ", zone, 1);
      tzset();
      if (!SameDate(Date(), ServerDay())) return;
    }
    FAIL() << "the client's clock could not be moved off the server's day";
  }
  // The day that sql's date column gives.
  TDateTime SqlDay(const std::string& column, const std::string& from = "") {
    const std::string day = Scalar("select to_char(" + column + ", 'YYYY MM DD') " + from);
    int y = 0, m = 0, d = 0;
    if (std::sscanf(day.c_str(), "%d %d %d", &y, &m, &d) != 3) ADD_FAILURE() << day;
    return EncodeDate(y, m, d);
  }
  TDateTime ServerDay() { return SqlDay("current_date"); }
  // day is the server's day, read before and after what set it: midnight may pass meanwhile.
  void ExpectServerDay(TDateTime day, TDateTime before, const char* what) {
    EXPECT_TRUE(SameDate(day, before) || SameDate(day, ServerDay()))
        << what << ": " << StringToUtf8(DateToStr(day)) << ", the server's day "
        << StringToUtf8(DateToStr(before)) << ", the client's " << StringToUtf8(DateToStr(Date()));
  }
  std::optional<std::string> zone_;
};

TEST_F(ServerDayTest, TheJournalAndTheMonthGridOpenOnTheServersDay) {
  StartAs("milena");
  MoveClientClock();
  for (TADOQuery* q : {DataModule6->Smena1, DataModule6->Smena2, DataModule6->Smena3, DataModule6->Smena4})
    q->GetParameters()->ParamByName(u"OK")->SetValue(String(u"ta"));
  // A record another client saved today by the server's clock.
  const std::string id = Scalar(
      "insert into accounts_dep.smena(data, smena, w_id, i_id, o_id, cena, kol_vo, time, id_doc, "
      "id_doc_item) "
      "values (current_date, 1, 10, 12, 10003, 20, 2, 3, 3, 5) returning id");
  const TDateTime recorded = SqlDay("data", "from accounts_dep.smena where id = " + id);
  const TDateTime before = ServerDay();
  Form45->FormActivate(nullptr);
  ExpectServerDay(Form45->Day(), before, "journal");
  bool listed = false;
  TADOQuery* journal = DataModule6->Smena1;
  for (journal->First(); !journal->GetEof(); journal->Next())
    if (journal->FieldByName(u"id")->GetAsString() == Utf8ToString(id)) listed = true;
  // Listed unless midnight passed between the save and the journal's opening.
  EXPECT_EQ(listed, SameDate(Form45->Day(), recorded));

  // The month grid of the journal's menu: the server's month and year.
  TDateTime shown = 0;
  EXPECT_TRUE(WhenModal(
      Form78,
      [&] {
        shown =
            EncodeDate(Form78->cb_year->GetKeyValue().AsInteger(), Form78->ComboBox1->GetItemIndex() + 1, 1);
      },
      [] { Form45->N9Click(nullptr); }));
  EXPECT_TRUE(SameDate(shown, StartOfTheMonth(before)) || SameDate(shown, StartOfTheMonth(ServerDay())))
      << StringToUtf8(DateToStr(shown));
}

TEST_F(ServerDayTest, NewDocumentsAndTheRequestToStockTakeTheServersDay) {
  StartAs("milena");
  MoveClientClock();
  struct Case {
    const char* what;
    TForm* form;
    std::function<void()> open;
    std::function<TDateTime()> day;
    int ahead;  // days after today that the box starts at
  };
  const Case cases[] = {
      {"receipt order", Form39, [] { Form37->Button1Click(nullptr); },
       [] { return Form39->DateTimePicker1->GetDate(); }, 0},
      {"production request, manufacture", Form43, [] { Form41->Button1Click(nullptr); },
       [] { return Form43->DateTimePicker1->GetDate(); }, 0},
      {"production request, shipment", Form43, [] { Form41->Button1Click(nullptr); },
       [] { return Form43->DateTimePicker2->GetDate(); }, 0},
      {"finished goods order", Form54, [] { Form51->Button1Click(nullptr); },
       [] { return Form54->DateT->GetDate(); }, 0},
      {"purchase request", Form61, [] { Form60->Button1Click(nullptr); },
       [] { return Form61->DateTimePicker1->GetDate(); }, 1},
      {"shipment request", Form68, [] { Form67->Button1Click(nullptr); },
       [] { return Form68->DateT->GetDate(); }, 0},
  };
  for (const Case& c : cases) {
    const TDateTime before = ServerDay();
    TDateTime day = 0;
    EXPECT_TRUE(WhenModal(
        c.form, [&] { day = DateOf(c.day()) - c.ahead; }, c.open))
        << c.what;
    ExpectServerDay(day, before, c.what);
  }

  // "На склад" of the production side: an empty request made and dated by the server.
  Form45->PersonId = 12;
  Form45->UserId = 3;
  Form55->Button2Click(nullptr);
  EXPECT_EQ(
      Scalar("select (d_mnf = d_date::date) || '/' || (d_out = d_date::date) || '/' || (d_date::date "
             "between current_date - 1 and current_date) from mnf_app.app_doc order by id desc limit 1"),
      "true/true/true");
}

}  // namespace
