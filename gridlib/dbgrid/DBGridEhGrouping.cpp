// The grouping settings and its levels: which columns group, in which order, the key and texts a
// level gives a record, and how level changes reach the tree.
#include "gridlib/dbgrid/DBGridEhGrouping.h"

#include <algorithm>

#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

// ======================= Levels =======================

TGridDataGroupLevelEh::TGridDataGroupLevelEh(TCollection* collection)
    : TCollectionItem(collection), footers_(std::make_unique<TGridDataGroupFootersEh>(this)) {}

TGridDataGroupLevelEh::~TGridDataGroupLevelEh() {
  if (TGridDataGroupsEh* groups = GetDataGroups()) groups->LevelGone(this);
}

TGridDataGroupsEh* TGridDataGroupLevelEh::GetDataGroups() const {
  auto* levels = dynamic_cast<TGridDataGroupLevelsEh*>(GetCollection());
  return levels ? levels->GetDataGroup() : nullptr;
}

String TGridDataGroupLevelEh::GetDisplayName() const {
  String name;
  TGridDataGroupsEh* groups = GetDataGroups();
  if (groups && groups->GetGridControl()) name = groups->GetGridControl()->GetName() + u".DataGrouping";
  if (auto* column = dynamic_cast<TColumnEh*>(column_); column && !column->GetFieldName().empty())
    name += u"['" + column->GetFieldName() + u"']";
  return name;
}

void TGridDataGroupLevelEh::SetColumnObject(TPersistent* value) {
  if (value == column_) return;
  column_ = value;
  gridColumn_ = dynamic_cast<TColumnEh*>(value);
  Changed(false);
}

void TGridDataGroupLevelEh::SetSortOrder(TSortOrderEh value) {
  if (value == sortOrder_) return;
  sortOrder_ = value;
  if (auto* levels = dynamic_cast<TGridDataGroupLevelsEh*>(GetCollection()))
    levels->LevelSortOrderChanged(this);
}

TColor TGridDataGroupLevelEh::GetColor() const {
  if (!parentColor_) return color_;
  TGridDataGroupsEh* groups = GetDataGroups();
  return groups ? groups->GetColor() : color_;
}

void TGridDataGroupLevelEh::SetColor(TColor value) {
  if (!parentColor_ && value == color_) return;
  color_ = value;
  parentColor_ = false;
  GroupLevelChanged();
}

void TGridDataGroupLevelEh::SetParentColor(bool value) {
  if (value == parentColor_) return;
  parentColor_ = value;
  GroupLevelChanged();
}

bool TGridDataGroupLevelEh::GetFooterInGroupRow() const {
  if (footerInGroupRowStored_) return footerInGroupRow_;
  TGridDataGroupsEh* groups = GetDataGroups();
  return groups ? groups->GetGroupRowDefValues()->GetFooterInGroupRow() : false;
}

void TGridDataGroupLevelEh::SetFooterInGroupRow(bool value) {
  if (footerInGroupRowStored_ && value == footerInGroupRow_) return;
  footerInGroupRowStored_ = true;
  footerInGroupRow_ = value;
  if (TGridDataGroupsEh* groups = GetDataGroups()) groups->FooterStructureChanged();
}

void TGridDataGroupLevelEh::SetFooterInGroupRowStored(bool value) {
  if (value == footerInGroupRowStored_) return;
  footerInGroupRowStored_ = value;
  footerInGroupRow_ = false;
}

Integer TGridDataGroupLevelEh::GetRowHeight() const {
  if (rowHeightStored_) return rowHeight_;
  TGridDataGroupsEh* groups = GetDataGroups();
  return groups ? groups->GetGroupRowDefValues()->GetRowHeight() : 0;
}

void TGridDataGroupLevelEh::SetRowHeight(Integer value) {
  if (rowHeightStored_ && value == rowHeight_) return;
  rowHeightStored_ = true;
  rowHeight_ = value;
  if (TGridDataGroupsEh* groups = GetDataGroups()) groups->FooterStructureChanged();
}

void TGridDataGroupLevelEh::SetRowHeightStored(bool value) {
  if (value == rowHeightStored_) return;
  rowHeightStored_ = value;
  rowHeight_ = 0;
}

