// The edit box's buttons: their controls in the buttons box, clicks, mouse-downs and shortcuts, drop-down
// menus and drop-down forms, and the most-recently-used list that drops down under the editor.
#include "gridlib/editors/DBCtrlsEh.h"
#include "gridlib/pickers/MemoEditFormsEh.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/ScopeGuard.h"

// Lays out the editor's buttons and decides what a press, a click or a shortcut does with them.
// The buttons box keeps one record per button, the main one first, and the handlers find the
// button from the control that sent the event. EditButtonDown and EditButtonClick pass a handled
// flag from the program's handlers down to the built-in action, which runs through the replaceable
// procedure pointer below. A press may open a popup, and noClickCloseUp_ keeps the click ending
// that same press from closing it again. The MRU list is a separate popup, filtered by the typed
// text, which closes before another one opens.
TDefaultEditButtonActionProcEh DefaultEditButtonActionProcEh = DefaultEditButtonActionEh;

// ---- Buttons and their box ----

void TCustomDBEditEh::SetMainEditButton(TEditButtonEh* button) {
  // Takes ownership of the button, which must not be null because its handlers are assigned at
  // once.
  editButton_.reset(button);
  editButton_->OnChanged = TNotifyEvent(this, &TCustomDBEditEh::ButtonChanged);
  editButton_->OnRefComponentChanged =
      TRefComponentNotifyEventEh(this, &TCustomDBEditEh::EditButtonRefComponentChanged);
  // The box holds plain pointers, so record 0 is redirected here. ButtonChanged can't be relied on
  // for that, as it returns early while the editor has no window.
  if (buttonsBox_ && buttonsBox_->GetButtonsCount() > 0)
    buttonsBox_->BtnCtlList()[0].EditButton = editButton_.get();
  ButtonChanged(this);
}

void TCustomDBEditEh::CreateEditButtonControl(TObject*, TEditButtonControlEh*& control) {
  control = new TEditButtonControlEh(this);
  control->SetControlStyle(control->GetControlStyle() << csReplicatable);
  control->SetBounds(0, 0, 10, 17);
  control->SetTransparent(false);
}

void TCustomDBEditEh::ButtonChanged(TObject*) {
  // Without a window there is no client area to lay out and nothing to repaint.
  if (!HandleAllocated()) return;
  UpdateButtonsBox();
  UpdateEditButtonsState();
  Invalidate();
}

void TCustomDBEditEh::UpdateButtonsBox() {
  if (!buttonsBox_ || destroying_) return;
  const TRect client = GetClientRect();
  // The count, style and button pointers change as one batch. The width is read after EndLayout,
  // when the batch is complete.
  buttonsBox_->BeginLayout();
  buttonsBox_->SetButtonsCount(editButtons_->GetCount() + 1);
  buttonsBox_->SetFlat(flat_);
  buttonsBox_->SetMaxButtonHeight(client.Height());
  buttonsBox_->BtnCtlList()[0].EditButton = editButton_.get();
  // Record 0 belongs to the main button, so collection button i goes to record i + 1. Two extra
  // buttons give three records.
  for (Integer i = 0; i < editButtons_->GetCount(); ++i)
    buttonsBox_->BtnCtlList()[static_cast<size_t>(i) + 1].EditButton = editButtons_->GetEditButton(i);
  buttonsBox_->EndLayout();
  const Integer width = buttonsBox_->GetButtonsWidth();
  // With no width to show, the right text margin also goes back to 0, or the text would still stop
  // short of the edge.
  if (width <= 0) {
    buttonsBox_->SetVisible(false);
    Perform(EM_SETMARGINS, EC_RIGHTMARGIN, 0);
    return;
  }
  const Integer height = std::min(client.Height(), buttonsBox_->GetButtonHeight());
  const Integer left = UseRightToLeftAlignment() ? 0 : client.Width() - width;
  // The box is centred vertically and sits at the reading end. In a client area of 120 by 21, a
  // box 17 wide and 17 high is placed at left 103, top 2.
  buttonsBox_->SetBounds(left, (client.Height() - height) / 2, width, height);
  buttonsBox_->SetVisible(true);
  // The text stops where the buttons begin.
  Perform(EM_SETMARGINS, EC_RIGHTMARGIN, static_cast<LPARAM>(MAKELONG(0, static_cast<Word>(width))));
}

