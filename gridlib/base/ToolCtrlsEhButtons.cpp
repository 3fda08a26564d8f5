// Edit buttons of the grid library: the button model with its images, action link and collection, the
// control that paints and clicks one button with auto-repeat, and the drop-down form call parameters
// that carry values to a drop-down form and back.
#include <map>

#include "gridlib/base/DropDownFormEh.h"
#include "gridlib/base/ToolCtrlsEh.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/graphics/ImageList.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/ScopeGuard.h"

// ======================================================================================
// Drop-down form call parameters
// ======================================================================================

namespace {

// A function-local static is built on first use, so a registration made while other translation
// units initialise their globals finds a ready map. Access goes through this function for that
// reason.
std::map<TClass, TDropDownFormGlobalRefProcEh>& GlobalRefProcs() {
  static std::map<TClass, TDropDownFormGlobalRefProcEh> procs;
  return procs;
}

}  // namespace

// One procedure is kept per class: a second registration replaces the first, and an empty
// procedure removes the entry.
void RegisterDropDownFormGlobalRefEh(TClass formClass, TDropDownFormGlobalRefProcEh proc) {
  if (!proc) {
    GlobalRefProcs().erase(formClass);
    return;
  }
  GlobalRefProcs()[formClass] = std::move(proc);
}

// Walks from the class towards its ancestors and asks the nearest registered procedure. With a
// procedure registered for a base class alone, a form class derived from it gets that procedure's
// form. The walk ends at the first registration found, even when its procedure returns null.
TCustomForm* DropDownFormGlobalRefEh(TClass formClass) {
  for (TClass c = formClass; c; c = c->ClassParent()) {
    auto it = GlobalRefProcs().find(c);
    if (it != GlobalRefProcs().end()) return it->second();
  }
  return nullptr;
}

TDropDownFormCallParamsEh::TDropDownFormCallParamsEh() = default;
TDropDownFormCallParamsEh::~TDropDownFormCallParamsEh() = default;

// The form and the class name go through their setters, so OnChanged fires for each that differs;
// the other values are copied silently. The event handlers and the sizes remembered from an open
// form stay with the target.
void TDropDownFormCallParamsEh::Assign(TPersistent* source) {
  auto* s = dynamic_cast<TDropDownFormCallParamsEh*>(source);
  if (!s) {
    TPersistent::Assign(source);
    return;
  }
  align_ = s->align_;
  assignBackFieldNames_ = s->assignBackFieldNames_;
  SetDropDownForm(s->dropDownForm_);
  SetDropDownFormClassName(s->dropDownFormClassName_);
  formHeight_ = s->formHeight_;
  formWidth_ = s->formWidth_;
  passFieldNames_ = s->passFieldNames_;
  passParams_ = s->passParams_;
  saveFormSize_ = s->saveFormSize_;
}

void TDropDownFormCallParamsEh::SetDropDownForm(TCustomForm* value) {
  if (dropDownForm_ == value) return;
  dropDownForm_ = value;
  Changed();
}

void TDropDownFormCallParamsEh::SetDropDownFormClassName(const String& value) {
  if (dropDownFormClassName_ == value) return;
  dropDownFormClassName_ = value;
  Changed();
}

void TDropDownFormCallParamsEh::Changed() {
  if (OnChanged) OnChanged(this);
}

// Looks for the form in a fixed order: the procedure, the assigned form, then the class name. The
// out flag tells the closing side whether the form was made just for this call; a null result
// means that nothing is configured.
TCustomForm* TDropDownFormCallParamsEh::GetActualDropDownForm(bool& freeFormOnClose) {
  // The procedure decides alone: even a null form from it is returned without trying the other
  // sources. The flag keeps the caller's value unless the procedure changes it.
  if (FOnGetActualDropDownFormProc) {
    TCustomForm* form = nullptr;
    FOnGetActualDropDownFormProc(form, freeFormOnClose);
    return form;
  }
  freeFormOnClose = false;
  if (dropDownForm_) return dropDownForm_;
  if (dropDownFormClassName_.empty()) return nullptr;
  TClass cls = GetClass(dropDownFormClassName_);
  if (!cls) throw Exception(u"Class '" + dropDownFormClassName_ + u"' is not registered");
  // A shared instance that already exists is reused and keeps freeFormOnClose false, since other
  // callers may hold the same form.
  if (TCustomForm* shared = DropDownFormGlobalRefEh(cls)) return shared;
  auto* form = cls->Create<TCustomForm>(GetEditControl());
  // Asked a second time because creating the form may itself have made it the shared instance. In
  // that case it has to outlive this call; otherwise it is marked for freeing on close.
  if (!DropDownFormGlobalRefEh(cls)) freeFormOnClose = true;
  return form;
}

// Gives two kinds of empty value: unassigned when there is no procedure to ask, and Null when the
// procedure ran but left the value alone.
void TDropDownFormCallParamsEh::GetVarValue(Variant& value) {
  const TGetVarValueProcEh proc = GetOnGetVarValueProc();
  if (!proc) {
    value = Variant();
    return;
  }
  value = Variant::Null();
  proc(value);
}

// The handler starts from the field's own answer and has the last word, so it can lock a writable
// field or unlock a read-only one. Without a field the starting answer is false.
bool TDropDownFormCallParamsEh::IsDataReadOnly() {
  TField* field = GetField();
  bool readOnly = field && field->GetReadOnly();
  if (OnCheckDataIsReadOnly) OnCheckDataIsReadOnly(readOnly);
  return readOnly;
}

// A live edit control is measured at the moment of the call. The stored rectangle serves callers
// that have no control, and has to be filled in before the form is shown.
void TDropDownFormCallParamsEh::GetEditControlScreenRect(TRect& rect) {
  if (TWinControl* edit = GetEditControl()) {
    GetControlScreenRectEh(edit, rect);
    return;
  }
  rect = FEditControlScreenRect;
}

// FillSysParams fills in the control and button for this type and its descendants; an override
// that returns an unrelated type gets neither.
TDropDownFormSysParams* TDropDownFormCallParamsEh::CreateSysParams() {
  return new TEditControlDropDownFormSysParams();
}

// Pins the button down while the form is up, then passes the read-only state to the form. Nothing
// in this class lifts the button again: on closing, the callback posts a message to the edit
// control that names the button.
void TDropDownFormCallParamsEh::InitDropDownForm(TCustomForm* form, TDynVarsEh*, TDropDownFormSysParams*) {
  if (TEditButtonControlEh* control = GetEditButtonControl()) control->SetAlwaysDown(true);
  IDropDownFormEh* dropDown = nullptr;
  if (Supports(form, &dropDown)) dropDown->SetReadOnly(IsDataReadOnly());
}

void TDropDownFormCallParamsEh::FillSysParams(TDropDownFormSysParams* sysParams) {
  if (auto* p = dynamic_cast<TEditControlDropDownFormSysParams*>(sysParams)) {
    p->FEditControl = GetEditControl();
    p->FEditButton = GetEditButton();
  }
}

// The form is passed by reference, so the handler may supply or replace it. CheckShowDropDownForm
// tests the form for its interface after this call and therefore works with whatever the handler
// left.
void TDropDownFormCallParamsEh::OpenDropDownForm(TCustomForm*& form, TDynVarsEh* dynParams,
                                                 TDropDownFormSysParams*) {
  if (const TEditControlShowDropDownFormEventEh proc = GetOnOpenDropDownFormProc())
    proc(GetEditControl(), GetEditButton(), form, dynParams);
}

void TDropDownFormCallParamsEh::SetVarValue(const Variant& value) {
  if (const TSetVarValueProcEh proc = GetOnSetVarValueProc()) proc(value);
}

