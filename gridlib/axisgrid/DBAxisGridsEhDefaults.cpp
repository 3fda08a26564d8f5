// The grid-wide bar defaults, the bar titles that follow them, the drop-down box settings, the bar's
// edit buttons and the unit's small field routines.
#include <algorithm>
#include <cmath>

#include "gridlib/axisgrid/DBAxisGridsEh.h"
#include "platform/rtl/ScopeGuard.h"

// Compares two fonts by their attributes, so separate TFont objects that look alike count as
// equal. RefreshDefaultFont relies on this to avoid needless assignments. Both pointers are
// dereferenced at once, so neither may be null.
bool FontsEqualEh(TFont* a, TFont* b) {
  return a->GetName() == b->GetName() && a->GetHeight() == b->GetHeight() && a->GetStyle() == b->GetStyle() &&
         a->GetColor() == b->GetColor() && a->GetCharset() == b->GetCharset() &&
         a->GetPitch() == b->GetPitch();
}

// ======================= Title defaults =======================

void TAxisBarCaptionDefValuesEh::Published(TPropBuilder<TAxisBarCaptionDefValuesEh>& p) {
  // There is no fixed default to compare with, because an unset alignment is read from the grid.
  // IsAlignmentStored alone decides whether the value is written; the colour below works the same
  // way.
  p.Enum(u"Alignment", TypeInfoAlignment(), &TAxisBarCaptionDefValuesEh::GetAlignment,
         &TAxisBarCaptionDefValuesEh::SetAlignment)
      .NoDefault()
      .Stored(&TAxisBarCaptionDefValuesEh::IsAlignmentStored);
  p.IntIdent(u"Color", TypeInfoColor(), &TAxisBarCaptionDefValuesEh::GetColor,
             &TAxisBarCaptionDefValuesEh::SetColor)
      .NoDefault()
      .Stored(&TAxisBarCaptionDefValuesEh::IsColorStored);
  p.Bool(u"EndEllipsis", &TAxisBarCaptionDefValuesEh::GetEndEllipsis,
         &TAxisBarCaptionDefValuesEh::SetEndEllipsis)
      .Default(0);
  p.Bool(u"TitleButton", &TAxisBarCaptionDefValuesEh::GetTitleButton,
         &TAxisBarCaptionDefValuesEh::SetTitleButton)
      .Default(0);
  p.Bool(u"ToolTips", &TAxisBarCaptionDefValuesEh::GetToolTips, &TAxisBarCaptionDefValuesEh::SetToolTips)
      .Default(0);
}

TAxisBarCaptionDefValuesEh::TAxisBarCaptionDefValuesEh(TAxisBarDefValuesEh* columnDefValues)
    : columnDefValues_(columnDefValues) {}

TPersistent* TAxisBarCaptionDefValuesEh::GetOwner() const { return columnDefValues_; }
// Returns null when there is no bar defaults object or when that object has no grid, so callers
// test the result before using it.
TCustomDBAxisGridEh* TAxisBarCaptionDefValuesEh::GetGrid() const {
  return columnDefValues_ ? columnDefValues_->GetGrid() : nullptr;
}

// Alignment and colour are copied only if the source set them; if it did not, this object keeps
// its own state for them. The setters are used where a change must mark the value as set or
// refresh the grid.
void TAxisBarCaptionDefValuesEh::Assign(TPersistent* source) {
  auto* src = dynamic_cast<TAxisBarCaptionDefValuesEh*>(source);
  if (!src) return TPersistent::Assign(source);
  if (src->assignedValues_.Contains(cvdpTitleAlignmentEh)) SetAlignment(src->alignment_);
  if (src->assignedValues_.Contains(cvdpTitleColorEh)) SetColor(src->color_);
  SetEndEllipsis(src->endEllipsis_);
  SetOrientation(src->orientation_);
  titleButton_ = src->titleButton_;
  toolTips_ = src->toolTips_;
}

// An alignment set here wins; otherwise the grid's title line mode is read on each call, so a
// later change in the grid shows through with nothing to update here. Without a grid the answer is
// taLeftJustify.
TAlignment TAxisBarCaptionDefValuesEh::GetAlignment() const {
  if (assignedValues_.Contains(cvdpTitleAlignmentEh)) return alignment_;
  TCustomDBAxisGridEh* grid = GetGrid();
  return grid ? grid->GetTitleLineMode() : taLeftJustify;
}
void TAxisBarCaptionDefValuesEh::SetAlignment(TAlignment value) {
  // The flag is tested along with the value. If alignment_ already holds the requested value but
  // was never set, the call must still go on to set the flag, or the title would keep following
  // the grid.
  if (assignedValues_.Contains(cvdpTitleAlignmentEh) && alignment_ == value) return;
  alignment_ = value;
  assignedValues_.Include(cvdpTitleAlignmentEh);
  if (TCustomDBAxisGridEh* grid = GetGrid()) grid->LayoutChanged();
}
bool TAxisBarCaptionDefValuesEh::IsAlignmentStored() const {
  TCustomDBAxisGridEh* grid = GetGrid();
  // A set value that equals the grid's current one is not written, so after loading it is
  // inherited again. With no grid to compare against, having been set is enough.
  return assignedValues_.Contains(cvdpTitleAlignmentEh) && (!grid || alignment_ != grid->GetTitleLineMode());
}

TColor TAxisBarCaptionDefValuesEh::GetColor() const {
  if (assignedValues_.Contains(cvdpTitleColorEh)) return color_;
  TCustomDBAxisGridEh* grid = GetGrid();
  return grid ? grid->GetTitleColor() : clBtnFace;
}
// Follows the same rule as SetAlignment, but a colour only needs a repaint, so the grid is
// invalidated rather than laid out again.
void TAxisBarCaptionDefValuesEh::SetColor(TColor value) {
  if (assignedValues_.Contains(cvdpTitleColorEh) && color_ == value) return;
  color_ = value;
  assignedValues_.Include(cvdpTitleColorEh);
  if (TCustomDBAxisGridEh* grid = GetGrid()) grid->Invalidate();
}
bool TAxisBarCaptionDefValuesEh::IsColorStored() const {
  TCustomDBAxisGridEh* grid = GetGrid();
  return assignedValues_.Contains(cvdpTitleColorEh) && (!grid || color_ != grid->GetTitleColor());
}

