// The timesheets: the timesheet by hours for any year, its rebuild taking hourly work along, its Excel
// output read back with openpyxl, and the month grids showing what SQL computes from the shift records
// and hourly work.
#include <gtest/gtest.h>

#include "app/Unit45.h"
#include "app/Unit6.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/excel/ExcelAutomation.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "production/Unit15.h"
#include "production/Unit19.h"
#include "production/Unit78.h"
#include "production/Unit79.h"
#include "reportlib/engine/RezavOze.h"
#include "reportlib/engine/controls/QRDataTexts.h"
#include "reportlib/output/QRPrinter.h"
#include "reportlib/output/filters/QRPDFFilter.h"
#include "tests/app/ScreenFixture.h"

namespace {

// Drives the timesheet screens through their own handlers and compares what they store, show,
// export and print with SQL run over the same records. Expected values are computed for the month
// of the demo data, except in the print test, which uses a fixed February. The fixture swaps the
// workbook opener for the length of a test, so the path of an exported workbook lands in a list
// instead of being opened. A test logs in before it touches a form, then selects a month, rebuilds
// or prints it, and reads the result back through the database, the datasets or an outside tool.
class TimesheetTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The lambda holds this, so it must not stay installed longer than the fixture lives; the
    // opener it replaces is kept for TearDown.
    previous_ = SetWorkbookOpener([this](const String& name) { opened_.push_back(name); });
  }
  void TearDown() override {
    // Restored before the base teardown, while opened_ still exists for any late call of the
    // lambda.
    SetWorkbookOpener(previous_);
    ScreenTest::TearDown();
  }
  // The month the demo data was made in, whose timesheet holds its records: "month=M and year=Y", and
  // a day of it as an SQL date.
  std::string DataMonth() {
    // Month and year are written as bare numbers to suit h_tabel, which has no date column: a day
    // in March 2024 gives "month=3 and year=2024".
    const TDateTime day = DataDay();
    return "month=" + std::to_string(MonthOf(day)) + " and year=" + std::to_string(YearOf(day));
  }
  std::string DataMonthDay(int day) {
    // Days count from 1, hence the minus one: day 5 is the first plus 4. The month's length is not
    // checked, so pass a day every month has.
    const TDateTime first = StartOfTheMonth(DataDay());
    return SqlDate(first + day - 1);
  }
  // column >= the month's first day and < the next month's.
  std::string InDataMonth(const std::string& column) {
    // The upper bound is open, so a time of day on the last date still counts, and IncMonth
    // carries December over into January of the next year.
    const TDateTime first = StartOfTheMonth(DataDay());
    return column + " >= " + SqlDate(first) + " and " + column + " < " + SqlDate(IncMonth(first, 1));
  }
  TWorkbookOpener previous_;
  std::vector<String> opened_;
};

