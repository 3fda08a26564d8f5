// TControl and its windowed, custom-drawn and graphic descendants: the published properties, the
// message handlers that turn window messages into the control's virtual methods and events, parent
// properties, colour, font and text, actions, and the functions over controls. Layout, the window,
// mouse, focus, keys and painting have files of their own.
#include "platform/controls/Controls.h"

#include <algorithm>

#include "platform/controls/ActnList.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Menus.h"
#include "platform/controls/private/ControlsQt.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

// Turns window messages into control methods and events, and keeps the properties a control can
// take over from its parent. A message enters through Perform or WindowProc, passes WndProc, which
// handles dragging, capture and mouse state, then Dispatch, which picks a handler by message
// number, and ends in DefaultHandler if none matches. Property setters store the value first and
// then send a CM_ message, so descendants react by handling messages. Each "Parent" flag marks a
// value as inherited, and setting a different value directly clears it. Painting borrows a device
// context for the length of one Paint call.
TMenuHooks& MenuHooks() {
  static TMenuHooks hooks;
  return hooks;
}

// ---- Shift states ----

TShiftState KeysToShiftState(Word keys) {
  // The MK_ flags of a mouse message have no bit for Alt, so that key is read from the keyboard
  // state. GetKeyState returns a negative number while the key is down, because the high bit of
  // its result is then set.
  TShiftState s;
  if (keys & MK_SHIFT) s << ssShift;
  if (keys & MK_CONTROL) s << ssCtrl;
  if (keys & MK_LBUTTON) s << ssLeft;
  if (keys & MK_RBUTTON) s << ssRight;
  if (keys & MK_MBUTTON) s << ssMiddle;
  if (GetKeyState(VK_MENU) < 0) s << ssAlt;
  return s;
}

// For keyboard messages: Shift and Ctrl are not in the message data and come from GetKeyState,
// while Alt is bit 29 of the key data, the context code that Windows sets while Alt is held.
TShiftState KeyDataToShiftState(Integer keyData) {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s << ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s << ssCtrl;
  if (keyData & 0x20000000) s << ssAlt;
  return s;
}

// Inverse of KeysToShiftState except for Alt: there is no MK_ flag for it, so ssAlt is dropped and
// does not survive a round trip.
Word ShiftStateToKeys(TShiftState shift) {
  Word keys = 0;
  if (shift.Contains(ssShift)) keys |= MK_SHIFT;
  if (shift.Contains(ssCtrl)) keys |= MK_CONTROL;
  if (shift.Contains(ssLeft)) keys |= MK_LBUTTON;
  if (shift.Contains(ssRight)) keys |= MK_RBUTTON;
  if (shift.Contains(ssMiddle)) keys |= MK_MBUTTON;
  return keys;
}

// ---- TSizeConstraints ----

void TSizeConstraints::Published(TPropBuilder<TSizeConstraints>& p) {
  p.Int(u"MaxHeight", &TSizeConstraints::GetMaxHeight, &TSizeConstraints::SetMaxHeight).Default(0);
  p.Int(u"MaxWidth", &TSizeConstraints::GetMaxWidth, &TSizeConstraints::SetMaxWidth).Default(0);
  p.Int(u"MinHeight", &TSizeConstraints::GetMinHeight, &TSizeConstraints::SetMinHeight).Default(0);
  p.Int(u"MinWidth", &TSizeConstraints::GetMinWidth, &TSizeConstraints::SetMinWidth).Default(0);
}

// Zero means no limit, and a negative value becomes zero. Where the two limits would cross, the
// one set last wins and pulls the other along: with a minimum of 100, setting the maximum to 80
// leaves both at 80. The minimum is written to its field directly, so Changed runs once for the
// pair.
void TSizeConstraints::SetMaxHeight(Integer v) {
  if (v < 0) v = 0;
  if (v == maxHeight_) return;
  maxHeight_ = v;
  if (v > 0 && v < minHeight_) minHeight_ = v;
  Changed();
}
void TSizeConstraints::SetMaxWidth(Integer v) {
  if (v < 0) v = 0;
  if (v == maxWidth_) return;
  maxWidth_ = v;
  if (v > 0 && v < minWidth_) minWidth_ = v;
  Changed();
}
// Mirror of SetMaxHeight: a minimum above an existing maximum raises that maximum, so a maximum of
// 80 and a new minimum of 120 give 120 for both. A maximum of zero is no limit and stays zero.
void TSizeConstraints::SetMinHeight(Integer v) {
  if (v < 0) v = 0;
  if (v == minHeight_) return;
  minHeight_ = v;
  if (maxHeight_ > 0 && v > maxHeight_) maxHeight_ = v;
  Changed();
}
void TSizeConstraints::SetMinWidth(Integer v) {
  if (v < 0) v = 0;
  if (v == minWidth_) return;
  minWidth_ = v;
  if (maxWidth_ > 0 && v > maxWidth_) maxWidth_ = v;
  Changed();
}
// Copies the fields without going through the setters, so OnChange fires once after all four are
// in place and never sees a half-copied set. No clamping is needed, since the setters of the
// source have kept its limits in order. A source of another type is left to TPersistent::Assign.
void TSizeConstraints::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TSizeConstraints*>(source)) {
    minHeight_ = s->minHeight_;
    minWidth_ = s->minWidth_;
    maxHeight_ = s->maxHeight_;
    maxWidth_ = s->maxWidth_;
    Changed();
    return;
  }
  TPersistent::Assign(source);
}
TPersistent* TSizeConstraints::GetOwner() const { return control_; }
void TSizeConstraints::Changed() {
  if (OnChange) OnChange(this);
}

// ---- Drag objects ----

TCursor TDragObject::GetDragCursor(bool accepted, Integer, Integer) { return accepted ? crDrag : crNoDrop; }
void TDragObject::Finished(TObject*, Integer, Integer, bool) {}

// Ends a drag for the control that started it. A drop that was not accepted first reports the
// cancellation and then passes a null target to DoEndDrag, which is how the end-of-drag code can
// tell the two outcomes apart; x and y are passed on in both cases.
void TBaseDragControlObject::Finished(TObject* target, Integer x, Integer y, bool accepted) {
  if (!accepted) {
    control_->DragCanceled();
    target = nullptr;
  }
  control_->DoEndDrag(target, x, y);
}

