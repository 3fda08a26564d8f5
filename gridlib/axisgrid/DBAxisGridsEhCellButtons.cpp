// The buttons drawn in the data cells of a bar, and the drop-down forms the bar's buttons open.
#include "gridlib/axisgrid/DBAxisGridsEh.h"
#include "gridlib/editors/DBCtrlsEh.h"

namespace {

// Runs the buttons drawn inside grid cells and connects the drop-down forms of a bar's buttons to
// the cell or the cell editor. A press goes through InCellMouseDown, which offers it in turn to
// the handlers, the drop-down form, the menu, value stepping and the grid's default action until
// one of them takes it; InCellMouseUp does the same for the click. One button object serves the
// cells of its bar, so its pressed state is combined with the cell or row being painted. A single
// timer drives both the repeat of a held up/down button and the short wait after a menu closes,
// and its OnTimer tells which is running. For forms, ShowForBar records where the call came from,
// and the open and close hooks use that to hold and release the right button.
bool IsUpDownStyle(TEditButtonStyleEh style) { return style == ebsUpDownEh || style == ebsAltUpDownEh; }

// The description is a function-local static, built on the first call, so the returned pointer
// stays valid for later callers.
const TTypeInfo* TypeInfoHorzPlacement() {
  static const TTypeInfo info =
      TTypeInfo::Enum(u"TEditButtonHorzPlacementEh", {u"ebhpLeftEh", u"ebhpRightEh"});
  return &info;
}

}  // namespace

void TCellButtonEh::Published(TPropBuilder<TCellButtonEh>& p) {
  p.Enum(u"HorzPlacement", TypeInfoHorzPlacement(), &TCellButtonEh::GetHorzPlacement,
         &TCellButtonEh::SetHorzPlacement)
      .Default(ebhpRightEh);
  p.Bool(u"Pressable", &TCellButtonEh::GetPressable, &TCellButtonEh::SetPressable).Default(true);
  p.Event(u"OnDraw", &TCellButtonEh::OnDraw, u"TDrawCellButtonEventEh");
  p.Event(u"OnGetEnabledState", &TCellButtonEh::OnGetEnabledState, u"TCellButtonGetEnabledStateEventEh");
  p.Event(u"OnMouseClick", &TCellButtonEh::OnMouseClick, u"TMouseCellButtonEventEh");
  p.Event(u"OnMouseDown", &TCellButtonEh::OnMouseDown, u"TMouseCellButtonEventEh");
}

// The draw and mouse parameter objects are created once per button and refilled for each paint or
// mouse event. A handler that keeps the pointer will see the values of a later event.
TCellButtonEh::TCellButtonEh(TCollection* collection)
    : TAxisBarVisibleEditButtonEh(collection),
      drawParams_(std::make_unique<TCellButtonDrawParamsEh>()),
      mouseParams_(std::make_unique<TCellButtonMouseParamsEh>()) {
  // Without handlers of its own a cell button does what its style does (an up/down button steps).
  ParentDefinedDefaultAction = true;
}

TCellButtonEh::~TCellButtonEh() = default;

// A source that is not a cell button contributes just what the base Assign takes from it. The
// placement goes through its setter, so Changed is called here only when the placement really
// differs.
void TCellButtonEh::Assign(TPersistent* source) {
  TAxisBarVisibleEditButtonEh::Assign(source);
  auto* src = dynamic_cast<TCellButtonEh*>(source);
  if (!src) return;
  pressable_ = src->pressable_;
  OnGetEnabledState = src->OnGetEnabledState;
  OnDraw = src->OnDraw;
  OnMouseDown = src->OnMouseDown;
  OnMouseClick = src->OnMouseClick;
  SetHorzPlacement(src->horzPlacement_);
}

void TCellButtonEh::SetHorzPlacement(TEditButtonHorzPlacementEh value) {
  if (horzPlacement_ == value) return;
  horzPlacement_ = value;
  Changed(false);
}

