// Controls: invalidating and repainting a control, windowed or not, and painting onto a canvas.
#include <QPainter>

#include "platform/controls/Controls.h"
#include "platform/controls/private/ControlsQt.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/private/DeviceContext.h"
#include "platform/rtl/ScopeGuard.h"

// ---- Painting ----

void TControl::Invalidate() {
  // A windowless control has no surface of its own, so it marks its rectangle on the parent. A
  // hidden one, or one without a parent, has nothing to repaint.
  if (parent_ && visible_) parent_->InvalidateRect(GetBoundsRect());
}

void TControl::Update() {  // NOLINT(bugprone-virtual-near-miss): the class library's name
  if (parent_) parent_->Update();
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

// ---- Painting ----

void TWinControl::Invalidate() {
  if (host_) host_->Widget()->update();
}

void TWinControl::InvalidateRect(const TRect& rect) {
  if (!host_) return;
  QPoint o = host_->ClientOffset();
  // The rectangle is in client coordinates, while the widget also covers the non-client part,
  // hence the shift. Qt's update only schedules the painting, so several calls can end in one
  // repaint.
  host_->Widget()->update(ToQRect(rect).translated(o));
}

void TWinControl::Update() {
  // Unlike update, repaint paints at once, before the call returns.
  if (host_ && host_->Widget()->isVisible()) host_->Widget()->repaint();
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

void TWinControl::WMPaint(TWMPaint& message) { PaintHandler(message); }

void TWinControl::PaintHandler(TWMPaint& message) {
  HDC dc = message.DC;
  if (!dc) return;
  PaintWindow(dc);
  PaintControls(dc, nullptr);
}

void TWinControl::PaintWindow(HDC dc) {
  TMessage m;
  m.Msg = WM_PAINT;
  m.WParam = reinterpret_cast<WPARAM>(dc);
  DefaultHandler(m);
}

void TWinControl::PaintControls(HDC dc, TControl* first) {
  // Without a first control all windowless children are painted, otherwise those from it onward.
  // They go in list order, so a later child covers an earlier one, which agrees with ControlAtPos
  // searching from the end.
  bool started = first == nullptr;
  for (TControl* c : controls_) {
    if (!started) {
      started = c == first;
      if (!started) continue;
    }
    if (dynamic_cast<TWinControl*>(c) || !c->visible_) continue;
    Integer saved = SaveDC(dc);
    TPoint old;
    OffsetViewportOrgEx(dc, c->left_, c->top_, &old);
    // The clip comes after the origin has moved, because its rectangle is in the child's own
    // coordinates.
    IntersectClipRect(dc, 0, 0, c->width_, c->height_);
    TCanvas canvas;
    canvas.SetHandle(dc);
    auto restore = MakeScopeExit([&] {
      // The canvas lets go of the device context before the saved state returns, also when the
      // child's painting raises. Otherwise the next child would start with this one's origin and
      // clip.
      canvas.SetHandle(nullptr);
      RestoreDC(dc, saved);
    });
    c->PaintOnParent(&canvas);
  }
}

void TWinControl::WMEraseBkgnd(TWMEraseBkgnd& message) {
  HDC dc = message.DC;
  if (!dc) return;
  TCanvas canvas;
  canvas.SetHandle(dc);
  canvas.GetBrush()->Assign(brush_.get());
  canvas.FillRect(GetClientRect());
  canvas.SetHandle(nullptr);
  message.Result = 1;
}

void TWinControl::PaintTo(TCanvas* canvas, Integer x, Integer y) { PaintTo(canvas->GetHandle(), x, y); }

void TWinControl::PaintTo(HDC dc, Integer x, Integer y) {
  // host_ is used below without a test, so the window has to be made first.
  HandleNeeded();
  QPainter* painter = gdi::Painter(dc);
  if (!painter) return;
  painter->save();
  painter->setTransform(gdi::PainterTransform(dc));
  painter->translate(x, y);
  host_->PaintInto(*painter, true);
  painter->restore();
  // The painter was used directly, past the device context, so the context is told not to rely on
  // the painter state it knew.
  gdi::InvalidatePainterState(dc);
}
