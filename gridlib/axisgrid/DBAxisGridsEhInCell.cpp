// What sits inside the data cells of the axis grid: the layout of a cell into place boxes (data area,
// edit buttons, cell buttons), the buffer of the visible cells' boxes that mouse hits are looked up in,
// the painting of buttons in cells, the mouse presses that reach them, and the current cell's button
// box of bars that show no text editor.
#include "gridlib/axisgrid/DBAxisGridsEh.h"
#include "gridlib/editors/DBCtrlsEh.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/ScopeGuard.h"

namespace {

// Styles without a case of their own, ebsGlyphEh among them, come out as the drop-down look.
// DrawEditButton paints ebsGlyphEh itself before it gets to this mapping, so that fallback does
// not show for glyph buttons.
TDrawButtonControlStyleEh PainterStyleOf(TEditButtonStyleEh style) {
  switch (style) {
    case ebsEllipsisEh:
      return bcsEllipsisEh;
    case ebsUpDownEh:
      return bcsUpDownEh;
    case ebsPlusEh:
      return bcsPlusEh;
    case ebsMinusEh:
      return bcsMinusEh;
    case ebsAltDropDownEh:
      return bcsAltDropDownEh;
    case ebsAltUpDownEh:
      return bcsAltUpDownEh;
    default:
      return bcsDropDownEh;
  }
}

// Used by DrawInCellEditButton to keep these two styles from being painted as pressed.
bool IsUpDownButtonStyle(TEditButtonStyleEh style) { return style == ebsUpDownEh || style == ebsAltUpDownEh; }

}  // namespace

// ======================= The buffer of visible boxes =======================

TCellPlaceBoxVisibleListEh::~TCellPlaceBoxVisibleListEh() { Reset(); }

// The result is a pair of buffer indexes, so it has to agree with the order that PlaceBoxAxisCells
// lays down when UpdateData fills the buffer. Change one and the other must follow, or hits land
// in a neighbour's box.
TPoint TCellPlaceBoxVisibleListEh::GridToPlaceBoxArrayCoord(TPoint gridCoord) const {
  TGridAxisDataEh* h = grid_->GetHorzAxis();
  TGridAxisDataEh* v = grid_->GetVertAxis();
  return TPoint(GridToPlaceBoxAxisCoordEh(gridCoord.X, h->GetFixedCelCount(), h->GetRolStartVisCel(),
                                          h->GetRolLastVisCel(), h->GetCelCount()),
                GridToPlaceBoxAxisCoordEh(gridCoord.Y, v->GetFixedCelCount(), v->GetRolStartVisCel(),
                                          v->GetRolLastVisCel(), v->GetCelCount()));
}

// Empties the boxes in place: they stay allocated and bufferValid_ is left as it was, so this
// alone does not bring about a refill. Reset is the call that does.
void TCellPlaceBoxVisibleListEh::Clear() {
  for (auto& column : buffer_)
    for (auto& box : column) box->Clear();
}

// The buffer is filled lazily: GetCellPlaceBox calls this before each lookup, and the layout of
// the visible cells is worked out just once until the next Reset.
void TCellPlaceBoxVisibleListEh::ValidateBuffer() {
  if (!bufferValid_) UpdateData();
}

// Destroys the boxes, so pointers obtained from GetPlaceBox or GetCellPlaceBox are dead
// afterwards. The next ValidateBuffer builds new ones.
void TCellPlaceBoxVisibleListEh::Reset() {
  buffer_.clear();
  bufferValid_ = false;
}

// Grows the buffer but never shrinks it, so boxes are reused when the visible area changes size.
// After 10 columns, a call for 6 leaves the last 4 in place with their old contents; UpdateData
// does not refill those. Boxes are held by pointer, so growing does not move them.
void TCellPlaceBoxVisibleListEh::SetColRowCount(Integer colCount, Integer rowCount) {
  if (static_cast<Integer>(buffer_.size()) < colCount) buffer_.resize(static_cast<size_t>(colCount));
  for (Integer c = 0; c < colCount; ++c) {
    auto& column = buffer_[static_cast<size_t>(c)];
    while (static_cast<Integer>(column.size()) < rowCount)
      column.push_back(std::make_unique<TInCellPlaceBoxEh>());
  }
}

// The buffer keeps ownership of the box. An index outside the buffer gives null.
TInCellPlaceBoxEh* TCellPlaceBoxVisibleListEh::GetPlaceBox(Integer col, Integer row) const {
  if (col < 0 || row < 0 || col >= static_cast<Integer>(buffer_.size())) return nullptr;
  const auto& column = buffer_[static_cast<size_t>(col)];
  // The row is checked against this column's own length, as columns can differ: 10 columns by 5
  // rows followed by 6 columns by 8 rows leaves the last 4 columns with 5 boxes.
  return row < static_cast<Integer>(column.size()) ? column[static_cast<size_t>(row)].get() : nullptr;
}

namespace {

// The grid coordinates of one axis in buffer order: fixed, visible rolling, contra.
std::vector<Integer> PlaceBoxAxisCells(TGridAxisDataEh* axis) {
  // With 2 fixed cells, 20 cells in total, rolling cells 5 to 9 in sight and 1 contra cell, the
  // list is 0, 1, 7, 8, 9, 10, 11, 20. Grid column 7 therefore sits at buffer index 2.
  std::vector<Integer> cells;
  const Integer fixed = axis->GetFixedCelCount();
  for (Integer i = 0; i < fixed; ++i) cells.push_back(i);
  if (axis->GetRolCelCount() > 0) {
    const Integer first = axis->GetRolStartVisCel(), last = axis->GetRolLastVisCel();
    // Rolling cells are counted from zero after the fixed ones, hence the added offset to get a
    // grid coordinate.
    for (Integer i = first; i <= last; ++i) cells.push_back(fixed + i);
  }
  // Contra cells are numbered on from the end of the ordinary cells, whether or not the rolling
  // part is scrolled to its end.
  for (Integer i = 0; i < axis->GetContraCelCount(); ++i) cells.push_back(axis->GetCelCount() + i);
  return cells;
}

}  // namespace

