// The report printer: the document protocol and its page messages, printing stored or generated
// pages to a PDF file that outside tools read back, and loading a saved report with its paper.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/classes/SpecialFolders.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/Utf.h"
#include "reportlib/output/QRError.h"
#include "reportlib/output/QRPrinter.h"
#include "tests/reportlib/output/OutputTestSupport.h"

namespace {

// A window that records the messages the printer posts to it.
class TMessageRecorder : public TWinControl {
 public:
  explicit TMessageRecorder(TComponent* owner) : TWinControl(owner) {}
  std::vector<std::pair<UINT, WPARAM>> received;

 protected:
  // The three printer messages are kept here and not passed on. Everything else still goes to the
  // base class, so the window otherwise behaves as usual.
  void WndProc(TMessage& m) override {
    if (m.Msg == QRM_PROGRESS || m.Msg == QRM_PAGEAVAILABLE || m.Msg == QRM_PRINTAGAIN)
      received.emplace_back(m.Msg, m.WParam);
    else
      TWinControl::WndProc(m);
  }
};

// Runs a document of count pages, each with its number on it.
void Generate(TQRPrinter& printer, Integer count) {
  // The document protocol in order: BeginDoc opens the document, NewPage must come before each
  // page's drawing, and EndDoc finishes it. Tests that need a document still open make these calls
  // themselves.
  printer.BeginDoc();
  // Pages count from 1, as GetPage does, so the number in the text equals the page number. The
  // tests rely on this to tell which page they got back.
  for (Integer i = 1; i <= count; ++i) {
    printer.NewPage();
    TCanvas* canvas = printer.GetCanvas();
    canvas->GetFont()->SetName(u"Arial");
    canvas->GetFont()->SetSize(14);
    // Positions are in tenths of a millimetre, the unit in which A4 is 2100 by 2970, so 200 is 20
    // mm from each edge.
    canvas->TextOut(printer.XPos(200), printer.YPos(200), u"Ведомость, страница " + IntToStr(i));
  }
  printer.EndDoc();
}

class QRPrinterTest : public ::testing::Test {
 protected:
  // The canvases, fonts and windows used below need the application set up, so this runs before
  // each test.
  void SetUp() override { InitTestApplication(); }
  std::string TempPdf(const char* name) { return ::testing::TempDir() + name; }
};

// Walks the status through its refusals: a page before BeginDoc, then a second BeginDoc while the
// first document is open. A refused call throws EQRError, and the FAIL after it catches a call
// that was wrongly accepted.
TEST_F(QRPrinterTest, RefusesCallsOutOfTurn) {
  TQRPrinter printer(nullptr);
  try {
    printer.NewPage();
    FAIL();
  } catch (const EQRError& e) {
    EXPECT_EQ(e.Message(), u"Illegal call to NewPage");
  }
  printer.BeginDoc();
  try {
    printer.BeginDoc();
    FAIL();
  } catch (const EQRError& e) {
    EXPECT_EQ(e.Message(), u"QRPrinter not ready");
  }
  // Cleanup abandons the open document without EndDoc and returns the printer to mpReady, so the
  // next BeginDoc is accepted.
  printer.Cleanup();
  EXPECT_EQ(printer.GetStatus(), mpReady);
  printer.BeginDoc();
  EXPECT_EQ(printer.GetStatus(), mpBusy);
}

// The client gets one QRM_PAGEAVAILABLE per stored page, with the page number in WParam. The
// status, both page counts and the page contents must agree with those messages.
TEST_F(QRPrinterTest, StoresEachPageAndTellsItsClient) {
  TMessageRecorder client(nullptr);
  TQRPrinter printer(nullptr);
  printer.SetClient(&client);
  Generate(printer, 3);
  // The messages are posted, not sent, so they reach the recorder only when the queue is pumped.
  // Without this call the received list would still be empty.
  ProcessPendingEvents();
  const std::vector<std::pair<UINT, WPARAM>> expected{
      {QRM_PAGEAVAILABLE, 1}, {QRM_PAGEAVAILABLE, 2}, {QRM_PAGEAVAILABLE, 3}};
  EXPECT_EQ(client.received, expected);
  EXPECT_EQ(printer.GetStatus(), mpFinished);
  EXPECT_EQ(printer.GetPageCount(), 3);
  EXPECT_EQ(printer.GetPageList()->GetPageCount(), 3);
  // Numbers on either side of the valid range 1 to 3 give a null page rather than an exception.
  EXPECT_EQ(printer.GetPage(0), nullptr);
  EXPECT_EQ(printer.GetPage(4), nullptr);
  EXPECT_EQ(PageText(printer.GetPage(2).get()), u"Ведомость, страница 2");
  // A4 at the screen's 96 dpi.
  EXPECT_EQ(printer.GetPage(1)->GetWidth(), printer.XSize(2100));
  EXPECT_EQ(printer.GetPage(1)->GetHeight(), printer.YSize(2970));
  printer.SetClient(nullptr);
}

TEST_F(QRPrinterTest, PrintsStoredPagesToAPdfThatToolsReadBack) {
  TQRPrinter printer(nullptr);
  Generate(printer, 4);
  const std::string pdf = TempPdf("stored.pdf");
  // A file left by an earlier run must not satisfy the checks below if this run prints nothing.
  std::remove(pdf.c_str());
  printer.GetPrinter()->SetOutputFileName(Utf8ToString(pdf));
  // The range is inclusive at both ends: 2 to 3 of four stored pages gives a PDF of two pages.
  printer.SetFirstPage(2);
  printer.SetLastPage(3);
  printer.Print();
  EXPECT_EQ(printer.GetFirstPage(), 0) << "the range is used once";
  EXPECT_NE(RunTool("qpdf --check " + pdf).find("No syntax or stream encoding errors"), std::string::npos);
  // The tool's whole output is compared, so the expected text includes its line end.
  EXPECT_EQ(RunTool("qpdf --show-npages " + pdf), "2\n");
  // The final dash makes pdftotext write to standard output, which RunTool returns, instead of to
  // a file.
  const std::string text = RunTool("pdftotext -layout " + pdf + " -");
  EXPECT_NE(text.find("Ведомость, страница 2"), std::string::npos) << text;
  EXPECT_NE(text.find("Ведомость, страница 3"), std::string::npos) << text;
  EXPECT_EQ(text.find("страница 4"), std::string::npos) << text;
}

TEST_F(QRPrinterTest, GeneratesStraightToThePrinterOnlyThePagesInRange) {
  TQRPrinter printer(nullptr);
  const std::string pdf = TempPdf("direct.pdf");
  std::remove(pdf.c_str());
  printer.GetPrinter()->SetOutputFileName(Utf8ToString(pdf));
  // With this destination, pages go to the printer while they are generated. The file name, the
  // destination and the range must therefore all be set before Generate, and no Print call
  // follows.
  printer.SetDestination(qrdPrinter);
  printer.SetFirstPage(2);
  printer.SetLastPage(3);
  // All five pages are run, but only 2 and 3 reach the file. The numbers in the text show that the
  // right two were kept, which the page count alone would not.
  Generate(printer, 5);
  EXPECT_EQ(RunTool("qpdf --show-npages " + pdf), "2\n");
  const std::string text = RunTool("pdftotext " + pdf + " -");
  EXPECT_NE(text.find("страница 2"), std::string::npos);
  EXPECT_NE(text.find("страница 3"), std::string::npos);
  EXPECT_EQ(text.find("страница 1"), std::string::npos);
  EXPECT_EQ(text.find("страница 5"), std::string::npos);
}

// Each case saves a report with a custom paper and loads it into a fresh printer, which has to
// find the named size and the orientation from the page's measurements.
TEST_F(QRPrinterTest, LoadingASavedReportGuessesItsPaper) {
  struct Case {
    // Tenths of a millimetre, as the page lies: 2159 by 2794 is Letter, and 2970 by 2100 is A4 on
    // its side, hence landscape.
    Integer widthTenths, lengthTenths;
    TQRPaperSize size;
    TPrinterOrientation orientation;
  };
  // The closest size wins: a Letter page is Letter, not the later Note of the same size.
  const Case cases[] = {{2159, 2794, TQRPaperSize::Letter, poPortrait},
                        {2970, 2100, TQRPaperSize::A4, poLandscape},
                        {1480, 2100, TQRPaperSize::A5, poPortrait}};
  const String file = GetTempFileName(GetTempPath(), u"qrp");
  for (const Case& c : cases) {
    TQRPrinter source(nullptr);
    // The paper is Custom so that the two measurements set next decide the page. The saved report
    // then comes from a printer that was never told the size name expected below.
    source.SetPaperSize(TQRPaperSize::Custom);
    source.SetPaperWidth(c.widthTenths);
    source.SetPaperLength(c.lengthTenths);
    Generate(source, 2);
    source.Save(file);
    // A second printer, so that nothing checked below can be left over from the one that saved.
    TQRPrinter loaded(nullptr);
    loaded.Load(file);
    // A loaded report counts as finished without BeginDoc or EndDoc ever being called on this
    // printer.
    EXPECT_EQ(loaded.GetStatus(), mpFinished);
    EXPECT_TRUE(loaded.GetReportLoaded());
    EXPECT_TRUE(GetQRPrintStoredPages());
    EXPECT_EQ(loaded.GetPageCount(), 2);
    EXPECT_EQ(loaded.GetPaperSize(), c.size) << c.widthTenths;
    EXPECT_EQ(loaded.GetOrientation(), c.orientation) << c.widthTenths;
    EXPECT_EQ(PageText(loaded.GetPage(2).get()), u"Ведомость, страница 2");
  }
  DeleteFile(file);
}

TEST_F(QRPrinterTest, PreviewingWithPrintMetafileMakesThePreviewPrintStoredPages) {
  TQRPrinter printer(nullptr);
  Integer previews = 0;
  printer.OnPreview = [&](TObject*) { ++previews; };
  for (bool printMetafile : {false, true}) {
    // The flag is shared by the whole library, and other tests change it. Clearing it on each pass
    // means the value checked below was set by this Preview call.
    SetQRPrintStoredPages(false);
    printer.SetPrintMetafile(printMetafile);
    printer.Preview();
    EXPECT_EQ(GetQRPrintStoredPages(), printMetafile);
  }
  EXPECT_EQ(previews, 2) << "the application's preview replaces the window";
}

// Turning ShowingPreview off while a document is open must cancel the run and fire AfterPreview
// exactly once.
TEST_F(QRPrinterTest, ClosingThePreviewCancelsARunningReport) {
  TQRPrinter printer(nullptr);
  Integer afterPreview = 0;
  printer.AfterPreview = [&](TObject*) { ++afterPreview; };
  // Set first, so that the later call with false is a real change from showing to closed.
  printer.SetShowingPreview(true);
  printer.BeginDoc();
  printer.NewPage();
  printer.SetShowingPreview(false);
  EXPECT_TRUE(printer.GetCancelled());
  EXPECT_EQ(afterPreview, 1);
}

TEST_F(QRPrinterTest, APreviewReadsPagesWhileAnotherThreadGeneratesThem) {
  TMessageRecorder client(nullptr);
  TQRPrinter printer(nullptr);
  printer.SetClient(&client);
  // The generating thread uses the printer by reference while this thread pumps messages and reads
  // pages. It is joined below before any of these objects goes out of scope.
  std::thread run([&] { Generate(printer, 60); });
  Integer seen = 0;
  // Bounded, so that a page that never arrives fails the test rather than hanging it.
  for (Integer spins = 0; spins < 1000000 && (printer.GetStatus() != mpFinished || seen < 60); ++spins) {
    ProcessPendingEvents();
    const Integer available = printer.GetAvailablePages();
    // Only pages that both counters already report are read, since the other thread may move
    // either one in between. Page seen + 1 is then expected to be complete, with its full text.
    for (; seen < std::min(available, printer.GetPageCount()); ++seen) {
      auto page = printer.GetPage(seen + 1);
      ASSERT_NE(page, nullptr) << seen + 1;
      EXPECT_EQ(PageText(page.get()), u"Ведомость, страница " + IntToStr(seen + 1));
    }
  }
  run.join();
  EXPECT_EQ(seen, 60);
  // Delivers messages posted after the loop last pumped the queue, so that the last one received
  // is the one for page 60.
  ProcessPendingEvents();
  EXPECT_EQ(client.received.back(), (std::pair<UINT, WPARAM>{QRM_PAGEAVAILABLE, 60}));
  printer.SetClient(nullptr);
}

// A report whose printing shows progress on a window the test reads.
class TProgressReport : public TQRReportLink {
 public:
  TQRPrinterSettings* GetReportPrinterSettings() override { return &settings; }
  bool GetShowProgress() const override { return true; }
  void GetPageSize(Extended& width, Extended& length) override { width = 2100, length = 2970; }
  TWinControl* CreatePrintProgress(TQRPrinter*) override { return progress = new TMessageRecorder(nullptr); }
  // Progress messages are posted, so the queue is pumped before the window is deleted, or the last
  // percentages would be lost. The cast holds because CreatePrintProgress makes a
  // TMessageRecorder, and this method, which gets it back, frees it.
  void FreePrintProgress(TWinControl* form) override {
    ProcessPendingEvents();
    for (const auto& [msg, value] : static_cast<TMessageRecorder*>(form)->received)
      if (msg == QRM_PROGRESS) percents.push_back(static_cast<Integer>(value));
    delete form;
  }
  void AfterPrint() override { ++printed; }
  TQRPrinterSettings settings;
  TWinControl* progress = nullptr;
  std::vector<Integer> percents;
  Integer printed = 0;
};

TEST_F(QRPrinterTest, PrintsTheReportsRangeWithProgressAndUsesItOnce) {
  TProgressReport report;
  TQRPrinter printer(&report);
  Generate(printer, 12);
  const std::string pdf = TempPdf("progress.pdf");
  std::remove(pdf.c_str());
  printer.GetPrinter()->SetOutputFileName(Utf8ToString(pdf));
  // Here the range is set in the report's settings, not on the printer. Pages 5 to 10 are six
  // pages.
  report.settings.FirstPage = 5;
  report.settings.LastPage = 10;
  printer.Print();
  // Percentages count the pages of the range, not of the document: 1 of 6 is 16.7, rounded to 17,
  // then 33, 50, 67, 83 and 100.
  EXPECT_EQ(report.percents, (std::vector<Integer>{17, 33, 50, 67, 83, 100}));
  EXPECT_EQ(report.printed, 1);
  // The range in the report's settings is cleared by printing, so the next print is not limited by
  // it.
  EXPECT_EQ(report.settings.FirstPage, 0);
  EXPECT_EQ(report.settings.LastPage, 0);
  EXPECT_EQ(RunTool("qpdf --show-npages " + pdf), "6\n");
  const std::string text = RunTool("pdftotext " + pdf + " -");
  EXPECT_NE(text.find("страница 5"), std::string::npos);
  EXPECT_NE(text.find("страница 10"), std::string::npos);
  EXPECT_EQ(text.find("страница 4\n"), std::string::npos);
}

// The page store's stream keeps as much in memory as the report's settings allow, a quarter of a
// megabyte for a printer of no report; past that the pages go to a temporary file.
TEST_F(QRPrinterTest, ThePageStreamTakesItsMemoryLimitFromTheReport) {
  TQRPrinter lone(nullptr);
  Generate(lone, 1);
  EXPECT_EQ(lone.GetPageList()->GetStream()->GetMemoryLimit(), 250000);
  TProgressReport report;
  // A limit far below what three pages need, so the stream has to move to its temporary file.
  report.settings.MemoryLimit = 100;
  TQRPrinter printer(&report);
  Generate(printer, 3);
  TQRStream* stream = printer.GetPageList()->GetStream();
  EXPECT_EQ(stream->GetMemoryLimit(), 100);
  EXPECT_FALSE(stream->GetInMemory());
  EXPECT_TRUE(FileExists(stream->GetFileName()));
  // The pages stay countable and readable after the move to the file.
  EXPECT_EQ(printer.GetPageList()->GetPageCount(), 3);
  EXPECT_NE(printer.GetPage(3), nullptr);
}

TEST_F(QRPrinterTest, AReportThatCanGenerateAgainIsAskedToInsteadOfPrintingStoredPages) {
  TProgressReport report;
  TMessageRecorder master(nullptr);
  TQRPrinter printer(&report);
  // A master window is what differs from the previous report tests: Print now posts QRM_PRINTAGAIN
  // to it instead of printing the stored pages.
  printer.SetMaster(&master);
  Generate(printer, 2);
  printer.Print();
  ProcessPendingEvents();
  EXPECT_EQ(master.received, (std::vector<std::pair<UINT, WPARAM>>{{QRM_PRINTAGAIN, 0}}));
  // AfterPrint was not called, so no printing took place here.
  EXPECT_EQ(report.printed, 0);
}

TEST_F(QRPrinterTest, PrintsStoredPagesDirectlyOnTheSharedPrinter) {
  TQRPrinter printer(nullptr);
  Generate(printer, 4);
  const std::string pdf = TempPdf("direct-stored.pdf");
  std::remove(pdf.c_str());
  // This is the program-wide printer, not the one the TQRPrinter holds. Its file name is cleared
  // again after printing so that it does not leak into later tests.
  Printer()->SetOutputFileName(Utf8ToString(pdf));
  // The upper bound lies past the end: 2 to 9 of four pages prints 2, 3 and 4, hence three pages
  // in the file.
  printer.PrintMetafileDirect(String(), 2, 9);
  Printer()->SetOutputFileName(String());
  EXPECT_EQ(RunTool("qpdf --show-npages " + pdf), "3\n");
  const std::string text = RunTool("pdftotext " + pdf + " -");
  EXPECT_NE(text.find("страница 4"), std::string::npos);
  EXPECT_EQ(text.find("страница 1"), std::string::npos);
}

}  // namespace

// The run's quick rounding gives what the checked one does: halves to even, both signs, and the
// values past its range handed over.
TEST(QRRound, RoundsAsRoundIntDoes) {
  // Ties go to the even neighbour: 0.5 gives 0, 1.5 and 2.5 both give 2, 1234567.5 and 1234568.5
  // both give 1234568. The last value lies just past two thousand million and the two before it
  // just inside, one of each sign.
  for (const Extended v : {0.0L, 0.5L, 1.5L, 2.5L, -0.5L, -1.5L, -2.5L, 0.49999L, 2.50001L, -3.7L, 1234567.5L,
                           1234568.5L, 1999999999.4L, -1999999999.6L, 2000000000.5L})
    EXPECT_EQ(QRRound(v), RoundInt(v)) << static_cast<double>(v);
}
