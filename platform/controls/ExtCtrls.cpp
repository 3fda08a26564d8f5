// The panel, bevel, shape, image, splitter, radio group and paint box, drawn on our canvas as the
// class library draws them, and the timer over a Qt timer that ticks on the main thread.
#include "platform/controls/ExtCtrls.h"

#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>

#include "platform/classes/StringList.h"
#include "platform/controls/Forms.h"
#include "platform/controls/private/ControlsQt.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Format.h"

// Bridges Qt's signal to the component: it holds the QTimer and passes each timeout on to the
// owner's Timer(). TTimer creates it on the first real start, so a timer that stays disabled needs
// no Qt object.
class TTimerHost : public QObject {
 public:
  explicit TTimerHost(TTimer* owner) : owner_(owner) {
    // Passing this as the context object ties the connection to the host: once the host is
    // destroyed, no timeout can reach owner_ through it.
    QObject::connect(&timer_, &QTimer::timeout, this,
                     [this] { GuardedCall(owner_, [this] { owner_->Timer(); }); });
  }
  QTimer timer_;

 private:
  TTimer* owner_;
};

void TTimer::Published(TPropBuilder<TTimer>& p) {
  p.Bool(u"Enabled", &TTimer::GetEnabled, &TTimer::SetEnabled).Default(true);
  // The property is a signed Integer while the field is a Cardinal. A negative value is stored as
  // 0, which UpdateTimer treats as "do not run"; cast directly, -1 would become a huge interval.
  p.Int(
       u"Interval", [](const TTimer* t) { return static_cast<Integer>(t->GetInterval()); },
       [](TTimer* t, Integer v) { t->SetInterval(static_cast<Cardinal>(v < 0 ? 0 : v)); })
      .Default(1000);
  p.Event(u"OnTimer", &TTimer::OnTimer);
}

TTimer::TTimer(TComponent* owner) : TComponent(owner) {}

// Defined here, where TTimerHost is a complete type, as deleting the host requires.
TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  UpdateTimer();
}

// A changed interval stops and restarts the timer, so the count begins again from zero. Setting
// the same value returns early and leaves a running count undisturbed.
void TTimer::SetInterval(Cardinal value) {
  if (interval_ == value) return;
  interval_ = value;
  UpdateTimer();
}

// The loading state has to be cleared before UpdateTimer, which refuses to start anything while
// csLoading is set. This is the point where a timer enabled during loading begins to tick.
void TTimer::Loaded() {
  TComponent::Loaded();
  SetLoading(false);
  UpdateTimer();
}

// The handler is looked up at each tick, so one assigned while the timer runs takes effect at the
// next tick without a restart.
void TTimer::Timer() {
  if (OnTimer) OnTimer(this);
}

// Brings the Qt timer in line with the component's state. It stops any running timer first and
// then starts it again if the conditions hold, so callers just change a field and call this.
void TTimer::UpdateTimer() {
  if (host_) host_->timer_.stop();
  // As in the class library, a zero interval or no handler keeps the timer from running.
  if (!enabled_ || interval_ == 0 || GetComponentState().Contains(csLoading)) return;
  EnsureQtApplication();
  if (!host_) host_ = std::make_unique<TTimerHost>(this);
  // QTimer takes a signed int of milliseconds. An interval above 0x7FFFFFFF is cut to that value,
  // as the cast could otherwise turn it negative.
  host_->timer_.start(static_cast<int>(std::min<Cardinal>(interval_, 0x7FFFFFFF)));
}

namespace {
// The description is a function-local static: it is built on the first call, whatever the order of
// static initialisation, and the returned pointer stays valid until the program ends. The
// functions after it work the same way.
const TTypeInfo* BevelCutInfo() {
  static const TTypeInfo t =
      TTypeInfo::Enum(u"TBevelCut", {u"bvNone", u"bvLowered", u"bvRaised", u"bvSpace"});
  return &t;
}
const TTypeInfo* BorderStyleType() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TBorderStyle", {u"bsNone", u"bsSingle"});
  return &t;
}
const TTypeInfo* VerticalAlignmentType() {
  static const TTypeInfo t =
      TTypeInfo::Enum(u"TVerticalAlignment", {u"taAlignTop", u"taAlignBottom", u"taVerticalCenter"});
  return &t;
}
const TTypeInfo* BevelStyleType() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TBevelStyle", {u"bsLowered", u"bsRaised"});
  return &t;
}
const TTypeInfo* BevelShapeType() {
  static const TTypeInfo t = TTypeInfo::Enum(
      u"TBevelShape",
      {u"bsBox", u"bsFrame", u"bsTopLine", u"bsBottomLine", u"bsLeftLine", u"bsRightLine", u"bsSpacer"});
  return &t;
}
const TTypeInfo* ShapeTypeInfo() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TShapeType", {u"stRectangle", u"stSquare", u"stRoundRect",
                                                             u"stRoundSquare", u"stEllipse", u"stCircle"});
  return &t;
}
const TTypeInfo* ResizeStyleType() {
  static const TTypeInfo t =
      TTypeInfo::Enum(u"TResizeStyle", {u"rsNone", u"rsLine", u"rsUpdate", u"rsPattern"});
  return &t;
}

// Picks the two edge colours for light falling from the top left. Every cut other than bvLowered
// gets the raised colours, bvSpace included, so callers must test for bvNone themselves before
// drawing.
void BevelColors(TBevelCut cut, TColor& topLeft, TColor& bottomRight) {
  topLeft = cut == bvLowered ? clBtnShadow : clBtnHighlight;
  bottomRight = cut == bvLowered ? clBtnHighlight : clBtnShadow;
}
}  // namespace

// Draws width nested one-pixel frames and leaves rect as the area inside them, so calls can be
// chained from the outside in. With a rect of (0, 0, 10, 10) and width 1, the pixels 0 and 9 are
// drawn and rect comes back as (1, 1, 9, 9).
void Frame3D(TCanvas* canvas, TRect& rect, TColor topColor, TColor bottomColor, Integer width) {
  TPen* pen = canvas->GetPen();
  pen->SetWidth(1);
  pen->SetStyle(psSolid);
  // Right and Bottom lie one past the last pixel, while the lines need the pixels themselves. The
  // two additions after the loop turn rect back into the exclusive form.
  rect.Bottom -= 1;
  rect.Right -= 1;
  for (Integer i = 0; i < width; ++i) {
    pen->SetColor(topColor);
    canvas->Polyline(
        {TPoint(rect.Left, rect.Bottom), TPoint(rect.Left, rect.Top), TPoint(rect.Right, rect.Top)});
    pen->SetColor(bottomColor);
    // Runs one pixel past Left so that the bottom-left corner is painted in bottomColor even if
    // the canvas leaves out a line's last point. The top-right corner also takes bottomColor,
    // since this line starts there after the first one was drawn.
    canvas->Polyline(
        {TPoint(rect.Right, rect.Top), TPoint(rect.Right, rect.Bottom), TPoint(rect.Left - 1, rect.Bottom)});
    InflateRect(&rect, -1, -1);
  }
  rect.Bottom += 1;
  rect.Right += 1;
}