// Fills the bag that travels to the form. A list of field names wins over passParams_ when there
// is a dataset: a list naming Id and Name gives two variables with those names, and the mode is
// not looked at.
void TDropDownFormCallParamsEh::FillDynParams(TDynVarsEh* dynParams) {
  TDataLink* link = GetDataLink();
  TDataSet* dataSet = link ? link->GetDataSet() : nullptr;
  if (!passFieldNames_.empty() && dataSet) {
    for (TField* f : dataSet->GetFieldList(passFieldNames_))
      dynParams->CreateDynVar(f->GetFieldName(), f->GetValue());
    return;
  }
  switch (passParams_) {
    case pspFieldValueEh: {
      Variant value;
      GetVarValue(value);
      // Without a field the variable gets an empty name. The way back still works, because
      // AssignBackDynParams reads the first variable by position when no field names are set.
      dynParams->CreateDynVar(GetField() ? GetField()->GetFieldName() : String(), value);
      break;
    }
    case pspRecordValuesEh:
      // Without a dataset the bag stays empty and the form opens without values.
      if (dataSet)
        for (Integer i = 0; i < dataSet->GetFieldCount(); ++i) {
          TField* f = dataSet->GetFields()->GetField(i);
          dynParams->CreateDynVar(f->GetFieldName(), f->GetValue());
        }
      break;
    default:
      break;  // the open event fills the bag
  }
}

// Writes the form's answer back, either into named fields or through SetVarValue. In the two modes
// where the bag's content has no single target, an empty list of back names means that nothing is
// written and the dataset is not touched.
void TDropDownFormCallParamsEh::AssignBackDynParams(TDynVarsEh* dynParams) {
  if ((passParams_ == pspByFieldNamesEh || passParams_ == pspCustomValuesEh) && assignBackFieldNames_.empty())
    return;
  TDataLink* link = GetDataLink();
  TDataSet* dataSet = link ? link->GetDataSet() : nullptr;
  bool startedEdit = false;
  // An edit or insert already under way belongs to the user: its fields are changed but the record
  // is left unposted. From browse state this call opens the edit itself and so must also end it,
  // with Post on success or Cancel on failure.
  if (dataSet && dataSet->GetState() != dsEdit && dataSet->GetState() != dsInsert) {
    dataSet->Edit();
    startedEdit = true;
  }
  // A value that a field refuses leaves no half-written record behind the edit this call began.
  auto cancel = MakeScopeExit([&] {
    if (startedEdit) dataSet->Cancel();
  });
  if (!assignBackFieldNames_.empty() && dataSet) {
    // A field whose variable the form did not return keeps its value.
    for (TField* f : dataSet->GetFieldList(assignBackFieldNames_))
      if (TDynVarEh* var = dynParams->FindDynVar(f->GetFieldName())) f->SetValue(var->GetData());
  } else if (dynParams->GetCount() > 0) {
    // The first variable carries the answer whatever its name. With field value mode,
    // FillDynParams put exactly one variable in the bag, so the form returns its choice by
    // overwriting that one. This branch also serves back names that have no dataset to go to.
    SetVarValue(dynParams->GetItem(0)->GetData());
  }
  if (startedEdit) dataSet->Post();
  // Disarmed after Post and not before it, so a Post that throws still cancels the edit and the
  // dataset does not stay in edit state.
  cancel.Release();
}

// Opens the form at the size the user last left it, remembering the form's own size for
// KeepFormSize. For example, a form 300 wide with a saved width of 420 sets oldFormWidth_ to 300
// and opens at 420. A saved size of -1, the published default, leaves the form as it is.
void TDropDownFormCallParamsEh::ApplySavedFormSize(TCustomForm* form) {
  if (!saveFormSize_) return;
  oldFormWidth_ = form->GetWidth();
  if (formWidth_ > 0) form->SetWidth(formWidth_);
  // Read after the width is set, so if the form adjusts its height to the new width, the adjusted
  // height is the one remembered.
  oldFormHeight_ = form->GetHeight();
  if (formHeight_ > 0) form->SetHeight(formHeight_);
}

// Counterpart of ApplySavedFormSize. If the user dragged that form from 420 to 500, 500 is saved
// for the next opening and the form goes back to 300. The restoring matters for a form that
// several buttons share, each with its own saved size.
void TDropDownFormCallParamsEh::KeepFormSize(TCustomForm* form) {
  if (!saveFormSize_) return;
  formWidth_ = form->GetWidth();
  if (oldFormWidth_ > 0) form->SetWidth(oldFormWidth_);
  formHeight_ = form->GetHeight();
  if (oldFormHeight_ > 0) form->SetHeight(oldFormHeight_);
}

// Ends the call that CheckShowDropDownForm began. The order counts: values go back while the form
// is still up, so a refused value leaves it visible; only then is it hidden and resized out of
// sight, and the handlers run last.
void TDropDownFormCallParamsEh::DropDownFormCloseCallback(TCustomForm* form, bool accept,
                                                          TDynVarsEh* dynParams,
                                                          TDropDownFormSysParams* sysParams) {
  // Ownership is taken before the try block, so both objects are freed on every path and are still
  // alive while the handlers and the error message run.
  std::unique_ptr<TDynVarsEh> ownedParams(dynParams);
  std::unique_ptr<TDropDownFormSysParams> ownedSys(sysParams);
  try {
    if (accept) AssignBackDynParams(dynParams);
    form->Hide();
    KeepFormSize(form);
    // The close handler receives null in place of the button, unlike the open handler, so shared
    // handler code has to allow for that.
    if (const TEditControlCloseDropDownFormEventEh proc = GetOnCloseDropDownFormProc())
      proc(GetEditControl(), nullptr, accept, form, dynParams);
    DropDownFormClosed(accept, form, dynParams, sysParams);
    // Asking for the handle of a control without a window would create one, so nothing is posted
    // in that case.
    if (TWinControl* edit = GetEditControl(); edit && edit->HandleAllocated()) {
      auto* sys = dynamic_cast<TEditControlDropDownFormSysParams*>(sysParams);
      TObject* released = sys && sys->FEditButton ? static_cast<TObject*>(sys->FEditButton) : edit;
      // Posted rather than sent, so the edit control handles it after the form's closing event has
      // unwound. The last argument names the button when it is known and the edit control
      // otherwise.
      PostMessage(edit->GetHandle(), WM_USER, reinterpret_cast<WPARAM>(edit->GetHandle()),
                  ObjectToLParamEh(released));
    }
  } catch (...) {
    // The form is closing from its own event: the error is shown, not thrown through the window system,
    // while the form stays up rather than closing under the message as it takes the activation.
    auto* dropDown = dynamic_cast<TCustomDropDownFormEh*>(form);
    // The earlier setting is put back once the message is dismissed, so a form that was already
    // kept visible stays that way.
    const bool kept = dropDown && dropDown->GetKeepFormVisible();
    if (dropDown) dropDown->SetKeepFormVisible(true);
    auto restore = MakeScopeExit([&] {
      if (dropDown) dropDown->SetKeepFormVisible(kept);
    });
    Application->HandleException(this, std::current_exception());
  }
}

// Runs the opening from start to finish: find the form, build the bag and system parameters, let
// the open handler adjust them, then size, prepare and show the form. The callback completes the
// call later, since the form is not modal. The handled flag changes only when a form was really
// shown.
void TDropDownFormCallParamsEh::CheckShowDropDownForm(bool& handled) {
  bool freeFormOnClose = false;
  TCustomForm* form = GetActualDropDownForm(freeFormOnClose);
  auto dynParams = std::make_unique<TDynVarsEh>(GetEditControl());
  std::unique_ptr<TDropDownFormSysParams> sysParams(CreateSysParams());
  sysParams->FreeFormOnClose = freeFormOnClose;
  FillSysParams(sysParams.get());
  FillDynParams(dynParams.get());
  OpenDropDownForm(form, dynParams.get(), sysParams.get());
  IDropDownFormEh* dropDown = nullptr;
  // Covers both a missing form and one that is not a drop-down form. The smart pointers still own
  // the bag and the system parameters here, so leaving early frees them.
  if (!Supports(form, &dropDown)) return;
  ApplySavedFormSize(form);
  InitDropDownForm(form, dynParams.get(), sysParams.get());
  TRect rect;
  GetEditControlScreenRect(rect);
  // The bag and the system parameters belong to the call until the form's callback takes them back.
  TDynVarsEh* bag = dynParams.release();
  TDropDownFormSysParams* sys = sysParams.release();
  // The callback captures a bare this, so the parameters object has to live until the form has
  // closed.
  dropDown->ExecuteNomodal(rect, nullptr, align_, bag, sys,
                           [this](TObject* f, bool accept, TDynVarsEh* params, TObject* sp) {
                             DropDownFormCloseCallback(static_cast<TCustomForm*>(f), accept, params,
                                                       static_cast<TDropDownFormSysParams*>(sp));
                           });
  handled = true;
}

