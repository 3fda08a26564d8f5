// The edit box: what it shows for the field, how typing starts the dataset's edit state, when the text
// goes into the field, what Esc restores, and how masks, alignment and the maximum length follow the
// field; its label and the in-place holder.
#include "gridlib/base/GridLibCore.h"
#include "gridlib/editors/DBCtrlsEh.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/Forms.h"
#include "platform/data/DataSet.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/ScopeGuard.h"

namespace {

// Empty for Null, arrays and values that cannot be turned into text.
String VarToTextEh(const Variant& value) {
  if (value.IsArray()) return String();
  try {
    return VarToStr(value);
  } catch (const Exception&) {
    return String();
  }
}

bool IsTextField(TField* field) {
  return field && (field->GetDataType() == ftString || field->GetDataType() == ftWideString);
}

}  // namespace

// The data link comes first, because UpdateEditReadOnly further down already asks it whether the
// field may change. The button box and the label are components owned by this one, and
// Notification clears their pointers if they are freed earlier.
TCustomDBEditEh::TCustomDBEditEh(TComponent* owner)
    : TCustomMaskEdit(owner), dataLink_(std::make_unique<TFieldDataLinkEh>()) {
  controlStyle_ << csCaptureMouse << csReplicatable;
  dataLink_->SetControl(this);
  dataLink_->OnDataChange = TNotifyEvent(this, &TCustomDBEditEh::DataLinkDataChange);
  dataLink_->OnEditingChange = TNotifyEvent(this, &TCustomDBEditEh::DataLinkEditingChange);
  dataLink_->OnUpdateData = TNotifyEvent(this, &TCustomDBEditEh::DataLinkUpdateData);
  dataLink_->OnActiveChange = TNotifyEvent(this, &TCustomDBEditEh::DataLinkActiveChange);
  editButton_ = std::make_unique<TEditButtonEh>(this, 0);
  editButton_->OnChanged = TNotifyEvent(this, &TCustomDBEditEh::ButtonChanged);
  editButtons_ = std::make_unique<TEditButtonsEh>(this, TVisibleEditButtonEh::StaticClass());
  editButtons_->OnChanged = TNotifyEvent(this, &TCustomDBEditEh::ButtonChanged);
  editButton_->OnRefComponentChanged =
      TRefComponentNotifyEventEh(this, &TCustomDBEditEh::EditButtonRefComponentChanged);
  editButtons_->OnRefComponentChanged =
      TRefComponentNotifyEventEh(this, &TCustomDBEditEh::EditButtonRefComponentChanged);
  mruList_ = std::make_unique<TMRUListEh>(this);
  mruList_->OnSetDropDown = TSetDropDownEventEh(this, &TCustomDBEditEh::MRUListDropDown);
  mruList_->OnSetCloseUp = TSetCloseUpEventEh(this, &TCustomDBEditEh::MRUListCloseUp);
  dynProps_ = std::make_unique<TDynVarsEh>(this);
  editImage_ = std::make_unique<TEditImageEh>(this);
  emptyDataInfo_ = std::make_unique<TControlEmptyDataInfoEh>(this);
  buttonsBox_ = new TEditButtonsBoxEh(this);
  buttonsBox_->SetBounds(0, 0, 0, 0);
  buttonsBox_->SetVisible(false);
  buttonsBox_->SetParent(this);
  buttonsBox_->OnDown = TButtonDownEventEh(this, &TCustomDBEditEh::BoxDown);
  buttonsBox_->OnClick = TNotifyEvent(this, &TCustomDBEditEh::BoxClick);
  buttonsBox_->OnMouseUp = TMouseEvent(this, &TCustomDBEditEh::BoxMouseUp);
  buttonsBox_->OnCreateEditButtonControl =
      TCreateEditButtonControlEvent(this, &TCustomDBEditEh::CreateEditButtonControl);
  controlLabel_ = new TControlLabelEh(this);
  // The label may be freed before the editor. This registration brings the notice by which
  // Notification clears controlLabel_, and the null checks elsewhere depend on it.
  controlLabel_->FreeNotification(this);
  controlLabel_->SetFocusControl(this);
  labelLocation_ = std::make_unique<TControlLabelLocationEh>(this);
  SetAutoSelect(true);
  UpdateEditReadOnly();
  // The box is as high as its font and borders need, as an edit is.
  SetAutoSize(true);
}

