// The row-detail panel a data grid owns: its settings, the container under the current row with its
// sizing bar, the plus/minus sign at the left of every row, and the grid's placing, opening and closing
// of it. The open panel's row is taller by the panel's height; the panel covers that extra strip.
#include <algorithm>
#include <functional>

#include "gridlib/base/GridLibCore.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "platform/controls/Forms.h"
#include "platform/data/DataSet.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/ScopeGuard.h"

namespace {

// The sign's fixed width at the left of the first visible column.
constexpr Integer kSignWidth = 18;  // as DetailSignWidth()

// The type descriptions here are function-local statics: they are built on the first call and live
// until the program ends, so the returned pointers stay valid.
const TTypeInfo* TypeInfoDetailBevelCut() {
  static const TTypeInfo t =
      TTypeInfo::Enum(u"TBevelCut", {u"bvNone", u"bvLowered", u"bvRaised", u"bvSpace"});
  return &t;
}

const TTypeInfo* TypeInfoDetailBevelKind() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TBevelKind", {u"bkNone", u"bkTile", u"bkSoft", u"bkFlat"});
  return &t;
}

const TTypeInfo* TypeInfoDetailBevelEdges() {
  // The set description keeps the address of the element description, so both are static and the
  // element one is built first.
  static const TTypeInfo e = TTypeInfo::Enum(u"TBevelEdge", {u"beLeft", u"beTop", u"beRight", u"beBottom"});
  static const TTypeInfo t = TTypeInfo::Set(u"TBevelEdges", &e);
  return &t;
}

const TTypeInfo* TypeInfoDetailBorderStyle() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TBorderStyle", {u"bsNone", u"bsSingle"});
  return &t;
}

}  // namespace

// ======================= Settings =======================

TRowDetailPanelEh::TRowDetailPanelEh(TCustomDBGridEh* grid) : grid_(grid), color_(grid->GetFixedColor()) {}

// Visible is not among these properties: whether the panel is open is run-time state, while
// everything listed here is a setting.
void TRowDetailPanelEh::Published(TPropBuilder<TRowDetailPanelEh>& p) {
  p.Bool(u"Active", &TRowDetailPanelEh::GetActive, &TRowDetailPanelEh::SetActive).Default(0);
  p.Int(u"Width", &TRowDetailPanelEh::GetWidth, &TRowDetailPanelEh::SetWidth).Default(0);
  p.Int(u"Height", &TRowDetailPanelEh::GetHeight, &TRowDetailPanelEh::SetHeight).Default(120);
  p.Object(u"ActiveControl", &TRowDetailPanelEh::GetActiveControl, &TRowDetailPanelEh::SetActiveControl);
  // Color has no constant default, because its starting value is the grid's fixed color.
  // IsColorStored() decides instead whether it is written.
  p.IntIdent(u"Color", TypeInfoColor(), &TRowDetailPanelEh::GetColor, &TRowDetailPanelEh::SetColor)
      .NoDefault()
      .Stored(std::function<bool(const TObject*)>(
          [](const TObject* o) { return static_cast<const TRowDetailPanelEh*>(o)->IsColorStored(); }));
  p.Bool(u"ParentColor", &TRowDetailPanelEh::GetParentColor, &TRowDetailPanelEh::SetParentColor).Default(0);
  p.Bool(u"ParentPopupMenu", &TRowDetailPanelEh::GetParentPopupMenu, &TRowDetailPanelEh::SetParentPopupMenu)
      .Default(1);
  p.Bool(u"VertSizing", &TRowDetailPanelEh::GetVertSizing, &TRowDetailPanelEh::SetVertSizing).Default(0);
  p.Int(u"MinHeight", &TRowDetailPanelEh::GetMinHeight, &TRowDetailPanelEh::SetMinHeight).Default(1);
  p.Int(u"MaxHeight", &TRowDetailPanelEh::GetMaxHeight, &TRowDetailPanelEh::SetMaxHeight).Default(0);
  p.Bool(u"SizingBarBeveled", &TRowDetailPanelEh::GetSizingBarBeveled,
         &TRowDetailPanelEh::SetSizingBarBeveled)
      .Default(1);
  p.Int(u"SizingBarHeight", &TRowDetailPanelEh::GetSizingBarHeight, &TRowDetailPanelEh::SetSizingBarHeight)
      .Default(8);
  using R = TRowDetailPanelEh;
  p.Set(u"BevelEdges", TypeInfoDetailBevelEdges(), &R::GetBevelEdges, &R::SetBevelEdges)
      .Default(TBevelEdges{beLeft, beTop, beRight, beBottom});
  p.Enum(u"BevelInner", TypeInfoDetailBevelCut(), &R::GetBevelInner, &R::SetBevelInner).Default(bvRaised);
  p.Enum(u"BevelOuter", TypeInfoDetailBevelCut(), &R::GetBevelOuter, &R::SetBevelOuter).Default(bvLowered);
  p.Enum(u"BevelKind", TypeInfoDetailBevelKind(), &R::GetBevelKind, &R::SetBevelKind).Default(bkNone);
  p.Int(u"BevelWidth", &R::GetBevelWidth, &R::SetBevelWidth).Default(1);
  p.Enum(u"BorderStyle", TypeInfoDetailBorderStyle(), &R::GetBorderStyle, &R::SetBorderStyle)
      .Default(bsSingle);
}

