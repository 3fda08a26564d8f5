// The calendar of the grid library: grid views of decades, years, months, days and time units, the
// picker that holds one of them with a caption, period buttons and a "today" line, its drop-down form,
// the replaceable colour policy of all calendars and the animation played while a view changes.
#pragma once

#include <memory>
#include <vector>

#include "gridlib/base/DropDownFormEh.h"
#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/grids/GridsEh.h"
#include "platform/controls/ExtCtrls.h"

// Named ahead of their definitions because the draw style below takes pointers to both in its
// virtual methods, while the views and the picker are defined further down and refer to each
// other.
class TDateTimeCalendarPickerEh;
class TCustomCalendarViewEh;

// Elements of a set, not exclusive states: one cell can be selected, under the mouse and today's
// at once, so drawing code must decide which element wins when several are present.
enum TCalendarViewDrawStateElementEh {
  cvdsSelectedEh,
  cvdsHotTrackEh,
  cvdsPressedEh,
  cvdsNowEh,
  cvdsHolidayEh
};
using TCalendarViewDrawStateEh = TSet<TCalendarViewDrawStateElementEh>;
// The regions don't match the column types below one to one. AM/PM, colon and blank columns have a
// type but no region, and the OK button is a region without a column type, so its column is kept
// apart in okButtonCol_.
enum TTimeCalendarViewActiveRegionEh { tcarHoursEh, tcarMinutesEh, tcarSecondsEh, tcarOKButtonEh };
enum TTimeCalendarViewColTypeEh {
  tcvctHourEh,
  tcvctMinuteEh,
  tcvctSecondEh,
  tcvctAmPmEh,
  tcvctColonEh,
  tcvctBlankEh
};
// One value carries both the unit and the direction, so a held button is fully described by this
// value and its cell, which is what the repeat timer needs.
enum TTimeCalendarViewPressedButtonTypeEh {
  tcpbtHoursUpEh,
  tcpbtHoursDownEh,
  tcpbtMinutesUpEh,
  tcpbtMinutesDownEh,
  tcpbtSecondsUpEh,
  tcpbtSecondsDownEh
};
// Kept by the picker as inputMethod_, which starts as keyboard.
enum TInteractiveInputMethodEh { iimKeyboardEh, iimMouseEh };
enum TDateTimePickCalendarButtonStyleEh { cmpsPriorPeriodEh, cmpsNextPeriodEh };

// Period arithmetic of the calendar. Years and months clamp the day to the target month and keep the
// time; every step answers the value unchanged when the result would leave the date range.
TDateTime CalendarIncMonthsEh(TDateTime value, Integer months);
// The count is Int64 because a 32-bit count of seconds runs out after about 68 years, far less
// than the range of a date.
TDateTime CalendarIncSecondsEh(TDateTime value, Int64 seconds);
// Moves the minute (or second) to the nearest multiple of five; 60 carries into the next hour (minute).
TDateTime SnapMinuteToFiveEh(TDateTime value);
// For whole seconds the move is at most two and there are no ties: 32 gives 30 and 33 gives 35. A
// carry can run through more than one unit, so 10:59:58 becomes 11:00:00.
TDateTime SnapSecondToFiveEh(TDateTime value);

// The screen's measuring canvas with the font: controls measure text before and between paints.
TCanvas* CalendarMeasureCanvasEh(TFont* font);

// ---- Draw style ----

class TDateTimeCalendarPickerDrawStyleEh : public TObject {
  KIV_CLASS(TDateTimeCalendarPickerDrawStyleEh, TObject)
 public:
  TDateTimeCalendarPickerDrawStyleEh() = default;

  // Reads through the virtual getter, so a derived style that overrides GetHolidayBaseFontColor is
  // respected here too. The setter is not virtual and has no such hook.
  TColor GetHolidayBaseFontColorValue() { return GetHolidayBaseFontColor(); }
  void SetHolidayBaseFontColor(TColor value);

  // Hands out the stored field as it is. Until a colour is set that is clDefault, a marker and not
  // a real colour, so code that builds other colours from it has to handle that value first.
  virtual TColor GetHolidayBaseFontColor() { return holidayBaseFontColor_; }
  virtual TColor GetHolidayFontColor();
  virtual TColor GetHolidayOutsidePeriodFontColor();
  virtual TColor GetHolidaySelectedFontColor();
  virtual TColor GetHotTrackCellBrushColor();
  virtual TColor GetHotTrackCellFontColor();
  virtual TColor GetInsideHorzFrameColor();
  virtual TColor GetInsideVertFrameColor();
  virtual TColor GetNormalCellBrushColor();
  virtual TColor GetNormalCellFontColor();
  virtual TColor GetOutsidePeriodCellFontColor();
  virtual TColor GetSelectedCellBrushColor();
  virtual TColor GetSelectedCellFontColor();
  virtual TColor GetTodayCellFrameColor();
  virtual bool CanDrawSelectionByStyle();
  // The canvas comes as a separate argument, so an override should paint on it and not on the
  // view's own canvas. The state is a set and may hold several elements or none.
  virtual void DrawCalendarViewCellBackgraund(TCustomCalendarViewEh* calendarView, TCanvas* canvas,
                                              const TRect& rect, TCalendarViewDrawStateEh state);
  virtual void SetCalendarFontData(TDateTimeCalendarPickerEh* calendar, TFont* masterFont,
                                   TFont* calendarFont);
  // Takes the calendar font next to the week-number font, so the calendar font must already be in
  // place when this is called: SetCalendarFontData comes first, this second.
  virtual void SetCalendarWeekNoFontData(TDateTimeCalendarPickerEh* calendar, TFont* calendarFont,
                                         TFont* calendarWeekNoFont);

 private:
  // Starts as clDefault where the three fields below start as clNone. The getter returns this
  // field directly, so the two markers are not interchangeable for its callers.
  TColor holidayBaseFontColor_ = clDefault;
  TColor hotTrackCellBrushColor_ = clNone;
  TColor hotTrackCellBrushColor1_ = clNone;
  TColor hotTrackCellBrushColor2_ = clNone;
};