void TAxisBarCaptionDefValuesEh::SetEndEllipsis(bool value) {
  if (endEllipsis_ == value) return;
  endEllipsis_ = value;
  if (TCustomDBAxisGridEh* grid = GetGrid()) grid->Invalidate();
}
// Asks for a new layout where the ellipsis setter above only repaints. Orientation has no assigned
// flag, so setting the value it already has does nothing.
void TAxisBarCaptionDefValuesEh::SetOrientation(TTextOrientationEh value) {
  if (orientation_ == value) return;
  orientation_ = value;
  if (TCustomDBAxisGridEh* grid = GetGrid()) grid->LayoutChanged();
}

// ======================= Bar defaults =======================

TAxisBarDefValuesEh::TAxisBarDefValuesEh(TCustomDBAxisGridEh* grid)
    : grid_(grid), title_(std::make_unique<TAxisBarCaptionDefValuesEh>(this)) {}
TAxisBarDefValuesEh::~TAxisBarDefValuesEh() = default;

// A descendant that makes its own title kind calls this from its constructor.
void TAxisBarDefValuesEh::InitTitle() { title_.reset(CreateTitleDefValues()); }
// The caller takes ownership: InitTitle hands the result to title_, which frees the plain title
// made by the constructor. A descendant's override cannot be reached while the base constructor
// runs, which is why InitTitle is a separate step.
TAxisBarCaptionDefValuesEh* TAxisBarDefValuesEh::CreateTitleDefValues() {
  return new TAxisBarCaptionDefValuesEh(this);
}
TPersistent* TAxisBarDefValuesEh::GetOwner() const { return grid_; }

void TAxisBarDefValuesEh::InvalidateGrid() {
  if (grid_) grid_->Invalidate();
}

// Values with a repainting setter go through it, and the rest are copied straight into their
// fields. The title object stays the same one and only takes over the source title's values, so
// pointers to it remain good.
void TAxisBarDefValuesEh::Assign(TPersistent* source) {
  auto* src = dynamic_cast<TAxisBarDefValuesEh*>(source);
  if (!src) return TPersistent::Assign(source);
  SetAlwaysShowEditButton(src->alwaysShowEditButton_);
  autoDropDown_ = src->autoDropDown_;
  dblClickNextVal_ = src->dblClickNextVal_;
  dropDownShowTitles_ = src->dropDownShowTitles_;
  dropDownSizing_ = src->dropDownSizing_;
  SetEditButtonDrawBackTime(src->editButtonDrawBackTime_);
  SetEndEllipsis(src->endEllipsis_);
  SetHighlightRequired(src->highlightRequired_);
  SetLayout(src->layout_);
  toolTips_ = src->toolTips_;
  if (title_ && src->title_) title_->Assign(src->title_.get());
}

// This setter and the four after it return early on an unchanged value, so assigning equal
// defaults causes no repaint. InvalidateGrid copes with a missing grid.
void TAxisBarDefValuesEh::SetAlwaysShowEditButton(bool value) {
  if (alwaysShowEditButton_ == value) return;
  alwaysShowEditButton_ = value;
  InvalidateGrid();
}
void TAxisBarDefValuesEh::SetEditButtonDrawBackTime(TEditButtonDrawBackTimeEh value) {
  if (editButtonDrawBackTime_ == value) return;
  editButtonDrawBackTime_ = value;
  InvalidateGrid();
}
void TAxisBarDefValuesEh::SetEndEllipsis(bool value) {
  if (endEllipsis_ == value) return;
  endEllipsis_ = value;
  InvalidateGrid();
}
void TAxisBarDefValuesEh::SetHighlightRequired(bool value) {
  if (highlightRequired_ == value) return;
  highlightRequired_ = value;
  InvalidateGrid();
}
void TAxisBarDefValuesEh::SetLayout(TTextLayout value) {
  if (layout_ == value) return;
  layout_ = value;
  InvalidateGrid();
}

void TCustomColumnDefValuesEh::Published(TPropBuilder<TCustomColumnDefValuesEh>& p) {
  p.Bool(u"AlwaysShowEditButton", &TCustomColumnDefValuesEh::GetAlwaysShowEditButton,
         &TCustomColumnDefValuesEh::SetAlwaysShowEditButton)
      .Default(0);
  p.Bool(u"AutoDropDown", &TCustomColumnDefValuesEh::GetAutoDropDown,
         &TCustomColumnDefValuesEh::SetAutoDropDown)
      .Default(0);
  p.Bool(u"DblClickNextVal", &TCustomColumnDefValuesEh::GetDblClickNextVal,
         &TCustomColumnDefValuesEh::SetDblClickNextVal)
      .Default(0);
  p.Bool(u"DropDownShowTitles", &TCustomColumnDefValuesEh::GetDropDownShowTitles,
         &TCustomColumnDefValuesEh::SetDropDownShowTitles)
      .Default(0);
  p.Bool(u"DropDownSizing", &TCustomColumnDefValuesEh::GetDropDownSizing,
         &TCustomColumnDefValuesEh::SetDropDownSizing)
      .Default(0);
  p.Bool(u"EndEllipsis", &TCustomColumnDefValuesEh::GetEndEllipsis, &TCustomColumnDefValuesEh::SetEndEllipsis)
      .Default(0);
  p.Bool(u"HighlightRequired", &TCustomColumnDefValuesEh::GetHighlightRequired,
         &TCustomColumnDefValuesEh::SetHighlightRequired)
      .Default(0);
  p.Object(u"Title", &TCustomColumnDefValuesEh::GetTitle, &TCustomColumnDefValuesEh::SetTitle);
  p.Bool(u"ToolTips", &TCustomColumnDefValuesEh::GetToolTips, &TCustomColumnDefValuesEh::SetToolTips)
      .Default(0);
}

