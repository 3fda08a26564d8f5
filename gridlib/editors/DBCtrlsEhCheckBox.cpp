// The check box bound to a field: the state read from the field, toggling and posting.
#include <algorithm>

#include "gridlib/editors/DBCtrlsEh.h"
#include "platform/data/DataSet.h"
#include "platform/graphics/Gdi.h"
#include "platform/graphics/Themes.h"

TCustomDBCheckBoxEh::TCustomDBCheckBoxEh(TComponent* owner)
    : TCustomCheckBox(owner),
      dataLink_(std::make_unique<TFieldDataLinkEh>()),
      dynProps_(std::make_unique<TDynVarsEh>(this)) {
  SetBounds(GetLeft(), GetTop(), 97, 17);
  SetTabStop(true);
  // Without this style a quick second click is treated as a single click rather than a double
  // click; Dispatch handles both messages alike in any case.
  controlStyle_ >> csDoubleClicks;
  controlStyle_ << csReplicatable;
  dataLink_->SetControl(this);
  dataLink_->OnDataChange = TNotifyEvent(this, &TCustomDBCheckBoxEh::DataChange);
  dataLink_->OnUpdateData = TNotifyEvent(this, &TCustomDBCheckBoxEh::UpdateDataEvent);
  // An unbound box starts unchecked: GetStateFromData maps false to cbUnchecked, while a Null here
  // would show as grayed.
  dataLink_->DataIndependentValue = Variant(false);
}

TCustomDBCheckBoxEh::~TCustomDBCheckBoxEh() {
  // The handlers are detached before the source is cleared, so that letting go of the source
  // cannot call back into a box being destroyed.
  dataLink_->OnDataChange = TNotifyEvent();
  dataLink_->OnUpdateData = TNotifyEvent();
  dataLink_->SetDataSource(nullptr);
}

void TCustomDBCheckBoxEh::SetDataSource(TDataSource* value) {
  if (GetComponentState().Contains(csLoading) && dataLink_->GetDataSourceFixed()) return;
  dataLink_->SetDataSource(value);
  // Asks the source to report its own destruction; Notification then clears the link, which would
  // otherwise keep a dangling pointer.
  if (value) value->FreeNotification(this);
}

void TCustomDBCheckBoxEh::Notification(TComponent* component, TOperation operation) {
  TCustomCheckBox::Notification(component, operation);
  if (operation == opRemove && dataLink_ && component == dataLink_->GetDataSource())
    dataLink_->SetDataSource(nullptr);
}

// Rereads the state through DataChange so that the box matches the new list at once. This also
// clears modified_, as any reload from the data does.
void TCustomDBCheckBoxEh::SetValueChecked(const String& value) {
  valueChecked_ = value;
  DataChange(this);
}

void TCustomDBCheckBoxEh::SetValueUnchecked(const String& value) {
  valueUnchecked_ = value;
  DataChange(this);
}

// Compares text with each trimmed entry between semicolons, ignoring case: "Yes; Y" matches "y" at
// its second entry. An empty list still counts as one empty entry, so it matches an empty text.
bool TCustomDBCheckBoxEh::ValueListContains(const String& list, const String& text) {
  size_t start = 0;
  while (true) {
    const size_t end = list.find(u';', start);
    const String entry = Trim(list.substr(start, end == String::npos ? String::npos : end - start));
    if (AnsiCompareTextEh(entry, text) == 0) return true;
    if (end == String::npos) return false;
    start = end + 1;
  }
}

TCheckBoxState TCustomDBCheckBoxEh::GetStateFromData() const {
  if (dataLink_->GetDataIndepended()) {
    const Variant& v = dataLink_->DataIndependentValue;
    // Only true and false have a state of their own; any other value, Null included, shows as
    // grayed, which PostStateToField writes back as Null.
    if (VarEqualsEh(v, Variant(true))) return cbChecked;
    if (VarEqualsEh(v, Variant(false))) return cbUnchecked;
    return cbGrayed;
  }
  TField* field = GetField();
  if (!field) return cbUnchecked;
  // A boolean field is shown by its value, whatever the texts say: it is posted as a boolean, and what
  // the box shows must be what it posts.
  if (field->GetDataType() == ftBoolean) {
    if (field->IsNull()) return cbGrayed;
    return field->GetAsBoolean() ? cbChecked : cbUnchecked;
  }
  const String text = field->GetText();
  // The checked list is searched first, so a text found in both lists shows as checked. A text in
  // neither shows as grayed.
  if (ValueListContains(valueChecked_, text)) return cbChecked;
  if (ValueListContains(valueUnchecked_, text)) return cbUnchecked;
  return cbGrayed;
}

