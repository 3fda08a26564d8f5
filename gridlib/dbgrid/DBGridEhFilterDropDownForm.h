// The filter drop-down forms: a check list of a column's values with a search box, a select-all line
// and OK/Cancel, and its grid variant that opens under a title with the sort, clear and custom-filter
// commands as menu-like buttons above the list. One form per class and process, made on first use.
#pragma once

#include <vector>

#include "gridlib/base/DropDownFormEh.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/DBGridFilterListItemsEh.h"

class TButton;
class TDBEditEh;
class TPanel;
class TStringList;

class TImageList;

// The background of the search text in the value lines: light yellow.
constexpr TColor FilterSearchHighlightColor = RGB(255, 255, 150);

class TFilterDropDownForm : public TCustomDropDownFormEh {
  KIV_CLASS(TFilterDropDownForm, TCustomDropDownFormEh)
 public:
  explicit TFilterDropDownForm(TComponent* owner);
  ~TFilterDropDownForm() override;

  TStringList* GetBaseList() const { return FBaseList.get(); }
  TCustomListboxEh* GetFilterList() const { return FFilterList; }
  TDBEditEh* GetSearchEdit() const { return FSearchEdit; }
  std::vector<bool>& ListValuesCheckingState() { return FListValuesCheckingState; }
  TCheckBoxState GetSelectAllState() const { return FSelectAllState; }
  // The BaseList line of a visible line; -1 for the select-all line or a line out of range.
  Integer ListRef(Integer line) const;
  bool IsBaseLineTicked(Integer baseIndex) const;

  TPanel* pButtons = nullptr;
  TButton* bOk = nullptr;
  TButton* bCancel = nullptr;

  virtual void UpdateFilterList();
  virtual void SearchButtonClick(TObject* sender, bool& handled);
  virtual void FilterListKeyPress(TObject* sender, Char& key);
  virtual void Init();
  virtual void InitDataForBaseList();
  virtual void RealignControls();
  // Themed: the frame element over the form's edge; classic: the library's raised frame.
  void DrawBorder(const TRect& rect) override;

  void UpdateSelectAllState();
  // A value line toggles (clearing the other ticks first unless asked to keep them); the select-all
  // line ticks or clears every visible value.
  void ExecuteLine(Integer line);
  void ToggleSelectAll();

  void CustomDropDownFormEhInitForm(TCustomDropDownFormEh* sender, TDynVarsEh* params);
  void CustomDropDownFormEhKeyDown(TObject* sender, Word& key, TShiftState shift);
  void bOkClick(TObject* sender);
  void bCancelClick(TObject* sender);

  // The state of a press on the list.
  Integer FPopupListboxDownIndex = -1;
  Integer FPopupListboxDragHoverIndex = -1;
  bool FEnterNotClearData = false;
  bool FInFilterListBox = false;
  // The line under the mouse; -1 when the mouse is off the list.
  Integer FHotLine = -1;

 protected:
  void Resize() override;
  void SearchEditChange(TObject* sender);
  void FilterListMouseLeave(TObject* sender);
  Integer FMenuItemHeight = 0;
  Integer FLeftMargin = 0;

 private:
  std::unique_ptr<TStringList> FBaseList;
  TCustomListboxEh* FFilterList = nullptr;
  TDBEditEh* FSearchEdit = nullptr;
  std::vector<bool> FListValuesCheckingState;
  std::vector<Integer> FListRefCheckingState;
  TCheckBoxState FSelectAllState = cbUnchecked;
  std::unique_ptr<TImageList> FClearImages;
};

// A flat menu-like button.
class TMenuButtonEh : public TCustomControl {
  KIV_CLASS(TMenuButtonEh, TCustomControl)
 public:
  explicit TMenuButtonEh(TComponent* owner);
  bool IsLine() const { return GetCaption() == u"-"; }
  Integer GetCaptionMargin() const { return FCaptionMargin; }
  void SetCaptionMargin(Integer value) { FCaptionMargin = value; }
  bool GetMouseInControl() const { return FMouseInControl; }
  // Under the mouse or focused: painted as the hot menu item.
  bool IsHot() const;

 protected:
  void Paint() override;
  void WndProc(TMessage& message) override;

 private:
  Integer FCaptionMargin = 0;
  bool FMouseInControl = false;
};

class TDBGridMenuButtonEh : public TMenuButtonEh {
  KIV_CLASS(TDBGridMenuButtonEh, TMenuButtonEh)
 public:
  explicit TDBGridMenuButtonEh(TComponent* owner) : TMenuButtonEh(owner) {}
  TSortMarkerEh GetSortState() const { return FSortState; }
  void SetSortState(TSortMarkerEh value) { FSortState = value; }
  TColumnEh* FColumn = nullptr;

 protected:
  void Paint() override;
  virtual void DrawSortMarker(const TRect& rect);

 private:
  TSortMarkerEh FSortState = smNoneEh;
};

class TDBGridFilterDropDownForm : public TFilterDropDownForm {
  KIV_CLASS(TDBGridFilterDropDownForm, TFilterDropDownForm)
 public:
  explicit TDBGridFilterDropDownForm(TComponent* owner);

  TColumnEh* GetColumn() const { return FColumn; }
  // The column the open form filters; null once it closed or the column's grid is freed.
  void SetColumn(TColumnEh* value);
  TDBGridMenuButtonEh* SortButton1 = nullptr;
  TDBGridMenuButtonEh* SortButton2 = nullptr;
  TDBGridMenuButtonEh* LineMenuButton1 = nullptr;
  TDBGridMenuButtonEh* ClearFilterButton = nullptr;
  TDBGridMenuButtonEh* ClearColumnFilterButton = nullptr;
  TDBGridMenuButtonEh* CustomFilterButton = nullptr;
  TDBGridMenuButtonEh* LineMenuButton2 = nullptr;

  // Runs the button's command (sort, clear the filter, clear the column's, the custom filter dialog) on
  // the column and closes without applying the ticks.
  virtual void MenuButtonClick(TObject* sender);
  void RealignControls() override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TDBGridMenuButtonEh* NewButton(const String& caption, TSortMarkerEh sortState);
  TColumnEh* FColumn = nullptr;
  // The column's grid, which tells the form when it is freed; by then its columns are gone.
  TCustomDBGridEh* FGrid = nullptr;
};

// The process's forms, made on first use (owned by the application).
TFilterDropDownForm* FilterDropDownForm();
TDBGridFilterDropDownForm* DBGridFilterDropDownForm();

// Opens the grid variant for a column of a grid under a rectangle of screen coordinates; OK applies
// the ticks as the column's condition and the filter.
void ShowDBGridTitleFilterDropDownFormEh(TCustomDBGridEh* grid, TColumnEh* column, const TRect& screenRect);
// The same under the column's title cell.
void ShowDBGridTitleFilterDropDownEh(TCustomDBGridEh* grid, TColumnEh* column);
// The clear button's picture (a cross) in the colour of the active style's button text.
void FillFilterSearchClearImagesEh(TImageList* images);
