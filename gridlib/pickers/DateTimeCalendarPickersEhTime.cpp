// Calendar views of the time of day: the hour grids of the 24- and 12-hour clock, the five-minute and
// five-second grids, and the time view with spin arrows and the OK cell.
#include <algorithm>

#include "gridlib/pickers/DateTimeCalendarPickersEh.h"
#include "platform/controls/Messages.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"

namespace {

// Lets the user pick a time of day, either from coarse grids of cells or by spinning one unit at a
// time. The time view is the hub: choosing a unit's value there opens the matching hour, minute or
// second grid, and a click in a grid leads back to the hub or on to a finer grid. A cell becomes a
// time by recoding one unit of date_, so the date and the other units survive. The units offered
// by the picker decide the columns and keyboard regions of the time view and the route between the
// grids.
String ShortDateText(TDateTime value) { return FormatDateTime(FormatSettings.ShortDateFormat, value); }

bool HasUnit(TDateTimeCalendarPickerEh* picker, TCalendarDateTimeUnitEh unit) {
  return picker->GetTimeUnits().Contains(unit);
}

// The unit moved by one in the direction of n, wrapping inside the next larger unit.
Word Wrapped(Word value, Integer n, Word modulo) {
  // The size of n is ignored. Zero would count as a step down, which is why the Increment methods
  // return early on it.
  const Integer step = n > 0 ? 1 : -1;
  // Adding the modulo first keeps the dividend from going negative: for hours, 0 stepped down is
  // (0 - 1 + 24) % 24 = 23, and 23 stepped up is (23 + 1 + 24) % 24 = 0.
  return static_cast<Word>((value + step + modulo) % modulo);
}

}  // namespace

// ---- Common base of the hour, minute and second grids ----

TTimeUnitCalendarViewEh::TTimeUnitCalendarViewEh(TDateTimeCalendarPickerEh* calendar)
    : TCustomCalendarViewEh(calendar) {
  // The derived grids choose the following view in their own CellMouseClick, because the choice
  // depends on the picker's units.
  selectNextViewOnClick_ = false;
}

// Zooming in is refused with false, while zooming out leads from any of these grids to the time
// view, not to the next coarser grid.
bool TTimeUnitCalendarViewEh::ZoomView(bool zoomIn, bool animated) {
  if (zoomIn) return false;
  GetCalendar()->ShowCalendarView(GetCalendar()->GetTimeView(), false, animated);
  return true;
}

// Enter accepts the value and goes back to the time view; other keys keep the common handling.
void TTimeUnitCalendarViewEh::KeyDown(Word& key, TShiftState shift) {
  if (key != VK_RETURN) {
    TCustomCalendarViewEh::KeyDown(key, shift);
    return;
  }
  TTimeCalendarViewEh* timeView = GetCalendar()->GetTimeView();
  GetCalendar()->ShowCalendarView(timeView, false, true);
  // Plain Enter also moves on to the region after the active one, so hours, minutes and seconds
  // can be entered in a row. Ctrl+Enter returns with the region unchanged.
  if (!shift.Contains(ssCtrl)) timeView->SelectNextRegion(true);
  // A zeroed key counts as consumed, so no later handler acts on the same Enter.
  key = 0;
}

// ---- Hours, 24-hour clock ----

THours24CalendarViewEh::THours24CalendarViewEh(TDateTimeCalendarPickerEh* calendar)
    : TTimeUnitCalendarViewEh(calendar) {
  // Eight columns by three rows give the 24 hours one cell each.
  SetColCount(8);
  SetRowCount(3);
}

// Moves by elapsed seconds instead of recoding the hour, so a step forward from 23:00 lands on
// 0:00 of the next day. The time view's arrows differ: they wrap inside the same date.
void THours24CalendarViewEh::StepHorz(bool forward) {
  MoveDateTime(CalendarIncSecondsEh(date_, forward ? 3600 : -3600));
}
void THours24CalendarViewEh::StepVert(bool forward) {
  // Eight hours are one full row of this grid. The 12-hour grid overrides the step because its
  // rows hold six.
  MoveDateTime(CalendarIncSecondsEh(date_, (forward ? 8 : -8) * 3600));
}
// The grid stands for a single day, so any time on the date of date_ is within it.
bool THours24CalendarViewEh::DateInViewRange(TDateTime dateTime) { return SameDate(dateTime, date_); }
String THours24CalendarViewEh::GetDateInfoText() { return ShortDateText(date_); }

// A period here is the day the grid shows: 86400 seconds.
TDateTime THours24CalendarViewEh::GetNextPeriodDate(TDateTime dateTime, bool moveForward) {
  return CalendarIncSecondsEh(dateTime, moveForward ? 86400 : -86400);
}

