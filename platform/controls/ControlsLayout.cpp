// Controls: bounds and size constraints, alignment and anchors of children, auto-size, borders and
// bevels of the client area, and scrolling a window's children.
#include <algorithm>

#include "platform/controls/Controls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/private/ControlsQt.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/ScopeGuard.h"

// ---- Geometry ----

TRect TControl::GetClientRect() const { return TRect(0, 0, width_, height_); }

void TControl::SetClientWidth(Integer v) { SetClientSize(TPoint(v, GetClientHeight())); }
void TControl::SetClientHeight(Integer v) { SetClientSize(TPoint(GetClientWidth(), v)); }
void TControl::SetClientSize(TPoint size) {
  TRect c = GetClientRect();
  // The difference between bounds and client area is kept as the frame: with width 200 and client
  // width 196, asking for 300 gives a width of 304.
  SetBounds(left_, top_, width_ - c.Width() + size.X, height_ - c.Height() + size.Y);
}

TPoint TControl::GetClientOrigin() const {
  // Without a parent, left_ and top_ already count as screen coordinates; otherwise the offsets
  // add up through the chain of parents.
  if (!parent_) return TPoint(left_, top_);
  TPoint p = parent_->GetClientOrigin();
  return TPoint(p.X + left_, p.Y + top_);
}

TPoint TControl::ClientToScreen(TPoint p) const {
  TPoint o = GetClientOrigin();
  return TPoint(p.X + o.X, p.Y + o.Y);
}

TPoint TControl::ScreenToClient(TPoint p) const {
  TPoint o = GetClientOrigin();
  return TPoint(p.X - o.X, p.Y - o.Y);
}

TPoint TControl::ClientToParent(TPoint p, TWinControl* parent) const {
  // A null parent means the direct parent. The conversion goes through screen coordinates, so the
  // given window need not be the direct parent.
  if (!parent) parent = parent_;
  if (!parent) throw EInvalidOperation(Format(u"Control '%s' has no parent window", {GetName()}));
  TPoint s = ClientToScreen(p);
  return parent->ScreenToClient(s);
}

TPoint TControl::ParentToClient(TPoint p, TWinControl* parent) const {
  if (!parent) parent = parent_;
  if (!parent) throw EInvalidOperation(Format(u"Control '%s' has no parent window", {GetName()}));
  return ScreenToClient(parent->ClientToScreen(p));
}

bool TControl::CanResize(Integer& newWidth, Integer& newHeight) {
  bool resize = true;
  if (OnCanResize) OnCanResize(this, newWidth, newHeight, resize);
  return resize;
}

bool TControl::CanAutoSize(Integer&, Integer&) { return true; }

void TControl::ConstrainedResize(Integer& minWidth, Integer& minHeight, Integer& maxWidth,
                                 Integer& maxHeight) {
  if (OnConstrainedResize) OnConstrainedResize(this, minWidth, minHeight, maxWidth, maxHeight);
}

void TControl::DoConstrainedResize(Integer& newWidth, Integer& newHeight) {
  Integer minW = constraints_->GetMinWidth(), minH = constraints_->GetMinHeight();
  Integer maxW = constraints_->GetMaxWidth(), maxH = constraints_->GetMaxHeight();
  // The handler changes local copies, so its limits hold for this call and constraints_ stays as
  // it is.
  ConstrainedResize(minW, minH, maxW, maxH);
  // A limit of 0 means no limit, and the maximum is tested first. With minimum 200 and maximum
  // 100, a width of 500 becomes 100, but a width of 50 becomes 200.
  if (maxW > 0 && newWidth > maxW)
    newWidth = maxW;
  else if (minW > 0 && newWidth < minW)
    newWidth = minW;
  if (maxH > 0 && newHeight > maxH)
    newHeight = maxH;
  else if (minH > 0 && newHeight < minH)
    newHeight = minH;
}

// The size a move may take: never negative, within the constraints, and one that the control and its
// automatic size accept. False when the control refuses it or nothing would change.
bool TControl::AcceptNewBounds(Integer left, Integer top, Integer& width, Integer& height) {
  width = std::max<Integer>(0, width);
  height = std::max<Integer>(0, height);
  DoConstrainedResize(width, height);
  if (!CanResize(width, height)) return false;
  Integer w = width, h = height;
  // Automatic sizing may change w and h after OnCanResize has agreed to the first size, so a size
  // that differs is put to CanResize again. The accepted values go back through the reference
  // parameters, and callers must store those and not the ones they asked for.
  if (autoSize_ && !(DoCanAutoSize(w, h) && w == width && h == height) && !CanResize(w, h)) return false;
  width = w;
  height = h;
  return left != left_ || top != top_ || width != width_ || height != height_;
}

