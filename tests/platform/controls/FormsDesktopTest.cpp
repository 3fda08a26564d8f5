// A modal form on a real X server with a window manager, opened over another modal form, takes the
// keyboard at once: text typed right after it opens reaches its active control, or the first control
// in tab order when none is set. Runs when KIV_DESKTOP_TESTS is set and the program is on an X display
// (tools/desktop).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/testing/TestSupport.h"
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

class FormsDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!std::getenv("KIV_DESKTOP_TESTS") || !platform || std::string(platform) != "xcb")
      GTEST_SKIP() << "needs an X desktop: KIV_DESKTOP_TESTS=1 tools/desktop ...";
    InitTestApplication();
  }
};

TEST_F(FormsDesktopTest, ModalFormTakesTypingInItsActiveOrFirstControl) {
  auto* owner = new TForm(nullptr, 0);
  owner->AfterConstruction();
  owner->SetCaption(u"KIV modal owner");
  owner->SetBounds(40, 40, 500, 300);
  TLater inside(
      [&] {
        RunCommand("xdotool search --name 'KIV modal owner' windowactivate --sync 2>/dev/null");
        ProcessEventsFor(300);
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
                ProcessEventsFor(400);
                RunCommand("xdotool type --delay 30 abc");
                ProcessEventsFor(400);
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

}  // namespace
