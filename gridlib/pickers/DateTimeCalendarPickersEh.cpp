// Calendar views: the grids of decades, years, months and days of the calendar picker, how their cells
// map to dates, how keys and clicks move the date, and how their cells are painted.
#include "gridlib/pickers/DateTimeCalendarPickersEh.h"

#include <cmath>

#include "platform/controls/Messages.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/Strings.h"

namespace {

// Implements calendar grids in which a view's date decides what its cells show and which cell is
// selected. A base view handles keys, mouse, colours and painting, while descendants for decades,
// years, months and days supply the mapping between cells and dates. Keys and clicks do not write
// the view's date: they pass a new one to the picker, and SetDateTime on a view stores it and runs
// DateTimeChanged, which moves the current cell and repaints. Zooming walks the picker's ordered
// list of views. Month and second steps that would leave the supported range return the date
// unchanged.
bool InDateRange(TDateTime value) { return value >= MinDateTime && value < MaxDateTime + 1; }

Word YearOfView(TDateTime value) { return YearOf(value); }

// The year changed, the rest kept; false when that day does not exist in the year.
bool TryRecodeYear(TDateTime value, Integer year, TDateTime& result) {
  // Checked before the cast to Word, where a negative year would wrap. The decade grid can ask for
  // one: for the year 50 its first cell is 0 - 10 = -10.
  if (year < 1 || year > 9999) return false;
  Word y, m, d;
  DecodeDate(value, y, m, d);
  TDateTime date;
  // Fails for 29 February when the target is not a leap year; result is then left untouched.
  if (!TryEncodeDate(static_cast<Word>(year), m, d, date)) return false;
  result = date;
  ReplaceTime(result, value);
  return true;
}

}  // namespace

// Counts months from year 0, so that crossing a year needs no special case. For 31 January 2023
// plus 1, total is 2023 * 12 + 0 + 1 = 24277, which gives year 2023, remainder 1, hence February,
// and the day becomes 28.
TDateTime CalendarIncMonthsEh(TDateTime value, Integer months) {
  Word y, m, d;
  DecodeDate(value, y, m, d);
  Integer total = y * 12 + (m - 1) + months;
  // 12 is January of year 1 and 120000 would be January of year 10000. The lower bound also keeps
  // the division and remainder below from seeing negative numbers.
  if (total < 12 || total >= 12 * 10000) return value;
  Word ny = static_cast<Word>(total / 12), nm = static_cast<Word>(total % 12 + 1);
  // The shortened day is not remembered: 31 January goes to 28 February, and another step gives 28
  // March.
  Word nd = std::min<Word>(d, DaysInAMonth(ny, nm));
  TDateTime date;
  if (!TryEncodeDate(ny, nm, nd, date)) return value;
  // The encoded date has no time of day, so the original one is put back.
  ReplaceTime(date, value);
  return date;
}

// The day view also uses this for whole days, as multiples of 86400 seconds. A step out of range
// leaves the date where it was.
TDateTime CalendarIncSecondsEh(TDateTime value, Int64 seconds) {
  const TDateTime result = IncSecond(value, seconds);
  return InDateRange(result) ? result : value;
}

namespace {

// The unit's value rounded to a multiple of five; a minute or second of 60 is one more of the next
// unit, so the value is rebuilt from zero and added rather than recoded.
TDateTime SnapToFive(TDateTime value, Word unit, TDateTime zeroed, Int64 unitSeconds) {
  // A whole number divided by five never ends in .5, so the rounding rule for ties does not
  // matter. 57 gives 11.4 and snaps to 55; 58 gives 11.6 and snaps to 60.
  const Integer snapped = static_cast<Integer>(Round(unit / 5.0)) * 5;
  const TDateTime result = IncSecond(zeroed, snapped * unitSeconds);
  return InDateRange(result) ? result : value;
}

}  // namespace

// Only the minute is zeroed, so the seconds survive: 10:58:20 becomes 10:00:20 plus 60 minutes,
// which is 11:00:20.
TDateTime SnapMinuteToFiveEh(TDateTime value) {
  return SnapToFive(value, MinuteOf(value), RecodeMinute(value, 0), 60);
}

TDateTime SnapSecondToFiveEh(TDateTime value) {
  return SnapToFive(value, SecondOf(value), RecodeSecond(value, 0), 1);
}

// Each call replaces the canvas font, so measure straight away and call again before measuring
// with another font.
TCanvas* CalendarMeasureCanvasEh(TFont* font) {
  TCanvas* canvas = GetScreenCanvasEh();
  canvas->GetFont()->Assign(font);
  return canvas;
}

// ---- TCustomCalendarViewEh ----

