// The calendar picker: one view at a time under a caption with period buttons, a "today" line, the
// animated changes of view and period, and the drop-down form that date editors open.
#include <algorithm>

#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/pickers/DateTimeCalendarPickersEh.h"
#include "platform/classes/TypInfo.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Messages.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/RtlMath.h"

namespace {

// The companions paint their background like a calendar cell: hot while the mouse is over them.
void PaintCompanionBackground(TDateTimeCalendarPickerEh* picker, TCanvas* canvas, const TRect& rect,
                              bool hot) {
  // The buffer is refreshed here because a button or label can repaint by itself, for example when
  // the mouse enters it, without the picker's own Paint having run since the last change of style.
  picker->UpdatePaintBuffer();
  TDateTimePickCalendarPaintBufferEh* b = picker->GetPaintBuffer();
  if (hot) {
    canvas->GetBrush()->SetColor(b->HotTrackCellBrushColor);
    // The style receives no view here, since a companion belongs to none. A replacement style has
    // to accept a null view in this call.
    DateTimeCalendarPickerDrawStyleEh()->DrawCalendarViewCellBackgraund(
        nullptr, canvas, rect, TCalendarViewDrawStateEh{cvdsHotTrackEh});
  } else {
    canvas->GetBrush()->SetColor(b->NormalCellBrushColor);
    canvas->FillRect(rect);
  }
}

}  // namespace

// The buffer owns this font for its whole life; UpdatePaintBuffer rewrites it in place, so a
// pointer to it stays valid between paints.
TDateTimePickCalendarPaintBufferEh::TDateTimePickCalendarPaintBufferEh()
    : CalendarWeekNoFont(std::make_unique<TFont>()) {}
TDateTimePickCalendarPaintBufferEh::~TDateTimePickCalendarPaintBufferEh() = default;

// ---- Companion controls ----

TDateTimePickCalendarButtonEh::TDateTimePickCalendarButtonEh(TDateTimeCalendarPickerEh* picker,
                                                             TDateTimePickCalendarButtonStyleEh style)
    : TSpeedButtonEh(picker), picker_(picker), style_(style) {}

void TDateTimePickCalendarButtonEh::Paint() {
  TCanvas* c = GetCanvas();
  const TRect r(0, 0, GetWidth(), GetHeight());
  PaintCompanionBackground(picker_, c, r, GetMouseInControl());
  // Four vertical lines of 7, 5, 3 and 1 pixels, the longest on the side the arrow comes from. The
  // earlier period lies to the left, or to the right in a right-to-left picker.
  c->GetPen()->SetColor(StyleServices()->GetSystemColor(clWindowText));
  // Centres a glyph 4 pixels wide and 7 high: in a button of 20 by 21, cx is 8 and cy is 7.
  const Integer cx = (r.Width() - 4) / 2, cy = (r.Height() - 7) / 2;
  // The two conditions cancel each other: the prior button points left in a left-to-right picker,
  // and in a right-to-left picker it is the next button that does.
  const bool pointsLeft = (style_ == cmpsPriorPeriodEh) != picker_->UseRightToLeftAlignment();
  for (Integer i = 0; i < 4; ++i) {
    const Integer x = pointsLeft ? cx + 3 - i : cx + i;
    c->MoveTo(x, cy + i);
    // A line leaves out its end point, so i = 0 covers cy to cy + 6, seven pixels, and i = 3
    // covers the single pixel at cy + 3.
    c->LineTo(x, cy + 7 - i);
  }
}

TDateTimePickCalendarDateInfoLabelEh::TDateTimePickCalendarDateInfoLabelEh(TDateTimeCalendarPickerEh* picker)
    : TSpeedButtonEh(picker), picker_(picker) {}

// The caption is not stored. It is asked from the current view at each paint, so whoever changes
// the date or the view must also get this label repainted.
void TDateTimePickCalendarDateInfoLabelEh::Paint() {
  TCanvas* c = GetCanvas();
  const TRect r(0, 0, GetWidth(), GetHeight());
  PaintCompanionBackground(picker_, c, r, GetMouseInControl());
  c->GetFont()->Assign(GetFont());
  // The system colour is resolved on the canvas copy, which leaves the label's own font as it was
  // set.
  c->GetFont()->SetColor(StyleServices()->GetSystemColor(GetFont()->GetColor()));
  // A clear brush keeps the text from erasing the hot background under it. The solid style is put
  // back afterwards because later fills on this canvas need it.
  c->GetBrush()->SetStyle(bsClear);
  if (TCustomCalendarViewEh* view = picker_->GetCurrentCalendarView())
    DrawCellTextEh(c, r, false, 0, 0, view->GetDateInfoText(), taCenter, tlCenter, false, false, 0, 0, false,
                   true);
  c->GetBrush()->SetStyle(bsSolid);
}

