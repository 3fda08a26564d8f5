// EMF writing (the record layouts of the published format, laid out here), reading with checks of
// every size, the player that replays records through the device-context layer, and enumeration.
#include "platform/graphics/Metafile.h"

#include <uemf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/graphics/private/DeviceContext.h"
#include "platform/rtl/Strings.h"

// Compares the record numbers used here with those of the uemf library at compile time, so that a
// mismatch stops the build instead of producing unreadable files.
static_assert(U_EMR_EXTTEXTOUTW == EMR_EXTTEXTOUTW && U_EMR_STRETCHDIBITS == EMR_STRETCHDIBITS &&
              U_EMR_ALPHABLEND == EMR_ALPHABLEND &&
              U_EMR_EXTCREATEFONTINDIRECTW == EMR_EXTCREATEFONTINDIRECTW);

namespace {

constexpr Cardinal EmfSignature = 0x464D4520;  // " EMF"
constexpr Cardinal HeaderSize = 108;
// A handle with the top bit set names a stock object by its number; one without it is an index
// into the metafile's own object table.
constexpr Cardinal StockFlag = 0x80000000;

// Little-endian record builder. The bytes are written into room made ahead, and the vector is cut to
// what was written when the record is done: growing it field by field cost more than the bytes.
class Rec {
 public:
  // Each record starts with its type and its size in bytes. The size is not known yet, so a zero
  // holds its place at offset 4 until Done fills it in.
  explicit Rec(Cardinal type) {
    // Most records are small; text runs are the ones written by the thousand, and one of 30
    // characters with its advances still fits.
    b_.resize(256);
    U32(type);
    U32(0);
  }
  // Shifting the value out byte by byte gives little-endian order on any host: 0x464D4520 is
  // written as 20 45 4D 46, the text " EMF".
  Rec& U32(Cardinal v) {
    Byte* p = Grow(4);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<Byte>(v >> (8 * i));
    return *this;
  }
  Rec& I32(Integer v) { return U32(static_cast<Cardinal>(v)); }
  Rec& U16(Word v) {
    Byte* p = Grow(2);
    p[0] = static_cast<Byte>(v);
    p[1] = static_cast<Byte>(v >> 8);
    return *this;
  }
  // Copies the float's bits; a cast to Cardinal would convert the number and lose its fraction.
  Rec& F32(float v) {
    Cardinal u;
    std::memcpy(&u, &v, 4);
    return U32(u);
  }
  Rec& Rect(const TRect& r) { return I32(r.Left).I32(r.Top).I32(r.Right).I32(r.Bottom); }
  Rec& Pt(TPoint p) { return I32(p.X).I32(p.Y); }
  Rec& Bytes(const void* data, size_t n) {
    if (n > 0) std::memcpy(Grow(n), data, n);
    return *this;
  }
  // Record sizes have to be multiples of 4: 78 written bytes get two zeros and become 80.
  Rec& Pad() {
    while (size_ % 4) *Grow(1) = 0;
    return *this;
  }
  size_t Size() const { return size_; }
  // Overwrites four bytes that were written before, usually placeholders. It does not move the
  // end, so at + 4 must not pass Size().
  void PatchU32(size_t at, Cardinal v) {
    for (int i = 0; i < 4; ++i) b_[at + i] = static_cast<Byte>(v >> (8 * i));
  }
  // Pads before the size is stored, so that the size counts the padding, then cuts off the spare
  // room. The buffer is moved out, so the builder is finished after this call.
  TBytes Done() {
    Pad();
    PatchU32(4, static_cast<Cardinal>(size_));
    b_.resize(size_);
    return std::move(b_);
  }

 private:
  // b_.size() is the room and size_ the part in use. With 250 of 256 bytes used, asking for 10
  // more doubles the room to 512. The returned pointer holds only until the next Grow, which may
  // move the buffer.
  Byte* Grow(size_t n) {
    if (size_ + n > b_.size()) b_.resize(std::max(2 * b_.size(), size_ + n));
    Byte* p = b_.data() + size_;
    size_ += n;
    return p;
  }

