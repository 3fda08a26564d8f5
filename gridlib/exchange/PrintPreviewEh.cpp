// The forwarding and the recording printer, and the page view that shows recorded pages.
#include "gridlib/exchange/PrintPreviewEh.h"

#include <algorithm>

#include "gridlib/base/GridLibCore.h"
#include "platform/controls/Forms.h"
#include "platform/graphics/Gdi.h"
#include "platform/printing/PrintDialogs.h"
#include "platform/rtl/ScopeGuard.h"

// ======================= Forwarding printer =======================

bool TVirtualPrinter::GetAborted() { return Device()->GetAborted(); }
TCanvas* TVirtualPrinter::GetCanvas() { return Device()->GetCanvas(); }
// The inherited calls reach the printer through the virtual Device(), so a descendant redirects
// them by overriding that one method, as TPrinterPreview does with its own printer.
TPrinterCapabilities TVirtualPrinter::GetCapabilities() { return Device()->GetCapabilities(); }
TStrings* TVirtualPrinter::GetFonts() { return Device()->GetFonts(); }
HDC TVirtualPrinter::GetHandle() { return Device()->GetHandle(); }
Integer TVirtualPrinter::GetCopies() { return Device()->GetCopies(); }
TPrinterOrientation TVirtualPrinter::GetOrientation() { return Device()->GetOrientation(); }
Integer TVirtualPrinter::GetPageHeight() { return Device()->GetPageHeight(); }
Integer TVirtualPrinter::GetPageWidth() { return Device()->GetPageWidth(); }
Integer TVirtualPrinter::GetPageNumber() { return Device()->GetPageNumber(); }
bool TVirtualPrinter::GetPrinting() { return Device()->GetPrinting(); }
String TVirtualPrinter::GetTitle() { return Device()->GetTitle(); }
Integer TVirtualPrinter::GetFullPageWidth() {
  // A printable width of 4760 with a left offset of 100 gives 4960.
  return GetPageWidth() + 2 * Device()->DeviceCaps(PHYSICALOFFSETX);
}
Integer TVirtualPrinter::GetFullPageHeight() {
  return GetPageHeight() + 2 * Device()->DeviceCaps(PHYSICALOFFSETY);
}
Integer TVirtualPrinter::GetPrinterIndex() { return Device()->GetPrinterIndex(); }
TStrings* TVirtualPrinter::GetPrinters() { return Device()->GetPrinters(); }
Integer TVirtualPrinter::GetPixelsPerInchX() { return Device()->DeviceCaps(LOGPIXELSX); }
Integer TVirtualPrinter::GetPixelsPerInchY() { return Device()->DeviceCaps(LOGPIXELSY); }
void TVirtualPrinter::SetPrinterIndex(Integer value) { Device()->SetPrinterIndex(value); }
void TVirtualPrinter::SetCopies(Integer value) { Device()->SetCopies(value); }
void TVirtualPrinter::SetOrientation(TPrinterOrientation value) { Device()->SetOrientation(value); }
void TVirtualPrinter::SetTitle(const String& value) { Device()->SetTitle(value); }
void TVirtualPrinter::Abort() { Device()->Abort(); }
void TVirtualPrinter::BeginDoc() { Device()->BeginDoc(); }
void TVirtualPrinter::EndDoc() { Device()->EndDoc(); }
void TVirtualPrinter::NewPage() { Device()->NewPage(); }
void TVirtualPrinter::GetPrinter(String& device, String& driver, String& port, TDeviceMode& mode) {
  Device()->GetPrinter(device, driver, port, mode);
}
void TVirtualPrinter::SetPrinter(const String& device, const String& driver, const String& port,
                                 const TDeviceMode& mode) {
  Device()->SetPrinter(device, driver, port, mode);
}

// Built on the first call and kept until the program ends; callers must not delete it.
TVirtualPrinter* VirtualPrinter() {
  static TVirtualPrinter printer;
  return &printer;
}

