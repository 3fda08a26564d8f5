// The XML report document as one HTML page (pictures as JPEG files beside it) and as PDF.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/graphics/Images.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "reportlib/output/filters/QRPDFFilter.h"
#include "reportlib/qrx/QRXDocument.h"
#include "reportlib/qrx/QRXDocumentItems.h"
#include "reportlib/qrx/QRXFilter.h"

namespace {

// Turns the loaded document into one HTML page or into a PDF. Both ways walk the pages in order,
// take each page's items from PageItems and scale their millimetre positions to the target's
// units. The HTML writer goes through the items by layer and places each as an absolutely
// positioned box, saving pictures as JPEG files on the way; the PDF writer passes text items to a
// filter that builds the file. The two file methods wrap the stream methods. The small helpers
// read attributes with a fallback and write CSS-ready values.
std::string Html(const String& s) { return StringToUtf8(QRXEscapeText(s)); }

// A colour reference holds red in its lowest byte, so the bytes are printed from low to high:
// 0x0000FF gives "#FF0000". The buffer fits exactly the mark, six digits and the closing zero.
std::string Css(TColor color) {
  const TColorRef c = ColorToRGB(color) & 0xFFFFFF;
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return buf;
}

// A font family in a style attribute: quotes and markup cannot leave the value.
std::string Family(const String& name) {
  std::string out;
  // Working byte by byte on UTF-8 cannot split a character, as the dropped ones are ASCII and
  // bytes of longer sequences lie above that range. They are dropped, not escaped: A'B;C becomes
  // ABC.
  for (char ch : StringToUtf8(Trim(name)))
    if (ch != '"' && ch != '\'' && ch != '<' && ch != '>' && ch != '&' && ch != ';' && ch != '\\') out += ch;
  return out;
}

// Text that QRXNumber refuses, empty text included, gives the fallback; "1,5" gives 1.5.
double Num(const TQRXDocument::TItem& item, const char* name, double fallback = 0) {
  double v = fallback;
  if (!QRXNumber(StringToUtf8(item.Attr(name)), v)) return fallback;
  return v;
}

// QRXColor writes its result on success alone, so the fallback put in first survives bad text.
TColor Color(const TQRXDocument::TItem& item, const char* name, TColor fallback) {
  TColor c = fallback;
  QRXColor(StringToUtf8(item.Attr(name)), c);
  return c;
}

void Write(TStream* s, const std::string& text) {
  if (!text.empty()) s->WriteBuffer(text.data(), static_cast<Integer>(text.size()));
}

}  // namespace

// For "out/report.htm" the folder is "out" and the pictures are named "report-Image0.jpg" and so
// on, which keeps pages of different names in one folder from overwriting each other's pictures.
void TQRXDocument::SaveAsHTMLFile(const String& htmfile) {
  TFileStream out(htmfile, fmCreate);
  const String folder = ExtractFileDir(htmfile);
  String prefix = ChangeFileExt(ExtractFileName(htmfile), u"");
  SaveAsHTMLStream(&out, folder.empty() ? String(u".") : folder, prefix + u"-");
}

