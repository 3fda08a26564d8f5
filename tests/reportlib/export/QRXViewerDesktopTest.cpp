// The XML document viewer on a real X server with a window manager, driven by xdotool as a user
// would: Home and End page, the search dialog finds with and without match case, and a click on the
// cancel button stops a report that is still running. Screenshots go to KIV_SCREENSHOT_DIR when set.
// Every key waits for its window to be shown and to hold the X server's keyboard focus, and its effect
// is waited for: a key sent earlier goes to another window (or nowhere), and a dialog waiting for a key
// that never comes is closed with a failure instead of holding the run until its time limit.
// Runs when KIV_DESKTOP_TESTS is set and the program is on an X display (tools/desktop).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/controls/ExtCtrls.h"
#include "platform/rtl/DateUtils.h"
#include "platform/testing/TestSupport.h"
#include "reportlib/qrx/QRXDocument.h"
#include "reportlib/qrx/QRXViewer.h"
#include "tests/reportlib/engine/ReportTestSupport.h"
#include "tests/reportlib/output/filters/FilterTestSupport.h"

namespace {

// How long a busy machine may take to show a window, activate it or deliver a key.
constexpr std::chrono::seconds kDeadline{30};

// Handles events until done() holds; false when the deadline passed first.
bool WaitFor(const std::function<bool()>& done) {
  return ProcessEventsUntil(done, std::chrono::milliseconds(kDeadline).count());
}

void Shot(const std::string& name) {
  if (const char* dir = std::getenv("KIV_SCREENSHOT_DIR"))
    RunDesktopCommand("import -window root '" + std::string(dir) + "/" + name + ".png' 2>/dev/null");
}

// The caption as a pattern for xdotool's search, which takes a regular expression.
std::string TitlePattern(const String& caption) {
  std::string pattern = "^";
  for (char c : StringToUtf8(caption)) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}

// Whether the form is shown and holds the X server's keyboard focus, where xdotool's keys go. Looks
// once; while it does not, asks the window manager every so often (asked counts the looks) to activate it.
bool HasKeyboard(TCustomForm* form, int& asked) {
  if (!form->GetVisible()) return false;
  if (RunDesktopCommand("xdotool getwindowfocus getwindowname 2>/dev/null") ==
      StringToUtf8(form->GetCaption()))
    return true;
  if (asked++ % 25 == 0)
    RunDesktopCommand("xdotool search --onlyvisible --name '" + TitlePattern(form->GetCaption()) +
                      "' windowactivate 2>/dev/null");
  return false;
}

// Waits, handling events, until the form has the keyboard.
bool Focused(TCustomForm* form) {
  int asked = 0;
  return WaitFor([&] { return HasKeyboard(form, asked); });
}

// Keys (xdotool's names) pressed in the form once it has the keyboard.
::testing::AssertionResult Press(TCustomForm* form, const std::string& keys) {
  if (!Focused(form))
    return ::testing::AssertionFailure()
           << "'" << StringToUtf8(form->GetCaption()) << "' never had the keyboard";
  RunDesktopCommand("xdotool key " + keys);
  return ::testing::AssertionSuccess();
}

// The first shown form of the class whose caption begins with caption.
template <class Form>
Form* Shown(const std::string& caption) {
  for (Integer i = 0; i < Screen->GetCustomFormCount(); ++i)
    if (auto* f = dynamic_cast<Form*>(Screen->GetCustomForm(i));
        f && f->GetVisible() && StringToUtf8(f->GetCaption()).rfind(caption, 0) == 0)
      return f;
  return nullptr;
}

// What a user does in a window that a loop of the program's own shows (a dialog's, a preview's): steps
// taken from the event loop's ticks, each once what it waits for holds, so that the program's loop runs
// on between them as it does for a user. A step that waits past the deadline ends the walk: its words
// are the failure, and giveUp closes what is open so that the program's loop ends.
class TUserSteps {
 public:
  struct Step {
    Step(std::string awaited, std::function<bool()> ready, std::function<void()> act = {})
        : awaited(std::move(awaited)), ready(std::move(ready)), act(std::move(act)) {}
    std::string awaited;          // what the step waits for, as a failure's words
    std::function<bool()> ready;  // looks once, without waiting
    std::function<void()> act;    // may be empty
  };
  TUserSteps(std::vector<Step> steps, std::function<void()> giveUp)
      : steps_(std::move(steps)), giveUp_(std::move(giveUp)), timer_(nullptr) {
    since_ = std::chrono::steady_clock::now();
    timer_.SetInterval(20);
    timer_.OnTimer = TNotifyEvent([this](TObject*) { Tick(); });
    timer_.SetEnabled(true);
  }
  // Empty once every step was taken; else what the walk waited for in vain. A last step that only
  // waits (for the window to close) is looked at once more: the program's loop may end before a tick.
  std::string Failure() const {
    if (!failure_.empty()) return failure_;
    if (next_ + 1 == steps_.size() && !steps_[next_].act && steps_[next_].ready()) return "";
    return next_ < steps_.size() ? "never got to: " + steps_[next_].awaited : "";
  }