void TControl::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  if (!AcceptNewBounds(left, top, width, height)) return;
  bool resized = width != width_ || height != height_;
  // The old rectangle is invalidated before the fields change and the new one afterwards, so the
  // parent repaints both the area left behind and the area now covered.
  if (parent_ && visible_) parent_->InvalidateRect(GetBoundsRect());
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  // Must come before RequestAlign: the parent's alignment pass places anchored children from these
  // rules, and stale ones would pull the control back to its old place.
  UpdateAnchorRules();
  if (parent_ && visible_) parent_->InvalidateRect(GetBoundsRect());
  RequestAlign();
  if (resized && !GetComponentState().Contains(csLoading)) Resize();
}

void TControl::ConstraintsChanged(TObject*) {
  Integer w = width_, h = height_;
  DoConstrainedResize(w, h);
  if (w != width_ || h != height_) SetBounds(left_, top_, w, h);
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::RequestAlign() {
  if (parent_ && !GetComponentState().Contains(csLoading)) parent_->AlignControl(this);
}

void TControl::SetAlign(TAlign value) {
  if (align_ == value) return;
  TAlign old = align_;
  align_ = value;
  // Each alignment brings its own anchors and replaces those set before; alNone and alCustom fall
  // back to left and top.
  anchors_ = [value]() -> TAnchors {
    switch (value) {
      case alTop:
        return {akLeft, akTop, akRight};
      case alBottom:
        return {akLeft, akRight, akBottom};
      case alLeft:
        return {akLeft, akTop, akBottom};
      case alRight:
        return {akRight, akTop, akBottom};
      case alClient:
        return {akLeft, akTop, akRight, akBottom};
      default:
        return {akLeft, akTop};
    }
  }();
  if (old == alNone || value == alNone) UpdateAnchorRules();
  RequestAlign();
}

void TControl::SetAnchors(TAnchors value) {
  if (anchors_ == value) return;
  anchors_ = value;
  UpdateAnchorRules();
}

void TControl::UpdateAnchorRules() {
  // While the parent aligns, its children are being moved because of their rules, so the rules
  // must not be taken again from the new positions.
  if (!parent_ || parent_->controlState_.Contains(csAligning)) return;
  if (GetComponentState().Contains(csLoading)) return;
  TRect pc = parent_->GetClientRect();
  // The rules are distances within this client size. In a parent 200 wide, a control at left 150
  // with width 40 gets X = 10 when anchored right, and the centre 170 when anchored to neither
  // side.
  originalParentSize_ = TPoint(pc.Width(), pc.Height());
  // Right/bottom anchored: the distance to the far edge; neither edge: the centre.
  if (anchors_.Contains(akRight))
    anchorRules_.X = pc.Width() - (left_ + width_);
  else
    anchorRules_.X = left_ + width_ / 2;
  if (anchors_.Contains(akBottom))
    anchorRules_.Y = pc.Height() - (top_ + height_);
  else
    anchorRules_.Y = top_ + height_ / 2;
}

void TControl::SetAutoSize(bool value) {
  if (autoSize_ == value) return;
  autoSize_ = value;
  if (value) AdjustSize();
}

void TControl::AdjustSize() {
  if (GetComponentState().Contains(csLoading)) return;
  Integer w = width_, h = height_;
  if (CanAutoSize(w, h)) SetBounds(left_, top_, w, h);
}

void TControl::ScaleBy(Integer m, Integer d) { ChangeScale(m, d); }

void TControl::ChangeScale(Integer m, Integer d) {
  if (m == d || d == 0) return;
  // Adding d / 2 rounds to the nearest unit, and the 64-bit product keeps large values from
  // overflowing before the division.
  auto sc = [m, d](Integer v) { return static_cast<Integer>((static_cast<Int64>(v) * m + d / 2) / d); };
  Integer l = sc(left_), t = sc(top_);
  // The far edge is scaled and the size derived from it, so touching controls still touch. At 3/2,
  // left 3 and width 3 give left 5 and right edge 9, hence width 4; a neighbour at left 6 also
  // lands on 9.
  Integer w = sc(left_ + width_) - l, h = sc(top_ + height_) - t;
  if (!parentFont_) font_->SetHeight(sc(font_->GetHeight()));
  SetBounds(l, t, w, h);
}

// ---- Layout ----

void TWinControl::DisableAlign() { ++alignLevel_; }

void TWinControl::EnableAlign() {
  // Calls nest, and the outermost one runs the alignment that was put off. A surplus call is
  // absorbed by setting the level back to 0.
  if (--alignLevel_ > 0) return;
  alignLevel_ = 0;
  if (controlState_.Contains(csAlignmentNeeded)) Realign();
}

void TWinControl::Realign() { AlignControl(nullptr); }

// A null control asks for a full pass with no child preferred. While loading, destroying or
// disabled, the request is just remembered in csAlignmentNeeded.
void TWinControl::AlignControl(TControl* control) {
  if (GetComponentState().Contains(csLoading) || GetComponentState().Contains(csDestroying) ||
      alignLevel_ > 0) {
    controlState_ << csAlignmentNeeded;
    return;
  }
  if (controlState_.Contains(csAligning)) return;
  DisableAlign();
  controlState_ << csAligning;
  {
    // Restores the state even if an alignment handler throws; otherwise the window would stay
    // locked against later alignment.
    auto restore = MakeScopeExit([&] {
      controlState_ >> csAligning;
      --alignLevel_;
    });
    TRect r = GetClientRect();
    AlignControls(control, r);
  }
  // Children moved during the pass call back through RequestAlign and set this flag, because the
  // level is raised. Clearing it here keeps the pass from causing another one.
  controlState_ >> csAlignmentNeeded;
  if (alignLevel_ < 0) alignLevel_ = 0;
}

void TWinControl::AdjustClientRect(TRect&) {}

void TWinControl::DoAlignPosition(TControl* control, Integer& newLeft, Integer& newTop, Integer& newWidth,
                                  Integer& newHeight, TRect& alignRect) {
  if (OnAlignPosition) OnAlignPosition(this, control, newLeft, newTop, newWidth, newHeight, alignRect);
}

void TWinControl::AlignControls(TControl* control, TRect& rect) {
  AdjustClientRect(rect);
  // The anchors below use the client area without AdjustClientRect, because UpdateAnchorRules
  // measured against that same rectangle.
  TRect clientRect = GetClientRect();
  auto positionOf = [](TControl* c, TAlign a) {
    switch (a) {
      case alTop:
        return c->top_;
      case alBottom:
        // Negated so that the control nearest the far edge sorts first: bottoms at 300 and 280
        // give -300 and -280, and the one at 300 is placed outermost.
        return -(c->top_ + c->height_);
      case alLeft:
        return c->left_;
      case alRight:
        return -(c->left_ + c->width_);
      default:
        return 0;
    }
  };
  auto doAlign = [&](TAlign align) {
    std::vector<TControl*> list;
    for (TControl* c : controls_) {
      if (c->align_ != align || !c->visible_) continue;
      list.push_back(c);
    }
    // The control that asked for the realignment goes first among those it stands with, so a
    // moved panel takes the place it was moved to.
    std::stable_sort(list.begin(), list.end(), [&](TControl* a, TControl* b) {
      Integer pa = positionOf(a, align), pb = positionOf(b, align);
      if (pa != pb) return pa < pb;
      return a == control && b != control;
    });
    for (TControl* c : list) {
      // Starts from the whole remaining rectangle; the alignment then replaces the sides it fixes.
      // alClient keeps it unchanged and takes nothing from it, so several such controls share the
      // same area.
      Integer l = rect.Left, t = rect.Top, w = rect.Width(), h = rect.Height();
      switch (align) {
        case alTop:
          h = c->height_;
          break;
        case alBottom:
          h = c->height_;
          t = rect.Bottom - h;
          break;
        case alLeft:
          w = c->width_;
          break;
        case alRight:
          w = c->width_;
          l = rect.Right - w;
          break;
        case alCustom:
          l = c->left_;
          t = c->top_;
          w = c->width_;
          h = c->height_;
          DoAlignPosition(c, l, t, w, h, rect);
          break;
        default:
          break;
      }
      // Earlier controls may have used more room than there was, which leaves a negative width or
      // height.
      if (w < 0) w = 0;
      if (h < 0) h = 0;
      c->SetBounds(l, t, w, h);
      switch (align) {
        case alTop:
          // Uses the height the control really has after SetBounds, since constraints, automatic
          // sizing or a refusal may make it differ from h.
          rect.Top += c->height_;
          break;
        case alBottom:
          rect.Bottom -= c->height_;
          break;
        case alLeft:
          rect.Left += c->width_;
          break;
        case alRight:
          rect.Right -= c->width_;
          break;
        default:
          break;
      }
    }
  };
  // The order decides who gets the corners: top and bottom span the full width before left and
  // right divide what remains. In a 200 by 100 area with a top of 20, a bottom of 10 and a left of
  // 50, alClient gets left 50, top 20, width 150 and height 70.
  doAlign(alTop);
  doAlign(alBottom);
  doAlign(alLeft);
  doAlign(alRight);
  doAlign(alClient);
  doAlign(alCustom);
  // Anchors of controls that are not aligned follow the parent's new size.
  for (TControl* c : controls_) {
    // A size still at its default means that no anchor rules have been recorded, so there is
    // nothing to compute from.
    if (c->align_ != alNone || c->originalParentSize_ == TPoint()) continue;
    if (c->anchors_ == TAnchors{akLeft, akTop}) continue;
    Integer l = c->left_, t = c->top_, w = c->width_, h = c->height_;
    Integer pw = clientRect.Width(), ph = clientRect.Height();
    // Both sides anchored stretch the control, the right side alone moves it. With X = 10, left
    // 150 and width 40, a parent grown from 200 to 300 gives width 140 or left 250.
    if (c->anchors_.Contains(akRight)) {
      if (c->anchors_.Contains(akLeft))
        w = pw - c->anchorRules_.X - l;
      else
        l = pw - c->anchorRules_.X - w;
    } else if (!c->anchors_.Contains(akLeft)) {
      // With neither side anchored, the centre keeps its proportion: a centre of 170 in 200
      // becomes 255 in 300, and half the width of 40 leads to left 235. The divisor falls back to
      // 1 for an empty original size.
      l = MulDiv(c->anchorRules_.X, pw, c->originalParentSize_.X > 0 ? c->originalParentSize_.X : 1) - w / 2;
    }
    if (c->anchors_.Contains(akBottom)) {
      if (c->anchors_.Contains(akTop))
        h = ph - c->anchorRules_.Y - t;
      else
        t = ph - c->anchorRules_.Y - h;
    } else if (!c->anchors_.Contains(akTop)) {
      t = MulDiv(c->anchorRules_.Y, ph, c->originalParentSize_.Y > 0 ? c->originalParentSize_.Y : 1) - h / 2;
    }
    TPoint keepRules = c->anchorRules_, keepSize = c->originalParentSize_;
    c->SetBounds(l, t, std::max(0, w), std::max(0, h));
    // Anchored moves keep the rules they were made from.
    c->anchorRules_ = keepRules;
    c->originalParentSize_ = keepSize;
  }
}

// Unlike the TControl version, this one does not call Resize itself; that is left to the WM_SIZE
// handler, which realigns the children first.
void TWinControl::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  if (!AcceptNewBounds(left, top, width, height)) return;
  bool resized = width != width_ || height != height_;
  bool moved = left != left_ || top != top_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  UpdateAnchorRules();
  // The widget takes the new geometry before the move and size messages go out, so handlers that
  // ask it for positions see the new state.
  SyncWidgetGeometry();
  if (moved && host_) Perform(WM_MOVE, 0, PointToLParam(TPoint(left_, top_)));
  if (resized) {
    if (host_ || !GetComponentState().Contains(csLoading))
      Perform(WM_SIZE, SIZE_RESTORED,
              MAKELPARAM(static_cast<Word>(GetClientWidth()), static_cast<Word>(GetClientHeight())));
  }
  RequestAlign();
}

