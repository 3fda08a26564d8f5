// The generation run of a report: begin the printer's document, run the controller, and the page
// and column flow (new page, new column, end of page, space left) with the page numbering constants.
#include <cmath>

#include "platform/classes/Lists.h"
#include "platform/data/DataSet.h"
#include "platform/graphics/Colors.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/ScopeGuard.h"
#include "reportlib/engine/QRControllers.h"
#include "reportlib/engine/QRPrintable.h"
#include "reportlib/engine/RezavOze.h"

namespace {

// Every TDataSet owned by owner, recursing into the components of owned windowed controls.
void AddOwnedDataSets(TComponent* owner, TList* list) {
  // The walk follows ownership, not the control tree, so non-visual components are reached too. A
  // component that is neither a data set nor a windowed control is passed over along with whatever
  // it owns.
  for (int i = 0; i < owner->GetComponentCount(); ++i) {
    TComponent* c = owner->GetComponent(i);
    if (auto* ds = dynamic_cast<TDataSet*>(c)) {
      if (list->IndexOf(ds) < 0) list->Add(ds);
    } else if (dynamic_cast<TWinControl*>(c)) {
      AddOwnedDataSets(c, list);
    }
  }
}

}  // namespace

// Each thread gets its own instance, created on first use, so runs on different threads do not see
// each other's counters. The reference must not be handed to another thread or kept past the end
// of its own.
TQRRunGlobals& QRRunGlobals() {
  thread_local TQRRunGlobals globals;
  return globals;
}

Extended TCustomRezavOze::PaperLength() const {
  TQRPrinter* printer = GetQRPrinter();
  return page_->GetOrientation() == poLandscape ? printer->GetPaperWidth() : printer->GetPaperLength();
}

// Copies the page's and the report's settings to the printer. RunSteps calls it before BeginDoc,
// and not for a continuation, which takes its paper from the printer instead.
void TCustomRezavOze::ApplyPrinterSettings() {
  TQRPrinter* printer = GetQRPrinter();
  TQRPrinterSettings* s = printerSettings_.get();
  printer->SetPrinterIndex(s->PrinterIndex);
  printer->SetPaperSize(page_->GetPaperSize());
  printer->SetOrientation(page_->GetOrientation());
  // The printer always knows the page's own measures, so that the run and the printer agree on
  // the paper whatever size the paper table gives.
  Integer w = QRRound(page_->GetRaw(3)), l = QRRound(page_->GetRaw(1));
  // The printer holds upright measures and PaperLength swaps them back. A landscape page 2970 wide
  // and 2100 long is stored as width 2100, length 2970; PaperLength then returns the paper width,
  // 2100, which is the page's own length again.
  if (page_->GetOrientation() == poLandscape) std::swap(w, l);
  printer->SetPaperWidth(w);
  printer->SetPaperLength(l);
  printer->SetCopies(s->Copies);
  printer->SetOutputBin(s->OutputBin);
  printer->SetFirstPage(s->FirstPage);
  printer->SetLastPage(s->LastPage);
  printer->SetDuplex(s->Duplex);
  printer->SetPrintMetafile(s->PrintMetafile);
  printer->SetUseCustomBinCode(s->UseCustomBinCode);
  printer->SetCustomBinCode(s->CustomBinCode);
  printer->SetUseCustomPaperCode(s->UseCustomPaperCode);
  printer->SetCustomPaperCode(s->CustomPaperCode);
  printer->SetPrintQuality(s->PrintQuality);
  printer->SetCollate(s->Collate);
  printer->SetColorOption(s->ColorOption);
  printer->SetExtendedDuplex(s->ExtendedDuplex);
  printer->GetPrinterSettings()->SetUseStandardPrinter(s->UseStandardprinter);
  printer->GetPrinterSettings()->OnGetPrinterSettings = OnGetPrinterSettings;
  printer->GetPrinterSettings()->OnApplyPrinterSettings = OnApplyPrinterSettings;
}

// Sums the height kept free at the bottom of each page. Only enabled footer bands placed directly
// on the report count. A disabled child adds nothing but the chain goes on past it: a footer of
// 100, a disabled child of 30 and its enabled child of 20 give 120.
void TCustomRezavOze::ResetPageFooterSize() {
  pageFooterSize_ = 0;
  for (TQRCustomBand* band : bandList_) {
    if (band->GetBandType() != rbPageFooter || band->GetParent() != this || !band->GetEnabled()) continue;
    pageFooterSize_ += band->GetSize()->GetRaw(0);
    for (TQRCustomBand* child = band->GetChildBand(); child; child = child->GetChildBand())
      if (child->GetEnabled()) pageFooterSize_ += child->GetSize()->GetRaw(0);
  }
}

