// The axis grid's side of editing: writing the cell editor's pending text into the dataset through the
// selected bar, deciding whether keys, edits and data operations are allowed, and taking the focus.
#include "gridlib/axisgrid/DBAxisGridsEh.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/ScopeGuard.h"

GridsEh::TInplaceEdit* TCustomDBAxisGridEh::CreateEditor() { return new TDBAxisGridInplaceEdit(this); }

void TCustomDBAxisGridEh::UpdateData() {
  // Nothing is written unless the selected index names an existing bar, so a grid with no bars or
  // no selection leaves the dataset alone.
  const Integer index = GetSelectedIndex();
  if (index < 0 || index >= axisBars_->GetCount()) return;
  TAxisBarEh* bar = axisBars_->GetAxisBar(index);
  // Text typed for a bar that has since been hidden, or whose column another bar now holds, is dropped:
  // it was never meant for the field under the cursor.
  if (dataLink_->GetModified() && (bar != dataLink_->GetModifiedBar() || !bar->GetVisible())) {
    dataLink_->DropPendingEdit();
    // This flag outlives the dropped edit: DropEditOfLeftBar reads it later and refreshes an
    // editor that still shows the dropped text.
    editBarLeft_ = true;
    return;
  }
  // A lookup bar writes its key fields from the pending key. The typed text alone cannot say which
  // record is meant.
  if (bar->LookupActive()) {
    TDBLookupDataEh* lookup = bar->GetLookupParams();
    TDataSet* list = lookup->GetLookupDataSet();
    // A null key beside a non-empty text means the typing matched no list record. The handler is
    // asked after a direct search of the list fails too.
    if (VarEqualsEh(editKeyValue_, Variant::Null()) && !editText_.empty() && bar->OnNotInList && list &&
        !list->Locate(lookup->GetLookupDisplayFieldName(), Variant(editText_), {loCaseInsensitive})) {
      bool recheck = false;
      bar->OnNotInList(bar, editText_, recheck);
      // The handler may have added the record and set the flag. The second search moves the list
      // to that record, so the key read next belongs to the typed text.
      if (recheck &&
          list->Locate(lookup->GetLookupDisplayFieldName(), Variant(editText_), {loCaseInsensitive}))
        editKeyValue_ = list->FieldValues(lookup->GetLookupKeyFieldNames());
    }
    if (FieldsCanModifyEh(lookup->GetKeyFields())) {
      dataLink_->GetDataSet()->Edit();
      bar->UpdateDataValues(editText_, editKeyValue_, false);
    }
    return;
  }
  TField* field = GetSelectedField();
  // Without a field there is no type to convert to, so the bar gets the text both as text and as
  // value.
  if (!field) return bar->UpdateDataValues(editText_, Variant(editText_), true);
  switch (bar->GetBarType()) {
    case ctPickList:
      if (bar->OnNotInList && bar->LocatePickList(editText_, false) == -1) {
        bool recheck = false;
        bar->OnNotInList(bar, editText_, recheck);
      }
      bar->UpdateDataValues(editText_, Variant(editText_), true);
      break;
    // The key is what this bar stores; the text is passed along with it.
    case ctKeyPickList:
      bar->UpdateDataValues(editText_, editKeyValue_, false);
      break;
    default:
      bar->UpdateDataValues(editText_, Variant(editText_), true);
      break;
  }
}

// Called for a bar on its way out. If it holds the pending edit, the edit goes now, before the
// link's pointer to the bar can go stale.
void TCustomDBAxisGridEh::AxisBarDeleting(TAxisBarEh* bar) {
  if (!dataLink_ || bar != dataLink_->GetModifiedBar()) return;
  dataLink_->DropPendingEdit();
  editBarLeft_ = true;
}

void TCustomDBAxisGridEh::DropEditOfLeftBar() {
  if (dataLink_->GetModified()) {
    const Integer index = GetSelectedIndex();
    TAxisBarEh* bar = index >= 0 && index < axisBars_->GetCount() ? axisBars_->GetAxisBar(index) : nullptr;
    // The edit survives while its own bar is selected and visible. A selection out of range gives
    // a null bar, which differs from the modified one and so drops the edit.
    if (bar != dataLink_->GetModifiedBar() || (bar && !bar->GetVisible())) {
      dataLink_->DropPendingEdit();
      editBarLeft_ = true;
    }
  }
  if (!editBarLeft_) return;
  // Cleared before the refresh, so a nested call finds nothing left to do.
  editBarLeft_ = false;
  if (inplaceEdit_ && inplaceEdit_->Visible()) InvalidateEditor();
}

