// Shift records through the journal and the record dialog: the save's counters, id and timesheet cell,
// editing (worker moved, the record shown rather than the list's current row), deletion keeping the
// month row, the journal listing lines without paint, acceptance, the materials dialog's caps, a
// connection lost in the middle of a save, and a month rebuilt to what the day-by-day work wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <tuple>

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/ListScreen.h"
#include "app/Unit23.h"
#include "app/Unit45.h"
#include "app/Unit5.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/classes/StringList.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "production/ReserveOperations.h"
#include "production/Unit11.h"
#include "production/Unit19.h"
#include "production/Unit24.h"
#include "production/Unit48.h"
#include "production/Unit55.h"
#include "production/Unit78.h"
#include "stock/Unit41.h"
#include "stock/Unit72.h"
#include "tests/SourceDir.h"
#include "tests/app/ScreenFixture.h"
#include "tests/app/ScreenWrites.h"

namespace {

// Demo data: line 6 of product 15 needs 46 more pieces on its last route step (operation 10012).
constexpr int kProduct = 15;
constexpr int kLine = 6;

class ShiftRecordsTest : public ScreenTest {
 protected:
  // Runs inside while form is modal; what it raises fails the test instead of leaving the form open.
  void InDialog(TForm* form, const std::function<void()>& inside, const std::function<void()>& opener) {
    WhenModal(
        form,
        [&] {
          try {
            inside();
          } catch (const Exception& e) {
            ADD_FAILURE() << StringToUtf8(e.Message());
          }
        },
        opener);
  }

  // A Monday of a month of the test's own records: the demo data's records lie around the day it was made.
  const TDateTime day_ = EncodeDate(kOwnYear, kOwnMonth, 15);

