// The data grid's columns and titles, their collection with its change reaction, tab order and stored
// order, the grid-wide column defaults and the area parameter objects.
#include <algorithm>
#include <functional>
#include <memory>

#include "gridlib/base/GridLibCore.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/InplaceFilterEditEh.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "platform/classes/StringList.h"
#include "platform/graphics/ImageList.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

// ======================= Title =======================

namespace {

// The type info is a static built on the first call; later calls return the same address, so
// callers share it and must not free it.
const TTypeInfo* TypeInfoSortMarkerEh() {
  static const TTypeInfo info = TTypeInfo::Enum(u"TSortMarkerEh", {u"smNoneEh", u"smDownEh", u"smUpEh"});
  return &info;
}

const TTypeInfo* TypeInfoTitleOrientationEh() {
  static const TTypeInfo info = TTypeInfo::Enum(u"TTextOrientationEh", {u"tohHorizontal", u"tohVertical"});
  return &info;
}

// A flagged title value is written only once the title set it.
std::function<bool(const TObject*)> TitleValueStored(TAxisBarEhValue flag) {
  // The cast is unchecked, so the returned predicate may be attached only to properties of
  // TColumnTitleEh. It looks at the assigned-value set of the column that owns the title, since
  // that is where the flags live, not in the title.
  return [flag](const TObject* o) {
    return static_cast<const TColumnTitleEh*>(o)->GetAxisBar()->GetAssignedValues().Contains(flag);
  };
}

}  // namespace

// The digits of a multi-column sort index are measured and drawn in a small font of their own, as
// high as the down marker's picture less one pixel.
TFont* DBGridSortIndexFont() {
  // The lambda runs once, on the first call, and later callers get the same font object. It is
  // shared by measuring and drawing, so a caller should copy it with Assign and not change it.
  static TFont* font = [] {
    auto* f = new TFont();
    f->SetName(u"Arial");
    RegisterGraphicsResources();
    TBitmap marker;
    LoadBitmapFromResourceEh(&marker, u"DBSMDOWNEH");
    // A negative font height asks for the height of the characters themselves, without the leading
    // above them. A marker picture 9 pixels high gives 1 - 9 = -8, so digits of 8 pixels.
    f->SetHeight(1 - marker.GetHeight());
    return f;
  }();
  return font;
}

// Values that can follow the grid have no fixed default to compare with, so they are NoDefault and
// a stored test decides whether they are written. ImageIndex, SortIndex and SortMarker have no
// such link to the grid and are left out when they equal their plain default.
void TColumnTitleEh::Published(TPropBuilder<TColumnTitleEh>& p) {
  p.Bool(u"EndEllipsis", &TAxisBarTitleEh::GetEndEllipsis, &TAxisBarTitleEh::SetEndEllipsis)
      .NoDefault()
      .Stored(TitleValueStored(cvTitleEndEllipsis));
  p.Int(u"ImageIndex", &TColumnTitleEh::GetImageIndex, &TColumnTitleEh::SetImageIndex).Default(-1);
  p.Enum(u"Orientation", TypeInfoTitleOrientationEh(), &TAxisBarTitleEh::GetOrientation,
         &TAxisBarTitleEh::SetOrientation)
      .NoDefault()
      .Stored(TitleValueStored(cvTitleOrientation));
  p.Bool(u"TitleButton", &TAxisBarTitleEh::GetTitleButton, &TAxisBarTitleEh::SetTitleButton)
      .NoDefault()
      .Stored(TitleValueStored(cvTitleButton));
  p.Bool(u"ToolTips", &TAxisBarTitleEh::GetToolTips, &TAxisBarTitleEh::SetToolTips)
      .NoDefault()
      .Stored(TitleValueStored(cvTitleToolTips));
  p.Bool(u"ShowImageAndText", &TColumnTitleEh::GetShowImageAndText, &TColumnTitleEh::SetShowImageAndText)
      .NoDefault()
      .Stored(&TColumnTitleEh::GetShowImageAndTextStored);
  p.Int(u"SortIndex", &TColumnTitleEh::GetSortIndex, &TColumnTitleEh::SetSortIndex).Default(0);
  p.Enum(u"SortMarker", TypeInfoSortMarkerEh(), &TColumnTitleEh::GetSortMarker,
         &TColumnTitleEh::SetSortMarker)
      .Default(smNoneEh);
}

TColumnEh* TColumnTitleEh::GetColumn() const { return static_cast<TColumnEh*>(GetAxisBar()); }

// The image fields are copied raw, the flag together with its value, so a title that follows the
// grid's default goes on following it. The sort values go through their setters: inside a
// collection update or while loading these only store, otherwise they also keep the grid's list of
// marked columns in step.
void TColumnTitleEh::Assign(TPersistent* source) {
  TAxisBarTitleEh::Assign(source);
  if (auto* src = dynamic_cast<TColumnTitleEh*>(source)) {
    imageIndex_ = src->imageIndex_;
    showImageAndText_ = src->showImageAndText_;
    showImageAndTextStored_ = src->showImageAndTextStored_;
    SetSortIndex(src->sortIndex_);
    SetSortMarker(src->sortMarker_);
  }
}

// A form being read sets markers and indexes before the grid's options: they are stored as read.
bool TColumnTitleEh::CollectionUpdating() const {
  TCollection* collection = GetColumn()->GetCollection();
  TCustomDBGridEh* grid = GetColumn()->GetDBGrid();
  return (collection && collection->GetUpdateCount() > 0) || (grid && grid->IsLoading());
}

// The grid keeps the marked columns in sort order; the index is the 1-based place in that list.
void TColumnTitleEh::SetSortMarker(TSortMarkerEh value) {
  // The new marker is stored before the grid is looked at, so it holds even for a column without a
  // grid. What follows only keeps the indexes and the marked list true to it: a change from down
  // to up under multi-sorting touches neither.
  if (sortMarker_ == value) return;
  const TSortMarkerEh old = sortMarker_;
  sortMarker_ = value;
  TColumnEh* column = GetColumn();
  TCustomDBGridEh* grid = column->GetDBGrid();
  if (!grid || CollectionUpdating()) return;
  TDBGridColumnsEh* columns = grid->GetColumns();
  TColumnsEhList* marked = grid->GetSortMarkedColumns();
  const bool set = old == smNoneEh, cleared = value == smNoneEh;
  if (grid->GetOptionsEh().Contains(dghMultiSortMarking)) {
    // A newly marked column goes to the end of the sort order. Its own index is still 0 here, so
    // it is not counted: with two columns marked already it gets 2 + 1 = 3, which is also its
    // place in the marked list.
    if (set && sortIndex_ == 0) {
      Integer already = 0;
      for (Integer i = 0; i < columns->GetCount(); ++i)
        if (columns->GetColumn(i)->GetTitle()->sortIndex_ != 0) ++already;
      sortIndex_ = already + 1;
      marked->Add(column);
    } else if (cleared && sortIndex_ != 0) {
      // Columns behind the cleared one move up so that the indexes stay without gaps. With indexes
      // 1, 2 and 3, clearing the first leaves 1 and 2. This column's own index is reset only after
      // the loop, because the loop compares with it.
      for (Integer i = 0; i < columns->GetCount(); ++i) {
        TColumnTitleEh* other = columns->GetColumn(i)->GetTitle();
        if (other->sortIndex_ > sortIndex_) --other->sortIndex_;
      }
      marked->Remove(column);
      sortIndex_ = 0;
    }
  } else if (!cleared) {
    // Without multi-sorting one column at most stays marked. The inner call takes the branch for a
    // cleared marker, which does not visit other columns, so the recursion is one level deep. That
    // branch empties the marked list, which is why this column is added after the loop.
    for (Integer i = 0; i < columns->GetCount(); ++i) {
      TColumnTitleEh* other = columns->GetColumn(i)->GetTitle();
      if (other != this && other->sortMarker_ != smNoneEh) other->SetSortMarker(smNoneEh);
    }
    sortIndex_ = 1;
    marked->Clear();
    marked->Add(column);
  } else {
    sortIndex_ = 0;
    marked->Clear();
  }
  column->Changed(false);
}

// Outside an update a marked column trades places in the sort order with the column at that place.
void TColumnTitleEh::SetSortIndex(Integer value) {
  // Negative places count as 0. In an update or without a grid the index is stored as given;
  // otherwise a column without a marker has no place to change and the call does nothing.
  value = std::max<Integer>(0, value);
  if (sortIndex_ == value) return;
  TColumnEh* column = GetColumn();
  TCustomDBGridEh* grid = column->GetDBGrid();
  if (!grid || CollectionUpdating()) {
    sortIndex_ = value;
    return;
  }
  if (sortMarker_ == smNoneEh) return;
  TDBGridColumnsEh* columns = grid->GetColumns();
  TColumnsEhList* marked = grid->GetSortMarkedColumns();
  // The order is changed by a swap, never by an insertion: with A, B and C at 1, 2 and 3, giving C
  // the place 1 leaves C, B, A. The list entries and the two indexes are exchanged together, since
  // each must describe the same order. If no other column holds the wanted place, nothing changes.
  for (Integer i = 0; i < columns->GetCount(); ++i) {
    TColumnEh* other = columns->GetColumn(i);
    if (other == column || other->GetTitle()->sortIndex_ != value) continue;
    const Integer mine = marked->IndexOf(column), theirs = marked->IndexOf(other);
    if (mine >= 0 && theirs >= 0) {
      marked->SetAxisBar(mine, other);
      marked->SetAxisBar(theirs, column);
    }
    other->GetTitle()->sortIndex_ = sortIndex_;
    sortIndex_ = value;
    column->Changed(false);
    return;
  }
}

// Unlike SetNextSortMarkerValue this never returns to the unmarked state: none and up both lead to
// down, and down leads to up.
void TColumnTitleEh::NextSortMarker() { SetSortMarker(sortMarker_ == smDownEh ? smUpEh : smDownEh); }

// With keepMulti the marker runs through a full circle from the state the center names first:
// none, down, up, none, or none, up, down, none. Without it the other columns lose their markers
// first, and this one then flips between down and up without going back to none.
void TColumnTitleEh::SetNextSortMarkerValue(bool keepMulti) {
  TColumnEh* column = GetColumn();
  TCustomDBGridEh* grid = column->GetDBGrid();
  if (!keepMulti && grid) {
    TDBGridColumnsEh* columns = grid->GetColumns();
    for (Integer i = 0; i < columns->GetCount(); ++i) {
      TColumnTitleEh* other = columns->GetColumn(i)->GetTitle();
      // The other columns are cleared before this one is marked. Under multi-sorting each clearing
      // closes the gap in the indexes, so a column marked afterwards becomes the first in the
      // order.
      if (other != this) other->SetSortMarker(smNoneEh);
    }
  }
  TDBGridEhCenter* center = grid ? grid->GetCenter() : nullptr;
  const TSortMarkerEh first = center ? center->GetFirstSortMarkerState(grid, column) : smDownEh;
  switch (sortMarker_) {
    case smNoneEh:
      SetSortMarker(first);
      break;
    case smDownEh:
      SetSortMarker(keepMulti && first == smUpEh ? smNoneEh : smUpEh);
      break;
    case smUpEh:
      SetSortMarker(keepMulti && first == smDownEh ? smNoneEh : smDownEh);
      break;
  }
}

