// The axis grid's structure: construction, properties, the update and layout locks with the deferred
// layout, the internal layout that keeps the bars and the field map in step with the dataset, the data
// link's notifications and the streaming of the bars.
#include "gridlib/axisgrid/DBAxisGridsEh.h"

#include "gridlib/base/GridLibLangConsts.h"
#include "platform/classes/Streaming.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/ScopeGuard.h"

// Keeps the axis bars of a data-aware grid matched to the fields of its dataset. Property changes,
// data link events and freed components ask for a layout, which runs at once when no lock is held
// and otherwise waits as a flag for the last EndUpdate. A layout refills the link's field map
// first, and then binds, deletes or creates bars from that map. Two nesting counters govern this:
// a layout lock also takes an update lock, so a held layout lock blocks both. Selection, title
// font and cell texts are left to descendants, since the versions here throw or return placeholder
// text.
Integer TAxisBarsEhList::IndexOf(TAxisBarEh* bar) const {
  for (size_t i = 0; i < bars_.size(); ++i)
    if (bars_[i] == bar) return static_cast<Integer>(i);
  return -1;
}

// ======================= Life cycle =======================

TCustomDBAxisGridEh::TCustomDBAxisGridEh(TComponent* owner) : TCustomGridEh(owner) {
  acquireFocus_ = true;
  // Right to left the texts written beside the data cells (titles, footers, group rows) mirror their
  // alignment as the data cells drawn on the mirrored canvas do.
  SetReflectCellTextAlignment(true);
  CreateOwnedParts();
  SetRowCount(2);
  SetColCount(2);
  SetColor(clWindow);
  SetParentColor(false);
  defaultDrawing_ = true;
  interlinear_ = 4;
  dummiFont_ = std::make_unique<TFont>();
  dynProps_ = std::make_unique<TDynVarsEh>(this);
  cellPlaceBoxVisibleList_ = std::make_unique<TCellPlaceBoxVisibleListEh>(this);
  drawPlaceBox_ = std::make_unique<TInCellPlaceBoxEh>();
  border_ = std::make_unique<TControlBorderEh>(this);
}

// Destroying comes first so that the events raised by dropping the source and the editor find
// csDestroying set and return early. The bars go while the defaults and the link still exist.
// Notification tests axisBars_ for null, so components freed after that point are ignored.
TCustomDBAxisGridEh::~TCustomDBAxisGridEh() {
  Destroying();
  SetDataSource(nullptr);
  HideEditor();
  colCellParams_.reset();
  axisBars_.reset();
  columnDefValues_.reset();
  visibleAxisBars_.reset();
  dataLink_.reset();
  dynProps_.reset();
}

// A constructor cannot reach a descendant's factories: a descendant whose bars, defaults, cell
// parameters or link are of its own kinds calls this again from its constructor.
void TCustomDBAxisGridEh::CreateOwnedParts() {
  // On a repeated call the source is taken off the old link and handed to the new one at the very
  // end. Attaching it can raise link events that work on the bars, so every other part must exist
  // by then. On the first call there is no link and nothing to carry over.
  TDataSource* source = dataLink_ ? dataLink_->GetDataSource() : nullptr;
  if (dataLink_) dataLink_->SetDataSource(nullptr);
  axisBars_.reset();
  columnDefValues_.reset(CreateAxisBarDefValues());
  axisBars_.reset(CreateAxisBars());
  visibleAxisBars_.reset(CreateVisibleAxisBars());
  colCellParams_.reset(CreateColCellParams());
  dataLink_.reset(CreateDataLink());
  if (source) dataLink_->SetDataSource(source);
}

bool TCustomDBAxisGridEh::IsSideParentableProperty(const String& propName) {
  return SameText(propName, u"DataSource");
}

bool TCustomDBAxisGridEh::IsSideParentableClass(TClass cls) {
  return cls && cls->InheritsFrom(TDataSource::StaticClass());
}

void TCustomDBAxisGridEh::CreateWnd() {
  BeginUpdate();
  // Uses ReleaseUpdateLock instead of EndUpdate so that leaving window creation does not itself
  // start a layout.
  auto end = MakeScopeExit([this] { ReleaseUpdateLock(); });
  inherited::CreateWnd();
  inplaceEditorButtonWidth_ = GetFlat() ? DefaultEditButtonWidthEh() : GetSystemMetrics(SM_CXVSCROLL);
}

// The caller owns the result: CreateOwnedParts puts what this factory and the following ones
// return straight into a unique_ptr.
TAxisBarDefValuesEh* TCustomDBAxisGridEh::CreateAxisBarDefValues() {
  return new TCustomColumnDefValuesEh(this);
}
TGridAxisBarsEh* TCustomDBAxisGridEh::CreateAxisBars() {
  return new TGridAxisBarsEh(this, TAxisBarEh::StaticClass());
}
TAxisBarsEhList* TCustomDBAxisGridEh::CreateVisibleAxisBars() { return new TAxisBarsEhList(); }
TAxisColCellParamsEh* TCustomDBAxisGridEh::CreateColCellParams() { return new TAxisColCellParamsEh(); }
TAxisGridDataLinkEh* TCustomDBAxisGridEh::CreateDataLink() { return new TAxisGridDataLinkEh(this); }

