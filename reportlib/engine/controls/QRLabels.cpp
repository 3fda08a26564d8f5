// Text controls: layout of a caption or a line list into lines that fit the width, the designer's
// painting, and printing line by line with stretching and continuation in the next column or page.
#include "reportlib/engine/controls/QRLabels.h"

#include <algorithm>
#include <array>

#include "platform/classes/Streaming.h"
#include "platform/graphics/Colors.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/Strings.h"
#include "reportlib/engine/QRBands.h"
#include "reportlib/engine/RezavOze.h"

namespace {

// The samples a line's height is measured on, made once: a label asks for every record it prints.
const String LineSample = u"W";
const String FullSample = u"Wp";

bool IsBreakChar(Char c) { return c == u' ' || c == u'-' || c == u'\r'; }

bool IsBlank(const String& s) {
  for (Char c : s)
    if (c > u' ') return false;
  return true;
}

}  // namespace

const TTypeInfo* WrapStyleType() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TWrapStyle", {u"BreakOnSpaces", u"BreakAnywhere"});
  return &t;
}

const TTypeInfo* TextLayoutType() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TTextLayout", {u"tlTop", u"tlCenter", u"tlBottom"});
  return &t;
}

// ---- TQRCustomLabel ----

void TQRCustomLabel::Published(TPropBuilder<TQRCustomLabel>& p) {
  using L = TQRCustomLabel;
  p.Bool(u"AutoSize", &L::GetAutoSize, &L::SetAutoSize).Default(true);
  p.Bool(u"AutoStretch", &L::GetAutoStretch, &L::SetAutoStretch).Default(false);
  p.Bool(u"WordWrap", &L::GetWordWrap, &L::SetWordWrap).Default(true);
  p.Event(u"OnPrint", &L::OnPrint, u"TQRLabelOnPrintEvent");
}

TQRCustomLabel::TQRCustomLabel(TComponent* owner)
    : TQRPrintable(owner), lines_(std::make_unique<TStringList>()) {}

TQRCustomLabel::~TQRCustomLabel() = default;

void TQRCustomLabel::SetCaption(const String& value) {
  caption_ = value;
  printCaption_ = value;
  doneFormat_ = false;
  BuildFormattedLines();
  Invalidate();
}

void TQRCustomLabel::SetAutoStretch(bool value) {
  autoStretch_ = value;
  Invalidate();
}

void TQRCustomLabel::SetWordWrap(bool value) {
  wordWrap_ = value;
  Invalidate();
}

void TQRCustomLabel::SetLines(TStrings* value) {
  lines_->Assign(value);
  doneFormat_ = false;
  Invalidate();
}

void TQRCustomLabel::SetParent(TWinControl* parent) {
  TQRPrintable::SetParent(parent);
  doneFormat_ = false;
  BuildFormattedLines();
}

Integer TQRCustomLabel::LayoutWidth() const {
  const Extended raw = size_->GetRaw(3);
  const Integer resolution = size_->GetResolution();
  const Integer zoom = GetZoom();
  // Asked at every record, and its divisions in extended precision are slow: worked out again only
  // when the width, the resolution or the zoom is another.
  if (raw != layoutWidth_.raw || resolution != layoutWidth_.resolution || zoom != layoutWidth_.zoom)
    layoutWidth_ = {raw, resolution, zoom, QRRound(raw * resolution / 254.0 * zoom / 100)};
  return layoutWidth_.pixels;
}

Integer TQRCustomLabel::MeasureText(const String& text) {
  if (parentReport_) return MulDiv(parentReport_->TextWidth(GetFont(), text), GetZoom(), 100);
  return GetCanvas()->TextWidth(text);
}

bool TQRCustomLabel::FitsWhole(const String& text, Integer width) {
  if (parentReport_) {
    const Integer bound = parentReport_->TextWidthBound(GetFont(), text);
    const Integer zoom = GetZoom();
    if (bound >= 0 && (zoom == 100 ? bound : MulDiv(bound, zoom, 100)) <= width) return true;
  }
  return MeasureText(text) <= width;
}

