// Drawing of the pivot grid: field titles with their signs, filter buttons and sort markers, axis labels
// spanning totalled fields, data cells in their value field's format, pinned group captions, and the
// text of a grid without data.
#include <algorithm>
#include <cmath>

#include "gridlib/base/GridLibCore.h"
#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/pivot/PivotGridsEh.h"
#include "platform/controls/StyleManager.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/ScopeGuard.h"

namespace {

TColor Sys(TColor c) { return StyleServices()->GetSystemColor(c); }

// The per-field text of an aggregated value.
String ValueText(const Variant& v, TPivotFieldValueInfoEh* info) {
  // The first match wins: no value gives an empty text, a value that is not a number stays as it
  // is, then come the value field's own format, plain counts, and two decimals for the rest.
  // Without a format of its own, a count of 3 shows as 3 and a sum of 3 as 3.00.
  if (VarIsNull(v) || VarIsEmpty(v)) return String();
  if (!PivotVarIsNumberEh(v)) return VarToStr(v);
  if (info && !info->GetDisplayFormat().empty()) return PivotFormatNumberEh(info->GetDisplayFormat(), v);
  if (info && (info->GetSumFunction() == svtCountEh || info->GetSumFunction() == svtCountDistinctEh))
    return FloatToStr(VarAsType(v, varDouble).AsDouble());
  return PivotFormatNumberEh(u"#,##0.00", v);
}

}  // namespace

// Dates and Booleans are not in the list, so ValueText shows them as VarToStr writes them, like
// strings.
bool PivotVarIsNumberEh(const Variant& value) {
  switch (VarType(value)) {
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
    case varFMTBcd:
      return true;
    default:
      return false;
  }
}

String PivotFormatNumberEh(const String& format, const Variant& value) {
  const double v = VarAsType(value, varDouble).AsDouble();
  String text = FormatFloat(format, v);
  // A format without a zero digit writes nothing for 0; a number never shows as an empty cell.
  if (text.empty() && v == 0) text = u"0";
  return text;
}

String TCustomPivotGridEh::DataCellText(Integer col, Integer row) const {
  const TPivotCellEh* cell = VisCell(col, row);
  if (!cell || !cell->ShowValue) return String();
  TValueFieldsCollectionEh* values =
      GetPivotDataSource() ? GetPivotDataSource()->GetActualValueFields() : nullptr;
  const Integer v = values ? values->GetCount() : 0;
  auto info = [&](Integer k) -> TPivotFieldValueInfoEh* {
    return k >= 0 && k < v ? values->GetPivotFieldValueInfo(k) : nullptr;
  };
  // A cell can carry one entry for each value field in ArrayValue; the entries are then joined
  // into one text, one to a line. Otherwise its single Value is shown below.
  if (static_cast<Integer>(cell->ArrayValue.size()) == v) {
    // A value followed by a count shares one line, such as 1,250.00 (4).
    if (v == 2 && info(1)->GetSumFunction() == svtCountEh)
      return ValueText(cell->ArrayValue[0], info(0)) + u" (" + ValueText(cell->ArrayValue[1], info(1)) + u")";
    String text;
    for (Integer k = 0; k < v; ++k) {
      if (k > 0) text += u"\r\n";
      text += ValueText(cell->ArrayValue[static_cast<size_t>(k)], info(k));
    }
    return text;
  }
  if (VarIsNull(cell->Value) || VarIsEmpty(cell->Value)) return String();
  if (v == 0) return ValueText(cell->Value, nullptr);
  // Each value column in the format of its own value field.
  const Integer k = col >= StartDataCol() ? (col - StartDataCol()) % v : 0;
  return ValueText(cell->Value, info(k));
}

// ---- Draw parameters ----

