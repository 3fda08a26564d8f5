// Controls: mouse messages turned into the control's mouse events, clicks and capture, and drag and
// drop between controls.
#include "platform/controls/Controls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Menus.h"
#include "platform/controls/private/ControlsQt.h"

// ---- Mouse ----

bool TControl::GetMouseCapture() const { return GetCaptureControl() == this; }

void TControl::SetMouseCapture(bool value) {
  // Asking for the state the control already has does nothing. So SetMouseCapture(false) on a
  // control without the capture cannot take it away from another control that holds it.
  if (GetMouseCapture() == value) return;
  SetCaptureControl(value ? this : nullptr);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, Integer x, Integer y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::DoMouseDown(TWMMouse& message, TMouseButton button, TShiftState shift) {
  // csNoStdEvents switches off the down, up and move events. The capture and click handling in the
  // WM handlers does not depend on it.
  if (controlStyle_.Contains(csNoStdEvents)) return;
  MouseDown(button, KeysToShiftState(static_cast<Word>(message.Keys)) + shift, message.XPos, message.YPos);
}

void TControl::DoMouseUp(TWMMouse& message, TMouseButton button) {
  if (controlStyle_.Contains(csNoStdEvents)) return;
  MouseUp(button, KeysToShiftState(static_cast<Word>(message.Keys)), message.XPos, message.YPos);
}

void TControl::WMLButtonDown(TWMMouse& message) {
  // Sent before this control takes the capture or raises an event, so that the form hears of the
  // press first and can end a mode another control is in.
  SendCancelMode(this);
  if (controlStyle_.Contains(csCaptureMouse)) SetMouseCapture(true);
  // csClicked remembers that the press began here. WMLButtonUp raises Click only when it finds the
  // flag, so a release whose press went to another control is no click.
  if (controlStyle_.Contains(csClickEvents)) controlState_ << csClicked;
  DoMouseDown(message, mbLeft, {});
}

void TControl::WMLButtonDblClk(TWMMouse& message) {
  SendCancelMode(this);
  if (controlStyle_.Contains(csCaptureMouse)) SetMouseCapture(true);
  // DblClick comes before the MouseDown event. csClicked is not set here, so the release that ends
  // a double click raises no second Click.
  if (controlStyle_.Contains(csClickEvents)) DblClick();
  DoMouseDown(message, mbLeft, {ssDouble});
}

void TControl::WMLButtonUp(TWMMouse& message) {
  // The capture is let go before the handlers run, so that whatever Click starts does not find the
  // mouse still held by this control.
  if (controlStyle_.Contains(csCaptureMouse)) SetMouseCapture(false);
  if (controlState_.Contains(csClicked)) {
    // Cleared before Click runs, so a handler that raises or handles further messages does not
    // leave the press pending. A release outside the client area uses up the press without a
    // click. Click comes before the MouseUp event.
    controlState_ >> csClicked;
    if (GetClientRect().Contains(TPoint(message.XPos, message.YPos))) Click();
  }
  DoMouseUp(message, mbLeft);
}

void TControl::WMRButtonDown(TWMMouse& message) { DoMouseDown(message, mbRight, {}); }
void TControl::WMRButtonDblClk(TWMMouse& message) { DoMouseDown(message, mbRight, {ssDouble}); }
void TControl::WMRButtonUp(TWMMouse& message) { DoMouseUp(message, mbRight); }
void TControl::WMMButtonDown(TWMMouse& message) { DoMouseDown(message, mbMiddle, {}); }
void TControl::WMMButtonDblClk(TWMMouse& message) { DoMouseDown(message, mbMiddle, {ssDouble}); }
void TControl::WMMButtonUp(TWMMouse& message) { DoMouseUp(message, mbMiddle); }

void TControl::WMMouseMove(TWMMouse& message) {
  if (controlStyle_.Contains(csNoStdEvents)) return;
  MouseMove(KeysToShiftState(static_cast<Word>(message.Keys)), message.XPos, message.YPos);
}

void TControl::WMMouseWheel(TWMMouseWheel& message) {
  TShiftState shift = KeysToShiftState(message.Keys);
  TCMMouseWheel cm{};
  cm.Msg = CM_MOUSEWHEEL;
  cm.ShiftStateBits = static_cast<Word>(shift.Bits());
  cm.WheelDelta = message.WheelDelta;
  cm.XPos = message.XPos;
  cm.YPos = message.YPos;
  // The wheel message is sent on as CM_MOUSEWHEEL through WindowProc, so the control's whole
  // message handling sees it. The cast relies on TCMMouseWheel being laid out like TMessage, and
  // CMMouseWheel relies on the same to get WParam and LParam back.
  WindowProc(reinterpret_cast<TMessage&>(cm));
  message.Result = cm.Result;
}

void TControl::CMMouseWheel(TCMMouseWheel& message) {
  message.Result = 0;
  TShiftState shift = TShiftState::FromBits(message.ShiftStateBits);
  if (DoMouseWheel(shift, message.WheelDelta, TPoint(message.XPos, message.YPos))) {
    message.Result = 1;
    return;
  }
  // An unhandled turn climbs from parent to parent until one handles it. The position goes up as
  // it came, not converted for the parent.
  if (parent_) {
    TMessage& m = reinterpret_cast<TMessage&>(message);
    message.Result = parent_->Perform(CM_MOUSEWHEEL, m.WParam, m.LParam);
  }
}

bool TControl::DoMouseWheel(TShiftState shift, Integer wheelDelta, TPoint mousePos) {
  bool handled = false;
  // A turn that OnMouseWheel handles is not added to the accumulator, so it raises no up or down
  // event.
  if (OnMouseWheel) OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
  if (handled) return true;
  // Whole notches only: a touchpad's small steps add up until they make one.
  wheelAccumulator_ += wheelDelta;
  while (std::abs(wheelAccumulator_) >= WHEEL_DELTA) {
    // The remainder keeps its sign, so one long turn can give several notches. With -250 in the
    // accumulator the first pass leaves -130 and calls DoMouseWheelDown, the second leaves -10 and
    // calls it again, and -10 waits for the next message. The answer returned is that of the last
    // notch.
    bool negative = wheelAccumulator_ < 0;
    wheelAccumulator_ = std::abs(wheelAccumulator_) - WHEEL_DELTA;
    if (negative) {
      if (wheelAccumulator_ != 0) wheelAccumulator_ = -wheelAccumulator_;
      handled = DoMouseWheelDown(shift, mousePos);
    } else {
      handled = DoMouseWheelUp(shift, mousePos);
    }
  }
  return handled;
}

bool TControl::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
  bool handled = false;
  if (OnMouseWheelDown) OnMouseWheelDown(this, shift, mousePos, handled);
  return handled;
}

