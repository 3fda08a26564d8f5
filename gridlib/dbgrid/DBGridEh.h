// The data grid: the control over one dataset with its indicator column, titles and footers, its
// columns and their collection, the grid-wide defaults, the area parameter objects, the selection by
// bookmarks, and the process-wide style and default-handler objects every grid shares.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "gridlib/axisgrid/DBAxisGridsEh.h"
#include "gridlib/base/PropFilerEh.h"
#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/dbgrid/DBGridEhSearchPanel.h"
#include "gridlib/dbgrid/STFilterExpressionEh.h"
#include "gridlib/sumlist/DBSumListEh.h"
#include "platform/rtl/ScopeGuard.h"

class TCustomDBGridEh;
class TRowDetailPanelControlEh;
class TColumnEh;
class TCustomIniFile;
class TRegIniFile;
class TSettingsKeeperEh;
class TTimer;
class TDBGridColumnsEh;
class TDBGridCellButtonsEh;
class TDBGridEhDataHintParams;
class TSTColumnFilterEh;
class TSTDBGridEhFilter;
class TInplaceFilterEditEh;
class TDBGridEhDataGroupsEh;
class TGroupDataTreeNodeEh;
class TGridDataGroupLevelEh;
class TGridDataGroupFooterColumnItemEh;
class TGridDataGroupFooterEh;
class TGroupRowParamsEh;
class TGroupFooterParamsEh;

// ---- Option sets and small types ----

enum TDBGridEhOption {
  dghFixed3D,
  dghFrozen3D,
  dghFooter3D,
  dghData3D,
  dghResizeWholeRightPart,
  dghHighlightFocus,
  dghClearSelection,
  dghFitRowHeightToText,
  dghAutoSortMarking,
  dghMultiSortMarking,
  dghEnterAsTab,
  dghTraceColSizing,
  dghIncSearch,
  dghPreferIncSearch,
  dghRowHighlight,
  dghDblClickOptimizeColWidth,
  dghDialogFind,
  dghRecordMoving,
  dghShowRecNo,
  dghColumnResize,
  dghColumnMove,
  dghAutoFitRowHeight,
  dghHotTrack,
  dghExtendVertLines
};
using TDBGridEhOptions = TSet<TDBGridEhOption>;

enum TDBGridEhIndicatorOption { gioShowRowIndicatorEh, gioShowRecNoEh, gioShowRowselCheckboxesEh };
using TDBGridEhIndicatorOptions = TSet<TDBGridEhIndicatorOption>;

enum TDBGridEhSelectionType { gstRecordBookmarks, gstRectangle, gstColumns, gstAll, gstNon };
using TDBGridEhAllowedSelections = TSet<TDBGridEhSelectionType>;

enum TGridEditActionEh { geaCutEh, geaCopyEh, geaPasteEh, geaDeleteEh, geaSelectAllEh };
using TGridEditActionsEh = TSet<TGridEditActionEh>;

// Each set option narrows where a column's AlwaysShowEditButton draws its buttons.
enum TEditButtonsShowOptionEh {
  sebShowOnlyForCurCellEh,
  sebShowOnlyForCurRowEh,
  sebShowOnlyWhenGridActiveEh,
  sebShowOnlyWhenDataEditingEh
};
using TEditButtonsShowOptionsEh = TSet<TEditButtonsShowOptionEh>;

enum THorzCellAreaTypeEh { hctIndicatorEh, hctDataEh };
enum TVertCellAreaTypeEh { vctTitleEh, vctSubTitleEh, vctDataEh, vctAboveFooterEh, vctFooterEh };
struct TCellAreaTypeEh {
  THorzCellAreaTypeEh HorzType = hctDataEh;
  TVertCellAreaTypeEh VertType = vctDataEh;
};

enum TSortMarkerEh { smNoneEh, smDownEh, smUpEh };
enum TSortMarkerStyleEh {
  smstDefaultEh,
  smstClassicEh,
  smst3DFrameEh,
  smstFrameEh,
  smstSolidEh,
  smstThemeDefinedEh
};

enum TDBGridEhState {
  dgsNormal,
  dgsRowSelecting,
  dgsColSelecting,
  dgsRectSelecting,
  dgsPosTracing,
  dgsTitleDown,
  dgsColSizing,
  dgsRowMoving,
  dgsTitleFilterButtonDown,
  dgsGroupPanelTitleMoving,
  dgsGroupPanelTitleDown
};

using TDBGridEhColumnEvent = TDelegate<void(TObject* Sender, TColumnEh* Column)>;
using TGetDBGridEhRowHeightEvent = TDelegate<void(TObject* Sender, Integer& RowHeight)>;
// Fills the filter row's drop-down list of a column; Processed stops the later handlers and the default.
using TDBGridEhFillSTFilterListValuesEvent =
    TDelegate<void(TCustomDBGridEh* Grid, TColumnEh* Column, TStrings* Items, bool& Processed)>;

// ---- Process-wide style and default-handler objects ----

enum TGridThemeTitleFillElementEh { gtfeHeaderItemEh, gtfeSplitButtonEh };
using TDBGridEhGetColorEvent = TDelegate<void(TCustomDBGridEh* Grid, TColor& Color)>;

// The colour count of the display as last measured: -1 stands for more than 256 colours. Cells are
// lightened and blended only then.
extern Integer DisplayColorCount;

// What a title or super-title cell is drawn with; handed to the title events.
struct TDBGridDrawTitleCellParamsEh {
  TColumnEh* Column = nullptr;
  Integer MultiTitleNode = -1;  // the super-title node painted, -1 for a column title
  TAlignment Alignment = taCenter;
  TColor Color = clBtnFace;
  TColor SecondColor = clDefault;
  TFont* Font = nullptr;
  String Text;
  TSortMarkerEh SortMarker = smNoneEh;
  TTextOrientationEh Orientation = tohHorizontal;
  TGridDrawState CellState;
  TTextLayout Layout = tlTop;
  bool Down = false;
  bool Draw3DBorder = false;
  bool DrawByThemes = false;
  bool DrawSortIndex = true;
  bool DrawFilterButton = false;  // the in-title filter button is shown; a title handler may hide it
  bool CellMultiSelected = false;
  bool Highlight = false;
  bool WordWrap = false;
  bool EndEllipsis = false;
  Integer ForeXDataOffset = 2;
  Integer ForeYDataOffset = 2;
  TRect ForeInsideRect;
};

// One fixed cell as the style draws its background.
struct TDBGridDrawFixedStateEh {
  TRect ClipRect;
  bool DrawByThemesOverLines = false;
  TColor EndGradientColor = clDefault;
  TColor FillColor = clBtnFace;
  TGridCellFillStyleEh FillStyle = cfstDefaultEh;
  TColor FontColor = clWindowText;
  bool HorzBorderInFillStyle = false;
  TColor HorzLineColor = clNone;
  bool HotTrack = false;
  bool Pressed = false;
  bool Selected = false;
  TColor StartGradientColor = clDefault;
  bool The3DRect = false;
  bool VertBorderInFillStyle = false;
  TColor VertLineColor = clNone;
};

// The look every data grid of the process shares: selection colours, sort markers, offsets and
// durations, and the colour arithmetic of selected and fixed cells. Grids register to be told of a
// change; the style never owns them.
class TDBGridEhStyle : public TComponent {
  KIV_CLASS(TDBGridEhStyle, TComponent)
 public:
  explicit TDBGridEhStyle(TComponent* owner = nullptr);
  // Every registered grid, the last first, returns to the process-wide style or its own drawing.
  ~TDBGridEhStyle() override;

  void AddChangeNotification(TCustomDBGridEh* grid);
  void RemoveChangeNotification(TCustomDBGridEh* grid);
  bool GridInChangeNotification(TCustomDBGridEh* grid) const;
  Integer GridCount() const { return static_cast<Integer>(grids_.size()); }
  TCustomDBGridEh* Grid(Integer index) const { return grids_.at(static_cast<size_t>(index)); }
  // Every registered grid re-reads the style, in registration order.
  virtual void Changed();
  bool IsCustomStyleActive() const;

  // Properties; "stored only" ones take effect at the grids' next painting.
  Integer GetDataCellHorzOffset() const { return dataCellHorzOffset_; }
  void SetDataCellHorzOffset(Integer value) { dataCellHorzOffset_ = value; }
  TSortMarkerStyleEh GetDefaultSortMarkerStyle() const { return defaultSortMarkerStyle_; }
  void SetDefaultSortMarkerStyle(TSortMarkerStyleEh value) { defaultSortMarkerStyle_ = value; }
  Integer GetFinishLoadingStatusRenderDuration() const { return finishLoadingStatusRenderDuration_; }
  void SetFinishLoadingStatusRenderDuration(Integer value) { finishLoadingStatusRenderDuration_ = value; }
  Integer GetStartLoadingStatusRenderDuration() const { return startLoadingStatusRenderDuration_; }
  void SetStartLoadingStatusRenderDuration(Integer value) { startLoadingStatusRenderDuration_ = value; }
  bool GetGradientEnabledInClassicTheme() const { return gradientEnabledInClassicTheme_; }
  void SetGradientEnabledInClassicTheme(bool value);
  TEditButtonStyleEh GetInTitleFilterButtonStyle() const { return inTitleFilterButtonStyle_; }
  void SetInTitleFilterButtonStyle(TEditButtonStyleEh value) { inTitleFilterButtonStyle_ = value; }
  // The assigned value, else the global draw style's focus-frame setting.
  bool GetIsDrawFocusRect() const;
  void SetIsDrawFocusRect(bool value);
  bool GetIsDrawFocusRectStored() const { return isDrawFocusRectStored_; }
  bool GetLuminateSelection() const { return luminateSelection_; }
  void SetLuminateSelection(bool value);
  // clDefault while not set: the Get...Color operations answer the default then.
  TColor GetSelectionColorProp() const { return selectionColor_; }
  void SetSelectionColor(TColor value);
  TColor GetSelectionFontColorProp() const { return selectionFontColor_; }
  void SetSelectionFontColor(TColor value);
  TColor GetSelectionInactiveColorProp() const { return selectionInactiveColor_; }
  void SetSelectionInactiveColor(TColor value) { selectionInactiveColor_ = value; }
  TSortMarkerStyleEh GetSortMarkerStyle() const { return sortMarkerStyle_; }
  void SetSortMarkerStyle(TSortMarkerStyleEh value);
  TGridThemeTitleFillElementEh GetThemeTitleFillElement() const { return themeTitleFillElement_; }
  void SetThemeTitleFillElement(TGridThemeTitleFillElementEh value) { themeTitleFillElement_ = value; }
  Cardinal GetTitleStartColumnMovingAnimationTime() const { return titleStartColumnMovingAnimationTime_; }
  void SetTitleStartColumnMovingAnimationTime(Cardinal value) {
    titleStartColumnMovingAnimationTime_ = value;
  }
  Cardinal GetTitleFinishColumnMovingAnimationTime() const { return titleFinishColumnMovingAnimationTime_; }
  void SetTitleFinishColumnMovingAnimationTime(Cardinal value) {
    titleFinishColumnMovingAnimationTime_ = value;
  }
  TDBGridEhGetColorEvent OnGetSubtitleRowColor;

  // Colours the grids ask for.
  virtual bool DefaultIsDrawFocusRect() const;
  virtual TColor LightenColor(TColor color, TColor glassColor, bool ungray) const;
  virtual TColor GetSelectionColor() const;
  virtual TColor GetSelectionFontColor() const;
  virtual TColor GetSelectionInactiveColor() const;
  virtual TColor GetColumnColor(TColumnEh* column) const;
  virtual TColor GetColumnFontColor(TColumnEh* column, TGridDrawState state) const;
  virtual TColor GetSubtitleRowColor(TCustomDBGridEh* grid);
  virtual TColor DefaultGetSubtitleRowColor(TCustomDBGridEh* grid) const;
  virtual TColor GetGroupPanelColor(TCustomDBGridEh* grid) const;
  virtual Integer GetDataCellHorzOffset(TCustomDBGridEh* grid, TColumnEh* column) const;
  virtual TTreeViewGlyphStyleEh GetActualTreeGlyphStyle() const;
  // Grows a title's fill rectangle so that the themed element covers the cell's own border lines.
  void GetThemeTitleFillRect(TRect& fillRect, bool incVertBoundary, bool incHorzBoundary) const;
  // The themed element that fills a title cell, by ThemeTitleFillElement.
  TThemedElementDetails GetThemeTitleFillElement(bool isDown, bool isSelected) const;
  // The colours of a fixed cell under a custom style; all clNone without one.
  virtual void GetCustomStyleFixedColors(TColor& fillColor, TColor& textColor, TColor& startColor,
                                         TColor& endColor, TGridCellFillStyleEh fillStyle, bool isTrack,
                                         bool isPressed) const;
  virtual void GetDefaultFixedGradientColor(TColor& startColor, TColor& endColor, bool isTrack,
                                            bool isPressed) const;

  // A data cell's colour by selection, focus and hot tracking; whether it is drawn highlighted.
  virtual bool HighlightDataCellColor(TCustomDBGridEh* grid, Integer col, Integer row, Integer dataCol,
                                      Integer dataRow, const String& value, TGridDrawState state,
                                      bool selected, TColor& color, TFont* font);
  // A selected fixed cell's colours; false leaves an unselected cell as it is.
  virtual bool GetFixedCellSelectedColors(TCustomDBGridEh* grid, Integer col, Integer row, Integer dataCol,
                                          Integer dataRow, TCellAreaTypeEh cellType, TGridDrawState state,
                                          bool selected, TColor& color, TFont* font);

  // Backgrounds of fixed cells: a plain fill, or the custom style's fixed-cell element.
  virtual void DrawCustomStyleCellBackground(TCustomDBGridEh* grid, TCanvas* canvas, const TRect& rect,
                                             TGridCellFillStyleEh fillStyle, TColor color,
                                             TGridDrawState state, Integer col, Integer row, bool cellPressed,
                                             const TRect& clipRect);
  // Fills and frames a fixed cell by its fill style; insideRect comes back as the room for the content
  // and the state's FontColor as the text colour a custom style wants.
  virtual void DrawFixedCellBackground(TCustomDBGridEh* grid, TCanvas* canvas, const TRect& rect,
                                       bool fillInside, TRect& insideRect, TGridDrawState state,
                                       TDBGridDrawFixedStateEh& fixedState);
  virtual void DrawTitleCellBackground(TCustomDBGridEh* grid, TColumnEh* column, TCanvas* canvas,
                                       const TRect& rect, bool fillInside, TRect& insideRect,
                                       TGridDrawState state, TDBGridDrawTitleCellParamsEh* titleState,
                                       const TRect& clipRect);

  // Sort markers: the style a caller's smstDefaultEh stands for, their sizes and colours.
  TSortMarkerStyleEh ActualSortMarkerStyle(TSortMarkerStyleEh style) const;
  virtual TSize GetSortMarkerSize(TCanvas* canvas, TSortMarkerStyleEh style) const;
  virtual void GetSortMarkerColors(TSortMarkerStyleEh style, TColumnEh* column, TSortMarkerEh direction,
                                   bool selected, TColor& frameBrightColor, TColor& frameDarkColor,
                                   TColor& fillColor) const;
  virtual void DrawSortMarkerNew(TCanvas* canvas, TSortMarkerStyleEh style, TSortMarkerEh direction,
                                 bool selected, const TRect& rect, TColor frameBrightColor,
                                 TColor frameDarkColor, TColor fillColor);
  // The marker in the colours the column's grid gives it.
  void DrawSortMarker(TCanvas* canvas, TSortMarkerStyleEh style, TColumnEh* column, TSortMarkerEh direction,
                      bool selected, const TRect& rect);

  // Measures the display's colours again; the system's colour-change notice ends here.
  virtual void RefreshColorDepth();
  // A system colour change re-measures the display; a failure goes to the application's handler.
  virtual void WndProc(TMessage& message);

 private:
  // Draws a fixed cell's fill by style: the themed title element, a vertical gradient, or the brush.
  void FillFixedCellByStyle(TCustomDBGridEh* grid, TCanvas* canvas, TGridCellFillStyleEh fillStyle,
                            TColor startColor, const TRect& clipRect, bool selected, bool pressed,
                            const TRect& rect) const;
  static void DrawGridLine(TCustomDBGridEh* grid, TCanvas* canvas, TColor color, TPoint from, TPoint to);
  // LightenColor as the cell shows it, or a blend that keeps a custom style's text readable.
  TColor LuminateCellColor(TColor color, TColor glassColor, bool ungray) const;

  std::vector<TCustomDBGridEh*> grids_;
  // Stands for the hidden window: the style manager tells of a colour change through it.
  Integer styleChangedKey_ = 0;
  Integer dataCellHorzOffset_ = -1;
  TSortMarkerStyleEh defaultSortMarkerStyle_ = smstFrameEh;
  Integer finishLoadingStatusRenderDuration_ = 500;
  bool gradientEnabledInClassicTheme_ = false;
  TEditButtonStyleEh inTitleFilterButtonStyle_ = ebsDropDownEh;
  bool isDrawFocusRect_ = true;
  bool isDrawFocusRectStored_ = false;
  bool luminateSelection_ = true;
  TColor selectionColor_ = clDefault;
  TColor selectionFontColor_ = clDefault;
  TColor selectionInactiveColor_ = clDefault;
  TSortMarkerStyleEh sortMarkerStyle_ = smstDefaultEh;
  Integer startLoadingStatusRenderDuration_ = 300;
  TGridThemeTitleFillElementEh themeTitleFillElement_ = gtfeHeaderItemEh;
  Cardinal titleFinishColumnMovingAnimationTime_ = 150;
  Cardinal titleStartColumnMovingAnimationTime_ = 120;
};

enum TDBGridEhStyleIndicatorTitleMenuEh {
  itmVisibleColumnsEh,
  itmCut,
  itmCopy,
  itmPaste,
  itmDelete,
  itmSelectAll
};
using TDBGridEhStyleIndicatorTitleMenusEh = TSet<TDBGridEhStyleIndicatorTitleMenuEh>;
enum TDBGridEhSettingsKeeperOption {
  gskoRowHeightEh,
  gskoSearchPanelScopesEh,
  gskoSearchPanelCaseSensitiveEh,
  gskoSearchPanelWholeWordsEh,
  gskoSearchPanelBeginsWithEh
};
using TDBGridEhSettingsKeeperOptions = TSet<TDBGridEhSettingsKeeperOption>;
enum TColumnEhSettingsKeeperOption {
  cskoColIndexEh,
  cskoColWidthsEh,
  cskoSortMarkerEh,
  cskoColVisibleEh,
  cskoDropDownRowsEh,
  cskoDropDownWidthEh,
  cskoRowPanelColPlacementEh,
  cskoColSTFilterEh
};
using TColumnEhSettingsKeeperOptions = TSet<TColumnEhSettingsKeeperOption>;
enum TColumnEhRestoreParam {
  crpColIndexEh,
  crpColWidthsEh,
  crpSortMarkerEh,
  crpColVisibleEh,
  crpDropDownRowsEh,
  crpDropDownWidthEh,
  crpRowPanelColPlacementEh
};
using TColumnEhRestoreParams = TSet<TColumnEhRestoreParam>;
enum TDBGridEhRestoreParam {
  grpColIndexEh,
  grpColWidthsEh,
  grpSortMarkerEh,
  grpColVisibleEh,
  grpRowHeightEh,
  grpDropDownRowsEh,
  grpDropDownWidthEh,
  grpRowPanelColPlacementEh
};
using TDBGridEhRestoreParams = TSet<TDBGridEhRestoreParam>;
enum TSortOrderEh { soAscEh, soDescEh };

using TDBGridEhBuildIndicatorTitleMenu = TDelegate<void(TCustomDBGridEh* Grid, TPopupMenu*& PopupMenu)>;

// The menu items of the default handler's menus.
class TColumnEhMenuItem : public TMenuItemEh {
  KIV_CLASS(TColumnEhMenuItem, TMenuItemEh)
 public:
  explicit TColumnEhMenuItem(TComponent* owner) : TMenuItemEh(owner) {}
  TColumnEh* ColumnEh = nullptr;
};

class TDBGridEhMenuItem : public TMenuItemEh {
  KIV_CLASS(TDBGridEhMenuItem, TMenuItemEh)
 public:
  explicit TDBGridEhMenuItem(TComponent* owner) : TMenuItemEh(owner) {}
  TCustomDBGridEh* Grid = nullptr;
  TObject* TagObject = nullptr;
};

class TDBGridEhIndicatorTitleMenuItemEh : public TDBGridEhMenuItem {
  KIV_CLASS(TDBGridEhIndicatorTitleMenuItemEh, TDBGridEhMenuItem)
 public:
  explicit TDBGridEhIndicatorTitleMenuItemEh(TComponent* owner) : TDBGridEhMenuItem(owner) {}
  TDBGridEhStyleIndicatorTitleMenuEh TitleMenu = itmVisibleColumnsEh;
};

// Where a grid hands what an application may want to change for all grids at once: the defaults of
// sorting, filtering, record moving, text search and the find dialog, the indicator-title menu, the
// first sort direction, what the settings keeper saves. Events of its own come first, then the
// default. No dataset features are registered by this system, so the dataset routes do nothing.
class TDBGridEhCenter : public TPersistent {
  KIV_CLASS(TDBGridEhCenter, TPersistent)
 public:
  TDBGridEhCenter() = default;
  // Every registered grid, the last first, is left without a center.
  ~TDBGridEhCenter() override;

  void AddChangeNotification(TCustomDBGridEh* grid);
  void RemoveChangeNotification(TCustomDBGridEh* grid);
  bool GridInChangeNotification(TCustomDBGridEh* grid) const;
  Integer GridCount() const { return static_cast<Integer>(grids_.size()); }
  void Changed() {}

  Integer GetColWidthsOptimizationMaxWaitingTime() const { return colWidthsOptimizationMaxWaitingTime_; }
  void SetColWidthsOptimizationMaxWaitingTime(Integer value) { colWidthsOptimizationMaxWaitingTime_ = value; }
  bool GetFilterEditCloseUpApplyFilter() const { return filterEditCloseUpApplyFilter_; }
  void SetFilterEditCloseUpApplyFilter(bool value) { filterEditCloseUpApplyFilter_ = value; }
  TDBGridEhStyleIndicatorTitleMenusEh GetIndicatorTitleMenus() const { return indicatorTitleMenus_; }
  void SetIndicatorTitleMenus(TDBGridEhStyleIndicatorTitleMenusEh value) { indicatorTitleMenus_ = value; }
  bool GetPreferEditFormatForNumberFields() const { return preferEditFormatForNumberFields_; }
  void SetPreferEditFormatForNumberFields(bool value) { preferEditFormatForNumberFields_ = value; }
  bool GetTryUseViewScroll() const { return tryUseViewScroll_; }
  void SetTryUseViewScroll(bool value) { tryUseViewScroll_ = value; }
  bool GetUseExtendedScrollingForMemTable() const { return useExtendedScrollingForMemTable_; }
  void SetUseExtendedScrollingForMemTable(bool value) { useExtendedScrollingForMemTable_ = value; }

  // Each replaces the default when assigned; the grid is the Sender.
  TNotifyEvent OnApplySorting;
  TNotifyEvent OnApplyFilter;
  TDBGridEhBuildIndicatorTitleMenu OnBuildIndicatorTitleMenu;
  TLocateTextEventEh OnLocateText;
  // Each stops the default when it sets Processed.
  TGridEhCellMouseEvent OnCellMouseClick;
  TGridEhCellMouseEvent OnIndicatorTitleMouseDown;

  // Raisers: the event, else the default.
  virtual void ApplySorting(TCustomDBGridEh* grid);
  virtual void ApplyFilter(TCustomDBGridEh* grid);
  virtual void CellMouseClick(TCustomDBGridEh* grid, TGridCoord cell, TMouseButton button, TShiftState shift,
                              Integer x, Integer y);
  virtual void IndicatorTitleMouseDown(TCustomDBGridEh* grid, TGridCoord cell, TMouseButton button,
                                       TShiftState shift, Integer x, Integer y);
  virtual void BuildIndicatorTitleMenu(TCustomDBGridEh* grid, TPopupMenu*& popupMenu);
  virtual bool LocateText(TCustomDBGridEh* grid, const String& fieldName, const String& text,
                          TLocateTextOptionsEh options, TLocateTextDirectionEh direction,
                          TLocateTextMatchingEh matching, TLocateTextTreeFindRangeEh treeFindRange,
                          Cardinal timeOut = 0,
                          const std::function<void(TColumnEh*, bool&)>& checkValueEvent = {});
  virtual bool MoveRecords(TCustomDBGridEh* grid, TBMListEh* bookmarkList, Integer toRecNo, bool checkOnly);