void TRowDetailPanelEh::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TRowDetailPanelEh*>(source)) {
    SetActive(other->GetActive());
    return;
  }
  TPersistent::Assign(source);
}

TPersistent* TRowDetailPanelEh::GetOwner() const { return grid_; }

// The setters that affect layout or looks end here. UpdateRowDetailPanel() adjusts the row's
// height and copies the settings to the container, so a setter must store its field before calling
// this.
void TRowDetailPanelEh::Changed() { grid_->UpdateRowDetailPanel(); }

// Switching the panel off clears visible_ directly instead of going through SetVisible(), so the
// hide events don't run and can't refuse. The old bookmark may stay behind;
// CheckRowDetailPanelRecord() doesn't read it while the panel is closed.
void TRowDetailPanelEh::SetActive(bool value) {
  if (active_ == value) return;
  active_ = value;
  if (!value) visible_ = false;
  grid_->UpdateRowDetailPanel();
  grid_->Invalidate();
}

// Opens or closes the panel for the current record, unless that is refused. Opening needs an
// active panel and an active link to a dataset with records; then the center and after it the
// grid's own event may clear the permission. A refusal leaves the state, the bookmark and the
// layout as they were.
void TRowDetailPanelEh::SetVisible(bool value) {
  if (visible_ == value) return;
  TCustomDBGridEh* g = grid_;
  TAxisGridDataLinkEh* link = g->TCustomDBAxisGridEh::GetDataLink();
  bool allowed = true;
  if (value) allowed = active_ && link->GetActive() && link->GetDataSet() && !link->GetDataSet()->IsEmpty();
  // A grid being destroyed asks nobody: its handlers may belong to objects that are already going
  // away.
  if (!g->IsDestroying()) {
    if (value) {
      // On opening, a refusal by the center also keeps the grid's event from running. On closing
      // both are called, so the grid's event has the last word.
      if (allowed && g->GetCenter()) g->GetCenter()->RowDetailPanelShow(g, allowed);
      if (allowed && g->OnRowDetailPanelShow) g->OnRowDetailPanelShow(g, allowed);
    } else {
      if (g->GetCenter()) g->GetCenter()->RowDetailPanelHide(g, allowed);
      if (g->OnRowDetailPanelHide) g->OnRowDetailPanelHide(g, allowed);
    }
  }
  if (!allowed) return;
  // The flag and the bookmark are set before the update, which reads the flag. The bookmark ties
  // the panel to this record, and CheckRowDetailPanelRecord() compares it with the current one
  // later.
  visible_ = value;
  g->rowDetailBookmark_ = value ? link->GetDataSet()->GetBookmark() : TBookmark();
  // This first update makes the row taller, so the loop below measures visibility with the panel
  // included. The second update, after the scrolling, puts the container at the row's final place.
  g->UpdateRowDetailPanel();
  if (g->IsDestroying()) return;
  if (value) {
    // The panel's bottom comes into view, but the row itself never leaves the top.
    const Integer row = g->GetRow();
    // Scrolls one row at a time until the taller row fits or has become the top row. With top row
    // 5, current row 8 and last fully visible row 7, the top moves to 6 and the test is made
    // again.
    while (row > g->GetTopRow() && row > g->GetLastFullVisibleRow()) {
      const Integer top = g->GetTopRow();
      g->SetTopRow(top + 1);
      // If the grid refuses to scroll further, the top row doesn't change and the loop would never
      // end without this exit.
      if (g->GetTopRow() == top) break;
    }
    g->UpdateRowDetailPanel();
  }
  g->Invalidate();
  g->UpdateScrollBars();
}