bool TControl::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
  bool handled = false;
  if (OnMouseWheelUp) OnMouseWheelUp(this, shift, mousePos, handled);
  return handled;
}

void TControl::CMMouseEnter(TCMMouseEnter& message) {
  // A null Control means the message is meant for this control. It then climbs with the first
  // control filled in, so the parents pass it on without raising their own OnMouseEnter.
  // CMMouseLeave works the same way.
  if (message.Control == nullptr || message.Control == this) {
    if (OnMouseEnter) OnMouseEnter(this);
  }
  if (parent_)
    parent_->Perform(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(message.Control ? message.Control : this));
}

void TControl::CMMouseLeave(TCMMouseLeave& message) {
  if (message.Control == nullptr || message.Control == this) {
    if (OnMouseLeave) OnMouseLeave(this);
  }
  if (parent_)
    parent_->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(message.Control ? message.Control : this));
}

void TControl::WMCancelMode(TWMCancelMode&) { SetMouseCapture(false); }

void TControl::SendCancelMode(TControl* sender) {
  TCustomForm* form = GetParentForm(this);
  if (form) form->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(sender));
}

void TControl::DoContextPopup(TPoint mousePos, bool& handled) {
  if (OnContextPopup) OnContextPopup(this, mousePos, handled);
}

void TControl::WMContextMenu(TWMContextMenu& message) {
  // A nonzero result means the message has already been answered.
  if (message.Result != 0) return;
  TPoint pt(message.XPos, message.YPos);
  // A menu asked for from the keyboard comes with the position (-1, -1). It is neither converted
  // nor tested against the client area, and OnContextPopup gets it as it is.
  bool fromKeyboard = pt.X == -1 && pt.Y == -1;
  TPoint local = pt;
  if (!fromKeyboard) {
    local = ScreenToClient(pt);
    if (!GetClientRect().Contains(local)) {
      DefaultHandler(reinterpret_cast<TMessage&>(message));
      return;
    }
  }
  bool handled = false;
  DoContextPopup(local, handled);
  message.Result = handled ? 1 : 0;
  if (handled) return;
  TPopupMenu* menu = GetPopupMenuForContext();
  if (menu && MenuHooks().AutoPopup) {
    SendCancelMode(nullptr);
    // Without a mouse position the menu opens at the control's top left corner.
    if (fromKeyboard) pt = ClientToScreen(TPoint(0, 0));
    if (MenuHooks().AutoPopup(menu, this, pt)) message.Result = 1;
  }
  if (message.Result == 0) DefaultHandler(reinterpret_cast<TMessage&>(message));
}