// A document that is not loaded still gives a complete HTML page with an empty body.
void TQRXDocument::SaveAsHTMLStream(TStream* out, const String& imageFolder, const String& imagePrefix) {
  // CSS counts 96 pixels to the inch, so a millimetre is about 3.78 pixels.
  const double ppm = 96 / 25.4;
  Write(out, "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + Html(title_) +
                 "</title>\n</head>\n<body style=\"margin:0\">\n");
  // Counts on across pages, so picture names stay unique within the document.
  Integer nextImage = 0;
  for (Integer p = 0; loaded_ && p < pagecount_; ++p) {
    // Taken from the unrounded height so that rounding does not add up: with 297 mm pages the
    // third starts at 2245, not at twice the rounded 1123.
    const Integer top = QRXDevice(p * ppm * pageheight_);
    // The positioned page box makes the items' coordinates relative to the page, and its hidden
    // overflow cuts what sticks out.
    Write(out, "<div class=\"page\" style=\"position:absolute;left:0px;top:" + std::to_string(top) +
                   "px;width:" + std::to_string(QRXDevice(pagewidth_ * ppm)) +
                   "px;height:" + std::to_string(QRXDevice(pageheight_ * ppm)) + "px;overflow:hidden\">\n");
    const std::vector<TItem> items = PageItems(p);
    // Later boxes are painted over earlier ones, so layer 0 is written last to end up on top.
    for (long long layer : {2, 1, 0}) {
      for (const TItem& item : items) {
        long long ly = 0;
        if (!QRXInteger(StringToUtf8(item.Attr("LY")), ly) || ly != layer) continue;
        const String type = LowerCase(item.Attr("Type"));
        const Integer L = QRXDevice(Num(item, "X") * ppm), T = QRXDevice(Num(item, "Y") * ppm);
        const std::string pos =
            "position:absolute;left:" + std::to_string(L) + "px;top:" + std::to_string(T) + "px;";
        if (type == u"text") {
          const String dec = LowerCase(item.Attr("Dec"));
          std::string deco;
          // Both words may apply; each is added with a blank before it, and substr(1) below
          // removes the first blank.
          if (dec.find(u"underline") != String::npos) deco += " underline";
          if (dec.find(u"strike") != String::npos) deco += " line-through";
          Write(out, "<div style=\"" + pos + "white-space:pre;font-family:'" + Family(item.Attr("Font")) +
                         "';font-size:" + std::to_string(QRXDevice(Num(item, "Height", 12))) +
                         "pt;line-height:1.15;color:" + Css(Color(item, "Color", clBlack)) +
                         ";font-style:" + (dec.find(u"italic") != String::npos ? "italic" : "normal") +
                         ";font-weight:" + (LowerCase(item.Attr("FW")) == u"bold" ? "bold" : "normal") +
                         ";text-decoration:" + (deco.empty() ? std::string("none") : deco.substr(1)) + "\">" +
                         Html(item.text) + "</div>\n");
        } else if (type == u"graphic") {
          long long sp = 0;
          if (!QRXInteger(StringToUtf8(item.Attr("SP")), sp)) continue;
          const Integer W = std::max(1, QRXDevice(Num(item, "Width") * ppm));
          const Integer H = std::max(1, QRXDevice(Num(item, "Height") * ppm));
          // At least one pixel, or a 0.1 mm line (0.38 pixels) would round to nothing.
          const Integer t = std::max(1, QRXDevice(Num(item, "LW") * ppm));
          const std::string line = Css(Color(item, "Color", clBlack)), fill = Css(Color(item, "BC", clWhite));
          const String ft = LowerCase(item.Attr("FT"));
          std::string style;
          if (sp == 0 || sp == 1 || sp == 6) {
            style =
                "width:" + std::to_string(W) + "px;height:" + std::to_string(H) + "px;box-sizing:border-box;";
            // "out" leaves out the filling and "fill" the border; any other value gives both.
            if (ft != u"out") style += "background-color:" + fill + ";";
            if (ft != u"fill") style += "border:" + std::to_string(t) + "px solid " + line + ";";
            if (sp == 1) style += "border-radius:50%;";
            if (sp == 6) style += "border-radius:" + std::to_string(std::min(W, H) / 4) + "px;";
          } else if (sp == 2) {
            // This "top" follows the one in pos, and the later CSS declaration wins, so the line
            // lies at half the height of its box.
            style = "top:" + std::to_string(T + H / 2) + "px;width:" + std::to_string(W) +
                    "px;height:0;border-top:" + std::to_string(t) + "px solid " + line + ";";
          } else if (sp == 3) {
            // Replaces the "left" from pos in the same way, to centre the upright line.
            style = "left:" + std::to_string(L + W / 2) + "px;width:0;height:" + std::to_string(H) +
                    "px;border-left:" + std::to_string(t) + "px solid " + line + ";";
          } else if (sp == 4 || sp == 5) {
            const std::string b = std::to_string(t) + "px solid " + line + ";";
            style = "width:" + std::to_string(W) + "px;height:" + std::to_string(H) +
                    "px;box-sizing:border-box;" +
                    (sp == 4 ? "border-top:" + b + "border-bottom:" + b
                             : "border-left:" + b + "border-right:" + b);
          } else {
            continue;  // diagonals have no box form
          }
          Write(out, "<div style=\"" + pos + style + "\"></div>\n");
        } else if (type == u"image") {
          TMemoryStream data;
          if (!QRXImageBytes(StringToUtf8(item.Attr("Cmp")), StringToUtf8(item.text), data)) continue;
          TBitmap picture;
          try {
            picture.LoadFromStream(&data);
          } catch (const Exception&) {
            // Undecodable pictures are passed over before a file number is taken.
            continue;
          }
          if (picture.GetEmpty()) continue;
          // Width counts picture pixels and XS is millimetres per pixel: 200 pixels at 0.1 make 20
          // mm, or 76 screen pixels.
          const double xs = Num(item, "XS", 25.4 / 96), ys = Num(item, "YS", 25.4 / 96);
          const Integer W = std::max(1, QRXDevice(Num(item, "Width") * xs * ppm));
          const Integer H = std::max(1, QRXDevice(Num(item, "Height") * ys * ppm));
          TBitmap sized;
          // The stored picture is limited to 10000 pixels a side; the img tag keeps W and H, so
          // the browser stretches it back to size.
          sized.SetSize(std::min(W, 10000), std::min(H, 10000));
          sized.GetCanvas()->StretchDraw(TRect(0, 0, sized.GetWidth(), sized.GetHeight()), &picture);
          TJPEGImage jpeg;
          jpeg.Assign(&sized);
          const String name = imagePrefix + u"Image" + IntToStr(nextImage++) + u".jpg";
          jpeg.SaveToFile(IncludeTrailingPathDelimiter(imageFolder) + name);
          // The link holds the bare file name, so the page has to lie in imageFolder for its
          // pictures to be found.
          Write(out, "<div style=\"" + pos + "\"><img src=\"" + Html(name) + "\" width=\"" +
                         std::to_string(W) + "\" height=\"" + std::to_string(H) + "\" alt=\"\"></div>\n");
        }
      }
    }
    Write(out, "</div>\n");
  }
  Write(out, "</body>\n</html>\n");
}