TCustomDBEditEh::~TCustomDBEditEh() {
  // With destroying_ set, Change returns at once and DoExit writes nothing. A virtual call made
  // from here reaches no derived class, so TCustomDBDateTimeEditEh closes its calendar in its own
  // destructor.
  destroying_ = true;
  CloseUp(false);
  // The handlers are cut off before the source is, or letting go of the source could call back
  // into a half-destroyed editor.
  dataLink_->OnDataChange = TNotifyEvent();
  dataLink_->OnEditingChange = TNotifyEvent();
  dataLink_->OnUpdateData = TNotifyEvent();
  dataLink_->OnActiveChange = TNotifyEvent();
  dataLink_->SetDataSource(nullptr);
  if (buttonsBox_) buttonsBox_->SetButtonsCount(0);
}

// ---- Binding ----

void TCustomDBEditEh::SetDataField(const String& value) {
  // This looks up the old field, so it must come before the new name is set. A length copied from
  // the old field would otherwise stay and limit the new one.
  ResetMaxLength();
  dataLink_->SetFieldName(value);
  UpdateEditButtonsState();
  Invalidate();
}

void TCustomDBEditEh::SetDataSource(TDataSource* value) {
  if (value == dataLink_->GetDataSource()) return;
  if (!dataLink_->GetDataSourceFixed()) dataLink_->SetDataSource(value);
  // Lets Notification drop the source when it is freed; the link would otherwise keep a dead
  // pointer.
  if (value) value->FreeNotification(this);
  DataLinkDataChange(dataLink_.get());
  Invalidate();
}

void TCustomDBEditEh::Notification(TComponent* component, TOperation operation) {
  TCustomMaskEdit::Notification(component, operation);
  if (operation != opRemove) return;
  if (dataLink_ && component == dataLink_->GetDataSource()) SetDataSource(nullptr);
  if (component == controlLabel_) controlLabel_ = nullptr;
  if (component == mruListControl_) mruListControl_ = nullptr;
  if (component == buttonsBox_) buttonsBox_ = nullptr;
  if (editImage_ && component == editImage_->GetImages()) editImage_->SetImages(nullptr);
  ForgetEditButtonImagesEh(component, editButton_.get());
  ForgetEditButtonImagesEh(component, editButtons_.get());
}

void TCustomDBEditEh::EditButtonRefComponentChanged(TObject*, TComponent* component) {
  EditButtonRefComponentChangedEh(this, component);
}

void TCustomDBEditEh::Loaded() {
  TCustomMaskEdit::Loaded();
  ResetMaxLength();
}

void TCustomDBEditEh::DataLinkActiveChange(TObject*) {
  ResetMaxLength();
  UpdateEditButtonsState();
}

// DataChanged copies a text field's size into MaxLength when that is 0. A length equal to the size
// counts as such a copy and is cleared: 20 on a field of size 20 goes back to 0, while 10 on the
// same field stays as a limit of its own.
void TCustomDBEditEh::ResetMaxLength() {
  if (GetMaxLength() <= 0 || !GetDataSource() || !GetDataSource()->GetDataSet()) return;
  TField* field = GetDataSource()->GetDataSet()->FindField(GetDataField());
  if (IsTextField(field) && field->GetSize() == GetMaxLength()) SetMaxLength(0);
}

// ---- What the editor shows ----

TAlignment TCustomDBEditEh::DefaultAlignment() const {
  TField* field = GetField();
  return field ? field->GetAlignment() : taLeftJustify;
}

String TCustomDBEditEh::DefaultEditMask() const {
  TField* field = GetField();
  return field ? field->GetEditMask() : String();
}

TAlignment TCustomDBEditEh::GetAlignment() const {
  // An alignment set explicitly wins over the field's; evAlignmentEh records that it was set, even
  // to the same value.
  return assignedValues_.Contains(evAlignmentEh) ? alignment_ : DefaultAlignment();
}

void TCustomDBEditEh::SetAlignment(TAlignment value) {
  alignment_ = value;
  assignedValues_.Include(evAlignmentEh);
  UpdateWindowAlignment();
  Invalidate();
}

