// The grid print service over a table of fixed cells: scale and fit, page cutting and order, the
// colontitles' macros, the texts around the table, and failures in the middle of a run; checked on
// the recording printer and in the PDF files the platform's PDF printer writes.
#include <gtest/gtest.h>

#include <regex>

#include "gridlib/exchange/PrintPreviewEh.h"
#include "platform/controls/StyleManager.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/testing/TestSupport.h"
#include "tests/gridlib/printing/PrintingTestSupport.h"

namespace {

// Runs the print service over tables given as plain lists of column widths and row heights, then
// checks page counts, order, text and colours. A test fills a service and either records it on a
// TPrinterPreview, whose pages and state can be asked directly, or sends it through PrintToPdf and
// reads the file back with command-line tools. DataArea supplies the page size from which many of
// the widths and heights are derived, so that page breaks fall where a test wants them. TearDown
// removes the files that PrintToPdf collected.
class GridPrintServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTestApplication();
    if (!Printer()->IsPdfPrinter()) GTEST_SKIP() << "a real printer is installed";
  }
  // The data area's width and height at 100 % with the default margins.
  TSize DataArea() {
    // The data rectangle is read after PrintTo, so an empty table is recorded once just to have it
    // worked out.
    TTableServiceEh probe;
    TPrinterPreview rec;
    probe.PrintTo(&rec);
    return TSize{probe.GetPhysDataPrintRec().Width(), probe.GetPhysDataPrintRec().Height()};
  }
  std::string PrintToPdf(TTableServiceEh& service, const std::string& name) {
    const std::string file = TempPdfEh(name);
    Printer()->SetOutputFileName(Utf8ToString(file));
    service.Print();
    Printer()->SetOutputFileName(String());
    files_.push_back(file);
    return file;
  }
  void TearDown() override {
    if (!std::getenv("KIV_KEEP_PDF"))
      for (const auto& f : files_) std::filesystem::remove(f);
  }
  std::vector<std::string> files_;
};

TEST_F(GridPrintServiceTest, PagesAcrossAndDownFollowColumnWidthsScaleAndFit) {
  const TSize area = DataArea();
  struct Case {
    const char* name;
    std::vector<Integer> widths, heights;
    TScalingModeEh mode;
    Integer scale;
    Integer across, down, printScale;
  };
  const Integer w60 = area.cx * 6 / 10, h = area.cy / 4;
  // Two columns of 60 % need 120 % of the width, so each takes its own page, and three give 3
  // across. Fitting 180 % into one page gives 100 / 1.8, cut to 55. The wide column is not split:
  // the pages hold 100, the wide one and 100. Six rows of a quarter page break as 4 + 2, hence 2
  // down, while at 50 % they need 75 % of the height and the two columns 60 % of the width, so one
  // page holds all.
  const Case cases[] = {
      {"three columns of 60 %", {w60, w60, w60}, {100}, smAdjustToScaleEh, 100, 3, 1, 100},
      {"fit to 1 x 1", {w60, w60, w60}, {100}, smFitToPagesEh, 100, 1, 1, 55},
      {"a column wider than the page stands alone",
       {100, area.cx * 2, 100},
       {100},
       smAdjustToScaleEh,
       100,
       3,
       1,
       100},
      {"2 x 2", {w60, w60}, {h, h, h, h, h, h}, smAdjustToScaleEh, 100, 2, 2, 100},
      {"at 50 % the 2 x 2 fits one page wide",
       {w60, w60},
       {h, h, h, h, h, h},
       smAdjustToScaleEh,
       50,
       1,
       1,
       50},
      {"an empty table fits without dividing by zero", {}, {}, smFitToPagesEh, 100, 1, 1, 100},
      {"no rows", {w60}, {}, smFitToPagesEh, 100, 1, 1, 100},
  };
  for (const Case& c : cases) {
    TTableServiceEh service;
    service.widths = c.widths;
    service.heights = c.heights;
    service.SetScalingMode(c.mode);
    service.SetScale(c.scale);
    TPrinterPreview rec;
    service.PrintTo(&rec);
    EXPECT_EQ(service.GetColsPageCount(), c.across) << c.name;
    EXPECT_EQ(service.GetRowsPageCount(), c.down) << c.name;
    if (c.mode == smAdjustToScaleEh) {
      EXPECT_EQ(service.GetPrintDataScale(), c.printScale) << c.name;
    } else {
      // In the fit mode the expected scale is only an upper limit, which also shows that a small
      // or empty table is not enlarged past 100.
      EXPECT_LE(service.GetPrintDataScale(), c.printScale) << c.name;
    }
    EXPECT_EQ(rec.GetPageCount(), service.GetPageCount()) << c.name;
    EXPECT_FALSE(rec.GetPrinting()) << c.name;
  }
}

