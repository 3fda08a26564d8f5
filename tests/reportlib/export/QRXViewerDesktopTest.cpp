// The XML document viewer on a real X server with a window manager, driven by xdotool as a user
// would: Home and End page, the search dialog finds with and without match case, and a click on the
// cancel button stops a report that is still running. Screenshots go to KIV_SCREENSHOT_DIR when set.
// Runs when KIV_DESKTOP_TESTS is set and the program is on an X display (tools/desktop).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/controls/ExtCtrls.h"
#include "platform/rtl/DateUtils.h"
#include "reportlib/qrx/QRXDocument.h"
#include "reportlib/qrx/QRXViewer.h"
#include "tests/reportlib/engine/ReportTestSupport.h"
#include "tests/reportlib/output/filters/FilterTestSupport.h"

namespace {

// Runs a shell command in the background: it acts on our windows while our event loop runs.
void Meanwhile(const std::string& command) { std::system(("(" + command + ") >/dev/null 2>&1 &").c_str()); }

// Lets the event loop run for ms milliseconds.
void Pump(UInt64 ms) {
  const UInt64 end = GetTickCount64() + ms;
  while (GetTickCount64() < end) {
    Application->ProcessMessages();
    Sleep(10);
  }
}

std::string Shot(const std::string& name) {
  const char* dir = std::getenv("KIV_SCREENSHOT_DIR");
  return dir ? " && import -window root '" + std::string(dir) + "/" + name + ".png'" : std::string();
}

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
  auto* viewer = new TQRXStandardViewer(nullptr);
  ASSERT_TRUE(viewer->LoadFile(Utf8ToString(file)));
  const Integer pages = viewer->GetDocument()->GetPagecount();
  ASSERT_GT(pages, 2);
  viewer->Show();
  Pump(800);
  const std::string focus = "xdotool search --sync --name 'Просмотр отчёта' windowactivate --sync";
  Meanwhile("sleep 0.5 && " + focus + " key End && sleep 1" + Shot("end"));
  Pump(2500);
  EXPECT_EQ(viewer->GetPageNumber(), pages);
  Meanwhile("sleep 0.5 && " + focus + " key Home && sleep 1" + Shot("home"));
  Pump(2500);
  EXPECT_EQ(viewer->GetPageNumber(), 1);

  // The search dialog: typed text, the match-case box ticked from the keyboard, Enter searches.
  auto search = [&](const std::string& text, bool matchCase, const std::string& shot) {
    std::string steps =
        "sleep 1 && xdotool search --sync --name 'Поиск текста' windowactivate --sync && sleep 0.3 && "
        "xdotool type --delay 200 '" +
        text + "'";
    // The match-case box follows the edit in the tab order.
    if (matchCase) steps += " && xdotool key Tab space";
    steps += " && sleep 0.5" + Shot(shot) + " && xdotool key Return";
    Meanwhile(steps);
    viewer->FindButton->Click();
    Pump(500);
  };
  TStrings* results = viewer->SearchResultBox->GetItems();
  search("изделие 12", false, "search-any-case");
  const Integer anyCase = results->Count();
  EXPECT_GT(anyCase, 1);
  EXPECT_NE(results->Get(0), u"Текст не найден");
  search("изделие 12", true, "search-match-case");
  ASSERT_EQ(results->Count(), 1);
  EXPECT_EQ(results->Get(0), u"Текст не найден");
  search("Изделие 12", true, "search-match-case-found");
  EXPECT_EQ(results->Count(), anyCase);
  Meanwhile("sleep 0.5" + Shot("search-result"));
  Pump(2000);
  delete viewer;

  // A long report shown while it runs: the cancel button stops it. Once its first pages are shown (the
  // button is enabled then; a page count report makes a first pass without pages), the run waits at
  // a record until the click has come, so that a busy machine cannot end it first.
  TQRXStandardViewer* live = nullptr;
  bool held = false;
  layout.Detail->BeforePrint = [&](TQRCustomBand*, bool&) {
    if (held || !live || !live->cancelbutton->GetEnabled()) return;
    held = true;
    const UInt64 end = GetTickCount64() + 120000;
    while (!report_->GetCancelled() && GetTickCount64() < end) {
      Application->ProcessMessages();
      Sleep(10);
    }
  };
  report_->SetPreviewWidth(1200);
  report_->SetPreviewHeight(900);
  report_->SetPreviewInitialState(wsNormal);
  live = new TQRXStandardViewer(nullptr);
  live->ApplyPreviewOptions(report_->GetPreviewOptions());
  live->Show();
  Pump(800);
  // The button is clicked where it stands in its window, once the window manager has shown that: on a
  // busy machine the window may not have its place yet.
  const TPoint cancel = live->ScreenToClient(live->cancelbutton->ClientToScreen(
      TPoint(live->cancelbutton->GetWidth() / 2, live->cancelbutton->GetHeight() / 2)));
  Meanwhile("sleep 1" + Shot("running") +
            " && xdotool search --sync --name 'Просмотр отчёта' mousemove --window %1 " +
            std::to_string(cancel.X) + " " + std::to_string(cancel.Y) + " click 1 && sleep 1" +
            Shot("cancelled"));
  live->ShowReport(report_, false);
  TQRXDocument* doc = live->GetDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(report_->GetCancelled());
  const Integer shown = doc->GetPagecount();
  EXPECT_GT(shown, 0);
  Pump(2500);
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
  const std::string geometry = dir_.File("geometry.txt");
  // The window as the window manager placed it, then Escape closes it.
  Meanwhile("xdotool search --sync --name 'Просмотр отчёта' windowactivate --sync && sleep 1.5" +
            Shot("preview-controller") + " && xdotool getactivewindow getwindowgeometry --shell > '" +
            geometry + "' && xdotool key Escape");
  report_->Preview();
  std::FILE* f = std::fopen(geometry.c_str(), "r");
  ASSERT_TRUE(f) << "the preview did not open";
  int x = -1, y = -1, width = -1, height = -1;
  char line[128];
  while (std::fgets(line, sizeof line, f)) {
    std::sscanf(line, "X=%d", &x);
    std::sscanf(line, "Y=%d", &y);
    std::sscanf(line, "WIDTH=%d", &width);
    std::sscanf(line, "HEIGHT=%d", &height);
  }
  std::fclose(f);
  EXPECT_EQ(width, 900);
  EXPECT_EQ(height, 700);
  // The window manager's frame may push the client by its border and title.
  EXPECT_NEAR(x, 150, 10);
  EXPECT_NEAR(y, 120, 40);
  EXPECT_FALSE(report_->GetShowingPreview());
}
