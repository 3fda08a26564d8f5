// The field data link: field resolution, the data-independent mode and the notifications.
#include "gridlib/editors/DBCtrlsEh.h"
#include "platform/data/DBConsts.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/ScopeGuard.h"

TFieldDataLinkEh::TFieldDataLinkEh() = default;

// Without a data source and field name there is no field to ask, so the answer is yes; Edit tests
// the read-only state of that mode itself.
bool TFieldDataLinkEh::GetCanModify() const {
  if (dataIndepended_) return true;
  TField* field = GetField();
  return field && field->CanModify();
}

bool TFieldDataLinkEh::GetDataSetActive() const {
  TDataSource* source = GetDataSource();
  return source && source->GetDataSet() && source->GetDataSet()->GetActive();
}

// The base must store the new source first, because IsDataIndepended reads it back.
void TFieldDataLinkEh::SetDataSource(TDataSource* value) {
  if (value == GetDataSource()) return;
  TDataLink::SetDataSource(value);
  UpdateDataIndepended();
}

void TFieldDataLinkEh::SetFieldName(const String& value) {
  if (value == fieldName_) return;
  fieldName_ = value;
  UpdateField();
  UpdateDataIndepended();
}

void TFieldDataLinkEh::SetMultiFields(bool value) {
  if (value == multiFields_) return;
  multiFields_ = value;
  UpdateField();
}

// An empty list gives null for whatever index is asked; otherwise the index must lie within the
// list.
TField* TFieldDataLinkEh::GetFieldsField(Integer index) const {
  if (fields_.empty()) return nullptr;
  return fields_.at(static_cast<size_t>(index));
}

bool TFieldDataLinkEh::IsDataIndepended() const { return GetDataSource() == nullptr && fieldName_.empty(); }

// Acts only when the mode flips. The independent value is dropped in both directions, so nothing
// left from an earlier spell without data shows up later.
void TFieldDataLinkEh::UpdateDataIndepended() {
  const bool value = IsDataIndepended();
  if (value == dataIndepended_) return;
  // The flag is set before LayoutChanged, because UpdateField calls EditingChanged, which depends
  // on the current mode.
  dataIndepended_ = value;
  DataIndependentValue = Variant::Null();
  LayoutChanged();
  if (dataIndepended_) RecordChanged(nullptr);
}

void TFieldDataLinkEh::UpdateField() {
  // The list is replaced only after every name resolved, so an unknown name keeps the old fields.
  TFieldsArrEh list;
  TDataSet* dataSet = GetDataSet();
  if (TDataLink::GetActive() && dataSet && !fieldName_.empty()) {
    if (multiFields_) {
      GetFieldsArrByNamesEh(dataSet, control_, fieldName_, list);
    } else {
      TField* field = dataSet->FindField(fieldName_);
      if (!field) DatabaseErrorFmt(SFieldNotFound, {fieldName_}, control_ ? control_ : dataSet);
      list.push_back(field);
    }
  }
  // The new list must be in place before the two notifications: RecordChanged lets handlers read
  // the fields, and the editing state depends on whether they can be modified.
  fields_ = list;
  EditingChanged();
  RecordChanged(nullptr);
}

// Both the start and the end of editing clear modified_, before the handler runs. A call that
// repeats the current state returns early and keeps a pending change.
void TFieldDataLinkEh::SetEditingFlag(bool value) {
  if (value == editing_) return;
  editing_ = value;
  modified_ = false;
  if (OnEditingChange) OnEditingChange(this);
}

bool TFieldDataLinkEh::Edit() {
  if (dataIndepended_) {
    if (!editing_ && !GetReadOnly()) SetEditingFlag(true);
  } else if (CanModify()) {
    // The base call switches the dataset to editing, and editing_ follows through EditingChanged.
    // That is why the flag is returned and not the result of the call.
    TDataLink::Edit();
  }
  return editing_;
}

void TFieldDataLinkEh::Reset() { RecordChanged(nullptr); }

void TFieldDataLinkEh::SetText(const String& text) {
  if (dataIndepended_) {
    DataIndependentValue = Variant(text);
    RecordChanged(nullptr);
    return;
  }
  TField* field = GetField();
  if (!field) return;
  if (field->IsBlob())
    field->SetAsString(text);
  else
    field->SetText(text);
}

