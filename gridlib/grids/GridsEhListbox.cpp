// List boxes on the base grid: a one-column grid over a string list or a virtual list, item objects
// that draw themselves, the popup list inside a non-activating form that pick lists and
// most-recently-used lists drop down.
#include <algorithm>

#include "gridlib/grids/GridsEh.h"
#include "platform/graphics/Gdi.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/ScopeGuard.h"

// ---- Item objects ----

void TCustomListboxItemEh::GetDisplayText(TCustomListboxEh* sender, Integer index, String& text) {
  // Calls the list's default rather than GetItemText, which would look this object up again and
  // recurse.
  sender->GetItemTextDefault(index, text);
}

void TCustomListboxItemEh::DrawItem(TCustomListboxEh* sender, Integer index, const TRect& rect,
                                    TGridDrawState state) {
  // DefaultDrawItem, not DrawItem, for the same reason: DrawItem would dispatch straight back
  // here.
  sender->DefaultDrawItem(index, rect, state);
}

void TPopupListboxItemEh::MouseUp(TCustomListboxEh* sender, Integer index, bool& isMouseUpCloseListbox,
                                  TShiftState /*shift*/, TMouseButton /*button*/, TPoint /*inItemPos*/) {
  // The answer goes back through the reference, so the popup grid that passed in its own flag can
  // tell its OnMouseUp handlers whether to close.
  isMouseUpCloseListbox = CloseOnExecute(sender, index);
}

// Hands out one instance shared by every list, created on the first call and living until the
// program ends. Callers must not delete it, and any state put in it would be seen by all its
// users.
TPopupListboxItemEh* GetPopupListboxItemEh() {
  static TPopupListboxItemEh item;
  return &item;
}

// ---- The list box ----

TCustomListboxEh::TCustomListboxEh(TComponent* owner)
    : TCustomGridEh(owner), items_(std::make_unique<TStringList>()) {
  SetOptions(TGridOptionsEh{goDrawFocusSelectedEh});
  // The grid is cut down to a single scrolling column with no headings, so a row number is
  // directly an item index.
  SetFixedColCount(0);
  SetColCount(1);
  SetFixedRowCount(0);
  SetRowCount(1);
  GetHorzScrollBar()->SetVisibleMode(sbNeverShowEh);
  SetSizeGripAlwaysShow(true);
  // Hooked up last, so changes to the string list reach ItemsChanged only once the grid has its
  // one-column shape.
  items_->OnChange = TNotifyEvent(this, &TCustomListboxEh::ItemsChanged);
}

// items_ is destroyed after this body has run. Unhooking first keeps a change raised while it is
// torn down from calling ItemsChanged on a list box that is already going away.
TCustomListboxEh::~TCustomListboxEh() { items_->OnChange = nullptr; }

TStrings* TCustomListboxEh::GetItems() { return items_.get(); }

// Copies the contents, so the caller keeps its own list. The change event then resizes the grid
// through ItemsChanged.
void TCustomListboxEh::SetItems(TStrings* value) { items_->Assign(value); }

Integer TCustomListboxEh::GetCount() { return virtualItems_ ? virtualRowCount_ : GetItems()->GetCount(); }

// Only a virtual list takes a count from outside; otherwise the count is that of the string list
// and the call throws. SetVirtualItems(true) therefore has to come first.
void TCustomListboxEh::SetCount(Integer value) {
  if (!virtualItems_) throw Exception(u"Can't assign Count when list is not virtual");
  virtualRowCount_ = value;
  UpdateRowCount();
}

void TCustomListboxEh::UpdateRowCount() {
  const Integer count = virtualItems_ ? virtualRowCount_ : GetItems()->GetCount();
  // The grid keeps at least one row even when there are no items. That row is a placeholder, so
  // code that needs the real number must ask GetCount, not GetRowCount.
  SetRowCount(std::max(count, 1));
  // Every row is set back to the default height, which is how a new item height reaches rows that
  // already exist.
  for (Integer i = 0; i < GetRowCount(); ++i) SetRowHeights(i, GetDefaultRowHeight());
}