// The position in cols and rows is the buffer index, and the value found there is the grid
// coordinate whose layout goes into that box.
void TCellPlaceBoxVisibleListEh::UpdateData() {
  const std::vector<Integer> cols = PlaceBoxAxisCells(grid_->GetHorzAxis());
  const std::vector<Integer> rows = PlaceBoxAxisCells(grid_->GetVertAxis());
  SetColRowCount(static_cast<Integer>(cols.size()), static_cast<Integer>(rows.size()));
  for (size_t c = 0; c < cols.size(); ++c)
    for (size_t r = 0; r < rows.size(); ++r)
      grid_->UpdatePlaceBoxListForCell(cols[c], rows[r], buffer_[c][r].get());
  // Set last, so that an exception during the fill leaves the buffer invalid and the next lookup
  // tries again.
  bufferValid_ = true;
}

// ======================= Laying out a cell =======================

void TCustomDBAxisGridEh::FillCellPlaceBox(Integer col, Integer row, TInCellPlaceBoxEh* box,
                                           TAxisBarEh* bar) {
  // Just the difference between the two rectangles is used, as the thickness of the lines. A
  // column 80 wide whose rectangles measure 80 and 79 gives a layout 79 wide. The layout starts at
  // 0,0, so the box positions are relative to the cell and painting or hit testing has to add or
  // subtract the cell's corner.
  const TRect cell = CellRect(col, row, false);
  const TRect withLines = CellRect(col, row, true);
  // Sized like the whole column and row, less the lines drawn at the right and bottom.
  TRect r(0, 0, GetColWidths(col) - (withLines.Width() - cell.Width()),
          GetRowHeights(row) - (withLines.Height() - cell.Height()));
  FillCellPlaceBoxForRect(col, row, box, bar, r);
}

// Children are added in one order and placed in another. The data area is added first and so
// painted first, followed by the edit buttons and the cell buttons; from left to right they stand
// as left cell buttons, data, edit buttons, right cell buttons.
void TCustomDBAxisGridEh::FillCellPlaceBoxForRect(Integer col, Integer row, TInCellPlaceBoxEh* box,
                                                  TAxisBarEh* bar, TRect r) {
  box->Clear();
  // Without a bar the box stays cleared, with no children to draw or hit.
  if (!bar) return;
  // The layout keeps one pixel clear on each side for the 3D edge.
  if (IsCell3D(col, row, TGridDrawState{})) InflateRect(&r, -1, -1);
  box->SetAreaRect(r);
  // Room for the separating line that DrawEditButton paints under the same condition, flat and
  // without themes. The two conditions must stay alike.
  const Integer extra = GetFlat() && !ThemesEnabledEh() ? 1 : 0;
  const Integer buttonHeight = std::min(bar->CalcEditButtonHeight(), r.Height());
  // This child is given no control, and that is how DrawCellPlaceBoxes tells the data area from a
  // button.
  TInCellPlaceBoxEh* data = box->AddChild();
  struct Placed {
    TInCellPlaceBoxEh* box;
    Integer width;
  };
  std::vector<Placed> leftCells, editButtons, rightCells;
  auto add = [&](std::vector<Placed>& list, TEditButtonEh* button, Integer width) {
    TInCellPlaceBoxEh* child = box->AddChild();
    child->SetControl(button);
    list.push_back({child, width});
  };
  // With extra at 1, a button of width 20 takes 22 pixels, and one without a width takes
  // inplaceEditorButtonWidth_ plus 1.
  auto furtherWidth = [&](TEditButtonEh* b) {
    return extra + (b->GetWidth() >= 1 ? b->GetWidth() + extra : inplaceEditorButtonWidth_);
  };
  // The main button goes first, then the further ones in collection order. Hidden buttons get no
  // box and take up no room.
  if (bar->CanShowEditButton()) {
    if (bar->GetEditButton()->GetVisible())
      add(editButtons, bar->GetEditButton(), bar->EditButtonWidth(bar->GetEditButton()));
    for (Integer i = 0; bar->HasEditButtons() && i < bar->GetEditButtons()->GetCount(); ++i) {
      TEditButtonEh* b = bar->GetEditButtons()->GetEditButton(i);
      if (b->GetVisible()) add(editButtons, b, furtherWidth(b));
    }
  }
  // Cell buttons do not depend on CanShowEditButton: they are laid out even where the bar's edit
  // buttons are not.
  for (Integer i = 0; bar->HasCellButtons() && i < bar->GetCellButtons()->GetCount(); ++i) {
    TCellButtonEh* b = bar->GetCellButtons()->GetCellButton(i);
    if (b->GetVisible())
      add(b->GetHorzPlacement() == ebhpLeftEh ? leftCells : rightCells, b, furtherWidth(b));
  }
  // The widths are summed before anything is placed, because the data area ends where the buttons
  // to its right begin.
  Integer buttonsWidth = 0;
  for (const auto* list : {&leftCells, &editButtons, &rightCells})
    for (const Placed& p : *list) buttonsWidth += p.width;
  Integer x = r.Left;
  // Moves the shared x along as it goes, so the calls must be made from left to right. The control
  // rectangles stop at the button height, while the area rectangle runs down to the bottom of the
  // cell.
  auto place = [&](const std::vector<Placed>& list) {
    for (const Placed& p : list) {
      const TRect client(x, r.Top, x + p.width, r.Top + buttonHeight);
      p.box->SetCtrlClientRect(client);
      p.box->SetControlRect(client);
      p.box->SetAreaRect(TRect(x, r.Top, x + p.width, r.Bottom));
      x += p.width;
    }
  };
  place(leftCells);
  // In a cell 100 wide with 18 of left buttons, 17 of edit buttons and 20 of right buttons, the
  // data runs from 18 to 63, the edit buttons to 80 and the right ones to 100. If the buttons need
  // more than the cell has, the data area shrinks to zero width instead of going negative, and the
  // later buttons run past the right edge.
  const TRect dataRect(x, r.Top, std::max(x, x + r.Width() - buttonsWidth), r.Bottom);
  data->SetCtrlClientRect(dataRect);
  data->SetAreaRect(dataRect);
  x = dataRect.Right;
  place(editButtons);
  place(rightCells);
}

