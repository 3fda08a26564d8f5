// The summary reports over the seeded month of shift records: each report exported as PDF and read
// back with pdftotext, its group sums against the same sums in SQL; an empty period still gives a
// page; the Excel workbook read back with openpyxl.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/Unit6.h"
#include "platform/ado/ADODB.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "platform/excel/ExcelAutomation.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "reportlib/engine/RezavOze.h"
#include "reportlib/output/filters/QRPDFFilter.h"
#include "stock/PeriodReport.h"
#include "stock/Unit16.h"
#include "stock/Unit17.h"
#include "stock/Unit18.h"
#include "stock/Unit20.h"
#include "stock/Unit21.h"
#include "stock/Unit25.h"
#include "tests/app/ScreenFixture.h"

namespace {

std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string t; std::getline(in, t);)
    if (!t.empty()) out.push_back(t);
  return out;
}

class SummaryReportsTest : public ScreenTest {
 protected:
  // The seeded shift records lie in the 40 days up to the day the demo data was made.
  void SeededPeriod() {
    Form18->DTPicker1->SetDate(IncDay(DataDay(), -60));
    Form18->DTPicker2->SetDate(IncDay(DataDay(), 1));
  }
  std::string Period() {
    return " smena.data >= " + SqlDate(IncDay(DataDay(), -60)) + " and smena.data < " +
           SqlDate(IncDay(DataDay(), 1)) + " ";
  }
  // The report filled for the screen's period and kind, exported as PDF, as pdftotext reads it.
  std::string PdfText(TPeriodReport* report, const String& title) {
    auto close = MakeScopeExit([report] { report->Query->Close(); });
    Form18->FillReport(report, title);
    const std::string pdf = config_.File("report.pdf");
    {
      TQRPDFDocumentFilter filter(Utf8ToString(pdf));
      report->RezavOze1->ExportToFilter(&filter);
    }
    return Shell("pdftotext -layout '" + pdf + "' -");
  }
  // The numbers SQL gives, one per row, written with the report's two decimals.
  std::vector<std::string> Sums(const std::string& sql) {
    std::vector<std::string> out =
        Lines(Scalar("select string_agg(v, E'\\n' order by n) from (select "
                     "row_number() over () as n, to_char(s, 'FM999999990.00') as "
                     "v from (" +
                     sql + ") q) r"));
    for (std::string& s : out) s = Decimal(s);
    return out;
  }
  // The report's decimal separator in place of SQL's point.
  std::string Decimal(std::string s) {
    for (char& c : s)
      if (c == '.') c = separator_;
    return s;
  }
  // Each expected value is a whole word of the text, in this order.
  void ExpectInOrder(const std::string& text, const std::vector<std::string>& expected, const char* what) {
    const std::vector<std::string> words = Tokens(text);
    size_t at = 0;
    for (const std::string& e : expected) {
      while (at < words.size() && words[at] != e) ++at;
      ASSERT_LT(at, words.size()) << what << ": " << e << " missing or out of order in\n" << text;
      ++at;
    }
  }
  char separator_ = ',';
};

TEST_F(SummaryReportsTest, GroupSumsOfTheWorkersReportEqualTheShiftRecordsPay) {
  StartAs("milena");
  SeededPeriod();
  const std::string text = PdfText(ReportForm16(), u"   Отчет по рабочим за период с ");
  if (text.find(" 0.00") != std::string::npos || text.find(".00 ") != std::string::npos) separator_ = '.';
  ASSERT_NE(text.find("Отчет по рабочим за период с " + StringToUtf8(DateToStr(IncDay(DataDay(), -60)))),
            std::string::npos)
      << text;
  const std::string pay = "sum((smena.kol_vo-smena.brak)*smena.cena)";
  const std::string from =
      " from accounts_dep.smena join cmn_contractor.person p on smena.w_id=p.s_code::integer where" +
      Period();
  std::vector<std::string> expected = Sums("select " + pay + " as s" + from +
                                           "group by p.s_caption order by "
                                           "p.s_caption");
  ASSERT_FALSE(expected.empty());
  const std::vector<std::string> total = Sums("select " + pay + " as s" + from);
  expected.push_back(total.front());
  ExpectInOrder(text, expected, "workers");
}

