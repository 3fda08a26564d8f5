// The pivot grid control: its cell parameters, the rebuild from the data source, row heights and
// column widths with pinned grand totals, and the data source's notifications.
#include <algorithm>

#include "gridlib/base/GridLibCore.h"
#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/dbgrid/DBGridEhFilterDropDownForm.h"
#include "gridlib/pivot/PivotGridsEh.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StyleManager.h"
#include "platform/graphics/Gdi.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/ScopeGuard.h"

// ---- Cell parameters ----

TPivotGridCellParamsEh::TPivotGridCellParamsEh(TCustomPivotGridEh* grid) : FGrid(grid) {
  // The grid's font is copied in before the change handler is attached, so filling the fonts at
  // creation never counts as an edit. The handler receives only the sender, and FontChanged finds
  // the index by comparing addresses.
  for (Integer i = 0; i < 5; ++i) {
    FFonts[i] = std::make_unique<TFont>();
    RefreshDefaultFont(i);
    FFonts[i]->OnChange = [this](TObject* sender) { FontChanged(sender); };
  }
}

TPivotGridCellParamsEh::~TPivotGridCellParamsEh() = default;

TFont* TPivotGridCellParamsEh::DefaultFont() const { return FGrid->GetFont(); }

void TPivotGridCellParamsEh::RefreshDefaultFont(Integer index) {
  // A font with settings of its own is left alone, which lets RefreshDefaultFonts run over all
  // five without losing any.
  if (!FParent[index]) return;
  TFont* font = FFonts[index].get();
  // The copy is not a change of the user's: the parent flag stays.
  TNotifyEvent saved = font->OnChange;
  font->OnChange = nullptr;
  // The handler returns on every way out, even if the copy throws; a font left without it would
  // stop reporting edits.
  auto restore = MakeScopeExit([&] { font->OnChange = saved; });
  font->Assign(DefaultFont());
  // Font 1 is the grid's font plus bold. The style is set while the handler is still detached,
  // because this change too would otherwise clear the parent flag.
  if (index == 1) font->SetStyle(font->GetStyle() + TFontStyles{fsBold});
}

void TPivotGridCellParamsEh::RefreshDefaultFonts() {
  for (Integer i = 0; i < 5; ++i) RefreshDefaultFont(i);
}

void TPivotGridCellParamsEh::Assign(TPersistent* source) {
  auto* from = dynamic_cast<TPivotGridCellParamsEh*>(source);
  if (!from) return TPersistent::Assign(source);
  for (Integer i = 0; i < 5; ++i) {
    // A font that follows the grid stays following it: only a font of its own is copied.
    if (!from->FParent[i]) FFonts[i]->Assign(from->FFonts[i].get());
    FParent[i] = from->FParent[i];
    // A font that follows its grid is refilled from this grid's font, not the source's, so the two
    // grids may show different fonts after the copy. For a font of its own the call returns at
    // once.
    RefreshDefaultFont(i);
  }
  // Colours are copied as stored: a clDefault stays clDefault and is resolved against this grid by
  // the Actual functions.
  FAxisColor = from->FAxisColor;
  FDataColor = from->FDataColor;
  FDataAggregateColor = from->FDataAggregateColor;
  FFieldNameColor = from->FFieldNameColor;
  FGrid->CellParamsChanged();
}

void TPivotGridCellParamsEh::FontChanged(TObject* sender) {
  // Editing a font directly turns it into one of its own, and later changes of the grid's font no
  // longer reach it until SetParent turns the flag back on.
  for (Integer i = 0; i < 5; ++i)
    if (FFonts[i].get() == sender) FParent[i] = false;
  FGrid->CellParamsChanged();
}

void TPivotGridCellParamsEh::SetParent(Integer index, bool value) {
  if (FParent[index] == value) return;
  FParent[index] = value;
  // Turning the flag on overwrites the font's own settings with the grid's. Turning it off keeps
  // the present look as the starting point for edits.
  if (value) RefreshDefaultFont(index);
  FGrid->CellParamsChanged();
}

