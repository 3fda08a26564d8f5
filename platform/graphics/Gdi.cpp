// The device-context layer over QPainter: contexts, GDI objects, state, coordinate mapping,
// clipping, shapes and blits, with GDI's pixel rules (end pixels, frame insets).
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "platform/graphics/private/DeviceContext.h"

namespace {

// Drawing calls ask gdi::Painter for a QPainter whose clip and hints match the context, set its
// transform, pen and brush, then paint; a context with a recorder paints nothing and passes shapes
// to that. State lives in dc->st, which SaveDC stacks and RestoreDC brings back, and changes to
// clip, hints or mapping mark the painter stale so that gdi::Painter sets it up again. Handles are
// counted in selectCount, so an object deleted while selected lives until the last context lets
// go. A bitmap has at most one open painter, reached through paintingDc, which must end before its
// pixels are read or freed.
TGdiPen* MakeStockPen(UINT style, COLORREF color) {
  auto* p = new TGdiPen;
  p->lp = LOGPEN{style, {0, 0}, color};
  p->stock = true;
  return p;
}

// The stock flag makes DeleteObject refuse the brush, so it can be handed out again and again.
TGdiBrush* MakeStockBrush(UINT style, COLORREF color) {
  auto* b = new TGdiBrush;
  b->lb = LOGBRUSH{style, color, 0};
  b->stock = true;
  return b;
}

// A negative height asks for a character height rather than a cell height, as LOGFONT defines it.
// The face name must fit into lfFaceName, because the copy takes its whole length.
TGdiFont* MakeStockFont(const Char* face, Integer height) {
  auto* f = new TGdiFont;
  f->lf.lfHeight = height;
  f->lf.lfWeight = FW_NORMAL;
  f->lf.lfCharSet = DEFAULT_CHARSET;
  std::u16string_view name(face);
  std::copy(name.begin(), name.end(), f->lf.lfFaceName);
  f->stock = true;
  return f;
}

// The items array is indexed directly by the GDI stock constants. Slots that the constructor does
// not fill stay null, and GetStockObject hands that null on to its caller.
struct StockObjects {
  HGDIOBJ items[20] = {};
  TGdiBitmap* monoBitmap = nullptr;
  StockObjects() {
    items[WHITE_BRUSH] = MakeStockBrush(BS_SOLID, 0xFFFFFF);
    items[LTGRAY_BRUSH] = MakeStockBrush(BS_SOLID, 0xC0C0C0);
    items[GRAY_BRUSH] = MakeStockBrush(BS_SOLID, 0x808080);
    items[DKGRAY_BRUSH] = MakeStockBrush(BS_SOLID, 0x404040);
    items[BLACK_BRUSH] = MakeStockBrush(BS_SOLID, 0);
    items[NULL_BRUSH] = MakeStockBrush(BS_NULL, 0);
    items[WHITE_PEN] = MakeStockPen(PS_SOLID, 0xFFFFFF);
    items[BLACK_PEN] = MakeStockPen(PS_SOLID, 0);
    items[NULL_PEN] = MakeStockPen(PS_NULL, 0);
    items[DC_BRUSH] = MakeStockBrush(BS_SOLID, 0xFFFFFF);
    items[DC_PEN] = MakeStockPen(PS_SOLID, 0);
    items[SYSTEM_FONT] = MakeStockFont(u"MS Sans Serif", -13);
    items[DEFAULT_GUI_FONT] = MakeStockFont(u"MS Sans Serif", -11);
    items[ANSI_VAR_FONT] = MakeStockFont(u"MS Sans Serif", -11);
    items[DEVICE_DEFAULT_FONT] = MakeStockFont(u"MS Sans Serif", -13);
    items[OEM_FIXED_FONT] = MakeStockFont(u"Courier New", -13);
    items[ANSI_FIXED_FONT] = MakeStockFont(u"Courier New", -13);
    items[SYSTEM_FIXED_FONT] = MakeStockFont(u"Courier New", -13);
    // This 1 x 1 bitmap is what a new memory context starts with. Its address also serves as a
    // marker: CreateCompatibleBitmap compares against it to decide whether a new bitmap counts as
    // monochrome.
    monoBitmap = new TGdiBitmap;
    monoBitmap->image = QImage(1, 1, QImage::Format_RGB32);
    monoBitmap->image.fill(Qt::black);
    monoBitmap->monochrome = true;
    monoBitmap->stock = true;
  }
};

// The objects are built on first use and never freed, so handles to them stay valid while other
// statics are being destroyed at exit. The function-local static makes the first call thread-safe.
StockObjects& Stock() {
  static StockObjects* stock = new StockObjects;
  return *stock;
}

// Filled lazily by GetSysColorBrush, one brush for each system colour index, and guarded by the
// mutex in that function.
HBRUSH SysColorBrushes[SysColorCount] = {};

// Counts one holder of the object. Current states and saved states both count, so a pen that is
// selected and was also saved once has a count of two from that context.
void Select(TGdiObject* obj) {
  if (obj) ++obj->selectCount;
}

// Drops one holder and carries out a deletion that DeleteObject had put off. The pointer may be
// dangling afterwards, so callers must not use it again.
void Deselect(TGdiObject* obj) {
  if (!obj) return;
  --obj->selectCount;
  if (obj->selectCount <= 0 && obj->pendingDelete) delete obj;
}

// Overwrites the state without releasing the handles it held, so it suits only a freshly made
// context. On a used one, the old pen, brush and font would keep a count that nothing takes back.
void ResetState(HDC dc) {
  dc->st = TDcState();
  dc->st.penHandle = static_cast<HPEN>(Stock().items[BLACK_PEN]);
  dc->st.brushHandle = static_cast<HBRUSH>(Stock().items[WHITE_BRUSH]);
  dc->st.fontHandle = static_cast<HFONT>(Stock().items[SYSTEM_FONT]);
  // The font description is copied next to its handle, as SelectObject does. The pen and brush
  // values come from the defaults of TDcState instead, so those have to agree with the black pen
  // and white brush chosen here.
  dc->st.font = static_cast<TGdiFont*>(dc->st.fontHandle)->lf;
  Select(dc->st.penHandle);
  Select(dc->st.brushHandle);
  Select(dc->st.fontHandle);
}

// Every context in this layer is made here, so each starts with counted stock objects that
// DeleteDC can release in the same way.
HDC NewDC(TDcKind kind) {
  HDC dc = new TDeviceContext;
  dc->kind = kind;
  ResetState(dc);
  return dc;
}

// The page transform: window -> viewport for the mapping mode.
QTransform PageTransform(HDC dc) {
  // The result maps a logical point p to (p - winOrg) * scale + vpOrg. It knows nothing of the
  // world transform, mirroring or playback; DeviceTransform adds those around it.
  const TDcState& s = dc->st;
  double sx = 1, sy = 1;
  switch (s.mapMode) {
    case MM_TEXT:
      break;
    // In the metric, English and twips modes the scale is dots per inch over units per inch. At 96
    // dpi, 254 units of a tenth of a millimetre make 96 pixels. The y scale is negative because y
    // grows upwards in these modes.
    case MM_LOMETRIC:
      sx = dc->dpiX / 254.0, sy = -dc->dpiY / 254.0;
      break;
    case MM_HIMETRIC:
      sx = dc->dpiX / 2540.0, sy = -dc->dpiY / 2540.0;
      break;
    case MM_LOENGLISH:
      sx = dc->dpiX / 100.0, sy = -dc->dpiY / 100.0;
      break;
    case MM_HIENGLISH:
      sx = dc->dpiX / 1000.0, sy = -dc->dpiY / 1000.0;
      break;
    case MM_TWIPS:
      sx = dc->dpiX / 1440.0, sy = -dc->dpiY / 1440.0;
      break;
    // The two scalable modes take their scale from the extents. Should a window extent be zero,
    // the scale stays 1 and the division is skipped.
    default:
      if (s.winExt.cx != 0 && s.winExt.cy != 0) {
        sx = static_cast<double>(s.vpExt.cx) / s.winExt.cx;
        sy = static_cast<double>(s.vpExt.cy) / s.winExt.cy;
      }
      // Both axes take the smaller magnitude but keep their own sign, so a flipped axis stays
      // flipped. Scales of 2 and -3 become 2 and -2.
      if (s.mapMode == MM_ISOTROPIC) {
        const double m = std::min(std::fabs(sx), std::fabs(sy));
        sx = std::copysign(m, sx);
        sy = std::copysign(m, sy);
      }
  }
  // The window origin is scaled before it is subtracted, so that it lands exactly on the viewport
  // origin. With a scale of 2, winOrg 10 and vpOrg 5 the offset is 5 - 20 = -15, and logical 10
  // maps to 20 - 15 = 5.
  return QTransform(sx, 0, 0, sy, s.vpOrg.X - s.winOrg.X * sx, s.vpOrg.Y - s.winOrg.Y * sy);
}

// XFORM and QTransform both treat points as row vectors, so the elements carry over in the same
// order without transposing: x' = eM11 * x + eM21 * y + eDx.
QTransform WorldTransform(const XFORM& x) { return QTransform(x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy); }

// Narrows to the single precision of XFORM, so a matrix that goes through here and back may differ
// in its last digits.
XFORM ToXform(const QTransform& t) {
  XFORM x;
  x.eM11 = static_cast<Single>(t.m11());
  x.eM12 = static_cast<Single>(t.m12());
  x.eM21 = static_cast<Single>(t.m21());
  x.eM22 = static_cast<Single>(t.m22());
  x.eDx = static_cast<Single>(t.dx());
  x.eDy = static_cast<Single>(t.dy());
  return x;
}

// The bitwise RasterOp composition modes are relied on only when this holds. For other engines the
// callers fall back to plain painting.
bool IsRasterDevice(QPainter* p) {
  return p->paintEngine() && p->paintEngine()->type() == QPaintEngine::Raster;
}

// Translates a GDI pen mix mode, where the pen or brush colour is the source and the surface the
// destination.
QPainter::CompositionMode Rop2Mode(Integer rop2, bool raster) {
  // Without the raster engine the mix mode is dropped and the colour simply covers what is there.
  if (!raster) return QPainter::CompositionMode_SourceOver;
  switch (rop2) {
    case R2_XORPEN:
      return QPainter::RasterOp_SourceXorDestination;
    case R2_NOTXORPEN:
      return QPainter::RasterOp_NotSourceXorDestination;
    case R2_NOT:
      return QPainter::RasterOp_NotDestination;
    case R2_MASKPEN:
      return QPainter::RasterOp_SourceAndDestination;
    case R2_MERGEPEN:
      return QPainter::RasterOp_SourceOrDestination;
    case R2_NOTCOPYPEN:
      return QPainter::RasterOp_NotSource;
    case R2_NOTMASKPEN:
      return QPainter::RasterOp_NotSourceOrNotDestination;
    case R2_NOTMERGEPEN:
      return QPainter::RasterOp_NotSourceAndNotDestination;
    case R2_MASKPENNOT:
      return QPainter::RasterOp_SourceAndNotDestination;
    case R2_MASKNOTPEN:
      return QPainter::RasterOp_NotSourceAndDestination;
    case R2_MERGEPENNOT:
      return QPainter::RasterOp_SourceOrNotDestination;
    case R2_MERGENOTPEN:
      return QPainter::RasterOp_NotSourceOrDestination;
    // R2_COPYPEN ends up here, and so do R2_BLACK and R2_WHITE, for which MakePen and MakeBrush
    // have already replaced the colour with black or white.
    default:
      return QPainter::CompositionMode_SourceOver;
  }
}

// The scale a transform applies to lengths, for deciding whether a one-unit pen stays one pixel.
double LengthScale(const QTransform& t) { return std::sqrt(std::fabs(t.determinant())); }

// Builds the pen from the context's LOGPEN. The transform serves only to choose between a
// one-pixel cosmetic pen and a geometric one that scales with the drawing.
QPen MakePen(HDC dc, const QTransform& t) {
  const LOGPEN& lp = dc->st.pen;
  const UINT style = lp.lopnStyle & PS_STYLE_MASK;
  if (style == PS_NULL) return QPen(Qt::NoPen);
  QColor color = gdi::ToQColor(lp.lopnColor);
  if (dc->st.rop2 == R2_BLACK) color = Qt::black;
  if (dc->st.rop2 == R2_WHITE) color = Qt::white;
  const Integer width = lp.lopnWidth.X;
  // PrepareShape repeats this test to decide on the half-pixel shift, so both must change
  // together. A pen of width 1 stays one pixel at scale 1.4, but at scale 2 it becomes a geometric
  // pen two pixels wide.
  const bool cosmetic = width <= 1 && LengthScale(t) < 1.5;
  QPen pen(color);
  if (cosmetic) {
    // Width 0 makes the pen cosmetic in Qt: one device pixel whatever the transform. Stroke checks
    // this through isCosmetic to choose its pixel-exact path.
    pen.setWidth(0);
    // A flat cap leaves out the last pixel of a cosmetic line, as GDI does.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    // The patterns alternate dash and gap lengths, in pixels for a pen this thin, so {9, 6, 3, 6}
    // is a 9-pixel dash, a gap of 6, a 3-pixel dot and a gap of 6. Only cosmetic pens get dashes;
    // the wide pens below are solid.
    switch (style) {
      case PS_DASH:
        pen.setDashPattern({18, 6});
        break;
      case PS_DOT:
        pen.setDashPattern({3, 3});
        break;
      case PS_DASHDOT:
        pen.setDashPattern({9, 6, 3, 6});
        break;
      case PS_DASHDOTDOT:
        pen.setDashPattern({9, 3, 3, 3, 3, 3});
        break;
      default:
        break;
    }
    return pen;
  }
  // The width is in logical units here and is scaled by the painter's transform. Width 0 counts as
  // 1, since 0 would turn the pen cosmetic again.
  pen.setWidthF(std::max(1, width));
  // Cap and join sit in separate bit fields of the style word above the line style. Round is the
  // value of both when no flag is set, which is why it is the last choice below.
  const UINT cap = lp.lopnStyle & 0xF00, join = lp.lopnStyle & 0xF000;
  pen.setCapStyle(cap == PS_ENDCAP_FLAT     ? Qt::FlatCap
                  : cap == PS_ENDCAP_SQUARE ? Qt::SquareCap
                                            : Qt::RoundCap);
  pen.setJoinStyle(join == PS_JOIN_MITER   ? Qt::MiterJoin
                   : join == PS_JOIN_BEVEL ? Qt::BevelJoin
                                           : Qt::RoundJoin);
  return pen;
}

// Callers that do not pass rop2 get the brush's own colour. FillRect and the blits rely on this,
// as the pen mix mode must not affect them.
QBrush MakeBrush(const LOGBRUSH& lb, const QImage& pattern, Integer rop2 = R2_COPYPEN) {
  QColor color = gdi::ToQColor(lb.lbColor);
  if (rop2 == R2_BLACK) color = Qt::black;
  if (rop2 == R2_WHITE) color = Qt::white;
  switch (lb.lbStyle) {
    case BS_NULL:
      return QBrush(Qt::NoBrush);
    case BS_HATCHED: {
      // lbHatch indexes this table, so the order of the entries has to follow the numbering of the
      // HS_ constants. Values outside 0 to 5 give a solid brush.
      static const Qt::BrushStyle hatch[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                             Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
      const NativeInt h = lb.lbHatch;
      return QBrush(color, h >= 0 && h < 6 ? hatch[h] : Qt::SolidPattern);
    }
    case BS_PATTERN:
    case BS_DIBPATTERN:
      // A pattern brush without an image falls back to its colour rather than painting nothing.
      if (!pattern.isNull()) return QBrush(pattern);
      return QBrush(color);
    default:
      return QBrush(color);
  }
}

// Sets everything a shape needs on the painter. It must run before each shape, because fills,
// blits and StrokeCosmetic leave another transform, pen or mode behind, and painterStateValid does
// not cover these.
void PrepareShape(HDC dc, QPainter* p, bool withBrush, bool stroke) {
  const QTransform t = gdi::DeviceTransform(dc);
  // Qt's cosmetic stroker lights the pixel whose corner a point is on and, with a flat cap, leaves
  // out the last one, as GDI does; wide strokes centre on pixel centres.
  const bool cosmetic = (dc->st.pen.lopnWidth.X <= 1 && LengthScale(t) < 1.5);
  gdi::ApplyTransform(p,
                      (stroke && !cosmetic ? t * QTransform::fromTranslate(0.5, 0.5) : t) * dc->deviceOrigin);
  // The pen is set even when stroke is false, so a caller that wants a bare fill has to set
  // Qt::NoPen afterwards, as Rectangle does.
  p->setPen(MakePen(dc, t));
  p->setBrush(withBrush ? MakeBrush(dc->st.brush, dc->st.brushPattern, dc->st.rop2) : QBrush(Qt::NoBrush));
  // Background mode and colour decide whether the gaps in hatches and dashed lines are filled or
  // left alone.
  p->setBackgroundMode(dc->st.bkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
  p->setBackground(QBrush(gdi::ToQColor(dc->st.bkColor)));
  p->setCompositionMode(Rop2Mode(dc->st.rop2, IsRasterDevice(p)));
}

// Cosmetic strokes go pixel by pixel in device space: Qt covers [min, max) of a segment whatever its
// direction, GDI from the start up to, not including, the end.
void StrokeCosmetic(HDC dc, QPainter* p, const QPolygonF& logical) {
  // The points are mapped here by hand so that they can be rounded to whole pixels. The painter
  // keeps only deviceOrigin; with the full transform on it the mapping would be applied twice.
  const QTransform t = gdi::DeviceTransform(dc);
  gdi::ApplyTransform(p, dc->deviceOrigin);
  for (qsizetype i = 0; i + 1 < logical.size(); ++i) {
    QPointF a = t.map(logical[i]), b = t.map(logical[i + 1]);
    a = QPointF(std::round(a.x()), std::round(a.y()));
    b = QPointF(std::round(b.x()), std::round(b.y()));
    // Moving both ends by one turns Qt's range into GDI's for lines that run backwards. From x =
    // 10 to 2 the ends become 11 and 3, so Qt covers 3 to 10: the start is drawn and the end, 2,
    // is left out.
    if (b.x() < a.x()) a.rx() += 1, b.rx() += 1;
    if (b.y() < a.y()) a.ry() += 1, b.ry() += 1;
    p->drawLine(a, b);
  }
}

// Expects PrepareShape to have run, since it chooses by the pen already on the painter. The
// cosmetic path replaces the painter's transform, so whatever is drawn next must be prepared
// again.
void Stroke(HDC dc, QPainter* p, const QPolygonF& logical) {
  if (p->pen().style() != Qt::NoPen && p->pen().isCosmetic())
    StrokeCosmetic(dc, p, logical);
  else
    p->drawPolyline(logical);
}

bool PenIsNull(HDC dc) { return (dc->st.pen.lopnStyle & PS_STYLE_MASK) == PS_NULL; }

// GDI accepts corners in either order. Sorting them here lets the code that follows assume that
// widths and heights are not negative.
TRect Normalized(Integer l, Integer t, Integer r, Integer b) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  return TRect(l, t, r, b);
}

// A frame drawn with PS_INSIDEFRAME keeps a wide pen inside the bounding rectangle.
TRect InsideFrame(HDC dc, TRect r) {
  if ((dc->st.pen.lopnStyle & PS_STYLE_MASK) != PS_INSIDEFRAME) return r;
  const Integer w = dc->st.pen.lopnWidth.X;
  if (w <= 1) return r;
  // With a width of 5 and a rectangle from 0 to 20, half is 2 and the result runs from 2 to 18.
  // ShapeRect takes one more off the far side, which puts the stroke's centre lines at 2.5 and
  // 17.5 after the half-pixel shift, so the stroke covers exactly 0 to 20.
  const Integer half = w / 2;
  return TRect(r.Left + half, r.Top + half, r.Right - (w - half) + 1, r.Bottom - (w - half) + 1);
}

// GDI's right and bottom edges are exclusive, while a stroke runs along the outline itself. One
// unit less puts it on the last pixel inside: for 10 to 20 the lines fall on 10 and 19.
QRectF ShapeRect(const TRect& r) { return QRectF(r.Left, r.Top, r.Width() - 1, r.Height() - 1); }

// Gives the angle in degrees, counterclockwise from three o'clock, as QPainterPath counts it.
// Dividing by the radii turns the ellipse into a circle, and y is negated because it grows
// downwards. In a box of 100 x 50, the point (50, 0) gives atan2(1, 0), which is 90 degrees.
double AngleOf(const TRect& r, TPoint p) {
  const double cx = (r.Left + r.Right) / 2.0, cy = (r.Top + r.Bottom) / 2.0;
  const double rx = std::max(1.0, r.Width() / 2.0), ry = std::max(1.0, r.Height() / 2.0);
  return std::atan2(-(p.Y - cy) / ry, (p.X - cx) / rx) * 180.0 / std::numbers::pi;
}

// Returns a null image when the context is not a memory context with a bitmap.
QImage SourceSubImage(HDC src, const QRect& srcDevice) {
  const QImage* img = gdi::SourceImage(src);
  if (!img) return QImage();
  // The copy is detached from the bitmap, so a blit may read from and write to the same surface.
  // Parts of the rectangle outside the image come back as zero pixels.
  return img->copy(srcDevice);
}

// Null handles and handles of another type count as an empty region, which spares the query
// functions their own checks.
QRegion RegionOf(HRGN rgn) {
  return rgn && rgn->type == OBJ_REGION ? static_cast<TGdiRegion*>(rgn)->region : QRegion();
}

Integer RegionKind(const QRegion& r) {
  if (r.isEmpty()) return NULLREGION;
  return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Stands in for "no clip" where a set operation needs a region to start from. Without a known size
// it takes a square from -100000 to 100000 on both axes.
QRegion DeviceRegion(HDC dc) {
  if (dc->width > 0 && dc->height > 0) return QRegion(0, 0, dc->width, dc->height);
  return QRegion(-100000, -100000, 200000, 200000);
}

// No clip at all reports SIMPLEREGION, as the whole surface is one rectangle. NULLREGION means
// that a clip exists and lets nothing through.
Integer ClipKind(HDC dc) {
  const std::optional<QRegion> clip = gdi::EffectiveClip(dc);
  return clip ? RegionKind(*clip) : SIMPLEREGION;
}

// The clip is not put on the painter here. The next call to gdi::Painter does it, so several
// changes in a row cost one update.
void ClipChanged(HDC dc) { dc->painterStateValid = false; }

void StateChanged(HDC dc) { dc->painterStateValid = false; }

}  // namespace

// ---- helpers shared inside the layer ----

namespace gdi {

bool IsValid(HDC dc) { return dc != nullptr; }

// Use this to paint and DeviceTransform to compute: only the painter needs deviceOrigin, the
// transform an external painter had when it was attached.
QTransform PainterTransform(HDC dc) { return DeviceTransform(dc) * dc->deviceOrigin; }

// The product applies from left to right: world, then page, then mirroring, then the playback
// base. Clip regions are held in the units that result from this.
QTransform DeviceTransform(HDC dc) {
  QTransform t;
  if (dc->st.graphicsMode == GM_ADVANCED) t = WorldTransform(dc->st.world);
  t *= PageTransform(dc);
  // Right-to-left layout mirrors in device units, after the page transform: x becomes width - x,
  // so on a surface 100 wide 0 goes to 100 and 30 to 70.
  if (dc->st.layout & LAYOUT_RTL) t *= QTransform(-1, 0, 0, 1, dc->width, 0);
  t *= dc->base;
  return t;
}

// An empty optional means that nothing is clipped, while an empty region means that nothing is
// visible; callers must keep the two apart. The context's own clip can only narrow baseClip, never
// widen it.
std::optional<QRegion> EffectiveClip(HDC dc) {
  std::optional<QRegion> clip = dc->st.clip;
  if (dc->baseClip) clip = clip ? clip->intersected(*dc->baseClip) : *dc->baseClip;
  return clip;
}

void InvalidatePainterState(HDC dc) { dc->painterStateValid = false; }

// Closes the painter of a memory context so that its bitmap can be read, swapped or freed.
// dc->bitmap must still be the bitmap that was painted on, because its paintingDc link is cleared
// here. Printer contexts keep their painter.
void EndPainting(HDC dc) {
  if (!dc || !dc->ownPainter || dc->kind != TDcKind::Memory) return;
  if (dc->ownPainter->isActive()) dc->ownPainter->end();
  dc->ownPainter.reset();
  if (dc->bitmap) static_cast<TGdiBitmap*>(dc->bitmap)->paintingDc = nullptr;
}

// Ends an open painter on the bitmap before handing out the image. A QPainter pointer taken
// earlier for that bitmap is dead after this call, so fetch pixels first and the painter second.
QImage& Pixels(HBITMAP bitmap) {
  auto* bm = static_cast<TGdiBitmap*>(bitmap);
  if (bm->paintingDc) EndPainting(bm->paintingDc);
  return bm->image;
}

// Returns null when there is nothing to paint on: no bitmap, an empty bitmap, no active painter,
// or a kind that has no surface. The shape functions treat null as success with nothing drawn.
QPainter* Painter(HDC dc) {
  QPainter* p = nullptr;
  switch (dc->kind) {
    case TDcKind::Memory: {
      auto* bm = static_cast<TGdiBitmap*>(dc->bitmap);
      if (!bm || bm->image.isNull()) return nullptr;
      if (!dc->ownPainter) {
        // Another context may still have its painter open on this bitmap, and QImage takes one
        // painter at a time, so that one is closed first.
        if (bm->paintingDc && bm->paintingDc != dc) EndPainting(bm->paintingDc);
        dc->ownPainter = std::make_unique<QPainter>(&bm->image);
        bm->paintingDc = dc;
        // A new painter knows none of the context's clip or hints, so the block below has to run.
        dc->painterStateValid = false;
      }
      p = dc->ownPainter.get();
      break;
    }
    case TDcKind::Painter:
      p = dc->externalPainter;
      break;
    case TDcKind::Printer:
      p = dc->ownPainter.get();
      break;
    default:
      return nullptr;
  }
  if (!p || !p->isActive()) return nullptr;
  // Only the hints and the clip are cached behind this flag. Pen, brush, transform and composition
  // mode are set by each drawing call.
  if (!dc->painterStateValid) {
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setRenderHint(QPainter::SmoothPixmapTransform, dc->st.stretchMode == HALFTONE);
    // setClipRegion reads its region through the current transform. deviceClip is in the device
    // units of the painter, so it goes in under the identity; the context's own clip is relative
    // to deviceOrigin and follows after that is set.
    p->resetTransform();
    if (dc->deviceClip)
      p->setClipRegion(*dc->deviceClip);
    else
      p->setClipping(false);
    p->setTransform(dc->deviceOrigin);
    if (const std::optional<QRegion> clip = EffectiveClip(dc))
      p->setClipRegion(*clip, dc->deviceClip ? Qt::IntersectClip : Qt::ReplaceClip);
    dc->painterStateValid = true;
  }
  return p;
}

// Null means that the context cannot be a blit source. Going through Pixels also ends painting on
// the bitmap, so earlier drawing is complete in what the caller reads.
const QImage* SourceImage(HDC dc) {
  if (!dc || dc->kind != TDcKind::Memory || !dc->bitmap) return nullptr;
  return &Pixels(dc->bitmap);
}

// The caller keeps ownership of the painter and has to keep it alive while the context draws with
// it.
HDC CreatePainterDC(QPainter* painter, Integer width, Integer height, Integer dpi) {
  HDC dc = NewDC(TDcKind::Painter);
  dc->dpiX = dc->dpiY = dpi;
  SetDCPainter(dc, painter, width, height);
  return dc;
}

// Also serves to attach a context to another painter, or to none: with null, gdi::Painter returns
// null and drawing does nothing. The selected objects and the rest of the state are kept.
void SetDCPainter(HDC dc, QPainter* painter, Integer width, Integer height) {
  dc->externalPainter = painter;
  dc->width = width;
  dc->height = height;
  // The transform found on the painter is kept as the origin, so that drawing lands inside
  // whatever area its owner had set up.
  dc->deviceOrigin = painter ? painter->transform() : QTransform();
  dc->deviceClip.reset();
  // clipRegion answers in the painter's logical units. Multiplying by the transform brings it to
  // device units, which gdi::Painter needs when it sets this clip under the identity.
  if (painter && painter->hasClipping()) dc->deviceClip = painter->clipRegion() * painter->transform();
  dc->painterStateValid = false;
}

HDC CreateDeviceDC(QPaintDevice* device, TDcKind kind, Integer width, Integer height, Integer dpiX,
                   Integer dpiY) {
  HDC dc = NewDC(kind);
  dc->device = device;
  dc->width = width;
  dc->height = height;
  dc->dpiX = dpiX;
  dc->dpiY = dpiY;
  return dc;
}

// Shapes on this context go to the recorder. gdi::Painter returns null for this kind, so code that
// paints without looking at the recorder draws nothing.
HDC CreateRecordingDC(TDcRecorder* recorder, Integer width, Integer height, Integer dpiX, Integer dpiY) {
  HDC dc = NewDC(TDcKind::Metafile);
  dc->recorder = recorder;
  dc->width = width;
  dc->height = height;
  dc->dpiX = dpiX;
  dc->dpiY = dpiY;
  return dc;
}

}  // namespace gdi

// ---- contexts ----

HDC GetDC(HWND) {
  // One shared context answers every call, whatever the window, so state set on it is seen by
  // other callers. It is of the Info kind and has no painter; it serves for measuring and as a
  // reference for other contexts.
  static HDC screen = [] {
    HDC dc = NewDC(TDcKind::Info);
    dc->width = 1920;
    dc->height = 1080;
    return dc;
  }();
  return screen;
}

// The screen context is shared and stays alive, so there is nothing to release, and 1 reports
// success.
Integer ReleaseDC(HWND, HDC) { return 1; }

HDC CreateInfoDC(Integer width, Integer height, Integer dpiX, Integer dpiY) {
  HDC dc = NewDC(TDcKind::Info);
  dc->width = width;
  dc->height = height;
  // A resolution of zero or less falls back to 96, which also keeps GetDeviceCaps from dividing by
  // zero.
  dc->dpiX = dpiX > 0 ? dpiX : 96;
  dc->dpiY = dpiY > 0 ? dpiY : 96;
  return dc;
}

// Without a reference context the default resolution stays. The size is 1 x 1 until SelectObject
// puts in another bitmap and takes over its dimensions.
HDC CreateCompatibleDC(HDC ref) {
  HDC dc = NewDC(TDcKind::Memory);
  dc->bitmap = Stock().monoBitmap;
  Select(dc->bitmap);
  dc->width = dc->height = 1;
  if (ref) {
    dc->dpiX = ref->dpiX;
    dc->dpiY = ref->dpiY;
  }
  return dc;
}

// Refuses null and the shared screen context. Selected objects are released but not deleted,
// unless DeleteObject was already called on them.
bool DeleteDC(HDC dc) {
  if (!dc || dc == GetDC(nullptr)) return false;
  // Painting must end before the bitmap is released: Deselect may delete a bitmap with a pending
  // deletion, and the painter would then point at a freed image.
  gdi::EndPainting(dc);
  Deselect(dc->st.penHandle);
  Deselect(dc->st.brushHandle);
  Deselect(dc->st.fontHandle);
  // Each saved state holds its own counts from SaveDC, so states that were never restored have to
  // give theirs back too.
  for (TDcState& s : dc->saved) {
    Deselect(s.penHandle);
    Deselect(s.brushHandle);
    Deselect(s.fontHandle);
  }
  if (dc->kind == TDcKind::Memory) Deselect(dc->bitmap);
  delete dc;
  return true;
}

Integer GetDeviceCaps(HDC dc, Integer index) {
  if (!dc) return 0;
  // The context's own callback goes first. It returns the smallest Integer to say that it has no
  // answer, and the defaults below apply then.
  if (dc->caps) {
    const Integer v = dc->caps(index);
    if (v != std::numeric_limits<Integer>::min()) return v;
  }
  const bool mono =
      dc->kind == TDcKind::Memory && dc->bitmap && static_cast<TGdiBitmap*>(dc->bitmap)->monochrome;
  switch (index) {
    case LOGPIXELSX:
      return dc->dpiX;
    case LOGPIXELSY:
      return dc->dpiY;
    case HORZRES:
      return dc->width;
    case VERTRES:
      return dc->height;
    case HORZSIZE:
      // Millimetres from pixels at 25.4 to the inch: 1920 pixels at 96 dpi give 508.
      return static_cast<Integer>(std::lround(dc->width * 25.4 / dc->dpiX));
    case VERTSIZE:
      return static_cast<Integer>(std::lround(dc->height * 25.4 / dc->dpiY));
    case BITSPIXEL:
      return mono ? 1 : 32;
    case PLANES:
      return 1;
    case NUMCOLORS:
      return -1;
    case SIZEPALETTE:
      return 0;
    case RASTERCAPS:
      return RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB | RC_DI_BITMAP;
    case TECHNOLOGY:
      return dc->kind == TDcKind::Printer    ? DT_RASPRINTER
             : dc->kind == TDcKind::Metafile ? DT_METAFILE
                                             : DT_RASDISPLAY;
    case PHYSICALWIDTH:
    case PHYSICALHEIGHT:
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY:
      return 0;
    default:
      return 0;
  }
}

// The result is the new depth of the stack, counted from 1, and can be passed to RestoreDC. The
// bitmap is not part of the state, so it is neither saved nor restored.
Integer SaveDC(HDC dc) {
  if (!dc) return 0;
  if (dc->recorder) dc->recorder->SaveDC(dc);
  dc->saved.push_back(dc->st);
  // The pushed copy refers to the same objects as the live state, so each of them gains a second
  // holder. Without this, deleting a pen after replacing it would leave the saved state with a
  // dangling handle.
  Select(dc->st.penHandle);
  Select(dc->st.brushHandle);
  Select(dc->st.fontHandle);
  return static_cast<Integer>(dc->saved.size());
}

bool RestoreDC(HDC dc, Integer level) {
  if (!dc) return false;
  const Integer count = static_cast<Integer>(dc->saved.size());
  // A negative level counts back from the top and a positive one names a depth. With three states
  // saved, -1 gives 3 + (-1) + 1 = 3, the latest, and 1 gives the oldest.
  const Integer target = level < 0 ? count + level + 1 : level;
  if (target < 1 || target > count) return false;
  if (dc->recorder) dc->recorder->RestoreDC(dc, level);
  // States above the target are thrown away, and each gives up its holds on the way.
  while (static_cast<Integer>(dc->saved.size()) > target) {
    TDcState& s = dc->saved.back();
    Deselect(s.penHandle);
    Deselect(s.brushHandle);
    Deselect(s.fontHandle);
    dc->saved.pop_back();
  }
  Deselect(dc->st.penHandle);
  Deselect(dc->st.brushHandle);
  Deselect(dc->st.fontHandle);
  // The saved state's holds pass to the live state along with the copy, so nothing is counted up
  // or down here.
  dc->st = dc->saved.back();
  dc->saved.pop_back();
  // The font may have changed with the state, so whatever was prepared for the previous one must
  // not be used again.
  dc->fontValid = false;
  StateChanged(dc);
  return true;
}

// ---- objects ----

HPEN CreatePen(Integer style, Integer width, COLORREF color) {
  auto* p = new TGdiPen;
  p->lp = LOGPEN{static_cast<UINT>(style), {std::max(0, width), 0}, color & 0xFFFFFF};
  return p;
}

// Goes through CreatePen so that width and colour are limited in the same way. Only the x part of
// lopnWidth counts.
HPEN CreatePenIndirect(const LOGPEN* pen) {
  return pen ? CreatePen(static_cast<Integer>(pen->lopnStyle), pen->lopnWidth.X, pen->lopnColor) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto* b = new TGdiBrush;
  b->lb = LOGBRUSH{BS_SOLID, color & 0xFFFFFF, 0};
  return b;
}

HBRUSH CreateHatchBrush(Integer hatch, COLORREF color) {
  auto* b = new TGdiBrush;
  b->lb = LOGBRUSH{BS_HATCHED, color & 0xFFFFFF, hatch};
  return b;
}

// The brush keeps its own image, so the bitmap may be deleted afterwards. Pixels ends any painting
// first, so the pattern has everything drawn so far.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  if (!bitmap || bitmap->type != OBJ_BITMAP) return nullptr;
  auto* b = new TGdiBrush;
  b->lb = LOGBRUSH{BS_PATTERN, 0, 0};
  b->pattern = gdi::Pixels(bitmap).convertToFormat(QImage::Format_RGB32);
  return b;
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) return nullptr;
  // For a pattern brush the lbHatch field carries a bitmap handle rather than a hatch number.
  if (brush->lbStyle == BS_PATTERN) return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
  auto* b = new TGdiBrush;
  b->lb = *brush;
  b->lb.lbColor &= 0xFFFFFF;
  return b;
}