  // Connected as login, with the journal's lists leaving out the state "ta" as the login sets them.
  void Start(const std::string& login) {
    StartAs(login);
    for (TADOQuery* q : {DataModule6->Smena1, DataModule6->Smena2, DataModule6->Smena3, DataModule6->Smena4})
      q->GetParameters()->ParamByName(u"OK")->SetValue(String(u"ta"));
  }
  void OpenJournal(TDateTime day, int shift) {
    Form45->DateT->SetDateTime(day);
    Form45->DateTChange(nullptr);
    TRadioButton* buttons[] = {Form45->RadioButton1, Form45->RadioButton2, Form45->RadioButton3,
                               Form45->RadioButton4};
    buttons[shift - 1]->SetChecked(true);
    Form45->CurrentShift = shift;
    Form45->SelectShiftQuery();
  }
  // The product and its line in the dialog's two lists.
  static void ChooseLine(int product = kProduct, int line = kLine) {
    SetLookupKey(Form11->LCB_id_doc, product);
    Form11->LCB_id_docCloseUp(nullptr);
    SetLookupKey(Form11->LCB_id_doc_item, line);
    Form11->LCB_id_doc_itemCloseUp(nullptr);
  }
  // "Добавить", the line, the worker, quantity and 8 hours; before runs just before "Запись".
  // Answers the error boxes shown.
  std::vector<std::string> SaveAfter(int product, int line, int worker, const String& quantity,
                                     const std::function<void()>& before) {
    OpenJournal(day_, 1);
    // Yes to the surplus question, OK to every error.
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    for (int i = 0; i < 8; ++i)
      boxes.Answer([](const TDialogRequest& r) {
        return TDialogAnswer::Button(r.Caption == u"Внимание" ? IDYES : IDOK);
      });
    InDialog(
        Form11,
        [&] {
          ChooseLine(product, line);
          Form11->Edit1->SetText(u"работник");
          Form11->WorkerId = worker;
          Form11->Edit3->SetText(quantity);
          Form11->Edit6->SetText(u"8");
          before();
          Form11->Button1Click(nullptr);
          if (Form11->ShiftRecordId != 0) Form11->Button2Click(nullptr);
        },
        [] { Form45->Button1Click(nullptr); });
    std::vector<std::string> errors;
    for (const TDialogRequest& r : boxes.Requests())
      if (r.Caption == u"Ошибка") errors.push_back(StringToUtf8(r.Text));
    return errors;
  }
  // The entry fields as "Запись" reads them: the line, the worker set directly, the quantity, 8 hours.
  static void FillEntry(int worker, const String& quantity) {
    ChooseLine();
    Form11->Edit1->SetText(u"работник");
    Form11->WorkerId = worker;
    Form11->Edit3->SetText(quantity);
    Form11->Edit6->SetText(u"8");
  }
  // "Добавить" of the journal: the line, the worker, quantity and hours, "Запись", "Выход".
  int Add(int worker, const String& quantity, int hours, TDateTime day, int shift = 1) {
    OpenJournal(day, shift);
    int id = 0;
    InDialog(
        Form11,
        [&] {
          ChooseLine();
          // The worker is picked in the personnel list; coming back keeps the pick.
          WhenModal(
              Form5,
              [&] {
                Locate(DataModule6->workers, u"id", IntToStr(worker));
                Form5->Button2Click(nullptr);
              },
              [] { Form11->Button3Click(nullptr); });
          Form11->FormActivate(nullptr);
          EXPECT_EQ(Form11->WorkerId, worker);
          Form11->Edit3->SetText(quantity);
          Form11->Edit6->SetText(IntToStr(hours));
          Form11->Button1Click(nullptr);
          id = Form11->ShiftRecordId;
          Form11->Button2Click(nullptr);
        },
        [] { Form45->Button1Click(nullptr); });
    return id;
  }
  // "Добавить" with the worker set directly, the quantity, 8 hours and "Запись", the dialog left as the
  // save leaves it; answers the error the save raised, empty when none.
  std::string SaveRaising(int worker, const String& quantity) {
    OpenJournal(day_, 1);
    std::string error;
    WhenModal(
        Form11,
        [&] {
          FillEntry(worker, quantity);
          try {
            Form11->Button1Click(nullptr);
          } catch (const Exception& e) {
            error = StringToUtf8(e.Message());
            if (error.empty()) error = "?";
          }
        },
        [] { Form45->Button1Click(nullptr); });
    return error;
  }
  // "Изменить" of the journal on record id: a new worker and hours.
  // Another user's session accepts the record and holds its lock a moment before it commits.
  // In the dialog of a new record: 6 pieces of worker 10 saved with "Запись" and member (worker 11 unless
  // named) listed in its brigade as "Добавить" of the brigade lists him; answers the record's id ("0"
  // when the save failed).
  std::string SaveWithMember(const char16_t* member = u"11", const String& quantity = u"6") {
    FillEntry(10, quantity);
    Form11->Button1Click(nullptr);
    const std::string id = std::to_string(Form11->ShiftRecordId);
    if (id != "0")
      WhenModal(
          Form5,
          [&] {
            Locate(DataModule6->workers, u"id", member);
            Form5->Button2Click(nullptr);
          },
          [] { Form11->Button7Click(nullptr); });
    return id;
  }
  void AcceptElsewhereHeld(const std::string& id) {
    HeldElsewhere("select accounts_dep.smena__accept_row_hwo(" + id + ")");
  }
  void Edit(int id, TDateTime day, int shift, int worker, int hours) {
    OpenJournal(day, shift);
    Locate(Form45->ShiftQuery, u"id", IntToStr(id));
    InDialog(
        Form11,
        [&] {
          Form11->WorkerId = worker;
          Form11->Edit6->SetText(IntToStr(hours));
          // The list moves on meanwhile (another row, a reopen): the record shown is the one saved.
          Form45->ShiftQuery->First();
          Form11->Button1Click(nullptr);
        },
        [] { Form45->Button2Click(nullptr); });
  }
  // Warehouse 5 holds 56 of blank 9. Line 8 (6 racks of product 12, 4 blanks each) is reserved at once
  // there, its issue line cut to 12 blanks, and a new line of 4 racks issued from there: 12 and 16 held,
  // 28 free; line 8's issue line is released. Answers the new line.
  std::string LineEightHoldingTwelve() {
    Sql("update stk_stocks.stock set count = 56 where id_stock = 5 and id_ii = 9");
    const std::string other = Scalar(
        "insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, price, cost_price) values (5, "
        "12, 0, 9, 4, 5100, 3950) returning id");
    Form55->app_spec->Open();
    Locate(Form55->app_spec, u"id", u"8");
    Form55->DBGridEh1DblClick(nullptr);
    Sql("begin; select stk_stocks.hold_release(l.id, 12) from stk_stocks.spec_out l where l.id_app_spec = 8 "
        "and l.id_gds = 9; update stk_stocks.spec_out set cnt_gds = 12 where id_app_spec = 8 and id_gds = 9; "
        "commit");
    IssueToProduction(DataModule6->ADO_DB, DataModule6->cmd_all, std::stoi(other), DecimalValue(u"4"), 5, 0);
    EXPECT_EQ(
        Scalar("select string_agg(id_app_spec || ':' || id_stock || ':' || held::int, ';' order by id) from "
               "stk_stocks.spec_out where id_gds = 9 and id_app_spec in (8, " +
               other + ")"),
        "8:5:12;" + other + ":5:16");
    ReleaseIssueLine(DataModule6->ADO_DB, DataModule6->cmd_all,
                     std::stoi(Scalar("select min(id) from stk_stocks.spec_out where id_app_spec=8")));
    return other;
  }
  // Deletes the record from the journal, Yes to its question; answers the error boxes shown.
  std::vector<std::string> Delete(int id, TDateTime day, int shift) {
    OpenJournal(day, shift);
    Locate(Form45->ShiftQuery, u"id", IntToStr(id));
    TDialogRecorder boxes(TDialogAnswer::Button(IDYES));
    for (int i = 0; i < 2; ++i)
      boxes.Answer([](const TDialogRequest& r) {
        return TDialogAnswer::Button(r.Caption == u"Ошибка" ? IDOK : IDYES);
      });
    Form45->Button3Click(nullptr);
    std::vector<std::string> errors;
    for (const TDialogRequest& r : boxes.Requests())
      if (r.Caption == u"Ошибка") errors.push_back(StringToUtf8(r.Text));
    return errors;
  }
  // "line:done/state/mark" of line 6 and its surplus line, their last step, blank 1 in warehouse 4, what
  // the surplus line holds of it, the log's last balance of it.
  static constexpr const char* kSurplusBooks =
      "select (select string_agg(id || ':' || done::int || '/' || state || '/' || accept_stock, ' ' order by "
      "id) from mnf_app.app_spec where id = 6 or id_surplus_of = 6) || ' step ' || (select "
      "string_agg(t.done::int::text, ' ' order by t.app_spec_id) from mnf_proc_tech.tp_operation t join "
      "mnf_app.app_spec l on l.id = t.app_spec_id where (l.id = 6 or l.id_surplus_of = 6) and t.operation_id "
      "= 10012) || ' stock ' || (select count::numeric(10,2) || '/' || reserve::numeric(10,2) from "
      "stk_stocks.stock where id_ii = 1 and id_stock = 4) || ' held ' || (select coalesce(sum(so.held), "
      "0)::numeric(10,2) from stk_stocks.spec_out so join mnf_app.app_spec l on l.id = so.id_app_spec where "
      "l.id_surplus_of = 6) || ' log ' || (select all_cnt::numeric(10,2) from stk_stocks.stk_move where "
      "id_stock = 4 and id_ii = 1 order by id desc limit 1)";
  // The excess of a save of line 6 issued from warehouse 4.
  static void IssueSurplusFromWarehouseFour() {
    ChooseExcessWarehouses = [](TExcessIssue& issue) {
      issue.BlankStock = 4;
      return true;
    };
  }
  std::string Cell(int worker, int shift, int dayOfMonth) {
    return Scalar("select coalesce(string_agg(d" + std::to_string(dayOfMonth) +
                  "::text, ','), 'none') from accounts_dep.h_tabel where w_id=" + std::to_string(worker) +
                  " and smena=" + std::to_string(shift) + " and " + OwnMonth() + " and i_type=0");
  }
  static std::string OwnMonth() {
    return "month=" + std::to_string(kOwnMonth) + " and year=" + std::to_string(kOwnYear);
  }
  // The timesheet's non-zero cells of the test's month: worker, shift, day, hours.
  std::string Timesheet(const std::string& source) {
    return Scalar(
        "select coalesce(string_agg(format('%s/%s/%s=%s', w, s, d, h), ' ' order by w, s, d), '') from (" +
        source + ") t where h <> 0");
  }
  // A month grid's rows as "worker:earnings" with the sum of their earnings, and the total under the
  // grid that the sum must come to ("Сделка:" for piecework, "Итого:" for all work).
  struct TGridSums {
    std::string rows;
    String sum, total;
  };
  TGridSums MonthGrid(int kind) {
    TGridSums out;
    WhenModal(
        Form78,
        [&] {
          TDataSet* grid = Form78->CurrentQuery;
          double sum = 0;
          for (grid->First(); !grid->GetEof(); grid->Next()) {
            out.rows += StringToUtf8(grid->FieldByName(u"id")->GetAsString()) + ":" +
                        StringToUtf8(FormatFloat(u"0.00", grid->FieldByName(u"f_price")->GetAsFloat())) + " ";
            sum += grid->FieldByName(u"f_price")->GetAsFloat();
          }
          out.sum = FormatFloat(u"0.00", sum);
          TDBText* total = kind == 0 ? Form78->DBText2 : Form78->DBText1;
          out.total = FormatFloat(u"0.00", total->GetField()->GetAsFloat());
        },
        [&] { Form78->ShowKind(kind, day_); });
    return out;
  }
  std::string StoredTimesheet() {
    return Timesheet(
        "select w_id w, smena s, d, sum((to_jsonb(h) ->> ('d' || d))::int) h from accounts_dep.h_tabel h, "
        "generate_series(1, 31) d where " +
        OwnMonth() + " and i_type=0 group by w_id, smena, d");
  }
  std::string RecordsTimesheet() {
    return Timesheet(
        "select w_id w, smena s, extract(day from data)::int d, sum(time) h from accounts_dep.smena where "
        "data >= " +
        SqlDate(StartOfTheMonth(day_)) + " and data <= " + SqlDate(EndOfTheMonth(day_)) +
        " group by w_id, smena, data");
  }
};

TEST_F(ShiftRecordsTest, SaveEditAndDeleteKeepTheLineAndTheTimesheet) {
  Start("milena");
  // Another client inserts a record at the same moment: the dialog still takes its own id.
  Sql("create function public.kiv_other() returns trigger language plpgsql as $$ begin "
      "insert into accounts_dep.smena(data, smena, w_id, i_id, o_id, time) values (new.data, 3, 12, "
      "new.i_id, "
      "new.o_id, 1); return new; end $$; create trigger kiv_other after insert on accounts_dep.smena for "
      "each row "
      "when (new.w_id = 10) execute function public.kiv_other()");
  const int first = Add(10, u"2,5", 6, day_);
  Sql("drop trigger kiv_other on accounts_dep.smena");
  EXPECT_EQ(Scalar("select id from accounts_dep.smena where w_id=10 and data=" + SqlDate(day_)),
            std::to_string(first));
  EXPECT_EQ(Scalar("select done from mnf_app.app_spec where id=6"), "56.500000");
  EXPECT_EQ(Scalar("select done from mnf_proc_tech.tp_operation where app_spec_id=6 and operation_id=10012"),
            "56.500000");
  EXPECT_EQ(Scalar("select kol_vo || ' ' || cena || ' ' || ok from accounts_dep.smena where id=" +
                   std::to_string(first)),
            "2.500000 " + Scalar("select price from mnf_operation.operation where id=10012") + " no");
  EXPECT_EQ(Cell(10, 1, 15), "6");
  const int second = Add(10, u"1", 4, day_);
  EXPECT_EQ(Cell(10, 1, 15), "10");

  // A line without paint (colour 0, line 6 of the demo data) is still listed; a paint that is no item
  // the database no longer holds.
  OpenJournal(day_, 1);
  // Only this test's two records lie on that day; others would be listed beside them.
  int listed = 0;
  TADOQuery* journal = Form45->ShiftQuery;
  for (journal->First(); !journal->GetEof(); journal->Next()) {
    const int id = journal->FieldByName(u"id")->GetAsInteger();
    if (id == first || id == second) ++listed;
  }
  EXPECT_EQ(listed, 2);
  Locate(Form45->ShiftQuery, u"id", IntToStr(second));

  // The first record moves to worker 11: worker 10's cell keeps only the second record's hours.
  Edit(first, day_, 1, 11, 5);
  EXPECT_EQ(Scalar("select w_id || ' ' || time from accounts_dep.smena where id=" + std::to_string(first)),
            "11 5");
  EXPECT_EQ(Scalar("select w_id || ' ' || time from accounts_dep.smena where id=" + std::to_string(second)),
            "10 4");
  EXPECT_EQ(Cell(10, 1, 15), "4");
  EXPECT_EQ(Cell(11, 1, 15), "5");

  // Deleting: No changes nothing; Yes takes the counters back, and the day's last record leaves the
  // month row with its other days.
  Sql("update accounts_dep.h_tabel set d1 = 3 where w_id = 10 and smena = 1 and " + OwnMonth());
  OpenJournal(day_, 1);
  Locate(Form45->ShiftQuery, u"id", IntToStr(second));
  {
    TDialogRecorder boxes(TDialogAnswer::Button(IDNO));
    Form45->Button3Click(nullptr);
    EXPECT_EQ(boxes.Last().Text, u"Будут удалены все работы по данной номенклатуре!!!");
    EXPECT_EQ(boxes.Last().Caption, u"Удаление");
  }
  EXPECT_EQ(Scalar("select count(*) from accounts_dep.smena where id=" + std::to_string(second)), "1");
  Delete(second, day_, 1);
  EXPECT_EQ(Scalar("select count(*) from accounts_dep.smena where id=" + std::to_string(second)), "0");
  EXPECT_EQ(Scalar("select done from mnf_app.app_spec where id=6"), "56.500000");
  EXPECT_EQ(Cell(10, 1, 15), "0");
  EXPECT_EQ(Cell(10, 1, 1), "3");
}

// The dialog's numbers as their columns hold them: defects above the pieces made, hours beyond a day
// or the column, and pasted text that is no number are refused in Russian with nothing written.
TEST_F(ShiftRecordsTest, TheDialogsNumbersAreRefusedInRussianBeforeAnythingIsWritten) {
  Start("milena");
  const char* const kState =
      "select (select count(*) from accounts_dep.smena) || '/' || (select done from mnf_app.app_spec where "
      "id=6) || '/' || (select count(*) from accounts_dep.h_tabel)";
  const std::string before = Scalar(kState);
  const std::string noNumber = "Здесь нужно число: цифры и одна запятая, например 12,5.";
  const struct {
    const char16_t* quantity;
    const char16_t* hours;
    const char16_t* defects;
    std::string error;
  } cases[] = {
      {u"2", u"8", u"5", "Брака не может быть больше, чем изготовлено: изготовлено 2, брак 5."},
      {u"2", u"99999999999", u"0",
       "Поле «Время». Число слишком большое: здесь можно указать не больше 2147483647."},
      {u"2", u"25", u"0", "Поле «Время». В сутках 24 часа: здесь можно указать не больше 24."},
      {u"2", u"-4", u"0", "Поле «Время». Число не может быть меньше нуля."},
      {u"2", u"8", u"99999999999",
       "Поле «Брак». Число слишком большое: здесь можно указать не больше 2147483647."},
      {u"2", u"8", u"1,5", "Поле «Брак». Здесь нужно целое число."},
      {u"1e5", u"8", u"0", "Поле «Кол-во». " + noNumber},
      {u"INF", u"8", u"0", "Поле «Кол-во». " + noNumber},
      {u"NAN", u"8", u"0", "Поле «Кол-во». " + noNumber},
      {u"1.2.3", u"8", u"0", "Поле «Кол-во». " + noNumber},
      {u"0,0000004", u"8", u"0", "Поле «Кол-во». Количество должно быть больше нуля!"},
      {u"2", u"1e5", u"0", "Поле «Время». " + noNumber},
      {u"2", u"8", u"INF", "Поле «Брак». " + noNumber},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> errors = SaveAfter(kProduct, kLine, 10, c.quantity, [&] {
      Form11->Edit6->SetText(c.hours);
      Form11->Edit4->SetText(c.defects);
    });
    EXPECT_EQ(errors, std::vector<std::string>{c.error}) << StringToUtf8(c.quantity);
    EXPECT_EQ(Scalar(kState), before) << c.error;
  }
  // As many defects as pieces, and a whole day, are taken.
  const std::vector<std::string> errors = SaveAfter(kProduct, kLine, 10, u"2", [] {
    Form11->Edit6->SetText(u"24");
    Form11->Edit4->SetText(u"2");
  });
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(Scalar("select kol_vo::int || '/' || brak || '/' || time from accounts_dep.smena where w_id=10 "
                   "order by id desc limit 1"),
            "2/2/24");
}

// A date typed into the journal's picker is taken whole: the grid takes the focus on Enter, not while
// the date is typed, and from an arrow key's step at once. The lists follow each change.
TEST_F(ShiftRecordsTest, ADateTypedInTheJournalIsTakenWholeAndTheGridTakesTheFocusOnEnter) {
  Start("sys");
  Form45->Show();
  OpenJournal(day_, 1);
  const auto type = [](const String& keys) {
    for (const Char ch : keys) SendChar(Form45->GetActiveControl(), ch);
  };
  const auto listsDay = [] {
    return DateToStr(DataModule6->Smena1->GetParameters()->ParamByName(u"data")->GetValue().AsDateTime());
  };
  Form45->DateT->SetFocus();
  type(u"13");
  EXPECT_EQ(DateToStr(Form45->Day()), u"13.06.2026");
  EXPECT_EQ(Form45->GetActiveControl(), static_cast<TWinControl*>(Form45->DateT));
  SendKey(Form45->GetActiveControl(), VK_RETURN);
  EXPECT_EQ(listsDay(), u"13.06.2026");
  EXPECT_EQ(Form45->GetActiveControl(), static_cast<TWinControl*>(Form45->DBGrid2));
  Form45->DateT->SetFocus();
  SendKey(Form45->GetActiveControl(), VK_DOWN);
  EXPECT_EQ(DateToStr(Form45->Day()), u"12.06.2026");
  EXPECT_EQ(listsDay(), u"12.06.2026");
  EXPECT_EQ(Form45->GetActiveControl(), static_cast<TWinControl*>(Form45->DBGrid2));
  Form45->DateT->SetFocus();
  type(u"05.11.2026");
  EXPECT_EQ(Form45->GetActiveControl(), static_cast<TWinControl*>(Form45->DateT));
  SendKey(Form45->GetActiveControl(), VK_RETURN);
  EXPECT_EQ(DateToStr(Form45->Day()), u"05.11.2026");
  EXPECT_EQ(listsDay(), u"05.11.2026");
  EXPECT_TRUE(DataModule6->Smena1->GetActive());
  EXPECT_EQ(Form45->GetActiveControl(), static_cast<TWinControl*>(Form45->DBGrid2));
}

TEST_F(ShiftRecordsTest, APieceworkRecordWithoutHoursHasItsWorkersRowInTheMonthGrids) {
  Start("milena");
  // Worker 13 has no work this month; the dialog's hours stay at 0.
  ASSERT_EQ(Scalar("select count(*) from accounts_dep.h_tabel where w_id=13"), "0");
  const int id = Add(13, u"4", 0, day_);
  ASSERT_NE(id, 0);
  const std::string earnings = Scalar(
      "select to_char(((kol_vo-brak)*cena)::numeric(10,2), 'FM9999990.00') from accounts_dep.smena "
      "where id=" +
      std::to_string(id));
  ASSERT_NE(earnings, "0.00");
  const std::string row = "13:" + StringToUtf8(StringReplace(Utf8ToString(earnings), u".",
                                                             String(1, FormatSettings.DecimalSeparator), {}));
  // Saved day by day, and the month rebuilt: the worker's row is there and the rows add up to the total.
  for (const bool rebuilt : {false, true}) {
    if (rebuilt) RebuildMonthTimesheet(kOwnMonth, kOwnYear);
    EXPECT_EQ(Cell(13, 1, 15), "0") << "rebuilt " << rebuilt;
    for (const int kind : {0, -1}) {
      const TGridSums grid = MonthGrid(kind);
      EXPECT_NE(grid.rows.find(row + " "), std::string::npos) << kind << ": " << grid.rows;
      EXPECT_EQ(grid.sum, grid.total) << "kind " << kind << ", rebuilt " << rebuilt;
    }
  }
}

TEST_F(ShiftRecordsTest, ARecordAcceptedMeanwhileIsNotSplitByTheBrigadeSave) {
  Start("milena");
  OpenJournal(day_, 1);
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  std::string record, records, id;
  InDialog(
      Form11,
      [&] {
        id = SaveWithMember();
        ASSERT_NE(id, "0");
        ASSERT_EQ(Form11->fio_smena_gds->GetRecordCount(), 1);
        // Another user's session accepts the record and holds it a moment before it commits; the split
        // sent meanwhile waits for it and must then see the record accepted.
        AcceptElsewhereHeld(id);
        record = "select kol_vo || '/' || w_id || '/' || ok from accounts_dep.smena where id=" + id;
        records = "select count(*) from accounts_dep.smena where id_doc_item=" + std::to_string(kLine);
        const std::string before = Scalar(records);
        Form11->Button9Click(nullptr);
        EXPECT_EQ(Scalar(record), "6.000000/10/ok");
        EXPECT_EQ(Scalar(records), before);
      },
      [] { Form45->Button1Click(nullptr); });
  ASSERT_GE(boxes.Count(), 1);
  const String text = boxes.Last().Text;
  // What happened is said: the record was accepted by another user, and nothing was split.
  EXPECT_EQ(StringToUtf8(text),
            "Запись сохранена, но между членами бригады не разделена.\nЗапись журнала смен № " + id +
                " уже принята другим пользователем: между членами бригады она не "
                "разделена. Список обновлён.");
}

TEST_F(ShiftRecordsTest, TheBrigadeIsSplitOrDroppedOnlyOnTheRecordAsTheDialogWroteIt) {
  Start("milena");
  struct Case {
    const char* name;
    std::string meanwhile;  // another user's statement, "$" standing for the record's id
    Char button;            // 's' "Сохранить", 'x' "Выход", 'r' the brigade's "Удалить"
    std::string said;       // the last box; empty when none
    std::string after;      // the record's quantity, its copies and its brigade list
  };
  const std::string changed = "update accounts_dep.smena set kol_vo = 5 where id = $";
  const std::string gone = "delete from accounts_dep.smena where id = $";
  const std::string notSplit =
      "Запись сохранена, но между членами бригады не разделена.\nЗапись изменена или удалена другим "
      "пользователем: запись не "
      "разделена между членами бригады. Список обновлён.";
  const std::string splitOfGone =
      "Запись между членами бригады не разделена.\nЗапись журнала смен № $ удалил другой "
      "пользователь: между членами бригады она не разделена. Список обновлён.";
  const std::string notDropped =
      "Запись изменена или удалена другим пользователем: список бригады не удалён. Список обновлён.";
  // Worker 11, the member, has 17 hours of hourly work that day: with the record's 8 his day would pass 24.
  const std::string fullDay =
      "insert into accounts_dep.fatigue(id_p, id_o, d_date, cnt, id_nom) values (11, 7777, " + SqlDate(day_) +
      ", 17, 5)";
  const std::string dayFull =
      "Запись сохранена, но между членами бригады не разделена.\nЗапись журнала смен № $ сохранена, но между "
      "членами бригады не "
      "разделена: у работника " +
      Scalar("select s_caption from cmn_contractor.person where id = 11") + " за " +
      Scalar("select to_char(" + SqlDate(day_) + "::date, 'DD.MM.YYYY')") +
      " уже записано 17 ч, с этими 8 ч получится 25 ч, больше 24 часов в сутках. Запись осталась целиком за "
      "её работником.";
  const std::string accepted = "select accounts_dep.smena__accept_row_hwo($)";
  const std::string droppedOnAcceptance =
      "Запись журнала смен № $ уже принята другим пользователем: между членами бригады она не разделена, её "
      "список бригады удалён с приёмкой. Список обновлён.";
  const Case cases[] = {
      {"split", "", u's', "", "3.000000/1/0"},
      {"split refused by a member's full day", fullDay, u's', dayFull, "6.000000/0/1"},
      {"split of a record changed meanwhile", changed, u's', notSplit, "5.000000/0/1"},
      {"split of a record deleted meanwhile", gone, u's', splitOfGone, "none/0/0"},
      {"list dropped", "", u'x', "", "6.000000/0/0"},
      {"list of a record changed meanwhile", changed, u'x', notDropped, "5.000000/0/1"},
      {"member taken off the list", "", u'r', "", "6.000000/0/0"},
      // (Last: an accepted record stays.)
      {"list of a record accepted meanwhile", accepted, u'x', droppedOnAcceptance, "6.000000/0/0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenJournal(day_, 1);
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    std::string id;
    InDialog(
        Form11,
        [&] {
          id = SaveWithMember();
          ASSERT_NE(id, "0");
          ASSERT_EQ(Form11->fio_smena_gds->GetRecordCount(), 1);
          if (!c.meanwhile.empty())
            Sql(StringToUtf8(StringReplace(Utf8ToString(c.meanwhile), u"$", Utf8ToString(id), {})));
          if (c.button == u's') Form11->Button9Click(nullptr);
          if (c.button == u'x') Form11->Button2Click(nullptr);
          if (c.button == u'r') {
            Form11->Button8Click(nullptr);
            EXPECT_EQ(Form11->fio_smena_gds->GetRecordCount(), 0);
          }
        },
        [] { Form45->Button1Click(nullptr); });
    if (c.said.empty()) {
      EXPECT_EQ(boxes.Count(), 0);
    } else {
      ASSERT_GE(boxes.Count(), 1);
      EXPECT_EQ(StringToUtf8(boxes.Last().Text),
                StringToUtf8(StringReplace(Utf8ToString(c.said), u"$", Utf8ToString(id), {})));
    }
    EXPECT_EQ(
        Scalar("select coalesce((select kol_vo::text from accounts_dep.smena where id = " + id +
               "), 'none') || '/' || (select count(*) from accounts_dep.smena where id > " + id +
               ") || '/' || (select count(*) from accounts_dep.person_temp where id_smena = " + id + ")"),
        c.after);
    Sql("delete from accounts_dep.person_temp");
    Sql("delete from accounts_dep.fatigue where id_p = 11 and cnt = 17");
    // The case's record and its copies go, their pieces off the line: the worker's day holds 24 hours, the
    // next case's 8 among them, and the line's need the next case's pieces.
    if (!id.empty() && id != "0")
      Sql("select count(accounts_dep.shift_record_delete(id)) from accounts_dep.smena where ok <> 'ok' "
          "and id >= " +
          id);
  }
}

TEST_F(ShiftRecordsTest, TheRecordsOwnWorkerPickedForItsBrigadeIsToldAndNotAdded) {
  Start("milena");
  OpenJournal(day_, 1);
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  std::string id;
  InDialog(
      Form11,
      [&] {
        // The record's worker is 10.
        id = SaveWithMember(u"10");
        ASSERT_NE(id, "0");
        EXPECT_EQ(Form11->fio_smena_gds->GetRecordCount(), 0);
      },
      [] { Form45->Button1Click(nullptr); });
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().Text,
            u"Выбран работник самой записи: в бригаду он не добавляется. Выберите другого работника.");
  EXPECT_EQ(Scalar("select count(*) from accounts_dep.person_temp where id_smena = " + id), "0");
}

TEST_F(ShiftRecordsTest, ABrigadeMemberTheLoginMayNotAddIsToldAsForbiddenOnceTheBrigadeIsReadAgain) {
  Start("milena");
  OpenJournal(day_, 1);
  Sql("revoke execute on function accounts_dep.brigade_add(integer, integer) from kiv_shift");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  // The brigade's rows when the box showed.
  int listed = -1;
  std::string members;
  InDialog(
      Form11,
      [&] {
        FillEntry(10, u"6");
        Form11->Button1Click(nullptr);
        ASSERT_NE(Form11->ShiftRecordId, 0);
        members = "select count(*) from accounts_dep.person_temp where id_smena = " +
                  std::to_string(Form11->ShiftRecordId);
        boxes.Answer([&](const TDialogRequest&) {
          listed = Form11->fio_smena_gds->GetRecordCount();
          return TDialogAnswer::Button(IDOK);
        });
        WhenModal(
            Form5,
            [&] {
              Locate(DataModule6->workers, u"id", u"11");
              Form5->Button2Click(nullptr);
            },
            [&] {
              // Another user adds a member meanwhile: the forbidden write reads the brigade again too.
              Sql("insert into accounts_dep.person_temp(id_smena, id_person) values (" +
                  std::to_string(Form11->ShiftRecordId) + ", 12)");
              AsUserEvent([] { Form11->Button7Click(nullptr); });
              EXPECT_EQ(Form11->fio_smena_gds->GetRecordCount(), 1);
            });
        EXPECT_EQ(Scalar(members), "1");
        Form11->Button2Click(nullptr);
      },
      [] { Form45->Button1Click(nullptr); });
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(listed, 1);
  EXPECT_EQ(boxes.Last().Text,
            u"Работник в бригаду не добавлен.\nНедостаточно прав: сервер базы данных не разрешает вам это "
            u"действие. Ничего не записано.");
}

TEST_F(ShiftRecordsTest, ARecordsSaveTakesItsItemsLocksBeforeItsMonths) {
  Start("milena");
  // The save of a record of line 5 (product 12, whose blank is item 9) locks item 9's stock. Another
  // writer holds item 9's stock and then takes the record's timesheet month, in the order every write
  // takes them: the save waits for it holding neither, and both end.
  const std::string month = std::to_string(kOwnYear * 100 + kOwnMonth);
  HeldElsewhere("select pg_advisory_xact_lock(44, 9)", "select pg_advisory_xact_lock(19, " + month + ")");
  const Variant id =
      QueryValue(DataModule6->ADO_DB,
                 u"select accounts_dep.shift_record_save(5, 10002, 9, cast(:day as date), 1, 1, 0, "
                 u"2, 12, null, null, null)",
                 {{u"day", Variant::FromDate(day_)}});
  WaitHeld();
  EXPECT_EQ(
      Scalar("select o_id || '/' || kol_vo from accounts_dep.smena where id = " + StringToUtf8(VarToStr(id))),
      "10002/1.000000");
}

TEST_F(ShiftRecordsTest, ExitLeavesTheBrigadeListOfARecordOpenedForViewingOrEditing) {
  Start("milena");
  const int id = Add(10, u"3", 4, day_);
  ASSERT_NE(id, 0);
  // Another user is dividing the record: its brigade list is theirs.
  Sql("insert into accounts_dep.person_temp (id_smena, id_person) values (" + std::to_string(id) + ", 11)");
  const std::string list =
      "select count(*) from accounts_dep.person_temp where id_smena = " + std::to_string(id);
  for (const bool viewing : {true, false}) {
    SCOPED_TRACE(viewing ? "viewing" : "editing");
    OpenJournal(day_, 1);
    Locate(Form45->ShiftQuery, u"id", IntToStr(id));
    InDialog(
        Form11, [] { Form11->Button2Click(nullptr); },
        [viewing] {
          if (viewing)
            JournalScreens().ViewRecord();
          else
            Form45->Button2Click(nullptr);
        });
    EXPECT_EQ(Scalar(list), "1");
  }
}

// After a new record's brigade phase, the view of a record opened by the journal's double click leaves
// nothing enabled that writes: the brigade's buttons, "Запись", "Расход ТМЦ".
TEST_F(ShiftRecordsTest, AViewAfterANewRecordsBrigadePhaseWritesNothing) {
  Start("milena");
  Form45->Login = u"milena";
  const int id = Add(10, u"3", 4, day_);
  ASSERT_NE(id, 0);
  OpenJournal(day_, 1);
  Locate(Form45->ShiftQuery, u"id", IntToStr(id));
  const std::string brigade =
      "select count(*) from accounts_dep.person_temp where id_smena = " + std::to_string(id);
  InDialog(
      Form11,
      [&] {
        EXPECT_EQ(Form11->GetTag(), 3);
        const std::pair<const char*, TControl*> writing[] = {
            {"fields", Form11->GroupBox1}, {"Запись", Form11->Button1},   {"Расход ТМЦ", Form11->Button5},
            {"brigade", Form11->DBGrid2},  {"Добавить", Form11->Button7}, {"Удалить", Form11->Button8},
            {"Сохранить", Form11->Button9}};
        for (const auto& [name, control] : writing) EXPECT_FALSE(control->GetEnabled()) << name;
        // Nor does a click that reaches them some other way.
        Form11->Button8Click(nullptr);
        Form11->Button9Click(nullptr);
        Form11->Button2Click(nullptr);
      },
      [] { Form45->DBGrid2DblClick(nullptr); });
  EXPECT_EQ(Scalar(brigade), "0");
  EXPECT_EQ(Scalar("select count(*) from accounts_dep.smena where id > " + std::to_string(id)), "0");
}

// A record saved without the material its step uses is not stuck: the journal's "Изменить" opens it, its
// "Расход ТМЦ" records the material, and a master then accepts it, the material leaving the stock.
TEST_F(ShiftRecordsTest, ARecordSavedWithoutItsMaterialGetsItInItsEditAndIsThenAccepted) {
  Start("milena");
  // The line's step uses 0.35 of bolt 4 a piece, which nothing writes off before it is recorded.
  Sql("update mnf_operation.operation set id_gds_from = 4, f_qty_from = 0.35 where id = 10012");
  const int id = Add(10, u"10", 8, day_);
  ASSERT_NE(id, 0);
  const std::string record = std::to_string(id);
  const std::string bolts = "select sum(count)::numeric(10,2)::text from stk_stocks.stock where id_ii = 4";
  const std::string before = Scalar(bolts);
  EXPECT_TRUE(Form45->Button2->GetVisible());
  EXPECT_TRUE(Form45->Button3->GetVisible());
  OpenJournal(day_, 1);
  Locate(Form45->ShiftQuery, u"id", IntToStr(id));
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  InDialog(
      Form11,
      [&] {
        EXPECT_EQ(Form11->GetTag(), 2);
        EXPECT_TRUE(Form11->Button5->GetEnabled());
        WhenModal(
            Form24,
            [&] {
              SetLookupKey(Form24->LCB_id_gds_use, 4);
              Form24->LCB_id_gds_useCloseUp(nullptr);
              EXPECT_EQ(Form24->Edit7->GetText(), u"3,5");
              Form24->Button1Click(nullptr);
            },
            [] { Form11->Button5Click(nullptr); });
        Form11->Button2Click(nullptr);
      },
      [] { Form45->Button2Click(nullptr); });
  EXPECT_EQ(boxes.Count(), 0);
  EXPECT_EQ(Scalar("select sum(f_qty_use)::text from accounts_dep.smena_gds_use where id_smena = " + record +
                   " and id_gds_use = 4"),
            "3.5");
  Reconnect("zubkova");
  Form45->Login = u"zubkova";
  OpenJournal(day_, 1);
  Locate(Form45->ShiftQuery, u"id", IntToStr(id));
  Form45->Button5Click(nullptr);
  EXPECT_EQ(boxes.Count(), 0);
  EXPECT_EQ(Scalar("select ok from accounts_dep.smena where id = " + record), "ok");
  EXPECT_EQ(Scalar("select (" + before + " - 3.5)::numeric(10,2)::text"), Scalar(bolts));
}

TEST_F(ShiftRecordsTest, ARecordAcceptedMeanwhileIsNotChangedByItsEditSave) {
  Start("milena");
  const int id = Add(10, u"3", 4, day_);
  ASSERT_NE(id, 0);
  const std::string record =
      "select w_id || '/' || time || '/' || ok from accounts_dep.smena where id=" + std::to_string(id);
  OpenJournal(day_, 1);
  Locate(Form45->ShiftQuery, u"id", IntToStr(id));
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  InDialog(
      Form11,
      [&] {
        Form11->WorkerId = 11;
        Form11->Edit6->SetText(u"7");
        AcceptElsewhereHeld(std::to_string(id));
        Form11->Button1Click(nullptr);
        // The journal behind the dialog shows the record as the refusal found it.
        ASSERT_TRUE(Form45->ShiftQuery->Locate(u"id", Variant(id), {}));
        EXPECT_EQ(Trim(Form45->ShiftQuery->FieldByName(u"ok")->GetAsString()), u"ok");
        Form11->Button2Click(nullptr);
      },
      [] { Form45->Button2Click(nullptr); });
  EXPECT_EQ(Scalar(record), "10/4/ok");
  EXPECT_EQ(Cell(10, 1, 15), "4");
  EXPECT_EQ(Cell(11, 1, 15), "none");
  ASSERT_GE(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().Text, u"Запись журнала смен № " + IntToStr(id) +
                                   u" уже принята мастером, изменить её нельзя. Список обновлён.");
}

TEST_F(ShiftRecordsTest, AClickOnAnAcceptedRecordChangesNothingAndTheEditSaysWhy) {
  Start("milena");
  const int id = Add(10, u"3", 4, day_);
  ASSERT_NE(id, 0);
  Sql("update accounts_dep.smena set ok = 'ok' where id = " + std::to_string(id));
  struct Case {
    const char* name;
    void (TForm45::*click)(TObject*);
    const char16_t* told;  // none: the click says nothing
  };
  const Case cases[] = {
      {"edit", &TForm45::Button2Click, u"Запись журнала смен уже принята мастером: изменить её нельзя."},
      {"delete", &TForm45::Button3Click, u"Запись принята мастером: удалить её нельзя."},
      {"accept", &TForm45::Button5Click, u"Запись журнала смен уже принята: принимать её больше нечего."},
  };
  const std::string record =
      "select ok || '/' || kol_vo from accounts_dep.smena where id = " + std::to_string(id);
  const std::string before = Scalar(record);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenJournal(day_, 1);
    Locate(Form45->ShiftQuery, u"id", IntToStr(id));
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    (Form45->*c.click)(nullptr);
    ASSERT_EQ(boxes.Count(), c.told ? 1 : 0);
    if (c.told) {
      EXPECT_EQ(boxes.Last().Text, c.told);
    }
    EXPECT_FALSE(Form11->GetVisible());
    EXPECT_EQ(Scalar(record), before);
  }
}