void TCustomDBEditEh::SetEditMask(const String& value) {
  // The first assignment passes even when the value equals the present mask, because it must be
  // recorded as explicit; DataChanged then leaves the mask alone.
  if (assignedValues_.Contains(evEditMaskEh) && value == GetEditMask()) return;
  TCustomMaskEdit::SetEditMask(value);
  assignedValues_.Include(evEditMaskEh);
  if (DataIndepended())
    PostEditTextToField();
  else
    DataLinkDataChange(dataLink_.get());
}

bool TCustomDBEditEh::IsValidChar(Char key) const {
  TField* field = GetField();
  return !field || field->IsValidChar(key);
}

void TCustomDBEditEh::SetOwnEditText(const String& text) {
  // The old state is put back, not false, so a call made from inside another one does not end the
  // outer one's protection, and the guard does this on an exception too. While the flag is set,
  // Change does not report the text as typed.
  const bool saved = internalTextSetting_;
  internalTextSetting_ = true;
  auto restore = MakeScopeExit([this, saved] { internalTextSetting_ = saved; });
  SetEditText(text);
}

void TCustomDBEditEh::DataLinkDataChange(TObject*) {
  DataChanged();
  UpdateEditButtonsState();
  if (controlLabel_) controlLabel_->UpdateCaption();
}

void TCustomDBEditEh::DataChanged() {
  TField* field = GetField();
  const bool maskExplicit = assignedValues_.Contains(evEditMaskEh);
  if (field && !DataIndepended()) {
    Variant value;
    bool handled = false;
    if (OnGetFieldData) OnGetFieldData(this, value, handled);
    // Being focused is not enough: a field that cannot be modified keeps showing its display text.
    const bool editText = focused_ && dataLink_->CanModify();
    // A handler that sets handled supplies the value alone; alignment, mask and MaxLength are then
    // not taken from the field either.
    if (!handled) {
      if (field->IsBlob())
        value = Variant(field->GetAsString());
      else
        value = Variant(editText ? field->GetText() : field->GetDisplayText());
      UpdateWindowAlignment();
      // The setter of TCustomMaskEdit leaves evEditMaskEh unset, so the mask goes on following the
      // field.
      if (!maskExplicit && TCustomMaskEdit::GetEditMask() != field->GetEditMask())
        TCustomMaskEdit::SetEditMask(field->GetEditMask());
      if (IsTextField(field) && GetMaxLength() == 0) SetMaxLength(field->GetSize());
    }
    if (editText) {
      InternalSetText(VarToTextEh(value));
    } else {
      String text = VarToTextEh(value);
      if (IsMasked()) ApplyEditMaskEh(GetEditMask(), text, text);
      SetOwnEditText(text);
    }
  } else {
    // A mask left over from a field goes with the field; one set explicitly stays.
    if (!maskExplicit && IsMasked()) TCustomMaskEdit::SetEditMask(String());
    SetOwnEditText(DataIndepended() ? VarToTextEh(dataLink_->DataIndependentValue) : String());
  }
  UpdateEditReadOnly();
  SetModified(false);
  if (PaintsOverWidget()) Invalidate();
}

bool TCustomDBEditEh::IsEmpty() {
  if (IsMasked()) {
    String empty;
    ApplyEditMaskEh(GetEditMask(), String(), empty);
    return GetEditText() == empty;
  }
  return GetText().empty();
}

// ---- Read-only state ----

void TCustomDBEditEh::SetReadOnly(bool value) {
  if (value == readOnly_) return;
  readOnly_ = value;
  EditingStateChanged();
}

void TCustomDBEditEh::EditingStateChanged() { UpdateEditReadOnly(); }

void TCustomDBEditEh::DataLinkEditingChange(TObject*) { EditingStateChanged(); }

void TCustomDBEditEh::UpdateEditReadOnly() {
  // Unbound the editor is a plain edit; bound, the window takes input only when the field may change,
  // and the first key puts the dataset into edit state.
  bool readOnly = readOnly_ || (!DataIndepended() && !dataLink_->CanModify());
  // A grid that holds the editor may allow changes the link does not. It is asked only when the
  // answer so far is read-only, so it can loosen the rule but not tighten it.
  if (readOnly && inplaceMode_ && intfInplaceEditHolder_)
    readOnly = !intfInplaceEditHolder_->InplaceEditorCanModify(this);
  // The window's state is kept apart from readOnly_, which holds only what was set through
  // SetReadOnly.
  if (TCustomEdit::GetReadOnly() != readOnly) TCustomEdit::SetReadOnly(readOnly);
}