// Answers a bare pointer to the style now installed. Ask for it at each use: once another style is
// installed the former one belongs to the caller of the setter, who may free it, and a kept
// pointer would dangle.
TDateTimeCalendarPickerDrawStyleEh* DateTimeCalendarPickerDrawStyleEh();
// Installs another style and answers the previous one, which the caller owns from then on.
TDateTimeCalendarPickerDrawStyleEh* SetDateTimeCalendarPickerDrawStyleEh(
    TDateTimeCalendarPickerDrawStyleEh* style);

// ---- View-change animation ----

enum TImageTransformStyleEh {
  itsTransparentTransformEh,
  itsLeftToRightTransformEh,
  itsRightToLeftTransformEh,
  itsZoomInTransformEh,
  itsZoomOutTransformEh
};

// Works on two pictures, bitmap1_ and bitmap2_, and composes each frame into resultBitmap_. The
// order is Reset with the two controls, then AnimatedTransform, which plays the frames. Style,
// time and zoom rectangle are plain fields that their setters merely store, so set them before the
// animation starts. The three bitmaps belong to this object, and the pointers its getters answer
// must not be freed.
class TImageTransformatorEh : public TCustomControlEh {
  KIV_CLASS(TImageTransformatorEh, TCustomControlEh)
 public:
  explicit TImageTransformatorEh(TComponent* owner);
  ~TImageTransformatorEh() override;

  TBitmap* GetBitmap1() const { return bitmap1_.get(); }
  TBitmap* GetBitmap2() const { return bitmap2_.get(); }
  TBitmap* GetResultBitmap() const { return resultBitmap_.get(); }
  Integer GetTransformTime() const { return transformTime_; }
  void SetTransformTime(Integer value) { transformTime_ = value; }
  TImageTransformStyleEh GetTransformStyle() const { return transformStyle_; }
  void SetTransformStyle(TImageTransformStyleEh value) { transformStyle_ = value; }
  TRect GetZoomWinRect() const { return zoomWinRect_; }
  void SetZoomWinRect(const TRect& value) { zoomWinRect_ = value; }

  void Reset(TWinControl* control1, TWinControl* control2);
  // Plays the animation; answers the number of frames drawn.
  Integer AnimatedTransform();
  // One frame at t of the transform time, into the result picture.
  void DrawFrame(Integer t);

 protected:
  void Paint() override;

 private:
  std::unique_ptr<TBitmap> bitmap1_;
  // The two transparencies start at opposite ends of the byte range, 0 for the first picture and
  // 255 for the second, and so add up to 255.
  Integer bitmap1Transparency_ = 0;
  std::unique_ptr<TBitmap> bitmap2_;
  Integer bitmap2Transparency_ = 255;
  std::unique_ptr<TBitmap> resultBitmap_;
  TImageTransformStyleEh transformStyle_ = itsTransparentTransformEh;
  // The scale on which DrawFrame measures its argument: with the initial 1000, a t of 250 is a
  // quarter of the way. Changing the time therefore changes what a given t means.
  Integer transformTime_ = 1000;
  TRect zoomWinRect_;
};

// ---- Views ----

class TCustomCalendarViewPaintBufferEh : public TPersistent {
  KIV_CLASS(TCustomCalendarViewPaintBufferEh, TPersistent)
 public:
  // The thirteen colours mirror the draw style's getters of the same names, with the base holiday
  // colour left out. The values given here are just starting ones, and UpdatePaintBuffer is the
  // virtual step for renewing them. A new colour role needs a getter in the style and a field both
  // here and in the picker's own buffer.
  TColor HolidayFontColor = clRed, HolidayOutsidePeriodFontColor = clRed, HolidaySelectedFontColor = clRed,
         HotTrackCellBrushColor = clWindow, HotTrackCellFontColor = clWindowText,
         InsideHorzFrameColor = clBtnFace, InsideVertFrameColor = clBtnFace, NormalCellBrushColor = clWindow,
         NormalCellFontColor = clWindowText, OutsidePeriodCellFontColor = clGrayText,
         SelectedCellBrushColor = clHighlight, SelectedCellFontColor = clHighlightText,
         TodayCellFrameColor = clHighlight;
};

// Base of the grid views. A derived view supplies the mapping between cells and dates
// (TryDateFromCell, CellText, IsSelectedCell), the arrow steps, the caption and the neighbouring
// period, while this class does the shared drawing and mouse work. The value shown is date_. A
// change made by the user goes to the picker through MoveDateTime, so that the picker's dateTime_
// and the view don't drift apart.
class TCustomCalendarViewEh : public TCustomGridEh {
  KIV_CLASS(TCustomCalendarViewEh, TCustomGridEh)
 public:
  explicit TCustomCalendarViewEh(TDateTimeCalendarPickerEh* calendar);
  ~TCustomCalendarViewEh() override;

  TDateTimeCalendarPickerEh* GetCalendar() const { return calendar_; }
  // The view's own copy, held separately from the picker's dateTime_.
  TDateTime GetDateTime() const { return date_; }
  void SetDateTime(TDateTime value);
  bool GetSelectNextViewOnClick() const { return selectNextViewOnClick_; }
  void SetSelectNextViewOnClick(bool value) { selectNextViewOnClick_ = value; }
  TCustomCalendarViewPaintBufferEh* GetPaintBuffer() const { return paintBuffer_.get(); }

