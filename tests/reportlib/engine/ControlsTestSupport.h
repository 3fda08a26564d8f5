// Helpers of the graphic-control tests: a filter that records what it is handed, pictures made in
// memory in any format, and a page of the run drawn into a bitmap to look at its pixels.
#pragma once

#include <memory>
#include <vector>

#include "platform/classes/Streams.h"
#include "platform/graphics/Images.h"
#include "platform/graphics/Metafile.h"
#include "tests/reportlib/engine/ReportTestSupport.h"

// What a filter was handed: shapes, pictures (size in screen pixels, the graphic's own size) and
// texts.
struct TRecordedItem {
  enum { KShape, KPicture, KText } Kind = KShape;
  Extended X = 0, Y = 0;
  TQRExportShape ShapeRec;
  Integer Width = 0, Height = 0, GraphicWidth = 0, GraphicHeight = 0;
  String Name, Text;
};

class TRecordingFilter : public TQRExportFilter {
 public:
  TRecordingFilter() : TQRExportFilter(u"") {}
  void AcceptShape(Extended x, Extended y, const TQRExportShape& s) override {
    TRecordedItem i;
    i.X = x;
    i.Y = y;
    i.ShapeRec = s;
    i.Width = s.Width;
    i.Height = s.Height;
    i.Name = s.Name;
    Items.push_back(i);
  }
  void AcceptPicture(Extended x, Extended y, const TQRExportPicture& p) override {
    TRecordedItem i;
    i.Kind = TRecordedItem::KPicture;
    i.X = x;
    i.Y = y;
    i.Width = p.Width;
    i.Height = p.Height;
    i.GraphicWidth = p.Graphic ? p.Graphic->GetWidth() : 0;
    i.GraphicHeight = p.Graphic ? p.Graphic->GetHeight() : 0;
    i.Name = p.Name;
    Items.push_back(i);
  }
  void TextOut(Extended x, Extended y, TFont*, TColor, TAlignment, const String& text) override {
    TRecordedItem i;
    i.Kind = TRecordedItem::KText;
    i.X = x;
    i.Y = y;
    i.Text = text;
    Items.push_back(i);
  }
  void TextOutRec(const TExportInfoRec& r) override {
    TextOut(r.Xpos, r.Ypos, r.Font, r.BGColor, r.Alignment, r.Text);
  }
  std::vector<TRecordedItem> Of(const String& name) const {
    std::vector<TRecordedItem> out;
    for (const auto& i : Items)
      if (i.Name == name) out.push_back(i);
    return out;
  }
  std::vector<TRecordedItem> Items;
};

// A picture of w x h pixels: the left half red, the right half blue, in the given format.
inline std::unique_ptr<TGraphic> TwoColourPicture(Integer w, Integer h, const char* format = "BMP") {
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(w, h);
  bitmap.GetCanvas()->GetBrush()->SetColor(clRed);
  bitmap.GetCanvas()->FillRect(TRect(0, 0, w / 2, h));
  bitmap.GetCanvas()->GetBrush()->SetColor(clBlue);
  bitmap.GetCanvas()->FillRect(TRect(w / 2, 0, w, h));
  const std::string f = format;
  std::unique_ptr<TGraphic> g;
  if (f == "BMP")
    g = std::make_unique<TBitmap>();
  else if (f == "PNG")
    g = std::make_unique<TPngImage>();
  else
    g = std::make_unique<TJPEGImage>();
  g->Assign(&bitmap);
  return g;
}

// The file bytes of a graphic, as a blob field holds them.
inline TBytes GraphicBytes(TGraphic* g) {
  TMemoryStream s;
  g->SaveToStream(&s);
  const Byte* p = static_cast<const Byte*>(s.GetMemory());
  return TBytes(p, p + s.GetSize());
}

// A page drawn at its device size on white.
inline std::unique_ptr<TBitmap> RenderPage(TQRPrinter* printer, Integer page) {
  std::unique_ptr<TMetafile> mf = printer->GetPage(page);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(mf->GetWidth(), mf->GetHeight());
  bitmap->GetCanvas()->GetBrush()->SetColor(clWhite);
  bitmap->GetCanvas()->FillRect(TRect(0, 0, mf->GetWidth(), mf->GetHeight()));
  bitmap->GetCanvas()->Draw(0, 0, mf.get());
  return bitmap;
}

inline TColor PixelAt(TBitmap* b, Integer x, Integer y) {
  if (x < 0 || y < 0 || x >= b->GetWidth() || y >= b->GetHeight()) return clWhite;
  const Byte* row = static_cast<const Byte*>(b->GetScanLine(y));
  return RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
}

// Near a pure red, green or blue (pictures may come back from lossy formats).
inline bool Reddish(TColor c) { return GetRValue(c) > 180 && GetGValue(c) < 90 && GetBValue(c) < 90; }
inline bool Bluish(TColor c) { return GetBValue(c) > 180 && GetRValue(c) < 90 && GetGValue(c) < 90; }
inline bool NotWhite(TColor c) { return c != clWhite; }

// Whether a pixel of the kind lies within d pixels of (x, y).
template <class Pred>
bool NearPixel(TBitmap* b, Integer x, Integer y, Pred pred, Integer d = 1) {
  for (Integer dy = -d; dy <= d; ++dy)
    for (Integer dx = -d; dx <= d; ++dx)
      if (pred(PixelAt(b, x + dx, y + dy))) return true;
  return false;
}

// The bounding box of the pixels of a kind, empty when none.
template <class Pred>
TRect BoxOf(TBitmap* b, Pred pred) {
  TRect r(b->GetWidth(), b->GetHeight(), -1, -1);
  for (Integer y = 0; y < b->GetHeight(); ++y)
    for (Integer x = 0; x < b->GetWidth(); ++x)
      if (pred(PixelAt(b, x, y))) {
        r.Left = std::min(r.Left, x);
        r.Top = std::min(r.Top, y);
        r.Right = std::max(r.Right, x + 1);
        r.Bottom = std::max(r.Bottom, y + 1);
      }
  if (r.Right < 0) return TRect();
  return r;
}

class ControlsTest : public ReportTest {
 protected:
  // A title band of the given height at the top of page 1.
  TQRBand* Title(Extended heightMM) { return Band(rbTitle, heightMM); }
  template <class T>
  T* Put(TQRCustomBand* band, Extended leftMM, Extended topMM, Extended widthMM, Extended heightMM) {
    auto* c = new T(form_.get());
    c->SetName(u"G" + IntToStr(++controls_));
    c->SetParent(band);
    c->GetSize()->SetLeft(leftMM);
    c->GetSize()->SetTop(topMM);
    c->GetSize()->SetWidth(widthMM);
    c->GetSize()->SetHeight(heightMM);
    return c;
  }
  // The device box of a control on the first band of page 1 (the band at the top margin).
  TRect DeviceBoxOnTitle(TQRPrintable* c) {
    TQRPrinter* p = report_->GetQRPrinter();
    const Extended x = report_->GetPage()->GetRaw(4), y = report_->GetPage()->GetRaw(2);
    TQRPrintableSize* s = c->GetSize();
    return TRect(p->XPos(x + s->GetRaw(1)), p->YPos(y + s->GetRaw(2)),
                 p->XPos(x + s->GetRaw(1) + s->GetRaw(3)), p->YPos(y + s->GetRaw(2) + s->GetRaw(0)));
  }
};
