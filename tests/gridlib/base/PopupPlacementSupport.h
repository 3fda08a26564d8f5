// Where a drop-down stands against the control that opened it, on the screen.
#pragma once

#include <gtest/gtest.h>

#include "platform/controls/Forms.h"
#include "platform/testing/TestSupport.h"

// The control's bounds on the screen: its parent's client coordinates converted, or its own when it is a
// window of its own.
inline TRect ScreenBoundsOf(const TControl* control) {
  const TRect bounds = control->GetBoundsRect();
  TWinControl* parent = control->GetParent();
  if (!parent) return bounds;
  const TPoint topLeft = parent->ClientToScreen(TPoint(bounds.Left, bounds.Top));
  return TRect(topLeft.X, topLeft.Y, topLeft.X + bounds.Width(), topLeft.Y + bounds.Height());
}

// Moves the control's form so that the control stands across the middle of the work area, where no
// screen edge moves a drop-down of it.
inline void CentreOnScreen(TControl* control) {
  TCustomForm* form = GetParentForm(control);
  ASSERT_NE(form, nullptr);
  const TRect bounds = ScreenBoundsOf(control);
  const TRect work = Screen->WorkAreaOfRect(bounds);
  form->SetLeft(form->GetLeft() + (work.Left + work.Right) / 2 - (bounds.Left + bounds.Right) / 2);
  ProcessPendingEvents();
}

// The popup stands under the control (a drop-down form one pixel lower) from the edge the control's text
// starts from: its left edge left to right, its right edge right to left.
inline void ExpectHangingFromLeadingEdge(const TControl* control, const TControl* popup, bool rtl) {
  ASSERT_NE(popup, nullptr);
  const TRect under = ScreenBoundsOf(control), hanging = ScreenBoundsOf(popup);
  ASSERT_NE(hanging.Width(), under.Width()) << "as wide as the control, either edge would do";
  if (rtl)
    EXPECT_EQ(hanging.Right, under.Right) << "the control's right edge at " << under.Right
                                          << ", the popup from " << hanging.Left << " to " << hanging.Right;
  else
    EXPECT_EQ(hanging.Left, under.Left) << "the control's left edge at " << under.Left << ", the popup from "
                                        << hanging.Left << " to " << hanging.Right;
  EXPECT_GE(hanging.Top, under.Bottom);
  EXPECT_LE(hanging.Top, under.Bottom + 1);
}