// A word that does not fit a line of its own is split across lines (at least one character a line,
// so a width too narrow for any character still ends); nothing of it is dropped.
void TQRCustomLabel::AddWord(String& line, const String& word) {
  const Integer width = LayoutWidth();
  if (MeasureText(line + word) <= width) {
    line += word;
    return;
  }
  if (!wordWrap_) {
    line += word;
    return;
  }
  if (!line.empty()) {
    formattedLines_.Add(line);
    line.clear();
  }
  String rest = word;
  while (!rest.empty() && MeasureText(rest) > width) {
    size_t fit = 1;
    while (fit < rest.size() && MeasureText(rest.substr(0, fit + 1)) <= width) ++fit;
    // A break after the part that fits, unless only blanks would be left for the next line.
    if (IsBlank(rest.substr(fit))) break;
    formattedLines_.Add(rest.substr(0, fit));
    rest.erase(0, fit);
  }
  line = rest;
}

void TQRCustomLabel::WrapParagraph(const String& paragraph) {
  // Widths know no kerning: when the whole paragraph fits, every word fits after the ones before.
  if (autoSize_ || (wrapStyle_ != BreakAnywhere && (!wordWrap_ || FitsWhole(paragraph, LayoutWidth()))))
      [[likely]] {
    formattedLines_.Add(paragraph);
    return;
  }
  BreakParagraph(paragraph);
}

void TQRCustomLabel::BreakParagraph(const String& paragraph) {
  const Integer width = LayoutWidth();
  String line;
  if (wrapStyle_ == BreakAnywhere) {
    for (Char c : paragraph) {
      if (!line.empty() && MeasureText(line + c) > width) {
        formattedLines_.Add(line);
        line.clear();
      }
      line += c;
    }
    if (!IsBlank(line)) formattedLines_.Add(line);
    return;
  }
  size_t start = 0;
  while (start < paragraph.size()) {
    size_t end = start;
    while (end < paragraph.size() && !IsBreakChar(paragraph[end])) ++end;
    if (end < paragraph.size()) ++end;
    AddWord(line, paragraph.substr(start, end - start));
    start = end;
  }
  formattedLines_.Add(line);
}

void TQRCustomLabel::WrapText(const String& text) {
  // Looked through to the end: an early exit is a branch taken at an unforeseeable character, and
  // most texts are one paragraph. Line ends are control characters: a text without any is one
  // paragraph, found with one test a character; the few others are split out of line.
  bool control = false;
  for (Char c : text) control |= c <= u'\r';
  if (!control) [[likely]] {
    WrapParagraph(text);
    return;
  }
  WrapParagraphs(text);
}

void TQRCustomLabel::WrapParagraphs(const String& text) {
  String rest;
  rest.reserve(text.size());
  for (Char c : text)
    if (c != u'\n') rest += c;
  size_t at;
  while ((at = rest.find(u'\r')) != String::npos) {
    WrapParagraph(rest.substr(0, at));
    rest.erase(0, at + 1);
  }
  WrapParagraph(rest);
}

void TQRCustomLabel::FitToText() {
  Integer widest = 0;
  for (Integer i = 0; i < formattedLines_.GetCount(); ++i)
    widest = std::max(widest, MeasureText(formattedLines_.Strings(i)));
  if (frame_->GetDrawLeft()) widest += frame_->GetWidth();
  if (frame_->GetDrawRight()) widest += frame_->GetWidth();
  const Integer oldWidth = LayoutWidth();
  const Integer oldLeft = QRRound(size_->GetRaw(1) * size_->GetResolution() / 254.0 * GetZoom() / 100);
  Integer left = oldLeft;
  if (EffectiveAlignment() == taRightJustify)
    left += oldWidth - widest;
  else if (EffectiveAlignment() == taCenter)
    left += (oldWidth - widest) / 2;
  const Extended toNative = 254.0 / size_->GetResolution() * 100 / GetZoom();
  if (isPrinting_) {
    // During a run the control's window is not touched (the run may be on a worker thread).
    size_->SetRaw(1, size_->GetRaw(1) + (left - oldLeft) * toNative);
    size_->SetRaw(3, widest * toNative);
  } else {
    SetBounds(left, GetTop(), widest, GetHeight());
  }
}

