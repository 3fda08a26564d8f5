// Rules, PDF-only shapes, fitted pictures and HTML labels: their printing, painting and what each
// export filter receives of them.
#include "reportlib/engine/controls/QRGrControls.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Colors.h"
#include "platform/graphics/Gdi.h"
#include "platform/rtl/RtlMath.h"
#include "reportlib/engine/QRBands.h"
#include "reportlib/engine/RezavOze.h"

// The static is built on the first call and lives as long as the program, so the returned pointer
// can be kept. Both picture classes below publish their FitMode through this one description.
const TTypeInfo* FitModeType() {
  static const TTypeInfo t =
      TTypeInfo::Enum(u"TFitMode", {u"fmProportional", u"fmKeepWidth", u"fmKeepHeight", u"fmInsideProp"});
  return &t;
}

const TTypeInfo* LinkDefType() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TLinkDef", {u"ldHTTPJump", u"ldNameJump", u"ldNameLabel"});
  return &t;
}

// Computes where a picture of pw by ph goes in the box while keeping its proportions. Except with
// fmInsideProp, the result can be larger than the box, so the caller has to clip to the box
// itself.
TRect QRFitPictureRect(Integer pw, Integer ph, const TRect& box, TFitMode mode, bool center) {
  const Integer bw = box.Width(), bh = box.Height();
  // An empty picture or box has no usable ratio and would lead to a division by zero below, so the
  // box comes back unchanged.
  if (pw <= 0 || ph <= 0 || bw <= 0 || bh <= 0) return box;
  const double a = static_cast<double>(pw) / ph;
  // Whether the picture is relatively wider than the box.
  const bool wider = static_cast<double>(pw) / bw >= static_cast<double>(ph) / bh;
  // The whole picture stays visible: the tighter side fills the box and the other is centred,
  // whatever `center` says. A 200 by 100 picture in a 100 by 100 box at the origin gets h = 50 and
  // top = 25, thus (0, 25, 100, 75).
  if (mode == fmInsideProp) {
    if (wider) {
      const Integer h = QRRound(bw / a), top = box.Top + (bh - h) / 2;
      return TRect(box.Left, top, box.Right, top + h);
    }
    const Integer w = QRRound(bh * a), left = box.Left + (bw - w) / 2;
    return TRect(left, box.Top, left + w, box.Bottom);
  }
  bool keepWidth = mode == fmKeepWidth;
  // fmProportional fills the box completely and lets the picture overhang on one axis, the reverse
  // choice to fmInsideProp. The same 200 by 100 picture in a 100 by 100 box is wider, so the
  // height is kept and w becomes 200.
  if (mode == fmProportional) keepWidth = !wider;
  if (keepWidth) {
    const Integer h = QRRound(bw / a);
    // The same formula serves a picture taller or shorter than the box. With h = 50 and bh = 100
    // the difference is negative and moves the top down by 25; with h = 200 it moves it up by 50.
    const Integer top = center ? box.Top - (h - bh) / 2 : box.Top;
    return TRect(box.Left, top, box.Right, top + h);
  }
  const Integer w = QRRound(bh * a);
  // With w = 200 in a box 100 wide, the picture starts 50 left of the box and overhangs equally on
  // both sides.
  const Integer left = center ? box.Left - (w - bw) / 2 : box.Left;
  return TRect(left, box.Top, left + w, box.Bottom);
}

// Stretch wins over clip, and clip over the fit mode, so `mode` has an effect when both flags are
// off. The second rectangle is the box in each case, which bounds a picture rectangle that
// overhangs it. The printer is used for the natural size alone.
TQRPicturePlacement QRFittedPlacement(TQRPrinter* printer, TGraphic* graphic, const TRect& box, bool stretch,
                                      bool clip, bool center, TFitMode mode) {
  if (stretch) return {box, box};
  if (clip) return {QRNaturalPictureRect(printer, graphic, box, center), box};
  return {QRFitPictureRect(graphic->GetWidth(), graphic->GetHeight(), box, mode, center), box};
}

// ---- TQRHRule ----

void TQRHRule::Published(TPropBuilder<TQRHRule>& p) {
  using R = TQRHRule;
  p.Int(u"VertAdjust", &R::GetVertAdjust, &R::SetVertAdjust).Default(0);
  p.Object(u"Brush", &R::GetBrush, &R::SetBrush);
  p.Object(u"Pen", &R::GetPen, &R::SetPen);
}

