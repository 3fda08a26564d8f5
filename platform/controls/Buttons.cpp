// The speed button drawn with the theme services on its parent, with exclusive groups, and the bitmap
// button over the push button with a glyph and the stock kinds.
#include "platform/controls/Buttons.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "platform/controls/private/ControlsQt.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Themes.h"
#include "platform/graphics/private/CanvasQt.h"

namespace {
// Implements two buttons that carry a glyph: one paints itself on a canvas, the other hands its
// picture to a Qt push button. The speed button keeps the lasting choice in down_ and the look of
// the moment in state_; mouse handlers and SetDown change both, and Paint reads them. Group
// changes travel as a CM_BUTTONPRESSED broadcast through the parent, and the siblings answer it in
// Dispatch. The bitmap button sends changes of kind, glyph and layout to SyncIcon, which does
// nothing until the widget exists, so InitQtWidget calls it again. Both own their glyph bitmap and
// work out its picture count in GlyphChanged.
const TTypeInfo* ButtonLayoutType() {
  static const TTypeInfo t =
      TTypeInfo::Enum(u"TButtonLayout", {u"blGlyphLeft", u"blGlyphRight", u"blGlyphTop", u"blGlyphBottom"});
  return &t;
}
const TTypeInfo* BitBtnKindType() {
  static const TTypeInfo t =
      TTypeInfo::Enum(u"TBitBtnKind", {u"bkCustom", u"bkOK", u"bkCancel", u"bkHelp", u"bkYes", u"bkNo",
                                       u"bkClose", u"bkAbort", u"bkRetry", u"bkIgnore", u"bkAll"});
  return &t;
}

// The glyph's picture for a state: up, disabled, clicked, down; a missing one falls back to up.
Integer GlyphIndex(TButtonState state, Integer numGlyphs) {
  // With two pictures a disabled button takes picture 1, but a clicked one asks for picture 2,
  // which the strip does not hold, and so takes picture 0.
  Integer index = state == bsDisabled ? 1 : state == bsDown ? 2 : state == bsExclusive ? 3 : 0;
  return index < numGlyphs ? index : 0;
}
}  // namespace

// ---- TSpeedButton ----

void TSpeedButton::Published(TPropBuilder<TSpeedButton>& p) {
  p.Bool(u"AllowAllUp", &TSpeedButton::GetAllowAllUp, &TSpeedButton::SetAllowAllUp).Default(false);
  p.Int(u"GroupIndex", &TSpeedButton::GetGroupIndex, &TSpeedButton::SetGroupIndex).Default(0);
  p.Bool(u"Down", &TSpeedButton::GetDown, &TSpeedButton::SetDown).Default(false);
  p.Bool(u"Flat", &TSpeedButton::GetFlat, &TSpeedButton::SetFlat).Default(false);
  p.Object(u"Glyph", &TSpeedButton::GetGlyph, &TSpeedButton::SetGlyph);
  p.Enum(u"Layout", ButtonLayoutType(), &TSpeedButton::GetLayout, &TSpeedButton::SetLayout)
      .Default(blGlyphLeft);
  p.Int(u"Margin", &TSpeedButton::GetMargin, &TSpeedButton::SetMargin).Default(-1);
  p.Int(u"NumGlyphs", &TSpeedButton::GetNumGlyphs, &TSpeedButton::SetNumGlyphs).Default(1);
  p.Int(u"Spacing", &TSpeedButton::GetSpacing, &TSpeedButton::SetSpacing).Default(4);
  p.Bool(u"Transparent", &TSpeedButton::GetTransparent, &TSpeedButton::SetTransparent).Default(true);
}

// Size, colour and style go straight into the fields, so no setter runs during construction. The
// glyph's handler is connected in the body, when the bitmap already exists.
TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner), glyph_(std::make_unique<TBitmap>()) {
  controlStyle_ = {csCaptureMouse, csDoubleClicks};
  width_ = 23;
  height_ = 22;
  parentColor_ = true;
  color_ = clBtnFace;
  glyph_->OnChange = TNotifyEvent(this, &TSpeedButton::GlyphChanged);
}