void TColumnFooterDefValuesEh::Published(TPropBuilder<TColumnFooterDefValuesEh>& p) {
  p.Bool(u"ToolTips", &TColumnFooterDefValuesEh::ToolTips, &TColumnFooterDefValuesEh::ToolTips).Default(0);
}
void TColumnFooterDefValuesEh::Assign(TPersistent* source) {
  auto* src = dynamic_cast<TColumnFooterDefValuesEh*>(source);
  if (!src) return TPersistent::Assign(source);
  ToolTips = src->ToolTips;
}

// ======================= Drop-down box settings =======================

void TColumnDropDownBoxEh::Published(TPropBuilder<TColumnDropDownBoxEh>& p) {
  using C = TColumnDropDownBoxEh;
  // The order of the names fixes the bit of each option: dlgColLinesEh is second, so it is bit 1,
  // which the default 1 << 1 of Options means. The type objects are static because the set type
  // and the properties keep using them by address.
  static const TTypeInfo optionType =
      TTypeInfo::Enum(u"TDBLookupGridEhOption",
                      {u"dlgColumnResizeEh", u"dlgColLinesEh", u"dlgRowLinesEh", u"dlgAutoSortMarkingEh",
                       u"dlgMultiSortMarkingEh", u"dlgAutoFitRowHeightEh"});
  static const TTypeInfo optionsType = TTypeInfo::Set(u"TDBLookupGridEhOptions", &optionType);
  static const TTypeInfo filterType =
      TTypeInfo::Enum(u"TLSAutoFilterTypeEh", {u"lsftBeginsWithEh", u"lsftContainsEh"});
  // The list's own settings are written only once the list exists: saving a form makes no list boxes.
  p.Bool(u"AutoFitColWidths", &C::GetAutoFitColWidths, &C::SetAutoFitColWidths).Default(1);
  // ListExists is asked before the value is read, because reading the value goes through the
  // list's grid.
  p.Object(u"ColumnDefValues", &C::GetColumnDefValues, &C::SetColumnDefValues).Stored(&C::ListExists);
  p.Object(u"Columns", &C::GetColumns, &C::SetColumns).Stored(&C::IsColumnsStored);
  p.Str(u"ListFieldNames", &C::GetListFieldNames, &C::SetListFieldNames);
  p.Object(u"ListSource", &C::GetListSource, &C::SetListSource);
  p.Bool(u"ListSourceAutoFilter", &C::GetListSourceAutoFilter, &C::SetListSourceAutoFilter).Default(0);
  p.Enum(u"ListSourceAutoFilterType", &filterType, &C::GetListSourceAutoFilterType,
         &C::SetListSourceAutoFilterType)
      .Default(lsftBeginsWithEh);
  // A list grid shows its column lines unless told otherwise.
  p.Set(u"Options", &optionsType, &C::GetOptions, &C::SetOptions).Default(1 << 1).Stored(&C::ListExists);
  p.Bool(u"SortLocal", &C::GetSortLocal, &C::SetSortLocal).Default(0).Stored(&C::ListExists);
  p.Bool(u"UseMultiTitle", &C::GetUseMultiTitle, &C::SetUseMultiTitle).Default(0);
}

TColumnDropDownBoxEh::TColumnDropDownBoxEh(TPersistent* owner)
    : owner_(owner), specRow_(std::make_unique<TSpecRowEh>(this)) {}
TColumnDropDownBoxEh::~TColumnDropDownBoxEh() = default;

// Extends the owner's path, so an owner whose path is "Grid.Columns[0]" gives
// "Grid.Columns[0].DropDownBox". With no owner the bare name is returned.
String TColumnDropDownBoxEh::GetNamePath() const {
  return owner_ ? owner_->GetNamePath() + u".DropDownBox" : String(u"DropDownBox");
}

void TColumnDropDownBoxEh::Assign(TPersistent* source) {
  auto* src = dynamic_cast<TColumnDropDownBoxEh*>(source);
  if (!src) return TPersistent::Assign(source);
  align_ = src->align_;
  autoDrop_ = src->autoDrop_;
  autoFitColWidths_ = src->autoFitColWidths_;
  // The list's settings travel only from a list that exists, and only into a list that exists or
  // must be made to take them.
  if (src->ListExists()) {
    // Here and for the columns and options below, the setters write into the list's own grid and
    // not into fields of this object. They do nothing if no such grid or owner can be reached.
    SetColumnDefValues(src->GetColumnDefValues());
    TGridAxisBarsEh* bars = src->GetColumns();
    // Only customized columns are copied. If the source's columns are not customized, this list's
    // own are cleared, so that columns left from earlier settings do not stay behind.
    if (bars && bars->GetState() == csCustomized)
      SetColumns(bars);
    else if (TGridAxisBarsEh* own = GetColumns())
      own->Clear();
    SetOptions(src->GetOptions());
  } else if (ListExists()) {
    // The source has no list and hence no columns to give, so an existing list here loses its
    // columns. The test on ListExists keeps this branch from asking for a list grid that is not
    // there yet.
    if (TGridAxisBarsEh* own = GetColumns()) own->Clear();
  }
  // The field names are stored before SetListSource, which notifies the owner, so an owner that
  // reads them in answer to that call finds the new ones.
  listFieldNames_ = src->listFieldNames_;
  SetListSource(src->listSource_);
  listSourceAutoFilter_ = src->listSourceAutoFilter_;
  listSourceAutoFilterType_ = src->listSourceAutoFilterType_;
  rowHeight_ = src->rowHeight_;
  rowLines_ = src->rowLines_;
  rows_ = src->rows_;
  showTitles_ = src->showTitles_;
  sizable_ = src->sizable_;
  specRow_->Assign(src->specRow_.get());
  useMultiTitle_ = src->useMultiTitle_;
  width_ = src->width_;
}