void TWinControl::WMSize(TWMSize&) {
  // Runs during loading too, where AlignControl merely notes the request; the resize event is held
  // back until loading is over.
  Realign();
  if (!GetComponentState().Contains(csLoading)) Resize();
}

void TWinControl::WMMove(TWMMove&) {}

void TWinControl::UpdateBounds() { SyncWidgetGeometry(); }

TRect TWinControl::GetNonClientMargins() const {
  TRect r(0, 0, width_, height_);
  Integer top = const_cast<TWinControl*>(this)->ComputeNonClient(r);
  (void)top;
  // The result holds four margin widths rather than a rectangle: with width 200 and a client edge
  // at 198, Right is 2.
  return TRect(r.Left, r.Top, width_ - r.Right, height_ - r.Bottom);
}

TRect TWinControl::TakeVertScrollBarRoom(TRect& client, Integer size) const {
  // Right to left the system puts the vertical bar at the left edge.
  if (UseRightToLeftScrollBar()) {
    // The bar is cut to the room there is: a client area 10 wide asked for 16 gives a bar of 10
    // and leaves a width of 0.
    const TRect bar(client.Left, client.Top, std::min(client.Right, client.Left + size), client.Bottom);
    client.Left = bar.Right;
    return bar;
  }
  const TRect bar(std::max(client.Left, client.Right - size), client.Top, client.Right, client.Bottom);
  client.Right = bar.Left;
  return bar;
}