// Two records alike in every key of the journal's order (product, worker, operation) keep their places by
// their numbers, read from the database and sorted by a column in memory alike, however the table holds
// them: a double click on the row the user remembers reaches the same record after a re-read.
TEST_F(ShiftRecordsTest, TheJournalListsRecordsOfEqualKeysByTheirNumberAfterEveryReRead) {
  Start("milena");
  const int first = Add(10, u"1", 1, day_);
  const int second = Add(10, u"1", 1, day_);
  ASSERT_NE(first, 0);
  ASSERT_NE(second, 0);
  // Written again, the first lies after the second in the table.
  Sql("update accounts_dep.smena set prize = prize where id = " + std::to_string(first));
  const std::string inOrder = std::to_string(first) + " " + std::to_string(second);
  const auto listed = [&] {
    std::string ids;
    TDataSet* list = Form45->ShiftQuery;
    for (list->First(); !list->GetEof(); list->Next()) {
      const int id = IntField(list, u"id");
      if (id == first || id == second) ids += (ids.empty() ? "" : " ") + std::to_string(id);
    }
    return ids;
  };
  OpenJournal(day_, 1);
  EXPECT_EQ(listed(), inOrder);
  Form45->Button8Click(nullptr);
  EXPECT_EQ(listed(), inOrder);
  TDBGridColumns* columns = Form45->DBGrid2->GetColumns();
  for (const char16_t* field : {u"fio", u"marka", u"kol_vo"})
    for (int click = 0; click < 2; ++click)
      for (int i = 0; i < columns->GetCount(); ++i)
        if (columns->GetItem(i)->GetFieldName() == field) {
          Form45->DBGrid2TitleClick(columns->GetItem(i));
          SCOPED_TRACE(StringToUtf8(Form45->ShiftQuery->GetSort()));
          EXPECT_EQ(listed(), inOrder);
          Form45->Button8Click(nullptr);
          EXPECT_EQ(listed(), inOrder);
        }
}

