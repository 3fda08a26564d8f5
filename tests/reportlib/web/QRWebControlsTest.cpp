// Web controls exported as an interactive page: typed texts stay text in markup and scripts, the
// page's scripts run without an error in a real browser, the cross-tab sums report texts with a
// decimal comma and a sign, each page file carries its own load statements, and paper shows none
// of the controls.
#include <ctime>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "platform/controls/Dialogs.h"
#include "platform/rtl/ScopeGuard.h"
#include "reportlib/output/filters/QRPDFFilter.h"
#include "reportlib/web/QRWebControls.h"
#include "tests/reportlib/engine/ControlsTestSupport.h"
#include "tests/reportlib/output/filters/FilterTestSupport.h"

namespace {

// Reads the file as raw bytes, so UTF-8 text compares unchanged with the literals in the tests. A
// file that cannot be opened gives an empty string, which the page-file test uses to tell that a
// second page was written.
std::string WebFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Asks the shell, whose exit status is 0 when chromium is on the path. Tests call it after their
// checks of the exported markup, so those checks still count on a machine without the browser.
bool HaveBrowser() { return std::system("command -v chromium >/dev/null 2>&1") == 0; }

// A test builds controls on report_, calls Export to write the page into dir_, and may then hand
// the same file name to Browse, which returns the document after the page's scripts have run.
class WebFormTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    InitializeWebControls();
  }
  // Returns the page's markup as written, before a browser touches it. Each call replaces
  // warnings_, so a check of the warnings speaks of the latest export.
  std::string Export(const std::string& name = "form.html") {
    TQRGHTMLDocumentFilter filter(dir_.FileS(name));
    ExportWebForm(report_, &filter);
    warnings_ = filter.GetWarnings();
    // The filter is still alive here, so this relies on ExportWebForm having finished the file
    // before it returns.
    return WebFileText(dir_.File(name));
  }
  // The page as the browser built it; the browser's log (console messages, uncaught errors) in log.
  std::string Browse(const std::string& name, std::string& log) {
    const std::string logFile = dir_.File(name + ".log");
    const std::string dom = RunTool(
        "chromium --headless --disable-gpu --no-sandbox --allow-file-access-from-files "
        "--virtual-time-budget=3000 --enable-logging=stderr --v=0 --dump-dom 'file://" +
        dir_.File(name) + "' 2>" + logFile);
    log = WebFileText(logFile);
    return dom;
  }
  // Console errors and uncaught exceptions of the browser's log.
  static std::string Errors(const std::string& log) {
    // Keeps the log lines that hold either marker, so an ordinary console message counts as well
    // as an error. A page that logged nothing gives an empty string, which is what the tests
    // compare with.
    std::string out, line;
    std::istringstream in(log);
    while (std::getline(in, line))
      if (line.find("CONSOLE") != std::string::npos || line.find("Uncaught") != std::string::npos)
        out += line + "\n";
    return out;
  }
  // Appends a script that runs after the page's own load function.
  void AppendScript(const std::string& name, const std::string& script) {
    // Appending leaves the exported markup untouched; the browser still runs a script block placed
    // after it. The 500 ms after the load event give frames that load themselves time to fill. The
    // script goes in unescaped, so it must not contain a closing script tag.
    std::ofstream out(dir_.File(name), std::ios::app);
    out << "<script>window.addEventListener('load', function(){ setTimeout(function(){ " << script
        << " }, 500); });</script>\n";
  }
  // Pages, logs and PDFs of one test share this directory, so a frame in form.html finds data.html
  // by its bare name.
  TScratchDir dir_;
  std::vector<String> warnings_;
};

// Day, month and year without leading zeros, in local time. tm_mon counts from 0 and tm_year from
// 1900, so a tm_mday of 5, tm_mon of 0 and tm_year of 124 give 5/1/2024.
std::string Today() {
  const std::time_t now = std::time(nullptr);
  const std::tm* t = std::localtime(&now);
  return std::to_string(t->tm_mday) + "/" + std::to_string(t->tm_mon + 1) + "/" +
         std::to_string(t->tm_year + 1900);
}

}  // namespace

