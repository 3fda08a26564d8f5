// The grouping settings and its levels: which columns group, in which order, the key and texts a
// level gives a record, and how level changes reach the tree.
#include "gridlib/dbgrid/DBGridEhGrouping.h"

#include <algorithm>

#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

// ======================= What a form stores =======================

namespace {

// The static is built on the first call and lives to the end of the program, so the returned
// pointer stays valid and later calls share one description.
const TTypeInfo* TypeInfoGroupSortOrder() {
  static const TTypeInfo info = TTypeInfo::Enum(u"TSortOrderEh", {u"soAscEh", u"soDescEh"});
  return &info;
}

const TTypeInfo* TypeInfoGroupFooterValueType() {
  static const TTypeInfo info = TTypeInfo::Enum(
      u"TGroupFooterValueTypeEh", {u"gfvNonEh", u"gfvSumEh", u"gfvAvgEh", u"gfvCountEh", u"gfvMaxEh",
                                   u"gfvMinEh", u"gfvStaticTextEh", u"gfvCustomEh"});
  return &info;
}

// Turns a rule on a concrete class into the untyped test that Stored takes. The cast is unchecked,
// so T must be the published object's class or a base of it. A lambda passed as a rule may capture
// nothing, since it has to convert to a plain function pointer.
template <class T>
std::function<bool(const TObject*)> GroupingStoredIf(bool (*rule)(const T*)) {
  return [rule](const TObject* o) { return rule(static_cast<const T*>(o)); };
}

}  // namespace

void TDBGridEhDataGroupsEh::Published(TPropBuilder<TDBGridEhDataGroupsEh>& p) {
  using G = TGridDataGroupsEh;
  p.Bool(u"Active", &G::GetActive, &G::SetActive).Default(0);
  // Only an own colour is worth storing. SetColor drops the parent link, so reading a stored
  // colour back also restores the fact that it is an own one.
  p.IntIdent(u"Color", TypeInfoColor(), &G::GetColor, &G::SetColor)
      .NoDefault()
      .Stored(GroupingStoredIf<G>([](const G* g) { return !g->GetParentColor(); }));
  p.Bool(u"DefaultStateExpanded", &G::GetDefaultStateExpanded, &G::SetDefaultStateExpanded).Default(0);
  p.Object(u"Font", &G::GetFont, &G::SetFont).Stored(GroupingStoredIf<G>([](const G* g) {
    return !g->GetParentFont();
  }));
  p.Object(u"Footers", &G::GetFooters, &G::SetFooters).Stored(GroupingStoredIf<G>([](const G* g) {
    return g->GetFooters()->GetCount() > 0;
  }));
  p.Object(u"FootersDefValues", &G::GetFootersDefValues,
           [](G* g, TGridDataGroupFootersDefValuesEh* v) { g->GetFootersDefValues()->Assign(v); });
  p.Object(u"GroupLevels", &G::GetGroupLevels, &G::SetGroupLevels).Stored(GroupingStoredIf<G>([](const G* g) {
    return g->GetGroupLevels()->GetCount() > 0;
  }));
  p.Object(u"GroupPanel", &TDBGridEhDataGroupsEh::GetGroupPanel,
           [](TDBGridEhDataGroupsEh* g, TDBGridEhGroupingPanelEh* v) { g->GetGroupPanel()->Assign(v); });
  p.Bool(u"GroupPanelVisible", &G::GetGroupPanelVisible, &G::SetGroupPanelVisible).Default(0);
  // No setter is given, unlike the other object properties here: the defaults object is never
  // replaced or assigned as a whole, only changed through its own properties.
  p.Object(u"GroupRowDefValues", &G::GetGroupRowDefValues, nullptr);
  p.Bool(u"ParentColor", &G::GetParentColor, &G::SetParentColor).Default(1);
  p.Bool(u"ParentFont", &G::GetParentFont, &G::SetParentFont).Default(1);
  p.Bool(u"ShiftFolldataGroupRow", &G::GetShiftFolldataGroupRow, &G::SetShiftFolldataGroupRow).Default(1);
}

void TDBGridEhGroupingPanelEh::Published(TPropBuilder<TDBGridEhGroupingPanelEh>& p) {
  p.IntIdent(u"Color", TypeInfoColor(), &TDBGridEhGroupingPanelEh::GetColor,
             &TDBGridEhGroupingPanelEh::SetColor)
      .Default(clDefault);
}

void TDBGridEhDataGroupLevelEh::Published(TPropBuilder<TDBGridEhDataGroupLevelEh>& p) {
  using L = TGridDataGroupLevelEh;
  p.IntIdent(u"Color", TypeInfoColor(), &L::GetColor, &L::SetColor)
      .NoDefault()
      .Stored(GroupingStoredIf<L>([](const L* l) { return !l->GetParentColor(); }));
  // While the grid is loading, the setter just keeps this name; RelinkColumns turns it into a
  // column afterwards.
  p.Str(u"ColumnName", &TDBGridEhDataGroupLevelEh::GetColumnName, &TDBGridEhDataGroupLevelEh::SetColumnName);
  p.Object(u"Font", &L::GetFont, &L::SetFont).Stored(GroupingStoredIf<L>([](const L* l) {
    return !l->GetParentFont();
  }));
  p.Bool(u"ParentColor", &L::GetParentColor, &L::SetParentColor).Default(1);
  p.Bool(u"ParentFont", &L::GetParentFont, &L::SetParentFont).Default(1);
  // Reading a value sets its flag: the flags themselves are not stored.
  p.Int(u"RowHeight", &L::GetRowHeight, &L::SetRowHeight)
      .NoDefault()
      .Stored(GroupingStoredIf<L>([](const L* l) { return l->GetRowHeightStored(); }));
  p.Int(u"RowLines", &L::GetRowLines, &L::SetRowLines).NoDefault().Stored(GroupingStoredIf<L>([](const L* l) {
    return l->GetRowLinesStored();
  }));
  p.Enum(u"SortOrder", TypeInfoGroupSortOrder(), &L::GetSortOrder, &L::SetSortOrder).Default(soAscEh);
}

