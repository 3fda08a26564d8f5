// What the pivot grid does with the mouse and the keyboard: group signs, sorting by labels or by a
// value column, field titles dragged between the axes, Ctrl+C, and the write-back of an edited value.
#include <algorithm>

#include "gridlib/base/GridLibCore.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/pivot/PivotGridsEh.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Messages.h"
#include "platform/rtl/ScopeGuard.h"

namespace {

// The busy cursor while the data source rebuilds.
template <class F>
void WithBusyCursor(F&& f) {
  // The cursor found on entry is put back through a scope guard, so it returns even when f throws.
  const TCursor saved = Screen->GetCursor();
  Screen->SetCursor(crHourGlass);
  auto restore = MakeScopeExit([saved] { Screen->SetCursor(saved); });
  f();
}

}  // namespace

// ---- Copy ----

String TCustomPivotGridEh::SelectionAsText() const {
  // Puts a tab before each column but the first and a line break before each row but the first, so
  // nothing trails at the end. A 2 by 2 selection gives a, tab, b, line break, c, tab, d. A
  // position without a cell adds an empty text, which keeps the later columns in place.
  const TGridRect sel = GetSelection();
  auto text = [this](Integer col, Integer row) {
    const TPivotCellEh* cell = VisCell(col, row);
    return cell ? VarToStr(cell->Value) : String();
  };
  if (sel.Left == sel.Right && sel.Top == sel.Bottom) return text(GetCol(), GetRow());
  String result;
  for (Integer row = sel.Top; row <= sel.Bottom; ++row) {
    if (row > sel.Top) result += u"\r\n";
    for (Integer col = sel.Left; col <= sel.Right; ++col) {
      if (col > sel.Left) result += u"\t";
      result += text(col, row);
    }
  }
  return result;
}

void TCustomPivotGridEh::CopyToClipboard() { Clipboard()->SetAsText(SelectionAsText()); }

// On Esc the pending text has to be gone before the base handler runs: if that handler closes the
// editor through HideEditor, whatever FEditText still holds would be posted.
void TCustomPivotGridEh::KeyDown(Word& key, TShiftState shift) {
  if (key == VK_ESCAPE && GetEditorMode()) {
    // Esc leaves the editor without writing back.
    FEditText = Variant();
  }
  // The base handler takes the key by reference and may change it, so the tests below use this
  // copy.
  const Word pressed = key;
  TCustomGridEh::KeyDown(key, shift);
  const bool ctrlOnly = shift.Contains(ssCtrl) && !shift.Contains(ssShift) && !shift.Contains(ssAlt);
  if (ctrlOnly && (pressed == u'C' || pressed == VK_INSERT)) CopyToClipboard();
  if (ctrlOnly && pressed == u'A' && !GetEditorMode()) {
    // The whole table, titles and labels included, as Ctrl+C copies it.
    FocusCell(0, 0, true);
    MoveCurCell(GetFullColCount() - 1, GetFullRowCount() - 1, false, false);
    SetAnchorCell(0, 0, false);
    Invalidate();
  }
}

// ---- Hints ----

void TCustomPivotGridEh::SetShowToolTips(bool value) {
  FShowToolTips = value;
  if (value) SetShowHint(true);
}

// Works out the room left for a cell's text by taking away the same sign, filter button and sort
// marker that DrawFieldNameCell and DrawAxisValueCell draw. CellHintAt compares the text width
// with this rectangle, so a change to the drawn layout has to be repeated here, or hints no longer
// match what is cut.
TRect TCustomPivotGridEh::GetCellContentRect(Integer col, Integer row, const TRect& cellRect,
                                             TPivotCellEh* cell) {
  if (!cell || cell->CelType == sctEmptyEh) return cellRect;
  TRect r = cellRect;
  switch (cell->CelType) {
    case sctFieldNameForRowEh:
    case sctFieldNameForColEh: {
      const bool rowTitle = cell->CelType == sctFieldNameForRowEh;
      const bool notLast = rowTitle ? cell->VertAggrLevelRow > 0 : cell->HorzAggrLevelCol > 0;
      if (notLast && cell->PivotField) r.Left += kPivotSignWidthEh;
      if (cell->DrawFilterButton && FOptions.Contains(pgoDataFiltersEh))
        r.Right = FilterButtonRect(col, row).Left;
      // Taken off after the filter button, since the marker stands to its left. In a cell from 0
      // to 100 with a button 16 wide the right edge is 83; a marker 8 wide moves it to 71.
      if (rowTitle && cell->PivotField && FArray.DataSortColNum() < 0 && FOptions.Contains(pgoDataSortingEh))
        r.Right -= GetGlobalGridStyle()->GetSortMarkerSize(GetCanvas(), smstDefaultEh).cx + 4;
      break;
    }
    case sctAxisValueEh:
    case sctValuesColCaptionEh:
      // False keeps the spanned cells out of FDrawnCells, which belongs to the paint pass; this
      // call just measures.
      if (col < ActualRowFldsCount() && !GridIsEmpty()) r = CalcAxisCellSpanRect(col, row, r, false);
      if (cell->ShowGroupingSign) r.Left += kPivotSignWidthEh;
      break;
    default:
      break;
  }
  r.Left += 2;
  r.Top += 2;
  return r;
}