void TCustomListboxEh::ItemsChanged(TObject* /*sender*/) {
  // In virtual mode the rows follow virtualRowCount_, so edits to the string list must not resize
  // the grid.
  if (virtualItems_) return;
  UpdateRowCount();
  Invalidate();
}

void TCustomListboxEh::SetVirtualItems(bool value) {
  if (virtualItems_ == value) return;
  virtualItems_ = value;
  UpdateRowCount();
}

void TCustomListboxEh::SetItemHeight(Integer value) {
  itemHeight_ = value;
  // The default height must be set before UpdateRowCount, which copies it to each row.
  SetDefaultRowHeight(value);
  UpdateRowCount();
}

void TCustomListboxEh::SetItemAlignment(TAlignment value) {
  if (itemAlignment_ == value) return;
  itemAlignment_ = value;
  Invalidate();
}

// The grid has a current row at all times, so "nothing selected" is kept apart in rowSeleced_ and
// reported as -1 whatever GetRow says.
Integer TCustomListboxEh::GetItemIndex() const { return rowSeleced_ ? GetRow() : -1; }

// Accepts -1 to clear the selection. Other negative values, the index already selected, and -1
// with nothing selected all return without a repaint. The upper bound is not checked here, so
// callers compare with GetCount first.
void TCustomListboxEh::SetItemIndex(Integer value) {
  if (value >= 0 && !(rowSeleced_ && GetRow() == value)) {
    // With nothing selected the grid may already stand on the wanted row, for instance row 0 after
    // a clear. Setting the same row again would be no move, so the cell is focused explicitly.
    if (GetRow() != value)
      SetRow(value);
    else
      FocusCell(GetCol(), value, true);
    rowSeleced_ = true;
  } else if (value == -1 && rowSeleced_) {
    SetRow(0);
    // Cleared after the row move, because a FocusCell reached through that move would set the flag
    // again.
    rowSeleced_ = false;
    // The whole list is repainted here since InvalidateIndex below ignores -1.
    Invalidate();
  } else {
    return;
  }
  InvalidateIndex(value);
}

// Any focus move, by key, mouse or code, counts as a selection; this override is what ties the
// grid's cursor to rowSeleced_.
void TCustomListboxEh::FocusCell(Integer col, Integer row, bool moveAnchor) {
  TCustomGridEh::FocusCell(col, row, moveAnchor);
  rowSeleced_ = true;
}

void TCustomListboxEh::GetItemTextDefault(Integer index, String& text) {
  TStrings* items = GetItems();
  text = index >= 0 && index < items->GetCount() ? items->Get(index) : String();
}

// Yields null when item objects are switched off, the index is out of range, or the attached
// object is of another type. Callers then fall back to the default behaviour, so lists may mix
// plain strings and item objects.
TCustomListboxItemEh* TCustomListboxEh::ItemObject(Integer index) {
  if (!useItemObjects_ || index < 0 || index >= GetItems()->GetCount()) return nullptr;
  return dynamic_cast<TCustomListboxItemEh*>(GetItems()->Objects(index));
}

void TCustomListboxEh::GetItemText(Integer index, String& text) {
  if (TCustomListboxItemEh* item = ItemObject(index))
    item->GetDisplayText(this, index, text);
  else
    GetItemTextDefault(index, text);
}

Integer TCustomListboxEh::ItemAtPos(TPoint pos, bool /*existing*/) {
  const TGridCoord c = MouseCoord(pos.X, pos.Y);
  // The row comes straight from the grid's hit test; callers treat -1 as "no row here" and must
  // also compare with GetCount, as the placeholder row of an empty list can be hit.
  return c.Y;
}

// Maps a point outside the client area to the nearest visible row: above it gives the top row,
// below it the row at the last pixel line. The result can still be -1 when the rows do not reach
// down to the point.
Integer TCustomListboxEh::StrictIndexToClient(Integer x, Integer y) {
  if (x < 0 || x >= GetClientWidth()) x = 0;
  if (y < 0) return GetTopRow();
  if (y >= GetClientHeight()) return ItemAtPos(TPoint(x, GetClientHeight() - 1), true);
  return ItemAtPos(TPoint(x, y), true);
}