void TGridDataGroupRowDefValuesEh::Published(TPropBuilder<TGridDataGroupRowDefValuesEh>& p) {
  using R = TGridDataGroupRowDefValuesEh;
  p.Object(u"BottomLine", &R::GetBottomLine, &R::SetBottomLine);
  p.Bool(u"FooterInGroupRow", &R::GetFooterInGroupRow, &R::SetFooterInGroupRow).Default(0);
  p.Int(u"RowHeight", &R::GetRowHeight, &R::SetRowHeight).Default(0);
  p.Int(u"RowLines", &R::GetRowLines, &R::SetRowLines).Default(0);
}

void TGridGroupLinePenEh::Published(TPropBuilder<TGridGroupLinePenEh>& p) {
  p.IntIdent(u"Color", TypeInfoColor(), &TGridGroupLinePenEh::GetColor, &TGridGroupLinePenEh::SetColor)
      .Default(clDefault);
  p.Int(u"Width", &TGridGroupLinePenEh::GetWidth, &TGridGroupLinePenEh::SetWidth).Default(1);
}

void TGridDataGroupFootersDefValuesEh::Published(TPropBuilder<TGridDataGroupFootersDefValuesEh>& p) {
  using D = TGridDataGroupFootersDefValuesEh;
  p.Bool(u"RunTimeCustomizable", &D::GetRunTimeCustomizable, &D::SetRunTimeCustomizable).Default(0);
  p.Bool(u"ShowFunctionName", &D::GetShowFunctionName, &D::SetShowFunctionName).Default(0);
}

void TGridDataGroupFooterEh::Published(TPropBuilder<TGridDataGroupFooterEh>& p) {
  using F = TGridDataGroupFooterEh;
  p.IntIdent(u"Color", TypeInfoColor(), &F::GetColor, &F::SetColor)
      .NoDefault()
      .Stored(GroupingStoredIf<F>([](const F* f) { return !f->GetParentColor(); }));
  // Stored whatever the columns' state: the items of default columns carry aggregates too.
  p.Object(u"ColumnItems", &F::GetColumnItems, [](F* f, TGridDataGroupFooterColumnItemsEh* v) {
     f->GetColumnItems()->Assign(v);
   }).Stored(GroupingStoredIf<F>([](const F* f) { return f->GetColumnItems()->GetCount() > 0; }));
  p.Object(u"Font", &F::GetFont, &F::SetFont).Stored(GroupingStoredIf<F>([](const F* f) {
    return !f->GetParentFont();
  }));
  p.Bool(u"ParentColor", &F::GetParentColor, &F::SetParentColor).Default(1);
  p.Bool(u"ParentFont", &F::GetParentFont, &F::SetParentFont).Default(1);
  p.Bool(u"RunTimeCustomizable", &F::GetRunTimeCustomizable, &F::SetRunTimeCustomizable)
      .NoDefault()
      .Stored(GroupingStoredIf<F>([](const F* f) { return f->GetRunTimeCustomizableStored(); }));
  p.Bool(u"ShowFunctionName", &F::GetShowFunctionName, &F::SetShowFunctionName)
      .NoDefault()
      .Stored(GroupingStoredIf<F>([](const F* f) { return f->GetShowFunctionNameStored(); }));
  p.Bool(u"Visible", &F::GetVisible, &F::SetVisible).NoDefault();
}

void TGridDataGroupFooterColumnItemEh::Published(TPropBuilder<TGridDataGroupFooterColumnItemEh>& p) {
  using I = TGridDataGroupFooterColumnItemEh;
  p.Enum(u"Alignment", TypeInfoAlignment(), &I::GetAlignment, &I::SetAlignment).Default(taRightJustify);
  p.IntIdent(u"Color", TypeInfoColor(), &I::GetColor, &I::SetColor)
      .NoDefault()
      .Stored(GroupingStoredIf<I>([](const I* i) { return !i->GetParentColor(); }));
  p.Str(u"DisplayFormat", &I::GetDisplayFormat, &I::SetDisplayFormat);
  p.Object(u"Font", &I::GetFont, &I::SetFont).Stored(GroupingStoredIf<I>([](const I* i) {
    return !i->GetParentFont();
  }));
  p.Bool(u"ParentColor", &I::GetParentColor, &I::SetParentColor).Default(1);
  p.Bool(u"ParentFont", &I::GetParentFont, &I::SetParentFont).Default(1);
  p.Bool(u"RunTimeCustomizable", &I::GetRunTimeCustomizable, &I::SetRunTimeCustomizable)
      .NoDefault()
      .Stored(GroupingStoredIf<I>([](const I* i) { return i->GetRunTimeCustomizableStored(); }));
  p.Bool(u"ShowFunctionName", &I::GetShowFunctionName, &I::SetShowFunctionName)
      .NoDefault()
      .Stored(GroupingStoredIf<I>([](const I* i) { return i->GetShowFunctionNameStored(); }));
  p.Str(u"Text", &I::GetText, &I::SetText);
  p.Enum(u"ValueType", TypeInfoGroupFooterValueType(), &I::GetValueType, &I::SetValueType).Default(gfvNonEh);
}

