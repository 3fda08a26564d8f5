// The edit-buttons box: one control per edit button, their widths, common height and places.
#include <cmath>

#include "gridlib/editors/DBCtrlsEh.h"

// Keeps a button control and a thin separator line for each edit button and lays the pairs out in
// a row. SetButtonsCount makes the controls through OnCreateEditButtonControl, so that handler
// must be assigned before the count is raised. UpdateEditButtonControlList then copies each
// record's edit button settings to its control, adds up the widths, finds a common height and
// places the pairs, and EndLayout runs it once the outermost layout block closes. Mouse events
// from the controls are passed on to the box's own handlers.
TEditButtonsBoxEh::TEditButtonsBoxEh(TComponent* owner) : TWinControl(owner) {
  controlStyle_ << csReplicatable << csParentBackground;
  SetCursor(crArrow);
}

// Freeing the controls only tells their owner; a failing listener is reported and the box still goes.
TEditButtonsBoxEh::~TEditButtonsBoxEh() {
  RunReportingFailure(this, [this] { SetButtonsCount(0); });
}

// A freed control or line is only blanked in its record. The record stays, so the count and the
// positions stored in the tags still hold, and the other methods skip blank entries.
void TEditButtonsBoxEh::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation != opRemove) return;
  for (auto& rec : btnCtlList_) {
    if (rec.EditButtonControl == component) rec.EditButtonControl = nullptr;
    if (rec.ButtonLine == component) rec.ButtonLine = nullptr;
  }
}

void TEditButtonsBoxEh::SetBorderActive(bool value) {
  if (value == borderActive_) return;
  borderActive_ = value;
  Invalidate();
}

void TEditButtonsBoxEh::SetButtonsCount(Integer value) {
  // A negative count is treated as 0 and empties the box.
  value = std::max<Integer>(value, 0);
  while (GetButtonsCount() > value) {
    // The record is copied and taken off the list before its parts are deleted, so a notification
    // sent during the deletion finds no entry for them. Deleting a pointer already blanked does
    // nothing.
    TEditButtonControlLineRec rec = btnCtlList_.back();
    btnCtlList_.pop_back();
    delete rec.EditButtonControl;
    delete rec.ButtonLine;
  }
  while (GetButtonsCount() < value) {
    if (!OnCreateEditButtonControl)
      throw EInvalidOperation(u"TEditButtonsBoxEh: OnCreateEditButtonControl is not assigned");
    TEditButtonControlLineRec rec;
    // The record joins the list only when both parts exist. If the handler is missing or makes
    // nothing, the exception leaves the pairs added earlier in place.
    OnCreateEditButtonControl(this, rec.EditButtonControl);
    if (!rec.EditButtonControl)
      throw EInvalidOperation(u"TEditButtonsBoxEh: no edit button control was made");
    // The factory's owner may free the control first; the box then forgets it.
    rec.EditButtonControl->FreeNotification(this);
    rec.EditButtonControl->SetParent(this);
    rec.ButtonLine = new TShape(this);
    rec.ButtonLine->SetParent(this);
    rec.ButtonLine->SetWidth(0);
    rec.ButtonLine->SetVisible(false);
    btnCtlList_.push_back(rec);
  }
}

// Only the close of the outermost block lays the buttons out. A call without an open block does
// not push the counter below zero, but it still lays out.
void TEditButtonsBoxEh::EndLayout() {
  if (layoutCount_ > 0) --layoutCount_;
  if (layoutCount_ == 0) UpdateEditButtonControlList();
}

// Brings one control into line with its edit button. A record without an edit button is hidden
// with width 0. The height is shared by the whole row and is only ever lowered here, so the lowest
// visible button decides it.
void TEditButtonsBoxEh::UpdateEditButtonControl(TEditButtonControlLineRec& rec, Integer& height) {
  TEditButtonControlEh* control = rec.EditButtonControl;
  TEditButtonEh* button = rec.EditButton;
  if (!control || !rec.ButtonLine) return;
  const bool visible = button && button->GetVisible();
  if (button) {
    control->SetEnabled(button->GetEnabled());
    control->SetStyle(button->GetStyle());
    control->SetGlyph(button->GetGlyph());
    control->SetNumGlyphs(button->GetNumGlyphs());
    control->SetHint(button->GetHint());
    control->SetDrawBackTime(button->GetDrawBackTime());
    control->SetExternalEditButtonImages(button->GetImages());
  }
  control->SetFlat(flat_);
  control->SetVisible(visible);
  Integer width = 0;
  if (visible) {
    // A width below 1 means the button has none of its own and takes the default for the look.
    if (button->GetWidth() >= 1)
      width = button->GetWidth();
    else
      width = flat_ ? DefaultEditButtonWidthEh() : GetSystemMetrics(SM_CXVSCROLL);
    // A button may be at most one and a half times as high as it is wide. For a width of 17 the
    // limit is 25.5, rounded to 26: a maximum height of 26 is kept, while 27 is replaced by the
    // height computed from the width.
    Integer h = maxButtonHeight_;
    // Rounded halves to even, as the button's proportions were always computed.
    if (h > static_cast<Integer>(std::nearbyint(width * 3 / 2.0)))
      h = EditButtonHeightForWidthEh(width, flat_);
    height = std::min(height, h);
  }
  control->SetWidthNoNotify(width);
  // Separators belong to the flat look without themes; otherwise the line is hidden and takes no
  // room.
  const bool line = flat_ && visible && !ThemesEnabledEh();
  rec.ButtonLine->SetVisible(line);
  rec.ButtonLine->SetWidth(line ? 1 : 0);
}