void TCustomListboxEh::InvalidateIndex(Integer itemIndex) {
  if (itemIndex >= 0) InvalidateCell(0, itemIndex);
}

Integer TCustomListboxEh::GetTextHeight() {
  // Asked when the list is sized, outside a paint where the list's own canvas cannot draw: the screen's
  // canvas measures the list's font.
  TCanvas* canvas = GetScreenCanvasEh();
  TFont saved;
  saved.Assign(canvas->GetFont());
  // The screen canvas is shared, so its font is put back on every way out. The guard is declared
  // after saved and so runs before saved is destroyed.
  auto restore = MakeScopeExit([&] { canvas->GetFont()->Assign(&saved); });
  canvas->GetFont()->Assign(GetFont());
  TEXTMETRICW tm{};
  GetTextMetrics(canvas->GetHandle(), &tm);
  // With tmHeight 16, external leading 0 and internal leading 3 the result is 19, which leaves
  // some air around the text.
  return tm.tmHeight + tm.tmExternalLeading + tm.tmInternalLeading;
}

void TCustomListboxEh::DrawCell(Integer /*col*/, Integer row, TGridDrawState state, TRect rect) {
  // The placeholder row of an empty list is only filled with background, so no item is looked up
  // or drawn for it.
  if (GetCount() == 0) {
    GetCanvas()->FillRect(rect);
    return;
  }
  // Without a selection the grid still reports its current row as selected and focused; those
  // states are dropped so the row is drawn plain.
  if (!rowSeleced_) state >> gdSelected >> gdFocused >> gdFixed;
  DrawItem(row, rect, state);
}

void TCustomListboxEh::DrawItem(Integer index, const TRect& rect, TGridDrawState state) {
  if (TCustomListboxItemEh* item = ItemObject(index))
    item->DrawItem(this, index, rect, state);
  else
    DefaultDrawItem(index, rect, state);
}

void TCustomListboxEh::DefaultDrawItem(Integer index, const TRect& rect, TGridDrawState state) {
  TCanvas* canvas = GetCanvas();
  canvas->SetFont(GetFont());
  const bool classic = GetSelectionDrawParams()->GetActualSelectionStyle() == gsdsClassicEh;
  // In the classic style without images the item at GetItemIndex is highlighted even if the grid
  // did not pass gdSelected for it.
  const bool selected = state.Contains(gdSelected) || (classic && index == GetItemIndex() && !imageList_);
  if (selected && classic) {
    canvas->GetBrush()->SetColor(StyleServices()->GetSystemColor(clHighlight));
    canvas->GetFont()->SetColor(StyleServices()->GetSystemColor(clHighlightText));
  } else {
    canvas->GetBrush()->SetColor(StyleServices()->GetSystemColor(GetColor()));
    canvas->GetFont()->SetColor(StyleServices()->GetSystemColor(GetFont()->GetColor()));
  }
  TRect textRect = rect;
  if (imageList_) {
    // Two pixels are left on each side of the image. For a 16 pixel image and a row from 0 to 100,
    // the image takes 0 to 20 and the text 20 to 100, or 80 to 100 and 0 to 80 with the sign at
    // the right.
    const Integer w = imageList_->GetWidth() + 4;
    TRect imageRect = rect;
    if (ItemSignAtRight()) {
      imageRect.Left = rect.Right - w;
      textRect.Right = imageRect.Left;
    } else {
      imageRect.Right = rect.Left + w;
      textRect.Left = imageRect.Right;
    }
    // The item's own index is the image index unless the event replaces it. The event gets the
    // list's owner as its first argument, not the list.
    Integer imageIndex = index;
    if (OnGetImageIndex) OnGetImageIndex(GetOwner(), index, imageIndex);
    canvas->FillRect(imageRect);
    DrawCenteredImageEh(canvas, imageRect, imageList_, imageIndex, selected);
  }
  // The background goes first, since the themed selection is painted over it and the text over
  // both. The themed selection covers only the text part, not the image.
  canvas->FillRect(textRect);
  if (selected && !classic) DrawThemedCellSelection(0, index, state, textRect);
  if (index < GetCount()) {
    String text;
    GetItemText(index, text);
    WriteCellText(canvas, textRect, false, 2, 1, text, itemAlignment_, tlTop, false, false, 0, 0);
  }
}

