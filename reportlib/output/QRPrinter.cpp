// Report printer: the document protocol (begin, new page, end, abort) onto metafiles or the printer,
// the page messages to the preview, printing and saving the stored pages, and loading a saved report
// with a guess of its paper.
#include "reportlib/output/QRPrinter.h"

#include <cmath>

#include "platform/classes/Thread.h"
#include "platform/controls/Forms.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/GraphicsApp.h"
#include "platform/graphics/Metafile.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/ScopeGuard.h"
#include "reportlib/output/QRError.h"
#include "reportlib/output/QRExportFilter.h"
#include "reportlib/output/QRPreview.h"

namespace {

// One flag for the whole process, not one per printer: a load or a preview through one printer
// changes what the others read. It is atomic, so threads may read and set it without a lock.
std::atomic<bool> PrintStoredPages{false};

// Pixels per 0.1 mm at 96 dots per inch: 96 / 254 = 0.37795.
constexpr Extended DefaultFactor = 0.37795;

// An inch is 254 tenths of a millimetre, so this gives pixels per 0.1 mm. At 96 dpi an A4 width of
// 2100 becomes 794 pixels.
Extended ScreenFactor() { return ScreenDpi() / 254.0; }

}  // namespace

bool GetQRPrintStoredPages() { return PrintStoredPages; }
void SetQRPrintStoredPages(bool value) { PrintStoredPages = value; }

TQRPreviewInterfaceFactory QRPreviewInterfaceClass = nullptr;

TQRPrinter::TQRPrinter(TQRReportLink* report) : report_(report) {
  printerOK_ = Printer()->GetPrinters()->GetCount() > 0;
  settings_ = std::make_unique<TPrinterSettings>();
  if (report_) {
    // The choice between the shared printer and one of its own is made just below, so the stored
    // choice has to be in the settings before that.
    TQRPrinterSettings* stored = report_->GetReportPrinterSettings();
    settings_->SetUseStandardPrinter(stored->UseStandardprinter);
    settings_->SetMemoryLimit(stored->MemoryLimit);
  }
  if (settings_->GetUseStandardPrinter()) {
    printer_ = Printer();
  } else {
    // An own printer can be switched to another device without moving the process-wide one.
    // ownPrinter_ holds the ownership; printer_ is a plain pointer to whichever of the two is in
    // use.
    ownPrinter_ = std::make_unique<TPrinter>();
    printer_ = ownPrinter_.get();
  }
  if (printerOK_) {
    settings_->SetPrinter(printer_);
    const Integer systemIndex = Printer()->GetPrinterIndex();
    // An own printer starts on the device the process-wide one has selected, provided that index
    // exists in its list.
    if (printer_ != Printer() && systemIndex >= 0 && systemIndex < printer_->GetPrinters()->GetCount() &&
        systemIndex != printer_->GetPrinterIndex())
      SetPrinterIndex(systemIndex);
  }
  topWaste_ = settings_->GetTopOffset();
  leftWaste_ = settings_->GetLeftOffset();
  pageList_ = std::make_unique<TQRPageList>();
}

TQRPrinter::~TQRPrinter() {
  if (status_ != mpReady) {
    try {
      Cleanup();
    } catch (const Exception&) {
      // A printer job that cannot be aborted cleanly is gone with the printer anyway.
    }
  }
  // The client may be a preview window that outlives this object, so it is told to let go of its
  // printer. The cast gives null for no client or for another kind of window, such as a progress
  // form.
  if (auto* preview = dynamic_cast<TQRPreview*>(client_)) preview->DetachPrinter(this);
}

void TQRPrinter::Cleanup() {
  // Cancel only raises the flag, which a running loop has to notice by itself. The pointer and the
  // canvas go before the metafile because the canvas still records into it.
  if (status_ == mpBusy) Cancel();
  canvas_ = nullptr;
  metafileCanvas_.reset();
  metafile_.reset();
  pageList_->SetStream(nullptr);
  pageList_->Clear();
  // BeginDoc accepts no other state, so a finished or loaded document has to pass through here
  // before a new one can start.
  status_ = mpReady;
}

