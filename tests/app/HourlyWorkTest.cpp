// Hourly work: an entry's price on a day off at night, the day's timesheet cell following saves, edits
// and deletes (a deletion keeps the row's other days), the required fields, and an entry whose
// timesheet write fails leaving nothing behind.
#include <gtest/gtest.h>

#include "app/DbAccess.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "production/Unit76.h"
#include "production/Unit77.h"
#include "tests/app/ScreenFixture.h"

namespace {

class HourlyWorkTest : public ScreenTest {
 protected:
  void SetUpDay() {
    StartAs("milena");
    // A Saturday of a month of the test's own entries: the demo data's lie around the day it was made.
    Form76->DTPcker1->SetDateTime(EncodeDate(kOwnYear, kOwnMonth, 6));
    Form76->DTPcker1Change(nullptr);
  }
  void Add(int person, int hours, bool night, int kind = 7777) {
    WhenModal(
        Form77,
        [&] {
          Form77->cb_person->SetKeyValue(Variant(person));
          Form77->cb_item->SetKeyValue(Variant(5));
          Form77->cb_type_work->SetKeyValue(Variant(kind));
          Form77->Edit6->SetText(IntToStr(hours));
          Form77->CBox1->SetChecked(night);
          Form77->Button1Click(nullptr);
        },
        [] { Form76->Button5Click(nullptr); });
  }
  std::string Cell(int person, int night, const char* day = "d6") {
    return Scalar(std::string("select coalesce(string_agg(") + day +
                  "::text, ','), 'none') from accounts_dep.h_tabel "
                  "where w_id = " +
                  std::to_string(person) + " and i_type = 7777 and month = " + std::to_string(kOwnMonth) +
                  " and year = " + std::to_string(kOwnYear) +
                  " and "
                  "i_night = " +
                  std::to_string(night));
  }
};

TEST_F(HourlyWorkTest, EntriesKeepTheDaysTimesheetCell) {
  SetUpDay();
  EXPECT_TRUE(Form76->CBox1->GetChecked());
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  Add(7, 3, true);
  EXPECT_EQ(Scalar("select price from accounts_dep.fatigue where id_p = 7 and d_date = '2026-06-06'"),
            "360.0000");
  EXPECT_EQ(Cell(7, 1), "3");
  Sql("update accounts_dep.h_tabel set d4 = 2 where w_id = 7 and i_type = 7777 and month = " +
      std::to_string(kOwnMonth) + " and year = " + std::to_string(kOwnYear) + " and i_night = 1");
  Add(7, 5, true);
  Add(7, 4, false);
  EXPECT_EQ(Cell(7, 1), "8");
  EXPECT_EQ(Cell(7, 0), "4");

  // Deleting the 3-hour entry leaves 5; deleting the last leaves 0 and the row's other days.
  TDataSet* day = Form76->fatigue;
  ASSERT_EQ(day->GetRecordCount(), 3);
  for (day->First(); !day->GetEof(); day->Next())
    if (IntField(day, u"cnt") == 3) break;
  boxes.AnswerButton(IDNO).AnswerButton(IDYES);
  Form76->Button7Click(nullptr);
  EXPECT_EQ(Cell(7, 1), "8");
  Form76->Button7Click(nullptr);
  EXPECT_EQ(boxes.Last().Text, u"Удалить позицию из списка?");
  EXPECT_EQ(Cell(7, 1), "5");
  for (day->First(); !day->GetEof(); day->Next())
    if (IntField(day, u"cnt") == 5) break;
  boxes.AnswerButton(IDYES);
  Form76->Button7Click(nullptr);
  EXPECT_EQ(Cell(7, 1), "0");
  EXPECT_EQ(Cell(7, 1, "d4"), "2");

  // An entry moved to another worker takes its hours along.
  ASSERT_EQ(day->GetRecordCount(), 1);
  WhenModal(
      Form77,
      [&] {
        EXPECT_EQ(Form77->Edit6->GetText(), u"4");
        Form77->cb_person->SetKeyValue(Variant(8));
        Form77->Button1Click(nullptr);
      },
      [] { Form76->Button6Click(nullptr); });
  EXPECT_EQ(Cell(7, 0), "0");
  EXPECT_EQ(Cell(8, 0), "4");
}

// A worker's day holds 24 hours: the hourly entries and the shift records of the day together, not
// each entry alone (20 + 16 hours were taken before).
TEST_F(HourlyWorkTest, AWorkersDayHoldsAtMost24HoursWithItsShiftRecords) {
  SetUpDay();
  const std::string date =
      "make_date(" + std::to_string(kOwnYear) + ", " + std::to_string(kOwnMonth) + ", 6)";
  const std::string day = Scalar("select to_char(" + date + ", 'DD.MM.YYYY')");
  // Worker 8 has a shift record of 8 hours that day.
  Sql("insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, time) values (" + date +
      ", 1, 8, 12, 10002, 12, 1, 8)");
  const struct {
    int person;
    int hours;
    const char* said;  // "" when the entry is written
  } entries[] = {
      {7, 20, ""},
      {7, 16, "уже записано 20 ч: с этими 16 ч получится 36 ч"},
      {7, 4, ""},
      {7, 1, "уже записано 24 ч: с этими 1 ч получится 25 ч"},
      {8, 17, "уже записано 8 ч: с этими 17 ч получится 25 ч"},
      {8, 16, ""},
  };
  for (const auto& e : entries) {
    SCOPED_TRACE(std::to_string(e.person) + ": " + std::to_string(e.hours));
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    Add(e.person, e.hours, false);
    if (*e.said) {
      ASSERT_EQ(boxes.Count(), 1);
      EXPECT_EQ(StringToUtf8(boxes.Last().Text),
                "У работника за " + day + " " + e.said + ", больше 24 часов в сутках. Запись не сохранена.");
    } else {
      EXPECT_EQ(boxes.Count(), 0);
    }
  }
  EXPECT_EQ(Cell(7, 0), "24");
  EXPECT_EQ(Cell(8, 0), "16");
  EXPECT_EQ(Scalar("select string_agg(cnt::text, ',' order by id) from accounts_dep.fatigue where d_date = " +
                   date),
            "20,4,16");
}

TEST_F(HourlyWorkTest, RequiredFieldsAndAFailedTimesheetWrite) {
  SetUpDay();
  // The entry dialog's cancel button reads "Выход".
  EXPECT_TRUE(Form77->Button2->GetCancel());
  EXPECT_EQ(Form77->Button2->GetCaption(), u"Выход");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  WhenModal(
      Form77,
      [&] {
        Form77->Button1Click(nullptr);
        EXPECT_EQ(boxes.Last().Text, u"Все поля должны быть заполнены!");
        Form77->cb_person->SetKeyValue(Variant(9));
        Form77->cb_item->SetKeyValue(Variant(5));
        Form77->Button1Click(nullptr);
        EXPECT_EQ(boxes.Last().Text, u"Нужно завести количество!");
        // Hours are a day's at most, and pasted text that is no number is refused before any write.
        const struct {
          const char16_t* typed;
          const char16_t* error;
        } hours[] = {
            {u"25", u"Поле «Кол-во». В сутках 24 часа: здесь можно указать не больше 24."},
            {u"2147483645", u"Поле «Кол-во». В сутках 24 часа: здесь можно указать не больше 24."},
            {u"-4", u"Поле «Кол-во». Число не может быть меньше нуля."},
            {u"99999999999",
             u"Поле «Кол-во». Число слишком большое: здесь можно указать не больше 2147483647."},
            {u"1e5", u"Поле «Кол-во». Здесь нужно число: цифры и одна запятая, например 12,5."},
            {u"NAN", u"Поле «Кол-во». Здесь нужно число: цифры и одна запятая, например 12,5."},
            {u"1,5", u"Поле «Кол-во». Здесь нужно целое число."},
        };
        Form77->cb_type_work->SetKeyValue(Variant(7777));
        for (const auto& h : hours) {
          Form77->Edit6->SetText(h.typed);
          Form77->Button1Click(nullptr);
          EXPECT_EQ(boxes.Last().Text, h.error) << StringToUtf8(h.typed);
        }
      },
      [] { Form76->Button5Click(nullptr); });

  // The timesheet refuses the worker's row: the entry is not kept either.
  Sql("create function public.kiv_refuse() returns trigger language plpgsql as $$ begin "
      "if new.w_id = 9 then raise exception 'timesheet refused'; end if; return new; end $$; "
      "create trigger kiv_refuse before insert or update on accounts_dep.h_tabel for each row execute "
      "function "
      "public.kiv_refuse()");
  // The refusal is the database's rule: told in Russian, the server's text behind "Подробности".
  WhenModal(
      Form77,
      [&] {
        Form77->cb_person->SetKeyValue(Variant(9));
        Form77->cb_item->SetKeyValue(Variant(5));
        Form77->cb_type_work->SetKeyValue(Variant(7777));
        Form77->Edit6->SetText(u"6");
        Form77->Button1Click(nullptr);
        EXPECT_EQ(boxes.Last().Text.substr(0, 21), u"Изменения не записаны");
        EXPECT_EQ(boxes.Last().Text.find(u"timesheet refused"), String::npos);
        EXPECT_NE(boxes.Last().Details.find(u"timesheet refused"), String::npos)
            << StringToUtf8(boxes.Last().Details);
      },
      [] { Form76->Button5Click(nullptr); });
  EXPECT_EQ(Scalar("select count(*) from accounts_dep.fatigue where id_p = 9 and d_date = '2026-06-06'"),
            "0");

  // Average piecework without shift records of the item group in the month is priced 0.
  Add(7, 8, false, 7778);
  EXPECT_NE(
      Scalar(
          "select price from accounts_dep.fatigue where id_p = 7 and id_o = 7778 and d_date = '2026-06-06'"),
      "0.0000");
  Form76->Button1Click(nullptr);
  EXPECT_EQ(
      Scalar(
          "select price from accounts_dep.fatigue where id_p = 7 and id_o = 7778 and d_date = '2026-06-06'"),
      "0.0000");
}

// The month's pricing writes every average-piecework entry of the month: the timesheet's login prices
// them; a login that only reads is refused in words and nothing is priced.
TEST_F(HourlyWorkTest, PricingTheMonthIsTheTimesheetLoginsWorkAndRefusedToOneThatOnlyReads) {
  SetUpDay();
  Add(7, 8, false, 7778);
  const std::string price =
      "select price from accounts_dep.fatigue where id_p = 7 and id_o = 7778 and d_date = '2026-06-06'";
  const std::string before = Scalar(price);
  ASSERT_NE(before, "0.0000");
  for (const char* login : {"econom", "vesnovskaya"}) {
    SCOPED_TRACE(login);
    StartAs(login);
    Form76->DTPcker1->SetDateTime(EncodeDate(kOwnYear, kOwnMonth, 6));
    const bool reads = std::string(login) == "econom";
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    AsUserEvent([] { Form76->Button1Click(nullptr); });
    ASSERT_EQ(boxes.Count(), reads ? 1 : 0) << "a login that only reads priced the month";
    if (reads) {
      EXPECT_EQ(boxes.Last().Text,
                u"Недостаточно прав: сервер базы данных не разрешает вам это действие. Ничего не записано.");
    }
    EXPECT_EQ(Scalar(price), reads ? before : "0.0000");
  }
}

}  // namespace