// Answers true when the mouse is over the text area of a cell and the text is wider than that
// area. For a missing or empty cell both rectangles stay untouched; past that point they are
// filled even when the answer is false, and HintShow uses the cell's rectangle then.
bool TCustomPivotGridEh::CellHintAt(TPoint pos, String& text, TRect& contentRect, TRect& cellRect) {
  const TGridCoord at = MouseCoord(pos.X, pos.Y);
  TPivotCellEh* cell = at.X >= 0 && at.Y >= 0 ? VisCell(at.X, at.Y) : nullptr;
  if (!cell || cell->CelType == sctEmptyEh) return false;
  cellRect = CellRect(at.X, at.Y);
  contentRect = GetCellContentRect(at.X, at.Y, cellRect, cell);
  TPivotCellDrawParamsEh params;
  FillCellDrawParams(at.X, at.Y, {}, &params);
  text = params.DisplayValue;
  if (text.empty() || !params.GetFont() || !contentRect.Contains(pos)) return false;
  TCanvas* canvas = GetScreenCanvasEh();
  canvas->GetFont()->Assign(params.GetFont());
  return contentRect.Width() < canvas->TextWidth(text);
}

void TCustomPivotGridEh::HintShow(THintInfo& info) {
  if (!GetShowHint()) {
    info.HintStr.clear();
    return;
  }
  if (!FShowToolTips) return;
  String text;
  TRect content, cell;
  if (CellHintAt(info.CursorPos, text, content, cell)) {
    info.HintStr = text;
    info.CursorRect = content;
    info.HintPos = ClientToScreen(TPoint(cell.Left, cell.Bottom));
    return;
  }
  // The next cell asks again: its text may be the one cut.
  if (!cell.IsEmpty()) info.CursorRect = cell;
}

// ---- Expanding and collapsing ----

void TCustomPivotGridEh::SetRowNodeExpanded(TPivotCellEh* cell, bool value) {
  if (!cell || !cell->RowsTreeNode) return;
  TPivotAxisTreeNodeEh* node = cell->RowsTreeNode;
  if (node->PivotKeyValueState) node->PivotKeyValueState->SetExpanded(value);
  TPivotAxisGroupingTreeEh* tree = FArray.RowsAxisTree();
  tree->BeginUpdate();
  {
    // The guard sits in an inner block so that EndUpdate runs before RowsTreeExpandedChanged, and
    // also when SetExpanded throws.
    auto end = MakeScopeExit([tree] { tree->EndUpdate(); });
    node->SetExpanded(value);
  }
  FArray.RowsTreeExpandedChanged();
}

void TCustomPivotGridEh::SetColNodeExpanded(TPivotCellEh* cell, bool value) {
  if (!cell || !cell->ColsTreeNode) return;
  TPivotAxisTreeNodeEh* node = cell->ColsTreeNode;
  if (node->PivotKeyValueState) node->PivotKeyValueState->SetExpanded(value);
  TPivotAxisGroupingTreeEh* tree = FArray.ColsAxisTree();
  tree->BeginUpdate();
  {
    auto end = MakeScopeExit([tree] { tree->EndUpdate(); });
    node->SetExpanded(value);
  }
  FArray.ColsTreeExpandedChanged();
}

// Turns the aggregate level of a row-field title into a tree level counted from the other end.
// With 3 row fields, a title at level 2 reaches tree level 1 and a title at level 1 reaches tree
// level 2.
void TCustomPivotGridEh::SetColLevelExpanded(Integer colLevel, bool isExpanded) {
  const Integer r = ActualRowFldsCount();
  FArray.RowsAxisTree()->SetLevelExpanded(r - colLevel, isExpanded);
}

