// Enter held down on a real X server with a window manager and the keyboard's own auto-repeat: each
// press acts once, in the form it was pressed in, through the shipment road and in every form with a
// default button. Runs when KIV_DESKTOP_TESTS is set and the program is on an X display
// (tools/desktop); KIV_SCREENSHOT_DIR keeps pictures of the screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Unit6.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSet.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "stock/Unit67.h"
#include "stock/Unit69.h"
#include "stock/Unit70.h"
#include "stock/Unit71.h"
#include "tests/app/ScreenFixture.h"

namespace {

class HeldKeyDesktopTest : public ScreenTest {
 protected:
  void SetUp() override {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!std::getenv("KIV_DESKTOP_TESTS") || !platform || std::string(platform) != "xcb")
      GTEST_SKIP() << "needs an X desktop: KIV_DESKTOP_TESTS=1 tools/desktop ...";
    ScreenTest::SetUp();
    started_ = true;
  }
  void TearDown() override {
    if (started_) ScreenTest::TearDown();
  }

  // Runs script (bash) aside, as the user's hands; answers at once. Done() tells when it has ended.
  void Hands(const std::string& script) {
    const std::string file = config_.File("hands.sh");
    const char* shots = std::getenv("KIV_SCREENSHOT_DIR");
    WriteBytes(file, "set -u\nshot() { " +
                         (shots ? "import -window root '" + std::string(shots) + "'/\"$1\".png 2>/dev/null"
                                : std::string(":")) +
                         "; }\n" + script);
    std::filesystem::remove(config_.File("done"));
    std::system(("(bash '" + file + "' >'" + config_.File("hands.log") + "' 2>&1; touch '" +
                 config_.File("done") + "') &")
                    .c_str());
  }
  bool Done() { return std::filesystem::exists(config_.File("done")); }
  std::string HandsLog() { return ReadBytes(config_.File("hands.log")); }

 private:
  bool started_ = false;
};

// The button's presses go to a list of what was pressed, the button's own action after it.
void Count(TButton* button, std::vector<std::string>& pressed, const std::string& name, bool act = true) {
  const TNotifyEvent action = button->OnClick;
  button->OnClick = TNotifyEvent([&pressed, name, action, act](TObject* sender) {
    pressed.push_back(name);
    if (act && action) action(sender);
  });
}

// A held key: pressed, let go after seconds. The window system repeats it from 660 ms on, 25 times a
// second (Xvfb's defaults), so a hold of a second and more reaches the form its first press opened.
const char* const kHold = "hold() { xdotool keydown Return; sleep \"$1\"; xdotool keyup Return; }\n";

// The road: a hurried hand holds Enter on a shipment request's lines. Its press there opens the
// sources ("Добавить"); the repeats press nothing in them. Held again in the sources, the press opens
// the quantity form ("Выбрать"), which starts with no warehouse chosen, and the repeats press nothing
// there. A warehouse chosen, Enter held once more writes the line ("Записать"), both forms close, and
// the repeats reaching the lines press "Добавить" no more. One line, in the request it was meant for.
TEST_F(HeldKeyDesktopTest, EnterHeldThroughTheShipmentRoadWritesOneLineInItsRequest) {
  StartAs("milena");
  // A new shipment request of another customer, by the employee of request 2, whose sources are offered.
  const std::string request = Scalar(
      "insert into stk_stocks.stock_out(date_out, id_jur_pers, id_person, id_accomp_doc) values "
      "(current_date, 5, 12, '0') returning id");
  const std::string otherLines = Scalar("select count(*) from stk_stocks.spec_out where id_stock_out = 2");
  std::vector<std::string> pressed;
  Count(Form69->Button1, pressed, "Добавить");
  Count(Form70->Button1, pressed, "Выбрать");
  Count(Form71->Button1, pressed, "Записать");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  bool sourcesSeen = false, quantitySeen = false, warehouseEmpty = false;
  // The user's eyes: the fence sections' row in the sources, the quantity form as it opens, and the end.
  TTimer eyes(nullptr);
  eyes.SetInterval(10);
  eyes.OnTimer = TNotifyEvent([&](TObject*) {
    if (Form70->IsModal() && !sourcesSeen) {
      sourcesSeen = true;
      Locate(Form70->app_spec, u"id_ii", u"14");
    }
    if (Form71->IsModal() && !quantitySeen) {
      quantitySeen = true;
      warehouseEmpty = Form71->cb_stock->GetKeyValue().IsNull() || Form71->cb_stock->GetKeyValue().IsEmpty();
    }
    if (Done()) {
      eyes.SetEnabled(false);
      for (TForm* form : {static_cast<TForm*>(Form71), static_cast<TForm*>(Form70)})
        if (form->IsModal()) form->SetModalResult(mrCancel);
    }
  });
  Form67->SetTag(32);
  Form67->stock_out->Open();
  Locate(Form67->stock_out, u"id", Utf8ToString(request));
  EXPECT_TRUE(WhenModal(
      Form69,
      [&] {
        eyes.SetEnabled(true);
        Hands(std::string(kHold) +
              "w() { xdotool search --sync --onlyvisible --name \"$1\" 2>/dev/null | head -1; }\n"
              "xdotool windowactivate --sync \"$(w 'Спецификация \\(69\\)')\" 2>/dev/null\n"
              "sleep 0.3\n"
              "hold 1.3; sleep 0.4; shot held-lines\n"
              "hold 1.3; sleep 0.4; shot held-sources\n"
              "xdotool key Tab Down; sleep 0.3; shot warehouse-chosen\n"
              "hold 1.3; sleep 0.6; shot held-quantity\n");
        while (!Done()) ProcessEventsFor(50);
        ProcessEventsFor(100);
      },
      [] { Form67->DBGridEh1DblClick(nullptr); }));
  Form67->stock_out->Close();
  EXPECT_EQ(pressed, (std::vector<std::string>{"Добавить", "Выбрать", "Записать"})) << HandsLog();
  EXPECT_TRUE(warehouseEmpty) << "the quantity form opened with a warehouse chosen";
  for (const TDialogRequest& box : boxes.Requests()) ADD_FAILURE() << StringToUtf8(box.Text);
  EXPECT_EQ(Scalar("select string_agg(id_gds || '*' || cnt_gds::numeric(10,2) || '@' || id_stock, ',') "
                   "from stk_stocks.spec_out where id_stock_out = " +
                   request),
            "14*15.00@6");
  EXPECT_EQ(Scalar("select count(*) from stk_stocks.spec_out where id_stock_out = 2"), otherLines);
}