// Zero is a working value: the panel then reaches to the right edge of the data area, as computed
// in UpdateRowDetailPanel(). Negative widths become zero.
void TRowDetailPanelEh::SetWidth(Integer value) {
  if (width_ == value) return;
  width_ = std::max(0, value);
  Changed();
}

// The limits are applied before the comparison, so dragging the bar beyond a limit doesn't lay out
// the grid again on each mouse move. With limits 50 and 200, 20 becomes 50 and 300 becomes 200. A
// MaxHeight of 0 means no upper limit, and the upper limit wins if the two conflict.
void TRowDetailPanelEh::SetHeight(Integer value) {
  value = std::max(value, minHeight_);
  if (maxHeight_ > 0) value = std::min(value, maxHeight_);
  if (height_ == value) return;
  height_ = value;
  Changed();
}

void TRowDetailPanelEh::SetMinHeight(Integer value) {
  if (minHeight_ == value) return;
  minHeight_ = value;
  // The height is raised in the field itself, so a single Changed() covers both values.
  if (height_ < minHeight_) height_ = minHeight_;
  Changed();
}

void TRowDetailPanelEh::SetMaxHeight(Integer value) {
  if (maxHeight_ == value) return;
  maxHeight_ = value;
  Changed();
}

void TRowDetailPanelEh::SetVertSizing(bool value) {
  if (vertSizing_ == value) return;
  vertSizing_ = value;
  // Changing the sizing mode also applies the upper limit: a height of 300 with MaxHeight 200
  // becomes 200. A limit of 0 is no limit and is passed over.
  if (maxHeight_ != 0 && maxHeight_ < height_) height_ = maxHeight_;
  Changed();
}

void TRowDetailPanelEh::SetSizingBarHeight(Integer value) {
  if (sizingBarHeight_ == value) return;
  sizingBarHeight_ = std::max(0, value);
  Changed();
}

void TRowDetailPanelEh::SetSizingBarBeveled(bool value) {
  if (sizingBarBeveled_ == value) return;
  sizingBarBeveled_ = value;
  Changed();
}

void TRowDetailPanelEh::SetBorderStyle(TFormBorderStyle value) {
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  Changed();
}

// With ParentColor on, the grid's color is read at each call, so a later change of it is picked
// up. The panel's own color is kept and returns when ParentColor goes off.
TColor TRowDetailPanelEh::GetColor() const { return parentColor_ ? grid_->GetColor() : color_; }

void TRowDetailPanelEh::SetColor(TColor value) {
  // An equal color is ignored only if ParentColor is off. Otherwise the assignment still has work
  // to do, since choosing a color explicitly ends the following of the grid.
  if (color_ == value && !parentColor_) return;
  color_ = value;
  parentColor_ = false;
  Changed();
}

void TRowDetailPanelEh::SetParentColor(bool value) {
  if (parentColor_ == value) return;
  parentColor_ = value;
  Changed();
}

// A color equal to the grid's fixed color is what the constructor would give anyway, so it needn't
// be stored.
bool TRowDetailPanelEh::IsColorStored() const { return !parentColor_ && color_ != grid_->GetFixedColor(); }

void TRowDetailPanelEh::SetActiveControl(TWinControl* value) {
  if (activeControl_ == value) return;
  activeControl_ = value;
  // The control isn't owned here. The request makes it tell the grid when it is destroyed, since
  // this pointer would otherwise outlive it unnoticed.
  if (value) value->FreeNotification(grid_);
}

void TRowDetailPanelEh::SetBevelEdges(TBevelEdges value) {
  if (bevelEdges_ == value) return;
  bevelEdges_ = value;
  Changed();
}

void TRowDetailPanelEh::SetBevelInner(TBevelCut value) {
  if (bevelInner_ == value) return;
  bevelInner_ = value;
  Changed();
}

void TRowDetailPanelEh::SetBevelOuter(TBevelCut value) {
  if (bevelOuter_ == value) return;
  bevelOuter_ = value;
  Changed();
}

void TRowDetailPanelEh::SetBevelKind(TBevelKind value) {
  if (bevelKind_ == value) return;
  bevelKind_ = value;
  Changed();
}