// ======================= Properties =======================

void TCustomDBAxisGridEh::SetAllowedOperations(TDBGridEhAllowedOperations value) {
  if (allowedOperations_ == value) return;
  allowedOperations_ = value;
  // Sent through the link as a layout event, so the link's own handling of such events runs too.
  // During destruction nothing is sent.
  if (!IsDestroying() && dataLink_) dataLink_->DataEvent(deLayoutChange, 0);
}

TDataSource* TCustomDBAxisGridEh::GetDataSource() const {
  return dataLink_ ? dataLink_->GetDataSource() : nullptr;
}

void TCustomDBAxisGridEh::SetDrawGraphicData(bool value) {
  if (drawGraphicData_ == value) return;
  drawGraphicData_ = value;
  LayoutChanged();
}

void TCustomDBAxisGridEh::SetDrawMemoText(bool value) {
  if (drawMemoText_ == value) return;
  drawMemoText_ = value;
  LayoutChanged();
}

void TCustomDBAxisGridEh::SetReadOnly(bool value) {
  if (readOnly_ == value) return;
  readOnly_ = value;
  Invalidate();
  // While the form is loading these steps are skipped, because Loaded asks for a full layout
  // afterwards. Both calls do nothing in this class and serve descendants.
  if (!IsLoading()) {
    UpdateRowHeights();
    DataSetChanged();
  }
}

// Returns null when the selected index is outside the bars. That is the normal answer in this
// class, whose GetSelectedIndex gives -1.
TField* TCustomDBAxisGridEh::GetSelectedField() {
  const Integer index = GetSelectedIndex();
  if (index < 0 || index >= axisBars_->GetCount()) return nullptr;
  return axisBars_->GetAxisBar(index)->GetField();
}

// Selects the first bar bound to the field. Null, or a field without a bar, leaves the selection
// as it is. A match ends in SetSelectedIndex, so a descendant must override that before this can
// be used.
void TCustomDBAxisGridEh::SetSelectedField(TField* value) {
  if (!value) return;
  for (Integer i = 0; i < axisBars_->GetCount(); ++i)
    if (axisBars_->GetAxisBar(i)->GetField() == value) {
      SetSelectedIndex(i);
      return;
    }
}

void TCustomDBAxisGridEh::SetSelectedIndex(Integer) {
  throw Exception(u" TCustomDBAxisGridEh.SetSelectedIndex must be realized in the inherited class.");
}
TFont* TCustomDBAxisGridEh::GetTitleFont() {
  throw Exception(u"Write TCustomDBAxisGridEh.GetTitleFont in the inherited class");
}
void TCustomDBAxisGridEh::SetTitleFont(TFont*) {
  throw Exception(u"Write TCustomDBAxisGridEh.SetTitleFont in the inherited class");
}

Integer TCustomDBAxisGridEh::GetFieldCount() const { return dataLink_->GetFieldCount(); }
TField* TCustomDBAxisGridEh::GetFields(Integer fieldIndex) const { return dataLink_->GetFields(fieldIndex); }

// When several bars share a field name, the one with the lowest index is returned; with no match
// the result is null. GetFieldAxisBars is the variant that throws instead.
TAxisBarEh* TCustomDBAxisGridEh::FindFieldColumn(const String& fieldName) const {
  for (Integer i = 0; i < axisBars_->GetCount(); ++i) {
    TAxisBarEh* bar = axisBars_->GetAxisBar(i);
    if (AnsiCompareTextEh(bar->GetFieldName(), fieldName) == 0) return bar;
  }
  return nullptr;
}

TAxisBarEh* TCustomDBAxisGridEh::GetFieldAxisBars(const String& fieldName) const {
  TAxisBarEh* bar = FindFieldColumn(fieldName);
  if (!bar)
    throw EInvalidGridOperationEh(Format(GetGridLibLanguageConsts()->GetFieldNameNotFound(), {fieldName}));
  return bar;
}

bool TCustomDBAxisGridEh::ValidFieldIndex(Integer fieldIndex) const {
  return dataLink_->MappedFieldIndex(fieldIndex) >= 0;
}

bool TCustomDBAxisGridEh::DataSetActive() const {
  return dataLink_ && dataLink_->GetActive() && dataLink_->GetDataSet() &&
         dataLink_->GetDataSet()->GetActive();
}

// Tests the position stored by the last MouseMove, not the cursor's present position.
bool TCustomDBAxisGridEh::IsMouseInRect(const TRect& rect) {
  return mouseInControl_ && PtInRect(rect, moveMousePos_);
}

