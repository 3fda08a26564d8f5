// Group footers: one item per grid column, each an aggregate over the records of a group, and the
// text shown for its value.
#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

// ======================= Column items =======================

TGridDataGroupFooterColumnItemEh::TGridDataGroupFooterColumnItemEh(TCollection* collection)
    : TCollectionItem(collection), font_([this] { ItemChanged(); }) {}

// Passes the footer's own resolved font as the parent, so an inheriting item follows the chain
// item, footer, then group level or groups. Outside a footer collection the parent is null.
TFont* TGridDataGroupFooterColumnItemEh::GetFont() const {
  TGridDataGroupFooterEh* footer = GetFooter();
  return font_.Get(footer ? footer->GetFont() : nullptr);
}

// An unchanged flag returns before any notification goes out. Otherwise the footer's current font
// goes along with the flag, so the switch is made against the font the item would inherit.
void TGridDataGroupFooterColumnItemEh::SetParentFont(bool value) {
  if (value == font_.GetParent()) return;
  TGridDataGroupFooterEh* footer = GetFooter();
  font_.SetParent(value, footer ? footer->GetFont() : nullptr);
  ItemChanged();
}

// Null when the item does not sit in a footer's column item collection. The methods here that need
// the footer test for that and fall back to the item's own value, false or no action.
TGridDataGroupFooterEh* TGridDataGroupFooterColumnItemEh::GetFooter() const {
  auto* items = dynamic_cast<TGridDataGroupFooterColumnItemsEh*>(GetCollection());
  return items ? items->GetFooter() : nullptr;
}

// Copies the settings but not the column, so the item stays bound to the column it already serves.
void TGridDataGroupFooterColumnItemEh::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TGridDataGroupFooterColumnItemEh*>(source);
  if (!other) {
    TCollectionItem::Assign(source);
    return;
  }
  alignment_ = other->alignment_;
  color_ = other->color_;
  displayFormat_ = other->displayFormat_;
  // A source that inherits its font hands over only the flag below, and this item then resolves
  // the font from its own footer instead of taking a copy of the other footer's font.
  if (!other->GetParentFont()) SetFont(other->GetFont());
  SetParentFont(other->GetParentFont());
  parentColor_ = other->parentColor_;
  valueType_ = other->valueType_;
  // The value and its stored flag are copied straight into the fields. Going through
  // SetShowFunctionName would mark the setting as stored even where the source only inherits it;
  // the same holds for the run time customizable pair.
  showFunctionName_ = other->showFunctionName_;
  showFunctionNameStored_ = other->showFunctionNameStored_;
  runTimeCustomizable_ = other->runTimeCustomizable_;
  runTimeCustomizableStored_ = other->runTimeCustomizableStored_;
  ValuesChanged();
}

// Builds on the footer's name. For field Price in footer 0 owned by the groups of a grid named
// Grid1 it gives "Grid1.DataGrouping.Footers[0][Price]"; without a column or field name the last
// bracket is left off.
String TGridDataGroupFooterColumnItemEh::GetDisplayName() const {
  TGridDataGroupFooterEh* footer = GetFooter();
  if (!footer) return TCollectionItem::GetDisplayName();
  String name = footer->GetDisplayName();
  if (column_ && !column_->GetFieldName().empty()) name += u"[" + column_->GetFieldName() + u"]";
  return name;
}

// Notice for changes in how the item looks. It climbs through the footer to its collection, which
// passes it to the group level or the groups that own it.
void TGridDataGroupFooterColumnItemEh::ItemChanged() {
  if (TGridDataGroupFooterEh* footer = GetFooter()) footer->FooterChanged();
}

// Notice for changes that affect the aggregates themselves, such as another value type. It takes a
// separate route from ItemChanged: column items, footer, footers, then the master groups'
// FooterValuesChanged.
void TGridDataGroupFooterColumnItemEh::ValuesChanged() {
  if (auto* items = dynamic_cast<TGridDataGroupFooterColumnItemsEh*>(GetCollection()))
    items->FooterValuesChanged();
}

