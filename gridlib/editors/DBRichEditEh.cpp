// The data-aware rich-edit control: loading a field's RTF or text, when typing may start the dataset's
// edit state, writing the content back, the unbound content and its stream form, and the edit buttons.
#include "gridlib/editors/DBRichEditEh.h"

#include "gridlib/pickers/RichEditFormsEh.h"
#include "platform/classes/Streaming.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/Forms.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/ScopeGuard.h"

TDBRichEditEhEditButtonDefaultActionProc DBRichEditEhEditButtonDefaultActionProc =
    DefaultDBRichEditEhEditButtonDefaultAction;
TClass DBRichEditEhDropDownFormClass = TRichEditWinEh::StaticClass();

namespace {

// Empty for arrays and values that cannot be turned into text.
String VariantToRichText(const Variant& value) {
  if (value.IsArray()) return String();
  try {
    return VarToStr(value);
  } catch (const Exception&) {
    return String();
  }
}

bool IsBlobField(TField* field) { return field && field->IsBlob(); }

}  // namespace

bool IsRtfTextEh(const String& text) {
  // The match is exact and at the very start: "{\rtf1 abc}" passes, while " {\rtf1 abc}" with a
  // leading space, "{\RTF1" or a text shorter than the prefix counts as plain text.
  return text.compare(0, 5, u"{\\rtf") == 0 || text.compare(0, 6, u"{\\urtf") == 0;
}

void TCustomDBRichEditEh::Published(TPropBuilder<TCustomDBRichEditEh>& p) {
  p.Object(u"Lines", &TCustomDBRichEditEh::GetLines, &TCustomDBRichEditEh::SetLines).Stored(false);
  // The declared default must stay equal to the initial value of autoDisplay_, because a property
  // at its default is not written to the form stream.
  p.Bool(u"AutoDisplay", &TCustomDBRichEditEh::GetAutoDisplay, &TCustomDBRichEditEh::SetAutoDisplay)
      .Default(true);
  p.Object(u"DataSource", &TCustomDBRichEditEh::GetDataSource, &TCustomDBRichEditEh::SetDataSource);
  p.Str(u"DataField", &TCustomDBRichEditEh::GetDataField, &TCustomDBRichEditEh::SetDataField);
  p.Bool(u"ReadOnly", &TCustomDBRichEditEh::GetReadOnly, &TCustomDBRichEditEh::SetReadOnly).Default(false);
  using C = TCustomDBRichEditEh;
  p.Object(u"ControlLabel", &C::GetControlLabel, nullptr);
  p.Object(u"ControlLabelLocation", &C::GetControlLabelLocation, nullptr);
  p.Object(u"DynProps", &C::GetDynProps, &C::SetDynProps);
  p.Object(u"EditButtons", &C::GetEditButtons, &C::SetEditButtons);
}

TCustomDBRichEditEh::TCustomDBRichEditEh(TComponent* owner)
    : TCustomRichEdit(owner), dataLink_(std::make_unique<TFieldDataLinkEh>()) {
  // The inherited setter changes only the window; this class's own SetReadOnly would change the
  // link's flag, which holds the user's setting. The window starts read-only because no field
  // content is loaded or being edited yet.
  TCustomRichEdit::SetReadOnly(true);
  dataLink_->SetControl(this);
  dataLink_->OnDataChange = TNotifyEvent(this, &TCustomDBRichEditEh::DataLinkDataChange);
  dataLink_->OnEditingChange = TNotifyEvent(this, &TCustomDBRichEditEh::DataLinkEditingChange);
  dataLink_->OnUpdateData = TNotifyEvent(this, &TCustomDBRichEditEh::DataLinkUpdateData);
  dynProps_ = std::make_unique<TDynVarsEh>(this);
  buttonsBox_ = new TEditButtonsBoxEh(this);
  buttonsBox_->SetBounds(0, 0, 0, 0);
  buttonsBox_->SetVisible(false);
  buttonsBox_->SetParent(this);
  buttonsBox_->OnDown = TButtonDownEventEh(this, &TCustomDBRichEditEh::EditButtonDown);
  buttonsBox_->OnClick = TNotifyEvent(this, &TCustomDBRichEditEh::EditButtonClick);
  buttonsBox_->OnMouseMove = TMouseMoveEvent(this, &TCustomDBRichEditEh::EditButtonMouseMove);
  buttonsBox_->OnMouseUp = TMouseEvent(this, &TCustomDBRichEditEh::EditButtonMouseUp);
  buttonsBox_->OnCreateEditButtonControl =
      TCreateEditButtonControlEvent(this, &TCustomDBRichEditEh::CreateEditButtonControl);
  // Creation comes before the handlers are attached, so filling the new collection cannot call
  // back into a half-built control.
  editButtons_.reset(CreateEditButtons());
  editButtons_->OnChanged = TNotifyEvent(this, &TCustomDBRichEditEh::EditButtonsChanged);
  editButtons_->OnRefComponentChanged =
      TRefComponentNotifyEventEh(this, &TCustomDBRichEditEh::EditButtonRefComponentChanged);
  controlLabel_ = new TControlLabelEh(this);
  controlLabel_->FreeNotification(this);
  controlLabel_->SetFocusControl(this);
  labelLocation_ = std::make_unique<TControlLabelLocationEh>(this);
}

