// The navigator panel of a data grid and its selection aggregates line: sum, count, average, minimum and
// maximum of the selected cells, read row by row through the in-memory table without moving the dataset, and
// the value under a point of the panel that shows the line (for its "copy" menu).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/Buttons.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/data/DataSource.h"

struct TSelectionInfoPanelDataItemEh {
  String Text;
  // Where the value's text begins and ends, from the start of the line's text.
  Integer Start = 0;
  Integer Finish = 0;
};

// Sum, Count, Average, Min, Max of the grid's selection; Count is 0 when nothing counts, the others
// Null when no cell is a number. A grid without an in-memory table gives all Null and Count 0.
TAggrResultArr GetGridAggrInfo(TCustomDBGridEh* grid);

class TDBGridEhSelectionInfoEh {
 public:
  // measure: the width of a text in the font the line is drawn with.
  using TMeasure = std::function<Integer(const String& text)>;
  explicit TDBGridEhSelectionInfoEh(TCustomDBGridEh* grid) : grid_(grid) {}

  // Rebuilds the items and answers the line; empty without a selection or an in-memory table.
  String GetSelectionInfoPanelText(const TMeasure& measure);
  const std::vector<TSelectionInfoPanelDataItemEh>& GetItems() const { return items_; }
  // The item under x in a panel `panelWidth` wide that shows the line of `textWidth` centred, as the
  // panel draws it; nullptr where no value stands.
  const TSelectionInfoPanelDataItemEh* ItemAt(Integer x, Integer panelWidth, Integer textWidth) const;
  // Puts the text of the value under x on the clipboard; false where no value stands.
  bool CopyItemAt(Integer x, Integer panelWidth, Integer textWidth) const;

 private:
  TCustomDBGridEh* grid_;
  std::vector<TSelectionInfoPanelDataItemEh> items_;
};

// ---- Navigator panel ----
// The panel at the start of the grid's horizontal scroll-bar strip: the record counter, the dataset
// buttons, the grid's search panel when it sits there, and the selection aggregates line.

class TDBGridEhNavigatorPanel;
class TSearchPanelControlEh;

enum TNavButtonStyleEh { nsAllowTimerEh, nsFocusRectEh };
using TNavButtonStylesEh = TSet<TNavButtonStyleEh>;
using TNavClickEh = TDelegate<void(TObject* sender, TNavigateBtnEh button)>;

// A dataset button; the record counter, the aggregates line and the dividers are buttons whose
// painting OnPaint replaces.
class TNavButtonEh : public TSpeedButton {
  KIV_CLASS(TNavButtonEh, TSpeedButton)
 public:
  explicit TNavButtonEh(TComponent* owner);
  ~TNavButtonEh() override;
  TNavigateBtnEh GetIndex() const { return index_; }
  void SetIndex(TNavigateBtnEh value) { index_ = value; }
  Integer GetImageIndex() const { return imageIndex_; }
  void SetImageIndex(Integer value);
  TNavButtonStylesEh GetNavStyle() const { return navStyle_; }
  void SetNavStyle(TNavButtonStylesEh value) { navStyle_ = value; }
  TTimer* GetRepeatTimer() const { return repeatTimer_; }
  TNotifyEvent OnPaint;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) override;

 private:
  void TimerExpired(TObject* sender);
  TNavigateBtnEh index_ = nbFirstEh;
  Integer imageIndex_ = -1;
  TNavButtonStylesEh navStyle_;
  TTimer* repeatTimer_ = nullptr;
};

class TNavDataLinkEh : public TDataLink {
 public:
  explicit TNavDataLinkEh(TDBGridEhNavigatorPanel* navigator) : navigator_(navigator) {}
  ~TNavDataLinkEh() override { navigator_ = nullptr; }

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void EditingChanged() override;

 private:
  TDBGridEhNavigatorPanel* navigator_;
};

class TDBGridEhNavigatorPanel : public TCustomControl {
  KIV_CLASS(TDBGridEhNavigatorPanel, TCustomControl)
 public:
  explicit TDBGridEhNavigatorPanel(TComponent* owner);
  ~TDBGridEhNavigatorPanel() override;
  // The grid: the parent of the scroll-bar panel that holds this one.
  TCustomDBGridEh* Grid() const;

