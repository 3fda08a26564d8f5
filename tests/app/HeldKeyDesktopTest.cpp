// Enter held down on a real X server with a window manager and the keyboard's own auto-repeat: each
// press acts once, in the form it was pressed in, through the shipment road, on the list screens whose
// Enter or double click writes and in every form with a default button; a press is never lost to the
// one before it.
// The hands wait for what the program shows (a window mapped and active, the key's repeats received),
// never for a time. Runs when KIV_DESKTOP_TESTS is set and the program is on an X display
// (tools/desktop); KIV_SCREENSHOT_DIR keeps pictures of the screen.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/DbAccess.h"
#include "app/ListScreen.h"
#include "app/Unit45.h"
#include "app/Unit6.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/ado/ADODB.h"
#include "platform/controls/BoxesShowing.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Grids.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSet.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "production/Unit48.h"
#include "production/Unit55.h"
#include "stock/Unit38.h"
#include "stock/Unit47.h"
#include "stock/Unit53.h"
#include "stock/Unit57.h"
#include "stock/Unit60.h"
#include "stock/Unit62.h"
#include "stock/Unit65.h"
#include "stock/Unit67.h"
#include "stock/Unit69.h"
#include "stock/Unit70.h"
#include "stock/Unit71.h"
#include "stock/Unit72.h"
#include "tests/app/ScreenFixture.h"

namespace {

// Repeats a hold waits for in the form the key should reach: Xvfb repeats 25 times a second.
constexpr UInt64 kRepeats = 6;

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
    StopHands();
    if (started_) ScreenTest::TearDown();
  }

  // Runs script (bash) aside, as the user's hands; answers at once. Done() tells when it has ended. The
  // script has: w NAME (waits for the window shown), act NAME (waits for it and gives it the keyboard),
  // signal FILE (waits for the test to leave it), hold (Enter down until the program has had its repeats
  // where the key should be: see Holding) and shot NAME.
  void Hands(const std::string& script) {
    const std::string file = config_.File("hands.sh");
    const char* shots = std::getenv("KIV_SCREENSHOT_DIR");
    const std::string dir = config_.Path();
    WriteBytes(
        file, "set -u\n" + std::string(kBashNap) + "shot() { " +
                  (shots ? "import -window root '" + std::string(shots) + "'/\"$1\".png 2>/dev/null"
                         : std::string(":")) +
                  "; }\n"
                  // A window is waited for two minutes: a crowded machine's X server can take a
                  // while to map it. One not found, or not given the keyboard, is said in the log.
                  "w() { timeout 120 xdotool search --sync --onlyvisible --name \"$1\" 2>/dev/null | "
                  "head -1; }\n"
                  "act() { local id; id=$(w \"$1\"); [ -n \"$id\" ] || { echo \"no window $1\"; return 1; }; "
                  "timeout 60 xdotool windowactivate --sync \"$id\" 2>/dev/null || "
                  "{ echo \"not activated: $1\"; return 1; }; }\n"
                  // Bounded, so that a test that fails ends: a missing signal is its failure. A
                  // hold over every form takes minutes on a loaded machine: five, well within the
                  // test's limit.
                  "signal() { for i in $(seq ${2:-15000}); do [ -e '" +
                  dir + "'/\"$1\" ] && { rm -f '" + dir +
                  "'/\"$1\"; return 0; }; nap 0.02; done; echo \"no signal $1\"; return 1; }\n"
                  // The server stamps each synthetic click as it takes it: a hand descheduled
                  // between the two on a loaded machine gives two single clicks. Clicked again only
                  // while the grid has seen no double click (seen comes before its action runs).
                  "dblclick() { for t in 1 2 3; do xdotool click --repeat 2 --delay 40 1; "
                  "signal seen 500 >/dev/null && return 0; done; echo \"no double click seen\"; "
                  "return 1; }\n"
                  "hold() { xdotool keydown Return; touch '" +
                  dir + "/down'; signal held; xdotool keyup Return; }\n" + script);
    std::filesystem::remove(config_.File("done"));
    StopHands();
    // A session of its own, away from the test's output: a hand still waiting when the test ends is
    // stopped by TearDown, and never keeps the test's output open after it.
    std::system(("setsid bash -c \"bash '" + file + "' >'" + config_.File("hands.log") + "' 2>&1; touch '" +
                 config_.File("done") + "'\" </dev/null >/dev/null 2>&1 & echo $! >'" +
                 config_.File("hands.pid") + "'")
                    .c_str());
  }
  void StopHands() {
    const std::string pid = ReadBytes(config_.File("hands.pid"));
    // A hand stopped while it held Enter would leave the key repeating into what follows.
    if (!pid.empty() && std::atoi(pid.c_str()) > 0 && kill(-std::atoi(pid.c_str()), SIGKILL) == 0)
      std::system("xdotool keyup Return >/dev/null 2>&1");
    std::filesystem::remove(config_.File("hands.pid"));
  }
  bool Done() { return std::filesystem::exists(config_.File("done")); }
  std::string HandsLog() { return ReadBytes(config_.File("hands.log")); }
  void Signal(const std::string& name) { WriteBytes(config_.File(name), ""); }
  bool Take(const std::string& name) { return std::filesystem::remove(config_.File(name)); }

  // Called by the test's timers: a hold ends once there() has held while the key repeated kRepeats times.
  void Holding(const std::function<bool()>& there) {
    if (!std::filesystem::exists(config_.File("down"))) return;
    if (!holding_ || !there()) {
      holding_ = true;
      since_ = KeyRepeatsReceived();
      return;
    }
    if (KeyRepeatsReceived() - since_ >= kRepeats) LetGo();
  }
  // Ends the hold now.
  void LetGo() {
    if (!Take("down")) return;
    holding_ = false;
    Signal("held");
    ++holds_;
  }
  // Runs the loop until done() or the hands end; false when a minute went by first (a stuck hand).
  bool RunUntil(const std::function<bool()>& done) {
    return ProcessEventsUntil([&] { return done() || Done(); }, 60000);
  }
  static bool Active(TForm* form) { return Screen->GetActiveForm() == form; }

  UInt64 since_ = 0;
  bool holding_ = false;
  int holds_ = 0;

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