TQRHRule::TQRHRule(TComponent* owner)
    : TQRPrintable(owner), brush_(std::make_unique<TBrush>()), pen_(std::make_unique<TPen>()) {
  // Brush and pen are changed in place through their own properties, so without these handlers
  // such a change would not repaint the control.
  brush_->OnChange = [this](TObject*) { Invalidate(); };
  pen_->OnChange = [this](TObject*) { Invalidate(); };
  width_ = 100;
  height_ = 10;
}

TQRHRule::~TQRHRule() = default;

// Hands the rule to an HTML or PDF filter and, on the final pass, draws it on the page canvas. The
// filter call stands before the final-pass and canvas tests, so neither of them holds it back.
void TQRHRule::Print(Integer OfsX, Integer OfsY) {
  if (!parentReport_ || !CanPrint()) return;
  if (!qrPrinter_) Prepare();
  TQRPrinter* printer = qrPrinter_;
  // The raw size is indexed 0 height, 1 left, 2 top, 3 width.
  const Extended L = size_->GetRaw(1), T = size_->GetRaw(2), W = size_->GetRaw(3), H = size_->GetRaw(0);
  TQRExportFilter* filter = ExportFilter();
  if (filter && (QRFilterTakesHTMLTags(filter) || QRFilterIsPDF(filter)))
    filter->AcceptGraphic(printer->XPos(L + OfsX), printer->YPos(T + OfsY), this);
  TCanvas* canvas = printer->GetCanvas();
  if (!parentReport_->GetFinalPass() || !canvas) return;
  canvas->SetBrush(brush_.get());
  canvas->SetPen(pen_.get());
  // Half the height is added before the conversion to device units, so the position is converted
  // once, and both ends of the line share this y.
  const Integer y = printer->YPos(OfsY + T + H / 2);
  canvas->MoveTo(printer->XPos(OfsX + L), y);
  canvas->LineTo(printer->XPos(OfsX + L + W), y);
}

// The kind is set after the general description is filled in. VertAdjust goes into that
// description; the drawing in Print and Paint stays at half height without it.
bool TQRHRule::GetExportShape(TQRExportShape& shape) const {
  QRDescribeShape(shape, this, pen_.get(), brush_.get(), vertAdjust_);
  shape.Shape = qesHRule;
  return true;
}

void TQRHRule::Paint() {
  TQRPrintable::Paint();
  TCanvas* canvas = GetCanvas();
  canvas->SetPen(pen_.get());
  canvas->MoveTo(0, GetHeight() / 2);
  canvas->LineTo(GetWidth(), GetHeight() / 2);
}

// ---- TQRPDFShape ----

void TQRPDFShape::Published(TPropBuilder<TQRPDFShape>& p) {
  p.Enum(u"ShapeType", QRShapeTypeType(), &TQRPDFShape::GetShapeType, &TQRPDFShape::SetShapeType)
      .Default(qrsRectangle);
}

void TQRPDFShape::SetShapeType(TQRShapeType value) {
  if (shapeType_ == value) return;
  shapeType_ = value;
  Invalidate();
}

// Unlike the plain rule, the shape is offered to a PDF filter but not to an HTML one. The
// comparison with qrsRightAndLeft relies on the order of TQRShapeType: a kind placed after that
// value is not drawn on the canvas.
void TQRPDFShape::Print(Integer OfsX, Integer OfsY) {
  if (!parentReport_ || !CanPrint()) return;
  if (!qrPrinter_) Prepare();
  TQRPrinter* printer = qrPrinter_;
  TQRExportFilter* filter = ExportFilter();
  if (filter && QRFilterIsPDF(filter))
    filter->AcceptGraphic(printer->XPos(size_->GetRaw(1) + OfsX), printer->YPos(size_->GetRaw(2) + OfsY),
                          this);
  TCanvas* canvas = printer->GetCanvas();
  // Rounded rectangles and diagonals are for the PDF document alone.
  if (!parentReport_->GetFinalPass() || !canvas || shapeType_ > qrsRightAndLeft) return;
  canvas->SetBrush(brush_.get());
  canvas->SetPen(pen_.get());
  QRDrawShape(canvas, shapeType_, QRDeviceBox(printer, size_.get(), OfsX, OfsY), 0);
}

// Starts from the rule's description, so the kind must be overwritten afterwards or the shape
// would be exported as a horizontal rule.
bool TQRPDFShape::GetExportShape(TQRExportShape& shape) const {
  TQRHRule::GetExportShape(shape);
  shape.Shape = QRExportShapeOf(shapeType_);
  // The shape has no factor of its own: its corners take a quarter of the shorter side.
  shape.Roundness = std::min(shape.Width, shape.Height) / 2;
  return true;
}