void TQRCustomLabel::BuildFormattedLines() {
  // While loading, a caption may come before AutoSize = False: fitting then would put the text's bounds
  // over the stored ones. Paint and print lay the lines out again.
  if (!GetParent() || GetComponentState().Contains(csLoading)) return;
  formattedLines_.Clear();
  if (GetCaptionBased()) {
    WrapText(printCaption_);
    RaiseHeight(FullSample);
  } else if (lines_->GetCount() > 0) {
    WrapLines();
  }
  if (autoSize_ && parentReport_ && !updatingBounds_) [[unlikely]] {
    updatingBounds_ = true;
    FitToText();
    updatingBounds_ = false;
    RaiseHeight(LineSample);
  }
  doneFormat_ = true;
}

void TQRCustomLabel::WrapLines() {
  for (Integer i = 0; i < lines_->GetCount(); ++i) {
    if (autoSize_)
      formattedLines_.Add(lines_->Strings(i));
    else
      WrapText(lines_->Strings(i));
  }
}

void TQRCustomLabel::RaiseHeight(const String& sample) {
  if (!parentReport_ || updatingBounds_) return;
  // The sample's height depends on the font alone: asked again only when the font is another one.
  const HFONT font = GetFont()->GetHandle();
  if (font != sampleFont_ || &sample != sampleText_) [[unlikely]] {
    sampleHeight_ = parentReport_->TextHeight(GetFont(), sample);
    sampleFont_ = font;
    sampleText_ = &sample;
  }
  const Integer zoom = GetZoom();
  const Integer needed = sampleHeight_ * zoom / 100 + 1;
  // Asked at every record: a height found enough is not worked out again while nothing changed.
  if (size_->GetRaw(0) == tallEnough_.length && size_->GetResolution() == tallEnough_.resolution &&
      zoom == tallEnough_.zoom && needed == tallEnough_.needed) [[likely]]
    return;
  RaiseHeightTo(needed);
}

void TQRCustomLabel::RaiseHeightTo(Integer needed) {
  const Extended length = size_->GetRaw(0);
  const Integer resolution = size_->GetResolution();
  const Integer zoom = GetZoom();
  const Integer height = QRRound(length * resolution / 254.0 * zoom / 100);
  if (height >= needed) {
    tallEnough_ = {length, resolution, zoom, needed};
    return;
  }
  updatingBounds_ = true;
  if (isPrinting_)
    size_->SetRaw(0, needed * 254.0 / size_->GetResolution() * 100 / GetZoom());
  else
    SetHeight(needed);
  updatingBounds_ = false;
}

void TQRCustomLabel::Prepare() {
  TQRPrintable::Prepare();
  currentLine_ = 0;
  printFinished_ = true;
  SetCaption(caption_);
}

void TQRCustomLabel::GetExpandedHeight(Extended& newheight) {
  BuildFormattedLines();
  const Integer lineHeight = parentReport_
                                 ? MulDiv(parentReport_->TextHeight(GetFont(), u"W"), GetZoom(), 100)
                                 : GetCanvas()->TextHeight(u"W");
  newheight = static_cast<Extended>(lineHeight) * formattedLines_.GetCount();
}

Extended TQRCustomLabel::PageLineHeight(Integer pixels, Extended factor) {
  // Asked at every print; a division in extended precision is slow, and the answer mostly the last one.
  if (pixels != pageLine_.pixels || factor != pageLine_.factor) pageLine_ = {pixels, factor, pixels / factor};
  return pageLine_.height;
}

void TQRCustomLabel::Print(Integer OfsX, Integer OfsY) {
  if (CanPrint()) PrintText(OfsX, OfsY);
}

void TQRCustomLabel::PrintText(Integer OfsX, Integer OfsY) {
  if (!parentReport_) return;
  if (!qrPrinter_) Prepare();
  PrintFormattedLines(qrPrinter_->GetCanvas(), OfsX, OfsY);
}

