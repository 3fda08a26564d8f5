// The lines of the filter row's drop-down list.
#include "gridlib/dbgrid/DBGridFilterListItemsEh.h"

#include <algorithm>
#include <map>
#include <vector>

#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/dbgrid/DBGridEhSimpleFilterDlg.h"
#include "gridlib/dbgrid/InplaceFilterEditEh.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "gridlib/editors/DBCtrlsEh.h"
#include "platform/data/Fields.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/ScopeGuard.h"

namespace {

// Gives null when the list does not belong to a filter editor with a column; the callers then draw
// without ticks or ignore the mouse.
TSTColumnFilterEh* FilterOfList(TDBGridFilterPopupListboxItemEh* item, TCustomListboxEh* listbox) {
  TColumnEh* column = item->GetColumn(listbox);
  return column ? column->GetSTFilter() : nullptr;
}

void FillBoxArea(TCustomListboxEh* listbox, const TRect& boxRect) {
  TCanvas* canvas = listbox->GetCanvas();
  canvas->GetBrush()->SetColor(StyleServices()->GetSystemColor(listbox->GetColor()));
  canvas->FillRect(boxRect);
}

}  // namespace

// ---- Base ----

TColumnEh* TDBGridFilterPopupListboxItemEh::GetColumn(TCustomListboxEh* listbox) {
  // The link from list to column runs over two owners: the list's owner is the popup form, and the
  // form's owner must be the filter editor. A break anywhere in that chain gives null instead of
  // failing.
  TComponent* form = listbox ? listbox->GetOwner() : nullptr;
  auto* editor = dynamic_cast<TInplaceFilterEditEh*>(form ? form->GetOwner() : nullptr);
  return editor ? editor->GetColumn() : nullptr;
}

// Sort, command and value lines share this width, which keeps their texts aligned below each
// other.
Integer TDBGridFilterPopupListboxItemEh::CheckBoxAreaWidth() { return CheckBoxWidthEh() + 2; }

void TDBGridFilterPopupListboxItemEh::SplitRect(TCustomListboxEh* listbox, const TRect& rect, TRect& boxRect,
                                                TRect& textRect) {
  // The two parts meet without gap or overlap. With a 15-pixel area, a line from 0 to 100 splits
  // into box 0 to 15 and text 15 to 100, or with the sign at the right into text 0 to 85 and box
  // 85 to 100.
  boxRect = rect;
  textRect = rect;
  if (listbox->ItemSignAtRight()) {
    boxRect.Left = rect.Right - CheckBoxAreaWidth();
    textRect.Right = boxRect.Left;
  } else {
    boxRect.Right = rect.Left + CheckBoxAreaWidth();
    textRect.Left = boxRect.Right;
  }
}

// ---- Line ----

void TPopupListboxItemEhLine::DrawItem(TCustomListboxEh* sender, Integer /*index*/, const TRect& rect,
                                       TGridDrawState /*state*/) {
  TCanvas* canvas = sender->GetCanvas();
  canvas->GetBrush()->SetColor(StyleServices()->GetSystemColor(sender->GetColor()));
  canvas->FillRect(rect);
  canvas->GetPen()->SetColor(StyleServices()->GetSystemColor(clBtnShadow));
  // The separator runs through the middle of the line's height, over the box area as well.
  const Integer y = (rect.Top + rect.Bottom) / 2;
  canvas->MoveTo(rect.Left, y);
  canvas->LineTo(rect.Right, y);
}

// ---- Sort ----

void TPopupListboxItemEhSort::DrawItem(TCustomListboxEh* sender, Integer index, const TRect& rect,
                                       TGridDrawState state) {
  TRect boxRect, textRect;
  SplitRect(sender, rect, boxRect, textRect);
  FillBoxArea(sender, boxRect);
  TColumnEh* column = GetColumn(sender);
  TCustomDBGridEh* grid = column ? column->GetSTFilter()->GetGrid() : nullptr;
  // Without a grid or a global style the marker is left out, but the caption below is still drawn.
  if (grid && GetGlobalGridStyle()) {
    TDBGridEhStyle* style = GetGlobalGridStyle();
    const TSortMarkerStyleEh markerStyle = grid->GetTitleParams()->GetSortMarkerStyle();
    const TSize size = style->GetSortMarkerSize(sender->GetCanvas(), markerStyle);
    // Half of the spare space goes on each side, so a marker 9 wide in a 15-pixel box starts 3
    // pixels in.
    const Integer left = boxRect.Left + (boxRect.Width() - size.cx) / 2;
    const Integer top = boxRect.Top + (boxRect.Height() - size.cy) / 2;
    style->DrawSortMarker(sender->GetCanvas(), markerStyle, column, sortState_, false,
                          TRect(left, top, left + size.cx, top + size.cy));
  }
  sender->DefaultDrawItem(index, textRect, state);
}