TCustomCalendarViewEh::TCustomCalendarViewEh(TDateTimeCalendarPickerEh* calendar)
    : TCustomGridEh(calendar),
      paintBuffer_(std::make_unique<TCustomCalendarViewPaintBufferEh>()),
      calendar_(calendar) {
  // Assigned directly, because a virtual call made here would not reach a descendant. A view that
  // derives data from the date must call DateTimeChanged in its own constructor, as the day view
  // does.
  date_ = Now();
  SetOptions(TGridOptionsEh{goDrawFocusSelectedEh});
  SetParentFont(true);
  SetBorderStyle(bsNone);
  // UpdateCellSizes fits the cells to the client area, so there is nothing to scroll to.
  GetHorzScrollBar()->SetVisibleMode(sbNeverShowEh);
  GetVertScrollBar()->SetVisibleMode(sbNeverShowEh);
  SetFixedColCount(0);
  SetFixedRowCount(0);
  SetTabStop(false);
}

TCustomCalendarViewEh::~TCustomCalendarViewEh() = default;

// DateTimeChanged is virtual, which lets the day view rebuild its dates before the current cell is
// looked up.
void TCustomCalendarViewEh::SetDateTime(TDateTime value) {
  if (value == date_) return;
  date_ = value;
  DateTimeChanged();
}

// The list runs from the coarsest view to the finest, so zooming in means the next entry. The
// result is false at either end; callers read a failed zoom in as the final choice of a date.
bool TCustomCalendarViewEh::ZoomView(bool zoomIn, bool animated) {
  const auto& list = calendar_->GetCalendarViewList();
  const auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return false;
  // Signed arithmetic, so that stepping out from the first view gives -1 and fails the range check
  // instead of wrapping.
  const std::ptrdiff_t index = it - list.begin();
  const std::ptrdiff_t target = zoomIn ? index + 1 : index - 1;
  if (target < 0 || target >= static_cast<std::ptrdiff_t>(list.size())) return false;
  calendar_->ShowCalendarView(list[static_cast<size_t>(target)], zoomIn, animated);
  return true;
}

namespace {

// Spreads length over count cells, the remainder one pixel each to the first cells.
void SpreadCells(Integer length, Integer first, Integer count,
                 const std::function<void(Integer, Integer)>& set) {
  // Also keeps the division below from dividing by zero.
  if (count <= 0) return;
  const Integer each = length / count;
  Integer rest = length - each * count;
  // For 100 pixels over 7 cells, each is 14 and rest is 2: the first two cells get 15, the other
  // five 14, and the sum is exactly 100.
  for (Integer i = 0; i < count; ++i) set(first + i, each + (rest-- > 0 ? 1 : 0));
}

}  // namespace

// Does nothing until the window exists; Resize calls it again whenever the size changes.
void TCustomCalendarViewEh::UpdateCellSizes() {
  if (!HandleAllocated()) return;
  SpreadCells(GetClientWidth(), 0, GetColCount(), [this](Integer i, Integer w) { SetColWidths(i, w); });
  SpreadCells(GetClientHeight(), 0, GetRowCount(), [this](Integer i, Integer h) { SetRowHeights(i, h); });
}

// Leaves both arguments alone, so the caller's own values stand unless a descendant has a better
// size.
void TCustomCalendarViewEh::GetRecommendedSize(Integer&, Integer&) {}

void TCustomCalendarViewEh::DateTimeChanged() {
  // Matches the cell through IsSelectedCell. If no cell matches, the current cell stays where it
  // was, but the view is still repainted.
  const TGridCoord cell = CellOfDate();
  if (cell.X >= 0) {
    curCell_ = cell;
    // The anchor moves along with the current cell, so it does not stay behind at the former date.
    anchorCell_ = cell;
  }
  Invalidate();
}

void TCustomCalendarViewEh::UpdatePaintBuffer() {
  // Must come before the copying below, or the view would paint with the picker's previous
  // colours.
  calendar_->UpdatePaintBuffer();
  TDateTimePickCalendarPaintBufferEh* b = calendar_->GetPaintBuffer();
  TCustomCalendarViewPaintBufferEh* p = paintBuffer_.get();
  p->HolidayFontColor = b->HolidayFontColor;
  p->HolidayOutsidePeriodFontColor = b->HolidayOutsidePeriodFontColor;
  p->HolidaySelectedFontColor = b->HolidaySelectedFontColor;
  p->HotTrackCellBrushColor = b->HotTrackCellBrushColor;
  p->HotTrackCellFontColor = b->HotTrackCellFontColor;
  p->InsideHorzFrameColor = b->InsideHorzFrameColor;
  p->InsideVertFrameColor = b->InsideVertFrameColor;
  p->NormalCellBrushColor = b->NormalCellBrushColor;
  p->NormalCellFontColor = b->NormalCellFontColor;
  p->OutsidePeriodCellFontColor = b->OutsidePeriod;
  p->SelectedCellBrushColor = b->SelectedCellBrushColor;
  p->SelectedCellFontColor = b->SelectedCellFontColor;
  p->TodayCellFrameColor = b->TodayCellFrameColor;
}