void TQRCustomLabel::PrintFormattedLines(TCanvas* canvas, Integer OfsX, Integer OfsY) {
  // An extended value kept in a local across a call goes through memory, and storing one is slow
  // (several steps): the measures are copied as bytes into the label, the positions worked out from
  // them where they are used, and the line height read where the label keeps it.
  const Extended* LH = &pageLine_.height;
  Extended noCanvasLH;
  if (canvas) {
    const Integer linePixels = parentReport_->PageTextHeight(canvas, GetFont(), LineSample);
    // Read after the height is measured: held across the call, the factor would go through memory.
    const Extended factor = qrPrinter_->GetYFactor();
    PageLineHeight(linePixels, factor);
  } else [[unlikely]] {
    noCanvasLH = parentReport_->TextHeight(GetFont(), LineSample) * 254.0 / 96;
    LH = &noCanvasLH;
  }
  // Height, left, top and width as the print began; the height as an OnPrint handler left it.
  TPrintBox& box = printBox_;
  size_->CopyRaw(box.start.data(), 0, 4);
  box.ofsX = OfsX;
  box.ofsY = OfsY;
  String savedCaption;
  const bool captionChanged = OnPrint && RunOnPrint(canvas, savedCaption);
  BuildFormattedLines();
  size_->CopyRaw(&box.laidOutWidth, 3, 1);
  // Mostly a label prints one line that has room, on the page alone: that step is kept short, as
  // the code a record runs through pushes the text drawing out of the cache. Whatever it would
  // leave out (an export, a frame, links, stretching, a continuation) takes the full step.
  if (!captionChanged && printFinished_ && PrintsOneLine(canvas, *LH)) return;
  PrintLines(canvas, LH, captionChanged, savedCaption);
}

bool TQRCustomLabel::PrintsOneLine(TCanvas* canvas, Extended LH) {
  if (!canvas || formattedLines_.GetCount() != 1 || !parentReport_->GetFinalPass()) return false;
  const String& line = formattedLines_.Strings(0);
  if (line.empty() || fullJustify_ || verticalAlignment_ != tlTop || !GetVisible() || frame_->AnyFrame())
    return false;
  if (parentReport_->UsePreviewLinks && activeInPreview_) return false;
  if (UseRightToLeftReading() || ExportFilter()) return false;
  const TPrintBox& box = printBox_;
  if (!(box.Top() + LH <= box.Top() + box.start[0] + 1)) return false;
  printBox_.inset = 0;
  printBox_.insetLeft = printBox_.insetTop = false;
  const Integer alignment = EffectiveAlignment();
  if (!transparent_) FillBackground(canvas, alignment);
  const HDC dc = canvas->GetHandle();
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TextAlign(alignment, false));
  TQRPrinter* printer = qrPrinter_;
  ExtTextOut(dc, printer->XPos(printBox_.TextX(alignment, autoSize_)), printer->YPos(printBox_.Top()), 0,
             nullptr, line.data(), static_cast<UINT>(line.size()), nullptr);
  currentLine_ = 1;
  printFinished_ = true;
  return true;
}

UINT TQRCustomLabel::TextAlign(Integer alignment, bool rightToLeft) {
  const UINT reading = rightToLeft ? UINT{TA_RTLREADING} : 0;
  if (alignment == taRightJustify) return reading | TA_RIGHT | TA_TOP;
  if (alignment == taCenter) return reading | TA_CENTER | TA_TOP;
  return reading | TA_LEFT | TA_TOP;
}