void TGridDataGroupFooterColumnItemEh::SetAlignment(TAlignment value) {
  alignment_ = value;
  ItemChanged();
}

// The condition groups as (parentColor_ && footer), so an inheriting item without a footer still
// returns its own color_.
TColor TGridDataGroupFooterColumnItemEh::GetColor() const {
  TGridDataGroupFooterEh* footer = GetFooter();
  return parentColor_ && footer ? footer->GetColor() : color_;
}

// Setting a colour also ends inheritance, even if the value equals the inherited one; otherwise
// GetColor would go on returning the footer's colour.
void TGridDataGroupFooterColumnItemEh::SetColor(TColor value) {
  color_ = value;
  parentColor_ = false;
  ItemChanged();
}

void TGridDataGroupFooterColumnItemEh::SetParentColor(bool value) {
  parentColor_ = value;
  ItemChanged();
}

void TGridDataGroupFooterColumnItemEh::SetDisplayFormat(const String& value) {
  if (value == displayFormat_) return;
  displayFormat_ = value;
  ItemChanged();
}

// The value type decides the form of the running value, a pair for an average and a single value
// for the others, so a change has to report changed values and not just a changed look.
void TGridDataGroupFooterColumnItemEh::SetValueType(TGroupFooterValueTypeEh value) {
  if (value == valueType_) return;
  valueType_ = value;
  ValuesChanged();
}

void TGridDataGroupFooterColumnItemEh::SetText(const String& value) {
  if (value == text_) return;
  text_ = value;
  ValuesChanged();
}

// An explicit setting wins even when it is false; without one the footer decides, and the footer
// in turn asks the groups' defaults.
bool TGridDataGroupFooterColumnItemEh::GetShowFunctionName() const {
  if (showFunctionNameStored_) return showFunctionName_;
  TGridDataGroupFooterEh* footer = GetFooter();
  return footer ? footer->GetShowFunctionName() : false;
}

void TGridDataGroupFooterColumnItemEh::SetShowFunctionName(bool value) {
  showFunctionNameStored_ = true;
  showFunctionName_ = value;
  ItemChanged();
}

// Both directions reset the value to false. Turning the flag on therefore starts from an explicit
// false, not from the inherited value: if the footer shows names, this item stops showing them
// until SetShowFunctionName(true).
void TGridDataGroupFooterColumnItemEh::SetShowFunctionNameStored(bool value) {
  if (value == showFunctionNameStored_) return;
  showFunctionNameStored_ = value;
  showFunctionName_ = false;
  ValuesChanged();
}

bool TGridDataGroupFooterColumnItemEh::GetRunTimeCustomizable() const {
  if (runTimeCustomizableStored_) return runTimeCustomizable_;
  TGridDataGroupFooterEh* footer = GetFooter();
  return footer ? footer->GetRunTimeCustomizable() : false;
}

// Marks the setting as the item's own, so a later change in the footer no longer reaches it. No
// change notice is sent.
void TGridDataGroupFooterColumnItemEh::SetRunTimeCustomizable(bool value) {
  runTimeCustomizableStored_ = true;
  runTimeCustomizable_ = value;
}

void TGridDataGroupFooterColumnItemEh::SetRunTimeCustomizableStored(bool value) {
  if (value == runTimeCustomizableStored_) return;
  runTimeCustomizableStored_ = value;
  runTimeCustomizable_ = false;
}

namespace {
// Walks item, footer, footers, grid and yields null at the first missing link. A non-null grid
// thus also proves that the item has a footer, which the event calls below pass on.
TCustomDBGridEh* GridOf(const TGridDataGroupFooterColumnItemEh* item) {
  TGridDataGroupFooterEh* footer = item->GetFooter();
  TGridDataGroupFootersEh* footers = footer ? footer->GetFooters() : nullptr;
  return footers ? footers->GetGrid() : nullptr;
}
}  // namespace