TCustomDBRichEditEh::~TCustomDBRichEditEh() {
  // Set first, so that a late button change returns early from EditButtonsChanged,
  // UpdateButtonsBox and UpdateEditButtonsState. The link's handlers are removed before its data
  // source is cleared; otherwise that clearing could run DataLinkDataChange and write text into a
  // control that is going away.
  destroying_ = true;
  dataLink_->OnDataChange = TNotifyEvent();
  dataLink_->OnEditingChange = TNotifyEvent();
  dataLink_->OnUpdateData = TNotifyEvent();
  dataLink_->SetDataSource(nullptr);
  if (editButtons_) editButtons_->OnChanged = TNotifyEvent();
  // UpdateButtonsBox stored plain pointers to the edit buttons in the box's records. The box is
  // owned as a component and outlives editButtons_, so the records are dropped while the buttons
  // still exist.
  if (buttonsBox_) buttonsBox_->SetButtonsCount(0);
}

TEditButtonsEh* TCustomDBRichEditEh::CreateEditButtons() {
  return new TEditButtonsEh(this, TVisibleEditButtonEh::StaticClass());
}

void TCustomDBRichEditEh::Notification(TComponent* component, TOperation operation) {
  TCustomRichEdit::Notification(component, operation);
  if (operation != opRemove) return;
  // Unbinding here keeps the link from holding a freed data source; SetDataSource asked for this
  // notice. The label and the box are plain pointers too, and clearing them is what makes the null
  // checks in the other methods work.
  if (dataLink_ && component == dataLink_->GetDataSource()) SetDataSource(nullptr);
  if (component == controlLabel_) controlLabel_ = nullptr;
  if (component == buttonsBox_) buttonsBox_ = nullptr;
  ForgetEditButtonImagesEh(component, editButtons_.get());
}

void TCustomDBRichEditEh::EditButtonRefComponentChanged(TObject*, TComponent* component) {
  EditButtonRefComponentChangedEh(this, component);
}

void TCustomDBRichEditEh::CreateParams(TCreateParams& params) {
  TCustomRichEdit::CreateParams(params);
  // The button box is a child window inside the edit area; with this style the editor does not
  // paint over it.
  params.Style |= WS_CLIPCHILDREN;
}

// ---- Properties ----

void TCustomDBRichEditEh::SetAutoDisplay(bool value) {
  if (value == autoDisplay_) return;
  autoDisplay_ = value;
  // Switching on loads the waiting content at once; LoadMemo does nothing when it is already
  // loaded or the field is no blob. Switching off leaves the shown content until the next data
  // change.
  if (value) LoadMemo();
}

void TCustomDBRichEditEh::SetReadOnly(bool value) {
  if (value == dataLink_->GetReadOnly()) return;
  dataLink_->SetReadOnly(value);
  // The window's state is worked out again, not copied: a bound control stays read-only after the
  // flag is cleared until the dataset is in edit state.
  UpdateEditReadOnly();
}

void TCustomDBRichEditEh::SetDataSource(TDataSource* value) {
  if (value == dataLink_->GetDataSource()) return;
  // A link with a fixed data source keeps it while the component is loading or being destroyed; at
  // other times the call goes on to the link.
  if (dataLink_->GetDataSourceFixed() &&
      (GetComponentState().Contains(csLoading) || GetComponentState().Contains(csDestroying)))
    return;
  dataLink_->SetDataSource(value);
  if (value) value->FreeNotification(this);
}

