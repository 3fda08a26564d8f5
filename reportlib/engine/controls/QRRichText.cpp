// The rich-text control over the rich edit's format-range call.
#include "reportlib/engine/controls/QRRichText.h"

#include <cmath>

#include "platform/classes/Thread.h"
#include "platform/graphics/Metafile.h"
#include "platform/printing/Printers.h"
#include "platform/rtl/Strings.h"
#include "reportlib/engine/QRBands.h"
#include "reportlib/engine/RezavOze.h"
#include "reportlib/engine/controls/QRShapes.h"
#include "reportlib/output/QRPrinter.h"

namespace {

// One flag for the whole process, reached through the static getter and setter, so a change
// applies to every control at once.
bool sharedTransparent = false;
// Runs on across controls, pages and reports and is never reset here, so exported pictures of the
// same control get different names.
Integer exportCounter = 0;

// A twip is 1/1440 inch, the unit in which the rich edit takes its rectangles: 100 pixels at 96
// dpi give 1500 twips.
Integer ToTwips(Integer pixels, Integer dpi) {
  return static_cast<Integer>(std::lround(pixels * 1440.0 / dpi));
}
Integer FromTwips(Integer twips, Integer dpi) {
  return static_cast<Integer>(std::lround(twips * dpi / 1440.0));
}

// Falls back to 96 for a null context or a non-positive answer, so the conversions never divide by
// zero.
Integer Dpi(HDC dc, Integer index) {
  const Integer v = dc ? GetDeviceCaps(dc, index) : 0;
  return v > 0 ? v : 96;
}

// The laid-out range as a picture for a filter.
class TRichPicture : public TControl, public IQRExportGraphic {
 public:
  // Borrows the graphic, which must outlive this object. Width and height are the size to show,
  // which may differ from the graphic's own size, hence Stretch in the answer.
  TRichPicture(TGraphic* graphic, Integer width, Integer height, const String& name)
      : TControl(nullptr), graphic_(graphic), width_(width), height_(height) {
    SetName(name);
  }
  bool GetExportPicture(TQRExportPicture& picture) const override {
    picture.Graphic = graphic_;
    picture.Width = width_;
    picture.Height = height_;
    picture.Stretch = true;
    picture.Name = GetName();
    return true;
  }

 private:
  TGraphic* graphic_;
  Integer width_, height_;
};

}  // namespace

void TQRCustomRichText::Published(TPropBuilder<TQRCustomRichText>& p) {
  using R = TQRCustomRichText;
  p.Bool(u"AutoStretch", &R::GetAutoStretch, &R::SetAutoStretch).Default(false);
  p.Bool(u"HiresExport", &R::GetHiresExport, &R::SetHiresExport).Default(false);
  p.Int(u"YIncrement", &R::GetYIncrement, &R::SetYIncrement).Default(50);
}

bool TQRCustomRichText::GetSharedTransparent() { return sharedTransparent; }
void TQRCustomRichText::SetSharedTransparent(bool value) { sharedTransparent = value; }

TQRCustomRichText::TQRCustomRichText(TComponent* owner)
    : TQRPrintable(owner), richEdit_(std::make_unique<TQRRichEdit>(this)) {
  richEdit_->SetParent(this);
  richEdit_->SetBorderStyle(bsNone);
  SetBounds(GetLeft(), GetTop(), 100, 100);
}

// Both editors go while this control, the owner and parent of the inner one, is still whole.
TQRCustomRichText::~TQRCustomRichText() {
  runCopy_.reset();
  richEdit_.reset();
}

// Reaches the inner editor only; a run copy takes its alignment from its source in Prepare.
void TQRCustomRichText::SetAlignment(TAlignment value) {
  TQRPrintable::SetAlignment(value);
  richEdit_->SetAlignment(value);
}

void TQRCustomRichText::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  TQRPrintable::SetBounds(left, top, width, height);
  // Leaves one pixel free on each side, so a width of 100 gives an editor of 98; sizes below 2 end
  // at 0.
  if (richEdit_) richEdit_->SetBounds(1, 1, std::max(0, width - 2), std::max(0, height - 2));
}

// Measuring, printing and exporting all pick their document here, so they agree on text and
// length. A run copy wins over an assigned editor, and that over the inner one.
TCustomRichEdit* TQRCustomRichText::Source() const {
  if (runCopy_) return runCopy_.get();
  return parentRichEdit_ ? parentRichEdit_ : richEdit_.get();
}

void TQRCustomRichText::Prepare() {
  TQRPrintable::Prepare();
  lastChar_ = 0;
  if (IsMainThread()) return;
  // A run on a worker lays out a copy taken on the main thread, never the window's own document.
  TThread::Synchronize(nullptr, [this] {
    // Source() would not do here: it could return a copy left from an earlier Prepare, which the
    // next assignment destroys before its text is read.
    TCustomRichEdit* source = parentRichEdit_ ? parentRichEdit_ : richEdit_.get();
    runCopy_ = std::make_unique<TQRRichEdit>(nullptr);
    runCopy_->SetRichText(source->GetRichText());
    runCopy_->SetAlignment(source->GetAlignment());
  });
}