TEST_F(TimesheetTest, AnyYearTheRebuildAndTheExcelOutput) {
  StartAs("vesnovskaya");
  // A journal date outside the years the list started with opens on its own month and year.
  Form45->DateT->SetDateTime(EncodeDate(2031, 3, 4));
  // The first lambda runs while the form is up and the second one opens it. The result is checked
  // too, because the expectations inside would be silently skipped if the form never appeared.
  bool shown = WhenModal(
      Form19,
      [] {
        EXPECT_EQ(Form19->ComboBox2->GetText(), u"2031");
        EXPECT_EQ(Form19->ComboBox1->GetText(), u"Март");
      },
      [] { Form45->N13Click(nullptr); });
  EXPECT_TRUE(shown);

  // The rebuild writes shift rows from the records and hourly rows from hourly work.
  // The month of the demo data's records, with hourly work of the test's own.
  const TDateTime day = DataDay();
  const std::string fifth = DataMonthDay(5), seventh = DataMonthDay(7);
  const std::string m = std::to_string(MonthOf(day)), y = std::to_string(YearOf(day));
  // The first two rows differ only in hours, so they must fold into one cell of 3 + 2 = 5 added
  // hours. The third differs in worker, id_o, day and night flag and must stay apart.
  Sql("insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, i_year, cnt, price, i_night) "
      "values (5, 7777, 7, " +
      fifth + ", " + m + ", " + y + ", 3, 150, 1), (5, 7777, 7, " + fifth + ", " + m + ", " + y +
      ", 2, 150, 1), (5, 7778, 8, " + seventh + ", " + m + ", " + y + ", 4, 100, 0)");
  // The month has to be selected before the click, since the button rebuilds the month the form
  // shows.
  Form19->SelectMonth(day);
  Form19->Button1Click(nullptr);
  // Turning the row into JSON lets the column name be built from the day number, so d1 to d31
  // unfold into one text per cell, such as "7/0/7777/1/5=5". Zero cells fall out, and so do nulls,
  // because null <> 0 is not true.
  const std::string cells =
      "select format('%s/%s/%s/%s/%s=%s', w_id, smena, i_type, i_night, d, (to_jsonb(h) ->> ('d' || d))) c "
      "from accounts_dep.h_tabel h, generate_series(1, 31) d where " +
      DataMonth() + " and (to_jsonb(h) ->> ('d' || d))::int <> 0";
  // Builds the same texts straight from the source records. Shift work has 0 for i_type and
  // i_night, hourly work has 0 for the shift and its id_o as i_type. The having clauses drop zero
  // sums just as the cell query drops zero cells.
  const std::string truth =
      "select format('%s/%s/0/0/%s=%s', w_id, smena, extract(day from data), sum(time)) from "
      "accounts_dep.smena where " +
      InDataMonth("data") +
      " group by w_id, smena, data having sum(time)<>0 union all "
      "select format('%s/0/%s/%s/%s=%s', id_p, id_o, i_night, extract(day from d_date), sum(cnt)) from "
      "accounts_dep.fatigue where " +
      InDataMonth("d_date") + " group by id_p, id_o, i_night, d_date having sum(cnt)<>0";
  // Both sides are sorted by the text itself, so the order in which rows were stored does not
  // matter.
  EXPECT_EQ(Scalar("select string_agg(c, ' ' order by c) from (" + cells + ") t"),
            Scalar("select string_agg(c, ' ' order by c) from (" + truth + ") t(c)"));
  // The comparison above would also hold for two empty sides. This pins the inserted night work:
  // worker 7, no shift, i_type 7777, night 1, day 5. The hours are left open because other records
  // may add to them.
  EXPECT_NE(Scalar("select count(*) from (" + cells + ") t where c like '7/0/7777/1/5=%'"), "0");

  // Excel: the month's title, the days, a row per worker with the month's total of all his rows.
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  Form19->Button2Click(nullptr);
  // Must stop the test here, as opened_[0] is read below.
  ASSERT_EQ(opened_.size(), 1u);
  // Counts workers and not rows, since one worker can have several rows in a month, one for each
  // shift or kind of hourly work.
  const std::string workers =
      Scalar("select count(distinct w_id) from accounts_dep.h_tabel where " + DataMonth());
  EXPECT_EQ(Form19->Button2->GetCaption(),
            u"Excel (" + Utf8ToString(workers) + u" из " + Utf8ToString(workers) + u")");
  // Column 1 holds the name, so a day sits in the column one higher: day 5 in column 6, day 31 in
  // column 32, and the total in 33.
  const std::string script =
      "import openpyxl,sys\n"
      "ws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
      "print(ws.cell(1,1).value, ws.cell(2,1).value, ws.cell(2,32).value, ws.cell(2,33).value, sep='|')\n"
      "for r in range(3, ws.max_row+1): print(ws.cell(r,1).value, ws.cell(r,6).value, ws.cell(r,33).value, "
      "sep='|')\n";
  WriteBytes(config_.File("read.py"), script);
  const std::string out =
      Shell("/usr/bin/python3 " + config_.File("read.py") + " '" + StringToUtf8(opened_[0]) + "'");
  const char* const months[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
  // The sheet has a column for each of 31 days whatever the month.
  const std::string expected =
      std::string(months[MonthOf(day) - 1]) + " " + y + "|Фамилия И.О.|31|Итого\n" +
      Scalar(
          "select string_agg(p.s_caption || '|' || sum5 || '|' || total, E'\\n' order by p.s_caption) from "
          "(select w_id, sum(d5) sum5, "
          "sum(d1+d2+d3+d4+d5+d6+d7+d8+d9+d10+d11+d12+d13+d14+d15+d16+d17+d18+d19+"
          "d20+d21+d22+d23+d24+d25+d26+d27+d28+d29+d30+d31) total from accounts_dep.h_tabel where " +
          DataMonth() + " group by w_id) h join cmn_contractor.person p on p.id=h.w_id") +
      "\n";
  EXPECT_EQ(out, expected);
}

TEST_F(TimesheetTest, ARefusedRebuildLeavesTheSheetsShowingTheMonth) {
  StartAs("econom");
  // The month of the demo data's records.
  Form19->SelectMonth(DataDay());
  TADOQuery* sheets[] = {DataModule6->H_Tabel_1, DataModule6->H_Tabel_2, DataModule6->H_Tabel_3};
  std::vector<Integer> rows;
  for (TADOQuery* q : sheets) rows.push_back(q->GetRecordCount());
  // With no rows to begin with, the later comparison of counts would pass without proving
  // anything.
  ASSERT_GT(rows[0], 0);
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  AsUserEvent([] { Form19->Button1Click(nullptr); });
  ASSERT_EQ(boxes.Count(), 1) << "a read-only login rebuilt the month";
  // Searching backwards from position 0 can match only at the start, so this checks how the
  // message begins and leaves its ending free.
  EXPECT_EQ(boxes.Last().Text.rfind(u"Табель не пересчитан, он остался прежним.\nНедостаточно прав", 0), 0u)
      << StringToUtf8(boxes.Last().Text);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(sheets[i]->GetActive()) << "sheet " << i + 1;
    // EXPECT_TRUE lets the test go on after a failure, so the count is read only from a dataset
    // that is open.
    if (sheets[i]->GetActive()) {
      EXPECT_EQ(sheets[i]->GetRecordCount(), rows[i]) << "sheet " << i + 1;
    }
  }
}

