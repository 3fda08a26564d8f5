// Pivot grid: the key ranks of the build's records and the orders found from them by counting passes.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "gridlib/pivot/PivotGridsEh.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr size_t kProgressStep = 0x10000;

// Ranks of one field by hashing its values: false when the field holds a kind without a plain number or
// text, or both numbers and texts, which then go through the general comparison.
bool RankByHash(const std::vector<TMemoryRecordEh*>& records, size_t f, std::vector<uint32_t>& ranks,
                uint32_t& rankCount, const TPivotKeyOrderEh::TProgress& progress) {
  constexpr double kExact = 9007199254740992.0;  // whole numbers beyond 2^53 lose their order as doubles
  const size_t n = records.size();
  // First a number per distinct value in order of appearance, 0 for Null, written where the ranks go
  // (whose room a former build left) and then replaced by the ranks of those numbers.
  std::vector<uint32_t>& ids = ranks;
  ids.assign(n, 0);
  std::unordered_map<double, uint32_t> numbers;
  std::unordered_map<std::u16string_view, uint32_t> texts;
  std::vector<double> numberOf;
  std::vector<std::u16string_view> textOf;
  for (size_t i = 0; i < n; ++i) {
    if ((i & (kProgressStep - 1)) == kProgressStep - 1 && progress) progress();
    const TRecValuesEh& values = records[i]->GetData();
    if (values.IsNullAt(f)) continue;
    if (values.IsSignedAt(f) || values.IsFloatAt(f)) {
      double key;
      if (values.IsSignedAt(f)) {
        const Int64 v = values.SignedAt(f);
        if (v > kExact || v < -kExact) return false;
        key = static_cast<double>(v);
      } else {
        key = values.FloatAt(f);
        if (std::isnan(key)) return false;
        if (key == 0) key = 0;  // -0 is the same value as 0
      }
      auto [it, added] = numbers.try_emplace(key, static_cast<uint32_t>(numberOf.size() + 1));
      if (added) numberOf.push_back(key);
      ids[i] = it->second;
    } else if (values.IsTextAt(f)) {
      auto [it, added] = texts.try_emplace(values.TextAt(f), static_cast<uint32_t>(textOf.size() + 1));
      if (added) textOf.push_back(it->first);
      ids[i] = it->second;
    } else {
      return false;
    }
    if (!numbers.empty() && !texts.empty()) return false;
  }
  const size_t distinct = numberOf.size() + textOf.size();
  std::vector<uint32_t> byRank(distinct);
  std::iota(byRank.begin(), byRank.end(), uint32_t{1});
  if (!textOf.empty()) {
    std::vector<String> strings(textOf.begin(), textOf.end());
    // Texts the locale calls equal still differ as values: their code units break the tie.
    std::sort(byRank.begin(), byRank.end(), [&](uint32_t a, uint32_t b) {
      const String& x = strings[a - 1];
      const String& y = strings[b - 1];
      const int c = AnsiCompareStr(x, y);
      return c != 0 ? c < 0 : x < y;
    });
  } else {
    std::sort(byRank.begin(), byRank.end(),
              [&](uint32_t a, uint32_t b) { return numberOf[a - 1] < numberOf[b - 1]; });
  }
  std::vector<uint32_t> rankOfId(distinct + 1, 0);
  for (size_t r = 0; r < distinct; ++r) rankOfId[byRank[r]] = static_cast<uint32_t>(r + 1);
  for (size_t i = 0; i < n; ++i) ranks[i] = rankOfId[ids[i]];
  rankCount = static_cast<uint32_t>(distinct + 1);
  return true;
}

// Ranks of one field by the general comparison of its values (Null first, arrays element by element).
void RankByComparison(const std::vector<TMemoryRecordEh*>& records, size_t f, const String& fieldName,
                      std::vector<uint32_t>& ranks, uint32_t& rankCount,
                      const TPivotKeyOrderEh::TProgress& progress) {
  const size_t n = records.size();
  std::vector<Variant> values(n);
  for (size_t i = 0; i < n; ++i) values[i] = records[i]->GetData()[f];
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), uint32_t{0});
  size_t steps = 0;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    if ((++steps & (kProgressStep - 1)) == 0 && progress) progress();
    switch (PivotNullAwareCompareEh(values[a], values[b])) {
      case vrLessThan:
        return true;
      case vrGreaterThan:
      case vrEqual:
        return false;
      default:
        throw Exception(u"Значения поля \"" + fieldName + u"\" нельзя упорядочить");
    }
  });
  ranks.assign(n, 0);
  uint32_t rank = 0;
  for (size_t i = 0; i < n; ++i) {
    const Variant& value = values[order[i]];
    if (i > 0) {
      const Variant& prev = values[order[i - 1]];
      const bool same = VarIsNull(prev) ? VarIsNull(value) : !VarIsNull(value) && VarSameValue(prev, value);
      if (!same) ++rank;
    }
    ranks[order[i]] = rank;
  }
  rankCount = n == 0 ? 0 : rank + 1;
}

}  // namespace