void TQRPDFShape::Paint() {
  // Calls PaintPrintable instead of the inherited Paint, which would also draw the rule's line
  // across the middle of the shape.
  PaintPrintable();
  if (shapeType_ > qrsRightAndLeft) return;
  TCanvas* canvas = GetCanvas();
  canvas->SetPen(pen_.get());
  canvas->SetBrush(brush_.get());
  const Integer w = GetWidth(), h = GetHeight(), pw = pen_->GetWidth();
  // A rectangle is moved in by the pen width at the top left, the other kinds end one pixel
  // earlier at the bottom right. For a control of 100 by 10 with a pen of 1 that is (1, 1, 100,
  // 10) against (0, 0, 99, 9).
  if (shapeType_ == qrsRectangle)
    QRDrawShape(canvas, shapeType_, TRect(pw, pw, w, h), 0);
  else
    QRDrawShape(canvas, shapeType_, TRect(0, 0, w - 1, h - 1), 0);
}

// ---- fitted pictures ----

void TQRGrImage::Published(TPropBuilder<TQRGrImage>& p) {
  p.Bool(u"ClipImage", &TQRGrImage::GetClipImage, &TQRGrImage::SetClipImage).Default(false);
  p.Enum(u"FitMode", FitModeType(), &TQRGrImage::GetFitMode, &TQRGrImage::SetFitMode).Default(fmProportional);
}

void TQRGrImage::SetClipImage(bool value) {
  clipImage_ = value;
  Invalidate();
}

void TQRGrImage::SetFitMode(TFitMode value) {
  fitMode_ = value;
  Invalidate();
}

// Supplies the picture's rectangle from the control's current settings; all the rules are in
// QRFittedPlacement, which the database image shares, so a change there affects both.
TQRPicturePlacement TQRGrImage::Place(TGraphic* graphic, const TRect& box) const {
  return QRFittedPlacement(qrPrinter_, graphic, box, GetStretch(), clipImage_, GetCenter(), fitMode_);
}

void TQRGrDBImage::Published(TPropBuilder<TQRGrDBImage>& p) {
  p.Bool(u"ClipImage", &TQRGrDBImage::GetClipImage, &TQRGrDBImage::SetClipImage).Default(false);
  p.Enum(u"FitMode", FitModeType(), &TQRGrDBImage::GetFitMode, &TQRGrDBImage::SetFitMode)
      .Default(fmProportional);
}

void TQRGrDBImage::SetClipImage(bool value) {
  clipImage_ = value;
  Invalidate();
}

void TQRGrDBImage::SetFitMode(TFitMode value) {
  fitMode_ = value;
  Invalidate();
}

TQRPicturePlacement TQRGrDBImage::Place(TGraphic* graphic, const TRect& box) const {
  return QRFittedPlacement(qrPrinter_, graphic, box, GetStretch(), clipImage_, GetCenter(), fitMode_);
}

// ---- HTML labels ----

void TQRCustomHTMLLabel::Published(TPropBuilder<TQRCustomHTMLLabel>& p) {
  p.Bool(u"ShowOnDocs", &TQRCustomHTMLLabel::GetShowOnDocs, &TQRCustomHTMLLabel::SetShowOnDocs).Default(true);
}

// Works out the height of one line and leaves the output to PrintLines. Without a printer it
// returns at once; it does not call Prepare as the rule does.
void TQRCustomHTMLLabel::Print(Integer OfsX, Integer OfsY) {
  if (!CanPrint() || !parentReport_ || !qrPrinter_) return;
  TCanvas* canvas = qrPrinter_->GetCanvas();
  // Converts pixels at 96 per inch to tenths of a millimetre, the unit of the raw sizes: 16 pixels
  // give about 42.3. When there is a canvas, the height measured on it replaces this value.
  Extended LH = parentReport_->TextHeight(GetFont(), u"W") * 254.0 / 96;
  if (canvas) {
    canvas->SetFont(GetFont());
    LH = parentReport_->PageTextHeight(canvas, GetFont(), u"W") / qrPrinter_->GetYFactor();
  }
  PrintLines(size_->GetRaw(1) + OfsX, size_->GetRaw(2) + OfsY, size_->GetRaw(3), size_->GetRaw(0), LH);
}