// The marker glyph is 16 pixels with its margins; with several marked columns the index follows it.
// A column too narrow for both drops the glyph, then the index too.
Integer TColumnTitleEh::GetSortMarkingWidth() const {
  // Index 0 stands for a column outside the sort order, so no room is kept for a marker.
  if (sortIndex_ == 0) return 0;
  Integer width = 16;
  TCustomDBGridEh* grid = GetColumn()->GetDBGrid();
  if (grid && grid->GetSortMarkedColumns()->GetCount() >= 2) {
    TCanvas* canvas = GetScreenCanvasEh();
    // The screen canvas is shared and keeps the font of its last user, so the font is set before
    // measuring. The digits are measured in the same small font in which they are drawn.
    canvas->GetFont()->Assign(DBGridSortIndexFont());
    width += canvas->TextWidth(IntToStr(sortIndex_));
  }
  const Integer room = GetColumn()->GetWidth() - 4;
  // With a 6 pixel digit the full width is 16 + 6 = 22. A column of 24 leaves 24 - 4 = 20, so the
  // width drops to 22 - 14 = 8 and fits. A column of 10 leaves 6, where 8 does not fit either, and
  // the result is 0.
  if (width > room) width -= 14;
  if (width > room) width = 0;
  return width;
}

Integer TColumnTitleEh::GetFilterButtonAreaWidth() const {
  TCustomDBGridEh* grid = GetColumn()->GetDBGrid();
  // The column's own filter is asked last on purpose: GetSTFilter makes the filter object on first
  // use, and the earlier tests spare columns that cost when the grid shows no filter in its
  // titles.
  if (!grid || !grid->GetSTFilter()->GetVisible() ||
      grid->GetSTFilter()->GetLocation() != stflInTitleFilterEh || !GetColumn()->GetSTFilter()->GetVisible())
    return 0;
  if (!grid->GetFlat()) return GetSystemMetrics(SM_CXVSCROLL);
  return DefaultEditButtonWidthEh() + (ThemesEnabledEh() ? 0 : 1);
}

Integer TColumnTitleEh::ImageAreaWidth() const {
  TCustomDBGridEh* grid = GetColumn()->GetDBGrid();
  TCustomImageList* images = grid ? grid->GetTitleParams()->GetImages() : nullptr;
  // An image index of -1 means no image. Otherwise the title gives up the list's width and 2
  // pixels more, so 16 pixel images take 18.
  return images && imageIndex_ != -1 ? images->GetWidth() + 2 : 0;
}

// The title has its own value only while the stored flag is set. Without the flag it follows the
// grid-wide column defaults, and a column outside a grid reads false.
bool TColumnTitleEh::GetShowImageAndText() const {
  if (showImageAndTextStored_) return showImageAndText_;
  TCustomDBGridEh* grid = GetColumn()->GetDBGrid();
  return grid && grid->GetColumnDefValues()->GetTitle()->GetShowImageAndText();
}

void TColumnTitleEh::SetShowImageAndText(bool value) {
  // The early exit also asks for the stored flag. Setting the value that already applies through
  // the defaults must still make it the title's own, or a later change of the defaults would alter
  // it.
  if (showImageAndTextStored_ && showImageAndText_ == value) return;
  showImageAndText_ = value;
  showImageAndTextStored_ = true;
  if (TCustomDBGridEh* grid = GetColumn()->GetDBGrid()) grid->Invalidate();
}

void TColumnTitleEh::SetShowImageAndTextStored(bool value) {
  if (value == showImageAndTextStored_) return;
  // The value in effect is taken over before the flag is set, because GetShowImageAndText reads
  // the flag. Turned on this way, the title looks the same as before and merely stops following
  // the defaults.
  if (value) showImageAndText_ = GetShowImageAndText();
  showImageAndTextStored_ = value;
  if (TCustomDBGridEh* grid = GetColumn()->GetDBGrid()) grid->Invalidate();
}

void TColumnTitleEh::SetImageIndex(TImageIndex value) {
  if (imageIndex_ == value) return;
  imageIndex_ = value;
  TCustomDBGridEh* grid = GetColumn()->GetDBGrid();
  // The image takes room in the title, so a new index calls for a layout and not just a repaint.
  // During loading or a collection update the layout is left to the end of that operation.
  if (grid && !CollectionUpdating()) grid->LayoutChanged();
}

TFont* TColumnTitleEh::DefaultFont() const {
  TCustomDBGridEh* grid = GetColumn()->GetDBGrid();
  return grid ? grid->GetTitleParams()->GetFont() : TAxisBarTitleEh::DefaultFont();
}

// ======================= Column =======================

TColumnEh::TColumnEh(TCollection* collection) : TBaseColumnEh(collection) {
  InitTitle();
  autoFitColWidth_ = true;
  initWidth_ = GetWidth();
}

TColumnEh::~TColumnEh() {
  // The grid's column selection holds plain pointers. While the grid itself goes, its selection is
  // gone before its columns, and the cast finds no data grid.
  if (TCustomDBGridEh* grid = GetDBGrid()) {
    // Every place in the grid that holds this column by plain pointer has to let go of it here:
    // the selection, the sort list, the grouping and the base column of vertical moves. A new
    // pointer to a column kept in the grid needs a line here too.
    if (TDBGridEhSelection* selection = grid->GetSelection()) selection->GetColumns()->ColumnGone(this);
    if (TColumnsEhList* sorted = grid->GetSortMarkedColumns()) sorted->Remove(this);
    grid->GroupingColumnDeleting(this);
    if (grid->GetColumns()->upDownBaseColumn_ == this) grid->GetColumns()->upDownBaseColumn_ = nullptr;
    // Filter editing of this column ends without storing the text: a parse error must not leave a
    // destructor, and the condition goes with the column.
    TInplaceFilterEditEh* edit = grid->GetFilterEdit();
    if (edit && edit->GetColumn() == this) {
      // The edit is detached before it is hidden, so nothing that runs while it hides can reach
      // this column through it. The grid's edit mode and filter column are then reset by hand.
      edit->SetColumn(nullptr);
      edit->Hide();
      grid->filterEditMode_ = false;
      grid->filterCol_ = -1;
      grid->Invalidate();
    }
  }
}

// The list is kept after the first request until ResetFieldValueList drops it. The filter's own
// list source comes before the memory table. The filter field is tested directly, so that asking
// for values does not make a filter. With neither source the result is null, and the next call
// looks again.
std::shared_ptr<IMemTableDataFieldValueListEh> TColumnEh::GetCurrentFieldValueList() {
  if (fieldValueList_) return fieldValueList_;
  TCustomDBGridEh* grid = GetDBGrid();
  if (stFilter_ && stFilter_->GetListSource())
    fieldValueList_ = stFilter_->GetFieldValueList();
  else if (IMemTableEh* memTable = grid ? grid->GetIntMemTable() : nullptr)
    fieldValueList_ = memTable->CreateFieldValueList(GetFieldName());
  return fieldValueList_;
}

// The result is null for a column outside a data grid, and also late in the grid's destruction,
// when the object is no longer a TCustomDBGridEh. Callers therefore have to test it.
TCustomDBGridEh* TColumnEh::GetDBGrid() const { return dynamic_cast<TCustomDBGridEh*>(GetGrid()); }

// While the grid is placing the edit box, placeBoxRow_ names the row it is placed on, and that row
// decides about the button. Otherwise it is the current row.
bool TColumnEh::CanShowEditButton() {
  TCustomDBGridEh* grid = GetDBGrid();
  return grid ? grid->IsDrawEditButton(this, grid->placeBoxRow_ >= 0 ? grid->placeBoxRow_ : grid->GetRow())
              : TBaseColumnEh::CanShowEditButton();
}

Integer TColumnEh::GetDataCellHorzOffset() {
  TCustomDBGridEh* grid = GetDBGrid();
  TDBGridEhStyle* style = grid ? grid->GetStyle() : nullptr;
  return style ? style->GetDataCellHorzOffset(grid, this) : TBaseColumnEh::GetDataCellHorzOffset();
}

TAxisBarTitleEh* TColumnEh::CreateTitle() { return new TColumnTitleEh(this); }
TCellButtonsEh* TColumnEh::CreateCellButtons() { return new TDBGridCellButtonsEh(this); }

void TColumnEh::DropDownSpecRowChanged() {
  TBaseColumnEh::DropDownSpecRowChanged();
  if (TCustomDBGridEh* grid = GetDBGrid()) grid->LookupValuesChanged(this);
}
// The unchecked cast holds because CreateCellButtons of this class makes a TDBGridCellButtonsEh. A
// descendant that overrides it must keep to that type.
TDBGridCellButtonsEh* TColumnEh::GetDBGridCellButtons() const {
  return static_cast<TDBGridCellButtonsEh*>(GetCellButtons());
}

// ======================= Cell buttons =======================

void TDBGridCellButtonEh::Published(TPropBuilder<TDBGridCellButtonEh>& p) {
  p.Event(u"OnDraw", &TDBGridCellButtonEh::OnDraw, u"TDBGridCellButtonDrawEventEh");
  p.Event(u"OnGetEnabledState", &TDBGridCellButtonEh::OnGetEnabledState,
          u"TDBGridCellButtonGetEnabledEventEh");
  p.Event(u"OnMouseClick", &TDBGridCellButtonEh::OnMouseClick, u"TDBGridCellButtonMouseEventEh");
  p.Event(u"OnMouseDown", &TDBGridCellButtonEh::OnMouseDown, u"TDBGridCellButtonMouseEventEh");
}

TDBGridCellButtonEh::TDBGridCellButtonEh(TCollection* collection) : TCellButtonEh(collection) {
  ForwardBaseEvents();
}

TColumnEh* TDBGridCellButtonEh::GetColumn() const { return dynamic_cast<TColumnEh*>(GetAxisBar()); }

// The bar's handlers call the data-grid ones; without those they change nothing, as no handler would.
void TDBGridCellButtonEh::ForwardBaseEvents() {
  TCellButtonEh::OnDraw = [this](TCustomDBAxisGridEh* grid, TAxisBarEh* bar, TCellButtonEh*, TCanvas* canvas,
                                 TGridCoord cell, TGridCoord areaCell, const TRect& rect,
                                 TCellButtonDrawParamsEh* params, bool& handled) {
    if (OnDraw)
      OnDraw(dynamic_cast<TCustomDBGridEh*>(grid), dynamic_cast<TColumnEh*>(bar), this, canvas, cell,
             areaCell, rect, params, handled);
  };
  TCellButtonEh::OnGetEnabledState = [this](TCustomDBAxisGridEh* grid, TAxisBarEh* bar, TCellButtonEh*,
                                            bool& enabled) {
    if (OnGetEnabledState)
      OnGetEnabledState(dynamic_cast<TCustomDBGridEh*>(grid), dynamic_cast<TColumnEh*>(bar), this, enabled);
  };
  // A pointer to the member is captured and not the handler itself, so one adapter body serves
  // both mouse events and still reads the handler that is set when the click comes.
  const auto mouse = [this](TDBGridCellButtonMouseEventEh TDBGridCellButtonEh::*event) {
    return [this, event](TCustomDBAxisGridEh* grid, TAxisBarEh* bar, TCellButtonEh*, TMouseButton button,
                         TShiftState shift, TPoint inButtonPos, TCellButtonMouseParamsEh* params,
                         bool& handled) {
      if (this->*event)
        (this->*event)(dynamic_cast<TCustomDBGridEh*>(grid), dynamic_cast<TColumnEh*>(bar), this, button,
                       shift, inButtonPos, params, handled);
    };
  };
  TCellButtonEh::OnMouseClick = mouse(&TDBGridCellButtonEh::OnMouseClick);
  TCellButtonEh::OnMouseDown = mouse(&TDBGridCellButtonEh::OnMouseDown);
}

