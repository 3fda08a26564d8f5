// The edit box's look beyond what its edit window paints: the image at the text start chosen from the
// value, the grey text of an empty editor, the red mark of an empty required value, and the tooltip of a
// text too long for the box.
#include <algorithm>

#include "gridlib/base/GridLibCore.h"
#include "gridlib/editors/DBCtrlsEh.h"
#include "platform/data/DataSet.h"
#include "platform/graphics/Gdi.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/ScopeGuard.h"

namespace {

// The edit window draws its frame inside its own rectangle.
Integer EditFrameWidth(TCustomDBEditEh* edit) { return edit->GetBorderStyle() == bsSingle ? 2 : 0; }

}  // namespace

// ---- Empty-data text ----

TCustomControlEmptyDataInfoEh::TCustomControlEmptyDataInfoEh(TControl* control)
    : font_(std::make_unique<TFont>()), control_(control) {}

// The handler is dropped first, so nothing the font reports while it is being destroyed can reach
// FontChanged.
TCustomControlEmptyDataInfoEh::~TCustomControlEmptyDataInfoEh() { font_->OnChange = TNotifyEvent(); }

// Runs from the derived constructor, because DefaultFont and DefaultAlignment get their answers
// from the derived class. OnChange is attached last: attached earlier, the silver colour and the
// italic style would pass through FontChanged and clear parentFont_ at once.
void TCustomControlEmptyDataInfoEh::InitFont() {
  if (TFont* defaultFont = DefaultFont()) font_->Assign(defaultFont);
  font_->SetColor(clSilver);
  font_->SetStyle(font_->GetStyle() << fsItalic);
  alignment_ = DefaultAlignment();
  font_->OnChange = TNotifyEvent(this, &TCustomControlEmptyDataInfoEh::FontChanged);
}

// A change made from outside cuts the tie to the control's font. Changes made by
// RefreshDefaultFont arrive with fontUpdating_ set and leave the tie alone.
void TCustomControlEmptyDataInfoEh::FontChanged(TObject*) {
  if (fontUpdating_) return;
  parentFont_ = false;
  Changed();
}

void TCustomControlEmptyDataInfoEh::Changed() {
  if (control_) control_->Invalidate();
}

TAlignment TCustomControlEmptyDataInfoEh::GetAlignment() {
  return alignmentIsStored_ ? alignment_ : DefaultAlignment();
}

// Marking the alignment as stored comes first, because that step copies the current default into
// alignment_. If the default is right and right is asked for, the value is now pinned and the
// comparison below finds nothing more to do.
void TCustomControlEmptyDataInfoEh::SetAlignment(TAlignment value) {
  SetAlignmentIsStored(true);
  if (alignment_ == value) return;
  alignment_ = value;
  Changed();
}

// Turning this on freezes the default of the moment, so the text does not jump. Turning it off
// makes GetAlignment follow the control again, and alignment_ is overwritten the next time it is
// turned on.
void TCustomControlEmptyDataInfoEh::SetAlignmentIsStored(bool value) {
  if (alignmentIsStored_ == value) return;
  if (value) alignment_ = DefaultAlignment();
  alignmentIsStored_ = value;
  Changed();
}

void TCustomControlEmptyDataInfoEh::SetColor(TColor value) {
  if (color_ == value) return;
  color_ = value;
  Changed();
}

// With false the refresh does nothing, so the font keeps its last values and merely stops
// following the control.
void TCustomControlEmptyDataInfoEh::SetParentFont(bool value) {
  parentFont_ = value;
  RefreshDefaultFont();
  Changed();
}

void TCustomControlEmptyDataInfoEh::SetText(const String& value) {
  if (text_ == value) return;
  text_ = value;
  Changed();
}

// A colour of its own is enough without any text: the empty box is then painted in that colour.
bool TCustomControlEmptyDataInfoEh::Showing() {
  return (!text_.empty() || color_ != clDefault) && IsControlEmpty();
}