void TCustomDBCheckBoxEh::DataChange(TObject*) {
  if (GetComponentState().Contains(csDestroying)) return;
  // The previous flag is restored instead of being set to false, so a nested call does not end the
  // outer one's internal setting early.
  const bool saved = internalSetting_;
  internalSetting_ = true;
  InternalSetState(GetStateFromData());
  internalSetting_ = saved;
  // Must follow InternalSetState, which sets modified_ whenever the state changes; a state just
  // read from the data is not a user's edit.
  modified_ = false;
}

void TCustomDBCheckBoxEh::InternalSetState(TCheckBoxState value) {
  // An unchanged state leaves modified_ alone and repaints nothing.
  if (value == GetState()) return;
  // Calls the inherited setter by name: the override in this class goes through the data link and
  // back into InternalSetState.
  TCustomCheckBox::SetState(value);
  modified_ = true;
  Invalidate();
}

void TCustomDBCheckBoxEh::SetState(TCheckBoxState value) {
  dataLink_->SetFromCode([&] { InternalSetState(value); }, [this] { UpdateData(); }, dataPosting_);
}

// With grayed allowed the cycle is unchecked, grayed, checked, unchecked. Without it the box
// alternates between two states, and one grayed by its data goes to checked. If the link refuses
// to edit, nothing changes.
void TCustomDBCheckBoxEh::Toggle() {
  if (!dataLink_->Edit()) return;
  switch (GetState()) {
    case cbUnchecked:
      InternalSetState(GetAllowGrayed() ? cbGrayed : cbChecked);
      break;
    case cbChecked:
      InternalSetState(cbUnchecked);
      break;
    case cbGrayed:
      InternalSetState(cbChecked);
      break;
  }
  // Told after the state has changed, so the link learns of an edit the box already shows.
  dataLink_->Modified();
}

void TCustomDBCheckBoxEh::UpdateDataEvent(TObject*) {
  // dataPosting_ marks a post already under way; an update request arriving during it must not
  // start a second one.
  if (!dataPosting_) UpdateData();
}

void TCustomDBCheckBoxEh::UpdateData() {
  // The OnUpdateData handler gets the first chance; the state is written to the field only when
  // RunUpdateDataHandler returns false.
  if (!TFieldDataLinkEh::RunUpdateDataHandler(this, OnUpdateData, dataPosting_)) PostStateToField();
}

void TCustomDBCheckBoxEh::PostStateToField() {
  const TCheckBoxState state = GetState();
  if (dataLink_->GetDataIndepended()) {
    dataLink_->SetValue(state == cbGrayed ? Variant::Null() : Variant(state == cbChecked));
    return;
  }
  TField* field = GetField();
  if (!field) return;
  if (state == cbGrayed) {
    field->Clear();
  } else if (field->GetDataType() == ftBoolean) {
    field->SetAsBoolean(state == cbChecked);
  } else {
    const String& list = state == cbChecked ? valueChecked_ : valueUnchecked_;
    // Reading accepts every entry of the list, but posting writes just the first: "Yes;Y;1" posts
    // "Yes". Without a semicolon find gives npos and the whole list is posted, trimmed.
    field->SetText(Trim(list.substr(0, list.find(u';'))));
  }
}

void TCustomDBCheckBoxEh::KeyPress(Char& key) {
  // The key is passed by reference and the inherited handling runs first, so a key it sets to 0
  // neither toggles nor resets the box.
  TCustomCheckBox::KeyPress(key);
  // The box draws itself, so the space that toggles it is its own to see.
  if (key == u' ') {
    Toggle();
    key = 0;
    return;
  }
  if (key == u'\b') dataLink_->Edit();
  if (key == u'\x1b') {
    dataLink_->Reset();
    key = 0;
  }
}