void TPivotGridCellParamsEh::SetColor(TColor& field, TColor value) {
  // An equal value stops here, which spares the full relayout that CellParamsChanged runs.
  if (field == value) return;
  field = value;
  FGrid->CellParamsChanged();
}

TColor TPivotGridCellParamsEh::ActualDataColor() const {
  return FDataColor == clDefault ? FGrid->GetInternalColor() : FDataColor;
}

TColor TPivotGridCellParamsEh::ActualDataAggregateColor() const {
  if (FDataAggregateColor != clDefault) return FDataAggregateColor;
  const TColor data = ActualDataColor();
  // Both sides go through ColorToRGB, so a system colour that resolves to white counts as white.
  // Only then do aggregates get the fixed tint; on any other background they share the data
  // colour.
  return ColorToRGB(data) == ColorToRGB(clWhite) ? static_cast<TColor>(0xF0FBFF) : data;
}

TColor TPivotGridCellParamsEh::ActualAxisColor() const {
  return FAxisColor == clDefault ? FGrid->GetInternalFixedColor() : FAxisColor;
}

TColor TPivotGridCellParamsEh::ActualFieldNameColor() const {
  // A colour that was set explicitly is returned unmixed, under a custom style as well.
  if (FFieldNameColor != clDefault) return FFieldNameColor;
  const auto base = static_cast<TColor>(0xF0CAA6);
  // A dark style writes light text: its version of the light blue leans to the style's window colour.
  if (!TStyleManager::IsCustomStyleActive()) return base;
  return MixColorsEh(base, StyleServices()->GetSystemColor(clWindow), 160);
}

void TPivotGridLineParamsEh::Assign(TPersistent* source) {
  // The cast is to the base line colours type, so the colours of any grid of that family can be
  // copied, not only a pivot grid's.
  auto* from = dynamic_cast<TGridLineColorsEh*>(source);
  if (!from) return TPersistent::Assign(source);
  SetBrightColor(from->GetAssignedBrightColor());
  SetDarkColor(from->GetAssignedDarkColor());
}

TPivotCellDrawParamsEh::TPivotCellDrawParamsEh() = default;
TPivotCellDrawParamsEh::~TPivotCellDrawParamsEh() = default;

// ---- The control ----

TCustomPivotGridEh::TCustomPivotGridEh(TComponent* owner) : TCustomGridEh(owner) {
  // Right to left the signs, buttons and markers stand mirrored in their cells: the texts follow them.
  SetReflectCellTextAlignment(true);
  RecreateScrollBars();
  GetHorzScrollBar()->SetSmoothStep(true);
  GetVertScrollBar()->SetSmoothStep(true);
  RecreateGridLineColors();
  // Until this is set, Resize and the font branch of WndProc find a null pointer and skip their
  // layout work, so messages that arrive during construction do no harm to members not yet built.
  FCellParams.reset(CreateGridCellParams());
  FDrawParams = std::make_unique<TPivotCellDrawParamsEh>();
  // Rows keep one height; editing stays closed until the application opens a cell.
  SetPivotOptions({pgoColSizingEh, pgoEditingEh, pgoWantTabEh, pgoFieldDraggingEh, pgoGrandTotalColumnEh,
                   pgoGrandTotalRowEh, pgoDataSortingEh, pgoDataFiltersEh});
  SetDefaultColWidth(80);
  // When the array changes its own layout it calls back here, and the grid only has to size and
  // restore itself, not rebuild the array.
  FArray.OnLayoutChanged = [this] { ArrayLayoutChanged(); };
  FProgressPanel = new TPivotProgressIndicatorPanelEh(this);
  FProgressPanel->SetParent(this);
  FSelInfoPanel = new TPivotGridSelectionInfoPanel(this, this);
  FSelInfoPanel->SetParent(GetHorzScrollBarPanelControl());
  FSelInfoPanel->SetVisible(false);
  FPrintService = new TPivotGridPrintServiceEh(this);
  FPrintService->SetName(u"PrintService");
  FPrintService->SetGrid(this);
  EmptyGridData();
}