// ---- TCustomPanel ----

void TCustomPanel::Published(TPropBuilder<TCustomPanel>& p) {
  p.Enum(u"Alignment", TypeInfoAlignment(), &TCustomPanel::GetAlignment, &TCustomPanel::SetAlignment)
      .Default(taCenter);
  p.Enum(u"VerticalAlignment", VerticalAlignmentType(), &TCustomPanel::GetVerticalAlignment,
         &TCustomPanel::SetVerticalAlignment)
      .Default(taVerticalCenter);
  p.Enum(u"BevelInner", BevelCutInfo(), &TCustomPanel::GetBevelInner, &TCustomPanel::SetBevelInner)
      .Default(bvNone);
  p.Enum(u"BevelOuter", BevelCutInfo(), &TCustomPanel::GetBevelOuter, &TCustomPanel::SetBevelOuter)
      .Default(bvRaised);
  p.Int(u"BevelWidth", &TCustomPanel::GetBevelWidth, &TCustomPanel::SetBevelWidth).Default(1);
  p.Enum(u"BorderStyle", BorderStyleType(), &TCustomPanel::GetBorderStyle, &TCustomPanel::SetBorderStyle)
      .Default(bsNone);
  p.Bool(u"ParentBackground", &TCustomPanel::GetParentBackground, &TCustomPanel::SetParentBackground)
      .Default(true);
  p.Bool(u"ShowCaption", &TCustomPanel::GetShowCaption, &TCustomPanel::SetShowCaption).Default(true);
}

// Fields are set directly and not through the setters, which would realign and invalidate a
// control still under construction. The brush is given the same colour as color_ so that the two
// agree from the start.
TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
  controlStyle_ = {csAcceptsControls, csCaptureMouse, csClickEvents,  csSetCaption,
                   csOpaque,          csDoubleClicks, csReplicatable, csParentBackground};
  width_ = 185;
  height_ = 41;
  bevelInner_ = bvNone;
  bevelOuter_ = bvRaised;
  color_ = clBtnFace;
  brush_->SetColor(color_);
}

// The border belongs to the window, not to Paint: a sunken edge with ctl3D_, a thin line without
// it. For that reason SetBorderStyle has to recreate the window.
void TCustomPanel::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  if (borderStyle_ == bsSingle) {
    if (ctl3D_)
      params.ExStyle |= WS_EX_CLIENTEDGE;
    else
      params.Style |= WS_BORDER;
  }
}

// Keeps aligned children off the bevels. The inset must equal what Paint draws: with BevelWidth 2
// and both bevels on it is 4 pixels a side, with the defaults (outer bevel alone, width 1) it is
// 1.
void TCustomPanel::AdjustClientRect(TRect& rect) {
  TCustomControl::AdjustClientRect(rect);
  Integer bevel = (bevelOuter_ != bvNone ? bevelWidth_ : 0) + (bevelInner_ != bvNone ? bevelWidth_ : 0);
  InflateRect(&rect, -bevel, -bevel);
}

// Works from the outside in: each Frame3D call shrinks r, the fill covers what is left, and the
// caption is placed in that same remaining area. Changing the order would paint over the bevels or
// put the caption off centre.
void TCustomPanel::Paint() {
  TCanvas* canvas = GetCanvas();
  TRect r = GetClientRect();
  TColor tl, br;
  if (bevelOuter_ != bvNone) {
    BevelColors(bevelOuter_, tl, br);
    Frame3D(canvas, r, tl, br, bevelWidth_);
  }
  if (bevelInner_ != bvNone) {
    BevelColors(bevelInner_, tl, br);
    Frame3D(canvas, r, tl, br, bevelWidth_);
  }
  // The style is set anew at each paint because the caption step further down leaves the brush at
  // bsClear.
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(color_);
  canvas->FillRect(r);
  String text = GetText();
  if (!showCaption_ || text.empty()) return;
  canvas->GetFont()->Assign(font_.get());
  canvas->GetBrush()->SetStyle(bsClear);
  // Has to follow the Assign, which brings the panel's own colour along. Greying the canvas font
  // leaves font_ itself untouched, so the colour returns when the panel is enabled again.
  if (!IsEnabled()) canvas->GetFont()->SetColor(clGrayText);
  Cardinal flags = DT_EXPANDTABS | DT_SINGLELINE;
  flags |= alignment_ == taLeftJustify ? DT_LEFT : alignment_ == taRightJustify ? DT_RIGHT : DT_CENTER;
  flags |= verticalAlignment_ == taAlignTop      ? DT_TOP
           : verticalAlignment_ == taAlignBottom ? DT_BOTTOM
                                                 : DT_VCENTER;
  // The handle is taken after the font is set up. The text colour goes through ColorToRGB since
  // the font may hold a system colour such as clGrayText, and the transparent mode keeps the
  // filled background visible between the letters.
  HDC dc = canvas->GetHandle();
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(canvas->GetFont()->GetColor()));
  DrawText(dc, text.c_str(), static_cast<Integer>(text.size()), &r, flags);
}

// The caption is part of the painted surface, so a text change needs a repaint.
void TCustomPanel::Dispatch(TMessage& message) {
  if (message.Msg == CM_TEXTCHANGED) Invalidate();
  TCustomControl::Dispatch(message);
}

void TCustomPanel::SetAlignment(TAlignment value) {
  alignment_ = value;
  Invalidate();
}

void TCustomPanel::SetVerticalAlignment(TVerticalAlignment value) {
  verticalAlignment_ = value;
  Invalidate();
}

// Border bits are read in CreateParams, so an existing window must be recreated. Without a handle
// there is nothing to recreate, and the new style is picked up when the window is first made.
// Realign follows because the border changes the client area.
void TCustomPanel::SetBorderStyle(TBorderStyle value) {
  if (borderStyle_ == value) return;
  borderStyle_ = value == bsSingle ? bsSingle : bsNone;
  if (HandleAllocated()) RecreateWnd();
  Realign();
  Invalidate();
}

