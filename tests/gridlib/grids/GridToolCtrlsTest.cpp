// The controls around a grid's cell area: a size grip dragged by the mouse resizes its host window and
// keeps the opposite corner in place; an automatic grip works only at the corner of a sizeable host;
// the drag window is shown through StartShow only.
#include <gtest/gtest.h>

#include "gridlib/grids/GridToolCtrlsEh.h"
#include "platform/controls/Forms.h"
#include "platform/testing/TestSupport.h"

namespace {

TEST(SizeGripTest, DraggingAGripKeepsTheOppositeCornerOfTheHost) {
  InitTestApplication();
  const struct {
    TSizeGripPosition position;
    Integer dx, dy;
    TRect expected;  // the host's left, top, right and bottom after the drag
  } cases[] = {
      {sgpTopLeft, -20, -10, TRect(80, 90, 500, 400)},
      {sgpTopRight, 20, -10, TRect(100, 90, 520, 400)},
      {sgpBottomRight, 20, 10, TRect(100, 100, 520, 410)},
      {sgpBottomLeft, -20, 10, TRect(80, 100, 500, 410)},
  };
  for (const auto& c : cases) {
    TForm host(nullptr, 0);
    host.SetBorderStyle(bsSizeable);
    host.SetBounds(100, 100, 400, 300);
    auto* grip = new TSizeGripPanelEh(&host);
    grip->SetParent(&host);
    grip->SetBounds(50, 50, 16, 16);
    grip->SetGripActiveStatus(gasAlwaysEh);
    grip->SetPosition(c.position);
    host.Show();
    ProcessPendingEvents();
    SendMouseDown(grip, mbLeft, TPoint(8, 8));
    SendMouseMove(grip, TPoint(8 + c.dx, 8 + c.dy), {ssLeft});
    SendMouseUp(grip, mbLeft, TPoint(8 + c.dx, 8 + c.dy));
    ProcessPendingEvents();
    EXPECT_EQ(host.GetBoundsRect(), c.expected) << c.position;
  }
}

TEST(SizeGripTest, AnAutomaticGripWorksOnlyAtTheCornerOfASizeableHost) {
  InitTestApplication();
  TForm host(nullptr, 0);
  host.SetBorderStyle(bsSizeable);
  host.SetBounds(100, 100, 400, 300);
  auto* grip = new TSizeGripPanelEh(&host);
  grip->SetParent(&host);
  host.Show();
  ProcessPendingEvents();
  const Integer w = host.GetClientWidth(), h = host.GetClientHeight();
  grip->SetBounds(w - 16, h - 16, 16, 16);
  EXPECT_TRUE(grip->IsGripActive());
  grip->SetBounds(w - 20, h - 16, 16, 16);  // four pixels away
  EXPECT_FALSE(grip->IsGripActive());
  SendMouseDown(grip, mbLeft, TPoint(8, 8));
  SendMouseMove(grip, TPoint(30, 30), {ssLeft});
  SendMouseUp(grip, mbLeft, TPoint(30, 30));
  EXPECT_EQ(host.GetBoundsRect(), TRect(100, 100, 500, 400)) << "an inactive grip resizes nothing";
  grip->SetBounds(w - 16, h - 16, 16, 16);
  host.SetBorderStyle(bsSingle);
  EXPECT_FALSE(grip->IsGripActive()) << "a host without a sizing frame";
  grip->SetGripActiveStatus(gasNeverEh);
  host.SetBorderStyle(bsSizeable);
  EXPECT_FALSE(grip->IsGripActive());
}

TEST(DragWindowTest, IsShownThroughStartShowOnly) {
  InitTestApplication();
  TGridDragBoxEh box(nullptr);
  try {
    box.Show();
    ADD_FAILURE() << "Show of a drag window";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Show is not supported. Use StartShow");
  }
}

}  // namespace
