// Web controls: their settings and the checks of their setters, the design-time look, the printing
// hook that hands them to the HTML document, and the markup of the label family.
#include "reportlib/web/QRWebControls.h"

#include <cmath>

#include "platform/controls/Dialogs.h"
#include "platform/rtl/Strings.h"
#include "reportlib/engine/QRBands.h"
#include "reportlib/engine/RezavOze.h"
#include "reportlib/output/QRPrinter.h"

namespace {

// Control sizes are held in tenths of a millimetre and the page counts 96 pixels to the inch of
// 254 such tenths, about 0.378 pixels each: a control 1000 tenths wide comes to 378 pixels.
constexpr double kWebPxPerTenthMm = 96 / 254.0;

// Indexed by the numeric value of TWebCursors, so the words must stay in the enumeration's order:
// e_resize is 3 and gives "e-resize". A cursor added to one list needs its place in the other.
const char16_t* const kCursorWords[] = {u"default", u"auto",     u"crosshair", u"e-resize",    u"grab",
                                        u"help",    u"move",     u"n-resize",  u"ne-resize",   u"nw-resize",
                                        u"pointer", u"progress", u"s-resize",  u"se-resize",   u"sw-resize",
                                        u"text",    u"w-resize", u"wait",      u"not-allowed", u"no-drop"};
// In the order of TQRWebBorderStyles, which indexes it: b_solid is 4 and gives "solid".
const char16_t* const kBorderWords[] = {u"none",   u"hidden", u"dotted", u"dashed", u"solid",   u"double",
                                        u"groove", u"ridge",  u"inset",  u"outset", u"initial", u"inherit"};
// In the order of TQRWebBorderWidths.
const char16_t* const kWidthWords[] = {u"thin", u"medium", u"thick"};

// Rounds to a whole pixel, halves away from zero: 12.5 gives "13". Whole numbers also keep any
// decimal separator out of the style text.
String PxText(double v) { return IntToStr(static_cast<long long>(std::lround(v))); }

}  // namespace

// None of these three lookups checks its range: a value cast from a number outside the enumeration
// would read past the table.
String WebCursorWord(TWebCursors c) { return kCursorWords[static_cast<int>(c)]; }
String WebBorderStyleWord(TQRWebBorderStyles s) { return kBorderWords[static_cast<int>(s)]; }
String WebBorderWidthWord(TQRWebBorderWidths w) { return kWidthWords[static_cast<int>(w)]; }

// Takes exactly seven characters, with hex digits in either case. On false, color is left
// untouched, so a caller that passes an uninitialised colour may read it only after true.
// "#FF8000" collects rgb 0xFF8000; swapping the outer bytes gives the colour value 0x0080FF, red
// in the low byte.
bool WebColorToColor(const String& text, TColor& color) {
  // The length is tested first, so text[0] is not read from an empty text and the loop below stays
  // within the text.
  if (text.size() != 7 || text[0] != u'#') return false;
  unsigned rgb = 0;
  for (size_t i = 1; i < 7; ++i) {
    const Char c = text[i];
    unsigned d = 0;
    if (c >= u'0' && c <= u'9')
      d = c - u'0';
    else if (c >= u'a' && c <= u'f')
      d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
      d = c - u'A' + 10;
    else
      return false;
    // Each digit moves the earlier ones up four bits: F, F, 8 makes 0xFF8. Six digits fill 24
    // bits, so nothing overflows.
    rgb = rgb * 16 + d;
  }
  // The class library keeps red in the low byte.
  color = static_cast<TColor>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
  return true;
}