// Height left above the footer on the current page, 0 when no run is active or no page has begun
// (currentY_ is -1). With paper 2970, bottom margin 100, footer 150 and currentY_ 2000 it gives
// 720. The result is not clamped, so it turns negative once currentY_ is past the footer's top.
Integer TCustomRezavOze::AvailableSpace() const {
  if (available_ || currentY_ == -1 || !GetQRPrinter()) return 0;
  // A streaming filter has no page breaks of its own.
  if (exporting_ && exportFilter_->GetStreaming()) return QRRound(PaperLength());
  return QRRound(PaperLength() - page_->GetRaw(0) - pageFooterSize_ - currentY_);
}

// Builds the list the environment gets in RunSteps. Without a root the list is empty rather than
// null.
void TCustomRezavOze::CollectDataSets() {
  allDataSets_ = std::make_unique<TList>();
  TComponent* root = nullptr;
  for (TWinControl* p = GetParent(); p; p = p->GetParent())
    if (dynamic_cast<TCustomForm*>(p)) {
      root = p;
      break;
    }
  // A report form is never shown, so its report has no parent: its owner is the form.
  if (!root) root = GetOwner();
  if (root) AddOwnedDataSets(root, allDataSets_.get());
}

// Visits printables depth first in control order. The walk does not descend into a control that is
// itself printable, so f is not called for controls nested inside one.
void TCustomRezavOze::ForEachPrintable(const std::function<void(TQRPrintable*)>& f) const {
  std::function<void(const TWinControl*)> walk = [&](const TWinControl* parent) {
    for (Integer i = 0; i < parent->GetControlCount(); ++i) {
      TControl* c = parent->GetControl(i);
      if (auto* p = dynamic_cast<TQRPrintable*>(c))
        f(p);
      else if (auto* w = dynamic_cast<TWinControl*>(c))
        walk(w);
    }
  };
  walk(this);
}

void TCustomRezavOze::CreateReport(bool Continuation) {
  // The flag is used up by this call even if the call returns at once. When it was set, a
  // cancellation made before this point survives and RunBody aborts; otherwise cancelled_ starts
  // afresh.
  const bool keepCancel = std::exchange(runStartedByCaller_, false);
  // available_ is true only between runs. Clearing it keeps an event handler or a message handled
  // during the run from starting a second run on the same state; the scope guard sets it again on
  // every exit, exceptions included.
  if (!available_) return;
  available_ = false;
  if (!keepCancel) cancelled_ = false;
  lastPage_ = false;
  const bool visible = GetVisible();
  auto restore = MakeScopeExit([&] {
    allDataSets_.reset();
    backgroundControl_ = nullptr;
    SetVisible(visible);
    available_ = true;
  });
  // The margins give way when they leave no room.
  if (page_->GetRaw(3) - page_->GetRaw(4) - page_->GetRaw(5) < 0) page_->SetRaw(4, 0), page_->SetRaw(5, 0);
  // Both margins of a direction go to 0 together, and only when their sum exceeds the paper:
  // length 1000 with margins 600 and 500 leaves -100, so both are cleared. A remainder of exactly
  // 0 is left alone.
  if (page_->GetRaw(1) - page_->GetRaw(2) - page_->GetRaw(0) < 0) page_->SetRaw(2, 0), page_->SetRaw(0, 0);
  CollectDataSets();
  for (Integer i = 0; i < GetControlCount(); ++i)
    if (GetControl(i)->GetName() == backImageControl_ && !backImageControl_.empty())
      backgroundControl_ = dynamic_cast<TQRPrintable*>(GetControl(i));
  bool printReport = true;
  // A handler that clears printReport ends the call before any document is begun; the guard still
  // puts the state back.
  if (BeforePrint) BeforePrint(this, printReport);
  if (!printReport) return;
  RunBody(Continuation);
}

// Does a complete run just to learn the number of pages, then throws its document away. The guard
// restores pass, filter and destination even if the run throws, so the real run in RunBody finds
// them as they were.
void TCustomRezavOze::CountPages() {
  TQRPrinter* printer = GetQRPrinter();
  const TQRPrinterDestination destination = printer->GetDestination();
  const bool finalPass = finalPass_;
  // The counting pass is not shown to an export filter: it gets the counted run only.
  TQRExportFilter* filter = exportFilter_;
  finalPass_ = false;
  exportFilter_ = nullptr;
  exporting_ = false;
  printer->SetDestination(qrdMetafile);
  auto restore = MakeScopeExit([&] {
    finalPass_ = finalPass;
    exportFilter_ = filter;
    exporting_ = filter != nullptr;
    printer->SetDestination(destination);
  });
  RunSteps(false);
  // Must be read before the next RunSteps, which sets pageCount_ back to 0.
  totalPages_ = pageCount_;
  printer->AbortDoc();
  printer->Cleanup();
}

