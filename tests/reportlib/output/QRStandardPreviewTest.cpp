// The preview control and the standard preview window as a reader uses them: zoom limits and fitting,
// page messages, paging by keys, the search that finds Cyrillic text, go-to, saving, and closing.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/classes/SpecialFolders.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Utf.h"
#include "reportlib/output/QRExportFilter.h"
#include "reportlib/output/QRStandardPreview.h"
#include "tests/reportlib/output/OutputTestSupport.h"

namespace {

// Makes a document of numbered pages. With finish false the document stays open and its last page
// is still being drawn, which is how the tests imitate a running report; they call EndDoc
// themselves when the run should end.
void GeneratePages(TQRPrinter& printer, Integer count, bool finish = true) {
  printer.BeginDoc();
  for (Integer i = 1; i <= count; ++i) {
    printer.NewPage();
    TCanvas* canvas = printer.GetCanvas();
    canvas->TextOut(printer.XPos(200), printer.YPos(200), u"Лист " + IntToStr(i));
    // Page 3 alone carries this line, in mixed case, so the search and print tests can tell it
    // from the others.
    if (i == 3) canvas->TextOut(printer.XPos(200), printer.YPos(400), u"Итоговый ОТЧЁТ по складу");
  }
  if (finish) printer.EndDoc();
}

// A report as the engine presents itself to the printer and the preview window.
class TTestReport : public TQRReportLink, public TQRPreviewLink {
 public:
  TQRPrinterSettings* GetReportPrinterSettings() override { return &settings; }
  void GetPageSize(Extended& width, Extended& length) override { width = 2100, length = 2970; }
  TQRPreviewOptions GetPreviewOptions() override { return options; }
  // Null by default, in which case the window takes its look from the options above.
  TQRPreviewController* GetPreviewController() const override { return controller; }
  void SetUserCancel() override { userCancel = true; }
  // How many pages the preview wants before the report is told to stop; only the running-report
  // test sets it.
  Integer GetPagesInPreview() const override { return pagesInPreview; }
  void PrintReport() override { ++printed; }
  // True, so choosing a printer in the setup dialog goes on to PrintReport, which the printed
  // counter shows.
  bool GetPrintAfterSetup() const override { return true; }
  // Null unless a test makes this report part of a composite; then the setup dialog's choices
  // belong in those settings instead.
  TQRPrinterSettings* GetCompositePrinterSettings() override { return composite; }
  bool GetUsePreviewLinks() const override { return true; }
  // Records moves and clicks in one list, so a test can check their order as well as their page
  // and point.
  void PreviewMouse(bool click, Integer page, const TPoint& p) override { mouse.push_back({click, page, p}); }

  struct Mouse {
    bool click;
    Integer page;
    TPoint point;
    // Lets whole vectors of mouse records be compared in one expectation.
    bool operator==(const Mouse&) const = default;
  };
  TQRPrinterSettings settings;
  TQRPrinterSettings* composite = nullptr;
  TQRPreviewController* controller = nullptr;
  TQRPreviewOptions options;
  Integer printed = 0, pagesInPreview = 0;
  bool userCancel = false;
  std::vector<Mouse> mouse;
};

// Replaces every dialog with a hook, so tests run without a user. A test fills in answer before
// the step that opens a dialog and reads requests afterwards to see what was asked.
class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTestApplication();
    // The request is recorded before the answer is returned, so a dialog that is declined still
    // leaves its texts behind.
    oldHook = SetDialogHook([this](const TDialogRequest& r) {
      requests.push_back(r);
      return answer;
    });
  }
  // The hook holds a pointer to this fixture, which is gone after the test, so the previous hook
  // has to be put back.
  void TearDown() override { SetDialogHook(oldHook); }
  TDialogHook oldHook;
  std::vector<TDialogRequest> requests;
  TDialogAnswer answer;
};

TEST_F(PreviewTest, ZoomStaysWithinItsLimitsAndFitsThePage) {
  TQRPrinter printer(nullptr);
  GeneratePages(printer, 2);
  TQRPreview preview(nullptr);
  preview.SetQRPrinter(&printer);
  // Values outside the limits are ignored, not clamped: after 1 and 2001 the zoom is still 100,
  // while 2000, the upper limit itself, is taken.
  preview.SetZoom(1);
  preview.SetZoom(2001);
  EXPECT_EQ(preview.GetZoom(), 100);
  preview.SetZoom(2000);
  EXPECT_EQ(preview.GetZoom(), 2000);
  // A box exactly the page at 100 % (a small zoom first, so that no scroll bar takes room).
  preview.SetZoom(10);
  preview.SetBounds(0, 0, printer.XSize(printer.GetPaperWidthValue()) + 100, 300);
  // Shrinks the outer size by the spare client room, which leaves the frame's own thickness in
  // place. With a page 794 wide, an outer width of 894 and a client width of 890, the new outer
  // width is 894 - 96 = 798 and the client width 794.
  preview.SetBounds(
      0, 0, preview.GetWidth() - (preview.GetClientWidth() - printer.XSize(printer.GetPaperWidthValue())),
      preview.GetHeight() - (preview.GetClientHeight() - printer.YSize(printer.GetPaperLengthValue())));
  // The zoom figures below only make sense if the box matches the page exactly, so the test stops
  // here otherwise.
  ASSERT_EQ(preview.GetClientWidth(), printer.XSize(printer.GetPaperWidthValue()));
  ASSERT_EQ(preview.GetClientHeight(), printer.YSize(printer.GetPaperLengthValue()));
  preview.ZoomToFit();
  // The page would fill the box at 100, so fitting leaves a margin of 5 per cent, and fitting to
  // width one of 10.
  EXPECT_EQ(preview.GetZoom(), 95);
  EXPECT_EQ(preview.GetZoomState(), qrZoomToFit);
  preview.ZoomToWidth();
  EXPECT_EQ(preview.GetZoom(), 90);
  preview.SetQRPrinter(nullptr);
}

