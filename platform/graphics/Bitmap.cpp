// TBitmap over a QImage held by a GDI bitmap object, BMP reading and writing, and TPicture with
// format detection from the first bytes.
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/classes/Streaming.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/ImageList.h"
#include "platform/graphics/Images.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/private/DeviceContext.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"

namespace {

// Implements the bitmap, the picture that holds any one graphic, and the decoding of image bytes
// for both. A bitmap's pixels live in a QImage behind a GDI handle that stays the same while the
// image is replaced, so code that swaps the image has the canvas's memory context select the
// handle again before announcing the change. Pixels are stored as BGR888 for 24-bit bitmaps and
// ARGB32 for the other formats. Pictures find the class to create from a file extension or from
// the first bytes, let it load itself, and take it over only after that succeeded.
QImage::Format FormatFor(TPixelFormat pf) {
  switch (pf) {
    case pf24bit:
      return QImage::Format_BGR888;
    default:
      return QImage::Format_ARGB32;
  }
}

// A size with no area gives a null image, which is how an empty bitmap is represented. A 32-bit
// image starts fully transparent, the others start white.
QImage NewImage(Integer width, Integer height, TPixelFormat pf) {
  if (width <= 0 || height <= 0) return QImage();
  QImage img(width, height, FormatFor(pf));
  if (img.isNull()) throw EOutOfResources(u"Out of system resources");
  if (pf == pf32bit)
    img.fill(0);
  else
    img.fill(Qt::white);
  return img;
}

// Writes the lowest byte first: 54 in four bytes becomes 36 00 00 00 in hexadecimal. The caller
// makes sure that the buffer reaches at + bytes.
void PutLE(TBytes& b, size_t at, UInt64 value, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<Byte>(value >> (8 * i));
}

// Builds the whole file in memory: a 14-byte file header, a 40-byte info header and the rows. The
// header fields not set below, and the padding at the row ends, rely on the buffer being filled
// with zeros.
TBytes EncodeBmp(const QImage& source, bool withAlpha) {
  const QImage img = source.convertToFormat(QImage::Format_ARGB32);
  const Integer w = img.width(), h = img.height();
  const Integer bpp = withAlpha ? 32 : 24;
  // Rows are padded to a multiple of four bytes: at 24 bits, 3 pixels take 9 bytes and the stride
  // is 12; 4 pixels take exactly 12.
  const Integer stride = ((w * bpp / 8) + 3) & ~3;
  const size_t imageSize = static_cast<size_t>(stride) * h;
  TBytes out(54 + imageSize, 0);
  out[0] = 'B';
  out[1] = 'M';
  PutLE(out, 2, out.size(), 4);
  PutLE(out, 10, 54, 4);
  PutLE(out, 14, 40, 4);
  PutLE(out, 18, static_cast<UInt64>(w), 4);
  PutLE(out, 22, static_cast<UInt64>(h), 4);
  PutLE(out, 26, 1, 2);
  PutLE(out, 28, bpp, 2);
  PutLE(out, 34, imageSize, 4);
  PutLE(out, 38, 3780, 4);  // 96 dpi in pixels per metre
  PutLE(out, 42, 3780, 4);
  for (Integer y = 0; y < h; ++y) {
    // A positive height in the header means the bottom row comes first, so file row 0 is taken
    // from image row h - 1.
    const auto* src = reinterpret_cast<const QRgb*>(img.constScanLine(h - 1 - y));
    Byte* row = out.data() + 54 + static_cast<size_t>(y) * stride;
    for (Integer x = 0; x < w; ++x) {
      const QRgb p = src[x];
      *row++ = static_cast<Byte>(qBlue(p));
      *row++ = static_cast<Byte>(qGreen(p));
      *row++ = static_cast<Byte>(qRed(p));
      if (withAlpha) *row++ = static_cast<Byte>(qAlpha(p));
    }
  }
  return out;
}

// Reads the bit count from the info header at offset 28, which needs 30 bytes. The depth has to
// come from the file because the decoded image may no longer have it.
TPixelFormat BmpPixelFormat(const Byte* data, size_t size) {
  if (size < 30) return pfDevice;
  const Integer bits = data[28] | (data[29] << 8);
  switch (bits) {
    case 1:
      return pf1bit;
    case 4:
      return pf4bit;
    case 8:
      return pf8bit;
    case 16:
      return pf16bit;
    case 24:
      return pf24bit;
    case 32:
      return pf32bit;
    default:
      return pfDevice;
  }
}

// Ties a format name for QImageReader to the class that loads it. The class is held as a function,
// so it is looked up only when asked for.
struct TImageSignature {
  const char* format;  // as the image reader names it
  TGraphicClass (*graphicClass)();
};

// The raster format the first bytes announce, or null.
const TImageSignature* ImageSignatureOf(const Byte* d, size_t n) {
  static const TImageSignature bmp{"BMP", &TBitmap::StaticClass}, png{"PNG", &TPngImage::StaticClass},
      jpeg{"JPEG", &TJPEGImage::StaticClass}, gif{"GIF", &TGIFImage::StaticClass},
      ico{"ICO", &TIcon::StaticClass};
  // Each test checks the length before touching the bytes, so short or empty data falls through to
  // null.
  if (n >= 2 && d[0] == 'B' && d[1] == 'M') return &bmp;
  if (n >= 8 && d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G') return &png;
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return &jpeg;
  if (n >= 6 && std::memcmp(d, "GIF8", 4) == 0) return &gif;
  if (n >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 1 && d[3] == 0) return &ico;
  return nullptr;
}
}  // namespace

// A canvas drawing into the bitmap through a memory context.
class TBitmap::TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap* owner) : owner_(owner) {}
  ~TBitmapCanvas() override { Release(); }
  // Fetches the context before DropHandle makes the canvas forget it; in the other order there
  // would be nothing left to delete.
  void Release() {
    if (!HandleAllocated()) return;
    HDC dc = GetHandleNoSync();
    DropHandle();
    DeleteDC(dc);
  }
  // To be called after the image behind the handle was replaced. Without a context nothing is
  // needed, as CreateHandle selects the handle when one is first wanted.
  void Reselect() {
    if (HandleAllocated()) SelectObject(GetHandleNoSync(), owner_->handle_);
  }

 protected:
  void CreateHandle() override {
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, owner_->handle_);
    SetHandle(dc);
  }

 private:
  // Both callers check HandleAllocated first, so this does not create a context just to release or
  // reselect it.
  HDC GetHandleNoSync() { return GetHandle(); }
  TBitmap* owner_;
};

