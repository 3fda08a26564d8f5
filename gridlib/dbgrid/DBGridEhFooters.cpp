// Column footers and the grid's sum list that keeps their aggregates.
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/rtl/ScopeGuard.h"

namespace {
// Describes a column's footer cells and keeps their totals in the grid's sum list. Alignment,
// color, font and tooltips follow the column or the grid until they are set; assignedValues_
// records which were set, and the getters choose by it. A new value type or field name leads to
// EnsureSumValue, which adds, re-aims or frees the footer's item in the sum list, and GetSumValue
// reads the result from that item. The sum list passes its notices to the owning grid first and
// then to its base class.
const TTypeInfo* TypeInfoFooterValueType() {
  static const TTypeInfo info =
      TTypeInfo::Enum(u"TFooterValueType",
                      {u"fvtNon", u"fvtSum", u"fvtAvg", u"fvtCount", u"fvtFieldValue", u"fvtStaticText"});
  return &info;
}
}  // namespace

// ======================= Footer =======================

void TColumnFooterEh::Published(TPropBuilder<TColumnFooterEh>& p) {
  p.Enum(u"Alignment", TypeInfoAlignment(), &TColumnFooterEh::GetAlignment, &TColumnFooterEh::SetAlignment)
      .NoDefault()
      .Stored(std::function<bool(const TObject*)>([](const TObject* o) {
        // A value that was set but equals the current default is not written out.
        auto* f = static_cast<const TColumnFooterEh*>(o);
        return f->assignedValues_.Contains(cvFooterAlignment) && f->alignment_ != f->DefaultAlignment();
      }));
  p.IntIdent(u"Color", TypeInfoColor(), &TColumnFooterEh::GetColor, &TColumnFooterEh::SetColor)
      .NoDefault()
      .Stored(std::function<bool(const TObject*)>([](const TObject* o) {
        auto* f = static_cast<const TColumnFooterEh*>(o);
        return f->assignedValues_.Contains(cvFooterColor) && f->color_ != f->DefaultColor();
      }));
  p.Str(u"DisplayFormat", &TColumnFooterEh::GetDisplayFormat, &TColumnFooterEh::SetDisplayFormat);
  p.Bool(u"EndEllipsis", &TColumnFooterEh::GetEndEllipsis, &TColumnFooterEh::SetEndEllipsis).Default(0);
  p.Str(u"FieldName", &TColumnFooterEh::GetFieldName, &TColumnFooterEh::SetFieldName);
  // The getter is not const, since reading the font may first refresh its copy of the default;
  // hence the cast.
  p.Object(
       u"Font", [](const TColumnFooterEh* f) { return const_cast<TColumnFooterEh*>(f)->GetFont(); },
       &TColumnFooterEh::SetFont)
      .Stored(std::function<bool(const TObject*)>([](const TObject* o) {
        // Unlike the color, a font that was set is written out even when it equals the default.
        return static_cast<const TColumnFooterEh*>(o)->assignedValues_.Contains(cvFooterFont);
      }));
  p.Bool(u"ToolTips", &TColumnFooterEh::GetToolTips, &TColumnFooterEh::SetToolTips)
      .NoDefault()
      .Stored(std::function<bool(const TObject*)>([](const TObject* o) {
        auto* f = static_cast<const TColumnFooterEh*>(o);
        return f->assignedValues_.Contains(cvFooterToolTips) && f->toolTips_;
      }));
  p.Str(u"Value", &TColumnFooterEh::GetValue, &TColumnFooterEh::SetValue);
  p.Enum(u"ValueType", TypeInfoFooterValueType(), &TColumnFooterEh::GetValueType,
         &TColumnFooterEh::SetValueType)
      .Default(fvtNon);
  p.Bool(u"WordWrap", &TColumnFooterEh::GetWordWrap, &TColumnFooterEh::SetWordWrap).Default(0);
}

TColumnFooterEh::TColumnFooterEh(TCollection* collection) : TCollectionItem(collection) {
  // Without a collection column_ stays null here, and CreateApart fills it in afterwards.
  if (auto* footers = dynamic_cast<TColumnFootersEh*>(collection)) column_ = footers->GetColumn();
  Init();
  if (TCustomDBGridEh* grid = column_ ? column_->GetDBGrid() : nullptr) grid->Invalidate();
}