// ---- Content as text ----

void TCustomDBRichEditEh::InternalSetRtfText(const String& value) {
  if (IsRtfTextEh(value)) {
    TStringStream stream(value);
    GetLines()->LoadFromStream(&stream);
  } else {
    SetText(value);
  }
}

String TCustomDBRichEditEh::GetRtfText() const {
  TStringStream stream;
  GetLines()->SaveToStream(&stream);
  return stream.GetDataString();
}

void TCustomDBRichEditEh::SetRtfText(const String& value) {
  const bool bound = !DataIndepended();
  if (bound && GetComponentState().Contains(csDesigning)) return;
  // Edit must come before the new content is shown and written, since a field accepts a value only
  // while its dataset is in edit state.
  if (bound && GetDataSource() && GetDataSource()->GetDataSet()) GetDataSource()->GetDataSet()->Edit();
  if (HandleAllocated())
    InternalSetRtfText(value);
  else
    internalRtfText_ = value;
  try {
    // Called directly so that the field has the value when this method returns. It does nothing
    // for an unbound control. If the field refuses the value, Reset brings back what the field
    // holds before the error goes on to the caller.
    DataLinkUpdateData(this);
  } catch (...) {
    dataLink_->Reset();
    throw;
  }
}

void TCustomDBRichEditEh::DefineProperties(TFiler* filer) {
  TCustomRichEdit::DefineProperties(filer);
  // A bound control streams nothing, as its content belongs to the field. Without a window or with
  // no lines there is nothing to write either.
  const bool hasData = HandleAllocated() && GetLines()->GetCount() > 0 && DataIndepended();
  filer->DefineProperty(u"RtfText", TReaderProc(this, &TCustomDBRichEditEh::ReadRtfText),
                        TWriterProc(this, &TCustomDBRichEditEh::WriteRtfText), hasData);
}

// On loading, the window usually does not exist yet, so SetRtfText parks the text in
// internalRtfText_ and CreateWnd shows it later.
void TCustomDBRichEditEh::ReadRtfText(TReader* reader) { SetRtfText(reader->ReadString()); }
void TCustomDBRichEditEh::WriteRtfText(TWriter* writer) { writer->WriteString(GetRtfText()); }

// ---- Loading and writing the field ----

void TCustomDBRichEditEh::LoadMemo() {
  TField* field = GetField();
  // Callers that want a fresh load must clear memoLoaded_ first, as DataLinkDataChange does. The
  // flag is set again only after the content is in, so the first change raised by loading does not
  // mark the field as modified.
  if (memoLoaded_ || !IsBlobField(field)) return;
  try {
    InternalSetRtfText(field->GetAsString());
    memoLoaded_ = true;
  } catch (const EOutOfResources& e) {
    // The content could not be shown; the field keeps it and the control stays unloaded.
    GetLines()->SetText(u"(" + e.Message() + u")");
  }
  UpdateEditReadOnly();
}

void TCustomDBRichEditEh::DataLinkDataChange(TObject*) {
  TField* field = GetField();
  if (field && !field->IsBlob()) {
    // A focused editor of a modifiable field shows the raw editing text, otherwise the formatted
    // display text. SetFocused resets the link so that this choice is made again on entry and
    // exit.
    SetText(focused_ && field->CanModify() ? field->GetText() : field->GetDisplayText());
    memoLoaded_ = true;
  } else if (field && (autoDisplay_ || (dataLink_->GetEditing() && memoLoaded_))) {
    // Starting to edit reloads nothing when the field still holds what the editor shows.
    if (!dataSave_.empty() && dataSave_ == field->GetAsString()) return;
    memoLoaded_ = false;
    LoadMemo();
  } else if (field) {
    SetText(u"(" + field->GetDisplayLabel() + u")");
    memoLoaded_ = false;
  } else if (!DataIndepended()) {
    SetText(GetComponentState().Contains(csDesigning) ? GetName() : String());
    memoLoaded_ = false;
  }
  Invalidate();
  if (controlLabel_) controlLabel_->UpdateCaption();
}