// The bitmap is a member and outlives this body, so its handler is cut first; a change notice
// during its release would otherwise reach a button already being destroyed.
TSpeedButton::~TSpeedButton() { glyph_->OnChange = TNotifyEvent(); }

// The button keeps its own bitmap and takes over the content of value, which stays with the
// caller; null empties the glyph. GlyphChanged is the handler that follows the change.
void TSpeedButton::SetGlyph(TBitmap* value) {
  if (value)
    glyph_->Assign(value);
  else
    glyph_->SetSize(0, 0);
}

void TSpeedButton::GlyphChanged(TObject*) {
  // A strip of square pictures tells how many it holds.
  Integer w = glyph_->GetWidth(), h = glyph_->GetHeight();
  // A 64x16 strip gives 4 pictures. An 80x16 one would give 5 and a 24x16 one leaves a remainder,
  // so both keep the count set before. The test of h comes first because an empty bitmap would
  // divide by zero. A strip that fits replaces a count given through SetNumGlyphs earlier.
  if (h > 0 && w % h == 0 && w / h >= 1 && w / h <= 4) numGlyphs_ = w / h;
  Invalidate();
}

void TSpeedButton::SetNumGlyphs(TNumGlyphs value) {
  numGlyphs_ = std::clamp<Integer>(value, 1, 4);
  Invalidate();
}

// Joining a group while down raises the member that was down there, through the broadcast. Moving
// to group 0 sends nothing.
void TSpeedButton::SetGroupIndex(Integer value) {
  if (groupIndex_ == value) return;
  groupIndex_ = value;
  UpdateExclusive();
}

// The broadcast copies the new value to the siblings, so the buttons of a group agree on whether
// the last one down may be raised.
void TSpeedButton::SetAllowAllUp(bool value) {
  if (allowAllUp_ == value) return;
  allowAllUp_ = value;
  UpdateExclusive();
}

// Outside loading, a button without a group cannot stay down, and a request to raise the down
// button is dropped silently unless AllowAllUp is set. Callers that need the outcome must read
// GetDown afterwards.
void TSpeedButton::SetDown(bool value) {
  // A form resource may name Down before GroupIndex: Loaded checks it once both are read.
  if (GetComponentState().Contains(csLoading)) {
    down_ = value;
    state_ = value ? bsExclusive : bsUp;
    return;
  }
  if (groupIndex_ == 0) value = false;
  if (value == down_) return;
  if (down_ && !allowAllUp_ && !GetComponentState().Contains(csLoading)) return;
  // The new state must be in place before the broadcast, because the siblings read down_ of the
  // sender to decide whether to rise.
  down_ = value;
  state_ = value ? bsExclusive : bsUp;
  Invalidate();
  if (value) UpdateExclusive();
}

// Settles what SetDown accepted unchecked during loading: Down without a group is dropped, and a
// button that is down now raises its siblings.
void TSpeedButton::Loaded() {
  TGraphicControl::Loaded();
  if (groupIndex_ == 0) {
    down_ = false;
    state_ = bsUp;
  }
  if (down_) UpdateExclusive();
}

void TSpeedButton::SetFlat(bool value) {
  flat_ = value;
  Invalidate();
}
void TSpeedButton::SetLayout(TButtonLayout value) {
  layout_ = value;
  Invalidate();
}
// Values below -1 become -1, the mark for centring, so the layout code meets no other negative
// margin.
void TSpeedButton::SetMargin(Integer value) {
  margin_ = std::max<Integer>(value, -1);
  Invalidate();
}
void TSpeedButton::SetSpacing(Integer value) {
  spacing_ = value;
  Invalidate();
}
void TSpeedButton::SetTransparent(bool value) {
  transparent_ = value;
  Invalidate();
}