// Windowless children have no window to receive messages, so their parent hands them the mouse
// messages here. True means a child has taken the message and message.Result holds its answer.
bool TControl::IsControlMouseMsg(TWMMouse& message) {
  auto* self = dynamic_cast<TWinControl*>(this);
  if (!self) return false;
  TControl* control = nullptr;
  TControl* capture = GetCaptureControl();
  // A child that holds the capture gets every message, even with the mouse outside its bounds. If
  // a control other than this one or its child holds the capture, no child is looked up.
  if (capture && capture->parent_ == self)
    control = capture;
  else if (!capture || capture == self) {
    control = self->ControlAtPos(TPoint(message.XPos, message.YPos), false);
    // Windowed children are left out, as their own windows receive the mouse.
    if (control && dynamic_cast<TWinControl*>(control)) control = nullptr;
  }
  if (!control) return false;
  TWMMouse child = message;
  // The position becomes relative to the child: (110, 60) over a child at (100, 50) arrives as
  // (10, 10). It can be negative under capture, hence the signed type.
  child.XPos = static_cast<SmallInt>(message.XPos - control->left_);
  child.YPos = static_cast<SmallInt>(message.YPos - control->top_);
  TMessage& m = reinterpret_cast<TMessage&>(child);
  // Perform takes only WParam and LParam, so the new position has to be packed into LParam again.
  m.LParam = PointToLParam(TPoint(child.XPos, child.YPos));
  message.Result = control->Perform(child.Msg, m.WParam, m.LParam);
  return true;
}

// ---- Drag and drop ----

void TControl::BeginDrag(bool immediate, Integer threshold) {
  // A negative threshold asks for the one set for the mouse as a whole.
  if (threshold < 0) threshold = Mouse->GetDragThreshold();
  TPoint pos;
  ::GetCursorPos(&pos);
  DragBegin(this, immediate, threshold, pos);
}

void TControl::EndDrag(bool drop) {
  // Only the control that started the drag can end it. A drop takes place where the cursor is now,
  // not where the last drag message was.
  if (!Dragging()) return;
  if (drop) {
    TPoint pos;
    ::GetCursorPos(&pos);
    DragMouseUp(pos);
  } else {
    DragCancel();
  }
}

bool TControl::Dragging() const { return (DragActive() || DragPending()) && DragSourceControl() == this; }

// The drag object goes by reference, so that the handler can put its own in place.
void TControl::DoStartDrag(TDragObject*& dragObject) {
  if (OnStartDrag) OnStartDrag(this, dragObject);
}

void TControl::DoEndDrag(TObject* target, Integer x, Integer y) {
  if (OnEndDrag) OnEndDrag(this, target, x, y);
}

void TControl::DragOver(TObject* source, Integer x, Integer y, TDragState state, bool& accept) {
  // Without a handler the control refuses every drag. With one it accepts unless the handler says
  // otherwise.
  accept = false;
  if (OnDragOver) {
    accept = true;
    OnDragOver(this, source, x, y, state, accept);
  }
}

void TControl::DragDrop(TObject* source, Integer x, Integer y) {
  if (OnDragDrop) OnDragDrop(this, source, x, y);
}

void TControl::DoDragMsg(TCMDrag& message) {
  TDragRec* rec = message.DragRec;
  if (!rec) return;
  // The drag record holds a screen position, while the handlers get client coordinates.
  TPoint p = ScreenToClient(rec->Pos);
  TObject* source = rec->Source;
  // A drag object that stands for a control shows that control to the handlers.
  if (auto* ctl = dynamic_cast<TBaseDragControlObject*>(rec->Source)) source = ctl->GetControl();
  switch (static_cast<TDragMessage>(message.DragMessage)) {
    case dmDragEnter:
    case dmDragLeave:
    case dmDragMove: {
      bool accept = true;
      TDragState state = message.DragMessage == dmDragEnter   ? dsDragEnter
                         : message.DragMessage == dmDragLeave ? dsDragLeave
                                                              : dsDragMove;
      DragOver(source, p.X, p.Y, state, accept);
      // The result carries the acceptance back to the sender for enter, leave and move. A drop
      // leaves the result alone.
      message.Result = accept ? 1 : 0;
      break;
    }
    case dmDragDrop:
      DragDrop(source, p.X, p.Y);
      break;
    default:
      break;
  }
}

void TControl::CMDrag(TCMDrag& message) { DoDragMsg(message); }
