// The search panel: a strip with a find editor, a hit counter box and buttons to filter, find the next
// or previous hit and show the search options. The base panel knows nothing of what is searched: its
// master control answers through the virtual hooks, whose defaults raise. The data grid's panel fills
// them against its grid and counts the hits in the background, one row at a time on the main thread.
#pragma once

#include <array>
#include <memory>

#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/editors/DBCtrlsEh.h"
#include "platform/classes/Thread.h"
#include "platform/controls/Buttons.h"

enum TDBGridEhNavigatorFindBtn {
  gnfbSearchInfoBoxEh,
  gnfbCancelSearchFilterEh,
  gnfbFindNextEh,
  gnfbFindPrevEh,
  gnfbOptionsEh
};

class TSearchPanelControlEh;
using TPanelMouseEventEh =
    TDelegate<void(TObject* sender, TMouseButton button, TShiftState shift, Integer x, Integer y)>;

class TNavFindButtonEh : public TSpeedButton {
  KIV_CLASS(TNavFindButtonEh, TSpeedButton)
 public:
  explicit TNavFindButtonEh(TComponent* owner) : TSpeedButton(owner) {}
  TDBGridEhNavigatorFindBtn GetIndex() const { return index_; }
  void SetIndex(TDBGridEhNavigatorFindBtn value) { index_ = value; }
  // The picture: 10 cancel filter, 11 find next, 12 find previous, 13 options, 14 apply filter.
  Integer GetImageIndex() const { return imageIndex_; }
  void SetImageIndex(Integer value);
  TPanelMouseEventEh OnPostMouseDown;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;

 private:
  TDBGridEhNavigatorFindBtn index_ = gnfbSearchInfoBoxEh;
  Integer imageIndex_ = -1;
};

class TSearchPanelTextEditEh : public TDBComboBoxEh {
  KIV_CLASS(TSearchPanelTextEditEh, TDBComboBoxEh)
 public:
  explicit TSearchPanelTextEditEh(TComponent* owner);
  TSearchPanelControlEh* SearchPanelControl() const;
  bool GetIsEmptyState() const { return isEmptyState_; }
  void SetIsEmptyState(bool value) { isEmptyState_ = value; }
  bool GetMiniHeight() const { return miniHeight_; }
  void SetMiniHeight(bool value) { miniHeight_ = value; }
  bool GetTextAppliedAsFilter() const { return textAppliedAsFilter_; }
  void SetTextAppliedAsFilter(bool value) { textAppliedAsFilter_ = value; }
  TNotifyEvent OnUpdateModified;
  // Sets the text without counting it as the user's change.
  void SetTextSilently(const String& text);
  void CancelFilter();
  void UpdateModified();
  // The colour while neither focused nor under the mouse: the panel's colour two thirds of the way to
  // the window colour.
  TColor RestingColor() const;

 protected:
  virtual void UserChanged();
  void Change() override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(Char& key) override;
  void KeyUp(Word& key, TShiftState shift) override;
  void DoEnter() override;
  void DoExit() override;
  void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  void CreateWnd() override;
  void Dispatch(TMessage& message) override;
  // A one-pixel frame in the panel's find-editor border colour around the whole editor.
  bool PaintsOverWidget() const override { return true; }
  void PaintOverWidget(HDC dc) override;

 private:
  bool internalChanging_ = false;
  bool isEmptyState_ = true;
  bool miniHeight_ = false;
  bool textAppliedAsFilter_ = false;
};

class TSearchPanelControlEh : public TCustomControl {
  KIV_CLASS(TSearchPanelControlEh, TCustomControl)
 public:
  explicit TSearchPanelControlEh(TComponent* owner);
  // Makes the editor and the buttons; the constructor of each concrete panel calls it, so that the
  // descendant's CreateFindEditor is the one used.
  void InitItems();
  TSearchPanelTextEditEh* GetFindEditor() const { return findEditor_; }
  TNavFindButtonEh* GetFindButton(TDBGridEhNavigatorFindBtn index) const { return findButtons_[index]; }
  TSearchPanelLocationEh GetLocation() const { return location_; }
  void SetLocation(TSearchPanelLocationEh value);
  bool GetMasterControlSearchEditMode() { return GetMasterControlSearchEditModeHook(); }
  void SetMasterControlSearchEditMode(bool value) { SetMasterControlSearchEditModeHook(value); }
  Integer GetButtonWidth() const { return buttonWidth_; }

  void ResetVisibleControls();
  Integer CalcAutoHeight();
  Integer CalcAutoWidthForHeight(Integer height) { return height * 4 + 120; }
  String GetSearchingText() const;
  bool IsSearchingState();
  void AlignFindControls(Integer height);
  virtual void RealignControls();
  virtual void UpdateLanguageVars();

  // Find-button and editor actions.
  void FindButtonAction(TDBGridEhNavigatorFindBtn index);
  void DoFindNext();
  void DoFindPrev();
  virtual void ApplySearchFilter();
  virtual void CancelSearchEditorMode();
  virtual void ClearSearchFilter() {}
  virtual void FindEditorUserChanged() {}
  virtual void ProcessFindEditorKeyDown(Word& key, TShiftState shift);
  virtual void ProcessFindEditorKeyPress(Char& key);
  virtual void ProcessFindEditorKeyUp(Word& key, TShiftState shift) {
    MasterControlProcessFindEditorKeyUp(key, shift);
  }
  virtual String GetSearchInfoText() { return String(); }
  virtual Integer GetSearchInfoBoxWidth() { return 0; }

