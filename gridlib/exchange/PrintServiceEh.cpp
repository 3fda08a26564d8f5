// The print service base: page setup, geometry, the print run, rich-text colontitles with macros.
#include "gridlib/exchange/PrintServiceEh.h"

#include <cmath>
#include <cstdlib>
#include <optional>

#include "gridlib/exchange/PreviewFormEh.h"
#include "platform/controls/Forms.h"
#include "platform/controls/RichEdit.h"
#include "platform/graphics/Gdi.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/ScopeGuard.h"

// ======================= Measurement system =======================

namespace {
// Negative means no override, so IsMetricLocaleEh asks the environment; 0 forces inches and a
// positive value forces centimetres.
Integer MetricOverrideEh = -1;
}

// Inches only where the locale measures in them; the system's own locale is metric.
bool IsMetricLocaleEh() {
  if (MetricOverrideEh >= 0) return MetricOverrideEh != 0;
  // The first variable that is set and not empty decides alone, in the POSIX order of precedence:
  // with LC_ALL=de_DE.UTF-8 and LANG=en_US.UTF-8 the answer is metric.
  const char* names[] = {"LC_ALL", "LC_MEASUREMENT", "LANG"};
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    const std::string locale(value);
    // rfind at position 0 is a prefix test, so a charset suffix does not matter: en_US.UTF-8 gives
    // false, while C gives true.
    return !(locale.rfind("en_US", 0) == 0 || locale.rfind("en_LR", 0) == 0 || locale.rfind("my_MM", 0) == 0);
  }
  return true;
}

void SetMetricLocaleEh(Integer metric) { MetricOverrideEh = metric; }

// ======================= Margins and colontitles =======================

void TPageMarginsEh::Assign(TPersistent* source) {
  // A null source or one of another type fails the cast and goes to the base class. Lengths are
  // copied in inches without conversion, so nothing is rounded.
  if (auto* other = dynamic_cast<TPageMarginsEh*>(source)) {
    bottom_ = other->bottom_;
    footer_ = other->footer_;
    header_ = other->header_;
    left_ = other->left_;
    right_ = other->right_;
    top_ = other->top_;
    return;
  }
  TPersistent::Assign(source);
}

Currency TPageMarginsEh::ToRegional(Currency inches) {
  return IsMetricLocaleEh() ? Currency(inches.ToExtended() * 2.54) : inches;
}

// Two centimetres are kept as 0.7874 inch, since Currency holds four decimals.
Currency TPageMarginsEh::FromRegional(Currency value) {
  return IsMetricLocaleEh() ? Currency(value.ToExtended() / 2.54) : value;
}

void TPageColontitleEh::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TPageColontitleEh*>(source)) {
    lineType_ = other->lineType_;
    // Going through the setters gives each text the alignment of its own place.
    SetLeftText(other->leftText_);
    SetCenterText(other->centerText_);
    SetRightText(other->rightText_);
    return;
  }
  TPersistent::Assign(source);
}

void TPageColontitleEh::SetLeftText(const String& value) {
  // Compares with the stored rich text: writing back what the getter returned does nothing, while
  // the same plain text given twice is converted again.
  if (value == leftText_) return;
  // Empty must stay empty: the conversion would return a rich-text document without words, and
  // PrintColontitle skips only empty strings.
  leftText_ = value.empty() ? value : SetRichTextAlignment(value, taLeftJustify);
}

void TPageColontitleEh::SetCenterText(const String& value) {
  if (value == centerText_) return;
  centerText_ = value.empty() ? value : SetRichTextAlignment(value, taCenter);
}

void TPageColontitleEh::SetRightText(const String& value) {
  if (value == rightText_) return;
  rightText_ = value.empty() ? value : SetRichTextAlignment(value, taRightJustify);
}

// ======================= Rich-text helpers =======================

// Paper is white whatever the visual style: text without a colour of its own prints black.
TCustomRichEdit* CreatePrintRichEditEh() {
  auto* edit = new TRichEdit(nullptr);
  edit->SetVisible(false);
  edit->GetDefAttributes()->SetColor(clBlack);
  return edit;
}

