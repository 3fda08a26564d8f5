// A modal form on a real X server with a window manager, opened over another modal form, takes the
// keyboard at once: text typed right after it opens reaches its active control, or the first control
// in tab order when none is set; a double click on its closing button changes nothing under it; Enter
// acts once, where the focused control leaves it; a date the calendar lacks typed into a picker is refused.
// Runs when KIV_DESKTOP_TESTS is set and the program is on an X display (tools/desktop); KIV_SCREENSHOT_DIR
// keeps pictures of the screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/classes/StringList.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Grids.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/platform/controls/KeyForms.h"
#include "tests/platform/controls/Later.h"

namespace {

void RunCommand(const std::string& command) {
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) {
    }
    pclose(p);
  }
}

void Screenshot(const std::string& name) {
  if (const char* dir = std::getenv("KIV_SCREENSHOT_DIR"))
    RunCommand("import -window root '" + std::string(dir) + "/" + name + ".png' 2>/dev/null");
}

// The screen position of a control's client point, for xdotool.
std::string ScreenPoint(TControl* control, TPoint p) {
  const TPoint s = control->ClientToScreen(p);
  return std::to_string(s.X) + " " + std::to_string(s.Y);
}

// These fail the test and go on: the modal forms close all the same, rather than hold the test for ever.

// Has the window manager activate the form, fails the test when it never does.
void Activate(const char* title) {
  EXPECT_TRUE(ActivateWindowByName(title)) << title << " never became active; " << DesktopState();
}

// Waits until the X server's keyboard focus is in the modal form the program opened itself: a form that
// takes the keyboard at once gets it without being asked.
void AwaitKeyboard(const char* title) {
  EXPECT_TRUE(ProcessEventsUntil([title] { return InputFocusName() == title; }))
      << title << " never had the keyboard; " << DesktopState();
}

// Input through xdotool, waited for until the program has handled all of it.
void Input(const std::string& arguments, int inputs = 0) {
  EXPECT_TRUE(XdotoolInput(arguments, inputs))
      << arguments << ": not all of it reached the program; " << DesktopState();
}

class FormsDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!std::getenv("KIV_DESKTOP_TESTS") || !platform || std::string(platform) != "xcb")
      GTEST_SKIP() << "needs an X desktop: KIV_DESKTOP_TESTS=1 tools/desktop ...";
    InitTestApplication();
  }
};

// The X server says which presses the keyboard made (its raw events, whichever window has the focus): a
// held Enter's repeat presses no default button however late it comes and wherever its release went,
// and the next stroke presses one.
TEST_F(FormsDesktopTest, APressTheKeyboardDidNotMakeIsARepeatAtAnyPace) {
  TKeyForm lines, quantity;
  lines.Make(20);
  quantity.Make(300);
  constexpr Cardinal kEnter = 36;
  auto half = [&](TKeyForm& d, bool press, Cardinal at) {
    SendKeyHalf(d.edit, VK_RETURN, press, false, at, kEnter);
  };
  lines.Focus();
  ASSERT_TRUE(FeedRawKey(kEnter, true, 1000));
  half(lines, true, 1000);
  EXPECT_EQ(lines.clicks, 1) << "the stroke";
  half(lines, false, 1660);
  half(lines, true, 1660);
  // A repeat 300 ms after the last (a loaded machine), its release gone to no window of ours as the
  // quantity form came up.
  quantity.Focus();
  half(quantity, true, 1960);
  half(quantity, false, 2000);
  EXPECT_EQ(quantity.clicks, 0) << "a late repeat whose release was lost";
  EXPECT_EQ(lines.clicks, 1);
  FeedRawKey(kEnter, false, 2000);
  FeedRawKey(kEnter, true, 2300);
  half(quantity, true, 2300);
  EXPECT_EQ(quantity.clicks, 1) << "the next stroke";
  // A server that gives its repeats raw too gives them while the key is down.
  FeedRawKey(kEnter, true, 2960);
  half(quantity, true, 2960);
  EXPECT_EQ(quantity.clicks, 1) << "a raw repeat";
  FeedRawKey(kEnter, false, 3000);
  half(quantity, false, 3000);
  // A quick typist's strokes all come from the server before the first reaches the edit: each types.
  constexpr Cardinal kNine = 18;
  for (Cardinal i = 0; i < 11; ++i) {
    FeedRawKey(kNine, true, 4000 + 30 * i);
    FeedRawKey(kNine, false, 4010 + 30 * i);
  }
  for (Cardinal i = 0; i < 11; ++i) {
    SendKeyHalf(quantity.edit, '9', true, false, 4000 + 30 * i, kNine);
    SendKeyHalf(quantity.edit, '9', false, false, 4010 + 30 * i, kNine);
  }
  EXPECT_EQ(quantity.edit->GetText(), u"99999999999");
  delete quantity.form;
  delete lines.form;
}

