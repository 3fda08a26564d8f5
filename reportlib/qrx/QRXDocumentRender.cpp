// Drawing a page of the XML report document: items by layer (filled shapes, then outlines and
// pictures, then texts on top), with the boxes the hit tests use.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "reportlib/output/QRError.h"
#include "reportlib/output/QRLZW.h"
#include "reportlib/qrx/QRXDocument.h"
#include "reportlib/qrx/QRXDocumentItems.h"

// Parses the values of XML items and paints pages onto canvases. The Render methods prepare a
// white page and, where needed, set zoom_ for the time of the drawing, then call DrawPage.
// DrawPage reads the page's items once and hands them layer by layer to a TPagePainter, which
// converts them to device units and draws each by its type. Unless a thumbnail is drawn, the
// painter also appends hit boxes to the document's pageItems_ and pageBands_, which RenderPage
// empties first.
bool QRXNumber(const std::string& text, double& value) {
  size_t a = text.find_first_not_of(" \t\r\n"), b = text.find_last_not_of(" \t\r\n");
  if (a == std::string::npos) return false;
  std::string s = text.substr(a, b - a + 1);
  // A number with both marks is refused: "1,234.5" becomes "1.234.5", and parsing stops at the
  // second point.
  std::replace(s.begin(), s.end(), ',', '.');
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be used up. from_chars also accepts "inf" and "nan", hence the finite
  // test; value stays untouched on failure.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool QRXInteger(const std::string& text, long long& value) {
  size_t a = text.find_first_not_of(" \t\r\n"), b = text.find_last_not_of(" \t\r\n");
  if (a == std::string::npos) return false;
  const char* first = text.data() + a;
  const char* last = text.data() + b + 1;
  // from_chars does not take a leading plus sign.
  if (*first == '+') ++first;
  // Parses straight into value, so "12x" returns false yet leaves 12 there: callers must test the
  // result before using the number.
  const auto [end, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && end == last;
}

// Blanks are not trimmed here, unlike for numbers, and color is left alone on failure. "#FF8000"
// gives red 255, green 128, blue 0.
bool QRXColor(const std::string& text, TColor& color) {
  std::string s = text;
  if (s.size() == 7 && s[0] == '#') s = s.substr(1);
  // Checking the six digits first means stoul below has nothing to throw on.
  if (s.size() != 6 ||
      !std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return false;
  const unsigned long rgb = std::stoul(s, nullptr, 16);
  color = static_cast<TColor>(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
  return true;
}

// Converting a double outside the integer range is undefined, so the value is clamped before the
// cast; infinities and NaN become 0. Under the default rounding mode halves go to the even
// neighbour: 2.5 gives 2, 3.5 gives 4.
Integer QRXDevice(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<Integer>(std::nearbyint(std::clamp(v, -1e6, 1e6)));
}

// A control byte of 128 or more repeats the next byte 257 - c times; a lower one copies the next c
// + 1 bytes. So FE 41 02 42 43 44 decodes to "AAABCD".
void QRXRunLengthDecode(const std::string& in, std::string& out) {
  size_t i = 0;
  while (i < in.size()) {
    const unsigned c = static_cast<unsigned char>(in[i++]);
    if (c >= 128) {
      // A repeat whose byte is missing ends the decoding; below, a literal run is cut to the bytes
      // that are left. Truncated data thus yields its readable part.
      if (i >= in.size()) break;
      out.append(257 - c, in[i++]);
    } else {
      const size_t n = std::min<size_t>(c + 1, in.size() - i);
      out.append(in, i, n);
      i += n;
    }
  }
}

bool QRXImageBytes(const std::string& cmp, const std::string& text, TMemoryStream& out) {
  std::string word = cmp;
  std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
  // An unknown word is refused before anything is written to out.
  if (word != "none" && word != "lzw" && word != "rle") return false;
  std::string bytes;
  // The first digit of a pair waits here, -1 meaning none. Skipped characters do not disturb a
  // pair, and an odd last digit is dropped.
  int high = -1;
  for (char ch : text) {
    int d = -1;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    if (d < 0) continue;
    if (high < 0) {
      high = d;
    } else {
      bytes += static_cast<char>(high * 16 + d);
      high = -1;
    }
  }
  if (word == "rle") {
    std::string plain;
    QRXRunLengthDecode(bytes, plain);
    bytes.swap(plain);
  }
  if (word == "lzw") {
    TMemoryStream packed;
    if (!bytes.empty()) packed.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
    // Writing left the position at the end; the decoder has to read from the start.
    packed.SetPosition(0);
    try {
      LZWDecode(&packed, &out);
    } catch (const Exception&) {
      // Whatever was decoded is used.
    }
  } else if (!bytes.empty()) {
    out.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  }
  // Rewound so that the caller can load the picture directly. True says that the coding is known,
  // not that there is data, so callers check for an empty result themselves.
  out.SetPosition(0);
  return true;
}

namespace {

// An item's place and size with the zoom already applied, still in the units of its attributes;
// the start values stand in for missing attributes.
struct TGeometry {
  double X = 0, Y = 0, Width = 0, Height = 0;
  long long layer = 0;
  TColor color = clWhite;
};

// Attributes read in order; the first bad one ends the reading, the rest keep their start values.
TGeometry ReadGeometry(const TQRXDocument::TItem& item, double zoom, double offX, double offY) {
  TGeometry g;
  double v = 0;
  // A missing attribute counts as success and keeps its start value; a bad one returns false and
  // stops the chain of || below.
  auto num = [&](const char* name, double& out, double add) {
    if (!item.Has(name)) return true;
    if (!QRXNumber(StringToUtf8(item.Attr(name)), v)) return false;
    // The offset is added before zooming: X 10 with offset 5 at 200 % gives 30. Heights of texts
    // are scaled here too, so fonts follow the zoom.
    out = (v + add) * zoom / 100;
    return true;
  };
  if (!num("X", g.X, offX) || !num("Y", g.Y, offY) || !num("Width", g.Width, 0) ||
      !num("Height", g.Height, 0))
    return g;
  if (item.Has("LY") && !QRXInteger(StringToUtf8(item.Attr("LY")), g.layer)) return g;
  if (item.Has("Color")) QRXColor(StringToUtf8(item.Attr("Color")), g.color);
  return g;
}

String Lower(const TQRXDocument::TItem& item, const char* name) { return LowerCase(item.Attr(name)); }

// One page drawn item by item, each kind of item by its own step. Unless a thumbnail is drawn, the
// boxes of the items that name their control, and of the bands, are kept for the hit tests.
class TPagePainter {
 public:
  using TPageItems = std::vector<std::unique_ptr<TQRXPageItem>>;
  TPagePainter(TCanvas* canvas, Integer pagenum, double dpi, double zoom, double offX, double offY,
               bool thumbnail, bool imagesInThumbs, String search, TPageItems& pageItems,
               TPageItems& pageBands)
      : c(canvas),
        pagenum(pagenum),
        dpi(dpi),
        zoom(zoom),
        offX(offX),
        offY(offY),
        thumbnail(thumbnail),
        imagesInThumbs(imagesInThumbs),
        search(std::move(search)),
        pageItems(pageItems),
        pageBands(pageBands) {}

  // Types match in any case and unknown ones draw nothing. Bands exist here just for their hit
  // boxes, so thumbnails pass them over; vector items carry their own coordinates and need no
  // geometry.
  void Draw(const TQRXDocument::TItem& item) {
    const String type = Lower(item, "Type");
    const TGeometry g = ReadGeometry(item, zoom, offX, offY);
    if (type == u"text")
      Text(item, g);
    else if (type == u"graphic")
      Graphic(item, g);
    else if (type == u"image")
      Image(item, g);
    else if (type == u"band" && !thumbnail)
      Band(item, g);
    else if (type == u"vector")
      Vector(item);
  }

 private:
  TCanvas* c;
  Integer pagenum;
  double dpi, zoom, offX, offY;
  bool thumbnail, imagesInThumbs;
  // Must arrive in lower case, since Text compares it with lower-cased item text.
  String search;
  // References to the caller's lists, which have to outlive the painter.
  TPageItems &pageItems, &pageBands;

  double Ppm() const { return dpi / 25.4; }
  // The zoom is already in the geometry, so only the resolution is applied here.
  Integer DeviceX(const TGeometry& g) const { return QRXDevice(g.X * Ppm()); }
  Integer DeviceY(const TGeometry& g) const { return QRXDevice(g.Y * Ppm()); }

  // Items without a CID leave no box, as a hit could not name a control. An unreadable DBR leaves
  // record 0, and one too large for 32 bits is clamped.
  void Record(TPageItems& list, const TQRXDocument::TItem& item, Integer x, Integer y, Integer w, Integer h,
              const String& text) const {
    if (thumbnail || !item.Has("CID")) return;
    auto e = std::make_unique<TQRXPageItem>();
    e->xpos = x, e->ypos = y, e->width = w, e->height = h;
    e->controlID = item.Attr("CID");
    e->cText = text;
    long long dbr = 0;
    if (QRXInteger(StringToUtf8(item.Attr("DBR")), dbr))
      e->DBRecord = static_cast<Integer>(std::clamp<long long>(dbr, INT32_MIN, INT32_MAX));
    list.push_back(std::move(e));
  }

  void Text(const TQRXDocument::TItem& item, const TGeometry& g) const {
    // Texts lacking one of these attributes, or with an unreadable FR, are left out before the
    // canvas font is changed.
    if (!item.Has("Font") || !item.Has("FW") || !item.Has("Dec")) return;
    long long fr = 0;
    if (item.Has("FR") && !QRXInteger(StringToUtf8(item.Attr("FR")), fr)) return;
    TFont* f = c->GetFont();
    f->SetName(Trim(item.Attr("Font")));
    // Points at the target's resolution.
    f->SetHeight(-std::max(1, QRXDevice(std::min(g.Height, 1000.0) * dpi / 72)));
    f->SetColor(g.color);
    f->SetStyle(TextStyle(item));
    f->SetOrientation(static_cast<Integer>(std::clamp<long long>(fr, -3600, 3600)));
    const Integer x = DeviceX(g), y = DeviceY(g);
    // The height comes from "M", so even an empty text gets the box of a full line.
    const Integer w = c->TextWidth(item.text), h = c->TextHeight(u"M");
    // Without the test for an empty search each text would match. The red frame is drawn with a
    // clear brush, so it does not cover what lies beneath.
    if (!search.empty() && AnsiLowerCase(item.text).find(search) != String::npos) {
      c->GetPen()->SetColor(clRed);
      c->GetPen()->SetStyle(psSolid);
      c->GetPen()->SetWidth(1);
      c->GetBrush()->SetStyle(bsClear);
      c->Rectangle(x, y, x + w, y + h);
    }
    // Set again for texts without a frame: a shape drawn earlier may have left a solid brush,
    // which would paint a background behind the letters.
    c->GetBrush()->SetStyle(bsClear);
    c->TextOut(x, y, item.text);
    Record(pageItems, item, x, y, w, h, item.text);
  }

  // Dec is searched for parts, so one value can switch on several styles.
  static TFontStyles TextStyle(const TQRXDocument::TItem& item) {
    TFontStyles style;
    const String dec = Lower(item, "Dec");
    if (dec.find(u"italic") != String::npos) style.Include(fsItalic);
    if (Lower(item, "FW") == u"bold") style.Include(fsBold);
    if (dec.find(u"underline") != String::npos) style.Include(fsUnderline);
    if (dec.find(u"strike") != String::npos) style.Include(fsStrikeOut);
    return style;
  }

  void Graphic(const TQRXDocument::TItem& item, const TGeometry& g) const {
    if (!item.Has("BC") || !item.Has("LW") || !item.Has("SP")) return;
    long long sp = 0;
    double lw = 0;
    TColor bc = clWhite;
    // Everything is parsed before pen or brush is touched; one bad value drops the whole shape.
    if (!QRXInteger(StringToUtf8(item.Attr("SP")), sp) || !QRXNumber(StringToUtf8(item.Attr("LW")), lw) ||
        !QRXColor(StringToUtf8(item.Attr("BC")), bc))
      return;
    // LW does not pass through ReadGeometry, so the zoom is applied here: 0.5 mm at 96 dpi and 200
    // % gives 4 pixels.
    const Integer pen = std::max(1, QRXDevice(std::min(lw, 100.0) * Ppm() * zoom / 100));
    c->GetPen()->SetColor(g.color);
    c->GetPen()->SetStyle(psSolid);
    c->GetPen()->SetWidth(pen);
    c->GetBrush()->SetColor(bc);
    c->GetBrush()->SetStyle(bsSolid);
    const Integer x = DeviceX(g), y = DeviceY(g);
    // The far edges are rounded from the sum, not added from rounded parts, so adjoining shapes
    // meet. At 96 dpi, X 0.4 and Width 0.4 end at 3, where rounding each part would give 4.
    const Integer x2 = QRXDevice((g.X + g.Width) * Ppm()), y2 = QRXDevice((g.Y + g.Height) * Ppm());
    const String ft = Lower(item, "FT");
    // Just the closed shapes heed FT; the line shapes need the pen whatever it says.
    if (sp == 0 || sp == 1 || sp == 6) {
      if (ft == u"fill") c->GetPen()->SetStyle(psClear);
      if (ft == u"out") c->GetBrush()->SetStyle(bsClear);
    }
    Shape(sp, x, y, x2, y2);
    Record(pageItems, item, x, y, x2 - x, y2 - y, String());
  }

  // Draws with the pen and brush that Graphic has set. An unknown sp draws nothing, though Graphic
  // still records its box.
  void Shape(long long sp, Integer x, Integer y, Integer x2, Integer y2) const {
    const Integer cx = (x + x2) / 2, cy = (y + y2) / 2;
    switch (sp) {
      case 0:
        c->Rectangle(x, y, x2, y2);
        break;
      case 1:
        c->Ellipse(x, y, x2, y2);
        break;
      // Lines through the middle of the box, as the report draws them.
      case 2:
        c->MoveTo(x, cy), c->LineTo(x2, cy);
        break;
      case 3:
        c->MoveTo(cx, y), c->LineTo(cx, y2);
        break;
      case 4:
        c->MoveTo(x, y), c->LineTo(x2, y), c->MoveTo(x, y2), c->LineTo(x2, y2);
        break;
      case 5:
        c->MoveTo(x, y), c->LineTo(x, y2), c->MoveTo(x2, y), c->LineTo(x2, y2);
        break;
      case 6: {
        // A quarter of the shorter side: a box of 80 by 40 gives 10.
        const Integer r = std::min(x2 - x, y2 - y) / 4;
        c->RoundRect(x, y, x2, y2, r, r);
        break;
      }
      // Diagonals: this one falls from top right to bottom left, the next from top left to bottom
      // right.
      case 7:
        c->MoveTo(x2, y), c->LineTo(x, y2);
        break;
      case 8:
        c->MoveTo(x, y), c->LineTo(x2, y2);
        break;
      default:
        break;
    }
  }

  void Image(const TQRXDocument::TItem& item, const TGeometry& g) const {
    TMemoryStream data;
    const bool coded = QRXImageBytes(StringToUtf8(item.Attr("Cmp")), StringToUtf8(item.text), data);
    // Starting at 0 sends a missing or unreadable scale to the 96 dpi fallback below.
    double xs = 0, ys = 0;
    QRXNumber(StringToUtf8(item.Attr("XS")), xs);
    QRXNumber(StringToUtf8(item.Attr("YS")), ys);
    // The picture's size on paper: its pixels times millimetres per pixel.
    const double wmm = xs > 0 ? g.Width * xs : g.Width * 25.4 / 96;
    const double hmm = ys > 0 ? g.Height * ys : g.Height * 25.4 / 96;
    const Integer x = DeviceX(g), y = DeviceY(g);
    const TRect box(x, y, QRXDevice(g.X * Ppm() + wmm * Ppm()), QRXDevice(g.Y * Ppm() + hmm * Ppm()));
    // A grey box stands in for the picture, which spares loading and stretching it.
    if (thumbnail && !imagesInThumbs) {
      c->GetBrush()->SetStyle(bsSolid);
      c->GetBrush()->SetColor(static_cast<TColor>(RGB(0xC0, 0xC0, 0xC0)));
      c->GetPen()->SetColor(clBlack);
      c->GetPen()->SetStyle(psSolid);
      c->Rectangle(box);
      return;
    }
    // A picture that is missing or in a coding the reader does not know leaves a word in its place;
    // data that decodes but is no picture is skipped.
    if (!coded || data.GetSize() == 0) {
      c->GetBrush()->SetStyle(bsClear);
      c->TextOut(x, y, u"Image not available");
      return;
    }
    TBitmap picture;
    try {
      picture.LoadFromStream(&data);
    } catch (const Exception&) {
      return;
    }
    if (picture.GetEmpty()) return;
    c->StretchDraw(box, &picture);
    Record(pageItems, item, box.Left, box.Top, box.Right - box.Left, box.Bottom - box.Top, String());
  }

  void Band(const TQRXDocument::TItem& item, const TGeometry& g) const {
    // Band positions are in tenths of a millimetre; the size in pixels.
    Record(pageBands, item, QRXDevice(Ppm() * g.X / 10), QRXDevice(Ppm() * g.Y / 10), QRXDevice(g.Width),
           QRXDevice(g.Height), u"band");
  }

  // Drawing commands separated by '!', each its number and fields separated by '?'.
  void Vector(const TQRXDocument::TItem& item) const {
    const std::string text = StringToUtf8(item.text);
    size_t at = 0;
    // After the last command at becomes size + 1, which ends the loop. A closing '!' gives one
    // more, empty command, skipped below.
    while (at <= text.size()) {
      size_t end = text.find('!', at);
      if (end == std::string::npos) end = text.size();
      const std::string command = text.substr(at, end - at);
      at = end + 1;
      const size_t a = command.find_first_not_of(" \t\r\n");
      if (a == std::string::npos) continue;
      std::vector<std::string> fields;
      // "1?100?200!2?300?200" gives two commands with the fields 1, 100, 200 and 2, 300, 200: move
      // to (100, 200), then draw a line to (300, 200).
      size_t f = a;
      while (true) {
        const size_t q = command.find('?', f);
        fields.push_back(command.substr(f, q == std::string::npos ? std::string::npos : q - f));
        if (q == std::string::npos) break;
        f = q + 1;
      }
      VectorCommand(command, fields);
    }
  }

  void VectorCommand(const std::string& command, const std::vector<std::string>& fields) const {
    // A missing or non-integer field raises an error naming the command and the 1-based page,
    // which ends the drawing of the page.
    auto field = [&](size_t i) {
      long long v = 0;
      if (i >= fields.size() || !QRXInteger(fields[i], v))
        throw EQRError(u"Bad drawing command \"" + Utf8ToString(command) + u"\" on page " +
                       IntToStr(pagenum + 1));
      return v;
    };
    // Command numbers take the zoom alone: 150 at 200 % gives 300.
    auto scaled = [&](size_t i) { return QRXDevice(static_cast<double>(field(i)) * zoom / 100); };
    switch (field(0)) {
      case 1:
        c->MoveTo(scaled(1), scaled(2));
        break;
      case 2:
        c->LineTo(scaled(1), scaled(2));
        break;
      case 3:
        c->Ellipse(scaled(1), scaled(2), scaled(3), scaled(4));
        break;
      case 4:
        c->Rectangle(scaled(1), scaled(2), scaled(3), scaled(4));
        break;
      case 5:
        // The number is used as a colour value directly, with red in the low byte; the mask keeps
        // its 24 colour bits.
        c->GetPen()->SetColor(static_cast<TColor>(field(1) & 0xFFFFFF));
        break;
      case 6:
        c->GetBrush()->SetColor(static_cast<TColor>(field(1) & 0xFFFFFF));
        break;
      case 7:
        c->GetPen()->SetStyle(field(1) == 5 ? psClear : psSolid);
        break;
      case 8:
        c->GetBrush()->SetStyle(field(1) == 1 ? bsClear : bsSolid);
        break;
      case 9:
        c->GetPen()->SetWidth(std::clamp(scaled(1), 1, 1000));
        break;
      case 10: {
        // Called for its exception alone: with fewer than four fields field(3) throws, so
        // fields[3] below exists. The text is no integer and cannot go through field itself.
        if (fields.size() < 4) field(3);
        c->TextOut(scaled(1), scaled(2), Utf8ToString(fields[3]));
        break;
      }
      case 11: {
        // The same guard for the font name.
        if (fields.size() < 2) field(1);
        c->GetFont()->SetName(Utf8ToString(fields[1]));
        break;
      }
      case 12:
        c->GetFont()->SetSize(std::clamp(scaled(1), 1, 1000));
        break;
      // Unknown command numbers are ignored, while bad fields of known ones raise an error.
      default:
        break;
    }
  }
};

}  // namespace

void TQRXDocument::RenderPage(TBitmap* target, Integer pagenum) {
  if (!loaded_ || pagenum < 0 || pagenum >= pagecount_) return;
  // The boxes belong to the page drawn last, so the old ones go before DrawPage adds new ones.
  pageItems_.clear();
  pageBands_.clear();
  const double ppm = 96 / 25.4;
  // A page of 210 by 297 mm at 100 % becomes 794 by 1123 pixels.
  target->SetSize(QRXDevice(zoom_ / 100 * pagewidth_ * ppm), QRXDevice(zoom_ / 100 * pageheight_ * ppm));
  TCanvas* c = target->GetCanvas();
  // The bitmap may be reused, and its canvas still holds the pen and brush of the last item drawn.
  c->GetBrush()->SetStyle(bsSolid);
  c->GetBrush()->SetColor(clWhite);
  c->GetPen()->SetStyle(psSolid);
  c->GetPen()->SetColor(clBlack);
  c->GetPen()->SetWidth(1);
  c->Rectangle(0, 0, target->GetWidth(), target->GetHeight());
  DrawPage(c, pagenum, 96);
}

// A page number outside the document leaves a blank framed page, since DrawPage then returns at
// once.
void TQRXDocument::RenderPageToBM(TBitmap* pagemap, Integer pagenum) {
  if (!loaded_) return;
  const Extended kept = zoom_;
  // DrawPage takes the zoom from this field, so it is changed for the call and put back
  // afterwards, also when a bad item raises an error.
  zoom_ = 100;
  const double ppm = 96 / 25.4;
  pagemap->SetSize(QRXDevice(pagewidth_ * ppm), QRXDevice(pageheight_ * ppm));
  TCanvas* c = pagemap->GetCanvas();
  c->GetBrush()->SetStyle(bsSolid);
  c->GetBrush()->SetColor(clWhite);
  c->GetPen()->SetColor(clBlack);
  c->Rectangle(0, 0, pagemap->GetWidth(), pagemap->GetHeight());
  try {
    DrawPage(c, pagenum, 96);
  } catch (...) {
    zoom_ = kept;
    throw;
  }
  zoom_ = kept;
}

void TQRXDocument::RenderPageToMetafile(TCanvas* metacanvas, Integer pagenum) {
  if (!loaded_ || !metacanvas) return;
  const Extended kept = zoom_;
  zoom_ = 100;
  // Set up right after the change, so the user's zoom returns on every way out, exceptions
  // included.
  auto restore = MakeScopeExit([this, kept] { zoom_ = kept; });
  const double ppm = 96 / 25.4;
  metacanvas->GetBrush()->SetStyle(bsSolid);
  metacanvas->GetBrush()->SetColor(clWhite);
  metacanvas->GetPen()->SetStyle(psSolid);
  metacanvas->GetPen()->SetColor(clBlack);
  metacanvas->Rectangle(0, 0, QRXDevice(pagewidth_ * ppm), QRXDevice(pageheight_ * ppm));
  DrawPage(metacanvas, pagenum, 96);
}

std::unique_ptr<TBitmap> TQRXDocument::RenderThumbnail(Integer pagenum, const TRect& thumbRect) {
  if (!loaded_ || pagenum < 0 || pagenum >= pagecount_) return nullptr;
  const double ppm = 96 / 25.4;
  const double pageWidthPx = pagewidth_ * ppm;
  const Extended kept = zoom_;
  // For a rectangle 150 pixels wide and a page of 793.7 pixels the zoom is 15.1 %, which makes the
  // page 120 pixels wide, or 80 % of 150.
  zoom_ = std::max(1, thumbRect.Right - thumbRect.Left) * 80 / pageWidthPx;
  auto bm = std::make_unique<TBitmap>();
  bm->SetSize(std::max(1, QRXDevice(pageWidthPx * zoom_ / 100)),
              std::max(1, QRXDevice(pageheight_ * ppm * zoom_ / 100)));
  TCanvas* c = bm->GetCanvas();
  c->GetBrush()->SetColor(clWhite);
  c->GetPen()->SetColor(clBlack);
  c->Rectangle(0, 0, bm->GetWidth() - 1, bm->GetHeight() - 1);
  try {
    // Drawn as a thumbnail, the page records no boxes, so the hit tests of the page on display
    // keep working.
    DrawPage(c, pagenum, 96, 0, 0, true);
  } catch (...) {
    zoom_ = kept;
    throw;
  }
  zoom_ = kept;
  return bm;
}

void TQRXDocument::DrawPage(TCanvas* c, Integer pagenum, double dpi, double offX, double offY,
                            bool thumbnail) {
  if (!loaded_ || pagenum < 0 || pagenum >= pagecount_) return;
  const std::vector<TItem> items = PageItems(pagenum);
  TPagePainter painter(c, pagenum, dpi, zoom_, offX, offY, thumbnail, ShowImagesInThumbs,
                       AnsiLowerCase(searchText_), pageItems_, pageBands_);
  // The last layer drawn ends up on top, so 0 comes last.
  for (long long layer : {2, 1, 0}) {
    for (const TItem& item : items) {
      long long ly = 0;
      // An item without LY counts as layer 0 and an unreadable LY raises an error. A number
      // outside 0 to 2 matches no pass and is not drawn.
      if (item.Has("LY") && !QRXInteger(StringToUtf8(item.Attr("LY")), ly))
        throw EQRError(u"Bad layer \"" + item.Attr("LY") + u"\" of an item on page " + IntToStr(pagenum + 1));
      if (ly == layer) painter.Draw(item);
    }
  }
}