// Created on first use and kept until the process ends. Alignment and drawing share it, and each
// loads its own text first, so do not rely on its contents after another helper has run.
TCustomRichEdit* GetColontitleRichEdit() {
  static TCustomRichEdit* edit = CreatePrintRichEditEh();
  return edit;
}

void LoadRichTextEh(TCustomRichEdit* edit, const String& text) {
  if (text.compare(0, 5, u"{\\rtf") == 0) {
    TStringStream stream(text);
    edit->GetLines()->LoadFromStream(&stream);
  } else {
    edit->SetText(text);
  }
}

String RichTextOfEh(TCustomRichEdit* edit) {
  TStringStream stream;
  edit->GetLines()->SaveToStream(&stream);
  return stream.GetDataString();
}

String SetRichTextAlignment(const String& text, TAlignment alignment) {
  TCustomRichEdit* edit = GetColontitleRichEdit();
  LoadRichTextEh(edit, text);
  // Paragraph settings apply to the selection; without this only the paragraph at the caret would
  // be aligned.
  edit->SelectAll();
  edit->GetParagraph()->SetAlignment(alignment);
  return RichTextOfEh(edit);
}

namespace {

Integer PixelsToTwipsEh(Integer pixels, Integer dpi) {
  // A twip is 1/1440 inch, so 300 pixels at 600 dpi give 300 * 1440 / 600 = 720. The product is
  // taken in 64 bits to avoid overflow, and a dpi of 0 counts as 1.
  return static_cast<Integer>(static_cast<Int64>(pixels) * 1440 / std::max(1, dpi));
}

}  // namespace

void DrawRichTextInRect(TCanvas* canvas, const String& text, const TRect& rect) {
  TCustomRichEdit* edit = GetColontitleRichEdit();
  LoadRichTextEh(edit, text);
  HDC dc = canvas->GetHandle();
  const Integer dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
  TFormatRange range;
  range.hdc = dc;
  range.hdcTarget = dc;
  range.rc = TRect(PixelsToTwipsEh(rect.Left, dpiX), PixelsToTwipsEh(rect.Top, dpiY),
                   PixelsToTwipsEh(rect.Right, dpiX), PixelsToTwipsEh(rect.Bottom, dpiY));
  range.rcPage = range.rc;
  range.chrg.cpMin = 0;
  range.chrg.cpMax = -1;
  // A null range frees the formatting the control caches for a device: before drawing, so that
  // nothing from another device is reused, and after it, so that the cache does not outlive this
  // one.
  edit->FormatRange(nullptr, false);
  edit->FormatRange(&range, true);
  edit->FormatRange(nullptr, false);
}

// Searches the control's visible characters, so a name is found even where formatting codes split
// it in the rich text. The edit's former contents are lost.
String ReplaceInRichText(TCustomRichEdit* edit, const String& text, const String& name, const String& value) {
  if (text.empty() || name.empty()) return text;
  LoadRichTextEh(edit, text);
  Integer start = 0;
  bool replaced = false;
  for (;;) {
    // Read again on each turn, because a value longer or shorter than the name changes the length.
    const Integer length = edit->GetTextLength();
    const Integer at = edit->FindText(name, start, length - start, TSearchTypes{});
    if (at < 0) break;
    edit->SetSelStart(at);
    edit->SetSelLength(static_cast<Integer>(name.size()));
    edit->SetSelText(value);
    // Continuing behind the inserted value keeps a value that contains the name from being
    // replaced endlessly. A 7-character &[Page] found at 5 and replaced by "12" continues at 7.
    start = at + static_cast<Integer>(value.size());
    replaced = true;
  }
  // Without a match the caller gets its own string back, so plain text stays plain.
  return replaced ? RichTextOfEh(edit) : text;
}

// ======================= Print service base =======================

TBasePrintServiceComponentEh::TBasePrintServiceComponentEh(TComponent* owner)
    : TComponent(owner),
      pageFooter_(std::make_unique<TPageColontitleEh>()),
      pageHeader_(std::make_unique<TPageColontitleEh>()),
      pageMargins_(std::make_unique<TPageMarginsEh>()),
      substitutionVars_(std::make_unique<TDynVarsEh>(this)) {}

