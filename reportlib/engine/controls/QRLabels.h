// Text controls: the text machinery of every label-like control (layout into lines that fit the
// width, alignment, printing line by line with band stretching and continuation on the next page)
// and the fixed label and the memo built on it.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/classes/Delegate.h"
#include "platform/classes/StringList.h"
#include "platform/controls/StdCtrls.h"
#include "reportlib/engine/QRPrintable.h"

enum TWrapStyle { BreakOnSpaces, BreakAnywhere };

using TQRLabelOnPrintEvent = TDelegate<void(TObject* sender, String& Value)>;

// The lines a label's text is laid out into. The text is laid out again for every record printed, so
// the lines keep their storage from one layout to the next: a line of about the same length as the
// record before takes no allocation.
class TQRFormattedLines {
 public:
  void Clear() { count_ = 0; }
  void Add(const String& line) {
    if (count_ < lines_.size())
      lines_[count_] = line;
    else
      lines_.push_back(line);
    ++count_;
  }
  Integer GetCount() const { return static_cast<Integer>(count_); }
  // Index from 0 below GetCount().
  const String& Strings(Integer index) const { return lines_[static_cast<size_t>(index)]; }

 private:
  std::vector<String> lines_;
  size_t count_ = 0;
};

class TQRCustomLabel : public TQRPrintable {
  KIV_CLASS(TQRCustomLabel, TQRPrintable)
 public:
  static void Published(TPropBuilder<TQRCustomLabel>& p);
  explicit TQRCustomLabel(TComponent* owner);
  ~TQRCustomLabel() override;

  // Sets the caption and the printed caption and lays the text out again.
  const String& GetCaption() const { return caption_; }
  void SetCaption(const String& value);
  const String& GetPrintCaption() const { return printCaption_; }
  virtual bool GetCaptionBased() const { return captionBased_; }
  bool GetAutoSize() const { return autoSize_; }
  void SetAutoSize(bool value) override { autoSize_ = value; }
  bool GetAutoStretch() const { return autoStretch_; }
  void SetAutoStretch(bool value);
  bool GetWordWrap() const { return wordWrap_; }
  void SetWordWrap(bool value);
  TWrapStyle GetWrapStyle() const { return wrapStyle_; }
  void SetWrapStyle(TWrapStyle value) { wrapStyle_ = value; }
  bool GetFullJustify() const { return fullJustify_; }
  void SetFullJustify(bool value) { fullJustify_ = value; }
  Integer GetMaxBreakChars() const { return maxBreakChars_; }
  void SetMaxBreakChars(Integer value) { maxBreakChars_ = value; }
  TTextLayout GetVerticalAlignment() const { return verticalAlignment_; }
  void SetVerticalAlignment(TTextLayout value) { verticalAlignment_ = value; }
  TStrings* GetLines() const { return lines_.get(); }
  void SetLines(TStrings* value);
  const TQRFormattedLines* GetFormattedLines() const { return &formattedLines_; }
  Integer GetCurrentLine() const { return currentLine_; }

  // Breaks the caption or the lines into formatted lines that fit the width.
  virtual void BuildFormattedLines();
  void Prepare() override;
  void Print(Integer OfsX, Integer OfsY) override;
  void GetExpandedHeight(Extended& newheight) override;
  void DefineProperties(TFiler* filer) override;
  void Loaded() override;
  void SetParent(TWinControl* parent) override;

  TQRLabelOnPrintEvent OnPrint;