// Picks the direction from the row of the press, then steps at once and starts the repeat. With a
// height of 17, half is 8: rows 0 to 7 give 1 (up), rows 10 to 16 give 2 (down), and rows 8 and 9
// give 0, which steps nothing. The press counts as handled in all three cases, so the grid's
// default action does not follow.
void TCellButtonEh::DefaultMouseDownAction(Integer y, Integer controlHeight, bool& handled) {
  if (!IsUpDownStyle(GetStyle())) return;
  const Integer half = controlHeight / 2;
  if (y < half)
    upDownButtonNum_ = 1;
  else if (y > controlHeight - half)
    upDownButtonNum_ = 2;
  else
    upDownButtonNum_ = 0;
  StepValue();
  // The first repeat comes after 400 ms; RepeatTimerTick then shortens the interval to 100 ms, so
  // a brief press steps once and a held one speeds up.
  StartRepeatTimer(400);
  handled = true;
}

// Only a held half steps: the rows between the halves belong to neither direction.
void TCellButtonEh::StepValue() {
  TAxisBarEh* bar = GetAxisBar();
  if (!bar || upDownButtonNum_ == 0) return;
  // With an increment of 5, the upper half passes 5 and the lower half passes -5.
  bar->SetNextFieldValue(upDownButtonNum_ == 1 ? bar->GetIncrement() : -bar->GetIncrement());
}

void TCellButtonEh::EnsureTimer() {
  if (timer_) return;
  timer_ = std::make_unique<TTimer>(nullptr);
  timer_->SetEnabled(false);
}

// Takes over the shared timer by replacing its handler. A timer already running at the requested
// interval is left alone, so its current countdown is not restarted.
void TCellButtonEh::StartRepeatTimer(Cardinal interval) {
  EnsureTimer();
  timer_->OnTimer = TNotifyEvent(this, &TCellButtonEh::RepeatTimerTick);
  if (timer_->GetEnabled() && timer_->GetInterval() == interval) return;
  timer_->SetInterval(interval);
  timer_->SetEnabled(true);
}

void TCellButtonEh::RepeatTimerTick(TObject*) {
  // An interval of 400 marks the first tick of a hold, so this value must match the one
  // DefaultMouseDownAction passes.
  if (timer_->GetInterval() == 400) timer_->SetInterval(100);
  StepValue();
  // The style can change while the button is held, for instance through a handler run by the step;
  // the repeat then ends here instead of waiting for the release.
  if (!IsUpDownStyle(GetStyle())) {
    timer_->SetEnabled(false);
    timer_->OnTimer = TNotifyEvent();
  }
}

// Stops the timer only while it is repeating. If it is counting the wait after a menu, it must run
// out, because StopRepressWait is what clears waitingForRepress_; stopping it early would leave
// the menu blocked for that box.
void TCellButtonEh::MouseReleased() {
  if (timer_ && timer_->OnTimer == TNotifyEvent(this, &TCellButtonEh::RepeatTimerTick))
    timer_->SetEnabled(false);
  upDownButtonNum_ = 0;
}

// Starts from whether the grid's data link is active and lets the handler overrule it either way.
// The handler is called even when the button has no bar or grid, so it can receive null for both.
bool TCellButtonEh::GetEnabledState() {
  TAxisBarEh* bar = GetAxisBar();
  TCustomDBAxisGridEh* grid = bar ? bar->GetGrid() : nullptr;
  bool enabled = grid && grid->GetDataLink()->GetActive();
  if (OnGetEnabledState) OnGetEnabledState(grid, bar, this, enabled);
  return enabled;
}