  // Defaults. Without a dataset-features entry sorting, filtering and moving do nothing, and text
  // search and the find dialog are the grid's own.
  virtual void DefaultApplySorting(TCustomDBGridEh* grid);
  virtual void DefaultApplyFilter(TCustomDBGridEh* grid);
  virtual void DefaultCellMouseClick(TCustomDBGridEh* grid, TGridCoord cell, TMouseButton button,
                                     TShiftState shift, Integer x, Integer y);
  virtual void DefaultIndicatorTitleMouseDown(TCustomDBGridEh* grid, TGridCoord cell, TMouseButton button,
                                              TShiftState shift, Integer x, Integer y);
  virtual void DefaultBuildIndicatorTitleMenu(TCustomDBGridEh* grid, TPopupMenu*& popupMenu);
  // The visible-columns and edit-action items the center's menu kinds ask for.
  void AddStandardIndicatorTitleItems(TCustomDBGridEh* grid, TPopupMenu* popupMenu);
  virtual bool DefaultLocateText(TCustomDBGridEh* grid, const String& fieldName, const String& text,
                                 TLocateTextOptionsEh options, TLocateTextDirectionEh direction,
                                 TLocateTextMatchingEh matching, TLocateTextTreeFindRangeEh treeFindRange,
                                 Cardinal timeOut,
                                 const std::function<void(TColumnEh*, bool&)>& checkValueEvent);
  virtual bool DefaultMoveRecords(TCustomDBGridEh* grid, TBMListEh* bookmarkList, Integer toRecNo,
                                  bool checkOnly);
  virtual void ExecuteFindDialog(TCustomDBGridEh* grid, const String& text, bool modal);
  // Hands the three values to the dataset's features entry, the dataset in the grid's place.
  virtual void ForwardToDataSetFeatures(TCustomDBGridEh* grid, Integer value1, bool value2, Integer value3);

  // Answers the grids ask for.
  virtual Integer CalcIndicatorRowNumAreaWidth(TCustomDBGridEh* grid);
  virtual void GetGroupingPanelColumnText(TCustomDBGridEh* grid, TColumnEh* column, String& text);
  virtual TSortMarkerEh GetFirstSortMarkerState(TCustomDBGridEh* grid, TColumnEh* column);
  // smNoneEh has no order: it raises.
  virtual TSortOrderEh GetSortOrderForSortMarker(TCustomDBGridEh* grid, TColumnEh* column,
                                                 TSortMarkerEh sortMarker);
  virtual bool CanColumnValueReadAsText(TCustomDBGridEh* grid, TColumnEh* column);
  virtual bool ColumnValueTypeIsComparable(TCustomDBGridEh* grid, TColumnEh* column);
  virtual TDBGridEhSettingsKeeperOptions GetGridSettingsKeeperOptions(TCustomDBGridEh* grid);
  virtual TColumnEhSettingsKeeperOptions GetColumnSettingsKeeperOptions(TCustomDBGridEh* grid);
  // The visible-columns item of the indicator-title menu: never hides the last visible column.
  virtual void MenuVisibleColumnClick(TColumnEh* column, TMenuItem* item);
  // The click of a TColumnEhMenuItem.
  void MenuVisibleColumnClick(TObject* sender);
  // The edit actions of the indicator-title menu, on the item's grid and its current selection.
  virtual void IndicatorTitleMenuItemClick(TObject* sender);
  // The search panel's options menu (scope, case, whole words, begins with) for the panel's
  // OptionsPopupMenuItems, appended to popupMenu; its clicks set the grid's search options.
  virtual void BuildSearchPanelOptionsPopupMenu(TCustomDBGridEh* grid, TPopupMenu*& popupMenu);
  virtual void MenuSearchPanelOptionsClick(TObject* sender);
  // A cell's menu and the items built into it: the grid's own by default.
  virtual TPopupMenu* GetCellPopupMenu(TCustomDBGridEh* grid, TGridCoord cell, TCellAreaTypeEh area,
                                       TColumnEh* column);
  virtual void BuildCellPopupMenu(TCustomDBGridEh* grid, TPopupMenu* menu, TGridCoord cell,
                                  TCellAreaTypeEh area, TColumnEh* column);

  // The operator of a bare typed value: equality for lookups and key lists, else by the kind of value.
  virtual TSTFilterDefaultOperatorEh GetSTFilterDefaultOperator(TCustomDBGridEh* grid, TColumnEh* column,
                                                                const TSTFilterExpressionEh& expression);
  // The lines of a filter cell's drop-down list: the dataset-features entry's, else the standard ones.
  TDBGridEhFillSTFilterListValuesEvent OnFillSTFilterListValues;
  virtual void DefaultFillSTFilterListCommandValues(TCustomDBGridEh* grid, TColumnEh* column,
                                                    TStrings* items);
  virtual void DefaultFillSTFilterListDataValues(TCustomDBGridEh* grid, TColumnEh* column, TStrings* items);
  virtual void StandardFillSTFilterListCommandValues(TCustomDBGridEh* grid, TColumnEh* column,
                                                     TStrings* items, bool addEmpties, bool addNotEmpties);
  // The column's distinct values that pass the other columns' conditions; only the values are sorted.
  virtual void StandardFillSTFilterListDataValues(TCustomDBGridEh* grid, TColumnEh* column, TStrings* items);

  // Empty hooks the grid calls before its own events.
  virtual void GetColCellParams(TCustomDBGridEh* /*grid*/, TColumnEh* /*column*/, bool /*editMode*/,
                                TAxisColCellParamsEh* /*params*/) {}
  virtual void GetTitleParams(TCustomDBGridEh* /*grid*/, TColumnEh* /*column*/, TFont* /*font*/,
                              TColor& /*background*/, TSortMarkerEh& /*sortMarker*/, bool /*isDown*/) {}
  virtual void RowDetailPanelShow(TCustomDBGridEh* /*grid*/, bool& /*canShow*/) {}
  virtual void RowDetailPanelHide(TCustomDBGridEh* /*grid*/, bool& /*canHide*/) {}

 private:
  std::vector<TCustomDBGridEh*> grids_;
  Integer colWidthsOptimizationMaxWaitingTime_ = 2000;
  bool filterEditCloseUpApplyFilter_ = false;
  TDBGridEhStyleIndicatorTitleMenusEh indicatorTitleMenus_{
      itmVisibleColumnsEh, itmCut, itmCopy, itmPaste, itmDelete, itmSelectAll};
  bool preferEditFormatForNumberFields_ = false;
  bool tryUseViewScroll_ = true;
  bool useExtendedScrollingForMemTable_ = true;
};

// The process-wide objects: made by InitDBGridEhUnit (or on the first request before it) and freed by
// DoneDBGridEhUnit; nil once freed until the unit starts again.
TDBGridEhStyle* GetGlobalGridStyle();
TDBGridEhCenter* GetGlobalGridCenter();
// Replaces the process-wide style or center (the old one is freed and its grids move to the new).
void SetGlobalGridStyle(TDBGridEhStyle* style);
void SetGlobalGridCenter(TDBGridEhCenter* center);
void InitDBGridEhUnit();
void DoneDBGridEhUnit();

// The clipboard routines of the exchange library, which links above the grid; its start-up call sets
// them. Unset, the grid copies and pastes plain text itself.
struct TDBGridEhClipboardHooks {
  void (*Copy)(TCustomDBGridEh* grid, bool all) = nullptr;
  void (*Cut)(TCustomDBGridEh* grid, bool all) = nullptr;
  void (*Paste)(TCustomDBGridEh* grid, bool all) = nullptr;
  void (*Delete)(TCustomDBGridEh* grid, bool all) = nullptr;
  // A clipboard format besides text that the paste reads; 0 for none.
  Word PasteFormat = 0;
};
void SetDBGridEhClipboardHooks(const TDBGridEhClipboardHooks& hooks);
const TDBGridEhClipboardHooks& GetDBGridEhClipboardHooks();

// Empties a menu: the items it owns are freed, the shared items owned elsewhere only taken out.
void ClearPopupMenuKeepingSharedItems(TPopupMenu* menu);

// The storage path of a component: the owning form's class name, then the owners' names joined by ".".
void GetComponentStoragePath(TComponent* component, String& path);
// Exchanges a rectangle's width and height around its top-left corner.
void SwapRectSides(TRect& rect);
// The hourglass for nested long operations: the cursor comes back at the last EndWaitCursor.
void BeginWaitCursor();
void EndWaitCursor();

// ---- Area parameter objects ----

// Parameters of one grid area: colour and font with their "not set" forms, lines, fill style. Unset
// values follow the grid: the colour its owner's, the lines the grid's row and column line options,
// the line colours the grid's dark line colour, the font the grid's font.
class TDBGridAreaParamsEh : public TPersistent {
  KIV_CLASS(TDBGridAreaParamsEh, TPersistent)
 public:
  static void Published(TPropBuilder<TDBGridAreaParamsEh>& p);
  explicit TDBGridAreaParamsEh(TCustomDBGridEh* grid);
  ~TDBGridAreaParamsEh() override;
  void Assign(TPersistent* source) override;
  TPersistent* GetOwner() const override;
  TCustomDBGridEh* GetGrid() const { return grid_; }

  // clDefault while not set: the owner decides.
  TColor GetColor() const { return color_; }
  void SetColor(TColor value);
  bool GetColorStored() const { return color_ != clDefault; }
  // True copies the current default in; False lets the colour follow again.
  void SetColorStored(bool value);
  TColor GetFillStyleColor() const;
  TGridCellFillStyleEh GetFillStyle() const { return fillStyle_; }
  void SetFillStyle(TGridCellFillStyleEh value);
  // The fill style the area is painted with on this system.
  virtual TGridCellFillStyleEh GetActualFillStyle() const;
  TFont* GetFont() const { return font_.get(); }
  void SetFont(TFont* value) { font_->Assign(value); }
  bool GetParentFont() const { return parentFont_; }
  void SetParentFont(bool value);
  // The line colours, the grid's dark line colour while clDefault.
  TColor GetVertLineColor() const;
  void SetVertLineColor(TColor value);
  TColor GetHorzLineColor() const;
  void SetHorzLineColor(TColor value);
  bool GetVertLines() const;
  void SetVertLines(bool value);
  bool GetVertLinesStored() const { return vertLinesStored_; }
  void SetVertLinesStored(bool value);
  bool GetHorzLines() const;
  void SetHorzLines(bool value);
  bool GetHorzLinesStored() const { return horzLinesStored_; }
  void SetHorzLinesStored(bool value);
  // Keeps a parent font a copy of the grid's font.
  void RefreshDefaultFont();

 protected:
  virtual TColor DefaultColor() const;
  virtual TColor DefaultLineColor() const;
  // A change that moves cells re-lays the grid out; any other repaints it.
  virtual void Changed(bool relayout = false);
  // Whether lines change the layout (multi-level titles).
  virtual bool LinesChangeLayout() const { return false; }
  virtual void FontChanged(TObject* sender);
  // The 3D option of the area, which decides the default fill.
  virtual TDBGridEhOption ThreeDOption() const { return dghFixed3D; }
  // Whether an explicit themed fill stays themed without themes (the title's does not).
  virtual bool ExplicitThemedKept() const { return true; }

  TCustomDBGridEh* grid_;

 private:
  TColor color_ = clDefault;
  TGridCellFillStyleEh fillStyle_ = cfstDefaultEh;
  std::unique_ptr<TFont> font_;
  bool parentFont_ = true;
  bool syncing_ = false;
  TColor vertLineColor_ = clDefault;
  TColor horzLineColor_ = clDefault;
  bool vertLines_ = true;
  bool horzLines_ = true;
  bool vertLinesStored_ = false;
  bool horzLinesStored_ = false;
};

class TDBGridTitleParamsEh : public TDBGridAreaParamsEh {
  KIV_CLASS(TDBGridTitleParamsEh, TDBGridAreaParamsEh)
 public:
  static void Published(TPropBuilder<TDBGridTitleParamsEh>& p);
  explicit TDBGridTitleParamsEh(TCustomDBGridEh* grid);
  ~TDBGridTitleParamsEh() override;
  void Assign(TPersistent* source) override;
  bool GetMultiTitle() const { return multiTitle_; }
  void SetMultiTitle(bool value);
  TSortMarkerStyleEh GetSortMarkerStyle() const;
  void SetSortMarkerStyle(TSortMarkerStyleEh value);
  bool GetSortMarkerStyleStored() const { return sortMarkerStyleStored_; }
  void SetSortMarkerStyleStored(bool value);
  Integer GetRowHeight() const { return rowHeight_; }
  void SetRowHeight(Integer value);
  Integer GetRowLines() const { return rowLines_; }
  void SetRowLines(Integer value);
  bool GetBorderInFillStyle() const { return borderInFillStyle_; }
  void SetBorderInFillStyle(bool value);
  // The second colour of a gradient fill: the grid's colour while not set.
  TColor GetSecondColor() const;
  void SetSecondColor(TColor value);
  bool GetSecondColorStored() const { return secondColor_ != clDefault; }
  void SetSecondColorStored(bool value);
  Integer GetVTitleMargin() const { return vTitleMargin_; }
  void SetVTitleMargin(Integer value);
  // The pictures the titles' ImageIndex choose from; the list's change repaints, its freeing is seen.
  TCustomImageList* GetImages() const { return images_; }
  void SetImages(TCustomImageList* value);
  // The menu of title cells whose column title has none.
  TPopupMenu* GetPopupMenu() const { return popupMenu_; }
  void SetPopupMenu(TPopupMenu* value);

 protected:
  TColor DefaultColor() const override;
  bool LinesChangeLayout() const override { return multiTitle_; }
  bool ExplicitThemedKept() const override { return false; }

 private:
  void RowSizeChanged();
  bool multiTitle_ = false;
  Integer rowHeight_ = 0;
  Integer rowLines_ = 0;
  bool borderInFillStyle_ = false;
  TColor secondColor_ = clDefault;
  Integer vTitleMargin_ = 10;
  TSortMarkerStyleEh sortMarkerStyle_ = smstDefaultEh;
  bool sortMarkerStyleStored_ = false;
  TCustomImageList* images_ = nullptr;
  TPopupMenu* popupMenu_ = nullptr;
  std::unique_ptr<TChangeLink> imagesLink_;
  std::unique_ptr<TComponent> imagesWatch_;
};

class TDBGridIndicatorParamsEh : public TDBGridAreaParamsEh {
  KIV_CLASS(TDBGridIndicatorParamsEh, TDBGridAreaParamsEh)
 public:
  static void Published(TPropBuilder<TDBGridIndicatorParamsEh>& p);
  explicit TDBGridIndicatorParamsEh(TCustomDBGridEh* grid) : TDBGridAreaParamsEh(grid) {}
  Integer GetRecNoShowStep() const { return recNoShowStep_; }
  // Any step is kept: 0 or below numbers only the first, last and current rows.
  void SetRecNoShowStep(Integer value);

 protected:
  TColor DefaultColor() const override;

 private:
  Integer recNoShowStep_ = 1;
};

class TDBGridFooterParamsEh : public TDBGridAreaParamsEh {
  KIV_CLASS(TDBGridFooterParamsEh, TDBGridAreaParamsEh)
 public:
  static void Published(TPropBuilder<TDBGridFooterParamsEh>& p);
  explicit TDBGridFooterParamsEh(TCustomDBGridEh* grid) : TDBGridAreaParamsEh(grid) {}
  Integer GetRowHeight() const { return rowHeight_; }
  void SetRowHeight(Integer value);
  Integer GetRowLines() const { return rowLines_; }
  void SetRowLines(Integer value);

 protected:
  TColor DefaultColor() const override;
  TDBGridEhOption ThreeDOption() const override { return dghFooter3D; }

 private:
  Integer rowHeight_ = 0;
  Integer rowLines_ = 0;
};

// The text shown over a grid without records.
class TGridEmptyDataInfoEh : public TPersistent {
  KIV_CLASS(TGridEmptyDataInfoEh, TPersistent)
 public:
  static void Published(TPropBuilder<TGridEmptyDataInfoEh>& p);
  explicit TGridEmptyDataInfoEh(TCustomDBGridEh* grid) : grid_(grid) {}
  ~TGridEmptyDataInfoEh() override;
  void Assign(TPersistent* source) override;
  TPersistent* GetOwner() const override;
  // Grey in the grid's font while ParentFont is on; a change of the font by hand turns it off.
  TFont* GetFont();
  void SetFont(TFont* value) { GetFont()->Assign(value); }
  bool GetParentFont() const { return parentFont_; }
  void SetParentFont(bool value);
  // Takes the grid font's size, name and character set, not its colour, while ParentFont is on.
  void RefreshDefaultFont();
  // The text's place: centred in the data area less 10 pixels on every side, wrapped where narrower.
  virtual TRect GetDrawRect();
  // The text on the grid's colour, framed where vertical lines reach into the empty area.
  void PaintEmptyDataInfo();
  bool GetActive() const { return active_; }
  void SetActive(bool value);
  const String& GetText() const { return text_; }
  void SetText(const String& value);
  // The text to show: the own text, else the language text.
  String GetDisplayText() const;
  // Whether the grid shows it now: active, the dataset open and empty.
  bool Showing() const;

 private:
  void EmptyInfoFontChanged(TObject* sender);
  TCustomDBGridEh* grid_;
  bool active_ = false;
  String text_;
  std::unique_ptr<TFont> font_;
  bool parentFont_ = true;
  bool fontSyncing_ = false;
};

// The tree area's look: the glyphs of the boxes and whether connector lines are drawn.
class TGridTreeViewParamsEh : public TPersistent {
  KIV_CLASS(TGridTreeViewParamsEh, TPersistent)
 public:
  static void Published(TPropBuilder<TGridTreeViewParamsEh>& p);
  explicit TGridTreeViewParamsEh(TCustomDBGridEh* grid) : grid_(grid) {}
  void Assign(TPersistent* source) override;
  TPersistent* GetOwner() const override;
  TCustomDBGridEh* GetGrid() const { return grid_; }
  TTreeViewGlyphStyleEh GetGlyphStyle() const { return glyphStyle_; }
  void SetGlyphStyle(TTreeViewGlyphStyleEh value);
  bool GetShowTreeLines() const { return showTreeLines_; }
  void SetShowTreeLines(bool value);
  // The own glyph style, or the grid style's while it is the default.
  TTreeViewGlyphStyleEh GetActualGlyphStyle() const;

 private:
  TCustomDBGridEh* grid_;
  TTreeViewGlyphStyleEh glyphStyle_ = tvgsDefaultEh;
  bool showTreeLines_ = true;
};

// The settings of the panel a data grid opens under its current record, and whether it is open.
class TRowDetailPanelEh : public TPersistent {
  KIV_CLASS(TRowDetailPanelEh, TPersistent)
 public:
  static void Published(TPropBuilder<TRowDetailPanelEh>& p);
  explicit TRowDetailPanelEh(TCustomDBGridEh* grid);
  // Only Active is copied: the sizes and looks belong to the form that placed the panel.
  void Assign(TPersistent* source) override;
  TPersistent* GetOwner() const override;
  TCustomDBGridEh* GetGrid() const { return grid_; }
  bool GetActive() const { return active_; }
  void SetActive(bool value);
  // Open now; opening asks the grid's centre and OnRowDetailPanelShow, closing OnRowDetailPanelHide.
  bool GetVisible() const { return visible_; }
  void SetVisible(bool value);
  Integer GetWidth() const { return width_; }
  void SetWidth(Integer value);
  Integer GetHeight() const { return height_; }
  void SetHeight(Integer value);
  Integer GetMinHeight() const { return minHeight_; }
  void SetMinHeight(Integer value);
  Integer GetMaxHeight() const { return maxHeight_; }
  void SetMaxHeight(Integer value);
  bool GetVertSizing() const { return vertSizing_; }
  void SetVertSizing(bool value);
  Integer GetSizingBarHeight() const { return sizingBarHeight_; }
  void SetSizingBarHeight(Integer value);
  bool GetSizingBarBeveled() const { return sizingBarBeveled_; }
  void SetSizingBarBeveled(bool value);
  TFormBorderStyle GetBorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle value);
  // The grid's fixed colour until set; the grid's own colour while ParentColor is on.
  TColor GetColor() const;
  void SetColor(TColor value);
  bool GetParentColor() const { return parentColor_; }
  void SetParentColor(bool value);
  bool IsColorStored() const;
  bool GetParentPopupMenu() const { return parentPopupMenu_; }
  void SetParentPopupMenu(bool value) { parentPopupMenu_ = value; }
  TWinControl* GetActiveControl() const { return activeControl_; }
  void SetActiveControl(TWinControl* value);
  TBevelEdges GetBevelEdges() const { return bevelEdges_; }
  void SetBevelEdges(TBevelEdges value);
  TBevelCut GetBevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut value);
  TBevelCut GetBevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut value);
  TBevelKind GetBevelKind() const { return bevelKind_; }
  void SetBevelKind(TBevelKind value);
  Integer GetBevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(Integer value);

 private:
  void Changed();
  TCustomDBGridEh* grid_;
  bool active_ = false;
  bool visible_ = false;
  Integer width_ = 0;
  Integer height_ = 120;
  Integer minHeight_ = 1;
  Integer maxHeight_ = 0;
  bool vertSizing_ = false;
  Integer sizingBarHeight_ = 8;
  bool sizingBarBeveled_ = true;
  TFormBorderStyle borderStyle_ = bsSingle;
  TColor color_;
  bool parentColor_ = false;
  bool parentPopupMenu_ = true;
  TWinControl* activeControl_ = nullptr;
  TBevelEdges bevelEdges_{beLeft, beTop, beRight, beBottom};
  TBevelCut bevelInner_ = bvRaised;
  TBevelCut bevelOuter_ = bvLowered;
  TBevelKind bevelKind_ = bkNone;
  Integer bevelWidth_ = 1;
};

// ---- Scroll bars ----

enum TNavigateBtnEh {
  nbFirstEh,
  nbPriorEh,
  nbNextEh,
  nbLastEh,
  nbInsertEh,
  nbDeleteEh,
  nbEditEh,
  nbPostEh,
  nbCancelEh,
  nbRefreshEh
};
using TNavButtonSetEh = TSet<TNavigateBtnEh>;
enum TGridSBItemEh { gsbiRecordsInfoEh, gsbiNavigator, gsbiSelAggregationInfoEh };
using TGridSBItemsEh = TSet<TGridSBItemEh>;

// The panel beside the horizontal scroll bar: record information, navigator buttons, aggregates of
// the selection. The navigator control that shows them is not part of this library: the panel keeps
// what is asked of it, and the grid makes room for it.
class TDBGridEhScrollBarPanel : public TPersistent {
  KIV_CLASS(TDBGridEhScrollBarPanel, TPersistent)
 public:
  static void Published(TPropBuilder<TDBGridEhScrollBarPanel>& p);
  explicit TDBGridEhScrollBarPanel(TGridScrollBarEh* scrollBar) : scrollBar_(scrollBar) {}
  void Assign(TPersistent* source) override;
  TCustomGridEh* GetGrid() const { return scrollBar_->GetGrid(); }
  bool GetVisible() const { return visible_; }
  // A change makes the grid measure its boundaries again.
  void SetVisible(bool value);
  TNavButtonSetEh GetNavigatorButtons() const { return navigatorButtons_; }
  void SetNavigatorButtons(TNavButtonSetEh value) { navigatorButtons_ = value; }
  TGridSBItemsEh GetVisibleItems() const { return visibleItems_; }
  void SetVisibleItems(TGridSBItemsEh value) { visibleItems_ = value; }

 private:
  TGridScrollBarEh* scrollBar_;
  bool visible_ = false;
  TNavButtonSetEh navigatorButtons_{nbFirstEh,  nbPriorEh, nbNextEh, nbLastEh,   nbInsertEh,
                                    nbDeleteEh, nbEditEh,  nbPostEh, nbCancelEh, nbRefreshEh};
  TGridSBItemsEh visibleItems_{gsbiRecordsInfoEh, gsbiNavigator, gsbiSelAggregationInfoEh};
};