TDateTimePickCalendarTodayInfoLabelEh::TDateTimePickCalendarTodayInfoLabelEh(
    TDateTimeCalendarPickerEh* picker)
    : TSpeedButtonEh(picker), picker_(picker) {}

// The text ends in a space, which keeps the date off the edge when the line is right-aligned.
String TDateTimePickCalendarTodayInfoLabelEh::GetTodayText() const {
  return GetGridLibLanguageConsts()->GetTodayEh() + u": " +
         FormatDateTime(FormatSettings.ShortDateFormat, Date()) + u" ";
}

void TDateTimePickCalendarTodayInfoLabelEh::Paint() {
  TCanvas* c = GetCanvas();
  const TRect r(0, 0, GetWidth(), GetHeight());
  const bool hot = GetMouseInControl();
  PaintCompanionBackground(picker_, c, r, hot);
  c->GetFont()->Assign(GetFont());
  const String text = GetTodayText();
  // The width has to be measured after the font is assigned, because the place of the mark is
  // computed from it.
  const Integer textWidth = c->TextWidth(text);
  // A sample of the today mark, the size of the first day cell, just before the text, which ends at the
  // right edge; right to left the line is mirrored: the text from the left edge, the mark after it.
  TDaysCalendarViewEh* days = picker_->GetDaysView();
  const TRect cell = days->CellRect(1, 1);
  const Integer cw = cell.Width(), ch = cell.Height() - 1;
  const bool rtl = picker_->UseRightToLeftAlignment();
  // With a width of 200, a text of 80 and a cell of 30, left is 200 - 80 - 30 - 5 = 85: the mark
  // ends at 115 and the text begins at 120. Right to left, the text ends at 80 and the mark begins
  // at 85.
  const Integer left = rtl ? textWidth + 5 : r.Width() - textWidth - cw - 5, top = (r.Height() - ch) / 2 + 1;
  TCalendarViewDrawStateEh state{cvdsNowEh};
  if (hot) state << cvdsHotTrackEh;
  // The style fills the mark with whatever brush colour the canvas holds, which is the one
  // PaintCompanionBackground has just chosen, so the mark blends with the line around it.
  DateTimeCalendarPickerDrawStyleEh()->DrawCalendarViewCellBackgraund(
      nullptr, c, TRect(left, top, left + cw, top + ch), state);
  c->GetBrush()->SetStyle(bsClear);
  DrawCellTextEh(c, r, false, 0, 0, text, rtl ? taLeftJustify : taRightJustify, tlCenter, false, false, 0, 0,
                 false, true);
  c->GetBrush()->SetStyle(bsSolid);
}

// ---- TDateTimeCalendarPickerEh ----