// The new GDI bitmap has a null image, so the bitmap is empty until it gets a size or is loaded.
TBitmap::TBitmap() {
  auto* bm = new TGdiBitmap;
  handle_ = bm;
}

TBitmap::TBitmap(Integer width, Integer height) : TBitmap() { SetSize(width, height); }

TBitmap::~TBitmap() {
  // The canvas goes first: its context still has the bitmap selected, and its release must happen
  // while handle_ is valid.
  canvas_.reset();
  DeleteObject(handle_);
}

// Made on first use. Changes reported by the canvas mark the bitmap as modified; the capture of
// this is sound because the bitmap owns the canvas.
TCanvas* TBitmap::GetCanvas() {
  if (!canvas_) {
    canvas_ = std::make_unique<TBitmapCanvas>(this);
    canvas_->OnChange = TNotifyEvent([this](TObject*) { SetModified(true); });
  }
  return canvas_.get();
}

bool TBitmap::GetEmpty() const { return static_cast<TGdiBitmap*>(handle_)->image.isNull(); }
Integer TBitmap::GetWidth() const { return static_cast<TGdiBitmap*>(handle_)->image.width(); }
Integer TBitmap::GetHeight() const { return static_cast<TGdiBitmap*>(handle_)->image.height(); }
void TBitmap::SetWidth(Integer width) { SetSize(width, GetHeight()); }
void TBitmap::SetHeight(Integer height) { SetSize(GetWidth(), height); }

// Keeps the top left part: going from 10x10 to 20x5 leaves the upper five rows and fills the right
// half with NewImage's background. Does not announce the change; SetSize does that.
void TBitmap::Resize(Integer width, Integer height) {
  width = std::max(0, width);
  height = std::max(0, height);
  QImage& cur = gdi::Pixels(handle_);
  if (cur.width() == width && cur.height() == height) return;
  QImage next = NewImage(width, height, pixelFormat_);
  // The kept part of the picture stays, as on the original.
  if (!cur.isNull() && !next.isNull()) {
    QPainter p(&next);
    // Source mode copies the alpha as it is. The default mode would blend the old pixels over the
    // new background and lose their transparency.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, cur);
  }
  // The painter has ended with its block by now, so the image is not being painted on when it
  // moves into place.
  cur = next;
  if (auto* c = static_cast<TBitmapCanvas*>(canvas_.get())) c->Reselect();
}