// Returns the same brush for an index each time and refreshes its colour on every call. A context
// that has it selected holds a copy of the old value and shows the new colour only once the brush
// is selected again.
HBRUSH GetSysColorBrush(Integer index) {
  static std::mutex m;
  std::lock_guard lock(m);
  if (index < 0 || index >= SysColorCount) return nullptr;
  HBRUSH& b = SysColorBrushes[index];
  if (!b) {
    b = CreateSolidBrush(0);
    // Marked as stock because callers share it: DeleteObject then refuses it and the cached
    // pointer stays good.
    b->stock = true;
  }
  static_cast<TGdiBrush*>(b)->lb.lbColor = GetSysColor(index);
  return b;
}

HFONT CreateFontIndirect(const LOGFONTW* font) {
  if (!font) return nullptr;
  auto* f = new TGdiFont;
  f->lf = *font;
  return f;
}

// A width or height that is not positive gives a bitmap without pixels rather than null; drawing
// on it does nothing. Null means that the image could not be allocated.
HBITMAP CreateCompatibleBitmap(HDC dc, Integer width, Integer height) {
  auto* bm = new TGdiBitmap;
  if (width > 0 && height > 0) {
    bm->image = QImage(width, height, QImage::Format_RGB32);
    if (bm->image.isNull()) {
      delete bm;
      return nullptr;
    }
    bm->image.fill(Qt::black);
  }
  // A memory context with its initial 1 x 1 bitmap makes monochrome bitmaps, as on the original.
  bm->monochrome = dc && dc->kind == TDcKind::Memory && dc->bitmap == Stock().monoBitmap;
  // The monochrome flag changes only what GetObject and GetDeviceCaps report, since the pixels are
  // stored as 32-bit colour either way.
  return bm;
}