// The data grid's horizontal bar: scrolls smoothly and carries the extra panel, which keeps the bar
// shown while it is visible.
class THorzDBGridEhScrollBar : public TGridScrollBarEh {
  KIV_CLASS(THorzDBGridEhScrollBar, TGridScrollBarEh)
 public:
  static void Published(TPropBuilder<THorzDBGridEhScrollBar>& p);
  THorzDBGridEhScrollBar(TCustomGridEh* grid, TScrollBarKind kind);
  void Assign(TPersistent* source) override;
  TDBGridEhScrollBarPanel* GetExtraPanel() const { return extraPanel_.get(); }
  void SetExtraPanel(TDBGridEhScrollBarPanel* value) { extraPanel_->Assign(value); }
  bool CalcScrollBarShowing() override;
  bool IsKeepMaxSizeInDefault() override;
  Integer ActualScrollBarBoxSize() override;
  bool ScrollBarPanel() override { return extraPanel_->GetVisible(); }

 private:
  std::unique_ptr<TDBGridEhScrollBarPanel> extraPanel_;
};

class TVertDBGridEhScrollBar : public TGridScrollBarEh {
  KIV_CLASS(TVertDBGridEhScrollBar, TGridScrollBarEh)
 public:
  static void Published(TPropBuilder<TVertDBGridEhScrollBar>& p);
  TVertDBGridEhScrollBar(TCustomGridEh* grid, TScrollBarKind kind) : TGridScrollBarEh(grid, kind) {}
  // No panel beside the vertical bar in this system.
  bool ScrollBarPanel() override { return false; }
};

// The indicator title button's options.
class TDBGridEhIndicatorTitle : public TPersistent {
  KIV_CLASS(TDBGridEhIndicatorTitle, TPersistent)
 public:
  static void Published(TPropBuilder<TDBGridEhIndicatorTitle>& p);
  explicit TDBGridEhIndicatorTitle(TCustomDBGridEh* grid) : grid_(grid) {}
  void Assign(TPersistent* source) override;
  TPersistent* GetOwner() const override;
  bool GetShowDropDownSign() const { return showDropDownSign_; }
  void SetShowDropDownSign(bool value);
  bool GetTitleButton() const { return titleButton_; }
  void SetTitleButton(bool value) { titleButton_ = value; }
  bool GetUseGlobalMenu() const { return useGlobalMenu_; }
  void SetUseGlobalMenu(bool value) { useGlobalMenu_ = value; }
  // Items added after the standard ones of the menu the title button opens.
  TPopupMenu* GetDropdownMenu() const { return dropdownMenu_; }
  void SetDropdownMenu(TPopupMenu* value);
  // The title button is held down while its menu is open.
  bool GetDown() const { return down_; }

 private:
  friend class TCustomDBGridEh;
  TCustomDBGridEh* grid_;
  TPopupMenu* dropdownMenu_ = nullptr;
  bool down_ = false;
  bool showDropDownSign_ = false;
  bool titleButton_ = false;
  bool useGlobalMenu_ = true;
};

// The switches of the grid's context menus: build a fresh menu for every popup, offer the indicator
// title's menu in the cells, use the menu all grids share.
class TDBGridEhPopupMenuParams : public TPersistent {
  KIV_CLASS(TDBGridEhPopupMenuParams, TPersistent)
 public:
  static void Published(TPropBuilder<TDBGridEhPopupMenuParams>& p);
  explicit TDBGridEhPopupMenuParams(TCustomDBGridEh* grid) : grid_(grid) {}
  void Assign(TPersistent* source) override;
  TPersistent* GetOwner() const override;
  bool GetUseGlobalMenu() const { return useGlobalMenu_; }
  void SetUseGlobalMenu(bool value) { useGlobalMenu_ = value; }
  bool GetUseIndicatorMenu() const;
  void SetUseIndicatorMenu(bool value);
  bool GetBuildMenuOnPopup() const;
  void SetBuildMenuOnPopup(bool value);

 private:
  TCustomDBGridEh* grid_;
  bool useGlobalMenu_ = false;
};

// The picture behind the data grid's cells; it may leave the titles, the indicator or the footers out.
class TDBGridBackgroundDataEh : public TGridBackgroundDataEh {
  KIV_CLASS(TDBGridBackgroundDataEh, TGridBackgroundDataEh)
 public:
  static void Published(TPropBuilder<TDBGridBackgroundDataEh>& p);
  explicit TDBGridBackgroundDataEh(TCustomDBGridEh* grid);
  void Assign(TPersistent* source) override;
  TRect BoundRect() const override;
  bool GetExcludeTitle() const { return excludeTitle_; }
  void SetExcludeTitle(bool value);
  bool GetExcludeIndicator() const { return excludeIndicator_; }
  void SetExcludeIndicator(bool value);
  bool GetExcludeFooter() const { return excludeFooter_; }
  void SetExcludeFooter(bool value);

 private:
  void SetFlag(bool& flag, bool value);
  TCustomDBGridEh* dbGrid_;
  bool excludeTitle_ = false;
  bool excludeIndicator_ = false;
  bool excludeFooter_ = false;
};

// ---- Column footers ----

enum TFooterValueType { fvtNon, fvtSum, fvtAvg, fvtCount, fvtFieldValue, fvtStaticText };
enum TColumnFooterEhValue { cvFooterAlignment, cvFooterFont, cvFooterColor, cvFooterToolTips };
using TColumnFooterValues = TSet<TColumnFooterEhValue>;

// One footer cell of a column: nothing, an aggregate kept by the grid's sum list, a field's value or
// a fixed text. Alignment, colour, font and tool tips follow the grid until set.
class TColumnFooterEh : public TCollectionItem {
  KIV_CLASS(TColumnFooterEh, TCollectionItem)
 public:
  static void Published(TPropBuilder<TColumnFooterEh>& p);
  // An item of a column's footer collection.
  explicit TColumnFooterEh(TCollection* collection);
  // The column's main footer, outside any collection.
  static TColumnFooterEh* CreateApart(TColumnEh* column);
  ~TColumnFooterEh() override;
  void Assign(TPersistent* source) override;
  TPersistent* GetOwner() const override;

  TColumnEh* GetColumn() const { return column_; }
  TColumnFooterValues GetAssignedValues() const { return assignedValues_; }
  TFooterValueType GetValueType() const { return valueType_; }
  void SetValueType(TFooterValueType value);
  const String& GetFieldName() const { return fieldName_; }
  void SetFieldName(const String& value);
  const String& GetValue() const { return value_; }
  void SetValue(const String& value);
  const String& GetDisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const String& value);
  TAlignment GetAlignment() const;
  void SetAlignment(TAlignment value);
  TColor GetColor() const;
  void SetColor(TColor value);
  // While not set, a copy of the grid's footer font.
  TFont* GetFont();
  void SetFont(TFont* value) { font_->Assign(value); }
  bool GetToolTips() const;
  void SetToolTips(bool value);
  bool GetEndEllipsis() const { return endEllipsis_; }
  void SetEndEllipsis(bool value);
  bool GetWordWrap() const { return wordWrap_; }
  void SetWordWrap(bool value);
  TAlignment DefaultAlignment() const;
  TColor DefaultColor() const;
  TFont* DefaultFont() const;
  bool DefaultToolTips() const;
  // Forgets every set value; the font follows the grid again.
  void RestoreDefaults();

  // The aggregate, Null without one.
  Variant GetSumValue() const;
  TDBSum* GetDBSum() const { return dbSum_; }
  // Adds, re-aims or drops the footer's aggregate in the grid's sum list.
  void EnsureSumValue();

 private:
  void Init();
  void FontChanged(TObject* sender);
  void RefreshDefaultFont();
  void ColumnChanged(bool allItems);
  // A change of kind or field re-aims the aggregates of all the column's footers.
  void ReaimColumnSums();

  TColumnEh* column_ = nullptr;
  TColumnFooterValues assignedValues_;
  TAlignment alignment_ = taLeftJustify;
  TColor color_ = clWindow;
  std::unique_ptr<TFont> font_;
  bool fontSyncing_ = false;
  bool toolTips_ = false;
  bool endEllipsis_ = false;
  bool wordWrap_ = false;
  TFooterValueType valueType_ = fvtNon;
  String fieldName_, value_, displayFormat_;
  TDBSum* dbSum_ = nullptr;
};

// A column's further footers: footer row i shows item i, or the column's main footer past the end.
class TColumnFootersEh : public TCollection {
  KIV_CLASS(TColumnFootersEh, TCollection)
 public:
  // A derived column's factory may give its own footer class.
  TColumnFootersEh(TColumnEh* column, TClass footerClass);
  TColumnEh* GetColumn() const { return column_; }
  TColumnFooterEh* Add() { return static_cast<TColumnFooterEh*>(TCollection::Add()); }
  TColumnFooterEh* GetFooter(Integer index) const { return static_cast<TColumnFooterEh*>(GetItem(index)); }
  // Copies into the footer already there.
  void SetFooter(Integer index, TColumnFooterEh* value) { GetFooter(index)->Assign(value); }
  TPersistent* GetOwner() const override;

 private:
  TColumnEh* column_;
};

// The grid's aggregates over its dataset.
class TDBGridEhSumList : public TDBSumListProducer {
  KIV_CLASS(TDBGridEhSumList, TDBSumListProducer)
 public:
  static void Published(TPropBuilder<TDBGridEhSumList>& p);
  explicit TDBGridEhSumList(TComponent* owner);
  void RecalcAll() override;

 protected:
  // While the grid is being designed the dataset keeps its own handlers: the list only notes that it
  // holds them.
  void SetDataSetEvents() override;
  void ReturnEvents() override;
  // The grid reacts first: footers and scroll bar, its own sum-list events; then the list's handlers.
  void NotifySumListChanged() override;
  void NotifyRecalcAll() override;
  void NotifyAfterRecalcAll() override;

 private:
  bool OwnerDesigning() const;
  TCustomDBGridEh* Grid() const;
};

// ---- Column ----

// The font the digits of a multi-column sort index are measured and drawn in; one for all grids.
TFont* DBGridSortIndexFont();

class TColumnTitleEh : public TAxisBarTitleEh {
  KIV_CLASS(TColumnTitleEh, TAxisBarTitleEh)
 public:
  static void Published(TPropBuilder<TColumnTitleEh>& p);
  explicit TColumnTitleEh(TAxisBarEh* bar) : TAxisBarTitleEh(bar) {}
  void Assign(TPersistent* source) override;
  TColumnEh* GetColumn() const;

  Integer GetSortIndex() const { return sortIndex_; }
  void SetSortIndex(Integer value);
  TSortMarkerEh GetSortMarker() const { return sortMarker_; }
  void SetSortMarker(TSortMarkerEh value);
  TImageIndex GetImageIndex() const { return imageIndex_; }
  void SetImageIndex(TImageIndex value);
  // Moves the marker on for a title click: none, down, up, down.
  void NextSortMarker();
  // The title click's step from the center's first state: with keepMulti the other columns keep their
  // markers and the column cycles first state, other state, none; without it the others are cleared.
  void SetNextSortMarkerValue(bool keepMulti);
  // The room the marker and the sort index take in the title; 0 where the column is too narrow.
  Integer GetSortMarkingWidth() const;
  // The room of the filter button in the title; the filter row lies in the title only once it exists.
  Integer GetFilterButtonAreaWidth() const;
  // The room of the title picture: the image width and 2, or 0 without a picture.
  Integer ImageAreaWidth() const;
  // While not set, the grid's column defaults decide.
  bool GetShowImageAndText() const;
  void SetShowImageAndText(bool value);
  bool GetShowImageAndTextStored() const { return showImageAndTextStored_; }
  void SetShowImageAndTextStored(bool value);

  // An unset title font follows the grid's title font.
  TFont* DefaultFont() const override;

 private:
  // Whether the column's collection is inside BeginUpdate: the final update rebuilds the sort list.
  bool CollectionUpdating() const;
  Integer sortIndex_ = 0;
  TSortMarkerEh sortMarker_ = smNoneEh;
  TImageIndex imageIndex_ = -1;
  bool showImageAndText_ = false;
  bool showImageAndTextStored_ = false;
};

// A column's lookup settings with the display values of the in-memory table's view rows, one per
// row, kept in step by the column and the grid.
class TDBGridColumnLookupDataEh : public TDBLookupDataEh {
  KIV_CLASS(TDBGridColumnLookupDataEh, TDBLookupDataEh)
 public:
  explicit TDBGridColumnLookupDataEh(TColumnEh* column);
  // Empty entries are read on first use; Null is a looked-up nothing.
  std::vector<Variant>& LookupValues() { return lookupValues_; }
  // Whether the column's grid works through an in-memory table.
  bool GetLookupValuesCached() const;
  // Rebuilds the key-to-display cache, then the grid resets the per-row values.
  void RefreshLookupData();

 private:
  TColumnEh* column_;
  std::vector<Variant> lookupValues_;
};

// The aggregate kinds a group footer offers; a column says which its field allows.
enum TGroupFooterValueTypeEh {
  gfvNonEh,
  gfvSumEh,
  gfvAvgEh,
  gfvCountEh,
  gfvMaxEh,
  gfvMinEh,
  gfvStaticTextEh,
  gfvCustomEh
};

// Where a column stands in the row panel's cell: its title and footer cell (Left, Top, Width, Height)
// and its data cell (DataCellLeft, DataCellWidth), which at a line's start also takes the group indent.
struct TColumnEhInRowPanelPlacement {
  Integer Left = 0;
  Integer Top = 0;
  Integer Width = 0;
  Integer Height = 0;
  Integer DataCellLeft = 0;
  Integer DataCellWidth = 0;
};

class TColumnEh : public TBaseColumnEh {
  KIV_CLASS(TColumnEh, TBaseColumnEh)
 public:
  explicit TColumnEh(TCollection* collection);
  ~TColumnEh() override;
  void Assign(TPersistent* source) override;

  TCustomDBGridEh* GetDBGrid() const;
  // The grid's IsDrawEditButton for the row being laid out.
  bool CanShowEditButton() override;
  TColumnTitleEh* GetTitle() const { return static_cast<TColumnTitleEh*>(TAxisBarEh::GetTitle()); }
  // The text offset in data cells: the grid style's.
  Integer GetDataCellHorzOffset() override;

  Integer GetWidth() const override;
  void SetWidth(Integer value) override;
  Integer GetMinWidth() const override { return minWidth_; }
  void SetMinWidth(Integer value) override;
  Integer GetMaxWidth() const override { return maxWidth_; }
  void SetMaxWidth(Integer value) override;
  bool GetAutoFitColWidth() const override { return autoFitColWidth_; }
  void SetAutoFitColWidth(bool value) override;
  virtual Integer DefaultWidth() const;
  bool IsWidthStored() const;
  Integer GetInitWidth() const { return initWidth_; }
  void SetInitWidth(Integer value) { initWidth_ = value; }
  bool GetNotInWidthRange() const { return notInWidthRange_; }
  void SetNotInWidthRange(bool value) { notInWidthRange_ = value; }
  bool GetHideDuplicates() const { return hideDuplicates_; }
  void SetHideDuplicates(bool value);
  // Width as it stands in the grid (the data width plus nothing while lines are drawn by cells).
  // The column's room in the grid: its width, and for the first visible column the group indents.
  Integer GetFullWidth() const;

  // The footers and the filter-row condition are made when first asked for.
  TColumnFooterEh* GetFooter() const;
  void SetFooter(TColumnFooterEh* value) { GetFooter()->Assign(value); }
  TColumnFootersEh* GetFooters() const;
  void SetFooters(TColumnFootersEh* value) { GetFooters()->Assign(value); }
  // The column's condition of the filter row.
  TSTColumnFilterEh* GetSTFilter() const;
  // The condition as text, empty where the column never made one.
  String GetSTFilterExpressionStr() const;
  bool HasSTFilter() const { return stFilter_ != nullptr; }
  void GetMadeParts(std::vector<TPersistent*>& parts) const override;
  // The footer of footer row `index`: the item of Footers, else the main footer.
  TColumnFooterEh* UsedFooter(Integer index) const;
  // The field's distinct values for the filter row's list, kept once made: from the condition's own
  // list source, else from the grid's in-memory table; nil for a grid over any other dataset.
  std::shared_ptr<IMemTableDataFieldValueListEh> GetCurrentFieldValueList();
  // Forgets the kept list; the grid's link opening or closing makes it belong to another dataset.
  void ResetFieldValueList() { fieldValueList_.reset(); }
  // Re-aims the aggregates of the main footer and of every further footer.
  void EnsureFooterSums();
  // Scales the footers' own fonts; a footer never made follows the grid's.
  void ScaleFooterFonts(const std::function<void(TFont*)>& scale);

  // A width within the limits; the minimum wins where both apply.
  Integer ConstrainWidth(Integer width) const;
  // Whether the bound field's type allows the aggregate.
  bool CanApplyAggregateFunction(TGroupFooterValueTypeEh valueType);
  // Fits the width to the column's titles, data and footers over all records.
  virtual void OptimizeWidth();
  // The text of the current record as painted: the cell-parameter chain of the grid and the column.
  String GetTextValue(bool isDisplayText) override;
  // Link underline of the hot cell, then the grid's center, then the column's OnGetCellParams.
  void GetColCellParams(bool editMode, TAxisColCellParamsEh* params) override;
  // Hands the drop-down list's events below to the list's inner grid as it drops down.
  void PrepareDataListBox(TCustomDBAxisGridEh* listGrid) override;

  // Events of the inner grid of the column's drop-down data list.
  TDelegate<void(TObject* Sender, Integer ACol, TColumnEh* Column, bool& Enabled)> OnDropDownBoxCheckButton;
  TDelegate<void(TObject* Sender, const TRect& Rect, Integer DataCol, TColumnEh* Column,
                 TGridDrawState State)>
      OnDropDownBoxDrawColumnCell;
  TDelegate<void(TObject* Sender, TColumnEh* Column, TFont* AFont, TColor& Background, TGridDrawState State)>
      OnDropDownBoxGetCellParams;
  TNotifyEvent OnDropDownBoxSortMarkingChanged;
  TDelegate<void(TObject* Sender, Integer ACol, TColumnEh* Column)> OnDropDownBoxTitleBtnClick;

  // Painting hooks of the column, asked after the grid's.
  TDelegate<void(TObject* Sender, bool EditMode, TAxisColCellParamsEh* Params)> OnGetCellParams;
  // Asked after the grid's handler to fill the filter row's drop-down list.
  TDBGridEhFillSTFilterListValuesEvent OnFillSTFilterListValues;
  TDelegate<void(TCustomDBGridEh* Sender, TGridCoord Cell, TGridCoord AreaCell, TColumnEh* Column,
                 const TRect& ARect, TAxisColCellParamsEh* Params, bool& Processed)>
      OnAdvDrawDataCell;
  // The value compared for hidden duplicates, made of the cell's text.
  TDelegate<void(TCustomDBGridEh* Sender, TColumnEh* Column, Variant& KeyValue)> OnGetHideDuplicatesValue;
  // Grouping by the column: the group key of the record read now and its text.
  TDelegate<void(TCustomDBGridEh* Sender, TColumnEh* Column, Variant& KeyValue)> OnGroupGetKeyValue;
  TDelegate<void(TCustomDBGridEh* Sender, TGroupDataTreeNodeEh* Node, const Variant& KeyValue,
                 String& KeyValueAsText)>
      OnGroupGetKeyValueAsText;
  // The column's word on its group footer values, asked before the grouping's events.
  TDelegate<void(TCustomDBGridEh* Grid, TColumnEh* Column, TGridDataGroupFooterEh* GroupFooter,
                 TGridDataGroupFooterColumnItemEh* FooterColumnItem, Variant& AValue,
                 TGroupDataTreeNodeEh* Node, bool& Processed)>
      OnDataGroupFooterAggregateValue;
  TDelegate<void(TCustomDBGridEh* Grid, TColumnEh* Column, TGridDataGroupFooterEh* GroupFooter,
                 TGridDataGroupFooterColumnItemEh* FooterColumnItem, Variant& AValue, bool& Processed)>
      OnDataGroupFooterFinalizeValue;
  TDelegate<void(TCustomDBGridEh* Grid, TColumnEh* Column, TGridDataGroupFooterEh* GroupFooter,
                 TGridDataGroupFooterColumnItemEh* FooterColumnItem, Variant& AValue, String& DisplayValue,
                 bool& Processed)>
      OnDataGroupFooterToDisplayText;
  // Whether the required-value mark is drawn under a cell of the edited row.
  TDelegate<void(TObject* Sender, const String& Text, bool& DrawState)> OnCheckDrawRequiredState;
  // Hint events of the column, asked after the grid's.
  TDelegate<void(TCustomDBGridEh* Sender, TPoint CursorPos, TGridCoord Cell, TPoint InCellCursorPos,
                 TColumnEh* Column, Integer& HintPause, bool& Processed)>
      OnHintShowPause;
  TDelegate<void(TCustomDBGridEh* Sender, TPoint CursorPos, TGridCoord Cell, TPoint InCellCursorPos,
                 TColumnEh* Column, TDBGridEhDataHintParams* Params, bool& Processed)>
      OnDataHintShow;

  TAxisBarTitleEh* CreateTitle() override;
  TDBLookupDataEh* CreateLookupParams() override;
  TCellButtonsEh* CreateCellButtons() override;
  // The special row's text may stand in the per-row lookup cache: the cache starts anew.
  void DropDownSpecRowChanged() override;
  TDBGridCellButtonsEh* GetDBGridCellButtons() const;
  // Factories of the footers and the filter-row condition, asked on first use.
  virtual TColumnFooterEh* CreateFooter();
  virtual TColumnFootersEh* CreateFooters();
  virtual TSTColumnFilterEh* CreateSTFilter();
  TDBGridColumnLookupDataEh* GetDBLookupParams() const {
    return static_cast<TDBGridColumnLookupDataEh*>(GetLookupParams());
  }
  void SetField(TField* value) override;
  TField* GetField() override;

  // With active lookup settings over an in-memory table the text comes from the per-row cache.
  String DisplayText() override;
  // The display value of view row `row` (-1: the current record).
  virtual Variant GetRowLookupValue(Integer row);
  Variant GetLookupValue() { return GetRowLookupValue(-1); }
  // Keeps the per-row lookup cache in step with a row event of the grid's in-memory table.
  void MTEvent(Integer row, TMTViewEventTypeEh kind, Integer oldRow);
  // Sizes the per-row cache to the view with every entry unread, or empties it without a table.
  void ResetLookupValues();
  // A typed key value reaches the current row's cached text before it is posted.
  void DataFieldChanged(TField* field) override;
  // The height the current record needs in this column; the grid's standard height without fitting.
  Integer CalcRowHeight() override;
  // The column's first line in the row panel (a negative value reads as 0) and the lines it takes
  // there (0 or less reads as 1).
  Integer GetInRowLinePos() const { return std::max<Integer>(inRowLinePos_, 0); }
  void SetInRowLinePos(Integer value);
  Integer GetInRowLineHeight() const { return std::max<Integer>(inRowLineHeight_, 1); }
  void SetInRowLineHeight(Integer value);
  // The place the last row-panel layout gave the column.
  const TColumnEhInRowPanelPlacement& GetRowPlacement() const { return rowPlacement_; }

 private:
  friend class TDBGridColumnsEh;
  TColumnEhInRowPanelPlacement rowPlacement_;
  Integer inRowLinePos_ = 0;
  Integer inRowLineHeight_ = 1;
  bool autoFitColWidth_ = true;
  bool hideDuplicates_ = false;
  Integer initWidth_ = 0;
  Integer maxWidth_ = 0;
  Integer minWidth_ = 0;
  bool notInWidthRange_ = false;
  Integer width_ = 0;
  // Few columns set a footer or a filter condition, and start-up creates some four hundred columns.
  mutable std::unique_ptr<TColumnFooterEh> footer_;
  mutable std::unique_ptr<TColumnFootersEh> footers_;
  mutable std::unique_ptr<TSTColumnFilterEh> stFilter_;
  // The field the footers' aggregates were last aimed at.
  TField* sumsField_ = nullptr;
  std::shared_ptr<IMemTableDataFieldValueListEh> fieldValueList_;
};

// The column as the published grid stores it in its form resource.
class TDBGridColumnEh : public TColumnEh {
  KIV_CLASS(TDBGridColumnEh, TColumnEh)
 public:
  static void Published(TPropBuilder<TDBGridColumnEh>& p);
  explicit TDBGridColumnEh(TCollection* collection) : TColumnEh(collection) {}
};