void TQRCustomLabel::FillBackground(TCanvas* canvas, Integer alignment) {
  TQRPrinter* printer = qrPrinter_;
  const TPrintBox& box = printBox_;
  const Extended& H = box.start[0];
  const Extended& W0 = box.start[3];
  const Extended& W = box.laidOutWidth;
  const auto boxLeft = [&]() __attribute__((always_inline)) { return box.Left(); };
  const auto boxTop = [&]() __attribute__((always_inline)) { return box.Top(); };
  const bool toRight = alignment == taRightJustify;
  const Integer textWidth = toRight ? canvas->TextWidth(printCaption_) : 0;
  // Mostly the pen is thin already; setting it only when it is not keeps the setter off the record path.
  if (TPen* pen = canvas->GetPen(); pen->GetWidth() != 0) pen->SetWidth(0);
  printer->FillBox(
      TRect(printer->XPos(toRight ? std::max(boxLeft(), boxLeft() + W0 - textWidth / printer->GetXFactor())
                                  : boxLeft()),
            printer->YPos(boxTop()), printer->XPos(toRight ? boxLeft() + W0 : boxLeft() + W),
            printer->YPos(boxTop() + H)),
      GetColor());
}

void TQRCustomLabel::PrintLines(TCanvas* canvas, const Extended* LH, bool captionChanged,
                                String& savedCaption) {
  TPrintBox& box = printBox_;
  const Extended& H = box.start[0];
  const Extended& W = box.laidOutWidth;
  const bool finalPass = parentReport_->GetFinalPass() && canvas;
  TQRPrinter* printer = qrPrinter_;
  const Integer alignment = EffectiveAlignment();
  if (finalPass && !transparent_) FillBackground(canvas, alignment);
  const bool framed = frame_->AnyFrame();
  const Integer inset = framed ? QRRound(frame_->GetWidth() / 72.0 * 254) : 0;
  box.inset = inset;
  box.insetLeft = framed && frame_->GetDrawLeft();
  box.insetTop = framed && frame_->GetDrawTop();
  TQRExportFilter* filter = ExportFilter();
  if (filter) [[unlikely]]
    ExportBox(filter, canvas, alignment);
  // The text's box inside the frame.
  const auto X = [&]() __attribute__((always_inline)) { return box.TextLeft(); };
  const auto Y = [&]() __attribute__((always_inline)) { return box.TextTop(); };
  // How far the band stretched for the label (set only once it stretched: nothing is stored while it
  // does not), and the bottom its lines must stay above.
  Extended E;
  bool stretched = false;
  const auto bottom = [&]() __attribute__((always_inline)) {
    return stretched ? Y() + H + 1 + E : Y() + H + 1;
  };
  UINT options = 0;
  const bool rightToLeft = UseRightToLeftReading();
  if (rightToLeft) options |= ETO_RTLREADING;
  const UINT align = TextAlign(alignment, rightToLeft);
  Extended CY = Y();
  if (formattedLines_.GetCount() == 1 && canvas && verticalAlignment_ != tlTop) CY += VerticalOffset(canvas);
  // The canvas's state is settled from here on: asking for its handle, which checks that state,
  // for every call would only check it again. Only an export filter may use the canvas between lines.
  const HDC dc = canvas ? canvas->GetHandle() : nullptr;
  if (dc) {
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, align);
  }
  // The lines' left edge on the page, converted at the first line printed.
  Integer lineLeft = 0;
  bool lineLeftKnown = false;
  const bool continuing = !printFinished_;
  if (!continuing) currentLine_ = 0;
  bool hasExpanded = false;
  bool printedAny = false;
  while (currentLine_ < formattedLines_.GetCount()) {
    // A line below the one printed last: moving down after the last line would only store the value.
    if (printedAny) CY += *LH;
    bool room = CY + *LH <= bottom();
    if (!room && autoStretch_)
      room = StretchBand(canvas, *LH, CY, E, stretched, hasExpanded, finalPass && !transparent_, align);
    // A line taller than a whole page would never find room: a continuation prints at least one.
    if (!room && !(continuing && !printedAny && autoStretch_)) break;
    const String& line = formattedLines_.Strings(currentLine_);
    if (finalPass && !line.empty()) {
      if (fullJustify_) {
        PrintJustified(canvas, line, QRRound(box.TextX(alignment, autoSize_)), CY, options);
      } else if (GetVisible()) {
        if (!lineLeftKnown) {
          lineLeft = printer->XPos(box.TextX(alignment, autoSize_));
          lineLeftKnown = true;
        }
        ExtTextOut(filter ? canvas->GetHandle() : dc, lineLeft, printer->YPos(CY), options, nullptr,
                   line.data(), static_cast<UINT>(line.size()), nullptr);
      }
      if (parentReport_->UsePreviewLinks && activeInPreview_ && parentReport_->GetCurrentLinkPage())
        AddPreviewItem(line, box.LineStart(alignment, autoSize_), CY);
    }
    // An empty line too: a document keeps the gap it leaves between paragraphs.
    if (filter) ExportLine(filter, canvas, line, alignment, box.TextX(alignment, autoSize_), CY);
    ++currentLine_;
    printedAny = true;
  }
  printFinished_ = currentLine_ >= formattedLines_.GetCount() || !autoStretch_;
  if (captionChanged) printCaption_ = std::move(savedCaption);
  if (framed && (finalPass || (filter && canvas))) {
    const TRect r(printer->XPos(X() - (frame_->GetDrawLeft() ? inset : 0)),
                  printer->YPos(Y() - (frame_->GetDrawTop() ? inset : 0)), printer->XPos(X() + W),
                  printer->YPos(stretched ? Y() + H + E : Y() + H));
    frame_->PaintIt(canvas, r, printer->GetXFactor(), printer->GetYFactor());
  }
}

