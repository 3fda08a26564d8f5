// Shapes and pictures on a band: their printing on the page, their painting in the designer and
// what they hand to an export filter.
#include "reportlib/engine/controls/QRShapes.h"

#include <algorithm>
#include <cmath>

#include "platform/classes/Streams.h"
#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/Gdi.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/ScopeGuard.h"
#include "reportlib/engine/QRBands.h"
#include "reportlib/engine/RezavOze.h"

// Turns printable controls into marks on the printer's page and into descriptions for an export
// filter. Positions start as 0.1 mm sizes plus a band offset, become device pixels through
// QRDeviceBox, and go back to screen pixels where a filter needs a size. The two bitmap controls
// share one path: Place picks a placement, QRDrawPicture draws it clipped, and QRExportPicture
// hands over the same visible part. Print calls Prepare itself when no printer is set, except in
// the HTML picture, which draws nothing. Place and PrintBandLine rely on the printer already being
// there.
const TTypeInfo* QRShapeTypeType() {
  // The names stand in the order of TQRShapeType, because only their position ties them to the
  // values. The object is static, so every caller gets the same pointer.
  static const TTypeInfo t = TTypeInfo::Enum(
      u"TQRShapeType", {u"qrsRectangle", u"qrsCircle", u"qrsVertLine", u"qrsHorLine", u"qrsTopAndBottom",
                        u"qrsRightAndLeft", u"qrsRoundRect", u"qrsLeftDiagonal", u"qrsRightDiagonal"});
  return &t;
}

// A new figure needs a case here and in QRDrawShape, and a name in QRShapeTypeType.
TQRExportShapeType QRExportShapeOf(TQRShapeType shape) {
  switch (shape) {
    case qrsRectangle:
      return qesRectangle;
    case qrsCircle:
      return qesCircle;
    case qrsVertLine:
      return qesVertLine;
    case qrsHorLine:
      return qesHorLine;
    case qrsTopAndBottom:
      return qesTopAndBottom;
    case qrsRightAndLeft:
      return qesRightAndLeft;
    case qrsRoundRect:
      return qesRoundRect;
    case qrsLeftDiagonal:
      return qesLeftDiagonal;
    case qrsRightDiagonal:
      return qesRightDiagonal;
  }
  // Reached only by a value outside the enumeration, which is then exported as a rectangle.
  return qesRectangle;
}

// Pen and brush must be set on the canvas beforehand. The line figures use the pen alone, and
// roundness matters only to the rounded rectangle.
void QRDrawShape(TCanvas* canvas, TQRShapeType shape, const TRect& r, Integer roundness) {
  auto line = [&](Integer x1, Integer y1, Integer x2, Integer y2) {
    canvas->MoveTo(x1, y1);
    canvas->LineTo(x2, y2);
  };
  switch (shape) {
    case qrsRectangle:
      canvas->Rectangle(r);
      break;
    case qrsCircle:
      canvas->Ellipse(r);
      break;
    case qrsVertLine: {
      // Integer division puts the line on a whole pixel: edges at 10 and 21 give 15.
      const Integer x = (r.Left + r.Right) / 2;
      line(x, r.Top, x, r.Bottom);
      break;
    }
    case qrsHorLine: {
      const Integer y = (r.Top + r.Bottom) / 2;
      line(r.Left, y, r.Right, y);
      break;
    }
    case qrsTopAndBottom:
      line(r.Left, r.Top, r.Right, r.Top);
      line(r.Left, r.Bottom, r.Right, r.Bottom);
      break;
    case qrsRightAndLeft:
      line(r.Left, r.Top, r.Left, r.Bottom);
      line(r.Right, r.Top, r.Right, r.Bottom);
      break;
    case qrsRoundRect:
      canvas->RoundRect(r.Left, r.Top, r.Right, r.Bottom, roundness, roundness);
      break;
    // The diagonals are told apart by their upper end: this one starts at the top right, the other
    // at the top left.
    case qrsLeftDiagonal:
      line(r.Right, r.Top, r.Left, r.Bottom);
      break;
    case qrsRightDiagonal:
      line(r.Left, r.Top, r.Right, r.Bottom);
      break;
  }
}