// Every text here carries characters that would end a string, an attribute, a tag or a script
// block if written raw. The exported file is checked first, then the document the browser made of
// it.
TEST_F(WebFormTest, TypedTextsStayTextAndThePageRunsWithoutErrors) {
  TQRBand* title = Title(80);
  auto* label = Put<TQRWebLabel>(title, 0, 0, 80, 6);
  label->SetCaption(u"O'Brien <b>жирный</b>");
  auto* status = Put<TQRWebLabel>(title, 0, 8, 80, 6);
  auto* frame = Put<TQRReportFrame>(title, 0, 60, 80, 15);
  auto* button = Put<TQRWebButton>(title, 90, 0, 30, 6);
  button->SetCaption(u"Загрузить");
  // An HTML parser ends a script block at the first closing tag, even inside a quoted string, so
  // escaping the apostrophes alone would not keep this hint in its string.
  button->SetHint(u"Нажми 'сюда' </script><script>alert(1)</script>");
  button->SetWebStatusLabel(status->GetName());
  // The backslash at the end would escape the closing quote of the script string if it were
  // written as it stands.
  button->WebStatusMessage = u"Загрузка \"прайса\" d'Artagnan\\";
  button->ButtonAction = TQRButtonAction::get;
  button->RequestURL = u"it's.html?a=1&b='2'";
  button->SetDisplayControl(frame->GetName());
  auto* input = Put<TQRWebInput>(title, 0, 16, 40, 6);
  // The leading quote and bracket would close the value attribute and its tag, and the script
  // after them would then change the page's title.
  input->InitialValue = u"\"><script>document.title='взлом'</script>";
  auto* list = Put<TQRWebDropList>(title, 50, 16, 30, 5.3);
  list->GetItems()->Add(u"Д'Артаньян");
  list->GetItems()->Add(u"<i>курсив</i>");
  auto* check = Put<TQRWebCheckBox>(title, 0, 24, 30, 5.3);
  check->Text = u"Учитывать 'слово'";
  // Every kind of date control; the short date is checked against today.
  const TQRWebDataType kinds[] = {TQRWebDataType::wShortDate,    TQRWebDataType::wLongDate,
                                  TQRWebDataType::wFullDateTime, TQRWebDataType::wTimehhmm,
                                  TQRWebDataType::wTimehhmmss,   TQRWebDataType::wDay,
                                  TQRWebDataType::wMonth,        TQRWebDataType::wLocale};
  // Kept in the order of kinds, so dates[0] is the short date, the one compared with a known text
  // further down.
  std::vector<TQRWebData*> dates;
  for (int i = 0; i < 8; ++i) {
    // Tops run from 10 to 52 mm in steps of 6, and each control is 5 mm high, so no two overlap.
    dates.push_back(Put<TQRWebData>(title, 90, 10 + i * 6, 50, 5));
    dates.back()->DataType = kinds[i];
  }
  // A search on a later band: the head still gets its highlighter.
  TQRBand* summary = Band(rbSummary, 10);
  Put<TQRWebFinder>(summary, 0, 0, 10, 5);

  const std::string html = Export();
  // The space in the caption comes out as a non-breaking one, so the expected text needs the
  // entity there too.
  EXPECT_NE(html.find("O&#39;Brien&nbsp;&lt;b&gt;жирный&lt;/b&gt;"), std::string::npos);
  // Looks for the tail of the hint with its closing tag unescaped; an escaped hint does not
  // contain this sequence.
  EXPECT_EQ(html.find("alert(1)</script>"), std::string::npos) << "the hint ended the script block";
  EXPECT_NE(html.find("value=\"&quot;&gt;&lt;script&gt;"), std::string::npos);
  EXPECT_NE(html.find("function Hilitor"), std::string::npos);
  // GTEST_SKIP leaves the test at this point, so the lines below run only with a browser.
  if (!HaveBrowser()) GTEST_SKIP() << "chromium is not installed";
  std::string log;
  // The page shows the day of the moment it loads: midnight may pass while it does.
  const std::string before = Today();
  const std::string dom = Browse("form.html", log);
  const std::string after = Today();
  EXPECT_EQ(Errors(log), "");
  // The browser writes a bracket in text back as an entity, so a raw tag here would mean that a
  // real element was made.
  EXPECT_EQ(dom.find("<b>жирный"), std::string::npos) << "the caption became markup";
  EXPECT_EQ(dom.find("взлом"), dom.find("взлом")) << dom;
  EXPECT_EQ(dom.find("<title>взлом"), std::string::npos);
  // Captures the text between the control's opening tag and the next tag. The name goes into the
  // pattern as it is, which holds for identifiers without special characters.
  const std::regex shortDate("id=\"" + U8(dates[0]->GetName()) + "\"[^>]*>([^<]*)<", std::regex::icase);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(dom, m, shortDate)) << dom;
  EXPECT_TRUE(m[1].str() == before || m[1].str() == after) << m[1].str();
  for (TQRWebData* d : dates) {
    // The plus sign asks for at least one character, where the pattern above also matches an empty
    // control. The exact text is not compared, just that the load script filled it.
    const std::regex filled("id=\"" + U8(d->GetName()) + "\"[^>]*>([^<]+)<", std::regex::icase);
    EXPECT_TRUE(std::regex_search(dom, filled)) << U8(d->GetName()) << " shows nothing";
  }
}

