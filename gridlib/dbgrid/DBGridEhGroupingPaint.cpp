// Painting the grouped grid: group rows with their expand boxes and level colours, the indent strips
// of record and footer rows, group footer cells, the selection colour of group rows and the heights of
// group and footer rows.
#include <algorithm>

#include "gridlib/base/GridLibCore.h"
#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "platform/graphics/Themes.h"

namespace {

// Turns a system colour into the one of the active style, so the painting below follows a theme.
TColor SysColor(TColor color) { return StyleServices()->GetSystemColor(color); }

}  // namespace

bool TCustomDBGridEh::GroupNodeIsGroupRow(TGroupDataTreeNodeEh* node) {
  return node && node->GetNodeType() == dntDataGroupEh;
}

// Width of the indent before a record's first cell. With two active levels it is two indents if
// records are shifted right of their group row, otherwise one, as they then start level with the
// innermost group's expand box.
Integer TCustomDBGridEh::GetExtraFirstColumnWidth() {
  if (!IsGroupingWorksWithLevel()) return 0;
  const Integer levels = dataGrouping_->GetActiveGroupLevelsCount();
  if (levels == 0) return 0;
  return dataGrouping_->GetShiftFolldataGroupRow() ? GroupIndentWidth * levels
                                                   : GroupIndentWidth * levels - GroupIndentWidth;
}

// Null stands for no grouping and for a row outside the visible nodes, so callers may ask for the
// row after the last one.
TGroupDataTreeNodeEh* TCustomDBGridEh::GroupNodeOfDataRow(Integer dataRow) {
  if (!IsGroupingWorksWithLevel()) return nullptr;
  TGridGroupDataTreeEh* tree = dataGrouping_->GetGroupDataTree();
  if (dataRow < 0 || dataRow >= tree->GetFlatVisibleCount()) return nullptr;
  return tree->GetFlatVisibleItem(dataRow);
}

// The group panel's indent at the top is settled before the layout is worked out again.
void TCustomDBGridEh::GroupingLayoutChanged() {
  if (IsLoading() || IsDestroying()) return;
  UpdateGroupPanelTopIndent();
  LayoutChanged();
}

// Reports back in two ways. With done set the cell is finished; otherwise the caller paints it,
// using the readRow record and the rect narrowed here. Group rows and footers are finished here,
// records only get their indent.
void TCustomDBGridEh::PaintGroupingRow(TGroupDataTreeNodeEh* node, Integer col, Integer row,
                                       TGridDrawState state, TRect& rect, Integer dataRow, Integer dataCol,
                                       Integer& readRow, bool& done) {
  done = false;
  readRow = dataRow;
  // A row without a node is filled with the grid's background and counts as finished.
  if (!node) {
    GetCanvas()->GetBrush()->SetColor(SysColor(GetColor()));
    GetCanvas()->FillRect(rect);
    done = true;
    return;
  }
  switch (node->GetNodeType()) {
    case dntDataGroupEh:
      DrawGroupDataCell(node, col, row, rect, state, dataRow);
      done = true;
      return;
    case dntDataGroupFooterEh:
      if (dataCol == 0) {
        // The indent comes first because it moves rect.Left; the bottom line and the cell itself
        // then cover only the part right of it.
        DrawGroupFooterIndent(node, rect, dataRow);
        DrawIndentedCellBottom(col, row, rect);
      }
      DrawGroupFooterDataCell(node, GetVisibleColumns()->GetColumn(dataCol), rect, state, dataRow, false);
      done = true;
      return;
    case dntDataSetRecordEh: {
      // Under grouping a row on screen and a row in the table are different numbers, so the caller
      // needs the record's own.
      readRow = node->GetDataSetRecordViewNo();
      if (dataCol != 0) return;
      // The record's own cell is painted next, on the background the brush holds now.
      TBrush* brush = GetCanvas()->GetBrush();
      const TColor background = brush->GetColor();
      DrawDataGroupIndent(node, rect, dataRow);
      DrawIndentedCellBottom(col, row, rect);
      // The indent and the line have both changed the brush, so the colour saved above is put
      // back.
      brush->SetColor(background);
      return;
    }
  }
}

