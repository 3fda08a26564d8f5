// Grouping of the data grid's rows: levels bound to columns, the tree of groups built over the rows
// of an in-memory table, the group footers with their aggregates, and the grid's walk over the tree.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/MemTreeEh.h"
#include "platform/classes/Collection.h"
#include "platform/controls/StdCtrls.h"

class TGridDataGroupsEh;
class TDBGridEhDataGroupsEh;
class TGridDataGroupLevelEh;
class TDBGridEhDataGroupLevelEh;
class TGridDataGroupFooterEh;
class TGridDataGroupFootersEh;
class TGridDataGroupFooterColumnItemEh;
class TGridGroupDataTreeEh;
class TGroupDataTreeNodeEh;
class TGroupKeyCacheEh;

enum TGroupDataTreeNodeTypeEh { dntDataSetRecordEh, dntDataGroupEh, dntDataGroupFooterEh };

// The font of a grouping part: a copy of its parent's while ParentFont is on; setting it by hand turns
// ParentFont off and tells the owner.
class TGroupingFontEh {
 public:
  explicit TGroupingFontEh(std::function<void()> changed);
  // The font to paint with: refreshed from the parent first while ParentFont is on.
  TFont* Get(const TFont* parent) const;
  void Set(TFont* value) { font_->Assign(value); }
  bool GetParent() const { return parent_; }
  // Turning ParentFont on takes the parent's font at once.
  void SetParent(bool value, const TFont* parent);

 private:
  void FontChanged(TObject* sender);

  std::unique_ptr<TFont> font_;
  bool parent_ = true;
  mutable bool syncing_ = false;
  std::function<void()> changed_;
};

// ---- Footers ----

// The name of an aggregate kind as the grid shows it (group footers, the footer's menu), from the
// language constants; empty for none, static text and custom.
String AggregateFunctionNameEh(TGroupFooterValueTypeEh type);

class TGridDataGroupFooterColumnItemEh : public TCollectionItem {
  KIV_CLASS(TGridDataGroupFooterColumnItemEh, TCollectionItem)
 public:
  static void Published(TPropBuilder<TGridDataGroupFooterColumnItemEh>& p);
  explicit TGridDataGroupFooterColumnItemEh(TCollection* collection);
  void Assign(TPersistent* source) override;
  String GetDisplayName() const override;

  TGridDataGroupFooterEh* GetFooter() const;
  TColumnEh* GetColumn() const { return column_; }
  void SetColumn(TColumnEh* value) { column_ = value; }
  const String& GetFieldName() const { return fieldName_; }
  void SetFieldName(const String& value) { fieldName_ = value; }
  TAlignment GetAlignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  TColor GetColor() const;
  void SetColor(TColor value);
  bool GetParentColor() const { return parentColor_; }
  void SetParentColor(bool value);
  // The footer's font while ParentFont.
  TFont* GetFont() const;
  void SetFont(TFont* value) { font_.Set(value); }
  bool GetParentFont() const { return font_.GetParent(); }
  void SetParentFont(bool value);
  const String& GetDisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const String& value);
  TGroupFooterValueTypeEh GetValueType() const { return valueType_; }
  void SetValueType(TGroupFooterValueTypeEh value);
  const String& GetText() const { return text_; }
  void SetText(const String& value);
  bool GetShowFunctionName() const;
  void SetShowFunctionName(bool value);
  bool GetShowFunctionNameStored() const { return showFunctionNameStored_; }
  void SetShowFunctionNameStored(bool value);
  bool GetRunTimeCustomizable() const;
  void SetRunTimeCustomizable(bool value);
  bool GetRunTimeCustomizableStored() const { return runTimeCustomizableStored_; }
  void SetRunTimeCustomizableStored(bool value);

  // Adds the record the table reads now; node is the child through which it reaches this footer.
  virtual void AggregateValue(Variant& value, TGroupDataTreeNodeEh* node);
  virtual void FinalizeValue(Variant& value);
  String ConvertToDisplayText(const Variant& value);
  // This item's value in a footer node.
  Variant AggrValue(TGroupDataTreeNodeEh* footerNode) const;
  // The application's first word; true when it handled the value.
  bool CheckCustomAggregateValue(Variant& value, TGroupDataTreeNodeEh* node);
  bool CheckCustomFinalizeValue(Variant& value);
  bool CheckCustomConvertToDisplayText(Variant& value, String& displayValue);

 protected:
  virtual void ItemChanged();
  void ValuesChanged();

 private:
  TAlignment alignment_ = taRightJustify;
  TGroupingFontEh font_;
  TColor color_ = static_cast<TColor>(0xFF000005);
  bool parentColor_ = true;
  TGroupFooterValueTypeEh valueType_ = gfvNonEh;
  TColumnEh* column_ = nullptr;
  String fieldName_, displayFormat_, text_;
  bool showFunctionName_ = false, showFunctionNameStored_ = false;
  bool runTimeCustomizable_ = false, runTimeCustomizableStored_ = false;
};