// The setting is kept as a member of controlStyle_: << adds it to the set and >> removes it.
void TCustomPanel::SetParentBackground(bool value) {
  if (value)
    controlStyle_ << csParentBackground;
  else
    controlStyle_ >> csParentBackground;
  Invalidate();
}

void TCustomPanel::SetShowCaption(bool value) {
  showCaption_ = value;
  Invalidate();
}

// AdjustClientRect counts this bevel, so children have to be realigned as well as the panel
// repainted; the same holds for the outer bevel and the width.
void TCustomPanel::SetBevelInner(TBevelCut value) {
  bevelInner_ = value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelOuter(TBevelCut value) {
  bevelOuter_ = value;
  Realign();
  Invalidate();
}

// Zero and negative widths become 1. A bevel is switched off with bvNone, not with a width of 0.
void TCustomPanel::SetBevelWidth(TBevelWidth value) {
  bevelWidth_ = std::max<Integer>(value, 1);
  Realign();
  Invalidate();
}

// ---- TBevel ----

void TBevel::Published(TPropBuilder<TBevel>& p) {
  p.Enum(u"Shape", BevelShapeType(), &TBevel::GetShape, &TBevel::SetShape).Default(bsBox);
  p.Enum(u"Style", BevelStyleType(), &TBevel::GetStyle, &TBevel::SetStyle).Default(bsLowered);
}

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {
  controlStyle_ << csReplicatable;
  width_ = 50;
  height_ = 50;
}

void TBevel::SetShape(TBevelShape value) {
  shape_ = value;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle value) {
  style_ = value;
  Invalidate();
}

// The shapes are built from pairs of one-pixel lines in the shadow and highlight colours. Style
// swaps the two, which turns a groove into a ridge; bsSpacer takes up room and draws nothing.
void TBevel::Paint() {
  if (shape_ == bsSpacer) return;
  TCanvas* canvas = GetCanvas();
  TColor c1 = style_ == bsLowered ? clBtnShadow : clBtnHighlight;
  TColor c2 = style_ == bsLowered ? clBtnHighlight : clBtnShadow;
  TPen* pen = canvas->GetPen();
  pen->SetWidth(1);
  pen->SetStyle(psSolid);
  auto line = [&](TColor color, Integer x1, Integer y1, Integer x2, Integer y2) {
    pen->SetColor(color);
    canvas->MoveTo(x1, y1);
    canvas->LineTo(x2, y2);
  };
  Integer w = width_, h = height_;
  switch (shape_) {
    case bsBox: {
      TRect r(0, 0, w, h);
      Frame3D(canvas, r, c1, c2, 1);
      break;
    }
    case bsFrame: {
      // Two one-pixel rectangles, the second shifted by one pixel down and right, give the etched
      // look. With a 50 by 50 bevel the first covers pixels 0 to 48 and the second 1 to 49. r is
      // set afresh in between because Frame3D has shrunk it.
      TRect r(0, 0, w - 1, h - 1);
      Frame3D(canvas, r, c1, c1, 1);
      r = TRect(1, 1, w, h);
      Frame3D(canvas, r, c2, c2, 1);
      break;
    }
    case bsTopLine:
      line(c1, 0, 0, w, 0);
      line(c2, 0, 1, w, 1);
      break;
    case bsBottomLine:
      // The pair occupies the last two rows: with a height of 50, rows 48 and 49. The right line
      // does the same with the last two columns.
      line(c1, 0, h - 2, w, h - 2);
      line(c2, 0, h - 1, w, h - 1);
      break;
    case bsLeftLine:
      line(c1, 0, 0, 0, h);
      line(c2, 1, 0, 1, h);
      break;
    case bsRightLine:
      line(c1, w - 2, 0, w - 2, h);
      line(c2, w - 1, 0, w - 1, h);
      break;
    case bsSpacer:
      break;
  }
}

// ---- TShape ----

void TShape::Published(TPropBuilder<TShape>& p) {
  p.Enum(u"Shape", ShapeTypeInfo(), &TShape::GetShape, &TShape::SetShape).Default(stRectangle);
  p.Object(u"Pen", &TShape::GetPen, &TShape::SetPen);
  p.Object(u"Brush", &TShape::GetBrush, &TShape::SetBrush);
}

TShape::TShape(TComponent* owner)
    : TGraphicControl(owner), pen_(std::make_unique<TPen>()), brush_(std::make_unique<TBrush>()) {
  controlStyle_ << csReplicatable;
  width_ = 65;
  height_ = 65;
  // Hooking both objects lets a change made directly on the shape's pen or brush, such as a new
  // colour, repaint the shape without going through a setter.
  pen_->OnChange = TNotifyEvent(this, &TShape::StyleChanged);
  brush_->OnChange = TNotifyEvent(this, &TShape::StyleChanged);
}

TShape::~TShape() = default;

void TShape::SetShape(TShapeType value) {
  shape_ = value;
  Invalidate();
}

// The values go into the shape's own pen through Assign and the pointer is not kept, so the
// OnChange hook set in the constructor stays in place. SetBrush does the same.
void TShape::SetPen(TPen* value) { pen_->Assign(value); }
void TShape::SetBrush(TBrush* value) { brush_->Assign(value); }
void TShape::StyleChanged(TObject*) { Invalidate(); }

// Insets the outline by half the pen so that a thick line stays inside the control. For a 65-pixel
// control, pen width 1 gives 0 to 65, and width 3 gives 1 to 64, where the line reaches one pixel
// to either side.
void TShape::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->SetPen(pen_.get());
  canvas->SetBrush(brush_.get());
  Integer pw = pen_->GetWidth();
  Integer half = pw / 2;
  Integer x = half, y = half;
  Integer w = width_ - pw + 1, h = height_ - pw + 1;
  // A pen of width 0 still draws a one-pixel line. Taking 1 off gives the same size as width 1: 65
  // - 0 + 1 - 1 = 65.
  if (pw == 0) {
    w -= 1;
    h -= 1;
  }
  // Square, round square and circle use the shorter side for both dimensions and centre it along
  // the longer one. A 100 by 60 control with pen width 1 gives a 60 by 60 shape starting at x =
  // 20.
  if (shape_ == stSquare || shape_ == stRoundSquare || shape_ == stCircle) {
    if (w < h) {
      y += (h - w) / 2;
      h = w;
    } else {
      x += (w - h) / 2;
      w = h;
    }
  }
  switch (shape_) {
    case stRectangle:
    case stSquare:
      canvas->Rectangle(x, y, x + w, y + h);
      break;
    case stRoundRect:
    case stRoundSquare: {
      // Corners are rounded by a quarter of the shorter side, so they scale with the shape: 16 for
      // a side of 65.
      Integer s = std::min(w, h) / 4;
      canvas->RoundRect(x, y, x + w, y + h, s, s);
      break;
    }
    case stEllipse:
    case stCircle:
      canvas->Ellipse(x, y, x + w, y + h);
      break;
  }
}