// ======================= Fonts =======================

TGroupingFontEh::TGroupingFontEh(std::function<void()> changed)
    : font_(std::make_unique<TFont>()), changed_(std::move(changed)) {
  // The handler holds this object's address, so the object must stay where it was built: a moved
  // or copied one would leave the font calling the old place.
  font_->OnChange = [this](TObject* sender) { FontChanged(sender); };
}

// Brings the font up to date on reading: while the parent link is on, a parent that differs in
// handle or colour is copied into the own font first. No one has to push parent changes down, but
// a font that nobody reads stays behind, which is why RefreshDefaultFonts exists. The returned
// font stays owned here. A null parent, or the own font passed as parent, copies nothing.
TFont* TGroupingFontEh::Get(const TFont* parent) const {
  if (parent_ && parent && parent != font_.get() &&
      (font_->GetHandle() != parent->GetHandle() || font_->GetColor() != parent->GetColor())) {
    // Assign fires the font's OnChange. Without this flag FontChanged would take the copy for a
    // user's change and cut the parent link that asked for it.
    syncing_ = true;
    auto done = MakeScopeExit([this] { syncing_ = false; });
    font_->Assign(const_cast<TFont*>(parent));
  }
  return font_.get();
}

// Turning the link on copies the parent's font at once. Turning it off copies nothing, so the own
// font starts from what it last showed. The changed callback does not run on either path, so
// callers report the change themselves.
void TGroupingFontEh::SetParent(bool value, const TFont* parent) {
  if (value == parent_) return;
  parent_ = value;
  Get(parent);
}

// A change made from outside the sync makes the font an own one: the parent link goes off before
// the owner is told, so whatever the owner reads in response already sees the new state.
void TGroupingFontEh::FontChanged(TObject*) {
  if (syncing_) return;
  parent_ = false;
  if (changed_) changed_();
}

// ======================= Levels =======================

TGridDataGroupLevelEh::TGridDataGroupLevelEh(TCollection* collection)
    : TCollectionItem(collection),
      font_([this] { GroupLevelChanged(); }),
      footers_(std::make_unique<TGridDataGroupFootersEh>(this)) {}

// The grouping's GetFont syncs with the grid's font before this level syncs with the grouping's,
// so one read carries a change down the whole chain.
TFont* TGridDataGroupLevelEh::GetFont() const {
  TGridDataGroupsEh* groups = GetDataGroups();
  return font_.Get(groups ? groups->GetFont() : nullptr);
}

void TGridDataGroupLevelEh::SetParentFont(bool value) {
  if (value == font_.GetParent()) return;
  TGridDataGroupsEh* groups = GetDataGroups();
  font_.SetParent(value, groups ? groups->GetFont() : nullptr);
  GroupLevelChanged();
}

TColor TGridDataGroupLevelEh::GetDefaultFooterColor() const {
  TGridDataGroupsEh* groups = GetDataGroups();
  return groups ? groups->GetDefaultFooterColor() : color_;
}

TFont* TGridDataGroupLevelEh::GetDefaultFooterFont() const {
  TGridDataGroupsEh* groups = GetDataGroups();
  return groups ? groups->GetDefaultFooterFont() : font_.Get(nullptr);
}

TGridDataGroupLevelEh::~TGridDataGroupLevelEh() {
  // The grouping keeps plain pointers to its active levels, so it has to drop this one before the
  // memory goes.
  if (TGridDataGroupsEh* groups = GetDataGroups()) groups->LevelGone(this);
}

// Null when the level sits in no collection of levels. Callers then fall back to the level's own
// values or do nothing.
TGridDataGroupsEh* TGridDataGroupLevelEh::GetDataGroups() const {
  auto* levels = dynamic_cast<TGridDataGroupLevelsEh*>(GetCollection());
  return levels ? levels->GetDataGroup() : nullptr;
}

// For a grid named Grid1 and a column on field City this gives Grid1.DataGrouping['City']; with no
// column the bracketed part is left out, and with no grid the part before it.
String TGridDataGroupLevelEh::GetDisplayName() const {
  String name;
  TGridDataGroupsEh* groups = GetDataGroups();
  if (groups && groups->GetGridControl()) name = groups->GetGridControl()->GetName() + u".DataGrouping";
  if (auto* column = dynamic_cast<TColumnEh*>(column_); column && !column->GetFieldName().empty())
    name += u"['" + column->GetFieldName() + u"']";
  return name;
}

// Giving a level a column, or taking it away, decides whether it groups at all, since levels
// without one are left out of the active list. The remembered lost field name is cleared on each
// real change, so a caller that wants to keep a name must set it after this call, as
// ColumnDeleting does.
void TGridDataGroupLevelEh::SetColumnObject(TPersistent* value) {
  if (value == column_) return;
  column_ = value;
  // The cast is done once here because the key methods use the column for each record. It is null
  // for an object that is not a grid column.
  gridColumn_ = dynamic_cast<TColumnEh*>(value);
  lostFieldName_.clear();
  Changed(false);
}

// A new order leaves the set of groups as it is, so this goes to LevelSortOrderChanged, which
// sorts existing groups, and not through Changed, which would compare the level list.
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

// While the parent colour is in use, even a value equal to the kept colour has to pass, because
// setting it also turns the parent link off.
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

