// Controls: a windowed control's window over its widget, made and freed as needed, its list of children,
// reading children from a form resource, and showing and hiding the window.
#include <algorithm>

#include "platform/classes/Streaming.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/private/ControlsQt.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

// ---- Window ----

HWND TWinControl::GetHandle() {
  HandleNeeded();
  return host_ ? host_->Handle() : nullptr;
}

bool TWinControl::HandleAllocated() const { return host_ != nullptr; }

void TWinControl::HandleNeeded() {
  if (host_) return;
  // The parent's window comes first, since the widget is made inside it. The parent's CreateWnd
  // also makes its children's windows, so this control may already have one on return; the test in
  // CreateHandle then stops a second.
  if (parent_) parent_->HandleNeeded();
  CreateHandle();
}

void TWinControl::CreateHandle() {
  if (host_) return;
  CreateWnd();
}

void TWinControl::CreateParams(TCreateParams& params) {
  params = TCreateParams();
  params.Caption = GetTextValue();
  params.Style = WS_CHILD | WS_CLIPSIBLINGS;
  if (controlStyle_.Contains(csAcceptsControls)) params.Style |= WS_CLIPCHILDREN;
  if (!enabled_) params.Style |= WS_DISABLED;
  if (tabStop_) params.Style |= WS_TABSTOP;
  params.X = left_;
  params.Y = top_;
  params.Width = width_;
  params.Height = height_;
  // The parent's window wins over parentWindow_, which counts only while the parent is absent or
  // has no window.
  if (parent_ && parent_->HandleAllocated())
    params.WndParent = parent_->host_->Handle();
  else
    params.WndParent = parentWindow_;
  params.WindowClassStyle = CS_VREDRAW | CS_HREDRAW;
  if (controlStyle_.Contains(csDoubleClicks)) params.WindowClassStyle |= CS_DBLCLKS;
  params.WinClassName = ClassName();
}

void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  controlState_ << csCreating;
  {
    // The flag is cleared even when making the window raises, so the control is not left marked as
    // being created.
    auto restore = MakeScopeExit([&] { controlState_ >> csCreating; });
    CreateWindowHandle(params);
  }
  // Children made before the window get theirs now.
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->CreateHandle();
  // Sent once the children have their windows, with the client width in the low word and the
  // height in the high word. Showing comes last, when size and children are in place.
  Perform(WM_SIZE, SIZE_RESTORED,
          MAKELPARAM(static_cast<Word>(GetClientWidth()), static_cast<Word>(GetClientHeight())));
  UpdateShowing();
}

void TWinControl::CreateWindowHandle(const TCreateParams& params) {
  EnsureQtApplication();
  QWidget* widget = CreateQtWidget(params);
  // host_ has to be set before the calls below, because the Sync methods do nothing without it.
  host_ = std::make_unique<TWinControlHost>(this, widget);
  InitQtWidget(widget);
  // A control made right to left (from a form resource, or under such a parent) is so from the start.
  if (IsRightToLeft()) SyncWidgetBiDiMode();
  SyncWidgetGeometry();
  SyncWidgetEnabled();
}

QWidget* TWinControl::CreateQtWidget(const TCreateParams& params) {
  QWidget* parentWidget = nullptr;
  if (TWinControlHost* h = FindHost(params.WndParent)) parentWidget = h->Widget();
  // An ordinary child lives inside its parent's widget. WS_POPUP, or having no parent widget,
  // gives a separate window; a popup still passes the parent widget on as its owner.
  if (parentWidget && !(params.Style & WS_POPUP)) return new TControlWidget(this, parentWidget);
  // A window of its own: popups (drop-downs, hints) show without taking the activation.
  Qt::WindowFlags flags = Qt::Window;
  if (params.Style & WS_POPUP) flags = Qt::ToolTip | Qt::FramelessWindowHint;
  if (params.ExStyle & WS_EX_TRANSPARENT) flags |= Qt::WindowTransparentForInput;
  auto* w = new TControlWidget(this, parentWidget, flags);
  if (params.Style & WS_POPUP) w->setAttribute(Qt::WA_ShowWithoutActivating, true);
  return w;
}

void TWinControl::InitQtWidget(QWidget* widget) {
  // Strong focus takes both Tab and clicks, click focus takes clicks only. Custom controls get
  // strong focus even without a tab stop.
  widget->setFocusPolicy(tabStop_ || dynamic_cast<TCustomControl*>(this) ? Qt::StrongFocus : Qt::ClickFocus);
  // Qt does not clear the background of an opaque widget, so the control's own painting must cover
  // all of it.
  widget->setAttribute(Qt::WA_OpaquePaintEvent, true);
  // Without tracking, Qt reports moves only while a button is held, and OnMouseMove would miss the
  // others.
  widget->setMouseTracking(true);
  widget->setFont(ToQFont(font_.get()));
  widget->setCursor(CursorToQCursor(cursor_));
}