  virtual bool ZoomView(bool zoomIn, bool animated);
  virtual void UpdateCellSizes();
  virtual void GetRecommendedSize(Integer& width, Integer& height);
  virtual void DateTimeChanged();
  virtual void UpdatePaintBuffer();
  virtual void SetCellCanvasColors(bool hotTrack, bool selected);
  virtual void StepHorz(bool forward);
  virtual void StepVert(bool forward);
  virtual void DateTimeSelected();
  // Overridden by the views for decades, years, months, days, hours, minutes and seconds.
  // TTimeCalendarViewEh keeps this default, so a change here reaches that view directly.
  virtual bool DateInViewRange(TDateTime dateTime);
  virtual String GetDateInfoText();
  // Answers a date and takes the starting one as an argument, so the caller can work out the
  // neighbouring period before deciding whether and how to move there.
  virtual TDateTime GetNextPeriodDate(TDateTime dateTime, bool moveForward);
  // The time-unit views and TTimeCalendarViewEh answer false, because a line naming today's date
  // has no use where a time of day is being picked.
  virtual bool ShowTodayInfo() { return true; }
  // False means that the cell stands for no value, such as a weekday title or a week number in the
  // days view. Use dateTime only after true.
  virtual bool TryDateFromCell(TGridCoord cell, TDateTime& dateTime);

  void UpdateMousePos();
  // The picker forwards its keys here.
  void KeyDown(Word& key, TShiftState shift) override;
  // A click on a view therefore leaves the keyboard focus where it was, which is why keys have to
  // be passed on to KeyDown by hand.
  bool CanFocus() const override { return false; }
  // The rectangle of the cell that shows the current value.
  TRect CurrentCellRect();

 protected:
  void Paint() override;
  void Resize() override;
  bool IsHotTrackCell(Integer, Integer) override { return true; }
  void CellMouseDown(TGridCoord cell, TMouseButton button, TShiftState shift, const TRect& cellRect,
                     TPoint gridMousePos, TPoint cellMousePos) override;
  void CellMouseClick(TGridCoord cell, TMouseButton button, TShiftState shift, const TRect& cellRect,
                      TPoint gridMousePos, TPoint cellMousePos) override;
  void DrawCellContent(Integer col, Integer row, TGridDrawState state, const TRect& rect) override;
  void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  void MouseMove(TShiftState shift, Integer x, Integer y) override;
  // Answering false in both wheel methods reports the wheel as not handled, so the grid doesn't
  // scroll its cells. TTimeCalendarViewEh overrides both to step its units.
  bool DoMouseWheelDown(TShiftState, TPoint) override { return false; }
  bool DoMouseWheelUp(TShiftState, TPoint) override { return false; }
  void WndProc(TMessage& message) override;

  // The data cells of a view: their text, whether they show the current value, and whether they lie
  // outside the period the view shows.
  virtual String CellText(Integer col, Integer row);
  virtual bool IsSelectedCell(Integer col, Integer row);
  // Overridden by the decades, years and days views, whose grids can show cells of a neighbouring
  // period. The months and time views keep false, as their cells belong to the period shown.
  virtual bool IsOutsidePeriodCell(Integer, Integer) { return false; }
  // Overridden by the days view alone, where a cell is one calendar day and can be compared with
  // today.
  virtual bool IsTodayCell(Integer, Integer) { return false; }
  // The days view overrides this to bring in its own font colours, holidays among them. An
  // override should set the font colour for selected cells too, since the flag is passed in for
  // that purpose.
  virtual void SetCellFontColor(Integer col, Integer row, bool selected);
  // Not virtual: views change what is drawn through CellText, the three cell tests and
  // SetCellFontColor, and the order of drawing stays the same for them.
  void DrawDataCell(Integer col, Integer row, TGridDrawState state, const TRect& rect);
  // A cell's text centred in the rectangle. The texts are numbers and single names, which read from the
  // left in either direction: right to left only their place is mirrored.
  void DrawCalendarText(TCanvas* canvas, const TRect& rect, const String& text, bool wordWrap);
  bool HotTrackByMouse(TGridDrawState state) const;
  // Moves the picker's date-time through its sliding setter.
  void MoveDateTime(TDateTime value);
  // The view's value for the cell: the cell that TryDateFromCell would give, where it exists.
  TGridCoord CellOfDate();

  // Zero is the day TDateTime counts from, midnight of 30 December 1899, and not an empty value.
  // The whole part counts days and the fraction is the time of day.
  TDateTime date_ = 0;
  bool selectNextViewOnClick_ = true;
  std::unique_ptr<TCustomCalendarViewPaintBufferEh> paintBuffer_;
  // Starts at a point outside the client area, so the first real mouse position always differs
  // from it and counts as a move.
  TPoint mousePos_{-1, -1};

 private:
  // A bare pointer that this class doesn't own, so the picker must live as long as its views. It
  // is private, and derived views reach the picker through GetCalendar.
  TDateTimeCalendarPickerEh* calendar_;
};

class TDecadesCalendarViewEh : public TCustomCalendarViewEh {
  KIV_CLASS(TDecadesCalendarViewEh, TCustomCalendarViewEh)
 public:
  explicit TDecadesCalendarViewEh(TDateTimeCalendarPickerEh* calendar);
  void StepHorz(bool forward) override;
  void StepVert(bool forward) override;
  bool DateInViewRange(TDateTime dateTime) override;
  String GetDateInfoText() override;
  TDateTime GetNextPeriodDate(TDateTime dateTime, bool moveForward) override;
  bool TryDateFromCell(TGridCoord cell, TDateTime& dateTime) override;

 protected:
  String CellText(Integer col, Integer row) override;
  bool IsSelectedCell(Integer col, Integer row) override;
  bool IsOutsidePeriodCell(Integer col, Integer row) override;
  // Works in plain numbers because a cell at the edge may stand for a decade before year 1 or
  // after 9999, which no TDateTime can hold. TryDateFromCell is where such a cell can be refused.
  Integer CellDecade(Integer col, Integer row) const;
};