bool TCustomDBRichEditEh::StartFieldEditing() {
  if (dataLink_->GetEditing()) return true;
  TField* field = GetField();
  // The snapshot must be taken before Edit, which can raise a data change while it runs.
  // DataLinkDataChange compares it with the field and skips the reload when they match, so the
  // caret and the selection survive the first keystroke. The guard clears it afterwards, also on
  // an exception, so that later data changes load normally. An empty field leaves an empty
  // snapshot and is reloaded.
  if (IsBlobField(field)) dataSave_ = field->GetAsString();
  auto clear = MakeScopeExit([this] { dataSave_.clear(); });
  return dataLink_->Edit();
}

void TCustomDBRichEditEh::DataLinkUpdateData(TObject*) {
  TField* field = GetField();
  // An unbound control has nowhere to write, and a bound one may have no field at the moment. A
  // blob then receives the streamed rich text, other fields only the plain text.
  if (DataIndepended() || !field) return;
  if (field->IsBlob())
    field->SetAsString(GetRtfText());
  else
    field->SetAsString(GetText());
}

void TCustomDBRichEditEh::DataLinkEditingChange(TObject*) { UpdateEditReadOnly(); }

void TCustomDBRichEditEh::UpdateEditReadOnly() {
  if (DataIndepended())
    TCustomRichEdit::SetReadOnly(dataLink_->GetReadOnly());
  else
    TCustomRichEdit::SetReadOnly(!(dataLink_->GetEditing() && memoLoaded_));
}

void TCustomDBRichEditEh::SetFocused(bool value) {
  if (value == focused_) return;
  // Must change before Reset, because the data change that Reset raises reads focused_ to choose
  // between editing and display text.
  focused_ = value;
  dataLink_->Reset();
}

void TCustomDBRichEditEh::DoEnter() {
  SetFocused(true);
  TCustomRichEdit::DoEnter();
  TField* field = GetField();
  // Lets the first keystroke through although the dataset is not in edit state yet; KeyDown and
  // KeyPress then start the editing or drop the key. It has to follow SetFocused, whose reset can
  // end in UpdateEditReadOnly and make the window read-only again.
  if (!DataIndepended() && field && field->CanModify() && !GetReadOnly()) TCustomRichEdit::SetReadOnly(false);
}

void TCustomDBRichEditEh::DoExit() {
  try {
    // Pending content is written while the control still counts as focused. On failure the focus
    // is taken back and focused_ stays true, so the user can correct the input.
    dataLink_->UpdateRecord();
  } catch (...) {
    if (CanFocus()) SetFocus();
    throw;
  }
  SetFocused(false);
  TCustomRichEdit::DoExit();
}

void TCustomDBRichEditEh::Change() {
  // The first change after memoLoaded_ was cleared comes from loading and only sets the flag;
  // later ones mark the link as modified.
  if (memoLoaded_) dataLink_->Modified();
  memoLoaded_ = true;
  TCustomRichEdit::Change();
}

// ---- Keys and messages ----

void TCustomDBRichEditEh::KeyDown(Word& key, TShiftState shift) {
  TCustomRichEdit::KeyDown(key, shift);
  if (!memoLoaded_) return;
  // These keys alter text without a printable character, so the edit state must be obtained here,
  // before the window acts on them. A refused edit zeroes the key. Plain Insert and plain V are
  // not in the set; a typed V is handled by KeyPress.
  const bool changing = key == VK_DELETE || key == VK_BACK || (key == VK_INSERT && shift.Contains(ssShift)) ||
                        ((key == 'V' || key == 'X') && shift.Contains(ssCtrl));
  if (changing && !StartFieldEditing()) key = 0;
}

void TCustomDBRichEditEh::KeyPress(Char& key) {
  TCustomRichEdit::KeyPress(key);
  if (DataIndepended()) return;
  // With only the label showing, Enter loads the content and each character is swallowed, so
  // nothing is typed into the label.
  if (!memoLoaded_) {
    if (key == u'\r') LoadMemo();
    key = 0;
    return;
  }
  TField* field = GetField();
  // Only characters from 32 up are checked against the field; control characters go on to the
  // switch below.
  if (key >= 32 && field && !field->IsValidChar(key)) {
    MessageBeep(0);
    key = 0;
    return;
  }
  // The listed control characters change nothing in the field and pass without starting an edit;
  // Ctrl+C arrives as 3, for example. The codes 8, 9, 10, 13, 22 and 24 are not listed and so
  // reach the default branch, as printable characters do.
  switch (key) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 11:
    case 12:  // NOLINT
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 23:
    case 25:
    case 26:
    case 28:
    case 29:
    case 30:
    case 31:
      return;
    case 27:
      // Escape drops unsaved typing by showing the field's value again; it does not cancel the
      // dataset's edit state.
      dataLink_->Reset();
      return;
    default:
      if (!StartFieldEditing()) key = 0;
      return;
  }
}