// True means that an event handler has dealt with this record, and AggregateValue then leaves the
// value alone. Without a grid no handler can be asked and the built-in calculation runs.
bool TGridDataGroupFooterColumnItemEh::CheckCustomAggregateValue(Variant& value, TGroupDataTreeNodeEh* node) {
  TCustomDBGridEh* grid = GridOf(this);
  return grid && grid->DoGroupFooterCellGetValue(column_, GetFooter(), this, value, node);
}

bool TGridDataGroupFooterColumnItemEh::CheckCustomFinalizeValue(Variant& value) {
  TCustomDBGridEh* grid = GridOf(this);
  return grid && grid->DoGroupFooterCellFinalizeValue(column_, GetFooter(), this, value);
}

bool TGridDataGroupFooterColumnItemEh::CheckCustomConvertToDisplayText(Variant& value, String& displayValue) {
  TCustomDBGridEh* grid = GridOf(this);
  return grid && grid->DoGroupFooterCellGetDisplayText(column_, GetFooter(), this, value, displayValue);
}

// Adds one record to the running value of a group. The caller starts with an Empty variant, calls
// this once per record while the column's field holds that record's value, and passes the result
// to FinalizeValue at the end. Without a column or field the record counts as Null.
void TGridDataGroupFooterColumnItemEh::AggregateValue(Variant& value, TGroupDataTreeNodeEh* node) {
  TField* field = column_ ? column_->GetField() : nullptr;
  const Variant v = field ? field->GetAsVariant() : Variant::Null();
  // The handler is asked before the start value is set, so on a group's first record it sees Empty
  // and must set up its own start value if it reports the record as processed.
  if (valueType_ != gfvNonEh && CheckCustomAggregateValue(value, node)) return;
  // Empty and Null mean different things here. Empty says that no record has been added yet; Null
  // says that records were added but none had a value so far. The later steps replace a Null with
  // the first real value.
  if (value.IsEmpty()) {
    switch (valueType_) {
      case gfvNonEh:
        value = Variant::Null();
        break;
      case gfvSumEh:
      case gfvMaxEh:
      case gfvMinEh:
        value = v;
        break;
      case gfvAvgEh:
        // An average runs as a pair of sum and count, since averages can't be extended without the
        // count. A Null first record gives {Null, 0}, so it does not weigh in the result.
        value = VarArrayOf({v, Variant(v.IsNull() ? 0 : 1)});
        break;
      case gfvCountEh:
        value = Variant(v.IsNull() ? 0 : 1);
        break;
      case gfvStaticTextEh:
        value = text_;
        break;
      case gfvCustomEh:
        value = GetGridLibLanguageConsts()->GetPivotSumFunctionCustom();
        break;
    }
    return;
  }
  switch (valueType_) {
    case gfvNonEh:
      value = String();
      break;
    case gfvSumEh:
      // Null is skipped because adding it would turn the whole sum Null. Records 5, Null, 7 run as
      // 5, 5, 12; records Null, 7 run as Null, 7.
      if (v.IsNull()) break;
      value = value.IsNull() ? v : value + v;
      break;
    case gfvAvgEh:
      if (v.IsNull()) break;
      // Sum and count move together, and only for records with a value. Records 4, Null, 8 give
      // {4, 1}, {4, 1}, {12, 2}, which FinalizeValue turns into 6.
      value.PutElement(0, value[0].IsNull() ? v : value[0] + v);
      value.PutElement(1, value[1] + Variant(1));
      break;
    case gfvCountEh:
      // Counts records whose field has a value, not all records of the group. An item without a
      // field therefore stays at 0.
      if (!v.IsNull()) value = value + Variant(1);
      break;
    case gfvMaxEh:
      // The Null test comes before the comparison, so that a group opening with Null takes its
      // first real value. Records Null, 3, 9, 4 run as Null, 3, 9, 9.
      if (!v.IsNull() && (value.IsNull() || value < v)) value = v;
      break;
    case gfvMinEh:
      if (!v.IsNull() && (value.IsNull() || value > v)) value = v;
      break;
    case gfvStaticTextEh:
      value = text_;
      break;
    case gfvCustomEh:
      value = GetGridLibLanguageConsts()->GetPivotSumFunctionCustom();
      break;
  }
}

