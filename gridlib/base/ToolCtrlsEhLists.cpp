// Size grip of popups, the most-recently-used text list of editors and columns, and the sorted
// distinct values of a dataset field for filter and lookup drop-downs.
#include <algorithm>

#include "gridlib/base/ToolCtrlsEh.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/ScopeGuard.h"

// ======================================================================================
// Size grip
// ======================================================================================

TSizeGripEh::TSizeGripEh(TComponent* owner) : TCustomControlEh(owner) {
  SetControlStyle(TControlStyle(GetControlStyle())
                      .Include(csCaptureMouse)
                      .Include(csReplicatable)
                      .Include(csParentBackground));
  SetWidth(GetSystemMetrics(SM_CXVSCROLL));
  SetHeight(GetSystemMetrics(SM_CYVSCROLL));
  SetColor(clBtnFace);
  SetCursor(crSizeNWSE);
}

// The window is recreated only when a handle already exists. The realignment comes last so that it
// works on the new window, and it also picks the cursor that fits the new corner.
void TSizeGripEh::SetPosition(TSizeGripPosition value) {
  if (position_ == value) return;
  position_ = value;
  if (HandleAllocated()) RecreateWnd();
  UpdateWindowRegion();
}

// Unlike SetPosition there is no early return, so setting the same value again still realigns the
// grip.
void TSizeGripEh::SetTriangleWindow(bool value) {
  triangleWindow_ = value;
  UpdateWindowRegion();
}

// Moves a corner to the named side and keeps its other coordinate. For example, sgpTopRight with
// sgcpToLeft gives sgpTopLeft, while sgpBottomLeft with sgcpToLeft is already on that side and
// comes back unchanged.
TSizeGripPosition SizeGripPositionAfterChangeEh(TSizeGripPosition p, TSizeGripChangePosition change) {
  switch (change) {
    case sgcpToLeft:
      return p == sgpTopRight ? sgpTopLeft : p == sgpBottomRight ? sgpBottomLeft : p;
    case sgcpToRight:
      return p == sgpTopLeft ? sgpTopRight : p == sgpBottomLeft ? sgpBottomRight : p;
    case sgcpToTop:
      return p == sgpBottomRight ? sgpTopRight : p == sgpBottomLeft ? sgpTopLeft : p;
    case sgcpToBottom:
      return p == sgpTopRight ? sgpBottomRight : p == sgpTopLeft ? sgpBottomLeft : p;
  }
  return p;
}

void TSizeGripEh::ChangePosition(TSizeGripChangePosition newPosition) {
  SetPosition(SizeGripPositionAfterChangeEh(position_, newPosition));
}

// Parks the grip in its corner of the host's adjusted client rectangle, keeping its own size. With
// a rectangle from 0 to 200 and a grip 17 wide, a right-hand corner puts its left edge at 183.
// Without a host nothing happens.
void TSizeGripEh::UpdatePosition() {
  TWinControl* host = GetHostControl();
  if (!host) return;
  const TRect r = GetAdjustedClientRectEh(host);
  const bool right = position_ == sgpTopRight || position_ == sgpBottomRight;
  const bool bottom = position_ == sgpBottomLeft || position_ == sgpBottomRight;
  // MouseMove ignores moves while this flag is set, so repositioning the grip cannot start another
  // resize. The scope guard clears it even if SetBounds throws.
  internalMove_ = true;
  auto done = MakeScopeExit([this] { internalMove_ = false; });
  SetBounds(right ? r.Right - GetWidth() : r.Left, bottom ? r.Bottom - GetHeight() : r.Top, GetWidth(),
            GetHeight());
}

void TSizeGripEh::UpdateWindowRegion() {
  // The triangle is painted, and only its pixels differ from the host: the platform's windows carry
  // no region, so the square's other half shows the parent's background.
  UpdatePosition();
  // The diagonal cursor follows the corner: top left and bottom right share one diagonal, the
  // other two corners share the opposite one.
  SetCursor(position_ == sgpTopLeft || position_ == sgpBottomRight ? crSizeNWSE : crSizeNESW);
}

void TSizeGripEh::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  TCustomControlEh::MouseDown(button, shift, x, y);
  TWinControl* host = GetHostControl();
  if (button != mbLeft || !host) return;
  // Screen coordinates are needed because the grip moves with the host during the drag, so client
  // coordinates would shift under the pointer.
  initScreenMousePos_ = ClientToScreen(TPoint(x, y));
  oldMouseMovePos_ = initScreenMousePos_;
  // This is not a rectangle but four sizes taken at the press: Left and Top hold the client width
  // and height, Right and Bottom the full width and height. MouseMove depends on this layout.
  parentRect_ = TRect(host->GetClientWidth(), host->GetClientHeight(), host->GetWidth(), host->GetHeight());
}