// Null means there is no box to look in: no list, a negative coordinate, or a rolling cell out of
// sight. The box belongs to the list and should not be kept across a Reset.
TInCellPlaceBoxEh* TCustomDBAxisGridEh::GetCellPlaceBox(Integer col, Integer row) {
  if (!cellPlaceBoxVisibleList_) return nullptr;
  cellPlaceBoxVisibleList_->ValidateBuffer();
  TGridAxisDataEh* h = GetHorzAxis();
  TGridAxisDataEh* v = GetVertAxis();
  // A rolling cell scrolled out of sight has no box.
  auto visible = [](TGridAxisDataEh* axis, Integer i) {
    if (i < axis->GetFixedCelCount() || i >= axis->GetCelCount()) return true;
    const Integer rolling = i - axis->GetFixedCelCount();
    return rolling >= axis->GetRolStartVisCel() && rolling <= axis->GetRolLastVisCel();
  };
  // Tested before the translation, since a cell scrolled out of sight has no slot in the buffer
  // and must not be mapped to one.
  if (col < 0 || row < 0 || !visible(h, col) || !visible(v, row)) return nullptr;
  const TPoint at = cellPlaceBoxVisibleList_->GridToPlaceBoxArrayCoord(TPoint(col, row));
  return cellPlaceBoxVisibleList_->GetPlaceBox(at.X, at.Y);
}

// Takes y before x, the reverse of GetChildAtPos, and both relative to the cell's corner. Callers
// have to pass them in that order; swapped arguments would compile without complaint.
TInCellPlaceBoxEh* TCustomDBAxisGridEh::GetInCellControlAtPos(Integer col, Integer row, Integer y, Integer x,
                                                              TAxisBarEh*) {
  TInCellPlaceBoxEh* box = GetCellPlaceBox(col, row);
  return box ? box->GetChildAtPos(x, y) : nullptr;
}

// Turns a mouse point in client coordinates into one relative to the cell's layout, the form
// GetInCellControlAtPos expects.
TPoint TCustomDBAxisGridEh::InCellLayoutPos(Integer col, Integer row, TPoint pos) {
  // The qualified call takes the base grid's rectangle, bypassing an override of CellRect.
  const TRect r = TCustomGridEh::CellRect(col, row, false);
  // Mirroring comes before the subtraction. With a right-to-left client 400 wide and a cell
  // starting at 5, a mouse X of 390 becomes 10 and then 5.
  const TPoint at = ReflectHintPoint(pos);
  return TPoint(at.X - r.Left, at.Y - r.Top);
}

void TCustomDBAxisGridEh::UpdatePlaceBoxListForCell(Integer col, Integer row, TInCellPlaceBoxEh* box) {
  // Fixed and contra cells hold no bar data, so GetCellAxisBar is not asked about them and their
  // boxes are cleared. Clearing matters because the buffer reuses boxes that may still hold
  // another cell's layout.
  const bool data =
      col >= GetFixedColCount() && col < GetColCount() && row >= GetFixedRowCount() && row < GetRowCount();
  TAxisBarEh* bar = data ? GetCellAxisBar(col, row) : nullptr;
  if (bar)
    FillCellPlaceBox(col, row, box, bar);
  else
    box->Clear();
}

// ======================= Drawing buttons in cells =======================

void TCustomDBAxisGridEh::DrawCellPlaceBoxes(TGridCoord cell, TGridCoord areaCell, TInCellPlaceBoxEh* box,
                                             const TRect& areaRect, TAxisColCellParamsEh* params,
                                             TAxisBarEh* bar) {
  TCanvas* canvas = GetCanvas();
  // Painting a child may change the brush, so the cell's background is remembered, set again
  // before each child and restored at the end.
  const TColor background = canvas->GetBrush()->GetColor();
  for (Integer i = 0; i < box->GetChildCount(); ++i) {
    TInCellPlaceBoxEh* child = box->GetChildItem(i);
    // No control means the data area. Controls that implement IInCellControlEh paint themselves;
    // this test comes first, so a plain TEditButtonEh is handled here only when it lacks that
    // interface.
    TObject* control = child->GetControl();
    canvas->GetBrush()->SetColor(background);
    if (!control)
      DrawDataCellContent(cell, areaCell, child->GetCtrlClientRect(), params, areaRect, bar);
    else if (auto* inCell = dynamic_cast<IInCellControlEh*>(control))
      inCell->DrawInCell(this, canvas, cell, child, areaRect, bar);
    else if (auto* button = dynamic_cast<TEditButtonEh*>(control))
      DrawInCellEditButton(canvas, cell, child, areaRect, bar, button);
  }
  canvas->GetBrush()->SetColor(background);
}

void TCustomDBAxisGridEh::DrawInCellEditButton(TCanvas* canvas, TGridCoord cell, TInCellPlaceBoxEh* box,
                                               const TRect& cellRect, TAxisBarEh* bar,
                                               TEditButtonEh* button) {
  // The layout is relative to the cell, so the button is moved to the cell's place on the canvas
  // before the mouse test and the painting.
  TRect control = box->GetCtrlClientRect();
  OffsetRect(&control, cellRect.Left, cellRect.Top);
  // This value survives in one case only, a button whose background is always drawn and that is
  // not under the mouse. The other paths reset it to 0, which means opaque.
  Integer transparency = GetEditButtonTransparency(cell.X, cell.Y, button, 0, bar);
  const bool hot = IsMouseInRect(control);
  bool back = true;
  // An always-drawn background turns opaque under the mouse, a never-drawn one leaves just the
  // button's sign, and the default shows the background only while the mouse is over the button.
  switch (button->GetDrawBackTime()) {
    case edbtAlwaysEh:
      if (hot) transparency = 0;
      break;
    case edbtNeverEh:
      back = false;
      transparency = 0;
      break;
    default:
      back = hot;
      transparency = 0;
      break;
  }
  // Up-down styles are passed on as not pressed even while they are held.
  const bool pressed = IsMouseDownPlace(cell, button) && !IsUpDownButtonStyle(button->GetStyle());
  TEditButtonImagesEh* images = button->GetImages();
  DrawEditButton(bar, canvas, back, images->GetNormalIndex(), images->GetNormalImages(), transparency,
                 button->GetGlyph(), canvas->GetBrush()->GetColor(), dataLink_->GetActive(), GetFlat(), hot,
                 pressed ? 1 : 0, cellRect, control, button->GetStyle());
}