// ---- Producing a document ----

void TQRPrinter::BeginDoc() {
  metafile_.reset();
  availablePages_ = 0;
  masterProgressStart_ = masterProgressEnd_ = 0;
  cancelled_ = false;
  if (destination_ == qrdPrinter) settings_->ApplySettings();
  // A printer's canvas starts at the corner of its printable area, so XPos and YPos subtract these
  // margins. With a left offset of 42 at 600 dpi, position 100 lands on pixel (100 - 42) * 2.362 =
  // 137. A metafile records the whole paper and needs no shift.
  topWaste_ = destination_ == qrdPrinter ? settings_->GetTopOffset() : 0;
  leftWaste_ = destination_ == qrdPrinter ? settings_->GetLeftOffset() : 0;
  if (status_ != mpReady) throw EQRError(u"QRPrinter not ready");
  // Zero tells NewPage that there is no page to close yet.
  pageNumber_ = 0;
  pageCount_ = 0;
  status_ = mpBusy;
  if (destination_ == qrdMetafile) {
    pageList_->SetStream(std::make_unique<TQRStream>(settings_->GetMemoryLimit()));
    pageList_->Clear();
    xFactor_ = yFactor_ = ScreenFactor();
  } else {
    xFactor_ = printer_->DeviceCaps(LOGPIXELSX) / 254.0;
    yFactor_ = printer_->DeviceCaps(LOGPIXELSY) / 254.0;
    // A factor under 0.1 means fewer than 25.4 dots per inch, as when the device reports 0. The 96
    // dpi factor then keeps lengths from shrinking to nothing.
    if (xFactor_ < 0.1) xFactor_ = DefaultFactor;
    if (yFactor_ < 0.1) yFactor_ = DefaultFactor;
  }
}

// A bound of 0 is open. With firstPage_ 2 and lastPage_ 0, page 1 is outside and each later page
// inside. NewPage has to raise pageCount_ before it asks.
bool TQRPrinter::InRange() const {
  const Integer page = pageCount_;
  return !((firstPage_ > 0 && page < firstPage_) || (lastPage_ > 0 && page > lastPage_));
}

void TQRPrinter::StorePage() {
  // Freeing the canvas completes the metafile.
  metafileCanvas_.reset();
  canvas_ = nullptr;
  // The page list only borrows the metafile and the links: both are gone a few lines below, so it
  // must not hold on to these pointers.
  if (metafile_ && hyperlinks_.empty())
    pageList_->AddPage(metafile_.get());
  else if (metafile_)
    pageList_->AddPageEx(metafile_.get(), &hyperlinks_);
  metafile_.reset();
  hyperlinks_.clear();
}

void TQRPrinter::AddHyperlink(const TRect& ARect, const String& AHyperlink) {
  // Links are kept only while a metafile page is open. On a page drawn straight onto the printer
  // the call does nothing.
  if (status_ == mpBusy && metafile_) hyperlinks_.emplace_back(ARect, AHyperlink);
}

// Ends the open page in one of three ways: stored, thrown away, or left on the printer. The links
// are emptied each time, so none carries over to the next page.
void TQRPrinter::ClosePage() {
  if (destination_ == qrdMetafile) {
    StorePage();
  } else if (metafile_) {
    // A page outside the range was drawn on scratch and is thrown away.
    metafileCanvas_.reset();
    metafile_.reset();
    canvas_ = nullptr;
    hyperlinks_.clear();
  } else {
    hyperlinks_.clear();
    EndPrinterPage();
  }
}

void TQRPrinter::NewPage() {
  if (status_ != mpBusy) throw EQRError(u"Illegal call to NewPage");
  // A page is announced only when the next one begins, as it is complete by then; EndDoc announces
  // the last. For three pages the count goes 0, 1, 2 in NewPage and 3 in EndDoc.
  if (pageNumber_ > 0) {
    ClosePage();
    SetAvailablePages(availablePages_ + 1);
  }
  ++pageCount_;
  ++pageNumber_;
  // A page outside the range still needs a canvas, since the report goes on drawing and counting
  // pages. It gets a scratch metafile even when the destination is the printer.
  if (destination_ == qrdMetafile || !InRange())
    CreateMetafilePage();
  else
    StartPrinterPage();
}