TCustomPivotGridEh::~TCustomPivotGridEh() {
  // The shared filter drop-down may not call back into a grid that is gone.
  if (FInTitleFilterListboxVisible) FilterDropDownForm()->Close();
  if (GetPivotDataSource()) {
    // Both registrations are undone while the source can still be reached; the array lets go of it
    // afterwards.
    GetPivotDataSource()->UnRegisterChanges(this);
    GetPivotDataSource()->RemoveFreeNotification(this);
  }
  FArray.SetPivotDataSource(nullptr);
}

void TCustomPivotGridEh::SetPivotDataSource(TPivotDataSourceEh* value) {
  TPivotDataSourceEh* old = GetPivotDataSource();
  if (old == value) return;
  if (old) {
    old->UnRegisterChanges(this);
    old->RemoveFreeNotification(this);
  }
  // The switch sits between leaving the old source and joining the new one, so at no point is the
  // grid registered with a source that it doesn't show.
  FArray.SetPivotDataSource(value);
  if (value) {
    value->RegisterChanges(this);
    value->FreeNotification(this);
  }
  if (DataSourceIsEmpty())
    EmptyGridData();
  else
    RebuildGrid();
}

TPivotGridCellParamsEh* TCustomPivotGridEh::CreateGridCellParams() {
  return new TPivotGridCellParamsEh(this);
}

void TCustomPivotGridEh::RecreateGridCellParams() {
  // The new object starts from defaults: fonts and colours set on the previous one are dropped,
  // and pointers to it become invalid.
  FCellParams.reset(CreateGridCellParams());
  CellParamsChanged();
}

TGridLineColorsEh* TCustomPivotGridEh::CreateGridLineColors() { return new TPivotGridLineParamsEh(this); }

TPivotGridLineParamsEh* TCustomPivotGridEh::GetGridLineParams() const {
  // The cast is unchecked and relies on the line colours object being the kind that
  // CreateGridLineColors makes. An override has to return a type derived from it.
  return static_cast<TPivotGridLineParamsEh*>(GetGridLineColors());
}

void TCustomPivotGridEh::SetGridLineParams(TPivotGridLineParamsEh* value) {
  GetGridLineParams()->Assign(value);
  Invalidate();
}

// No repaint is requested here because Assign ends in CellParamsChanged, which lays out and
// invalidates.
void TCustomPivotGridEh::SetGridCellParams(TPivotGridCellParamsEh* value) { FCellParams->Assign(value); }

void TCustomPivotGridEh::SetRowHeight(Integer value) {
  if (FRowHeight == value) return;
  // This is an amount in pixels added to the height of FRowLines text lines, not always the whole
  // height; SetRowHeightsColumnWidths combines the two.
  FRowHeight = value;
  SetRowHeightsColumnWidths();
  Invalidate();
}

void TCustomPivotGridEh::SetRowLines(Integer value) {
  if (FRowLines == value) return;
  FRowLines = value;
  SetRowHeightsColumnWidths();
  Invalidate();
}

void TCustomPivotGridEh::SetPivotDefaultColWidth(Integer value) {
  if (GetDefaultColWidth() == value) return;
  SetDefaultColWidth(value);
  // Only columns without a stored width take the new default; widths kept in fields or in the base
  // columns table still win.
  if (!DataSourceIsEmpty()) SetRowHeightsColumnWidths();
}

void TCustomPivotGridEh::Loaded() {
  // The inherited call comes first because it clears csLoading, and SetRowHeightsColumnWidths does
  // nothing while that flag is set.
  TCustomGridEh::Loaded();
  // The data source and the sizes were set while loading, when nothing was laid out.
  if (DataSourceIsEmpty())
    EmptyGridData();
  else
    RebuildGrid();
}

void TCustomPivotGridEh::SetRowAggrBeforeData(bool value) {
  if (FArray.RowAggrBeforeData == value) return;
  FArray.RowAggrBeforeData = value;
  // During loading the value is only stored, and Loaded does the one rebuild once all properties
  // are in.
  if (GetComponentState().Contains(csLoading)) return;
  if (!DataSourceIsEmpty()) RebuildGrid();
}