TDateTimeCalendarPickerEh::TDateTimeCalendarPickerEh(TComponent* owner)
    : TCustomControlEh(owner), paintBuffer_(std::make_unique<TDateTimePickCalendarPaintBufferEh>()) {
  // Paint fills the whole client area, so the control can declare itself opaque and spare the
  // parent from drawing behind it.
  SetControlStyle(TControlStyle(GetControlStyle()).Include(csOpaque));
  SetDoubleBuffered(true);
  SetTabStop(true);
  // The child controls are created with the picker as owner, which frees them; the plain pointers
  // kept here must not be deleted, and the destructor has nothing to do.
  priorPeriodButton_ = new TDateTimePickCalendarButtonEh(this, cmpsPriorPeriodEh);
  nextPeriodButton_ = new TDateTimePickCalendarButtonEh(this, cmpsNextPeriodEh);
  for (auto* b : {priorPeriodButton_, nextPeriodButton_}) {
    b->SetParent(this);
    // Both buttons share one handler, which tells them apart by the sender. The two labels below
    // do the same with InfoLabelClick.
    b->OnDown = TButtonDownEventEh(this, &TDateTimeCalendarPickerEh::PeriodButtonDown);
  }
  dateInfo_ = new TDateTimePickCalendarDateInfoLabelEh(this);
  todayInfo_ = new TDateTimePickCalendarTodayInfoLabelEh(this);
  for (TSpeedButtonEh* l :
       {static_cast<TSpeedButtonEh*>(dateInfo_), static_cast<TSpeedButtonEh*>(todayInfo_)}) {
    l->SetParent(this);
    l->OnDown = TButtonDownEventEh(this, &TDateTimeCalendarPickerEh::InfoLabelClick);
  }
  decadesView_ = new TDecadesCalendarViewEh(this);
  yearsView_ = new TYearsCalendarViewEh(this);
  monthsView_ = new TMonthsCalendarViewEh(this);
  daysView_ = new TDaysCalendarViewEh(this);
  hours24View_ = new THours24CalendarViewEh(this);
  hours12View_ = new THours12CalendarViewEh(this);
  minutesView_ = new TMinutesCalendarViewEh(this);
  secondsView_ = new TSecondsCalendarViewEh(this);
  timeView_ = new TTimeCalendarViewEh(this);
  // Each view is hidden before it gets its parent, so none can appear before it is chosen. All of
  // them live as long as the picker, and a change of view just switches their visibility.
  for (TCustomCalendarViewEh* v : AllViews()) {
    v->SetVisible(false);
    v->SetParent(this);
  }
  calendarViewList_ = {decadesView_, yearsView_, monthsView_, daysView_, timeView_};
  // Key, wheel and label handlers use the current view without a null check, so it must be set
  // before the picker can receive input, and later code may replace it but not clear it.
  currentCalendarView_ = daysView_;
  daysView_->SetVisible(true);
  imageTrans_ = new TImageTransformatorEh(this);
  imageTrans_->SetVisible(false);
  imageTrans_->SetParent(this);
  // This touches the time view, both buttons and the caption, so it has to come after they are
  // created.
  UpdateCalendarViewList();
  ApplyCalendarFont();
}

TDateTimeCalendarPickerEh::~TDateTimeCalendarPickerEh() = default;

// Includes the hour, minute and second views, which UpdateCalendarViewList does not add to its
// list. They still need a parent, bounds and a hidden start like the others.
std::vector<TCustomCalendarViewEh*> TDateTimeCalendarPickerEh::AllViews() const {
  return {decadesView_, yearsView_,   monthsView_,  daysView_, hours24View_,
          hours12View_, minutesView_, secondsView_, timeView_};
}

void TDateTimeCalendarPickerEh::ApplyCalendarFont() {
  // The guard stops a nested call: the CM_FONTCHANGED sent below runs through the window procedure
  // while the font is still being settled.
  if (internalFontSet_) return;
  internalFontSet_ = true;
  TFont* font = GetFont();
  const TNotifyEvent saved = font->OnChange;
  // The handler is muted while the style sets name, size and colour one after another. A single
  // CM_FONTCHANGED then stands for all these changes and makes WndProc lay the picker out again.
  font->OnChange = TNotifyEvent();
  // The master font is the picker's own, so it is copied before it is rewritten.
  TFont master;
  master.Assign(GetMasterFont());
  DateTimeCalendarPickerDrawStyleEh()->SetCalendarFontData(this, &master, font);
  font->OnChange = saved;
  Perform(CM_FONTCHANGED);
  internalFontSet_ = false;
}

// Stores the date and passes it to the current view alone; hidden views keep an old date until
// they are shown. It does not raise OnDateTimeSelected, so code may set a date without seeming to
// have made the user's final choice.
void TDateTimeCalendarPickerEh::SetDateTime(TDateTime value) {
  if (value == dateTime_) return;
  dateTime_ = value;
  if (currentCalendarView_) currentCalendarView_->SetDateTime(value);
  Invalidate();
  // Painted at once, not just invalidated: a slide that follows runs in a loop that handles no
  // messages, and the caption would show the old period until it ended.
  if (HandleAllocated()) dateInfo_->Repaint();
}