// The reverse of WebColorToColor, but always in lower case: "#FF8000" comes back as "#ff8000".
// ColorToRGB first turns a system colour into its actual red, green and blue.
String WebHex(TColor color) {
  const TColorRef c = ColorToRGB(color);
  static const char16_t digits[] = u"0123456789abcdef";
  String s = u"#";
  // Red lies in the low byte and comes first in the text, so the shifts run upwards: 0x0080FF
  // gives ff, 80, 00.
  for (int shift : {0, 8, 16}) {
    const unsigned b = (c >> shift) & 0xFF;
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// One comma anywhere makes the comma the only separator, and blanks inside a piece then stay: "a
// b, c" gives "a b" and "c", while "a b c" gives three names. Without commas only the blank
// character separates.
std::vector<String> SplitStringToList(const String& text) {
  const bool commas = Trim(text).find(u',') != String::npos;
  std::vector<String> out;
  String piece;
  // Ends the piece being collected. Empty pieces vanish here, so "A,,B" and "A,B," both give two
  // names.
  auto flush = [&] {
    const String t = Trim(piece);
    if (!t.empty()) out.push_back(t);
    piece.clear();
  };
  for (Char c : text) {
    if (commas ? c == u',' : c == u' ')
      flush();
    else
      piece += c;
  }
  // The last name has no separator behind it and would be lost without this call.
  flush();
  return out;
}

// Climbs exactly two parents, from the control to its band and from there to the report, then
// looks through the report's child 0, which need not be the control's own band. Names compare
// without regard to case and the first match wins. A missing parent, a report without children or
// a child 0 that is no window control gives null.
TControl* TQRWebPart::FindOnFirstBand(const String& name) const {
  TWinControl* band = self_->GetParent();
  TWinControl* report = band ? band->GetParent() : nullptr;
  if (!report || report->GetControlCount() == 0) return nullptr;
  // Which band is searched depends on the order of the report's children: moving another control
  // to index 0 changes what every name lookup finds.
  auto* firstBand = dynamic_cast<TWinControl*>(report->GetControl(0));
  if (!firstBand) return nullptr;
  for (Integer i = 0; i < firstBand->GetControlCount(); ++i)
    if (SameText(firstBand->GetControl(i)->GetName(), name)) return firstBand->GetControl(i);
  return nullptr;
}

// The order of the tests matters: an empty name passes before anything else, so a reference can
// always be cleared, and a name being loaded passes unchecked unless evenWhileLoading is set,
// because the control it names may not exist yet. An empty class list accepts whatever control has
// the name.
bool TQRWebPart::AcceptsReference(const String& name, std::initializer_list<const char16_t*> classes,
                                  bool evenWhileLoading) const {
  if (Trim(name).empty()) return true;
  if (self_->GetComponentState().Contains(csLoading) && !evenWhileLoading) return true;
  const TControl* c = FindOnFirstBand(Trim(name));
  if (!c) return false;
  if (classes.size() == 0) return true;
  // Compares the class name itself, not the inheritance: a TQRWebMenu is refused where only
  // "TQRWebButton" is listed, although it derives from it.
  for (const char16_t* cls : classes)
    if (c->ClassName() == cls) return true;
  return false;
}

// The Print methods of the web controls end up here. With no filter the cast yields null, so
// printing on paper, the preview and exports in other formats all leave with false and draw
// nothing.
bool TQRWebPart::PrintWeb(Integer OfsX, Integer OfsY) {
  TQRExportFilter* filter = self_->ExportFilter();
  auto* html = dynamic_cast<TQRGHTMLDocumentFilter*>(filter);
  TQRPrinter* printer = self_->GetQRPrinter();
  // A plain export has no script block: controls that would only answer clicks with errors stay out.
  if (!html || !html->GetScriptMode() || !printer) return false;
  // Raw sizes are read by index: 1 is the left edge and 2 the top here, 3 the width and 0 the
  // height in the two methods below.
  const Extended L = self_->GetSize()->GetRaw(1), T = self_->GetSize()->GetRaw(2);
  // The offsets are added before the printer's conversion, so they have to be in the same unit as
  // the raw position.
  html->AcceptControl(printer->XPos(L + OfsX), printer->YPos(T + OfsY), self_);
  return true;
}

// Rounded to a whole pixel: 500 tenths of a millimetre times 96/254 is 188.98, so 189.
double TQRWebPart::PixelWidth() const {
  return std::round(static_cast<double>(self_->GetSize()->GetRaw(3)) * kWebPxPerTenthMm);
}
double TQRWebPart::PixelHeight() const {
  return std::round(static_cast<double>(self_->GetSize()->GetRaw(0)) * kWebPxPerTenthMm);
}

// ---- label family ----

TQRWebLabel::TQRWebLabel(TComponent* owner)
    : TQRLabel(owner),
      TQRWebPart(this),
      webStyle_(std::make_unique<TStringList>()),
      clickScript_(std::make_unique<TStringList>()) {
  // The element's width and height in the page come from the control's box, so the box must not
  // shrink or grow with the caption.
  SetAutoSize(false);
  // Agrees with "#FFFFFF", the text qrWebColor_ starts with.
  SetColor(clWhite);
}

TQRWebLabel::~TQRWebLabel() = default;

// Keeps the text and the control's colour in step; a text that is not "#RRGGBB" changes neither
// and raises no message. The markup takes its background from GetColor, so a direct SetColor
// changes the page while this text stays as it was.
void TQRWebLabel::SetQRWebColor(const String& value) {
  TColor c;
  if (!WebColorToColor(value, c)) return;
  qrWebColor_ = value;
  SetColor(c);
}

// Works like SetQRWebColor, with the public FlashColor as the second half of the pair.
void TQRWebLabel::SetQRWebFlashColor(const String& value) {
  TColor c;
  if (!WebColorToColor(value, c)) return;
  qrWebFlashColor_ = value;
  FlashColor = c;
}

// Nothing on paper or in the preview: only an HTML export in script mode takes the control.
void TQRWebLabel::Print(Integer OfsX, Integer OfsY) { PrintWeb(OfsX, OfsY); }

// Draws in three layers: fill, border, caption. The fill comes first because it covers the whole
// client area. The look approximates the page: the border is a plain line whatever its style, and
// the word in BorderWidth has no effect here.
void TQRWebLabel::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetColor(GetColor());
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->FillRect(GetClientRect());
  Integer pen = 0;
  if (BorderStyle != TQRWebBorderStyles::b_none) {
    // A border without a pixel width still gets one pixel, so that it can be seen; pen stays 0
    // without a border and then takes no room in the caption's position.
    pen = BorderPixelWidth > 0 ? BorderPixelWidth : 1;
    canvas->GetPen()->SetColor(BorderColor);
    canvas->GetPen()->SetWidth(pen);
    // Only the outline is to be drawn; the area is already filled.
    canvas->GetBrush()->SetStyle(bsClear);
    // RoundRect takes the width and height of the corner's ellipse, hence twice the radius: 5
    // becomes 10.
    if (RoundedCorners)
      canvas->RoundRect(0, 0, GetWidth(), GetHeight(), CornerRadius * 2, CornerRadius * 2);
    else
      canvas->Rectangle(0, 0, GetWidth(), GetHeight());
  }
  canvas->SetFont(GetFont());
  canvas->GetBrush()->SetStyle(bsClear);
  const Integer tw = canvas->TextWidth(GetCaption()), th = canvas->TextHeight(GetCaption());
  // Left and top are the starting case, one pixel inside the border; the tests below replace them.
  // With a width of 100, a text of 40 and a pen of 2, right alignment gives x = 58 and centring x
  // = 29.
  Integer x = pen + 1, y = pen + 1;
  if (GetAlignment() == taRightJustify) x = GetWidth() - tw - pen;
  if (GetAlignment() == taCenter) x = (GetWidth() - tw - pen) / 2;
  if (GetVerticalAlignment() == tlBottom) y = GetHeight() - th - pen;
  if (GetVerticalAlignment() == tlCenter) y = (GetHeight() - th - pen) / 2;
  canvas->TextOut(x, y, GetCaption());
}

String TQRWebLabel::Visibility() const { return GetVisible() ? u"visible" : u"hidden"; }

// A pixel width of 1 or more wins over the width word: 2 gives "border-width:2px;", 0 gives
// "border-width:thin;" with the default word. The text ends in a semicolon because WriteWeb may
// append a further declaration.
String TQRWebLabel::BorderText() const {
  return u"border-style:" + WebBorderStyleWord(BorderStyle) + u";border-color:" + WebHex(BorderColor) +
         u";border-width:" +
         (BorderPixelWidth >= 1 ? IntToStr(BorderPixelWidth) + u"px;"
                                : WebBorderWidthWord(BorderWidth) + u";");
}

// A caption marked as HTML goes into the page as it stands, so it has to be well-formed markup.
// Otherwise HtmlText runs first and the blanks are replaced after it, which keeps the inserted
// entities from being converted themselves. Non-breaking blanks do not collapse, and the line does
// not wrap at them.
String TQRWebLabel::CaptionMarkup() const {
  if (CaptionIsHtml) return GetCaption();
  return StringReplace(HtmlText(GetCaption()), u" ", u"&nbsp;", {rfReplaceAll});
}

// Builds the complete inline style from the position and size in pixels. Vertical alignment is
// done through the line height, which suits a caption of one line: a line as high as the box
// centres its text, a higher one pushes it down. For bottom alignment, font size 12 in a box of 20
// gives 8 + 20 = 28px.
String TQRWebLabel::LabelStyle(double x, double y, double w, double h, const String& visibility) const {
  const char16_t* align = GetAlignment() == taRightJustify ? u"right"
                          : GetAlignment() == taCenter     ? u"center"
                                                           : u"left";
  String lh = u"normal";
  if (GetVerticalAlignment() == tlCenter) lh = PxText(h) + u"px";
  if (GetVerticalAlignment() == tlBottom) lh = PxText(std::round(GetFont()->GetSize() * 2.0 / 3) + h) + u"px";
  const TFontStyles fs = GetFont()->GetStyle();
  return u"overflow:hidden;visibility:" + visibility + u";cursor:" + WebCursorWord(WebCursor) +
         u";position:absolute;top:" + PxText(y) + u"px;left:" + PxText(x) + u"px;width:" + PxText(w) +
         u"px;height:" + PxText(h) + u"px;text-align:" + align + u";line-height:" + lh + u";font-family:" +
         HtmlText(Trim(GetFont()->GetName())) + u";font-size:" + IntToStr(GetFont()->GetSize()) +
         u"pt;font-weight:" + (fs.Contains(fsBold) ? u"bold" : u"normal") + u";" +
         (fs.Contains(fsItalic) ? u"font-style:italic;" : u"") + u"color:" + WebHex(GetFont()->GetColor()) +
         u";background-color:" + (GetTransparent() ? String(u"transparent") : WebHex(GetColor())) + u";" +
         BorderText();
}

// Writes the rule for rounded corners, then the element, then whatever the derived class adds. The
// same method serves the derived labels, which vary it through Visibility, Events and WriteAfter.
void TQRWebLabel::WriteWeb(TQRGHTMLDocumentFilter& page, double x, double y) {
  const double w = PixelWidth(), h = PixelHeight();
  const String id = Id();
  if (RoundedCorners) {
    // Changes the control itself: a radius of 2 is 5 from here on, for later exports and for Paint
    // as well.
    CornerRadius = std::max<Integer>(CornerRadius, 5);
    const String r = IntToStr(CornerRadius);
    // Selects the element by its ID. In the DIV form the inline border settings from BorderText
    // take precedence over the 8px border given here; the BUTTON form has no inline border, so the
    // rule's border applies. The shadow exists only inside this rule.
    page.AddStyle(u"#" + id + u"{position: absolute;border: 8px solid #666;\t-webkit-border-radius: " + r +
                  u"px; -moz-border-radius: " + r + u"px;border-radius: " + r +
                  (UseShadow
                       ? (u"px;-webkit-box-shadow: 2px 2px 4px #888;-moz-box-shadow: 2px 2px 4px #888;\tbox-"
                          u"shadow: 2px 2px 4px #888;}")
                       : u"px;}"));
  }
  const String dataCont = u" data-cont=\"" + ClassName() + u"\" ";
  // Also holds for menus and menu options, which derive from the button class.
  const auto* button = dynamic_cast<const TQRWebButton*>(this);
  // This form carries only visibility, cursor, position and size; the label's font, colours,
  // alignment and border are not written, leaving those to the browser or the page's styles.
  if (button && button->UseHTMLButton) {
    page.AddMarkup(u"<BUTTON ID=\"" + id + u"\" class=\"qrcontrol\"" + Events() + dataCont +
                   u"style=\"visibility:" + Visibility() + u";cursor:" + WebCursorWord(WebCursor) +
                   u";position:absolute;left:" + PxText(x) + u"px;top:" + PxText(y) + u"px;width:" +
                   PxText(w) + u"px;height:" + PxText(h) + u"px\">" + CaptionMarkup() + u"</BUTTON>");
  } else {
    String style = LabelStyle(x, y, w, h, Visibility());
    // The background shorthand stands behind background-color and resets it, so the label's colour
    // does not show behind the image.
    if (button && !button->URLUpImage.empty())
      style += u"background:url(" + HtmlText(button->URLUpImage) + u");";
    page.AddMarkup(u"<DIV ID=\"" + id + u"\"" + dataCont + Events() + u" class=\"qrcontrol\" style=\"" +
                   style + u"\">" + CaptionMarkup() + u"</DIV>");
  }
  // Runs last, so what a derived control adds is written after its element.
  WriteAfter(page, x, y);
}

// ---- name references and lists ----

namespace {

// Sets a name-reference property when the name is acceptable.
void SetReference(const TQRWebPart& part, String& field, const String& value,
                  std::initializer_list<const char16_t*> classes) {
  // A refused name leaves the old one in place without a message. An accepted one is stored
  // trimmed, and an empty one clears the reference.
  if (part.AcceptsReference(value, classes)) field = Trim(value);
}

// The array behind this list lives as long as the list, here until the program ends, so it can be
// handed to the setters at any time.
const std::initializer_list<const char16_t*> kButtonClasses = {u"TQRWebButton", u"TQRWebButtonOld"};

}  // namespace

// Goes through the setters so that the texts and the colour values change together. Both colours
// start equal.
TQRWebButton::TQRWebButton(TComponent* owner) : TQRWebLabel(owner) {
  SetAlignment(taCenter);
  SetVerticalAlignment(tlCenter);
  SetQRWebColor(u"#E0E0E0");
  SetQRWebFlashColor(u"#E0E0E0");
}

// All or nothing: the first unsuitable name is reported and the old list stays whole. An accepted
// list is stored as it was given, so a reader has to split it again with SplitStringToList. An
// empty list has no names to refuse and clears the property.
void TQRWebButton::SetWebInputName(const String& value) {
  if (!GetComponentState().Contains(csLoading))
    for (const String& name : SplitStringToList(value))
      if (!AcceptsReference(name, {u"TQRWebInput", u"TQRWebDropList"}))
        return ShowMessage(u"'" + name + u"' is not a WebInput or Dropdown control name");
  webInputName_ = value;
}

// Only a plain TQRWebLabel is accepted; derived labels such as TQRWebData are refused.
void TQRWebButton::SetWebStatusLabel(const String& v) {
  SetReference(*this, statusLabel_, v, {u"TQRWebLabel"});
}
void TQRWebButton::SetWebPageLabel(const String& v) { SetReference(*this, pageLabel_, v, {u"TQRWebLabel"}); }
void TQRWebButton::SetDisplayControl(const String& v) {
  SetReference(*this, displayControl_, v, {u"TQRReportFrame"});
}

void TQRWebMenu::SetParentMenu(const String& value) {
  SetReference(*this, parentMenu_, value, {u"TQRWebMenu"});
}

void TQRWebMenuOption::SetParentMenu(const String& value) {
  SetReference(*this, parentMenu_, value, {u"TQRWebMenu"});
}

// Turns the children's references to their parent around into this menu's lists by scanning the
// first band. With an option Opt1 and a sub-menu Sub1 below it, menuOptions_ becomes "Opt1,Sub1,"
// and subMenus_ "Sub1,", in the order of the band's controls. Children on other bands are not
// found.
void TQRWebMenu::Prepare() {
  TQRWebButton::Prepare();
  // Emptied before the scan; otherwise a second Prepare would list each child twice.
  menuOptions_.clear();
  subMenus_.clear();
  TWinControl* band = GetParent();
  TWinControl* report = band ? band->GetParent() : nullptr;
  auto* firstBand =
      report && report->GetControlCount() > 0 ? dynamic_cast<TWinControl*>(report->GetControl(0)) : nullptr;
  if (!firstBand) return;
  for (Integer i = 0; i < firstBand->GetControlCount(); ++i) {
    TControl* c = firstBand->GetControl(i);
    if (auto* menu = dynamic_cast<TQRWebMenu*>(c); menu && SameText(menu->GetParentMenu(), GetName())) {
      // A sub-menu goes into both lists, since it is also an entry of this menu.
      subMenus_ += c->GetName() + u",";
      menuOptions_ += c->GetName() + u",";
    }
    // The menu and option classes are siblings, so no control passes both casts and none is listed
    // twice.
    if (auto* option = dynamic_cast<TQRWebMenuOption*>(c);
        option && SameText(option->GetParentMenu(), GetName()))
      menuOptions_ += c->GetName() + u",";
  }
}

void TQRReportFrame::SetContentFrame(const String& v) {
  SetReference(*this, contentFrame_, v, {u"TQRReportFrame"});
}

// The search and next buttons may be of either class in kButtonClasses, unlike the index button
// below, which must be a TQRWebButton.
void TQRWebFinder::SetSearchButton(const String& v) { SetReference(*this, searchButton_, v, kButtonClasses); }
void TQRWebFinder::SetNextButton(const String& v) { SetReference(*this, nextButton_, v, kButtonClasses); }
void TQRWebFinder::SetSearchInput(const String& v) { SetReference(*this, searchInput_, v, {u"TQRWebInput"}); }
void TQRWebFinder::SetSearchCaseCheck(const String& v) {
  SetReference(*this, searchCaseCheck_, v, {u"TQRWebCheckBox"});
}
void TQRWebFinder::SetSearchWordCheck(const String& v) {
  SetReference(*this, searchWordCheck_, v, {u"TQRWebCheckBox"});
}
void TQRWebFinder::SetSearchJumpCheck(const String& v) {
  SetReference(*this, searchJumpCheck_, v, {u"TQRWebCheckBox"});
}
void TQRWebFinder::SetSearchLabel(const String& v) { SetReference(*this, searchLabel_, v, {u"TQRWebLabel"}); }
void TQRWebFinder::SetTargetFrame(const String& v) {
  SetReference(*this, targetFrame_, v, {u"TQRReportFrame"});
}

void TQRWebIndex::SetIndexButton(const String& v) { SetReference(*this, indexButton_, v, {u"TQRWebButton"}); }
void TQRWebIndex::SetContentFrame(const String& v) {
  SetReference(*this, contentFrame_, v, {u"TQRReportFrame"});
}
void TQRWebIndex::SetIndexFrame(const String& v) { SetReference(*this, indexFrame_, v, {u"TQRReportFrame"}); }

void TQRWebPageExtractor::SetContentFrame(const String& v) {
  SetReference(*this, contentFrame_, v, {u"TQRReportFrame"});
}
void TQRWebPageExtractor::SetDisplayFrame(const String& v) {
  SetReference(*this, displayFrame_, v, {u"TQRReportFrame"});
}
void TQRWebPageExtractor::SetSelectButton(const String& v) {
  SetReference(*this, selectButton_, v, {u"TQRWebButton"});
}
void TQRWebPageExtractor::SetPageInput(const String& v) {
  SetReference(*this, pageInput_, v, {u"TQRWebInput"});
}
void TQRWebPageExtractor::SetPageLabel(const String& v) {
  SetReference(*this, pageLabel_, v, {u"TQRWebLabel"});
}

void TQRWebCrossTab::SetContentFrame(const String& v) {
  SetReference(*this, contentFrame_, v, {u"TQRReportFrame"});
}
void TQRWebCrossTab::SetDisplayFrame(const String& v) {
  SetReference(*this, displayFrame_, v, {u"TQRReportFrame"});
}
void TQRWebCrossTab::SetXTabButton(const String& v) {
  SetReference(*this, xTabButton_, v, {u"TQRWebButton"});
}
// The data field comes from a drop list; a TQRWebInput is refused here.
void TQRWebCrossTab::SetDataFieldInput(const String& v) {
  SetReference(*this, dataFieldInput_, v, {u"TQRWebDropList"});
}

void TQRWebPageSelect::SetPageButton(const String& v) { SetReference(*this, pageButton_, v, kButtonClasses); }
void TQRWebPageSelect::SetPageInput(const String& v) { SetReference(*this, pageInput_, v, {u"TQRWebInput"}); }
void TQRWebPageSelect::SetWebPageLabel(const String& v) {
  SetReference(*this, pageLabel_, v, {u"TQRWebLabel"});
}
void TQRWebPageSelect::SetTargetFrame(const String& v) {
  SetReference(*this, targetFrame_, v, {u"TQRReportFrame"});
}

// The empty class list lets a control of any class through, as long as the first band has one of
// that name.
void TQRWebSplitter::SetTopSplitterName(const String& v) { SetReference(*this, topSplitterName_, v, {}); }
void TQRWebSplitter::SetLeftFrame(const String& v) {
  SetReference(*this, leftFrame_, v, {u"TQRReportFrame"});
}
void TQRWebSplitter::SetRightFrame(const String& v) {
  SetReference(*this, rightFrame_, v, {u"TQRReportFrame"});
}
void TQRWebSplitter::SetWebStatusLabel(const String& v) {
  SetReference(*this, statusLabel_, v, {u"TQRWebLabel"});
}

// Brush and pen get the same colour, so the shape shows no separate outline. An invalid text
// changes nothing.
void TQRWebSplitter::SetQRWebColor(const String& value) {
  TColor c;
  if (!WebColorToColor(value, c)) return;
  qrWebColor_ = value;
  GetBrush()->SetColor(c);
  GetPen()->SetColor(c);
}

// Follows SetWebInputName: one unsuitable name refuses the whole list. Menus and menu options are
// refused too, because the class must match exactly.
void TQRWebTabs::SetTabButtons(const String& value) {
  if (!GetComponentState().Contains(csLoading))
    for (const String& name : SplitStringToList(value))
      if (!AcceptsReference(name, {u"TQRWebButton"}))
        return ShowMessage(u"'" + name + u"' is not a TQRWebButton control name");
  tabButtons_ = value;
}

// The parsed colour serves only as the test; the text itself is kept, in the case it was given.
void TQRWebTabs::SetSelectedColor(const String& value) {
  TColor c;
  if (WebColorToColor(value, c)) selectedColor_ = value;
}

void TQRWebTabs::SetSelectedFontColor(const String& value) {
  TColor c;
  if (WebColorToColor(value, c)) selectedFontColor_ = value;
}

// Shows the control's extent and its name in place of the element, which exists only in the
// exported page.
void TQRWebPrintable::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetStyle(bsClear);
  canvas->GetPen()->SetStyle(psSolid);
  canvas->GetPen()->SetColor(clGray);
  canvas->Rectangle(0, 0, GetWidth(), GetHeight());
  canvas->TextOut(10, 10, GetName());
}