TEST_F(ShiftRecordsTest, AcceptanceNeedsMaterialsAndTheMaterialsDialogCapsItsQuantity) {
  Start("milena");
  // The line's step uses 0.35 of bolt 4 a piece, which nothing writes off before it is recorded.
  Sql("update mnf_operation.operation set id_gds_from = 4, f_qty_from = 0.35 where id = 10012");
  const int id = Add(10, u"10", 8, day_);
  OpenJournal(day_, 1);
  Locate(Form45->ShiftQuery, u"id", IntToStr(id));
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  Form45->Button5Click(nullptr);
  // The acceptance's own refusal, naming the record, told once.
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().Text,
            u"Не заведен расход ТМЦ! Запись журнала смен № " + IntToStr(id) + u" не принята.");
  EXPECT_EQ(Scalar("select ok from accounts_dep.smena where id=" + std::to_string(id)), "no");
  // A master's double click on its row, the mouse's own events on the journal shown: the same refusal, once.
  Start("vesnovskaya");
  Form45->Login = u"vesnovskaya";
  Form45->Show();
  OpenJournal(day_, 1);
  Locate(Form45->ShiftQuery, u"id", IntToStr(id));
  {
    TDialogRecorder master(TDialogAnswer::Button(IDOK));
    const TRect cell = Form45->DBGrid2->CellRect(1, Form45->DBGrid2->GetRow());
    SendDblClick(Form45->DBGrid2, TPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
    Form45->Hide();
    ASSERT_EQ(master.Count(), 1);
    EXPECT_EQ(master.Last().Text, boxes.Last().Text);
  }
  EXPECT_EQ(Scalar("select ok from accounts_dep.smena where id=" + std::to_string(id)), "no");
  Start("milena");
  Form45->Login = u"milena";
  OpenJournal(day_, 1);
  Locate(Form45->ShiftQuery, u"id", IntToStr(id));

  // Material 4: 0.35 per piece, so a norm of 3.5 for the 10 pieces; 1800 free in stock.
  auto consume = [&](const String& typed) {
    Form24->ShiftRecordId = id;
    Form24->ItemId = kProduct;
    Form24->RecordQuantity = u"10";
    OpenWith(Form24->v_cmn_gds_in, {{u"id_smena", id}});
    SetLookupKey(Form24->LCB_id_gds_use, 4);
    Form24->LCB_id_gds_useCloseUp(nullptr);
    Form24->Edit7->SetText(typed);
    Form24->Button1Click(nullptr);
    return Scalar(
        "select coalesce(string_agg(f_qty_use::numeric(10,3)::text, ',' order by id), '') from "
        "accounts_dep.smena_gds_use where id_smena=" +
        std::to_string(id));
  };
  // The norm's question first, then the stock's.
  const String overNorm =
      u"Расход ТМЦ не может быть больше остатка по партии! Расходовать весь остаток по партии?";
  const String overStock = u"Расход ТМЦ не может быть больше партии! Расходовать весь остаток по партии?";
  EXPECT_EQ(consume(u"2"), "2.000");
  boxes.AnswerButton(IDYES);
  EXPECT_EQ(consume(u"3"), "2.000,1.500");
  EXPECT_EQ(boxes.Last().Text, overNorm);
  // The norm is used up: the cap is 0, never below, and nothing is written.
  Sql("insert into accounts_dep.smena_gds_use(id_smena, id_gds_use, f_qty_use) values (" +
      std::to_string(id) + ", 4, 2)");
  boxes.AnswerButton(IDYES);
  EXPECT_EQ(consume(u"1"), "2.000,1.500,2.000");
  EXPECT_EQ(boxes.Last().Text, u"Расход ТМЦ не может быть 0!");
  Sql("delete from accounts_dep.smena_gds_use where id_smena=" + std::to_string(id) +
      "; update stk_stocks.stock set count = 1 where id_ii = 4 and id_stock = 4");
  boxes.AnswerButton(IDYES);
  EXPECT_EQ(consume(u"2"), "1.000");
  EXPECT_EQ(boxes.Last().Text, overStock);

  Form45->Button5Click(nullptr);
  EXPECT_EQ(Scalar("select ok from accounts_dep.smena where id=" + std::to_string(id)), "ok");
}

// A norm of six places (0.123457 bolts a piece, 1.23457 for 10 pieces) is proposed and capped at them, as
// the database checks a use: not rounded to 1.235, past the norm, nor capped at 1.2346.
TEST_F(ShiftRecordsTest, TheMaterialsDialogProposesAndCapsTheNormAtTheDatabasesSixPlaces) {
  Start("milena");
  Sql("update mnf_operation.operation set id_gds_from = 4, f_qty_from = 0.123457 where id = 10012");
  const int id = Add(10, u"10", 8, day_);
  ASSERT_NE(id, 0);
  const auto open = [&] {
    Form24->ShiftRecordId = id;
    Form24->ItemId = kProduct;
    Form24->RecordQuantity = u"10";
    OpenWith(Form24->v_cmn_gds_in, {{u"id_smena", id}});
    SetLookupKey(Form24->LCB_id_gds_use, 4);
    Form24->LCB_id_gds_useCloseUp(nullptr);
  };
  const std::string used =
      "select coalesce(string_agg(f_qty_use::numeric(12,6)::text, ',' order by id), '') from "
      "accounts_dep.smena_gds_use where id_smena=" +
      std::to_string(id);
  TDialogRecorder boxes(TDialogAnswer::Button(IDYES));
  for (const char16_t* typed : {u"1,23457", u"2"}) {
    SCOPED_TRACE(StringToUtf8(typed));
    open();
    EXPECT_EQ(Form24->Edit7->GetText(), u"1,23457");
    Form24->Edit7->SetText(typed);
    Form24->Button1Click(nullptr);
    EXPECT_EQ(Scalar(used), "1.234570");
    open();
    EXPECT_EQ(Form24->Edit7->GetText(), u"0");
    Sql("delete from accounts_dep.smena_gds_use where id_smena=" + std::to_string(id) + " and not b_taken");
  }
  // Only the cap's question was asked, never a refusal.
  for (const TDialogRequest& r : boxes.Requests())
    EXPECT_EQ(r.Text,
              u"Расход ТМЦ не может быть больше остатка по партии! Расходовать весь остаток по партии?");
}

TEST_F(ShiftRecordsTest, MaterialsAnotherUserSavedForTheRecordMeanwhileRefuseTheSaveAndTheFormReadsAgain) {
  Start("milena");
  Sql("update mnf_operation.operation set id_gds_from = 4, f_qty_from = 0.35 where id = 10012");
  const int id = Add(10, u"10", 8, day_);
  ASSERT_NE(id, 0);
  const std::string record = std::to_string(id);
  // Material 4: 0.35 per piece, a norm of 3.5 for the 10 pieces of the line's step. Another user saves
  // 0.5 of it for the record while this save waits for the record.
  Form24->ShiftRecordId = id;
  Form24->ItemId = kProduct;
  Form24->RecordQuantity = u"10";
  OpenWith(Form24->v_cmn_gds_in, {{u"id_smena", id}});
  SetLookupKey(Form24->LCB_id_gds_use, 4);
  Form24->LCB_id_gds_useCloseUp(nullptr);
  ASSERT_EQ(Form24->Edit7->GetText(), u"3,5");
  Form24->Edit7->SetText(u"2");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  HeldElsewhere("select 1 from accounts_dep.smena where id = " + record + " for update",
                "insert into accounts_dep.smena_gds_use(id_smena, id_gds_use, f_qty_use) values (" + record +
                    ", 4, 0.5)");
  AsUserEvent([] { Form24->Button1Click(nullptr); });
  WaitHeld();
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().Text, u"Расход этого ТМЦ по записи журнала смен № " + IntToStr(id) +
                                   u" записал другой пользователь: расход не записан.");
  EXPECT_EQ(Form24->Edit7->GetText(), u"3");
  EXPECT_EQ(Scalar("select string_agg(f_qty_use::numeric(10,3)::text, ',') from accounts_dep.smena_gds_use "
                   "where id_smena = " +
                   record),
            "0.500");
}

TEST_F(ShiftRecordsTest, AConnectionLostInTheMiddleOfASaveLeavesTheDatabaseAsItWas) {
  Start("milena");
  // The server session ends while the timesheet cell is written, after the counters and the record. The
  // cell is written with its owner's rights, which may not end another role's session: the superuser's do.
  Sql("create function public.kiv_kill() returns trigger language plpgsql security definer as $$ begin "
      "if new.w_id = 11 then perform pg_terminate_backend(pg_backend_pid()); end if; return new; end $$; "
      "create trigger kiv_kill before insert or update on accounts_dep.h_tabel for each row execute function "
      "public.kiv_kill()");
  const std::string state =
      "select (select done from mnf_app.app_spec where id=6) || ' ' || (select done from "
      "mnf_proc_tech.tp_operation where app_spec_id=6 and operation_id=10012) || ' ' || (select count(*) "
      "from "
      "accounts_dep.smena) || ' ' || (select count(*) from accounts_dep.h_tabel) || ' ' || (select "
      "string_agg(count || '/' || reserve, ',' order by id) from stk_stocks.stock)";
  const std::string before = Scalar(state);
  // Told in the one box of a refused write, the dialog left open on what was typed.
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  EXPECT_EQ(SaveRaising(11, u"3"), "");
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().Text.rfind(u"Связь с сервером базы данных потеряна", 0), 0u)
      << StringToUtf8(boxes.Last().Text);
  EXPECT_EQ(Form11->ShiftRecordId, 0);
  EXPECT_EQ(Scalar(state), before);
}