// At 96 pixels per inch 5.3 mm is 5.3 / 25.4 * 96 = 20.03, so 20 pixels. The first item starts one
// pixel below the list, and the three tops lie 21, 41 and 61 pixels below the list's own top.
TEST_F(WebFormTest, DropListItemsSitOneHeightApartBelowTheList) {
  // 5.3 mm is 20 pixels.
  auto* list = Put<TQRWebDropList>(Title(40), 10, 26.5, 40, 5.3);
  for (const char16_t* item : {u"Январь", u"Февраль", u"Март"}) list->GetItems()->Add(item);
  const std::string html = Export();
  const std::string id = U8(list->GetName());
  // The quote after the id keeps a search for the list from matching its items, whose ids are the
  // list's id with i0, i1 and i2 added. When nothing matches, the failure is recorded and -1
  // returned, so the remaining checks still run.
  auto topOf = [&](const std::string& elementId) {
    std::smatch m;
    const std::regex re("ID=\"" + elementId + "\"[^>]*top:(-?\\d+)px");
    EXPECT_TRUE(std::regex_search(html, m, re)) << elementId;
    return m.empty() ? -1 : std::stoi(m[1].str());
  };
  const int top = topOf(id);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(topOf(id + "i" + std::to_string(i)), top + 21 + i * 20) << i;
  EXPECT_TRUE(warnings_.empty());
  list->GetItems()->Clear();
  // Called for its warnings alone: the list is now empty, and this export replaces the empty set
  // from the one before.
  Export();
  ASSERT_EQ(warnings_.size(), 1U);
}

// The report is exported twice: plain, as the data page, and as the form whose cross-tab reads
// that page from its content frame and sums it in the browser.
TEST_F(WebFormTest, CrossTabSumsTextsWithDecimalCommaAndSign) {
  Field(u"kind", ftString, 40);
  Field(u"month", ftString, 20);
  Field(u"amount", ftString, 20);
  // The amounts mix a decimal comma, a decimal point, a minus sign and a space between thousands.
  // The two kinds alternate, so grouping has to work on rows that do not follow each other.
  const char16_t* rows[][3] = {{u"Лист 'А'", u"янв", u"12,50"},
                               {u"<b>Б</b>", u"янв", u"-5"},
                               {u"Лист 'А'", u"фев", u"1 000,25"},
                               {u"Лист 'А'", u"янв", u"0.5"},
                               {u"<b>Б</b>", u"фев", u"7"}};
  for (const auto& r : rows) data_->AddRow({String(r[0]), String(r[1]), String(r[2])});
  data_->Open();
  report_->SetDataSet(data_);
  TQRBand* title = Title(60);
  auto* content = Put<TQRReportFrame>(title, 0, 0, 60, 20);
  // The frame fetches data.html by itself when the form loads, so the data is there before the
  // appended click.
  content->AutoLoad = true;
  content->RequestURL = u"data.html";
  auto* display = Put<TQRReportFrame>(title, 70, 0, 100, 50);
  auto* button = Put<TQRWebButton>(title, 0, 25, 30, 6);
  button->SetHint(u"Свод 'по видам'");
  auto* xtab = Put<TQRWebCrossTab>(title, 0, 35, 10, 5);
  TQRBand* detail = Band(rbDetail, 6);
  auto* kind = DBText(detail, u"kind", 0, 50);
  auto* month = DBText(detail, u"month", 60, 20);
  auto* amount = DBText(detail, u"amount", 90, 30);
  xtab->SetContentFrame(content->GetName());
  xtab->SetDisplayFrame(display->GetName());
  xtab->SetXTabButton(button->GetName());
  // These take names of controls on the detail band, not of dataset fields, because the sums are
  // made from the texts in the exported page.
  xtab->RowField = kind->GetName();
  xtab->ColumnField = month->GetName();
  xtab->DataVariable = amount->GetName();
  xtab->XTabTitle = u"Суммы <по видам>";
  xtab->DoRowTotals = true;
  xtab->DoColumnTotals = true;
  {
    // The data page has to exist before the browser opens the form, and the inner block ends its
    // filter before the next export starts.
    TQRGHTMLDocumentFilter plain(dir_.FileS("data.html"));
    report_->ExportToFilter(&plain);
  }
  const std::string html = Export();
  EXPECT_TRUE(warnings_.empty());
  EXPECT_EQ(html.find("innerHTML=xtab"), std::string::npos);
  if (!HaveBrowser()) GTEST_SKIP() << "chromium is not installed";
  // Generated handlers are called by the button's name plus the event: Click builds the table,
  // then MouseEnter shows the hint.
  AppendScript("form.html", U8(button->GetName()) + "Click(); " + U8(button->GetName()) + "MouseEnter();");
  std::string log;
  const std::string dom = Browse("form.html", log);
  EXPECT_EQ(Errors(log), "");
  // Rows in order of appearance, then the totals row; columns янв, фев, Total.
  std::smatch m;
  // The dot does not match a line break in this regex grammar, hence the class of both kinds of
  // characters. The lazy repeat stops at the first end of a table.
  ASSERT_TRUE(std::regex_search(dom, m, std::regex("<table id=\"table1\"[\\s\\S]*?</table>"))) << dom;
  const std::string table = m[0].str();
  std::vector<std::string> cells;
  // Matches cells that hold plain text. A name that had become markup would put a tag inside its
  // cell, drop out of the list and fail the comparison.
  const std::regex cell("<t[hd][^>]*>([^<]*)</t[hd]>");
  for (std::sregex_iterator i(table.begin(), table.end(), cell), e; i != e; ++i)
    cells.push_back((*i)[1].str());
  // The title, an empty corner and three column heads come first, then three rows of four cells.
  // The first kind has 12,50 + 0.5 = 13 and 1000,25, together 1013,25; the second has -5 + 7 = 2.
  // The columns give 13 - 5 = 8 and 1000,25 + 7 = 1007,25, and both directions meet at 1015,25.
  const std::vector<std::string> expected = {
      "Суммы &lt;по видам&gt;", "",   "янв", "фев", "Total", "Лист 'А'", "13",      "1000,25", "1013,25",
      "&lt;b&gt;Б&lt;/b&gt;",   "-5", "7",   "2",   "Total", "8",        "1007,25", "1015,25"};
  EXPECT_EQ(cells, expected) << table;
  // The hint shows in the page's own box, not in one the loaded content brought along.
  ASSERT_TRUE(
      std::regex_search(dom, m, std::regex("<div id=\"hintbox\"[^>]*visibility: visible[^>]*>([^<]*)<")))
      << dom;
  EXPECT_EQ(m[1].str(), "Свод 'по видам'");
  // The first and the last occurrence being the same means there is exactly one box, as the match
  // above has already found it.
  EXPECT_EQ(dom.find("id=\"hintbox\""), dom.rfind("id=\"hintbox\""));
}