// Only size, name and charset are taken over, so the grey colour and the italic style from
// InitFont survive each refresh.
void TCustomControlEmptyDataInfoEh::RefreshDefaultFont() {
  TFont* defaultFont = DefaultFont();
  if (!parentFont_ || !defaultFont) return;
  // The old flag is put back on scope exit, not simply cleared, so a refresh inside another update
  // does not end the outer one early, and an exception cannot leave the flag set.
  const bool saved = fontUpdating_;
  fontUpdating_ = true;
  auto restore = MakeScopeExit([this, saved] { fontUpdating_ = saved; });
  font_->SetSize(defaultFont->GetSize());
  font_->SetName(defaultFont->GetName());
  font_->SetCharset(defaultFont->GetCharset());
}

TControlEmptyDataInfoEh::TControlEmptyDataInfoEh(TCustomDBEditEh* editControl)
    : TCustomControlEmptyDataInfoEh(editControl) {
  InitFont();
}

TCustomDBEditEh* TControlEmptyDataInfoEh::EditControl() const {
  return static_cast<TCustomDBEditEh*>(GetControl());
}

TAlignment TControlEmptyDataInfoEh::DefaultAlignment() {
  return EditControl() ? EditControl()->GetAlignment() : taLeftJustify;
}

// Without an edit control the font stands in for its own default, and a refresh then copies its
// values onto themselves.
TFont* TControlEmptyDataInfoEh::DefaultFont() { return EditControl() ? EditControl()->GetFont() : GetFont(); }

bool TControlEmptyDataInfoEh::IsControlEmpty() { return EditControl() && EditControl()->IsEmpty(); }

// Paints into the rectangle and margins that the edit box computes for its own text, so the grey
// text stands where typed text would. An unfocused box is filled first; a focused one keeps the
// window's background.
void TControlEmptyDataInfoEh::PaintEmptyDataInfo(TCanvas* canvas) {
  TCustomDBEditEh* edit = EditControl();
  canvas->SetFont(GetFont());
  const TRect text = edit->CalcEditRect();
  const TPoint margins = edit->GetTextMargins();
  TAlignment alignment = GetAlignment();
  // Left and right trade places in a right-to-left box, while centre stays as it is.
  if (edit->UseRightToLeftAlignment()) {
    if (alignment == taLeftJustify)
      alignment = taRightJustify;
    else if (alignment == taRightJustify)
      alignment = taLeftJustify;
  }
  // The width is measured with the font set above, so SetFont has to come first. Centred in a
  // rectangle from 2 to 102, a text 40 wide starts at (102 + 2 - 40) / 2 = 32.
  const Integer width = canvas->TextWidth(GetText());
  Integer x = text.Left + margins.X;
  if (alignment == taRightJustify)
    x = text.Right - width - margins.X;
  else if (alignment == taCenter)
    x = (text.Right + text.Left - width) / 2;
  canvas->GetBrush()->SetColor(GetColor() == clDefault ? edit->GetPaintBackgroundColor() : GetColor());
  if (edit->Focused()) {
    // The caret blinks where typing starts: the grey text goes round it, and the window's own
    // background (with the caret on it) stays.
    Integer caret = text.Left + margins.X;
    if (edit->GetWordWrap() && edit->GetAlignment() == taRightJustify)
      caret = text.Right - margins.X;
    else if (edit->GetWordWrap() && edit->GetAlignment() == taCenter)
      caret = (text.Left + text.Right) / 2;
    // Takes a column one pixel wide out of the clip region, so the text cannot paint over the
    // blinking caret.
    ExcludeClipRect(canvas->GetHandle(), caret, text.Top, caret + 1, text.Bottom);
    // With a clear brush the text is drawn without a filled background, leaving what the window
    // painted visible between the letters.
    canvas->GetBrush()->SetStyle(bsClear);
  } else {
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->FillRect(text);
  }
  canvas->TextRect(text, x, text.Top + margins.Y, GetText());
  // The same canvas goes on to PaintFlatBorder, which needs a solid brush for its frames.
  canvas->GetBrush()->SetStyle(bsSolid);
}