class TGridDataGroupFooterColumnItemsEh : public TCollection {
  KIV_CLASS(TGridDataGroupFooterColumnItemsEh, TCollection)
 public:
  explicit TGridDataGroupFooterColumnItemsEh(TGridDataGroupFooterEh* owner);
  TPersistent* GetOwner() const override;
  TGridDataGroupFooterEh* GetFooter() const { return owner_; }
  TGridDataGroupFooterColumnItemEh* GetItem(Integer index) const {
    return static_cast<TGridDataGroupFooterColumnItemEh*>(TCollection::GetItem(index));
  }
  Integer ItemIndexByColumn(TColumnEh* column) const;
  // Item by item, neither adding nor removing: a shorter target raises the list-index error.
  void Assign(TPersistent* source) override;
  virtual void FooterValuesChanged();

 private:
  TGridDataGroupFooterEh* owner_;
};

class TGridDataGroupFooterEh : public TCollectionItem {
  KIV_CLASS(TGridDataGroupFooterEh, TCollectionItem)
 public:
  static void Published(TPropBuilder<TGridDataGroupFooterEh>& p);
  explicit TGridDataGroupFooterEh(TCollection* collection);
  ~TGridDataGroupFooterEh() override;
  void Assign(TPersistent* source) override;
  String GetDisplayName() const override;

  TGridDataGroupFootersEh* GetFooters() const;
  TGridDataGroupFooterColumnItemsEh* GetColumnItems() const { return columnItems_.get(); }
  TColor GetColor() const;
  void SetColor(TColor value);
  bool GetParentColor() const { return parentColor_; }
  void SetParentColor(bool value);
  // The level's or the grouping's default footer font while ParentFont.
  TFont* GetFont() const;
  void SetFont(TFont* value) { font_.Set(value); }
  bool GetParentFont() const { return font_.GetParent(); }
  void SetParentFont(bool value);
  bool GetVisible() const { return visible_; }
  void SetVisible(bool value);
  bool GetShowFunctionName() const;
  void SetShowFunctionName(bool value);
  bool GetShowFunctionNameStored() const { return showFunctionNameStored_; }
  void SetShowFunctionNameStored(bool value);
  bool GetRunTimeCustomizable() const;
  void SetRunTimeCustomizable(bool value);
  bool GetRunTimeCustomizableStored() const { return runTimeCustomizableStored_; }
  void SetRunTimeCustomizableStored(bool value);
  Integer GetRowHeight() const { return 0; }
  Integer GetAutoCalcHeight() const { return autoCalcHeight_; }
  void SetAutoCalcHeight(Integer value) { autoCalcHeight_ = value; }

  // Keeps one item per column in the columns' order; true when anything changed.
  virtual bool SyncColumnItems(TDBGridColumnsEh* columns);
  virtual void FooterChanged();
  virtual void FooterValuesChanged();

 private:
  std::unique_ptr<TGridDataGroupFooterColumnItemsEh> columnItems_;
  TGroupingFontEh font_;
  TColor color_ = static_cast<TColor>(0xFF000005);
  bool parentColor_ = true;
  bool visible_ = false;
  bool showFunctionName_ = false, showFunctionNameStored_ = false;
  bool runTimeCustomizable_ = false, runTimeCustomizableStored_ = false;
  Integer autoCalcHeight_ = 0;
};

class TGridDataGroupFootersEh : public TCollection {
  KIV_CLASS(TGridDataGroupFootersEh, TCollection)
 public:
  // Owner: the grouping (grand total and inherited footers) or a level (its own footers).
  explicit TGridDataGroupFootersEh(TPersistent* owner);
  TPersistent* GetOwner() const override { return owner_; }
  TGridDataGroupFooterEh* Add() { return static_cast<TGridDataGroupFooterEh*>(TCollection::Add()); }
  TGridDataGroupFooterEh* GetFooter(Integer index) const {
    return static_cast<TGridDataGroupFooterEh*>(TCollection::GetItem(index));
  }
  TGridDataGroupFooterEh* GetVisibleItem(Integer index) const { return visibleFooters_.at(index); }
  Integer GetVisibleItemsCount() const { return static_cast<Integer>(visibleFooters_.size()); }
  TGridDataGroupLevelEh* GetGroupLevel() const;
  TGridDataGroupsEh* GetGroups() const;
  TGridDataGroupsEh* GetMasterGroups() const;
  TCustomDBGridEh* GetGrid() const;

  virtual void FooterChanged();
  virtual void FooterValuesChanged();
  virtual void VisibleFootersChanged();

 protected:
  // Items came or went: the visible list and the tree's footer nodes follow.
  void Update(TCollectionItem* item) override;

 private:
  TPersistent* owner_;
  std::vector<TGridDataGroupFooterEh*> visibleFooters_;
};

class TGridDataGroupFootersDefValuesEh : public TPersistent {
  KIV_CLASS(TGridDataGroupFootersDefValuesEh, TPersistent)
 public:
  static void Published(TPropBuilder<TGridDataGroupFootersDefValuesEh>& p);
  explicit TGridDataGroupFootersDefValuesEh(TGridDataGroupsEh* groups) : groups_(groups) {}
  void Assign(TPersistent* source) override;
  bool GetShowFunctionName() const { return showFunctionName_; }
  void SetShowFunctionName(bool value);
  bool GetRunTimeCustomizable() const { return runTimeCustomizable_; }
  void SetRunTimeCustomizable(bool value) { runTimeCustomizable_ = value; }

