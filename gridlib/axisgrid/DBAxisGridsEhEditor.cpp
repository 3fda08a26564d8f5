// The axis grid's cell editor: the edit style chosen from the bar and its field, the drop-down that
// serves it (pick list, calendar, calculator, data list), the keys that open, move and close it, the
// typing search in pick lists and the writing of a chosen value into the grid's pending edit.
#include <algorithm>
#include <utility>

#include "gridlib/axisgrid/DBAxisGridsEh.h"
#include "gridlib/editors/DBCtrlsEh.h"
#include "gridlib/pickers/CalculatorEh.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ScopeGuard.h"

namespace {

// The editor reads as its bar: right to left its parts stand mirrored, the buttons at its left edge.
TRect ReadingRect(TAxisBarEh* bar, Integer width, const TRect& rect) {
  // Mirrors around the editor's width: in an editor 100 wide, a button strip from 80 to 100 lands
  // at 0 to 20. The width is kept, and left and right swap roles so that Left stays the smaller.
  if (!bar || !bar->UseRightToLeftAlignment()) return rect;
  return TRect(width - rect.Right, rect.Top, width - rect.Left, rect.Bottom);
}

bool IsPickStyle(TEditStyle s) { return s == esPickList || s == esAltPickList; }
bool IsListDataSetStyle(TEditStyle s) {
  return s == esLookupDataList || s == esAltLookupDataList || s == esDataList || s == esAltDataList;
}
bool IsCalendarStyle(TEditStyle s) { return s == esDateCalendar || s == esAltCalendar; }
// Plain time fields are left out here; UpdateContents tests ftTime separately where it accepts
// them.
bool IsDateType(TFieldType t) { return t == ftDate || t == ftDateTime || t == ftTimeStamp; }

// The dataset a bar's drop-down list shows: its drop-down box's list source, else its lookup's.
TDataSet* ListDataSetOf(TAxisBarEh* bar) {
  // The drop-down box's own source wins even on a lookup bar. Null means there is no list to show,
  // and callers have to check for it.
  if (TDataSet* ds = bar->GetListDataSet()) return ds;
  return bar->LookupActive() ? bar->GetLookupParams()->GetLookupDataSet() : nullptr;
}

// The field typed text is searched in and the field that gives the key, for a list-dataset bar.
String ListSearchField(TAxisBarEh* bar) {
  // For a data list the stored value is the list text itself, so one field serves both searching
  // and writing. Other bars reach the lookup parameters, so this expects a bar whose type is a
  // data list or whose lookup is active.
  return bar->GetBarType() == ctDataList ? bar->GetDropDownBoxListField()
                                         : bar->GetLookupParams()->GetLookupDisplayFieldName();
}

}  // namespace

// ======================= The inner edit =======================

TDBAxisGridnplaceEditCoreControl::TDBAxisGridnplaceEditCoreControl(TComponent* owner)
    : GridsEh::TInplaceEditCoreControl(owner) {
  SetAutoSize(false);
}

// Keys are tried in a fixed order: opening and closing the list, the main button, walking a list,
// then Backspace and Delete on list values. A handled key is set to 0 so the edit control does not
// act on it as well; the rest reaches the inherited handler.
void TDBAxisGridnplaceEditCoreControl::KeyDown(Word& key, TShiftState shift) {
  auto* editor = dynamic_cast<TDBAxisGridInplaceEdit*>(GetParentEdit());
  TCustomDBAxisGridEh* grid = editor ? editor->GetAxisGrid() : nullptr;
  TAxisBarEh* bar = editor ? editor->GetBar() : nullptr;
  // Without a grid or a selected bar there is nothing to decide by, so the key is treated as in a
  // plain editor.
  if (!editor || !grid || !bar) return inherited::KeyDown(key, shift);
  const TEditStyle style = editor->GetEditStyle();
  const bool listVisible = editor->GetListVisible();
  // Alt+Down opens, Alt+Up or Alt+Down on an open list closes it taking the choice.
  if ((key == VK_UP || key == VK_DOWN) && shift.Contains(ssAlt)) {
    // Closing this way accepts the choice, as Enter does.
    if (listVisible)
      editor->CloseUp(true);
    else
      editor->DropDown();
    key = 0;
    return;
  }
  if ((key == VK_RETURN || key == VK_ESCAPE) && listVisible && !shift.Contains(ssAlt)) {
    // With a not-in-list handler a typed text the list does not hold stays for the handler: the list
    // closes taking nothing.
    if (key == VK_RETURN && bar->OnNotInList && dynamic_cast<IAxisGridDataListEh*>(editor->GetActiveList())) {
      TDataSet* list = ListDataSetOf(bar);
      const String field = ListSearchField(bar);
      // Read before CloseUp, which puts back the text from before the list opened. The typed text
      // is then set again and its key looked up anew, so the not-in-list handler later gets what
      // was typed.
      const String typed = editor->GetText();
      if (!list || !list->GetActive() || field.empty() ||
          !list->Locate(field, Variant(typed), {loCaseInsensitive})) {
        editor->CloseUp(false);
        editor->SetText(typed);
        editor->UpdateEditKeyValue();
        key = 0;
        return;
      }
    }
    // Enter accepts and Escape cancels. The key stops here, so the same press does not also act on
    // the cell or the grid.
    editor->CloseUp(key == VK_RETURN);
    key = 0;
    return;
  }
  // The shift state must be Ctrl alone, and the list closed; an open list has already taken Enter
  // above.
  if (key == VK_RETURN && shift == TShiftState{ssCtrl} && !listVisible) {
    // Ctrl+Enter is the keyboard's click on the main button: the grid hears of it first.
    const bool clickStyle = style == esEllipsis || style == esDropDown || style == esAltDropDown;
    if (clickStyle) grid->EditButtonClick(bar, bar->GetEditButton());
    if (editor->GetActiveList()) editor->DropDown();
    if (clickStyle || editor->GetActiveList()) {
      // The line feed the key would type is not text.
      dropLineFeed_ = true;
      key = 0;
      return;
    }
  }
  // With Shift held the keys are left to the edit control, where they extend the selection.
  if (listVisible && IsPickStyle(style) && !shift.Contains(ssShift) &&
      (key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT)) {
    TPopupListboxFormEh* list = editor->GetPickList();
    // The row is worked out here and the editor's text follows it. The dataset is not touched yet:
    // CloseUp writes the choice or puts the old text back.
    const Integer i = TDBAxisGridInplaceEdit::PopupListRowForKey(list, key);
    list->SetItemIndex(i);
    if (i >= 0 && list->GetItems()->Get(i) != editor->GetText()) editor->SetText(list->GetItems()->Get(i));
    key = 0;
    return;
  }
  const TAxisBarEhType type = bar->GetBarType();
  // Backspace needs care on list bars because the part after the caret is often a completion the
  // user did not type.
  if (key == VK_BACK && shift.Empty() &&
      (type == ctPickList || type == ctLookupField || type == ctKeyPickList || type == ctDataList)) {
    const Integer start = GetSelStart();
    if (bar->GetLimitTextToListValues()) {
      // A text limited to the list is not shortened: the caret steps back over the completed entry.
      SetSelStart(std::max<Integer>(0, start - 1));
      SetSelLength(0);
    } else if (type != ctPickList && bar->CanModify(true)) {
      const String text = GetText();
      // The completed part goes with the character before the caret.
      String kept = text.substr(0, static_cast<size_t>(start)) +
                    text.substr(static_cast<size_t>(start) + static_cast<size_t>(GetSelLength()));
      const Integer at = std::max<Integer>(0, start - 1);
      if (start > 0) kept.erase(static_cast<size_t>(start - 1), 1);
      editor->SetText(kept);
      SetSelStart(at);
      SetSelLength(0);
      // The shortened text may name another record or none, so the key is searched again before
      // the list is filtered.
      editor->UpdateEditKeyValue();
      if (editor->ListAutoFiltered()) editor->ApplyListTextFilter(kept.substr(0, static_cast<size_t>(at)));
    } else if (type != ctPickList) {
      key = 0;
      return;
    } else {
      return inherited::KeyDown(key, shift);
    }
    key = 0;
    return;
  }
  if (listVisible && IsListDataSetStyle(style) && !shift.Contains(ssShift) &&
      (key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT)) {
    // The open list walks its records; the editor shows the one it stands on.
    if (auto* list = dynamic_cast<IAxisGridDataListEh*>(editor->GetActiveList())) {
      list->ListKeyDown(key, shift);
      // Text and key are set together, so the pending edit does not pair one record's text with
      // another's key.
      if (list->GetSelectedItem() != editor->GetText() && bar->CanModify(true)) {
        editor->SetText(list->GetSelectedItem());
        grid->SetEditTextValue(list->GetSelectedItem());
        grid->SetEditKeyValue(list->GetKeyValue());
        editor->SelectAll();
      }
    }
    key = 0;
    return;
  }
  // Delete on a list-bound value clears it only as a whole; with a not-in-list handler the selection
  // goes as in a plain edit.
  if (key == VK_DELETE && shift.Empty() &&
      (type == ctLookupField || type == ctKeyPickList ||
       (type == ctPickList && bar->GetLimitTextToListValues())) &&
      bar->CanModify(false)) {
    // Cleared before the checks below, so a Delete that is refused does not reach the edit control
    // either.
    key = 0;
    if (GetSelStart() == 0 && GetSelLength() == static_cast<Integer>(GetText().size()) &&
        bar->CanModify(true)) {
      if (IsListDataSetStyle(style)) {
        // The lookup writes its key fields, so those must be changeable and the dataset must enter
        // edit before anything is cleared.
        if (!FieldsCanModifyEh(bar->GetLookupParams()->GetKeyFields()) || !grid->GetDataLink()->Edit())
          return;
        grid->GetDataLink()->Modified();
        // The pending key, the pending text, the shown text and an open list are emptied together;
        // a key left behind would be written back for an empty text.
        grid->SetEditKeyValue(Variant::Null());
        grid->SetEditTextValue(String());
        editor->SetText(String());
        if (auto* box = dynamic_cast<IAxisGridDataListEh*>(editor->GetActiveList()); box && listVisible)
          box->SetKeyValue(Variant::Null());
        if (editor->ListAutoFiltered()) editor->ApplyListTextFilter(String());
      } else if (type == ctKeyPickList) {
        editor->SetText(String());
        grid->SetEditTextValue(String());
        grid->SetEditKeyValue(Variant::Null());
      }
    } else if (bar->OnNotInList && bar->CanModify(true)) {
      const String text = GetText();
      const Integer start = GetSelStart();
      editor->SetText(text.substr(0, static_cast<size_t>(start)) +
                      text.substr(static_cast<size_t>(start) + static_cast<size_t>(GetSelLength())));
      SetSelStart(start);
      SetSelLength(0);
      editor->UpdateEditKeyValue();
    }
    return;
  }
  inherited::KeyDown(key, shift);
}