// The client rectangle in window coordinates, the answer of WM_NCCALCSIZE.
Integer TWinControl::ComputeNonClient(TRect& rect) const {
  TNCCalcSizeParams params;
  params.rgrc[0] = rect;
  TMessage m;
  m.Msg = WM_NCCALCSIZE;
  m.WParam = 0;
  m.LParam = reinterpret_cast<LPARAM>(&params);
  // Going through WindowProc lets any override of the message take part in the result. The
  // structure lives on the stack, so a handler must not keep its address.
  const_cast<TWinControl*>(this)->WindowProc(m);
  rect = params.rgrc[0];
  return rect.Top;
}

TRect TWinControl::GetClientRect() const {
  TRect r(0, 0, width_, height_);
  ComputeNonClient(r);
  // Client coordinates start at 0, 0, so just the size is kept; where the area lies within the
  // window comes from GetNonClientMargins.
  return TRect(0, 0, std::max(0, r.Width()), std::max(0, r.Height()));
}

TPoint TWinControl::GetClientOrigin() const {
  TRect margins = GetNonClientMargins();
  // With a host, the widget knows its real place on the screen; without one, the position is added
  // up through the parents. Both branches then step over the frame.
  if (host_) {
    QPoint g = host_->Widget()->mapToGlobal(QPoint(0, 0));
    return TPoint(g.x() + margins.Left, g.y() + margins.Top);
  }
  TPoint base = parent_ ? parent_->GetClientOrigin() : TPoint(0, 0);
  if (parent_)
    base = TPoint(base.X + left_, base.Y + top_);
  else
    base = TPoint(left_, top_);
  return TPoint(base.X + margins.Left, base.Y + margins.Top);
}