// Selection wins over hot tracking, so a selected cell under the mouse keeps its selection
// colours.
void TCustomCalendarViewEh::SetCellCanvasColors(bool hotTrack, bool selected) {
  TCanvas* c = GetCanvas();
  if (selected) {
    c->GetBrush()->SetColor(paintBuffer_->SelectedCellBrushColor);
    c->GetFont()->SetColor(paintBuffer_->SelectedCellFontColor);
  } else if (hotTrack) {
    c->GetBrush()->SetColor(paintBuffer_->HotTrackCellBrushColor);
    c->GetFont()->SetColor(paintBuffer_->HotTrackCellFontColor);
  } else {
    c->GetBrush()->SetColor(paintBuffer_->NormalCellBrushColor);
    c->GetFont()->SetColor(paintBuffer_->NormalCellFontColor);
  }
}

void TCustomCalendarViewEh::StepHorz(bool) {}
void TCustomCalendarViewEh::StepVert(bool) {}
// Reached from Enter or a left click when there is no finer view to zoom into.
void TCustomCalendarViewEh::DateTimeSelected() { calendar_->UserInputDone(7); }
bool TCustomCalendarViewEh::DateInViewRange(TDateTime) { return true; }
String TCustomCalendarViewEh::GetDateInfoText() { return u"TCustomCalendarViewEh.GetDateInfoText"; }
TDateTime TCustomCalendarViewEh::GetNextPeriodDate(TDateTime dateTime, bool) { return dateTime; }
// False means that the cell stands for no date, and a press on it then leaves the date alone.
bool TCustomCalendarViewEh::TryDateFromCell(TGridCoord, TDateTime&) { return false; }

// Records where the pointer already is, so that a later move message for the same point does not
// count as mouse input.
void TCustomCalendarViewEh::UpdateMousePos() {
  if (!HandleAllocated()) return;
  mousePos_ = ScreenToClient(Mouse->GetCursorPos());
}

// Falls back to the whole client area when no cell shows the date.
TRect TCustomCalendarViewEh::CurrentCellRect() {
  const TGridCoord cell = CellOfDate();
  if (cell.X < 0) return TRect(0, 0, GetClientWidth(), GetClientHeight());
  return CellRect(cell.X, cell.Y);
}

// Searches only below and to the right of the fixed cells. Callers recognise "not found" by a
// negative X.
TGridCoord TCustomCalendarViewEh::CellOfDate() {
  for (Integer row = GetFixedRowCount(); row < GetRowCount(); ++row)
    for (Integer col = GetFixedColCount(); col < GetColCount(); ++col)
      if (IsSelectedCell(col, row)) return {col, row};
  return {-1, -1};
}

// Keyboard steps take this animated path, while a mouse press uses the picker's plain SetDateTime.
void TCustomCalendarViewEh::MoveDateTime(TDateTime value) { calendar_->SetDateTimeAnimated(value); }

void TCustomCalendarViewEh::KeyDown(Word& key, TShiftState shift) {
  switch (key) {
    case VK_RETURN:
      // Ctrl+Enter goes to the coarser view. Enter alone goes to the finer one and, when there is
      // none, accepts the date.
      if (shift.Contains(ssCtrl))
        ZoomView(false, true);
      else if (!ZoomView(true, true))
        DateTimeSelected();
      break;
    case VK_PRIOR:
      calendar_->PriorPeriod(true);
      break;
    case VK_NEXT:
      calendar_->NextPeriod(true);
      break;
    case VK_LEFT:
    case VK_RIGHT:
      // Right to left the later cells lie to the left.
      StepHorz((key == VK_RIGHT) != UseRightToLeftAlignment());
      break;
    case VK_UP:
    case VK_DOWN:
      StepVert(key == VK_DOWN);
      break;
    default:
      // Leaves before the key is cleared, so keys the view does not use remain available to the
      // caller.
      return;
  }
  // A zero key marks the keystroke as handled.
  key = 0;
}

void TCustomCalendarViewEh::Paint() {
  // Colours are fetched again for each paint, which is why a colour or style change needs no more
  // than Invalidate.
  UpdatePaintBuffer();
  TCustomGridEh::Paint();
}

void TCustomCalendarViewEh::Resize() {
  TCustomGridEh::Resize();
  UpdateCellSizes();
}

void TCustomCalendarViewEh::CellMouseDown(TGridCoord cell, TMouseButton button, TShiftState shift,
                                          const TRect& cellRect, TPoint gridMousePos, TPoint cellMousePos) {
  TCustomGridEh::CellMouseDown(cell, button, shift, cellRect, gridMousePos, cellMousePos);
  // Gives TryDateFromCell a valid starting value. The date moves on the press already, so the zoom
  // that follows on the click opens the next view at the new date.
  TDateTime value = date_;
  if (button == mbLeft && TryDateFromCell(cell, value)) calendar_->SetDateTime(value);
}

