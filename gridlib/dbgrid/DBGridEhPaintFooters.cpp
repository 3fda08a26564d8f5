// Footer rows: the footer text of a column by its kind (an aggregate of the sum list, the current
// record's field value, a fixed text) and the painting of footer cells.
#include <algorithm>

#include "gridlib/base/GridLibCore.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// An aggregate in the footer's format, else by the field: currency style for currency fields, the
// general style (up to four decimals, no trailing zeros) for the rest.
String FormatAggregate(const TSumAmountEh& amount, const String& footerFormat, TField* field) {
  const Currency value = amount.AsCurrency();
  if (!footerFormat.empty() && !amount.IsFloat()) return FormatCurr(footerFormat, value);
  // A copy, so that the field's display format can stand in when the footer has none; a format set
  // on the footer wins over the field's.
  String format = footerFormat;
  bool currency = false;
  if (auto* numeric = dynamic_cast<TNumericField*>(field); numeric && format.empty())
    format = numeric->GetDisplayFormat();
  // A sum past the currency range is shown as the float it went on as, in whole units.
  if (amount.IsFloat()) return FormatFloat(format.empty() ? String(u"0") : format, amount.ToDouble());
  // A null field fails both casts, so it leaves the flag false and ends in the general style. The
  // flag counts only while no format was found.
  if (auto* f = dynamic_cast<TFloatField*>(field)) currency = f->GetCurrency();
  if (auto* b = dynamic_cast<TBCDField*>(field)) currency = b->GetCurrency();
  if (!format.empty()) return FormatCurr(format, value);
  if (currency) return CurrToStrF(value, ffCurrency, FormatSettings.CurrencyDecimals);
  return CurrToStr(value);
}

}  // namespace

// The route outside cell painting: a field value footer is looked up with FieldByName, so a name
// the dataset lacks raises here.
String TCustomDBGridEh::GetFooterValue(Integer row, TColumnEh* column) {
  return FooterValueText(row, column, false);
}

// While painting, a field value footer naming a field the dataset lacks shows nothing instead of
// raising on every repaint.
String TCustomDBGridEh::FooterValueText(Integer row, TColumnEh* column, bool painting) {
  // The row counts the grid's own footer rows only, from 0; callers holding an index into the
  // whole footer area subtract the grand total rows first.
  TColumnFooterEh* footer = column->UsedFooter(row);
  TDataSet* ds = GetDataSource() ? GetDataSource()->GetDataSet() : nullptr;
  // Sums and averages fall back to the column's field when the footer names none. A field value
  // footer does not: it checks the footer's own name and stays empty without one.
  const String& fieldName = footer->GetFieldName().empty() ? column->GetFieldName() : footer->GetFieldName();
  switch (footer->GetValueType()) {
    case fvtSum:
    case fvtAvg: {
      TField* field = ds ? ds->FindField(fieldName) : nullptr;
      if (!field) return u"0";
      // The sum is looked up under the name the field itself carries, not the text typed into the
      // footer or column. With no field or no such sum the footer reads 0.
      TDBSum* sum = sumList_->GetSumCollection()->GetSumByOpAndFName(
          footer->GetValueType() == fvtSum ? goSum : goAvg, field->GetFieldName());
      if (!sum) return u"0";
      return FormatAggregate(sum->SumValue, footer->GetDisplayFormat(), field);
    }
    case fvtCount: {
      // The count belongs to no field, so it is asked for without a name; unlike a sum, a missing
      // count leaves the footer blank instead of showing 0.
      TDBSum* sum = sumList_->GetSumCollection()->GetSumByOpAndFName(goCount, String());
      if (!sum) return String();
      if (!footer->GetDisplayFormat().empty())
        return FormatCurr(footer->GetDisplayFormat(), sum->SumValue.AsCurrency());
      return FloatToStr(sum->SumValue.ToDouble());
    }
    case fvtFieldValue: {
      if (!ds || !ds->GetActive() || footer->GetFieldName().empty()) return String();
      TField* field =
          painting ? ds->FindField(footer->GetFieldName()) : ds->FieldByName(footer->GetFieldName());
      // Null is tested before formatting, since a null numeric or date field would otherwise be
      // read as zero and shown as a real value.
      if (!field || field->IsNull()) return String();
      if (footer->GetDisplayFormat().empty()) return field->GetDisplayText();
      // A footer format applies to numeric and date fields only; other kinds of field ignore it
      // and show their display text.
      if (dynamic_cast<TNumericField*>(field))
        return FormatFloat(footer->GetDisplayFormat(), field->GetAsFloat());
      if (dynamic_cast<TDateTimeField*>(field) || dynamic_cast<TSQLTimeStampField*>(field))
        return FormatDateTime(footer->GetDisplayFormat(), field->GetAsDateTime());
      return field->GetDisplayText();
    }
    case fvtStaticText:
      return footer->GetValue();
    default:
      return String();
  }
}