void TQRPrinter::CreateMetafilePage() {
  metafile_ = std::make_unique<TMetafile>();
  // The factors must be set before XSize and YSize measure the paper. On a scratch page this
  // replaces the printer's factors, which StartPrinterPage reads again for the next page in range.
  xFactor_ = yFactor_ = ScreenFactor();
  const Integer width = XSize(GetPaperWidthValue());
  const Integer height = YSize(GetPaperLengthValue());
  // A report that adjusts to the screen's resolution needs nothing more here: the logical and the
  // physical desktop resolution are the same on this platform.
  metafile_->SetWidth(width);
  metafile_->SetHeight(height);
  metafileCanvas_ = std::make_unique<TMetafileCanvas>(metafile_.get(), nullptr);
  pageDc_ = metafileCanvas_->GetHandle();
  // The advanced mode is what lets world transformations, such as rotation, work on this context.
  SetGraphicsMode(pageDc_, GM_ADVANCED);
  canvas_ = metafileCanvas_.get();
}

// The brush is left solid and in this colour afterwards; a caller that needs its earlier brush has
// to set it again.
void TQRPrinter::FillBox(const TRect& box, TColor color) {
  // Mostly the brush is solid in this colour already: the setters are called only to change it.
  TBrush* brush = canvas_->GetBrush();
  if (brush->GetStyle() != bsSolid) brush->SetStyle(bsSolid);
  if (brush->GetColor() != color) brush->SetColor(color);
  // Only a system colour needs a look-up to tell white.
  const bool white = color >= 0 ? color == clWhite : ColorToRGB(color) == 0xFFFFFF;
  // The recorded page's own context answers: the canvas's would first bring its whole state up to date.
  if (white && canvas_ == metafileCanvas_.get() && !RecordedInkMeets(pageDc_, box)) return;
  // A white box over something already drawn has to be painted, because it covers what lies
  // beneath. On the printer's canvas there is no record to ask, so white is painted there too.
  canvas_->FillRect(box);
}

void TQRPrinter::StartPrinterPage() {
  // The job opens with the first page in range, not in BeginDoc. With a range of 3 to 5, pages 1
  // and 2 send nothing to the printer, page 3 begins the job and pages 4 and 5 each add a sheet.
  if (printer_->GetPrinting()) {
    printer_->NewPage();
  } else {
    printer_->SetTitle(title_);
    printer_->BeginDoc();
    isPrinting_ = printer_->GetPrinting();
  }
  canvas_ = printer_->GetCanvas();
  xFactor_ = printer_->DeviceCaps(LOGPIXELSX) / 254.0;
  yFactor_ = printer_->DeviceCaps(LOGPIXELSY) / 254.0;
  if (yFactor_ < 0.1) yFactor_ = 1;
}

void TQRPrinter::EndPrinterPage() {
  // The next page of the job begins when the next page in range opens.
  canvas_ = nullptr;
}

void TQRPrinter::EndDoc() {
  // After AbortDoc the state is already mpFinished, so a closing EndDoc does nothing more.
  if (status_ != mpBusy) return;
  if (destination_ == qrdMetafile) {
    if (pageCount_ > 0) StorePage();
  } else {
    ClosePage();
    // If no page fell into the range, no job was ever begun and there is none to end.
    if (printer_->GetPrinting()) printer_->EndDoc();
    isPrinting_ = false;
  }
  // The state changes before the messages are handled below, so a handler that runs there already
  // finds a finished document.
  status_ = mpFinished;
  SetAvailablePages(availablePages_ + 1);
  // A document ended on a report's worker thread leaves the main thread's messages to it.
  if (Application && IsMainThread()) Application->ProcessMessages();
  if (destination_ == qrdMetafile)
    pageList_->Finish();
  else if (AfterPrint)
    AfterPrint(this);
}