// Dividing by the printer's factor gives tenths of a millimetre, and 254 of those make an inch.
// With a factor of 2 and a 96 dpi screen, 508 device pixels become 254 units and then 96 screen
// pixels. This suits lengths, not positions, since no page origin is taken off.
Integer QRDeviceToScreenX(TQRPrinter* printer, Integer device) {
  return QRRound(device / printer->GetXFactor() * ScreenDpi() / 254.0);
}

Integer QRDeviceToScreenY(TQRPrinter* printer, Integer device) {
  return QRRound(device / printer->GetYFactor() * ScreenDpi() / 254.0);
}

// The raw sizes are indexed 0 for height, 1 for left, 2 for top and 3 for width. The right and
// bottom edges are converted as positions of their own rather than by adding a converted width, so
// controls that meet at the same 0.1 mm position also meet on the same device pixel.
TRect QRDeviceBox(TQRPrinter* printer, TQRPrintableSize* size, Extended OfsX, Extended OfsY) {
  const Extended L = size->GetRaw(1), T = size->GetRaw(2), W = size->GetRaw(3), H = size->GetRaw(0);
  return TRect(printer->XPos(OfsX + L), printer->YPos(OfsY + T), printer->XPos(OfsX + L + W),
               printer->YPos(OfsY + T + H));
}

TRect QRNaturalPictureRect(TQRPrinter* printer, const TGraphic* graphic, const TRect& box, bool center) {
  const Integer w = QRRound(graphic->GetWidth() / ScreenDpi() * 254 * printer->GetXFactor());
  const Integer h = QRRound(graphic->GetHeight() / ScreenDpi() * 254 * printer->GetYFactor());
  TRect r(box.Left, box.Top, box.Left + w, box.Top + h);
  if (center) {
    // Both offsets turn negative when the picture is larger than the box. A picture 300 wide in a
    // box 100 wide gets dx = -100, so after clipping its middle third shows.
    const Integer dx = (box.Width() - w) / 2, dy = (box.Height() - h) / 2;
    r = TRect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy);
  }
  return r;
}

void QRDrawPicture(TCanvas* canvas, TGraphic* graphic, const TQRPicturePlacement& place) {
  if (!canvas || !graphic || graphic->GetEmpty()) return;
  HDC dc = canvas->GetHandle();
  // The clip region belongs to the device context, so it is saved here and restored after drawing.
  // Without that, whatever is drawn next on the page would stay confined to this picture's box.
  const Integer saved = SaveDC(dc);
  IntersectClipRect(dc, place.Clip.Left, place.Clip.Top, place.Clip.Right, place.Clip.Bottom);
  canvas->StretchDraw(place.Drawn, graphic);
  RestoreDC(dc, saved);
}

namespace {

// A picture already cut to what the page shows, or the whole graphic scaled into the box.
class TQRExportedPicture : public TControl, public IQRExportGraphic {
 public:
  // Keeps a plain pointer to the graphic and does not own it. The caller must keep the graphic
  // alive for as long as the filter uses this object; in QRExportPicture both last only until the
  // function returns.
  TQRExportedPicture(TGraphic* graphic, Integer width, Integer height, const String& name)
      : TControl(nullptr), graphic_(graphic), name_(name) {
    width_ = width;
    height_ = height;
  }
  bool GetExportPicture(TQRExportPicture& picture) const override {
    picture.Graphic = graphic_;
    picture.Width = width_;
    picture.Height = height_;
    // Width and height are the printed size in screen pixels, which seldom equals the graphic's
    // own pixel size, so the filter is told to scale.
    picture.Stretch = true;
    picture.Name = name_;
    return true;
  }

 private:
  TGraphic* graphic_;
  String name_;
};

}  // namespace