void TCellButtonEh::DrawInCell(TCustomDBAxisGridEh* grid, TCanvas* canvas, TGridCoord cell,
                               TInCellPlaceBoxEh* box, const TRect& cellRect, TAxisBarEh* bar) {
  TCellButtonDrawParamsEh* p = drawParams_.get();
  p->masterRect_ = cellRect;
  TRect control = box->GetCtrlClientRect();
  // The box is laid out relative to its cell, so it is moved to grid coordinates before the mouse
  // test and the drawing: a left edge of 4 in a cell starting at 100 becomes 104.
  OffsetRect(&control, cellRect.Left, cellRect.Top);
  p->HotTrack = grid->IsMouseInRect(control);
  p->Transparency = p->HotTrack ? 0 : grid->GetEditButtonTransparency(cell.X, cell.Y, this, 0, bar);
  p->DrawButtonBack = true;
  if (GetDrawBackTime() != edbtAlwaysEh) {
    p->DrawButtonBack = GetDrawBackTime() == edbtWhenHotEh && p->HotTrack;
    p->Transparency = 0;
  }
  p->DownButton = 0;
  if (grid->IsMouseDownPlace(cell, this)) p->DownButton = IsUpDownStyle(GetStyle()) ? upDownButtonNum_ : 1;
  // persistentDown_ belongs to the button, not to a cell, so without the row test the button would
  // look pressed in every row while its form or menu is open.
  if (persistentDown_ && cell.Y == grid->GetRow()) {
    if (p->DownButton == 0) p->DownButton = 1;
    p->DrawButtonBack = GetDrawBackTime() != edbtNeverEh;
    p->Transparency = 0;
  }
  p->Pressed = p->DownButton >= 1;
  // Pressed is taken before this reset: a button that is not pressable is drawn up, yet OnDraw can
  // still learn from Pressed that it is being held.
  if (!pressable_) p->DownButton = 0;
  p->Enabled = GetEnabledState();
  TEditButtonImagesEh* images = GetImages();
  // Without a separate list of disabled images the normal list is used, but the index below is
  // still the disabled one, so it must be valid in whichever list is chosen.
  p->ImageList =
      p->Enabled || !images->GetDisabledImages() ? images->GetNormalImages() : images->GetDisabledImages();
  p->ImageIndex = p->Enabled ? images->GetNormalIndex() : images->GetDisabledIndex();
  lastDrawDownButton_ = p->DownButton;
  lastDrawPressed_ = p->Pressed;
  bool handled = false;
  // The handler gets the same parameter object the default drawing reads, so it can adjust a
  // value, leave handled false and have the button drawn with the change.
  if (OnDraw) OnDraw(grid, bar, this, canvas, cell, cell, control, p, handled);
  if (!handled) DefaultDrawEditButton(bar, canvas, cell, cell, control, p);
}

void TCellButtonEh::DefaultDrawEditButton(TAxisBarEh* bar, TCanvas* canvas, TGridCoord, TGridCoord,
                                          const TRect& rect, TCellButtonDrawParamsEh* params) {
  TCustomDBAxisGridEh* grid = bar ? bar->GetGrid() : nullptr;
  if (!grid) return;
  grid->DrawEditButton(bar, canvas, params->DrawButtonBack, params->ImageIndex, params->ImageList,
                       params->Transparency, nullptr, canvas->GetBrush()->GetColor(), params->Enabled,
                       grid->GetFlat(), params->HotTrack, params->DownButton, params->GetMasterRect(), rect,
                       GetStyle());
}

// Performs a press and release from code on the grid's current cell. With a box, both go through
// the normal mouse methods at point (0, 0), which on an up/down button lies in the upper half, so
// it steps up once and the release stops the repeat before its first tick.
void TCellButtonEh::DoDownUpAction() {
  TAxisBarEh* bar = GetAxisBar();
  TCustomDBAxisGridEh* grid = bar ? bar->GetGrid() : nullptr;
  if (!grid) return;
  const TGridCoord cell{grid->GetCol(), grid->GetRow()};
  TInCellPlaceBoxEh* cellBox = grid->GetCellPlaceBox(cell.X, cell.Y);
  TInCellPlaceBoxEh* box = cellBox ? cellBox->FindChildBoxByControl(this) : nullptr;
  if (!box) {
    // The cell has no box laid out for the button yet (none is until the cell is painted again): the
    // press and the click still reach the handlers.
    if (!GetEnabledState()) return;
    bool handled = false, autoRepeat = false;
    if (OnDown) OnDown(this, true, autoRepeat, handled);
    TCellButtonMouseParamsEh* p = mouseParams_.get();
    p->cell_ = cell;
    grid->GetCellEditorRect(cell.X, cell.Y, p->cellRect_, bar);
    p->AutoRepeat = autoRepeat;
    p->topButton_ = true;
    // There is no laid-out button to measure, so handlers get an empty button rectangle on this
    // path.
    p->buttonRect_ = TRect(0, 0, 0, 0);
    if (!handled && OnMouseDown)
      OnMouseDown(grid, bar, this, mbLeft, TShiftState(), TPoint(0, 0), p, handled);
    if (!handled) Click(this, handled);
    if (!handled && OnMouseClick)
      OnMouseClick(grid, bar, this, mbLeft, TShiftState(), TPoint(0, 0), p, handled);
    return;
  }
  InCellMouseDown(grid, cell, 0, 0, TShiftState(), mbLeft, box);
  InCellMouseUp(grid, cell, 0, 0, TShiftState(), mbLeft, box);
}

