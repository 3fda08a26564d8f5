// The axis grid's data link: every dataset notification becomes one call of the grid, and the field
// map says which dataset field each bar shows.
#include "gridlib/axisgrid/DBAxisGridsEh.h"
#include "platform/rtl/ScopeGuard.h"

namespace {
// Passes dataset notifications on to the grid and keeps a map from a bar's position to a field
// index in the dataset. AddMapping appends one entry per bar, and GetFields reads it back through
// MappedFieldIndex, where -1 means no field. The modified_ flag ties editing together: Modified
// sets it, UpdateData hands the pending edit to the grid only while it is set, and notifications
// that settle or replace the record clear it.
constexpr Integer MaxMapSize = 0x0FFFFFFF;
}

TAxisGridDataLinkEh::TAxisGridDataLinkEh(TCustomDBAxisGridEh* grid) : grid_(grid) {}

TAxisGridDataLinkEh::~TAxisGridDataLinkEh() { ClearMapping(); }

// A sparse map with even one unmatched bar (-1) counts as not default; without a dataset the map
// alone decides.
bool TAxisGridDataLinkEh::GetDefaultFields() const {
  TDataSet* ds = GetDataSet();
  if (ds && !ds->GetDefaultFields()) return false;
  if (sparseMap_)
    for (Integer i = 0; i < fieldCount_; ++i)
      if (fieldMap_[static_cast<size_t>(i)] < 0) return false;
  return true;
}

TField* TAxisGridDataLinkEh::GetFields(Integer index) const {
  const Integer fieldIndex = MappedFieldIndex(index);
  TDataSet* ds = GetDataSet();
  // The map holds plain indexes, so an entry is checked against the dataset's present field count
  // before use.
  if (fieldIndex < 0 || !ds || fieldIndex >= ds->GetFields()->GetCount()) return nullptr;
  return ds->GetFields()->GetField(fieldIndex);
}

Integer TAxisGridDataLinkEh::MappedFieldIndex(Integer barIndex) const {
  // The limit is fieldCount_, not the vector's size: the spare slots beyond it hold 0, which would
  // read as the first field.
  if (barIndex < 0 || barIndex >= fieldCount_) return -1;
  return fieldMap_[static_cast<size_t>(barIndex)];
}

bool TAxisGridDataLinkEh::AddMapping(const String& fieldName) {
  if (fieldCount_ >= MaxMapSize)
    throw EInvalidGridOperationEh(u"Grid requested to display more than 256 columns");
  TDataSet* ds = GetDataSet();
  TField* field = nullptr;
  // A sparse map accepts an unknown name and stores -1, so later bars keep their positions;
  // otherwise FieldByName raises and nothing is added.
  if (ds) field = sparseMap_ ? ds->FindField(fieldName) : ds->FieldByName(fieldName);
  if (fieldCount_ == fieldMapSize_) {
    // Capacity goes 8, 16, 32 and so on, so the ninth bar resizes the map to 16.
    Integer size = fieldMapSize_ == 0 ? 8 : fieldMapSize_ * 2;
    if (size < fieldCount_) size = fieldCount_ + 1;
    if (size > MaxMapSize) size = MaxMapSize;
    fieldMap_.resize(static_cast<size_t>(size));
    fieldMapSize_ = size;
  }
  if (field) {
    fieldMap_[static_cast<size_t>(fieldCount_)] = field->GetIndex();
    // Asks the field to tell the grid when it is destroyed.
    field->FreeNotification(grid_);
  } else {
    fieldMap_[static_cast<size_t>(fieldCount_)] = -1;
  }
  ++fieldCount_;
  return true;
}

void TAxisGridDataLinkEh::ClearMapping() {
  fieldMap_.clear();
  fieldMap_.shrink_to_fit();
  fieldCount_ = 0;
  fieldMapSize_ = 0;
}

void TAxisGridDataLinkEh::Modified() {
  modified_ = true;
  const Integer index = grid_->GetSelectedIndexProp();
  TGridAxisBarsEh* bars = grid_->GetAxisBars();
  modifiedBar_ = index >= 0 && index < bars->GetCount() ? bars->GetAxisBar(index) : nullptr;
}

void TAxisGridDataLinkEh::Reset() {
  // RecordChanged also clears modified_, so the discarded edit is not written later.
  if (modified_)
    RecordChanged(nullptr);
  else
    grid_->CancelEditing();
}

void TAxisGridDataLinkEh::StoreBookmark() {
  if (GetActive() && GetDataSet()) lastBookmark_ = GetDataSet()->GetBookmark();
}

void TAxisGridDataLinkEh::ActiveChanged() {
  grid_->LinkActive(GetActive());
  modified_ = false;
  StoreBookmark();
}

void TAxisGridDataLinkEh::DataSetChanged() {
  grid_->DataSetChanged();
  modified_ = false;
  StoreBookmark();
}

void TAxisGridDataLinkEh::DataSetScrolled(int distance) {
  grid_->DataScrolled(distance);
  StoreBookmark();
}

void TAxisGridDataLinkEh::LayoutChanged() {
  const bool saved = grid_->GetLayoutFromDataset();
  grid_->SetLayoutFromDataset(true);
  {
    // The flag holds only during the grid's own LayoutChanged and gets its earlier value back even
    // if that call throws.
    auto restore = MakeScopeExit([this, saved] { grid_->SetLayoutFromDataset(saved); });
    grid_->LayoutChanged();
  }
  TDataLink::LayoutChanged();
}

void TAxisGridDataLinkEh::FocusControl(TField** field) {
  if (!field || !*field) return;
  grid_->SetSelectedField(*field);
  // Selecting a field can fail, so the result is compared first; setting the caller's pointer to
  // null marks the request as handled.
  if (grid_->GetSelectedField() == *field && grid_->IsGridOrEditorFocused()) {
    *field = nullptr;
    grid_->ShowEditor();
  }
}

void TAxisGridDataLinkEh::EditingChanged() {
  // Back in browse state the edit has been posted or cancelled, so nothing is pending.
  if (GetDataSet() && GetDataSet()->GetState() == dsBrowse) modified_ = false;
  grid_->EditingChanged();
}

void TAxisGridDataLinkEh::RecordChanged(TField* field) {
  grid_->RecordChanged(field);
  modified_ = false;
}

void TAxisGridDataLinkEh::UpdateData() {
  // The grid's UpdateData may lead back here through the dataset; the guard turns that nested call
  // into a no-op. If the grid throws, the guard is released but modified_ stays set, so the edit
  // is still pending.
  if (inUpdateData_ || !GetActive()) return;
  inUpdateData_ = true;
  auto clear = MakeScopeExit([this] { inUpdateData_ = false; });
  if (modified_) grid_->UpdateData();
  modified_ = false;
}

void TAxisGridDataLinkEh::CheckBrowseMode() {
  if (GetDataSet()) lastDataSetState_ = GetDataSet()->GetState();
  TDataLink::CheckBrowseMode();
}