// ======================================================================================
// Button images and the action link
// ======================================================================================

void TButtonImagesEh::SetList(TCustomImageList*& field, TCustomImageList* value) {
  // Works on whichever list member it is given and reports the new list, which is null when a list
  // is cleared. Index changes go through ImagesChanged instead, because no component is involved.
  if (field == value) return;
  field = value;
  RefComponentChanged(value);
}

void TButtonImagesEh::SetIndex(Integer& field, Integer value) {
  if (field == value) return;
  field = value;
  ImagesChanged();
}

// The lists are handed over as pointers, so both sets of images draw from the same lists
// afterwards.
void TButtonImagesEh::Assign(TPersistent* source) {
  auto* s = dynamic_cast<TButtonImagesEh*>(source);
  if (!s) {
    TPersistent::Assign(source);
    return;
  }
  SetNormalImages(s->normalImages_);
  SetHotImages(s->hotImages_);
  SetPressedImages(s->pressedImages_);
  SetDisabledImages(s->disabledImages_);
  SetNormalIndex(s->normalIndex_);
  SetHotIndex(s->hotIndex_);
  SetPressedIndex(s->pressedIndex_);
  SetDisabledIndex(s->disabledIndex_);
}

// A state without a list of its own borrows the normal one, so one list can serve every state.
// With only normalImages_ set and a hotIndex_ of 3, the hot button shows picture 3 of the normal
// list.
TCustomImageList* TButtonImagesEh::GetStateImages(TEditButtonStateEh state) const {
  TCustomImageList* list = nullptr;
  switch (state) {
    case ebstNormalEh:
      return normalImages_;
    case ebstHotEh:
      list = hotImages_;
      break;
    case ebstPressedEh:
      list = pressedImages_;
      break;
    case ebstDisabledEh:
      list = disabledImages_;
      break;
    case ebstControlHotEh:
      break;
  }
  return list ? list : normalImages_;
}

// Indexes have no fallback to the normal one, unlike the lists: with normalIndex_ 5 and hotIndex_
// 0, the picture changes to number 0 under the mouse. A result of -1 makes the painting code draw
// no picture, which is also the outcome for ebstControlHotEh.
Integer TButtonImagesEh::GetStateIndex(TEditButtonStateEh state) const {
  switch (state) {
    case ebstNormalEh:
      return normalIndex_;
    case ebstHotEh:
      return hotIndex_;
    case ebstPressedEh:
      return pressedIndex_;
    case ebstDisabledEh:
      return disabledIndex_;
    default:
      return -1;
  }
}

TPersistent* TEditButtonImagesEh::GetOwner() const { return owner_; }
// Index changes follow the button's ordinary change path, while list changes take
// RefComponentChanged, where the component itself is passed along.
void TEditButtonImagesEh::ImagesChanged() { owner_->NotifyChanged(); }
void TEditButtonImagesEh::RefComponentChanged(TComponent* component) {
  owner_->RefComponentChanged(component);
}

TEditButtonActionLinkEh::TEditButtonActionLinkEh(TObject* client) : TActionLink(client) {
  // A virtual call made while the base constructor runs cannot reach this class, so the typed
  // client pointer is set here.
  AssignClient(client);
}

// The other methods use client_ without a null check, so a client of another class is refused by
// throwing at once.
void TEditButtonActionLinkEh::AssignClient(TObject* client) {
  client_ = dynamic_cast<TEditButtonEh*>(client);
  if (!client_) throw EInvalidCast(u"Invalid class typecast");
}

// A property counts as linked while the button still shows the same value as the action. Once the
// button has a value of its own, the setters below leave it alone and UnlessLinkedEh lets it be
// stored with the button.
bool TEditButtonActionLinkEh::IsEnabledLinked() const {
  return TActionLink::IsEnabledLinked() && client_->GetEnabled() == CustomAction()->GetEnabled();
}
bool TEditButtonActionLinkEh::IsHintLinked() const {
  return TActionLink::IsHintLinked() && client_->GetHint() == CustomAction()->GetHint();
}
bool TEditButtonActionLinkEh::IsShortCutLinked() const {
  return TActionLink::IsShortCutLinked() && client_->GetShortCut() == CustomAction()->GetShortCut();
}
bool TEditButtonActionLinkEh::IsVisibleLinked() const {
  return TActionLink::IsVisibleLinked() && client_->GetVisible() == CustomAction()->GetVisible();
}
// The link test compares with the action's value at the time of the call, so this has to run
// before the action takes its new value. Afterwards the two would differ and the button would not
// follow.
void TEditButtonActionLinkEh::SetEnabled(bool value) {
  if (IsEnabledLinked()) client_->SetEnabled(value);
}
void TEditButtonActionLinkEh::SetHint(const String& value) {
  if (IsHintLinked()) client_->SetHint(value);
}
void TEditButtonActionLinkEh::SetShortCut(TShortCut value) {
  if (IsShortCutLinked()) client_->SetShortCut(value);
}
void TEditButtonActionLinkEh::SetVisible(bool value) {
  if (IsVisibleLinked()) client_->SetVisible(value);
}

// ======================================================================================
// Edit button
// ======================================================================================

TEditButtonEh::TEditButtonEh(TCollection* collection) : TCollectionItem(collection) { Init(); }

// The unnamed int only tells this overload from the collection one. It makes a button that stands
// alone on an edit control, which reports changes through OnChanged because it has no collection.
TEditButtonEh::TEditButtonEh(TWinControl* editControl, int)
    : TCollectionItem(nullptr), editControl_(editControl) {
  Init();
}

// Shared by both constructors, so the glyph, images and form parameters exist from the start and
// the setters can copy into them without a null check.
void TEditButtonEh::Init() {
  dropDownFormParams_.reset(CreateDropDownFormParams());
  glyph_ = std::make_unique<TBitmap>();
  glyph_->SetTransparent(true);
  images_ = std::make_unique<TEditButtonImagesEh>(this);
}

TEditButtonEh::~TEditButtonEh() = default;

TDropDownFormCallParamsEh* TEditButtonEh::CreateDropDownFormParams() {
  return new TDropDownFormCallParamsEh();
}

// The button's own handler replaces the collection's notice and is not an addition to it. The
// false argument reports this one item, which reaches the collection's OnChanged through
// TEditButtonsEh::Update.
void TEditButtonEh::NotifyChanged() {
  if (OnChanged)
    OnChanged(this);
  else if (GetCollection())
    Changed(false);
}

// Offers the component to the button's own handler first and to the collection's handler only when
// there is none. With neither, the change goes unreported.
void TEditButtonEh::RefComponentChanged(TComponent* component) {
  if (OnRefComponentChanged) {
    OnRefComponentChanged(this, component);
    return;
  }
  if (auto* buttons = dynamic_cast<TEditButtonsEh*>(GetCollection());
      buttons && buttons->OnRefComponentChanged)
    buttons->OnRefComponentChanged(this, component);
}