 protected:
  void Paint() override;
  void SetPrintCaption(String value) { printCaption_ = std::move(value); }
  // The width the text wraps at, in pixels of the design size. The steps a record's print runs
  // through are inlined into it (here and below): a call of their own is more code for each record.
  [[gnu::always_inline]] inline Integer LayoutWidth() const;
  Integer MeasureText(const String& text);
  // Whether the text fits the width on one line; measures only when its characters leave doubt.
  [[gnu::always_inline]] inline bool FitsWhole(const String& text, Integer width);
  // The alignment as right to left leaves it.
  Integer EffectiveAlignment() const {
    if (!UseRightToLeftAlignment()) return alignment_;
    if (alignment_ == taLeftJustify) return taRightJustify;
    if (alignment_ == taRightJustify) return taLeftJustify;
    return alignment_;
  }
  // A line's height in 0.1 mm from its height in the page's pixels.
  Extended PageLineHeight(Integer pixels, Extended factor);
  // Prints the lines at the label's place moved by the offsets (0.1 mm).
  void PrintFormattedLines(TCanvas* canvas, Integer OfsX, Integer OfsY);
  // Print for a control already found printable: the data controls ask before they read their text.
  void PrintText(Integer OfsX, Integer OfsY);

  bool captionBased_ = true;
  bool doneFormat_ = false;
  bool autoSize_ = true;
  bool autoStretch_ = false;
  String caption_;
  TWrapStyle wrapStyle_ = BreakOnSpaces;
  Integer currentLine_ = 0;
  String printCaption_;
  // The mask (the control's own) that formatted the number now printed, null for a text; a
  // spreadsheet shows the value with it.
  const String* numberMask_ = nullptr;
  Integer fontSize_ = 0;
  TQRFormattedLines formattedLines_;
  std::unique_ptr<TStringList> lines_;
  bool wordWrap_ = true;
  bool fullJustify_ = false;
  Integer maxBreakChars_ = 5;
  TTextLayout verticalAlignment_ = tlTop;
  bool updatingBounds_ = false;
  // The last sample measured for the label's height (one of the samples this unit keeps), with its font.
  HFONT sampleFont_ = nullptr;
  const String* sampleText_ = nullptr;
  Integer sampleHeight_ = 0;
  // The last length, resolution, zoom and needed height found tall enough for the sample.
  struct TTallEnough {
    Extended length = -1;
    Integer resolution = 0, zoom = 0, needed = 0;
  };
  TTallEnough tallEnough_;
  // The layout width last worked out, with what it was worked out from.
  struct TLayoutWidth {
    Extended raw = -1;
    Integer resolution = 0, zoom = 0, pixels = 0;
  };
  mutable TLayoutWidth layoutWidth_;
  // The line height in 0.1 mm last worked out from the page's pixels and the printer's factor.
  struct TPageLine {
    Integer pixels = -1;
    Extended factor = 0, height = 0;
  };
  TPageLine pageLine_;
  // The label's measures while it prints (0.1 mm): height, left, top and width as the print began,
  // the width the layout left, the offsets it prints at and the frame's inset on its framed sides. Kept here
  // rather than in locals, where the compiler would keep what it works out from them across calls and store
  // each such extended value, which is slow.
  struct TPrintBox {
    std::array<Extended, 4> start{};
    Extended laidOutWidth = 0;
    Integer ofsX = 0, ofsY = 0;
    Integer inset = 0;
    bool insetLeft = false, insetTop = false;
    // The box's left and top on the page, and the text's inside the frame.
    Extended Left() const { return start[1] + ofsX; }
    Extended Top() const { return start[2] + ofsY; }
    Extended TextLeft() const {
      Extended x = Left();
      if (insetLeft) x += inset;
      return x;
    }
    Extended TextTop() const {
      Extended y = Top();
      if (insetTop) y += inset;
      return y;
    }
    // Where the lines start, and where they are drawn from as they are aligned: a label sized to
    // its text keeps the side it is aligned to.
    [[gnu::always_inline]] Extended LineStart(Integer alignment, bool autoSize) const {
      if (autoSize && alignment == taRightJustify) return TextLeft() - (laidOutWidth - start[3]);
      if (autoSize && alignment == taCenter) return TextLeft() - (laidOutWidth - start[3]) / 2;
      return TextLeft();
    }
    [[gnu::always_inline]] Extended TextX(Integer alignment, bool autoSize) const {
      if (alignment == taRightJustify) return LineStart(alignment, autoSize) + laidOutWidth;
      if (alignment == taCenter) return LineStart(alignment, autoSize) + laidOutWidth / 2;
      return LineStart(alignment, autoSize);
    }
  };
  TPrintBox printBox_;