class TDBGridCellButtonEh;
using TDBGridCellButtonDrawEventEh =
    TDelegate<void(TCustomDBGridEh* Grid, TColumnEh* Column, TDBGridCellButtonEh* CellButton, TCanvas* Canvas,
                   TGridCoord Cell, TGridCoord AreaCell, const TRect& ARect,
                   TCellButtonDrawParamsEh* ButtonDrawParams, bool& Handled)>;
using TDBGridCellButtonGetEnabledEventEh = TDelegate<void(
    TCustomDBGridEh* Grid, TColumnEh* Column, TDBGridCellButtonEh* CellButton, bool& ButtonEnabled)>;
using TDBGridCellButtonMouseEventEh = TDelegate<void(
    TCustomDBGridEh* Grid, TColumnEh* Column, TDBGridCellButtonEh* CellButton, TMouseButton MouseButton,
    TShiftState Shift, TPoint InButtonPos, TCellButtonMouseParamsEh* Params, bool& Handled)>;

// A button drawn in every data cell of a column, whose events name the data grid and the column. The
// axis bar's handlers of the same names carry them, so the button works as any cell button does.
class TDBGridCellButtonEh : public TCellButtonEh {
  KIV_CLASS(TDBGridCellButtonEh, TCellButtonEh)
 public:
  static void Published(TPropBuilder<TDBGridCellButtonEh>& p);
  explicit TDBGridCellButtonEh(TCollection* collection);
  // The data-grid handlers of another such button come along.
  void Assign(TPersistent* source) override;
  TColumnEh* GetColumn() const;

  TDBGridCellButtonDrawEventEh OnDraw;
  TDBGridCellButtonGetEnabledEventEh OnGetEnabledState;
  TDBGridCellButtonMouseEventEh OnMouseClick;
  TDBGridCellButtonMouseEventEh OnMouseDown;

 private:
  void ForwardBaseEvents();
};

class TDBGridCellButtonsEh : public TCellButtonsEh {
  KIV_CLASS(TDBGridCellButtonsEh, TCellButtonsEh)
 public:
  explicit TDBGridCellButtonsEh(TColumnEh* column);
  TDBGridCellButtonEh* Add() { return static_cast<TDBGridCellButtonEh*>(TCellButtonsEh::Add()); }
  TDBGridCellButtonEh* GetCellButton(Integer index) const {
    return static_cast<TDBGridCellButtonEh*>(TCellButtonsEh::GetCellButton(index));
  }
  void SetCellButton(Integer index, TDBGridCellButtonEh* value) {
    TCellButtonsEh::SetCellButton(index, value);
  }
};

// A list of column references that owns nothing.
class TColumnsEhList : public TAxisBarsEhList {
  KIV_CLASS(TColumnsEhList, TAxisBarsEhList)
 public:
  TColumnsEhList() = default;
  TColumnEh* GetColumn(Integer index) const { return static_cast<TColumnEh*>(GetAxisBar(index)); }
};

// One text to mark wherever it occurs in the cells of the listed columns of the grids it is registered
// with. Freed while registered, it leaves those grids first.
class TGridHighlightTextParamsEh : public TPersistent {
  KIV_CLASS(TGridHighlightTextParamsEh, TPersistent)
 public:
  TGridHighlightTextParamsEh() = default;
  ~TGridHighlightTextParamsEh() override;
  String Text;
  bool CaseInsensitivity = true;
  TColor Color = clYellow;
  TColumnsEhList* GetColumnsList() { return &columnsList_; }
  // Copies the given list's columns.
  void SetColumnsList(const TColumnsEhList* value);

 private:
  friend class TCustomDBGridEh;
  TColumnsEhList columnsList_;
  std::vector<TCustomDBGridEh*> grids_;
};

class TColumnTitleDefValuesEh : public TAxisBarCaptionDefValuesEh {
  KIV_CLASS(TColumnTitleDefValuesEh, TAxisBarCaptionDefValuesEh)
 public:
  static void Published(TPropBuilder<TColumnTitleDefValuesEh>& p);
  explicit TColumnTitleDefValuesEh(TAxisBarDefValuesEh* defValues) : TAxisBarCaptionDefValuesEh(defValues) {}
  void Assign(TPersistent* source) override;
  bool GetShowImageAndText() const { return showImageAndText_; }
  // Repaints the grid.
  void SetShowImageAndText(bool value);

 private:
  bool showImageAndText_ = false;
};

class TColumnDefValuesEh : public TCustomColumnDefValuesEh {
  KIV_CLASS(TColumnDefValuesEh, TCustomColumnDefValuesEh)
 public:
  static void Published(TPropBuilder<TColumnDefValuesEh>& p);
  explicit TColumnDefValuesEh(TCustomDBAxisGridEh* grid);
  void Assign(TPersistent* source) override;
  void SetFooter(TColumnFooterDefValuesEh* value) { footer_->Assign(value); }
  TAxisBarCaptionDefValuesEh* CreateTitleDefValues() override;
  TColumnTitleDefValuesEh* GetTitle() const {
    return static_cast<TColumnTitleDefValuesEh*>(TAxisBarDefValuesEh::GetTitle());
  }
  TColumnFooterDefValuesEh* GetFooter() const { return footer_.get(); }

 private:
  std::unique_ptr<TColumnFooterDefValuesEh> footer_ = std::make_unique<TColumnFooterDefValuesEh>();
};

class TDBGridColumnsEh : public TGridAxisBarsEh {
  KIV_CLASS(TDBGridColumnsEh, TGridAxisBarsEh)
 public:
  TDBGridColumnsEh(TCustomDBGridEh* grid, TClass columnClass);

  TCustomDBGridEh* GetDBGrid() const;
  TColumnEh* Add() { return static_cast<TColumnEh*>(TGridAxisBarsEh::Add()); }
  TColumnEh* GetColumn(Integer index) const { return static_cast<TColumnEh*>(GetItem(index)); }
  TColumnEh* operator[](Integer index) const { return GetColumn(index); }
  void AddAllColumns(bool deleteExisting) { AddAllBars(deleteExisting); }
  void RebuildColumns() { AddAllColumns(true); }
  TColumnEh* FindColumnByName(const String& name) const {
    return static_cast<TColumnEh*>(FindBarByName(name));
  }

  // The column order as quoted field names; writing it moves the named columns to those places.
  String GetColumnsIndex() const;
  void SetColumnsIndex(const String& value);

  TColumnEh* GetFirstTabColumn() const;
  TColumnEh* GetLastTabColumn() const;
  TColumnEh* GetNextTabColumn(TColumnEh* forColumn, bool goForward) const;
  // Row-panel walks by the columns' placements; each answers forColumn when nothing lies that way.
  TColumnEh* GetNextHorzColumn(TColumnEh* forColumn, bool goForward, bool tillTheLastCol,
                               bool checkTabStop) const;
  TColumnEh* GetNextVertColumn(TColumnEh* forColumn, bool goForward) const;
  TColumnEh* GetTopColumn(TColumnEh* forColumn) const;
  TColumnEh* GetBottomColumn(TColumnEh* forColumn) const;
  // Where a run of Up/Down moves started: vertical walks measure overlap against it, so that passing
  // a wide cell does not lose the column the run began in.
  TColumnEh* GetUpDownBaseColumn() const { return upDownBaseColumn_; }
  void SetUpDownBaseColumn(TColumnEh* value) { upDownBaseColumn_ = value; }

  TColumnEh* GetFirstScrollVisibleColumn() const { return firstScrollVisible_; }
  TColumnEh* GetLastScrollVisibleColumn() const { return lastScrollVisible_; }
  // The ends of the frozen and contra areas as the last layout pass made them; nil for an empty area.
  TColumnEh* GetFirstFrozenVisibleColumn() const;
  TColumnEh* GetLastFrozenVisibleColumn() const;
  TColumnEh* GetFirstContraVisibleColumn() const;
  TColumnEh* GetLastContraVisibleColumn() const;

  // Puts the sort-marked columns in the grid's list in the order of their titles' sort indexes.
  void RebuildSortMarkedList();

  // Whether any column's main footer has that kind; the further footers are not looked at.
  bool ExistFooterValueType(TFooterValueType valueType) const;
  // Appends every column's Name in collection order.
  void GetColumnNames(TStrings* list) const;

  void ActiveChanged() override;

  // Row panel: places every column on its lines, left to right in collection order, and sizes the
  // panel's cell.
  void RelayoutCellsInRowPanel();
  // Scales the widths so that both edges of every panel cell move by the same factor.
  void ScaleWidths(Integer divisor, Integer denominator);
  // Shares gridWidth among the automatically fitted columns of each panel line.
  void FixupAutoFitColWidths(Integer gridWidth);

 protected:
  void Update(TCollectionItem* item) override;

 private:
  friend class TCustomDBGridEh;
  friend class TColumnEh;
  TColumnEh* upDownBaseColumn_ = nullptr;
  TColumnEh* firstScrollVisible_ = nullptr;
  TColumnEh* lastScrollVisible_ = nullptr;
  // The visible column at a place of the visible list, nil outside it.
  TColumnEh* VisibleColumnAt(Integer index) const;
};

// Lets the settings storage write a column's width: while the grid fits widths the value is the
// column's width before fitting.
class TColumnEhPropertyInterceptor : public TStoragePropertyInterceptor {
  KIV_CLASS(TColumnEhPropertyInterceptor, TStoragePropertyInterceptor)
 public:
  static void Published(TPropBuilder<TColumnEhPropertyInterceptor>& p);
  explicit TColumnEhPropertyInterceptor(TObject* target) : TStoragePropertyInterceptor(target) {}
  // The storage writes the column's own width; reading back goes through SetWidth.
  Integer GetWidth() const;
  void SetWidth(Integer value);
};

// Lets the settings storage save and restore the column order as quoted field names.
class TColumnsEhPropertyInterceptor : public TStoragePropertyInterceptor {
  KIV_CLASS(TColumnsEhPropertyInterceptor, TStoragePropertyInterceptor)
 public:
  static void Published(TPropBuilder<TColumnsEhPropertyInterceptor>& p);
  explicit TColumnsEhPropertyInterceptor(TObject* target) : TStoragePropertyInterceptor(target) {}
  String GetColumnsIndex() const;
  void SetColumnsIndex(const String& value);
};

// Registers the two column interceptors with the settings storage; the grid unit's start-up calls it.
void RegisterDBGridColumnInterceptorsEh();

// A list operand as filter text: each element quoted and comma-separated; a single value as itself.
String VarListToTextEh(const Variant& value);

// ---- Selected rows ----

// The grid's selected rows by bookmark. The list forgets its bookmarks when the dataset is reopened:
// they belong to the records of the earlier opening.
class TBookmarkListEh : public TBMListEh {
  KIV_CLASS(TBookmarkListEh, TBMListEh)
 public:
  // A list without a grid serves a selection that has none.
  explicit TBookmarkListEh(TCustomDBGridEh* grid) : grid_(grid) {}
  TDataSet* GetDataSet() const override;
  void Changed() override;
  void SelectionStateChanged() override;
  void SetCurrentRowSelected(bool value) override;
  TCustomDBGridEh* GetGrid() const { return grid_; }
  // Takes the bookmarks of another list in its order, each told to the grid as added.
  void Assign(TBookmarkListEh* rows);
  // The grid rows on screen from the first to the last selected one; (-1, -1, -1, -1) for none.
  TGridRect SelectionToGridRect() const;

 protected:
  // Each bookmark that enters or leaves the list is told to the grid.
  void ItemNotify(const TBookmark& item, TListNotification action) override;

 private:
  TCustomDBGridEh* grid_;
};

// ---- Selection ----

class TDBGridEhSelection;

// A rectangle of cells between two (column, record) corners.
class TDBGridEhSelectionRect : public TObject {
  KIV_CLASS(TDBGridEhSelectionRect, TObject)
 public:
  explicit TDBGridEhSelectionRect(TCustomDBGridEh* grid) : grid_(grid) {}
  TCustomDBGridEh* GetGrid() const { return grid_; }
  Integer GetLeftCol() const;
  Integer GetRightCol() const;
  TBookmark GetTopRow() const;
  TBookmark GetBottomRow() const;
  void Clear();
  void Assign(TDBGridEhSelectionRect* source);
  // A click (addSel false) sets both corners; a Shift extension moves only the far corner.
  void Select(Integer col, const TBookmark& row, bool addSel);
  bool DataCellSelected(Integer dataCol, const TBookmark& dataRow) const;
  // The rectangle's cells on screen in grid coordinates; (-1, -1, -1, -1) where it is not shown.
  TGridRect SelectionToGridRect() const;

 private:
  void CheckActive(const Char* message) const;
  TCustomDBGridEh* grid_;
  Integer anchorCol_ = -1, shiftCol_ = -1;
  TBookmark anchorRow_, shiftRow_;
};

// Selected columns, kept in collection order.
class TDBGridEhSelectionCols : public TColumnsEhList {
  KIV_CLASS(TDBGridEhSelectionCols, TColumnsEhList)
 public:
  explicit TDBGridEhSelectionCols(TCustomDBGridEh* grid) : grid_(grid) {}
  void AddColumn(TColumnEh* column);
  virtual void Clear();
  void Select(TColumnEh* column, bool addSel);
  void InvertSelect(TColumnEh* column);
  // Drops columns no longer in the grid and sorts by collection index again.
  void Refresh();
  // A column being freed leaves the selection at once.
  void ColumnGone(TColumnEh* column);
  TColumnEh* GetAnchor() const { return anchor_; }
  TColumnEh* GetShiftCol() const { return shiftCol_; }
  // A Shift click: the range from the anchor grows or shrinks to the column; what the anchor's own
  // state is (selected, or Ctrl-clicked off) decides whether the range selects or deselects.
  void SelectShift(TColumnEh* column);
  // All rows of the selected columns' span.
  TGridRect SelectionToGridRect() const;

 private:
  // One column of a Shift walk: extending takes it to the anchor's state, reverting undoes what an
  // earlier extension of this run did to it.
  void ShiftStep(TColumnEh* column, bool extend, bool anchorSelected);
  TCustomDBGridEh* grid_;
  TColumnEh* anchor_ = nullptr;
  TColumnEh* shiftCol_ = nullptr;
  // The columns the current Shift run changed.
  TColumnsEhList shiftSelected_;
};

class TDBGridEhSelection : public TObject {
  KIV_CLASS(TDBGridEhSelection, TObject)
 public:
  explicit TDBGridEhSelection(TCustomDBGridEh* grid);
  ~TDBGridEhSelection() override;

  TCustomDBGridEh* GetGrid() const { return grid_; }
  TDBGridEhSelectionType GetSelectionType() const { return selectionType_; }
  void SetSelectionType(TDBGridEhSelectionType value);
  TBookmarkListEh* GetRows() const;
  TDBGridEhSelectionRect* GetRect() const { return rect_.get(); }
  TDBGridEhSelectionCols* GetColumns() const { return columns_.get(); }

  bool DataCellSelected(Integer dataCol, const TBookmark& dataRow) const;
  // The current shape in grid coordinates; (-1, -1, -1, -1) for none. Everything is the whole grid.
  TGridRect SelectionToGridRect() const;
  // Takes another selection's shape and content; a rectangle is not carried by reference.
  void Assign(TDBGridEhSelection* source);
  void AssignAsBaseRef(TDBGridEhSelection* source);
  void Clear();
  void SelectAll();
  void Refresh();
  void UpdateState();
  void LinkActiveChanged(bool value);

  // Change notices are held back while the counter is above zero and sent once at the end.
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  bool Updating() const { return updateCount_ > 0; }
  Integer GetUpdateCount() const { return updateCount_; }
  // Runs a batch of changes inside the counter, which is released also when the batch raises.
  template <class F>
  void Update(F&& batch) {
    BeginUpdate();
    // The end sends the held-back notice, which may raise: a clean-up step, not a scope guard's.
    TryFinally(std::forward<F>(batch), [this] { EndUpdate(); });
  }

  virtual void SelectionChanged();

 private:
  TCustomDBGridEh* grid_;
  std::unique_ptr<TDBGridEhSelectionCols> columns_;
  std::unique_ptr<TDBGridEhSelectionRect> rect_;
  std::unique_ptr<TBookmarkListEh> ownRows_;
  TDBGridEhSelectionType selectionType_ = gstNon;
  Integer updateCount_ = 0;
  bool selectionChanged_ = false;
};

// ---- Data link ----

class TGridDataLinkEh : public TAxisGridDataLinkEh {
  KIV_CLASS(TGridDataLinkEh, TAxisGridDataLinkEh)
 public:
  explicit TGridDataLinkEh(TCustomDBGridEh* grid);

 protected:
  void ActiveChanged() override;

 public:
  // The data-set actions of the grid's data source.
  bool ExecuteAction(TBasicAction* action);
  bool UpdateAction(TBasicAction* action);
};

// ---- Grid lines ----

enum TDBGridHorzEmptySpaceStyleEh { deshNonEh, deshExtendTitleWideSpaceEh, deshExtendGridWideSpaceEh };

// The data grid's lines: data lines follow the row and column line options until set, and the space
// right of the last column may continue the titles or the whole rows.
class TDBGridLineParamsEh : public TDBAxisGridLineParamsEh {
  KIV_CLASS(TDBGridLineParamsEh, TDBAxisGridLineParamsEh)
 public:
  static void Published(TPropBuilder<TDBGridLineParamsEh>& p);
  explicit TDBGridLineParamsEh(TCustomDBGridEh* grid);
  TCustomDBGridEh* GetDBGrid() const;
  bool DefaultDataHorzLines() const override;
  bool DefaultDataVertLines() const override;
  TDBGridLinesColorSchemeEh GetActualColorScheme() const override;
  // The footers' vertical lines: bright on flat white footers, dark otherwise.
  TColor GetVertAreaContraVertColor() const override;
  // The boundary lines of the footer area go with it: the grid's options are applied again.
  void SetGridBoundaries(bool value) override;
  // Painting the empty space below the data goes with the grid's dghExtendVertLines option.
  void SetVertEmptySpaceStyle(TDrawEmptySpaceStyle value);
  TDBGridHorzEmptySpaceStyleEh GetHorzEmptySpaceStyle() const { return horzEmptySpaceStyle_; }
  void SetHorzEmptySpaceStyle(TDBGridHorzEmptySpaceStyleEh value);

 private:
  TDBGridHorzEmptySpaceStyleEh horzEmptySpaceStyle_ = deshNonEh;
};

// ---- The grid ----

enum TGridRowPanelNavKeysNavigationTypeEh { rpntRowToRowEh, rpntCellToCellEh };
enum TGridRowPanelTabNavigationTypeEh { rpntUpToDownPriorityEh, rpntLeftToRightPriorityEh };

// The grid's row-panel settings: while active every record is one wide cell with the columns laid out
// on lines inside it, like a small form repeated per record.
class TGridRowPanelEh : public TPersistent {
  KIV_CLASS(TGridRowPanelEh, TPersistent)
 public:
  static void Published(TPropBuilder<TGridRowPanelEh>& p);
  explicit TGridRowPanelEh(TCustomDBGridEh* grid) : grid_(grid) {}
  // Takes Active only.
  void Assign(TPersistent* source) override;
  bool GetActive() const { return active_; }
  // Switching on makes the first data column current; either way the grid is laid out again.
  void SetActive(bool value);
  TGridRowPanelNavKeysNavigationTypeEh GetNavKeysNavigationType() const { return navKeys_; }
  void SetNavKeysNavigationType(TGridRowPanelNavKeysNavigationTypeEh value) { navKeys_ = value; }
  TGridRowPanelTabNavigationTypeEh GetTabNavigationType() const { return tabNavigation_; }
  void SetTabNavigationType(TGridRowPanelTabNavigationTypeEh value) { tabNavigation_ = value; }

 protected:
  TPersistent* GetOwner() const override;

 private:
  TCustomDBGridEh* grid_;
  bool active_ = false;
  TGridRowPanelNavKeysNavigationTypeEh navKeys_ = rpntRowToRowEh;
  TGridRowPanelTabNavigationTypeEh tabNavigation_ = rpntUpToDownPriorityEh;
};

class TCustomDBGridEh : public TCustomDBAxisGridEh, public IMTEventReceiverEh {
  KIV_CLASS(TCustomDBGridEh, TCustomDBAxisGridEh)
 public:
  explicit TCustomDBGridEh(TComponent* owner);
  ~TCustomDBGridEh() override;

  // ---- Parts ----
  TDBGridColumnsEh* GetColumns() const { return static_cast<TDBGridColumnsEh*>(GetAxisBars()); }
  void SetColumns(TDBGridColumnsEh* value) { GetColumns()->Assign(value); }
  TColumnDefValuesEh* GetColumnDefValues() const {
    return static_cast<TColumnDefValuesEh*>(GetAxisBarDefValues());
  }
  TGridDataLinkEh* GetDataLink() const {
    return static_cast<TGridDataLinkEh*>(TCustomDBAxisGridEh::GetDataLink());
  }
  TDBGridTitleParamsEh* GetTitleParams() const { return titleParams_.get(); }
  TDBGridIndicatorParamsEh* GetIndicatorParams() const { return indicatorParams_.get(); }
  TDBGridFooterParamsEh* GetFooterParams() const { return footerParams_.get(); }
  TBookmarkListEh* GetSelectedRows() const { return bookmarks_.get(); }
  TDBGridEhSelection* GetSelection() const { return selection_.get(); }
  TDBGridEhSumList* GetSumList() const { return sumList_.get(); }
  // The list is a TColumnsEhList: CreateVisibleAxisBars makes it so.
  TColumnsEhList* GetVisibleColumns() const { return static_cast<TColumnsEhList*>(GetVisibleAxisBars()); }
  TColumnsEhList* GetSortMarkedColumns() const { return sortMarkedColumns_.get(); }
  TGridEmptyDataInfoEh* GetEmptyDataInfo() const { return emptyDataInfo_.get(); }
  // Texts marked in the cells' text: registering twice keeps one entry; both repaint on a change.
  void RegisterHighlightTextParams(TGridHighlightTextParamsEh* params);
  void UnregisterHighlightTextParams(TGridHighlightTextParamsEh* params);
  const std::vector<TGridHighlightTextParamsEh*>& GetHighlightTextParamsList() const {
    return highlightTextParamsList_;
  }
  void DrawDataCellText(TAxisColCellParamsEh* params, const TRect& rect, TCanvas* canvas,
                        TAxisBarEh* bar) override;
  // The search panel's hits, then the registered texts of the cell's column, marked in a painted cell.
  void DrawHighlightedCellText(TCanvas* canvas, const TRect& rect, Integer dx, Integer dy, const String& text,
                               TAlignment alignment, TAxisBarEh* column, bool wordWrap);
  // The search panel's hits in a painted cell; hits the cell cannot show are counted in its corner.
  virtual void DrawSearchHitText(TCanvas* canvas, const TRect& rect, Integer dx, Integer dy,
                                 const String& text, TAlignment alignment, TAxisBarEh* column, bool wordWrap,
                                 bool showCount = true);
  // A count written in a small filled box in the cell's top-right corner.
  virtual void DrawSearchHitCount(const String& text, const TRect& cellRect, TColor color, Integer fontSize,
                                  TFont* font);
  TDBGridEhIndicatorTitle* GetIndicatorTitle() const { return indicatorTitle_.get(); }
  TDBGridEhPopupMenuParams* GetPopupMenuParams() const { return popupMenuParams_.get(); }
  TDBGridBackgroundDataEh* GetDBBackgroundData() const {
    return static_cast<TDBGridBackgroundDataEh*>(GetBackgroundData());
  }
  TDBGridEhStyle* GetStyle() const { return style_; }
  TDBGridEhCenter* GetCenter() const { return center_; }
  TDBGridEhState GetDBGridEhState() const { return state_; }
  // The style or center is being freed before the grid.
  void StyleGone(TDBGridEhStyle* style);
  void CenterGone(TDBGridEhCenter* center);