// ---- TImage ----

void TImage::Published(TPropBuilder<TImage>& p) {
  p.Bool(u"Center", &TImage::GetCenter, &TImage::SetCenter).Default(false);
  p.Object(u"Picture", &TImage::GetPicture, &TImage::SetPicture);
  p.Bool(u"Proportional", &TImage::GetProportional, &TImage::SetProportional).Default(false);
  p.Bool(u"Stretch", &TImage::GetStretch, &TImage::SetStretch).Default(false);
  p.Bool(u"Transparent", &TImage::GetTransparent, &TImage::SetTransparent).Default(false);
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>()) {
  controlStyle_ << csReplicatable;
  width_ = 105;
  height_ = 105;
  picture_->OnChange = TNotifyEvent(this, &TImage::PictureChanged);
}

// Unhooked before the members are destroyed, so that the picture cannot call back into an image
// that is already partly gone.
TImage::~TImage() { picture_->OnChange = TNotifyEvent(); }

void TImage::SetPicture(TPicture* value) { picture_->Assign(value); }

// Runs after any change of the picture. Transparency is a setting of the graphic, so a newly
// loaded one must be given the control's value again. Autosizing is skipped for a picture without
// a size, which leaves the control as large as it was.
void TImage::PictureChanged(TObject*) {
  if (TGraphic* g = picture_->GetGraphic()) g->SetTransparent(transparent_);
  if (autoSize_ && picture_->GetWidth() > 0 && picture_->GetHeight() > 0) AdjustSize();
  Invalidate();
}

// Returns the canvas of the picture's bitmap, not the control's surface, so what is drawn here
// becomes part of the picture and survives repaints. With no graphic yet, a bitmap of the
// control's current size is put in first; any graphic other than a bitmap raises
// EInvalidOperation.
TCanvas* TImage::GetCanvas() {
  TGraphic* graphic = picture_->GetGraphic();
  if (!graphic) {
    TBitmap bitmap;
    bitmap.SetSize(width_, height_);
    picture_->SetGraphic(&bitmap);
    // Fetched again from the picture because the local bitmap is destroyed at the end of this
    // block.
    graphic = picture_->GetGraphic();
  }
  auto* bitmap = dynamic_cast<TBitmap*>(graphic);
  if (!bitmap) throw EInvalidOperation(u"Can only modify an image if it contains a bitmap");
  // Set at each call, as the picture may hold a different bitmap by now. Without it, drawing on
  // the bitmap would not show until something else repainted the control.
  bitmap->GetCanvas()->OnChange = TNotifyEvent([this](TObject*) { Invalidate(); });
  return bitmap->GetCanvas();
}

void TImage::SetStretch(bool value) {
  stretch_ = value;
  Invalidate();
}
void TImage::SetCenter(bool value) {
  center_ = value;
  Invalidate();
}
void TImage::SetProportional(bool value) {
  proportional_ = value;
  Invalidate();
}
// The value is kept in the control as well as passed to the graphic, so that PictureChanged can
// apply it to graphics loaded later.
void TImage::SetTransparent(bool value) {
  transparent_ = value;
  if (TGraphic* g = picture_->GetGraphic()) g->SetTransparent(value);
  Invalidate();
}

// Computes where the picture lands in the control. Stretch alone fills the control and ignores the
// ratio; Proportional alone shrinks a picture that is too large but does not enlarge a small one;
// both together scale either way and keep the ratio.
TRect TImage::DestRect() const {
  Integer w = picture_->GetWidth(), h = picture_->GetHeight();
  Integer cw = width_, ch = height_;
  if (stretch_ || (proportional_ && (w > cw || h > ch))) {
    if (proportional_ && w > 0 && h > 0) {
      // The larger side fills the control; the other keeps the ratio.
      if (static_cast<Int64>(cw) * h > static_cast<Int64>(ch) * w) {
        Integer nw = static_cast<Integer>(static_cast<Int64>(ch) * w / h);
        w = nw;
        h = ch;
      } else {
        Integer nh = static_cast<Integer>(static_cast<Int64>(cw) * h / w);
        h = nh;
        w = cw;
      }
    } else {
      w = cw;
      h = ch;
    }
  }
  TRect r(0, 0, w, h);
  // The offset is negative for an unscaled picture larger than the control: 200 pixels in a width
  // of 100 start at -50, so both sides are cropped equally.
  if (center_) OffsetRect(&r, (cw - w) / 2, (ch - h) / 2);
  return r;
}

void TImage::Paint() {
  TGraphic* graphic = picture_->GetGraphic();
  if (!graphic || graphic->GetEmpty()) return;
  // The qualified call matters: TImage::GetCanvas gives the bitmap's own canvas, and the picture
  // would be drawn onto itself instead of onto the control.
  TGraphicControl::GetCanvas()->StretchDraw(DestRect(), graphic);
}

// Answers false for a picture without a size and leaves both outputs untouched, so that an empty
// image does not collapse to nothing.
bool TImage::CanAutoSize(Integer& newWidth, Integer& newHeight) {
  if (picture_->GetWidth() <= 0 || picture_->GetHeight() <= 0) return false;
  newWidth = picture_->GetWidth();
  newHeight = picture_->GetHeight();
  return true;
}

// ---- TSplitter ----

void TSplitter::Published(TPropBuilder<TSplitter>& p) {
  p.Bool(u"AutoSnap", &TSplitter::GetAutoSnap, &TSplitter::SetAutoSnap).Default(false);
  p.Int(u"MinSize", &TSplitter::GetMinSize, &TSplitter::SetMinSize).Default(30);
  p.Enum(u"ResizeStyle", ResizeStyleType(), &TSplitter::GetResizeStyle, &TSplitter::SetResizeStyle)
      .Default(rsPattern);
  p.Event(u"OnCanResize", &TSplitter::OnCanResize, u"TCanResizeEvent");
  p.Event(u"OnMoved", &TSplitter::OnMoved);
}

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner) {
  align_ = alLeft;
  width_ = 3;
  height_ = 100;
  cursor_ = crHSplit;
}