void TPivotKeyOrderEh::Clear() {
  FRecords.clear();
  FByColumn.clear();
  FColumns.clear();
  FOrders.clear();
  FGroups.clear();
}

std::vector<TMemoryRecordEh*> TPivotKeyOrderEh::ReleaseRecords() { return std::move(FRecords); }

void TPivotKeyOrderEh::Rank(std::vector<TMemoryRecordEh*> records, const std::vector<Integer>& fieldIndexes,
                            TMTDataStructEh* structure, const TProgress& progress,
                            const std::vector<Integer>& columns, bool keep) {
  if (!keep) {
    // The room of the ranks of the build before is taken over for the new ones of the same column.
    for (auto& [column, ranked] : FByColumn) {
      ranked.Ranks.clear();
      ranked.Count = 0;
    }
    FOrders.clear();
    FGroups.clear();
  }
  FRecords = std::move(records);
  FColumns.assign(FColumns.size(), -2);
  for (size_t k = 0; k < fieldIndexes.size(); ++k) {
    const Integer index = fieldIndexes[k];
    const size_t f = static_cast<size_t>(index);
    if (f >= FColumns.size()) FColumns.resize(f + 1, -2);
    const Integer column = k < columns.size() ? columns[k] : index;
    FColumns[f] = column;
    TRanked& ranked = FByColumn[column];
    if (ranked.Count > 0 || FRecords.empty()) continue;
    if (column < 0) {
      ranked.Ranks.assign(FRecords.size(), 0);
      ranked.Count = 1;
      continue;
    }
    if (!RankByHash(FRecords, static_cast<size_t>(column), ranked.Ranks, ranked.Count, progress))
      RankByComparison(FRecords, static_cast<size_t>(column), structure->GetDataField(index)->GetFieldName(),
                       ranked.Ranks, ranked.Count, progress);
  }
}

const TPivotKeyOrderEh::TRanked& TPivotKeyOrderEh::RankedOf(Integer fieldIndex) const {
  const size_t f = static_cast<size_t>(fieldIndex);
  if (fieldIndex >= 0 && f < FColumns.size() && FColumns[f] != -2) {
    auto it = FByColumn.find(FColumns[f]);
    if (it != FByColumn.end() && it->second.Ranks.size() == FRecords.size()) return it->second;
  }
  throw Exception(u"TPivotKeyOrderEh: the field " + IntToStr(fieldIndex) + u" is not ranked");
}

std::vector<Integer> TPivotKeyOrderEh::OrderColumns(const std::vector<Integer>& fieldIndexes) const {
  std::vector<Integer> key;
  for (Integer index : fieldIndexes) {
    if (index < 0) continue;
    RankedOf(index);
    const Integer column = FColumns[static_cast<size_t>(index)];
    if (column >= 0) key.push_back(column);
  }
  return key;
}

std::vector<uint32_t> TPivotKeyOrderEh::Order(const std::vector<Integer>& fieldIndexes,
                                              const TProgress& progress) const {
  const std::vector<Integer> key = OrderColumns(fieldIndexes);
  if (auto found = FOrders.find(key); found != FOrders.end()) return found->second;
  std::vector<uint32_t> order(FRecords.size());
  std::iota(order.begin(), order.end(), uint32_t{0});
  order = Reorder(std::move(order), fieldIndexes, progress);
  FOrders.emplace(key, order);
  return order;
}