// The own value counts only while its stored flag is set; otherwise the grouping's row defaults
// answer. Row height and row lines follow the same pattern.
bool TGridDataGroupLevelEh::GetFooterInGroupRow() const {
  if (footerInGroupRowStored_) return footerInGroupRow_;
  TGridDataGroupsEh* groups = GetDataGroups();
  return groups ? groups->GetGroupRowDefValues()->GetFooterInGroupRow() : false;
}

// Setting a value equal to the default still makes it an own value, so later changes of the
// default no longer reach this level.
void TGridDataGroupLevelEh::SetFooterInGroupRow(bool value) {
  if (footerInGroupRowStored_ && value == footerInGroupRow_) return;
  footerInGroupRowStored_ = true;
  footerInGroupRow_ = value;
  if (TGridDataGroupsEh* groups = GetDataGroups()) groups->FooterStructureChanged();
}

// A switch in either direction resets the own value to false, so turning the flag on by itself
// gives an own false, not a copy of the default.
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

// A real switch zeroes the own height. After SetRowHeight the flag is already on, so passing true
// then returns early and keeps the height.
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

// Gives the grouping's shared footers or the level's own. A level outside any grouping falls back
// to its own, whatever the flag says.
TGridDataGroupFootersEh* TGridDataGroupLevelEh::UsedFooters() const {
  TGridDataGroupsEh* groups = GetDataGroups();
  return parentFooters_ && groups ? groups->GetFooters() : footers_.get();
}

// The position among the active levels, which can differ from the index in the collection because
// levels without a column are skipped. It is -1 for such a level, and a result of 0 or more also
// proves that the grouping exists.
Integer TGridDataGroupLevelEh::ActiveIndex() const {
  TGridDataGroupsEh* groups = GetDataGroups();
  if (!groups) return -1;
  for (Integer i = 0; i < groups->GetActiveGroupLevelsCount(); ++i)
    if (groups->GetActiveGroupLevel(i) == this) return i;
  return -1;
}

void TGridDataGroupLevelEh::CollapseNodes() {
  const Integer index = ActiveIndex();
  // The tree call counts group levels from one: the first active level, index 0, is passed as 1.
  // ResortLevel, by contrast, is given the plain index.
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
  // The value belongs to whatever record the field reads at the moment, so the caller must first
  // bring the wanted one in, as GetKeyValueForViewRecNo does. With no field, or with a closed
  // dataset, the key is Null.
  if (field && field->GetDataSet() && field->GetDataSet()->GetActive()) return field->GetAsVariant();
  return Variant::Null();
}

