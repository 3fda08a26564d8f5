// The column drag window's flight: fading in from the title cell to the mouse and out towards the
// column's new place, for the times of the grid style.
#include <gtest/gtest.h>

#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/Forms.h"
#include "platform/data/DataSource.h"
#include "platform/graphics/Colors.h"
#include "platform/testing/TestSupport.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

// Runs the grid's title drag window through its showing and hiding and checks the steps it
// records, its final bounds and opacity, and the marker that belongs to it. The fixture lends the
// window a trace vector and keeps the global style's two animation times, because both the window
// and the style come from outside the fixture. One test compares a zero time with a positive one;
// the other builds a real grid to check the marker's geometry, colours and the badge for selected
// columns.
class TitleDragAnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTestApplication();
    style_ = GetGlobalGridStyle();
    startTime_ = style_->GetTitleStartColumnMovingAnimationTime();
    finishTime_ = style_->GetTitleFinishColumnMovingAnimationTime();
    window_ = TDBGridTitleDragWin::GetTitleDragWin();
    window_->animationTrace = &trace_;
  }
  void TearDown() override {
    // The vector dies with the fixture, so the window must not keep a pointer to it.
    window_->animationTrace = nullptr;
    // The style is global: times left at 0 or 120 would carry over into later tests.
    style_->SetTitleStartColumnMovingAnimationTime(startTime_);
    style_->SetTitleFinishColumnMovingAnimationTime(finishTime_);
  }
  TDBGridEhStyle* style_ = nullptr;
  Cardinal startTime_ = 0, finishTime_ = 0;
  TDBGridTitleDragWin* window_ = nullptr;
  std::vector<TDBGridTitleDragWin::TAnimationStep> trace_;
};

TEST_F(TitleDragAnimationTest, FliesInFadingUpAndOutFadingDownThenIsOpaqueAgain) {
  const TRect source(100, 100, 180, 120);
  // The landing point (300, 140) plus the window size 80 by 20 gives right 380 and bottom 160.
  const TRect target(300, 140, 380, 160);
  // Zero means no flight: showing records just the final step and hiding records none. With 120
  // there must be steps in between.
  for (Cardinal time : {0u, 120u}) {
    trace_.clear();
    style_->SetTitleStartColumnMovingAnimationTime(time);
    style_->SetTitleFinishColumnMovingAnimationTime(time);
    window_->StartShowAnimated(nullptr, source, TPoint(300, 140), 80, 20, 320, 4);
    // Stops here when nothing was recorded, since back() on an empty vector is undefined.
    ASSERT_FALSE(trace_.empty());
    EXPECT_EQ(trace_.back().Bounds, target) << time;
    EXPECT_EQ(trace_.back().Alpha, 255) << time;
    EXPECT_TRUE(window_->GetVisible());
    EXPECT_TRUE(window_->GetMovePoint()->GetVisible());
    // The landing x is 320 and the stem stands 3 pixels inside the marker, so its left is 320 - 3
    // = 317.
    EXPECT_EQ(window_->GetMovePoint()->GetLeft(), 317);
    if (time > 0) {
      // Three steps are the least that show a start, a point on the way and an end.
      ASSERT_GE(trace_.size(), 3u);
      EXPECT_LT(trace_.front().Alpha, 128);
      // Starts at 1 because each step is compared with the one before it. Equal neighbours pass,
      // so rounding two steps to the same alpha or pixel is no failure.
      for (size_t i = 1; i < trace_.size(); ++i) {
        EXPECT_GE(trace_[i].Alpha, trace_[i - 1].Alpha);
        EXPECT_GE(trace_[i].Bounds.Left, trace_[i - 1].Bounds.Left);
        EXPECT_LE(trace_[i].Bounds.Left, target.Left);
      }
    } else {
      EXPECT_EQ(trace_.size(), 1u);
    }
    // Drops the steps of the showing, so that what follows judges the hiding alone.
    trace_.clear();
    window_->HideAnimated(source);
    EXPECT_FALSE(window_->GetVisible());
    EXPECT_FALSE(window_->GetMovePoint()->GetVisible());
    // Fading out lowers the window's alpha; it has to be back at 255 afterwards, or a later
    // showing without animation would be see-through.
    EXPECT_EQ(window_->GetAlphaBlendValue(), 255);
    if (time > 0) {
      ASSERT_FALSE(trace_.empty());
      EXPECT_GT(trace_.front().Alpha, 127);
      for (size_t i = 1; i < trace_.size(); ++i) EXPECT_LE(trace_[i].Alpha, trace_[i - 1].Alpha);
    } else {
      EXPECT_TRUE(trace_.empty());
    }
  }
}