void TCustomPivotGridEh::SetRowLevelExpanded(Integer rowLevel, bool isExpanded) {
  const Integer c = ActualColFldsCount();
  // The expand-all flag is addressed one lower than the tree level passed below: with 3 column
  // fields and rowLevel 2, flag 0 and tree level 1.
  const_cast<TPivotGridArrayEh&>(FArray).SetColumnExpandAllState(c - rowLevel - 1, isExpanded);
  FArray.ColsAxisTree()->SetLevelExpanded(c - rowLevel, isExpanded);
}

// ---- Sorting ----

void TCustomPivotGridEh::SortByValueColumn(Integer visCol) {
  if (GridIsEmpty() || visCol < StartDataCol()) return;
  Integer srcCol = 0, srcRow = 0;
  // The caption line just above the data is mapped to a source column, because DataSortColNum is
  // compared in source columns, not visible ones.
  FArray.VisPivotPosToSrcArrayPos(visCol, StartDataRow() - 1, srcCol, srcRow);
  // A column not yet sorted starts descending; another click on it turns the order over, so clicks
  // give descending, ascending, descending.
  TSortOrderEh order = soDescEh;
  if (srcCol == FArray.DataSortColNum()) order = FArray.DataSortOrder() == soAscEh ? soDescEh : soAscEh;
  FArray.SetDataSort(srcCol, order);
  SetRowHeightsColumnWidths();
  Invalidate();
}

void TCustomPivotGridEh::SortByFieldTitle(TPivotCellEh* title) {
  if (!title || !title->PivotField) return;
  title->PivotField->SetNextSortOrder();
  // Column -1 ends a sort by value column, and the title markers come back, since they are drawn
  // while DataSortColNum is below 0.
  FArray.SetDataSort(-1, soAscEh);
  SetRowHeightsColumnWidths();
  Invalidate();
}

// ---- Mouse ----

void TCustomPivotGridEh::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  FMouseDownPos = TPoint(x, y);
  FPressConsumed = false;
  // Pinned captions lie over ordinary cells, so they are asked first. A press they take is not
  // passed to the base handler, so the cell beneath does not react.
  if (button == mbLeft && !shift.Contains(ssDouble) && GroupCaptionMouseDown(x, y)) {
    FPressConsumed = true;
    return;
  }
  // With editing on, a click on the current cell goes to its editor; where the application keeps the
  // cell closed it is a plain click and drops a range selection.
  if (button == mbLeft && !shift.Contains(ssShift) && !shift.Contains(ssDouble) &&
      GetOptions().Contains(goEditingEh) && HasRangeSelection() && !IsSizingSpotAt(x, y)) {
    const TGridCoord cell = MouseCoord(x, y);
    if (cell.X == GetCol() && cell.Y == GetRow()) {
      TPivotDataCellEditorParamsEh params;
      FillEditorParams(cell.X, cell.Y, &params);
      if (!params.CanModify) SetAnchorCell(cell.X, cell.Y, true);
    }
  }
  TCustomGridEh::MouseDown(button, shift, x, y);
}

// Hit-tests the captions that DrawPinnedGroupCaptions paints, using the same PinnedCaption
// rectangles, and collapses the group whose sign was pressed. A press on the caption's text, right
// of the sign, is not taken and goes on to the cell beneath.
bool TCustomPivotGridEh::GroupCaptionMouseDown(Integer x, Integer y) {
  if (GridIsEmpty()) return false;
  const Integer r = ActualRowFldsCount();
  for (Integer i = 0; i + 1 < r; ++i) {
    TRect rect;
    TPivotCellEh* label = nullptr;
    if (!PinnedCaption(i, rect, label)) continue;
    if (!rect.Contains(TPoint(x, y)) || x - rect.Left >= kPivotSignWidthEh) continue;
    // The node is read before the collapse, because the search afterwards needs it when the
    // visible lines have already changed.
    TPivotAxisTreeNodeEh* node = label->RowsTreeNode;
    SetRowNodeExpanded(label, false);
    // The collapsed group's line comes to the top.
    for (Integer col = 0; col < r; ++col)
      for (Integer row = GetFixedRowCount(); row < FArray.VisRowCount(); ++row) {
        const TPivotCellEh* cell = VisCell(col, row);
        if (cell && cell->RowsTreeNode == node) {
          // The new top row is held at the last counted row. With 2 fixed rows and a row count of
          // 20, a line found at 25 gives 19.
          SetTopRow(std::min(row, std::max(GetFixedRowCount(), GetRowCount() - 1)));
          Invalidate();
          return true;
        }
      }
    return true;
  }
  return false;
}