// The first column's bottom line is left out under the indentation, which draws its own closing
// lines; the data part of the cell still gets it.
void TCustomDBGridEh::DrawIndentedCellBottom(Integer col, Integer row, TRect& rect) {
  // In row panel mode this method leaves the cell's bottom edge alone.
  if (IsRowPanelActive()) return;
  bool join = false, draw = false;
  TColor color = clNone;
  GetCellBorderParams(col, row, join, color, draw, cbtBottomEh);
  // The indent may have used up the whole width of a narrow column, leaving nothing to underline.
  if (!draw || color == clNone || rect.IsEmpty()) return;
  GetCanvas()->GetBrush()->SetStyle(bsSolid);
  GetCanvas()->GetBrush()->SetColor(SysColor(color));
  GetCanvas()->FillRect(TRect(rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom));
  // Takes the line's pixel row off the cell, so that the content painted afterwards does not cover
  // it.
  --rect.Bottom;
}

// ---- Indent strips ----

namespace {

// The tree level of the row after a data row, 0 past the last one; whether that row is a footer.
Integer NextRowLevel(TCustomDBGridEh* grid, Integer dataRow, bool& footer) {
  // Relies on GroupNodeOfDataRow giving null past the end; the resulting level 0 makes every strip
  // above the last row close.
  TGroupDataTreeNodeEh* next = grid->GroupNodeOfDataRow(dataRow + 1);
  footer = next && next->GetNodeType() == dntDataGroupFooterEh;
  return next ? next->GetLevel() : 0;
}

// Strips of the levels above a row, one per level from the left, each a pixel short of the next. A
// strip whose level's block ends with this row gets a closing line at its bottom: the next row lies at
// that level or above (`nextLevel`, 0 past the last row).
void PaintLevelStrips(TCustomDBGridEh* grid, TCanvas* canvas, const TRect& area, Integer count,
                      TColor lineColor, bool lines, bool closing, Integer nextLevel) {
  TDBGridEhDataGroupsEh* groups = grid->GetDataGrouping();
  for (Integer i = 0; i < count && i < groups->GetActiveGroupLevelsCount(); ++i) {
    const Integer left = area.Left + i * TCustomDBGridEh::GroupIndentWidth;
    // The strip leaves its last pixel column free for the vertical line drawn further down.
    const TRect strip(left, area.Top, std::min(area.Right, left + TCustomDBGridEh::GroupIndentWidth - 1),
                      area.Bottom);
    canvas->GetBrush()->SetColor(SysColor(groups->GetActiveGroupLevel(i)->GetColor()));
    canvas->FillRect(strip);
    canvas->GetPen()->SetColor(lineColor);
    // Strip i belongs to tree level i + 1. If the next row is at level 2, strip 0 runs on since 2
    // > 1, while strip 1 gets its closing line since 2 <= 2.
    if (closing && nextLevel <= i + 1)
      canvas->Polyline({TPoint(strip.Left, area.Bottom - 1), TPoint(strip.Right + 1, area.Bottom - 1)});
    // The line is drawn at the strip's right edge, so a strip cut off by the area has no room for
    // it.
    if (!lines || strip.Right >= area.Right) continue;
    canvas->Polyline({TPoint(strip.Right, area.Top), TPoint(strip.Right, area.Bottom)});
  }
}

}  // namespace

// A default colour in the group row settings means the grid's own bright line colour.
TColor TCustomDBGridEh::GroupBottomLineColor() {
  const TColor color = dataGrouping_->GetGroupRowDefValues()->GetBottomLine()->GetColor();
  return color == clDefault ? GetGridLineParams()->GetBrightColor() : color;
}