void TWinControl::DestroyHandle() {
  // The children's windows go first, each through its own DestroyWnd, so each keeps its text
  // before its widget disappears.
  if (!host_) return;
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
  DestroyWnd();
}

void TWinControl::DestroyWnd() {
  // The text is read while the window still exists. CreateParams asks for it again when the window
  // is remade.
  text_ = GetTextValue();
  DestroyWindowHandle();
}

void TWinControl::DestroyWindowHandle() {
  controlState_ << csDestroyingHandle;
  // host_ is emptied before anything is deleted, so code that runs during the deletion already
  // finds no handle allocated.
  std::unique_ptr<TWinControlHost> host = std::move(host_);
  // Child widgets of other controls must not die with ours: take them off first.
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->host_) w->host_->Widget()->setParent(nullptr);
  QWidget* widget = host ? host->Widget() : nullptr;
  host.reset();
  delete widget;
  showing_ = false;
  controlState_ >> csDestroyingHandle;
}

void TWinControl::RecreateWnd() {
  if (!host_) return;
  controlState_ << csRecreating;
  // The focus has to be read before the window goes, and is given back only when the new window
  // exists and can take it.
  bool hadFocus = Focused();
  DestroyHandle();
  {
    auto restore = MakeScopeExit([&] { controlState_ >> csRecreating; });
    CreateHandle();
  }
  if (hadFocus && CanFocus()) SetFocus();
}

void TWinControl::CMRecreateWnd(TMessage&) { RecreateWnd(); }

void TWinControl::SetParentWindow(HWND value) {
  if (parentWindow_ == value) return;
  parentWindow_ = value;
  // With a parent control the window handle is only kept, as the parent decides where the window
  // goes.
  if (!parent_ && host_) RecreateWnd();
}

QWidget* TWinControl::GetWidget() const { return host_ ? host_->Widget() : nullptr; }

// ---- Children ----

TControl* TWinControl::GetControl(Integer index) const {
  if (index < 0 || index >= GetControlCount())
    throw EListError(Format(u"List index out of bounds (%d)", {index}));
  return controls_[static_cast<size_t>(index)];
}

void TWinControl::InsertControl(TControl* control) {
  // Called before either list changes, so a refusal by exception leaves this parent as it was.
  control->ValidateContainer(this);
  controls_.push_back(control);
  control->SetParentInner(this);
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    tabList_.push_back(w);
    if (host_) {
      if (w->host_) {
        // Qt hides a widget that changes its parent and may move it. The geometry is therefore set
        // again here, and UpdateShowing below makes it visible again.
        w->host_->Widget()->setParent(host_->Widget());
        w->SyncWidgetGeometry();
      } else {
        w->CreateHandle();
      }
      w->UpdateShowing();
    }
  }
  // A control still being loaded skips this: it does not yet take over its parent's colour, font,
  // hint and reading direction.
  if (!control->GetComponentState().Contains(csLoading)) {
    if (control->parentColor_) control->Perform(CM_PARENTCOLORCHANGED);
    if (control->parentFont_) control->Perform(CM_PARENTFONTCHANGED);
    if (control->parentShowHint_) control->Perform(CM_PARENTSHOWHINTCHANGED);
    if (control->parentBiDiMode_) control->Perform(CM_PARENTBIDIMODECHANGED);
    if (auto* w = dynamic_cast<TWinControl*>(control); w && w->parentCtl3D_)
      w->Perform(CM_PARENTCTL3DCHANGED);
    control->UpdateAnchorRules();
  }
  // The last argument is 1 for a control that arrives and 0, in RemoveControl, for one that
  // leaves.
  Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(control), 1);
  if (control->visible_) {
    control->Invalidate();
    if (control->align_ != alNone) Realign();
  }
}

void TWinControl::RemoveControl(TControl* control) {
  auto it = std::find(controls_.begin(), controls_.end(), control);
  if (it == controls_.end()) return;
  // The control leaves even when a handler of the news raises: a parent must not keep a control that
  // is being freed.
  TryFinally([&] { Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(control), 0); },
             [&] { UnlinkControl(control); });
}

