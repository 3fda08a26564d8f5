// The process-wide style and default-handler objects every data grid shares, their start-up and
// clean-up, and the grid unit's small routines (storage paths, rectangles, the wait cursor).
#include <algorithm>
#include <cmath>
#include <memory>

#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StyleManager.h"
#include "platform/data/DataSource.h"
#include "platform/graphics/Gdi.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/ScopeGuard.h"

// Holds one style object and one center object, each built on first request and kept absent once
// freed until the unit starts again or another is set. Grids register with both; a changed style
// property travels through Changed to DrawStyleChanged of the registered grids, and each
// destructor sends its remaining grids away. Painting code asks the style for colours and cell
// backgrounds, where a DisplayColorCount of -1 allows blended colours. For several requests the
// center runs an assigned event or else its own default, and its menus reuse items owned by
// Screen.
Integer DisplayColorCount = -1;

// ======================= Process-wide objects =======================

namespace {
TDBGridEhStyle* globalStyle = nullptr;
TDBGridEhCenter* globalCenter = nullptr;
// Once freed, the process-wide objects stay gone until the unit starts again.
bool globalStyleGone = false;
bool globalCenterGone = false;
// Nesting depth of the wait-cursor calls. The saved cursor is meaningful only while this is above
// zero.
Integer waitCursorCount = 0;
TCursor waitCursorSaved = crDefault;

// The grids registered with a shared object, in registration order.
bool SharedGridsHave(const std::vector<TCustomDBGridEh*>& grids, TCustomDBGridEh* grid) {
  return std::find(grids.begin(), grids.end(), grid) != grids.end();
}

// A grid is listed at most once, so registering it again does not make Changed tell it twice.
void SharedGridsAdd(std::vector<TCustomDBGridEh*>& grids, TCustomDBGridEh* grid) {
  if (!SharedGridsHave(grids, grid)) grids.push_back(grid);
}

// Hands every grid, the last first, to release, whose setter takes it off the list. A grid that fails
// to re-read itself still leaves: the shared object is going either way.
template <class Release>
void SharedGridsRelease(std::vector<TCustomDBGridEh*>& grids, Release release) noexcept {
  // The end of the list is read again on every pass, because release shrinks the list through the
  // grid's setter; an iterator held across that call would become invalid.
  while (!grids.empty()) {
    TCustomDBGridEh* grid = grids.back();
    try {
      release(grid);
    } catch (...) {
    }
    // Takes the grid off by hand when release threw before it was unregistered. Without this the
    // loop would meet the same last grid forever.
    if (!grids.empty() && grids.back() == grid) grids.pop_back();
  }
}
}  // namespace

TDBGridEhStyle* GetGlobalGridStyle() {
  // A freed style is not rebuilt by a late request, so during shutdown the result can be null and
  // callers must be ready for it.
  if (!globalStyle && !globalStyleGone) globalStyle = new TDBGridEhStyle();
  return globalStyle;
}

TDBGridEhCenter* GetGlobalGridCenter() {
  if (!globalCenter && !globalCenterGone) globalCenter = new TDBGridEhCenter();
  return globalCenter;
}

void SetGlobalGridStyle(TDBGridEhStyle* style) {
  // The unit owns the style it is given and deletes it when another one replaces it. Setting the
  // current style again must do nothing, or the object would be deleted while still in use.
  if (style == globalStyle) return;
  // The pointer and the flag change before the delete, so code that runs from the old style's
  // destructor meets the new style, or null with creation blocked, and not the object being
  // destroyed.
  TDBGridEhStyle* old = globalStyle;
  globalStyle = style;
  globalStyleGone = style == nullptr;
  // The old style's grids return to the process-wide style as it frees itself.
  delete old;
}

void SetGlobalGridCenter(TDBGridEhCenter* center) {
  if (center == globalCenter) return;
  TDBGridEhCenter* old = globalCenter;
  globalCenter = center;
  globalCenterGone = center == nullptr;
  delete old;
}

void InitDBGridEhUnit() {
  // The flags are cleared before the getters run. Otherwise a second start after DoneDBGridEhUnit
  // would get null from both getters and leave the grids without shared objects.
  globalStyleGone = false;
  globalCenterGone = false;
  GetGlobalGridStyle();
  GetGlobalGridCenter();
  RegisterDBGridColumnInterceptorsEh();
  InstallTextSearchHooksEh();
  RegisterClasses({TDBGridEh::StaticClass(), TRowDetailPanelControlEh::StaticClass()});
}

namespace {
void FreeCenterMenus();
}  // namespace

// Setting null deletes an existing object and marks it as gone. The menus need their own call
// because their items belong to Screen, so the center's destructor does not take them along.
void DoneDBGridEhUnit() {
  SetGlobalGridStyle(nullptr);
  SetGlobalGridCenter(nullptr);
  FreeCenterMenus();
}

// ======================= Style =======================

TDBGridEhStyle::TDBGridEhStyle(TComponent* owner) : TComponent(owner) {
  // The handler captures this, so its key is kept for the destructor to remove it. A style change
  // is turned into the message of a system colour change, so that both are handled by the same
  // path in WndProc.
  styleChangedKey_ = TStyleManager::AddStyleChangedHandler([this] {
    TMessage message{};
    message.Msg = WM_SYSCOLORCHANGE;
    WndProc(message);
  });
  // Measures the display at once; until then DisplayColorCount holds only its static starting
  // value.
  RefreshColorDepth();
}

TDBGridEhStyle::~TDBGridEhStyle() {
  // Removed before anything else is torn down, since a later style change would otherwise call
  // into a destroyed object.
  TStyleManager::RemoveStyleChangedHandler(styleChangedKey_);
  // Matters when the process-wide style is deleted directly and not through SetGlobalGridStyle.
  // The pointer is dropped before the grids are released, or GetGlobalGridStyle would hand them
  // the very object that is being destroyed.
  if (globalStyle == this) {
    globalStyle = nullptr;
    globalStyleGone = true;
  }
  SharedGridsRelease(grids_, [](TCustomDBGridEh* grid) { grid->SetStyle(nullptr); });
}

void TDBGridEhStyle::AddChangeNotification(TCustomDBGridEh* grid) { SharedGridsAdd(grids_, grid); }

void TDBGridEhStyle::RemoveChangeNotification(TCustomDBGridEh* grid) { std::erase(grids_, grid); }

bool TDBGridEhStyle::GridInChangeNotification(TCustomDBGridEh* grid) const {
  return SharedGridsHave(grids_, grid);
}

void TDBGridEhStyle::Changed() {
  // A grid may leave the list while it is told.
  const std::vector<TCustomDBGridEh*> grids = grids_;
  // The loop runs over a copy, which can still hold a grid that unregistered meanwhile. The
  // membership test compares addresses only, so such a grid is skipped without being touched, even
  // if it no longer exists.
  for (TCustomDBGridEh* grid : grids)
    if (GridInChangeNotification(grid)) grid->DrawStyleChanged();
}

bool TDBGridEhStyle::IsCustomStyleActive() const { return CustomStyleActiveEh(); }

void TDBGridEhStyle::SetGradientEnabledInClassicTheme(bool value) {
  if (gradientEnabledInClassicTheme_ == value) return;
  gradientEnabledInClassicTheme_ = value;
  Changed();
}

bool TDBGridEhStyle::DefaultIsDrawFocusRect() const {
  TGridDrawStyleEh* drawStyle = GetGridDefaultDrawStyle();
  return drawStyle ? drawStyle->GetDrawFocusFrame() : true;
}

bool TDBGridEhStyle::GetIsDrawFocusRect() const {
  // Until a value has been stored the answer follows the current draw style, and so can change
  // when that style does.
  return isDrawFocusRectStored_ ? isDrawFocusRect_ : DefaultIsDrawFocusRect();
}

void TDBGridEhStyle::SetIsDrawFocusRect(bool value) {
  // The comparison is with the effective value, not the stored one. If the default is true,
  // setting true stores nothing and the property goes on following the default; setting false
  // stores it, and from then on a return to true is stored as well.
  if (value == GetIsDrawFocusRect()) return;
  isDrawFocusRect_ = value;
  isDrawFocusRectStored_ = true;
  Changed();
}

void TDBGridEhStyle::SetLuminateSelection(bool value) {
  if (luminateSelection_ == value) return;
  luminateSelection_ = value;
  Changed();
}

void TDBGridEhStyle::SetSelectionColor(TColor value) {
  if (selectionColor_ == value) return;
  selectionColor_ = value;
  Changed();
}

void TDBGridEhStyle::SetSelectionFontColor(TColor value) {
  if (selectionFontColor_ == value) return;
  selectionFontColor_ = value;
  Changed();
}

void TDBGridEhStyle::SetSortMarkerStyle(TSortMarkerStyleEh value) {
  if (sortMarkerStyle_ == value) return;
  sortMarkerStyle_ = value;
  Changed();
}

// Per channel: the mean of the two colours brought towards a light grey, then away from mid grey.
TColor TDBGridEhStyle::LightenColor(TColor color, TColor glassColor, bool ungray) const {
  return MixAndLightenColors(color, glassColor, ungray);
}

TColor TDBGridEhStyle::GetSelectionColor() const {
  return selectionColor_ == clDefault ? clHighlight : selectionColor_;
}

TColor TDBGridEhStyle::GetSelectionFontColor() const {
  return selectionFontColor_ == clDefault ? clHighlightText : selectionFontColor_;
}

TColor TDBGridEhStyle::GetSelectionInactiveColor() const {
  // Derived from the effective selection colour and not from the system one, so a selection colour
  // set by the program also shapes the colour used without focus.
  return selectionInactiveColor_ == clDefault ? GrayColorEh(GetSelectionColor()) : selectionInactiveColor_;
}

// Under a custom style a column keeps a trace of its own colour over the style's grid colours.
TColor TDBGridEhStyle::GetColumnColor(TColumnEh* column) const {
  const TColor color = column->GetColor();
  if (!IsCustomStyleActive()) return color;
  const TColor styleColor = StyleServices()->GetStyleColor(scGrid);
  TCustomDBGridEh* grid = column->GetDBGrid();
  // A column whose colour equals the grid's is treated as having no colour of its own and gets the
  // plain style colour. Only a differing colour is mixed in.
  if (grid && color == grid->GetColor()) return styleColor;
  return MixColorsEh(styleColor, color, 85);
}