// Row lines switch the indent lines on, and so does a bottom line colour chosen explicitly.
// GroupBottomLineShown accepts the grid's horizontal data lines as a third reason.
bool TCustomDBGridEh::GroupIndentLinesShown() {
  return options_.Contains(dgRowLines) ||
         dataGrouping_->GetGroupRowDefValues()->GetBottomLine()->GetColor() != clDefault;
}

bool TCustomDBGridEh::GroupBottomLineShown() {
  return options_.Contains(dgRowLines) || GetGridLineParams()->GetDataHorzLines() ||
         dataGrouping_->GetGroupRowDefValues()->GetBottomLine()->GetColor() != clDefault;
}

// Paints the level strips before a record's first cell and moves rect.Left past them, so the
// caller goes on with what remains of the cell.
void TCustomDBGridEh::DrawDataGroupIndent(TGroupDataTreeNodeEh* /*node*/, TRect& rect, Integer dataRow) {
  const Integer extra = std::min(GetExtraFirstColumnWidth(), rect.Width());
  if (extra <= 0) return;
  TCanvas* canvas = GetCanvas();
  const TRect area(rect.Left, rect.Top, rect.Left + extra, rect.Bottom);
  // The whole indent gets the grid's background first, because the strips leave a pixel column
  // free between them.
  canvas->GetBrush()->SetColor(SysColor(GetColor()));
  canvas->FillRect(area);
  Integer strips = dataGrouping_->GetActiveGroupLevelsCount();
  // Records that are not shifted start under the innermost group's box, so that level has no
  // strip.
  if (!dataGrouping_->GetShiftFolldataGroupRow()) --strips;
  bool nextFooter = false;
  const Integer nextLevel = NextRowLevel(this, dataRow, nextFooter);
  const TDBGridLineParamsEh* lines = GetGridLineParams();
  // Above a footer the strips' lines take the horizontal line colour, elsewhere the vertical one.
  PaintLevelStrips(this, canvas, area, strips,
                   nextFooter ? lines->GetDataHorzColor() : lines->GetDataVertColor(),
                   GroupIndentLinesShown(), options_.Contains(dgRowLines), nextLevel);
  rect.Left += extra;
}

void TCustomDBGridEh::DrawGroupFooterIndent(TGroupDataTreeNodeEh* node, TRect& rect, Integer dataRow) {
  const Integer level = node->GetLevel();
  // A footer lies one level below its group. At level 3 it is indented by two widths when rows are
  // shifted and by one when not; at level 1 the unshifted result is negative, and the clamp makes
  // it 0.
  Integer width = dataGrouping_->GetShiftFolldataGroupRow()
                      ? level * GroupIndentWidth - GroupIndentWidth
                      : (level - 1) * GroupIndentWidth - GroupIndentWidth;
  width = std::clamp(width, 0, rect.Width());
  if (width == 0) return;
  TCanvas* canvas = GetCanvas();
  const TRect area(rect.Left, rect.Top, rect.Left + width, rect.Bottom);
  canvas->GetBrush()->SetColor(SysColor(GetColor()));
  canvas->FillRect(area);
  bool nextFooter = false;
  const Integer nextLevel = NextRowLevel(this, dataRow, nextFooter);
  // Rounds up, so a strip that a narrow column cuts short is still painted in part: a width of two
  // and a half indents gives three strips.
  PaintLevelStrips(this, canvas, area, width / GroupIndentWidth + (width % GroupIndentWidth ? 1 : 0),
                   GetFooterParams()->GetHorzLineColor(), GroupIndentLinesShown(),
                   options_.Contains(dgRowLines), nextLevel);
  rect.Left += width;
}

// ---- Group rows ----

