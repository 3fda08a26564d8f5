// The recording printer with its page view and the preview window: pages recorded and counted, the
// view's paging, zoom and magnifier, the window's buttons and status, Esc and closing while
// recording, and printing the recorded pages to PDF.
#include <gtest/gtest.h>

#include <chrono>

#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/exchange/PreviewFormEh.h"
#include "gridlib/exchange/PrintPageSetupDialogEh.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/Messages.h"
#include "platform/testing/TestSupport.h"
#include "tests/gridlib/printing/PrintingTestSupport.h"

namespace {

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTestApplication();
    if (!Printer()->IsPdfPrinter()) GTEST_SKIP() << "a real printer is installed";
  }
};

// Records n pages with the page number written on each.
void RecordPagesEh(TVirtualPrinter* printer, Integer n) {
  printer->BeginDoc();
  for (Integer i = 1; i <= n; ++i) {
    if (i > 1) printer->NewPage();
    printer->GetCanvas()->TextOut(600, 600, u"Лист " + IntToStr(i));
  }
  printer->EndDoc();
}

TEST_F(PreviewTest, RecordingPrinterCountsPagesAndAbortOnlyRaisesTheFlag) {
  TPreviewBox box(nullptr);
  TPrinterPreview* rec = box.GetPrinter();
  // Without an installed printer: the PDF printer's A4 at 600 dots per inch.
  EXPECT_EQ(rec->GetPageWidth(), 4676);
  EXPECT_EQ(rec->GetPageHeight(), 6744);
  EXPECT_EQ(rec->GetPixelsPerInchX(), 600);
  EXPECT_EQ(rec->GetFullPageWidth(), 4676 + 2 * 130);
  Integer changes = 0, opens = 0;
  box.OnPrinterPreviewChanged = [&](TObject*) { ++changes; };
  box.OnOpenPreviewer = [&](TObject*) { ++opens; };
  rec->BeginDoc();
  EXPECT_TRUE(rec->GetPrinting());
  EXPECT_EQ(rec->GetPageNumber(), 1);
  rec->NewPage();
  rec->Abort();
  EXPECT_TRUE(rec->GetAborted());
  EXPECT_TRUE(rec->GetPrinting());
  rec->NewPage();
  EXPECT_EQ(box.GetPageCount(), 2);
  rec->EndDoc();
  EXPECT_EQ(rec->GetPageCount(), 3);
  EXPECT_EQ(box.GetPageCount(), 3);
  EXPECT_EQ(rec->GetPageNumber(), -1);
  EXPECT_EQ(opens, 3);
  EXPECT_EQ(changes, 4);
  // A new document drops the pages of the last.
  RecordPagesEh(rec, 1);
  EXPECT_EQ(rec->GetPageCount(), 1);
}

TEST_F(PreviewTest, PrintWithoutPagesLeavesTheProcessPrinterAlone) {
  TPrinterPreview rec;
  TPrinter* before = Printer();
  rec.Print();
  EXPECT_EQ(Printer(), before);
  EXPECT_FALSE(before->GetPrinting());
}

TEST_F(PreviewTest, PageIndexIsClampedAndReportsOnlyChanges) {
  TPreviewBox box(nullptr);
  box.SetBounds(0, 0, 400, 300);
  RecordPagesEh(box.GetPrinter(), 5);
  Integer changes = 0;
  box.OnPrinterPreviewChanged = [&](TObject*) { ++changes; };
  const struct {
    Integer set, expected, changes;
  } cases[] = {{0, 1, 0}, {3, 3, 1}, {3, 3, 1}, {99, 5, 2}, {-4, 1, 3}};
  for (const auto& c : cases) {
    box.SetPageIndex(c.set);
    EXPECT_EQ(box.GetPageIndex(), c.expected) << c.set;
    EXPECT_EQ(changes, c.changes) << c.set;
  }
}

