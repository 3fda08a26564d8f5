// The filter row's drop-down list: filling it with command lines and the column's values, ticking
// values by mouse and Ctrl+Space, and running the line chosen when the list closes.
#include <algorithm>
#include <memory>

#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/DBGridFilterListItemsEh.h"
#include "gridlib/dbgrid/InplaceFilterEditEh.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "platform/controls/Messages.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/ScopeGuard.h"

// ---- Grid ----

void TCustomDBGridEh::FillSTFilterListValues(TColumnEh* column, TStrings* items) {
  // The handlers run from the grid to the column to the center, each only while processed is still
  // false. All share one items list, so lines added by a handler that leaves processed false stay
  // there, and the default lines follow them.
  bool processed = false;
  if (OnFillSTFilterListValues) OnFillSTFilterListValues(this, column, items, processed);
  if (!processed && column->OnFillSTFilterListValues)
    column->OnFillSTFilterListValues(this, column, items, processed);
  TDBGridEhCenter* center = GetCenter();
  if (!processed && center && center->OnFillSTFilterListValues)
    center->OnFillSTFilterListValues(this, column, items, processed);
  if (!processed) DefaultFillSTFilterListValues(column, items);
}

void TCustomDBGridEh::DefaultFillSTFilterListValues(TColumnEh* column, TStrings* items) {
  TDBGridEhCenter* center = GetCenter();
  // Both halves of the default filling belong to the center, so a grid without one adds no lines
  // here.
  if (center == nullptr) return;
  // The title's own drop-down shows its commands itself.
  if (stFilter_->GetLocation() == stflUnderTitleFilterEh)
    center->DefaultFillSTFilterListCommandValues(this, column, items);
  // Values go in after the commands, since the standard filling takes the line count on entry as
  // the place where its values begin.
  center->DefaultFillSTFilterListDataValues(this, column, items);
}

void TCustomDBGridEh::FilterEditDropDown(TObject* /*sender*/) {
  // Filled afresh at every drop-down, so the ticks follow the condition as it now stands.
  if (filterEdit_) filterEdit_->GetItems()->Clear();
}

void TCustomDBGridEh::FilterEditGetItemsList(TObject* /*sender*/) {
  TColumnEh* column = filterEdit_ ? filterEdit_->GetColumn() : nullptr;
  // No editor or no column leaves the list as it is; past this test filterEdit_ is known to be
  // set.
  if (column == nullptr) return;
  TSTColumnFilterEh* filter = column->GetSTFilter();
  TStrings* items = filterEdit_->GetItems();
  items->BeginUpdate();
  // EndUpdate runs on scope exit, so an exception from a fill handler can't leave the list locked
  // in its update state.
  auto endUpdate = MakeScopeExit([items] { items->EndUpdate(); });
  FillSTFilterListValues(column, items);
  // Wide enough for the longest command; it never shrinks while the editor lives.
  TBitmap measure(1, 1);
  // The bitmap only supplies a canvas to measure on; the texts are measured in the editor's font.
  measure.GetCanvas()->SetFont(filterEdit_->GetFont());
  TDropDownBoxEh* box = filterEdit_->GetDropDownBox();
  // A box width of 0 counts as not set, and the editor's own width is then the starting point.
  Integer width = box->GetWidth() > 0 ? box->GetWidth() : filterEdit_->GetWidth();
  for (Integer i = 0; i < items->GetCount(); ++i) {
    // A handler may add bare texts without an object. They get the same kind of object as the
    // standard value lines, which must happen before the ticks are computed below.
    if (items->Objects(i) == nullptr) {
      items->PutObject(i, PopupListboxItemEhData());
      continue;
    }
    if (IsSTFilterDataLineEh(items, i)) continue;
    // Room is added for the check box area, a vertical scroll bar and 8 pixels of spacing. For a
    // text of 120, a check box area of 20 and a scroll bar of 17, the line needs 165, so a
    // starting width of 150 grows to 165.
    width = std::max(width, measure.GetCanvas()->TextWidth(items->Get(i)) +
                                TDBGridFilterPopupListboxItemEh::CheckBoxAreaWidth() +
                                GetSystemMetrics(SM_CXVSCROLL) + 2 * 2 + 4);
  }
  box->SetWidth(width);
  filter->FPopupListboxDownIndex = -1;
  filter->FPopupListboxDragHoverIndex = -1;
  // The ticks are indexed against the finished list, so this comes after the last line is added.
  // The predicate tells value lines from commands.
  filter->FillListValuesCheckingState(items, filter->ListValuesCheckingState(),
                                      [items](Integer i) { return IsSTFilterDataLineEh(items, i); });
}