  // Hooks to the master control: the base raises for each.
  virtual bool CancelSearchFilterEnable();
  virtual bool GetMasterControlSearchEditModeHook();
  virtual void SetMasterControlSearchEditModeHook(bool value);
  virtual bool MasterControlFilterEnabled();
  virtual bool AcquireMasterControlFocus();
  virtual void MasterControlApplySearchFilter();
  virtual void MasterControlCancelSearchEditorMode();
  virtual void MasterControlFindNext();
  virtual void MasterControlFindPrev();
  virtual void MasterControlProcessFindEditorKeyDown(Word& key, TShiftState shift);
  virtual void ProcessMasterControlSearchPanelFindEditorKeyPress(Char& key);
  virtual void MasterControlProcessFindEditorKeyUp(Word& /*key*/, TShiftState /*shift*/) {}
  virtual void MasterControlRestartFind() {}
  // The find editor lost the focus.
  virtual void MasterFocusLeft() {}
  virtual bool CanPerformSearchActionInMasterControl();
  virtual TColor GetFindEditorBorderColor();
  virtual TColor GetBorderColor();
  virtual bool FilterOnTyping();
  virtual bool FilterEnabled();
  virtual void GetPaintColors(TColor& fromColor, TColor& toColor, TColor& highlightColor);
  virtual bool OptionsButtonVisible() { return false; }
  virtual TPopupMenu* GetOptionsPopupMenu();

 protected:
  virtual TSearchPanelTextEditEh* CreateFindEditor();
  void Paint() override;
  void Resize() override;
  void FindButtonClick(TObject* sender);
  virtual void FindButtonPostMouseDown(TObject* sender, TMouseButton button, TShiftState shift, Integer x,
                                       Integer y);
  void FindEditorUpdateModified(TObject* sender);

 private:
  Integer buttonWidth_ = 0;
  TSearchPanelTextEditEh* findEditor_ = nullptr;
  TSearchPanelLocationEh location_ = splGridTopEh;
  std::array<TNavFindButtonEh*, 5> findButtons_{};
};

class TSearchResultThread;

// The grid's panel: every hook answered by the owning grid and its search settings.
class TDBGridSearchPanelControlEh : public TSearchPanelControlEh {
  KIV_CLASS(TDBGridSearchPanelControlEh, TSearchPanelControlEh)
 public:
  explicit TDBGridSearchPanelControlEh(TCustomDBGridEh* grid);
  ~TDBGridSearchPanelControlEh() override;
  TCustomDBGridEh* GetGrid() const { return grid_; }
  // Cells that hold the text, -1 while there is nothing to show; in brackets while still counting.
  Integer GetFoundCells() const { return foundCells_; }
  bool GetSearchResultFinished() const { return searchResultFinished_; }
  // Counts again in the background (only over an in-memory table); the old count stops first.
  void UpdateFoundInfo();
  // Counts at once, on this thread.
  void UpdateFoundInfoNoThread();
  // 1 when the cell of a visible column on a table row holds the text.
  Integer GetHitCountAt(Integer row, Integer visibleColumn);

  String GetSearchInfoText() override;
  Integer GetSearchInfoBoxWidth() override;
  bool CancelSearchFilterEnable() override;
  bool GetMasterControlSearchEditModeHook() override;
  void SetMasterControlSearchEditModeHook(bool value) override;
  bool MasterControlFilterEnabled() override;
  bool AcquireMasterControlFocus() override;
  void FindEditorUserChanged() override;
  void MasterControlApplySearchFilter() override;
  void MasterControlCancelSearchEditorMode() override;
  void MasterControlFindNext() override;
  void MasterControlFindPrev() override;
  void MasterControlRestartFind() override;
  void MasterFocusLeft() override;
  void MasterControlProcessFindEditorKeyDown(Word& key, TShiftState shift) override;
  void ProcessMasterControlSearchPanelFindEditorKeyPress(Char& key) override;
  void MasterControlProcessFindEditorKeyUp(Word& key, TShiftState shift) override;
  bool CanPerformSearchActionInMasterControl() override;
  TColor GetFindEditorBorderColor() override;
  TColor GetBorderColor() override;
  bool FilterOnTyping() override;
  bool FilterEnabled() override;
  void ClearSearchFilter() override;
  void GetPaintColors(TColor& fromColor, TColor& toColor, TColor& highlightColor) override;
  bool OptionsButtonVisible() override;
  TPopupMenu* GetOptionsPopupMenu() override;

 private:
  friend class TSearchResultThread;
  void StopCounting();
  void SearchResultThreadTerminated(TObject* sender);
  void SearchResultThreadUpdateHitCount(TObject* sender);
  TCustomDBGridEh* grid_;
  Integer foundCells_ = -1;
  std::unique_ptr<TSearchResultThread> searchResultThread_;
  bool searchResultFinished_ = true;
};

// Installs the grid's search panel hooks; the library's start-up.
void InitDBGridEhSearchPanel();