// Returns the field whose bare value is the key, or null when a handler has a say in it or the
// field cannot be read. Its conditions must stay in step with GetKeyValue, or the two ways to a
// key would disagree.
TField* TGridDataGroupLevelEh::GetPlainKeyField() {
  if (OnGetKeyValueBase) return nullptr;
  TField* field = gridColumn_ ? gridColumn_->GetField() : nullptr;
  return field && field->GetDataSet() && field->GetDataSet()->GetActive() ? field : nullptr;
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
  // The colour and font setters turn the parent links off, so the links are copied after them. A
  // source that uses its parent's colour has nothing of its own to give, and only its link is
  // taken.
  if (!other->GetParentColor()) SetColor(other->GetColor());
  // The column goes over by name, not by pointer, so a level of another grid ends up on its own
  // grid's column of that name, or on none.
  SetColumnName(other->GetColumnName());
  if (!other->GetParentFont()) SetFont(other->GetFont());
  SetParentColor(other->GetParentColor());
  SetParentFont(other->GetParentFont());
  SetSortOrder(other->GetSortOrder());
  // The value goes first and sets the flag too, which makes the flag's setter below a no-op. If
  // the source has no own height, that setter alone runs and clears this level's.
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

// Finds the column by name, ignoring case. With an empty or unknown name, or with no grid, the
// level ends up without a column and stops grouping. The search runs to the end, so of two columns
// with one name the later is taken.
void TDBGridEhDataGroupLevelEh::SetColumnName(const String& value) {
  TGridDataGroupsEh* groups = GetDataGroups();
  TCustomDBGridEh* grid = groups ? groups->GetGridControl() : nullptr;
  // The name is only kept while the form is being read; RelinkColumns calls this method again with
  // it.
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

// The grid is reached through the column, so a level without one changes nothing on screen.
// Heights are renewed along with the repaint because a level's font can change the height its rows
// need.
void TDBGridEhDataGroupLevelEh::GroupLevelChanged() {
  TColumnEh* column = GetColumn();
  TCustomDBGridEh* grid = column ? column->GetDBGrid() : nullptr;
  if (!grid) return;
  grid->Invalidate();
  grid->UpdateGroupRowHeights();
}

// The field's value is the starting key. The column's handler runs before the level's, so the
// level's handler gets the key as the column's left it and has the last word.
Variant TDBGridEhDataGroupLevelEh::GetKeyValue() {
  Variant key = TGridDataGroupLevelEh::GetKeyValue();
  TColumnEh* column = GetColumn();
  TCustomDBGridEh* grid = column ? column->GetDBGrid() : nullptr;
  if (column && column->OnGroupGetKeyValue) column->OnGroupGetKeyValue(grid, column, key);
  if (column && OnGetKeyValue) OnGetKeyValue(grid, this, key);
  return key;
}

// A handler on the column or on the level may alter the key, so the bare field no longer stands
// for it. A handler added to GetKeyValue must be tested here as well.
TField* TDBGridEhDataGroupLevelEh::GetPlainKeyField() {
  TColumnEh* column = GetColumn();
  if (column && (column->OnGroupGetKeyValue || OnGetKeyValue)) return nullptr;
  return TGridDataGroupLevelEh::GetPlainKeyField();
}

String TDBGridEhDataGroupLevelEh::GetKeyValueAsText(TGroupDataTreeNodeEh* node) {
  TColumnEh* column = GetColumn();
  const Variant key = node ? node->GetKeyValue() : Variant::Null();
  // DisplayText is given neither the node nor its key, so the text follows what the column shows
  // at that moment. The key itself is converted only for a level without a column.
  String text = column ? column->DisplayText() : VarToStr(key);
  TCustomDBGridEh* grid = column ? column->GetDBGrid() : nullptr;
  if (column && column->OnGroupGetKeyValueAsText) column->OnGroupGetKeyValueAsText(grid, node, key, text);
  // Unlike the column's handler, this one runs without a column too, and its grid argument is then
  // null.
  if (OnGetKeyValueAsText) OnGetKeyValueAsText(grid, node, key, text);
  return text;
}

// For a column titled City, a group shown as Paris and a data count of 3, the text is "City: Paris
// (3)". Without a column it is "Paris (3)" and no handler is asked. The node must not be null.
String TDBGridEhDataGroupLevelEh::GetGroupRowText(TGroupDataTreeNodeEh* node) {
  TColumnEh* column = GetColumn();
  String text;
  if (column) text = column->GetTitle()->GetCaption() + u": ";
  text += node->GetDisplayValue() + u" (" + IntToStr(node->GetDataCount()) + u")";
  if (!column) return text;
  TCustomDBGridEh* grid = column->GetDBGrid();
  if (grid && grid->OnDataGroupGetRowText) grid->OnDataGroupGetRowText(grid, node, text);
  if (OnGetGroupRowText) OnGetGroupRowText(grid, node, text);
  return text;
}

// ---- Collection of levels ----

TGridDataGroupLevelsEh::TGridDataGroupLevelsEh(TGridDataGroupsEh* dataGroups, TCollectionItemClass itemClass)
    : TCollection(itemClass), dataGroups_(dataGroups) {}

TPersistent* TGridDataGroupLevelsEh::GetOwner() const { return dataGroups_; }

// Changes to the collection end here, and the grouping works out for itself what really changed,
// so the item that caused the call does not matter.
void TGridDataGroupLevelsEh::Update(TCollectionItem* item) {
  TCollection::Update(item);
  dataGroups_->CheckActiveGroupLevels();
}

void TGridDataGroupLevelsEh::LevelSortOrderChanged(TGridDataGroupLevelEh* level) {
  // Inside an update the levels are settled as a whole at its end.
  if (GetUpdateCount() > 0) return;
  // A level that is not active is not found, so no groups are sorted for it, but the grid's sort
  // marks are still renewed below.
  for (Integer i = 0; i < dataGroups_->GetActiveGroupLevelsCount(); ++i)
    if (dataGroups_->GetActiveGroupLevel(i) == level) dataGroups_->ResortLevel(i, level->GetSortOrder());
  // A grid that sorts by its marks sorts again: the groups' order reaches the table's order.
  TCustomDBGridEh* grid = dataGroups_->GetGridControl();
  if (grid && grid->GetDataLink()->GetActive() && !grid->IsLoading()) grid->DoSortMarkingChanged();
}

// ======================= Default values =======================

TGridDataGroupRowDefValuesEh::TGridDataGroupRowDefValuesEh(TGridDataGroupsEh* groups)
    : groups_(groups), bottomLine_(std::make_unique<TGridGroupLinePenEh>(groups)) {}

// The default may be in use by any level without an own value, so the footers are rebuilt without
// asking which levels follow it.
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

// The pen only affects drawing, so a notice to the grid is enough and no footer is rebuilt.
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
  // Goes through the setter because the footers' texts depend on this flag and must be worked out
  // again; the other flag is copied directly, without a notice.
  SetShowFunctionName(other->showFunctionName_);
  runTimeCustomizable_ = other->runTimeCustomizable_;
}

void TGridDataGroupFootersDefValuesEh::SetShowFunctionName(bool value) {
  if (value == showFunctionName_) return;
  showFunctionName_ = value;
  groups_->FooterValuesChanged();
}

// ======================= Grouping =======================

TGridDataGroupsEh::TGridDataGroupsEh(TCustomDBGridEh* grid) : grid_(grid), font_([this] { GridChanged(); }) {}

// Without a grid the own font stands in as its own parent. Get recognises that case and copies
// nothing.
TFont* TGridDataGroupsEh::GetGridFont() const { return grid_ ? grid_->GetFont() : font_.Get(nullptr); }

TFont* TGridDataGroupsEh::GetFont() const { return font_.Get(GetGridFont()); }

void TGridDataGroupsEh::SetParentFont(bool value) {
  if (value == font_.GetParent()) return;
  font_.SetParent(value, GetGridFont());
  GridChanged();
}

// The getters are called only for their effect: each one copies its parent's font if the two
// differ. The grouping's own font comes first because the levels take theirs from it.
void TGridDataGroupsEh::RefreshDefaultFonts() {
  GetFont();
  auto refresh = [](TGridDataGroupFootersEh* footers) {
    for (Integer f = 0; f < footers->GetCount(); ++f) {
      TGridDataGroupFooterEh* footer = footers->GetFooter(f);
      footer->GetFont();
      for (Integer i = 0; i < footer->GetColumnItems()->GetCount(); ++i)
        footer->GetColumnItems()->GetItem(i)->GetFont();
    }
  };
  // The footers and levels are made in Init, so a font change that comes earlier finds them
  // missing.
  if (footers_) refresh(footers_.get());
  if (!groupLevels_) return;
  for (Integer i = 0; i < groupLevels_->GetCount(); ++i) {
    groupLevels_->GetLevel(i)->GetFont();
    refresh(groupLevels_->GetLevel(i)->GetFooters());
  }
}

// The levels' class comes from a virtual, so the parts are made after construction.
void TGridDataGroupsEh::Init() {
  footersDefValues_ = std::make_unique<TGridDataGroupFootersDefValuesEh>(this);
  groupRowDefValues_ = std::make_unique<TGridDataGroupRowDefValuesEh>(this);
  // Init must be called from the constructor of the class whose levels are wanted. Called from the
  // base constructor, this virtual would reach the base version and make levels of the base class.
  CreateGroupLevels();
  groupDataTree_ = std::make_unique<TGridGroupDataTreeEh>(this, TGroupDataTreeNodeEh::StaticClass());
  footers_ = std::make_unique<TGridDataGroupFootersEh>(this);
}

TGridDataGroupsEh::~TGridDataGroupsEh() {
  // Set before anything is freed: LevelGone and the footer notices return at once when they see
  // it, so parts that are going do not rebuild a tree that is being taken down.
  destroying_ = true;
  // Group nodes refer to levels, so they go while the levels still exist.
  if (groupDataTree_) groupDataTree_->Clear();
  // Levels own footers that would tell the grouping about their going.
  footers_.reset();
  groupLevels_.reset();
}

void TGridDataGroupsEh::CreateGroupLevels() {
  groupLevels_ = std::make_unique<TGridDataGroupLevelsEh>(this, TGridDataGroupLevelEh::StaticClass());
}

// Only the active flag, the levels and the panel's visibility are taken over. Colours, fonts,
// shared footers and default values keep what they had.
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

// Without a grid the kept own colour is used, so GetColor has an answer even when the parent link
// is on.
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

// Fills two lists that run side by side. The column is recorded with its level so that
// CheckActiveGroupLevels can later notice a level that stayed in place but moved to another
// column.
void TGridDataGroupsEh::RebuildActiveGroupLevels() {
  activeGroupLevels_.clear();
  activeGroupColumns_.clear();
  for (Integer i = 0; i < groupLevels_->GetCount(); ++i) {
    TGridDataGroupLevelEh* level = groupLevels_->GetLevel(i);
    // Levels without a column take no place: with columns on the first and third of three levels,
    // those two get active indexes 0 and 1.
    if (!level->GetColumnObject()) continue;
    activeGroupLevels_.push_back(level);
    activeGroupColumns_.push_back(level->GetColumnObject());
  }
}

// Compares the collection with the active lists from the top and keeps the groups of the levels
// that still agree. If A, B, C becomes A, C, B, one level matches: the groups of A stay, and those
// from tree level 2 down are deleted and built anew. Nothing happens before Init has made the
// tree.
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
  // The size test catches levels dropped from the end: after A, B becomes A, all that is left
  // matches, yet one active level is too many. The flag covers a destroyed level, since LevelGone
  // has already shortened the lists and they may look equal again.
  if (allMatched && matched == activeGroupLevels_.size() && !levelGone_) return;
  levelGone_ = false;
  // The nodes go before the lists are rebuilt, so no group outlives the level entry it was made
  // for.
  groupDataTree_->DeleteRecordNodesUpToLevel(static_cast<Integer>(matched) + 1);
  IMemTableEh* table = grid_ ? grid_->GetIntMemTable() : nullptr;
  groupDataTree_->BeginUpdate();
  if (table) table->MTDisableControls();
  {
    // Closes in the reverse order of opening, and does so even if the rebuild throws. The block
    // ends before the structure change is announced, so that work runs with the table and the tree
    // released.
    auto close = MakeScopeExit([&] {
      if (table) table->MTEnableControls(true);
      groupDataTree_->EndUpdate();
    });
    RebuildActiveGroupLevels();
  }
  // With grouping switched off the lists are still kept current, so switching it on later finds
  // them ready.
  if (active_) ActiveGroupingStructChanged();
}