// The position goes to the filter in device pixels, but the size goes in screen pixels. Nothing is
// sent when there is no filter, when the graphic is empty or when no part of it falls inside the
// clip box.
void QRExportPicture(TQRExportFilter* filter, TQRPrinter* printer, TGraphic* graphic,
                     const TQRPicturePlacement& place, const String& name) {
  if (!filter || !graphic || graphic->GetEmpty()) return;
  const TRect& d = place.Drawn;
  // The visible part is the overlap of the drawn rectangle and the clip box. If the two do not
  // meet, its width or height comes out zero or negative, which the test below catches.
  const TRect v(std::max(d.Left, place.Clip.Left), std::max(d.Top, place.Clip.Top),
                std::min(d.Right, place.Clip.Right), std::min(d.Bottom, place.Clip.Bottom));
  if (d.Width() <= 0 || d.Height() <= 0 || v.Width() <= 0 || v.Height() <= 0) return;
  // A very thin visible part could round to zero screen pixels; it is kept at one so the filter
  // still gets a real size.
  const Integer w = std::max(1, QRDeviceToScreenX(printer, v.Width()));
  const Integer h = std::max(1, QRDeviceToScreenY(printer, v.Height()));
  // Nothing is cut off, so the graphic itself is passed on without an intermediate bitmap.
  if (v == d) {
    TQRExportedPicture whole(graphic, w, h, name);
    filter->AcceptGraphic(v.Left, v.Top, &whole);
    return;
  }
  // The cut-out keeps the picture's own pixel density.
  const double sx = static_cast<double>(graphic->GetWidth()) / d.Width();
  // The scales are source pixels per device pixel. For a graphic 200 pixels wide drawn from 0 to
  // 400 and clipped to 100 to 300, the horizontal scale is 0.5, the cut is 100 pixels wide and ox
  // is 50. The graphic is then drawn from -50 to 150, and the bitmap keeps its source columns 50
  // to 149.
  const double sy = static_cast<double>(graphic->GetHeight()) / d.Height();
  const Integer cw = std::max(1, QRRound(v.Width() * sx)), ch = std::max(1, QRRound(v.Height() * sy));
  const Integer ox = QRRound((v.Left - d.Left) * sx), oy = QRRound((v.Top - d.Top) * sy);
  TBitmap cut;
  cut.SetPixelFormat(pf24bit);
  cut.SetSize(cw, ch);
  // The bitmap gets a white ground first, so parts the graphic leaves unpainted come out white.
  cut.GetCanvas()->GetBrush()->SetColor(clWhite);
  cut.GetCanvas()->FillRect(TRect(0, 0, cw, ch));
  cut.GetCanvas()->StretchDraw(TRect(-ox, -oy, -ox + graphic->GetWidth(), -oy + graphic->GetHeight()),
                               graphic);
  TQRExportedPicture part(&cut, w, h, name);
  filter->AcceptGraphic(v.Left, v.Top, &part);
}

// Whatever the picture held before is replaced or emptied on each path that returns. A null field,
// a field that is not a blob and a null value all end in the same empty picture. Only
// EInvalidGraphic is absorbed; other exceptions reach the caller.
bool QRLoadBlobPicture(TField* field, TPicture* picture) {
  auto* blob = dynamic_cast<TBlobField*>(field);
  if (!blob || blob->GetIsNull()) {
    picture->SetGraphic(nullptr);
    return false;
  }
  TMemoryStream bytes;
  blob->SaveToStream(&bytes);
  if (bytes.GetSize() == 0) {
    picture->SetGraphic(nullptr);
    return false;
  }
  // Writing the blob left the stream at its end, so it is rewound for the reader to find the
  // bytes.
  bytes.SetPosition(0);
  try {
    picture->LoadFromStream(&bytes);
  } catch (const EInvalidGraphic&) {
    // One record's unreadable picture leaves its box empty; the rest of the report prints.
    picture->SetGraphic(nullptr);
    return false;
  }
  return picture->GetGraphic() && !picture->GetGraphic()->GetEmpty();
}

// ---- TQRShape ----