TEST_F(TimesheetTest, ARebuildTheDatabaseRefusesIsToldByTheScreenWithTheSheetsShown) {
  Sql("create function public.refuse() returns trigger language plpgsql as $$ begin raise exception "
      "'refused'; end $$");
  // The trigger fires for each inserted row, so the refusal needs a month with something to
  // insert. It strikes at the first row, and anything the rebuild changed before that has to be
  // rolled back.
  Sql("create trigger refuse before insert on accounts_dep.h_tabel for each row execute function "
      "public.refuse()");
  StartAs("milena");
  Form19->SelectMonth(DataDay());
  // A digest of the whole table, not just of the month. Sorting the rows makes it independent of
  // storage order, and coalesce gives an empty table a digest instead of null.
  const std::string sheet =
      "select md5(coalesce(string_agg(t::text, ',' order by t::text), '')) from accounts_dep.h_tabel t";
  const std::string before = Scalar(sheet);
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  // The sheets are shown again before the box tells the refusal.
  bool shownFirst = false;
  // The callback runs at the moment the box asks for its answer, which is the only point where the
  // order can be seen; after the click the sheets would be open either way. The flag starts false,
  // so a closed sheet fails the test.
  boxes.Answer([&](const TDialogRequest&) {
    shownFirst = DataModule6->H_Tabel_1->GetActive() && DataModule6->H_Tabel_2->GetActive() &&
                 DataModule6->H_Tabel_3->GetActive();
    return TDialogAnswer::Button(IDOK);
  });
  AsUserEvent([] { Form19->Button1Click(nullptr); });
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_TRUE(shownFirst);
  EXPECT_EQ(boxes.Last().Caption, u"Ошибка");
  EXPECT_EQ(boxes.Last().Text,
            u"Табель не пересчитан, он остался прежним.\nИзменения не записаны: база данных не принимает их "
            u"в нынешнем состоянии записи.");
  EXPECT_EQ(Scalar(sheet), before);
  for (TADOQuery* q : {DataModule6->H_Tabel_1, DataModule6->H_Tabel_2, DataModule6->H_Tabel_3})
    EXPECT_TRUE(q->GetActive());
}