// Paints straight onto the canvas when opaque. When translucent, it paints onto a scratch bitmap
// at the same coordinates and blends the visible part back at the end. Parts of the button outside
// masterRect are cut off.
void TCustomDBAxisGridEh::DrawEditButton(TAxisBarEh* bar, TCanvas* canvas, bool drawBack, Integer imageIndex,
                                         TCustomImageList* images, Integer transparency, TBitmap* glyph,
                                         TColor fillColor, bool enabled, bool flat, bool hot,
                                         Integer downButton, const TRect& masterRect, TRect buttonRect,
                                         TEditButtonStyleEh style) {
  const bool rightToLeft = GetCanvasRightToLeftReflected() || (bar && bar->UseRightToLeftAlignment());
  // The shift is made before the intersection, so clipping and painting both work with the moved
  // rectangle.
  if (rightToLeft) OffsetRect(&buttonRect, -1, 0);
  TRect visible;
  // Leaves before the scratch bitmap is captured or a clip region set, so there is nothing to
  // undo.
  if (!IntersectRect(&visible, buttonRect, masterRect)) return;
  const bool clip = !(visible == buttonRect);
  // A translucent button is painted on the shared scratch bitmap over the fill, then blended in.
  TCacheAlphaBitmapEh* scratch = nullptr;
  TCanvas* target = canvas;
  // The cell's colour is laid down first, as the blend mixes the button with what is already on
  // the canvas. At 100 or more the button is invisible and that fill is the whole result.
  if (transparency > 0) {
    if (fillColor != clNone) {
      canvas->GetBrush()->SetColor(fillColor);
      canvas->FillRect(visible);
    }
    if (transparency >= 100) return;
    // Big enough for the client area and for a button reaching beyond it, because the button is
    // painted at its grid coordinates and not moved to 0,0.
    scratch = GetCacheAlphaBitmapEh(std::max(GetClientWidth(), buttonRect.Right),
                                    std::max(GetClientHeight(), buttonRect.Bottom));
    scratch->Capture();
    target = scratch->GetCanvas();
    target->GetBrush()->SetColor(fillColor == clNone ? canvas->GetBrush()->GetColor() : fillColor);
    target->FillRect(buttonRect);
  }
  // Gives the shared bitmap back on each way out. It runs after the final AlphaBlend, which still
  // reads from the bitmap.
  auto release = MakeScopeExit([scratch] {
    if (scratch) scratch->Release();
  });
  HRGN saved = nullptr;
  if (clip) saved = SelectClipRectEh(target, masterRect);
  // This line uses up the extra pixel reserved by the layout. A button from 63 to 81 gets its line
  // at 63 and its face from 64 to 81.
  if (flat && !ThemesEnabledEh()) {
    // A flat button without themes is set off from the text by a line of its own, on its leading edge.
    target->GetBrush()->SetColor(hot || fillColor == clNone ? clBtnFace : fillColor);
    if (rightToLeft) {
      target->FillRect(TRect(buttonRect.Right - 1, buttonRect.Top, buttonRect.Right, buttonRect.Bottom));
      --buttonRect.Right;
    } else {
      target->FillRect(TRect(buttonRect.Left, buttonRect.Top, buttonRect.Left + 1, buttonRect.Bottom));
      ++buttonRect.Left;
    }
  }
  // Glyph buttons are composed here from a frame and an image; the other styles are left to the
  // common button painter.
  if (style == ebsGlyphEh) {
    if (drawBack) {
      DrawButtonFrameEh(target, buttonRect, fillColor, enabled, hot, flat, downButton > 0);
      InflateRect(&buttonRect, -2, -2);
    } else if (fillColor != clNone) {
      target->GetBrush()->SetColor(fillColor);
      target->FillRect(buttonRect);
    }
    // A pressed button's image moves one pixel right and down.
    const Integer shift = downButton > 0 ? 1 : 0;
    // The image list wins when it has a usable index; the bitmap is the fallback. In a button from
    // 63 to 81, a 16-pixel image starts at (63 + 81 - 16) / 2 = 64, or 65 when pressed.
    if (images && imageIndex >= 0) {
      const Integer x = (buttonRect.Left + buttonRect.Right - images->GetWidth()) / 2 + shift;
      const Integer y = (buttonRect.Top + buttonRect.Bottom - images->GetHeight()) / 2 + shift;
      images->Draw(target, x, y, imageIndex, enabled);
    } else if (glyph && !glyph->GetEmpty()) {
      target->Draw((buttonRect.Left + buttonRect.Right - glyph->GetWidth()) / 2 + shift,
                   (buttonRect.Top + buttonRect.Bottom - glyph->GetHeight()) / 2 + shift, glyph);
    }
  } else {
    DrawButtonControlEh(target, buttonRect, fillColor, PainterStyleOf(style), downButton, flat, hot, enabled,
                        cbUnchecked, 1.0, drawBack);
  }
  // The old region goes back onto the same canvas it was taken from, before the blend reads from
  // it.
  if (clip) RestoreClipRgnEh(target, saved);
  if (!scratch) return;
  BLENDFUNCTION blend;
  blend.BlendOp = AC_SRC_OVER;
  // Transparency is between 1 and 99 here, and the cast cuts off the fraction: 30 gives 70 * 2.55,
  // which becomes 178 out of 255.
  blend.SourceConstantAlpha = static_cast<Byte>(static_cast<Integer>((100 - transparency) * 2.55));
  blend.AlphaFormat = GetGridLibManager()->GetUseAlphaFormatInAlphaBlend() ? AC_SRC_ALPHA : 0;
  // Source and destination share the same rectangle, so nothing is stretched; this relies on the
  // scratch bitmap using grid coordinates.
  AlphaBlend(canvas->GetHandle(), visible.Left, visible.Top, visible.Width(), visible.Height(),
             target->GetHandle(), visible.Left, visible.Top, visible.Width(), visible.Height(), blend);
}

