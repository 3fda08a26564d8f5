// Fonts, pens, brushes and the canvas over a device context; the graphic-format registry.
#include "platform/graphics/Graphics.h"

#include <QImage>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/graphics/Images.h"
#include "platform/graphics/private/DeviceContext.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/Strings.h"

// ---- type information ----

const TTypeInfo* TypeInfoFontStyles() {
  // The set description is given the address of the element description, so both are statics and
  // the element is built first. The names stand in the order of the enum values.
  static const TTypeInfo element =
      TTypeInfo::Enum(u"TFontStyle", {u"fsBold", u"fsItalic", u"fsUnderline", u"fsStrikeOut"});
  static const TTypeInfo set = TTypeInfo::Set(u"TFontStyles", &element);
  return &set;
}
const TTypeInfo* TypeInfoFontPitch() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TFontPitch", {u"fpDefault", u"fpVariable", u"fpFixed"});
  return &t;
}
const TTypeInfo* TypeInfoFontQuality() {
  static const TTypeInfo t =
      TTypeInfo::Enum(u"TFontQuality", {u"fqDefault", u"fqDraft", u"fqProof", u"fqNonAntialiased",
                                        u"fqAntialiased", u"fqClearType", u"fqClearTypeNatural"});
  return &t;
}
const TTypeInfo* TypeInfoPenStyle() {
  static const TTypeInfo t =
      TTypeInfo::Enum(u"TPenStyle", {u"psSolid", u"psDash", u"psDot", u"psDashDot", u"psDashDotDot",
                                     u"psClear", u"psInsideFrame", u"psUserStyle", u"psAlternate"});
  return &t;
}
const TTypeInfo* TypeInfoPenMode() {
  // Names follow the order of TPenMode, the same order that PenModeRop is indexed by; a new mode
  // has to take the same place in all three.
  static const TTypeInfo t = TTypeInfo::Enum(
      u"TPenMode", {u"pmBlack", u"pmWhite", u"pmNop", u"pmNot", u"pmCopy", u"pmNotCopy", u"pmMergePenNot",
                    u"pmMaskPenNot", u"pmMergeNotPen", u"pmMaskNotPen", u"pmMerge", u"pmNotMerge", u"pmMask",
                    u"pmNotMask", u"pmXor", u"pmNotXor"});
  return &t;
}
const TTypeInfo* TypeInfoBrushStyle() {
  static const TTypeInfo t =
      TTypeInfo::Enum(u"TBrushStyle", {u"bsSolid", u"bsClear", u"bsHorizontal", u"bsVertical", u"bsFDiagonal",
                                       u"bsBDiagonal", u"bsCross", u"bsDiagCross"});
  return &t;
}

// The count goes up before the handler runs, so a handler that asks for a handle already gets one
// for the new values. It starts at 1, which leaves 0 free to mean "never synchronised" in the
// caches that compare it.
void TGraphicsObject::Changed() {
  ++changes_;
  if (OnChange) OnChange(this);
}

// ---- TFont ----