  // ---- Properties ----
  TDBGridOptions GetDBOptions() const { return options_; }
  void SetDBOptions(TDBGridOptions value);
  TDBGridEhOptions GetOptionsEh() const { return optionsEh_; }
  void SetOptionsEh(TDBGridEhOptions value);
  TDBGridEhIndicatorOptions GetIndicatorOptions() const { return indicatorOptions_; }
  void SetIndicatorOptions(TDBGridEhIndicatorOptions value);
  TDBGridEhAllowedSelections GetAllowedSelections() const { return allowedSelections_; }
  // A selection of a kind no longer allowed is cleared.
  void SetAllowedSelections(TDBGridEhAllowedSelections value);
  TGridEditActionsEh GetEditActions() const { return editActions_; }
  void SetEditActions(TGridEditActionsEh value) { editActions_ = value; }
  TEditButtonsShowOptionsEh GetEditButtonsShowOptions() const { return editButtonsShowOptions_; }
  void SetEditButtonsShowOptions(TEditButtonsShowOptionsEh value);
  // Whether the column's edit buttons are drawn in grid row `row`.
  bool IsDrawEditButton(TColumnEh* column, Integer row);
  bool GetAutoFitColWidths() const { return autoFitColWidths_; }
  void SetAutoFitColWidths(bool value);
  Integer GetMinAutoFitWidth() const { return minAutoFitWidth_; }
  void SetMinAutoFitWidth(Integer value);
  Integer GetFrozenCols() const { return frozenCols_; }
  void SetFrozenCols(Integer value);
  Integer GetContraColCountProp() const { return contraColCount_; }
  void SetContraColCountProp(Integer value);
  Integer GetFooterRowCount() const { return footerRowCount_; }
  void SetFooterRowCount(Integer value);
  Integer GetRowHeight() const { return newRowHeight_; }
  void SetRowHeight(Integer value);
  Integer GetRowLines() const { return rowLines_; }
  void SetRowLines(Integer value);
  bool GetRowSizingAllowed() const { return rowSizingAllowed_; }
  // The base grid's row sizing follows.
  void SetRowSizingAllowed(bool value);
  bool GetSortLocal() const { return sortLocal_; }
  void SetSortLocal(bool value) { sortLocal_ = value; }
  TColor GetEvenRowColor() const;
  void SetEvenRowColor(TColor value);
  TColor GetOddRowColor() const;
  void SetOddRowColor(TColor value);
  bool GetEvenRowColorStored() const { return evenRowColorStored_; }
  bool GetOddRowColorStored() const { return oddRowColorStored_; }
  // Sizing a column the grid made for a field writes the field's display width.
  bool GetUpdateFields() const { return updateFields_; }
  void SetUpdateFields(bool value) { updateFields_ = value; }
  bool GetTryUseMemTableInt() const { return tryUseMemTableInt_; }
  void SetTryUseMemTableInt(bool value) { tryUseMemTableInt_ = value; }
  TFont* GetTitleFont() override { return titleParams_->GetFont(); }
  void SetTitleFont(TFont* value) override { titleParams_->SetFont(value); }
  TColor GetTitleColor() override { return titleParams_->GetFillStyleColor(); }
  // Grid-level names of the title and footer parameters, as older forms carry them.
  Integer GetTitleHeight() const { return titleParams_->GetRowHeight(); }
  void SetTitleHeight(Integer value) { titleParams_->SetRowHeight(value); }
  Integer GetTitleLines() const { return titleParams_->GetRowLines(); }
  void SetTitleLines(Integer value) { titleParams_->SetRowLines(value); }
  Integer GetVTitleMargin() const { return titleParams_->GetVTitleMargin(); }
  void SetVTitleMargin(Integer value) { titleParams_->SetVTitleMargin(value); }
  bool GetUseMultiTitle() const { return titleParams_->GetMultiTitle(); }
  void SetUseMultiTitle(bool value) { titleParams_->SetMultiTitle(value); }
  TFont* GetFooterFont() const { return footerParams_->GetFont(); }
  void SetFooterFont(TFont* value) { footerParams_->SetFont(value); }
  TColor GetFooterColor() const { return footerParams_->GetColor(); }
  void SetFooterColor(TColor value) { footerParams_->SetColor(value); }
  // Those names in a form are read into the parameters and never written back.
  void DefineProperties(TFiler* filer) override;
  // Unset title alignments are centred over multi-level titles.
  TAlignment GetTitleLineMode() override;
  // The sort-marked list is built from the titles' indexes the form held; column sizing and moving
  // follow the options the form held, and automatic widths scale from the widths it held.
  void Loaded() override;

  // ---- Columns and geometry ----
  Integer GetIndicatorOffset() const { return indicatorOffset_; }
  Integer GridColToDataCol(Integer col) const { return col - indicatorOffset_; }
  Integer DataColToGridCol(Integer dataCol) const { return dataCol + indicatorOffset_; }
  bool IndicatorVisible() const;
  Integer GetTitleRowCount() const { return options_.Contains(dgTitles) ? 1 : 0; }
  virtual bool IsSTFilterRowUnderTitle() const;
  Integer TopDataOffset() const { return GetTitleRowCount() + (IsSTFilterRowUnderTitle() ? 1 : 0); }
  TGridRect DataBox() const;
  TCellAreaTypeEh GetCellAreaType(Integer col, Integer row, Integer& areaCol, Integer& areaRow) const;
  Integer GetStdDefaultRowHeight() const { return stdDefaultRowHeight_; }
  // Cell sizes without the grid line that the options draw with them.
  Integer GetDataColWidth(Integer col) const;
  void SetDataColWidth(Integer col, Integer value);
  // A visible column's width and its grid cell's: the cell adds the vertical line and, for the first
  // visible column, the group indents.
  Integer ColumnWidthToCellWidth(Integer visibleIndex, Integer width);
  Integer CellWidthToColumnWidth(Integer visibleIndex, Integer cellWidth);
  Integer GetDataRowHeight(Integer row) const;
  void SetDataRowHeight(Integer row, Integer value);
  Integer GetTitleRowHeight() const { return titleRowHeight_; }
  // Data rows that fit between the titles and the footers.
  Integer VisibleDataRowCount();
  // The room a shown horizontal scroll bar takes below the rows.
  Integer GetHorzScrollBarHeight() const;
  // The grid's rows below the titles and the filter row.
  Integer DataRowCount() const { return GetRowCount() - TopDataOffset(); }
  // The record number a data row shows: 0 with an inactive link, the row + 1 while the grid scrolls an
  // in-memory table by view rows, else the dataset's number of the record the row holds.
  Integer DataRowToRecNo(Integer dataRow);
  Integer CalcIndicatorColWidth();
  // Measures the indicator again; true when its width changed (and the new width is kept).
  bool CheckIndicatorColWidthChanged();
  virtual void UpdateColWidths();
  bool IsAutoFitColWidthsActive() const {
    return autoFitColWidths_ && !GetComponentState().Contains(csDesigning);
  }
  Integer GetSelectedIndex() override;
  void SetSelectedIndex(Integer value) override;
  TColumnEh* GetColumnAtGridCol(Integer col) const;
  // A column's cell in the current row (the current cell for a hidden column): the cell parameters of a
  // column read for another cell than the current one name that column's cell.
  void GetBarCell(TAxisBarEh* bar, Integer& col, Integer& row) override;
  // The column whose title lies under a point of the first title row (of the panel's titles in the row
  // panel); only when the grid's columns are its own, not the dataset's fields.
  TAxisBarEh* TitleColumnAtPos(TPoint pos) override;
  // The column of a data cell, so that the buttons drawn in it are found under the mouse; none elsewhere.
  TAxisBarEh* GetCellAxisBar(Integer col, Integer row) override;

  // ---- Visible records ----
  // View mode: over an in-memory table every view row is a grid row.
  bool MemTableSupported() override;
  IMemTableEh* GetIntMemTable() const { return intMemTable_; }
  void UpdateIntMemTable();
  // Makes data row index the record the fields show, without moving the dataset; every enter is
  // matched by a leave.
  void InstantReadEnter(Integer index);
  void InstantReadLeave();
  Integer InstantReadRecordCount() const;
  bool IsCurrentDataRow(Integer index) const;
  // The display text of a visible row's column, read by instant reading.
  String GetVisibleCellText(Integer dataRow, TColumnEh* column);
  void CalcVertScrollBarParams(Integer& pos, Integer& min, Integer& page, Integer& max) override;
  // View mode whose vertical bar scrolls the view by pixels, as the base grid's does.
  virtual bool IsExtendedScrollingActive();
  // Whether a scroll bar shows its extra panel.
  virtual bool ScrollBarPanel();
  THorzDBGridEhScrollBar* GetHorzDBScrollBar() const {
    return static_cast<THorzDBGridEhScrollBar*>(GetHorzScrollBar());
  }
  TVertDBGridEhScrollBar* GetVertDBScrollBar() const {
    return static_cast<TVertDBGridEhScrollBar*>(GetVertScrollBar());
  }
  // View mode: the current row goes to the middle of the visible rows.
  virtual void CenterCurRowInView();
  // View mode: the table reads as many more records as the empty space under the rows takes.
  void FetchVisibleRecords();
  // A faded picture of the grid with a caption over it while the application loads its data; calls
  // nest, and only the last finish shows the grid again. A duration of -1 takes the style's.
  void StartLoadingStatus(const String& loadingCaption = String(), Integer renderDuration = -1,
                          bool showCaption = true);
  void FinishLoadingStatus(Integer renderDuration = -1);
  bool GetShowingLoadingMode() const { return showingLoadingMode_; }
  // While the loading status shows, painting shows its picture and nothing else.
  bool PaintLoadingStatus();
  // The current row stays where it is on screen while the dataset moves (the loading status).
  bool GetLockAutoShowCurCell() const { return lockAutoShowCurCell_; }
  void SetLockAutoShowCurCell(bool value) { lockAutoShowCurCell_ = value; }

  // ---- Navigation ----
  Integer MoveBy(Integer distance);
  bool Eof() const;
  bool Bof() const;
  void SaveBookmark();
  void RestoreBookmark();
  virtual void SaveVertPos(const String& keyFieldNames);
  virtual void RestoreVertPos(const String& keyFieldNames);
  bool BookmarkInVisibleView(const TBookmark& bookmark);
  // The buffer row the saved position is measured from: the middle row (the upper one of two).
  Integer ReferenceBufferRow() const;
  Integer GetLookedOffset() const { return lookedOffset_; }
  // Scroll-bar actions move the current record, not the view.
  void VertScroll(Integer scrollCode, Integer pos) override;
  // The wheel moves one record per notch, Ctrl or not.
  bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
  bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;
  bool MouseWheelStep(Integer direction, TShiftState shift, TPoint mousePos);

  // ---- Events ----
  TDBGridEhColumnEvent OnCellClick;
  TNotifyEvent OnColEnter;
  TNotifyEvent OnColExit;
  TDBGridEhColumnEvent OnTitleClick;
  TNotifyEvent OnSelectionChanged;
  TNotifyEvent OnColWidthsChanged;
  TNotifyEvent OnSortMarkingChanged;

  // ---- Overrides of the axis grid ----
  TGridAxisBarsEh* CreateAxisBars() override;
  TAxisBarsEhList* CreateVisibleAxisBars() override;
  TAxisBarDefValuesEh* CreateAxisBarDefValues() override;
  TAxisGridDataLinkEh* CreateDataLink() override;
  void DataSetChanged() override;
  void DataScrolled(Integer distance) override;
  void LinkActive(bool active) override;
  void InternalLayout() override;
  bool IsColumnEditable(Integer barIndex) override;
  // A check-box column changes by clicks, not by typing.
  bool CanEditModify() override;
  // No editor over a rectangle that an edit would clear, a group row or footer, or an in-place search.
  bool CanEditShow() override;
  bool IsCurrentRowOfGrouping();
  // The filter row's editor holds the input while a filter cell is edited.
  bool IsDataEditMode() override { return !filterEditMode_; }
  // The filter row's editor counts as the grid's: asking never takes the focus from it.
  bool IsGridOrEditorFocused() override;
  void GetBarsPropertyName(String& name) override { name = u"Columns"; }
  void EditingChanged() override;
  // The focus frame is the style's setting.
  bool IsDrawFocusFrame() override;
  // Raises OnTopLeftChanged.
  void ScrollPosChanged(Int64 oldLeftPos, Int64 oldTopPos) override;
  void RepaintHiddenDuplicatesAfterScroll(Int64 oldTopPos);

  // ---- Notifications ----
  using TCustomDBAxisGridEh::SelectionChanged;
  virtual void SelectionChanged();
  virtual void StyleChanged();
  virtual void DefaultApplySorting();
  // For sorting code outside the grid: whether a sort-marked column shows values its field does not
  // hold (active lookup or key pick list), and the value of sort-marked column `index` to sort by.
  bool RequireExternalSorting() const;
  void GetSortValue(Variant& value, Integer index) const;
  // Moves both scroll positions by pixels, each kept inside its axis.
  void ScrollAxesBy(Int64 dx, Int64 dy);
  void TitleClick(TColumnEh* column);
  void CellClick(TColumnEh* column);

  // ---- Painting: data, title, indicator and footer cells, borders, multi-level titles ----
  // What a title or super-title cell is drawn with; handed to the title events.
  using TDBGridDrawTitleCellParamsEh = ::TDBGridDrawTitleCellParamsEh;
  // One title of the multi-level title tree: the root (index 0), group titles and one leaf per column.
  enum TDBGridMultiTitleNodeTypeEh { gmtnSuperTitleEh, gmtnColumnTitleEh, gmtnRootEh };
  struct TDBGridMultiTitleNodeEh {
    String Text;
    TColumnEh* Column = nullptr;  // a leaf's column
    TDBGridMultiTitleNodeTypeEh NodeType = gmtnRootEh;
    Integer Parent = -1;
    std::vector<Integer> Items;
    Integer Width = 0;
    Integer Height = 0;
    Integer WIndent = 0;
    Integer VLineWidth = 0;
    bool Drawn = false;
  };

  using TGetCellEhParamsEvent = TDelegate<void(TObject* Sender, TColumnEh* Column, TFont* AFont,
                                               TColor& Background, TGridDrawState State)>;
  using TDBGridEhAdvDrawColumnDataEvent =
      TDelegate<void(TCustomDBGridEh* Sender, TGridCoord Cell, TGridCoord AreaCell, TColumnEh* Column,
                     const TRect& ARect, TAxisColCellParamsEh* Params, bool& Processed)>;
  using TDrawColumnEhCellEvent = TDelegate<void(TObject* Sender, const TRect& Rect, Integer DataCol,
                                                TColumnEh* Column, TGridDrawState State)>;
  using TDrawDataCellEvent =
      TDelegate<void(TObject* Sender, const TRect& Rect, TField* Field, TGridDrawState State)>;
  using TGetBtnEhParamsEvent = TDelegate<void(TObject* Sender, TColumnEh* Column, TFont* AFont,
                                              TColor& Background, TSortMarkerEh& SortMarker, bool IsDown)>;
  using TDBGridEhTitleParamsEvent =
      TDelegate<void(TCustomDBGridEh* Grid, TDBGridDrawTitleCellParamsEh* Params)>;
  using TDBGridEhDrawTitleCellEvent =
      TDelegate<void(TCustomDBGridEh* Grid, TCanvas* ACanvas, const TRect& ARect,
                     TDBGridDrawTitleCellParamsEh* Params, bool& Processed)>;
  using TGetFooterParamsEvent =
      TDelegate<void(TObject* Sender, Integer DataCol, Integer Row, TColumnEh* Column, TFont* AFont,
                     TColor& Background, TAlignment& Alignment, TGridDrawState State, String& Text)>;
  using TDrawFooterCellEvent = TDelegate<void(TObject* Sender, Integer DataCol, Integer Row,
                                              TColumnEh* Column, const TRect& Rect, TGridDrawState State)>;

  TGetCellEhParamsEvent OnGetCellParams;
  TDBGridEhAdvDrawColumnDataEvent OnAdvDrawDataCell;
  TDrawColumnEhCellEvent OnDrawColumnCell;
  TDrawDataCellEvent OnDrawDataCell;
  TGetBtnEhParamsEvent OnGetBtnParams;
  TDBGridEhTitleParamsEvent OnGetTitleParams;
  TDBGridEhDrawTitleCellEvent OnDrawTitleCell;
  TGetFooterParamsEvent OnGetFooterParams;
  TDrawFooterCellEvent OnDrawFooterCell;

  // Data cells.
  void DefaultDrawColumnDataCell(TGridCoord cell, TGridCoord areaCell, TColumnEh* column,
                                 const TRect& areaRect, TAxisColCellParamsEh* params);
  // The two steps of the default painting, for OnAdvDrawDataCell handlers that paint the rest: the
  // background (with the themed row selection running over the whole cell), and the content of one
  // part of the cell, contentRect relative to the cell.
  virtual void DrawColumnDataCellBackground(TGridCoord cell, TGridCoord areaCell, TColumnEh* column,
                                            const TRect& areaRect, TAxisColCellParamsEh* params);
  virtual void DrawColumnDataCellMainContent(TGridCoord cell, TGridCoord areaCell, TColumnEh* column,
                                             const TRect& areaRect, TAxisColCellParamsEh* params,
                                             const TRect& contentRect);
  void FillDataCellBackground(TGridCoord cell, TGridCoord areaCell, TAxisColCellParamsEh* params,
                              const TRect& rect, TAxisBarEh* bar) override;
  void DrawDataCellContent(TGridCoord cell, TGridCoord areaCell, const TRect& rect,
                           TAxisColCellParamsEh* params, const TRect& areaRect, TAxisBarEh* bar) override;
  bool HighlightDataCellColor(Integer dataCol, Integer dataRow, const String& value, TGridDrawState state,
                              TColor& color, TFont* font) override;
  bool CheckFillDataCell(TGridCoord cell, TGridCoord areaCell, TAxisBarEh* bar, const TRect& areaRect,
                         TAxisColCellParamsEh* params) override;
  void GetDataCellFrameOffsets(TAxisBarEh* bar, bool is3D, Integer& x, Integer& y) override;
  // Whether the row above (checkPrevRow) or below shows the same text as s; dataRow is the grid's data
  // row, an item of the flat list when grouped.
  bool CheckColumnDuplicateValues(TColumnEh* column, Integer dataRow, const String& s, bool checkPrevRow);
  void DefaultDrawColumnCell(const TRect& rect, Integer dataCol, TColumnEh* column, TGridDrawState state);
  void DefaultDrawDataCell(const TRect& rect, TField* field, TGridDrawState state);
  using TCustomDBAxisGridEh::DefaultDrawDataCell;
  bool IsCell3D(Integer col, Integer row, TGridDrawState state) override;
  // Whether the row's focus frame may be drawn: not designing, rows selected, default drawing, focused.
  virtual bool CanDrawFocusRect();
  bool IsFixed3D() override { return optionsEh_.Contains(dghFixed3D); }
  // The indicator's strip for the row-select check boxes.
  static constexpr Integer RowselCheckboxesWidth = 18;
  // A check box's place: centred where the rectangle is larger, the rectangle itself where smaller.
  void CenterCheckBoxRect(TRect& rect) const;
  // The colour of odd or even records, or clNone where the column keeps its own colour.
  TColor RowColorOf(TColumnEh* column);

  // Titles and indicator.
  TCustomImageList* GetTitleImages() const;
  void SetTitleImages(TCustomImageList* value);
  // The font of the small sort-index numbers beside the markers of a sort by several columns.
  void DefaultDrawTitleCell(TCanvas* canvas, const TRect& rect, TDBGridDrawTitleCellParamsEh* params);
  void DrawTitleCellBackground(TCanvas* canvas, const TRect& rect, TDBGridDrawTitleCellParamsEh* params);
  void DrawTitleCellForeground(TCanvas* canvas, const TRect& rect, TDBGridDrawTitleCellParamsEh* params);
  // The indicator's text for a record number: the number, a middle dot, or "-" halfway between steps.
  String RecNoText(Integer recNo, bool currentRow, bool inserting) const;
  // The number of the record read in place, 0 where the dataset gives none.
  Integer PaintedRecNo();
  bool IsUseMultiTitle() const;
  // The title tree of the last layout pass; node 0 is the root.
  const std::vector<TDBGridMultiTitleNodeEh>& GetHeadTree() const { return headTree_; }
  Integer LeafOf(Integer columnIndex) const;
  // Rebuilds the title tree from the captions and answers the title row height it needs.
  Integer BuildMultiTitleTree(Integer titleHeight);
  // The tree's steps: one leaf per column with its whole caption, then runs of neighbouring leaves
  // whose captions begin alike grouped under a title of that first part until no caption has two
  // parts. Widths include the title's vertical line, as the grid's column widths do.
  void CreateFieldTree(Integer leafHeight);
  // Moves the siblings from..to under a new group title standing after `to`; answers the group.
  Integer Union(Integer from, Integer to, const String& text, Integer height);
  // A node's level: 0 for the root and its children's parent, 1 for a top title.
  Integer GetDepth(Integer node) const;
  // The height of the band under a node, filling each child's own height.
  Integer CalcTitleTreeHeights(Integer node);

  // Footers.
  // The footer text of a column; a field value footer naming a field the dataset lacks raises.
  virtual String GetFooterValue(Integer row, TColumnEh* column);
  void DefaultDrawFooterCell(const TRect& rect, Integer dataCol, Integer row, TColumnEh* column,
                             TGridDrawState state);
  void InvalidateFooter();
  // The footer rows: the grouping's grand totals first, then the grid's own.
  virtual Integer GetFullFooterRowCount();
  // The grand-total rows of the grouping at the top of the footer area; 0 while grouping does not work.
  Integer GroupTotalRowCount();
  // The heights of the footer rows from the footer parameters and font.
  virtual void UpdateFooterRowHeights();
  // The automatic height of every visible group footer, from its items' fonts.
  virtual void UpdateGroupFooterRowHeights();
  const std::vector<Integer>& GetFooterRowHeights() const { return footerRowHeights_; }
  void InvalidateTitle();

  // Fixed cells: how one is filled (themed, gradient or solid, with or without a raised frame).
  struct TFixedCellPaintEh {
    TGridCellFillStyleEh FillStyle = cfstSolidEh;
    TColor FillColor = clBtnFace;
    TColor StartGradientColor = clDefault;  // the gradient's top; clDefault derives it from the fill
    bool The3DRect = false;
    bool Pressed = false;
    bool Selected = false;
    bool HotTrack = false;
  };
  // Paints a fixed cell's background and answers the rectangle left for its content.
  TRect PaintFixedCellBackground(TCanvas* canvas, const TRect& rect, const TFixedCellPaintEh& cell);
  // Whether a fixed cell is drawn by the themes: title, indicator and footer cells of a themed area.
  bool IsCellDrawnByStyle(TCellAreaTypeEh area) const;
  bool IsTitleThemed() const;
  // How fixed cells are drawn: 1 themed, 2 plain, 3 flat with raised fixed cells (a gradient).
  Integer GetFixedCellDrawStyle() const;
  // The title cell drawn pressed while the mouse is down on it (grid coordinates; (-1, -1) for none);
  // the mouse handling sets it, the cells it leaves and enters are repainted.
  TGridCoord GetPressedTitleCell() const { return pressedTitleCell_; }
  void SetPressedTitleCell(TGridCoord cell);
  // The grid's line parameters: data lines, boundaries and empty-space styles.
  TDBGridLineParamsEh* GetGridLineParams() const;

