// The data grid's row panel: every record is one wide cell with the columns laid out on lines inside
// it. The grid keeps one wide grid column for the panel (the others take no room); this unit places
// the columns in it, paints title, data and footer panels, finds the column under a point, sizes a
// column's width by its title edge, and puts the cell editor over the focused panel column.
#include <algorithm>
#include <cmath>

#include "gridlib/base/GridLibCore.h"
#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/ScopeGuard.h"

namespace {
// The integer nearest to x, halves to even: scaled cell edges stay where the rounding of their
// neighbours puts them.
Integer NearestEven(double x) { return static_cast<Integer>(std::nearbyint(x)); }

// How near a title cell's edge the pointer sizes the cell.
constexpr Integer kSizingSpot = 3;
// A title press becomes a column move beyond this many pixels.
constexpr Integer kDragThreshold = 3;
// The first interval of the scrolling while a dragged cell stands beyond the client area.
constexpr Integer kMoveScrollInterval = 60;
}  // namespace

// ======================= Settings =======================

TPersistent* TGridRowPanelEh::GetOwner() const { return grid_; }

// The active flag is the one setting copied from another row panel; other kinds of source go to
// the base class.
void TGridRowPanelEh::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TGridRowPanelEh*>(source)) {
    SetActive(other->GetActive());
    return;
  }
  TPersistent::Assign(source);
}

// Outside the panel the focused column is a grid column; inside it is inRowPanelCol_, an index
// into the whole column collection, while the grid stands on the one panel column. The focus is
// therefore read before the flag changes. Switching on stores it before the layout, which may
// replace a hidden or missing column; switching off restores it after the layout has built the
// separate columns again.
void TGridRowPanelEh::SetActive(bool value) {
  if (active_ == value) return;
  // The focused column stays focused across the switch.
  const Integer selected = grid_ ? grid_->GetSelectedIndex() : -1;
  active_ = value;
  if (!grid_) return;
  if (value && grid_->GetColCount() > grid_->GetIndicatorOffset()) grid_->SetCol(grid_->GetIndicatorOffset());
  if (value && selected >= 0) grid_->inRowPanelCol_ = selected;
  grid_->LayoutChanged();
  if (!value && selected >= 0) grid_->SetSelectedIndex(selected);
}

// A null value switches the panel on while the form is loading and is ignored at other times.
void TCustomDBGridEh::SetRowPanel(TGridRowPanelEh* value) {
  if (value) {
    rowPanel_->Assign(value);
  } else if (IsLoading()) {
    rowPanel_->SetActive(true);
  }
}

// ======================= Layout =======================

Integer TCustomDBGridEh::InRowPanelLineHeight() {
  TCanvas* canvas = GetScreenCanvasEh();
  canvas->GetFont()->Assign(titleParams_->GetFont());
  // The title font sets the line height for data cells as well. A text height of 13 gives lines of
  // 17 when flat and 18 otherwise.
  return canvas->TextHeight(u"Wg") + 4 + (GetFlat() ? 0 : 1);
}

// A skyline per line: a column starts where the longest of its lines ends so far.
void TDBGridColumnsEh::RelayoutCellsInRowPanel() {
  TCustomDBGridEh* grid = GetDBGrid();
  if (!grid) return;
  const Integer lineWidth = grid->GetGridLineWidth();
  const bool rowLines = grid->GetDBOptions().Contains(dgRowLines);
  const bool colLines = grid->GetDBOptions().Contains(dgColLines);
  const Integer lineHeight = grid->InRowPanelLineHeight();
  // Pitch is the distance from one line's top to the next, so it includes the horizontal grid line
  // when there is one.
  const Integer pitch = lineHeight + (rowLines ? lineWidth : 0);
  const Integer extra = grid->GetExtraFirstColumnWidth();
  // edges[n] is the x at which the next cell on line n may start. It grows as columns reach
  // further lines, and the result depends on the order of the collection.
  std::vector<Integer> edges;
  Integer width = 0, height = lineHeight;
  for (Integer i = 0; i < GetCount(); ++i) {
    TColumnEh* column = GetColumn(i);
    const auto first = static_cast<size_t>(column->GetInRowLinePos());
    const auto last = first + static_cast<size_t>(column->GetInRowLineHeight());
    if (edges.size() < last) edges.resize(last, 0);
    TColumnEhInRowPanelPlacement& p = column->rowPlacement_;
    p.Left = *std::max_element(edges.begin() + static_cast<std::ptrdiff_t>(first),
                               edges.begin() + static_cast<std::ptrdiff_t>(last));
    p.Top = column->GetInRowLinePos() * pitch;
    // A cell over several lines also covers the grid lines between them: two lines of 17 with a
    // grid line of 1 make 2 * 18 - 1 = 35.
    p.Height = column->GetInRowLineHeight() * pitch - (rowLines ? lineWidth : 0);
    const bool visible = column->GetVisible();
    p.Width = visible ? column->GetWidth() : 0;
    p.DataCellLeft = p.Left;
    p.DataCellWidth = p.Width;
    // A line's first cell holds the group indents before its data.
    if (p.Left == 0) {
      p.Width += extra;
      p.DataCellLeft += extra;
    }
    // A hidden column takes no room but still gets a place, which SortColumnsByRowPlacement uses
    // to keep it beside its neighbours.
    const Integer edge = visible ? p.Left + p.Width + (colLines ? lineWidth : 0) : p.Left;
    for (size_t line = first; line < last; ++line) edges[line] = edge;
    if (!visible) continue;
    width = std::max(width, p.Left + p.Width);
    height = std::max(height, p.Top + p.Height);
  }
  grid->gridMasterCellWidth_ = width;
  grid->gridMasterCellHeight_ = height;
}

// Scales widths by denominator / divisor. The two edges are rounded and the width is their
// difference, so neighbours still meet. At 3 / 2 with a line of 1, columns of 10 at 0 and 11
// become 15 and 16: the first right edge, 16.5, rounds to 16, and so does the second column's left
// edge. A zero divisor changes nothing.
void TDBGridColumnsEh::ScaleWidths(Integer divisor, Integer denominator) {
  TCustomDBGridEh* grid = GetDBGrid();
  if (!grid || divisor == 0) return;
  const Integer v = grid->GetDBOptions().Contains(dgColLines) ? grid->GetGridLineWidth() : 0;
  BeginUpdate();
  {
    auto end = MakeScopeExit([this] { EndUpdate(); });
    for (Integer i = 0; i < GetCount(); ++i) {
      TColumnEh* column = GetColumn(i);
      const double left = column->GetRowPlacement().Left;
      const double w = column->GetWidth();
      const Integer right = NearestEven((w + left + v) / divisor * denominator);
      column->SetWidth(right - NearestEven(denominator * (left / divisor)) - v);
    }
  }
  // The loop needs the left edges that belong to the old widths, so the new places are worked out
  // after it.
  RelayoutCellsInRowPanel();
}