void TCustomDBGridEh::DrawGroupDataCell(TGroupDataTreeNodeEh* node, Integer /*col*/, Integer row,
                                        const TRect& rect, TGridDrawState state, Integer dataRow) {
  // The first cell to be painted draws the entire row and enters the node in the list; calls for
  // the row's other cells find it there and return.
  if (std::find(drawnGroupList_.begin(), drawnGroupList_.end(), node) != drawnGroupList_.end()) return;
  TCanvas* canvas = GetCanvas();
  TGridDataGroupLevelEh* level = node->GetDataGroupLevel();
  // The row spans the data columns, from the first visible one to the last.
  const Integer visibleCount = GetVisibleColumns()->GetCount();
  // Unclipped rectangles keep the row's true ends even where columns are scrolled out of view, so
  // the text and box positions do not depend on which cell triggered the painting.
  const TRect first = CellRectUnclipped(DataColToGridCol(0), row);
  const TRect last = CellRectUnclipped(DataColToGridCol(visibleCount - 1), row);
  TRect r(first.Left, rect.Top, std::max(first.Left, last.Right), rect.Bottom);
  const String text = level ? level->GetGroupRowText(node) : String();

  const bool bottomShown = GroupBottomLineShown();
  const TColor bottomColor = GroupBottomLineColor();
  // Width 0 stands for no line, and the text area then reaches down to the row's bottom edge.
  const Integer bottomWidth =
      bottomShown ? dataGrouping_->GetGroupRowDefValues()->GetBottomLine()->GetWidth() : 0;
  bool nextFooter = false;
  const Integer nextLevel = NextRowLevel(this, dataRow, nextFooter);
  // One cell per level above, in that level's colour; a cell whose level's block ends here is closed.
  Integer x = r.Left;
  // A group at level 3 gets two cells, for levels 1 and 2; its own level is shown by the box and
  // the row itself.
  for (Integer i = 1; i < node->GetLevel() && i - 1 < dataGrouping_->GetActiveGroupLevelsCount(); ++i) {
    const TRect indent(x, r.Top, std::min(r.Right, x + GroupIndentWidth), r.Bottom);
    canvas->GetBrush()->SetColor(SysColor(dataGrouping_->GetActiveGroupLevel(i - 1)->GetColor()));
    canvas->FillRect(indent);
    canvas->GetPen()->SetColor(bottomColor);
    if (GroupIndentLinesShown())
      canvas->Polyline({TPoint(indent.Right - 1, r.Top), TPoint(indent.Right - 1, r.Bottom)});
    // An unshifted footer reaches one indent further left. For i = 1 and a footer at level 2 its
    // indent is (2 - 1) - 1 = 0 widths, so it fills the column of level 1, and that cell has to be
    // closed above it.
    const bool closes =
        nextLevel <= i || (nextFooter && nextLevel == i + 1 && !dataGrouping_->GetShiftFolldataGroupRow());
    if (bottomShown && closes) {
      canvas->GetBrush()->SetColor(bottomColor);
      // The closing line is at least one pixel high, even if the settings give the bottom line a
      // width of 0.
      canvas->FillRect(TRect(indent.Left, r.Bottom - std::max(1, bottomWidth), indent.Right, r.Bottom));
    }
    x += GroupIndentWidth;
  }
  // The level's font; a custom style writes in its own text colour.
  canvas->GetFont()->Assign(level ? level->GetFont() : GetFont());
  // Only the standard window text colour is replaced; a font that was given a colour of its own
  // keeps it.
  if (style_ && style_->IsCustomStyleActive() && canvas->GetFont()->GetColor() == clWindowText)
    canvas->GetFont()->SetColor(SysColor(clWindowText));
  const TColor levelColor = SysColor(level ? level->GetColor() : GetColor());
  canvas->GetBrush()->SetColor(levelColor);

  TColor color = levelColor;
  // Changes color and the canvas font only when the row is highlighted, otherwise the level's
  // colour stands.
  const bool highlighted = HighlightGroupDataCellColor(-1, dataRow, text, state, color, canvas->GetFont());
  // The object is kept between rows, so each field is filled in again; an image set by the handler
  // for one group would otherwise show up on the next.
  if (!groupRowParams_) groupRowParams_ = std::make_unique<TGroupRowParamsEh>();
  TGroupRowParamsEh* params = groupRowParams_.get();
  params->Color = color;
  params->GroupRowText = text;
  params->ImageIndex = 0;
  params->Images = nullptr;
  params->Font = canvas->GetFont();
  params->State = state;
  // The handler may replace the colour, text and image; what is painted after this reads them from
  // params, not from the local values.
  if (OnDataGroupGetRowParams) OnDataGroupGetRowParams(this, node, params);

  // The expand box keeps the level's colour; the rest takes the highlight. The line under the box is
  // hidden under an open group whose records are shifted right: they continue the box's column.
  const TRect box(x, r.Top, std::min(r.Right, x + GroupIndentWidth), r.Bottom);
  canvas->FillRect(box);
  const TTreeViewGlyphStyleEh glyphs = style_ ? style_->GetActualTreeGlyphStyle() : tvgsDefaultEh;
  DrawTreeElementEh(canvas, box, node->GetExpanded() ? tehMinusAlone : tehPlusAlone, false, 1.0, 1.0, false,
                    true, glyphs);
  if (bottomWidth > 0) {
    canvas->GetBrush()->SetColor(
        node->GetExpanded() && dataGrouping_->GetShiftFolldataGroupRow() ? levelColor : bottomColor);
    canvas->FillRect(TRect(box.Left, r.Bottom - bottomWidth, box.Right, r.Bottom));
  }
  x = box.Right;

  canvas->GetBrush()->SetColor(params->Color);
  // The text ends above the bottom line, so filling its background cannot wipe the line out.
  TRect textArea(x, r.Top, r.Right, r.Bottom - bottomWidth);
  if (bottomWidth > 0) {
    canvas->GetBrush()->SetColor(bottomColor);
    canvas->FillRect(TRect(x, r.Bottom - bottomWidth, r.Right, r.Bottom));
    canvas->GetBrush()->SetColor(params->Color);
  }
  // The level's first footer shows its sums in the group row from the first aggregating column on.
  if (level && level->GetFooterInGroupRow() && level->VisibleFootersCount() > 0 &&
      node->GetFooterItemCount() > 0) {
    TGridDataGroupFooterEh* footer = level->GetVisibleFooter(0);
    Integer from = -1;
    // The search starts at the second visible column, as the first one is needed for the box and
    // the group text.
    for (Integer i = 1; i < visibleCount && from < 0; ++i) {
      TColumnEh* column = GetVisibleColumns()->GetColumn(i);
      const Integer item = column->GetIndex();
      // Footer items are numbered by the column's own index, not by its visible position, and
      // there may be fewer items than columns.
      if (item < footer->GetColumnItems()->GetCount() &&
          footer->GetColumnItems()->GetItem(item)->GetValueType() != gfvNonEh)
        from = i;
    }
    if (from > 0) {
      // The text gives way to the sums: it ends where the first of their cells begins, and its
      // width never falls below zero.
      textArea.Right = std::max(textArea.Left, CellRectUnclipped(DataColToGridCol(from), row).Left);
      // From the first aggregating column on, every column gets a footer cell. One without an
      // aggregate is still painted, with empty text, so the row's background has no gap.
      for (Integer i = from; i < visibleCount; ++i) {
        TRect cell = CellRectUnclipped(DataColToGridCol(i), row);
        cell.Top = r.Top;
        cell.Bottom = textArea.Bottom;
        DrawGroupFooterDataCell(node->GetFooterItem(0), GetVisibleColumns()->GetColumn(i), cell, state,
                                dataRow, true);
      }
      canvas->GetFont()->Assign(params->Font);
      canvas->GetBrush()->SetColor(params->Color);
    }
  }
  Integer textLeft = textArea.Left;
  if (params->Images && params->ImageIndex >= 0) {
    // The box is four pixels wider than the image, and the text starts behind it.
    const TRect imageBox(textLeft, r.Top, textLeft + params->Images->GetWidth() + 4, r.Bottom);
    canvas->FillRect(imageBox);
    DrawImageInRectEh(params->Images, nullptr, canvas, imageBox, params->ImageIndex, 0, 0, taCenter, imageBox,
                      1.0, true);
    textLeft = imageBox.Right;
  }
  // A level with its own row height or line count, and no image, has its text set at the bottom
  // with twice the margin: 4 instead of 2, or 2 instead of 1 in a flat grid.
  const bool tall = level && (level->GetRowHeight() > 0 || level->GetRowLines() > 0) && !params->Images;
  const Integer dy = (GetFlat() ? 1 : 2) * (tall ? 2 : 1);
  WriteCellText(canvas, TRect(textLeft, textArea.Top, textArea.Right, textArea.Bottom), true, 2, dy,
                params->GroupRowText, taLeftJustify, tall ? tlBottom : tlTop, false, false, 0, 0);
  (void)highlighted;
  drawnGroupList_.push_back(node);

  // The frame goes on last, over the finished row, and starts at the expand box so that the indent
  // cells stay outside it. It is left out in design mode and while updates are locked.
  if (node == curGroupDataNode_ && Focused() && IsDrawFocusFrame() && GetUpdateLock() == 0 &&
      !GetComponentState().Contains(csDesigning))
    DrawCellFocusRect(canvas, TRect(box.Left, r.Top, r.Right, r.Bottom), nullptr);
}

