// The selection aggregates line: the selected cells read through the in-memory table's instant-read
// mode, which is always left again, also when a field read raises.
#include "gridlib/exchange/DBGridEhToolCtrls.h"

#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/base/ToolCtrlsEh.h"
#include "platform/controls/Clipbrd.h"
#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "platform/rtl/ScopeGuard.h"

namespace {

// These index TAggrResultArr, and the captions in GetSelectionInfoPanelText follow the same order,
// so both must change together.
enum { aggSum, aggCount, aggAvg, aggMin, aggMax };

bool IsEmptyText(const Variant& v) {
  return VarIsType(v, {varUString, varString, varOleStr}) && VarToStr(v).empty();
}

// Null, empty and blank-text values add nothing. Other text raises only the count: 5, "abc" and 7
// give count 3 but numbers 2, sum 12.
void AddValue(TAggrResultArr& result, Integer& numbers, const Variant& value) {
  if (value.IsNull() || value.IsEmpty() || IsEmptyText(value)) return;
  result[aggCount] = result[aggCount] + Variant(1);
  if (!VarIsNumberEh(value)) return;
  // Converting every number to BCD lets sum, minimum and maximum work on one decimal type,
  // whatever the fields hold.
  const Variant number = VarFMTBcdCreate(VarToBcd(value));
  ++numbers;
  // The first number replaces the Null start value, because adding to Null would give Null again.
  result[aggSum] = result[aggSum].IsNull() ? number : result[aggSum] + number;
  if (result[aggMin].IsNull() || result[aggMin] > number) result[aggMin] = number;
  if (result[aggMax].IsNull() || result[aggMax] < number) result[aggMax] = number;
}

}  // namespace

TAggrResultArr GetGridAggrInfo(TCustomDBGridEh* grid) {
  // With no in-memory table or no selection the caller gets this start state: count 0, the rest
  // Null.
  TAggrResultArr result{Variant::Null(), Variant(0), Variant::Null(), Variant::Null(), Variant::Null()};
  IMemTableEh* table = grid->MemTableSupported() ? grid->GetIntMemTable() : nullptr;
  TDBGridEhSelection* selection = grid->GetSelection();
  if (!table || selection->GetSelectionType() == gstNon) return result;
  TColumnsEhList ownColumns;
  TColumnsEhList* columns = grid->GetVisibleColumns();
  std::vector<Integer> rows;
  const Integer rowCount = table->InstantReadRowCount();
  switch (selection->GetSelectionType()) {
    case gstRectangle: {
      TDBGridColumnsEh* all = grid->GetColumns();
      const Integer left = selection->GetRect()->GetLeftCol();
      // Hidden columns inside the rectangle are left out, except the left edge column, which is
      // taken either way.
      for (Integer i = std::max(0, left); i <= selection->GetRect()->GetRightCol() && i < all->GetCount();
           ++i)
        if (i == left || all->GetAxisBar(i)->GetVisible()) ownColumns.Add(all->GetAxisBar(i));
      columns = &ownColumns;
      const Integer top = table->InstantReadIndexOfBookmark(selection->GetRect()->GetTopRow());
      const Integer bottom = table->InstantReadIndexOfBookmark(selection->GetRect()->GetBottomRow());
      // A negative index for either edge row yields no rows at all.
      for (Integer r = top; top >= 0 && r <= bottom && r < rowCount; ++r) rows.push_back(r);
      break;
    }
    case gstColumns:
      columns = selection->GetColumns();
      // Selected columns differ from a full selection only in the column list; both take every
      // row.
      [[fallthrough]];
    case gstAll:
      for (Integer r = 0; r < rowCount; ++r) rows.push_back(r);
      break;
    case gstRecordBookmarks: {
      TBookmarkListEh* list = selection->GetRows();
      // A bookmark the table no longer finds adds nothing: its row is gone.
      for (Integer i = 0; i < list->GetCount(); ++i)
        if (const Integer r = table->InstantReadIndexOfBookmark(list->GetItem(i)); r >= 0 && r < rowCount)
          rows.push_back(r);
      break;
    }
    default:
      break;
  }
  Integer numbers = 0;
  for (const Integer row : rows) {
    grid->InstantReadEnter(row);
    // The guard belongs to one pass of the loop, so each row is left before the next is entered.
    auto leave = MakeScopeExit([grid] { grid->InstantReadLeave(); });
    for (Integer c = 0; c < columns->GetCount(); ++c) {
      TField* field = columns->GetColumn(c)->GetField();
      AddValue(result, numbers, field ? field->GetValue() : Variant::Null());
    }
  }
  // The average divides by the numeric values, not by the count: 12 / 2 = 6 for 5, "abc" and 7. A
  // sum that is not Null means numbers is at least 1.
  if (!result[aggSum].IsNull()) result[aggAvg] = result[aggSum] / Variant(numbers);
  return result;
}

String TDBGridEhSelectionInfoEh::GetSelectionInfoPanelText(const TMeasure& measure) {
  // Clearing first means that an early return leaves no old items for ItemAt to find.
  items_.clear();
  String line;
  if (grid_->GetSelection()->GetSelectionType() == gstNon || !grid_->MemTableSupported()) return line;
  const TAggrResultArr values = GetGridAggrInfo(grid_);
  TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  const String names[] = {texts->GetGridSelectionInfo_Sum(), texts->GetGridSelectionInfo_Cnt(),
                          texts->GetGridSelectionInfo_Evg(), texts->GetGridSelectionInfo_Min(),
                          texts->GetGridSelectionInfo_Max()};
  for (size_t i = 0; i < 5; ++i) {
    // The count is never Null, so a selection without numbers still shows it, alone.
    if (values[i].IsNull()) continue;
    if (!line.empty()) line += u"   ";
    line += u" " + names[i] + u": ";
    TSelectionInfoPanelDataItemEh item;
    item.Text = VarToStr(values[i]);
    // The whole line so far is measured, caption included, so the range covers only the value. If
    // the line measures 40 before the value and 58 after, the item spans 40 to 58.
    item.Start = measure(line);
    line += item.Text;
    item.Finish = measure(line);
    items_.push_back(item);
  }
  if (!line.empty()) line += u" ";
  return line;
}

const TSelectionInfoPanelDataItemEh* TDBGridEhSelectionInfoEh::ItemAt(Integer x, Integer panelWidth,
                                                                      Integer textWidth) const {
  // The panel centres the line: the offsets count from where its text begins.
  const Integer inText = x - std::max(0, (panelWidth - textWidth) / 2);
  // Both ends of a range count as hits. The pointer refers into items_ and is good only until the
  // panel text is built again.
  for (const TSelectionInfoPanelDataItemEh& item : items_)
    if (item.Start <= inText && inText <= item.Finish) return &item;
  return nullptr;
}

bool TDBGridEhSelectionInfoEh::CopyItemAt(Integer x, Integer panelWidth, Integer textWidth) const {
  const TSelectionInfoPanelDataItemEh* item = ItemAt(x, panelWidth, textWidth);
  // A click on a caption or a gap leaves the clipboard as it was.
  if (!item) return false;
  Clipboard()->SetAsText(item->Text);
  return true;
}