void TWinControl::WMNCCalcSize(TWMNCCalcSize& message) {
  TRect& r = message.CalcSize_Params->rgrc[0];
  TCreateParams params;
  Integer edge = 0;
  // The window's own frame: a client edge or border comes from the window style.
  CreateParams(params);
  if (params.ExStyle & WS_EX_CLIENTEDGE)
    edge += ctl3D_ ? 2 : 1;
  else if (params.Style & WS_BORDER)
    edge += 1;
  if (params.ExStyle & WS_EX_STATICEDGE) edge += 1;
  InflateRect(&r, -edge, -edge);
  Integer bevel = 0;
  if (bevelKind_ != bkNone) {
    // Inner and outer bevel each add their width, on the chosen edges. With a 3D client edge of 2,
    // both bevels at width 1 and a border of 5, a window 200 wide has its client area from 9 to
    // 191.
    if (bevelInner_ != bvNone) bevel += bevelWidth_;
    if (bevelOuter_ != bvNone) bevel += bevelWidth_;
  }
  if (bevelEdges_.Contains(beLeft)) r.Left += bevel;
  if (bevelEdges_.Contains(beTop)) r.Top += bevel;
  if (bevelEdges_.Contains(beRight)) r.Right -= bevel;
  if (bevelEdges_.Contains(beBottom)) r.Bottom -= bevel;
  InflateRect(&r, -borderWidth_, -borderWidth_);
  if (host_) r.Top += host_->TopBarHeight();
  // A window smaller than its frame gets an empty client area instead of an inverted one.
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
}