class TYearsCalendarViewEh : public TCustomCalendarViewEh {
  KIV_CLASS(TYearsCalendarViewEh, TCustomCalendarViewEh)
 public:
  explicit TYearsCalendarViewEh(TDateTimeCalendarPickerEh* calendar);
  void StepHorz(bool forward) override;
  void StepVert(bool forward) override;
  bool DateInViewRange(TDateTime dateTime) override;
  String GetDateInfoText() override;
  TDateTime GetNextPeriodDate(TDateTime dateTime, bool moveForward) override;
  bool TryDateFromCell(TGridCoord cell, TDateTime& dateTime) override;

 protected:
  String CellText(Integer col, Integer row) override;
  bool IsSelectedCell(Integer col, Integer row) override;
  bool IsOutsidePeriodCell(Integer col, Integer row) override;
  // As with decades, the number can lie beyond the range of a date, so test the cell with
  // TryDateFromCell before building a date from it.
  Integer CellYear(Integer col, Integer row) const;
};

// Twelve cells make up the year exactly, so this view needs no test for cells outside the period.
// Moving between months can change the day: CalendarIncMonthsEh clamps 31 January plus one month
// to 28 or 29 February, and one month back from there gives 28 or 29 January, not the 31st.
class TMonthsCalendarViewEh : public TCustomCalendarViewEh {
  KIV_CLASS(TMonthsCalendarViewEh, TCustomCalendarViewEh)
 public:
  explicit TMonthsCalendarViewEh(TDateTimeCalendarPickerEh* calendar);
  void StepHorz(bool forward) override;
  void StepVert(bool forward) override;
  bool DateInViewRange(TDateTime dateTime) override;
  String GetDateInfoText() override;
  TDateTime GetNextPeriodDate(TDateTime dateTime, bool moveForward) override;
  bool TryDateFromCell(TGridCoord cell, TDateTime& dateTime) override;

 protected:
  String CellText(Integer col, Integer row) override;
  bool IsSelectedCell(Integer col, Integer row) override;
};

// What is known about one day apart from its date. A derived item can carry more: the picker's
// CreateDayInfoItem decides the class and its FillDayInfo fills the item for a given date, so the
// two are overridden together.
class TDaysCalendarViewDayInfoItem : public TPersistent {
  KIV_CLASS(TDaysCalendarViewDayInfoItem, TPersistent)
 public:
  bool GetIsHoliday() const { return isHoliday_; }
  void SetIsHoliday(bool value) { isHoliday_ = value; }

 private:
  bool isHoliday_ = false;
};

// Row 0 holds the weekday titles and column 0 the week numbers, so the days begin at column 1, row
// 1, with startDate_. The other days follow from that one date. Three steps depend on each other
// in order: the first day of the week, then the start date, then the day items.
class TDaysCalendarViewEh : public TCustomCalendarViewEh {
  KIV_CLASS(TDaysCalendarViewEh, TCustomCalendarViewEh)
 public:
  explicit TDaysCalendarViewEh(TDateTimeCalendarPickerEh* calendar);
  ~TDaysCalendarViewEh() override;

  TDateTime GetStartDate() const { return startDate_; }
  Integer GetFirstWeekDayNum() const { return firstWeekDayNum_; }
  // The item remains in the view's list and the caller doesn't own it. Fetch it again after
  // UpdateDatesInfo instead of keeping the pointer.
  TDaysCalendarViewDayInfoItem* GetDayInfo(Integer index) const;

  void UpdateCellSizes() override;
  void GetRecommendedSize(Integer& width, Integer& height) override;
  void DateTimeChanged() override;
  void StepHorz(bool forward) override;
  void StepVert(bool forward) override;
  bool DateInViewRange(TDateTime dateTime) override;
  String GetDateInfoText() override;
  TDateTime GetNextPeriodDate(TDateTime dateTime, bool moveForward) override;
  bool TryDateFromCell(TGridCoord cell, TDateTime& dateTime) override;

  virtual TDaysCalendarViewDayInfoItem* CreateDayInfoItem();
  virtual void DrawDayCell(Integer col, Integer row, TGridDrawState state, const TRect& rect);
  virtual void DrawWeekDayTitleCell(Integer col, const TRect& rect);
  virtual void DrawWeekNoCell(Integer row, const TRect& rect);
  // The result must fall on the first day of a week: a column has a single title for its whole
  // height, so a start in mid-week would put the days under wrong names.
  TDateTime CalcStartDate(TDateTime date);
  // The items describe the dates counted from startDate_, so this has to run after that date
  // changes, or holidays would show on the wrong days.
  void UpdateDatesInfo();
  // A new first day of the week also makes startDate_ out of date. Work out the start date and the
  // day items again afterwards.
  void UpdateFirstWeekDay();

 protected:
  void DrawCellContent(Integer col, Integer row, TGridDrawState state, const TRect& rect) override;
  String CellText(Integer col, Integer row) override;
  bool IsSelectedCell(Integer col, Integer row) override;
  bool IsOutsidePeriodCell(Integer col, Integer row) override;
  bool IsTodayCell(Integer col, Integer row) override;
  void SetCellFontColor(Integer col, Integer row, bool selected) override;
  void WndProc(TMessage& message) override;
  // Seven days to a row, counted from column 1, row 1: that cell gives 7 + 1 - 8 = 0, the start
  // date itself, and column 3, row 2 gives 14 + 3 - 8 = 9 days later. There is no check for title
  // cells. Column 0, row 2 gives 6, the same day as column 7, row 1, so exclude row 0 and column 0
  // before calling.
  TDateTime CellDate(Integer col, Integer row) const { return startDate_ + 7 * row + col - 8; }

 private:
  std::unique_ptr<TObjectListEh> datesInfoList_;
  Integer firstWeekDayNum_ = 0;
  // The date at column 1, row 1, often a day of the month before. It should be a whole number,
  // since any time in it would be carried into each cell's date.
  TDateTime startDate_ = 0;
};

