// The look of the calendars: the replaceable colour and font policy that every picker asks when it
// paints, and the surface that animates a change of view or period.
#include <cmath>
#include <cstdlib>

#include "gridlib/pickers/DateTimeCalendarPickersEh.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Messages.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/RtlMath.h"

namespace {

// Constants such as clWindow name a system colour and hold no red, green and blue parts. They must
// be resolved before their lightness is measured or they are mixed.
TColor Resolved(TColor color) { return StyleServices()->GetSystemColor(color); }

// Creates the default style on first use, and again if the holder was emptied, so callers get a
// usable style without a null check.
std::unique_ptr<TDateTimeCalendarPickerDrawStyleEh>& CurrentDrawStyle() {
  static std::unique_ptr<TDateTimeCalendarPickerDrawStyleEh> style;
  if (!style) style = std::make_unique<TDateTimeCalendarPickerDrawStyleEh>();
  return style;
}

}  // namespace

TDateTimeCalendarPickerDrawStyleEh* DateTimeCalendarPickerDrawStyleEh() { return CurrentDrawStyle().get(); }

// Takes ownership of the new style and hands the previous one to the caller, who must delete it.
// Passing null brings back a default style at the next request. Pickers look the style up when
// they paint, so they must be repainted to show the change.
TDateTimeCalendarPickerDrawStyleEh* SetDateTimeCalendarPickerDrawStyleEh(
    TDateTimeCalendarPickerDrawStyleEh* style) {
  TDateTimeCalendarPickerDrawStyleEh* previous = CurrentDrawStyle().release();
  CurrentDrawStyle().reset(style);
  return previous;
}

void TDateTimeCalendarPickerDrawStyleEh::SetHolidayBaseFontColor(TColor value) {
  if (value == holidayBaseFontColor_) return;
  holidayBaseFontColor_ = value;
  if (Application && Application->GetHandle()) {
    TMsg msg;
    // A message already waiting is enough to repaint everything, so several changes in a row queue
    // just one.
    if (!PeekMessage(&msg, Application->GetHandle(), WM_THEMECHANGED, WM_THEMECHANGED, PM_NOREMOVE))
      PostMessage(Application->GetHandle(), WM_THEMECHANGED, 0, 0);
  }
}

// Keeps the hue of the base colour and adapts its lightness to the text: black window text, with
// luminance 0, implies a light background and gives 100, while white text gives the brighter 160.
TColor TDateTimeCalendarPickerDrawStyleEh::GetHolidayFontColor() {
  TColor base = GetHolidayBaseFontColor();
  if (base == clDefault) base = clRed;
  return ColorWithLightnessEh(Resolved(base),
                              ColorLuminanceEh(Resolved(GetNormalCellFontColor())) > 127 ? 160 : 100);
}

TColor TDateTimeCalendarPickerDrawStyleEh::GetHolidaySelectedFontColor() {
  return ColorWithLightnessEh(Resolved(clRed),
                              ColorLuminanceEh(Resolved(GetSelectedCellFontColor())) > 99 ? 180 : 60);
}

TColor TDateTimeCalendarPickerDrawStyleEh::GetHolidayOutsidePeriodFontColor() {
  return MixColorsPercentEh(GetHolidayFontColor(), Resolved(GetOutsidePeriodCellFontColor()), 66);
}

TColor TDateTimeCalendarPickerDrawStyleEh::GetHotTrackCellBrushColor() {
  // When the theme draws the hot mark, the brush supplies just the background beneath it.
  if (CanDrawSelectionByStyle()) return clWindow;
  const TColor w = Resolved(clWindow), h = Resolved(clHighlight);
  // The mix is kept with the two colours it was made from, so a change of either system colour
  // makes it be computed again.
  if (w == hotTrackCellBrushColor1_ && h == hotTrackCellBrushColor2_) return hotTrackCellBrushColor_;
  const Integer l1 = ColorLuminanceEh(w), l2 = ColorLuminanceEh(h);
  // The closer the two colours, the larger the percentage. Luminances of 30 and 100 differ by 27
  // percent, which gives 30, and the dark window adds 10 for a result of 40. Luminances of 255 and
  // 100 differ by 60 percent and give 15.
  const Integer d = static_cast<Integer>(std::abs(l1 - l2) / 255.0 * 100);
  Integer p = d <= 19 ? 50 : d <= 25 ? 40 : d <= 31 ? 30 : 15;
  if (l1 <= 127) p += 10;
  hotTrackCellBrushColor_ = MixColorsPercentEh(w, h, p);
  hotTrackCellBrushColor1_ = w;
  hotTrackCellBrushColor2_ = h;
  return hotTrackCellBrushColor_;
}

TColor TDateTimeCalendarPickerDrawStyleEh::GetHotTrackCellFontColor() { return clWindowText; }
TColor TDateTimeCalendarPickerDrawStyleEh::GetNormalCellFontColor() { return clWindowText; }
TColor TDateTimeCalendarPickerDrawStyleEh::GetNormalCellBrushColor() { return clWindow; }