void TCustomPivotGridEh::CellMouseDown(TGridCoord cell, TMouseButton button, TShiftState shift,
                                       const TRect& cellRect, TPoint gridMousePos, TPoint cellMousePos) {
  // The drag state is reset ahead of all the early returns, so no press carries on with the title
  // of an earlier one.
  FDragStarted = false;
  FDragCell = nullptr;
  if (FPressConsumed) return;
  TCustomGridEh::CellMouseDown(cell, button, shift, cellRect, gridMousePos, cellMousePos);
  if (button != mbLeft || cell.X < 0 || cell.Y < 0) return;
  if (IsSizingSpotAt(gridMousePos.X, gridMousePos.Y)) return;
  TPivotCellEh* pc = VisCell(cell.X, cell.Y);
  if (!pc || GridIsEmpty()) return;
  const bool inSign = cellMousePos.X >= 0 && cellMousePos.X < kPivotSignWidthEh;
  const bool title = pc->CelType == sctFieldNameForRowEh || pc->CelType == sctFieldNameForColEh;
  if (title && pc->DrawFilterButton && FOptions.Contains(pgoDataFiltersEh) &&
      FilterButtonRect(cell.X, cell.Y).Contains(gridMousePos)) {
    OpenTitleFilter(cell.X, cell.Y);
    return;
  }
  if (title) {
    const bool rowTitle = pc->CelType == sctFieldNameForRowEh;
    const bool notLast = rowTitle ? pc->VertAggrLevelRow > 0 : pc->HorzAggrLevelCol > 0;
    if (notLast && inSign && pc->PivotField) {
      pc->Expanded = !pc->Expanded;
      if (rowTitle)
        SetColLevelExpanded(pc->VertAggrLevelRow, pc->Expanded);
      else
        SetRowLevelExpanded(pc->HorzAggrLevelCol, pc->Expanded);
      Invalidate();
      return;
    }
    // The press just notes the title. MouseMove turns it into a drag if the mouse moves, otherwise
    // CellMouseClick sorts by it.
    if (pc->PivotField) {
      FDragCell = pc;
      TStringList* list =
          rowTitle ? GetPivotDataSource()->GetActualRowFlds() : GetPivotDataSource()->GetActualColFlds();
      FDragPos = list->IndexOfObject(pc->PivotField);
    }
    return;
  }
  // When the last line of a group is the top one, DrawAxisValueCell shows the group's label and
  // sign there. The press is redirected to that label, so the sign on screen is the one that acts.
  if (pc->CelType == sctAxisValueEh && inSign)
    if (TPivotCellEh* label = LastLineLabelAtTop(cell.X, cell.Y, pc)) pc = label;
  if (pc->CelType == sctAxisValueEh && pc->ShowGroupingSign && inSign) {
    if (cell.X < ActualRowFldsCount())
      SetRowNodeExpanded(pc, !(pc->RowsTreeNode && pc->RowsTreeNode->GetExpanded()));
    else
      SetColNodeExpanded(pc, !(pc->ColsTreeNode && pc->ColsTreeNode->GetExpanded()));
    Invalidate();
  }
}

void TCustomPivotGridEh::MouseMove(TShiftState shift, Integer x, Integer y) {
  FHintTestPos = TPoint(x, y);
  TCustomGridEh::MouseMove(shift, x, y);
  if (FDragCell && !FDragStarted && GetMouseCapture() && GetGridState() == gsNormalEh &&
      TPoint(x, y) != FMouseDownPos && FOptions.Contains(pgoFieldDraggingEh)) {
    // Set before BeginDrag so that further moves do not start a second drag; CellMouseClick reads
    // it too and skips sorting after a drag.
    FDragStarted = true;
    BeginDrag(true);
  }
}