// Over a target that accepts, the cursor is the DragCursor property of the dragged control, not
// the fixed crDrag of the base class.
TCursor TDragControlObject::GetDragCursor(bool accepted, Integer, Integer) {
  return accepted ? GetControl()->GetDragCursor() : static_cast<TCursor>(crNoDrop);
}

// ---- TControl ----

static const TTypeInfo* AlignType() {
  static const TTypeInfo t = TTypeInfo::Enum(
      u"TAlign", {u"alNone", u"alTop", u"alBottom", u"alLeft", u"alRight", u"alClient", u"alCustom"});
  return &t;
}
static const TTypeInfo* AnchorsType() {
  // The set type refers to its element type by address, so the element type must be static too and
  // must be built first.
  static const TTypeInfo e = TTypeInfo::Enum(u"TAnchorKind", {u"akLeft", u"akTop", u"akRight", u"akBottom"});
  static const TTypeInfo t = TTypeInfo::Set(u"TAnchors", &e);
  return &t;
}
static const TTypeInfo* BiDiModeType() {
  static const TTypeInfo t = TTypeInfo::Enum(
      u"TBiDiMode",
      {u"bdLeftToRight", u"bdRightToLeft", u"bdRightToLeftNoAlign", u"bdRightToLeftReadingOnly"});
  return &t;
}
static const TTypeInfo* DragModeType() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TDragMode", {u"dmManual", u"dmAutomatic"});
  return &t;
}
static const TTypeInfo* DragKindType() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TDragKind", {u"dkDrag", u"dkDock"});
  return &t;
}
static const TTypeInfo* CursorType() {
  static const TTypeInfo t = TTypeInfo::Integer(u"TCursor");
  return &t;
}

// Registers the properties under the names used for streaming. A default given here has to agree
// with the value a new control starts with, because a property equal to its default can be left
// out when the control is written.
void TControl::Published(TPropBuilder<TControl>& p) {
  p.Int(u"Left", &TControl::GetLeft, &TControl::SetLeft);
  p.Int(u"Top", &TControl::GetTop, &TControl::SetTop);
  p.Int(u"Width", &TControl::GetWidth, &TControl::SetWidth);
  p.Int(u"Height", &TControl::GetHeight, &TControl::SetHeight);
  // The client size follows from Width and Height, so it can be read and set by name but is not
  // stored a second time.
  p.Int(u"ClientWidth", &TControl::GetClientWidth, &TControl::SetClientWidth).Stored(false);
  p.Int(u"ClientHeight", &TControl::GetClientHeight, &TControl::SetClientHeight).Stored(false);
  p.Enum(u"Align", AlignType(), &TControl::GetAlign, &TControl::SetAlign).Default(alNone);
  p.Set(u"Anchors", AnchorsType(), &TControl::GetAnchors, &TControl::SetAnchors)
      .Default(TAnchors{akLeft, akTop});
  p.Object(u"Constraints", &TControl::GetConstraints, &TControl::SetConstraints);
  p.Bool(u"AutoSize", &TControl::GetAutoSize, &TControl::SetAutoSize).Default(false);
  p.Bool(u"Visible", &TControl::GetVisible, &TControl::SetVisible).Default(true);
  p.Bool(u"Enabled", &TControl::GetEnabled, &TControl::SetEnabled).Default(true);
  p.IntIdent(u"Color", TypeInfoColor(), &TControl::GetColor, &TControl::SetColor)
      .NoDefault()
      .Stored(&TControl::IsColorStored);
  p.Bool(u"ParentColor", &TControl::GetParentColor, &TControl::SetParentColor).Default(false);
  p.Object(u"Font", &TControl::GetFont, &TControl::SetFont).Stored(&TControl::IsFontStored);
  p.Bool(u"ParentFont", &TControl::GetParentFont, &TControl::SetParentFont).Default(true);
  p.Object(u"PopupMenu", &TControl::GetPopupMenu, &TControl::SetPopupMenu);
  p.Object(u"Action", &TControl::GetAction, &TControl::SetAction);
  p.Str(u"Caption", &TControl::GetCaption, &TControl::SetCaption);
  p.Str(u"Text", &TControl::GetText, &TControl::SetText).Stored(false);
  p.Str(u"Hint", &TControl::GetHint, &TControl::SetHint);
  // ShowHint is stored only when it is the control's own value; one taken from the parent would
  // otherwise be fixed in the stream and stop following the parent.
  p.Bool(u"ShowHint", &TControl::GetShowHint, &TControl::SetShowHint)
      .Stored(std::function<bool(const TObject*)>(
          [](const TObject* o) { return !static_cast<const TControl*>(o)->GetParentShowHint(); }));
  p.Bool(u"ParentShowHint", &TControl::GetParentShowHint, &TControl::SetParentShowHint).Default(true);
  p.IntIdent(u"Cursor", CursorType(), &TControl::GetCursor, &TControl::SetCursor).Default(crDefault);
  p.Enum(u"BiDiMode", BiDiModeType(), &TControl::GetBiDiMode, &TControl::SetBiDiMode).Default(bdLeftToRight);
  p.Bool(u"ParentBiDiMode", &TControl::GetParentBiDiMode, &TControl::SetParentBiDiMode).Default(true);
  p.IntIdent(u"DragCursor", CursorType(), &TControl::GetDragCursor, &TControl::SetDragCursor).Default(crDrag);
  p.Enum(u"DragMode", DragModeType(), &TControl::GetDragMode, &TControl::SetDragMode).Default(dmManual);
  p.Enum(u"DragKind", DragKindType(), &TControl::GetDragKind, &TControl::SetDragKind).Default(dkDrag);
  p.Event(u"OnClick", &TControl::OnClick);
  p.Event(u"OnDblClick", &TControl::OnDblClick);
  p.Event(u"OnMouseDown", &TControl::OnMouseDown, u"TMouseEvent");
  p.Event(u"OnMouseMove", &TControl::OnMouseMove, u"TMouseMoveEvent");
  p.Event(u"OnMouseUp", &TControl::OnMouseUp, u"TMouseEvent");
  p.Event(u"OnMouseWheel", &TControl::OnMouseWheel, u"TMouseWheelEvent");
  p.Event(u"OnMouseWheelDown", &TControl::OnMouseWheelDown, u"TMouseWheelUpDownEvent");
  p.Event(u"OnMouseWheelUp", &TControl::OnMouseWheelUp, u"TMouseWheelUpDownEvent");
  p.Event(u"OnMouseEnter", &TControl::OnMouseEnter);
  p.Event(u"OnMouseLeave", &TControl::OnMouseLeave);
  p.Event(u"OnResize", &TControl::OnResize);
  p.Event(u"OnCanResize", &TControl::OnCanResize, u"TCanResizeEvent");
  p.Event(u"OnConstrainedResize", &TControl::OnConstrainedResize, u"TConstrainedResizeEvent");
  p.Event(u"OnContextPopup", &TControl::OnContextPopup, u"TContextPopupEvent");
  p.Event(u"OnDragOver", &TControl::OnDragOver, u"TDragOverEvent");
  p.Event(u"OnDragDrop", &TControl::OnDragDrop, u"TDragDropEvent");
  p.Event(u"OnStartDrag", &TControl::OnStartDrag, u"TStartDragEvent");
  p.Event(u"OnEndDrag", &TControl::OnEndDrag, u"TEndDragEvent");
}