bool TCustomDBAxisGridEh::InplaceEditorVisible() const { return inplaceEdit_ && inplaceEdit_->Visible(); }

TDBAxisGridInplaceEdit* TCustomDBAxisGridEh::GetAxisInplaceEditor() const {
  return dynamic_cast<TDBAxisGridInplaceEdit*>(inplaceEdit_);
}

// Calling this again with the running interval does not restart the timer. With 100 running,
// another 100 changes nothing, while 50 stops the timer and starts it anew.
void TCustomDBAxisGridEh::StartTimer(Integer interval) {
  if (timerActive_ && timerInterval_ != interval) StopTimer();
  if (!timerActive_) {
    SetTimerActive(true, interval);
    timerInterval_ = interval;
    timerActive_ = true;
  }
}

void TCustomDBAxisGridEh::StopTimer() {
  if (!timerActive_) return;
  SetTimerActive(false, 0);
  timerActive_ = false;
  timerInterval_ = -1;
}

void TCustomDBAxisGridEh::InvalidateGridRect(const TGridRect& rect) {
  if (HandleAllocated()) InvalidateRect(rect);
}

void TCustomDBAxisGridEh::Invalidate() {
  // Also reached from the setters in the constructor, before the box list exists, hence the null
  // test below. The list is marked invalid along with the picture so that a mouse lookup before
  // the next paint does not use old boxes.
  if (IsDestroying()) return;
  if (cellPlaceBoxVisibleList_) cellPlaceBoxVisibleList_->Invalidate();
  inherited::Invalidate();
}

TRect TCustomDBAxisGridEh::CellRect(Integer col, Integer row, bool includeCellLines) {
  TRect rect = TCustomGridEh::CellRect(col, row);
  if (!includeCellLines) {
    // The right line is taken off only when the rectangle has the full column width, because a
    // cell clipped at the right does not show its line. With a column of 64 and a line of 1, a
    // rectangle of 64 becomes 63, while one clipped to 40 stays 40. On a reflected canvas the line
    // lies on the left.
    if (IsCellBorderVisible(col, row, cbtRightEh) && rect.Width() >= GetColWidths(col)) {
      if (GetCanvasRightToLeftReflected())
        rect.Left += GetGridLineWidth();
      else
        rect.Right -= GetGridLineWidth();
    }
    if (IsCellBorderVisible(col, row, cbtBottomEh)) rect.Bottom -= GetGridLineWidth();
  }
  return rect;
}

TRect TCustomDBAxisGridEh::CellRectAbs(Integer col, Integer row, bool includeCellLines) {
  // The rectangle is not clipped to the visible area, so the width test of CellRect is not needed
  // here.
  TRect rect = CellRectUnclipped(col, row);
  if (!includeCellLines) {
    if (IsCellBorderVisible(col, row, cbtRightEh)) rect.Right -= GetGridLineWidth();
    if (IsCellBorderVisible(col, row, cbtBottomEh)) rect.Bottom -= GetGridLineWidth();
  }
  return rect;
}

void TCustomDBAxisGridEh::GetCellEditorRect(Integer col, Integer row, TRect& rect, TAxisBarEh*) {
  rect = CellRectAbs(col, row, false);
}

// The bar is ignored here and the current cell is returned; a descendant that knows where its bars
// stand overrides this.
void TCustomDBAxisGridEh::GetBarCell(TAxisBarEh*, Integer& col, Integer& row) {
  col = GetCol();
  row = GetRow();
}

void TCustomDBAxisGridEh::GetMouseDownInfo(TPoint& pos, Integer& time) {
  pos = ClientToScreen(downMousePos_);
  time = downMouseMessageTime_;
  // Reading the time consumes it: a second call before the next press gets 0. The position stays.
  downMouseMessageTime_ = 0;
}

bool TCustomDBAxisGridEh::HasFocusWithin() {
  if (!HandleAllocated()) return false;
  // Climbs the parents of the focused control, so focus in the cell editor or another child counts
  // as the grid's own. If FindControl knows no control for the focused window, the loop does not
  // run and the answer is false.
  for (TWinControl* c = FindControl(GetFocus()); c; c = c->GetParent())
    if (c == this) return true;
  return false;
}

bool TCustomDBAxisGridEh::IsUserMessagePending(LPARAM value) {
  if (!HandleAllocated()) return false;
  TMsg msg;
  // The message is only looked at and stays in the queue. Just the first queued WM_USER message is
  // examined, so a match standing behind a different one is not found. WndProc later swallows the
  // messages whose WParam is this grid's handle.
  if (!PeekMessage(&msg, GetHandle(), WM_USER, WM_USER, PM_NOREMOVE)) return false;
  return msg.wParam == reinterpret_cast<WPARAM>(GetHandle()) && msg.lParam == value;
}