// The control must still be in controls_, as the erase below uses the search result untested.
// RemoveControl checks this before it calls.
void TWinControl::UnlinkControl(TControl* control) {
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    // The focus is taken away while the control is still linked here, before its window and parent
    // go.
    if (TCustomForm* form = GetParentForm(this, false)) form->DefocusControl(w, true);
    tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), w), tabList_.end());
    // A parent that lives on destroys the child's window. A parent being destroyed only detaches
    // the widget, so that it is not deleted along with the parent's.
    if (w->host_ && !GetComponentState().Contains(csDestroying))
      w->DestroyHandle();
    else if (w->host_)
      w->host_->Widget()->setParent(nullptr);
  } else if (control->visible_) {
    InvalidateRect(control->GetBoundsRect());
  }
  // Otherwise the capture would keep pointing at a control that may be about to be freed.
  if (GetCaptureControl() == control) SetCaptureControl(nullptr);
  controls_.erase(std::find(controls_.begin(), controls_.end(), control));
  control->SetParentInner(nullptr);
  if (control->align_ != alNone && !GetComponentState().Contains(csDestroying)) Realign();
}

void TWinControl::SetParentInner(TWinControl* parent) { parent_ = parent; }

void TWinControl::Loaded() {
  TControl::Loaded();
  Realign();
}

bool TWinControl::ContainsControl(TControl* control) const {
  // The walk starts at the control itself, so a control contains itself. Null gives false.
  for (TControl* c = control; c; c = c->parent_)
    if (c == this) return true;
  return false;
}

TControl* TWinControl::ControlAtPos(TPoint pos, bool allowDisabled, bool allowWinControls,
                                    bool allLevels) const {
  // Top of the z-order first.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    bool windowed = dynamic_cast<TWinControl*>(c) != nullptr;
    if (windowed && !allowWinControls) continue;
    // A hidden or disabled control does not block the search; one below it at the same position
    // can be found.
    if (!c->visible_ || (!allowDisabled && !c->GetEnabled())) continue;
    if (!c->GetBoundsRect().Contains(pos)) continue;
    if (c->controlStyle_.Contains(csNoDesignVisible) && false) continue;
    if (allLevels) {
      if (auto* w = dynamic_cast<TWinControl*>(c)) {
        // The two client areas are related through screen coordinates. If nothing deeper is hit,
        // the child itself is the answer.
        TPoint inner = w->ScreenToClient(ClientToScreen(pos));
        if (TControl* deeper = w->ControlAtPos(inner, allowDisabled, allowWinControls, true)) return deeper;
      }
    }
    return c;
  }
  return nullptr;
}

void TWinControl::Broadcast(TMessage& message) {
  // The loop runs over a copy, because a handler may add or remove children and so change
  // controls_. The first child to set a nonzero result ends the broadcast; NotifyControls, in
  // contrast, reaches each child.
  for (TControl* c : std::vector<TControl*>(controls_)) {
    c->WindowProc(message);
    if (message.Result != 0) return;
  }
}

void TWinControl::NotifyControls(UINT msg) {
  TMessage m;
  m.Msg = msg;
  for (TControl* c : std::vector<TControl*>(controls_)) {
    m.Result = 0;
    c->WindowProc(m);
  }
}

TWinControl* TWinControl::FindChildControl(const String& name) const {
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c); w && SameText(w->GetName(), name)) return w;
  return nullptr;
}

void TWinControl::GetChildren(const TGetChildProc& proc, TComponent* root) {
  for (TControl* c : controls_)
    if (c->GetOwner() == root) proc(c);
}

void TWinControl::SetChildOrder(TComponent* child, int order) {
  auto* w = dynamic_cast<TWinControl*>(child);
  if (!w || w->parent_ != this) return;
  // The order of a windowed child is its tab order; the z-order stays as it is. Windowless
  // children are ignored.
  w->SetTabOrder(order);
}

void TWinControl::ReadState(TReader* reader) {
  DisableAlign();
  // EnableAlign realigns the children, which may raise.
  TryFinally([&] { TControl::ReadState(reader); }, [&] { EnableAlign(); });
}

void TWinControl::SetChildZOrder(TControl* child, bool topMost) {
  auto it = std::find(controls_.begin(), controls_.end(), child);
  if (it == controls_.end()) return;
  // The end of controls_ is the top of the z-order. Painting and ControlAtPos both go by this
  // list, so it changes together with the widget order.
  controls_.erase(it);
  if (topMost)
    controls_.push_back(child);
  else
    controls_.insert(controls_.begin(), child);
  if (auto* w = dynamic_cast<TWinControl*>(child); w && w->host_) {
    if (topMost)
      RaiseWidget(w->host_->Widget());
    else
      w->host_->Widget()->lower();
  } else {
    child->Invalidate();
  }
}

void TWinControl::SetZOrder(bool topMost) {
  if (parent_) {
    parent_->SetChildZOrder(this, topMost);
  } else if (host_) {
    if (topMost)
      RaiseWidget(host_->Widget());
    else
      host_->Widget()->lower();
  }
}

// ---- Showing ----

bool TWinControl::GetShowing() const { return showing_; }