// WindowProc is a replaceable entry point that starts out bound to WndProc. The font and the
// constraints are owned by the control and report changes through OnChange, so editing a part of
// either one in place still reaches FontChanged or ConstraintsChanged.
TControl::TControl(TComponent* owner) : TComponent(owner) {
  WindowProc = TWndMethod(this, &TControl::WndProc);
  font_ = std::make_unique<TFont>();
  font_->OnChange = TNotifyEvent(this, &TControl::FontChanged);
  constraints_ = std::make_unique<TSizeConstraints>(this);
  constraints_->OnChange = TNotifyEvent(this, &TControl::ConstraintsChanged);
}

// The action link goes before the control leaves its parent. RemoveControl is run through
// RunReportingFailure because an exception that escapes a destructor ends the program. For a
// windowed control parent_ may already be cleared by ~TWinControl, hence the test.
TControl::~TControl() {
  Destroying();
  ForgetControl(this);
  actionLink_.reset();
  if (parent_) RunReportingFailure(this, [this] { parent_->RemoveControl(this); });
}

void TControl::Loaded() {
  TComponent::Loaded();
  // The reader clears csLoading after every Loaded has run; the control is complete here already.
  SetLoading(false);
  // While a control is being read its parent flags may be set before the parent's own values are
  // known, so colour and font are fetched again here. Both messages go out with WParam 0, which
  // tells the handlers to read the value from parent_.
  if (parent_) {
    if (parentColor_) Perform(CM_PARENTCOLORCHANGED);
    if (parentFont_) Perform(CM_PARENTFONTCHANGED);
    UpdateAnchorRules();
  }
}

// Clears the pointers to a menu or action that is being freed elsewhere; SetPopupMenu and
// SetAction ask for this notice with FreeNotification. The pointers are only compared here, not
// followed. The action link is dropped with its action, as it would otherwise outlive it.
void TControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == reinterpret_cast<TComponent*>(popupMenu_)) popupMenu_ = nullptr;
  if (reinterpret_cast<TObject*>(component) == reinterpret_cast<TObject*>(action_)) {
    action_ = nullptr;
    actionLink_.reset();
  }
}

// ---- Messages ----

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  TMessage m;
  m.Msg = msg;
  m.WParam = wParam;
  m.LParam = lParam;
  m.Result = 0;
  if (WindowProc)
    WindowProc(m);
  else
    WndProc(m);
  return m.Result;
}

// Keeps the mouse state up to date before any handler runs, then hands the message on. Nothing is
// swallowed here: each message goes on to Dispatch.
void TControl::WndProc(TMessage& message) {
  if (message.Msg >= WM_MOUSEFIRST && message.Msg <= WM_MOUSELAST) {
    switch (message.Msg) {
      case WM_MOUSEMOVE:
        // The coordinates are packed into LParam relative to the control and can be negative while
        // the mouse is captured, hence the signed GET_X_LPARAM and GET_Y_LPARAM. They are
        // converted to screen coordinates, which do not depend on the control.
        NoteMouseMove(this,
                      ClientToScreen(TPoint(GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam))));
        break;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        if (dragMode_ == dmAutomatic && dragKind_ == dkDrag) {
          BeginDrag(false);
          controlState_ << csLButtonDown;
          // The press still reaches the control: its handlers see the click that starts the drag.
        } else {
          controlState_ << csLButtonDown;
        }
        break;
      case WM_LBUTTONUP:
        controlState_ >> csLButtonDown;
        break;
    }
  }
  Dispatch(message);
}

