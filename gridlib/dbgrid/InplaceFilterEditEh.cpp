// The filter row's editor.
#include "gridlib/dbgrid/InplaceFilterEditEh.h"

#include <algorithm>
#include <cstdint>

#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/DBGridFilterListItemsEh.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "platform/controls/Messages.h"

TInplaceFilterEditEh::TInplaceFilterEditEh(TCustomDBGridEh* grid) : TDBComboBoxEh(grid), grid_(grid) {
  // The text sits a pixel lower than in a plain edit, clear of the filter row's top line.
  SetTopMargin(1);
}

TInplaceFilterEditEh::~TInplaceFilterEditEh() = default;

void TInplaceFilterEditEh::CloseUp(bool accept) {
  if (column_ && column_->GetSTFilter()->FInFilterListBox) return;
  TDBComboBoxEh::CloseUp(accept);
}

void TInplaceFilterEditEh::SetButtonHeight(Integer value) {
  buttonHeight_ = value;
  FitButtonHeight();
}

void TInplaceFilterEditEh::FitButtonHeight() {
  TEditButtonsBoxEh* box = GetButtonsBox();
  if (box == nullptr || buttonHeight_ <= 0 || !box->GetVisible()) return;
  const TRect client = GetClientRect();
  const Integer height = std::min(client.Height(), buttonHeight_);
  box->BeginLayout();
  box->SetMaxButtonHeight(height);
  box->EndLayout();
  // Centred in the row, as the editor's own buttons are.
  box->SetBounds(box->GetLeft(), (client.Height() - height) / 2, box->GetWidth(), height);
}

void TInplaceFilterEditEh::DropDown() {
  TDBComboBoxEh::DropDown();
  TPopupListboxFormEh* popup = GetPopupListbox();
  if (popup == nullptr) return;
  TGridSelectionDrawParamsEh* own = popup->GetListGrid()->GetSelectionDrawParams();
  TGridSelectionDrawParamsEh* grids = grid_->GetSelectionDrawParams();
  own->SetSelectionStyle(grids->GetActualSelectionStyle());
  own->SetDrawFocusFrame(grids->GetDrawFocusFrame());
  // No line is current, whatever the cell holds: Enter on a value would toggle a tick the user never
  // chose, and an empty cell would pick the blanks.
  if (GetListVisible()) popup->SetItemIndex(-1);
}

void TInplaceFilterEditEh::SelectNextValue(bool isPrior) {
  if (!EditCanModify()) return;
  GetItemsList();
  TStrings* items = GetItems();
  // The blanks value would put an empty text in the cell, which is no condition: "(Пустые)" is.
  auto isValue = [items](Integer line) {
    return dynamic_cast<TPopupListboxItemEhData*>(items->GetObject(line)) != nullptr &&
           !items->Get(line).empty();
  };
  const Integer current = GetText().empty() ? -1 : GetItemIndex();
  Integer found = -1;
  if (isPrior) {
    for (Integer line = current - 1; line >= 1 && found < 0; --line)
      if (isValue(line)) found = line;
  } else {
    for (Integer line = std::max<Integer>(current + 1, 0); line < items->GetCount() && found < 0; ++line)
      if (isValue(line)) found = line;
  }
  if (found < 0) return;
  SetItemIndex(found);
  SetModified(true);
  SelectAll();
}

bool TInplaceFilterEditEh::DoMouseWheel(TShiftState shift, Integer wheelDelta, TPoint mousePos) {
  // The combo box's own step would land on the sort and clear commands.
  if (GetListVisible() || !shift.Empty())
    TDBComboBoxEh::DoMouseWheel(shift, wheelDelta, mousePos);
  else
    SelectNextValue(wheelDelta > 0);
  return true;
}

void TInplaceFilterEditEh::KeyDown(Word& key, TShiftState shift) {
  grid_->FilterEditKeyDown(key, shift);
  if (key != 0) TDBComboBoxEh::KeyDown(key, shift);
}

void TInplaceFilterEditEh::Dispatch(TMessage& message) {
  if (message.Msg == EM_SETMARGINS && (message.WParam & EC_RIGHTMARGIN)) {
    const auto margins = static_cast<std::uintptr_t>(message.LParam);
    message.LParam = static_cast<LPARAM>(MAKELONG(LOWORD(margins), static_cast<Word>(HIWORD(margins) + 1)));
  }
  TDBComboBoxEh::Dispatch(message);
  if (message.Msg == WM_GETDLGCODE && grid_->GetDBOptions().Contains(dgTabs))
    message.Result |= DLGC_WANTTAB | DLGC_WANTARROWS;
}

void TInplaceFilterEditEh::KeyPress(Char& key) {
  grid_->FilterEditKeyPress(this, key);
  if (key != 0) TDBComboBoxEh::KeyPress(key);
}