std::vector<uint32_t> TPivotKeyOrderEh::Reorder(std::vector<uint32_t> order,
                                                const std::vector<Integer>& fieldIndexes,
                                                const TProgress& progress) const {
  const std::vector<Integer> key = OrderColumns(fieldIndexes);
  const size_t n = order.size();
  std::vector<uint32_t> next(n);
  // Stable counting passes from the last field to the first leave the first field the major key.
  for (auto it = key.rbegin(); it != key.rend(); ++it) {
    const TRanked& ranked = FByColumn.at(*it);
    const std::vector<uint32_t>& ranks = ranked.Ranks;
    std::vector<size_t> start(static_cast<size_t>(ranked.Count) + 1, 0);
    for (uint32_t position : order) ++start[ranks[position] + 1];
    for (size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
    for (size_t i = 0; i < n; ++i) {
      if ((i & (kProgressStep - 1)) == kProgressStep - 1 && progress) progress();
      next[start[ranks[order[i]]]++] = order[i];
    }
    order.swap(next);
  }
  return order;
}

const TPivotKeyOrderEh::TGroups& TPivotKeyOrderEh::Groups(const std::vector<Integer>& fieldIndexes,
                                                          const TProgress& progress) const {
  const std::vector<Integer> key = OrderColumns(fieldIndexes);
  // The groups' keys read every field at its place, those of one value everywhere too: groups found
  // while a field stood elsewhere (moved between the rows and the columns) do not serve.
  std::vector<Integer> layout;
  for (Integer index : fieldIndexes) layout.push_back(index < 0 ? -3 : FColumns[static_cast<size_t>(index)]);
  if (auto found = FGroups.find(layout); found != FGroups.end()) return found->second;
  const std::vector<uint32_t> order = Order(fieldIndexes, progress);
  const std::vector<Integer> breaks = Breaks(order, fieldIndexes);
  const Integer n = static_cast<Integer>(fieldIndexes.size());
  TGroups groups;
  groups.Of.resize(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    if (i == 0 || breaks[i] < n) groups.Last.push_back(order[i]);
    // Equal keys keep the record order: the group's last record is the one seen last.
    groups.Last.back() = order[i];
    groups.Of[order[i]] = static_cast<uint32_t>(groups.Last.size() - 1);
  }
  auto keys = std::make_shared<TPivotKeyOrderEh>();
  keys->FColumns = FColumns;
  keys->FRecords.reserve(groups.Last.size());
  for (uint32_t last : groups.Last) keys->FRecords.push_back(FRecords[last]);
  for (Integer column : key) {
    const TRanked& ranked = FByColumn.at(column);
    TRanked& gathered = keys->FByColumn[column];
    gathered.Count = ranked.Count;
    gathered.Ranks.reserve(groups.Last.size());
    for (uint32_t last : groups.Last) gathered.Ranks.push_back(ranked.Ranks[last]);
    std::vector<Variant>& values = keys->FValues[column];
    values.reserve(groups.Last.size());
    for (TMemoryRecordEh* rec : keys->FRecords) values.push_back(rec->GetData()[static_cast<size_t>(column)]);
  }
  // Fields of one value everywhere keep their place in the order and in the breaks.
  if (auto ranked = FByColumn.find(-1); ranked != FByColumn.end())
    keys->FByColumn[-1] = {std::vector<uint32_t>(groups.Last.size(), 0), 1};
  keys->FBlocks.reserve(groups.Last.size());
  for (uint32_t g = 0; g < groups.Last.size(); ++g) {
    TRecValuesEh& block = keys->FBlocks.emplace_back(fieldIndexes.size() + 2);
    const std::vector<Variant> values = keys->KeyValues(g, fieldIndexes);
    for (size_t k = 0; k < values.size(); ++k) block.Set(k, values[k]);
    block.Set(fieldIndexes.size(), Variant());
  }
  groups.Keys = std::move(keys);
  return FGroups.emplace(layout, std::move(groups)).first->second;
}

Integer TPivotKeyOrderEh::PrefixLength(uint32_t a, uint32_t b,
                                       const std::vector<Integer>& fieldIndexes) const {
  Integer i = 0;
  for (Integer index : fieldIndexes) {
    if (index >= 0) {
      const std::vector<uint32_t>& ranks = RanksOf(index);
      if (ranks[a] != ranks[b]) break;
    }
    ++i;
  }
  return i;
}

std::vector<Integer> TPivotKeyOrderEh::Breaks(const std::vector<uint32_t>& order,
                                              const std::vector<Integer>& fieldIndexes) const {
  const Integer n = static_cast<Integer>(fieldIndexes.size());
  std::vector<Integer> breaks(order.size(), n);
  // One field at a time, last to first, so the loads of a pass do not wait on each other.
  for (Integer k = n - 1; k >= 0; --k) {
    if (fieldIndexes[static_cast<size_t>(k)] < 0) continue;
    const std::vector<uint32_t>& ranks = RanksOf(fieldIndexes[static_cast<size_t>(k)]);
    for (size_t i = 1; i < order.size(); ++i)
      if (ranks[order[i - 1]] != ranks[order[i]]) breaks[i] = k;
  }
  return breaks;
}

std::vector<Variant> TPivotKeyOrderEh::KeyValues(uint32_t position,
                                                 const std::vector<Integer>& fieldIndexes) const {
  std::vector<Variant> key;
  key.reserve(fieldIndexes.size());
  for (Integer index : fieldIndexes) {
    const Integer column = index < 0 ? -2 : FColumns[static_cast<size_t>(index)];
    if (column < 0) {
      key.push_back(index < 0 ? Variant() : Variant(0));
      continue;
    }
    auto values = FValues.find(column);
    key.push_back(values != FValues.end() ? values->second[position]
                                          : FRecords[position]->GetData()[static_cast<size_t>(column)]);
  }
  return key;
}