TEST_F(PreviewTest, FollowsPageMessagesWithFullPageNumbers) {
  TQRPrinter printer(nullptr);
  GeneratePages(printer, 3);
  TQRPreview preview(nullptr);
  preview.SetQRPrinter(&printer);
  std::vector<Integer> heard;
  preview.OnPageAvailable = [&](TObject*, Integer n) { heard.push_back(n); };
  // Only three pages exist, so the request is ignored and the preview stays on page 1 instead of
  // moving to the nearest page.
  preview.SetPageNumber(4);
  EXPECT_EQ(preview.GetPageNumber(), 1) << "a page past the end is not taken";
  preview.SetPageNumber(2);
  EXPECT_EQ(PageText(preview.GetPreviewImage()->GetMetafile()), u"Лист 2");
  // 65537 is 65536 + 1, so a number cut to 16 bits would arrive as 1. Perform delivers the message
  // at once, without the queue.
  preview.Perform(QRM_PAGEAVAILABLE, 65537, 0);  // not 1: page numbers are not cut to 16 bits
  preview.Perform(QRM_PAGEAVAILABLE, 3, 0);
  EXPECT_EQ(heard, (std::vector<Integer>{65537, 3}));
  // News of another page must not redraw or replace the page being read.
  EXPECT_EQ(PageText(preview.GetPreviewImage()->GetMetafile()), u"Лист 2");
  preview.SetQRPrinter(nullptr);
  // SetQRPrinter made the preview the printer's client; taking the printer away undoes that, so no
  // message goes to a preview that is gone.
  EXPECT_EQ(printer.GetClient(), nullptr);
}

TEST(PreviewPageTest, DrawsAWhitePageWithBorderAndShadowOnlyWhenThereIsSomethingToShow) {
  // This test does not use the fixture, so it has to set up the application itself.
  InitTestApplication();
  struct Case {
    bool page, frame, drawn;
  };
  for (const Case c : {Case{false, false, false}, Case{false, true, true}, Case{true, false, true}}) {
    TBitmap bitmap;
    bitmap.SetSize(120, 160);
    TCanvas* canvas = bitmap.GetCanvas();
    // The grey ground is a colour the page drawing does not use here, so an untouched pixel can be
    // recognised.
    canvas->GetBrush()->SetColor(clGray);
    canvas->FillRect(TRect(0, 0, 120, 160));
    // The page measures 100 by 140, the same as the target rectangle below, which runs from 10 to
    // 110 and from 10 to 150.
    auto page = c.page ? MakePage(1, u"", 100, 140) : nullptr;
    // The frame flag asks for an empty sheet even without a page. With neither a page nor the
    // flag, nothing at all may be drawn.
    DrawPreviewPage(canvas, TRect(10, 10, 110, 150), page.get(), c.frame, false);
    // When nothing is drawn, every probe must still show the grey ground, so one set of checks
    // serves all three cases.
    const TColor paper = c.drawn ? clWhite : clGray, line = c.drawn ? clBlack : clGray;
    EXPECT_EQ(canvas->GetPixels(60, 100), paper) << c.page << c.frame;   // inside the page
    EXPECT_EQ(canvas->GetPixels(10, 60), line) << c.page << c.frame;     // left border
    // The shadow lies within the rectangle: x 108 is still left of its right edge at 110, while
    // 111, probed last, is outside it.
    EXPECT_EQ(canvas->GetPixels(108, 60), line) << c.page << c.frame;    // right shadow
    EXPECT_EQ(canvas->GetPixels(60, 148), line) << c.page << c.frame;    // bottom shadow
    EXPECT_EQ(canvas->GetPixels(111, 60), clGray) << c.page << c.frame;  // nothing outside
  }
}

TEST(MetafileSearchTest, FindsWholeCharactersWithAndWithoutCase) {
  auto page = MakePage(1, u"Итоговый ОТЧЁТ по складу");
  struct Case {
    const Char* text;
    bool matchCase, found;
  };
  // The page has the word in capitals, so the lower-case text is found only when case is ignored.
  // That includes ё, whose capital is 0x50 below it, not 0x20 as for the other letters of the
  // word. In the fifth case U+0518 shares the low byte 0x18 with U+0418 but is a different letter,
  // so it must not match.
  const Case cases[] = {{u"отчёт", false, true},
                        {u"отчёт", true, false},
                        {u"ОТЧЁТ", true, true},
                        // a text that only agrees in the low bytes of its characters
                        {u"\u0418\u0442\u043e\u0433\u043e\u0432\u044b\u0439", true, true},
                        {u"\u0518\u0442", true, false},
                        {u"склад", false, true},
                        {u"завод", false, false}};
  for (const Case& c : cases)
    EXPECT_EQ(MetafileContainsText(c.text, page.get(), c.matchCase), c.found) << StringToUtf8(c.text);
}