// Stays 0 unless the counting pass runs, which takes a printable that asks for it, a run that is
// not a continuation, and a final pass or an export. A continuation leaves the printer's document
// open for its caller; otherwise only a final pass that was not cancelled ends it normally.
void TCustomRezavOze::RunBody(bool Continuation) {
  TQRPrinter* printer = GetQRPrinter();
  totalPages_ = 0;
  bool needsCount = false;
  ForEachPrintable([&](TQRPrintable* p) { needsCount = needsCount || p->NeedsPageCount(); });
  try {
    if (needsCount && !Continuation && (finalPass_ || exporting_)) CountPages();
    // The counting pass can be cancelled as well; without this check the real run would still
    // start.
    if (cancelled_) {
      printer->AbortDoc();
      return;
    }
    RunSteps(Continuation);
  } catch (...) {
    // The document ends however the run ends; the run's own error is the one the caller sees.
    try {
      printer->AbortDoc();
    } catch (const Exception&) {
    }
    throw;
  }
  if (cancelled_)
    printer->AbortDoc();
  else if (!Continuation)
    finalPass_ ? printer->EndDoc() : printer->AbortDoc();
}

void TCustomRezavOze::RunSteps(bool Continuation) {
  TQRPrinter* printer = GetQRPrinter();
  bool prepared = false;
  // Runs on every exit. The page units are always restored, while Unprepare is called only once
  // prepared is set, which happens before the controller and the printables are prepared, so a
  // failure among those is still undone. The environment lets go here of the data set list, which
  // CreateReport frees later.
  auto unprepare = MakeScopeExit([&] {
    page_->SetUnits(savedUnits_);
    if (!prepared) return;
    ForEachPrintable([](TQRPrintable* p) { p->Unprepare(); });
    controller_->Unprepare();
    environment_->Unprepare();
    QRGlobalEnvironment()->Unprepare();
  });
  savedUnits_ = page_->GetUnits();
  page_->SetUnits(Native);
  // A continuation carries on in the open document: it keeps currentY_ and pageCount_ and adopts
  // the printer's paper. A fresh run sets currentY_ to -1, so AvailableSpace reports 0 until
  // NewPage has placed the first page.
  if (Continuation) {
    page_->SetPaperSize(printer->GetPaperSize());
    page_->SetOrientation(printer->GetOrientation());
  } else {
    ApplyPrinterSettings();
    printer->SetTitle(reportTitle_);
    printer->SetCompression(options_.Contains(Compression));
    printer->BeginDoc();
    currentY_ = -1;
    pageCount_ = 0;
  }
  // Starting on the last column makes the first NewColumn call open a page instead of moving
  // sideways.
  currentColumn_ = page_->GetColumns();
  // A filter that is already active is not started again, so successive runs can write into one
  // export.
  if (exporting_ && !exportFilter_->GetActive())
    exportFilter_->Start(QRRound(page_->GetRaw(3)), QRRound(page_->GetRaw(1)), GetFont());
  ResetPageFooterSize();
  for (TQRCustomBand* band : bandList_) band->SetParentReport(this);
  for (Integer i = 0; i < GetControlCount(); ++i)
    if (auto* p = dynamic_cast<TQRPrintable*>(GetControl(i))) p->SetParentReport(this);
  currentX_ = QRRound(page_->GetRaw(4));
  controller_->SetParentReport(this);
  controller_->Collect();
  QRGlobalEnvironment()->Prepare();
  environment_->SetDataSets(allDataSets_.get());
  environment_->Prepare();
  prepared = true;
  // The constants are looked up after Prepare in every run; NewPage and NewColumn set their values
  // through these results.
  evPageNumber_ = environment_->GetConstant(u"PAGENUMBER");
  evColumnNumber_ = environment_->GetConstant(u"COLUMNNUMBER");
  evReportTitle_ = environment_->GetConstant(u"REPORTTITLE");
  environment_->SetStringConstant(evReportTitle_, reportTitle_);
  controller_->Prepare();
  ForEachPrintable([](TQRPrintable* p) { p->Prepare(); });
  QRRunGlobals().CompositeContinuation = Continuation;
  RunController();
  if (!Continuation) {
    currentX_ = QRRound(page_->GetRaw(4));
    // Has to be set before EndPage, which reads it to decide whether the last page gets its
    // footer.
    lastPage_ = true;
    if (!cancelled_) EndPage();
    if (exporting_) exportFilter_->Finish();
  } else if (GetTag() == 999) {
    lastPage_ = true;
    EndPage();
    if (exporting_) exportFilter_->Finish();
  }
}