// ---- Keys and mouse ----

void TCustomListboxEh::KeyDown(Word& key, TShiftState shift) {
  // With nothing selected, a plain Down picks the first item. Left to the grid, it would move on
  // from its current row 0 and skip that item.
  if (key == VK_DOWN && !shift.Contains(ssShift) && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt) &&
      !rowSeleced_ && GetCount() > 0) {
    SetItemIndex(0);
    return;
  }
  TCustomGridEh::KeyDown(key, shift);
}

void TCustomListboxEh::KeyPress(Char& key) {
  // The selected item's object is offered the character before the grid handles it.
  if (rowSeleced_)
    if (TCustomListboxItemEh* item = ItemObject(GetItemIndex()))
      item->KeyPress(this, GetItemIndex(), key, GetShiftState());
  TCustomGridEh::KeyPress(key);
}

void TCustomListboxEh::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  // The grid goes first, so GetRow already reflects this press when it is compared below.
  TCustomGridEh::MouseDown(button, shift, x, y);
  const Integer index = ItemAtPos(TPoint(x, y), true);
  // A press on an item makes it the selected one, as the grid made its row current.
  if (index >= 0 && index < GetCount() && index == GetRow() && !rowSeleced_) {
    rowSeleced_ = true;
    InvalidateIndex(index);
  }
  if (TCustomListboxItemEh* item = ItemObject(index))
    item->MouseDown(this, index, TPoint(x, y), button, shift);
}

void TCustomListboxEh::MouseMove(TShiftState shift, Integer x, Integer y) {
  TCustomGridEh::MouseMove(shift, x, y);
  const Integer index = ItemAtPos(TPoint(x, y), true);
  if (TCustomListboxItemEh* item = ItemObject(index)) item->MouseMove(this, index, TPoint(x, y), shift);
}

void TCustomListboxEh::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  Integer index = ItemAtPos(TPoint(x, y), true);
  // A button released outside the rows, as at the end of a drag, is credited to the nearest
  // visible item.
  if (index == -1) index = StrictIndexToClient(x, y);
  if (TCustomListboxItemEh* item = ItemObject(index)) item->MouseUp(this, index, TPoint(x, y), button, shift);
  TCustomGridEh::MouseUp(button, shift, x, y);
}

void TCustomListboxEh::Resize() {
  TCustomGridEh::Resize();
  // The single column is kept as wide as the grid. Before the window exists there is no client
  // area to measure, so the width is estimated from the control's own.
  SetColWidths(0, HandleAllocated() ? GetGridClientWidth() : GetWidth() - 1);
}

// ---- The popup list grid ----

TPopupListboxGridEh::TPopupListboxGridEh(TComponent* owner) : TCustomListboxEh(owner) {
  // Right to left a dropped list reads as the box it drops from: its lines from the right.
  SetReflectCellTextAlignment(true);
  SetBorderStyle(bsSingle);
  borderWidth_ = 0;
}

Integer TPopupListboxGridEh::GetBorderSize() {
  // Once the window exists the real difference between outer and client height is used. Before
  // that it is estimated as one pixel of border at top and bottom plus borderWidth_ on each side.
  return HandleAllocated() ? GetHeight() - GetClientHeight() : 2 + 2 * borderWidth_;
}

// The list is kept by pointer and not copied, so it must outlive its use here. Rows then follow
// the virtual count, which the caller sets with SetCount after this call; passing null returns to
// the built-in list.
void TPopupListboxGridEh::SetExtItems(TStrings* value) {
  extItems_ = value;
  SetVirtualItems(value != nullptr);
}

void TPopupListboxGridEh::SetItems(TStrings* value) {
  // While an external list is attached the new strings are written into that list, so its owner
  // sees the change.
  if (extItems_)
    extItems_->Assign(value);
  else
    TCustomListboxEh::SetItems(value);
}