TColor TDateTimeCalendarPickerDrawStyleEh::GetInsideHorzFrameColor() {
  return MixColorsPercentEh(Resolved(clWindow), Resolved(clWindowText), 8);
}

TColor TDateTimeCalendarPickerDrawStyleEh::GetInsideVertFrameColor() { return GetInsideHorzFrameColor(); }

TColor TDateTimeCalendarPickerDrawStyleEh::GetOutsidePeriodCellFontColor() {
  return MixColorsPercentEh(Resolved(clWindow), Resolved(clWindowText), 50);
}

// As with the hot colour, a themed selection is drawn over a plain window background, and the
// highlight colour serves the unthemed path.
TColor TDateTimeCalendarPickerDrawStyleEh::GetSelectedCellBrushColor() {
  return CanDrawSelectionByStyle() ? clWindow : clHighlight;
}

TColor TDateTimeCalendarPickerDrawStyleEh::GetSelectedCellFontColor() {
  return CanDrawSelectionByStyle() ? clWindowText : clHighlightText;
}

TColor TDateTimeCalendarPickerDrawStyleEh::GetTodayCellFrameColor() {
  return MixColorsPercentEh(Resolved(clHighlight), Resolved(clWindowText), 66);
}

// The theme's calendar parts are used just when system themes are on and no custom style replaces
// them. The colour getters and the cell drawing all ask here, so that brush, font and mark agree.
bool TDateTimeCalendarPickerDrawStyleEh::CanDrawSelectionByStyle() {
  return VistaThemesEnabledEh() && !CustomStyleActiveEh();
}

// The caller sets the brush colour first. In the unthemed path that colour is the sole sign of a
// selected or hot cell, and just the today frame is added.
void TDateTimeCalendarPickerDrawStyleEh::DrawCalendarViewCellBackgraund(TCustomCalendarViewEh*,
                                                                        TCanvas* canvas, const TRect& rect,
                                                                        TCalendarViewDrawStateEh state) {
  canvas->FillRect(rect);
  if (CanDrawSelectionByStyle()) {
    // Selected wins over hot when both are set. The today mark is drawn last, so it stays visible
    // on top of either.
    const bool selected = state.Contains(cvdsSelectedEh), hot = state.Contains(cvdsHotTrackEh);
    if (selected || hot) {
      const TThemedMonthCal part = selected ? tmcGridCellSelected : tmcGridCellHot;
      StyleServices()->DrawElement(canvas->GetHandle(), StyleServices()->GetElementDetails(part), rect);
    }
    if (state.Contains(cvdsNowEh))
      StyleServices()->DrawElement(canvas->GetHandle(), StyleServices()->GetElementDetails(tmcGridCellToday),
                                   rect);
    return;
  }
  if (!state.Contains(cvdsNowEh)) return;
  const TColor saved = canvas->GetBrush()->GetColor();
  // FrameRect draws with the brush, so its colour is changed for the frame and then restored for
  // the caller.
  canvas->GetBrush()->SetColor(GetTodayCellFrameColor());
  canvas->FrameRect(rect);
  canvas->GetBrush()->SetColor(saved);
}

void TDateTimeCalendarPickerDrawStyleEh::SetCalendarFontData(TDateTimeCalendarPickerEh*, TFont* masterFont,
                                                             TFont* calendarFont) {
  calendarFont->Assign(masterFont);
  calendarFont->SetName(u"Segoe UI");
  // A master size of 10 gives 11, and 8 gives 8.8, rounded to 9.
  calendarFont->SetSize(static_cast<Integer>(Round(masterFont->GetSize() * 1.1)));
  calendarFont->SetColor(GetNormalCellFontColor());
}

void TDateTimeCalendarPickerDrawStyleEh::SetCalendarWeekNoFontData(TDateTimeCalendarPickerEh*,
                                                                   TFont* calendarFont,
                                                                   TFont* calendarWeekNoFont) {
  calendarWeekNoFont->Assign(calendarFont);
  Integer size = static_cast<Integer>(Round(calendarFont->GetSize() * 0.8));
  // Rounding can undo the reduction at small sizes: 2 times 0.8 is 1.6 and rounds back to 2, so it
  // is lowered to 1. A size of 9 gives 7 without this step.
  if (size == calendarFont->GetSize()) --size;
  calendarWeekNoFont->SetSize(size);
}

// ---- TImageTransformatorEh ----

TImageTransformatorEh::TImageTransformatorEh(TComponent* owner)
    : TCustomControlEh(owner),
      bitmap1_(std::make_unique<TBitmap>()),
      bitmap2_(std::make_unique<TBitmap>()),
      resultBitmap_(std::make_unique<TBitmap>()) {
  Reset(nullptr, nullptr);
  // A default length; the picker sets its own before each run. DrawFrame divides by it, so it must
  // not be zero.
  transformTime_ = 1000;
}

TImageTransformatorEh::~TImageTransformatorEh() = default;