 private:
  TGridDataGroupsEh* groups_;
  bool showFunctionName_ = false;
  bool runTimeCustomizable_ = false;
};

class TGridGroupLinePenEh : public TPersistent {
  KIV_CLASS(TGridGroupLinePenEh, TPersistent)
 public:
  static void Published(TPropBuilder<TGridGroupLinePenEh>& p);
  explicit TGridGroupLinePenEh(TGridDataGroupsEh* groups) : groups_(groups) {}
  void Assign(TPersistent* source) override;
  virtual TColor GetColor() const { return color_; }
  virtual void SetColor(TColor value);
  virtual Integer GetWidth() const { return width_; }
  virtual void SetWidth(Integer value);

 private:
  TGridDataGroupsEh* groups_;
  TColor color_ = clDefault;
  Integer width_ = 1;
};

class TGridDataGroupRowDefValuesEh : public TPersistent {
  KIV_CLASS(TGridDataGroupRowDefValuesEh, TPersistent)
 public:
  static void Published(TPropBuilder<TGridDataGroupRowDefValuesEh>& p);
  explicit TGridDataGroupRowDefValuesEh(TGridDataGroupsEh* groups);
  bool GetFooterInGroupRow() const { return footerInGroupRow_; }
  void SetFooterInGroupRow(bool value);
  Integer GetRowHeight() const { return rowHeight_; }
  void SetRowHeight(Integer value);
  Integer GetRowLines() const { return rowLines_; }
  void SetRowLines(Integer value);
  TGridGroupLinePenEh* GetBottomLine() const { return bottomLine_.get(); }
  void SetBottomLine(TGridGroupLinePenEh* value) { bottomLine_->Assign(value); }

 private:
  TGridDataGroupsEh* groups_;
  bool footerInGroupRow_ = false;
  Integer rowHeight_ = 0, rowLines_ = 0;
  std::unique_ptr<TGridGroupLinePenEh> bottomLine_;
};

// ---- Levels ----

class TGridDataGroupLevelEh : public TCollectionItem {
  KIV_CLASS(TGridDataGroupLevelEh, TCollectionItem)
 public:
  explicit TGridDataGroupLevelEh(TCollection* collection);
  ~TGridDataGroupLevelEh() override;
  String GetDisplayName() const override;

  TGridDataGroupsEh* GetDataGroups() const;
  TPersistent* GetColumnObject() const { return column_; }
  // The column object as a grid column, when it is one.
  TColumnEh* GetGridColumn() const { return gridColumn_; }
  void SetColumnObject(TPersistent* value);
  TSortOrderEh GetSortOrder() const { return sortOrder_; }
  void SetSortOrder(TSortOrderEh value);
  TColor GetColor() const;
  void SetColor(TColor value);
  bool GetParentColor() const { return parentColor_; }
  void SetParentColor(bool value);
  // The grouping's font while ParentFont.
  TFont* GetFont() const;
  void SetFont(TFont* value) { font_.Set(value); }
  bool GetParentFont() const { return font_.GetParent(); }
  void SetParentFont(bool value);
  virtual TColor GetDefaultFooterColor() const;
  virtual TFont* GetDefaultFooterFont() const;
  bool GetParentFooters() const { return parentFooters_; }
  void SetParentFooters(bool value) { parentFooters_ = value; }
  TGridDataGroupFootersEh* GetFooters() const { return footers_.get(); }
  void SetFooters(TGridDataGroupFootersEh* value) { footers_->Assign(value); }
  bool GetFooterInGroupRow() const;
  void SetFooterInGroupRow(bool value);
  bool GetFooterInGroupRowStored() const { return footerInGroupRowStored_; }
  void SetFooterInGroupRowStored(bool value);
  Integer GetRowHeight() const;
  void SetRowHeight(Integer value);
  bool GetRowHeightStored() const { return rowHeightStored_; }
  void SetRowHeightStored(bool value);
  Integer GetRowLines() const;
  void SetRowLines(Integer value);
  bool GetRowLinesStored() const { return rowLinesStored_; }
  void SetRowLinesStored(bool value);

  TGridDataGroupFootersEh* UsedFooters() const;
  Integer VisibleFootersCount() const { return UsedFooters()->GetCount(); }
  TGridDataGroupFooterEh* GetVisibleFooter(Integer index) const { return UsedFooters()->GetFooter(index); }
  void CollapseNodes();
  void ExpandNodes();

  virtual void GroupLevelChanged();
  virtual String GetGroupRowText(TGroupDataTreeNodeEh* node);
  // The key of the record the table reads now.
  virtual Variant GetKeyValue();
  virtual String GetKeyValueAsText(TGroupDataTreeNodeEh* node);
  // The field whose value is the key as it stands, no event changing it; nil otherwise.
  virtual TField* GetPlainKeyField();

  TDelegate<void(TObject* Sender)> OnGetKeyValueBase;

  // The field of the column that went from under the level; a column of that field coming later (the
  // default columns made again) takes its place.
  const String& GetLostFieldName() const { return lostFieldName_; }
  void SetLostFieldName(const String& value) { lostFieldName_ = value; }

 protected:
  // Index among the active levels, -1 when inactive.
  Integer ActiveIndex() const;