void TRowDetailPanelEh::SetBevelWidth(Integer value) {
  if (bevelWidth_ == value) return;
  bevelWidth_ = value;
  Changed();
}

// ======================= The container =======================

TRowDetailPanelControlEh::TRowDetailPanelControlEh(TComponent* owner) : TCustomControl(owner) {
  // The container starts hidden, with provisional bounds. UpdateRowDetailPanel() gives it its real
  // place before showing it.
  SetVisible(false);
  SetTabStop(false);
  SetBounds(0, 0, 185, 41);
}

// Gives null if the owner isn't a grid, so the mouse and key code below tests the result before
// using it.
TCustomDBGridEh* TRowDetailPanelControlEh::Grid() const { return dynamic_cast<TCustomDBGridEh*>(GetOwner()); }

// This and the next three setters hold the container's copies of the panel's settings, handed over
// by UpdateRowDetailPanel(). They only repaint, since the layout has been dealt with there.
void TRowDetailPanelControlEh::SetBorderStyle(TFormBorderStyle value) {
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  Invalidate();
}

void TRowDetailPanelControlEh::SetVertSizing(bool value) {
  if (vertSizing_ == value) return;
  vertSizing_ = value;
  Invalidate();
}

void TRowDetailPanelControlEh::SetSizingBarHeight(Integer value) {
  if (sizingBarHeight_ == value) return;
  sizingBarHeight_ = value;
  Invalidate();
}

void TRowDetailPanelControlEh::SetSizingBarBeveled(bool value) {
  if (sizingBarBeveled_ == value) return;
  sizingBarBeveled_ = value;
  Invalidate();
}

// The bar is the bottom strip of the client area: 120 pixels high with a bar of 8 gives 112 to
// 120. A client area lower than the bar becomes bar entirely. Without a bar the result is empty,
// which Paint() and MouseMove() test for.
TRect TRowDetailPanelControlEh::SizingBarRect() const {
  if (!vertSizing_ || sizingBarHeight_ <= 0) return TRect();
  const TRect r = GetClientRect();
  return TRect(r.Left, std::max(r.Top, r.Bottom - sizingBarHeight_), r.Right, r.Bottom);
}

void TRowDetailPanelControlEh::Paint() {
  TCanvas* canvas = GetCanvas();
  TRect r = GetClientRect();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(StyleServices()->GetSystemColor(GetColor()));
  canvas->FillRect(r);
  if (borderStyle_ == bsSingle) {
    canvas->GetPen()->SetColor(StyleServices()->GetSystemColor(clBtnShadow));
    // The clear brush makes Rectangle() draw just the frame and keep the background. It goes back
    // to solid for the bar's fill further down.
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->Rectangle(r);
    canvas->GetBrush()->SetStyle(bsSolid);
  }
  const TRect bar = SizingBarRect();
  if (bar.IsEmpty()) return;
  Integer y = bar.Top;
  // A dark line above a light one makes a groove, and the face starts two pixels lower. For a bar
  // from 112 to 120 the lines lie at 112 and 113 and the face fills 114 to 119, leaving the last
  // pixel row to the frame.
  if (sizingBarBeveled_) {
    canvas->GetPen()->SetColor(StyleServices()->GetSystemColor(clBtnShadow));
    canvas->MoveTo(bar.Left + 1, y);
    canvas->LineTo(bar.Right - 1, y);
    canvas->GetPen()->SetColor(StyleServices()->GetSystemColor(clBtnHighlight));
    canvas->MoveTo(bar.Left + 1, y + 1);
    canvas->LineTo(bar.Right - 1, y + 1);
    y += 2;
  }
  canvas->GetBrush()->SetColor(StyleServices()->GetSystemColor(clBtnFace));
  canvas->FillRect(TRect(bar.Left + 1, y, bar.Right - 1, bar.Bottom - 1));
}

// Starts a drag if the last MouseMove() found the pointer over the bar; the position isn't tested
// again here.
void TRowDetailPanelControlEh::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  TCustomControl::MouseDown(button, shift, x, y);
  TCustomDBGridEh* grid = Grid();
  if (button != mbLeft || !grid || !overSizingBar_) return;
  sizing_ = true;
  // With the capture, moves and the release still arrive when the pointer leaves the container
  // during the drag.
  SetMouseCapture(true);
  // Keeps the distance between pointer and height, so the panel doesn't jump when the drag starts.
  // Pressing at y 115 with height 120 gives -5; moving to y 135 then asks for 140.
  yDelta_ = y - grid->GetRowDetailPanel()->GetHeight();
}