void TQRShape::Published(TPropBuilder<TQRShape>& p) {
  using S = TQRShape;
  p.Object(u"Brush", &S::GetBrush, &S::SetBrush);
  p.Object(u"Pen", &S::GetPen, &S::SetPen);
  p.Enum(u"Shape", QRShapeTypeType(), &S::GetShape, &S::SetShape).Default(qrsRectangle);
  p.Int(u"VertAdjust", &S::GetVertAdjust, &S::SetVertAdjust).Default(0);
  p.Float(u"RoundFactor", &S::GetRoundFactor, &S::SetRoundFactor, TypeInfoSingle());
}

// The handlers repaint the control when its pen or brush is changed in place through GetPen or
// GetBrush, where no setter of the shape runs.
TQRShape::TQRShape(TComponent* owner)
    : TQRPrintable(owner), brush_(std::make_unique<TBrush>()), pen_(std::make_unique<TPen>()) {
  brush_->OnChange = [this](TObject*) { Invalidate(); };
  pen_->OnChange = [this](TObject*) { Invalidate(); };
  width_ = 65;
  height_ = 65;
}

TQRShape::~TQRShape() = default;

void TQRShape::SetShape(TQRShapeType value) {
  if (shape_ == value) return;
  shape_ = value;
  Invalidate();
}

void TQRShape::SetRoundFactor(Single value) {
  if (roundFactor_ == value) return;
  roundFactor_ = value;
  Invalidate();
}

// The filter receives the shape before the final-pass test, so that test holds back only the
// drawing on the canvas. The filter can read the figure's details through GetExportShape.
void TQRShape::Print(Integer OfsX, Integer OfsY) {
  if (!parentReport_ || !CanPrint()) return;
  if (!qrPrinter_) Prepare();
  TQRPrinter* printer = qrPrinter_;
  const Extended L = size_->GetRaw(1), T = size_->GetRaw(2);
  if (TQRExportFilter* filter = ExportFilter())
    filter->AcceptGraphic(printer->XPos(L + OfsX), printer->YPos(T + OfsY), this);
  TCanvas* canvas = printer->GetCanvas();
  if (!parentReport_->GetFinalPass() || !canvas) return;
  canvas->SetBrush(brush_.get());
  canvas->SetPen(pen_.get());
  // The corner follows the design size in screen pixels, whatever the printer's resolution.
  const auto roundness = static_cast<Integer>(std::trunc(GetWidth() * roundFactor_));
  QRDrawShape(canvas, shape_, QRDeviceBox(printer, size_.get(), OfsX, OfsY), roundness);
}

// Fills in what does not depend on the figure. The kind of shape and the roundness are left for
// the caller to set, as GetExportShape does.
void QRDescribeShape(TQRExportShape& shape, const TQRPrintable* control, const TPen* pen, const TBrush* brush,
                     Integer vertAdjust) {
  shape.Width = QRRound(control->GetSize()->GetRaw(3) * ScreenDpi() / 254.0);
  shape.Height = QRRound(control->GetSize()->GetRaw(0) * ScreenDpi() / 254.0);
  shape.PenColor = pen->GetColor();
  shape.PenWidth = pen->GetWidth();
  shape.PenStyle = pen->GetStyle();
  shape.BrushColor = brush->GetColor();
  shape.BrushStyle = brush->GetStyle();
  shape.VertAdjust = vertAdjust;
  shape.Name = control->GetName();
}

bool TQRShape::GetExportShape(TQRExportShape& shape) const {
  QRDescribeShape(shape, this, pen_.get(), brush_.get(), vertAdjust_);
  shape.Shape = QRExportShapeOf(shape_);
  // The same truncation as in Print keeps page and export alike: a width of 65 and a factor of 0.5
  // give 32.
  shape.Roundness = static_cast<Integer>(std::trunc(GetWidth() * roundFactor_));
  // A nonzero size set by SetExportSize wins over the design size; PrintBandLine uses this to
  // report the band's height.
  if (exportWidth_) shape.Width = exportWidth_;
  if (exportHeight_) shape.Height = exportHeight_;
  return true;
}