void TDBAxisGridnplaceEditCoreControl::KeyPress(Char& key) {
  // The flag is cleared by whichever character comes next, so it can swallow one line feed at most
  // and cannot affect later typing.
  const bool dropLineFeed = std::exchange(dropLineFeed_, false);
  if (dropLineFeed && (key == u'\n' || key == u'\r')) {
    key = 0;
    return;
  }
  auto* editor = dynamic_cast<TDBAxisGridInplaceEdit*>(GetParentEdit());
  TAxisBarEh* bar = editor ? editor->GetBar() : nullptr;
  if (editor && bar) {
    TField* f = bar->GetField();
    // Either key gives the locale's decimal separator, so a numeric keypad's point works where a
    // comma is expected.
    if (f && dynamic_cast<TNumericField*>(f) && (key == u'.' || key == u','))
      key = FormatSettings.DecimalSeparator;
    // The list opens before the search below, so the search can also move the row of the list just
    // opened.
    if (key >= 32 && !editor->GetListVisible() && editor->GetActiveList() && bar->GetAutoDropDown())
      editor->DropDown();
    // LocateTypedText takes the character by reference. Empty on return means it was used for a
    // completion or refused; either way the edit control must not insert it again.
    String typed(1, key);
    editor->LocateTypedText(typed);
    if (typed.empty()) {
      key = 0;
      return;
    }
  }
  inherited::KeyPress(key);
}

// ======================= The editor =======================

TDBAxisGridInplaceEdit::TDBAxisGridInplaceEdit(TComponent* owner) : GridsEh::TInplaceEdit(owner) {
  RecreateEditCoreControl();
  // The strip starts empty and hidden; UpdateEditButtons fills and places it once a bar is known.
  buttonsBox_ = new TEditButtonsBoxEh(this);
  buttonsBox_->SetBounds(0, 0, 0, 0);
  buttonsBox_->SetVisible(false);
  buttonsBox_->SetParent(this);
  // The strip asks for its button controls through this event. The editor is passed as their
  // owner, and the size is a starting one.
  buttonsBox_->OnCreateEditButtonControl = [this](TObject*, TEditButtonControlEh*& control) {
    control = new TEditButtonControlEh(this);
    control->SetBounds(0, 0, 10, 17);
  };
  // A press and the click that ends it are separate events: the press opens a list, and the click
  // may close it. noClickCloseUp_ keeps one mouse action from doing both.
  buttonsBox_->OnDown = [this](TObject* sender, bool topButton, bool& autoRepeat, bool& handled) {
    EditButtonDown(sender, topButton, autoRepeat, handled);
  };
  buttonsBox_->OnClick = [this](TObject* sender) { EditButtonClick(sender); };
  buttonsBox_->OnMouseUp = TMouseEvent(this, &TDBAxisGridInplaceEdit::EditButtonMouseUp);
  buttonsBox_->OnMouseMove = TMouseMoveEvent(this, &TDBAxisGridInplaceEdit::EditButtonMouseMove);
}

// The bar's main button and its further buttons, at the editor's trailing edge.
void TDBAxisGridInplaceEdit::UpdateEditButtons() {
  // Slot 0 belongs to the main button and slot i + 1 to further button i. Other methods test slot
  // 0 for the main button, so this order has to stay.
  TAxisBarEh* bar = GetBar();
  TCustomDBAxisGridEh* grid = GetAxisGrid();
  if (!bar || !grid) {
    buttonsBox_->SetVisible(false);
    return;
  }
  TEditButtonEh* main = bar->GetEditButton();
  const bool style = editStyle_ != esSimple;
  // The slots are changed between BeginLayout and EndLayout, and the strip's width is read after
  // that.
  buttonsBox_->BeginLayout();
  buttonsBox_->SetButtonsCount(1 + bar->GetEditButtons()->GetCount());
  buttonsBox_->SetFlat(grid->GetFlat());
  buttonsBox_->SetMaxButtonHeight(GetHeight());
  // A simple style with a hidden main button leaves slot 0 empty instead of moving the others
  // down.
  buttonsBox_->BtnCtlList()[0].EditButton = style || main->GetVisible() ? main : nullptr;
  for (Integer i = 0; i < bar->GetEditButtons()->GetCount(); ++i)
    buttonsBox_->BtnCtlList()[static_cast<size_t>(i) + 1].EditButton =
        bar->GetEditButtons()->GetEditButton(i);
  if (!buttonsBox_->BtnCtlList()[0].EditButton) buttonsBox_->BtnCtlList()[0].EditButton = nullptr;
  buttonsBox_->EndLayout();
  const Integer width = buttonsBox_->GetButtonsWidth();
  buttonsBox_->SetBoundsRect(
      ReadingRect(GetBar(), GetWidth(), TRect(GetWidth() - width, 0, GetWidth(), GetHeight())));
  // A strip without width is hidden, and CalcEditRect then takes no room from the text.
  buttonsBox_->SetVisible(width >= 1);
}

// Maps the control that sent an event back to its button; null tells the handlers that the sender
// is not in this strip.
TEditButtonEh* TDBAxisGridInplaceEdit::ButtonOfControl(TObject* control) const {
  if (!control) return nullptr;
  for (const auto& entry : buttonsBox_->GetBtnCtlList())
    if (entry.EditButtonControl == control) return entry.EditButton;
  return nullptr;
}

// The pressed look goes to the first button that shows, which need not be slot 0. With none
// showing the result is -1, and the callers check for that.
Integer TDBAxisGridInplaceEdit::FirstVisibleButtonIndex() const {
  const auto& strip = buttonsBox_->GetBtnCtlList();
  for (size_t i = 0; i < strip.size(); ++i)
    if (strip[i].EditButtonControl && strip[i].EditButtonControl->GetVisible())
      return static_cast<Integer>(i);
  return -1;
}

bool TDBAxisGridInplaceEdit::GetEditButtonPressed() const {
  const Integer i = FirstVisibleButtonIndex();
  return i >= 0 && buttonsBox_->GetBtnCtlList()[static_cast<size_t>(i)].EditButtonControl->GetAlwaysDown();
}

void TDBAxisGridInplaceEdit::SetEditButtonPressed(bool value) {
  const Integer i = FirstVisibleButtonIndex();
  if (i >= 0) buttonsBox_->BtnCtlList()[static_cast<size_t>(i)].EditButtonControl->SetAlwaysDown(value);
}

