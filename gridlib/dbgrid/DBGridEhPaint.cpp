// Painting the data grid's data cells: the dispatch of every cell to its area's painter, the cell
// parameters and the screens' events, even and odd record colours, the selection highlight, hidden
// duplicates, the required-value mark and the focus frame. Painting reads each row by instant reading
// and never moves the dataset.
#include <algorithm>
#include <typeinfo>

#include "gridlib/base/GridLibCore.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "platform/controls/Forms.h"
#include "platform/data/Fields.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/ScopeGuard.h"

// A cell's painting is a chain: the record is entered by instant reading, one parameter object is
// filled, handlers may change it or draw the cell themselves, and otherwise the default drawing
// runs through the base class, with overrides here for fill, highlight colour and text. Paint
// prepares two tables indexed by column index, the duplicate marks and the column constants, which
// the cell painters read during that pass. Members that carry a value into a nested call, such as
// the row being painted or the suppressed highlight, are reset by scope guards, so early returns
// leave no stale value behind.
TColor DBGridInplaceSearchColor = static_cast<TColor>(0x00FFFF);
TColor DBGridInplaceSearchTextColor = static_cast<TColor>(0);

// The tables are reset before the base paint walks the cells, since the cell painters index into
// them. The empty-data text and the row move marker come after it so that they lie over the cells.
void TCustomDBGridEh::Paint() {
  if (PaintLoadingStatus()) return;
  for (TDBGridMultiTitleNodeEh& node : headTree_) node.Drawn = false;
  drawnGroupList_.clear();
  // One empty list per column; DefaultDrawColumnDataCell lengthens it as rows are drawn. Marks
  // kept from an earlier pass would describe rows that may since have scrolled or changed.
  checkedDuplicates_.assign(static_cast<size_t>(GetColumns()->GetCount()), std::vector<bool>());
  paintedColumns_.assign(static_cast<size_t>(GetColumns()->GetCount()), TPaintedColumnEh());
  // The constants hold for one pass. With the table emptied, PaintedColumnConstants finds no entry
  // and returns null, so a cell painted outside Paint takes the full parameter path.
  auto forget = MakeScopeExit([this] { paintedColumns_.clear(); });
  TCustomDBAxisGridEh::Paint();
  if (emptyDataInfo_->Showing()) emptyDataInfo_->PaintEmptyDataInfo();
  DrawRowPanelMoveMarker();
}

// The base grid draws the cell's lines, then asks DrawCellContent for the inside.
void TCustomDBGridEh::DrawCell(Integer col, Integer row, TGridDrawState state, TRect rect) {
  TCustomDBAxisGridEh::DrawCell(col, row, state, rect);
}

void TCustomDBGridEh::DrawCellContent(Integer col, Integer row, TGridDrawState state, const TRect& cellRect) {
  TRect rect = cellRect;
  CutRowDetailStrip(col, row, rect);
  Integer areaCol = 0, areaRow = 0;
  const TCellAreaTypeEh area = GetCellAreaType(col, row, areaCol, areaRow);
  // A brush style left by an earlier drawing would make the fills below patterned or empty.
  GetCanvas()->GetBrush()->SetStyle(bsSolid);
  // The indicator test must stay ahead of the test for a missing column below, which fills the
  // cell plainly and ends the painting.
  if (area.HorzType == hctIndicatorEh) {
    PaintIndicatorCell(col, row, area, state, rect, areaRow, areaCol);
    return;
  }
  if (IsRowPanelActive() && GetColumnAtGridCol(col)) {
    PaintRowPanelCell(col, row, area, state, rect, areaRow);
    return;
  }
  if (!GetColumnAtGridCol(col)) {
    GetCanvas()->GetBrush()->SetColor(GetInternalColor());
    GetCanvas()->FillRect(rect);
    return;
  }
  switch (area.VertType) {
    case vctFooterEh:
      PaintFooterCell(col, row, area, state, rect, areaRow, areaCol);
      break;
    case vctDataEh:
      PaintDataCell(col, row, area, state, rect, areaRow, areaCol);
      break;
    default:
      PaintTitleCell(col, row, area, state, rect, areaRow, areaCol);
      break;
  }
}

// Returns clNone when the row has no colour to give and the brush should stay as it is. A column
// with a colour different from the grid's keeps its own. Record 3 gives 3 % 2 == 1 and takes the
// odd colour, record 4 the even one; a number of zero or below also falls to the even colour.
TColor TCustomDBGridEh::RowColorOf(TColumnEh* column) {
  if (column && column->GetColor() != GetColor()) return clNone;
  if (GetOddRowColor() == GetEvenRowColor()) return clNone;
  TAxisGridDataLinkEh* link = TCustomDBAxisGridEh::GetDataLink();
  if (!link->GetActive()) return clNone;
  TDataSet* ds = link->GetDataSet();
  // Striping needs record numbers that can be relied on: from a memory table, a sequenced dataset
  // or an active sum list with virtual records. Without one of them the stripes are dropped.
  if (!MemTableSupported() && !ds->IsSequenced() && !(sumList_->GetActive() && sumList_->GetVirtualRecords()))
    return clNone;
  const Integer recNo = PaintedRecNo();
  return StyleServices()->GetSystemColor(recNo > 0 && recNo % 2 == 1 ? GetOddRowColor() : GetEvenRowColor());
}