void TPopupListboxItemEhSort::Execute(TCustomListboxEh* sender, Integer /*index*/, TPoint /*pos*/,
                                      TShiftState /*shift*/) {
  TColumnEh* column = GetColumn(sender);
  TCustomDBGridEh* grid = column ? column->GetSTFilter()->GetGrid() : nullptr;
  if (grid == nullptr) return;
  // The title takes the new marker before the grid is notified, so whatever reacts to the
  // notification finds the new state.
  column->GetTitle()->SetSortMarker(sortState_);
  grid->DoSortMarkingChanged();
}

// ---- Commands ----

void TPopupListboxItemEhSpec::DrawItem(TCustomListboxEh* sender, Integer index, const TRect& rect,
                                       TGridDrawState state) {
  TRect boxRect, textRect;
  SplitRect(sender, rect, boxRect, textRect);
  FillBoxArea(sender, boxRect);
  sender->DefaultDrawItem(index, textRect, state);
}

void TPopupListboxItemEhSpec::Execute(TCustomListboxEh* sender, Integer /*index*/, TPoint /*pos*/,
                                      TShiftState /*shift*/) {
  if (TColumnEh* column = GetColumn(sender)) ExecuteOn(column);
}

void TPopupListboxItemEhSpec::ExecuteOn(TColumnEh* column) {
  TCustomDBGridEh* grid = column->GetSTFilter()->GetGrid();
  if (grid == nullptr) return;
  TSTColumnFilterEh* filter = column->GetSTFilter();
  // Cases that break go on to the common decision about applying at the end; those that return
  // have settled it themselves.
  switch (type_) {
    case ptFilterSpecItemClearFilter:
      // Clearing concerns the filter of the whole grid, while the next three cases change only
      // this column's expression.
      grid->ClearFilter();
      break;
    case ptFilterSpecItemAll:
      filter->SetExpressionStr(String());
      break;
    case ptFilterSpecItemEmpties:
      filter->SetExpressionStr(u"=Null");
      break;
    case ptFilterSpecItemNotEmties:
      filter->SetExpressionStr(u"<>Null");
      break;
    case ptFilterApply:
      grid->ApplyFilter();
      return;
    case ptFilterSpecItemDialog: {
      // What is typed in the filter cell counts as the condition the dialog starts from.
      TInplaceFilterEditEh* edit = grid->GetFilterEdit();
      // Only an editor standing on this very column counts; text typed for another column must not
      // become this one's condition.
      if (edit && edit->GetVisible() && edit->GetColumn() == column)
        grid->StoreFilterEditText(column->GetIndex());
      // A confirmed dialog applies the filter at once only in instant mode; otherwise the
      // condition waits for a later apply.
      if (ShowSimpleFilterDialog(column) && grid->GetSTFilter()->GetInstantApply()) grid->ApplyFilter();
      return;
    }
  }
  TDBGridEhCenter* center = grid->GetCenter();
  // Clearing is applied in any case. The other commands are applied only if the grid filters
  // instantly or the center asks for it when the list closes.
  if (type_ == ptFilterSpecItemClearFilter || (center && center->GetFilterEditCloseUpApplyFilter()) ||
      grid->GetSTFilter()->GetInstantApply())
    grid->ApplyFilter();
}

// ---- Values ----

void TPopupListboxItemEhData::GetDisplayText(TCustomListboxEh* sender, Integer index, String& text) {
  sender->GetItemTextDefault(index, text);
  // Only the displayed text is replaced; the stored line stays empty, which is how
  // SortSTFilterValueLinesEh recognises blanks.
  if (text.empty()) text = GetGridLibLanguageConsts()->GetSTFilterListItem_Empties();
}