void TCustomDBEditEh::SetFlat(bool value) {
  if (value == flat_) return;
  flat_ = value;
  UpdateButtonsBox();
  if (GetAutoSize()) AdjustSize();
  Invalidate();
}

// The main button has the built-in action while it is visible. Another button has it when nothing
// else is set up on it: no click or down handler, no form by object or class name, and no menu.
bool TCustomDBEditEh::GetEditButtonDefaultAction(TEditButtonEh* button) {
  if (button == editButton_.get()) return button->GetVisible();
  TDropDownFormCallParamsEh* params = button->GetDropDownFormParams();
  return !button->OnClick && !button->OnDown && !params->GetDropDownForm() &&
         params->GetDropDownFormClassName().empty() && !button->GetDropdownMenu();
}

void TCustomDBEditEh::UpdateEditButtonsState() {
  if (!buttonsBox_ || destroying_) return;
  buttonsBox_->SetBorderActive(borderActive_);
  buttonsBox_->UpdateEditButtonControlsState();
  if (editButton_) editButton_->ParentDefinedDefaultAction = GetEditButtonDefaultAction(editButton_.get());
  for (Integer i = 0; i < editButtons_->GetCount(); ++i) {
    TEditButtonEh* button = editButtons_->GetEditButton(i);
    button->ParentDefinedDefaultAction = GetEditButtonDefaultAction(button);
  }
}

// Takes a plain object so that an event's sender can be passed directly. The result is null when
// the sender is not a control in the box.
TEditButtonEh* TCustomDBEditEh::ButtonOfControl(TObject* control) const {
  if (!buttonsBox_) return nullptr;
  for (const auto& rec : buttonsBox_->GetBtnCtlList())
    if (rec.EditButtonControl == control) return rec.EditButton;
  return nullptr;
}

TEditButtonControlEh* TCustomDBEditEh::GetEditButtonControlByEditButton(TEditButtonEh* button) {
  if (!buttonsBox_) return nullptr;
  for (const auto& rec : buttonsBox_->GetBtnCtlList())
    if (rec.EditButton == button) return rec.EditButtonControl;
  return nullptr;
}

// The main button comes first, then the others in collection order. Hidden buttons are passed
// over.
TEditButtonEh* TCustomDBEditEh::GetFirstDefaultActionEditButton() {
  if (editButton_ && editButton_->GetDefaultAction() && editButton_->GetVisible()) return editButton_.get();
  for (Integer i = 0; i < editButtons_->GetCount(); ++i) {
    TEditButtonEh* button = editButtons_->GetEditButton(i);
    if (button->GetDefaultAction() && button->GetVisible()) return button;
  }
  return nullptr;
}

bool TCustomDBEditEh::CanDropDown() const { return GetEnabled() && dataLink_->GetActive(); }

// Does nothing at this level, so it leaves the dropped-down fields as they are;
// ClearDroppedDownState is what resets them.
void TCustomDBEditEh::CloseUp(bool) {}

// The three fields describe one open popup and are set and cleared together. The control may be
// null, in which case no button is held down.
void TCustomDBEditEh::SetDroppedDownState(TEditButtonEh* button, TEditButtonControlEh* control) {
  droppedDown_ = true;
  droppedDownButton_ = button;
  droppedDownButtonControl_ = control;
  if (control) control->SetAlwaysDown(true);
}

void TCustomDBEditEh::ClearDroppedDownState() {
  if (droppedDownButtonControl_) droppedDownButtonControl_->SetAlwaysDown(false);
  droppedDown_ = false;
  droppedDownButton_ = nullptr;
  droppedDownButtonControl_ = nullptr;
}

// ---- Clicks, mouse-downs and shortcuts ----

void TCustomDBEditEh::BoxClick(TObject* sender) { EditButtonClick(sender); }

