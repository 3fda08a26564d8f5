// Popups on a real desktop: with a window manager running, a non-activating popup form and the
// library's popup menu opened over a focused edit leave the edit focused and its form active, as the X
// server reports it. Runs when KIV_DESKTOP_TESTS is set and the program is on an X display
// (QT_QPA_PLATFORM=xcb); offscreen it is skipped, because no window is ever activated there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "gridlib/base/DropDownFormEh.h"
#include "gridlib/base/ToolCtrlsEh.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/testing/TestSupport.h"

namespace {

class PopupDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!DesktopTestsEnabled())
      GTEST_SKIP() << "needs an X desktop: KIV_DESKTOP_TESTS=1 QT_QPA_PLATFORM=xcb DISPLAY=...";
    InitTestApplication();
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetCaption(u"KIV popup host");
    form_->SetBounds(100, 100, 400, 300);
    edit_ = new TEdit(form_.get());
    edit_->SetParent(form_.get());
    edit_->SetBounds(20, 20, 200, 24);
    ASSERT_TRUE(ShowActiveWithFocus(form_.get(), "KIV popup host", edit_)) << DesktopState();
  }
  void TearDown() override { form_.reset(); }

  // Waits until the popup is on screen and the program has had what the window system did about it.
  static void AwaitShown(TWinControl* popup) {
    ASSERT_TRUE(ProcessEventsUntil([popup] { return ShownOnScreen(popup); }))
        << "the popup never came on screen; " << DesktopState();
    ASSERT_TRUE(ProcessDesktopEventsSoFar());
  }
  static void Click(int x, int y) {
    ASSERT_TRUE(XdotoolInput("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1", 1))
        << "the click never reached the program; " << DesktopState();
  }
  // The activation comes back to the host after a popup closed: waited for, then checked.
  void ExpectHostFocusedAgain(const char* when) {
    EXPECT_TRUE(ProcessEventsUntil([this] {
      return ActiveWindowName() == "KIV popup host" && edit_->Focused() && form_->GetActive();
    })) << when;
    ExpectHostKeepsFocus(when);
  }
  void ExpectHostKeepsFocus(const char* when) {
    EXPECT_EQ(ActiveWindowName(), "KIV popup host") << when;
    EXPECT_TRUE(edit_->Focused()) << when;
    EXPECT_TRUE(form_->GetActive()) << when;
  }

  std::unique_ptr<TForm> form_;
  TEdit* edit_ = nullptr;
};

TEST_F(PopupDesktopTest, InactivePopupFormShownAndClickedLeavesTheEditFocused) {
  ASSERT_EQ(ActiveWindowName(), "KIV popup host");
  ASSERT_TRUE(edit_->Focused());
  TPopupInactiveFormEh popup(nullptr);
  popup.SetCaption(u"KIV popup");
  popup.SetBounds(120, 150, 200, 120);
  popup.SetMasterActionsControl(edit_);
  popup.Show();
  AwaitShown(&popup);
  EXPECT_TRUE(popup.GetVisible());
  ExpectHostKeepsFocus("after show");
  // A real click through the X server on the popup.
  Click(200, 200);
  ASSERT_TRUE(ProcessDesktopEventsSoFar());
  ExpectHostKeepsFocus("after a click on the popup");
  popup.SetVisible(false);
  ASSERT_TRUE(ProcessDesktopEventsSoFar());
  ExpectHostKeepsFocus("after hide");
}

TEST_F(PopupDesktopTest, PopupMenuKeepsOpenForItsStayingItemAndLeavesTheEditFocused) {
  ASSERT_EQ(ActiveWindowName(), "KIV popup host");
  TPopupMenuEh menu(form_.get());
  auto* staying = new TMenuItemEh(&menu);
  staying->SetCaption(u"Показывать итоги");
  staying->SetAutoCheck(true);
  staying->SetCloseMenuOnClick(false);
  menu.GetItems()->Add(staying);
  auto* closing = new TMenuItemEh(&menu);
  closing->SetCaption(u"Закрыть");
  menu.GetItems()->Add(closing);

  std::string activeWhileOpen;
  bool openAfterStayingClick = false, openAfterClosingClick = true, openAfterXClick = false;
  bool checkedAfterXClick = true, ran = false;
  // Runs in the menu's loop once the menu is on screen; a menu that never comes is left to the bound.
  TTimer timer(nullptr);
  timer.SetInterval(20);
  timer.OnTimer = [&](TObject*) {
    if (!OpenPopupShown()) return;
    timer.SetEnabled(false);
    EXPECT_TRUE(ProcessDesktopEventsSoFar());
    activeWhileOpen = ActiveWindowName();
    ClickOpenMenuItem(staying);
    ProcessPendingEvents();
    openAfterStayingClick = OpenMenuItem() != nullptr;
    // Once more through the X server, on the first item just inside the menu's top-left corner.
    EXPECT_TRUE(XdotoolInput("mousemove 240 210 click 1", 1)) << "the click never reached the menu";
    openAfterXClick = OpenMenuItem() != nullptr;
    checkedAfterXClick = staying->GetChecked();
    ClickOpenMenuItem(closing);
    ProcessPendingEvents();
    openAfterClosingClick = OpenMenuItem() != nullptr;
    CloseOpenMenus();
    ran = true;
  };
  timer.SetEnabled(true);
  menu.Popup(200, 200);
  EXPECT_TRUE(ProcessEventsUntil([&] { return ran; })) << "the menu never came on screen; " << DesktopState();
  timer.SetEnabled(false);
  CloseOpenMenus();
  EXPECT_EQ(activeWhileOpen, "KIV popup host");
  EXPECT_TRUE(openAfterStayingClick);
  EXPECT_TRUE(openAfterXClick);
  EXPECT_FALSE(checkedAfterXClick) << "the X click reached the staying item";
  EXPECT_FALSE(staying->GetChecked());
  EXPECT_FALSE(openAfterClosingClick);
  ExpectHostKeepsFocus("after the menu closed");
}