// The constructor has already run Init, but without a column. The second call lets the font pick
// up the defaults of the column and its grid.
TColumnFooterEh* TColumnFooterEh::CreateApart(TColumnEh* column) {
  auto* footer = new TColumnFooterEh(nullptr);
  footer->column_ = column;
  footer->Init();
  return footer;
}

// May run twice: the font is created and its handler attached only the first time, while the
// default is copied each time.
void TColumnFooterEh::Init() {
  if (!font_) {
    font_ = std::make_unique<TFont>();
    font_->OnChange = TNotifyEvent(this, &TColumnFooterEh::FontChanged);
  }
  RefreshDefaultFont();
}

// Freeing the aggregate takes it out of the sum list.
TColumnFooterEh::~TColumnFooterEh() {
  delete dbSum_;
  TCustomDBGridEh* grid = column_ ? column_->GetDBGrid() : nullptr;
  // A grid that is being destroyed is not asked to repaint.
  if (grid && !grid->IsDestroying()) grid->Invalidate();
}

// A footer made by CreateApart is in no collection, so its column answers as owner.
TPersistent* TColumnFooterEh::GetOwner() const {
  if (GetCollection()) return TCollectionItem::GetOwner();
  return column_;
}

void TColumnFooterEh::Assign(TPersistent* source) {
  auto* src = dynamic_cast<TColumnFooterEh*>(source);
  if (!src) {
    TCollectionItem::Assign(source);
    return;
  }
  // Only what the source set itself arrives as set.
  if (src->assignedValues_.Contains(cvFooterAlignment)) SetAlignment(src->alignment_);
  if (src->assignedValues_.Contains(cvFooterColor)) SetColor(src->color_);
  if (src->assignedValues_.Contains(cvFooterFont)) SetFont(src->font_.get());
  // These fields are written directly rather than through their setters, so that EnsureSumValue
  // runs once, after both the value type and the field name are in place.
  endEllipsis_ = src->endEllipsis_;
  valueType_ = src->valueType_;
  fieldName_ = src->fieldName_;
  value_ = src->value_;
  wordWrap_ = src->wordWrap_;
  displayFormat_ = src->displayFormat_;
  SetToolTips(src->GetToolTips());
  EnsureSumValue();
  ColumnChanged(false);
}

void TColumnFooterEh::ColumnChanged(bool allItems) {
  if (column_) column_->Changed(allItems);
}

TAlignment TColumnFooterEh::DefaultAlignment() const {
  TField* field = column_ ? column_->GetField() : nullptr;
  return field ? field->GetAlignment() : taLeftJustify;
}

TColor TColumnFooterEh::DefaultColor() const {
  TCustomDBGridEh* grid = column_ ? column_->GetDBGrid() : nullptr;
  return grid ? grid->GetFooterParams()->GetFillStyleColor() : clWindow;
}

// The grid's footer font comes first, then the column's own; null without a column, which
// RefreshDefaultFont allows for.
TFont* TColumnFooterEh::DefaultFont() const {
  TCustomDBGridEh* grid = column_ ? column_->GetDBGrid() : nullptr;
  if (grid) return grid->GetFooterParams()->GetFont();
  return column_ ? column_->GetFont() : nullptr;
}

bool TColumnFooterEh::DefaultToolTips() const {
  TCustomDBGridEh* grid = column_ ? column_->GetDBGrid() : nullptr;
  return grid ? grid->GetColumnDefValues()->GetFooter()->ToolTips : false;
}

TAlignment TColumnFooterEh::GetAlignment() const {
  return assignedValues_.Contains(cvFooterAlignment) ? alignment_ : DefaultAlignment();
}

void TColumnFooterEh::SetAlignment(TAlignment value) {
  // Both tests are needed: setting the very value the default has now still marks it as set, and
  // it then stops following the default.
  if (assignedValues_.Contains(cvFooterAlignment) && alignment_ == value) return;
  alignment_ = value;
  assignedValues_.Include(cvFooterAlignment);
  ColumnChanged(false);
}

TColor TColumnFooterEh::GetColor() const {
  return assignedValues_.Contains(cvFooterColor) ? color_ : DefaultColor();
}