// Turns the running value into the final one after the last record. For sum, maximum and minimum
// the running value is already the result and stays as it is.
void TGridDataGroupFooterColumnItemEh::FinalizeValue(Variant& value) {
  if (valueType_ != gfvNonEh && CheckCustomFinalizeValue(value)) return;
  // The array test lets through an average that is no longer a pair, such as one already
  // finalized, so a second call does not divide again. A pair with count 0 becomes Null and avoids
  // a division by zero. A count that never saw a record is still Empty and becomes 0.
  if (valueType_ == gfvAvgEh && !value.IsEmpty() && value.IsArray())
    value = value[1].AsInteger() == 0 ? Variant::Null() : value[0] / value[1];
  else if (valueType_ == gfvCountEh && value.IsEmpty())
    value = Variant(0);
}

// Values are looked up in the node by the column's index in the grid, not by the item's place in
// its collection. An Empty variant comes back when there is no node or column.
Variant TGridDataGroupFooterColumnItemEh::AggrValue(TGroupDataTreeNodeEh* footerNode) const {
  if (!footerNode || !column_) return Variant();
  return footerNode->GetFooterValues(column_->GetIndex());
}

// Types without a function name, such as static text and custom, give an empty string, which
// ConvertToDisplayText takes as a sign to add no prefix.
String AggregateFunctionNameEh(TGroupFooterValueTypeEh type) {
  TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  switch (type) {
    case gfvSumEh:
      return texts->GetGridSelectionInfo_Sum();
    case gfvAvgEh:
      return texts->GetGridSelectionInfo_Evg();
    case gfvCountEh:
      return texts->GetGridSelectionInfo_Cnt();
    case gfvMaxEh:
      return texts->GetGridSelectionInfo_Max();
    case gfvMinEh:
      return texts->GetGridSelectionInfo_Min();
    default:
      return String();
  }
}

// Formats a finalized value. Sum, maximum and minimum go through the field's formatting, an
// average uses a number format of its own, and the rest, such as counts and static text, are
// converted plainly without any display format.
String TGridDataGroupFooterColumnItemEh::ConvertToDisplayText(const Variant& value) {
  String text;
  // Works on a copy because the handler receives the value by reference. It may change it without
  // touching the caller's value; if it then reports the text as not processed, the changed copy is
  // what gets formatted below.
  Variant v = value;
  // A text supplied by a handler is returned as it is, without the function name in front.
  if (valueType_ != gfvNonEh && CheckCustomConvertToDisplayText(v, text)) return text;
  // The item's own format has precedence over the column's.
  String format = displayFormat_.empty() && column_ ? column_->GetDisplayFormat() : displayFormat_;
  TField* field = column_ ? column_->GetField() : nullptr;
  if (field && (valueType_ == gfvSumEh || valueType_ == gfvMaxEh || valueType_ == gfvMinEh)) {
    VarToDisplayTextEh(v, field, format, text);
  } else if (field && valueType_ == gfvAvgEh) {
    // An average ignores the column's format, since a format meant for whole numbers would hide
    // the fraction. The default keeps up to four decimals: 10 / 4 shows as 2.5 and 10 / 3 as
    // 3.3333, with the local decimal separator.
    VarToDisplayTextEh(v, field, displayFormat_.empty() ? String(u"0.####") : displayFormat_, text);
  } else {
    text = v.IsEmpty() ? String() : VarToStr(v);
  }
  if (GetShowFunctionName()) {
    const String name = AggregateFunctionNameEh(valueType_);
    if (!name.empty()) text = name + u" = " + text;
  }
  return text;
}

// ---- Collection of column items ----

TGridDataGroupFooterColumnItemsEh::TGridDataGroupFooterColumnItemsEh(TGridDataGroupFooterEh* owner)
    : TCollection(TGridDataGroupFooterColumnItemEh::StaticClass()), owner_(owner) {}

TPersistent* TGridDataGroupFooterColumnItemsEh::GetOwner() const { return owner_; }