void TSplitter::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(color_);
  canvas->FillRect(GetClientRect());
}

// The control on the side the splitter is aligned to, touching it.
TControl* TSplitter::FindResizeControl() const {
  TWinControl* parent = GetParent();
  if (!parent) return nullptr;
  for (Integer i = 0; i < parent->GetControlCount(); ++i) {
    TControl* c = parent->GetControl(i);
    // Candidates must be visible and aligned to the same side as the splitter. The switch then
    // asks for edges that meet exactly: a left splitter at 100 matches a control whose Left +
    // Width is 100. With an Align other than the four sides nothing matches, and dragging has no
    // effect.
    if (c == this || !c->GetVisible() || c->GetAlign() != align_) continue;
    bool touches = false;
    switch (align_) {
      case alLeft:
        touches = c->GetLeft() + c->GetWidth() == left_;
        break;
      case alRight:
        touches = c->GetLeft() == left_ + width_;
        break;
      case alTop:
        touches = c->GetTop() + c->GetHeight() == top_;
        break;
      case alBottom:
        touches = c->GetTop() == top_ + height_;
        break;
      default:
        break;
    }
    if (touches) return c;
  }
  return nullptr;
}

// Keeps the control at least MinSize and the parent's client area left over at least MinSize.
Integer TSplitter::ClampSize(Integer size) const {
  TWinControl* parent = GetParent();
  bool horizontal = align_ == alLeft || align_ == alRight;
  Integer current = horizontal ? control_->GetWidth() : control_->GetHeight();
  // What the other controls leave: the client area less the aligned ones beside this pair.
  Integer room = current;
  if (parent) {
    Integer used = 0;
    for (Integer i = 0; i < parent->GetControlCount(); ++i) {
      TControl* c = parent->GetControl(i);
      // The control being resized is left out, since its size is the unknown here. The splitter
      // has the same kind of alignment and is therefore counted in used.
      if (!c->GetVisible() || c == control_) continue;
      TAlign a = c->GetAlign();
      if (horizontal && (a == alLeft || a == alRight)) used += c->GetWidth();
      if (!horizontal && (a == alTop || a == alBottom)) used += c->GetHeight();
    }
    room = (horizontal ? parent->GetClientWidth() : parent->GetClientHeight()) - used - minSize_;
  }
  // The minimum wins over the available room. In a client width of 400 with a 3-pixel splitter,
  // another 100-pixel side panel and MinSize 30, room is 267 and a request for 300 gives 267. In a
  // width of 50, room is 17 and the result is 30.
  size = std::min(size, std::max(room, current < minSize_ ? current : minSize_));
  return std::max(size, minSize_);
}

void TSplitter::ApplySize(Integer size) {
  if (!control_) return;
  if (align_ == alLeft || align_ == alRight)
    control_->SetWidth(size);
  else
    control_->SetHeight(size);
  // Realigning the parent moves the splitter and the remaining aligned controls to the new edge.
  if (TWinControl* parent = GetParent()) parent->Realign();
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  TGraphicControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  // A non-null control_ marks a drag in progress: MouseMove and MouseUp do nothing without it, and
  // MouseUp clears it.
  control_ = FindResizeControl();
  if (!control_) return;
  // Kept in screen coordinates because with rsUpdate the splitter itself moves during the drag,
  // which would shift client coordinates under the mouse.
  downPos_ = ClientToScreen(TPoint(x, y));
  startSize_ = (align_ == alLeft || align_ == alRight) ? control_->GetWidth() : control_->GetHeight();
  // Starting from the current size makes a plain click, without movement, end with no change and
  // no OnMoved.
  newSize_ = startSize_;
}

// Derives the size from the total distance since the button went down, not from the last step, so
// rounding and clamping do not accumulate. For right and bottom alignment the sign is reversed:
// dragging a right splitter 20 pixels to the left makes its control 20 wider.
void TSplitter::MouseMove(TShiftState shift, Integer x, Integer y) {
  TGraphicControl::MouseMove(shift, x, y);
  if (!control_ || !shift.Contains(ssLeft)) return;
  TPoint p = ClientToScreen(TPoint(x, y));
  Integer delta = 0;
  switch (align_) {
    case alLeft:
      delta = p.X - downPos_.X;
      break;
    case alRight:
      delta = downPos_.X - p.X;
      break;
    case alTop:
      delta = p.Y - downPos_.Y;
      break;
    case alBottom:
      delta = downPos_.Y - p.Y;
      break;
    default:
      break;
  }
  Integer size = ClampSize(startSize_ + delta);
  bool accept = true;
  // The handler is asked after clamping, and whatever size holds afterwards is used without a
  // second check. A refusal leaves newSize_ at the last accepted size.
  if (OnCanResize) OnCanResize(this, size, accept);
  if (!accept) return;
  newSize_ = size;
  // With rsUpdate the control follows the mouse; the other styles leave it alone until the button
  // is released.
  if (resizeStyle_ == rsUpdate) ApplySize(newSize_);
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  TGraphicControl::MouseUp(button, shift, x, y);
  if (!control_ || button != mbLeft) return;
  if (resizeStyle_ != rsNone) ApplySize(newSize_);
  // The drag is ended before OnMoved is raised, so the handler may move or free the control
  // without leaving a stale pointer in use here.
  control_ = nullptr;
  if (newSize_ != startSize_ && OnMoved) OnMoved(this);
}

// ---- TCustomRadioGroup ----

void TCustomRadioGroup::Published(TPropBuilder<TCustomRadioGroup>& p) {
  p.Int(u"Columns", &TCustomRadioGroup::GetColumns, &TCustomRadioGroup::SetColumns).Default(1);
  p.Object(u"Items", &TCustomRadioGroup::GetItems, &TCustomRadioGroup::SetItems);
  p.Int(u"ItemIndex", &TCustomRadioGroup::GetItemIndex, &TCustomRadioGroup::SetItemIndex).Default(-1);
}

TCustomRadioGroup::TCustomRadioGroup(TComponent* owner)
    : TCustomGroupBox(owner), items_(std::make_unique<TStringList>()) {
  // The group creates its own radio buttons from Items, so it does not take in other controls.
  controlStyle_ >> csAcceptsControls;
  items_->OnChange = TNotifyEvent(this, &TCustomRadioGroup::ItemsChanged);
}