// The casts view the same message as a typed record, so a Result written by a handler is the one
// Perform returns. This needs the typed records to have the layout of TMessage. Messages without a
// case, such as CM_TEXTCHANGED and CM_CURSORCHANGED, go to DefaultHandler, which ignores them at
// this level.
void TControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
      WMLButtonDown(reinterpret_cast<TWMMouse&>(m));
      return;
    case WM_LBUTTONDBLCLK:
      WMLButtonDblClk(reinterpret_cast<TWMMouse&>(m));
      return;
    case WM_LBUTTONUP:
      WMLButtonUp(reinterpret_cast<TWMMouse&>(m));
      return;
    case WM_RBUTTONDOWN:
      WMRButtonDown(reinterpret_cast<TWMMouse&>(m));
      return;
    case WM_RBUTTONDBLCLK:
      WMRButtonDblClk(reinterpret_cast<TWMMouse&>(m));
      return;
    case WM_RBUTTONUP:
      WMRButtonUp(reinterpret_cast<TWMMouse&>(m));
      return;
    case WM_MBUTTONDOWN:
      WMMButtonDown(reinterpret_cast<TWMMouse&>(m));
      return;
    case WM_MBUTTONDBLCLK:
      WMMButtonDblClk(reinterpret_cast<TWMMouse&>(m));
      return;
    case WM_MBUTTONUP:
      WMMButtonUp(reinterpret_cast<TWMMouse&>(m));
      return;
    case WM_MOUSEMOVE:
      WMMouseMove(reinterpret_cast<TWMMouse&>(m));
      return;
    case WM_MOUSEWHEEL:
      WMMouseWheel(reinterpret_cast<TWMMouseWheel&>(m));
      return;
    case WM_CONTEXTMENU:
      WMContextMenu(reinterpret_cast<TWMContextMenu&>(m));
      return;
    case WM_CANCELMODE:
      WMCancelMode(reinterpret_cast<TWMCancelMode&>(m));
      return;
    case CM_MOUSEWHEEL:
      CMMouseWheel(reinterpret_cast<TCMMouseWheel&>(m));
      return;
    case CM_MOUSEENTER:
      CMMouseEnter(reinterpret_cast<TCMMouseEnter&>(m));
      return;
    case CM_MOUSELEAVE:
      CMMouseLeave(reinterpret_cast<TCMMouseLeave&>(m));
      return;
    case CM_ENABLEDCHANGED:
      CMEnabledChanged(m);
      return;
    case CM_FONTCHANGED:
      CMFontChanged(m);
      return;
    case CM_COLORCHANGED:
      CMColorChanged(m);
      return;
    case CM_PARENTFONTCHANGED:
      CMParentFontChanged(m);
      return;
    case CM_PARENTCOLORCHANGED:
      CMParentColorChanged(m);
      return;
    case CM_PARENTSHOWHINTCHANGED:
      CMParentShowHintChanged(m);
      return;
    case CM_PARENTBIDIMODECHANGED:
      CMParentBiDiModeChanged(m);
      return;
    case CM_VISIBLECHANGED:
      CMVisibleChanged(m);
      return;
    case CM_HINTSHOW:
      CMHintShow(reinterpret_cast<TCMHintShow&>(m));
      return;
    case CM_DRAG:
      CMDrag(reinterpret_cast<TCMDrag&>(m));
      return;
    case WM_SETTEXT:
      WMSetText(reinterpret_cast<TWMSetText&>(m));
      return;
    case WM_GETTEXT:
      WMGetText(reinterpret_cast<TWMGetText&>(m));
      return;
    case WM_GETTEXTLENGTH:
      WMGetTextLength(reinterpret_cast<TWMNoParams&>(m));
      return;
    default:
      DefaultHandler(m);
  }
}

// End of the line for a control without a window: the text messages work on GetTextValue and
// SetTextValue, and other messages leave Result as it was.
void TControl::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    case WM_GETTEXT: {
      auto& g = reinterpret_cast<TWMGetText&>(m);
      String t = GetTextValue();
      // Without this test a TextMax of 0 would make TextMax - 1 wrap round to a huge count, and
      // there would be no room for the closing zero.
      if (!g.Text || g.TextMax == 0) {
        g.Result = 0;
        return;
      }
      // TextMax counts the closing zero, while Result does not. "Hello" with a TextMax of 4 copies
      // "Hel" plus the zero and returns 3; with 6 or more it copies the whole text and returns 5.
      size_t n = std::min<size_t>(t.size(), g.TextMax - 1);
      std::copy_n(t.data(), n, g.Text);
      g.Text[n] = 0;
      g.Result = static_cast<LRESULT>(n);
      return;
    }
    case WM_GETTEXTLENGTH:
      m.Result = static_cast<LRESULT>(GetTextValue().size());
      return;
    case WM_SETTEXT: {
      auto& s = reinterpret_cast<TWMSetText&>(m);
      // A null pointer sets an empty text. Otherwise the text is read up to its first zero
      // character.
      SetTextValue(s.Text ? String(s.Text) : String());
      s.Result = 1;
      return;
    }
    default:
      break;
  }
}

void TControl::WMSetText(TWMSetText& message) { DefaultHandler(reinterpret_cast<TMessage&>(message)); }
void TControl::WMGetText(TWMGetText& message) { DefaultHandler(reinterpret_cast<TMessage&>(message)); }
void TControl::WMGetTextLength(TWMNoParams& message) { DefaultHandler(reinterpret_cast<TMessage&>(message)); }

// ---- Parent ----

void TControl::SetParent(TWinControl* parent) {
  if (parent_ == parent) return;
  if (parent == this) throw EInvalidOperation(u"A control cannot have itself as its parent");
  if (parent_) parent_->RemoveControl(this);
  if (parent) parent->InsertControl(this);
}

TComponent* TControl::GetParentComponent() const { return parent_; }
// A component that is not a windowed control, or null, is ignored and leaves the present parent in
// place; use SetParent(nullptr) to detach.
void TControl::SetParentComponent(TComponent* value) {
  if (auto* w = dynamic_cast<TWinControl*>(value)) SetParent(w);
}

// ---- Visibility ----

void TControl::SetVisible(bool value) {
  if (visible_ == value) return;
  VisibleChanging();
  visible_ = value;
  Perform(CM_VISIBLECHANGED, value ? 1 : 0);
  RequestAlign();
}

void TControl::Show() {
  // Hidden parents are shown too, as far as the form.
  if (parent_ && !parent_->GetVisible() && !dynamic_cast<TCustomForm*>(parent_)) parent_->Show();
  SetVisible(true);
}
void TControl::Hide() { SetVisible(false); }

// Being visible is not enough: a chain of showing parents is needed, so at this level a control
// without a parent is not showing, whatever its Visible property says.
bool TControl::GetShowing() const { return visible_ && parent_ && parent_->GetShowing(); }

void TControl::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  Perform(CM_ENABLEDCHANGED);
}

// The Enabled property tells only about the control itself; this walks up the parents, and one
// disabled ancestor makes the result false.
bool TControl::IsEnabled() const {
  for (const TControl* c = this; c; c = c->parent_)
    if (!c->GetEnabled()) return false;
  return true;
}