void TDateTimeCalendarPickerEh::SetDateTimeAnimated(TDateTime value) {
  if (value == dateTime_ || !currentCalendarView_) return;
  // A slide makes sense when the period changes and can be seen. A date already in the view's
  // range, a missing window or a hidden picker takes the plain path.
  if (currentCalendarView_->DateInViewRange(value) || !HandleAllocated() || !GetVisible()) {
    SetDateTime(value);
    return;
  }
  TCustomCalendarViewEh* view = currentCalendarView_;
  // The new period comes in from the side it lies on: earlier ones from the left, or from the right
  // in a view that reads right to left.
  const bool fromLeft = (value <= view->GetDateTime()) != view->UseRightToLeftAlignment();
  imageTrans_->SetTransformStyle(fromLeft ? itsLeftToRightTransformEh : itsRightToLeftTransformEh);
  // The bounds come before Reset, which sizes its bitmaps from the surface's width and height.
  imageTrans_->SetBounds(view->GetLeft(), view->GetTop(), view->GetWidth(), view->GetHeight());
  // The old period must be captured before SetDateTime changes the view. Both bitmaps receive it
  // here, and the second is painted over with the new period once the date is set.
  imageTrans_->Reset(view, view);
  SetDateTime(value);
  view->PaintTo(imageTrans_->GetBitmap2()->GetCanvas(), 0, 0);
  imageTrans_->SetTransformTime(SlideTime);
  imageTrans_->BringToFront();
  imageTrans_->SetVisible(true);
  // Returns when the slide is over. The surface is then hidden and uncovers the real view, which
  // already shows the new date.
  imageTrans_->AnimatedTransform();
  imageTrans_->SetVisible(false);
  Invalidate();
}

void TDateTimeCalendarPickerEh::SetTimeUnits(TCalendarDateTimeUnitsEh value) {
  if (value == timeUnits_) return;
  timeUnits_ = value;
  // The list is rebuilt first, because ResetStartCalendarView chooses from it.
  UpdateCalendarViewList();
  ResetStartCalendarView();
}

void TDateTimeCalendarPickerEh::SetInputMethod(TInteractiveInputMethodEh value) {
  if (value == inputMethod_) return;
  inputMethod_ = value;
  Invalidate();
  if (currentCalendarView_) currentCalendarView_->Invalidate();
}

// Takes the first view in the order below that the current units allow. Year and month without day
// give the months view; time units alone give the time view, provided the grid manager allows that
// page.
void TDateTimeCalendarPickerEh::ResetStartCalendarView() {
  TCustomCalendarViewEh* start = nullptr;
  const std::vector<TCustomCalendarViewEh*> order{daysView_,    monthsView_,  yearsView_,
                                                  decadesView_, timeView_,    hours24View_,
                                                  hours12View_, minutesView_, secondsView_};
  for (TCustomCalendarViewEh* v : order)
    if (std::find(calendarViewList_.begin(), calendarViewList_.end(), v) != calendarViewList_.end()) {
      start = v;
      break;
    }
  // With an empty list no start is found and the current view stays, which keeps the pointer
  // non-null.
  if (!start || start == currentCalendarView_) return;
  currentCalendarView_->SetVisible(false);
  currentCalendarView_ = start;
  start->SetVisible(true);
  // The newly shown view may have missed date changes while it was hidden, so it is given the
  // current one.
  start->SetDateTime(dateTime_);
  UpdateTodayInfo();
}

TDaysCalendarViewDayInfoItem* TDateTimeCalendarPickerEh::CreateDayInfoItem() {
  return new TDaysCalendarViewDayInfoItem();
}

// Moves the height in steps of 2 and repaints after each, then sets the exact value: from 200 to
// 207 it passes 202, 204 and 206 and ends at 207. Without a window it changes nothing, and
// CreateWnd sets the size later.
void TDateTimeCalendarPickerEh::AnimateHeight(Integer value) {
  if (!HandleAllocated()) return;
  Integer h = GetHeight();
  while (std::abs(value - h) > 2) {
    h += value > h ? 2 : -2;
    SetHeight(h);
    Repaint();
  }
  SetHeight(value);
}

void TDateTimeCalendarPickerEh::UpdateTodayInfo() {
  todayInfo_->SetVisible(currentCalendarView_->ShowTodayInfo());
  todayInfo_->Invalidate();
}

// A click on the caption zooms with the same arguments as Ctrl with the wheel turned down. The
// today line works in two stages: the first click moves to today, and a click when today is
// already the date finishes the choice.
void TDateTimeCalendarPickerEh::InfoLabelClick(TObject* sender, bool, bool&, bool& handled) {
  handled = true;
  if (sender == dateInfo_) {
    currentCalendarView_->ZoomView(false, true);
  } else if (!SameDate(dateTime_, Date())) {
    TDateTime today = Date();
    // Date() carries midnight, so the chosen time is copied over: 3 May 14:30 becomes today at
    // 14:30.
    ReplaceTime(today, dateTime_);
    SetDateTime(today);
  } else {
    // This is the one reason code that UserInputDone turns into the selected event.
    UserInputDone(7);
  }
}

