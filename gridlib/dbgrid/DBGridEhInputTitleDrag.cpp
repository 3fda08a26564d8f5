// Column moving by the title: the dragged title follows the mouse in a window of its own, with a
// marker under it that points at the place where the column will land.
#include <algorithm>

#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/Forms.h"
#include "platform/graphics/Gdi.h"

// ======================= Marker =======================

TDBGridMovePointEh::TDBGridMovePointEh(TComponent* owner) : TGridMoveLineEh(owner) {}

void TDBGridMovePointEh::Paint() {
  TCanvas* c = GetCanvas();
  c->GetBrush()->SetColor(clWhite);
  c->FillRect(GetClientRect());
  c->GetPen()->SetColor(forePaintColor_);
  for (Integer row = 0; row < 4; ++row) c->Polyline({TPoint(row, row), TPoint(7 - row, row)});
  c->Polyline({TPoint(3, 4), TPoint(3, GetClientHeight())});
}

// ======================= Drag window =======================

TDBGridTitleDragWin::TDBGridTitleDragWin(TComponent* owner) : TGridDragFormEh(owner) {
  SetColor(clWindow);
  movePoint_ = new TDBGridMovePointEh(this);
  movePoint_->SetBounds(7, 4, 7, 7);
}

TDBGridTitleDragWin* TDBGridTitleDragWin::GetTitleDragWin() {
  static TDBGridTitleDragWin* window = new TDBGridTitleDragWin(Application);
  return window;
}

// The stem stands at the landing x, the triangle hanging from the window's bottom edge.
void TDBGridTitleDragWin::UpdateMovePoint() {
  movePoint_->TGridDragFormEh::SetBounds(movePointPos_ - 3, GetTop() + GetHeight(), 7, movePointSize_ + 5);
  // A negative size shows the box alone: the row panel marks the landing place in the grid.
  const bool show = GetVisible() && movePointSize_ >= 0;
  if (show != movePoint_->GetVisible()) movePoint_->SetVisible(show);
}

void TDBGridTitleDragWin::WndProc(TMessage& message) {
  TGridDragFormEh::WndProc(message);
  // A form's showing changes arrive as its visibility change.
  if (message.Msg != CM_VISIBLECHANGED && message.Msg != CM_SHOWINGCHANGED) return;
  UpdateMovePoint();
  movePoint_->SetForePaintColor(cl3DDkShadow);
  movePoint_->SetLineColor(cl3DDkShadow);
  if (drawObject_) movePoint_->SetBackPaintColor(drawObject_->GetColor());
}

void TDBGridTitleDragWin::StartShow(TColumnTitleEh* title, TPoint pos, Integer width, Integer height,
                                    Integer movePointPos, Integer moveSize) {
  drawObject_ = title;
  movePointPos_ = movePointPos;
  movePointSize_ = moveSize;
  TGridDragFormEh::StartShow(pos, width, height);
  UpdateMovePoint();
  Invalidate();
}

void TDBGridTitleDragWin::SetBounds(Integer x, Integer y, Integer width, Integer height, Integer movePointPos,
                                    Integer moveSize) {
  const Integer oldLeft = GetLeft(), oldTop = GetTop();
  movePointPos_ = movePointPos;
  movePointSize_ = moveSize;
  TGridDragFormEh::SetBounds(x, y, width, height);
  UpdateMovePoint();
  if (GetLeft() != oldLeft || GetTop() != oldTop) Invalidate();
}

void TDBGridTitleDragWin::Hide() { SetVisible(false); }

void TDBGridTitleDragWin::SetMirrorMapping(TCanvas* canvas, bool on) {
  HDC dc = canvas->GetHandle();
  const Integer w = std::max(1, GetClientWidth()), h = std::max(1, GetClientHeight());
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrgEx(dc, on ? w : 0, 0, nullptr);
  SetWindowExtEx(dc, on ? -w : w, h, nullptr);
  SetViewportExtEx(dc, w, h, nullptr);
}

void TDBGridTitleDragWin::Paint() {
  TCanvas* canvas = GetCanvas();
  const TRect client = GetClientRect();
  TColumnEh* column = drawObject_ ? drawObject_->GetColumn() : nullptr;
  TCustomDBGridEh* grid = column ? column->GetDBGrid() : nullptr;
  if (grid) {
    TRect inner = client;
    InflateRect(&inner, -1, -1);
    // Under right-to-left alignment the title cell is drawn mirrored; the border and badge are not.
    const bool mirrored = grid->UseRightToLeftAlignment();
    if (mirrored) SetMirrorMapping(canvas, true);
    grid->PaintTitleDragImage(canvas, inner, column);
    if (mirrored) SetMirrorMapping(canvas, false);
  }
  canvas->GetBrush()->SetColor(cl3DDkShadow);
  canvas->FrameRect(client);
  PaintSelectedColumnsCount(canvas);
}