void TCustomDBAxisGridEh::InvalidateSelection() {
  Invalidate();
  // Remembers the focus state that was painted; WndProc compares against it to decide whether a
  // focus change needs a repaint.
  selectionActive_ = HasFocusWithin();
}

void TCustomDBAxisGridEh::FillFieldList(std::vector<TField*>& list) {
  TDataSet* ds = dataLink_->GetDataSet();
  if (!ds) return;
  for (Integer i = 0; i < ds->GetFields()->GetCount(); ++i) list.push_back(ds->GetFields()->GetField(i));
}

void TCustomDBAxisGridEh::EditButtonClick(TAxisBarEh*, TEditButtonEh*) {
  if (OnEditButtonClick) OnEditButtonClick(this);
}

// ======================= Locks =======================

void TCustomDBAxisGridEh::BeginUpdate() {
  // Only the outermost lock clears the flag, so a request made inside a nested lock survives until
  // the last release. The counter is a Byte, which limits nesting to 255 levels.
  if (updateLock_ == 0) layoutChangedInUpdateLock_ = false;
  ++updateLock_;
}

// Lowers the count without running a waiting layout and without calling UpdateLockReleased, unlike
// EndUpdate.
void TCustomDBAxisGridEh::ReleaseUpdateLock() {
  if (updateLock_ > 0) --updateLock_;
}

void TCustomDBAxisGridEh::EndUpdate() {
  if (updateLock_ > 0) --updateLock_;
  // The flag is cleared before LayoutChanged, because that call takes and releases the update lock
  // itself and would otherwise find the flag again. Its inner EndUpdate already calls
  // UpdateLockReleased, and the line at the end calls it once more, so an override must tolerate
  // repeated calls.
  if (updateLock_ == 0 && layoutChangedInUpdateLock_ && !IsDestroying()) {
    layoutChangedInUpdateLock_ = false;
    LayoutChanged();
  }
  if (updateLock_ == 0 && !IsDestroying()) UpdateLockReleased();
}

void TCustomDBAxisGridEh::BeginLayout() {
  BeginUpdate();
  // The collection is locked only at the outermost level, and EndLayout unlocks it at the same
  // level. The update lock above is taken on every level.
  if (layoutLock_ == 0) axisBars_->BeginUpdate();
  ++layoutLock_;
}

void TCustomDBAxisGridEh::EndLayout() {
  if (layoutLock_ == 0) return;
  TryFinally(
      [this] {
        // The layout runs while the count is still 1, so a LayoutChanged raised by its own changes
        // cannot start a second layout and only sets the flag. Inner levels just count down.
        if (layoutLock_ == 1) {
          InternalLayout();
          DropEditOfLeftBar();
        }
      },
      [this] {
        if (layoutLock_ == 1) {
          axisBars_->EndUpdate();
          // The layout just done covers every request made so far. Without this, an update lock
          // still held further out would run the same layout again on its release.
          layoutChangedInUpdateLock_ = false;
        }
        --layoutLock_;
        EndUpdate();
      });
  if (!IsDestroying()) UpdateBoundaries();
}

// Succeeds only when neither lock is held. After true the caller must call EndLayout; after false
// it must not.
bool TCustomDBAxisGridEh::AcquireLayoutLock() {
  if (updateLock_ != 0 || layoutLock_ != 0) return false;
  BeginLayout();
  return true;
}

void TCustomDBAxisGridEh::LayoutChanged() {
  if (AcquireLayoutLock())
    EndLayout();
  else if (updateLock_ > 0)
    layoutChangedInUpdateLock_ = true;
}

// The layout is asked for again from the message queue. The locks stay with whoever holds them: the
// holder's own release lays out (or the message does, once the locks are free).
void TCustomDBAxisGridEh::DeferLayout() {
  if (!HandleAllocated()) return;
  if (!IsMessagePending(GetHandle(), WM_AXISGRID_DEFERLAYOUT))
    PostMessage(GetHandle(), WM_AXISGRID_DEFERLAYOUT, reinterpret_cast<WPARAM>(GetActivePopupList()), 0);
}

void TCustomDBAxisGridEh::Loaded() {
  // Must come first: it ends the csLoading state, during which InternalLayout returns without
  // doing anything.
  inherited::Loaded();
  LayoutChanged();
  DeferLayout();
}

// ======================= Internal layout =======================