void TEditButtonsBoxEh::UpdateEditButtonControlList() {
  // This start value survives only if no button is visible. Nothing is placed then, and
  // buttonHeight_ keeps the value as a sign of that.
  Integer height = NoButtonHeightEh;
  for (size_t i = 0; i < btnCtlList_.size(); ++i) {
    TEditButtonControlLineRec& rec = btnCtlList_[i];
    UpdateEditButtonControl(rec, height);
    TEditButtonControlEh* control = rec.EditButtonControl;
    if (!control) continue;
    control->OnDown = TButtonDownEventEh(this, &TEditButtonsBoxEh::ControlDown);
    control->OnClick = TNotifyEvent(this, &TEditButtonsBoxEh::ControlClick);
    control->OnMouseMove = TMouseMoveEvent(this, &TEditButtonsBoxEh::ControlMouseMove);
    control->OnMouseUp = TMouseEvent(this, &TEditButtonsBoxEh::ControlMouseUp);
    // The tag holds the control's position in the list, which a listener can read from the sender.
    control->SetTag(static_cast<NativeInt>(i));
  }
  buttonsWidth_ = 0;
  for (const auto& rec : btnCtlList_)
    if (rec.EditButtonControl && rec.ButtonLine)
      buttonsWidth_ += rec.EditButtonControl->GetWidth() + rec.ButtonLine->GetWidth();
  if (height != NoButtonHeightEh) {
    // Two buttons of 17 with lines of 1 make 36. From left to right the buttons stand at 0 and 18
    // and the lines at 17 and 35; from right to left the buttons stand at 19 and 1 and the lines
    // at 18 and 0.
    const bool rightToLeft = UseRightToLeftAlignment();
    Integer x = rightToLeft ? buttonsWidth_ : 0;
    for (const auto& rec : btnCtlList_) {
      if (!rec.EditButtonControl || !rec.ButtonLine) continue;
      const Integer cw = rec.EditButtonControl->GetWidth(), lw = rec.ButtonLine->GetWidth();
      if (rightToLeft) {
        x -= cw;
        rec.EditButtonControl->SetBounds(x, 0, cw, height);
        x -= lw;
        rec.ButtonLine->SetBounds(x, 0, lw, height);
      } else {
        rec.EditButtonControl->SetBounds(x, 0, cw, height);
        x += cw;
        rec.ButtonLine->SetBounds(x, 0, lw, height);
        x += lw;
      }
    }
  }
  // The last separator is not counted: the editor's border stands there.
  if (flat_ && buttonsWidth_ > 0 && !ThemesEnabledEh()) --buttonsWidth_;
  buttonHeight_ = height;
  UpdateEditButtonControlsState();
}

// Has to run after the settings are copied, because that step enables a control by its button
// alone. Here the box must be enabled too. While the border is inactive the lines take the box's
// own colour and so disappear into it.
void TEditButtonsBoxEh::UpdateEditButtonControlsState() {
  for (auto& rec : btnCtlList_) {
    if (!rec.EditButtonControl || !rec.ButtonLine) continue;
    const bool buttonEnabled = !rec.EditButton || rec.EditButton->GetEnabled();
    rec.EditButtonControl->SetEnabled(GetEnabled() && buttonEnabled);
    rec.EditButtonControl->SetActive(borderActive_);
    rec.ButtonLine->GetPen()->SetColor(borderActive_ ? clBtnFace : GetColor());
  }
}

// The sender stays the button control, not the box, so the listener can tell which button was
// pressed.
void TEditButtonsBoxEh::ControlDown(TObject* sender, bool topButton, bool& autoRepeat, bool& handled) {
  if (OnDown) OnDown(sender, topButton, autoRepeat, handled);
}

void TEditButtonsBoxEh::ControlClick(TObject* sender) {
  if (OnClick) OnClick(sender);
}

void TEditButtonsBoxEh::ControlMouseMove(TObject* sender, TShiftState shift, Integer x, Integer y) {
  if (OnMouseMove) OnMouseMove(sender, shift, x, y);
}

void TEditButtonsBoxEh::ControlMouseUp(TObject* sender, TMouseButton button, TShiftState shift, Integer x,
                                       Integer y) {
  if (OnMouseUp) OnMouseUp(sender, button, shift, x, y);
}

// The editor asks to be told when the list is freed, so that it can drop its references in time.
void EditButtonRefComponentChangedEh(TControl* editor, TComponent* imageList) {
  editor->Invalidate();
  if (imageList) imageList->FreeNotification(editor);
}

// One list may serve several button states, so all four are tested rather than stopping at the
// first match.
void ForgetEditButtonImagesEh(TComponent* removed, TEditButtonEh* button) {
  if (!button || !removed) return;
  TEditButtonImagesEh* images = button->GetImages();
  if (images->GetNormalImages() == removed) images->SetNormalImages(nullptr);
  if (images->GetHotImages() == removed) images->SetHotImages(nullptr);
  if (images->GetPressedImages() == removed) images->SetPressedImages(nullptr);
  if (images->GetDisabledImages() == removed) images->SetDisabledImages(nullptr);
}

// The removed component is checked against each button in turn; a null button is skipped by the
// overload above.
void ForgetEditButtonImagesEh(TComponent* removed, TEditButtonsEh* buttons) {
  if (!buttons) return;
  for (Integer i = 0; i < buttons->GetCount(); ++i)
    ForgetEditButtonImagesEh(removed, buttons->GetEditButton(i));
}