void TControl::BringToFront() { SetZOrder(true); }
void TControl::SendToBack() { SetZOrder(false); }
void TControl::SetZOrder(bool topMost) {
  if (parent_) parent_->SetChildZOrder(this, topMost);
}

// The parent repaints the area under the control. That serves both directions: a control just
// hidden cannot paint over itself, and what lies behind it has to be drawn again.
void TControl::CMVisibleChanged(TMessage&) {
  if (parent_) parent_->InvalidateRect(GetBoundsRect());
}

void TControl::CMEnabledChanged(TMessage&) { Invalidate(); }

// ---- Colour, font, hint, bidi ----

void TControl::SetColor(TColor value) {
  // Setting the colour it already has still detaches the control from its parent's colour, but
  // sends no message as nothing looks different.
  if (color_ == value) {
    parentColor_ = false;
    return;
  }
  color_ = value;
  parentColor_ = false;
  Perform(CM_COLORCHANGED);
}

// Turning the flag on fetches the parent's colour at once if there is a parent; otherwise only the
// flag is kept. Turning it off leaves the present colour as it is.
void TControl::SetParentColor(bool value) {
  if (parentColor_ == value) return;
  parentColor_ = value;
  if (value && parent_) Perform(CM_PARENTCOLORCHANGED);
}

void TControl::CMColorChanged(TMessage&) { Invalidate(); }

void TControl::CMParentColorChanged(TMessage& m) {
  if (!parentColor_) return;
  // A sender can pass the colour itself in LParam by setting WParam to a nonzero value; with
  // WParam 0 it is read from the parent, and without a parent the colour stays as it is.
  TColor c = m.WParam != 0 ? static_cast<TColor>(m.LParam) : (parent_ ? parent_->color_ : color_);
  SetColor(c);
  // SetColor has just cleared the flag, as it does for a direct change, so it is set again. During
  // CM_COLORCHANGED the handlers therefore still see it as false.
  parentColor_ = true;
}

// Assigns into the control's own font object and does not replace it, so the OnChange connection
// and pointers from GetFont stay good. The caller keeps its font.
void TControl::SetFont(TFont* value) { font_->Assign(value); }

// A change to the font, even of one attribute in place, makes it the control's own, so it no
// longer follows the parent. scalingFont_ marks the changes that the control makes itself and that
// must not break this link.
void TControl::FontChanged(TObject*) {
  if (!scalingFont_) parentFont_ = false;
  Perform(CM_FONTCHANGED);
}

void TControl::SetParentFont(bool value) {
  if (parentFont_ == value) return;
  parentFont_ = value;
  if (value && parent_) Perform(CM_PARENTFONTCHANGED);
}

// The size is adjusted before the repaint, since an auto-sized control may need other bounds for
// the new font.
void TControl::CMFontChanged(TMessage&) {
  if (autoSize_) AdjustSize();
  Invalidate();
}

void TControl::CMParentFontChanged(TMessage& m) {
  if (!parentFont_) return;
  // As with the colour, a nonzero WParam means that LParam carries the value, here a TFont pointer
  // that is only read during the call. With neither a passed font nor a parent there is nothing to
  // copy and the font stays.
  TFont* source =
      m.WParam != 0 ? reinterpret_cast<TFont*>(m.LParam) : (parent_ ? parent_->font_.get() : nullptr);
  if (!source) return;
  scalingFont_ = true;
  {
    // The guard clears scalingFont_ even if Assign throws; left set, it would make later direct
    // font changes keep ParentFont on.
    auto restore = MakeScopeExit([&] { scalingFont_ = false; });
    font_->Assign(source);
  }
  parentFont_ = true;
}

void TControl::SetShowHint(bool value) {
  // As in SetColor, choosing the value already in force still makes it the control's own, without
  // a message.
  if (showHint_ == value) {
    parentShowHint_ = false;
    return;
  }
  showHint_ = value;
  parentShowHint_ = false;
  Perform(CM_SHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool value) {
  if (parentShowHint_ == value) return;
  parentShowHint_ = value;
  if (value && parent_) Perform(CM_PARENTSHOWHINTCHANGED);
}

void TControl::CMParentShowHintChanged(TMessage&) {
  if (!parentShowHint_ || !parent_) return;
  SetShowHint(parent_->showHint_);
  // SetShowHint clears the flag because it cannot tell an inherited value from a direct one, so it
  // is restored here; without this the control would follow its parent only once.
  parentShowHint_ = true;
}

void TControl::SetCursor(TCursor value) {
  if (cursor_ == value) return;
  cursor_ = value;
  Perform(CM_CURSORCHANGED);
}

// Mirrors an alignment for right-to-left text: left and right change places and a centred
// alignment stays as it is. Calling it twice gives back the original value.
void ChangeBiDiModeAlignment(TAlignment& alignment) {
  if (alignment == taLeftJustify)
    alignment = taRightJustify;
  else if (alignment == taRightJustify)
    alignment = taLeftJustify;
}

void TControl::SetBiDiMode(TBiDiMode value) {
  if (biDiMode_ == value) return;
  biDiMode_ = value;
  parentBiDiMode_ = false;
  Perform(CM_BIDIMODECHANGED);
}

void TControl::SetParentBiDiMode(bool value) {
  if (parentBiDiMode_ == value) return;
  parentBiDiMode_ = value;
  if (value && parent_) Perform(CM_PARENTBIDIMODECHANGED);
}

void TControl::CMParentBiDiModeChanged(TMessage&) {
  if (!parentBiDiMode_ || !parent_) return;
  SetBiDiMode(parent_->GetBiDiMode());
  // Restored for the same reason as in CMParentShowHintChanged: SetBiDiMode clears it when the
  // mode changes.
  parentBiDiMode_ = true;
}

void TControl::SetPopupMenu(TPopupMenu* value) {
  if (popupMenu_ == value) return;
  popupMenu_ = value;
  // The menu may belong to another owner and be freed first; the notice lets Notification clear
  // popupMenu_ in time.
  if (value) FreeNotification(reinterpret_cast<TComponent*>(value));
}

// ---- Text ----

String TControl::GetText() const {
  auto* self = const_cast<TControl*>(this);
  Integer len = static_cast<Integer>(self->Perform(WM_GETTEXTLENGTH));
  if (len <= 0) return String();
  // One place more than the length is needed for the closing zero that WM_GETTEXT writes. For
  // "Save" the length is 4, the buffer and TextMax are 5, the result is 4, and the resize cuts the
  // zero off again.
  String buffer(static_cast<size_t>(len) + 1, u'\0');
  auto n = self->Perform(WM_GETTEXT, static_cast<WPARAM>(len) + 1, reinterpret_cast<LPARAM>(buffer.data()));
  // The count from WM_GETTEXT decides, not the length asked for before, as a handler may copy
  // less; a negative result gives an empty text.
  buffer.resize(static_cast<size_t>(std::max<LRESULT>(0, n)));
  return buffer;
}

void TControl::SetText(const String& value) {
  // An unchanged text sends nothing, so CM_TEXTCHANGED means a real difference. It follows
  // WM_SETTEXT so that its handlers already read the new text.
  if (GetText() == value) return;
  Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()));
  Perform(CM_TEXTCHANGED);
}