bool THours24CalendarViewEh::TryDateFromCell(TGridCoord cell, TDateTime& dateTime) {
  const Integer hour = CellHour(cell.X, cell.Y);
  // A negative hour marks a cell that stands for no hour, such as the title rows of the 12-hour
  // grid. dateTime is left untouched then.
  if (hour < 0) return false;
  // Only the hour is replaced; the date, minutes and seconds of date_ carry over.
  dateTime = RecodeHour(date_, static_cast<Word>(hour));
  return true;
}

void THours24CalendarViewEh::CellMouseClick(TGridCoord cell, TMouseButton button, TShiftState shift,
                                            const TRect& cellRect, TPoint gridMousePos, TPoint cellMousePos) {
  TCustomCalendarViewEh::CellMouseClick(cell, button, shift, cellRect, gridMousePos, cellMousePos);
  TDateTimeCalendarPickerEh* picker = GetCalendar();
  // A left click goes straight on to the minutes when the picker has minutes but no seconds. With
  // seconds as well, or with hours alone, it returns to the time view, as a right click does in
  // each case.
  if (button == mbLeft && HasUnit(picker, cdtuMinuteEh) && !HasUnit(picker, cdtuSecondEh))
    picker->ShowCalendarView(picker->GetMinutesView(), true, true);
  else if (button == mbLeft || button == mbRight)
    picker->ShowCalendarView(picker->GetTimeView(), false, true);
}

String THours24CalendarViewEh::CellText(Integer col, Integer row) { return IntToStr(CellHour(col, row)); }

bool THours24CalendarViewEh::IsSelectedCell(Integer col, Integer row) {
  const Integer hour = CellHour(col, row);
  // The test for a negative hour keeps cells without an hour from being marked as selected.
  return hour >= 0 && hour == HourOf(date_);
}

// ---- Hours, 12-hour clock ----

THours12CalendarViewEh::THours12CalendarViewEh(TDateTimeCalendarPickerEh* calendar)
    : THours24CalendarViewEh(calendar) {
  // Six columns by six rows: a title row and two rows of hours for each half of the day, with the
  // titles in rows 0 and 3.
  SetColCount(6);
  SetRowCount(6);
}

// Maps a cell to the hour of the 24-hour clock, or to -1 in the title rows. Rows 1 and 2 give 0 to
// 11, rows 4 and 5 give 12 to 23: column 2 of row 4 is 2 + 24 - 12 = 14, which CellText shows as
// 2.
Integer THours12CalendarViewEh::CellHour(Integer col, Integer row) const {
  if (row == 1 || row == 2) return col + 6 * row - 6;
  if (row == 4 || row == 5) return col + 6 * row - 12;
  return -1;
}

// Six hours are one row of cells. A step down from the second row of AM hours lands in the first
// row of PM hours, so the title row between them is passed over.
void THours12CalendarViewEh::StepVert(bool forward) {
  MoveDateTime(CalendarIncSecondsEh(date_, (forward ? 6 : -6) * 3600));
}

bool THours12CalendarViewEh::TryDateFromCell(TGridCoord cell, TDateTime& dateTime) {
  return THours24CalendarViewEh::TryDateFromCell(cell, dateTime);
}

void THours12CalendarViewEh::Paint() {
  // Both titles are pending again at the start of a paint pass. Without the reset DrawCellContent
  // would take them as drawn and leave them out of every later pass.
  row0Drawn_ = false;
  row3Drawn_ = false;
  THours24CalendarViewEh::Paint();
}

void THours12CalendarViewEh::CellMouseClick(TGridCoord cell, TMouseButton button, TShiftState shift,
                                            const TRect& cellRect, TPoint gridMousePos, TPoint cellMousePos) {
  // The 24-hour view's click picks a 24-hour cell; this view only wants the common handling.
  // NOLINTNEXTLINE(bugprone-parent-virtual-call)
  TCustomCalendarViewEh::CellMouseClick(cell, button, shift, cellRect, gridMousePos, cellMousePos);
  TDateTimeCalendarPickerEh* picker = GetCalendar();
  // A right click goes back without looking at the cell, so it works on the title rows too.
  if (button == mbRight) {
    picker->ShowCalendarView(picker->GetTimeView(), false, true);
    return;
  }
  // A left click on a title row has no hour to accept, so the view stays open.
  if (button != mbLeft || CellHour(cell.X, cell.Y) < 0) return;
  // Goes on to the finest-grained choice still to be made: minutes if the picker has them,
  // otherwise seconds, otherwise back to the time view. Unlike the 24-hour grid, it opens the
  // minutes even when there are seconds too.
  if (HasUnit(picker, cdtuMinuteEh))
    picker->ShowCalendarView(picker->GetMinutesView(), true, true);
  else if (HasUnit(picker, cdtuSecondEh))
    picker->ShowCalendarView(picker->GetSecondsView(), true, true);
  else
    picker->ShowCalendarView(picker->GetTimeView(), false, true);
}