TColor TDBGridEhStyle::GetColumnFontColor(TColumnEh* column, TGridDrawState state) const {
  const TColor color = column->GetFont()->GetColor();
  if (!IsCustomStyleActive()) return color;
  const TColor styleColor =
      StyleServices()->GetStyleFontColor(state.Contains(gdSelected) ? sfGridItemSelected : sfGridItemNormal);
  TCustomDBGridEh* grid = column->GetDBGrid();
  // The same test as for the cell colour, made against the grid's font. The selected state affects
  // only which style font colour is the starting point.
  if (grid && color == grid->GetFont()->GetColor()) return styleColor;
  return MixColorsEh(styleColor, color, 85);
}

TColor TDBGridEhStyle::GetSubtitleRowColor(TCustomDBGridEh* grid) {
  // The default is worked out first and passed to the event by reference, so a handler that leaves
  // it alone keeps the default.
  TColor color = DefaultGetSubtitleRowColor(grid);
  if (OnGetSubtitleRowColor) OnGetSubtitleRowColor(grid, color);
  return color;
}

TColor TDBGridEhStyle::DefaultGetSubtitleRowColor(TCustomDBGridEh* grid) const {
  return MixColorsEh(grid->GetColor(), grid->GetFixedColor(), 8);
}

TColor TDBGridEhStyle::GetGroupPanelColor(TCustomDBGridEh* grid) const {
  return MixColorsEh(grid->GetFixedColor(), grid->GetGridLineColors()->GetBrightColor(), 128);
}

Integer TDBGridEhStyle::GetDataCellHorzOffset(TCustomDBGridEh*, TColumnEh*) const {
  // A negative stored offset stands for the default of 3 pixels. Zero is a real offset and is
  // returned as it is.
  return dataCellHorzOffset_ < 0 ? 3 : dataCellHorzOffset_;
}

TTreeViewGlyphStyleEh TDBGridEhStyle::GetActualTreeGlyphStyle() const {
  return ThemesEnabledEh() ? tvgsThemedEh : tvgsClassicEh;
}

void TDBGridEhStyle::GetThemeTitleFillRect(TRect& fillRect, bool incVertBoundary,
                                           bool incHorzBoundary) const {
  // The split-button element grows by one pixel on all four sides whatever the flags say. The
  // header element is stretched only to the right and the bottom: a 100 by 20 cell with both flags
  // becomes 102 by 22. DrawFixedCellBackground clips to the unstretched cell, so the overshoot
  // itself does not show.
  if (themeTitleFillElement_ == gtfeSplitButtonEh) {
    InflateRect(&fillRect, 1, 1);
    return;
  }
  if (incHorzBoundary) fillRect.Bottom += 2;
  if (incVertBoundary) fillRect.Right += 2;
}

// ---- Data and fixed cells ----

// The lightening is made for light faces: under a custom style, which may be dark, the cell is blended
// half way to the glass colour (the inactive selection for the grey glass) instead, so that the style's
// light text stays readable.
TColor TDBGridEhStyle::LuminateCellColor(TColor color, TColor glassColor, bool ungray) const {
  if (IsCustomStyleActive())
    return MixColorsEh(color, ungray ? glassColor : GetSelectionInactiveColor(), 128);
  return static_cast<TColor>(ColorToRGB(LightenColor(color, glassColor, ungray)));
}

// Works in three stages: whether the cell is highlighted, which selection colours apply, and how
// strongly they are used for the present focus. The colour and the font are changed in place,
// while state is a copy. The result reports the highlight only: a hot-tracked cell can come back
// with a changed colour and false.
bool TDBGridEhStyle::HighlightDataCellColor(TCustomDBGridEh* grid, Integer col, Integer row, Integer dataCol,
                                            Integer dataRow, const String&, TGridDrawState state,
                                            bool selected, TColor& color, TFont* font) {
  // Kept because color is overwritten on the way, while the themed selection and the hot-track
  // blend still need the colour the cell came with.
  const TColor origColor = color;
  bool highlight = false;
  bool focused = false;
  const TDBGridOptions options = grid->GetDBOptions();
  const TDBGridEhOptions optionsEh = grid->GetOptionsEh();
  const bool rowSelect = options.Contains(dgRowSelect);
  // The caller's selection counts only while the dataset is active. Adding gdSelected to the local
  // state lets the themed-selection test below see the cell as selected.
  if (grid->GetDataLink()->GetActive()) {
    highlight = selected;
    if (selected) state.Include(gdSelected);
  }
  if (!highlight) {
    focused = grid->Focused() && optionsEh.Contains(dghHighlightFocus);
    GridsEh::TInplaceEdit* editor = grid->GetInplaceEditor();
    const bool editorFocused = editor && editor->Focused();
    // Extends the highlight to the other cells of the current row, provided no selection exists
    // and the grid or its editor has the focus or the selection is always shown. The editor is
    // asked separately because the grid itself is not focused while the editor is. With a top data
    // offset of 1, data row 4 matches grid row 5.
    if (optionsEh.Contains(dghRowHighlight) && dataRow + grid->TopDataOffset() == grid->GetRow() &&
        grid->GetSelection()->GetSelectionType() == gstNon && dataCol != grid->GetSelectedIndex() &&
        (focused || options.Contains(dgAlwaysShowSelection) || editorFocused)) {
      focused = true;
      state.Include(gdSelected);
    }
    // A cell that is highlighted only by state also needs the focus or dgAlwaysShowSelection.
    // While the grid's updates are locked this highlight is held back, except with row selection.
    if (state.Contains(gdSelected) || (row == grid->GetRow() && rowSelect && state.Contains(gdRowSelected)))
      highlight =
          (options.Contains(dgAlwaysShowSelection) || focused) && (grid->GetUpdateLock() == 0 || rowSelect);
  }
  const bool themed = grid->IsThemedSelectionCell(state);
  const TGridCoord hot = grid->GetHotTrackCell();
  // The grid's search panel is not part of this system: it is never active here.
  const bool searchPanelActive = false;
  // Gives the selection colours in one of three ways. An unthemed cell takes the style's pair,
  // replaced by the element colours of an active custom style. A themed cell under Vista themes
  // keeps its original colour, or a mix with the selection colour when it is explicitly selected.
  // A themed cell without them keeps the style's pair.
  const auto selectionColors = [&](TColor& selColor, TColor& selFontColor) {
    selColor = GetSelectionColor();
    selFontColor = GetSelectionFontColor();
    if (!themed) {
      if (IsCustomStyleActive()) {
        const TThemedElementDetails details = StyleServices()->GetElementDetails(tgClassicCellSelected);
        StyleServices()->GetElementColor(details, ecFillColor, selColor);
        StyleServices()->GetElementColor(details, ecTextColor, selFontColor);
      }
    } else if (VistaThemesEnabledEh()) {
      selColor = selected ? MixColorsEh(color, GetSelectionColor(), 85.33) : origColor;
      TColor text = clNone;
      // A theme can answer without a usable text colour. Then clNone is ignored and the selection
      // font colour stays, so the font does not receive clNone.
      if (StyleServices()->GetElementColor(StyleServices()->GetElementDetails(tgCellSelected), ecTextColor,
                                           text) &&
          text != clNone)
        selFontColor = text;
    }
  };
  const bool custom = IsCustomStyleActive();
  const auto lighten = [this](TColor c, TColor glass, bool ungray) {
    return LuminateCellColor(c, glass, ungray);
  };
  if (highlight) {
    TColor selColor = clHighlight, selFontColor = clHighlightText;
    selectionColors(selColor, selFontColor);
    // With row selection every cell of the current row counts as current; otherwise only the cell
    // in the painted current column does.
    const bool currentCell = row == grid->GetRow() && (col == grid->GetPaintCurrentCol() || rowSelect);
    // Without the focus itself the list-view selection is the solid highlight, not the light tint: its
    // text must be the highlight text then, or it is dark on dark.
    const auto themedText = [&](TColor text) {
      return themed && !grid->Focused() &&
                     grid->GetSelectionDrawParams()->GetActualSelectionStyle() == gsdsListViewThemedEh
                 ? GetSelectionFontColor()
                 : text;
    };
    // Blends over whatever color holds at the time, so a branch must choose its base colour before
    // calling this. The row and the option are tested here; the test on the column is left to the
    // caller.
    const auto hotBlend = [&](bool hotColumn) {
      if (optionsEh.Contains(dghHotTrack) && hot.Y == row && hotColumn)
        color = MixColorsEh(color, lighten(color, selColor, true), 170.67);
    };
    // The focus decides the strength. With focus inside the grid the current cell takes the full
    // selection colour. Without it the current cell takes the inactive colour unless it is themed,
    // and the remaining highlighted cells are greyed, or take the button face on a display with
    // few colours.
    if (grid->HasFocusWithin()) {
      if (currentCell && !searchPanelActive) {
        color = selColor;
        // A themed current cell is drawn by the selected-cell element, whose own text colour is
        // selFontColor then: the text takes it too, so that it always reads on whatever the element draws.
        if (font) font->SetColor(themedText(selFontColor));
      } else if (luminateSelection_ && DisplayColorCount == -1) {
        color = lighten(color, selColor, true);
        if (optionsEh.Contains(dghHotTrack) && optionsEh.Contains(dghRowHighlight) && hot.Y == row &&
            ((hot.X == col && grid->GetPaintCurrentCol() != col) || rowSelect))
          color = MixColorsEh(color, selColor, 85.33);
      }
    } else if (row == grid->GetRow() && (col == grid->GetPaintCurrentCol() || rowSelect) &&
               (focused || options.Contains(dgAlwaysShowSelection))) {
      if (font) font->SetColor(!themed || custom ? selFontColor : themedText(selFontColor));
      if (!themed) {
        color = GetSelectionInactiveColor();
        hotBlend(hot.X == col || rowSelect);
      }
    } else if (DisplayColorCount == -1) {
      color = lighten(color, clBtnShadow, false);
      hotBlend(hot.X == col || rowSelect);
    } else {
      color = clBtnFace;
    }
  } else if (DisplayColorCount == -1 && optionsEh.Contains(dghHotTrack) && hot.Y == row &&
             grid->IsHotTrackCell(col, row) && hot.X >= grid->GetIndicatorOffset()) {
    // Hot tracking of a cell that is not highlighted. With row highlighting or row selection each
    // accepted cell of the hovered row is tinted, and the original colour is mixed back in away
    // from the pointer, or everywhere with row selection. Otherwise only the hovered cell changes.
    TColor selColor = clHighlight, selFontColor = clHighlightText;
    selectionColors(selColor, selFontColor);
    if (optionsEh.Contains(dghRowHighlight) || rowSelect) {
      color = lighten(color, selColor, true);
      if (hot.X != col || rowSelect) color = MixColorsEh(color, origColor, 170.67);
    } else if (hot.X == col) {
      color = lighten(color, selColor, true);
    }
  }
  return highlight;
}