// Each stage runs only if the earlier ones left handled false, so the order decides who wins:
// OnDown, OnMouseDown, the drop-down form, the menu, stepping, and last the grid's default action.
// A disabled button returns before the press is recorded.
void TCellButtonEh::InCellMouseDown(TCustomDBAxisGridEh* grid, TGridCoord cell, Integer x, Integer y,
                                    TShiftState shift, TMouseButton button, TInCellPlaceBoxEh* box) {
  if (!GetEnabledState()) return;
  TAxisBarEh* bar = GetAxisBar();
  // Recorded before any handler runs, since a handler may repaint the cell or end the processing
  // early, and both DrawInCell and InCellMouseUp ask the grid whether this is the pressed place.
  grid->SetMouseDownInCellPlaceBox(box, cell);
  bool handled = false, autoRepeat = false;
  if (OnDown) OnDown(this, true, autoRepeat, handled);
  if (!handled && OnMouseDown) {
    TCellButtonMouseParamsEh* p = mouseParams_.get();
    p->cell_ = cell;
    grid->GetCellEditorRect(cell.X, cell.Y, p->cellRect_, bar);
    p->AutoRepeat = autoRepeat;
    p->topButton_ = true;
    p->buttonRect_ = box->GetCtrlClientRect();
    OnMouseDown(grid, bar, this, button, shift, TPoint(x, y), p, handled);
  }
  // The click that closed this button's form is still queued: it must not open the form again.
  if (!handled && bar && !grid->IsUserMessagePending(ObjectToLParamEh(box))) {
    TRect host;
    grid->GetCellEditorRect(cell.X, cell.Y, host, bar);
    const TPoint topLeft = grid->ClientToScreen(TPoint(host.Left, host.Top));
    // Only the corner is converted to the screen; the size is added back. An 80 by 20 cell whose
    // corner lands at (300, 200) becomes (300, 200, 380, 220).
    host = TRect(topLeft.X, topLeft.Y, topLeft.X + host.Width(), topLeft.Y + host.Height());
    if (grid->ShowCellButtonDropDownForm(box, this, handled, host, bar)) {
      persistentDown_ = true;
      grid->InvalidateCell(cell.X, cell.Y);
    }
  }
  if (!handled && GetDropdownMenu() && !(waitingForRepress_ && pressedPlaceBox_ == box)) {
    // The menu drops under the button; the button shows pressed while it is open.
    TRect r = box->GetCtrlClientRect();
    const TRect cellRect = grid->CellRect(cell.X, cell.Y, true);
    OffsetRect(&r, cellRect.Left, cellRect.Top);
    const TPoint at = grid->ClientToScreen(TPoint(r.Left, r.Bottom));
    persistentDown_ = true;
    grid->InvalidateCell(cell.X, cell.Y);
    // Popup returns once the menu has closed, which is why the pressed look is set before it and
    // cleared right after.
    GetDropdownMenu()->Popup(at.X, at.Y);
    persistentDown_ = false;
    grid->InvalidateCell(cell.X, cell.Y);
    // The menu takes the mouse while it is open, so the grid may not see the release of this press
    // and has to be told to drop it.
    grid->ReleaseInCellPress();
    // The press that dismisses the menu by hitting the same button would open it again at once;
    // for the next 100 ms the menu test above rejects that box.
    StartRepressWait(box);
    return;
  }
  if (!handled && GetDefaultAction()) DefaultMouseDownAction(y, box->GetCtrlClientRect().Height(), handled);
  if (!handled && GetDefaultAction() && bar) {
    // Passing true marks the press. The shared default handler opens a picture bar's menu for a
    // drop-down style at this stage and leaves ellipsis buttons to the release.
    grid->EditButtonDefaultAction(bar, nullptr, this, true, handled);
    if (handled) grid->InvalidateCell(cell.X, cell.Y);
  }
}