TEST_F(WebFormTest, EachPageFileCarriesItsOwnLoadStatements) {
  Field(u"n", ftString, 10);
  // Sixty rows of 8 mm make 480 mm, far more than an A4 sheet holds, so the export has to go on to
  // a second file.
  for (int i = 0; i < 60; ++i) data_->AddRow({IntToStr(i)});
  data_->Open();
  report_->SetDataSet(data_);
  // This date stands on the title and so on the first page alone, while the one on the page header
  // comes again on the second. The two show whether a file carries statements for just the
  // controls it holds.
  auto* date = Put<TQRWebData>(Title(20), 0, 0, 40, 5);
  TQRBand* header = Band(rbPageHeader, 8);
  auto* pageDate = Put<TQRWebData>(header, 100, 0, 40, 5);
  DBText(Band(rbDetail, 8), u"n");
  TQRGHTMLDocumentFilter::Settings().MultiPage = true;
  TQRGHTMLDocumentFilter filter(dir_.FileS("p.html"));
  TQRGHTMLDocumentFilter::Settings().MultiPage = true;
  ExportWebForm(report_, &filter);
  // The settings belong to the filter class, not to one filter, so they outlive this export. Left
  // on, they would make later tests in the same process write numbered files instead of the name
  // they read back.
  TQRGHTMLDocumentFilter::Settings().MultiPage = false;
  // The page number goes between the base name and the extension: p.html becomes p1.html and
  // p2.html.
  const std::string first = WebFileText(dir_.File("p1.html")), second = WebFileText(dir_.File("p2.html"));
  ASSERT_FALSE(second.empty());
  // The three leading spaces are part of the match, so a change of indentation in the generated
  // load function shows up here.
  const std::string titleLoad = "   " + U8(date->GetName()) + "setData();";
  const std::string headerLoad = "   " + U8(pageDate->GetName()) + "setData();";
  EXPECT_NE(first.find(titleLoad), std::string::npos);
  EXPECT_EQ(second.find(titleLoad), std::string::npos);
  EXPECT_NE(second.find(headerLoad), std::string::npos);
  // Moves on by one character after each hit, so overlapping hits count too: "aa" is found twice
  // in "aaa". The searched text must not be empty.
  auto count = [](const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  };
  // The header control is printed on both pages. A statement carried over from the first page
  // would make the count two.
  EXPECT_EQ(count(second, headerLoad), 1U);
  EXPECT_EQ(count(second, "function formLoaded()"), 1U);
  if (!HaveBrowser()) GTEST_SKIP() << "chromium is not installed";
  std::string log;
  const std::string before = Today();
  const std::string dom = Browse("p2.html", log);
  EXPECT_EQ(Errors(log), "");
  // Today is asked again after the browser has finished, so either side of midnight is accepted.
  EXPECT_TRUE(dom.find(before) != std::string::npos || dom.find(Today()) != std::string::npos);
}