 protected:
  TGridLineColorsEh* CreateGridLineColors() override;
  TGridBackgroundDataEh* CreateBackgroundData() override;
  // Menus and image lists the grid's parameter objects refer to are let go when they are freed.
  void Notification(TComponent* component, TOperation operation) override;
  void DrawCellContent(Integer col, Integer row, TGridDrawState state, const TRect& rect) override;
  virtual void PaintDataCell(Integer col, Integer row, TCellAreaTypeEh area, TGridDrawState state, TRect rect,
                             Integer dataRow, Integer dataCol);
  // The column's part of its cells' parameters for the repaint under way; null outside a repaint and
  // for a column whose cells a handler may read or change one by one.
  const TAxisBarCellConstantsEh* PaintedColumnConstants(TColumnEh* column);
  // A cell of the filter row: the column's typed condition in the filter font and colour.
  virtual void PaintFilterCell(TCanvas* canvas, const TRect& rect, Integer dataCol);
  virtual void PaintTitleCell(Integer col, Integer row, TCellAreaTypeEh area, TGridDrawState state,
                              const TRect& rect, Integer dataRow, Integer dataCol);
  virtual void PaintIndicatorCell(Integer col, Integer row, TCellAreaTypeEh area, TGridDrawState state,
                                  const TRect& rect, Integer dataRow, Integer dataCol);
  virtual void PaintFooterCell(Integer col, Integer row, TCellAreaTypeEh area, TGridDrawState state,
                               const TRect& rect, Integer footerRow, Integer dataCol);
  virtual void FillTitleCellParams(TGridDrawState state, const TRect& rect, Integer dataCol,
                                   TDBGridDrawTitleCellParamsEh* params);
  virtual void PaintTitleCellText(TCanvas* canvas, TColumnEh* column, TDBGridDrawTitleCellParamsEh* params,
                                  const TRect& rect);
  void PaintSuperTitles(Integer leaf, const TRect& leafRect);
  virtual void DrawIndicatorGlyph(Integer kind, const TRect& rect);
  // The funnel of a filtered column's title button.
  virtual void DrawFilterGlyph(const TRect& rect, bool hot);
  virtual void DrawSortMarker(TSortMarkerEh marker, const TRect& rect, bool highlight);
  // The marker style in force: the title parameters' (through the style), an outline by default.
  TSortMarkerStyleEh ActualSortMarkerStyle() const;
  virtual void DrawDropDownGlyph(bool hot, const TRect& rect);
  TColor GlyphColor();
  void DrawCellFocusRect(TCanvas* canvas, const TRect& rect, const TRect* clipRect);
  bool GetFixedCellSelectedColors(TCellAreaTypeEh area, TColor& color, TFont* font);
  bool IsGridCellSelected(TCellAreaTypeEh area, Integer dataCol) const;
  void DrawRequiredMark(TColumnEh* column, Integer dataRow, const TRect& rect);
  void DrawInplaceSearchText(TGridCoord cell, TGridCoord areaCell, TColumnEh* column, const TRect& rect,
                             TAxisColCellParamsEh* params);
  void GetCellBorderParams(Integer col, Integer row, bool& joinCorner, TColor& color, bool& isDraw,
                           TGridCellBorderTypeEh borderType) override;
  void DrawEmptySpace(Integer col, Integer row, const TRect& rect) override;
  Integer GetEditButtonTransparency(Integer col, Integer row, TEditButtonEh* button, Integer cellParams,
                                    TAxisBarEh* bar) override;
  // The grouping panel stands in the top indent.
  void DrawTopOutBoundary(const TRect& rect) override;
  // The first column's content keeps clear of the group indents and the tree area.
  void FillCellPlaceBox(Integer col, Integer row, TInCellPlaceBoxEh* box, TAxisBarEh* bar) override;
  // Keeps the laid-out row for the columns' CanShowEditButton.
  void FillCellPlaceBoxForRect(Integer col, Integer row, TInCellPlaceBoxEh* box, TAxisBarEh* bar,
                               TRect r) override;
  void DefaultFillDataHintShowInfo(TPoint cursorPos, TGridCoord cell, TAxisBarEh* bar,
                                   TDBAxisGridDataHintParamsEh* params) override;
  // Ends an in-place search and repaints the rows whose edit buttons follow the current row.
  void CurrentCellMoved(TGridCoord oldCurrent) override;
  // The indent at the left of a first-column data cell, 0 elsewhere.
  Integer FirstColumnIndent(Integer col, Integer row);
  void PaintEmptySpaceBorder(Integer col, Integer row, TGridCellBorderTypeEh side, TRect& area);
  void DrawCellBorders(Integer col, Integer row, TGridCellBorderTypesEh borders, TGridDrawState state,
                       TRect& rect) override;
  bool CellLinesDeferrable(Integer col, Integer row, TGridDrawState state);
  String FooterValueText(Integer row, TColumnEh* column, bool painting);
  // A grand-total cell of the footer area: the root's value of the column in visible footer Index.
  void PaintGroupTotalCell(TGridDrawState state, const TRect& rect, Integer index, TColumnEh* column,
                           TCellAreaTypeEh area, Integer dataCol, bool is3D);
  // The root's footer node bound to visible grand-total footer Index, nil when there is none.
  TGroupDataTreeNodeEh* GroupTotalNode(Integer index);
  // The footer area's rows: their count and heights.
  void ApplyFooterRows();
  Integer FooterAreaRowHeight(Integer index);
  void CustomStyleFooterColors(TColor ownColor, TColor& background, TFont* font);
  // Whether a data row is the current record; also while that row is entered by instant reading.
  bool PaintedRowIsCurrent(Integer dataRow) const { return dataRow == GetRow() - TopDataOffset(); }

 public:
  // ---- Input: cell editor, keys, mouse, menus, hot tracking, column moving, edit actions ----
  // Moves the current record by Distance (or to the end), extending the selection when Select.
  void MoveWithSelection(bool select, Integer distance, bool rowsOnly, bool toEnd);
  // Makes data column Index current, stepping by Direction past hidden columns.
  void SelectCellAt(Integer index, Integer direction, bool extendRect);
  void ClearSelectionOnNavigate();
  void ClearSelectionAndRepaint();
  bool CanSelectType(TDBGridEhSelectionType type) const;
  String GetCompleteKeyPress() const { return completeKeyPress_; }
  bool GetSortMarking() const { return sortMarking_; }
  virtual void DoSortMarkingChanged();
  virtual void ClearSortMarkers();
  // The client rectangle of the data cells.
  TRect DataRect();
  // The next tick of the selection's automatic scrolling; never zero, which would spin.
  static Integer AutoScrollInterval(Integer distance, Integer msPerPixel);
  // The column of a data cell whose value a click steps (check boxes, key pictures), else nil.
  TColumnEh* ValueStepColumnAt(TGridCoord cell);
  // The title of a column as the title drag window shows it.
  void PaintTitleDragImage(TCanvas* canvas, const TRect& rect, TColumnEh* column);
  // Whether the mouse holds a title button down over its title, and the data column of that title.
  bool GetTitlePressed() const { return pressed_; }
  Integer GetPressedDataCol() const { return pressedDataCol_; }

  // Widths fitted to titles, data and footers; checkRowCount -1 reads every record, maxWaitingTime 0
  // or below sets no time limit (milliseconds).
  void OptimizeColsWidth(const std::vector<TColumnEh*>& columns, Integer checkRowCount,
                         Integer maxWaitingTime);
  void OptimizeAllColsWidth(Integer checkRowCount, Integer maxWaitingTime);
  // The column with the selected columns, or all when everything is selected.
  void OptimizeSelectedColsWidth(TColumnEh* column, Integer maxWaitingTime);
  // The current column takes the value of the record above.
  void SetValueFromPrevRecord();

  // Edit actions: what the selection allows, and the actions themselves.
  bool CheckCopyAction();
  bool CheckCutAction();
  bool CheckPasteAction();
  bool CheckDeleteAction();
  bool CheckSelectAllAction();
  // The selected cells (or the current cell) as tab-separated lines of display texts.
  String SelectionAsText();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void DeleteSelection();
  void SelectAllAction();
  bool ExecuteAction(TBasicAction* action) override;
  bool UpdateAction(TBasicAction* action) override;
  // Deletes the current record or the selected ones after the grid's confirmation.
  void DeleteRecords();
  // With dgConfirmDelete, asks before a selection of that kind (gstNon: the current record) is deleted
  // or cleared.
  bool ConfirmDeleteSelection(TDBGridEhSelectionType kind);
  // With dgConfirmDelete, asks before the current record or the bookmarked ones are deleted.
  virtual bool ConfirmDelete();

  bool EditorForwardsKey(Word key, TShiftState shift) override;
  // The editor's text and mask for the current cell: the column's, nothing while the link is idle.
  String GetEditText(Integer col, Integer row) override;
  String GetEditMask(Integer col, Integer row) override;
  // Esc on a record whose editor text was not changed drops the record's changes.
  void CancelEditing() override;
  void ChangeScale(Integer m, Integer d) override;
  void ScaleGroupingFonts(const std::function<void(TFont*)>& scale);

  // Menus: the one for a cell (asked of the center, whose default is the Internal... one), and the
  // standard indicator-title menu the center builds.
  virtual TPopupMenu* GetCellPopupMenu(TGridCoord cell, TCellAreaTypeEh area, TColumnEh* column);
  virtual TPopupMenu* InternalGetCellPopupMenu(TGridCoord cell, TCellAreaTypeEh area, TColumnEh* column);
  virtual void BuildIndicatorTitleMenu(TPopupMenu*& menu);
  virtual void DefaultBuildIndicatorTitleMenu(TPopupMenu*& menu);
  bool GetUseIndicatorMenu() const { return useIndicatorMenu_; }
  void SetUseIndicatorMenu(bool value) { useIndicatorMenu_ = value; }
  // The aggregate kinds a user may switch a group-footer cell to; with no menu given, the grid's own
  // (emptied) menu is filled and answered in `menu`.
  virtual void BuildGroupFooterAggregateMenu(TGridDataGroupFooterColumnItemEh* item, TPopupMenu*& menu);
  virtual void GroupFooterAggregateMenuClick(TObject* sender);
  // The group-footer column item a user may customize under a cell, else nil.
  TGridDataGroupFooterColumnItemEh* CustomizableFooterItemAt(TGridCoord cell, TColumnEh* column);
  // A fresh menu for every popup, built in the menu all grids share.
  bool GetBuildMenuOnPopup() const { return buildMenuOnPopup_; }
  void SetBuildMenuOnPopup(bool value) { buildMenuOnPopup_ = value; }
  // Adds the grid's own items to a menu being built for a cell.
  virtual void BuildCellPopupMenu(TPopupMenu* menu, TGridCoord cell, TCellAreaTypeEh area, TColumnEh* column);
  virtual void InternalBuildCellPopupMenu(TPopupMenu* menu, TGridCoord cell, TCellAreaTypeEh area,
                                          TColumnEh* column);
  // An open drop-down list of the cell editor takes the wheel first.
  bool DoMouseWheel(TShiftState shift, Integer wheelDelta, TPoint mousePos) override;
  // The hot button of the hot cell: -1 none, 0 its edit button, 1 the row-select check box.
  Integer GetHotTrackEditButton() const { return hotTrackEditButton_; }
  virtual void DefaultIndicatorTitleMouseDown(TMouseButton button, TShiftState shift);

  TDelegate<void(TObject* Sender, Integer ACol, TColumnEh* Column)> OnTitleBtnClick;
  TDelegate<void(TObject* Sender, Integer ACol, TColumnEh* Column, bool& Enabled)> OnCheckButton;
  TDelegate<void(TObject* Sender, Integer FromIndex, Integer ToIndex)> OnColumnMoved;
  TDelegate<void(TCustomDBGridEh* Grid, TPopupMenu*& PopupMenu)> OnBuildIndicatorTitleMenu;

  // Hints: the pause before a cell's hint and a data cell's hint; the column is asked after the grid.
  using TDBGridEhHintShowPauseEvent =
      TDelegate<void(TCustomDBGridEh* Sender, TPoint CursorPos, TGridCoord Cell, TPoint InCellCursorPos,
                     TColumnEh* Column, Integer& HintPause, bool& Processed)>;
  using TDBGridEhDataHintShowEvent =
      TDelegate<void(TCustomDBGridEh* Sender, TPoint CursorPos, TGridCoord Cell, TPoint InCellCursorPos,
                     TColumnEh* Column, TDBGridEhDataHintParams* Params, bool& Processed)>;
  TDBGridEhHintShowPauseEvent OnHintShowPause;
  TDBGridEhDataHintShowEvent OnDataHintShow;