TEST_F(PreviewTest, SearchListsThePageWithTheCyrillicWordAndGoesThere) {
  TQRPrinter printer(nullptr);
  GeneratePages(printer, 5);
  auto* window = new TQRStandardPreview(nullptr, &printer);
  // Declared after the printer, so the window is deleted first and never outlives the printer it
  // shows. The other tests here follow the same order.
  auto free = MakeScopeExit([&] { delete window; });
  window->SearchFor(u"отчёт", false);
  TStrings* results = window->SearchResultBox->GetItems();
  // The search is over when SearchFor returns, and only page 3 holds the word, so there is exactly
  // one line.
  ASSERT_EQ(results->GetCount(), 1);
  EXPECT_EQ(results->Get(0), u"Страница 3");
  // The line is selected by hand because the handler is called directly, with no real click to
  // select it.
  window->SearchResultBox->SetItemIndex(0);
  window->SearchResultBoxClick(window->SearchResultBox);
  EXPECT_EQ(window->QRPreview->GetPageNumber(), 3);
  EXPECT_EQ(window->StatusBar->GetPanels()->GetItem(1)->GetText(), u"Страница 3 из 5");

  window->SearchFor(u"нет такого", false);
  EXPECT_EQ(results->Get(0), u"Текст не найден");
  // The notice takes the place of a result line, so the box is disabled to keep it from being
  // clicked as if it were a page.
  EXPECT_FALSE(window->SearchResultBox->GetEnabled());
}

TEST_F(PreviewTest, PagesByKeysGoToAndZoomMenu) {
  TQRPrinter printer(nullptr);
  GeneratePages(printer, 5);
  auto* window = new TQRStandardPreview(nullptr, &printer);
  auto free = MakeScopeExit([&] { delete window; });
  EXPECT_TRUE(window->FindButton->GetEnabled());
  Word key = VK_NEXT;
  // The key events are called directly with a variable, since the handler takes the key by
  // reference. Page Down moves from page 1 to 2, and End then goes to the last page.
  window->OnKeyDown(window, key, {});
  EXPECT_EQ(window->QRPreview->GetPageNumber(), 2);
  key = VK_END;
  window->OnKeyDown(window, key, {});
  EXPECT_EQ(window->QRPreview->GetPageNumber(), 5);
  key = VK_PRIOR;
  // With Ctrl, Page Up goes to the first page, 5 to 1, instead of one page back to 4.
  window->OnKeyDown(window, key, TShiftState{ssCtrl});
  EXPECT_EQ(window->QRPreview->GetPageNumber(), 1);

  answer.Result = 1;
  // The preview is on page 1 here. Typing 4 goes to page 4, 0 leads from there to page 1, and 99,
  // past the end, leaves it on page 1.
  for (const Char* typed : {u"4", u"0", u"99"}) {
    answer.Value = typed;
    window->GotoPageButtonClick(nullptr);
    EXPECT_EQ(window->QRPreview->GetPageNumber(), String(typed) == u"4" ? 4 : 1) << String(typed).size();
  }
  // The question states the valid range, taken from the number of pages.
  EXPECT_EQ(requests.back().Caption, u"Выберите страницу от 1 до 5");

  // The handler is given the menu item as its sender, found here by its component name.
  window->ZoomMenuClick(window->FindComponent(u"N120"));
  EXPECT_EQ(window->QRPreview->GetZoom(), 120);
}

TEST_F(PreviewTest, ShowsProgressOnlyInStepsOfFive) {
  TQRPrinter printer(nullptr);
  GeneratePages(printer, 1);
  auto* window = new TQRStandardPreview(nullptr, &printer);
  auto free = MakeScopeExit([&] { delete window; });
  TStatusPanel* panel = window->StatusBar->GetPanels()->GetItem(0);
  // Percentages below the first step of five leave the panel empty.
  for (Integer percent : {1, 3, 4}) window->QRPreview->Perform(QRM_PROGRESS, percent, 0);
  EXPECT_EQ(panel->GetText(), u"");
  window->QRPreview->Perform(QRM_PROGRESS, 5, 0);
  EXPECT_EQ(panel->GetText(), u"5%");
  // 9 is only 4 past the value shown, so the panel keeps 5%.
  window->QRPreview->Perform(QRM_PROGRESS, 9, 0);
  EXPECT_EQ(panel->GetText(), u"5%");
}