// The order matters: font and brush get the column's look, the row is entered, the row colour is
// applied, and then the parameters take their starting values from the canvas. Handlers come next,
// then the drawing, and the focus frame last so that nothing covers it. dataRow is the row's place
// in the grid, while readRow is the record to read; the two can differ when grouped.
void TCustomDBGridEh::PaintDataCell(Integer col, Integer row, TCellAreaTypeEh, TGridDrawState state,
                                    TRect rect, Integer dataRow, Integer dataCol) {
  TCanvas* canvas = GetCanvas();
  TColumnEh* column = GetVisibleColumns()->GetColumn(dataCol);
  canvas->GetFont()->Assign(column->GetFont());
  TGridDrawState workState = state;
  // This copy of the state serves the style's font colour alone. Without a themed selection the
  // selected flag is dropped from it, while the parameters further down get the untouched state.
  if (!IsThemedSelectionCell(state)) workState.Exclude(gdSelected);
  if (style_) canvas->GetFont()->SetColor(style_->GetColumnFontColor(column, workState));
  canvas->GetBrush()->SetColor(
      StyleServices()->GetSystemColor(style_ ? style_->GetColumnColor(column) : column->GetColor()));

  // Grouped: group and footer rows are painted by the grouping, a record row reads its view row.
  Integer readRow = dataRow;
  if (IsGroupingWorksWithLevel()) {
    bool done = false;
    PaintGroupingRow(GroupNodeOfDataRow(dataRow), col, row, state, rect, dataRow, dataCol, readRow, done);
    if (done) return;
  }
  TAxisGridDataLinkEh* link = TCustomDBAxisGridEh::GetDataLink();
  // With 5 records, row 5 has nothing to read and is painted blank. In an empty dataset row 0 is
  // also beyond the count, but the IsEmpty test lets it go on, so its cells still get parameters
  // and handlers.
  const bool noRecord = !link->GetActive() || !link->GetDataSet() || readRow < 0 ||
                        (readRow >= InstantReadRecordCount() && !link->GetDataSet()->IsEmpty());
  if (noRecord) {
    // When the grid shows its background, the blank row is left unfilled so that the background
    // stays visible.
    if (!IsBackgroundShowing()) canvas->FillRect(rect);
    return;
  }
  InstantReadEnter(readRow);
  // DefaultDrawColumnCell gets no data row from its caller and takes it from here to look for a
  // duplicate above. The guard sets it back to -1 and leaves the row on every way out.
  paintedDataRow_ = dataRow;
  auto leave = MakeScopeExit([this] {
    paintedDataRow_ = -1;
    InstantReadLeave();
  });

  const TColor rowColor = RowColorOf(column);
  // This replaces the column colour set above and must come before Background is read from the
  // brush, or handlers would see the wrong starting colour.
  if (rowColor != clNone) canvas->GetBrush()->SetColor(rowColor);

  TAxisColCellParamsEh* params = CurrentColCellParams();
  // A plain column copies constants gathered once per pass. For the others the parameters are
  // worked out anew in each cell, including whether the column can be modified.
  if (const TAxisBarCellConstantsEh* constants = PaintedColumnConstants(column)) {
    column->FillPaintedCellParams(params, *constants);
  } else {
    column->FillColCellParams(params);
    params->ReadOnly = !column->CanModify(false);
  }
  params->State = state;
  // Font is the canvas's own font object, so a handler that changes it changes the canvas at once.
  // Background is a plain colour value that starts from the brush.
  params->Font = canvas->GetFont();
  params->Background = canvas->GetBrush()->GetColor();
  // The flag is cleared for each cell because the parameter object is used again; otherwise one
  // cell's handler would switch off the highlight in the cells after it.
  params->SuppressActiveCellColor = false;
  params->Col = col;
  params->Row = row;
  params->DrawCellByThemes = false;
  const bool is3D = IsCell3D(col, row, state);
  Integer xFrameOffs = 0, yFrameOffs = 0;
  GetDataCellFrameOffsets(column, is3D, xFrameOffs, yFrameOffs);
  SetColCellParamsGeometry(params, rect, is3D, xFrameOffs, yFrameOffs);

  // A number searched by its edit text shows that text in the searched column while the search runs.
  if (inplaceSearching_ && col == GetCol() && center_ && center_->GetPreferEditFormatForNumberFields() &&
      dynamic_cast<TNumericField*>(column->GetField()) && !column->LookupActive())
    params->Text = column->EditText();

  // The grid's handler runs before the column's, so what the column sets stands last. Both run
  // after the search text is put in and can still replace it.
  if (OnGetCellParams) OnGetCellParams(this, column, canvas->GetFont(), params->Background, state);
  column->GetColCellParams(false, params);
  const bool hasDetailPanel = CurrentRowHasDetailPanel();

  // The tree area of a tree-shaped table and the detail panel's sign stand before the first column's
  // content; a row without a panel keeps the sign's place empty so that the column stays aligned.
  if (dataCol == 0 && IsViewTreeMode() && !IsGroupingWorksWithLevel()) DrawCellTreeArea(canvas, rect);
  if (dataCol == 0 && GetRowDetailPanel()->GetActive()) {
    if (hasDetailPanel) {
      // Moving the left edge takes the sign's width out of the cell: the handlers, the default
      // drawing and the focus frame below all work in what remains.
      rect.Left += DrawRowDetailPanelSign(column, dataRow, rect, state);
    } else {
      canvas->FillRect(
          TRect(rect.Left, rect.Top, std::min(rect.Right, rect.Left + DetailSignWidth()), rect.Bottom));
      rect.Left += DetailSignWidth();
    }
  }

  // The first handler to report the cell as processed ends the chain: the grid's, then the
  // column's, then the default drawing. The focus frame below is drawn in each of these cases.
  bool processed = false;
  if (OnAdvDrawDataCell)
    OnAdvDrawDataCell(this, {col, row}, {dataCol, dataRow}, column, rect, params, processed);
  if (!processed && column->OnAdvDrawDataCell)
    column->OnAdvDrawDataCell(this, {col, row}, {dataCol, dataRow}, column, rect, params, processed);
  if (!processed) DefaultDrawColumnDataCell({col, row}, {dataCol, dataRow}, column, rect, params);

  // The focus frame: one cell, or the whole current row running over its cells.
  const bool rowSelect = options_.Contains(dgRowSelect);
  const bool focusedCell = rowSelect ? PaintedRowIsCurrent(dataRow) : params->State.Contains(gdFocused);
  if (!focusedCell || !GetDefaultDrawing() || !Focused() || GetUpdateLock() > 0 ||
      GetComponentState().Contains(csDesigning) || !GetSelectionDrawParams()->GetDrawFocusFrame())
    return;
  canvas->GetBrush()->SetStyle(bsSolid);
  if (!rowSelect) {
    TRect frame = rect;
    // A themed selection has an edge of its own, so the frame is drawn one pixel inside it.
    if (IsThemedSelectionCell(params->State)) InflateRect(&frame, -1, -1);
    DrawCellFocusRect(canvas, frame, nullptr);
    return;
  }
  const bool first = dataCol == 0, last = dataCol == GetVisibleColumns()->GetCount() - 1;
  TRect clip = rect;
  // The clip takes in the one-pixel column line to the right, so that the row's frame crosses it
  // without a gap. The last column has no neighbour to reach.
  if (options_.Contains(dgColLines) && !last) ++clip.Right;
  TRect frame = rect;
  // Each cell draws its piece of one long frame. A middle cell from 100 to 150 draws a frame from
  // 98 to 152 but clips it to 100 to 151, so both vertical sides fall outside and only the top and
  // bottom show. The first cell keeps its left side and the last cell its right side.
  if (!first) frame.Left -= 2;
  if (!last) frame.Right += 2;
  DrawCellFocusRect(canvas, frame, &clip);
}

