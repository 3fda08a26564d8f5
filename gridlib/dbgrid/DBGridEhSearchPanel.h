// The data grid's search panel settings: the text the user looks for, where the panel sits, how a cell
// is matched, and the moves to the next or previous hit. The grid filters its records by the text
// (DBGridEh.h, search filter); the visible panel belongs to the tool-panel library, which the grid
// reaches through the hooks below.
#pragma once

#include <functional>
#include <vector>

#include "gridlib/base/ToolCtrlsEh.h"
#include "platform/classes/Object.h"
#include "platform/controls/Menus.h"

class TCustomDBGridEh;
class TColumnEh;
class TWinControl;
class TSearchPanelTextEditEh;

enum TSearchPanelLocationEh { splGridTopEh, splHorzScrollBarExtraPanelEh, splExternal };
enum TDBGridSearchPanelScopeEh { gssCurrentColumnEh, gssEntireGridEh };
enum TDBGridSearchPanelOptionMenuItemEh {
  gsmuSearchScopesEh,
  gsmuCaseSensitiveEh,
  gsmuWholeWordsEh,
  gsmuBeginsWithEh
};
using TDBGridSearchPanelOptionsMenuItemsEh = TSet<TDBGridSearchPanelOptionMenuItemEh>;
using TGridSearchPanelCheckColumnValueAcceptEventEh =
    TDelegate<void(TCustomDBGridEh* grid, TColumnEh* column, bool& accept)>;
// The texts to mark in a column's cells in place of the searched text.
using TDBGridGetHighlightStringsEventEh =
    TDelegate<void(TCustomDBGridEh* grid, TColumnEh* column, std::vector<String>& strings)>;
using TGridSearchEditChangeEventEh =
    TDelegate<void(TCustomDBGridEh* grid, TSearchPanelTextEditEh* searchEdit)>;
using TGridSearchEditKeyEventEh =
    TDelegate<void(TCustomDBGridEh* grid, TSearchPanelTextEditEh* searchEdit, Word& key, TShiftState shift)>;
using TGridSearchEditKeyPressEventEh =
    TDelegate<void(TCustomDBGridEh* grid, TSearchPanelTextEditEh* searchEdit, Char& key)>;

class TDBGridSearchPanelEh : public TPersistent {
  KIV_CLASS(TDBGridSearchPanelEh, TPersistent)
 public:
  static void Published(TPropBuilder<TDBGridSearchPanelEh>& p);
  explicit TDBGridSearchPanelEh(TCustomDBGridEh* grid);
  void Assign(TPersistent* source) override;
  TCustomDBGridEh* GetGrid() const { return grid_; }