// ---- Edit image ----

void TEditImageEh::Assign(TPersistent* source) {
  // A null source or one of another class gives null here and is left to the base class.
  auto* other = dynamic_cast<TEditImageEh*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  images_ = other->images_;
  imageIndex_ = other->imageIndex_;
  visible_ = other->visible_;
  width_ = other->width_;
  Changed();
}

// The index does not affect the width, so a repaint is enough. Going through Changed would lead
// back into EditImageChanged, which itself sets the index through UpdateImageIndex.
void TEditImageEh::SetImageIndex(Integer value) {
  if (imageIndex_ == value) return;
  imageIndex_ = value;
  if (editControl_) editControl_->Invalidate();
}

void TEditImageEh::SetImages(TCustomImageList* value) {
  if (images_ == value) return;
  images_ = value;
  // Asks the list to tell the edit box when it is freed, since images_ is a pointer to a list
  // owned elsewhere.
  if (value && editControl_) value->FreeNotification(editControl_);
  Changed();
}

void TEditImageEh::SetUseImageHeight(bool value) {
  if (useImageHeight_ == value) return;
  useImageHeight_ = value;
  Changed();
}

void TEditImageEh::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  Changed();
}

void TEditImageEh::SetWidth(Integer value) {
  if (width_ == value) return;
  width_ = value;
  Changed();
}

// The four extra pixels are the gap of two on each side that PaintOverWidget takes off again
// before drawing. A list 16 wide with width_ at 0 gives 20; a hidden image or a missing list gives
// 0, and the text then starts at the frame.
Integer TEditImageEh::DrawWidth() const {
  if (!visible_ || !images_) return 0;
  return (width_ > 0 ? width_ : images_->GetWidth()) + 4;
}

void TEditImageEh::Changed() {
  if (editControl_) editControl_->EditImageChanged();
}

// ---- Tooltip window ----

TRect TToolTipsWindow::CalcHintRect(Integer maxWidth, const String& hint, void* data) {
  // The font comes through the data pointer, which must therefore be a TFont or null. It is set
  // before the base class measures, so the rectangle fits the font the hint is drawn in.
  if (data) GetFont()->Assign(static_cast<TFont*>(data));
  return THintWindow::CalcHintRect(maxWidth, hint, data);
}

// ---- The edit box's side ----

void TCustomDBEditEh::SetImages(TCustomImageList* value) {
  // Giving a list also switches the image on. Taking it away leaves the visible flag alone, as
  // DrawWidth is 0 without a list anyway.
  editImage_->SetImages(value);
  if (value) editImage_->SetVisible(true);
}

// Brings everything that depends on the image's width into line. imageWidth_ is stored first
// because CalcEditRect and the painting read it, and the same width becomes the edit window's left
// margin so typed text starts after the image.
void TCustomDBEditEh::EditImageChanged() {
  if (destroying_) return;
  imageWidth_ = editImage_->DrawWidth();
  Perform(EM_SETMARGINS, EC_LEFTMARGIN, static_cast<LPARAM>(MAKELONG(static_cast<Word>(imageWidth_), 0)));
  // An image list taller than the text makes an auto-sized box tall enough for it.
  if (GetAutoSize()) AdjustSize();
  UpdateImageIndex();
  Invalidate();
}

// The index is settled in three steps, each overriding the one before: the default, the value
// itself if it is one of the numeric types tested, then the event handler. Other types, null and
// strings among them, keep the default; 2.5 gives image 2 and 3.5 gives image 4.
void TCustomDBEditEh::UpdateImageIndex() {
  if (!editImage_ || !editImage_->GetVisible() || !editImage_->GetImages()) return;
  Integer index = DefaultImageIndex();
  const Variant value = GetVariantValue();
  const TVarType type = value.Type();
  if (type == varSmallint || type == varInteger || type == varSingle || type == varDouble ||
      type == varCurrency)
    index = RoundInt(value.AsDouble());  // halves to even, as the library rounds
  if (OnGetImageIndex) OnGetImageIndex(this, index);
  editImage_->SetImageIndex(index);
}