TEST_F(TimesheetTest, TheMonthGridsShowWhatTheRecordsAndHourlyWorkGive) {
  StartAs("milena");
  // The month of the demo data's records, with an hourly entry of the test's own.
  const TDateTime day = DataDay();
  const int m = MonthOf(day), y = YearOf(day);
  // Four hours at 150 should add 4 to the hours and 600.00 to the earnings of worker 7 in the
  // combined grid, and nothing to the shift-only one.
  Sql("insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, i_year, cnt, price, i_night) "
      "values (5, 7777, 7, " +
      DataMonthDay(5) + ", " + std::to_string(m) + ", " + std::to_string(y) + ", 4, 150, 0)");
  // The query for kind -1 takes its list of workers from h_tabel, so the rebuild has to come
  // before it.
  RebuildMonthTimesheet(m, y);
  // The text starts with the bare lower bound, so it must follow "s.data >= " in a query.
  const std::string period =
      SqlDate(StartOfTheMonth(day)) + " and s.data < " + SqlDate(IncMonth(StartOfTheMonth(day), 1));
  // Kind 0 covers shift work alone, kind -1 adds hourly work. Shift earnings are (kol_vo - brak) *
  // cena: 10 made, 2 of them brak, at 5 gives 40. The coalesce calls matter for a worker with only
  // one sort of work, since a null sum would make his whole text null and drop him from the list.
  struct TKind {
    int kind;
    std::string sql;  // per person id: hours|earnings, ordered by name
  } kinds[] = {
      {0,
       "select string_agg(t, ' ' order by n) from (select p.s_caption n, p.id || ':' || sum(s.time) || ':' "
       "|| "
       "sum((s.kol_vo-s.brak)*s.cena)::numeric(10,2) t from accounts_dep.smena s join cmn_contractor.person "
       "p on "
       "p.id=s.w_id where s.data >= " +
           period + " group by p.id, p.s_caption) x"},
      {-1,
       "select string_agg(t, ' ' order by n) from (select p.s_caption n, p.id || ':' || (coalesce((select "
       "sum(s.time) from accounts_dep.smena s where s.w_id=p.id and s.data >= " +
           period + "),0) + coalesce((select sum(cnt) from accounts_dep.fatigue f where f.id_p=p.id and " +
           InDataMonth("f.d_date") +
           "),0)) || ':' || (coalesce((select "
           "sum((s.kol_vo-s.brak)*s.cena)::numeric(10,2) from accounts_dep.smena s where s.w_id=p.id and "
           "s.data >= " +
           period +
           "),0) + coalesce((select sum(cnt*price)::numeric(10,2) from accounts_dep.fatigue f where "
           "f.id_p=p.id "
           "and " +
           InDataMonth("f.d_date") +
           "),0)) t from cmn_contractor.person p where p.id in (select w_id from accounts_dep.h_tabel "
           "where " +
           DataMonth() + ")) x"},
  };
  // The maintenance grid without the day and night split: one row per worker, all his hours.
  Form79->ComboBox1->SetItemIndex(m - 1);
  // The year list is opened before a year is chosen from it, and the handler is called once both
  // month and year are set.
  Form79->q_year->Open();
  Form79->cb_year->SetKeyValue(Variant(y));
  Form79->ComboBox1Change(nullptr);
  std::string maintenance;
  // The space after every entry, the last included, is why the expected query ends in || ' '.
  for (TDataSet* grid = Form79->H_Tabel; !grid->GetEof(); grid->Next())
    maintenance += StringToUtf8(grid->FieldByName(u"id")->GetAsString() + u":" +
                                grid->FieldByName(u"i_time")->GetAsString() + u" ");
  EXPECT_EQ(maintenance,
            Scalar("select string_agg(id_p || ':' || sum, ' ' order by fio) || ' ' from (select f.id_p, "
                   "p.fio, sum(cnt) from accounts_dep.fatigue f join accounts_dep.person p on "
                   "p.id=f.id_p where id_o=7777 and " +
                   InDataMonth("d_date") +
                   " "
                   "group by f.id_p, p.fio) t"));

  for (const TKind& k : kinds) {
    std::string shown;
    String total;
    WhenModal(
        Form78,
        [&] {
          TDataSet* grid = Form78->CurrentQuery;
          // Starts from First because the form may have left the cursor elsewhere.
          for (grid->First(); !grid->GetEof(); grid->Next()) {
            if (!shown.empty()) shown += " ";
            // The comma is turned into a point to match SQL's numbers. Replacing one occurrence is
            // enough, as the format "0.00" writes no thousands separators.
            shown +=
                StringToUtf8(grid->FieldByName(u"id")->GetAsString() + u":" +
                             grid->FieldByName(u"i_time")->GetAsString() + u":" +
                             StringReplace(FormatFloat(u"0.00", grid->FieldByName(u"f_price")->GetAsFloat()),
                                           u",", u".", {}));
          }
          total = Form78->DBText2->GetCaption();
        },
        [&] { Form78->ShowKind(k.kind, day); });
    EXPECT_EQ(shown, Scalar(k.sql)) << "kind " << k.kind;
    // The total below the grid is the shift earnings for both kinds, so hourly pay is not in it
    // even for -1. The cast to float8 drops trailing zeros: 1250.50 is compared as 1250.5.
    EXPECT_EQ(StringToUtf8(StringReplace(total, u",", u".", {})),
              Scalar("select (select sum((s.kol_vo-s.brak)*s.cena)::numeric(100,2) from "
                     "accounts_dep.smena s where s.cena>0 and s.kol_vo>0 and s.data >= " +
                     period + ")::float8"));
  }
}