// The owner is held as a plain TPersistent and is asked here whether it can supply a lookup grid.
// An owner that cannot, or a null one, gives null, and the list properties then read as empty and
// ignore writes.
ILookupGridOwner* TColumnDropDownBoxEh::LookupOwner() const {
  return dynamic_cast<ILookupGridOwner*>(owner_);
}

TCustomDBAxisGridEh* TColumnDropDownBoxEh::ListGrid() const {
  ILookupGridOwner* owner = LookupOwner();
  return owner ? owner->GetLookupGrid() : nullptr;
}

// The list box owns its inner grid.
IAxisGridDataListEh* TColumnDropDownBoxEh::DataList() const {
  // Reaches the list box from the inside out: first its grid, then the grid's owner, which must
  // offer the data list interface. If any step fails the result is null.
  TCustomDBAxisGridEh* grid = ListGrid();
  return grid ? dynamic_cast<IAxisGridDataListEh*>(grid->GetOwner()) : nullptr;
}

bool TColumnDropDownBoxEh::IsColumnsStored() const {
  // ListExists comes first so that the question "is there something to store?" does not itself ask
  // for the list's grid. Only columns in the csCustomized state are worth storing.
  TGridAxisBarsEh* bars = ListExists() ? GetColumns() : nullptr;
  return bars && bars->GetState() == csCustomized;
}

bool TColumnDropDownBoxEh::ListExists() const {
  // A bar is asked through GetDataListBoxIfExists, which reports a list without asking for one. An
  // owner that is not a bar counts as having its list as soon as it supplies the lookup interface.
  if (auto* bar = dynamic_cast<TAxisBarEh*>(owner_)) return bar->GetDataListBoxIfExists() != nullptr;
  return LookupOwner() != nullptr;
}

TGridAxisBarsEh* TColumnDropDownBoxEh::GetColumns() const {
  TCustomDBAxisGridEh* grid = ListGrid();
  return grid ? grid->GetAxisBars() : nullptr;
}
void TColumnDropDownBoxEh::SetColumns(TGridAxisBarsEh* value) {
  if (TCustomDBAxisGridEh* grid = ListGrid()) grid->GetAxisBars()->Assign(value);
}

TAxisBarDefValuesEh* TColumnDropDownBoxEh::GetColumnDefValues() const {
  TCustomDBAxisGridEh* grid = ListGrid();
  return grid ? grid->GetAxisBarDefValues() : nullptr;
}
void TColumnDropDownBoxEh::SetColumnDefValues(TAxisBarDefValuesEh* value) {
  if (TCustomDBAxisGridEh* grid = ListGrid()) grid->GetAxisBarDefValues()->Assign(value);
}

bool TColumnDropDownBoxEh::GetSortLocal() const {
  IAxisGridDataListEh* list = DataList();
  return list && list->GetListSortLocal();
}
void TColumnDropDownBoxEh::SetSortLocal(bool value) {
  if (IAxisGridDataListEh* list = DataList()) list->SetListSortLocal(value);
}

// The value goes to the list, if one can be reached, and is also kept here, so it is not lost when
// there is no list. There is no check for an equal value, so repeating a call passes it on again.
void TColumnDropDownBoxEh::SetRowHeight(Integer value) {
  if (IAxisGridDataListEh* list = DataList()) list->SetListRowHeight(value);
  rowHeight_ = value;
}
void TColumnDropDownBoxEh::SetRowLines(Integer value) {
  if (IAxisGridDataListEh* list = DataList()) list->SetListRowLines(value);
  rowLines_ = value;
}

void TColumnDropDownBoxEh::SetListSource(TDataSource* value) {
  if (listSource_ == value) return;
  // The new source is stored before the owner is told, so an owner that reads it back during
  // ListSourceChanged sees the new one. Setting the same source again sends no notice.
  listSource_ = value;
  if (ILookupGridOwner* owner = LookupOwner()) owner->ListSourceChanged(value);
}

Integer TColumnDropDownBoxEh::GetOptions() const {
  ILookupGridOwner* owner = LookupOwner();
  // Zero is the empty option set, returned when the owner supplies no lookup grid.
  return owner ? owner->GetLookupGridOptions() : 0;
}
void TColumnDropDownBoxEh::SetOptions(Integer value) {
  if (ILookupGridOwner* owner = LookupOwner()) owner->SetLookupGridOptions(value);
}

String TColumnDropDownBoxEh::GetActualListField() const {
  // The names are separated by semicolons and the first one counts: "Name;City" gives "Name",
  // "Name" gives itself, and ";City" gives an empty string.
  const auto pos = listFieldNames_.find(u';');
  return pos == String::npos ? listFieldNames_ : listFieldNames_.substr(0, pos);
}

// The in-memory table's filter reads "*" as a character: its own wildcard stands for any run there.
String TColumnDropDownBoxEh::GetLikeWildcardForSeveralCharacters() const {
  // The data set may be null here; the dynamic_cast then gives null as well, and the result is
  // "*".
  TDataSet* dataSet = listSource_ ? listSource_->GetDataSet() : nullptr;
  if (auto* memTable = dynamic_cast<IMemTableEh*>(dataSet))
    return memTable->GetLikeWildcardForSeveralCharacters();
  return u"*";
}

// ======================= Titles =======================

void TAxisBarTitleEh::Published(TPropBuilder<TAxisBarTitleEh>& p) {
  p.Enum(u"Alignment", TypeInfoAlignment(), &TAxisBarTitleEh::GetAlignment, &TAxisBarTitleEh::SetAlignment)
      .NoDefault()
      .Stored(&TAxisBarTitleEh::IsAlignmentStored);
  p.Str(u"Caption", &TAxisBarTitleEh::GetCaption, &TAxisBarTitleEh::SetCaption)
      .Stored(&TAxisBarTitleEh::IsCaptionStored);
  p.IntIdent(u"Color", TypeInfoColor(), &TAxisBarTitleEh::GetColor, &TAxisBarTitleEh::SetColor)
      .NoDefault()
      .Stored(&TAxisBarTitleEh::IsColorStored);
  // The getter needs the const_cast because GetFont is not a plain read: it first brings an unset
  // font into line with the default font.
  p.Object(
       u"Font", [](const TAxisBarTitleEh* t) { return const_cast<TAxisBarTitleEh*>(t)->GetFont(); },
       &TAxisBarTitleEh::SetFont)
      .Stored(&TAxisBarTitleEh::IsFontStored);
  p.Str(u"Hint", &TAxisBarTitleEh::GetHint, &TAxisBarTitleEh::SetHint);
}