void TCustomPivotGridEh::FillAxisCellDrawParams(Integer col, Integer row, TPivotCellEh* cell,
                                                TPivotCellDrawParamsEh* params) {
  const Integer r = ActualRowFldsCount(), c = ActualColFldsCount();
  params->AreaCol = params->Col = col;
  params->AreaRow = params->Row = row;
  params->ColsAxisPos.clear();
  params->RowsAxisPos.clear();
  params->ColsGroupLevel = params->RowsGroupLevel = 0;
  params->Value = cell->Value;
  params->FillColor = FCellParams->ActualAxisColor();
  // A label takes the total font when its line is totalled at least as far as its own column's
  // level, or the same the other way round on the column axis. With VertAggrLevelCol 1, a line at
  // level 1 or 2 qualifies and one at 0 does not.
  const bool totalLabel = (cell->VertAggrLevelRow > 0 && cell->VertAggrLevelRow >= cell->VertAggrLevelCol) ||
                          (cell->HorzAggrLevelCol > 0 && cell->HorzAggrLevelCol >= cell->HorzAggrLevelRow);
  params->InitFont(totalLabel ? FCellParams->GetAxisAggregateFont() : FCellParams->GetAxisFont());
  params->SignType = pcstNonEh;
  params->DisplayValue.clear();
  TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  const bool grandRowLabel = FArray.ShowGrandTotalRows && cell->VertAggrLevelRow == r && r > 0 &&
                             cell->VertAggrLevelCol == r - 1 && col < r;
  // Grand total columns stand last: with 12 visible columns, 3 of them grand totals, the caption
  // goes to column 9 alone.
  const Integer firstGrandCol = FArray.VisPivotColCount() - FArray.GrandTotalColCount();
  const bool grandColLabel = FArray.ShowGrandTotalColumns && !GridIsEmpty() && row == c && c > 0 &&
                             col == firstGrandCol && FArray.GrandTotalColCount() > 0;
  // The grand total caption replaces the whole text; the early return keeps the total word from
  // being added to it.
  if (grandRowLabel || grandColLabel) {
    params->DisplayValue = texts->GetGrandTotalEh();
    return;
  }
  if (cell->ShowValue && cell->VertAggrLevelRow < std::max(r, 1) && cell->HorzAggrLevelCol < std::max(c, 1)) {
    params->DisplayValue =
        cell->PivotField ? cell->PivotField->ValueAsDispayText(cell->Value) : VarToStr(cell->Value);
  }
  // The total word follows the label's own text and is left off where that text is empty, so blank
  // cells inside a total line stay blank.
  if ((cell->VertAggrLevelRow > 0 || cell->HorzAggrLevelCol > 0) && !params->DisplayValue.empty())
    params->DisplayValue += u" " + texts->GetTotalEh();
}

void TCustomPivotGridEh::FillDataCellDrawParams(Integer col, Integer row, TPivotCellEh* cell,
                                                TPivotCellDrawParamsEh* params) {
  params->Col = col;
  params->Row = row;
  params->AreaCol = col - StartDataCol();
  params->AreaRow = row - StartDataRow();
  const bool total = cell->CelType == sctHorzAggregateData || cell->CelType == sctVertAggregateData;
  params->FillColor = total ? FCellParams->ActualDataAggregateColor() : FCellParams->ActualDataColor();
  params->InitFont(total ? FCellParams->GetDataAggregateFont() : FCellParams->GetDataFont());
  params->Value = cell->Value;
  params->DisplayValue = DataCellText(col, row);
  const TPivotCellEh* rowLabel = VisCell(0, row);
  const TPivotCellEh* colLabel = VisCell(col, 1);
  params->RowsGroupLevel = rowLabel ? rowLabel->VertAggrLevelRow : 0;
  params->ColsGroupLevel = colLabel ? colLabel->HorzAggrLevelCol : 0;
  // Drawing uses one params object for cell after cell, so a sign that a handler set for one cell
  // has to be cleared for the next.
  params->SignType = pcstNonEh;
  params->SignFillColor = params->SignFrameColor = clDefault;
}

void TCustomPivotGridEh::FillCellDrawParams(Integer col, Integer row, TGridDrawState state,
                                            TPivotCellDrawParamsEh* params) {
  TPivotCellEh* cell = VisCell(col, row);
  params->DrawState = state;
  if (!cell) return;
  switch (cell->CelType) {
    case sctAxisValueEh:
    case sctValuesColCaptionEh:
      FillAxisCellDrawParams(col, row, cell, params);
      break;
    case sctDataEh:
    case sctHorzAggregateData:
    case sctVertAggregateData:
      FillDataCellDrawParams(col, row, cell, params);
      break;
    default:
      params->Value = cell->Value;
      params->DisplayValue = cell->ShowValue ? VarToStr(cell->Value) : String();
      params->InitFont(FCellParams->GetFieldNameFont());
      break;
  }
}

// ---- Painting ----