void TCustomCalendarViewEh::CellMouseClick(TGridCoord cell, TMouseButton button, TShiftState shift,
                                           const TRect& cellRect, TPoint gridMousePos, TPoint cellMousePos) {
  TCustomGridEh::CellMouseClick(cell, button, shift, cellRect, gridMousePos, cellMousePos);
  // With the flag off, a click only picks the date through the press and never changes the view.
  if (!selectNextViewOnClick_) return;
  // Clicks on fixed cells, such as week numbers and day names, do not zoom in. The right button
  // zooms out from whichever cell it hits.
  if (button == mbLeft && cell.X >= GetFixedColCount() && cell.Y >= GetFixedRowCount()) {
    if (!ZoomView(true, true)) DateTimeSelected();
  } else if (button == mbRight) {
    ZoomView(false, true);
  }
}

void TCustomCalendarViewEh::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  // Set before the base class handles the press, so that a repaint it causes already sees the
  // mouse as the input method.
  calendar_->SetInputMethod(iimMouseEh);
  TCustomGridEh::MouseDown(button, shift, x, y);
}

void TCustomCalendarViewEh::MouseMove(TShiftState shift, Integer x, Integer y) {
  // Windows also sends move messages when the pointer has not moved, for instance after the window
  // beneath it changes. Without this test they would switch the input method back to the mouse
  // during keyboard use.
  if (mousePos_ != TPoint(x, y)) {
    mousePos_ = TPoint(x, y);
    calendar_->SetInputMethod(iimMouseEh);
  }
  TCustomGridEh::MouseMove(shift, x, y);
}

void TCustomCalendarViewEh::WndProc(TMessage& message) {
  TCustomGridEh::WndProc(message);
  if (message.Msg == CM_SYSCOLORCHANGE || message.Msg == CM_STYLECHANGED) Invalidate();
}

bool TCustomCalendarViewEh::HotTrackByMouse(TGridDrawState state) const {
  // While the keyboard is in use, the cell under a resting pointer is not highlighted.
  return state.Contains(gdHotTrack) && calendar_->GetInputMethod() == iimMouseEh;
}

String TCustomCalendarViewEh::CellText(Integer, Integer) { return String(); }
bool TCustomCalendarViewEh::IsSelectedCell(Integer, Integer) { return false; }

// Runs after SetCellCanvasColors and overrides its font colour, also for a hot-tracked cell, but
// never for a selected one.
void TCustomCalendarViewEh::SetCellFontColor(Integer col, Integer row, bool selected) {
  if (!selected && IsOutsidePeriodCell(col, row))
    GetCanvas()->GetFont()->SetColor(paintBuffer_->OutsidePeriodCellFontColor);
}

void TCustomCalendarViewEh::DrawDataCell(Integer col, Integer row, TGridDrawState state, const TRect& rect) {
  TCanvas* canvas = GetCanvas();
  // Assigned anew for each cell, since painting the previous one may have changed the font's
  // colour.
  canvas->GetFont()->Assign(GetFont());
  const bool hotTrack = HotTrackByMouse(state);
  const bool selected = IsSelectedCell(col, row);
  SetCellCanvasColors(hotTrack, selected);
  TCalendarViewDrawStateEh drawState;
  if (selected) drawState << cvdsSelectedEh;
  if (hotTrack) drawState << cvdsHotTrackEh;
  if (IsTodayCell(col, row)) drawState << cvdsNowEh;
  DateTimeCalendarPickerDrawStyleEh()->DrawCalendarViewCellBackgraund(this, canvas, rect, drawState);
  // Comes after the background, so that the text colour is the last one set before the text is
  // drawn.
  SetCellFontColor(col, row, selected);
  // A clear brush keeps the text from painting over the cell background; the solid style is
  // restored afterwards for later fills.
  canvas->GetBrush()->SetStyle(bsClear);
  DrawCalendarText(canvas, rect, CellText(col, row), true);
  canvas->GetBrush()->SetStyle(bsSolid);
}

void TCustomCalendarViewEh::DrawCalendarText(TCanvas* canvas, const TRect& rect, const String& text,
                                             bool wordWrap) {
  // Draw in r, the rectangle handed to the callback, not in the outer rect.
  DrawUnmirrored(canvas, rect, [&](const TRect& r) {
    DrawCellTextEh(canvas, r, false, 0, 0, text, taCenter, tlCenter, wordWrap, false, 0, 0, false, !wordWrap);
  });
}

void TCustomCalendarViewEh::DrawCellContent(Integer col, Integer row, TGridDrawState state,
                                            const TRect& rect) {
  DrawDataCell(col, row, state, rect);
}

// ---- Decades ----