// ======================= Recording printer =======================

TPrinterPreview::TPrinterPreview() : printer_(std::make_unique<TPrinter>()) {}

TPrinterPreview::~TPrinterPreview() = default;

TCanvas* TPrinterPreview::GetCanvas() {
  // While a page is being recorded, drawing goes into its metafile; outside a document the caller
  // gets the printer's own canvas.
  if (canvas_) return canvas_.get();
  return printer_->GetCanvas();
}

// The index counts from 0, while page numbers count from 1. The result stays owned by pages_ and
// dies at the next BeginDoc; an index out of range gives null.
TMetafile* TPrinterPreview::GetPage(Integer index) const {
  if (index < 0 || index >= GetPageCount()) return nullptr;
  return pages_[static_cast<size_t>(index)].get();
}

// The page is recorded against the printer, so point sizes come out right on paper.
void TPrinterPreview::StartPageCanvas() {
  // The metafile must exist before the canvas that records into it. Held by pointer, it keeps its
  // address when the vector grows.
  pages_.push_back(std::make_unique<TMetafile>());
  canvas_ = std::make_unique<TMetafileCanvas>(pages_.back().get(), printer_->GetHandle());
  TFont* font = canvas_->GetFont();
  // The point size is read before the resolution changes and set again afterwards, which
  // recomputes the pixel height: 10 points are about 83 pixels at 600 dpi, but only 13 at 96.
  const Integer size = font->GetSize();
  font->SetPixelsPerInch(std::min(GetPixelsPerInchX(), GetPixelsPerInchY()));
  font->SetSize(size);
}

// A metafile canvas delivers its recording when it is destroyed, so a page can be shown or printed
// only after this.
void TPrinterPreview::EndPageCanvas() { canvas_.reset(); }

void TPrinterPreview::NotifyChanged() {
  if (previewer_) previewer_->DoPrinterPreviewChanged();
}

void TPrinterPreview::BeginDoc() {
  // The canvas goes first, because it still refers to the last metafile in pages_.
  canvas_.reset();
  pages_.clear();
  StartPageCanvas();
  pageNumber_ = 1;
  aborted_ = false;
  printing_ = true;
  if (previewer_) {
    previewer_->SetPageCountDirect(1);
    previewer_->SetPageIndexDirect(1);
  }
  NotifyChanged();
}

void TPrinterPreview::NewPage() {
  EndPageCanvas();
  // The first page has just been finished, so the view is laid out for it now. Later pages get
  // their rows at the next layout, at the latest the one in EndDoc.
  if (previewer_ && pages_.size() == 1) previewer_->UpdatePageSetup();
  StartPageCanvas();
  ++pageNumber_;
  // The page just started is already in pages_ but still being recorded, so the view counts only
  // the finished ones: starting page 3 reports 2.
  if (previewer_) previewer_->SetPageCountDirect(GetPageCount() - 1);
  // Runs for each new page and again in EndDoc, so an OnOpenPreviewer handler must bear repeated
  // calls within one document.
  OpenPreview();
  NotifyChanged();
}

void TPrinterPreview::EndDoc() {
  EndPageCanvas();
  pageNumber_ = -1;
  printing_ = false;
  if (previewer_) {
    // The last page is finished too, so the full count holds. It must be set before the layout,
    // which builds its rows from it.
    previewer_->SetPageCountDirect(GetPageCount());
    previewer_->UpdatePageSetup();
    // The setup handlers and owner belong to one document: they replace those of the view, empty
    // ones included, and are then cleared here so that the next document does not inherit them.
    previewer_->OnPrinterSetupDialog = OnPrinterSetupDialog;
    previewer_->OnPrinterSetupChanged = OnPrinterSetupChanged;
    previewer_->SetPrinterSetupOwner(printerSetupOwner_);
  }
  OnPrinterSetupDialog = nullptr;
  OnPrinterSetupChanged = nullptr;
  printerSetupOwner_ = nullptr;
  OpenPreview();
  NotifyChanged();
}