bool TCustomPivotGridEh::IsCellDrawn(Integer col, Integer row) const {
  // Column and row share one 64-bit key with the column in the upper half: column 3, row 5 gives
  // 0x0000000300000005. AddDrawnCell must pack in the same way. The casts through 32 bits keep a
  // negative row from spreading into the column's half.
  const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(col)) << 32) | static_cast<uint32_t>(row);
  return std::find(FDrawnCells.begin(), FDrawnCells.end(), key) != FDrawnCells.end();
}

void TCustomPivotGridEh::AddDrawnCell(Integer col, Integer row) {
  FDrawnCells.push_back((static_cast<uint64_t>(static_cast<uint32_t>(col)) << 32) |
                        static_cast<uint32_t>(row));
}

void TCustomPivotGridEh::Paint() {
  if (FShowingLoadingMode && (FShownBitmap || FLoadingModeBitmap)) {
    GetCanvas()->Draw(0, 0, FShownBitmap ? FShownBitmap : FLoadingModeBitmap.get());
    return;
  }
  // Both hold for one pass. An old list would make DrawAxisValueCell skip labels, and an old font
  // pointer could stand for a font the canvas no longer has.
  FDrawnCells.clear();
  FCanvasFont = nullptr;
  // Every cell fills its own rectangle: with no place left outside the cells, the background under
  // them would only be painted over (a costly fill of the whole client on every repaint).
  const auto filled = [](TGridAxisDataEh* axis) {
    return axis->GetRolInClientBoundary() >= axis->GetContraStart() &&
           axis->GetContraStart() + axis->GetContraLen() >= axis->GetGridClientStop();
  };
  FPaintingFilledClient = !GridIsEmpty() && filled(GetHorzAxis()) && filled(GetVertAxis());
  {
    // The flag is meant for the base paint alone; the guard clears it even when drawing throws.
    auto reset = MakeScopeExit([this] { FPaintingFilledClient = false; });
    TCustomGridEh::Paint();
  }
  // The base paint may have left another font on the canvas. The captions come after it because
  // they cover cells already drawn.
  FCanvasFont = nullptr;
  DrawPinnedGroupCaptions();
  if (!GetPivotDataSource() || GetPivotDataSource()->GetPivotFields()->GetCount() == 0) DrawEmptyGridText();
}

void TCustomPivotGridEh::UseCanvasFont(TFont* font, TColor color) {
  // Most cells of a pass share a font: it is taken over only when it changes.
  if (FCanvasFont == font && FCanvasFontColor == color) return;
  // Assign copies the font's colour too, so the wanted colour is set after it. Fonts are compared
  // by pointer, so a font must not be changed in place during a pass.
  GetCanvas()->GetFont()->Assign(font);
  GetCanvas()->GetFont()->SetColor(color);
  FCanvasFont = font;
  FCanvasFontColor = color;
}

void TCustomPivotGridEh::DrawCellContent(Integer col, Integer row, TGridDrawState state, const TRect& rect) {
  TCanvas* canvas = GetCanvas();
  const bool fixedArea = state.Contains(gdFixed) || col >= GetColCount() || row >= GetRowCount();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(Sys(fixedArea ? GetInternalFixedColor() : GetInternalColor()));
  TPivotCellEh* cell = VisCell(col, row);
  // Even a place without a cell is filled, because Paint counts on each cell covering its own
  // rectangle.
  if (!cell || cell->CelType == sctEmptyEh) {
    canvas->FillRect(rect);
    return;
  }
  switch (cell->CelType) {
    case sctFieldNameForRowEh:
    case sctFieldNameForColEh:
      DrawFieldNameCell(col, row, cell, state, rect);
      break;
    case sctAxisValueEh:
    case sctValuesColCaptionEh:
      DrawAxisValueCell(col, row, cell, state, rect);
      break;
    default:
      DrawDataCell(col, row, cell, state, rect);
      break;
  }
}

void TCustomPivotGridEh::GetCellBorderParams(Integer col, Integer row, bool& joinCorner, TColor& color,
                                             bool& isDraw, TGridCellBorderTypeEh borderType) {
  TCustomGridEh::GetCellBorderParams(col, row, joinCorner, color, isDraw, borderType);
  const TPivotCellEh* cell = VisCell(col, row);
  if (!cell) return;
  // A cell can take away a line the base class would draw, but cannot add one the base class left
  // out.
  if (borderType == cbtRightEh) isDraw = isDraw && cell->DrawRightLine;
  if (borderType == cbtBottomEh) isDraw = isDraw && cell->DrawDownLine;
}