TDecadesCalendarViewEh::TDecadesCalendarViewEh(TDateTimeCalendarPickerEh* calendar)
    : TCustomCalendarViewEh(calendar) {
  // Twelve cells hold the ten decades of a century plus one neighbour on each side.
  SetColCount(4);
  SetRowCount(3);
}

// For 2024 the century is 2000: the first cell is 2000 - 10 = 1990, and the last, column 3 of row
// 2, is 2000 + 80 + 30 - 10 = 2100.
Integer TDecadesCalendarViewEh::CellDecade(Integer col, Integer row) const {
  return YearOfView(date_) / 100 * 100 + 40 * row + 10 * col - 10;
}

void TDecadesCalendarViewEh::StepHorz(bool forward) {
  // 120 months are one decade, hence one cell; the 480 used by StepVert are a row of four.
  MoveDateTime(CalendarIncMonthsEh(date_, (forward ? 1 : -1) * 120));
}
void TDecadesCalendarViewEh::StepVert(bool forward) {
  MoveDateTime(CalendarIncMonthsEh(date_, (forward ? 1 : -1) * 480));
}

bool TDecadesCalendarViewEh::DateInViewRange(TDateTime dateTime) {
  const Integer c = YearOfView(date_) / 100 * 100;
  const Integer y = YearOf(dateTime);
  return y >= c && y <= c + 99;
}

String TDecadesCalendarViewEh::GetDateInfoText() {
  const Integer c = YearOfView(date_) / 100 * 100;
  return IntToStr(c) + u"-" + IntToStr(c + 99);
}

TDateTime TDecadesCalendarViewEh::GetNextPeriodDate(TDateTime dateTime, bool moveForward) {
  // 1200 months make a century, the period this view shows.
  return CalendarIncMonthsEh(dateTime, (moveForward ? 1 : -1) * 1200);
}

bool TDecadesCalendarViewEh::TryDateFromCell(TGridCoord cell, TDateTime& dateTime) {
  // Keeps the last digit of the year: from 2024, the cell 1990 gives 1994. When the day does not
  // exist in that year the click has no effect, as with 29 February 2024 and the year 2014.
  return TryRecodeYear(date_, CellDecade(cell.X, cell.Y) + YearOfView(date_) % 10, dateTime);
}

String TDecadesCalendarViewEh::CellText(Integer col, Integer row) {
  const Integer d = CellDecade(col, row);
  // The line break relies on DrawDataCell drawing its text with word wrap on.
  return IntToStr(d) + u"-\n" + IntToStr(d + 9) + u"  ";
}

bool TDecadesCalendarViewEh::IsSelectedCell(Integer col, Integer row) {
  return CellDecade(col, row) == YearOfView(date_) / 10 * 10;
}

bool TDecadesCalendarViewEh::IsOutsidePeriodCell(Integer col, Integer row) {
  const Integer c = YearOfView(date_) / 100 * 100;
  const Integer d = CellDecade(col, row);
  // True for the two border cells: around 2024 these are 1990 and 2100.
  return d < c || d > c + 99;
}

// ---- Years ----

TYearsCalendarViewEh::TYearsCalendarViewEh(TDateTimeCalendarPickerEh* calendar)
    : TCustomCalendarViewEh(calendar) {
  SetColCount(4);
  SetRowCount(3);
}

Integer TYearsCalendarViewEh::CellYear(Integer col, Integer row) const {
  // For 2024 the cells run from 2020 - 1 = 2019 to 2020 + 8 + 3 - 1 = 2030, so the decade has one
  // extra year at each end.
  return YearOfView(date_) / 10 * 10 + GetColCount() * row + col - 1;
}

void TYearsCalendarViewEh::StepHorz(bool forward) {
  MoveDateTime(CalendarIncMonthsEh(date_, forward ? 12 : -12));
}
void TYearsCalendarViewEh::StepVert(bool forward) {
  // 48 months are four years, one row of the grid.
  MoveDateTime(CalendarIncMonthsEh(date_, forward ? 48 : -48));
}

bool TYearsCalendarViewEh::DateInViewRange(TDateTime dateTime) {
  const Integer d = YearOfView(date_) / 10 * 10;
  const Integer y = YearOf(dateTime);
  return y >= d && y <= d + 9;
}

String TYearsCalendarViewEh::GetDateInfoText() {
  const Integer d = YearOfView(date_) / 10 * 10;
  return IntToStr(d) + u"-" + IntToStr(d + 9);
}

TDateTime TYearsCalendarViewEh::GetNextPeriodDate(TDateTime dateTime, bool moveForward) {
  return CalendarIncMonthsEh(dateTime, moveForward ? 120 : -120);
}

bool TYearsCalendarViewEh::TryDateFromCell(TGridCoord cell, TDateTime& dateTime) {
  // Fails for 29 February in a common year, whereas the arrow keys go through CalendarIncMonthsEh
  // and land on 28 February.
  return TryRecodeYear(date_, CellYear(cell.X, cell.Y), dateTime);
}