bool TDBGridEhStyle::GetFixedCellSelectedColors(TCustomDBGridEh* grid, Integer, Integer, Integer, Integer,
                                                TCellAreaTypeEh cellType, TGridDrawState, bool selected,
                                                TColor& color, TFont* font) {
  // An unselected cell is left untouched, and false tells the caller to go on with its own
  // colours.
  if (!selected) return false;
  // Picks the cells that get the dark fixed highlight: the indicator column except above the
  // footer, and titles and subtitles over the data. A footer belongs here only while its fill
  // equals the grid's fixed colour; a footer with a colour of its own is treated like selected
  // data below.
  const bool fixedHighlight =
      (cellType.HorzType == hctIndicatorEh && cellType.VertType != vctAboveFooterEh) ||
      (cellType.HorzType == hctDataEh &&
       (cellType.VertType == vctTitleEh || cellType.VertType == vctSubTitleEh ||
        (cellType.VertType == vctFooterEh &&
         grid->GetFooterParams()->GetFillStyleColor() == grid->GetFixedColor())));
  if (fixedHighlight) {
    const bool custom = IsCustomStyleActive();
    color = MixColorsEh(RGB(64, 64, 64), custom ? grid->GetInternalFixedColor() : clHighlight, 63);
    if (font) font->SetColor(custom ? grid->GetInternalFixedFontColor() : clWhite);
  } else if (grid->HasFocusWithin()) {
    // Only the solid highlight changes the font colour as well. A tinted cell keeps the text
    // colour it came with.
    if (luminateSelection_ && DisplayColorCount == -1) {
      color = LuminateCellColor(color, clHighlight, true);
    } else {
      color = clHighlight;
      if (font) font->SetColor(clHighlightText);
    }
  } else {
    color = DisplayColorCount == -1 ? LuminateCellColor(color, clBtnShadow, false) : clBtnFace;
  }
  return true;
}

// ---- Fixed-cell backgrounds ----

namespace {
// A fixed cell's 3-D frame: top and bottom always, the sides as asked; sunken while pressed, flat in the
// brush colour when flat.
void StyleCellFrame(TCanvas* canvas, const TRect& rect, bool flat, bool rightEdge, bool leftEdge,
                    bool pressed) {
  // DrawEdge takes a writable rectangle, so it is given a copy of the caller's constant one.
  TRect edge = rect;
  UINT sides = BF_TOP | BF_BOTTOM;
  if (leftEdge) sides |= BF_LEFT;
  if (rightEdge) sides |= BF_RIGHT;
  if (flat) sides |= BF_FLAT;
  DrawEdge(canvas->GetHandle(), &edge, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, sides);
}

// A custom style's fixed-cell element by hot tracking and pressing, in the order (no, no), (no, yes),
// (yes, no), (yes, yes).
TThemedGrid StyleFixedCellElement(TGridCellFillStyleEh fillStyle, bool isTrack, bool isPressed) {
  static const TThemedGrid elements[3][4] = {
      {tgFixedCellNormal, tgFixedCellPressed, tgFixedCellHot, tgFixedCellPressed},
      {tgClassicFixedCellNormal, tgClassicFixedCellPressed, tgClassicFixedCellHot, tgClassicFixedCellPressed},
      {tgGradientFixedCellNormal, tgGradientFixedCellPressed, tgGradientFixedCellHot,
       tgGradientFixedCellPressed}};
  // Row 0 serves the themed fill, row 1 the solid one and row 2 all the others. The column is two
  // for hot plus one for pressed: a cell that is both gives 3, which holds the same element as
  // column 1, so pressing wins over hot tracking.
  const Integer rowIndex = fillStyle == cfstThemedEh ? 0 : fillStyle == cfstSolidEh ? 1 : 2;
  return elements[rowIndex][(isTrack ? 2 : 0) + (isPressed ? 1 : 0)];
}
}  // namespace

// A one-pixel line as the grid draws its own, mirrored with the grid.
void TDBGridEhStyle::DrawGridLine(TCustomDBGridEh* grid, TCanvas* canvas, TColor color, TPoint from,
                                  TPoint to) {
  // The pen is not put back afterwards, so code that draws with it next has to set its own colour.
  canvas->GetPen()->SetColor(color);
  grid->GridPolyline(canvas, {from, to});
}

TThemedElementDetails TDBGridEhStyle::GetThemeTitleFillElement(bool isDown, bool isSelected) const {
  if (themeTitleFillElement_ == gtfeSplitButtonEh)
    return StyleServices()->GetElementDetails(isDown || isSelected ? ttbSplitButtonPressed
                                                                   : ttbSplitButtonHot);
  return StyleServices()->GetElementDetails(isDown || isSelected ? thHeaderItemPressed : thHeaderItemNormal);
}

void TDBGridEhStyle::GetCustomStyleFixedColors(TColor& fillColor, TColor& textColor, TColor& startColor,
                                               TColor& endColor, TGridCellFillStyleEh fillStyle, bool isTrack,
                                               bool isPressed) const {
  // An output left at clNone means that the style supplied no such colour, and callers test for it
  // before use. Without a custom style, or with the default fill, all four stay that way; start
  // and end are looked up for the gradient fill only.
  fillColor = textColor = startColor = endColor = clNone;
  if (!IsCustomStyleActive() || fillStyle == cfstDefaultEh) return;
  TCustomStyleServices* services = StyleServices();
  const TThemedElementDetails details =
      services->GetElementDetails(StyleFixedCellElement(fillStyle, isTrack, isPressed));
  services->GetElementColor(details, ecFillColor, fillColor);
  services->GetElementColor(details, ecTextColor, textColor);
  if (fillStyle != cfstGradientEh) return;
  services->GetElementColor(details, ecGradientColor1, startColor);
  services->GetElementColor(details, ecGradientColor2, endColor);
}

void TDBGridEhStyle::GetDefaultFixedGradientColor(TColor& startColor, TColor& endColor, bool isTrack,
                                                  bool isPressed) const {
  // Needed only as arguments for the shared lookup; both values are dropped.
  TColor fill = clNone, text = clNone;
  GetCustomStyleFixedColors(fill, text, startColor, endColor, cfstGradientEh, isTrack, isPressed);
}

void TDBGridEhStyle::FillFixedCellByStyle(TCustomDBGridEh* grid, TCanvas* canvas,
                                          TGridCellFillStyleEh fillStyle, TColor startColor,
                                          const TRect& clipRect, bool selected, bool pressed,
                                          const TRect& rect) const {
  // A themed fill without themes falls through to the plain fill below, which uses the brush. The
  // caller must therefore set the brush colour first, even when it asks for a themed cell.
  if (fillStyle == cfstThemedEh && ThemesEnabledEh()) {
    StyleServices()->DrawElement(canvas->GetHandle(), GetThemeTitleFillElement(pressed, selected), rect,
                                 IsRectEmpty(clipRect) ? nullptr : &clipRect);
    return;
  }
  if (fillStyle != cfstGradientEh) {
    canvas->FillRect(rect);
    return;
  }
  // The gradient ends in the brush colour. A custom style replaces both ends; otherwise a selected
  // cell starts from a mix with the window colour, and clDefault is replaced by a mix with the
  // grid's colour. Any other start colour is used as given.
  TColor bottom = canvas->GetBrush()->GetColor();
  TColor top = startColor;
  if (IsCustomStyleActive()) {
    GetDefaultFixedGradientColor(top, bottom, false, pressed);
  } else if (selected) {
    top = MixColorsEh(bottom, clWindow, 127);
  } else if (top == clDefault) {
    top = MixColorsEh(bottom, grid->GetColor(), 240);
  }
  FillVertGradientRectEh(canvas, rect, top, bottom);
}

void TDBGridEhStyle::DrawCustomStyleCellBackground(TCustomDBGridEh* grid, TCanvas* canvas, const TRect& rect,
                                                   TGridCellFillStyleEh, TColor color, TGridDrawState state,
                                                   Integer, Integer, bool cellPressed,
                                                   const TRect& clipRect) {
  if (!IsCustomStyleActive()) {
    canvas->GetBrush()->SetColor(color);
    canvas->FillRect(rect);
    return;
  }
  // An empty clip rectangle stands for the cell itself. In the choice of element that follows,
  // pressing is tested before hot tracking and so wins when both apply.
  TRect clip = IsRectEmpty(clipRect) ? rect : clipRect;
  const TThemedGrid element = cellPressed                  ? tgFixedCellPressed
                              : state.Contains(gdHotTrack) ? tgFixedCellHot
                                                           : tgFixedCellNormal;
  const TThemedElementDetails details = StyleServices()->GetElementDetails(element);
  HDC dc = canvas->GetHandle();
  {
    // The two guards undo the changes in reverse order: the clip region first, then the saved
    // device context. They also run when drawing the element throws, so the canvas is not left
    // clipped.
    const Integer saved = SaveDC(dc);
    auto restore = MakeScopeExit([&] { RestoreDC(dc, saved); });
    if (grid->UseRightToLeftAlignment()) clip = MirrorRectEh(clip, grid->GetClientWidth());
    HRGN savedRgn = SelectClipRectEh(canvas, clip);
    auto restoreClip = MakeScopeExit([&] { RestoreClipRgnEh(canvas, savedRgn); });
    StyleServices()->DrawElement(dc, details, rect, &clip);
  }
  // The element's text colour stays on the canvas font after the return, so that text drawn next
  // by the caller matches this background.
  TColor text = clNone;
  if (StyleServices()->GetElementColor(details, ecTextColor, text) && text != clNone)
    canvas->GetFont()->SetColor(text);
}