TEST_F(GridPrintServiceTest, FitToPagesNeverGoesBelowOnePercent) {
  TTableServiceEh service;
  service.widths = {100};
  // The rows add up to 2,000,000 pixels against fewer than 7,000 on a page, which is about 0.3 %
  // and would be cut to 0 without a lower limit.
  service.heights.assign(10000, 200);
  service.SetScalingMode(smFitToPagesEh);
  TPrinterPreview rec;
  service.PrintTo(&rec);
  EXPECT_EQ(service.GetPrintDataScale(), 1);
}

TEST_F(GridPrintServiceTest, PdfPagesRunAcrossThenDownWithPageOfPagesInTheHeader) {
  const TSize area = DataArea();
  TTableServiceEh service;
  service.widths = {area.cx * 6 / 10, area.cx * 6 / 10};
  service.heights.assign(2, area.cy * 6 / 10);
  service.GetPageHeader()->SetCenterText(u"&[Page]/&[Pages]");
  const std::string pdf = PrintToPdf(service, "order");
  ASSERT_EQ(PdfPageCountEh(pdf), 4);
  EXPECT_NE(RunToolEh("qpdf --check '" + pdf + "'").find("No syntax or stream encoding errors"),
            std::string::npos);
  // Across comes first: page 2 holds the second column of the first row. Going down first would
  // put R1C0 there.
  const char* cells[4] = {"R0C0", "R0C1", "R1C0", "R1C1"};
  for (int page = 1; page <= 4; ++page) {
    const std::string text = PdfPageTextEh(pdf, page);
    EXPECT_NE(text.find(std::to_string(page) + "/4"), std::string::npos) << page << ": " << text;
    EXPECT_NE(text.find(cells[page - 1]), std::string::npos) << page << ": " << text;
  }
}

TEST_F(GridPrintServiceTest, TheTableStartsAtTheLeftMarginOnPaper) {
  // The text must begin at 0.7 * 72 + 2.4 = 52.8 points for the first margin and at 110.4 for the
  // second, so a fixed start cannot pass both.
  for (double inches : {0.7, 1.5}) {
    TTableServiceEh service;
    service.widths = {600};
    service.heights = {200};
    service.borders = false;
    service.GetPageMargins()->SetLeft(Currency(inches));
    const std::string pdf = PrintToPdf(service, "margin");
    const std::string bbox = RunToolEh("pdftotext -bbox '" + pdf + "' -");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(bbox, m, std::regex("xMin=\"([0-9.]+)\"[^>]*>R0C0<"))) << bbox;
    // The cell's text stands 20 printer pixels (2.4 pt) inside the cell.
    EXPECT_NEAR(std::stod(m[1]), inches * 72 + 2.4, 1.0) << inches;
  }
}

TEST_F(GridPrintServiceTest, LandscapeGivesALandscapePage) {
  TTableServiceEh service;
  service.widths = {600};
  service.heights = {200};
  service.SetOrientation(poLandscape);
  const std::string pdf = PrintToPdf(service, "landscape");
  EXPECT_NE(RunToolEh("pdfinfo '" + pdf + "'").find("842 x 595"), std::string::npos);
  // The printer object is shared by the tests, so landscape must not be left on it for the next
  // one.
  Printer()->SetOrientation(poPortrait);
}