void TQRPrinter::AbortDoc() {
  if (destination_ == qrdPrinter) {
    metafileCanvas_.reset();
    metafile_.reset();
    canvas_ = nullptr;
    if (printer_->GetPrinting()) printer_->Abort();
    isPrinting_ = false;
  } else if (metafile_) {
    metafileCanvas_.reset();
    canvas_ = nullptr;
    // The half-drawn page is kept, as pageCount_ already includes it and a preview may ask for it.
    // During an export it is dropped.
    if (!(report_ && report_->GetExporting())) pageList_->AddPage(metafile_.get());
    metafile_.reset();
  }
  // Finished rather than ready: the pages stored so far can still be read, and a new document
  // needs Cleanup first.
  status_ = mpFinished;
}

void TQRPrinter::AddOutline(Integer level, const String& caption, const TRect& target) {
  if (status_ == mpBusy) pageList_->AddOutline(level, caption, target, pageNumber_);
}

// ---- Coordinates ----

// Out of the quick conversion's range: the checked rounding reports it.
Integer QRRoundOutOfRange(Extended v) { return RoundInt(v); }

// The settings hold the paper upright, and landscape swaps the sides: A4, 2100 by 2970, gives a
// width of 2970 here and a length of 2100 from the method below.
Integer TQRPrinter::GetPaperWidthValue() const {
  return GetOrientation() == poLandscape ? settings_->GetPaperLength() : settings_->GetPaperWidth();
}
Integer TQRPrinter::GetPaperLengthValue() const {
  return GetOrientation() == poLandscape ? settings_->GetPaperWidth() : settings_->GetPaperLength();
}

double ScreenDpi() { return Screen ? Screen->GetPixelsPerInch() : ScreenPixelsPerInch; }

Extended TQRPrinter::GetCurrentScreenDPI() const { return ScreenDpi() / 96.0; }

// ---- Messages ----

void TQRPrinter::Post(HWND wnd, UINT msg, WPARAM wParam) const {
  // Posting does not wait for the window, so a report on a worker thread is not held up by the
  // preview.
  if (wnd) PostMessage(wnd, msg, wParam, 0);
}

void TQRPrinter::SetClient(TWinControl* value) {
  client_ = value;
  // The handle is taken once and kept, so Post never touches the control itself. If the control
  // gets a new window handle, the client has to be set again.
  clientWnd_ = value ? value->GetHandle() : nullptr;
}

void TQRPrinter::SetMaster(TWinControl* value) {
  master_ = value;
  masterWnd_ = value ? value->GetHandle() : nullptr;
}

void TQRPrinter::SetAvailablePages(Integer value) {
  availablePages_ = value;
  Post(clientWnd_, QRM_PAGEAVAILABLE, static_cast<WPARAM>(value));
}

void TQRPrinter::SetProgress(Integer value) {
  progress_ = value;
  Post(clientWnd_, QRM_PROGRESS, static_cast<WPARAM>(value));
}

void TQRPrinter::SetPageNumber(Integer value) {
  if (pageNumber_ >= 1 && pageNumber_ <= pageCount_) pageNumber_ = value;
}

void TQRPrinter::SetShowingPreview(bool value) {
  // Only the change from showing to not showing counts, so a second call with false neither
  // cancels nor raises AfterPreview again.
  const bool closing = showingPreview_ && !value;
  showingPreview_ = value;
  if (!closing) return;
  if (status_ == mpBusy) Cancel();
  if (AfterPreview) AfterPreview(this);
}

void TQRPrinter::ClosePreview(TWinControl* control) {
  // The window frees itself after this: the printer keeps no pointer to it.
  if (previewControl_ == control) previewControl_ = nullptr;
  SetShowingPreview(false);
  // Sent, not posted: the call returns after the report's window has handled it, so the pointer in
  // lParam is valid throughout the handler.
  if (masterWnd_) SendMessage(masterWnd_, QRM_PREVIEWCLOSED, 0, reinterpret_cast<LPARAM>(this));
}