// Called from the level's destructor. The level and those below it leave the active lists: if B
// goes from A, B, C, only A remains. C comes back when CheckActiveGroupLevels next rebuilds the
// lists. A level that was not active needs no work.
void TGridDataGroupsEh::LevelGone(TGridDataGroupLevelEh* level) {
  if (destroying_) return;
  auto it = std::find(activeGroupLevels_.begin(), activeGroupLevels_.end(), level);
  if (it == activeGroupLevels_.end()) return;
  const auto index = static_cast<Integer>(it - activeGroupLevels_.begin());
  // No group node may keep the level: its groups and all below them go.
  if (groupDataTree_) groupDataTree_->DeleteRecordNodesUpToLevel(index + 1);
  activeGroupLevels_.resize(static_cast<size_t>(index));
  activeGroupColumns_.resize(static_cast<size_t>(index));
  // Keeps the change visible to CheckActiveGroupLevels after the lists have been cut.
  levelGone_ = true;
}

void TGridDataGroupsEh::ResortLevel(Integer levelIndex, TSortOrderEh sortOrder) {
  groupDataTree_->ResortLevel(levelIndex, sortOrder);
}

bool TGridDataGroupsEh::IsGroupingWorksWithLevel() {
  return IsGroupingWorks() && !activeGroupLevels_.empty();
}