// Shares out the width on each line among its auto-fit columns, in proportion to their present
// widths, after the fixed columns have taken theirs. A column counts on the line where it starts,
// not on the further lines it covers.
void TDBGridColumnsEh::FixupAutoFitColWidths(Integer gridWidth) {
  TCustomDBGridEh* grid = GetDBGrid();
  if (!grid) return;
  const Integer lineWidth = grid->GetGridLineWidth();
  Integer lastLine = 0;
  for (Integer i = 0; i < GetCount(); ++i) lastLine = std::max(lastLine, GetColumn(i)->GetInRowLinePos());
  BeginUpdate();
  {
    auto end = MakeScopeExit([this] { EndUpdate(); });
    for (Integer line = 0; line <= lastLine; ++line) {
      std::vector<TColumnEh*> fitted;
      Integer s = 0, r = gridWidth;
      for (Integer i = 0; i < GetCount(); ++i) {
        TColumnEh* column = GetColumn(i);
        if (column->GetInRowLinePos() != line || !column->GetVisible()) continue;
        if (column->GetAutoFitColWidth()) {
          fitted.push_back(column);
          s += column->GetWidth() + lineWidth;
        } else {
          r -= column->GetWidth() + lineWidth;
        }
      }
      // No auto-fit column starts on this line; going on would divide by zero.
      if (s <= 0) continue;
      // The old widths are copied first, because the shares depend on them while SetWidth is
      // replacing them.
      std::vector<Integer> before;
      for (TColumnEh* column : fitted) before.push_back(column->GetWidth());
      Integer a = 0;
      for (size_t k = 0; k < fitted.size(); ++k) {
        const double total = static_cast<double>(s);
        // Each share is the difference of two rounded running totals, so rounding errors do not
        // add up along the line. With 200 to share and two columns of 49 (s = 100), the totals are
        // 98 and 196 and both columns become 98. When the fixed columns leave no room, the width
        // falls back to 1.
        const Integer w = NearestEven(static_cast<double>(r) * (a + before[k]) / total) -
                          NearestEven(static_cast<double>(r) * a / total);
        fitted[k]->SetWidth(std::max(1, w));
        a += before[k];
      }
    }
  }
  RelayoutCellsInRowPanel();
}

// Brings the collection into the order of the places: by left edge, then by top. A hidden column
// goes before a visible one at the same place, since after it the next layout would put it at that
// cell's right end. Columns equal in all of this keep their order.
void TCustomDBGridEh::SortColumnsByRowPlacement() {
  TDBGridColumnsEh* columns = GetColumns();
  std::vector<TColumnEh*> order;
  for (Integer i = 0; i < columns->GetCount(); ++i) order.push_back(columns->GetColumn(i));
  std::stable_sort(order.begin(), order.end(), [](TColumnEh* a, TColumnEh* b) {
    const TColumnEhInRowPanelPlacement &pa = a->GetRowPlacement(), &pb = b->GetRowPlacement();
    if (pa.Left != pb.Left) return pa.Left < pb.Left;
    if (pa.Top != pb.Top) return pa.Top < pb.Top;
    return !a->GetVisible() && b->GetVisible();
  });
  bool sorted = true;
  for (size_t i = 0; i < order.size(); ++i)
    sorted = sorted && order[i]->GetIndex() == static_cast<Integer>(i);
  // Nothing to move means no update of the collection, so a layout that is already in order does
  // not disturb it.
  if (sorted) return;
  // inRowPanelCol_ is an index and the moves below change what it points to, so the column itself
  // is remembered and its new index read back.
  TColumnEh* focused = inRowPanelCol_ >= 0 && inRowPanelCol_ < columns->GetCount()
                           ? columns->GetColumn(inRowPanelCol_)
                           : nullptr;
  columns->BeginUpdate();
  {
    auto end = MakeScopeExit([columns] { columns->EndUpdate(); });
    // Going upwards, placing a column at i leaves the places before i as they are.
    for (size_t i = 0; i < order.size(); ++i) order[i]->SetIndex(static_cast<Integer>(i));
  }
  if (focused) inRowPanelCol_ = focused->GetIndex();
}

// Called by the grid's layout while the panel is on: the panel's size makes the one wide grid column,
// every data row, the title and the footer rows.
void TCustomDBGridEh::LayoutRowPanel() {
  TDBGridColumnsEh* columns = GetColumns();
  // Fitting comes first, since the widths decide the places, and the indicator's own width is
  // taken off the room before it is shared.
  if (IsAutoFitColWidthsActive() && HandleAllocated()) {
    Integer room = std::max(GetGridClientWidth(), minAutoFitWidth_);
    if (indicatorOffset_ > 0) room -= GetColWidths(0);
    columns->FixupAutoFitColWidths(room);
  }
  columns->RelayoutCellsInRowPanel();
  if (HandleAllocated()) {
    SortColumnsByRowPlacement();
    // The sort needs places to sort by, and a changed order can change the places, so the layout
    // runs once before it and once after it.
    columns->RelayoutCellsInRowPanel();
  }
  const Integer rowLine = options_.Contains(dgRowLines) ? GetGridLineWidth() : 0;
  stdDefaultRowHeight_ = gridMasterCellHeight_ + rowLine;
  titleRowHeight_ = stdDefaultRowHeight_;
  for (Integer& footer : footerRowHeights_) footer = stdDefaultRowHeight_;
  // The focus may not stay on a hidden or deleted column: it goes to the first visible one, or to
  // 0 when there is none. A negative index is left as it is.
  if (inRowPanelCol_ >= columns->GetCount() || (inRowPanelCol_ >= 0 && inRowPanelCol_ < columns->GetCount() &&
                                                !columns->GetColumn(inRowPanelCol_)->GetVisible())) {
    TColumnsEhList* visible = GetVisibleColumns();
    inRowPanelCol_ = visible->GetCount() > 0 ? visible->GetColumn(0)->GetIndex() : 0;
  }
}

// ======================= Hit tests =======================

// The first visible column whose rectangle (title or data form, with or without the lines right of and
// below it) holds a point of the panel; right to left, x counts from the panel's right edge.
TColumnEh* TCustomDBGridEh::RowPanelColumnAt(TPoint inCellPos, bool dataForm, bool includeLines,
                                             TRect& rect) {
  // The search runs left to right, so the point is mirrored instead of the cells. The rectangle
  // handed back stays unmirrored, and callers that need screen places mirror it themselves.
  if (UseRightToLeftAlignment()) inCellPos.X = gridMasterCellWidth_ - inCellPos.X;
  const Integer lineWidth = GetGridLineWidth();
  TDBGridColumnsEh* columns = GetColumns();
  for (Integer i = 0; i < columns->GetCount(); ++i) {
    TColumnEh* column = columns->GetColumn(i);
    if (!column->GetVisible()) continue;
    const TColumnEhInRowPanelPlacement& p = column->GetRowPlacement();
    const Integer left = dataForm ? p.DataCellLeft : p.Left;
    TRect r(left, p.Top, left + (dataForm ? p.DataCellWidth : p.Width), p.Top + p.Height);
    // With lines included, the line to the right of a cell belongs to that cell: one of 50 pixels
    // at 0 holds x from 0 to 49, and 50 too when the line is 1 wide.
    if (includeLines && options_.Contains(dgColLines)) r.Right += lineWidth;
    if (includeLines && options_.Contains(dgRowLines)) r.Bottom += lineWidth;
    if (inCellPos.X >= r.Left && inCellPos.X < r.Right && inCellPos.Y >= r.Top && inCellPos.Y < r.Bottom) {
      rect = r;
      return column;
    }
  }
  rect = TRect();
  return nullptr;
}

TColumnEh* TCustomDBGridEh::GetColumnInRowPanelAtPos(TPoint inCellPos, bool isTitleTypeCell) {
  TRect rect;
  // The two forms differ over the group indents: a title cell covers them, a data cell starts
  // after them, so a point there finds no column in a data row.
  return RowPanelColumnAt(inCellPos, !isTitleTypeCell, true, rect);
}