void TCustomDBGridEh::FilterEditClosingUp(TObject* /*sender*/, bool& accept) {
  TColumnEh* column = filterEdit_ ? filterEdit_->GetColumn() : nullptr;
  if (column == nullptr) return;
  TSTColumnFilterEh* filter = column->GetSTFilter();
  filter->FPopupListboxDownIndex = -1;
  filter->FPopupListboxDragHoverIndex = -1;
  TPopupListboxFormEh* list = filterEdit_->GetPopupListbox();
  if (list == nullptr) return;
  // The list's size is remembered on a cancelled close too, as this stands ahead of the accept
  // test, but only while the editor is visible.
  if (filterEdit_->GetVisible()) {
    filter->SetDropDownListWidth(list->GetWidth());
    filter->SetDropDownListRows(list->GetRowCount());
  }
  if (!accept) return;
  const Integer index = list->GetItemIndex();
  TStrings* items = filterEdit_->GetItems();
  // With no line selected the index is -1 and item stays null; the cast also gives null for a line
  // without an object or with one of another class.
  auto* item = index >= 0 && index < items->GetCount()
                   ? dynamic_cast<TCustomListboxItemEh*>(items->Objects(index))
                   : nullptr;
  if (item) {
    // The line acts; its text is not copied into the editor.
    accept = false;
    // The flag must keep its value while Execute runs, so it is reset on scope exit, which also
    // covers an exception.
    auto clear = MakeScopeExit([filter] { filter->FEnterNotClearData = false; });
    item->Execute(list->GetListGrid(), index, TPoint(0, 0), TShiftState{});
  } else {
    filter->FEnterNotClearData = false;
  }
}

void TCustomDBGridEh::FilterEditCloseUp(TObject* /*sender*/, bool accept) {
  TDBGridEhCenter* center = GetCenter();
  // Closing the list applies the filter only if the close was accepted and the center asks for it;
  // without a center nothing is applied here.
  if (accept && center && center->GetFilterEditCloseUpApplyFilter()) ApplyFilter();
}

bool TCustomDBGridEh::FilterEditToggleListLine() {
  // The result tells the caller whether an open list had a usable line. It is true for a command
  // line as well, though nothing is toggled there.
  if (filterEdit_ == nullptr || !filterEdit_->GetListVisible()) return false;
  TColumnEh* column = filterEdit_->GetColumn();
  TPopupListboxFormEh* list = filterEdit_->GetPopupListbox();
  const Integer index = list->GetItemIndex();
  TStrings* items = filterEdit_->GetItems();
  if (column == nullptr || index < 0 || index >= items->GetCount() || items->Objects(index) == nullptr)
    return false;
  // Command lines do nothing here; a value line toggles and the list stays open on it.
  if (IsSTFilterDataLineEh(items, index)) {
    TSTColumnFilterEh* filter = column->GetSTFilter();
    TPopupListboxItemEhData::ToggleAndApply(filter, items, index);
    // Marks that values were ticked while the list stayed open; FilterEditClosingUp resets the
    // flag once an accepted close has run its line.
    filter->FEnterNotClearData = true;
    // Visibility is tested again after the toggle, before the selection is put back on the same
    // line and the list is repainted.
    if (filterEdit_->GetListVisible()) {
      list->SetItemIndex(index);
      list->GetListGrid()->Invalidate();
    }
  }
  return true;
}

// ---- Center ----

namespace {

// The lookup texts of key values, sorted; a Null key without a text gives the blanks line, an unknown
// key nothing.
void AddLookupTextsOfKeys(TDBGridColumnLookupDataEh* lookup, TStrings* keys, TStrings* items) {
  // The caller takes this path only when the lookup dataset exists, so list isn't tested for null.
  TDataSet* list = lookup->GetLookupDataSet();
  TField* keyField = list->FindField(lookup->GetLookupKeyFieldNames());
  TField* displayField = list->FindField(lookup->GetLookupDisplayFieldName());
  // A key or display field that can't be found, or a closed lookup dataset, adds no lines.
  if (keyField == nullptr || displayField == nullptr || !list->GetActive()) return;
  const bool textKeys = IsStringFieldTypeEh(keyField->GetDataType());
  std::vector<String> texts;
  for (Integer i = 0; i < keys->GetCount(); ++i) {
    const String text = keys->Get(i);
    // Keys arrive as text, so an empty one means Null unless the key field is itself a string,
    // where the empty string is looked up as a real key. With an integer key, "7" found as "Paris"
    // gives the line "Paris", "" gives the blank line, and an unmatched "9" gives none.
    const Variant key = text.empty() && !textKeys ? Null() : Variant(text);
    const Variant shown = VarIsNull(key) ? Null()
                                         : list->Lookup(lookup->GetLookupKeyFieldNames(), key,
                                                        lookup->GetLookupDisplayFieldName());
    if (!VarIsNull(shown))
      texts.push_back(VarToStr(shown));
    else if (VarIsNull(key))
      texts.emplace_back();
  }
  std::sort(texts.begin(), texts.end(),
            [](const String& a, const String& b) { return AnsiCompareTextEh(a, b) < 0; });
  for (const String& text : texts) items->AddObject(text, PopupListboxItemEhData());
}

}  // namespace

