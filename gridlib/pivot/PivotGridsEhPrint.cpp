// The pivot grid's print service: the visible cells at the grid's widths and heights, merged labels
// printed once, totals with their suffix, data in the grid's number formats.
#include <cmath>

#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/pivot/PivotGridsEh.h"

// Prints a pivot grid through the base print service: it sizes columns and rows from the grid,
// chooses the border lines and draws the cell texts. InitLayout stops with an exception when no
// grid is set. CalcScaledCellSizes fills colWidths_ and rowHeights_, and label printing later
// reads the widths to stretch a label over its empty neighbours. PrintCellData picks the drawing
// routine by cell type. Axis labels also go through AddPrintedCell and IsCellPrinted, so cells
// covered by a stretched label are passed over when their own turn comes.
TCanvas* TPivotGridPrintServiceEh::DoGetControlCanvas() { return FGrid ? FGrid->GetCanvas() : nullptr; }

void TPivotGridPrintServiceEh::InitLayout() {
  if (!FGrid) throw Exception(u"TPrintDBVertGridEh.Grid property is not assigned");
  TBaseGridPrintServiceEh::InitLayout();
}

// Rebuilds both lists from nothing, one entry per grid column and row, so an index here equals the
// grid's own. Sizes round to the nearest pixel: a width of 33 at scale 0.5 is 16.5 and becomes 17.
// Without a grid both lists stay empty.
void TPivotGridPrintServiceEh::CalcScaledCellSizes() {
  colWidths_.clear();
  rowHeights_.clear();
  if (!FGrid) return;
  for (Integer i = 0; i < FGrid->GetFullColCount(); ++i)
    colWidths_.push_back(static_cast<Integer>(std::lround(FGrid->GetColWidths(i) * GetScaleX())));
  for (Integer i = 0; i < FGrid->GetFullRowCount(); ++i)
    rowHeights_.push_back(static_cast<Integer>(std::lround(FGrid->GetRowHeights(i) * GetScaleY())));
}

// Sides 3 and 2 follow the cell's right and down line flags; the other sides, and positions
// without a cell, get a gray line of pen width.
bool TPivotGridPrintServiceEh::GetCellBorderParams(Integer col, Integer row, Integer& width, TColor& color,
                                                   Integer side) {
  width = GetPenW();
  color = clGray;
  const TPivotCellEh* cell = FGrid ? FGrid->VisCell(col, row) : nullptr;
  if (!cell) return true;
  // Merged labels print merged.
  if (side == 3) return cell->DrawRightLine;
  if (side == 2) return cell->DrawDownLine;
  return true;
}

void TPivotGridPrintServiceEh::PrintCellData(Integer col, Integer row, const TRect& rect) {
  TCanvas* canvas = GetCanvas();
  canvas->GetFont()->Assign(FGrid->GetFont());
  TPivotCellEh* cell = FGrid->VisCell(col, row);
  if (!cell) return;
  switch (cell->CelType) {
    case sctFieldNameForRowEh:
    case sctFieldNameForColEh:
      PrintFieldNameCell(col, row, cell, rect);
      break;
    case sctAxisValueEh:
    case sctValuesColCaptionEh:
      PrintAxisCell(col, row, cell, rect);
      break;
    case sctDataEh:
    case sctHorzAggregateData:
    case sctVertAggregateData:
      PrintDataCell(col, row, cell, rect);
      break;
    // Other cell types print no text.
    default:
      break;
  }
}

void TPivotGridPrintServiceEh::PrintFieldNameCell(Integer, Integer, TPivotCellEh* cell, const TRect& rect) {
  if (!cell->ShowValue) return;
  TCanvas* canvas = GetCanvas();
  canvas->GetFont()->Assign(FGrid->GetGridCellParams()->GetFieldNameFont());
  canvas->GetFont()->SetColor(clBlack);
  DrawCellTextEh(canvas, rect, false, GetPenW() * 2, GetPenW() * 2, VarToStr(cell->Value), taLeftJustify,
                 tlTop, false, false, 0, 0, false, true);
}

void TPivotGridPrintServiceEh::PrintAxisCell(Integer col, Integer row, TPivotCellEh* cell,
                                             const TRect& rect) {
  // Covered cells are marked while their label prints, so the label must come before the cells to
  // its right.
  if (IsCellPrinted(col, row)) return;
  AddPrintedCell(col, row);
  TPivotCellDrawParamsEh params;
  FGrid->FillAxisCellDrawParams(col, row, cell, &params);
  TRect area = rect;
  // A total label spans the empty label cells of the totalled fields to its right.
  const Integer r = FGrid->ActualRowFldsCount();
  // With three row fields and a label in column 0, empty axis cells in columns 1 and 2 add both
  // widths to the area. The first cell that is missing, of another type or not empty ends the
  // stretch.
  if (col < r && !FGrid->GridIsEmpty())
    for (Integer i = col + 1; i < r && i < static_cast<Integer>(colWidths_.size()); ++i) {
      TPivotCellEh* next = FGrid->VisCell(i, row);
      if (!next || next->CelType != sctAxisValueEh || !VarToStr(next->Value).empty()) break;
      area.Right += colWidths_[static_cast<size_t>(i)];
      AddPrintedCell(i, row);
    }
  TCanvas* canvas = GetCanvas();
  canvas->GetFont()->Assign(params.GetFont());
  canvas->GetFont()->SetColor(clBlack);
  // The sign's side is 18 scaled and cut to a whole number, so 1.25 gives 22, and its height is
  // limited to the cell's. A label without a tree node gets the minus sign. The text then starts
  // to the right of the sign.
  if (cell->ShowGroupingSign) {
    const Integer sign = static_cast<Integer>(18 * GetScaleX());
    const TPivotAxisTreeNodeEh* node = cell->RowsTreeNode ? cell->RowsTreeNode : cell->ColsTreeNode;
    canvas->GetPen()->SetColor(clGray);
    canvas->GetBrush()->SetColor(clWhite);
    DrawTreeElementEh(canvas,
                      TRect(area.Left, area.Top, area.Left + sign, std::min(area.Bottom, area.Top + sign)),
                      node && !node->GetExpanded() ? tehPlusAlone : tehMinusAlone, false, GetScaleY(),
                      GetScaleX(), false, true, tvgsClassicEh);
    area.Left += sign;
  }
  DrawCellTextEh(canvas, area, false, GetPenW() * 2, GetPenW() * 2, params.DisplayValue, taLeftJustify, tlTop,
                 false, false, 0, 0, false, true);
}

// The text arrives ready formatted in the draw parameters; the font is taken from them too, but
// its colour is set to black.
void TPivotGridPrintServiceEh::PrintDataCell(Integer col, Integer row, TPivotCellEh* cell,
                                             const TRect& rect) {
  TPivotCellDrawParamsEh params;
  FGrid->FillDataCellDrawParams(col, row, cell, &params);
  TCanvas* canvas = GetCanvas();
  canvas->GetFont()->Assign(params.GetFont());
  canvas->GetFont()->SetColor(clBlack);
  DrawCellTextEh(canvas, rect, false, GetPenW() * 2, GetPenW() * 2, params.DisplayValue, taRightJustify,
                 tlTop, false, false, 0, 0, false, true);
}
