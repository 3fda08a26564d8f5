// Printable control base: the box in 0.1 mm, the frame, the report and printer of a run, and the
// protocol by which bands and controllers drive every control.
#include "reportlib/engine/QRPrintable.h"

#include "platform/graphics/Colors.h"
#include "platform/rtl/RtlMath.h"
#include "reportlib/engine/QRBands.h"
#include "reportlib/engine/RezavOze.h"

namespace {

const TTypeInfo* ExportTypeType() {
  // Built on the first call and kept for the rest of the process, so the returned pointer stays
  // valid.
  static const TTypeInfo t = TTypeInfo::Enum(u"TExportType", {u"exptText", u"exptNumeric", u"exptFormula"});
  return &t;
}

const TTypeInfo* XLNumFormatType() {
  static const TTypeInfo t = TTypeInfo::Enum(
      u"TXLNumFormat",
      {u"nfGeneral",   u"nfInteger",     u"nfDec2",         u"nfIntRound", u"nfCurrencyNS",  u"nfCurrency",
       u"nfCurrency2", u"nfCurrencyDec", u"nfCurrencyDec2", u"nfPercent",  u"nfPercentDec2", u"nfFraction",
       u"nfFraction2", u"nfDate1",       u"nfDate2",        u"nfDate3",    u"nfDate4",       u"nfTime1",
       u"nfTime2",     u"nfTime3",       u"nfTime4",        u"nfDateTime"});
  return &t;
}

}  // namespace

void TQRPrintable::Published(TPropBuilder<TQRPrintable>& p) {
  using P = TQRPrintable;
  p.Object(u"Size", &P::GetSize, &P::SetSize);
  p.Object(u"Frame", &P::GetFrame, &P::SetFrame);
  // Each Default here repeats the initial value of its field in the class, so the two have to be
  // changed together.
  p.Enum(u"Alignment", TypeInfoAlignment(), &P::GetAlignment, &P::SetAlignment).Default(taLeftJustify);
  p.Bool(u"AlignToBand", &P::GetAlignToBand, &P::SetAlignToBand).Default(false);
  p.Bool(u"Transparent", &P::GetTransparent, &P::SetTransparent).Default(false);
  p.Enum(u"ExportAs", ExportTypeType(), &P::GetExportAs, &P::SetExportAs).Default(exptText);
  p.Int(u"XLColumn", &P::GetXLColumn, &P::SetXLColumn).Default(0);
  p.Enum(u"XLNumFormat", XLNumFormatType(), &P::GetXLNumFormat, &P::SetXLNumFormat).Default(nfGeneral);
  p.Bool(u"ActiveInPreview", &P::GetActiveInPreview, &P::SetActiveInPreview).Default(false);
}

TQRPrintable::TQRPrintable(TComponent* owner)
    : TCustomControl(owner),
      size_(std::make_unique<TQRPrintableSize>(this)),
      frame_(std::make_unique<TQRFrame>()) {
  frame_->SetParent(this);
  SetColor(clWhite);
  // The fields are written directly instead of through SetBounds, so the starting 10 by 10 pixels
  // are not converted into measures by the size object.
  width_ = 10;
  height_ = 10;
}

TQRPrintable::~TQRPrintable() = default;

// The carrier has no owner and keeps its own copy of the shape. Its control width and height
// mirror the shape's.
TQRExportCarrier::TQRExportCarrier(const TQRExportShape& shape) : TControl(nullptr), shape_(shape) {
  width_ = shape.Width;
  height_ = shape.Height;
}

bool TQRExportCarrier::GetExportShape(TQRExportShape& shape) const {
  shape = shape_;
  return true;
}

namespace {
// A free function, because the shape has to exist before the base class of TQRExportBox is
// constructed. The clear pen of width 0 leaves just the solid fill.
TQRExportShape BoxShape(TColor color, Integer width, Integer height) {
  TQRExportShape shape;
  shape.Shape = qesRectangle;
  shape.Width = width;
  shape.Height = height;
  shape.PenStyle = psClear;
  shape.PenWidth = 0;
  shape.PenColor = color;
  shape.BrushColor = color;
  shape.BrushStyle = bsSolid;
  return shape;
}
}  // namespace

TQRExportBox::TQRExportBox(TColor color, Integer width, Integer height)
    : TQRExportCarrier(BoxShape(color, width, height)) {}