void TPopupListboxItemEhData::DrawItem(TCustomListboxEh* sender, Integer index, const TRect& rect,
                                       TGridDrawState state) {
  TSTColumnFilterEh* filter = FilterOfList(this, sender);
  TRect boxRect, textRect;
  SplitRect(sender, rect, boxRect, textRect);
  bool ticked = false, inDrag = false;
  if (filter) {
    const auto& ticks = filter->ListValuesCheckingState();
    // The tick vector is sized when a line is toggled, so it can be shorter than the list while
    // painting; a line beyond its end shows as unticked.
    ticked = index >= 0 && index < static_cast<Integer>(ticks.size()) && ticks[static_cast<size_t>(index)];
    const Integer down = filter->FPopupListboxDownIndex, hover = filter->FPopupListboxDragHoverIndex;
    inDrag = down >= 0 && hover >= 0 && index >= std::min(down, hover) && index <= std::max(down, hover);
  }
  TCanvas* canvas = sender->GetCanvas();
  // The dragged range shows in the highlight colours with pressed boxes.
  canvas->GetBrush()->SetColor(StyleServices()->GetSystemColor(inDrag ? clHighlight : sender->GetColor()));
  canvas->FillRect(boxRect);
  // The box is centred by computing its left and top once and adding the box size, so rounding
  // cannot change its width or height.
  const TRect box(boxRect.Left + (boxRect.Width() - CheckBoxWidthEh()) / 2,
                  boxRect.Top + (boxRect.Height() - CheckBoxHeightEh()) / 2,
                  boxRect.Left + (boxRect.Width() - CheckBoxWidthEh()) / 2 + CheckBoxWidthEh(),
                  boxRect.Top + (boxRect.Height() - CheckBoxHeightEh()) / 2 + CheckBoxHeightEh());
  DrawCheckBoxEh(canvas->GetHandle(), box, ticked ? cbChecked : cbUnchecked, true, false, inDrag, false);
  if (inDrag) state << gdSelected;
  sender->DefaultDrawItem(index, textRect, state);
}

void TPopupListboxItemEhData::MouseDown(TCustomListboxEh* sender, Integer index, TPoint /*pos*/,
                                        TMouseButton button, TShiftState shift) {
  TSTColumnFilterEh* filter = FilterOfList(this, sender);
  if (filter == nullptr || button != mbLeft || shift.Contains(ssDouble)) return;
  // One item object serves the value lines of all lists, so the state of a drag is kept in the
  // column's filter and not in the item. A down index of -1 means that no press is under way.
  filter->FPopupListboxDownIndex = index;
  filter->FPopupListboxDragHoverIndex = index;
}

void TPopupListboxItemEhData::MouseMove(TCustomListboxEh* sender, Integer index, TPoint /*pos*/,
                                        TShiftState /*shift*/) {
  TSTColumnFilterEh* filter = FilterOfList(this, sender);
  // The list is repainted only when the pointer reaches another line during a press, not on each
  // movement.
  if (filter == nullptr || filter->FPopupListboxDownIndex < 0 || filter->FPopupListboxDragHoverIndex == index)
    return;
  filter->FPopupListboxDragHoverIndex = index;
  sender->Invalidate();
}