TEST_F(PreviewTest, ZoomModesSizeThePageAndCentreIt) {
  TPreviewBox box(nullptr);
  box.SetBounds(0, 0, 900, 700);
  RecordPagesEh(box.GetPrinter(), 2);
  box.SetViewMode(vm100);
  // The printable width from 600 to 96 dots per inch.
  EXPECT_EQ(box.CalcPageExtent().cx, 4676 * 96 / 600);
  EXPECT_EQ(box.GetScalePercent(), 100);
  box.SetViewMode(vm25);
  const Integer w = box.CalcPageExtent().cx;
  EXPECT_EQ(w, 4676 * 25 * 96 / 600 / 100);
  EXPECT_EQ(box.GetColWidths(1), w);
  EXPECT_EQ(box.GetColWidths(0) + box.GetColWidths(2), box.GetGridClientWidth() - w);
  EXPECT_LE(std::abs(box.GetColWidths(0) - box.GetColWidths(2)), 1);
  box.SetViewMode(vm500);
  EXPECT_EQ(box.GetColWidths(0), 0);
  EXPECT_EQ(box.GetColWidths(2), 0);
  box.SetViewMode(vmFullPage);
  EXPECT_LE(box.CalcPageExtent().cy, box.GetClientHeight() - 16);
}

// Page width: the page fills the box, and its scale is counted at the resolution of the form owning
// the box, not the screen's.
TEST_F(PreviewTest, PageWidthScaleUsesTheOwningFormsResolution) {
  for (const Integer dpi : {96, 192}) {
    TForm form(nullptr, 0);
    form.SetPixelsPerInch(dpi);
    auto* box = new TPreviewBox(&form);
    box->SetBounds(0, 0, 900, 700);
    RecordPagesEh(box->GetPrinter(), 1);
    box->SetViewMode(vmPageWidth);
    const Integer w = box->CalcPageExtent().cx;
    EXPECT_EQ(w, 900 - 20 - GetSystemMetrics(SM_CXVSCROLL)) << dpi;
    EXPECT_EQ(box->GetScalePercent(), w * 100 / (4676 * dpi / 600)) << dpi;
  }
}

TEST_F(PreviewTest, ClicksArmTheMagnifierThenSwitchWholePageAndBack) {
  auto* form = new TForm(nullptr, 0);
  form->AfterConstruction();
  form->SetBounds(0, 0, 600, 500);
  auto* box = new TPreviewBox(form);
  box->SetParent(form);
  box->SetAlign(alClient);
  form->Show();
  RecordPagesEh(box->GetPrinter(), 1);
  box->SetViewMode(vm100);
  box->SetCursor(crDefault);
  const TPoint at(200, 200);
  SendClick(box, at);
  EXPECT_EQ(box->GetViewMode(), vm100);
  EXPECT_EQ(box->GetCursor(), PreviewMagnifierCursorEh());
  SendClick(box, at);
  EXPECT_EQ(box->GetViewMode(), vmFullPage);
  SendClick(box, at);
  EXPECT_EQ(box->GetViewMode(), vm150);
  delete form;
}

TEST_F(PreviewTest, WindowFollowsRecordingAndEscStopsThenCloses) {
  TPreviewFormEh* window = PreviewFormEh();
  TPrinterPreview* rec = PrinterPreview();
  EXPECT_EQ(rec, window->GetPreviewBox()->GetPrinter());
  rec->SetTitle(u"Ведомость");
  rec->BeginDoc();
  rec->NewPage();
  EXPECT_TRUE(window->GetVisible());
  EXPECT_TRUE(window->tbStop->GetEnabled());
  EXPECT_FALSE(window->tbClose->GetEnabled());
  EXPECT_FALSE(window->tbtPrint->GetEnabled());
  Word esc = VK_ESCAPE;
  window->OnKeyDown(window, esc, {});
  EXPECT_TRUE(rec->GetAborted());
  EXPECT_TRUE(window->GetVisible());
  // Closing while recording waits for the end of the recording.
  window->Close();
  EXPECT_TRUE(window->GetVisible());
  for (Integer i = 0; i < 3; ++i) rec->NewPage();
  rec->EndDoc();
  EXPECT_FALSE(window->GetVisible());

  RecordPagesEh(rec, 5);
  EXPECT_TRUE(window->GetVisible());
  EXPECT_EQ(window->stbMain->GetSimpleText(), u"Страница 1 из 5");
  EXPECT_EQ(window->GetCaption(), u"Предварительный просмотр - Ведомость");
  EXPECT_FALSE(window->tbtPrevPage->GetEnabled());
  EXPECT_TRUE(window->tbtNextPage->GetEnabled());
  EXPECT_TRUE(window->tbtPrint->GetEnabled());
  EXPECT_FALSE(window->tbtPrinterSetupDialog->GetEnabled());
  Word next = VK_NEXT;
  window->OnKeyDown(window, next, {});
  EXPECT_EQ(window->stbMain->GetSimpleText(), u"Страница 2 из 5");
  EXPECT_TRUE(window->tbtPrevPage->GetEnabled());
  window->ScaleItemClick(window->ScaleItems[1]);
  EXPECT_EQ(window->GetPreviewBox()->GetViewMode(), vm200);
  esc = VK_ESCAPE;
  window->OnKeyDown(window, esc, {});
  EXPECT_FALSE(window->GetVisible());
}