// Tells the buttons of the same group on the parent: the one down raises the others, and they share
// AllowAllUp.
void TSpeedButton::UpdateExclusive() {
  // Group 0 means no group, and without a parent there are no siblings to tell.
  if (groupIndex_ == 0 || !GetParent()) return;
  TMessage m{};
  m.Msg = CM_BUTTONPRESSED;
  m.WParam = static_cast<WPARAM>(groupIndex_);
  // The receiver casts LParam back to a TSpeedButton, so whoever sends this message must put a
  // speed button there.
  m.LParam = reinterpret_cast<LPARAM>(this);
  GetParent()->Broadcast(m);
}

void TSpeedButton::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case CM_BUTTONPRESSED: {
      auto* sender = reinterpret_cast<TSpeedButton*>(message.LParam);
      // The broadcast may come back to its sender, which must not raise itself; other groups are
      // passed over as well.
      if (static_cast<Integer>(message.WParam) != groupIndex_ || sender == this || !sender) return;
      // The fields are set directly and not through SetDown, which would refuse to raise a down
      // button when AllowAllUp is off. A sender that is up raises nobody and passes on just its
      // AllowAllUp.
      if (sender->down_ && down_) {
        down_ = false;
        state_ = bsUp;
        Invalidate();
      }
      allowAllUp_ = sender->allowAllUp_;
      return;
    }
    case CM_MOUSEENTER:
      mouseInControl_ = true;
      if (flat_) Invalidate();
      break;
    case CM_MOUSELEAVE:
      mouseInControl_ = false;
      if (flat_) Invalidate();
      break;
    case CM_ENABLEDCHANGED:
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
      Invalidate();
      break;
    // The accelerator in the caption clicks the button if it is enabled and visible on a showing
    // parent. Otherwise the message goes on to the base class.
    case CM_DIALOGCHAR: {
      auto& key = reinterpret_cast<TCMDialogChar&>(message);
      if (IsAccel(key.CharCode, GetCaption()) && IsEnabled() && GetVisible() && GetParent() &&
          GetParent()->GetShowing()) {
        // A held key repeats the message: the repeats are still marked as handled but do not click
        // again.
        if (!KeyDataIsRepeat(key.KeyData)) Click();
        key.Result = 1;
        return;
      }
      break;
    }
    default:
      break;
  }
  TGraphicControl::Dispatch(message);
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  TGraphicControl::MouseDown(button, shift, x, y);
  if (button != mbLeft || !IsEnabled()) return;
  // A button that is already down keeps its exclusive look while pressed. The press is followed
  // through dragging_ in either case, so that MouseUp can finish it.
  if (!down_) {
    state_ = bsDown;
    Invalidate();
  }
  dragging_ = true;
}

void TSpeedButton::MouseMove(TShiftState shift, Integer x, Integer y) {
  TGraphicControl::MouseMove(shift, x, y);
  if (!dragging_) return;
  // Leaving the button with the mouse held shows it as it would be without the press, and coming
  // back shows it pressed again. It is repainted just when the look changes.
  TButtonState next = down_ ? bsExclusive : bsUp;
  if (x >= 0 && x < width_ && y >= 0 && y <= height_ && !down_) next = bsDown;
  if (next != state_) {
    state_ = next;
    Invalidate();
  }
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  TGraphicControl::MouseUp(button, shift, x, y);
  if (!dragging_ || button != mbLeft) return;
  // Cleared before anything else, so the press is over by the time the click handler runs.
  dragging_ = false;
  bool doClick = x >= 0 && x < width_ && y >= 0 && y <= height_;
  if (groupIndex_ == 0) {
    state_ = bsUp;
    Invalidate();
  } else if (doClick) {
    // SetDown may refuse, as when the down button of a group without AllowAllUp is clicked again.
    // The button then stays down, yet the click below still happens.
    SetDown(!down_);
    if (down_) state_ = bsExclusive;
    Invalidate();
  } else {
    state_ = down_ ? bsExclusive : bsUp;
    Invalidate();
  }
  // Comes last, so a handler that reads GetDown or GetState sees the result of this click. A
  // release outside the button gives no click.
  if (doClick) Click();
}