// Decides the selection colours for a group row or a footer cell inside one. It returns false with
// color and font untouched if there is nothing to highlight. The state is a copy, so marking it
// selected does not reach the caller.
bool TCustomDBGridEh::HighlightGroupDataCellColor(Integer /*dataCol*/, Integer dataRow,
                                                  const String& /*value*/, TGridDrawState state,
                                                  TColor& color, TFont* font) {
  bool focused = Focused() && optionsEh_.Contains(dghHighlightFocus);
  const bool current = PaintedRowIsCurrent(dataRow);
  // The current row counts as selected and focused whatever the options say, so it is always
  // marked, unless updates are locked.
  if (current) {
    focused = true;
    state.Include(gdSelected);
  }
  if (!state.Contains(gdSelected) || !(options_.Contains(dgAlwaysShowSelection) || focused) ||
      GetUpdateLock() > 0)
    return false;
  // Three cases: with the focus in the grid the active selection colour, without it the inactive
  // colour for the current row, and a fixed colour for other selected rows, whose font stays as it
  // was.
  if (HasFocusWithin()) {
    color = SysColor(style_ ? style_->GetSelectionColor() : clHighlight);
    if (font) font->SetColor(SysColor(style_ ? style_->GetSelectionFontColor() : clHighlightText));
  } else if (current) {
    color = SysColor(style_ ? style_->GetSelectionInactiveColor() : clBtnShadow);
    if (font) font->SetColor(SysColor(style_ ? style_->GetSelectionFontColor() : clHighlightText));
  } else {
    color = SysColor(static_cast<TColor>(0xFF00000F));
  }
  return true;
}