TAxisBarTitleEh::TAxisBarTitleEh(TAxisBarEh* bar) : bar_(bar), font_(std::make_unique<TFont>()) {
  // From here on an edit made directly on the font object reaches FontChanged, which marks the
  // font as set by the title itself.
  font_->OnChange = TNotifyEvent(this, &TAxisBarTitleEh::FontChanged);
}
TAxisBarTitleEh::~TAxisBarTitleEh() = default;
TPersistent* TAxisBarTitleEh::GetOwner() const { return bar_; }

// The flags that tell set values from inherited ones live in the bar, not in the title. The title
// therefore needs a bar that is not null for as long as it is used.
bool TAxisBarTitleEh::Has(TAxisBarEhValue v) const { return bar_->assignedValues_.Contains(v); }
void TAxisBarTitleEh::Add(TAxisBarEhValue v) { bar_->assignedValues_.Include(v); }

void TAxisBarTitleEh::Assign(TPersistent* source) {
  auto* src = dynamic_cast<TAxisBarTitleEh*>(source);
  if (!src) return TPersistent::Assign(source);
  // Only what the source set itself arrives as set.
  if (src->Has(cvTitleAlignment)) SetAlignment(src->alignment_);
  if (src->Has(cvTitleCaption)) SetCaption(src->caption_);
  if (src->Has(cvTitleColor)) SetColor(src->color_);
  if (src->Has(cvTitleFont)) SetFont(src->font_.get());
  if (src->Has(cvTitleEndEllipsis)) SetEndEllipsis(src->endEllipsis_);
  if (src->Has(cvTitleOrientation)) SetOrientation(src->orientation_);
  if (src->Has(cvTitleButton)) SetTitleButton(src->titleButton_);
  if (src->Has(cvTitleToolTips)) SetToolTips(src->toolTips_);
  // The hint has no assigned flag, so it is copied as it is, even when empty. The menu goes
  // through SetPopupMenu so that this bar's grid is registered with it.
  hint_ = src->hint_;
  SetPopupMenu(src->popupMenu_);
}

void TAxisBarTitleEh::SetPopupMenu(TPopupMenu* value) {
  popupMenu_ = value;
  // Asks the menu to tell the grid when it is destroyed, since popupMenu_ is a plain pointer that
  // would otherwise be left pointing at a freed menu.
  if (value && bar_->GetGrid()) value->FreeNotification(bar_->GetGrid());
}

// A bar with a field shows the field's display name; without one it falls back to the field name
// text, so a bar bound to "CITY" that has no field object yet is still titled "CITY".
String TAxisBarTitleEh::DefaultCaption() const {
  TField* f = bar_->GetFieldProp();
  return f ? f->GetDisplayName() : bar_->GetFieldName();
}
// Inheritance has two steps: this asks the grid-wide title defaults, whose GetAlignment in turn
// falls back to the grid's title line mode. A bar title with nothing set thus follows a change at
// either level. DefaultColor works the same way with the grid's title colour.
TAlignment TAxisBarTitleEh::DefaultAlignment() const {
  TCustomDBAxisGridEh* g = bar_->GetGrid();
  return g ? g->GetAxisBarDefValues()->GetTitle()->GetAlignment() : taLeftJustify;
}
TColor TAxisBarTitleEh::DefaultColor() const {
  TCustomDBAxisGridEh* g = bar_->GetGrid();
  return g ? g->GetAxisBarDefValues()->GetTitle()->GetColor() : clBtnFace;
}
TFont* TAxisBarTitleEh::DefaultFont() const {
  TCustomDBAxisGridEh* g = bar_->GetGrid();
  // Without a grid the title's own font is its default. RefreshDefaultFont recognises that case by
  // comparing pointers and leaves the font alone.
  return g ? g->GetFont() : font_.get();
}
bool TAxisBarTitleEh::DefaultEndEllipsis() const {
  TCustomDBAxisGridEh* g = bar_->GetGrid();
  return g && g->GetAxisBarDefValues()->GetTitle()->GetEndEllipsis();
}
TTextOrientationEh TAxisBarTitleEh::DefaultOrientation() const {
  TCustomDBAxisGridEh* g = bar_->GetGrid();
  return g ? g->GetAxisBarDefValues()->GetTitle()->GetOrientation() : tohHorizontal;
}
bool TAxisBarTitleEh::DefaultTitleButton() const {
  TCustomDBAxisGridEh* g = bar_->GetGrid();
  return g && g->GetAxisBarDefValues()->GetTitle()->GetTitleButton();
}
bool TAxisBarTitleEh::DefaultToolTips() const {
  TCustomDBAxisGridEh* g = bar_->GetGrid();
  return g && g->GetAxisBarDefValues()->GetTitle()->GetToolTips();
}