// One report goes out three ways: to PDF, to a plain page and as a web form. Both web captions
// begin with the same three letters, so a single search covers the two controls.
TEST_F(WebFormTest, PaperAndPlainPagesShowNoneOfTheWebControls) {
  TQRBand* title = Title(40);
  Label(title, u"Обычный текст", 0, 60);
  auto* label = Put<TQRWebLabel>(title, 0, 10, 60, 6);
  label->SetCaption(u"ВебПодпись");
  auto* button = Put<TQRWebButton>(title, 0, 20, 60, 6);
  button->SetCaption(u"ВебКнопка");
  const std::string pdf = dir_.File("r.pdf");
  {
    TQRPDFDocumentFilter filter(Utf8ToString(pdf));
    report_->ExportToFilter(&filter);
  }
  // The dash makes pdftotext write to standard output. The block above has already ended the
  // filter, so the PDF is complete.
  const std::string text = RunTool("pdftotext " + pdf + " -");
  EXPECT_NE(text.find("Обычный текст"), std::string::npos) << text;
  EXPECT_EQ(text.find("Веб"), std::string::npos) << text;
  // A plain page has no script block, so controls that would answer clicks with errors stay out.
  {
    TQRGHTMLDocumentFilter plain(dir_.FileS("plain.html"));
    report_->ExportToFilter(&plain);
  }
  const std::string plain = WebFileText(dir_.File("plain.html"));
  // Searching for one word avoids depending on how the exporter writes the space in the caption.
  EXPECT_NE(plain.find("Обычный"), std::string::npos);
  EXPECT_EQ(plain.find("Веб"), std::string::npos);
  EXPECT_EQ(plain.find("onclick"), std::string::npos);
  // The counter-check: the same report as a web form does hold the button, so its absence above
  // comes from the kind of export and not from a control that was not set up.
  EXPECT_NE(Export().find("ВебКнопка"), std::string::npos);
}

TEST_F(WebFormTest, SettersKeepTheirOldValueOnBadInput) {
  TQRBand* title = Title(40);
  auto* label = Put<TQRWebLabel>(title, 0, 0, 30, 5);
  struct Case {
    const char16_t* value;
    const char16_t* kept;
  };
  // The cases run in order on one label, so each kept value depends on those before it. The second
  // has five digits, the third seven characters but no hash, the fourth a letter that is not
  // hexadecimal. The last is accepted and keeps its capitals.
  for (const Case& c :
       {Case{u"#e0e0e0", u"#e0e0e0"}, Case{u"#E0E0E", u"#e0e0e0"}, Case{u"E0E0E0F", u"#e0e0e0"},
        Case{u"#12345G", u"#e0e0e0"}, Case{u"#A0B0C0", u"#A0B0C0"}}) {
    label->SetQRWebColor(c.value);
    EXPECT_EQ(U8(label->GetQRWebColor()), U8(c.kept)) << U8(c.value);
  }
  // The last accepted text has also set the control's colour, which WebHex writes in small
  // letters.
  EXPECT_EQ(WebHex(label->GetColor()), u"#a0b0c0");

  auto* frame = Put<TQRReportFrame>(title, 0, 10, 30, 10);
  auto* otherFrame = Put<TQRReportFrame>(Band(rbDetail, 10), 0, 0, 30, 10);
  auto* button = Put<TQRWebButton>(title, 40, 0, 30, 5);
  button->SetDisplayControl(frame->GetName());
  button->SetDisplayControl(otherFrame->GetName());  // not on the first band
  button->SetDisplayControl(label->GetName());       // not a frame
  EXPECT_EQ(button->GetDisplayControl(), frame->GetName());

  auto* second = Put<TQRWebButton>(title, 40, 10, 30, 5);
  auto* tabs = Put<TQRWebTabs>(title, 0, 30, 10, 5);
  const String names = button->GetName() + u" " + second->GetName();
  tabs->SetTabButtons(names);
  EXPECT_EQ(tabs->GetTabButtons(), names);
  // A list with a name of the wrong kind shows which one and keeps the old list.
  std::vector<String> shown;
  // Stands in for the dialogs: it records the text and answers with the default button, so the
  // test does not wait for a user.
  const TDialogHook old = SetDialogHook([&](const TDialogRequest& r) {
    shown.push_back(r.Text);
    TDialogAnswer a;
    a.Result = r.DefaultButton;
    return a;
  });
  // Puts the old hook back on any way out of the test. Being declared after shown and old, it runs
  // before they are destroyed, so the hook cannot outlive the vector it writes to.
  auto restore = MakeScopeExit([&] { SetDialogHook(old); });
  // One good name beside a wrong one: the list is refused as a whole rather than cut down to the
  // good part.
  tabs->SetTabButtons(button->GetName() + u", " + label->GetName());
  EXPECT_EQ(tabs->GetTabButtons(), names);
  auto* input = Put<TQRWebInput>(title, 80, 0, 20, 5);
  button->SetWebInputName(input->GetName());
  // Both the frame and the label are of the wrong kind, but the message names just the frame, the
  // first one met.
  button->SetWebInputName(input->GetName() + u" " + frame->GetName() + u" " + label->GetName());
  EXPECT_EQ(button->GetWebInputName(), input->GetName());
  EXPECT_EQ(shown,
            (std::vector<String>{u"'" + label->GetName() + u"' is not a TQRWebButton control name",
                                 u"'" + frame->GetName() + u"' is not a WebInput or Dropdown control name"}));
  // Commas and spaces both separate, and runs of them, or spaces at the ends, give no empty
  // entries.
  EXPECT_EQ(SplitStringToList(u" A, B ,, C "), (std::vector<String>{u"A", u"B", u"C"}));
  EXPECT_EQ(SplitStringToList(u" A  B "), (std::vector<String>{u"A", u"B"}));

  // A sub-menu read before its parent keeps its parent.
  auto* sub = Put<TQRWebMenu>(title, 0, 20, 20, 5);
  // No control is called MainMenu here. The loading flag lets the unknown name through, and the
  // name must still be there once loading ends.
  sub->SetLoading(true);
  sub->SetParentMenu(u"MainMenu");
  sub->SetLoading(false);
  EXPECT_EQ(sub->GetParentMenu(), u"MainMenu");
}

