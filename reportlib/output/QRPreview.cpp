// Preview control: page drawing with border and shadow, zooming and fitting against the printer's
// paper, and the page and progress messages of a running generation.
#include "reportlib/output/QRPreview.h"

#include <algorithm>

#include "platform/graphics/Gdi.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/Strings.h"
#include "reportlib/output/QRStandardPreview.h"

// The layout is in fixed pixels. For r = (0, 0, 100, 50) the white area is (1, 1, 97, 47), the
// border runs along x = 0 and 97 and y = 0 and 47, and the shadow fills the last two columns and
// rows, starting 2 pixels in from the left and top.
void DrawPreviewPage(TCanvas* canvas, const TRect& r, TMetafile* page, bool frame, bool clip) {
  if (!page && !frame) return;
  const Integer w = r.Width(), h = r.Height();
  const TRect white(r.Left + 1, r.Top + 1, r.Left + w - 3, r.Top + h - 3);
  canvas->GetPen()->SetColor(clWhite);
  canvas->GetBrush()->SetColor(clWhite);
  canvas->FillRect(white);
  if (page) {
    // The page's records select their own objects: the canvas gets its state back afterwards.
    HDC dc = canvas->GetHandle();
    const Integer saved = SaveDC(dc);
    if (clip) IntersectClipRect(dc, white.Left, white.Top, white.Right, white.Bottom);
    // The picture is stretched over all of r, not just the white area, so the border and shadow
    // must be drawn after it. LinkAt relies on the same scale.
    canvas->StretchDraw(r, page);
    RestoreDC(dc, saved);
    canvas->Refresh();
  }
  canvas->GetPen()->SetColor(clBlack);
  canvas->GetPen()->SetWidth(1);
  canvas->MoveTo(r.Left, r.Top);
  canvas->LineTo(r.Left, r.Top + h - 3);
  canvas->LineTo(r.Left + w - 3, r.Top + h - 3);
  canvas->LineTo(r.Left + w - 3, r.Top);
  canvas->LineTo(r.Left, r.Top);
  canvas->GetBrush()->SetColor(clBlack);
  canvas->FillRect(TRect(r.Left + w - 2, r.Top + 2, r.Right, r.Bottom));
  canvas->FillRect(TRect(r.Left + 2, r.Top + h - 2, r.Right, r.Bottom));
}

// ---- TQRPreviewImage ----

TQRPreviewImage::TQRPreviewImage(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 100, 50); }

TQRPreviewImage::~TQRPreviewImage() = default;

// The number is kept even when no page comes back, so UpdateImage can later ask for the same page
// again.
void TQRPreviewImage::SetPageNumber(Integer value) {
  metafile_.reset();
  hyperlinks_.reset();
  pageNumber_ = value;
  // The links of the page that goes are forgotten without telling anyone.
  isLink_ = false;
  lastLink_.clear();
  SetCursor(crDefault);
  if (qrPrinter_) qrPrinter_->GetPageEx(value, metafile_, hyperlinks_);
  Invalidate();
}

// Scales the point to page pixels: at x = 100 in an image 500 wide, a page 2000 wide gives px =
// 400. Right and bottom edges are outside a link, and the first match in list order wins. The
// result points into hyperlinks_, so it dies with the next SetPageNumber.
const THyperlink* TQRPreviewImage::LinkAt(Integer x, Integer y) const {
  if (!metafile_ || !hyperlinks_ || metafile_->GetWidth() <= 0 || metafile_->GetHeight() <= 0) return nullptr;
  // The page is stretched over the whole image; the links are in the page's device pixels.
  const double px = static_cast<double>(x) * metafile_->GetWidth() / std::max<Integer>(1, GetWidth());
  const double py = static_cast<double>(y) * metafile_->GetHeight() / std::max<Integer>(1, GetHeight());
  for (const THyperlink& link : *hyperlinks_)
    if (link.Area.Left <= px && px < link.Area.Right && link.Area.Top <= py && py < link.Area.Bottom)
      return &link;
  return nullptr;
}

// Without a handler the answer is false, so the caller's default action goes ahead.
bool TQRPreviewImage::FireHyperlink(TQRHyperlinkEventType type, const String& link) {
  bool handled = false;
  if (OnHyperlink) OnHyperlink(this, type, link, handled);
  return handled;
}

void TQRPreviewImage::LeaveLink() {
  if (!isLink_) return;
  // The state is cleared and the link copied before the handler runs, so a handler that changes
  // the page or causes another leave finds no link active.
  isLink_ = false;
  const String link = lastLink_;
  lastLink_.clear();
  if (!FireHyperlink(heCursorMoveAway, link)) SetCursor(crDefault);
}