// Copies the caller's bits into a 32-bit image, so the buffer is not needed after the call.
// Without bits the bitmap starts transparent at 32 bits per pixel and black otherwise.
HBITMAP CreateBitmap(Integer width, Integer height, UINT, UINT bitsPerPixel, const void* bits) {
  if (width <= 0 || height <= 0) return new TGdiBitmap;
  auto* bm = new TGdiBitmap;
  bm->monochrome = bitsPerPixel == 1;
  bm->image = QImage(width, height, bitsPerPixel == 32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (bm->image.isNull()) {
    delete bm;
    return nullptr;
  }
  bm->image.fill(bitsPerPixel == 32 ? Qt::transparent : Qt::black);
  if (!bits) return bm;
  const auto* src = static_cast<const Byte*>(bits);
  if (bitsPerPixel == 32) {
    // Rows are copied one at a time through scanLine. The source rows are packed at four bytes a
    // pixel and need no padding.
    for (Integer y = 0; y < height; ++y) std::memcpy(bm->image.scanLine(y), src + y * width * 4, width * 4);
  } else if (bitsPerPixel == 1) {
    // Rows padded to 16 bits, a set bit is white.
    const Integer stride = ((width + 15) / 16) * 2;
    // For a width of 17 the stride is (32 / 16) * 2 = 4 bytes. The leftmost pixel is the highest
    // bit, so x = 10 is found in byte 1 after a shift by 5.
    for (Integer y = 0; y < height; ++y) {
      auto* line = reinterpret_cast<QRgb*>(bm->image.scanLine(y));
      for (Integer x = 0; x < width; ++x) {
        const bool set = (src[y * stride + x / 8] >> (7 - x % 8)) & 1;
        line[x] = set ? 0xFFFFFFFF : 0xFF000000;
      }
    }
  } else if (bitsPerPixel == 24) {
    // Rows are padded to an even number of bytes: 5 pixels take 15 bytes and the stride is 16.
    const Integer stride = ((width * 3 + 1) / 2) * 2;
    for (Integer y = 0; y < height; ++y) {
      auto* line = reinterpret_cast<QRgb*>(bm->image.scanLine(y));
      for (Integer x = 0; x < width; ++x) {
        const Byte* px = src + y * stride + x * 3;
        // The bytes lie in the order blue, green, red, while qRgb takes red first.
        line[x] = qRgb(px[2], px[1], px[0]);
      }
    }
  }
  return bm;
}

HGDIOBJ GetStockObject(Integer index) {
  if (index < 0 || index >= 20) return nullptr;
  return Stock().items[index];
}

Integer GetObjectType(HGDIOBJ object) { return object ? object->type : 0; }

// Copies the object's description into the state, so drawing reads the state and not the handle.
// Returns the object that was selected before, or null if the call fails or that object was
// deleted on the way out.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  if (!dc || !object) return nullptr;
  HGDIOBJ old = nullptr;
  switch (object->type) {
    case OBJ_PEN:
      old = dc->st.penHandle;
      dc->st.pen = static_cast<TGdiPen*>(object)->lp;
      dc->st.penHandle = object;
      break;
    case OBJ_BRUSH:
      old = dc->st.brushHandle;
      dc->st.brush = static_cast<TGdiBrush*>(object)->lb;
      dc->st.brushPattern = static_cast<TGdiBrush*>(object)->pattern;
      dc->st.brushHandle = object;
      break;
    case OBJ_FONT:
      old = dc->st.fontHandle;
      dc->st.font = static_cast<TGdiFont*>(object)->lf;
      dc->st.fontHandle = object;
      dc->fontValid = false;
      break;
    case OBJ_BITMAP: {
      if (dc->kind != TDcKind::Memory) return nullptr;
      auto* bm = static_cast<TGdiBitmap*>(object);
      // A bitmap can be in only one context at a time, which keeps paintingDc and dc->bitmap in
      // step. Selecting it again into the same context is allowed, and the stock bitmap is exempt
      // because many contexts start with it.
      if (bm->selectCount > 0 && object != dc->bitmap && !bm->stock) return nullptr;
      // Has to come before dc->bitmap changes: the open painter belongs to the old bitmap, and
      // EndPainting finds that one through dc->bitmap.
      gdi::EndPainting(dc);
      old = dc->bitmap;
      dc->bitmap = object;
      // The context's size follows its bitmap. DeviceRegion, GetClipBox and right-to-left
      // mirroring all read it.
      dc->width = bm->image.width();
      dc->height = bm->image.height();
      StateChanged(dc);
      break;
    }
    case OBJ_REGION:
      // Regions are copied into the clip and not held, so there is no previous object to give
      // back. As in GDI, the return value is the kind of the resulting clip, cast to a handle.
      return reinterpret_cast<HGDIOBJ>(static_cast<NativeInt>(SelectClipRgn(dc, object)));
    default:
      return nullptr;
  }
  // The new object is counted before the old one is released. When both are the same, the count
  // never touches zero, so a pending deletion cannot free the object in between.
  Select(object);
  // The caller may delete what it gets back once it is no longer selected anywhere.
  if (old) {
    --old->selectCount;
    if (old->selectCount <= 0 && old->pendingDelete) {
      delete old;
      old = nullptr;
    }
  }
  return old;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN:
      return dc->st.penHandle;
    case OBJ_BRUSH:
      return dc->st.brushHandle;
    case OBJ_FONT:
      return dc->st.fontHandle;
    case OBJ_BITMAP:
      return dc->bitmap;
    default:
      return nullptr;
  }
}