namespace {
// Whether the filter is of one of the named classes or descends from one. Asked for every line and
// band: the last class asked is remembered.
template <int Question>
bool FilterOfClass(const TQRExportFilter* filter, std::initializer_list<const Char*> names) {
  // Each Question number instantiates its own pair of variables, so the three queries below do not
  // overwrite each other's remembered answer. Being per thread, they need no lock.
  thread_local TClass lastClass = nullptr;
  thread_local bool lastAnswer = false;
  const TClass cls = filter ? filter->ClassType() : nullptr;
  if (cls && cls == lastClass) return lastAnswer;
  bool answer = false;
  // Climbs from the filter's class through its ancestors comparing class names, so a descendant of
  // a listed filter also answers true. A null filter skips the loop and gives false.
  for (TClass c = cls; c && !answer; c = c->ClassParent())
    for (const Char* name : names)
      if (c->ClassName() == name) answer = true;
  lastClass = cls;
  lastAnswer = answer;
  return answer;
}
}  // namespace

bool QRFilterTakesTextRecords(const TQRExportFilter* filter) {
  return FilterOfClass<0>(filter,
                          {u"TQRGHTMLDocumentFilter", u"TQRXDocumentFilter", u"TQRXLSXDocumentFilter"});
}

bool QRFilterTakesHTMLTags(const TQRExportFilter* filter) {
  return FilterOfClass<1>(filter, {u"TQRGHTMLDocumentFilter"});
}

bool QRFilterIsPDF(const TQRExportFilter* filter) {
  return FilterOfClass<2>(filter, {u"TQRPDFDocumentFilter"});
}

TQRExportFilter* TQRPrintable::ExportFilter() const {
  // Null outside an export run even if the report has a filter set, so callers can take a non-null
  // result as the sign that they must export.
  return parentReport_ && parentReport_->GetExporting() ? parentReport_->GetExportFilter() : nullptr;
}

TQRCustomBand* TQRPrintable::ParentBand() const { return dynamic_cast<TQRCustomBand*>(GetParent()); }

void TQRPrintable::SetParentReport(TCustomRezavOze* value) {
  parentReport_ = value;
  // The size object keeps its own reference to the report, so both have to be changed together;
  // assigning parentReport_ alone would leave them apart.
  size_->SetParentReport(value);
}

void TQRPrintable::SetZoom(Integer value) {
  size_->SetZoom(value);
  size_->SetParentSizes();
}

void TQRPrintable::SetAlignment(TAlignment value) {
  alignment_ = value;
  if (alignToBand_) RealignToBand();
  Invalidate();
}

void TQRPrintable::SetAlignToBand(bool value) {
  alignToBand_ = value;
  if (value) RealignToBand();
}

void TQRPrintable::SetTransparent(bool value) {
  transparent_ = value;
  Invalidate();
}

bool TQRPrintable::CanPrint() const { return GetEnabled() || !GetVisible(); }

void TQRPrintable::RealignToBand() {
  // SetBounds ends by realigning, so the flag keeps a move made here from starting another one.
  // PrintFrame and the measures are not touched directly; only the left edge moves.
  if (!alignToBand_ || alignUpdating_) return;
  alignUpdating_ = true;
  const bool onBand = ParentBand() != nullptr;
  switch (alignment_) {
    case taLeftJustify:
      SetLeft(0);
      break;
    case taRightJustify:
      if (onBand) SetLeft(GetParent()->GetWidth() - GetWidth());
      break;
    case taCenter:
      // Integer division drops the odd pixel: on a band 700 wide, a control 101 wide gets left
      // 299. Without a band, right and centre leave the position alone.
      if (onBand) SetLeft((GetParent()->GetWidth() - GetWidth()) / 2);
      break;
  }
  alignUpdating_ = false;
}

void TQRPrintable::Prepare() {
  isPrinting_ = true;
  // The printer is fetched anew for each run; without a report it becomes null, and PrintFrame
  // then draws nothing.
  qrPrinter_ = parentReport_ ? parentReport_->GetQRPrinter() : nullptr;
}

void TQRPrintable::Unprepare() { isPrinting_ = false; }