void TQRPreviewImage::MouseMove(TShiftState shift, Integer x, Integer y) {
  const THyperlink* link = LinkAt(x, y);
  // Links are compared by target text, not by area: moving between two touching areas with the
  // same target fires nothing, while a different target fires the leave before the enter.
  if (!link || (isLink_ && link->Link != lastLink_)) LeaveLink();
  if (link && !isLink_) {
    isLink_ = true;
    lastLink_ = link->Link;
    if (!FireHyperlink(heCursorMoveOver, lastLink_)) SetCursor(crHandPoint);
  }
  TGraphicControl::MouseMove(shift, x, y);
}

void TQRPreviewImage::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  const THyperlink* link = button == mbLeft ? LinkAt(x, y) : nullptr;
  if (link) {
    // Copied because a handler may change the page, which frees the list that link points into.
    const String target = link->Link;
    const bool handled = FireHyperlink(shift.Contains(ssCtrl) ? heGotoNewWindow : heGoto, target);
    // A link inside the report names a page: "#N".
    auto* preview = dynamic_cast<TQRPreview*>(GetParent());
    Integer page = 0;
    // "#12" goes to page 12; a lone "#" or text that is not a number does nothing, and a page out
    // of range is dropped by SetPageNumber.
    if (!handled && preview && target.size() > 1 && target[0] == u'#' && TryStrToInt(target.substr(1), page))
      preview->SetPageNumber(page);
  }
  TGraphicControl::MouseDown(button, shift, x, y);
}

void TQRPreviewImage::Paint() {
  DrawPreviewPage(GetCanvas(), GetClientRect(), metafile_.get(), GetComponentState().Contains(csDesigning),
                  false);
}

// ---- TQRPreview ----

TQRPreview::TQRPreview(TComponent* owner) : TScrollBox(owner) {
  image_ = new TQRPreviewImage(this);
  image_->SetParent(this);
  image_->SetBounds(0, 0, 100, 50);
  SetBounds(GetLeft(), GetTop(), 250, 250);
}

// The printer holds this control as its client, so it has to be detached before the control goes.
TQRPreview::~TQRPreview() { SetQRPrinter(nullptr); }

void TQRPreview::DetachPrinter(TQRPrinter* printer) {
  if (qrPrinter_ != printer) return;
  // Cleared in both places before the page is reset, so the image drops its page without calling
  // the departing printer.
  qrPrinter_ = nullptr;
  image_->SetQRPrinter(nullptr);
  image_->SetPageNumber(pageNumber_);
}

void TQRPreview::SetQRPrinter(TQRPrinter* value) {
  // A printer that has since been given another client is left alone.
  if (qrPrinter_ && qrPrinter_->GetClient() == this) {
    qrPrinter_->SetShowingPreview(false);
    qrPrinter_->SetClient(nullptr);
  }
  qrPrinter_ = value;
  image_->SetQRPrinter(value);
  if (value) {
    value->SetClient(this);
    value->SetShowingPreview(true);
  }
  // Set directly, because SetPageNumber returns early for a null printer or one without pages and
  // would leave the old page showing.
  pageNumber_ = 1;
  image_->SetPageNumber(1);
  // The owner hears the page image's mouse with coordinates on the page.
  image_->OnClick = OnClick;
  // These are copies: a handler assigned to the preview later reaches the image only at the next
  // SetQRPrinter.
  image_->OnDblClick = OnDblClick;
  image_->OnDragDrop = OnDragDrop;
  image_->OnDragOver = OnDragOver;
  image_->OnEndDrag = OnEndDrag;
  image_->OnMouseDown = OnMouseDown;
  image_->OnMouseMove = OnMouseMove;
  image_->OnMouseUp = OnMouseUp;
  Invalidate();
}

void TQRPreview::SetPageNumber(Integer value) {
  // The current page number is let through while its image is missing, so the fetch can be
  // retried.
  if ((value == pageNumber_ && image_->ImageOK()) || value <= 0 || !qrPrinter_ ||
      value > qrPrinter_->GetPageCount())
    return;
  pageNumber_ = value;
  image_->SetPageNumber(value);
  GetHorzScrollBar()->SetPosition(0);
  GetVertScrollBar()->SetPosition(0);
}

void TQRPreview::UpdateImage() {
  if (image_->ImageOK() || !qrPrinter_ || qrPrinter_->GetAvailablePages() < image_->GetPageNumber()) return;
  if (qrPrinter_->GetParentReport() && qrPrinter_->GetParentReport()->GetPrevInitialZoom() == qrZoomToWidth)
    ZoomToWidth();
  image_->SetPageNumber(image_->GetPageNumber());
}