void TDBGridCellButtonEh::Assign(TPersistent* source) {
  TCellButtonEh::Assign(source);
  auto* src = dynamic_cast<TDBGridCellButtonEh*>(source);
  if (!src) return;
  // The copied bar handlers would call the source's own.
  ForwardBaseEvents();
  OnDraw = src->OnDraw;
  OnGetEnabledState = src->OnGetEnabledState;
  OnMouseClick = src->OnMouseClick;
  OnMouseDown = src->OnMouseDown;
}

TDBGridCellButtonsEh::TDBGridCellButtonsEh(TColumnEh* column)
    : TCellButtonsEh(column, TDBGridCellButtonEh::StaticClass()) {}

TColumnFooterEh* TColumnEh::CreateFooter() { return TColumnFooterEh::CreateApart(this); }
TColumnFootersEh* TColumnEh::CreateFooters() {
  return new TColumnFootersEh(this, TColumnFooterEh::StaticClass());
}
TSTColumnFilterEh* TColumnEh::CreateSTFilter() { return new TSTColumnFilterEh(this); }

// The footer, the footer collection and the filter are made on first request, even through a const
// column. Code that must not bring them to life tests footer_, footers_ or stFilter_ directly, as
// GetMadeParts and EnsureFooterSums do.
TColumnFooterEh* TColumnEh::GetFooter() const {
  if (!footer_) footer_.reset(const_cast<TColumnEh*>(this)->CreateFooter());
  return footer_.get();
}

TColumnFootersEh* TColumnEh::GetFooters() const {
  if (!footers_) footers_.reset(const_cast<TColumnEh*>(this)->CreateFooters());
  return footers_.get();
}

TSTColumnFilterEh* TColumnEh::GetSTFilter() const {
  if (!stFilter_) stFilter_.reset(const_cast<TColumnEh*>(this)->CreateSTFilter());
  return stFilter_.get();
}

// A column whose filter was never made has no expression, so an empty text is returned without
// making one.
String TColumnEh::GetSTFilterExpressionStr() const {
  return stFilter_ ? stFilter_->GetExpressionStr() : String();
}

// Only parts that already exist are listed. Going through the getters here would make a footer, a
// footer collection and a filter for every column asked.
void TColumnEh::GetMadeParts(std::vector<TPersistent*>& parts) const {
  TBaseColumnEh::GetMadeParts(parts);
  for (TPersistent* part :
       std::initializer_list<TPersistent*>{footer_.get(), footers_.get(), stFilter_.get()})
    if (part) parts.push_back(part);
}

void TColumnEh::Assign(TPersistent* source) {
  auto* src = dynamic_cast<TColumnEh*>(source);
  if (!src) {
    TBaseColumnEh::Assign(source);
    return;
  }
  TCollection* owner = GetCollection();
  // The update is held open over the whole copy, so that the title's sort values are stored as
  // they are and the grid reacts once at the end. The scope guard closes it on an exception too,
  // which would otherwise leave the collection locked.
  if (owner) owner->BeginUpdate();
  auto end = MakeScopeExit([owner] {
    if (owner) owner->EndUpdate();
  });
  TBaseColumnEh::Assign(source);
  // Only a width that was set is copied. A source that uses its default width leaves this column
  // to work out its own from its field and font.
  if (src->GetAssignedValues().Contains(cvWidth)) SetWidth(src->GetWidth());
  initWidth_ = src->initWidth_;
  autoFitColWidth_ = src->autoFitColWidth_;
  AssignPart(footer_, src->footer_, &TColumnEh::GetFooter);
  AssignPart(footers_, src->footers_, &TColumnEh::GetFooters);
  SetMinWidth(src->minWidth_);
  SetMaxWidth(src->maxWidth_);
  OnGetCellParams = src->OnGetCellParams;
  SetHideDuplicates(src->hideDuplicates_);
}

// A field found on first use is bound like one set: the footers' aggregates follow it.
TField* TColumnEh::GetField() {
  TField* field = TBaseColumnEh::GetField();
  // sumsField_ remembers the field for which the footer sums were last ensured, so repeated calls
  // cost one comparison. It is set before EnsureFooterSums, so that a GetField call made from
  // there does not start the work again.
  if (field && field != sumsField_) {
    sumsField_ = field;
    EnsureFooterSums();
  }
  return field;
}

void TColumnEh::SetField(TField* value) {
  if (GetFieldProp() == value) return;
  TBaseColumnEh::SetField(value);
  // A column the grid made follows its field's width.
  if (IsDefaultBar()) initWidth_ = GetWidth();
  sumsField_ = value;
  EnsureFooterSums();
}

// Only footers that exist are visited: the single footer and then the members of the collection. A
// footer made later is not covered by this pass.
void TColumnEh::EnsureFooterSums() {
  if (footer_) footer_->EnsureSumValue();
  for (Integer i = 0; footers_ && i < footers_->GetCount(); ++i) footers_->GetFooter(i)->EnsureSumValue();
}

// Only footers with a font of their own are scaled. The others take theirs from elsewhere, and
// scaling them here would give them a font of their own or change a shared one.
void TColumnEh::ScaleFooterFonts(const std::function<void(TFont*)>& scale) {
  if (footer_ && footer_->GetAssignedValues().Contains(cvFooterFont)) scale(footer_->GetFont());
  for (Integer f = 0; footers_ && f < footers_->GetCount(); ++f)
    if (footers_->GetFooter(f)->GetAssignedValues().Contains(cvFooterFont))
      scale(footers_->GetFooter(f)->GetFont());
}

// A limit of 0 means no limit. With a minimum of 40 and a maximum of 200, 25 becomes 40, 300
// becomes 200 and 100 stays.
Integer TColumnEh::ConstrainWidth(Integer width) const {
  if (minWidth_ > 0 && width < minWidth_) return minWidth_;
  if (maxWidth_ > 0 && width > maxWidth_) return maxWidth_;
  return width;
}

// Without a field nothing can be aggregated. A sum also accepts boolean fields, while an average
// needs a numeric one. The functions not named here are accepted for a field of any type.
bool TColumnEh::CanApplyAggregateFunction(TGroupFooterValueTypeEh valueType) {
  TField* field = GetField();
  if (!field) return false;
  const bool numeric = dynamic_cast<TNumericField*>(field) != nullptr;
  switch (valueType) {
    case gfvNonEh:
      return false;
    case gfvSumEh:
      return numeric || dynamic_cast<TBooleanField*>(field) != nullptr;
    case gfvAvgEh:
      return numeric;
    default:
      return true;
  }
}

void TColumnEh::OptimizeWidth() {
  if (TCustomDBGridEh* grid = GetDBGrid()) grid->OptimizeColsWidth({this}, -1, 0);
}

namespace {
// The scratch cell parameters of text requests, one for all grids (main thread only).
TAxisColCellParamsEh& DBGridTextValueParams() {
  static TAxisColCellParamsEh params;
  return params;
}
}  // namespace

// The text the cell shows for the current record: the same for display and edit requests.
String TColumnEh::GetTextValue(bool) {
  TCustomDBGridEh* grid = GetDBGrid();
  if (!grid) return DisplayText();
  // The parameters are filled in stages, and a later stage sees and may overrule the earlier ones:
  // the column's own values, the grid's OnGetCellParams, then GetColCellParams with the center and
  // the column's handler. The scratch object is shared, so the text is returned as a value and no
  // pointer into it may be kept.
  TAxisColCellParamsEh& params = DBGridTextValueParams();
  FillColCellParams(&params);
  if (params.Font) params.Font->Assign(grid->GetCanvas()->GetFont());
  if (grid->OnGetCellParams) {
    TColor background = params.Background;
    grid->OnGetCellParams(grid, this, params.Font, background, params.State);
    params.Background = background;
  }
  GetColCellParams(false, &params);
  return params.Text;
}

// The order gives the column's own handler the last word: the base fills the parameters, the
// grid's center may change them, and OnGetCellParams of the column sees the result of both.
void TColumnEh::GetColCellParams(bool editMode, TAxisColCellParamsEh* params) {
  TBaseColumnEh::GetColCellParams(editMode, params);
  TCustomDBGridEh* grid = GetDBGrid();
  if (grid && grid->GetCenter()) grid->GetCenter()->GetColCellParams(grid, this, editMode, params);
  if (OnGetCellParams) OnGetCellParams(this, editMode, params);
}

// With a field the width is its display width in characters times the width of a zero in the
// column's font, plus 4: 10 characters of 7 pixels give 74. A column without a field takes the
// grid's default width, and one without a grid takes 64.
Integer TColumnEh::DefaultWidth() const {
  TCustomDBGridEh* grid = GetDBGrid();
  if (!grid) return 64;
  TField* field = GetFieldProp();
  if (!field) return grid->GetDefaultColWidth();
  TCanvas* canvas = GetScreenCanvasEh();
  canvas->GetFont()->Assign(const_cast<TColumnEh*>(this)->GetFont());
  return field->GetDisplayWidth() * canvas->TextWidth(u"0") + 4;
}

// width_ counts only while cvWidth is set. Otherwise the width is worked out on each call, so it
// follows changes of the field, the font and the grid's default.
Integer TColumnEh::GetWidth() const {
  return GetAssignedValues().Contains(cvWidth) ? width_ : DefaultWidth();
}

// The extra width of the first column belongs to the first visible column, whatever its index, and
// is not part of Width itself. A hidden column takes no room.
Integer TColumnEh::GetFullWidth() const {
  if (!GetVisible()) return 0;
  TCustomDBGridEh* grid = GetDBGrid();
  const bool first =
      grid && grid->GetVisibleColumns()->GetCount() > 0 && grid->GetVisibleColumns()->GetColumn(0) == this;
  return GetWidth() + (first ? grid->GetExtraFirstColumnWidth() : 0);
}

// A set width that happens to equal the default is not written, so the column read back follows
// the default again.
bool TColumnEh::IsWidthStored() const {
  return GetAssignedValues().Contains(cvWidth) && width_ != DefaultWidth();
}