void TCustomDBEditEh::SetHighlightRequired(bool value) {
  if (highlightRequired_ == value) return;
  highlightRequired_ = value;
  Invalidate();
}

// The program's own ShowHint wish is kept apart in ownShowHint_. Turning tooltips off therefore
// does not switch off a hint that was asked for separately.
void TCustomDBEditEh::SetTooltips(bool value) {
  tooltips_ = value;
  TControl::SetShowHint(tooltips_ || ownShowHint_);
}

void TCustomDBEditEh::SetShowHint(bool value) {
  ownShowHint_ = value;
  TControl::SetShowHint(tooltips_ || ownShowHint_);
}

// The area left for text after frame, buttons and image; the painting, the margins and the
// clipping test all build on it. In a bordered box 120 wide with 17 of buttons and 20 of image it
// runs from 22 to 101. From right to left the sides swap and it runs from 19 to 98.
TRect TCustomDBEditEh::CalcEditRect() {
  const Integer frame = EditFrameWidth(this);
  const Integer buttons = buttonsBox_ && buttonsBox_->GetVisible() ? buttonsBox_->GetButtonsWidth() : 0;
  TRect r(frame, frame, GetWidth() - frame - buttons, GetHeight() - frame);
  if (UseRightToLeftAlignment()) r = TRect(frame + buttons, frame, GetWidth() - frame, GetHeight() - frame);
  if (imageWidth_ > 0) {
    if (UseRightToLeftAlignment())
      r.Right -= imageWidth_;
    else
      r.Left += imageWidth_;
  }
  return r;
}

TPoint TCustomDBEditEh::GetTextMargins() {
  // The edit window keeps a pixel's gap before the text (where the caret stands on an empty text) and
  // centres the line vertically, moved down by its top margin.
  const TRect r = CalcEditRect();
  const Integer textHeight = GetFontTextHeightEh(nullptr, GetFont(), false);
  // A text 13 high in a rectangle 17 high starts 2 below its top, plus the top margin. The lower
  // limit of 0 keeps a font taller than the box from starting above it.
  return TPoint(1, std::max<Integer>(0, (r.Height() - textHeight) / 2) + GetTopMargin());
}

// Measures the text in the box's font on a screen device context, so it does not need the edit's
// own window handle. The old font is selected back before the context is released, as GDI
// requires.
bool TCustomDBEditEh::IsTextClipped() {
  const TRect r0 = CalcEditRect();
  TRect measured(0, 0, std::max<Integer>(1, r0.Width()), 0);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetFont()->GetHandle());
  const String text = GetText();
  // DT_CALCRECT only measures and draws nothing. DT_NOPREFIX makes an ampersand count as a
  // character instead of underlining the next one.
  DrawText(dc, text.c_str(), static_cast<Integer>(text.size()), &measured, DT_CALCRECT | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // Two pixels of the width are held back. In a rectangle 100 wide a text of 98 still fits and one
  // of 99 counts as clipped.
  return r0.Width() - 2 < measured.Width() || r0.Height() < measured.Height();
}

// A disabled box takes the button face colour whatever its own colour is. The image strip, the own
// text and the empty-data fill all ask here, so they match.
TColor TCustomDBEditEh::GetPaintBackgroundColor() {
  return StyleServices()->GetSystemColor(IsEnabled() ? GetColor() : clBtnFace);
}

TColor TCustomDBEditEh::GetPaintFontColor() {
  return IsEnabled() ? StyleServices()->GetSystemColor(GetFont()->GetColor())
                     : StyleServices()->GetSystemColor(clGrayText);
}