// A scale of 0 fails in the middle of the run; the job must be over, so that the next print works.
TEST_F(GridPrintServiceTest, AFailedRunLeavesTheNextPrintWorking) {
  TTableServiceEh service;
  service.widths = {600};
  service.heights = {200};
  service.SetScale(0);
  TPrinterPreview rec;
  // Both printers must let the exception through and still end their job. The cast gives the
  // braced list one element type, without which it would not compile.
  for (TVirtualPrinter* printer : {VirtualPrinter(), static_cast<TVirtualPrinter*>(&rec)}) {
    Printer()->SetOutputFileName(Utf8ToString(TempPdfEh("fail")));
    EXPECT_THROW(service.PrintTo(printer), Exception);
    EXPECT_FALSE(printer->GetPrinting());
  }
  service.SetScale(100);
  const std::string pdf = PrintToPdf(service, "after-failure");
  EXPECT_EQ(PdfPageCountEh(pdf), 1);
  EXPECT_NO_THROW(service.PrintTo(&rec));
  EXPECT_EQ(rec.GetPageCount(), 1);
}

// The text after a table that ends near the bottom goes on a new page, and "&[Pages]" counts it.
TEST_F(GridPrintServiceTest, TextAfterATableNearTheBottomIsPrintedAndCounted) {
  const TSize area = DataArea();
  TTableServiceEh service;
  service.widths = {600};
  // The table fits page 1 but leaves 30 pixels, 3.6 points at 600 dots per inch, which is too low
  // for a line of text.
  service.heights = {area.cy - 30};
  service.SetTextAfterContent(u"Итого по ведомости\nПодпись");
  service.GetPageFooter()->SetRightText(u"стр. &[Page] из &[Pages]");
  const std::string pdf = PrintToPdf(service, "after");
  ASSERT_EQ(PdfPageCountEh(pdf), 2);
  EXPECT_EQ(service.GetPageCount(), 2);
  EXPECT_NE(PdfPageTextEh(pdf, 2).find("Итого по ведомости"), std::string::npos);
  EXPECT_NE(PdfPageTextEh(pdf, 2).find("Подпись"), std::string::npos);
  // Page 1 already shows the total, so the page added for the text has to be counted before the
  // first page is printed.
  EXPECT_NE(PdfPageTextEh(pdf, 1).find("стр. 1 из 2"), std::string::npos);
  EXPECT_NE(PdfPageTextEh(pdf, 2).find("стр. 2 из 2"), std::string::npos);
}

TEST_F(GridPrintServiceTest, ALongTextBeforeTheTableFlowsAndIsCountedOnce) {
  TTableServiceEh service;
  service.widths = {600};
  service.heights = {200, 200};
  String text;
  for (int i = 0; i < 120; ++i) text += u"Строка пояснения " + IntToStr(i) + u"\n";
  service.SetTextBeforeContent(text);
  service.GetPageHeader()->SetLeftText(u"&[Page]/&[Pages]");
  const std::string pdf = PrintToPdf(service, "before");
  const int pages = PdfPageCountEh(pdf);
  ASSERT_GE(pages, 2);
  EXPECT_EQ(service.GetPageCount(), pages);
  const std::string last = PdfPageTextEh(pdf, pages);
  EXPECT_NE(last.find("Строка пояснения 119"), std::string::npos);
  // The last text line and the last row are expected on the same page, so the table has to follow
  // the text without a page break of its own.
  EXPECT_NE(last.find("R1C0"), std::string::npos);
  EXPECT_NE(last.find(std::to_string(pages) + "/" + std::to_string(pages)), std::string::npos) << last;
  EXPECT_EQ(PdfPageTextEh(pdf, 1).find("R0C0"), std::string::npos);
}