// Zero while grouping is not in effect, so the code that splits footer indexes into totals and own
// rows also works ungrouped and never reaches for a grouping footer.
Integer TCustomDBGridEh::GroupTotalRowCount() {
  return IsGroupingWorksWithLevel() ? dataGrouping_->GetFooters()->GetVisibleItemsCount() : 0;
}

// The length of the whole footer area. With 2 visible grand totals and 3 grid footer rows it is 5:
// indexes 0 and 1 are totals, and index 2 is the grid's own row 0.
Integer TCustomDBGridEh::GetFullFooterRowCount() { return footerRowCount_ + GroupTotalRowCount(); }

// Finds the root's tree item for a visible grand total by comparing footer objects, because a
// position among the visible footers need not be the position among the root's items. Null comes
// back for an index out of range and when the tree holds no matching item, so callers must test
// it.
TGroupDataTreeNodeEh* TCustomDBGridEh::GroupTotalNode(Integer index) {
  if (index < 0 || index >= GroupTotalRowCount()) return nullptr;
  TGridDataGroupFooterEh* footer = dataGrouping_->GetFooters()->GetVisibleItem(index);
  TGroupDataTreeNodeEh* root = dataGrouping_->GetGroupDataTree()->GetRootNode();
  for (Integer i = 0; i < root->GetFooterItemCount(); ++i)
    if (root->GetFooterItem(i)->GetDataGroupFooter() == footer) return root->GetFooterItem(i);
  return nullptr;
}

Integer TCustomDBGridEh::FooterAreaRowHeight(Integer index) {
  const Integer totals = GroupTotalRowCount();
  if (index < totals) {
    // A total not measured yet has no positive height and takes the default;
    // UpdateGroupFooterRowHeights stores at least 1, so a measured one keeps its own.
    const Integer height = dataGrouping_->GetFooters()->GetVisibleItem(index)->GetAutoCalcHeight();
    return height > 0 ? height : stdDefaultRowHeight_;
  }
  // With 2 totals, index 3 is own row 1. The height list may be shorter than the row count until
  // UpdateFooterRowHeights runs, hence the bound check.
  const auto own = static_cast<size_t>(index - totals);
  return own < footerRowHeights_.size() ? footerRowHeights_[own] : stdDefaultRowHeight_;
}

// Brings the grid's row count and heights in line with the stored footer heights, so the two
// height updates belong before it. The count is set first, because the loop addresses rows that
// exist only after that; values already right are not set again.
void TCustomDBGridEh::ApplyFooterRows() {
  const Integer count = GetFullFooterRowCount();
  if (GetContraRowCount() != count) SetContraRowCount(count);
  const Integer first = GetRowCount();
  for (Integer f = 0; f < count; ++f)
    if (const Integer height = FooterAreaRowHeight(f); GetRowHeights(first + f) != height)
      SetRowHeights(first + f, height);
}

// A custom style fills footers in its fixed colours, or a window-coloured solid footer in its
// background colour.
void TCustomDBGridEh::CustomStyleFooterColors(TColor ownColor, TColor& background, TFont* font) {
  // The footer's own colour must arrive unresolved: it is compared with the clWindow constant,
  // which a colour already turned into RGB would not match. A solid footer in another colour keeps
  // its background and font.
  if (!CustomStyleActive()) return;
  if (footerParams_->GetActualFillStyle() != cfstSolidEh) {
    background = GetInternalFixedColor();
    font->SetColor(internalFixedFontColor_);
  } else if (ownColor == clWindow) {
    background = GetInternalColor();
    font->SetColor(internalFontColor_);
  }
}

