// The calendar picker in each of its views, captured in both visual styles for a person to look at.
// Runs when KIV_SCREENSHOT_DIR names a folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gridlib/pickers/CalculatorEh.h"
#include "gridlib/pickers/DateTimeCalendarPickersEh.h"
#include "gridlib/pickers/MemoEditFormsEh.h"
#include "gridlib/pickers/RichEditFormsEh.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/StyleManager.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"

namespace {

// Each case builds a control with fixed values, runs the pending events so that it is painted,
// captures it and saves a bitmap. The file name tells the control and, where they vary, the view
// and the style or reading direction. No picture is compared with another, so the only assertion
// is that a style can be set. This function turns a style name into its file name part: anything
// but Windows becomes onyx-blue, so a third style in the loops would overwrite the pictures of the
// second unless it gets a name here.
String StyleFileName(const Char* style) { return String(style) == u"Windows" ? u"windows" : u"onyx-blue"; }

TEST(PickersScreenshotTest, CalendarInEveryViewInBothVisualStyles) {
  const char* dir = std::getenv("KIV_SCREENSHOT_DIR");
  // Checked before the application is set up, so a run without the variable skips at no cost.
  if (!dir) GTEST_SKIP() << "set KIV_SCREENSHOT_DIR to write the pictures";
  InitTestApplication();
  InitializeDateTimeCalendarPickersEh();
  // The style outlives the test, so it is put back on every way out, including the early return of
  // a failed ASSERT_TRUE below.
  auto restore = MakeScopeExit([] { TStyleManager::TrySetStyle(u"Windows", false); });
  for (const Char* style : {u"Windows", u"Onyx Blue"}) {
    ASSERT_TRUE(TStyleManager::TrySetStyle(style, false));
    // Built anew in each round, after the style is set, so no control is carried over from one
    // style to the other.
    TForm form(nullptr, 0);
    form.SetBounds(0, 0, 320, 320);
    auto* picker = new TDateTimeCalendarPickerEh(&form);
    picker->SetParent(&form);
    // Date and time units are both on, as the loop below visits the date views and the clock views
    // alike.
    picker->SetTimeUnits(
        TCalendarDateTimeUnitsEh{cdtuYearEh, cdtuMonthEh, cdtuDayEh, cdtuHourEh, cdtuMinuteEh, cdtuSecondEh});
    // A fixed moment keeps the selected cells the same from run to run. 35 minutes and 20 seconds
    // are multiples of five, the step of the minutes and seconds views, and hour 14 falls in the
    // afternoon half of the 12-hour view.
    picker->SetDateTime(EncodeDateTime(2024, 2, 29, 14, 35, 20, 0));
    form.Show();
    ProcessPendingEvents();
    const std::pair<TCustomCalendarViewEh*, const char16_t*> views[] = {
        {picker->GetDecadesView(), u"decades"}, {picker->GetYearsView(), u"years"},
        {picker->GetMonthsView(), u"months"},   {picker->GetDaysView(), u"days"},
        {picker->GetTimeView(), u"time"},       {picker->GetHours24View(), u"hours24"},
        {picker->GetHours12View(), u"hours12"}, {picker->GetMinutesView(), u"minutes"},
        {picker->GetSecondsView(), u"seconds"}};
    for (const auto& [view, name] : views) {
      // Shown without animation, so the capture gets the settled view and not a frame on the way
      // to it.
      picker->ShowCalendarView(view, true, false);
      ProcessPendingEvents();
      auto picture = CaptureControl(picker);
      // The days view in the second style goes to calendar-days-onyx-blue.bmp; nine views in two
      // styles give 18 files.
      picture->SaveToFile(Utf8ToString(dir) + u"/calendar-" + name + u"-" + StyleFileName(style) + u".bmp");
    }
  }
}

TEST(PickersScreenshotTest, CalculatorInBothVisualStyles) {
  const char* dir = std::getenv("KIV_SCREENSHOT_DIR");
  if (!dir) GTEST_SKIP() << "set KIV_SCREENSHOT_DIR to write the pictures";
  InitTestApplication();
  auto restore = MakeScopeExit([] { TStyleManager::TrySetStyle(u"Windows", false); });
  for (const Char* style : {u"Windows", u"Onyx Blue"}) {
    ASSERT_TRUE(TStyleManager::TrySetStyle(style, false));
    TPopupCalculatorFormEh popup(nullptr);
    popup.Show(TPoint(20, 20), nullptr);
    for (Char key : {u'1', u'2', u',', u'5', u'+'}) popup.GetCalculator()->ProcessKey(key);
    // No equals key follows, so the picture shows the sum 12,5 + 7 still open.
    popup.GetCalculator()->ProcessKey(u'7');
    ProcessPendingEvents();
    auto picture = CaptureControl(&popup);
    picture->SaveToFile(Utf8ToString(dir) + u"/calculator-" + StyleFileName(style) + u".bmp");
    popup.Close();
  }
}

// Dropped from an editor of each reading direction, the calendar and the calculator read as the editor.
TEST(PickersScreenshotTest, CalendarAndCalculatorDroppedFromEditorsOfBothDirections) {
  const char* dir = std::getenv("KIV_SCREENSHOT_DIR");
  if (!dir) GTEST_SKIP() << "set KIV_SCREENSHOT_DIR to write the pictures";
  InitTestApplication();
  InitializeDateTimeCalendarPickersEh();
  for (const TBiDiMode mode : {bdLeftToRight, bdRightToLeft}) {
    // This case leaves the style alone, so its file names carry the direction instead and no
    // restore is needed.
    const String suffix = mode == bdRightToLeft ? u"-rtl" : u"-ltr";
    TForm host(nullptr, 0);
    // Only the form is given the direction; the editor on it follows, and the popups follow the
    // editor.
    host.SetBiDiMode(mode);
    host.SetBounds(40, 40, 300, 120);
    auto* edit = new TEdit(&host);
    edit->SetParent(&host);
    edit->SetBounds(20, 20, 200, 24);
    host.Show();
    ProcessPendingEvents();
    // Taken after the form is shown, since a screen position depends on where the window stands.
    // It is the editor's lower left corner in both directions.
    const TPoint under = edit->ClientToScreen(TPoint(0, edit->GetHeight()));

    auto* calendar = new TPopupDateTimeCalendarFormEh(edit);
    IPopupDateTimePickerEh* picker = calendar;
    picker->SetTimeUnits(
        TCalendarDateTimeUnitsEh{cdtuYearEh, cdtuMonthEh, cdtuDayEh, cdtuHourEh, cdtuMinuteEh, cdtuSecondEh});
    // The size is brought up to date after the units are chosen and before the popup drops.
    picker->UpdateSize();
    // No close callback is passed, as nothing here takes the picked value back.
    picker->DropDown(under, nullptr, EncodeDateTime(2024, 2, 29, 14, 35, 20, 0));
    TDateTimeCalendarPickerEh* c = calendar->GetCalendar();
    const std::pair<TCustomCalendarViewEh*, const char16_t*> views[] = {{c->GetDaysView(), u"days"},
                                                                        {c->GetMonthsView(), u"months"},
                                                                        {c->GetDecadesView(), u"decades"},
                                                                        {c->GetTimeView(), u"time"},
                                                                        {c->GetHours12View(), u"hours12"}};
    for (const auto& [view, name] : views) {
      c->ShowCalendarView(view, true, false);
      ProcessPendingEvents();
      CaptureControl(calendar)->SaveToFile(Utf8ToString(dir) + u"/dropped-calendar-" + name + suffix +
                                           u".bmp");
    }
    // Closed without accepting, before the calculator drops at the same point.
    picker->CloseUp(false);

    auto* calculator = new TPopupCalculatorFormEh(edit);
    calculator->Show(under, nullptr);
    // The keys end on the operator, so this picture shows the calculator waiting for its second
    // number.
    for (Char key : {u'1', u'2', u',', u'5', u'+'}) calculator->GetCalculator()->ProcessKey(key);
    ProcessPendingEvents();
    CaptureControl(calculator)->SaveToFile(Utf8ToString(dir) + u"/dropped-calculator" + suffix + u".bmp");
    calculator->Close();
  }
}

TEST(PickersScreenshotTest, MemoEditorInBothVisualStyles) {
  const char* dir = std::getenv("KIV_SCREENSHOT_DIR");
  if (!dir) GTEST_SKIP() << "set KIV_SCREENSHOT_DIR to write the pictures";
  InitTestApplication();
  auto restore = MakeScopeExit([] { TStyleManager::TrySetStyle(u"Windows", false); });
  for (const Char* style : {u"Windows", u"Onyx Blue"}) {
    ASSERT_TRUE(TStyleManager::TrySetStyle(style, false));
    TMemoEditWinEh memo(nullptr);
    memo.SetClientWidth(360);
    memo.SetClientHeight(160);
    TDynVarsEh bag(nullptr);
    // The editor takes its text from the bag's variable; with an empty bag it would keep the text
    // it had. The line break in the value gives the picture two lines.
    bag.CreateDynVar(String(),
                     Variant(String(u"Поставщик: ООО «Ромашка»\r\nОплата по счёту № 17 до 31.01.2024")));
    // This call does not wait for the form to close, so the lines below can fill and capture it
    // while it is open.
    memo.ExecuteNomodal(TRect(20, 20, 200, 40), nullptr, daLeft, &bag, nullptr, nullptr);
    memo.InitForm(nullptr, &bag);
    ProcessPendingEvents();
    auto picture = CaptureControl(&memo);
    picture->SaveToFile(Utf8ToString(dir) + u"/memo-" + StyleFileName(style) + u".bmp");
    // Closed while the bag is still alive: the bag is declared after the form and so is destroyed
    // first.
    memo.Close();
  }
}

TEST(PickersScreenshotTest, RichTextEditorInBothVisualStyles) {
  const char* dir = std::getenv("KIV_SCREENSHOT_DIR");
  if (!dir) GTEST_SKIP() << "set KIV_SCREENSHOT_DIR to write the pictures";
  InitTestApplication();
  auto restore = MakeScopeExit([] { TStyleManager::TrySetStyle(u"Windows", false); });
  for (const Char* style : {u"Windows", u"Onyx Blue"}) {
    ASSERT_TRUE(TStyleManager::TrySetStyle(style, false));
    TRichEditWinEh rich(nullptr);
    TDynVarsEh bag(nullptr);
    bag.CreateDynVar(
        String(),
        Variant(String(u"{\\rtf1\\ansi {\\b \\u1048?\\u1090?\\u1086?\\u1075?\\u1086?:} 100\\par}")));
    rich.ExecuteNomodal(TRect(20, 20, 200, 40), nullptr, daLeft, &bag, nullptr, nullptr);
    rich.InitForm(nullptr, &bag);
    ProcessPendingEvents();
    auto picture = CaptureControl(&rich);
    picture->SaveToFile(Utf8ToString(dir) + u"/rich-" + StyleFileName(style) + u".bmp");
    rich.Close();
  }
}

}  // namespace