void TCustomPivotGridEh::Notification(TComponent* component, TOperation operation) {
  TCustomGridEh::Notification(component, operation);
  if (operation == opRemove && component == GetPivotDataSource()) {
    // The source is being destroyed, so the grid only drops its reference and makes no unregister
    // calls on it. The cells are emptied with it.
    FArray.SetPivotDataSource(nullptr);
    EmptyGridData();
  }
}

void TCustomPivotGridEh::SetPivotOptions(TPivotGridOptionsEh value) {
  FOptions = value;
  // These base options are on whatever the caller passes; the pivot options can only add sizing,
  // editing and Tab to them.
  TGridOptionsEh base{goFixedVertLineEh,
                      goFixedHorzLineEh,
                      goVertLineEh,
                      goHorzLineEh,
                      goDrawFocusSelectedEh,
                      goContraVertBoundaryLineEh,
                      goContraHorzBoundaryLineEh,
                      goRangeSelectEh};
  if (value.Contains(pgoRowSizingEh)) base.Include(goRowSizingEh);
  if (value.Contains(pgoColSizingEh)) base.Include(goColSizingEh);
  if (value.Contains(pgoEditingEh)) base.Include(goEditingEh);
  if (value.Contains(pgoWantTabEh)) base.Include(goTabsEh);
  SetOptions(base);
  FArray.ShowGrandTotalColumns = value.Contains(pgoGrandTotalColumnEh);
  FArray.ShowGrandTotalRows = value.Contains(pgoGrandTotalRowEh);
  Invalidate();
}

TPivotCellEh* TCustomPivotGridEh::VisCell(Integer col, Integer row) const {
  // Coordinates outside the visible array give null instead of an error, so a negative or too
  // large hit position can be passed straight in. Callers must test the result.
  if (col < 0 || row < 0 || col >= FArray.VisColCount() || row >= FArray.VisRowCount()) return nullptr;
  return FArray.GetVisPivotGridArray(col, row);
}

void TCustomPivotGridEh::EmptyGridData() {
  FArray.EmptyGridData();
  // This may point at a cell of the contents just emptied, so it can't outlive them.
  FDragCell = nullptr;
  SetGridSizes(true);
  // Text is measured only once a window exists. Row height is the text height plus 4 and the width
  // three times that: text 13 high gives rows of 17 and columns of 51.
  if (HandleAllocated()) {
    TCanvas* canvas = GetScreenCanvasEh();
    canvas->GetFont()->Assign(GetFont());
    const Integer h = canvas->TextHeight(u"Wg") + 4;
    SetDefaultRowHeight(h);
    for (Integer i = 0; i < GetFullRowCount(); ++i) SetRowHeights(i, h);
    for (Integer i = 0; i < GetFullColCount(); ++i) SetColWidths(i, h * 3);
  }
  Invalidate();
}

void TCustomPivotGridEh::RebuildGrid() {
  const UInt64 start = GetTickCountEh();
  // Scroll position and current cell are read before anything is rebuilt, since the relayout
  // resets the cell counts. With no current cell, 0,0 stands in and is later clamped to the first
  // cell that isn't fixed.
  const Int64 left = GetLeftPos(), top = GetTopPos();
  const TGridCoord cur = GetCol() >= 0 ? TGridCoord{GetCol(), GetRow()} : TGridCoord{0, 0};
  FDragCell = nullptr;
  FArray.RebuildGrid();
  SetRowHeightsColumnWidths();
  RestoreCellAndScroll(cur, left, top);
  if (GetPivotDataSource()) GetPivotDataSource()->LogTimeMetric(u"  RebuildGrid", start);
}