void TCustomDBRichEditEh::SetChangeNotification(bool enable) {
  const auto mask = static_cast<DWORD>(Perform(EM_GETEVENTMASK, 0, 0));
  // Only the change bit is touched and the other event bits are kept. The mask is written only
  // when it differs.
  const DWORD changed = enable ? (mask | ENM_CHANGE) : (mask & ~static_cast<DWORD>(ENM_CHANGE));
  if (changed != mask) Perform(EM_SETEVENTMASK, 0, static_cast<LPARAM>(changed));
}

void TCustomDBRichEditEh::WndProc(TMessage& message) {
  if (message.Msg != WM_LBUTTONDOWN && message.Msg != WM_RBUTTONDOWN && message.Msg != WM_MBUTTONDOWN) {
    TCustomRichEdit::WndProc(message);
    return;
  }
  // A click only places the caret: it must not count as a change of the content.
  SetChangeNotification(false);
  // The guard runs on an exception too; with notifications left off, Change would no longer hear
  // of typing and the field would miss it.
  auto restore = MakeScopeExit([this] { SetChangeNotification(true); });
  TCustomRichEdit::WndProc(message);
}

void TCustomDBRichEditEh::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
      // Returning without the inherited call drops the command, so the window's text stays as it
      // is when the dataset refuses to be edited.
      if (!StartFieldEditing()) return;
      break;
    case EM_SETCHARFORMAT:
    case EM_SETPARAFORMAT:
      // Formatting is an edit of the field: refused where typing would be, so a format shown is never
      // one the field cannot take (nor one laid over the field's label in place of its content).
      if (message.Msg == EM_SETCHARFORMAT && creatingWnd_ > 0) break;
      // A zero result tells the sender that the format was not applied. An unbound control passes
      // the first test even when memoLoaded_ is false.
      if ((!memoLoaded_ && !DataIndepended()) || !StartFieldEditing()) {
        message.Result = 0;
        return;
      }
      TCustomRichEdit::Dispatch(message);
      // The window reports no change for a format alone; the field must still take it.
      if (message.Result != 0 && memoLoaded_) dataLink_->Modified();
      return;
    case WM_LBUTTONDBLCLK:
      // With a label showing, the double click asks for the content and is used up; on loaded
      // content it goes on to the window's normal handling.
      if (!memoLoaded_) {
        LoadMemo();
        return;
      }
      break;
    case CM_GETDATALINK:
      message.Result = reinterpret_cast<LRESULT>(dataLink_.get());
      return;
    case CM_BIDIMODECHANGED:
      if (controlLabel_) controlLabel_->SetBiDiMode(GetBiDiMode());
      return;
    default:
      break;
  }
  TCustomRichEdit::Dispatch(message);
  if (message.Msg == CM_VISIBLECHANGED && controlLabel_) controlLabel_->UpdateVisibility();
}

// ---- Window life ----

void TCustomDBRichEditEh::CreateWnd() {
  // Counted so that character formats sent while the window is being built reach it directly and
  // do not put the dataset into edit state. The guard lowers the count even if creation fails.
  ++creatingWnd_;
  {
    auto done = MakeScopeExit([this] { --creatingWnd_; });
    TCustomRichEdit::CreateWnd();
  }
  EditButtonsChanged(this);
  // Waiting text comes either from SetRtfText before the window existed or from DestroyWnd during
  // a recreation. It is cleared after use, so a later recreation cannot bring back old content.
  if (!internalRtfText_.empty()) {
    InternalSetRtfText(internalRtfText_);
    internalRtfText_.clear();
  }
}

void TCustomDBRichEditEh::DestroyWnd() {
  // Read before the inherited call, while the window still holds the text. A final destruction
  // saves nothing.
  if (GetControlState().Contains(csRecreating)) internalRtfText_ = GetRtfText();
  TCustomRichEdit::DestroyWnd();
}

// ---- Edit buttons ----