void TCustomDBEditEh::BoxDown(TObject* sender, bool topButton, bool& autoRepeat, bool& handled) {
  EditButtonDown(sender, topButton, autoRepeat, handled);
}

void TCustomDBEditEh::BoxMouseUp(TObject* sender, TMouseButton, TShiftState, Integer x, Integer y) {
  auto* control = dynamic_cast<TControl*>(sender);
  // A release outside the button brings no click to reset the flag, so it is reset here. Otherwise
  // the next real click would fail to close the popup.
  if (control && (x < 0 || x >= control->GetClientWidth() || y < 0 || y > control->GetClientHeight()))
    noClickCloseUp_ = false;
}

// The button's own click comes first, then OnButtonClick for the main button, then the default
// action. Each step runs only if the earlier ones left handled false.
void TCustomDBEditEh::EditButtonClick(TObject* sender) {
  bool handled = false;
  auto* control = dynamic_cast<TEditButtonControlEh*>(sender);
  TEditButtonEh* button = ButtonOfControl(sender);
  if (button) {
    button->Click(sender, handled);
    if (!handled && button == editButton_.get() && OnButtonClick) OnButtonClick(sender, handled);
    if (!handled && button->GetDefaultAction()) DefaultEditButtonClick(button, control, handled);
  }
  // A click on the button that opened the popup closes it, unless this click ends the press that
  // opened it. The flag covers one click, so it is cleared whatever happened.
  if (!handled && droppedDown_ && !noClickCloseUp_ && sender == droppedDownButtonControl_) CloseUp(false);
  noClickCloseUp_ = false;
}

void TCustomDBEditEh::EditButtonDown(TObject* sender, bool topButton, bool& autoRepeat, bool& handled) {
  handled = false;
  // Focus moves to the editor before anything opens, even when the button turns out to be
  // disabled.
  if (CanFocus() && !Focused()) SetFocus();
  auto* control = dynamic_cast<TEditButtonControlEh*>(sender);
  TEditButtonEh* button = ButtonOfControl(sender);
  if (!button || !control || !control->GetEnabled()) return;
  if (button == editButton_.get() && OnButtonDown) OnButtonDown(sender, topButton, autoRepeat, handled);
  // The main button reports its press through the editor's OnButtonDown above; the other buttons
  // use their own OnDown.
  if (!handled && button != editButton_.get() && button->OnDown)
    button->OnDown(sender, topButton, autoRepeat, handled);
  if (!handled) ShowDropDownForm(button, control, handled);
  if (!handled && button->GetDropdownMenu()) {
    // The menu opens at the button's lower left corner, in screen coordinates. The click still
    // waiting from this press is then removed, so that it doesn't act on the button after the
    // menu.
    TPoint pos = control->ClientToScreen(TPoint(0, control->GetHeight()));
    button->GetDropdownMenu()->Popup(pos.X, pos.Y);
    RemovePendingClickEh(control);
    handled = true;
  }
  // A button linked to an action gets no default press.
  if (!handled && !button->GetAction() && button->GetDefaultAction())
    DefaultEditButtonDown(button, control, topButton, autoRepeat, handled);
}

void TCustomDBEditEh::DefaultEditButtonClick(TEditButtonEh* button, TEditButtonControlEh* control,
                                             bool& handled) {
  if (DefaultEditButtonActionProcEh) DefaultEditButtonActionProcEh(this, button, control, false, handled);
}

void DefaultEditButtonActionEh(TCustomDBEditEh* editControl, TEditButtonEh* button,
                               TEditButtonControlEh* control, bool isMouseDown, bool& handled) {
  const TEditButtonStyleEh style = button->GetStyle();
  // Drop-down styles act on the press, while ellipsis and glyph buttons act on the click, so one
  // press and release runs a single action.
  if (isMouseDown && (style == ebsDropDownEh || style == ebsAltDropDownEh)) {
    if (control) editControl->OpenButtonDropDownForm(button, control, true, handled);
    return;
  }
  if (isMouseDown || (style != ebsEllipsisEh && style != ebsGlyphEh)) return;
  String text = editControl->GetText();
  // A box that may not change its text shows it with OK disabled.
  const bool readOnly = editControl->GetReadOnly() || !editControl->GetDataLink()->CanModify();
  // The text is written back only if the memo box returns true. The click counts as handled either
  // way.
  if (MemoEditWinEhEdit(text, TRect(), readOnly)) editControl->SetText(text);
  handled = true;
}