// Shared behaviour of the views that pick one unit of time from a grid: hours, minutes and
// seconds. TTimeCalendarViewEh, which edits the whole time in one row of units, does not derive
// from it.
class TTimeUnitCalendarViewEh : public TCustomCalendarViewEh {
  KIV_CLASS(TTimeUnitCalendarViewEh, TCustomCalendarViewEh)
 public:
  explicit TTimeUnitCalendarViewEh(TDateTimeCalendarPickerEh* calendar);
  bool ZoomView(bool zoomIn, bool animated) override;
  bool ShowTodayInfo() override { return false; }
  void KeyDown(Word& key, TShiftState shift) override;
};

class THours24CalendarViewEh : public TTimeUnitCalendarViewEh {
  KIV_CLASS(THours24CalendarViewEh, TTimeUnitCalendarViewEh)
 public:
  explicit THours24CalendarViewEh(TDateTimeCalendarPickerEh* calendar);
  void StepHorz(bool forward) override;
  void StepVert(bool forward) override;
  bool DateInViewRange(TDateTime dateTime) override;
  String GetDateInfoText() override;
  TDateTime GetNextPeriodDate(TDateTime dateTime, bool moveForward) override;
  bool TryDateFromCell(TGridCoord cell, TDateTime& dateTime) override;

 protected:
  void CellMouseClick(TGridCoord cell, TMouseButton button, TShiftState shift, const TRect& cellRect,
                      TPoint gridMousePos, TPoint cellMousePos) override;
  String CellText(Integer col, Integer row) override;
  bool IsSelectedCell(Integer col, Integer row) override;
  // Eight hours to a row, so three rows cover the day: column 5, row 1 is 13 and column 7, row 2
  // is 23. It is virtual so that the 12-hour view can number its cells differently and still
  // inherit the rest.
  virtual Integer CellHour(Integer col, Integer row) const { return 8 * row + col; }
};

class THours12CalendarViewEh : public THours24CalendarViewEh {
  KIV_CLASS(THours12CalendarViewEh, THours24CalendarViewEh)
 public:
  explicit THours12CalendarViewEh(TDateTimeCalendarPickerEh* calendar);
  // The vertical step is overridden and the horizontal one inherited: the next hour is the same in
  // both layouts, but the hour one row away depends on how the cells are arranged.
  void StepVert(bool forward) override;
  bool TryDateFromCell(TGridCoord cell, TDateTime& dateTime) override;

 protected:
  void Paint() override;
  void CellMouseClick(TGridCoord cell, TMouseButton button, TShiftState shift, const TRect& cellRect,
                      TPoint gridMousePos, TPoint cellMousePos) override;
  void DrawCellContent(Integer col, Integer row, TGridDrawState state, const TRect& rect) override;
  String CellText(Integer col, Integer row) override;
  Integer CellHour(Integer col, Integer row) const override;

 private:
  bool row0Drawn_ = false;
  bool row3Drawn_ = false;
};

// Written in terms of a unit given by UnitOf, Snapped and UnitSeconds, so that the seconds view
// can reuse the steps, the cell texts and the selection test by replacing those three.
class TMinutesCalendarViewEh : public TTimeUnitCalendarViewEh {
  KIV_CLASS(TMinutesCalendarViewEh, TTimeUnitCalendarViewEh)
 public:
  explicit TMinutesCalendarViewEh(TDateTimeCalendarPickerEh* calendar);
  void StepHorz(bool forward) override;
  void StepVert(bool forward) override;
  bool DateInViewRange(TDateTime dateTime) override;
  String GetDateInfoText() override;
  TDateTime GetNextPeriodDate(TDateTime dateTime, bool moveForward) override;
  bool TryDateFromCell(TGridCoord cell, TDateTime& dateTime) override;

 protected:
  void CellMouseClick(TGridCoord cell, TMouseButton button, TShiftState shift, const TRect& cellRect,
                      TPoint gridMousePos, TPoint cellMousePos) override;
  String CellText(Integer col, Integer row) override;
  bool IsSelectedCell(Integer col, Integer row) override;
  virtual Word UnitOf(TDateTime value) const;
  // A grid in steps of five has no cell for a value such as 12:58, so the value is brought to one
  // that has: 12:58 becomes 13:00, in the next hour.
  virtual TDateTime Snapped(TDateTime value) const { return SnapMinuteToFiveEh(value); }
  // The length of the unit in the seconds that CalendarIncSecondsEh counts: a move of five is 5 *
  // 60 = 300 here and 5 * 1 = 5 in the seconds view.
  virtual Int64 UnitSeconds() const { return 60; }
};

// Inherits StepHorz, StepVert, CellText and IsSelectedCell from the minutes view, so a change to
// any of them there must also hold for seconds. What depends on the enclosing period, a minute
// instead of an hour, is overridden here.
class TSecondsCalendarViewEh : public TMinutesCalendarViewEh {
  KIV_CLASS(TSecondsCalendarViewEh, TMinutesCalendarViewEh)
 public:
  explicit TSecondsCalendarViewEh(TDateTimeCalendarPickerEh* calendar);
  bool DateInViewRange(TDateTime dateTime) override;
  String GetDateInfoText() override;
  TDateTime GetNextPeriodDate(TDateTime dateTime, bool moveForward) override;
  bool TryDateFromCell(TGridCoord cell, TDateTime& dateTime) override;

 protected:
  void CellMouseClick(TGridCoord cell, TMouseButton button, TShiftState shift, const TRect& cellRect,
                      TPoint gridMousePos, TPoint cellMousePos) override;
  Word UnitOf(TDateTime value) const override;
  TDateTime Snapped(TDateTime value) const override { return SnapSecondToFiveEh(value); }
  Int64 UnitSeconds() const override { return 1; }
};

// Edits hours, minutes and seconds in place, with buttons, keys and the wheel. The columns depend
// on the clock format, so code must ask colTypes_ and okButtonCol_ and not assume fixed column
// numbers. Input goes to the active region, which has to be one of visibleRegions_.
class TTimeCalendarViewEh : public TCustomCalendarViewEh {
  KIV_CLASS(TTimeCalendarViewEh, TCustomCalendarViewEh)
 public:
  explicit TTimeCalendarViewEh(TDateTimeCalendarPickerEh* calendar);
  ~TTimeCalendarViewEh() override;