// Decides once per column and pass whether the cells can share constants, and returns null when
// they cannot or when the column has no entry. The pointer leads into paintedColumns_ and must not
// be kept after the pass, as Paint empties that table.
const TAxisBarCellConstantsEh* TCustomDBGridEh::PaintedColumnConstants(TColumnEh* column) {
  const Integer index = column->GetIndex();
  if (index < 0 || static_cast<size_t>(index) >= paintedColumns_.size()) return nullptr;
  TPaintedColumnEh& painted = paintedColumns_[static_cast<size_t>(index)];
  if (!painted.Known) {
    painted.Known = true;
    // A center of another kind may change any cell's parameters in its hook.
    painted.Plain = !column->OnGetCellParams && !column->OnAdvDrawDataCell && !OnAdvDrawDataCell &&
                    (!center_ || typeid(*center_) == typeid(TDBGridEhCenter));
    if (painted.Plain) painted.Constants = column->CellConstants();
  }
  return painted.Plain ? &painted.Constants : nullptr;
}

// The vertical inset gives way to a flat or raised look and to a row no taller than its text.
void TCustomDBGridEh::GetDataCellFrameOffsets(TAxisBarEh* bar, bool is3D, Integer& x, Integer& y) {
  TCustomDBAxisGridEh::GetDataCellFrameOffsets(bar, is3D, x, y);
  // Each condition that holds takes one pixel, and never below zero. An inset of 2 in a raised
  // cell with text height 17 and row height 18 loses one for the look and one because 17 >= 17,
  // leaving 0.
  for (const bool narrower : {is3D, stdDefaultTextHeight_ >= stdDefaultRowHeight_ - 1})
    if (narrower && y > 0) --y;
}

// The options add up: each one that is set is a further condition, and a single failed one hides
// the button. With none set, a column that always shows its button shows it in every row.
bool TCustomDBGridEh::IsDrawEditButton(TColumnEh* column, Integer row) {
  if (!column || !column->GetAlwaysShowEditButton()) return false;
  const TEditButtonsShowOptionsEh opts = editButtonsShowOptions_;
  if (opts.Contains(sebShowOnlyForCurCellEh) && (column->GetIndex() != GetSelectedIndex() || row != GetRow()))
    return false;
  if (opts.Contains(sebShowOnlyForCurRowEh) && row != GetRow()) return false;
  if (opts.Contains(sebShowOnlyWhenGridActiveEh) && !HasFocusWithin()) return false;
  if (opts.Contains(sebShowOnlyWhenDataEditingEh)) {
    TAxisGridDataLinkEh* link = TCustomDBAxisGridEh::GetDataLink();
    // An inactive link counts as having no dataset, and so as not editing.
    TDataSet* ds = link->GetActive() ? link->GetDataSet() : nullptr;
    if (!ds || (ds->GetState() != dsEdit && ds->GetState() != dsInsert)) return false;
  }
  return true;
}

void TCustomDBGridEh::SetEditButtonsShowOptions(TEditButtonsShowOptionsEh value) {
  // Setting the same value again costs no repaint.
  if (editButtonsShowOptions_ == value) return;
  editButtonsShowOptions_ = value;
  Invalidate();
}

// The row is kept in placeBoxRow_ for the length of the base call. The former value is put back
// instead of a fixed one, so a nested call does not lose the outer call's row.
void TCustomDBGridEh::FillCellPlaceBoxForRect(Integer col, Integer row, TInCellPlaceBoxEh* box,
                                              TAxisBarEh* bar, TRect r) {
  const Integer saved = placeBoxRow_;
  placeBoxRow_ = row;
  auto restore = MakeScopeExit([this, saved] { placeBoxRow_ = saved; });
  TCustomDBAxisGridEh::FillCellPlaceBoxForRect(col, row, box, bar, r);
}

void TCustomDBGridEh::DefaultFillDataHintShowInfo(TPoint cursorPos, TGridCoord cell, TAxisBarEh* bar,
                                                  TDBAxisGridDataHintParamsEh* params) {
  const Integer saved = placeBoxRow_;
  // The hint is worked out for the hinted cell's row, which need not be the current one, so
  // placeBoxRow_ is set to it for the base call in the same way as in FillCellPlaceBoxForRect.
  placeBoxRow_ = cell.Y;
  auto restore = MakeScopeExit([this, saved] { placeBoxRow_ = saved; });
  TCustomDBAxisGridEh::DefaultFillDataHintShowInfo(cursorPos, cell, bar, params);
}

// Buttons shown only in the current row move with it.
void TCustomDBGridEh::CurrentCellMoved(TGridCoord oldCurrent) {
  TCustomDBAxisGridEh::CurrentCellMoved(oldCurrent);
  StopInplaceSearchOnMove(oldCurrent);
  if (oldCurrent.Y == GetRow() || !editButtonsShowOptions_.Contains(sebShowOnlyForCurRowEh)) return;
  // The old row may lie outside the grid by now, for instance after rows were removed, so its
  // number is checked before it is repainted.
  if (oldCurrent.Y >= 0 && oldCurrent.Y < GetRowCount()) InvalidateRow(oldCurrent.Y);
  InvalidateRow(GetRow());
}

bool TCustomDBGridEh::CanDrawFocusRect() {
  return !GetComponentState().Contains(csDesigning) && options_.Contains(dgRowSelect) &&
         GetDefaultDrawing() && Focused();
}

bool TCustomDBGridEh::IsDrawFocusFrame() {
  return style_ ? style_->GetIsDrawFocusRect() : TCustomDBAxisGridEh::IsDrawFocusFrame();
}

// Without a clip rectangle the frame is drawn unclipped. The brush and font colours stay changed
// afterwards, so a caller that goes on drawing must set its own; PaintDataCell calls this as its
// last step.
void TCustomDBGridEh::DrawCellFocusRect(TCanvas* canvas, const TRect& rect, const TRect* clipRect) {
  HRGN saved = clipRect ? SelectClipRectEh(canvas, *clipRect) : nullptr;
  canvas->GetBrush()->SetColor(StyleServices()->GetSystemColor(clWindow));
  canvas->GetFont()->SetColor(StyleServices()->GetSystemColor(clWindowText));
  canvas->DrawFocusRect(rect);
  if (clipRect) RestoreClipRgnEh(canvas, saved);
}