void TSpeedButton::Click() { TGraphicControl::Click(); }

// Paints the background, then the themed frame, then glyph and caption, each over the one before.
void TSpeedButton::Paint() {
  TCanvas* canvas = GetCanvas();
  TRect r = GetClientRect();
  bool enabled = IsEnabled();
  TButtonState shown = enabled ? state_ : bsDisabled;
  // A disabled button that is down in a group still counts as pressed, so its content stays
  // shifted and the user can see which one is chosen.
  if (!enabled && down_ && groupIndex_ != 0) shown = bsExclusive;
  bool pressed = shown == bsDown || shown == bsExclusive;
  HDC dc = canvas->GetHandle();
  // The background is left to the parent just when the button is both flat and transparent.
  if (!transparent_ || !flat_) {
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(shown == bsExclusive && !flat_ ? clBtnHighlight : color_);
    canvas->FillRect(r);
    dc = canvas->GetHandle();
  }
  TCustomStyleServices* style = StyleServices();
  if (flat_) {
    TThemedToolBar part = !enabled               ? ttbButtonDisabled
                          : shown == bsDown      ? ttbButtonPressed
                          : shown == bsExclusive ? (mouseInControl_ ? ttbButtonCheckedHot : ttbButtonChecked)
                          : mouseInControl_      ? ttbButtonHot
                                                 : ttbButtonNormal;
    // A flat button at rest or disabled gets no frame; it stands out when hot, pressed or checked.
    if (part != ttbButtonNormal && part != ttbButtonDisabled)
      style->DrawElement(dc, style->GetElementDetails(part), r);
  } else {
    TThemedButton part = !enabled          ? tbPushButtonDisabled
                         : pressed         ? tbPushButtonPressed
                         : mouseInControl_ ? tbPushButtonHot
                                           : tbPushButtonNormal;
    style->DrawElement(dc, style->GetElementDetails(part), r);
  }
  DrawGlyphAndCaption(canvas, r, pressed);
}