TColumnEh* TCustomDBGridEh::GetHotTrackPanelColumn() {
  TDBGridColumnsEh* columns = GetColumns();
  // The stored index can outlive its column when the collection shrinks, hence the range check.
  return hotTrackPanelColumn_ >= 0 && hotTrackPanelColumn_ < columns->GetCount()
             ? columns->GetColumn(hotTrackPanelColumn_)
             : nullptr;
}

// The base grids track the panel cell as a whole; here the hot item is the panel column under the
// mouse, so moving between the columns of one record repaints it, and the link bounds are the column's.
void TCustomDBGridEh::UpdateRowPanelHotTrack(TGridCoord old, TGridCoord hot, Integer x, Integer y) {
  TColumnEh* column = nullptr;
  TRect place;
  TPoint in;
  if (hot.X >= indicatorOffset_ && hot.Y >= 0 && hot.X < GetFullColCount() && hot.Y < GetFullRowCount()) {
    const TRect r = CellRectAbs(hot.X, hot.Y, true);
    in = TPoint(x - r.Left, y - r.Top);
    // Titles and footers are both laid out in the title form, group indents included.
    const bool dataForm = hot.Y >= TopDataOffset() && hot.Y < GetRowCount();
    column = RowPanelColumnAt(in, dataForm, true, place);
  }
  const Integer index = column ? column->GetIndex() : -1;
  if (index != hotTrackPanelColumn_ || !(old == hot)) {
    // Within one cell a new hot column has to be repainted here, because the grid cell as a whole
    // has not changed.
    const bool repaint = index != hotTrackPanelColumn_ && old == hot;
    hotTrackPanelColumn_ = index;
    if (hot.X >= 0 && hot.Y >= 0) UpdateCellTextBoundsAtPos(hot.X, hot.Y);
    if (repaint) InvalidateCell(hot.X, hot.Y);
  }
  if (!column) return;
  // The place is kept left to right; the point is mirrored the same way for right to left.
  if (UseRightToLeftAlignment()) in.X = gridMasterCellWidth_ - in.X;
  const Integer bound = CellTextBoundIndexAt(hot.X, hot.Y, in.Y - place.Top, in.X - place.Left);
  if (bound == GetMousePointInCellTextBoundIndex()) return;
  SetMousePointInCellTextBoundIndex(bound);
  InvalidateCell(hot.X, hot.Y);
}

TColumnEh* TCustomDBGridEh::GetCellRectInRowPanelAtPos(TPoint inCellPos, TRect& cellRect, bool includeLines) {
  return RowPanelColumnAt(inCellPos, false, includeLines, cellRect);
}

Integer TCustomDBGridEh::GetPaintCurrentCol() {
  if (!IsRowPanelActive()) return GetCol();
  TColumnEh* column = inRowPanelCol_ >= 0 && inRowPanelCol_ < GetColumns()->GetCount()
                          ? GetColumns()->GetColumn(inRowPanelCol_)
                          : nullptr;
  // inRowPanelCol_ counts the whole collection but DataColToGridCol takes a place among the
  // visible columns, so the index is converted. A hidden or missing column gives -1, which matches
  // no grid column.
  const Integer index = column ? GetVisibleColumns()->IndexOf(column) : -1;
  return index >= 0 ? DataColToGridCol(index) : -1;
}

// ======================= Focus inside the panel =======================

void TCustomDBGridEh::SetInRowPanelCol(Integer value) {
  if (value == inRowPanelCol_) return;
  StopInplaceSearch();
  ScrollRowPanelColumnInView(value);
  inRowPanelCol_ = value;
  // UpdateEdit compares inRowPanelCol_ with the column the editor was loaded for, so the new index
  // has to be stored before the call.
  UpdateEdit();
  InvalidateRow(GetRow());
}

// Scrolls as little as needed to show a column's data cell. With a client width of 200, no scroll
// and a line of 1, a cell from 150 to 250 scrolls to 251 - 200 = 51. One 300 wide cannot fit, so
// its left edge is brought to the start instead. Nothing happens when the whole panel fits, and
// the result is held within the scroll range.
void TCustomDBGridEh::ScrollRowPanelColumnInView(Integer columnIndex) {
  if (!HandleAllocated() || columnIndex < 0 || columnIndex >= GetColumns()->GetCount()) return;
  const TColumnEhInRowPanelPlacement& p = GetColumns()->GetColumn(columnIndex)->GetRowPlacement();
  TGridAxisDataEh* axis = GetHorzAxis();
  const Integer client = axis->GetRolClientLen();
  const Integer length = static_cast<Integer>(axis->GetRolLen());
  if (client <= 0 || length <= client) return;
  const Integer line = options_.Contains(dgColLines) ? GetGridLineWidth() : 0;
  const Integer x = static_cast<Integer>(axis->GetRolStartVisPos());
  const Integer left = p.DataCellLeft, right = p.DataCellLeft + p.DataCellWidth;
  Integer to = x;
  if (right + line > x + client)
    to = p.DataCellWidth + line > client ? left : right + line - client;
  else if (left < x)
    to = left;
  if (to != x) SetLeftPos(std::clamp(to, 0, length - client));
}

// ======================= Painting =======================

void TCustomDBGridEh::PaintRowPanelCell(Integer col, Integer row, TCellAreaTypeEh area, TGridDrawState state,
                                        const TRect& rect, Integer areaRow) {
  TCanvas* canvas = GetCanvas();
  const bool title = area.VertType == vctTitleEh || area.VertType == vctSubTitleEh;
  const bool data = area.VertType == vctDataEh;
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(
      StyleServices()->GetSystemColor(title ? GetColumnDefValues()->GetTitle()->GetColor() : GetColor()));
  // The whole panel is filled first, since shorter lines leave gaps that no column paints.
  canvas->FillRect(rect);
  // The remaining grid columns take no room, so their content is painted here, within the first
  // one.
  if (col != DataColToGridCol(0)) return;

  // A group row is the grouping's to paint across the whole panel.
  if (data && IsGroupingWorksWithLevel()) {
    TGroupDataTreeNodeEh* node = GroupNodeOfDataRow(areaRow);
    if (node && GroupNodeIsGroupRow(node)) {
      PaintDataCell(col, row, area, state, rect, areaRow, 0);
      return;
    }
  }
  const bool currentRow = data && row == GetRow();
  const bool focused = Focused() || HasFocusWithin();
  const TGridCoord hot = GetHotTrackCell();
  TColor lineColor = title ? GetGridLineColors()->GetDarkColor() : GetGridLineColors()->GetBrightColor();
  // The lines darken in the current row, and also when a record is one line high.
  if (data && (currentRow || gridMasterCellHeight_ <= InRowPanelLineHeight()))
    lineColor = GetGridLineColors()->GetDarkColor();
  TColumnsEhList* visible = GetVisibleColumns();
  for (Integer i = 0; i < visible->GetCount(); ++i) {
    TColumnEh* column = visible->GetColumn(i);
    const TColumnEhInRowPanelPlacement& p = column->GetRowPlacement();
    const Integer left = data ? p.DataCellLeft : p.Left;
    const Integer width = data ? p.DataCellWidth : p.Width;
    if (width <= 0) continue;
    TRect cell(rect.Left + left, rect.Top + p.Top, rect.Left + left + width, rect.Top + p.Top + p.Height);
    if (UseRightToLeftAlignment())
      cell = TRect(rect.Right - (cell.Right - rect.Left), cell.Top, rect.Right - (cell.Left - rect.Left),
                   cell.Bottom);
    // The state is built anew for each panel cell, because the one passed in describes the whole
    // panel: its current, focused and hot flags would otherwise light up each column of the
    // record. The fixed flag alone carries over.
    TGridDrawState cellState;
    if (state.Contains(gdFixed)) cellState.Include(gdFixed);
    const bool selected = column->GetIndex() == inRowPanelCol_;
    if (currentRow && selected) cellState << gdCurrent << gdSelected;
    if (focused && currentRow && (selected || options_.Contains(dgRowSelect))) cellState.Include(gdFocused);
    if (hot.X == col && hot.Y == row && column->GetIndex() == hotTrackPanelColumn_)
      cellState.Include(gdHotTrack);
    // Clipping keeps a cell's content out of its neighbours. The scope ends before the lines are
    // painted, because they lie outside the cell and would be cut off.
    HRGN saved = SelectClipRectEh(canvas, cell);
    {
      auto restore = MakeScopeExit([canvas, saved] { RestoreClipRgnEh(canvas, saved); });
      const Integer gridCol = DataColToGridCol(i);
      if (data)
        PaintDataCell(gridCol, row, area, cellState, cell, areaRow, i);
      else if (title)
        PaintTitleCell(gridCol, row, area, cellState, cell, areaRow, i);
      else
        PaintFooterCell(gridCol, row, area, cellState, cell, areaRow, i);
    }
    // The lines follow the full placement, group indents included, and go in unmirrored, since
    // PaintRowPanelLines mirrors them itself.
    PaintRowPanelLines(rect, TRect(rect.Left + p.Left, cell.Top, rect.Left + p.Left + p.Width, cell.Bottom),
                       lineColor);
  }
}