void TPopupListboxGridEh::GetItemTextDefault(Integer index, String& text) {
  if (!extItems_) return TCustomListboxEh::GetItemTextDefault(index, text);
  text = index >= 0 && index < extItems_->GetCount() ? extItems_->Get(index) : String();
}

TObject* TPopupListboxGridEh::GetDataObject(Integer index) {
  return extItems_ && index >= 0 && index < extItems_->GetCount() ? extItems_->Objects(index) : nullptr;
}

void TPopupListboxGridEh::SetRowCountProp(Integer value) {
  rowCount_ = value;
  const Integer itemHeight = itemHeight_ > 0 ? itemHeight_ : GetDefaultRowHeight();
  // Five rows of 17 pixels with a border of 2 give a height of 87; zero or negative counts still
  // leave room for one row.
  SetHeight(std::max(value, 1) * itemHeight + GetBorderSize());
}

void TPopupListboxGridEh::Resize() {
  TCustomListboxEh::Resize();
  // Size changes made while internalResizing_ is set are not recorded; any other is remembered as
  // a size chosen with the grip.
  if (internalResizing_) return;
  resizedRowCount_ = rowCount_;
  resizedWidth_ = GetWidth();
  sizeGripResized_ = true;
  if (UseRightToLeftAlignment()) Invalidate();
}

void TPopupListboxGridEh::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_USER + 100:
      // WParam says how the grip position changes; the new position is worked out from the present
      // one, so messages build on each other.
      SetSizeGripPostion(SizeGripPositionAfterChangeEh(GetSizeGripPostion(),
                                                       static_cast<TSizeGripChangePosition>(message.WParam)));
      return;
    case CM_HINTSHOW:
      // A nonzero result tells the VCL not to show the hint.
      message.Result = 1;
      return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      TCustomListboxEh::WndProc(message);
      // The selected row is repainted after the base has handled the mouse entering or leaving.
      InvalidateIndex(GetItemIndex());
      return;
    default:
      break;
  }
  TCustomListboxEh::WndProc(message);
}

void TPopupListboxGridEh::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  // Each press starts out with "close on release"; only an item object's MouseUp turns it off.
  isMouseUpCloseListbox_ = true;
  TCustomListboxEh::MouseDown(button, shift, x, y);
}

void TPopupListboxGridEh::MouseMove(TShiftState shift, Integer x, Integer y) {
  TCustomListboxEh::MouseMove(shift, x, y);
  Integer index = ItemAtPos(TPoint(x, y), true);
  if (index == -1) index = StrictIndexToClient(x, y);
  // Windows also sends move messages when the pointer has not moved, for instance as a window
  // appears under it. Without this test such a message would override a selection made with the
  // keys.
  if (TPoint(x, y) == mousePos_) return;
  // Hovering selects.
  if (index >= 0 && index < GetCount()) SetItemIndex(index);
  const bool buttonHeld = shift.Contains(ssLeft) || shift.Contains(ssRight) || shift.Contains(ssMiddle);
  if (!buttonHeld && index != mouseIndex_) {
    // Both the row left and the row entered are repainted; the old index is checked again because
    // the list may have shrunk since.
    if (mouseIndex_ >= 0 && mouseIndex_ < GetCount()) InvalidateIndex(mouseIndex_);
    InvalidateIndex(index);
    mouseIndex_ = index;
  }
  mousePos_ = TPoint(x, y);
}

void TPopupListboxGridEh::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  isMouseUpCloseListbox_ = true;
  Integer index = ItemAtPos(TPoint(x, y), true);
  if (index == -1) index = StrictIndexToClient(x, y);
  // Popup items have their own MouseUp with the close flag, so they are recognised here before the
  // base class could dispatch to the general one.
  auto* item = useItemObjects_ && index >= 0 && index < GetItems()->GetCount()
                   ? dynamic_cast<TPopupListboxItemEh*>(GetItems()->Objects(index))
                   : nullptr;
  if (!item) {
    TCustomListboxEh::MouseUp(button, shift, x, y);
    return;
  }
  item->MouseUp(this, index, isMouseUpCloseListbox_, shift, button, TPoint(x, y));
  // This path bypasses the grid's MouseUp, so a sizing or selecting state begun by the press is
  // ended by hand and the event is raised by hand. The item has run by then, so the handler finds
  // isMouseUpCloseListbox_ decided.
  if (GetGridState() != gsNormalEh) CancelMode();
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