// Hour cells are drawn by the 24-hour view with the text from CellText. A title is drawn once per
// paint pass, by the first cell of its row that comes up.
void THours12CalendarViewEh::DrawCellContent(Integer col, Integer row, TGridDrawState state,
                                             const TRect& rect) {
  if (row != 0 && row != 3) {
    THours24CalendarViewEh::DrawCellContent(col, row, state, rect);
    return;
  }
  bool& drawn = row == 0 ? row0Drawn_ : row3Drawn_;
  // Later cells of the row must draw nothing, as their background would cover the part of the
  // title already painted there.
  if (drawn) return;
  drawn = true;
  // The title spans the whole row, whichever of its cells is painted first.
  const TRect first = CellRect(0, row);
  // From the left edge of the first cell to the right edge of the client area, so that the title
  // is laid out over the row and not over one cell.
  const TRect whole(first.Left, first.Top, GetClientWidth(), first.Bottom);
  TCanvas* c = GetCanvas();
  c->GetFont()->Assign(GetFont());
  SetCellCanvasColors(false, false);
  c->FillRect(whole);
  // The row has just been filled, so the text goes on with a clear brush; the solid style is put
  // back for the cells that follow.
  c->GetBrush()->SetStyle(bsClear);
  DrawCalendarText(c, whole, row == 0 ? u"AM" : u"PM", false);
  c->GetBrush()->SetStyle(bsSolid);
}

String THours12CalendarViewEh::CellText(Integer col, Integer row) {
  // The halves of the day share their labels: hours 0 and 12 both leave 0 and show as 12, and 15
  // shows as 3.
  const Integer hour = CellHour(col, row) % 12;
  return IntToStr(hour == 0 ? 12 : hour);
}

// ---- Minutes and seconds ----

TMinutesCalendarViewEh::TMinutesCalendarViewEh(TDateTimeCalendarPickerEh* calendar)
    : TTimeUnitCalendarViewEh(calendar) {
  // Four columns by three rows give twelve cells five units apart, from 0 to 55.
  SetColCount(4);
  SetRowCount(3);
}

// The seconds grid overrides this to return the second, which lets it share the selection test of
// this class.
Word TMinutesCalendarViewEh::UnitOf(TDateTime value) const { return MinuteOf(value); }

void TMinutesCalendarViewEh::StepHorz(bool forward) {
  // The result is passed through Snapped because the time may stand between two cells, for
  // instance after the time view's arrows moved it by single units.
  MoveDateTime(Snapped(CalendarIncSecondsEh(date_, (forward ? 5 : -5) * UnitSeconds())));
}

void TMinutesCalendarViewEh::StepVert(bool forward) {
  // Twenty units are one row: four cells of five.
  MoveDateTime(Snapped(CalendarIncSecondsEh(date_, (forward ? 20 : -20) * UnitSeconds())));
}

// The grid covers one hour of one day; a time with the same minutes in another hour lies outside
// it.
bool TMinutesCalendarViewEh::DateInViewRange(TDateTime dateTime) {
  return SameDate(dateTime, date_) && HourOf(dateTime) == HourOf(date_);
}

String TMinutesCalendarViewEh::GetDateInfoText() {
  // The hour is printed with its value, while the letter in brackets stands where the unit being
  // picked would be.
  return ShortDateText(date_) + u" " + FormatDateTime(u"HH", date_) + u":(M)";
}

TDateTime TMinutesCalendarViewEh::GetNextPeriodDate(TDateTime dateTime, bool moveForward) {
  // The neighbouring period of a minutes grid is the next or previous hour.
  return CalendarIncSecondsEh(dateTime, moveForward ? 3600 : -3600);
}

bool TMinutesCalendarViewEh::TryDateFromCell(TGridCoord cell, TDateTime& dateTime) {
  // Cells are numbered along the rows, so column 2 of row 1 gives 5 * (4 * 1 + 2) = 30 minutes.
  // The seconds already in date_ are kept.
  dateTime = RecodeMinute(date_, static_cast<Word>(5 * (GetColCount() * cell.Y + cell.X)));
  return true;
}

void TMinutesCalendarViewEh::CellMouseClick(TGridCoord cell, TMouseButton button, TShiftState shift,
                                            const TRect& cellRect, TPoint gridMousePos, TPoint cellMousePos) {
  TCustomCalendarViewEh::CellMouseClick(cell, button, shift, cellRect, gridMousePos, cellMousePos);
  if (button == mbLeft || button == mbRight)
    GetCalendar()->ShowCalendarView(GetCalendar()->GetTimeView(), false, true);
}

String TMinutesCalendarViewEh::CellText(Integer col, Integer row) {
  return FormatFloat(u"00", 5 * (GetColCount() * row + col));
}

bool TMinutesCalendarViewEh::IsSelectedCell(Integer col, Integer row) {
  // The match is exact: at 35 the cell in column 3 of row 1 is selected, at 37 no cell is.
  return 5 * (GetColCount() * row + col) == UnitOf(date_);
}

TSecondsCalendarViewEh::TSecondsCalendarViewEh(TDateTimeCalendarPickerEh* calendar)
    : TMinutesCalendarViewEh(calendar) {}