// What the save asks of the database it asks under its locks, whatever the dialog listed: a line of the
// product that went into production after the dialog showed line 6 alone forbids the excess, and a worker
// the personnel list no longer offers is refused. Pieces are taken at the record's six places: 46,0000004
// against a need of 46 is the need, saved with no excess asked.
TEST_F(ShiftRecordsTest, TheSaveAsksTheDatabaseWhatTheDialogShowedAndTakesThePiecesAtItsPlaces) {
  Start("milena");
  int chosen = 0;
  std::string other;
  auto unset = MakeScopeExit([] { ChooseExcessWarehouses = nullptr; });
  // Another line of the product taken into production while the issue form was open: the save sees it.
  ChooseExcessWarehouses = [&](TExcessIssue& issue) {
    ++chosen;
    issue.BlankStock = 4;
    other = Scalar(
        "insert into mnf_app.app_spec (id_app_doc, id_ii, id_ral, id_gds, cnt, state, accept) "
        "values (3, 15, 0, 1, 2, 2, true) returning id");
    return true;
  };
  const char* const kState =
      "select (select count(*) from accounts_dep.smena) || '/' || (select done from mnf_app.app_spec where "
      "id=6) || '/' || (select count(*) from stk_stocks.spec_out)";
  const std::string before = Scalar(kState);
  const std::vector<std::string> excess = SaveAfter(kProduct, kLine, 10, u"50", [] {});
  EXPECT_EQ(excess,
            std::vector<std::string>{
                "Указано кол-во изделий больше требуемого и есть невыполненные заявки. Необходимо "
                "выполнить все заявки: в производстве ещё строка № " +
                other + " заявки № 3 от " +
                Scalar("select to_char(d_date, 'DD.MM.YYYY') from mnf_app.app_doc where id=3") + " — " +
                Scalar("select trim(marka) from cmn_inventory_items.inventory_items where id=15") +
                ", осталось изготовить 2 шт. Запись не сохранена."});
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(Scalar(kState), before);
  Sql("delete from mnf_app.app_spec where id = " + other);
  // The operation's price changed by another user after the dialog showed it: no record at either.
  EXPECT_EQ(
      SaveAfter(kProduct, kLine, 10, u"1",
                [this] { Sql("update mnf_operation.operation set price = 3 where id = 10012"); }),
      std::vector<std::string>{
          "Цена операции — 3, а не 2,5: запись по другой цене не сохраняется. Выберите строку заново."});
  EXPECT_EQ(Scalar(kState), before);
  Sql("update mnf_operation.operation set price = 2.5 where id = 10012");
  EXPECT_EQ(SaveAfter(kProduct, kLine, 14, u"1", [] {}),
            std::vector<std::string>{"«Фёдоров Виктор Ильич» (№ 14) не числится среди работников в списке "
                                     "персонала: запись не сохранена. Выберите работника из списка."});
  EXPECT_EQ(Scalar(kState), before);
  const std::vector<std::string> errors = SaveAfter(kProduct, kLine, 10, u"46,0000004", [] {});
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(
      Scalar("select s.kol_vo || '/' || s.cena || '/' || (select count(*) from accounts_dep.smena_surplus x "
             "where x.id_smena = s.id) from accounts_dep.smena s order by s.id desc limit 1"),
      "46.000000/2.5000/0");
}

// The price boxes show what "Запись" writes, whenever another user changes the step's price: changed before
// the line is chosen, the boxes show it at once; changed after they showed it, the save is refused, the
// boxes show the new price at once, and a price changed again after that is refused again, never written.
TEST_F(ShiftRecordsTest, ThePriceShownIsThePriceWrittenWhateverAnotherUserChangesMeanwhile) {
  Start("milena");
  OpenJournal(day_, 1);
  const auto price = [this](const char* p) {
    Sql(std::string("update mnf_operation.operation set price = ") + p + " where id = 10012");
  };
  const auto shown = [] {
    return StringToUtf8(Form11->Edit7->GetText() + u"/" + Form11->Edit8->GetText() + u"/" +
                        Form11->Edit5->GetText());
  };
  const char* const kRecords = "select count(*) from accounts_dep.smena";
  const std::string before = Scalar(kRecords);
  std::string atTheClick;
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  InDialog(
      Form11,
      [&] {
        ChooseLine();
        EXPECT_EQ(shown(), "2,5/2,5/115");  // the line's 46 pieces at the step's price
        Form11->Edit3->SetText(u"4");
        Form11->Edit3Exit(nullptr);
        EXPECT_EQ(shown(), "2,5/2,5/10");
        Form11->Edit1->SetText(u"работник");
        Form11->WorkerId = 10;
        // Changed after it was shown: refused, and shown at once.
        price("3");
        Form11->Button1Click(nullptr);
        EXPECT_EQ(Form11->ShiftRecordId, 0);
        EXPECT_EQ(shown(), "3/3/12");
        // The line chosen again, as the box says; the price changes once more before "Запись".
        ChooseLine();
        EXPECT_EQ(shown(), "3/3/138");
        Form11->Edit1->SetText(u"работник");
        Form11->WorkerId = 10;
        Form11->Edit3->SetText(u"4");
        Form11->Edit3Exit(nullptr);
        price("3.5");
        Form11->Button1Click(nullptr);
        EXPECT_EQ(Form11->ShiftRecordId, 0);
        EXPECT_EQ(Scalar(kRecords), before);
        // Changed before the line is chosen: the new price is shown before anything is typed, and "Запись"
        // pressed at once writes what is shown.
        price("4");
        ChooseLine();
        Form11->Edit1->SetText(u"работник");
        Form11->WorkerId = 10;
        atTheClick = shown();
        Form11->Button1Click(nullptr);
        EXPECT_NE(Form11->ShiftRecordId, 0);
        if (Form11->ShiftRecordId != 0) Form11->Button2Click(nullptr);
      },
      [] { Form45->Button1Click(nullptr); });
  std::vector<std::string> said;
  for (const TDialogRequest& r : boxes.Requests()) said.push_back(StringToUtf8(r.Text));
  EXPECT_EQ(
      said,
      (std::vector<std::string>{
          "Цена операции — 3, а не 2,5: запись по другой цене не сохраняется. Выберите строку заново.",
          "Цена операции — 3,5, а не 3: запись по другой цене не сохраняется. Выберите строку заново."}));
  EXPECT_EQ(atTheClick, "4/4/184");
  EXPECT_EQ(Scalar("select kol_vo || '/' || cena from accounts_dep.smena order by id desc limit 1"),
            "46.000000/4.0000");
  // Opened for editing after a line at another price was shown, the record shows its own.
  const std::string id = Scalar("select max(id) from accounts_dep.smena");
  InDialog(
      Form11,
      [&] {
        ChooseLine(12, 5);
        ASSERT_EQ(StringToUtf8(Form11->Edit7->GetText()), "12");
        Form11->Button2Click(nullptr);
      },
      [] { Form45->Button1Click(nullptr); });
  OpenJournal(day_, 1);
  ASSERT_TRUE(Form45->ShiftQuery->Locate(u"id", Utf8ToString(id), {}));
  InDialog(
      Form11,
      [&] {
        EXPECT_EQ(shown(), "4/4/184");
        Form11->Button2Click(nullptr);
      },
      [] { Form45->Button2Click(nullptr); });
}

// Pieces beyond the line's need while another line of the product is in production: the refusal names that
// line, its request and product, and says nothing was saved, whether the dialog's list held that line or it
// was taken into production after the list was read: the database is asked, not the list. No question is
// asked, no issue form shown.
TEST_F(ShiftRecordsTest, AnExcessBesideALineInProductionNamesThatLineAndSavesNothing) {
  Start("milena");
  int chosen = 0;
  auto unset = MakeScopeExit([] { ChooseExcessWarehouses = nullptr; });
  ChooseExcessWarehouses = [&](TExcessIssue&) {
    ++chosen;
    return false;
  };
  const char* const kState =
      "select (select count(*) from accounts_dep.smena) || '/' || (select done from mnf_app.app_spec where "
      "id=6) || '/' || (select count(*) from stk_stocks.spec_out)";
  const std::string before = Scalar(kState);
  const auto other = [this] {
    return Scalar(
        "insert into mnf_app.app_spec (id_app_doc, id_ii, id_ral, id_gds, cnt, done, state, accept) values "
        "(3, 15, "
        "0, 1, 5, 2, 2, true) returning id");
  };
  const auto refusal = [this](const std::string& line) {
    return "Указано кол-во изделий больше требуемого и есть невыполненные заявки. Необходимо выполнить все "
           "заявки: в производстве ещё строка № " +
           line + " заявки № 3 от " +
           Scalar("select to_char(d_date, 'DD.MM.YYYY') from mnf_app.app_doc where id=3") + " — " +
           Scalar("select trim(marka) from cmn_inventory_items.inventory_items where id=15") +
           ", осталось изготовить 3 шт. Запись не сохранена.";
  };
  // (Taken into production while the issue form was open, the save refuses it in the same words:
  // TheSaveAsksTheDatabaseWhatTheDialogShowedAndTakesThePiecesAtItsPlaces.)
  for (const bool inTheList : {true, false}) {
    SCOPED_TRACE(inTheList ? "in the dialog's list" : "taken into production after the list was read");
    std::string line;
    if (inTheList) line = other();
    const std::vector<std::string> said = SaveAfter(kProduct, kLine, 10, u"50", [&] {
      if (!inTheList) line = other();
    });
    EXPECT_EQ(said, std::vector<std::string>{refusal(line)});
    EXPECT_EQ(Scalar(kState), before);
    Sql("delete from mnf_app.app_spec where id = " + line);
  }
  EXPECT_EQ(chosen, 0);
}

// The blanks of a surplus are the product rounded once, as the write-off takes them: 10 pieces past line 6's
// need at 0.12344 and at 0.12346 of blank 1 a piece are shown, issued and written off alike, nothing taken
// from free stock and nothing left held.
TEST_F(ShiftRecordsTest, ASurplusIsIssuedWhatItsSaveWritesOffToTheLastDecimal) {
  Start("milena");
  double shown = 0;
  auto unset = MakeScopeExit([] { ChooseExcessWarehouses = nullptr; });
  ChooseExcessWarehouses = [&](TExcessIssue& issue) {
    shown = std::round(issue.Blanks() * 1e4) / 1e4;
    issue.BlankStock = 4;
    return true;
  };
  for (const char* massa : {"0.12344", "0.12346"}) {
    SCOPED_TRACE(massa);
    Sql(std::string("update cmn_inventory_items.inventory_items set massa = ") + massa + " where id = 15");
    const std::string need = Scalar("select (cnt - done)::numeric(20,0) from mnf_app.app_spec where id = 6");
    const std::vector<std::string> errors =
        SaveAfter(kProduct, kLine, 10, Utf8ToString(std::to_string(std::stoi(need) + 10)), [] {});
    ASSERT_TRUE(errors.empty()) << errors.front();
    const std::string blanks = Scalar(std::string("select trim_scale(round(") + massa + " * 10, 4))");
    EXPECT_DOUBLE_EQ(shown, std::stod(blanks));
    EXPECT_EQ(
        Scalar("select trim_scale(so.cnt_gds) || ' ' || (select trim_scale(sum(w.qty)) from "
               "accounts_dep.smena_write_off w where w.id_smena = x.id_smena and w.id_line = x.id_line) || "
               "' ' || (select trim_scale(coalesce(sum(w.qty), 0)) from accounts_dep.smena_write_off w "
               "where w.id_smena = x.id_smena and not w.from_hold) || ' ' || trim_scale(so.held) from "
               "accounts_dep.smena_surplus x join stk_stocks.spec_out so on so.id_app_spec = x.id_line and "
               "so.id_gds = 1 where x.id_smena = (select max(id) from accounts_dep.smena)"),
        blanks + " " + blanks + " 0 0");
    Sql("select accounts_dep.shift_record_delete((select max(id) from accounts_dep.smena))");
  }
}