// The dataset's features object, if one is found, chooses the commands; otherwise the standard set
// is used with both the empties and the not-empties lines.
void TDBGridEhCenter::DefaultFillSTFilterListCommandValues(TCustomDBGridEh* grid, TColumnEh* column,
                                                           TStrings* items) {
  TDataSource* source = grid->GetDataSource();
  if (TDatasetFeaturesEh* features = FindDataSetFeatures(source ? source->GetDataSet() : nullptr))
    features->FillSTFilterListCommandValues(grid, column, items);
  else
    StandardFillSTFilterListCommandValues(grid, column, items, true, true);
}

void TDBGridEhCenter::DefaultFillSTFilterListDataValues(TCustomDBGridEh* grid, TColumnEh* column,
                                                        TStrings* items) {
  TDataSource* source = grid->GetDataSource();
  if (TDatasetFeaturesEh* features = FindDataSetFeatures(source ? source->GetDataSet() : nullptr))
    features->FillSTFilterListDataValues(grid, column, items);
  else
    StandardFillSTFilterListDataValues(grid, column, items);
}

// Appends the commands in a fixed order, with some lines depending on the grid's settings. With
// sorting offered, instant apply off and both flags true this makes nine lines: three for sorting,
// then clear, apply, custom, all, not empties and empties.
void TDBGridEhCenter::StandardFillSTFilterListCommandValues(TCustomDBGridEh* grid, TColumnEh* column,
                                                            TStrings* items, bool addEmpties,
                                                            bool addNotEmpties) {
  TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  items->BeginUpdate();
  auto endUpdate = MakeScopeExit([items] { items->EndUpdate(); });
  // Sorting is offered only if the grid marks sorting itself and this column's title acts as a
  // button; the separator goes with the two sort lines.
  if (grid->GetOptionsEh().Contains(dghAutoSortMarking) && column->GetTitle()->GetTitleButton()) {
    items->AddObject(texts->GetSTFilterListItem_SortingByAscend(), PopupListboxItemEhSort(smUpEh));
    items->AddObject(texts->GetSTFilterListItem_SortingByDescend(), PopupListboxItemEhSort(smDownEh));
    items->AddObject(u"-", PopupListboxItemEhLine());
  }
  items->AddObject(texts->GetSTFilterListItem_ClearFilter(),
                   PopupListboxItemEhSpec(ptFilterSpecItemClearFilter));
  // With instant apply the ticks need no separate command, so the apply line is left out.
  if (!grid->GetSTFilter()->GetInstantApply())
    items->AddObject(texts->GetSTFilterListItem_ApplyFilter(), PopupListboxItemEhSpec(ptFilterApply));
  items->AddObject(texts->GetSTFilterListItem_CustomFilter(), PopupListboxItemEhSpec(ptFilterSpecItemDialog));
  items->AddObject(texts->GetSTFilterListItem_All(), PopupListboxItemEhSpec(ptFilterSpecItemAll));
  if (addNotEmpties)
    items->AddObject(texts->GetSTFilterListItem_NotEmpties(),
                     PopupListboxItemEhSpec(ptFilterSpecItemNotEmties));
  if (addEmpties)
    items->AddObject(texts->GetSTFilterListItem_Empties(), PopupListboxItemEhSpec(ptFilterSpecItemEmpties));
}