// ---- Footer rows ----

void TCustomDBGridEh::DrawGroupFooterDataCell(TGroupDataTreeNodeEh* node, TColumnEh* column,
                                              const TRect& rect, TGridDrawState state, Integer dataRow,
                                              bool inGroupRow) {
  // Serves both footer rows and the sums inside a group row; inGroupRow only selects the way of
  // highlighting. The item can be missing, in which case font and colour come from the grid's
  // footer settings.
  TCanvas* canvas = GetCanvas();
  TGridDataGroupFooterEh* footer = node->GetDataGroupFooter();
  const Integer index = column->GetIndex();
  TGridDataGroupFooterColumnItemEh* item = footer && index < footer->GetColumnItems()->GetCount()
                                               ? footer->GetColumnItems()->GetItem(index)
                                               : nullptr;
  const Variant value = node->GetFooterValues(index);
  // A column without an aggregate shows empty text, whatever value the node holds for it.
  const String text = item && item->GetValueType() != gfvNonEh ? item->ConvertToDisplayText(value) : String();
  canvas->GetFont()->Assign(item ? item->GetFont() : GetFooterParams()->GetFont());
  if (style_ && style_->IsCustomStyleActive() && canvas->GetFont()->GetColor() == clWindowText)
    canvas->GetFont()->SetColor(SysColor(clWindowText));
  TColor color = SysColor(item ? item->GetColor() : GetFooterColor());
  // Inside a group row the highlight follows the whole row, so no column is passed; in a footer
  // row it is decided for each cell.
  if (inGroupRow)
    HighlightGroupDataCellColor(-1, dataRow, text, state, color, canvas->GetFont());
  else
    HighlightDataCellColor(GetVisibleColumns()->IndexOf(column), dataRow, text, state, color,
                           canvas->GetFont());
  if (!groupFooterParams_) groupFooterParams_ = std::make_unique<TGroupFooterParamsEh>();
  TGroupFooterParamsEh* params = groupFooterParams_.get();
  params->Color = color;
  params->Text = text;
  params->Font = canvas->GetFont();
  params->State = state;
  params->Value = value;
  // The handler may get a null item. Its changes to the colour and the text in params are what is
  // painted next.
  if (OnDataGroupGetFooterParams) OnDataGroupGetFooterParams(this, node, item, params);
  canvas->GetBrush()->SetColor(params->Color);
  WriteCellText(canvas, rect, true, 2, GetFlat() ? 1 : 2, params->Text,
                item ? item->GetAlignment() : taRightJustify, column->GetLayout(), false,
                column->GetEndEllipsis(), 0, 0);
}