 private:
  void Tick() {
    if (busy_ || next_ >= steps_.size()) return;
    busy_ = true;
    const Step& step = steps_[next_];
    if (step.ready()) {
      ++next_;
      since_ = std::chrono::steady_clock::now();
      if (step.act) step.act();
    } else if (std::chrono::steady_clock::now() - since_ > kDeadline) {
      failure_ = step.awaited;
      next_ = steps_.size();
      giveUp_();
    }
    busy_ = false;
    if (next_ >= steps_.size()) timer_.SetEnabled(false);
  }
  std::vector<Step> steps_;
  std::function<void()> giveUp_;
  size_t next_ = 0;
  bool busy_ = false;
  std::string failure_;
  std::chrono::steady_clock::time_point since_;
  TTimer timer_;
};

class QRXViewerDesktopTest : public InventoryReportTest {
 protected:
  void SetUp() override {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!std::getenv("KIV_DESKTOP_TESTS") || !platform || std::string(platform) != "xcb")
      GTEST_SKIP() << "needs an X desktop: KIV_DESKTOP_TESTS=1 tools/desktop ...";
    InventoryReportTest::SetUp();
  }
  TScratchDir dir_;
};

}  // namespace

TEST_F(QRXViewerDesktopTest, PagesWithHomeAndEndSearchesWithMatchCaseAndCancelsARun) {
  // Over a hundred pages: enough to page through; the live run below waits for its click anyway.
  FillInventory(data_, InventoryRows(6000));
  const TInventoryLayout layout = BuildInventory(data_);
  const std::string file = dir_.File("desk.qrx");
  {
    TQRXDocument saved;
    ASSERT_TRUE(saved.SaveReportAsXML(report_, Utf8ToString(file)));
  }
  auto owned = std::make_unique<TQRXStandardViewer>(nullptr);
  TQRXStandardViewer* viewer = owned.get();
  ASSERT_TRUE(viewer->LoadFile(Utf8ToString(file)));
  const Integer pages = viewer->GetDocument()->GetPagecount();
  ASSERT_GT(pages, 2);
  viewer->Show();
  ASSERT_TRUE(Press(viewer, "End"));
  EXPECT_TRUE(WaitFor([&] { return viewer->GetPageNumber() == pages; })) << viewer->GetPageNumber();
  Shot("end");
  ASSERT_TRUE(Press(viewer, "Home"));
  EXPECT_TRUE(WaitFor([&] { return viewer->GetPageNumber() == 1; })) << viewer->GetPageNumber();
  Shot("home");

  // The search dialog: typed text, the match-case box ticked from the keyboard, Enter searches. What
  // went wrong is said, and the dialog cancelled so that the run goes on.
  const std::string searchCaption = "Поиск текста";
  auto search = [&](const std::string& text, bool matchCase, const std::string& shot) {
    TQRXSearchDlg* dialog = nullptr;
    int asked = 0;
    TUserSteps steps(
        {{"the search dialog shown",
          [&] { return (dialog = Shown<TQRXSearchDlg>(searchCaption)) != nullptr; }},
         {"the search dialog holding the keyboard", [&] { return HasKeyboard(dialog, asked); },
          [&] { RunDesktopCommand("xdotool type --delay 50 '" + text + "'"); }},
         {"'" + text + "' in the search field",
          [&] { return StringToUtf8(dialog->Edit1->GetText()) == text; },
          // The match-case box follows the edit in the tab order.
          [&] {
            if (matchCase) RunDesktopCommand("xdotool key Tab space");
          }},
         {"the match-case box ticked", [&] { return dialog->CheckBox1->GetChecked() == matchCase; },
          [&] { Shot(shot); }},
         {"the search dialog holding the keyboard for Enter", [&] { return HasKeyboard(dialog, asked); },
          [&] { RunDesktopCommand("xdotool key Return"); }},
         {"Enter searching and closing the dialog",
          [&] { return Shown<TQRXSearchDlg>(searchCaption) == nullptr; }}},
        [&] {
          if (auto* open = Shown<TQRXSearchDlg>(searchCaption)) open->SpeedButton1->Click();
        });
    viewer->FindButton->Click();
    return steps.Failure();
  };
  TStrings* results = viewer->SearchResultBox->GetItems();
  ASSERT_EQ(search("изделие 12", false, "search-any-case"), "");
  const Integer anyCase = results->Count();
  EXPECT_GT(anyCase, 1);
  EXPECT_NE(results->Get(0), u"Текст не найден");
  ASSERT_EQ(search("изделие 12", true, "search-match-case"), "");
  ASSERT_EQ(results->Count(), 1);
  EXPECT_EQ(results->Get(0), u"Текст не найден");
  ASSERT_EQ(search("Изделие 12", true, "search-match-case-found"), "");
  EXPECT_EQ(results->Count(), anyCase);
  ProcessPendingEvents();
  Shot("search-result");
  owned.reset();

  // A long report shown while it runs: the cancel button stops it. Once its first pages are shown (the
  // button is enabled then; a page count report makes a first pass without pages), the run waits at
  // a record for the click: the viewer's window shown and active, the pointer moved onto the button
  // where it stands in that window, a click, and the run's cancelled mark.
  TQRXStandardViewer* live = nullptr;
  bool held = false;
  std::string clicked;
  layout.Detail->BeforePrint = [&](TQRCustomBand*, bool&) {
    if (held || !live || !live->cancelbutton->GetEnabled()) return;
    held = true;
    if (!Focused(live)) {
      clicked = "the running viewer never became active";
      return;
    }
    Shot("running");
    const TPoint cancel = live->ScreenToClient(live->cancelbutton->ClientToScreen(
        TPoint(live->cancelbutton->GetWidth() / 2, live->cancelbutton->GetHeight() / 2)));
    RunDesktopCommand("xdotool getwindowfocus mousemove --window %1 " + std::to_string(cancel.X) + " " +
                      std::to_string(cancel.Y) + " click 1");
    if (!WaitFor([&] { return report_->GetCancelled(); }))
      clicked = "the click on the cancel button did not cancel";
  };
  report_->SetPreviewWidth(1200);
  report_->SetPreviewHeight(900);
  report_->SetPreviewInitialState(wsNormal);
  live = new TQRXStandardViewer(nullptr);
  live->ApplyPreviewOptions(report_->GetPreviewOptions());
  live->Show();
  live->ShowReport(report_, false);
  EXPECT_EQ(clicked, "");
  Shot("cancelled");
  TQRXDocument* doc = live->GetDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(report_->GetCancelled());
  const Integer shown = doc->GetPagecount();
  EXPECT_GT(shown, 0);
  ProcessPendingEvents();
  EXPECT_LT(shown, pages) << "the run went on to its end";
  EXPECT_FALSE(live->cancelbutton->GetEnabled());
  delete live;
}