// ======================= Presses on in-cell controls =======================

bool TCustomDBAxisGridEh::IsMouseDownPlace(TGridCoord cell, TObject* control) const {
  // The cell has to match as well as the control, because one button object serves the cells of
  // its bar in many rows. Without the cell test they would all look pressed.
  return mouseDownInCellPlaceBox_ && mouseDownInCellPlaceBox_->GetControl() == control &&
         inCellMouseDownCell_.X == cell.X && inCellMouseDownCell_.Y == cell.Y;
}

// Stores a pointer to a box it does not own, and repaints the cell so that the pressed look
// appears.
void TCustomDBAxisGridEh::SetMouseDownInCellPlaceBox(TInCellPlaceBoxEh* box, TGridCoord cell) {
  mouseDownInCellPlaceBox_ = box;
  inCellMouseDownCell_ = cell;
  if (box) InvalidateCell(cell.X, cell.Y);
}

// The press is forgotten before the cell is invalidated, so the repaint shows the button released.
// With no press under way nothing happens.
void TCustomDBAxisGridEh::ReleaseInCellPress() {
  if (!mouseDownInCellPlaceBox_) return;
  const TGridCoord cell = inCellMouseDownCell_;
  mouseDownInCellPlaceBox_ = nullptr;
  inCellMouseDownCell_ = TGridCoord{-1, -1};
  // The grid may have become smaller since the press, in which case the remembered cell no longer
  // exists and is not repainted.
  if (cell.X < GetColCount() && cell.Y < GetRowCount()) InvalidateCell(cell.X, cell.Y);
}

// A press on a control drawn in a data cell goes to that control: a cell button takes it itself (the
// cell becomes current), an edit button opens the cell editor, whose button takes it.
bool TCustomDBAxisGridEh::InCellMouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  // Returning false leaves the press to the caller's ordinary handling; true means it has been
  // dealt with here.
  if (button != mbLeft || shift.Contains(ssDouble)) return false;
  const TGridCoord cell = MouseCoord(x, y);
  if (cell.X < GetFixedColCount() || cell.Y < GetFixedRowCount() || cell.X >= GetColCount() ||
      cell.Y >= GetRowCount())
    return false;
  const TPoint at = InCellLayoutPos(cell.X, cell.Y, TPoint(x, y));
  TInCellPlaceBoxEh* child =
      GetInCellControlAtPos(cell.X, cell.Y, at.Y, at.X, GetCellAxisBar(cell.X, cell.Y));
  // A press on the data area ends up here too: its control is null, the cast gives null and the
  // press is passed on.
  auto* control = child ? dynamic_cast<IInCellControlEh*>(child->GetControl()) : nullptr;
  if (!control) return false;
  if (!control->InCellMouseDownShowsEditor()) {
    if (!HasFocusWithin() && CanFocus()) SetFocus();
    if (cell.X != GetCol() || cell.Y != GetRow()) FocusCell(cell.X, cell.Y, true);
    // The control gets the point relative to its own corner: 70 in the cell and a left edge of 63
    // makes 7.
    const TRect c = child->GetCtrlClientRect();
    control->InCellMouseDown(this, cell, at.X - c.Left, at.Y - c.Top, shift, button, child);
    return true;
  }
  // The ordinary mouse handling runs first and the editor is opened after it, since the editor's
  // button strip is needed for the press to be handed on.
  inherited::MouseDown(button, shift, x, y);
  ShowEditor();
  TDBAxisGridInplaceEdit* editor = GetAxisInplaceEditor();
  // Still true without an editor: the inherited handler has already seen this press, and a false
  // would let it be handled twice.
  if (!editor || !editor->Visible() || !editor->GetButtonsBox()) return true;
  // The press is that of the same button in the editor's strip.
  for (const auto& entry : editor->GetButtonsBox()->GetBtnCtlList())
    if (entry.EditButton == child->GetControl() && entry.EditButtonControl) {
      // The call needs both variables, but their results are not used afterwards.
      bool autoRepeat = false, handled = false;
      editor->EditButtonDown(entry.EditButtonControl, true, autoRepeat, handled);
      break;
    }
  return true;
}

// While an in-cell press is under way, the release goes to the pressed control and the inherited
// handler is not called.
void TCustomDBAxisGridEh::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  TInCellPlaceBoxEh* box = mouseDownInCellPlaceBox_;
  if (!box) return inherited::MouseUp(button, shift, x, y);
  const TGridCoord cell = inCellMouseDownCell_;
  // Measured from the cell where the press began, even if the mouse has left it, so the control
  // may get negative or oversized coordinates.
  const TPoint at = InCellLayoutPos(cell.X, cell.Y, TPoint(x, y));
  const TRect c = box->GetCtrlClientRect();
  if (auto* control = dynamic_cast<IInCellControlEh*>(box->GetControl()))
    control->InCellMouseUp(this, cell, at.X - c.Left, at.Y - c.Top, shift, button, box);
  // Comes after InCellMouseUp, so the control can still find its press recorded while it handles
  // the release.
  ReleaseInCellPress();
}

// ======================= The current cell's button box =======================