void TRowDetailPanelControlEh::MouseMove(TShiftState shift, Integer x, Integer y) {
  TCustomControl::MouseMove(shift, x, y);
  TCustomDBGridEh* grid = Grid();
  // During a drag each move goes through SetHeight(), which applies the limits and lays out the
  // grid. The container's top stays put as row and panel grow together, so y remains a valid
  // measure. The hit test is skipped, which keeps the cursor even if the pointer runs ahead of the
  // bar.
  if (sizing_ && grid) {
    grid->GetRowDetailPanel()->SetHeight(y - yDelta_);
    return;
  }
  const TRect bar = SizingBarRect();
  overSizingBar_ = !bar.IsEmpty() && y >= bar.Top && y < bar.Bottom;
  SetCursor(overSizingBar_ ? crVSplit : crDefault);
}

void TRowDetailPanelControlEh::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  TCustomControl::MouseUp(button, shift, x, y);
  if (!sizing_) return;
  sizing_ = false;
  SetMouseCapture(false);
}

void TRowDetailPanelControlEh::WndProc(TMessage& message) {
  TCustomDBGridEh* grid = Grid();
  // Ctrl+Up in a control inside the panel gives the focus back to the grid. A negative
  // GetKeyState() means that the key is down, and the result of 1 reports the key as handled.
  if (message.Msg == CM_CHILDKEY && message.WParam == VK_UP && GetKeyState(VK_CONTROL) < 0 && grid &&
      !GetComponentState().Contains(csDesigning) && grid->CanFocus()) {
    grid->SetFocus();
    message.Result = 1;
    return;
  }
  TCustomControl::WndProc(message);
}

// ======================= The grid =======================

TRowDetailPanelEh* TCustomDBGridEh::GetRowDetailPanel() const {
  // Created on first request, even from a const method. The panel's constructor reads the grid's
  // fixed color, so its color is the one in force at that moment.
  if (!rowDetailPanel_)
    rowDetailPanel_ = std::make_unique<TRowDetailPanelEh>(const_cast<TCustomDBGridEh*>(this));
  return rowDetailPanel_.get();
}

// The event is asked only when the panel is active, and starts from yes, so a grid without a
// handler has the panel on every record.
bool TCustomDBGridEh::CurrentRowHasDetailPanel() {
  bool has = GetRowDetailPanel()->GetActive();
  if (has && OnCheckRowHaveDetailPanel) OnCheckRowHaveDetailPanel(this, has);
  return has;
}