void TDBAxisGridInplaceEdit::UpdateEditButtonDefaultActions() {
  TAxisBarEh* bar = GetBar();
  if (!bar) return;
  buttonsBox_->SetBorderActive(true);
  buttonsBox_->UpdateEditButtonControlsState();
  auto& strip = buttonsBox_->BtnCtlList();
  TEditButtonEh* main = bar->GetEditButton();
  // One button at most gets the default action: the first, main button before further ones, that
  // has neither a click nor a press handler. If the main button handles its own clicks, the next
  // free one takes the action.
  bool held = false;
  if (!strip.empty() && strip[0].EditButton == main) {
    main->ParentDefinedDefaultAction = !main->OnClick && !main->OnDown;
    held = main->ParentDefinedDefaultAction;
  }
  for (Integer i = 0; i < bar->GetEditButtons()->GetCount(); ++i) {
    TEditButtonEh* button = bar->GetEditButtons()->GetEditButton(i);
    button->ParentDefinedDefaultAction = !held && !button->OnClick && !button->OnDown;
    held = held || button->ParentDefinedDefaultAction;
  }
}

void TDBAxisGridInplaceEdit::EditButtonDown(TObject* sender, bool topButton, bool& autoRepeat,
                                            bool& handled) {
  if (CanFocus()) SetFocus();
  handled = false;
  TAxisBarEh* bar = GetBar();
  TCustomDBAxisGridEh* grid = GetAxisGrid();
  TEditButtonEh* button = ButtonOfControl(sender);
  auto* control = dynamic_cast<TEditButtonControlEh*>(sender);
  if (!bar || !grid || !button) return;
  // The handler goes first and can stop the rest. After it come the drop-down form, the button's
  // menu, the editor's default action and the grid's; each runs only if nothing before it handled
  // the press.
  if (button->OnDown) button->OnDown(sender, topButton, autoRepeat, handled);
  const auto& strip = buttonsBox_->GetBtnCtlList();
  // The click that closed a drop-down form opened from this strip must not open it again.
  const bool closeUpPending =
      IsButtonCloseUpPending(strip.empty() ? nullptr : strip[0].EditButtonControl, button);
  if (!handled && !closeUpPending) ButtonDropDownForm(button, control, handled);
  if (!handled && button->GetDropdownMenu() && control) {
    // The menu hangs from the button's lower left corner. Popup returns when the menu is gone, and
    // a click still waiting for the button is then removed.
    const TPoint at = control->ClientToScreen(TPoint(0, control->GetHeight()));
    button->GetDropdownMenu()->Popup(at.X, at.Y);
    RemovePendingClickEh(control);
    handled = true;
  }
  if (!handled && button->GetDefaultAction() && !closeUpPending) EditButtonDefaultAction(topButton, handled);
  if (!handled && editStyle_ != esEllipsis && button->GetDefaultAction() && !closeUpPending)
    grid->EditButtonDefaultAction(bar, this, bar->GetEditButton(), true, handled);
}

void TDBAxisGridInplaceEdit::EditButtonClick(TObject* sender) {
  TAxisBarEh* bar = GetBar();
  TCustomDBAxisGridEh* grid = GetAxisGrid();
  TEditButtonEh* button = ButtonOfControl(sender);
  if (!bar || !grid || !button) return;
  const auto& strip = buttonsBox_->GetBtnCtlList();
  // The grid's click event belongs to the main button and to styles without a list of their own;
  // further buttons report through their own Click.
  const bool mainControl = !strip.empty() && strip[0].EditButtonControl == sender;
  if (mainControl && (editStyle_ == esEllipsis || editStyle_ == esDropDown || editStyle_ == esAltDropDown))
    grid->EditButtonClick(bar, button);
  bool handled = false;
  button->Click(sender, handled);
  if (!handled && button->GetDefaultAction())
    grid->EditButtonDefaultAction(bar, this, button, false, handled);
  const Integer first = FirstVisibleButtonIndex();
  const bool firstControl = first >= 0 && strip[static_cast<size_t>(first)].EditButtonControl == sender;
  // A second click on the button closes an open list without taking a choice. After the click that
  // opened the list, noClickCloseUp_ is still set, so the list stays.
  if (!handled && droppedDown_ && !noClickCloseUp_ && (mainControl || firstControl)) CloseUp(false);
  // The flag covers one click and is cleared whether or not it was needed.
  noClickCloseUp_ = false;
}

void TDBAxisGridInplaceEdit::EditButtonMouseUp(TObject* sender, TMouseButton button, TShiftState, Integer x,
                                               Integer y) {
  auto* control = dynamic_cast<TControl*>(sender);
  // A release outside the button brings no click to clear the flag. Left set, it would make the
  // next real click fail to close the list.
  if (control && (x < 0 || x >= control->GetClientWidth() || y < 0 || y >= control->GetClientHeight()))
    noClickCloseUp_ = false;
  // The drag mark is taken and cleared in one step, so a release counts for the list only after a
  // move into it.
  if (!std::exchange(dragIntoList_, false) || !control || button != mbLeft) return;
  // The button still has the mouse capture from the press, so the list gets no release of its own.
  // Passing it on lets press, drag and release pick an entry in one movement.
  const TPoint screen = control->ClientToScreen(TPoint(x, y));
  if (TWinControl* target = ListWindowAt(screen))
    target->Perform(WM_LBUTTONUP, 0, PointToLParam(target->ScreenToClient(screen)));
}

void TDBAxisGridInplaceEdit::EditButtonMouseMove(TObject* sender, TShiftState shift, Integer x, Integer y) {
  const auto& strip = buttonsBox_->GetBtnCtlList();
  auto* control = dynamic_cast<TControl*>(sender);
  // Dragging into the list works from the main button's control with the left button held.
  if (!control || strip.empty() || strip[0].EditButtonControl != sender || !shift.Contains(ssLeft)) return;
  const TPoint screen = control->ClientToScreen(TPoint(x, y));
  TWinControl* target = ListWindowAt(screen);
  if (!target) return;
  dragIntoList_ = true;
  // Coordinates go from the button to the screen and then to the window under the mouse, as the
  // message expects that window's own client coordinates.
  target->Perform(WM_MOUSEMOVE, MK_LBUTTON, PointToLParam(target->ScreenToClient(screen)));
}

TWinControl* TDBAxisGridInplaceEdit::ListWindowAt(TPoint screen) const {
  // With no open list there is no target, so the drag handlers send nothing.
  if (!listVisible_ || !activeList_ || !activeList_->GetVisible()) return nullptr;
  TWinControl* window = activeList_;
  if (!PtInRect(window->GetClientRect(), window->ScreenToClient(screen))) return nullptr;
  // Descends to the innermost window control at the point, because the popup is a form and the
  // messages have to reach the grid inside it.
  while (auto* child =
             dynamic_cast<TWinControl*>(window->ControlAtPos(window->ScreenToClient(screen), false, true)))
    window = child;
  return window;
}

void TDBAxisGridInplaceEdit::UpdateCoreControlBounds() {
  // The buttons are laid out before the inner edit, whose rectangle gives up the width they take.
  UpdateEditButtons();
  UpdateEditButtonDefaultActions();
  GridsEh::TInplaceEdit::UpdateCoreControlBounds();
}

TDBAxisGridInplaceEdit::~TDBAxisGridInplaceEdit() = default;

GridsEh::TInplaceEditCoreControl* TDBAxisGridInplaceEdit::CreateEditCoreControl() {
  return new TDBAxisGridnplaceEditCoreControl(this);
}

TCustomDBAxisGridEh* TDBAxisGridInplaceEdit::GetAxisGrid() const {
  return dynamic_cast<TCustomDBAxisGridEh*>(GetGrid());
}

// The bar is looked up afresh each time from the grid's selection, so the editor keeps no pointer
// that a removed bar could leave behind. An index out of range gives null.
TAxisBarEh* TDBAxisGridInplaceEdit::GetBar() const {
  TCustomDBAxisGridEh* grid = GetAxisGrid();
  if (!grid) return nullptr;
  const Integer index = grid->GetSelectedIndex();
  if (index < 0 || index >= grid->GetAxisBars()->GetCount()) return nullptr;
  return grid->GetAxisBars()->GetAxisBar(index);
}