Word TSecondsCalendarViewEh::UnitOf(TDateTime value) const { return SecondOf(value); }

// Narrows the range of the minutes grid by the minute, so the view covers sixty seconds of one day
// and hour.
bool TSecondsCalendarViewEh::DateInViewRange(TDateTime dateTime) {
  return TMinutesCalendarViewEh::DateInViewRange(dateTime) && MinuteOf(dateTime) == MinuteOf(date_);
}

String TSecondsCalendarViewEh::GetDateInfoText() {
  return ShortDateText(date_) + u" " + FormatDateTime(u"HH:NN", date_) + u":(S)";
}

TDateTime TSecondsCalendarViewEh::GetNextPeriodDate(TDateTime dateTime, bool moveForward) {
  // The neighbouring period is the next or previous minute.
  return CalendarIncSecondsEh(dateTime, moveForward ? 60 : -60);
}

bool TSecondsCalendarViewEh::TryDateFromCell(TGridCoord cell, TDateTime& dateTime) {
  // Uses the same cell numbering as the minutes grid, but recodes the second and keeps the minute.
  dateTime = RecodeSecond(date_, static_cast<Word>(5 * (GetColCount() * cell.Y + cell.X)));
  return true;
}

void TSecondsCalendarViewEh::CellMouseClick(TGridCoord, TMouseButton, TShiftState, const TRect&, TPoint,
                                            TPoint) {
  GetCalendar()->ShowCalendarView(GetCalendar()->GetTimeView(), false, true);
}

// ---- Time view ----

TTimeCalendarViewEh::TTimeCalendarViewEh(TDateTimeCalendarPickerEh* calendar)
    : TCustomCalendarViewEh(calendar) {
  // With double clicks left out, the second of two quick presses on a spin arrow arrives as an
  // ordinary press and steps the value again.
  SetControlStyle(TControlStyle(GetControlStyle()).Exclude(csDoubleClicks));
  // The clock format must be known before ResetGrid, which chooses the columns by it.
  ReadLocaleClock();
  ResetGrid();
  selectNextViewOnClick_ = false;
  timer_ = new TTimer(this);
  // The timer stays off until an arrow is pressed; StartButtonRepeat turns it on and MouseUp turns
  // it off. The view owns it, so the destructor has nothing to free by hand.
  timer_->SetEnabled(false);
  timer_->OnTimer = TNotifyEvent(this, &TTimeCalendarViewEh::RepeatTimerFired);
}

TTimeCalendarViewEh::~TTimeCalendarViewEh() = default;

// Takes the clock from the locale. It overwrites a format given through SetHoursFormat, and
// WndProc calls it again whenever the system settings change.
void TTimeCalendarViewEh::ReadLocaleClock() {
  hoursFormat_ = LocaleInfo().TwentyFourHourTime ? htf24hEh : htfAmPm12hEh;
  amPmPos_ = appAmPmSuffixEh;
}

void TTimeCalendarViewEh::SetHoursFormat(THoursTimeFormatEh value) {
  if (value == hoursFormat_) return;
  hoursFormat_ = value;
  // The two clocks need different columns, so a new format rebuilds the whole grid.
  ResetGrid();
}

// Rebuilds the column layout, the column of the OK cell and the list of regions from the picker's
// units and the clock. The three must agree: painting and mouse handling look a column up in
// colTypes_, while the keyboard walks through visibleRegions_.
void TTimeCalendarViewEh::ResetGrid() {
  TDateTimeCalendarPickerEh* picker = GetCalendar();
  const bool h = HasUnit(picker, cdtuHourEh), m = HasUnit(picker, cdtuMinuteEh),
             s = HasUnit(picker, cdtuSecondEh);
  const auto B = tcvctBlankEh, H = tcvctHourEh, M = tcvctMinuteEh, S = tcvctSecondEh, C = tcvctColonEh,
             A = tcvctAmPmEh;
  // The 12-hour clock adds a column for the AM or PM text.
  const bool am = AmPm12();
  if (h && m && s) {
    colTypes_ = am ? std::vector{B, H, C, M, C, S, B, A, B} : std::vector{B, H, C, M, C, S, B};
    // The index refers to the layout chosen just above. With all three units the OK cell stands
    // under the AM/PM column on the 12-hour clock and under the seconds on the 24-hour clock.
    okButtonCol_ = am ? 7 : 5;
    visibleRegions_ = {tcarHoursEh, tcarMinutesEh, tcarSecondsEh, tcarOKButtonEh};
  } else if (h && m && !s) {
    colTypes_ = am ? std::vector{B, H, C, M, A, B} : std::vector{B, B, H, C, M, B, B};
    okButtonCol_ = am ? 4 : 5;
    visibleRegions_ = {tcarHoursEh, tcarMinutesEh, tcarOKButtonEh};
  } else if (h && !m && !s) {
    colTypes_ = am ? std::vector{B, B, H, A, B, B} : std::vector{B, B, B, H, B, B, B};
    okButtonCol_ = am ? 4 : 5;
    visibleRegions_ = {tcarHoursEh, tcarOKButtonEh};
  } else {
    // Other combinations, such as minutes without hours, keep the present layout. If there has
    // been none, colTypes_ is empty and UpdateCellSizes does nothing.
    return;
  }
  SetFixedColCount(0);
  SetFixedRowCount(0);
  SetRowCount(6);
  // The count is taken from colTypes_, so each grid column has a type to look up.
  SetColCount(static_cast<Integer>(colTypes_.size()));
  // A region that the new layout lacks can't stay active, or the keyboard would act on a unit that
  // isn't there. Hours are part of each layout set above.
  if (std::find(visibleRegions_.begin(), visibleRegions_.end(), activeRegion_) == visibleRegions_.end())
    activeRegion_ = tcarHoursEh;
  UpdateCellSizes();
}