namespace {

// Orders descriptions by their raw bytes, which is enough for a map key. Two descriptions are the
// same key only if every byte agrees, including those behind the end of the face name.
struct LogFontLess {
  bool operator()(const LOGFONTW& a, const LOGFONTW& b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
};

// One handle per font description, kept for the life of the program like the original's font cache.
HFONT SharedFontHandle(const LOGFONTW& lf) {
  static std::mutex m;
  // Kept to the end of the program: handles of it may be asked for while statics go.
  static auto* cache = new std::map<LOGFONTW, HFONT, LogFontLess>;
  // Held over both the lookup and the creation, so two threads asking for one new description end
  // up with the same handle.
  std::lock_guard lock(m);
  // A description not seen before is inserted with a null handle, and that null is what sends it
  // to the creation below.
  HFONT& h = (*cache)[lf];
  if (!h) {
    h = CreateFontIndirect(&lf);
    h->shared = true;
  }
  return h;
}

}  // namespace

// At the initial 96 pixels per inch a height of -11 is 8 points: 11 * 72 / 96 = 8.25, rounded to
// 8.
TFont::TFont()
    : name_(u"Tahoma"), height_(-11), color_(clWindowText), charset_(DEFAULT_CHARSET), pitch_(fpDefault) {}

// Unlike the pen and the brush, a font deletes no handle here: its handle belongs to the shared
// cache and other fonts may be using it.
TFont::~TFont() = default;

void TFont::Published(TPropBuilder<TFont>& p) {
  p.Int(u"Charset", &TFont::GetCharset, &TFont::SetCharset).Default(DEFAULT_CHARSET);
  p.IntIdent(u"Color", TypeInfoColor(), &TFont::GetColor, &TFont::SetColor).Default(clWindowText);
  p.Int(u"Height", &TFont::GetHeight, &TFont::SetHeight).NoDefault();
  p.Str(u"Name", &TFont::GetName, &TFont::SetName);
  p.Int(u"Orientation", &TFont::GetOrientation, &TFont::SetOrientation).Default(0);
  p.Enum(u"Pitch", TypeInfoFontPitch(), &TFont::GetPitch, &TFont::SetPitch).Default(fpDefault);
  // Size is worked out from Height, so storing it as well would keep the same value twice.
  p.Int(u"Size", &TFont::GetSize, &TFont::SetSize).Stored(false);
  p.Set(u"Style", TypeInfoFontStyles(), &TFont::GetStyle, &TFont::SetStyle).Default(TFontStyles());
  p.Enum(u"Quality", TypeInfoFontQuality(), &TFont::GetQuality, &TFont::SetQuality).Default(fqDefault);
}

void TFont::Assign(TPersistent* source) {
  // The target keeps its own resolution. A font of height -11 at 96 is 8 points and becomes -16 at
  // 144. With equal resolutions the height is copied as it is, since the way through points can
  // lose a pixel: -10 is 7.5 points and would not come back as -10. A null source fails the cast
  // and goes to the base class.
  if (auto* f = dynamic_cast<TFont*>(source)) {
    name_ = f->name_;
    // The size in points is what carries across resolutions.
    height_ = pixelsPerInch_ == f->pixelsPerInch_ ? f->height_ : -MulDiv(f->GetSize(), pixelsPerInch_, 72);
    style_ = f->style_;
    color_ = f->color_;
    charset_ = f->charset_;
    pitch_ = f->pitch_;
    orientation_ = f->orientation_;
    quality_ = f->quality_;
    // One notification for the whole copy, sent even if no value differed.
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

// The sign is turned round: a character height gives a positive size, a cell height a negative
// one. At 96 pixels per inch, height 16 reads as size -12, and SetSize(-12) leads back to 16.
Integer TFont::GetSize() const {
  if (height_ < 0) return MulDiv(-height_, 72, pixelsPerInch_);
  return -MulDiv(height_, 72, pixelsPerInch_);
}

void TFont::SetSize(Integer size) { SetHeight(-MulDiv(size, pixelsPerInch_, 72)); }

void TFont::SetName(const String& name) {
  // An empty name is ignored and the old one stays. Leaving early on an equal value, here and in
  // the other setters, spares a new change count and with it a needless reselection in the canvas.
  if (name.empty() || name == name_) return;
  name_ = name;
  Changed();
}
void TFont::SetHeight(Integer height) {
  if (height == height_) return;
  height_ = height;
  Changed();
}
void TFont::SetStyle(TFontStyles style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}
void TFont::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Changed();
}
void TFont::SetCharset(TFontCharset charset) {
  if (charset == charset_) return;
  charset_ = charset;
  Changed();
}
void TFont::SetPitch(TFontPitch pitch) {
  if (pitch == pitch_) return;
  pitch_ = pitch;
  Changed();
}
void TFont::SetOrientation(Integer orientation) {
  if (orientation == orientation_) return;
  orientation_ = orientation;
  Changed();
}
void TFont::SetQuality(TFontQuality quality) {
  if (quality == quality_) return;
  quality_ = quality;
  Changed();
}

// Colour is not part of the description, so fonts that differ only in colour share one handle. The
// canvas therefore has to follow the text colour separately.
LOGFONTW TFont::GetLogFont() const {
  LOGFONTW lf;
  lf.lfHeight = height_;
  lf.lfEscapement = orientation_;
  lf.lfOrientation = orientation_;
  lf.lfWeight = style_.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = style_.Contains(fsItalic);
  lf.lfUnderline = style_.Contains(fsUnderline);
  lf.lfStrikeOut = style_.Contains(fsStrikeOut);
  lf.lfCharSet = charset_;
  // Indexed by TFontQuality, so the order must match the enum. Both ClearType values map to the
  // same GDI quality.
  static const Byte qualities[] = {DEFAULT_QUALITY,        DRAFT_QUALITY,       PROOF_QUALITY,
                                   NONANTIALIASED_QUALITY, ANTIALIASED_QUALITY, CLEARTYPE_QUALITY,
                                   CLEARTYPE_QUALITY};
  lf.lfQuality = qualities[quality_];
  lf.lfPitchAndFamily = pitch_ == fpFixed      ? FIXED_PITCH
                        : pitch_ == fpVariable ? VARIABLE_PITCH
                                               : DEFAULT_PITCH;
  // LF_FACESIZE is 32, so at most 31 characters are copied and the last element is left for the
  // terminator.
  const size_t n = std::min<size_t>(name_.size(), LF_FACESIZE - 1);
  std::copy_n(name_.begin(), n, lf.lfFaceName);
  return lf;
}

// The slow path of GetHandle. Storing the change count with the handle lets later calls return it
// without building a description or taking the cache lock until a property changes.
HFONT TFont::MakeHandle() const {
  handle_ = SharedFontHandle(GetLogFont());
  handleChanges_ = GetChangeCount();
  return handle_;
}

// Only the description is taken over, not the handle itself: Changed makes the cached handle
// stale, and the next GetHandle asks the shared cache. Colour and quality keep their values.
void TFont::SetHandle(HFONT handle) {
  LOGFONTW lf;
  // A null handle, or one that does not yield a whole LOGFONTW, leaves the font untouched and
  // sends no notification.
  if (!handle || GetObject(handle, sizeof lf, &lf) != sizeof lf) return;
  name_ = String(lf.lfFaceName, std::char_traits<Char>::length(lf.lfFaceName));
  height_ = lf.lfHeight;
  orientation_ = lf.lfEscapement;
  style_ = TFontStyles();
  // Style knows only bold or not bold, so a weight of 600 is read as bold and GetLogFont gives it
  // back as 700.
  if (lf.lfWeight >= FW_SEMIBOLD) style_.Include(fsBold);
  if (lf.lfItalic) style_.Include(fsItalic);
  if (lf.lfUnderline) style_.Include(fsUnderline);
  if (lf.lfStrikeOut) style_.Include(fsStrikeOut);
  charset_ = lf.lfCharSet;
  // The low two bits hold the pitch; the bits above them hold the font family, which is dropped.
  const Byte pitch = lf.lfPitchAndFamily & 3;
  pitch_ = pitch == FIXED_PITCH ? fpFixed : pitch == VARIABLE_PITCH ? fpVariable : fpDefault;
  Changed();
}

// ---- TPen ----

namespace {
// Indexed by TPenMode, so the entries must keep the order of that enum.
constexpr Integer PenModeRop[] = {R2_BLACK,       R2_WHITE,      R2_NOP,         R2_NOT,
                                  R2_COPYPEN,     R2_NOTCOPYPEN, R2_MERGEPENNOT, R2_MASKPENNOT,
                                  R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN,    R2_NOTMERGEPEN,
                                  R2_MASKPEN,     R2_NOTMASKPEN, R2_XORPEN,      R2_NOTXORPEN};
// Indexed by TPenStyle. The last two styles have no counterpart of their own here: psUserStyle is
// drawn solid and psAlternate dotted.
constexpr UINT PenStyleGdi[] = {PS_SOLID, PS_DASH,        PS_DOT,   PS_DASHDOT, PS_DASHDOTDOT,
                                PS_NULL,  PS_INSIDEFRAME, PS_SOLID, PS_DOT};
}  // namespace

TPen::TPen() = default;
TPen::~TPen() {
  if (handle_) DeleteObject(handle_);
}

void TPen::Published(TPropBuilder<TPen>& p) {
  p.IntIdent(u"Color", TypeInfoColor(), &TPen::GetColor, &TPen::SetColor).Default(clBlack);
  p.Enum(u"Mode", TypeInfoPenMode(), &TPen::GetMode, &TPen::SetMode).Default(pmCopy);
  p.Enum(u"Style", TypeInfoPenStyle(), &TPen::GetStyle, &TPen::SetStyle).Default(psSolid);
  p.Int(u"Width", &TPen::GetWidth, &TPen::SetWidth).Default(1);
}

// The handle is not copied. Each pen creates and deletes its own, so sharing it would delete it
// twice.
void TPen::Assign(TPersistent* source) {
  if (auto* p = dynamic_cast<TPen*>(source)) {
    color_ = p->color_;
    width_ = p->width_;
    style_ = p->style_;
    mode_ = p->mode_;
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

void TPen::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Changed();
}
void TPen::SetWidth(Integer width) {
  // Negative widths are ignored, while 0 is accepted and passed on to CreatePen.
  if (width < 0 || width == width_) return;
  width_ = width;
  Changed();
}
void TPen::SetStyle(TPenStyle style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}
void TPen::SetMode(TPenMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  Changed();
}

HPEN TPen::GetHandle() const {
  const TColorRef rgb = ColorToRGB(color_);
  // The resolved colour is compared besides the change count because a system colour can come to
  // mean another RGB value without a call to any setter.
  if (!handle_ || handleFor_ != GetChangeCount() || handleRgb_ != rgb) {
    if (handle_) DeleteObject(handle_);
    handle_ = CreatePen(static_cast<Integer>(PenStyleGdi[style_]), width_, rgb);
    handleFor_ = GetChangeCount();
    handleRgb_ = rgb;
  }
  return handle_;
}

// ---- TBrush ----

TBrush::TBrush() = default;
// Only the brush handle is owned; the pattern bitmap stays with the caller.
TBrush::~TBrush() {
  if (handle_) DeleteObject(handle_);
}

void TBrush::Published(TPropBuilder<TBrush>& p) {
  p.IntIdent(u"Color", TypeInfoColor(), &TBrush::GetColor, &TBrush::SetColor).Default(clWhite);
  p.Enum(u"Style", TypeInfoBrushStyle(), &TBrush::GetStyle, &TBrush::SetStyle).Default(bsSolid);
}

void TBrush::Assign(TPersistent* source) {
  if (auto* b = dynamic_cast<TBrush*>(source)) {
    color_ = b->color_;
    style_ = b->style_;
    // Only the pointer is copied, so the bitmap must outlive both brushes.
    bitmap_ = b->bitmap_;
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

void TBrush::SetColor(TColor color) {
  // Setting a colour turns a clear brush solid. That has to happen for the colour it already has
  // too, hence the test of the style before leaving early.
  if (color == color_ && style_ != bsClear) return;
  color_ = color;
  if (style_ == bsClear) style_ = bsSolid;
  Changed();
}
void TBrush::SetStyle(TBrushStyle style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}
// There is no test for an equal pointer: setting the same bitmap again counts as a change and has
// the pattern brush made anew from it.
void TBrush::SetBitmap(TBitmap* bitmap) {
  bitmap_ = bitmap;
  Changed();
}

HBRUSH TBrush::GetHandle() const {
  const TColorRef rgb = ColorToRGB(color_);
  if (!handle_ || handleFor_ != GetChangeCount() || handleRgb_ != rgb) {
    if (handle_) DeleteObject(handle_);
    handleRgb_ = rgb;
    // A bitmap with content wins over both style and colour. An empty one is passed over and the
    // brush falls back to them.
    if (bitmap_ && !bitmap_->GetEmpty()) {
      handle_ = CreatePatternBrush(bitmap_->GetHandle());
    } else {
      // Starts as solid and is altered for the other styles. Hatch numbers count from
      // bsHorizontal: bsCross is 6 and bsHorizontal 2, which gives 4, the value of HS_CROSS. This
      // relies on the hatched styles standing last in the enum, in GDI's order.
      LOGBRUSH lb{BS_SOLID, rgb, 0};
      if (style_ == bsClear)
        lb.lbStyle = BS_NULL;
      else if (style_ >= bsHorizontal)
        lb = LOGBRUSH{BS_HATCHED, rgb, style_ - bsHorizontal};
      handle_ = CreateBrushIndirect(&lb);
    }
    handleFor_ = GetChangeCount();
  }
  return handle_;
}

// ---- TCanvas ----

struct TCanvasLock {
  // Recursive, so a thread that holds the canvas may lock it again, as long as each lock gets its
  // own unlock.
  std::recursive_mutex mutex;
};

UINT TextFormatToFlags(TTextFormat f) {
  // Indexed by TTextFormats from tfBottom to tfComposited, one entry for each value. tfComposited
  // adds no flag, so its entry is 0.
  static constexpr UINT flags[] = {
      DT_BOTTOM,       DT_CALCRECT,      DT_CENTER,        DT_EDITCONTROL,
      DT_END_ELLIPSIS, DT_PATH_ELLIPSIS, DT_EXPANDTABS,    DT_EXTERNALLEADING,
      DT_LEFT,         DT_MODIFYSTRING,  DT_NOCLIP,        DT_NOPREFIX,
      DT_RIGHT,        DT_RTLREADING,    DT_SINGLELINE,    DT_TOP,
      DT_VCENTER,      DT_WORDBREAK,     DT_HIDEPREFIX,    DT_NOFULLWIDTHCHARBREAK,
      DT_PREFIXONLY,   DT_TABSTOP,       DT_WORD_ELLIPSIS, 0};
  UINT result = 0;
  for (int i = tfBottom; i <= tfComposited; ++i)
    if (f.Contains(static_cast<TTextFormats>(i))) result |= flags[i];
  return result;
}

TCanvas::TCanvas()
    : font_(std::make_unique<TFont>()),
      pen_(std::make_unique<TPen>()),
      brush_(std::make_unique<TBrush>()),
      lock_(std::make_unique<TCanvasLock>()) {}

TCanvas::~TCanvas() = default;

// Drawing and measuring methods fetch the context here, which is what brings pending font, pen and
// brush changes into it before use. A derived canvas supplies its context in CreateHandle; the
// base version does nothing, so a canvas without a context raises the exception.
HDC TCanvas::GetHandle() {
  if (!dc_) CreateHandle();
  if (!dc_) throw EInvalidOperation(u"Canvas does not allow drawing");
  RequiredState();
  return dc_;
}

void TCanvas::SetHandle(HDC dc) {
  dc_ = dc;
  // Change counts start at 1, so 0 matches none of them and the new context gets all three tools
  // on next use.
  fontSynced_ = penSynced_ = brushSynced_ = 0;
}

void TCanvas::DropHandle() { SetHandle(nullptr); }

void TCanvas::RequiredState() {
  if (!dc_) return;
  const TColorRef fontRgb = ColorToRGB(font_->GetColor());
  // Also looks at the font really selected in the context, so a font selected there past the
  // canvas is replaced again. Pen and brush are compared only by change count and resolved colour.
  if (fontSynced_ != font_->GetChangeCount() || dc_->st.fontHandle != font_->GetHandle() ||
      fontRgb_ != fontRgb) {
    SelectObject(dc_, font_->GetHandle());
    SetTextColor(dc_, fontRgb);
    fontSynced_ = font_->GetChangeCount();
    fontRgb_ = fontRgb;
  }
  const TColorRef penRgb = ColorToRGB(pen_->GetColor());
  if (penSynced_ != pen_->GetChangeCount() || penRgb_ != penRgb) {
    SelectObject(dc_, pen_->GetHandle());
    // The pen mode is a state of the context, not of the pen handle, so it is set along with
    // selecting the pen.
    SetROP2(dc_, PenModeRop[pen_->GetMode()]);
    penSynced_ = pen_->GetChangeCount();
    penRgb_ = penRgb;
  }
  const TColorRef brushRgb = ColorToRGB(brush_->GetColor());
  if (brushSynced_ != brush_->GetChangeCount() || brushRgb_ != brushRgb) {
    SelectObject(dc_, brush_->GetHandle());
    // A solid brush gives text an opaque background in its colour; the other styles leave the
    // background transparent and set the complement as background colour. For 0x0000FF that is
    // 0xFFFF00, the mask clearing the top byte that the inversion fills.
    if (brush_->GetStyle() == bsSolid) {
      SetBkColor(dc_, brushRgb);
      SetBkMode(dc_, OPAQUE);
    } else {
      SetBkColor(dc_, ~brushRgb & 0xFFFFFF);
      SetBkMode(dc_, TRANSPARENT);
    }
    brushSynced_ = brush_->GetChangeCount();
    brushRgb_ = brushRgb;
  }
}

// The context itself is not touched here; the tools are selected again when GetHandle is next
// called.
void TCanvas::Refresh() { fontSynced_ = penSynced_ = brushSynced_ = 0; }

// Called before the drawing methods fetch the context, so an OnChanging handler can still alter
// the font, pen, brush or context for the drawing about to happen.
void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

TPoint TCanvas::GetPenPos() {
  TPoint p;
  GetCurrentPositionEx(GetHandle(), &p);
  return p;
}

TRect TCanvas::GetClipRect() {
  TRect r;
  GetClipBox(GetHandle(), &r);
  return r;
}

TColor TCanvas::GetPixel(Integer x, Integer y) {
  const COLORREF c = ::GetPixel(GetHandle(), x, y);
  // CLR_INVALID, as for a point outside the clip region, becomes clNone so that callers don't take
  // it for a colour.
  return c == CLR_INVALID ? clNone : static_cast<TColor>(c);
}

void TCanvas::SetPixel(Integer x, Integer y, TColor color) {
  Changing();
  ::SetPixel(GetHandle(), x, y, ColorToRGB(color));
  Changed();
}

// The first two points span the rectangle of the ellipse; the third and fourth set the radials
// where the arc starts and ends. Chord and Pie read their points the same way.
void TCanvas::Arc(Integer x1, Integer y1, Integer x2, Integer y2, Integer x3, Integer y3, Integer x4,
                  Integer y4) {
  Changing();
  ::Arc(GetHandle(), x1, y1, x2, y2, x3, y3, x4, y4);
  Changed();
}
void TCanvas::Chord(Integer x1, Integer y1, Integer x2, Integer y2, Integer x3, Integer y3, Integer x4,
                    Integer y4) {
  Changing();
  ::Chord(GetHandle(), x1, y1, x2, y2, x3, y3, x4, y4);
  Changed();
}
void TCanvas::Pie(Integer x1, Integer y1, Integer x2, Integer y2, Integer x3, Integer y3, Integer x4,
                  Integer y4) {
  Changing();
  ::Pie(GetHandle(), x1, y1, x2, y2, x3, y3, x4, y4);
  Changed();
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source) {
  if (!canvas) return;
  Changing();
  // The source context is fetched first, so a canvas that makes its context on demand has one
  // before the copy. Differing rectangle sizes stretch the image, and the copy mode is that of the
  // target canvas.
  HDC src = canvas->GetHandle();
  ::StretchBlt(GetHandle(), dest.Left, dest.Top, dest.Width(), dest.Height(), src, source.Left, source.Top,
               source.Width(), source.Height(), copyMode_);
  Changed();
}

void TCanvas::Draw(Integer x, Integer y, TGraphic* graphic) {
  if (!graphic || graphic->GetEmpty()) return;
  Changing();
  // Called for its effect: the context exists and the tools are selected before the graphic
  // paints, and a canvas that cannot draw raises its exception here.
  GetHandle();
  graphic->Draw(this, Bounds(x, y, graphic->GetWidth(), graphic->GetHeight()));
  Changed();
}

void TCanvas::Draw(Integer x, Integer y, TGraphic* graphic, Byte opacity) {
  // Opacity is not looked at here, so an opacity of 0 still sends both notifications.
  if (!graphic || graphic->GetEmpty()) return;
  Changing();
  GetHandle();
  graphic->DrawTransparent(this, Bounds(x, y, graphic->GetWidth(), graphic->GetHeight()), opacity);
  Changed();
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic* graphic) {
  if (!graphic || graphic->GetEmpty()) return;
  Changing();
  GetHandle();
  graphic->Draw(this, rect);
  Changed();
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic* graphic, Byte opacity) {
  if (!graphic || graphic->GetEmpty()) return;
  Changing();
  GetHandle();
  graphic->DrawTransparent(this, rect, opacity);
  Changed();
}

void TCanvas::DrawFocusRect(const TRect& rect) {
  Changing();
  ::DrawFocusRect(GetHandle(), &rect);
  Changed();
}

void TCanvas::Ellipse(Integer x1, Integer y1, Integer x2, Integer y2) {
  Changing();
  ::Ellipse(GetHandle(), x1, y1, x2, y2);
  Changed();
}

void TCanvas::FillRect(const TRect& rect) {
  Changing();
  HDC dc = GetHandle();
  ::FillRect(dc, &rect, brush_->GetHandle());
  Changed();
}

void TCanvas::FillSolidRects(const std::vector<TSolidRect>& rects) {
  // An empty list returns before the notifications, so nothing is reported as changed.
  if (rects.empty()) return;
  Changing();
  ::FillSolidRects(GetHandle(), rects.data(), rects.size());
  Changed();
}

// The frame is drawn with the brush; the pen plays no part.
void TCanvas::FrameRect(const TRect& rect) {
  Changing();
  HDC dc = GetHandle();
  ::FrameRect(dc, &rect, brush_->GetHandle());
  Changed();
}

void TCanvas::FillGradient(const TRect& rect, TColor from, TColor to, bool vertical) {
  Changing();
  GradientFillRect(GetHandle(), rect, ColorToRGB(from), ColorToRGB(to), vertical);
  Changed();
}

void TCanvas::LineTo(Integer x, Integer y) {
  Changing();
  ::LineTo(GetHandle(), x, y);
  Changed();
}

// Moving the pen paints nothing, so no change is notified.
void TCanvas::MoveTo(Integer x, Integer y) { ::MoveToEx(GetHandle(), x, y, nullptr); }

void TCanvas::Polygon(const std::vector<TPoint>& points) {
  Polygon(points.data(), static_cast<Integer>(points.size()));
}
void TCanvas::Polygon(const TPoint* points, Integer count) {
  Changing();
  ::Polygon(GetHandle(), points, count);
  Changed();
}
void TCanvas::Polyline(const std::vector<TPoint>& points) {
  Polyline(points.data(), static_cast<Integer>(points.size()));
}
void TCanvas::Polyline(const TPoint* points, Integer count) {
  Changing();
  ::Polyline(GetHandle(), points, count);
  Changed();
}

// GDI wants all points in one array and a length for each line: lines of 3 and 2 points become 5
// points with the counts 3 and 2.
void TCanvas::PolyPolyline(const std::vector<std::vector<TPoint>>& lines) {
  std::vector<TPoint> all;
  std::vector<DWORD> counts;
  for (const auto& line : lines) {
    all.insert(all.end(), line.begin(), line.end());
    counts.push_back(static_cast<DWORD>(line.size()));
  }
  Changing();
  ::PolyPolyline(GetHandle(), all.data(), counts.data(), static_cast<Integer>(counts.size()));
  Changed();
}

void TCanvas::Rectangle(Integer x1, Integer y1, Integer x2, Integer y2) {
  Changing();
  ::Rectangle(GetHandle(), x1, y1, x2, y2);
  Changed();
}

void TCanvas::RoundRect(Integer x1, Integer y1, Integer x2, Integer y2, Integer x3, Integer y3) {
  Changing();
  ::RoundRect(GetHandle(), x1, y1, x2, y2, x3, y3);
  Changed();
}

TSize TCanvas::TextExtent(const String& text) {
  TSize size;
  GetTextExtentPoint32(GetHandle(), text.data(), static_cast<Integer>(text.size()), &size);
  return size;
}

void TCanvas::TextOut(Integer x, Integer y, const String& text) {
  Changing();
  HDC dc = GetHandle();
  ::ExtTextOut(dc, x, y, textFlags_, nullptr, text.data(), static_cast<UINT>(text.size()), nullptr);
  // Leaves the pen at the right end of the text, so a following LineTo starts there: text 40 wide
  // put out at x = 10 leaves it at 50.
  MoveTo(x + TextWidth(text), y);
  Changed();
}

void TCanvas::TextRect(const TRect& rect, Integer x, Integer y, const String& text) {
  Changing();
  HDC dc = GetHandle();
  UINT options = ETO_CLIPPED | textFlags_;
  // Hatched brushes fill the rectangle as well, in the background colour that RequiredState has
  // set for them.
  if (brush_->GetStyle() != bsClear) options |= ETO_OPAQUE;
  ::ExtTextOut(dc, x, y, options, &rect, text.data(), static_cast<UINT>(text.size()), nullptr);
  Changed();
}

Integer TCanvas::TextRect(TRect& rect, String& text, TTextFormat format) {
  UINT flags = TextFormatToFlags(format);
  if (format.Contains(tfModifyString)) flags &= ~DT_MODIFYSTRING;
  Changing();
  HDC dc = GetHandle();
  // RequiredState sets the background mode only when the brush has changed, so a mode set directly
  // on the context in between is put right here.
  if (brush_->GetStyle() == bsClear) SetBkMode(dc, TRANSPARENT);
  const Integer result =
      ::DrawTextEx(dc, text.data(), static_cast<Integer>(text.size()), &rect, flags, nullptr);
  Changed();
  return result;
}

void TCanvas::Lock() {
  lock_->mutex.lock();
  // The count is changed only while the mutex is held, which is why Unlock lowers it before
  // letting go.
  ++lockCount_;
}

void TCanvas::Unlock() {
  --lockCount_;
  lock_->mutex.unlock();
}

bool TCanvas::TryLock() {
  // Returns false at once if another thread holds the canvas. After true the caller owes an
  // Unlock.
  if (!lock_->mutex.try_lock()) return false;
  ++lockCount_;
  return true;
}

// ---- TGraphic and the registry ----

void TGraphic::SetTransparent(bool value) {
  if (value == transparent_) return;
  transparent_ = value;
  Changed();
}

// Setting the flag goes through Changed and so notifies OnChange; clearing it is silent.
void TGraphic::SetModified(bool value) {
  if (value)
    Changed();
  else
    modified_ = false;
}

void TGraphic::Changed() {
  modified_ = true;
  if (OnChange) OnChange(this);
}

void TGraphic::LoadFromFile(const String& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TGraphic::SaveToFile(const String& fileName) {
  TFileStream stream(fileName, fmCreate);
  SaveToStream(&stream);
}

void TGraphic::DrawTransparent(TCanvas* canvas, const TRect& rect, Byte opacity) {
  if (opacity == 0) return;
  // Through an intermediate bitmap blended at the opacity.
  TBitmap buffer(rect.Width(), rect.Height());
  HDC dc = canvas->GetHandle();
  // The background is copied in first and the graphic painted over it. Where the graphic paints
  // nothing the buffer equals the canvas, so blending it back leaves those pixels as they were.
  BitBlt(buffer.GetCanvas()->GetHandle(), 0, 0, rect.Width(), rect.Height(), dc, rect.Left, rect.Top,
         SRCCOPY);
  Draw(buffer.GetCanvas(), TRect(0, 0, rect.Width(), rect.Height()));
  // One opacity for the whole rectangle, with no alpha taken from the pixels. Opacity 128 over a
  // background value of 100 and a painted value of 200 gives about 150.
  BLENDFUNCTION bf{AC_SRC_OVER, 0, opacity, 0};
  AlphaBlend(dc, rect.Left, rect.Top, rect.Width(), rect.Height(), buffer.GetCanvas()->GetHandle(), 0, 0,
             rect.Width(), rect.Height(), bf);
}

namespace {

// Extensions are kept in lower case without the dot and occur once each. The order of the list
// matters: lookups by class return the first match.
struct FileFormat {
  String extension;
  String description;
  TGraphicClass graphicClass;
};

// Built on first use, so formats can be registered while other statics are still being set up.
// Callers hold FormatsMutex for as long as they use the list.
std::vector<FileFormat>& Formats() {
  static std::vector<FileFormat> formats;
  return formats;
}

std::mutex& FormatsMutex() {
  static std::mutex m;
  return m;
}

// Takes off a single leading dot, so ".bmp" and "bmp" are the same extension.
String WithoutDot(const String& ext) { return !ext.empty() && ext[0] == u'.' ? ext.substr(1) : ext; }

}  // namespace

void RegisterFileFormat(const String& extension, const String& description, TGraphicClass graphicClass) {
  std::lock_guard lock(FormatsMutex());
  const String ext = LowerCase(WithoutDot(extension));
  for (FileFormat& f : Formats()) {
    if (f.extension == ext) {
      // Registering an extension again replaces its entry in place, so it keeps its position in
      // the list.
      f = FileFormat{ext, description, graphicClass};
      return;
    }
  }
  Formats().push_back(FileFormat{ext, description, graphicClass});
}

// Removes every extension of exactly this class; formats of its descendants stay.
void UnregisterGraphicClass(TGraphicClass graphicClass) {
  std::lock_guard lock(FormatsMutex());
  auto& v = Formats();
  v.erase(
      std::remove_if(v.begin(), v.end(), [&](const FileFormat& f) { return f.graphicClass == graphicClass; }),
      v.end());
}

TGraphicClass GraphicClassOfExtension(const String& extension) {
  // Has to come before the lock: registering a format takes the same mutex, which is not
  // recursive.
  RegisterBuiltInGraphicFormats();
  std::lock_guard lock(FormatsMutex());
  const String ext = LowerCase(WithoutDot(extension));
  for (const FileFormat& f : Formats())
    if (f.extension == ext) return f.graphicClass;
  return nullptr;
}

String GraphicExtension(TGraphicClass graphicClass) {
  RegisterBuiltInGraphicFormats();
  std::lock_guard lock(FormatsMutex());
  // An exact match goes first, even if a descendant was registered earlier. Only then does the
  // second pass accept a descendant, which is how an abstract base class gets an extension.
  for (const FileFormat& f : Formats())
    if (f.graphicClass == graphicClass) return f.extension;
  for (const FileFormat& f : Formats())
    if (graphicClass && f.graphicClass->InheritsFrom(graphicClass)) return f.extension;
  return String();
}

String GraphicFileMask(TGraphicClass graphicClass) {
  RegisterBuiltInGraphicFormats();
  std::lock_guard lock(FormatsMutex());
  String mask;
  for (const FileFormat& f : Formats()) {
    // A null class means no restriction and takes in every format.
    if (graphicClass && !f.graphicClass->InheritsFrom(graphicClass)) continue;
    if (!mask.empty()) mask += u';';
    mask += u"*." + f.extension;
  }
  return mask;
}

String GraphicFilter(TGraphicClass graphicClass) {
  // Fetched before the lock because GraphicFileMask takes the mutex itself. That call also
  // registers the built-in formats, so it is not repeated here.
  const String all = GraphicFileMask(graphicClass);
  std::lock_guard lock(FormatsMutex());
  String filters;
  Integer count = 0;
  for (const FileFormat& f : Formats()) {
    if (graphicClass && !f.graphicClass->InheritsFrom(graphicClass)) continue;
    // Each entry starts with a bar, so the entries can be joined straight onto the "All" entry.
    filters += u"|" + f.description + u" (*." + f.extension + u")|*." + f.extension;
    ++count;
  }
  if (count > 1) return u"All (" + all + u")|" + all + filters;
  // A single format needs no "All" entry, only its leading bar removed: "|Bitmaps (*.bmp)|*.bmp"
  // loses its first character. With no format the result is an empty string.
  return filters.empty() ? String() : filters.substr(1);
}