String TYearsCalendarViewEh::CellText(Integer col, Integer row) { return IntToStr(CellYear(col, row)); }
bool TYearsCalendarViewEh::IsSelectedCell(Integer col, Integer row) {
  return CellYear(col, row) == YearOfView(date_);
}
bool TYearsCalendarViewEh::IsOutsidePeriodCell(Integer col, Integer row) {
  const Integer d = YearOfView(date_) / 10 * 10;
  const Integer y = CellYear(col, row);
  return y < d || y > d + 9;
}

// ---- Months ----

TMonthsCalendarViewEh::TMonthsCalendarViewEh(TDateTimeCalendarPickerEh* calendar)
    : TCustomCalendarViewEh(calendar) {
  SetColCount(4);
  SetRowCount(3);
}

void TMonthsCalendarViewEh::StepHorz(bool forward) {
  MoveDateTime(CalendarIncMonthsEh(date_, forward ? 1 : -1));
}
void TMonthsCalendarViewEh::StepVert(bool forward) {
  // A row is four months. Stepping down from the last row passes into the next year.
  MoveDateTime(CalendarIncMonthsEh(date_, forward ? 4 : -4));
}
bool TMonthsCalendarViewEh::DateInViewRange(TDateTime dateTime) { return YearOf(dateTime) == YearOf(date_); }
String TMonthsCalendarViewEh::GetDateInfoText() { return IntToStr(YearOf(date_)); }

TDateTime TMonthsCalendarViewEh::GetNextPeriodDate(TDateTime dateTime, bool moveForward) {
  return CalendarIncMonthsEh(dateTime, moveForward ? 12 : -12);
}

// Moves by the difference in months: from 31 May, column 0 of row 2 is month 9, so the shift is +4
// and the result is 30 September, the day being cut to fit.
bool TMonthsCalendarViewEh::TryDateFromCell(TGridCoord cell, TDateTime& dateTime) {
  const Integer month = GetColCount() * cell.Y + cell.X + 1;
  dateTime = CalendarIncMonthsEh(date_, month - MonthOf(date_));
  return true;
}

String TMonthsCalendarViewEh::CellText(Integer col, Integer row) {
  // Zero-based to index the name table, unlike the month numbers from 1 used when selecting and
  // picking.
  const Integer month = GetColCount() * row + col;
  return FormatSettings.ShortMonthNames[static_cast<size_t>(month)];
}

bool TMonthsCalendarViewEh::IsSelectedCell(Integer col, Integer row) {
  return GetColCount() * row + col + 1 == MonthOf(date_);
}

// ---- Days ----

TDaysCalendarViewEh::TDaysCalendarViewEh(TDateTimeCalendarPickerEh* calendar)
    : TCustomCalendarViewEh(calendar), datesInfoList_(std::make_unique<TObjectListEh>(true)) {
  // The fixed column holds the week numbers and the fixed row the day names, leaving 7 by 6 = 42
  // day cells.
  SetFixedColCount(1);
  SetFixedRowCount(1);
  SetColCount(8);
  SetRowCount(7);
  // The items are created once and refilled for each date. They must exist before DateTimeChanged
  // below, which writes to all 42.
  for (Integer i = 0; i < 42; ++i) datesInfoList_->Add(CreateDayInfoItem());
  // Not a valid weekday, so the call below sees a change and stores the real one.
  firstWeekDayNum_ = -1;
  UpdateFirstWeekDay();
  DateTimeChanged();
}

TDaysCalendarViewEh::~TDaysCalendarViewEh() = default;

// Expects an index from 0 to 41, counted row by row from the first day cell.
TDaysCalendarViewDayInfoItem* TDaysCalendarViewEh::GetDayInfo(Integer index) const {
  return static_cast<TDaysCalendarViewDayInfoItem*>(datesInfoList_->Get(index));
}

TDaysCalendarViewDayInfoItem* TDaysCalendarViewEh::CreateDayInfoItem() {
  return GetCalendar()->CreateDayInfoItem();
}

// A new first weekday shifts startDate_ but does not refill the day items, so callers follow this
// with DateTimeChanged.
void TDaysCalendarViewEh::UpdateFirstWeekDay() {
  const Integer day = GetFirstDayOfWeekEh();
  if (day != firstWeekDayNum_) {
    firstWeekDayNum_ = day;
    startDate_ = CalcStartDate(date_);
  }
  Invalidate();
}

TDateTime TDaysCalendarViewEh::CalcStartDate(TDateTime date) {
  const TDateTime monday = StartOfTheWeek(StartOfTheMonth(date));
  // 0 stands for Monday and 6 for Sunday. For March 2024 the Monday is 26 February; with Sunday
  // first it becomes 26 + 6 - 7, that is 25 February. The shift goes back, never forward, so the
  // first of the month stays in the grid.
  return firstWeekDayNum_ == 0 ? monday : monday + firstWeekDayNum_ - 7;
}