// This is more than a question: it asks the link to start editing. readOnly_ comes first so that a
// read-only editor never starts an edit.
bool TCustomDBEditEh::EditCanModify() { return !readOnly_ && dataLink_->Edit(); }

// ---- Typing ----

void TCustomDBEditEh::KeyDown(Word& key, TShiftState shift) {
  // The holder sees the key before the editor does and takes it by setting it to 0.
  if (inplaceMode_ && intfInplaceEditHolder_) {
    intfInplaceEditHolder_->InplaceEditorKeyDown(this, key, shift);
    if (key == 0) return;
  }
  if (mruListControl_ && mruListControl_->GetVisible()) {
    if (key == VK_UP || key == VK_DOWN) {
      // The move stops at both ends. With nothing chosen the index is -1, and Down leads to the
      // first line.
      Integer index = mruListControl_->GetItemIndex() + (key == VK_DOWN ? 1 : -1);
      if (index >= 0 && index < mruListControl_->GetCount()) mruListControl_->SetItemIndex(index);
      key = 0;
      return;
    }
    if (key == VK_RETURN || key == VK_ESCAPE) {
      // The character the key makes next is spent with it: Esc would take back the typed text.
      spentPopupKeyChar_ = key == VK_RETURN ? u'\r' : u'\x1b';
      // Enter with no line chosen closes the list without taking anything.
      mruList_->CloseUp(key == VK_RETURN && mruListControl_->GetItemIndex() >= 0);
      key = 0;
      return;
    }
  }
  if (key == VK_ESCAPE && shift.Empty() && (GetModified() || dataLink_->GetModified())) {
    Reset();
    key = 0;
    return;
  }
  if (HandleShortCut(key, shift)) {
    key = 0;
    return;
  }
  if (key == 'A' && shift == TShiftState{ssCtrl}) {
    SelectAll();
    key = 0;
    return;
  }
  // These keys can change the text before KeyPress has a say, so the dataset must be editing
  // already here. Backspace in a masked editor is left out and goes on to the mask.
  const bool edits = key == VK_DELETE || (key == VK_INSERT && shift.Contains(ssShift)) ||
                     (!IsMasked() && key == VK_BACK) ||
                     (shift.Contains(ssCtrl) && (key == 'V' || key == 'X' || key == 'Z'));
  if (edits && !EditCanModify()) {
    key = 0;
    return;
  }
  // The result is not used: the key goes on even if the dataset refuses.
  if ((key == VK_RETURN && wantReturns_) || (key == VK_TAB && wantTabs_)) EditCanModify();
  TCustomMaskEdit::KeyDown(key, shift);
}

void TCustomDBEditEh::KeyPress(Char& key) {
  const Char spent = spentPopupKeyChar_;
  // Cleared before the comparison, so only the very next character can be swallowed; a different
  // one goes through as usual.
  spentPopupKeyChar_ = 0;
  if (spent != 0 && key == spent) {
    key = 0;
    return;
  }
  if (inplaceMode_ && intfInplaceEditHolder_) {
    intfInplaceEditHolder_->InplaceEditorKeyPress(this, key);
    if (key == 0) return;
  }
  if (key == u'\x1b') {
    Reset();
    key = 0;
    return;
  }
  // Nothing left to take back: Backspace offers every remembered text.
  if (key == u'\b' && GetText().empty() && mruList_->GetActive() && GetShowing() && !GetOwnPopupVisible()) {
    mruList_->DropDown();
    key = 0;
    return;
  }
  if ((key == u'\r' && !wantReturns_) || (key == u'\t' && !wantTabs_) || key == u'\n') {
    // Enter and Tab are not text: the mask must not see them.
    // NOLINTNEXTLINE(bugprone-parent-virtual-call)
    TWinControl::KeyPress(key);
    key = 0;
    return;
  }
  // Characters below 32 are control codes, such as Backspace, and are not put to the field.
  if (key >= 32 && !DataIndepended() && GetField() && !IsValidChar(key)) {
    MessageBeep(0);
    key = 0;
    return;
  }
  // The dataset must be editing before the window takes the character.
  if ((key == u'\b' || key == 22 || key == 24 || key >= 32) && !IsMasked() && !EditCanModify()) {
    key = 0;
    return;
  }
  TCustomMaskEdit::KeyPress(key);
}