Integer TGridDataGroupLevelEh::GetRowLines() const {
  if (rowLinesStored_) return rowLines_;
  TGridDataGroupsEh* groups = GetDataGroups();
  return groups ? groups->GetGroupRowDefValues()->GetRowLines() : 0;
}

void TGridDataGroupLevelEh::SetRowLines(Integer value) {
  if (rowLinesStored_ && value == rowLines_) return;
  rowLinesStored_ = true;
  rowLines_ = value;
  if (TGridDataGroupsEh* groups = GetDataGroups()) groups->FooterStructureChanged();
}

void TGridDataGroupLevelEh::SetRowLinesStored(bool value) {
  if (value == rowLinesStored_) return;
  rowLinesStored_ = value;
  rowLines_ = 0;
}

TGridDataGroupFootersEh* TGridDataGroupLevelEh::UsedFooters() const {
  TGridDataGroupsEh* groups = GetDataGroups();
  return parentFooters_ && groups ? groups->GetFooters() : footers_.get();
}

Integer TGridDataGroupLevelEh::ActiveIndex() const {
  TGridDataGroupsEh* groups = GetDataGroups();
  if (!groups) return -1;
  for (Integer i = 0; i < groups->GetActiveGroupLevelsCount(); ++i)
    if (groups->GetActiveGroupLevel(i) == this) return i;
  return -1;
}

void TGridDataGroupLevelEh::CollapseNodes() {
  const Integer index = ActiveIndex();
  if (index >= 0) GetDataGroups()->GetGroupDataTree()->CollapseLevel(index + 1);
}

void TGridDataGroupLevelEh::ExpandNodes() {
  const Integer index = ActiveIndex();
  if (index >= 0) GetDataGroups()->GetGroupDataTree()->ExpandLevel(index + 1);
}

void TGridDataGroupLevelEh::GroupLevelChanged() {
  if (TGridDataGroupsEh* groups = GetDataGroups(); groups && groups->GetGridControl())
    groups->GetGridControl()->Invalidate();
}

String TGridDataGroupLevelEh::GetGroupRowText(TGroupDataTreeNodeEh*) { return String(); }

Variant TGridDataGroupLevelEh::GetKeyValue() {
  if (OnGetKeyValueBase) {
    OnGetKeyValueBase(this);
    return Variant::Null();
  }
  TColumnEh* column = gridColumn_;
  TField* field = column ? column->GetField() : nullptr;
  if (field && field->GetDataSet() && field->GetDataSet()->GetActive()) return field->GetAsVariant();
  return Variant::Null();
}

String TGridDataGroupLevelEh::GetKeyValueAsText(TGroupDataTreeNodeEh* node) {
  return node ? VarToStr(node->GetKeyValue()) : String();
}

// ---- The data grid's level ----

void TDBGridEhDataGroupLevelEh::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TDBGridEhDataGroupLevelEh*>(source);
  if (!other) {
    TGridDataGroupLevelEh::Assign(source);
    return;
  }
  if (!other->GetParentColor()) SetColor(other->GetColor());
  SetColumnName(other->GetColumnName());
  SetParentColor(other->GetParentColor());
  SetSortOrder(other->GetSortOrder());
  if (other->GetRowHeightStored()) SetRowHeight(other->GetRowHeight());
  SetRowHeightStored(other->GetRowHeightStored());
  if (other->GetRowLinesStored()) SetRowLines(other->GetRowLines());
  SetRowLinesStored(other->GetRowLinesStored());
  OnGetKeyValue = other->OnGetKeyValue;
  OnGetKeyValueAsText = other->OnGetKeyValueAsText;
  OnGetGroupRowText = other->OnGetGroupRowText;
}

String TDBGridEhDataGroupLevelEh::GetColumnName() const {
  TColumnEh* column = GetColumn();
  return column ? column->GetName() : String();
}

void TDBGridEhDataGroupLevelEh::SetColumnName(const String& value) {
  TGridDataGroupsEh* groups = GetDataGroups();
  TCustomDBGridEh* grid = groups ? groups->GetGridControl() : nullptr;
  if (grid && grid->IsLoading()) {
    loadingColumnName_ = value;
    return;
  }
  TColumnEh* found = nullptr;
  if (grid && !value.empty())
    for (Integer i = 0; i < grid->GetColumns()->GetCount(); ++i)
      if (SameText(grid->GetColumns()->GetColumn(i)->GetName(), value))
        found = grid->GetColumns()->GetColumn(i);
  SetColumn(found);
}

