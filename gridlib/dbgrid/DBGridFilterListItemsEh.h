// The lines of the filter row's drop-down list: commands (sort, clear, apply, all, blanks, not blanks),
// a separator, and the column's values with check boxes whose ticks build the column's condition.
// The item objects hold no state: the ticks live in the column's condition, so one instance of each
// kind serves every list.
#pragma once

#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/grids/GridsEh.h"

class TField;
class TSTColumnFilterEh;

enum TPopupListboxItemEhSpecType {
  ptFilterSpecItemClearFilter,
  ptFilterSpecItemAll,
  ptFilterSpecItemEmpties,
  ptFilterSpecItemNotEmties,
  ptFilterSpecItemDialog,
  ptFilterApply
};

class TDBGridFilterPopupListboxItemEh : public TPopupListboxItemEh {
  KIV_CLASS(TDBGridFilterPopupListboxItemEh, TPopupListboxItemEh)
 public:
  // The column of the filter-row editor that dropped the list down; nil for any other list.
  virtual TColumnEh* GetColumn(TCustomListboxEh* listbox);
  // The width of the check-box area left of the text.
  static Integer CheckBoxAreaWidth();
  // The check-box area and the text area of an item, right to left as the list.
  static void SplitRect(TCustomListboxEh* listbox, const TRect& rect, TRect& boxRect, TRect& textRect);
};

class TPopupListboxItemEhLine : public TDBGridFilterPopupListboxItemEh {
  KIV_CLASS(TPopupListboxItemEhLine, TDBGridFilterPopupListboxItemEh)
 public:
  bool CanFocus(TCustomListboxEh*, Integer) override { return false; }
  bool IsDataItem() override { return false; }
  bool CloseOnExecute(TCustomListboxEh*, Integer) override { return false; }
  void DrawItem(TCustomListboxEh* sender, Integer index, const TRect& rect, TGridDrawState state) override;
};

class TPopupListboxItemEhSort : public TDBGridFilterPopupListboxItemEh {
  KIV_CLASS(TPopupListboxItemEhSort, TDBGridFilterPopupListboxItemEh)
 public:
  explicit TPopupListboxItemEhSort(TSortMarkerEh sortState) : sortState_(sortState) {}
  TSortMarkerEh GetSortState() const { return sortState_; }
  bool CanFocus(TCustomListboxEh*, Integer) override { return false; }
  bool IsDataItem() override { return false; }
  void DrawItem(TCustomListboxEh* sender, Integer index, const TRect& rect, TGridDrawState state) override;
  void Execute(TCustomListboxEh* sender, Integer index, TPoint pos, TShiftState shift) override;

 private:
  TSortMarkerEh sortState_;
};

class TPopupListboxItemEhSpec : public TDBGridFilterPopupListboxItemEh {
  KIV_CLASS(TPopupListboxItemEhSpec, TDBGridFilterPopupListboxItemEh)
 public:
  explicit TPopupListboxItemEhSpec(TPopupListboxItemEhSpecType type) : type_(type) {}
  TPopupListboxItemEhSpecType GetType() const { return type_; }
  bool CanFocus(TCustomListboxEh*, Integer) override { return false; }
  bool IsDataItem() override { return false; }
  void DrawItem(TCustomListboxEh* sender, Integer index, const TRect& rect, TGridDrawState state) override;
  void Execute(TCustomListboxEh* sender, Integer index, TPoint pos, TShiftState shift) override;
  // The command on a column of a grid, without a list.
  void ExecuteOn(TColumnEh* column);

 private:
  TPopupListboxItemEhSpecType type_;
};

class TPopupListboxItemEhData : public TDBGridFilterPopupListboxItemEh {
  KIV_CLASS(TPopupListboxItemEhData, TDBGridFilterPopupListboxItemEh)
 public:
  bool CanFocus(TCustomListboxEh*, Integer) override { return false; }
  bool IsDataItem() override { return true; }
  bool CloseOnExecute(TCustomListboxEh*, Integer) override { return false; }
  void GetDisplayText(TCustomListboxEh* sender, Integer index, String& text) override;
  void DrawItem(TCustomListboxEh* sender, Integer index, const TRect& rect, TGridDrawState state) override;
  void MouseDown(TCustomListboxEh* sender, Integer index, TPoint pos, TMouseButton button,
                 TShiftState shift) override;
  void MouseMove(TCustomListboxEh* sender, Integer index, TPoint pos, TShiftState shift) override;
  void MouseUp(TCustomListboxEh* sender, Integer index, bool& isMouseUpCloseListbox, TShiftState shift,
               TMouseButton button, TPoint inItemPos) override;
  using TDBGridFilterPopupListboxItemEh::MouseUp;
  // Toggles the line's tick (clearing the others first unless a value was picked since the list last
  // closed with acceptance) and builds the condition from the ticks.
  void Execute(TCustomListboxEh* sender, Integer index, TPoint pos, TShiftState shift) override;
  // The same on a ticks list without a list box.
  static void ToggleAndApply(TSTColumnFilterEh* filter, TStrings* items, Integer index);
};

// The shared items.
TPopupListboxItemEhLine* PopupListboxItemEhLine();
TPopupListboxItemEhSort* PopupListboxItemEhSort(TSortMarkerEh sortState);
TPopupListboxItemEhSpec* PopupListboxItemEhSpec(TPopupListboxItemEhSpecType type);
TPopupListboxItemEhData* PopupListboxItemEhData();
// The value lines from first on in the order of the field's values: numbers by size (a text sort would
// put 12 before 6), blanks first; other fields keep the order they came in.
void SortSTFilterValueLinesEh(TStrings* items, Integer first, TField* field);
// The number lines from first on as the column shows them under its display format ("1 234,50"), so
// that a line is picked by what the cell shows; a value the format rounds, or that would show like
// another, keeps its own text, so a line always picks its one value.
void ShowSTFilterValueLinesAsColumnEh(TStrings* items, Integer first, TColumnEh* column);
// Whether line index of items is a value line (a line without an item object counts as one).
bool IsSTFilterDataLineEh(TStrings* items, Integer index);