TEST_F(PreviewTest, SavesUnderANameWithoutExtensionAsAReportFile) {
  TQRPrinter printer(nullptr);
  GeneratePages(printer, 2);
  auto* window = new TQRStandardPreview(nullptr, &printer);
  auto free = MakeScopeExit([&] { delete window; });
  const String base = GetTempPath() + u"kiv-preview-save";
  // Removes a leftover from an earlier run, so the file found later was written by this test.
  DeleteFile(base + u".QRP");
  answer.Result = 1;
  answer.Value = base;
  window->SaveClick(nullptr);
  // The typed name has no extension, and the report extension is added in capitals, which matters
  // where file names are case-sensitive.
  ASSERT_TRUE(FileExists(base + u".QRP"));
  // Loading the file into another printer shows that it is a complete report with both pages, not
  // just a file of the right name.
  TQRPrinter loaded(nullptr);
  loaded.Load(base + u".QRP");
  EXPECT_EQ(loaded.GetPageCount(), 2);
  DeleteFile(base + u".QRP");
}

namespace {

// A filter that only tells what it was made for.
class TTallyFilter : public TQRExportFilter {
  KIV_CLASS(TTallyFilter, TQRExportFilter)
 public:
  using TQRExportFilter::TQRExportFilter;
  String GetName() const override { return u"Tally"; }
  String GetFileExtension() const override { return u"tly"; }
};

}  // namespace

// The dialog's lines after the first are the registered filters: a name without extension takes
// the chosen line's, a typed extension finds its filter whatever its case, and the printer is asked
// to export through a filter made for that file.
TEST_F(PreviewTest, SavesThroughTheFilterOfTheChosenLineOrTypedExtension) {
  // The filter library is shared by the whole program. The filter is registered before the dialog
  // can list it and removed when the test ends, also on an early exit.
  QRExportFilterLibrary()->AddFilter(ExportFilterClass<TTallyFilter>());
  auto unregister =
      MakeScopeExit([] { QRExportFilterLibrary()->RemoveFilter(ExportFilterClass<TTallyFilter>()); });
  TQRPrinter printer(nullptr);
  GeneratePages(printer, 1);
  std::vector<String> exported;
  // This handler takes the place of the export itself: it notes only the name of the file the
  // filter was made for. A filter of another class is noted as a question mark and would fail the
  // comparison.
  printer.OnExportToFilter = [&](TObject* f) {
    auto* filter = dynamic_cast<TTallyFilter*>(f);
    exported.push_back(filter ? filter->GetFilename() : u"?");
  };
  auto* window = new TQRStandardPreview(nullptr, &printer);
  auto free = MakeScopeExit([&] { delete window; });
  const String base = GetTempPath() + u"kiv-preview-export";
  struct Case {
    const char16_t* typed;
    Integer line;
    const char16_t* expected;  // the filter's file, empty when nothing is exported
  } cases[] = {
      {u"", 2, u".TLY"},
      {u".Tly", 1, u".Tly"},
      {u".unknown", 2, u""},
  };
  for (const Case& c : cases) {
    exported.clear();
    answer.Result = 1;
    answer.Value = base + c.typed;
    answer.FilterIndex = c.line;
    window->SaveClick(nullptr);
    const std::vector<String> expected =
        *c.expected ? std::vector<String>{base + c.expected} : std::vector<String>{};
    EXPECT_EQ(exported, expected) << StringToUtf8(c.typed);
  }
  // None of the cases fell back to saving a report file.
  EXPECT_FALSE(FileExists(base + u".QRP"));
}

TEST_F(PreviewTest, ClosingWhileTheReportRunsIsRefused) {
  TQRPrinter printer(nullptr);
  // The document is left open, so the printer is still busy when the window is asked to close.
  GeneratePages(printer, 2, false);
  // Answers the message box with OK. That only dismisses the notice; the window still refuses to
  // close.
  answer.Result = mrOk;
  auto* window = new TQRStandardPreview(nullptr, &printer);
  auto free = MakeScopeExit([&] { delete window; });
  EXPECT_FALSE(window->CloseQuery());
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().Text, u"Отчёт ещё строится: дождитесь конца или нажмите «Прервать».");
  // Cancelling marks the printer as cancelled but does not end the document. The window may close
  // only after EndDoc below.
  window->CancelButtonClick(nullptr);
  EXPECT_TRUE(printer.GetCancelled());
  printer.EndDoc();
  EXPECT_TRUE(window->CloseQuery());
}

TEST_F(PreviewTest, PrintsThePagesChosenInThePrintDialogToAPdfThatToolsReadBack) {
  TQRPrinter printer(nullptr);
  GeneratePages(printer, 5);
  const std::string pdf = ::testing::TempDir() + "chosen.pdf";
  std::remove(pdf.c_str());
  printer.GetPrinter()->SetOutputFileName(Utf8ToString(pdf));
  auto* window = new TQRStandardPreview(nullptr, &printer);
  auto free = MakeScopeExit([&] { delete window; });
  answer.Result = 1;
  answer.FromPage = 2;
  answer.ToPage = 3;
  answer.Copies = 1;
  // This printer has no report, so the dialog's range is only stored; PrintClick below does the
  // printing.
  window->PrintSetupClick(nullptr);
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().Kind, dkPrint);
  // The dialog offers as many pages as the document has.
  EXPECT_EQ(requests.back().MaxPage, 5);
  window->PrintClick(nullptr);
  // After printing, the window's buttons must be usable again.
  EXPECT_TRUE(window->ExitButton->GetEnabled());
  EXPECT_NE(RunTool("qpdf --check " + pdf).find("No syntax or stream encoding errors"), std::string::npos);
  EXPECT_EQ(RunTool("qpdf --show-npages " + pdf), "2\n");
  const std::string text = RunTool("pdftotext " + pdf + " -");
  // Page 3 has two lines of text, so both must appear, and the pages on either side of the range
  // must not.
  for (const char* shown : {"Лист 2", "Лист 3", "Итоговый ОТЧЁТ по складу"})
    EXPECT_NE(text.find(shown), std::string::npos) << shown << " in " << text;
  for (const char* left : {"Лист 1", "Лист 4"}) EXPECT_EQ(text.find(left), std::string::npos) << left;
}