void TDBGridEhDataGroupLevelEh::GroupLevelChanged() {
  TColumnEh* column = GetColumn();
  TCustomDBGridEh* grid = column ? column->GetDBGrid() : nullptr;
  if (!grid) return;
  grid->Invalidate();
  if (grid->IsGroupingWorksWithLevel())
    grid->GetDataGrouping()->GetGroupDataTree()->UpdateAllDataRowHeights();
}

Variant TDBGridEhDataGroupLevelEh::GetKeyValue() {
  Variant key = TGridDataGroupLevelEh::GetKeyValue();
  TColumnEh* column = GetColumn();
  TCustomDBGridEh* grid = column ? column->GetDBGrid() : nullptr;
  if (column && column->OnGroupGetKeyValue) column->OnGroupGetKeyValue(grid, column, key);
  if (column && OnGetKeyValue) OnGetKeyValue(grid, this, key);
  return key;
}

String TDBGridEhDataGroupLevelEh::GetKeyValueAsText(TGroupDataTreeNodeEh* node) {
  TColumnEh* column = GetColumn();
  const Variant key = node ? node->GetKeyValue() : Variant::Null();
  String text = column ? column->DisplayText() : VarToStr(key);
  TCustomDBGridEh* grid = column ? column->GetDBGrid() : nullptr;
  if (column && column->OnGroupGetKeyValueAsText) column->OnGroupGetKeyValueAsText(grid, node, key, text);
  if (OnGetKeyValueAsText) OnGetKeyValueAsText(grid, node, key, text);
  return text;
}

String TDBGridEhDataGroupLevelEh::GetGroupRowText(TGroupDataTreeNodeEh* node) {
  TColumnEh* column = GetColumn();
  String text;
  if (column) text = column->GetTitle()->GetCaption() + u": ";
  text += node->GetDisplayValue() + u" (" + IntToStr(node->GetDataCount()) + u")";
  if (!column) return text;
  TCustomDBGridEh* grid = column->GetDBGrid();
  if (grid && grid->GetDataGrouping()->OnDataGroupGetRowText)
    grid->GetDataGrouping()->OnDataGroupGetRowText(grid, node, text);
  if (OnGetGroupRowText) OnGetGroupRowText(grid, node, text);
  return text;
}

// ---- Collection of levels ----

TGridDataGroupLevelsEh::TGridDataGroupLevelsEh(TGridDataGroupsEh* dataGroups, TCollectionItemClass itemClass)
    : TCollection(itemClass), dataGroups_(dataGroups) {}

TPersistent* TGridDataGroupLevelsEh::GetOwner() const { return dataGroups_; }

void TGridDataGroupLevelsEh::Update(TCollectionItem* item) {
  TCollection::Update(item);
  dataGroups_->CheckActiveGroupLevels();
}

void TGridDataGroupLevelsEh::LevelSortOrderChanged(TGridDataGroupLevelEh* level) {
  // Inside an update the levels are settled as a whole at its end.
  if (GetUpdateCount() > 0) return;
  for (Integer i = 0; i < dataGroups_->GetActiveGroupLevelsCount(); ++i)
    if (dataGroups_->GetActiveGroupLevel(i) == level) dataGroups_->ResortLevel(i, level->GetSortOrder());
}

// ======================= Default values =======================

TGridDataGroupRowDefValuesEh::TGridDataGroupRowDefValuesEh(TGridDataGroupsEh* groups)
    : groups_(groups), bottomLine_(std::make_unique<TGridGroupLinePenEh>(groups)) {}

void TGridDataGroupRowDefValuesEh::SetFooterInGroupRow(bool value) {
  if (value == footerInGroupRow_) return;
  footerInGroupRow_ = value;
  groups_->FooterStructureChanged();
}

void TGridDataGroupRowDefValuesEh::SetRowHeight(Integer value) {
  if (value == rowHeight_) return;
  rowHeight_ = value;
  groups_->FooterStructureChanged();
}

void TGridDataGroupRowDefValuesEh::SetRowLines(Integer value) {
  if (value == rowLines_) return;
  rowLines_ = value;
  groups_->FooterStructureChanged();
}

void TGridGroupLinePenEh::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TGridGroupLinePenEh*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  SetColor(other->GetColor());
  SetWidth(other->GetWidth());
}