void TPrinterPreview::OpenPreview() {
  if (previewer_) previewer_->DoOpenPreviewer();
}

void PrintRecordedPagesEh(TPrinterPreview* source, TPrinter* printer, Integer fromPage, Integer toPage) {
  fromPage = std::max(fromPage, 1);
  // The range is cut to the recorded pages: of 3 pages, 0 to 99 prints 1 to 3, and 5 to 7 returns
  // before a job is opened.
  toPage = std::min(toPage, source->GetPageCount());
  if (fromPage > toPage) return;
  printer->SetTitle(source->GetTitle());
  printer->BeginDoc();
  // A failing page must not leave the job open: every later print would be refused.
  auto abort = MakeScopeExit([&] {
    if (printer->GetPrinting()) printer->Abort();
  });
  for (Integer page = fromPage; page <= toPage; ++page) {
    // BeginDoc has already opened the first page; a NewPage before it would put out an empty
    // sheet.
    if (page > fromPage) printer->NewPage();
    TMetafile* mf = source->GetPage(page - 1);
    // Drawn at the metafile's own size from the top left corner, not fitted to the page of the
    // target printer.
    printer->GetCanvas()->StretchDraw(TRect(0, 0, mf->GetWidth(), mf->GetHeight()), mf);
  }
  abort.Release();
  printer->EndDoc();
}

void TPrinterPreview::Print() {
  if (pages_.empty()) return;
  // The guard puts the previous process-wide printer back even when printing throws.
  TPrinter* previous = ::SetPrinter(printer_.get());
  auto restore = MakeScopeExit([&] { ::SetPrinter(previous); });
  PrintRecordedPagesEh(this, printer_.get(), 1, GetPageCount());
}

// ======================= Cursors =======================

TCursor PreviewMagnifierCursorEh() {
  // Loaded once, so every call returns the same value; the mouse methods rely on this when they
  // compare the current cursor with it.
  static const TCursor cursor = static_cast<TCursor>(LoadRegisterCursorEh(u"MAGNIFIEREH"));
  return cursor;
}

TCursor PreviewHandCursorEh() {
  static const TCursor cursor = static_cast<TCursor>(LoadRegisterCursorEh(u"HANDEH"));
  return cursor;
}

// ======================= Page view =======================

TPreviewBox::TPreviewBox(TComponent* owner) : TCustomGridEh(owner) {
  SetOptions(TGridOptionsEh{});
  SetControlStyle(GetControlStyle() + TControlStyle{csClickEvents});
  // The view owns this recorder for its whole life, while printer_ may later point to another one
  // that it does not own.
  ownPrinter_ = std::make_unique<TPrinterPreview>();
  printer_ = ownPrinter_.get();
  printer_->SetPreviewer(this);
  GetHorzScrollBar()->SetVisibleMode(sbAlwaysShowEh);
  GetVertScrollBar()->SetVisibleMode(sbAlwaysShowEh);
  GetHorzScrollBar()->SetSmoothStep(true);
  GetVertScrollBar()->SetSmoothStep(true);
  viewMode_ = vm100;
  UpdatePageSetup();
}

TPreviewBox::~TPreviewBox() {
  // Cuts the link back, so the recorder does not call a destroyed view. A recorder set from
  // outside must therefore still exist here, or have been replaced before.
  if (printer_) printer_->SetPreviewer(nullptr);
}

void TPreviewBox::SetPrinter(TPrinterPreview* value) {
  if (value == printer_) return;
  printer_ = value;
  UpdatePreview();
}

void TPreviewBox::SetPrinterSetupOwner(TComponent* value) {
  printerSetupOwner_ = value;
  UpdatePageSetup();
}

void TPreviewBox::SetViewMode(TViewMode value) {
  if (value == viewMode_) return;
  viewMode_ = value;
  UpdatePageSetup();
}