// A paper bin goes from the driver's device mode into the printer settings and back. Codes without
// a name in the library must survive this unchanged by being carried as custom codes.
TEST_F(PreviewTest, ABinChosenForThePrinterGoesBackToItAsTheSameCode) {
  TQRPrinter printer(nullptr);
  GeneratePages(printer, 1);
  auto* window = new TQRStandardPreview(nullptr, &printer);
  auto free = MakeScopeExit([&] { delete window; });
  answer.Result = 1;
  struct Case {
    Word code;
    bool custom;
  };
  // Codes the library names, a gap in its table (12), the driver's form source and its own trays.
  const Case cases[] = {{DMBIN_UPPER, false},
                        {DMBIN_AUTO, false},
                        {DMBIN_CASSETTE, false},
                        {12, true},
                        {13, true},
                        {DMBIN_FORMSOURCE, true},
                        {260, true},
                        {0, true}};
  for (const Case& c : cases) {
    TDeviceMode mode = printer.GetPrinter()->GetDeviceMode();
    mode.dmDefaultSource = c.code;
    printer.GetPrinter()->SetDeviceMode(mode);  // as the printer's own properties leave it
    window->PrintSetupClick(nullptr);
    TPrinterSettings* s = printer.GetPrinterSettings();
    EXPECT_EQ(s->GetUseCustomBinCode(), c.custom) << c.code;
    // The bin value has to stay inside the library's table even when a custom code is in use,
    // since the code itself, such as 260, would not fit there.
    EXPECT_LT(static_cast<Integer>(s->GetOutputBin()), QRBinCount) << c.code;
    // Writes the settings back into the device mode, the step at which a custom code could be
    // replaced by a named one.
    s->ApplySettings();
    EXPECT_EQ(s->GetDeviceMode().Mode.dmDefaultSource, c.code);
  }
}

TEST_F(PreviewTest, PrinterSetupFillsTheReportsOrTheCompositesChoices) {
  // The second report only lends its settings, to stand for those of a composite.
  TTestReport report, composite;
  TQRPrinter printer(&report);
  GeneratePages(printer, 4);
  auto* window = new TQRStandardPreview(nullptr, &printer);
  auto free = MakeScopeExit([&] { delete window; });
  // The flag is shared by the program and may be left on by other tests. With it off, the report
  // is asked to print itself.
  SetQRPrintStoredPages(false);
  answer.Result = 1;
  answer.FromPage = 2;
  answer.ToPage = 4;
  answer.Copies = 2;
  window->PrintSetupClick(nullptr);
  EXPECT_EQ(report.settings.FirstPage, 2);
  EXPECT_EQ(report.settings.LastPage, 4);
  EXPECT_EQ(report.settings.Copies, 2);
  EXPECT_EQ(report.printed, 1) << "the report asks to print after setup";

  // Cleared, so that a value written to the part's settings by mistake would show below.
  report.settings.FirstPage = 0;
  report.composite = &composite.settings;
  answer.FromPage = 3;
  window->PrintSetupClick(nullptr);
  EXPECT_EQ(composite.settings.FirstPage, 3);
  EXPECT_EQ(report.settings.FirstPage, 0) << "the composite's choices, not the part's";
  // The choice also reaches the printer itself, besides the composite's settings.
  EXPECT_EQ(printer.GetFirstPage(), 3);
  EXPECT_EQ(report.printed, 1) << "a composite prints its parts itself";
}

TEST_F(PreviewTest, TheMouseOnThePageReachesAReportWithPreviewLinksInPageCoordinates) {
  TTestReport report;
  TQRPrinter printer(&report);
  GeneratePages(printer, 3);
  auto* window = new TQRStandardPreview(nullptr, &printer);
  auto free = MakeScopeExit([&] { delete window; });
  window->SelectPage(2);
  // A zoom other than 100, so that leaving the zoom out of the conversion would give wrong
  // coordinates.
  window->QRPreview->SetZoom(150);
  TQRPreviewImage* image = window->QRPreview->GetPreviewImage();
  const Extended dpi = printer.GetCurrentScreenDPI();
  image->OnMouseMove(image, {}, 300, 600);
  image->OnMouseDown(image, mbLeft, {}, 30, 45);
  // Undoes the zoom and then the screen resolution: at 150 per cent, x 300 becomes 200 and y 600
  // becomes 400 before the division by dpi, and the result is rounded to whole units.
  const auto at = [&](Integer x, Integer y) {
    return TPoint(static_cast<Integer>(Round(x * 100 / (150 * dpi))),
                  static_cast<Integer>(Round(y * 100 / (150 * dpi))));
  };
  // The move comes first with click false, then the press with click true, both for page 2, the
  // page selected above.
  EXPECT_EQ(report.mouse, (std::vector<TTestReport::Mouse>{{false, 2, at(300, 600)}, {true, 2, at(30, 45)}}));
}