// Errs towards yes: an unfocused box always qualifies, since PaintsOwnText may have to replace
// what the window shows. Only a focused, left-aligned box with none of these extras gets a no.
bool TCustomDBEditEh::PaintsOverWidget() const {
  return editImage_->GetVisible() || highlightRequired_ || !emptyDataInfo_->GetText().empty() ||
         emptyDataInfo_->GetColor() != clDefault || wordWrap_ || flat_ || mouseAboveControl_ ||
         GetAlignment() != taLeftJustify || !focused_;
}

// The order matters: PaintOwnText fills the whole text rectangle, so the red mark and the grey
// text have to come after it or they would be erased.
void TCustomDBEditEh::PaintOverWidget(HDC dc) {
  TCanvas canvas;
  canvas.SetHandle(dc);
  if (editImage_->Showing()) {
    const Integer frame = EditFrameWidth(this);
    TRect image(frame, frame, frame + imageWidth_, GetHeight() - frame);
    if (UseRightToLeftAlignment())
      image = TRect(GetWidth() - frame - imageWidth_, frame, GetWidth() - frame, GetHeight() - frame);
    canvas.GetBrush()->SetColor(GetPaintBackgroundColor());
    canvas.FillRect(image);
    // Takes back the four pixels of width that DrawWidth added, so a strip 20 wide leaves 16 for
    // the image.
    InflateRect(&image, -2, -1);
    DrawCenteredImageOnDCEh(dc, image, editImage_->GetImages(), editImage_->GetImageIndex(), false);
  }
  if (PaintsOwnText()) PaintOwnText(&canvas);
  DrawRequiredState(&canvas);
  if (emptyDataInfo_->Showing()) emptyDataInfo_->PaintEmptyDataInfo(&canvas);
  PaintFlatBorder(&canvas);
  // The device context belongs to the caller, so the canvas lets go of it before it is destroyed.
  canvas.SetHandle(nullptr);
}

void TCustomDBEditEh::DrawRequiredState(TCanvas* canvas) {
  bool draw = highlightRequired_ && dataLink_->GetActive();
  if (draw) {
    // A box not bound to data is judged by its own value and text. A bound one is marked only
    // while its record is being edited or inserted, and only if the field is required and still
    // null.
    if (DataIndepended()) {
      draw = GetVariantValue().IsNull() || GetText().empty();
    } else {
      TField* field = GetField();
      TDataSet* dataSet = field ? field->GetDataSet() : nullptr;
      draw = dataSet && (dataSet->GetState() == dsEdit || dataSet->GetState() == dsInsert) &&
             field->GetRequired() && field->IsNull();
    }
  }
  // The handler has the last word and is asked even when highlighting is off, so it can both add
  // and suppress the mark.
  if (OnCheckDrawRequiredState) OnCheckDrawRequiredState(this, draw);
  if (!draw) return;
  const TRect r = CalcEditRect();
  canvas->GetPen()->SetColor(clRed);
  canvas->GetPen()->SetStyle(psDot);
  canvas->MoveTo(r.Left + 2, r.Bottom - 1);
  canvas->LineTo(r.Right - 3, r.Bottom - 1);
}

// ---- Height, border and own painting ----

TColor HoverFrameColorEh() { return MixColorsPercentEh(clHighlight, clWindow, 40); }

Integer TCustomDBEditEh::CalcAutoHeight() {
  // Eight border widths round the text line; the flat look and the plain (not 3-D) one take two less.
  const Integer borders = 6 + 2 * ((flat_ ? 0 : 1) - (GetCtl3D() ? 0 : 1));
  Integer line = GetFontTextHeightEh(nullptr, TControl::GetFont(), false);
  TCustomImageList* images = editImage_ ? editImage_->GetImages() : nullptr;
  if (images && editImage_->GetUseImageHeight() && images->GetHeight() > line) line = images->GetHeight();
  return GetSystemMetrics(SM_CYBORDER) * borders + line;
}