void TCustomPivotGridEh::RestoreCellAndScroll(TGridCoord cell, Int64 left, Int64 top) {
  // The cell is kept out of the fixed columns and inside the new count. With 2 fixed of 10
  // columns, an old column 14 becomes 9. The inner max keeps the upper bound from falling below
  // the lower one, which std::clamp requires. Pinned totals are outside GetColCount, so a cursor
  // there moves to the last scrolled column.
  const Integer col = std::clamp(cell.X, GetFixedColCount(), std::max(GetFixedColCount(), GetColCount() - 1));
  const Integer row = std::clamp(cell.Y, GetFixedRowCount(), std::max(GetFixedRowCount(), GetRowCount() - 1));
  FocusCell(col, row, true);
  // Scrolling is put back after the focus, so the old position has the last word over any
  // scrolling the focus caused.
  SetLeftPos(left);
  SetTopPos(top);
  Invalidate();
}

void TCustomPivotGridEh::ArrayLayoutChanged() {
  const Int64 left = GetLeftPos(), top = GetTopPos();
  const TGridCoord cur{GetCol(), GetRow()};
  // The array has already changed, so only sizes and position are redone; the event fires last,
  // when handlers can read the finished layout.
  SetRowHeightsColumnWidths();
  RestoreCellAndScroll(cur, left, top);
  DoGridLayoutChanged();
}

void TCustomPivotGridEh::DoGridLayoutChanged() {
  if (OnGridLayoutChanged) OnGridLayoutChanged(this);
}

void TCustomPivotGridEh::CellParamsChanged() {
  SetRowHeightsColumnWidths();
  Invalidate();
}

void TCustomPivotGridEh::WndProc(TMessage& message) {
  // The grid's own handle in WParam marks this as its private note and tells it from other uses of
  // WM_USER. It ends here and isn't passed to the base class.
  if (message.Msg == WM_USER && message.WParam == reinterpret_cast<WPARAM>(GetHandle())) {
    FFilterClosedNoteWaiting = false;
    return;
  }
  if (message.Msg == CM_HINTSHOW) {
    // The base class handles the hint first, so that HintShow has the final say over the hint
    // data.
    TCustomGridEh::WndProc(message);
    HintShow(*reinterpret_cast<TCMHintShow&>(message).HintInfo);
    return;
  }
  if (message.Msg == CM_HINTSHOWPAUSE && FShowToolTips) {
    TCustomGridEh::WndProc(message);
    // Over a cell the full text comes at once.
    const TGridCoord at = MouseCoord(FHintTestPos.X, FHintTestPos.Y);
    // The pause is overwritten after the base class has set its own, and only when the mouse is
    // over an existing cell.
    if (at.X >= 0 && at.Y >= 0 && VisCell(at.X, at.Y))
      *reinterpret_cast<TCMHintShowPause&>(message).Pause = 0;
    return;
  }
  TCustomGridEh::WndProc(message);
  if (message.Msg == CM_FONTCHANGED && FCellParams) {
    // The refresh runs with the font handlers detached, so it triggers no layout by itself and the
    // sizes have to be redone explicitly.
    FCellParams->RefreshDefaultFonts();
    SetRowHeightsColumnWidths();
  }
}