// ---- The top-level popup list ----

TPopupListboxEh::TPopupListboxEh(TComponent* owner) : TPopupListboxGridEh(owner) {
  controlStyle_ << csReplicatable;
  SetParentShowHint(false);
  SetShowHint(true);
  GetConstraints()->SetMinWidth(GetSystemMetrics(SM_CXVSCROLL));
  GetConstraints()->SetMinHeight(GetSystemMetrics(SM_CYVSCROLL));
  UpdateBorderWidth();
}

void TPopupListboxEh::UpdateBorderWidth() {
  borderWidth_ = GetCtl3D() && GetBorderStyle() == bsSingle ? 2 : 0;
}

void TPopupListboxEh::CreateParams(TCreateParams& params) {
  TPopupListboxGridEh::CreateParams(params);
  // A top-level popup instead of a child window, so the list is not clipped to the form it drops
  // from.
  params.Style = (params.Style & ~static_cast<DWORD>(WS_CHILD)) | WS_POPUP | WS_CLIPCHILDREN;
  if (CustomStyleActiveEh() || !GetCtl3D()) params.Style |= WS_BORDER;
  // The raised frame is drawn by the list itself, not as a sunken client edge.
  params.ExStyle =
      (params.ExStyle & ~static_cast<DWORD>(WS_EX_CLIENTEDGE)) | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  params.WndParent = nullptr;
  // Replaces the whole class style, so it must stay ahead of SetDropShadowStyleEh or whatever that
  // adds would be lost.
  params.WindowClassStyle = CS_SAVEBITS;
  SetDropShadowStyleEh(params, true);
}

void TPopupListboxEh::CreateWnd() {
  TPopupListboxGridEh::CreateWnd();
  // Drawn as focused, without taking the focus from the control it serves.
  TMessage focus{};
  focus.Msg = WM_SETFOCUS;
  DefaultHandler(focus);
}

Integer TPopupListboxEh::GetBorderSize() {
  if (HandleAllocated()) return GetHeight() - GetClientHeight();
  // Before the window exists: the frame its style will give (a plain border only), and the raised edges.
  TCreateParams params;
  CreateParams(params);
  const Integer frame = (params.Style & WS_BORDER) != 0 ? 1 : 0;
  // A plain border without raised edges gives 2, and raised edges of 2 without a plain border give
  // 4.
  return 2 * frame + 2 * borderWidth_;
}

void TPopupListboxEh::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  // Measured outside a paint too: the text height comes from the screen's canvas.
  const Integer itemHeight = ItemHeightOrText();
  // The rows follow the text height only while no item height was set explicitly.
  if (itemHeight_ == 0 && GetDefaultRowHeight() != itemHeight) SetDefaultRowHeight(itemHeight);
  const Integer border = GetBorderSize();
  // The height is rounded down to whole rows, at least one. With height 100, border 4 and rows of
  // 17, 96 / 17 gives 5 rows and a final height of 89.
  rowCount_ = std::max(1, (height - border) / itemHeight);
  TPopupListboxGridEh::SetBounds(left, top, width, border + rowCount_ * itemHeight);
}

void TPopupListboxEh::Show() {
  // Shown through the API with SWP_NOACTIVATE so the active window keeps its activation;
  // SetVisible afterwards brings the control's own state in line.
  SetWindowPos(GetHandle(), nullptr, GetLeft(), GetTop(), 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOSIZE);
  SetVisible(true);
}