bool TCustomDBEditEh::CanAutoSize(Integer& /*newWidth*/, Integer& newHeight) {
  // Without a border (a grid's cell editor) the height is the holder's to choose.
  if (GetBorderStyle() != bsSingle || destroying_) return false;
  newHeight = CalcAutoHeight();
  return true;
}

void TCustomDBEditEh::SetBorderStyle(TBorderStyle value) {
  TCustomEdit::SetBorderStyle(value);
  // CanAutoSize depends on the border style, so a box that has just gained a border must have its
  // height worked out again.
  if (GetAutoSize()) AdjustSize();
}

void TCustomDBEditEh::SetAlwaysShowBorder(bool value) {
  if (alwaysShowBorder_ == value) return;
  alwaysShowBorder_ = value;
  UpdateBorderActive();
}

// Merges focus, mouse, design time and the always-show setting into one flag. Only a real change
// of that flag repaints the box and updates the buttons, so callers may call this freely after
// changing any of them.
void TCustomDBEditEh::UpdateBorderActive() {
  if (GetComponentState().Contains(csLoading) || destroying_) return;
  const bool active =
      GetComponentState().Contains(csDesigning) || focused_ || mouseAboveControl_ || alwaysShowBorder_;
  if (active == borderActive_) return;
  borderActive_ = active;
  if (HandleAllocated()) Invalidate();
  UpdateEditButtonsState();
}

void TCustomDBEditEh::SetWordWrap(bool value) {
  if (wordWrap_ == value) return;
  wordWrap_ = value;
  UpdateWindowAlignment();
  Invalidate();
}

// The edit window itself is aligned only when it wraps words. On a single line it stays
// left-aligned, and another alignment appears when PaintOwnText draws the unfocused box.
void TCustomDBEditEh::UpdateWindowAlignment() {
  const TAlignment window = wordWrap_ ? GetAlignment() : taLeftJustify;
  if (TCustomEdit::GetAlignment() != window) TCustomEdit::SetAlignment(window);
}

// While a copy is painted the text comes from the field, so the upper or lower case setting has to
// be applied here. Otherwise the box's own text is used, through GetEditText when there is a mask.
String TCustomDBEditEh::GetDisplayTextForPaintCopy() {
  TField* field = GetField();
  if (GetControlState().Contains(csPaintCopy) && field) {
    const String text = field->GetDisplayText();
    if (GetCharCase() == ecUpperCase) return AnsiUpperCaseEh(text);
    if (GetCharCase() == ecLowerCase) return AnsiLowerCaseEh(text);
    return text;
  }
  return IsMasked() ? GetEditText() : GetText();
}

// Apart from painting a copy, a focused box always answers no, so the text being typed stays the
// edit window's to draw.
bool TCustomDBEditEh::PaintsOwnText() {
  // A copy for another record shows that record's text, which the edit window does not hold.
  if (GetControlState().Contains(csPaintCopy)) return true;
  // An unfocused edit window would still show its selection: the editor's own text hides it.
  return !focused_ && (wordWrap_ || GetAlignment() != taLeftJustify ||
                       (GetHideSelection() && HandleAllocated() && GetSelLength() > 0));
}

// Without an image the rectangle is empty and contains no point, so GetCursorAt needs no test of
// its own.
TRect TCustomDBEditEh::GetEditImageRect() {
  if (imageWidth_ <= 0) return TRect();
  const Integer frame = EditFrameWidth(this);
  if (UseRightToLeftAlignment())
    return TRect(GetWidth() - frame - imageWidth_, frame, GetWidth() - frame, GetHeight() - frame);
  return TRect(frame, frame, frame + imageWidth_, GetHeight() - frame);
}

TRect TCustomDBEditEh::GetEditButtonsRect() {
  if (!buttonsBox_ || !buttonsBox_->GetVisible()) return TRect();
  return buttonsBox_->GetBoundsRect();
}