bool TQRCustomLabel::RunOnPrint(TCanvas* canvas, String& savedCaption) {
  String value = printCaption_;
  OnPrint(this, value);
  // The handler may change the font and the height.
  if (canvas) {
    const Integer linePixels = parentReport_->PageTextHeight(canvas, GetFont(), LineSample);
    PageLineHeight(linePixels, qrPrinter_->GetYFactor());
  }
  size_->CopyRaw(printBox_.start.data(), 0, 1);
  if (value == printCaption_) return false;
  savedCaption = std::move(printCaption_);
  printCaption_ = std::move(value);
  return true;
}

void TQRCustomLabel::ExportBox(TQRExportFilter* filter, TCanvas* canvas, Integer alignment) {
  // Only a filter asks whose text it is given: copying the name at every print would cost more.
  TQRRunGlobals& g = QRRunGlobals();
  g.CurrentControlName = GetName();
  QRCurrentControlName = GetName();
  QRCurrentBandName = g.CurrentBandName;
  if (transparent_ || GetColor() == clWhite) return;
  TQRPrinter* printer = qrPrinter_;
  const TPrintBox& at = printBox_;
  Extended left = at.Left(), width = at.laidOutWidth;
  if (alignment == taRightJustify && canvas) {
    width = canvas->TextWidth(printCaption_) / printer->GetXFactor();
    left = at.Left() + at.start[3] - width;
  }
  TQRExportBox box(GetColor(), printer->XPos(width), printer->YPos(at.start[0]));
  filter->AcceptGraphic(printer->XPos(left), printer->YPos(at.Top()), &box);
}

Extended TQRCustomLabel::VerticalOffset(TCanvas* canvas) {
  TQRPrinter* printer = qrPrinter_;
  const Extended d = (printBox_.start[0] * printer->GetYFactor() -
                      parentReport_->PageTextHeight(canvas, GetFont(), FullSample)) /
                     printer->GetYFactor();
  return verticalAlignment_ == tlCenter ? d / 2 : d;
}

bool TQRCustomLabel::StretchBand(TCanvas* canvas, Extended LH, Extended CY, Extended& E, bool& stretched,
                                 bool& hasExpanded, bool fill, UINT align) {
  TQRCustomBand* band = ParentBand();
  if (!band || !band->CanExpand(LH)) return false;
  if (!stretched) E = 0;
  stretched = true;
  const Extended oldE = E;
  band->ExpandBand(LH, E, hasExpanded);
  const TPrintBox& at = printBox_;
  const Extended H = at.start[0];
  const bool room = CY + LH <= at.TextTop() + H + 1 + E;
  if (fill) {
    TQRPrinter* printer = qrPrinter_;
    printer->FillBox(
        TRect(printer->XPos(at.TextLeft()), printer->YPos(at.TextTop() + H + oldE),
              printer->XPos(at.TextLeft() + at.laidOutWidth), printer->YPos(at.TextTop() + H + E)),
        GetColor());
    SetBkMode(canvas->GetHandle(), TRANSPARENT);
    SetTextAlign(canvas->GetHandle(), align);
  }
  return room;
}