// Splits the visible cells into fixed, scrolled and pinned total areas. With true, the counts are
// first taken afresh from the array; with false, the current cells stay and only the split is
// decided again, as after a resize or new widths.
void TCustomPivotGridEh::SetGridSizes(bool gridSizeChanged) {
  const bool empty = GridIsEmpty();
  const Integer r = ActualRowFldsCount();
  const Integer gtCols = empty ? 0 : FArray.GrandTotalColCount();
  const Integer gtRows = empty ? 0 : FArray.GrandTotalRowCount();
  const Integer fullCols = FArray.VisColCount(), visRows = FArray.VisRowCount();
  // An axis keeps the lengths of its fixed, scrolled and contra cells apart, so moving cells between
  // the areas drops or shifts them: the sizes are put back by position after each move, without
  // being stored as the user's.
  const std::vector<Integer> widths = CelLens(GetHorzAxis()), heights = CelLens(GetVertAxis());
  // The earlier value is put back rather than false, because SetRowHeightsColumnWidths calls this
  // with the flag already on and goes on setting sizes afterwards.
  const bool internal = FInternalCellSizeSetting;
  FInternalCellSizeSetting = true;
  auto restoreFlag = MakeScopeExit([this, internal] { FInternalCellSizeSetting = internal; });
  auto restoreLens = [&] {
    SetCelLens(GetHorzAxis(), widths);
    SetCelLens(GetVertAxis(), heights);
  };
  BeginBoundariesUpdate();
  {
    auto end = MakeScopeExit([this] { EndBoundariesUpdate(); });
    if (gridSizeChanged) {
      // With no fixed or pinned cells left, the plain counts cover the whole array, and the
      // measuring below sees each cell once.
      SetFixedColCount(0);
      SetFixedRowCount(0);
      SetContraColCount(0);
      SetContraRowCount(0);
      SetColCount(fullCols);
      SetRowCount(visRows);
    }
    restoreLens();
    // Overflow keeps the grand totals pinned at the right and bottom edges.
    Int64 width = 0;
    for (Integer i = 0; i < GetFullColCount(); ++i) width += GetColWidths(i);
    Int64 height = 0;
    for (Integer i = 0; i < GetFullRowCount(); ++i) height += GetRowHeights(i);
    const Integer clientW = HandleAllocated() ? GetGridClientWidth() : GetWidth();
    const Integer clientH = HandleAllocated() ? GetGridClientHeight() : GetHeight();
    // One column stays fixed even without row fields, but at least one is left to scroll: 2 row
    // fields in 3 columns fix 2, while a single column in all fixes none.
    const Integer fixedCols = std::min(empty ? 1 : std::max<Integer>(r, 1), std::max(fullCols - 1, 0));
    const Integer fixedRows = std::min(FArray.StartDataRow(), std::max(visRows - 1, 0));
    // Totals are pinned only if they don't fit and something remains between them and the fixed
    // cells. With 10 columns, 2 fixed and 1 total, overflow gives a column count of 9 and 1
    // pinned; without overflow all 10 are ordinary columns.
    const bool colsOverflow = width > clientW && fullCols - gtCols > fixedCols;
    const bool rowsOverflow = height > clientH && visRows - gtRows > fixedRows;
    SetContraColCount(0);
    SetContraRowCount(0);
    SetFixedColCount(0);
    SetFixedRowCount(0);
    // The counts below count the fixed cells too: the fixed ones go first.
    SetFixedColCount(fixedCols);
    SetFixedRowCount(fixedRows);
    SetColCount(colsOverflow ? fullCols - gtCols : fullCols);
    SetContraColCount(colsOverflow ? gtCols : 0);
    // The floor keeps one row below the fixed ones, so an array with no visible rows still leaves
    // the grid one row.
    SetRowCount(std::max(rowsOverflow ? visRows - gtRows : visRows, fixedRows + 1));
    SetContraRowCount(rowsOverflow ? gtRows : 0);
    restoreLens();
  }
  UpdateBoundaries();
}

std::vector<Integer> TCustomPivotGridEh::CelLens(TGridAxisDataEh* axis) {
  std::vector<Integer> lens(static_cast<size_t>(axis->GetFullCelCount()));
  // The index runs over the full count, through fixed, scrolled and pinned cells alike, so a
  // position means the same cell before and after the split changes.
  for (Integer i = 0; i < axis->GetFullCelCount(); ++i) lens[static_cast<size_t>(i)] = axis->GetCelLens(i);
  return lens;
}

void TCustomPivotGridEh::SetCelLens(TGridAxisDataEh* axis, const std::vector<Integer>& lens) {
  // The counts may differ after a rebuild: surplus lengths are dropped, and added cells keep the
  // length the axis gave them.
  const Integer count = std::min(axis->GetFullCelCount(), static_cast<Integer>(lens.size()));
  for (Integer i = 0; i < count; ++i) axis->SetCelLens(i, lens[static_cast<size_t>(i)]);
}