TEST_F(SummaryReportsTest, EveryReportPrintsForAPeriodWithDataAndForAnEmptyOne) {
  StartAs("milena");
  struct Case {
    const char* what;
    TPeriodReport* (*form)();
    const char16_t* title;
  };
  const Case cases[] = {
      {"workers", []() -> TPeriodReport* { return ReportForm16(); }, u"   Отчет по рабочим за период с "},
      {"products", []() -> TPeriodReport* { return ReportForm17(); }, u"   Отчет по продукции за период с "},
      {"detail by workers", []() -> TPeriodReport* { return ReportForm20(); },
       u"   Детальный отчет по рабочим за период с "},
      {"detail by products", []() -> TPeriodReport* { return ReportForm21(); },
       u"   Детальный отчет по продукции за период с "},
      {"detail by requests", []() -> TPeriodReport* { return ReportForm25(); },
       u"   Детальный отчет по заявкам за период с "},
  };
  for (const Case& c : cases) {
    for (Integer kind : {0, 1, 2}) {
      Form18->RadioGroup1->SetItemIndex(kind);
      SeededPeriod();
      const std::string full = PdfText(c.form(), c.title);
      EXPECT_NE(full.find(StringToUtf8(Trim(c.title))), std::string::npos) << c.what;
      EXPECT_NE(full.find("Итого:"), std::string::npos) << c.what;
      // "Готовая продукция" is only printed by rows of finished products.
      EXPECT_EQ(full.find("Готовая продукция") != std::string::npos, kind != 2) << c.what << " " << kind;
    }
    // The end day is excluded: a period that ends where it starts selects nothing.
    Form18->RadioGroup1->SetItemIndex(0);
    Form18->DTPicker1->SetDate(IncDay(DataDay(), -10));
    Form18->DTPicker2->SetDate(IncDay(DataDay(), -10));
    // Only the page number: no row of empty fields that would read as made products.
    const std::vector<std::string> empty = Tokens(PdfText(c.form(), c.title));
    EXPECT_EQ(empty, std::vector<std::string>{"1"}) << c.what;
  }
}