void TColumnEh::SetWidth(Integer value) {
  TCustomDBGridEh* grid = GetDBGrid();
  const bool loading = grid && grid->IsLoading();
  // A column the grid made for a field keeps its width in the field, where the next layout reads it.
  if (grid && IsDefaultBar()) {
    TField* field = GetFieldProp();
    if (field && grid->HandleAllocated() && grid->GetUpdateFields()) {
      TCanvas* canvas = GetScreenCanvasEh();
      canvas->GetFont()->Assign(GetFont());
      TEXTMETRICW tm{};
      GetTextMetrics(canvas->GetHandle(), &tm);
      const Integer zero = std::max(1, canvas->TextWidth(u"0"));
      // This turns pixels back into characters, the reverse of DefaultWidth. With a zero of 7, an
      // average character of 6 and no overhang, 74 gives (74 + 3 - 0 - 3) / 7 = 10 characters,
      // which DefaultWidth turns into 74 again. The width of a zero is held at 1 or more to keep
      // the division valid.
      field->SetDisplayWidth((value + tm.tmAveCharWidth / 2 - tm.tmOverhang - 3) / zero);
    }
    // When the layout comes from the dataset, the width now lives in the field alone. Storing it
    // in the column as well would set cvWidth and cut the column off from later changes of the
    // field.
    if (grid->GetLayoutFromDataset() && !GetAssignedValues().Contains(cvWidth)) return;
  }
  // -1 asks for no width to be stored. A value equal to the default is not stored either, so that
  // the column goes on following it, unless a width is already set or the grid is loading, when
  // the default may still change after this call.
  if (value != -1 && (GetAssignedValues().Contains(cvWidth) || value != DefaultWidth() || loading)) {
    // The maximum is applied before the minimum, so the minimum wins where the two disagree: with
    // 80 as the minimum and 50 as the maximum, 60 first becomes 50 and then 80.
    if (maxWidth_ > 0 && value > maxWidth_) value = maxWidth_;
    if (value < minWidth_) value = minWidth_;
    width_ = value;
    AssignedValuesRef().Include(cvWidth);
  }
  Changed(false);
}

// The limit is stored before the width is corrected, because SetWidth applies the limits itself. A
// width already large enough is left alone, so a default width stays a default.
void TColumnEh::SetMinWidth(Integer value) {
  minWidth_ = value;
  if (value > 0 && GetWidth() < value) SetWidth(value);
}

void TColumnEh::SetMaxWidth(Integer value) {
  maxWidth_ = value;
  if (value > 0 && GetWidth() > value) SetWidth(value);
}

void TColumnEh::SetAutoFitColWidth(bool value) {
  if (autoFitColWidth_ == value) return;
  autoFitColWidth_ = value;
  TCustomDBGridEh* grid = GetDBGrid();
  // While fitting is active the present width is the result of sharing out the room, not the
  // user's choice. A column that joins or leaves the fitting therefore starts again from its width
  // before fitting.
  if (grid && grid->IsAutoFitColWidthsActive() && !grid->IsLoading()) SetWidth(initWidth_);
  Changed(false);
}

void TColumnEh::SetHideDuplicates(bool value) {
  if (hideDuplicates_ == value) return;
  hideDuplicates_ = value;
  Changed(false);
}

// Besides its own properties this publishes many that the bar class implements. NoDefault with a
// stored test is used for values that would otherwise come from the grid; comparing those with a
// constant would either lose a chosen value or write one that was never chosen.
void TDBGridColumnEh::Published(TPropBuilder<TDBGridColumnEh>& p) {
  // A property with an assigned-value flag is written only while it is set: unset it follows the grid.
  const auto flagged = [](TAxisBarEhValue value) {
    return std::function<bool(const TObject*)>([value](const TObject* o) {
      return static_cast<const TAxisBarEh*>(o)->GetAssignedValues().Contains(value);
    });
  };
  p.Bool(u"AlignmentStored", &TAxisBarEh::GetAlignmentStored, &TAxisBarEh::SetAlignmentStored).Default(0);
  p.Bool(u"AlwaysShowEditButton", &TAxisBarEh::GetAlwaysShowEditButton, &TAxisBarEh::SetAlwaysShowEditButton)
      .NoDefault()
      .Stored(flagged(cvAlwaysShowEditButton));
  p.Bool(u"AutoDropDown", &TAxisBarEh::GetAutoDropDown, &TAxisBarEh::SetAutoDropDown)
      .NoDefault()
      .Stored(flagged(cvAutoDropDown));
  p.Bool(u"CaseInsensitiveTextSearch", &TAxisBarEh::GetCaseInsensitiveTextSearch,
         &TAxisBarEh::SetCaseInsensitiveTextSearch)
      .Default(1);
  p.Bool(u"CellDataIsLink", &TAxisBarEh::GetCellDataIsLinkProp, &TAxisBarEh::SetCellDataIsLinkProp)
      .Default(0);
  p.Bool(u"DblClickNextVal", &TAxisBarEh::GetDblClickNextVal, &TAxisBarEh::SetDblClickNextVal)
      .NoDefault()
      .Stored(flagged(cvDblClickNextVal));
  p.Object(u"DropDownBox", &TAxisBarEh::GetDropDownBox, &TAxisBarEh::SetDropDownBox);
  p.Object(
      u"DropDownFormParams", [](const TDBGridColumnEh* c) { return c->GetDropDownFormParams(); },
      [](TDBGridColumnEh* c, TDropDownFormCallParamsEh* v) { c->GetDropDownFormParams()->Assign(v); });
  p.Bool(u"DropDownShowTitles", &TAxisBarEh::GetDropDownShowTitles, &TAxisBarEh::SetDropDownShowTitles)
      .NoDefault()
      .Stored(flagged(cvDropDownShowTitles));
  p.Bool(u"DropDownSizing", &TAxisBarEh::GetDropDownSizing, &TAxisBarEh::SetDropDownSizing)
      .NoDefault()
      .Stored(flagged(cvDropDownSizing));
  p.Object(u"DynProps", &TAxisBarEh::GetDynProps, &TAxisBarEh::SetDynProps);
  p.Object(u"EditButton", &TAxisBarEh::GetEditButton, &TAxisBarEh::SetEditButton);
  p.Bool(u"EndEllipsis", &TAxisBarEh::GetEndEllipsis, &TAxisBarEh::SetEndEllipsis)
      .NoDefault()
      .Stored(flagged(cvEndEllipsis));
  p.Bool(u"HighlightRequired", &TAxisBarEh::GetHighlightRequired, &TAxisBarEh::SetHighlightRequired)
      .NoDefault()
      .Stored(flagged(cvHighlightRequired));
  p.Bool(u"LimitTextToListValues", &TAxisBarEh::GetLimitTextToListValues,
         &TAxisBarEh::SetLimitTextToListValues)
      .NoDefault()
      .Stored(std::function<bool(const TObject*)>([](const TObject* o) {
        return static_cast<const TAxisBarEh*>(o)->GetLimitTextToListValuesStored();
      }));
  p.Bool(u"LimitTextToListValuesStored", &TAxisBarEh::GetLimitTextToListValuesStored,
         &TAxisBarEh::SetLimitTextToListValuesStored)
      .Default(0);
  p.Str(u"LookupDisplayFields", &TAxisBarEh::GetLookupDisplayFields, &TAxisBarEh::SetLookupDisplayFields)
      .Stored(flagged(cvLookupDisplayFields));
  p.Bool(u"TextEditing", &TAxisBarEh::GetTextEditing, &TAxisBarEh::SetTextEditing)
      .NoDefault()
      .Stored(flagged(cvTextEditing));
  p.Bool(u"ToolTips", &TAxisBarEh::GetToolTips, &TAxisBarEh::SetToolTips)
      .NoDefault()
      .Stored(flagged(cvToolTips));
  p.Bool(u"AutoFitColWidth", &TColumnEh::GetAutoFitColWidth, &TColumnEh::SetAutoFitColWidth).Default(1);
  p.Object(u"CellButtons", &TAxisBarEh::GetCellButtons, &TAxisBarEh::SetCellButtons);
  p.Bool(u"HideDuplicates", &TColumnEh::GetHideDuplicates, &TColumnEh::SetHideDuplicates).Default(0);
  p.Int(u"InRowLineHeight", &TColumnEh::GetInRowLineHeight, &TColumnEh::SetInRowLineHeight).Default(1);
  p.Int(u"InRowLinePos", &TColumnEh::GetInRowLinePos, &TColumnEh::SetInRowLinePos).Default(0);
  p.Int(u"MaxWidth", &TColumnEh::GetMaxWidth, &TColumnEh::SetMaxWidth).Default(0);
  p.Int(u"MinWidth", &TColumnEh::GetMinWidth, &TColumnEh::SetMinWidth).Default(0);
  // GetWidth returns a computed width when none is set, so the value alone does not tell whether
  // it was chosen. IsWidthStored decides instead.
  p.Int(u"Width", &TColumnEh::GetWidth, &TColumnEh::SetWidth).NoDefault().Stored(&TColumnEh::IsWidthStored);
  p.Object(u"Footer", &TColumnEh::GetFooter, &TColumnEh::SetFooter);
  p.Object(u"Footers", &TColumnEh::GetFooters, &TColumnEh::SetFooters);
  p.Object(u"DropDownSpecRow", &TAxisBarEh::GetDropDownSpecRow, &TAxisBarEh::SetDropDownSpecRow);
  p.Object(u"EditButton", &TAxisBarEh::GetEditButton, &TAxisBarEh::SetEditButton);
  p.Object(u"EditButtons", &TAxisBarEh::GetEditButtons, &TAxisBarEh::SetEditButtons);
  p.Object(u"ImageList", &TAxisBarEh::GetImageList, &TAxisBarEh::SetImageList);
  p.Object(u"LookupParams", &TAxisBarEh::GetLookupParams, &TAxisBarEh::SetLookupParams);
  p.Object(u"MRUList", &TAxisBarEh::GetMRUList, &TAxisBarEh::SetMRUList);
  p.Object(u"PopupMenu", &TAxisBarEh::GetPopupMenuProp, &TAxisBarEh::SetPopupMenu);
  // The column owns the filter, so assigning another object to the property does nothing; a filter
  // is changed through its own properties. Reading the property makes the filter if there is none.
  p.Object(
      u"STFilter", [](const TDBGridColumnEh* c) { return c->GetSTFilter(); },
      [](TDBGridColumnEh*, TSTColumnFilterEh*) {});
  p.Event(u"OnAdvDrawDataCell", &TColumnEh::OnAdvDrawDataCell, u"TDBGridEhAdvDrawColumnDataEvent");
  p.Event(u"OnGetCellParams", &TColumnEh::OnGetCellParams, u"TColCellParamsEvent");
  p.Event(u"OnDropDownBoxCheckButton", &TColumnEh::OnDropDownBoxCheckButton, u"TCheckTitleEhBtnEvent");
  p.Event(u"OnDropDownBoxDrawColumnCell", &TColumnEh::OnDropDownBoxDrawColumnCell, u"TDrawColumnEhCellEvent");
  p.Event(u"OnDropDownBoxGetCellParams", &TColumnEh::OnDropDownBoxGetCellParams, u"TGetCellEhParamsEvent");
  p.Event(u"OnDropDownBoxSortMarkingChanged", &TColumnEh::OnDropDownBoxSortMarkingChanged);
  p.Event(u"OnDropDownBoxTitleBtnClick", &TColumnEh::OnDropDownBoxTitleBtnClick, u"TTitleEhClickEvent");
  p.Event(u"OnCellDataLinkClick", &TAxisBarEh::OnCellDataLinkClick, u"TDBGridEhCellDataLinkClickEvent");
  p.Event(u"OnCheckDrawRequiredState", &TColumnEh::OnCheckDrawRequiredState,
          u"TCheckDrawRequiredStateEventEh");
  p.Event(u"OnCloseDropDownForm", &TAxisBarEh::OnCloseDropDownForm, u"TDBGridEhCloseDropDownFormEvent");
  p.Event(u"OnDataHintShow", &TColumnEh::OnDataHintShow, u"TDBGridEhDataHintShowEvent");
  p.Event(u"OnFillSTFilterListValues", &TColumnEh::OnFillSTFilterListValues,
          u"TDBGridEhFillSTFilterListValuesEvent");
  p.Event(u"OnGetHideDuplicatesValue", &TColumnEh::OnGetHideDuplicatesValue,
          u"TGetHideDuplicatesValueEventEh");
  p.Event(u"OnGroupGetKeyValue", &TColumnEh::OnGroupGetKeyValue, u"TGroupGetKeyValueEventEh");
  p.Event(u"OnGroupGetKeyValueAsText", &TColumnEh::OnGroupGetKeyValueAsText,
          u"TGroupGetKeyValueAsTextEventEh");
  p.Event(u"OnHintShowPause", &TColumnEh::OnHintShowPause, u"TDBGridEhHintShowPauseEvent");
  p.Event(u"OnNotInList", &TAxisBarEh::OnNotInList, u"TNotInListEventEh");
  p.Event(u"OnOpenDropDownForm", &TAxisBarEh::OnOpenDropDownForm, u"TDBGridEhShowDropDownFormEvent");
  p.Event(u"OnUpdateData", &TAxisBarEh::OnUpdateData, u"TColCellUpdateDataEventEh");
}