// Each move computes the size afresh from the sizes and pointer position stored by MouseDown, not
// from the previous step, so clamping at the screen edge leaves no accumulated error. The host is
// kept inside the work area of the screen it is on.
void TSizeGripEh::MouseMove(TShiftState shift, Integer x, Integer y) {
  TCustomControlEh::MouseMove(shift, x, y);
  TWinControl* host = GetHostControl();
  if (!host || !shift.Contains(ssLeft) || !GetMouseCapture() || internalMove_) return;
  const TPoint pos = ClientToScreen(TPoint(x, y));
  // Resizing moves the grip under a resting pointer, which can produce moves with no change in
  // screen position; these are dropped.
  if (pos == oldMouseMovePos_) return;
  const Integer oldClientW = host->GetClientWidth(), oldClientH = host->GetClientHeight();
  TRect hostRect;
  GetControlScreenRectEh(host, hostRect);
  const TRect work = Screen->WorkAreaOfRect(hostRect);

  const bool right = position_ == sgpTopRight || position_ == sgpBottomRight;
  if (right) {
    // The right side works in client width. With 300 at the press and the pointer 40 further
    // right, w is 340. If the host starts at 200 and its frame takes 10, the new right edge is
    // 550; a work area ending at 530 cuts w back to 320.
    Integer w = parentRect_.Left + (pos.X - initScreenMousePos_.X);
    const Integer newRight = hostRect.Left + (host->GetWidth() - host->GetClientWidth()) + w;
    if (newRight > work.Right) w -= newRight - work.Right;
    host->SetClientWidth(w);
  } else {
    // The left side works in full width, because the host must be moved as well as widened. A full
    // width of 310 and a pointer 20 to the left give 330; the host then moves left by the same 20,
    // so its right edge stays where it was.
    Integer w = parentRect_.Right + (initScreenMousePos_.X - pos.X);
    const Integer newLeft = hostRect.Right - w;
    if (newLeft < work.Left) w -= work.Left - newLeft;
    const Integer change = w - host->GetWidth();
    host->SetBounds(host->GetLeft() - change, host->GetTop(), w, host->GetHeight());
  }
  const bool bottom = position_ == sgpBottomLeft || position_ == sgpBottomRight;
  if (bottom) {
    // The vertical step may still use hostRect from before the horizontal one, since that step
    // leaves the host's top and height alone.
    Integer h = parentRect_.Top + (pos.Y - initScreenMousePos_.Y);
    const Integer newBottom = hostRect.Top + (host->GetHeight() - host->GetClientHeight()) + h;
    if (newBottom > work.Bottom) h -= newBottom - work.Bottom;
    host->SetClientHeight(h);
  } else {
    Integer h = parentRect_.Bottom + (initScreenMousePos_.Y - pos.Y);
    const Integer newTop = hostRect.Bottom - h;
    if (newTop < work.Top) h -= work.Top - newTop;
    const Integer change = h - host->GetHeight();
    host->SetBounds(host->GetLeft(), host->GetTop() - change, host->GetWidth(), h);
  }
  oldMouseMovePos_ = pos;
  // Listeners hear only of a real change in client size, so a drag held against the screen edge
  // stays silent.
  if ((host->GetClientWidth() != oldClientW || host->GetClientHeight() != oldClientH) && OnParentResized)
    OnParentResized(this);
  // The host's corner has moved, so the grip has to be put back into it, after any handler has
  // run.
  UpdatePosition();
}