TEST_F(GridPrintServiceTest, StopDuringRecordingEndsThePagesButNotTheDocument) {
  const TSize area = DataArea();
  TTableServiceEh service;
  service.widths.assign(6, area.cx * 6 / 10);
  service.heights = {200};
  TPrinterPreview rec;
  service.OnBeforePrintPageContent = [&](TObject*) {
    // Abort only raises a flag, so page 2 is still recorded; the service must then stop asking for
    // pages, while its own count stays at the 6 it laid out.
    if (rec.GetPageNumber() == 2) rec.Abort();
  };
  service.PrintTo(&rec);
  EXPECT_EQ(service.GetPageCount(), 6);
  EXPECT_EQ(rec.GetPageCount(), 2);
  EXPECT_FALSE(rec.GetPrinting());
}

// Under a dark visual style the window text is light; on white paper the page header must still be dark.
TEST_F(GridPrintServiceTest, ColontitlesPrintDarkUnderADarkVisualStyle) {
  ASSERT_TRUE(TStyleManager::TrySetStyle(u"Onyx Blue", false));
  // The style belongs to the whole process; the guard puts it back even when an ASSERT leaves the
  // test early.
  auto back = MakeScopeExit([] { TStyleManager::TrySetStyle(u"Windows", false); });
  TTableServiceEh service;
  service.GetPageHeader()->SetLeftText(u"ЗАГОЛОВОК ВЕДОМОСТИ ЗАГОЛОВОК ВЕДОМОСТИ");
  service.SetTextBeforeContent(u"ПОЯСНЕНИЕ ПОЯСНЕНИЕ ПОЯСНЕНИЕ");
  TPrinterPreview rec;
  service.PrintTo(&rec);
  TMetafile* page = rec.GetPage(0);
  ASSERT_NE(page, nullptr);
  TBitmap picture;
  picture.SetSize(page->GetWidth() / 4, page->GetHeight() / 4);
  // The page is drawn over white, so places it leaves unpainted are not counted as dark.
  picture.GetCanvas()->GetBrush()->SetColor(clWhite);
  picture.GetCanvas()->FillRect(TRect(0, 0, picture.GetWidth(), picture.GetHeight()));
  picture.GetCanvas()->StretchDraw(TRect(0, 0, picture.GetWidth(), picture.GetHeight()), page);
  // Dark pixels in the header band and in the band of the text before the table.
  auto darkIn = [&](Integer top, Integer bottom) {
    Integer dark = 0;
    for (Integer y = top; y < bottom; ++y)
      for (Integer x = 0; x < picture.GetWidth(); ++x) {
        const TColor c = PixelAt(&picture, x, y);
        // The three parts sum to 0 for black and 765 for white, so light text does not reach the
        // count.
        if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 200) ++dark;
      }
    return dark;
  };
  const Integer dataTop = service.GetPhysDataPrintRec().Top / 4;
  EXPECT_GT(darkIn(0, dataTop), 20) << "header";
  EXPECT_GT(darkIn(dataTop, dataTop + 40), 20) << "text before the table";
}

TEST_F(GridPrintServiceTest, BorderColoursFollowTheColourSchema) {
  struct Probe : TTableServiceEh {
    using TBaseGridPrintServiceEh::AdaptColor;
  } probe;
  // Adapted red is grey 76, about 0.299 * 255, the usual weight of red in brightness.
  const struct {
    TPrintColotSchemaEh schema;
    TColor in, out;
  } cases[] = {{pcsFullColorEh, clRed, clRed},
               {pcsAdaptedColorEh, clRed, static_cast<TColor>(RGB(76, 76, 76))},
               {pcsBlackAndWhiteEh, clRed, clBlack}};
  for (const auto& c : cases) {
    probe.SetColorSchema(c.schema);
    EXPECT_EQ(probe.AdaptColor(c.in), c.out) << c.schema;
  }
}

}  // namespace