void TCustomDBCheckBoxEh::DoExit() {
  // Runs before the inherited exit, so an exception raised here keeps that part from running.
  dataLink_->UpdateRecordOnExit(this);
  TCustomCheckBox::DoExit();
}

void TCustomDBCheckBoxEh::Dispatch(TMessage& message) {
  // This switch only tracks mouse state and repaints; its messages still go on to the inherited
  // Dispatch at the end.
  switch (message.Msg) {
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      mouseAbove_ = message.Msg == CM_MOUSEENTER;
      Invalidate();
      break;
    case WM_LBUTTONDOWN:
    // A double click counts as another press, so two quick clicks toggle twice.
    case WM_LBUTTONDBLCLK:
      if (CanFocus() && !Focused()) SetFocus();
      mousePressed_ = true;
      Invalidate();
      break;
    case WM_LBUTTONUP: {
      // The box draws itself, so the click that toggles it is its own to see.
      const bool wasPressed = mousePressed_;
      mousePressed_ = false;
      Invalidate();
      const TPoint p(GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam));
      // Toggles only if the press began on this box and the button is released inside it; dragging
      // off before the release cancels the click.
      if (wasPressed && PtInRect(GetClientRect(), p)) Toggle();
      break;
    }
    case CM_ENABLEDCHANGED:
    case CM_TEXTCHANGED:
    case WM_SIZE:
      Invalidate();
      break;
    default:
      break;
  }
  if (message.Msg == CM_GETDATALINK) {
    // Hands out a plain pointer; the box keeps ownership, so it is valid only while the box lives.
    message.Result = reinterpret_cast<LRESULT>(dataLink_.get());
    return;
  }
  // Esc is claimed only while there is a change to take back in KeyPress; otherwise the inherited
  // handling decides.
  if (message.Msg == CM_WANTSPECIALKEY && message.WParam == VK_ESCAPE && modified_) {
    message.Result = 1;
    return;
  }
  TCustomCheckBox::Dispatch(message);
}

// ---- Look ----

void TCustomDBCheckBoxEh::SetFlat(bool value) {
  if (flat_ == value) return;
  flat_ = value;
  Invalidate();
}

void TCustomDBCheckBoxEh::SetAlwaysShowBorder(bool value) {
  if (alwaysShowBorder_ == value) return;
  alwaysShowBorder_ = value;
  Invalidate();
}

void TCustomDBCheckBoxEh::SetWordWrap(bool value) {
  if (wordWrap_ == value) return;
  wordWrap_ = value;
  Invalidate();
}

void TCustomDBCheckBoxEh::KeyDown(Word& key, TShiftState shift) {
  // The flag test keeps a held key's repeats from repainting each time. This only draws the
  // pressed look; KeyPress does the toggling.
  if (key == VK_SPACE && !spacePressed_) {
    spacePressed_ = true;
    Invalidate();
  }
  TCustomCheckBox::KeyDown(key, shift);
}

void TCustomDBCheckBoxEh::KeyUp(Word& key, TShiftState shift) {
  if (key == VK_SPACE && spacePressed_) {
    spacePressed_ = false;
    Invalidate();
  }
  TCustomCheckBox::KeyUp(key, shift);
}

void TCustomDBCheckBoxEh::DoEnter() {
  Invalidate();
  TCustomCheckBox::DoEnter();
}

void TCustomDBCheckBoxEh::PaintWindow(HDC dc) {
  TCanvas canvas;
  canvas.SetHandle(dc);
  if (GetControlState().Contains(csPaintCopy)) {
    // A paint copy takes its state from the data, not from the control's own state, and never
    // looks focused, hot or pressed.
    PaintContent(&canvas, GetStateFromData(), false, false, false);
  } else {
    const bool hot = mouseAbove_;
    PaintContent(&canvas, GetState(), Focused(), hot, (hot && mousePressed_) || spacePressed_);
  }
  // The device context is borrowed from the caller, so it is detached before the canvas is
  // destroyed.
  canvas.SetHandle(nullptr);
}