TRect TCustomDBRichEditEh::GetEditButtonsRect() {
  const Integer width = buttonsBox_ ? buttonsBox_->GetButtonsWidth() : 0;
  const Integer clientWidth = GetClientWidth(), clientHeight = GetClientHeight();
  // With a client area of 200 by 60 and buttons 17 wide this gives 183..200 across and 0..60 down;
  // with the single border it becomes 182..199 and 1..59.
  TRect rect(clientWidth - width, 0, clientWidth, clientHeight);
  // The single border is drawn inside the client area here: the buttons stand within it, not over it.
  if (GetBorderStyle() == bsSingle)
    rect = TRect(clientWidth - width - 1, 1, clientWidth - 1, clientHeight - 1);
  if (UseRightToLeftAlignment()) OffsetRect(&rect, -(clientWidth - width), 0);
  return rect;
}

TRect TCustomDBRichEditEh::CalcEditRect(const TRect& rect) {
  // A hidden box takes no room. For a client width of 200 and a visible box of 17 the text gets
  // 0..183, or 17..200 in a right-to-left layout.
  const Integer width = buttonsBox_ && buttonsBox_->GetVisible() ? buttonsBox_->GetButtonsWidth() : 0;
  TRect result = rect;
  if (UseRightToLeftAlignment())
    result.Left += width;
  else
    result.Right -= width;
  return result;
}

void TCustomDBRichEditEh::SetEditRect() {
  if (!HandleAllocated()) return;
  TRect rect = CalcEditRect(GetClientRect());
  // This message sets the text area without repainting, so EditButtonsChanged invalidates the
  // control afterwards.
  Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&rect));
}

void TCustomDBRichEditEh::CreateEditButtonControl(TObject*, TEditButtonControlEh*& control) {
  control = new TEditButtonControlEh(this);
  control->SetControlStyle(control->GetControlStyle() << csReplicatable);
  control->SetBounds(0, 0, 10, 17);
  control->SetVisible(true);
  control->SetTransparent(false);
}

void TCustomDBRichEditEh::EditButtonsChanged(TObject*) {
  // Without a window there is nothing to measure; CreateWnd calls this again once the window
  // exists. The box is laid out before SetEditRect, because CalcEditRect depends on its width and
  // visibility.
  if (!HandleAllocated() || destroying_) return;
  UpdateButtonsBox();
  UpdateEditButtonsState();
  SetEditRect();
  Invalidate();
}

void TCustomDBRichEditEh::Resize() {
  TCustomRichEdit::Resize();
  if (HandleAllocated()) UpdateButtonsBox();
}

void TCustomDBRichEditEh::UpdateButtonsBox() {
  if (!buttonsBox_ || destroying_) return;
  buttonsBox_->BeginLayout();
  // The count goes first, so that the loop below finds a record for each index. The height limit
  // can be taken now because it does not depend on the width of the buttons.
  buttonsBox_->SetButtonsCount(editButtons_->GetCount());
  buttonsBox_->SetMaxButtonHeight(GetEditButtonsRect().Height());
  for (Integer i = 0; i < editButtons_->GetCount(); ++i)
    buttonsBox_->BtnCtlList()[static_cast<size_t>(i)].EditButton = editButtons_->GetEditButton(i);
  buttonsBox_->EndLayout();
  if (buttonsBox_->GetButtonsWidth() <= 0) {
    buttonsBox_->SetVisible(false);
    return;
  }
  // Asked for again after EndLayout, since the left edge depends on the width that the layout has
  // just settled.
  const TRect rect = GetEditButtonsRect();
  buttonsBox_->SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
  buttonsBox_->SetVisible(true);
}

void TCustomDBRichEditEh::UpdateEditButtonsState() {
  if (!buttonsBox_ || destroying_) return;
  buttonsBox_->SetBorderActive(true);
  buttonsBox_->UpdateEditButtonControlsState();
  bool given = false;
  for (Integer i = 0; i < editButtons_->GetCount(); ++i) {
    TEditButtonEh* button = editButtons_->GetEditButton(i);
    TDropDownFormCallParamsEh* params = button->GetDropDownFormParams();
    // A plain button has no handler, form or form class of its own. Only the first such button
    // gets the editor's default action: if the first of three has OnClick and the others are
    // plain, the flags are false, true, false.
    const bool plain = !button->OnClick && !button->OnDown && !params->GetDropDownForm() &&
                       params->GetDropDownFormClassName().empty();
    button->ParentDefinedDefaultAction = plain && !given;
    given = given || plain;
  }
}