void TBitmap::SetSize(Integer width, Integer height) {
  if (width == GetWidth() && height == GetHeight()) return;
  Resize(width, height);
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == pixelFormat_) return;
  pixelFormat_ = format;
  QImage& img = gdi::Pixels(handle_);
  if (!img.isNull()) {
    img = img.convertToFormat(FormatFor(format));
    // Passing through RGB32 sets every alpha to 255: 0x40FF0000 becomes 0xFFFF0000. Without it,
    // leftover alpha would remain in a format that is meant to be opaque. The 24-bit format has no
    // alpha channel and skips this.
    if (format != pf32bit && img.hasAlphaChannel()) {
      QImage opaque = img.convertToFormat(QImage::Format_RGB32);
      img = opaque.convertToFormat(FormatFor(format));
    }
  }
  static_cast<TGdiBitmap*>(handle_)->monochrome = format == pf1bit;
  if (auto* c = static_cast<TBitmapCanvas*>(canvas_.get())) c->Reselect();
  Changed();
}

// Only 32-bit pixels are rewritten; for other formats just the setting is stored. Moving between
// two formats that are both not premultiplied leaves the pixels alone as well.
void TBitmap::SetAlphaFormat(TAlphaFormat format) {
  if (format == alphaFormat_) return;
  // Premultiplying and back are done on the pixels, as the original does.
  QImage& img = gdi::Pixels(handle_);
  if (!img.isNull() && pixelFormat_ == pf32bit) {
    if (format == afPremultiplied && alphaFormat_ != afPremultiplied) {
      // The conversion multiplies the colours by alpha, and the relabelling keeps the result while
      // calling it ARGB32 again, the format the rest of the class expects. White at alpha 128,
      // 0x80FFFFFF, becomes 0x80808080.
      img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      img.reinterpretAsFormat(QImage::Format_ARGB32);
    } else if (alphaFormat_ == afPremultiplied && format != afPremultiplied) {
      // The reverse order: the label must say premultiplied first, so that the conversion divides
      // the colours by alpha.
      img.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
      img = img.convertToFormat(QImage::Format_ARGB32);
    }
  }
  alphaFormat_ = format;
  Changed();
}

bool TBitmap::GetMonochrome() const { return static_cast<TGdiBitmap*>(handle_)->monochrome; }

// Turning it on rewrites the pixels by their weighted grey value: pure red has a grey of 87 and
// becomes black, yellow has 215 and becomes white. Turning it off does not bring the colours back.
void TBitmap::SetMonochrome(bool value) {
  if (value == GetMonochrome()) return;
  auto* bm = static_cast<TGdiBitmap*>(handle_);
  QImage& img = gdi::Pixels(handle_);
  if (value && !img.isNull()) {
    // Light pixels become white, the rest black.
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        img.setPixel(x, y, qGray(img.pixel(x, y)) >= 128 ? 0xFFFFFFFF : 0xFF000000);
  }
  bm->monochrome = value;
  pixelFormat_ = value ? pf1bit : pfDevice;
  Changed();
}

// Without a fixed colour, the bottom left pixel decides, so the answer can change as the bitmap is
// drawn on. The mask leaves just the three colour bytes.
TColor TBitmap::GetTransparentColor() const {
  if (transparentMode_ == tmFixed && transparentColor_ != clDefault) return transparentColor_;
  const QImage& img = gdi::Pixels(handle_);
  if (img.isNull()) return clDefault;
  return static_cast<TColor>(gdi::FromQColor(img.pixelColor(0, img.height() - 1))) & 0xFFFFFF;
}

// clDefault is not a colour here but the request to go back to the automatic choice.
void TBitmap::SetTransparentColor(TColor color) {
  transparentColor_ = color;
  transparentMode_ = color == clDefault ? tmAuto : tmFixed;
  Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode mode) {
  if (mode == transparentMode_) return;
  transparentMode_ = mode;
  if (mode == tmAuto)
    transparentColor_ = clDefault;
  else
    transparentColor_ = GetTransparentColor();
  Changed();
}