// Unlike Print, this does not call Prepare: without a printer it does nothing. The width check
// also guards the division below.
void TQRShape::PrintBandLine(const TRect& bandRect, Integer bandPixelWidth, Integer OfsX) {
  if (GetTag() != 1000 || shape_ != qrsVertLine || bandPixelWidth <= 0 || !qrPrinter_) return;
  TQRPrinter* printer = qrPrinter_;
  const Integer c = GetLeft() + GetWidth() / 2;
  // The control's centre is carried over in proportion to the band. With left 100 and width 65 the
  // centre is 132; in a band 660 pixels wide, printed 1320 device pixels wide, the line lands 264
  // from the band's left edge.
  const Integer x = bandRect.Left + QRRound(static_cast<Extended>(bandRect.Width()) * c / bandPixelWidth);
  if (TCanvas* canvas = printer->GetCanvas(); canvas && parentReport_->GetFinalPass()) {
    canvas->GetPen()->SetStyle(psSolid);
    canvas->GetPen()->SetColor(pen_->GetColor());
    canvas->GetPen()->SetWidth(pen_->GetWidth());
    canvas->MoveTo(x, bandRect.Top);
    canvas->LineTo(x, bandRect.Bottom);
  }
  TQRExportFilter* filter = ExportFilter();
  if (!filter) return;
  // The filter gets the line as a clear box of the design width centred on it, the band's height.
  const TBrushStyle brushStyle = brush_->GetStyle();
  const TPenStyle penStyle = pen_->GetStyle();
  // GetExportShape reads the styles from the control's own brush and pen, so they are changed just
  // for this call. The styles and the export size must be put back afterwards, or later painting
  // and exports would use the band line's settings.
  brush_->SetStyle(bsClear);
  pen_->SetStyle(psSolid);
  const Integer w = QRRound(size_->GetRaw(3) * ScreenDpi() / 254.0);
  SetExportSize(w, QRDeviceToScreenY(printer, std::abs(bandRect.Bottom - bandRect.Top)));
  filter->AcceptGraphic(printer->XPos(OfsX + size_->GetRaw(1)), bandRect.Top, this);
  SetExportSize(0, 0);
  brush_->SetStyle(brushStyle);
  pen_->SetStyle(penStyle);
}

void TQRShape::Paint() {
  TQRPrintable::Paint();
  TCanvas* canvas = GetCanvas();
  canvas->SetPen(pen_.get());
  canvas->SetBrush(brush_.get());
  const Integer w = GetWidth(), h = GetHeight();
  switch (shape_) {
    case qrsTopAndBottom:
      // The lower line is drawn at h - 1 because row h lies outside the control: a height of 65
      // has rows 0 to 64. The right-hand line below is moved in for the same reason.
      QRDrawShape(canvas, shape_, TRect(0, 0, w, h - 1), 0);
      break;
    case qrsRightAndLeft:
      QRDrawShape(canvas, shape_, TRect(0, 0, w - 1, h), 0);
      break;
    default:
      QRDrawShape(canvas, shape_, TRect(0, 0, w, h), static_cast<Integer>(std::trunc(w * roundFactor_)));
  }
}

// ---- TQRImage ----

void TQRImage::Published(TPropBuilder<TQRImage>& p) {
  using I = TQRImage;
  p.Bool(u"AutoSize", &I::GetAutoSize, &I::SetAutoSize).Default(false);
  p.Bool(u"Center", &I::GetCenter, &I::SetCenter).Default(false);
  p.Object(u"Picture", &I::GetPicture, &I::SetPicture);
  p.Bool(u"Stretch", &I::GetStretch, &I::SetStretch).Default(false);
}

TQRImage::TQRImage(TComponent* owner) : TQRPrintable(owner), picture_(std::make_unique<TPicture>()) {
  picture_->OnChange = [this](TObject*) { PictureChanged(); };
  width_ = 105;
  height_ = 105;
}

TQRImage::~TQRImage() = default;