void TCellButtonEh::InCellMouseUp(TCustomDBAxisGridEh* grid, TGridCoord cell, Integer x, Integer y,
                                  TShiftState shift, TMouseButton button, TInCellPlaceBoxEh* box) {
  // Read before the click handlers run, so a handler that changes the style does not alter how
  // this release is treated.
  const bool steps = IsUpDownStyle(GetStyle());
  // Must come before the early returns: a release outside the button, or one that no longer
  // matches the pressed cell, still has to stop the repeat.
  MouseReleased();
  if (!grid->IsMouseDownPlace(cell, this)) return;
  const TRect r = box->GetCtrlClientRect();
  // The point is relative to the button, so a width of 16 accepts x from 0 to 15. Dragging off
  // before releasing cancels the click.
  if (x < 0 || y < 0 || x >= r.Width() || y >= r.Height()) return;
  bool handled = false;
  Click(this, handled);
  if (!handled && OnMouseClick) {
    TCellButtonMouseParamsEh* p = mouseParams_.get();
    p->cell_ = cell;
    p->cellRect_ = grid->CellRectAbs(cell.X, cell.Y, false);
    p->AutoRepeat = false;
    p->topButton_ = true;
    p->buttonRect_ = r;
    OnMouseClick(grid, GetAxisBar(), this, button, shift, TPoint(x, y), p, handled);
  }
  // An up/down button did its work on the press.
  if (!handled && !steps && GetDefaultAction() && GetAxisBar()) {
    // Passing false marks the release, the stage at which the shared default handler opens the
    // text or picture editor for an ellipsis button.
    grid->EditButtonDefaultAction(GetAxisBar(), nullptr, this, false, handled);
    if (handled) grid->InvalidateCell(cell.X, cell.Y);
  }
}

// If the timer is already running, nothing is recorded and the running job keeps it.
void TCellButtonEh::StartRepressWait(TInCellPlaceBoxEh* box) {
  EnsureTimer();
  if (timer_->GetEnabled()) return;
  waitingForRepress_ = true;
  pressedPlaceBox_ = box;
  timer_->OnTimer = TNotifyEvent(this, &TCellButtonEh::StopRepressWait);
  timer_->SetInterval(100);
  timer_->SetEnabled(true);
}

// Clearing the handler as well as the flag frees the timer for its other job, and dropping the box
// pointer keeps the button from holding on to a box after the wait.
void TCellButtonEh::StopRepressWait(TObject*) {
  timer_->SetEnabled(false);
  timer_->OnTimer = TNotifyEvent();
  waitingForRepress_ = false;
  pressedPlaceBox_ = nullptr;
}

TCellButtonsEh::TCellButtonsEh(TAxisBarEh* bar, TClass itemClass) : TEditButtonsEh(bar, itemClass) {}

// Returns the first match in collection order, so of two buttons sharing a shortcut the later one
// is not found. The result is nullptr when none matches.
TCellButtonEh* TCellButtonsEh::GetButtonByShortCut(TShortCut shortCut) const {
  for (Integer i = 0; i < GetCount(); ++i)
    if (GetCellButton(i)->GetShortCut() == shortCut) return GetCellButton(i);
  return nullptr;
}

// ======================= Drop-down forms of a bar's buttons =======================

bool TCustomDBAxisGridEh::ShowCellButtonDropDownForm(TInCellPlaceBoxEh* box, TCellButtonEh* button,
                                                     bool& handled, const TRect& hostRect, TAxisBarEh* bar) {
  auto* params = dynamic_cast<TAxisBarDropDownFormCallParamsEh*>(button->GetDropDownFormParams());
  // No editor or button control is passed, only the box. The null editor makes the form read and
  // write the bar's value directly, and the box marks the call as coming from a cell button.
  return params && params->ShowForBar(bar, nullptr, nullptr, box, hostRect, handled);
}