  bool GetEnabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool GetCaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool value);
  bool GetFilterEnabled() const { return filterEnabled_; }
  void SetFilterEnabled(bool value);
  bool GetFilterOnTyping() const { return filterOnTyping_; }
  void SetFilterOnTyping(bool value) { filterOnTyping_ = value; }
  TSearchPanelLocationEh GetLocation() const { return location_; }
  void SetLocation(TSearchPanelLocationEh value);
  TDBGridSearchPanelOptionsMenuItemsEh GetOptionsPopupMenuItems() const { return optionsPopupMenuItems_; }
  void SetOptionsPopupMenuItems(TDBGridSearchPanelOptionsMenuItemsEh value);
  bool GetPersistentShowing() const { return persistentShowing_; }
  void SetPersistentShowing(bool value);
  TDBGridSearchPanelScopeEh GetSearchScope() const { return searchScope_; }
  void SetSearchScope(TDBGridSearchPanelScopeEh value);
  TShortCut GetShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut value) { shortCut_ = value; }
  bool IsShortCutStored() const;
  bool GetCellBeginsWithMode() const { return cellBeginsWithMode_; }
  void SetCellBeginsWithMode(bool value);
  bool GetWholeWords() const { return wholeWords_; }
  void SetWholeWords(bool value);
  TGridSearchPanelCheckColumnValueAcceptEventEh OnCheckCellHitSearch;
  TDBGridGetHighlightStringsEventEh OnGetHighlightStrings;
  // The user changed the find editor's text; raised before the search follows it.
  TGridSearchEditChangeEventEh OnSearchEditChange;
  // Keys in the find editor, before the editor handles them (a key set to 0 is not handled further).
  TGridSearchEditKeyEventEh OnSearchEditKeyDown;
  TGridSearchEditKeyPressEventEh OnSearchEditKeyPress;
  TGridSearchEditKeyEventEh OnSearchEditKeyUp;

  // Search mode: the grid's SearchEditorMode, or the panel's own flag when the application places it.
  bool GetActive() const;
  void SetActive(bool value);
  Integer GetFoundColumnIndex() const { return foundColumnIndex_; }
  // The grid's search sets it on every hit: the found column becomes the current one.
  void SetFoundColumnIndex(Integer value);
  const String& GetSearchingText() const { return searchingText_; }
  void SetSearchingText(const String& value);
  // Stores the text without touching the panel or the grid (the panel's own typing).
  void StoreSearchingText(const String& value) { searchingText_ = value; }
  bool GetVisible() const { return visible_; }
  void SetVisible(bool value);

  // Move to the next or previous hit; RestartFind finds the first hit from the start (timeOut in
  // milliseconds, 0 no limit). False when nothing was found.
  bool FindNext();
  bool FindPrev();
  bool RestartFind(Cardinal timeOut);
  void ApplySearchFilter();
  void CancelSearchFilter();
  // The height the grid keeps free at its top for the panel.
  Integer InGridVertCaptureSize();
  virtual TColor GetCellHitColor() { return RGB(255, 255, 150); }
  virtual TColor GetCurrentCellHitColor() { return RGB(253, 150, 87); }

  // The panel's search mode when the application places it; the grid's SearchEditorMode calls it.
  bool GetSearchEditorActive();
  void SetSearchEditorActive(bool value);

 private:
  bool Locate(TLocateTextDirectionEh direction, Cardinal timeOut);
  TCustomDBGridEh* grid_;
  bool active_ = false;
  bool caseSensitive_ = false;
  bool enabled_ = false;
  bool filterEnabled_ = true;
  bool filterOnTyping_ = false;
  Integer foundColumnIndex_ = -1;
  TSearchPanelLocationEh location_ = splGridTopEh;
  TDBGridSearchPanelOptionsMenuItemsEh optionsPopupMenuItems_{gsmuSearchScopesEh, gsmuCaseSensitiveEh,
                                                              gsmuWholeWordsEh, gsmuBeginsWithEh};
  bool persistentShowing_ = true;
  String searchingText_;
  TDBGridSearchPanelScopeEh searchScope_ = gssEntireGridEh;
  TShortCut shortCut_;
  bool cellBeginsWithMode_ = false;
  bool visible_ = false;
  bool wholeWords_ = false;
};

// What the grid asks of its visible search panel and of the navigator panel beside its horizontal
// scroll bar; the tool-panel library sets them when it starts. Unset hooks leave the grid without
// the visible panels (the search settings and the filter still work).
struct TDBGridEhToolPanelHooks {
  // Makes the panel control of a grid (owner and parent the grid, hidden).
  std::function<TWinControl*(TCustomDBGridEh* grid)> CreateControl;
  // Places the control by the settings' Visible and Location.
  std::function<void(TCustomDBGridEh* grid, TWinControl* control)> Layout;
  // The control's height at the grid's top.
  std::function<Integer(TWinControl* control)> Height;
  // Search mode on or off: the find editor takes or gives back the focus.
  std::function<void(TCustomDBGridEh* grid, TWinControl* control, bool active)> SetEditorActive;
  std::function<bool(TWinControl* control)> EditorActive;
  // The searched text changed from the program: the find editor shows it.
  std::function<void(TWinControl* control, const String& text)> SetText;
  // Places the navigator panel by the horizontal scroll bar's extra-panel settings.
  std::function<void(TCustomDBGridEh* grid)> LayoutNavigator;
  // The selection changed: the navigator's record counter and aggregates line follow.
  std::function<void(TCustomDBGridEh* grid)> GridSelectionChanged;
  // The current row became another group-tree node: the navigator's buttons follow its kind.
  std::function<void(TCustomDBGridEh* grid)> DataSetChanged;
  // The active language changed: the control's prompt and hints are read anew.
  std::function<void(TWinControl* control)> UpdateLanguage;
};
void SetDBGridEhToolPanelHooks(const TDBGridEhToolPanelHooks& hooks);
const TDBGridEhToolPanelHooks& GetDBGridEhToolPanelHooks();
