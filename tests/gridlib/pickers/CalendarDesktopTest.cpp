// The date-time popup on a real desktop, driven through the X server with xdotool as a user drives
// it: keys and clicks move the date across month and leap-year edges, and the edit under the popup
// gets the value only when the user accepts it. Runs when KIV_DESKTOP_TESTS is set and the program is
// on an X display (QT_QPA_PLATFORM=xcb).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "gridlib/pickers/CalculatorEh.h"
#include "gridlib/pickers/DateTimeCalendarPickersEh.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"

namespace {

class CalendarDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!DesktopTestsEnabled())
      GTEST_SKIP() << "needs an X desktop: KIV_DESKTOP_TESTS=1 QT_QPA_PLATFORM=xcb DISPLAY=...";
    InitTestApplication();
    InitializeDateTimeCalendarPickersEh();
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetCaption(u"KIV calendar host");
    form_->SetBounds(100, 100, 400, 400);
    edit_ = new TEdit(form_.get());
    edit_->SetParent(form_.get());
    edit_->SetBounds(20, 20, 200, 24);
    ASSERT_TRUE(ShowActiveWithFocus(form_.get(), "KIV calendar host", edit_)) << DesktopState();
    popup_ = std::make_unique<TPopupDateTimeCalendarFormEh>(edit_);
  }
  void TearDown() override {
    popup_.reset();
    form_.reset();
  }

  void DropDown(TDateTime value) {
    IPopupDateTimePickerEh* picker = popup_.get();
    picker->SetTimeUnits(TCalendarDateTimeUnitsEh{cdtuYearEh, cdtuMonthEh, cdtuDayEh});
    picker->UpdateSize();
    TPoint pos;
    PlacePopupUnderControlEh(edit_, popup_.get(), AlignmentAsControlReadsEh(edit_, taLeftJustify), pos);
    picker->DropDown(
        pos,
        [this, picker](bool accept) {
          ++closes_;
          if (accept) edit_->SetText(FormatDateTime(u"dd.mm.yyyy", picker->GetDateTime()));
        },
        value);
    // Keys reach the popup once the window manager has given it the keyboard, a click once it is on screen.
    ASSERT_TRUE(ProcessEventsUntil([this] {
      return ShownOnScreen(popup_.get()) && KeyboardIn(popup_.get());
    })) << "the popup never came on screen with the keyboard; "
        << DesktopState();
  }

  // A left click at a client point of the control, through the X server.
  static void ClickAt(TControl* control, TPoint p) {
    ASSERT_TRUE(DesktopClick(control, p)) << "the click never reached the program; " << DesktopState();
  }

  // The screen as it is now, when KIV_SCREENSHOT_DIR names a folder, for a person to look at.
  static void Screenshot(const std::string& name) {
    if (const char* dir = std::getenv("KIV_SCREENSHOT_DIR"))
      RunDesktopCommand("import -window root " + std::string(dir) + "/" + name + ".png");
  }

  void Keys(const std::string& keys) {
    ASSERT_TRUE(DesktopKeys(keys)) << keys << ": not every key reached the program; " << DesktopState();
  }

  std::string EditText() { return StringToUtf8(edit_->GetText()); }

  std::unique_ptr<TForm> form_;
  TEdit* edit_ = nullptr;
  std::unique_ptr<TPopupDateTimeCalendarFormEh> popup_;
  int closes_ = 0;
};

TEST_F(CalendarDesktopTest, KeysAcrossEdgesReachTheEditOnlyOnAccept) {
  struct Case {
    const char* what;
    TDateTime start;
    std::string keys;
    std::string shown;  // the edit after the keys and Return
  } cases[] = {
      {"next month from 31 January", EncodeDate(2024, 1, 31), "Next", "29.02.2024"},
      {"next month from 31 January of a common year", EncodeDate(2023, 1, 31), "Next", "28.02.2023"},
      {"day after 29 February", EncodeDate(2024, 2, 29), "Right", "01.03.2024"},
      {"day after 31 December", EncodeDate(2023, 12, 31), "Right", "01.01.2024"},
      {"a year on from 29 February, by months", EncodeDate(2024, 2, 29), "ctrl+Return Down Down Down Return",
       "28.02.2025"},
  };
  edit_->SetText(u"-");
  for (const Case& c : cases) {
    DropDown(c.start);
    ASSERT_TRUE(popup_->GetVisible()) << c.what;
    Keys(c.keys);
    EXPECT_EQ(EditText(), "-") << c.what << ": the value went over before Return";
    Keys("Return");
    EXPECT_FALSE(popup_->GetVisible()) << c.what;
    EXPECT_EQ(EditText(), c.shown) << c.what;
    edit_->SetText(u"-");
  }
  // Escape closes and hands nothing over.
  DropDown(EncodeDate(2024, 1, 31));
  Keys("Right Escape");
  EXPECT_FALSE(popup_->GetVisible());
  EXPECT_EQ(EditText(), "-");
}

