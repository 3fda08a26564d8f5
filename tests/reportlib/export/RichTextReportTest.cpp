// The rich-text control in a report run: a long formatted text printed over several pages comes out
// word for word, and the band grows to the text.
#include <sstream>

#include "platform/printing/Printers.h"
#include "reportlib/engine/controls/QRRichText.h"
#include "reportlib/output/filters/QRPDFFilter.h"
#include "tests/reportlib/engine/ReportTestSupport.h"
#include "tests/reportlib/output/filters/FilterTestSupport.h"

namespace {

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// RTF of the words in paragraphs of 40, every seventh word bold; Cyrillic as \u escapes.
std::string Rtf(const std::vector<String>& words) {
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 ";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i % 7 == 3) rtf += "{\\b ";
    for (Char c : words[i])
      rtf += c < 128 ? std::string(1, static_cast<char>(c)) : "\\u" + std::to_string(c) + "?";
    if (i % 7 == 3) rtf += "}";
    rtf += (i + 1) % 40 == 0 ? "\\par\n" : " ";
  }
  return rtf + "}";
}

class RichTextReportTest : public ReportTest {
 protected:
  TQRRichText* RichText(TQRCustomBand* band, const std::vector<String>& words) {
    auto* rich = Control<TQRRichText>(band, 0, 0, 170);
    rich->GetSize()->SetHeight(20);
    const std::string rtf = Rtf(words);
    TBytesStream stream(TBytes(rtf.begin(), rtf.end()));
    rich->GetRichEdit()->GetLines()->LoadFromStream(&stream);
    return rich;
  }
  static std::vector<String> Text(int count) {
    static const char16_t* const kWords[] = {u"склад",   u"заготовка", u"деталь", u"смена",  u"норма",
                                             u"изделие", u"операция",  u"выпуск", u"партия", u"цех"};
    std::vector<String> words;
    for (int i = 0; i < count; ++i) words.push_back(String(kWords[i % 10]) + IntToStr(i + 1));
    return words;
  }
  static std::vector<std::string> Utf8(const std::vector<String>& words) {
    std::vector<std::string> out;
    for (const String& w : words) out.push_back(U8(w));
    return out;
  }
  TScratchDir dir_;
};

}  // namespace

TEST_F(RichTextReportTest, AThreePageTextPrintsWordForWord) {
  const std::vector<String> words = Text(900);
  TQRRichText* rich = RichText(Band(rbTitle, 22), words);
  rich->SetAutoStretch(true);
  const std::string pdf = dir_.File("rich.pdf");
  report_->BeforePrint = [&](TCustomRezavOze* r, bool&) {
    TPrinter* printer = r->GetQRPrinter()->GetPrinter();
    ASSERT_TRUE(printer->IsPdfPrinter());
    printer->SetOutputFileName(Utf8ToString(pdf));
  };
  report_->Print();
  const std::string pages = RunTool("qpdf --show-npages '" + pdf + "'");
  ASSERT_EQ(pages, "3\n");
  EXPECT_EQ(Words(RunTool("pdftotext '" + pdf + "' -")), Utf8(words));
}

TEST_F(RichTextReportTest, AStretchingBandGrowsToTheTextAndNoFurther) {
  const std::vector<String> words = Text(120);
  TQRBand* band = Band(rbTitle, 22);
  TQRRichText* rich = RichText(band, words);
  rich->SetAutoStretch(true);
  Label(Band(rbSummary, 8), u"Конец текста");
  // The expanded height answers in the band's pixels: more than the design height, far less than
  // a page.
  Extended h = rich->GetHeight();
  rich->GetExpandedHeight(h);
  EXPECT_GT(h, rich->GetHeight() * 2);
  EXPECT_LT(h, 1000);
  const std::string pdf = dir_.File("short.pdf");
  {
    TQRPDFDocumentFilter filter(Utf8ToString(pdf));
    report_->ExportToFilter(&filter);
  }
  // One page: the summary follows the text on it.
  EXPECT_EQ(RunTool("qpdf --show-npages '" + pdf + "'"), "1\n");
  EXPECT_NE(RunTool("pdftotext '" + pdf + "' -").find("Конец текста"), std::string::npos);
  report_->Prepare();
  EXPECT_EQ(report_->GetQRPrinter()->GetPageCount(), 1);
  // Without stretching what fits is printed and the control is done.
  rich->SetAutoStretch(false);
  report_->Prepare();
  EXPECT_TRUE(rich->GetPrintFinished());
  EXPECT_EQ(report_->GetQRPrinter()->GetPageCount(), 1);
}