TCustomRadioGroup::~TCustomRadioGroup() {
  // Unhooked first, so that no change in the list can lead to UpdateButtons while the buttons are
  // being deleted.
  items_->OnChange = TNotifyEvent();
  for (TRadioButton* b : buttons_) delete b;
  buttons_.clear();
}

TStrings* TCustomRadioGroup::GetItems() const { return items_.get(); }
void TCustomRadioGroup::SetItems(TStrings* value) { items_->Assign(value); }

TRadioButton* TCustomRadioGroup::GetButton(Integer index) const {
  if (index < 0 || index >= static_cast<Integer>(buttons_.size()))
    throw EListError(Format(u"List index out of bounds (%d)", {index}));
  return buttons_[index];
}

// During loading nothing is built; Loaded does it once with the complete list. Afterwards an index
// beyond the end moves to the last item: index 4 becomes 2 when three items are left, and -1 when
// the list is empty.
void TCustomRadioGroup::ItemsChanged(TObject*) {
  if (GetComponentState().Contains(csLoading)) return;
  if (itemIndex_ >= items_->GetCount()) itemIndex_ = items_->GetCount() - 1;
  UpdateButtons();
}

// Matches the buttons to Items, reusing those that exist: surplus ones are deleted from the end,
// missing ones are added, then every caption and state is set again. A button's position in
// buttons_ is its item index, which ButtonClick relies on.
void TCustomRadioGroup::UpdateButtons() {
  // Setting Checked raises a button's click. The flag makes ButtonClick ignore those, so a rebuild
  // does not raise the group's OnClick.
  updating_ = true;
  while (static_cast<Integer>(buttons_.size()) > items_->GetCount()) {
    delete buttons_.back();
    buttons_.pop_back();
  }
  while (static_cast<Integer>(buttons_.size()) < items_->GetCount()) {
    auto* b = new TRadioButton(this);
    b->SetParent(this);
    b->OnClick = TNotifyEvent(this, &TCustomRadioGroup::ButtonClick);
    buttons_.push_back(b);
  }
  for (size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->SetCaption(items_->Get(static_cast<int>(i)));
    buttons_[i]->SetChecked(static_cast<Integer>(i) == itemIndex_);
    // One button at a time is a tab stop: the selected one, or the first when nothing is selected,
    // so that the group can still be reached by keyboard.
    buttons_[i]->SetTabStop(static_cast<Integer>(i) == itemIndex_ || (itemIndex_ < 0 && i == 0));
  }
  updating_ = false;
  ArrangeButtons();
}

void TCustomRadioGroup::ArrangeButtons() {
  if (buttons_.empty()) return;
  TRect r = GetClientRect();
  AdjustClientRect(r);
  Integer columns = std::max<Integer>(columns_, 1);
  Integer count = static_cast<Integer>(buttons_.size());
  // Rounds up, and the buttons fill column by column. Five items in two columns give three rows:
  // items 0 to 2 stand in the first column, 3 and 4 in the second.
  Integer rows = (count + columns - 1) / columns;
  Integer colWidth = (r.Width() - 8) / columns;
  Integer rowHeight = std::max<Integer>(r.Height() / std::max<Integer>(rows, 1), 1);
  for (Integer i = 0; i < count; ++i) {
    Integer col = i / rows, row = i % rows;
    // A button is at most 20 pixels high and is centred in its row: in a row of 30 it starts 5
    // pixels down. The lower limits of 1 keep sizes positive in a group that is too small.
    Integer h = std::min<Integer>(rowHeight, 20);
    buttons_[i]->SetBounds(r.Left + 8 + col * colWidth, r.Top + row * rowHeight + (rowHeight - h) / 2,
                           std::max<Integer>(colWidth - 4, 1), h);
  }
}

// Handles clicks by the user as well as those raised by SetItemIndex checking a button, so the
// index and the group's Click are dealt with in one place.
void TCustomRadioGroup::ButtonClick(TObject* sender) {
  if (updating_) return;
  auto it = std::find(buttons_.begin(), buttons_.end(), sender);
  if (it == buttons_.end()) return;
  itemIndex_ = static_cast<Integer>(it - buttons_.begin());
  Click();
}

// Any index outside the list counts as -1. Clearing the selection is silent, whereas choosing an
// item raises OnClick.
void TCustomRadioGroup::SetItemIndex(Integer value) {
  // While loading, the index may arrive before the items it refers to, so it is stored unchecked
  // and UpdateButtons applies it from Loaded.
  if (GetComponentState().Contains(csLoading) || GetComponentState().Contains(csReading)) {
    itemIndex_ = value;
    return;
  }
  if (value < -1 || value >= items_->GetCount()) value = -1;
  if (value < 0) {
    // Keeps a click raised by the unchecking from setting itemIndex_ back to the button being
    // cleared.
    updating_ = true;
    if (itemIndex_ >= 0 && itemIndex_ < static_cast<Integer>(buttons_.size()))
      buttons_[itemIndex_]->SetChecked(false);
    updating_ = false;
    itemIndex_ = -1;
    return;
  }
  // Checking the button raises its click, which sets itemIndex_ and raises the group's OnClick.
  if (value == itemIndex_) return;
  buttons_[value]->SetChecked(true);
}

void TCustomRadioGroup::SetColumns(Integer value) {
  columns_ = std::clamp<Integer>(value, 1, 16);
  ArrangeButtons();
}

void TCustomRadioGroup::Loaded() {
  TCustomGroupBox::Loaded();
  UpdateButtons();
}

// Button positions are computed from the client area, so each change of bounds lays them out
// again. Before any buttons exist, ArrangeButtons returns at once.
void TCustomRadioGroup::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  TCustomGroupBox::SetBounds(left, top, width, height);
  ArrangeButtons();
}

void TCustomRadioGroup::Dispatch(TMessage& message) {
  TCustomGroupBox::Dispatch(message);
  if (message.Msg == CM_FONTCHANGED) ArrangeButtons();
}

// ---- TPaintBox ----

void TPaintBox::Published(TPropBuilder<TPaintBox>& p) { p.Event(u"OnPaint", &TPaintBox::OnPaint); }

TPaintBox::TPaintBox(TComponent* owner) : TGraphicControl(owner) {
  controlStyle_ << csReplicatable;
  width_ = 105;
  height_ = 105;
}

// The canvas gets the control's font and colour before each OnPaint, so changes a handler made to
// them last time do not carry over. Nothing is drawn without a handler.
void TPaintBox::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->GetFont()->Assign(font_.get());
  canvas->GetBrush()->SetColor(color_);
  if (OnPaint) OnPaint(this);
}