Integer TControl::GetTextLen() const {
  return static_cast<Integer>(const_cast<TControl*>(this)->Perform(WM_GETTEXTLENGTH));
}

// ---- Hints ----

void TControl::CMHintShow(TCMHintShow&) {}

// ---- Actions ----

bool TControl::ExecuteAction(TBasicAction*) { return false; }
bool TControl::UpdateAction(TBasicAction*) { return false; }

void TControl::SetAction(TBasicAction* action) {
  if (action_ == action) return;
  // The old link goes first, while action_ still names the action it was made for. A null action
  // stops after that, leaving the control with neither.
  actionLink_.reset();
  action_ = action;
  if (!action) return;
  FreeNotification(reinterpret_cast<TComponent*>(action));
  // The link is made by a hook, so this code does not depend on the action classes; the control
  // owns what the hook returns. Without a hook there is no link, but ActionChange still runs. Its
  // second argument is true while the control is being loaded.
  if (MenuHooks().CreateActionLink) actionLink_.reset(MenuHooks().CreateActionLink(this, action));
  ActionChange(reinterpret_cast<TObject*>(action), GetComponentState().Contains(csLoading));
}

void TControl::ActionChange(TObject*, bool) {}
void TControl::InitiateAction() {}

// ---- TWinControl ----

static const TTypeInfo* BevelCutType() {
  static const TTypeInfo t =
      TTypeInfo::Enum(u"TBevelCut", {u"bvNone", u"bvLowered", u"bvRaised", u"bvSpace"});
  return &t;
}
static const TTypeInfo* BevelKindType() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TBevelKind", {u"bkNone", u"bkTile", u"bkSoft", u"bkFlat"});
  return &t;
}
static const TTypeInfo* BevelEdgesType() {
  static const TTypeInfo e = TTypeInfo::Enum(u"TBevelEdge", {u"beLeft", u"beTop", u"beRight", u"beBottom"});
  static const TTypeInfo t = TTypeInfo::Set(u"TBevelEdges", &e);
  return &t;
}
static const TTypeInfo* ImeModeType() {
  static const TTypeInfo t = TTypeInfo::Enum(
      u"TImeMode", {u"imDisable", u"imClose", u"imOpen", u"imDontCare", u"imSAlpha", u"imAlpha", u"imHira",
                    u"imSKata", u"imKata", u"imChinese", u"imSHanguel", u"imHanguel"});
  return &t;
}

// Adds the properties that need a window, such as tab order, bevels and keyboard events. Ctl3D is
// stored only when it does not come from the parent, by the same rule as ShowHint.
void TWinControl::Published(TPropBuilder<TWinControl>& p) {
  p.Bool(u"TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(false);
  p.Int(u"TabOrder", &TWinControl::GetTabOrder, &TWinControl::SetTabOrder).Default(-1);
  p.Bool(u"DoubleBuffered", &TWinControl::GetDoubleBuffered, &TWinControl::SetDoubleBuffered).Default(false);
  p.Bool(u"Ctl3D", &TWinControl::GetCtl3D, &TWinControl::SetCtl3D)
      .Stored(std::function<bool(const TObject*)>(
          [](const TObject* o) { return !static_cast<const TWinControl*>(o)->GetParentCtl3D(); }));
  p.Bool(u"ParentCtl3D", &TWinControl::GetParentCtl3D, &TWinControl::SetParentCtl3D).Default(true);
  p.Int(u"BorderWidth", &TWinControl::GetBorderWidth, &TWinControl::SetBorderWidth).Default(0);
  p.Enum(u"BevelInner", BevelCutType(), &TWinControl::GetBevelInner, &TWinControl::SetBevelInner)
      .Default(bvRaised);
  p.Enum(u"BevelOuter", BevelCutType(), &TWinControl::GetBevelOuter, &TWinControl::SetBevelOuter)
      .Default(bvLowered);
  p.Enum(u"BevelKind", BevelKindType(), &TWinControl::GetBevelKind, &TWinControl::SetBevelKind)
      .Default(bkNone);
  p.Int(u"BevelWidth", &TWinControl::GetBevelWidth, &TWinControl::SetBevelWidth).Default(1);
  p.Set(u"BevelEdges", BevelEdgesType(), &TWinControl::GetBevelEdges, &TWinControl::SetBevelEdges)
      .Default(TBevelEdges{beLeft, beTop, beRight, beBottom});
  p.Enum(u"ImeMode", ImeModeType(), &TWinControl::GetImeMode, &TWinControl::SetImeMode).Default(imDontCare);
  p.Str(u"ImeName", &TWinControl::GetImeName, &TWinControl::SetImeName);
  p.Event(u"OnEnter", &TWinControl::OnEnter);
  p.Event(u"OnExit", &TWinControl::OnExit);
  p.Event(u"OnKeyDown", &TWinControl::OnKeyDown, u"TKeyEvent");
  p.Event(u"OnKeyPress", &TWinControl::OnKeyPress, u"TKeyPressEvent");
  p.Event(u"OnKeyUp", &TWinControl::OnKeyUp, u"TKeyEvent");
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {
  brush_ = std::make_unique<TBrush>();
  brush_->SetColor(color_);
}

// Only remembers the foreign window that is to be the parent; no window is created here.
TWinControl::TWinControl(TComponent* owner, HWND parentWindow) : TWinControl(owner) {
  parentWindow_ = parentWindow;
}

// The order matters: focus is given up while the parent chain still leads to the form, then the
// children leave, then the window goes, and last the control leaves its own parent. A form is not
// asked to take the focus from itself.
TWinControl::~TWinControl() {
  Destroying();
  if (TCustomForm* form = GetParentForm(this, false); form && form != this) form->DefocusControl(this, true);
  // A control freed while it has the focus must not stay the screen's active control.
  if (Screen && Screen->activeControl_ == this) Screen->activeControl_ = nullptr;
  // Children that belong to other owners lose their parent; those owned here are freed by the owner.
  while (!controls_.empty()) {
    TControl* child = controls_.back();
    // RemoveControl shortens controls_, which is what ends the loop, so no iterator is held across
    // the call. Taking the last child first avoids moving the others.
    RunReportingFailure(this, [&] { RemoveControl(child); });
  }
  if (host_) DestroyWindowHandle();
  if (parent_) RunReportingFailure(this, [this] { parent_->RemoveControl(this); });
}

namespace {
bool IsMouseMessage(UINT msg) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_MOUSEMOVE:
      return true;
    default:
      return false;
  }
}
}  // namespace