void TDBAxisGridInplaceEdit::UpdateContents() {
  TCustomDBAxisGridEh* grid = GetAxisGrid();
  TAxisBarEh* bar = GetBar();
  // Without a bar there is no style to choose, and the plain editor's behaviour remains.
  if (!grid || !bar) return GridsEh::TInplaceEdit::UpdateContents();
  const TAxisBarEhType type = bar->GetBarType();
  TField* field = bar->GetField();
  // A read-only bar gets no pick list; its style then falls to one of the later cases.
  const bool pickAllowed = (type == ctPickList || type == ctKeyPickList) && !bar->GetReadOnly();
  const bool dateField = field && IsDateType(field->GetDataType());
  const bool lookup = bar->LookupActive();
  TEditStyle style = esSimple;
  switch (bar->GetButtonStyle()) {
    // The order decides when several fit: a lookup wins over a pick list, that over a data list,
    // then a date calendar, and a drop-down form comes last.
    case TCellButtonStyleEh::cbsAuto:
      if (lookup)
        style = esLookupDataList;
      else if (pickAllowed)
        style = esPickList;
      else if (type == ctDataList)
        style = esDataList;
      else if (dateField && !bar->GetReadOnly())
        style = esDateCalendar;
      else if (bar->GetDropDownFormParams()->GetDropDownForm() ||
               !bar->GetDropDownFormParams()->GetDropDownFormClassName().empty())
        style = esDropDown;
      break;
    case TCellButtonStyleEh::cbsEllipsis:
      style = esEllipsis;
      break;
    case TCellButtonStyleEh::cbsNone:
      style = esSimple;
      break;
    case TCellButtonStyleEh::cbsUpDown:
      style = esUpDown;
      break;
    case TCellButtonStyleEh::cbsDropDown:
      // A button is asked for outright here, so when no list fits the style is still a drop-down,
      // served by the calculator or by a form.
      style = lookup               ? esLookupDataList
              : pickAllowed        ? esPickList
              : type == ctDataList ? esDataList
                                   : esDropDown;
      break;
    case TCellButtonStyleEh::cbsAltUpDown:
      style = esAltUpDown;
      break;
    case TCellButtonStyleEh::cbsAltDropDown:
      style = pickAllowed                                                ? esAltPickList
              : type == ctDataList                                       ? esAltDataList
              : (dateField || (field && field->GetDataType() == ftTime)) ? esAltCalendar
                                                                         : esAltDropDown;
      break;
  }
  editButtonStyle_ = style;
  // The style also selects the list, so this runs before the contents are refreshed and the list
  // can be opened.
  UpdateEditStyle();
  GetEditCoreControl()->GetFont()->Assign(bar->GetFont());
  const bool defaultReadOnly = !bar->CanModify(false);
  // The cell's parameters start from the bar's defaults, then the grid's handler and after it the
  // bar's own may change them. The results are read back below.
  TAxisColCellParamsEh* params = grid->CurrentColCellParams();
  params->Background = bar->GetColor();
  params->Font = GetEditCoreControl()->GetFont();
  params->State = TGridDrawState{gdFocused};
  params->ReadOnly = defaultReadOnly;
  params->ImageIndex = bar->GetImageIndex();
  grid->GetCellParams(bar, params->Font, params->State, params->Background);
  if (!grid->IsLoading()) bar->GetColCellParams(true, params);
  GetEditCoreControl()->SetColor(params->Background);
  GetBrush()->SetColor(params->Background);
  imageIndex_ = params->ImageIndex;
  // Remembers that a handler gave a read-only state unlike the bar's default. CanEditAcceptKey and
  // CanEditModify follow the editor's state when this is set.
  readOnlyStored_ = params->ReadOnly != defaultReadOnly;
  if (readOnlyStored_) SetReadOnly(params->ReadOnly);
  // The grid's edit text comes from the bar (its pending text and key start there).
  GridsEh::TInplaceEdit::UpdateContents();
  Invalidate();
}

void TDBAxisGridInplaceEdit::UpdateEditStyle() {
  // Style and list change together: activeList_ must match editStyle_, since DropDown and CloseUp
  // choose their work by comparing list pointers.
  editStyle_ = editButtonStyle_;
  UpdateActiveList();
}

void TDBAxisGridInplaceEdit::UpdateActiveList() {
  TAxisBarEh* bar = GetBar();
  // Starts from no list, so a style without one, or a popup class that is not registered, leaves
  // null for DropDown to see.
  activeList_ = nullptr;
  if (IsPickStyle(editStyle_)) {
    // The popups are made when first needed and used again for later cells.
    if (!pickList_) {
      pickList_ = new TPopupListboxFormEh(this);
      pickList_->SetVisible(false);
      pickList_->OnMouseUp = TMouseEvent(this, &TDBAxisGridInplaceEdit::PickListMouseUp);
    }
    pickList_->GetListGrid()->SetImageList(bar ? bar->GetImageList() : nullptr);
    activeList_ = pickList_;
  } else if (IsListDataSetStyle(editStyle_)) {
    // The data-list box comes from a library above this one; without it the style has no list.
    if (bar && GetDataListBoxFactoryEh()) {
      TCustomForm* box = bar->GetDataListBox();
      // Bars may have boxes of their own, so the closing handler is attached whenever the box
      // changes.
      if (box != dataList_) {
        box->SetVisible(false);
        if (auto* list = dynamic_cast<IAxisGridDataListEh*>(box))
          list->SetOnMouseCloseUp(
              TDelegate<void(TObject*, bool)>(this, &TDBAxisGridInplaceEdit::DataListMouseCloseUp));
        // The editor does not own this box. The request makes Notification run when the box is
        // destroyed, and the pointers are cleared there.
        box->FreeNotification(this);
        dataList_ = box;
      }
      activeList_ = dataList_;
    }
  } else if (IsCalendarStyle(editStyle_)) {
    if (!popupMonthCalendar_) {
      if (TClass cls = GetGridLibManager()->GetPopupDateTimePickerClass())
        popupMonthCalendar_ = cls->Create<TWinControl>(this);
    }
    activeList_ = popupMonthCalendar_;
  } else if (editStyle_ == esDropDown || editStyle_ == esAltDropDown) {
    // The calculator serves number fields. For others the list stays null, which DropDown takes as
    // a sign to try the drop-down form.
    if (bar && dynamic_cast<TNumericField*>(bar->GetField())) {
      if (!popupCalculator_) {
        if (TClass cls = GetGridLibManager()->GetPopupCalculatorClass())
          popupCalculator_ = cls->Create<TWinControl>(this);
      }
      activeList_ = popupCalculator_;
    }
  }
}

bool TDBAxisGridInplaceEdit::RouteKeyToCalculator(TMessage& message) {
  // Keys go to the calculator while it is the open list; otherwise false leaves the message to the
  // editor.
  if (!listVisible_ || !popupCalculator_ || activeList_ != popupCalculator_) return false;
  const WPARAM code = message.WParam;
  // Backspace, Enter, Escape and codes 32 to 126 are passed on, the same test serving key and
  // character messages.
  if (code != VK_BACK && code != VK_RETURN && code != VK_ESCAPE && (code < 32 || code > 126)) return false;
  // Alt+Up and Alt+Down stay the editor's: they close the calculator.
  if (message.Msg == WM_KEYDOWN && GetKeyState(VK_MENU) < 0) return false;
  // The library's popup hands the keys to its calculator control.
  TWinControl* target = popupCalculator_;
  if (auto* form = dynamic_cast<TPopupCalculatorFormEh*>(popupCalculator_)) target = form->GetCalculator();
  target->Perform(message.Msg, message.WParam, message.LParam);
  // The result is zeroed and true returned, so the editor does not also type the key into its
  // text.
  message.Result = 0;
  return true;
}

void TDBAxisGridInplaceEdit::CalcCoreControlRect(TRect& rect) { rect = CalcEditRect(); }

// Worked out left to right and mirrored at the end. With width 100, text left 3 and buttons 17
// wide, the text runs from 3 to 81; read right to left it runs from 19 to 97.
TRect TDBAxisGridInplaceEdit::CalcEditRect() {
  TCustomDBAxisGridEh* grid = GetAxisGrid();
  TAxisBarEh* bar = GetBar();
  TRect r(grid ? grid->CellEditorTextLeft(bar) : 3, 2, GetWidth() - 2, GetHeight());
  if (grid && grid->GetFlat()) {
    r.Top = 1;
    r.Bottom = GetHeight() - 1;
  }
  // Keeps the text clear of the image, which Paint draws from 2 pixels inside the edge.
  if (bar && bar->GetImageList() && bar->GetShowImageAndText()) r.Left += bar->GetImageList()->GetWidth() + 5;
  if (buttonsBox_ && buttonsBox_->GetVisible()) r.Right -= buttonsBox_->GetButtonsWidth();
  return ReadingRect(bar, GetWidth(), r);
}

void TDBAxisGridInplaceEdit::Paint() {
  GridsEh::TInplaceEdit::Paint();
  TAxisBarEh* bar = GetBar();
  // A negative index means there is no image to draw.
  if (bar && bar->GetImageList() && bar->GetShowImageAndText() && imageIndex_ >= 0)
    DrawCenteredImageEh(
        GetCanvas(),
        ReadingRect(GetBar(), GetWidth(), TRect(2, 0, bar->GetImageList()->GetWidth() + 2, GetHeight())),
        bar->GetImageList(), imageIndex_, false);
}