 private:
  TPersistent* column_ = nullptr;
  // Every record's key reads the column: it is cast once, when set.
  TColumnEh* gridColumn_ = nullptr;
  TColor color_ = static_cast<TColor>(0xFF000005);
  TGroupingFontEh font_;
  bool parentColor_ = true;
  bool parentFooters_ = true;
  std::unique_ptr<TGridDataGroupFootersEh> footers_;
  bool footerInGroupRow_ = false, footerInGroupRowStored_ = false;
  Integer rowHeight_ = 0, rowLines_ = 0;
  bool rowHeightStored_ = false, rowLinesStored_ = false;
  TSortOrderEh sortOrder_ = soAscEh;
  String lostFieldName_;
};

class TDBGridEhDataGroupLevelEh : public TGridDataGroupLevelEh {
  KIV_CLASS(TDBGridEhDataGroupLevelEh, TGridDataGroupLevelEh)
 public:
  static void Published(TPropBuilder<TDBGridEhDataGroupLevelEh>& p);
  explicit TDBGridEhDataGroupLevelEh(TCollection* collection) : TGridDataGroupLevelEh(collection) {}
  // Copies neither FooterInGroupRow nor the level's footers.
  void Assign(TPersistent* source) override;
  TColumnEh* GetColumn() const { return GetGridColumn(); }
  void SetColumn(TColumnEh* value) { SetColumnObject(value); }
  String GetColumnName() const;
  void SetColumnName(const String& value);
  const String& GetLoadingColumnName() const { return loadingColumnName_; }

  void GroupLevelChanged() override;
  String GetGroupRowText(TGroupDataTreeNodeEh* node) override;
  Variant GetKeyValue() override;
  String GetKeyValueAsText(TGroupDataTreeNodeEh* node) override;
  TField* GetPlainKeyField() override;

  TDelegate<void(TCustomDBGridEh* Sender, TDBGridEhDataGroupLevelEh* GroupLevel, Variant& KeyValue)>
      OnGetKeyValue;
  TDelegate<void(TCustomDBGridEh* Sender, TGroupDataTreeNodeEh* Node, const Variant& KeyValue,
                 String& KeyValueAsText)>
      OnGetKeyValueAsText;
  TDelegate<void(TCustomDBGridEh* Sender, TGroupDataTreeNodeEh* Node, String& GroupRowText)>
      OnGetGroupRowText;

 private:
  String loadingColumnName_;
};

class TGridDataGroupLevelsEh : public TCollection {
  KIV_CLASS(TGridDataGroupLevelsEh, TCollection)
 public:
  TGridDataGroupLevelsEh(TGridDataGroupsEh* dataGroups, TCollectionItemClass itemClass);
  TPersistent* GetOwner() const override;
  TGridDataGroupLevelEh* Add() { return static_cast<TGridDataGroupLevelEh*>(TCollection::Add()); }
  TGridDataGroupLevelEh* GetLevel(Integer index) const {
    return static_cast<TGridDataGroupLevelEh*>(TCollection::GetItem(index));
  }
  TGridDataGroupsEh* GetDataGroup() const { return dataGroups_; }
  virtual void LevelSortOrderChanged(TGridDataGroupLevelEh* level);

 protected:
  void Update(TCollectionItem* item) override;

 private:
  TGridDataGroupsEh* dataGroups_;
};

// ---- Tree ----

// Per column of a group's subtree: what every aggregate kind needs, so that a change refolds one
// deepest group and merges its ancestors instead of reading every record again.
struct TGroupColumnStatsEh {
  Int64 NonNull = 0;
  Variant Sum, Min, Max;
};

// The same figures of a column of doubles, gathered without a Variant per value.
struct TGroupFloatStatsEh {
  Int64 NonNull = 0;
  double Sum = 0, Min = 0, Max = 0;
};

// What only group, footer and root nodes carry: record nodes, a million of them, go without.
struct TGroupNodeDataEh {
  String DisplayValue;
  std::vector<Variant> FooterValue;
  Variant KeyValue;
  std::vector<TGroupColumnStatsEh> Stats;
  std::vector<TGroupFloatStatsEh> FloatStats;
  // A deepest group's records by view row while they have no nodes yet: they get them when asked for.
  std::vector<Integer> DeferredRows;
};

class TGroupDataTreeNodeEh : public TBaseTreeNodeEh {
  KIV_CLASS(TGroupDataTreeNodeEh, TBaseTreeNodeEh)
 public:
  TGroupDataTreeNodeEh() = default;
  // A grouped table has a node per record: they come from slabs kept for this class, not one heap
  // block each.
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;