void TCustomDBEditEh::Change() {
  if (destroying_) return;
  // Only text not set by the editor itself marks the link as modified; without this test, showing
  // a record would look like typing.
  if (!internalTextSetting_) {
    dataLink_->Modified();
    userTextChanged_ = true;
  }
  TCustomMaskEdit::Change();
  // If a handler run by the base Change sets the text from code, Change runs again inside and
  // clears userTextChanged_. The list is then not updated for text the user did not type.
  if (!internalTextSetting_ && userTextChanged_) UpdateMRUList();
  userTextChanged_ = false;
  UpdateImageIndex();
  if (PaintsOverWidget()) Invalidate();
}

void TCustomDBEditEh::Reset() {
  dataLink_->Reset();
  SetModified(false);
  SelectAll();
}

void TCustomDBEditEh::KeyUp(Word& key, TShiftState shift) {
  if (inplaceMode_ && intfInplaceEditHolder_) {
    intfInplaceEditHolder_->InplaceEditorKeyUp(this, key, shift);
    if (key == 0) return;
  }
  TCustomMaskEdit::KeyUp(key, shift);
}

void TCustomDBEditEh::Dispatch(TMessage& message) {
  if (inplaceMode_ && intfInplaceEditHolder_) {
    // A result other than 0 is how the holder says that it has dealt with the message, so an old
    // result must be wiped first.
    message.Result = 0;
    intfInplaceEditHolder_->InplaceEditorWndProc(this, message);
    if (message.Result != 0) return;
    if (message.Msg == WM_LBUTTONDOWN) {
      // The grid's own click and this one on the freshly shown editor make a double click.
      TPoint downPos;
      Integer downTime = 0;
      intfInplaceEditHolder_->GetMouseDownInfo(downPos, downTime);
      const TPoint pos = ClientToScreen(SmallPointToPoint(reinterpret_cast<TWMMouse&>(message).Pos));
      // A downTime of 0 means that no press is on record. The click is converted to screen
      // coordinates first, because the earlier press went to another window, the grid's.
      if (downTime != 0 && IsDoubleClickEh(downPos, pos, static_cast<Integer>(GetMessageTime()) - downTime))
        message.Msg = WM_LBUTTONDBLCLK;
    }
    if (message.Msg == WM_GETDLGCODE) {
      TCustomMaskEdit::Dispatch(message);
      // If the holder wants Tab, the editor claims it too, so the key arrives at KeyDown and from
      // there at the holder, and does not move the focus to the next control.
      if (inplaceEditHolder_->Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTTAB) message.Result |= DLGC_WANTTAB;
      return;
    }
  }
  switch (message.Msg) {
    case CM_GETDATALINK:
      // The link still belongs to the editor; the receiver must neither free it nor keep it longer
      // than the editor lives.
      message.Result = reinterpret_cast<LRESULT>(dataLink_.get());
      return;
    case CM_HINTSHOW: {
      // A text too long for the box shows whole under it; without the user's own hints nothing else.
      THintInfo* info = reinterpret_cast<TCMHintShow&>(message).HintInfo;
      if (tooltips_ && IsTextClipped()) {
        info->HintStr = GetText();
        info->HintPos = ClientToScreen(TPoint(0, GetHeight()));
        info->HintWindowClass = TToolTipsWindow::StaticClass();
        info->HintData = GetFont();
        message.Result = 0;
        return;
      }
      if (!ownShowHint_) {
        message.Result = 1;
        return;
      }
      break;
    }
    case CM_VISIBLECHANGED:
      TCustomMaskEdit::Dispatch(message);
      if (controlLabel_) controlLabel_->UpdateVisibility();
      return;
    case CM_FONTCHANGED:
    case CM_CTL3DCHANGED:
      TCustomMaskEdit::Dispatch(message);
      // The order matters: the new font decides the height, and the label is placed after the
      // height is settled.
      if (GetAutoSize()) AdjustSize();
      emptyDataInfo_->RefreshDefaultFont();
      UpdateControlLabelBounds();
      return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      // Also for the buttons inside: leaving the text for a button enters the editor again.
      TCustomMaskEdit::Dispatch(message);
      mouseAboveControl_ = message.Msg == CM_MOUSEENTER;
      UpdateBorderActive();
      if (ThemesEnabled()) Invalidate();
      return;
    case WM_SETCURSOR:
      // The image and the buttons are no text: the arrow there, the text cursor over the text.
      if (reinterpret_cast<TWMSetCursor&>(message).HitTest == HTCLIENT && Screen) {
        ::SetCursor(Screen->GetCursors(GetCursorAt(ScreenToClient(Mouse->GetCursorPos()))));
        message.Result = 1;
        return;
      }
      break;
    case CM_WANTSPECIALKEY:
      // Esc takes back the typing before the form's cancel button sees it.
      if (message.WParam == VK_ESCAPE && (GetModified() || dataLink_->GetModified())) {
        // A result of 1 keeps the key for this control, so it arrives in KeyDown and the form's
        // buttons do not get it.
        message.Result = 1;
        return;
      }
      // An open list (of the box's own or of the MRU texts) takes Enter and Esc from the form's buttons.
      if ((message.WParam == VK_RETURN || message.WParam == VK_ESCAPE) &&
          ((mruListControl_ && mruListControl_->GetVisible()) || (HasOwnPopup() && GetOwnPopupVisible()))) {
        message.Result = 1;
        return;
      }
      if (message.WParam == VK_RETURN && inplaceMode_) {
        message.Result = 1;
        return;
      }
      break;
    case WM_PASTE:
      if (!EditCanModify()) return;
      // The edit window holds one line, which would keep only the first of several pasted: they are
      // joined, and cut to what MaxLength leaves.
      if (!IsMasked() && Clipboard()->HasFormat(CF_UNICODETEXT)) {
        const String pasted = Clipboard()->GetAsText();
        String filtered = FilterPastedText(pasted);
        const Integer maxLength = GetMaxLength();
        // The selection will be replaced, so its length counts as free: MaxLength 10 with 8
        // characters, of which 3 are selected, leaves room for 5.
        const Integer room = maxLength - static_cast<Integer>(GetText().size()) + GetSelLength();
        // Text that needs neither joining nor cutting goes the normal way through the edit window.
        if (filtered == pasted && (maxLength <= 0 || static_cast<Integer>(filtered.size()) <= room)) break;
        if (maxLength > 0 && static_cast<Integer>(filtered.size()) > room)
          filtered.resize(static_cast<size_t>(std::max<Integer>(room, 0)));
        SetSelText(filtered);
        return;
      }
      break;
    default:
      break;
  }
  TCustomMaskEdit::Dispatch(message);
}