void TDBAxisGridInplaceEdit::UpdateImageIndex() {
  TAxisBarEh* bar = GetBar();
  if (!bar || !bar->GetImageList()) return;
  const Integer old = imageIndex_;
  TField* f = bar->GetField();
  Integer index = -1;
  // Without pick list entries a number field's value is the image index itself. With them the
  // index is the position of the shown text in the list.
  if (!bar->HasPickListItems() && f && IsNumericFieldTypeEh(f->GetDataType()))
    index = FieldAsIntegerInRangeEh(f, -1);
  else if (bar->HasPickListItems())
    index = bar->GetPickList()->IndexOf(GetText());
  // A text or value that gives no index falls back to the bar's own index for entries not in the
  // list. The repaint follows only when the image really changes.
  imageIndex_ = index == -1 ? bar->GetNotInKeyListIndex() : index;
  if (imageIndex_ != old) Invalidate();
}

void TDBAxisGridInplaceEdit::UserTextChanged() {
  // Typing and changes reported by the edit control meet here, so the image and the recent-text
  // list follow both.
  userTextChanged_ = true;
  UpdateImageIndex();
  MRUListFollowText();
}

void TDBAxisGridInplaceEdit::EditChanged() { UserTextChanged(); }

void TDBAxisGridInplaceEdit::SetVariantValue(const Variant& value) {
  SetText(VarToStr(value));
  // The bar gets the text as the editor holds it after SetText, not the variant itself.
  if (TAxisBarEh* bar = GetBar()) bar->SetValueAsText(GetText());
}

void TDBAxisGridInplaceEdit::StepValue(bool up) {
  TAxisBarEh* bar = GetBar();
  TCustomDBAxisGridEh* grid = GetAxisGrid();
  if (!bar || !grid) return;
  // The bar works out the new value, with the increment negated for a step down. The text is then
  // read back from the bar so that it has the bar's format.
  bar->SetNextFieldValue(up ? bar->GetIncrement() : -bar->GetIncrement());
  SetText(bar->GetInplaceEditText());
  SelectAll();
}

void TDBAxisGridInplaceEdit::EditButtonDefaultAction(bool topButton, bool& handled) {
  // On an up-down style the half of the button that was pressed gives the direction: the top one
  // steps up.
  if (editStyle_ == esUpDown || editStyle_ == esAltUpDown) {
    StepValue(topButton);
    handled = true;
  } else if (!droppedDown_) {
    DropDown();
    // Handled only if a list or form really opened; otherwise EditButtonDown goes on to the grid's
    // default action.
    handled = listVisible_ || dropDownFormOpen_;
    // The press opened the list: the click that ends it must not close it again.
    noClickCloseUp_ = true;
  }
}

void TDBAxisGridInplaceEdit::DropDown() {
  TCustomDBAxisGridEh* grid = GetAxisGrid();
  TAxisBarEh* bar = GetBar();
  // A list or form already open is left alone, so a repeated request does not reset the text kept
  // for cancelling.
  if (listVisible_ || dropDownFormOpen_ || !grid || !bar) return;
  if ((editStyle_ == esDropDown || editStyle_ == esAltDropDown) && !activeList_) {
    // Not a number: the main button's drop-down form serves the style.
    bool handled = false;
    auto& strip = buttonsBox_->BtnCtlList();
    ButtonDropDownForm(bar->GetEditButton(), strip.empty() ? nullptr : strip[0].EditButtonControl, handled);
    return;
  }
  if (IsListDataSetStyle(editStyle_) && !activeList_) {
    // Asking for the box reports that the data-list drop-down is missing.
    bar->GetDataListBox();
    return;
  }
  if (!activeList_) return;
  // The data list needs its dataset: without one nothing opens.
  if (activeList_ == dataList_ && !ListDataSetOf(bar)) return;
  // The recent-text list is closed first, so two popups do not stand under the editor at once.
  CloseMRUList(false);
  visibleListWantFocus_ = false;
  // Walking the list shows its entries in the editor; a cancelled list gives this text back.
  textBeforeDropDown_ = GetText();
  TPoint pos;
  if (activeList_ == pickList_) {
    // The handle is made before the list is sized and placed.
    pickList_->HandleNeeded();
    pickList_->GetListGrid()->GetFont()->Assign(GetEditCoreControl()->GetFont());
    pickList_->GetListGrid()->SetColor(GetEditCoreControl()->GetColor());
    // Measured on the shared screen canvas: the list's own canvas draws only while it paints.
    TCanvas* measure = GetScreenCanvasEh();
    measure->GetFont()->Assign(GetEditCoreControl()->GetFont());
    const Integer itemHeight = measure->TextHeight(u"Wg") + 2;
    pickList_->SetItemHeight(itemHeight);
    TStrings* items = pickList_->GetItems();
    items->Clear();
    TStrings* pick = bar->GetPickList();
    if (bar->HasKeyListItems()) {
      // With keys, an entry is shown only if it has one: 5 texts and 3 keys give 3 rows. CloseUp
      // can then use the chosen row as an index into the keys.
      const Integer n = std::min(bar->GetKeyList()->GetCount(), pick->GetCount());
      for (Integer i = 0; i < n; ++i) items->AddObject(pick->Get(i), pick->Objects(i));
    } else {
      items->Assign(pick);
    }
    // 20 entries with 7 drop-down rows show 7, and 3 entries show 3. An empty list still gets one
    // row below.
    const Integer rows = std::min<Integer>(items->GetCount(), static_cast<Integer>(bar->GetDropDownRows()));
    // Without a set width the list starts as wide as the editor; the longest entry may widen it
    // further.
    Integer width = bar->GetDropDownWidth() > 0 ? bar->GetDropDownWidth() : GetWidth();
    for (Integer i = 0; i < items->GetCount(); ++i)
      width = std::max(width, measure->TextWidth(items->Get(i)) + 4);
    pickList_->SetWidth(width);
    pickList_->SetRowCount(std::max<Integer>(rows, 1));
    TField* f = bar->GetField();
    Integer selected;
    // A null field opens with nothing chosen. A keyed list finds its row by the pending key,
    // others by the shown text.
    if (f && f->IsNull())
      selected = -1;
    else if (bar->HasKeyListItems())
      selected = bar->GetKeyList()->IndexOf(VarToStr(grid->GetEditKeyValue()));
    else
      selected = items->IndexOf(GetText());
    pickList_->SetItemIndex(selected);
    PlacePopupListUnderControlEh(this, pickList_, pos);
    pickList_->SetLeft(pos.X);
    pickList_->SetTop(pos.Y);
    pickList_->Show();
  } else if (activeList_ == dataList_) {
    DropDownDataList(grid, bar);
  } else if (activeList_ == popupMonthCalendar_) {
    auto* picker = dynamic_cast<IPopupDateTimePickerEh*>(popupMonthCalendar_);
    // Returns before listVisible_ is set, so a popup of another kind does not leave the editor
    // believing a list is open.
    if (!picker) return;
    TField* f = bar->GetField();
    picker->SetTimeUnits(BarDateTimeUnitsEh(bar));
    picker->SetFont(GetEditCoreControl()->GetFont(), true);
    // A popup that wants the focus may keep it: the editor then does not take it back below, and
    // losing it does not close the list.
    visibleListWantFocus_ = picker->WantFocus();
    // An empty cell starts the calendar at today.
    const TDateTime value = !f || f->IsNull() ? Date() : f->GetAsDateTime();
    PlacePopupUnderControlEh(this, popupMonthCalendar_, AlignmentAsControlReadsEh(this, taLeftJustify), pos);
    // The popup reports its end through this callback, so a choice made inside it takes the same
    // closing path as the keys.
    picker->DropDown(
        pos, [this](bool accept) { CloseUp(accept); }, value);
  } else if (activeList_ == popupCalculator_) {
    auto* calculator = dynamic_cast<IPopupCalculatorEh*>(popupCalculator_);
    if (!calculator) return;
    // A text that is no number yet (a lone minus) starts the calculator at 0, as an empty one does; a
    // number with group separators ("1 234,50") is read as the number edit reads it.
    Extended start = 0;
    if (!TextToNumber(NormalizeNumberText(GetText()), start)) start = 0;
    calculator->SetValue(Variant(static_cast<double>(start)));
    calculator->SetFlat(grid->GetFlat());
    calculator->SetTextHeight(Variant(GetFontTextHeightEh(nullptr, GetEditCoreControl()->GetFont(), true)));
    SetSelLength(0);
    PlacePopupUnderControlEh(this, popupCalculator_, AlignmentAsControlReadsEh(this, taLeftJustify), pos);
    calculator->Show(pos, [this](TObject*, bool accept) { CloseUp(accept); });
    visibleListWantFocus_ = calculator->WantFocus();
  }
  listVisible_ = true;
  Invalidate();
  // Showing the popup can move the focus. It is brought back so typing goes on in the editor, and
  // the flag stops EditCoreKillFocus from closing the list because of the move.
  if (!visibleListWantFocus_ && GetEditCoreControl()->HandleAllocated()) {
    grid->SetInternalFocusResetting(true);
    auto reset = MakeScopeExit([grid] { grid->SetInternalFocusResetting(false); });
    GetEditCoreControl()->SetFocus();
  }
  SetEditButtonPressed(true);
  // CloseUp needs both this and listVisible_, so until this point a close request is ignored.
  droppedDown_ = true;
}