void TDaysCalendarViewEh::UpdateDatesInfo() {
  for (Integer i = 0; i < 42; ++i) GetCalendar()->FillDayInfo(GetDayInfo(i), startDate_ + i);
}

void TDaysCalendarViewEh::DateTimeChanged() {
  // The order matters: the day items are filled from startDate_, and the base class then looks for
  // the cell of the date in the updated grid.
  startDate_ = CalcStartDate(date_);
  UpdateDatesInfo();
  TCustomCalendarViewEh::DateTimeChanged();
}

void TDaysCalendarViewEh::UpdateCellSizes() {
  if (!HandleAllocated()) return;
  const Integer first = CalendarMeasureCanvasEh(GetFont())->TextWidth(u"000");
  // The week number column gets a width of three digits, and the seven day columns share what
  // remains.
  SetColWidths(0, first);
  SpreadCells(GetClientWidth() - first, 1, 7, [this](Integer i, Integer w) { SetColWidths(i, w); });
  SpreadCells(GetClientHeight(), 0, GetRowCount(), [this](Integer i, Integer h) { SetRowHeights(i, h); });
}

void TDaysCalendarViewEh::GetRecommendedSize(Integer& width, Integer& height) {
  // Without a window both arguments keep the caller's values.
  if (!HandleAllocated()) return;
  TCanvas* c = CalendarMeasureCanvasEh(GetFont());
  height = c->TextHeight(u"Wg") * GetRowCount();
  Integer widest = 0;
  for (const String& name : FormatSettings.ShortDayNames) widest = std::max(widest, c->TextWidth(name));
  // All eight columns are counted at the width of the widest one: four digits, or the longest
  // short day name with a space on either side.
  width = GetColCount() * std::max(c->TextWidth(u"0000"), widest + 2 * c->TextWidth(u" "));
}

void TDaysCalendarViewEh::StepHorz(bool forward) {
  MoveDateTime(CalendarIncSecondsEh(date_, (forward ? 1 : -1) * 86400));
}
void TDaysCalendarViewEh::StepVert(bool forward) {
  // Seven days are one row; at the edge of a month the date simply runs on into the neighbouring
  // one.
  MoveDateTime(CalendarIncSecondsEh(date_, (forward ? 7 : -7) * 86400));
}

bool TDaysCalendarViewEh::DateInViewRange(TDateTime dateTime) {
  return YearOf(dateTime) == YearOf(date_) && MonthOf(dateTime) == MonthOf(date_);
}

String TDaysCalendarViewEh::GetDateInfoText() { return FormatDateTime(u"MMMM YYYY", date_); }

TDateTime TDaysCalendarViewEh::GetNextPeriodDate(TDateTime dateTime, bool moveForward) {
  return CalendarIncMonthsEh(dateTime, moveForward ? 1 : -1);
}

bool TDaysCalendarViewEh::TryDateFromCell(TGridCoord cell, TDateTime& dateTime) {
  // Day names and week numbers stand for no date.
  if (cell.X < 1 || cell.Y < 1) return false;
  const TDateTime day = CellDate(cell.X, cell.Y);
  // At the ends of the calendar the grid can show cells outside the supported range, and pressing
  // one changes nothing.
  if (day < MinDateTime || day >= MaxDateTime + 1) return false;
  dateTime = day;
  // A cell only gives a day, so the time of the current date is carried over.
  ReplaceTime(dateTime, date_);
  return true;
}

String TDaysCalendarViewEh::CellText(Integer col, Integer row) {
  return FormatDateTime(u"D", CellDate(col, row));
}

bool TDaysCalendarViewEh::IsSelectedCell(Integer col, Integer row) {
  return col >= 1 && row >= 1 && SameDate(CellDate(col, row), date_);
}

bool TDaysCalendarViewEh::IsOutsidePeriodCell(Integer col, Integer row) {
  return !DateInViewRange(CellDate(col, row));
}

bool TDaysCalendarViewEh::IsTodayCell(Integer col, Integer row) {
  return SameDate(CellDate(col, row), Date());
}

void TDaysCalendarViewEh::SetCellFontColor(Integer col, Integer row, bool selected) {
  // Matches the filling order of UpdateDatesInfo: column 1 of row 1 is 0, and column 7 of row 6 is
  // 35 + 6 = 41. Title cells would give a wrong or negative index, so this is for day cells only.
  const Integer index = 7 * (row - 1) + col - 1;
  const bool holiday =
      GetGridLibManager()->GetDateTimeCalendarPickerHighlightHolidays() && GetDayInfo(index)->GetIsHoliday();
  TFont* font = GetCanvas()->GetFont();
  if (holiday) {
    if (selected)
      font->SetColor(paintBuffer_->HolidaySelectedFontColor);
    else if (!IsOutsidePeriodCell(col, row))
      font->SetColor(paintBuffer_->HolidayFontColor);
    else
      font->SetColor(paintBuffer_->HolidayOutsidePeriodFontColor);
  } else {
    // Ordinary days use the base rule, which recolours only days outside the month.
    TCustomCalendarViewEh::SetCellFontColor(col, row, selected);
  }
}