// Compares column pointers, not field names, so two columns on the same field keep separate items.
// SyncColumnItems relies on -1 for a column that has no item yet.
Integer TGridDataGroupFooterColumnItemsEh::ItemIndexByColumn(TColumnEh* column) const {
  for (Integer i = 0; i < GetCount(); ++i)
    if (GetItem(i)->GetColumn() == column) return i;
  return -1;
}

void TGridDataGroupFooterColumnItemsEh::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TCollection*>(source);
  if (!other) {
    TCollection::Assign(source);
    return;
  }
  BeginUpdate();
  // Closes the update block when the scope ends, also if copying an item throws. Otherwise the
  // collection's update count would stay raised and it would stop reporting changes.
  struct Close {
    TCollection* c;
    ~Close() { c->EndUpdate(); }
  } close{this};
  for (Integer i = 0; i < other->GetCount(); ++i) TCollection::GetItem(i)->Assign(other->GetItem(i));
}

void TGridDataGroupFooterColumnItemsEh::FooterValuesChanged() {
  if (owner_) owner_->FooterValuesChanged();
}

// ======================= Footers =======================

TGridDataGroupFooterEh::TGridDataGroupFooterEh(TCollection* collection)
    : TCollectionItem(collection),
      columnItems_(std::make_unique<TGridDataGroupFooterColumnItemsEh>(this)),
      font_([this] { FooterChanged(); }) {
  auto* footers = dynamic_cast<TGridDataGroupFootersEh*>(collection);
  TCustomDBGridEh* grid = footers ? footers->GetGrid() : nullptr;
  // A footer added to a finished grid gets one item per column at once. While the grid is loading
  // the footer starts with no items made here.
  if (grid && !grid->IsLoading()) SyncColumnItems(grid->GetColumns());
}

TGridDataGroupFooterEh::~TGridDataGroupFooterEh() = default;

TGridDataGroupFootersEh* TGridDataGroupFooterEh::GetFooters() const {
  return dynamic_cast<TGridDataGroupFootersEh*>(GetCollection());
}

void TGridDataGroupFooterEh::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TGridDataGroupFooterEh*>(source);
  if (!other) {
    TCollectionItem::Assign(source);
    return;
  }
  // The raw colour is copied rather than the resolved one, and the parent flag follows below, so
  // an inheriting footer goes on inheriting from its own owner after the copy.
  color_ = other->color_;
  if (!other->GetParentFont()) SetFont(other->GetFont());
  // Goes through the setter, unlike the plain fields, because the owning collection keeps a list
  // of visible footers that must be rebuilt when this flag changes.
  SetVisible(other->visible_);
  columnItems_->Assign(other->columnItems_.get());
  parentColor_ = other->parentColor_;
  SetParentFont(other->GetParentFont());
  showFunctionName_ = other->showFunctionName_;
  showFunctionNameStored_ = other->showFunctionNameStored_;
  runTimeCustomizable_ = other->runTimeCustomizable_;
  runTimeCustomizableStored_ = other->runTimeCustomizableStored_;
  FooterChanged();
}

String TGridDataGroupFooterEh::GetDisplayName() const {
  TGridDataGroupFootersEh* footers = GetFooters();
  TCustomDBGridEh* grid = footers ? footers->GetGrid() : nullptr;
  if (!grid) return TCollectionItem::GetDisplayName();
  String name = grid->GetName() + u".DataGrouping";
  // Only footers owned directly by the groups get an index in their name. Footers of a group level
  // stop at "Grid1.DataGrouping".
  if (footers->GetGroups()) name += u".Footers[" + IntToStr(GetIndex()) + u"]";
  return name;
}

// An inheriting footer takes the default of whichever object owns its collection, a group level or
// the groups. The own colour is the last resort when there is no such owner.
TColor TGridDataGroupFooterEh::GetColor() const {
  if (!parentColor_) return color_;
  TGridDataGroupFootersEh* footers = GetFooters();
  if (!footers) return color_;
  if (TGridDataGroupLevelEh* level = footers->GetGroupLevel()) return level->GetDefaultFooterColor();
  if (TGridDataGroupsEh* groups = footers->GetGroups()) return groups->GetDefaultFooterColor();
  return color_;
}