// The marker hangs from the window's bottom edge with its stem at the landing x, and follows every
// change of the window's showing, the base's own hiding included; it takes the dragged title's colour.
TEST_F(TitleDragAnimationTest, TheMarkerHangsUnderTheWindowAndShowsAndHidesWithIt) {
  TForm form(nullptr, 0);
  form.SetBounds(0, 0, 400, 200);
  auto* data = new TTestDataSet(&form);
  data->GetFieldDefs()->Add(u"ID", ftInteger, 0, false);
  data->GetFieldDefs()->Add(u"NAME", ftString, 20, false);
  data->GetFieldDefs()->Add(u"QTY", ftInteger, 0, false);
  data->AddRow({Variant(1), Variant(u"Болт"), Variant(5)});
  data->Open();
  auto* source = new TDataSource(&form);
  source->SetDataSet(data);
  auto* grid = new TDBGridEh(&form);
  grid->SetParent(&form);
  grid->SetAlign(alClient);
  grid->SetDataSource(source);
  form.Show();
  ProcessPendingEvents();
  // Columns count from 0, so this is NAME, the second field defined above.
  TColumnTitleEh* title = grid->GetColumns()->GetColumn(1)->GetTitle();
  title->SetColor(clYellow);

  window_->StartShow(title, TPoint(200, 150), 80, 20, 230, 20);
  TDBGridMovePointEh* marker = window_->GetMovePoint();
  ASSERT_TRUE(marker->GetVisible());
  // The window's top 150 plus its height 20 gives 170.
  EXPECT_EQ(marker->GetLeft(), 227) << "the stem, 3 pixels in, stands at the landing x";
  EXPECT_EQ(marker->GetTop(), 170) << "the triangle touches the window's bottom edge";
  // The last argument of StartShow was 20 and the marker is 5 pixels taller than that; below, 4
  // gives 9 in the same way.
  EXPECT_EQ(marker->GetHeight(), 25);
  EXPECT_EQ(marker->GetBackPaintColor(), clYellow);
  EXPECT_EQ(marker->GetForePaintColor(), cl3DDkShadow);
  EXPECT_EQ(marker->GetLineColor(), cl3DDkShadow);

  // Three selected columns: a badge framed at the top-right corner; the title's left stays unframed.
  for (Integer c = 0; c < 3; ++c)
    grid->GetSelection()->GetColumns()->Select(grid->GetColumns()->GetColumn(c), true);
  ASSERT_EQ(grid->GetSelection()->GetSelectionType(), gstColumns);
  window_->Repaint();
  std::unique_ptr<TBitmap> picture = CaptureControl(window_);
  // The window is 80 pixels wide, so x = 77 lies just inside its right edge.
  EXPECT_EQ(PixelAt(picture.get(), 77, 2), ColorToRGB(cl3DDkShadow)) << "the badge's right side";
  bool dark = false;
  // Scans the left half of the same pixel row, where a badge drawn at the wrong corner would leave
  // a dark frame pixel.
  for (Integer x = 2; x < 40; ++x)
    dark = dark || PixelAt(picture.get(), x, 2) == static_cast<TColor>(ColorToRGB(cl3DDkShadow));
  EXPECT_FALSE(dark) << "no badge at the left";
  grid->GetSelection()->Clear();
  // The picture is captured from the window, so it is painted again after the selection changes.
  window_->Repaint();
  picture = CaptureControl(window_);
  EXPECT_NE(PixelAt(picture.get(), 77, 2), ColorToRGB(cl3DDkShadow)) << "no selected columns, no badge";

  // Hidden by the base: the marker goes too; shown again, it comes back under the window.
  window_->SetVisible(false);
  EXPECT_FALSE(marker->GetVisible());
  // Moved while hidden: the marker must take its place from these bounds when shown, with top 50 +
  // 20 = 70 and height 4 + 5 = 9.
  window_->SetBounds(100, 50, 80, 20, 130, 4);
  window_->SetVisible(true);
  EXPECT_TRUE(marker->GetVisible());
  EXPECT_EQ(marker->GetTop(), 70);
  EXPECT_EQ(marker->GetHeight(), 9);
  window_->Hide();
  EXPECT_FALSE(marker->GetVisible());
}

}  // namespace