// Lays the glyph and the caption out as the class library does: Margin from the edge (-1 centres the
// pair), Spacing between them (-1 centres the caption in what is left).
void TSpeedButton::DrawGlyphAndCaption(TCanvas* canvas, const TRect& client, bool pressed) {
  canvas->GetFont()->Assign(font_.get());
  String caption = GetText();
  // DT_CALCRECT draws nothing and only measures the caption into textRect, using the font assigned
  // above.
  TRect textRect(0, 0, client.Width(), 0);
  HDC dc = canvas->GetHandle();
  if (!caption.empty())
    DrawText(dc, caption.c_str(), static_cast<Integer>(caption.size()), &textRect,
             DT_CALCRECT | DT_SINGLELINE);
  else
    textRect = TRect();
  // Width of one picture of the strip: 64 pixels with 4 pictures give 16.
  Integer glyphW = glyph_->GetEmpty() ? 0 : glyph_->GetWidth() / std::max<Integer>(numGlyphs_, 1);
  Integer glyphH = glyph_->GetEmpty() ? 0 : glyph_->GetHeight();
  bool horizontal = layout_ == blGlyphLeft || layout_ == blGlyphRight;
  Integer total = horizontal ? client.Width() : client.Height();
  Integer textSize = horizontal ? textRect.Width() : textRect.Height();
  Integer glyphSize = horizontal ? glyphW : glyphH;
  // With just a glyph or just a caption there is no gap to keep. This also turns a Spacing of -1
  // into 0, so the single part is centred below and not placed at a third.
  Integer spacing = (glyphSize == 0 || textSize == 0) ? 0 : spacing_;
  Integer margin = margin_;
  // Take a width of 100, a glyph of 16 and a text of 40. Margin -1 with Spacing 4 gives a margin
  // of (100 - 16 - 40 - 4) / 2 = 20. With both at -1 the 44 left over are split in three, 14 each
  // for margin and spacing. Margin 10 with Spacing -1 gives a spacing of (100 - 10 - 16 - 40) / 2
  // = 17. Content larger than the button makes the results negative, and it then runs over the
  // edges.
  if (margin == -1) {
    if (spacing == -1) {
      Integer rest = total - glyphSize - textSize;
      margin = rest / 3;
      spacing = margin;
    } else {
      margin = (total - glyphSize - textSize - spacing) / 2;
    }
  } else if (spacing == -1) {
    spacing = (total - margin - glyphSize - textSize) / 2;
  }
  // Pressed content moves one pixel right and down.
  Integer offset = pressed ? 1 : 0;
  TPoint glyphPos, textPos;
  switch (layout_) {
    case blGlyphLeft:
      glyphPos = TPoint(margin, (client.Height() - glyphH) / 2);
      textPos = TPoint(margin + glyphW + spacing, (client.Height() - textRect.Height()) / 2);
      break;
    // Here and for the bottom layout the margin counts from the far edge. With width 100, margin
    // 20, glyph 16, spacing 4 and text 40, the glyph starts at 64 and the text at 20.
    case blGlyphRight:
      glyphPos = TPoint(client.Width() - margin - glyphW, (client.Height() - glyphH) / 2);
      textPos = TPoint(glyphPos.X - spacing - textRect.Width(), (client.Height() - textRect.Height()) / 2);
      break;
    case blGlyphTop:
      glyphPos = TPoint((client.Width() - glyphW) / 2, margin);
      textPos = TPoint((client.Width() - textRect.Width()) / 2, margin + glyphH + spacing);
      break;
    case blGlyphBottom:
      glyphPos = TPoint((client.Width() - glyphW) / 2, client.Height() - margin - glyphH);
      textPos = TPoint((client.Width() - textRect.Width()) / 2, glyphPos.Y - spacing - textRect.Height());
      break;
  }
  if (glyphW > 0) {
    // The one picture is cut into a bitmap of its own, so that it can be drawn transparently
    // without its neighbours in the strip.
    TBitmap part;
    part.SetSize(glyphW, glyphH);
    Integer index = GlyphIndex(IsEnabled() ? state_ : bsDisabled, numGlyphs_);
    part.GetCanvas()->CopyRect(TRect(0, 0, glyphW, glyphH), glyph_->GetCanvas(),
                               Bounds(index * glyphW, 0, glyphW, glyphH));
    part.SetTransparent(true);
    canvas->Draw(glyphPos.X + offset, glyphPos.Y + offset, &part);
  }
  if (caption.empty()) return;
  TRect tr = Bounds(textPos.X + offset, textPos.Y + offset, textRect.Width(), textRect.Height());
  dc = canvas->GetHandle();
  SetBkMode(dc, TRANSPARENT);
  if (!IsEnabled()) {
    // Disabled text looks engraved: a light copy one pixel right and down, then the dark text at
    // its proper place. The dark one must come second to lie on top.
    OffsetRect(&tr, 1, 1);
    SetTextColor(dc, ColorToRGB(clBtnHighlight));
    DrawText(dc, caption.c_str(), static_cast<Integer>(caption.size()), &tr,
             DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    OffsetRect(&tr, -1, -1);
    SetTextColor(dc, ColorToRGB(clBtnShadow));
  } else {
    SetTextColor(dc, ColorToRGB(font_->GetColor()));
  }
  DrawText(dc, caption.c_str(), static_cast<Integer>(caption.size()), &tr,
           DT_SINGLELINE | DT_CENTER | DT_VCENTER);
}

// ---- TBitBtn ----

namespace {
// What a kind brings with it: caption, modal result and the stock Qt icon used when the button has
// no glyph of its own.
struct TKindInfo {
  const Char* caption;
  TModalResult result;
  QStyle::StandardPixmap pixmap;
};
const TKindInfo& KindInfo(TBitBtnKind kind) {
  // Indexed by the value of the kind, so the rows must keep the order of TBitBtnKind; a new kind
  // needs its row at the same position.
  static const TKindInfo infos[] = {
      {u"", mrNone, QStyle::SP_CustomBase},
      {u"OK", mrOk, QStyle::SP_DialogOkButton},
      {u"Cancel", mrCancel, QStyle::SP_DialogCancelButton},
      {u"&Help", mrNone, QStyle::SP_DialogHelpButton},
      {u"&Yes", mrYes, QStyle::SP_DialogYesButton},
      {u"&No", mrNo, QStyle::SP_DialogNoButton},
      {u"&Close", mrNone, QStyle::SP_DialogCloseButton},
      {u"Abort", mrAbort, QStyle::SP_DialogAbortButton},
      {u"&Retry", mrRetry, QStyle::SP_DialogRetryButton},
      {u"&Ignore", mrIgnore, QStyle::SP_DialogIgnoreButton},
      {u"&All", mrAll, QStyle::SP_DialogYesToAllButton},
  };
  return infos[kind];
}
}  // namespace

void TBitBtn::Published(TPropBuilder<TBitBtn>& p) {
  p.Enum(u"Kind", BitBtnKindType(), &TBitBtn::GetKind, &TBitBtn::SetKind).Default(bkCustom);
  p.Str(u"Caption", &TBitBtn::GetCaption, &TBitBtn::SetCaption).Stored(&TBitBtn::IsCaptionStored);
  p.Int(u"ModalResult", &TBitBtn::GetModalResult, &TBitBtn::SetModalResult)
      .Default(0)
      .Stored(&TBitBtn::IsModalResultStored);
  p.Object(u"Glyph", &TBitBtn::GetGlyph, &TBitBtn::SetGlyph);
  p.Enum(u"Layout", ButtonLayoutType(), &TBitBtn::GetLayout, &TBitBtn::SetLayout).Default(blGlyphLeft);
  p.Int(u"Margin", &TBitBtn::GetMargin, &TBitBtn::SetMargin).Default(-1);
  p.Int(u"NumGlyphs", &TBitBtn::GetNumGlyphs, &TBitBtn::SetNumGlyphs).Default(1);
  p.Int(u"Spacing", &TBitBtn::GetSpacing, &TBitBtn::SetSpacing).Default(4);
}

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner), glyph_(std::make_unique<TBitmap>()) {
  glyph_->OnChange = TNotifyEvent(this, &TBitBtn::GlyphChanged);
}