// The size is taken from the days view whichever view is showing, so the picker does not change
// size as the user zooms. Before the window exists the present size is returned unchanged.
void TDateTimeCalendarPickerEh::CalcRecommendedSize(Integer& width, Integer& height) {
  width = GetWidth();
  height = GetHeight();
  if (!HandleAllocated()) return;
  TCanvas* c = CalendarMeasureCanvasEh(GetFont());
  const Integer h = c->TextHeight(u"Wg");
  const Integer a = static_cast<Integer>(Round(h * 1.5));
  Integer dw = 0, dh = 0;
  daysView_->GetRecommendedSize(dw, dh);
  width = dw;
  // Two text heights for the caption, the day grid, the today line and 2 pixels for the thin
  // border: a text height of 16 and a grid of 150 give 32 + 150 + 24 + 2 = 208. Resize divides the
  // client area by the same terms, so the two must be changed together.
  height = 2 * h + dh + a + 2;
}

void TDateTimeCalendarPickerEh::PeriodButtonDown(TObject* sender, bool, bool&, bool& handled) {
  if (sender == nextPeriodButton_)
    NextPeriod(true);
  else
    PriorPeriod(true);
  handled = true;
}

void TDateTimeCalendarPickerEh::UserInputDone(Integer reason) {
  if (reason == 7) DoDateTimeSelected();
}

// Copies the style's colours into the buffer that painting code reads. It runs at the start of the
// picker's and the companions' paints, so a replaced style shows at the next repaint. The week
// number font is derived anew from the picker's present font.
void TDateTimeCalendarPickerEh::UpdatePaintBuffer() {
  TDateTimeCalendarPickerDrawStyleEh* s = DateTimeCalendarPickerDrawStyleEh();
  TDateTimePickCalendarPaintBufferEh* b = paintBuffer_.get();
  b->HolidayFontColor = s->GetHolidayFontColor();
  b->HolidayOutsidePeriodFontColor = s->GetHolidayOutsidePeriodFontColor();
  b->HolidaySelectedFontColor = s->GetHolidaySelectedFontColor();
  b->HotTrackCellBrushColor = s->GetHotTrackCellBrushColor();
  b->HotTrackCellFontColor = s->GetHotTrackCellFontColor();
  b->InsideHorzFrameColor = s->GetInsideHorzFrameColor();
  b->InsideVertFrameColor = s->GetInsideVertFrameColor();
  b->NormalCellBrushColor = s->GetNormalCellBrushColor();
  b->NormalCellFontColor = s->GetNormalCellFontColor();
  b->OutsidePeriod = s->GetOutsidePeriodCellFontColor();
  b->SelectedCellBrushColor = s->GetSelectedCellBrushColor();
  b->SelectedCellFontColor = s->GetSelectedCellFontColor();
  b->TodayCellFrameColor = s->GetTodayCellFrameColor();
  s->SetCalendarWeekNoFontData(this, GetFont(), b->CalendarWeekNoFont.get());
}

// Swaps the visible view, with a zoom if asked and possible. The animation surface lies over the
// views while they change places beneath it, so the user sees the zoom and not the swap.
void TDateTimeCalendarPickerEh::ShowCalendarView(TCustomCalendarViewEh* view, bool zoomIn, bool animated) {
  if (view == currentCalendarView_) return;
  animated = animated && HandleAllocated() && GetVisible();
  TCustomCalendarViewEh* old = currentCalendarView_;
  if (animated) {
    // The date is set before Reset, because Reset paints the new view into the second bitmap and
    // would otherwise capture an outdated period.
    view->SetDateTime(dateTime_);
    imageTrans_->SetBounds(old->GetLeft(), old->GetTop(), old->GetWidth(), old->GetHeight());
    // Both views get the same bounds, so their pictures match in size.
    view->SetBounds(old->GetLeft(), old->GetTop(), old->GetWidth(), old->GetHeight());
    imageTrans_->Reset(old, view);
    imageTrans_->SetTransformTime(ZoomTime);
    if (zoomIn) {
      imageTrans_->SetTransformStyle(itsZoomInTransformEh);
      // Zooming in grows out of the cell that was current in the old view, so its rectangle is
      // taken while that view is still the current one.
      imageTrans_->SetZoomWinRect(old->CurrentCellRect());
    }
    imageTrans_->BringToFront();
    imageTrans_->SetVisible(true);
  }
  old->SetVisible(false);
  currentCalendarView_ = view;
  view->SetVisible(true);
  view->SetDateTime(dateTime_);
  view->UpdateMousePos();
  UpdateTodayInfo();
  Repaint();
  if (animated) {
    if (!zoomIn) {
      imageTrans_->SetTransformStyle(itsZoomOutTransformEh);
      // Zooming out shrinks into a cell of the new view, and that cell is known for certain once
      // the view has its date and bounds.
      imageTrans_->SetZoomWinRect(view->CurrentCellRect());
    }
    imageTrans_->AnimatedTransform();
    imageTrans_->SetVisible(false);
  }
  Integer w = 0, h = 0;
  CalcRecommendedSize(w, h);
  // The wanted height does not depend on the view, so this moves something just when the height
  // has come to differ from it, and otherwise ends at once.
  AnimateHeight(h);
}