// ---- TControlScrollBar and TScrollBox ----

namespace {
// Used both for the room taken from the client area in Dispatch and for the bars' geometry in
// Sync; the two must agree, or the bars would overlap the children or leave a gap.
constexpr Integer kScrollBarSize = 17;
}

void TControlScrollBar::Published(TPropBuilder<TControlScrollBar>& p) {
  p.Int(u"Increment", &TControlScrollBar::GetIncrement, &TControlScrollBar::SetIncrement).Default(8);
  // With AutoScroll the children give the range: it is not stored then.
  p.Int(u"Range", &TControlScrollBar::GetRange, &TControlScrollBar::SetRange)
      .Default(0)
      .Stored(std::function<bool(const TObject*)>([](const TObject* o) {
        auto* bar = static_cast<const TControlScrollBar*>(o);
        return !bar->control_->GetAutoScroll();
      }));
  p.Bool(u"Visible", &TControlScrollBar::GetVisible, &TControlScrollBar::SetVisible).Default(true);
}

TPersistent* TControlScrollBar::GetOwner() const { return control_; }

// Visible merely permits the bar; it appears when the range exceeds the client size. A range of
// 200 in a client height of 200 needs no bar, 201 does.
bool TControlScrollBar::IsScrollBarVisible() const {
  if (!visible_) return false;
  TRect client = control_->GetClientRect();
  return range_ > (vertical_ ? client.Height() : client.Width());
}

// Limits the position before handing it to ScrollTo, which does no checking of its own. A range of
// 300 in a client height of 200 allows 0 to 100; a range that fits allows just 0.
void TControlScrollBar::SetPosition(Integer value) {
  TRect client = control_->GetClientRect();
  Integer limit = std::max<Integer>(range_ - (vertical_ ? client.Height() : client.Width()), 0);
  control_->ScrollTo(vertical_, std::clamp<Integer>(value, 0, limit));
}

// A range set by hand lasts while AutoScroll is off. With it on, the UpdateScrollBars call
// replaces the value at once with the extent of the children.
void TControlScrollBar::SetRange(Integer value) {
  range_ = std::max<Integer>(value, 0);
  control_->UpdateScrollBars();
}

void TControlScrollBar::SetVisible(bool value) {
  visible_ = value;
  control_->UpdateScrollBars();
}

// The two Qt scroll bars laid on the scroll box's edges.
class TScrollBoxBars : public QObject {
 public:
  explicit TScrollBoxBars(TScrollBox* box, QWidget* widget) : box_(box) {
    vert_ = new QScrollBar(Qt::Vertical, widget);
    horz_ = new QScrollBar(Qt::Horizontal, widget);
    for (QScrollBar* bar : {vert_, horz_}) {
      bar->hide();
      // Clicking a bar must not take the focus away from the child that has it.
      bar->setFocusPolicy(Qt::NoFocus);
      QObject::connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        GuardedCall(box_, [this, bar, value] { box_->ScrollTo(bar == vert_, value); });
      });
    }
    // The children keep their places right to left: the horizontal bar starts at the left as they do,
    // not turned round with the box's layout.
    horz_->setLayoutDirection(Qt::LeftToRight);
  }
  void Sync() {
    TRect client = box_->GetClientRect();
    QPoint origin = box_->host_->ClientOffset();
    auto place = [&](QScrollBar* bar, TControlScrollBar* info, bool vertical) {
      // Setting the range or value would otherwise emit valueChanged and call ScrollTo again in
      // the middle of the update.
      QSignalBlocker block(bar);
      bool visible = info->IsScrollBarVisible();
      Integer page = vertical ? client.Height() : client.Width();
      // Qt's maximum is the highest position, not the size of the content: a range of 300 with a
      // page of 200 gives 100.
      bar->setRange(0, std::max<Integer>(info->GetRange() - page, 0));
      bar->setPageStep(std::max<Integer>(page, 1));
      bar->setSingleStep(info->GetIncrement());
      bar->setValue(info->GetPosition());
      // Right to left the vertical bar stands at the left edge, as the system puts it there.
      if (vertical && box_->UseRightToLeftScrollBar())
        bar->setGeometry(origin.x() - kScrollBarSize, origin.y(), kScrollBarSize, client.Height());
      else if (vertical)
        bar->setGeometry(origin.x() + client.Width(), origin.y(), kScrollBarSize, client.Height());
      else
        bar->setGeometry(origin.x(), origin.y() + client.Height(), client.Width(), kScrollBarSize);
      bar->setVisible(visible);
      // Raised above the sibling widgets, as children added later would otherwise cover it.
      if (visible) bar->raise();
    };
    place(vert_, box_->vert_.get(), true);
    place(horz_, box_->horz_.get(), false);
  }

 private:
  TScrollBox* box_;
  QScrollBar* vert_;
  QScrollBar* horz_;
};

void TScrollBox::Published(TPropBuilder<TScrollBox>& p) {
  p.Bool(u"AutoScroll", &TScrollBox::GetAutoScroll, &TScrollBox::SetAutoScroll).Default(true);
  p.Enum(u"BorderStyle", BorderStyleType(), &TScrollBox::GetBorderStyle, &TScrollBox::SetBorderStyle)
      .Default(bsSingle);
  p.Object(u"HorzScrollBar", &TScrollBox::GetHorzScrollBar, &TScrollBox::SetHorzScrollBar);
  p.Object(u"VertScrollBar", &TScrollBox::GetVertScrollBar, &TScrollBox::SetVertScrollBar);
  p.Bool(u"TabStop", &TScrollBox::GetTabStop, &TScrollBox::SetTabStop).Default(false);
}

TScrollBox::TScrollBox(TComponent* owner)
    : TScrollingWinControl(owner),
      horz_(std::make_unique<TControlScrollBar>(this, false)),
      vert_(std::make_unique<TControlScrollBar>(this, true)) {
  controlStyle_ = {csCaptureMouse, csClickEvents, csAcceptsControls, csSetCaption, csDoubleClicks};
  width_ = 185;
  height_ = 41;
  color_ = clBtnFace;
  brush_->SetColor(color_);
  SetAutoScroll(true);
}

TScrollBox::~TScrollBox() {
  // The window goes first, while horz_, vert_ and bars_ still exist for any message its
  // destruction sends through Dispatch.
  DestroyHandle();
  bars_.reset();
}