// With several fields the value is either Null, which clears them all, or an array with one
// element for each field in list order: [7, 12] puts 7 in the first and 12 in the second. With no
// fields and a data source set, nothing is written.
void TFieldDataLinkEh::SetValue(const Variant& value) {
  if (dataIndepended_) {
    DataIndependentValue = value;
    RecordChanged(nullptr);
    return;
  }
  if (fields_.size() > 1) {
    if (VarEqualsEh(value, Variant::Null())) {
      for (TField* field : fields_) field->Clear();
    } else {
      for (size_t i = 0; i < fields_.size(); ++i)
        fields_[i]->SetAsVariant(value.GetElement(static_cast<int>(i)));
    }
  } else if (fields_.size() == 1) {
    fields_[0]->SetAsVariant(value);
  }
}

void TFieldDataLinkEh::ActiveChanged() {
  UpdateField();
  if (OnActiveChange) OnActiveChange(this);
}

// The link counts as editing only if the dataset is editing and the field may be changed. In the
// independent mode the flag belongs to Edit and UpdateData, hence the early return.
void TFieldDataLinkEh::EditingChanged() {
  if (dataIndepended_) return;
  SetEditingFlag(TDataLink::GetEditing() && CanModify());
}

void TFieldDataLinkEh::DataEvent(TDataEvent event, NativeInt info) {
  TDataLink::DataEvent(event, info);
  if (event != deDisabledStateChange) return;
  // The dataset sends 1 when it disables its controls and 0 when it enables them again. While they are
  // disabled the fields may go away; they are found again, and the control reloads, once enabled.
  if (info != 0)
    fields_.clear();
  else
    UpdateField();
}

// Takes the focus only for a field in the list and a control that can hold it. Clearing the
// caller's reference marks the request as met, so it has to happen only after those tests.
void TFieldDataLinkEh::FocusControl(TField** fieldRef) {
  if (!fieldRef || !*fieldRef) return;
  bool linked = false;
  for (TField* field : fields_) linked = linked || field == *fieldRef;
  auto* control = dynamic_cast<TWinControl*>(control_);
  if (!linked || !control || !control->CanFocus()) return;
  *fieldRef = nullptr;
  control->SetFocus();
}

void TFieldDataLinkEh::LayoutChanged() { UpdateField(); }

// A null field means the whole record changed and always notifies; a field outside the list is
// ignored.
void TFieldDataLinkEh::RecordChanged(TField* field) {
  if (field) {
    bool linked = false;
    for (TField* f : fields_) linked = linked || f == field;
    if (!linked) return;
  }
  if (OnDataChange) OnDataChange(this);
  // Cleared after the handler, so that a control filling itself from the field does not leave the
  // link marked as changed by the user.
  modified_ = false;
}

// modified_ is cleared only after the handler returns. If the handler throws, the change stays
// pending and can be written again. In the independent mode a successful call also ends editing.
void TFieldDataLinkEh::UpdateData() {
  if (dataIndepended_) {
    if (modified_ && OnUpdateData) OnUpdateData(this);
    modified_ = false;
    SetEditingFlag(false);
    return;
  }
  if (modified_ && GetField() && OnUpdateData) OnUpdateData(this);
  modified_ = false;
}

void TFieldDataLinkEh::UpdateRecordOnExit(TWinControl* control, const std::function<void()>& onRefused) {
  try {
    UpdateRecord();
  } catch (...) {
    // The value stays for the user to mend; the focus comes back to it.
    if (onRefused) onRefused();
    if (control->CanFocus()) control->SetFocus();
    throw;
  }
}

// posting is true exactly while the handler runs, and the scope guard resets it even when the
// handler throws. A SetFromCode call given that flag assigns the value without starting a second
// write. The result is false without a handler.
bool TFieldDataLinkEh::RunUpdateDataHandler(TObject* sender, const TDelegate<void(TObject*, bool&)>& handler,
                                            bool& posting) {
  bool handled = false;
  if (!handler) return false;
  posting = true;
  auto clear = MakeScopeExit([&posting] { posting = false; });
  handler(sender, handled);
  return handled;
}

void TFieldDataLinkEh::SetFromCode(const std::function<void()>& assign, const std::function<void()>& write,
                                   bool posting) {
  // Editing starts before the value is assigned: the dataset announces a record change as it
  // enters edit mode, and the reload would overwrite a value assigned earlier.
  if (!GetDataIndepended() && GetDataSource() && GetDataSource()->GetDataSet())
    GetDataSource()->GetDataSet()->Edit();
  assign();
  if (posting) return;
  try {
    write();
  } catch (...) {
    // A refused write reloads the control, so it does not go on showing a value that was not
    // stored.
    Reset();
    throw;
  }
}