void TGridGroupLinePenEh::SetColor(TColor value) {
  if (value == color_) return;
  color_ = value;
  groups_->GridChanged();
}

void TGridGroupLinePenEh::SetWidth(Integer value) {
  if (value == width_) return;
  width_ = value;
  groups_->GridChanged();
}

void TGridDataGroupFootersDefValuesEh::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TGridDataGroupFootersDefValuesEh*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  SetShowFunctionName(other->showFunctionName_);
  runTimeCustomizable_ = other->runTimeCustomizable_;
}

void TGridDataGroupFootersDefValuesEh::SetShowFunctionName(bool value) {
  if (value == showFunctionName_) return;
  showFunctionName_ = value;
  groups_->FooterValuesChanged();
}

// ======================= Grouping =======================

TGridDataGroupsEh::TGridDataGroupsEh(TCustomDBGridEh* grid) : grid_(grid) {}

// The levels' class comes from a virtual, so the parts are made after construction.
void TGridDataGroupsEh::Init() {
  footersDefValues_ = std::make_unique<TGridDataGroupFootersDefValuesEh>(this);
  groupRowDefValues_ = std::make_unique<TGridDataGroupRowDefValuesEh>(this);
  CreateGroupLevels();
  groupDataTree_ = std::make_unique<TGridGroupDataTreeEh>(this, TGroupDataTreeNodeEh::StaticClass());
  footers_ = std::make_unique<TGridDataGroupFootersEh>(this);
}

TGridDataGroupsEh::~TGridDataGroupsEh() {
  destroying_ = true;
  if (groupDataTree_) groupDataTree_->Clear();
  // Levels own footers that would tell the grouping about their going.
  footers_.reset();
  groupLevels_.reset();
}

void TGridDataGroupsEh::CreateGroupLevels() {
  groupLevels_ = std::make_unique<TGridDataGroupLevelsEh>(this, TGridDataGroupLevelEh::StaticClass());
}

void TGridDataGroupsEh::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TGridDataGroupsEh*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  SetActive(other->GetActive());
  groupLevels_->Assign(other->GetGroupLevels());
  SetGroupPanelVisible(other->GetGroupPanelVisible());
}

void TGridDataGroupsEh::SetActive(bool value) {
  if (value == active_) return;
  active_ = value;
  ActiveChanged();
}

TColor TGridDataGroupsEh::GetGridColor() const { return grid_ ? grid_->GetColor() : color_; }

TColor TGridDataGroupsEh::GetColor() const { return parentColor_ ? GetGridColor() : color_; }

void TGridDataGroupsEh::SetColor(TColor value) {
  if (!parentColor_ && value == color_) return;
  color_ = value;
  parentColor_ = false;
  GridChanged();
}

void TGridDataGroupsEh::SetParentColor(bool value) {
  if (value == parentColor_) return;
  parentColor_ = value;
  GridChanged();
}

void TGridDataGroupsEh::SetGroupPanelVisible(bool value) {
  if (value == groupPanelVisible_) return;
  groupPanelVisible_ = value;
  if (grid_) grid_->GroupingLayoutChanged();
}

void TGridDataGroupsEh::SetShiftFolldataGroupRow(bool value) {
  if (value == shiftFolldataGroupRow_) return;
  shiftFolldataGroupRow_ = value;
  if (grid_) grid_->GroupingLayoutChanged();
}

void TGridDataGroupsEh::GridChanged() {
  if (grid_) grid_->Invalidate();
}

void TGridDataGroupsEh::RebuildActiveGroupLevels() {
  activeGroupLevels_.clear();
  activeGroupColumns_.clear();
  for (Integer i = 0; i < groupLevels_->GetCount(); ++i) {
    TGridDataGroupLevelEh* level = groupLevels_->GetLevel(i);
    if (!level->GetColumnObject()) continue;
    activeGroupLevels_.push_back(level);
    activeGroupColumns_.push_back(level->GetColumnObject());
  }
}