// The editor counts as having an open form only when ShowForBar reports the press as handled; a
// button without suitable parameters leaves the state untouched.
void TDBAxisGridInplaceEdit::ButtonDropDownForm(TEditButtonEh* button, TEditButtonControlEh* control,
                                                bool& handled) {
  auto* params = dynamic_cast<TAxisBarDropDownFormCallParamsEh*>(button->GetDropDownFormParams());
  TAxisBarEh* bar = GetBar();
  if (params && bar && params->ShowForBar(bar, control, this, nullptr, TRect(0, 0, 0, 0), handled))
    dropDownFormOpen_ = true;
}

// Lets go of every button control in the editor's box rather than looking for the one that opened
// the form. Entries may have no control yet.
void TDBAxisGridInplaceEdit::DropDownFormClosed() {
  dropDownFormOpen_ = false;
  for (auto& entry : buttonsBox_->BtnCtlList())
    if (entry.EditButtonControl) entry.EditButtonControl->SetAlwaysDown(false);
}

bool TDBAxisGridInplaceEdit::IsButtonCloseUpPending(TEditButtonControlEh* control, TEditButtonEh* button) {
  // A button still held down has a form open, so there is no closing to wait for. The handle test
  // comes before GetHandle because asking for the handle could create the window.
  if ((control && control->GetAlwaysDown()) || !HandleAllocated()) return false;
  TMsg msg;
  // Looks without removing, so the message still reaches its normal handler. Only the first
  // WM_USER message in the queue for this window is examined.
  if (!PeekMessage(&msg, GetHandle(), WM_USER, WM_USER, PM_NOREMOVE)) return false;
  // The form's closing names the editor, or the button when it knows it.
  return msg.wParam == reinterpret_cast<WPARAM>(GetHandle()) &&
         (msg.lParam == ObjectToLParamEh(this) || (button && msg.lParam == ObjectToLParamEh(button)));
}

// Fills in the context of this one opening before CheckShowDropDownForm uses it. Every field is
// overwritten, so nothing from an earlier call remains. Without a grid, or with neither a form nor
// a form class name, it returns false and leaves handled as it was.
bool TAxisBarDropDownFormCallParamsEh::ShowForBar(TAxisBarEh* bar, TEditButtonControlEh* control,
                                                  TWinControl* editControl, TInCellPlaceBoxEh* box,
                                                  const TRect& screenRect, bool& handled) {
  if (!bar->GetGrid() || (!GetDropDownForm() && GetDropDownFormClassName().empty())) return false;
  FDataLink = bar->GetGrid()->GetDataLink();
  FField = bar->GetField();
  FEditButtonControl = control;
  FEditControl = editControl;
  FOnGetActualDropDownFormProc = TGetDropDownFormEventEh();
  FPlaceBox = box;
  FEditControlScreenRect = screenRect;
  CheckShowDropDownForm(handled);
  return handled;
}

// Gives nullptr when the owning button is not an axis bar button; the callers here check for that.
TAxisBarEh* TAxisBarDropDownFormCallParamsEh::GetAxisBar() const {
  auto* button = dynamic_cast<TAxisBarEditButtonEh*>(editButton_);
  return button ? button->GetAxisBar() : nullptr;
}

// From the cell editor the value travels as the editor's text; the text it takes back reaches the
// grid's pending edit as well, so writing the edit later does not put the old text back.
void TAxisBarDropDownFormCallParamsEh::GetVarValue(Variant& value) {
  if (auto* editor = dynamic_cast<TDBAxisGridInplaceEdit*>(GetEditControl())) {
    value = editor->GetVariantValue();
    return;
  }
  TAxisBarEh* bar = GetAxisBar();
  TField* field = bar ? bar->GetField() : nullptr;
  // A bar without a field yields an empty Variant, so the form opens with no value instead of
  // failing.
  value = field ? field->GetAsVariant() : Variant();
}

void TAxisBarDropDownFormCallParamsEh::SetVarValue(const Variant& value) {
  TAxisBarEh* bar = GetAxisBar();
  if (!bar) return;
  if (auto* editor = dynamic_cast<TDBAxisGridInplaceEdit*>(GetEditControl())) {
    editor->SetVariantValue(value);
    if (TCustomDBAxisGridEh* grid = bar->GetGrid()) grid->SetEditTextValue(editor->GetText());
  } else {
    // With no cell editor there is no pending text to keep in step, so the value goes straight to
    // the bar.
    bar->SetValueAsVariant(value);
  }
}