void TPreviewBox::SetPageIndex(Integer value) {
  // The lower bound is applied last, so an empty view yields 1; with 5 pages, 9 becomes 5.
  value = std::max(1, std::min(value, pageCount_));
  if (value == pageIndex_) return;
  pageIndex_ = value;
  // Row 0 is the margin above, so page n lies in row n. The page count can run ahead of the rows
  // during recording, hence the check.
  if (value < GetRowCount()) SetTopRow(value);
  DoPrinterPreviewChanged();
}

void TPreviewBox::UpdatePreview() {
  // The page column stands between two margin columns, and the page rows between two margin rows:
  // 4 pages make 6 rows. Sizes are set by UpdatePageSetup.
  SetFixedColCount(0);
  SetFixedRowCount(0);
  SetColCount(3);
  SetRowCount(pageCount_ + 2);
}

// Paper size of the printer in millimetres; it keeps the page's proportions on screen.
TSize TPreviewBox::CalcPageExtent() {
  // Without a recorder the process-wide printer is measured. The lower bounds of 1 keep the
  // divisions below from dividing by zero.
  TPrinter* device = printer_ ? printer_->GetPrinterObject() : ::Printer();
  const Integer paperW = std::max(1, device->DeviceCaps(HORZSIZE));
  const Integer paperH = std::max(1, device->DeviceCaps(VERTSIZE));
  const Integer printerDpi = std::max(1, device->DeviceCaps(LOGPIXELSX));
  const Integer pageWidth = device->GetPageWidth();
  const Integer screenDpi = Screen->GetPixelsPerInch();
  Integer w = 0, h = 0;
  static constexpr Integer Scales[] = {500, 200, 150, 100, 75, 50, 25, 10};
  // The fixed zoom modes come first in TViewMode and index Scales directly, so the enum and the
  // table must keep the same order.
  if (viewMode_ <= vm10) {
    const Integer s = Scales[viewMode_];
    // A page 4800 pixels wide at 600 dpi, shown at 50 percent on a 96 dpi screen, becomes 4800 *
    // 50 * 96 / 600 / 100 = 384. The products are taken in 64 bits to avoid overflow.
    w = static_cast<Integer>(static_cast<Int64>(pageWidth) * s * screenDpi / printerDpi / 100);
    h = static_cast<Integer>(static_cast<Int64>(w) * paperH / paperW);
    scalePercent_ = s;
  } else if (viewMode_ == vmPageWidth) {
    w = std::max(1, GetWidth() - 20 - GetSystemMetrics(SM_CXVSCROLL));
    h = static_cast<Integer>(static_cast<Int64>(w) * paperH / paperW);
    // The scale is that of the form owning the box, which may differ from the screen's.
    Integer formDpi = screenDpi;
    if (auto* form = dynamic_cast<TCustomForm*>(GetOwner()))
      formDpi = form->GetPixelsPerInch();
    else if (TCustomForm* parent = GetParentForm(this))
      formDpi = parent->GetPixelsPerInch();
    // The width at 100 percent: 4800 pixels at 600 dpi are 768 on a 96 dpi form, so a page 960
    // wide reports 125 percent.
    const Integer onScreen = std::max<Integer>(
        1, static_cast<Integer>(static_cast<Int64>(pageWidth) * std::max(1, formDpi) / printerDpi));
    scalePercent_ = w * 100 / onScreen;
  } else {
    // Fits the height first and falls back to the width when the page would be too wide. For 210
    // by 297 paper, a client height of 816 gives 565 by 800; if the client is only 416 wide, 400
    // by 565.
    h = std::max(1, GetClientHeight() - 16);
    w = static_cast<Integer>(static_cast<Int64>(h) * paperW / paperH);
    if (w > GetClientWidth() - 16) {
      w = std::max(1, GetClientWidth() - 16);
      h = static_cast<Integer>(static_cast<Int64>(w) * paperH / paperW);
    }
    scalePercent_ = 100;
  }
  return TSize{w, h};
}