// Leaves the brush and the pen in its own colours, so a caller that goes on filling sets the brush
// again. The rectangle gives the sign's top left corner; the box is kPivotSignWidthEh wide and no
// taller than the rectangle.
void TCustomPivotGridEh::DrawSign(const TRect& rect, bool expanded, TColor background) {
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetColor(background);
  canvas->GetPen()->SetColor(Sys(GetGridLineColors()->GetDarkColor()));
  const TRect box(rect.Left, rect.Top, rect.Left + kPivotSignWidthEh,
                  std::min(rect.Bottom, rect.Top + kPivotSignWidthEh));
  DrawTreeElementEh(canvas, box, expanded ? tehMinusAlone : tehPlusAlone, false, 1, 1, false, true,
                    tvgsClassicEh);
}

// Draws at the right end of textRect and takes the used width off it. With the right edge at 100
// and a marker 8 wide, the marker stands from 88 to 98 and the text ends at 88. GetCellContentRect
// subtracts the same marker width plus 4.
void TCustomPivotGridEh::DrawSortMarker(TRect& textRect, TSortOrderEh order) {
  TCanvas* canvas = GetCanvas();
  const TSize size = GetGlobalGridStyle()->GetSortMarkerSize(canvas, smstDefaultEh);
  const TRect marker(textRect.Right - size.cx - 4, textRect.Top + (textRect.Height() - size.cy) / 2,
                     textRect.Right - 2, textRect.Top + (textRect.Height() - size.cy) / 2 + size.cy);
  const TColor colour = MixColorsEh(MixColorsEh(GetInternalFixedFontColor(), GetInternalFixedColor(), 128),
                                    Sys(clSkyBlue), 128);
  GetGlobalGridStyle()->DrawSortMarkerNew(canvas, smstDefaultEh, order == soAscEh ? smUpEh : smDownEh, false,
                                          marker, clDefault, clDefault, colour);
  textRect.Right = marker.Left;
}

// Drawing, mouse handling and the hint test share this rectangle, so what is seen is what reacts.
// The button takes at most half the cell: with a default width of 16, a cell from 0 to 100 has it
// from 83 to 99, and a cell 20 wide gets one 10 wide.
TRect TCustomPivotGridEh::FilterButtonRect(Integer col, Integer row) {
  const TRect cell = CellRect(col, row);
  const Integer w = std::min(cell.Width() / 2, DefaultEditButtonWidthEh());
  const Integer h = std::min(cell.Height(), std::max(GetDefaultRowHeight() - 2, 10));
  const Integer top = cell.Top + (cell.Height() - h) / 2;
  return TRect(cell.Right - w - 1, top, cell.Right - 1, top + h);
}

void TCustomPivotGridEh::DrawFieldNameCell(Integer col, Integer row, TPivotCellEh* cell, TGridDrawState state,
                                           TRect rect) {
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetColor(Sys(FCellParams->ActualFieldNameColor()));
  UseCanvasFont(FCellParams->GetFieldNameFont(), Sys(FCellParams->GetFieldNameFont()->GetColor()));
  canvas->FillRect(rect);
  // Shrinks from both ends as the sign, the filter button and the sort marker are drawn, in that
  // order; the title gets what is left.
  TRect text = rect;
  const bool rowTitle = cell->CelType == sctFieldNameForRowEh;
  const bool notLast = rowTitle ? cell->VertAggrLevelRow > 0 : cell->HorzAggrLevelCol > 0;
  if (notLast && cell->PivotField) {
    DrawSign(TRect(rect.Left, rect.Top + (rect.Height() - kPivotSignWidthEh) / 2, rect.Right, rect.Bottom),
             cell->Expanded, Sys(clWindow));
    canvas->GetBrush()->SetColor(Sys(FCellParams->ActualFieldNameColor()));
    text.Left += kPivotSignWidthEh;
  }
  if (cell->DrawFilterButton && FOptions.Contains(pgoDataFiltersEh)) {
    const TRect button = FilterButtonRect(col, row);
    TPivotKeyValueStatesEh* states = cell->PivotField ? cell->PivotField->GetKeyValueStates() : nullptr;
    const bool hidden = states && states->HaveHiddenKeys();
    PaintFilterButton(button, state, hidden);
    canvas->GetBrush()->SetColor(Sys(FCellParams->ActualFieldNameColor()));
    text.Right = button.Left;
  }
  if (rowTitle && cell->PivotField && FArray.DataSortColNum() < 0 && FOptions.Contains(pgoDataSortingEh))
    DrawSortMarker(text, cell->PivotField->GetSortOrder());
  if (cell->ShowValue) {
    canvas->GetBrush()->SetStyle(bsClear);
    WriteCellText(canvas, text, false, 2, 2, VarToStr(cell->Value), taLeftJustify, tlTop, false, false, 0, 0);
    canvas->GetBrush()->SetStyle(bsSolid);
  }
}