// Brings the grid in line with the panel's state, in two steps: first the heights of the rows that
// lose or hold the panel, then the container's place and looks. It can be called repeatedly, and
// after anything that moves the row or changes a setting it has to be.
void TCustomDBGridEh::UpdateRowDetailPanel() {
  TRowDetailPanelEh* panel = GetRowDetailPanel();
  TRowDetailPanelControlEh* control = GetRowDetailPanelControl();
  const bool open = panel->GetActive() && panel->GetVisible();
  // The row that holds the panel: a former one gets its own height back.
  const Integer dataRow = open ? GetRow() - TopDataOffset() : -1;
  if (rowDetailRow_ != dataRow) {
    const Integer old = rowDetailRow_;
    // The new row is recorded before any height is updated, so code running from those updates
    // already sees it. While the whole grid is changing, only this index is kept up to date.
    rowDetailRow_ = dataRow;
    if (!IsWholeGridChanging()) {
      if (old >= 0) UpdateDataRowHeight(old);
      if (dataRow >= 0) UpdateDataRowHeight(dataRow);
    }
  } else if (dataRow >= 0 && !IsWholeGridChanging()) {
    UpdateDataRowHeight(dataRow);
  }
  // Row heights matter without a window too; placing the container needs both the container and
  // the grid's handle.
  if (!control || !HandleAllocated()) return;
  const Integer row = GetRow();
  // A row taller than the data area shows from the top.
  const bool shown =
      open && dataRow >= 0 && row >= GetTopRow() && (row == GetTopRow() || row <= GetLastFullVisibleRow());
  if (!shown) {
    // The container is hidden but the panel stays open, so it reappears at a later update once its
    // row is back in view.
    control->SetVisible(false);
    return;
  }
  control->SetVertSizing(panel->GetVertSizing());
  control->SetSizingBarHeight(panel->GetSizingBarHeight());
  control->SetSizingBarBeveled(panel->GetSizingBarBeveled());
  control->SetBorderStyle(panel->GetBorderStyle());
  control->SetBevelEdges(panel->GetBevelEdges());
  control->SetBevelInner(panel->GetBevelInner());
  control->SetBevelOuter(panel->GetBevelOuter());
  control->SetBevelKind(panel->GetBevelKind());
  control->SetBevelWidth(panel->GetBevelWidth());
  control->SetParentPopupMenu(panel->GetParentPopupMenu());
  // With frozen columns the panel starts at the first data column. Without them it starts at the
  // leftmost scrolled column, so that it stays in view when the grid is scrolled sideways.
  const Integer col =
      GetFrozenColCount() > 0 ? DataColToGridCol(0) : std::max(GetLeftCol(), DataColToGridCol(0));
  const TRect cell = TCustomGridEh::CellRect(col, row, false);
  // The panel's strip is the lower end of the taller row: a cell bottom of 240 and a height of 120
  // give a top of 120.
  const Integer top = cell.Bottom - panel->GetHeight();
  // The offset leaves the sign uncovered. It is measured from the left edge, or from the right
  // edge in right-to-left layout, and turned into a left coordinate further down. The tree's area
  // counts only where the panel starts at the first data column.
  Integer offset = cell.Left + GetExtraFirstColumnWidth() + kSignWidth;
  if (col == DataColToGridCol(0)) offset += GetCellTreeElmentsAreaWidth();
  if (UseRightToLeftAlignment())
    offset = GetClientWidth() - cell.Right + GetExtraFirstColumnWidth() + kSignWidth;
  const Integer rightEdge = GetHorzAxis()->GetRolInClientBoundary();
  Integer width = panel->GetWidth();
  // A right edge of 600, an offset of 38 and a grid line of 1 give a width of 561.
  if (width == 0) width = rightEdge - offset - GetGridLineWidth();
  width = std::max(0, width);
  Integer height = panel->GetHeight();
  // The height is cut at the start of the vertical axis's contra part, so a panel too tall for the
  // data area doesn't cover it. The room can be negative, hence the lower bound of zero in
  // SetBounds().
  const Integer room = GetVertAxis()->GetContraStart() - top;
  if (height == 0 || height > room) height = room;
  // Mirrored for right-to-left: a client width of 600, an offset of 38 and a width of 300 give a
  // left of 262.
  const Integer left = UseRightToLeftAlignment() ? GetClientWidth() - offset - width : offset;
  control->SetBounds(left, top, width, std::max(0, height));
  control->SetColor(panel->GetColor());
  // Shown after the bounds and color are set, so it doesn't appear at its former place first.
  control->SetVisible(true);
  control->Invalidate();
}

Integer TCustomDBGridEh::DrawRowDetailPanelSign(TColumnEh*, Integer dataRow, const TRect& rect,
                                                TGridDrawState) {
  // The result is the width the sign takes from the cell, and zero while the panel is inactive,
  // when nothing is drawn.
  TRowDetailPanelEh* panel = GetRowDetailPanel();
  if (!panel->GetActive()) return 0;
  TCanvas* canvas = GetCanvas();
  // The caller's brush color fills the sign's background and is put back at the end, whatever
  // drawing the sign does to it.
  const TColor brush = canvas->GetBrush()->GetColor();
  TRect sign(rect.Left, rect.Top, std::min(rect.Right, rect.Left + kSignWidth), rect.Bottom);
  if (UseRightToLeftAlignment())
    sign = TRect(std::max(rect.Left, rect.Right - kSignWidth), rect.Top, rect.Right, rect.Bottom);
  canvas->FillRect(sign);
  // Only the row holding the open panel gets the minus.
  const bool minus = panel->GetVisible() && dataRow == rowDetailRow_;
  // The sign stands in the row's first line, not in the middle of the open panel's row.
  TRect box = sign;
  box.Bottom = std::min(box.Bottom, box.Top + DataRowHeight(dataRow));
  DrawTreeElementEh(canvas, box, minus ? tehMinusAlone : tehPlusAlone, false, 1.0, 1.0,
                    UseRightToLeftAlignment(), true, GetTreeViewParams()->GetActualGlyphStyle());
  canvas->GetBrush()->SetColor(brush);
  return kSignWidth;
}

