// The filter row's editor.
#include "gridlib/dbgrid/InplaceFilterEditEh.h"

#include <algorithm>

#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "platform/controls/Messages.h"

TInplaceFilterEditEh::TInplaceFilterEditEh(TCustomDBGridEh* grid) : TDBComboBoxEh(grid), grid_(grid) {}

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

void TInplaceFilterEditEh::DropDownOwnPopup() {
  TDBComboBoxEh::DropDownOwnPopup();
  if (GetListVisible() && GetText().empty()) GetPopupListbox()->SetItemIndex(-1);
}

void TInplaceFilterEditEh::KeyDown(Word& key, TShiftState shift) {
  grid_->FilterEditKeyDown(key, shift);
  if (key != 0) TDBComboBoxEh::KeyDown(key, shift);
}

void TInplaceFilterEditEh::Dispatch(TMessage& message) {
  TDBComboBoxEh::Dispatch(message);
  if (message.Msg == WM_GETDLGCODE && grid_->GetDBOptions().Contains(dgTabs))
    message.Result |= DLGC_WANTTAB | DLGC_WANTARROWS;
}

void TInplaceFilterEditEh::KeyPress(Char& key) {
  grid_->FilterEditKeyPress(this, key);
  if (key != 0) TDBComboBoxEh::KeyPress(key);
}