// Copies the settings but not the position, and writes the fields directly so that the bars are
// updated once and not after each field.
void TScrollBox::SetHorzScrollBar(TControlScrollBar* value) {
  horz_->increment_ = value->increment_;
  horz_->visible_ = value->visible_;
  horz_->range_ = value->range_;
  UpdateScrollBars();
}

void TScrollBox::SetVertScrollBar(TControlScrollBar* value) {
  vert_->increment_ = value->increment_;
  vert_->visible_ = value->visible_;
  vert_->range_ = value->range_;
  UpdateScrollBars();
}

void TScrollBox::SetBorderStyle(TBorderStyle value) {
  if (borderStyle_ == value) return;
  borderStyle_ = value == bsSingle ? bsSingle : bsNone;
  if (HandleAllocated()) RecreateWnd();
  Realign();
}

void TScrollBox::CreateParams(TCreateParams& params) {
  TScrollingWinControl::CreateParams(params);
  if (borderStyle_ == bsSingle) params.ExStyle |= WS_EX_CLIENTEDGE;
}

// Runs for each new Qt widget, so a recreated window gets fresh bars that replace the former set.
void TScrollBox::InitQtWidget(QWidget* widget) {
  TScrollingWinControl::InitQtWidget(widget);
  bars_ = std::make_unique<TScrollBoxBars>(this, widget);
  UpdateScrollBars();
}

void TScrollBox::Dispatch(TMessage& message) {
  TScrollingWinControl::Dispatch(message);
  if (message.Msg == CM_BIDIMODECHANGED) {
    // The vertical bar changes sides; the client area with the children followed it already.
    UpdateScrollBars();
    return;
  }
  if (message.Msg != WM_NCCALCSIZE) return;
  // The bars take their room from the client area, as the system's do.
  TRect& r = reinterpret_cast<TWMNCCalcSize&>(message).CalcSize_Params->rgrc[0];
  // The vertical bar is decided first, so the horizontal test sees the width it leaves. A range of
  // 180 fits a width of 185, but not the 168 that remain beside a vertical bar, and then both bars
  // appear.
  if (vert_->visible_ && vert_->range_ > r.Height()) TakeVertScrollBarRoom(r, kScrollBarSize);
  if (horz_->visible_ && horz_->range_ > r.Width()) r.Bottom = std::max(r.Top, r.Bottom - kScrollBarSize);
}

// Aligning may have moved or resized children, which changes the range, so the bars are updated
// afterwards.
void TScrollBox::AlignControls(TControl* control, TRect& rect) {
  TScrollingWinControl::AlignControls(control, rect);
  UpdateScrollBars();
}

// Recomputes ranges, pulls positions back into them and then refreshes the Qt bars once. updating_
// stops a nested call, which scrolling the children could bring about, and also holds back the
// Sync in ScrollTo.
void TScrollBox::UpdateScrollBars() {
  if (updating_) return;
  updating_ = true;
  if (GetAutoScroll()) {
    Integer right = 0, bottom = 0;
    for (Integer i = 0; i < GetControlCount(); ++i) {
      TControl* c = GetControl(i);
      // A client-aligned child fills whatever area there is, so counting it would keep the range
      // from shrinking with the box.
      if (!c->GetVisible() || c->GetAlign() == alClient) continue;
      // Children's coordinates already include the scrolling, so the position is added back to get
      // the unscrolled extent. A child now at Left 50, 100 wide, with position 30 reaches to 180.
      right = std::max(right, c->GetLeft() + c->GetWidth() + horz_->position_);
      bottom = std::max(bottom, c->GetTop() + c->GetHeight() + vert_->position_);
    }
    horz_->range_ = right;
    vert_->range_ = bottom;
  }
  // A position beyond the new range comes back.
  TRect client = GetClientRect();
  Integer maxH = std::max<Integer>(horz_->range_ - client.Width(), 0);
  Integer maxV = std::max<Integer>(vert_->range_ - client.Height(), 0);
  // Without a visible bar the user would have no way to scroll back, so the position returns to 0.
  if (!horz_->IsScrollBarVisible()) maxH = 0;
  if (!vert_->IsScrollBarVisible()) maxV = 0;
  if (horz_->position_ > maxH) ScrollTo(false, maxH);
  if (vert_->position_ > maxV) ScrollTo(true, maxV);
  if (bars_ && host_) bars_->Sync();
  updating_ = false;
}

// Moves the children against the scroll direction: going from position 0 to 40 shifts them by -40.
// position_ and the children's places must change together, since UpdateScrollBars adds them up.
// The caller is responsible for a position within range.
void TScrollBox::ScrollTo(bool vertical, Integer position) {
  TControlScrollBar* bar = vertical ? vert_.get() : horz_.get();
  Integer delta = bar->position_ - position;
  if (delta == 0) return;
  bar->position_ = position;
  ScrollBy(vertical ? 0 : delta, vertical ? delta : 0);
  if (bars_ && host_ && !updating_) bars_->Sync();
}

// Scrolls just far enough to show a direct child; other controls are ignored.
void TScrollBox::ScrollInView(TControl* control) {
  if (!control || control->GetParent() != this) return;
  TRect client = GetClientRect();
  TRect r = control->GetBoundsRect();
  if (r.Left < 0)
    horz_->SetPosition(horz_->position_ + r.Left);
  else if (r.Right > client.Width())
    horz_->SetPosition(horz_->position_ + std::min<Integer>(r.Right - client.Width(), r.Left));
  r = control->GetBoundsRect();
  if (r.Top < 0)
    vert_->SetPosition(vert_->position_ + r.Top);
  else if (r.Bottom > client.Height())
    vert_->SetPosition(vert_->position_ + std::min<Integer>(r.Bottom - client.Height(), r.Top));
}

bool TScrollBox::DoMouseWheel(TShiftState shift, Integer wheelDelta, TPoint mousePos) {
  if (TScrollingWinControl::DoMouseWheel(shift, wheelDelta, mousePos)) return true;
  // Shift, or the lack of a vertical bar, sends the wheel to the horizontal one. If that bar is
  // not visible either, the answer is false and the wheel counts as unused.
  TControlScrollBar* bar =
      shift.Contains(ssShift) || !vert_->IsScrollBarVisible() ? horz_.get() : vert_.get();
  if (!bar->IsScrollBarVisible()) return false;
  // One wheel notch is 120 and moves three increments: with the default of 8, turning down by one
  // notch (-120) adds 24 to the position. SetPosition stops it at either end.
  bar->SetPosition(bar->position_ - wheelDelta / 120 * bar->increment_ * 3);
  return true;
}