void TCustomPivotGridEh::CellMouseClick(TGridCoord cell, TMouseButton button, TShiftState shift,
                                        const TRect& cellRect, TPoint gridMousePos, TPoint cellMousePos) {
  if (FPressConsumed) return;
  TCustomGridEh::CellMouseClick(cell, button, shift, cellRect, gridMousePos, cellMousePos);
  if (shift.Contains(ssDouble) || GridIsEmpty() || FDragStarted || button != mbLeft ||
      !FOptions.Contains(pgoDataSortingEh))
    return;
  TPivotCellEh* pc = VisCell(cell.X, cell.Y);
  if (!pc) return;
  const bool title = pc->CelType == sctFieldNameForRowEh || pc->CelType == sctFieldNameForColEh;
  if (title && pc->PivotField) {
    const bool rowTitle = pc->CelType == sctFieldNameForRowEh;
    const bool notLast = rowTitle ? pc->VertAggrLevelRow > 0 : pc->HorzAggrLevelCol > 0;
    // Signs and filter buttons have already acted on the press, so the click that follows must not
    // sort as well.
    if ((notLast && cellMousePos.X < kPivotSignWidthEh) ||
        (pc->DrawFilterButton && FilterButtonRect(cell.X, cell.Y).Contains(gridMousePos)))
      return;
    SortByFieldTitle(pc);
    return;
  }
  if (cell.Y == StartDataRow() - 1 && cell.X >= StartDataCol()) SortByValueColumn(cell.X);
}

void TCustomPivotGridEh::SelectionChanged(TGridRect oldSelection) {
  TCustomGridEh::SelectionChanged(oldSelection);
  // A summary that came or went changes whether the horizontal bar shows: the layout is made again.
  if (FSelInfoPanel && FSelInfoPanel->UpdateSummary()) {
    UpdateBoundaries();
    LayoutSelectionInfo();
  }
}

void TCustomPivotGridEh::CurrentCellMoved(TGridCoord oldCurrent) {
  TCustomGridEh::CurrentCellMoved(oldCurrent);
  // The current-line tint of the labels moves with the cell.
  InvalidateCol(oldCurrent.X);
  InvalidateRow(oldCurrent.Y);
  InvalidateCol(GetCol());
  InvalidateRow(GetRow());
  if (OnCurrentCellMoved) OnCurrentCellMoved(this, oldCurrent);
}

// ---- Dragging field titles ----

bool TCustomPivotGridEh::DropTarget(Integer x, Integer y, TGridCoord& title, Integer& insertPos,
                                    bool& atLeftEdge) {
  if (GridIsEmpty()) return false;
  if (x < 0 || y < 0 || x >= GetClientWidth() || y >= GetClientHeight()) return false;
  TGridCoord cell = MouseCoord(x, y);
  if (cell.X < 0 || cell.Y < 0) return false;
  const Integer r = ActualRowFldsCount(), c = ActualColFldsCount(), v = FArray.ValueCount();
  const Integer titleRow = StartDataRow() - 1;
  if (cell.Y == 0 && cell.X < r)
    cell = {r, 0};
  else if (cell.Y == 0 && cell.X >= r + c)
    cell = {r + c - 1, 0};
  else if (cell.X >= r && (cell.Y == titleRow || (v <= 1 && cell.Y == c)))
    // The line of the row-field titles right of them leads to the last row-field title.
    cell = {r - 1, titleRow};
  TPivotCellEh* target = VisCell(cell.X, cell.Y);
  if (!target || (target->CelType != sctFieldNameForRowEh && target->CelType != sctFieldNameForColEh))
    return false;
  title = cell;
  const TRect rect = CellRect(cell.X, cell.Y);
  atLeftEdge = x < (rect.Left + rect.Right) / 2;
  if (target->CelType == sctFieldNameForColEh) {
    // With 2 row fields, column title 3 gives position 1 from its left half and 2 from its right.
    // On an axis without fields there is nothing to go after, so both halves give the same
    // position.
    const bool none = GetPivotDataSource()->GetColumnFields()->GetCount() == 0;
    insertPos = atLeftEdge || none ? cell.X - r : cell.X - r + 1;
  } else {
    const bool none = GetPivotDataSource()->GetRowFields()->GetCount() == 0;
    insertPos = atLeftEdge || none ? cell.X : cell.X + 1;
  }
  return true;
}