  TGridGroupDataTreeEh* GetOwnerTree() const;
  TGroupDataTreeNodeEh* GetParentNode() const { return static_cast<TGroupDataTreeNodeEh*>(GetParent()); }
  // Data children: groups or records; the footer nodes follow them.
  Integer GetDataCount() const {
    EnsureRecords();
    return RealDataCount();
  }
  Integer GetFullItemCount() const {
    EnsureRecords();
    return GetCount();
  }
  // Records not yet given their nodes.
  bool HasDeferredRecords() const { return groupData_ && !groupData_->DeferredRows.empty(); }
  TGroupDataTreeNodeEh* GetDataItem(Integer index) const;
  TGroupDataTreeNodeEh* GetFooterItem(Integer index) const;
  Integer GetFooterItemCount() const { return footerItemCount_; }
  void SetFooterItemCount(Integer value);
  Variant GetFooterValues(Integer index) const;
  Integer GetFooterValueCount() const {
    return groupData_ ? static_cast<Integer>(groupData_->FooterValue.size()) : 0;
  }
  TGridDataGroupFooterEh* GetDataGroupFooter() const { return dataGroupFooter_; }
  TGridDataGroupLevelEh* GetDataGroupLevel() const { return dataGroupLevel_; }
  Integer GetDataSetRecordViewNo() const { return dataSetRecordViewNo_; }
  const String& GetDisplayValue() const {
    static const String none;
    return groupData_ ? groupData_->DisplayValue : none;
  }
  // A record node's key: its groups' keys followed by its view row.
  Variant GetFullKey() const;
  // A group's key; a record's view row.
  Variant GetKeyValue() const;
  TGroupDataTreeNodeTypeEh GetNodeType() const { return nodeType_; }
  // Records in the subtree.
  Integer GetRecordCount() const { return recordCount_; }

  Integer GetRowHeight();
  void SetRowHeight(Integer value);
  bool GetRowHeightNeedUpdate() const { return rowHeightNeedUpdate_; }
  void RowDataChanged() { rowHeightNeedUpdate_ = true; }
  void UpdateRowHeight();
  bool RecordNodeLastInGroup() const;
  TCheckBoxState ChildSelectionState();
  // The view rows of every record under the group at any depth.
  std::vector<Integer> ChildRecordViewRows() const;
  bool CanAppendDataRec() const;
  void AppendDataRec();
  void ResetFooters();
  // Sorts the data children, the footers stay last.
  void SortData(const TCompareNodesEh& compareProg, TObject* paramSort, bool aRecurse) override;

 private:
  friend class TGridGroupDataTreeEh;
  void BindFooter(Integer index, TGridDataGroupFooterEh* footer);
  Integer RealDataCount() const { return std::max(0, GetCount() - footerItemCount_); }
  void EnsureRecords() const;
  void DropRecordChildren(std::vector<TGroupDataTreeNodeEh*>& records);
  // A dropped record node made as a new one, to serve another record without a fresh allocation.
  void ResetForReuse();
  TGroupNodeDataEh& Data() {
    if (!groupData_) groupData_ = std::make_unique<TGroupNodeDataEh>();
    return *groupData_;
  }
  const Variant& KeyOf() const {
    static const Variant none;
    return groupData_ ? groupData_->KeyValue : none;
  }

  // The flag first: it fits in the base's tail.
  bool rowHeightNeedUpdate_ = true;
  Integer dataSetRecordViewNo_ = -1;
  Integer footerItemCount_ = 0;
  TGroupDataTreeNodeTypeEh nodeType_ = dntDataGroupEh;
  Integer rowHeight_ = 0;
  Integer heightEpoch_ = -1;
  Integer recordCount_ = 0;
  TGridDataGroupFooterEh* dataGroupFooter_ = nullptr;
  TGridDataGroupLevelEh* dataGroupLevel_ = nullptr;
  std::unique_ptr<TGroupNodeDataEh> groupData_;
};

class TGridGroupDataTreeEh : public TTreeListEh {
  KIV_CLASS(TGridGroupDataTreeEh, TTreeListEh)
 public:
  TGridGroupDataTreeEh(TGridDataGroupsEh* dataGroups, TTreeNodeClassEh itemClass);
  ~TGridGroupDataTreeEh() override;

  TGridDataGroupsEh* GetGridDataGroups() const { return dataGroups_; }
  TGroupDataTreeNodeEh* GetRootNode() const { return static_cast<TGroupDataTreeNodeEh*>(GetRoot()); }
  Integer GetUpdateCount() const { return updateCount_; }
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate() { --updateCount_; }

  void RebuildDataTreeEx(IMemTableEh* table);
  void RebuildDataTree(IMemTableEh* table);
  TGroupDataTreeNodeEh* AddRecordNodeForKey(const Variant& key, Integer recViewNo);
  TGroupDataTreeNodeEh* GetNodeToInsertForKey1(TGroupDataTreeNodeEh* parent, const Variant& key,
                                               TSortOrderEh sortOrder, TNodeAttachModeEh& insertMode);
  TGroupDataTreeNodeEh* AddChildDataNode(const String& text, TGroupDataTreeNodeEh* parent, TObject* data);
  void AddDataNode(TGroupDataTreeNodeEh* node, TGroupDataTreeNodeEh* destination, TNodeAttachModeEh mode,
                   bool reIndex);
  void RecordInserted(Integer recNum);
  void RecordChanged(Integer recNum);
  void RecordDeleted(Integer recNum);
  // A record the table moved from one view row to another: regrouped at its new row.
  void RecordMoved(Integer recNum, Integer oldRecNum);
  void UpdateRecordNodePosInTree(TGroupDataTreeNodeEh* recNode);
  void DeleteRecordNode(TGroupDataTreeNodeEh* recNode);
  // Record nodes go (into `spare` when given) and groups whose level went with them.
  void DeleteRecordNodes(std::vector<TGroupDataTreeNodeEh*>* spare = nullptr);
  void DeleteEmptyNodes();
  void DeleteRecordNodesUpToLevel(Integer level);
  void ResortLevel(Integer levelIndex, TSortOrderEh sortOrder);
  Integer CompareNodes(TBaseTreeNodeEh* node1, TBaseTreeNodeEh* node2, TObject* paramSort);
  void RebuildFooters();
  // Every footer value from the records.
  void RecalculateFootersValues();
  void UpdateAllDataRowHeights();
  void SetDataSetkeyValue();