TEST_F(QRXViewerDesktopTest, TheStandardPreviewOpensWhereItsControllerSaysWithoutCopyAndFind) {
  FillInventory(data_, InventoryRows(300));
  BuildInventory(data_);
  auto* controller = new TQRPreviewController(form_.get());
  controller->ShowCopyButton = false;
  controller->ShowFindButton = false;
  controller->PrevInitLeft = 150;
  controller->PrevInitTop = 120;
  controller->prevInitWidth = 900;
  controller->prevInitHeight = 700;
  report_->SetPreviewController(controller);
  // The window as the window manager placed it (once the X server has it at the size asked for), then
  // Escape closes it.
  int x = -1, y = -1, width = -1, height = -1;
  TCustomForm* preview = nullptr;
  int asked = 0;
  TUserSteps steps(
      {{"the preview shown with its report",
        [&] {
          if (!report_->GetShowingPreview() || !report_->GetQRPrinter()->GetReportLoaded()) return false;
          preview = dynamic_cast<TCustomForm*>(report_->GetQRPrinter()->GetPreviewControl());
          return preview && preview->GetVisible();
        }},
       {"the preview holding the keyboard", [&] { return HasKeyboard(preview, asked); }},
       {"the preview at the size its controller gives",
        [&] {
          const std::string geometry = RunDesktopCommand("xdotool getwindowfocus getwindowgeometry --shell");
          for (size_t at = 0, next; at < geometry.size(); at = next + 1) {
            next = geometry.find('\n', at);
            if (next == std::string::npos) next = geometry.size();
            const std::string line = geometry.substr(at, next - at);
            std::sscanf(line.c_str(), "X=%d", &x);
            std::sscanf(line.c_str(), "Y=%d", &y);
            std::sscanf(line.c_str(), "WIDTH=%d", &width);
            std::sscanf(line.c_str(), "HEIGHT=%d", &height);
          }
          return width == 900 && height == 700;
        },
        [&] { Shot("preview-controller"); }},
       {"the preview holding the keyboard for Escape", [&] { return HasKeyboard(preview, asked); },
        [&] { RunDesktopCommand("xdotool key Escape"); }},
       {"Escape closing the preview", [&] { return !report_->GetShowingPreview(); }}},
      [&] {
        if (report_->GetShowingPreview())
          if (auto* open = dynamic_cast<TCustomForm*>(report_->GetQRPrinter()->GetPreviewControl()))
            open->Close();
      });
  report_->Preview();
  EXPECT_EQ(steps.Failure(), "");
  EXPECT_EQ(width, 900);
  EXPECT_EQ(height, 700);
  // The window manager's frame may push the client by its border and title.
  EXPECT_NEAR(x, 150, 10);
  EXPECT_NEAR(y, 120, 40);
  EXPECT_FALSE(report_->GetShowingPreview());
}