void TWinControl::Dispatch(TMessage& m) {
  // A control over a Qt widget lets the widget have the mouse too (the press that places the caret,
  // checks a box or opens a list), as the class library's handlers call the default first.
  if (!PaintsItself() && IsMouseMessage(m.Msg)) DefaultHandler(m);
  switch (m.Msg) {
    case WM_PAINT:
      WMPaint(reinterpret_cast<TWMPaint&>(m));
      return;
    case WM_ERASEBKGND:
      WMEraseBkgnd(reinterpret_cast<TWMEraseBkgnd&>(m));
      return;
    case WM_NCCALCSIZE:
      WMNCCalcSize(reinterpret_cast<TWMNCCalcSize&>(m));
      return;
    case WM_NCPAINT:
      WMNCPaint(reinterpret_cast<TWMNCPaint&>(m));
      return;
    case WM_NCHITTEST:
      WMNCHitTest(reinterpret_cast<TWMNCHitTest&>(m));
      return;
    case WM_SIZE:
      WMSize(reinterpret_cast<TWMSize&>(m));
      return;
    case WM_MOVE:
      WMMove(reinterpret_cast<TWMMove&>(m));
      return;
    case WM_SETFOCUS:
      WMSetFocus(reinterpret_cast<TWMSetFocus&>(m));
      return;
    case WM_KILLFOCUS:
      WMKillFocus(reinterpret_cast<TWMKillFocus&>(m));
      return;
    case WM_KEYDOWN:
      WMKeyDown(reinterpret_cast<TWMKey&>(m));
      return;
    case WM_SYSKEYDOWN:
      WMSysKeyDown(reinterpret_cast<TWMKey&>(m));
      return;
    case WM_KEYUP:
      WMKeyUp(reinterpret_cast<TWMKey&>(m));
      return;
    case WM_SYSKEYUP:
      WMSysKeyUp(reinterpret_cast<TWMKey&>(m));
      return;
    case WM_CHAR:
      WMChar(reinterpret_cast<TWMKey&>(m));
      return;
    case WM_GETDLGCODE:
      WMGetDlgCode(reinterpret_cast<TWMGetDlgCode&>(m));
      return;
    case WM_SETCURSOR:
      WMSetCursor(reinterpret_cast<TWMSetCursor&>(m));
      return;
    case WM_CONTEXTMENU:
      WMContextMenu(reinterpret_cast<TWMContextMenu&>(m));
      return;
    case WM_COMMAND:
      WMCommand(reinterpret_cast<TWMCommand&>(m));
      return;
    case CM_ENTER:
      CMEnter(reinterpret_cast<TCMEnter&>(m));
      return;
    case CM_EXIT:
      CMExit(reinterpret_cast<TCMExit&>(m));
      return;
    case CM_ENABLEDCHANGED:
      CMEnabledChanged(m);
      return;
    case CM_SHOWINGCHANGED:
      CMShowingChanged(m);
      return;
    case CM_VISIBLECHANGED:
      CMVisibleChanged(m);
      return;
    case CM_FONTCHANGED:
      CMFontChanged(m);
      return;
    case CM_COLORCHANGED:
      CMColorChanged(m);
      return;
    case CM_CTL3DCHANGED:
      CMCtl3DChanged(m);
      return;
    case CM_PARENTCTL3DCHANGED:
      CMParentCtl3DChanged(m);
      return;
    case CM_RECREATEWND:
      CMRecreateWnd(m);
      return;
    case CM_CHILDKEY:
      CMChildKey(reinterpret_cast<TCMChildKey&>(m));
      return;
    case CM_DIALOGKEY:
      CMDialogKey(reinterpret_cast<TCMDialogKey&>(m));
      return;
    case CM_DIALOGCHAR:
      CMDialogChar(reinterpret_cast<TCMDialogChar&>(m));
      return;
    case CM_INVALIDATE:
      CMInvalidate(m);
      return;
    case CM_BIDIMODECHANGED:
      CMBiDiModeChanged(m);
      return;
    case CM_SYSCOLORCHANGE:
      CMSysColorChange(m);
      return;
    case CM_FOCUSCHANGED:
      // Walks a copy of the list, because a handler may add or remove children and that would
      // invalidate iterators into controls_. The children share one message record, so each sees
      // the Result left by the one before.
      for (TControl* c : std::vector<TControl*>(controls_)) c->WindowProc(m);
      return;
    // The children are told that the parent's value changed; those with ParentShowHint set then
    // fetch it, and each windowed child whose value changes passes it on in the same way.
    case CM_SHOWHINTCHANGED:
      NotifyControls(CM_PARENTSHOWHINTCHANGED);
      return;
    default:
      TControl::Dispatch(m);
  }
}