  TGroupDataTreeNodeEh* GetFirstNode() const { return static_cast<TGroupDataTreeNodeEh*>(GetFirst()); }
  TGroupDataTreeNodeEh* GetNextNode(TGroupDataTreeNodeEh* node) const {
    return static_cast<TGroupDataTreeNodeEh*>(GetNext(node));
  }
  TGroupDataTreeNodeEh* GetPreviousNode(TGroupDataTreeNodeEh* node) const {
    return static_cast<TGroupDataTreeNodeEh*>(GetPrevious(node));
  }
  TGroupDataTreeNodeEh* GetFirstNodeAtLevel(Integer level) const;
  TGroupDataTreeNodeEh* GetNextNodeAtLevel(TGroupDataTreeNodeEh* node, Integer level) const;
  TGroupDataTreeNodeEh* GetNodeByRecordViewNo(Integer recordViewNo) const;
  Integer GetFlatVisibleCount() const { return static_cast<Integer>(flatVisibleList_.size()); }
  TGroupDataTreeNodeEh* GetFlatVisibleItem(Integer index) const { return flatVisibleList_.at(index); }
  Integer IndexOfVisibleNode(TGroupDataTreeNodeEh* node) const;
  Integer IndexOfVisibleRecordViewNo(Integer recordViewNo) const;
  void ExpandNodePathToView(TGroupDataTreeNodeEh* node);
  void CollapseLevel(Integer level);
  void ExpandLevel(Integer level);
  void RebuildFlatVisibleList();
  void ExpandedChanged(TBaseTreeNodeEh* node) override;

 private:
  friend class TGroupDataTreeNodeEh;
  TCustomDBGridEh* Grid() const;
  IMemTableEh* Table() const;
  // Deletes a node; the grid's current node does not outlive it.
  void KillNode(TGroupDataTreeNodeEh* node);
  TGroupDataTreeNodeEh* NewGroup(TGroupDataTreeNodeEh* parent, TGroupDataTreeNodeEh* place,
                                 TNodeAttachModeEh mode, Integer level, const Variant& key, Integer row);
  // Finds or makes the groups of the keys and puts the record node (a new one without `node`) at its row.
  // A whole-table rebuild passes `groupCache`, which remembers the group of each exact key; it reads
  // the rows in order, so each record goes last in its group.
  TGroupDataTreeNodeEh* PlaceRecord(Integer row, const std::vector<Variant>& keys, TGroupDataTreeNodeEh* node,
                                    TGroupKeyCacheEh* groupCache = nullptr);
  // Puts a record node under its deepest group at its row; `last` when the row goes after all others.
  TGroupDataTreeNodeEh* AttachRecord(TGroupDataTreeNodeEh* parent, Integer row, TGroupDataTreeNodeEh* node,
                                     bool last);
  // The groups of the keys, found or made; answers the deepest.
  TGroupDataTreeNodeEh* FindGroups(Integer row, const std::vector<Variant>& keys,
                                   TGroupKeyCacheEh* groupCache);
  // Each row's record goes to its group's deferred rows; nodes come when the group is asked for them.
  void DeferInRowOrder(std::vector<TGroupDataTreeNodeEh*>& rowGroups);
  void MaterializeRecords(TGroupDataTreeNodeEh* group);
  void MaterializeAll();
  // The rows a deepest group holds, whether their nodes exist or not.
  std::vector<Integer> GroupRows(TGroupDataTreeNodeEh* group) const;
  void MakeRecordNode(TGroupDataTreeNodeEh* node, Integer row);
  // A whole-table rebuild over the table's stored values, the field layer entered only for the first
  // record of each group; false, with nothing done, when the keys or the table do not allow it.
  bool PlaceStoredRows(IMemTableEh* table, TGroupKeyCacheEh& groupCache);
  // The active levels' keys of the record the table reads now.
  std::vector<Variant> ReadKeys();
  void ReadKeys(std::vector<Variant>& keys);
  // Record nodes leave the tree; into `spare` when given, deleted otherwise.
  void DropAllRecordNodes(std::vector<TGroupDataTreeNodeEh*>* spare = nullptr);
  void RenumberRecords(Integer from);
  void ShiftGroupRows(TGroupDataTreeNodeEh* node, Integer from, Integer delta);
  // Takes a record node out and its emptied groups with it; answers the deepest group that stayed.
  // Groups whose row was the record's are listed in `stale`.
  TGroupDataTreeNodeEh* DetachRecord(TGroupDataTreeNodeEh* recNode,
                                     std::vector<TGroupDataTreeNodeEh*>& stale);
  void RefreshGroupRow(TGroupDataTreeNodeEh* group);
  bool RowKnown(Integer row) const;
  // Footer values: from the kept column figures, or by the full walk when the application aggregates.
  bool UsesCustomAggregates() const;
  bool HasFooters() const;
  void CollectAggrColumns();
  void ReadRecordValues(std::vector<Variant>& values);
  // The field of each aggregated column, and whether the table's stored doubles can stand for it.
  void AggrFields(std::vector<TField*>& fields, std::vector<bool>& floats);
  // The doubles gathered apart join a group's figures.
  void MergeFloatStats(TGroupNodeDataEh& data);
  // A deepest group's figures from the stored doubles of its rows; false when some column is not one.
  bool FoldStoredRows(TGroupDataTreeNodeEh* group, const std::vector<Integer>& rows);
  void AddToStats(TGroupDataTreeNodeEh* group, const std::vector<Variant>& values);
  bool IsDeepest(TGroupDataTreeNodeEh* group) const;
  void FoldGroup(TGroupDataTreeNodeEh* group);
  void MergeGroup(TGroupDataTreeNodeEh* group);
  void FinalizeFooters(TGroupDataTreeNodeEh* group);
  void RecalculateFromStats(bool refold);
  void RecalculateFootersByWalk();
  // The groups on the paths from a and b up to the root.
  void RefreshPathFooters(TGroupDataTreeNodeEh* a, TGroupDataTreeNodeEh* b);