void TQRPrintable::PrintFrame(Extended x, Extended y, Extended w, Extended h) {
  if (!frame_->AnyFrame() || !qrPrinter_ || !qrPrinter_->GetCanvas()) return;
  // Both corners are converted as positions instead of scaling the width, so boxes that share an
  // edge in 0.1 mm also share it in device pixels.
  const TRect r(qrPrinter_->XPos(x), qrPrinter_->YPos(y), qrPrinter_->XPos(x + w), qrPrinter_->YPos(y + h));
  frame_->PaintIt(qrPrinter_->GetCanvas(), r, qrPrinter_->GetXFactor(), qrPrinter_->GetYFactor());
}

void TQRPrintable::Print(Integer OfsX, Integer OfsY) {
  // Passes that are neither final nor exporting draw nothing.
  if (!parentReport_ || !(parentReport_->GetFinalPass() || parentReport_->GetExporting())) return;
  // The raw measures are indexed 0 height, 1 left, 2 top, 3 width, which is why the indices are
  // out of order here. The offset applies to the position alone.
  PrintFrame(OfsX + size_->GetRaw(1), OfsY + size_->GetRaw(2), size_->GetRaw(3), size_->GetRaw(0));
}

void TQRPrintable::ControllerNotify(TObject*, Integer Operation) {
  if (Operation == qrNotifyBandResized) RealignToBand();
}

void TQRPrintable::GetExpandedHeight(Extended&) {}

void TQRPrintable::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  // The size object is setting these bounds itself, so they go straight to the control; converting
  // them back into measures would loop and could add rounding errors.
  if (size_ && size_->GetParentUpdating()) {
    TCustomControl::SetBounds(left, top, width, height);
    if (parentReport_ && !alignUpdating_) parentReport_->Invalidate();
  } else if (GetComponentState().Contains(csLoading) ||
             (parentReport_ && parentReport_->PreparingDesignTime) || !size_) {
    // While loading, the measures are left alone and just the non-zero values are remembered, so a
    // later call with zeros cannot erase them before Loaded falls back on them.
    if (left) loadedLeft_ = left;
    if (top) loadedTop_ = top;
    if (width) loadedWidth_ = width;
    if (height) loadedHeight_ = height;
    TCustomControl::SetBounds(left, top, width, height);
  } else {
    // The setters interpret their values in the current units, so pixels must be switched on
    // before the four calls and the former units restored after them.
    size_->SwitchToPixels();
    size_->SetHeight(height);
    size_->SetWidth(width);
    size_->SetTop(top);
    size_->SetLeft(left);
    size_->RestoreUnits();
    // Without a report nothing is pushed: the bounds are the control's own.
    if (GetLeft() != left || GetTop() != top || GetWidth() != width || GetHeight() != height)
      TCustomControl::SetBounds(left, top, width, height);
  }
  if (alignToBand_ && !alignUpdating_) RealignToBand();
}

void TQRPrintable::SetParent(TWinControl* parent) {
  TCustomControl::SetParent(parent);
  if (auto* report = dynamic_cast<TCustomRezavOze*>(parent)) {
    size_->SetUnits(report->GetUnits());
    SetParentReport(report);
  } else if (auto* band = dynamic_cast<TQRCustomBand*>(parent)) {
    // The control takes over the units of its band, or Native if the band has no size object. If
    // the band has no report yet, the control's present report is kept.
    size_->SetUnits(band->GetSize() ? band->GetSize()->GetUnits() : Native);
    if (band->GetParentReport()) SetParentReport(band->GetParentReport());
    size_->SetParentSizes();
  }
}

void TQRPrintable::Loaded() {
  TCustomControl::Loaded();
  Integer l = GetLeft(), t = GetTop(), w = GetWidth(), h = GetHeight();
  // A bound that is still 0 is replaced by the last non-zero value SetBounds saw during loading: a
  // left of 0 with loadedLeft_ 40 becomes 40.
  if (l == 0 && loadedLeft_) l = loadedLeft_;
  if (t == 0 && loadedTop_) t = loadedTop_;
  if (w == 0 && loadedWidth_) w = loadedWidth_;
  if (h == 0 && loadedHeight_) h = loadedHeight_;
  // Measures that were read take precedence over the pixel bounds, so l, t, w and h are not used
  // in this case.
  if (size_->GetValuesRead()) {
    size_->Loaded();
    return;
  }
  // Only the pixel bounds were stored: the measures follow from them.
  SetBounds(l, t, w, h);
}