// Up-down buttons step the value of an editor that steps; a drop-down button (any other button of an
// editor with a popup of its own) drops down.
void TCustomDBEditEh::DefaultEditButtonDown(TEditButtonEh* button, TEditButtonControlEh* control,
                                            bool topButton, bool&, bool& handled) {
  const TEditButtonStyleEh style = button->GetStyle();
  if (style == ebsUpDownEh || style == ebsAltUpDownEh) {
    if (!CanStepValue()) return;
    // A read-only editor, or one whose data link refuses to edit, keeps its value, but the press
    // still counts as handled so that nothing else reacts to it.
    if (!readOnly_ && dataLink_->Edit()) StepValue(topButton);
    handled = true;
    return;
  }
  if (!HasOwnPopup()) {
    if (mruListControl_ && mruListControl_->GetVisible()) mruList_->CloseUp(false);
    if (DefaultEditButtonActionProcEh) DefaultEditButtonActionProcEh(this, button, control, true, handled);
    return;
  }
  // The popup is already open: leaving noClickCloseUp_ unset lets the click that follows close it.
  // So the first press opens and the second click closes.
  if (droppedDown_) return;
  ButtonDropDown(button, control, handled);
  noClickCloseUp_ = true;
}

// The MRU list gives way; an editor with a popup of its own shows it.
void TCustomDBEditEh::ButtonDropDown(TEditButtonEh* button, TEditButtonControlEh* control, bool& handled) {
  if (mruListControl_ && mruListControl_->GetVisible()) mruList_->CloseUp(false);
  if (!HasOwnPopup()) return;
  DropDownOwnPopup();
  // The state is recorded only if the popup really appeared, so that a refused drop-down leaves no
  // button held down.
  if (GetOwnPopupVisible()) SetDroppedDownState(button, control);
  handled = true;
}

bool TCustomDBEditEh::DoMouseWheel(TShiftState shift, Integer wheelDelta, TPoint mousePos) {
  if (TCustomMaskEdit::DoMouseWheel(shift, wheelDelta, mousePos)) return true;
  // The wheel steps the value only with no modifier key or button held. Returning false reports
  // the wheel as unused, and Edit comes last so that the earlier tests can fail without starting
  // an edit.
  if (!shift.Empty() || !CanStepValue() || readOnly_ || !dataLink_->Edit()) return false;
  StepValue(wheelDelta > 0);
  return true;
}

bool TCustomDBEditEh::HandleShortCut(Word key, TShiftState shift) {
  if (!buttonsBox_) return false;
  const TShortCut pressed = ShortCut(key, shift);
  for (const auto& rec : buttonsBox_->GetBtnCtlList()) {
    TEditButtonEh* button = rec.EditButton;
    // A button without a shortcut has 0, so a pressed value of 0 must not match it.
    if (!button || button->GetShortCut() != pressed || pressed == 0) continue;
    if (!button->GetEnabled() || !rec.EditButtonControl) return false;
    bool autoRepeat = false, handled = false;
    // A shortcut plays a full press and click. With an own popup, the first use opens it and the
    // second closes it, just as with the mouse.
    EditButtonDown(rec.EditButtonControl, false, autoRepeat, handled);
    EditButtonClick(rec.EditButtonControl);
    return true;
  }
  return false;
}

// A form configured on the button (by object or by class name) drops down under the editor; what it
// gives back goes into the field.
void TCustomDBEditEh::ShowDropDownForm(TEditButtonEh* button, TEditButtonControlEh* control, bool& handled) {
  TDropDownFormCallParamsEh* params = button->GetDropDownFormParams();
  if (!params->GetDropDownForm() && params->GetDropDownFormClassName().empty()) return;
  OpenButtonDropDownForm(button, control, false, handled);
}