TEST_F(PreviewTest, FollowsARunningReportAndStopsItAfterThePagesItWants) {
  TTestReport report;
  report.pagesInPreview = 3;
  TQRPrinter printer(&report);
  // The window is made before the report runs, so it follows the page messages from the first page
  // on.
  auto* window = new TQRStandardPreview(nullptr, &printer);
  auto free = MakeScopeExit([&] { delete window; });
  // Two pages are started but only the first is complete; that is below the three the report
  // wants, so it is not stopped yet.
  GeneratePages(printer, 2, false);
  ProcessPendingEvents();
  EXPECT_FALSE(report.userCancel);
  printer.NewPage();  // pages 1 and 2 are stored, page 3 is being drawn
  ProcessPendingEvents();
  EXPECT_EQ(PageText(window->QRPreview->GetPreviewImage()->GetMetafile()), u"Лист 1")
      << "page 1 shows as soon as it is stored";
  EXPECT_TRUE(window->nextPage->GetEnabled());
  EXPECT_FALSE(window->Print->GetEnabled()) << "printing waits for the end of the run";
  window->LastPageClick(nullptr);
  // The page still being drawn cannot be visited, so the last page is 2 until EndDoc stores page
  // 3.
  EXPECT_EQ(window->QRPreview->GetPageNumber(), 2) << "the last complete page";
  EXPECT_TRUE(report.userCancel) << "three pages made: the report is told to stop";
  printer.EndDoc();
  ProcessPendingEvents();
  EXPECT_TRUE(window->Print->GetEnabled());
  EXPECT_FALSE(window->CancelButton->GetEnabled());
  window->LastPageClick(nullptr);
  EXPECT_EQ(window->QRPreview->GetPageNumber(), 3);
}

TEST_F(PreviewTest, TheWindowOpensWhereAndAsTheReportOrItsControllerSays) {
  // The controller's values differ from the report's own in bounds, zoom, window style and most
  // buttons, so the checks show which of the two the window followed.
  TQRPreviewController controller(nullptr);
  controller.ShowCopyButton = false;
  controller.ShowFindButton = false;
  controller.ShowThumbs = false;
  controller.ShowMaximise = false;
  controller.ShowPrintButton = false;
  controller.PrevInitLeft = 40;
  controller.PrevInitTop = 50;
  controller.prevInitWidth = 700;
  controller.prevInitHeight = 500;
  controller.PrevInitZoom = qrZoomToWidth;
  controller.PrevWindowStyle = fsStayOnTop;
  TQRPreviewOptions own;
  own.WindowState = wsNormal;
  // Left, top, width and height, whereas the expected rectangles below hold right and bottom: 10 +
  // 640 = 650 and 20 + 480 = 500. The controller's give 40 + 700 = 740 and 50 + 500 = 550.
  own.Left = 10, own.Top = 20, own.Width = 640, own.Height = 480;
  own.ShowSearch = false;
  own.StayOnTop = false;
  own.InitZoom = qrZoom100;
  const struct {
    const char* name;
    TQRPreviewController* controller;
    bool copy, find, tabs, print, maximise;
    TRect bounds;
    TFormStyle style;
    // A pointer to member names the zoom button that should be down, because the window itself
    // does not exist until the loop makes it.
    TToolButton* TQRStandardPreview::*pressed;
  } cases[] = {
      {"the report's own settings", nullptr, true, false, true, true, true, TRect(10, 20, 650, 500), fsNormal,
       &TQRStandardPreview::Zoom100},
      {"its controller's", &controller, false, false, false, false, false, TRect(40, 50, 740, 550),
       fsStayOnTop, &TQRStandardPreview::ZoomToWidth},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTestReport report;
    // The report keeps its own options in both cases, so in the second the controller has to win
    // over them. Only the title comes from the options each time.
    report.options = own;
    report.options.Title = u"Остатки";
    report.controller = c.controller;
    TQRPrinter printer(&report);
    GeneratePages(printer, 2);
    TQRStandardPreview window(nullptr, &printer);
    EXPECT_EQ(window.copybutton->GetVisible(), c.copy);
    EXPECT_EQ(window.FindButton->GetVisible(), c.find);
    EXPECT_EQ(window.Tabs->GetVisible(), c.tabs);
    EXPECT_EQ(window.Print->GetVisible(), c.print);
    EXPECT_EQ(window.GetBorderIcons().Contains(biMaximize), c.maximise);
    EXPECT_EQ(window.GetWindowState(), wsNormal);
    EXPECT_EQ(window.GetBoundsRect(), c.bounds);
    EXPECT_EQ(window.GetFormStyle(), c.style);
    EXPECT_TRUE((window.*c.pressed)->GetDown());
    EXPECT_EQ(StringToUtf8(window.GetCaption()), "Просмотр отчёта: Остатки");
  }
}