void TCustomDBAxisGridEh::InternalLayout() {
  if (IsLoading() || IsDestroying()) return;
  // A layout request still in the queue is answered by this run, so the message is removed.
  if (HandleAllocated()) RemovePendingMessage(GetHandle(), WM_AXISGRID_DEFERLAYOUT);
  LockPaint();
  auto unlock = MakeScopeExit([this] { UnlockPaint(); });
  ++layoutCount_;
  TGridAxisBarsEh* bars = axisBars_.get();
  // Stored bars never stay mixed with default bars.
  bool defaultMet = false;
  for (Integer i = 0; i < bars->GetCount(); ++i) {
    TAxisBarEh* bar = bars->GetAxisBar(i);
    if (bar->IsDefaultBar()) {
      defaultMet = true;
    } else if (defaultMet) {
      // Entered when a stored bar follows a default one: with default, stored, the default bar
      // goes. Deleting from the end keeps the indexes still to be visited valid.
      for (Integer j = bars->GetCount() - 1; j >= 0; --j)
        if (bars->GetAxisBar(j)->IsDefaultBar()) bars->Delete(j);
      break;
    }
  }
  // The map must be refilled before the bars are touched, since the steps below read the field
  // count and fields from it. With an inactive link it stays empty.
  dataLink_->ClearMapping();
  if (dataLink_->GetActive()) UpdateFieldMap();
  if (bars->GetState() == csCustomized) {
    BindBarsToFields();
  } else {
    // Bars that follow the dataset are kept only if their field is in the new map; a bar without a
    // field is deleted as well. When the link is inactive and the fields are created only on
    // opening, no field can exist and all bars go.
    if (dataLink_->GetActive() || !dataLink_->GetDefaultFields()) {
      for (Integer i = bars->GetCount() - 1; i >= 0; --i) {
        TField* f = bars->GetAxisBar(i)->GetField();
        bool mapped = false;
        for (Integer k = 0; f && k < dataLink_->GetFieldCount() && !mapped; ++k)
          mapped = dataLink_->GetFields(k) == f;
        if (!mapped) bars->Delete(i);
      }
    } else {
      bars->Clear();
    }
    if (bars->BarsFollowFields()) {
      Integer n = dataLink_->GetFieldCount();
      // With neither fields nor bars one pass is still made, so that the grid is left with one
      // bar.
      if (n == 0 && bars->GetCount() == 0) n = 1;
      for (Integer i = 0; i < n; ++i) {
        TField* f = dataLink_->GetFields(i);
        TAxisBarEh* bar = nullptr;
        if (f) {
          // Positions before i are already settled, so the search starts at i. With fields A, B, C
          // and bars A, C: A stays, B is not found and is added at the end, then moved to 1, and C
          // is found at 2.
          for (Integer j = i; j < bars->GetCount() && !bar; ++j)
            if (bars->GetAxisBar(j)->GetField() == f) bar = bars->GetAxisBar(j);
          if (!bar) {
            bar = bars->AddDefaultBar();
            bar->SetField(f);
          }
        } else {
          bar = bars->AddDefaultBar();
        }
        // The bars stand in field order; moving a bar here must not move its field.
        bar->TCollectionItem::SetIndex(i);
      }
    } else if (!bars->KeepBarsOnLayout()) {
      // Reached only where a descendant overrides KeepBarsOnLayout to refuse keeping them: the
      // bars are built anew, one for each mapped field.
      bars->Clear();
      for (Integer i = 0; i < dataLink_->GetFieldCount(); ++i)
        bars->AddDefaultBar()->SetField(dataLink_->GetFields(i));
    } else if (bars->GetCount() == 0) {
      bars->AddDefaultBar();
    }
  }
  // The list holds plain pointers, and bars may just have been deleted, so the old entries must
  // go. This class does not refill it; a descendant adds the shown bars after calling this.
  visibleAxisBars_->Clear();
}

// Customized bars dictate the map, with one mapping asked for per bar in bar order. Otherwise the
// dataset does: its visible fields in their own order, which is why hidden fields get no default
// bar.
void TCustomDBAxisGridEh::UpdateFieldMap() {
  TGridAxisBarsEh* bars = axisBars_.get();
  if (bars->GetState() == csCustomized) {
    dataLink_->SetSparseMap(true);
    for (Integer i = 0; i < bars->GetCount(); ++i) dataLink_->AddMapping(bars->GetAxisBar(i)->GetFieldName());
  } else {
    dataLink_->SetSparseMap(false);
    TDataSet* ds = dataLink_->GetDataSet();
    for (Integer i = 0; ds && i < ds->GetFields()->GetCount(); ++i) {
      TField* f = ds->GetFields()->GetField(i);
      if (f->GetVisible()) dataLink_->AddMapping(f->GetFieldName());
    }
  }
}

void TCustomDBAxisGridEh::BindBarsToFields() {
  // Persistent fields exist even while the dataset is closed, so bars may bind to them. Default
  // fields live only while it is open, and the bars must then let go of them.
  const bool bind = dataLink_->GetActive() || !dataLink_->GetDefaultFields();
  for (Integer i = 0; i < axisBars_->GetCount(); ++i) {
    TAxisBarEh* bar = axisBars_->GetAxisBar(i);
    if (bind)
      bar->BindField();
    else
      bar->SetField(nullptr);
  }
}

// ======================= Data link notifications =======================