TEST_F(FormsDesktopTest, ModalFormTakesTypingInItsActiveOrFirstControl) {
  auto* owner = new TForm(nullptr, 0);
  owner->AfterConstruction();
  owner->SetCaption(u"KIV modal owner");
  owner->SetBounds(40, 40, 500, 300);
  TLater inside(
      [&] {
        Activate("KIV modal owner");
        for (bool setActive : {true, false}) {
          auto* dialog = new TForm(nullptr, 0);
          dialog->AfterConstruction();
          dialog->SetCaption(u"KIV modal dialog");
          dialog->SetBounds(120, 120, 300, 140);
          dialog->SetBorderStyle(bsDialog);
          dialog->SetPosition(poScreenCenter);
          auto* first = new TEdit(dialog);
          first->SetParent(dialog);
          first->SetBounds(10, 10, 200, 24);
          auto* second = new TEdit(dialog);
          second->SetParent(dialog);
          second->SetBounds(10, 50, 200, 24);
          TEdit* expected = setActive ? second : first;
          if (setActive) dialog->SetActiveControl(second);
          String typed;
          TLater type(
              [&] {
                AwaitKeyboard("KIV modal dialog");
                Input("type --delay 30 abc", 3);
                typed = expected->GetText();
                dialog->SetModalResult(mrOk);
              },
              50);
          dialog->ShowModal();
          EXPECT_EQ(typed, u"abc") << (setActive ? "active control" : "first in tab order");
          delete dialog;
        }
        owner->SetModalResult(mrOk);
      },
      50);
  owner->ShowModal();
  delete owner;
}

// The quantity form's "Записать" over the shipment lines: a hurried double click closes the form with
// its first click, and the second must not reach the list beneath as a double click.
TEST_F(FormsDesktopTest, DoubleClickOnAModalFormsClosingButtonChangesNothingUnderIt) {
  auto* owner = new TForm(nullptr, 0);
  owner->AfterConstruction();
  owner->SetCaption(u"KIV lines");
  owner->SetBounds(40, 40, 600, 400);
  auto* lines = new TListBox(owner);
  lines->SetParent(owner);
  lines->SetAlign(alClient);
  lines->GetItems()->Add(u"Стеллаж СТ-2000");
  int linesDoubleClicked = 0, saved = 0;
  lines->OnDblClick = TNotifyEvent([&](TObject*) { ++linesDoubleClicked; });
  TLater inside(
      [&] {
        Activate("KIV lines");
        auto* dialog = new TForm(nullptr, 0);
        dialog->AfterConstruction();
        dialog->SetCaption(u"KIV quantity");
        dialog->SetBorderStyle(bsDialog);
        dialog->SetPosition(poScreenCenter);
        dialog->SetClientWidth(260);
        dialog->SetClientHeight(90);
        auto* save = new TButton(dialog);
        save->SetParent(dialog);
        save->SetBounds(80, 40, 100, 30);
        save->SetCaption(u"Записать");
        save->OnClick = TNotifyEvent([&](TObject*) {
          ++saved;
          dialog->SetModalResult(mrOk);
        });
        TLater click(
            [&] {
              // Clicked where the X server shows it, once it does.
              EXPECT_TRUE(ProcessEventsUntil([dialog] { return ShownOnScreen(dialog); }))
                  << "the quantity form never came on screen; " << DesktopState();
              Screenshot("double-click-before");
              // Both clicks reach the program, the second wherever the first left it.
              Input("mousemove " + ScreenPoint(save, TPoint(50, 15)) + " click --repeat 2 --delay 120 1", 2);
              if (dialog->GetVisible()) dialog->SetModalResult(mrCancel);
            },
            50);
        dialog->ShowModal();
        delete dialog;
        ProcessPendingEvents();
        Screenshot("double-click-after");
        owner->SetModalResult(mrOk);
      },
      50);
  owner->ShowModal();
  delete owner;
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(linesDoubleClicked, 0) << "the second click went on to the list as a double click";
}