TEST_F(PreviewTest, ThumbnailsAreDrawnToThePapersShape) {
  for (const TPrinterOrientation orientation : {poPortrait, poLandscape}) {
    TTestReport report;
    report.options.Orientation = orientation;
    TQRPrinter printer(&report);
    GeneratePages(printer, 1);
    TQRStandardPreview window(nullptr, &printer);
    window.ThumbGrid->SetBounds(0, 0, 190, 400);
    // The layout is worked out in the resize handler, called here directly so that the test does
    // not depend on the grid raising it.
    window.ThumbGrid->OnResize(window.ThumbGrid);
    const Integer column = window.ThumbGrid->GetColWidths(0);
    // A margin of 10 on each side of the column leaves its width less 20 for the drawing.
    EXPECT_EQ(window.ThumbDrawWidth, column - 20);
    EXPECT_EQ(window.ThumbLeftMargin, 10);
    Extended width = printer.GetPaperWidth(), length = printer.GetPaperLength();
    // The paper's measures are those of the upright sheet, so they are swapped for landscape. A
    // drawing 170 wide is about 240 high for upright A4 and about 120 for A4 on its side, before
    // the caption's font height is taken off.
    if (orientation == poLandscape) std::swap(width, length);
    EXPECT_EQ(window.ThumbDrawHeight,
              RoundInt(window.ThumbDrawWidth / width * length - window.ThumbFontHeight));
    EXPECT_EQ(window.ThumbGrid->GetDefaultRowHeight(), window.ThumbDrawHeight);
    EXPECT_GT(window.ThumbFontHeight, 0);
  }
}

}  // namespace

// Follows links from the page to the event: hovering reports entering and leaving, clicking
// reports where to go, and the handler's handled flag decides whether the preview then acts
// itself.
TEST_F(PreviewTest, LinksOnAPageAnswerTheMouseThroughTheHyperlinkEvent) {
  TQRPrinter printer(nullptr);
  printer.BeginDoc();
  printer.NewPage();
  const Integer w = printer.XPos(2100), h = printer.YPos(2970);
  // The top left quarter goes to page 2, a band in the middle names an address.
  printer.AddHyperlink(TRect(0, 0, w / 2, h / 2), u"#2");
  // Links belong to the page being drawn, so both are added before the next NewPage. This band
  // covers the full width from the middle down to six tenths of the height.
  printer.AddHyperlink(TRect(0, h / 2, w, h / 2 + h / 10), u"https://example.org/накладная");
  printer.NewPage();
  printer.EndDoc();
  TQRPreview preview(nullptr);
  preview.SetQRPrinter(&printer);
  TQRPreviewImage* image = preview.GetPreviewImage();
  ASSERT_TRUE(image->HyperlinksOK());
  EXPECT_EQ(image->GetHyperlinks()->size(), 2u);
  // The image is much smaller than the page on which the links were placed, so the mouse positions
  // have to be scaled for a link to be found.
  image->SetBounds(0, 0, 200, 280);
  const Integer iw = image->GetWidth(), ih = image->GetHeight();
  std::vector<std::pair<TQRHyperlinkEventType, std::string>> heard;
  bool handle = false;
  // Every event is noted, and handled is set from the outer variable, so a later step can change
  // the answer without setting a new handler.
  preview.SetOnHyperlink([&](TObject*, TQRHyperlinkEventType type, const String& link, bool& handled) {
    heard.emplace_back(type, StringToUtf8(link));
    handled = handle;
  });
  auto move = [&](Integer x, Integer y) { image->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); };
  // A click is a press and a release. The keys travel in WPARAM, so MK_CONTROL is passed with both
  // messages.
  auto click = [&](Integer x, Integer y, WPARAM keys) {
    image->Perform(WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(x, y));
    image->Perform(WM_LBUTTONUP, keys, MAKELPARAM(x, y));
  };
  // Positions are fractions of the image: at 200 by 280 this is (50, 70), inside the top left
  // quarter. The next, (100, 154), lies in the band from 140 to 168, and the last, at 252, is
  // below both links.
  move(iw / 4, ih / 4);
  EXPECT_EQ(image->GetCursor(), crHandPoint);
  move(iw / 2, ih / 2 + ih / 20);  // straight from one link onto the other
  move(iw / 2, ih * 9 / 10);       // off both
  EXPECT_EQ(image->GetCursor(), crDefault);
  const std::string url = "https://example.org/накладная";
  // Moving straight between two links reports leaving the first before entering the second, so
  // each enter has its own leave.
  EXPECT_EQ(heard, (decltype(heard){{heCursorMoveOver, "#2"},
                                    {heCursorMoveAway, "#2"},
                                    {heCursorMoveOver, url},
                                    {heCursorMoveAway, url}}));
  heard.clear();
  // With Ctrl held, the click asks for a new window instead of going there in this one.
  click(iw / 2, ih / 2 + ih / 20, MK_CONTROL);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(), std::make_pair(heGotoNewWindow, url));
  // A handled "#2" stays on the page; an unhandled one goes to page 2.
  handle = true;
  click(iw / 4, ih / 4, 0);
  EXPECT_EQ(heard.back(), std::make_pair(heGoto, std::string("#2")));
  EXPECT_EQ(preview.GetPageNumber(), 1);
  handle = false;
  click(iw / 4, ih / 4, 0);
  EXPECT_EQ(preview.GetPageNumber(), 2);
  EXPECT_FALSE(image->HyperlinksOK());  // page 2 has none
  preview.SetQRPrinter(nullptr);
}

