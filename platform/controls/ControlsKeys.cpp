// Controls: keys turned into the control's key events, dialog keys, tab order and accelerators.
#include "platform/controls/Controls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/private/ControlsQt.h"

// ---- Keys ----

void TWinControl::KeyDown(Word& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(Word& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(Char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

// Returns true once the key is used up, and the WM handlers then skip DefaultHandler. A form with
// keyPreview_ sees the same message first, so a key it changes without zeroing reaches this
// control changed. The form != this test keeps a form from previewing its own keys a second time.
bool TWinControl::DoKeyDown(TWMKey& message) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->keyPreview_ && form->DoKeyDown(message)) return true;
  if (!controlStyle_.Contains(csNoStdEvents)) {
    TShiftState shift = KeyDataToShiftState(message.KeyData);
    // CharCode goes in by reference: a handler that sets the key to 0 ends the processing, and one
    // that sets another key passes that key on to DefaultHandler.
    KeyDown(message.CharCode, shift);
    if (message.CharCode == 0) return true;
  }
  return false;
}

bool TWinControl::DoKeyUp(TWMKey& message) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->keyPreview_ && form->DoKeyUp(message)) return true;
  if (!controlStyle_.Contains(csNoStdEvents)) {
    KeyUp(message.CharCode, KeyDataToShiftState(message.KeyData));
    if (message.CharCode == 0) return true;
  }
  return false;
}

bool TWinControl::DoKeyPress(TWMKey& message) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->keyPreview_ && form->DoKeyPress(message)) return true;
  if (!controlStyle_.Contains(csNoStdEvents)) {
    // KeyPress works on a Char copy, so the result must be written back. If a handler turns 97
    // into 65, DefaultHandler gets 65; if it sets 0, the character is dropped.
    Char ch = static_cast<Char>(message.CharCode);
    KeyPress(ch);
    message.CharCode = ch;
    if (ch == 0) return true;
  }
  return false;
}

void TWinControl::WMKeyDown(TWMKeyDown& message) {
  if (!DoKeyDown(message)) DefaultHandler(reinterpret_cast<TMessage&>(message));
}

void TWinControl::WMSysKeyDown(TWMKeyDown& message) {
  if (!DoKeyDown(message)) DefaultHandler(reinterpret_cast<TMessage&>(message));
}

void TWinControl::WMKeyUp(TWMKeyUp& message) {
  if (!DoKeyUp(message)) DefaultHandler(reinterpret_cast<TMessage&>(message));
}

void TWinControl::WMSysKeyUp(TWMKeyUp& message) {
  if (!DoKeyUp(message)) DefaultHandler(reinterpret_cast<TMessage&>(message));
}

void TWinControl::WMChar(TWMChar& message) {
  if (!DoKeyPress(message)) DefaultHandler(reinterpret_cast<TMessage&>(message));
}

void TWinControl::WMGetDlgCode(TWMGetDlgCode& message) {
  DefaultHandler(reinterpret_cast<TMessage&>(message));
}

// True means the key was consumed as a dialog key. The parents are asked first, through
// CM_CHILDKEY, then the control may claim the key for itself, and the form gets it last.
bool TWinControl::IsDialogKey(TWMKey& message) {
  if (Perform(CM_CHILDKEY, message.CharCode, reinterpret_cast<LPARAM>(this)) != 0) return true;
  Integer mask = 0;
  switch (message.CharCode) {
    case VK_TAB:
      mask = DLGC_WANTTAB;
      break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      mask = DLGC_WANTARROWS;
      break;
    case VK_RETURN:
    case VK_EXECUTE:
    case VK_ESCAPE:
    case VK_CANCEL:
      mask = DLGC_WANTALLKEYS;
      break;
    default:
      break;
  }
  // Keys outside the switch have no mask and are left to normal key handling without asking the
  // form.
  if (mask == 0) return false;
  if (Perform(CM_WANTSPECIALKEY, message.CharCode, message.KeyData) != 0) return false;
  // For VK_TAB the mask is DLGC_WANTTAB: a control that answers with that bit keeps the key, and
  // the form does not see CM_DIALOGKEY.
  if (Perform(WM_GETDLGCODE) & mask) return false;
  TCustomForm* form = GetParentForm(this);
  if (!form) return false;
  TMessage& m = reinterpret_cast<TMessage&>(message);
  return form->Perform(CM_DIALOGKEY, m.WParam, m.LParam) != 0;
}

// Climbs one parent at a time until a handler answers without passing it on; at the top, Result
// stays as it came.
void TWinControl::CMChildKey(TCMChildKey& message) {
  if (parent_) {
    TMessage& m = reinterpret_cast<TMessage&>(message);
    message.Result = parent_->Perform(CM_CHILDKEY, m.WParam, m.LParam);
  }
}

void TWinControl::CMDialogKey(TCMDialogKey& message) { Broadcast(reinterpret_cast<TMessage&>(message)); }
void TWinControl::CMDialogChar(TCMDialogChar& message) { Broadcast(reinterpret_cast<TMessage&>(message)); }

void TWinControl::WMSetCursor(TWMSetCursor& message) {
  // A Screen cursor other than crDefault takes precedence over the cursors of the controls, so the
  // search below is skipped.
  if (message.CursorWnd == (host_ ? host_->Handle() : nullptr) && Screen &&
      Screen->GetCursor() == crDefault) {
    TCursor cursor = cursor_;
    TPoint p = ScreenToClient(Mouse->GetCursorPos());
    // The child's cursor replaces this control's own even when it is crDefault; the message then
    // falls through to DefaultHandler.
    if (TControl* c = ControlAtPos(p, false)) cursor = c->cursor_;
    if (cursor != crDefault && host_) {
      host_->Widget()->setCursor(CursorToQCursor(cursor));
      message.Result = 1;
      return;
    }
  }
  DefaultHandler(reinterpret_cast<TMessage&>(message));
}

void TWinControl::WMContextMenu(TWMContextMenu& message) { TControl::WMContextMenu(message); }

void TWinControl::WMCommand(TWMCommand& message) {
  // Notifications come back to the control that sent them, as the class library reflects them.
  if (TWinControl* sender = FindControl(message.Ctl); sender && sender != this) {
    TMessage& m = reinterpret_cast<TMessage&>(message);
    message.Result = sender->Perform(CN_COMMAND, m.WParam, m.LParam);
    return;
  }
  DefaultHandler(reinterpret_cast<TMessage&>(message));
}