// An equal value ends here without a notice. Assign and ActionChange push whole sets of values
// through these setters and rely on this to report real changes only.
void TEditButtonEh::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  NotifyChanged();
}
void TEditButtonEh::SetHint(const String& value) {
  if (hint_ == value) return;
  hint_ = value;
  NotifyChanged();
}
void TEditButtonEh::SetStyle(TEditButtonStyleEh value) {
  if (style_ == value) return;
  style_ = value;
  NotifyChanged();
}
void TEditButtonEh::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  NotifyChanged();
}
void TEditButtonEh::SetWidth(Integer value) {
  if (width_ == value) return;
  width_ = value;
  NotifyChanged();
}
void TEditButtonEh::SetDropdownMenu(TPopupMenu* value) {
  if (dropdownMenu_ == value) return;
  dropdownMenu_ = value;
  NotifyChanged();
}
void TEditButtonEh::SetOnClick(const TButtonClickEventEh& value) {
  if (OnClick == value) return;
  OnClick = value;
  NotifyChanged();
}
void TEditButtonEh::SetOnDown(const TButtonDownEventEh& value) {
  if (OnDown == value) return;
  OnDown = value;
  NotifyChanged();
}
// Copies the picture into the button's own bitmap, so the caller keeps its object. The bitmaps are
// not compared, so every call sends a notice.
void TEditButtonEh::SetGlyph(TBitmap* value) {
  glyph_->Assign(value);
  NotifyChanged();
}
void TEditButtonEh::SetNumGlyphs(Integer value) {
  // Clamping comes before the comparison: 0 becomes 1 and 7 becomes 4, and asking for 7 when the
  // count is already 4 sends no notice.
  value = std::clamp(value, 1, 4);
  if (numGlyphs_ == value) return;
  numGlyphs_ = value;
  NotifyChanged();
}

// Marks the value as stored even when it equals the current one, so an explicit choice is told
// apart from an untouched default.
void TEditButtonEh::SetDefaultAction(bool value) {
  defaultAction_ = value;
  defaultActionStored_ = true;
}

// Without a stored value the default is looked up at each read, so the button follows its
// collection's owner when that setting changes.
TEditButtonDrawBackTimeEh TEditButtonEh::GetDrawBackTime() const {
  return drawBackTimeStored_ ? drawBackTime_ : DefaultDrawBackTime();
}

void TEditButtonEh::SetDrawBackTime(TEditButtonDrawBackTimeEh value) {
  // The flag is part of the test: setting a value that happens to equal the default still pins it,
  // and the button then stops following the owner.
  if (drawBackTimeStored_ && drawBackTime_ == value) return;
  drawBackTime_ = value;
  drawBackTimeStored_ = true;
  NotifyChanged();
}

void TEditButtonEh::SetDrawBackTimeStored(bool value) {
  if (value == drawBackTimeStored_) return;
  // Turning the flag on freezes the default in force now, so the button looks the same until
  // someone changes the value. Turning it off returns the button to the owner's setting.
  if (value) drawBackTime_ = DefaultDrawBackTime();
  drawBackTimeStored_ = value;
  NotifyChanged();
}

// A button in a collection asks the collection, which asks its owner through IEditButtonsOwnerEh.
// A button on its own, or an owner without that interface, gets edbtAlwaysEh.
TEditButtonDrawBackTimeEh TEditButtonEh::DefaultDrawBackTime() const {
  if (auto* buttons = dynamic_cast<TEditButtonsEh*>(GetCollection())) return buttons->DefaultDrawBackTime();
  return edbtAlwaysEh;
}

// A descendant may name another link class, but SetAction creates it as a TEditButtonActionLinkEh,
// so the class has to derive from that one.
TClass TEditButtonEh::GetActionLinkClass() const { return TEditButtonActionLinkEh::StaticClass(); }

TBasicAction* TEditButtonEh::GetAction() const { return actionLink_ ? actionLink_->GetAction() : nullptr; }

// Clearing the action drops the link but leaves the button with the values it took over. An
// existing link is reused when one action replaces another.
void TEditButtonEh::SetAction(TBasicAction* value) {
  if (!value) {
    actionLink_.reset();
    return;
  }
  if (!actionLink_) actionLink_.reset(GetActionLinkClass()->Create<TEditButtonActionLinkEh>(this));
  actionLink_->SetAction(value);
  actionLink_->OnChange = TNotifyEvent(this, &TEditButtonEh::DoActionChange);
  // While the action is still being loaded, the button's own settings take precedence, so
  // ActionChange is told to fill in only values still at their defaults.
  ActionChange(value, value->GetComponentState().Contains(csLoading));
}

void TEditButtonEh::DoActionChange(TObject* sender) {
  if (sender == GetAction()) ActionChange(sender, false);
}

// With checkDefaults set, a value is taken only where the button has not spoken for itself. A
// button with the hint "Go" and no shortcut keeps "Go" and receives the action's shortcut. Without
// it, all four values are overwritten.
void TEditButtonEh::ActionChange(TObject* sender, bool checkDefaults) {
  auto* action = dynamic_cast<TCustomAction*>(sender);
  if (!action) return;
  if (!checkDefaults || GetEnabled()) SetEnabled(action->GetEnabled());
  if (!checkDefaults || hint_.empty()) SetHint(action->GetHint());
  if (!checkDefaults || shortCut_ == 0) SetShortCut(action->GetShortCut());
  if (!checkDefaults || GetVisible()) SetVisible(action->GetVisible());
}

void TEditButtonEh::InitiateAction() {
  if (actionLink_) actionLink_->Update();
}

// An OnClick handler replaces the action entirely and decides on handled itself. Otherwise the
// action runs and the click counts as handled whatever Execute returned; with neither, handled
// stays as it came in.
void TEditButtonEh::Click(TObject* sender, bool& handled) {
  if (OnClick) {
    OnClick(sender, handled);
    return;
  }
  if (!actionLink_) return;
  // The action is told which component it acts for: the edit control of a standalone button, or
  // else the collection's owner when that is a component.
  TComponent* target = editControl_;
  if (!target && GetCollection()) target = dynamic_cast<TComponent*>(GetCollection()->GetOwner());
  actionLink_->Execute(target);
  handled = true;
}

// The edit control becomes both owner and parent, so it frees the new control along with itself.
// The size of 10 by 17 is just a starting value.
TEditButtonControlEh* TEditButtonEh::CreateEditButtonControl() {
  auto* control = new TEditButtonControlEh(editControl_);
  // Marks the control as one whose image may be drawn onto another canvas, as a control grid does
  // for its repeated rows.
  control->SetControlStyle(TControlStyle(control->GetControlStyle()).Include(csReplicatable));
  control->SetWidth(10);
  control->SetHeight(17);
  control->SetVisible(true);
  control->SetTransparent(false);
  control->SetParent(editControl_);
  return control;
}

void TEditButtonEh::Assign(TPersistent* source) {
  auto* s = dynamic_cast<TEditButtonEh*>(source);
  if (!s) {
    TCollectionItem::Assign(source);
    return;
  }
  // The action goes first because SetAction pulls in the action's values. The copies that follow
  // then put back whatever the source button had set differently.
  SetAction(s->GetAction());
  SetDropdownMenu(s->dropdownMenu_);
  SetEnabled(s->enabled_);
  SetGlyph(s->glyph_.get());
  SetHint(s->hint_);
  SetNumGlyphs(s->numGlyphs_);
  SetShortCut(s->shortCut_);
  SetStyle(s->style_);
  SetVisible(s->GetVisible());
  SetWidth(s->width_);
  SetOnClick(s->OnClick);
  SetOnDown(s->OnDown);
  images_->Assign(s->images_.get());
}