bool TCustomPivotGridEh::DropFieldAt(TPivotFieldEh* field, TPivotCellEh* fromTitle, Integer fromPos,
                                     Integer x, Integer y) {
  TGridCoord title;
  Integer insertPos = 0;
  bool left = false;
  // Answers true only after a field list has changed and the data has been rebuilt; a refusal
  // leaves both lists as they were.
  if (!field || !DropTarget(x, y, title, insertPos, left)) return false;
  TPivotCellEh* target = VisCell(title.X, title.Y);
  TPivotDataSourceEh* source = GetPivotDataSource();
  TStringList* to =
      target->CelType == sctFieldNameForRowEh ? source->GetRowFields() : source->GetColumnFields();
  const String name = field->GetFieldName();
  if (!fromTitle) {
    if (to->IndexOf(name) >= 0) return false;
    to->InsertObject(std::min(insertPos, to->GetCount()), name, field);
  } else {
    if (fromTitle == target) return false;
    TStringList* from =
        fromTitle->CelType == sctFieldNameForRowEh ? source->GetRowFields() : source->GetColumnFields();
    const Integer at = from->IndexOf(name);
    if (from == to) {
      if (at < 0) return false;
      // Taking the field out moves the later ones down by one. In A, B, C, dropping A after B
      // gives insertPos 2 and dest 1, so the order becomes B, A, C. Dropping A before B gives dest
      // 0, its own place, and nothing is rebuilt.
      Integer dest = insertPos > at ? insertPos - 1 : insertPos;
      dest = std::clamp(dest, 0, to->GetCount() - 1);
      if (dest == at) return false;
      to->Move(at, dest);
    } else {
      if (at >= 0) from->Delete(at);
      to->InsertObject(std::clamp(insertPos, 0, to->GetCount()), name, field);
    }
  }
  static_cast<void>(fromPos);
  GetGridMoveLine()->Hide();
  WithBusyCursor([source] { source->BuildGridData(); });
  return true;
}

void TCustomPivotGridEh::DoStartDrag(TDragObject*& dragObject) {
  // The grid owns the drag object and the caller borrows it. It stays until the next drag replaces
  // it, so it can still be read when this drag ends.
  FDragObject = std::make_unique<TPivotGridDrabObj>(this);
  TPivotGridDrabObj* obj = FDragObject.get();
  obj->FDragCell = FDragCell;
  obj->FPivotField = FDragCell ? FDragCell->PivotField : nullptr;
  obj->FPivotFieldName = obj->FPivotField ? obj->FPivotField->GetFieldName() : String();
  dragObject = obj;
}

void TCustomPivotGridEh::DragOver(TObject* source, Integer x, Integer y, TDragState state, bool& accept) {
  TCustomGridEh::DragOver(source, x, y, state, accept);
  accept = false;
  auto* obj = PivotDragObjectEh(source);
  TGridCoord title;
  Integer insertPos = 0;
  bool left = false;
  if (!obj || state == dsDragLeave || !DropTarget(x, y, title, insertPos, left)) {
    GetGridMoveLine()->Hide();
    return;
  }
  accept = true;
  const TRect rect = CellRect(title.X, title.Y);
  const TPoint at = ClientToScreen(TPoint(left ? rect.Left : rect.Right, rect.Top));
  if (GetGridMoveLine()->GetVisible())
    GetGridMoveLine()->MoveToFor(at);
  else
    GetGridMoveLine()->StartShow(at, true, rect.Height(), this);
}

void TCustomPivotGridEh::DragDrop(TObject* source, Integer x, Integer y) {
  TCustomGridEh::DragDrop(source, x, y);
  auto* obj = PivotDragObjectEh(source);
  if (!obj) return;
  // A title of this grid is moved; a field from another control, another pivot grid included,
  // arrives without a title and is inserted.
  const bool fromSelf = obj->GetSourceControl() == this;
  DropFieldAt(obj->FPivotField, fromSelf ? obj->FDragCell : nullptr, FDragPos, x, y);
  GetGridMoveLine()->Hide();
}

void TCustomPivotGridEh::DoEndDrag(TObject* target, Integer x, Integer y) {
  TCustomGridEh::DoEndDrag(target, x, y);
  GetGridMoveLine()->Hide();
  // FDragStarted stays set until the next press, so a click reported after the drag does not sort.
  FDragCell = nullptr;
}

void TCustomPivotGridEh::FinishDragFrom(TObject*) { GetGridMoveLine()->Hide(); }

// The source can be the drag object itself or the control that started the drag. Null means a drag
// of another kind, which DragOver and DragDrop turn away.
TPivotGridDrabObj* PivotDragObjectEh(TObject* source) {
  if (auto* obj = dynamic_cast<TPivotGridDrabObj*>(source)) return obj;
  // Every drag such a control starts makes its object, so its last one is the drag's.
  auto* from = dynamic_cast<IPivotDragSourceEh*>(source);
  return from ? from->GetPivotDragObject() : nullptr;
}

// ---- Filter drop-down ----