void TPopupListboxItemEhData::MouseUp(TCustomListboxEh* sender, Integer index, bool& isMouseUpCloseListbox,
                                      TShiftState /*shift*/, TMouseButton /*button*/, TPoint inItemPos) {
  // Releasing the button on a value leaves the list open, so several values can be ticked in turn.
  isMouseUpCloseListbox = false;
  TSTColumnFilterEh* filter = FilterOfList(this, sender);
  if (filter == nullptr) return;
  const Integer down = filter->FPopupListboxDownIndex;
  // Declared before the early returns below, so the drag state is cleared and the highlight
  // removed however this method ends.
  auto reset = MakeScopeExit([filter, sender] {
    filter->FPopupListboxDownIndex = -1;
    filter->FPopupListboxDragHoverIndex = -1;
    sender->Invalidate();
  });
  if (down < 0) return;
  TStrings* items = sender->GetItems();
  // Press and release on the same line is a plain click. The flag makes ToggleAndApply keep the
  // other ticks; without it the click would leave at most this one value chosen.
  if (index == down) {
    filter->FEnterNotClearData = true;
    Execute(sender, index, inItemPos, TShiftState{});
    sender->SetItemIndex(index);
    return;
  }
  // A drag flips the whole range to the opposite of the pressed line's former tick.
  auto& ticks = filter->ListValuesCheckingState();
  // Growing the vector adds unticked entries and keeps the existing ones by position.
  ticks.resize(static_cast<size_t>(items->GetCount()), false);
  if (down >= static_cast<Integer>(ticks.size())) return;
  const bool tick = !ticks[static_cast<size_t>(down)];
  // Both ends are clamped to the list, so a release outside it still gives valid positions.
  const Integer last = std::min<Integer>(std::max(down, index), items->GetCount() - 1);
  // Lines that are not values, such as commands or separators, are passed over and keep their
  // entries.
  for (Integer i = std::max<Integer>(std::min(down, index), 0); i <= last; ++i)
    if (IsSTFilterDataLineEh(items, i)) ticks[static_cast<size_t>(i)] = tick;
  filter->FInFilterListBox = true;
  // Declared after the reset guard, so it runs first: the flag is already off when the list is
  // invalidated. It is also cleared if applying throws.
  auto done = MakeScopeExit([filter] { filter->FInFilterListBox = false; });
  filter->ApplyCheckedListValues(items, ticks, [items](Integer i) { return IsSTFilterDataLineEh(items, i); });
  sender->SetItemIndex(index);
}

void TPopupListboxItemEhData::Execute(TCustomListboxEh* sender, Integer index, TPoint /*pos*/,
                                      TShiftState /*shift*/) {
  if (TSTColumnFilterEh* filter = FilterOfList(this, sender)) {
    ToggleAndApply(filter, sender->GetItems(), index);
    sender->Invalidate();
  }
}

void TPopupListboxItemEhData::ToggleAndApply(TSTColumnFilterEh* filter, TStrings* items, Integer index) {
  // Checked before the vector is indexed, since a list may have no line selected.
  if (index < 0 || index >= items->GetCount()) return;
  auto& ticks = filter->ListValuesCheckingState();
  ticks.resize(static_cast<size_t>(items->GetCount()), false);
  if (!filter->FEnterNotClearData) std::fill(ticks.begin(), ticks.end(), false);
  ticks[static_cast<size_t>(index)] = !ticks[static_cast<size_t>(index)];
  // The editor shows the new condition meanwhile; its list must stay open.
  filter->FInFilterListBox = true;
  auto done = MakeScopeExit([filter] { filter->FInFilterListBox = false; });
  filter->ApplyCheckedListValues(items, ticks, [items](Integer i) { return IsSTFilterDataLineEh(items, i); });
}

// ---- Shared items ----

TPopupListboxItemEhLine* PopupListboxItemEhLine() {
  // The item is created on the first call and lives until the program ends. Lists only borrow it,
  // so it must not be deleted, and it finds its column through the list passed to each call.
  static TPopupListboxItemEhLine item;
  return &item;
}

TPopupListboxItemEhSort* PopupListboxItemEhSort(TSortMarkerEh sortState) {
  static TPopupListboxItemEhSort up(smUpEh), down(smDownEh), none(smNoneEh);
  // Any state other than up or down gets the item that removes the marker.
  return sortState == smUpEh ? &up : sortState == smDownEh ? &down : &none;
}

TPopupListboxItemEhSpec* PopupListboxItemEhSpec(TPopupListboxItemEhSpecType type) {
  static TPopupListboxItemEhSpec clear(ptFilterSpecItemClearFilter), all(ptFilterSpecItemAll),
      empties(ptFilterSpecItemEmpties), notEmpties(ptFilterSpecItemNotEmties), dialog(ptFilterSpecItemDialog),
      apply(ptFilterApply);
  switch (type) {
    case ptFilterSpecItemClearFilter:
      return &clear;
    case ptFilterSpecItemAll:
      return &all;
    case ptFilterSpecItemEmpties:
      return &empties;
    case ptFilterSpecItemNotEmties:
      return &notEmpties;
    case ptFilterSpecItemDialog:
      return &dialog;
    case ptFilterApply:
      return &apply;
  }
  // Reached only by a value outside the listed ones; it falls back to the item that empties the
  // column's expression.
  return &all;
}