// The PDF is built in memory first, so an exception during conversion leaves an existing file
// untouched.
void TQRXDocument::SaveAsPDFFile(const String& pdffile) {
  TMemoryStream pdf;
  SaveAsPDFStream(&pdf);
  TFileStream out(pdffile, fmCreate);
  out.WriteBuffer(pdf.GetMemory(), static_cast<Integer>(pdf.GetSize()));
}

void TQRXDocument::SaveAsPDFStream(TStream* pdfstream) {
  if (!loaded_) return;
  // The filter takes tenths of a millimetre; each page of the document is a page of the PDF.
  TQRPDFDocumentFilter filter(u"");
  TFont base;
  // Page size in the filter's units: 210 by 297 mm becomes 2100 by 2970.
  filter.Start(QRXDevice(pagewidth_ * 10), QRXDevice(pageheight_ * 10), &base);
  for (Integer p = 0; p < pagecount_; ++p) {
    filter.NewPage();
    const std::vector<TItem> items = PageItems(p);
    for (const TItem& item : items) {
      // With texts alone drawn there is no layering to respect, so document order will do.
      if (LowerCase(item.Attr("Type")) != u"text" || item.text.empty()) continue;
      TFont font;
      font.SetName(Trim(item.Attr("Font")));
      font.SetSize(std::clamp(QRXDevice(Num(item, "Height", 12)), 1, 1000));
      font.SetColor(Color(item, "Color", clBlack));
      TFontStyles style;
      const String dec = LowerCase(item.Attr("Dec"));
      if (LowerCase(item.Attr("FW")) == u"bold") style.Include(fsBold);
      if (dec.find(u"italic") != String::npos) style.Include(fsItalic);
      font.SetStyle(style);
      filter.TextOut(Num(item, "X") * 10, Num(item, "Y") * 10, &font, clWhite, taLeftJustify, item.text);
    }
    filter.EndPage();
  }
  // Finish has to come before the stream is fetched, and the bytes are copied out before the
  // filter goes out of scope.
  filter.Finish();
  TMemoryStream* result = filter.GetStream();
  if (result && result->GetSize() > 0)
    pdfstream->WriteBuffer(result->GetMemory(), static_cast<Integer>(result->GetSize()));
}