void TWinControl::WMNCPaint(TWMNCPaint& message) {
  // The RGN field carries a TCanvas pointer here and not a region handle; a null value paints
  // nothing.
  auto* canvas = reinterpret_cast<TCanvas*>(message.RGN);
  if (canvas) PaintNonClient(canvas);
}

static void DrawEdgeLines(TCanvas* canvas, TRect r, TColor topLeft, TColor bottomRight, TBevelEdges edges) {
  TPen* pen = canvas->GetPen();
  pen->SetWidth(1);
  pen->SetStyle(psSolid);
  pen->SetColor(topLeft);
  if (edges.Contains(beLeft)) {
    canvas->MoveTo(r.Left, r.Bottom - 1);
    canvas->LineTo(r.Left, r.Top - 1);
  }
  if (edges.Contains(beTop)) {
    canvas->MoveTo(r.Left, r.Top);
    canvas->LineTo(r.Right, r.Top);
  }
  // Drawn second, so the shared corners at top right and bottom left take this colour when both of
  // their edges are present.
  pen->SetColor(bottomRight);
  if (edges.Contains(beRight)) {
    canvas->MoveTo(r.Right - 1, r.Top);
    canvas->LineTo(r.Right - 1, r.Bottom);
  }
  if (edges.Contains(beBottom)) {
    canvas->MoveTo(r.Left, r.Bottom - 1);
    canvas->LineTo(r.Right, r.Bottom - 1);
  }
}

// Paints from the outside inwards: r shrinks after each layer, so the next layer starts where the
// last one ended.
void TWinControl::PaintNonClient(TCanvas* canvas) {
  TRect r(0, 0, width_, height_);
  TCreateParams params;
  CreateParams(params);
  TBevelEdges all{beLeft, beTop, beRight, beBottom};
  if (params.ExStyle & WS_EX_CLIENTEDGE) {
    if (ctl3D_) {
      DrawEdgeLines(canvas, r, clBtnShadow, clBtnHighlight, all);
      InflateRect(&r, -1, -1);
      DrawEdgeLines(canvas, r, cl3DDkShadow, cl3DLight, all);
    } else {
      DrawEdgeLines(canvas, r, clWindowFrame, clWindowFrame, all);
    }
    InflateRect(&r, -1, -1);
    if (!ctl3D_) InflateRect(&r, 1, 1);
  } else if (params.Style & WS_BORDER) {
    DrawEdgeLines(canvas, r, clWindowFrame, clWindowFrame, all);
    InflateRect(&r, -1, -1);
  }
  if (bevelKind_ != bkNone) {
    auto drawCut = [&](TBevelCut cut) {
      if (cut == bvNone) return;
      for (Integer i = 0; i < bevelWidth_; ++i) {
        TColor tl = cut == bvRaised ? clBtnHighlight : clBtnShadow;
        TColor br = cut == bvRaised ? clBtnShadow : clBtnHighlight;
        if (cut == bvSpace) tl = br = clBtnFace;
        // Comes last so that a flat bevel overrides the colours of any cut, including bvSpace.
        if (bevelKind_ == bkFlat) tl = br = clBtnShadow;
        DrawEdgeLines(canvas, r, tl, br, bevelEdges_);
        if (bevelEdges_.Contains(beLeft)) ++r.Left;
        if (bevelEdges_.Contains(beTop)) ++r.Top;
        if (bevelEdges_.Contains(beRight)) --r.Right;
        if (bevelEdges_.Contains(beBottom)) --r.Bottom;
      }
    };
    drawCut(bevelOuter_);
    drawCut(bevelInner_);
  }
  if (borderWidth_ > 0) {
    canvas->GetBrush()->SetColor(color_);
    canvas->GetBrush()->SetStyle(bsSolid);
    // Four strips around the inner rectangle leave the client area untouched; the side strips stop
    // at inner.Top and inner.Bottom, so no corner is filled twice.
    TRect inner = r;
    InflateRect(&inner, -borderWidth_, -borderWidth_);
    canvas->FillRect(TRect(r.Left, r.Top, r.Right, inner.Top));
    canvas->FillRect(TRect(r.Left, inner.Bottom, r.Right, r.Bottom));
    canvas->FillRect(TRect(r.Left, inner.Top, inner.Left, inner.Bottom));
    canvas->FillRect(TRect(inner.Right, inner.Top, r.Right, inner.Bottom));
  }
}