// Defined here because the header only forward-declares TCustomRichEdit, and unique_ptr needs the
// complete type to delete it.
TBasePrintServiceComponentEh::~TBasePrintServiceComponentEh() = default;

TCustomRichEdit* TBasePrintServiceComponentEh::SubstituteRichEdit() {
  if (!substituteRichEdit_) substituteRichEdit_.reset(CreatePrintRichEditEh());
  return substituteRichEdit_.get();
}

void TBasePrintServiceComponentEh::Print() { PrintTo(VirtualPrinter()); }

void TBasePrintServiceComponentEh::Preview() {
  PreparePreview();
  PrintTo(PrinterPreview());
}

void TBasePrintServiceComponentEh::PrintTo(TVirtualPrinter* printer) {
  printer_ = printer;
  // Set before the document is opened and before InitLayout measures the page, whose sizes depend
  // on it.
  printer->SetOrientation(orientation_);
  BeginPrint();
  // A failure midway must end the job: an open one refuses every later print.
  try {
    InitLayout();
    PrintPages();
  } catch (...) {
    // Errors during this cleanup are swallowed so that the throw below passes on the failure that
    // started it.
    try {
      ResetPageMapping();
      if (printer->GetPrinting()) printer->Abort();
      if (printer->GetPrinting()) printer->EndDoc();
    } catch (...) {
    }
    substituteRichEdit_.reset();
    throw;
  }
  EndPrint();
  substituteRichEdit_.reset();
}

void TBasePrintServiceComponentEh::CalcPageGeometry() {
  // Half of the unprintable width is taken for each side: a full width of 4960 and a printable
  // width of 4760 give 100. Canvas coordinates start at the printable corner, so distances from
  // the paper edge have this offset subtracted.
  prnPhysOffSetX_ = (printer_->GetFullPageWidth() - printer_->GetPageWidth()) / 2;
  prnPhysOffSetY_ = (printer_->GetFullPageHeight() - printer_->GetPageHeight()) / 2;
  // A control's canvas has a device only while it paints; otherwise the screen's resolution serves.
  TCanvas* control = GetControlCanvas();
  HDC controlDc = control && control->HandleAllocated() ? control->GetHandle() : nullptr;
  logPelsXOnControl_ = controlDc ? GetDeviceCaps(controlDc, LOGPIXELSX) : Screen->GetPixelsPerInch();
  logPelsYOnControl_ = controlDc ? GetDeviceCaps(controlDc, LOGPIXELSY) : Screen->GetPixelsPerInch();
  if (logPelsXOnControl_ <= 0) logPelsXOnControl_ = 96;
  if (logPelsYOnControl_ <= 0) logPelsYOnControl_ = 96;
  const bool noPrinters = printer_->GetPrinters()->GetCount() == 0;
  logPelsXOnPrinter_ = noPrinters ? 600 : printer_->GetPixelsPerInchX();
  logPelsYOnPrinter_ = noPrinters ? 600 : printer_->GetPixelsPerInchY();
  // The larger is divided by the smaller, so the factor is at least 1 whichever device is finer:
  // 96 and 600 give 6.25.
  scaleX_ = static_cast<double>(std::max(logPelsXOnControl_, logPelsXOnPrinter_)) /
            std::min(logPelsXOnControl_, logPelsXOnPrinter_);
  scaleY_ = static_cast<double>(std::max(logPelsYOnControl_, logPelsYOnPrinter_)) /
            std::min(logPelsYOnControl_, logPelsYOnPrinter_);
  auto px = [](Integer dpi, Currency inches) {
    return static_cast<Integer>(std::lround(dpi * inches.ToExtended()));
  };
  // Margins count from the paper edge. With the widths above, 600 dpi and 0.7 inch on both sides,
  // left is 420 - 100 = 320 and right is 4760 + 100 - 420 = 4440.
  physDataPrintRec_ =
      TRect(px(logPelsXOnPrinter_, pageMargins_->GetLeft()) - prnPhysOffSetX_,
            px(logPelsYOnPrinter_, pageMargins_->GetTop()) - prnPhysOffSetY_,
            printer_->GetPageWidth() + prnPhysOffSetX_ - px(logPelsXOnPrinter_, pageMargins_->GetRight()),
            printer_->GetPageHeight() + prnPhysOffSetY_ - px(logPelsYOnPrinter_, pageMargins_->GetBottom()));
  // About 1/72 inch from the mean of both resolutions: 1200 / 144 = 8.33, cut to 8 pixels.
  penW_ = static_cast<Integer>((logPelsXOnPrinter_ + logPelsYOnPrinter_) / 144.0);
}