TBitBtn::~TBitBtn() { glyph_->OnChange = TNotifyEvent(); }

// Answers the kind only while Default, Cancel and the modal result still match it. An OK button
// whose Default was cleared reports bkCustom, and reports bkOK again once Default is back. The
// caption is not compared, so a renamed OK button remains bkOK.
TBitBtnKind TBitBtn::GetKind() const {
  if (kind_ == bkCustom) return bkCustom;
  bool wantsDefault = kind_ == bkOK || kind_ == bkYes;
  bool wantsCancel = kind_ == bkCancel || kind_ == bkNo;
  if (wantsDefault != GetDefault() || wantsCancel != GetCancel() ||
      GetModalResult() != KindInfo(kind_).result)
    return bkCustom;
  return kind_;
}

// Overwrites caption, modal result, Default and Cancel, so own values must be set after the kind.
// Choosing bkCustom leaves those as they are and just refreshes the icon.
void TBitBtn::SetKind(TBitBtnKind value) {
  kind_ = value;
  if (value == bkCustom) {
    SyncIcon();
    return;
  }
  SetDefault(value == bkOK || value == bkYes);
  SetCancel(value == bkCancel || value == bkNo);
  SetModalResult(KindInfo(value).result);
  SetCaption(KindInfo(value).caption);
  SyncIcon();
}