void TQRPreview::SetZoom(Integer value) {
  if (value < 2 || value > 2000) return;
  zoom_ = value;
  zoomState_ = qrZoomOther;
  UpdateZoom();
}

Extended TQRPreview::PageWidthPixels() const {
  // These fallback sizes are repeated in UpdateZoom; the two must stay equal or fitting goes wrong
  // without a printer.
  return qrPrinter_ ? qrPrinter_->XSize(qrPrinter_->GetPaperWidthValue()) : 215.9;
}

Extended TQRPreview::PageLengthPixels() const {
  return qrPrinter_ ? qrPrinter_->YSize(qrPrinter_->GetPaperLengthValue()) : 279.4;
}

// The 4 extra pixels are what DrawPreviewPage takes for border and shadow, so the white area gets
// the exact page size. Without a printer at 100 percent the width is 216 + 4 = 220, and a box 300
// wide puts it at left = 40. A page larger than the box starts at 0.
void TQRPreview::UpdateZoom() {
  Integer width, height;
  if (qrPrinter_) {
    width = RoundInt(qrPrinter_->XSize(qrPrinter_->GetPaperWidthValue() / 100.0 * zoom_)) + 4;
    height = RoundInt(qrPrinter_->YSize(qrPrinter_->GetPaperLengthValue() / 100.0 * zoom_)) + 4;
  } else {
    width = RoundInt(215.9 / 100 * zoom_) + 4;
    height = RoundInt(279.4 / 100 * zoom_) + 4;
  }
  const Integer boxW = GetClientWidth(), boxH = GetClientHeight();
  const Integer left = width < boxW ? (boxW - width) / 2 : 0;
  const Integer top = height < boxH ? (boxH - height) / 2 : 0;
  GetHorzScrollBar()->SetPosition(0);
  GetVertScrollBar()->SetPosition(0);
  image_->SetBounds(left, top, width, height);
  image_->SetZoom(zoom_);
  UpdateScrollBars();
}

// The smaller ratio wins. Without a printer, a 400 by 400 box gives 176 and 136, so the zoom is
// 136.
void TQRPreview::ZoomToFit() {
  const Integer a = RoundInt(GetClientWidth() / PageWidthPixels() * 95);
  const Integer b = RoundInt(GetClientHeight() / PageLengthPixels() * 95);
  SetZoom(std::min(a, b));
  // SetZoom ignores a value out of range, so the image is laid out again here with the zoom it
  // has. The state is set last because SetZoom resets it to qrZoomOther.
  UpdateZoom();
  zoomState_ = qrZoomToFit;
}

void TQRPreview::ZoomToWidth() {
  const Integer factor = qrPrinter_ ? 90 : 95;
  SetZoom(RoundInt(GetClientWidth() / PageWidthPixels() * factor));
  UpdateZoom();
  zoomState_ = qrZoomToWidth;
}

// A fitted zoom is worked out anew for the current box size; a fixed zoom is only centred again.
void TQRPreview::ApplyZoomState() {
  if (!image_) return;
  if (zoomState_ == qrZoomToFit) ZoomToFit();
  if (zoomState_ == qrZoomToWidth) ZoomToWidth();
  UpdateZoom();
}

void TQRPreview::Resize() {
  TScrollBox::Resize();
  ApplyZoomState();
}

void TQRPreview::DoEnter() {
  TScrollBox::DoEnter();
  ApplyZoomState();
}

void TQRPreview::WndProc(TMessage& message) {
  switch (message.Msg) {
    case QRM_PROGRESS:
      if (OnProgressUpdate) OnProgressUpdate(this, static_cast<Integer>(message.WParam));
      return;
    case QRM_PAGEAVAILABLE: {
      // The whole parameter: page numbers do not stop at 65535.
      const Integer pages = static_cast<Integer>(message.WParam);
      // Only the message for the page on show can fill the image; UpdateImage does nothing if it
      // is already there.
      if (pages == pageNumber_) UpdateImage();
      if (OnPageAvailable) OnPageAvailable(this, pages);
      return;
    }
    default:
      TScrollBox::WndProc(message);
  }
}

std::unique_ptr<TQRPreviewInterface> CreatePreviewInterface(TComponent* owner) {
  if (QRPreviewInterfaceClass) return QRPreviewInterfaceClass(owner);
  return std::make_unique<TQRStandardPreviewInterface>(owner);
}