TEST_F(TimesheetTest, ThePrintedMonthHoldsEveryWorkersDaysAndTotalOnPagesHeadedByThePeriod) {
  InitializeReportControls();
  StartAs("vesnovskaya");
  // More workers than one landscape page holds; a worker's hours are summed over all his rows.
  Sql("insert into cmn_contractor.person(id, s_caption, b_employee) select 100 + n, 'Работник ' || "
      "lpad(n::text, 2, '0'), true from generate_series(1, 40) n");
  // Each worker gets his own number as the hours of day 1 and 8 hours on the 29th, a day February
  // has only in a leap year.
  Sql("insert into accounts_dep.h_tabel(smena, w_id, month, year, d1, d29) select 1, 100 + n, 2, 2024, n, 8 "
      "from generate_series(1, 40) n");
  // With the next insert this gives worker 101 three rows: day 1 is 1 + 3 = 4, day 2 is 10 + 4 =
  // 14, and with 8 on the 29th his total is 26.
  Sql("insert into accounts_dep.h_tabel(smena, w_id, month, year, d1, d2) values (2, 101, 2, 2024, 3, 10)");
  Sql("insert into accounts_dep.h_tabel(i_type, i_night, w_id, month, year, d2) values (7777, 1, 101, 2, "
      "2024, "
      "4)");
  Form19->SelectMonth(EncodeDate(2024, 2, 10));

  TForm15* report = ReportForm15();
  const std::string pdf = config_.File("табель.pdf");
  Integer pages = 0;
  // An empty handler takes the place of the preview window, so the run does not wait for a user.
  report->RezavOze1->OnPreview = [](TObject*) {};
  // Counts and exports the pages while the finished report is at hand. If the event never fires,
  // pages stays 0 and the check after the click stops the test.
  report->RezavOze1->OnPreviewShowing = [&](TObject*) {
    pages = report->RezavOze1->GetQRPrinter()->GetPageCount();
    TQRPDFDocumentFilter filter(Utf8ToString(pdf));
    report->RezavOze1->ExportToFilter(&filter);
  };
  Form19->Button6Click(nullptr);
  EXPECT_FALSE(report->H_Tabel->GetActive());
  ASSERT_GE(pages, 2);
  // A second tool counts the pages of the file itself, so a page lost in the export is noticed.
  EXPECT_EQ(Shell("qpdf --show-npages '" + pdf + "'"), std::to_string(pages) + "\n");

  std::string text;
  for (Integer p = 1; p <= pages; ++p) {
    // The layout option keeps a table row on one line of text, which the reading of each worker's
    // numbers below depends on.
    const std::string page =
        Shell("pdftotext -layout -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" + pdf + "' -");
    // Every page starts with the period and the day numbers.
    const size_t period = page.find("Февраль 2024 г.");
    EXPECT_NE(period, std::string::npos) << "page " << p << ":\n" << page;
    // The search starts at the period, so the day numbers and the total must come after it; with
    // no period found it fails as well.
    EXPECT_NE(page.find("29", period), std::string::npos);
    EXPECT_NE(page.find("Итого", period), std::string::npos);
    text += page;
  }
  // Each worker's line: his name, his hours of each day and the month's total.
  for (int n = 1; n <= 40; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "Работник %02d", n);
    const size_t at = text.find(name);
    ASSERT_NE(at, std::string::npos) << name;
    const std::string line = text.substr(at, text.find('\n', at) - at);
    std::vector<std::string> numbers;
    std::istringstream words(line.substr(std::strlen(name)));
    for (std::string w; words >> w;) numbers.push_back(w);
    // Only worker 1 has the extra rows; everybody else has n hours on day 1 and a printed 0 on day
    // 2.
    const int first = n == 1 ? 4 : n, second = n == 1 ? 14 : 0;
    // There are 31 day columns and the total even for a 29-day month, so index 28 is the 29th and
    // index 31 the total. A shorter line must stop the test before those are read.
    ASSERT_EQ(numbers.size(), 32u) << line;
    EXPECT_EQ(numbers[0], std::to_string(first)) << line;
    EXPECT_EQ(numbers[1], std::to_string(second)) << line;
    EXPECT_EQ(numbers[28], "8") << line;
    EXPECT_EQ(numbers[31], std::to_string(first + second + 8)) << line;
  }
}

}  // namespace