// The caption is worth storing when it differs from the one SetKind would give back.
bool TBitBtn::IsCaptionStored() const {
  TBitBtnKind kind = GetKind();
  return kind == bkCustom || GetCaption() != KindInfo(kind).caption;
}

// No comparison with the kind's result is needed: a different result already makes GetKind answer
// bkCustom.
bool TBitBtn::IsModalResultStored() const { return GetKind() == bkCustom; }

void TBitBtn::SetGlyph(TBitmap* value) {
  if (value)
    glyph_->Assign(value);
  else
    glyph_->SetSize(0, 0);
}

void TBitBtn::GlyphChanged(TObject*) {
  Integer w = glyph_->GetWidth(), h = glyph_->GetHeight();
  if (h > 0 && w % h == 0 && w / h >= 1 && w / h <= 4) numGlyphs_ = w / h;
  SyncIcon();
}

void TBitBtn::SetNumGlyphs(TNumGlyphs value) {
  numGlyphs_ = std::clamp<Integer>(value, 1, 4);
  SyncIcon();
}

void TBitBtn::SetLayout(TButtonLayout value) {
  layout_ = value;
  SyncIcon();
}

// Glyph, kind and layout may have been set before the widget existed, when SyncIcon had nothing to
// act on; they are applied here.
void TBitBtn::InitQtWidget(QWidget* widget) {
  TButton::InitQtWidget(widget);
  SyncIcon();
}

// The glyph of its own (its first picture) or the stock one of the kind.
void TBitBtn::SyncIcon() {
  // The cast relies on the widget being a QPushButton.
  auto* button = static_cast<QPushButton*>(GetWidget());
  if (!button) return;
  QIcon icon;
  if (!glyph_->GetEmpty()) {
    Integer w = glyph_->GetWidth() / std::max<Integer>(numGlyphs_, 1);
    // Just the first picture is used: a 32x16 glyph with two pictures gives a 16x16 icon. The
    // conversion to ARGB32 provides the alpha channel that the loop below writes.
    QImage image =
        BitmapImage(glyph_.get()).copy(0, 0, w, glyph_->GetHeight()).convertToFormat(QImage::Format_ARGB32);
    // The bottom-left pixel is the transparent colour, as with the class library's glyphs.
    QRgb key = image.pixel(0, image.height() - 1);
    // Matching pixels inside the picture become transparent too, not just those around its edge.
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) == key) image.setPixel(x, y, qRgba(0, 0, 0, 0));
    icon = QIcon(QPixmap::fromImage(image));
  } else if (kind_ != bkCustom) {
    // Uses kind_ and not GetKind, so the stock icon stays when the modal result or Default was
    // changed afterwards.
    icon = QApplication::style()->standardIcon(KindInfo(kind_).pixmap);
  }
  // With neither a glyph nor a kind the icon is empty, which clears one set earlier.
  button->setIcon(icon);
  // Qt puts the icon at the leading side of the text, so right-to-left direction moves it to the
  // right. The top and bottom layouts show it at the left.
  button->setLayoutDirection(layout_ == blGlyphRight ? Qt::RightToLeft : Qt::LeftToRight);
}

void TBitBtn::Click() {
  // A Close button with no modal result closes its form, as the class library's does.
  if (kind_ == bkClose && GetModalResult() == mrNone) {
    // Without a parent form there is nothing to close, and the ordinary click below runs. With
    // one, Close is called before the click.
    if (TCustomForm* form = GetParentForm(this)) {
      form->Close();
      // NOLINTNEXTLINE(bugprone-parent-virtual-call): TButton's would undo Close's modal result
      TButtonControl::Click();
      return;
    }
  }
  TButton::Click();
}