TAlignment TAxisBarTitleEh::GetAlignment() const {
  return Has(cvTitleAlignment) ? alignment_ : DefaultAlignment();
}
void TAxisBarTitleEh::SetAlignment(TAlignment value) {
  // An equal value is skipped only if it was already set here. Setting the value that is currently
  // inherited must still pin it, so that it stays when the grid's default changes.
  if (Has(cvTitleAlignment) && alignment_ == value) return;
  alignment_ = value;
  Add(cvTitleAlignment);
  bar_->Changed(false);
}
String TAxisBarTitleEh::GetCaption() const { return Has(cvTitleCaption) ? caption_ : DefaultCaption(); }
void TAxisBarTitleEh::SetCaption(const String& value) {
  // A bar the grid made from the dataset is not stored: its caption is the field's display label.
  TCustomDBAxisGridEh* grid = bar_->GetGrid();
  if (bar_->IsDefaultBar() && grid && grid->GetDataLink()->GetActive() && bar_->GetField()) {
    // The early return leaves caption_ and its flag untouched, so GetCaption goes on reading the
    // name from the field. This path needs an active data link and a field; otherwise the caption
    // is kept in the title.
    bar_->GetField()->SetDisplayLabel(value);
    return;
  }
  if (Has(cvTitleCaption) && caption_ == value) return;
  caption_ = value;
  Add(cvTitleCaption);
  bar_->Changed(false);
}
TColor TAxisBarTitleEh::GetColor() const { return Has(cvTitleColor) ? color_ : DefaultColor(); }
void TAxisBarTitleEh::SetColor(TColor value) {
  if (Has(cvTitleColor) && color_ == value) return;
  color_ = value;
  Add(cvTitleColor);
  bar_->Changed(false);
}
bool TAxisBarTitleEh::GetEndEllipsis() const {
  return Has(cvTitleEndEllipsis) ? endEllipsis_ : DefaultEndEllipsis();
}
void TAxisBarTitleEh::SetEndEllipsis(bool value) {
  endEllipsis_ = value;
  Add(cvTitleEndEllipsis);
  bar_->Changed(false);
}
TTextOrientationEh TAxisBarTitleEh::GetOrientation() const {
  return Has(cvTitleOrientation) ? orientation_ : DefaultOrientation();
}
void TAxisBarTitleEh::SetOrientation(TTextOrientationEh value) {
  orientation_ = value;
  Add(cvTitleOrientation);
  bar_->Changed(true);
}
bool TAxisBarTitleEh::GetTitleButton() const {
  return Has(cvTitleButton) ? titleButton_ : DefaultTitleButton();
}
void TAxisBarTitleEh::SetTitleButton(bool value) {
  titleButton_ = value;
  Add(cvTitleButton);
}
bool TAxisBarTitleEh::GetToolTips() const { return Has(cvTitleToolTips) ? toolTips_ : DefaultToolTips(); }
void TAxisBarTitleEh::SetToolTips(bool value) {
  toolTips_ = value;
  Add(cvTitleToolTips);
}

void TAxisBarTitleEh::RefreshDefaultFont() {
  // A font the title set itself is never overwritten by the default. The second test stops a
  // nested call while a copy is already under way.
  if (Has(cvTitleFont) || fontSyncing_) return;
  TFont* def = DefaultFont();
  // Comparing first makes repeated GetFont calls cheap, as the font is copied only when the
  // default really differs.
  if (def == font_.get() || FontsEqualEh(font_.get(), def)) return;
  fontSyncing_ = true;
  // Copying the default must not look like an edit by the user, or FontChanged would set
  // cvTitleFont and the title would stop following the grid. The handler is therefore taken off
  // and fontSyncing_ raised for the copy. The scope guard puts both back even if Assign throws.
  auto saved = font_->OnChange;
  font_->OnChange = nullptr;
  auto restore = MakeScopeExit([this, saved] {
    font_->OnChange = saved;
    fontSyncing_ = false;
  });
  font_->Assign(def);
}
TFont* TAxisBarTitleEh::GetFont() {
  RefreshDefaultFont();
  return font_.get();
}
// Copies the attributes into the title's own font and does not keep the pointer, so the caller
// still owns its font. The flag is set by FontChanged, which the copy triggers.
void TAxisBarTitleEh::SetFont(TFont* value) { font_->Assign(value); }
void TAxisBarTitleEh::FontChanged(TObject*) {
  if (fontSyncing_) return;
  Add(cvTitleFont);
  bar_->Changed(false);
}

bool TAxisBarTitleEh::IsCaptionStored() const { return Has(cvTitleCaption); }
// The colour is left out when it matches the inherited one, whereas caption, alignment and font
// are stored whenever they were set.
bool TAxisBarTitleEh::IsColorStored() const { return Has(cvTitleColor) && color_ != DefaultColor(); }
bool TAxisBarTitleEh::IsAlignmentStored() const { return Has(cvTitleAlignment); }
bool TAxisBarTitleEh::IsFontStored() const { return Has(cvTitleFont); }

// Clearing the flags is enough for most values: the getters then ignore the old fields and read
// the defaults. The font is read through its object, so it has to be refreshed, and only after its
// flag is gone, since RefreshDefaultFont returns early while it is set. Hint and popup menu are
// kept.
void TAxisBarTitleEh::RestoreDefaults() {
  for (TAxisBarEhValue v : {cvTitleColor, cvTitleCaption, cvTitleAlignment, cvTitleFont, cvTitleButton,
                            cvTitleEndEllipsis, cvTitleToolTips, cvTitleOrientation})
    bar_->assignedValues_.Exclude(v);
  RefreshDefaultFont();
}

// ======================= Bar edit buttons =======================

TAxisBarEditButtonEh::TAxisBarEditButtonEh(TCollection* collection) : TEditButtonEh(collection) {
  // The bar is found through the owner of the button collection. It stays null if the collection
  // is of another kind or its owner is not a bar.
  if (auto* buttons = dynamic_cast<TEditButtonsEh*>(collection))
    bar_ = dynamic_cast<TAxisBarEh*>(buttons->GetOwner());
  // Must run in this constructor: while the base constructor is running, this class's
  // CreateDropDownFormParams cannot be reached, so only a call from here creates the bar's own
  // kind of parameters.
  RecreateDropDownFormParams();
}

TAxisBarEditButtonEh::TAxisBarEditButtonEh(TWinControl* editControl, int) : TEditButtonEh(editControl, 0) {
  RecreateDropDownFormParams();
}

TDropDownFormCallParamsEh* TAxisBarEditButtonEh::CreateDropDownFormParams() {
  return new TAxisBarDropDownFormCallParamsEh(this);
}

namespace {

// The visibility an action supplies is the action's to store, as on every edit button.
bool VisibleNotSuppliedByActionEh(const TObject* o) {
  const TEditButtonActionLinkEh* link = static_cast<const TEditButtonEh*>(o)->GetActionLink();
  return !link || !link->IsVisibleLinked();
}

}  // namespace