// The lines between panel cells: below a cell that ends above the panel's bottom, right of one that
// ends left of its right edge.
void TCustomDBGridEh::PaintRowPanelLines(const TRect& rect, const TRect& cell, TColor color) {
  TCanvas* canvas = GetCanvas();
  const Integer w = GetGridLineWidth();
  if (w <= 0) return;
  canvas->GetBrush()->SetColor(StyleServices()->GetSystemColor(color));
  const bool rtl = UseRightToLeftAlignment();
  const TRect placed = rtl ? TRect(rect.Right - (cell.Right - rect.Left), cell.Top,
                                   rect.Right - (cell.Left - rect.Left), cell.Bottom)
                           : cell;
  if (options_.Contains(dgRowLines) && placed.Bottom < rect.Bottom)
    canvas->FillRect(TRect(placed.Left, placed.Bottom, placed.Right + w, placed.Bottom + w));
  if (options_.Contains(dgColLines) && (rtl ? placed.Left > rect.Left : placed.Right < rect.Right)) {
    const Integer x = rtl ? placed.Left - w + 1 : placed.Right;
    canvas->FillRect(TRect(x, placed.Top, x + w, placed.Bottom));
  }
}

// ======================= Editor =======================

void TCustomDBGridEh::ShowEditor() {
  if (filterEditMode_) StopFilterEdit();
  // The column is scrolled into view before the editor opens, because GetEditorRect takes the
  // editor's place from where the panel then stands.
  if (IsRowPanelActive()) ScrollRowPanelColumnInView(GetSelectedIndex());
  TCustomDBAxisGridEh::ShowEditor();
}

void TCustomDBGridEh::HideEditor() {
  TCustomDBAxisGridEh::HideEditor();
  if (!IsRowPanelActive()) return;
  InvalidateCell(GetCol(), GetRow());
  // The editor's column and row are forgotten after the base class has hidden it, so an UpdateText
  // made during the hiding still finds its target.
  inplaceColInRowPanel_ = inplaceRowInRowPanel_ = -1;
}

// The text goes to the column the editor was loaded for: the focus may have moved on since.
void TCustomDBGridEh::UpdateText() {
  // A value of -1 in either field means no editor has been loaded for the panel, and the base
  // class handles the text.
  if (IsRowPanelActive() && inplaceColInRowPanel_ >= 0 && inplaceRowInRowPanel_ >= 0 && GetInplaceEditor()) {
    SetEditText(GetCol(), inplaceRowInRowPanel_, GetInplaceEditor()->GetText());
    return;
  }
  TCustomDBAxisGridEh::UpdateText();
}

void TCustomDBGridEh::UpdateEdit() {
  if (lockEditorCount_ > 0) return;
  if (!IsRowPanelActive()) {
    TCustomDBAxisGridEh::UpdateEdit();
    return;
  }
  // Another panel column or record: the old editor stores its text and the base grid loads it anew.
  if (GetInplaceEditor() && (inRowPanelCol_ != inplaceColInRowPanel_ || GetRow() != inplaceRowInRowPanel_)) {
    // Hiding comes before clearing the two fields, because UpdateText needs them to store the old
    // text in the right row.
    HideInplaceEdit();
    inplaceColInRowPanel_ = inplaceRowInRowPanel_ = -1;
  }
  TCustomDBAxisGridEh::UpdateEdit();
  // A negative inplaceCol_ after the base call means no editor was placed. Otherwise this column
  // and row are noted, so that the next call can tell whether the focus has moved.
  if (inplaceCol_ >= 0) {
    inplaceColInRowPanel_ = inRowPanelCol_;
    inplaceRowInRowPanel_ = GetRow();
  }
}

TRect TCustomDBGridEh::GetEditorRect(Integer col, Integer row) {
  if (!IsRowPanelActive() || inRowPanelCol_ < 0 || inRowPanelCol_ >= GetColumns()->GetCount())
    return TCustomDBAxisGridEh::GetEditorRect(col, row);
  TColumnEh* column = GetColumns()->GetColumn(inRowPanelCol_);
  const TColumnEhInRowPanelPlacement& p = column->GetRowPlacement();
  // The rectangle starts out relative to the panel, less the column's margins, and is then moved
  // into the cell. For a cell from 30 to 330 and data from 100 to 180 without margins, the editor
  // spans 130 to 210, or 150 to 230 right to left, measured back from 330.
  TRect r(p.DataCellLeft + column->GetCellEditorLeftMargin(), p.Top,
          p.DataCellLeft + p.DataCellWidth - column->GetCellEditorRightMargin(), p.Top + p.Height);
  const TRect cell = CellRectAbs(col, row, true);
  if (UseRightToLeftAlignment()) {
    r = TRect(cell.Right - r.Right, r.Top + cell.Top, cell.Right - r.Left, r.Bottom + cell.Top);
  } else {
    OffsetRect(&r, cell.Left, cell.Top);
  }
  // The first column leaves room for the row detail panel's button.
  if (GetRowDetailPanel()->GetActive() && GetVisibleColumns()->GetCount() > 0 &&
      GetVisibleColumns()->GetColumn(0) == column && r.Left + 18 < r.Right) {
    if (UseRightToLeftAlignment())
      r.Right -= 18;
    else
      r.Left += 18;
  }
  // Margins wider than the cell would turn the rectangle inside out; it shrinks to zero width
  // instead.
  if (r.Right < r.Left) r.Left = r.Right;
  if (r.Left > r.Right) r.Right = r.Left;
  const Integer fixedEnd = GetVertAxis()->GetFixedBoundary();
  // A data row scrolled partly under the fixed rows gets its editor cut at their lower edge, so
  // that it does not cover them.
  if (row >= GetFixedRowCount() && r.Top < fixedEnd) r.Top = fixedEnd;
  return r;
}

// ======================= Sizing in the title =======================

