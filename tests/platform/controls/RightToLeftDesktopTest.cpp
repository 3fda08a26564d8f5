// Right to left on a real X desktop: clicks and drags of the X server reach the string grid's vertical
// bar at its left edge and the memo's lines standing at its right, the caret and the selection landing
// where the text is drawn. Runs when KIV_DESKTOP_TESTS is set and the program is on an X display
// (tools/desktop).
#include <gtest/gtest.h>

#include <string>

#include "platform/classes/StringList.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Grids.h"
#include "platform/controls/StdEdits.h"
#include "platform/graphics/Graphics.h"
#include "platform/testing/TestSupport.h"

namespace {

class RightToLeftDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!DesktopTestsEnabled()) GTEST_SKIP() << "needs an X desktop: KIV_DESKTOP_TESTS=1 tools/desktop ...";
    InitTestApplication();
    form = new TForm(nullptr, 0);
    form->AfterConstruction();
    form->SetCaption(u"KIV right to left");
    form->SetBounds(60, 60, 600, 400);
    form->SetBiDiMode(bdRightToLeft);
  }
  void TearDown() override { delete form; }

  // Clicks land where the program computes them once the X server shows the form there, active.
  void Show() {
    form->Show();
    ASSERT_TRUE(ActivateWindowByName("KIV right to left")) << DesktopState();
    ASSERT_TRUE(ProcessEventsUntil([this] { return ShownOnScreen(form); }))
        << "the form never came on screen; " << DesktopState();
  }
  // Moves the X pointer to the control's client point and presses, drags or releases there.
  static void Pointer(TControl* control, TPoint p, const std::string& action) {
    const TPoint s = control->ClientToScreen(p);
    ASSERT_TRUE(
        XdotoolInput("mousemove --sync " + std::to_string(s.X) + " " + std::to_string(s.Y) + " " + action))
        << action << " never reached the program; " << DesktopState();
  }

  TForm* form = nullptr;
};

TEST_F(RightToLeftDesktopTest, GridScrollsFromItsBarAtTheLeft) {
  auto* grid = new TStringGrid(form);
  grid->SetParent(form);
  grid->SetBounds(10, 10, 400, 250);
  grid->SetRowCount(60);
  ASSERT_NO_FATAL_FAILURE(Show());
  const Integer height = grid->GetClientHeight(), bar = -8;
  Pointer(grid, TPoint(bar, height - 4), "click 1");
  EXPECT_EQ(grid->GetTopRow(), 2);
  Pointer(grid, TPoint(bar, 20), "mousedown 1");
  Pointer(grid, TPoint(bar, height + 60), "mouseup 1");
  EXPECT_EQ(grid->GetTopRow() + grid->GetVisibleRowCount(), grid->GetRowCount());
  Pointer(grid, TPoint(grid->GetClientWidth() - 100, 40), "click 1");
  EXPECT_EQ(grid->GetCol(), 1);
}

TEST_F(RightToLeftDesktopTest, MemoCaretAndSelectionFollowTheTextAtTheRight) {
  auto* memo = new TMemo(form);
  memo->SetParent(form);
  memo->SetBounds(10, 10, 300, 150);
  memo->SetScrollBars(ssVertical);
  memo->GetFont()->SetSize(14);
  for (int i = 0; i < 20; ++i) memo->GetLines()->Add(u"ЖЖЖЖЖЖ");
  ASSERT_NO_FATAL_FAILURE(Show());
  // Where the first line's letters are drawn.
  std::unique_ptr<TBitmap> shot = CaptureControl(memo);
  Integer left = -1, right = -1;
  for (Integer x = 20; x < memo->GetWidth() - 4; ++x)
    for (Integer y = 2; y < 24; ++y)
      if (GetRValue(PixelAt(shot.get(), x, y)) < 96) {
        if (left < 0) left = x;
        right = x;
        break;
      }
  ASSERT_GT(left, memo->GetWidth() / 2) << "the line stands at the right";
  const Integer y = 12, letter = (right - left + 1) / 6;
  Pointer(memo, TPoint(left + 2 * letter, y), "click 1");
  EXPECT_EQ(memo->GetCaretPos(), TPoint(2, 0));
  // From between the fifth and the sixth letter to between the third and the fourth: two letters.
  Pointer(memo, TPoint(left + 5 * letter, y), "mousedown 1");
  Pointer(memo, TPoint(left + 3 * letter, y), "mouseup 1");
  EXPECT_EQ(memo->GetSelStart(), 3);
  EXPECT_EQ(memo->GetSelLength(), 2);
  ASSERT_TRUE(XdotoolInput("type --delay 30 q", 1)) << "the key never reached the program";
  EXPECT_EQ(memo->GetLines()->Get(0), u"ЖЖЖqЖ");
}

}  // namespace