// Grand totals: the grouping's footer item of the column, over the whole data.
void TCustomDBGridEh::PaintGroupTotalCell(TGridDrawState state, const TRect& rect, Integer index,
                                          TColumnEh* column, TCellAreaTypeEh area, Integer dataCol,
                                          bool is3D) {
  // The index must lie below GroupTotalRowCount, since the visible footer is used without a test.
  // The tree node and the column's item may both be missing; the cell is then still painted, with
  // an empty value or with the footer defaults.
  TCanvas* canvas = GetCanvas();
  TGroupDataTreeNodeEh* node = GroupTotalNode(index);
  TGridDataGroupFooterColumnItemsEh* items =
      dataGrouping_->GetFooters()->GetVisibleItem(index)->GetColumnItems();
  // The position among all columns, not the visible ones, as the footer items are kept by column
  // index.
  const Integer at = column->GetIndex();
  TGridDataGroupFooterColumnItemEh* item = at < items->GetCount() ? items->GetItem(at) : nullptr;
  const TGridCellFillStyleEh fillStyle = footerParams_->GetActualFillStyle();
  // The text margin is 1 pixel inside a 3D frame and 2 otherwise, or under a styled gradient; a
  // flat grid takes one off vertically. A flat 3D cell gets 1 and 0, a plain cell in a grid that
  // is not flat gets 2 and 2.
  const Integer dx = !is3D || (IsCellDrawnByStyle(area) && fillStyle == cfstGradientEh) ? 2 : 1;
  const Integer dy = GetFlat() ? dx - 1 : dx;
  canvas->GetFont()->Assign(item ? item->GetFont() : footerParams_->GetFont());
  const TColor ownColor = item ? item->GetColor() : GetFooterColor();
  Variant value;
  if (node && TCustomDBAxisGridEh::GetDataLink()->GetActive()) value = node->GetFooterValues(at);
  // Created on first use and kept for later cells, so the fields below must be filled anew for
  // each cell or the handler would see the previous cell's.
  if (!groupFooterParams_) groupFooterParams_ = std::make_unique<TGroupFooterParamsEh>();
  TGroupFooterParamsEh* params = groupFooterParams_.get();
  params->Color = StyleServices()->GetSystemColor(ownColor);
  params->Text = item && item->GetValueType() != gfvNonEh ? item->ConvertToDisplayText(value) : String();
  // This is the canvas's own font, so a handler's change to it shows directly in the text written
  // below.
  params->Font = canvas->GetFont();
  params->State = state;
  params->Value = value;
  // The handler gets the root: the grand total is the whole data's.
  if (OnDataGroupGetFooterParams)
    OnDataGroupGetFooterParams(this, dataGrouping_->GetGroupDataTree()->GetRootNode(), item, params);
  // Read back after the handler, so that a colour it sets reaches the fill.
  TColor background = params->Color;
  const bool selected = IsGridCellSelected(area, dataCol);
  if (selected) GetFixedCellSelectedColors(area, background, canvas->GetFont());
  CustomStyleFooterColors(ownColor, background, canvas->GetFont());
  canvas->GetBrush()->SetColor(background);
  TFixedCellPaintEh cell;
  cell.FillStyle = fillStyle;
  cell.FillColor = background;
  cell.The3DRect = is3D;
  cell.Selected = selected;
  PaintFixedCellBackground(canvas, rect, cell);
  // A clear brush keeps the text from painting a box over the gradient or themed background; the
  // solid brush is put back for the drawing that follows.
  canvas->GetBrush()->SetStyle(bsClear);
  WriteCellText(canvas, rect, false, dx, dy, params->Text, item ? item->GetAlignment() : taRightJustify,
                column->GetLayout(), false, column->GetEndEllipsis(), 0, 0);
  canvas->GetBrush()->SetStyle(bsSolid);
}