void TCustomPivotGridEh::SetRowHeightsColumnWidths() {
  if (GetComponentState().Contains(csLoading)) return;
  // With the flag on, AxisCelLenChanged ignores the widths set below; otherwise defaults would be
  // written back as if the user had dragged them.
  FInternalCellSizeSetting = true;
  auto end = MakeScopeExit([this] { FInternalCellSizeSetting = false; });
  const Int64 left = GetLeftPos(), top = GetTopPos();
  // The counts have to match the array before the loops below can address rows and columns by
  // index.
  SetGridSizes(true);
  // Measured outside painting: the screen's canvas.
  TCanvas* canvas = GetScreenCanvasEh();
  canvas->GetFont()->Assign(GetFont());
  Integer rowHeight = canvas->TextHeight(u"Wg") + 4;
  // With either property set, the height is lines times line height plus the extra pixels: 2 lines
  // of 13 and an extra 4 give 30, and 0 lines with 20 give exactly 20. With both at zero the
  // measured text plus 4 stands.
  if (FRowHeight != 0 || FRowLines != 0) {
    TEXTMETRICW tm;
    GetTextMetrics(canvas->GetHandle(), &tm);
    rowHeight = FRowLines * (tm.tmHeight + tm.tmExternalLeading) + FRowHeight;
  }
  SetDefaultRowHeight(rowHeight);
  for (Integer i = 0; i < GetFullRowCount(); ++i) SetRowHeights(i, rowHeight);
  const Integer r = ActualRowFldsCount();
  const Integer fixed = GridIsEmpty() ? 1 : r;
  const Integer widthField = WidthFieldIndex();
  for (Integer i = 0; i < GetFullColCount(); ++i) {
    Integer width = GetDefaultColWidth();
    if (!GridIsEmpty() && i < r) {
      // Row field columns take their width from the field titled in the last row above the data;
      // zero or less falls back to the default.
      TPivotCellEh* title = FArray.Cell(i, FArray.StartDataRow() - 1);
      if (title && title->PivotField && title->PivotField->GetDisplayWidth() > 0)
        width = title->PivotField->GetDisplayWidth();
    } else if (TMemoryRecordEh* rec = !GridIsEmpty() && i >= fixed ? WidthRecord(i - fixed) : nullptr) {
      // A record is returned only when the width field exists, so the index can't be -1 here.
      // Values that aren't numbers or aren't positive leave the default.
      const Variant stored = rec->GetData()[static_cast<size_t>(widthField)];
      if (PivotVarIsNumberEh(stored) && stored.AsInteger() > 0) width = stored.AsInteger();
    }
    SetColWidths(i, width);
  }
  // The first pass judged overflow by the old sizes. Now that the new ones are set, whether the
  // totals are pinned is decided again, with the counts unchanged.
  SetGridSizes(false);
  SetLeftPos(left);
  SetTopPos(top);
}

void TCustomPivotGridEh::AxisCelLenChanged(TGridAxisDataEh* axis, Integer index, Integer oldLen) {
  TCustomGridEh::AxisCelLenChanged(axis, index, oldLen);
  // Past this point only column widths changed from outside the grid's own layout remain, in a
  // grid with data; those are the ones worth storing.
  if (FInternalCellSizeSetting || axis != GetHorzAxis() || GridIsEmpty()) return;
  const Integer r = ActualRowFldsCount();
  const Integer width = GetColWidths(index);
  if (index < r) {
    TPivotCellEh* title = FArray.Cell(index, FArray.StartDataRow() - 1);
    // A width of 2 or less isn't stored, so a row field column dragged nearly shut comes back at
    // its earlier width on the next layout.
    if (title && title->PivotField && width > 2) title->PivotField->SetDisplayWidth(width);
  } else if (TMemoryRecordEh* rec = WidthRecord(index - r)) {
    // Widths survive rebuilds in the base columns table.
    rec->SetDataValue(WidthFieldIndex(), dvvValueEh, Variant(width));
  }
  DoGridLayoutChanged();
}

Integer TCustomPivotGridEh::WidthFieldIndex() const {
  // The field is found by name on each call; -1 means there is no source, and WidthRecord then
  // returns null.
  return GetPivotDataSource() ? GetPivotDataSource()->BaseColsTable()->Struct()->FieldIndex(u"%Width") : -1;
}