// The base runs first, so the bar's handler receives the form as the base left it in the reference
// parameter.
void TAxisBarDropDownFormCallParamsEh::OpenDropDownForm(TCustomForm*& form, TDynVarsEh* dynParams,
                                                        TDropDownFormSysParams* sysParams) {
  TDropDownFormCallParamsEh::OpenDropDownForm(form, dynParams, sysParams);
  TAxisBarEh* bar = GetAxisBar();
  if (bar && bar->OnOpenDropDownForm)
    bar->OnOpenDropDownForm(bar->GetGrid(), bar, editButton_, form, dynParams);
}

// The hooks below cast to this type and skip the grid's own work for any other, so the type
// created here and the casts must change together.
TDropDownFormSysParams* TAxisBarDropDownFormCallParamsEh::CreateSysParams() {
  return new TAxisGridDropDownFormSysParams();
}

void TAxisBarDropDownFormCallParamsEh::FillSysParams(TDropDownFormSysParams* sysParams) {
  auto* sys = dynamic_cast<TAxisGridDropDownFormSysParams*>(sysParams);
  if (!sys) return;
  sys->FAxisBar = GetAxisBar();
  sys->FEditButton = editButton_;
  GetEditControlScreenRect(sys->FEditorScreenRect);
  // Copied for this opening, so closing releases the button that opened the form even if FPlaceBox
  // has since been overwritten by another ShowForBar call.
  sys->FPlaceBox = FPlaceBox;
}

void TAxisBarDropDownFormCallParamsEh::InitDropDownForm(TCustomForm* form, TDynVarsEh* dynParams,
                                                        TDropDownFormSysParams* sysParams) {
  TDropDownFormCallParamsEh::InitDropDownForm(form, dynParams, sysParams);
  auto* sys = dynamic_cast<TAxisGridDropDownFormSysParams*>(sysParams);
  // A null box means the form was opened from the cell editor, whose button controls are released
  // by TDBAxisGridInplaceEdit::DropDownFormClosed instead.
  if (!sys || !sys->FPlaceBox) return;
  if (auto* cell = dynamic_cast<TCellButtonEh*>(sys->FEditButton)) cell->SetPersistentDown(true);
}

// The editor or cell button is released before OnCloseDropDownForm runs, so the handler finds it
// no longer held, whether the form was accepted or not.
void TAxisBarDropDownFormCallParamsEh::DropDownFormClosed(bool accept, TCustomForm* form,
                                                          TDynVarsEh* dynParams,
                                                          TDropDownFormSysParams* sysParams) {
  TDropDownFormCallParamsEh::DropDownFormClosed(accept, form, dynParams, sysParams);
  if (auto* editor = dynamic_cast<TDBAxisGridInplaceEdit*>(GetEditControl())) editor->DropDownFormClosed();
  auto* sys = dynamic_cast<TAxisGridDropDownFormSysParams*>(sysParams);
  if (sys && sys->FPlaceBox) ReleaseCellButtonAfterForm(sys);
  TAxisBarEh* bar = GetAxisBar();
  if (bar && bar->OnCloseDropDownForm)
    bar->OnCloseDropDownForm(bar->GetGrid(), bar, editButton_, accept, form, dynParams);
}

void TAxisBarDropDownFormCallParamsEh::ReleaseCellButtonAfterForm(TAxisGridDropDownFormSysParams* sys) {
  // Done before the grid check, so the button does not stay pressed when its bar no longer has a
  // grid.
  if (auto* cell = dynamic_cast<TCellButtonEh*>(sys->FEditButton)) cell->SetPersistentDown(false);
  TCustomDBAxisGridEh* grid = sys->FAxisBar ? sys->FAxisBar->GetGrid() : nullptr;
  if (!grid) return;
  grid->Invalidate();
  // Posted rather than sent, so it waits in the queue as a marker. InCellMouseDown looks for this
  // box's value there and does not reopen the form on the press that closed it; a press on another
  // box does not match and opens normally.
  if (grid->HandleAllocated())
    PostMessage(grid->GetHandle(), WM_USER, reinterpret_cast<WPARAM>(grid->GetHandle()),
                ObjectToLParamEh(sys->FPlaceBox));
}