// The footer area shows the grand totals first, then the column's footer of each grid footer row in
// that footer's colour, font and alignment; the footer events get the row within the whole area.
void TCustomDBGridEh::PaintFooterCell(Integer col, Integer row, TCellAreaTypeEh area, TGridDrawState state,
                                      const TRect& rect, Integer footerRow, Integer dataCol) {
  TCanvas* canvas = GetCanvas();
  TColumnEh* column = GetVisibleColumns()->GetColumn(dataCol);
  const bool is3D = IsCell3D(col, row, state);
  // The handlers below receive this state too, so a 3D footer cell reports itself as fixed.
  if (is3D) state.Include(gdFixed);
  const Integer totals = GroupTotalRowCount();
  if (footerRow < totals) {
    PaintGroupTotalCell(state, rect, footerRow, column, area, dataCol, is3D);
    return;
  }
  TColumnFooterEh* footer = column->UsedFooter(footerRow - totals);
  const bool styled = IsCellDrawnByStyle(area);
  const TGridCellFillStyleEh fillStyle = footerParams_->GetActualFillStyle();
  const Integer dx = !is3D || (styled && fillStyle == cfstGradientEh) ? 2 : 1;
  const Integer dy = GetFlat() ? dx - 1 : dx;
  canvas->GetFont()->Assign(footer->GetFont());
  canvas->GetFont()->SetColor(StyleServices()->GetSystemColor(footer->GetFont()->GetColor()));
  TColor background = StyleServices()->GetSystemColor(footer->GetColor());
  // The order sets who wins: style colours come first, the handler may replace them, and the
  // selection colours go over both.
  CustomStyleFooterColors(footer->GetColor(), background, canvas->GetFont());
  TAlignment alignment = footer->GetAlignment();
  String text = FooterValueText(footerRow - totals, column, true);
  if (OnGetFooterParams)
    OnGetFooterParams(this, dataCol, footerRow, column, canvas->GetFont(), background, alignment, state,
                      text);
  const bool selected = IsGridCellSelected(area, dataCol);
  if (selected) GetFixedCellSelectedColors(area, background, canvas->GetFont());
  // Set even when default drawing is off, so that OnDrawFooterCell finds the cell's background in
  // the brush; DefaultDrawFooterCell reads it from there.
  canvas->GetBrush()->SetColor(background);
  if (GetDefaultDrawing()) {
    TFixedCellPaintEh cell;
    cell.FillStyle = fillStyle;
    cell.FillColor = background;
    cell.The3DRect = is3D;
    cell.Selected = selected;
    const TRect inner = PaintFixedCellBackground(canvas, rect, cell);
    const Integer lineHeight = canvas->TextHeight(u"Wg");
    // Wrapping needs room for more than one line: with a text height of 13 and an interlinear of
    // 4, an inner height of 17 stays on one line and 18 wraps.
    const bool wrap = footer->GetWordWrap() && lineHeight + GetInterlinear() < inner.Height();
    canvas->GetBrush()->SetStyle(bsClear);
    WriteCellText(canvas, inner, false, dx, dy, text, alignment, column->GetLayout(), wrap,
                  footer->GetEndEllipsis(), 0, 0);
    // Without default drawing the cell is not filled and no text is written; only an unstyled 3D
    // cell still gets its edge.
    canvas->GetBrush()->SetStyle(bsSolid);
  } else if (is3D && !styled) {
    TRect f = rect;
    DrawEdge(canvas->GetHandle(), &f, BDR_RAISEDINNER, GetFlat() ? BF_RECT | BF_FLAT : BF_RECT);
  }
  // Runs last and gets the whole cell, frame included, so whatever it draws lies over the default
  // painting.
  if (OnDrawFooterCell) OnDrawFooterCell(this, dataCol, footerRow, column, rect, state);
}

// Writes the footer text within a rectangle the caller gives, taking the background from the
// canvas brush as it stands. The row goes straight to GetFooterValue, so it counts the grid's own
// footer rows.
void TCustomDBGridEh::DefaultDrawFooterCell(const TRect& rect, Integer dataCol, Integer row,
                                            TColumnEh* column, TGridDrawState state) {
  TRect r = rect;
  Integer margin = 2;
  if (optionsEh_.Contains(dghFooter3D)) {
    // The frame's pixel and a margin of 1 add up to the 2 pixels of a footer without a frame, so
    // the text starts at the same place sideways.
    InflateRect(&r, -1, -1);
    margin = 1;
  }
  const Integer dy = GetFlat() ? margin - 1 : margin;
  TCanvas* canvas = GetCanvas();
  String text = GetFooterValue(row, column);
  TColor background = canvas->GetBrush()->GetColor();
  TAlignment alignment = column->GetFooter()->GetAlignment();
  if (OnGetFooterParams)
    OnGetFooterParams(this, dataCol, row, column, GetFont(), background, alignment, state, text);
  canvas->GetBrush()->SetColor(background);
  const bool wrap = column->GetFooter()->GetWordWrap() && column->CurLineWordWrap(r.Height());
  WriteCellText(canvas, r, true, margin, dy, text, alignment, column->GetLayout(), wrap,
                column->GetFooter()->GetEndEllipsis(), 0, 0);
}