// Breaks at the end are dropped, and a pair of CR and LF in either order counts as one. Lines a
// and b, each ended by CR LF, become "a b"; two LF in a row between them give two spaces.
String TCustomDBEditEh::FilterPastedText(const String& text) {
  String rest = text;
  while (!rest.empty() && (rest.back() == u'\r' || rest.back() == u'\n')) rest.pop_back();
  String joined;
  for (size_t i = 0; i < rest.size(); ++i) {
    const Char c = rest[i];
    if ((c == u'\r' && i + 1 < rest.size() && rest[i + 1] == u'\n') ||
        (c == u'\n' && i + 1 < rest.size() && rest[i + 1] == u'\r')) {
      joined += u' ';
      ++i;
    } else {
      joined += (c == u'\r' || c == u'\n') ? u' ' : c;
    }
  }
  return joined;
}

// ---- Posting ----

void TCustomDBEditEh::DataLinkUpdateData(TObject*) {
  // The flag is shared with RunUpdateDataHandler and SetFromCode; while it is set, a request from
  // the link is passed over, so a post does not begin again inside itself.
  if (!dataPosting_) UpdateData();
}

void TCustomDBEditEh::UpdateData() {
  // This may throw, and then the text is neither posted nor remembered in the list.
  if (focused_) ValidateEdit();
  if (!TFieldDataLinkEh::RunUpdateDataHandler(this, OnUpdateData, dataPosting_)) PostEditTextToField();
  SetModified(false);
  // Last, so that only text that got through the check and the post is remembered.
  if (mruList_->GetActive() && mruList_->GetAutoAdd()) mruList_->Add(GetText());
}