void TBasePrintServiceComponentEh::InitPageData() {
  if (printDataScale_ == 0)
    throw Exception(u"procedure TBasePrintGridComponent.InitPageData - PrintParams.Scale can not be zero");
  HDC dc = GetCanvas()->GetHandle();
  const Integer w = physDataPrintRec_.Width(), h = physDataPrintRec_.Height();
  // Must come before the extents, which GDI ignores under MM_TEXT.
  SetMapMode(dc, MM_ANISOTROPIC);
  // Puts logical 0,0 at the corner of the data area, so page content is drawn without regard to
  // the margins.
  SetViewportOrgEx(dc, physDataPrintRec_.Left, physDataPrintRec_.Top, nullptr);
  logDataPrintRec_ = TRect(0, 0, w, h);
  if (printDataScale_ == 100) {
    SetWindowExtEx(dc, 1, 1, nullptr);
    SetViewportExtEx(dc, 1, 1, nullptr);
    return;
  }
  SetWindowExtEx(dc, w * 100, h * 100, nullptr);
  SetViewportExtEx(dc, w * printDataScale_, h * printDataScale_, nullptr);
  // The logical area grows as the scale shrinks: 4000 pixels at 50 percent hold 8000 units, each
  // drawn at half size by the extents above.
  logDataPrintRec_ = TRect(0, 0, static_cast<Integer>(std::lround(w * 100.0 / printDataScale_)),
                           static_cast<Integer>(std::lround(h * 100.0 / printDataScale_)));
}

void TBasePrintServiceComponentEh::ResetPageMapping() {
  if (!printer_) return;
  HDC dc = GetCanvas()->GetHandle();
  SetMapMode(dc, MM_TEXT);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetWindowExtEx(dc, 1, 1, nullptr);
  SetViewportExtEx(dc, 1, 1, nullptr);
}

void TBasePrintServiceComponentEh::BeginPrint() {
  printer_->BeginDoc();
  if (OnBeforePrint) OnBeforePrint(this);
  // The first page opens with the document, so its event is raised here; StartNewPage raises it
  // for later pages.
  if (OnBeforePrintPage) OnBeforePrintPage(this);
}

void TBasePrintServiceComponentEh::EndPrint() {
  if (OnAfterPrintPageContent) OnAfterPrintPageContent(this);
  ResetPageMapping();
  if (OnAfterPrintPage) OnAfterPrintPage(this);
  if (OnAfterPrint) OnAfterPrint(this);
  printer_->EndDoc();
}

// Closes the page with the same steps as EndPrint, then opens the next one. The canvas is left in
// device pixels, so InitPageData has to run again before scaled content is drawn.
void TBasePrintServiceComponentEh::StartNewPage() {
  if (OnAfterPrintPageContent) OnAfterPrintPageContent(this);
  ResetPageMapping();
  if (OnAfterPrintPage) OnAfterPrintPage(this);
  printer_->NewPage();
  if (OnBeforePrintPage) OnBeforePrintPage(this);
}

void TBasePrintServiceComponentEh::PrintColontitles() {
  PrintPageHeader();
  PrintPageFooter();
}

void TBasePrintServiceComponentEh::PrintPageHeader() {
  // At 600 dpi with an offset of 100, a 0.3 inch header distance starts the band at 180 - 100 =
  // 80, and a 0.75 inch top margin ends it at 350.
  const TRect r(
      physDataPrintRec_.Left,
      static_cast<Integer>(std::lround(logPelsYOnPrinter_ * pageMargins_->GetHeader().ToExtended())) -
          prnPhysOffSetY_,
      physDataPrintRec_.Right, physDataPrintRec_.Top);
  PrintColontitle(pageHeader_.get(), r, true);
}