// Row 0 is the top one. A pixel takes 3 bytes in a 24-bit bitmap and 4 otherwise. The pointer is
// good only until the image is replaced, and writing through it sends no change notice.
void* TBitmap::GetScanLine(Integer row) {
  QImage& img = gdi::Pixels(handle_);
  if (row < 0 || row >= img.height()) throw EInvalidGraphicOperation(u"Scan line index out of range");
  return img.scanLine(row);
}

void TBitmap::Changed() { TGraphic::Changed(); }

void TBitmap::Assign(TPersistent* source) {
  if (!source) {
    SetSize(0, 0);
    return;
  }
  if (auto* b = dynamic_cast<TBitmap*>(source)) {
    if (b == this) return;
    // A deep copy, so that later drawing in either bitmap cannot show up in the other. The formats
    // and transparency settings have to come along, as they say how these pixels are to be read.
    gdi::Pixels(handle_) = gdi::Pixels(b->handle_).copy();
    static_cast<TGdiBitmap*>(handle_)->monochrome = b->GetMonochrome();
    pixelFormat_ = b->pixelFormat_;
    alphaFormat_ = b->alphaFormat_;
    transparentColor_ = b->transparentColor_;
    transparentMode_ = b->transparentMode_;
    TGraphic::SetTransparent(b->GetTransparent());
    if (auto* c = static_cast<TBitmapCanvas*>(canvas_.get())) c->Reselect();
    Changed();
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(source)) {
    // Any other graphic is drawn onto a white bitmap of its size.
    SetSize(0, 0);
    // The size was first set to nothing, so Resize has no old picture to carry over into the new
    // one.
    SetSize(g->GetWidth(), g->GetHeight());
    if (!g->GetEmpty()) {
      // The fill is needed although most new images start white: a 32-bit one starts transparent.
      GetCanvas()->GetBrush()->SetColor(clWhite);
      GetCanvas()->FillRect(TRect(0, 0, GetWidth(), GetHeight()));
      g->Draw(GetCanvas(), TRect(0, 0, GetWidth(), GetHeight()));
    }
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

void TBitmap::LoadFromResourceName(NativeInt instance, const String& resourceName) {
  RegisterGraphicsResources();
  TResourceStream stream(instance, resourceName, RT_RCDATA);
  // No format is named, so the first bytes decide, and a PNG resource loads as well as a BMP. The
  // result may be shared with the cache; the conversion below gives this bitmap its own image, and
  // QImage copies on write in any case.
  const QImage img = gdi::DecodeResourceImage(stream, nullptr);
  if (img.isNull()) throw EInvalidGraphic(u"Bitmap image is not valid");
  // An alpha channel in the decoded image decides whether the bitmap is treated as 32-bit with
  // alpha or as an opaque device bitmap.
  pixelFormat_ = img.hasAlphaChannel() ? pf32bit : pfDevice;
  alphaFormat_ = img.hasAlphaChannel() ? afDefined : afIgnored;
  gdi::Pixels(handle_) = img.convertToFormat(QImage::Format_ARGB32);
  if (auto* c = static_cast<TBitmapCanvas*>(canvas_.get())) c->Reselect();
  Changed();
}

// Accepts BMP data only, checked by length and the "BM" mark before decoding. The bitmap's own
// state is touched only after decoding succeeded, so bad data leaves the old picture in place.
void TBitmap::LoadFromStream(TStream* stream) {
  const TBytes bytes = stream->ReadAllBytes();
  if (bytes.size() < 26 || bytes[0] != 'B' || bytes[1] != 'M')
    throw EInvalidGraphic(u"Bitmap image is not valid");
  const QImage img = gdi::DecodeImage(bytes.data(), bytes.size(), "BMP");
  if (img.isNull()) throw EInvalidGraphic(u"Bitmap image is not valid");
  const TPixelFormat pf = BmpPixelFormat(bytes.data(), bytes.size());
  pixelFormat_ = pf;
  QImage converted = img.convertToFormat(FormatFor(pf));
  // Depths stored as ARGB32 but without alpha of their own go through RGB32, which makes each
  // pixel opaque.
  if (pf != pf32bit && pf != pf24bit) {
    QImage opaque = img.convertToFormat(QImage::Format_RGB32);
    converted = opaque.convertToFormat(QImage::Format_ARGB32);
  }
  gdi::Pixels(handle_) = converted;
  static_cast<TGdiBitmap*>(handle_)->monochrome = pf == pf1bit;
  if (auto* c = static_cast<TBitmapCanvas*>(canvas_.get())) c->Reselect();
  Changed();
}

// An empty bitmap writes nothing at all, not even a header. Alpha is written only for 32-bit
// bitmaps; the rest are saved at 24 bits whatever their format.
void TBitmap::SaveToStream(TStream* stream) {
  const QImage& img = gdi::Pixels(handle_);
  if (img.isNull()) return;
  const TBytes bytes = EncodeBmp(img, pixelFormat_ == pf32bit);
  stream->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
}

// Pixels of the given colour become white and the others black. Alpha is masked out on both sides,
// so a half transparent pixel of that colour matches too.
void TBitmap::Mask(TColor transparentColor) {
  QImage& img = gdi::Pixels(handle_);
  const QRgb key = gdi::ToQColor(ColorToRGB(transparentColor)).rgb() & 0xFFFFFF;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      img.setPixel(x, y, (img.pixel(x, y) & 0xFFFFFF) == key ? 0xFFFFFFFF : 0xFF000000);
  static_cast<TGdiBitmap*>(handle_)->monochrome = true;
  Changed();
}

// Hands out a separate copy and keeps handle_, so the bitmap stays usable. The caller owns the
// result and has to delete it; it is null if the copy could not be created.
HBITMAP TBitmap::ReleaseHandle() {
  HBITMAP copy = CreateBitmap(GetWidth(), GetHeight(), 1, 32, nullptr);
  if (copy) gdi::Pixels(copy) = gdi::Pixels(handle_).copy();
  return copy;
}

// Chooses one of three ways, in this order: leaving out the transparent colour, blending by pixel
// alpha, or a plain stretch using the canvas's copy mode. The first wins even for a bitmap that
// has alpha.
void TBitmap::Draw(TCanvas* canvas, const TRect& rect) {
  if (GetEmpty()) return;
  HDC dest = canvas->GetHandle();
  HDC src = GetCanvas()->GetHandle();
  if (GetTransparent()) {
    TransparentBlt(dest, rect.Left, rect.Top, rect.Width(), rect.Height(), src, 0, 0, GetWidth(), GetHeight(),
                   ColorToRGB(GetTransparentColor()));
    return;
  }
  if (pixelFormat_ == pf32bit && alphaFormat_ != afIgnored) {
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    if (alphaFormat_ == afPremultiplied) {
      AlphaBlend(dest, rect.Left, rect.Top, rect.Width(), rect.Height(), src, 0, 0, GetWidth(), GetHeight(),
                 bf);
      return;
    }
    // AlphaBlend expects colours already multiplied by alpha, so a temporary copy is converted and
    // this bitmap's own pixels stay as they are. Assign must come before SetAlphaFormat, because
    // it brings over the alpha format that the conversion starts from.
    TBitmap pre;
    pre.SetPixelFormat(pf32bit);
    pre.Assign(this);
    pre.SetAlphaFormat(afPremultiplied);
    AlphaBlend(dest, rect.Left, rect.Top, rect.Width(), rect.Height(), pre.GetCanvas()->GetHandle(), 0, 0,
               GetWidth(), GetHeight(), bf);
    return;
  }
  StretchBlt(dest, rect.Left, rect.Top, rect.Width(), rect.Height(), src, 0, 0, GetWidth(), GetHeight(),
             canvas->GetCopyMode());
}

void TBitmap::DrawTransparent(TCanvas* canvas, const TRect& rect, Byte opacity) {
  if (GetEmpty() || opacity == 0) return;
  // Bitmaps with a transparent colour or pixel alpha go to the base class, since the single blend
  // below applies one opacity to the whole rectangle and would ignore both.
  if (GetTransparent() || (pixelFormat_ == pf32bit && alphaFormat_ != afIgnored)) {
    TGraphic::DrawTransparent(canvas, rect, opacity);
    return;
  }
  BLENDFUNCTION bf{AC_SRC_OVER, 0, opacity, 0};
  AlphaBlend(canvas->GetHandle(), rect.Left, rect.Top, rect.Width(), rect.Height(), GetCanvas()->GetHandle(),
             0, 0, GetWidth(), GetHeight(), bf);
}

// ---- detection and the blob header ----

bool HasGraphicHeader(const Byte* data, size_t size) {
  if (size < 8) return false;
  const Word count = data[0] | (data[1] << 8);
  const Word type = data[2] | (data[3] << 8);
  // The top byte is widened to Cardinal before the shift; as an int, a value of 128 or more would
  // run into the sign bit.
  const Cardinal length = data[4] | (data[5] << 8) | (data[6] << 16) | (static_cast<Cardinal>(data[7]) << 24);
  // The length must match exactly, which keeps image data that merely starts alike from being cut:
  // a 108-byte blob counts only if its header says 100.
  return count == 1 && type == 0x0100 && length == size - 8;
}

// Writes the 8 bytes that HasGraphicHeader recognises, with the length lowest byte first: 300
// becomes 2C 01 00 00 in hexadecimal. Exactly dataSize bytes must follow, or the header will not
// be recognised on reading.
void WriteGraphicHeader(TStream* stream, Integer dataSize) {
  const Byte header[8] = {1,
                          0,
                          0,
                          1,
                          static_cast<Byte>(dataSize),
                          static_cast<Byte>(dataSize >> 8),
                          static_cast<Byte>(dataSize >> 16),
                          static_cast<Byte>(dataSize >> 24)};
  stream->WriteBuffer(header, 8);
}

const char* ImageFormatOfData(const Byte* data, size_t size) {
  const TImageSignature* signature = ImageSignatureOf(data, size);
  return signature ? signature->format : nullptr;
}

// With a format named by the caller, its failure is final and gives a null image. A format found
// from the first bytes is only a first try: if it fails, the reader starts over and guesses.
QImage gdi::DecodeImage(const Byte* data, size_t size, const char* format) {
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  const bool named = format != nullptr;
  if (!named) format = ImageFormatOfData(data, size);
  if (format) {
    // Guessing would load and ask every format plugin even with the format named.
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    QImage img = reader.read();
    if (!img.isNull() || named) return img;
    buffer.seek(0);
  }
  QImageReader guessing(&buffer);
  return guessing.read();
}

// Decodes a resource once and then answers from the cache. Failures are not stored and are tried
// again on the next call.
QImage gdi::DecodeResourceImage(TResourceStream& stream, const char* format) {
  // Keyed by the bytes' address: a name registered again brings other bytes, and bytes are never freed.
  using TKey = std::tuple<const void*, Int64, std::string>;
  static std::mutex mutex;
  static std::map<TKey, QImage> decoded;
  TKey key{stream.Memory(), stream.GetSize(), format ? format : ""};
  {
    // The lock is not held while decoding, so a slow image does not stop other threads. Two
    // threads may then decode the same resource; emplace keeps the first result and both get a
    // valid image.
    std::lock_guard lock(mutex);
    const auto it = decoded.find(key);
    if (it != decoded.end()) return it->second;
  }
  QImage img =
      DecodeImage(static_cast<const Byte*>(stream.Memory()), static_cast<size_t>(stream.GetSize()), format);
  if (!img.isNull()) {
    std::lock_guard lock(mutex);
    decoded.emplace(std::move(key), img);
  }
  return img;
}

// Extends the raster signatures with the enhanced metafile, known by its record type 1 and the "
// EMF" mark at offset 40, hence the minimum of 44 bytes. Null means that the format is unknown.
TGraphicClass GraphicClassOfData(const Byte* d, size_t n) {
  RegisterBuiltInGraphicFormats();
  if (const TImageSignature* signature = ImageSignatureOf(d, n)) return signature->graphicClass();
  if (n >= 44 && d[0] == 1 && d[1] == 0 && d[2] == 0 && d[3] == 0 && std::memcmp(d + 40, " EMF", 4) == 0)
    return TMetafile::StaticClass();
  return nullptr;
}

// ---- TPicture ----

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed(TObject*) {
  if (OnChange) OnChange(this);
}

// Stores a copy made by the graphic's own class, so the caller keeps ownership of what it passed.
// The old graphic is replaced only once the copy is complete, and OnChange is attached after
// Assign, so filling the copy sends no notice of its own.
void TPicture::SetGraphic(TGraphic* graphic) {
  if (graphic == graphic_.get()) return;
  std::unique_ptr<TGraphic> copy;
  if (graphic) {
    copy.reset(graphic->ClassType()->Create<TGraphic>());
    copy->Assign(graphic);
    copy->OnChange = TNotifyEvent(this, &TPicture::Changed);
  }
  graphic_ = std::move(copy);
  Changed(this);
}

void TPicture::Assign(TPersistent* source) {
  if (!source) {
    SetGraphic(nullptr);
    return;
  }
  if (auto* p = dynamic_cast<TPicture*>(source)) {
    SetGraphic(p->GetGraphic());
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(source)) {
    SetGraphic(g);
    return;
  }
  TPersistent::Assign(source);
}

// Never returns null, but at a price: a graphic of another class is thrown away for an empty
// bitmap. Look at GetGraphic first if the content must survive.
TBitmap* TPicture::GetBitmap() {
  auto* b = dynamic_cast<TBitmap*>(graphic_.get());
  if (!b) {
    auto fresh = std::make_unique<TBitmap>();
    fresh->OnChange = TNotifyEvent(this, &TPicture::Changed);
    b = fresh.get();
    graphic_ = std::move(fresh);
    Changed(this);
  }
  return b;
}

Integer TPicture::GetWidth() const { return graphic_ ? graphic_->GetWidth() : 0; }
Integer TPicture::GetHeight() const { return graphic_ ? graphic_->GetHeight() : 0; }

// The extension alone picks the class, not the content. The current graphic stays in place if the
// extension is unknown or loading raises.
void TPicture::LoadFromFile(const String& fileName) {
  RegisterBuiltInGraphicFormats();
  const String ext = ExtractFileExt(fileName);
  TGraphicClass cls = GraphicClassOfExtension(ext);
  if (!cls) throw EInvalidGraphic(u"Unknown picture file extension (" + ext + u")");
  std::unique_ptr<TGraphic> g(cls->Create<TGraphic>());
  g->LoadFromFile(fileName);
  g->OnChange = TNotifyEvent(this, &TPicture::Changed);
  graphic_ = std::move(g);
  Changed(this);
}

void TPicture::SaveToFile(const String& fileName) {
  if (graphic_) graphic_->SaveToFile(fileName);
}

void TPicture::LoadFromStream(TStream* stream) {
  TBytes bytes = stream->ReadAllBytes();
  // The 8-byte blob header is optional; data without it is read from the first byte. Nothing after
  // the header, or an empty stream, clears the picture.
  size_t skip = HasGraphicHeader(bytes.data(), bytes.size()) ? 8 : 0;
  if (bytes.size() == skip) {
    SetGraphic(nullptr);
    return;
  }
  TGraphicClass cls = GraphicClassOfData(bytes.data() + skip, bytes.size() - skip);
  if (!cls) throw EInvalidGraphic(u"Unsupported picture format");
  std::unique_ptr<TGraphic> g(cls->Create<TGraphic>());
  // The graphic gets a stream of its own that starts right at the image data, as the header would
  // spoil its format check.
  TBytesStream data(TBytes(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end()));
  g->LoadFromStream(&data);
  g->OnChange = TNotifyEvent(this, &TPicture::Changed);
  graphic_ = std::move(g);
  Changed(this);
}

void TPicture::SaveToStream(TStream* stream) {
  if (graphic_) graphic_->SaveToStream(stream);
}

void TPicture::DefineProperties(TFiler* filer) {
  TPersistent::DefineProperties(filer);
  // The last argument says whether there is anything to write. It also protects WriteData, which
  // uses graphic_ without checking it.
  filer->DefineBinaryProperty(u"Data", TStreamProc(this, &TPicture::ReadData),
                              TStreamProc(this, &TPicture::WriteData), graphic_ && !graphic_->GetEmpty());
}

// The class name goes first, preceded by one length byte: a 7-letter name is written as the byte
// 7, the letters, then the graphic's data. One byte allows names of up to 255 bytes.
void TPicture::WriteData(TStream* stream) {
  const std::string name = StringToUtf8(graphic_->ClassName());
  const auto length = static_cast<Byte>(name.size());
  stream->WriteBuffer(&length, 1);
  stream->WriteBuffer(name.data(), length);
  graphic_->SaveToStream(stream);
}

void TPicture::ReadData(TStream* stream) {
  Byte length = 0;
  if (stream->Read(&length, 1) != 1) {
    SetGraphic(nullptr);
    return;
  }
  std::string name(length, '\0');
  // The name is not used, but it has to be read so that the stream stands at the image data for
  // LoadFromStream.
  if (length > 0) stream->ReadBuffer(name.data(), length);
  // The bytes themselves tell the format; the class name is kept for readers that look at it.
  LoadFromStream(stream);
}