void TWinControl::UpdateShowing() {
  // A control shows only when it has a window, is visible and its parent shows. At the top level,
  // a parent window or being a form takes the place of the showing parent.
  bool show =
      host_ && visible_ &&
      (parent_ ? parent_->showing_ : parentWindow_ != nullptr || dynamic_cast<TCustomForm*>(this) != nullptr);
  // A form's own showing follows Show/Hide; its window decides.
  if (auto* form = dynamic_cast<TCustomForm*>(this); form && !parent_) show = host_ && visible_;
  SyncWidgetVisibility();
  if (show == showing_) {
    // Even without a change here, a child may have been added or made visible, so the children are
    // still checked.
    for (TControl* c : controls_)
      if (auto* w = dynamic_cast<TWinControl*>(c)) w->UpdateShowing();
    return;
  }
  // Set before the children are visited, because they read parent_->showing_. The notice goes out
  // after the whole subtree is up to date.
  showing_ = show;
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->UpdateShowing();
  Perform(CM_SHOWINGCHANGED);
}

void TWinControl::CMShowingChanged(TMessage&) { SyncWidgetVisibility(); }

void TWinControl::CMVisibleChanged(TMessage& m) {
  if (!visible_ && parent_) {
    if (TCustomForm* form = GetParentForm(this, false)) form->DefocusControl(this, false);
  }
  if (host_ || visible_) {
    // A control made visible under a parent that has a window gets its own only now, if it had
    // none.
    if (visible_ && !host_ && parent_ && parent_->HandleAllocated()) CreateHandle();
    UpdateShowing();
  }
  TControl::CMVisibleChanged(m);
}

void TWinControl::CMEnabledChanged(TMessage&) {
  if (!enabled_ && parent_) {
    if (TCustomForm* form = GetParentForm(this, false)) form->DefocusControl(this, false);
  }
  SyncWidgetEnabled();
  NotifyControls(CM_ENABLEDCHANGED);
  Invalidate();
}

void TWinControl::CMFontChanged(TMessage& m) {
  if (host_) host_->Widget()->setFont(ToQFont(font_.get()));
  NotifyControls(CM_PARENTFONTCHANGED);
  TControl::CMFontChanged(m);
}

void TWinControl::CMColorChanged(TMessage& m) {
  // WMEraseBkgnd fills with this brush, so it has to follow the colour.
  brush_->SetColor(color_);
  NotifyControls(CM_PARENTCOLORCHANGED);
  TControl::CMColorChanged(m);
}

void TWinControl::SyncWidgetBiDiMode() {
  if (host_)
    host_->Widget()->setLayoutDirection(UseRightToLeftAlignment() ? Qt::RightToLeft : Qt::LeftToRight);
}

void TWinControl::CMBiDiModeChanged(TMessage&) {
  SyncWidgetBiDiMode();
  // A scroll bar that changes sides moves the client area: the children follow it.
  SyncWidgetGeometry();
  NotifyControls(CM_PARENTBIDIMODECHANGED);
  Invalidate();
}

void TWinControl::CMSysColorChange(TMessage&) {
  NotifyControls(CM_SYSCOLORCHANGE);
  Invalidate();
}

void TWinControl::CMInvalidate(TMessage&) { Invalidate(); }

void TWinControl::SyncWidgetGeometry() {
  if (!host_) return;
  QWidget* w = host_->Widget();
  if (w->isWindow()) {
    // With equal minimum and maximum sizes Qt would hold the window to its old size, so the fixed
    // size is moved first.
    if (w->minimumSize() == w->maximumSize()) w->setFixedSize(width_, height_);  // a fixed border
    w->setGeometry(left_, top_, width_, height_);
  } else {
    // Left and Top count from the parent's client area, the widget's position from the parent
    // widget's corner. A Left of 10 with a left margin of 2 puts the widget at 12.
    TRect margins = parent_ ? parent_->GetNonClientMargins() : TRect();
    w->setGeometry(left_ + margins.Left, top_ + margins.Top, width_, height_);
  }
  host_->LayoutTopBar();
  for (TControl* c : controls_)
    if (auto* child = dynamic_cast<TWinControl*>(c)) child->SyncWidgetGeometry();
}

void TWinControl::SyncWidgetVisibility() {
  if (!host_) return;
  QWidget* w = host_->Widget();
  if (w->isWindow()) return;  // forms show and hide through Show/Hide
  bool want = visible_;
  // This asks whether the widget would show if its parent did. isVisible would answer false under
  // any hidden parent, and the comparison would be wrong.
  if (w->isVisibleTo(w->parentWidget()) != want) w->setVisible(want);
}

void TWinControl::SyncWidgetEnabled() {
  if (host_) host_->Widget()->setEnabled(enabled_);
}