void TQRPrinter::SetPrinterIndex(Integer value) {
  // The standard printer is shared by the whole process, so its selection is not changed from
  // here.
  if (!printerOK_ || settings_->GetUseStandardPrinter()) return;
  printer_->SetPrinterIndex(value);
  ResetPrinterDevMode(printer_);
  settings_->SetPrinter(printer_);
}

// ---- Stored pages ----

std::unique_ptr<TMetafile> TQRPrinter::GetPage(Integer value) {
  if ((status_ != mpBusy && status_ != mpFinished) || value < 1 || value > pageCount_) return nullptr;
  return pageList_->GetPage(value);
}

void TQRPrinter::GetPageEx(Integer value, std::unique_ptr<TMetafile>& metafile,
                           std::unique_ptr<THyperlinkList>& links) {
  // Both results are emptied first, so a page number out of range gives null and not what the
  // caller held before.
  metafile.reset();
  links.reset();
  if ((status_ != mpBusy && status_ != mpFinished) || value < 1 || value > pageCount_) return;
  pageList_->GetPageEx(value, metafile, links);
}

void TQRPrinter::Print() {
  // For a live report, this only asks its window to generate again and returns before anything is
  // printed. A loaded report has nothing to generate from, so its stored pages are printed below.
  if (masterWnd_ && !reportLoaded_ && !GetPrintMetafile() && status_ == mpFinished) {
    PostMessage(masterWnd_, QRM_PRINTAGAIN, 0, 0);
    return;
  }
  if (status_ != mpFinished || !printerOK_) return;
  const bool showProgress = report_ && report_->GetShowProgress();
  printer_->SetTitle(title_);
  if (printer_->GetPrinting()) printer_->Abort();
  settings_->ApplySettings();
  printer_->BeginDoc();
  TWinControl* progressForm = nullptr;
  TWinControl* oldClient = client_;
  // This also runs when a page raises an exception. After an abort the printer is no longer
  // printing, so EndDoc is skipped. The old client returns before the form is freed, or progress
  // messages would go to a window that is gone.
  auto cleanUp = MakeScopeExit([&] {
    if (printer_->GetPrinting()) printer_->EndDoc();
    if (progressForm) {
      SetClient(oldClient);
      report_->FreePrintProgress(progressForm);
    }
  });
  Integer first = 1, last = pageCount_;
  Integer firstWanted = firstPage_, lastWanted = lastPage_;
  if (report_) {
    firstWanted = report_->GetReportPrinterSettings()->FirstPage;
    lastWanted = report_->GetReportPrinterSettings()->LastPage;
  }
  // Zero keeps the default bound, and the result is cut to the pages that exist: 3 to 20 in a
  // report of ten pages prints 3 to 10.
  if (firstWanted != 0) first = firstWanted;
  if (lastWanted != 0) last = lastWanted;
  first = std::max(first, 1);
  last = std::min<Integer>(last, pageCount_);
  if (showProgress) {
    progressForm = report_->CreatePrintProgress(this);
    if (progressForm) SetClient(progressForm);
  }
  for (Integer i = first; i <= last; ++i) {
    // Handling messages between pages lets a Cancel from the progress form arrive; the flag is
    // read at the end of each round.
    if (Application) Application->ProcessMessages();
    if (showProgress) SetProgress(RoundInt(Extended(i - first + 1) / (last - first + 1) * 100));
    pageNumber_ = i;
    std::unique_ptr<TMetafile> page = GetPage(i);
    if (page) {
      TRect rect(0, 0, printer_->GetPageWidth(), printer_->GetPageHeight());
      if (report_) {
        Extended width = 0, length = 0;
        report_->GetPageSize(width, length);
        const Extended dpiX = settings_->GetPixelsPerX(), dpiY = settings_->GetPixelsPerY();
        const Integer lo = settings_->GetLeftOffset(), to = settings_->GetTopOffset();
        // The picture covers the whole sheet, while the canvas starts at the printable corner, so
        // left and top are negative. At 600 dpi, a left offset of 42 and a width of 2100 give -99
        // to 4861.
        rect = TRect(-RoundInt(lo * dpiX / 254), -RoundInt(to * dpiY / 254),
                     RoundInt((width - lo) * dpiX / 254), RoundInt((length - to) * dpiY / 254));
      }
      printer_->GetCanvas()->StretchDraw(rect, page.get());
    }
    // Not after the last page, which would otherwise be followed by a blank sheet.
    if (i < last) printer_->NewPage();
    if (cancelled_) {
      printer_->Abort();
      break;
    }
  }
  // A page range holds for one printing only; the next one starts again with all pages.
  firstPage_ = lastPage_ = 0;
  if (report_) {
    report_->GetReportPrinterSettings()->FirstPage = 0;
    report_->GetReportPrinterSettings()->LastPage = 0;
    report_->AfterPrint();
  }
}