TEST_F(SummaryReportsTest, TheProductDetailKeepsEachProductKindInOneGroup) {
  StartAs("milena");
  SeededPeriod();
  const std::string text = PdfText(ReportForm21(), u"   Детальный отчет по продукции за период с ");
  // Ordered by mark, "Стеллажи" would be split around "Ограждения".
  size_t count = 0;
  for (size_t at = text.find("Стеллажи"); at != std::string::npos; at = text.find("Стеллажи", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << text;
  ExpectInOrder(text,
                Sums("select sum((smena.kol_vo-smena.brak)*smena.cena) as s from accounts_dep.smena join "
                     "cmn_inventory_items.inventory_items ii on ii.id=smena.i_id join "
                     "cmn_inventory_items.nomenclature n on n.id=ii.id_nom join mnf_operation.operation o on "
                     "o.id=smena.o_id where" +
                     Period() + "group by n.nom order by n.nom"),
                "products");
}

TEST_F(SummaryReportsTest, TheRequestsReportSumsEachProductOfEachRequestApart) {
  StartAs("milena");
  // The same product closing one request and opening the next must not merge into one group. In a
  // month of the test's own records: the demo data's lie around the day it was made.
  Sql("insert into accounts_dep.smena (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, prize, time, ok, "
      "vvod, "
      "color, id_doc, id_doc_item) values ('2026-06-10', 1, 7, 12, 10004, 5, 10, 1, 0, 8, 'ok', "
      "'2026-06-10', 0, "
      "2, 2), ('2026-06-11', 1, 7, 12, 10004, 5, 4, 0, 0, 8, 'ok', '2026-06-11', 0, 3, 5)");
  Form18->DTPicker1->SetDate(EncodeDate(kOwnYear, kOwnMonth, 1));
  Form18->DTPicker2->SetDate(EncodeDate(kOwnYear, kOwnMonth + 1, 1));
  const std::string fixture = PdfText(ReportForm25(), u"   Детальный отчет по заявкам за период с ");
  // Request 2: 9 good of 10 at 5; request 3: 4 at 5; then the grand total.
  ExpectInOrder(fixture, {"2", Decimal("45.00"), "3", Decimal("20.00"), "Итого:", Decimal("65.00")},
                "fixture");

  SeededPeriod();
  const std::string text = PdfText(ReportForm25(), u"   Детальный отчет по заявкам за период с ");
  ExpectInOrder(
      text,
      Sums("select sum((smena.kol_vo-smena.brak)*smena.cena) as s from accounts_dep.smena join "
           "accounts_dep.inventory_items ii on ii.id=smena.i_id join mnf_doc.doc d on d.id=smena.id_doc "
           "join accounts_dep.oper on oper.id=smena.o_id where" +
           Period() + "group by d.s_number, ii.nom order by d.s_number, ii.nom"),
      "requests");
}

TEST_F(SummaryReportsTest, EveryReportPrintsMoneyAndMassWithTwoDecimals) {
  StartAs("milena");
  // Quantities are whole in the seeded month: every number with a fraction is money or mass.
  const std::regex fraction("-?[0-9]+[.,]([0-9]+)");
  TPeriodReport* const reports[] = {ReportForm16(), ReportForm17(), ReportForm20(), ReportForm21(),
                                    ReportForm25()};
  for (TPeriodReport* report : reports) {
    SeededPeriod();
    const std::string text = PdfText(report, u"   Отчет за период с ");
    for (const std::string& word : Tokens(text)) {
      std::smatch parts;
      if (!std::regex_match(word, parts, fraction)) continue;
      EXPECT_EQ(parts.str(1).size(), 2u) << word << " in\n" << text;
    }
  }
  // The products report: each product's boxes and then their total, as the shift records give them.
  SeededPeriod();
  const std::string text = PdfText(ReportForm17(), u"   Отчет по продукции за период с ");
  if (text.find(" 0.00") != std::string::npos || text.find(".00 ") != std::string::npos) separator_ = '.';
  const std::string rows =
      "select ii.nom, round((ii.massa*sum(smena.kol_vo-smena.brak))::numeric,2) as m from accounts_dep.smena "
      "join accounts_dep.inventory_items ii on ii.id=smena.i_id join accounts_dep.oper on oper.id=smena.o_id "
      "where" +
      Period() + "group by ii.nom, smena.color, oper.naimen, oper.vid, ii.massa";
  std::vector<std::string> expected =
      Sums("select sum(m) as s from (" + rows + ") r group by nom order by nom");
  ASSERT_FALSE(expected.empty());
  expected.push_back(Sums("select sum(m) as s from (" + rows + ") r").front());
  ExpectInOrder(text, expected, "boxes");
}

// The lines of a PDF as pdftotext lays them out, with the block each belongs to: a text that a stretched
// box wraps goes on in the next line of its block.
struct PdfLine {
  int block;
  std::vector<std::string> words;
};

std::vector<PdfLine> PdfLines(const std::string& layout) {
  static const std::regex word("<word [^>]*>([^<]*)</word>");
  std::vector<PdfLine> lines;
  int block = 0;
  for (const std::string& row : Lines(layout)) {
    if (row.find("<block ") != std::string::npos) ++block;
    if (row.find("<line ") != std::string::npos) lines.push_back({block, {}});
    if (std::smatch m; std::regex_search(row, m, word) && !lines.empty())
      lines.back().words.push_back(m.str(1));
  }
  return lines;
}

// Whether the words of name stand at lines[line].words[at] on, going on in the next lines of the block;
// a word broken after its hyphen ("П-" then "1000") counts whole.
bool NameAt(const std::vector<PdfLine>& lines, size_t line, size_t at, const std::vector<std::string>& name) {
  std::string pending;
  for (size_t i = 0; i < name.size();) {
    if (at == lines[line].words.size()) {
      if (line + 1 == lines.size() || lines[line + 1].block != lines[line].block) return false;
      ++line;
      at = 0;
      continue;
    }
    const std::string got = pending + lines[line].words[at++];
    pending.clear();
    if (got == name[i]) {
      ++i;
    } else if (got.back() == '-' && name[i].compare(0, got.size(), got) == 0) {
      pending = got;
    } else {
      return false;
    }
  }
  return true;
}

// A product's name printed in a box too narrow for it was cut where the line broke ("Полка П-",
// "Секция ограждения СО-"): wherever a report starts a name, the whole name follows.
TEST_F(SummaryReportsTest, EveryReportPrintsEachProductNameWhole) {
  StartAs("milena");
  std::vector<std::vector<std::string>> names;
  for (const std::string& name :
       Lines(Scalar("select string_agg(distinct ii.marka, E'\\n') from accounts_dep.smena join "
                    "cmn_inventory_items.inventory_items ii on ii.id=smena.i_id where" +
                    Period())))
    names.push_back(Tokens(name));
  ASSERT_FALSE(names.empty());
  TPeriodReport* const reports[] = {ReportForm16(), ReportForm17(), ReportForm20(), ReportForm21(),
                                    ReportForm25()};
  for (TPeriodReport* report : reports) {
    SeededPeriod();
    PdfText(report, u"   Отчет за период с ");
    const std::vector<PdfLine> lines =
        PdfLines(Shell("pdftotext -bbox-layout '" + config_.File("report.pdf") + "' -"));
    size_t starts = 0;
    for (size_t line = 0; line < lines.size(); ++line)
      for (size_t at = 0; at < lines[line].words.size(); ++at)
        for (const std::vector<std::string>& name : names) {
          if (lines[line].words[at] != name.front()) continue;
          ++starts;
          EXPECT_TRUE(NameAt(lines, line, at, name))
              << StringToUtf8(report->GetName()) << ": " << name.front() << " in line " << line;
        }
    EXPECT_GT(starts, 0u) << StringToUtf8(report->GetName());
  }
}

TEST_F(SummaryReportsTest, TheWorkersReportTitlesItsQuantityAndPayColumns) {
  StartAs("milena");
  SeededPeriod();
  const std::vector<std::string> lines = Lines(PdfText(ReportForm16(), u"   Отчет по рабочим за период с "));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Отчет по рабочим"), std::string::npos) << lines[0];
  EXPECT_EQ(Tokens(lines[1]), (std::vector<std::string>{"Количество", "Сумма"}));
}

TEST_F(SummaryReportsTest, TheRequestsReportHeadsEachRequestAndEachOfItsProductsOnce) {
  StartAs("milena");
  SeededPeriod();
  const std::vector<std::string> lines =
      Lines(PdfText(ReportForm25(), u"   Детальный отчет по заявкам за период с "));
  // Headings stand at the left edge alone on their line; the page number stands at the right.
  auto headings = [&](const std::string& text) { return std::count(lines.begin(), lines.end(), text); };
  const std::string from =
      " from accounts_dep.smena join mnf_doc.doc d on d.id=smena.id_doc join accounts_dep.inventory_items ii "
      "on "
      "ii.id=smena.i_id join accounts_dep.oper on oper.id=smena.o_id join accounts_dep.vid_oper on "
      "vid_oper.id=oper.vid where" +
      Period();
  const std::vector<std::string> requests =
      Lines(Scalar("select string_agg(distinct d.s_number, E'\\n')" + from));
  ASSERT_FALSE(requests.empty());
  for (const std::string& request : requests) EXPECT_EQ(headings(request), 1) << request;
  const std::vector<std::string> products =
      Lines(Scalar("select string_agg(ii.nom || E'\\t' || n, E'\\n') from (select ii.nom, count(distinct "
                   "d.s_number) as n" +
                   from + " group by ii.nom) ii"));
  ASSERT_FALSE(products.empty());
  for (const std::string& product : products) {
    const size_t tab = product.find('\t');
    EXPECT_EQ(headings(product.substr(0, tab)), std::stoi(product.substr(tab + 1))) << product;
  }
}

TEST_F(SummaryReportsTest, TheWorkbookHoldsOneRowPerOutputRowWithNumericQuantities) {
  StartAs("milena");
  std::vector<String> opened;
  const TWorkbookOpener previous = SetWorkbookOpener([&](const String& name) { opened.push_back(name); });
  auto restore = MakeScopeExit([&] { SetWorkbookOpener(previous); });
  env_.Set("HOME", config_.Path());
  const std::string script =
      "import openpyxl,sys\n"
      "ws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
      "rows=list(ws.iter_rows(values_only=True))\n"
      "print('|'.join(rows[0]))\n"
      "print(len(rows)-1)\n"
      "print(all(isinstance(r[4],(int,float)) and isinstance(r[3],(int,float)) for r in rows[1:]))\n"
      "print(sum(r[4] for r in rows[1:]))\n"
      "print(sorted(set(r[1] for r in rows[1:] if '(' in r[1]))[:1])\n";
  WriteBytes(config_.File("read.py"), script);
  struct Case {
    Integer kind;
    const char* where;
  };
  for (const Case& c : {Case{0, ""}, Case{2, " and oper.naimen=1"}}) {
    opened.clear();
    Form18->RadioGroup1->SetItemIndex(c.kind);
    SeededPeriod();
    Form18->Button6Click(nullptr);
    ASSERT_EQ(opened.size(), 1u);
    const std::string group =
        " from accounts_dep.smena join accounts_dep.oper on oper.id=smena.o_id join "
        "accounts_dep.inventory_items "
        "ii on ii.id=smena.i_id where" +
        Period() + c.where + " group by ii.nom, smena.color, oper.naimen, oper.vid, ii.massa";
    const std::string rows = Scalar("select count(*) from (select 1" + group + ") q");
    const std::string pieces =
        Scalar("select sum(k)::integer from (select sum(smena.kol_vo-smena.brak) as k" + group + ") q");
    const std::vector<std::string> read =
        Lines(Shell("/usr/bin/python3 " + config_.File("read.py") + " '" + StringToUtf8(opened[0]) + "'"));
    ASSERT_EQ(read.size(), 5u);
    EXPECT_EQ(read[0], "Наименование|Операция|Вид продукции|Коробки|Кол-во");
    EXPECT_EQ(read[1], rows);
    EXPECT_EQ(read[2], "True");
    EXPECT_EQ(read[3], pieces);
    EXPECT_EQ(StringToUtf8(Form18->Button6->GetCaption()), "Excel (" + rows + " из " + rows + ")");
  }
}

// The workbook holds the figures the products report shows: a quantity of 56,5 was written as 56.
TEST_F(SummaryReportsTest, TheWorkbookHoldsTheFiguresTheProductsReportShows) {
  StartAs("milena");
  ASSERT_EQ(
      Scalar("with r as (update accounts_dep.smena set kol_vo = kol_vo + 0.5 where id = (select min(id) "
             "from accounts_dep.smena where" +
             Period() + "and ok is distinct from 'ok') returning 1) select count(*) from r"),
      "1");
  std::vector<String> opened;
  const TWorkbookOpener previous = SetWorkbookOpener([&](const String& name) { opened.push_back(name); });
  auto restore = MakeScopeExit([&] { SetWorkbookOpener(previous); });
  env_.Set("HOME", config_.Path());
  WriteBytes(config_.File("read.py"),
             "import openpyxl,sys\n"
             "ws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
             "for r in list(ws.iter_rows(values_only=True))[1:]: print(repr(r[3]), repr(r[4]))\n");
  // Boxes and pieces of a row, in millionths, from texts that may use a comma.
  using Figures = std::pair<long long, long long>;
  auto number = [](std::string text) {
    std::replace(text.begin(), text.end(), ',', '.');
    return std::llround(std::stod(text) * 1e6);
  };
  SeededPeriod();
  Form18->Button6Click(nullptr);
  ASSERT_EQ(opened.size(), 1u);
  std::vector<Figures> workbook;
  for (const std::string& line :
       Lines(Shell("/usr/bin/python3 " + config_.File("read.py") + " '" + StringToUtf8(opened[0]) + "'"))) {
    const std::vector<std::string> cells = Tokens(line);
    ASSERT_EQ(cells.size(), 2u) << line;
    workbook.push_back({number(cells[0]), number(cells[1])});
  }
  // The report's row: the product kind, the operation, then boxes and pieces.
  std::vector<Figures> preview;
  for (const std::string& line : Lines(PdfText(ReportForm17(), u"   Отчет по продукции за период с "))) {
    const std::vector<std::string> words = Tokens(line);
    if (words.size() < 3 || (words[0] != "Готовая" && words[0] != "Заготовки")) continue;
    preview.push_back({number(words[words.size() - 2]), number(words.back())});
  }
  ASSERT_FALSE(preview.empty());
  std::sort(workbook.begin(), workbook.end());
  std::sort(preview.begin(), preview.end());
  EXPECT_EQ(workbook, preview);
  EXPECT_TRUE(std::any_of(workbook.begin(), workbook.end(), [](const Figures& f) {
    return f.second % 1000000 == 500000;
  })) << "no row with the half piece";
}

TEST(SummaryReportsKinds, OperationTextCarriesTheColourNote) {
  struct Case {
    Variant color;
    const char16_t* text;
  };
  const Case cases[] = {{Variant(1), u"Покраска (грунт)"},
                        {Variant(5), u"Покраска (цвет: 5)"},
                        {Variant(0), u"Покраска"},
                        {Variant(-2), u"Покраска"},
                        {Variant::Null(), u"Покраска"}};
  for (const Case& c : cases) EXPECT_EQ(OperationWithColour(u"Покраска", c.color), c.text);
}

}  // namespace

// The report definitions ask Arial for every text; the PDF embeds the family the machine draws Arial with,
// and nothing of the forms' Tahoma: headings in another face than the lines under them look cut off.
TEST_F(SummaryReportsTest, EveryReportPrintsInTheFaceItsDefinitionAsks) {
  StartAs("milena");
  TPeriodReport* const reports[] = {ReportForm16(), ReportForm17(), ReportForm20(), ReportForm21(),
                                    ReportForm25()};
  for (TPeriodReport* report : reports) {
    SeededPeriod();
    PdfText(report, u"   Отчет за период с ");
    // pdffonts: two heading lines, then one line per font, its name first.
    const std::vector<std::string> fonts = Lines(Shell("pdffonts '" + config_.File("report.pdf") + "'"));
    ASSERT_GT(fonts.size(), 2u) << StringToUtf8(report->GetName());
    for (size_t i = 2; i < fonts.size(); ++i)
      EXPECT_NE(fonts[i].find("LiberationSans"), std::string::npos)
          << StringToUtf8(report->GetName()) << ": " << fonts[i];
  }
}