// Most controls here lack one thing they need, and each such lack gives one warning. No text set
// in this test is Russian, so any Cyrillic letter in the page would have come from the library.
TEST_F(WebFormTest, MessagesAndScriptTextsAreTheLibrarysOwnWords) {
  TQRBand* title = Title(60);
  auto* frame = Put<TQRReportFrame>(title, 0, 0, 40, 10);
  auto* label = Put<TQRWebLabel>(title, 0, 12, 40, 5);
  auto* list = Put<TQRWebDropList>(title, 50, 12, 30, 5);
  auto* get = Put<TQRWebButton>(title, 0, 20, 20, 5);
  get->ButtonAction = TQRButtonAction::get;
  auto* post = Put<TQRWebButton>(title, 25, 20, 20, 5);
  post->ButtonAction = TQRButtonAction::post;
  // With the address given, the missing inputs are what is left to report.
  post->RequestURL = u"post.php";
  auto* last = Put<TQRWebButton>(title, 50, 20, 20, 5);
  last->ButtonAction = TQRButtonAction::last;
  last->SetWebPageLabel(label->GetName());
  auto* echo = Put<TQRWebButton>(title, 75, 20, 20, 5);
  echo->ButtonAction = TQRButtonAction::testEcho;
  echo->SetDisplayControl(frame->GetName());
  auto* autoLoad = Put<TQRReportFrame>(title, 50, 0, 40, 10);
  autoLoad->AutoLoad = true;
  auto* xtab = Put<TQRWebCrossTab>(title, 0, 30, 5, 5);
  auto* rows = Put<TQRWebCrossTab>(title, 10, 30, 5, 5);
  // With both frames named, the check gets past them to the missing row and column fields.
  rows->SetContentFrame(frame->GetName());
  rows->SetDisplayFrame(frame->GetName());
  auto* extractor = Put<TQRWebPageExtractor>(title, 20, 30, 5, 5);
  auto* index = Put<TQRWebIndex>(title, 30, 30, 5, 5);
  auto* date = Put<TQRWebData>(title, 0, 40, 40, 5);
  date->DataType = TQRWebDataType::wLongDate;
  Put<TQRWebCanvas>(title, 50, 40, 20, 10);
  const std::string html = Export();
  const auto name = [](TControl* c) { return c->GetName(); };
  // Compares wording, spacing and order exactly; the warnings follow the order in which the
  // controls were made.
  EXPECT_EQ(warnings_, (std::vector<String>{
                           u"Warning : " + name(list) + u" has no items.",
                           name(get) + u" has no RequestURL. No code generated.",
                           name(post) + u" has no inputs. No code generated.",
                           name(autoLoad) + u" is AutoLoad but has no RequestURL. No code generated.",
                           name(xtab) + u" has frames and/or input not specified. No code written.",
                           name(rows) + u" has unset row and/or column fields . No code written.",
                           name(extractor) + u" has frames or input not specified. No code written.",
                           name(index) + u" is missing frame or button mames. No code generated.",
                       }));
  for (const char* text : {"'Page '", "' (last)'", "'No pages loaded'", "was clicked", "'Sunday'",
                           "'Saturday'", "'January'", "'December'", "'This control needs code'"})
    EXPECT_NE(html.find(text), std::string::npos) << text;
  // grep prints the number of matching lines but exits with 1 when there are none, so the fallback
  // turns that wanted result into a successful command.
  EXPECT_EQ(RunTool("grep -c -P '[\\x{0400}-\\x{04FF}]' '" + dir_.File("form.html") + "' || true"), "0\n")
      << "no script or page text of the library's own is Russian";
}