void TColumnFooterEh::SetColor(TColor value) {
  if (assignedValues_.Contains(cvFooterColor) && color_ == value) return;
  color_ = value;
  assignedValues_.Include(cvFooterColor);
  ColumnChanged(false);
}

bool TColumnFooterEh::GetToolTips() const {
  return assignedValues_.Contains(cvFooterToolTips) ? toolTips_ : DefaultToolTips();
}

void TColumnFooterEh::SetToolTips(bool value) {
  toolTips_ = value;
  assignedValues_.Include(cvFooterToolTips);
}

void TColumnFooterEh::SetEndEllipsis(bool value) {
  endEllipsis_ = value;
  ColumnChanged(false);
}

void TColumnFooterEh::SetWordWrap(bool value) {
  wordWrap_ = value;
  ColumnChanged(false);
}

// An unset font is brought up to date at each read. The caller gets the live object, so a change
// made to it reaches FontChanged and marks the font as set.
TFont* TColumnFooterEh::GetFont() {
  RefreshDefaultFont();
  return font_.get();
}

// An unset font stays a copy of the default; copying it is not a change of the footer.
void TColumnFooterEh::RefreshDefaultFont() {
  if (assignedValues_.Contains(cvFooterFont) || fontSyncing_) return;
  TFont* def = DefaultFont();
  if (!def || def == font_.get() || FontsEqualEh(font_.get(), def)) return;
  // Assign triggers OnChange. Without the flag FontChanged would take the copy for a setting, and
  // the font would no longer follow its default. The scope guard lowers the flag even if the
  // copying fails.
  fontSyncing_ = true;
  auto done = MakeScopeExit([this] { fontSyncing_ = false; });
  font_->Assign(def);
}

void TColumnFooterEh::FontChanged(TObject*) {
  if (fontSyncing_) return;
  assignedValues_.Include(cvFooterFont);
  ColumnChanged(true);
}

void TColumnFooterEh::RestoreDefaults() {
  // Noted before the set is emptied, as all items are reported changed only if a font was really
  // given up. The emptying comes before RefreshDefaultFont, which does nothing while the font
  // counts as set.
  const bool hadFont = assignedValues_.Contains(cvFooterFont);
  assignedValues_ = {};
  RefreshDefaultFont();
  ColumnChanged(hadFont);
}

// Brings the column's own footer and those of its collection into line, not just the one that
// changed. The collection may be null.
void TColumnFooterEh::ReaimColumnSums() {
  if (!column_) {
    EnsureSumValue();
    return;
  }
  column_->GetFooter()->EnsureSumValue();
  TColumnFootersEh* footers = column_->GetFooters();
  for (Integer i = 0; footers && i < footers->GetCount(); ++i) footers->GetFooter(i)->EnsureSumValue();
}

void TColumnFooterEh::SetValueType(TFooterValueType value) {
  if (valueType_ == value) return;
  // Stored before the sums are re-aimed, because EnsureSumValue reads the field.
  valueType_ = value;
  ReaimColumnSums();
  ColumnChanged(false);
}

void TColumnFooterEh::SetFieldName(const String& value) {
  fieldName_ = value;
  ReaimColumnSums();
  ColumnChanged(false);
}

void TColumnFooterEh::SetValue(const String& value) {
  value_ = value;
  ColumnChanged(false);
}

void TColumnFooterEh::SetDisplayFormat(const String& value) {
  if (displayFormat_ == value) return;
  displayFormat_ = value;
  ColumnChanged(false);
}

// Null for the types without an aggregate, such as fvtStaticText, whose footers hold no item in
// the sum list.
Variant TColumnFooterEh::GetSumValue() const {
  return dbSum_ ? dbSum_->SumValue.ToVariant() : Variant::Null();
}