TEditButtonsBoxEh* TCustomDBAxisGridEh::GetEditButtonsBox() {
  // Created on first use, hidden and without size, so it does not show before PlaceEditButtonsBox
  // gives it a bar and a place. The callback lets the box obtain its button controls from the
  // grid.
  if (!editButtonsBox_) {
    editButtonsBox_ = new TEditButtonsBoxEh(this);
    editButtonsBox_->SetBounds(0, 0, 0, 0);
    editButtonsBox_->SetVisible(false);
    editButtonsBox_->SetParent(this);
    editButtonsBox_->OnCreateEditButtonControl = [this](TObject*, TEditButtonControlEh*& control) {
      CreateEditButtonControl(control);
    };
  }
  return editButtonsBox_;
}

void TCustomDBAxisGridEh::CreateEditButtonControl(TEditButtonControlEh*& control) {
  control = new TEditButtonControlEh(this);
  control->SetBounds(0, 0, 10, 17);
  control->SetVisible(true);
}

// Looks at the field and not at GetEditButtonsBox, so that asking does not create the box.
bool TCustomDBAxisGridEh::EditButtonsBoxVisible() { return editButtonsBox_ && editButtonsBox_->GetVisible(); }

void TCustomDBAxisGridEh::HideEditButtonsBox() {
  if (EditButtonsBoxVisible()) editButtonsBox_->SetVisible(false);
}

void TCustomDBAxisGridEh::PlaceEditButtonsBox() {
  // During destruction the box must not be created or moved any more.
  if (!axisBars_ || IsDestroying()) return;
  const Integer index = GetSelectedIndex();
  // A selected index outside the bars gives no bar, and the box is then hidden below.
  TAxisBarEh* bar = index >= 0 && index < axisBars_->GetCount() ? axisBars_->GetAxisBar(index) : nullptr;
  if (bar && bar->InCellButtonsBoxVisible() && GetRow() >= GetFixedRowCount()) {
    // GetEditButtonsBox creates the box if needed, so a grid whose bars do not call for it goes
    // without one.
    bar->PlaceInCellEditButtons(GetEditButtonsBox(),
                                bar->GetEditButtonsBoxRect(CellRect(GetCol(), GetRow(), false)));
    return;
  }
  HideEditButtonsBox();
}

// ======================= The bar's side of its buttons =======================

Integer TAxisBarEh::EditButtonWidth(TEditButtonEh* button) {
  // A width of 0 means unset. Then a grid that is not flat takes the system's scroll bar width,
  // and a flat one the default, plus one pixel for the separating line when there are no themes. A
  // bar without a grid is treated as flat.
  if (button->GetWidth() != 0) return button->GetWidth();
  if (grid_ && !grid_->GetFlat()) return GetSystemMetrics(SM_CXVSCROLL);
  return DefaultEditButtonWidthEh() + (ThemesEnabledEh() ? 0 : 1);
}

namespace {

// Counts the visible buttons of one side; the sum is that side's margin, taken off the text area
// when a data hint is worked out.
Integer CellButtonsWidth(TAxisBarEh* bar, TEditButtonHorzPlacementEh placement) {
  Integer width = 0;
  for (Integer i = 0; bar->HasCellButtons() && i < bar->GetCellButtons()->GetCount(); ++i) {
    TCellButtonEh* b = bar->GetCellButtons()->GetCellButton(i);
    if (b->GetVisible() && b->GetHorzPlacement() == placement) width += bar->EditButtonWidth(b);
  }
  return width;
}

}  // namespace

Integer TAxisBarEh::GetCellEditorLeftMargin() { return CellButtonsWidth(this, ebhpLeftEh); }
Integer TAxisBarEh::GetCellEditorRightMargin() { return CellButtonsWidth(this, ebhpRightEh); }

void TAxisBarEh::PlaceInCellEditButtons(TEditButtonsBoxEh* box, const TRect& rect) {
  if (!InCellButtonsBoxVisible()) return;
  // The grid has a single box for its bars, so the handlers are pointed at this bar each time the
  // box is placed. Otherwise clicks would go to the bar that used it before.
  box->OnDown = TButtonDownEventEh(this, &TAxisBarEh::InCellEditButtonDown);
  box->OnClick = TNotifyEvent(this, &TAxisBarEh::InCellEditButtonClick);
  box->OnMouseMove = TMouseMoveEvent(this, &TAxisBarEh::InCellEditButtonMouseMove);
  box->OnMouseUp = TMouseEvent(this, &TAxisBarEh::InCellEditButtonMouseUp);
  LayoutInCellEditButtons(box, rect);
  UpdateInCellEditButtonsState(box);
}

void TAxisBarEh::LayoutInCellEditButtons(TEditButtonsBoxEh* box, const TRect& rect) {
  box->BeginLayout();
  // Slot 0 is the main button and slot i + 1 the further button i. The click and down handlers
  // find the button from its slot, so they depend on this order.
  box->SetButtonsCount(1 + GetEditButtons()->GetCount());
  box->SetFlat(grid_ && grid_->GetFlat());
  box->SetMaxButtonHeight(rect.Height());
  box->BtnCtlList()[0].EditButton = GetEditButton();
  for (Integer i = 0; i < GetEditButtons()->GetCount(); ++i)
    box->BtnCtlList()[static_cast<size_t>(i) + 1].EditButton = GetEditButtons()->GetEditButton(i);
  box->EndLayout();
  // Read after EndLayout, when the box knows its buttons. A width of zero means there is nothing
  // to show, and the box is hidden.
  const Integer width = box->GetButtonsWidth();
  if (width <= 0) {
    box->SetVisible(false);
    return;
  }
  // Set against the right edge: with the edge at 200 and 34 of buttons, the box starts at 166.
  box->SetBounds(rect.Right - width, rect.Top, width, rect.Height());
  box->SetVisible(true);
}