// Paints the background and border and hands back in insideRect the area left for the content. The
// fs argument works in both directions: a custom style switches its 3-D frame off and may replace
// its font colour, and DrawTitleCellBackground reads that colour afterwards. Themed cells take the
// first branch; the others are built from lines, a frame and a fill.
void TDBGridEhStyle::DrawFixedCellBackground(TCustomDBGridEh* grid, TCanvas* canvas, const TRect& rect,
                                             bool fillInside, TRect& insideRect, TGridDrawState state,
                                             TDBGridDrawFixedStateEh& fs) {
  insideRect = rect;
  HRGN savedRgn = nullptr;
  // An empty clip rectangle means that no clipping was asked for. The guard restores the region on
  // the early return near the end and on an exception as well.
  const bool clipped = !IsRectEmpty(fs.ClipRect);
  if (clipped) savedRgn = SelectClipRectEh(canvas, fs.ClipRect);
  auto restoreClip = MakeScopeExit([&] {
    if (clipped) RestoreClipRgnEh(canvas, savedRgn);
  });
  const bool custom = IsCustomStyleActive();
  if (custom) fs.The3DRect = false;
  const bool border = fs.HorzBorderInFillStyle || fs.VertBorderInFillStyle;
  if (fs.FillStyle == cfstThemedEh) {
    TRect fill = rect, clip;
    // The fill is stretched and clipped to the cell only when at least one border lies outside the
    // fill and the theme may not draw over the lines. In the other cases clip stays empty, which
    // the drawing routines below take as no extra limit.
    if (!((fs.VertBorderInFillStyle && fs.HorzBorderInFillStyle) || fs.DrawByThemesOverLines)) {
      clip = rect;
      GetThemeTitleFillRect(fill, !fs.VertBorderInFillStyle, !fs.HorzBorderInFillStyle);
    }
    if (fs.Selected) {
      // A selected cell shows the selection colour it was given: an element would paint over it.
      canvas->GetBrush()->SetColor(fs.FillColor);
      canvas->FillRect(rect);
    } else if (custom) {
      DrawCustomStyleCellBackground(grid, canvas, fill, fs.FillStyle, grid->GetFixedColor(), state, 0, 0,
                                    fs.Pressed, clip);
    } else {
      canvas->GetBrush()->SetColor(fs.FillColor);
      FillFixedCellByStyle(grid, canvas, fs.FillStyle, fs.StartGradientColor, clip, fs.Selected, fs.Pressed,
                           fill);
    }
    // The content keeps 2 pixels from the sides and 1 from the top and bottom, plus 1 more at the
    // bottom when the horizontal border is part of the fill. A 100 by 20 cell leaves 96 by 18, or
    // 96 by 17 with that border.
    insideRect.Left += 2;
    insideRect.Right -= 2;
    ++insideRect.Top;
    --insideRect.Bottom;
    if (fs.HorzBorderInFillStyle) --insideRect.Bottom;
  } else {
    const bool flat = grid->GetFlat();
    const bool gradient = fs.FillStyle == cfstGradientEh;
    const bool raised = !flat && !gradient;
    // The bottom line is drawn first and its row taken off insideRect, so that the frame and the
    // fill that follow do not paint over it. It lies at Bottom - 1 because the bottom of a
    // rectangle is exclusive.
    if (fs.HorzBorderInFillStyle && fs.HorzLineColor != clNone) {
      DrawGridLine(grid, canvas, fs.HorzLineColor, TPoint(insideRect.Left, insideRect.Bottom - 1),
                   TPoint(insideRect.Right, insideRect.Bottom - 1));
      --insideRect.Bottom;
    }
    if (fs.The3DRect) {
      canvas->GetBrush()->SetColor(fs.FillColor);
      // Every edge drawn here also shrinks insideRect, which keeps the later fill off the frame.
      // With borders in the fill only the top and bottom edges are framed. Otherwise the left edge
      // is added, and the right one only when raised; a flat solid cell gets a column in the fill
      // colour there instead.
      if (border) {
        StyleCellFrame(canvas, insideRect, !raised, false, false, fs.Pressed);
        ++insideRect.Top;
        --insideRect.Bottom;
      } else {
        StyleCellFrame(canvas, insideRect, !raised, raised, true, fs.Pressed);
        ++insideRect.Top;
        --insideRect.Bottom;
        ++insideRect.Left;
        if (raised) {
          --insideRect.Right;
        } else if (fs.FillStyle == cfstSolidEh) {
          DrawGridLine(grid, canvas, fs.FillColor, TPoint(insideRect.Right - 1, insideRect.Top),
                       TPoint(insideRect.Right - 1, insideRect.Bottom));
          --insideRect.Right;
        }
      }
    }
    if (fillInside) {
      canvas->GetBrush()->SetColor(fs.FillColor);
      FillFixedCellByStyle(grid, canvas, fs.FillStyle, fs.StartGradientColor, TRect(), fs.Selected,
                           fs.Pressed, insideRect);
      // The line stops 2 pixels short at both ends so that it does not touch the horizontal edges:
      // with an inside from 1 to 19 it runs from 3 to 17. It is drawn after the fill, which would
      // otherwise cover it.
      if (fs.VertBorderInFillStyle) {
        DrawGridLine(grid, canvas, fs.VertLineColor, TPoint(insideRect.Right - 1, insideRect.Top + 2),
                     TPoint(insideRect.Right - 1, insideRect.Bottom - 2));
        --insideRect.Right;
      }
      if (border && fs.The3DRect && !custom && !flat && !gradient)
        DrawGridLine(grid, canvas, clBtnHighlight, TPoint(insideRect.Left, insideRect.Top + 2),
                     TPoint(insideRect.Left, insideRect.Bottom - 2));
      // Leaves a margin for the content. A raised cell 100 pixels wide with a 3-D frame and no
      // borders in the fill has 98 left after the frame and 96 after this step. An extra pixel
      // goes on the right when the cell is not raised, and on the left when it has no 3-D frame.
      ++insideRect.Left;
      --insideRect.Right;
      if (!raised) --insideRect.Right;
      if (!fs.The3DRect) ++insideRect.Left;
    } else {
      // The edge columns keep the fill at their ends, so that the lines stop short of the corners.
      const auto edgeColumn = [&](Integer x, TColor middle) {
        DrawGridLine(grid, canvas, fs.FillColor, TPoint(x, insideRect.Top), TPoint(x, insideRect.Bottom));
        if (middle != fs.FillColor)
          DrawGridLine(grid, canvas, middle, TPoint(x, insideRect.Top + 2), TPoint(x, insideRect.Bottom - 2));
      };
      // When the inside is not to be filled, only the edge columns are painted and taken off
      // insideRect. The area between them is left as it is for the caller to fill.
      if (fs.VertBorderInFillStyle) {
        edgeColumn(insideRect.Right - 1, fs.VertLineColor);
        --insideRect.Right;
      }
      if (border) {
        edgeColumn(insideRect.Left,
                   !fs.The3DRect || custom || flat || gradient ? fs.FillColor : clBtnHighlight);
        ++insideRect.Left;
      }
    }
  }
  if (!custom) return;
  TColor fill = clNone, text = clNone, start = clNone, end = clNone;
  // Only the text colour of this lookup is used, chosen by the hot and pressed state. A style that
  // gives none leaves the font colour the caller passed in.
  GetCustomStyleFixedColors(fill, text, start, end, fs.FillStyle, fs.HotTrack, fs.Pressed);
  if (text != clNone) fs.FontColor = text;
}

void TDBGridEhStyle::DrawTitleCellBackground(TCustomDBGridEh* grid, TColumnEh*, TCanvas* canvas,
                                             const TRect& rect, bool fillInside, TRect& insideRect,
                                             TGridDrawState state, TDBGridDrawTitleCellParamsEh* titleState,
                                             const TRect& clipRect) {
  insideRect = TRect();
  TDBGridTitleParamsEh* titles = grid->GetTitleParams();
  TDBGridDrawFixedStateEh fs;
  fs.ClipRect = clipRect;
  // The title parameters have one switch for both borders and none for drawing over the lines.
  fs.DrawByThemesOverLines = false;
  fs.FillColor = titleState->Color;
  fs.StartGradientColor = titleState->SecondColor;
  fs.EndGradientColor = clDefault;
  // The title may come without a font of its own. The canvas font then supplies the colour, so fs
  // starts with the colour that would otherwise be used.
  fs.FontColor = titleState->Font ? titleState->Font->GetColor() : canvas->GetFont()->GetColor();
  fs.HorzBorderInFillStyle = titles->GetBorderInFillStyle();
  fs.VertBorderInFillStyle = titles->GetBorderInFillStyle();
  fs.The3DRect = titleState->Draw3DBorder;
  fs.Pressed = titleState->Down;
  fs.Selected = titleState->CellMultiSelected;
  fs.HotTrack = state.Contains(gdHotTrack);
  fs.FillStyle = titles->GetActualFillStyle();
  fs.HorzLineColor = titles->GetHorzLineColor();
  fs.VertLineColor = titles->GetVertLineColor();
  DrawFixedCellBackground(grid, canvas, rect, fillInside, insideRect, state, fs);
  // Only a custom style can have changed the font colour during the call. It is then written to
  // the canvas and to the title's font, so the caption gets it whichever of the two the caller
  // draws with.
  if (!IsCustomStyleActive()) return;
  canvas->GetFont()->SetColor(fs.FontColor);
  if (titleState->Font) titleState->Font->SetColor(fs.FontColor);
}

// ---- Sort markers ----

TSortMarkerStyleEh TDBGridEhStyle::ActualSortMarkerStyle(TSortMarkerStyleEh style) const {
  // The default is resolved before the theme check, because the default style may itself be the
  // theme's marker and then needs the replacement below as well.
  if (style == smstDefaultEh) style = defaultSortMarkerStyle_;
  // Without themes there is no theme arrow: the frame stands in, as on systems older than themes.
  if (style == smstThemeDefinedEh && !ThemesEnabledEh()) style = smstFrameEh;
  return style;
}