// There is no test for an unchanged value; PictureChanged runs each time, so switching this on
// fits the control to a picture it already holds.
void TQRImage::SetAutoSize(bool value) {
  autoSize_ = value;
  PictureChanged();
}

void TQRImage::SetCenter(bool value) {
  center_ = value;
  PictureChanged();
}

void TQRImage::SetStretch(bool value) {
  stretch_ = value;
  PictureChanged();
}

void TQRImage::PictureChanged() {
  const Integer pw = picture_->GetWidth(), ph = picture_->GetHeight();
  // An empty picture has no size to adopt, so the control keeps its own. Resizing is also held
  // back while printing, so a picture changed at that time does not alter the control's bounds.
  if (autoSize_ && pw > 0 && ph > 0 && !isPrinting_) SetBounds(GetLeft(), GetTop(), pw, ph);
  Invalidate();
}

TCanvas* TQRImage::GetPictureCanvas() {
  if (!picture_->GetGraphic()) {
    TBitmap bitmap(GetWidth(), GetHeight());
    picture_->SetGraphic(&bitmap);
  }
  // The graphic is fetched again from the picture because the local bitmap above no longer exists
  // here. The cast yields null for a graphic that is not a bitmap, and so does the method.
  auto* bitmap = dynamic_cast<TBitmap*>(picture_->GetGraphic());
  return bitmap ? bitmap->GetCanvas() : nullptr;
}

// Page and filter get the same placement, so both show the same part of the picture. The base
// class prints after the picture, which puts anything it draws on top.
void TQRImage::Print(Integer OfsX, Integer OfsY) {
  if (!parentReport_ || !CanPrint()) return;
  if (!qrPrinter_) Prepare();
  TQRPrinter* printer = qrPrinter_;
  const TRect box = QRDeviceBox(printer, size_.get(), OfsX, OfsY);
  TGraphic* graphic = picture_->GetGraphic();
  const bool hasPicture = graphic && !graphic->GetEmpty();
  if (hasPicture) {
    // As a background the picture fills the whole box, whatever Stretch and Center say.
    const TQRPicturePlacement place = asBackground_ ? TQRPicturePlacement{box, box} : Place(graphic, box);
    if (TQRExportFilter* filter = ExportFilter()) QRExportPicture(filter, printer, graphic, place, GetName());
    QRDrawPicture(printer->GetCanvas(), graphic, place);
  }
  TQRPrintable::Print(OfsX, OfsY);
  // This lies outside the picture test, so an image without a picture still gets its preview item.
  // The item keeps the box in device pixels and the current detail number, and the link page takes
  // ownership of it.
  if (AddsPreviewLinks() && parentReport_->UsePreviewLinks && activeInPreview_ &&
      parentReport_->GetCurrentLinkPage()) {
    auto item = std::make_unique<TPageItemRec>();
    item->controlname = GetName();
    item->controlclass = ClassType()->ClassName();
    item->recordnumber = QRRunGlobals().CurrentDetailNumber;
    item->left = box.Left;
    item->top = box.Top;
    item->width = box.Width();
    item->height = box.Height();
    parentReport_->GetCurrentLinkPage()->addItemRec(std::move(item));
  }
}

void TQRImage::PrintAsBackground() {
  asBackground_ = true;
  // The flag is cleared on leaving the scope, even if Print throws, so that a later ordinary Print
  // goes through Place again.
  auto restore = MakeScopeExit([this] { asBackground_ = false; });
  Print(0, 0);
}

// Needs the printer set by Prepare to scale the natural size. Center has no effect when Stretch is
// on, and the clip is the box in both cases.
TQRPicturePlacement TQRImage::Place(TGraphic* graphic, const TRect& box) const {
  if (stretch_) return {box, box};
  return {QRNaturalPictureRect(qrPrinter_, graphic, box, center_), box};
}

// Describes the control at its design size with the uncut graphic. Print does not go through here:
// it hands the filter a separate object holding just the visible part.
bool TQRImage::GetExportPicture(TQRExportPicture& picture) const {
  picture.Graphic = picture_->GetGraphic();
  picture.Width = GetWidth();
  picture.Height = GetHeight();
  picture.Stretch = stretch_;
  picture.Name = GetName();
  return picture.Graphic != nullptr;
}