void TCustomPivotGridEh::PaintFilterButton(const TRect& button, TGridDrawState state, bool hasHiddenKeys) {
  const bool hot = state.Contains(gdHotTrack) && GetGridState() == gsNormalEh;
  // The button is drawn into a bitmap of its own so that it can be laid on with one opacity: 51 of
  // 255 is a fifth.
  TBitmap glyph(button.Width(), button.Height());
  DrawButtonControlEh(glyph.GetCanvas(), TRect(0, 0, button.Width(), button.Height()),
                      Sys(FCellParams->ActualFieldNameColor()), hasHiddenKeys ? bcsCheckboxEh : bcsDropDownEh,
                      0, true, hot || hasHiddenKeys, true, hasHiddenKeys ? cbChecked : cbUnchecked);
  // Without a filter the button is faint until the mouse is over it.
  GetCanvas()->Draw(button.Left, button.Top, &glyph, hasHiddenKeys || hot ? 255 : 51);
}

// Widens a row label over the empty labels to its right, so that its text may run on past its own
// column. With 3 row fields, two empty labels 60 wide and lines of 1, the right edge moves by 122.
// The first label with text, or a cell that is not an axis value, ends the span.
TRect TCustomPivotGridEh::CalcAxisCellSpanRect(Integer col, Integer row, TRect rect, bool markDrawn) {
  const Integer r = ActualRowFldsCount();
  for (Integer i = col + 1; i < r; ++i) {
    TPivotCellEh* next = VisCell(i, row);
    if (!next || next->CelType != sctAxisValueEh) break;
    if (!(VarIsEmpty(next->Value) || VarIsNull(next->Value) || VarToStr(next->Value).empty())) break;
    rect.Right += CellRect(i, row).Width() + VertLineWidth();
    if (markDrawn) AddDrawnCell(i, row);
  }
  return rect;
}

void TCustomPivotGridEh::DrawAxisValueCell(Integer col, Integer row, TPivotCellEh* cell, TGridDrawState,
                                           TRect rect) {
  // A listed cell has been drawn already or is covered by the span of a label to its left, whose
  // text must not be painted over.
  if (IsCellDrawn(col, row)) return;
  AddDrawnCell(col, row);
  const Integer r = ActualRowFldsCount();
  if (col < r && !GridIsEmpty()) rect = CalcAxisCellSpanRect(col, row, rect);
  FillAxisCellDrawParams(col, row, cell, FDrawParams.get());
  TCanvas* canvas = GetCanvas();
  TColor fill = FDrawParams->FillColor;
  if (row == GetRow() || col == GetCol()) fill = MixColorsEh(fill, Sys(clBtnShadow), 85);
  canvas->GetBrush()->SetColor(Sys(fill));
  UseCanvasFont(FDrawParams->GetFont(), Sys(FDrawParams->GetFont()->GetColor()));
  canvas->FillRect(rect);
  bool showValue = cell->ShowValue, showSign = cell->ShowGroupingSign;
  const TPivotCellEh* signCell = cell;
  // This singles out a line that goes on with a group begun above it and now stands right below
  // the fixed rows. If it is the group's last line, it borrows the text and sign of the group's
  // label.
  if (cell->MasterRow >= 0 && !cell->DrawDownLine && col < r &&
      rect.Top == GetVertAxis()->GetGridClientStart() + CalcRowRangeHeight(0, GetFixedRowCount())) {
    const TPivotCellEh* label = LastLineLabelAtTop(col, row, cell);
    // Other lines at the top are covered by the pinned caption.
    if (!label) return;
    signCell = label;
    showValue = true;
    showSign = label->ShowGroupingSign;
    FDrawParams->DisplayValue =
        label->PivotField ? label->PivotField->ValueAsDispayText(label->Value) : VarToStr(label->Value);
  }
  TRect text = rect;
  if (showSign) {
    const TPivotAxisTreeNodeEh* node =
        signCell->RowsTreeNode ? signCell->RowsTreeNode : signCell->ColsTreeNode;
    DrawSign(TRect(rect.Left, rect.Top + (rect.Height() - kPivotSignWidthEh) / 2, rect.Right, rect.Bottom),
             node ? node->GetExpanded() : true, Sys(FCellParams->ActualAxisColor()));
    canvas->GetBrush()->SetColor(Sys(fill));
    text.Left += kPivotSignWidthEh;
  }
  if (row == StartDataRow() - 1 && FArray.DataSortColNum() >= 0) {
    Integer srcCol = 0, srcRow = 0;
    // The sort column is kept as a source column, so the visible position is translated before the
    // comparison.
    FArray.VisPivotPosToSrcArrayPos(col, row, srcCol, srcRow);
    if (srcCol == FArray.DataSortColNum()) DrawSortMarker(text, FArray.DataSortOrder());
  }
  if (showValue || !FDrawParams->DisplayValue.empty()) {
    canvas->GetBrush()->SetStyle(bsClear);
    WriteCellText(canvas, text, false, 2, 2, FDrawParams->DisplayValue, taLeftJustify, tlTop, false, false, 0,
                  0);
    canvas->GetBrush()->SetStyle(bsSolid);
  }
}