TSize TDBGridEhStyle::GetSortMarkerSize(TCanvas*, TSortMarkerStyleEh style) const {
  switch (ActualSortMarkerStyle(style)) {
    case smstFrameEh:
      return TSize(7, 8);
    case smstSolidEh:
      return TSize(9, 5);
    case smstThemeDefinedEh: {
      // The starting size stands in if the theme leaves it unchanged, in which case the result is
      // 7 by 6.
      TSize size(9, 5);
      StyleServices()->GetElementSize(nullptr, StyleServices()->GetElementDetails(thHeaderSortArrowSortedUp),
                                      esActual, size);
      return TSize(size.cx - 2, size.cy + 1);
    }
    default:
      return TSize(8, 7);
  }
}

void TDBGridEhStyle::GetSortMarkerColors(TSortMarkerStyleEh style, TColumnEh* column, TSortMarkerEh,
                                         bool selected, TColor& frameBrightColor, TColor& frameDarkColor,
                                         TColor& fillColor) const {
  frameBrightColor = clDefault;
  frameDarkColor = clDefault;
  fillColor = clDefault;
  // The line colours come from the grid, so without a column, or with a column outside any grid,
  // all three colours stay at clDefault.
  TCustomDBGridEh* grid = column ? column->GetDBGrid() : nullptr;
  if (!grid) return;
  TGridLineColorsEh* lines = grid->GetGridLineColors();
  const TColor dark = lines->GetDarkColor(), bright = lines->GetBrightColor();
  const bool custom = IsCustomStyleActive();
  switch (style) {
    case smst3DFrameEh:
      frameBrightColor = clWindow;
      frameDarkColor = MixColorsEh(dark, cl3DDkShadow, 85);
      break;
    case smstFrameEh:
      frameDarkColor = selected ? GetSelectionFontColor()
                       : custom
                           ? MixColorsEh(grid->GetInternalFixedFontColor(), grid->GetInternalFixedColor(), 65)
                           : MixColorsEh(dark, cl3DDkShadow, 50);
      break;
    case smstSolidEh:
      // Tested in order of precedence: selection, custom style, then a themed title whose dark
      // line colour was left at its default, which uses the plain dark colour. Only what remains
      // gets the mix of the dark and bright line colours.
      if (selected)
        fillColor = GetSelectionFontColor();
      else if (custom)
        fillColor = MixColorsEh(grid->GetInternalFixedFontColor(), grid->GetInternalFixedColor(), 128);
      else if (grid->GetTitleParams()->GetActualFillStyle() == cfstThemedEh &&
               lines->GetAssignedDarkColor() == clDefault)
        fillColor = dark;
      else
        fillColor = MixColorsEh(dark, bright, 128);
      break;
    default:
      break;
  }
}

namespace {
// The classic markers are the grid unit's bitmaps, white standing for transparent.
TBitmap* StyleSortMarkerBitmap(bool down) {
  // Each direction is loaded on first use and kept for the life of the process. The array owns the
  // bitmaps, so callers must not delete the pointer they get.
  static std::unique_ptr<TBitmap> bitmaps[2];
  std::unique_ptr<TBitmap>& bitmap = bitmaps[down ? 0 : 1];
  if (!bitmap) {
    bitmap = std::make_unique<TBitmap>();
    bitmap->LoadFromResourceName(0, down ? u"DBSMDOWNEH_1" : u"DBSMUPEH_1");
    bitmap->SetTransparentColor(clWhite);
    bitmap->SetTransparent(true);
  }
  return bitmap.get();
}
}  // namespace

void TDBGridEhStyle::DrawSortMarkerNew(TCanvas* canvas, TSortMarkerStyleEh style, TSortMarkerEh direction,
                                       bool, const TRect& rect, TColor, TColor frameDarkColor,
                                       TColor fillColor) {
  if (direction == smNoneEh) return;
  const bool down = direction == smDownEh;
  TPen* pen = canvas->GetPen();
  const TColor oldPen = pen->GetColor();
  // The branches set the pen to different colours, some of them twice, so one guard restores it
  // whichever branch ran.
  auto restorePen = MakeScopeExit([&] { pen->SetColor(oldPen); });
  // The middle is a whole pixel, rounded down for the positive positions of a visible cell: a
  // marker from 10 to 17 has its tip at 13.
  const Integer l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom, m = (l + r) / 2;
  switch (ActualSortMarkerStyle(style)) {
    case smstFrameEh:
      pen->SetColor(frameDarkColor);
      if (down)
        canvas->Polyline({TPoint(m, b), TPoint(l, t), TPoint(r, t), TPoint(m, b)});
      else
        canvas->Polyline({TPoint(m, t), TPoint(r, b), TPoint(l, b), TPoint(m, t)});
      break;
    case smst3DFrameEh:
      if (down) {
        pen->SetColor(frameDarkColor);
        canvas->Polyline({TPoint(m, b), TPoint(l, t), TPoint(r, t)});
        pen->SetColor(clWindow);
        canvas->Polyline({TPoint(m + 1, b), TPoint(r + 1, t - 1)});
      } else {
        pen->SetColor(clWindow);
        canvas->Polyline({TPoint(l + 1, b), TPoint(r, b), TPoint(m + 1, t - 1)});
        pen->SetColor(frameDarkColor);
        canvas->Polyline({TPoint(l, b), TPoint(m, t - 1)});
      }
      break;
    case smstSolidEh: {
      // The points are the left and right ends of five rows that shrink from 9 pixels in row 0 to
      // 1 pixel in row 4. This is the marker pointing down. The upward one is the same shape with
      // Y replaced by 4 - Y: row 0 moves to 4, row 1 to 3, and row 2 stays.
      std::vector<TPoint> points = {TPoint(0, 0), TPoint(9, 0), TPoint(1, 1), TPoint(8, 1), TPoint(2, 2),
                                    TPoint(7, 2), TPoint(3, 3), TPoint(6, 3), TPoint(4, 4), TPoint(5, 4)};
      if (!down)
        for (TPoint& p : points) p.Y = 4 - p.Y;
      FillPolygonSmoothEh(canvas, TPoint(l, t), points, fillColor, fillColor);
      break;
    }
    case smstThemeDefinedEh:
      StyleServices()->DrawElement(
          canvas->GetHandle(),
          StyleServices()->GetElementDetails(down ? thHeaderSortArrowSortedDown : thHeaderSortArrowSortedUp),
          rect);
      break;
    default:
      canvas->Draw(l, t, StyleSortMarkerBitmap(down));
      break;
  }
}

void TDBGridEhStyle::DrawSortMarker(TCanvas* canvas, TSortMarkerStyleEh style, TColumnEh* column,
                                    TSortMarkerEh direction, bool selected, const TRect& rect) {
  // These stay at clDefault where GetSortMarkerColors has no value to give, for instance when
  // there is no column.
  TColor bright = clDefault, dark = clDefault, fill = clDefault;
  GetSortMarkerColors(style, column, direction, selected, bright, dark, fill);
  DrawSortMarkerNew(canvas, style, direction, selected, rect, bright, dark, fill);
}

// ---- Display ----

void TDBGridEhStyle::RefreshColorDepth() {
  // The device context of the whole screen is borrowed just for the two queries and has to be
  // released again.
  HDC dc = GetDC(nullptr);
  const Integer colors = GetDeviceCaps(dc, NUMCOLORS);
  const Integer bits = GetDeviceCaps(dc, BITSPIXEL);
  ReleaseDC(nullptr, dc);
  DisplayColorCount = colors;
  // The value -1 means that there are enough colours for blending. A display with 20 colours at 8
  // bits fails this test and keeps 20, which makes the cell routines choose plain system colours
  // over blended ones.
  if (colors > 1 && bits > 8) DisplayColorCount = -1;
  // A display of more than 256 colours answers -1 itself.
  if (colors == -1) DisplayColorCount = -1;
  // This also runs after a change of the system colours or the style, when button bitmaps made
  // with the old colours must not be used again.
  ClearButtonsBitmapCacheEh();
}

void TDBGridEhStyle::WndProc(TMessage& message) {
  if (message.Msg != WM_SYSCOLORCHANGE) return;
  // Called from a change notification, so an error must not escape into the code that sent it. It
  // is shown through the application object, or dropped when there is none.
  try {
    RefreshColorDepth();
  } catch (...) {
    if (Application) Application->HandleException(this, std::current_exception());
  }
}

// ======================= Center =======================

TDBGridEhCenter::~TDBGridEhCenter() {
  // As in the style's destructor, the pointer goes first, so that a grid being released cannot be
  // given this center again by GetGlobalGridCenter.
  if (globalCenter == this) {
    globalCenter = nullptr;
    globalCenterGone = true;
  }
  SharedGridsRelease(grids_, [](TCustomDBGridEh* grid) { grid->SetCenter(nullptr); });
}

void TDBGridEhCenter::AddChangeNotification(TCustomDBGridEh* grid) { SharedGridsAdd(grids_, grid); }

void TDBGridEhCenter::RemoveChangeNotification(TCustomDBGridEh* grid) { std::erase(grids_, grid); }

bool TDBGridEhCenter::GridInChangeNotification(TCustomDBGridEh* grid) const {
  return SharedGridsHave(grids_, grid);
}

void TDBGridEhCenter::ApplySorting(TCustomDBGridEh* grid) {
  // An assigned handler replaces the default completely. One that only wants to add something has
  // to call DefaultApplySorting itself; ApplyFilter follows the same pattern.
  if (OnApplySorting)
    OnApplySorting(grid);
  else
    DefaultApplySorting(grid);
}

void TDBGridEhCenter::ApplyFilter(TCustomDBGridEh* grid) {
  if (OnApplyFilter)
    OnApplyFilter(grid);
  else
    DefaultApplyFilter(grid);
}

void TDBGridEhCenter::CellMouseClick(TCustomDBGridEh* grid, TGridCoord cell, TMouseButton button,
                                     TShiftState shift, Integer x, Integer y) {
  // Unlike the sorting and filter events, this one runs ahead of the default and does not replace
  // it by itself. The flag starts as false, so the default still follows unless the handler sets
  // it to true.
  bool processed = false;
  if (OnCellMouseClick) OnCellMouseClick(grid, cell, button, shift, x, y, processed);
  if (!processed) DefaultCellMouseClick(grid, cell, button, shift, x, y);
}