void TQRPrintable::Paint() {
  if (isPrinting_) return;
  TCanvas* canvas = GetCanvas();
  const Integer w = GetWidth(), h = GetHeight();
  if (!transparent_) {
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(clWhite);
    canvas->FillRect(TRect(0, 0, w, h));
  }
  canvas->GetPen()->SetColor(clBlack);
  canvas->GetPen()->SetWidth(1);
  canvas->GetPen()->SetStyle(psSolid);
  // Draws one corner mark with two legs of 3 pixels; dx and dy are 1 or -1 and point the legs into
  // the box.
  auto mark = [&](Integer x, Integer y, Integer dx, Integer dy) {
    canvas->MoveTo(x, y);
    canvas->LineTo(x + dx * 3, y);
    canvas->MoveTo(x, y);
    canvas->LineTo(x, y + dy * 3);
  };
  mark(0, 0, 1, 1);
  mark(w - 1, 0, -1, 1);
  mark(0, h - 1, 1, -1);
  mark(w - 1, h - 1, -1, -1);
  // Screen pixels per 0.1 mm at 96 dpi, scaled by the zoom: about 0.378 at zoom 100 and 0.756 at
  // 200, so the frame scales with the zoom.
  const Extended f = GetZoom() * (96 / 254.0) / 100;
  frame_->PaintIt(canvas, TRect(0, 0, w, h), f, f);
}

// ---- TQRFrameline ----

void TQRFrameline::PrintBandLine(const TRect& bandRect, Integer bandPixelWidth, Integer) {
  // The width check also guards the division by bandPixelWidth below.
  if (!GetEnabled() || bandPixelWidth <= 0 || !qrPrinter_ || !parentReport_) return;
  const Integer c = GetLeft() + GetWidth() / 2;
  // Scales the frameline's centre from design pixels to the printed band: with left 95 and width
  // 10 the centre is 100, and on a band 400 design pixels wide, printed 1600 wide from 50, x is 50
  // + 400 = 450.
  const Integer x = bandRect.Left + RoundInt(static_cast<Extended>(bandRect.Width()) * c / bandPixelWidth);
  const Integer penWidth = std::max<Integer>(1, frame_->GetWidth());
  // Drawing on the canvas waits for the final pass, while the export below depends just on the
  // filter.
  if (TCanvas* canvas = qrPrinter_->GetCanvas(); canvas && parentReport_->GetFinalPass()) {
    canvas->GetPen()->SetStyle(psSolid);
    canvas->GetPen()->SetColor(frame_->GetColor());
    canvas->GetPen()->SetWidth(penWidth);
    canvas->MoveTo(x, bandRect.Top);
    canvas->LineTo(x, bandRect.Bottom);
  }
  TQRExportFilter* filter = ExportFilter();
  if (!filter) return;
  TQRExportShape shape;
  shape.Shape = qesVertLine;
  shape.Width = 1;
  // Converts the height from device to screen pixels: a printer at 600 dpi with a 96 dpi screen
  // gives a ratio of 6.25, so 625 device pixels become 100. The position passed to the filter
  // stays in device pixels.
  shape.Height =
      RoundInt((bandRect.Bottom - bandRect.Top) / (qrPrinter_->GetYFactor() / (ScreenDpi() / 254.0)));
  shape.PenColor = frame_->GetColor();
  shape.PenWidth = penWidth;
  shape.PenStyle = psSolid;
  shape.BrushStyle = bsClear;
  shape.Name = GetName();
  // The carrier lives on the stack and is gone when this method returns, so the filter has to read
  // the shape during the call.
  TQRExportCarrier carrier(shape);
  filter->AcceptGraphic(x, bandRect.Top, &carrier);
}

void TQRFrameline::Paint() {
  // The base paints first, because its white background would otherwise cover the line. The line
  // runs through the same centre that PrintBandLine uses.
  TQRPrintable::Paint();
  TCanvas* canvas = GetCanvas();
  canvas->GetPen()->SetStyle(psSolid);
  canvas->GetPen()->SetColor(frame_->GetColor());
  canvas->GetPen()->SetWidth(1);
  canvas->MoveTo(GetWidth() / 2, 0);
  canvas->LineTo(GetWidth() / 2, GetHeight());
}
