// The filter row's editor: a combo box over a filter cell of the data grid that hands its keys to
// the grid first.
#pragma once

#include "gridlib/editors/DBCtrlsEh.h"

class TColumnEh;
class TCustomDBGridEh;

class TInplaceFilterEditEh : public TDBComboBoxEh {
  KIV_CLASS(TInplaceFilterEditEh, TDBComboBoxEh)
 public:
  explicit TInplaceFilterEditEh(TCustomDBGridEh* grid);
  ~TInplaceFilterEditEh() override;

  TCustomDBGridEh* GetGrid() const { return grid_; }
  // The column whose condition is edited; nil while hidden.
  TColumnEh* GetColumn() const { return column_; }
  void SetColumn(TColumnEh* value) { column_ = value; }
  // Not while the column's condition is being built from the list's ticks: the list stays open.
  void CloseUp(bool accept) override;
  // The drop-down button's height in a filter row taller than the button wants; 0: the editor's.
  Integer GetButtonHeight() const { return buttonHeight_; }
  void SetButtonHeight(Integer value);
  // Opens the list with no current line, drawing its lines as the grid draws its selection. Hides the
  // combo box's.
  void DropDown();
  // Steps to the next value line of the list (with isPrior the nearest earlier one, never the first
  // line), filling an empty list first; command lines are passed over. Hides the combo box's own step.
  void SelectNextValue(bool isPrior);

 protected:
  void DropDownOwnPopup() override { DropDown(); }
  // The open list's current line is the user's: the condition texts that ticks write into the editor
  // do not move it.
  void UpdatePopupItemIndex() override {}
  // The wheel steps over the values and is always taken: it never scrolls the grid under the editor.
  bool DoMouseWheel(TShiftState shift, Integer wheelDelta, TPoint mousePos) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(Char& key) override;
  // With the grid's Tab option Tab moves between filter cells rather than out of the grid. The text
  // stops a pixel before the cell's line beside the button.
  void Dispatch(TMessage& message) override;

 private:
  TCustomDBGridEh* grid_;
  void FitButtonHeight();

  TColumnEh* column_ = nullptr;
  Integer buttonHeight_ = 0;
};