// Draws one cell in layers: hidden duplicates are settled first, as they change the text, then
// comes the base drawing, the required mark, the drawing events, the search mark, and last the
// cover over the row line. The events therefore draw over the finished cell, and the typed search
// text stays visible over theirs.
void TCustomDBGridEh::DefaultDrawColumnDataCell(TGridCoord cell, TGridCoord areaCell, TColumnEh* column,
                                                const TRect& areaRect, TAxisColCellParamsEh* params) {
  // Hidden duplicates: the first of equal neighbours shows the text; its line to the next one goes.
  bool sameAsNext = false;
  const Integer index = column->GetIndex();
  if (column->GetHideDuplicates() && !params->BlankCell && index >= 0 &&
      static_cast<size_t>(index) < checkedDuplicates_.size()) {
    std::vector<bool>& marks = checkedDuplicates_[static_cast<size_t>(index)];
    // Marks are counted from the first scrolling row; rows above it give a negative number and are
    // left out.
    const Integer r = cell.Y - GetTopRow();
    if (r >= 0) {
      const size_t at = static_cast<size_t>(r);
      // The entry for the row below is read as well, so the list needs two places beyond the row's
      // index.
      if (marks.size() < at + 2) marks.resize(at + 2, false);
      // The row below must be compared before the row above, because a match above clears the text
      // that both comparisons use. With A, A, B in three rows, the first shows A and loses its
      // lower line, the second matches above and is blanked, and the third shows B.
      if (!marks[at + 1]) sameAsNext = CheckColumnDuplicateValues(column, areaCell.Y, params->Text, false);
      if (CheckColumnDuplicateValues(column, areaCell.Y, params->Text, true)) {
        params->Text.clear();
        params->ImageIndex = -1;
        marks[at] = true;
      }
    }
  }
  // A handler's colour kept by SuppressActiveCellColor holds on every cell, not only the current one.
  {
    // HighlightDataCellColor does not receive the cell parameters, so the flag reaches it through
    // this member for the length of the base call.
    suppressHighlight_ = params->SuppressActiveCellColor;
    auto unsuppress = MakeScopeExit([this] { suppressHighlight_ = false; });
    TCustomDBAxisGridEh::DefaultDrawDataCell(cell, areaCell, column, areaRect, params);
  }
  if (!params->BlankCell) DrawRequiredMark(column, areaCell.Y, areaRect);
  // This event passes a field and no column, and is raised only while the columns are in their
  // default state. OnDrawColumnCell below is raised in either state.
  if (GetColumns()->GetState() == csDefault && OnDrawDataCell)
    OnDrawDataCell(this, areaRect, column->GetField(), params->State);
  if (OnDrawColumnCell) OnDrawColumnCell(this, areaRect, areaCell.X, column, params->State);
  if (!params->BlankCell) DrawInplaceSearchText(cell, areaCell, column, areaRect, params);
  // The line under the cell may wait to be filled after all the cells: its cover waits behind it.
  if (sameAsNext && options_.Contains(dgRowLines))
    FillCellLine(TRect(areaRect.Left, areaRect.Bottom, areaRect.Right, areaRect.Bottom + 1),
                 params->Background, true);
}

void TCustomDBGridEh::FillDataCellBackground(TGridCoord cell, TGridCoord areaCell,
                                             TAxisColCellParamsEh* params, const TRect& rect,
                                             TAxisBarEh* bar) {
  // The cast is not checked: it relies on every bar that reaches this grid's data cells being a
  // TColumnEh.
  DrawColumnDataCellBackground(cell, areaCell, static_cast<TColumnEh*>(bar), rect, params);
}

void TCustomDBGridEh::DrawDataCellContent(TGridCoord cell, TGridCoord areaCell, const TRect& rect,
                                          TAxisColCellParamsEh* params, const TRect& areaRect,
                                          TAxisBarEh* bar) {
  // Two rectangles go along: areaRect is the whole cell area, rect the part left for the content.
  // Their order differs between the two methods, so take care when changing either call.
  DrawColumnDataCellMainContent(cell, areaCell, static_cast<TColumnEh*>(bar), areaRect, params, rect);
}

// IsCellFilled says whether something has already covered the cell, so that it is filled once. It
// is true on return, whichever way was taken.
void TCustomDBGridEh::DrawColumnDataCellBackground(TGridCoord cell, TGridCoord areaCell, TColumnEh* column,
                                                   const TRect& areaRect, TAxisColCellParamsEh* params) {
  TCanvas* canvas = GetCanvas();
  params->CellBackgroundDrawnByThemed = false;
  params->IsCellFilled = CheckFillDataCell(cell, areaCell, column, areaRect, params);
  // A cell in the grid's own colour counts as filled while the background shows, which leaves the
  // background visible behind it; a cell of another colour is still filled.
  if (IsBackgroundShowing() && canvas->GetBrush()->GetColor() == GetInternalColor())
    params->IsCellFilled = true;
  // A themed row selection runs over the whole cell, frame included, so that the row reads as one.
  if (params->Highlight && options_.Contains(dgRowSelect) && IsThemedSelectionCell(params->State)) {
    TRect r = areaRect;
    if (IsCell3D(cell.X, cell.Y, params->State)) {
      // The selection grows over the raised frame. A cell of 10, 20, 60, 40 becomes 9, 19, 60, 40
      // in a flat grid and 9, 19, 61, 41 otherwise.
      --r.Left;
      --r.Top;
      if (!GetFlat()) {
        ++r.Right;
        ++r.Bottom;
      }
    }
    if (!params->IsCellFilled) canvas->FillRect(r);
    DrawThemedCellSelection(cell.X, cell.Y, params->State, r);
    // DrawColumnDataCellMainContent reads this and lowers Highlight while the content is drawn.
    params->CellBackgroundDrawnByThemed = true;
  } else if (!params->IsCellFilled) {
    canvas->FillRect(areaRect);
  }
  params->IsCellFilled = true;
}

void TCustomDBGridEh::DrawColumnDataCellMainContent(TGridCoord cell, TGridCoord areaCell, TColumnEh* column,
                                                    const TRect& areaRect, TAxisColCellParamsEh* params,
                                                    const TRect& contentRect) {
  // A selection the background already painted is not painted again over each part.
  const bool highlight = params->Highlight;
  if (params->CellBackgroundDrawnByThemed) params->Highlight = false;
  auto restore = MakeScopeExit([params, highlight] { params->Highlight = highlight; });
  TCustomDBAxisGridEh::DrawDataCellContent(cell, areaCell, contentRect, params, areaRect, column);
}

