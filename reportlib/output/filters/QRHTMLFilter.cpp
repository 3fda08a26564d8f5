// HTML export filter: positions in CSS pixels (96 to the inch) from the report's tenths of a
// millimetre, the page's declared charset matching the bytes written, pictures beside the page.
#include "reportlib/output/filters/QRHTMLFilter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/classes/Encoding.h"
#include "platform/controls/Forms.h"
#include "platform/graphics/GraphicsApp.h"
#include "platform/graphics/Images.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "reportlib/output/QRError.h"
#include "reportlib/output/QRPrinter.h"

namespace {

// Turns a report's texts, shapes, pictures and web controls into absolutely positioned HTML. Start
// opens the document, NewPage and EndPage bracket a page, and Finish writes what is left; most
// drawing methods open a page themselves when none is open. In a single document the pages lie
// below one another, shifted by PageOffset. With MultiPage each finished page is held until the
// next one begins or Finish runs, because its links depend on whether it is the last. The settings
// are shared by the filters, not kept per document.
constexpr double kPxPerTenthMm = 96 / 254.0;

String Px(double v) { return IntToStr(static_cast<long long>(std::lround(v))); }

String ColorToHex(TColor color) {
  // ColorToRGB turns system colours into real ones. Red sits in the lowest byte, so going through
  // the shifts upwards writes red, green, blue: 0x0000FF becomes "#ff0000".
  const TColorRef c = ColorToRGB(color);
  static const char16_t digits[] = u"0123456789abcdef";
  String s = u"#";
  for (int shift : {0, 8, 16}) {
    const unsigned b = (c >> shift) & 0xFF;
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// Replaces each listed character by its entity.
String Escape(const String& text, std::initializer_list<std::pair<Char, const Char*>> entities) {
  String s;
  // One pass over the source characters, so the ampersand of an inserted entity is not escaped a
  // second time.
  for (Char c : text) {
    auto entity = std::find_if(entities.begin(), entities.end(), [c](const auto& e) { return e.first == c; });
    if (entity == entities.end())
      s += c;
    else
      s += entity->second;
  }
  return s;
}

String EscapeText(const String& text) {
  return Escape(text,
                {{u'&', u"&amp;"}, {u'<', u"&lt;"}, {u'>', u"&gt;"}, {u'£', u"&pound;"}, {u' ', u"&nbsp;"}});
}

// For values between double quotes, where a bare ">" does no harm; an apostrophe is left alone, so
// the result does not suit a single-quoted attribute.
String EscapeAttribute(const String& text) {
  return Escape(text, {{u'&', u"&amp;"}, {u'<', u"&lt;"}, {u'"', u"&quot;"}});
}

// The control of the report's bands that a placeholder "%!" + name + "!%" stands for.
const IQRExportHTMLText* PlaceholderControl(TComponent* report, const String& text) {
  // Five characters are two markers and a name of at least one: "%!A!%" names the control A. The
  // length check also keeps the two markers from overlapping.
  if (text.size() < 5 || text.compare(0, 2, u"%!") != 0 || text.compare(text.size() - 2, 2, u"!%") != 0)
    return nullptr;
  const String name = text.substr(2, text.size() - 4);
  auto* parent = dynamic_cast<TWinControl*>(report);
  if (!parent) return nullptr;
  // Looks exactly two levels down, at the controls lying directly on a band, and ignores case. A
  // control of that name that offers no HTML text is passed over and the search goes on.
  for (Integer i = 0; i < parent->GetControlCount(); ++i) {
    auto* band = dynamic_cast<TWinControl*>(parent->GetControl(i));
    if (!band) continue;
    for (Integer j = 0; j < band->GetControlCount(); ++j) {
      TControl* c = band->GetControl(j);
      if (!SameText(c->GetName(), name)) continue;
      if (const auto* source = dynamic_cast<const IQRExportHTMLText*>(c)) return source;
    }
  }
  return nullptr;
}

const TEncoding* EncodingOf(TTextEncoding e) {
  // These cases pair with those of CharsetOf. An encoding added to one switch only would fall to
  // UTF-8 in the other, and the page would declare something else than it holds.
  switch (e) {
    case AnsiEncoding:
      return TEncoding::ANSI();
    case BigEndianUnicodeEncoding:
      return TEncoding::BigEndianUnicode();
    case UnicodeEncoding:
      return TEncoding::Unicode();
    default:
      return TEncoding::UTF8();  // ASCII and UTF-7 are subsets the page can declare as UTF-8
  }
}

String CharsetOf(TTextEncoding e) {
  switch (e) {
    case AnsiEncoding:
      return u"windows-1251";
    case BigEndianUnicodeEncoding:
      return u"utf-16be";
    case UnicodeEncoding:
      return u"utf-16le";
    default:
      return u"utf-8";
  }
}

String Base64(const TBytes& bytes) {
  static const char16_t table[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  String s;
  // Three bytes make 24 bits and four characters; bytes missing at the end count as zero and show
  // as "=". The single byte 0x4D gives 0x4D0000, so the indexes 19 and 16, and the result "TQ==".
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const unsigned v = (bytes[i] << 16) | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                       (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    s += table[(v >> 18) & 63];
    s += table[(v >> 12) & 63];
    s += i + 1 < bytes.size() ? table[(v >> 6) & 63] : u'=';
    s += i + 2 < bytes.size() ? table[v & 63] : u'=';
  }
  return s;
}

}  // namespace

// Escapes both kinds of quote, so unlike EscapeText the result also fits inside an attribute,
// whichever quote encloses it.
String HtmlText(const String& text) {
  return Escape(text,
                {{u'&', u"&amp;"}, {u'<', u"&lt;"}, {u'>', u"&gt;"}, {u'"', u"&quot;"}, {u'\'', u"&#39;"}});
}

void TQRGAbstractExportFilter::Start(Integer PaperWidth, Integer PaperHeight, TFont* Font) {
  font_ = std::make_unique<TFont>();
  if (Font) font_->Assign(Font);
  // A point is 25.4 / 72 mm, or 3.5278 tenths of a millimetre, so a 10-point font gives 35.28 and
  // a page 2970 long holds 84 lines. A font size of zero gives no lines instead of a division by
  // zero.
  charWidth_ = charHeight_ = font_->GetSize() * 3.5277777777777777778L;
  paperWidth_ = PaperWidth;
  paperHeight_ = PaperHeight;
  lineCount_ = charHeight_ > 0
                   ? static_cast<Integer>(std::lround(static_cast<double>(paperHeight_ / charHeight_)))
                   : 0;
  pageProcessed_ = false;
  TQRExportFilter::Start(PaperWidth, PaperHeight, Font);
}

THTMLFilterSettings& TQRGHTMLDocumentFilter::Settings() {
  static THTMLFilterSettings settings;
  return settings;
}

TQRGHTMLDocumentFilter::TQRGHTMLDocumentFilter(const String& filename) : TQRGAbstractExportFilter(filename) {
  // While the library is only probing, the filter made must leave the shared settings as the user
  // set them.
  if (TQRExportFilterLibrary::Probing()) return;
  THTMLFilterSettings& s = Settings();
  THTMLFilterSettings fresh;
  // Creating a filter puts the shared settings back to their defaults except for these two.
  // Anything else, such as MultiPage or PictureDir, has to be set after the filter is created.
  fresh.TextEncoding = s.TextEncoding;
  fresh.FirstLastLinks = s.FirstLastLinks;
  s = fresh;
}

TQRGHTMLDocumentFilter::~TQRGHTMLDocumentFilter() = default;

void TQRGHTMLDocumentFilter::SetHTMLBody(TColor BodyCol, const String& BGPic, const String& BExtra) {
  bodyColor_ = BodyCol;
  backgroundPic_ = BGPic;
  extraBody_ = BExtra;
}

String TQRGHTMLDocumentFilter::PageFileName(Integer n) const {
  // The base name stops at the first dot of the file's own name; dots of the folders stay.
  const String& name = GetFilename();
  const size_t slash = name.find_last_of(u"/\\");
  const size_t start = slash == String::npos ? 0 : slash + 1;
  // For page 2, "out.d/rep.v1.html" becomes "out.d/rep2.html": the search starts after the last
  // slash, so the dot in "out.d" is not met.
  const size_t dot = name.find(u'.', start);
  return (dot == String::npos ? name : name.substr(0, dot)) + IntToStr(n) + u".html";
}

String TQRGHTMLDocumentFilter::PictureFolder() const {
  const String dir = Trim(Settings().PictureDir);
  const String beside = ExtractFilePath(GetFilename());
  if (dir.empty()) return beside;
  // A relative folder is taken from the document's own: "pics" beside "/out/rep.html" gives
  // "/out/pics/". The result ends in a slash so that a file name can be appended; it is empty only
  // when neither the setting nor the document has a folder.
  String folder = dir.front() == u'/' ? dir : beside + dir;
  if (folder.back() != u'/') folder += u'/';
  return folder;
}

double TQRGHTMLDocumentFilter::PageOffset() const {
  if (Settings().MultiPage) return 0;
  // Rounded after the multiplication, so the rounding error does not grow from page to page: a
  // paper length of 2970 puts page 2 at 1123 and page 3 at 2245. Page files each start at zero.
  return std::round(static_cast<double>(paperHeight_) * kPxPerTenthMm * (pageNumber_ - 1));
}

// The printer's device pixels (its unprintable margins left out) to CSS pixels of the whole paper.
double TQRGHTMLDocumentFilter::DevToPxX(Extended v) const {
  TQRPrinter* printer = GetOriginalQRPrinter();
  // Without a printer the value is taken as screen pixels and only rescaled: 240 at 120 dpi
  // becomes 192.
  if (!printer) return static_cast<double>(v) * 96 / ScreenDpi();
  return (static_cast<double>(v / printer->GetXFactor()) + printer->GetLeftWaste()) * kPxPerTenthMm;
}

double TQRGHTMLDocumentFilter::DevToPxY(Extended v) const {
  TQRPrinter* printer = GetOriginalQRPrinter();
  if (!printer) return static_cast<double>(v) * 96 / ScreenDpi();
  return (static_cast<double>(v / printer->GetYFactor()) + printer->GetTopWaste()) * kPxPerTenthMm;
}

String TQRGHTMLDocumentFilter::BodyAttributes() const {
  String s = u" bgcolor=\"" + ColorToHex(bodyColor_) + u"\" ";
  if (!Trim(backgroundPic_).empty()) s += u" background=\"" + EscapeAttribute(backgroundPic_) + u"\"";
  // Goes in unescaped, so it must already be finished attribute markup.
  if (!Trim(extraBody_).empty()) s += u" " + extraBody_;
  return s;
}

void TQRGHTMLDocumentFilter::AppendHead(const String& title) {
  Add(u"<!DOCTYPE html>");
  Add(u"<html>");
  Add(u"<head>");
  Add(u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" +
      CharsetOf(Settings().TextEncoding) + u"\">");
  Add(u"<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">");
  Add(u" <title>" + EscapeText(title) + u"</title>");
  // InsertWebCode later looks among these lines for the closing script and style tags, so they
  // have to stand on lines of their own.
  if (scriptMode_)
    for (const String& line : QRWebHeadLines(HeadNeeds())) Add(line);
  Add(u"</head>");
  Add(u"<body " + BodyAttributes() + (scriptMode_ ? u" onload=\"formLoaded()\">" : u">"));
}

// Has to come before the head is written, which is in Start for a single document and in NewPage
// for page files. The owner set here is also where HeadNeeds and the text placeholders look for
// controls.
void TQRGHTMLDocumentFilter::EnableJavascript(TComponent* report) {
  scriptMode_ = true;
  if (report) SetOwner(report);
}

// Every band's web controls count, not the first band's only.
unsigned TQRGHTMLDocumentFilter::HeadNeeds() const {
  unsigned needs = 0;
  auto* report = dynamic_cast<TWinControl*>(GetOwner());
  if (!report) return needs;
  for (Integer i = 0; i < report->GetControlCount(); ++i) {
    auto* band = dynamic_cast<TWinControl*>(report->GetControl(i));
    if (!band) continue;
    for (Integer j = 0; j < band->GetControlCount(); ++j)
      if (const auto* web = dynamic_cast<const IQRWebControl*>(band->GetControl(j)))
        needs |= web->WebHeadNeeds();
  }
  return needs;
}

void TQRGHTMLDocumentFilter::AcceptControl(Extended Xoff, Extended Yoff, TControl* GControl) {
  auto* web = dynamic_cast<IQRWebControl*>(GControl);
  if (!web) return;
  // The page is opened before the position is worked out, because opening it may run Start, which
  // sets the paper height and page number that PageOffset uses.
  if (!pageOpen_) NewPage();
  const double x = std::trunc(DevToPxX(Xoff)), y = PageOffset() + std::round(DevToPxY(Yoff));
  web->WriteWeb(*this, x, y);
}

void TQRGHTMLDocumentFilter::AddMarkup(const String& line) {
  if (!pageOpen_) NewPage();
  Add(line);
}

// Compares the whole statement. The list is emptied by InsertWebCode, so with page files the
// answer covers the current page only.
bool TQRGHTMLDocumentFilter::HasLoad(const String& statement) const {
  return std::find(loads_.begin(), loads_.end(), statement) != loads_.end();
}

void TQRGHTMLDocumentFilter::InsertWebCode(std::vector<String>& lines) {
  if (!scriptMode_) return;
  std::vector<String> code = scripts_;
  code.push_back(u"function formLoaded(){");
  // Splitters are closed first, then the load statements run in the order they were added.
  for (const String& name : splittersToClose_) code.push_back(u"   " + name + u"Click();");
  for (const String& statement : loads_) code.push_back(u"   " + statement);
  code.push_back(u"}");
  auto script = std::find(lines.begin(), lines.end(), String(u"</script>"));
  if (script != lines.end()) lines.insert(script, code.begin(), code.end());
  // Searched only now, because inserting the script lines invalidates iterators found earlier.
  // Styles go in before the closing tag, and nothing is inserted when the tag is not there.
  auto style = std::find(lines.begin(), lines.end(), String(u"</style>"));
  if (style != lines.end()) lines.insert(style, styles_.begin(), styles_.end());
  // Emptied so that the next page file or document does not repeat this one's code.
  scripts_.clear();
  styles_.clear();
  loads_.clear();
  splittersToClose_.clear();
  once_.clear();
}

void TQRGHTMLDocumentFilter::Start(Integer PaperWidth, Integer PaperHeight, TFont* Font) {
  if (started_) return;  // a concatenated report continues the document
  if (written_) {
    // Another document: its pages are numbered and placed from the first again.
    pageNumber_ = 1;
    firstPage_ = true;
    written_ = false;
  }
  doneHintBox_ = false;
  TQRGAbstractExportFilter::Start(PaperWidth, PaperHeight, Font);
  started_ = true;
  // Without a file name the finished bytes go to this memory stream, which SaveLines writes to.
  if (GetFilename().empty()) stream_ = std::make_unique<TMemoryStream>();
  if (!Settings().MultiPage) AppendHead(ExtractFileName(GetFilename()));
}

void TQRGHTMLDocumentFilter::NewPage() {
  // Output that arrives before Start gets an A4 page, 2100 by 2970 tenths of a millimetre, and the
  // default font.
  if (!started_) Start(2100, 2970, nullptr);
  // A page still open is closed first, so NewPage may follow NewPage without an EndPage between
  // them.
  if (pageOpen_) EndPage();
  pageOpen_ = true;
  pageMaxY_ = 0;
  if (!Settings().MultiPage) {
    Add(u"<a name=\"page" + IntToStr(pageNumber_) + u"\" id=\"page" + IntToStr(pageNumber_) +
        u"\" class=\"pagemarker\" style=\"position:absolute;left:0px;top:" + Px(PageOffset()) +
        u"px;\"></a>");
    firstPage_ = false;
    return;
  }
  firstPage_ = false;
  // A new page proves that the held one is not the last, so its "Next page" link can be written.
  // The zero says that the final page number is not known yet.
  if (heldPage_) WritePageFile(std::move(*heldPage_), false, 0);
  // A moved-from optional still counts as filled, so without the reset Finish would write the page
  // again.
  heldPage_.reset();
  AppendHead(ExtractFileName(PageFileName(pageNumber_)));
}

void TQRGHTMLDocumentFilter::TextOutRec(const TExportInfoRec& r) {
  // Set before the call because TextOut takes the element's ID from this variable, not from a
  // parameter.
  QRCurrentControlName = r.ControlName;
  TextOut(r.Xpos, r.Ypos, r.Font, r.BGColor, r.Alignment, r.Text);
}

void TQRGHTMLDocumentFilter::TextOut(Extended X, Extended Y, TFont* Font, TColor, TAlignment Alignment,
                                     const String& Text) {
  if (!pageOpen_) NewPage();
  TFont* font = Font ? Font : font_.get();
  const double x = static_cast<double>(X) * kPxPerTenthMm;
  const double y = static_cast<double>(Y) * kPxPerTenthMm;
  // Measured from the top of the page, without PageOffset, since the link bar of a page file is
  // placed below the lowest item. A 10-point text counts as 13.33 pixels high.
  Track(y + font->GetSize() * 96 / 72.0);
  // The browser aligns the text on its own measure, so right and centred texts end where the
  // report puts them whatever font it finds.
  String style = u"cursor:default;position:absolute;top:" + Px(PageOffset() + y) + u"px;left:" + Px(x) +
                 u"px;white-space:nowrap;font-family:" + EscapeAttribute(Trim(font->GetName())) +
                 u";font-size:" + IntToStr(font->GetSize()) + u"pt;";
  if (Alignment == taRightJustify) style += u"transform:translateX(-100%);";
  if (Alignment == taCenter) style += u"transform:translateX(-50%);";
  if (font->GetStyle().Contains(fsItalic)) style += u"font-style:italic;";
  if (font->GetStyle().Contains(fsBold)) style += u"font-weight:bold;";
  // Black is what the browser uses anyway, so it is left out to keep the style short.
  if ((ColorToRGB(font->GetColor()) & 0xFFFFFF) != 0)
    style += u"color:" + ColorToHex(font->GetColor()) + u";";
  String content = EscapeText(Text);
  // A placeholder is replaced by its control's caption. A name label becomes the target that a
  // name jump with the same text points to, and other link types leave the caption plain.
  if (const IQRExportHTMLText* source = PlaceholderControl(GetOwner(), Text)) {
    content = EscapeText(source->GetHTMLCaption());
    const String link = EscapeAttribute(source->GetHTMLLinkText());
    switch (source->GetHTMLLinkType()) {
      case ldHTTPJump:
        content = u"<a href=\"" + link + u"\">" + content + u"</a>";
        break;
      case ldNameJump:
        content = u"<a href=\"#" + link + u"\">" + content + u"</a>";
        break;
      case ldNameLabel:
        content = u"<a name=\"" + link + u"\"></a>" + content;
        break;
    }
  }
  // In script mode the splitters and drop-down panels move the report's texts with the controls, and
  // the page that hosts the document hears of clicks and of the mouse over a text, when it listens.
  String events;
  if (scriptMode_) {
    const String id = JsString(QRCurrentControlName);
    // The string opens with the quote that ends the name attribute and loses its own last quote
    // below, because the line that joins the pieces supplies that one. Changing either end alone
    // breaks the tag.
    events = u"\" class=\"qrcontrol\"";
    for (const char16_t* handler : {u"Click", u"MouseEnter", u"MouseLeave"})
      events += u" on" + LowerCase(handler) + u"=\"if(window.elem" + handler + u")elem" + handler + u"(" +
                id + u")\"";
    events.pop_back();
  }
  Add(u"<div ID=\"" + EscapeAttribute(QRCurrentControlName) + u"\" name=\"" +
      EscapeAttribute(QRCurrentBandName) + events + u"\" style=\"" + style + u"\">");
  Add(content);
  Add(u"</DIV>");
}

void TQRGHTMLDocumentFilter::AcceptShape(Extended Xoff, Extended Yoff, const TQRExportShape& shape) {
  if (!pageOpen_) NewPage();
  const double x = DevToPxX(Xoff), top = PageOffset() + DevToPxY(Yoff) - shape.VertAdjust;
  const double w = shape.Width * 96 / ScreenDpi(), h = shape.Height * 96 / ScreenDpi();
  // At least one pixel, so that a thin pen does not round away to nothing.
  const double pen = std::max(1.0, shape.PenWidth * 96 / ScreenDpi());
  const String pc = ColorToHex(shape.PenColor);
  const String head = u"<DIV name=\"" + EscapeAttribute(QRCurrentBandName) + u"\" style=\"position:absolute;";
  auto box = [&](double l, double t, double bw, double bh, const String& extra) {
    Add(head + u"left:" + Px(l) + u"px;top:" + Px(t) + u"px;width:" + Px(bw) + u"px;height:" + Px(bh) +
        u"px;" + extra + u"\"></DIV>");
  };
  const bool visiblePen = shape.PenStyle != psClear;
  switch (shape.Shape) {
    case qesHorLine:
    case qesHRule:
      // The line is centred in the shape's height: with a height of 10 and a pen of 2 it starts 4
      // pixels below the top.
      box(x, top + h / 2 - pen / 2, w, pen, u"background-color:" + pc + u";");
      break;
    case qesVertLine:
      box(x + w / 2 - pen / 2, top, pen, h, u"background-color:" + pc + u";");
      break;
    case qesRectangle:
    case qesRoundRect: {
      // With border-box the border lies inside the given width and height, so a thick pen does not
      // make the shape larger.
      String extra = u"box-sizing:border-box;";
      if (shape.BrushStyle != bsClear) extra += u"background-color:" + ColorToHex(shape.BrushColor) + u";";
      if (visiblePen) extra += u"border:" + Px(pen) + u"px solid " + pc + u";";
      box(x, top, w, h, extra);
      break;
    }
    case qesTopAndBottom:
      box(x, top, w, h,
          u"box-sizing:border-box;border-top:" + Px(pen) + u"px solid " + pc + u";border-bottom:" + Px(pen) +
              u"px solid " + pc + u";");
      break;
    case qesRightAndLeft:
      box(x, top, w, h,
          u"box-sizing:border-box;border-left:" + Px(pen) + u"px solid " + pc + u";border-right:" + Px(pen) +
              u"px solid " + pc + u";");
      break;
    default:
      return;  // circles and diagonals have no markup
  }
  // The offset is taken off again because Track expects page-relative bottoms; shapes without
  // markup returned earlier and do not lengthen the page.
  Track(top - PageOffset() + h);
}

void TQRGHTMLDocumentFilter::AcceptPicture(Extended Xoff, Extended Yoff, const TQRExportPicture& picture) {
  if (!pageOpen_) NewPage();
  if (!picture.Graphic || picture.Graphic->GetEmpty()) return;
  const Integer w = picture.Width, h = picture.Height;
  if (w <= 0 || h <= 0) return;
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(w, h);
  // JPEG has no transparency, so transparent parts and any area the picture does not cover come
  // out white.
  bitmap.GetCanvas()->GetBrush()->SetColor(clWhite);
  bitmap.GetCanvas()->FillRect(TRect(0, 0, w, h));
  if (picture.Stretch)
    bitmap.GetCanvas()->StretchDraw(TRect(0, 0, w, h), picture.Graphic);
  else
    bitmap.GetCanvas()->Draw(0, 0, picture.Graphic);
  TJPEGImage jpeg;
  jpeg.Assign(&bitmap);
  TMemoryStream bytes;
  jpeg.SaveToStream(&bytes);

  // One file per picture: a name met again gets a number.
  const String name = Trim(picture.Name).empty() ? String(u"picture") : Trim(picture.Name);
  // The counter is read before it goes up: the first "Logo" is saved as "Logo.jpg", the next as
  // "Logo1.jpg", then "Logo2.jpg".
  const Integer seen = pictureNames_[name]++;
  const String file = name + (seen ? IntToStr(seen) : String()) + u".jpg";
  String src;
  if (GetFilename().empty() && Trim(Settings().PictureDir).empty()) {
    // A document without a file has no folder: the picture travels inside it.
    const Byte* data = static_cast<const Byte*>(bytes.GetMemory());
    src = u"data:image/jpeg;base64," + Base64(TBytes(data, data + bytes.GetSize()));
  } else {
    const String folder = PictureFolder();
    if (!folder.empty()) std::filesystem::create_directories(StringToUtf8(folder));
    bytes.SaveToFile(folder + file);
    const String dir = Trim(Settings().PictureDir);
    // The address keeps the folder as it was set, relative to the document: with "pics" the page
    // refers to "pics/Logo.jpg" while the file is saved under the document's own folder.
    src = dir.empty() ? file : (dir.back() == u'/' ? dir : dir + u"/") + file;
  }
  const double x = DevToPxX(Xoff), top = PageOffset() + DevToPxY(Yoff);
  const double cw = w * 96 / ScreenDpi(), ch = h * 96 / ScreenDpi();
  Add(u"<DIV ID=\"" + EscapeAttribute(name) + u"\" data-cont=\"TQRImage\" name=\"" +
      EscapeAttribute(QRCurrentBandName) + u"\" style=\"position:absolute;left:" + Px(x) + u"px;top:" +
      Px(top) + u"px;width:" + Px(cw) + u"px;height:" + Px(ch) + u"px\"><img src=\"" + EscapeAttribute(src) +
      u"\" width=\"" + Px(cw) + u"\" height=\"" + Px(ch) + u"\" alt=\"" + EscapeAttribute(name) +
      u"\"></DIV>");
  Track(top - PageOffset() + ch);
}

// yp is in CSS pixels from the top of the page. On page 2 of a single A4 document, 100 replaces
// the marker with 1223. No page is opened here, so one should be open already.
void TQRGHTMLDocumentFilter::acceptHTMLTag(const String& anstr, Integer yp) {
  Add(StringReplace(anstr, u"!xx!", Px(yp + PageOffset()), {rfReplaceAll}));
}

void TQRGHTMLDocumentFilter::acceptImageURL(const String& name, const String& url, Integer xp, Integer yp,
                                            Integer width, Integer height) {
  // Position and size are already CSS pixels and are not converted; the picture is only referred
  // to, and no file is written.
  if (!pageOpen_) NewPage();
  Add(u"<div id=\"" + EscapeAttribute(name) + u"\" style=\"cursor:default;position:absolute;top:" +
      Px(yp + PageOffset()) + u"px;left:" + IntToStr(xp) + u"px;\"><img src=\"" + EscapeAttribute(url) +
      u"\" width=\"" + IntToStr(width) + u"\" height=\"" + IntToStr(height) + u"\" alt=\"" +
      EscapeAttribute(name) + u"\"></div>");
  Track(yp + height);
}

void TQRGHTMLDocumentFilter::EndPage() {
  if (!pageOpen_) return;
  pageOpen_ = false;
  TQRGAbstractExportFilter::EndPage();
  if (Settings().MultiPage) {
    // Each page file carries its own controls' scripts and load statements only.
    InsertWebCode(lines_);
    // Held rather than written, since only the next NewPage or Finish shows whether it is the
    // last. The page number is stored before it goes up below.
    heldPage_ = THeldPage{pageNumber_, std::move(lines_), pageMaxY_};
    lines_.clear();
  }
  ++pageNumber_;
}

String TQRGHTMLDocumentFilter::HintBox() {
  doneHintBox_ = true;
  return u"<DIV ID=\"hintbox\" data-cont=\"TQRWebLabel\" class=\"qrcontrol\" "
         u"style=\"overflow:hidden;visibility:hidden;"
         u"cursor:default;position:absolute;top:28px;left:13px;width:120px;height:40px;text-align:left;font-"
         u"family:"
         u"Arial;font-size:12pt;font-weight:normal;color:#808080;background-color:#FFFFD1;border-style:solid;"
         u"border-color:#808080;border-width:1px;\">Hint</DIV>";
}

// The hint box (once per document) and the closing tags.
void TQRGHTMLDocumentFilter::AppendPageEnd(std::vector<String>& lines) {
  // Every page file of a scripted export has its own hint box for its controls' hints.
  // Only scripts show hints; a plain page loaded into a web form's frame must not bring a second box.
  if (scriptMode_ && (!doneHintBox_ || Settings().MultiPage)) lines.push_back(HintBox());
  lines.push_back(u"</body>");
  lines.push_back(u"</html>");
}

void TQRGHTMLDocumentFilter::WritePageFile(THeldPage page, bool lastPage, Integer finalPage) {
  const THTMLFilterSettings& s = Settings();
  if (s.FinalPage > 0) finalPage = s.FinalPage;
  // The "Last page" link of page 1 needs a number not known yet, so page 1 is set aside. With five
  // pages, pages 2 to 4 are written as their successors begin, Finish writes page 5 and then page
  // 1 with its link to 5. A FinalPage given in the settings makes the wait unnecessary.
  if (page.number == 1 && !lastPage && s.PageLinks && s.FirstLastLinks && finalPage == 0) {
    firstPage1_ = std::move(page);
    return;
  }
  std::vector<String>& lines = page.lines;
  const Integer number = page.number;
  if (s.PageLinks) {
    const String gap = u"&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";
    auto link = [&](Integer target, const Char* caption) {
      return u"<a href=\"" + EscapeAttribute(ExtractFileName(PageFileName(target))) + u"\">" + caption +
             u"</a>";
    };
    // The bar sits 30 pixels below the lowest item tracked on this page.
    String bar = u"<div style=\"position:absolute;top:" + Px(page.maxY + 30) + u"px;left:10mm;font-family:" +
                 EscapeAttribute(s.LinkFontName) + u";font-size:" + IntToStr(s.LinkFontSize) +
                 u"pt;text-decoration:none;text-align:left;\">";
    if (s.FirstLastLinks && lastPage && number > 1) bar += link(1, u"First page") + gap;
    if (number > 1) bar += link(number - 1, u"Previous page") + gap;
    if (!lastPage) bar += link(number + 1, u"Next page");
    if (s.FirstLastLinks && number == 1 && !lastPage) bar += gap + link(finalPage, u"Last page");
    lines.push_back(bar + u"<br><br></div>");
  }
  AppendPageEnd(lines);
  SaveLines(PageFileName(number), lines);
}

void TQRGHTMLDocumentFilter::SaveLines(const String& fileName, const std::vector<String>& lines) {
  const TEncoding* encoding = EncodingOf(Settings().TextEncoding);
  String text;
  for (const String& l : lines) text += l + u"\r\n";
  // The encoding's byte order mark, where it has one, must come before the text, so the body is
  // appended to it.
  TBytes bytes = encoding->GetPreamble();
  const TBytes body = encoding->GetBytes(text);
  bytes.insert(bytes.end(), body.begin(), body.end());
  if (fileName.empty()) {
    stream_->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
    return;
  }
  TFileStream file(fileName, fmCreate);
  file.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
}

void TQRGHTMLDocumentFilter::Finish() {
  const THTMLFilterSettings& s = Settings();
  // Finishing again keeps the document already written.
  if (!started_ && written_) return;
  if (pageOpen_) EndPage();
  // Leaves started_ set, so the next report's Start returns at once and its pages continue the
  // numbering. Nothing is saved until EndConcat.
  if (s.Concat) return;
  if (s.MultiPage) {
    // The held page is the last one, so its number is the page count that page 1 was waiting for.
    const Integer last = heldPage_ ? heldPage_->number : 0;
    if (heldPage_) WritePageFile(std::move(*heldPage_), true, last);
    heldPage_.reset();
    if (firstPage1_) WritePageFile(std::move(*firstPage1_), false, last);
    firstPage1_.reset();
  } else {
    AppendPageEnd(lines_);
    // Done after the last page, when the scripts, styles and load statements of the whole document
    // have been collected; they still go into the head at the top.
    InsertWebCode(lines_);
    SaveLines(GetFilename(), lines_);
    lines_.clear();
  }
  started_ = false;
  written_ = true;
  TQRGAbstractExportFilter::Finish();
}

void TQRGHTMLDocumentFilter::EndConcat() {
  // Cleared first, since Finish would otherwise return before saving. With MultiPage off the
  // joined reports are written as one document.
  Settings().Concat = false;
  Settings().MultiPage = false;
  Finish();
}