void TQRHTMLLabel::Published(TPropBuilder<TQRHTMLLabel>& p) {
  using L = TQRHTMLLabel;
  p.IntIdent(u"Flashcolor", TypeInfoColor(), &L::GetFlashColor, &L::SetFlashColor).Default(clWhite);
  p.Str(u"LinkText", &L::GetLinkText, &L::SetLinkText);
  p.Enum(u"LinkType", LinkDefType(), &L::GetLinkType, &L::SetLinkType).Default(ldHTTPJump);
  p.Str(u"Caption", &L::GetCaption, &L::SetCaption);
}

// Prints the caption as a single line without wrapping. The order matters: the background first,
// then the text over it, and the frame last. A label without room for its line still gets its
// background and frame, but no text, and printFinished_ is left as it was.
void TQRHTMLLabel::PrintLines(Extended X, Extended Y, Extended W, Extended H, Extended LH) {
  TQRPrinter* printer = qrPrinter_;
  TCanvas* canvas = printer->GetCanvas();
  const bool finalPass = parentReport_->GetFinalPass() && canvas;
  QRRunGlobals().CurrentControlName = GetName();
  if (finalPass && !transparent_) {
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(GetColor());
    canvas->FillRect(TRect(printer->XPos(X), printer->YPos(Y), printer->XPos(X + W), printer->YPos(Y + H)));
  }
  // The outer corner is kept because X and Y move inside the frame next, while the frame itself is
  // drawn from the original position.
  const Extended X0 = X, Y0 = Y;
  // Frame width in points to tenths of a millimetre: 2 points give 7.06, rounded to 7.
  const Integer inset = QRRound(frame_->GetWidth() / 72.0 * 254);
  if (frame_->GetDrawTop()) Y += inset;
  if (frame_->GetDrawLeft()) X += inset;
  // The extra unit tolerates rounding in the line height: with H = 42, a line of 42.3 still fits.
  Extended B = Y + H + 1, E = 0;
  const Integer alignment = EffectiveAlignment();
  // TX is the anchor that GDI aligns the text to, so it must change together with the flags. With
  // X = 100 and W = 200 it is 100 for left, 200 for centred and 300 for right.
  Extended TX = X;
  UINT align = TA_LEFT | TA_TOP;
  if (alignment == taRightJustify) {
    TX = X + W;
    align = TA_RIGHT | TA_TOP;
  } else if (alignment == taCenter) {
    TX = X + W / 2;
    align = TA_CENTER | TA_TOP;
  }
  bool room = Y + LH <= B;
  TQRCustomBand* band = ParentBand();
  // The band is asked to grow by a full line height, not just by what is lacking. Whether the line
  // fits is then tested again with the growth E; hasExpanded is not consulted.
  if (!room && autoStretch_ && band && band->CanExpand(LH)) {
    bool hasExpanded = false;
    band->ExpandBand(LH, E, hasExpanded);
    B = Y + H + 1 + E;
    room = Y + LH <= B;
  }
  if (room) {
    const String& caption = GetCaption();
    // ShowOnDocs and the final pass govern the canvas text alone. An HTML filter gets
    // Placeholder() in any case, even for an empty caption.
    if (finalPass && !caption.empty() && showOnDocs_) {
      SetBkMode(canvas->GetHandle(), TRANSPARENT);
      SetTextAlign(canvas->GetHandle(), align);
      ExtTextOut(canvas->GetHandle(), printer->XPos(TX), printer->YPos(Y), 0, nullptr, caption.data(),
                 static_cast<UINT>(caption.size()), nullptr);
    }
    TQRExportFilter* filter = ExportFilter();
    if (filter && QRFilterTakesHTMLTags(filter)) {
      // Both names are set before TextOut, so that they identify this label and its band during
      // the call. The filter receives the position in report units, not device units.
      QRCurrentControlName = GetName();
      QRCurrentBandName = QRRunGlobals().CurrentBandName;
      filter->TextOut(TX, Y, GetFont(), GetColor(), static_cast<TAlignment>(alignment), Placeholder());
    }
    printFinished_ = true;
  }
  if (finalPass && frame_->AnyFrame()) {
    const Integer w = inset;
    const TRect r(printer->XPos(X0 - (frame_->GetDrawLeft() ? w : 0)),
                  printer->YPos(Y0 - (frame_->GetDrawTop() ? w : 0)),
                  printer->XPos(X0 + W + (frame_->GetDrawRight() ? 3 * w : 0)), printer->YPos(Y0 + H + E));
    frame_->PaintIt(canvas, r, printer->GetXFactor(), printer->GetYFactor());
  }
}