// Captures the outgoing control in the first bitmap and the incoming one in the second. Set the
// bounds first, as the bitmaps take their size from them; the minimum of 1 keeps them valid for a
// surface without size.
void TImageTransformatorEh::Reset(TWinControl* control1, TWinControl* control2) {
  bitmap1Transparency_ = 0;
  bitmap2Transparency_ = 255;
  for (TBitmap* b : {bitmap1_.get(), bitmap2_.get(), resultBitmap_.get()}) {
    b->SetSize(std::max(1, GetWidth()), std::max(1, GetHeight()));
  }
  if (control1) control1->PaintTo(bitmap1_->GetCanvas(), 0, 0);
  if (control2) {
    control2->PaintTo(bitmap2_->GetCanvas(), 0, 0);
    control2->PaintTo(resultBitmap_->GetCanvas(), 0, 0);
  }
}

// Composes the picture for moment t of the run. With a width of 300, a length of 200 and t = 50,
// alpha is 64 and d is 75.
void TImageTransformatorEh::DrawFrame(Integer t) {
  TCanvas* c = resultBitmap_->GetCanvas();
  const Integer w = GetWidth(), h = GetHeight();
  const double tt = transformTime_;
  c->GetBrush()->SetColor(clWindow);
  // The result bitmap is reused for each frame, so the last one has to be wiped or it would show
  // through the faded pictures.
  c->FillRect(TRect(0, 0, w, h));
  const Integer alpha = static_cast<Integer>(Round(255.0 * t / tt));
  const Integer d = static_cast<Integer>(Round(w * t / tt));
  switch (transformStyle_) {
    case itsTransparentTransformEh:
      c->StretchDraw(TRect(0, 0, w, h), bitmap1_.get(), static_cast<Byte>(255 - alpha));
      c->StretchDraw(TRect(0, 0, w, h), bitmap2_.get(), static_cast<Byte>(alpha));
      break;
    case itsLeftToRightTransformEh:
      // The pictures move side by side: at d = 75 and a width of 300 the old one starts at 75 and
      // the new one at -225, so they meet without a gap.
      c->Draw(d, 0, bitmap1_.get());
      c->Draw(d - w, 0, bitmap2_.get());
      break;
    case itsRightToLeftTransformEh:
      c->Draw(-d, 0, bitmap1_.get());
      c->Draw(w - d, 0, bitmap2_.get());
      break;
    case itsZoomInTransformEh:
    case itsZoomOutTransformEh: {
      const TRect z = zoomWinRect_;
      // An empty cell would make the scale undefined: the frame then fades without zooming.
      const double kx = z.Width() > 0 ? double(w) / z.Width() : 1,
                   ky = z.Height() > 0 ? double(h) / z.Height() : 1;
      const bool in = transformStyle_ == itsZoomInTransformEh;
      // Zooming out is zooming in run backwards: q rises from 0 to 1 one way and falls the other,
      // while outer remains the coarser view and inner the finer one.
      const double q = in ? t / tt : (tt - t) / tt;
      TBitmap* outer = in ? bitmap1_.get() : bitmap2_.get();
      TBitmap* inner = in ? bitmap2_.get() : bitmap1_.get();
      const Integer outerAlpha = in ? 255 - alpha : alpha, innerAlpha = in ? alpha : 255 - alpha;
      const auto r = [](double v) { return static_cast<Integer>(Round(v)); };
      // At q = 1 the cell fills the surface. With a width of 300 and a cell from 100 to 150, kx is
      // 6 and the outer picture spans -600 to 1200, which puts the cell at 0 to 300. The inner
      // picture meanwhile grows from the cell's own rectangle to the full surface.
      const TRect outerRect(r(-q * z.Left * kx), r(-q * z.Top * ky), r(w + q * (w - z.Right) * kx),
                            r(h + q * (h - z.Bottom) * ky));
      const TRect innerRect(r(z.Left - q * z.Left), r(z.Top - q * z.Top), r(z.Right + q * (w - z.Right)),
                            r(z.Bottom + q * (h - z.Bottom)));
      // A cast to Byte would wrap a value outside 0 to 255, so it is clamped first.
      c->StretchDraw(outerRect, outer, static_cast<Byte>(std::clamp(outerAlpha, 0, 255)));
      c->StretchDraw(innerRect, inner, static_cast<Byte>(std::clamp(innerAlpha, 0, 255)));
      break;
    }
  }
}

// Blocks until the time is up and returns the number of frames drawn. Progress is read from the
// clock, so a slow machine shows fewer frames and not a longer animation. The final state is not
// drawn here; the caller hides the surface to reveal the real control.
Integer TImageTransformatorEh::AnimatedTransform() {
  const UInt64 start = GetTickCountEh();
  Integer frames = 0;
  for (Integer t = 1; t < transformTime_; t = static_cast<Integer>(GetTickCountEh() - start)) {
    DrawFrame(t);
    // Must paint immediately, because the loop handles no messages and an invalidated surface
    // would not be redrawn before the end.
    Repaint();
    ++frames;
  }
  return frames;
}

void TImageTransformatorEh::Paint() { GetCanvas()->Draw(0, 0, resultBitmap_.get()); }