void TQRCustomLabel::AddPreviewItem(const String& line, Extended left, Extended top) {
  auto item = std::make_unique<TPageItemRec>();
  item->controlname = GetName();
  item->controlclass = ClassType()->ClassName();
  item->recordnumber = QRRunGlobals().CurrentDetailNumber;
  item->textcontent = line;
  item->left = left * 96 / 254;
  item->top = top * 96 / 254;
  item->width = GetWidth();
  item->height = GetHeight();
  parentReport_->GetCurrentLinkPage()->addItemRec(std::move(item));
}

void TQRCustomLabel::ExportLine(TQRExportFilter* filter, TCanvas* canvas, const String& line,
                                Integer alignment, Extended tx, Extended CY) {
  if (fullJustify_ && canvas) {
    ExportJustified(filter, canvas, line, QRRound(tx), CY);
  } else if (QRFilterTakesTextRecords(filter)) {
    TExportInfoRec r;
    r.Xpos = tx;
    r.Ypos = CY;
    r.Font = GetFont();
    r.BGColor = GetColor();
    r.Alignment = static_cast<TAlignment>(alignment);
    r.VAlignment = verticalAlignment_;
    r.Text = line;
    r.Column = xlColumn_;
    r.XLNumFormat = xlNumFormat_;
    r.NumberMask = numberMask_ ? *numberMask_ : String();
    r.ExportAs = exportAs_;
    r.ControlName = GetName();
    r.ControlWidth = printBox_.laidOutWidth;
    r.controlHeight = printBox_.start[0];
    r.controlLeft = printBox_.TextLeft();
    r.controlTop = printBox_.TextTop();
    filter->TextOutRec(r);
  } else {
    filter->TextOut(tx, CY, GetFont(), GetColor(), static_cast<TAlignment>(alignment), line);
  }
}

void TQRCustomLabel::PrintJustified(TCanvas* canvas, const String& line, Integer tx, Extended cy,
                                    UINT options) {
  LayOutJustified(canvas, line, tx, [&](const String& w, Extended x) {
    ExtTextOut(canvas->GetHandle(), QRRound(x), qrPrinter_->YPos(cy), options, nullptr, w.data(),
               static_cast<UINT>(w.size()), nullptr);
  });
}

void TQRCustomLabel::ExportJustified(TQRExportFilter* filter, TCanvas* canvas, const String& line, Integer tx,
                                     Extended cy) {
  const auto alignment = static_cast<TAlignment>(EffectiveAlignment());
  LayOutJustified(canvas, line, tx, [&](const String& w, Extended x) {
    // Device pixels of the page back to 0.1 mm.
    filter->TextOut(x / qrPrinter_->GetXFactor(), cy, GetFont(), GetColor(), alignment, w);
  });
}