void TSizeGripEh::Paint() {
  TCanvas* canvas = GetCanvas();
  const TRect r = GetClientRect();
  const Integer w = r.Width(), h = r.Height();
  if (ThemesEnabledEh() && !CustomStyleActiveEh()) {
    StyleServices()->DrawElement(canvas->GetHandle(), StyleServices()->GetElementDetails(tsGripper), r);
    return;
  }
  // Grip lines parallel to the triangle's long side, four colours every four pixels.
  const TColor colors[] = {clBtnHighlight, clBtnShadow, clBtnShadow, clBtnFace};
  // The first line is the longest and the last lies at the corner. For a 17 by 17 grip at the
  // bottom right, i = 0 runs from (0, 17) to (17, 0) and i = 16 from (16, 17) to (17, 16). Ends
  // lie just outside the client area because LineTo leaves out its last pixel.
  for (Integer i = 0; i < w; ++i) {
    canvas->GetPen()->SetColor(colors[i % 4]);
    const Integer d = w - 1 - i;  // distance of the line from the grip's corner
    switch (position_) {
      case sgpBottomRight:
        canvas->MoveTo(w - 1 - d, h);
        canvas->LineTo(w, h - 1 - d);
        break;
      case sgpBottomLeft:
        canvas->MoveTo(d, h);
        canvas->LineTo(-1, h - 1 - d);
        break;
      case sgpTopLeft:
        canvas->MoveTo(d, -1);
        canvas->LineTo(-1, d);
        break;
      case sgpTopRight:
        canvas->MoveTo(w - 1 - d, -1);
        canvas->LineTo(w, d);
        break;
    }
  }
}

// ======================================================================================
// MRU list
// ======================================================================================

TMRUListEh::TMRUListEh(TPersistent* owner)
    : autogenItems_(std::make_unique<TStringList>()),
      items_(std::make_unique<TStringList>()),
      owner_(owner) {}

TMRUListEh::~TMRUListEh() = default;

void TMRUListEh::SetActive(bool value) {
  if (active_ == value) return;
  active_ = value;
  if (OnActiveChanged) OnActiveChanged(this);
}

void TMRUListEh::SetLimit(Integer value) {
  if (limit_ == value) return;
  limit_ = value;
  TrimToLimit();
}

// The oldest entries sit at the front and go first. A negative limit counts as zero, which empties
// the list.
void TMRUListEh::TrimToLimit() {
  while (items_->GetCount() > std::max(limit_, 0)) items_->Delete(0);
}

// Any source kind other than lskMRUListItemsEh reads the generated list, so entries stored by Add
// are not offered then.
TStrings* TMRUListEh::ActiveItems() const {
  return listSourceKind_ != lskMRUListItemsEh ? static_cast<TStrings*>(autogenItems_.get()) : items_.get();
}

// Keeps the list ordered from oldest to newest. With a limit of 3, no case sensitivity and a, b, c
// stored, adding B gives a, c, b, and adding d then gives c, b, d. A repeated entry keeps its
// stored spelling. Blank text is ignored, but other text is stored untrimmed.
void TMRUListEh::Add(const String& s) {
  if (Trim(s).empty()) return;
  for (Integer i = 0; i < items_->GetCount(); ++i) {
    const String item = items_->Get(i);
    const bool same = caseSensitive_ ? item == s : LocaleCompareWideStrEh(item, s, 0, true) == 0;
    if (same) {
      items_->Move(i, items_->GetCount() - 1);
      return;
    }
  }
  items_->Add(s);
  TrimToLimit();
}

// Fills the target with the active items that begin with the mask; an empty mask lets every item
// through to the handler. A false result means a waiting key stopped the walk, and the target then
// holds only the matches found so far. The key check runs at the first item and every hundredth
// after it.
bool TMRUListEh::FilterItemsTo(TStrings* filteredItems, const String& maskText) {
  filteredItems->BeginUpdate();
  auto endUpdate = MakeScopeExit([filteredItems] { filteredItems->EndUpdate(); });
  filteredItems->Clear();
  TStrings* items = ActiveItems();
  const Integer n = static_cast<Integer>(maskText.size());
  for (Integer i = 0; i < items->GetCount(); ++i) {
    const String item = items->Get(i);
    bool accept =
        static_cast<Integer>(item.size()) >= n &&
        LocaleCompareWideStrEh(item.substr(0, static_cast<size_t>(n)), maskText, 0, !caseSensitive_) == 0;
    // The handler is called for rejected items too, before the result is acted on.
    if (OnFilterItem) OnFilterItem(this, accept);
    if (accept) filteredItems->Add(item);
    // A long walk gives way to a key the user typed meanwhile.
    if (i % 100 == 0 && cancelIfKeyInQueue_ && KeyPressWaiting()) return false;
  }
  return true;
}

// The source kind, the generated items and the event handlers are not copied. Items are replaced
// before the limit, so a smaller limit trims the copied entries and not the old ones.
void TMRUListEh::Assign(TPersistent* source) {
  auto* s = dynamic_cast<TMRUListEh*>(source);
  if (!s) {
    TPersistent::Assign(source);
    return;
  }
  SetActive(s->active_);
  SetItems(s->items_.get());
  SetLimit(s->limit_);
  SetRows(s->rows_);
  SetCaseSensitive(s->caseSensitive_);
}