  TTimeCalendarViewActiveRegionEh GetActiveRegion() const { return activeRegion_; }
  const std::vector<TTimeCalendarViewColTypeEh>& GetColTypes() const { return colTypes_; }
  const std::vector<TTimeCalendarViewActiveRegionEh>& GetVisibleRegions() const { return visibleRegions_; }
  Integer GetOkButtonCol() const { return okButtonCol_; }
  THoursTimeFormatEh GetHoursFormat() const { return hoursFormat_; }
  // Tests and a locale change set the clock.
  void SetHoursFormat(THoursTimeFormatEh value);
  TTimer* GetTimer() const { return timer_; }

  void UpdateCellSizes() override;
  bool ShowTodayInfo() override { return false; }
  String GetDateInfoText() override;
  TDateTime GetNextPeriodDate(TDateTime dateTime, bool moveForward) override;
  void KeyDown(Word& key, TShiftState shift) override;
  // A time reads hours, minutes, seconds from the left in either direction, as it is written.
  bool UseRightToLeftAlignment() const override { return false; }

  virtual bool MouseWheelStep(TShiftState shift, TPoint mousePos, bool up);
  // The four region actions share one signature so that RegionAction can pass the same action
  // number to whichever region is meant.
  virtual void HoursRegionAction(Integer action);
  virtual void MinutesRegionAction(Integer action);
  virtual void OkRegionAction(Integer action);
  // Begins the repeated stepping while a button is held. The cell and button type have to be kept,
  // because the timer event that follows carries neither.
  virtual void StartButtonRepeat(TGridCoord cell, TTimeCalendarViewPressedButtonTypeEh buttonType);
  virtual void SecondsRegionAction(Integer action);
  virtual void SelectNextRegion(bool forward);
  // Receives nothing but the sender, so what to repeat must already stand in pressedCell_ and
  // pressedButtonType_ before the first tick.
  virtual void RepeatTimerFired(TObject* sender);

  // True for htfAmPm12hEh alone; any other format, whatever its number of hours, gets no AM/PM
  // treatment.
  bool AmPm12() const { return hoursFormat_ == htfAmPm12hEh; }
  void IncrementHour(Integer n);
  void IncrementMinute(Integer n);
  void IncrementSecond(Integer n);
  void ResetGrid();
  // The active region must be a visible one, so this belongs after whatever changes
  // visibleRegions_. The other way round, keys could go to a region that is no longer there.
  void ResetRegion();
  void SetActiveRegion(TTimeCalendarViewActiveRegionEh value);

 protected:
  void CellMouseDown(TGridCoord cell, TMouseButton button, TShiftState shift, const TRect& cellRect,
                     TPoint gridMousePos, TPoint cellMousePos) override;
  void CellMouseClick(TGridCoord cell, TMouseButton button, TShiftState shift, const TRect& cellRect,
                      TPoint gridMousePos, TPoint cellMousePos) override;
  void DrawCellContent(Integer col, Integer row, TGridDrawState state, const TRect& rect) override;
  // The end of a button press: the repeat begun by StartButtonRepeat has to stop here, or the time
  // would go on changing after the release.
  void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
  bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;
  void WndProc(TMessage& message) override;

 private:
  // Chooses among the four region actions by the region. A new region needs its own action and a
  // case here.
  void RegionAction(TTimeCalendarViewActiveRegionEh region, Integer action);
  // The hour format and the place of AM/PM both come from the locale and both affect the columns,
  // so the grid has to be laid out again after either changes.
  void ReadLocaleClock();
  void StepUnit(TTimeCalendarViewPressedButtonTypeEh button);
  bool IsUnitCol(Integer col) const;

  TTimeCalendarViewActiveRegionEh activeRegion_ = tcarHoursEh;
  TAmPmPosEh amPmPos_ = appAmPmSuffixEh;
  std::vector<TTimeCalendarViewColTypeEh> colTypes_;
  THoursTimeFormatEh hoursFormat_ = htf24hEh;
  Integer okButtonCol_ = 5;
  // The initial value is an ordinary button and doesn't mean "none". Look at pressedCell_ to learn
  // whether anything is pressed.
  TTimeCalendarViewPressedButtonTypeEh pressedButtonType_ = tcpbtHoursUpEh;
  // Column and row -1 match no cell, so this stands for no pressed button.
  TGridCoord pressedCell_{-1, -1};
  TTimer* timer_ = nullptr;
  std::vector<TTimeCalendarViewActiveRegionEh> visibleRegions_;
};

// ---- Picker ----

class TDateTimePickCalendarPaintBufferEh : public TPersistent {
  KIV_CLASS(TDateTimePickCalendarPaintBufferEh, TPersistent)
 public:
  TDateTimePickCalendarPaintBufferEh();
  ~TDateTimePickCalendarPaintBufferEh() override;
  // Owned by the buffer, so it lives and dies with it. The draw style's SetCalendarWeekNoFontData
  // is the hook that sets up a font for this role.
  std::unique_ptr<TFont> CalendarWeekNoFont;
  // The same thirteen colours as in a view's buffer, with one name that differs: OutsidePeriod
  // here is OutsidePeriodCellFontColor there.
  TColor HolidayFontColor = clRed, HolidayOutsidePeriodFontColor = clRed, HolidaySelectedFontColor = clRed,
         HotTrackCellBrushColor = clWindow, HotTrackCellFontColor = clWindowText,
         InsideHorzFrameColor = clBtnFace, InsideVertFrameColor = clBtnFace, NormalCellBrushColor = clWindow,
         NormalCellFontColor = clWindowText, OutsidePeriod = clGrayText, SelectedCellBrushColor = clHighlight,
         SelectedCellFontColor = clHighlightText, TodayCellFrameColor = clHighlight;
};