// The defaults are what the constructors give: shown, Alt+Down. A short-cut is stored even while an
// action supplies it: a loaded button keeps its own Alt+Down over the action's.
void TAxisBarVisibleEditButtonEh::Published(TPropBuilder<TAxisBarVisibleEditButtonEh>& p) {
  using C = TAxisBarVisibleEditButtonEh;
  p.Ordinal(u"ShortCut", TypeInfoInteger(), &C::GetShortCut, &C::SetShortCut)
      .Default(ShortCut(VK_DOWN, {ssAlt}));
  p.Bool(
       u"Visible", [](const C* b) { return b->GetVisible(); }, [](C* b, bool v) { b->SetVisible(v); })
      .Default(true)
      .Stored(std::function<bool(const TObject*)>(VisibleNotSuppliedByActionEh));
}

TAxisBarVisibleEditButtonEh::TAxisBarVisibleEditButtonEh(TCollection* collection)
    : TAxisBarEditButtonEh(collection) {
  // This value and the visibility below must match the defaults in Published. A value equal to its
  // default is not written, so a loaded button gets whatever the constructor gave it.
  SetShortCut(ShortCut(VK_DOWN, {ssAlt}));
  SetVisible(true);
}

TAxisBarVisibleEditButtonEh::TAxisBarVisibleEditButtonEh(TWinControl* editControl, int)
    : TAxisBarEditButtonEh(editControl, 0) {
  SetShortCut(ShortCut(VK_DOWN, {ssAlt}));
  SetVisible(true);
}

void TAxisBarMainEditButtonEh::Published(TPropBuilder<TAxisBarMainEditButtonEh>& p) {
  using C = TAxisBarMainEditButtonEh;
  // Reads the effective visibility, which may come from the bar, but writes it only when it was
  // set explicitly. Loading the property goes through SetVisible, which marks it as explicit
  // again.
  p.Bool(
       u"Visible", [](const C* b) { return b->GetVisible(); }, [](C* b, bool v) { b->SetVisible(v); })
      .NoDefault()
      .Stored(&C::GetVisibleStored);
  p.Bool(u"VisibleStored", &C::GetVisibleStored, &C::SetVisibleStored).Default(false);
}

TAxisBarMainEditButtonEh::TAxisBarMainEditButtonEh(TAxisBarEh* bar) : TAxisBarEditButtonEh(nullptr, 0) {
  bar_ = bar;
  // The base constructor has already created the parameters, so the handler is attached to the
  // object that stays. It holds the bar as a plain pointer, so the bar must outlive the
  // parameters.
  GetDropDownFormParams()->OnCheckDataIsReadOnly = [bar](bool& readOnly) {
    bar->CheckDropDownReadOnly(readOnly);
  };
}

void TAxisBarMainEditButtonEh::Assign(TPersistent* source) {
  TAxisBarEditButtonEh::Assign(source);
  auto* src = dynamic_cast<TAxisBarMainEditButtonEh*>(source);
  if (!src) return;
  // The base accessors are named outright to copy the raw flag. This class's GetVisible could
  // return the bar's default instead, and its SetVisible would force visibleStored_ to true
  // whatever the source has.
  TEditButtonEh::SetVisible(src->TEditButtonEh::GetVisible());
  visibleStored_ = src->visibleStored_;
}

// The inherited flag counts only while visibleStored_ is true. Otherwise the answer is worked out
// from the bar on each call, so it follows changes of field, bar type or read-only state.
bool TAxisBarMainEditButtonEh::GetVisible() const {
  return visibleStored_ ? TEditButtonEh::GetVisible() : DefaultVisible();
}

void TAxisBarMainEditButtonEh::SetVisible(bool value) {
  if (visibleStored_ && TEditButtonEh::GetVisible() == value) return;
  visibleStored_ = true;
  // The raw flag may already equal the new value while the button looked different. With the raw
  // flag false and a default of true, SetVisible(false) hides a button that was showing, yet the
  // base setter would see no change, so the notice is sent directly.
  if (TEditButtonEh::GetVisible() == value)
    NotifyChanged();
  else
    TEditButtonEh::SetVisible(value);
}

void TAxisBarMainEditButtonEh::SetVisibleStored(bool value) {
  if (visibleStored_ == value) return;
  // Either way the button goes on showing as it did.
  TEditButtonEh::SetVisible(DefaultVisible());
  visibleStored_ = value;
  NotifyChanged();
}

// Decides from the bar whether a button makes sense, with the first matching rule winning. Lookup
// bars and data lists get one even when read-only, while pick lists and date fields need a bar
// that can be edited. A drop-down form, given as an object or by class name, is the last reason.
bool TAxisBarMainEditButtonEh::DefaultVisible() const {
  if (!bar_) return false;
  if (bar_->LookupActive()) return true;
  const TAxisBarEhType type = bar_->GetBarType();
  if ((type == ctPickList || type == ctKeyPickList) && !bar_->GetReadOnly()) return true;
  if (type == ctDataList) return true;
  TField* f = bar_->GetFieldProp();
  if (f && !bar_->GetReadOnly() &&
      (f->GetDataType() == ftDate || f->GetDataType() == ftDateTime || f->GetDataType() == ftTimeStamp))
    return true;
  const TDropDownFormCallParamsEh* form = GetDropDownFormParams();
  return form->GetDropDownForm() || !form->GetDropDownFormClassName().empty();
}

// Folds visibility and style into one value: automatic while visibility is not set explicitly,
// none when it is explicitly hidden, otherwise the matching style. A button style with no
// counterpart here reads as cbsAuto.
TCellButtonStyleEh TAxisBarMainEditButtonEh::GetAxisBarButtonStyle() const {
  if (!visibleStored_) return TCellButtonStyleEh::cbsAuto;
  if (!TEditButtonEh::GetVisible()) return TCellButtonStyleEh::cbsNone;
  switch (GetStyle()) {
    case ebsDropDownEh:
      return TCellButtonStyleEh::cbsDropDown;
    case ebsEllipsisEh:
      return TCellButtonStyleEh::cbsEllipsis;
    case ebsUpDownEh:
      return TCellButtonStyleEh::cbsUpDown;
    case ebsAltDropDownEh:
      return TCellButtonStyleEh::cbsAltDropDown;
    case ebsAltUpDownEh:
      return TCellButtonStyleEh::cbsAltUpDown;
    default:
      return TCellButtonStyleEh::cbsAuto;
  }
}