void TMRUListEh::CloseUp(bool accept) {
  if (OnSetCloseUp) OnSetCloseUp(this, accept);
}

void TMRUListEh::DropDown() {
  if (OnSetDropDown) OnSetDropDown(this);
}

// The generated list is filled on request by the handler, so this has to run before ActiveItems or
// FilterItemsTo can see current field values.
void TMRUListEh::PrepareActiveItems() {
  if (listSourceKind_ == lskDataSetFieldValuesEh && OnFillAutogenItems)
    OnFillAutogenItems(this, autogenItems_.get());
}

// ======================================================================================
// Dataset field values
// ======================================================================================

void TDataLinkEh::DataEvent(TDataEvent event, NativeInt info) {
  TDataLink::DataEvent(event, info);
  if (OnDataEvent) OnDataEvent(event, info);
}

TDatasetFieldValueListEh::TDatasetFieldValueListEh()
    : dataLink_(std::make_unique<TDataLinkEh>()),
      dataSource_(std::make_unique<TDataSource>(nullptr)),
      values_(std::make_unique<TStringList>()) {
  // Duplicates are dropped only in a sorted string list, so both settings are needed for distinct
  // values.
  values_->SetSorted(true);
  values_->SetDuplicates(dupIgnore);
  dataLink_->OnDataEvent = TDataEventEh(this, &TDatasetFieldValueListEh::DataEvent);
}

// The link is detached while this object and its own data source still exist, before the members
// are destroyed.
TDatasetFieldValueListEh::~TDatasetFieldValueListEh() { dataLink_->SetDataSource(nullptr); }

// Only marks the values as stale; the dataset is not read until GetValues is called.
void TDatasetFieldValueListEh::DataEvent(TDataEvent event, NativeInt) {
  if (event == deDataSetChange || event == dePropertyChange || event == deFieldListChange)
    dataObsoleted_ = true;
}

void TDatasetFieldValueListEh::SetFieldName(const String& value) {
  if (fieldName_ == value) return;
  fieldName_ = value;
  dataObsoleted_ = true;
}

TDataSet* TDatasetFieldValueListEh::GetDataSet() const { return dataSource_->GetDataSet(); }

void TDatasetFieldValueListEh::SetDataSet(TDataSet* value) {
  // Setting a dataset directly switches the link back to the internal data source, replacing one
  // given through SetDataSource.
  if (dataLink_->GetDataSource() != dataSource_.get()) dataLink_->SetDataSource(dataSource_.get());
  if (dataSource_->GetDataSet() == value) return;
  dataSource_->SetDataSet(value);
  dataObsoleted_ = true;
}

TDataSource* TDatasetFieldValueListEh::GetDataSource() const { return dataLink_->GetDataSource(); }

void TDatasetFieldValueListEh::SetDataSource(TDataSource* value) {
  if (dataLink_->GetDataSource() == value) return;
  dataLink_->SetDataSource(value);
  dataObsoleted_ = true;
}

bool TDatasetFieldValueListEh::GetCaseSensitive() const { return values_->GetCaseSensitive(); }
void TDatasetFieldValueListEh::SetCaseSensitive(bool value) { values_->SetCaseSensitive(value); }

TStrings* TDatasetFieldValueListEh::GetValues() {
  if (!dataObsoleted_) return values_.get();
  // Clearing comes before the field lookup, so an inactive link or an unknown field name yields an
  // empty list rather than old values.
  values_->Clear();
  TDataSet* dataSet = dataLink_->GetDataSet();
  TField* field = dataLink_->GetActive() && dataSet ? dataSet->FindField(fieldName_) : nullptr;
  // The stale flag stays set here, so the next call tries again once the dataset is open or the
  // field exists.
  if (!field) return values_.get();
  // The scan moves the dataset's cursor, and attached controls would otherwise follow it record by
  // record.
  dataSet->DisableControls();
  auto enable = MakeScopeExit([dataSet] { dataSet->EnableControls(); });
  const TBookmark position = dataSet->GetBookmark();
  // Guards run in reverse order, so the cursor returns to its record before the controls are
  // enabled again, also when reading throws.
  auto back = MakeScopeExit([&] {
    if (!position.empty()) dataSet->GotoBookmark(position);
  });
  // The value as text, not its display text: a filter list hands it back as a condition, and a
  // display format's "1 234,50" reads as no number.
  for (dataSet->First(); !dataSet->GetEof(); dataSet->Next()) values_->Add(field->GetAsString());
  dataObsoleted_ = false;
  return values_.get();
}