// The view decides how long a period is, so the same button or wheel step moves by a different
// amount in each view.
void TDateTimeCalendarPickerEh::NextPeriod(bool animated) {
  const TDateTime value = currentCalendarView_->GetNextPeriodDate(dateTime_, true);
  animated ? SetDateTimeAnimated(value) : SetDateTime(value);
}

void TDateTimeCalendarPickerEh::PriorPeriod(bool animated) {
  const TDateTime value = currentCalendarView_->GetNextPeriodDate(dateTime_, false);
  animated ? SetDateTimeAnimated(value) : SetDateTime(value);
}

// Lists the views from coarse to fine. The year unit brings in two of them, so year and month give
// decades, years, months. The current view is left alone, and a caller that changes the units must
// call ResetStartCalendarView afterwards.
void TDateTimeCalendarPickerEh::UpdateCalendarViewList() {
  calendarViewList_.clear();
  if (timeUnits_.Contains(cdtuYearEh)) {
    calendarViewList_.push_back(decadesView_);
    calendarViewList_.push_back(yearsView_);
  }
  if (timeUnits_.Contains(cdtuMonthEh)) calendarViewList_.push_back(monthsView_);
  if (timeUnits_.Contains(cdtuDayEh)) calendarViewList_.push_back(daysView_);
  const bool time = timeUnits_.Contains(cdtuHourEh) || timeUnits_.Contains(cdtuMinuteEh) ||
                    timeUnits_.Contains(cdtuSecondEh);
  if (time && GetGridLibManager()->GetDateTimeCalendarPickerShowTimeSelectionPage())
    calendarViewList_.push_back(timeView_);
  timeView_->ResetGrid();
  const bool date =
      timeUnits_.Contains(cdtuYearEh) || timeUnits_.Contains(cdtuMonthEh) || timeUnits_.Contains(cdtuDayEh);
  // With time units alone there is no period to step through or name, so the buttons and the
  // caption are hidden.
  priorPeriodButton_->SetVisible(date);
  nextPeriodButton_->SetVisible(date);
  dateInfo_->SetVisible(date);
}

void TDateTimeCalendarPickerEh::DoDateTimeSelected() {
  if (OnDateTimeSelected) OnDateTimeSelected(this);
}

void TDateTimeCalendarPickerEh::FillDayInfo(TDaysCalendarViewDayInfoItem* item, TDateTime date) {
  // Whatever the shared working time calendar does not count as a workday is marked as a holiday.
  item->SetIsHoliday(!GetWorkingTimeCalendarEh()->IsWorkday(date));
}

// The current view sees the key first. One that it uses up comes back as 0 and goes no further;
// the rest reach the inherited handler.
void TDateTimeCalendarPickerEh::KeyDown(Word& key, TShiftState shift) {
  SetInputMethod(iimKeyboardEh);
  currentCalendarView_->KeyDown(key, shift);
  if (key != 0) TCustomControlEh::KeyDown(key, shift);
}

// Turning the wheel down moves to the next period and up to the prior one; with Ctrl held it zooms
// instead. Returning true reports the wheel message as handled.
bool TDateTimeCalendarPickerEh::WheelStep(TShiftState shift, bool down) {
  if (shift.Contains(ssCtrl))
    currentCalendarView_->ZoomView(!down, true);
  else if (down)
    NextPeriod(true);
  else
    PriorPeriod(true);
  return true;
}