TDropDownEditButtonEh::TDropDownEditButtonEh(TCollection* collection) : TEditButtonEh(collection) {
  // Published repeats this shortcut as the default that is left out when saving. The two have to
  // change together, or the saved form and the new button would disagree.
  SetShortCut(ShortCut(VK_DOWN, {ssAlt}));
}
TDropDownEditButtonEh::TDropDownEditButtonEh(TWinControl* editControl, int) : TEditButtonEh(editControl, 0) {
  SetShortCut(ShortCut(VK_DOWN, {ssAlt}));
}
TVisibleEditButtonEh::TVisibleEditButtonEh(TCollection* collection) : TEditButtonEh(collection) {
  SetShortCut(ShortCut(VK_DOWN, {ssAlt}));
  SetVisible(true);
}
TVisibleEditButtonEh::TVisibleEditButtonEh(TWinControl* editControl, int) : TEditButtonEh(editControl, 0) {
  SetShortCut(ShortCut(VK_DOWN, {ssAlt}));
  SetVisible(true);
}

TEditButtonsEh::TEditButtonsEh(TPersistent* owner, TClass editButtonClass)
    : TCollection(editButtonClass), owner_(owner) {}

TEditButtonDrawBackTimeEh TEditButtonsEh::DefaultDrawBackTime() const {
  IEditButtonsOwnerEh* owner = nullptr;
  if (Supports(owner_, &owner)) return owner->GetEditButtonDrawBackTime();
  return edbtAlwaysEh;
}

// A null item means that the collection as a whole changed, for example when a button was added or
// removed.
void TEditButtonsEh::Update(TCollectionItem* item) {
  TCollection::Update(item);
  if (OnChanged) OnChanged(item);
}

// ======================================================================================
// Edit-button control
// ======================================================================================

TEditButtonControlEh::TEditButtonControlEh(TComponent* owner)
    : TSpeedButton(owner), internalImages_(std::make_unique<TButtonImagesEh>()) {
  SetParentColor(true);
}

TEditButtonControlEh::~TEditButtonControlEh() = default;

void TEditButtonControlEh::SetActive(bool value) {
  if (active_ == value) return;
  active_ = value;
  Invalidate();
}

void TEditButtonControlEh::SetStyle(TEditButtonStyleEh value) {
  if (style_ == value) return;
  style_ = value;
  Invalidate();
}

void TEditButtonControlEh::SetDrawBackTime(TEditButtonDrawBackTimeEh value) {
  if (drawBackTime_ == value) return;
  drawBackTime_ = value;
  Invalidate();
}

// Holds the button pressed without a mouse, using the speed button's group logic, and releases it
// again. buttonNum_ is set along with it because painting reads that number to draw the pressed
// look.
void TEditButtonControlEh::SetAlwaysDown(bool value) {
  alwaysDown_ = value;
  if (value) {
    // The group index comes first: a speed button outside a group refuses to stay down.
    SetGroupIndex(1);
    SetDown(true);
    SetAllowAllUp(false);
    buttonNum_ = 1;
  } else {
    // Releasing needs the opposite order. The button goes up only while all-up is allowed, and it
    // leaves the group last.
    SetAllowAllUp(true);
    SetDown(false);
    SetGroupIndex(0);
    buttonNum_ = 0;
  }
}

void TEditButtonControlEh::SetWidthNoNotify(Integer width) { SetWidth(width); }

// A set of images given from outside takes precedence and is not owned here. The internal set
// exists from construction, so callers never get null.
TButtonImagesEh* TEditButtonControlEh::GetButtonImages() const {
  return externalImages_ ? static_cast<TButtonImagesEh*>(externalImages_) : internalImages_.get();
}

// With themes the highlight follows the mouse; in the classic look it follows active_, which the
// host sets.
bool TEditButtonControlEh::IsPaintActive() const { return ThemesEnabledEh() ? mouseInControl_ : active_; }

// Disabled outranks pressed, and pressed outranks hot. GetDown is tested too, so a button held by
// SetAlwaysDown shows as pressed although no mouse button is down.
TEditButtonStateEh TEditButtonControlEh::GetEditButtonState() const {
  if (!GetEnabled()) return ebstDisabledEh;
  const TButtonState state = GetState();
  if (state == bsDown || GetDown()) return ebstPressedEh;
  if (state == bsUp) return mouseInControl_ ? ebstHotEh : ebstNormalEh;
  return ebstNormalEh;
}

// Repaint draws at once instead of waiting for the next paint message, so an unchanged combination
// returns early to avoid flicker and needless work.
void TEditButtonControlEh::SetState(TEditButtonStateEh newState, bool isActive, Integer buttonNum) {
  if (paintState_ == newState && active_ == isActive && buttonNum_ == buttonNum) return;
  paintState_ = newState;
  active_ = isActive;
  buttonNum_ = buttonNum;
  Repaint();
}

// Tells the handler whether the upper half was pressed, which is number 1. The handler can change
// autoRepeat, and the callers use it to start or stop the timer.
void TEditButtonControlEh::EditButtonDown(Integer buttonNum, bool& autoRepeat) {
  bool handled = false;
  if (OnDown) OnDown(this, buttonNum == 1, autoRepeat, handled);
}

void TEditButtonControlEh::DrawImages(const TRect& rect) {
  TButtonImagesEh* images = GetButtonImages();
  const TEditButtonStateEh state = GetEditButtonState();
  TCustomImageList* list = images->GetStateImages(state);
  const Integer index = images->GetStateIndex(state);
  if (!list || index < 0) return;
  // The picture moves one pixel right and down while pressed. In a client area 20 wide, a 16 wide
  // picture starts at (0 + 20 - 16) / 2 = 2 and moves to 3.
  const Integer shift = buttonNum_ > 0 ? 1 : 0;
  const Integer x = (rect.Left + rect.Right - list->GetWidth()) / 2 + shift;
  const Integer y = (rect.Top + rect.Bottom - list->GetHeight()) / 2 + shift;
  list->Draw(GetCanvas(), x, y, index, GetEnabled());
}

// Works out which part is pressed: 0 for none, 1 for the upper half or a whole ordinary button, 2
// for the lower half. It reads the speed button's state, so it has to run after the base class has
// handled the mouse event.
void TEditButtonControlEh::UpdateDownButtonNum(Integer y) {
  Integer num = 0;
  const TButtonState state = GetState();
  if (state == bsDown || state == bsExclusive) {
    if (IsSpinStyle()) {
      const Integer h = GetHeight() / 2;
      // The middle rows belong to neither half. At height 17, h is 8, so rows 0 to 7 give 1, rows
      // 10 and up give 2, and rows 8 and 9 give 0.
      num = y < h ? 1 : y > GetHeight() - h ? 2 : 0;
    } else {
      num = 1;
    }
  }
  if (num != buttonNum_) {
    buttonNum_ = num;
    Invalidate();
  }
}

void TEditButtonControlEh::StartTimer(Cardinal interval) {
  if (!timer_) {
    timer_ = std::make_unique<TTimer>(nullptr);
    timer_->SetEnabled(false);
    timer_->OnTimer = TNotifyEvent(this, &TEditButtonControlEh::TimerTick);
  }
  // A timer already running at this interval is left alone, since restarting it would begin the
  // wait again and delay the next tick.
  if (timer_->GetEnabled() && timer_->GetInterval() == interval) return;
  timer_->SetEnabled(false);
  timer_->SetInterval(interval);
  timer_->SetEnabled(true);
}

void TEditButtonControlEh::StopTimer() {
  if (timer_) timer_->SetEnabled(false);
}

// Repeats the press while the button is held. The flag starts afresh at each tick: spin styles go
// on unless the handler clears it, and other styles stop unless the handler sets it again.
void TEditButtonControlEh::TimerTick(TObject*) {
  bool autoRepeat = IsSpinStyle();
  // Skips the press when the button is not down, for instance with the mouse dragged off it. The
  // timer keeps running, so repeating resumes if the button goes down again.
  if (GetState() != bsDown) return;
  // The first tick comes after the long delay, which keeps a short click from repeating; from then
  // on the shorter interval applies.
  if (timer_->GetInterval() == RepeatFirstDelay) StartTimer(RepeatInterval);
  EditButtonDown(buttonNum_, autoRepeat);
  if (!autoRepeat) StopTimer();
}

