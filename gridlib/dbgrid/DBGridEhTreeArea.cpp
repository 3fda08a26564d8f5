// The tree area of a grid over an in-memory table shown as a tree: at the left of the first visible
// column one 18-pixel cell per level with the connector lines of the levels above and the node's own
// box, and the click on the box that opens or closes the node.
#include <algorithm>

#include "gridlib/base/GridLibCore.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/data/DataSet.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/ScopeGuard.h"

// Turns the level, the open state and the visible siblings of a tree record into connector cells,
// and a mouse position back into a node. Painting and clicking both measure the strip with
// GetCellTreeElmentsAreaWidth, which reads the record the in-memory table stands on, so the table
// has to be on the right row first. Painting walks from the outermost level inwards and leaves the
// caller's rectangle narrowed to what remains for the cell's content. The view parameters are
// created on first use, and their setters repaint the grid only when a value really changes.
const TTypeInfo* TypeInfoTreeViewGlyphStyle() {
  static const TTypeInfo info =
      TTypeInfo::Enum(u"TTreeViewGlyphStyleEh",
                      {u"tvgsDefaultEh", u"tvgsClassicEh", u"tvgsThemedEh", u"tvgsExplorerThemedEh"});
  return &info;
}

void TGridTreeViewParamsEh::Published(TPropBuilder<TGridTreeViewParamsEh>& p) {
  p.Enum(u"GlyphStyle", TypeInfoTreeViewGlyphStyle(), &TGridTreeViewParamsEh::GetGlyphStyle,
         &TGridTreeViewParamsEh::SetGlyphStyle)
      .Default(tvgsDefaultEh);
  p.Bool(u"ShowTreeLines", &TGridTreeViewParamsEh::GetShowTreeLines, &TGridTreeViewParamsEh::SetShowTreeLines)
      .Default(1);
}

void TGridTreeViewParamsEh::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TGridTreeViewParamsEh*>(source)) {
    // The raw field is copied rather than the resolved style, so a source left at tvgsDefaultEh
    // leaves the target following its own grid's style.
    SetGlyphStyle(other->glyphStyle_);
    SetShowTreeLines(other->showTreeLines_);
    return;
  }
  TPersistent::Assign(source);
}

TPersistent* TGridTreeViewParamsEh::GetOwner() const { return grid_; }

void TGridTreeViewParamsEh::SetGlyphStyle(TTreeViewGlyphStyleEh value) {
  if (glyphStyle_ == value) return;
  glyphStyle_ = value;
  grid_->Invalidate();
}

void TGridTreeViewParamsEh::SetShowTreeLines(bool value) {
  if (showTreeLines_ == value) return;
  showTreeLines_ = value;
  grid_->Invalidate();
}

TTreeViewGlyphStyleEh TGridTreeViewParamsEh::GetActualGlyphStyle() const {
  if (glyphStyle_ != tvgsDefaultEh) return glyphStyle_;
  TDBGridEhStyle* style = grid_->GetStyle();
  // Without a style object the default itself is returned, so callers must be ready to receive
  // tvgsDefaultEh.
  return style ? style->GetActualTreeGlyphStyle() : tvgsDefaultEh;
}

TGridTreeViewParamsEh* TCustomDBGridEh::GetTreeViewParams() const {
  // The first call may come through a const grid, hence the const_cast: the parameters need a
  // writable pointer to repaint it.
  if (!treeViewParams_)
    treeViewParams_ = std::make_unique<TGridTreeViewParamsEh>(const_cast<TCustomDBGridEh*>(this));
  return treeViewParams_.get();
}

Integer TCustomDBGridEh::GetCellTreeElmentsAreaWidth() {
  if (!IsViewTreeMode() || IsGroupingWorksWithLevel()) return 0;
  // A node at level 3 gets 3 * 18 = 54 pixels; max keeps the width from going negative.
  return std::max(0, intMemTable_->GetTreeNodeLevel() * GroupIndentWidth);
}

// The kind of the row's own cell: a box with the lines its siblings need, or only lines.
TTreeElementEh TCustomDBGridEh::TreeNodeElement(Integer level, bool& fillOnly) {
  IMemTableEh* t = intMemTable_;
  const bool d = t->ParentHasNextVisibleSibling(level);
  const bool p = t->ParentHasPriorVisibleSibling(level);
  const bool e = t->GetTreeNodeExpanded();
  const bool lines = GetTreeViewParams()->GetShowTreeLines();
  // Kinds 0 to 3 are an open node, 5 to 8 the same shapes closed, and 10, 11, 12 and 14 a row
  // without visible children. An open level 2 node that is the last of its siblings gives 1, and 6
  // once closed.
  Integer kind = 0;
  if (t->GetTreeNodeHasVisibleChildren()) {
    // Only level 1 asks about a prior sibling: a deeper node has its parent above it, so its line
    // upwards is needed in either case.
    if (level == 1)
      kind = d && p ? 0 : p ? 1 : d ? 2 : 3;
    else
      kind = d ? 0 : 1;
    if (!e) kind += 5;
  } else if (level == 1) {
    kind = d && p ? 10 : p ? 11 : d ? 12 : 14;
  } else {
    kind = d ? 10 : 11;
  }
  fillOnly = false;
  if (!lines) {
    if (kind <= 2)
      kind = 4;
    else if (kind >= 5 && kind <= 7)
      kind = 9;
    else
      fillOnly = true;
  }
  // The numbers are cast straight to the enum, so they depend on the order of its members.
  return static_cast<TTreeElementEh>(kind);
}