void TCustomDBAxisGridEh::LinkActive(bool active) {
  if (IsDestroying()) return;
  // The editor goes before the layout, which may delete the bar it stands on.
  if (!active) HideEditor();
  LayoutChanged();
  if (active && IsDataEditMode() && GetOptions().Contains(goAlwaysShowEditorEh)) ShowEditor();
  if (!IsLoading()) axisBars_->ActiveChanged();
}

void TCustomDBAxisGridEh::RecordChanged(TField* field) {
  if (!HandleAllocated()) return;
  // A change of one field repaints only the current row, and only if some bar shows that field;
  // null means anything may have changed and repaints the whole grid.
  if (field) {
    for (Integer i = 0; i < axisBars_->GetCount(); ++i) {
      TAxisBarEh* bar = axisBars_->GetAxisBar(i);
      bar->DataFieldChanged(field);
      if (bar->GetField() == field) InvalidateRow(GetRow());
    }
  } else {
    Invalidate();
  }
  TField* selected = GetSelectedField();
  // Works out the text the editor should now show, in the form its kind of bar uses: memo text
  // with adjusted line breaks, the display text for a key list, the edit text otherwise.
  if ((!field || field == selected) && selected) {
    const Integer index = GetSelectedIndex();
    TAxisBarEh* bar = index >= 0 && index < axisBars_->GetCount() ? axisBars_->GetAxisBar(index) : nullptr;
    String text;
    if (IsMemoFieldTypeEh(selected->GetDataType()) && drawMemoText_)
      text = AdjustLineBreaks(selected->GetAsString());
    else if (bar && bar->GetBarType() == ctKeyPickList)
      text = bar->DisplayText();
    else if (bar)
      text = bar->EditText();
    // Only a real difference disturbs the editor, so a notification that leaves the text unchanged
    // keeps the user's selection in it.
    if (text != editText_) {
      InvalidateEditor();
      if (inplaceEdit_) inplaceEdit_->Deselect();
    }
  }
}

void TCustomDBAxisGridEh::EditingChanged() {
  if (IsDestroying()) return;
  TDataSource* source = GetDataSource();
  if (!source || !source->GetDataSet()) return;
  // Acts only on the step from editing back to browsing, whether by post or cancel. Null tells
  // each bar that any field may have changed.
  if (source->GetDataSet()->GetState() == dsBrowse && dataLink_->GetLastDataSetState() == dsEdit)
    for (Integer i = 0; i < axisBars_->GetCount(); ++i) axisBars_->GetAxisBar(i)->DataFieldChanged(nullptr);
}

// ======================= Data source and removal =======================

void TCustomDBAxisGridEh::SetDataSource(TDataSource* value) {
  if (!dataLink_ || value == dataLink_->GetDataSource()) return;
  dataLink_->SetDataSource(value);
  // Makes the source report its destruction to Notification, which then detaches it.
  if (value) value->FreeNotification(this);
}

void TCustomDBAxisGridEh::Notification(TComponent* component, TOperation operation) {
  inherited::Notification(component, operation);
  if (operation != opRemove || !axisBars_) return;
  // A freed component tells its listeners last, when only its component part is left: it is known
  // here by the references to it, not by its class.
  bool boundField = false;
  for (Integer i = 0; i < axisBars_->GetCount(); ++i) {
    TAxisBarEh* bar = axisBars_->GetAxisBar(i);
    if (bar->GetPopupMenuProp() == component) bar->SetPopupMenu(nullptr);
    if (bar->GetTitle()->GetPopupMenu() == component) bar->GetTitle()->SetPopupMenu(nullptr);
    // Written directly instead of through SetImageList, because the list is already being
    // destroyed.
    if (bar->imageList_ == component) {
      bar->imageList_ = nullptr;  // its change links go with it
      Invalidate();
    }
    if (bar->GetDropDownBox()->GetListSource() == component) bar->GetDropDownBox()->SetListSource(nullptr);
    if (bar->field_ == component) boundField = true;
  }
  if (dataLink_ && component == dataLink_->GetDataSource()) SetDataSource(nullptr);
  if (!boundField || !dataLink_) return;
  TDataSet* ds = dataLink_->GetDataSet();
  // While the dataset has its controls disabled, the dangling field pointers are only cleared and
  // no layout is started.
  if (ds && ds->ControlsDisabled()) {
    for (Integer i = 0; i < axisBars_->GetCount(); ++i)
      if (axisBars_->GetAxisBar(i)->field_ == component) axisBars_->GetAxisBar(i)->field_ = nullptr;
    return;
  }
  // One layout lock spans all the SetField calls below, so they cannot each trigger a layout of
  // their own.
  BeginLayout();
  auto end = MakeScopeExit([this, ds] {
    if (ds) return EndLayout();
    // Without a dataset the layout waits for the message queue, but the lock taken here goes now.
    if (layoutLock_ == 1) axisBars_->EndUpdate();
    // Undoes BeginLayout by hand, in the order EndLayout uses, but without running InternalLayout.
    --layoutLock_;
    ReleaseUpdateLock();
    DeferLayout();
  });
  for (Integer i = 0; i < axisBars_->GetCount(); ++i)
    if (axisBars_->GetAxisBar(i)->field_ == component) axisBars_->GetAxisBar(i)->SetField(nullptr);
}