TFont* TGridDataGroupFooterEh::GetFont() const {
  TGridDataGroupFootersEh* footers = GetFooters();
  const TFont* parent = nullptr;
  if (TGridDataGroupLevelEh* level = footers ? footers->GetGroupLevel() : nullptr)
    parent = level->GetDefaultFooterFont();
  else if (TGridDataGroupsEh* groups = footers ? footers->GetGroups() : nullptr)
    parent = groups->GetDefaultFooterFont();
  return font_.Get(parent);
}

void TGridDataGroupFooterEh::SetParentFont(bool value) {
  if (value == font_.GetParent()) return;
  font_.SetParent(value, nullptr);
  // Called for its effect, not its result: SetParent above was given no parent font, and GetFont
  // finds the right one from the level or groups and hands it to font_.
  GetFont();
  FooterChanged();
}

void TGridDataGroupFooterEh::SetColor(TColor value) {
  color_ = value;
  parentColor_ = false;
  FooterChanged();
}

void TGridDataGroupFooterEh::SetParentColor(bool value) {
  if (value == parentColor_) return;
  parentColor_ = value;
  FooterChanged();
}

void TGridDataGroupFooterEh::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  // Visibility changes which footers take part, so it goes to the collection's list rebuild and
  // not to the ordinary FooterChanged notice.
  if (TGridDataGroupFootersEh* footers = GetFooters()) footers->VisibleFootersChanged();
}

// Middle link of the inheritance chain: an item without its own setting asks here, and a footer
// without one asks the defaults of the master groups, also when it belongs to a single level.
bool TGridDataGroupFooterEh::GetShowFunctionName() const {
  if (showFunctionNameStored_) return showFunctionName_;
  TGridDataGroupFootersEh* footers = GetFooters();
  TGridDataGroupsEh* groups = footers ? footers->GetMasterGroups() : nullptr;
  return groups ? groups->GetFootersDefValues()->GetShowFunctionName() : false;
}

void TGridDataGroupFooterEh::SetShowFunctionName(bool value) {
  showFunctionNameStored_ = true;
  showFunctionName_ = value;
  FooterChanged();
}

// As with the items, either direction clears the value, so an earlier explicit setting does not
// come back when the flag is turned on again.
void TGridDataGroupFooterEh::SetShowFunctionNameStored(bool value) {
  if (value == showFunctionNameStored_) return;
  showFunctionNameStored_ = value;
  showFunctionName_ = false;
  FooterValuesChanged();
}

bool TGridDataGroupFooterEh::GetRunTimeCustomizable() const {
  if (runTimeCustomizableStored_) return runTimeCustomizable_;
  TGridDataGroupFootersEh* footers = GetFooters();
  TGridDataGroupsEh* groups = footers ? footers->GetMasterGroups() : nullptr;
  return groups ? groups->GetFootersDefValues()->GetRunTimeCustomizable() : false;
}

void TGridDataGroupFooterEh::SetRunTimeCustomizable(bool value) {
  runTimeCustomizableStored_ = true;
  runTimeCustomizable_ = value;
}

void TGridDataGroupFooterEh::SetRunTimeCustomizableStored(bool value) {
  if (value == runTimeCustomizableStored_) return;
  runTimeCustomizableStored_ = value;
  runTimeCustomizable_ = false;
}