 protected:
  virtual void CMHintShowPause(TCMHintShowPause& message);
  virtual void CMHintShow(TCMHintShow& message);
  // A title's or footer's text as a hint where its room in the cell cuts it.
  void FillCellTextHint(THintInfo& info, const String& text, const TRect& rect, Integer textRight,
                        TAlignment alignment, bool wordWrap);
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(Char& key) override;
  void KeyUp(Word& key, TShiftState shift) override;
  void WndProc(TMessage& message) override;
  void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  // The steps of MouseDown, by the area pressed.
  void DoubleClickMouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y, TGridStateEh sizing,
                            Integer sizingIndex);
  void SizingMouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y, TGridStateEh sizing,
                       Integer sizingOfs, Integer sizingPos, Integer sizingIndex);
  bool GroupNodeMouseDown(TMouseButton button, TShiftState shift, TGridCoord cell, Integer x, Integer y);
  void ColumnSelectMouseDown(TShiftState shift, TGridCoord cell);
  bool TitleAreaMouseDown(TMouseButton button, TShiftState shift, TGridCoord cell, Integer x, Integer y);
  bool DataAreaMouseDown(TMouseButton button, TShiftState shift, TGridCoord cell, Integer x, Integer y);
  void PressSelectsCells(TMouseButton button, TShiftState shift, TGridCoord cell, bool dataCol,
                         const TBookmark& before, Integer beforeCol);
  void PressSelectsRows(TMouseButton button, TShiftState shift, bool inIndicator, Integer rowDistance);
  void MouseMove(TShiftState shift, Integer x, Integer y) override;
  void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  void TimedScroll(TObject* sender) override;
  void CancelMode() override;
  void DoExit() override;
  void DoContextPopup(TPoint mousePos, bool& handled) override;
  bool IsHotTrackCell(Integer col, Integer row) override;
  void UpdateHotTrackInfo(Integer x, Integer y) override;
  // The link bounds of a data cell are those of its own row's text, read in place.
  void UpdateCellTextBoundsAtPos(Integer col, Integer row) override;
  // A new size re-fits automatic widths, or reads as many records as now fit; under an update lock
  // it waits for the lock's release.
  void Resize() override;
  void UpdateLockReleased() override;
  // The size changed while the update lock was held.
  virtual void SizeChangedAfterUpdateLock();
  // Automatic widths take the room the scroll bars' panels leave.
  void ScrollBarPanelsChanged() override;
  // The edit button of a fixed cell under a cell-relative point (0), or -1.
  virtual Integer GetHotEditButtonAt(Integer col, Integer row, Integer y, Integer x, TColumnEh* column);
  GridsEh::TInplaceEdit* CreateEditor() override;
  void ColMoved(Integer fromIndex, Integer toIndex) override;
  void ChangeColWidth(Integer index, Integer width) override;
  void ColWidthsChanged() override;
  // The column objects take the order the base grid's move gave the grid columns.
  void MoveColumnObjects(Integer fromIndex, Integer toIndex);
  // The widths the user gave the grid columns become the columns' widths.
  void WriteBackColWidths();
  bool CheckColumnDrag(Integer& origin, Integer& destination, TPoint mousePt) override;
  void KeyTabMove(bool forward);
  // The steps of KeyDown: short-cuts, Ctrl keys, and the keys without Ctrl by group.
  bool ShortCutKeyDown(Word& key, TShiftState shift);
  void CtrlKeyDown(Word key, TShiftState shift, bool shiftMulti);
  bool PlainKeyDown(Word key, TShiftState shift, bool shiftMulti);
  void KeyEscape();
  void KeyPageMove(bool down, bool shiftMulti);
  void KeyHomeEnd(bool home, bool shiftMulti);
  void KeyLeftRight(Integer d, bool shiftMulti);
  void KeyInsert(TShiftState shift);
  void KeyExpandCollapse(Word key);
  // The grid shows an in-memory table's tree by view rows: the numeric pad opens and closes nodes.
  bool IsViewTreeMode();
  void KeyMoveDown(bool select);
  void KeyMoveUp(bool select);
  bool IsRowPanelCellToCell() const;
  void RowPanelUpDown(bool down);
  virtual void TitleBtnClick(Integer col, TColumnEh* column);
  // Puts the dataset's fields in the columns' order, all of them or none.
  void ReorderFieldsAsColumns();
  void SyncColumnResizeOptions(TDBGridOptions newOptions, TDBGridEhOptions newOptionsEh);
  // The columns and the records an edit action works on.
  std::vector<TColumnEh*> SelectionColumns();
  void ForEachSelectedRecord(const std::function<void()>& visit);
  void SelectionAutoScroll();
  // Column selecting by the titles: the drag extends it, beyond the data area the view scrolls.
  void ColumnSelectAutoScroll();
  void ExtendColumnSelection(TColumnEh* to, bool keepOthers);
  // The row-selection arrow beside the data rows, the column-selection arrow at a title's foot.
  TCursor CalcCursorAt(TPoint point) override;
  // While columns are selected only a selected column's title starts a column move: the block moves.
  bool IsColumnSelected(Integer& origin, Integer& destination, TPoint mousePt) override;
  bool IsColumnSelectSpot(TPoint point);
  bool IsTitleFilterButtonShown(TColumnEh* column, TGridDrawState state);
  void PaintTitleFilterButton(TCanvas* canvas, const TRect& button, const TRect& clip, bool filtered,
                              bool open, TDBGridDrawTitleCellParamsEh* params);
  bool IsSTFilterInTitle() const;

 public:
  // The filter button at the right end of a data column's title when the filter row lies in the titles;
  // an empty rectangle when the column shows none.
  TRect InTitleFilterButtonRect(Integer col, Integer row);
  // The drop-down button at the right end of a cell of the filter row under the titles; else empty.
  TRect FilterRowButtonRect(Integer col, Integer row);
  TRect FilterRowButtonInCell(const TRect& cell);
  // The column's filter drop-down under its title, or under a rectangle of client coordinates.
  void ShowTitleFilterDropDown(TColumnEh* column);
  void ShowTitleFilterDropDownForm(TColumnEh* column, const TRect& rect);
  // The column whose title drop-down is open, while it is.
  TColumnEh* FInTitleFilterListboxColumn = nullptr;
  bool FInTitleFilterListboxVisible = false;

 protected:
  void EndMouseTracking();
  // Title presses follow the mouse: pressed while it stays over the pressed title.
  void UpdatePressedState(Integer x, Integer y);
  // Column moving by the title: the dragged title follows the mouse instead of the move line.
  void DrawMoveLine() override;
  void HideMoveLine() override;
  void TraceColSizing(Integer x);
  Integer OptimizedTitleWidth(TCanvas* canvas, TColumnEh* column);
  Integer OptimizedDataWidth(TCanvas* canvas, TColumnEh* column);
  Integer OptimizedFooterWidth(TCanvas* canvas, TColumnEh* column);
  // A double click is raised by the press that follows it, unless that press fits a width.
  void DblClick() override;

 public:
  // ---- Model: in-memory table events, row heights, sum list ----
  // The in-memory table's row events keep grid rows, row heights, lookup caches and sums in step.
  void MTEvent(Integer rowNum, TMTViewEventTypeEh event, Integer oldRowNum) override;
  // Sets the grid height of one data row.
  virtual void UpdateDataRowHeight(Integer dataRow);
  // The height one data row needs.
  virtual Integer DataRowHeight(Integer dataRow);
  // The height of the record being read.
  virtual Integer CalcRecordRowHeight();
  virtual void UpdateAllGridDataRowHeights();
  // Record rows [0, rows) of unfitted records: the default height, the open detail panel's row its band too.
  void SetUnfittedDataRowHeights(Integer rows);
  virtual void UpdateAllDataRowHeights();
  // A column's lookup settings changed: its per-row cache starts again.
  void LookupDataChanged(TAxisBarEh* bar) override;
  virtual void LookupValuesChanged(TColumnEh* column);
  bool IsWholeGridChanging() const { return wholeGridChanged_; }
  // The height a record row asks for; asked only while rows fit their text.
  TGetDBGridEhRowHeightEvent OnGetRowHeight;

  // ---- Model: style and center links, sum-list and selection events ----
  // Another style: nil returns to the process-wide one, or to the grid's own drawing without it.
  void SetStyle(TDBGridEhStyle* value);
  // Another center; nil stays nil.
  void SetCenter(TDBGridEhCenter* value);
  // A style change may change sizes: the grid lays itself out again.
  void DrawStyleChanged() override;
  // Raised with the sum list as Sender before and after a full recalculation of the sums.
  TNotifyEvent OnSumListRecalcAll;
  TNotifyEvent OnSumListAfterRecalcAll;
  // A bookmark entered (lnAdded) or left (lnDeleted) the selected rows.
  TDelegate<void(TObject* Sender, const TBookmark& Item, TListNotification Action)> OnSelectedRowsItemChanged;
  // Sorting and filtering by the application in place of the center's defaults.
  TNotifyEvent OnApplyFilter;
  // Asked grid first; a handler that sets Processed keeps the grid's default from it.
  TGridEhCellMouseEvent OnIndicatorTitleMouseDown;
  // Record moving: the handler's answer replaces the center's.
  TDelegate<bool(TObject* Sender, TBMListEh* BookmarkList, Integer ToRecNo, Integer TreeLevel,
                 bool CheckOnly)>
      OnMoveRecords;
  virtual void DoSumListChanged();
  virtual void DoSumListRecalcAll();
  virtual void DoSumListAfterRecalcAll();
  virtual void SelectedRowsItemChanged(const TBookmark& item, TListNotification action);
  // The filter: OnApplyFilter, else the center's filtering.
  virtual void DefaultApplyFilter();
  // A click on a cell that OnCellMouseClick left unprocessed goes to the center.
  void DefaultCellMouseClick(TGridCoord cell, TMouseButton button, TShiftState shift, const TRect& cellRect,
                             TPoint gridMousePos, TPoint cellMousePos) override;
  // The indicator title pressed: the grid's handler, then the center, whose default is the grid's own.
  virtual void IndicatorTitleMouseDown(TGridCoord cell, TMouseButton button, TShiftState shift, Integer x,
                                       Integer y);
  // Moves the bookmarked records to a record number, or only checks that it could.
  virtual bool MoveRecords(TBMListEh* bookmarkList, Integer toRecNo, bool checkOnly);
  // The default record-number area of the indicator: one zero per digit of the record count.
  virtual Integer DefaultCalcIndicatorRowNumAreaWidth();

  // ---- Text search: locating a text, the find dialog's entry ----
  // Decides a hit in place of the text comparison: the column of the record the search stands on.
  using TLocateTextCheckCellEh = TDelegate<void(TColumnEh* column, bool& accept)>;
  // Searches grid's data for text in the column of fieldName (all columns with ltoAllFieldsEh) and makes
  // the found cell current; true when found. The grid itself answers for grid; the tree range is for
  // handlers that know trees, the record-by-record search does not use it.
  virtual bool LocateText(TCustomDBGridEh* grid, const String& fieldName, const String& text,
                          TLocateTextOptionsEh options, TLocateTextDirectionEh direction,
                          TLocateTextMatchingEh matching, TLocateTextTreeFindRangeEh treeFindRange,
                          Cardinal timeOut = 0, const TLocateTextCheckCellEh& checkValueEvent = {});
  // The record-by-record search behind LocateText; timeOut 0 is no limit.
  static bool LocateTextInGrid(TCustomDBGridEh* grid, const String& fieldName, const String& text,
                               TLocateTextOptionsEh options, TLocateTextDirectionEh direction,
                               TLocateTextMatchingEh matching, Cardinal timeOut,
                               const TLocateTextCheckCellEh& checkCell);
  // Opens the find dialog registered by its library, with text to find.
  virtual void ShowFindDialog(const String& text, bool modal);
  virtual bool IsFindDialogShowAsModal() { return true; }

  // ---- In-place search: typed letters find the first record whose cell begins with them ----
  // Appends ss to the search text and looks for it in direction; timeOut < 0 never ends the search.
  void StartInplaceSearch(const String& ss, Integer timeOut, TLocateTextDirectionEh direction);
  void StopInplaceSearch();
  bool GetInplaceSearching() const { return inplaceSearching_; }
  const String& GetInplaceSearchText() const { return inplaceSearchText_; }
  // Backspace: the last character (both halves of a surrogate pair) goes and the timer starts again.
  void InplaceSearchBackspace();
  // A typed character: whether it belongs to the in-place search, which then takes it.
  bool InplaceSearchKeyPress(Char key);
  // Keys of a running search (Enter, Esc, F2, Backspace, next and previous); true when taken.
  bool InplaceSearchKeyDown(Word key, TShiftState shift);
  // Another current cell ends the search; the search's own move sets it again afterwards.
  void StopInplaceSearchOnMove(TGridCoord oldCurrent);

  // ---- Search panel: its settings, the search filter and the cell hit test ----
  TDBGridSearchPanelEh* GetSearchPanel() const { return searchPanel_.get(); }
  void SetSearchPanel(TDBGridSearchPanelEh* value);
  // Whether the search panel searches, and the text it looks for.
  bool IsSearchingState() const { return searchPanel_ && searchPanel_->GetActive(); }
  String GetSearchingText() const { return searchPanel_ ? searchPanel_->GetSearchingText() : String(); }
  // The visible panel, made by the tool-panel library on the first layout; null without it.
  TWinControl* GetSearchPanelControl() const { return searchPanelControl_; }
  bool GetSearchEditorMode() const { return searchEditorMode_; }
  void SetSearchEditorMode(bool value);
  virtual void LayoutSearchPanel();
  // The panel control's texts in the active language.
  virtual void UpdateSearchPanelLanguage();
  // The rows' top indent: the search panel at the grid's top, then the grouping panel below it; true
  // when it changed.
  virtual bool UpdateTopIndent();
  // Shows only the records with a cell that holds text; ClearSearchFilter gives back all records and
  // the dataset's own filtering as it was.
  virtual void ApplySearchFilter(const String& text);
  virtual void ClearSearchFilter();
  const String& GetSearchFilter() const { return searchFilter_; }
  virtual void CheckCellHitSearchPanelData(TColumnEh* column, bool& accept);
  virtual void DefaultCheckCellHitSearchPanelData(TColumnEh* column, bool& accept);
  virtual void CheckCellHitSearchPanelText(const String& text, bool& accept);
  // The text of the current record's cell that searching compares.
  virtual String GetColumnSearchText(TColumnEh* column);
  // The record test of the search filter.
  void SearchFilterRecord(TDataSet* ds, bool& accept);
  // Raised by the navigator panel before a button's own action, which Processed skips.
  TDelegate<void(TCustomDBGridEh* sender, TNavigateBtnEh button, bool& processed)>
      OnNavigatorPanelButtonClick;
  virtual void NavigatorPanelButtonClick(TNavigateBtnEh button, bool& processed);

  // ---- Layout storage: columns and row height in INI files, the registry and settings keepers ----
  void SaveColumnsLayout(TRegIniFile* regIni);
  void SaveColumnsLayout(TCustomIniFile* custIni, const String& section);
  void SaveColumnsLayoutIni(const String& iniFileName, const String& section, bool deleteSection);
  void RestoreColumnsLayout(TRegIniFile* regIni, TColumnEhRestoreParams restoreParams);
  void RestoreColumnsLayout(TCustomIniFile* custIni, const String& section,
                            TColumnEhRestoreParams restoreParams);
  void RestoreColumnsLayoutIni(const String& iniFileName, const String& section,
                               TColumnEhRestoreParams restoreParams);
  void SaveGridLayout(TRegIniFile* regIni);
  void SaveGridLayout(TCustomIniFile* custIni, const String& section);
  void SaveGridLayoutIni(const String& iniFileName, const String& section, bool deleteSection);
  void RestoreGridLayout(TRegIniFile* regIni, TDBGridEhRestoreParams restoreParams);
  void RestoreGridLayout(TCustomIniFile* custIni, const String& section,
                         TDBGridEhRestoreParams restoreParams);
  void RestoreGridLayoutIni(const String& iniFileName, const String& section,
                            TDBGridEhRestoreParams restoreParams);
  virtual void ReadSettings(TSettingsKeeperEh* keeper);
  virtual void ReadSettings(TSettingsKeeperEh* keeper, TDBGridEhSettingsKeeperOptions gridOptions,
                            TColumnEhSettingsKeeperOptions columnOptions);
  virtual void ReadGridSettings(TSettingsKeeperEh* keeper, TDBGridEhSettingsKeeperOptions options);
  virtual void ReadSearchPanelSettings(TSettingsKeeperEh* keeper, TDBGridEhSettingsKeeperOptions options);
  virtual void ReadColumnsSettings(TSettingsKeeperEh* keeper, TColumnEhSettingsKeeperOptions options);
  virtual void ReadColumnSettings(TSettingsKeeperEh* keeper, TColumnEh* column,
                                  TColumnEhSettingsKeeperOptions options);
  virtual TSettingsKeeperEh* WriteSettings(TSettingsKeeperEh* keeper);
  virtual TSettingsKeeperEh* WriteSettings(TSettingsKeeperEh* keeper,
                                           TDBGridEhSettingsKeeperOptions gridOptions,
                                           TColumnEhSettingsKeeperOptions columnOptions);
  virtual TSettingsKeeperEh* WriteGridSettings(TSettingsKeeperEh* keeper,
                                               TDBGridEhSettingsKeeperOptions options);
  virtual TSettingsKeeperEh* WriteSearchPanelSettings(TSettingsKeeperEh* keeper,
                                                      TDBGridEhSettingsKeeperOptions options);
  virtual TSettingsKeeperEh* WriteColumnsSettings(TSettingsKeeperEh* keeper,
                                                  TColumnEhSettingsKeeperOptions options);
  virtual TSettingsKeeperEh* WriteColumnSettings(TSettingsKeeperEh* keeper, TColumnEh* column,
                                                 TColumnEhSettingsKeeperOptions options);

  // ---- Filter row ----
  TSTDBGridEhFilter* GetSTFilter() const { return stFilter_.get(); }
  void SetSTFilter(TSTDBGridEhFilter* value);
  // Applies the columns' conditions: OnApplyFilter, else the center's filtering. Scroll position,
  // filter editor, sums and painting are restored also when applying raises.
  void ApplyFilter();
  // Empties every column's condition without applying.
  void ClearFilter();
  bool GetFilterEditMode() const { return filterEditMode_; }
  // true starts editing in the current column's filter cell, false stops.
  void SetFilterEditMode(bool value);
  Integer GetFilterCol() const { return filterCol_; }
  TInplaceFilterEditEh* GetFilterEdit() const { return filterEdit_; }
  virtual TInplaceFilterEditEh* CreateFilterEdit();
  virtual bool CanEditFilterCell(Integer index);
  String GetFilterCellText(Integer index);
  // Starts editing the filter cell of the column at index (in the column collection).
  void StartFilterEdit(Integer index);
  void StopFilterEdit();
  // Hides the editor and stores its text into the column's condition (parse errors propagate).
  void HideFilterEdit();
  void UpdateFilterEdit(bool readText);
  virtual void InitFilterEdit(Integer index);
  virtual void StoreFilterEditText(Integer index);
  virtual bool CanShowFilterEdit();
  void MoveFilterCol(bool forward, bool fromEdge);
  // Shows the cell editor when it is always shown and the filter row is not being edited; hides it
  // otherwise.
  void UpdateEditorVisibility();
  // Stores the filter editor's text into its column's condition (parse errors propagate).
  void RefreshFilterCell();
  // The grid row of the filter row under the titles.
  bool IsFilterRow(Integer col, Integer row, TPoint inCellPos);
  // The keys of the filter editor, before its own handling.
  virtual void FilterEditKeyDown(Word& key, TShiftState shift);
  virtual void FilterEditKeyPress(TObject* sender, Char& key);
  // The filter editor's drop-down list: filled with command lines and the column's values, its lines
  // executed when it closes with acceptance.
  TDBGridEhFillSTFilterListValuesEvent OnFillSTFilterListValues;
  virtual void FillSTFilterListValues(TColumnEh* column, TStrings* items);
  virtual void DefaultFillSTFilterListValues(TColumnEh* column, TStrings* items);
  void FilterEditDropDown(TObject* sender);
  void FilterEditGetItemsList(TObject* sender);
  void FilterEditClosingUp(TObject* sender, bool& accept);
  void FilterEditCloseUp(TObject* sender, bool accept);
  // Ctrl+Space in the open list: toggles the value line under the cursor; false when the list is closed
  // or the line is none.
  bool FilterEditToggleListLine();
  // A column's condition changed: its cell and the titles repaint.
  void FilterConditionChanged(TColumnEh* column);
  // The filter row appeared, moved or changed its height.
  void STFilterLayoutChanged();
  // The height of a text line in font.
  Integer TextLineHeight(TFont* font) const;

 protected:
  // A key waits for the grid: a filter pass while typing gives way to it.
  virtual bool SearchFilterKeyWaiting();
  // The scroll-bar panels and then the search panel at the top are placed.
  void UpdateScrollBarPanels() override;
  // The search filter lets go of a dataset that closes or is no longer the grid's.
  void ReleaseSearchFilter(bool active);
  friend class TGridDataLinkEh;
  friend class TDBGridColumnsEh;
  friend class TColumnEh;
  friend class TDBGridLineParamsEh;
  virtual void UpdateRowCount();
  virtual void SynchronizeCurrentCell();
  void UpdateScrollBars() override;
  void CreateWnd() override;
  void Paint() override;
  void DrawCell(Integer col, Integer row, TGridDrawState state, TRect rect) override;
  void FitColWidths();
  void DistributeAutoFitRest(Integer sum, Integer target);
  void CalcRowHeights();
  void KeepRowOnScreen();
  TGridScrollBarEh* CreateScrollBar(TScrollBarKind kind) override;
  // A row the user sized gives every data row its height, unless rows fit their records.
  void ChangeRowHeight(Integer index, Integer height) override;
  void RowHeightsChanged() override;
  // Selecting beyond the data rows brings the record above or below the visible ones.
  void ShiftAnchorCell(Integer flags) override;

 private:
  void ApplyBaseOptions();

  TDBGridEhStyle* style_ = nullptr;
  TDBGridEhCenter* center_ = nullptr;
  std::unique_ptr<TDBGridTitleParamsEh> titleParams_;
  std::unique_ptr<TDBGridIndicatorParamsEh> indicatorParams_;
  std::unique_ptr<TDBGridFooterParamsEh> footerParams_;
  std::unique_ptr<TBookmarkListEh> bookmarks_;
  std::unique_ptr<TDBGridEhSelection> selection_;
  std::unique_ptr<TDBGridEhSumList> sumList_;
  std::unique_ptr<TColumnsEhList> sortMarkedColumns_;
  std::unique_ptr<TGridEmptyDataInfoEh> emptyDataInfo_;
  std::vector<TGridHighlightTextParamsEh*> highlightTextParamsList_;
  std::unique_ptr<TDBGridSearchPanelEh> searchPanel_;
  TWinControl* searchPanelControl_ = nullptr;
  bool searchEditorMode_ = false;
  String searchFilter_;
  bool searchFilterSelectedColumns_ = false;
  bool searchFilterInProgress_ = false;
  UInt64 searchFilterStartTime_ = 0;
  bool searchFilterWaitShown_ = false;
  bool searchFilterAborted_ = false;
  TTimer* searchFilterRetry_ = nullptr;
  TMemTableFilterItemEh* searchFilterObj_ = nullptr;
  TDataSet* searchFilterDataSet_ = nullptr;
  std::unique_ptr<TDBGridEhIndicatorTitle> indicatorTitle_;
  std::unique_ptr<TDBGridEhPopupMenuParams> popupMenuParams_;
  friend class TDBGridEhPopupMenuParams;

  TDBGridOptions options_;
  TDBGridEhOptions optionsEh_;
  TDBGridEhIndicatorOptions indicatorOptions_;
  TDBGridEhAllowedSelections allowedSelections_;
  TGridEditActionsEh editActions_;
  TEditButtonsShowOptionsEh editButtonsShowOptions_;
  // The grid row whose cell is laid out now; -1 outside, when the current row is meant.
  Integer placeBoxRow_ = -1;
  TDBGridEhState state_ = dgsNormal;
  bool autoFitColWidths_ = false;
  Integer minAutoFitWidth_ = 0;
  Integer frozenCols_ = 0;
  Integer contraColCount_ = 0;
  Integer footerRowCount_ = 0;
  Integer newRowHeight_ = 0;
  Integer rowLines_ = 0;
  bool rowSizingAllowed_ = false;
  bool sortLocal_ = false;
  TColor evenRowColor_ = clWindow;
  TColor oddRowColor_ = clWindow;
  bool evenRowColorStored_ = false;
  bool oddRowColorStored_ = false;
  bool tryUseMemTableInt_ = true;
  bool updateFields_ = true;

  Integer indicatorOffset_ = 1;
  Integer stdDefaultRowHeight_ = 18;
  Integer stdDefaultTextHeight_ = 13;
  Integer titleRowHeight_ = 18;
  Integer recNoTextWidth_ = 0;
  bool colWidthsChanged_ = false;
  Integer oldActiveRecord_ = -1;
  // The records to go back to, one per open instant reading: readings nest.
  std::vector<Integer> instantReadReturns_;
  bool lockAutoShowCurCell_ = false;
  // A row was sized by the user.
  bool defaultRowChanged_ = false;
  // The loading status: the picture shown, the frame of its fade, the nesting count.
  std::unique_ptr<TBitmap> loadingModeBitmap_;
  TBitmap* loadingFrame_ = nullptr;
  Integer loadingModeCallCount_ = 0;
  bool showingLoadingMode_ = false;
  String loadingModeText_;
  bool loadingShowText_ = true;
  void AnimateLoadingStatus(TBitmap* from, TBitmap* to, Integer duration);
  std::unique_ptr<TBitmap> GridPicture();
  bool fetchingRecords_ = false;

  // Leaves filter editing without storing the typed text.
  void DiscardFilterEdit() noexcept;
  std::unique_ptr<TSTDBGridEhFilter> stFilter_;
  // Owned by the grid as its component.
  TInplaceFilterEditEh* filterEdit_ = nullptr;
  bool filterEditMode_ = false;
  Integer filterCol_ = -1;
  // Set while the filter editor has the grid's wheel: an unused wheel it hands back is the grid's.
  bool wheelInFilterEdit_ = false;

  IMemTableEh* intMemTable_ = nullptr;
  TBookmark lockedBookmark_;
  Variant lookedKeyValue_;
  Integer lookedOffset_ = 0;
  // The dataset's identity at the last activation: a reopening drops the selected rows.
  TDataSet* lastOpenDataSet_ = nullptr;

  // Painting state.
  std::unique_ptr<TFont> titleFont_;  // the title parameter object's own font copy
  TDBGridDrawTitleCellParamsEh titleCellDrawState_;
  // The column whose title marker DrawSortMarker is drawing, for the style's colours.
  TColumnEh* sortMarkerColumn_ = nullptr;
  std::vector<TDBGridMultiTitleNodeEh> headTree_;
  std::vector<Integer> leafOfColumn_;
  // Per visible row of one paint: the row repeats the value of the row above, per column.
  std::vector<std::vector<bool>> checkedDuplicates_;
  // Per column of one paint: asked yet, its cells' handlers absent, the column's part of their parameters.
  struct TPaintedColumnEh {
    bool Known = false;
    bool Plain = false;
    TAxisBarCellConstantsEh Constants;
  };
  std::vector<TPaintedColumnEh> paintedColumns_;
  Integer selRow_ = -1;
  // The data row being painted (entered by instant reading), -1 between cells.
  Integer paintedDataRow_ = -1;
  bool suppressHighlight_ = false;
  std::vector<Integer> footerRowHeights_;
  std::unique_ptr<TAxisColCellParamsEh> dupParams_;  // the neighbour rows of the duplicate check
  TGridCoord pressedTitleCell_{-1, -1};

  // Input state.
  bool antiSelection_ = false;
  bool selecting_ = false;
  TBookmark selectionAnchor_;
  bool selectionAnchorSelected_ = false;
  String completeKeyPress_;
  bool inColExit_ = false;
  bool sortMarking_ = false;
  bool useIndicatorMenu_ = false;
  TPopupMenu* groupFooterPopupMenu_ = nullptr;  // owned by the grid
  bool buildMenuOnPopup_ = false;
  Integer hotTrackEditButton_ = -1;
  TPoint pressPos_;
  TGridCoord pressedCell_{-1, -1};
  Integer pressedCol_ = -1;
  Integer pressedDataCol_ = -1;
  bool tracking_ = false;
  bool dataTracking_ = false;
  bool indicatorPressed_ = false;
  bool titleMoveStarted_ = false;
  bool titleButtonPressed_ = false;
  bool pointMoved_ = false;
  bool leftPressed_ = false;
  TPoint lastMovePos_;
  // The modifiers of the key or release being handled.
  TShiftState keyShift_;
  TShiftState mouseShift_;
  // The last mouse position over the grid: the point the hint pause is asked for.
  TPoint hintTestPos_;
  bool pressed_ = false;
  bool inDblClickMessage_ = false;
  bool dblClickDeferred_ = false;
  bool traceSizing_ = false;
  bool sizeChangedInUpdateLock_ = false;
  // A left press of a grid that drags automatically; the grid starts the drag itself.
  bool autoDrag_ = false;
  // A selected cell was pressed under automatic dragging: a move drags, a release acts on the selection.
  bool selectedCellPressed_ = false;

  // Model state.
  bool wholeGridChanged_ = false;
  bool internalUpdatingDatasetPos_ = false;
  bool updatingDataRowHeightsNeeded_ = false;
  // A design-time recalculation of the sums is running: the changes it causes are not re-handled.
  bool sumListRecalcing_ = false;
  // The table the grid is registered with as an event receiver.
  TDataSet* eventTable_ = nullptr;
  void SetEventTable(TDataSet* table);
  friend class TDBGridEhStyle;
  friend class TGridRowPanelEh;

 public:
  // ---- Grouping ----
  // Made on first use; lives as long as the grid.
  TDBGridEhDataGroupsEh* GetDataGrouping();
  bool HasDataGrouping() const { return dataGrouping_ != nullptr; }
  bool IsGroupingWorksWithLevel();
  TGroupDataTreeNodeEh* GetCurGroupDataNode() const { return curGroupDataNode_; }
  void SetCurGroupNode(TGroupDataTreeNodeEh* node, bool showCell);
  void SetCurGroupNodeVisibleAncestor(TGroupDataTreeNodeEh* node, bool showCell);
  // A press on a group row: its expand button opens or closes the group (with Ctrl every group of its
  // level), elsewhere the row becomes current. On its indicator: selects or unselects its records.
  virtual void GroupRowMouseDown(TMouseButton button, TShiftState shift, TGroupDataTreeNodeEh* node,
                                 Integer x, Integer y);
  virtual void GroupIndicatorMouseDown(TGroupDataTreeNodeEh* node, TGridCoord cell);
  void SetCurGroupNodeByRecordViewNo(Integer recordViewNo, bool expand);
  void UpdateDataSetPosFromGroupNode();
  virtual void UpdateGroupNodeFromDataSetPos();
  Integer GroupDataMoveBy(Integer distance, bool allowAppend);
  // Keys on a group row and on a footer row; true when the key was theirs.
  bool GroupRowKeyDown(Word& key, TShiftState shift);
  // Up from the first record, or Ctrl+Up anywhere, enters the filter row under the titles: the current
  // column's cell, or with row selection the first editable cell in view. True when it took the key.
  bool KeyEnterFilterRow(Word& key, TShiftState shift);
  bool GroupDataNavigateKeyDown(Word& key, TShiftState shift);
  // Tab on a group row: the row after (before) it, at the first (last) tab column unless a group row.
  void GroupRowTab(bool forward);
  void DataInsert();
  void DataAppend();
  virtual void GroupTreeChanged();
  // The group tree's rows measured again (fonts, line settings) and given to the grid's rows.
  void UpdateGroupRowHeights();
  // Rows of the group tree's visible list; -1 while grouping does not work.
  Integer GroupingRowCount();
  // A table event while grouping works; true when the tree took it.
  bool GroupingMTEvent(Integer rowNum, TMTViewEventTypeEh event, Integer oldRowNum);
  bool GetInternalUpdatingDatasetPos() const { return internalUpdatingDatasetPos_; }
  void SetInternalUpdatingDatasetPos(bool value) { internalUpdatingDatasetPos_ = value; }
  // A column goes: no group level keeps it.
  void GroupingColumnDeleting(TColumnEh* column);
  // Columns came, went or moved: the group footers keep one item per column, in the columns' order.
  void GroupingColumnsChanged();
  // The grid was read from a form: the levels find their columns by name, the footers bind theirs;
  // until then no sync drops the footer items read.
  void GroupingColumnsLoading();
  void GroupingColumnsLoaded();

  // ---- Group rows, group footers and the grouping panel (DBGridEhGroupingPaint/Panel) ----
  // One indent step of group levels, in pixels.
  static constexpr Integer GroupIndentWidth = 18;
  // The room the first visible column gives the group indents while grouping works.
  Integer GetExtraFirstColumnWidth();
  // The node a data row shows while grouping works, else nil.
  TGroupDataTreeNodeEh* GroupNodeOfDataRow(Integer dataRow);
  void DrawIndentedCellBottom(Integer col, Integer row, TRect& rect);
  // Whether the cell's bottom line is the group indentation's to draw, not the cell borders'.
  bool GroupIndentDrawsCellBottom(Integer col, Integer row);
  // A group row (not a record or a footer row).
  static bool GroupNodeIsGroupRow(TGroupDataTreeNodeEh* node);
  // The grid height of a node's row.
  Integer GroupRowHeight(TGroupDataTreeNodeEh* node);
  virtual void DrawDataGroupIndent(TGroupDataTreeNodeEh* node, TRect& rect, Integer dataRow);
  virtual void DrawGroupDataCell(TGroupDataTreeNodeEh* node, Integer col, Integer row, const TRect& rect,
                                 TGridDrawState state, Integer dataRow);
  virtual void DrawGroupFooterIndent(TGroupDataTreeNodeEh* node, TRect& rect, Integer dataRow);
  virtual void DrawGroupFooterDataCell(TGroupDataTreeNodeEh* node, TColumnEh* column, const TRect& rect,
                                       TGridDrawState state, Integer dataRow, bool inGroupRow);
  virtual bool HighlightGroupDataCellColor(Integer dataCol, Integer dataRow, const String& value,
                                           TGridDrawState state, TColor& color, TFont* font);
  void ApplyGroupRowHeights();
  // The height of a group or footer row; 0 without a window.
  virtual Integer CalcGroupDataRowHeight(TGroupDataTreeNodeEh* node);
  // The line under group rows: its colour (the bright line colour while unset) and whether it shows.
  TColor GroupBottomLineColor();
  bool GroupBottomLineShown();
  // The vertical lines at the right of the indent strips.
  bool GroupIndentLinesShown();
  // Levels came, went or moved: the indents, the panel and the rows are laid out again.
  void GroupingLayoutChanged();
  // Group rows painted in this paint: a group row is painted once though each of its cells is asked.
  const std::vector<TGroupDataTreeNodeEh*>& GetDrawnGroupList() const { return drawnGroupList_; }
  TDelegate<void(TCustomDBGridEh* Sender, TGroupDataTreeNodeEh* GroupDataTreeNode, TGroupRowParamsEh* Params)>
      OnDataGroupGetRowParams;
  TDelegate<void(TCustomDBGridEh* Sender, TGroupDataTreeNodeEh* GroupDataTreeNode,
                 TGridDataGroupFooterColumnItemEh* FooterColumnItem, TGroupFooterParamsEh* Params)>
      OnDataGroupGetFooterParams;
  // The grid's word on group footer values, asked after the column's; nothing is asked while loading.
  bool DoGroupFooterCellGetValue(TColumnEh* column, TGridDataGroupFooterEh* groupFooter,
                                 TGridDataGroupFooterColumnItemEh* footerColumnItem, Variant& value,
                                 TGroupDataTreeNodeEh* node);
  bool DoGroupFooterCellFinalizeValue(TColumnEh* column, TGridDataGroupFooterEh* groupFooter,
                                      TGridDataGroupFooterColumnItemEh* footerColumnItem, Variant& value);
  bool DoGroupFooterCellGetDisplayText(TColumnEh* column, TGridDataGroupFooterEh* groupFooter,
                                       TGridDataGroupFooterColumnItemEh* footerColumnItem, Variant& value,
                                       String& displayValue);
  decltype(TColumnEh::OnDataGroupFooterAggregateValue) OnDataGroupFooterAggregateValue;
  decltype(TColumnEh::OnDataGroupFooterFinalizeValue) OnDataGroupFooterFinalizeValue;
  decltype(TColumnEh::OnDataGroupFooterToDisplayText) OnDataGroupFooterToDisplayText;
  TDelegate<void(TCustomDBGridEh* Sender, TGroupDataTreeNodeEh* Node, String& GroupRowText)>
      OnDataGroupGetRowText;
  // Raised with the grouping as Sender when its active levels change.
  TDelegate<void(TObject* Sender)> OnActiveGroupingStructChanged;

  // The grouping panel above the titles: one box per active level, a staircase left to right.
  void CalcGroupPanelLayout();
  // The panel's height (0 while it is hidden): the grid's top indent.
  Integer GroupPanelHeight();
  // The box of active level index in client coordinates; empty when there is none.
  TRect GroupPanelBoxRect(Integer activeIndex) const;
  // The active level whose box holds the client point, or -1.
  Integer GroupPanelBoxAt(TPoint point) const;
  // Where a drop at x inserts, as an active-level position, with the marker's place and height.
  void GetGroupPanelDropPos(Integer x, Integer y, Integer& index, Integer& height, TPoint& markerPos);
  virtual void DrawGroupPanelTitle(const TRect& rect, TGridDataGroupLevelEh* level, Integer activeIndex);
  virtual void GroupPanelMouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y);
  virtual void StartGroupPanelDrag(TShiftState shift, Integer x, Integer y);
  void GroupPanelDragMove(TShiftState shift, Integer x, Integer y);
  void GroupPanelDragEnd(Integer x, bool drop, Integer y);
  void GroupPanelItemClick();
  // The dragged box (-1: a column title), the column a title drag brings.
  Integer GetGroupDataMovingIndex() const { return groupDataMovingIndex_; }
  // Whether a point lies in the panel strip.
  bool InGroupPanel(TPoint point);
  // The filter button at the end of a box while the filter row lies in the titles; else empty.
  TRect GroupPanelFilterButtonRect(Integer activeIndex);
  // The box drawn hot, -1 for none, and its hot filter button (0, else -1); the mouse leaving the grid
  // clears them.
  void SetGroupPanelHotBox(Integer activeIndex, Integer button = -1);

  // ---- Tree area of a tree-shaped in-memory table (DBGridEhTreeArea) ----
  // The tree area's width for the record read now: 18 pixels per level.
  virtual Integer GetCellTreeElmentsAreaWidth();
  // Paints the tree area at the left of the first column's cell and moves the cell's left past it.
  void DrawCellTreeArea(TCanvas* canvas, TRect& rect);
  // A press on the tree area: the node's box opens or closes it; true when the area took the press.
  virtual bool CellTreeElementMouseDown(Integer x, Integer y, bool checkOnly);
  TGridTreeViewParamsEh* GetTreeViewParams() const;
  void SetTreeViewParams(TGridTreeViewParamsEh* value) { GetTreeViewParams()->Assign(value); }
  bool GetTreeViewShowLines() const { return GetTreeViewParams()->GetShowTreeLines(); }
  void SetTreeViewShowLines(bool value) { GetTreeViewParams()->SetShowTreeLines(value); }

  // ---- Row detail panel (DBGridEhRowDetail) ----
  TRowDetailPanelEh* GetRowDetailPanel() const;
  void SetRowDetailPanel(TRowDetailPanelEh* value) { GetRowDetailPanel()->Assign(value); }
  // The container the panel's controls sit on; grids that forms place own one.
  virtual TRowDetailPanelControlEh* GetRowDetailPanelControl() const { return nullptr; }
  // Places, sizes and colours the container, shows or hides it, and sets the current row's height.
  void UpdateRowDetailPanel();
  // Paints the plus or minus of one data row at the cell's left; the width used, 0 while inactive.
  virtual Integer DrawRowDetailPanelSign(TColumnEh* column, Integer dataRow, const TRect& rect,
                                         TGridDrawState state);
  virtual bool IsRowDetailPanelSignAt(Integer xInCell, const TRect& cellRect, TColumnEh* column);
  virtual bool RowDetailPanelSignMouseTest(TMouseButton button, TShiftState shift, Integer x, Integer y);
  // Focuses the panel's ActiveControl or its first control that takes the focus.
  void FocusRowDetailPanel();
  // The sign's width at the left of the first column: 18 while the panel is active.
  Integer DetailSignWidth() const { return rowDetailPanel_ && rowDetailPanel_->GetActive() ? 18 : 0; }
  // Whether the current record has a panel: Active, then OnCheckRowHaveDetailPanel.
  bool CurrentRowHasDetailPanel();
  // Closes the panel when the record it was opened on is no longer the current one.
  void CheckRowDetailPanelRecord();
  // The part of the open panel's row below its data height is the panel's; cuts rect to the data.
  void CutRowDetailStrip(Integer col, Integer row, TRect& rect);
  TDelegate<void(TCustomDBGridEh* Sender, bool& CanShow)> OnRowDetailPanelShow;
  TDelegate<void(TCustomDBGridEh* Sender, bool& CanHide)> OnRowDetailPanelHide;
  TDelegate<void(TCustomDBGridEh* Sender, bool& RowHaveDetailPanel)> OnCheckRowHaveDetailPanel;

  // ---- Row moving in the indicator (DBGridEhRowMoving) ----
  bool StartRowMoving(Integer x, Integer y, bool checkOnly);
  virtual bool CanStartRowMoving(Integer& sour, Integer& dest, TPoint point);
  void TrackRowMoving(Integer y, TPoint point);
  void EndRowMoving(Integer x, Integer y, bool apply);
  bool MoveDataRows(Integer dataRow, Integer treeLevel, bool checkOnly);
  virtual bool DoMoveDataRows(TBMListEh* bookmarkList, Integer dataRow, bool checkOnly, Integer treeLevel);
  virtual bool DefaultMoveDataRows(TBMListEh* bookmarkList, Integer toRecNo, Integer treeLevel,
                                   bool checkOnly);
  // Over a tree: the drop line's left x for grid row `row` and the mouse at `point`, and the tree level
  // the records would take there; 0 and -1 without a tree.
  virtual Integer CalcRowMoveTarget(Integer row, TPoint point, Integer& level);
  Integer GetMoveRowSour() const { return moveRowSour_; }
  Integer GetMoveRowDest() const { return moveRowDest_; }
  Integer GetMoveRowDestLevel() const { return moveRowDestLevel_; }
  // The drop line's left x while a row is dragged.
  Integer GetMoveRowLeftBounds() const { return moveRowLeftBounds_; }
  // The drop line's client y while a row is dragged.
  Integer GetRowMoveLineY() const { return rowMoveLineY_; }
  // Ends any press: a row move without applying, the timer, pressed titles.
  void StopTracking();

  // ---- Row panel (DBGridEhRowPanel) ----
  TGridRowPanelEh* GetRowPanel() const { return rowPanel_.get(); }
  // Copies the settings; no object while the form is loaded switches the panel on.
  void SetRowPanel(TGridRowPanelEh* value);
  bool IsRowPanelActive() const { return rowPanel_->GetActive(); }
  // One line of the panel: the title font's text height and its margins.
  virtual Integer InRowPanelLineHeight();
  Integer GetGridMasterCellWidth() const { return gridMasterCellWidth_; }
  Integer GetGridMasterCellHeight() const { return gridMasterCellHeight_; }
  // The column (collection index) that has the focus inside the panel.
  Integer GetInRowPanelCol() const { return inRowPanelCol_; }
  void SetInRowPanelCol(Integer value);
  // The column whose title (or data) cell holds a point of the panel's cell, nil for none.
  TColumnEh* GetColumnInRowPanelAtPos(TPoint inCellPos, bool isTitleTypeCell);
  // The panel column under the mouse in the hot panel cell, or nil.
  TColumnEh* GetHotTrackPanelColumn();
  void UpdateRowPanelHotTrack(TGridCoord old, TGridCoord hot, Integer x, Integer y);
  // The column whose placement holds the point, with that rectangle; nil and an empty one for none.
  TColumnEh* GetCellRectInRowPanelAtPos(TPoint inCellPos, TRect& cellRect, bool includeLines);
  // Reorders the columns by their places: left to right, then top to bottom.
  void SortColumnsByRowPlacement();
  // Scrolls so that the column's data cell is in view.
  void ScrollRowPanelColumnInView(Integer columnIndex);
  Integer GetOriginCol() const { return GetCol(); }
  void SetOriginCol(Integer value) { SetCol(value); }
  // The grid column painted as the current one: in the panel, the focused panel column's.
  Integer GetPaintCurrentCol();
  // A sizing spot in the panel's title: a cell's right edge sizes that column's width, its bottom edge
  // (lineHeight) the column's number of lines; the grid position of the edge, the pointer's offset.
  TColumnEh* RowPanelSizingSpotAt(Integer x, Integer y, Integer& edge, Integer& offset, bool& lineHeight);
  // While a panel column is moved by its title: the column it will follow (-1: it starts the line)
  // and the line it will stand on.
  bool IsRowPanelColMoving() const { return rowPanelMovingColumn_ != nullptr; }
  Integer GetToMoveColumnIndex() const { return toMoveColumnIndex_; }
  Integer GetToMoveInRowLinePos() const { return toMoveInRowLinePos_; }
  void ShowEditor() override;
  void HideEditor() override;
  void UpdateEdit() override;
  void UpdateText() override;
  TRect GetEditorRect(Integer col, Integer row) override;
  // While above zero the editor is not moved or reloaded.
  void LockEditor() { ++lockEditorCount_; }
  TColumnEh* EditedColumnAt(Integer col);
  // The column under a client point of a cell: in the row panel the panel column there.
  TColumnEh* MouseColumnAt(TGridCoord cell, Integer x, Integer y);
  // The panel's title edges give the sizing cursor.
  TGridStateEh SizingStateAtPos(Integer x, Integer y) override;
  void CalcSizingState(Integer x, Integer y, Integer& sizingOfs, Integer& sizingPos, Integer& sizingIndex,
                       TGridStateEh& state) override;
  void GetSizingLineBounds(Integer& start, Integer& stop) override;
  // The panel is one wide column: it scrolls by pixels, not by whole columns.
  bool IsSmoothHorzScroll() override;
  void UnlockEditor() { --lockEditorCount_; }

 private:
  struct TDataGroupsDeleterEh {
    void operator()(TDBGridEhDataGroupsEh* groups) const;
  };
  std::unique_ptr<TDBGridEhDataGroupsEh, TDataGroupsDeleterEh> dataGrouping_;
  TGroupDataTreeNodeEh* curGroupDataNode_ = nullptr;
  bool curGroupDataListBof_ = false;
  bool curGroupDataListEof_ = false;
  Integer lockRowPosFromDatasetPos_ = 0;
  bool dataAdding_ = false;
  std::vector<TGroupDataTreeNodeEh*> drawnGroupList_;
  // The index of the panel column under the mouse in the hot panel cell, -1 for none.
  Integer hotTrackPanelColumn_ = -1;
  std::unique_ptr<TGroupRowParamsEh> groupRowParams_;
  std::unique_ptr<TGroupFooterParamsEh> groupFooterParams_;
  // Boxes of the active levels in panel coordinates.
  std::vector<TRect> groupPanelRects_;
  Integer groupDataMovingIndex_ = -1;
  Integer pressedDataGroupLevelIdx_ = -1;
  bool groupPanelBoxPressed_ = false;
  // The column a title drag carries into the panel.
  TColumnEh* groupPanelDragColumn_ = nullptr;
  void UpdateGroupPanelTopIndent();
  void GroupPanelDropColumn(TColumnEh* column, Integer position);
  void MoveGroupLevelTo(Integer activeIndex, Integer position);
  // The panel's part of the mouse handling; true when the event was the panel's.
  bool GroupPanelMouseMove(TShiftState shift, Integer x, Integer y);
  bool GroupPanelMouseUp(Integer x, Integer y);
  void PaintGroupingRow(TGroupDataTreeNodeEh* node, Integer col, Integer row, TGridDrawState state,
                        TRect& rect, Integer dataRow, Integer dataCol, Integer& readRow, bool& done);
  // Row moving.
  Integer moveRowSour_ = -1, moveRowDest_ = -1;
  Integer moveRowSourLevel_ = -1, moveRowDestLevel_ = -1;
  Integer moveRowLeftBounds_ = 0;
  TBookmark moveBookmarkSour_;
  Integer rowMoveLineY_ = -1;
  void ShowRowMoveLine();
  void HideRowMoveLine();
  mutable std::unique_ptr<TGridTreeViewParamsEh> treeViewParams_;
  TTreeElementEh TreeNodeElement(Integer level, bool& fillOnly);
  // Row detail panel: the options, the data row whose height holds the panel, the record it is on.
  mutable std::unique_ptr<TRowDetailPanelEh> rowDetailPanel_;
  Integer rowDetailRow_ = -1;
  TBookmark rowDetailBookmark_;
  friend class TRowDetailPanelEh;

  // Row panel.
  std::unique_ptr<TGridRowPanelEh> rowPanel_ = std::make_unique<TGridRowPanelEh>(this);
  Integer gridMasterCellWidth_ = 0;
  Integer gridMasterCellHeight_ = 0;
  Integer inRowPanelCol_ = 0;
  Integer inplaceColInRowPanel_ = -1;
  Integer inplaceRowInRowPanel_ = -1;
  Integer lockEditorCount_ = 0;
  // A panel column's width or line count being sized by the mouse in the title.
  TColumnEh* rowPanelSizingColumn_ = nullptr;
  Integer rowPanelSizingOfs_ = 0;
  Integer rowPanelSizingStart_ = 0;
  Integer rowPanelSizingWidth_ = 0;
  bool rowPanelSizingLineHeight_ = false;
  bool rowPanelSizingShift_ = false;
  bool rowPanelSizingTrace_ = false;
  void RowPanelFitWidthToNextColumn(TColumnEh* column);
  void ApplyRowPanelSizing(Integer x, Integer y, bool alone);
  void PaintRowPanelCell(Integer col, Integer row, TCellAreaTypeEh area, TGridDrawState state,
                         const TRect& rect, Integer areaRow);
  void PaintRowPanelLines(const TRect& rect, const TRect& cell, TColor color);
  TColumnEh* RowPanelColumnAt(TPoint inCellPos, bool dataForm, bool includeLines, TRect& rect);
  // The panel's part of the mouse; true when the event was the panel's.
  bool RowPanelMouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y);
  bool RowPanelMouseMove(Integer x, Integer y);
  bool RowPanelMouseUp(Integer x, Integer y, TShiftState shift);
  // The panel's layout pass: line sizes, row heights, the one wide grid column.
  void LayoutRowPanel();
  // Column moving in the panel by a dragged title: the moved column, the column it goes after (-1: it
  // starts its line), its new line, the grab point inside the dragged cell, the drag box (client).
  TColumnEh* rowPanelMovingColumn_ = nullptr;
  Integer toMoveColumnIndex_ = -1;
  Integer toMoveInRowLinePos_ = 0;
  TPoint topLeftCellOffset_;
  TRect dragCellRect_;
  Integer rowPanelMoveDirection_ = 0;
  TRect rowPanelMoveMarker_;
  void StartRowPanelColMoving(TColumnEh* column, const TRect& cellRect, Integer x, Integer y);
  void RowPanelColMovingMove(Integer x, Integer y, bool fromTimer);
  void EndRowPanelColMoving(bool apply);
  void DrawRowPanelMoveMarker();
  // The grid timer's tick while a panel column is moved; false when none is.
  bool RowPanelColMovingTick();
  void RowPanelMoveTargetAt(Integer x, Integer y, Integer& index, Integer& line);
  bool RowPanelMoveKeepsPlace();
  TRect RowPanelMoveMarkerRect(bool& frame);

  // Text search state.
  bool inplaceSearching_ = false;
  String inplaceSearchText_;
  Integer inplaceSearchTimeOut_ = -1;
  // The character of a key the search took at its press (Enter, Esc, Backspace) does nothing more.
  bool inplaceSearchKeyTaken_ = false;
  // Owned by the grid as its component; made on the first search.
  TTimer* inplaceSearchTimer_ = nullptr;
  void InplaceSearchTimerTimer(TObject* sender);
  bool InplaceSearchTakeKey(Word key, TShiftState shift);
  void RestartInplaceSearchTimer();

  // Layout storage: the one writer and reader behind the registry and INI overloads.
  template <class TStore>
  void WriteColumnsLayout(TStore* store, const String& section, bool deleteSection);
  template <class TStore>
  void WriteGridLayout(TStore* store, const String& section, bool deleteSection);
  template <class TStore>
  void ReadColumnsLayout(TStore* store, const String& section, TColumnEhRestoreParams params);
  template <class TStore>
  void ReadGridLayout(TStore* store, const String& section, TDBGridEhRestoreParams params);
};