// ======================= Streaming =======================

void TCustomDBAxisGridEh::DefineProperties(TFiler* filer) {
  inherited::DefineProperties(filer);
  String name;
  GetBarsPropertyName(name);
  // A form that inherits the grid stores bars only when they differ from its ancestor's. Without
  // an ancestor only customized bars are stored, since default bars are built again from the
  // fields.
  bool write = false;
  if (auto* ancestor = dynamic_cast<TCustomDBAxisGridEh*>(filer->GetAncestor())) {
    TGridAxisBarsEh* theirs = ancestor->GetAxisBars();
    // Any difference is written: a width or caption changed in the inherited form counts too.
    write = theirs->GetState() != axisBars_->GetState() ||
            !CollectionsEqual(theirs, axisBars_.get(), ancestor->GetOwner(), GetOwner());
  } else {
    write = axisBars_->GetState() == csCustomized;
  }
  filer->DefineProperty(name, TReaderProc(this, &TCustomDBAxisGridEh::ReadBars),
                        TWriterProc(this, &TCustomDBAxisGridEh::WriteBars), write);
}

void TCustomDBAxisGridEh::ReadBars(TReader* reader) {
  // Cleared first so that the stored bars replace the present ones instead of joining them.
  axisBars_->Clear();
  // Consumes the value type that precedes the items; ReadCollection expects to start right after
  // it.
  reader->ReadValue();
  reader->ReadCollection(axisBars_.get());
}

void TCustomDBAxisGridEh::WriteBars(TWriter* writer) { writer->WriteCollection(axisBars_.get()); }

// ======================= Cells, editor and windows =======================

bool TCustomDBAxisGridEh::CanEditShow() {
  // No editor opens during a layout, when bars may be deleted. The range test below also makes
  // this false for a grid without a selected bar.
  if (layoutLock_ > 0 || !inherited::CanEditShow()) return false;
  const Integer index = GetSelectedIndex();
  return index >= 0 && index < axisBars_->GetCount() && dataLink_->GetActive() &&
         axisBars_->GetAxisBar(index)->GetEffectiveTextEditing();
}

Integer TCustomDBAxisGridEh::GetEditLimit() {
  // 0 means no limit. A bar with a key list shows texts that stand for the stored values, so the
  // field's size does not apply to them. Otherwise a string field of size 20 gives 20, and other
  // field types give 0.
  const Integer index = GetSelectedIndex();
  if (index >= 0 && index < axisBars_->GetCount() && axisBars_->GetAxisBar(index)->HasKeyListItems())
    return 0;
  TField* f = GetSelectedField();
  if (f && (f->GetDataType() == ftString || f->GetDataType() == ftWideString)) return f->GetSize();
  return 0;
}

// A placeholder: a descendant that shows an editor must override this and GetEditText, or these
// words would be used as mask and text.
String TCustomDBAxisGridEh::GetEditMask(Integer, Integer) {
  return u"Must be rewrited in the inherited class";
}
String TCustomDBAxisGridEh::GetEditText(Integer, Integer) {
  return u"Must be rewrited in the inherited class";
}
void TCustomDBAxisGridEh::SetEditText(Integer, Integer, const String& value) { editText_ = value; }

void TCustomDBAxisGridEh::CurrentCellMoved(TGridCoord oldCurrent) {
  inherited::CurrentCellMoved(oldCurrent);
  // Placed after the inherited step, when the new current cell is in force. ScrollPosChanged does
  // the same because scrolling moves that cell.
  PlaceEditButtonsBox();
}

void TCustomDBAxisGridEh::ScrollPosChanged(Int64 oldLeftPos, Int64 oldTopPos) {
  inherited::ScrollPosChanged(oldLeftPos, oldTopPos);
  PlaceEditButtonsBox();
}

void TCustomDBAxisGridEh::FlatChanged() { interlinear_ = GetFlat() ? 2 : 4; }

void TCustomDBAxisGridEh::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  // Recorded before anything handles the press, so GetMouseDownInfo also knows about presses that
  // a control inside the cell takes.
  downMousePos_ = TPoint(x, y);
  downMouseMessageTime_ = static_cast<Integer>(GetMessageTime());
  // A press taken by a control in the cell ends here and does not reach the base grid's own mouse
  // handling.
  if (InCellMouseDown(button, shift, x, y)) return;
  inherited::MouseDown(button, shift, x, y);
}