void TPreviewBox::UpdatePageSetup() {
  // A call during a running layout, for instance from Resize, returns at once and is not
  // remembered. Code that brackets changes with BeginLayout and EndLayout must call this
  // afterwards.
  if (LayoutChanging()) return;
  BeginLayout();
  // Lowers the counter even after an exception; otherwise every later layout would be skipped.
  auto end = MakeScopeExit([&] { EndLayout(); });
  UpdatePreview();
  const TSize page = CalcPageExtent();
  SetColWidths(0, 100);
  SetColWidths(1, page.cx);
  SetColWidths(2, 100);
  const Integer clientW = GetGridClientWidth();
  // Centres the page, with the odd pixel on the right: a rest of 299 is split into 149 and 150. A
  // page that fills the width gets no side margins.
  if (page.cx < clientW) {
    const Integer rest = clientW - page.cx;
    SetColWidths(0, rest / 2);
    SetColWidths(2, rest - rest / 2);
  } else {
    SetColWidths(0, 0);
    SetColWidths(2, 0);
  }
  for (Integer row = 1; row <= pageCount_; ++row) SetRowHeights(row, page.cy);
  // Many tall pages can exceed 32 bits. The total is narrowed again only when it is below the
  // client height.
  const Int64 pagesHeight = static_cast<Int64>(page.cy) * pageCount_;
  const Integer clientH = GetGridClientHeight();
  if (pagesHeight < clientH) {
    const Integer rest = clientH - static_cast<Integer>(pagesHeight);
    SetRowHeights(0, rest / 2);
    SetRowHeights(pageCount_ + 1, rest - rest / 2);
  } else {
    SetRowHeights(0, 0);
    SetRowHeights(pageCount_ + 1, 0);
  }
  Invalidate();
}

void TPreviewBox::Resize() {
  TCustomGridEh::Resize();
  // The margins and the fitting modes depend on the client size, so the layout follows the base
  // class's resize.
  UpdatePageSetup();
}

void TPreviewBox::DrawCellContent(Integer col, Integer row, TGridDrawState /*state*/, const TRect& rect) {
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetColor(clBtnFace);
  canvas->FillRect(rect);
  if (col != 1 || row == 0 || row > pageCount_) return;
  TRect page = rect;
  // The inset leaves a 16 pixel gap between neighbouring pages.
  InflateRect(&page, -8, -8);
  canvas->GetBrush()->SetColor(clWhite);
  canvas->FillRect(page);
  if (printer_ && pageCount_ > 0) {
    if (TMetafile* mf = printer_->GetPage(row - 1)) canvas->StretchDraw(page, mf);
  }
  // The frame comes last so that the page picture cannot cover it.
  canvas->GetBrush()->SetColor(clBlack);
  canvas->FrameRect(page);
}

void TPreviewBox::MouseDown(TMouseButton /*button*/, TShiftState /*shift*/, Integer x, Integer y) {
  if (GetComponentState().Contains(csDesigning)) return;
  TCustomForm* form = GetParentForm(this);
  if (CanFocus() || !form) SetFocus();
  // If the focus stayed with another control, the capture is given up, and MouseMove, which
  // requires it, starts no drag.
  if (form && form->GetActiveControl() != this) {
    SetMouseCapture(false);
    return;
  }
  oldMousePos_ = TPoint(x, y);
  oldRolPos_ = TPoint(static_cast<Integer>(GetLeftPos()), static_cast<Integer>(GetTopPos()));
}