// With fvtSum and an empty field name in a column on "Price" the item becomes goSum over "Price".
// A change to fvtCount keeps the same item and turns it into goCount with no field. Without a grid
// there is no sum list, and nothing happens.
void TColumnFooterEh::EnsureSumValue() {
  TCustomDBGridEh* grid = column_ ? column_->GetDBGrid() : nullptr;
  if (!grid) return;
  const bool aggregate = valueType_ == fvtSum || valueType_ == fvtAvg || valueType_ == fvtCount;
  if (!aggregate) {
    // The pointer is cleared at once, since GetSumValue and the destructor still use it.
    delete dbSum_;
    dbSum_ = nullptr;
    return;
  }
  TDBSumCollection* sums = grid->GetSumList()->GetSumCollection();
  // Keeps the adding and the two settings in one update; the guard closes it on an exception too.
  sums->BeginUpdate();
  auto end = MakeScopeExit([sums] { sums->EndUpdate(); });
  if (!dbSum_) {
    dbSum_ = sums->Add();
    // The item receives the address of the footer's pointer, not a copy of its value, so the
    // footer must stay at its place in memory while the item lives.
    dbSum_->Holder = &dbSum_;
  }
  if (valueType_ == fvtCount) {
    dbSum_->SetGroupOperation(goCount);
    dbSum_->SetFieldName(String());
  } else {
    dbSum_->SetGroupOperation(valueType_ == fvtSum ? goSum : goAvg);
    dbSum_->SetFieldName(fieldName_.empty() ? column_->GetFieldName() : fieldName_);
  }
}

// ======================= Footer collection =======================

TColumnFootersEh::TColumnFootersEh(TColumnEh* column, TClass footerClass)
    : TCollection(footerClass), column_(column) {}

TPersistent* TColumnFootersEh::GetOwner() const { return column_; }

// An index outside the collection falls back to the column's own footer: with two footers in the
// collection, 0 and 1 come from it, while -1 and 2 give GetFooter().
TColumnFooterEh* TColumnEh::UsedFooter(Integer index) const {
  if (index >= 0 && footers_ && index < footers_->GetCount()) return footers_->GetFooter(index);
  return GetFooter();
}

// ======================= Sum list =======================

TDBGridEhSumList::TDBGridEhSumList(TComponent* owner) : TDBSumListProducer(owner) {
  FDesignTimeWork = true;
  // Starts inactive, so the grid's ApplyFilter skips its recalculation until the list is switched
  // on.
  SetActive(false);
}

// Null when the owner is not a grid; the methods below test for that.
TCustomDBGridEh* TDBGridEhSumList::Grid() const {
  return dynamic_cast<TCustomDBGridEh*>(GetOwnerComponent());
}

void TDBGridEhSumList::RecalcAll() {
  TCustomDBGridEh* grid = Grid();
  // While the grid is loading its columns and footers may be incomplete, so the request is
  // dropped, not postponed.
  if (!grid || grid->IsLoading()) return;
  TDBSumListProducer::RecalcAll();
}

// New sums reach the footers and the scroll bar; a full recalculation is told to the application.
void TDBGridEhSumList::NotifySumListChanged() {
  if (TCustomDBGridEh* grid = Grid()) grid->DoSumListChanged();
  TDBSumListProducer::NotifySumListChanged();
}

void TDBGridEhSumList::NotifyRecalcAll() {
  if (TCustomDBGridEh* grid = Grid()) grid->DoSumListRecalcAll();
  TDBSumListProducer::NotifyRecalcAll();
}

void TDBGridEhSumList::NotifyAfterRecalcAll() {
  if (TCustomDBGridEh* grid = Grid()) grid->DoSumListAfterRecalcAll();
  TDBSumListProducer::NotifyAfterRecalcAll();
}

bool TDBGridEhSumList::OwnerDesigning() const {
  TComponent* owner = GetOwnerComponent();
  return owner && owner->GetComponentState().Contains(csDesigning);
}

// In the designer the base class is not called to take over the dataset's events; only the flag is
// set, as if it had been.
void TDBGridEhSumList::SetDataSetEvents() {
  if (!OwnerDesigning()) {
    TDBSumListProducer::SetDataSetEvents();
    return;
  }
  if (FDataSet) FEventsOverloaded = true;
}

// The counterpart of SetDataSetEvents, chosen by the same test: in the designer the base class
// took nothing over, so only the flag is reset.
void TDBGridEhSumList::ReturnEvents() {
  if (!OwnerDesigning()) {
    TDBSumListProducer::ReturnEvents();
    return;
  }
  FEventsOverloaded = false;
}