// Every form with a default button, shown while Enter is held down after a press in another window:
// the repeats that reach it press nothing there.
TEST_F(HeldKeyDesktopTest, EnterHeldWhileAFormWithADefaultButtonOpensPressesNothingThere) {
  StartAs("sys");
  struct Shown {
    TForm* form;
    TButton* button;
    int presses = 0;
    bool active = false;
  };
  std::vector<Shown> forms;
  for (Integer i = 0; i < Application->GetComponentCount(); ++i) {
    auto* form = dynamic_cast<TForm*>(Application->GetComponent(i));
    // The login form and the main window are the program's frame, not forms a key can open.
    if (!form || form == Application->GetMainForm() || form->GetName() == u"Form1") continue;
    for (Integer j = 0; j < form->GetComponentCount(); ++j)
      if (auto* button = dynamic_cast<TButton*>(form->GetComponent(j)); button && button->GetDefault()) {
        forms.push_back({form, button});
        break;
      }
  }
  ASSERT_GT(forms.size(), 50u);
  std::vector<TNotifyEvent> actions;
  for (Shown& s : forms) {
    actions.push_back(s.button->OnClick);
    s.button->OnClick = TNotifyEvent([&s](TObject*) { ++s.presses; });
  }
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  auto* owner = new TForm(nullptr, 0);
  owner->AfterConstruction();
  owner->SetCaption(u"KIV held owner");
  owner->SetBounds(40, 40, 400, 200);
  TTimer start(nullptr);
  start.SetInterval(50);
  start.OnTimer = TNotifyEvent([&](TObject*) {
    start.SetEnabled(false);
    // Held until the forms have been shown: the test leaves the file "release".
    Hands(
        "xdotool search --sync --onlyvisible --name 'KIV held owner' windowactivate --sync 2>/dev/null\n"
        "xdotool keydown Return; touch '" +
        config_.File("pressed") + "'\nuntil [ -e '" + config_.File("release") +
        "' ]; do sleep 0.05; done\nxdotool keyup Return\n");
    // The press lands in the owner; the forms are shown once the repeats run.
    while (!std::filesystem::exists(config_.File("pressed"))) ProcessEventsFor(20);
    ProcessEventsFor(800);
    for (Shown& s : forms) {
      // Each form stays while four repeats come after the window manager has given it the keyboard.
      TTimer close(nullptr);
      close.SetInterval(20);
      int ticks = 0, activeTicks = 0;
      close.OnTimer = TNotifyEvent([&](TObject*) {
        ++ticks;
        if (Screen->GetActiveForm() == s.form) ++activeTicks;
        if (activeTicks < 8 && ticks < 150) return;
        if (ticks < 1000) s.active = activeTicks >= 8, ticks = 1000;
        // A repeat that did act may have opened a form of its own: every form shown goes.
        for (Integer i = 0; i < Application->GetComponentCount(); ++i)
          if (auto* form = dynamic_cast<TForm*>(Application->GetComponent(i)); form && form->IsModal())
            form->SetModalResult(mrCancel);
      });
      close.SetEnabled(true);
      // The shipment request's lines show the request their opener's list stands on; that list's own
      // closing closes it.
      if (s.form == Form69) Form67->stock_out->Open();
      try {
        s.form->ShowModal();
      } catch (const Exception& e) {
        ADD_FAILURE() << StringToUtf8(s.form->GetName()) << ": " << StringToUtf8(e.Message());
      }
    }
    WriteBytes(config_.File("release"), "");
    owner->SetModalResult(mrOk);
  });
  start.SetEnabled(true);
  owner->ShowModal();
  delete owner;
  while (!Done()) ProcessEventsFor(50);
  for (size_t i = 0; i < forms.size(); ++i) forms[i].button->OnClick = actions[i];
  for (const Shown& s : forms) {
    EXPECT_EQ(s.presses, 0) << StringToUtf8(s.form->GetName()) << " «" << StringToUtf8(s.button->GetCaption())
                            << "» was pressed by the held key's repeats";
    EXPECT_TRUE(s.active) << StringToUtf8(s.form->GetName()) << " never had the keyboard";
  }
}

}  // namespace