TEST_F(PopupDesktopTest, DropDownFormClosesOnAClickOutsideRefusedAndOnAcceptGivesTheFocusBack) {
  ASSERT_EQ(ActiveWindowName(), "KIV popup host");
  TCustomDropDownFormEh dropDown(nullptr, 0);
  dropDown.SetCaption(u"KIV drop-down");
  dropDown.SetBounds(0, 0, 180, 120);
  TRect editRect;
  GetControlScreenRectEh(edit_, editRect);
  TDynVarsEh bag(nullptr);
  int calls = 0;
  bool accepted = true;
  auto open = [&] {
    dropDown.ExecuteNomodal(editRect, nullptr, daLeft, &bag, nullptr,
                            [&](TObject*, bool accept, TDynVarsEh*, TObject*) {
                              ++calls;
                              accepted = accept;
                            });
    AwaitShown(&dropDown);
  };

  open();
  ASSERT_TRUE(dropDown.GetVisible());
  if (const char* dir = std::getenv("KIV_SCREENSHOT_DIR"))
    RunDesktopCommand(std::string("import -window root ") + dir + "/drop-down-over-edit.png");
  // A click on the host form, outside the drop-down, through the X server.
  Click(450, 350);
  EXPECT_TRUE(ProcessEventsUntil([&] { return calls == 1; })) << "the click outside never closed it";
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(accepted);
  EXPECT_FALSE(dropDown.GetVisible());
  ExpectHostFocusedAgain("after a click outside the drop-down");

  edit_->SetFocus();
  ProcessPendingEvents();
  open();
  dropDown.SetModalResult(mrOk);
  dropDown.Close();
  EXPECT_TRUE(ProcessEventsUntil([&] { return calls == 2; })) << "the accepted drop-down never reported";
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(accepted);
  ExpectHostFocusedAgain("after the drop-down was accepted");
}

TEST_F(PopupDesktopTest, KeptDropDownStaysOpenAndABlockingOneLosingActivationRefuses) {
  ASSERT_EQ(ActiveWindowName(), "KIV popup host");
  TCustomDropDownFormEh dropDown(nullptr, 0);
  dropDown.SetBounds(0, 0, 180, 120);
  dropDown.SetKeepFormVisible(true);
  TRect editRect;
  GetControlScreenRectEh(edit_, editRect);
  TDynVarsEh bag(nullptr);
  int calls = 0;
  dropDown.ExecuteNomodal(editRect, nullptr, daLeft, &bag, nullptr,
                          [&](TObject*, bool, TDynVarsEh*, TObject*) { ++calls; });
  AwaitShown(&dropDown);
  // The click takes the activation to the host: what would close a drop-down not kept open.
  Click(450, 350);
  EXPECT_TRUE(ProcessEventsUntil([this] { return form_->GetActive(); })) << "the host never became active";
  EXPECT_TRUE(dropDown.GetVisible()) << "kept open on deactivation";
  EXPECT_EQ(calls, 0);
  dropDown.SetKeepFormVisible(false);
  dropDown.Close();
  EXPECT_TRUE(ProcessEventsUntil([&] { return calls == 1; })) << "the closed drop-down never reported";
  EXPECT_EQ(calls, 1);

  // The blocking run: a click on the host takes the activation and ends it with a refusal.
  int returned = 0;
  dropDown.OnReturnParams = [&](TCustomDropDownFormEh*, TDynVarsEh*) { ++returned; };
  TTimer clicker(nullptr);
  // The click comes in the run's loop once the drop-down is on screen; one that never comes is closed from
  // here after the bound, and the test fails.
  clicker.SetInterval(20);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool clicked = false;
  clicker.OnTimer = [&](TObject*) {
    if (ShownOnScreen(&dropDown) && ProcessDesktopEventsSoFar()) {
      clicker.SetEnabled(false);
      clicked = true;
      Click(450, 350);
    } else if (std::chrono::steady_clock::now() > deadline) {
      clicker.SetEnabled(false);
      dropDown.Close();
    }
  };
  clicker.SetEnabled(true);
  EXPECT_FALSE(dropDown.Execute(edit_, nullptr, daLeft, &bag));
  EXPECT_TRUE(clicked) << "the drop-down never came on screen; " << DesktopState();
  EXPECT_EQ(returned, 0);
  EXPECT_FALSE(dropDown.GetVisible());
}

}  // namespace