void TDBAxisGridInplaceEdit::DropDownDataList(TCustomDBAxisGridEh* grid, TAxisBarEh* bar) {
  auto* box = dynamic_cast<IAxisGridDataListEh*>(dataList_);
  TDataSet* list = ListDataSetOf(bar);
  if (!box || !list) return;
  bar->PrepareDataListBox(box->GetListGrid());
  // Automatic fitting stays off while the columns are measured and the box is sized; the bar's own
  // setting is applied after the box is shown.
  box->SetAutoFitColWidths(false);
  box->HandleNeeded();
  box->SetListLook(GetEditCoreControl()->GetColor(), GetEditCoreControl()->GetFont());
  box->SetSpecRow(bar->GetDropDownSpecRow());
  Integer rows = static_cast<Integer>(bar->GetDropDownRows());
  // A short list shrinks to its records: 3 records with 7 rows set give 3 rows. An empty list
  // keeps the full height, as does a dataset whose records are not sequenced, where the count is
  // not asked for.
  if (list->IsSequenced()) {
    const Integer records = list->GetRecordCount();
    if (records >= 1 && records < rows) rows = records;
  }
  box->SetShowTitles(bar->GetDropDownShowTitles());
  if (!lookupSource_) lookupSource_ = std::make_unique<TDataSource>(nullptr);
  // The source is kept between openings and joined to the list's dataset while the box is open;
  // CloseUp parts them again.
  lookupSource_->SetDataSet(list);
  if (editStyle_ == esDataList || editStyle_ == esAltDataList) {
    const String field = bar->GetDropDownBoxListField();
    // The key is the text itself, so both come from one field unless the box names other columns
    // to show.
    box->SetKeyField(field);
    const String names = bar->GetDropDownBox()->GetListFieldNames();
    box->SetListField(names.empty() ? field : names);
  } else {
    // A lookup finds its row by the key fields and shows the display fields.
    box->SetKeyField(bar->GetLookupParams()->GetLookupKeyFieldNames());
    box->SetListField(bar->GetLookupDisplayFields());
  }
  box->SetListFieldIndex(0);
  box->SetListSource(lookupSource_.get());
  box->SetRowCount(rows);
  Integer width = bar->GetDropDownWidth();
  // -1 fits the box to its columns and adds the width of its borders. Zero or another negative
  // value takes the editor's width.
  if (width == -1)
    width = box->GetColumnsWidthToFit() + dataList_->GetWidth() - dataList_->GetClientWidth();
  else if (width <= 0)
    width = GetWidth();
  // The box is not made narrower than the editor: a set width of 80 under an editor 120 wide gives
  // 120.
  dataList_->SetWidth(std::max(width, GetWidth()));
  // A data list's key is the text itself: the cell's value stands chosen when the list opens.
  Variant key = grid->GetEditKeyValue();
  if (VarIsEmptyOrNull(key) && (editStyle_ == esDataList || editStyle_ == esAltDataList) &&
      !GetText().empty())
    key = Variant(GetText());
  box->SetKeyValue(key);
  TPoint pos;
  PlacePopupUnderControlEh(this, dataList_, AlignmentAsControlReadsEh(this, taLeftJustify), pos);
  dataList_->SetBounds(pos.X, pos.Y, dataList_->GetWidth(), dataList_->GetHeight());
  // Shown without being activated, so the keyboard stays with the editor and its typing search.
  box->ShowInactive();
  box->SetAutoFitColWidths(bar->GetDropDownBox()->GetAutoFitColWidths());
}

void TDBAxisGridInplaceEdit::Notification(TComponent* component, TOperation operation) {
  GridsEh::TInplaceEdit::Notification(component, operation);
  // The data list box is being destroyed. The open flags go with the pointers, or a later CloseUp
  // would work on a box that is gone.
  if (operation != opRemove || component != dataList_) return;
  if (activeList_ == dataList_) activeList_ = nullptr;
  dataList_ = nullptr;
  listVisible_ = false;
  droppedDown_ = false;
}

void TDBAxisGridInplaceEdit::DataListMouseCloseUp(TObject*, bool accept) { CloseUp(accept); }

bool TDBAxisGridInplaceEdit::ListAutoFiltered() const {
  TAxisBarEh* bar = GetBar();
  // Filtering needs the data list open, the bar's filter option on and a list source of the
  // drop-down box's own; a lookup's dataset is left unfiltered.
  return bar && listVisible_ && activeList_ && activeList_ == dataList_ &&
         bar->GetDropDownBox()->GetListSourceAutoFilter() && bar->GetListDataSet();
}

void TDBAxisGridInplaceEdit::ApplyListTextFilter(const String& text) {
  TAxisBarEh* bar = GetBar();
  if (!bar) return;
  TColumnDropDownBoxEh* dropDownBox = bar->GetDropDownBox();
  auto* box = dynamic_cast<IAxisGridDataListEh*>(dataList_);
  // The filter applies to the column the box currently stands on; without a box the name is empty.
  const String field = box ? box->GetCurrentListFieldName() : String();
  const TLSAutoFilterTypeEh operation = dropDownBox->GetListSourceAutoFilterType();
  bar->DropDownBoxApplyTextFilter(bar->GetListDataSet(), field, operation, text);
  // Marking the matched part suits a search anywhere in the text, so other filter types clear the
  // mark. An empty text removes the filter.
  if (box) box->ResetHighlightSubstr(operation == lsftContainsEh ? text : String());
}

void TDBAxisGridInplaceEdit::UpdateEditKeyValue() {
  TCustomDBAxisGridEh* grid = GetAxisGrid();
  TAxisBarEh* bar = GetBar();
  // The bar has to accept a change before the pending text or key is touched.
  if (!grid || !bar || !bar->CanModify(true)) return;
  const String text = GetText();
  grid->SetEditTextValue(text);
  if (!IsListDataSetStyle(editStyle_)) {
    // An open pick list stands on the entry the text now names, or on none.
    if (listVisible_ && activeList_ == pickList_) pickList_->SetItemIndex(bar->LocatePickList(text, false));
    return;
  }
  TDataSet* list = ListDataSetOf(bar);
  const String field = ListSearchField(bar);
  // Starts at null, so a text that names no record leaves no old key behind. UpdateData takes that
  // null beside a text as the cue for the not-in-list handler.
  Variant key = Variant::Null();
  // The search is for the whole text, ignoring case; a beginning alone does not count as a match
  // here.
  if (list && list->GetActive() && !field.empty() && list->Locate(field, Variant(text), {loCaseInsensitive}))
    key = bar->GetBarType() == ctDataList
              ? list->FieldByName(field)->GetAsVariant()
              : list->FieldValues(bar->GetLookupParams()->GetLookupKeyFieldNames());
  grid->SetEditKeyValue(key);
  if (auto* box = dynamic_cast<IAxisGridDataListEh*>(dataList_); box && listVisible_) box->SetKeyValue(key);
}