// True means that the object is gone or will go with its last holder. Stock and shared objects are
// refused.
bool DeleteObject(HGDIOBJ object) {
  if (!object || object->stock || object->shared) return false;
  // Deleting what a context still holds is deferred until it lets go, so nothing dangles.
  if (object->selectCount > 0) {
    object->pendingDelete = true;
    return true;
  }
  if (object->type == OBJ_BITMAP) {
    auto* bm = static_cast<TGdiBitmap*>(object);
    if (bm->paintingDc) gdi::EndPainting(bm->paintingDc);
  }
  delete object;
  return true;
}

// Follows the GDI convention for the size: a null buffer asks how many bytes are needed, and a
// buffer that is too small gets nothing and returns 0.
Integer GetObject(HGDIOBJ object, Integer size, void* buffer) {
  if (!object) return 0;
  auto put = [&](const auto& value) -> Integer {
    const Integer n = static_cast<Integer>(sizeof value);
    if (!buffer) return n;
    if (size < n) return 0;
    std::memcpy(buffer, &value, n);
    return n;
  };
  switch (object->type) {
    case OBJ_PEN:
      return put(static_cast<TGdiPen*>(object)->lp);
    case OBJ_BRUSH:
      return put(static_cast<TGdiBrush*>(object)->lb);
    case OBJ_FONT:
      return put(static_cast<TGdiFont*>(object)->lf);
    case OBJ_BITMAP: {
      auto* bm = static_cast<TGdiBitmap*>(object);
      BITMAP b;
      b.bmWidth = bm->image.width();
      b.bmHeight = bm->image.height();
      b.bmBitsPixel = bm->monochrome ? 1 : 32;
      // Reports the row size that the bitmap would have at its nominal depth, with rows padded to
      // 16 bits. A monochrome bitmap 10 pixels wide gives (25 / 16) * 2 = 2 bytes.
      b.bmWidthBytes = bm->monochrome ? ((b.bmWidth + 15) / 16) * 2 : b.bmWidth * 4;
      return put(b);
    }
    default:
      return 0;
  }
}

// There are no palettes here: GetDeviceCaps reports 32-bit colour and a palette size of 0, so both
// palette calls do nothing.
HPALETTE SelectPalette(HDC, HPALETTE, bool) { return nullptr; }
UINT RealizePalette(HDC) { return 0; }

// ---- state ----

COLORREF SetTextColor(HDC dc, COLORREF color) {
  if (!dc) return CLR_INVALID;
  const COLORREF old = dc->st.textColor;
  dc->st.textColor = color & 0xFFFFFF;
  return old;
}
COLORREF GetTextColor(HDC dc) { return dc ? dc->st.textColor : CLR_INVALID; }
COLORREF SetBkColor(HDC dc, COLORREF color) {
  if (!dc) return CLR_INVALID;
  const COLORREF old = dc->st.bkColor;
  dc->st.bkColor = color & 0xFFFFFF;
  return old;
}
COLORREF GetBkColor(HDC dc) { return dc ? dc->st.bkColor : CLR_INVALID; }
Integer SetBkMode(HDC dc, Integer mode) {
  if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
  // The swap stores the new mode and leaves the old one in the parameter, which is then returned.
  // The other mode setters use the same trick.
  std::swap(dc->st.bkMode, mode);
  return mode;
}
Integer GetBkMode(HDC dc) { return dc ? dc->st.bkMode : 0; }
UINT SetTextAlign(HDC dc, UINT align) {
  if (!dc) return GDI_ERROR;
  std::swap(dc->st.textAlign, align);
  return align;
}
UINT GetTextAlign(HDC dc) { return dc ? dc->st.textAlign : GDI_ERROR; }
Integer SetROP2(HDC dc, Integer mode) {
  if (!dc || mode < R2_BLACK || mode > R2_WHITE) return 0;
  std::swap(dc->st.rop2, mode);
  return mode;
}
Integer GetROP2(HDC dc) { return dc ? dc->st.rop2 : 0; }
Integer SetStretchBltMode(HDC dc, Integer mode) {
  if (!dc) return 0;
  std::swap(dc->st.stretchMode, mode);
  // The stretch mode chooses the smoothing hint, which gdi::Painter sets only when the state is
  // stale.
  StateChanged(dc);
  return mode;
}
bool SetBrushOrgEx(HDC dc, Integer x, Integer y, TPoint* old) {
  if (!dc) return false;
  if (old) *old = dc->st.brushOrg;
  dc->st.brushOrg = TPoint(x, y);
  return true;
}
Integer SetTextCharacterExtra(HDC dc, Integer extra) {
  if (!dc) return 0;
  std::swap(dc->st.charExtra, extra);
  return extra;
}