void TDBGridEhCenter::StandardFillSTFilterListDataValues(TCustomDBGridEh* grid, TColumnEh* column,
                                                         TStrings* items) {
  TSTColumnFilterEh* filter = column->GetSTFilter();
  TDBGridColumnLookupDataEh* lookup = column->GetDBLookupParams();
  const bool lookupActive = lookup && lookup->GetLookupActive();
  IMemTableEh* memTable = grid->GetIntMemTable();
  std::shared_ptr<IMemTableDataFieldValueListEh> valueList;
  bool restricted = false;
  // With an in-memory table the keys the table holds are listed, under the other columns' conditions,
  // and shown as their lookup texts.
  const bool byKeys = lookupActive && memTable && !lookup->GetKeyFieldNames().empty() &&
                      lookup->GetKeyFieldNames().find(u';') == String::npos && lookup->GetLookupDataSet();
  if (byKeys) {
    valueList = memTable->CreateFieldValueList(lookup->GetKeyFieldNames());
    restricted = true;
  } else if (lookupActive) {
    // Without usable keys the display texts are read straight from the lookup dataset, and
    // restricted stays false, so the other columns' conditions don't narrow them.
    auto list = std::make_shared<TDatasetFieldValueListEh>();
    list->SetDataSet(lookup->GetLookupDataSet());
    list->SetFieldName(lookup->GetLookupDisplayFieldName());
    valueList = list;
  } else {
    valueList = column->GetCurrentFieldValueList();
    // Restricted implies that memTable is set, which the filter code below relies on. A column
    // with its own list source isn't narrowed.
    restricted = valueList && !filter->GetListSource() && memTable;
  }
  // Lines from here on are values; the sorting and the pick list step start at this index so that
  // the commands above aren't touched.
  const Integer firstValue = items->GetCount();
  if (valueList) {
    items->BeginUpdate();
    auto endUpdate = MakeScopeExit([items] { items->EndUpdate(); });
    // Only the values that the other columns' conditions let through.
    if (restricted) {
      const bool useIn = memTable->FilterAcceptsInLists();
      // The filter is set before GetValues is called, so the values read are the narrowed ones.
      valueList->SetFilter(
          GetGridConditionText(grid, GetOneFieldConditionText, nullptr, false, true, false, useIn, column));
    }
    TStrings* values = valueList->GetValues();
    if (byKeys) {
      AddLookupTextsOfKeys(lookup, values, items);
    } else {
      for (Integer i = 0; i < values->GetCount(); ++i)
        items->AddObject(values->Get(i), PopupListboxItemEhData());
      // Only values taken from the column's own field are sorted and reshaped here; lines from a
      // lookup or a list source keep the order they came in.
      if (!lookupActive && filter->GetListSource() == nullptr) {
        SortSTFilterValueLinesEh(items, firstValue, column->GetField());
        ShowSTFilterValueLinesAsColumnEh(items, firstValue, column);
      }
    }
  }
  // Key values shown as the pick list's texts; the commands keep their place ahead of the values.
  TStrings* keyList = column->GetKeyList();
  TStrings* pickList = column->GetPickList();
  if (filter->GetListSource() == nullptr && keyList->GetCount() > 0 && pickList->GetCount() > 0) {
    std::vector<String> shown;
    for (Integer i = firstValue; i < items->GetCount(); ++i) {
      // Keys and pick list texts pair up by position. With keys "1", "2" and texts "Open",
      // "Closed", the value "2" sits at 1 and shows as "Closed". A value without a key, or whose
      // position is past the end of the pick list, keeps its own text.
      const Integer at = keyList->IndexOf(items->Get(i));
      shown.push_back(at >= 0 && at < pickList->GetCount() ? pickList->Get(at) : items->Get(i));
    }
    std::sort(shown.begin(), shown.end(),
              [](const String& a, const String& b) { return AnsiCompareTextEh(a, b) < 0; });
    // The line count hasn't changed since shown was filled, so each value line has its entry. Only
    // the texts are replaced; the objects stay.
    for (Integer i = firstValue; i < items->GetCount(); ++i)
      items->Put(i, shown[static_cast<size_t>(i - firstValue)]);
  }
}

// ---- Dataset features ----

void TDatasetFeaturesEh::FillSTFilterListCommandValues(TCustomDBGridEh* grid, TColumnEh* column,
                                                       TStrings* items) {
  // The standard method is called rather than the center's default one, which would look up the
  // features object and come straight back here without end.
  if (TDBGridEhCenter* center = grid->GetCenter())
    center->StandardFillSTFilterListCommandValues(grid, column, items, true, true);
}

void TDatasetFeaturesEh::FillSTFilterListDataValues(TCustomDBGridEh* grid, TColumnEh* column,
                                                    TStrings* items) {
  // As with the commands, this goes to the standard filling to avoid a loop; a grid without a
  // center gets no value lines.
  if (TDBGridEhCenter* center = grid->GetCenter())
    center->StandardFillSTFilterListDataValues(grid, column, items);
}