void TDaysCalendarViewEh::DrawCellContent(Integer col, Integer row, TGridDrawState state, const TRect& rect) {
  // The row is tested first, so the top left corner goes to the title painter, which fills it and
  // stops.
  if (row == 0)
    DrawWeekDayTitleCell(col, rect);
  else if (col == 0)
    DrawWeekNoCell(row, rect);
  else
    DrawDayCell(col, row, state, rect);
}

void TDaysCalendarViewEh::DrawDayCell(Integer col, Integer row, TGridDrawState state, const TRect& rect) {
  DrawDataCell(col, row, state, rect);
}

void TDaysCalendarViewEh::DrawWeekDayTitleCell(Integer col, const TRect& rect) {
  TCanvas* c = GetCanvas();
  c->GetBrush()->SetColor(paintBuffer_->NormalCellBrushColor);
  c->FillRect(rect);
  if (col == 0) return;
  // The line under the day names is shortened by 15 percent of a cell at its outer ends only: a 40
  // pixel cell loses 6. Between the inner columns it stays unbroken.
  const Integer cut = static_cast<Integer>(Round(rect.Width() * 0.15));
  Integer left = rect.Left, right = rect.Right;
  if (col == 1) left += cut;
  if (col == 7) right -= cut;
  c->GetPen()->SetColor(paintBuffer_->InsideHorzFrameColor);
  GridPolyline(c, {TPoint(left, rect.Bottom - 2), TPoint(right, rect.Bottom - 2)});
  // Numbers the days from Sunday = 1. With Monday first, column 1 gives 2 and column 7 gives 8,
  // which wraps to 1. The largest sum is 7 + 6 + 1 = 14, so one subtraction is enough.
  Integer a = col + firstWeekDayNum_ + 1;
  if (a > 7) a -= 7;
  c->GetFont()->Assign(GetFont());
  c->GetFont()->SetColor(paintBuffer_->NormalCellFontColor);
  // The day table starts with Sunday; the manager's working days start with Monday.
  const Integer weekDay = (a + 5) % 7;
  if (GetGridLibManager()->GetDateTimeCalendarPickerHighlightHolidays() &&
      !GetGridLibManager()->GetWeekWorkingDays().Contains(static_cast<TWeekDayEh>(weekDay)))
    c->GetFont()->SetColor(paintBuffer_->HolidayFontColor);
  c->GetBrush()->SetStyle(bsClear);
  DrawCalendarText(c, rect, FormatSettings.ShortDayNames[static_cast<size_t>(a - 1)], false);
  c->GetBrush()->SetStyle(bsSolid);
}

void TDaysCalendarViewEh::DrawWeekNoCell(Integer row, const TRect& rect) {
  TCanvas* c = GetCanvas();
  c->GetBrush()->SetColor(paintBuffer_->NormalCellBrushColor);
  c->FillRect(rect);
  // The vertical line beside the week numbers is shortened by a quarter of a cell at the top of
  // row 1 and the bottom of row 6.
  const Integer cut = static_cast<Integer>(Round(rect.Height() * 0.25));
  Integer top = rect.Top, bottom = rect.Bottom;
  if (row == 1) top += cut;
  if (row == 6) bottom -= cut;
  c->GetPen()->SetColor(paintBuffer_->InsideVertFrameColor);
  GridPolyline(c, {TPoint(rect.Right - 2, top), TPoint(rect.Right - 2, bottom)});
  const TDateTime first = startDate_ + 7 * (row - 1);
  // A row that begins past the supported dates keeps its background and line but gets no number.
  if (first >= MaxDateTime + 1) return;
  c->GetFont()->Assign(GetCalendar()->GetPaintBuffer()->CalendarWeekNoFont.get());
  c->GetFont()->SetColor(paintBuffer_->NormalCellFontColor);
  c->GetBrush()->SetStyle(bsClear);
  // The number is that of the row's first day, whichever weekday the row starts with.
  DrawCalendarText(c, rect, IntToStr(WeekOfTheYear(first)), false);
  c->GetBrush()->SetStyle(bsSolid);
}

void TDaysCalendarViewEh::WndProc(TMessage& message) {
  TCustomCalendarViewEh::WndProc(message);
  // A change of system settings can bring another first weekday. Both calls are needed: the first
  // picks up the weekday, the second refills the day items and finds the current cell again.
  if (message.Msg == WM_WININICHANGE || message.Msg == CM_STYLECHANGED) {
    UpdateFirstWeekDay();
    DateTimeChanged();
  }
}