// A width spot (a cell's right edge) is tested before a height spot (its bottom edge); each asks for
// its sizing option.
TColumnEh* TCustomDBGridEh::RowPanelSizingSpotAt(Integer x, Integer y, Integer& edge, Integer& offset,
                                                 bool& lineHeight) {
  lineHeight = false;
  const TGridOptionsEh options = GetOptions();
  if (!IsRowPanelActive() || GetTitleRowCount() == 0) return nullptr;
  if (!options.Contains(goColSizingEh) && !options.Contains(goRowSizingEh)) return nullptr;
  const TRect title = CellRectAbs(DataColToGridCol(0), 0, true);
  // Points left of the data area find no edge, even when a cell scrolled under the fixed part has
  // one there.
  if (y < title.Top || y >= title.Bottom || x < DataRect().Left) return nullptr;
  TColumnsEhList* visible = GetVisibleColumns();
  for (const bool height : {false, true}) {
    if (!options.Contains(height ? goRowSizingEh : goColSizingEh)) continue;
    for (Integer i = 0; i < visible->GetCount(); ++i) {
      TColumnEh* column = visible->GetColumn(i);
      const TColumnEhInRowPanelPlacement& p = column->GetRowPlacement();
      if (p.Width <= 0) continue;
      const TRect cell(title.Left + p.Left, title.Top + p.Top, title.Left + p.Left + p.Width,
                       title.Top + p.Top + p.Height);
      const bool across = height ? x >= cell.Left && x < cell.Right : y >= cell.Top && y < cell.Bottom;
      const Integer at = height ? cell.Bottom : cell.Right;
      const Integer pointer = height ? y : x;
      if (!across || std::abs(pointer - at) > kSizingSpot) continue;
      edge = at;
      // The distance from pointer to edge is kept so the edge does not jump at the press. For an
      // edge at 150 pressed at 148 it is 2, and RowPanelMouseMove adds it to the mouse position.
      offset = at - pointer;
      lineHeight = height;
      return column;
    }
  }
  return nullptr;
}

// Returns true when the press was used for sizing, so that the caller handles it no further. A
// double click on a right edge fits the width at once; on a bottom edge it is taken but does
// nothing.
bool TCustomDBGridEh::RowPanelMouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  if (button != mbLeft) return false;
  Integer edge = 0, offset = 0;
  bool lineHeight = false;
  TColumnEh* column = RowPanelSizingSpotAt(x, y, edge, offset, lineHeight);
  if (!column) return false;
  if (shift.Contains(ssDouble)) {
    if (!lineHeight) RowPanelFitWidthToNextColumn(column);
    return true;
  }
  rowPanelSizingColumn_ = column;
  rowPanelSizingOfs_ = offset;
  rowPanelSizingLineHeight_ = lineHeight;
  rowPanelSizingShift_ = shift.Contains(ssShift);
  // The start position and width stay fixed during the sizing, and later moves measure their
  // travel from them rather than from one another.
  rowPanelSizingStart_ = lineHeight ? y : x;
  rowPanelSizingWidth_ = column->GetWidth();
  SetMouseCapture(true);
  // The width of a traced sizing follows the mouse; the rest show where the edge will be.
  rowPanelSizingTrace_ = !lineHeight && optionsEh_.Contains(dghTraceColSizing);
  if (!rowPanelSizingTrace_) {
    gridState_ = lineHeight ? gsRowSizingEh : gsColSizingEh;
    sizingPos_ = edge;
    drawenSizingPos1_ = -1;
    drawenSizingPos2_ = edge;
    DrawSizingLine();
  }
  return true;
}

// The column's right edge moves to the next column's left edge on its lines, less the line between
// them, or to the panel's right edge.
void TCustomDBGridEh::RowPanelFitWidthToNextColumn(TColumnEh* column) {
  const TColumnEhInRowPanelPlacement& p = column->GetRowPlacement();
  const Integer right = p.Left + p.Width;
  const Integer first = column->GetInRowLinePos(), last = first + column->GetInRowLineHeight();
  Integer next = gridMasterCellWidth_;
  TColumnsEhList* visible = GetVisibleColumns();
  for (Integer i = 0; i < visible->GetCount(); ++i) {
    TColumnEh* other = visible->GetColumn(i);
    const TColumnEhInRowPanelPlacement& o = other->GetRowPlacement();
    const Integer from = other->GetInRowLinePos(), to = from + other->GetInRowLineHeight();
    // A neighbour counts if it shares a line with the column and starts at or beyond its right
    // edge. With the column ending at 50 and the nearest such cell at 91, a line of 1 gives next =
    // 90, so the column grows by 40.
    if (other == column || o.Width <= 0 || to <= first || from >= last || o.Left < right) continue;
    next = std::min(next, o.Left - (GetDBOptions().Contains(dgColLines) ? GetGridLineWidth() : 0));
  }
  const Integer width = column->GetWidth() + next - right;
  if (width > 1 && width != column->GetWidth()) {
    column->SetWidth(width);
    if (OnColWidthsChanged) OnColWidthsChanged(this);
  }
}

// Handles three cases in order: a column move already running, a pressed title that may become
// one, and a running sizing. True means the move was used here.
bool TCustomDBGridEh::RowPanelMouseMove(Integer x, Integer y) {
  if (rowPanelMovingColumn_) {
    RowPanelColMovingMove(x, y, false);
    return true;
  }
  // A title dragged beyond the threshold moves its column inside the panel.
  if (IsRowPanelActive() && tracking_ && pressedCol_ >= 0 && state_ == dgsNormal && !titleMoveStarted_ &&
      pressedCell_.Y >= 0 && pressedCell_.Y < TopDataOffset() && optionsEh_.Contains(dghColumnMove) &&
      !GetComponentState().Contains(csDesigning) &&
      (std::abs(x - pressPos_.X) > kDragThreshold || std::abs(y - pressPos_.Y) > kDragThreshold)) {
    TRect cell;
    const TRect title = CellRectAbs(pressedCell_.X, pressedCell_.Y, true);
    // The column is looked up at the press, not at the present position, which may already lie
    // over a neighbour.
    TPoint at(pressPos_.X - title.Left, pressPos_.Y - title.Top);
    TColumnEh* column = GetCellRectInRowPanelAtPos(at, cell, false);
    if (!column) return false;
    // The rectangle found is relative to the panel and unmirrored, while the drag box needs client
    // coordinates.
    if (UseRightToLeftAlignment()) cell = MirrorRectEh(cell, gridMasterCellWidth_);
    OffsetRect(&cell, title.Left, title.Top);
    // The press is given up before the move starts, so the button's release ends the move and does
    // not also count as a click on the title.
    tracking_ = false;
    titleMoveStarted_ = true;
    UpdatePressedState(-1, -1);
    StartRowPanelColMoving(column, cell, x, y);
    return true;
  }
  if (!rowPanelSizingColumn_) return false;
  if (rowPanelSizingTrace_) {
    // Travel counts as positive when the column grows, which right to left means a mouse moving
    // left. A width of 80 pressed at 200 becomes 65 at 185 left to right, and 95 right to left.
    // The width does not go below 1.
    const Integer travel = UseRightToLeftAlignment() ? rowPanelSizingStart_ - x : x - rowPanelSizingStart_;
    const Integer width = std::max(1, rowPanelSizingWidth_ + travel);
    if (width != rowPanelSizingColumn_->GetWidth()) {
      rowPanelSizingColumn_->SetWidth(width);
      Update();
    }
    return true;
  }
  sizingPos_ = (rowPanelSizingLineHeight_ ? y : x) + rowPanelSizingOfs_;
  DrawSizingLine();
  return true;
}