// The copy is a window control created on the main thread, so it is destroyed there too.
void TQRCustomRichText::Unprepare() {
  if (runCopy_) {
    if (IsMainThread())
      runCopy_.reset();
    else
      TThread::Synchronize(nullptr, [this] { runCopy_.reset(); });
  }
  TQRPrintable::Unprepare();
}

// Measures first, grows the band if allowed, then draws. Text left over is kept as a position in
// lastChar_ with printFinished_ false, and the next call goes on from there.
void TQRCustomRichText::Print(Integer OfsX, Integer OfsY) {
  TCustomRezavOze* report = GetParentReport();
  TQRPrinter* printer = report ? report->GetQRPrinter() : nullptr;
  TCanvas* canvas = printer ? printer->GetCanvas() : nullptr;
  if (!canvas) {
    printFinished_ = true;
    return;
  }
  TCustomRichEdit* edit = Source();
  const HDC dc = canvas->GetHandle();
  const Integer dpiX = Dpi(dc, LOGPIXELSX), dpiY = Dpi(dc, LOGPIXELSY);
  TFormatRange fr;
  fr.hdc = dc;
  // Lines break by the metrics of the target device, so output to a printer is laid out for that
  // printer.
  fr.hdcTarget = printer->GetDestination() == qrdPrinter ? printer->GetPrinterHandle() : dc;
  // The raw sizes are height, left, top and width at indexes 0 to 3, in 0.1 mm.
  const Extended left = OfsX + size_->GetRaw(1), top = OfsY + size_->GetRaw(2);
  const TRect box(printer->XPos(left), printer->YPos(top), printer->XPos(left + size_->GetRaw(3)),
                  printer->YPos(top + size_->GetRaw(0)));
  const TRect rc(ToTwips(box.Left, dpiX), ToTwips(box.Top, dpiY), ToTwips(box.Right, dpiX),
                 ToTwips(box.Bottom, dpiY));
  fr.rcPage = TRect(0, 0, ToTwips(printer->XSize(printer->GetPaperWidthValue()), dpiX),
                    ToTwips(printer->YSize(printer->GetPaperLengthValue()), dpiY));
  // A finished text starts again from its first character; an unfinished one keeps its position.
  if (printFinished_) lastChar_ = 0;
  const Integer first = lastChar_;
  fr.chrg = {first, -1};
  const Integer length = edit->GetTextLength();
  fr.rc = rc;
  // With false the call only measures; it returns the index of the first character that did not
  // fit.
  Integer end = edit->FormatRange(&fr, false);
  TQRCustomBand* band = ParentBand();
  TRect drawn = rc;
  if (end < length && autoStretch_ && band && length > 0) {
    printFinished_ = false;
    Extended expanded = 0;
    bool hasExpanded = false;
    // Grows while text is left over: a text that fits exactly stops here.
    while (end < length && end >= 0 && band->CanExpand(yIncrement_)) {
      band->ExpandBand(yIncrement_, expanded, hasExpanded);
      // Counted from the original height plus the reported expansion, not from the last bottom:
      // height 200 with an expansion of 100 ends 300 below the top.
      drawn.Bottom = ToTwips(printer->YPos(top + size_->GetRaw(0) + expanded), dpiY);
      fr.rc = drawn;
      end = edit->FormatRange(&fr, false);
    }
    fr.rc = drawn;
    end = edit->FormatRange(&fr, true);
    if (end >= length || end < 0) {
      lastChar_ = length;
      printFinished_ = true;
    } else {
      lastChar_ = end;
    }
  } else {
    fr.rc = rc;
    edit->FormatRange(&fr, true);
    // Also reached when text is left over but stretching is off or there is no band: the rest is
    // cut off, not continued.
    lastChar_ = length;
    printFinished_ = true;
    TQRPrintable::Print(OfsX, OfsY);
  }
  if (TQRExportFilter* filter = ExportFilter()) {
    // Uses the grown bottom and the start position saved before lastChar_ moved on, so the export
    // shows the range just drawn.
    const TRect area(box.Left, box.Top, box.Right, FromTwips(drawn.Bottom, dpiY));
    ExportRange(filter, printer, area, first);
  }
  // A null range frees the layout the rich edit caches between calls.
  if (printFinished_) edit->FormatRange(nullptr, false);
}