// The list's grid gets the handlers kept on this column for its drop-down box. Empty ones are
// assigned as well, which clears whatever a previous preparation left there. A list grid of
// another type is left as it is.
void TColumnEh::PrepareDataListBox(TCustomDBAxisGridEh* listGrid) {
  auto* grid = dynamic_cast<TCustomDBGridEh*>(listGrid);
  if (!grid) return;
  grid->OnCheckButton = OnDropDownBoxCheckButton;
  grid->OnDrawColumnCell = OnDropDownBoxDrawColumnCell;
  grid->OnGetCellParams = OnDropDownBoxGetCellParams;
  grid->OnSortMarkingChanged = OnDropDownBoxSortMarkingChanged;
  grid->OnTitleBtnClick = OnDropDownBoxTitleBtnClick;
}

// ======================= Defaults =======================

TAlignment TCustomDBGridEh::GetTitleLineMode() {
  return titleParams_ && titleParams_->GetMultiTitle() ? taCenter : taLeftJustify;
}

void TCustomDBGridEh::Loaded() {
  // A form that names only dgColumnResize still sizes and moves its columns.
  SyncColumnResizeOptions(options_, optionsEh_);
  ApplyBaseOptions();
  // The footer items read come without their columns: nothing syncs them before they are bound.
  GroupingColumnsLoading();
  TDBGridColumnsEh* columns = GetColumns();
  // The widths just read are noted as the widths before fitting. This comes ahead of the inherited
  // Loaded, since later layouts may replace the widths with fitted ones.
  if (columns->GetCount() > 0 && IsAutoFitColWidthsActive()) {
    columns->BeginUpdate();
    auto end = MakeScopeExit([columns] { columns->EndUpdate(); });
    for (Integer i = 0; i < columns->GetCount(); ++i)
      columns->GetColumn(i)->SetInitWidth(columns->GetColumn(i)->GetWidth());
  }
  TCustomDBAxisGridEh::Loaded();
  // While the form was read the sort setters only stored markers and indexes, so the list of
  // marked columns is made from them here.
  columns->RebuildSortMarkedList();
  if (dataGrouping_) GroupingColumnsLoaded();
  // The cursor starts on the first column after the fixed ones. With only fixed columns there is
  // no such place and it stays where it is.
  if (GetFixedColCount() < GetColCount()) SetCol(GetFixedColCount());
}

TColumnDefValuesEh::TColumnDefValuesEh(TCustomDBAxisGridEh* grid) : TCustomColumnDefValuesEh(grid) {
  InitTitle();
}

void TColumnDefValuesEh::Assign(TPersistent* source) {
  TCustomColumnDefValuesEh::Assign(source);
  if (auto* src = dynamic_cast<TColumnDefValuesEh*>(source)) {
    footer_->Assign(src->footer_.get());
    SetEditButtonDrawBackTime(src->GetEditButtonDrawBackTime());
    SetLayout(src->GetLayout());
    SetHighlightRequired(src->GetHighlightRequired());
  }
}

void TColumnTitleDefValuesEh::Assign(TPersistent* source) {
  TAxisBarCaptionDefValuesEh::Assign(source);
  if (auto* src = dynamic_cast<TColumnTitleDefValuesEh*>(source)) SetShowImageAndText(src->showImageAndText_);
}

void TColumnTitleDefValuesEh::SetShowImageAndText(bool value) {
  if (showImageAndText_ == value) return;
  showImageAndText_ = value;
  if (TCustomDBAxisGridEh* grid = GetGrid()) grid->Invalidate();
}

// ======================= Empty-data info and indicator title =======================

TGridEmptyDataInfoEh::~TGridEmptyDataInfoEh() = default;

void TGridEmptyDataInfoEh::Assign(TPersistent* source) {
  auto* src = dynamic_cast<TGridEmptyDataInfoEh*>(source);
  if (!src) {
    TPersistent::Assign(source);
    return;
  }
  SetActive(src->active_);
  SetText(src->text_);
  // The font goes before the ParentFont flag, because a change of the font clears the flag. A
  // source that follows its grid hands over no font: this object then takes the font of its own
  // grid.
  if (!src->parentFont_) SetFont(src->font_.get());
  SetParentFont(src->parentFont_);
}

TFont* TGridEmptyDataInfoEh::GetFont() {
  if (!font_) {
    font_ = std::make_unique<TFont>();
    if (grid_) font_->Assign(grid_->GetFont());
    font_->SetColor(clGray);
    // The handler is attached after the first setup. Earlier, copying the grid's font and setting
    // the colour would count as changes by hand and end the following of the grid's font.
    font_->OnChange = TNotifyEvent(this, &TGridEmptyDataInfoEh::EmptyInfoFontChanged);
  }
  // The font is brought up to date on every request, so a changed grid font is seen here without a
  // notification.
  RefreshDefaultFont();
  return font_.get();
}

void TGridEmptyDataInfoEh::RefreshDefaultFont() {
  if (!parentFont_ || !font_ || !grid_ || fontSyncing_) return;
  // Each setter below raises the font's change event, and EmptyInfoFontChanged would clear
  // parentFont_ at the first one. The flag holds it back. Only size, name and character set follow
  // the grid; colour and style stay the object's own.
  fontSyncing_ = true;
  auto done = MakeScopeExit([this] { fontSyncing_ = false; });
  TFont* gridFont = grid_->GetFont();
  font_->SetSize(gridFont->GetSize());
  font_->SetName(gridFont->GetName());
  font_->SetCharset(gridFont->GetCharset());
}

void TGridEmptyDataInfoEh::SetParentFont(bool value) {
  if (parentFont_ == value) return;
  parentFont_ = value;
  RefreshDefaultFont();
  if (grid_) grid_->Invalidate();
}

void TGridEmptyDataInfoEh::EmptyInfoFontChanged(TObject*) {
  if (fontSyncing_) return;
  parentFont_ = false;
  if (grid_) grid_->Invalidate();
}