  TGridDataGroupsEh* dataGroups_;
  std::vector<TGroupDataTreeNodeEh*> flatVisibleList_;
  // Record node of each view row.
  std::vector<TGroupDataTreeNodeEh*> recordNodes_;
  // The group of each view row whose record is deferred (its node not made yet); nil otherwise.
  std::vector<TGroupDataTreeNodeEh*> rowGroups_;
  // Grid column indexes that some footer aggregates, and each column's place in the figures.
  std::vector<Integer> aggrColumns_;
  std::vector<Integer> aggrSlotOfColumn_;
  Integer updateCount_ = 0;
  // Row heights older than this are recomputed when read.
  Integer heightEpoch_ = 0;
};

// ---- Grouping ----

class TGridDataGroupsEh : public TPersistent {
  KIV_CLASS(TGridDataGroupsEh, TPersistent)
 public:
  explicit TGridDataGroupsEh(TCustomDBGridEh* grid);
  ~TGridDataGroupsEh() override;
  // Active, the levels and the panel's visibility; nothing else.
  void Assign(TPersistent* source) override;
  void Init();

  TCustomDBGridEh* GetGridControl() const { return grid_; }
  bool GetActive() const { return active_; }
  void SetActive(bool value);
  TColor GetColor() const;
  void SetColor(TColor value);
  bool GetParentColor() const { return parentColor_; }
  void SetParentColor(bool value);
  // The grid's font while ParentFont.
  TFont* GetFont() const;
  void SetFont(TFont* value) { font_.Set(value); }
  bool GetParentFont() const { return font_.GetParent(); }
  void SetParentFont(bool value);
  bool GetDefaultStateExpanded() const { return defaultStateExpanded_; }
  void SetDefaultStateExpanded(bool value) { defaultStateExpanded_ = value; }
  TGridDataGroupFootersEh* GetFooters() const { return footers_.get(); }
  void SetFooters(TGridDataGroupFootersEh* value) { footers_->Assign(value); }
  TGridDataGroupFootersDefValuesEh* GetFootersDefValues() const { return footersDefValues_.get(); }
  TGridDataGroupLevelsEh* GetGroupLevels() const { return groupLevels_.get(); }
  void SetGroupLevels(TGridDataGroupLevelsEh* value) { groupLevels_->Assign(value); }
  bool GetGroupPanelVisible() const { return groupPanelVisible_; }
  void SetGroupPanelVisible(bool value);
  TGridDataGroupRowDefValuesEh* GetGroupRowDefValues() const { return groupRowDefValues_.get(); }
  bool GetShiftFolldataGroupRow() const { return shiftFolldataGroupRow_; }
  void SetShiftFolldataGroupRow(bool value);
  TGridDataGroupLevelEh* GetActiveGroupLevel(Integer index) const { return activeGroupLevels_.at(index); }
  Integer GetActiveGroupLevelsCount() const { return static_cast<Integer>(activeGroupLevels_.size()); }
  TGridGroupDataTreeEh* GetGroupDataTree() const { return groupDataTree_.get(); }
  const Variant& GetInsertingKeyValue() const { return insertingKeyValue_; }
  void SetInsertingKeyValue(const Variant& keyValue) { insertingKeyValue_ = keyValue; }
  // The grouped fields' own values of the record the inserting key was taken from.
  const std::vector<Variant>& GetInsertingFieldValues() const { return insertingFieldValues_; }
  // Takes the inserting key and the grouped fields' values from view row `row`; the row number in
  // the key becomes `keyRow`.
  void TakeInsertingKeyFromRow(Integer row, Integer keyRow);
  void ClearInsertingKeyValue();

  Variant GetKeyValueForViewRecNo(Integer viewRecNo);
  bool IsGroupingWorksWithLevel();
  void CheckActiveGroupLevels();
  // A level is being freed: nothing may keep it.
  void LevelGone(TGridDataGroupLevelEh* level);
  // False from the end of a form's reading until ColumnsLoaded binds the footer items read.
  void SetColumnsLoaded(bool value) { columnsLoaded_ = value; }
  // The grid's font changed: the fonts that follow it take it now.
  void RefreshDefaultFonts();