bool TCustomDBGridEh::RowPanelMouseUp(Integer x, Integer y, TShiftState shift) {
  if (rowPanelMovingColumn_) {
    // The release point may differ from the last move, so the target is brought up to date before
    // the drop is applied.
    RowPanelColMovingMove(x, y, false);
    // The move may have passed to the grouping panel, whose release is its own.
    if (rowPanelMovingColumn_) EndRowPanelColMoving(true);
    return true;
  }
  if (!rowPanelSizingColumn_) return false;
  if (gridState_ == gsColSizingEh || gridState_ == gsRowSizingEh) {
    DrawSizingLine();
    gridState_ = gsNormalEh;
    Invalidate();
  }
  if (rowPanelSizingTrace_) {
    // The last traced width is set through the move handler, which still needs
    // rowPanelSizingColumn_; the field is cleared further down for that reason. The event comes
    // once, at the release, and not at each step.
    RowPanelMouseMove(x, y);
    if (OnColWidthsChanged) OnColWidthsChanged(this);
  } else {
    ApplyRowPanelSizing(x, y, shift.Contains(ssShift));
  }
  rowPanelSizingColumn_ = nullptr;
  rowPanelSizingTrace_ = false;
  return true;
}

// Width: the travel of the mouse, snapped to another cell's right edge within 4 pixels. Line height:
// the lines that the travel covers, rounded. Without Shift the cells whose edge was at the same place
// go along.
void TCustomDBGridEh::ApplyRowPanelSizing(Integer x, Integer y, bool alone) {
  TColumnEh* column = rowPanelSizingColumn_;
  // A copy, not a reference: the old right edge is still needed after the widths have begun to
  // change.
  const TColumnEhInRowPanelPlacement p = column->GetRowPlacement();
  TColumnsEhList* visible = GetVisibleColumns();
  std::vector<TColumnEh*> along;
  const auto sameEdge = [&](TColumnEh* other) {
    const TColumnEhInRowPanelPlacement& o = other->GetRowPlacement();
    return rowPanelSizingLineHeight_ ? other->GetInRowLinePos() + other->GetInRowLineHeight() ==
                                           column->GetInRowLinePos() + column->GetInRowLineHeight()
                                     : o.Left + o.Width == p.Left + p.Width;
  };
  // The cells that go along are gathered before the first change, while the edges can still be
  // compared.
  if (!alone)
    for (Integer i = 0; i < visible->GetCount(); ++i)
      if (visible->GetColumn(i) != column && sameEdge(visible->GetColumn(i)))
        along.push_back(visible->GetColumn(i));

  GetColumns()->BeginUpdate();
  auto end = MakeScopeExit([this] { GetColumns()->EndUpdate(); });
  if (rowPanelSizingLineHeight_) {
    const Integer h = InRowPanelLineHeight();
    const Integer lines = column->GetInRowLineHeight();
    // With lines of 17 and a cell of two, a travel of 8 gives 42 / 17 = 2.47, which stays at 2,
    // and a travel of 10 gives 44 / 17 = 2.59, which becomes 3.
    const Integer count =
        NearestEven(static_cast<double>(h * lines + y - rowPanelSizingStart_) / static_cast<double>(h));
    const Integer change = count - lines;
    // A drag up to no lines at all is dropped, not cut to one line.
    if (count <= 0 || change == 0) return;
    column->SetInRowLineHeight(count);
    for (TColumnEh* other : along)
      if (other->GetInRowLineHeight() + change > 0)
        other->SetInRowLineHeight(other->GetInRowLineHeight() + change);
    UpdateAllDataRowHeights();
    return;
  }
  const Integer travel = UseRightToLeftAlignment() ? rowPanelSizingStart_ - x : x - rowPanelSizingStart_;
  Integer right = p.Left + p.Width + travel;
  for (Integer i = 0; i < visible->GetCount(); ++i) {
    const TColumnEhInRowPanelPlacement& o = visible->GetColumn(i)->GetRowPlacement();
    // A column ending at 150 and dragged by 28 aims at 178; another cell ending at 181 is 3 away,
    // so the edge goes to 181 and the change becomes 31. The first cell near enough in visible
    // order decides, even if a later one is closer.
    if (visible->GetColumn(i) != column && o.Width > 0 && std::abs(o.Left + o.Width - right) <= 4) {
      right = o.Left + o.Width;
      break;
    }
  }
  const Integer change = right - (p.Left + p.Width);
  const Integer width = column->GetWidth() + change;
  if (width <= 1 || change == 0) return;
  column->SetWidth(width);
  // The others change by the same amount, snapping included. One that would shrink to 1 or less
  // keeps its width.
  for (TColumnEh* other : along)
    if (other->GetWidth() + change > 1) other->SetWidth(other->GetWidth() + change);
  if (OnColWidthsChanged) OnColWidthsChanged(this);
}

TGridStateEh TCustomDBGridEh::SizingStateAtPos(Integer x, Integer y) {
  // Once a sizing runs, the answer comes from its kind, even after the pointer has left the edge.
  if (rowPanelSizingColumn_) return rowPanelSizingLineHeight_ ? gsRowSizingEh : gsColSizingEh;
  Integer edge = 0, offset = 0;
  bool lineHeight = false;
  if (GetGridState() == gsNormalEh && RowPanelSizingSpotAt(x, y, edge, offset, lineHeight))
    return lineHeight ? gsRowSizingEh : gsColSizingEh;
  return TCustomDBAxisGridEh::SizingStateAtPos(x, y);
}

// Rows are sized only over the indicator, and never in the panel, whose rows follow its lines.
void TCustomDBGridEh::CalcSizingState(Integer x, Integer y, Integer& sizingOfs, Integer& sizingPos,
                                      Integer& sizingIndex, TGridStateEh& state) {
  TCustomDBAxisGridEh::CalcSizingState(x, y, sizingOfs, sizingPos, sizingIndex, state);
  if (state == gsRowSizingEh && IsRowPanelActive()) {
    state = gsNormalEh;
    sizingIndex = -1;
  }
}

// With Shift held at the press the line covers only the sized cell.
void TCustomDBGridEh::GetSizingLineBounds(Integer& start, Integer& stop) {
  TCustomDBAxisGridEh::GetSizingLineBounds(start, stop);
  if (!rowPanelSizingColumn_ || !rowPanelSizingShift_) return;
  const TRect title = CellRectAbs(DataColToGridCol(0), 0, true);
  const TColumnEhInRowPanelPlacement& p = rowPanelSizingColumn_->GetRowPlacement();
  // A height sizing draws a horizontal line, so its bounds are the cell's left and right; a width
  // sizing takes the top and bottom.
  if (rowPanelSizingLineHeight_) {
    start = title.Left + p.Left;
    stop = start + p.Width;
  } else {
    start = title.Top + p.Top;
    stop = start + p.Height;
  }
}

// The panel is one wide grid column, so scrolling by whole columns would have no stops inside it;
// it scrolls by pixels instead.
bool TCustomDBGridEh::IsSmoothHorzScroll() {
  return IsRowPanelActive() || TCustomDBAxisGridEh::IsSmoothHorzScroll();
}

// In the panel the grid cell says nothing about the column, so the point inside it decides, and a
// gap between the columns gives null. Footer rows are searched in the title form, as they are
// painted.
TColumnEh* TCustomDBGridEh::MouseColumnAt(TGridCoord cell, Integer x, Integer y) {
  TColumnEh* column = GetColumnAtGridCol(cell.X);
  if (!IsRowPanelActive() || !column || cell.Y < 0) return column;
  const TRect r = CellRectAbs(cell.X, cell.Y, true);
  const bool titleForm = cell.Y < TopDataOffset() || cell.Y >= GetRowCount();
  return GetColumnInRowPanelAtPos(TPoint(x - r.Left, y - r.Top), titleForm);
}