void TDBGridEhCenter::IndicatorTitleMouseDown(TCustomDBGridEh* grid, TGridCoord cell, TMouseButton button,
                                              TShiftState shift, Integer x, Integer y) {
  bool processed = false;
  if (OnIndicatorTitleMouseDown) OnIndicatorTitleMouseDown(grid, cell, button, shift, x, y, processed);
  if (!processed) DefaultIndicatorTitleMouseDown(grid, cell, button, shift, x, y);
}

void TDBGridEhCenter::BuildIndicatorTitleMenu(TCustomDBGridEh* grid, TPopupMenu*& popupMenu) {
  // The menu pointer goes both ways: null on entry asks the default to supply the shared menu, and
  // the menu that was used comes back in it.
  if (OnBuildIndicatorTitleMenu)
    OnBuildIndicatorTitleMenu(grid, popupMenu);
  else
    DefaultBuildIndicatorTitleMenu(grid, popupMenu);
}

bool TDBGridEhCenter::LocateText(TCustomDBGridEh* grid, const String& fieldName, const String& text,
                                 TLocateTextOptionsEh options, TLocateTextDirectionEh direction,
                                 TLocateTextMatchingEh matching, TLocateTextTreeFindRangeEh treeFindRange,
                                 Cardinal timeOut,
                                 const std::function<void(TColumnEh*, bool&)>& checkValueEvent) {
  // A handler takes over the whole search and its answer is returned unchanged. The time limit and
  // the check event are passed on to the default search only.
  if (OnLocateText) return OnLocateText(grid, fieldName, text, options, direction, matching, treeFindRange);
  return DefaultLocateText(grid, fieldName, text, options, direction, matching, treeFindRange, timeOut,
                           checkValueEvent);
}

bool TDBGridEhCenter::MoveRecords(TCustomDBGridEh* grid, TBMListEh* bookmarkList, Integer toRecNo,
                                  bool checkOnly) {
  return DefaultMoveRecords(grid, bookmarkList, toRecNo, checkOnly);
}

namespace {
// The grid's dataset and the features entry registered for its class; nil entry when either is missing.
TDatasetFeaturesEh* CenterDataSetFeatures(TCustomDBGridEh* grid, TDataSet*& dataSet) {
  TDataSource* source = grid ? grid->GetDataSource() : nullptr;
  dataSet = source ? source->GetDataSet() : nullptr;
  return FindDataSetFeatures(dataSet);
}
}  // namespace

// Sorting and moving reach a dataset only through the features registered for its class.
void TDBGridEhCenter::DefaultApplySorting(TCustomDBGridEh* grid) {
  TDataSet* dataSet = nullptr;
  if (TDatasetFeaturesEh* features = CenterDataSetFeatures(grid, dataSet))
    features->ApplySorting(grid, dataSet, dataSet->GetActive());
}

void TDBGridEhCenter::DefaultCellMouseClick(TCustomDBGridEh*, TGridCoord, TMouseButton, TShiftState, Integer,
                                            Integer) {}

bool TDBGridEhCenter::DefaultMoveRecords(TCustomDBGridEh* grid, TBMListEh* bookmarkList, Integer toRecNo,
                                         bool checkOnly) {
  TDataSet* dataSet = nullptr;
  TDatasetFeaturesEh* features = CenterDataSetFeatures(grid, dataSet);
  return features && features->MoveRecords(grid, bookmarkList, toRecNo, checkOnly);
}

void TDBGridEhCenter::ForwardToDataSetFeatures(TCustomDBGridEh* grid, Integer value1, bool value2,
                                               Integer value3) {
  TDataSet* dataSet = nullptr;
  if (TDatasetFeaturesEh* features = CenterDataSetFeatures(grid, dataSet))
    features->ForwardedFromGrid(dataSet, value1, value2, value3);
}

void TDBGridEhCenter::DefaultIndicatorTitleMouseDown(TCustomDBGridEh* grid, TGridCoord cell,
                                                     TMouseButton button, TShiftState shift, Integer x,
                                                     Integer y) {
  if (grid) grid->IndicatorTitleMouseDown(cell, button, shift, x, y);
}

bool TDBGridEhCenter::DefaultLocateText(TCustomDBGridEh* grid, const String& fieldName, const String& text,
                                        TLocateTextOptionsEh options, TLocateTextDirectionEh direction,
                                        TLocateTextMatchingEh matching, TLocateTextTreeFindRangeEh,
                                        Cardinal timeOut,
                                        const std::function<void(TColumnEh*, bool&)>& checkValueEvent) {
  TCustomDBGridEh::TLocateTextCheckCellEh check;
  if (checkValueEvent) check = checkValueEvent;
  return TCustomDBGridEh::LocateTextInGrid(grid, fieldName, text, options, direction, matching, timeOut,
                                           check);
}

void TDBGridEhCenter::ExecuteFindDialog(TCustomDBGridEh* grid, const String& text, bool modal) {
  // The dialog is reached through a procedure pointer that can be unset. The user then gets an
  // error message, since calling through a null pointer would crash.
  if (!ShowDBGridEhFindDialogProc)
    throw Exception(u"Поиск недоступен: окно поиска не подключено к программе.");
  ShowDBGridEhFindDialogProc(grid, text, String(), modal, nullptr);
}

Integer TDBGridEhCenter::CalcIndicatorRowNumAreaWidth(TCustomDBGridEh* grid) {
  return grid->DefaultCalcIndicatorRowNumAreaWidth();
}

void TDBGridEhCenter::GetGroupingPanelColumnText(TCustomDBGridEh*, TColumnEh* column, String& text) {
  text = column->GetTitle()->GetCaption();
}

// Chooses the marker a column gets first. Text and memo fields get smUpEh, which
// GetSortOrderForSortMarker turns into ascending order, so names start at A. Other fields, and
// columns without a field, get smDownEh, so the largest number or the latest date comes first.
TSortMarkerEh TDBGridEhCenter::GetFirstSortMarkerState(TCustomDBGridEh*, TColumnEh* column) {
  TField* field = column ? column->GetField() : nullptr;
  if (!field) return smDownEh;
  const TFieldType type = field->GetDataType();
  if (dynamic_cast<TStringField*>(field) || type == ftMemo || type == ftFmtMemo || type == ftWideMemo)
    return smUpEh;
  return smDownEh;
}

TSortOrderEh TDBGridEhCenter::GetSortOrderForSortMarker(TCustomDBGridEh*, TColumnEh*,
                                                        TSortMarkerEh sortMarker) {
  // A column without a marker has no sort order, so callers must leave such columns out before
  // asking; the exception makes a missed one visible.
  switch (sortMarker) {
    case smDownEh:
      return soDescEh;
    case smUpEh:
      return soAscEh;
    default:
      throw Exception(u"SortOrder for SortMarker None is not defined.");
  }
}

namespace {
bool CenterFieldTypeComparable(TColumnEh* column) {
  TField* field = column ? column->GetField() : nullptr;
  // A column without a field is not excluded: there is no type that would speak against it.
  if (!field) return true;
  static const TFieldTypes comparable{
      ftString,    ftSmallint,      ftInteger,  ftWord,         ftBoolean,     ftFloat,    ftCurrency,
      ftBCD,       ftDate,          ftTime,     ftDateTime,     ftAutoInc,     ftMemo,     ftFmtMemo,
      ftFixedChar, ftWideString,    ftLargeint, ftADT,          ftVariant,     ftGuid,     ftTimeStamp,
      ftFMTBcd,    ftFixedWideChar, ftWideMemo, ftOraTimeStamp, ftOraInterval, ftLongWord, ftShortint,
      ftByte,      ftExtended,      ftSingle};
  return comparable.Contains(field->GetDataType());
}
}  // namespace

bool TDBGridEhCenter::CanColumnValueReadAsText(TCustomDBGridEh*, TColumnEh* column) {
  return CenterFieldTypeComparable(column);
}

bool TDBGridEhCenter::ColumnValueTypeIsComparable(TCustomDBGridEh*, TColumnEh* column) {
  return CenterFieldTypeComparable(column);
}

TDBGridEhSettingsKeeperOptions TDBGridEhCenter::GetGridSettingsKeeperOptions(TCustomDBGridEh* grid) {
  TDBGridEhSettingsKeeperOptions result;
  if (grid->GetRowSizingAllowed()) result.Include(gskoRowHeightEh);
  if (grid->GetSearchPanel()->GetEnabled())
    result =
        result + TDBGridEhSettingsKeeperOptions{gskoSearchPanelScopesEh, gskoSearchPanelCaseSensitiveEh,
                                                gskoSearchPanelWholeWordsEh, gskoSearchPanelBeginsWithEh};
  return result;
}

TColumnEhSettingsKeeperOptions TDBGridEhCenter::GetColumnSettingsKeeperOptions(TCustomDBGridEh* grid) {
  // Visibility is kept in every case; each other setting only when the grid has the matching
  // feature switched on. Drop-down sizes, for example, are left out of a grid that does not allow
  // editing.
  TColumnEhSettingsKeeperOptions result{cskoColVisibleEh};
  const TDBGridEhOptions optionsEh = grid->GetOptionsEh();
  if (optionsEh.Contains(dghColumnMove)) result.Include(cskoColIndexEh);
  if (optionsEh.Contains(dghColumnResize)) result.Include(cskoColWidthsEh);
  if (optionsEh.Contains(dghAutoSortMarking)) result.Include(cskoSortMarkerEh);
  if (grid->GetDBOptions().Contains(dgEditing)) {
    result.Include(cskoDropDownRowsEh);
    result.Include(cskoDropDownWidthEh);
  }
  if (grid->GetRowPanel()->GetActive()) result.Include(cskoRowPanelColPlacementEh);
  if (grid->GetSTFilter()->GetVisible()) result.Include(cskoColSTFilterEh);
  return result;
}

void TDBGridEhCenter::MenuVisibleColumnClick(TColumnEh* column, TMenuItem* item) {
  TCustomDBGridEh* grid = column ? column->GetDBGrid() : nullptr;
  if (!grid) return;
  // The last visible column cannot be hidden: the count is then 1 and the method returns before
  // the column or the check mark changes. A hidden column passes this test and can be shown.
  if (column->GetVisible() && grid->GetVisibleColumns()->GetCount() < 2) return;
  GridsEh::TInplaceEdit* editor = grid->GetInplaceEditor();
  // An open editor is closed around the change and shown again afterwards, because showing or
  // hiding a column can move the cell it covers.
  if (editor && editor->GetVisible()) {
    grid->HideEditor();
    column->SetVisible(!column->GetVisible());
    grid->ShowEditor();
  } else {
    column->SetVisible(!column->GetVisible());
  }
  // The mark is flipped and not read back from the column, so it is right only if it matched the
  // column's visibility when the menu was built.
  if (item) item->SetChecked(!item->GetChecked());
}