void TAxisBarMainEditButtonEh::SetAxisBarButtonStyle(TCellButtonStyleEh value) {
  // Compares with the derived value, so asking for cbsAuto while visibility is not explicit
  // changes nothing.
  if (GetAxisBarButtonStyle() == value) return;
  switch (value) {
    case TCellButtonStyleEh::cbsAuto:
      // Automatic means that visibility is no longer explicit, so GetVisible goes back to the
      // bar's default. The button style is left as it was.
      SetVisibleStored(false);
      return;
    case TCellButtonStyleEh::cbsNone:
      SetVisible(false);
      SetStyle(ebsDropDownEh);
      return;
    case TCellButtonStyleEh::cbsEllipsis:
      SetStyle(ebsEllipsisEh);
      break;
    case TCellButtonStyleEh::cbsUpDown:
      SetStyle(ebsUpDownEh);
      break;
    case TCellButtonStyleEh::cbsAltUpDown:
      SetStyle(ebsAltUpDownEh);
      break;
    case TCellButtonStyleEh::cbsAltDropDown:
      SetStyle(ebsAltDropDownEh);
      break;
    case TCellButtonStyleEh::cbsDropDown:
      SetStyle(ebsDropDownEh);
      break;
  }
  // Reached by the styles that show a button. SetVisible also makes visibility explicit, without
  // which GetAxisBarButtonStyle would go on reporting cbsAuto whatever style was just set.
  SetVisible(true);
}

// Gives the bar's setting, or edbtAlwaysEh for a button without a bar.
TEditButtonDrawBackTimeEh TAxisBarMainEditButtonEh::DefaultDrawBackTime() const {
  return bar_ ? bar_->GetEditButtonDrawBackTime() : edbtAlwaysEh;
}

TAxisBarEditButtonsEh::TAxisBarEditButtonsEh(TAxisBarEh* bar, TClass itemClass)
    : TEditButtonsEh(bar, itemClass) {}

// ======================= Unit routines =======================

TColor MixAndLightenColors(TColor a, TColor b, bool contrast) {
  // System colours such as clBtnFace are not RGB values and must be resolved before they are split
  // into channels.
  const TColorRef x = ColorToRGB(a), y = ColorToRGB(b);
  const auto channel = [contrast](Integer p, Integer q) {
    const double m = p + (q - p) * 0.5;
    // Takes the midpoint of the two channels and moves it 60% of the way to 225. For 0 and 255 the
    // midpoint is 127.5, which becomes 127.5 + 97.5 * 0.6 = 186.
    double v = m + (225 - m) * 0.6;
    // Pushes the value away from 122 by a quarter of its distance: 186 becomes 186 + 64 * 0.25 =
    // 202. Two white channels reach 237 before this step and 265.75 after it, which is why the
    // result is clamped to 255.
    if (contrast) v -= (122 - v) * 0.25;
    return static_cast<Integer>(std::clamp(std::nearbyint(v), 0.0, 255.0));
  };
  return static_cast<TColor>(RGB(channel(GetRValue(x), GetRValue(y)), channel(GetGValue(x), GetGValue(y)),
                                 channel(GetBValue(x), GetBValue(y))));
}

bool IsMemoFieldTypeEh(TFieldType type) { return type == ftMemo || type == ftOraClob || type == ftWideMemo; }

Integer FieldAsIntegerInRangeEh(TField* field, Integer defaultValue) {
  if (!field || field->IsNull()) return defaultValue;
  const double v = field->GetAsFloat();
  // The range is checked before the cast, because converting a double outside the Integer range is
  // undefined in C++. The last test rejects fractions such as 2.5, and NaN too, since NaN is
  // unequal even to itself. A rejected value gives defaultValue and is not rounded or clipped.
  if (v < -2147483648.0 || v > 2147483647.0 || v != std::floor(v)) return defaultValue;
  return static_cast<Integer>(v);
}

// Finds which date and time parts a bar shows. The bar's own display format comes first, then the
// field's, and only without either does the field's class decide. With no format and no field the
// set is empty.
TCalendarDateTimeUnitsEh BarDateTimeUnitsEh(TAxisBarEh* bar) {
  TField* field = bar->GetField();
  String format = bar->GetDisplayFormat();
  if (format.empty()) {
    // The cast also copes with a null field, so a bar without one just keeps the empty format.
    if (auto* dateTime = dynamic_cast<TDateTimeField*>(field)) format = dateTime->GetDisplayFormat();
    if (auto* stamp = dynamic_cast<TSQLTimeStampField*>(field)) format = stamp->GetDisplayFormat();
  }
  if (!format.empty()) {
    TCalendarDateTimeUnitsEh units;
    // Called for the units it fills in; its return value is not needed here.
    FormatHasAmPmEh(format, units);
    return units;
  }
  if (!field) return {};
  // The date-only and time-only classes are tested before the general date-time class. In the VCL
  // both descend from TDateTimeField, so the wider test placed first would claim them and report
  // all six units.
  if (dynamic_cast<TDateField*>(field)) return {cdtuYearEh, cdtuMonthEh, cdtuDayEh};
  if (dynamic_cast<TTimeField*>(field)) return {cdtuHourEh, cdtuMinuteEh, cdtuSecondEh};
  if (dynamic_cast<TDateTimeField*>(field) || dynamic_cast<TSQLTimeStampField*>(field))
    return {cdtuYearEh, cdtuMonthEh, cdtuDayEh, cdtuHourEh, cdtuMinuteEh, cdtuSecondEh};
  return {};
}