// Shares the client area out among the columns and six rows. Blank and colon columns get the width
// of two digits, the rest is split evenly, and leftover pixels go one by one to the first columns,
// so the grid fills the area exactly.
void TTimeCalendarViewEh::UpdateCellSizes() {
  // There is no client area to measure before the window handle exists, as during construction.
  if (!HandleAllocated() || colTypes_.empty()) return;
  const Integer w = CalendarMeasureCanvasEh(GetFont())->TextWidth(u"00");
  const Integer n = GetColCount();
  std::vector<bool> fixed(static_cast<size_t>(n), false);
  const size_t units = static_cast<size_t>(std::count_if(colTypes_.begin(), colTypes_.end(), [](auto t) {
    return t == tcvctHourEh || t == tcvctMinuteEh || t == tcvctSecondEh;
  }));
  if (units == 3) {
    // With three units the layouts alternate, so the even columns are the blanks and colons, and
    // the odd ones hold the units and AM/PM.
    for (Integer i = 0; i < n; i += 2) fixed[static_cast<size_t>(i)] = true;
  } else {
    fixed.front() = fixed.back() = true;
    for (Integer i = 0; i < n; ++i)
      if (colTypes_[static_cast<size_t>(i)] == tcvctColonEh) fixed[static_cast<size_t>(i)] = true;
    // For hours alone the blanks beside the hour are narrow too, which leaves columns 1, 3 and 5
    // to share the space and keeps the hour in the middle.
    if (units == 1 && !AmPm12()) fixed[2] = fixed[4] = true;
  }
  Integer shared = 0, rest = GetClientWidth();
  for (Integer i = 0; i < n; ++i)
    if (fixed[static_cast<size_t>(i)]) {
      SetColWidths(i, w);
      rest -= w;
    } else {
      ++shared;
    }
  // In a window narrower than the fixed columns rest is negative and counts as zero. For 130
  // pixels and four columns each is 32 and extra is 2, giving widths of 33, 33, 32 and 32.
  Integer each = shared > 0 ? std::max(0, rest) / shared : 0,
          extra = shared > 0 ? std::max(0, rest) - each * shared : 0;
  for (Integer i = 0; i < n; ++i)
    if (!fixed[static_cast<size_t>(i)]) SetColWidths(i, each + (extra-- > 0 ? 1 : 0));
  // The blank between the seconds and AM/PM is dissolved into the three unit columns. For w = 14,
  // a is 4 and b is 9, so they grow by 4, 5 and 5: exactly the 14 pixels taken from column 6.
  if (units == 3 && AmPm12()) {
    const Integer a = w / 3, b = 2 * w / 3;
    SetColWidths(1, GetColWidths(1) + a);
    SetColWidths(3, GetColWidths(3) + b - a);
    SetColWidths(5, GetColWidths(5) + w - b);
    SetColWidths(6, 0);
  }
  const Integer height = GetClientHeight();
  const Integer rowEach = height / 6;
  Integer rowExtra = height - rowEach * 6;
  for (Integer i = 0; i < 6; ++i) SetRowHeights(i, rowEach + (rowExtra-- > 0 ? 1 : 0));
  // Half a row moves from the gap above the OK cell to the OK row, with the total unchanged. At a
  // height of 200 the rows come to 34, 34, 33, 33, 17 and 49.
  const Integer half = rowEach / 2;
  SetRowHeights(4, GetRowHeights(4) - half);
  SetRowHeights(5, GetRowHeights(5) + half);
}

String TTimeCalendarViewEh::GetDateInfoText() { return ShortDateText(date_); }

TDateTime TTimeCalendarViewEh::GetNextPeriodDate(TDateTime dateTime, bool moveForward) {
  return CalendarIncSecondsEh(dateTime, moveForward ? 86400 : -86400);
}