void TWinControl::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_MOUSEMOVE:
      // A true result means the message has been dealt with on behalf of a child without a window
      // of its own, so this control must not handle it as well.
      if (IsControlMouseMsg(reinterpret_cast<TWMMouse&>(message))) return;
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      // Keys are dropped while this control is being dragged, so they neither raise key events nor
      // reach a wrapped widget.
      if (Dragging()) return;
      break;
    case WM_CANCELMODE: {
      TControl* capture = GetCaptureControl();
      // A child without a window gets no WM_CANCELMODE from the system, so the parent passes it on
      // to the direct child that holds the mouse capture. The control then handles the message for
      // itself too.
      if (capture && capture != this && capture->parent_ == this) capture->Perform(WM_CANCELMODE);
      break;
    }
    default:
      break;
  }
  TControl::WndProc(message);
}

void TWinControl::DefaultHandler(TMessage& message) {
  // A hosted widget gets the first say; what it does not take falls through to the defaults below.
  // host_ is null while there is no window, so text messages still work then, through TControl.
  if (host_ && host_->PassToWidget(message)) return;
  switch (message.Msg) {
    case WM_CHAR:
      // A character from code reaches a wrapped widget (an edit) as typing; our own controls draw
      // themselves and have nothing to type into.
      if (host_ && !PaintsItself() && message.WParam >= 32)
        host_->TypeCharIntoWidget(static_cast<Char>(message.WParam));
      return;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case WM_SETTEXT:
      TControl::DefaultHandler(message);
      return;
    case WM_NCHITTEST:
      message.Result = HTCLIENT;
      return;
    case WM_CONTEXTMENU:
      // A context menu request that nobody handled climbs to the parent, which may offer its own
      // menu, and the parent's answer becomes the result. At the top it simply ends.
      if (parent_) message.Result = parent_->Perform(message.Msg, message.WParam, message.LParam);
      return;
    default:
      return;
  }
}

// ---- TCustomControl ----

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {
  canvas_ = std::make_unique<TCanvas>();
}

// Owned components are freed here, while the canvas and the windowed part still exist; the canvas
// is destroyed only after this body and the base class after that.
TCustomControl::~TCustomControl() {
  Destroying();
  DestroyComponents();
}

void TCustomControl::Paint() {}

// Lends the device context to the canvas for one Paint call. The font and brush are assigned each
// time, so changes a previous Paint made to them do not carry over.
void TCustomControl::PaintWindow(HDC dc) {
  canvas_->Lock();
  canvas_->SetHandle(dc);
  canvas_->GetFont()->Assign(font_.get());
  canvas_->GetBrush()->Assign(brush_.get());
  // Runs even if Paint throws. The handle is cleared before the lock is released, so the next user
  // of the canvas cannot find a context that belongs to the caller and may be gone.
  auto restore = MakeScopeExit([&] {
    controlState_ >> csCustomPaint;
    canvas_->SetHandle(nullptr);
    canvas_->Unlock();
  });
  controlState_ << csCustomPaint;
  Paint();
}

// ---- TGraphicControl ----

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {
  canvas_ = std::make_unique<TCanvas>();
}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::Paint() {}

// A graphic control has no window and draws on its parent's device context, so the origin and
// clipping the caller has set there apply to it. Only the font is assigned: brush_ belongs to
// windowed controls.
void TGraphicControl::PaintOnParent(TCanvas* parentCanvas) {
  canvas_->Lock();
  canvas_->SetHandle(parentCanvas->GetHandle());
  canvas_->GetFont()->Assign(font_.get());
  auto restore = MakeScopeExit([&] {
    canvas_->SetHandle(nullptr);
    canvas_->Unlock();
  });
  Paint();
}

void TGraphicControl::Dispatch(TMessage& message) {
  if (message.Msg == WM_PAINT) {
    // Here WM_PAINT carries the device context in WParam. With a null one nothing is drawn, and
    // the message ends here in both cases.
    if (auto dc = reinterpret_cast<HDC>(message.WParam)) {
      TCanvas canvas;
      canvas.SetHandle(dc);
      PaintOnParent(&canvas);
      // The context is only borrowed, so the temporary canvas lets go of it before it is
      // destroyed.
      canvas.SetHandle(nullptr);
    }
    return;
  }
  TControl::Dispatch(message);
}

// ---- Functions over controls ----

TCustomForm* GetParentForm(const TControl* control, bool topForm) {
  const TControl* c = control;
  const TCustomForm* found = nullptr;
  while (c) {
    if (auto* f = dynamic_cast<const TCustomForm*>(c)) {
      found = f;
      if (!topForm) break;
    }
    c = c->GetParent();
  }
  return const_cast<TCustomForm*>(found);
}

// For callers that cannot go on without a form: throws where GetParentForm returns null. The
// message uses the control's name, so control must not be null.
TCustomForm* ValidParentForm(const TControl* control, bool topForm) {
  TCustomForm* form = GetParentForm(control, topForm);
  if (!form) throw EInvalidOperation(Format(u"Control '%s' has no parent window", {control->GetName()}));
  return form;
}

bool IsAccel(Word vk, const String& caption) {
  // Written as i + 1 < size so that an empty caption does not wrap round and a lone "&" at the end
  // is not read past.
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    if (caption[i + 1] == u'&') {
      // A doubled "&" stands for a literal one; its second half is skipped so that it does not
      // start a mnemonic.
      ++i;
      continue;
    }
    // The first single "&" decides and later ones are not looked at. In "Cut && &Paste" the pair
    // is skipped and P is compared, so the key code of P matches and that of C does not. Both
    // sides are upper-cased, so case makes no difference.
    String a = AnsiUpperCase(String(1, caption[i + 1]));
    String b = AnsiUpperCase(String(1, static_cast<Char>(vk)));
    return a == b;
  }
  return false;
}
