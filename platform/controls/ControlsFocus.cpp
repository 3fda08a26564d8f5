// Controls: which windowed control holds the focus, moving it, and the enter and exit notices.
#include <QApplication>
#include <algorithm>

#include "platform/controls/Controls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/private/ControlsQt.h"

// ---- Focus ----

bool TWinControl::CanFocus() const {
  TCustomForm* form = GetParentForm(this);
  if (!form) return false;
  // The walk starts at this control and ends after testing the form, so one hidden or disabled
  // ancestor blocks focus, while anything above the form is not consulted.
  for (const TControl* c = this; c; c = c->parent_) {
    if (!c->visible_ || !c->GetEnabled()) return false;
    if (c == form) break;
  }
  return true;
}

bool TWinControl::Focused() const {
  if (!host_) return false;
  return QApplication::focusWidget() == host_->Widget();
}

bool TWinControl::ContainsFocus() const {
  TWinControl* f = FindControl(::GetFocus());
  return f && ContainsControl(f);
}

void TWinControl::SetFocus() {
  TCustomForm* form = GetParentForm(this);
  if (form)
    form->FocusControl(this);
  else if (parent_)
    parent_->SetFocus();
  else {
    // With neither form nor parent to delegate to, the control takes Qt focus itself, and the host
    // must exist before its widget is used.
    HandleNeeded();
    host_->Widget()->setFocus(Qt::OtherFocusReason);
  }
}

void TWinControl::SetTabStop(bool value) {
  if (tabStop_ == value) return;
  tabStop_ = value;
  // Clearing the tab stop leaves ClickFocus, so the mouse can still focus the widget. Without a
  // host only the flag changes.
  if (host_ && dynamic_cast<TCustomControl*>(this) == nullptr && PaintsItself())
    host_->Widget()->setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
  Perform(CM_TABSTOPCHANGED);
}

// Returns the position among the parent's tab entries, or -1 without a parent or when unlisted.
Integer TWinControl::GetTabOrder() const {
  if (!parent_) return -1;
  auto& list = parent_->tabList_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<Integer>(it - list.begin());
}

void TWinControl::SetTabOrder(Integer value) {
  if (!parent_) return;
  auto& list = parent_->tabList_;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  // The size is taken after the erase. Moving A to 2 in A, B, C leaves two entries, so A is
  // appended, giving B, C, A. Negative values also append.
  if (value < 0 || value >= static_cast<Integer>(list.size()))
    list.push_back(this);
  else
    list.insert(list.begin() + value, this);
}

// Appends depth first, each control ahead of its own descendants, without clearing the caller's
// list.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
  for (TWinControl* c : tabList_) {
    list.push_back(c);
    c->GetTabOrderList(list);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop,
                                          bool checkParent) const {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  Integer count = static_cast<Integer>(list.size());
  Integer start = -1;
  for (Integer i = 0; i < count; ++i)
    if (list[static_cast<size_t>(i)] == current) start = i;
  // An unlisted or null current starts one step outside the range. With three entries, forward
  // starts at 2 and first tries 0; backward starts at 0 and first tries 2.
  if (start < 0) start = goForward ? count - 1 : 0;
  Integer i = start;
  for (Integer n = 0; n < count; ++n) {
    i = goForward ? (i + 1) % count : (i - 1 + count) % count;
    TWinControl* c = list[static_cast<size_t>(i)];
    // Coming back round to current means nothing else qualified, so the result is null.
    if (c == current) break;
    if (!c->CanFocus()) continue;
    if (checkTabStop && !c->tabStop_) continue;
    if (checkParent && c->parent_ != this) continue;
    // A container that takes no focus itself passes it on to its children.
    if (c->controlStyle_.Contains(csAcceptsControls) && !c->tabStop_ && !c->tabList_.empty()) continue;
    return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
  // Ignoring tab stops also restricts the search to direct children.
  TWinControl* next = FindNextControl(current, goForward, checkTabStop, !checkTabStop);
  if (next) next->SetFocus();
}

void TWinControl::WMSetFocus(TWMSetFocus& message) {
  TCustomForm* form = GetParentForm(this);
  // If the form returns false, default handling is skipped.
  if (form && !form->SetFocusedControl(this)) return;
  DefaultHandler(reinterpret_cast<TMessage&>(message));
}

void TWinControl::WMKillFocus(TWMKillFocus& message) { DefaultHandler(reinterpret_cast<TMessage&>(message)); }

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

// OnEnter and OnExit are reached through these messages, not from WMSetFocus or WMKillFocus
// directly.
void TWinControl::CMEnter(TCMEnter&) { DoEnter(); }
void TWinControl::CMExit(TCMExit&) { DoExit(); }