// Enter held down over a list whose default button opens a form with a default button of its own: the
// keyboard's repeats press the list's button once and nothing in the form it opened; a fresh press there
// acts there, once, and the list beneath is not pressed again.
TEST_F(FormsDesktopTest, EnterHeldDownActsOnceInTheFormItWasPressedIn) {
  auto* lines = new TForm(nullptr, 0);
  lines->AfterConstruction();
  lines->SetCaption(u"KIV held lines");
  lines->SetBounds(40, 40, 500, 300);
  auto* filter = new TEdit(lines);
  filter->SetParent(lines);
  filter->SetBounds(10, 10, 200, 24);
  auto* add = new TButton(lines);
  add->SetParent(lines);
  add->SetBounds(10, 240, 100, 30);
  add->SetCaption(u"Добавить");
  add->SetDefault(true);
  lines->SetActiveControl(filter);
  int adds = 0, saves = 0, savesByRepeats = -1;
  bool held = false, quantityClosed = false;
  add->OnClick = TNotifyEvent([&](TObject*) {
    ++adds;
    auto* quantity = new TForm(nullptr, 0);
    quantity->AfterConstruction();
    quantity->SetCaption(u"KIV held quantity");
    quantity->SetBorderStyle(bsDialog);
    quantity->SetPosition(poScreenCenter);
    quantity->SetClientWidth(260);
    quantity->SetClientHeight(90);
    auto* box = new TEdit(quantity);
    box->SetParent(quantity);
    box->SetBounds(10, 10, 100, 24);
    quantity->SetActiveControl(box);
    auto* save = new TButton(quantity);
    save->SetParent(quantity);
    save->SetBounds(80, 50, 100, 30);
    save->SetCaption(u"Записать");
    save->SetDefault(true);
    save->OnClick = TNotifyEvent([&, quantity](TObject*) {
      ++saves;
      quantity->SetModalResult(mrOk);
    });
    TLater press(
        [&] {
          // The held key is let go after its repeats reached this form; then a press of its own.
          AwaitKeyboard("KIV held quantity");
          const UInt64 repeats = KeyRepeatsReceived();
          EXPECT_TRUE(ProcessEventsUntil([&] { return KeyRepeatsReceived() >= repeats + 3; }))
              << "the held key's repeats never reached the quantity form";
          Input("keyup Return");
          held = false;
          // Counted, not seen: a form whose button was pressed stays on screen until its loop ends.
          savesByRepeats = saves;
          Screenshot("held-enter-quantity");
          Input("key Return", 1);
          if (quantity->GetVisible()) quantity->SetModalResult(mrCancel);
        },
        50);
    quantity->ShowModal();
    delete quantity;
    quantityClosed = true;
  });
  TLater hold(
      [&] {
        Activate("KIV held lines");
        AwaitKeyboard("KIV held lines");
        held = true;
        // Held until the quantity form the press opens has had the repeats and lets it go.
        RunCommand("xdotool keydown Return 2>/dev/null");
        EXPECT_TRUE(ProcessEventsUntil([&] { return quantityClosed; }, 30000))
            << "the held key never opened the quantity form, or it never closed; " << DesktopState();
        if (held) RunCommand("xdotool keyup Return 2>/dev/null");
        // Whatever the key still sent is handled before the list closes.
        Input(std::string());
        lines->SetModalResult(mrOk);
      },
      50);
  lines->ShowModal();
  delete lines;
  EXPECT_EQ(adds, 1) << "the list's default button";
  EXPECT_EQ(savesByRepeats, 0) << "the held key's repeats pressed the new form's default button";
  EXPECT_EQ(saves, 1) << "the fresh press in the quantity form";
}

// A control that keeps Enter for itself and does nothing with it, as a data grid whose data is closed:
// the toolkit is left the key unaccepted.
class TEnterKeeper : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  int enters = 0;

 protected:
  void WndProc(TMessage& message) override {
    if (message.Msg == CM_WANTSPECIALKEY && message.WParam == VK_RETURN) {
      message.Result = 1;
      return;
    }
    TCustomControl::WndProc(message);
  }
  void KeyDown(Word& key, TShiftState shift) override {
    if (key == VK_RETURN) ++enters;
    TCustomControl::KeyDown(key, shift);
  }
};