void TQRPrinter::PrintMetafileDirect(const String&, Integer fromPage, Integer toPage) {
  if (status_ != mpFinished) return;
  TPrinter* printer = Printer();
  printer->SetTitle(title_);
  printer->BeginDoc();
  auto end = MakeScopeExit([printer] {
    if (printer->GetPrinting()) printer->EndDoc();
  });
  // Unlike in Print, 0 is no open end here: a toPage of 0 draws no page.
  const Integer first = std::max(fromPage, 1), last = std::min<Integer>(toPage, pageCount_);
  for (Integer i = first; i <= last; ++i) {
    std::unique_ptr<TMetafile> page = GetPage(i);
    TRect rect(0, 0, printer->GetPageWidth(), printer->GetPageHeight());
    if (GetPaperSize() == TQRPaperSize::Custom)
      rect = TRect(0, 0, RoundInt(GetPaperWidth() * printer->GetResolution() / 254.0),
                   RoundInt(GetPaperLength() * printer->GetResolution() / 254.0));
    if (page) printer->GetCanvas()->StretchDraw(rect, page.get());
    if (i < last) printer->NewPage();
  }
}

void TQRPrinter::ExportMetafile(const String& fileName, Integer fromPage, Integer toPage) {
  if (status_ != mpFinished) return;
  TQRExportFilterLibraryEntry* entry = QRExportFilterLibrary()->GetFilterByExtension(u"PDF");
  if (!entry) throw EQRError(u"No PDF export filter is registered");
  std::unique_ptr<TQRExportFilter> filter = entry->ExportFilterClass->Create(fileName);
  TFont font;
  // The filter's pages take the paper's size; each page is a picture of that size in screen pixels.
  const Integer paperWidth = GetPaperWidthValue(), paperLength = GetPaperLengthValue();
  filter->Start(paperWidth, paperLength, &font);
  TQRExportPicture picture;
  picture.Width = RoundInt(paperWidth * ScreenDpi() / 254);
  picture.Height = RoundInt(paperLength * ScreenDpi() / 254);
  const Integer first = std::max(fromPage, 1), last = std::min<Integer>(toPage, pageCount_);
  for (Integer i = first; i <= last; ++i) {
    // This comes before the page is fetched, so a page that cannot be read leaves an empty page
    // and the later ones keep their places.
    if (i > first) filter->NewPage();
    std::unique_ptr<TMetafile> page = GetPage(i);
    if (!page) continue;
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(picture.Width, picture.Height);
    // The white ground has to be laid first, because a metafile holds only what was drawn and
    // FillBox leaves out white boxes on empty paper.
    bitmap.GetCanvas()->GetBrush()->SetColor(clWhite);
    bitmap.GetCanvas()->FillRect(TRect(0, 0, picture.Width, picture.Height));
    bitmap.GetCanvas()->StretchDraw(TRect(0, 0, picture.Width, picture.Height), page.get());
    // The bitmap lives for this round only, so the filter must have taken what it needs by the
    // time AcceptPicture returns.
    picture.Graphic = &bitmap;
    filter->AcceptPicture(0, 0, picture);
  }
  filter->Finish();
}

void TQRPrinter::Save(const String& fileName) {
  if (status_ == mpFinished) pageList_->SaveToFile(fileName);
}

void TQRPrinter::Load(const String& fileName) {
  if (status_ != mpReady) Cleanup();
  pageList_->LoadFromFile(fileName);
  AfterLoad();
}