// Tests a point in a cell of the current row; RowDetailPanelSignMouseTest() does it for whichever
// row is under the pointer. The sign follows the tree's area and the extra width: with 32 and 0 it
// covers 32 up to, but not including, 50. Right-to-left distances count from the cell's right
// edge.
bool TCustomDBGridEh::IsRowDetailPanelSignAt(Integer xInCell, const TRect& cellRect, TColumnEh* column) {
  if (!GetRowDetailPanel()->GetActive() || !CurrentRowHasDetailPanel()) return false;
  if (!column || GetVisibleColumns()->GetCount() == 0 || column != GetVisibleColumns()->GetColumn(0))
    return false;
  Integer x = xInCell;
  if (UseRightToLeftAlignment()) x = cellRect.Width() - xInCell;
  const Integer start = GetCellTreeElmentsAreaWidth() + GetExtraFirstColumnWidth();
  return x >= start && x < start + kSignWidth;
}

// Tells whether a grid point lies on a sign. Title rows, rows past the end and the columns before
// the data are ruled out first, so the later steps have a valid data row.
bool TCustomDBGridEh::RowDetailPanelSignMouseTest(TMouseButton, TShiftState, Integer x, Integer y) {
  if (!GetRowDetailPanel()->GetActive()) return false;
  const TGridCoord cell = MouseCoord(x, y);
  if (cell.Y < TopDataOffset() || cell.Y >= GetRowCount() || cell.X < indicatorOffset_) return false;
  const Integer dataRow = cell.Y - TopDataOffset();
  // With grouping, a row can also be a group's own line; only rows standing for a dataset record
  // have a sign.
  if (IsGroupingWorksWithLevel()) {
    TGroupDataTreeNodeEh* node = GroupNodeOfDataRow(dataRow);
    if (!node || node->GetNodeType() != dntDataSetRecordEh) return false;
  }
  const TRect r = TCustomGridEh::CellRect(cell.X, cell.Y, false);
  // The sign stands in the row's first line only; the strip below belongs to the panel.
  if (dataRow == rowDetailRow_ && y >= r.Top + DataRowHeight(dataRow)) return false;
  Integer treeWidth = 0;
  if (IsViewTreeMode() && !IsGroupingWorksWithLevel() && dataRow < intMemTable_->InstantReadRowCount()) {
    // The pointer may be over a row other than the current one, and rows can lie at different tree
    // levels. The width is therefore read between Enter and Leave, for this row's record. The two
    // calls must stay paired, with no return between them.
    intMemTable_->InstantReadEnter(dataRow);
    treeWidth = GetCellTreeElmentsAreaWidth();
    intMemTable_->InstantReadLeave();
  }
  Integer xInCell = x - r.Left;
  if (UseRightToLeftAlignment()) xInCell = r.Right - x;
  TColumnEh* column = GetColumnAtGridCol(cell.X);
  if (!column || GetVisibleColumns()->GetCount() == 0 || column != GetVisibleColumns()->GetColumn(0))
    return false;
  const Integer start = treeWidth + GetExtraFirstColumnWidth();
  if (xInCell < start || xInCell >= start + kSignWidth) return false;
  bool has = true;
  // The event runs last, when the point is known to be on the sign, so handlers aren't called for
  // every other position. Its answer is the result.
  if (OnCheckRowHaveDetailPanel) OnCheckRowHaveDetailPanel(this, has);
  return has;
}

// Moves the focus into the panel without opening it. The chosen ActiveControl goes first if it can
// take the focus; otherwise the first direct child with a tab stop that can. Controls nested
// deeper aren't searched, and if none fits the focus stays where it is.
void TCustomDBGridEh::FocusRowDetailPanel() {
  TRowDetailPanelControlEh* control = GetRowDetailPanelControl();
  if (!control || IsLoading() || GetComponentState().Contains(csDesigning)) return;
  if (TWinControl* active = GetRowDetailPanel()->GetActiveControl(); active && active->CanFocus()) {
    active->SetFocus();
    return;
  }
  for (Integer i = 0; i < control->GetControlCount(); ++i) {
    auto* child = dynamic_cast<TWinControl*>(control->GetControl(i));
    if (child && child->GetTabStop() && child->CanFocus()) {
      child->SetFocus();
      return;
    }
  }
}