void TEditButtonControlEh::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  bool autoRepeat = IsSpinStyle();
  // The base class goes first because it puts the button into the down state that
  // UpdateDownButtonNum reads. In the opposite order the press would count as number 0.
  TSpeedButton::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  UpdateDownButtonNum(y);
  EditButtonDown(buttonNum_, autoRepeat);
  if (autoRepeat) StartTimer(RepeatFirstDelay);
}

void TEditButtonControlEh::MouseMove(TShiftState shift, Integer x, Integer y) {
  TSpeedButton::MouseMove(shift, x, y);
  // Only a held press on a two-part button needs watching; for other styles the base class
  // handling is enough.
  if (!GetMouseCapture() || !IsSpinStyle() || GetState() != bsDown) return;
  const Integer h = GetHeight() / 2;
  // Leaving the pressed half lets it up; coming back does not press it again.
  if ((buttonNum_ == 2 && y < h) || (buttonNum_ == 1 && y > GetHeight() - h)) {
    // The speed button lets a press go only on a release: one without its event and its click ends
    // the press here, so that moving back over the button does not press it again.
    const TMouseEvent onMouseUp = OnMouseUp;
    OnMouseUp = nullptr;
    noDoClick_ = true;
    auto restore = MakeScopeExit([this, onMouseUp] {
      OnMouseUp = onMouseUp;
      noDoClick_ = false;
    });
    TSpeedButton::MouseUp(mbLeft, shift, x, y);
    // Zero marks the press as finished, which MouseUp checks when the real release comes.
    buttonNum_ = 0;
    StopTimer();
    Invalidate();
  }
}

void TEditButtonControlEh::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  // A spin press that MouseMove ended early, or one in the middle rows, has number 0 and must not
  // produce a click on release. The guard clears the mute afterwards, even when a click handler
  // throws.
  if (IsSpinStyle() && buttonNum_ == 0) noDoClick_ = true;
  auto clear = MakeScopeExit([this] { noDoClick_ = false; });
  TSpeedButton::MouseUp(button, shift, x, y);
  // After the base class has let the button up this returns the number to 0. A button held by
  // SetAlwaysDown is still in its exclusive state and keeps its pressed look.
  UpdateDownButtonNum(y);
  StopTimer();
}

// The base class reports its click through this method, so the flag can mute a release without
// disturbing the rest of its mouse handling.
void TEditButtonControlEh::Click() {
  if (!noDoClick_) TSpeedButton::Click();
}

void TEditButtonControlEh::Dispatch(TMessage& message) {
  TSpeedButton::Dispatch(message);
  if (message.Msg == CM_MOUSEENTER || message.Msg == CM_MOUSELEAVE) {
    mouseInControl_ = message.Msg == CM_MOUSEENTER;
    Invalidate();
  }
}

void TEditButtonControlEh::Paint() {
  if (OnPaint)
    OnPaint(this);
  else
    DefaultPaint();
}

// Chooses one of four ways to paint, tested in this order: a drawn symbol for styles other than
// glyph, a picture from the image lists, a hand-drawn caption, and finally the speed button's own
// painting.
void TEditButtonControlEh::DefaultPaint() {
  TCanvas* canvas = GetCanvas();
  const TButtonState state = GetState();
  const bool downOrExclusive = state == bsDown || state == bsExclusive;
  bool drawBack = drawBackTime_ == edbtAlwaysEh ||
                  (drawBackTime_ == edbtWhenHotEh && (mouseInControl_ || downOrExclusive));
  // A bitmap glyph forces the background on, whatever drawBackTime_ says. That also steers the
  // glyph past the caption branch to the speed button's painting, which knows how to draw it.
  if (style_ == ebsGlyphEh && !GetGlyph()->GetEmpty()) drawBack = true;
  // Carries the pressed part, 1 or 2, to the drawing routine, and 0 when the button is up even if
  // an old number is still stored.
  const Integer down = downOrExclusive ? buttonNum_ : 0;
  const bool active = IsPaintActive();
  const TRect client = GetClientRect();
  const TColor face = StyleServices()->GetSystemColor(GetColor());

  if (style_ != ebsGlyphEh) {
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(face);
    canvas->FillRect(client);
    DrawButtonControlEh(canvas, client, clWindow, EditButtonStyleToDrawStyleEh(style_), down, GetFlat(),
                        active, GetEnabled(), cbUnchecked, 1.0, drawBack);
    return;
  }
  // Image lists win over both bitmap and caption. The normal list decides: a button with only a
  // hot list goes on to the caption branches.
  if (GetButtonImages()->GetNormalImages()) {
    if (drawBack) {
      DrawButtonFrameEh(canvas, client, clWindow, GetEnabled(), active, GetFlat(), down > 0);
    } else {
      canvas->GetBrush()->SetStyle(bsSolid);
      canvas->GetBrush()->SetColor(face);
      canvas->FillRect(client);
    }
    DrawImages(client);
    return;
  }
  // A caption or glyph button.
  if (!drawBack || (ThemesEnabledEh() && GetFlat() && !active && GetEnabled() && down == 0 &&
                    GetGlyph()->GetEmpty() && advancedPaint_)) {
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(face);
    canvas->FillRect(client);
    if (drawBack)
      StyleServices()->DrawElement(canvas->GetHandle(), StyleServices()->GetElementDetails(ttbButtonHot),
                                   client);
    canvas->GetFont()->Assign(GetFont());
    canvas->GetBrush()->SetStyle(bsClear);
    const String caption = GetCaption();
    TRect r = client;
    // The handle is requested after the font and brush are set because the canvas applies them to
    // the device context at that point. The clear brush keeps the text from painting a box behind
    // itself.
    HDC dc = canvas->GetHandle();
    UINT flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    // A disabled caption is drawn twice to look engraved: a light copy one pixel right and down
    // first, then the dark text over it.
    if (!GetEnabled()) {
      TRect shadow(r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1);
      SetTextColor(dc, ColorToRGB(clBtnHighlight));
      DrawText(dc, caption.c_str(), static_cast<Integer>(caption.size()), &shadow, flags);
      SetTextColor(dc, ColorToRGB(clBtnShadow));
    } else {
      SetTextColor(dc, ColorToRGB(canvas->GetFont()->GetColor()));
    }
    DrawText(dc, caption.c_str(), static_cast<Integer>(caption.size()), &r, flags);
    return;
  }
  TSpeedButton::Paint();
}

// ======================================================================================
// Themed speed button
// ======================================================================================

TCustomSpeedButtonEh::TCustomSpeedButtonEh(TComponent* owner)
    : TSpeedButton(owner), internalImages_(std::make_unique<TButtonImagesEh>()) {
  SetColor(clMenu);
}

TCustomSpeedButtonEh::~TCustomSpeedButtonEh() = default;

TButtonImagesEh* TCustomSpeedButtonEh::GetButtonImages() const {
  return externalImages_ ? static_cast<TButtonImagesEh*>(externalImages_) : internalImages_.get();
}

TEditButtonStateEh TCustomSpeedButtonEh::GetEditButtonState() const {
  if (!GetEnabled()) return ebstDisabledEh;
  const TButtonState state = GetState();
  if (state == bsDown || GetDown()) return ebstPressedEh;
  if (state == bsUp) return mouseInControl_ ? ebstHotEh : ebstNormalEh;
  return ebstNormalEh;
}

void TCustomSpeedButtonEh::Dispatch(TMessage& message) {
  TSpeedButton::Dispatch(message);
  if (message.Msg == CM_MOUSEENTER || message.Msg == CM_MOUSELEAVE) {
    mouseInControl_ = message.Msg == CM_MOUSEENTER;
    Invalidate();
  }
}

void TCustomSpeedButtonEh::Paint() {
  if (OnPaint)
    OnPaint(this);
  else
    DefaultPaint();
}