void TCustomPivotGridEh::DrawDataCell(Integer col, Integer row, TPivotCellEh* cell, TGridDrawState state,
                                      TRect rect) {
  TCanvas* canvas = GetCanvas();
  FDrawParams->DrawState = state;
  FillDataCellDrawParams(col, row, cell, FDrawParams.get());
  // The handler runs after the params are filled and before they are used, so it can change
  // colours, font, text and sign, or draw the cell and set processed.
  if (OnDrawDataCell) {
    bool processed = false;
    OnDrawDataCell(this, col, row, FDrawParams.get(), processed);
    if (processed) return;
  }
  TColor brush = Sys(FDrawParams->FillColor);
  UseCanvasFont(FDrawParams->GetFont(), Sys(FDrawParams->GetFont()->GetColor()));
  // The current cell of a focused grid gets the full highlight. Other selected cells get a mix
  // with their own colour, grey-based without focus, so their fill still plays a part.
  if (state.Contains(gdSelected)) {
    if (state.Contains(gdCurrent) && Focused()) {
      brush = Sys(clHighlight);
      UseCanvasFont(FDrawParams->GetFont(), Sys(clHighlightText));
    } else {
      brush = MixColorsEh(brush, Focused() ? Sys(clHighlight) : GrayColorEh(Sys(clHighlight)), 256.0 / 3);
    }
  }
  canvas->GetBrush()->SetColor(brush);
  canvas->FillRect(rect);
  TRect text = rect;
  if (FDrawParams->SignType != pcstNonEh) {
    // In a cell 20 high starting at 0, 0 the square runs from 0 to 21, the sign itself from 2 to
    // 18 both ways, and the text area begins at 21.
    const TRect square(rect.Left, rect.Top, rect.Left + rect.Height() + 1, rect.Bottom);
    const TRect inner(square.Left + 2, square.Top + 2, square.Right - 3, square.Bottom - 2);
    canvas->GetBrush()->SetColor(Sys(FDrawParams->SignFillColor));
    canvas->GetPen()->SetColor(Sys(FDrawParams->SignFrameColor));
    if (FDrawParams->SignType == pcstRectangleEh)
      canvas->FillRect(inner);
    else
      canvas->Ellipse(inner.Left, inner.Top, inner.Right, inner.Bottom);
    canvas->GetBrush()->SetColor(brush);
    text.Left = square.Right;
  }
  canvas->GetBrush()->SetStyle(bsClear);
  WriteCellText(canvas, text, false, 2, 2, FDrawParams->DisplayValue, taRightJustify, tlTop, false, false, 0,
                0);
  canvas->GetBrush()->SetStyle(bsSolid);
}

// Finds the group label to show when the group's last line is the top one: the cell has a master
// line and no bottom line, and the next line is a total at this column's level. DrawAxisValueCell
// draws by the answer and CellMouseDown acts by it, so the two stay in step.
TPivotCellEh* TCustomPivotGridEh::LastLineLabelAtTop(Integer col, Integer row, const TPivotCellEh* cell) {
  if (!cell || cell->MasterRow < 0 || cell->DrawDownLine || col >= ActualRowFldsCount() || row != GetTopRow())
    return nullptr;
  const TPivotCellEh* below = VisCell(col, row + 1);
  if (!below || below->VertAggrLevelRow != below->VertAggrLevelCol) return nullptr;
  return FArray.Cell(col, cell->MasterRow);
}

