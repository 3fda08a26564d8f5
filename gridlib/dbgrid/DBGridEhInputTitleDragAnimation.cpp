// The drag window's flight: it fades in from the title cell to the mouse when a column move starts and
// fades out towards the column's new place when it ends. Each animation blocks for its time.
#include "gridlib/base/GridLibCore.h"
#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/dbgrid/DBGridEh.h"

namespace {

// A title without a column or grid, or a grid without its own style, falls back to the global
// style, so a null title is accepted.
TDBGridEhStyle* TitleDragStyleEh(TColumnTitleEh* title) {
  TCustomDBGridEh* grid = title && title->GetColumn() ? title->GetColumn()->GetDBGrid() : nullptr;
  if (grid && grid->GetStyle()) return grid->GetStyle();
  return GetGlobalGridStyle();
}

// The two corners move separately, so the size changes along with the position.
TRect InterpolateRectEh(const TRect& from, const TRect& to, double f) {
  const TPoint tl = InterpolatePointEh(TPoint(from.Left, from.Top), TPoint(to.Left, to.Top), f);
  const TPoint br = InterpolatePointEh(TPoint(from.Right, from.Bottom), TPoint(to.Right, to.Bottom), f);
  return TRect(tl.X, tl.Y, br.X, br.Y);
}

}  // namespace

void TDBGridTitleDragWin::AnimationStep(const TRect& bounds, Byte alpha) {
  // The marker's stored position and size are passed on unchanged, so it keeps pointing at the
  // landing border while the window flies.
  SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height(), movePointPos_, movePointSize_);
  SetAlphaBlendValue(alpha);
  SetAlphaBlend(alpha != 255);
  Repaint();
  if (animationTrace) animationTrace->push_back({bounds, alpha});
}

void TDBGridTitleDragWin::StartShowAnimated(TColumnTitleEh* title, const TRect& sourceBounds, TPoint pos,
                                            Integer width, Integer height, Integer movePointPos,
                                            Integer moveSize) {
  movePointPos_ = movePointPos;
  movePointSize_ = moveSize;
  drawObject_ = title;
  const UInt64 start = GetTickCountEh();
  UInt64 now = start;
  const Cardinal time = TitleDragStyleEh(title)->GetTitleStartColumnMovingAnimationTime();
  const TRect target(pos.X, pos.Y, pos.X + width, pos.Y + height);
  // Set before the window is shown at its final place; otherwise it would flash there opaque
  // before the flight begins.
  SetAlphaBlendValue(0);
  SetAlphaBlend(true);
  TGridDragFormEh::StartShow(pos, width, height);
  UpdateMovePoint();
  Repaint();
  // A time of zero skips the loop, and with it the division by time. With 200 ms, 50 ms in gives f
  // = 0.25 and alpha 63.
  while (now < start + time) {
    const double f = static_cast<double>(now - start) / time;
    AnimationStep(InterpolateRectEh(sourceBounds, target, f), static_cast<Byte>(f * 255));
    now = GetTickCountEh();
  }
  // The loop ends short of f = 1, so this step sets the exact place and full opacity.
  AnimationStep(target, 255);
}

void TDBGridTitleDragWin::HideAnimated(const TRect& targetBounds) {
  const UInt64 start = GetTickCountEh();
  UInt64 now = start;
  const Cardinal time = TitleDragStyleEh(drawObject_)->GetTitleFinishColumnMovingAnimationTime();
  // Taken once before the loop, because each step moves the window.
  const TRect from(GetLeft(), GetTop(), GetLeft() + GetWidth(), GetTop() + GetHeight());
  while (now < start + time) {
    const double f = static_cast<double>(now - start) / time;
    AnimationStep(InterpolateRectEh(from, targetBounds, f), static_cast<Byte>((1 - f) * 255));
    now = GetTickCountEh();
  }
  Hide();
  // Opacity returns only after hiding, to avoid a flash, and is reset because all drags share one
  // window.
  SetAlphaBlendValue(255);
  SetAlphaBlend(false);
}