// ---- coordinates ----

Integer SetMapMode(HDC dc, Integer mode) {
  if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  const Integer old = dc->st.mapMode;
  dc->st.mapMode = mode;
  // The fixed modes ignore the extents, so they are reset to 1:1. A later switch to a scalable
  // mode then starts at scale 1 instead of with extents left over from earlier.
  if (mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC) {
    dc->st.winExt = TSize(1, 1);
    dc->st.vpExt = TSize(1, 1);
  }
  StateChanged(dc);
  return old;
}
Integer GetMapMode(HDC dc) { return dc ? dc->st.mapMode : 0; }

bool SetWindowOrgEx(HDC dc, Integer x, Integer y, TPoint* old) {
  if (!dc) return false;
  if (old) *old = dc->st.winOrg;
  dc->st.winOrg = TPoint(x, y);
  StateChanged(dc);
  return true;
}
bool SetViewportOrgEx(HDC dc, Integer x, Integer y, TPoint* old) {
  if (!dc) return false;
  if (old) *old = dc->st.vpOrg;
  dc->st.vpOrg = TPoint(x, y);
  StateChanged(dc);
  return true;
}
bool SetWindowExtEx(HDC dc, Integer x, Integer y, TSize* old) {
  if (!dc) return false;
  // The old extent is filled in even when the call goes on to change nothing.
  if (old) *old = dc->st.winExt;
  // Extents only count in the scalable modes; a zero extent is refused.
  if (dc->st.mapMode != MM_ISOTROPIC && dc->st.mapMode != MM_ANISOTROPIC) return true;
  if (x == 0 || y == 0) return false;
  dc->st.winExt = TSize(x, y);
  StateChanged(dc);
  return true;
}
bool SetViewportExtEx(HDC dc, Integer x, Integer y, TSize* old) {
  if (!dc) return false;
  if (old) *old = dc->st.vpExt;
  if (dc->st.mapMode != MM_ISOTROPIC && dc->st.mapMode != MM_ANISOTROPIC) return true;
  if (x == 0 || y == 0) return false;
  dc->st.vpExt = TSize(x, y);
  StateChanged(dc);
  return true;
}
bool GetWindowOrgEx(HDC dc, TPoint* p) {
  if (!dc || !p) return false;
  *p = dc->st.winOrg;
  return true;
}
bool GetWindowExtEx(HDC dc, TSize* s) {
  if (!dc || !s) return false;
  *s = dc->st.winExt;
  return true;
}
bool GetViewportOrgEx(HDC dc, TPoint* p) {
  if (!dc || !p) return false;
  *p = dc->st.vpOrg;
  return true;
}
bool GetViewportExtEx(HDC dc, TSize* s) {
  if (!dc || !s) return false;
  *s = dc->st.vpExt;
  return true;
}
bool OffsetWindowOrgEx(HDC dc, Integer dx, Integer dy, TPoint* old) {
  if (!dc) return false;
  // The shift is added to the current origin and SetWindowOrgEx does the rest, including handing
  // back the old origin.
  return SetWindowOrgEx(dc, dc->st.winOrg.X + dx, dc->st.winOrg.Y + dy, old);
}
bool OffsetViewportOrgEx(HDC dc, Integer dx, Integer dy, TPoint* old) {
  if (!dc) return false;
  return SetViewportOrgEx(dc, dc->st.vpOrg.X + dx, dc->st.vpOrg.Y + dy, old);
}

// Converts in place, to units relative to the context: deviceOrigin is left out, so the results do
// not depend on where an external painter sits. Halves round away from zero.
bool LPtoDP(HDC dc, TPoint* points, Integer count) {
  if (!dc || !points) return false;
  QTransform t = gdi::DeviceTransform(dc);
  for (Integer i = 0; i < count; ++i) {
    const QPointF p = t.map(QPointF(points[i].X, points[i].Y));
    points[i] = TPoint(static_cast<Integer>(std::lround(p.x())), static_cast<Integer>(std::lround(p.y())));
  }
  return true;
}

bool DPtoLP(HDC dc, TPoint* points, Integer count) {
  if (!dc || !points) return false;
  bool invertible = false;
  QTransform t = gdi::DeviceTransform(dc).inverted(&invertible);
  // If the mapping has no inverse, the points are left as they were.
  if (!invertible) return false;
  for (Integer i = 0; i < count; ++i) {
    const QPointF p = t.map(QPointF(points[i].X, points[i].Y));
    points[i] = TPoint(static_cast<Integer>(std::lround(p.x())), static_cast<Integer>(std::lround(p.y())));
  }
  return true;
}

// World transforms count only in the advanced mode, so this must be called before
// SetWorldTransform or ModifyWorldTransform. Returns the previous mode, or 0 on refusal.
Integer SetGraphicsMode(HDC dc, Integer mode) {
  if (!dc || (mode != GM_COMPATIBLE && mode != GM_ADVANCED)) return 0;
  // Back to the compatible mode needs an identity transform, as on the original.
  if (mode == GM_COMPATIBLE && WorldTransform(dc->st.world) != QTransform()) return 0;
  std::swap(dc->st.graphicsMode, mode);
  StateChanged(dc);
  return mode;
}
Integer GetGraphicsMode(HDC dc) { return dc ? dc->st.graphicsMode : 0; }

bool SetWorldTransform(HDC dc, const XFORM* xform) {
  if (!dc || !xform || dc->st.graphicsMode != GM_ADVANCED) return false;
  // A matrix without an inverse is refused, because DPtoLP and GetClipBox have to be able to map
  // back.
  if (!WorldTransform(*xform).isInvertible()) return false;
  dc->st.world = *xform;
  StateChanged(dc);
  return true;
}

bool GetWorldTransform(HDC dc, XFORM* xform) {
  if (!dc || !xform) return false;
  *xform = dc->st.world;
  return true;
}

bool ModifyWorldTransform(HDC dc, const XFORM* xform, DWORD mode) {
  if (!dc || dc->st.graphicsMode != GM_ADVANCED) return false;
  QTransform cur = WorldTransform(dc->st.world);
  switch (mode) {
    // The only mode that does not read xform, so null is fine here.
    case MWT_IDENTITY:
      cur = QTransform();
      break;
    case MWT_LEFTMULTIPLY:
      if (!xform) return false;
      // Multiplying from the left applies the new matrix first. With a current shift of 10 and a
      // new scale of 2, x = 3 gives 3 * 2 + 10 = 16; multiplying from the right gives (3 + 10) * 2
      // = 26.
      cur = WorldTransform(*xform) * cur;
      break;
    case MWT_RIGHTMULTIPLY:
      if (!xform) return false;
      cur = cur * WorldTransform(*xform);
      break;
    default:
      return false;
  }
  // Checked on the product and before anything is stored, so a refused call leaves the old
  // transform in place.
  if (!cur.isInvertible()) return false;
  dc->st.world = ToXform(cur);
  StateChanged(dc);
  return true;
}

DWORD SetLayout(HDC dc, DWORD layout) {
  if (!dc) return GDI_ERROR;
  std::swap(dc->st.layout, layout);
  StateChanged(dc);
  return layout;
}
DWORD GetLayout(HDC dc) { return dc ? dc->st.layout : GDI_ERROR; }

// ---- regions and clipping ----

HRGN CreateRectRgn(Integer left, Integer top, Integer right, Integer bottom) {
  auto* r = new TGdiRegion;
  const TRect n = Normalized(left, top, right, bottom);
  r->region = QRegion(n.Left, n.Top, n.Width(), n.Height());
  return r;
}
HRGN CreateRectRgnIndirect(const TRect* rect) {
  return rect ? CreateRectRgn(rect->Left, rect->Top, rect->Right, rect->Bottom) : nullptr;
}
HRGN CreateEllipticRgn(Integer left, Integer top, Integer right, Integer bottom) {
  auto* r = new TGdiRegion;
  const TRect n = Normalized(left, top, right, bottom);
  r->region = QRegion(n.Left, n.Top, n.Width(), n.Height(), QRegion::Ellipse);
  return r;
}