namespace {

// A Latin word a user would have to read: file patterns ("*.QRP") and acronyms ("PDF") are not words.
std::string LatinWord(const String& text) {
  std::string word;
  // Runs one step past the end and reads a space there, so that a word at the very end of the text
  // is closed and tested like the others.
  for (size_t i = 0; i <= text.size(); ++i) {
    const Char c = i < text.size() ? text[i] : u' ';
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
      word += static_cast<char>(c);
      continue;
    }
    // Looks at the character just before the word; the first test keeps the unsigned subtraction
    // from going below zero when the word starts the text. In "*.QRP" the word ends at 5, so the
    // index is 5 - 3 - 1 = 1, the dot.
    const bool pattern = i >= word.size() + 1 && text[i - word.size() - 1] == u'.';
    // Only words made wholly of capitals pass as acronyms; one lower-case letter is enough to have
    // the word reported.
    const bool acronym = std::all_of(word.begin(), word.end(), [](char l) { return l >= 'A' && l <= 'Z'; });
    if (!word.empty() && !pattern && !acronym) return word;
    word.clear();
  }
  return {};
}

void ExpectRussian(const std::string& where, const String& text) {
  const std::string word = LatinWord(text);
  EXPECT_TRUE(word.empty()) << where << ": \"" << StringToUtf8(text) << "\" shows \"" << word << "\"";
}

// Checks the components the owner holds directly: captions and hints of controls, and also status
// bar panels and list lines, whose texts are not part of a caption.
void ExpectRussianComponents(TComponent* owner) {
  for (Integer i = 0; i < owner->GetComponentCount(); ++i) {
    TComponent* c = owner->GetComponent(i);
    // Class and component name, so that a failure tells which control shows the Latin word.
    const std::string name = StringToUtf8(c->ClassName() + u" " + c->GetName());
    if (auto* control = dynamic_cast<TControl*>(c)) {
      ExpectRussian(name + " caption", control->GetCaption());
      ExpectRussian(name + " hint", control->GetHint());
    }
    if (auto* bar = dynamic_cast<TStatusBar*>(c))
      for (Integer p = 0; p < bar->GetPanels()->GetCount(); ++p)
        ExpectRussian(name + " panel", bar->GetPanels()->GetItem(p)->GetText());
    if (auto* list = dynamic_cast<TListBox*>(c))
      for (Integer l = 0; l < list->GetItems()->GetCount(); ++l)
        ExpectRussian(name + " line", list->GetItems()->Get(l));
  }
}

}  // namespace

// Every text the preview shows: its caption, buttons and hints, tabs, status bar, search results, the
// search and go-to questions, the file dialogs and the refusal while the report runs.
TEST_F(PreviewTest, EveryShownTextIsRussian) {
  TQRPrinter printer(nullptr);
  // The run is left open so that the attempt to close below brings up the refusal, one of the
  // texts to check. EndDoc follows it, before the searches and file dialogs.
  GeneratePages(printer, 3, false);
  answer.Result = mrOk;
  auto* window = new TQRStandardPreview(nullptr, &printer);
  auto free = MakeScopeExit([&] { delete window; });
  window->Show();
  EXPECT_FALSE(window->CloseQuery());
  printer.EndDoc();
  printer.SetTitle(u"Складская ведомость");
  window->SearchFor(u"отчёт", false);
  window->SearchFor(u"нет такого", false);
  answer.Value = u"2";
  window->GotoPageButtonClick(nullptr);
  // Declines the file dialogs: the hook still records their captions and filters, and no file name
  // has to be supplied.
  answer.Result = 0;
  window->SaveClick(nullptr);
  window->LoadClick(nullptr);
  ExpectRussian("caption", window->GetCaption());
  ExpectRussianComponents(window);
  // The search dialog is made separately because SearchFor runs the search without opening it.
  TSearchDlg search(nullptr);
  ExpectRussian("search caption", search.GetCaption());
  ExpectRussianComponents(&search);
  // At least the refusal, the go-to question and the save and load dialogs must have been
  // recorded; otherwise the loop below could pass with texts left unchecked.
  ASSERT_GE(requests.size(), 4u);
  for (const TDialogRequest& r : requests) {
    // A message box carries the program's title, which is the program's business.
    if (r.Caption != Application->GetTitle()) ExpectRussian("dialog caption", r.Caption);
    ExpectRussian("dialog text", r.Text);
    ExpectRussian("dialog filter", r.Filter);
  }
}