void TWinControl::WMNCHitTest(TWMNCHitTest& message) { DefaultHandler(reinterpret_cast<TMessage&>(message)); }

void TWinControl::ScrollBy(Integer dx, Integer dy) {
  if (host_) {
    QPoint offset = host_->ClientOffset();
    TRect c = GetClientRect();
    // Moves the pixels already drawn in the client area; the frame and top bar stay, because the
    // rectangle starts at the client offset.
    host_->Widget()->scroll(dx, dy, QRect(offset, QSize(c.Width(), c.Height())));
  }
  // The children all move by the same offset, so their alignment holds: the level only drops back.
  DisableAlign();
  auto restore = MakeScopeExit([&] { alignLevel_ = std::max<Integer>(alignLevel_ - 1, 0); });
  for (TControl* child : controls_) {
    // Disabling alignment does not set csAligning, so SetBounds takes the anchor rules anew.
    // Without this copy, a right distance of 10 would become 30 after scrolling by -20.
    TPoint keepRules = child->anchorRules_, keepSize = child->originalParentSize_;
    child->SetBounds(child->left_ + dx, child->top_ + dy, child->width_, child->height_);
    child->anchorRules_ = keepRules;
    child->originalParentSize_ = keepSize;
  }
}

void TWinControl::SetCtl3D(bool value) {
  // An explicit value stops the control from following its parent, even when the value is the same
  // as before.
  parentCtl3D_ = false;
  if (ctl3D_ == value) return;
  ctl3D_ = value;
  Perform(CM_CTL3DCHANGED);
}

void TWinControl::SetParentCtl3D(bool value) {
  if (parentCtl3D_ == value) return;
  parentCtl3D_ = value;
  if (value && parent_) Perform(CM_PARENTCTL3DCHANGED);
}

void TWinControl::CMCtl3DChanged(TMessage&) {
  // Children that follow their parent take over the new value; the frame of this window may change
  // thickness, so its geometry is synchronised and repainted afterwards.
  NotifyControls(CM_PARENTCTL3DCHANGED);
  SyncWidgetGeometry();
  Invalidate();
}

void TWinControl::CMParentCtl3DChanged(TMessage&) {
  if (!parentCtl3D_ || !parent_) return;
  SetCtl3D(parent_->ctl3D_);
  // SetCtl3D has just cleared the flag, so it is set again; otherwise the control would follow its
  // parent one time and then stop.
  parentCtl3D_ = true;
}

void TWinControl::SetBorderWidth(TBorderWidth value) {
  if (borderWidth_ == value) return;
  borderWidth_ = std::max(0, value);
  Perform(CM_BORDERCHANGED);
  Realign();
  Invalidate();
}

static void FrameChanged(TWinControl* c) {
  c->Perform(CM_BORDERCHANGED);
  // The bounds stay the same when the frame changes, so no WM_SIZE arrives, and the children must
  // be realigned explicitly to the new client area.
  c->Realign();
  c->Invalidate();
}

void TWinControl::SetBevelInner(TBevelCut value) {
  if (bevelInner_ == value) return;
  bevelInner_ = value;
  FrameChanged(this);
}
void TWinControl::SetBevelOuter(TBevelCut value) {
  if (bevelOuter_ == value) return;
  bevelOuter_ = value;
  FrameChanged(this);
}
void TWinControl::SetBevelKind(TBevelKind value) {
  if (bevelKind_ == value) return;
  bevelKind_ = value;
  FrameChanged(this);
}
void TWinControl::SetBevelWidth(TBevelWidth value) {
  // A width below 1 is ignored, and the former value remains.
  if (bevelWidth_ == value || value < 1) return;
  bevelWidth_ = value;
  FrameChanged(this);
}
void TWinControl::SetBevelEdges(TBevelEdges value) {
  if (bevelEdges_ == value) return;
  bevelEdges_ = value;
  FrameChanged(this);
}

void TWinControl::ChangeScale(Integer m, Integer d) {
  DisableAlign();
  TryFinally(
      [&] {
        // Iterates over a copy, because resizing can run event handlers that change controls_.
        // Alignment stays off until the children and the window itself are scaled, and EnableAlign
        // then makes up for the requests, even after an exception.
        for (TControl* c : std::vector<TControl*>(controls_)) c->ChangeScale(m, d);
        TControl::ChangeScale(m, d);
      },
      [&] { EnableAlign(); });
}