// Enter where the focused control keeps it (a grid that edits its cells, a control that only takes it)
// acts there alone; where it does not (an edit box) it presses the form's default button, once. The
// toolkit passes a key a control left unaccepted on to the form, which pressed the default button too.
TEST_F(FormsDesktopTest, EnterActsOnceWhereTheFocusedControlLeavesIt) {
  auto* form = new TForm(nullptr, 0);
  form->AfterConstruction();
  form->SetCaption(u"KIV enter");
  form->SetBounds(40, 40, 500, 300);
  auto* grid = new TStringGrid(form);
  grid->SetParent(form);
  grid->SetBounds(10, 10, 300, 150);
  TGridOptions options = grid->GetOptions();
  options << goEditing;
  grid->SetOptions(options);
  auto* keeper = new TEnterKeeper(form);
  keeper->SetParent(form);
  keeper->SetBounds(320, 10, 100, 100);
  keeper->SetTabStop(true);
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  edit->SetBounds(10, 180, 200, 24);
  auto* save = new TButton(form);
  save->SetParent(form);
  save->SetBounds(10, 220, 100, 30);
  save->SetDefault(true);
  int saves = 0, savesInGrid = -1, savesInKeeper = -1;
  bool editorShown = false;
  save->OnClick = TNotifyEvent([&](TObject*) { ++saves; });
  TLater inside(
      [&] {
        Activate("KIV enter");
        form->SetActiveControl(grid);
        Input("key Return", 1);
        editorShown = grid->GetEditorMode();
        savesInGrid = saves;
        form->SetActiveControl(keeper);
        Input("key Return", 1);
        savesInKeeper = saves;
        form->SetActiveControl(edit);
        Input("key Return", 1);
        form->SetModalResult(mrOk);
      },
      50);
  form->ShowModal();
  EXPECT_TRUE(editorShown) << "Enter in the grid did not open its cell's editor";
  EXPECT_EQ(savesInGrid, 0) << "Enter the grid kept pressed the default button too";
  EXPECT_EQ(keeper->enters, 1);
  EXPECT_EQ(savesInKeeper, 0) << "Enter a control kept pressed the default button too";
  EXPECT_EQ(saves, 1) << "Enter in the edit box";
  delete form;
}

// Enter pressed when a modal form is on the screen but the X keyboard is still in the window behind it,
// the window manager not yet come to move it: the form takes the key, and its default button is pressed
// once. The window behind, blocked by the form, dropped it: "I pressed Enter and nothing happened".
TEST_F(FormsDesktopTest, EnterPressedBeforeTheWindowManagerFocusesAModalFormReachesIt) {
  auto* owner = new TForm(nullptr, 0);
  owner->AfterConstruction();
  owner->SetCaption(u"KIV ahead owner");
  owner->SetBounds(40, 40, 500, 300);
  int saves = 0;
  TLater inside(
      [&] {
        Activate("KIV ahead owner");
        auto* dialog = new TForm(nullptr, 0);
        dialog->AfterConstruction();
        dialog->SetCaption(u"KIV ahead dialog");
        dialog->SetBounds(120, 120, 300, 140);
        auto* save = new TButton(dialog);
        save->SetParent(dialog);
        save->SetBounds(80, 50, 100, 30);
        save->SetDefault(true);
        save->OnClick = TNotifyEvent([&](TObject*) { ++saves; });
        TLater press(
            [&] {
              EXPECT_TRUE(ProcessEventsUntil([dialog] { return ShownOnScreen(dialog); }))
                  << "the dialog never came on screen; " << DesktopState();
              // The keyboard in the window behind, where it stays until the window manager moves it.
              RunCommand("xdotool search --name '^KIV ahead owner$' windowfocus 2>/dev/null");
              AwaitKeyboard("KIV ahead owner");
              Input("key Return", 1);
              dialog->SetModalResult(mrOk);
            },
            50);
        dialog->ShowModal();
        delete dialog;
        owner->SetModalResult(mrOk);
      },
      50);
  owner->ShowModal();
  delete owner;
  EXPECT_EQ(saves, 1) << "Enter pressed as the dialog became active";
}

// 31.02.2026 typed with the keyboard into a date picker is refused in Russian and the date stays.
TEST_F(FormsDesktopTest, ADateTheCalendarLacksTypedIntoAPickerIsRefused) {
  auto* form = new TForm(nullptr, 0);
  form->AfterConstruction();
  form->SetCaption(u"KIV date");
  form->SetBounds(40, 40, 400, 200);
  auto* picker = new TDateTimePicker(form);
  picker->SetParent(form);
  picker->SetBounds(20, 20, 150, 24);
  picker->SetDate(EncodeDate(2026, 12, 14));
  String refusal;
  const TExceptionEvent saved = Application->OnException;
  Application->OnException = [&](TObject*, Exception* e) {
    if (refusal.empty()) refusal = e->Message();
    Screenshot("date-refused");
  };
  TLater inside(
      [&] {
        Activate("KIV date");
        EXPECT_TRUE(ProcessEventsUntil([form] { return ShownOnScreen(form); }))
            << "the form never came on screen; " << DesktopState();
        Input("mousemove " + ScreenPoint(picker, TPoint(10, 12)) + " click 1", 1);
        Input("type --delay 60 31.02.2026", 10);
        Screenshot("date-after");
        form->SetModalResult(mrOk);
      },
      50);
  form->ShowModal();
  Application->OnException = saved;
  EXPECT_TRUE(refusal.starts_with(u"Неверная дата «31.02.2026»")) << StringToUtf8(refusal);
  EXPECT_EQ(DateToStr(picker->GetDate()), u"14.12.2026");
  delete form;
}

}  // namespace