  TDataSource* GetDataSource() const { return dataLink_->GetDataSource(); }
  void SetDataSource(TDataSource* value);
  TNavButtonSetEh GetVisibleButtons() const { return visibleButtons_; }
  void SetVisibleButtons(TNavButtonSetEh value);
  TGridSBItemsEh GetVisibleItems() const { return visibleItems_; }
  void SetVisibleItems(TGridSBItemsEh value);
  TColor GetBorderColor() const { return borderColor_; }
  void SetBorderColor(TColor value);
  bool GetFlat() const { return flat_; }
  void SetFlat(bool value);
  TStrings* GetHints() const { return hints_.get(); }
  void SetHints(TStrings* value);
  TSearchPanelControlEh* GetSearchPanelControl() const { return searchPanelControl_; }
  void SetSearchPanelControl(TSearchPanelControlEh* value);
  TNavButtonEh* GetButton(TNavigateBtnEh index) const { return navButtons_[index]; }
  TNavButtonEh* GetRecordsInfoPanel() const { return recordsInfoPanel_; }
  TNavButtonEh* GetSelectionInfoPanel() const { return selectionInfoPanel_; }
  const String& GetSelectionInfoPanelText() const { return selectionInfoPanelText_; }
  const TDBGridEhSelectionInfoEh* GetSelectionInfo() const { return selectionInfo_.get(); }
  // The button that carries the keyboard's focus mark: Space clicks it, the arrows move the mark.
  TNavigateBtnEh GetFocusedButton() const { return focusedButton_; }
  void SetFocusedButton(TNavigateBtnEh value);
  TNavClickEh OnNavClick;
  TNavClickEh BeforeAction;

  virtual void NavBtnClick(TNavigateBtnEh index);
  bool CheckConfirmDelete();
  virtual Integer DividerWidth() { return 7; }
  // The record counter: "120" or, with 3 rows marked, "120 (3)".
  String RecordsInfoText();
  Integer RecordsInfoWidth();
  Integer SelectionInfoWidth();
  Integer OptimalWidth();
  void ResetWidth();
  // Takes the start of the scroll-bar strip (its end under right-to-left alignment); the bar keeps
  // the rest.
  void PlaceInStrip();
  // The width used by the controls laid out for the height.
  Integer AlignNavControls(Integer height);
  void DataChanged();
  void EditingChanged() { DataChanged(); }
  void ActiveChanged();
  void UpdateInfoPanels();
  void ApplyVisibility();
  void InitHints();
  // The value of the aggregates line under x of its panel goes to the clipboard through the menu.
  void SelectionInfoMouseUp(TObject* sender, TMouseButton button, TShiftState shift, Integer x, Integer y);

 protected:
  void Paint() override;
  void Resize() override;
  void KeyDown(Word& key, TShiftState shift) override;
  void Dispatch(TMessage& message) override;

 private:
  void CreateButtons();
  void BtnClick(TObject* sender);
  void BtnMouseDown(TObject* sender, TMouseButton button, TShiftState shift, Integer x, Integer y);
  void InfoPanelPaint(TObject* sender);
  void DividerPaint(TObject* sender);
  Integer MeasureText(const String& text, Integer sizeDelta);
  std::unique_ptr<TNavDataLinkEh> dataLink_;
  TNavButtonSetEh visibleButtons_{nbFirstEh,  nbPriorEh, nbNextEh, nbLastEh,   nbInsertEh,
                                  nbDeleteEh, nbEditEh,  nbPostEh, nbCancelEh, nbRefreshEh};
  std::unique_ptr<TStringList> hints_;
  std::unique_ptr<TStringList> defHints_;
  Integer buttonWidth_ = 0;
  bool flat_ = true;
  TColor borderColor_ = clBtnShadow;
  String selectionInfoPanelText_;
  TGridSBItemsEh visibleItems_{gsbiRecordsInfoEh, gsbiNavigator, gsbiSelAggregationInfoEh};
  TSearchPanelControlEh* searchPanelControl_ = nullptr;
  std::array<TNavButtonEh*, 10> navButtons_{};
  TNavButtonEh* navButtonsDivider_ = nullptr;
  TNavButtonEh* recordsInfoPanel_ = nullptr;
  TNavButtonEh* selectionInfoDivider_ = nullptr;
  TNavButtonEh* selectionInfoPanel_ = nullptr;
  std::unique_ptr<TDBGridEhSelectionInfoEh> selectionInfo_;
  bool destroying_ = false;
  TNavigateBtnEh focusedButton_ = nbFirstEh;
};

// The navigator panel a grid shows, or null.
TDBGridEhNavigatorPanel* FindGridNavigatorPanel(TCustomDBGridEh* grid);
// Installs the grid's navigator and search panel hooks; the tool-panel library's start-up.
void InitDBGridEhToolCtrls();