void TCustomDBAxisGridEh::MouseMove(TShiftState shift, Integer x, Integer y) {
  moveMousePos_ = TPoint(x, y);
  inherited::MouseMove(shift, x, y);
}

void TCustomDBAxisGridEh::DoEnter() {
  inherited::DoEnter();
  InvalidateSelection();
}

void TCustomDBAxisGridEh::DoExit() {
  inherited::DoExit();
  InvalidateSelection();
}

// The boxes of the visible cells are laid out afresh for each paint: widths, rows and scrolling all
// change them, and the mouse looks them up between paints.
void TCustomDBAxisGridEh::Paint() {
  cellPlaceBoxVisibleList_->Invalidate();
  cellPlaceBoxVisibleList_->ValidateBuffer();
  inherited::Paint();
}

void TCustomDBAxisGridEh::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_AXISGRID_DEFERLAYOUT:
      // If a lock is still held the request is posted again, so it returns through the queue until
      // a layout can run.
      if (AcquireLayoutLock())
        EndLayout();
      else
        DeferLayout();
      return;
    case WM_ERASEBKGND:
      // Tells Windows the background is done, which avoids the flicker of an erase before each
      // paint.
      message.Result = 1;
      return;
    case WM_NCCALCSIZE: {
      inherited::WndProc(message);
      TRect& r = reinterpret_cast<TWMNCCalcSize&>(message).CalcSize_Params->rgrc[0];
      // The inherited call has set the client area; the grid's own border is then cut from the
      // edges it has. With a width of 1 and only left and top, 0, 0, 100, 50 becomes 1, 1, 100,
      // 50.
      const TEdgeBorders edges = border_ ? border_->GetEdgeBorders() : TEdgeBorders{};
      if (edges.Contains(ebLeft)) r.Left += ownBorderWidth_;
      if (edges.Contains(ebTop)) r.Top += ownBorderWidth_;
      if (edges.Contains(ebRight)) r.Right -= ownBorderWidth_;
      if (edges.Contains(ebBottom)) r.Bottom -= ownBorderWidth_;
      return;
    }
    case WM_USER:
      // A drop-down form of a cell button closed; the message only had to wait in the queue.
      if (HandleAllocated() && message.WParam == reinterpret_cast<WPARAM>(GetHandle())) return;
      break;
    case WM_CANCELMODE:
      inherited::WndProc(message);
      ReleaseInCellPress();
      return;
    case CM_WANTSPECIALKEY:
      inherited::WndProc(message);
      // Claims Esc while the record has unsaved changes, so that the key reaches the grid instead
      // of a dialog's cancel button.
      if (message.WParam == VK_ESCAPE && dataLink_->GetActive() && dataLink_->GetDataSet()->GetModified())
        message.Result = 1;
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      inherited::WndProc(message);
      if (message.Msg == WM_KILLFOCUS && IsDestroying()) return;
      // Focus moving between the grid and its own editor leaves the state equal and causes no
      // repaint.
      if (HasFocusWithin() != selectionActive_) InvalidateSelection();
      return;
    case CM_FONTCHANGED: {
      inherited::WndProc(message);
      // One lock around all bars gives a single layout at the end instead of one per changed font.
      BeginLayout();
      auto end = MakeScopeExit([this] { EndLayout(); });
      for (Integer i = 0; i < axisBars_->GetCount(); ++i) {
        axisBars_->GetAxisBar(i)->RefreshDefaultFont();
        axisBars_->GetAxisBar(i)->GetTitle()->RefreshDefaultFont();
      }
      return;
    }
    default:
      break;
  }
  inherited::WndProc(message);
}

// Bars keep their own font sizes, scaled like the grid's: an assigned font is the bar's own choice.
bool TCustomDBAxisGridEh::ChangeScaleFont(Integer m, Integer d) {
  // Returns whether scaling took place. Fonts that are not assigned are left alone, as they follow
  // the default. MulDiv rounds to the nearest whole number: size 10 scaled by 120 to 96 is 12.5
  // and becomes 13.
  if (m == d) return false;
  axisBars_->BeginUpdate();
  auto end = MakeScopeExit([this] { axisBars_->EndUpdate(); });
  for (Integer i = 0; i < axisBars_->GetCount(); ++i) {
    TAxisBarEh* bar = axisBars_->GetAxisBar(i);
    if (bar->GetAssignedValues().Contains(cvFont)) {
      TFont* f = bar->GetFont();
      f->SetSize(MulDiv(f->GetSize(), m, d));
    }
    if (bar->GetAssignedValues().Contains(cvTitleFont)) {
      TFont* f = bar->GetTitle()->GetFont();
      f->SetSize(MulDiv(f->GetSize(), m, d));
    }
  }
  return true;
}

void TCustomDBAxisGridEh::ChangeScale(Integer m, Integer d) {
  ChangeScaleFont(m, d);
  inherited::ChangeScale(m, d);
}