void TDBGridTitleDragWin::PaintSelectedColumnsCount(TCanvas* canvas) {
  TColumnEh* column = drawObject_ ? drawObject_->GetColumn() : nullptr;
  TCustomDBGridEh* grid = column ? column->GetDBGrid() : nullptr;
  // The count of the columns that move together.
  const Integer selected = grid && grid->GetSelection()->GetSelectionType() == gstColumns
                               ? grid->GetSelection()->GetColumns()->GetCount()
                               : 0;
  if (selected <= 0) return;
  const TRect client = GetClientRect();
  canvas->GetFont()->SetSize(6);
  const String text = IntToStr(selected);
  const Integer w = canvas->TextWidth(text) + 4, h = canvas->TextHeight(text) + 2;
  const TRect badge(client.Right - 2 - w, client.Top + 2, client.Right - 2, client.Top + 2 + h);
  canvas->GetBrush()->SetColor(cl3DDkShadow);
  canvas->FrameRect(badge);
  TRect inside = badge;
  InflateRect(&inside, -1, -1);
  canvas->GetBrush()->SetColor(clWindow);
  canvas->FillRect(inside);
  canvas->GetBrush()->SetStyle(bsClear);
  DrawCellTextEh(canvas, inside, false, 0, 0, text, taCenter, tlCenter, false, false, 0, 0, false, true);
  canvas->GetBrush()->SetStyle(bsSolid);
}

// ======================= The grid's side =======================

void TCustomDBGridEh::PaintTitleDragImage(TCanvas* canvas, const TRect& rect, TColumnEh* column) {
  const Integer dataCol = GetVisibleColumns()->IndexOf(column);
  if (dataCol < 0) return;
  TDBGridDrawTitleCellParamsEh params;
  FillTitleCellParams(TGridDrawState{gdFixed}, rect, dataCol, &params);
  params.WordWrap = false;
  params.Orientation = tohHorizontal;
  params.Down = false;
  params.DrawSortIndex = false;
  params.CellMultiSelected = false;
  params.Layout = tlCenter;
  params.CellState = TGridDrawState{gdFixed};
  if (IsUseMultiTitle()) {
    const Integer leaf = LeafOf(column->GetIndex());
    if (leaf > 0) params.Text = headTree_[static_cast<size_t>(leaf)].Text;
  }
  DefaultDrawTitleCell(canvas, rect, &params);
}

// The dragged title stands where the mouse holds it, level with the titles; the marker points at the
// border the column will land on.
void TCustomDBGridEh::DrawMoveLine() {
  if (GetGridState() != gsColMovingEh) {
    TCustomDBAxisGridEh::DrawMoveLine();
    return;
  }
  TColumnEh* column = GetColumnAtGridCol(moveFromIndex_);
  if (!column) return;
  TRect title = TCustomGridEh::CellRect(moveFromIndex_, 0, false);
  if (IsUseMultiTitle()) {
    const Integer leaf = LeafOf(column->GetIndex());
    if (leaf > 0) title.Top = title.Bottom - headTree_[static_cast<size_t>(leaf)].Height;
  }
  const Integer target = std::min(moveToIndex_, GetFullColCount() - 1);
  const TRect to = TCustomGridEh::CellRect(target, 0, false);
  Integer landing = moveToIndex_ >= GetFullColCount() || movePosRightSite_ ? to.Right : to.Left;
  landing = std::clamp(landing, GetHorzAxis()->GetFixedBoundary(), GetHorzAxis()->GetRolInClientBoundary());
  if (UseRightToLeftAlignment()) landing = GetClientWidth() - landing;
  // The last move the grid saw; a scrolling tick keeps the mouse where it was.
  const TPoint at = ClientToScreen(TPoint(lastMovePos_.X - moveFromCellOriginDistance_, title.Top));
  const Integer mark = ClientToScreen(TPoint(landing, 0)).X;
  const Integer markSize = std::max(0, TCustomGridEh::CellRect(0, 0, false).Bottom - title.Bottom) + 4;
  TDBGridTitleDragWin* window = TDBGridTitleDragWin::GetTitleDragWin();
  if (window->GetVisible() && window->GetDrawObject() == column->GetTitle())
    window->SetBounds(at.X, at.Y, title.Width(), title.Height(), mark, markSize);
  else
    window->StartShowAnimated(column->GetTitle(),
                              TRect(ClientToScreen(TPoint(title.Left, title.Top)),
                                    ClientToScreen(TPoint(title.Right, title.Bottom))),
                              at, title.Width(), title.Height(), mark, markSize);
}

void TCustomDBGridEh::HideMoveLine() {
  // Cancelling a move in the row panel drops nothing.
  if (rowPanelMovingColumn_) {
    EndRowPanelColMoving(false);
    return;
  }
  TDBGridTitleDragWin* window = TDBGridTitleDragWin::GetTitleDragWin();
  if (window->GetVisible()) {
    // It flies to the place the marker points at: the column lands on that border.
    const Integer w = window->GetWidth(), mark = window->GetMovePointPos();
    const Integer left = mark >= window->GetLeft() + w / 2 ? mark - w : mark;
    window->HideAnimated(TRect(left, window->GetTop(), left + w, window->GetTop() + window->GetHeight()));
  }
  TCustomDBAxisGridEh::HideMoveLine();
}