// Brings the items in line with the grid's columns, so that item i belongs to column i afterwards.
// It runs in three passes whose order matters: rebind items that lost their column, delete those
// without a present column, then add and reorder. Returns whether anything was changed.
bool TGridDataGroupFooterEh::SyncColumnItems(TDBGridColumnsEh* columns) {
  bool changed = false;
  // An item whose column went in the same change as a column of its field came (the default columns
  // made again) goes to that column with its settings; an item left without a column goes.
  for (Integer i = 0; i < columnItems_->GetCount(); ++i) {
    TGridDataGroupFooterColumnItemEh* item = columnItems_->GetItem(i);
    // Only items that have lost their column but still remember its field name are candidates for
    // a new one.
    if (item->GetColumn() || item->GetFieldName().empty()) continue;
    for (Integer c = 0; c < columns->GetCount(); ++c) {
      TColumnEh* column = columns->GetColumn(c);
      // The second test keeps a column from getting two items. With two orphaned items on one
      // field and two such columns, the first item takes the first column and the second item the
      // next.
      if (SameText(column->GetFieldName(), item->GetFieldName()) &&
          columnItems_->ItemIndexByColumn(column) < 0) {
        item->SetColumn(column);
        changed = true;
        break;
      }
    }
  }
  // Runs backwards because a deletion shifts the later items down; going forwards would skip the
  // item after each deleted one. Items still without a column go here too, as no column in the
  // list matches null.
  for (Integer i = columnItems_->GetCount() - 1; i >= 0; --i) {
    TColumnEh* column = columnItems_->GetItem(i)->GetColumn();
    bool present = false;
    for (Integer c = 0; c < columns->GetCount(); ++c) present = present || columns->GetColumn(c) == column;
    if (!present) {
      columnItems_->Delete(i);
      changed = true;
    }
  }
  // Before each round, items 0 to i - 1 already match their columns, so a misplaced item is found
  // further back and moved forward. With columns A, B, C and items A, C, round 1 adds B at the end
  // and moves it to place 1, giving A, B, C, and round 2 finds C in place.
  for (Integer i = 0; i < columns->GetCount(); ++i) {
    TColumnEh* column = columns->GetColumn(i);
    const Integer j = columnItems_->ItemIndexByColumn(column);
    if (j == i) {
      // The remembered field name is what the first pass searches by once the column is gone, so
      // it has to follow a column that was given another field.
      if (columnItems_->GetItem(i)->GetFieldName() != column->GetFieldName()) {
        columnItems_->GetItem(i)->SetFieldName(column->GetFieldName());
        changed = true;
      }
    } else if (j == -1) {
      auto* item = static_cast<TGridDataGroupFooterColumnItemEh*>(columnItems_->Add());
      item->SetColumn(column);
      item->SetFieldName(column->GetFieldName());
      // Add puts the new item at the end; this moves it to its column's place and shifts the items
      // from there on back by one.
      item->SetIndex(i);
      changed = true;
    } else {
      columnItems_->GetItem(j)->SetIndex(i);
      changed = true;
    }
  }
  return changed;
}

void TGridDataGroupFooterEh::FooterChanged() {
  if (TGridDataGroupFootersEh* footers = GetFooters()) footers->FooterChanged();
}

void TGridDataGroupFooterEh::FooterValuesChanged() {
  if (TGridDataGroupFootersEh* footers = GetFooters()) footers->FooterValuesChanged();
}

// ---- Collection of footers ----

TGridDataGroupFootersEh::TGridDataGroupFootersEh(TPersistent* owner)
    : TCollection(TGridDataGroupFooterEh::StaticClass()), owner_(owner) {}

// The collection's owner is either a group level or the groups as a whole. The type of owner_
// tells which, so at most one of GetGroupLevel and GetGroups is expected to answer.
TGridDataGroupLevelEh* TGridDataGroupFootersEh::GetGroupLevel() const {
  return dynamic_cast<TGridDataGroupLevelEh*>(owner_);
}

TGridDataGroupsEh* TGridDataGroupFootersEh::GetGroups() const {
  return dynamic_cast<TGridDataGroupsEh*>(owner_);
}

// Reaches the groups from both kinds of owner, directly or through the level. Defaults, value
// notices and the grid are looked up through this method.
TGridDataGroupsEh* TGridDataGroupFootersEh::GetMasterGroups() const {
  if (TGridDataGroupsEh* groups = GetGroups()) return groups;
  TGridDataGroupLevelEh* level = GetGroupLevel();
  return level ? level->GetDataGroups() : nullptr;
}