// Also answers false for a column outside the layout, so callers can pass the cell under the mouse
// and index colTypes_ after a true result.
bool TTimeCalendarViewEh::IsUnitCol(Integer col) const {
  if (col < 0 || col >= static_cast<Integer>(colTypes_.size())) return false;
  const auto t = colTypes_[static_cast<size_t>(col)];
  return t == tcvctHourEh || t == tcvctMinuteEh || t == tcvctSecondEh;
}

void TTimeCalendarViewEh::IncrementHour(Integer n) {
  if (n == 0) return;
  // The hour wraps inside the day, so 23 stepped up becomes 0 on the same date. The new value goes
  // through the picker, not straight into date_.
  GetCalendar()->SetDateTime(RecodeHour(date_, Wrapped(HourOf(date_), n, 24)));
}

void TTimeCalendarViewEh::IncrementMinute(Integer n) {
  if (n == 0) return;
  // Wraps from 59 to 0 without carrying into the hour.
  GetCalendar()->SetDateTime(RecodeMinute(date_, Wrapped(MinuteOf(date_), n, 60)));
}

void TTimeCalendarViewEh::IncrementSecond(Integer n) {
  if (n == 0) return;
  GetCalendar()->SetDateTime(RecodeSecond(date_, Wrapped(SecondOf(date_), n, 60)));
}

void TTimeCalendarViewEh::ResetRegion() { SetActiveRegion(tcarHoursEh); }

void TTimeCalendarViewEh::SetActiveRegion(TTimeCalendarViewActiveRegionEh value) {
  activeRegion_ = value;
  // The highlight of the active region is drawn from activeRegion_, so a change needs a repaint.
  Invalidate();
}

// The region methods share one code for action: 2 opens the unit's grid, 1 steps up, and anything
// else steps down.
void TTimeCalendarViewEh::HoursRegionAction(Integer action) {
  if (action == 2) {
    TDateTimeCalendarPickerEh* picker = GetCalendar();
    // The cast gives both branches of the conditional a common pointer type.
    picker->ShowCalendarView(
        AmPm12() ? static_cast<TCustomCalendarViewEh*>(picker->GetHours12View()) : picker->GetHours24View(),
        true, true);
  } else {
    IncrementHour(action == 1 ? 1 : -1);
  }
}

void TTimeCalendarViewEh::MinutesRegionAction(Integer action) {
  if (action == 2)
    GetCalendar()->ShowCalendarView(GetCalendar()->GetMinutesView(), true, true);
  else
    IncrementMinute(action == 1 ? 1 : -1);
}

void TTimeCalendarViewEh::SecondsRegionAction(Integer action) {
  if (action == 2)
    GetCalendar()->ShowCalendarView(GetCalendar()->GetSecondsView(), true, true);
  else
    IncrementSecond(action == 1 ? 1 : -1);
}

void TTimeCalendarViewEh::OkRegionAction(Integer action) {
  // The OK cell has no value to step, so other actions do nothing here.
  if (action == 2) GetCalendar()->UserInputDone(7);
}

void TTimeCalendarViewEh::RegionAction(TTimeCalendarViewActiveRegionEh region, Integer action) {
  switch (region) {
    case tcarHoursEh:
      HoursRegionAction(action);
      break;
    case tcarMinutesEh:
      MinutesRegionAction(action);
      break;
    case tcarSecondsEh:
      SecondsRegionAction(action);
      break;
    case tcarOKButtonEh:
      OkRegionAction(action);
      break;
  }
}

void TTimeCalendarViewEh::SelectNextRegion(bool forward) {
  if (visibleRegions_.empty()) return;
  auto it = std::find(visibleRegions_.begin(), visibleRegions_.end(), activeRegion_);
  // If the active region isn't in the list, the walk starts from the first one.
  Integer i = it == visibleRegions_.end() ? 0 : static_cast<Integer>(it - visibleRegions_.begin());
  const Integer n = static_cast<Integer>(visibleRegions_.size());
  // Wraps at both ends: with four regions, a step back from index 0 gives (0 - 1 + 4) % 4 = 3, the
  // OK cell.
  i = (i + (forward ? 1 : -1) + n) % n;
  SetActiveRegion(visibleRegions_[static_cast<size_t>(i)]);
}

// Remembers which arrow is held and where. The first repeat comes after 400 milliseconds, so that
// a short click makes the one step already done by CellMouseDown.
void TTimeCalendarViewEh::StartButtonRepeat(TGridCoord cell,
                                            TTimeCalendarViewPressedButtonTypeEh buttonType) {
  pressedButtonType_ = buttonType;
  pressedCell_ = cell;
  timer_->SetInterval(400);
  timer_->SetEnabled(true);
}

void TTimeCalendarViewEh::StepUnit(TTimeCalendarViewPressedButtonTypeEh button) {
  switch (button) {
    case tcpbtHoursUpEh:
      IncrementHour(1);
      break;
    case tcpbtHoursDownEh:
      IncrementHour(-1);
      break;
    case tcpbtMinutesUpEh:
      IncrementMinute(1);
      break;
    case tcpbtMinutesDownEh:
      IncrementMinute(-1);
      break;
    case tcpbtSecondsUpEh:
      IncrementSecond(1);
      break;
    case tcpbtSecondsDownEh:
      IncrementSecond(-1);
      break;
  }
}