TEST_F(ShiftRecordsTest, ASurplusIsIssuedToANewLineInTheSaveOrNotAtAll) {
  Start("milena");
  // Line 6 needs 46 more; its product takes 0.35 of blank 1 a piece, of which warehouse 4 has 50 free.
  const std::string state =
      "select (select string_agg(id || ':' || cnt || '/' || done || '/' || state, ',' order by id) from "
      "mnf_app.app_spec) || ' ' || (select count(*) from stk_stocks.spec_out) || ' ' || (select "
      "string_agg(count || '/' || reserve, ',' order by id) from stk_stocks.stock) || ' ' || (select "
      "count(*) "
      "from accounts_dep.smena)";
  const std::string before = Scalar(state);
  int chosen = 0;
  bool choose = true;
  auto unset = MakeScopeExit([] { ChooseExcessWarehouses = nullptr; });
  ChooseExcessWarehouses = [&](TExcessIssue& issue) {
    ++chosen;
    EXPECT_EQ(issue.Blank, 1);
    EXPECT_DOUBLE_EQ(issue.Blanks(), issue.Surplus * 0.35);
    issue.BlankStock = 4;
    return choose;
  };
  {
    // A surplus whose blanks round to nothing at the four places an issue line keeps: refused in words
    // before any choice, nothing written.
    TDialogRecorder boxes;
    boxes.AnswerButton(IDYES).AnswerButton(IDOK);
    EXPECT_EQ(SaveRaising(10, u"46,0001"), "");
    EXPECT_EQ(boxes.Last().Text, u"Потребность ТМЦ не может быть 0");
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(Scalar(state), before);
  }
  {
    // More blanks than are free: refused before any choice, nothing written.
    TDialogRecorder boxes;
    boxes.AnswerButton(IDYES).AnswerButton(IDOK).AnswerButton(IDYES);
    EXPECT_EQ(SaveRaising(10, u"200"), "");
    EXPECT_EQ(boxes.Last().Text, u"Заготовок на складе недостаточно!");
    EXPECT_EQ(chosen, 0);
    // The issue form closed without an issue: nothing written.
    choose = false;
    EXPECT_EQ(SaveRaising(10, u"50"), "");
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(Scalar(state), before);
  }
  {
    // The save failing after the issue takes the issue back with it.
    Sql("create function public.kiv_fail() returns trigger language plpgsql as $$ begin raise exception "
        "'сбой'; end $$; create trigger kiv_fail before insert or update on accounts_dep.h_tabel for each "
        "row when (new.w_id = 11) execute function public.kiv_fail()");
    choose = true;
    TDialogRecorder boxes(TDialogAnswer::Button(IDYES));
    EXPECT_NE(SaveRaising(11, u"50"), "");
    EXPECT_EQ(Scalar(state), before);
    Sql("drop trigger kiv_fail on accounts_dep.h_tabel");
  }
  TDialogRecorder boxes(TDialogAnswer::Button(IDYES));
  EXPECT_EQ(SaveRaising(10, u"50"), "");
  EXPECT_EQ(boxes.Last().Text, u"Указано больше требуемого кол-во изделий, списать МТР со склада?");
  const std::string excess = std::to_string(Form11->ExcessSpecId);
  EXPECT_NE(Form11->ExcessSpecId, 0);
  EXPECT_EQ(Form11->ExcessQty, 4);
  // The line gets exactly its need and the new line the surplus, both through the last step: done.
  EXPECT_EQ(Scalar("select cnt || '/' || done || '/' || state from mnf_app.app_spec where id=6"),
            "100.000000/100.000000/3");
  EXPECT_EQ(Scalar("select id_ii || ' ' || id_app_doc || ' ' || cnt || '/' || done || '/' || state || ' ' || "
                   "accept || ' ' || gds_price from mnf_app.app_spec where id=" +
                   excess),
            "15 3 4.000000/4.000000/3 true " +
                Scalar("select (1.4 * price)::t_money from stk_stocks.stock where id_ii=1 and id_stock=4"));
  EXPECT_EQ(Scalar("select done from mnf_proc_tech.tp_operation where app_spec_id=" + excess +
                   " and operation_id=10012"),
            "4.000000");
  // The second and last step of the route: no step left on the new line draws its blanks, so they go
  // with the surplus pieces in the save, nothing left reserved.
  EXPECT_EQ(Scalar("select id_gds || ' ' || cnt_gds || ' ' || accept || ' ' || id_stock || ' ' || id_app_doc "
                   "|| ' ' || held from stk_stocks.spec_out where id_app_spec=" +
                   excess),
            "1 1.4000 true 4 3 0.000000");
  EXPECT_EQ(Scalar("select count || '/' || reserve from stk_stocks.stock where id_ii=1 and id_stock=4"),
            "48.600000/0.000000");
}

// A surplus leaves reserved only what a step still ahead of its new line draws: made at line 5's second
// step of four, its blanks go at once, its paint waits for the painting, which takes it. Once each line
// has been painted nothing of either stays reserved.
TEST_F(ShiftRecordsTest, ASurplusKeepsReservedOnlyWhatAStepStillAheadDraws) {
  Start("milena");
  // Line 5 (product 12 in paint 6) needs 2 more at its second step; a piece takes 4 of blank 9 (26 free in
  // warehouse 5) and 1.2 of paint 6 (warehouse 4: 33.6, of which line 5 holds 9.6).
  auto unset = MakeScopeExit([] { ChooseExcessWarehouses = nullptr; });
  ChooseExcessWarehouses = [](TExcessIssue& issue) {
    issue.BlankStock = 5;
    issue.PaintStock = 4;
    return true;
  };
  const std::string rows =
      "select string_agg(count || '/' || reserve, ' ' order by id) from stk_stocks.stock where id_ii in (6, "
      "9)";
  EXPECT_EQ(SaveAfter(12, 5, 10, u"3", [] {}), std::vector<std::string>());
  ASSERT_NE(Form11->ExcessSpecId, 0);
  const int excess = Form11->ExcessSpecId;
  const std::string held =
      "select string_agg(id_gds || ':' || held, ' ' order by id_gds) from stk_stocks.spec_out "
      "where id_app_spec=" +
      std::to_string(excess);
  EXPECT_EQ(Scalar(held), "6:1.200000 9:0.000000");
  EXPECT_EQ(Scalar(rows), "33.600000/10.800000 22.000000/0.000000");
  // The new line's painting, then the line's own.
  EXPECT_EQ(SaveAfter(12, excess, 11, u"1", [] {}), std::vector<std::string>());
  EXPECT_EQ(Scalar(held), "6:0.000000 9:0.000000");
  EXPECT_EQ(SaveAfter(12, 5, 10, u"8", [] {}), std::vector<std::string>());
  EXPECT_EQ(Scalar(rows), "22.800000/0.000000 22.000000/0.000000");
  // Every row's reserve is what the lines hold on it, as the database's own check finds too.
  EXPECT_EQ(Scalar("select count(*) from stk_stocks.stock s where s.reserve <> coalesce((select sum(h.qty) "
                   "from stk_stocks.spec_out_hold h where h.id_row = s.id), 0)"),
            "0");
  EXPECT_EQ(Scalar("select count(*) from (select stk_stocks.check_reserve_as_held()) c"), "1");
}

TEST_F(ShiftRecordsTest, ARebuiltMonthIsWhatTheDayByDayWorkWrote) {
  Start("milena");
  RebuildMonthTimesheet(kOwnMonth, kOwnYear);
  ASSERT_EQ(StoredTimesheet(), RecordsTimesheet());
  struct TRecord {
    int id, worker, shift;
    TDateTime day;
  };
  std::vector<TRecord> records;
  std::mt19937 random(20261214);
  auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
  for (int step = 0; step < 24; ++step) {
    const int what = records.empty() ? 0 : pick(0, 2);
    if (what == 0) {
      const int worker = pick(7, 11), shift = pick(1, 4);
      const TDateTime day = EncodeDate(kOwnYear, kOwnMonth, pick(12, 16));
      records.push_back({Add(worker, u"0,5", pick(1, 9), day, shift), worker, shift, day});
    } else {
      const size_t i = pick(0, static_cast<int>(records.size()) - 1);
      if (what == 1) {
        records[i].worker = pick(7, 11);
        Edit(records[i].id, records[i].day, records[i].shift, records[i].worker, pick(0, 9));
      } else {
        Delete(records[i].id, records[i].day, records[i].shift);
        records.erase(records.begin() + i);
      }
    }
    ASSERT_EQ(StoredTimesheet(), RecordsTimesheet()) << "after step " << step;
  }
  const std::string dayByDay = StoredTimesheet();
  RebuildMonthTimesheet(kOwnMonth, kOwnYear);
  EXPECT_EQ(StoredTimesheet(), dayByDay);
  // The line counts exactly the pieces of the records left.
  EXPECT_EQ(Scalar("select done from mnf_app.app_spec where id=6"),
            Scalar("select (54 + 0.5 * " + std::to_string(records.size()) + ")::numeric(28,6)"));
}

TEST_F(ShiftRecordsTest, TheIssueFormChoosesTheWarehousesOfASurplusOrCancelsTheSave) {
  Start("milena");
  // Line 6 painted with paint 5 (0.1 a piece); warehouse 5 holds too few blanks and too little paint
  // for a surplus of 4 (1.4 blanks, 0.4 paint) though all warehouses together hold enough.
  Sql("update cmn_inventory_items.inventory_items set ral_cons=0.1 where id=15; update mnf_app.app_spec set "
      "id_ral=5 where id=6; insert into stk_stocks.stock (id_stock, id_ii, id_ral, count, reserve, price, "
      "job_price, gds_price, ral_price) values (5, 1, 0, 1, 0, 2000, 0, 0, 0), (5, 5, 0, 0.2, 0, 500, 0, 0, "
      "0)");
  const std::string state =
      "select (select string_agg(id || ':' || cnt || '/' || done || '/' || state, ',' order by id) from "
      "mnf_app.app_spec) || ' ' || (select count(*) from stk_stocks.spec_out) || ' ' || (select "
      "string_agg(count || '/' || reserve, ',' order by id_stock, id_ii) from stk_stocks.stock) || ' ' || "
      "(select count(*) from accounts_dep.smena)";
  const std::string before = Scalar(state);
  // "Запись" of 50 pieces, "Да" to the surplus question, then the issue form.
  auto save = [&](const std::function<void()>& onForm) {
    OpenJournal(day_, 1);
    bool shown = false;
    InDialog(
        Form11,
        [&] {
          FillEntry(10, u"50");
          shown = WhenModal(Form72, onForm, [] { Form11->Button1Click(nullptr); });
        },
        [] { Form45->Button1Click(nullptr); });
    EXPECT_TRUE(shown);
  };
  // "Да" to the question of each save, then the four refusals.
  TDialogRecorder boxes;
  boxes.AnswerButton(IDYES).AnswerButton(IDYES);
  for (int i = 0; i < 4; ++i) boxes.AnswerButton(IDOK);
  save([&] {
    EXPECT_EQ(Form72->Edit1->GetText(), u"4");
    EXPECT_FALSE(Form72->Edit1->GetEnabled());
    EXPECT_EQ(Form72->Label5->GetCaption(), FloatToStr(1.4));
    EXPECT_TRUE(Form72->cb_ral_stock->GetEnabled());
    EXPECT_EQ(Form72->Stock->GetRecordCount(), 2);
    EXPECT_EQ(Form72->ral_stock->GetRecordCount(), 2);
    Form72->Button2Click(nullptr);
  });
  EXPECT_EQ(Form11->ShiftRecordId, 0);
  EXPECT_EQ(Scalar(state), before);

  save([&] {
    // Each refusal leaves the form open for another choice.
    const std::pair<std::function<void()>, const char16_t*> refusals[] = {
        {[] {}, u"Все поля должны быть заполнены!"},
        {[] { SetLookupKey(Form72->cb_stock, 4); }, u"Все поля должны быть заполнены!"},
        {[] {
           SetLookupKey(Form72->cb_stock, 5);
           SetLookupKey(Form72->cb_ral_stock, 4);
         },
         u"Недостаточно ТМЦ!"},
        {[] {
           SetLookupKey(Form72->cb_stock, 4);
           SetLookupKey(Form72->cb_ral_stock, 5);
         },
         u"Недостаточно краски!"},
    };
    for (const auto& [choose, error] : refusals) {
      choose();
      Form72->Button1Click(nullptr);
      EXPECT_EQ(boxes.Last().Text, error);
      EXPECT_TRUE(Form72->IsModal());
    }
    SetLookupKey(Form72->cb_ral_stock, 4);
    Form72->Button1Click(nullptr);
    EXPECT_EQ(Form72->GetModalResult(), mrOk);
  });
  const std::string excess = std::to_string(Form11->ExcessSpecId);
  EXPECT_NE(Form11->ShiftRecordId, 0);
  EXPECT_EQ(
      Scalar("select string_agg(id_gds || ' ' || cnt_gds || ' ' || accept || ' ' || id_stock, ', ' order "
             "by id_gds) from stk_stocks.spec_out where id_app_spec=" +
             excess),
      "1 1.4000 true 4, 5 0.4000 true 4");
  // The surplus pieces passed the line's first step: their blanks go with the save. The route has no
  // painting step: the paint stays held by the surplus line (given up with its posting or its record's
  // delete), not written off for work no step did.
  EXPECT_EQ(Scalar("select string_agg(id_stock || '/' || id_ii || '=' || reserve, ' ' order by id_stock, "
                   "id_ii) from stk_stocks.stock where id_ii in (1, 5)"),
            "4/1=0.000000 4/5=10.000000 5/1=0.000000 5/5=0.000000");
}

TEST_F(ShiftRecordsTest, ASurplusIsReservedOverTheRowsOfItsWarehouseAtThePriceOfWhatEachGave) {
  Start("milena");
  // Warehouse 4 holds blank 1 in two rows, 1 at 2000 and 2 at 3000: 3 free together, none alone
  // enough for the 1.4 a surplus of 4 pieces takes. The reserve fills the first row, then 0.4 of the
  // second; the price is (2000*1 + 3000*0.4)/1.4 = 2285.7143, and the line's materials cost the 3200
  // the reserved blanks are worth.
  Sql("update stk_stocks.stock set count=1, price=2000 where id_stock=4 and id_ii=1; insert into "
      "stk_stocks.stock(id_stock, id_ii, count, reserve, price) values (4, 1, 2, 0, 3000)");
  auto unset = MakeScopeExit([] { ChooseExcessWarehouses = nullptr; });
  ChooseExcessWarehouses = [](TExcessIssue& issue) {
    issue.BlankStock = 4;
    return true;
  };
  EXPECT_EQ(SaveAfter(kProduct, kLine, 10, u"50", [] {}), std::vector<std::string>());
  ASSERT_NE(Form11->ExcessSpecId, 0);
  const std::string excess = std::to_string(Form11->ExcessSpecId);
  // Written off with the surplus pieces from the rows that held it.
  EXPECT_EQ(Scalar("select string_agg(count || '/' || reserve, ';' order by id) from stk_stocks.stock where "
                   "id_stock=4 and id_ii=1"),
            "0.000000/0.000000;1.600000/0.000000");
  EXPECT_EQ(Scalar("select cnt_gds || '/' || price from stk_stocks.spec_out where id_app_spec=" + excess),
            "1.4000/2285.7143");
  EXPECT_EQ(Scalar("select gds_price from mnf_app.app_spec where id=" + excess), "3200.0000");
}