// The page follows the mouse while the left button is held.
void TPreviewBox::MouseMove(TShiftState shift, Integer x, Integer y) {
  TCustomGridEh::MouseMove(shift, x, y);
  if (!shift.Contains(ssLeft)) return;
  const bool moved = x != oldMousePos_.X || y != oldMousePos_.Y;
  // A drag begins with the first real movement. Once the hand shows, it also follows the mouse
  // back to the starting point.
  if ((moved || GetCursor() == PreviewHandCursorEh()) && GetMouseCapture()) {
    SetCursor(PreviewHandCursorEh());
    Screen->SetCursor(PreviewHandCursorEh());
    // Computed from the position at the press, so rounding or lost moves do not add up: scrolled
    // to 200 and pressed at 150, a mouse at 120 scrolls to 230.
    SetLeftPos(oldRolPos_.X + oldMousePos_.X - x);
    SetTopPos(oldRolPos_.Y + oldMousePos_.Y - y);
    Screen->SetCursor(crDefault);
  }
}

void TPreviewBox::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  TCustomGridEh::MouseUp(button, shift, x, y);
  // A magnifier still showing means no drag took place, so the click toggles the zoom. After a
  // drag, or before the magnifier was first set, the release only sets that cursor.
  if (button == mbLeft && GetCursor() == PreviewMagnifierCursorEh())
    SetViewMode(viewMode_ == vmFullPage ? vm150 : vmFullPage);
  else
    SetCursor(PreviewMagnifierCursorEh());
}

void TPreviewBox::CancelMode() {
  TCustomGridEh::CancelMode();
  // A cancelled drag may get no MouseUp; a hand left standing would make MouseMove treat the next
  // press as a running drag.
  if (GetCursor() == PreviewHandCursorEh()) SetCursor(PreviewMagnifierCursorEh());
}

void TPreviewBox::DoPrinterPreviewChanged() {
  // The sender is the recorder when there is one, else the view, so handlers must not assume
  // either type.
  if (OnPrinterPreviewChanged) OnPrinterPreviewChanged(printer_ ? static_cast<TObject*>(printer_) : this);
}

void TPreviewBox::DoOpenPreviewer() {
  if (OnOpenPreviewer) OnOpenPreviewer(printer_ ? static_cast<TObject*>(printer_) : this);
}

bool TPreviewBox::PrintDialog() {
  if (!printer_) return false;
  TPrinter* own = printer_->GetPrinterObject();
  // The dialog works on the process-wide printer, so the recorder's own one takes its place until
  // the method returns.
  TPrinter* previous = ::SetPrinter(own);
  auto restore = MakeScopeExit([&] { ::SetPrinter(previous); });
  TPrintDialog dialog(GetOwner());
  dialog.SetOptions(TPrintDialogOptions{poPageNums});
  dialog.SetMinPage(1);
  dialog.SetMaxPage(pageCount_);
  dialog.SetFromPage(1);
  dialog.SetToPage(pageCount_);
  if (!dialog.Execute()) return false;
  // With nothing recorded the accepted dialog still counts as success, but no job is started.
  if (printer_->GetPageCount() == 0) return true;
  const bool range = dialog.GetPrintRange() == prPageNums;
  PrintRecordedPagesEh(printer_, own, range ? dialog.GetFromPage() : 1,
                       range ? dialog.GetToPage() : printer_->GetPageCount());
  return true;
}

void TPreviewBox::PrinterSetupDialog() {
  if (!printer_) return;
  TPrinter* previous = ::SetPrinter(printer_->GetPrinterObject());
  auto restore = MakeScopeExit([&] { ::SetPrinter(previous); });
  // A handler replaces the built-in dialog entirely: neither the layout nor OnPrinterSetupChanged
  // follows here. It runs while the recorder's printer is the process-wide one.
  if (OnPrinterSetupDialog) {
    OnPrinterSetupDialog(this);
    return;
  }
  TPrinterSetupDialog dialog(GetOwner());
  if (!dialog.Execute()) return;
  // Paper or orientation may have changed, so the view is laid out again before the handler is
  // told.
  UpdatePageSetup();
  if (OnPrinterSetupChanged) OnPrinterSetupChanged(this);
}