// The background step must come first: it reports the area left for the picture and how far a
// pressed picture moves, and the foreground step uses both.
void TCustomSpeedButtonEh::DefaultPaint() {
  TRect paintRect;
  TPoint pressOffset;
  PaintBackground(paintRect, pressOffset);
  PaintForeground(paintRect, pressOffset);
}

void TCustomSpeedButtonEh::PaintBackground(TRect& paintRect, TPoint& pressOffset) {
  TCanvas* canvas = GetCanvas();
  canvas->GetFont()->Assign(GetFont());
  const TButtonState state = GetState();
  const bool downOrExclusive = state == bsDown || state == bsExclusive || GetDown();
  const TRect client = GetClientRect();
  if (ThemesEnabledEh()) {
    TCustomStyleServices* ss = StyleServices();
    TThemedElementDetails details;
    if (GetFlat()) {
      details = ss->GetElementDetails(!GetEnabled()     ? ttbButtonDisabled
                                      : downOrExclusive ? ttbButtonPressed
                                      : mouseInControl_ ? ttbButtonHot
                                                        : ttbButtonNormal);
    } else {
      details = ss->GetElementDetails(!GetEnabled()     ? tbPushButtonDisabled
                                      : downOrExclusive ? tbPushButtonPressed
                                      : mouseInControl_ ? tbPushButtonHot
                                                        : tbPushButtonNormal);
    }
    ss->DrawElement(canvas->GetHandle(), details, client);
    paintRect = ss->GetElementContentRect(canvas->GetHandle(), details, client);
    pressOffset = TPoint(0, 0);
    // A pressed flat button moves its picture one pixel to the right only; a themed push button
    // shows the press through its frame and its picture stays put.
    if (downOrExclusive && GetFlat()) {
      canvas->GetFont()->SetColor(ss->GetSystemColor(clHighlightText));
      pressOffset = TPoint(1, 0);
    }
    return;
  }
  paintRect = client;
  HDC dc = canvas->GetHandle();
  if (GetFlat()) {
    if (downOrExclusive || (mouseInControl_ && GetEnabled())) {
      TRect r = paintRect;
      // The interior is filled along with the edge unless the button is transparent, in which case
      // what lies behind shows through.
      DrawEdge(dc, &r, downOrExclusive ? BDR_SUNKENOUTER : BDR_RAISEDINNER,
               BF_RECT | (GetTransparent() ? 0u : UINT(BF_MIDDLE)));
    } else if (!GetTransparent()) {
      canvas->GetBrush()->SetStyle(bsSolid);
      canvas->GetBrush()->SetColor(GetColor());
      canvas->FillRect(paintRect);
    }
    // The one-pixel inset applies even when no edge is drawn, so the picture does not jump when
    // the edge appears under the mouse.
    paintRect = TRect(paintRect.Left + 1, paintRect.Top + 1, paintRect.Right - 1, paintRect.Bottom - 1);
  } else {
    // The adjust flag makes the call shrink paintRect to the inside of the frame, which is the
    // area the foreground step then centres in.
    DrawFrameControl(dc, &paintRect, DFC_BUTTON,
                     DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (downOrExclusive ? UINT(DFCS_PUSHED) : 0u));
  }
  pressOffset = downOrExclusive ? TPoint(1, 1) : TPoint(0, 0);
}

void TCustomSpeedButtonEh::PaintForeground(const TRect& paintRect, TPoint pressOffset) {
  TButtonImagesEh* images = GetButtonImages();
  const TEditButtonStateEh state = GetEditButtonState();
  TCustomImageList* list = images->GetStateImages(state);
  const Integer index = images->GetStateIndex(state);
  if (!list || index < 0) return;
  const Integer x = (paintRect.Left + paintRect.Right - list->GetWidth()) / 2 + pressOffset.X;
  const Integer y = (paintRect.Top + paintRect.Bottom - list->GetHeight()) / 2 + pressOffset.Y;
  // Drawn as enabled in every state: a disabled button already picked its own list and index, and
  // greying that picture would fade it twice.
  list->Draw(GetCanvas(), x, y, index, true);
}

void TCustomSpeedButtonEh::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  TSpeedButton::MouseDown(button, shift, x, y);
  // The timer is created on the first press that needs it, so a button without auto-repeat never
  // has one.
  if (!autoRepeat_) return;
  if (!repeatTimer_) {
    repeatTimer_ = std::make_unique<TTimer>(nullptr);
    repeatTimer_->SetEnabled(false);
    repeatTimer_->OnTimer = TNotifyEvent(this, &TCustomSpeedButtonEh::RepeatTick);
  }
  repeatTimer_->SetInterval(TEditButtonControlEh::RepeatFirstDelay);
  repeatTimer_->SetEnabled(true);
}

void TCustomSpeedButtonEh::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  // The base class handles the release first, including its normal click, so a press shorter than
  // the first delay still clicks once. The null check covers buttons that never started a timer.
  TSpeedButton::MouseUp(button, shift, x, y);
  if (repeatTimer_) repeatTimer_->SetEnabled(false);
}

// The first tick changes from the long delay to the short interval; later ticks set the same
// interval again. A tick with the button up or the mouse capture lost does no click but leaves the
// timer running.
void TCustomSpeedButtonEh::RepeatTick(TObject*) {
  repeatTimer_->SetInterval(TEditButtonControlEh::RepeatInterval);
  if (GetState() != bsDown || !GetMouseCapture()) return;
  // A failing click stops the repeat; the error goes on to the caller as usual.
  auto stopOnError = MakeScopeExit([this] {
    // The guard runs on a normal return as well, so the exception count tells it whether the click
    // is being unwound by an error.
    if (std::uncaught_exceptions() > 0) repeatTimer_->SetEnabled(false);
  });
  Click();
}

// ======================================================================================
// Published properties
// ======================================================================================

const TTypeInfo* DropDownAlignType() {
  // A static object keeps the returned pointer valid for the life of the program; the other type
  // functions below work the same way.
  static const TTypeInfo t = TTypeInfo::Enum(u"TDropDownAlign", {u"daLeft", u"daRight", u"daCenter"});
  return &t;
}

namespace {
const TTypeInfo* PassParamsType() {
  static const TTypeInfo t =
      TTypeInfo::Enum(u"TDropDownPassParamsEh",
                      {u"pspByFieldNamesEh", u"pspFieldValueEh", u"pspRecordValuesEh", u"pspCustomValuesEh"});
  return &t;
}
const TTypeInfo* EditButtonStyleType() {
  static const TTypeInfo t = TTypeInfo::Enum(
      u"TEditButtonStyleEh", {u"ebsDropDownEh", u"ebsEllipsisEh", u"ebsGlyphEh", u"ebsUpDownEh", u"ebsPlusEh",
                              u"ebsMinusEh", u"ebsAltDropDownEh", u"ebsAltUpDownEh"});
  return &t;
}
const TTypeInfo* DrawBackTimeType() {
  static const TTypeInfo t =
      TTypeInfo::Enum(u"TEditButtonDrawBackTimeEh", {u"edbtAlwaysEh", u"edbtNeverEh", u"edbtWhenHotEh"});
  return &t;
}
const TTypeInfo* ListSourceKindType() {
  static const TTypeInfo t =
      TTypeInfo::Enum(u"TMRUListSourceKindEh", {u"lskMRUListItemsEh", u"lskDataSetFieldValuesEh"});
  return &t;
}

}  // namespace