void TTimeCalendarViewEh::RepeatTimerFired(TObject*) {
  // The interval doubles as the state: 400 means that this is the first repeat, and from here on
  // steps follow every 100 milliseconds.
  if (timer_->GetInterval() == 400) timer_->SetInterval(100);
  // Stepping pauses while the pointer is off the pressed arrow and resumes when it comes back, as
  // the timer itself keeps running.
  if (hotTrackCell_ == pressedCell_) StepUnit(pressedButtonType_);
}

void TTimeCalendarViewEh::CellMouseDown(TGridCoord cell, TMouseButton button, TShiftState shift,
                                        const TRect& cellRect, TPoint gridMousePos, TPoint cellMousePos) {
  TCustomCalendarViewEh::CellMouseDown(cell, button, shift, cellRect, gridMousePos, cellMousePos);
  // The arrows are rows 1 (up) and 3 (down) of the unit columns; presses elsewhere don't step or
  // start the timer.
  if (button != mbLeft || (cell.Y != 1 && cell.Y != 3) || !IsUnitCol(cell.X)) return;
  const bool up = cell.Y == 1;
  const auto type = colTypes_[static_cast<size_t>(cell.X)];
  TTimeCalendarViewPressedButtonTypeEh pressed;
  if (type == tcvctHourEh) {
    IncrementHour(up ? 1 : -1);
    pressed = up ? tcpbtHoursUpEh : tcpbtHoursDownEh;
    // Set directly, as the repaint follows at the end for all three units. The keyboard then
    // carries on from the unit last touched by the mouse.
    activeRegion_ = tcarHoursEh;
  } else if (type == tcvctMinuteEh) {
    IncrementMinute(up ? 1 : -1);
    pressed = up ? tcpbtMinutesUpEh : tcpbtMinutesDownEh;
    activeRegion_ = tcarMinutesEh;
  } else {
    IncrementSecond(up ? 1 : -1);
    pressed = up ? tcpbtSecondsUpEh : tcpbtSecondsDownEh;
    activeRegion_ = tcarSecondsEh;
  }
  // Comes after the first step, so the press acts at once and the timer supplies only the repeats.
  StartButtonRepeat(cell, pressed);
  Invalidate();
}

void TTimeCalendarViewEh::CellMouseClick(TGridCoord cell, TMouseButton button, TShiftState shift,
                                         const TRect& cellRect, TPoint gridMousePos, TPoint cellMousePos) {
  TCustomCalendarViewEh::CellMouseClick(cell, button, shift, cellRect, gridMousePos, cellMousePos);
  TDateTimeCalendarPickerEh* picker = GetCalendar();
  if (button == mbRight) {
    // A picker without days has no days view to go back to.
    const auto& list = picker->GetCalendarViewList();
    if (std::find(list.begin(), list.end(), picker->GetDaysView()) != list.end())
      picker->ShowCalendarView(picker->GetDaysView(), false, true);
    return;
  }
  if (button != mbLeft) return;
  if (cell.Y == 5 && cell.X == okButtonCol_) {
    // Ends the input as OkRegionAction does for the keyboard.
    picker->UserInputDone(7);
  } else if (cell.Y == 2 && IsUnitCol(cell.X)) {
    const auto type = colTypes_[static_cast<size_t>(cell.X)];
    RegionAction(type == tcvctHourEh     ? tcarHoursEh
                 : type == tcvctMinuteEh ? tcarMinutesEh
                                         : tcarSecondsEh,
                 2);
  }
}

void TTimeCalendarViewEh::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  // Stopped before the inherited handling and for any button, so no repeat fires once the arrow
  // has been let go.
  timer_->SetEnabled(false);
  TCustomCalendarViewEh::MouseUp(button, shift, x, y);
}

void TTimeCalendarViewEh::KeyDown(Word& key, TShiftState shift) {
  switch (key) {
    case VK_RETURN:
      if (shift.Contains(ssCtrl))
        ZoomView(false, true);
      else
        RegionAction(activeRegion_, 2);
      break;
    case VK_UP:
    case VK_DOWN:
      // Up and Down change the active unit by one. On the OK cell they have nothing to change but
      // still count as handled.
      if (activeRegion_ != tcarOKButtonEh) RegionAction(activeRegion_, key == VK_UP ? 1 : 0);
      break;
    case VK_LEFT:
    case VK_RIGHT:
      SelectNextRegion(key == VK_RIGHT);
      break;
    default:
      TCustomCalendarViewEh::KeyDown(key, shift);
      // Returns before the key is cleared, so the inherited handler's decision about it stands.
      return;
  }
  // The keys handled above are consumed here.
  key = 0;
}