void TCustomDBCheckBoxEh::PaintContent(TCanvas* canvas, TCheckBoxState state, bool focused, bool hot,
                                       bool pressed) {
  canvas->GetBrush()->SetColor(StyleServices()->GetSystemColor(GetColor()));
  canvas->FillRect(GetClientRect());
  const TRect client = GetClientRect();
  // Left alignment puts the caption left and the box right; right-to-left reading swaps the sides.
  // Left-aligned in right-to-left reading thus gives true != true, and the box stands on the left.
  const bool boxRight = (GetAlignment() == taLeftJustify) != UseRightToLeftReading();
  const TRect box = AlignCheckBoxRectEh(client, boxRight ? taRightJustify : taLeftJustify, tlCenter);
  TRect caption = client;
  if (boxRight)
    caption.Right = box.Left - 5;
  else
    caption.Left = box.Right + 5;
  PaintCaption(canvas, caption, focused, hot, pressed);
  PaintCheckBoxImage(canvas, box, state, focused, hot, pressed);
}

void TCustomDBCheckBoxEh::PaintCaption(TCanvas* canvas, const TRect& rect, bool focused, bool /*hot*/,
                                       bool /*pressed*/) {
  canvas->SetFont(GetFont());
  canvas->GetBrush()->SetStyle(bsClear);
  String caption = GetText();
  const UINT wrap = wordWrap_ ? DT_WORDBREAK : DT_SINGLELINE;
  TRect measured(0, 0, rect.Width(), 0);
  // DT_CALCRECT draws nothing: it sets measured to the size the text needs, wrapping at the given
  // width when word wrap is on.
  DrawText(canvas->GetHandle(), caption.c_str(), static_cast<Integer>(caption.size()), &measured,
           DT_CALCRECT | wrap);
  // The caption stands centred vertically on the box's side of the rectangle.
  TRect text = rect;
  // A 13-pixel text in a 17-pixel rectangle starts 2 pixels down. A text taller than the rectangle
  // gets a negative offset and overhangs both edges.
  text.Top = rect.Top + (rect.Height() - measured.Height()) / 2;
  text.Bottom = text.Top + measured.Height();
  if (GetAlignment() == taLeftJustify)
    text.Left = std::max(rect.Left, rect.Right - measured.Width());
  else
    text.Right = std::min(rect.Right, rect.Left + measured.Width());
  if (IsEnabled()) {
    canvas->GetFont()->SetColor(StyleServices()->GetSystemColor(GetFont()->GetColor()));
    DrawText(canvas->GetHandle(), caption.c_str(), static_cast<Integer>(caption.size()), &text, wrap);
  } else {
    // Embossed: a highlight shadow one pixel down-right, then the grey text in place.
    TRect shadow = text;
    OffsetRect(&shadow, 1, 1);
    canvas->GetFont()->SetColor(StyleServices()->GetSystemColor(clBtnHighlight));
    DrawText(canvas->GetHandle(), caption.c_str(), static_cast<Integer>(caption.size()), &shadow, wrap);
    canvas->GetFont()->SetColor(StyleServices()->GetSystemColor(clGrayText));
    DrawText(canvas->GetHandle(), caption.c_str(), static_cast<Integer>(caption.size()), &text, wrap);
  }
  canvas->GetBrush()->SetStyle(bsSolid);
  if (focused && !caption.empty()) {
    TRect focus = text;
    // The frame stands one pixel outside the text and two below it, so a text from 10 to 23 is
    // framed from 9 to 25, then cut to the client area.
    InflateRect(&focus, 1, 1);
    ++focus.Bottom;
    const TRect client = GetClientRect();
    IntersectRect(&focus, focus, client);
    canvas->DrawFocusRect(focus);
  }
}

void TCustomDBCheckBoxEh::PaintCheckBoxImage(TCanvas* canvas, const TRect& rect, TCheckBoxState state,
                                             bool focused, bool hot, bool pressed) {
  // alwaysShowBorder_ counts only while themes are off; with themes on, focus or the mouse makes
  // the box active.
  const bool active = focused || hot || (alwaysShowBorder_ && !ThemesEnabled());
  // In the designer a disabled box is still drawn with an enabled image.
  DrawButtonControlEh(canvas, rect, StyleServices()->GetSystemColor(GetColor()), bcsCheckboxEh,
                      pressed ? 1 : 0, flat_, active,
                      IsEnabled() || GetComponentState().Contains(csDesigning), state, 1.0, true);
}