// Works in a fixed order: read the choice, hide the list, detach its data, then cancel or write.
// The order matters because the choice cannot be read from a box that has lost its source.
void TDBAxisGridInplaceEdit::CloseUp(bool accept) {
  TCustomDBAxisGridEh* grid = GetAxisGrid();
  TAxisBarEh* bar = GetBar();
  if (!listVisible_ || !droppedDown_ || !grid || !bar) return;
  // A refresh of the editor while the list is open (the record entering edit as the list is walked)
  // leaves the list open and dropped down: Enter must still take its choice.
  if (lockCloseList_) return;
  // Cleared before the popup is told to close, so a nested call, such as from the popup's
  // callback, returns at the check above and the choice is handled once.
  droppedDown_ = false;
  SetEditButtonPressed(false);
  TWinControl* list = activeList_;
  Variant chosen;
  bool haveValue = false;
  Integer pickIndex = -1;
  if (list == pickList_) {
    pickIndex = pickList_->GetItemIndex();
    if (pickIndex >= 0) {
      // With a keyed list the row gives the key, otherwise the text. A row of -1 leaves haveValue
      // false, and an accepted close then writes nothing.
      haveValue = true;
      chosen = bar->HasKeyListItems() ? Variant(bar->GetKeyList()->Get(pickIndex))
                                      : Variant(pickList_->GetItems()->Get(pickIndex));
    }
  } else if (list == popupMonthCalendar_) {
    if (auto* picker = dynamic_cast<IPopupDateTimePickerEh*>(popupMonthCalendar_)) picker->CloseUp(accept);
  }
  const bool dataListClosing = list && list == dataList_;
  String selectedText;
  if (dataListClosing) {
    if (auto* box = dynamic_cast<IAxisGridDataListEh*>(dataList_)) {
      // Read while the box still has its list source, which is taken away further down.
      chosen = box->GetKeyValue();
      selectedText = box->GetSelectedItem();
      // The special row stands for its own key, an empty one too.
      haveValue = !VarIsEmptyOrNull(chosen) || box->GetSpecRowSelected();
    }
  }
  if (list) {
    if (list == popupCalculator_) {
      if (auto* calculator = dynamic_cast<IPopupCalculatorEh*>(popupCalculator_)) calculator->Hide();
    } else {
      list->SetVisible(false);
    }
  }
  // From here the list counts as closed, so the code below, which changes the focus or refreshes
  // the editor, does not try to close it again.
  listVisible_ = false;
  if (dataListClosing) {
    // The box and the shared source both let go of the dataset, so moving through it later does
    // not drive a hidden list.
    if (auto* box = dynamic_cast<IAxisGridDataListEh*>(dataList_)) box->SetListSource(nullptr);
    if (lookupSource_) lookupSource_->SetDataSet(nullptr);
  }
  Invalidate();
  // The list's source shows all its records again once the list is closed.
  auto unfilter = MakeScopeExit([this, bar, dataListClosing] {
    if (dataListClosing && bar->GetDropDownBox()->GetListSourceAutoFilter() && bar->GetListDataSet())
      ApplyListTextFilter(String());
  });
  if (!accept) {
    // These lists change the editor's text while they are walked, so they need it put back. The
    // calendar and calculator leave it alone until accepted.
    if (list == pickList_ || dataListClosing) {
      SetText(textBeforeDropDown_);
      grid->SetEditTextValue(textBeforeDropDown_);
    }
    return;
  }
  if (dataListClosing) {
    // An accepted choice is still dropped when the cell may not change or the dataset has not
    // entered edit.
    if (haveValue && grid->CanEditModify() && bar->CanModify(true) && grid->GetDataLink()->GetEditing()) {
      grid->GetDataLink()->Modified();
      // Key and text are set before UpdateData, which reads both to write the field.
      grid->SetEditKeyValue(chosen);
      grid->SetEditTextValue(selectedText);
      SetText(selectedText);
      SelectAll();
      grid->UpdateData();
    }
    return;
  }
  if (list == popupMonthCalendar_) {
    auto* picker = dynamic_cast<IPopupDateTimePickerEh*>(popupMonthCalendar_);
    if (picker && bar->CanModify(true) && grid->CanEditModify()) {
      // The value goes in as a date, not by way of the text. The editor then reads its text back
      // from the bar, so it shows the field's format.
      const TDateTime value = picker->GetDateTime();
      bar->GetField()->GetDataSet()->Edit();
      bar->UpdateDataValues(DateTimeToStr(value), VarFromDateTime(value), false);
      SetText(bar->GetInplaceEditText());
      SelectAll();
    }
  } else if (list == popupCalculator_) {
    auto* calculator = dynamic_cast<IPopupCalculatorEh*>(popupCalculator_);
    if (calculator && bar->CanModify(true) && grid->CanEditModify()) {
      const Variant value = calculator->GetValue();
      // A calculator result that is not a number is not written, and the cell keeps its value.
      if (VarIsNumeric(value)) {
        const String text = FloatToStr(value.AsDouble());
        SetText(text);
        grid->SetEditTextValue(text);
        SelectAll();
        grid->UpdateData();
      }
    }
  } else if (list == pickList_ && haveValue && grid->CanEditModify()) {
    // The chosen text goes in whole: the field gets exactly the list's entry.
    const String text = pickList_->GetItems()->Get(pickIndex);
    SetText(text);
    grid->SetEditTextValue(text);
    // The key has to be pending before UpdateData, which writes it for a keyed list.
    if (bar->HasKeyListItems()) grid->SetEditKeyValue(chosen);
    UpdateImageIndex();
    grid->UpdateData();
  }
}

void TDBAxisGridInplaceEdit::PickListMouseUp(TObject*, TMouseButton button, TShiftState, Integer x,
                                             Integer y) {
  if (button != mbLeft) return;
  const TRect client = pickList_->GetListGrid()->GetClientRect();
  // A release inside the list takes the row; one outside its client area cancels, which lets the
  // user drag off to change their mind.
  CloseUp(PtInRect(client, TPoint(x, y)));
}

void TDBAxisGridInplaceEdit::Hide() {
  // Both popups close before the editor does. The list closes without accepting, so hiding the
  // editor does not write a choice.
  CloseMRUList(false);
  CloseUp(false);
  GridsEh::TInplaceEdit::Hide();
}

// The focus going to neither the open list nor one of its children closes the list.
void TDBAxisGridInplaceEdit::EditCoreKillFocus(HWND focusedWnd) {
  auto focusWithin = [focusedWnd](TWinControl* list) {
    // Walks up the parents from the newly focused control, so focus on a child of the list counts
    // as focus on the list. A window that belongs to no known control gives null and counts as
    // outside.
    for (TWinControl* c = FindControl(focusedWnd); c; c = c->GetParent())
      if (c == list) return true;
    return false;
  };
  // A press on the editor's own buttons moves the focus to their strip for a moment; the press itself
  // decides about the list.
  if (focusWithin(this)) return;
  if (GetMRUListDroppedDown() && !focusWithin(mruListControl_)) CloseMRUList(false);
  if (!listVisible_ || visibleListWantFocus_) return;
  TCustomDBAxisGridEh* grid = GetAxisGrid();
  // The grid sets this while DropDown moves the focus back to the editor; that loss of focus is
  // not the user leaving.
  if (grid && grid->GetInternalFocusResetting()) return;
  if (!focusWithin(activeList_)) CloseUp(false);
}

// Completes typed text from the pick list; a character the list does not continue is refused when the
// bar limits its text to the list.
void TDBAxisGridInplaceEdit::LocateTypedText(String& typed) {
  TCustomDBAxisGridEh* grid = GetAxisGrid();
  TAxisBarEh* bar = GetBar();
  if (!grid || !bar || typed.size() != 1) return;
  const Char ch = typed[0];
  // Only Backspace (8) is of interest among the control characters; the rest go to the edit
  // control untouched.
  if (ch < 32 && ch != 8) return;
  const TAxisBarEhType type = bar->GetBarType();
  if (IsListDataSetStyle(editStyle_) && ListDataSetOf(bar)) return LocateTypedListText(typed);
  if ((type != ctPickList && type != ctKeyPickList) || !grid->CanEditModify()) return;
  if (ch == 8) {
    // KeyDown handles Backspace for these bars, so its character is swallowed here and does not
    // delete a second time.
    if (bar->GetLimitTextToListValues() || type == ctKeyPickList) typed.clear();
    return;
  }
  // What stands before the selection plus the new character is the search text, which leaves out
  // the earlier completion. With "Smith" showing, "ith" selected and "o" typed, the search is for
  // "Smo".
  const String prefix = GetText().substr(0, static_cast<size_t>(GetSelStart())) + typed;
  const Integer index = bar->LocatePickList(prefix, true);
  if (index < 0) {
    // An unknown beginning is refused on a limited bar and left to the edit control as free text
    // on others.
    if (bar->GetLimitTextToListValues()) typed.clear();
    return;
  }
  // The character is already part of the completed entry, so it is taken away from the edit
  // control.
  typed.clear();
  const String text = bar->GetPickList()->Get(index);
  SetText(text);
  // The completed part is selected, so the next character replaces it: "Smo" found as "Smoke" puts
  // the start at 3 and the length at 2.
  SetSel(static_cast<Integer>(prefix.size()), static_cast<Integer>(text.size() - prefix.size()));
  grid->SetEditTextValue(text);
  // The key list can be shorter than the pick list, so the row is checked before its key is read.
  if (bar->HasKeyListItems() && index < bar->GetKeyList()->GetCount())
    grid->SetEditKeyValue(Variant(bar->GetKeyList()->Get(index)));
  if (listVisible_ && activeList_ == pickList_ && index < pickList_->GetCount())
    pickList_->SetItemIndex(index);
}