// The period buttons and the two lines of the picker.
class TDateTimePickCalendarButtonEh : public TSpeedButtonEh {
  KIV_CLASS(TDateTimePickCalendarButtonEh, TSpeedButtonEh)
 public:
  TDateTimePickCalendarButtonEh(TDateTimeCalendarPickerEh* picker, TDateTimePickCalendarButtonStyleEh style);
  TDateTimeCalendarPickerEh* GetPickCalendar() const { return picker_; }
  TDateTimePickCalendarButtonStyleEh GetStyle() const { return style_; }

 protected:
  void Paint() override;
  TDateTimeCalendarPickerEh* picker_;

 private:
  // Set by the constructor and without a setter, so a button keeps its direction for life.
  TDateTimePickCalendarButtonStyleEh style_;
};

class TDateTimePickCalendarDateInfoLabelEh : public TSpeedButtonEh {
  KIV_CLASS(TDateTimePickCalendarDateInfoLabelEh, TSpeedButtonEh)
 public:
  explicit TDateTimePickCalendarDateInfoLabelEh(TDateTimeCalendarPickerEh* picker);
  TDateTimeCalendarPickerEh* GetPickCalendar() const { return picker_; }

 protected:
  void Paint() override;

 private:
  TDateTimeCalendarPickerEh* picker_;
};

class TDateTimePickCalendarTodayInfoLabelEh : public TSpeedButtonEh {
  KIV_CLASS(TDateTimePickCalendarTodayInfoLabelEh, TSpeedButtonEh)
 public:
  explicit TDateTimePickCalendarTodayInfoLabelEh(TDateTimeCalendarPickerEh* picker);
  TDateTimeCalendarPickerEh* GetPickCalendar() const { return picker_; }
  String GetTodayText() const;

 protected:
  void Paint() override;

 private:
  TDateTimeCalendarPickerEh* picker_;
};

// Holds the value, the views and the buttons around them. The views can't take the focus, so keys
// arrive here and go to the current view, which works out a new date and sends it back through the
// animated setter. A confirmed choice ends in OnDateTimeSelected, which the popup form can listen
// to.
class TDateTimeCalendarPickerEh : public TCustomControlEh {
  KIV_CLASS(TDateTimeCalendarPickerEh, TCustomControlEh)
 public:
  // Durations of the animations, in milliseconds.
  static constexpr Integer ZoomTime = 300;
  static constexpr Integer SlideTime = 250;

  explicit TDateTimeCalendarPickerEh(TComponent* owner);
  ~TDateTimeCalendarPickerEh() override;

  TCustomCalendarViewEh* GetCurrentCalendarView() const { return currentCalendarView_; }
  TDateTime GetDateTime() const { return dateTime_; }
  void SetDateTime(TDateTime value);
  // The setter for moves made by the user, and the one the views' MoveDateTime uses. SetDateTime
  // is the plain counterpart for values set by the program.
  void SetDateTimeAnimated(TDateTime value);
  TCalendarDateTimeUnitsEh GetTimeUnits() const { return timeUnits_; }
  // The units decide which views can be reached, so the view list has to follow them, and the
  // current view must be one that is still in the list.
  void SetTimeUnits(TCalendarDateTimeUnitsEh value);
  TInteractiveInputMethodEh GetInputMethod() const { return inputMethod_; }
  void SetInputMethod(TInteractiveInputMethodEh value);
  TDateTimePickCalendarPaintBufferEh* GetPaintBuffer() const { return paintBuffer_.get(); }
  // A reference to the live list, not a copy: don't change the time units while looping over it.
  const std::vector<TCustomCalendarViewEh*>& GetCalendarViewList() const { return calendarViewList_; }
  TDaysCalendarViewEh* GetDaysView() const { return daysView_; }
  TDecadesCalendarViewEh* GetDecadesView() const { return decadesView_; }
  TYearsCalendarViewEh* GetYearsView() const { return yearsView_; }
  TMonthsCalendarViewEh* GetMonthsView() const { return monthsView_; }
  THours24CalendarViewEh* GetHours24View() const { return hours24View_; }
  THours12CalendarViewEh* GetHours12View() const { return hours12View_; }
  TMinutesCalendarViewEh* GetMinutesView() const { return minutesView_; }
  TSecondsCalendarViewEh* GetSecondsView() const { return secondsView_; }
  TTimeCalendarViewEh* GetTimeView() const { return timeView_; }
  TImageTransformatorEh* GetImageTrans() const { return imageTrans_; }
  TDateTimePickCalendarButtonEh* GetPriorPeriodButton() const { return priorPeriodButton_; }
  TDateTimePickCalendarButtonEh* GetNextPeriodButton() const { return nextPeriodButton_; }
  TDateTimePickCalendarDateInfoLabelEh* GetDateInfo() const { return dateInfo_; }
  TDateTimePickCalendarTodayInfoLabelEh* GetTodayInfo() const { return todayInfo_; }

  void ResetStartCalendarView();
  void RecomndedSize(Integer&, Integer&) {}

  // Works as a pair with FillDayInfo. An override that creates a derived item can rely on that
  // class when FillDayInfo receives it.
  virtual TDaysCalendarViewDayInfoItem* CreateDayInfoItem();
  // The font from which the calendar font is made. It is the picker's own by default, and an
  // override can name another, such as that of the control the calendar drops down from.
  virtual TFont* GetMasterFont() { return GetFont(); }
  virtual void AnimateHeight(Integer value);
  virtual void UpdateTodayInfo();
  virtual void InfoLabelClick(TObject* sender, bool topButton, bool& autoRepeat, bool& handled);
  virtual void CalcRecommendedSize(Integer& width, Integer& height);
  // autoRepeat and handled are references through which the method answers the sender: whether
  // holding the button should repeat the step, and whether the press has been dealt with.
  virtual void PeriodButtonDown(TObject* sender, bool topButton, bool& autoRepeat, bool& handled);
  // Reason 7: the user confirmed the value.
  virtual void UserInputDone(Integer reason);
  virtual void UpdatePaintBuffer();
  virtual void ShowCalendarView(TCustomCalendarViewEh* view, bool zoomIn, bool animated);
  // How far this goes depends on the current view, whose GetNextPeriodDate knows the period it
  // shows.
  virtual void NextPeriod(bool animated);
  virtual void PriorPeriod(bool animated);
  virtual void UpdateCalendarViewList();
  virtual void DoDateTimeSelected();
  virtual void FillDayInfo(TDaysCalendarViewDayInfoItem* item, TDateTime date);