// Held down, the next-page button turns the first page after 400 ms and then one every 100 ms; the
// release after an auto-repeat turns no page more, a short click turns exactly one.
TEST_F(PreviewTest, NextPageButtonRepeatsWhileHeld) {
  TPreviewFormEh* window = PreviewFormEh();
  RecordPagesEh(PrinterPreview(), 30);
  ProcessPendingEvents();
  TPreviewBox* box = window->GetPreviewBox();
  const TPoint middle(window->tbtNextPage->GetWidth() / 2, window->tbtNextPage->GetHeight() / 2);
  SendClick(window->tbtNextPage, middle);
  ProcessPendingEvents();
  EXPECT_EQ(box->GetPageIndex(), 2);
  const auto pressed = std::chrono::steady_clock::now();
  SendMouseDown(window->tbtNextPage, mbLeft, middle);
  ProcessPendingEvents();
  EXPECT_EQ(box->GetPageIndex(), 2);
  // The first repeat comes after the delay: a machine's load can only make it later.
  EXPECT_TRUE(ProcessEventsUntil([box] { return box->GetPageIndex() >= 3; })) << "holding turns pages";
  EXPECT_GE(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(300))
      << "nothing before 400 ms";
  const Integer held = box->GetPageIndex();
  EXPECT_GE(held, 3);
  SendMouseUp(window->tbtNextPage, mbLeft, middle);
  // A repeat's interval passed thrice by the loop's own timer: no page more.
  ProcessEventsUntilTimerFired(100, 3);
  EXPECT_EQ(box->GetPageIndex(), held);
  window->Close();
}

// Dragging the splitter under the tool bar (mouse down on it, moves, release): down past 40 pixels the
// buttons show pictures only, past 54 pictures with captions, back up to 41 pictures only, and up to
// 24 or less captions only. The tool bar always keeps the height of its buttons.
TEST_F(PreviewTest, DraggingTheSplitterSwitchesTheToolBarBetweenCaptionsAndPictures) {
  TPreviewFormEh* window = PreviewFormEh();
  window->Show();
  ProcessPendingEvents();
  TToolBar* bar = window->tbrMain;
  TSplitter* splitter = window->Splitter;
  EXPECT_EQ(splitter->GetHeight(), 6);
  EXPECT_EQ(splitter->GetTop(), bar->GetTop() + bar->GetHeight());
  ASSERT_EQ(window->imlMain->GetCount(), 9);
  EXPECT_EQ(window->imlMain->GetWidth(), 32);
  const Integer start = bar->GetHeight();
  // Each step drags from the splitter's middle to where the tool bar's height would become `to`.
  const auto drag = [&](Integer to) {
    const TPoint from(splitter->GetWidth() / 2, splitter->GetHeight() / 2);
    SendMouseDown(splitter, mbLeft, from);
    SendMouseMove(splitter, TPoint(from.X, from.Y + to - bar->GetHeight()), {ssLeft});
    SendMouseUp(splitter, mbLeft, TPoint(from.X, from.Y + to - bar->GetHeight()));
    ProcessPendingEvents();
  };
  const struct {
    Integer to;
    bool images, captions;
    Integer buttonHeight;
  } steps[] = {
      {35, false, true, 21},                         // not far enough: nothing changes
      {45, true, false, 38},                         // pictures alone
      {50, true, false, 38}, {60, true, true, 38},   // pictures with captions
      {45, true, true, 38},  {40, true, false, 38},  // back to pictures alone
      {30, true, false, 38}, {20, false, true, 21},  // captions alone again
  };
  for (const auto& step : steps) {
    drag(step.to);
    EXPECT_EQ(bar->GetImages() != nullptr, step.images) << step.to;
    EXPECT_EQ(bar->GetShowCaptions(), step.captions) << step.to;
    EXPECT_EQ(bar->GetButtonHeight(), step.buttonHeight) << step.to;
    Integer tallest = 0;
    for (Integer i = 0; i < bar->GetButtonCount(); ++i)
      tallest = std::max(tallest, bar->GetButton(i)->GetHeight());
    EXPECT_EQ(bar->GetHeight(), tallest) << step.to;
    EXPECT_EQ(splitter->GetTop(), bar->GetTop() + bar->GetHeight()) << step.to;
  }
  EXPECT_EQ(bar->GetHeight(), start);
  // Each button shows its own picture: the printer, setup, scale, pages, stop and close.
  const Integer images[] = {0, 2, 3, 4, 5, 7, 8};
  for (Integer i = 0; i < bar->GetButtonCount(); ++i)
    EXPECT_EQ(bar->GetButton(i)->GetImageIndex(), images[i]);
  drag(45);
  // The close button (enabled while nothing records) shows its door with the green way out.
  const auto picture = CaptureControl(window->tbClose);
  const TPoint origin((window->tbClose->GetWidth() - 32) / 2, (window->tbClose->GetHeight() - 32) / 2);
  EXPECT_EQ(PixelAt(picture.get(), origin.X + 21, origin.Y + 16), clGreen);
  EXPECT_EQ(PixelAt(picture.get(), origin.X + 8, origin.Y + 28), TColor(0x2060A0));
  drag(20);
  window->Close();
}