// Builds a record's full key: one element for each active level, then the view record number,
// which tells records with equal group keys apart. With two levels, record 7 could give Paris,
// 2020, 7. Without active levels the number is the only element.
Variant TGridDataGroupsEh::GetKeyValueForViewRecNo(Integer viewRecNo) {
  IMemTableEh* table = grid_ ? grid_->GetIntMemTable() : nullptr;
  const bool enter = table != nullptr;
  // Has the fields read this record without moving the table's current one; the scope guard ends
  // the reading even if a key handler throws.
  if (enter) table->InstantReadEnter(viewRecNo);
  auto leave = MakeScopeExit([&] {
    if (enter) table->InstantReadLeave();
  });
  const auto count = static_cast<int>(activeGroupLevels_.size());
  // Both bounds are included, so this makes count + 1 elements and leaves index count for the
  // record number.
  Variant key = VarArrayCreate({0, count}, varVariant);
  for (int i = 0; i < count; ++i)
    key.PutElement(i, activeGroupLevels_[static_cast<size_t>(i)]->GetKeyValue());
  key.PutElement(count, Variant(viewRecNo));
  return key;
}

// Prepares the group key for a record being inserted: the group values come from an existing row,
// while the last element is keyRow. Taken from row 5 with keyRow 6, a key of Paris, 5 becomes
// Paris, 6.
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
  // The bare field values are kept apart from the key because handlers may have changed the key's
  // elements. There is one entry for each active level, Null where no field is found, so the
  // positions agree with the key's.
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
  // Must be set before the call to ColumnsChanged below, which returns at once without it.
  columnsLoaded_ = true;
  if (!grid_) return;
  // Stored items come in the columns' order without their columns: item I is column I.
  auto bind = [this](TGridDataGroupFootersEh* footers) {
    for (Integer f = 0; f < footers->GetCount(); ++f) {
      TGridDataGroupFooterColumnItemsEh* items = footers->GetFooter(f)->GetColumnItems();
      // Stops at the shorter of the two lists, so surplus items stay unbound and surplus columns
      // are left for the sync in ColumnsChanged.
      for (Integer i = 0; i < items->GetCount() && i < grid_->GetColumns()->GetCount(); ++i) {
        items->GetItem(i)->SetColumn(grid_->GetColumns()->GetColumn(i));
        items->GetItem(i)->SetFieldName(grid_->GetColumns()->GetColumn(i)->GetFieldName());
      }
    }
  };
  bind(footers_.get());
  for (Integer l = 0; l < groupLevels_->GetCount(); ++l) bind(groupLevels_->GetLevel(l)->GetFooters());
  // A virtual call: in the data grid it first gives levels back their lost columns, then syncs the
  // footer items.
  ColumnsChanged();
  // The groups were made before the items had their columns.
  if (groupDataTree_) groupDataTree_->RebuildFooters();
}

void TGridDataGroupsEh::ColumnsChanged() {
  // A grid read from a form waits for its columns (ColumnsLoaded); one made in code is never loading.
  if (!grid_ || grid_->IsLoading() || !columnsLoaded_) return;
  // The sync call stands to the left of the or in both loops, so it runs for each footer. With the
  // flag first, the footers after the first changed one would be skipped.
  bool changed = false;
  for (Integer f = 0; f < footers_->GetCount(); ++f)
    changed = footers_->GetFooter(f)->SyncColumnItems(grid_->GetColumns()) || changed;
  for (Integer l = 0; l < groupLevels_->GetCount(); ++l) {
    TGridDataGroupFootersEh* own = groupLevels_->GetLevel(l)->GetFooters();
    for (Integer f = 0; f < own->GetCount(); ++f)
      changed = own->GetFooter(f)->SyncColumnItems(grid_->GetColumns()) || changed;
  }
  // One rebuild serves all the footers, and an unchanged set of columns costs none.
  if (changed) groupDataTree_->RebuildFooters();
}

// Setters may call this while Init is still making the parts or while the destructor frees them,
// so both states are tested.
void TGridDataGroupsEh::FooterStructureChanged() {
  if (!destroying_ && groupDataTree_ && footers_) groupDataTree_->RebuildFooters();
}

// For changes that alter only values or their texts: the footers keep their structure and are
// worked out again. When grouping is not working, nothing is done.
void TGridDataGroupsEh::FooterValuesChanged() {
  if (destroying_ || !groupDataTree_ || !IsGroupingWorks()) return;
  groupDataTree_->RecalculateFootersValues();
}

// ---- The data grid's grouping ----

TDBGridEhDataGroupsEh::TDBGridEhDataGroupsEh(TCustomDBGridEh* grid) : TGridDataGroupsEh(grid) { Init(); }

void TDBGridEhDataGroupsEh::CreateGroupLevels() {
  groupLevels_ = std::make_unique<TGridDataGroupLevelsEh>(this, TDBGridEhDataGroupLevelEh::StaticClass());
}

TFont* TDBGridEhDataGroupsEh::GetDefaultFooterFont() const {
  return grid_ ? grid_->GetFooterParams()->GetFont() : TGridDataGroupsEh::GetDefaultFooterFont();
}