void TQRCustomRichText::ExportRange(TQRExportFilter* filter, TQRPrinter* printer, const TRect& box,
                                    Integer first) {
  TCustomRichEdit* edit = Source();
  // The high resolution is the printer's, read from its device without opening a job.
  TPrinter* device = Printer();
  const bool hires = hiresExport_ && device;
  TCanvas* canvas = printer->GetCanvas();
  const HDC reference = hires ? device->GetHandle() : canvas->GetHandle();
  const Integer pageDpiX = Dpi(canvas->GetHandle(), LOGPIXELSX),
                pageDpiY = Dpi(canvas->GetHandle(), LOGPIXELSY);
  const Integer dpiX = hires ? device->DeviceCaps(LOGPIXELSX) : pageDpiX;
  const Integer dpiY = hires ? device->DeviceCaps(LOGPIXELSY) : pageDpiY;
  // Twips keep the physical size while the resolution changes: 96 pixels on a 96 dpi page are 1440
  // twips, or 600 pixels at 600 dpi.
  const Integer widthTw = ToTwips(box.Width(), pageDpiX), heightTw = ToTwips(box.Height(), pageDpiY);
  const Integer width = std::max(1, FromTwips(widthTw, dpiX)),
                height = std::max(1, FromTwips(heightTw, dpiY));
  TMetafile metafile;
  metafile.SetWidth(width);
  metafile.SetHeight(height);
  {
    // The inner scope matters: destroying the canvas completes the recording, and only then does
    // the metafile hold the picture.
    TMetafileCanvas mc(&metafile, reference);
    TFormatRange fr;
    fr.hdc = mc.GetHandle();
    fr.hdcTarget = reference;
    fr.rc = TRect(0, 0, widthTw, heightTw);
    fr.rcPage = TRect(0, 0, widthTw, heightTw * 2);
    fr.chrg = {first, -1};
    edit->FormatRange(&fr, true);
  }
  const String name = GetName() + u"_" + IntToStr(exportCounter++);
  TRichPicture picture(&metafile, QRDeviceToScreenX(printer, box.Width()),
                       QRDeviceToScreenY(printer, box.Height()), name);
  // Picture and metafile are locals, so the filter has to take what it needs during this call.
  filter->AcceptGraphic(box.Left, box.Top, &picture);
}

// Measures the whole text from character 0, whatever Print has already done, and never returns
// less than the control's own height.
void TQRCustomRichText::GetExpandedHeight(Extended& newheight) {
  TCustomRichEdit* edit = Source();
  const Integer length = edit->GetTextLength();
  TCustomRezavOze* report = GetParentReport();
  TQRPrinter* printer = report ? report->GetQRPrinter() : nullptr;
  TCanvas* canvas = printer ? printer->GetCanvas() : nullptr;
  // Declared before its canvas, so the canvas is destroyed first.
  std::unique_ptr<TMetafile> scratch;
  std::unique_ptr<TMetafileCanvas> scratchCanvas;
  HDC dc = canvas ? canvas->GetHandle() : nullptr;
  if (!dc) {
    scratch = std::make_unique<TMetafile>();
    scratch->SetWidth(2500);
    scratch->SetHeight(2500);
    scratchCanvas = std::make_unique<TMetafileCanvas>(scratch.get(), nullptr);
    dc = scratchCanvas->GetHandle();
  }
  const Integer dpiX = Dpi(dc, LOGPIXELSX), dpiY = Dpi(dc, LOGPIXELSY);
  // An inch is 254 tenths of a millimetre, so the factors are pixels per 0.1 mm.
  const Extended xf = printer ? printer->GetXFactor() : dpiX / 254.0;
  const Extended yf = printer ? printer->GetYFactor() : dpiY / 254.0;
  TFormatRange fr;
  fr.hdc = dc;
  fr.hdcTarget = dc;
  const Integer widthTw = ToTwips(QRRound(size_->GetRaw(3) * xf), dpiX);
  Integer heightTw = ToTwips(QRRound(size_->GetRaw(0) * yf), dpiY);
  // The page height of 29700 (2.97 m) also ends the growth loop below.
  fr.rcPage = TRect(0, 0, widthTw, ToTwips(QRRound(29700 * yf), dpiY));
  fr.chrg = {0, -1};
  fr.rc = TRect(0, 0, widthTw, heightTw);
  Integer end = edit->FormatRange(&fr, false);
  Integer step = 50;
  while (end >= 0 && end < length && length > 0 && heightTw < fr.rcPage.Bottom) {
    const Integer grown = heightTw + static_cast<Integer>(std::lround(step * yf * 1440 / dpiY));
    // A step that rounds to zero twips would loop forever, so it is widened until the height
    // moves. Normally 50 (5 mm) adds about 283 twips.
    if (grown == heightTw) {
      step += 20;
      continue;
    }
    heightTw = grown;
    fr.rc = TRect(0, 0, widthTw, heightTw);
    end = edit->FormatRange(&fr, false);
  }
  edit->FormatRange(nullptr, false);
  // In the band's unit: pixels of the screen at 96 to the inch.
  newheight = heightTw / 1440.0 * 96;
}