// ---- Heights ----

Integer TCustomDBGridEh::CalcGroupDataRowHeight(TGroupDataTreeNodeEh* node) {
  // Without a window handle there is nothing to measure against; GroupRowHeight takes a height of
  // 0 as a request for the default.
  if (!HandleAllocated() || !node) return 0;
  TCanvas* canvas = GetScreenCanvasEh();
  const Integer lineWidth =
      options_.Contains(dgRowLines) || GetGridLineParams()->GetDataHorzLines() ? GetGridLineWidth() : 0;
  if (node->GetNodeType() == dntDataGroupEh) {
    TGridDataGroupLevelEh* level = node->GetDataGroupLevel();
    canvas->GetFont()->Assign(level ? level->GetFont() : GetFont());
    const Integer textHeight = canvas->TextHeight(u"Wg");
    Integer height = 0;
    // With no height or line count set, the row fits its text: 13 pixels of text, 3 of margin and
    // a 1 pixel line give 17. Otherwise lines and extra height add up, so 2 lines and an extra 4
    // give 2 * 13 + 4 = 30.
    if (!level || (level->GetRowHeight() == 0 && level->GetRowLines() == 0))
      height = textHeight + (GetFlat() ? 1 : 3) + lineWidth;
    else
      height = level->GetRowLines() * textHeight + level->GetRowHeight();
    // The handler is asked while measuring too, because only it knows whether the row gets an
    // image. An image 16 pixels high needs 18 and would raise a row of 17. The params are local,
    // so those used in painting stay untouched.
    if (OnDataGroupGetRowParams && level) {
      TGroupRowParamsEh params;
      params.Color = static_cast<TColor>(0);
      params.GroupRowText = level->GetGroupRowText(node);
      params.Font = canvas->GetFont();
      OnDataGroupGetRowParams(this, node, &params);
      if (params.Images) height = std::max(height, params.Images->GetHeight() + 2);
    }
    return height;
  }
  if (node->GetNodeType() == dntDataGroupFooterEh) {
    TDBGridFooterParamsEh* params = footerParams_.get();
    TGridDataGroupFooterEh* footer = node->GetDataGroupFooter();
    TGridDataGroupFooterColumnItemsEh* items = footer ? footer->GetColumnItems() : nullptr;
    // The tallest item's font decides: a smaller row would cut the larger values.
    Integer textHeight = 0;
    const Integer count = items ? items->GetCount() : 0;
    // Runs at least once: without items the single pass measures the grid's footer font.
    for (Integer i = 0; i < std::max(count, 1); ++i) {
      canvas->GetFont()->Assign(count > 0 ? items->GetItem(i)->GetFont() : params->GetFont());
      textHeight = std::max(textHeight, canvas->TextHeight(u"Wg"));
    }
    if (params->GetRowLines() > 0 || params->GetRowHeight() > 0)
      return params->GetRowLines() * textHeight + params->GetRowHeight();
    return textHeight + (GetFlat() ? 1 : 3) + (options_.Contains(dgRowLines) ? GetGridLineWidth() : 0);
  }
  // Records are not measured here and get the standard height.
  return stdDefaultRowHeight_;
}