TRect TGridEmptyDataInfoEh::GetDrawRect() {
  TCanvas* canvas = GetScreenCanvasEh();
  canvas->GetFont()->Assign(GetFont());
  const String text = GetDisplayText();
  const Integer textWidth = canvas->TextWidth(text);
  const Integer textHeight = canvas->TextHeight(text) + 2;
  TGridAxisDataEh* horz = grid_->GetHorzAxis();
  TGridAxisDataEh* vert = grid_->GetVertAxis();
  // The free area begins after the fixed part, but frozen columns and rows count as free: their
  // length is taken off the fixed boundary. It ends before the contra part, and 10 pixels are kept
  // clear on each side.
  const TRect area(horz->GetFixedBoundary() - horz->GetFrozenLen() + 10,
                   vert->GetFixedBoundary() - vert->GetFrozenLen() + 10, horz->GetContraStart() - 10,
                   vert->GetContraStart() - 10);
  TRect rect(area.Left, area.Top, area.Left + textWidth, area.Top + textHeight);
  if (area.Width() < textWidth) {
    rect = TRect(area.Left, area.Top, area.Right, area.Top);
    // A text wider than the area is measured again with word breaks, which sets the height. The
    // measuring may also change the right edge, so it is put back to the area's edge, and the text
    // is later centred by DT_CENTER over the full width.
    DrawTextWEh(canvas->GetHandle(), text, rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    rect.Right = area.Right;
  }
  // The rectangle is moved so that equal room remains on both sides. In an area from 10 to 210, a
  // text 80 wide gets dx = 10 + (200 - 80) / 2 - 10 = 60 and runs from 70 to 150.
  const Integer dx = area.Left + (area.Width() - rect.Width()) / 2 - rect.Left;
  const Integer dy = area.Top + (area.Height() - rect.Height()) / 2 - rect.Top;
  return TRect(rect.Left + dx, rect.Top + dy, rect.Right + dx, rect.Bottom + dy);
}

void TGridEmptyDataInfoEh::PaintEmptyDataInfo() {
  TCanvas* canvas = grid_->GetCanvas();
  TRect textRect = GetDrawRect();
  const TRect rect(textRect.Left - 5, textRect.Top - 5, textRect.Right + 5, textRect.Bottom + 5);
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(grid_->GetColor());
  // A box 5 pixels larger than the text is first filled in the grid's colour, so that what was
  // drawn there does not show through the letters. With extended vertical lines a frame one pixel
  // outside it sets the box off from them.
  canvas->FillRect(rect);
  canvas->GetFont()->Assign(GetFont());
  DrawTextWEh(canvas->GetHandle(), GetDisplayText(), textRect, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  if (grid_->GetOptionsEh().Contains(dghExtendVertLines)) {
    canvas->GetBrush()->SetColor(
        MixColorsEh(ColorToRGB(GetFont()->GetColor()), ColorToRGB(grid_->GetColor()), 192));
    canvas->FrameRect(TRect(rect.Left - 1, rect.Top - 1, rect.Right + 1, rect.Bottom + 1));
  }
}

void TDBGridEhIndicatorTitle::Assign(TPersistent* source) {
  auto* src = dynamic_cast<TDBGridEhIndicatorTitle*>(source);
  if (!src) {
    TPersistent::Assign(source);
    return;
  }
  SetShowDropDownSign(src->showDropDownSign_);
  titleButton_ = src->titleButton_;
  useGlobalMenu_ = src->useGlobalMenu_;
  SetDropdownMenu(src->dropdownMenu_);
}

void TDBGridEhIndicatorTitle::SetDropdownMenu(TPopupMenu* value) {
  if (dropdownMenu_ == value) return;
  dropdownMenu_ = value;
  // The menu belongs to someone else. The grid asks to be told when the menu is freed, so that it
  // can drop this pointer.
  if (dropdownMenu_) dropdownMenu_->FreeNotification(grid_);
}

void TDBGridEhPopupMenuParams::Assign(TPersistent* source) {
  auto* src = dynamic_cast<TDBGridEhPopupMenuParams*>(source);
  if (!src) {
    TPersistent::Assign(source);
    return;
  }
  useGlobalMenu_ = src->useGlobalMenu_;
  SetUseIndicatorMenu(src->GetUseIndicatorMenu());
  SetBuildMenuOnPopup(src->GetBuildMenuOnPopup());
}

TPersistent* TDBGridEhPopupMenuParams::GetOwner() const { return grid_; }
// The two switches live in the grid and are only passed through here, so these accessors need a
// grid; the object holds no copy that could get out of step.
bool TDBGridEhPopupMenuParams::GetUseIndicatorMenu() const { return grid_->useIndicatorMenu_; }
void TDBGridEhPopupMenuParams::SetUseIndicatorMenu(bool value) { grid_->useIndicatorMenu_ = value; }
bool TDBGridEhPopupMenuParams::GetBuildMenuOnPopup() const { return grid_->buildMenuOnPopup_; }
void TDBGridEhPopupMenuParams::SetBuildMenuOnPopup(bool value) { grid_->buildMenuOnPopup_ = value; }

// ======================= Background picture =======================

TDBGridBackgroundDataEh::TDBGridBackgroundDataEh(TCustomDBGridEh* grid)
    : TGridBackgroundDataEh(grid), dbGrid_(grid) {}

void TDBGridBackgroundDataEh::Assign(TPersistent* source) {
  // A source of the plain background class is accepted too: it gives its picture, placement,
  // margins and visibility, and the three exclusions of this object stay as they were.
  auto* src = dynamic_cast<TGridBackgroundDataEh*>(source);
  if (!src) {
    TGridBackgroundDataEh::Assign(source);
    return;
  }
  SetPicture(src->GetPicture());
  SetPlacement(src->GetPlacement());
  SetHorzMargin(src->GetHorzMargin());
  SetVertMargin(src->GetVertMargin());
  SetVisible(src->GetVisible());
  if (auto* db = dynamic_cast<TDBGridBackgroundDataEh*>(source)) {
    SetExcludeTitle(db->excludeTitle_);
    SetExcludeIndicator(db->excludeIndicator_);
    SetExcludeFooter(db->excludeFooter_);
  }
}

void TDBGridBackgroundDataEh::SetFlag(bool& flag, bool value) {
  if (flag == value) return;
  flag = value;
  dbGrid_->Invalidate();
}
void TDBGridBackgroundDataEh::SetExcludeTitle(bool value) { SetFlag(excludeTitle_, value); }
void TDBGridBackgroundDataEh::SetExcludeIndicator(bool value) { SetFlag(excludeIndicator_, value); }
void TDBGridBackgroundDataEh::SetExcludeFooter(bool value) { SetFlag(excludeFooter_, value); }

// The footer exclusion replaces the bottom edge, while the other two move an edge inwards. For the
// indicator only the fixed part without the frozen columns is left out: with a boundary at 100 and
// 80 pixels of frozen columns, the left edge moves by 20.
TRect TDBGridBackgroundDataEh::BoundRect() const {
  TRect r = TGridBackgroundDataEh::BoundRect();
  TGridAxisDataEh* horz = dbGrid_->GetHorzAxis();
  TGridAxisDataEh* vert = dbGrid_->GetVertAxis();
  if (excludeFooter_) r.Bottom = vert->GetContraStart();
  if (excludeIndicator_) r.Left += horz->GetFixedBoundary() - horz->GetFrozenLen();
  if (excludeTitle_) r.Top += vert->GetFixedBoundary();
  return r;
}

TAxisBarCaptionDefValuesEh* TColumnDefValuesEh::CreateTitleDefValues() {
  return new TColumnTitleDefValuesEh(this);
}

// ======================= Collection =======================

TDBGridColumnsEh::TDBGridColumnsEh(TCustomDBGridEh* grid, TClass columnClass)
    : TGridAxisBarsEh(grid, columnClass) {}

TCustomDBGridEh* TDBGridColumnsEh::GetDBGrid() const { return static_cast<TCustomDBGridEh*>(GetGrid()); }

void TDBGridColumnsEh::Update(TCollectionItem* item) {
  TCustomDBGridEh* grid = GetDBGrid();
  if (!grid || grid->IsLoading() || grid->IsDestroying()) return;
  // No item means that the collection as a whole changed: columns came, went, moved or left an
  // update. Only then are the sort list and the grouping synchronised; a change of a single column
  // needs just the layout.
  if (!item) {
    RebuildSortMarkedList();
    grid->GroupingColumnsChanged();
  }
  grid->LayoutChanged();
  // A selected column that went away or hid gives way to the first visible one.
  const Integer selected = grid->GetSelectedIndex();
  // The test runs after LayoutChanged because it relies on the list of visible columns. A negative
  // selected index is left alone, and with no visible column there is nothing to select.
  if (grid->GetVisibleColumns()->GetCount() > 0 &&
      (selected >= GetCount() || (selected >= 0 && !GetColumn(selected)->GetVisible())))
    grid->SetSelectedIndex(grid->GetVisibleColumns()->GetColumn(0)->GetIndex());
  if (grid->GetLayoutLock() == 0) grid->InvalidateEditor();
}

void TDBGridColumnsEh::RebuildSortMarkedList() {
  TCustomDBGridEh* grid = GetDBGrid();
  if (!grid) return;
  TColumnsEhList* sorted = grid->GetSortMarkedColumns();
  sorted->Clear();
  std::vector<TColumnEh*> marked;
  for (Integer i = 0; i < GetCount(); ++i)
    if (GetColumn(i)->GetTitle()->GetSortIndex() > 0) marked.push_back(GetColumn(i));
  // The sort is stable, so columns read with equal indexes keep their order in the collection. The
  // indexes themselves are not renumbered: 2 and 5 give places one and two in the list but keep
  // their values.
  std::stable_sort(marked.begin(), marked.end(), [](TColumnEh* a, TColumnEh* b) {
    return a->GetTitle()->GetSortIndex() < b->GetTitle()->GetSortIndex();
  });
  for (TColumnEh* c : marked) sorted->Add(c);
}

// The field value lists belong to the dataset's earlier opening; lookups find their fields anew.
void TDBGridColumnsEh::ActiveChanged() {
  TGridAxisBarsEh::ActiveChanged();
  for (Integer i = 0; i < GetCount(); ++i) {
    GetColumn(i)->ResetFieldValueList();
    GetColumn(i)->RefreshLookupState();
  }
}

bool TDBGridColumnsEh::ExistFooterValueType(TFooterValueType valueType) const {
  for (Integer i = 0; i < GetCount(); ++i)
    if (const TColumnFooterEh* footer = GetColumn(i)->footer_.get()) {
      if (footer->GetValueType() == valueType) return true;
    } else if (valueType == fvtNon) {
      return true;
    }
  return false;
}

void TDBGridColumnsEh::GetColumnNames(TStrings* list) const {
  for (Integer i = 0; i < GetCount(); ++i) list->Add(GetColumn(i)->GetName());
}

// An index outside the visible columns, or a missing grid, gives null. The four methods that
// follow rely on this when the grid's counts are larger than the number of visible columns.
TColumnEh* TDBGridColumnsEh::VisibleColumnAt(Integer index) const {
  TCustomDBGridEh* grid = GetDBGrid();
  TColumnsEhList* visible = grid ? grid->GetVisibleColumns() : nullptr;
  return visible && index >= 0 && index < visible->GetCount() ? visible->GetColumn(index) : nullptr;
}

TColumnEh* TDBGridColumnsEh::GetFirstFrozenVisibleColumn() const {
  const Integer frozen = GetDBGrid() ? GetDBGrid()->GetFrozenColCount() : 0;
  return frozen > 0 ? VisibleColumnAt(0) : nullptr;
}

TColumnEh* TDBGridColumnsEh::GetLastFrozenVisibleColumn() const {
  const Integer frozen = GetDBGrid() ? GetDBGrid()->GetFrozenColCount() : 0;
  return frozen > 0 ? VisibleColumnAt(frozen - 1) : nullptr;
}

TColumnEh* TDBGridColumnsEh::GetFirstContraVisibleColumn() const {
  TCustomDBGridEh* grid = GetDBGrid();
  const Integer contra = grid ? grid->GetContraColCount() : 0;
  // The contra columns are the last visible ones. With 6 visible and 2 contra columns, the first
  // of them has index 6 - 2 = 4 and the last has index 5.
  return contra > 0 ? VisibleColumnAt(grid->GetVisibleColumns()->GetCount() - contra) : nullptr;
}

TColumnEh* TDBGridColumnsEh::GetLastContraVisibleColumn() const {
  TCustomDBGridEh* grid = GetDBGrid();
  const Integer contra = grid ? grid->GetContraColCount() : 0;
  return contra > 0 ? VisibleColumnAt(grid->GetVisibleColumns()->GetCount() - 1) : nullptr;
}

// The stored order is the list of field names in their present order, each in double quotes and
// parted by commas, such as "ID","Name". Columns are known by field name here, not by title or
// component name. Without columns the text is empty.
String TDBGridColumnsEh::GetColumnsIndex() const {
  String result;
  for (Integer i = 0; i < GetCount(); ++i) {
    if (i > 0) result += u",";
    result += u"\"" + GetColumn(i)->GetFieldName() + u"\"";
  }
  return result;
}

// Names that match no column keep their place in the count; a place past the last column is
// skipped rather than failing halfway through a restore.
void TDBGridColumnsEh::SetColumnsIndex(const String& value) {
  TStringList names;
  names.SetCommaText(value);
  BeginUpdate();
  auto end = MakeScopeExit([this] { EndUpdate(); });
  // Each name is pulled forward to its place in turn, and columns not named drift behind. With A,
  // B and C and the text "C","A", C moves to place 0, giving C, A, B, and A is then already at
  // place 1.
  for (Integer i = 0; i < names.GetCount() && i < GetCount(); ++i) {
    for (Integer j = 0; j < GetCount(); ++j) {
      if (GetColumn(j)->GetFieldName() == names.Get(i)) {
        // The qualified call moves the item with the plain collection method and passes by any
        // override of SetIndex in the column classes.
        GetColumn(j)->TCollectionItem::SetIndex(i);
        break;
      }
    }
  }
}

namespace {
bool IsTabStop(TColumnEh* column) { return column->CanEditValue(); }
}  // namespace

TColumnEh* TDBGridColumnsEh::GetFirstTabColumn() const {
  for (Integer i = 0; i < GetCount(); ++i)
    if (IsTabStop(GetColumn(i))) return GetColumn(i);
  return nullptr;
}

namespace {
// In this mode tabs follow the places of the cells in the row panel. In other cases they follow
// the order of the collection.
bool LeftToRightTabs(TCustomDBGridEh* grid) {
  return grid && grid->IsRowPanelActive() &&
         grid->GetRowPanel()->GetTabNavigationType() == rpntLeftToRightPriorityEh;
}
}  // namespace

TColumnEh* TDBGridColumnsEh::GetLastTabColumn() const {
  if (LeftToRightTabs(GetDBGrid())) {
    TColumnEh* last = nullptr;
    for (Integer i = 0; i < GetCount(); ++i) {
      TColumnEh* column = GetColumn(i);
      if (!column->GetVisible() || !IsTabStop(column)) continue;
      const TColumnEhInRowPanelPlacement& p = column->GetRowPlacement();
      // The last stop is the rightmost one on the lowest line that has a stop: a greater Top wins
      // first, and Left decides between columns on the same line.
      if (!last || p.Top > last->GetRowPlacement().Top ||
          (p.Top == last->GetRowPlacement().Top && p.Left > last->GetRowPlacement().Left))
        last = column;
    }
    return last;
  }
  const Integer contra = GetDBGrid() ? GetDBGrid()->GetContraColCountProp() : 0;
  // The contra columns take no part in tabbing and are cut off at the end. With 10 columns and 2
  // contra ones the search starts at index 7 and goes back.
  for (Integer i = GetCount() - contra - 1; i >= 0; --i)
    if (IsTabStop(GetColumn(i))) return GetColumn(i);
  return nullptr;
}

// A result equal to forColumn means that there is no further stop in that direction, and callers
// must test for it. The search does not wrap round. From a column inside the contra part nothing
// lies ahead, so going forward returns the same column.
TColumnEh* TDBGridColumnsEh::GetNextTabColumn(TColumnEh* forColumn, bool goForward) const {
  if (LeftToRightTabs(GetDBGrid())) return GetNextHorzColumn(forColumn, goForward, true, true);
  const Integer contra = GetDBGrid() ? GetDBGrid()->GetContraColCountProp() : 0;
  const Integer start = forColumn->GetIndex();
  for (Integer i = start + (goForward ? 1 : -1); i >= 0 && i < GetCount() - contra && i != start;
       i += goForward ? 1 : -1)
    if (IsTabStop(GetColumn(i))) return GetColumn(i);
  return forColumn;
}

TColumnEh* TDBGridColumnsEh::GetNextHorzColumn(TColumnEh* forColumn, bool goForward, bool tillTheLastCol,
                                               bool checkTabStop) const {
  const TColumnEhInRowPanelPlacement& from = forColumn->GetRowPlacement();
  const auto candidate = [&](TColumnEh* column) {
    return column != forColumn && column->GetVisible() && (!checkTabStop || IsTabStop(column));
  };
  TColumnEh* best = nullptr;
  for (Integer i = 0; i < GetCount(); ++i) {
    TColumnEh* column = GetColumn(i);
    const TColumnEhInRowPanelPlacement& p = column->GetRowPlacement();
    if (!candidate(column) || p.Top != from.Top) continue;
    if (goForward) {
      // Among the columns to the right on the same line the nearest is the one with the smallest
      // Left. Going back it is the one with the largest Left below the starting one: with cells at
      // 0, 50 and 120, leaving 50 leads to 120 or to 0.
      if (p.DataCellLeft > from.DataCellLeft && (!best || p.Left < best->GetRowPlacement().Left))
        best = column;
    } else if (p.Left < from.Left && (!best || p.Left > best->GetRowPlacement().Left)) {
      best = column;
    }
  }
  // Without tillTheLastCol the move stays on its line, and at the end of the line the starting
  // column is returned.
  if (best || !tillTheLastCol) return best ? best : forColumn;
  // Another line: forward the leftmost of the nearest line below, backward the rightmost above.
  for (Integer i = 0; i < GetCount(); ++i) {
    TColumnEh* column = GetColumn(i);
    const TColumnEhInRowPanelPlacement& p = column->GetRowPlacement();
    if (!candidate(column) || (goForward ? p.Top <= from.Top : p.Top >= from.Top)) continue;
    if (!best) {
      best = column;
      continue;
    }
    const TColumnEhInRowPanelPlacement& b = best->GetRowPlacement();
    if (goForward ? p.Top <= b.Top && p.Left <= b.Left : p.Top >= b.Top && p.Left >= b.Left) best = column;
  }
  return best ? best : forColumn;
}

TColumnEh* TDBGridColumnsEh::GetNextVertColumn(TColumnEh* forColumn, bool goForward) const {
  const TColumnEhInRowPanelPlacement& from = forColumn->GetRowPlacement();
  // The horizontal range is taken from the column where the vertical moves began, if one is noted.
  // Steps through wide and narrow cells then stay on one line instead of drifting sideways with
  // each cell passed.
  const TColumnEhInRowPanelPlacement& ref =
      (upDownBaseColumn_ ? upDownBaseColumn_ : forColumn)->GetRowPlacement();
  TColumnEh* best = nullptr;
  for (Integer i = 0; i < GetCount(); ++i) {
    TColumnEh* column = GetColumn(i);
    const TColumnEhInRowPanelPlacement& p = column->GetRowPlacement();
    // A cell counts when its horizontal range meets the reference range, and touching edges are
    // enough. For a reference from 100 to 150, a cell that ends at 100 is still a candidate.
    if (column == forColumn || !column->GetVisible() || p.Left > ref.Left + ref.Width ||
        p.Left + p.Width < ref.Left)
      continue;
    // Downwards a cell must start at or below the bottom edge of the starting cell, upwards it
    // must start above its top edge. From a cell at 0 with a height of 20, one at 20 qualifies and
    // one at 10 does not.
    if (goForward ? p.Top < from.Top + from.Height : p.Top >= from.Top) continue;
    if (!best) {
      best = column;
      continue;
    }
    const TColumnEhInRowPanelPlacement& b = best->GetRowPlacement();
    const bool nearer = goForward ? p.Top < b.Top : p.Top > b.Top;
    if (nearer || (p.Top == b.Top && p.Left < b.Left)) best = column;
  }
  return best ? best : forColumn;
}

// The steps end when GetNextVertColumn returns the column it was given. Each step goes to a
// strictly smaller Top, so the loop cannot run in a circle.
TColumnEh* TDBGridColumnsEh::GetTopColumn(TColumnEh* forColumn) const {
  for (TColumnEh* next = GetNextVertColumn(forColumn, false); next != forColumn;
       next = GetNextVertColumn(forColumn, false))
    forColumn = next;
  return forColumn;
}

TColumnEh* TDBGridColumnsEh::GetBottomColumn(TColumnEh* forColumn) const {
  for (TColumnEh* next = GetNextVertColumn(forColumn, true); next != forColumn;
       next = GetNextVertColumn(forColumn, true))
    forColumn = next;
  return forColumn;
}

// ======================= Area parameter objects =======================

TDBGridAreaParamsEh::TDBGridAreaParamsEh(TCustomDBGridEh* grid)
    : grid_(grid), font_(std::make_unique<TFont>()) {
  font_->OnChange = TNotifyEvent(this, &TDBGridAreaParamsEh::FontChanged);
}

TDBGridAreaParamsEh::~TDBGridAreaParamsEh() = default;

TPersistent* TDBGridAreaParamsEh::GetOwner() const { return grid_; }

void TDBGridAreaParamsEh::Assign(TPersistent* source) {
  auto* src = dynamic_cast<TDBGridAreaParamsEh*>(source);
  if (!src) {
    TPersistent::Assign(source);
    return;
  }
  color_ = src->color_;
  fillStyle_ = src->fillStyle_;
  parentFont_ = src->parentFont_;
  // A font is copied only when the source has its own. If it follows its grid, RefreshDefaultFont
  // below fetches the font of this object's grid instead, which may differ from the source's.
  if (!parentFont_) {
    font_->Assign(src->font_.get());
    parentFont_ = false;
  }
  vertLineColor_ = src->vertLineColor_;
  horzLineColor_ = src->horzLineColor_;
  vertLines_ = src->vertLines_;
  horzLines_ = src->horzLines_;
  vertLinesStored_ = src->vertLinesStored_;
  horzLinesStored_ = src->horzLinesStored_;
  RefreshDefaultFont();
  Changed(true);
}

TColor TDBGridAreaParamsEh::DefaultColor() const { return clBtnFace; }

TColor TDBGridAreaParamsEh::DefaultLineColor() const {
  return grid_ ? grid_->GetGridLineColors()->GetDarkColor() : clBtnShadow;
}

// clDefault in color_ means that no colour was chosen. DefaultColor then gives it, and the titles,
// the indicator and the footer each override that method, so the fallback depends on the area.
TColor TDBGridAreaParamsEh::GetFillStyleColor() const {
  return color_ == clDefault ? DefaultColor() : color_;
}

void TDBGridAreaParamsEh::SetColor(TColor value) {
  if (color_ == value) return;
  color_ = value;
  Changed();
}

void TDBGridAreaParamsEh::SetColorStored(bool value) { SetColor(value ? DefaultColor() : clDefault); }

void TDBGridAreaParamsEh::SetFillStyle(TGridCellFillStyleEh value) {
  if (fillStyle_ == value) return;
  fillStyle_ = value;
  Changed();
}

// Without themes a themed or gradient fill falls back to what the classic look can draw.
TGridCellFillStyleEh TDBGridAreaParamsEh::GetActualFillStyle() const {
  // The choice takes two steps. With themes off, a themed fill in a 3D area first becomes a
  // gradient, unless ExplicitThemedKept holds it. The last test then turns a gradient into a solid
  // fill, unless the style allows gradients in the classic look. A gradient chosen by hand goes
  // through that last test as well.
  const bool themes = ThemesEnabledEh();
  const bool threeD = grid_ && grid_->GetOptionsEh().Contains(ThreeDOption());
  TGridCellFillStyleEh result = fillStyle_;
  if (fillStyle_ == cfstDefaultEh) {
    if (grid_ && grid_->GetFlat())
      result = threeD && themes ? cfstGradientEh : cfstSolidEh;
    else
      result = threeD && themes ? cfstThemedEh : cfstSolidEh;
  } else if (fillStyle_ == cfstThemedEh && !themes && !ExplicitThemedKept()) {
    result = threeD ? cfstGradientEh : cfstSolidEh;
  }
  TDBGridEhStyle* style = grid_ ? grid_->GetStyle() : nullptr;
  if (result == cfstGradientEh && !themes && !(style && style->GetGradientEnabledInClassicTheme()))
    result = cfstSolidEh;
  return result;
}

void TDBGridAreaParamsEh::SetParentFont(bool value) {
  if (parentFont_ == value) return;
  parentFont_ = value;
  RefreshDefaultFont();
  Changed();
}

void TDBGridAreaParamsEh::RefreshDefaultFont() {
  if (!parentFont_ || syncing_ || !grid_) return;
  // Assigning the grid's font raises the change event, and FontChanged would take that for a
  // change by hand and clear parentFont_. The flag stops it, and the scope guard resets the flag
  // on an exception too.
  syncing_ = true;
  auto done = MakeScopeExit([this] { syncing_ = false; });
  font_->Assign(grid_->GetFont());
}

// Setting the font by hand ends its following of the grid's font; a form being read sets it by hand
// too, and its ParentFont value comes with it.
void TDBGridAreaParamsEh::FontChanged(TObject*) {
  if (syncing_) return;
  if (!grid_ || !grid_->IsLoading()) parentFont_ = false;
  Changed(true);
}

TColor TDBGridAreaParamsEh::GetVertLineColor() const {
  return vertLineColor_ == clDefault ? DefaultLineColor() : vertLineColor_;
}

void TDBGridAreaParamsEh::SetVertLineColor(TColor value) {
  vertLineColor_ = value;
  Changed();
}

TColor TDBGridAreaParamsEh::GetHorzLineColor() const {
  return horzLineColor_ == clDefault ? DefaultLineColor() : horzLineColor_;
}

void TDBGridAreaParamsEh::SetHorzLineColor(TColor value) {
  horzLineColor_ = value;
  Changed();
}

bool TDBGridAreaParamsEh::GetVertLines() const {
  // The object's own value counts only while it is stored. Otherwise the grid's column line option
  // decides, so turning that option off removes these lines here as well.
  if (vertLinesStored_ || !grid_) return vertLines_;
  return grid_->GetDBOptions().Contains(dgColLines);
}

void TDBGridAreaParamsEh::SetVertLines(bool value) {
  // Setting the value that already applies through the grid still goes on, because it makes the
  // value the object's own and ends the following of the grid's option.
  if (vertLinesStored_ && vertLines_ == value) return;
  vertLines_ = value;
  vertLinesStored_ = true;
  Changed(LinesChangeLayout());
}

void TDBGridAreaParamsEh::SetVertLinesStored(bool value) {
  if (value == vertLinesStored_) return;
  // The effective value is fetched while the flag is still off, since GetVertLines reads the flag.
  // The lines therefore stay as they are at the moment the object takes charge of them.
  if (value) vertLines_ = GetVertLines();
  vertLinesStored_ = value;
  Changed(LinesChangeLayout());
}

bool TDBGridAreaParamsEh::GetHorzLines() const {
  if (horzLinesStored_ || !grid_) return horzLines_;
  return grid_->GetDBOptions().Contains(dgRowLines);
}

void TDBGridAreaParamsEh::SetHorzLines(bool value) {
  if (horzLinesStored_ && horzLines_ == value) return;
  horzLines_ = value;
  horzLinesStored_ = true;
  Changed(LinesChangeLayout());
}

void TDBGridAreaParamsEh::SetHorzLinesStored(bool value) {
  if (value == horzLinesStored_) return;
  if (value) horzLines_ = GetHorzLines();
  horzLinesStored_ = value;
  Changed(LinesChangeLayout());
}

// A change that affects sizes asks for a new layout; one of colour or style needs only a repaint.
// Objects without a grid, or whose grid is being destroyed, only keep the value.
void TDBGridAreaParamsEh::Changed(bool relayout) {
  if (!grid_ || grid_->IsDestroying()) return;
  if (relayout)
    grid_->LayoutChanged();
  else
    grid_->Invalidate();
}

void TDBGridTitleParamsEh::Assign(TPersistent* source) {
  // The title's fields are copied first, because the inherited Assign ends with a change that lays
  // the grid out again and must find them in place. Images and menu go through their setters,
  // which also arrange the notifications for objects this one does not own.
  if (auto* src = dynamic_cast<TDBGridTitleParamsEh*>(source)) {
    multiTitle_ = src->multiTitle_;
    rowHeight_ = src->rowHeight_;
    rowLines_ = src->rowLines_;
    borderInFillStyle_ = src->borderInFillStyle_;
    secondColor_ = src->secondColor_;
    vTitleMargin_ = src->vTitleMargin_;
    sortMarkerStyle_ = src->sortMarkerStyle_;
    sortMarkerStyleStored_ = src->sortMarkerStyleStored_;
    SetImages(src->GetImages());
    SetPopupMenu(src->GetPopupMenu());
  }
  TDBGridAreaParamsEh::Assign(source);
}

void TDBGridTitleParamsEh::SetPopupMenu(TPopupMenu* value) {
  if (popupMenu_ == value) return;
  popupMenu_ = value;
  if (popupMenu_ && GetGrid()) popupMenu_->FreeNotification(GetGrid());
}

TDBGridTitleParamsEh::~TDBGridTitleParamsEh() {
  // The image list may outlive this object, so it must give up the link before the link is freed.
  // images_ is set only after imagesLink_ was made, so the link exists whenever there is a list.
  if (images_) images_->UnRegisterChanges(imagesLink_.get());
}

void TDBGridTitleParamsEh::SetImages(TCustomImageList* value) {
  if (images_ == value) return;
  // The link and the watch are made with the first list and reused for later ones. The link
  // repaints when the pictures change, while the watch drops the pointer when the list is freed.
  if (!imagesLink_) {
    imagesLink_ = std::make_unique<TChangeLink>();
    imagesLink_->OnChange = [this](TObject*) { Changed(); };
    imagesWatch_ = std::make_unique<TFreeWatchEh>([this](TComponent* c) {
      // A list being freed is only forgotten: nothing is asked of it any more.
      if (c != images_) return;
      images_ = nullptr;
      Changed(true);
    });
  }
  // The old list is released from both notifications before the pointer changes. Otherwise it
  // would go on calling an object that no longer uses it.
  if (images_) {
    images_->UnRegisterChanges(imagesLink_.get());
    imagesWatch_->RemoveFreeNotification(images_);
  }
  images_ = value;
  if (images_) {
    images_->RegisterChanges(imagesLink_.get());
    imagesWatch_->FreeNotification(images_);
  }
  Changed(true);
}

TColor TDBGridTitleParamsEh::DefaultColor() const { return grid_ ? grid_->GetFixedColor() : clBtnFace; }

void TDBGridTitleParamsEh::SetMultiTitle(bool value) {
  if (multiTitle_ == value) return;
  multiTitle_ = value;
  Changed(true);
}

// The order of sources is the title's own style, then the one of the grid's style object, then
// smstDefaultEh.
TSortMarkerStyleEh TDBGridTitleParamsEh::GetSortMarkerStyle() const {
  if (sortMarkerStyleStored_) return sortMarkerStyle_;
  TDBGridEhStyle* style = grid_ ? grid_->GetStyle() : nullptr;
  return style ? style->GetSortMarkerStyle() : smstDefaultEh;
}

void TDBGridTitleParamsEh::SetSortMarkerStyle(TSortMarkerStyleEh value) {
  if (sortMarkerStyleStored_ && sortMarkerStyle_ == value) return;
  sortMarkerStyle_ = value;
  sortMarkerStyleStored_ = true;
  Changed();
}

void TDBGridTitleParamsEh::SetSortMarkerStyleStored(bool value) {
  if (value == sortMarkerStyleStored_) return;
  // The style in effect is kept as the title's own before the flag is set, so turning storage on
  // does not change the picture.
  if (value) sortMarkerStyle_ = GetSortMarkerStyle();
  sortMarkerStyleStored_ = value;
  Changed();
}

void TDBGridTitleParamsEh::SetRowHeight(Integer value) {
  // Negative heights become 0. There is no test for an equal value here, so every call lays out
  // the titles and a visible grouping panel again.
  rowHeight_ = std::max(0, value);
  RowSizeChanged();
}

void TDBGridTitleParamsEh::SetRowLines(Integer value) {
  rowLines_ = std::max(0, value);
  RowSizeChanged();
}

// The grouping panel's boxes are as high as the titles: a visible panel is laid out again after them.
void TDBGridTitleParamsEh::RowSizeChanged() {
  Changed(true);
  if (grid_ && !grid_->IsDestroying() && grid_->GroupPanelHeight() > 0) grid_->GroupingLayoutChanged();
}

void TDBGridTitleParamsEh::SetBorderInFillStyle(bool value) {
  if (borderInFillStyle_ == value) return;
  borderInFillStyle_ = value;
  Changed(true);
}

TColor TDBGridTitleParamsEh::GetSecondColor() const {
  if (secondColor_ != clDefault) return secondColor_;
  return grid_ ? grid_->GetColor() : clWindow;
}

void TDBGridTitleParamsEh::SetSecondColor(TColor value) {
  if (secondColor_ == value) return;
  secondColor_ = value;
  Changed();
}

void TDBGridTitleParamsEh::SetSecondColorStored(bool value) {
  if (value == GetSecondColorStored()) return;
  // Turning storage on writes the colour that is in effect, so the look stays the same. Turning it
  // off puts clDefault back, and the colour follows the grid again.
  SetSecondColor(value ? GetSecondColor() : clDefault);
}

void TDBGridTitleParamsEh::SetVTitleMargin(Integer value) {
  if (vTitleMargin_ == value) return;
  vTitleMargin_ = value;
  Changed(true);
}

TColor TDBGridIndicatorParamsEh::DefaultColor() const { return grid_ ? grid_->GetFixedColor() : clBtnFace; }

void TDBGridIndicatorParamsEh::SetRecNoShowStep(Integer value) {
  recNoShowStep_ = value;
  Changed();
}

// The footer falls back to the colour of the grid itself, unlike the titles and the indicator,
// which use the fixed colour.
TColor TDBGridFooterParamsEh::DefaultColor() const { return grid_ ? grid_->GetColor() : clWindow; }

void TDBGridFooterParamsEh::SetRowHeight(Integer value) {
  rowHeight_ = std::max(0, value);
  Changed(true);
}

void TDBGridFooterParamsEh::SetRowLines(Integer value) {
  rowLines_ = std::max(0, value);
  Changed(true);
}

// ======================= Storage interceptors =======================

void TColumnEhPropertyInterceptor::Published(TPropBuilder<TColumnEhPropertyInterceptor>& p) {
  p.Int(u"Width", &TColumnEhPropertyInterceptor::GetWidth, &TColumnEhPropertyInterceptor::SetWidth);
}

// A target that is not a data grid column gives 0. The width in effect is returned, so a width
// that was never set is reported as its computed default.
Integer TColumnEhPropertyInterceptor::GetWidth() const {
  auto* column = dynamic_cast<TColumnEh*>(GetTarget());
  return column ? column->GetWidth() : 0;
}

// A restored width is the width before fitting while the grid fits widths; the fitting then shares
// the room out in proportion again.
void TColumnEhPropertyInterceptor::SetWidth(Integer value) {
  auto* column = dynamic_cast<TColumnEh*>(GetTarget());
  if (!column) return;
  TCustomDBGridEh* grid = column->GetDBGrid();
  if (grid && grid->GetAutoFitColWidths())
    column->SetInitWidth(value);
  else
    column->SetWidth(value);
}

// The order of the columns is not a property of each column here but one text for the collection.
// The two accessors only pass it to GetColumnsIndex and SetColumnsIndex of the target, and do
// nothing for a target of another type.
void TColumnsEhPropertyInterceptor::Published(TPropBuilder<TColumnsEhPropertyInterceptor>& p) {
  p.Str(u"ColumnsIndex", &TColumnsEhPropertyInterceptor::GetColumnsIndex,
        &TColumnsEhPropertyInterceptor::SetColumnsIndex);
}

String TColumnsEhPropertyInterceptor::GetColumnsIndex() const {
  auto* columns = dynamic_cast<TDBGridColumnsEh*>(GetTarget());
  return columns ? columns->GetColumnsIndex() : String();
}

void TColumnsEhPropertyInterceptor::SetColumnsIndex(const String& value) {
  if (auto* columns = dynamic_cast<TDBGridColumnsEh*>(GetTarget())) columns->SetColumnsIndex(value);
}

void RegisterDBGridColumnInterceptorsEh() {
  // These calls tie each interceptor to its class, so that a column's Width goes through the
  // version that minds automatic fitting and the collection gains the ColumnsIndex text.
  RegisterPropertyInterceptorEh(TColumnEh::StaticClass(), TColumnEhPropertyInterceptor::StaticClass());
  RegisterPropertyInterceptorEh(TDBGridColumnsEh::StaticClass(),
                                TColumnsEhPropertyInterceptor::StaticClass());
}

// A single value is returned as plain text without quotes, while an array gives a quoted list: 1
// and O'Brien become '1','O''Brien'. The bounds are read from the array, so it need not start at
// 0, and an empty array gives an empty text.
String VarListToTextEh(const Variant& value) {
  if (!VarIsArray(value)) return VarToStr(value);
  String text;
  for (int i = VarArrayLowBound(value, 1); i <= VarArrayHighBound(value, 1); ++i) {
    if (!text.empty()) text += u",";
    // Doubled inner quotes: the text is read back as a list, and O'Brien must stay one value.
    text += QuotedStr(VarToStr(VarArrayGet(value, i)));
  }
  return text;
}