// Steps the unit whose column is under the pointer, in any row and whatever region is active. The
// wheel counts as handled over other columns too.
bool TTimeCalendarViewEh::MouseWheelStep(TShiftState, TPoint mousePos, bool up) {
  // The wheel reports screen coordinates, while MouseCoord works on the view's own.
  const TPoint p = ScreenToClient(mousePos);
  const TGridCoord cell = MouseCoord(p.X, p.Y);
  if (IsUnitCol(cell.X)) {
    const auto type = colTypes_[static_cast<size_t>(cell.X)];
    const Integer n = up ? 1 : -1;
    if (type == tcvctHourEh) IncrementHour(n);
    if (type == tcvctMinuteEh) IncrementMinute(n);
    if (type == tcvctSecondEh) IncrementSecond(n);
  }
  return true;
}

bool TTimeCalendarViewEh::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
  return MouseWheelStep(shift, mousePos, false);
}

bool TTimeCalendarViewEh::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
  return MouseWheelStep(shift, mousePos, true);
}

void TTimeCalendarViewEh::WndProc(TMessage& message) {
  TCustomCalendarViewEh::WndProc(message);
  if (message.Msg == WM_WININICHANGE) {
    // The old values are kept for comparison because ReadLocaleClock overwrites both; the grid is
    // rebuilt only if the clock really changed.
    const THoursTimeFormatEh format = hoursFormat_;
    const TAmPmPosEh pos = amPmPos_;
    ReadLocaleClock();
    if (format != hoursFormat_ || pos != amPmPos_) ResetGrid();
  }
}

// Draws the background first, then either a spin arrow or a text. Which cell is highlighted
// depends on the last input method: the cell under the mouse, or the active region for the
// keyboard.
void TTimeCalendarViewEh::DrawCellContent(Integer col, Integer row, TGridDrawState state, const TRect& rect) {
  TCanvas* c = GetCanvas();
  c->GetFont()->Assign(GetFont());
  const auto type = colTypes_[static_cast<size_t>(col)];
  const bool unit = IsUnitCol(col);
  const bool okCell = row == 5 && col == okButtonCol_;
  const bool mouse = GetCalendar()->GetInputMethod() == iimMouseEh;
  bool hot = false;
  if (mouse)
    hot = state.Contains(gdHotTrack) && ((unit && row >= 1 && row <= 3) || okCell);
  else if (activeRegion_ == tcarOKButtonEh)
    hot = okCell;
  else if (row == 2 && unit)
    hot = (type == tcvctHourEh && activeRegion_ == tcarHoursEh) ||
          (type == tcvctMinuteEh && activeRegion_ == tcarMinutesEh) ||
          (type == tcvctSecondEh && activeRegion_ == tcarSecondsEh);
  SetCellCanvasColors(hot, false);
  TCalendarViewDrawStateEh drawState;
  if (hot) drawState << cvdsHotTrackEh;
  DateTimeCalendarPickerDrawStyleEh()->DrawCalendarViewCellBackgraund(this, c, rect, drawState);
  if ((row == 1 || row == 3) && unit) {
    // A triangle 7 wide and 4 high of lines each one pixel shorter at both ends.
    c->GetPen()->SetColor(StyleServices()->GetSystemColor(clWindowText));
    const Integer cx = (rect.Left + rect.Right) / 2 - 3, cy = (rect.Top + rect.Bottom) / 2 - 2;
    for (Integer i = 0; i < 4; ++i) {
      // Row 1 is drawn from its widest line at the bottom upwards, so it points up; row 3 starts
      // with the widest line at the top and points down.
      const Integer y = row == 1 ? cy + 3 - i : cy + i;
      c->MoveTo(cx + i, y);
      // LineTo leaves out its end point, so the four lines are 7, 5, 3 and 1 pixels long.
      c->LineTo(cx + 7 - i, y);
    }
    return;
  }
  String text;
  if (okCell) {
    text = u"OK";
  } else if (row == 2) {
    const Word h = HourOf(date_);
    switch (type) {
      case tcvctHourEh:
        // Midnight and noon leave 0 and show as 12 on the 12-hour clock.
        text = AmPm12() ? IntToStr(h % 12 == 0 ? 12 : h % 12) : IntToStr(h);
        break;
      case tcvctMinuteEh:
        text = FormatFloat(u"00", MinuteOf(date_));
        break;
      case tcvctSecondEh:
        text = FormatFloat(u"00", SecondOf(date_));
        break;
      case tcvctAmPmEh:
        text = h < 12 ? u"AM" : u"PM";
        break;
      case tcvctColonEh:
        text = u":";
        break;
      case tcvctBlankEh:
        break;
    }
  }
  // Blank cells and rows without a value end here with their background drawn.
  if (text.empty()) return;
  c->GetBrush()->SetStyle(bsClear);
  DrawCalendarText(c, rect, text, false);
  c->GetBrush()->SetStyle(bsSolid);
}