void TQRCustomLabel::LayOutJustified(TCanvas* canvas, const String& line, Integer tx,
                                     const std::function<void(const String&, Extended)>& place) {
  TQRPrinter* printer = qrPrinter_;
  std::vector<String> words;
  String word;
  for (Char c : line + u" ") {
    if (c == u' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  const Extended scale = printer->YPos(100000) / 100000.0 / 0.37795;
  const Extended available = scale * GetWidth();
  Extended total = 0;
  for (const String& w : words) total += canvas->TextWidth(w);
  const Extended space = canvas->TextWidth(u" ");
  Extended gap = space;
  if (words.size() > 1 && total < available)
    gap = (available - total) / static_cast<Extended>(words.size() - 1);
  if (space > 0 && gap / space > maxBreakChars_) gap = space;
  Extended x = printer->XPos(tx);
  for (const String& w : words) {
    place(w, x);
    x += canvas->TextWidth(w) + gap;
  }
}

void TQRCustomLabel::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->SetFont(GetFont());
  const Integer size = QRRound(GetFont()->GetSize() * GetZoom() / 100.0);
  if (canvas->GetFont()->GetSize() != size) canvas->GetFont()->SetSize(size);
  TQRPrintable::Paint();
  const Integer lineHeight = canvas->TextHeight(u"W");
  BuildFormattedLines();
  if (!transparent_) {
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(GetColor());
    canvas->FillRect(TRect(0, 0, GetWidth(), GetHeight()));
  }
  Integer x = 0, y = 0;
  const Integer inset = QRRound(GetZoom() * (frame_->GetWidth() / 72.0 * 96) / 100);
  if (frame_->GetDrawTop() && frame_->GetWidth() > 0) y += inset;
  if (frame_->GetDrawLeft()) x += inset;
  HDC dc = canvas->GetHandle();
  SetBkMode(dc, TRANSPARENT);
  switch (EffectiveAlignment()) {
    case taRightJustify:
      SetTextAlign(dc, TA_RIGHT | TA_TOP);
      x = GetWidth();
      break;
    case taCenter:
      SetTextAlign(dc, TA_CENTER | TA_TOP);
      x += GetWidth() / 2;
      break;
    default:
      SetTextAlign(dc, TA_LEFT | TA_TOP);
  }
  const Integer count = formattedLines_.GetCount();
  for (Integer i = 0; i < count; ++i) {
    const String& line = formattedLines_.Strings(i);
    if (line.empty()) continue;
    Integer ly = y + i * lineHeight;
    if (count == 1 && verticalAlignment_ == tlCenter)
      ly = QRRound(y + (GetHeight() - canvas->TextHeight(u"Wq")) / 2.0);
    else if (count == 1 && verticalAlignment_ == tlBottom)
      ly = QRRound(y + GetHeight() - static_cast<Extended>(lineHeight));
    ExtTextOut(dc, x, ly, 0, nullptr, line.data(), static_cast<UINT>(line.size()), nullptr);
  }
}

void TQRCustomLabel::DefineProperties(TFiler* filer) {
  TQRPrintable::DefineProperties(filer);
  filer->DefineProperty(u"FontSize", TReaderProc(this, &TQRCustomLabel::ReadFontSize),
                        TWriterProc(this, &TQRCustomLabel::WriteFontSize), true);
}

void TQRCustomLabel::ReadFontSize(TReader* reader) { fontSize_ = reader->ReadInteger(); }
void TQRCustomLabel::WriteFontSize(TWriter* writer) { writer->WriteInteger(GetFont()->GetSize()); }

void TQRCustomLabel::Loaded() {
  TQRPrintable::Loaded();
  if (fontSize_ > 0) GetFont()->SetSize(fontSize_);
  doneFormat_ = false;
}

// ---- TQRLabel and TQRMemo ----

void TQRLabel::Published(TPropBuilder<TQRLabel>& p) {
  using L = TQRLabel;
  p.Str(u"Caption", &L::GetCaption, &L::SetCaption);
  p.Enum(u"WrapStyle", WrapStyleType(), &L::GetWrapStyle, &L::SetWrapStyle).Default(BreakOnSpaces);
  p.Enum(u"VerticalAlignment", TextLayoutType(), &L::GetVerticalAlignment, &L::SetVerticalAlignment)
      .Default(tlTop);
}

void TQRMemo::Published(TPropBuilder<TQRMemo>& p) {
  using M = TQRMemo;
  p.Object(u"Lines", &M::GetLines, &M::SetLines);
  p.Bool(u"FullJustify", &M::GetFullJustify, &M::SetFullJustify).Default(false);
  p.Int(u"MaxBreakChars", &M::GetMaxBreakChars, &M::SetMaxBreakChars).Default(5);
}

TQRMemo::TQRMemo(TComponent* owner) : TQRCustomLabel(owner) { captionBased_ = false; }