// The typed beginning of the current cell's text, marked while the in-place search runs.
void TCustomDBGridEh::DrawInplaceSearchText(TGridCoord cell, TGridCoord areaCell, TColumnEh* column,
                                            const TRect& rect, TAxisColCellParamsEh* params) {
  if (!inplaceSearching_ || inplaceSearchText_.empty() || !params->State.Contains(gdFocused)) return;
  if (cell.Y != GetRow()) return;
  // With row selection the mark stands in the first data column, otherwise in the current one.
  if (options_.Contains(dgRowSelect) ? areaCell.X != 0 : cell.X != GetCol()) return;
  if (!options_.Contains(dgAlwaysShowSelection) && !Focused()) return;
  if (GetComponentState().Contains(csDesigning) || GetUpdateLock() > 0) return;
  TCustomForm* form = GetParentForm(this);
  if (!form || form->GetActiveControl() != this) return;
  const String& text = params->Text;
  // The mark covers as many letters as were typed, but no more than the text has: three typed
  // letters over a text of two mark two. The letters themselves are not compared here.
  const size_t length = std::min(inplaceSearchText_.size(), text.size());
  if (length == 0) return;
  TCanvas* canvas = GetCanvas();
  const Integer dx = params->GetXFrameOffs(), dy = params->GetYFrameOffs();
  const bool wordWrap = column->GetWordWrap() && column->CurLineWordWrap(rect.Height());
  // The mark is measured and drawn where the text is shown: right to left at its mirrored place, its
  // alignment reflected, the letters in their reading order.
  const TAlignment alignment = CellTextAlignment(params->Alignment);
  DrawUnmirrored(canvas, rect, [&](const TRect& r) {
    // Where the whole text starts, as the cell writer places it: the mark is the text drawn again,
    // clipped to the typed part.
    TEXTMETRICW tm;
    GetTextMetrics(canvas->GetHandle(), &tm);
    String line = text;
    Integer textHeight = tm.tmHeight;
    if (wordWrap) {
      // The width is kept at one or more, since a very narrow cell would give the measuring call a
      // zero or negative width.
      TRect calc(0, 0, std::max<Integer>(1, r.Width() - 2 * dx), 0);
      textHeight = DrawText(canvas->GetHandle(), text.c_str(), static_cast<Integer>(text.size()), &calc,
                            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
      // The typed part stands on the first line: the words that fit.
      size_t end = text.size();
      // Words are dropped from the end until the line fits. In "north sea port" with two letters
      // typed, the last space is at 9, which leaves "north sea"; if that is still too wide, the
      // space at 5 leaves "north". Searching from end - 1 shortens the line on every turn, and it
      // never gets shorter than the typed part.
      while (end > length && canvas->TextWidth(text.substr(0, end)) > r.Width() - 2 * dx) {
        const size_t space = text.find_last_of(u' ', end - 1);
        end = space == String::npos || space < length ? length : space;
      }
      line = text.substr(0, std::max(end, length));
    }
    const Integer lineWidth = canvas->TextWidth(line);
    Integer x = r.Left + dx;
    if (alignment == taRightJustify)
      x = r.Right - lineWidth - dx - 1;
    else if (alignment == taCenter)
      x = r.Left + r.Width() / 2 - lineWidth / 2;
    Integer y = r.Top + dy;
    // Text too tall for the cell stays at the top inset, whatever the column's layout, so that its
    // first line, where the mark belongs, is visible.
    if (textHeight < r.Height() - dy) {
      if (column->GetLayout() == tlCenter)
        y = (r.Top + r.Bottom - textHeight) / 2;
      else if (column->GetLayout() == tlBottom)
        y = r.Bottom - textHeight - dy;
    }
    TRect mark(x, y, x + canvas->TextWidth(text.substr(0, length)), y + tm.tmHeight);
    // The rectangle is both source and result here, so a copy is passed as the source.
    IntersectRect(&mark, TRect(mark), r);
    if (IsRectEmpty(mark)) return;
    const TColor brush = canvas->GetBrush()->GetColor(), font = canvas->GetFont()->GetColor();
    auto restore = MakeScopeExit([canvas, brush, font] {
      canvas->GetBrush()->SetColor(brush);
      canvas->GetFont()->SetColor(font);
    });
    canvas->GetBrush()->SetColor(DBGridInplaceSearchColor);
    canvas->GetFont()->SetColor(DBGridInplaceSearchTextColor);
    HRGN saved = SelectClipRectEh(canvas, mark);
    canvas->FillRect(mark);
    // The whole text is written again under the clip instead of the typed letters alone, so that
    // each letter falls exactly on the one already drawn, whatever the alignment.
    WriteCellText(canvas, r, false, dx, dy, text, alignment, column->GetLayout(), wordWrap, false, 0, 0);
    RestoreClipRgnEh(canvas, saved);
  });
}

// The neighbour row is read by instant reading too; the cell's own row is entered again afterwards.
// Grouped, a row is an item of the flat list: only a record item next to a record item compares, and
// each is read by its view row, so a group boundary always shows the value.
bool TCustomDBGridEh::CheckColumnDuplicateValues(TColumnEh* column, Integer dataRow, const String& s,
                                                 bool checkPrevRow) {
  const Integer neighbourRow = checkPrevRow ? dataRow - 1 : dataRow + 1;
  // The first visible row never looks above itself, so a run of equal values scrolled partly out
  // of view still shows its value at the top. With top row 10 and one row above the data, data row
  // 9 is that row.
  const Integer firstVisible = MemTableSupported() ? GetTopRow() - TopDataOffset() : 0;
  if (neighbourRow < 0 || (checkPrevRow && dataRow <= firstVisible)) return false;
  Integer self = dataRow, neighbour = neighbourRow;
  if (IsGroupingWorksWithLevel()) {
    TGroupDataTreeNodeEh* own = GroupNodeOfDataRow(dataRow);
    TGroupDataTreeNodeEh* other = GroupNodeOfDataRow(neighbourRow);
    if (!own || !other || own->GetNodeType() != dntDataSetRecordEh ||
        other->GetNodeType() != dntDataSetRecordEh)
      return false;
    self = own->GetDataSetRecordViewNo();
    neighbour = other->GetDataSetRecordViewNo();
  }
  if (neighbour >= InstantReadRecordCount()) return false;
  // The own row is left before the neighbour is entered. The guards run in reverse order, so the
  // neighbour is left first and the own row entered again after it, also when a handler throws.
  InstantReadLeave();
  auto back = MakeScopeExit([this, self] { InstantReadEnter(self); });
  InstantReadEnter(neighbour);
  auto leave = MakeScopeExit([this] { InstantReadLeave(); });
  // A parameter object of its own, made on first use and kept, holds the neighbour's values:
  // CurrentColCellParams still holds the cell being drawn.
  if (!dupParams_) dupParams_.reset(CreateColCellParams());
  TAxisColCellParamsEh* params = dupParams_.get();
  column->FillColCellParams(params);
  // The neighbour passes through the same handlers as a painted cell, so the texts compared are
  // the ones shown. Handlers must therefore expect calls for a row whose cell is not being drawn
  // at that moment.
  if (OnGetCellParams) OnGetCellParams(this, column, params->Font, params->Background, params->State);
  column->GetColCellParams(false, params);
  if (!column->OnGetHideDuplicatesValue) return params->Text == s;
  // The handler makes the compared values of both texts.
  Variant mine(s), theirs(params->Text);
  column->OnGetHideDuplicatesValue(this, column, mine);
  column->OnGetHideDuplicatesValue(this, column, theirs);
  return VarEqualsEh(mine, theirs);
}

// Drawn in the current row while the dataset is in edit or insert state. The field's own test
// gives the first answer, and the column's handler may turn it either way.
void TCustomDBGridEh::DrawRequiredMark(TColumnEh* column, Integer dataRow, const TRect& rect) {
  TField* field = column->GetField();
  TDataSet* ds = TCustomDBAxisGridEh::GetDataLink()->GetDataSet();
  if (!column->GetHighlightRequired() || !field || !ds || !PaintedRowIsCurrent(dataRow)) return;
  if (ds->GetState() != dsEdit && ds->GetState() != dsInsert) return;
  bool draw = field->GetRequired() && field->IsNull();
  if (column->OnCheckDrawRequiredState)
    column->OnCheckDrawRequiredState(column, field->GetDisplayText(), draw);
  if (!draw) return;
  TPen* pen = GetCanvas()->GetPen();
  const TColor color = pen->GetColor();
  const TPenStyle style = pen->GetStyle();
  pen->SetColor(clRed);
  pen->SetStyle(psDot);
  // A dotted line on the cell's lowest pixel row, drawn in from both sides: a cell of 0, 0, 100,
  // 20 gets it from 2 to 97 at height 19.
  GridPolyline(GetCanvas(),
               {TPoint(rect.Left + 2, rect.Bottom - 1), TPoint(rect.Right - 3, rect.Bottom - 1)});
  pen->SetColor(color);
  pen->SetStyle(style);
}

// Answers for selections that cover whole areas: everything, or chosen columns. The column case
// tests only the horizontal area, so titles and footers of a selected column count too. Other
// kinds of selection give false here.
bool TCustomDBGridEh::IsGridCellSelected(TCellAreaTypeEh area, Integer dataCol) const {
  const TDBGridEhSelectionType kind = selection_->GetSelectionType();
  if (kind == gstAll) return true;
  if (kind != gstColumns || area.HorzType != hctDataEh) return false;
  TColumnEh* column = dataCol >= 0 && dataCol < GetVisibleColumns()->GetCount()
                          ? GetVisibleColumns()->GetColumn(dataCol)
                          : nullptr;
  return column && selection_->GetColumns()->IndexOf(column) >= 0;
}

// Returns true with color set when the cell is to be highlighted; font may be null and is then
// left out. A real selection counts first, then the current cell or row under the grid's options.
// An existing style object takes over the decision but is still told whether the selection holds
// the cell.
bool TCustomDBGridEh::HighlightDataCellColor(Integer dataCol, Integer dataRow, const String& value,
                                             TGridDrawState state, TColor& color, TFont* font) {
  if (suppressHighlight_) return false;
  TAxisGridDataLinkEh* link = TCustomDBAxisGridEh::GetDataLink();
  bool bySelection = false;
  if (link->GetActive() && selection_->GetSelectionType() != gstNon) {
    TColumnEh* column = dataCol >= 0 && dataCol < GetVisibleColumns()->GetCount()
                            ? GetVisibleColumns()->GetColumn(dataCol)
                            : nullptr;
    // A column selection is looked up by column index, the other kinds by visible position. The
    // two differ once a column is hidden: with one hidden before it, the column with index 3
    // stands at position 2.
    const Integer selCol =
        selection_->GetSelectionType() == gstColumns ? (column ? column->GetIndex() : -1) : dataCol;
    bySelection = selection_->DataCellSelected(selCol, link->GetDataSet()->GetBookmark());
  }
  if (style_) {
    return style_->HighlightDataCellColor(this, dataCol + indicatorOffset_, dataRow + TopDataOffset(),
                                          dataCol, dataRow, value, state, bySelection, color, font);
  }
  const bool rowSelect = options_.Contains(dgRowSelect);
  const bool currentRow = PaintedRowIsCurrent(dataRow);
  // The highlighted row leaves out the current cell, which is coloured as the current cell by the
  // tests below, and it gives way to any selection.
  const bool rowHighlight = optionsEh_.Contains(dghRowHighlight) && currentRow &&
                            selection_->GetSelectionType() == gstNon &&
                            dataCol != GridColToDataCol(GetPaintCurrentCol());
  const bool f = (Focused() && optionsEh_.Contains(dghHighlightFocus)) || rowHighlight;
  bool highlighted = bySelection;
  if (!highlighted) {
    const bool selectedState = state.Contains(gdSelected) || (currentRow && rowSelect) || rowHighlight;
    // While updates are locked the current cell loses its highlight, but a row selection keeps it.
    highlighted = selectedState && (options_.Contains(dgAlwaysShowSelection) || f) &&
                  (GetUpdateLock() == 0 || rowSelect);
  }
  if (!highlighted) return false;
  const bool current = currentRow && (rowSelect || dataCol == GridColToDataCol(GetPaintCurrentCol()));
  // Three strengths: the highlight colour while the grid has the focus, a shadow colour for the
  // current cell or row without it, and the button face for the rest of a selection. The last
  // leaves the font colour alone.
  if (HasFocusWithin()) {
    color = clHighlight;
    if (font) font->SetColor(clHighlightText);
  } else if (current && (f || options_.Contains(dgAlwaysShowSelection))) {
    color = clBtnShadow;
    if (font) font->SetColor(clHighlightText);
  } else {
    color = clBtnFace;
  }
  return true;
}

// The current row and the hot-tracked cell are filled with a soft gradient under themes.
bool TCustomDBGridEh::CheckFillDataCell(TGridCoord cell, TGridCoord areaCell, TAxisBarEh* bar,
                                        const TRect& areaRect, TAxisColCellParamsEh* params) {
  if (ThemesEnabledEh()) {
    const bool currentRow = cell.Y == GetRow();
    const TGridCoord hot = GetHotTrackCell();
    const bool rowHighlight =
        optionsEh_.Contains(dghRowHighlight) && currentRow && !params->State.Contains(gdCurrent);
    // With row highlighting on as well, every cell of the row under the mouse is filled, not just
    // the one it points at.
    const bool hotTrack =
        (params->State.Contains(gdHotTrack) && optionsEh_.Contains(dghHotTrack)) ||
        (optionsEh_.Contains(dghRowHighlight) && optionsEh_.Contains(dghHotTrack) && hot.Y == cell.Y);
    if (rowHighlight || hotTrack) {
      TCanvas* canvas = GetCanvas();
      const TColor brush = StyleServices()->GetSystemColor(canvas->GetBrush()->GetColor());
      // The focused cell gets the plain brush colour, which sets it apart from its neighbours'
      // gradient.
      if (params->State.Contains(gdFocused))
        canvas->FillRect(areaRect);
      else
        FillVertGradientRectEh(
            canvas, areaRect, MixColorsEh(brush, StyleServices()->GetSystemColor(clBtnHighlight), 85), brush);
      return true;
    }
  }
  // A raised data cell of a flat grid under themes is filled as the fixed cells are.
  if (ThemesEnabledEh() && GetFlat() && IsCell3D(cell.X, cell.Y, params->State) &&
      !params->State.Contains(gdSelected)) {
    TFixedCellPaintEh fixed;
    fixed.FillStyle = GetFixedCellDrawStyle() == 3 ? cfstGradientEh : cfstSolidEh;
    fixed.FillColor = GetCanvas()->GetBrush()->GetColor();
    fixed.Pressed = params->State.Contains(gdFocused);
    PaintFixedCellBackground(GetCanvas(), areaRect, fixed);
    return true;
  }
  return TCustomDBAxisGridEh::CheckFillDataCell(cell, areaCell, bar, areaRect, params);
}

// The result 3 is what CheckFillDataCell looks for to choose a gradient; a flat grid returns it
// when its fixed cells are raised. Themes matter only for a grid that is not flat.
Integer TCustomDBGridEh::GetFixedCellDrawStyle() const {
  if (GetFlat()) return optionsEh_.Contains(dghFixed3D) ? 3 : 2;
  return ThemesEnabledEh() ? 1 : 2;
}

// The cases are tested from the outside in: titles and indicator, footers, frozen columns, then
// the remaining data. With one indicator column and two frozen ones, grid columns 1 and 2 become
// data columns 0 and 1 and fall under the frozen rule, while column 3 does not.
bool TCustomDBGridEh::IsCell3D(Integer col, Integer row, TGridDrawState state) {
  const Integer dataCol = col - indicatorOffset_, dataRow = row - TopDataOffset();
  const bool footerRow = row >= GetRowCount();
  // The fixed flag alone is not enough: a fixed cell with data coordinates of zero or more goes on
  // to the frozen column test.
  if (state.Contains(gdFixed) && (dataCol < 0 || dataRow < 0) && !footerRow)
    return optionsEh_.Contains(dghFixed3D);
  if (footerRow) return optionsEh_.Contains(dghFooter3D) && GetFullFooterRowCount() > 0;
  if (dataCol >= 0 && dataCol < frozenCols_ && dataRow >= 0 && optionsEh_.Contains(dghFrozen3D)) return true;
  return !state.Contains(gdFixed) && optionsEh_.Contains(dghData3D);
}

void TCustomDBGridEh::DrawDataCellText(TAxisColCellParamsEh* params, const TRect& rect, TCanvas* canvas,
                                       TAxisBarEh* bar) {
  // The base class writes the text first, as the marks are laid over letters already drawn.
  TCustomDBAxisGridEh::DrawDataCellText(params, rect, canvas, bar);
  const bool wordWrap = bar->GetWordWrap() && bar->CurLineWordWrap(rect.Height());
  DrawHighlightedCellText(canvas, rect, params->GetXFrameOffs(), params->GetYFrameOffs(), params->Text,
                          params->Alignment, bar, wordWrap);
}

void TCustomDBGridEh::DrawHighlightedCellText(TCanvas* canvas, const TRect& rect, Integer dx, Integer dy,
                                              const String& text, TAlignment alignment, TAxisBarEh* column,
                                              bool wordWrap) {
  // The search hits come first, so the application's own marks from the list lie on top where both
  // meet.
  DrawSearchHitText(canvas, rect, dx, dy, text, alignment, column, wordWrap);
  // Each mark lies over its letters where the text is shown: right to left at the mirrored place.
  const TAlignment shown = CellTextAlignment(alignment);
  DrawUnmirrored(canvas, rect, [&](const TRect& r) {
    for (TGridHighlightTextParamsEh* params : highlightTextParamsList_) {
      // A mark applies only to the columns in its list; one with an empty list is not drawn
      // anywhere.
      if (params->Text.empty() || params->GetColumnsList()->IndexOf(column) < 0) continue;
      Integer outside = 0;
      DrawHighlightedTextEh(canvas, r, dx, dy, text, shown, column->GetLayout() == tlCenter, wordWrap,
                            params->Text, params->CaseInsensitivity, false, false, params->Color, outside);
    }
  });
}

void TCustomDBGridEh::DrawSearchHitText(TCanvas* canvas, const TRect& rect, Integer dx, Integer dy,
                                        const String& text, TAlignment alignment, TAxisBarEh* column,
                                        bool wordWrap, bool showCount) {
  // The search panel's text is marked while search is on, in a colour of its own in the current cell.
  const String search = GetSearchingText();
  if (search.empty() || !IsSearchingState()) return;
  std::vector<String> strings;
  // The application may mark texts of its own in place of the searched one, in any column.
  if (searchPanel_->OnGetHighlightStrings) {
    // Texts from the handler skip the current-column limit below, so a handler that wants it must
    // test the column itself. An empty list marks nothing.
    searchPanel_->OnGetHighlightStrings(this, static_cast<TColumnEh*>(column), strings);
  } else {
    if (searchPanel_->GetSearchScope() == gssCurrentColumnEh && column->GetIndex() != GetSelectedIndex())
      return;
    strings.push_back(search);
  }
  TRect common;
  // The rectangle passed in may be only part of the cell, so it is tested for overlap with the
  // current cell and not for equality.
  const bool current = IntersectRect(&common, CellRect(GetCol(), GetRow(), false), rect);
  const TColor color = current ? searchPanel_->GetCurrentCellHitColor() : searchPanel_->GetCellHitColor();
  Integer hidden = 0;
  const TAlignment shown = CellTextAlignment(alignment);
  DrawUnmirrored(canvas, rect, [&](const TRect& r) {
    for (const String& s : strings) {
      if (s.empty()) continue;
      Integer outside = 0;
      DrawHighlightedTextEh(canvas, r, dx, dy, text, shown, column->GetLayout() == tlCenter, wordWrap, s,
                            !searchPanel_->GetCaseSensitive(), searchPanel_->GetWholeWords(),
                            searchPanel_->GetCellBeginsWithMode(), color, outside);
      // Each text reports its own hits that could not be shown, and the sum over all texts is the
      // number drawn in the corner.
      hidden += outside;
    }
  });
  // The count stays on the mirrored canvas: in the corner where the text is cut off.
  if (showCount && hidden > 0)
    DrawSearchHitCount(IntToStr(hidden), rect, color, GetFont()->GetSize() / 2, GetFont());
}

// Draws the number in a box at the cell's top right corner, two pixels wider than the text on each
// side. A text of 10 by 12 in a cell with right edge 100 and top 20 gets the box 86, 20, 100, 36.
void TCustomDBGridEh::DrawSearchHitCount(const String& text, const TRect& cellRect, TColor color,
                                         Integer fontSize, TFont* font) {
  TCanvas* canvas = GetCanvas();
  TFont savedFont;
  savedFont.Assign(canvas->GetFont());
  const TColor savedBrush = canvas->GetBrush()->GetColor();
  // Declared after savedFont, so it runs before that font is destroyed.
  auto restore = MakeScopeExit([&] {
    canvas->GetFont()->Assign(&savedFont);
    canvas->GetBrush()->SetColor(savedBrush);
  });
  canvas->GetFont()->Assign(font);
  canvas->GetFont()->SetSize(fontSize);
  canvas->GetBrush()->SetColor(color);
  const TSize size = canvas->TextExtent(text);
  const TRect box(cellRect.Right - size.cx - 4, cellRect.Top, cellRect.Right, cellRect.Top + size.cy + 4);
  DrawCellTextEh(canvas, box, true, 2, 2, text, taCenter, tlTop, false, false, 0, 0, false, true);
}

// Draws a column's content for the row being read, in the canvas's present colours, and leaves out
// the row select highlight and frame. The unnamed parameters have no effect.
void TCustomDBGridEh::DefaultDrawColumnCell(const TRect& rect, Integer, TColumnEh* column, TGridDrawState) {
  Integer dx = 2, dy = GetFlat() ? 1 : 2;
  TRect r = rect;
  if (optionsEh_.Contains(dghFooter3D)) {
    InflateRect(&r, -1, -1);
    --dx;
    --dy;
  }
  TCanvas* canvas = GetCanvas();
  switch (column->GetBarType()) {
    case ctKeyImageList: {
      canvas->FillRect(r);
      TField* field = column->GetField();
      // With a field, its text is looked up in the key list; without one, the image index comes
      // from the cell parameters. A result of -1 is replaced by the column's index for unknown
      // keys, and if that is negative too, the cell stays empty.
      Integer index =
          field ? column->GetKeyList()->IndexOf(field->GetText()) : CurrentColCellParams()->ImageIndex;
      if (index == -1) index = column->GetNotInKeyListIndex();
      if (column->GetImageList() && index >= 0)
        DrawImageInRectEh(column->GetImageList(), nullptr, canvas, r, index, 0, 0, taCenter, r, 1.0, true);
      break;
    }
    case ctCheckboxes: {
      canvas->FillRect(r);
      TRect box = r;
      CenterCheckBoxRect(box);
      DrawCellCheckBox(canvas, box, column->GetCheckboxState(), GetFlat());
      break;
    }
    case ctGraphicData:
      DrawGraphicCell(canvas, column, 1.0, true, canvas->GetBrush()->GetColor(), r);
      break;
    default: {
      const bool wrap = column->GetWordWrap() && column->CurLineWordWrap(stdDefaultRowHeight_);
      String text = column->DisplayText();
      // Called while a row is painted: that row's neighbour above decides a hidden duplicate.
      if (column->GetHideDuplicates() && paintedDataRow_ >= 0 &&
          CheckColumnDuplicateValues(column, paintedDataRow_, text, true))
        text.clear();
      WriteCellText(canvas, r, true, dx, dy, text, column->GetAlignment(), column->GetLayout(), wrap,
                    column->GetEndEllipsis(), 0, 0);
      DrawHighlightedCellText(canvas, r, dx, dy, text, column->GetAlignment(), column, wrap);
      break;
    }
  }
}

// Without a field the text is empty and aligned to the left.
void TCustomDBGridEh::DefaultDrawDataCell(const TRect& rect, TField* field, TGridDrawState) {
  DrawTextAlignedEh(GetCanvas(), rect, 2, 2, field ? field->GetDisplayText() : String(),
                    field ? field->GetAlignment() : taLeftJustify);
}

// An edit button shown in every row fades except where the user works: the focused cell, the
// highlighted current row, and less so the cell under the mouse.
Integer TCustomDBGridEh::GetEditButtonTransparency(Integer col, Integer row, TEditButtonEh* /*button*/,
                                                   Integer /*cellParams*/, TAxisBarEh* /*bar*/) {
  if (GetComponentState().Contains(csDesigning)) return 30;
  if (!filterEditMode_ && row == GetRow() &&
      (col == GetPaintCurrentCol() || optionsEh_.Contains(dghRowHighlight)))
    return 0;
  return CurrentColCellParams()->State.Contains(gdHotTrack) ? 30 : 80;
}