bool TCustomDBAxisGridEh::CanEditAcceptKey(Char key) {
  const Integer index = GetSelectedIndex();
  TAxisBarEh* bar = index >= 0 && index < axisBars_->GetCount() ? axisBars_->GetAxisBar(index) : nullptr;
  TDBAxisGridInplaceEdit* editor = GetAxisInplaceEditor();
  TField* field = bar ? bar->GetField() : nullptr;
  // When a cell handler has overridden the read-only state, the editor's state decides; otherwise
  // having a field is enough.
  const bool editorPermission =
      editor && editor->GetReadOnlyStored() ? !editor->GetReadOnly() : field != nullptr;
  if (!dataLink_->GetActive() || !field) return editorPermission;
  // The typed text of a keyed list is a display text, so the field's own character check would
  // judge the wrong value.
  if (bar->HasKeyListItems()) return editorPermission;
  return editorPermission && field->IsValidChar(key);
}

bool TCustomDBAxisGridEh::CanEditModify() {
  bool result = false;
  TDBAxisGridInplaceEdit* editor = GetAxisInplaceEditor();
  // A read-only state overridden for this cell goes first: it refuses at once or allows the edit
  // before the grid's own rules are looked at.
  if (editor && editor->Visible() && editor->GetReadOnlyStored()) {
    if (editor->GetReadOnly()) return false;
    result = true;
    if (dataLink_->Edit()) dataLink_->Modified();
  }
  if (readOnly_ || !dataLink_->GetActive() || dataLink_->GetReadOnly()) return result;
  const Integer index = GetSelectedIndex();
  if (index < 0 || index >= axisBars_->GetCount()) return result;
  TAxisBarEh* bar = axisBars_->GetAxisBar(index);
  TField* field = bar->GetField();
  bool m = false;
  if (field) {
    // A lookup field is calculated from its keys, so the key fields decide whether it can change.
    if (field->GetFieldKind() == fkLookup) {
      std::vector<TField*> keys;
      if (!field->GetKeyFields().empty() && field->GetDataSet())
        field->GetDataSet()->GetFieldList(keys, field->GetKeyFields());
      m = !keys.empty() && FieldsCanModifyEh(keys);
    } else {
      m = field->CanModify();
    }
    // A blob is editable as text in two cases: its field has a handler that takes text, or it is a
    // memo the grid draws as text.
    if (m && field->IsBlob())
      m = static_cast<bool>(field->OnSetText) || (drawMemoText_ && IsMemoFieldTypeEh(field->GetDataType()));
  }
  if (!m || bar->GetReadOnly() || !bar->GetTextEditing() || !bar->CanModify(false)) return m;
  dataLink_->Edit();
  // Edit may be refused, so the link's state is read back and the change is marked only when
  // editing has begun.
  const bool editing = dataLink_->GetEditing();
  if (editing) dataLink_->Modified();
  return editing;
}

bool TCustomDBAxisGridEh::IsDataEditAllowed() {
  if (!dataLink_->GetActive()) return false;
  TDataSet* ds = dataLink_->GetDataSet();
  // An insert in progress may be completed even when updates are not allowed.
  if (!allowedOperations_.Contains(alopUpdateEh) && ds->GetState() != dsInsert) return false;
  // With no record to change, editing needs the right to insert or append one.
  return !ds->IsEmpty() || allowedOperations_.Contains(alopInsertEh) ||
         allowedOperations_.Contains(alopAppendEh);
}

bool TCustomDBAxisGridEh::IsGridOrEditorFocused() {
  auto focused = [this] { return Focused() || (inplaceEdit_ && inplaceEdit_->Focused()); };
  if (focused()) return true;
  // A grid that may not or cannot take the focus reports true, so its callers are not held up by
  // it.
  if (!acquireFocus_ || !CanFocus() || GetComponentState().Contains(csDesigning)) return true;
  SetFocus();
  // Asked again because SetFocus can end with the focus elsewhere.
  return focused();
}

void TCustomDBAxisGridEh::InvalidateEditor() {
  TDBAxisGridInplaceEdit* editor = GetAxisInplaceEditor();
  if (editor && editor->GetListVisible()) {
    // The previous lock is saved and put back, not simply cleared, so nested refreshes keep the
    // outer lock. CloseUp returns early while it is set.
    const bool saved = editor->GetLockCloseList();
    editor->SetLockCloseList(true);
    auto restore = MakeScopeExit([editor, saved] { editor->SetLockCloseList(saved); });
    inherited::InvalidateEditor();
    return;
  }
  inherited::InvalidateEditor();
}