// The texts follow the language constants when the settings change.
TEST_F(PreviewTest, WindowsTakeChangedTextsOnASettingsChange) {
  TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  const String close = texts->GetPreviewForm_Close_Caption(), page = texts->GetPrintPageSetupDialog_Page();
  texts->SetPreviewForm_Close_Caption(u"Выход");
  texts->SetPrintPageSetupDialog_Page(u"Лист");
  TfSpreadGridsPrintPageSetupDialogEh dialog(nullptr);
  texts->SetPrintPageSetupDialog_Page(u"Лист бумаги");
  for (TForm* form : {static_cast<TForm*>(PreviewFormEh()), static_cast<TForm*>(&dialog)})
    form->Perform(WM_WININICHANGE, 0, 0);
  EXPECT_EQ(PreviewFormEh()->tbClose->GetCaption(), u"Выход");
  EXPECT_EQ(dialog.tsPage->GetCaption(), u"Лист бумаги");
  texts->SetPreviewForm_Close_Caption(close);
  texts->SetPrintPageSetupDialog_Page(page);
  PreviewFormEh()->UpdateLanguageTexts();
}

TEST_F(PreviewTest, PrintDialogSendsTheChosenPagesToPdf) {
  TPreviewBox box(nullptr);
  RecordPagesEh(box.GetPrinter(), 5);
  const std::string file = TempPdfEh("preview");
  box.GetPrinter()->GetPrinterObject()->SetOutputFileName(Utf8ToString(file));
  TDialogRecorder dialogs;
  TDialogAnswer range = TDialogAnswer::Accept();
  range.FromPage = 2;
  range.ToPage = 3;
  dialogs.Answer(range);
  EXPECT_TRUE(box.PrintDialog());
  EXPECT_EQ(dialogs.Last().MaxPage, 5);
  ASSERT_EQ(PdfPageCountEh(file), 2);
  EXPECT_NE(PdfPageTextEh(file, 1).find("Лист 2"), std::string::npos);
  EXPECT_NE(PdfPageTextEh(file, 2).find("Лист 3"), std::string::npos);
  EXPECT_NE(RunToolEh("qpdf --check '" + file + "'").find("No syntax or stream encoding errors"),
            std::string::npos);
  std::filesystem::remove(file);
  box.GetPrinter()->Print();
  EXPECT_EQ(PdfPageCountEh(file), 5);
  std::filesystem::remove(file);
}

}  // namespace