TEST_F(ShiftRecordsTest, ASurplusReservesExactlyWhatItsIssueLineHolds) {
  Start("milena");
  // Line 6 needs 46 more; a surplus of 0.0003 pieces takes 0.35 * 0.0003 = 0.000105 of blank 1, which
  // the issue line keeps as 0.0001: the stock gives the same 0.0001, the reserve whole again after it.
  auto unset = MakeScopeExit([] { ChooseExcessWarehouses = nullptr; });
  ChooseExcessWarehouses = [](TExcessIssue& issue) {
    issue.BlankStock = 4;
    return true;
  };
  const std::string before =
      Scalar("select sum(count) || '/' || sum(reserve) from stk_stocks.stock where id_stock=4 and id_ii=1");
  EXPECT_EQ(SaveAfter(kProduct, kLine, 10, u"46,0003", [] {}), std::vector<std::string>());
  ASSERT_NE(Form11->ExcessSpecId, 0);
  const std::string excess = std::to_string(Form11->ExcessSpecId);
  EXPECT_EQ(Scalar("select cnt_gds from stk_stocks.spec_out where id_app_spec=" + excess), "0.0001");
  EXPECT_EQ(Scalar("select (sum(count) + 0.0001) || '/' || sum(reserve) from stk_stocks.stock where "
                   "id_stock=4 and id_ii=1"),
            before);
}

TEST_F(ShiftRecordsTest, ASurplusWhoseBlanksAnotherUserReservedMeanwhileIsRefusedAndNothingIsWritten) {
  Start("milena");
  // Warehouse 4 has 50 of blank 1 free when the warehouse is chosen; another user's issue then leaves
  // 1 of them, less than the 1.4 of a surplus of 4.
  const std::string state =
      "select (select string_agg(id || ':' || cnt || '/' || done || '/' || state, ',' order by id) from "
      "mnf_app.app_spec) || ' ' || (select count(*) from stk_stocks.spec_out) || ' ' || (select "
      "string_agg(count || '/' || reserve, ',' order by id) from stk_stocks.stock) || ' ' || (select "
      "count(*) from accounts_dep.smena)";
  auto unset = MakeScopeExit([] { ChooseExcessWarehouses = nullptr; });
  std::string before;
  ChooseExcessWarehouses = [&](TExcessIssue& issue) {
    issue.BlankStock = 4;
    Sql("update stk_stocks.stock set reserve=count-1 where id_stock=4 and id_ii=1");
    before = Scalar(state);
    return true;
  };
  EXPECT_EQ(SaveAfter(kProduct, kLine, 10, u"50", [] {}), std::vector<std::string>{"Недостаточно ТМЦ!"});
  EXPECT_EQ(Scalar(state), before);
  EXPECT_EQ(Scalar("select count(*) from stk_stocks.stock where reserve > count"), "0");
}

// A record's save on a line whose request another user is deleting waits at the request, before the
// line: the delete, once it has its locks, refuses the request whose line is in work, and the record is
// saved; neither meets a deadlock and nothing is tried twice.
TEST_F(ShiftRecordsTest, ARecordSavedWhileItsRequestIsBeingDeletedWaitsAtTheRequestAndNeverDeadlocks) {
  Start("milena");
  const auto connect = [this] {
    auto db = std::make_unique<TADOConnection>(nullptr);
    db->SetLoginPrompt(false);
    db->SetConnectionString(LoginConnectionString({Utf8ToString(TestServer()), Utf8ToString(database_), u""},
                                                  u"milena", DemoPassword("milena")));
    db->SetConnected(true);
    return db;
  };
  const auto pid = [](TADOConnection* db) {
    return QueryValue(db, u"select pg_backend_pid()", {}).AsInteger();
  };
  // Whether session pid waits for a lock, within a minute.
  const auto waits = [this](int pid) {
    return WithinDeadline([&] {
      return Scalar("select count(*) from pg_locks where not granted and pid = " + std::to_string(pid)) !=
             "0";
    });
  };
  auto holder = connect(), deleter = connect();
  const int mine = pid(DataModule6->ADO_DB), theirs = pid(deleter.get());
  const auto request = OpenRow(
      deleter.get(),
      u"select id, id_jur_person, id_person, d_mnf, d_out, state from mnf_app.app_doc where id = 3", {});
  const int retries = WriteRetries();
  const std::string done = Scalar("select done + 2 from mnf_app.app_spec where id = 6");
  // A third user holds request 3's shipment counters (through the owner, as a request's delete takes
  // them): the delete stops there, holding the request.
  holder->BeginTrans();
  QueryValue(holder.get(),
             u"select count(public.kiv_lock_row('requests', 'mnf_app.app_spec_ship', t.id)) from (select id "
             u"from mnf_app.app_spec_ship where id_app_doc = 3 order by id) t",
             {});
  std::string deleteSaid;
  std::thread deleting([&] {
    TADOCommand command(nullptr);
    command.SetConnection(deleter.get());
    try {
      TADOQuery taken(nullptr);
      taken.SetConnection(deleter.get());
      taken.GetSQL()->SetText(Form41->cnt_order_in->GetSQL()->GetText());
      RunWrite(deleter.get(), RowDeleteWrite(RequestDelete(&command, request.get(), &taken)), true);
    } catch (const Exception& e) {
      deleteSaid = StringToUtf8(e.Message());
    }
  });
  ASSERT_TRUE(waits(theirs));
  // Once the save waits too, the third user lets go.
  bool saveWaited = false;
  std::thread letGo([&] {
    saveWaited = waits(mine);
    holder->RollbackTrans();
  });
  const std::vector<std::string> errors = SaveAfter(kProduct, kLine, 10, u"2", [] {});
  letGo.join();
  deleting.join();
  EXPECT_TRUE(saveWaited);
  EXPECT_EQ(errors, std::vector<std::string>());
  EXPECT_EQ(deleteSaid, "У ордера есть принятые строки спецификации!\nУдаление невозможно.");
  EXPECT_EQ(WriteRetries(), retries) << "a write met a deadlock and was tried again";
  EXPECT_EQ(Scalar("select done from mnf_app.app_spec where id = 6"), done);
}

TEST_F(ShiftRecordsTest, ARecordPastWhatAnotherUsersRecordLeftOfTheLineIsRefused) {
  Start("milena");
  // Line 6 has 6 pieces left on its step. Each dialog reads 6 and records 4; the other user's save
  // holds the line while it commits, and this one finds 2 left: refused, nothing written.
  Sql("update mnf_app.app_spec set done=94 where id=6; update mnf_proc_tech.tp_operation set done=94 where "
      "app_spec_id=6 and operation_id=10012");
  const std::string other =
      "update mnf_app.app_spec set done=done+4 where id=6; update mnf_proc_tech.tp_operation set "
      "done=done+4 where app_spec_id=6 and operation_id=10012";
  const std::string records = Scalar("select count(*) from accounts_dep.smena");
  EXPECT_EQ(
      SaveAfter(kProduct, kLine, 10, u"4", [&] { HeldElsewhere(other); }),
      std::vector<std::string>{"Строку заявки изменил другой пользователь: осталось изготовить 2. Запись "
                               "не сохранена, выберите строку заново."});
  EXPECT_EQ(Scalar("select done || '/' || state from mnf_app.app_spec where id=6"), "98.000000/2");
  EXPECT_EQ(Scalar("select done from mnf_proc_tech.tp_operation where app_spec_id=6 and operation_id=10012"),
            "98.000000");
  EXPECT_EQ(Scalar("select count(*) from accounts_dep.smena"), records);
  // What is left is still recorded: the 2 pieces finish the line.
  EXPECT_EQ(SaveAfter(kProduct, kLine, 10, u"2", [] {}), std::vector<std::string>());
  EXPECT_EQ(Scalar("select done || '/' || state from mnf_app.app_spec where id=6"), "100.000000/3");
}

TEST_F(ShiftRecordsTest, ARefusedRecordLeavesTheDialogShowingTheLineAsAnotherUserLeftIt) {
  Start("milena");
  // As above: 6 left when the dialog reads line 6, 2 once the other user's record is in.
  Sql("update mnf_app.app_spec set done=94 where id=6; update mnf_proc_tech.tp_operation set done=94 where "
      "app_spec_id=6 and operation_id=10012");
  OpenJournal(day_, 1);
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  InDialog(
      Form11,
      [&] {
        ChooseLine(kProduct, kLine);
        ASSERT_EQ(Form11->Remaining, 6);
        const std::string product =
            Scalar("select trim(marka) from cmn_inventory_items.inventory_items where id=" +
                   std::to_string(kProduct));
        EXPECT_EQ(StringToUtf8(Form11->LCB_id_doc->GetText()), product + " - 6 шт");
        Form11->Edit1->SetText(u"работник");
        Form11->WorkerId = 10;
        Form11->Edit3->SetText(u"4");
        Form11->Edit6->SetText(u"8");
        HeldElsewhere(
            "update mnf_app.app_spec set done=done+4 where id=6; update mnf_proc_tech.tp_operation set "
            "done=done+4 where app_spec_id=6 and operation_id=10012");
        Form11->Button1Click(nullptr);
        WaitHeld();
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(Form11->ShiftRecordId, 0);
        // The dialog's lists show the 2 left, and the line's remaining quantity is that; the boxes' captions
        // write it as they did before the refusal.
        ASSERT_TRUE(Form11->app_doc_by_gds->Locate(u"id_app_spec", Variant(6), {}));
        EXPECT_EQ(CurrentFloat(Form11->app_doc_by_gds, u"cnt_done"), 2);
        EXPECT_EQ(Form11->Remaining, 2);
        EXPECT_EQ(StringToUtf8(Form11->LCB_id_doc->GetText()), product + " - 2 шт");
        EXPECT_EQ(StringToUtf8(Form11->LCB_id_doc_item->GetText()),
                  product + " - 2 шт, Заявка №3 от " +
                      Scalar("select to_char(d_date, 'DD.MM.YYYY') from mnf_app.app_doc where id=3"));
      },
      [] { Form45->Button1Click(nullptr); });
}

TEST_F(ShiftRecordsTest, TheFirstStepWritesTheBlanksOffTheWarehousesAndRowsTheyWereReservedIn) {
  Start("milena");
  // Line 8, 6 racks of product 12, needs 24 of blank 9: warehouse 4 holds 10 in one row, warehouse 5
  // 14 in two rows of 7. Reserved at once (the most free row first) and released, its one issue line of 24
  // holds 10 in 4, then 7 and 7 in 5. Two records of 3 racks at the first step use 12 blanks each: the
  // first 10 from 4 and 2 from 5, the second the other 12 from 5, the holds in the order they were made.
  Sql("update stk_stocks.stock set count=7 where id_stock=5 and id_ii=9; insert into "
      "stk_stocks.stock(id_stock, id_ii, count, reserve, price) values (5, 9, 7, 0, 690), (4, 9, 10, 0, "
      "700)");
  // The production side's double click on the line reserves it at once.
  Form55->app_spec->Open();
  Locate(Form55->app_spec, u"id", u"8");
  Form55->DBGridEh1DblClick(nullptr);
  ASSERT_EQ(Scalar("select accept from mnf_app.app_spec where id=8"), "t");
  ReleaseIssueLine(DataModule6->ADO_DB, DataModule6->cmd_all,
                   std::stoi(Scalar("select min(id) from stk_stocks.spec_out where id_app_spec=8")));
  ASSERT_EQ(Scalar("select string_agg(id_stock || ':' || cnt_gds, ';' order by id) from stk_stocks.spec_out "
                   "where id_app_spec=8 and id_gds=9"),
            "4:24.0000");
  const std::string blanks =
      "select string_agg(id_stock || ':' || count::numeric(10,2) || '/' || reserve::numeric(10,2), ';' order "
      "by id_stock, id) from stk_stocks.stock where id_ii=9";
  EXPECT_EQ(SaveAfter(12, 8, 10, u"3", [] {}), std::vector<std::string>());
  EXPECT_EQ(Scalar(blanks), "4:0.00/0.00;5:5.00/5.00;5:7.00/7.00");
  EXPECT_EQ(SaveAfter(12, 8, 10, u"3", [] {}), std::vector<std::string>());
  EXPECT_EQ(Scalar(blanks), "4:0.00/0.00;5:0.00/0.00;5:0.00/0.00");
}

TEST_F(ShiftRecordsTest, AFirstStepRecordDrawsOnlyOnItsOwnLinesReserveNeverOnAnotherLinesInTheWarehouse) {
  Start("milena");
  const std::string other = LineEightHoldingTwelve();
  const std::string blanks =
      "select count::numeric(10,2) || '/' || reserve::numeric(10,2) from stk_stocks.stock "
      "where id_stock = 5 and id_ii = 9";
  EXPECT_EQ(SaveAfter(12, 8, 10, u"3", [] {}), std::vector<std::string>());
  EXPECT_EQ(Scalar(blanks), "44.00/16.00");
  EXPECT_EQ(SaveAfter(12, 8, 10, u"3", [] {}), std::vector<std::string>());
  EXPECT_EQ(Scalar(blanks), "32.00/16.00");
  EXPECT_EQ(Scalar("select sum(held) from stk_stocks.spec_out where id_gds = 9 and id_app_spec = " + other),
            "16.000000");
}