void TQRImage::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->GetPen()->SetStyle(psDash);
  canvas->GetPen()->SetColor(clBlack);
  canvas->GetBrush()->SetStyle(bsClear);
  canvas->Rectangle(TRect(0, 0, GetWidth(), GetHeight()));
  TGraphic* graphic = picture_->GetGraphic();
  if (!graphic || graphic->GetEmpty()) return;
  TRect r(0, 0, GetWidth(), GetHeight());
  if (!stretch_) {
    r = TRect(0, 0, graphic->GetWidth(), graphic->GetHeight());
    if (center_) {
      // The rectangle still starts at 0,0 at this point, so its right and bottom are the picture's
      // width and height.
      const Integer dx = (GetWidth() - r.Right) / 2, dy = (GetHeight() - r.Bottom) / 2;
      r = TRect(dx, dy, dx + r.Right, dy + r.Bottom);
    }
  }
  if (GetZoom() != 100)
    r = TRect(r.Left, r.Top, r.Left + r.Width() * GetZoom() / 100, r.Top + r.Height() * GetZoom() / 100);
  canvas->StretchDraw(r, graphic);
}

// ---- TQRDBImage ----

void TQRDBImage::Published(TPropBuilder<TQRDBImage>& p) {
  using D = TQRDBImage;
  p.Bool(u"Center", &D::GetCenter, &D::SetCenter).Default(true);
  p.Str(u"DataField", &D::GetDataField, &D::SetDataField);
  p.Object(u"DataSet", &D::GetDataSet, &D::SetDataSet);
  p.Bool(u"Stretch", &D::GetStretch, &D::SetStretch).Default(false);
}

TQRDBImage::TQRDBImage(TComponent* owner) : TQRPrintable(owner), picture_(std::make_unique<TPicture>()) {
  // Any change to the picture counts as loaded, so LoadPicture will not overwrite one that code
  // has assigned.
  picture_->OnChange = [this](TObject*) {
    pictureLoaded_ = true;
    Invalidate();
  };
  width_ = 105;
  height_ = 105;
  frame_->SetDrawTop(true);
  frame_->SetDrawBottom(true);
  frame_->SetDrawLeft(true);
  frame_->SetDrawRight(true);
}

TQRDBImage::~TQRDBImage() = default;

// The old data set stops notifying this control before the new one is registered. The registration
// lets Notification clear the pointer when the data set is destroyed.
void TQRDBImage::SetDataSet(TDataSet* value) {
  if (dataSet_) dataSet_->RemoveFreeNotification(this);
  dataSet_ = value;
  if (value) value->FreeNotification(this);
}

void TQRDBImage::Notification(TComponent* component, TOperation operation) {
  TQRPrintable::Notification(component, operation);
  if (operation == opRemove && component == dataSet_) {
    dataSet_ = nullptr;
    // The field was looked up in that data set, so its pointer is dropped along with it.
    field_ = nullptr;
  }
}

void TQRDBImage::SetCenter(bool value) {
  if (center_ == value) return;
  center_ = value;
  Invalidate();
}

void TQRDBImage::SetStretch(bool value) {
  if (stretch_ == value) return;
  stretch_ = value;
  Invalidate();
}

// Does nothing until Prepare has found the field. A record without a readable picture empties
// Picture and still counts as loaded. Printing neither uses nor changes this copy.
void TQRDBImage::LoadPicture() {
  if (pictureLoaded_ || !field_) return;
  TPicture loaded;
  QRLoadBlobPicture(field_, &loaded);
  picture_->Assign(&loaded);
  pictureLoaded_ = true;
}

void TQRDBImage::Prepare() {
  TQRPrintable::Prepare();
  // The field is looked up by name for each run. With no data set or no such field it stays null,
  // and Print then treats the record as having no blob.
  field_ = dataSet_ ? dataSet_->FindField(dataField_) : nullptr;
}