// ---- Menus ----

namespace {
const Char* const kIndicatorTitlePopupMenuName = u"DBGridEhIndicatorTitlePopupMenu";

// The unit-wide objects live on the screen and are found again by name, so that a menu which freed one
// with its items leaves no dangling pointer behind.
template <class T>
T* CenterScreenObject(const String& name) {
  if (auto* found = dynamic_cast<T*>(Screen->FindComponent(name))) return found;
  // Screen becomes the owner, so the object outlives the center that asked for it. It stays until
  // FreeCenterMenus deletes it or Screen goes away.
  auto* made = new T(Screen);
  made->SetName(name);
  return made;
}

TPopupMenuEh* CenterIndicatorTitlePopup() {
  return CenterScreenObject<TPopupMenuEh>(kIndicatorTitlePopupMenuName);
}

String CenterIndicatorTitleItemName(TDBGridEhStyleIndicatorTitleMenuEh kind) {
  // The name is built from the number of the kind alone, so FreeCenterMenus can form it again and
  // find the item without keeping a pointer.
  return u"DBGridEhIndicatorTitleMenuItem" + IntToStr(static_cast<Integer>(kind));
}

TDBGridEhIndicatorTitleMenuItemEh* CenterIndicatorTitleItem(TDBGridEhStyleIndicatorTitleMenuEh kind) {
  auto* item = CenterScreenObject<TDBGridEhIndicatorTitleMenuItemEh>(CenterIndicatorTitleItemName(kind));
  item->TitleMenu = kind;
  return item;
}

// The seven items of the search panel's options menu, in the order the menu shows them.
enum class TSearchOptionItem {
  Scope,
  CurrentColumn,
  EntireGrid,
  CaseSensitive,
  WholeWords,
  BeginsWith,
  Close
};
// The scope item must stand before its two sub-items, because FreeCenterMenus walks this table
// backwards and relies on reaching the sub-items first.
constexpr TSearchOptionItem kSearchOptionItems[] = {
    TSearchOptionItem::Scope,         TSearchOptionItem::CurrentColumn, TSearchOptionItem::EntireGrid,
    TSearchOptionItem::CaseSensitive, TSearchOptionItem::WholeWords,    TSearchOptionItem::BeginsWith,
    TSearchOptionItem::Close};

String CenterSearchOptionItemName(TSearchOptionItem kind) {
  // The name also serves as the item's identity: MenuSearchPanelOptionsClick compares it to find
  // out which option was clicked, so an item given another name would no longer respond.
  return u"DBGridEhSearchPanelOptionsMenuItem" + IntToStr(static_cast<Integer>(kind));
}

TDBGridEhMenuItem* CenterSearchOptionItem(TSearchOptionItem kind) {
  return CenterScreenObject<TDBGridEhMenuItem>(CenterSearchOptionItemName(kind));
}

void FreeCenterMenus() {
  // Without Screen there is nothing to look up. An item that was never made is found as null, and
  // deleting null does nothing.
  if (!Screen) return;
  for (const TDBGridEhStyleIndicatorTitleMenuEh kind :
       {itmVisibleColumnsEh, itmCut, itmCopy, itmPaste, itmDelete, itmSelectAll})
    delete Screen->FindComponent(CenterIndicatorTitleItemName(kind));
  // The sub-items first: freeing the scope item would take them along.
  for (auto it = std::rbegin(kSearchOptionItems); it != std::rend(kSearchOptionItems); ++it)
    delete Screen->FindComponent(CenterSearchOptionItemName(*it));
  delete Screen->FindComponent(kIndicatorTitlePopupMenuName);
}
}  // namespace

void ClearPopupMenuKeepingSharedItems(TPopupMenu* menu) {
  TMenuItem* root = menu->GetItems();
  while (root->GetCount() > 0) {
    // Taking the first item each time keeps the index valid while the list shrinks. The item is
    // detached before its owner is checked: items made for this menu are deleted, while shared
    // ones belong to Screen and must survive for the next build.
    TMenuItem* item = root->GetItem(0);
    root->Remove(item);
    if (item->GetOwner() == menu) delete item;
  }
}

void TDBGridEhCenter::DefaultBuildIndicatorTitleMenu(TCustomDBGridEh* grid, TPopupMenu*& popupMenu) {
  // Without a menu from the caller the shared popup is used, emptied of what the last call put
  // there. A menu passed in keeps its items and is extended, with a separator line when it already
  // has some.
  if (!popupMenu) {
    TPopupMenuEh* shared = CenterIndicatorTitlePopup();
    ClearPopupMenuKeepingSharedItems(shared);
    popupMenu = shared;
  } else if (popupMenu->GetItems()->GetCount() > 0) {
    auto* line = new TMenuItem(popupMenu);
    line->SetCaption(u"-");
    popupMenu->GetItems()->Add(line);
  }
  if (!grid) return;
  if (grid->GetIndicatorTitle()->GetUseGlobalMenu()) AddStandardIndicatorTitleItems(grid, popupMenu);
  TPopupMenu* dropdown = grid->GetIndicatorTitle()->GetDropdownMenu();
  if (!dropdown || dropdown->GetItems()->GetCount() == 0) return;
  // A separator is needed only when something stands above the form's items, so the menu does not
  // begin with a line when the standard items are switched off.
  if (popupMenu->GetItems()->GetCount() > 0) {
    auto* line = new TMenuItem(popupMenu);
    line->SetCaption(u"-");
    popupMenu->GetItems()->Add(line);
  }
  // The form's own items follow the standard ones, without their submenus.
  for (Integer i = 0; i < dropdown->GetItems()->GetCount(); ++i) {
    TMenuItem* source = dropdown->GetItems()->GetItem(i);
    // The copies belong to the popup menu, unlike the shared items, so
    // ClearPopupMenuKeepingSharedItems deletes them before the next build. The form's own menu
    // keeps its originals.
    auto* copy = new TMenuItem(popupMenu);
    copy->SetTag(source->GetTag());
    CopyPopupMenuItemFields(copy, source);
    popupMenu->GetItems()->Add(copy);
    popupMenu->SetImages(source->GetParentMenu() ? source->GetParentMenu()->GetImages() : nullptr);
  }
}

void TDBGridEhCenter::AddStandardIndicatorTitleItems(TCustomDBGridEh* grid, TPopupMenu* popupMenu) {
  TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  const TGridEditActionsEh actions = grid->GetEditActions();
  struct TitleItem {
    TDBGridEhStyleIndicatorTitleMenuEh kind;
    String caption;
    bool enabled;
    TShortCut shortCut;
  };
  // Only the items asked for are worked out: the checks look at the selection and the clipboard.
  const auto item = [&](TDBGridEhStyleIndicatorTitleMenuEh kind) -> TitleItem {
    // An edit item is enabled only when the grid can do the action now and its edit actions allow
    // it; both are evaluated once per build. The remaining kind, the visible columns, is always
    // enabled and has the shortcut 0, which means none.
    switch (kind) {
      case itmCut:
        return {kind, texts->GetCut(), grid->CheckCutAction() && actions.Contains(geaCutEh),
                ShortCut('X', TShiftState{ssCtrl})};
      case itmCopy:
        return {kind, texts->GetCopy(), grid->CheckCopyAction() && actions.Contains(geaCopyEh),
                ShortCut('C', TShiftState{ssCtrl})};
      case itmPaste:
        return {kind, texts->GetPaste(), grid->CheckPasteAction() && actions.Contains(geaPasteEh),
                ShortCut('V', TShiftState{ssCtrl})};
      case itmDelete:
        return {kind, texts->GetDelete(), grid->CheckDeleteAction() && actions.Contains(geaDeleteEh),
                ShortCut('D', TShiftState{ssCtrl})};
      case itmSelectAll:
        return {kind, texts->GetSelectAll(), grid->CheckSelectAllAction() && actions.Contains(geaSelectAllEh),
                ShortCut('A', TShiftState{ssCtrl})};
      default:
        return {kind, texts->GetVisibleColumns(), true, 0};
    }
  };
  for (const TDBGridEhStyleIndicatorTitleMenuEh kind :
       {itmVisibleColumnsEh, itmCut, itmCopy, itmPaste, itmDelete, itmSelectAll}) {
    if (!indicatorTitleMenus_.Contains(kind)) continue;
    const TitleItem wanted = item(kind);
    TDBGridEhIndicatorTitleMenuItemEh* menuItem = CenterIndicatorTitleItem(kind);
    // The item is shared by all grids and can still sit in the menu it was last shown in. It has
    // to leave that parent before it can be added here, and the properties below are set anew
    // because they describe the previous grid.
    if (TMenuItem* parent = menuItem->GetParent()) parent->Remove(menuItem);
    menuItem->Grid = grid;
    menuItem->SetCaption(wanted.caption);
    menuItem->SetEnabled(wanted.enabled);
    menuItem->SetShortCut(wanted.shortCut);
    if (kind == itmVisibleColumnsEh) {
      // This item opens a submenu and does nothing on its own click. The column items of the last
      // build are deleted first, since they can point to the columns of another grid; the loop
      // relies on a deleted item leaving its parent.
      menuItem->OnClick = nullptr;
      while (menuItem->GetCount() > 0) delete menuItem->GetItem(menuItem->GetCount() - 1);
      const bool multiTitle = grid->GetTitleParams()->GetMultiTitle();
      for (Integer i = 0; i < grid->GetColumns()->GetCount(); ++i) {
        TColumnEh* column = grid->GetColumns()->GetColumn(i);
        String caption = column->GetTitle()->GetCaption();
        // A column without a caption would give a nameless entry, so it is not offered.
        if (caption.empty()) continue;
        // In a multi-level title the bar separates the levels: "Price|Net" is shown as "Price -
        // Net".
        if (multiTitle) caption = StringReplace(caption, u"|", u" - ", TReplaceFlags{rfReplaceAll});
        auto* columnItem = new TColumnEhMenuItem(popupMenu);
        columnItem->ColumnEh = column;
        columnItem->SetCaption(caption);
        columnItem->SetChecked(column->GetVisible());
        // The menu stays open so that several columns can be switched in one go. That is why
        // MenuVisibleColumnClick updates the check mark itself.
        columnItem->SetCloseMenuOnClick(false);
        columnItem->OnClick = [this](TObject* sender) { MenuVisibleColumnClick(sender); };
        menuItem->Add(columnItem);
      }
    } else {
      menuItem->OnClick = [this](TObject* sender) { IndicatorTitleMenuItemClick(sender); };
    }
    popupMenu->GetItems()->Add(menuItem);
  }
}