TEST_F(ShiftRecordsTest, ADeletedRecordGivesBackWhatItsSaveWroteOffInEveryOrder) {
  // As above: line 8's issue line holds 12 blanks, the other line's 16, and two records of 2 racks of
  // line 8 take 8 each, the first from line 8's hold, the second 4 from it and 4 from free stock. Deleted
  // from the journal one by one, in either order, each gives back exactly what it took: its part of the
  // hold back to the line's hold, its free part free; the movement log adds up to the stock after each.
  // Both gone, the next two start from the same.
  Start("milena");
  const std::string other = LineEightHoldingTwelve();
  const std::string books =
      "select (select count::numeric(10,2) || '/' || reserve::numeric(10,2) from stk_stocks.stock where "
      "id_stock = 5 and id_ii = 9) || ' held ' || (select sum(held)::int from stk_stocks.spec_out where "
      "id_app_spec = 8 and id_gds = 9)";
  ASSERT_EQ(Scalar(books), "56.00/28.00 held 12");
  // The log's last balance, and the stock at the start with every change logged since.
  const std::string start = Scalar("select coalesce(max(id), 0) from stk_stocks.stk_move");
  const std::string logged =
      "select (select all_cnt from stk_stocks.stk_move where id_stock = 5 and id_ii = 9 order by id desc "
      "limit 1)::numeric(10,2) || ' ' || (56 + coalesce((select sum(cnt) from stk_stocks.stk_move where "
      "id_stock = 5 and id_ii = 9 and id > " +
      start + "), 0))::numeric(10,2)";
  struct Case {
    const char* name;
    std::vector<int> order;  // the records by the order they were saved
    std::vector<std::string> after;
  };
  for (const Case& c : {Case{"last first", {1, 0}, {"48.00/20.00 held 4", "56.00/28.00 held 12"}},
                        Case{"first first", {0, 1}, {"48.00/24.00 held 8", "56.00/28.00 held 12"}}}) {
    const std::vector<std::string>& after = c.after;
    SCOPED_TRACE(c.name);
    std::vector<int> records;
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(SaveAfter(12, 8, 10, u"2", [] {}), std::vector<std::string>());
      records.push_back(std::stoi(Scalar("select max(id) from accounts_dep.smena where id_doc_item = 8")));
    }
    ASSERT_EQ(Scalar(books), "40.00/16.00 held 0");
    for (size_t i = 0; i < c.order.size(); ++i) {
      const std::string id = std::to_string(records[c.order[i]]);
      EXPECT_EQ(Delete(records[c.order[i]], day_, 1), std::vector<std::string>());
      ASSERT_EQ(Scalar("select count(*) from accounts_dep.smena where id = " + id), "0");
      EXPECT_EQ(Scalar(books), after[i]) << "after the delete of record " << c.order[i] + 1;
      const std::string count = after[i].substr(0, after[i].find('/'));
      EXPECT_EQ(Scalar(logged), count + " " + count);
      EXPECT_EQ(Scalar("select sum(held) from stk_stocks.spec_out where id_app_spec = " + other),
                "16.000000");
    }
  }
}

TEST_F(ShiftRecordsTest, ARecordOfACompletedStepIsDeletedAndOpensThatStepAgain) {
  // Line 5 (8 racks of product 12): step 1 complete, step 2 has passed 6, steps 3 and 4 nothing; the
  // line counts its current step, the first unfinished one. Deleted records and new saves, in turn, keep
  // the line's counter that of its current step, and its state finished only while no step is short:
  // "line:state step1/step2/step3/step4".
  Start("milena");
  const std::string counters =
      "select (select done::int || ':' || state from mnf_app.app_spec where id=5) || ' ' || (select "
      "string_agg(done::int::text, "
      "'/' order by orderby) from mnf_proc_tech.tp_operation where app_spec_id=5)";
  ASSERT_EQ(Scalar(counters), "6:2 8/6/0/0");
  const auto deleteRecord = [this](const std::string& id) {
    const TDateTime day =
        EncodeDate(std::stoi(Scalar("select extract(year from data) from accounts_dep.smena "
                                    "where id=" +
                                    id)),
                   std::stoi(Scalar("select extract(month from data) from accounts_dep.smena "
                                    "where id=" +
                                    id)),
                   std::stoi(Scalar("select extract(day from data) from accounts_dep.smena "
                                    "where id=" +
                                    id)));
    return Delete(std::stoi(id), day,
                  std::stoi(Scalar("select smena from accounts_dep.smena where id=" + id)));
  };
  const auto lastRecord = [this] {
    return Scalar("select max(id) from accounts_dep.smena where id_doc_item=5");
  };
  struct Step {
    const char* what;
    std::function<std::vector<std::string>()> act;
    const char* after;
  };
  const std::vector<Step> steps = {
      {"a record of step 1 (2 racks) deleted: step 1 is current again", [&] { return deleteRecord("49"); },
       "6:2 6/6/0/0"},
      {"step 1 completed again: step 2 goes on from its 6", [&] { return SaveAfter(12, 5, 10, u"2", [] {}); },
       "6:2 8/6/0/0"},
      {"step 2 completed: step 3 counts from 0", [&] { return SaveAfter(12, 5, 10, u"2", [] {}); },
       "0:2 8/8/0/0"},
      {"the record that completed step 2 deleted", [&] { return deleteRecord(lastRecord()); }, "6:2 8/6/0/0"},
      {"steps 2 and 3 completed",
       [&] {
         auto errors = SaveAfter(12, 5, 11, u"2", [] {});
         if (errors.empty()) errors = SaveAfter(12, 5, 11, u"8", [] {});
         return errors;
       },
       "0:2 8/8/8/0"},
      {"the last step completed: the line is finished", [&] { return SaveAfter(12, 5, 12, u"8", [] {}); },
       "8:3 8/8/8/8"},
      {"the record that finished it deleted: the line is short, unfinished",
       [&] { return deleteRecord(lastRecord()); }, "0:2 8/8/8/0"},
      {"and offered again: the last step finishes it once more",
       [&] { return SaveAfter(12, 5, 10, u"8", [] {}); }, "8:3 8/8/8/8"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(step.act(), std::vector<std::string>());
    EXPECT_EQ(Scalar(counters), step.after);
  }
}

// A save past the line's need counts the need on the line and the rest on a surplus line made of it; the
// record's delete from the journal takes the need off the line and closes the surplus line, the blanks its
// save took back free. While the surplus line is posted its pieces are in stock: the delete, and the
// clearing of the line's work, are refused in words and change nothing. A later record of the line draws
// nothing of what the surplus line held.
TEST_F(ShiftRecordsTest, ARecordPastTheLinesNeedIsDeletedOffEachLineItWasCountedOn) {
  Start("milena");
  auto unset = MakeScopeExit([] { ChooseExcessWarehouses = nullptr; });
  IssueSurplusFromWarehouseFour();
  const std::string books = kSurplusBooks;
  EXPECT_EQ(SaveAfter(kProduct, kLine, 10, u"50", [] {}), std::vector<std::string>());
  const int record = Form11->ShiftRecordId;
  ASSERT_NE(record, 0);
  const std::string surplus = std::to_string(Form11->ExcessSpecId);
  const std::string saved = "6:100/3/0 " + surplus + ":4/3/0 step 100 4 stock 48.60/0.00 held 0.00 log 48.60";
  ASSERT_EQ(Scalar(books), saved);

  Sql("update mnf_app.app_spec set accept_stock = 2 where id = " + surplus);
  EXPECT_EQ(Delete(record, day_, 1),
            std::vector<std::string>{"Изделия этой записи сверх потребности учтены в строке заявки № " +
                                     surplus + ", а она уже оприходована на склад: удалить запись нельзя."});
  EXPECT_EQ(Scalar(books), "6:100/3/0 " + surplus + ":4/3/2 step 100 4 stock 48.60/0.00 held 0.00 log 48.60");
  // Clearing the line's work would delete the record too: refused alike.
  try {
    RunWrite(DataModule6->ADO_DB, ClearLineWorkWrite(kLine, std::nullopt), true);
    ADD_FAILURE() << "the line's work was cleared";
  } catch (const EWriteRefusal& refusal) {
    EXPECT_EQ(
        StringToUtf8(refusal.Message()),
        "Работы не очищены: изделия сверх потребности по записям этой строки учтены в строке заявки № " +
            surplus + ", а она уже оприходована на склад: эти записи удалить нельзя.");
  }
  EXPECT_EQ(Scalar(books), "6:100/3/0 " + surplus + ":4/3/2 step 100 4 stock 48.60/0.00 held 0.00 log 48.60");

  Sql("update mnf_app.app_spec set accept_stock = 0 where id = " + surplus);
  EXPECT_EQ(Delete(record, day_, 1), std::vector<std::string>());
  EXPECT_EQ(Scalar("select count(*) from accounts_dep.smena where id = " + std::to_string(record)), "0");
  EXPECT_EQ(Scalar(books), "6:54/2/0 step 54 stock 50.00/0.00 held 0.00 log 50.00");
  EXPECT_EQ(Scalar("select count(*) from (select stk_stocks.check_reserve_as_held()) c"), "1");
  EXPECT_EQ(SaveAfter(kProduct, kLine, 10, u"10", [] {}), std::vector<std::string>());
  EXPECT_EQ(Scalar(books), "6:64/2/0 step 64 stock 50.00/0.00 held 0.00 log 50.00");
  // Its pieces are its line's alone: its delete takes them off the line, none off another.
  EXPECT_EQ(Scalar("select count(*) from accounts_dep.smena_surplus"), "0");
  EXPECT_EQ(Delete(Form11->ShiftRecordId, day_, 1), std::vector<std::string>());
  EXPECT_EQ(Scalar(books), "6:54/2/0 step 54 stock 50.00/0.00 held 0.00 log 50.00");
}

// No surplus line outlives the record that made it, and no record is counted on one it did not make: an
// excess record deleted, a record of the line's first step deleted (the step open again), a new record of
// that step saved and deleted, and the line counts what its records did, nothing on any other line.
TEST_F(ShiftRecordsTest, ARecordAfterAnExcessRecordsDeleteIsCountedOnItsOwnLineAlone) {
  Start("milena");
  auto unset = MakeScopeExit([] { ChooseExcessWarehouses = nullptr; });
  IssueSurplusFromWarehouseFour();
  const std::string steps =
      "select (select done::int || '/' || state from mnf_app.app_spec where id = 6) || ' ' || (select "
      "string_agg(done::int::text, ' ' order by orderby) from mnf_proc_tech.tp_operation where app_spec_id = "
      "6) || ' surplus ' || (select count(*) from mnf_app.app_spec where id_surplus_of = 6) || '/' || "
      "(select "
      "count(*) from accounts_dep.smena_surplus)";
  EXPECT_EQ(SaveAfter(kProduct, kLine, 10, u"50", [] {}), std::vector<std::string>());
  EXPECT_EQ(Scalar(steps), "100/3 100 100 surplus 1/1");
  EXPECT_EQ(Delete(Form11->ShiftRecordId, day_, 1), std::vector<std::string>());
  EXPECT_EQ(Scalar(steps), "54/2 100 54 surplus 0/0");
  // Record 58: 25 pieces of the first step.
  const TDateTime first =
      EncodeDate(std::stoi(Scalar("select extract(year from data) from accounts_dep.smena where id = 58")),
                 std::stoi(Scalar("select extract(month from data) from accounts_dep.smena where id = 58")),
                 std::stoi(Scalar("select extract(day from data) from accounts_dep.smena where id = 58")));
  EXPECT_EQ(Delete(58, first, std::stoi(Scalar("select smena from accounts_dep.smena where id = 58"))),
            std::vector<std::string>());
  EXPECT_EQ(Scalar(steps), "75/2 75 54 surplus 0/0");
  EXPECT_EQ(SaveAfter(kProduct, kLine, 10, u"10", [] {}), std::vector<std::string>());
  EXPECT_EQ(Scalar(steps), "85/2 85 54 surplus 0/0");
  EXPECT_EQ(Delete(Form11->ShiftRecordId, day_, 1), std::vector<std::string>());
  EXPECT_EQ(Scalar(steps), "75/2 75 54 surplus 0/0");
}

// The same record split in the brigade phase between two workers: the copy's delete gives each line back
// its share of what the save counted there and of what it took; the last delete closes the surplus line.
TEST_F(ShiftRecordsTest, ABrigadesRecordPastTheLinesNeedIsDeletedOffEachLineByItsShares) {
  Start("milena");
  auto unset = MakeScopeExit([] { ChooseExcessWarehouses = nullptr; });
  IssueSurplusFromWarehouseFour();
  const std::string books = kSurplusBooks;
  OpenJournal(day_, 1);
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  for (int i = 0; i < 4; ++i)
    boxes.Answer([](const TDialogRequest& r) {
      return TDialogAnswer::Button(r.Caption == u"Внимание" ? IDYES : IDOK);
    });
  std::string record;
  InDialog(
      Form11,
      [&] {
        record = SaveWithMember(u"11", u"50");
        ASSERT_NE(record, "0");
        Form11->Button9Click(nullptr);
      },
      [] { Form45->Button1Click(nullptr); });
  const std::string surplus = Scalar("select max(id) from mnf_app.app_spec where id_surplus_of = 6");
  const std::string copy = Scalar("select max(id) from accounts_dep.smena where id_doc_item = 6");
  ASSERT_NE(copy, record);
  EXPECT_EQ(
      Scalar("select string_agg(kol_vo::int::text, ' ' order by id) from accounts_dep.smena where id in (" +
             record + ", " + copy + ")"),
      "25 25");
  EXPECT_EQ(Scalar(books), "6:100/3/0 " + surplus + ":4/3/0 step 100 4 stock 48.60/0.00 held 0.00 log 48.60");
  EXPECT_EQ(Delete(std::stoi(copy), day_, 1), std::vector<std::string>());
  EXPECT_EQ(Scalar(books), "6:77/2/0 " + surplus + ":2/2/0 step 77 2 stock 49.30/0.70 held 0.70 log 49.30");
  EXPECT_EQ(Delete(std::stoi(record), day_, 1), std::vector<std::string>());
  EXPECT_EQ(Scalar(books), "6:54/2/0 step 54 stock 50.00/0.00 held 0.00 log 50.00");
  EXPECT_EQ(Scalar("select count(*) from accounts_dep.smena_surplus"), "0");
}

}  // namespace