void TCustomDBEditEh::PostEditTextToField() {
  if (DataIndepended())
    dataLink_->SetText(GetEditText());
  else
    dataLink_->SetText(GetText());
}

void TCustomDBEditEh::InternalSetText(const String& text) {
  const bool saved = internalTextSetting_;
  internalTextSetting_ = true;
  auto restore = MakeScopeExit([this, saved] { internalTextSetting_ = saved; });
  // The base setter only fills the box; this class's own SetText would go on to post to the field.
  TCustomMaskEdit::SetText(text);
}

void TCustomDBEditEh::InternalSetValue(const Variant& value) { InternalSetText(VarToTextEh(value)); }

Variant TCustomDBEditEh::GetVariantValue() { return Variant(GetText()); }

// SetText and SetVariantValue both come through here. The link receives the step that fills the
// box together with the step that posts it, since an assignment from code is not followed by
// leaving the editor.
void TCustomDBEditEh::AssignFromCode(const std::function<void()>& assign) {
  dataLink_->SetFromCode(
      assign, [this] { UpdateData(); }, dataPosting_);
}

void TCustomDBEditEh::SetText(const String& value) {
  AssignFromCode([&] { InternalSetText(value); });
}

void TCustomDBEditEh::SetVariantValue(const Variant& value) {
  AssignFromCode([&] { InternalSetValue(value); });
}

// The sources are tried in order: the free value, Null without a field, the handler's value if it
// set handled, and at last the given reader. The handler is not asked about a free value.
Variant TCustomDBEditEh::ReadFieldValue(const std::function<Variant(TField*)>& read) {
  Variant value = Variant::Null();
  if (dataLink_->GetDataIndepended()) return dataLink_->DataIndependentValue;
  TField* field = GetField();
  if (!field) return value;
  bool handled = false;
  if (OnGetFieldData) OnGetFieldData(this, value, handled);
  return handled ? value : read(field);
}

void TCustomDBEditEh::Clear() { SetText(String()); }

// ---- Focus ----

void TCustomDBEditEh::SetFocused(bool value) {
  if (value == focused_) return;
  // Must be set before the reset below, since DataChanged chooses between edit text and display
  // text by it.
  focused_ = value;
  // Focused the editor shows the field's edit text, unfocused its display text.
  dataLink_->Reset();
  UpdateBorderActive();
  if (PaintsOverWidget()) Invalidate();
}

void TCustomDBEditEh::DoEnter() {
  // This can replace the text, so SelectAll has to come after it; a selection made earlier would
  // be lost.
  SetFocused(true);
  TCustomMaskEdit::DoEnter();
  if (GetAutoSelect()) SelectAll();
}

void TCustomDBEditEh::DoExit() {
  // A form going away takes its editors with it: nothing is written, nothing is asked.
  TCustomForm* form = GetParentForm(this);
  if (destroying_ || GetComponentState().Contains(csDestroying) ||
      (form && form->GetComponentState().Contains(csDestroying))) {
    // A closing form asks nothing: the mask's check on leaving is skipped.
    // NOLINTNEXTLINE(bugprone-parent-virtual-call)
    TWinControl::DoExit();
    return;
  }
  if (mruListControl_ && mruListControl_->GetVisible()) mruList_->CloseUp(false);
  // The mask's check on leaving refuses like the field does: the text stays selected for mending.
  try {
    TCustomMaskEdit::DoExit();
  } catch (...) {
    SelectAll();
    if (CanFocus()) SetFocus();
    throw;
  }
  dataLink_->UpdateRecordOnExit(this, [this] { SelectAll(); });
  // Only after the record is updated: SetFocused resets the link, which would take back text not
  // yet posted. If the update throws, this is not reached and the editor still counts as focused.
  SetFocused(false);
  CheckCursor();
}

void TCustomDBEditEh::CreateWnd() {
  TCustomMaskEdit::CreateWnd();
  UpdateEditReadOnly();
  UpdateButtonsBox();
  EditImageChanged();
}

// ---- Label ----