TEST_F(CalendarDesktopTest, ClickOnADayPicksItAndTheNextButtonTurnsTheMonth) {
  DropDown(EncodeDate(2024, 1, 31));
  Screenshot("calendar-desktop-ltr");
  TDateTimeCalendarPickerEh* picker = popup_->GetCalendar();
  // The next-period button, then 29 February (Thursday, the fourth day column, fifth row from 29 January).
  TControl* next = picker->GetNextPeriodButton();
  ClickAt(next, TPoint(next->GetWidth() / 2, next->GetHeight() / 2));
  EXPECT_EQ(EditText(), "");
  TDaysCalendarViewEh* days = picker->GetDaysView();
  ASSERT_EQ(MonthOf(days->GetDateTime()), 2);
  const TRect cell = days->CellRect(4, 5);
  ClickAt(days, TPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
  EXPECT_FALSE(popup_->GetVisible());
  EXPECT_EQ(EditText(), "29.02.2024");
}

// Right to left the popup hangs from the edit's right edge and reads from the right: the button at its
// right edge turns back a month, and a click just left of the week numbers picks the week's first day.
TEST_F(CalendarDesktopTest, RightToLeftTheRightButtonTurnsBackAndTheWeekStartsAtTheRight) {
  form_->SetBiDiMode(bdRightToLeft);
  DropDown(EncodeDate(2024, 3, 14));
  Screenshot("calendar-desktop-rtl");
  ASSERT_TRUE(popup_->GetVisible());
  EXPECT_EQ(popup_->GetLeft() + popup_->GetWidth(),
            form_->ClientToScreen(TPoint(edit_->GetLeft() + edit_->GetWidth(), 0)).X);
  TDateTimeCalendarPickerEh* picker = popup_->GetCalendar();
  TControl* right = picker->GetPriorPeriodButton();
  ASSERT_GT(right->GetLeft(), picker->GetNextPeriodButton()->GetLeft());
  ClickAt(right, TPoint(right->GetWidth() / 2, right->GetHeight() / 2));
  TDaysCalendarViewEh* days = picker->GetDaysView();
  ASSERT_EQ(MonthOf(days->GetDateTime()), 2);
  // February 2024's first row runs from Monday 29 January.
  const Integer y = (days->CellRect(1, 1).Top + days->CellRect(1, 1).Bottom) / 2;
  ClickAt(days, TPoint(days->GetClientWidth() - days->GetColWidths(0) - 4, y));
  EXPECT_FALSE(popup_->GetVisible());
  EXPECT_EQ(EditText(), "29.01.2024");
}

// With no room under the edit the popup opens above it, its bottom on the edit's top edge, and a day
// picked there reaches the edit.
TEST_F(CalendarDesktopTest, AboveTheEditItTouchesTheEditsTopEdge) {
  const TRect work = Screen->WorkAreaOfRect(form_->GetBoundsRect());
  form_->SetTop(work.Bottom - 120);
  ASSERT_TRUE(ProcessEventsUntil([this] { return ShownOnScreen(form_.get()); }))
      << "the form never came to its new place; " << DesktopState();
  DropDown(EncodeDate(2024, 2, 14));
  Screenshot("calendar-desktop-above");
  ASSERT_TRUE(popup_->GetVisible());
  EXPECT_EQ(popup_->GetTop() + popup_->GetHeight(), form_->ClientToScreen(TPoint(0, edit_->GetTop())).Y);
  Keys("Return");
  EXPECT_EQ(EditText(), "14.02.2024");
}

// The calculator dropped from an edit of each direction hangs from the edge the edit's text starts at,
// keeps its keypad, and hands over what the keys computed.
TEST_F(CalendarDesktopTest, CalculatorFromEitherDirectionHandsOverItsResult) {
  for (const bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    form_->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
    edit_->SetText(u"-");
    auto* calculator = new TPopupCalculatorFormEh(edit_);
    IPopupCalculatorEh* popup = calculator;
    popup->SetValue(Variant(0.0));
    TPoint pos;
    PlacePopupUnderControlEh(edit_, calculator, AlignmentAsControlReadsEh(edit_, taLeftJustify), pos);
    popup->Show(pos, [this, popup](TObject*, bool accept) {
      if (accept) edit_->SetText(FloatToStr(popup->GetValue().AsDouble()));
    });
    ASSERT_TRUE(ProcessEventsUntil([calculator] {
      return ShownOnScreen(calculator) && KeyboardIn(calculator);
    })) << "the calculator never came on screen with the keyboard; "
        << DesktopState();
    Screenshot(rtl ? "calculator-desktop-rtl" : "calculator-desktop-ltr");
    const Integer editLeft = form_->ClientToScreen(TPoint(edit_->GetLeft(), 0)).X;
    if (rtl)
      EXPECT_EQ(calculator->GetLeft() + calculator->GetWidth(), editLeft + edit_->GetWidth());
    else
      EXPECT_EQ(calculator->GetLeft(), editLeft);
    Keys("2 plus 3 Return Return");
    EXPECT_FALSE(calculator->GetVisible());
    EXPECT_EQ(EditText(), "5");
  }
}

}  // namespace