  virtual void CreateGroupLevels();
  virtual TColor GetGridColor() const;
  virtual TFont* GetGridFont() const;
  virtual TColor GetDefaultFooterColor() const { return GetGridColor(); }
  virtual TFont* GetDefaultFooterFont() const { return GetGridFont(); }
  virtual void ActiveChanged() {}
  virtual void ActiveGroupingStructChanged() {}
  virtual void GridChanged();
  virtual void RebuildActiveGroupLevels();
  virtual void ResortLevel(Integer levelIndex, TSortOrderEh sortOrder);
  virtual bool IsGroupingWorks() { return active_; }
  virtual void ColumnsChanged();
  virtual void ColumnsLoaded();
  virtual void FooterStructureChanged();
  virtual void FooterValuesChanged();

 protected:
  TCustomDBGridEh* grid_;
  bool active_ = false;
  std::vector<TPersistent*> activeGroupColumns_;
  // A level of the active list was destroyed: the next check regroups even when the rest matches.
  bool levelGone_ = false;
  std::vector<TGridDataGroupLevelEh*> activeGroupLevels_;
  TColor color_ = static_cast<TColor>(0xFF000005);
  TGroupingFontEh font_;
  bool columnsLoaded_ = true;
  bool defaultStateExpanded_ = false;
  std::unique_ptr<TGridDataGroupFootersEh> footers_;
  std::unique_ptr<TGridDataGroupFootersDefValuesEh> footersDefValues_;
  std::unique_ptr<TGridGroupDataTreeEh> groupDataTree_;
  std::unique_ptr<TGridDataGroupLevelsEh> groupLevels_;
  bool groupPanelVisible_ = false;
  std::unique_ptr<TGridDataGroupRowDefValuesEh> groupRowDefValues_;
  Variant insertingKeyValue_;
  std::vector<Variant> insertingFieldValues_;
  bool parentColor_ = true;
  bool shiftFolldataGroupRow_ = true;
  bool destroying_ = false;
};

// The grouping panel's own settings: its colour, the grid style's while clDefault.
class TDBGridEhGroupingPanelEh : public TPersistent {
  KIV_CLASS(TDBGridEhGroupingPanelEh, TPersistent)
 public:
  static void Published(TPropBuilder<TDBGridEhGroupingPanelEh>& p);
  explicit TDBGridEhGroupingPanelEh(TCustomDBGridEh* grid) : grid_(grid) {}
  void Assign(TPersistent* source) override;
  TColor GetColor() const { return color_; }
  void SetColor(TColor value);
  // The colour painted: Color, or the grid style's panel colour while Color is clDefault.
  TColor ActualColor() const;

 private:
  TCustomDBGridEh* grid_;
  TColor color_ = clDefault;
};

class TDBGridEhDataGroupsEh : public TGridDataGroupsEh {
  KIV_CLASS(TDBGridEhDataGroupsEh, TGridDataGroupsEh)
 public:
  static void Published(TPropBuilder<TDBGridEhDataGroupsEh>& p);
  explicit TDBGridEhDataGroupsEh(TCustomDBGridEh* grid);
  TCustomDBGridEh* GetGrid() const { return grid_; }
  TGroupDataTreeNodeEh* GetCurDataNode() const;
  Integer GetHotTrackGroupLevelIdx() const { return hotTrackGroupLevelIdx_; }
  void SetHotTrackGroupLevelIdx(Integer value) { hotTrackGroupLevelIdx_ = value; }
  TDBGridEhGroupingPanelEh* GetGroupPanel() const;
  Integer GetTop() const { return top_; }
  void SetTop(Integer value) { top_ = value; }

  void CreateGroupLevels() override;
  TColor GetDefaultFooterColor() const override;
  TFont* GetDefaultFooterFont() const override;
  void ActiveChanged() override;
  void ActiveGroupingStructChanged() override;
  void GridChanged() override;
  void RebuildActiveGroupLevels() override;
  bool IsGroupingWorks() override;
  void RelinkColumns();
  virtual void ColumnDeleting(TColumnEh* column);
  void ColumnsChanged() override;

 private:
  Integer top_ = 0;
  Integer hotTrackGroupLevelIdx_ = -1;
  mutable std::unique_ptr<TDBGridEhGroupingPanelEh> groupPanel_;
};

// What a group row is painted with; the grid's OnDataGroupGetRowParams may change it.
class TGroupRowParamsEh : public TObject {
  KIV_CLASS(TGroupRowParamsEh, TObject)
 public:
  TGroupRowParamsEh() = default;
  TColor Color = clWindow;
  TFont* Font = nullptr;  // the canvas font of the painting
  String GroupRowText;
  Integer ImageIndex = 0;
  TCustomImageList* Images = nullptr;
  TGridDrawState State;
};

// What one cell of a group footer row is painted with; OnDataGroupGetFooterParams may change it.
class TGroupFooterParamsEh : public TObject {
  KIV_CLASS(TGroupFooterParamsEh, TObject)
 public:
  TGroupFooterParamsEh() = default;
  TColor Color = clWindow;
  TFont* Font = nullptr;
  TGridDrawState State;
  String Text;
  Variant Value;
};