// Fewer than three points enclose no area and give null. Any fill mode but WINDING counts as the
// odd-even rule.
HRGN CreatePolygonRgn(const TPoint* points, Integer count, Integer fillMode) {
  if (!points || count < 3) return nullptr;
  QPolygon polygon;
  for (Integer i = 0; i < count; ++i) polygon << QPoint(points[i].X, points[i].Y);
  auto* r = new TGdiRegion;
  r->region = QRegion(polygon, fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  return r;
}

// The result is built in a local and stored last, so dest may be one of the sources, and it keeps
// its old region when the call fails. Only RGN_COPY works without src2.
Integer CombineRgn(HRGN dest, HRGN src1, HRGN src2, Integer mode) {
  if (!dest || dest->type != OBJ_REGION || !src1) return RGN_ERROR;
  const QRegion a = RegionOf(src1);
  QRegion result;
  if (mode == RGN_COPY) {
    result = a;
  } else {
    if (!src2) return RGN_ERROR;
    const QRegion b = RegionOf(src2);
    switch (mode) {
      case RGN_AND:
        result = a.intersected(b);
        break;
      case RGN_OR:
        result = a.united(b);
        break;
      case RGN_XOR:
        result = a.xored(b);
        break;
      case RGN_DIFF:
        result = a.subtracted(b);
        break;
      default:
        return RGN_ERROR;
    }
  }
  static_cast<TGdiRegion*>(dest)->region = result;
  return RegionKind(result);
}

Integer OffsetRgn(HRGN rgn, Integer dx, Integer dy) {
  if (!rgn || rgn->type != OBJ_REGION) return RGN_ERROR;
  auto* r = static_cast<TGdiRegion*>(rgn);
  r->region.translate(dx, dy);
  return RegionKind(r->region);
}

Integer GetRgnBox(HRGN rgn, TRect* rect) {
  if (!rgn || rgn->type != OBJ_REGION || !rect) return RGN_ERROR;
  // The right and bottom of a QRect are the last pixels inside, while those of a TRect lie one
  // past them, hence the added 1 below.
  const QRect b = RegionOf(rgn).boundingRect();
  *rect = b.isEmpty() ? TRect() : TRect(b.left(), b.top(), b.right() + 1, b.bottom() + 1);
  return RegionKind(RegionOf(rgn));
}

bool PtInRegion(HRGN rgn, Integer x, Integer y) { return RegionOf(rgn).contains(QPoint(x, y)); }
bool RectInRegion(HRGN rgn, const TRect* rect) {
  return rect && RegionOf(rgn).intersects(QRect(rect->Left, rect->Top, rect->Width(), rect->Height()));
}
bool EqualRgn(HRGN a, HRGN b) { return RegionOf(a) == RegionOf(b); }
bool SetRectRgn(HRGN rgn, Integer left, Integer top, Integer right, Integer bottom) {
  if (!rgn || rgn->type != OBJ_REGION) return false;
  const TRect n = Normalized(left, top, right, bottom);
  static_cast<TGdiRegion*>(rgn)->region = QRegion(n.Left, n.Top, n.Width(), n.Height());
  return true;
}

// Combines a region with the context's clip, which is held in device units. The region is copied,
// so the caller keeps it and may delete it. A null region is allowed only with RGN_COPY and takes
// the clip away.
Integer ExtSelectClipRgn(HDC dc, HRGN rgn, Integer mode) {
  if (!dc) return RGN_ERROR;
  if (!rgn && mode != RGN_COPY) return RGN_ERROR;
  std::optional<QRegion> region;
  if (rgn) {
    if (rgn->type != OBJ_REGION) return RGN_ERROR;
    // Regions are in device units; during playback they are in the picture's and map through it.
    region = dc->base.isIdentity() ? RegionOf(rgn) : dc->base.map(RegionOf(rgn));
  }
  if (dc->recorder)
    dc->recorder->ClipSelect(dc, rgn ? &static_cast<TGdiRegion*>(rgn)->region : nullptr, mode);
  // Without a clip the operation starts from the whole surface, so RGN_DIFF cuts a hole in it
  // rather than in nothing.
  const QRegion current = dc->st.clip ? *dc->st.clip : DeviceRegion(dc);
  switch (mode) {
    case RGN_COPY:
      // With a null handle the region is an empty optional, and assigning it removes the clip; an
      // empty region would hide everything.
      dc->st.clip = region;
      break;
    case RGN_AND:
      dc->st.clip = current.intersected(*region);
      break;
    case RGN_OR:
      dc->st.clip = current.united(*region);
      break;
    case RGN_XOR:
      dc->st.clip = current.xored(*region);
      break;
    case RGN_DIFF:
      dc->st.clip = current.subtracted(*region);
      break;
    default:
      return RGN_ERROR;
  }
  ClipChanged(dc);
  return ClipKind(dc);
}

Integer SelectClipRgn(HDC dc, HRGN rgn) { return ExtSelectClipRgn(dc, rgn, RGN_COPY); }

// Gives 1 with a copy of the clip, 0 when there is none, and -1 on bad arguments. Only the clip
// set by the caller counts here, not baseClip.
Integer GetClipRgn(HDC dc, HRGN rgn) {
  if (!dc || !rgn || rgn->type != OBJ_REGION) return -1;
  if (!dc->st.clip) return 0;
  static_cast<TGdiRegion*>(rgn)->region = *dc->st.clip;
  return 1;
}

// Answers in logical units, so the device box is mapped back through the inverse. Unlike
// GetClipRgn it includes baseClip, and without a clip it reports the whole surface.
Integer GetClipBox(HDC dc, TRect* rect) {
  if (!dc || !rect) return RGN_ERROR;
  const std::optional<QRegion> clip = gdi::EffectiveClip(dc);
  const QRect box = clip ? clip->boundingRect() : QRect(0, 0, dc->width, dc->height);
  bool invertible = false;
  const QTransform inv = gdi::DeviceTransform(dc).inverted(&invertible);
  if (!invertible) return RGN_ERROR;
  const QRectF l = inv.mapRect(QRectF(box.left(), box.top(), box.width(), box.height()));
  *rect = TRect(static_cast<Integer>(std::lround(l.left())), static_cast<Integer>(std::lround(l.top())),
                static_cast<Integer>(std::lround(l.right())), static_cast<Integer>(std::lround(l.bottom())));
  if (box.isEmpty()) *rect = TRect();
  return clip ? RegionKind(*clip) : SIMPLEREGION;
}

// The rectangle comes in logical units and is mapped to device units before it meets the clip.
// Later changes to the mapping therefore do not move a clip that is already set.
Integer IntersectClipRect(HDC dc, Integer left, Integer top, Integer right, Integer bottom) {
  if (!dc) return RGN_ERROR;
  const TRect r = Normalized(left, top, right, bottom);
  if (dc->recorder) dc->recorder->ClipIntersect(dc, r);
  const QRegion add(gdi::DeviceTransform(dc).mapRect(QRectF(r.Left, r.Top, r.Width(), r.Height())).toRect());
  dc->st.clip = dc->st.clip ? dc->st.clip->intersected(add) : DeviceRegion(dc).intersected(add);
  ClipChanged(dc);
  return ClipKind(dc);
}

Integer ExcludeClipRect(HDC dc, Integer left, Integer top, Integer right, Integer bottom) {
  if (!dc) return RGN_ERROR;
  const TRect r = Normalized(left, top, right, bottom);
  if (dc->recorder) dc->recorder->ClipExclude(dc, r);
  const QRegion cut(gdi::DeviceTransform(dc).mapRect(QRectF(r.Left, r.Top, r.Width(), r.Height())).toRect());
  // A first exclusion starts from the whole surface, as there must be something to cut from.
  dc->st.clip = (dc->st.clip ? *dc->st.clip : DeviceRegion(dc)).subtracted(cut);
  ClipChanged(dc);
  return ClipKind(dc);
}

bool RectVisible(HDC dc, const TRect* rect) {
  if (!dc || !rect) return false;
  const std::optional<QRegion> clip = gdi::EffectiveClip(dc);
  const QRect d =
      gdi::DeviceTransform(dc).mapRect(QRectF(rect->Left, rect->Top, rect->Width(), rect->Height())).toRect();
  return clip ? clip->intersects(d) : true;
}

bool PtVisible(HDC dc, Integer x, Integer y) {
  if (!dc) return false;
  const std::optional<QRegion> clip = gdi::EffectiveClip(dc);
  const QPointF p = gdi::DeviceTransform(dc).map(QPointF(x + 0.5, y + 0.5));
  return clip ? clip->contains(p.toPoint()) : true;
}

bool FillRgn(HDC dc, HRGN rgn, HBRUSH brush) {
  if (!dc || !rgn || !brush || brush->type != OBJ_BRUSH) return false;
  // A region is a set of rectangles that do not overlap, so each can be filled by itself. Going
  // through FillRect also makes this work on a recording context.
  for (const QRect& r : RegionOf(rgn)) {
    const TRect t(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    FillRect(dc, &t, brush);
  }
  return true;
}

bool FrameRgn(HDC dc, HRGN rgn, HBRUSH brush, Integer width, Integer height) {
  if (!dc || !rgn || !brush) return false;
  const QRegion r = RegionOf(rgn);
  // A point is inside when it stays in the region after a shift in all four directions, and what
  // is left over is the frame. For a square from 0 to 10 with width and height 1, the inside runs
  // from 1 to 9 and the frame is a ring one unit thick.
  const QRegion inner = r.translated(width, 0)
                            .intersected(r.translated(-width, 0))
                            .intersected(r.translated(0, height))
                            .intersected(r.translated(0, -height));
  auto* frame = new TGdiRegion;
  frame->region = r.subtracted(inner);
  const bool ok = FillRgn(dc, frame, brush);
  delete frame;
  return ok;
}

// ---- shapes ----

bool MoveToEx(HDC dc, Integer x, Integer y, TPoint* old) {
  if (!dc) return false;
  if (old) *old = dc->st.curPos;
  dc->st.curPos = TPoint(x, y);
  if (dc->recorder) dc->recorder->MoveTo(dc, TPoint(x, y));
  return true;
}

bool GetCurrentPositionEx(HDC dc, TPoint* p) {
  if (!dc || !p) return false;
  *p = dc->st.curPos;
  return true;
}

// Draws from the current position up to, but not including, the end when the pen is cosmetic. The
// position moves even when nothing can be drawn.
bool LineTo(HDC dc, Integer x, Integer y) {
  if (!dc) return false;
  const TPoint from = dc->st.curPos;
  if (dc->recorder) {
    // The recorder finds the line's start where the position still is.
    dc->recorder->LineTo(dc, TPoint(x, y));
    dc->st.curPos = TPoint(x, y);
    return true;
  }
  dc->st.curPos = TPoint(x, y);
  if (dc->st.rop2 == R2_NOP) return true;
  QPainter* p = gdi::Painter(dc);
  if (!p) return true;
  PrepareShape(dc, p, false, true);
  Stroke(dc, p, QPolygonF({QPointF(from.X, from.Y), QPointF(x, y)}));
  return true;
}

// Neither reads nor moves the current position, unlike PolylineTo.
bool Polyline(HDC dc, const TPoint* points, Integer count) {
  if (!dc || !points || count < 2) return false;
  if (dc->recorder) {
    dc->recorder->Poly(dc, points, count, false);
    return true;
  }
  QPainter* p = gdi::Painter(dc);
  if (!p || dc->st.rop2 == R2_NOP) return true;
  PrepareShape(dc, p, false, true);
  QPolygonF poly;
  for (Integer i = 0; i < count; ++i) poly << QPointF(points[i].X, points[i].Y);
  Stroke(dc, p, poly);
  return true;
}

bool PolylineTo(HDC dc, const TPoint* points, Integer count) {
  if (!dc || !points) return false;
  // Each LineTo starts where the one before ended, so the current position finishes on the last
  // point. Recording also happens line by line.
  for (Integer i = 0; i < count; ++i) LineTo(dc, points[i].X, points[i].Y);
  return true;
}

bool PolyPolyline(HDC dc, const TPoint* points, const DWORD* counts, Integer polylines) {
  if (!dc || !points || !counts) return false;
  if (dc->recorder) {
    dc->recorder->PolyPoly(dc, points, counts, polylines, false);
    return true;
  }
  const TPoint* p = points;
  for (Integer i = 0; i < polylines; ++i) {
    // A run of fewer than two points draws nothing, but its points are still skipped below so that
    // the next run starts in the right place.
    if (counts[i] >= 2) {
      QPainter* painter = gdi::Painter(dc);
      if (!painter) break;
      // Needed again for each run, since StrokeCosmetic leaves the painter without the logical
      // mapping.
      PrepareShape(dc, painter, false, true);
      QPolygonF poly;
      for (DWORD k = 0; k < counts[i]; ++k) poly << QPointF(p[k].X, p[k].Y);
      Stroke(dc, painter, poly);
    }
    p += counts[i];
  }
  return true;
}

bool Polygon(HDC dc, const TPoint* points, Integer count) {
  if (!dc || !points || count < 2) return false;
  if (dc->recorder) {
    dc->recorder->Poly(dc, points, count, true);
    return true;
  }
  QPainter* p = gdi::Painter(dc);
  if (!p || dc->st.rop2 == R2_NOP) return true;
  PrepareShape(dc, p, true, true);
  QPolygonF poly;
  for (Integer i = 0; i < count; ++i) poly << QPointF(points[i].X, points[i].Y);
  // drawPolygon closes the outline by itself, so the last point need not repeat the first. Where
  // edges cross, the odd-even rule leaves areas covered twice unfilled.
  p->drawPolygon(poly, Qt::OddEvenFill);
  return true;
}

bool PolyPolygon(HDC dc, const TPoint* points, const Integer* counts, Integer polygons) {
  if (!dc || !points || !counts) return false;
  if (dc->recorder) {
    // The recorder takes unsigned counts for both polylines and polygons, so these are converted
    // into a temporary that lives through the call.
    std::vector<DWORD> c(counts, counts + polygons);
    dc->recorder->PolyPoly(dc, points, c.data(), polygons, true);
    return true;
  }
  QPainter* p = gdi::Painter(dc);
  if (!p) return true;
  PrepareShape(dc, p, true, true);
  // The polygons share one path, so the odd-even rule works across them: a polygon inside another
  // becomes a hole. Drawn one by one, they would both be filled.
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  const TPoint* pt = points;
  for (Integer i = 0; i < polygons; ++i) {
    QPolygonF poly;
    for (Integer k = 0; k < counts[i]; ++k) poly << QPointF(pt[k].X, pt[k].Y);
    path.addPolygon(poly);
    path.closeSubpath();
    pt += counts[i];
  }
  p->drawPath(path);
  return true;
}

// Fill and outline are drawn in two passes, because the fill lies on whole pixels while a wide
// outline is shifted by half a pixel. For 10 to 20 the fill covers pixels 10 to 19 and the outline
// runs on 10 and 19; without a pen only 10 to 18 are filled.
bool Rectangle(HDC dc, Integer left, Integer top, Integer right, Integer bottom) {
  if (!dc) return false;
  TRect r = Normalized(left, top, right, bottom);
  if (dc->recorder) {
    dc->recorder->Rectangle(dc, r);
    return true;
  }
  QPainter* p = gdi::Painter(dc);
  if (!p || dc->st.rop2 == R2_NOP) return true;
  r = InsideFrame(dc, r);
  if (PenIsNull(dc)) {
    // Without a pen the filled area is one unit smaller, as on the original.
    PrepareShape(dc, p, true, false);
    p->setPen(Qt::NoPen);
    p->drawRect(QRectF(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
    return true;
  }
  if (r.Width() < 2 || r.Height() < 2) return true;
  PrepareShape(dc, p, true, false);
  const QPen pen = p->pen();
  if (p->brush().style() != Qt::NoBrush) {
    p->setPen(Qt::NoPen);
    p->drawRect(QRectF(r.Left, r.Top, r.Width(), r.Height()));
  }
  // Sets the pen and transform anew for the outline, this time without a brush, so that the
  // interior is not painted a second time.
  PrepareShape(dc, p, false, true);
  p->drawRect(ShapeRect(r));
  return true;
}

bool RoundRect(HDC dc, Integer left, Integer top, Integer right, Integer bottom, Integer width,
               Integer height) {
  if (!dc) return false;
  TRect r = Normalized(left, top, right, bottom);
  if (dc->recorder) {
    dc->recorder->RoundRect(dc, r, TSize(width, height));
    return true;
  }
  QPainter* p = gdi::Painter(dc);
  if (!p || dc->st.rop2 == R2_NOP) return true;
  r = InsideFrame(dc, r);
  PrepareShape(dc, p, true, true);
  // Width and height are the full axes of the corner ellipse and Qt wants radii, so a width of 16
  // becomes 8. The sign is ignored.
  p->drawRoundedRect(ShapeRect(r), std::abs(width) / 2.0, std::abs(height) / 2.0);
  return true;
}

bool Ellipse(HDC dc, Integer left, Integer top, Integer right, Integer bottom) {
  if (!dc) return false;
  TRect r = Normalized(left, top, right, bottom);
  if (dc->recorder) {
    dc->recorder->Ellipse(dc, r);
    return true;
  }
  QPainter* p = gdi::Painter(dc);
  if (!p || dc->st.rop2 == R2_NOP) return true;
  r = InsideFrame(dc, r);
  PrepareShape(dc, p, true, true);
  p->drawEllipse(ShapeRect(r));
  return true;
}

namespace {

// Draws the three arc figures: kind 0 is an open arc without fill, 1 a pie closed through the
// centre, 2 a chord closed by a straight line. The two points give only directions from the centre
// and need not lie on the ellipse.
bool ArcShape(HDC dc, Integer kind, Integer left, Integer top, Integer right, Integer bottom, Integer x1,
              Integer y1, Integer x2, Integer y2) {
  if (!dc) return false;
  const TRect r = Normalized(left, top, right, bottom);
  if (dc->recorder) {
    dc->recorder->ArcLike(dc, kind, r, TPoint(x1, y1), TPoint(x2, y2));
    return true;
  }
  QPainter* p = gdi::Painter(dc);
  if (!p) return true;
  const double a1 = AngleOf(r, TPoint(x1, y1)), a2 = AngleOf(r, TPoint(x2, y2));
  // Arcs run counterclockwise from the first point to the second, so the span must be positive.
  // From 90 to 0 degrees it is -90 + 360 = 270, and equal angles give the whole ellipse.
  double span = a2 - a1;
  while (span <= 0) span += 360;
  const QRectF box = ShapeRect(r);
  PrepareShape(dc, p, kind != 0, true);
  QPainterPath path;
  if (kind == 1) {
    // Starting at the centre makes arcTo add the first radius, and closing the path adds the
    // second.
    path.moveTo(box.center());
    path.arcTo(box, a1, span);
    path.closeSubpath();
  } else {
    path.arcMoveTo(box, a1);
    path.arcTo(box, a1, span);
    if (kind == 2) path.closeSubpath();
  }
  p->drawPath(path);
  return true;
}

}  // namespace

bool Arc(HDC dc, Integer l, Integer t, Integer r, Integer b, Integer x1, Integer y1, Integer x2, Integer y2) {
  return ArcShape(dc, 0, l, t, r, b, x1, y1, x2, y2);
}
bool Pie(HDC dc, Integer l, Integer t, Integer r, Integer b, Integer x1, Integer y1, Integer x2, Integer y2) {
  return ArcShape(dc, 1, l, t, r, b, x1, y1, x2, y2);
}
bool Chord(HDC dc, Integer l, Integer t, Integer r, Integer b, Integer x1, Integer y1, Integer x2,
           Integer y2) {
  return ArcShape(dc, 2, l, t, r, b, x1, y1, x2, y2);
}

// Fills with the given brush instead of the selected one, and the pen mix mode has no effect.
// Right and bottom edges are excluded, so no outline correction is needed. An empty rectangle
// counts as success.
Integer FillRect(HDC dc, const TRect* rect, HBRUSH brush) {
  if (!dc || !rect || !brush || brush->type != OBJ_BRUSH) return 0;
  const TRect r = *rect;
  if (r.IsEmpty()) return 1;
  auto* b = static_cast<TGdiBrush*>(brush);
  if (dc->recorder) {
    dc->recorder->FillRect(dc, r, b->lb);
    return 1;
  }
  QPainter* p = gdi::Painter(dc);
  if (!p) return 1;
  gdi::ApplyTransform(p, gdi::PainterTransform(dc));
  // A shape drawn before may have left a bitwise mode on the painter, so it is set back here.
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  const QRectF area(r.Left, r.Top, r.Width(), r.Height());
  // A solid brush needs no background and no brush object: the engine fills its colour directly.
  if (b->lb.lbStyle == BS_SOLID) {
    p->fillRect(area, gdi::ToQColor(b->lb.lbColor));
    return 1;
  }
  p->setBackgroundMode(dc->st.bkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
  p->setBackground(QBrush(gdi::ToQColor(dc->st.bkColor)));
  p->fillRect(area, MakeBrush(b->lb, b->pattern));
  return 1;
}

// Sets the painter up once for the whole batch, where repeated FillRect calls would do so for each
// rectangle. Empty rectangles are skipped.
void FillSolidRects(HDC dc, const TSolidRect* rects, size_t count) {
  if (!dc || !rects || count == 0) return;
  if (dc->recorder) {
    for (size_t i = 0; i < count; ++i)
      if (!rects[i].Rect.IsEmpty())
        dc->recorder->FillRect(dc, rects[i].Rect, LOGBRUSH{BS_SOLID, rects[i].Color, 0});
    return;
  }
  QPainter* p = gdi::Painter(dc);
  if (!p) return;
  gdi::ApplyTransform(p, gdi::PainterTransform(dc));
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  for (size_t i = 0; i < count; ++i) {
    const TRect& r = rects[i].Rect;
    if (!r.IsEmpty())
      p->fillRect(QRectF(r.Left, r.Top, r.Width(), r.Height()), gdi::ToQColor(rects[i].Color));
  }
}

Integer FrameRect(HDC dc, const TRect* rect, HBRUSH brush) {
  if (!dc || !rect || !brush) return 0;
  const TRect r = *rect;
  if (r.IsEmpty()) return 1;
  // Four strips, one logical unit thick, lying inside the rectangle. They go through FillRect, so
  // recording gets four fills.
  const TRect sides[] = {{r.Left, r.Top, r.Right, r.Top + 1},
                         {r.Left, r.Bottom - 1, r.Right, r.Bottom},
                         {r.Left, r.Top, r.Left + 1, r.Bottom},
                         {r.Right - 1, r.Top, r.Right, r.Bottom}};
  for (const TRect& s : sides) FillRect(dc, &s, brush);
  return 1;
}

bool InvertRect(HDC dc, const TRect* rect) {
  if (!dc || !rect) return false;
  // Inverting twice restores the pixels. DSTINVERT needs neither a source nor a brush.
  return PatBlt(dc, rect->Left, rect->Top, rect->Width(), rect->Height(), DSTINVERT);
}

bool DrawFocusRect(HDC dc, const TRect* rect) {
  if (!dc || !rect || rect->IsEmpty()) return false;
  if (dc->recorder) return true;
  QPainter* p = gdi::Painter(dc);
  if (!p) return true;
  const TRect r = *rect;
  gdi::ApplyTransform(p, gdi::PainterTransform(dc));
  const bool raster = IsRasterDevice(p);
  // Inversion needs the raster engine. Elsewhere the dots are painted in plain black and a second
  // call does not remove them.
  p->setCompositionMode(raster ? QPainter::RasterOp_NotDestination : QPainter::CompositionMode_SourceOver);
  p->setPen(Qt::NoPen);
  const QBrush dot(Qt::black);
  // Every other pixel of the frame, inverted: drawing it twice takes it away again.
  auto dotAt = [&](Integer x, Integer y) {
    // The parity is counted from the rectangle's corner, so the pattern moves with it and the top
    // left pixel is always drawn.
    if (((x - r.Left + y - r.Top) & 1) == 0) p->fillRect(QRectF(x, y, 1, 1), dot);
  };
  for (Integer x = r.Left; x < r.Right; ++x) {
    dotAt(x, r.Top);
    if (r.Height() > 1) dotAt(x, r.Bottom - 1);
  }
  // The rows at the top and bottom are done, so the sides leave out the corners. The width and
  // height checks serve the same end: a pixel inverted twice would vanish from the frame.
  for (Integer y = r.Top + 1; y < r.Bottom - 1; ++y) {
    dotAt(r.Left, y);
    if (r.Width() > 1) dotAt(r.Right - 1, y);
  }
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  return true;
}

COLORREF SetPixel(HDC dc, Integer x, Integer y, COLORREF color) {
  if (!dc) return CLR_INVALID;
  if (dc->recorder) {
    dc->recorder->SetPixel(dc, TPoint(x, y), color);
    return color;
  }
  QPainter* p = gdi::Painter(dc);
  if (!p) return CLR_INVALID;
  gdi::ApplyTransform(p, gdi::PainterTransform(dc));
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  // One logical unit is filled, so under a scale of 2 a single call covers 2 x 2 device pixels.
  p->fillRect(QRectF(x, y, 1, 1), gdi::ToQColor(color));
  return color & 0xFFFFFF;
}

bool SetPixelV(HDC dc, Integer x, Integer y, COLORREF color) {
  return SetPixel(dc, x, y, color) != CLR_INVALID;
}

// Works on memory contexts only and returns CLR_INVALID for points outside the bitmap. Clipping is
// not considered.
COLORREF GetPixel(HDC dc, Integer x, Integer y) {
  if (!dc || dc->kind != TDcKind::Memory || !dc->bitmap) return CLR_INVALID;
  // Mapping the centre of the unit and rounding down finds the pixel that contains it, and keeps
  // small rounding errors at pixel borders from choosing a neighbour.
  const QPointF d = gdi::DeviceTransform(dc).map(QPointF(x + 0.5, y + 0.5));
  const QPoint pt(static_cast<int>(std::floor(d.x())), static_cast<int>(std::floor(d.y())));
  // Ends the open painter, and the next drawing call has to make a new one. Alternating reads and
  // drawing is therefore slow.
  const QImage& img = gdi::Pixels(dc->bitmap);
  if (!img.valid(pt)) return CLR_INVALID;
  return gdi::FromQColor(img.pixelColor(pt));
}

void GradientFillRect(HDC dc, const TRect& rect, COLORREF from, COLORREF to, bool vertical) {
  if (!dc || rect.IsEmpty()) return;
  if (dc->recorder) {
    // Recorded as bands of solid colour, which any player shows.
    const Integer len = vertical ? rect.Height() : rect.Width();
    const Integer bands = std::min(len, 256);
    for (Integer i = 0; i < bands; ++i) {
      // Each band ends where the next begins, so there are no gaps even when the length does not
      // divide evenly. With a length of 1000 and 256 bands, band 1 runs from 3 to 7.
      const Integer a = i * len / bands, b = (i + 1) * len / bands;
      // The weight goes from 0 in the first band to 255 in the last, so both end colours appear. A
      // single band takes the first colour, which also avoids dividing by zero.
      const COLORREF c = BlendColors(from, to, bands > 1 ? i * 255 / (bands - 1) : 0);
      const TRect band = vertical ? TRect(rect.Left, rect.Top + a, rect.Right, rect.Top + b)
                                  : TRect(rect.Left + a, rect.Top, rect.Left + b, rect.Bottom);
      dc->recorder->FillRect(dc, band, LOGBRUSH{BS_SOLID, c, 0});
    }
    return;
  }
  QPainter* p = gdi::Painter(dc);
  if (!p) return;
  gdi::ApplyTransform(p, gdi::PainterTransform(dc));
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  const QRectF r(rect.Left, rect.Top, rect.Width(), rect.Height());
  QLinearGradient g(r.topLeft(), vertical ? r.bottomLeft() : r.topRight());
  g.setColorAt(0, gdi::ToQColor(from));
  g.setColorAt(1, gdi::ToQColor(to));
  p->fillRect(r, g);
}

// ---- blits ----

namespace {

// Says what a raster operation needs: source pixels, the selected brush, or neither, and the
// composition mode that carries it out.
struct RopPlan {
  bool usesSource = true;
  bool usesBrush = false;
  QPainter::CompositionMode mode = QPainter::CompositionMode_Source;
};

// Returns false for a code it does not know and leaves the plan alone, so the caller has to choose
// a fallback.
bool PlanRop(DWORD rop, RopPlan& plan) {
  switch (rop) {
    case SRCCOPY:
      plan = {true, false, QPainter::CompositionMode_Source};
      return true;
    case SRCAND:
      plan = {true, false, QPainter::RasterOp_SourceAndDestination};
      return true;
    case SRCPAINT:
      plan = {true, false, QPainter::RasterOp_SourceOrDestination};
      return true;
    case SRCINVERT:
      plan = {true, false, QPainter::RasterOp_SourceXorDestination};
      return true;
    case NOTSRCCOPY:
      plan = {true, false, QPainter::RasterOp_NotSource};
      return true;
    case SRCERASE:
      plan = {true, false, QPainter::RasterOp_SourceAndNotDestination};
      return true;
    case MERGEPAINT:
      plan = {true, false, QPainter::RasterOp_NotSourceOrDestination};
      return true;
    case NOTSRCERASE:
      plan = {true, false, QPainter::RasterOp_NotSourceAndNotDestination};
      return true;
    case DSTINVERT:
      plan = {false, false, QPainter::RasterOp_NotDestination};
      return true;
    case PATCOPY:
      plan = {false, true, QPainter::CompositionMode_SourceOver};
      return true;
    case PATINVERT:
      plan = {false, true, QPainter::RasterOp_SourceXorDestination};
      return true;
    case BLACKNESS:
    case WHITENESS:
      // The plan is the same for both. BlitImage picks black or white from the code itself.
      plan = {false, false, QPainter::CompositionMode_Source};
      return true;
    default:
      return false;
  }
}

// Source pixels as opaque 32-bit colour, the form blits work in.
QImage Opaque(const QImage& img) {
  if (img.format() == QImage::Format_RGB32) return img;
  // Converting to ARGB32 first gives plain colour values, and the relabelling then drops the alpha
  // without blending, so a half-transparent pixel keeps its full colour.
  QImage out = img.convertToFormat(QImage::Format_ARGB32);
  out.reinterpretAsFormat(QImage::Format_RGB32);
  return out;
}

// Source coordinates go through the source context's own mapping, which may differ from that of
// the destination.
QRect SourceRectDevice(HDC src, Integer x, Integer y, Integer w, Integer h) {
  return gdi::DeviceTransform(src).mapRect(QRectF(x, y, w, h)).toRect();
}

// Does the painting for StretchBlt. The source must already be cut out and mirrored, and the
// target is in logical units with sorted corners.
void BlitImage(HDC dest, QPainter* p, const QRectF& target, const QImage& src, const RopPlan& plan,
               DWORD rop) {
  const bool raster = IsRasterDevice(p);
  gdi::ApplyTransform(p, gdi::PainterTransform(dest));
  p->setRenderHint(QPainter::SmoothPixmapTransform, dest->st.stretchMode == HALFTONE);
  if (!plan.usesSource) {
    p->setCompositionMode(raster ? plan.mode : QPainter::CompositionMode_SourceOver);
    QBrush brush(Qt::black);
    if (rop == WHITENESS)
      brush = QBrush(Qt::white);
    else if (plan.usesBrush)
      brush = MakeBrush(dest->st.brush, dest->st.brushPattern);
    else if (rop == DSTINVERT)
      brush = QBrush(Qt::black);
    // Without the raster engine the surface cannot be inverted, and a plain black fill would hide
    // what is there, so nothing is drawn.
    if (!raster && rop == DSTINVERT) return;
    p->fillRect(target, brush);
  } else {
    QPainter::CompositionMode mode = plan.mode;
    if (!raster) mode = QPainter::CompositionMode_SourceOver;
    p->setCompositionMode(mode);
    // A copy onto a 32-bit destination keeps the alpha bytes of the source, as a byte copy would.
    const bool keepAlpha = rop == SRCCOPY && raster && dest->kind == TDcKind::Memory &&
                           static_cast<TGdiBitmap*>(dest->bitmap)->image.hasAlphaChannel() &&
                           src.hasAlphaChannel();
    if (keepAlpha)
      p->drawImage(target, src.convertToFormat(QImage::Format_ARGB32));
    else
      p->drawImage(target, Opaque(src));
  }
  // The painter stays open across calls, so the bitwise mode must not leak into the next one.
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

}  // namespace

bool StretchBlt(HDC dest, Integer x, Integer y, Integer width, Integer height, HDC src, Integer xSrc,
                Integer ySrc, Integer widthSrc, Integer heightSrc, DWORD rop) {
  if (!dest) return false;
  RopPlan plan;
  // A raster operation without a plan is carried out as a plain copy, and rop is changed too
  // because later steps look at it.
  if (!PlanRop(rop, plan)) rop = SRCCOPY, PlanRop(rop, plan);
  QImage source;
  if (plan.usesSource) {
    // An operation that needs a source fails without one, and this is also how PatBlt fails when
    // given such a code.
    if (!src || !gdi::SourceImage(src)) return false;
    if (src == dest) {
      source = SourceSubImage(src, SourceRectDevice(src, xSrc, ySrc, widthSrc, heightSrc));
    } else {
      source = SourceSubImage(src, SourceRectDevice(src, xSrc, ySrc, widthSrc, heightSrc));
    }
    // Negative sizes mirror.
    if ((width < 0) != (widthSrc < 0) || (height < 0) != (heightSrc < 0))
      source = source.mirrored((width < 0) != (widthSrc < 0), (height < 0) != (heightSrc < 0));
  }
  // A negative width extends to the left of x: x = 20 with width -10 covers 10 to 20.
  const TRect target = Normalized(x, y, x + width, y + height);
  if (dest->recorder) {
    if (plan.usesSource)
      dest->recorder->Image(dest, target, source, rop);
    else if (rop == PATCOPY)
      dest->recorder->FillRect(dest, target, dest->st.brush);
    else if (rop == BLACKNESS || rop == WHITENESS)
      dest->recorder->FillRect(dest, target, LOGBRUSH{BS_SOLID, rop == WHITENESS ? 0xFFFFFFu : 0u, 0});
    return true;
  }
  // Fetched only after the source pixels. Reading them ends the painter on the source bitmap,
  // which is the destination's own when src and dest are the same.
  QPainter* p = gdi::Painter(dest);
  if (!p) return true;
  BlitImage(dest, p, QRectF(target.Left, target.Top, target.Width(), target.Height()), source, plan, rop);
  return true;
}

bool BitBlt(HDC dest, Integer x, Integer y, Integer width, Integer height, HDC src, Integer xSrc,
            Integer ySrc, DWORD rop) {
  return StretchBlt(dest, x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

// Passes no source, so only operations on the brush or on the destination alone can succeed.
bool PatBlt(HDC dc, Integer x, Integer y, Integer width, Integer height, DWORD rop) {
  return StretchBlt(dc, x, y, width, height, nullptr, 0, 0, 0, 0, rop);
}

// Draws the source over the destination, weighted by its constant alpha and, on request, by its
// own pixels' alpha. Negative sizes are refused here, whereas StretchBlt mirrors.
bool AlphaBlend(HDC dest, Integer x, Integer y, Integer width, Integer height, HDC src, Integer xSrc,
                Integer ySrc, Integer widthSrc, Integer heightSrc, BLENDFUNCTION blend) {
  if (!dest || !src || !gdi::SourceImage(src) || width < 0 || height < 0 || widthSrc < 0 || heightSrc < 0)
    return false;
  QImage source = SourceSubImage(src, SourceRectDevice(src, xSrc, ySrc, widthSrc, heightSrc));
  // Per-pixel alpha is premultiplied, as the original expects of its callers.
  if (blend.AlphaFormat & AC_SRC_ALPHA) {
    // The pixels are already premultiplied but stored as plain ARGB32. Relabelling keeps their
    // values, while a conversion to the premultiplied format would multiply by alpha a second
    // time.
    source = source.convertToFormat(QImage::Format_ARGB32);
    source.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
  } else {
    source = Opaque(source);
  }
  const TRect target(x, y, x + width, y + height);
  if (dest->recorder) {
    dest->recorder->Alpha(dest, target, source, blend);
    return true;
  }
  QPainter* p = gdi::Painter(dest);
  if (!p) return true;
  gdi::ApplyTransform(p, gdi::PainterTransform(dest));
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  // A constant alpha of 255 gives full opacity and 51 gives 0.2. It applies on top of the
  // per-pixel alpha.
  p->setOpacity(blend.SourceConstantAlpha / 255.0);
  p->drawImage(QRectF(x, y, width, height), source);
  // gdi::Painter does not reset opacity on an open painter, so leaving it would fade everything
  // drawn later.
  p->setOpacity(1.0);
  return true;
}

bool TransparentBlt(HDC dest, Integer x, Integer y, Integer width, Integer height, HDC src, Integer xSrc,
                    Integer ySrc, Integer widthSrc, Integer heightSrc, UINT transparent) {
  if (!dest || !src || !gdi::SourceImage(src)) return false;
  QImage source = SourceSubImage(src, SourceRectDevice(src, xSrc, ySrc, widthSrc, heightSrc))
                      .convertToFormat(QImage::Format_ARGB32);
  // COLORREF keeps red in its lowest byte and QRgb keeps it higher up, so the key goes through a
  // QColor. Alpha is masked off and only the colour is compared.
  const QRgb key = gdi::ToQColor(transparent).rgb() & 0xFFFFFF;
  // The key is taken out of a copy at the source's own size, before any scaling: smoothing would
  // mix it with its neighbours, and exact matches would be lost. Pixels that do not match become
  // fully opaque.
  for (int row = 0; row < source.height(); ++row) {
    auto* line = reinterpret_cast<QRgb*>(source.scanLine(row));
    for (int col = 0; col < source.width(); ++col)
      line[col] = (line[col] & 0xFFFFFF) == key ? 0 : (line[col] | 0xFF000000);
  }
  const TRect target(x, y, x + width, y + height);
  if (dest->recorder) {
    // Recorded as an alpha blend with premultiplied pixels and a constant alpha of 255, the same
    // form AlphaBlend passes on for per-pixel alpha.
    dest->recorder->Alpha(dest, target, source.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                          BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    return true;
  }
  QPainter* p = gdi::Painter(dest);
  if (!p) return true;
  gdi::ApplyTransform(p, gdi::PainterTransform(dest));
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  p->drawImage(QRectF(x, y, width, height), source);
  return true;
}