TColor TDBGridEhDataGroupsEh::GetDefaultFooterColor() const {
  // The footer area's colour as the grid fills it: an unset colour is no colour to paint with.
  return grid_ ? grid_->GetFooterParams()->GetFillStyleColor() : TGridDataGroupsEh::GetDefaultFooterColor();
}

TGroupDataTreeNodeEh* TDBGridEhDataGroupsEh::GetCurDataNode() const {
  return grid_ ? grid_->GetCurGroupDataNode() : nullptr;
}

// The active flag alone is not enough: grouping also needs the grid's in-memory table and an open
// data link, so a grid can have grouping switched on and still not work with groups.
bool TDBGridEhDataGroupsEh::IsGroupingWorks() {
  return active_ && grid_ && grid_->GetIntMemTable() && grid_->GetDataLink()->GetActive();
}

// Colour and font changes arrive here alike. A font may change the height of the group rows, so a
// repaint by itself would leave old heights.
void TDBGridEhDataGroupsEh::GridChanged() {
  if (!grid_) return;
  grid_->Invalidate();
  grid_->UpdateGroupRowHeights();
}

void TDBGridEhDataGroupsEh::RebuildActiveGroupLevels() {
  TGridDataGroupsEh::RebuildActiveGroupLevels();
  // The index pointed into the old list, where it may now mean another level or none.
  hotTrackGroupLevelIdx_ = -1;
  if (grid_ && grid_->GetDataLink()->GetActive() && !grid_->IsLoading()) grid_->DoSortMarkingChanged();
}

// Runs when grouping is switched on or off. The table's view is reported as changed first, then
// the layout is settled, and the user's handler comes last so that it sees the finished state.
void TDBGridEhDataGroupsEh::ActiveChanged() {
  if (!grid_) return;
  if (grid_->GetIntMemTable()) grid_->MTEvent(-1, mtViewDataChangedEh, -1);
  // Covers switching off, and switching on without a table or with a closed link: the tree's
  // change is then reported to the grid directly.
  if (!IsGroupingWorks()) grid_->GroupTreeChanged();
  grid_->GroupingLayoutChanged();
  if (grid_->OnActiveGroupingStructChanged) grid_->OnActiveGroupingStructChanged(this);
}

void TDBGridEhDataGroupsEh::ActiveGroupingStructChanged() {
  if (!grid_) return;
  if (grid_->GetIntMemTable()) grid_->MTEvent(-1, mtViewDataChangedEh, -1);
  grid_->GroupingLayoutChanged();
  if (grid_->OnActiveGroupingStructChanged) grid_->OnActiveGroupingStructChanged(this);
}

// Turns the names kept during loading into columns. The grid must have finished loading, or
// SetColumnName would only put the names aside again.
void TDBGridEhDataGroupsEh::RelinkColumns() {
  for (Integer i = 0; i < groupLevels_->GetCount(); ++i)
    if (auto* level = dynamic_cast<TDBGridEhDataGroupLevelEh*>(groupLevels_->GetLevel(i)))
      level->SetColumnName(level->GetLoadingColumnName());
  // Comes after the levels have their columns, so the footer items are bound and the footers
  // rebuilt for the final set of levels.
  ColumnsLoaded();
}

// Cuts the ties to a column that is about to go. A level that grouped by it stays in the
// collection without a column and remembers the field name, so ColumnsChanged can join it to a new
// column on the same field.
void TDBGridEhDataGroupsEh::ColumnDeleting(TColumnEh* column) {
  // No footer item may aggregate through the column while the levels regroup below.
  auto unbind = [column](TGridDataGroupFootersEh* footers) {
    for (Integer f = 0; f < footers->GetCount(); ++f) {
      TGridDataGroupFooterColumnItemsEh* items = footers->GetFooter(f)->GetColumnItems();
      for (Integer i = 0; i < items->GetCount(); ++i)
        if (items->GetItem(i)->GetColumn() == column) items->GetItem(i)->SetColumn(nullptr);
    }
  };
  unbind(footers_.get());
  for (Integer i = 0; i < groupLevels_->GetCount(); ++i) unbind(groupLevels_->GetLevel(i)->GetFooters());
  for (Integer i = 0; i < groupLevels_->GetCount(); ++i) {
    TGridDataGroupLevelEh* level = groupLevels_->GetLevel(i);
    if (level->GetColumnObject() != column) continue;
    // The name is read before the level is cut loose and set after it, because SetColumnObject
    // clears the remembered name.
    const String field = column->GetFieldName();
    level->SetColumnObject(nullptr);
    level->SetLostFieldName(field);
  }
}

void TDBGridEhDataGroupsEh::ColumnsChanged() {
  if (grid_ && !grid_->IsLoading()) {
    // Several levels may get their columns back in this loop. Inside the update the active levels
    // are checked once at the end, not after each level.
    groupLevels_->BeginUpdate();
    auto close = MakeScopeExit([this] { groupLevels_->EndUpdate(); });
    for (Integer i = 0; i < groupLevels_->GetCount(); ++i) {
      TGridDataGroupLevelEh* level = groupLevels_->GetLevel(i);
      // Skips levels that have a column and levels that never lost one, so a level deliberately
      // left without a column is not given one.
      if (level->GetColumnObject() || level->GetLostFieldName().empty()) continue;
      if (auto* column = dynamic_cast<TColumnEh*>(grid_->FindFieldColumn(level->GetLostFieldName())))
        level->SetColumnObject(column);
    }
  }
  // Runs after the block above has ended its update, so the levels are settled before the footer
  // items are synced with the columns.
  TGridDataGroupsEh::ColumnsChanged();
}