void TCustomRezavOze::RunController() {
  if (controller_) controller_->Execute();
}

// Takes over the record Initialise returns, else keeps the current one, else creates one, so
// currLinkPage_ is never null afterwards.
void TCustomRezavOze::InitialiseLinkPages() {
  std::unique_ptr<TQRLinkPage> last = pageLinkInfoList_->Initialise();
  if (last) currLinkPage_ = std::move(last);
  if (!currLinkPage_) currLinkPage_ = std::make_unique<TQRLinkPage>();
}

void TCustomRezavOze::PrintBand(TQRCustomBand* Band) {
  if (!Band) return;
  // Printed at every record: the rare alignment stays out of the way of the common call.
  if (Band->GetAlignToBottom()) [[unlikely]] {
    // The last page will have no footer here, so the summary may use that space. The size stays 0
    // until RunSteps computes it again.
    if (Band->GetBandType() == rbSummary && !options_.Contains(LastPageFooter)) pageFooterSize_ = 0;
    // With paper 2970, bottom margin 100, footer 150 and a band of 200, need is 450. At currentY_
    // 2000 the band fits and moves to 2520, ending at 2720 where the footer begins. If it does not
    // fit, it prints at the current position.
    const Integer need = QRRound(Band->GetSize()->GetRaw(0) + page_->GetRaw(0) + pageFooterSize_);
    const Integer paper = QRRound(PaperLength());
    if (paper - currentY_ >= need)
      currentY_ = paper - QRRound(Band->GetSize()->GetRaw(0)) - QRRound(page_->GetRaw(0) + pageFooterSize_);
  }
  Band->Print();
}

// Closes the previous page, then opens the next. The order matters: EndPage must still see the old
// pageCount_, which is 0 before the first page and makes it skip the footer.
void TCustomRezavOze::NewPage(bool printHeaders) {
  TQRPrinter* printer = GetQRPrinter();
  EndPage();
  if (UsePreviewLinks) currLinkPage_ = std::make_unique<TQRLinkPage>();
  ++pageCount_;
  if (exporting_) exportFilter_->NewPage();
  TQRRunGlobals& g = QRRunGlobals();
  ++g.PagesStarted;
  environment_->SetIntegerConstant(evPageNumber_, pageCount_);
  // In a pass that is not final the printer gets only its first page; later ones are merely
  // counted.
  if (finalPass_ || pageCount_ == 1) printer->NewPage();
  if (!printer->GetIsPrinting() && printer->GetDestination() == qrdPrinter) {
    const Integer first = printer->GetFirstPage(), last = printer->GetLastPage();
    // A limit of 0 means no range. With pages 3 to 5, a stopped printer does not cancel the run at
    // page 2 but does at page 3.
    const bool inRange = first == 0 || last == 0 || (first <= pageCount_ && pageCount_ <= last);
    if (inRange) {
      printer->Cancel();
      Cancel();
      return;
    }
  }
  currentY_ = QRRound(page_->GetRaw(2));
  if (OnStartPage) OnStartPage(this);
  TCanvas* canvas = printer->GetCanvas();
  if (backgroundColor_ != clWhite && canvas) {
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(backgroundColor_);
    canvas->FillRect(TRect(0, 0, QRRound(page_->GetRaw(3) * printer->GetXFactor()),
                           QRRound(page_->GetRaw(1) * printer->GetYFactor())));
  }
  if (backgroundColor_ != clWhite && exporting_) {
    TQRExportBox back(backgroundColor_, QRRound(page_->GetRaw(3) * printer->GetXFactor()),
                      QRRound(page_->GetRaw(1) * printer->GetYFactor()));
    exportFilter_->AcceptGraphic(0, 0, &back);
  }
  if (backgroundControl_) backgroundControl_->PrintAsBackground();
  if (pageCount_ > 1 || options_.Contains(FirstPageHeader)) PrintBand(bands_->PageHeaderBand());
  // Read after the page header, so later columns start below it. On page 1 the title's height is
  // added: a top of 300 and a title of 120 give 420.
  columnTopPosition_ = currentY_;
  currentColumn_ = 1;
  if (pageCount_ == 1)
    if (TQRCustomBand* title = bands_->TitleBand())
      columnTopPosition_ += QRRound(title->GetSize()->GetRaw(0));
  if (pageCount_ > 1 && printHeaders) PrintColumnHeaders();
}