void TGridDataGroupsEh::CheckActiveGroupLevels() {
  if (!groupDataTree_) return;
  size_t matched = 0;
  bool allMatched = true;
  for (Integer i = 0; i < groupLevels_->GetCount(); ++i) {
    TGridDataGroupLevelEh* level = groupLevels_->GetLevel(i);
    if (!level->GetColumnObject()) continue;
    if (matched < activeGroupLevels_.size() && activeGroupLevels_[matched] == level &&
        activeGroupColumns_[matched] == level->GetColumnObject()) {
      ++matched;
      continue;
    }
    allMatched = false;
    break;
  }
  if (allMatched && matched == activeGroupLevels_.size()) return;
  groupDataTree_->DeleteRecordNodesUpToLevel(static_cast<Integer>(matched) + 1);
  IMemTableEh* table = grid_ ? grid_->GetIntMemTable() : nullptr;
  groupDataTree_->BeginUpdate();
  if (table) table->MTDisableControls();
  {
    auto close = MakeScopeExit([&] {
      if (table) table->MTEnableControls(true);
      groupDataTree_->EndUpdate();
    });
    RebuildActiveGroupLevels();
  }
  if (active_) ActiveGroupingStructChanged();
}

void TGridDataGroupsEh::LevelGone(TGridDataGroupLevelEh* level) {
  if (destroying_) return;
  auto it = std::find(activeGroupLevels_.begin(), activeGroupLevels_.end(), level);
  if (it == activeGroupLevels_.end()) return;
  const auto index = static_cast<Integer>(it - activeGroupLevels_.begin());
  // No group node may keep the level: its groups and all below them go.
  if (groupDataTree_) groupDataTree_->DeleteRecordNodesUpToLevel(index + 1);
  activeGroupLevels_.resize(static_cast<size_t>(index));
  activeGroupColumns_.resize(static_cast<size_t>(index));
}

void TGridDataGroupsEh::ResortLevel(Integer levelIndex, TSortOrderEh sortOrder) {
  groupDataTree_->ResortLevel(levelIndex, sortOrder);
}

bool TGridDataGroupsEh::IsGroupingWorksWithLevel() {
  return IsGroupingWorks() && !activeGroupLevels_.empty();
}

Variant TGridDataGroupsEh::GetKeyValueForViewRecNo(Integer viewRecNo) {
  IMemTableEh* table = grid_ ? grid_->GetIntMemTable() : nullptr;
  const bool enter = table != nullptr;
  if (enter) table->InstantReadEnter(viewRecNo);
  auto leave = MakeScopeExit([&] {
    if (enter) table->InstantReadLeave();
  });
  const auto count = static_cast<int>(activeGroupLevels_.size());
  Variant key = VarArrayCreate({0, count}, varVariant);
  for (int i = 0; i < count; ++i)
    key.PutElement(i, activeGroupLevels_[static_cast<size_t>(i)]->GetKeyValue());
  key.PutElement(count, Variant(viewRecNo));
  return key;
}

void TGridDataGroupsEh::TakeInsertingKeyFromRow(Integer row, Integer keyRow) {
  Variant key = GetKeyValueForViewRecNo(row);
  key.PutElement(VarArrayHighBound(key, 1), Variant(keyRow));
  insertingKeyValue_ = key;
  insertingFieldValues_.clear();
  IMemTableEh* table = grid_ ? grid_->GetIntMemTable() : nullptr;
  if (!table) return;
  const bool enter = true;
  if (enter) table->InstantReadEnter(row);
  auto leave = MakeScopeExit([&] {
    if (enter) table->InstantReadLeave();
  });
  for (TGridDataGroupLevelEh* level : activeGroupLevels_) {
    auto* column = dynamic_cast<TColumnEh*>(level->GetColumnObject());
    TField* field = column ? column->GetField() : nullptr;
    insertingFieldValues_.push_back(field ? field->GetAsVariant() : Variant::Null());
  }
}

void TGridDataGroupsEh::ClearInsertingKeyValue() {
  insertingKeyValue_ = Variant();
  insertingFieldValues_.clear();
}

void TGridDataGroupsEh::ColumnsLoaded() {
  columnsLoaded_ = true;
  if (!grid_) return;
  for (Integer f = 0; f < footers_->GetCount(); ++f) {
    TGridDataGroupFooterColumnItemsEh* items = footers_->GetFooter(f)->GetColumnItems();
    for (Integer i = 0; i < items->GetCount() && i < grid_->GetColumns()->GetCount(); ++i) {
      items->GetItem(i)->SetColumn(grid_->GetColumns()->GetColumn(i));
      items->GetItem(i)->SetFieldName(grid_->GetColumns()->GetColumn(i)->GetFieldName());
    }
  }
}