void TAxisBarEh::UpdateInCellEditButtonsState(TEditButtonsBoxEh* box) {
  box->SetBorderActive(true);
  box->UpdateEditButtonControlsState();
  TEditButtonEh* main = GetEditButton();
  // The default action goes to the main button if it is visible and has no handler of its own.
  main->ParentDefinedDefaultAction = main->GetVisible() && !main->OnClick && !main->OnDown;
  for (Integer i = 0; i < GetEditButtons()->GetCount(); ++i) {
    TEditButtonEh* b = GetEditButtons()->GetEditButton(i);
    // Failing the main button, the further buttons without handlers get it. With the main one
    // hidden and two others, the second having an OnClick, the first gets true and the second
    // false.
    b->ParentDefinedDefaultAction = !main->ParentDefinedDefaultAction && !b->OnClick && !b->OnDown;
  }
}

namespace {

// The position of a control in the box's list, -1 when it is not there.
Integer BoxIndexOf(TEditButtonsBoxEh* box, TObject* control) {
  const auto& list = box->GetBtnCtlList();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].EditButtonControl == control) return static_cast<Integer>(i);
  return -1;
}

}  // namespace

// The sender is the control on screen; its slot in the box leads back to the button definition. A
// control that is not in the list is ignored.
void TAxisBarEh::InCellEditButtonClick(TObject* sender) {
  if (!grid_) return;
  TEditButtonsBoxEh* box = grid_->GetEditButtonsBox();
  const Integer index = BoxIndexOf(box, sender);
  if (index < 0) return;
  bool handled = false;
  if (index == 0) {
    TAxisBarMainEditButtonEh* main = GetEditButton();
    const TCellButtonStyleEh style = GetButtonStyle();
    // For these styles the grid is told of the click before the button's own handler runs, and
    // whatever that handler sets in handled.
    if (style == TCellButtonStyleEh::cbsEllipsis || style == TCellButtonStyleEh::cbsDropDown ||
        style == TCellButtonStyleEh::cbsAltDropDown)
      grid_->EditButtonClick(this, main);
    if (main->OnClick) main->OnClick(sender, handled);
    // A handler that sets handled suppresses the default action. The false marks a click;
    // InCellEditButtonDown passes true for a press.
    if (!handled && main->GetDefaultAction())
      grid_->EditButtonDefaultAction(this, grid_, main, false, handled);
    return;
  }
  // The collection may have lost buttons since the box was laid out, so the slot is checked again.
  if (index - 1 >= GetEditButtons()->GetCount()) return;
  TEditButtonEh* button = GetEditButtons()->GetEditButton(index - 1);
  button->Click(sender, handled);
  if (!handled && button->GetDefaultAction())
    grid_->EditButtonDefaultAction(this, grid_, button, false, handled);
}

void TAxisBarEh::InCellEditButtonDown(TObject* sender, bool topButton, bool& autoRepeat, bool& handled) {
  // Reset first, so the early returns below report the press as not handled.
  handled = false;
  if (!grid_) return;
  // The grid takes the focus even when the control turns out not to belong to a known button.
  if (grid_->CanFocus()) grid_->SetFocus();
  const Integer index = BoxIndexOf(grid_->GetEditButtonsBox(), sender);
  if (index < 0) return;
  TEditButtonEh* button = index == 0 ? GetEditButton()
                          : index - 1 < GetEditButtons()->GetCount()
                              ? GetEditButtons()->GetEditButton(index - 1)
                              : nullptr;
  if (!button) return;
  if (button->OnDown) button->OnDown(sender, topButton, autoRepeat, handled);
  if (!handled && button->GetDefaultAction())
    grid_->EditButtonDefaultAction(this, grid_, button, true, handled);
}

// ======================= A bar's button drawn in a cell =======================

void TAxisBarEditButtonEh::DrawInCell(TCustomDBAxisGridEh* grid, TCanvas* canvas, TGridCoord cell,
                                      TInCellPlaceBoxEh* box, const TRect& cellRect, TAxisBarEh* bar) {
  // Closes the circle from DrawCellPlaceBoxes: the button is called through its interface and
  // hands itself back to the grid, which holds the press and mouse state needed to paint it.
  grid->DrawInCellEditButton(canvas, cell, box, cellRect, bar, this);
}

// ======================= Data hints =======================

TFont* TCustomDBAxisGridEh::GetHintFont() {
  // One font is kept for the hints. Hint parameters are given a pointer to it, so the grid must
  // outlive their use, and the next hint overwrites its settings.
  if (!hintFont_) hintFont_ = std::make_unique<TFont>();
  return hintFont_.get();
}

bool TCustomDBAxisGridEh::TextExceedsCellRect(TCanvas* canvas, Integer margin, bool endEllipsis,
                                              bool alignNotLeft, Integer& height, Integer& width,
                                              bool singleLine, bool wrap, const TRect& rect,
                                              const String& text) {
  TRect r = rect;
  // Text with an end ellipsis that is not left-aligned has three pixels less to fit in.
  if (endEllipsis && alignNotLeft) r.Right -= 3;
  // At least 1, so that a very narrow cell still gives the measuring a width to wrap to.
  const Integer available = std::max<Integer>(1, r.Width() - margin - 4);
  TRect measured(0, 0, available, 0);
  // DT_CALCRECT makes DrawText measure without drawing; the size comes back in measured and is
  // passed on to the caller whatever the answer is.
  UINT format = DT_CALCRECT | DT_NOPREFIX | (wrap ? DT_WORDBREAK : 0U) | (singleLine ? DT_SINGLELINE : 0U);
  DrawText(canvas->GetHandle(), text.c_str(), static_cast<Integer>(text.size()), &measured, format);
  width = measured.Width();
  height = measured.Height();
  // With a rectangle 100 wide and no margin, text of 97 exceeds the 96 available. With a height of
  // 20 and an interlinear_ of 4, text 18 high exceeds the 17 left.
  return r.Width() - margin - 4 < width || r.Height() - interlinear_ + 1 < height;
}