  // Applies the calendar font from the master font.
  void ApplyCalendarFont();
  // Public, so that a form holding the picker can hand over the keys it receives. By the usual
  // convention a handler that uses a key sets it to 0, so pass the same variable on and not a
  // copy.
  void KeyDown(Word& key, TShiftState shift) override;
  bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
  bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;

  // Holds one handler at a time. In the popup form, assigning another to its calendar would
  // displace the form's own and cut it off from the choice.
  TNotifyEvent OnDateTimeSelected;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  void MouseMove(TShiftState shift, Integer x, Integer y) override;
  void Resize() override;
  void WndProc(TMessage& message) override;

 private:
  // True means down here, while MouseWheelStep of TTimeCalendarViewEh takes true for up, so the
  // flag must be reversed when passed from one to the other.
  bool WheelStep(TShiftState shift, bool down);
  // Built as a new vector for each call. Use it for work that must also reach views left out of
  // calendarViewList_ by the present time units, as a later change of units can bring them back.
  std::vector<TCustomCalendarViewEh*> AllViews() const;

  // Bare pointers to views that are also held in the fields below, so removing an entry must not
  // delete the view.
  std::vector<TCustomCalendarViewEh*> calendarViewList_;
  // Null until a view has been chosen, so code that can run during construction must test it.
  TCustomCalendarViewEh* currentCalendarView_ = nullptr;
  TDateTimePickCalendarDateInfoLabelEh* dateInfo_ = nullptr;
  TDateTime dateTime_ = 0;
  TDaysCalendarViewEh* daysView_ = nullptr;
  TDecadesCalendarViewEh* decadesView_ = nullptr;
  THours12CalendarViewEh* hours12View_ = nullptr;
  THours24CalendarViewEh* hours24View_ = nullptr;
  TImageTransformatorEh* imageTrans_ = nullptr;
  TInteractiveInputMethodEh inputMethod_ = iimKeyboardEh;
  bool internalFontSet_ = false;
  TMinutesCalendarViewEh* minutesView_ = nullptr;
  TMonthsCalendarViewEh* monthsView_ = nullptr;
  TDateTimePickCalendarButtonEh* nextPeriodButton_ = nullptr;
  std::unique_ptr<TDateTimePickCalendarPaintBufferEh> paintBuffer_;
  TDateTimePickCalendarButtonEh* priorPeriodButton_ = nullptr;
  TSecondsCalendarViewEh* secondsView_ = nullptr;
  // Year, month and day: a new picker chooses a date, and the time views come in when SetTimeUnits
  // asks for time units.
  TCalendarDateTimeUnitsEh timeUnits_{cdtuYearEh, cdtuMonthEh, cdtuDayEh};
  TTimeCalendarViewEh* timeView_ = nullptr;
  TDateTimePickCalendarTodayInfoLabelEh* todayInfo_ = nullptr;
  TYearsCalendarViewEh* yearsView_ = nullptr;
  // Outside the client area at first, as in the views, so the first mouse message counts as a real
  // move.
  TPoint mousePos_{-1, -1};
};

// ---- Popup form ----

class TPopupDateTimeCalendarFormEh : public TCustomDropDownFormEh, public IPopupDateTimePickerEh {
  KIV_CLASS(TPopupDateTimeCalendarFormEh, TCustomDropDownFormEh)
 public:
  explicit TPopupDateTimeCalendarFormEh(TComponent* owner);
  ~TPopupDateTimeCalendarFormEh() override;

  TDateTimeCalendarPickerEh* GetCalendar() const { return calendar_; }
  void UpdateSize() override;

  // IPopupDateTimePickerEh
  TDateTime GetDateTime() override { return calendar_->GetDateTime(); }
  TCalendarDateTimeUnitsEh GetTimeUnits() override { return calendar_->GetTimeUnits(); }
  bool CanDropDown() override { return true; }
  // The form takes the focus so that keys typed after the drop-down reach the calendar.
  bool WantFocus() override { return true; }
  // accept tells a chosen value from a cancelled one, and the callback given to DropDown is the
  // way to report it.
  void CloseUp(bool accept) override;
  void SetTimeUnits(TCalendarDateTimeUnitsEh units) override { calendar_->SetTimeUnits(units); }
  void SetFont(TFont* font, bool flag) override;
  // The callback and the starting value come anew with each drop-down, so one form can serve
  // several controls in turn and must not keep using the callback of an earlier one.
  void DropDown(TPoint position, TCloseUpCallbackEh closeCallback, TDateTime dateTime) override;
  // Goes to the plain setter, so a value set by the program appears without the slide.
  void SetDateTime(TDateTime value) { calendar_->SetDateTime(value); }

 protected:
  void KeyDown(Word& key, TShiftState shift) override;

 private:
  // Has the signature of OnDateTimeSelected and links the picker's choice to the closing of the
  // form.
  void CalendarDateTimeSelected(TObject* sender);

  // The inline methods above use this pointer without a test, so the constructor must set it
  // before any of them can be called, and it must stay valid until the form is destroyed.
  TDateTimeCalendarPickerEh* calendar_ = nullptr;
};

// Creates the process-wide draw style, registers the popup form and names it the library manager's
// popup date-time picker; idempotent. The program calls it at start-up, tests in their set-up.
void InitializeDateTimeCalendarPickersEh();