TEditButtonEh* TCustomDBRichEditEh::ButtonOfControl(TObject* control) const {
  if (!buttonsBox_) return nullptr;
  // Returns nil for a control that is not in the box, which the down and click handlers check
  // before going on.
  for (const auto& rec : buttonsBox_->GetBtnCtlList())
    if (rec.EditButtonControl == control) return rec.EditButton;
  return nullptr;
}

void TCustomDBRichEditEh::FillDropDownParams(TEditButtonEh* button, TEditButtonControlEh* control,
                                             bool withActualForm) {
  TDropDownFormCallParamsEh* params = button->GetDropDownFormParams();
  // The parameter object belongs to the button and stays between openings, so each opening fills
  // it afresh, clearing the form callback when withActualForm is false. Values from the form go
  // through SetRtfText and so reach a bound field at once.
  params->FEditButton = button;
  params->FEditButtonControl = control;
  params->FEditControl = this;
  params->FOnOpenDropDownFormProc = OnOpenDropDownForm;
  params->FOnCloseDropDownFormProc =
      TEditControlCloseDropDownFormEventEh(this, &TCustomDBRichEditEh::DoCloseDropDownForm);
  params->FDataLink = dataLink_.get();
  params->FField = GetField();
  params->FOnSetVarValueProc = [this](const Variant& value) { SetRtfText(VariantToRichText(value)); };
  params->FOnGetVarValueProc = [this](Variant& value) { value = Variant(GetRtfText()); };
  params->FOnGetActualDropDownFormProc =
      withActualForm ? TGetDropDownFormEventEh(this, &TCustomDBRichEditEh::GetActualDropDownForm)
                     : TGetDropDownFormEventEh();
}

void TCustomDBRichEditEh::ShowButtonDropDownForm(TEditButtonEh* button, TEditButtonControlEh* control,
                                                 bool& handled) {
  FillDropDownParams(button, control, false);
  button->GetDropDownFormParams()->CheckShowDropDownForm(handled);
}

void TCustomDBRichEditEh::GetActualDropDownForm(TCustomForm*& form, bool& freeFormOnClose) {
  form = DropDownFormGlobalRefEh(DBRichEditEhDropDownFormClass);
  // The application-wide form is shared and must outlive this drop-down. When none is found the
  // flag is left as the caller set it.
  if (form) freeFormOnClose = false;
}

void TCustomDBRichEditEh::DoCloseDropDownForm(TControl* editControl, TEditButtonEh* button, bool accept,
                                              TCustomForm* form, TDynVarsEh* dynParams) {
  // Buttons held down for the drop-down are released before the user's handler runs, so it sees
  // the editor already closed up.
  CloseUp(accept);
  if (OnCloseDropDownForm) OnCloseDropDownForm(editControl, button, accept, form, dynParams);
}

void TCustomDBRichEditEh::CloseUp(bool) {
  if (!buttonsBox_) return;
  for (const auto& rec : buttonsBox_->GetBtnCtlList())
    if (rec.EditButtonControl) rec.EditButtonControl->SetAlwaysDown(false);
}

void TCustomDBRichEditEh::EditButtonDown(TObject* sender, bool topButton, bool& autoRepeat, bool& handled) {
  if (CanFocus() && !Focused()) SetFocus();
  handled = false;
  auto* control = dynamic_cast<TEditButtonControlEh*>(sender);
  TEditButtonEh* button = ButtonOfControl(sender);
  if (!control || !button) return;
  // The order is the button's own OnDown, its own drop-down form, its menu and last the default
  // action. Each is tried only while handled is still false, so a handler can stop the rest.
  if (button->OnDown) button->OnDown(control, topButton, autoRepeat, handled);
  if (!handled) ShowButtonDropDownForm(button, control, handled);
  if (!handled && button->GetDropdownMenu()) {
    TPopupMenu* menu = button->GetDropdownMenu();
    const bool right = menu->GetAlignment() == paRight;
    // The menu hangs from the bottom edge of the button: for a control 17 wide and 20 high the
    // point is (17, 20) when right-aligned, else (0, 20), turned into screen coordinates.
    const TPoint pos = control->ClientToScreen(TPoint(right ? control->GetWidth() : 0, control->GetHeight()));
    menu->Popup(pos.X, pos.Y);
    RemovePendingClickEh(control);
    // Popup returns only after the menu has closed, and the menu has taken the real mouse release,
    // so the control is sent one to end its pressed state.
    control->Perform(WM_LBUTTONUP, 0, 0);
  }
  if (!handled && button->GetDefaultAction() && DBRichEditEhEditButtonDefaultActionProc)
    DBRichEditEhEditButtonDefaultActionProc(this, button, control, handled, true);
}