// Works out one height for all of the grid's own footer rows and only stores it; ApplyFooterRows
// hands it to the grid.
void TCustomDBGridEh::UpdateFooterRowHeights() {
  TCanvas* canvas = GetScreenCanvasEh();
  canvas->GetFont()->Assign(footerParams_->GetFont());
  const Integer lineHeight = canvas->TextHeight(u"Wg");
  Integer height = stdDefaultRowHeight_;
  // An explicit setting wins: a row height of 4 with 2 lines of 13 pixels gives 30. Otherwise the
  // default height stays unless the footer font's size differs from the grid's.
  if (footerParams_->GetRowLines() != 0 || footerParams_->GetRowHeight() != 0)
    height = footerParams_->GetRowHeight() + footerParams_->GetRowLines() * lineHeight;
  else if (footerParams_->GetFont()->GetSize() != GetFont()->GetSize())
    height = lineHeight + GetInterlinear();
  // Replaces the whole list, one entry per own footer row, and keeps each at 1 or more even if the
  // settings add up to zero or less.
  footerRowHeights_.assign(static_cast<size_t>(footerRowCount_), std::max(1, height));
}

// Measures the grouping's footers, both the grand totals and those of each level, and stores the
// height on the footer itself, where FooterAreaRowHeight reads it for the totals.
void TCustomDBGridEh::UpdateGroupFooterRowHeights() {
  if (!HandleAllocated() || !dataGrouping_) return;
  TCanvas* canvas = GetScreenCanvasEh();
  const Integer rowLines = footerParams_->GetRowLines(), rowHeight = footerParams_->GetRowHeight();
  const Integer lineWidth = options_.Contains(dgRowLines) ? GetGridLineWidth() : 0;
  const auto measure = [&](TGridDataGroupFootersEh* footers) {
    for (Integer i = 0; i < footers->GetVisibleItemsCount(); ++i) {
      TGridDataGroupFooterEh* footer = footers->GetVisibleItem(i);
      TGridDataGroupFooterColumnItemsEh* items = footer->GetColumnItems();
      // Starting at 1 keeps a footer without column items from storing 0, which would read as not
      // measured.
      Integer height = 1;
      for (Integer c = 0; c < items->GetCount(); ++c) {
        // Each item is measured in its own font, and the tallest sets the row's height.
        canvas->GetFont()->Assign(items->GetItem(c)->GetFont());
        const Integer text = canvas->TextHeight(u"Wg");
        // With text 13 high, 2 row lines and a row height of 4 an item takes 30; with neither set
        // it takes 16, or 14 in a flat grid. The grid line's width is added on top.
        const Integer item =
            rowLines != 0 || rowHeight != 0 ? text * rowLines + rowHeight : text + (GetFlat() ? 1 : 3);
        height = std::max(height, item + lineWidth);
      }
      footer->SetAutoCalcHeight(height);
    }
  };
  measure(dataGrouping_->GetFooters());
  TGridDataGroupLevelsEh* levels = dataGrouping_->GetGroupLevels();
  for (Integer i = 0; i < levels->GetCount(); ++i) measure(levels->GetLevel(i)->GetFooters());
}

// The footer rows follow the ordinary ones, from GetRowCount up to the full row count; with no
// footers the loop does nothing.
void TCustomDBGridEh::InvalidateFooter() {
  for (Integer r = GetFullRowCount() - 1; r >= GetRowCount(); --r) InvalidateRow(r);
}

// Covers all rows above the data, so anything between the titles and the first record is repainted
// as well.
void TCustomDBGridEh::InvalidateTitle() {
  for (Integer r = 0; r < TopDataOffset(); ++r) InvalidateRow(r);
}