void TCustomDBGridEh::DrawCellTreeArea(TCanvas* canvas, TRect& rect) {
  const Integer width = std::min(GetCellTreeElmentsAreaWidth(), rect.Width());
  if (width <= 0) return;
  const Integer level = intMemTable_->GetTreeNodeLevel();
  const TTreeViewGlyphStyleEh glyphs = GetTreeViewParams()->GetActualGlyphStyle();
  const bool phase = (stdDefaultRowHeight_ % 2 == 1) && (GetTopRow() % 2 == 1);
  const TColor background = canvas->GetBrush()->GetColor();
  // In a narrow column the strip is cut: three levels need 54 pixels, but a 40-pixel cell gives
  // 40. The clip keeps the last cells from painting past that edge.
  const HRGN saved = SelectClipRectEh(canvas, TRect(rect.Left, rect.Top, rect.Left + width, rect.Bottom));
  auto restore = MakeScopeExit([&] { RestoreClipRgnEh(canvas, saved); });
  Integer x = rect.Left;
  for (Integer i = 1; i <= level; ++i) {
    TRect cell(x, rect.Top, x + GroupIndentWidth, rect.Bottom);
    if (UseRightToLeftAlignment()) cell = TRect(x, rect.Top, x + GroupIndentWidth, rect.Bottom);
    canvas->GetBrush()->SetColor(background);
    canvas->FillRect(cell);
    if (i < level) {
      // An ancestor's cell carries a line only if that ancestor has another visible sibling
      // further down; otherwise the cell stays blank.
      if (intMemTable_->ParentHasNextVisibleSibling(i) && GetTreeViewParams()->GetShowTreeLines())
        DrawTreeElementEh(canvas, cell, tehVLine, phase, 1.0, 1.0, false, true, glyphs);
    } else {
      bool fillOnly = false;
      const TTreeElementEh kind = TreeNodeElement(level, fillOnly);
      if (!fillOnly) DrawTreeElementEh(canvas, cell, kind, phase, 1.0, 1.0, false, true, glyphs);
    }
    x += GroupIndentWidth;
  }
  canvas->GetBrush()->SetColor(background);
  rect.Left += width;
}

bool TCustomDBGridEh::CellTreeElementMouseDown(Integer x, Integer y, bool checkOnly) {
  if (!IsViewTreeMode() || IsGroupingWorksWithLevel()) return false;
  const TGridCoord cell = MouseCoord(x, y);
  if (cell.Y < TopDataOffset() || cell.Y >= GetRowCount() || cell.X != DataColToGridCol(0)) return false;
  const Integer dataRow = cell.Y - TopDataOffset();
  if (dataRow >= intMemTable_->InstantReadRowCount()) return false;
  // The clicked row need not be the current record, so its level and state are read with the table
  // switched to it for a moment. The guard switches back before the data set is touched.
  intMemTable_->InstantReadEnter(dataRow);
  Integer width = 0;
  bool expanded = false;
  {
    auto leave = MakeScopeExit([this] { intMemTable_->InstantReadLeave(); });
    width = GetCellTreeElmentsAreaWidth();
    expanded = intMemTable_->GetTreeNodeExpanded();
  }
  const TRect r = TCustomGridEh::CellRect(cell.X, cell.Y, false);
  Integer inCell = x - r.Left;
  if (UseRightToLeftAlignment()) inCell = r.Right - x;
  // With a 54-pixel area, offsets 0 to 53 count as a hit, and 36 to 53 are the node's own cell.
  if (inCell < 0 || inCell >= width) return false;
  if (checkOnly) return true;
  // Only the node's own box opens or closes it; the cells of the levels above take the click.
  if (inCell < width - GroupIndentWidth) return true;
  TAxisGridDataLinkEh* link = TCustomDBAxisGridEh::GetDataLink();
  // Pending input is written and edit mode ended before the rows move; only then is the current
  // record remembered.
  link->UpdateRecord();
  TDataSet* ds = link->GetDataSet();
  ds->CheckBrowseMode();
  const Integer top = GetTopRow();
  TMemoryRecordEh* remembered = intMemTable_->GetActiveRecord();
  ds->DisableControls();
  {
    auto enable = MakeScopeExit([ds] { ds->EnableControls(); });
    // The answer is the record the table stands on now: the closed ancestor of the current record.
    const Integer recNo = intMemTable_->SetTreeNodeExpandedAtRow(dataRow, !expanded);
    BeginUpdate();
    const bool lock = GetLockAutoShowCurCell();
    SetLockAutoShowCurCell(true);
    // Guards run in reverse order, so the grid's update ends before the data set's controls are
    // enabled again.
    auto unlock = MakeScopeExit([this, lock] {
      SetLockAutoShowCurCell(lock);
      EndUpdate();
    });
    // A result below 1, or the number already current, calls for no move to another record, so the
    // remembered one is located again.
    if (recNo < 1 || recNo == ds->RecNo()) {
      if (remembered) intMemTable_->LocateMemRecord(remembered);
    } else {
      ds->SetRecNo(recNo);
    }
  }
  // Closing a node can shorten the grid, so the earlier top row is restored only while it still
  // lies within the row count.
  if (top < GetRowCount()) SetTopRow(std::min(top, std::max(TopDataOffset(), GetRowCount() - 1)));
  Invalidate();
  UpdateScrollBars();
  return true;
}