// The grid's key settings, one set for every grid: Ctrl+F for the in-place search and the find
// dialog, Ctrl+Enter and Ctrl+Shift+Enter for the next and previous match, Ctrl+' for the value of
// the record above, Ctrl+T for the title filter's list; a search started by typing ends 1500 ms after
// the last key.
extern TShortCut DBGridInplaceSearchKey;
extern TShortCut DBGridInplaceSearchNextKey;
extern TShortCut DBGridInplaceSearchPriorKey;
extern TShortCut DBGridSetFromPrevRecordKey;
extern TShortCut DBGridFindDialogKey;
extern TShortCut DBGridSTFilterDropDownKey;
// The popup menu all data grids build their menus in when they build them on popup; the screen owns it.
TPopupMenuEh* DBGridEhGlobalPopupMenu();
// Copies a plain menu item's settings and handlers, not its sub-items, into another item.
void CopyPopupMenuItemFields(TMenuItem* item, TMenuItem* source);
extern Integer DBGridInplaceSearchTimeOut;
// The mark of the text the in-place search found: yellow behind black.
extern TColor DBGridInplaceSearchColor;
extern TColor DBGridInplaceSearchTextColor;
// The replaceable comparisons that ignore letter case (the search panel's and the highlight finder's);
// the defaults pass both texts through PrepareTextHookEh first when it is set.
extern std::function<Integer(const String& s1, const String& s2)> CompareTextHookEh;
extern std::function<Integer(const String& subText, const String& text, Integer startPos, bool wholeWords)>
    FindSubstringHookEh;
extern std::function<Integer(const String& subText, const String& text, Integer offset)> PosHookEh;
extern std::function<String(const String& text)> PrepareTextHookEh;
// Points the library's case-insensitive substring finder at FindSubstringHookEh; the unit's start-up.
void InstallTextSearchHooksEh();

// The data grid as forms place it.
// The panel under a row of a data grid that shows the row's details; every grid of a form resource
// owns one as RowDetailData. Its bottom strip, with VertSizing, is a bar that sizes the panel.
class TRowDetailPanelControlEh : public TCustomControl {
  KIV_CLASS(TRowDetailPanelControlEh, TCustomControl)
 public:
  explicit TRowDetailPanelControlEh(TComponent* owner);
  TFormBorderStyle GetBorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle value);
  bool GetVertSizing() const { return vertSizing_; }
  void SetVertSizing(bool value);
  Integer GetSizingBarHeight() const { return sizingBarHeight_; }
  void SetSizingBarHeight(Integer value);
  bool GetSizingBarBeveled() const { return sizingBarBeveled_; }
  void SetSizingBarBeveled(bool value);
  bool GetParentPopupMenu() const { return parentPopupMenu_; }
  void SetParentPopupMenu(bool value) { parentPopupMenu_ = value; }
  // The sizing bar's rectangle in client coordinates; empty without VertSizing.
  TRect SizingBarRect() const;
  bool IsOverSizingBar() const { return overSizingBar_; }

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  void MouseMove(TShiftState shift, Integer x, Integer y) override;
  void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  // A child control's Ctrl+Up gives the focus back to the grid.
  void WndProc(TMessage& message) override;

 private:
  TCustomDBGridEh* Grid() const;
  TFormBorderStyle borderStyle_ = bsSingle;
  bool vertSizing_ = false;
  Integer sizingBarHeight_ = 8;
  bool sizingBarBeveled_ = true;
  bool parentPopupMenu_ = true;
  bool sizing_ = false;
  bool overSizingBar_ = false;
  Integer yDelta_ = 0;
};

class TDBGridEh : public TCustomDBGridEh {
  KIV_CLASS(TDBGridEh, TCustomDBGridEh)
 public:
  static void Published(TPropBuilder<TDBGridEh>& p);
  explicit TDBGridEh(TComponent* owner);
  ~TDBGridEh() override;
  TRowDetailPanelControlEh* GetRowDetailData() const { return rowDetailData_; }
  TRowDetailPanelControlEh* GetRowDetailPanelControl() const override { return rowDetailData_; }
  // A form resource names RowDetailData under the grid: it is read into the grid's own panel.
  TComponent* GetChildOwner() override { return this; }
  void GetChildren(const TGetChildProc& proc, TComponent* root) override;

 private:
  static void PublishedAppearance(TPropBuilder<TDBGridEh>& p);
  TRowDetailPanelControlEh* rowDetailData_ = nullptr;
};

// The picture of a title dragged to move its column, and under it the marker of the place where the
// column will land; one pair serves the whole program.
class TDBGridMovePointEh : public TGridMoveLineEh {
  KIV_CLASS(TDBGridMovePointEh, TGridMoveLineEh)
 public:
  explicit TDBGridMovePointEh(TComponent* owner);
  TColor GetForePaintColor() const { return forePaintColor_; }
  void SetForePaintColor(TColor value) { forePaintColor_ = value; }
  // The dragged title's colour, kept for painters that want it; the marker itself does not use it.
  TColor GetBackPaintColor() const { return backPaintColor_; }
  void SetBackPaintColor(TColor value) { backPaintColor_ = value; }

 protected:
  // A downward triangle on a one-pixel stem; the white rest is see-through.
  void Paint() override;

 private:
  TColor forePaintColor_ = cl3DDkShadow;
  TColor backPaintColor_ = clBtnFace;
};

class TDBGridTitleDragWin : public TGridDragFormEh {
  KIV_CLASS(TDBGridTitleDragWin, TGridDragFormEh)
 public:
  explicit TDBGridTitleDragWin(TComponent* owner);
  static TDBGridTitleDragWin* GetTitleDragWin();
  using TGridDragFormEh::SetBounds;
  // Shows the title at screen position pos, the marker's stem at movePointPos (screen x); a negative
  // moveSize shows no marker.
  void StartShow(TColumnTitleEh* title, TPoint pos, Integer width, Integer height, Integer movePointPos,
                 Integer moveSize);
  void SetBounds(Integer x, Integer y, Integer width, Integer height, Integer movePointPos, Integer moveSize);
  void Hide();
  // Fades in while flying from sourceBounds to pos, for the grid style's start time; blocks until done.
  void StartShowAnimated(TColumnTitleEh* title, const TRect& sourceBounds, TPoint pos, Integer width,
                         Integer height, Integer movePointPos, Integer moveSize);
  // Fades out while flying to targetBounds, then hides with full opacity for the next use.
  void HideAnimated(const TRect& targetBounds);
  // The steps the animations went through, for tests: bounds and alpha of each.
  struct TAnimationStep {
    TRect Bounds;
    Byte Alpha;
  };
  std::vector<TAnimationStep>* animationTrace = nullptr;
  TColumnTitleEh* GetDrawObject() const { return drawObject_; }
  TDBGridMovePointEh* GetMovePoint() const { return movePoint_; }
  Integer GetMovePointPos() const { return movePointPos_; }
  // Every change of the window's showing places the marker and shows or hides it with the window.
  void WndProc(TMessage& message) override;

 protected:
  void Paint() override;
  // The count of the selected columns in a small box at the top-right corner; none, no box.
  void PaintSelectedColumnsCount(TCanvas* canvas);
  // On, x runs from right to left over the client area; off, the usual way.
  void SetMirrorMapping(TCanvas* canvas, bool on);

 private:
  void UpdateMovePoint();
  void AnimationStep(const TRect& bounds, Byte alpha);
  TColumnTitleEh* drawObject_ = nullptr;
  TDBGridMovePointEh* movePoint_ = nullptr;
  Integer movePointPos_ = 5;
  Integer movePointSize_ = 4;
};

// What a data cell's hint is made of; the grid's and the column's events may change any of it.
class TDBGridEhDataHintParams : public TDBAxisGridDataHintParamsEh {
  KIV_CLASS(TDBGridEhDataHintParams, TDBAxisGridDataHintParamsEh)
 public:
  TDBGridEhDataHintParams() = default;
};

// The data grid's cell editor: the axis grid's editor that marks an empty required value while the
// record is edited.
class TDBGridInplaceEdit : public TDBAxisGridInplaceEdit {
  KIV_CLASS(TDBGridInplaceEdit, TDBAxisGridInplaceEdit)
 public:
  explicit TDBGridInplaceEdit(TComponent* owner) : TDBAxisGridInplaceEdit(owner) {}
  TCustomDBGridEh* GetDBGrid() const { return dynamic_cast<TCustomDBGridEh*>(GetAxisGrid()); }
  // The column asks for it, the record is edited and its field is required and still null.
  bool RequiredStateMarkDue() const;
  // The text leaves the last client row to the mark.
  void CalcCoreControlRect(TRect& rect) override;

 protected:
  void Paint() override;
  virtual void DrawRequiredStateMark(TCanvas* canvas);
};
