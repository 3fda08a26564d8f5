// Graphic and HTML controls exported through the real filters: the HTML label's placeholder becomes
// its caption (as a link, escaped), the web-address picture exists only in the HTML, and rules
// reach the PDF and HTML documents but not the workbook; a label's empty line reaches each filter.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>

#include "reportlib/engine/controls/QRGrControls.h"
#include "reportlib/output/filters/QRHTMLFilter.h"
#include "reportlib/output/filters/QRPDFFilter.h"
#include "reportlib/output/filters/QRXLSXFilter.h"
#include "reportlib/qrx/QRXFilter.h"
#include "tests/reportlib/engine/ControlsTestSupport.h"
#include "tests/reportlib/output/filters/FilterTestSupport.h"

namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ControlsExportTest : public ControlsTest {
 protected:
  std::string Html() { return Export<TQRGHTMLDocumentFilter>("page.html"); }
  // The file a filter of the given class writes of the report.
  template <class TFilter>
  std::string Export(const std::string& name) {
    const std::string path = dir_.File(name);
    {
      TFilter filter(Utf8ToString(path));
      report_->ExportToFilter(&filter);
    }
    return FileText(path);
  }
  TScratchDir dir_;
};

}  // namespace

TEST_F(ControlsExportTest, HtmlLabelBecomesItsCaptionAsTheLinkItAsksFor) {
  struct Case {
    TLinkDef type;
    bool showOnDocs;
    std::string expected;
  };
  const Case cases[] = {
      {ldHTTPJump, true,
       "<a href=\"https://example.org/?a=1&amp;b=&quot;2&quot;\">Цены&nbsp;&amp;&nbsp;&lt;скидки&gt;</a>"},
      {ldNameJump, true, "<a href=\"#https://example.org/?a=1&amp;b=&quot;2&quot;\">Цены"},
      {ldNameLabel, false, "<a name=\"https://example.org/?a=1&amp;b=&quot;2&quot;\"></a>Цены"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    SetUp();
    auto* label = Put<TQRHTMLLabel>(Title(30), 10, 5, 80, 6);
    label->SetCaption(u"Цены & <скидки>");
    label->SetLinkText(u"https://example.org/?a=1&b=\"2\"");
    label->SetLinkType(c.type);
    label->SetShowOnDocs(c.showOnDocs);
    const std::string html = Html();
    EXPECT_NE(html.find(c.expected), std::string::npos) << html;
    EXPECT_EQ(html.find("%!"), std::string::npos);
    TearDown();
  }
}

TEST_F(ControlsExportTest, WebAddressPictureIsOnlyInTheHtml) {
  auto* image = Put<TQRHTMLImage>(Title(30), 10, 5, 30, 20);
  image->SetImageURL(u"logo.png?x=1&y=2");
  const std::string html = Html();
  EXPECT_NE(html.find("<img src=\"logo.png?x=1&amp;y=2\" width=\"113\" height=\"76\""), std::string::npos)
      << html;
  const std::string pdf = dir_.File("r.pdf");
  {
    TQRPDFDocumentFilter filter(Utf8ToString(pdf));
    report_->ExportToFilter(&filter);
  }
  EXPECT_EQ(RunTool("pdfimages -list " + pdf + " | tail -n +3 | wc -l"), "0\n");
}

// The empty line between a label's two paragraphs goes to the filters with the others: the XML
// document keeps it as an empty text item in its place, the HTML as an empty element, the workbook
// as a blank row between the two texts; the PDF has nothing to draw for it.
TEST_F(ControlsExportTest, ALabelsEmptyLineReachesTheFiltersInItsPlace) {
  auto* label = Put<TQRLabel>(Title(40), 10, 5, 80, 30);
  label->SetAutoSize(false);
  label->SetXLColumn(1);
  label->SetCaption(u"Первая строка\r\n\r\nТретья строка");
  ASSERT_EQ(label->GetFormattedLines()->GetCount(), 3);
  const std::string id = U8(label->GetName());

  Export<TQRXDocumentFilter>("page.qrx");
  const std::string qrx = dir_.File("page.qrx");
  int status = -1;
  const std::string valid = RunTool("xmllint --valid --noout '" + qrx + "'", &status);
  EXPECT_EQ(status, 0) << valid;
  auto xpath = [&](const std::string& expr) {
    std::string v = RunTool("xmllint --xpath '" + expr + "' '" + qrx + "'");
    while (!v.empty() && v.back() == '\n') v.pop_back();
    return v;
  };
  const std::string items = "//Item[@CID=\"" + id + "\"]";
  ASSERT_EQ(xpath("count(" + items + ")"), "3");
  std::vector<std::string> texts;
  std::vector<double> ys;
  for (int i = 1; i <= 3; ++i) {
    const std::string item = items + "[" + std::to_string(i) + "]";
    texts.push_back(xpath("normalize-space(" + item + ")"));
    std::string y = xpath("string(" + item + "/@Y)");
    std::replace(y.begin(), y.end(), ',', '.');
    ys.push_back(std::stod(y));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Первая строка", "", "Третья строка"}));
  EXPECT_LT(ys[0], ys[1]);
  EXPECT_NEAR(ys[1] - ys[0], ys[2] - ys[1], 0.02) << "one line height apart";

  const std::string html = Export<TQRGHTMLDocumentFilter>("page.html");
  const std::regex div("<div ID=\"" + id + "\"[^>]*>\r\n([^\r]*)\r\n</DIV>");
  std::vector<std::string> shown;
  for (std::sregex_iterator it(html.begin(), html.end(), div), end; it != end; ++it)
    shown.push_back((*it)[1]);
  EXPECT_EQ(shown, (std::vector<std::string>{"Первая&nbsp;строка", "", "Третья&nbsp;строка"})) << html;

  TQRXLSXDocumentFilter::QR506Compat() = false;
  const std::string xlsx = dir_.File("page.xlsx");
  Export<TQRXLSXDocumentFilter>("page.xlsx");
  std::ofstream(dir_.File("cells.py")) << "import sys, openpyxl\n"
                                          "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                          "for row in ws.iter_rows():\n"
                                          "    for c in row:\n"
                                          "        if c.value is not None: print(c.coordinate, c.value)\n";
  EXPECT_EQ(RunTool("/usr/bin/python3 " + dir_.File("cells.py") + " '" + xlsx + "'"),
            "B1 Первая строка\nB3 Третья строка\n");

  Export<TQRPDFDocumentFilter>("page.pdf");
  const std::string pdf = RunTool("qpdf --qdf --object-streams=disable '" + dir_.File("page.pdf") + "' -");
  size_t shows = 0;
  for (size_t at = pdf.find(" Tj\n"); at != std::string::npos; at = pdf.find(" Tj\n", at + 1)) ++shows;
  EXPECT_EQ(shows, 2u);
  const std::string text = RunTool("pdftotext '" + dir_.File("page.pdf") + "' -");
  EXPECT_NE(text.find("Первая строка"), std::string::npos) << text;
  EXPECT_NE(text.find("Третья строка"), std::string::npos) << text;
}