void TDropDownFormCallParamsEh::Published(TPropBuilder<TDropDownFormCallParamsEh>& p) {
  using C = TDropDownFormCallParamsEh;
  p.Enum(u"Align", DropDownAlignType(), &C::GetAlign, &C::SetAlign).Default(daCenter);
  p.Str(u"AssignBackFieldNames", &C::GetAssignBackFieldNames, &C::SetAssignBackFieldNames);
  p.Object(u"DropDownForm", &C::GetDropDownForm, &C::SetDropDownForm);
  p.Str(u"DropDownFormClassName", &C::GetDropDownFormClassName, &C::SetDropDownFormClassName);
  // A default of -1 stands for no saved size, and ApplySavedFormSize ignores values that are not
  // positive. A default here has to match the initial value of its field, or an unsaved property
  // would load differently.
  p.Int(u"FormHeight", &C::GetFormHeight, &C::SetFormHeight).Default(-1);
  p.Int(u"FormWidth", &C::GetFormWidth, &C::SetFormWidth).Default(-1);
  p.Str(u"PassFieldNames", &C::GetPassFieldNames, &C::SetPassFieldNames);
  p.Enum(u"PassParams", PassParamsType(), &C::GetPassParams, &C::SetPassParams).Default(pspFieldValueEh);
  p.Bool(u"SaveFormSize", &C::GetSaveFormSize, &C::SetSaveFormSize).Default(true);
}

void TButtonImagesEh::Published(TPropBuilder<TButtonImagesEh>& p) {
  using C = TButtonImagesEh;
  p.Object(u"NormalImages", &C::GetNormalImages, &C::SetNormalImages);
  p.Object(u"HotImages", &C::GetHotImages, &C::SetHotImages);
  p.Object(u"PressedImages", &C::GetPressedImages, &C::SetPressedImages);
  p.Object(u"DisabledImages", &C::GetDisabledImages, &C::SetDisabledImages);
  p.Int(u"NormalIndex", &C::GetNormalIndex, &C::SetNormalIndex).Default(0);
  p.Int(u"HotIndex", &C::GetHotIndex, &C::SetHotIndex).Default(0);
  p.Int(u"PressedIndex", &C::GetPressedIndex, &C::SetPressedIndex).Default(0);
  p.Int(u"DisabledIndex", &C::GetDisabledIndex, &C::SetDisabledIndex).Default(0);
}

namespace {

// What the button's action sets is the action's to store, not the button's.
template <class C>
std::function<bool(const TObject*)> UnlessLinkedEh(bool (TEditButtonActionLinkEh::*linked)() const) {
  // Builds the test that decides whether a property is saved: true without an action or once the
  // button's value differs from the action's, false while the two agree. The cast is valid only
  // for properties published on class C.
  return [linked](const TObject* o) {
    const TEditButtonActionLinkEh* link = static_cast<const C*>(o)->GetActionLink();
    return !link || !(link->*linked)();
  };
}

// ShortCut and Visible with the defaults a descendant's constructors give them.
template <class C>
void PublishShortCutAndVisibleEh(TPropBuilder<C>& p, TShortCut shortCut, bool visible) {
  // The defaults are parameters because each descendant sets other starting values in its
  // constructor, and a default that disagreed would leave out the wrong value when saving.
  p.Ordinal(u"ShortCut", TypeInfoInteger(), &C::GetShortCut, &C::SetShortCut)
      .Default(shortCut)
      .Stored(UnlessLinkedEh<C>(&TEditButtonActionLinkEh::IsShortCutLinked));
  p.Bool(
       u"Visible", [](const C* b) { return b->GetVisible(); }, [](C* b, bool v) { b->SetVisible(v); })
      .Default(visible)
      .Stored(UnlessLinkedEh<C>(&TEditButtonActionLinkEh::IsVisibleLinked));
}

}  // namespace

void TEditButtonEh::Published(TPropBuilder<TEditButtonEh>& p) {
  using C = TEditButtonEh;
  p.Object(u"Action", &C::GetAction, &C::SetAction);
  p.Bool(u"DefaultAction", &C::GetDefaultAction, &C::SetDefaultAction).Stored(&C::GetDefaultActionStored);
  p.Object(u"DropdownMenu", &C::GetDropdownMenu, &C::SetDropdownMenu);
  p.Object(u"DropDownFormParams", &C::GetDropDownFormParams, &C::SetDropDownFormParams);
  p.Bool(u"Enabled", &C::GetEnabled, &C::SetEnabled)
      .Default(true)
      .Stored(UnlessLinkedEh<C>(&TEditButtonActionLinkEh::IsEnabledLinked));
  p.Object(u"Glyph", &C::GetGlyph, &C::SetGlyph);
  p.Str(u"Hint", &C::GetHint, &C::SetHint).Stored(UnlessLinkedEh<C>(&TEditButtonActionLinkEh::IsHintLinked));
  p.Object(u"Images", &C::GetImages, &C::SetImages);
  p.Int(u"NumGlyphs", &C::GetNumGlyphs, &C::SetNumGlyphs).Default(1);
  p.Enum(u"Style", EditButtonStyleType(), &C::GetStyle, &C::SetStyle).Default(ebsDropDownEh);
  PublishShortCutAndVisibleEh(p, 0, false);
  p.Int(u"Width", &C::GetWidth, &C::SetWidth).Default(0);
  // Loading this value also sets the stored flag, so the DrawBackTimeStored property read after it
  // finds nothing left to change.
  p.Enum(u"DrawBackTime", DrawBackTimeType(), &C::GetDrawBackTime, &C::SetDrawBackTime)
      .Stored(&C::GetDrawBackTimeStored);
  p.Bool(u"DrawBackTimeStored", &C::GetDrawBackTimeStored, &C::SetDrawBackTimeStored).Default(false);
  // The events are bound to the members directly and not to SetOnClick and SetOnDown, so assigning
  // them as properties sends no change notice.
  p.Event(u"OnClick", &C::OnClick, u"TButtonClickEventEh");
  p.Event(u"OnDown", &C::OnDown, u"TButtonDownEventEh");
}

void TDropDownEditButtonEh::Published(TPropBuilder<TDropDownEditButtonEh>& p) {
  PublishShortCutAndVisibleEh(p, ShortCut(VK_DOWN, {ssAlt}), false);
}

void TVisibleEditButtonEh::Published(TPropBuilder<TVisibleEditButtonEh>& p) {
  // Visible defaults to true here to match the constructor, so it is a hidden button of this class
  // that gets the value written out.
  PublishShortCutAndVisibleEh(p, ShortCut(VK_DOWN, {ssAlt}), true);
}

void TSpeedButtonEh::Published(TPropBuilder<TSpeedButtonEh>& p) {
  using C = TSpeedButtonEh;
  p.Bool(u"Active", &C::GetActive, &C::SetActive).Default(false);
  p.Enum(u"Style", EditButtonStyleType(), &C::GetStyle, &C::SetStyle).Default(ebsDropDownEh);
}

void TMRUListEh::Published(TPropBuilder<TMRUListEh>& p) {
  using C = TMRUListEh;
  p.Bool(u"Active", &C::GetActive, &C::SetActive).Default(false);
  p.Bool(u"AutoAdd", &C::GetAutoAdd, &C::SetAutoAdd).Default(true);
  p.Bool(u"CaseSensitive", &C::GetCaseSensitive, &C::SetCaseSensitive).Default(false);
  p.Object(u"Items", &C::GetItems, &C::SetItems);
  p.Int(u"Limit", &C::GetLimit, &C::SetLimit).Default(100);
  p.Enum(u"ListSourceKind", ListSourceKindType(), &C::GetListSourceKind, &C::SetListSourceKind)
      .Default(lskMRUListItemsEh);
  p.Int(u"Rows", &C::GetRows, &C::SetRows).Default(7);
}

// Makes these classes known by name, which loading a form from its stored description depends on,
// so it has to run before such a form is loaded.
void InitializeToolCtrlsEh() {
  RegisterClasses({TSizeGripEh::StaticClass(), TSpeedButtonEh::StaticClass(),
                   TEditButtonControlEh::StaticClass(), TCustomSpeedButtonEh::StaticClass(),
                   TPopupMenuEh::StaticClass(), TMenuItemEh::StaticClass()});
}