// The image and the buttons show an arrow even if the box has a cursor of its own. Over the text
// that cursor wins, and the default one becomes the text beam.
TCursor TCustomDBEditEh::GetCursorAt(TPoint clientPoint) {
  if (PtInRect(GetEditImageRect(), clientPoint) || PtInRect(GetEditButtonsRect(), clientPoint))
    return crArrow;
  return GetCursor() == crDefault ? TCursor{crIBeam} : GetCursor();
}

// Without themes the flat look is two rings of one pixel each: an outer one, sunken when active
// and button-coloured when not, and an inner one always in the button colour. Together they fill
// the frame width of 2 that CalcEditRect leaves free.
void TCustomDBEditEh::PaintFlatBorder(TCanvas* canvas) {
  if (GetBorderStyle() != bsSingle || !GetCtl3D()) return;
  TRect r(0, 0, GetWidth(), GetHeight());
  if (!ThemesEnabled()) {
    if (!flat_) return;
    if (borderActive_) {
      DrawEdge(canvas->GetHandle(), &r, BDR_SUNKENOUTER, BF_RECT);
    } else {
      canvas->GetBrush()->SetColor(clBtnFace);
      canvas->FrameRect(r);
    }
    InflateRect(&r, -1, -1);
    canvas->GetBrush()->SetColor(clBtnFace);
    canvas->FrameRect(r);
    return;
  }
  // The themed frame lights under the mouse as the edit window lights it on focus.
  if (mouseAboveControl_ && !focused_ && IsEnabled()) {
    canvas->GetBrush()->SetColor(HoverFrameColorEh());
    canvas->FrameRect(r);
  }
}

// Covers what the edit window drew with a filled rectangle, then draws the text again with the
// box's real alignment, at the margins the window uses.
void TCustomDBEditEh::PaintOwnText(TCanvas* canvas) {
  const TRect r = CalcEditRect();
  canvas->GetBrush()->SetColor(GetPaintBackgroundColor());
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->FillRect(r);
  canvas->SetFont(TControl::GetFont());
  // The colour is set after SetFont, which would otherwise bring in the font's own colour and lose
  // the grey of a disabled box.
  canvas->GetFont()->SetColor(GetPaintFontColor());
  String text = GetDisplayTextForPaintCopy();
  // Replaces each character by the password character before anything is measured, so alignment
  // follows the masked width and the real text never reaches the canvas.
  if (GetPasswordChar() != 0) text = String(text.size(), GetPasswordChar());
  const TPoint margins = GetTextMargins();
  TAlignment alignment = GetAlignment();
  if (UseRightToLeftAlignment() && alignment != taCenter)
    alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
  canvas->GetBrush()->SetStyle(bsClear);
  if (wordWrap_) {
    TRect box(r.Left + margins.X, r.Top + 1, r.Right - margins.X, r.Bottom - 1);
    TTextFormat format{tfWordBreak, tfNoPrefix};
    if (alignment == taRightJustify) format.Include(tfRight);
    if (alignment == taCenter) format.Include(tfCenter);
    // Measuring with tfCalcRect changes the rectangle it is given, so a copy is used and box keeps
    // its full size for the drawing.
    TRect measured = box;
    TTextFormat calc = format;
    calc.Include(tfCalcRect);
    canvas->TextRect(measured, text, calc);
    // A text that fits one line stays where the edit window shows it; more lines start at the top.
    if (measured.Height() < box.Height()) box.Top = std::max(box.Top, r.Top + margins.Y);
    canvas->TextRect(box, text, format);
  } else {
    const Integer width = canvas->TextWidth(text);
    Integer x = r.Left + margins.X;
    if (alignment == taRightJustify)
      x = r.Right - width - margins.X;
    else if (alignment == taCenter)
      x = (r.Left + r.Right - width) / 2;
    canvas->TextRect(r, x, r.Top + margins.Y, text);
  }
  // Made solid again because the painters that follow on this canvas fill and frame with the same
  // brush.
  canvas->GetBrush()->SetStyle(bsSolid);
}