// Decides whether row field i needs its group caption repeated at the top, and where. The top line
// and the next must both have master lines, and the top one must be below this column's total
// level and not show the label itself. Painting and GroupCaptionMouseDown share the result; rect
// and label count only when the answer is true.
bool TCustomPivotGridEh::PinnedCaption(Integer i, TRect& rect, TPivotCellEh*& label) {
  const Integer row = GetTopRow();
  TPivotCellEh* first = VisCell(i, row);
  TPivotCellEh* below = VisCell(i, row + 1);
  if (!first || !below || first->MasterRow < 0 || below->MasterRow < 0) return false;
  if (first->CelType != sctAxisValueEh || first->VertAggrLevelRow >= first->VertAggrLevelCol) return false;
  if (first->ShowValue) return false;
  label = FArray.Cell(i, first->MasterRow);
  if (!label) return false;
  Integer left = GetHorzAxis()->GetGridClientStart();
  // Adds up the label columns to the left with their lines: widths 80 and 60 with lines of 1 put
  // column 2 at 142 from the grid's start.
  for (Integer k = 0; k < i; ++k) left += GetColWidths(k) + VertLineWidth();
  const Integer top =
      GetVertAxis()->GetGridClientStart() + static_cast<Integer>(CalcRowRangeHeight(0, GetFixedRowCount()));
  rect = TRect(left, top, left + GetColWidths(i), top + GetRowHeights(row));
  return true;
}

void TCustomPivotGridEh::DrawPinnedGroupCaptions() {
  if (GridIsEmpty()) return;
  const Integer r = ActualRowFldsCount();
  TCanvas* canvas = GetCanvas();
  for (Integer i = 0; i + 1 < r; ++i) {
    TRect rect;
    TPivotCellEh* label = nullptr;
    if (!PinnedCaption(i, rect, label)) continue;
    canvas->GetBrush()->SetColor(Sys(FCellParams->ActualAxisColor()));
    UseCanvasFont(FCellParams->GetAxisFont(), Sys(FCellParams->GetAxisFont()->GetColor()));
    canvas->FillRect(rect);
    const TPivotAxisTreeNodeEh* node = label->RowsTreeNode;
    DrawSign(TRect(rect.Left, rect.Top + (rect.Height() - kPivotSignWidthEh) / 2, rect.Right, rect.Bottom),
             node ? node->GetExpanded() : true, Sys(FCellParams->ActualAxisColor()));
    canvas->GetBrush()->SetColor(Sys(FCellParams->ActualAxisColor()));
    const String text = label->PivotField ? label->PivotField->ValueAsDispayText(label->Value) : String();
    TRect textRect = rect;
    textRect.Left += kPivotSignWidthEh;
    canvas->GetBrush()->SetStyle(bsClear);
    WriteCellText(canvas, textRect, false, 2, 2, text, taLeftJustify, tlTop, false, false, 0, 0);
    canvas->GetBrush()->SetStyle(bsSolid);
  }
}

void TCustomPivotGridEh::DrawEmptyGridText() {
  TCanvas* canvas = GetCanvas();
  // The font goes straight to the canvas, past UseCanvasFont. That works because Paint calls this
  // last and clears the remembered font when it starts again.
  canvas->GetFont()->Assign(GetFont());
  canvas->GetFont()->SetColor(Sys(clWindowText));
  const String text = GetGridLibLanguageConsts()->GetPivotDataIsNotLoadedEh();
  const TSize size = canvas->TextExtent(text);
  // Leaves 6 pixels on each side and 2 more in height: text of 200 by 16 gets a box of 212 by 30.
  const Integer w = size.cx + 12, h = size.cy + 2 + 12;
  const TRect box((GetClientWidth() - w) / 2, (GetClientHeight() - h) / 2, (GetClientWidth() - w) / 2 + w,
                  (GetClientHeight() - h) / 2 + h);
  canvas->GetBrush()->SetColor(Sys(GetColor()));
  canvas->FillRect(box);
  DrawCellTextEh(canvas, box, false, 6, 6, text, taCenter, tlTop, false, false, 0, 0, false, true);
}