TCustomDBGridEh* TGridDataGroupFootersEh::GetGrid() const {
  TGridDataGroupsEh* groups = GetMasterGroups();
  return groups ? groups->GetGridControl() : nullptr;
}

// A level's footers report to that level, the overall footers to the groups. This differs from
// FooterValuesChanged, which goes to the master groups in both cases.
void TGridDataGroupFootersEh::FooterChanged() {
  if (TGridDataGroupLevelEh* level = GetGroupLevel())
    level->GroupLevelChanged();
  else if (TGridDataGroupsEh* groups = GetGroups())
    groups->GridChanged();
}

void TGridDataGroupFootersEh::FooterValuesChanged() {
  if (TGridDataGroupsEh* groups = GetMasterGroups()) groups->FooterValuesChanged();
}

// Rebuilds the list of visible footers from scratch, in collection order, before the groups are
// told, so that they find the new list when they react. The list holds plain pointers and does not
// own the footers.
void TGridDataGroupFootersEh::VisibleFootersChanged() {
  visibleFooters_.clear();
  for (Integer i = 0; i < GetCount(); ++i)
    if (GetFooter(i)->GetVisible()) visibleFooters_.push_back(GetFooter(i));
  if (TGridDataGroupsEh* groups = GetMasterGroups()) groups->FooterStructureChanged();
}

// The collection calls this after items are added, removed or moved, which keeps pointers to
// deleted footers from staying in the visible list.
void TGridDataGroupFootersEh::Update(TCollectionItem*) { VisibleFootersChanged(); }

// ======================= The grid's group footer value events =======================

namespace {
// The column's handler first; the grid's only when the column's did not process the value.
template <class Event, class... Args>
bool AskColumnThenGrid(TCustomDBGridEh* grid, TColumnEh* column, Event TColumnEh::*columnEvent,
                       const Event& gridEvent, Args&... args) {
  // No handler runs while the grid is loading; false sends the caller to its built-in handling.
  if (grid->IsLoading()) return false;
  bool processed = false;
  // The arguments go by reference. If the column's handler changes the value but leaves processed
  // false, the grid's handler, and after it the built-in handling, go on with the changed value.
  if (column && column->*columnEvent) (column->*columnEvent)(grid, column, args..., processed);
  // Also runs when the item has no column, in which case the handler receives a null column.
  if (!processed && gridEvent) gridEvent(grid, column, args..., processed);
  return processed;
}
}  // namespace

// The three methods from here on differ only in the pair of events they name and the arguments
// they add. Their result tells the column item whether to skip its own calculation, finalizing or
// formatting.
bool TCustomDBGridEh::DoGroupFooterCellGetValue(TColumnEh* column, TGridDataGroupFooterEh* groupFooter,
                                                TGridDataGroupFooterColumnItemEh* footerColumnItem,
                                                Variant& value, TGroupDataTreeNodeEh* node) {
  return AskColumnThenGrid(this, column, &TColumnEh::OnDataGroupFooterAggregateValue,
                           OnDataGroupFooterAggregateValue, groupFooter, footerColumnItem, value, node);
}

bool TCustomDBGridEh::DoGroupFooterCellFinalizeValue(TColumnEh* column, TGridDataGroupFooterEh* groupFooter,
                                                     TGridDataGroupFooterColumnItemEh* footerColumnItem,
                                                     Variant& value) {
  return AskColumnThenGrid(this, column, &TColumnEh::OnDataGroupFooterFinalizeValue,
                           OnDataGroupFooterFinalizeValue, groupFooter, footerColumnItem, value);
}

bool TCustomDBGridEh::DoGroupFooterCellGetDisplayText(TColumnEh* column, TGridDataGroupFooterEh* groupFooter,
                                                      TGridDataGroupFooterColumnItemEh* footerColumnItem,
                                                      Variant& value, String& displayValue) {
  return AskColumnThenGrid(this, column, &TColumnEh::OnDataGroupFooterToDisplayText,
                           OnDataGroupFooterToDisplayText, groupFooter, footerColumnItem, value,
                           displayValue);
}