String TCustomDBEditEh::GetControlLabelCaption() {
  TField* field = GetField();
  return field ? field->GetDisplayName() : GetName();
}

Integer TCustomDBEditEh::GetControlTextBaseLine() {
  const Integer textHeight = GetFontTextHeightEh(nullptr, TControl::GetFont(), false);
  // With a font 13 high and borders of 1 pixel this gives 15, or 16 with the 3-D frame of an
  // editor that is not flat.
  return textHeight + 2 * GetSystemMetrics(SM_CYBORDER) + ((GetCtl3D() && !flat_) ? 1 : 0);
}

void TCustomDBEditEh::UpdateControlLabelBounds() {
  if (!controlLabel_ || !labelLocation_) return;
  TPoint pos;
  labelLocation_->CalcLabelPosForControl(controlLabel_->GetWidth(), controlLabel_->GetHeight(), pos);
  if (pos.X != controlLabel_->GetLeft() || pos.Y != controlLabel_->GetTop())
    controlLabel_->SetBounds(pos.X, pos.Y, controlLabel_->GetWidth(), controlLabel_->GetHeight());
}

void TCustomDBEditEh::ControlLabelLocationChanged() {
  if (!GetComponentState().Contains(csLoading)) UpdateControlLabelBounds();
}

void TCustomDBEditEh::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  TCustomMaskEdit::SetBounds(left, top, width, height);
  // The button box and the label depend on the bounds just set, so they follow the base call.
  UpdateButtonsBox();
  UpdateControlLabelBounds();
}

void TCustomDBEditEh::SetParent(TWinControl* parent) {
  TCustomMaskEdit::SetParent(parent);
  if (!controlLabel_) return;
  controlLabel_->UpdateParent();
  controlLabel_->UpdateVisibility();
  controlLabel_->UpdateCaption();
}

// ---- In-place mode ----

void TCustomDBEditEh::SetInplaceEditHolder(TWinControl* holder) {
  if (holder == inplaceEditHolder_) return;
  // The same object is kept twice: as a control for its handle, focus and messages, and as an
  // interface for what the editor asks it.
  inplaceEditHolder_ = holder;
  intfInplaceEditHolder_ = dynamic_cast<IInplaceEditHolderEh*>(holder);
  inplaceMode_ = holder != nullptr;
  if (holder && !intfInplaceEditHolder_)
    throw Exception(u"InplaceEditHolder have to support IInplaceEditHolderEh interface");
  UpdateEditReadOnly();
}

void TCustomDBEditEh::Hide() {
  if (!inplaceMode_) {
    SetVisible(false);
    return;
  }
  if (!HandleAllocated() || !GetVisible()) return;
  // Read before hiding, since a hidden window cannot keep the focus. The focus is then handed to
  // the holder, so the keyboard stays with the grid.
  const bool hadFocus = Focused();
  Invalidate();
  SetVisible(false);
  if (hadFocus && inplaceEditHolder_->HandleAllocated()) ::SetFocus(inplaceEditHolder_->GetHandle());
}

void TCustomDBEditEh::InternalMove(const TRect& loc, bool redraw) {
  if (!inplaceMode_) {
    SetBounds(loc.Left, loc.Top, loc.Width(), loc.Height());
    return;
  }
  // An empty rectangle stands for a cell that is not on view, so the editor is hidden, not shrunk.
  if (loc.IsEmpty()) {
    Hide();
    return;
  }
  HandleNeeded();
  if (!GetVisible()) redraw = true;
  Invalidate();
  // A cell editor moved elsewhere leaves its most-recently-used list behind.
  if (mruListControl_ && mruListControl_->GetVisible()) mruList_->CloseUp(false);
  SetBounds(loc.Left, loc.Top, loc.Width(), loc.Height());
  SetVisible(true);
  if (redraw) Invalidate();
  // The editor takes the focus only from its holder, so showing it in a grid without the focus
  // does not pull the keyboard away from another control.
  if (inplaceEditHolder_->Focused()) TCustomMaskEdit::SetFocus();
}

void TCustomDBEditEh::SetFocus() {
  // A hidden cell editor cannot take the focus, so the call is dropped and not passed on.
  if (inplaceMode_ && !GetVisible()) return;
  TCustomMaskEdit::SetFocus();
}