void TQRPrinter::LoadFromStream(TMemoryStream* stream) {
  if (status_ != mpReady) Cleanup();
  pageList_->LoadFromStream(stream);
  AfterLoad();
}

void TQRPrinter::AfterLoad() {
  pageCount_ = pageList_->GetPageCount();
  // GuessPaper divides by this factor, so it must be set before the call. The paper comes out
  // right if the pages were recorded at the present screen resolution.
  xFactor_ = yFactor_ = ScreenFactor();
  status_ = mpFinished;
  if (pageCount_ >= 1) GuessPaper();
  OnPrintSetup = {};
  OnExportToFilter = {};
  // With this set, Print uses the stored pages instead of asking the report's window to generate
  // again.
  reportLoaded_ = true;
  SetQRPrintStoredPages(true);
}

void TQRPrinter::GuessPaper() {
  std::unique_ptr<TMetafile> page = pageList_->GetPage(1);
  if (!page) return;
  // The page in millimetres (both sides through XFactor, as the page was recorded square).
  const Extended w = page->GetWidth() / xFactor_ / 10, h = page->GetHeight() / xFactor_ / 10;
  // Of the sizes within 4 mm on both sides the closest wins, and of equals the first: a Letter page
  // is Letter rather than Note, an A4 page A4 rather than A4Small, whatever rounding the pixels did.
  Integer best = 0;
  bool landscape = false;
  Extended bestDistance = 0;
  // The loop counts on the paper sizes being numbered from 1 up to ESheet; 0 in best means nothing
  // has matched yet.
  for (Integer s = 1; s <= static_cast<Integer>(TQRPaperSize::ESheet); ++s) {
    double tw = 0, tl = 0;
    QRPaperSizeMM(static_cast<TQRPaperSize>(s), tw, tl);
    for (bool turned : {false, true}) {
      // A page of 794 by 1123 pixels at 96 dpi measures about 210.1 by 297.1 mm, which is within 4
      // mm of A4 upright. The same page as 1123 by 794 matches only when turned, and so becomes
      // landscape.
      const Extended dw = std::fabs(w - (turned ? tl : tw)), dh = std::fabs(h - (turned ? tw : tl));
      if (dw >= 4 || dh >= 4) continue;
      if (best == 0 || dw + dh < bestDistance) {
        best = s;
        landscape = turned;
        bestDistance = dw + dh;
      }
    }
  }
  if (best == 0) {
    // Without a match only the orientation is set and the paper size stays as it was. A square
    // page counts as portrait.
    settings_->SetOrientation(h < w ? poLandscape : poPortrait);
    return;
  }
  settings_->SetPaperSize(static_cast<TQRPaperSize>(best));
  settings_->SetOrientation(landscape ? poLandscape : poPortrait);
}

// ---- Preview and hand-overs ----

void TQRPrinter::Preview() {
  // Printing from this preview then prints the pages it shows.
  if (GetPrintMetafile()) SetQRPrintStoredPages(true);
  // A handler replaces the built-in preview altogether, and previewControl_ is then left as it
  // was.
  if (OnPreview) {
    OnPreview(this);
    return;
  }
  std::unique_ptr<TQRPreviewInterface> preview = CreatePreviewInterface(Application);
  // The interface object is freed when this method returns. Only the window it opened is
  // remembered, and that pointer does not own it.
  previewControl_ = preview->Show(this);
}

void TQRPrinter::PreviewModal() {
  if (GetPrintMetafile()) SetQRPrintStoredPages(true);
  if (OnPreview) {
    OnPreview(this);
    return;
  }
  std::unique_ptr<TQRPreviewInterface> preview = CreatePreviewInterface(Application);
  previewControl_ = preview->ShowModal(this);
}

// Does nothing without a handler. Loading a report clears this handler and the export one, so they
// have to be assigned again after a load.
void TQRPrinter::PrintSetup() {
  if (OnPrintSetup) OnPrintSetup(this);
}

void TQRPrinter::ExportToFilter(TObject* filter) {
  if (OnExportToFilter) OnExportToFilter(filter);
}