void TCustomDBAxisGridEh::DefaultFillDataHintShowInfo(TPoint cursorPos, TGridCoord cell, TAxisBarEh* bar,
                                                      TDBAxisGridDataHintParamsEh* params) {
  // An empty HintStr on return means no hint. On entry CursorRect may hold the part of the cell to
  // consider; on return with a hint it is the area the hint belongs to.
  params->HintStr.clear();
  if (!bar) return;
  const TAxisBarEhType type = bar->GetBarType();
  String text;
  // These cells show a picture or a check box, so the hint text is the pick list entry at the same
  // position. An index outside the list leaves the text empty.
  if (type == ctKeyImageList || type == ctCheckboxes) {
    Integer index = -1;
    if (type == ctCheckboxes)
      index = static_cast<Integer>(bar->GetCheckboxState());
    else if (bar->GetField())
      index = bar->GetKeyList()->IndexOf(bar->GetField()->GetText());
    if (index >= 0 && index < bar->GetPickList()->GetCount()) text = bar->GetPickList()->Get(index);
  } else if (bar->GetField()) {
    text = bar->DisplayText();
  }
  // The cell's boxes stand as laid out, left to right.
  const TRect cellRect = CellRect(cell.X, cell.Y, false);
  const TPoint at = ReflectHintPoint(cursorPos);
  // An edit button under the mouse shows its own hint.
  if (TInCellPlaceBoxEh* child =
          GetInCellControlAtPos(cell.X, cell.Y, at.Y - cellRect.Top, at.X - cellRect.Left, bar)) {
    if (auto* button = dynamic_cast<TEditButtonEh*>(child->GetControl())) {
      // Returns even when the button's hint is empty, so the cell's text does not pop up over a
      // button.
      params->HintStr = button->GetHint();
      TRect r = child->GetCtrlClientRect();
      OffsetRect(&r, cellRect.Left, cellRect.Top);
      // The box is in unmirrored layout coordinates, while the caller expects client coordinates,
      // so it is mirrored back.
      params->CursorRect = ReflectHintRect(r);
      params->EditButtonControl = button;
      return;
    }
  }
  // The text area: the caller's area of the cell (a panel column's place, say) less its buttons.
  TRect textArea = params->CursorRect.IsEmpty() ? cellRect : ReflectHintRect(params->CursorRect);
  textArea.Left += bar->GetCellEditorLeftMargin();
  textArea.Right -= bar->GetCellEditorRightMargin();
  if (bar->CanShowEditButton()) textArea.Right -= bar->EditButtonsWidth();
  const Integer textRight = textArea.Right;
  TRect hintRect = textArea;
  // With the mouse over the edit buttons' side the data text gives no hint.
  if (bar->CanShowEditButton() && at.X > textRight) text.clear();
  const TAlignment alignment =
      type == ctKeyImageList || type == ctCheckboxes ? taLeftJustify : bar->GetAlignment();
  const bool wrap = bar->GetWordWrap() && bar->CurLineWordWrap(textArea.Height());
  GetHintFont()->Assign(bar->GetFont());
  GetHintFont()->SetColor(clWindowText);
  // Measured on a canvas of its own: the grid's draws only while it paints.
  TBitmap scratch;
  scratch.SetSize(1, 1);
  TCanvas* measure = scratch.GetCanvas();
  // The measuring font must be the one the hint and cell use, or the test for text that does not
  // fit would be off.
  measure->GetFont()->Assign(GetHintFont());
  Integer width = 0, height = 0;
  // Picture and check box cells always count as exceeding, since their text is not visible in the
  // cell. The measuring is skipped then and width stays 0, which does no harm because their
  // alignment is forced to left and that branch does not use it.
  const bool exceeds =
      type == ctKeyImageList || type == ctCheckboxes ||
      TextExceedsCellRect(measure, wrap ? 2 : 0, bar->GetEndEllipsis(), alignment != taLeftJustify, height,
                          width, !wrap, wrap, hintRect, text);
  if (text.empty() || !(exceeds || (alignment == taRightJustify && hintRect.Right < textRight - 2))) return;
  params->HintStr = text;
  params->CursorRect = ReflectHintRect(hintRect);
  params->HintFont = GetHintFont();
  const Integer d = GetFlat() ? 2 : 1;
  TPoint pos;
  // Places the hint over the cell's text. With the text area from 100 to 200 and text 120 wide,
  // right alignment gives 200 - 120 - 6 = 74, and centring 200 + 60 - 120 - 48 - 5 = 87. Each then
  // moves one pixel to the right.
  if (alignment == taLeftJustify)
    pos = TPoint(hintRect.Left - 1, hintRect.Top - d);
  else if (alignment == taRightJustify)
    pos = TPoint(textRight - width - 6, hintRect.Top - d);
  else
    pos = TPoint(textRight + width / 2 - width - (textRight - hintRect.Left - 4) / 2 - 5, hintRect.Top - d);
  ++pos.X;
  // Has to be set before the next line, which measures the mirrored hint window with this width.
  if (wrap) params->HintMaxWidth = hintRect.Width() - 4;
  params->HintPos = HintWindowPosToClient(pos, text, params->HintMaxWidth);
}

// Its own inverse: applying it twice gives back the first point, so the same function serves both
// directions between mouse and layout.
TPoint TCustomDBAxisGridEh::ReflectHintPoint(TPoint pos) {
  if (UseRightToLeftAlignment()) pos.X = GetClientWidth() - pos.X;
  return pos;
}

TRect TCustomDBAxisGridEh::ReflectHintRect(const TRect& rect) {
  return UseRightToLeftAlignment() ? MirrorRectEh(rect, GetClientWidth()) : rect;
}

// Mirrored, the window's right edge takes the place of its left one: its width is the hint window's
// own measure of the text.
TPoint TCustomDBAxisGridEh::HintWindowPosToClient(TPoint pos, const String& text, Integer maxWidth) {
  if (!UseRightToLeftAlignment()) return pos;
  THintWindowEh window(nullptr);
  // The window object is used just for measuring. In a client 400 wide, a position of 75 and a
  // hint 130 wide give 400 - 75 - 130 = 195 as the left edge.
  const TRect size = window.CalcHintRect(maxWidth, text, GetHintFont());
  return TPoint(GetClientWidth() - pos.X - size.Width(), pos.Y);
}