// The band poses as a column header while it prints; the guard gives back its real type even if
// printing throws.
void TCustomRezavOze::RepeatHeader(TQRCustomBand* band) {
  const TQRBandType type = band->GetBandType();
  band->SetBandType(rbColumnHeader);
  auto restore = MakeScopeExit([&] { band->SetBandType(type); });
  PrintBand(band);
  band->SetPrintedInHeader(true);
}

void TCustomRezavOze::PrintColumnHeaders() {
  if (!controller_) return;
  // The loop works on a local vector, so changes to the controller's own list during printing
  // cannot disturb it.
  const std::vector<TQRCustomBand*> headers = controller_->GetColHeaders();
  for (TQRCustomBand* band : headers) RepeatHeader(band);
}

void TCustomRezavOze::NewColumn() {
  const Integer columns = page_->GetColumns();
  if (currentColumn_ == columns) {
    currentColumn_ = 1;
    currentX_ = QRRound(page_->GetRaw(4));
    // Headers are declined here because the end of this method prints them, after the column
    // number is set; otherwise they would appear twice.
    NewPage(false);
  } else {
    Integer width = 0;
    if (TQRCustomBand* detail = bands_->DetailBand())
      width = QRRound(detail->GetSize()->GetRaw(1));
    else
      width = (QRRound(page_->GetRaw(3) - (page_->GetRaw(4) + page_->GetRaw(5))) -
               QRRound(page_->GetRaw(6)) * (columns - 1)) /
              columns;
    // Without a detail band, width 2100, side margins of 100, gaps of 50 and 3 columns give (1900
    // - 100) / 3 = 600, so the second column starts at 100 + 650 = 750. The division drops any
    // remainder.
    currentX_ += QRRound(page_->GetRaw(6)) + width;
    currentY_ = columnTopPosition_;
    ++currentColumn_;
  }
  environment_->SetIntegerConstant(evColumnNumber_, currentColumn_);
  if (!(currentColumn_ == 1 && pageCount_ == 1)) PrintColumnHeaders();
}

void TCustomRezavOze::EndPage() {
  TQRPrinter* printer = GetQRPrinter();
  if (pageCount_ > 0) {
    // The footer goes to a fixed place whatever the page's content reached: length 2970, margin
    // 100 and footer 150 put it at 2720.
    currentY_ = QRRound(page_->GetRaw(1) - page_->GetRaw(0) - pageFooterSize_);
    currentX_ = QRRound(page_->GetRaw(4));
    if (!(lastPage_ && !options_.Contains(LastPageFooter))) PrintBand(bands_->PageFooterBand());
    for (Integer i = 0; i < GetControlCount(); ++i)
      if (auto* p = dynamic_cast<TQRPrintable*>(GetControl(i)); p && p != backgroundControl_) p->Print(0, 0);
    // The counting pass clears both flags, so it draws no frame.
    if ((finalPass_ || exporting_) && frame_->AnyFrame() && printer->GetCanvas()) {
      const TRect r(printer->XPos(page_->GetRaw(4)), printer->YPos(page_->GetRaw(2)),
                    printer->XPos(page_->GetRaw(3) - page_->GetRaw(5)),
                    printer->YPos(page_->GetRaw(1) - page_->GetRaw(0)));
      frame_->PaintIt(printer->GetCanvas(), r, printer->GetXFactor(), printer->GetYFactor());
    }
    if (OnEndPage) OnEndPage(this);
  }
  if (UsePreviewLinks && currLinkPage_) pageLinkInfoList_->addPageRec(std::move(currLinkPage_));
  if (exporting_) exportFilter_->EndPage();
}

void TCustomRezavOze::ProcessRunMessages() {
  // Asked at every record: the clock is read at every eighth only, still often enough for the
  // window's messages and the cancel button.
  if ((++messagesAsked_ & 7) != 1) return;
  const UInt64 now = GetTickCount64();
  if (now - lastMessagesTick_ < 50) return;
  if (!IsMainThread() || !Application) return;
  // Stored before the messages are handled, so a nested call from a handler returns early within
  // the same 50 ms.
  lastMessagesTick_ = now;
  Application->ProcessMessages();
}