void ExportWebForm(TCustomRezavOze* report, TQRGHTMLDocumentFilter* filter) {
  if (!report || !filter) return;
  // Has to come before the export: while the report prints, PrintWeb asks the filter for its
  // script mode and hands over no control when it is off.
  filter->EnableJavascript(report);
  report->ExportToFilter(filter);
}

// The initialiser of the static runs on the first call only, so the function may be called
// repeatedly.
void InitializeWebControls() {
  static const bool done = [] {
    InitializeReportControls();
    // A new web control class has to be added to one of these lists before a form resource can
    // create it by name.
    RegisterClasses({TQRWebLabel::StaticClass(), TQRWebDropList::StaticClass(), TQRWebData::StaticClass(),
                     TQRWebButton::StaticClass(), TQRWebMenu::StaticClass(), TQRWebMenuOption::StaticClass(),
                     TQRDropDown::StaticClass(), TQRReportFrame::StaticClass(), TQRWebFinder::StaticClass(),
                     TQRWebIndex::StaticClass(), TQRWebPageExtractor::StaticClass(),
                     TQRWebCrossTab::StaticClass()});
    RegisterClasses({TQRWebCheckBox::StaticClass(), TQRWebPageSelect::StaticClass(),
                     TQRWebSplitter::StaticClass(), TQRWebInput::StaticClass(), TQRWebTabs::StaticClass(),
                     TQRWebCanvas::StaticClass(), TQRWebImage::StaticClass()});
    return true;
  }();
  (void)done;
}