 private:
  [[gnu::always_inline]] inline void WrapText(const String& text);
  [[gnu::always_inline]] inline void WrapParagraph(const String& paragraph);
  // The steps of the layout a caption's one line does not take, out of line: the line list of a
  // memo, a text of several paragraphs, and a paragraph that does not fit the width whole.
  [[gnu::noinline]] void WrapLines();
  [[gnu::noinline]] void WrapParagraphs(const String& text);
  [[gnu::noinline]] void BreakParagraph(const String& paragraph);
  // Raises the label to the height of a line of the sample (one of the samples this unit keeps);
  // RaiseHeightTo works the height out and raises it when the last one found enough may not be.
  [[gnu::always_inline]] inline void RaiseHeight(const String& sample);
  [[gnu::noinline]] void RaiseHeightTo(Integer needed);
  void AddWord(String& line, const String& word);
  void FitToText();
  void ReadFontSize(TReader* reader);
  void WriteFontSize(TWriter* writer);
  void PrintJustified(TCanvas* canvas, const String& line, Integer tx, Extended cy, UINT options);
  void ExportJustified(TQRExportFilter* filter, TCanvas* canvas, const String& line, Integer tx, Extended cy);
  // The rare steps of printing the lines, out of line. RunOnPrint lets the handler change the printed
  // caption (saved for the end of the print, answering whether it changed) and rereads the height;
  // StretchBand stretches the band for one more line where it can, answering whether the line has room.
  [[gnu::cold]] bool RunOnPrint(TCanvas* canvas, String& savedCaption);
  // Prints the one line laid out when it has room and nothing but the page takes it, answering
  // whether it did; PrintLines prints the lines in every other case.
  [[gnu::always_inline]] inline bool PrintsOneLine(TCanvas* canvas, Extended LH);
  [[gnu::noinline]] void PrintLines(TCanvas* canvas, const Extended* LH, bool captionChanged,
                                    String& savedCaption);
  // Fills the box behind the text with the label's colour; the text alignment for the canvas.
  [[gnu::noinline]] void FillBackground(TCanvas* canvas, Integer alignment);
  static UINT TextAlign(Integer alignment, bool rightToLeft);
  [[gnu::noinline]] void ExportBox(TQRExportFilter* filter, TCanvas* canvas, Integer alignment);
  [[gnu::noinline]] Extended VerticalOffset(TCanvas* canvas);
  [[gnu::noinline]] bool StretchBand(TCanvas* canvas, Extended LH, Extended CY, Extended& E, bool& stretched,
                                     bool& hasExpanded, bool fill, UINT align);
  [[gnu::cold]] void AddPreviewItem(const String& line, Extended left, Extended top);
  [[gnu::noinline]] void ExportLine(TQRExportFilter* filter, TCanvas* canvas, const String& line,
                                    Integer alignment, Extended tx, Extended CY);
  // Places the words of a justified line: place gets each word and its x in device pixels.
  void LayOutJustified(TCanvas* canvas, const String& line, Integer tx,
                       const std::function<void(const String&, Extended)>& place);
};

class TQRLabel : public TQRCustomLabel {
  KIV_CLASS(TQRLabel, TQRCustomLabel)
 public:
  static void Published(TPropBuilder<TQRLabel>& p);
  explicit TQRLabel(TComponent* owner) : TQRCustomLabel(owner) {}
};

class TQRMemo : public TQRCustomLabel {
  KIV_CLASS(TQRMemo, TQRCustomLabel)
 public:
  static void Published(TPropBuilder<TQRMemo>& p);
  explicit TQRMemo(TComponent* owner);
  bool GetCaptionBased() const override { return false; }
  bool Stretches() const override { return true; }
};

const TTypeInfo* WrapStyleType();
const TTypeInfo* TextLayoutType();