void TCustomPivotGridEh::ApplyTitleFilter(TPivotFieldEh* field, const std::vector<bool>& checks,
                                          TStrings* values) {
  if (!field || !GetPivotDataSource()) return;
  TStringList own;
  if (!values) {
    field->FillFilterValues(&own);
    values = &own;
  }
  field->UpdateFilterFromValuesCheckingState(values, checks);
  WithBusyCursor([this] { GetPivotDataSource()->SetDataFilter(); });
  Invalidate();
}

// ---- Editing ----

void TCustomPivotGridEh::FillEditorParams(Integer col, Integer row, TPivotDataCellEditorParamsEh* params) {
  const TPivotCellEh* cell = VisCell(col, row);
  const Integer r = ActualRowFldsCount(), c = ActualColFldsCount();
  params->Col = col;
  params->Row = row;
  params->AreaCol = col - StartDataCol();
  params->AreaRow = row - StartDataRow();
  // Each key list has one place for each field of its axis. A place that stays an empty Variant
  // got no key, as where the cell is totalled over that field.
  params->ColsAxisPos.assign(static_cast<size_t>(GetPivotDataSource()->GetColumnFields()->GetCount()),
                             Variant());
  params->RowsAxisPos.assign(static_cast<size_t>(GetPivotDataSource()->GetRowFields()->GetCount()),
                             Variant());
  for (Integer n = 0; n < static_cast<Integer>(params->ColsAxisPos.size()) && n < c; ++n) {
    const TPivotCellEh* label = VisCell(col, n + 1);
    if (label && label->HorzAggrLevelCol < c - n) params->ColsAxisPos[static_cast<size_t>(n)] = label->Value;
  }
  for (Integer n = 0; n < static_cast<Integer>(params->RowsAxisPos.size()) && n < r; ++n) {
    const TPivotCellEh* label = VisCell(n, row);
    if (label && r - n > label->VertAggrLevelRow) params->RowsAxisPos[static_cast<size_t>(n)] = label->Value;
  }
  params->Value = cell ? cell->Value : Variant();
  params->EditValue = cell && !VarIsNull(cell->Value) ? VarToStr(cell->Value) : String();
  const TPivotCellEh* rowLabel = VisCell(0, row);
  const TPivotCellEh* colLabel = VisCell(col, 1);
  params->RowsGroupLevel = rowLabel ? rowLabel->VertAggrLevelRow : 0;
  params->ColsGroupLevel = colLabel ? colLabel->HorzAggrLevelCol : 0;
  // Cells are closed unless the application's handler opens them. The handler gets the params
  // last, so it may also replace the prepared EditValue.
  params->CanModify = false;
  if (OnGetDataCellEditorParams) OnGetDataCellEditorParams(this, col, row, params);
}

TCursor PivotDropToGarbageCursorEh() {
  // Registered once, in the first free slot of the screen's cursors.
  static const auto garbage = static_cast<TCursor>(LoadRegisterCursorEh(u"DROPTOGARBAGEEH"));
  return garbage;
}

GridsEh::TInplaceEdit* TCustomPivotGridEh::CreateEditor() { return new TPivotGridInplaceEditEh(this); }

TCustomPivotGridEh* TPivotGridInplaceEditEh::GetPivotGrid() const {
  return dynamic_cast<TCustomPivotGridEh*>(GetOwner());
}

void TPivotGridInplaceEditEh::UpdateContents() {
  GridsEh::TInplaceEdit::UpdateContents();
  TCustomPivotGridEh* grid = GetPivotGrid();
  if (!grid || !grid->GetPivotDataSource()) return;
  TPivotDataCellEditorParamsEh params;
  grid->FillEditorParams(grid->GetCol(), grid->GetRow(), &params);
  SetText(params.EditValue);
  GetEditCoreControl()->SetReadOnly(!params.CanModify);
}

TCursor TPivotGridDrabObj::GetDragCursor(bool accepted, Integer x, Integer y) {
  auto* target = dynamic_cast<IPivotGarbageDropTargetEh*>(GetDragTarget());
  if (accepted && target && target->DropsToGarbage()) return PivotDropToGarbageCursorEh();
  return TDragControlObject::GetDragCursor(accepted, x, y);
}

String TCustomPivotGridEh::GetEditText(Integer col, Integer row) {
  const TPivotCellEh* cell = VisCell(col, row);
  return cell && !VarIsNull(cell->Value) ? VarToStr(cell->Value) : String();
}

// The typed text is just held here. HideEditor does the posting, and an empty Variant means there
// is nothing to post.
void TCustomPivotGridEh::SetEditText(Integer, Integer, const String& value) { FEditText = Variant(value); }