TMemoryRecordEh* TCustomPivotGridEh::WidthRecord(Integer offset) const {
  // With one value field the offset's line is the column's own; with more, the widths are kept per
  // offset, so only the first offsets, as many as there are column lines, keep theirs.
  TPivotAxisGroupingTreeEh* cols = FArray.ColsAxisTree();
  // With 3 column lines and 2 value fields there are 6 data columns: offsets 0 to 2 find a record,
  // 3 to 5 get null and use the default width.
  if (offset < 0 || offset >= cols->FlatListCount() || WidthFieldIndex() < 0) return nullptr;
  return cols->GetFlatList(offset)->RefBaseAxisTableRec;
}

void TCustomPivotGridEh::Resize() {
  TCustomGridEh::Resize();
  if (!FCellParams) return;
  // A new client size changes no cell counts, only whether the totals must be pinned, so the split
  // alone is redone.
  SetGridSizes(false);
  if (FProgressPanel) {
    // The panel is centred but never starts left of 9: a client width of 400 with a panel of 200
    // gives 100, while a width of 150 would give -25 and becomes 9.
    FProgressPanel->SetLeft(std::max(9, (GetClientWidth() - FProgressPanel->GetWidth()) / 2));
    FProgressPanel->SetTop(std::max(10, (GetClientHeight() - FProgressPanel->GetHeight()) / 2));
  }
  if (GridIsEmpty()) Invalidate();
}

// ---- The data source's notifications ----

bool TCustomPivotGridEh::TakeWaitingEscape() {
  // Esc may wait behind other keys: it is looked for among all of them and taken out, so that it
  // does not close the form once the build has stopped.
  if (!KeyPressWaiting(nullptr, VK_ESCAPE)) return false;
  // Each pass removes one Esc, so repeated presses are all taken out and not just the first.
  while (RemovePendingKey(nullptr, VK_ESCAPE)) {
  }
  return true;
}

bool TCustomPivotGridEh::BuildDataProgress(TPivotDataSourceEh*, UInt64 ElapsedTicks, Integer Percent) {
  // Until the delay has passed, the build is neither shown nor stoppable: a waiting Esc stays in
  // the queue.
  if (!FShowDataBuildingProgress || ElapsedTicks < static_cast<UInt64>(FDataBuildingProgressDelay))
    return false;
  // The panel's visibility doubles as the mark that the loading status was started, so later
  // progress calls don't start it again.
  if (!FProgressPanel->GetVisible()) {
    StartLoadingStatus(-1);
    FProgressPanel->SetVisible(true);
    FProgressPanel->BringToFront();
  }
  FProgressPanel->ShowProgress(Percent, ElapsedTicks);
  // True asks the data source to stop the build.
  return TakeWaitingEscape();
}

void TCustomPivotGridEh::PivotDefinitionChanged(TPivotDataSourceEh*) {
  // Cells built under the old definition go before the event, so handlers don't meet them.
  EmptyGridData();
  if (OnGridDefinitionChanged) OnGridDefinitionChanged(this);
}

void TCustomPivotGridEh::PivotStructureChanged(TPivotDataSourceEh*) {
  // Unlike a change of definition, this leaves the cells as they are and only tells the
  // application.
  if (OnGridDefinitionChanged) OnGridDefinitionChanged(this);
}

void TCustomPivotGridEh::PivotDataChanged(TPivotDataSourceEh*) {
  if (DataSourceIsEmpty())
    EmptyGridData();
  else
    RebuildGrid();
}

void TCustomPivotGridEh::BuildDataStarted(TPivotDataSourceEh*) {}

// A build that was stopped leaves no partial result on screen.
void TCustomPivotGridEh::BuildDataAborted(TPivotDataSourceEh*) { EmptyGridData(); }

void TCustomPivotGridEh::BuildDataFinished(TPivotDataSourceEh*) {
  if (FProgressPanel->GetVisible()) {
    FProgressPanel->SetVisible(false);
    // Repaint draws at once instead of waiting for the next paint message, so the place the panel
    // covered is redrawn before the loading status ends.
    Repaint();
  }
  FinishLoadingStatus(-1);
}