void TPopupListboxEh::PaintBorder(TCanvas* frame) {
  if (!GetCtl3D()) return;
  TRect r(0, 0, GetWidth(), GetHeight());
  // Two edges of one pixel each, the second drawn inside the first, fill the 2 pixels that
  // UpdateBorderWidth reserves.
  DrawEdge(frame->GetHandle(), &r, BDR_RAISEDOUTER, BF_RECT);
  InflateRect(&r, -1, -1);
  DrawEdge(frame->GetHandle(), &r, BDR_RAISEDINNER, BF_RECT);
}

void TPopupListboxEh::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_NCCALCSIZE: {
      TPopupListboxGridEh::WndProc(message);
      if (CustomStyleActiveEh()) return;
      // After the base has computed the client area it is shrunk by borderWidth_ on each side,
      // which makes the room PaintBorder draws in.
      InflateRect(&reinterpret_cast<TWMNCCalcSize&>(message).CalcSize_Params->rgrc[0], -borderWidth_,
                  -borderWidth_);
      return;
    }
    case WM_NCPAINT:
      TPopupListboxGridEh::WndProc(message);
      if (auto* frame = reinterpret_cast<TCanvas*>(message.WParam)) PaintBorder(frame);
      return;
    case CM_CTL3DCHANGED:
      TPopupListboxGridEh::WndProc(message);
      // The width has to be updated before the window is recreated, as the new window's client
      // area is computed from it.
      UpdateBorderWidth();
      if (HandleAllocated()) RecreateWnd();
      return;
    default:
      break;
  }
  TPopupListboxGridEh::WndProc(message);
}

// ---- The popup list form ----

TPopupListboxFormEh::TPopupListboxFormEh(TComponent* owner) : TPopupInactiveFormEh(owner) {
  // The form owns the grid and frees it with its other components.
  listGrid_ = new TPopupListboxGridEh(this);
  listGrid_->SetParent(this);
  listGrid_->SetAlign(alClient);
  listGrid_->OnMouseUp = TMouseEvent(this, &TPopupListboxFormEh::ListGridMouseUp);
  SetMasterActionsControl(listGrid_);
  GetConstraints()->SetMinWidth(GetSystemMetrics(SM_CXVSCROLL));
  GetConstraints()->SetMinHeight(GetSystemMetrics(SM_CYVSCROLL));
}

void TPopupListboxFormEh::WndProc(TMessage& message) {
  if (message.Msg == WM_USER + 100) {
    // A grip message sent to the form is passed on to the list, which keeps the grip position.
    listGrid_->Perform(message.Msg, message.WParam, message.LParam);
    return;
  }
  TPopupInactiveFormEh::WndProc(message);
}

void TPopupListboxFormEh::ListGridMouseUp(TObject* /*sender*/, TMouseButton button, TShiftState shift,
                                          Integer x, Integer y) {
  // Handlers see the form as sender, while x and y remain relative to the inner list.
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TPopupListboxFormEh::SetRowCount(Integer value) {
  rowCount_ = value;
  const Integer itemHeight = GetItemHeight() > 0 ? GetItemHeight() : listGrid_->GetDefaultRowHeight();
  // With 8 rows of 17 pixels, no list border and a popup border of 1 the height is 138. SetBounds
  // then divides it back into the same 8 rows.
  SetHeight(std::max(value, 1) * itemHeight + GetBorderSize() + 2 * GetPopupBorderWidth());
}

void TPopupListboxFormEh::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  // Until the constructor has created the list there is no row height to snap to, so bounds pass
  // through unchanged.
  if (listGrid_) {
    const Integer itemHeight =
        GetItemHeight() > 0 ? GetItemHeight() : std::max(1, listGrid_->GetTextHeight());
    const Integer frame = GetBorderSize() + 2 * GetPopupBorderWidth();
    const Integer rows = std::max(1, (height - frame) / itemHeight);
    rowCount_ = rows;
    const Integer snapped = frame + rows * itemHeight;
    // Sized by its top edge (a grip at the top): the bottom stays where it is.
    if (top != GetTop() && top + height == GetTop() + GetHeight()) top += height - snapped;
    height = snapped;
  }
  TPopupInactiveFormEh::SetBounds(left, top, width, height);
}