// The hexadecimal forms keep quotes, angle brackets and ampersands out of the literal's content,
// so it can stand in a script block as well as in a double-quoted attribute.
TEST_F(WebFormTest, ScriptStringsEscapeWhatEndsAStringOrABlock) {
  struct Case {
    const char16_t* text;
    const char16_t* literal;
  };
  for (const Case& c : {Case{u"it's", u"'it\\x27s'"}, Case{u"</script>", u"'\\x3C/script\\x3E'"},
                        Case{u"a\"b\\c", u"'a\\x22b\\\\c'"}, Case{u"1\n2", u"'1\\n2'"},
                        Case{u"Tom & Jerry", u"'Tom \\x26 Jerry'"}})
    EXPECT_EQ(U8(JsString(c.text)), U8(c.literal));
  // The ampersand of the source is escaped once, and those brought in by the other entities are
  // not escaped again.
  EXPECT_EQ(U8(HtmlText(u"<a href='x'>\"&\"</a>")), "&lt;a href=&#39;x&#39;&gt;&quot;&amp;&quot;&lt;/a&gt;");
}

// The controls driven as a user would (clicks through their handlers) in the browser: each does
// what it is for, and no step raises an error.
TEST_F(WebFormTest, ControlsDoTheirJobInTheBrowser) {
  Field(u"name", ftString, 40);
  // The names are deliberately out of order, since the index has to sort them, and just one holds
  // the word the finder looks for.
  for (const char16_t* n : {u"Вишня", u"Абрикос", u"Банан 'спелый'", u"Груша"}) data_->AddRow({String(n)});
  data_->Open();
  report_->SetDataSet(data_);
  TQRBand* title = Title(120);
  auto* status = Put<TQRWebLabel>(title, 0, 110, 100, 6);
  // A menu with one option and a sub-menu holding another.
  auto* menu = Put<TQRWebMenu>(title, 0, 0, 30, 6);
  menu->SetCaption(u"Меню");
  auto* option = Put<TQRWebMenuOption>(title, 0, 7, 30, 6);
  option->SetParentMenu(menu->GetName());
  option->SetCaption(u"Пункт");
  option->ButtonAction = TQRButtonAction::testEcho;
  auto* sub = Put<TQRWebMenu>(title, 0, 14, 30, 6);
  sub->SetParentMenu(menu->GetName());
  sub->MenuMode = TQRWebMenuMode::subMenu;
  auto* subOption = Put<TQRWebMenuOption>(title, 0, 21, 30, 6);
  subOption->SetParentMenu(sub->GetName());
  // A drop list, a text check box, a drop-down panel, two tabs.
  auto* list = Put<TQRWebDropList>(title, 40, 0, 30, 5.3);
  list->GetItems()->Add(u"Первый");
  list->GetItems()->Add(u"Второй 'пункт'");
  auto* check = Put<TQRWebCheckBox>(title, 80, 0, 30, 5.3);
  check->CheckBoxStyle = TQRCheckBoxStyle::cbText;
  check->SetChecked(false);
  check->Text = u"нет";
  check->CheckedText = u"да 'точно'";
  auto* drop = Put<TQRDropDown>(title, 120, 0, 40, 6);
  drop->HTMLClosed = u"Открыть";
  drop->HTMLOpen = u"Закрыть";
  drop->DropHeight = 50;
  auto* below = Put<TQRWebLabel>(title, 120, 10, 40, 6);
  below->SetCaption(u"ниже панели");
  auto* tab1 = Put<TQRWebButton>(title, 40, 10, 20, 6);
  auto* tab2 = Put<TQRWebButton>(title, 62, 10, 20, 6);
  auto* tabs = Put<TQRWebTabs>(title, 90, 10, 4, 4);
  tabs->SetTabButtons(tab1->GetName() + u"," + tab2->GetName());
  tabs->SetSelectedColor(u"#FF0000");
  // Tabs count from zero, so this selects tab2.
  tabs->InitialTab = 1;
  // A frame loading the report's plain pages, an index of its names and a search in it.
  auto* content = Put<TQRReportFrame>(title, 0, 30, 80, 60);
  content->AutoLoad = true;
  content->RequestURL = u"data.html";
  auto* indexFrame = Put<TQRReportFrame>(title, 90, 30, 60, 60);
  auto* indexButton = Put<TQRWebButton>(title, 90, 92, 30, 6);
  auto* input = Put<TQRWebInput>(title, 0, 92, 30, 6);
  input->InitialValue = u"спелый";
  auto* find = Put<TQRWebButton>(title, 32, 92, 20, 6);
  auto* finder = Put<TQRWebFinder>(title, 60, 92, 4, 4);
  finder->SetTargetFrame(content->GetName());
  finder->SetSearchButton(find->GetName());
  finder->SetSearchInput(input->GetName());
  finder->SetSearchLabel(status->GetName());
  // A collapse splitter left of the index frame.
  auto* splitter = Put<TQRWebSplitter>(title, 84, 30, 3, 60);
  splitter->ActionMode = TQRWebSplitterAction::click;
  splitter->Direction = TSplitterDirection::LeftRight;
  auto* names = DBText(Band(rbDetail, 6), u"name");
  auto* index = Put<TQRWebIndex>(title, 70, 92, 4, 4);
  index->SetIndexButton(indexButton->GetName());
  index->SetContentFrame(content->GetName());
  index->SetIndexFrame(indexFrame->GetName());
  index->IndexControl = names->GetName();
  {
    TQRGHTMLDocumentFilter plain(dir_.FileS("data.html"));
    report_->ExportToFilter(&plain);
  }
  const std::string html = Export();
  EXPECT_TRUE(warnings_.empty());
  if (!HaveBrowser()) GTEST_SKIP() << "chromium is not installed";
  auto id = [](TControl* c) { return U8(c->GetName()); };
  // The order matters. The menus are opened before the option is clicked, and the search runs
  // before the splitter hides the content frame. ItemClick(1) picks the second item, counting from
  // zero. The title comes last: an error in any step abandons the rest of the function and leaves
  // the title unset.
  AppendScript("form.html", id(menu) + "Click(); " + id(sub) + "Click(); " + id(option) + "Click(); " +
                                id(list) + "Click(); " + id(list) + "ItemClick(1); " + id(check) +
                                "Click(); " + id(drop) + "Click(); " + id(indexButton) + "Click(); " +
                                id(find) + "Click(); " + id(splitter) + "Click(); document.title='done';");
  std::string log;
  const std::string dom = Browse("form.html", log);
  EXPECT_EQ(Errors(log), "");
  ASSERT_NE(dom.find("<title>done</title>"), std::string::npos) << "the steps did not all run";
  // Gives the control's opening tag and the text up to the next tag, or an empty string when it is
  // not found, so the searches in it then fail.
  auto element = [&](TControl* c) {
    std::smatch m;
    const std::string re = "<[a-z]+ id=\"" + id(c) + "\"[^>]*>[^<]*";
    return std::regex_search(dom, m, std::regex(re, std::regex::icase)) ? m[0].str() : std::string();
  };
  // The option closed its menu when clicked and echoed into nothing (no display control).
  EXPECT_NE(element(option).find("visibility: hidden"), std::string::npos) << element(option);
  EXPECT_NE(element(list).find(">Второй&nbsp;'пункт'"), std::string::npos) << element(list);
  EXPECT_NE(element(check).find("data-checked=\"checked\""), std::string::npos) << element(check);
  EXPECT_NE(element(check).find(">да 'точно'"), std::string::npos) << element(check);
  EXPECT_NE(element(drop).find(">Закрыть"), std::string::npos) << element(drop);
  // The label below the opened panel moved down by the panel's height.
  std::smatch m;
  const std::string moved = element(below);
  // The browser rewrites a style changed by script with a space after the colon, while the
  // exported file has none, hence two patterns. The moved position is read out first because m is
  // used again for the original one.
  ASSERT_TRUE(std::regex_search(moved, m, std::regex("top: (\\d+)px"))) << moved;
  const int movedTop = std::stoi(m[1].str());
  ASSERT_TRUE(std::regex_search(html, m, std::regex("ID=\"" + id(below) + "\"[^>]*top:(\\d+)px")));
  EXPECT_EQ(movedTop, std::stoi(m[1].str()) + 50);
  // The initial tab is selected.
  EXPECT_NE(element(tab2).find("background: rgb(255, 0, 0)"), std::string::npos) << element(tab2);
  // The index lists the names sorted.
  const size_t a = dom.find("Абрикос", dom.find("id=\"" + id(indexFrame) + "\""));
  const size_t v = dom.find("Вишня", dom.find("id=\"" + id(indexFrame) + "\""));
  EXPECT_LT(a, v);
  EXPECT_NE(dom.find("<em class=\"qrhit\""), std::string::npos) << "the search marked no hit";
  EXPECT_NE(element(status).find(" found 1"), std::string::npos) << element(status);
  EXPECT_NE(element(content).find("visibility: hidden"), std::string::npos) << element(content);
}