void TCustomPivotGridEh::ShowEditor() {
  if (!GetEditorMode()) FEditText = Variant();
  TPivotDataCellEditorParamsEh params;
  FillEditorParams(GetCol(), GetRow(), &params);
  // Totals and cells the application does not open stay read-only.
  if (!params.CanModify) return;
  TCustomGridEh::ShowEditor();
}

void TCustomPivotGridEh::HideEditor() {
  // Editor mode and text are read before the base handler closes the editor. FEditText is emptied
  // before that too, so a nested call finds nothing to post. The posting comes last because it
  // rebuilds the data.
  const bool post = GetEditorMode() && !VarIsEmpty(FEditText);
  const String text = post ? VarToStr(FEditText) : String();
  FEditText = Variant();
  TCustomGridEh::HideEditor();
  if (post) PostEditText(GetCol(), GetRow(), text);
}

// Asks the application first, then writes to the source record found by the cell's axis keys. True
// means the record was posted; a false answer can still have rebuilt the data.
bool TCustomPivotGridEh::PostEditText(Integer col, Integer row, const String& text) {
  TPivotDataSourceEh* source = GetPivotDataSource();
  const TPivotCellEh* cell = VisCell(col, row);
  if (!source || !cell || col < StartDataCol() || row < StartDataRow()) return false;
  TPivotDataCellEditorParamsEh keys;
  FillEditorParams(col, row, &keys);
  TPivotDataCellEditorSetValueParamsEh params;
  params.Col = col;
  params.Row = row;
  params.AreaCol = keys.AreaCol;
  params.AreaRow = keys.AreaRow;
  params.ColsAxisPos = keys.ColsAxisPos;
  params.RowsAxisPos = keys.RowsAxisPos;
  params.ColsGroupLevel = keys.ColsGroupLevel;
  params.RowsGroupLevel = keys.RowsGroupLevel;
  params.EditValue = text;
  TValueFieldsCollectionEh* defs = source->GetValueFieldDefs();
  // Value columns repeat in the order of the value definitions: with 3 definitions, the column 7
  // places into the data belongs to 7 % 3 = 1.
  params.ValuesAxisPos = defs->GetCount() > 0 ? (col - StartDataCol()) % defs->GetCount() : 0;
  // The handler may change the value or the value position in params, and both are read again
  // below. Clearing UpdateInternalTables ends the work here, without a write or a rebuild.
  if (OnSetDataCellEditorValue) OnSetDataCellEditorValue(this, col, row, &params);
  if (!params.UpdateInternalTables) return false;
  // Without a value definition there is no field to write to.
  if (defs->GetCount() == 0) return false;
  // Names are joined with semicolons, columns before rows; keyValues is filled in the same order,
  // since Locate pairs names and values by position.
  String keyFields;
  std::vector<Variant> keyValues;
  TStringList* cols = source->GetColumnFields();
  TStringList* rows = source->GetRowFields();
  for (Integer i = 0; i < cols->GetCount(); ++i) {
    if (!keyFields.empty()) keyFields += u";";
    keyFields += cols->Get(i);
  }
  for (Integer i = 0; i < rows->GetCount(); ++i) {
    if (!keyFields.empty()) keyFields += u";";
    keyFields += rows->Get(i);
  }
  keyValues.insert(keyValues.end(), params.ColsAxisPos.begin(), params.ColsAxisPos.end());
  keyValues.insert(keyValues.end(), params.RowsAxisPos.begin(), params.RowsAxisPos.end());
  TPivotMemTableEh* table = source->GetSourceTable();
  TPivotFieldValueInfoEh* def = defs->GetPivotFieldValueInfo(params.ValuesAxisPos);
  bool written = false;
  // One key is passed as a plain value, several as a Variant array. Without key fields or with the
  // table closed, no search is made.
  if (!keyFields.empty() && table->GetActive() &&
      table->Locate(keyFields, keyValues.size() == 1 ? keyValues[0] : VarArrayOf(keyValues),
                    TLocateOptions{})) {
    table->Edit();
    try {
      table->FieldByName(def->GetPivotFieldName())->SetAsString(params.EditValue);
      table->Post();
      written = true;
    } catch (...) {
      // A failed assignment or post cancels the edit before the exception goes on; the rebuild
      // below is then skipped.
      table->Cancel();
      throw;
    }
  }
  // Runs whether or not a record was found, so changes the handler made to the source show as
  // well.
  WithBusyCursor([source] { source->BuildPivotData(); });
  return written;
}
