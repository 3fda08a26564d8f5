// The column drag window's flight: fading in from the title cell to the mouse and out towards the
// column's new place, for the times of the grid style.
#include <gtest/gtest.h>

#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/testing/TestSupport.h"

namespace {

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
    window_->animationTrace = nullptr;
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
  const TRect target(300, 140, 380, 160);
  for (Cardinal time : {0u, 120u}) {
    trace_.clear();
    style_->SetTitleStartColumnMovingAnimationTime(time);
    style_->SetTitleFinishColumnMovingAnimationTime(time);
    window_->StartShowAnimated(nullptr, source, TPoint(300, 140), 80, 20, 320, 4);
    ASSERT_FALSE(trace_.empty());
    EXPECT_EQ(trace_.back().Bounds, target) << time;
    EXPECT_EQ(trace_.back().Alpha, 255) << time;
    EXPECT_TRUE(window_->GetVisible());
    EXPECT_TRUE(window_->GetMovePoint()->GetVisible());
    EXPECT_EQ(window_->GetMovePoint()->GetLeft(), 317);
    if (time > 0) {
      ASSERT_GE(trace_.size(), 3u);
      EXPECT_LT(trace_.front().Alpha, 128);
      for (size_t i = 1; i < trace_.size(); ++i) {
        EXPECT_GE(trace_[i].Alpha, trace_[i - 1].Alpha);
        EXPECT_GE(trace_[i].Bounds.Left, trace_[i - 1].Bounds.Left);
        EXPECT_LE(trace_[i].Bounds.Left, target.Left);
      }
    } else {
      EXPECT_EQ(trace_.size(), 1u);
    }
    trace_.clear();
    window_->HideAnimated(source);
    EXPECT_FALSE(window_->GetVisible());
    EXPECT_FALSE(window_->GetMovePoint()->GetVisible());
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

}  // namespace