TPopupListboxItemEhData* PopupListboxItemEhData() {
  static TPopupListboxItemEhData item;
  return &item;
}

void SortSTFilterValueLinesEh(TStrings* items, Integer first, TField* field) {
  // Lists of other field types keep the order they came in.
  if (field == nullptr || STFieldTypeToOperandTypeEh(field->GetDataType()) != botNumber) return;
  struct Line {
    String text;
    bool number;
    Extended value;
  };
  std::vector<Line> lines;
  // Lines before first, such as commands at the top, take no part and stay where they are.
  for (Integer i = std::max<Integer>(first, 0); i < items->GetCount(); ++i) {
    Line line{items->Get(i), false, 0};
    // When the text is no number, the value is not used, because the rank keeps such lines out of
    // the numeric comparison.
    line.number = !line.text.empty() && TextToNumber(line.text, line.value);
    lines.push_back(line);
  }
  // Blanks first, then numbers by size, then any text that reads as no number.
  auto rank = [](const Line& l) { return l.text.empty() ? 0 : l.number ? 1 : 2; };
  // The values "10", "9", "" and "abc" come out as "", "9", "10", "abc", where plain text order
  // would put "10" before "9". Being stable, the sort leaves equal numbers and unreadable texts in
  // their former order.
  std::stable_sort(lines.begin(), lines.end(), [&rank](const Line& a, const Line& b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    return rank(a) == 1 && a.value < b.value;
  });
  // Only the texts are written back. Ticks are held by position and do not move along, so sorting
  // belongs before any ticking.
  for (size_t i = 0; i < lines.size(); ++i)
    items->Put(std::max<Integer>(first, 0) + static_cast<Integer>(i), lines[i].text);
}

namespace {

// Whether a condition holding text picks value: a display format that rounds ("0,13" for 0.125) does not.
bool TextPicksNumberEh(const String& text, Extended value) {
  try {
    // Both sides are compared as double, so extra digits that only Extended can hold do not make
    // an otherwise equal value fail.
    return STConvertValueEh(text, botNumber).AsDouble() == static_cast<double>(value);
  } catch (const Exception&) {
    // A text the condition cannot read as a number picks nothing.
    return false;
  }
}

}  // namespace

void ShowSTFilterValueLinesAsColumnEh(TStrings* items, Integer first, TColumnEh* column) {
  TField* field = column ? column->GetField() : nullptr;
  if (field == nullptr || STFieldTypeToOperandTypeEh(field->GetDataType()) != botNumber) return;
  auto* numeric = dynamic_cast<TNumericField*>(field);
  // With no display format on the column or the field there is nothing to convert, and the lines
  // keep their plain texts.
  if (column->GetDisplayFormat().empty() && (numeric == nullptr || numeric->GetDisplayFormat().empty()))
    return;
  first = std::max<Integer>(first, 0);
  std::vector<String> shown;
  std::map<String, Integer> uses;
  for (Integer i = first; i < items->GetCount(); ++i) {
    Extended value = 0;
    String text = items->Get(i);
    if (!text.empty() && TextToNumber(text, value)) {
      String formatted;
      VarToDisplayTextEh(Variant(static_cast<double>(value)), field, column->GetDisplayFormat(), formatted);
      // A formatted text that would no longer find its own value is dropped, and the line keeps
      // the plain number.
      if (TextPicksNumberEh(formatted, value)) text = formatted;
    }
    shown.push_back(text);
    // Lines that kept their own text are counted too, so a formatted text is also compared with
    // those.
    ++uses[text];
  }
  // Two lines must not end up looking alike. If "7" and "07" both format to "7,00", that text
  // counts twice and both keep their original texts.
  for (size_t i = 0; i < shown.size(); ++i)
    if (uses[shown[i]] == 1) items->Put(first + static_cast<Integer>(i), shown[i]);
}

bool IsSTFilterDataLineEh(TStrings* items, Integer index) {
  // The range check comes first, so callers can pass a position without testing it.
  if (index < 0 || index >= items->GetCount()) return false;
  auto* item = dynamic_cast<TCustomListboxItemEh*>(items->Objects(index));
  // A line with no list item object attached is a plain value and counts as data; otherwise the
  // item itself decides.
  return item == nullptr || item->IsDataItem();
}