void TCustomDBEditEh::OpenButtonDropDownForm(TEditButtonEh* button, TEditButtonControlEh* control,
                                             bool memoForm, bool& handled) {
  TDropDownFormCallParamsEh* params = button->GetDropDownFormParams();
  // A button already held down has its form open, so a second request is dropped.
  if (control->GetAlwaysDown()) return;
  // The click that closed the form must not open it again.
  TMsg pending;
  // The message is only looked at, not removed. It is recognised by carrying this button in
  // lParam.
  if (HandleAllocated() && PeekMessage(&pending, GetHandle(), WM_USER, WM_USER, PM_NOREMOVE) &&
      pending.lParam == ObjectToLParamEh(button)) {
    handled = true;
    return;
  }
  params->FEditControl = this;
  params->FEditButton = button;
  params->FEditButtonControl = control;
  params->FDataLink = dataLink_.get();
  params->FField = GetField();
  // The parameters stay with the button between calls, so the form getter is cleared first.
  // Otherwise a getter set for the memo form would replace the button's own form later.
  params->FOnGetActualDropDownFormProc = TGetDropDownFormEventEh();
  if (memoForm)
    params->FOnGetActualDropDownFormProc = [](TCustomForm*& form, bool& freeFormOnClose) {
      form = TMemoEditWinEh::GetGlobalRef();
      // The memo form is one shared instance and must survive being closed.
      freeFormOnClose = false;
    };
  params->FOnGetVarValueProc = [this](Variant& value) { value = GetVariantValue(); };
  params->FOnSetVarValueProc = [this](const Variant& value) { SetVariantValue(value); };
  params->FOnOpenDropDownFormProc = [this](TControl* editControl, TEditButtonEh* b, TCustomForm*& form,
                                           TDynVarsEh* dynParams) {
    // Read-only is set before the program's OnOpenDropDownForm runs, so that handler sees the form
    // with it already applied.
    if (auto* dropDown = dynamic_cast<TCustomDropDownFormEh*>(form))
      dropDown->SetReadOnly(readOnly_ || !dataLink_->CanModify());
    if (OnOpenDropDownForm) OnOpenDropDownForm(editControl, b, form, dynParams);
  };
  params->FOnCloseDropDownFormProc = [this](TControl* editControl, TEditButtonEh* b, bool accept,
                                            TCustomForm* form, TDynVarsEh* dynParams) {
    if (buttonsBox_)
      for (const auto& rec : buttonsBox_->GetBtnCtlList())
        if (rec.EditButtonControl) rec.EditButtonControl->SetAlwaysDown(false);
    if (OnCloseDropDownForm) OnCloseDropDownForm(editControl, b, accept, form, dynParams);
  };
  control->SetAlwaysDown(true);
  // If opening throws, the guard lets the button up again. After a normal return the button stays
  // down while handled is true, and the close callback above releases it.
  auto release = MakeScopeExit([control] { control->SetAlwaysDown(false); });
  params->CheckShowDropDownForm(handled);
  release.Release();
  if (!handled) control->SetAlwaysDown(false);
}

// ---- MRU list ----

void TCustomDBEditEh::ShowPopupListUnder(TPopupListboxFormEh* list, Integer count, Integer rows,
                                         Integer width, Integer minItemHeight, TAlignment align) {
  ShowPopupListUnderControlEh(this, TControl::GetFont(), list, count, rows, width, minItemHeight, align);
}