  TBytes b_;
  size_t size_ = 0;
};

Cardinal ReadU32(const Byte* p) {
  // The top byte is widened to unsigned before its shift, because as an int a value of 128 or more
  // would be shifted into the sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<Cardinal>(p[3]) << 24);
}
Integer ReadI32(const Byte* p) { return static_cast<Integer>(ReadU32(p)); }
float ReadF32(const Byte* p) {
  const Cardinal u = ReadU32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
TRect ReadRect(const Byte* p) { return TRect(ReadI32(p), ReadI32(p + 4), ReadI32(p + 8), ReadI32(p + 12)); }
TPoint ReadPt(const Byte* p) { return TPoint(ReadI32(p), ReadI32(p + 4)); }

// Writes 92 bytes: five 4-byte integers, eight single bytes and 32 two-byte characters.
// ReadLogFont reads the same layout, so the two must change together.
void WriteLogFont(Rec& r, const LOGFONTW& lf) {
  r.I32(lf.lfHeight).I32(lf.lfWidth).I32(lf.lfEscapement).I32(lf.lfOrientation).I32(lf.lfWeight);
  const Byte bytes[8] = {lf.lfItalic,       lf.lfUnderline,     lf.lfStrikeOut, lf.lfCharSet,
                         lf.lfOutPrecision, lf.lfClipPrecision, lf.lfQuality,   lf.lfPitchAndFamily};
  r.Bytes(bytes, 8);
  for (int i = 0; i < LF_FACESIZE; ++i) r.U16(lf.lfFaceName[i]);
}

LOGFONTW ReadLogFont(const Byte* p) {
  LOGFONTW lf;
  lf.lfHeight = ReadI32(p);
  lf.lfWidth = ReadI32(p + 4);
  lf.lfEscapement = ReadI32(p + 8);
  lf.lfOrientation = ReadI32(p + 12);
  lf.lfWeight = ReadI32(p + 16);
  lf.lfItalic = p[20];
  lf.lfUnderline = p[21];
  lf.lfStrikeOut = p[22];
  lf.lfCharSet = p[23];
  lf.lfOutPrecision = p[24];
  lf.lfClipPrecision = p[25];
  lf.lfQuality = p[26];
  lf.lfPitchAndFamily = p[27];
  for (int i = 0; i < LF_FACESIZE; ++i)
    lf.lfFaceName[i] = static_cast<Char>(p[28 + 2 * i] | (p[29 + 2 * i] << 8));
  // A name from a file may fill the whole field, so the terminator is forced.
  lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return lf;
}

// A device-independent bitmap as the records carry it: header, then rows bottom-up.
void AppendDib(Rec& r, const QImage& img, bool alpha, size_t recordHeader, size_t offsetsAt) {
  // Per-pixel alpha is stored premultiplied, the form that alpha blending expects of its source.
  // Without alpha the pixels are written as 24 bits.
  const QImage src = img.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  const Integer w = src.width(), h = src.height();
  const Integer bpp = alpha ? 32 : 24;
  // Rows are filled up to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes and a stride of
  // 16.
  const Integer stride = ((w * bpp / 8) + 3) & ~3;
  // Offsets count from the start of the record, so recordHeader must be the builder's size at this
  // moment, where the bitmap header is about to be appended. Both callers pass r.Size().
  const Cardinal offBmi = static_cast<Cardinal>(recordHeader);
  const Cardinal offBits = offBmi + 40;
  const Cardinal cbBits = static_cast<Cardinal>(stride) * h;
  // Fills the four placeholders the caller left at offsetsAt: offset and size of the bitmap
  // header, then offset and size of the pixels.
  r.PatchU32(offsetsAt, offBmi);
  r.PatchU32(offsetsAt + 4, 40);
  r.PatchU32(offsetsAt + 8, offBits);
  r.PatchU32(offsetsAt + 12, cbBits);
  r.U32(40)
      .I32(w)
      .I32(h)
      .U16(1)
      .U16(static_cast<Word>(bpp))
      .U32(0)
      .U32(cbBits)
      .I32(3780)
      .I32(3780)
      .U32(0)
      .U32(0);
  // The row starts as zeros and the loop below writes only its pixel bytes, so the padding at its
  // end stays zero.
  std::vector<Byte> row(stride, 0);
  for (Integer y = h - 1; y >= 0; --y) {
    const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    Byte* out = row.data();
    for (Integer x = 0; x < w; ++x) {
      *out++ = static_cast<Byte>(qBlue(line[x]));
      *out++ = static_cast<Byte>(qGreen(line[x]));
      *out++ = static_cast<Byte>(qRed(line[x]));
      if (alpha) *out++ = static_cast<Byte>(qAlpha(line[x]));
    }
    r.Bytes(row.data(), row.size());
  }
}

// Decodes the DIB of a record (BI_RGB, 24 or 32 bits, or 1, 4, 8 bits with a colour table).
QImage ReadDib(const Byte* rec, Cardinal size, Cardinal offBmi, Cardinal cbBmi, Cardinal offBits,
               Cardinal cbBits, bool premultiplied) {
  if (cbBmi < 40 || offBmi + cbBmi > size || offBits > size || cbBits > size - offBits) return QImage();
  const Byte* bmi = rec + offBmi;
  const Integer w = ReadI32(bmi + 4), hRaw = ReadI32(bmi + 8);
  const Integer bpp = bmi[14] | (bmi[15] << 8);
  const Cardinal compression = ReadU32(bmi + 16);
  // The cap on the width also keeps the stride calculation in range: 30000 times the largest
  // 16-bit depth, 65535, is 1966050000 and still fits 32 bits. Compressed bitmaps are refused.
  if (w <= 0 || hRaw == 0 || w > 30000 || std::abs(hRaw) > 30000 || compression != 0) return QImage();
  const bool topDown = hRaw < 0;
  const Integer h = std::abs(hRaw);
  // Rounds a row up to whole 32-bit units: 10 pixels at 1 bit take 4 bytes, and 5 pixels at 24
  // bits take 16, the same as AppendDib writes.
  const Integer stride = ((w * bpp + 31) / 32) * 4;
  // The product is taken in 64 bits so that it cannot wrap, and pixel data shorter than the rows
  // need is refused before a row is read.
  if (static_cast<Int64>(stride) * h > cbBits) return QImage();
  const Byte* palette = bmi + ReadU32(bmi);
  const Cardinal paletteCount = (cbBmi - ReadU32(bmi)) / 4;
  QImage img(w, h, premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  const Byte* bits = rec + offBits;
  for (Integer y = 0; y < h; ++y) {
    // A positive height means that the bottom row comes first: with 3 rows, image row 0 is read
    // from stored row 2.
    const Byte* src = bits + static_cast<size_t>(topDown ? y : h - 1 - y) * stride;
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (Integer x = 0; x < w; ++x) {
      switch (bpp) {
        case 32:
          line[x] = qRgba(src[4 * x + 2], src[4 * x + 1], src[4 * x], premultiplied ? src[4 * x + 3] : 255);
          break;
        case 24:
          line[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
          break;
        case 1:
        case 4:
        case 8: {
          // Packed pixels start at the high bits. At 4 bits, pixel 0 is the upper half of byte 0;
          // at 1 bit, pixel 9 is bit 6 of byte 1.
          const Integer idx = bpp == 8   ? src[x]
                              : bpp == 4 ? (src[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                         : (src[x / 8] >> (7 - x % 8)) & 1;
          if (static_cast<Cardinal>(idx) < paletteCount) {
            const Byte* c = palette + 4 * idx;
            line[x] = qRgb(c[2], c[1], c[0]);
          } else {
            line[x] = qRgb(0, 0, 0);
          }
          break;
        }
        // Other depths, such as 16 bits, give a null image, which the player takes as a picture to
        // leave out.
        default:
          return QImage();
      }
    }
  }
  return img;
}

}  // namespace

// ---- the recorder ----

class TEmfWriter : public TDcRecorder {
 public:
  // Drawing calls append finished records to body_ as they arrive. The header comes first in the
  // file but needs the totals, so Finish builds it last and puts it in front.
  TEmfWriter(Integer width, Integer height, Integer dpiX, Integer dpiY)
      : w_(width), h_(height), dpiX_(dpiX), dpiY_(dpiY) {
    ink_.reserve(256);
  }

  TBytes Finish(const String& createdBy, const String& description) {
    // The end record has no palette entries. Its last field repeats its own size: 8 bytes of type
    // and size plus three fields make 20.
    Emit(Rec(EMR_EOF).U32(0).U32(16).U32(20).Done());
    // The frame is measured in hundredths of a millimetre: 960 pixels at 96 dpi are 960 * 2540 /
    // 96 = 25400, or 254 mm. The resolutions divide here, so they must not be zero.
    const Integer mmW = static_cast<Integer>(std::lround(w_ * 2540.0 / dpiX_));
    const Integer mmH = static_cast<Integer>(std::lround(h_ * 2540.0 / dpiY_));
    String desc;
    // The two texts are stored as one string, each with a terminator and one more at the end.
    // "app" and "title" take 3 + 1 + 5 + 2 = 11 characters, and the terminators are counted.
    if (!createdBy.empty() || !description.empty()) {
      desc = createdBy;
      desc += Char(0);
      desc += description;
      desc += Char(0);
      desc += Char(0);
    }
    Rec h(EMR_HEADER);
    // The bounds are inclusive, so a page 100 units wide ends at 99.
    h.Rect(TRect(0, 0, std::max(0, w_ - 1), std::max(0, h_ - 1)));
    h.Rect(TRect(0, 0, mmW, mmH));
    h.U32(EmfSignature).U32(0x10000);
    // Offset 48 holds the byte count of the whole file. It is unknown until the header itself is
    // finished, so it is patched below, after Done has filled in the header's own size.
    const size_t bytesAt = h.Size();
    h.U32(0).U32(static_cast<Cardinal>(records_ + 2)).U16(static_cast<Word>(nextHandleMax_ + 1)).U16(0);
    h.U32(static_cast<Cardinal>(desc.size())).U32(desc.empty() ? 0 : HeaderSize).U32(0);
    // The page itself is given as the device size, in pixels and below in millimetres and
    // micrometres. SetData derives the resolution from these: 960 pixels over 254000 micrometres
    // give 96 dpi again.
    h.I32(w_).I32(h_);
    h.I32(static_cast<Integer>(std::lround(mmW / 100.0))).I32(static_cast<Integer>(std::lround(mmH / 100.0)));
    h.U32(0).U32(0).U32(0);
    h.I32(static_cast<Integer>(std::lround(w_ * 25400.0 / dpiX_)))
        .I32(static_cast<Integer>(std::lround(h_ * 25400.0 / dpiY_)));
    // Exactly HeaderSize bytes, 108, are written by now, so the description begins at the offset
    // given above. A field added to the header must change that constant too.
    for (Char c : desc) h.U16(c);
    TBytes header = h.Done();
    const Cardinal total = static_cast<Cardinal>(header.size() + body_.size());
    for (int i = 0; i < 4; ++i) header[bytesAt + i] = static_cast<Byte>(total >> (8 * i));
    header.insert(header.end(), body_.begin(), body_.end());
    return header;
  }

  void SaveDC(HDC) override {
    Emit(Rec(EMR_SAVEDC).Done());
    // Whoever plays the file gets its old state back on restore, so what was in force at the save
    // is kept beside it. Otherwise later drawing would leave out records for settings the restore
    // has undone.
    stack_.push_back(last_);
  }
  void RestoreDC(HDC dc, Integer level) override {
    Emit(Rec(EMR_RESTOREDC).I32(level).Done());
    const Integer count = static_cast<Integer>(stack_.size());
    // A negative level counts back from the newest state and a positive one counts from the first.
    // With 3 saved states, -1 means index 2 and 1 means index 0; the chosen state and those after
    // it are dropped.
    const Integer target = level < 0 ? count + level : level - 1;
    if (target >= 0 && target < count) {
      last_ = stack_[target];
      stack_.resize(target);
      // last_ was replaced as a whole, mapping included, so plain_ has to be worked out again.
      MappingChanged();
    }
    // Objects replaced while states were saved have waited for this moment; with no saved state
    // left they can be deleted.
    if (stack_.empty()) FlushDeferred();
    (void)dc;
  }
  void ClipIntersect(HDC dc, const TRect& r) override {
    // The rectangle is in logical units, so the mapping in force has to be recorded before it.
    SyncMapping(dc);
    Emit(Rec(EMR_INTERSECTCLIPRECT).Rect(r).Done());
  }
  void ClipExclude(HDC dc, const TRect& r) override {
    SyncMapping(dc);
    Emit(Rec(EMR_EXCLUDECLIPRECT).Rect(r).Done());
  }
  // Unlike the rectangle clips, a region is given in device units, so no mapping is recorded for
  // it. A null region is written with a data size of 0 and the mode alone.
  void ClipSelect(HDC, const QRegion* region, Integer mode) override {
    Rec r(EMR_EXTSELECTCLIPRGN);
    if (!region) {
      r.U32(0).U32(static_cast<Cardinal>(mode));
      Emit(r.Done());
      return;
    }
    const Integer n = region->rectCount();
    const QRect b = region->boundingRect();
    // The region data are a 32-byte header and 16 bytes a rectangle, so 3 rectangles make 80
    // bytes.
    r.U32(static_cast<Cardinal>(32 + 16 * n)).U32(static_cast<Cardinal>(mode));
    r.U32(32).U32(1).U32(static_cast<Cardinal>(n)).U32(static_cast<Cardinal>(16 * n));
    // QRect's right and bottom are the last pixels inside, while the record holds the edges just
    // past them, hence the + 1.
    r.Rect(TRect(b.left(), b.top(), b.right() + 1, b.bottom() + 1));
    for (const QRect& q : *region) r.Rect(TRect(q.left(), q.top(), q.right() + 1, q.bottom() + 1));
    Emit(r.Done());
  }
  void MoveTo(HDC dc, TPoint p) override {
    SyncMapping(dc);
    Emit(Rec(EMR_MOVETOEX).Pt(p).Done());
  }
  void LineTo(HDC dc, TPoint p) override {
    Sync(dc, true, false, false);
    // The record names only the end point, so the start is taken from the device context. curPos
    // must therefore still hold the old position when this is called.
    const TPoint from = dc->st.curPos;
    PenInk(dc,
           TRect(std::min(from.X, p.X), std::min(from.Y, p.Y), std::max(from.X, p.X), std::max(from.Y, p.Y)));
    Emit(Rec(EMR_LINETO).Pt(p).Done());
  }
  void Poly(HDC dc, const TPoint* points, Integer count, bool polygon) override {
    // A polyline has no inside, so the brush is recorded for polygons only.
    Sync(dc, true, polygon, false);
    PenInk(dc, BoundsOf(points, count));
    // The 16-bit form takes 4 bytes a point instead of 8, so it is chosen whenever the coordinates
    // fit.
    if (Fits16(points, count)) {
      Rec r(polygon ? EMR_POLYGON16 : EMR_POLYLINE16);
      r.Rect(BoundsOf(points, count)).U32(static_cast<Cardinal>(count));
      for (Integer i = 0; i < count; ++i)
        r.U16(static_cast<Word>(points[i].X)).U16(static_cast<Word>(points[i].Y));
      Emit(r.Done());
      return;
    }
    Rec r(polygon ? EMR_POLYGON : EMR_POLYLINE);
    r.Rect(BoundsOf(points, count)).U32(static_cast<Cardinal>(count));
    for (Integer i = 0; i < count; ++i) r.Pt(points[i]);
    Emit(r.Done());
  }
  void PolyPoly(HDC dc, const TPoint* points, const DWORD* counts, Integer n, bool polygon) override {
    Sync(dc, true, polygon, false);
    Cardinal total = 0;
    // The points of the figures lie one after another in a single list: counts of 3 and 4 mean 7
    // points, the first 3 belonging to the first figure.
    for (Integer i = 0; i < n; ++i) total += counts[i];
    PenInk(dc, BoundsOf(points, static_cast<Integer>(total)));
    Rec r(polygon ? EMR_POLYPOLYGON16 : EMR_POLYPOLYLINE16);
    r.Rect(BoundsOf(points, static_cast<Integer>(total))).U32(static_cast<Cardinal>(n)).U32(total);
    for (Integer i = 0; i < n; ++i) r.U32(counts[i]);
    for (Cardinal i = 0; i < total; ++i)
      r.U16(static_cast<Word>(points[i].X)).U16(static_cast<Word>(points[i].Y));
    Emit(r.Done());
  }
  void Rectangle(HDC dc, const TRect& rc) override {
    Sync(dc, true, true, false);
    PenInk(dc, rc);
    Emit(Rec(EMR_RECTANGLE).Rect(rc).Done());
  }
  void RoundRect(HDC dc, const TRect& rc, TSize corner) override {
    Sync(dc, true, true, false);
    PenInk(dc, rc);
    Emit(Rec(EMR_ROUNDRECT).Rect(rc).I32(corner.cx).I32(corner.cy).Done());
  }
  void Ellipse(HDC dc, const TRect& rc) override {
    Sync(dc, true, true, false);
    PenInk(dc, rc);
    Emit(Rec(EMR_ELLIPSE).Rect(rc).Done());
  }
  void ArcLike(HDC dc, Integer kind, const TRect& rc, TPoint start, TPoint end) override {
    // kind picks the record from the table below: 0 is an arc, 1 a pie and 2 a chord. An arc has
    // no inside and needs no brush.
    Sync(dc, true, kind != 0, false);
    PenInk(dc, rc);
    static const Cardinal types[] = {EMR_ARC, EMR_PIE, EMR_CHORD};
    Emit(Rec(types[kind]).Rect(rc).Pt(start).Pt(end).Done());
  }
  void SetPixel(HDC dc, TPoint p, COLORREF c) override {
    SyncMapping(dc);
    Ink(TRect(p.X, p.Y, p.X + 1, p.Y + 1));
    Emit(Rec(EMR_SETPIXELV).Pt(p).U32(c).Done());
  }
  void FillRect(HDC dc, const TRect& rc, const LOGBRUSH& brush) override {
    // A rectangle without a pen one unit larger fills exactly the rectangle.
    SyncMapping(dc);
    Ink(TRect(rc.Left, rc.Top, rc.Right + 1, rc.Bottom + 1));
    // This selects a pen and a brush that are not those of the device context. last_ remembers
    // them, so the next shape's Sync sees the difference and selects the context's own again.
    SelectPen(LOGPEN{PS_NULL, {0, 0}, 0});
    SelectBrush(brush);
    Emit(Rec(EMR_RECTANGLE).Rect(TRect(rc.Left, rc.Top, rc.Right + 1, rc.Bottom + 1)).Done());
  }
  void Text(HDC dc, TPoint p, UINT options, const TRect* rect, const String& text,
            const std::vector<Integer>& dx) override {
    Sync(dc, false, false, true);
    // The advances add up to the width of the run, which serves both the record's bounds and the
    // ink box.
    const Integer width = [&] {
      Integer w = 0;
      for (Integer d : dx) w += d;
      return w;
    }();
    TextInk(dc, p, width, (options & ETO_OPAQUE) && rect ? rect : nullptr);
    Rec r(EMR_EXTTEXTOUTW);
    r.Rect(TRect(p.X, p.Y, p.X + width, p.Y + 1));
    r.U32(GM_COMPATIBLE).F32(0).F32(0);
    const Cardinal n = static_cast<Cardinal>(text.size());
    // The fixed part of the record is 76 bytes, followed by the characters and then the advances
    // on a 4-byte boundary: 3 characters take 6 bytes, are padded to 8, and the advances start at
    // 84.
    const Cardinal offString = 76;
    const Cardinal offDx = offString + ((n * 2 + 3) & ~3u);
    r.Pt(p).U32(n).U32(offString).U32(options & (ETO_OPAQUE | ETO_CLIPPED | ETO_RTLREADING));
    r.Rect(rect ? *rect : TRect());
    r.U32(offDx);
    for (Char c : text) r.U16(c);
    // Must agree with the rounding in offDx. It does because offString is itself a multiple of 4.
    r.Pad();
    for (Integer d : dx) r.I32(d);
    Emit(r.Done());
  }
  void Image(HDC dc, const TRect& dest, const QImage& src, DWORD rop) override {
    SyncMapping(dc);
    if (src.isNull()) return;
    Ink(dest);
    Rec r(EMR_STRETCHDIBITS);
    r.Rect(dest).I32(dest.Left).I32(dest.Top).I32(0).I32(0).I32(src.width()).I32(src.height());
    // Remembers where the four offset and size fields begin, for AppendDib to fill once the
    // bitmap's place is known. The fixed part ends at 80 bytes, the size MinSize demands of this
    // record.
    const size_t offsets = r.Size();
    r.U32(0).U32(0).U32(0).U32(0).U32(0).U32(rop).I32(dest.Width()).I32(dest.Height());
    AppendDib(r, src, false, r.Size(), offsets);
    Emit(r.Done());
  }
  void Alpha(HDC dc, const TRect& dest, const QImage& src, BLENDFUNCTION blend) override {
    SyncMapping(dc);
    if (src.isNull()) return;
    Ink(dest);
    Rec r(EMR_ALPHABLEND);
    r.Rect(dest).I32(dest.Left).I32(dest.Top).I32(dest.Width()).I32(dest.Height());
    // Packs the four blend bytes into one field, the operation lowest. Operation 0, no flags,
    // constant alpha 255 and format 1 give 0x01FF0000; Player::Pictures takes them apart again.
    r.U32(blend.BlendOp | (blend.BlendFlags << 8) | (blend.SourceConstantAlpha << 16) |
          (static_cast<Cardinal>(blend.AlphaFormat) << 24));
    r.I32(0).I32(0);
    // The source transform is the identity, as the image is written whole and from its origin.
    r.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0);
    r.U32(0).U32(0);
    const size_t offsets = r.Size();
    r.U32(0).U32(0).U32(0).U32(0).I32(src.width()).I32(src.height());
    AppendDib(r, src, (blend.AlphaFormat & AC_SRC_ALPHA) != 0, r.Size(), offsets);
    Emit(r.Done());
  }
  // Errs towards true: false means that no recorded box overlaps the rectangle. When the boxes
  // were given up, or the current mapping is not one to one, the rectangle cannot be compared with
  // them.
  bool InkMeets(HDC dc, const TRect& r) const override {
    if (inkEverywhere_ || !Plain(dc->st)) return true;
    // Drawing mostly goes down the page: the boxes drawn before the last one above the rectangle's
    // top cannot reach it.
    for (auto it = ink_.rbegin(); it != ink_.rend() && it->reach > r.Top; ++it)
      if (it->box.Left < r.Right && r.Left < it->box.Right && it->box.Top < r.Bottom &&
          r.Top < it->box.Bottom)
        return true;
    return false;
  }

 private:
  // Where the drawing reached, in logical units, kept while the mapping is one to one; the lowest bottom
  // of a box and all boxes before it ends the search.
  struct TInk {
    TRect box;
    // Because reach never falls from one box to the next, a backward search can stop early.
    // Bottoms of 10, 30 and 20 give reaches of 10, 30 and 30; a rectangle with its top at 25 is
    // tested against the last two boxes, and the search ends at the first.
    Integer reach;
  };
  // Bounds the memory and the search. Past this many boxes the writer stops collecting and answers
  // that ink may be anywhere.
  static constexpr size_t MaxInk = 4096;

  static bool Plain(const TDcState& s) {
    // The extents are left out because MM_TEXT does not use them, and the world transform counts
    // only in advanced mode.
    return s.mapMode == MM_TEXT && s.winOrg == TPoint() && s.vpOrg == TPoint() && s.layout == 0 &&
           (s.graphicsMode != GM_ADVANCED || Identity(s.world));
  }

  // Bit for bit first, as the identity mostly is: six float comparisons are long on a path asked at
  // every box. A zero of the other sign still counts, through the comparison.
  static bool Identity(const XFORM& world) {
    static constexpr XFORM identity;
    // The three 64-bit words must cover the six floats exactly, with no padding, or the bit
    // comparison below would miss or misread part of the transform.
    static_assert(sizeof(XFORM) == 3 * sizeof(UInt64));
    UInt64 bits[3], identityBits[3];
    std::memcpy(bits, &world, sizeof bits);
    std::memcpy(identityBits, &identity, sizeof identityBits);
    return ((bits[0] ^ identityBits[0]) | (bits[1] ^ identityBits[1]) | (bits[2] ^ identityBits[2])) == 0 ||
           world == identity;
  }

  // Called after the mapping is synchronised.
  void Ink(const TRect& box) {
    if (inkEverywhere_) return;
    // A box recorded under another mapping could not be compared with page pixels. Giving up is
    // final for this recording: inkEverywhere_ is never cleared, even when the mapping returns to
    // one to one.
    if (!plain_ || ink_.size() >= MaxInk) {
      inkEverywhere_ = true;
      ink_.clear();
      return;
    }
    const Integer reach = ink_.empty() ? box.Bottom : std::max(ink_.back().reach, box.Bottom);
    ink_.push_back({box, reach});
  }

  // A line's width spreads to both sides of it.
  void PenInk(HDC dc, const TRect& r) {
    // The margin is the whole pen width plus 2, more than the half that falls on each side: a pen
    // 5 wide widens the box by 7. Widths of 0 or less count as 1.
    const Integer m = std::max(dc->st.pen.lopnWidth.X, 1) + 2;
    Ink(TRect(r.Left - m, r.Top - m, r.Right + m, r.Bottom + m));
  }

  // The text's cell by its alignment, with room for glyphs that stand out of it (italics, accents).
  // Kept out of Text, whose record writing the compiler inlines only while it stays small.
  [[gnu::noinline]] void TextInk(HDC dc, TPoint p, Integer width, const TRect* opaque) {
    // An opaque background paints its whole rectangle, however short the text is, so it gets a box
    // of its own.
    if (opaque) Ink(*opaque);
    const TDcState& s = dc->st;
    // The box below is upright. For turned text none is worked out, and the writer falls back to
    // ink everywhere.
    if (s.font.lfEscapement != 0 || s.font.lfOrientation != 0) {
      inkEverywhere_ = true;
      return;
    }
    // Measuring a font is kept out of the usual path: the rounded-up ascent and descent stay in
    // use until SelectFont records another font.
    if (!inkMetricsValid_) {
      const QFontMetricsF& m = gdi::Metrics(dc);
      inkAscent_ = static_cast<Integer>(std::ceil(m.ascent()));
      inkDescent_ = static_cast<Integer>(std::ceil(m.descent()));
      inkMetricsValid_ = true;
    }
    const Integer cell = inkAscent_ + inkDescent_;
    // The side margin grows with the font: an ascent of 12 and a descent of 4 make a cell of 16
    // and a margin of 10 on each side.
    const Integer mh = cell / 2 + 2, mv = 2;
    Integer left = p.X;
    // TA_CENTER includes the bit of TA_RIGHT, so it is tested first and with all its bits. The
    // same holds for TA_BASELINE and TA_BOTTOM below.
    if ((s.textAlign & TA_CENTER) == TA_CENTER)
      left -= width / 2;
    else if (s.textAlign & TA_RIGHT)
      left -= width;
    Integer top = p.Y;
    if ((s.textAlign & TA_BASELINE) == TA_BASELINE)
      top -= inkAscent_;
    else if (s.textAlign & TA_BOTTOM)
      top -= cell;
    // Advances may add up to a negative number, and the absolute value keeps the box from turning
    // inside out.
    Ink(TRect(left - mh, top - mv, left + std::abs(width) + mh, top + cell + mv));
  }

  // The state that the records written so far leave in the device playing them. Sync compares the
  // live context with it and writes only the differences, so a field must change together with the
  // record that sets it.
  struct Emitted {
    // The starting pen and brush hold values that no real one has, so the first selection is
    // always recorded. The colours and modes below start at the defaults which TMetafile::Draw
    // sets before it plays.
    LOGPEN pen{0xFFFF, {-1, 0}, 0xFFFFFFFF};
    LOGBRUSH brush{0xFFFF, 0xFFFFFFFF, -1};
    LOGFONTW font;
    bool fontSet = false;
    Cardinal penHandle = 0, brushHandle = 0, fontHandle = 0;
    COLORREF textColor = 0, bkColor = 0xFFFFFF;
    Integer bkMode = OPAQUE, rop2 = R2_COPYPEN, mapMode = MM_TEXT;
    UINT textAlign = 0;
    TPoint winOrg, vpOrg;
    TSize winExt{1, 1}, vpExt{1, 1};
    XFORM world;
    DWORD layout = 0;
  };

  static bool Fits16(const TPoint* pts, Integer n) {
    for (Integer i = 0; i < n; ++i)
      if (pts[i].X < -32768 || pts[i].X > 32767 || pts[i].Y < -32768 || pts[i].Y > 32767) return false;
    return true;
  }
  // The right and bottom are the largest coordinates themselves, not one past them. An empty list
  // gives an empty rectangle.
  static TRect BoundsOf(const TPoint* pts, Integer n) {
    if (n <= 0) return TRect();
    TRect b(pts[0].X, pts[0].Y, pts[0].X, pts[0].Y);
    for (Integer i = 1; i < n; ++i) {
      b.Left = std::min(b.Left, pts[i].X);
      b.Top = std::min(b.Top, pts[i].Y);
      b.Right = std::max(b.Right, pts[i].X);
      b.Bottom = std::max(b.Bottom, pts[i].Y);
    }
    return b;
  }

  void Emit(TBytes record) {
    body_.insert(body_.end(), record.begin(), record.end());
    // SyncMapping also uses this count, to see whether it has written anything.
    ++records_;
  }

  // Prefers an index whose object was deleted, so the table stays as small as the most objects
  // alive at once. New indexes start at 1, since 0 stands for the metafile itself.
  Cardinal NewHandle() {
    Cardinal h;
    if (!free_.empty()) {
      h = free_.back();
      free_.pop_back();
    } else {
      h = ++nextHandleMax_;
    }
    return h;
  }

  // Gives up an object that was just replaced. Index 0 means that there was none, and stock
  // objects are not the metafile's to delete.
  void Retire(Cardinal h) {
    if (h == 0 || (h & StockFlag)) return;
    if (!stack_.empty()) {
      // A saved state may still select it: delete when the states are gone.
      deferred_.push_back(h);
      return;
    }
    Emit(Rec(EMR_DELETEOBJECT).U32(h).Done());
    free_.push_back(h);
  }

  void FlushDeferred() {
    for (Cardinal h : deferred_) {
      // A handle that is selected again after the restore must not be deleted. Leaving it out here
      // loses nothing: Retire gets it when another object replaces it.
      if (h == last_.penHandle || h == last_.brushHandle || h == last_.fontHandle) continue;
      Emit(Rec(EMR_DELETEOBJECT).U32(h).Done());
      free_.push_back(h);
    }
    deferred_.clear();
  }

  void SelectPen(const LOGPEN& lp) {
    if (std::memcmp(&lp, &last_.pen, sizeof lp) == 0) return;
    const Cardinal old = last_.penHandle;
    // A null pen needs no object of its own; the stock one is selected and no table index is used.
    if ((lp.lopnStyle & PS_STYLE_MASK) == PS_NULL) {
      last_.penHandle = StockFlag | NULL_PEN;
      Emit(Rec(EMR_SELECTOBJECT).U32(last_.penHandle).Done());
    } else {
      const Cardinal h = NewHandle();
      Emit(Rec(EMR_CREATEPEN).U32(h).U32(lp.lopnStyle).I32(lp.lopnWidth.X).I32(0).U32(lp.lopnColor).Done());
      Emit(Rec(EMR_SELECTOBJECT).U32(h).Done());
      last_.penHandle = h;
    }
    last_.pen = lp;
    // The old pen is retired only now, after the new one is selected, so the delete record never
    // names the object in use. Brushes and fonts keep the same order.
    Retire(old);
  }

  void SelectBrush(const LOGBRUSH& lb) {
    if (std::memcmp(&lb, &last_.brush, sizeof lb) == 0) return;
    const Cardinal old = last_.brushHandle;
    if (lb.lbStyle == BS_NULL) {
      last_.brushHandle = StockFlag | NULL_BRUSH;
      Emit(Rec(EMR_SELECTOBJECT).U32(last_.brushHandle).Done());
    } else {
      const Cardinal h = NewHandle();
      // The record can describe only solid and hatched brushes, so any other style is written as a
      // solid one in lbColor.
      const Cardinal style = lb.lbStyle == BS_HATCHED ? BS_HATCHED : BS_SOLID;
      Emit(Rec(EMR_CREATEBRUSHINDIRECT)
               .U32(h)
               .U32(style)
               .U32(lb.lbColor)
               .U32(static_cast<Cardinal>(lb.lbHatch))
               .Done());
      Emit(Rec(EMR_SELECTOBJECT).U32(h).Done());
      last_.brushHandle = h;
    }
    last_.brush = lb;
    Retire(old);
  }

  void SelectFont(const LOGFONTW& lf) {
    // fontSet tells a font that was recorded from the default contents of last_.font, which might
    // happen to equal the first font asked for.
    if (last_.fontSet && std::memcmp(&lf, &last_.font, sizeof lf) == 0) return;
    const Cardinal old = last_.fontHandle;
    const Cardinal h = NewHandle();
    Rec r(EMR_EXTCREATEFONTINDIRECTW);
    r.U32(h);
    WriteLogFont(r, lf);
    // The rest of the panose form of the font record: full name, style, script and panose, empty.
    const std::vector<Byte> rest(320 - 92, 0);
    r.Bytes(rest.data(), rest.size());
    Emit(r.Done());
    Emit(Rec(EMR_SELECTOBJECT).U32(h).Done());
    last_.font = lf;
    last_.fontSet = true;
    // The kept ascent and descent belong to the font before this one.
    inkMetricsValid_ = false;
    last_.fontHandle = h;
    Retire(old);
  }

  // Writes the mapping fields that differ from the recorded ones. The mode goes first because the
  // extents have an effect only in the modes that scale, and the window extent goes before the
  // viewport's, as isotropic mapping needs it.
  void SyncMapping(HDC dc) {
    const TDcState& s = dc->st;
    const Cardinal before = records_;
    if (s.mapMode != last_.mapMode) {
      Emit(Rec(EMR_SETMAPMODE).U32(static_cast<Cardinal>(s.mapMode)).Done());
      last_.mapMode = s.mapMode;
    }
    if (s.winExt != last_.winExt) {
      Emit(Rec(EMR_SETWINDOWEXTEX).I32(s.winExt.cx).I32(s.winExt.cy).Done());
      last_.winExt = s.winExt;
    }
    if (s.vpExt != last_.vpExt) {
      Emit(Rec(EMR_SETVIEWPORTEXTEX).I32(s.vpExt.cx).I32(s.vpExt.cy).Done());
      last_.vpExt = s.vpExt;
    }
    if (s.winOrg != last_.winOrg) {
      Emit(Rec(EMR_SETWINDOWORGEX).Pt(s.winOrg).Done());
      last_.winOrg = s.winOrg;
    }
    if (s.vpOrg != last_.vpOrg) {
      Emit(Rec(EMR_SETVIEWPORTORGEX).Pt(s.vpOrg).Done());
      last_.vpOrg = s.vpOrg;
    }
    // Outside advanced mode the world transform has no effect, so it counts as the identity.
    // Leaving that mode therefore records an identity that undoes an earlier transform.
    const XFORM w = s.graphicsMode == GM_ADVANCED ? s.world : XFORM();
    if (w != last_.world) {
      Emit(Rec(EMR_SETWORLDTRANSFORM)
               .F32(w.eM11)
               .F32(w.eM12)
               .F32(w.eM21)
               .F32(w.eM22)
               .F32(w.eDx)
               .F32(w.eDy)
               .Done());
      last_.world = w;
    }
    if (s.layout != last_.layout) {
      Emit(Rec(EMR_SETLAYOUT).U32(s.layout).Done());
      last_.layout = s.layout;
    }
    // An unchanged count means that no mapping record was written, and plain_ still holds.
    if (records_ != before) MappingChanged();
  }

  // Whether the recorded mapping is one to one, so that logical units are the page's pixels.
  void MappingChanged() {
    // Judges the recorded state in last_, where Plain judges the live one. Ink relies on it and so
    // has to run after SyncMapping.
    plain_ = last_.mapMode == MM_TEXT && last_.winOrg == TPoint() && last_.vpOrg == TPoint() &&
             last_.world == XFORM() && last_.layout == 0;
  }

  // Records what the next drawing needs and no more: the flags say whether it uses the pen, the
  // brush or the text settings. The mapping and the background are brought up to date for each
  // kind, the raster operation only along with a pen.
  void Sync(HDC dc, bool pen, bool brush, bool text) {
    SyncMapping(dc);
    const TDcState& s = dc->st;
    if (pen) SelectPen(s.pen);
    if (brush) SelectBrush(s.brush);
    if (pen && s.rop2 != last_.rop2) {
      Emit(Rec(EMR_SETROP2).U32(static_cast<Cardinal>(s.rop2)).Done());
      last_.rop2 = s.rop2;
    }
    if (s.bkMode != last_.bkMode) {
      Emit(Rec(EMR_SETBKMODE).U32(static_cast<Cardinal>(s.bkMode)).Done());
      last_.bkMode = s.bkMode;
    }
    if (s.bkColor != last_.bkColor) {
      Emit(Rec(EMR_SETBKCOLOR).U32(s.bkColor).Done());
      last_.bkColor = s.bkColor;
    }
    if (!text) return;
    SelectFont(s.font);
    if (s.textColor != last_.textColor) {
      Emit(Rec(EMR_SETTEXTCOLOR).U32(s.textColor).Done());
      last_.textColor = s.textColor;
    }
    // The position is recorded resolved, so the update flag stays out.
    const UINT align = s.textAlign & ~TA_UPDATECP;
    if (align != last_.textAlign) {
      Emit(Rec(EMR_SETTEXTALIGN).U32(align).Done());
      last_.textAlign = align;
    }
  }

  Integer w_, h_, dpiX_, dpiY_;
  TBytes body_;
  Cardinal records_ = 0;
  // The highest index ever handed out. It does not fall when objects are deleted, because the
  // header has to announce the table's largest size.
  Cardinal nextHandleMax_ = 0;
  // free_ holds indexes ready for reuse; deferred_ holds objects that were replaced while a saved
  // state might still select them.
  std::vector<Cardinal> free_, deferred_;
  Emitted last_;
  // One entry for each SaveDC that has not been restored, the oldest first.
  std::vector<Emitted> stack_;
  std::vector<TInk> ink_;
  bool inkEverywhere_ = false;
  bool plain_ = true;
  bool inkMetricsValid_ = false;
  Integer inkAscent_ = 0, inkDescent_ = 0;
};

// ---- reading ----

namespace {

// What SetData needs from the header. The frame is in hundredths of a millimetre and device in
// pixels; micrometers is filled only when the header is long enough to have it.
struct ParsedHeader {
  Cardinal bytes = 0;
  TRect frame;
  TSize device, micrometers, millimeters;
  String description;
};

[[noreturn]] void Invalid(const String& why) { throw EInvalidGraphic(u"Metafile is not valid: " + why); }

// Checks the header and every record size of a complete EMF image.
ParsedHeader CheckEmf(const TBytes& d) {
  // 88 bytes is the shortest form of the header, and the fixed fields read below, up to offset 87,
  // depend on this check.
  if (d.size() < 88) Invalid(u"the header is incomplete");
  if (ReadU32(d.data()) != EMR_HEADER || ReadU32(d.data() + 40) != EmfSignature)
    Invalid(u"the \" EMF\" signature is missing");
  ParsedHeader h;
  const Cardinal headerSize = ReadU32(d.data() + 4);
  h.bytes = ReadU32(d.data() + 48);
  // Together with the next check this puts the whole header inside the data. Since headerSize is
  // at least 88, the byte count is too.
  if (headerSize < 88 || headerSize > h.bytes || headerSize % 4) Invalid(u"the header size is wrong");
  // Too little data is an error, while bytes after the announced end are accepted here and cut off
  // by SetData.
  if (h.bytes > d.size())
    Invalid(u"the data is truncated (" + IntToStr(static_cast<long long>(d.size())) + u" of " +
            IntToStr(static_cast<long long>(h.bytes)) + u" bytes)");
  h.frame = ReadRect(d.data() + 24);
  // A crafted header must not overflow the frame's extents.
  for (const Int64 extent : {Int64{h.frame.Right} - h.frame.Left, Int64{h.frame.Bottom} - h.frame.Top})
    if (extent > std::numeric_limits<Integer>::max() || extent < std::numeric_limits<Integer>::min())
      Invalid(u"the frame is out of range");
  h.device = TSize(ReadI32(d.data() + 72), ReadI32(d.data() + 76));
  h.millimeters = TSize(ReadI32(d.data() + 80), ReadI32(d.data() + 84));
  // The size in micrometres lies at offsets 100 to 107, so only a header of 108 bytes or more has
  // it.
  if (headerSize >= 108) h.micrometers = TSize(ReadI32(d.data() + 100), ReadI32(d.data() + 104));
  const Cardinal nDesc = ReadU32(d.data() + 60), offDesc = ReadU32(d.data() + 64);
  // A description outside the header is ignored rather than refused, as the picture can be played
  // without it. The sum is taken in 64 bits so that a huge count cannot wrap past the test.
  if (nDesc > 0 && offDesc >= 88 && offDesc + Int64(nDesc) * 2 <= headerSize) {
    for (Cardinal i = 0; i < nDesc; ++i)
      h.description += static_cast<Char>(d[offDesc + 2 * i] | (d[offDesc + 2 * i + 1] << 8));
  }
  // The walk starts at the header, which is itself the first record.
  size_t at = 0;
  bool sawEof = false;
  while (at < h.bytes) {
    if (h.bytes - at < 8) Invalid(u"a record is cut off at offset " + IntToStr(static_cast<long long>(at)));
    const Cardinal type = ReadU32(d.data() + at), size = ReadU32(d.data() + at + 4);
    // The minimum of 8 also makes the loop move forward on each pass. The size is compared with
    // what is left, because at + size could exceed the range.
    if (size < 8 || size % 4 || size > h.bytes - at)
      Invalid(u"the record at offset " + IntToStr(static_cast<long long>(at)) + u" has a bad size");
    at += size;
    if (type == EMR_EOF) {
      sawEof = true;
      break;
    }
  }
  if (!sawEof) Invalid(u"the end-of-file record is missing");
  return h;
}

// The minimum sizes of the records the player reads fields from.
Cardinal MinSize(Cardinal type) {
  // Once a record passes this check its fixed fields can be read without further tests; lists,
  // text and bitmaps after them need their own. A record kind newly read by Player or
  // MetafileTextRecords needs its entry here, since the default covers just the type and size.
  switch (type) {
    case EMR_SAVEDC:
    case EMR_EOF:
      return 8;
    case EMR_SETMAPMODE:
    case EMR_SETBKMODE:
    case EMR_SETPOLYFILLMODE:
    case EMR_SETROP2:
    case EMR_SETSTRETCHBLTMODE:
    case EMR_SETTEXTALIGN:
    case EMR_SETTEXTCOLOR:
    case EMR_SETBKCOLOR:
    case EMR_RESTOREDC:
    case EMR_SELECTOBJECT:
    case EMR_DELETEOBJECT:
    case EMR_SETLAYOUT:
      return 12;
    case EMR_SETWINDOWEXTEX:
    case EMR_SETWINDOWORGEX:
    case EMR_SETVIEWPORTEXTEX:
    case EMR_SETVIEWPORTORGEX:
    case EMR_MOVETOEX:
    case EMR_LINETO:
    case EMR_EXTSELECTCLIPRGN:
      return 16;
    case EMR_SETPIXELV:
      return 20;
    case EMR_EXCLUDECLIPRECT:
    case EMR_INTERSECTCLIPRECT:
    case EMR_ELLIPSE:
    case EMR_RECTANGLE:
    case EMR_CREATEBRUSHINDIRECT:
      return 24;
    case EMR_CREATEPEN:
      return 28;
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYGON:
    case EMR_POLYLINE:
      return 28;
    case EMR_ROUNDRECT:
    case EMR_SETWORLDTRANSFORM:
    case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16:
      return 32;
    case EMR_MODIFYWORLDTRANSFORM:
      return 36;
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE:
      return 40;
    case EMR_EXTCREATEFONTINDIRECTW:
      return 12 + 92;
    case EMR_EXTTEXTOUTW:
    case EMR_EXTTEXTOUTA:
      return 76;
    case EMR_STRETCHDIBITS:
      return 80;
    case EMR_BITBLT:
      return 100;
    case EMR_ALPHABLEND:
      return 108;
    default:
      return 8;
  }
}

// Walks the records of a checked EMF; stops at EOF.
template <class F>
void WalkRecords(const TBytes& d, Cardinal bytes, F&& f) {
  size_t at = 0;
  while (at + 8 <= bytes) {
    const Cardinal type = ReadU32(d.data() + at), size = ReadU32(d.data() + at + 4);
    if (size < 8 || size > bytes - at) return;
    // The callback sees the end record too, before the walk stops. Answering false ends the walk
    // at once.
    if (!f(type, size, d.data() + at)) return;
    if (type == EMR_EOF) return;
    at += size;
  }
}

String ReadText(const Byte* rec, Cardinal size, bool wide, std::vector<Integer>& dx, TPoint& pos,
                UINT& options, TRect& rect) {
  // Reads fixed fields up to offset 75, so callers must have checked the record against MinSize
  // first.
  pos = ReadPt(rec + 36);
  const Cardinal n = ReadU32(rec + 44), offString = ReadU32(rec + 48);
  options = ReadU32(rec + 52);
  rect = ReadRect(rec + 56);
  const Cardinal offDx = ReadU32(rec + 72);
  const Cardinal unit = wide ? 2 : 1;
  String text;
  // Offsets count from the start of the record. A string that does not fit inside gives an empty
  // text, and the 64-bit product keeps a large count from wrapping.
  if (n > size || offString > size || Int64(n) * unit > size - offString) return text;
  for (Cardinal i = 0; i < n; ++i) {
    const Byte* c = rec + offString + unit * i;
    // A narrow character is widened by its byte value, without a code page.
    text += wide ? static_cast<Char>(c[0] | (c[1] << 8)) : static_cast<Char>(c[0]);
  }
  dx.clear();
  // Advances are taken when the record has room for one per character; otherwise dx stays empty
  // and the caller sees that its length differs from the text's.
  if (offDx >= 8 && offDx <= size && Int64(n) * 4 <= size - offDx)
    for (Cardinal i = 0; i < n; ++i) dx.push_back(ReadI32(rec + offDx + 4 * i));
  return text;
}

// Plays records on a device context. Records name objects by index, so objects_ maps each index to
// the real object made for it, and the player owns these objects.
class Player {
 public:
  explicit Player(HDC dc) : dc_(dc) {}
  // Deletes what the metafile created and did not delete. TMetafile::Draw restores its context
  // inside the player's scope, so by now the context has its former objects back.
  ~Player() {
    for (auto& [index, obj] : objects_) DeleteObject(obj);
  }

  bool Record(Cardinal type, Cardinal size, const Byte* r) {
    // The steps below read fixed fields without testing the size again, so this check has to come
    // before them.
    if (size < MinSize(type)) return true;  // damaged record of a known kind: skipped
    if (type == EMR_EOF) return false;
    // Each step plays the records of its kind; records this player does not know are skipped.
    using TStep = bool (Player::*)(Cardinal, Cardinal, const Byte*);
    // A step answers true when the record is of its kind, even if it then leaves a damaged one
    // out, and that ends the search.
    static constexpr TStep steps[] = {&Player::DeviceState, &Player::Objects, &Player::Shapes,
                                      &Player::Polygons,    &Player::Text,    &Player::Pictures};
    for (TStep step : steps)
      if ((this->*step)(type, size, r)) break;
    return true;
  }

  // The level that Draw's own SaveDC returned, for turning the metafile's absolute levels into
  // those of the target.
  Integer baseLevel_ = 0;

 private:
  // Modes, colours, mapping, clipping, saved states and the world transform.
  bool DeviceState(Cardinal type, Cardinal size, const Byte* r) {
    switch (type) {
      case EMR_SETWINDOWEXTEX:
        SetWindowExtEx(dc_, ReadI32(r + 8), ReadI32(r + 12), nullptr);
        return true;
      case EMR_SETWINDOWORGEX:
        SetWindowOrgEx(dc_, ReadI32(r + 8), ReadI32(r + 12), nullptr);
        return true;
      case EMR_SETVIEWPORTEXTEX:
        SetViewportExtEx(dc_, ReadI32(r + 8), ReadI32(r + 12), nullptr);
        return true;
      case EMR_SETVIEWPORTORGEX:
        SetViewportOrgEx(dc_, ReadI32(r + 8), ReadI32(r + 12), nullptr);
        return true;
      case EMR_SETMAPMODE:
        SetMapMode(dc_, ReadI32(r + 8));
        return true;
      case EMR_SETBKMODE:
        SetBkMode(dc_, ReadI32(r + 8));
        return true;
      case EMR_SETROP2:
        SetROP2(dc_, ReadI32(r + 8));
        return true;
      case EMR_SETSTRETCHBLTMODE:
        SetStretchBltMode(dc_, ReadI32(r + 8));
        return true;
      case EMR_SETTEXTALIGN:
        // The record holds the resolved position. With the update flag set, the text call would
        // use the current position instead.
        SetTextAlign(dc_, ReadU32(r + 8) & ~TA_UPDATECP);
        return true;
      case EMR_SETTEXTCOLOR:
        SetTextColor(dc_, ReadU32(r + 8));
        return true;
      case EMR_SETBKCOLOR:
        SetBkColor(dc_, ReadU32(r + 8));
        return true;
      case EMR_SETLAYOUT:
        SetLayout(dc_, ReadU32(r + 8));
        return true;
      case EMR_EXCLUDECLIPRECT: {
        const TRect c = ReadRect(r + 8);
        ExcludeClipRect(dc_, c.Left, c.Top, c.Right, c.Bottom);
        return true;
      }
      case EMR_INTERSECTCLIPRECT: {
        const TRect c = ReadRect(r + 8);
        IntersectClipRect(dc_, c.Left, c.Top, c.Right, c.Bottom);
        return true;
      }
      case EMR_EXTSELECTCLIPRGN:
        ClipRegion(size, r);
        return true;
      case EMR_SAVEDC:
        SaveDC(dc_);
        return true;
      case EMR_RESTOREDC: {
        // Absolute levels need shifting because the target may have states of its own: if Draw's
        // save was level 3, the metafile's first save is level 4, which the record calls 1.
        // Relative levels need no change.
        const Integer level = ReadI32(r + 8);
        // Levels count from the state the player saved first.
        RestoreDC(dc_, level < 0 ? level : level + baseLevel_);
        return true;
      }
      case EMR_SETWORLDTRANSFORM: {
        const XFORM x = ReadXform(r + 8);
        // The world transform can be set only in advanced mode, so the mode comes first.
        SetGraphicsMode(dc_, GM_ADVANCED);
        SetWorldTransform(dc_, &x);
        return true;
      }
      case EMR_MODIFYWORLDTRANSFORM: {
        const XFORM x = ReadXform(r + 8);
        SetGraphicsMode(dc_, GM_ADVANCED);
        ModifyWorldTransform(dc_, &x, ReadU32(r + 32));
        return true;
      }
      default:
        return false;
    }
  }

  // Pens, brushes and fonts: made under the record's index, selected and deleted.
  bool Objects(Cardinal type, Cardinal, const Byte* r) {
    switch (type) {
      case EMR_CREATEPEN: {
        LOGPEN lp{ReadU32(r + 12), ReadPt(r + 16), ReadU32(r + 24)};
        Store(ReadU32(r + 8), CreatePenIndirect(&lp));
        return true;
      }
      case EMR_CREATEBRUSHINDIRECT: {
        LOGBRUSH lb{ReadU32(r + 12), ReadU32(r + 16), static_cast<NativeInt>(ReadU32(r + 20))};
        // For pattern styles lbHatch would be taken as a handle, and a number read from a file is
        // none. Those brushes become solid.
        if (lb.lbStyle != BS_SOLID && lb.lbStyle != BS_NULL && lb.lbStyle != BS_HATCHED)
          lb.lbStyle = BS_SOLID;
        Store(ReadU32(r + 8), CreateBrushIndirect(&lb));
        return true;
      }
      case EMR_EXTCREATEFONTINDIRECTW: {
        LOGFONTW lf = ReadLogFont(r + 12);
        Store(ReadU32(r + 8), CreateFontIndirect(&lf));
        return true;
      }
      case EMR_SELECTOBJECT: {
        const Cardinal h = ReadU32(r + 8);
        HGDIOBJ obj = (h & StockFlag) ? GetStockObject(static_cast<Integer>(h & 0x7FFFFFFF)) : Find(h);
        // An index under which nothing was stored is passed over, and the object selected before
        // stays in use.
        if (obj) SelectObject(dc_, obj);
        return true;
      }
      case EMR_DELETEOBJECT: {
        auto it = objects_.find(ReadU32(r + 8));
        if (it != objects_.end()) {
          DeleteObject(it->second);
          objects_.erase(it);
        }
        return true;
      }
      default:
        return false;
    }
  }

  // Lines, pixels and the shapes of one box.
  bool Shapes(Cardinal type, Cardinal, const Byte* r) {
    switch (type) {
      case EMR_MOVETOEX:
        MoveToEx(dc_, ReadI32(r + 8), ReadI32(r + 12), nullptr);
        return true;
      case EMR_LINETO:
        LineTo(dc_, ReadI32(r + 8), ReadI32(r + 12));
        return true;
      case EMR_SETPIXELV:
        SetPixelV(dc_, ReadI32(r + 8), ReadI32(r + 12), ReadU32(r + 16));
        return true;
      case EMR_RECTANGLE: {
        const TRect c = ReadRect(r + 8);
        Rectangle(dc_, c.Left, c.Top, c.Right, c.Bottom);
        return true;
      }
      case EMR_ELLIPSE: {
        const TRect c = ReadRect(r + 8);
        Ellipse(dc_, c.Left, c.Top, c.Right, c.Bottom);
        return true;
      }
      case EMR_ROUNDRECT: {
        const TRect c = ReadRect(r + 8);
        RoundRect(dc_, c.Left, c.Top, c.Right, c.Bottom, ReadI32(r + 24), ReadI32(r + 28));
        return true;
      }
      case EMR_ARC:
      case EMR_CHORD:
      case EMR_PIE: {
        const TRect c = ReadRect(r + 8);
        // The two points give the directions from the centre in which the curve starts and ends.
        const TPoint a = ReadPt(r + 24), b = ReadPt(r + 32);
        if (type == EMR_ARC)
          Arc(dc_, c.Left, c.Top, c.Right, c.Bottom, a.X, a.Y, b.X, b.Y);
        else if (type == EMR_PIE)
          Pie(dc_, c.Left, c.Top, c.Right, c.Bottom, a.X, a.Y, b.X, b.Y);
        else
          Chord(dc_, c.Left, c.Top, c.Right, c.Bottom, a.X, a.Y, b.X, b.Y);
        return true;
      }
      default:
        return false;
    }
  }

  // Lines and polygons through a list of points; a count past the record is skipped.
  bool Polygons(Cardinal type, Cardinal size, const Byte* r) {
    switch (type) {
      case EMR_POLYLINE16:
      case EMR_POLYGON16:
      case EMR_POLYLINE:
      case EMR_POLYGON: {
        const bool small = type == EMR_POLYLINE16 || type == EMR_POLYGON16;
        const Cardinal n = ReadU32(r + 24);
        const Cardinal unit = small ? 4 : 8;
        // Dividing the room instead of multiplying the count avoids an overflow: a 16-bit record
        // of 40 bytes has room for (40 - 28) / 4 = 3 points. MinSize already made sure that size
        // is at least 28.
        if (n > (size - 28) / unit) return true;
        std::vector<TPoint> pts = ReadPoints(r + 28, n, small);
        if (type == EMR_POLYLINE16 || type == EMR_POLYLINE)
          Polyline(dc_, pts.data(), static_cast<Integer>(n));
        else
          Polygon(dc_, pts.data(), static_cast<Integer>(n));
        return true;
      }
      case EMR_POLYPOLYLINE16:
      case EMR_POLYPOLYGON16: {
        const Cardinal polys = ReadU32(r + 24), total = ReadU32(r + 28);
        // The first test limits polys, so that 4 * polys in the second neither wraps nor exceeds
        // the room. A record of 60 bytes with 2 figures leaves (60 - 32 - 8) / 4 = 5 points.
        if (polys > (size - 32) / 4 || total > (size - 32 - 4 * polys) / 4) return true;
        std::vector<DWORD> counts(polys);
        Cardinal sum = 0;
        for (Cardinal i = 0; i < polys; ++i) sum += counts[i] = ReadU32(r + 32 + 4 * i);
        if (sum != total) return true;
        std::vector<TPoint> pts = ReadPoints(r + 32 + 4 * polys, total, true);
        if (type == EMR_POLYPOLYLINE16) {
          PolyPolyline(dc_, pts.data(), counts.data(), static_cast<Integer>(polys));
        } else {
          std::vector<Integer> c(counts.begin(), counts.end());
          PolyPolygon(dc_, pts.data(), c.data(), static_cast<Integer>(polys));
        }
        return true;
      }
      default:
        return false;
    }
  }

  // Text in wide or narrow characters, with its spacing when the record gives one per character.
  bool Text(Cardinal type, Cardinal size, const Byte* r) {
    if (type != EMR_EXTTEXTOUTW && type != EMR_EXTTEXTOUTA) return false;
    std::vector<Integer> dx;
    TPoint pos;
    UINT options;
    TRect rect;
    const String text = ReadText(r, size, type == EMR_EXTTEXTOUTW, dx, pos, options, rect);
    // Spacing is passed on only when there is one advance for each character, because ExtTextOut
    // reads as many as the text has.
    const bool useDx = dx.size() == text.size();
    ExtTextOut(dc_, pos.X, pos.Y, options, (options & (ETO_CLIPPED | ETO_OPAQUE)) ? &rect : nullptr,
               text.data(), static_cast<UINT>(text.size()), useDx ? dx.data() : nullptr);
    return true;
  }

  // Bitmaps stretched, copied or blended onto the device.
  bool Pictures(Cardinal type, Cardinal size, const Byte* r) {
    switch (type) {
      case EMR_STRETCHDIBITS: {
        const TRect dest(ReadI32(r + 24), ReadI32(r + 28), ReadI32(r + 24) + ReadI32(r + 72),
                         ReadI32(r + 28) + ReadI32(r + 76));
        const Integer xs = ReadI32(r + 32), ys = ReadI32(r + 36), cxs = ReadI32(r + 40),
                      cys = ReadI32(r + 44);
        QImage img =
            ReadDib(r, size, ReadU32(r + 48), ReadU32(r + 52), ReadU32(r + 56), ReadU32(r + 60), false);
        if (img.isNull()) return true;
        // Source coordinates count from the bottom row of the DIB, as in the format.
        const QImage part = img.copy(xs, img.height() - ys - cys, cxs, cys);
        Blit(dest, part, ReadU32(r + 68), nullptr);
        return true;
      }
      case EMR_BITBLT: {
        const TRect dest(ReadI32(r + 24), ReadI32(r + 28), ReadI32(r + 24) + ReadI32(r + 32),
                         ReadI32(r + 28) + ReadI32(r + 36));
        const DWORD rop = ReadU32(r + 40);
        const Cardinal cbBmi = ReadU32(r + 88);
        // Without a bitmap the record is a fill of the rectangle with the current brush, as the
        // raster operation says.
        if (cbBmi == 0) {
          PatBlt(dc_, dest.Left, dest.Top, dest.Width(), dest.Height(), rop);
          return true;
        }
        QImage img = ReadDib(r, size, ReadU32(r + 84), cbBmi, ReadU32(r + 92), ReadU32(r + 96), false);
        if (!img.isNull())
          Blit(dest, img.copy(ReadI32(r + 44), ReadI32(r + 48), dest.Width(), dest.Height()), rop, nullptr);
        return true;
      }
      case EMR_ALPHABLEND: {
        const TRect dest(ReadI32(r + 24), ReadI32(r + 28), ReadI32(r + 24) + ReadI32(r + 32),
                         ReadI32(r + 28) + ReadI32(r + 36));
        const Cardinal bf = ReadU32(r + 40);
        BLENDFUNCTION blend{static_cast<Byte>(bf), static_cast<Byte>(bf >> 8), static_cast<Byte>(bf >> 16),
                            static_cast<Byte>(bf >> 24)};
        // Whether the fourth byte of a pixel counts as alpha depends on the blend's format, so the
        // blend has to be unpacked first.
        QImage img = ReadDib(r, size, ReadU32(r + 84), ReadU32(r + 88), ReadU32(r + 92), ReadU32(r + 96),
                             (blend.AlphaFormat & AC_SRC_ALPHA) != 0);
        if (img.isNull()) return true;
        const Integer xs = ReadI32(r + 44), ys = ReadI32(r + 48), cxs = ReadI32(r + 100),
                      cys = ReadI32(r + 104);
        Blit(dest, img.copy(xs, ys, cxs, cys), 0, &blend);
        return true;
      }
      default:
        return false;
    }
  }

  static XFORM ReadXform(const Byte* p) {
    XFORM x;
    x.eM11 = ReadF32(p);
    x.eM12 = ReadF32(p + 4);
    x.eM21 = ReadF32(p + 8);
    x.eM22 = ReadF32(p + 12);
    x.eDx = ReadF32(p + 16);
    x.eDy = ReadF32(p + 20);
    return x;
  }

  // Callers have checked that n points fit in the record. The casts to int16_t bring back the
  // sign: the bytes FF FF mean -1.
  static std::vector<TPoint> ReadPoints(const Byte* p, Cardinal n, bool small) {
    std::vector<TPoint> pts(n);
    for (Cardinal i = 0; i < n; ++i) {
      if (small) {
        pts[i] = TPoint(static_cast<int16_t>(p[4 * i] | (p[4 * i + 1] << 8)),
                        static_cast<int16_t>(p[4 * i + 2] | (p[4 * i + 3] << 8)));
      } else {
        pts[i] = ReadPt(p + 8 * i);
      }
    }
    return pts;
  }

  void ClipRegion(Cardinal size, const Byte* r) {
    const Cardinal cb = ReadU32(r + 8);
    const Integer mode = ReadI32(r + 12);
    if (cb == 0) {
      // No region data together with RGN_COPY removes the clip. With another mode there is nothing
      // to combine, and the record has no effect.
      if (mode == RGN_COPY) SelectClipRgn(dc_, nullptr);
      return;
    }
    if (cb < 32 || cb > size - 16) return;
    const Byte* data = r + 16;
    const Cardinal count = ReadU32(data + 8);
    // Each rectangle takes 16 bytes after the 32-byte region header, so a count beyond that room
    // would read past the record.
    if (count > (cb - 32) / 16) return;
    // Starts with an empty region and adds the rectangles one by one, so a count of zero gives a
    // clip that shows nothing.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    auto* region = static_cast<TGdiRegion*>(rgn);
    for (Cardinal i = 0; i < count; ++i) {
      const TRect q = ReadRect(data + 32 + 16 * i);
      region->region += QRect(q.Left, q.Top, q.Width(), q.Height());
    }
    ExtSelectClipRgn(dc_, rgn, mode);
    DeleteObject(rgn);
  }

  void Blit(const TRect& dest, const QImage& img, DWORD rop, const BLENDFUNCTION* blend) {
    if (img.isNull()) return;
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateBitmap(img.width(), img.height(), 1, 32, nullptr);
    // Premultiplied pixels are only relabelled as ARGB32. A conversion would divide the colours by
    // alpha, turning a red of 17 at alpha 85 into 51, while the blend expects them premultiplied.
    gdi::Pixels(bm) = img.format() == QImage::Format_ARGB32_Premultiplied
                          ? [&] {
                              QImage copy = img;
                              copy.reinterpretAsFormat(QImage::Format_ARGB32);
                              return copy;
                            }()
                          : img.convertToFormat(QImage::Format_ARGB32);
    HGDIOBJ old = SelectObject(mem, bm);
    if (blend)
      AlphaBlend(dc_, dest.Left, dest.Top, dest.Width(), dest.Height(), mem, 0, 0, img.width(), img.height(),
                 *blend);
    else
      StretchBlt(dc_, dest.Left, dest.Top, dest.Width(), dest.Height(), mem, 0, 0, img.width(), img.height(),
                 rop);
    // The bitmap is taken out of the memory context before it is deleted, since GDI does not
    // delete a bitmap that is still selected.
    SelectObject(mem, old);
    DeleteObject(bm);
    DeleteDC(mem);
  }

  void Store(Cardinal index, HGDIOBJ obj) {
    auto it = objects_.find(index);
    // A metafile may use an index again without deleting its object first; the old object is
    // deleted here so that it does not leak.
    if (it != objects_.end()) DeleteObject(it->second);
    objects_[index] = obj;
  }
  HGDIOBJ Find(Cardinal index) {
    auto it = objects_.find(index);
    return it == objects_.end() ? nullptr : it->second;
  }

  HDC dc_;
  std::map<Cardinal, HGDIOBJ> objects_;
};

}  // namespace

// ---- TMetafile ----

TMetafile::TMetafile() = default;
TMetafile::~TMetafile() = default;

void TMetafile::Assign(TPersistent* source) {
  if (!source) {
    Clear();
    return;
  }
  if (auto* m = dynamic_cast<TMetafile*>(source)) {
    data_ = m->data_;
    width_ = m->width_;
    height_ = m->height_;
    mmWidth_ = m->mmWidth_;
    mmHeight_ = m->mmHeight_;
    dpiX_ = m->dpiX_;
    dpiY_ = m->dpiY_;
    createdBy_ = m->createdBy_;
    description_ = m->description_;
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

// Keeps both measures of the width in step: 96 pixels at 96 dpi are 2540 hundredths of a
// millimetre. SetMMWidth does the reverse, and negative values count as 0.
void TMetafile::SetWidth(Integer width) {
  width_ = std::max(0, width);
  mmWidth_ = static_cast<Integer>(std::lround(width_ * 2540.0 / dpiX_));
  Changed();
}

void TMetafile::SetHeight(Integer height) {
  height_ = std::max(0, height);
  mmHeight_ = static_cast<Integer>(std::lround(height_ * 2540.0 / dpiY_));
  Changed();
}

void TMetafile::SetMMWidth(Integer value) {
  mmWidth_ = std::max(0, value);
  width_ = static_cast<Integer>(std::lround(mmWidth_ * dpiX_ / 2540.0));
  Changed();
}

void TMetafile::SetMMHeight(Integer value) {
  mmHeight_ = std::max(0, value);
  height_ = static_cast<Integer>(std::lround(mmHeight_ * dpiY_ / 2540.0));
  Changed();
}

void TMetafile::Clear() {
  data_.clear();
  width_ = height_ = mmWidth_ = mmHeight_ = 0;
  createdBy_.clear();
  description_.clear();
  Changed();
}

void TMetafile::SetData(TBytes data) {
  // The checks come before any field changes, so data that are refused leave the present picture
  // whole.
  const ParsedHeader h = CheckEmf(data);
  // Cuts off what follows the announced end, so that data_ holds just the metafile.
  data.resize(h.bytes);
  mmWidth_ = h.frame.Right - h.frame.Left;
  mmHeight_ = h.frame.Bottom - h.frame.Top;
  // The reference resolution from the device size in pixels and in micrometres (or millimetres).
  auto dpi = [](Integer pixels, Integer micro, Integer milli) {
    // 1920 pixels over 508000 micrometres give 96 dpi. Micrometres come first as the finer
    // measure, millimetres serve headers without them, and 96 is used when neither helps.
    if (pixels > 0 && micro > 0) return pixels * 25400.0 / micro;
    if (pixels > 0 && milli > 0) return pixels * 25.4 / milli;
    return 96.0;
  };
  const double dx = dpi(h.device.cx, h.micrometers.cx, h.millimeters.cx);
  const double dy = dpi(h.device.cy, h.micrometers.cy, h.millimeters.cy);
  dpiX_ = static_cast<Integer>(std::lround(dx));
  dpiY_ = static_cast<Integer>(std::lround(dy));
  // Uses the unrounded resolution, so that rounding dpiX_ to a whole number does not shift the
  // size of a large picture.
  width_ = static_cast<Integer>(std::lround(mmWidth_ * dx / 2540.0));
  height_ = static_cast<Integer>(std::lround(mmHeight_ * dy / 2540.0));
  // Splits the stored string at its terminators: in "app", 0, "title", 0, 0 the first zero is at 3
  // and the next at 9, which leaves 9 - 3 - 1 = 5 characters for the description.
  const size_t zero = h.description.find(Char(0));
  createdBy_ = h.description.substr(0, zero);
  description_.clear();
  if (zero != String::npos) {
    const size_t end = h.description.find(Char(0), zero + 1);
    description_ = h.description.substr(zero + 1, end == String::npos ? String::npos : end - zero - 1);
  }
  data_ = std::move(data);
  Changed();
}

void TMetafile::LoadFromStream(TStream* stream) {
  // 52 bytes reach just past the byte count at offset 48. Knowing the count, the rest can be read
  // exactly, and the stream stays placed behind the metafile for whatever follows it.
  Byte head[52];
  const Integer got = stream->Read(head, sizeof head);
  if (got < static_cast<Integer>(sizeof head)) Invalid(u"the header is incomplete");
  if (ReadU32(head) != EMR_HEADER || ReadU32(head + 40) != EmfSignature)
    Invalid(u"the \" EMF\" signature is missing");
  const Cardinal bytes = ReadU32(head + 48);
  // The upper limit keeps the count within a signed Integer, which the stream's Read takes.
  if (bytes < 88 || bytes > 0x7FFFFFF0u) Invalid(u"the byte count in the header is wrong");
  TBytes data(bytes);
  std::memcpy(data.data(), head, sizeof head);
  const Integer want = static_cast<Integer>(bytes - sizeof head);
  const Integer read = stream->Read(data.data() + sizeof head, want);
  if (read < want) {
    data.resize(sizeof head + std::max(0, read));
    Invalid(u"the data is truncated (" + IntToStr(static_cast<long long>(data.size())) + u" of " +
            IntToStr(static_cast<long long>(bytes)) + u" bytes)");
  }
  SetData(std::move(data));
}

void TMetafile::SaveToStream(TStream* stream) {
  if (!data_.empty()) stream->WriteBuffer(data_.data(), static_cast<Integer>(data_.size()));
}

void TMetafile::Draw(TCanvas* canvas, const TRect& rect) {
  if (data_.empty() || width_ <= 0 || height_ <= 0) return;
  HDC dc = canvas->GetHandle();
  const Cardinal bytes = ReadU32(data_.data() + 48);
  // The level serves twice: to restore the context at the end, and as the player's base for
  // absolute levels.
  const Integer level = SaveDC(dc);
  // Scales first and moves afterwards: for a picture 200 wide drawn into 100..200, x = 50 becomes
  // 25 and then 125.
  const QTransform picture = QTransform::fromScale(static_cast<double>(rect.Width()) / width_,
                                                   static_cast<double>(rect.Height()) / height_) *
                             QTransform::fromTranslate(rect.Left, rect.Top);
  // base and baseClip are replaced for the playback and put back by hand below.
  const QTransform oldBase = dc->base;
  const std::optional<QRegion> oldBaseClip = dc->baseClip;
  if (dc->recorder) {
    // Into another metafile: the mapping goes into its world transform.
    SetGraphicsMode(dc, GM_ADVANCED);
    const XFORM x{static_cast<Single>(picture.m11()),
                  0,
                  0,
                  static_cast<Single>(picture.m22()),
                  static_cast<Single>(picture.dx()),
                  static_cast<Single>(picture.dy())};
    // Left multiplication applies the picture's mapping first and the transform already in force
    // after it.
    ModifyWorldTransform(dc, &x, MWT_LEFTMULTIPLY);
  } else {
    // The transform and the clip are both taken from the target's current state, so this has to
    // happen before the fields below are reset.
    const QTransform device = gdi::DeviceTransform(dc);
    const QRegion area(
        device.mapRect(QRectF(rect.Left, rect.Top, rect.Width(), rect.Height())).toAlignedRect());
    std::optional<QRegion> clip = gdi::EffectiveClip(dc);
    // The former clip, cut down to the target rectangle, becomes the base clip. The state's own
    // clip can then start empty for the metafile's records.
    dc->baseClip = clip ? clip->intersected(area) : area;
    dc->base = picture * device;
    dc->st.clip.reset();
    // The records expect a fresh device, with its mapping at the defaults. The target's own
    // mapping is not lost, as it has already gone into base.
    dc->st.mapMode = MM_TEXT;
    dc->st.winOrg = dc->st.vpOrg = TPoint();
    dc->st.winExt = dc->st.vpExt = TSize(1, 1);
    dc->st.graphicsMode = GM_COMPATIBLE;
    dc->st.world = XFORM();
    dc->st.layout = 0;
    // The fields were written directly, past the functions that normally set them, so the painter
    // has to be told that what it knows is out of date.
    gdi::InvalidatePainterState(dc);
  }
  // Sets the defaults a metafile starts from. TEmfWriter does not record colours and modes that
  // still have these values, so playing without this would take over whatever the target had set.
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SetTextColor(dc, 0);
  SetBkColor(dc, 0xFFFFFF);
  SetBkMode(dc, OPAQUE);
  SetTextAlign(dc, 0);
  SetROP2(dc, R2_COPYPEN);
  {
    Player player(dc);
    player.baseLevel_ = level;
    WalkRecords(data_, bytes, [&](Cardinal type, Cardinal size, const Byte* r) {
      if (type == EMR_HEADER) return true;
      return player.Record(type, size, r);
    });
    // Objects go before the state that selects them is restored.
    RestoreDC(dc, level);
  }
  dc->base = oldBase;
  dc->baseClip = oldBaseClip;
  gdi::InvalidatePainterState(dc);
  canvas->Refresh();
}

// ---- TMetafileCanvas ----

TMetafileCanvas::TMetafileCanvas(TMetafile* metafile, HDC referenceDevice)
    : TMetafileCanvas(metafile, referenceDevice, String(), String()) {}

TMetafileCanvas::TMetafileCanvas(TMetafile* metafile, HDC referenceDevice, const String& createdBy,
                                 const String& description)
    : metafile_(metafile) {
  // Without a reference device the screen supplies the resolution and, if needed, the size.
  HDC ref = referenceDevice ? referenceDevice : GetDC(nullptr);
  // At least 1, because the resolutions are divisors when Finish works out the frame.
  const Integer dpiX = std::max(1, GetDeviceCaps(ref, LOGPIXELSX)),
                dpiY = std::max(1, GetDeviceCaps(ref, LOGPIXELSY));
  Integer w = metafile->GetWidth(), h = metafile->GetHeight();
  // A metafile without a size gets that of the whole reference device.
  if (w <= 0 || h <= 0) {
    w = GetDeviceCaps(ref, HORZRES);
    h = GetDeviceCaps(ref, VERTRES);
  }
  metafile->createdBy_ = createdBy;
  metafile->description_ = description;
  metafile->dpiX_ = dpiX;
  metafile->dpiY_ = dpiY;
  // The recording context is given a plain pointer to the writer, so the writer is created first
  // and must outlive it. The destructor keeps to this by deleting the context before it finishes
  // the writer.
  writer_ = std::make_unique<TEmfWriter>(w, h, dpiX, dpiY);
  recordingDc_ = gdi::CreateRecordingDC(writer_.get(), w, h, dpiX, dpiY);
  GetFont()->SetPixelsPerInch(dpiY);
  GetFont()->SetSize(8);
  SetHandle(recordingDc_);
}

TMetafileCanvas::~TMetafileCanvas() {
  // The canvas lets go of the context before it is deleted. The metafile receives its records only
  // here, so it must still exist and shows the new drawing only once the canvas is gone.
  SetHandle(nullptr);
  // Read before DeleteDC, and kept because SetData recomputes the size from the rounded frame: at
  // 6000 dpi a single pixel is 0.42 hundredths of a millimetre, which rounds to 0.
  const Integer w = recordingDc_->width, h = recordingDc_->height;
  DeleteDC(recordingDc_);
  TBytes bytes = writer_->Finish(metafile_->createdBy_, metafile_->description_);
  // An exception leaving a destructor would end the program, so a failure is swallowed here.
  try {
    metafile_->SetData(std::move(bytes));
    // The size the caller gave survives the trip through hundredths of a millimetre.
    metafile_->width_ = w;
    metafile_->height_ = h;
  } catch (...) {
  }
}

bool RecordedInkMeets(HDC dc, const TRect& rect) {
  // Without a recorder nothing is known of what was drawn, and the answer is that the rectangle
  // may be touched.
  return !dc || !dc->recorder || dc->recorder->InkMeets(dc, rect);
}

// ---- enumeration ----

bool EnumEnhMetaFile(const TMetafile* metafile, const TEnhMetaEnumProc& proc) {
  // False means either that there was nothing to go through or that the callback stopped the walk.
  // The records passed to it, the header among them, point into the metafile's own bytes and hold
  // only while those stay unchanged.
  if (!metafile || metafile->GetEmpty()) return false;
  const TBytes& d = metafile->GetBytes();
  bool completed = true;
  WalkRecords(d, ReadU32(d.data() + 48), [&](Cardinal type, Cardinal size, const Byte* r) {
    if (!proc(TEnhMetaRecord{type, size, r})) {
      completed = false;
      return false;
    }
    return true;
  });
  return completed;
}

// Follows the font records and selections without drawing anything, so that each text can be
// listed with the font chosen for it. Text before the first font selection gets a default
// LOGFONTW.
std::vector<TEmfTextRecord> MetafileTextRecords(const TMetafile* metafile) {
  std::vector<TEmfTextRecord> out;
  std::map<Cardinal, LOGFONTW> fonts;
  LOGFONTW current;
  EnumEnhMetaFile(metafile, [&](const TEnhMetaRecord& rec) {
    if (rec.Size < MinSize(rec.Type)) return true;
    if (rec.Type == EMR_EXTCREATEFONTINDIRECTW) {
      fonts[ReadU32(rec.Data + 8)] = ReadLogFont(rec.Data + 12);
    } else if (rec.Type == EMR_SELECTOBJECT) {
      auto it = fonts.find(ReadU32(rec.Data + 8));
      // Selecting an index under which no font was ever stored, such as a pen or a stock object,
      // leaves the current font alone.
      if (it != fonts.end()) current = it->second;
    } else if (rec.Type == EMR_EXTTEXTOUTW || rec.Type == EMR_EXTTEXTOUTA) {
      TEmfTextRecord t;
      t.Text = ReadText(rec.Data, rec.Size, rec.Type == EMR_EXTTEXTOUTW, t.Advances, t.Position, t.Options,
                        t.Rect);
      t.Font = current;
      out.push_back(std::move(t));
    }
    return true;
  });
  return out;
}