bool TDateTimeCalendarPickerEh::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
  if (TCustomControlEh::DoMouseWheelDown(shift, mousePos)) return true;
  // The time view receives the mouse position and does its own stepping, so the wheel does not
  // change the period there.
  if (currentCalendarView_ == timeView_) return timeView_->MouseWheelStep(shift, mousePos, false);
  return WheelStep(shift, true);
}

bool TDateTimeCalendarPickerEh::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
  if (TCustomControlEh::DoMouseWheelUp(shift, mousePos)) return true;
  if (currentCalendarView_ == timeView_) return timeView_->MouseWheelStep(shift, mousePos, true);
  return WheelStep(shift, false);
}

void TDateTimeCalendarPickerEh::CreateParams(TCreateParams& params) {
  TCustomControlEh::CreateParams(params);
  // Clipping the children keeps the picker's background fill from painting over its views and
  // labels.
  params.Style |= WS_CLIPCHILDREN | WS_BORDER;
}

void TDateTimeCalendarPickerEh::CreateWnd() {
  TCustomControlEh::CreateWnd();
  Integer w = 0, h = 0;
  // Measuring gives a real result just when the window exists, so the first proper size is set
  // here and not in the constructor.
  CalcRecommendedSize(w, h);
  SetBounds(GetLeft(), GetTop(), w, h);
}

void TDateTimeCalendarPickerEh::Paint() {
  UpdatePaintBuffer();
  GetCanvas()->GetBrush()->SetColor(StyleServices()->GetSystemColor(clWindow));
  GetCanvas()->FillRect(GetClientRect());
}

void TDateTimeCalendarPickerEh::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  SetInputMethod(iimMouseEh);
  TCustomControlEh::MouseDown(button, shift, x, y);
  currentCalendarView_->Perform(CM_CANCELMODE);
}

void TDateTimeCalendarPickerEh::MouseMove(TShiftState shift, Integer x, Integer y) {
  // Windows can send a mouse move when the pointer has not moved, for instance when a window
  // changes under it. Comparing positions keeps such a message from ending keyboard input.
  if (mousePos_ != TPoint(x, y)) {
    mousePos_ = TPoint(x, y);
    SetInputMethod(iimMouseEh);
  }
  TCustomControlEh::MouseMove(shift, x, y);
}

// Lays out caption, views and today line from the font's measures. With a text height of 16, a
// client area of 300 by 206 and digits 8 wide, h is 16, a is 24 and m is 4, so the views get 292
// by 150 at (4, 32).
void TDateTimeCalendarPickerEh::Resize() {
  TCustomControlEh::Resize();
  if (!HandleAllocated()) return;
  TCanvas* c = CalendarMeasureCanvasEh(GetFont());
  const Integer h = c->TextHeight(u"Wg");
  const Integer a = static_cast<Integer>(Round(h * 1.5));
  const Integer m = c->TextWidth(u"0") / 2;
  const Integer b = c->TextWidth(u"000");
  const Integer cw = GetClientWidth(), ch = GetClientHeight();
  // Hidden views are placed too, so a view shown later without animation is already in position.
  for (TCustomCalendarViewEh* v : AllViews()) v->SetBounds(m, 2 * h, cw - 2 * m, ch - 2 * h - a);
  imageTrans_->SetBounds(m, 2 * h, cw - 2 * m, ch - 2 * h - a);
  const Integer top = (2 * h - a) / 2;
  // The earlier period's button stands on the side the views start from: the left, or the right in a
  // right-to-left picker.
  const bool rtl = UseRightToLeftAlignment();
  (rtl ? nextPeriodButton_ : priorPeriodButton_)->SetBounds(5, top, b, a);
  (rtl ? priorPeriodButton_ : nextPeriodButton_)->SetBounds(cw - b - 5, top, b, a);
  dateInfo_->SetBounds(b + 5, top, cw - 2 * (b + 5), a);
  todayInfo_->SetBounds(b + 5, ch - a, cw - 2 * (b + 5), a - 5);
}

void TDateTimeCalendarPickerEh::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_GETDLGCODE:
      // Without this answer a dialog would take the arrow keys to move the focus, and the views
      // would not receive them.
      message.Result = DLGC_WANTARROWS;
      return;
    case WM_THEMECHANGED:
      TCustomControlEh::WndProc(message);
      Invalidate();
      return;
    case CM_SHOWINGCHANGED:
      TCustomControlEh::WndProc(message);
      if (currentCalendarView_) currentCalendarView_->Perform(CM_CANCELMODE);
      return;
    case CM_PARENTFONTCHANGED:
      TCustomControlEh::WndProc(message);
      // A picker with a font of its own ignores the parent's change.
      if (GetParentFont()) ApplyCalendarFont();
      return;
    case CM_FONTCHANGED:
    case CM_BIDIMODECHANGED:
      TCustomControlEh::WndProc(message);
      // The layout depends on both: text measures set all the sizes, and the reading direction
      // decides which side each period button is on.
      Resize();
      return;
    default:
      TCustomControlEh::WndProc(message);
  }
}