void ShowPopupListUnderControlEh(TControl* control, TFont* font, TPopupListboxFormEh* list, Integer count,
                                 Integer rows, Integer width, Integer minItemHeight, TAlignment align) {
  // The text height plus 3, but at least the given minimum: text of 13 gives 16, or 20 if the
  // minimum is 20.
  const Integer itemHeight = std::max(GetFontTextHeightEh(nullptr, font, false) + 3, minItemHeight);
  list->HandleNeeded();
  // Setting the item height recounts a list over its own items; a list over external items was given
  // its count by its owner.
  list->SetItemHeight(itemHeight);
  const Integer frame = list->GetBorderSize() + 2 * list->GetPopupBorderWidth();
  // Shows at most the given number of rows and at least one, even for an empty list. With 20
  // items, 7 rows, a height of 16 and a frame of 4, the list is 4 + 7 * 16 = 116 high.
  const Integer height = frame + std::max<Integer>(1, std::min(count, rows)) * itemHeight;
  // The size is set first because placing the list under the control needs it; the second
  // SetBounds then moves it.
  list->SetBounds(0, 0, width, height);
  TPoint pos;
  PlacePopupListUnderControlEh(control, list, pos, align);
  list->SetBounds(pos.X, pos.Y, list->GetWidth(), list->GetHeight());
  list->Show();
}

void PlacePopupListUnderControlEh(TControl* control, TPopupListboxFormEh* list, TPoint& pos,
                                  TAlignment align) {
  list->SetBiDiMode(control->GetBiDiMode());
  PlacePopupUnderControlEh(control, list, AlignmentAsControlReadsEh(control, align), pos);
}

void TCustomDBEditEh::FilterMRUItem(const String& item, bool& accept) {
  const String text = GetText();
  // An item passes if it begins with the typed text. For "Lon", the first three characters of
  // "London" are compared, while "Lo" is refused as too short. Empty text accepts every item.
  accept = item.size() >= text.size() && AnsiCompareTextEh(item.substr(0, text.size()), text) == 0;
}

void TCustomDBEditEh::UpdateMRUList() {
  // Text that changes while the editor lacks focus, such as on moving to another record, must not
  // open the list.
  if (!mruList_->GetActive() || !focused_) return;
  const String text = GetText();
  if (text.empty()) {
    if (mruListControl_ && mruListControl_->GetVisible()) mruList_->CloseUp(false);
    return;
  }
  mruList_->DropDown();
}

void TCustomDBEditEh::MRUListDropDown(TObject*) {
  if (!mruListControl_) {
    mruListControl_ = new TMRUListboxEh(this);
    mruListControl_->FreeNotification(this);
    mruListControl_->SetVisible(false);
    mruListControl_->OnMouseUp = TMouseEvent(this, &TCustomDBEditEh::MRUListMouseUp);
  }
  TStrings* items = mruListControl_->GetItems();
  items->Clear();
  mruList_->FilterItemsTo(items, GetText());
  // When typing leaves no match, a list still open from the previous text is closed.
  if (items->GetCount() == 0) {
    if (mruListControl_->GetVisible()) mruList_->CloseUp(false);
    return;
  }
  ShowPopupListUnder(mruListControl_, items->GetCount(), mruList_->GetRows(),
                     mruList_->GetWidth() > 0 ? mruList_->GetWidth() : GetWidth());
  // Nothing is selected at first, so accepting without picking an item leaves the text alone.
  mruListControl_->SetItemIndex(-1);
  mruList_->SetDroppedDown(true);
}

void TCustomDBEditEh::MRUListCloseUp(TObject*, bool accept) {
  if (!mruListControl_) return;
  const Integer index = mruListControl_->GetItemIndex();
  String chosen;
  // The chosen text is read before the list is hidden and its state reset. An index out of range
  // leaves it empty, which counts as no choice.
  if (accept && index >= 0 && index < mruListControl_->GetCount())
    chosen = mruListControl_->GetItems()->Strings(index);
  mruListControl_->SetVisible(false);
  mruList_->SetDroppedDown(false);
  // The list is closed by now, so a field that refuses editing still loses its popup but keeps its
  // text. After a change, the data link is told as well, so that the new text reaches the field.
  if (!accept || chosen.empty() || !EditCanModify()) return;
  InternalSetText(chosen);
  dataLink_->Modified();
  SetModified(true);
  SelectAll();
}

void TCustomDBEditEh::MRUListMouseUp(TObject*, TMouseButton button, TShiftState, Integer, Integer) {
  // A left release with no item selected leaves the list open.
  if (button == mbLeft && mruListControl_ && mruListControl_->GetItemIndex() >= 0) mruList_->CloseUp(true);
}