// Completes typed text from the list dataset: the record whose list text starts with what was typed
// gives the text and the key that the grid writes. A list that filters its source while typing shows
// the records that start with (or contain) the text up to the caret.
void TDBAxisGridInplaceEdit::LocateTypedListText(String& typed) {
  TCustomDBAxisGridEh* grid = GetAxisGrid();
  TAxisBarEh* bar = GetBar();
  TDataSet* list = ListDataSetOf(bar);
  // Nothing is searched, and typed is left as it came, when the list is closed or the cell may not
  // be edited.
  if (!list || !list->GetActive() || !grid->IsDataEditAllowed() || !grid->CanEditModify()) return;
  const TAxisBarEhType type = bar->GetBarType();
  const bool filtering = ListAutoFiltered();
  if (typed[0] == 8) {
    // The character itself deletes nothing on these bars, as KeyDown has done that; the list is
    // filtered again by the text up to the caret.
    if (filtering) ApplyListTextFilter(GetText().substr(0, static_cast<size_t>(GetSelStart())));
    if (type == ctPickList || type == ctLookupField || type == ctKeyPickList || type == ctDataList)
      typed.clear();
    return;
  }
  const String field = ListSearchField(bar);
  if (field.empty() || !list->FindField(field)) return;
  const String prefix = GetText().substr(0, static_cast<size_t>(GetSelStart())) + typed;
  // From here on the character is handled by this method: it is written with SetText below or
  // refused.
  typed.clear();
  // The search runs over the whole list, not over what the last filter left.
  if (filtering) {
    // Controls are held while the filter is off, so the open list does not flash all its records
    // between two filters.
    list->DisableControls();
    ApplyListTextFilter(String());
  }
  // Runs on every way out from here, after the text and caret are set, so the new filter uses the
  // new text. Controls come back only after that, and a refused character gets its old filter
  // again.
  auto enable = MakeScopeExit([this, list, filtering] {
    if (!filtering) return;
    ApplyListTextFilter(GetText().substr(0, static_cast<size_t>(GetSelStart())));
    list->EnableControls();
  });
  // An exact-case match is preferred; the search that ignores case follows only if the bar allows
  // it.
  bool found = list->Locate(field, Variant(prefix), {loPartialKey});
  if (!found && bar->GetCaseInsensitiveTextSearch())
    found = list->Locate(field, Variant(prefix), {loPartialKey, loCaseInsensitive});
  if (!found && bar->GetLimitTextToListValues()) {
    // The refused character leaves the text as it was.
    return;
  }
  // The record must enter edit before the text changes; if it cannot, the editor stays as it was
  // and the character is lost.
  if (!grid->GetDataLink()->Edit()) return;
  grid->GetDataLink()->Modified();
  auto* box = dynamic_cast<IAxisGridDataListEh*>(dataList_);
  if (found) {
    const String text = list->FieldByName(field)->GetText();
    // Read from the record the search has just stopped at, before the scope's end filters the list
    // again and may move it.
    const Variant key = type == ctDataList
                            ? list->FieldByName(field)->GetAsVariant()
                            : list->FieldValues(bar->GetLookupParams()->GetLookupKeyFieldNames());
    SetText(text);
    SetSel(static_cast<Integer>(prefix.size()), static_cast<Integer>(text.size() - prefix.size()));
    grid->SetEditKeyValue(key);
    grid->SetEditTextValue(text);
    // The open box follows the record found, so Enter takes the same one the editor shows.
    if (box && listVisible_) box->SetKeyValue(key);
  } else {
    SetText(prefix);
    SetSel(static_cast<Integer>(prefix.size()), 0);
    // Free text has no record behind it. The null key lets UpdateData tell it from a chosen entry
    // and ask the not-in-list handler.
    grid->SetEditKeyValue(Variant::Null());
    grid->SetEditTextValue(prefix);
  }
}

// ======================= Clipboard =======================

namespace {

bool WholeTextSelected(GridsEh::TInplaceEdit* edit) {
  return edit->GetSelStart() == 0 && edit->GetSelLength() == static_cast<Integer>(edit->GetText().size());
}

}  // namespace

// True keeps the command from the edit control. Cutting a part would leave a text that is not in
// the list, so a limited bar allows cutting the whole text alone.
bool TDBAxisGridInplaceEdit::InterceptCut(TMessage&) {
  TAxisBarEh* bar = GetBar();
  return bar && bar->GetLimitTextToListValues() && !WholeTextSelected(this);
}

// Clearing leaves the same kind of remainder as cutting, so it follows the same rule.
bool TDBAxisGridInplaceEdit::InterceptClear(TMessage& message) { return InterceptCut(message); }

bool TDBAxisGridInplaceEdit::InterceptPaste(TMessage&) {
  TCustomDBAxisGridEh* grid = GetAxisGrid();
  TAxisBarEh* bar = GetBar();
  if (!grid || !bar) return false;
  // True without doing anything: the paste is refused and the edit control does not get to try it.
  if (!grid->IsDataEditAllowed() || !bar->CanModify(false)) return true;
  const TAxisBarEhType type = bar->GetBarType();
  const bool limited = bar->GetLimitTextToListValues();
  const String text = GetText();
  const size_t start = static_cast<size_t>(GetSelStart());
  const size_t length = static_cast<size_t>(GetSelLength());
  TClipboard* clipboard = Clipboard();
  // These bars take a paste as a search in their list, because their text stands for a key or must
  // be an entry. The others insert it as text.
  const bool listBar = type == ctLookupField || type == ctKeyPickList ||
                       ((type == ctPickList || type == ctDataList) && limited);
  if (!listBar) {
    const bool hasText = clipboard->HasFormat(CF_TEXT) || clipboard->HasFormat(CF_OEMTEXT) ||
                         clipboard->HasFormat(CF_UNICODETEXT);
    if (GetReadOnly() || !hasText) return false;
    // Characters the bar does not accept are removed before the length is measured, so they use up
    // no room.
    String pasted = bar->GetAcceptableEditText(clipboard->GetAsText());
    const Integer maxLength = GetMaxLength();
    if (maxLength > 0) {
      // The selected part is about to be replaced and counts as free: with a limit of 10, a text
      // of 8 and 3 selected, 5 characters fit and the rest is cut off.
      const Integer room = std::max<Integer>(0, maxLength - static_cast<Integer>(text.size() - length));
      if (static_cast<Integer>(pasted.size()) > room) pasted.resize(static_cast<size_t>(room));
    }
    if (!grid->GetDataLink()->Edit()) return true;
    grid->GetDataLink()->Modified();
    const String result = text.substr(0, start) + pasted + text.substr(start + length);
    SetText(result);
    // The caret goes behind the pasted part, not to the end of the text.
    SetSel(static_cast<Integer>(start + pasted.size()), 0);
    grid->SetEditTextValue(result);
    return true;
  }
  if (!clipboard->HasFormat(CF_TEXT)) return true;
  // The text as it would stand after the paste is what gets searched, so pasting into the middle
  // of a text works as well.
  const String candidate = text.substr(0, start) + clipboard->GetAsText() + text.substr(start + length);
  String found;
  Variant key = grid->GetEditKeyValue();
  bool located = false;
  TDataSet* list = bar->LookupActive() ? bar->GetLookupParams()->GetLookupDataSet() : bar->GetListDataSet();
  if ((type == ctLookupField || type == ctDataList) && list && list->GetActive()) {
    const String field = type == ctDataList ? bar->GetDropDownBoxListField()
                                            : bar->GetLookupParams()->GetLookupDisplayFieldName();
    // A beginning is enough: pasting "Smi" finds "Smith". Exact case goes first here too.
    located = list->Locate(field, Variant(candidate), {loPartialKey});
    if (!located && bar->GetCaseInsensitiveTextSearch())
      located = list->Locate(field, Variant(candidate), {loPartialKey, loCaseInsensitive});
    if (located) {
      found = list->FieldByName(field)->GetText();
      key = type == ctDataList ? list->FieldByName(field)->GetAsVariant()
                               : list->FieldValues(bar->GetLookupParams()->GetLookupKeyFieldNames());
    } else {
      // The former key belongs to the former text and must not stay with one that was not found.
      key = Variant::Null();
    }
  } else {
    const Integer index = bar->LocatePickList(candidate, true);
    located = index >= 0 && grid->CanEditModify();
    if (located) {
      found = bar->GetPickList()->Get(index);
      if (bar->HasKeyListItems() && index < bar->GetKeyList()->GetCount())
        key = Variant(bar->GetKeyList()->Get(index));
    }
  }
  // A limited bar refuses a text its list does not hold, and does so before the record enters
  // edit.
  if (!located && limited) return true;
  if (!grid->GetDataLink()->Edit()) return true;
  grid->GetDataLink()->Modified();
  if (located) {
    SetText(found);
    // The part the paste did not supply is selected, as after typing: candidate "Smi" with "Smith"
    // found selects 2 characters from 3. The smaller length guards the subtraction when the entry
    // is shorter than the candidate.
    const size_t typed = std::min(candidate.size(), found.size());
    SetSel(static_cast<Integer>(typed), static_cast<Integer>(found.size() - typed));
  } else {
    found = candidate;
    SetText(found);
    SetSel(static_cast<Integer>(found.size()), 0);
  }
  // Text and key are left pending in the grid; UpdateData writes them to the dataset later.
  grid->SetEditKeyValue(key);
  grid->SetEditTextValue(found);
  return true;
}