// ---- TPopupDateTimeCalendarFormEh ----

TPopupDateTimeCalendarFormEh::TPopupDateTimeCalendarFormEh(TComponent* owner)
    : TCustomDropDownFormEh(owner, 0) {
  SetFormElements(TDropDownFormElementsEh());
  SetDropDownBorderWidth(0);
  SetBorderWidth(0);
  // The form has to see keys before the calendar does, or Escape could be used up before KeyDown
  // below closes the form.
  SetKeyPreview(true);
  SetFormStyle(fsStayOnTop);
  calendar_ = new TDateTimeCalendarPickerEh(this);
  calendar_->SetLeft(0);
  calendar_->SetTop(0);
  calendar_->SetParent(this);
  calendar_->SetDateTime(Now());
  calendar_->SetTimeUnits(
      TCalendarDateTimeUnitsEh{cdtuYearEh, cdtuMonthEh, cdtuDayEh, cdtuHourEh, cdtuMinuteEh, cdtuSecondEh});
  calendar_->OnDateTimeSelected = TNotifyEvent(this, &TPopupDateTimeCalendarFormEh::CalendarDateTimeSelected);
  SetActiveControl(calendar_);
}

TPopupDateTimeCalendarFormEh::~TPopupDateTimeCalendarFormEh() = default;

// A finished choice is the path that closes with mrOk. Escape and CloseUp close with mrCancel,
// which is how the opener can tell them apart.
void TPopupDateTimeCalendarFormEh::CalendarDateTimeSelected(TObject*) {
  SetModalResult(mrOk);
  Close();
}

void TPopupDateTimeCalendarFormEh::KeyDown(Word& key, TShiftState shift) {
  if (key == VK_ESCAPE) {
    SetModalResult(mrCancel);
    Close();
    // Clearing the key stops it from travelling on to the calendar, as the form is already
    // closing.
    key = 0;
    return;
  }
  TCustomDropDownFormEh::KeyDown(key, shift);
}

void TPopupDateTimeCalendarFormEh::UpdateSize() {
  // The picker takes its recommended size when its window is created, so the window must exist
  // before the width and height are read.
  calendar_->HandleNeeded();
  SetClientWidth(calendar_->GetWidth());
  SetClientHeight(calendar_->GetHeight());
}

// The argument is ignored: closing from outside counts as a cancel.
void TPopupDateTimeCalendarFormEh::CloseUp(bool) {
  SetModalResult(mrCancel);
  Close();
}

void TPopupDateTimeCalendarFormEh::SetFont(TFont* font, bool) {
  calendar_->GetFont()->Assign(font);
  calendar_->ApplyCalendarFont();
  // The picker measures in its window. The form follows it, so that an editor that places the form
  // next reads the size it drops down with.
  calendar_->HandleNeeded();
  Integer w = 0, h = 0;
  // HandleNeeded does nothing for a window that already exists, so the size for the new font is
  // worked out and set explicitly.
  calendar_->CalcRecommendedSize(w, h);
  calendar_->SetBounds(calendar_->GetLeft(), calendar_->GetTop(), w, h);
  UpdateSize();
}

void TPopupDateTimeCalendarFormEh::DropDown(TPoint position, TCloseUpCallbackEh closeCallback,
                                            TDateTime dateTime) {
  // The date is set before the form opens, so the calendar appears on the right period. This
  // raises no selected event and so cannot close the form.
  calendar_->SetDateTime(dateTime);
  DropDownAtPoint(position, std::move(closeCallback));
}

void InitializeDateTimeCalendarPickersEh() {
  // Asking for the style creates the default one at start-up rather than during the first paint.
  DateTimeCalendarPickerDrawStyleEh();
  RegisterClass(TPopupDateTimeCalendarFormEh::StaticClass());
  // The manager holds the class and not a form, so date editors can obtain the drop-down through
  // it without depending on this unit.
  GetGridLibManager()->SetPopupDateTimePickerClass(TPopupDateTimeCalendarFormEh::StaticClass());
}