void TQRDBImage::Unprepare() {
  field_ = nullptr;
  TQRPrintable::Unprepare();
}

// Answers in pixels and reads the blob itself, so it can run before Print. The result may be less
// than the design height: a picture 40 pixels high in a control of 105 gives 40.
void TQRDBImage::GetExpandedHeight(Extended& newheight) {
  newheight = GetHeight();
  if (!dynamic_cast<TBlobField*>(field_)) return;
  TPicture loaded;
  // An empty picture keeps the control's own height.
  if (QRLoadBlobPicture(field_, &loaded)) newheight = loaded.GetHeight();
}

void TQRDBImage::Print(Integer OfsX, Integer OfsY) {
  if (!parentReport_ || !CanPrint()) return;
  if (!qrPrinter_) Prepare();
  TQRPrinter* printer = qrPrinter_;
  const TRect box = QRDeviceBox(printer, size_.get(), OfsX, OfsY);
  TCanvas* canvas = printer->GetCanvas();
  // The record's picture is loaded into a local object on each call, so one record's image cannot
  // carry over to the next.
  TPicture picture;
  const bool isBlob = dynamic_cast<TBlobField*>(field_) != nullptr;
  const bool hasPicture = isBlob && QRLoadBlobPicture(field_, &picture);
  const TQRPicturePlacement place =
      hasPicture ? Place(picture.GetGraphic(), box) : TQRPicturePlacement{box, box};
  if (canvas && isBlob) {
    if (hasPicture) {
      QRDrawPicture(canvas, picture.GetGraphic(), place);
    } else if (stretch_) {
      canvas->GetBrush()->SetStyle(bsSolid);
      canvas->GetBrush()->SetColor(GetColor());
      canvas->FillRect(box);
    }
  }
  TQRPrintable::Print(OfsX, OfsY);
  if (TQRExportFilter* filter = ExportFilter(); filter && hasPicture)
    QRExportPicture(filter, printer, picture.GetGraphic(), place, GetName());
}

TQRPicturePlacement TQRDBImage::Place(TGraphic* graphic, const TRect& box) const {
  if (stretch_) return {box, box};
  return {QRNaturalPictureRect(qrPrinter_, graphic, box, center_), box};
}

void TQRDBImage::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(GetColor());
  canvas->FillRect(TRect(0, 0, GetWidth(), GetHeight()));
  // The field is looked up afresh because field_ is set only between Prepare and Unprepare.
  // Without a field, the control's own name serves as the caption.
  TField* f = dataSet_ ? dataSet_->FindField(dataField_) : nullptr;
  const String text = u"(" + (f ? f->GetDisplayLabel() : GetName()) + u")";
  canvas->SetFont(GetFont());
  canvas->TextOut((GetWidth() - canvas->TextWidth(text)) / 2, (GetHeight() - canvas->TextHeight(text)) / 2,
                  text);
  TQRPrintable::Paint();
}

// ---- TQRHTMLImage ----

void TQRHTMLImage::Published(TPropBuilder<TQRHTMLImage>& p) {
  p.Str(u"ImageURL", &TQRHTMLImage::GetImageURL, &TQRHTMLImage::SetImageURL);
}

// Only a filter that takes HTML tags gets anything, and nothing goes to the canvas.
void TQRHTMLImage::Print(Integer OfsX, Integer OfsY) {
  if (!parentReport_ || !CanPrint()) return;
  TQRExportFilter* filter = ExportFilter();
  if (!QRFilterTakesHTMLTags(filter)) return;
  // The page's own pixels (96 to the inch) of the control's corner and size.
  const Extended toPx = 96 / 254.0;
  filter->acceptImageURL(GetName(), imageURL_, QRRound((OfsX + size_->GetRaw(1)) * toPx),
                         QRRound((OfsY + size_->GetRaw(2)) * toPx), QRRound(size_->GetRaw(3) * toPx),
                         QRRound(size_->GetRaw(0) * toPx));
}