TButton* DefaultButton(TForm* form) {
  for (Integer j = 0; j < form->GetComponentCount(); ++j)
    if (auto* button = dynamic_cast<TButton*>(form->GetComponent(j)); button && button->GetDefault())
      return button;
  return nullptr;
}

// Every form with a default button, but the program's frame (the login form and the main window).
std::vector<std::pair<TForm*, TButton*>> FormsWithADefaultButton() {
  std::vector<std::pair<TForm*, TButton*>> forms;
  for (Integer i = 0; i < Application->GetComponentCount(); ++i) {
    auto* form = dynamic_cast<TForm*>(Application->GetComponent(i));
    if (!form || form == Application->GetMainForm() || form->GetName() == u"Form1") continue;
    if (TButton* button = DefaultButton(form)) forms.emplace_back(form, button);
  }
  return forms;
}

void CloseModalForms() {
  for (Integer i = 0; i < Application->GetComponentCount(); ++i)
    if (auto* form = dynamic_cast<TForm*>(Application->GetComponent(i)); form && form->IsModal())
      form->SetModalResult(mrCancel);
}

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
  bool sourcesSeen = false, quantitySeen = false, warehouseEmpty = false, chosen = false;
  // Where each hold should have taken the key: the sources, the quantity form, back to the lines.
  const std::function<bool()> there[] = {
      [] { return Active(Form70); }, [] { return Active(Form71); },
      [] { return Active(Form69) && !Form71->IsModal() && !Form70->IsModal(); }};
  // The user's eyes: the fence sections' row in the sources, the quantity form as it opens, the
  // warehouse chosen, and the end.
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
    if (quantitySeen && !chosen && Form71->IsModal() && !Form71->cb_stock->GetKeyValue().IsNull() &&
        !Form71->cb_stock->GetKeyValue().IsEmpty()) {
      chosen = true;
      Signal("chosen");
    }
    if (holds_ < 3) Holding(there[holds_]);
    if (Done()) {
      eyes.SetEnabled(false);
      CloseModalForms();
    }
  });
  Form67->SetTag(32);
  Form67->stock_out->Open();
  Locate(Form67->stock_out, u"id", Utf8ToString(request));
  EXPECT_TRUE(WhenModal(
      Form69,
      [&] {
        eyes.SetEnabled(true);
        Hands(
            "act 'Спецификация \\(69\\)'\n"
            "hold; shot held-lines\n"
            "act 'Спецификация \\(70\\)'; hold; shot held-sources\n"
            "xdotool key Tab Down; signal chosen; shot warehouse-chosen\n"
            "hold; shot held-quantity\n");
        EXPECT_TRUE(RunUntil([] { return false; })) << HandsLog();
        ProcessPendingEvents();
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
    bool reached = false;
  };
  std::vector<Shown> forms;
  for (const auto& [form, button] : FormsWithADefaultButton()) forms.push_back({form, button});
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
    Hands("act 'KIV held owner'\nxdotool keydown Return\nsignal release\nxdotool keyup Return\n");
    // The press lands in the owner; the forms are shown once the repeats run.
    const UInt64 before = KeyRepeatsReceived();
    EXPECT_TRUE(RunUntil([&] { return KeyRepeatsReceived() > before; })) << HandsLog();
    for (Shown& s : forms) {
      // Each form stays until the key has repeated in it, the window manager having given it the keyboard.
      TTimer close(nullptr);
      close.SetInterval(10);
      UInt64 since = KeyRepeatsReceived();
      close.OnTimer = TNotifyEvent([&](TObject*) {
        if (!s.reached) {
          if (!Active(s.form)) since = KeyRepeatsReceived();
          if (KeyRepeatsReceived() - since < kRepeats) return;
          s.reached = true;
        }
        // A repeat that did act may have opened a form of its own: every form shown goes.
        CloseModalForms();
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
    Signal("release");
    owner->SetModalResult(mrOk);
  });
  start.SetEnabled(true);
  owner->ShowModal();
  delete owner;
  RunUntil([] { return false; });
  for (size_t i = 0; i < forms.size(); ++i) forms[i].button->OnClick = actions[i];
  for (const Shown& s : forms) {
    EXPECT_EQ(s.presses, 0) << StringToUtf8(s.form->GetName()) << " «" << StringToUtf8(s.button->GetCaption())
                            << "» was pressed by the held key's repeats";
    EXPECT_TRUE(s.reached) << StringToUtf8(s.form->GetName()) << " never had the keyboard";
  }
}

// What Enter pressed in a form presses, by the control the key arrives at: a focused button itself;
// nothing where that control keeps Enter for itself (a grid that edits in place, a memo, an open list),
// asked as the form asks it before it passes the key on; else the default button, where it can be pressed.
TButton* PressedByEnter(TWinControl* focused, TButton* defaultButton) {
  if (auto* button = dynamic_cast<TButton*>(focused)) return button;
  if (focused && (focused->Perform(CM_WANTSPECIALKEY, VK_RETURN, 0) != 0 ||
                  (focused->Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS) != 0))
    return nullptr;
  return defaultButton->CanFocus() ? defaultButton : nullptr;
}

// Enter pressed and held in each form with a default button as soon as the form is on the screen, the
// window manager perhaps still giving it the keyboard: the press reaches the form and presses, once,
// the button its focused control leaves the key to; the repeats press nothing more (a held Enter on
// "Отгрузить" released line after line). The forms in three slices (every third form), each a case of
// its own: four minutes of held keys on a busy machine, which ctest runs side by side.
constexpr int kFormSlices = 3;
class HeldKeyFormsDesktopTest : public HeldKeyDesktopTest, public ::testing::WithParamInterface<int> {};

TEST_P(HeldKeyFormsDesktopTest, EnterHeldInAFormPressesOnceTheButtonItsFocusedControlLeavesItTo) {
  StartAs("sys");
  struct Shown {
    TForm* form = nullptr;
    TButton* button = nullptr;
    std::vector<std::string> pressed;
    bool arrived = false;  // the press reached the form
    std::string focused;   // the control it arrived at
    std::string expected;  // the button that control leaves it to; empty: none
    bool held = false;
    std::string unseen;  // why the form was not on the screen within its minute
    std::string keys;    // the program's journal of keys while it was on the screen
  };
  const auto all = FormsWithADefaultButton();
  ASSERT_GT(all.size(), 50u);
  std::vector<Shown> forms;
  for (size_t i = static_cast<size_t>(GetParam()); i < all.size(); i += kFormSlices) {
    forms.emplace_back();
    forms.back().form = all[i].first;
    forms.back().button = all[i].second;
  }
  std::vector<std::pair<TButton*, TNotifyEvent>> actions;
  for (Shown& s : forms)
    for (Integer j = 0; j < s.form->GetComponentCount(); ++j)
      if (auto* button = dynamic_cast<TButton*>(s.form->GetComponent(j))) {
        actions.emplace_back(button, button->OnClick);
        button->OnClick = TNotifyEvent([&s, name = StringToUtf8(button->GetName())](TObject*) {
          s.pressed.push_back(name);
          NoteInKeyJournal("pressed " + name);
        });
      }
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  // Each form in turn: the test leaves "ready" when the form is on the screen, "finished" after the last.
  Hands("while ! [ -e '" + config_.Path() + "/finished' ]; do\n  signal ready && { hold; touch '" +
        config_.Path() + "/up'; }\ndone\n");
  for (Shown& s : forms) {
    SCOPED_TRACE(StringToUtf8(s.form->GetName()));
    // The form's shortcuts are asked first about every key it gets: where the press arrives, and at what.
    const auto shortCut = s.form->OnShortCut;
    s.form->OnShortCut = decltype(s.form->OnShortCut)([&s, shortCut](TWMKey& key, bool& handled) {
      // Bit 30 of the key data marks a repeat.
      if (key.CharCode == VK_RETURN && !(key.KeyData & 0x40000000) && !s.arrived) {
        s.arrived = true;
        TWinControl* focused = Screen->GetActiveControl();
        s.focused = focused ? StringToUtf8(focused->ClassName() + u" " + focused->GetName()) : "nothing";
        if (TButton* pressed = PressedByEnter(focused, s.button))
          s.expected = StringToUtf8(pressed->GetName());
      }
      if (shortCut) shortCut(key, handled);
    });
    TTimer eyes(nullptr);
    eyes.SetInterval(10);
    bool ready = false;
    UInt64 readyRepeats = 0;
    UInt64 journal = 0;
    KeyJournalSince(journal);
    const auto shown = std::chrono::steady_clock::now();
    eyes.OnTimer = TNotifyEvent([&](TObject*) {
      // The user's eyes: the form on the screen. The hands press and hold then; the hold ends after the
      // key has repeated in the form, or at once when the press closed it (its button's modal result),
      // or once a repeat came with the press gone elsewhere (the X server sends them in order). Not
      // before the last hold's release has reached the program: a repeat of that hold coming late
      // would end this one before its press arrived, which then went to the next form.
      if (!ready && s.form->IsModal() && ShownOnScreen(s.form) && !KeyboardHoldsAKey()) {
        ready = true;
        readyRepeats = KeyRepeatsReceived();
        NoteInKeyJournal("on the screen; the hands press");
        Signal("ready");
      }
      if (ready) {
        if (!s.form->IsModal() || (!s.arrived && KeyRepeatsReceived() > readyRepeats))
          LetGo();
        else
          Holding([&s] { return s.arrived; });
      }
      if (Take("up")) {
        s.held = true;
        CloseModalForms();
      }
      // A form never shown is a failure, not a hang.
      const bool late = !ready && std::chrono::steady_clock::now() - shown > std::chrono::seconds(60);
      if (late && s.unseen.empty())
        s.unseen =
            std::string(KeyboardHoldsAKey() ? "the last hold's release never reached the program; " : "") +
            (s.form->IsModal() ? ScreenState(s.form) : "not modal") + "; " + DesktopState();
      if (Done() || late) CloseModalForms();
    });
    eyes.SetEnabled(true);
    if (s.form == Form69) Form67->stock_out->Open();
    try {
      s.form->ShowModal();
    } catch (const Exception& e) {
      ADD_FAILURE() << StringToUtf8(e.Message());
    }
    s.form->OnShortCut = shortCut;
    if (Form67->stock_out->GetActive()) Form67->stock_out->Close();
    // A press that closed the form leaves the hold to end before the next form.
    if (ready) {
      EXPECT_TRUE(RunUntil([&] { return s.held; })) << HandsLog();
    }
    s.keys = KeyJournalSince(journal);
  }
  Signal("finished");
  RunUntil([] { return false; });
  for (auto& [button, action] : actions) button->OnClick = action;
  for (const Shown& s : forms) {
    const std::string name =
        StringToUtf8(s.form->GetName()) + " «" + StringToUtf8(s.form->GetCaption()) + "»";
    if (!s.unseen.empty()) {
      ADD_FAILURE() << name << " was not on the screen within a minute: " << s.unseen;
      continue;
    }
    EXPECT_TRUE(s.held) << name << " never had the key held in it";
    if (!s.arrived) {
      ADD_FAILURE() << "the press of Enter never reached " << name << "; the keys:\n" << s.keys;
      continue;
    }
    EXPECT_EQ(s.pressed,
              s.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{s.expected})
        << name << ", Enter pressed at " << s.focused << "; the keys:\n"
        << s.keys;
  }
}

INSTANTIATE_TEST_SUITE_P(Slices, HeldKeyFormsDesktopTest, ::testing::Range(0, kFormSlices));

// A press whose window went on it (the login form, hidden by its Enter while the main window came up)
// leaves the next press a press: after logging in with Enter the first Enter did nothing.
TEST_F(HeldKeyDesktopTest, AKeyPressedAfterAWindowClosedOnThePressBeforeActs) {
  StartAs("sys");
  auto form = [](const String& caption, int left) {
    auto* f = new TForm(nullptr, 0);
    f->AfterConstruction();
    f->SetCaption(caption);
    f->SetBounds(left, 40, 300, 160);
    auto* button = new TButton(f);
    button->SetParent(f);
    button->SetBounds(20, 60, 100, 26);
    button->SetDefault(true);
    return std::make_pair(f, button);
  };
  auto [login, enter] = form(u"KIV held login", 40);
  auto [home, next] = form(u"KIV held home", 400);
  int mainPresses = 0;
  enter->OnClick = TNotifyEvent([login = login, home = home](TObject*) {
    login->SetVisible(false);
    home->ShowModal();
    login->SetModalResult(mrOk);
  });
  next->OnClick = TNotifyEvent([&mainPresses, home = home](TObject*) {
    ++mainPresses;
    home->SetModalResult(mrOk);
  });
  auto shownAt = std::chrono::steady_clock::now();
  TTimer eyes(nullptr);
  eyes.SetInterval(10);
  eyes.OnTimer = TNotifyEvent([&, home = home, login = login](TObject*) {
    // A press that never came is the failure: the forms go, not the test's time.
    if (Done() || std::chrono::steady_clock::now() - shownAt > std::chrono::seconds(40)) {
      if (home->IsModal()) home->SetModalResult(mrCancel);
      if (login->IsModal()) login->SetModalResult(mrCancel);
    }
  });
  eyes.SetEnabled(true);
  Hands(
      "for i in 1 2 3 4 5; do\n"
      "  act 'KIV held login'; xdotool key Return\n"
      "  act 'KIV held home'; xdotool key Return\n"
      "  signal next\n"
      "done\n");
  for (int i = 1; i <= 5 && !Done(); ++i) {
    mainPresses = 0;
    shownAt = std::chrono::steady_clock::now();
    login->ShowModal();
    EXPECT_EQ(mainPresses, 1) << "login " << i << "\n" << HandsLog();
    Signal("next");
  }
  RunUntil([] { return false; });
  delete home;
  delete login;
}

// A quick press and release of Enter whose button opens a message box: one Enter closes the box. The box's
// first Enter was eaten when the release of the press that opened it went to the form, and the key seemed
// still down in the box.
TEST_F(HeldKeyDesktopTest, ABoxOpenedByAQuickPressClosesOnOneEnter) {
  StartAs("sys");
  // The real box, not the fixture's answer.
  const TDialogHook answering = SetDialogHook(TDialogHook());
  auto* form = new TForm(nullptr, 0);
  form->AfterConstruction();
  form->SetCaption(u"KIV held box");
  form->SetBounds(40, 40, 300, 160);
  auto* save = new TButton(form);
  save->SetParent(form);
  save->SetBounds(20, 60, 100, 26);
  save->SetDefault(true);
  int presses = 0;
  save->OnClick = TNotifyEvent([&presses](TObject*) {
    ++presses;
    Application->MessageBox(u"Все поля должны быть заполнены!", u"Ошибка", MB_ICONSTOP);
  });
  bool boxSeen = false, closed = false;
  UInt64 repeats = 0;
  TTimer eyes(nullptr);
  eyes.SetInterval(10);
  eyes.OnTimer = TNotifyEvent([&, form](TObject*) {
    if (MessageBoxShowing() && !boxSeen) {
      boxSeen = true;
      repeats = KeyRepeatsReceived();
      Signal("box");
    }
    if (boxSeen && !MessageBoxShowing() && !closed) {
      closed = true;
      Signal("closed");
    }
    // The form goes once the box closed, or once the hands ended without it (their Escape took it).
    if (form->IsModal() && !MessageBoxShowing() && (closed || Done())) form->SetModalResult(mrCancel);
  });
  eyes.SetEnabled(true);
  // A box one Enter did not close fails the test; Escape then takes it away, so that the test ends.
  Hands(
      "act 'KIV held box'; xdotool key Return\n"
      "signal box || exit 1\n"
      "act 'Ошибка'; xdotool key Return\n"
      "signal closed || { act 'Ошибка'; xdotool key Escape; }\n");
  form->ShowModal();
  EXPECT_TRUE(RunUntil([] { return false; })) << HandsLog();
  EXPECT_TRUE(boxSeen) << HandsLog();
  EXPECT_TRUE(closed) << "one Enter did not close the box\n" << HandsLog();
  EXPECT_EQ(presses, 1) << HandsLog();
  EXPECT_EQ(KeyRepeatsReceived(), repeats) << "the box's Enter was taken for a repeat";
  SetDialogHook(answering);
  delete form;
}

// Where the middle of the grid's current cell stands on the screen.
TPoint CurrentCellOnScreen(TControl* grid) {
  TRect cell;
  if (auto* eh = dynamic_cast<TDBGridEh*>(grid))
    cell = eh->CellRect(eh->GetLeftCol(), eh->GetRow(), false);
  else if (auto* plain = dynamic_cast<TCustomGrid*>(grid))
    cell = plain->CellRect(plain->GetLeftCol(), plain->GetRow());
  return grid->ClientToScreen(TPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
}

// The rows whose text differs between two "id:value;..." listings, in the order of the second.
std::string Changed(const std::string& before, const std::string& after) {
  std::map<std::string, std::string> old;
  std::string out;
  auto each = [](const std::string& list, const std::function<void(std::string, std::string)>& f) {
    size_t from = 0;
    while (from < list.size()) {
      size_t end = list.find(';', from);
      if (end == std::string::npos) end = list.size();
      const std::string row = list.substr(from, end - from);
      const size_t colon = row.find(':');
      f(row.substr(0, colon), row.substr(colon + 1));
      from = end + 1;
    }
  };
  each(before, [&](std::string id, std::string value) { old[id] = value; });
  each(after, [&](std::string id, std::string value) {
    if (old[id] != value) out += (out.empty() ? "" : ",") + id;
  });
  return out;
}

// The list screens whose Enter or double click writes, held or double-clicked on a chosen line: one
// write, on that line (psql). On "Потребность ТМЦ" the repeats released the next request's line after the
// chosen one; on the posting of finished goods they flipped the chosen line's mark about 35 times.
TEST_F(HeldKeyDesktopTest, EnterHeldOrADoubleClickOnAListScreenWritesOnceOnTheChosenLine) {
  StartAs("sys");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  // The finished-goods receipt the posting screen fills: order 4.
  std::unique_ptr<TADOQuery> orders(new TADOQuery(nullptr));
  orders->SetConnection(DataModule6->ADO_DB);
  orders->GetSQL()->SetText(
      u"select si.*, d.s_caption as dep_caption, d1.s_caption as jp_caption from stk_stocks.stock_in si, "
      u"cmn_department.department d, cmn_department.department d1 where si.id_department = d.id and "
      u"si.id_jur_pers = d1.id and si.id = 4");
  auto openOrder = [&] {
    orders->Open();
    Form53->SetOrders(orders.get());
    return std::string("4");
  };
  auto closeOrder = [&] {
    Form53->SetOrders(nullptr);
    orders->Close();
  };
  // A form the hands act in: Enter held once it is chosen, or its grid's current row double-clicked.
  struct Stop {
    TForm* form;
    const char* caption;
    std::function<void()> choose;  // what the user's eyes pick there once it has the keyboard
    TControl* clicked = nullptr;   // the grid double-clicked instead of Enter held
    // Where the hold's repeats are counted: the form the press opened, or the one its write returned to;
    // none when the write closed every form of the screen.
    TForm* lands = nullptr;
  };
  struct ListScreen {
    const char* name;
    std::string rows;                                        // "id:value;..." of what the write changes
    std::function<std::string()> open;                       // opens the list, answers the row to choose
    std::vector<Stop> stops;                                 // the first one's form is shown, unless from is
    std::function<std::string(const std::string&)> written;  // the row of rows the chosen line writes
    std::function<void()> close;
    // The list the screen is opened from by its own Enter, which the key reaches again once the
    // screen's write has closed it: the repeats must not open the screen once more.
    TForm* from = nullptr;
    const char* fromCaption = nullptr;
    TButton* opens = nullptr;  // from's default button, which opens the screen: pressed once
  };
  std::string chosen;
  auto locate = [&](TDataSet* list) {
    return [this, list, &chosen] { Locate(list, u"id", Utf8ToString(chosen)); };
  };
  auto same = [](const std::string& id) { return id; };
  const std::string acceptRows =
      "select string_agg(id || ':' || accept, ';' order by id) from mnf_app.app_spec";
  // The shift journal opens on the server's day; its records are of the data's.
  const TDateTime dataDay = DataDay();
  const String login = Form45->Login;
  ListScreen screens[] = {
      // An issue line served from another warehouse: the form closes on its write.
      {"warehouse of an issue line",
       "select string_agg(id || ':' || id_stock, ';' order by id) from stk_stocks.spec_out",
       [this] {
         Sql("insert into stk_stocks.stock(id_stock, id_ii, count, price) values (6, 5, 20, 540)");
         DataModule6->spec_out->Open();
         // The form reads the warehouses of the line current as it opens.
         Locate(DataModule6->spec_out, u"id", u"13");
         return std::string("13");
       },
       {{Form57, "\\(57\\)",
         [this] {
           SetLookupKey(
               Form57->LCB_id_stk,
               std::stoi(Scalar("select id from stk_stocks.stock where id_stock = 6 and id_ii = 5")));
         }}},
       same,
       [] { DataModule6->spec_out->Close(); }},
      {"material needs",
       // A release takes every issue line of its request line: the request lines' states tell.
       "select string_agg(id || ':' || state, ';' order by id) from mnf_app.app_spec",
       [this] {
         DataModule6->spec_out->Open();
         return Scalar(
             "select min(so.id) from stk_stocks.spec_out so join cmn_inventory_items.inventory_items "
             "ii on ii.id = so.id_gds where not so.accept and so.id_stock <> 0 and "
             "coalesce(ii.id_nom, 0) <> 7");
       },
       {{Form47, "Потребность ТМЦ \\(47\\)", locate(DataModule6->spec_out), nullptr, Form47}},
       [this](const std::string& id) {
         return Scalar("select id_app_spec from stk_stocks.spec_out where id = " + id);
       },
       [] { DataModule6->spec_out->Close(); }},
      {"finished-goods posting, held",
       "select string_agg(id || ':' || accept_stock, ';' order by id) from mnf_app.app_spec",
       openOrder,
       {{Form53, "Приход готовой продукци \\(53\\)", locate(Form53->app_spec_in), nullptr, Form53}},
       same,
       closeOrder},
      {"finished-goods posting, double-clicked",
       "select string_agg(id || ':' || accept_stock, ';' order by id) from mnf_app.app_spec",
       openOrder,
       {{Form53, "Приход готовой продукци \\(53\\)", locate(Form53->app_spec_in), Form53->DBGridEh1}},
       same,
       closeOrder},
      // Purchase lines taken into a receipt order: the screen closes on its write.
      {"purchase lines taken",
       "select string_agg(id || ':' || state, ';' order by id) from stk_purchase.purchase_spec",
       [this] {
         Form38->OrderId = 2;
         OpenWith(Form38->spec_in, {{u"id_stock_in", 2}});
         return Scalar("select min(id) from stk_purchase.purchase_spec where state = 1");
       },
       {{Form65, "Заявки на закупку \\(65\\)",
         [&] {
           locate(Form65->purchase_spec)();
           Form65->DBGridEh1->GetSelectedRows()->SetCurrentRowSelected(true);
         },
         nullptr, Form38}},
       same,
       [] { Form38->spec_in->Close(); },
       Form38,
       "Ведение спецификаций \\(38\\)",
       Form38->Button6},
      // A receipt order's line accepted into the warehouse.
      {"receipt line accepted",
       "select string_agg(id || ':' || accept, ';' order by id) from stk_stocks.spec_in",
       [this] {
         Form38->OrderId = 2;
         OpenWith(Form38->spec_in, {{u"id_stock_in", 2}});
         return Scalar("select min(id) from stk_stocks.spec_in where id_stock_in = 2 and not accept");
       },
       {{Form38, "Ведение спецификаций \\(38\\)", locate(Form38->spec_in), Form38->DBGridEh1}},
       same,
       [] { Form38->spec_in->Close(); }},
      // A line of a request in production reserved at once.
      {"production line reserved",
       acceptRows,
       [] {
         Form55->app_spec->Open();
         return std::string("10");
       },
       {{Form55, "Заявки в производство \\(55\\)", locate(Form55->app_spec), Form55->DBGridEh1}},
       same,
       [] { Form55->app_spec->Close(); }},
      // The reservation's press opens the issue form, whose repeats press nothing; warehouses chosen,
      // Enter held there issues the line's remaining racks, and the repeats back in the reservation
      // screen press "Резерв" no more.
      {"production line issued",
       acceptRows,
       [] {
         OpenWith(DataModule6->app_spec, {{u"ii_id1", 12}, {u"ii_id2", 12}});
         return std::string("8");
       },
       {{Form48, "Резерв ТМЦ \\(48\\)", locate(DataModule6->app_spec), nullptr, Form72},
        {Form72, "\\(72\\)",
         [] {
           SetLookupKey(Form72->cb_stock, 5);
           SetLookupKey(Form72->cb_ral_stock, 4);
         },
         nullptr, Form48}},
       same,
       [] { DataModule6->app_spec->Close(); }},
      // A purchase line made ready. Its request keeps a line still drawn up: leaving lines that are all
      // ready asks whether to close the request, and the window stays until answered yes.
      {"purchase line made ready",
       "select string_agg(id || ':' || state, ';' order by id) from stk_purchase.purchase_spec",
       [this] {
         Sql("update stk_purchase.purchase_doc set id_jur_person = 4 where id = 3; update "
             "stk_purchase.purchase_spec set gds_price = 1250 where id = 6; insert into "
             "stk_purchase.purchase_spec(id_purchase_doc, id_gds, cnt, cnt_need, gds_price) values (3, 3, 2, "
             "2, 290)");
         Form60->purchase_doc->Open();
         Locate(Form60->purchase_doc, u"id", u"3");
         Form62->SetTag(1);
         Form62->DocId = 3;
         OpenWith(Form62->purchase_spec, {{u"id_purchase_doc", 3}});
         return std::string("6");
       },
       {{Form62, "Заявка на закупку \\(62\\)", locate(Form62->purchase_spec), Form62->DBGridEh1}},
       same,
       [] {
         Form62->purchase_spec->Close();
         Form60->purchase_doc->Close();
       }},
      // A shipment line marked and shipped by the warehouse's double click.
      {"shipment line shipped",
       "select string_agg(id || ':' || so_state || accept, ';' order by id) from stk_stocks.spec_out",
       [this] {
         Form67->SetTag(50);
         Form67->stock_out->Open();
         Locate(Form67->stock_out, u"id", u"2");
         Form69->SetTag(67);
         Form69->PersonId = IntField(Form67->stock_out, u"id_person");
         Form69->StockOutId = 2;
         OpenWith(Form69->app_spec, {{u"id_stock_out", 2}});
         return Scalar("select min(id) from stk_stocks.spec_out where id_stock_out = 2 and so_state = 0");
       },
       {{Form69, "Спецификация \\(69\\)", locate(Form69->app_spec), Form69->DBGridEh1}},
       same,
       [] {
         Form69->app_spec->Close();
         Form67->stock_out->Close();
       }},
      // A shift master's double click accepts the journal's record, connected as the master.
      {"shift record accepted",
       "select string_agg(id || ':' || ok, ';' order by id) from accounts_dep.smena",
       [this] {
         Reconnect("vesnovskaya");
         Form45->Login = u"vesnovskaya";
         for (TADOQuery* q :
              {DataModule6->Smena1, DataModule6->Smena2, DataModule6->Smena3, DataModule6->Smena4})
           q->GetParameters()->ParamByName(u"OK")->SetValue(String(u"ta"));
         return std::string("1001");
       },
       {{Form45, "Производство \\(45\\)",
         [this, dataDay] {
           Form45->DateT->SetDateTime(dataDay);
           Form45->DateTChange(nullptr);
           Form45->RadioButton1->SetChecked(true);
           Form45->CurrentShift = 1;
           Form45->SelectShiftQuery();
           Locate(Form45->ShiftQuery, u"id", u"1001");
         },
         Form45->DBGrid2}},
       same,
       [this, login] {
         Reconnect("sys");
         Form45->Login = login;
       }},
  };
  for (ListScreen& screen : screens) {
    SCOPED_TRACE(screen.name);
    chosen = screen.open();
    const std::string before = Scalar(screen.rows);
    ASSERT_FALSE(chosen.empty());
    size_t at = 0;  // the stop the hands are at
    bool located = false;
    std::vector<int> doubleClicks(screen.stops.size());
    std::vector<TNotifyEvent> clickActions;
    // A held stop's default button is pressed once, by the press; a double click presses none.
    std::vector<std::string> pressed;
    std::vector<std::pair<TButton*, TNotifyEvent>> buttonActions;
    for (const Stop& stop : screen.stops)
      if (TButton* button = DefaultButton(stop.form)) {
        buttonActions.emplace_back(button, button->OnClick);
        Count(button, pressed, StringToUtf8(stop.form->GetName()));
      }
    std::vector<std::string> held;
    for (const Stop& stop : screen.stops)
      if (!stop.clicked) held.push_back(StringToUtf8(stop.form->GetName()));
    for (size_t i = 0; i < screen.stops.size(); ++i)
      if (TControl* grid = screen.stops[i].clicked) {
        clickActions.push_back(grid->OnDblClick);
        grid->OnDblClick = TNotifyEvent([&, i, action = grid->OnDblClick](TObject* sender) {
          ++doubleClicks[i];
          Signal("seen");
          if (action) action(sender);
          if (at == i) {
            ++at;
            located = false;
            Signal("clicked");
          }
        });
      }
    TTimer eyes(nullptr);
    eyes.SetInterval(10);
    eyes.OnTimer = TNotifyEvent([&](TObject*) {
      if (at < screen.stops.size()) {
        const Stop& stop = screen.stops[at];
        // The user's eyes: the line or warehouse chosen once the form is on screen, and for a double
        // click where the chosen row stands.
        if (!located && Active(stop.form) && Take("acted")) {
          located = true;
          stop.choose();
          if (stop.clicked) {
            const TPoint p = CurrentCellOnScreen(stop.clicked);
            WriteBytes(config_.File("cell"), std::to_string(p.X) + " " + std::to_string(p.Y));
          }
          Signal("chosen");
        }
        // Once the press opened a form or the write closed one, the repeats count where they land.
        if (located && !stop.clicked) {
          const int held = holds_;
          if (!stop.lands && !stop.form->IsModal()) LetGo();
          Holding([&] { return stop.lands && Active(stop.lands); });
          if (holds_ != held) {
            ++at;
            located = false;
          }
        }
      }
      if (Done()) CloseModalForms();
    });
    eyes.SetEnabled(true);
    std::string script =
        screen.from ? std::string("act '") + screen.fromCaption + "'\nxdotool key Return\n" : "";
    for (const Stop& stop : screen.stops)
      script += std::string("act '") + stop.caption + "'\ntouch '" + config_.File("acted") +
                "'\nsignal chosen\n" +
                (stop.clicked
                     ? "xdotool mousemove $(cat '" + config_.File("cell") + "')\ndblclick\nsignal clicked\n"
                     : std::string("hold\n")) +
                "shot '" + screen.name + " " + std::to_string(&stop - screen.stops.data()) + "'\n";
    Hands(script);
    std::vector<std::string> opened;
    const TNotifyEvent openingAction = screen.opens ? screen.opens->OnClick : TNotifyEvent();
    if (screen.opens) Count(screen.opens, opened, "opens");
    (screen.from ? screen.from : screen.stops.front().form)->ShowModal();
    EXPECT_TRUE(RunUntil([] { return false; })) << HandsLog();
    eyes.SetEnabled(false);
    if (screen.opens) {
      screen.opens->OnClick = openingAction;
      EXPECT_EQ(opened.size(), 1u) << HandsLog();
    }
    for (size_t i = 0, c = 0; i < screen.stops.size(); ++i)
      if (TControl* grid = screen.stops[i].clicked) {
        grid->OnDblClick = clickActions[c++];
        EXPECT_EQ(doubleClicks[i], 1) << HandsLog();
      }
    for (auto it = buttonActions.rbegin(); it != buttonActions.rend(); ++it) it->first->OnClick = it->second;
    EXPECT_EQ(pressed, held) << HandsLog();
    screen.close();
    EXPECT_EQ(Changed(before, Scalar(screen.rows)), screen.written(chosen)) << HandsLog();
  }
  for (const TDialogRequest& box : boxes.Requests()) ADD_FAILURE() << StringToUtf8(box.Text);
}

}  // namespace