// ======================= Column moving in the title =======================

void TCustomDBGridEh::StartRowPanelColMoving(TColumnEh* column, const TRect& cellRect, Integer x, Integer y) {
  rowPanelMovingColumn_ = column;
  pressedDataCol_ = column->GetIndex();
  // This is where the mouse holds the box. Later moves subtract it from the pointer, so the box
  // keeps its place under the mouse.
  topLeftCellOffset_ = TPoint(x - cellRect.Left, y - cellRect.Top);
  dragCellRect_ = cellRect;
  // The first target is the column's own place, so a drop without any further change counts as
  // keeping it.
  toMoveColumnIndex_ = column->GetIndex();
  toMoveInRowLinePos_ = column->GetInRowLinePos();
  rowPanelMoveDirection_ = 0;
  rowPanelMoveMarker_ = TRect();
  gridState_ = gsColMovingEh;
  const TPoint at = ClientToScreen(TPoint(cellRect.Left, cellRect.Top));
  TDBGridTitleDragWin::GetTitleDragWin()->StartShow(column->GetTitle(), at, cellRect.Width(),
                                                    cellRect.Height(), at.X, -1);
  // The first step runs at once to set the target and the marker, after the box, the offset and
  // the drag window have been set up.
  RowPanelColMovingMove(x, y, false);
}

// The place a drop at the point gives: the line under the mouse (one past the last makes a new line)
// and, on it, the visible column starting furthest right left of the mouse.
void TCustomDBGridEh::RowPanelMoveTargetAt(Integer x, Integer y, Integer& index, Integer& line) {
  const TRect title = CellRectAbs(DataColToGridCol(0), 0, true);
  Integer px = x - title.Left;
  if (UseRightToLeftAlignment()) px = gridMasterCellWidth_ - px;
  const Integer h = std::max(1, InRowPanelLineHeight());
  const Integer pitch = h + (options_.Contains(dgRowLines) ? GetGridLineWidth() : 0);
  line = std::clamp((y - title.Top) / pitch, 0, gridMasterCellHeight_ / h);
  index = -1;
  Integer left = -1;
  TDBGridColumnsEh* columns = GetColumns();
  for (Integer i = 0; i < columns->GetCount(); ++i) {
    TColumnEh* column = columns->GetColumn(i);
    const TColumnEhInRowPanelPlacement& p = column->GetRowPlacement();
    const Integer first = column->GetInRowLinePos();
    if (!column->GetVisible() || line < first || line >= first + column->GetInRowLineHeight()) continue;
    // A mouse on or left of the first cell's left edge leaves index at -1, which means the start
    // of the line.
    if (p.Left < px && p.Left > left) {
      left = p.Left;
      index = i;
    }
  }
}

// Whether the drop leaves the column where it stands: on its own line, after the cell it follows now.
bool TCustomDBGridEh::RowPanelMoveKeepsPlace() {
  TColumnEh* column = rowPanelMovingColumn_;
  // A hidden column, or one dragged back from the grouping panel, has no place in the panel to
  // keep, so its drop always counts as a change.
  if (!column || !column->GetVisible() || groupDataMovingIndex_ >= 0) return false;
  if (toMoveInRowLinePos_ != column->GetInRowLinePos()) return false;
  if (toMoveColumnIndex_ == column->GetIndex()) return true;
  const Integer left = column->GetRowPlacement().Left;
  // At the start of the line the column stays put if it already begins at 0.
  if (toMoveColumnIndex_ < 0) return left == 0;
  const TColumnEhInRowPanelPlacement& p = GetColumns()->GetColumn(toMoveColumnIndex_)->GetRowPlacement();
  // The target ends exactly where the column begins, with the line between them, so the column
  // follows it already.
  return p.Left + p.Width + (options_.Contains(dgColLines) ? GetGridLineWidth() : 0) == left;
}

// A frame around the drag box when the drop changes nothing; else a line where the column's left edge
// will stand, as high as its lines, or along the panel's foot for a new line. Client coordinates.
TRect TCustomDBGridEh::RowPanelMoveMarkerRect(bool& frame) {
  frame = RowPanelMoveKeepsPlace();
  if (frame) {
    TRect r = dragCellRect_;
    InflateRect(&r, 2, 2);
    return r;
  }
  TColumnEh* column = rowPanelMovingColumn_;
  const Integer lineWidth = GetGridLineWidth();
  const Integer rowLine = options_.Contains(dgRowLines) ? lineWidth : 0;
  const Integer pitch = InRowPanelLineHeight() + rowLine;
  Integer landing = 0;
  if (toMoveColumnIndex_ >= 0) {
    const TColumnEhInRowPanelPlacement& p = GetColumns()->GetColumn(toMoveColumnIndex_)->GetRowPlacement();
    // The column would start just after the target cell; without a target it starts at 0.
    landing = p.Left + p.Width + (options_.Contains(dgColLines) ? lineWidth : 0);
  }
  const Integer top = toMoveInRowLinePos_ * pitch;
  TRect r;
  if (top >= gridMasterCellHeight_) {
    // A new line has no height yet, so the marker is a strip 2 pixels high at the panel's foot, as
    // wide as the column but at least 8.
    r = TRect(landing, gridMasterCellHeight_ - 2, landing + std::max(column->GetWidth(), 8),
              gridMasterCellHeight_);
  } else {
    const Integer bottom =
        std::min(gridMasterCellHeight_, top + column->GetInRowLineHeight() * pitch - rowLine);
    // The marker is 2 pixels wide and ends at the landing place, but does not begin before the
    // panel's left edge.
    r = TRect(std::max(0, landing - 2), top, std::max(0, landing - 2) + 2, bottom);
  }
  const TRect title = CellRectAbs(DataColToGridCol(0), 0, true);
  // Mirroring works on panel coordinates, so it comes before the shift into the client area.
  if (UseRightToLeftAlignment()) r = MirrorRectEh(r, gridMasterCellWidth_);
  OffsetRect(&r, title.Left, title.Top);
  return r;
}