void TDBGridEhCenter::IndicatorTitleMenuItemClick(TObject* sender) {
  auto* item = dynamic_cast<TDBGridEhIndicatorTitleMenuItemEh*>(sender);
  // A grid that has left this center since the menu was built is not reached any more.
  if (!item || !item->Grid || !GridInChangeNotification(item->Grid)) return;
  TCustomDBGridEh* grid = item->Grid;
  switch (item->TitleMenu) {
    case itmCut:
      grid->CutToClipboard();
      break;
    case itmCopy:
      grid->CopyToClipboard();
      break;
    case itmPaste:
      grid->PasteFromClipboard();
      break;
    case itmDelete:
      grid->DeleteSelection();
      break;
    case itmSelectAll:
      grid->GetSelection()->SelectAll();
      break;
    default:
      break;
  }
}

void TDBGridEhCenter::BuildSearchPanelOptionsPopupMenu(TCustomDBGridEh* grid, TPopupMenu*& popupMenu) {
  if (!grid || !popupMenu) return;
  TDBGridSearchPanelEh* panel = grid->GetSearchPanel();
  const TDBGridSearchPanelOptionsMenuItemsEh wanted = panel->GetOptionsPopupMenuItems();
  TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  const auto take = [&](TSearchOptionItem kind, const String& caption, bool checked, Integer tag) {
    // Works like the indicator items: the shared item is fetched, taken out of its old parent, and
    // every property that could still belong to the last grid is set again. The click handler does
    // not read the tag.
    TDBGridEhMenuItem* item = CenterSearchOptionItem(kind);
    if (TMenuItem* parent = item->GetParent()) parent->Remove(item);
    item->Grid = grid;
    item->SetCaption(caption);
    item->SetChecked(checked);
    item->SetTag(tag);
    item->SetEnabled(true);
    // Only the closing item ends the menu; the options leave it open so that several can be
    // changed in a row.
    item->SetCloseMenuOnClick(kind == TSearchOptionItem::Close);
    item->OnClick = [this](TObject* sender) { MenuSearchPanelOptionsClick(sender); };
    return item;
  };
  TMenuItem* root = popupMenu->GetItems();
  if (wanted.Contains(gsmuSearchScopesEh)) {
    // The sub-items are shared too, so they are only detached here, not deleted, before the two
    // scope choices are added again.
    TDBGridEhMenuItem* scope = take(TSearchOptionItem::Scope, texts->GetSearchScopeEh(), false, 0);
    while (scope->GetCount() > 0) scope->Remove(scope->GetItem(0));
    root->Add(scope);
    const TDBGridSearchPanelScopeEh current = panel->GetSearchScope();
    scope->Add(take(TSearchOptionItem::CurrentColumn, texts->GetCurrentColumnEh(),
                    current == gssCurrentColumnEh, 0));
    scope->Add(
        take(TSearchOptionItem::EntireGrid, texts->GetTheEntireGridEh(), current == gssEntireGridEh, 1));
  }
  if (wanted.Contains(gsmuCaseSensitiveEh))
    root->Add(
        take(TSearchOptionItem::CaseSensitive, texts->GetCaseSensitiveEh(), panel->GetCaseSensitive(), 0));
  if (wanted.Contains(gsmuWholeWordsEh))
    root->Add(take(TSearchOptionItem::WholeWords, texts->GetWholeWordsEh(), panel->GetWholeWords(), 1));
  if (wanted.Contains(gsmuBeginsWithEh))
    root->Add(
        take(TSearchOptionItem::BeginsWith, texts->GetBeginsWithEh(), panel->GetCellBeginsWithMode(), 1));
  // The closing item is added only when the menu has other entries, so an empty menu stays empty.
  // Its click matches no option in MenuSearchPanelOptionsClick; the closing comes from the item's
  // own close setting.
  if (root->GetCount() > 0)
    root->Add(take(TSearchOptionItem::Close, texts->GetCloseInBracketsEh(), false, 1));
}

void TDBGridEhCenter::MenuSearchPanelOptionsClick(TObject* sender) {
  auto* item = dynamic_cast<TDBGridEhMenuItem*>(sender);
  // A grid that has left this center since the menu was built is not reached any more.
  if (!item || !item->Grid || !GridInChangeNotification(item->Grid)) return;
  TDBGridSearchPanelEh* panel = item->Grid->GetSearchPanel();
  const bool was = item->GetChecked();
  const auto is = [item](TSearchOptionItem kind) {
    return item->GetName() == CenterSearchOptionItemName(kind);
  };
  // The two scope items act as a pair: a click on either moves the scope and both checks.
  if (is(TSearchOptionItem::CurrentColumn) || is(TSearchOptionItem::EntireGrid)) {
    const bool current = is(TSearchOptionItem::CurrentColumn);
    TDBGridEhMenuItem* other =
        CenterSearchOptionItem(current ? TSearchOptionItem::EntireGrid : TSearchOptionItem::CurrentColumn);
    // Clicking the unchecked current-column item has was = false: it becomes checked, the other
    // unchecked, and the scope goes to the current column. Clicking it again has was = true: the
    // checks swap and the scope goes to the entire grid. For the entire-grid item the choice is
    // reversed.
    item->SetChecked(!was);
    other->SetChecked(was);
    panel->SetSearchScope((current ? was : !was) ? gssEntireGridEh : gssCurrentColumnEh);
    return;
  }
  // The clicked option selects the panel's setter, and the same toggling code then serves all
  // three. An item that is none of them leaves the pointer null, and the click changes nothing.
  void (TDBGridSearchPanelEh::*setter)(bool) = nullptr;
  if (is(TSearchOptionItem::CaseSensitive)) setter = &TDBGridSearchPanelEh::SetCaseSensitive;
  if (is(TSearchOptionItem::WholeWords)) setter = &TDBGridSearchPanelEh::SetWholeWords;
  if (is(TSearchOptionItem::BeginsWith)) setter = &TDBGridSearchPanelEh::SetCellBeginsWithMode;
  if (!setter) return;
  item->SetChecked(!was);
  (panel->*setter)(!was);
}

void TDBGridEhCenter::MenuVisibleColumnClick(TObject* sender) {
  if (auto* item = dynamic_cast<TColumnEhMenuItem*>(sender)) MenuVisibleColumnClick(item->ColumnEh, item);
}

TPopupMenu* TDBGridEhCenter::GetCellPopupMenu(TCustomDBGridEh* grid, TGridCoord cell, TCellAreaTypeEh area,
                                              TColumnEh* column) {
  // The internal version must be called here: the grid's public GetCellPopupMenu asks this center
  // first, so calling it would go round without end. BuildCellPopupMenu follows the same rule.
  return grid->InternalGetCellPopupMenu(cell, area, column);
}

void TDBGridEhCenter::BuildCellPopupMenu(TCustomDBGridEh* grid, TPopupMenu* menu, TGridCoord cell,
                                         TCellAreaTypeEh area, TColumnEh* column) {
  grid->InternalBuildCellPopupMenu(menu, cell, area, column);
}

// The grid's side of the menus: the center answers when the grid has one.
TPopupMenu* TCustomDBGridEh::GetCellPopupMenu(TGridCoord cell, TCellAreaTypeEh area, TColumnEh* column) {
  return center_ ? center_->GetCellPopupMenu(this, cell, area, column)
                 : InternalGetCellPopupMenu(cell, area, column);
}

void TCustomDBGridEh::BuildCellPopupMenu(TPopupMenu* menu, TGridCoord cell, TCellAreaTypeEh area,
                                         TColumnEh* column) {
  if (center_)
    center_->BuildCellPopupMenu(this, menu, cell, area, column);
  else
    InternalBuildCellPopupMenu(menu, cell, area, column);
}

// ======================= Unit routines =======================

void GetComponentStoragePath(TComponent* component, String& path) {
  path.clear();
  if (!component) return;
  // A form is identified by its class and not its name, so different instances of the same form
  // share one path.
  if (dynamic_cast<TCustomForm*>(component)) {
    path = component->ClassName();
    return;
  }
  // The path grows from the component outwards, through its owners up to the first form. Grid1
  // owned by Frame1 on a form of class TMainForm gives "TMainFormFrame1.Grid1". Without a form
  // among the owners, all of their names are joined by dots.
  path = component->GetName();
  for (TComponent* owner = component->GetOwner(); owner; owner = owner->GetOwner()) {
    if (dynamic_cast<TCustomForm*>(owner)) {
      path = owner->ClassName() + path;
      return;
    }
    path = owner->GetName() + u"." + path;
  }
}

void SwapRectSides(TRect& rect) {
  // Both sizes are read before either side is changed, since the first assignment would alter the
  // width. The top left corner stays: (10, 20, 110, 50) is 100 by 30 and becomes (10, 20, 40,
  // 120).
  const Integer width = rect.Width(), height = rect.Height();
  rect.Right = rect.Left + height;
  rect.Bottom = rect.Top + width;
}

void BeginWaitCursor() {
  // Only the outermost call saves the cursor. A nested one would save the hourglass itself, and
  // the original cursor would be lost. Each call needs a matching EndWaitCursor, also when the
  // work between them throws.
  if (waitCursorCount++ == 0 && Screen) {
    waitCursorSaved = Screen->GetCursor();
    Screen->SetCursor(crHourGlass);
  }
}

void EndWaitCursor() {
  // A call without a matching start is ignored. A count of -1 would keep the next BeginWaitCursor
  // from seeing zero, and the hourglass would not appear.
  if (waitCursorCount == 0) return;
  if (--waitCursorCount == 0 && Screen) Screen->SetCursor(waitCursorSaved);
}