void TGridDataGroupsEh::ColumnsChanged() {
  if (!columnsLoaded_ || !active_ || !grid_) return;
  bool changed = false;
  for (Integer f = 0; f < footers_->GetCount(); ++f)
    changed = footers_->GetFooter(f)->SyncColumnItems(grid_->GetColumns()) || changed;
  for (Integer l = 0; l < groupLevels_->GetCount(); ++l) {
    TGridDataGroupFootersEh* own = groupLevels_->GetLevel(l)->GetFooters();
    for (Integer f = 0; f < own->GetCount(); ++f)
      changed = own->GetFooter(f)->SyncColumnItems(grid_->GetColumns()) || changed;
  }
  if (changed) groupDataTree_->RebuildFooters();
}

void TGridDataGroupsEh::FooterStructureChanged() {
  if (!destroying_ && groupDataTree_ && footers_) groupDataTree_->RebuildFooters();
}

void TGridDataGroupsEh::FooterValuesChanged() {
  if (destroying_ || !groupDataTree_ || !IsGroupingWorks()) return;
  groupDataTree_->RecalculateFootersValues();
}

// ---- The data grid's grouping ----

TDBGridEhDataGroupsEh::TDBGridEhDataGroupsEh(TCustomDBGridEh* grid) : TGridDataGroupsEh(grid) { Init(); }

void TDBGridEhDataGroupsEh::CreateGroupLevels() {
  groupLevels_ = std::make_unique<TGridDataGroupLevelsEh>(this, TDBGridEhDataGroupLevelEh::StaticClass());
}

TColor TDBGridEhDataGroupsEh::GetDefaultFooterColor() const {
  // The footer area's colour as the grid fills it: an unset colour is no colour to paint with.
  return grid_ ? grid_->GetFooterParams()->GetFillStyleColor() : TGridDataGroupsEh::GetDefaultFooterColor();
}

TGroupDataTreeNodeEh* TDBGridEhDataGroupsEh::GetCurDataNode() const {
  return grid_ ? grid_->GetCurGroupDataNode() : nullptr;
}

bool TDBGridEhDataGroupsEh::IsGroupingWorks() {
  return active_ && grid_ && grid_->GetIntMemTable() && grid_->GetDataLink()->GetActive();
}

void TDBGridEhDataGroupsEh::GridChanged() {
  if (!grid_) return;
  grid_->Invalidate();
  if (IsGroupingWorksWithLevel()) groupDataTree_->UpdateAllDataRowHeights();
}

void TDBGridEhDataGroupsEh::RebuildActiveGroupLevels() {
  TGridDataGroupsEh::RebuildActiveGroupLevels();
  hotTrackGroupLevelIdx_ = -1;
}

void TDBGridEhDataGroupsEh::ActiveChanged() {
  if (!grid_) return;
  if (grid_->GetIntMemTable()) grid_->MTEvent(-1, mtViewDataChangedEh, -1);
  if (!IsGroupingWorks()) grid_->GroupTreeChanged();
  grid_->GroupingLayoutChanged();
  if (OnActiveGroupingStructChanged) OnActiveGroupingStructChanged(this);
}

void TDBGridEhDataGroupsEh::ActiveGroupingStructChanged() {
  if (!grid_) return;
  if (grid_->GetIntMemTable()) grid_->MTEvent(-1, mtViewDataChangedEh, -1);
  grid_->GroupingLayoutChanged();
  if (OnActiveGroupingStructChanged) OnActiveGroupingStructChanged(this);
}

void TDBGridEhDataGroupsEh::RelinkColumns() {
  for (Integer i = 0; i < groupLevels_->GetCount(); ++i)
    if (auto* level = dynamic_cast<TDBGridEhDataGroupLevelEh*>(groupLevels_->GetLevel(i)))
      level->SetColumnName(level->GetLoadingColumnName());
  ColumnsLoaded();
}

void TDBGridEhDataGroupsEh::ColumnDeleting(TColumnEh* column) {
  for (Integer i = 0; i < groupLevels_->GetCount(); ++i)
    if (groupLevels_->GetLevel(i)->GetColumnObject() == column)
      groupLevels_->GetLevel(i)->SetColumnObject(nullptr);
}