// Keeps the panel with the record it was opened for: a different current record, an empty dataset
// or an inactive link closes it. On the same record it is laid out again, because the row may have
// moved. The closing goes through SetVisible() and so can be refused.
void TCustomDBGridEh::CheckRowDetailPanelRecord() {
  TRowDetailPanelEh* panel = GetRowDetailPanel();
  if (!panel->GetVisible()) return;
  TAxisGridDataLinkEh* link = TCustomDBAxisGridEh::GetDataLink();
  TDataSet* ds = link->GetActive() ? link->GetDataSet() : nullptr;
  // The order matters: the dataset is tested for null and then for records before a bookmark is
  // taken from it.
  if (!ds || ds->IsEmpty() || ds->CompareBookmarks(ds->GetBookmark(), rowDetailBookmark_) != 0) {
    panel->SetVisible(false);
    return;
  }
  UpdateRowDetailPanel();
}

// Paints the panel's strip in the grid's color and shortens rect, so the cell's content is laid
// out in the row's own part. A cell from 100 to 240 with a panel of 120 has its strip at 120 to
// 240, and rect then ends at 120. Other rows are left untouched.
void TCustomDBGridEh::CutRowDetailStrip(Integer col, Integer row, TRect& rect) {
  if (rowDetailRow_ < 0 || row != rowDetailRow_ + TopDataOffset()) return;
  const Integer height = GetRowDetailPanel()->GetHeight();
  // A panel taller than the cell leaves an empty rect rather than one with its bottom above its
  // top.
  const Integer bottom = std::max(rect.Top, rect.Bottom - height);
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(GetInternalColor());
  const TRect strip(rect.Left, bottom, rect.Right, rect.Bottom);
  canvas->FillRect(strip);
  // A tree's lines run on through the strip to the rows below.
  if (col == DataColToGridCol(0) && IsViewTreeMode() && !IsGroupingWorksWithLevel() &&
      GetTreeViewParams()->GetShowTreeLines()) {
    const Integer level = intMemTable_->GetTreeNodeLevel();
    const TTreeViewGlyphStyleEh glyphs = GetTreeViewParams()->GetActualGlyphStyle();
    // The lines are kept inside the strip, and the scope guard restores the former clipping
    // however the block is left.
    const HRGN saved = SelectClipRectEh(canvas, strip);
    auto restore = MakeScopeExit([&] { RestoreClipRgnEh(canvas, saved); });
    for (Integer i = 1; i <= level; ++i) {
      const TRect cell(strip.Left + (i - 1) * GroupIndentWidth, strip.Top, strip.Left + i * GroupIndentWidth,
                       strip.Bottom);
      bool down = false;
      // Each tree level has one indent cell. At level 3, cells 1 and 2 get a line if the ancestor
      // there has another visible sibling below; cell 3 goes by the node's own sign, whose up-down
      // kinds continue downwards.
      if (i < level) {
        down = intMemTable_->ParentHasNextVisibleSibling(i);
      } else {
        bool fillOnly = false;
        const TTreeElementEh kind = TreeNodeElement(level, fillOnly);
        down = kind == tehMinusUpDown || kind == tehPlusUpDown || kind == tehCrossUpDown;
      }
      if (down) DrawTreeElementEh(canvas, cell, tehVLine, false, 1.0, 1.0, false, true, glyphs);
    }
  }
  rect.Bottom = bottom;
}

// ======================= The grid as forms place it =======================

TDBGridEh::TDBGridEh(TComponent* owner) : TCustomDBGridEh(owner) {
  // The grid is both owner and parent: Grid() finds it through the owner, and the panel's
  // coordinates are the grid's client coordinates through the parent.
  rowDetailData_ = new TRowDetailPanelControlEh(this);
  rowDetailData_->SetName(u"RowDetailData");
  rowDetailData_->SetParent(this);
}

// The panel goes while the grid is whole, as a child control must.
TDBGridEh::~TDBGridEh() { delete rowDetailData_; }

// The container belongs to the grid rather than to the form, so it is reported here explicitly,
// after the inherited children. That way it and the controls placed in it are reached when the
// form is streamed.
void TDBGridEh::GetChildren(const TGetChildProc& proc, TComponent* root) {
  TCustomDBGridEh::GetChildren(proc, root);
  proc(rowDetailData_);
}