void TCustomDBRichEditEh::EditButtonClick(TObject* sender) {
  auto* control = dynamic_cast<TEditButtonControlEh*>(sender);
  TEditButtonEh* button = ButtonOfControl(sender);
  if (control && button) {
    bool handled = false;
    button->Click(control, handled);
    // The action is a replaceable function object; the test matters because calling an empty one
    // throws. The last argument tells it that this is a click and not a press.
    if (!handled && button->GetDefaultAction() && DBRichEditEhEditButtonDefaultActionProc)
      DBRichEditEhEditButtonDefaultActionProc(this, button, control, handled, false);
  }
  noClickCloseUp_ = false;
}

void TCustomDBRichEditEh::EditButtonMouseMove(TObject*, TShiftState, Integer, Integer) {}

void TCustomDBRichEditEh::EditButtonMouseUp(TObject* sender, TMouseButton, TShiftState, Integer x,
                                            Integer y) {
  auto* control = dynamic_cast<TControl*>(sender);
  if (control && (x < 0 || x > control->GetClientWidth() - 1 || y < 0 || y > control->GetClientHeight() - 1))
    noClickCloseUp_ = false;
}

void DefaultDBRichEditEhEditButtonDefaultAction(TCustomDBRichEditEh* edit, TEditButtonEh* button,
                                                TEditButtonControlEh* control, bool& handled, bool isDown) {
  const TEditButtonStyleEh style = button->GetStyle();
  // Drop-down styles act on the press and the ellipsis on the click, so each style does its work
  // once although both events call this function.
  if (isDown && (style == ebsDropDownEh || style == ebsAltUpDownEh)) {
    edit->FillDropDownParams(button, control, true);
    button->GetDropDownFormParams()->CheckShowDropDownForm(handled);
    return;
  }
  if (isDown || style != ebsEllipsisEh) return;
  auto* interactable = dynamic_cast<IDynParamsInteractableEh*>(TRichEditWinEh::GetGlobalRef());
  auto* form = dynamic_cast<TCustomForm*>(TRichEditWinEh::GetGlobalRef());
  // Set before the check, so the click counts as handled even if no modal form is available.
  handled = true;
  if (!interactable || !form) return;
  TDynVarsEh bag(nullptr);
  // The text travels in a single unnamed variable and is read back by position as item 0.
  // GetDynParams works on the params pointer, which is checked again before use. Leaving the form
  // with anything but OK changes nothing in the editor.
  bag.CreateDynVar(String(), Variant(edit->GetRtfText()));
  TDynVarsEh* params = &bag;
  interactable->SetDynParams(params);
  if (form->ShowModal() != mrOk) return;
  interactable->GetDynParams(params);
  if (params && params->GetCount() > 0) edit->SetRtfText(VariantToRichText(params->GetItem(0)->GetValue()));
}

// ---- Label owner ----

String TCustomDBRichEditEh::GetControlLabelCaption() {
  TField* field = GetField();
  return field ? field->GetDisplayName() : GetName();
}

Integer TCustomDBRichEditEh::GetControlTextBaseLine() { return EditorTextBaseLineEh(GetFont(), GetCtl3D()); }

void TCustomDBRichEditEh::UpdateControlLabelBounds() {
  PlaceControlLabelEh(controlLabel_, labelLocation_.get());
}

void TCustomDBRichEditEh::ControlLabelLocationChanged() {
  // While the form is loading, bounds and location arrive piece by piece, so the label is not
  // placed from here on each of them.
  if (!GetComponentState().Contains(csLoading)) UpdateControlLabelBounds();
}

void TCustomDBRichEditEh::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  TCustomRichEdit::SetBounds(left, top, width, height);
  // The label is a separate control, so it has to be placed again each time the editor moves or
  // changes size.
  UpdateControlLabelBounds();
}

void TCustomDBRichEditEh::SetParent(TWinControl* parent) {
  TCustomRichEdit::SetParent(parent);
  FollowEditorParentEh(controlLabel_);
}