// The height a node's row gets in the grid, as opposed to CalcGroupDataRowHeight, which measures
// the node. The detail panel's height is added to the current node only, since the panel belongs
// to that row.
Integer TCustomDBGridEh::GroupRowHeight(TGroupDataTreeNodeEh* node) {
  // The open detail panel lengthens its record's row.
  const Integer detail =
      rowDetailRow_ >= 0 && node == curGroupDataNode_ ? GetRowDetailPanel()->GetHeight() : 0;
  // Without automatic row heights a record ignores the height stored in its node.
  if (node->GetNodeType() == dntDataSetRecordEh && !optionsEh_.Contains(dghAutoFitRowHeight))
    return stdDefaultRowHeight_ + detail;
  const Integer height = node->GetRowHeight();
  return (height > 0 ? height : stdDefaultRowHeight_) + detail;
}

// Space taken before the content of the first data column. Group and footer rows report 0, as they
// paint their own indentation; a record has its level strips and the detail sign, a row of a tree
// view its tree elements and the detail sign.
Integer TCustomDBGridEh::FirstColumnIndent(Integer col, Integer row) {
  if (col != DataColToGridCol(0) || row < TopDataOffset() || row >= GetRowCount()) return 0;
  const Integer dataRow = row - TopDataOffset();
  if (IsGroupingWorksWithLevel()) {
    TGroupDataTreeNodeEh* node = GroupNodeOfDataRow(dataRow);
    return node && node->GetNodeType() == dntDataSetRecordEh ? GetExtraFirstColumnWidth() + DetailSignWidth()
                                                             : 0;
  }
  if (!IsViewTreeMode() || dataRow >= intMemTable_->InstantReadRowCount()) return DetailSignWidth();
  // The width depends on the record, so the table is switched to that row for the calculation;
  // each Enter needs its Leave, or later reads would stay on this row.
  intMemTable_->InstantReadEnter(dataRow);
  const Integer width = GetCellTreeElmentsAreaWidth();
  intMemTable_->InstantReadLeave();
  return width + DetailSignWidth();
}

// Narrows the box for in-cell elements by the first column's indent, so they are laid out in the
// space that really remains. Cells without an indent use the inherited calculation.
void TCustomDBGridEh::FillCellPlaceBox(Integer col, Integer row, TInCellPlaceBoxEh* box, TAxisBarEh* bar) {
  const Integer indent = FirstColumnIndent(col, row);
  if (indent <= 0) {
    TCustomDBAxisGridEh::FillCellPlaceBox(col, row, box, bar);
    return;
  }
  const TRect cell = TCustomGridEh::CellRect(col, row, false);
  const TRect withLines = TCustomGridEh::CellRect(col, row, true);
  // The rectangle starts at zero and holds only a size. A column 100 wide with a 1 pixel line and
  // an indent of 36 leaves 100 - 1 - 36 = 63, and a column narrower than its indent leaves 0.
  const TRect r(0, 0, std::max(0, GetColWidths(col) - (withLines.Width() - cell.Width()) - indent),
                GetRowHeights(row) - (withLines.Height() - cell.Height()));
  FillCellPlaceBoxForRect(col, row, box, bar, r);
}