void TCustomDBGridEh::RowPanelColMovingMove(Integer x, Integer y, bool fromTimer) {
  TColumnEh* column = rowPanelMovingColumn_;
  if (!column) return;
  // Up into the grouping panel: the drag becomes the panel's.
  if (!fromTimer && InGroupPanel(TPoint(x, y))) {
    // Ending the move resets groupDataMovingIndex_, so the level is saved and put back for the
    // grouping panel, which takes either the level or the column. A timer step does not hand the
    // drag over.
    const Integer level = groupDataMovingIndex_;
    EndRowPanelColMoving(false);
    groupDataMovingIndex_ = level;
    groupPanelDragColumn_ = level >= 0 ? nullptr : column;
    StartGroupPanelDrag(TShiftState{ssLeft}, x, y);
    return;
  }
  const TRect oldBox = dragCellRect_;
  // The direction comes from the distance to the previous box. Timer steps leave it alone, so a
  // mouse held still beyond the edge goes on scrolling the same way.
  if (!fromTimer && x != oldBox.Left + topLeftCellOffset_.X)
    rowPanelMoveDirection_ = x > oldBox.Left + topLeftCellOffset_.X ? 1 : -1;
  dragCellRect_ =
      TRect(x - topLeftCellOffset_.X, y - topLeftCellOffset_.Y, x - topLeftCellOffset_.X + oldBox.Width(),
            y - topLeftCellOffset_.Y + oldBox.Height());
  // A box leaving the client area on the side it moves to scrolls the view by half of it.
  TGridAxisDataEh* axis = GetHorzAxis();
  const Integer client = axis->GetRolClientLen();
  const Integer length = static_cast<Integer>(axis->GetRolLen());
  Integer shift = 0;
  if (rowPanelMoveDirection_ > 0 && dragCellRect_.Right > GetClientWidth()) shift = client / 2;
  if (rowPanelMoveDirection_ < 0 && dragCellRect_.Left < 0) shift = -client / 2;
  if (UseRightToLeftAlignment()) shift = -shift;
  const Integer from = static_cast<Integer>(GetLeftPos());
  // Held within the scroll range. A client width of 400 shifts the view by 200 a step, and less at
  // the end.
  const Integer to = std::clamp(from + shift, 0, std::max(0, length - client));
  // The timer runs while the view still moves and stops once the end is reached or the box is back
  // inside.
  if (shift != 0 && to != from) {
    SetLeftPos(to);
    StartTimer(kMoveScrollInterval);
  } else {
    StopTimer();
  }
  Integer index = -1, line = 0;
  // The target is found after the scrolling, since the cells under the mouse may have changed.
  RowPanelMoveTargetAt(x, y, index, line);
  toMoveColumnIndex_ = index;
  toMoveInRowLinePos_ = line;
  const TPoint at = ClientToScreen(TPoint(dragCellRect_.Left, dragCellRect_.Top));
  TDBGridTitleDragWin* window = TDBGridTitleDragWin::GetTitleDragWin();
  window->SetBounds(at.X, at.Y, dragCellRect_.Width(), dragCellRect_.Height(), at.X, -1);
  bool frame = false;
  const TRect marker = RowPanelMoveMarkerRect(frame);
  // An unchanged marker needs no repaint, unless the view was scrolled and the cells moved beneath
  // it.
  if (marker == rowPanelMoveMarker_ && to == from) return;
  if (HandleAllocated()) {
    // Both the old and the new marker areas are repainted, one to clear it and one to show it,
    // each a pixel larger on its sides.
    for (TRect r : {rowPanelMoveMarker_, marker}) {
      InflateRect(&r, 1, 1);
      ::InvalidateRect(GetHandle(), &r, false);
    }
  }
  rowPanelMoveMarker_ = marker;
}

// Repeats the last move for the timer, as a still mouse sends none. The result tells whether the
// tick belonged to a column move.
bool TCustomDBGridEh::RowPanelColMovingTick() {
  if (!rowPanelMovingColumn_) return false;
  RowPanelColMovingMove(lastMovePos_.X, lastMovePos_.Y, true);
  return true;
}

void TCustomDBGridEh::EndRowPanelColMoving(bool apply) {
  TColumnEh* column = rowPanelMovingColumn_;
  // The level and the answer on the place are read first, because the reset below clears the
  // fields that RowPanelMoveKeepsPlace looks at.
  const Integer level = groupDataMovingIndex_;
  const bool keeps = RowPanelMoveKeepsPlace();
  TDBGridTitleDragWin::GetTitleDragWin()->Hide();
  StopTimer();
  rowPanelMovingColumn_ = nullptr;
  groupDataMovingIndex_ = -1;
  gridState_ = gsNormalEh;
  Invalidate();
  // Both a cancelled move and a drop on the same place stop here, after the drag window, timer and
  // state have been cleared.
  if (!apply || !column || (keeps && level < 0)) return;
  TDBGridColumnsEh* columns = GetColumns();
  // The place among the visible columns, counted in the collection: the visible list follows later.
  const auto visibleIndex = [columns](TColumnEh* c) {
    if (!c->GetVisible()) return -1;
    Integer n = 0;
    for (Integer i = 0; i < c->GetIndex(); ++i) n += columns->GetColumn(i)->GetVisible() ? 1 : 0;
    return n;
  };
  // A column that was hidden, such as one coming back from a group level, gives -1 here, and no
  // move event follows for it.
  const Integer visibleFrom = visibleIndex(column);
  columns->BeginUpdate();
  {
    auto end = MakeScopeExit([columns] { columns->EndUpdate(); });
    Integer target = toMoveColumnIndex_;
    if (target >= 0 && target != column->GetIndex()) {
      // Cells inside the target's span come before it in the order by place: the column goes after them.
      const TColumnEhInRowPanelPlacement t = columns->GetColumn(target)->GetRowPlacement();
      for (Integer i = target + 1; i < columns->GetCount(); ++i) {
        TColumnEh* other = columns->GetColumn(i);
        const TColumnEhInRowPanelPlacement& o = other->GetRowPlacement();
        if (other != column && o.Left >= t.Left && o.Left + o.Width <= t.Left + t.Width) target = i;
      }
    }
    column->SetInRowLinePos(toMoveInRowLinePos_);
    // Index 0 puts the column first, so it is laid out from the line's left edge. Otherwise it
    // lands just after the target, whose own index drops by one when the column leaves a place
    // before it: moving 1 after 3 sets 3, and moving 4 after 1 sets 2.
    if (target < 0)
      column->SetIndex(0);
    else if (target != column->GetIndex())
      column->SetIndex(column->GetIndex() < target ? target : target + 1);
    // A group level dragged back from the grouping panel ends: its column shows again.
    if (level >= 0) column->SetVisible(true);
  }
  // The order follows the places at once, for the event below.
  if (HandleAllocated()) {
    columns->RelayoutCellsInRowPanel();
    SortColumnsByRowPlacement();
  }
  // The level is deleted after its column has been shown and placed. The range check covers a
  // level count that has changed since the drag began.
  if (level >= 0 && dataGrouping_ && level < dataGrouping_->GetActiveGroupLevelsCount())
    dataGrouping_->GetGroupLevels()->Delete(dataGrouping_->GetActiveGroupLevel(level)->GetIndex());
  const Integer visibleTo = visibleIndex(column);
  if (OnColumnMoved && visibleFrom >= 0 && visibleTo != visibleFrom)
    OnColumnMoved(this, visibleFrom, visibleTo);
}

void TCustomDBGridEh::DrawRowPanelMoveMarker() {
  if (!rowPanelMovingColumn_ || GetGridState() != gsColMovingEh) return;
  bool frame = false;
  // The marker is worked out again from the present target rather than taken from
  // rowPanelMoveMarker_, which serves the repainting.
  const TRect r = RowPanelMoveMarkerRect(frame);
  TCanvas* canvas = GetCanvas();
  // A line stays over the panel's visible part; a frame goes round the box wherever it is.
  HRGN saved = frame
                   ? nullptr
                   : SelectClipRectEh(canvas, TRect(DataRect().Left, 0, GetClientWidth(), GetClientHeight()));
  // The pen belongs to the grid's canvas, so its mode, style and width are put back for whatever
  // is painted next. The clip region is restored only where one was set.
  auto restore = MakeScopeExit([&] {
    canvas->GetPen()->SetMode(pmCopy);
    canvas->GetPen()->SetStyle(psSolid);
    canvas->GetPen()->SetWidth(1);
    if (!frame) RestoreClipRgnEh(canvas, saved);
  });
  canvas->GetPen()->SetColor(clGray);
  canvas->GetPen()->SetStyle(psDot);
  canvas->GetPen()->SetWidth(1);
  canvas->GetPen()->SetMode(pmXor);
  // The last stroke stops one pixel short of the starting corner, since the xor pen would wipe out
  // a point drawn twice.
  canvas->Polyline({TPoint(r.Left, r.Top), TPoint(r.Right - 1, r.Top), TPoint(r.Right - 1, r.Bottom - 1),
                    TPoint(r.Left, r.Bottom - 1), TPoint(r.Left, r.Top + 1)});
}
