// Graphic and HTML controls exported through the real filters: the HTML label's placeholder becomes
// its caption (as a link, escaped), the web-address picture exists only in the HTML, and rules
// reach the PDF and HTML documents but not the workbook.
#include <fstream>
#include <iterator>

#include "reportlib/engine/controls/QRGrControls.h"
#include "reportlib/output/filters/QRHTMLFilter.h"
#include "reportlib/output/filters/QRPDFFilter.h"
#include "reportlib/output/filters/QRXLSXFilter.h"
#include "tests/reportlib/engine/ControlsTestSupport.h"
#include "tests/reportlib/output/filters/FilterTestSupport.h"

namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ControlsExportTest : public ControlsTest {
 protected:
  std::string Html() {
    const std::string path = dir_.File("page.html");
    TQRGHTMLDocumentFilter filter(Utf8ToString(path));
    report_->ExportToFilter(&filter);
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