void TBasePrintServiceComponentEh::PrintPageFooter() {
  const TRect r(
      physDataPrintRec_.Left, physDataPrintRec_.Bottom, physDataPrintRec_.Right,
      printer_->GetFullPageHeight() -
          static_cast<Integer>(std::lround(logPelsYOnPrinter_ * pageMargins_->GetFooter().ToExtended())) -
          prnPhysOffSetY_);
  PrintColontitle(pageFooter_.get(), r, false);
}

void TBasePrintServiceComponentEh::PrintColontitle(TPageColontitleEh* colontitle, const TRect& rect,
                                                   bool isHeader) {
  TRect r = rect;
  // Lines come first because they shrink r, which keeps the texts clear of them.
  DrawColontitleLines(colontitle, r, isHeader);
  // The texts share one rectangle and only their alignment keeps them apart, so long ones can
  // overlap.
  for (const String* text :
       {&colontitle->GetLeftText(), &colontitle->GetRightText(), &colontitle->GetCenterText()})
    if (!text->empty()) DrawRichTextInRect(GetCanvas(), ExpandMacros(*text), r);
}

void TBasePrintServiceComponentEh::DrawColontitleLines(TPageColontitleEh* colontitle, TRect& rect,
                                                       bool isHeader) {
  if (colontitle->GetLineType() == pcltNonEh) return;
  TPen* pen = GetCanvas()->GetPen();
  const Integer oldWidth = pen->GetWidth();
  pen->SetWidth(logPelsYOnPrinter_ / 144);
  auto line = [&](Integer y) {
    GetCanvas()->MoveTo(rect.Left, y);
    GetCanvas()->LineTo(rect.Right, y);
  };
  // At 600 dpi the first line lies 30 pixels from the data area and the second 20 further, so a
  // double line takes 50 pixels off the band.
  const Integer first = static_cast<Integer>(logPelsYOnPrinter_ / 20.0);
  const Integer second = static_cast<Integer>(logPelsYOnPrinter_ / 30.0);
  if (isHeader) {
    rect.Bottom -= first;
    line(rect.Bottom);
    if (colontitle->GetLineType() == pcltDoubleLineEh) {
      rect.Bottom -= second;
      line(rect.Bottom);
    }
  } else {
    rect.Top += first;
    line(rect.Top);
    if (colontitle->GetLineType() == pcltDoubleLineEh) {
      rect.Top += second;
      line(rect.Top);
    }
  }
  pen->SetWidth(oldWidth);
}

void TBasePrintServiceComponentEh::FillMacroValues() {
  // The clock is read once, so date and time macros agree with each other and stay the same on
  // each page until the next call.
  const TDateTime now = Now();
  macroValues_[0].clear();
  macroValues_[1] = FormatDateTime(FormatSettings.ShortDateFormat, now);
  macroValues_[2] = macroValues_[1];
  macroValues_[3] = FormatDateTime(FormatSettings.LongDateFormat, now);
  macroValues_[4] = FormatDateTime(FormatSettings.LongTimeFormat, now);
  macroValues_[5] = IntToStr(pageCount_);
}

String TBasePrintServiceComponentEh::ExpandMacros(const String& text) {
  // The order has to match the slots filled in FillMacroValues. The closing bracket keeps &[Page]
  // from matching inside &[Pages].
  static const Char* const names[6] = {u"&[Page]",     u"&[ShortDate]", u"&[Date]",
                                       u"&[LongDate]", u"&[Time]",      u"&[Pages]"};
  if (text.empty()) return text;
  macroValues_[0] = IntToStr(printer_ ? printer_->GetPageNumber() : 0);
  String result = text;
  for (Integer i = 0; i < 6; ++i)
    result = ReplaceInRichText(SubstituteRichEdit(), result, names[i], macroValues_[i]);
  return result;
}

String TBasePrintServiceComponentEh::ExpandSubstitutionVars(const String& text) {
  String result = text;
  for (Integer i = 0; i < substitutionVars_->GetCount(); ++i) {
    TCustomDynVarEh* var = substitutionVars_->GetItem(i);
    // Variables apply in list order, so a value that contains a later variable's name is expanded
    // in turn. Names are also matched inside longer words.
    result = ReplaceInRichText(SubstituteRichEdit(), result, var->GetName(), VarToStr(var->GetData()));
  }
  return result;
}
