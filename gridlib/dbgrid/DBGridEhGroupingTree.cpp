// The group tree over the rows of an in-memory table: placing rows by their keys, following the
// table's row events, the list of visible nodes, and the footer values.
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

// One instant reading of a row, left on every way out. Entered even for the current row: right after
// a post the table may name a row whose record is not the one its fields show.
class TInstantReadEh {
 public:
  // A null table makes the guard do nothing, so callers can pass on what Table() returns without a
  // test.
  TInstantReadEh(IMemTableEh* table, Integer row) : table_(table) {
    if (table_) {
      table_->InstantReadEnter(row);
      entered_ = true;
    }
  }
  ~TInstantReadEh() {
    if (entered_) table_->InstantReadLeave();
  }
  // A copy would leave the same reading a second time.
  TInstantReadEh(const TInstantReadEh&) = delete;
  TInstantReadEh& operator=(const TInstantReadEh&) = delete;

 private:
  IMemTableEh* table_;
  bool entered_ = false;
};

// A radix sort: a million nodes in a few passes over the pointers, none over the nodes.
void SortByAddressDescending(std::vector<TGroupDataTreeNodeEh*>& nodes) {
  // Four passes of 16 bits cover a 64-bit address, lowest digit first. Each pass keeps the order
  // of equal digits, which is what lets a later pass build on the earlier ones.
  constexpr int kBits = 16;
  constexpr size_t kBuckets = size_t{1} << kBits;
  std::vector<TGroupDataTreeNodeEh*> other(nodes.size());
  std::vector<size_t> count(kBuckets);
  // The digit is turned around, so the highest address gets the smallest bucket and the result
  // descends.
  auto digit = [](const TGroupDataTreeNodeEh* node, int shift) {
    return (kBuckets - 1) - ((std::bit_cast<std::uintptr_t>(node) >> shift) & (kBuckets - 1));
  };
  for (int shift = 0; shift < 64; shift += kBits) {
    std::fill(count.begin(), count.end(), 0);
    for (const TGroupDataTreeNodeEh* node : nodes) ++count[digit(node, shift)];
    // When all nodes share this digit, as is common for the high address bits, the pass would
    // change nothing. An empty list leaves here too, as 0 equals 0.
    if (count[digit(nodes.empty() ? nullptr : nodes.front(), shift)] == nodes.size()) continue;
    size_t sum = 0;
    // Counts become start positions: 3, 2, 4 turn into 0, 3, 5.
    for (size_t& c : count) sum += std::exchange(c, sum);
    for (TGroupDataTreeNodeEh* node : nodes) other[count[digit(node, shift)]++] = node;
    nodes.swap(other);
  }
}

// Keys that are equal or cannot be ordered give false here and in IsAfter alike, so the search
// takes such a pair for a match.
bool IsBefore(const Variant& childKey, const Variant& key, TSortOrderEh order) {
  const TVariantRelationship r = VarCompareValuesEh(childKey, key);
  return order == soAscEh ? r == vrLessThan : r == vrGreaterThan;
}

bool IsAfter(const Variant& childKey, const Variant& key, TSortOrderEh order) {
  const TVariantRelationship r = VarCompareValuesEh(childKey, key);
  return order == soAscEh ? r == vrGreaterThan : r == vrLessThan;
}

}  // namespace

// The group a key leads to under a parent, remembered by the key's exact value: a whole-table rebuild
// searches the compared keys once per distinct value instead of once per record. The answer is the
// search's own as long as the keys of every level are of one kind (or null), where the comparison is
// an order; one key of another kind, or one without an order (NaN), ends the remembering.
class TGroupKeyCacheEh {
 public:
  explicit TGroupKeyCacheEh(Integer levels) : kinds_(static_cast<size_t>(std::max(0, levels)), varEmpty) {}

  // A kept group's key, for the same check as the records' keys.
  void Admit(Integer level, const Variant& key) {
    // Uses an entry of its own: probe_ belongs to the Find and Remember pair.
    Entry entry;
    if (on_ && !Describe(level, key, entry)) on_ = false;
  }
  TGroupDataTreeNodeEh* Find(Integer level, TGroupDataTreeNodeEh* parent, const Variant& key) {
    if (!on_) return nullptr;
    // The key goes into probe_, which Remember stores later, so a Remember has to follow the Find
    // for the same key and parent with no other Find between them.
    if (!Describe(level, key, probe_)) {
      on_ = false;
      return nullptr;
    }
    probe_.Parent = parent;
    auto it = groups_.find(probe_);
    return it == groups_.end() ? nullptr : it->second;
  }
  // After a Find that missed: the group the search found or made for the key.
  void Remember(TGroupDataTreeNodeEh* group) {
    if (on_) groups_.emplace(probe_, group);
  }

 private:
  struct Entry {
    TGroupDataTreeNodeEh* Parent = nullptr;
    TVarType Type = varEmpty;
    UInt64 Bits = 0;
    String Text;
    bool operator==(const Entry& other) const {
      return Parent == other.Parent && Type == other.Type && Bits == other.Bits && Text == other.Text;
    }
  };
  struct Hash {
    // The text is mixed in only when there is one; equal entries take the same branch and so keep
    // equal hashes.
    size_t operator()(const Entry& e) const {
      size_t h = std::hash<const void*>()(e.Parent) ^ (static_cast<size_t>(e.Type) << 1);
      h = h * 1000003u ^ std::hash<UInt64>()(e.Bits);
      if (!e.Text.empty()) h = h * 1000003u ^ std::hash<String>()(e.Text);
      return h;
    }
  };

  // Writes the key's exact form and reports whether it fits the level. Being exact only costs a
  // search: 0.0 and -0.0 differ in their bits and make two entries, but the search behind a miss
  // leads both to the same group.
  bool Describe(Integer level, const Variant& key, Entry& entry) {
    const TVarType type = key.Type();
    entry.Type = type;
    entry.Bits = 0;
    entry.Text.clear();
    switch (type) {
      case varNull:
        // Null fits every level and does not settle the level's kind.
        return true;
      case varUString:
        entry.Text = key.AsString();
        break;
      case varSmallint:
      case varInteger:
      case varShortInt:
      case varByte:
      case varWord:
      case varLongWord:
      case varInt64:
        entry.Bits = static_cast<UInt64>(key.AsInt64());
        break;
      case varUInt64:
        entry.Bits = key.AsUInt64();
        break;
      case varBoolean:
        entry.Bits = key.AsBoolean() ? 1 : 0;
        break;
      case varCurrency:
        entry.Bits = static_cast<UInt64>(key.AsCurrency().Value);
        break;
      case varSingle:
      case varDouble:
      case varDate: {
        const double value = key.AsDouble();
        if (std::isnan(value)) return false;
        entry.Bits = std::bit_cast<UInt64>(value);
        break;
      }
      default:
        return false;
    }
    if (level < 0 || static_cast<size_t>(level) >= kinds_.size()) return false;
    TVarType& kind = kinds_[static_cast<size_t>(level)];
    // The first key that is not null settles the kind. If a level has seen varInteger, a later
    // varDouble returns false and the cache switches off, even if the two values would compare as
    // equal.
    if (kind == varEmpty) kind = type;
    return kind == type;
  }

  std::vector<TVarType> kinds_;
  // Once false it stays false: groups remembered so far could disagree with a search over mixed
  // kinds.
  bool on_ = true;
  Entry probe_;
  std::unordered_map<Entry, TGroupDataTreeNodeEh*, Hash> groups_;
};

// ======================= Node =======================

namespace {

// Slabs handed out slot by slot; a freed slot is threaded into the free list through itself. The
// slabs go back to the heap when the last node goes; until then they serve the next grouping.
// A slab is one huge page where the system grants it: a million nodes fault in a few hundred pages.
struct TNodeSlabsEh {
  static constexpr std::size_t kSlot = sizeof(TGroupDataTreeNodeEh);
  static constexpr std::size_t kSlabBytes = std::size_t{2} << 20;
  // The division rounds down and the rest of the slab stays unused: slots of 200 bytes would give
  // 10485 of them, with 152 bytes left over.
  static constexpr std::size_t kSlotsPerSlab = kSlabBytes / kSlot;
  // The slabs come from aligned_alloc, so they must go back through free and not through delete[].
  struct TFree {
    void operator()(std::byte* slab) const { std::free(slab); }
  };
  // One pool serves the trees of all grids, so each allocation and release holds this lock.
  std::mutex Lock;
  void* FreeSlot = nullptr;
  // Next to End is the part of the newest slab that was never handed out. Both are null before the
  // first slab, which reads as a full slab and triggers the first allocation.
  std::byte* Next = nullptr;
  std::byte* End = nullptr;
  // Slots in use now; the slabs can be released only when this returns to zero.
  std::size_t Live = 0;
  std::vector<std::unique_ptr<std::byte[], TFree>> Slabs;
};

TNodeSlabsEh& NodeSlabs() {
  // Never destroyed: nodes of static grids may go after it would.
  static auto* slabs = new TNodeSlabsEh();
  return *slabs;
}

#if defined(__SANITIZE_ADDRESS__)
// Sanitized builds keep one heap block per node, so that a stale node is caught.
constexpr bool kNodeSlabs = false;
#else
constexpr bool kNodeSlabs = true;
#endif

}  // namespace

// Only nodes of exactly this class fit the slots. A derived class is larger or may be, so any
// other size goes to the ordinary heap, and operator delete has to make the same decision from the
// size.
void* TGroupDataTreeNodeEh::operator new(std::size_t size) {
  if (!kNodeSlabs || size != sizeof(TGroupDataTreeNodeEh)) return ::operator new(size);
  TNodeSlabsEh& slabs = NodeSlabs();
  std::lock_guard<std::mutex> guard(slabs.Lock);
  // Slots lie one behind another, so the slot size must keep every node aligned, and a free slot
  // must have room for the link to the next one.
  static_assert(TNodeSlabsEh::kSlot % alignof(TGroupDataTreeNodeEh) == 0 &&
                TNodeSlabsEh::kSlot >= sizeof(void*));
  void* block = slabs.FreeSlot;
  if (block) {
    slabs.FreeSlot = *static_cast<void**>(block);
  } else {
    if (slabs.Next == slabs.End) {
      auto* slab =
          static_cast<std::byte*>(std::aligned_alloc(TNodeSlabsEh::kSlabBytes, TNodeSlabsEh::kSlabBytes));
      if (!slab) throw std::bad_alloc();
      slabs.Slabs.emplace_back(slab);
      // Only a hint, so the result is not tested: if it is refused, the slab works with ordinary
      // pages. The alignment to the slab's own size is what lets one huge page cover it.
      madvise(slab, TNodeSlabsEh::kSlabBytes, MADV_HUGEPAGE);
      slabs.Next = slab;
      // End is a whole number of slots from the start, so Next meets it exactly and the equality
      // test above is enough.
      slabs.End = slabs.Next + TNodeSlabsEh::kSlot * TNodeSlabsEh::kSlotsPerSlab;
    }
    block = slabs.Next;
    slabs.Next += TNodeSlabsEh::kSlot;
  }
  ++slabs.Live;
  return block;
}

void TGroupDataTreeNodeEh::operator delete(void* block, std::size_t size) noexcept {
  if (!block) return;
  if (!kNodeSlabs || size != sizeof(TGroupDataTreeNodeEh)) {
    ::operator delete(block);
    return;
  }
  TNodeSlabsEh& slabs = NodeSlabs();
  std::lock_guard<std::mutex> guard(slabs.Lock);
  *static_cast<void**>(block) = slabs.FreeSlot;
  slabs.FreeSlot = block;
  // With the last node gone, the free list and the unused part still point into the slabs, so they
  // are reset together with the release.
  if (--slabs.Live == 0) {
    slabs.FreeSlot = nullptr;
    slabs.Next = slabs.End = nullptr;
    slabs.Slabs.clear();
  }
}

TGridGroupDataTreeEh* TGroupDataTreeNodeEh::GetOwnerTree() const {
  return static_cast<TGridGroupDataTreeEh*>(GetTreeList());
}

TGroupDataTreeNodeEh* TGroupDataTreeNodeEh::GetDataItem(Integer index) const {
  if (index < 0 || index >= GetDataCount()) RaiseListIndexError(index);
  return static_cast<TGroupDataTreeNodeEh*>(GetItem(index));
}

// Footers stand behind the data children: with 5 records and 2 footers, footer 1 is item 6.
TGroupDataTreeNodeEh* TGroupDataTreeNodeEh::GetFooterItem(Integer index) const {
  if (index < 0 || index >= footerItemCount_) RaiseListIndexError(index);
  return static_cast<TGroupDataTreeNodeEh*>(GetItem(RealDataCount() + index));
}

// Reading a group can be what first creates its record nodes, hence the const_cast: the content
// stays the same and only its form changes.
void TGroupDataTreeNodeEh::EnsureRecords() const {
  if (HasDeferredRecords()) GetOwnerTree()->MaterializeRecords(const_cast<TGroupDataTreeNodeEh*>(this));
}

Variant TGroupDataTreeNodeEh::GetFooterValues(Integer index) const {
  if (!groupData_ || index < 0 || index >= static_cast<Integer>(groupData_->FooterValue.size()))
    return Variant();
  return groupData_->FooterValue[static_cast<size_t>(index)];
}

// A record's key is its view row and a group's is its group value, so the key search can compare
// children of either type.
Variant TGroupDataTreeNodeEh::GetKeyValue() const {
  return nodeType_ == dntDataSetRecordEh ? Variant(dataSetRecordViewNo_) : KeyOf();
}

Variant TGroupDataTreeNodeEh::GetFullKey() const {
  if (nodeType_ != dntDataSetRecordEh) return Variant();
  std::vector<Variant> keys;
  // The climb stops below the root, which has no key, and collects the deepest group first, so the
  // list is reversed. A record in row 7 under "France" and "Paris" gives ["France", "Paris", 7].
  for (auto* p = GetParentNode(); p && p->GetParent(); p = p->GetParentNode()) keys.push_back(p->KeyOf());
  std::reverse(keys.begin(), keys.end());
  keys.emplace_back(dataSetRecordViewNo_);
  return VarArrayOf(keys);
}

void TGroupDataTreeNodeEh::SetFooterItemCount(Integer value) {
  TGridGroupDataTreeEh* tree = GetOwnerTree();
  // Footers are added and removed at the end of the children, which holds because the data
  // children are kept in front of them.
  while (footerItemCount_ < value) {
    auto* node = static_cast<TGroupDataTreeNodeEh*>(tree->AddChild(String(), this, nullptr));
    node->nodeType_ = dntDataGroupFooterEh;
    ++footerItemCount_;
  }
  while (footerItemCount_ > value) {
    tree->DeleteNode(GetItem(GetCount() - 1), true);
    --footerItemCount_;
  }
}

// Binding discards earlier values and makes one empty value per column item. The footer node must
// already exist, so SetFooterItemCount comes first.
void TGroupDataTreeNodeEh::BindFooter(Integer index, TGridDataGroupFooterEh* footer) {
  TGroupDataTreeNodeEh* node = GetFooterItem(index);
  node->nodeType_ = dntDataGroupFooterEh;
  node->dataGroupFooter_ = footer;
  node->Data().FooterValue.assign(static_cast<size_t>(footer->GetColumnItems()->GetCount()), Variant());
}

// The root takes the footers of the whole grid and a group those of its level. Records and footers
// have none and are left alone.
void TGroupDataTreeNodeEh::ResetFooters() {
  TGridGroupDataTreeEh* tree = GetOwnerTree();
  TGridDataGroupFootersEh* footers = nullptr;
  if (GetParent() == nullptr)
    footers = tree->GetGridDataGroups()->GetFooters();
  else if (nodeType_ == dntDataGroupEh && dataGroupLevel_)
    footers = dataGroupLevel_->UsedFooters();
  if (!footers) return;
  SetFooterItemCount(footers->GetCount());
  for (Integer i = 0; i < footers->GetCount(); ++i) BindFooter(i, footers->GetFooter(i));
}

Integer TGroupDataTreeNodeEh::GetRowHeight() {
  // A height is out of date when the node itself was marked or when the tree's epoch has moved on.
  // The epoch lets UpdateAllDataRowHeights invalidate every node without visiting any.
  if (rowHeightNeedUpdate_ || heightEpoch_ != GetOwnerTree()->heightEpoch_) UpdateRowHeight();
  return rowHeight_;
}

void TGroupDataTreeNodeEh::SetRowHeight(Integer value) {
  rowHeight_ = value;
  rowHeightNeedUpdate_ = false;
  heightEpoch_ = GetOwnerTree()->heightEpoch_;
}

// With a window the grid measures groups and footers. Without one a group is estimated from its
// level: a standard height of 18, 2 row lines and a level height of 4 give 40. A record is
// measured only when rows fit their content, and its row has to be entered for that; otherwise it
// gets the standard height.
void TGroupDataTreeNodeEh::UpdateRowHeight() {
  TGridGroupDataTreeEh* tree = GetOwnerTree();
  TCustomDBGridEh* grid = tree->Grid();
  const Integer standard = grid ? grid->GetStdDefaultRowHeight() : 0;
  Integer height = standard;
  if (nodeType_ != dntDataSetRecordEh && grid && grid->HandleAllocated()) {
    height = grid->CalcGroupDataRowHeight(this);
  } else if (nodeType_ == dntDataGroupEh && dataGroupLevel_) {
    height = standard * std::max(1, dataGroupLevel_->GetRowLines()) + dataGroupLevel_->GetRowHeight();
  } else if (nodeType_ == dntDataSetRecordEh && grid && grid->GetOptionsEh().Contains(dghAutoFitRowHeight)) {
    TInstantReadEh read(tree->Table(), dataSetRecordViewNo_);
    height = grid->CalcRecordRowHeight();
  }
  SetRowHeight(height);
}

bool TGroupDataTreeNodeEh::RecordNodeLastInGroup() const {
  const TGroupDataTreeNodeEh* parent = GetParentNode();
  return nodeType_ == dntDataSetRecordEh && parent && parent->GetDataCount() > 0 &&
         parent->GetDataItem(parent->GetDataCount() - 1) == this;
}

// The dataset's bookmark is its cursor's, not the row read in place: the selected bookmarks are
// turned into view rows once and each record child is looked up among them.
TCheckBoxState TGroupDataTreeNodeEh::ChildSelectionState() {
  TGridGroupDataTreeEh* tree = GetOwnerTree();
  TCustomDBGridEh* grid = tree->Grid();
  IMemTableEh* table = tree->Table();
  std::unordered_set<Integer> selectedRows;
  if (grid && table) {
    TBMListEh* bookmarks = grid->GetSelectedRows();
    for (Integer i = 0; i < bookmarks->GetCount(); ++i)
      if (const Integer row = table->InstantReadIndexOfBookmark(bookmarks->GetItem(i)); row >= 0)
        selectedRows.insert(row);
  }
  Integer records = 0, selected = 0;
  std::vector<TGroupDataTreeNodeEh*> stack{this};
  while (!stack.empty()) {
    TGroupDataTreeNodeEh* node = stack.back();
    stack.pop_back();
    for (Integer i = 0; i < node->GetDataCount(); ++i) {
      TGroupDataTreeNodeEh* child = node->GetDataItem(i);
      if (child->nodeType_ == dntDataGroupEh) {
        stack.push_back(child);
        continue;
      }
      ++records;
      if (selectedRows.count(child->dataSetRecordViewNo_) > 0) ++selected;
    }
  }
  // A group without records counts as unchecked. With three records, one selected gives the grayed
  // state and three the checked one.
  if (selected == 0) return cbUnchecked;
  return selected == records ? cbChecked : cbGrayed;
}

// The rows come in the order of the walk, not of the view: groups wait on a stack, so of two child
// groups the second gives its rows first.
std::vector<Integer> TGroupDataTreeNodeEh::ChildRecordViewRows() const {
  std::vector<Integer> rows;
  std::vector<const TGroupDataTreeNodeEh*> stack{this};
  while (!stack.empty()) {
    const TGroupDataTreeNodeEh* node = stack.back();
    stack.pop_back();
    for (Integer i = 0; i < node->GetDataCount(); ++i) {
      const TGroupDataTreeNodeEh* child = node->GetDataItem(i);
      if (child->nodeType_ == dntDataGroupEh)
        stack.push_back(child);
      else
        rows.push_back(child->dataSetRecordViewNo_);
    }
  }
  return rows;
}

bool TGroupDataTreeNodeEh::CanAppendDataRec() const {
  TGridDataGroupsEh* groups = GetOwnerTree()->GetGridDataGroups();
  const Integer count = groups->GetActiveGroupLevelsCount();
  // A record can be added only to a group of the deepest active level, standing at that depth, or
  // through such a group's first footer. The root has level 0, so the deepest groups have the
  // level equal to the number of active levels.
  if (count == 0) return false;
  TGridDataGroupLevelEh* last = groups->GetActiveGroupLevel(count - 1);
  if (nodeType_ == dntDataGroupEh) return dataGroupLevel_ == last && GetLevel() == count;
  if (nodeType_ == dntDataGroupFooterEh) {
    const TGroupDataTreeNodeEh* parent = GetParentNode();
    return parent && parent->nodeType_ == dntDataGroupEh && parent->dataGroupLevel_ == last &&
           parent->GetLevel() == count && parent->GetFooterItemCount() > 0 &&
           parent->GetFooterItem(0) == this;
  }
  return false;
}

void TGroupDataTreeNodeEh::AppendDataRec() {
  if (GetDataCount() == 0 || GetDataItem(0)->nodeType_ != dntDataSetRecordEh) return;
  TGridGroupDataTreeEh* tree = GetOwnerTree();
  TGridDataGroupsEh* groups = tree->GetGridDataGroups();
  TCustomDBGridEh* grid = tree->Grid();
  IMemTableEh* table = tree->Table();
  if (!grid || !table) return;
  TDataSet* ds = grid->GetDataLink()->GetDataSet();
  const Integer row = GetDataItem(GetDataCount() - 1)->dataSetRecordViewNo_;
  // The new record takes its group from the last record of this one.
  groups->TakeInsertingKeyFromRow(row, 2147483647);
  // The key serves this one insertion: code inserting later elsewhere must not get it.
  auto clearKey = MakeScopeExit([groups] { groups->ClearInsertingKeyValue(); });
  // The flag is cleared only by the call that set it, so an outer operation that already holds it
  // keeps it.
  const bool ownFlag = !grid->GetInternalUpdatingDatasetPos();
  if (ownFlag) grid->SetInternalUpdatingDatasetPos(true);
  // Guards run in reverse order: the current node is set again first, then the inserting key is
  // cleared, also when the dataset throws.
  auto follow = MakeScopeExit([&] {
    if (!ownFlag) return;
    grid->SetInternalUpdatingDatasetPos(false);
    grid->SetCurGroupNodeByRecordViewNo(table->GetInstantReadCurRow(), false);
  });
  // When the group's last record is also the table's last row, appending puts the new one right
  // behind it. Otherwise it is inserted before the following row: for row 4 of 10 the cursor goes
  // to row 5 and the insertion happens there.
  if (table->InstantReadRowCount() == row + 1) {
    ds->Append();
    return;
  }
  TBookmark bookmark;
  {
    // The bookmark is taken inside the reading, so that it names this row, and the reading is left
    // before the cursor moves.
    TInstantReadEh read(table, row);
    bookmark = ds->GetBookmark();
  }
  ds->GotoBookmark(bookmark);
  ds->Next();
  ds->Insert();
}

void TGroupDataTreeNodeEh::SortData(const TCompareNodesEh& compareProg, TObject* paramSort, bool aRecurse) {
  const auto data = static_cast<size_t>(GetDataCount());
  // Only the data children are sorted, and the footers keep their places behind them. Stability
  // matters because record nodes compare as equal and must stay in view order.
  std::stable_sort(FItems.begin(), FItems.begin() + static_cast<std::ptrdiff_t>(data),
                   [&](TBaseTreeNodeEh* a, TBaseTreeNodeEh* b) { return compareProg(a, b, paramSort) < 0; });
  if (FOwner) FOwner->ReIndexChildren(this, false, -1, -1);
  VisibleItemsBecomeObsolete();
  if (aRecurse)
    for (size_t i = 0; i < data; ++i) FItems[i]->SortData(compareProg, paramSort, true);
}

// Returns the node to the state of a new one, so that a rebuild can use it again. A field added to
// the node has to be reset here as well, or a reused node carries the value of its old record.
void TGroupDataTreeNodeEh::ResetForReuse() {
  for (TBaseTreeNodeEh* child : FItems) delete child;
  FItems.clear();
  FVisibleItems.clear();
  FData = nullptr;
  FExpanded = false;
  FHasChildren = false;
  FHasVisibleChildren = false;
  FIndex = -1;
  FLevel = 0;
  FParent = nullptr;
  FText.clear();
  FVisible = true;
  FVisibleCount = 0;
  FVisibleIndex = 0;
  FVisibleItemsObsolete = false;
  dataGroupFooter_ = nullptr;
  dataGroupLevel_ = nullptr;
  dataSetRecordViewNo_ = -1;
  footerItemCount_ = 0;
  groupData_.reset();
  nodeType_ = dntDataGroupEh;
  rowHeight_ = 0;
  rowHeightNeedUpdate_ = true;
  heightEpoch_ = -1;
  recordCount_ = 0;
}

// The record nodes are handed to the caller, who then has to delete or reuse them. Footers remain
// as children, and the indexes are renewed because they now start at 0. The data children must all
// be records.
void TGroupDataTreeNodeEh::DropRecordChildren(std::vector<TGroupDataTreeNodeEh*>& records) {
  const auto data = static_cast<size_t>(GetDataCount());
  for (size_t i = 0; i < data; ++i) records.push_back(static_cast<TGroupDataTreeNodeEh*>(FItems[i]));
  FItems.erase(FItems.begin(), FItems.begin() + static_cast<std::ptrdiff_t>(data));
  if (FOwner) FOwner->ReIndexChildren(this, false, -1, -1);
  FHasChildren = !FItems.empty();
  VisibleItemsBecomeObsolete();
}

// ======================= Tree =======================

TGridGroupDataTreeEh::TGridGroupDataTreeEh(TGridDataGroupsEh* dataGroups, TTreeNodeClassEh itemClass)
    : TTreeListEh(itemClass), dataGroups_(dataGroups) {
  GetRootNode()->FExpanded = true;
}

TGridGroupDataTreeEh::~TGridGroupDataTreeEh() = default;

TCustomDBGridEh* TGridGroupDataTreeEh::Grid() const { return dataGroups_->GetGridControl(); }

IMemTableEh* TGridGroupDataTreeEh::Table() const {
  TCustomDBGridEh* grid = Grid();
  return grid ? grid->GetIntMemTable() : nullptr;
}

void TGridGroupDataTreeEh::KillNode(TGroupDataTreeNodeEh* node) {
  // The grid's current node may lie inside the subtree that is about to go; it is let go first, or
  // the grid would keep a pointer to a deleted node.
  TCustomDBGridEh* grid = Grid();
  if (grid && grid->GetCurGroupDataNode() && grid->GetCurGroupDataNode()->IsInSubtreeOf(node))
    grid->SetCurGroupNodeVisibleAncestor(nullptr, false);
  DeleteNode(node, true);
}

// ---- Placing ----

TGroupDataTreeNodeEh* TGridGroupDataTreeEh::GetNodeToInsertForKey1(TGroupDataTreeNodeEh* parent,
                                                                   const Variant& key, TSortOrderEh sortOrder,
                                                                   TNodeAttachModeEh& insertMode) {
  // The mode tells what the returned node means: naAddChildEh with null is an empty parent,
  // naAddChildEh with a node is the group found, naInsertEh is the sibling to go before and
  // naAddEh the last sibling to go after. The children must already be sorted in sortOrder.
  const Integer count = parent->GetDataCount();
  if (count == 0) {
    insertMode = naAddChildEh;
    return nullptr;
  }
  // Both ends are tested first. This settles keys outside the range at once and leaves the loop
  // with a key that lies between the first and the last child.
  if (IsAfter(parent->GetDataItem(0)->GetKeyValue(), key, sortOrder)) {
    insertMode = naInsertEh;
    return parent->GetDataItem(0);
  }
  if (IsBefore(parent->GetDataItem(count - 1)->GetKeyValue(), key, sortOrder)) {
    insertMode = naAddEh;
    return parent->GetDataItem(count - 1);
  }
  // Children 10, 20, 30, 40 and key 25: mid 1 is before the key, so mid becomes 2; 30 is after it,
  // so mid returns to 1 with hi at 2; the next step would stay at 1, and the new group goes before
  // 30.
  Integer lo = 0, hi = count - 1, mid = hi / 2;
  for (;;) {
    TGroupDataTreeNodeEh* probe = parent->GetDataItem(mid);
    const Variant probeKey = probe->GetKeyValue();
    Integer next;
    if (IsAfter(probeKey, key, sortOrder)) {
      next = (mid + lo) / 2;
      hi = mid;
    } else if (IsBefore(probeKey, key, sortOrder)) {
      next = (mid + hi) / 2;
      lo = mid;
    } else {
      // Neither before nor after counts as found, which includes keys that cannot be ordered.
      insertMode = naAddChildEh;
      return probe;
    }
    // The step stops only on a child before the key, and the last child was shown not to be one,
    // so mid + 1 exists. It may equal the key without having been probed: with 10, 20 and key 20
    // only 10 is probed, so equality is tested here.
    if (next == mid) {
      TGroupDataTreeNodeEh* after = parent->GetDataItem(mid + 1);
      insertMode = VarCompareValuesEh(after->GetKeyValue(), key) == vrEqual ? naAddChildEh : naInsertEh;
      return after;
    }
    mid = next;
  }
}

// Keeps the footers last: adding at the end of a parent, or behind its last data child, becomes an
// insertion before the first footer.
void TGridGroupDataTreeEh::AddDataNode(TGroupDataTreeNodeEh* node, TGroupDataTreeNodeEh* destination,
                                       TNodeAttachModeEh mode, bool reIndex) {
  if (mode == naAddChildEh && destination->GetFooterItemCount() > 0) {
    AddNode(node, destination->GetFooterItem(0), naInsertEh, reIndex);
  } else if (mode == naAddEh && destination->GetParentNode() &&
             destination->GetParentNode()->GetFooterItemCount() > 0) {
    AddNode(node, destination->GetParentNode()->GetFooterItem(0), naInsertEh, reIndex);
  } else {
    AddNode(node, destination, mode, reIndex);
  }
}

TGroupDataTreeNodeEh* TGridGroupDataTreeEh::AddChildDataNode(const String& text, TGroupDataTreeNodeEh* parent,
                                                             TObject* data) {
  if (parent->GetFooterItemCount() == 0 || parent->GetCount() == 0)
    return static_cast<TGroupDataTreeNodeEh*>(AddChild(text, parent, data));
  // The pointer owns the node until the tree has accepted it, so an exception in AddNode does not
  // leak it.
  std::unique_ptr<TBaseTreeNodeEh> node(NewNode(text, data));
  AddNode(node.get(), parent->GetFooterItem(0), naInsertEh, true);
  return static_cast<TGroupDataTreeNodeEh*>(node.release());
}

TGroupDataTreeNodeEh* TGridGroupDataTreeEh::NewGroup(TGroupDataTreeNodeEh* parent,
                                                     TGroupDataTreeNodeEh* place, TNodeAttachModeEh mode,
                                                     Integer level, const Variant& key, Integer row) {
  TGroupDataTreeNodeEh* node;
  // Without a place the group becomes the last data child, which suits a parent that has no groups
  // yet.
  if (place) {
    std::unique_ptr<TBaseTreeNodeEh> made(NewNode(String(), nullptr));
    AddDataNode(static_cast<TGroupDataTreeNodeEh*>(made.get()), place, mode, true);
    node = static_cast<TGroupDataTreeNodeEh*>(made.release());
  } else {
    node = AddChildDataNode(String(), parent, nullptr);
  }
  TGridDataGroupLevelEh* groupLevel = dataGroups_->GetActiveGroupLevel(level);
  node->dataGroupLevel_ = groupLevel;
  node->nodeType_ = dntDataGroupEh;
  // The row stands for the group where a record is needed. It is set with the level, type and key
  // before GetKeyValueAsText, which is handed the node itself.
  node->dataSetRecordViewNo_ = row;
  node->Data().KeyValue = key;
  node->Data().DisplayValue = groupLevel->GetKeyValueAsText(node);
  node->FExpanded = dataGroups_->GetDefaultStateExpanded();
  node->RowDataChanged();
  // One slot per aggregated column, so CollectAggrColumns must have run before groups are made.
  node->Data().Stats.assign(aggrColumns_.size(), TGroupColumnStatsEh());
  node->ResetFooters();
  return node;
}

TGroupDataTreeNodeEh* TGridGroupDataTreeEh::PlaceRecord(Integer row, const std::vector<Variant>& keys,
                                                        TGroupDataTreeNodeEh* node,
                                                        TGroupKeyCacheEh* groupCache) {
  // The cache is passed only by a whole-table rebuild, which reads rows in ascending order, so its
  // presence also means that the record can go last without a search.
  return AttachRecord(FindGroups(row, keys, groupCache), row, node, groupCache != nullptr);
}

TGroupDataTreeNodeEh* TGridGroupDataTreeEh::FindGroups(Integer row, const std::vector<Variant>& keys,
                                                       TGroupKeyCacheEh* groupCache) {
  TGroupDataTreeNodeEh* parent = GetRootNode();
  // Once a group had to be made, it has no children, so the levels below it are made without
  // searching.
  bool searching = true;
  const auto levels = static_cast<Integer>(keys.size());
  for (Integer k = 0; k < levels; ++k) {
    const Variant& key = keys[static_cast<size_t>(k)];
    if (searching) {
      if (TGroupDataTreeNodeEh* known = groupCache ? groupCache->Find(k, parent, key) : nullptr) {
        // A kept group has row -1 until its first record arrives and lends it its row.
        if (known->dataSetRecordViewNo_ == -1) known->dataSetRecordViewNo_ = row;
        parent = known;
        continue;
      }
      TNodeAttachModeEh mode = naAddChildEh;
      TGroupDataTreeNodeEh* place =
          GetNodeToInsertForKey1(parent, key, dataGroups_->GetActiveGroupLevel(k)->GetSortOrder(), mode);
      if (place && mode == naAddChildEh) {
        if (place->dataSetRecordViewNo_ == -1) place->dataSetRecordViewNo_ = row;
        parent = place;
        if (groupCache) groupCache->Remember(place);
        continue;
      }
      parent = NewGroup(parent, place, mode, k, key, row);
      searching = false;
    } else {
      // Called for its side effect: it fills probe_ with this key and parent, which Remember
      // stores below. A new parent cannot have an entry yet.
      if (groupCache) groupCache->Find(k, parent, key);
      parent = NewGroup(parent, nullptr, naAddChildEh, k, key, row);
    }
    if (groupCache) groupCache->Remember(parent);
  }
  return parent;
}

TGroupDataTreeNodeEh* TGridGroupDataTreeEh::AttachRecord(TGroupDataTreeNodeEh* parent, Integer row,
                                                         TGroupDataTreeNodeEh* node, bool last) {
  // Records of a group stand by view row; rows read in order go last.
  const Integer count = parent->GetDataCount();
  Integer lo = 0, hi = count;
  // When the record belongs at the end, lo starts at count and the search does not run. Otherwise
  // it finds the first record whose row is not smaller: among rows 2, 5 and 9, row 6 goes before
  // 9.
  if (last || count == 0 || parent->GetDataItem(count - 1)->dataSetRecordViewNo_ < row) lo = count;
  while (lo < hi) {
    const Integer mid = (lo + hi) / 2;
    if (parent->GetDataItem(mid)->dataSetRecordViewNo_ < row)
      lo = mid + 1;
    else
      hi = mid;
  }
  // Only a node made here is owned until it is attached; a node passed in remains the caller's if
  // something throws.
  std::unique_ptr<TBaseTreeNodeEh> made;
  if (!node) {
    made.reset(NewNode(String(), nullptr));
    node = static_cast<TGroupDataTreeNodeEh*>(made.get());
  }
  if (lo < count)
    AddNode(node, parent->GetDataItem(lo), naInsertEh, true);
  else
    AddDataNode(node, parent, naAddChildEh, true);
  static_cast<void>(made.release());
  MakeRecordNode(node, row);
  return node;
}

TGroupDataTreeNodeEh* TGridGroupDataTreeEh::AddRecordNodeForKey(const Variant& key, Integer recViewNo) {
  // Rows that have only a group entry get their nodes first, so that the new record is placed
  // among real nodes.
  MaterializeAll();
  std::vector<Variant> keys;
  // The last element of a full key is the view row, not a group value, so the loop stops before
  // it: for ["France", "Paris", 7] the high bound is 2 and two keys are taken.
  for (int i = 0; i < VarArrayHighBound(key, 1); ++i) keys.push_back(key[i]);
  if (recordNodes_.size() <= static_cast<size_t>(recViewNo))
    recordNodes_.resize(static_cast<size_t>(recViewNo) + 1);
  return PlaceRecord(recViewNo, keys, nullptr);
}

void TGridGroupDataTreeEh::MakeRecordNode(TGroupDataTreeNodeEh* node, Integer row) {
  node->dataGroupLevel_ = nullptr;
  node->nodeType_ = dntDataSetRecordEh;
  node->dataSetRecordViewNo_ = row;
  node->groupData_.reset();
  node->RowDataChanged();
  // The list finds a record by its view row. A row outside it is not entered, so callers enlarge
  // or open the list before they place a record.
  if (row >= 0 && static_cast<size_t>(row) < recordNodes_.size())
    recordNodes_[static_cast<size_t>(row)] = node;
}

std::vector<Variant> TGridGroupDataTreeEh::ReadKeys() {
  std::vector<Variant> keys;
  ReadKeys(keys);
  return keys;
}

// Reads the keys of the row that is entered at the moment, so the caller holds the instant
// reading. The vector is passed in so that a loop over many rows reuses its memory.
void TGridGroupDataTreeEh::ReadKeys(std::vector<Variant>& keys) {
  const Integer levels = dataGroups_->GetActiveGroupLevelsCount();
  keys.resize(static_cast<size_t>(levels));
  for (Integer k = 0; k < levels; ++k)
    keys[static_cast<size_t>(k)] = dataGroups_->GetActiveGroupLevel(k)->GetKeyValue();
}

// ---- Rebuilding ----

void TGridGroupDataTreeEh::RebuildDataTreeEx(IMemTableEh* table) {
  {
    // Groups survive a rebuild and keep their expanded state; the records are dropped and placed
    // again, and groups left without any go at the end. The figures are collected along the way,
    // and the footers are computed from them only after all rows are placed.
    BeginUpdate();
    auto close = MakeScopeExit([this] { EndUpdate(); });
    // The old record nodes serve the new records; those left over go at the end.
    std::vector<TGroupDataTreeNodeEh*> spare;
    // Runs before EndUpdate, on a normal end and on an exception alike, so unused nodes are not
    // lost.
    auto freeSpare = MakeScopeExit([&spare] {
      for (TGroupDataTreeNodeEh* node : spare) delete node;
    });
    DeleteRecordNodes(&spare);
    // Taken from the back in the order of their addresses: the nodes are walked as they lie in memory.
    SortByAddressDescending(spare);
    CollectAggrColumns();
    TGroupKeyCacheEh groupCache(dataGroups_->GetActiveGroupLevelsCount());
    // Kept groups start their figures again.
    for (TGroupDataTreeNodeEh* node = GetFirstNode(); node; node = GetNextNode(node))
      if (node->nodeType_ == dntDataGroupEh) {
        node->Data().Stats.assign(aggrColumns_.size(), TGroupColumnStatsEh());
        node->Data().FloatStats.clear();
        // Kept groups take part in the search, so their keys count for the rule of one kind per
        // level. A kept group of another kind switches the cache off before the first row.
        groupCache.Admit(node->GetLevel() - 1, node->KeyOf());
      }
    GetRootNode()->Data().Stats.assign(aggrColumns_.size(), TGroupColumnStatsEh());
    const Integer rows = table ? table->InstantReadRowCount() : 0;
    recordNodes_.assign(static_cast<size_t>(std::max(0, rows)), nullptr);
    std::vector<Variant> values;
    std::vector<Variant> keys;
    // The quick way through stored values is tried first; when it does not apply, the loop below
    // places each row through its fields.
    const bool placed = table && PlaceStoredRows(table, groupCache);
    for (Integer r = 0; r < rows && !placed; ++r) {
      table->InstantReadEnter(r);
      auto leave = MakeScopeExit([table] { table->InstantReadLeave(); });
      ReadKeys(keys);
      TGroupDataTreeNodeEh* reused = nullptr;
      if (!spare.empty()) {
        reused = spare.back();
        spare.pop_back();
        reused->ResetForReuse();
      }
      TGroupDataTreeNodeEh* node = PlaceRecord(r, keys, reused, &groupCache);
      if (aggrColumns_.empty()) continue;
      // The values are at hand now: the deepest group takes them without a second reading.
      ReadRecordValues(values);
      // The record's parent is its deepest group, and only that one collects figures here; the
      // groups above get theirs by merging.
      AddToStats(node->GetParentNode(), values);
    }
    DeleteEmptyNodes();
  }
  // False means that the figures gathered during placing are used as they are, without reading the
  // rows again.
  RecalculateFromStats(false);
  // The application's aggregates read every record through its events.
  if (UsesCustomAggregates()) RecalculateFootersByWalk();
  RebuildFlatVisibleList();
  UpdateAllDataRowHeights();
}

namespace {

// A stored key's exact form under its parent group: the same form always leads to the same group.
struct TStoredKeyEh {
  const TGroupDataTreeNodeEh* Parent = nullptr;
  Byte Kind = 0;
  UInt64 Bits = 0;
  std::string Bytes;
};

// The form used for looking up. It borrows the text of the stored value, so a row whose groups are
// already known is found without copying a string.
struct TStoredKeyViewEh {
  const TGroupDataTreeNodeEh* Parent = nullptr;
  Byte Kind = 0;
  UInt64 Bits = 0;
  std::string_view Bytes;
};

struct TStoredKeyHashEh {
  using is_transparent = void;
  size_t operator()(const TStoredKeyViewEh& k) const {
    size_t h = std::hash<const void*>()(k.Parent) ^ (static_cast<size_t>(k.Kind) << 1);
    h = h * 1000003u ^ std::hash<UInt64>()(k.Bits);
    return k.Bytes.empty() ? h : h * 1000003u ^ std::hash<std::string_view>()(k.Bytes);
  }
  // Hashes through the view, because both forms of one key have to give the same hash for the
  // lookup to work.
  size_t operator()(const TStoredKeyEh& k) const {
    return (*this)(TStoredKeyViewEh{k.Parent, k.Kind, k.Bits, k.Bytes});
  }
};

struct TStoredKeyEqualEh {
  using is_transparent = void;
  static TStoredKeyViewEh View(const TStoredKeyEh& k) { return {k.Parent, k.Kind, k.Bits, k.Bytes}; }
  static const TStoredKeyViewEh& View(const TStoredKeyViewEh& k) { return k; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    const TStoredKeyViewEh x = View(a), y = View(b);
    return x.Parent == y.Parent && x.Kind == y.Kind && x.Bits == y.Bits && x.Bytes == y.Bytes;
  }
};

// A stored value that can stand for its key: a NaN has no order, other kinds are not read plainly.
bool Describable(const TStoredValueEh& v) {
  if (v.Kind == TStoredValueEh::svOther) return false;
  return v.Kind != TStoredValueEh::svFloat || !std::isnan(std::bit_cast<double>(v.Bits));
}

void AddFloat(TGroupFloatStatsEh& st, double v) {
  // The first value sets all three figures, so the zeros of a fresh entry never take part in the
  // minimum or maximum.
  if (st.NonNull++ == 0) {
    st.Sum = st.Min = st.Max = v;
    return;
  }
  st.Sum += v;
  if (st.Max < v) st.Max = v;
  if (st.Min > v) st.Min = v;
}

}  // namespace

// Places all rows from their stored values. Fields are read only for the first record of a group,
// for keys that cannot be remembered and for aggregates that are not doubles. Records get no nodes
// here: each group receives the list of its rows. False makes the caller place the rows one by
// one.
bool TGridGroupDataTreeEh::PlaceStoredRows(IMemTableEh* table, TGroupKeyCacheEh& groupCache) {
  const Integer levels = dataGroups_->GetActiveGroupLevelsCount();
  std::vector<TField*> fields;
  for (Integer k = 0; k < levels; ++k) {
    TField* field = dataGroups_->GetActiveGroupLevel(k)->GetPlainKeyField();
    // A level whose key does not come straight from a field rules this way out.
    if (!field) return false;
    fields.push_back(field);
  }
  std::vector<TField*> aggrFields;
  std::vector<bool> aggrFloat;
  AggrFields(aggrFields, aggrFloat);
  // The values of a row arrive in the order of this list: first the keys by level, then the double
  // columns by slot. The code below depends on that order when it starts reading at stored +
  // levels.
  for (size_t s = 0; s < aggrColumns_.size(); ++s)
    if (aggrFloat[s]) fields.push_back(aggrFields[s]);
  std::unordered_map<TStoredKeyEh, TGroupDataTreeNodeEh*, TStoredKeyHashEh, TStoredKeyEqualEh> groups;
  std::vector<Byte> kinds(static_cast<size_t>(levels), TStoredValueEh::svOther);
  bool remembering = true;
  // One kind of key per level (nulls aside), as the key search's order needs.
  auto sameKind = [&](Integer k, const TStoredValueEh& v) {
    if (v.Kind == TStoredValueEh::svNull) return true;
    Byte& kind = kinds[static_cast<size_t>(k)];
    if (kind == TStoredValueEh::svOther) kind = v.Kind;
    return kind == v.Kind;
  };
  std::vector<Variant> keys;
  std::vector<Variant> values;
  std::vector<TGroupDataTreeNodeEh*> path;
  std::vector<TGroupDataTreeNodeEh*> rowGroups;
  const size_t floats = static_cast<size_t>(std::count(aggrFloat.begin(), aggrFloat.end(), true));
  const bool someByField = floats < aggrColumns_.size();
  auto each = [&](Integer row, const TStoredValueEh* stored) {
    TGroupDataTreeNodeEh* parent = GetRootNode();
    // The groups are followed down from the root as long as each level's key is remembered under
    // its parent. A miss leaves the loop with known false and sends the row through the full
    // search.
    bool known = remembering;
    for (Integer k = 0; k < levels && known; ++k) {
      const TStoredValueEh& v = stored[k];
      if (!Describable(v) || !sameKind(k, v)) {
        // From this row on nothing is looked up or remembered, since mixed kinds have no single
        // order; all later rows take the full search.
        remembering = known = false;
        break;
      }
      auto it = groups.find(TStoredKeyViewEh{parent, v.Kind, v.Bits, v.Bytes});
      if (it == groups.end()) {
        known = false;
        break;
      }
      parent = it->second;
    }
    bool reading = false;
    // Fields may be entered at two places below, and this leaves the reading once, whichever of
    // them entered it.
    auto leave = MakeScopeExit([&] {
      if (reading) table->InstantReadLeave();
    });
    if (!known) {
      // The first record of a group: its keys through the levels, its groups found or made as always.
      table->InstantReadEnter(row);
      reading = true;
      ReadKeys(keys);
      parent = FindGroups(row, keys, &groupCache);
      if (remembering) {
        path.clear();
        // The path starts at the deepest group, so level k is at size - 1 - k: with two levels the
        // path is [city, country] and level 0 is at index 1.
        for (TGroupDataTreeNodeEh* p = parent; p && p->GetParent(); p = p->GetParentNode()) path.push_back(p);
        for (Integer k = 0; k < levels && static_cast<size_t>(k) < path.size(); ++k) {
          const TStoredValueEh& v = stored[k];
          // The first pass may have stopped at an early level, so the keys of the later levels are
          // checked here before they are remembered.
          if (!Describable(v) || !sameKind(k, v)) {
            remembering = false;
            break;
          }
          TGroupDataTreeNodeEh* group = path[path.size() - 1 - static_cast<size_t>(k)];
          groups.try_emplace(TStoredKeyEh{group->GetParentNode(), v.Kind, v.Bits, std::string(v.Bytes)},
                             group);
        }
      }
    }
    if (static_cast<size_t>(row) >= rowGroups.size()) rowGroups.resize(static_cast<size_t>(row) + 1, nullptr);
    rowGroups[static_cast<size_t>(row)] = parent;
    if (aggrColumns_.empty()) return;
    TGroupDataTreeNodeEh* group = parent;
    TGroupNodeDataEh& data = group->Data();
    if (data.FloatStats.size() != aggrColumns_.size()) data.FloatStats.assign(aggrColumns_.size(), {});
    const TStoredValueEh* value = stored + levels;
    bool byField = someByField;
    // The value pointer advances only for the double columns, because the others were not asked
    // for in the field list.
    for (size_t s = 0; s < aggrColumns_.size(); ++s) {
      if (!aggrFloat[s]) continue;
      const TStoredValueEh& v = *value++;
      if (v.Kind == TStoredValueEh::svNull) continue;
      if (v.Kind == TStoredValueEh::svFloat && v.Type == varDouble)
        AddFloat(data.FloatStats[s], std::bit_cast<double>(v.Bits));
      else
        byField = true;
    }
    if (!byField) return;
    // The rest through the fields, as a record-by-record reading takes them.
    if (!reading) {
      table->InstantReadEnter(row);
      reading = true;
    }
    // Doubles already added above stay null here, and AddToStats passes nulls over, so no value is
    // counted twice.
    values.assign(aggrColumns_.size(), Variant::Null());
    value = stored + levels;
    for (size_t s = 0; s < aggrColumns_.size(); ++s) {
      if (aggrFloat[s]) {
        const TStoredValueEh& v = *value++;
        if (v.Kind == TStoredValueEh::svNull || (v.Kind == TStoredValueEh::svFloat && v.Type == varDouble))
          continue;
      }
      if (aggrFields[s]) values[s] = aggrFields[s]->GetAsVariant();
    }
    AddToStats(group, values);
  };
  rowGroups.assign(recordNodes_.size(), nullptr);
  if (!table->ReadViewValues(fields, nullptr, each)) return false;
  // The doubles join the figures the fields gave.
  std::vector<TGroupDataTreeNodeEh*> stack{GetRootNode()};
  while (!stack.empty()) {
    TGroupDataTreeNodeEh* node = stack.back();
    stack.pop_back();
    // Records have no figures: the walk stays among the groups.
    for (Integer i = 0; i < node->GetDataCount() && node->GetDataItem(i)->nodeType_ == dntDataGroupEh; ++i)
      stack.push_back(node->GetDataItem(i));
    // Only groups that collected something have doubles to merge; the root gets its figures from
    // its children later.
    if (node->nodeType_ != dntDataGroupEh || !node->GetParent() || !node->groupData_) continue;
    MergeFloatStats(*node->groupData_);
  }
  DeferInRowOrder(rowGroups);
  return true;
}

void TGridGroupDataTreeEh::DeferInRowOrder(std::vector<TGroupDataTreeNodeEh*>& rowGroups) {
  // Rows are visited in ascending order, so each group's list is sorted. RefreshGroupRow relies on
  // this when it takes the first entry as the smallest.
  for (size_t row = 0; row < rowGroups.size(); ++row)
    if (TGroupDataTreeNodeEh* group = rowGroups[row]) {
      group->Data().DeferredRows.push_back(static_cast<Integer>(row));
      // The group has no record nodes yet but must still count as having children.
      group->FHasChildren = true;
    }
  rowGroups.resize(recordNodes_.size(), nullptr);
  rowGroups_ = std::move(rowGroups);
}

void TGridGroupDataTreeEh::MaterializeRecords(TGroupDataTreeNodeEh* group) {
  if (!group->HasDeferredRecords()) return;
  // The list is taken out before any node is made, and the clear leaves it definitely empty, as
  // moving from a vector does not promise that. From here on the group no longer counts as
  // deferred.
  const std::vector<Integer> rows = std::move(group->groupData_->DeferredRows);
  group->groupData_->DeferredRows.clear();
  // The records go after the footers first, then the footers move behind them: one move per group.
  const auto footers = static_cast<std::ptrdiff_t>(group->FItems.size());
  // Runs also when making a node throws, so the footers come last in either case. F1 F2 R1 R2 R3
  // becomes R1 R2 R3 F1 F2, and the indexes are then renewed once for the whole group.
  auto settle = MakeScopeExit([this, group, footers] {
    std::rotate(group->FItems.begin(), group->FItems.begin() + footers, group->FItems.end());
    group->FHasChildren = !group->FItems.empty();
    ReIndexChildren(group, false, -1, -1);
  });
  group->FItems.reserve(group->FItems.size() + rows.size());
  for (const Integer row : rows) {
    auto* node = static_cast<TGroupDataTreeNodeEh*>(NewNode(String(), nullptr));
    group->FItems.push_back(node);
    // Parent and level are set directly, not through AddNode, which would insert each record
    // before the footers.
    node->FParent = group;
    node->SetLevel(group->FLevel + 1);
    MakeRecordNode(node, row);
    // The row now has its node, so its group entry goes; GetNodeByRecordViewNo would otherwise ask
    // the group again.
    if (static_cast<size_t>(row) < rowGroups_.size()) rowGroups_[static_cast<size_t>(row)] = nullptr;
  }
}

void TGridGroupDataTreeEh::MaterializeAll() {
  // A group stands here once for each of its rows. Its first entry builds all its records and
  // clears the others, so the loop then passes over them.
  for (TGroupDataTreeNodeEh* group : rowGroups_)
    if (group) MaterializeRecords(group);
  rowGroups_.clear();
}

std::vector<Integer> TGridGroupDataTreeEh::GroupRows(TGroupDataTreeNodeEh* group) const {
  // The rows are known without nodes, so reading a collapsed group's figures does not create any.
  if (group->HasDeferredRecords()) return group->groupData_->DeferredRows;
  std::vector<Integer> rows;
  for (Integer i = 0; i < group->GetDataCount(); ++i)
    rows.push_back(group->GetDataItem(i)->dataSetRecordViewNo_);
  return rows;
}

void TGridGroupDataTreeEh::RebuildDataTree(IMemTableEh* table) {
  // The full form of the rebuild: groups go too, and with them which ones were expanded. The root
  // itself stays but loses its footer nodes, so its count is set back. Both row lists are emptied
  // because they point to deleted nodes.
  BeginUpdate();
  {
    auto close = MakeScopeExit([this] { EndUpdate(); });
    Clear();
    recordNodes_.clear();
    rowGroups_.clear();
    GetRootNode()->footerItemCount_ = 0;
  }
  RebuildDataTreeEx(table);
}

void TGridGroupDataTreeEh::DropAllRecordNodes(std::vector<TGroupDataTreeNodeEh*>* spare) {
  TCustomDBGridEh* grid = Grid();
  // A current record node is let go before the nodes are taken away.
  if (grid && grid->GetCurGroupDataNode() && grid->GetCurGroupDataNode()->GetNodeType() == dntDataSetRecordEh)
    grid->SetCurGroupNodeVisibleAncestor(nullptr, false);
  std::vector<TGroupDataTreeNodeEh*> records;
  std::vector<TGroupDataTreeNodeEh*> stack{GetRootNode()};
  while (!stack.empty()) {
    TGroupDataTreeNodeEh* node = stack.back();
    stack.pop_back();
    // Deferred records have no nodes; forgetting the rows is enough.
    if (node->HasDeferredRecords()) {
      node->groupData_->DeferredRows.clear();
      continue;
    }
    const Integer count = node->GetDataCount();
    // The first child decides for all, since the children of a group are all groups or all
    // records.
    if (count > 0 && node->GetDataItem(0)->nodeType_ == dntDataSetRecordEh) {
      node->DropRecordChildren(records);
      continue;
    }
    for (Integer i = 0; i < count; ++i) stack.push_back(node->GetDataItem(i));
  }
  // Nodes of this very class only: a derived item class has fields a reuse would not reset.
  if (spare && GetItemClass() == TGroupDataTreeNodeEh::StaticClass())
    spare->insert(spare->end(), records.begin(), records.end());
  else
    for (TGroupDataTreeNodeEh* record : records) delete record;
  recordNodes_.clear();
  rowGroups_.clear();
}

void TGridGroupDataTreeEh::DeleteRecordNodes(std::vector<TGroupDataTreeNodeEh*>* spare) {
  DropAllRecordNodes(spare);
  const Integer levels = dataGroups_->GetActiveGroupLevelsCount();
  // Groups left without records go when their depth no longer belongs to their level.
  std::vector<TGroupDataTreeNodeEh*> doomed;
  for (TGroupDataTreeNodeEh* node = GetFirstNode(); node; node = GetNextNode(node)) {
    // Marks the group as having no record; the first one placed in it sets the row again.
    node->dataSetRecordViewNo_ = -1;
    // Groups that still hold other groups stay for now. DeleteEmptyNodes removes them after
    // placing if nothing arrives under them.
    if (node->nodeType_ != dntDataGroupEh || node->GetDataCount() > 0) continue;
    const Integer level = node->GetLevel();
    if (level > levels || dataGroups_->GetActiveGroupLevel(level - 1) != node->dataGroupLevel_)
      doomed.push_back(node);
  }
  // Removed after the walk and not during it, because GetNextNode needs the node it starts from to
  // be in the tree still.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) KillNode(*it);
}

void TGridGroupDataTreeEh::DeleteEmptyNodes() {
  // Children first, so that parents emptied by their going go too.
  std::function<void(TGroupDataTreeNodeEh*)> sweep = [&](TGroupDataTreeNodeEh* node) {
    if (node->HasDeferredRecords()) return;
    // Backwards, so that removing a child does not shift those still to be visited.
    for (Integer i = node->GetDataCount() - 1; i >= 0; --i) {
      TGroupDataTreeNodeEh* child = node->GetDataItem(i);
      // A group holds groups or records, never both.
      if (child->nodeType_ != dntDataGroupEh) return;
      sweep(child);
      if (!child->HasDeferredRecords() && child->GetDataCount() == 0) KillNode(child);
    }
  };
  sweep(GetRootNode());
}

void TGridGroupDataTreeEh::DeleteRecordNodesUpToLevel(Integer level) {
  std::vector<TGroupDataTreeNodeEh*> doomed;
  // Only groups at exactly this depth are listed, and what lies below goes with them. If there are
  // none, the records are left untouched.
  for (TGroupDataTreeNodeEh* node = GetFirstNode(); node; node = GetNextNode(node))
    if (node->nodeType_ == dntDataGroupEh && node->GetLevel() == level) doomed.push_back(node);
  if (doomed.empty()) return;
  // Their records go with them; the whole-table rebuild that follows brings every record back.
  DropAllRecordNodes();
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) KillNode(*it);
}

// ---- Row events ----

void TGridGroupDataTreeEh::ShiftGroupRows(TGroupDataTreeNodeEh* node, Integer from, Integer delta) {
  // Groups carry the row of one of their records, which has to follow when rows are renumbered:
  // after an insertion at row 3, a group showing row 5 shows row 6. Records are passed over, as
  // RenumberRecords sets theirs from the list.
  for (Integer i = 0; i < node->GetDataCount(); ++i) {
    TGroupDataTreeNodeEh* child = node->GetDataItem(i);
    if (child->nodeType_ != dntDataGroupEh) return;
    if (child->dataSetRecordViewNo_ >= from) child->dataSetRecordViewNo_ += delta;
    ShiftGroupRows(child, from, delta);
  }
}

void TGridGroupDataTreeEh::RenumberRecords(Integer from) {
  // The position in the list is the row number, so after an insertion or erasure each node from
  // there on takes its index.
  for (size_t i = static_cast<size_t>(std::max(0, from)); i < recordNodes_.size(); ++i)
    if (recordNodes_[i]) recordNodes_[i]->dataSetRecordViewNo_ = static_cast<Integer>(i);
}

void TGridGroupDataTreeEh::RefreshGroupRow(TGroupDataTreeNodeEh* group) {
  // Finds the smallest row below the group, through subgroups and deferred lists. A group without
  // records gets -1.
  Integer first = -1;
  std::vector<TGroupDataTreeNodeEh*> stack{group};
  while (!stack.empty()) {
    TGroupDataTreeNodeEh* node = stack.back();
    stack.pop_back();
    if (node->HasDeferredRecords()) {
      const Integer row = node->groupData_->DeferredRows.front();
      if (first < 0 || row < first) first = row;
      continue;
    }
    for (Integer i = 0; i < node->GetDataCount(); ++i) {
      TGroupDataTreeNodeEh* child = node->GetDataItem(i);
      if (child->nodeType_ == dntDataGroupEh)
        stack.push_back(child);
      else if (first < 0 || child->dataSetRecordViewNo_ < first)
        first = child->dataSetRecordViewNo_;
    }
  }
  group->dataSetRecordViewNo_ = first;
}

// Takes the record out but does not delete it: the node belongs to the caller afterwards. Returns
// the closest ancestor that survives, and adds to stale the groups that showed this row. The
// caller refreshes those only when the row numbers are final.
TGroupDataTreeNodeEh* TGridGroupDataTreeEh::DetachRecord(TGroupDataTreeNodeEh* recNode,
                                                         std::vector<TGroupDataTreeNodeEh*>& stale) {
  const Integer row = recNode->dataSetRecordViewNo_;
  TGroupDataTreeNodeEh* parent = recNode->GetParentNode();
  TCustomDBGridEh* grid = Grid();
  if (grid && grid->GetCurGroupDataNode() == recNode) grid->SetCurGroupNodeVisibleAncestor(nullptr, false);
  DetachNode(recNode, true);
  // Emptied groups go, at most one per level.
  for (Integer i = 0; i < dataGroups_->GetActiveGroupLevelsCount() && parent && parent->GetParent() &&
                      parent->GetDataCount() == 0;
       ++i) {
    // The parent is read before KillNode deletes the group.
    TGroupDataTreeNodeEh* up = parent->GetParentNode();
    KillNode(parent);
    parent = up;
  }
  // A group that showed the leaving record must not keep its row.
  for (TGroupDataTreeNodeEh* p = parent; p && p->GetParent(); p = p->GetParentNode())
    if (p->dataSetRecordViewNo_ == row) stale.push_back(p);
  return parent;
}

// A row is known by its node or, while its records are deferred, by its group.
bool TGridGroupDataTreeEh::RowKnown(Integer row) const {
  if (row < 0) return false;
  const auto at = static_cast<size_t>(row);
  return (at < recordNodes_.size() && recordNodes_[at]) || (at < rowGroups_.size() && rowGroups_[at]);
}

void TGridGroupDataTreeEh::RecordInserted(Integer recNum) {
  // Rows renumber: every record takes its node first.
  MaterializeAll();
  IMemTableEh* table = Table();
  // The table must have exactly one row more than the tree knows. Any other difference means that
  // the two are out of step, and only a full rebuild brings them together.
  if (!table || recNum < 0 || static_cast<size_t>(recNum) > recordNodes_.size() ||
      static_cast<Integer>(recordNodes_.size()) + 1 != table->InstantReadRowCount()) {
    RebuildDataTreeEx(table);
    return;
  }
  // Later rows move up by one in the groups, in the list and in the nodes before the new record is
  // placed. Inserting at row 2 of A B C D leaves an empty slot at 2 and gives C row 3 and D row 4.
  ShiftGroupRows(GetRootNode(), recNum, 1);
  recordNodes_.insert(recordNodes_.begin() + recNum, nullptr);
  RenumberRecords(recNum + 1);
  TCustomDBGridEh* grid = Grid();
  TDataSet* ds = grid ? grid->GetDataLink()->GetDataSet() : nullptr;
  // An appended record is the last row while the table's current row still names the one before it.
  const bool appended =
      recNum == table->InstantReadRowCount() - 1 && table->GetInstantReadCurRow() == recNum - 1;
  const bool inserting =
      ds && ds->GetState() == dsInsert && (table->GetInstantReadCurRow() == recNum || appended);
  // The new record's fields take the group's values before anything reads them.
  const Variant insertingKey = inserting ? dataGroups_->GetInsertingKeyValue() : Variant();
  if (!insertingKey.IsEmpty()) SetDataSetkeyValue();
  if (inserting) dataGroups_->ClearInsertingKeyValue();
  TGroupDataTreeNodeEh* node;
  {
    TInstantReadEh read(table, recNum);
    std::vector<Variant> keys = ReadKeys();
    if (!insertingKey.IsEmpty())
      for (size_t k = 0; k < keys.size(); ++k) keys[k] = insertingKey[static_cast<int>(k)];
    node = PlaceRecord(recNum, keys, nullptr);
  }
  // A record the user is just inserting must be visible, so its groups are opened; other
  // insertions leave them as they are.
  if (inserting) ExpandNodePathToView(node);
  RefreshPathFooters(node->GetParentNode(), nullptr);
  RebuildFlatVisibleList();
}

void TGridGroupDataTreeEh::RecordChanged(Integer recNum) {
  IMemTableEh* table = Table();
  // A change must leave the number of rows as it was; otherwise events were missed and the tree is
  // rebuilt.
  if (!table || !RowKnown(recNum) ||
      static_cast<Integer>(recordNodes_.size()) != table->InstantReadRowCount()) {
    RebuildDataTreeEx(table);
    return;
  }
  TGroupDataTreeNodeEh* node = GetNodeByRecordViewNo(recNum);
  const Variant key = dataGroups_->GetKeyValueForViewRecNo(recNum);
  // The full keys include the view row, which is the same on both sides, so a difference means
  // that a group value changed and the record belongs elsewhere.
  if (VarCompareValuesEh(key, node->GetFullKey()) != vrEqual) {
    UpdateRecordNodePosInTree(node);
    return;
  }
  // In the same group, only the height, the figures on its path and its own line need renewing;
  // the list of visible nodes stays valid.
  node->RowDataChanged();
  RefreshPathFooters(node->GetParentNode(), nullptr);
  TCustomDBGridEh* grid = Grid();
  const Integer index = IndexOfVisibleNode(node);
  if (grid && index >= 0) grid->InvalidateRow(index + grid->TopDataOffset());
}

void TGridGroupDataTreeEh::UpdateRecordNodePosInTree(TGroupDataTreeNodeEh* recNode) {
  const Integer row = recNode->dataSetRecordViewNo_;
  TCustomDBGridEh* grid = Grid();
  // Noted before detaching, which lets the current node go; the record becomes current again in
  // its new place.
  const bool wasCurrent = grid && grid->GetCurGroupDataNode() == recNode;
  std::vector<TGroupDataTreeNodeEh*> stale;
  TGroupDataTreeNodeEh* oldParent = DetachRecord(recNode, stale);
  // Groups are refreshed while the record is detached, so a group it has left cannot take its row
  // again.
  for (TGroupDataTreeNodeEh* group : stale) RefreshGroupRow(group);
  TGroupDataTreeNodeEh* node;
  {
    TInstantReadEh read(Table(), row);
    node = PlaceRecord(row, ReadKeys(), recNode);
  }
  // The two paths usually differ below the root: the old groups lose the record's values and the
  // new ones gain them.
  RefreshPathFooters(oldParent, node->GetParentNode());
  RebuildFlatVisibleList();
  if (wasCurrent) grid->SetCurGroupNodeVisibleAncestor(node, false);
}

// Removes one node and empties its slot. Rows are not renumbered, and neither the footers nor the
// visible list are renewed; that is left to the caller.
void TGridGroupDataTreeEh::DeleteRecordNode(TGroupDataTreeNodeEh* recNode) {
  std::vector<TGroupDataTreeNodeEh*> stale;
  const Integer row = recNode->dataSetRecordViewNo_;
  DetachRecord(recNode, stale);
  if (RowKnown(row) && recordNodes_[static_cast<size_t>(row)] == recNode)
    recordNodes_[static_cast<size_t>(row)] = nullptr;
  delete recNode;
  for (TGroupDataTreeNodeEh* group : stale) RefreshGroupRow(group);
}

void TGridGroupDataTreeEh::RecordDeleted(Integer recNum) {
  MaterializeAll();
  IMemTableEh* table = Table();
  // The tree must know exactly one row more than the table has after the deletion.
  if (!table || !RowKnown(recNum) ||
      static_cast<Integer>(recordNodes_.size()) != table->InstantReadRowCount() + 1) {
    RebuildDataTreeEx(table);
    return;
  }
  TGroupDataTreeNodeEh* node = recordNodes_[static_cast<size_t>(recNum)];
  std::vector<TGroupDataTreeNodeEh*> stale;
  TGroupDataTreeNodeEh* parent = DetachRecord(node, stale);
  delete node;
  recordNodes_.erase(recordNodes_.begin() + recNum);
  RenumberRecords(recNum);
  // Groups showing a later row move down by one: after deleting row 2, row 5 becomes 4. Groups
  // that showed the deleted row are in stale, and they are refreshed last because they read the
  // renumbered records.
  ShiftGroupRows(GetRootNode(), recNum + 1, -1);
  for (TGroupDataTreeNodeEh* group : stale) RefreshGroupRow(group);
  RefreshPathFooters(parent, nullptr);
  RebuildFlatVisibleList();
}

void TGridGroupDataTreeEh::RecordMoved(Integer recNum, Integer oldRecNum) {
  MaterializeAll();
  IMemTableEh* table = Table();
  if (!table || !RowKnown(oldRecNum) || recNum < 0 || static_cast<size_t>(recNum) >= recordNodes_.size() ||
      static_cast<Integer>(recordNodes_.size()) != table->InstantReadRowCount()) {
    RebuildDataTreeEx(table);
    return;
  }
  TGroupDataTreeNodeEh* node = recordNodes_[static_cast<size_t>(oldRecNum)];
  TCustomDBGridEh* grid = Grid();
  const bool wasCurrent = grid && grid->GetCurGroupDataNode() == node;
  std::vector<TGroupDataTreeNodeEh*> stale;
  TGroupDataTreeNodeEh* oldParent = DetachRecord(node, stale);
  // The move is a removal followed by an insertion. Moving row 1 of A B C D E to 3 gives A C D B
  // E: a group showing D goes from 3 to 2 and stays there, one showing E goes from 4 to 3 and back
  // to 4.
  recordNodes_.erase(recordNodes_.begin() + oldRecNum);
  ShiftGroupRows(GetRootNode(), oldRecNum + 1, -1);
  ShiftGroupRows(GetRootNode(), recNum, 1);
  recordNodes_.insert(recordNodes_.begin() + recNum, nullptr);
  // Rows before both positions are unaffected, so numbering starts at the smaller one.
  RenumberRecords(std::min(recNum, oldRecNum));
  for (TGroupDataTreeNodeEh* group : stale) RefreshGroupRow(group);
  {
    TInstantReadEh read(table, recNum);
    // Placing the same node again also fills the empty slot left for it in the list.
    node = PlaceRecord(recNum, ReadKeys(), node);
  }
  RefreshPathFooters(oldParent, node->GetParentNode());
  RebuildFlatVisibleList();
  if (wasCurrent) grid->SetCurGroupNodeVisibleAncestor(node, false);
}

void TGridGroupDataTreeEh::SetDataSetkeyValue() {
  const Variant& key = dataGroups_->GetInsertingKeyValue();
  if (key.IsEmpty()) return;
  const std::vector<Variant>& values = dataGroups_->GetInsertingFieldValues();
  for (Integer k = 0; k < dataGroups_->GetActiveGroupLevelsCount(); ++k) {
    // A level whose column has no field cannot give the new record a value and is passed over.
    auto* column = dynamic_cast<TColumnEh*>(dataGroups_->GetActiveGroupLevel(k)->GetColumnObject());
    TField* field = column ? column->GetField() : nullptr;
    // The record's own value, not the key a level's event made of it (a month, a first letter).
    if (field && static_cast<size_t>(k) < values.size()) field->SetAsVariant(values[static_cast<size_t>(k)]);
  }
}

// ---- Sorting ----

Integer TGridGroupDataTreeEh::CompareNodes(TBaseTreeNodeEh* node1, TBaseTreeNodeEh* node2,
                                           TObject* paramSort) {
  auto* a = static_cast<TGroupDataTreeNodeEh*>(node1);
  auto* b = static_cast<TGroupDataTreeNodeEh*>(node2);
  // Records compare as equal, so the stable sort leaves them in view order.
  if (a->nodeType_ != dntDataGroupEh) return 0;
  const TVariantRelationship r = VarCompareValuesEh(a->KeyOf(), b->KeyOf());
  const Integer result = r == vrLessThan ? -1 : r == vrGreaterThan ? 1 : 0;
  return paramSort ? -result : result;
}

void TGridGroupDataTreeEh::ResortLevel(Integer levelIndex, TSortOrderEh sortOrder) {
  // A non-null parameter means descending.
  TObject* desc = sortOrder == soDescEh ? this : nullptr;
  const TCompareNodesEh compare = [this](TBaseTreeNodeEh* a, TBaseTreeNodeEh* b, TObject* p) {
    return CompareNodes(a, b, p);
  };
  // The groups of level n are children of nodes at tree depth n, because the root has depth 0.
  // Level 0 therefore sorts the root's own children, and any other level sorts inside each node of
  // that depth.
  if (levelIndex == 0) {
    GetRootNode()->SortData(compare, desc, false);
  } else {
    BeginUpdate();
    auto close = MakeScopeExit([this] { EndUpdate(); });
    for (TGroupDataTreeNodeEh* node = GetFirstNodeAtLevel(levelIndex); node;
         node = GetNextNodeAtLevel(node, levelIndex))
      node->SortData(compare, desc, false);
  }
  RebuildFlatVisibleList();
}

// ---- Reading ----

TGroupDataTreeNodeEh* TGridGroupDataTreeEh::GetFirstNodeAtLevel(Integer level) const {
  for (TGroupDataTreeNodeEh* node = GetFirstNode(); node; node = GetNextNode(node))
    if (node->GetLevel() == level) return node;
  return nullptr;
}

TGroupDataTreeNodeEh* TGridGroupDataTreeEh::GetNextNodeAtLevel(TGroupDataTreeNodeEh* node,
                                                               Integer level) const {
  for (node = GetNextNode(node); node; node = GetNextNode(node))
    if (node->GetLevel() == level) return node;
  return nullptr;
}

TGroupDataTreeNodeEh* TGridGroupDataTreeEh::GetNodeByRecordViewNo(Integer recordViewNo) const {
  if (!RowKnown(recordViewNo)) return nullptr;
  const auto at = static_cast<size_t>(recordViewNo);
  // Asking for one record builds the nodes of its group alone; other groups stay deferred. A row
  // the tree does not know gives null.
  if (at < rowGroups_.size() && rowGroups_[at])
    const_cast<TGridGroupDataTreeEh*>(this)->MaterializeRecords(rowGroups_[at]);
  return at < recordNodes_.size() ? recordNodes_[at] : nullptr;
}

Integer TGridGroupDataTreeEh::IndexOfVisibleNode(TGroupDataTreeNodeEh* node) const {
  auto it = std::find(flatVisibleList_.begin(), flatVisibleList_.end(), node);
  return it == flatVisibleList_.end() ? -1 : static_cast<Integer>(it - flatVisibleList_.begin());
}

Integer TGridGroupDataTreeEh::IndexOfVisibleRecordViewNo(Integer recordViewNo) const {
  // A group's line matches too, as it carries the row of one of its records; standing above them,
  // it is found first. Footers are excluded.
  for (size_t i = 0; i < flatVisibleList_.size(); ++i)
    if (flatVisibleList_[i]->dataSetRecordViewNo_ == recordViewNo &&
        flatVisibleList_[i]->nodeType_ != dntDataGroupFooterEh)
      return static_cast<Integer>(i);
  return -1;
}

// ---- Expansion and the flat list ----

void TGridGroupDataTreeEh::ExpandNodePathToView(TGroupDataTreeNodeEh* node) {
  // The flags are set directly, without ExpandedChanged, so the visible list is rebuilt once and
  // not for each group on the path. A null node changes nothing.
  bool changed = false;
  for (TGroupDataTreeNodeEh* p = node ? node->GetParentNode() : nullptr; p && p->GetParent();
       p = p->GetParentNode())
    if (!p->FExpanded) {
      p->FExpanded = true;
      changed = true;
    }
  if (changed) RebuildFlatVisibleList();
}

// Writes the flags directly for the same reason as ExpandNodePathToView: one rebuild for the whole
// level.
void TGridGroupDataTreeEh::CollapseLevel(Integer level) {
  for (TGroupDataTreeNodeEh* node = GetFirstNodeAtLevel(level); node; node = GetNextNodeAtLevel(node, level))
    if (node->nodeType_ == dntDataGroupEh) node->FExpanded = false;
  RebuildFlatVisibleList();
}

void TGridGroupDataTreeEh::ExpandLevel(Integer level) {
  for (TGroupDataTreeNodeEh* node = GetFirstNodeAtLevel(level); node; node = GetNextNodeAtLevel(node, level))
    if (node->nodeType_ == dntDataGroupEh) node->FExpanded = true;
  RebuildFlatVisibleList();
}

void TGridGroupDataTreeEh::ExpandedChanged(TBaseTreeNodeEh* node) {
  TTreeListEh::ExpandedChanged(node);
  // Within an update nothing is rebuilt here, so a series of changes does not rebuild the list
  // each time; whoever opened the update rebuilds it afterwards.
  if (updateCount_ == 0) RebuildFlatVisibleList();
}

void TGridGroupDataTreeEh::RebuildFlatVisibleList() {
  // Walks the tree with a stack of nodes and the next child of each, so its depth does not depend
  // on the call stack. Only expanded groups are entered.
  flatVisibleList_.clear();
  std::vector<std::pair<TGroupDataTreeNodeEh*, Integer>> stack{{GetRootNode(), 0}};
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next >= node->GetCount()) {
      stack.pop_back();
      continue;
    }
    auto* child = static_cast<TGroupDataTreeNodeEh*>(node->GetItem(next));
    // Advanced before anything is pushed: emplace_back can move the stack's memory, and node and
    // next refer into it.
    const Integer index = next++;
    if (child->nodeType_ == dntDataGroupFooterEh) {
      // The footers of the whole grid are not lines of this list.
      if (!node->GetParent()) continue;
      if (!child->dataGroupFooter_ || !child->dataGroupFooter_->GetVisible()) continue;
      // A group's first footer has the index equal to its data count. When the level shows it in
      // the group's own row, it gets no line here.
      if (index == node->GetDataCount() && node->dataGroupLevel_ &&
          node->dataGroupLevel_->GetFooterInGroupRow())
        continue;
    }
    flatVisibleList_.push_back(child);
    if (child->nodeType_ == dntDataGroupEh && child->FExpanded) {
      // Record nodes are made only now that the group is open, so collapsed groups cost none.
      child->EnsureRecords();
      stack.emplace_back(child, 0);
    }
  }
  // The grid learns of the change here, so each rebuild of the list reports it.
  if (TCustomDBGridEh* grid = Grid()) grid->GroupTreeChanged();
}

void TGridGroupDataTreeEh::UpdateAllDataRowHeights() { ++heightEpoch_; }

// ======================= Footer values =======================

void TGridGroupDataTreeEh::RebuildFooters() {
  // Binds the footers of all groups and of the root to their definitions again, which empties the
  // values. With grouping inactive nothing more is done.
  for (TGroupDataTreeNodeEh* node = GetFirstNode(); node; node = GetNextNode(node))
    if (node->nodeType_ == dntDataGroupEh) node->ResetFooters();
  GetRootNode()->ResetFooters();
  if (!dataGroups_->GetActive()) return;
  RecalculateFootersValues();
  UpdateAllDataRowHeights();
  RebuildFlatVisibleList();
}

// A handler on the grid or on a single column is enough, as it has to see each record and cannot
// be served from merged figures.
bool TGridGroupDataTreeEh::UsesCustomAggregates() const {
  auto* groups = dynamic_cast<TDBGridEhDataGroupsEh*>(dataGroups_);
  TCustomDBGridEh* grid = groups ? groups->GetGrid() : nullptr;
  if (!grid) return false;
  if (grid->OnDataGroupFooterAggregateValue) return true;
  for (Integer i = 0; i < grid->GetColumns()->GetCount(); ++i)
    if (grid->GetColumns()->GetColumn(i)->OnDataGroupFooterAggregateValue) return true;
  return false;
}

bool TGridGroupDataTreeEh::HasFooters() const {
  if (dataGroups_->GetFooters()->GetCount() > 0) return true;
  for (Integer i = 0; i < dataGroups_->GetGroupLevels()->GetCount(); ++i)
    if (dataGroups_->GetGroupLevels()->GetLevel(i)->GetFooters()->GetCount() > 0) return true;
  return false;
}

void TGridGroupDataTreeEh::CollectAggrColumns() {
  aggrColumns_.clear();
  TCustomDBGridEh* grid = Grid();
  const Integer columns = grid ? grid->GetColumns()->GetCount() : 0;
  // Maps a column index to its slot, with -1 for a column no footer needs. If the footers ask for
  // column 4 and then column 2, aggrColumns_ is {4, 2}, column 4 has slot 0 and column 2 slot 1.
  aggrSlotOfColumn_.assign(static_cast<size_t>(columns), -1);
  auto take = [&](TGridDataGroupFootersEh* footers) {
    for (Integer f = 0; f < footers->GetCount(); ++f) {
      TGridDataGroupFooterColumnItemsEh* items = footers->GetFooter(f)->GetColumnItems();
      for (Integer i = 0; i < items->GetCount(); ++i) {
        TGridDataGroupFooterColumnItemEh* item = items->GetItem(i);
        const TGroupFooterValueTypeEh type = item->GetValueType();
        // The range test relies on the order in which the value types are declared.
        if (!item->GetColumn() || type < gfvSumEh || type > gfvMinEh) continue;
        const Integer c = item->GetColumn()->GetIndex();
        // A column used by several footers is taken once, and they all share its figures.
        if (c < 0 || c >= columns || aggrSlotOfColumn_[static_cast<size_t>(c)] >= 0) continue;
        aggrSlotOfColumn_[static_cast<size_t>(c)] = static_cast<Integer>(aggrColumns_.size());
        aggrColumns_.push_back(c);
      }
    }
  };
  take(dataGroups_->GetFooters());
  for (Integer i = 0; i < dataGroups_->GetGroupLevels()->GetCount(); ++i)
    take(dataGroups_->GetGroupLevels()->GetLevel(i)->GetFooters());
}

// Reads the row that is entered at the moment, one value per slot. A column without a field gives
// null, which the figures pass over.
void TGridGroupDataTreeEh::ReadRecordValues(std::vector<Variant>& values) {
  values.assign(aggrColumns_.size(), Variant::Null());
  TCustomDBGridEh* grid = Grid();
  for (size_t s = 0; s < aggrColumns_.size(); ++s) {
    TField* field = grid->GetColumns()->GetColumn(aggrColumns_[s])->GetField();
    if (field) values[s] = field->GetAsVariant();
  }
}

void TGridGroupDataTreeEh::AddToStats(TGroupDataTreeNodeEh* group, const std::vector<Variant>& values) {
  std::vector<TGroupColumnStatsEh>& stats = group->Data().Stats;
  // The slots may have changed in number since the group was made; its figures then start again.
  if (stats.size() != aggrColumns_.size()) stats.assign(aggrColumns_.size(), TGroupColumnStatsEh());
  for (size_t s = 0; s < values.size(); ++s) {
    const Variant& v = values[s];
    if (v.IsNull() || v.IsEmpty()) continue;
    TGroupColumnStatsEh& st = stats[s];
    // The first value is taken as it is, so the sum begins with the type of the column's values.
    if (st.NonNull++ == 0) {
      st.Sum = v;
      st.Min = v;
      st.Max = v;
      continue;
    }
    st.Sum = st.Sum + v;
    if (st.Max < v) st.Max = v;
    if (st.Min > v) st.Min = v;
  }
}

bool TGridGroupDataTreeEh::IsDeepest(TGroupDataTreeNodeEh* group) const {
  // Deferred rows are tested first, because such a group has no record among its children yet. An
  // empty group counts as deepest as well, which makes its record count 0.
  return group->HasDeferredRecords() || group->RealDataCount() == 0 ||
         static_cast<TGroupDataTreeNodeEh*>(group->GetItem(0))->nodeType_ == dntDataSetRecordEh;
}

// Fills two lists parallel to aggrColumns_. A slot whose column has no field gets a null pointer
// and false.
void TGridGroupDataTreeEh::AggrFields(std::vector<TField*>& fields, std::vector<bool>& floats) {
  // Columns of doubles are summed as doubles; any other value is read through its field.
  TCustomDBGridEh* grid = Grid();
  fields.assign(aggrColumns_.size(), nullptr);
  floats.assign(aggrColumns_.size(), false);
  for (size_t s = 0; s < aggrColumns_.size(); ++s) {
    fields[s] = grid->GetColumns()->GetColumn(aggrColumns_[s])->GetField();
    floats[s] = fields[s] && fields[s]->GetDataType() == ftFloat && fields[s]->GetFieldKind() == fkData;
  }
}

void TGridGroupDataTreeEh::MergeFloatStats(TGroupNodeDataEh& data) {
  if (data.Stats.size() != aggrColumns_.size()) data.Stats.assign(aggrColumns_.size(), TGroupColumnStatsEh());
  for (size_t s = 0; s < data.FloatStats.size() && s < data.Stats.size(); ++s) {
    const TGroupFloatStatsEh& from = data.FloatStats[s];
    if (from.NonNull == 0) continue;
    TGroupColumnStatsEh& st = data.Stats[s];
    // Figures already there, from values read through the fields, are combined with the doubles:
    // sums and counts add up, and the outer minimum and maximum win.
    if (st.NonNull == 0) {
      st.Sum = from.Sum;
      st.Min = from.Min;
      st.Max = from.Max;
    } else {
      st.Sum = st.Sum + Variant(from.Sum);
      if (st.Max < Variant(from.Max)) st.Max = from.Max;
      if (st.Min > Variant(from.Min)) st.Min = from.Min;
    }
    st.NonNull += from.NonNull;
  }
  // Emptied, so that merging again does not add the same doubles twice.
  data.FloatStats.clear();
}

bool TGridGroupDataTreeEh::FoldStoredRows(TGroupDataTreeNodeEh* group, const std::vector<Integer>& rows) {
  std::vector<TField*> fields;
  std::vector<bool> floats;
  AggrFields(fields, floats);
  // Works only when all aggregated columns are stored doubles; one other column sends the group to
  // the reading through fields.
  if (std::find(floats.begin(), floats.end(), false) != floats.end()) return false;
  std::vector<TGroupFloatStatsEh> stats(aggrColumns_.size());
  bool plain = true;
  auto each = [&](Integer, const TStoredValueEh* values) {
    for (size_t s = 0; s < stats.size(); ++s) {
      const TStoredValueEh& v = values[s];
      if (v.Kind == TStoredValueEh::svFloat && v.Type == varDouble)
        AddFloat(stats[s], std::bit_cast<double>(v.Bits));
      else if (v.Kind != TStoredValueEh::svNull)
        plain = false;
    }
  };
  IMemTableEh* table = Table();
  if (!table || !table->ReadViewValues(fields, &rows, each) || !plain) return false;
  // The group is written only here, after all rows proved plain. A false return before this point
  // leaves its figures untouched for FoldGroup to fill.
  TGroupNodeDataEh& data = group->Data();
  data.FloatStats = std::move(stats);
  MergeFloatStats(data);
  return true;
}

// Computes a deepest group's figures from its own rows, discarding what was there. The stored
// values are tried first, then each row is read through its fields.
void TGridGroupDataTreeEh::FoldGroup(TGroupDataTreeNodeEh* group) {
  group->Data().Stats.assign(aggrColumns_.size(), TGroupColumnStatsEh());
  const std::vector<Integer> rows = GroupRows(group);
  group->recordCount_ = static_cast<Integer>(rows.size());
  if (aggrColumns_.empty() || FoldStoredRows(group, rows)) return;
  IMemTableEh* table = Table();
  std::vector<Variant> values;
  for (const Integer row : rows) {
    TInstantReadEh read(table, row);
    ReadRecordValues(values);
    AddToStats(group, values);
  }
}

// Builds a group's figures from its child groups, whose own must be current. Sums and counts are
// kept apart, so averages stay right: children with sum 10 over 2 values and sum 20 over 3 give 30
// over 5, that is 6, not the mean of the two averages.
void TGridGroupDataTreeEh::MergeGroup(TGroupDataTreeNodeEh* group) {
  group->Data().Stats.assign(aggrColumns_.size(), TGroupColumnStatsEh());
  group->recordCount_ = 0;
  for (Integer i = 0; i < group->GetDataCount(); ++i) {
    TGroupDataTreeNodeEh* child = group->GetDataItem(i);
    group->recordCount_ += child->recordCount_;
    const std::vector<TGroupColumnStatsEh>& childStats = child->Data().Stats;
    for (size_t s = 0; s < aggrColumns_.size() && s < childStats.size(); ++s) {
      const TGroupColumnStatsEh& from = childStats[s];
      if (from.NonNull == 0) continue;
      TGroupColumnStatsEh& st = group->Data().Stats[s];
      if (st.NonNull == 0) {
        st = from;
        continue;
      }
      st.NonNull += from.NonNull;
      st.Sum = st.Sum + from.Sum;
      if (st.Max < from.Max) st.Max = from.Max;
      if (st.Min > from.Min) st.Min = from.Min;
    }
  }
}

void TGridGroupDataTreeEh::FinalizeFooters(TGroupDataTreeNodeEh* group) {
  for (Integer f = 0; f < group->GetFooterItemCount(); ++f) {
    TGroupDataTreeNodeEh* footerNode = group->GetFooterItem(f);
    TGridDataGroupFooterEh* footer = footerNode->dataGroupFooter_;
    if (!footer) continue;
    TGridDataGroupFooterColumnItemsEh* items = footer->GetColumnItems();
    footerNode->Data().FooterValue.assign(static_cast<size_t>(items->GetCount()), Variant());
    for (Integer i = 0; i < items->GetCount(); ++i) {
      TGridDataGroupFooterColumnItemEh* item = items->GetItem(i);
      Variant& value = footerNode->Data().FooterValue[static_cast<size_t>(i)];
      const Integer records = group->recordCount_;
      const Integer slot =
          item->GetColumn() && item->GetColumn()->GetIndex() < static_cast<Integer>(aggrSlotOfColumn_.size())
              ? aggrSlotOfColumn_[static_cast<size_t>(item->GetColumn()->GetIndex())]
              : -1;
      // Stands in for a column without a slot; its count of zero then gives null sums and
      // extremes.
      const TGroupColumnStatsEh none;
      const std::vector<TGroupColumnStatsEh>& stats = group->Data().Stats;
      const TGroupColumnStatsEh& st =
          slot >= 0 && static_cast<size_t>(slot) < stats.size() ? stats[static_cast<size_t>(slot)] : none;
      // The accumulation the record-by-record walk would leave, then its finishing.
      if (records > 0) {
        switch (item->GetValueType()) {
          case gfvNonEh:
            value = records == 1 ? Variant::Null() : Variant(String());
            break;
          case gfvSumEh:
            value = st.NonNull > 0 ? st.Sum : Variant::Null();
            break;
          case gfvMaxEh:
            value = st.NonNull > 0 ? st.Max : Variant::Null();
            break;
          case gfvMinEh:
            value = st.NonNull > 0 ? st.Min : Variant::Null();
            break;
          case gfvAvgEh:
            // The sum and the count travel as a pair, and FinalizeValue receives them together.
            value = VarArrayOf(
                {st.NonNull > 0 ? st.Sum : Variant::Null(), Variant(static_cast<Integer>(st.NonNull))});
            break;
          case gfvCountEh:
            value = Variant(static_cast<Integer>(st.NonNull));
            break;
          case gfvStaticTextEh:
            value = item->GetText();
            break;
          case gfvCustomEh:
            value = String(u"Custom");
            break;
        }
      }
      item->FinalizeValue(value);
    }
  }
}

void TGridGroupDataTreeEh::RecalculateFromStats(bool refold) {
  if (!HasFooters() && !refold) {
    // Counts still feed the group rows.
  }
  // Children come before their parent, since MergeGroup reads the figures they have just computed.
  // With refold the deepest groups read their rows again; without it their figures are taken as
  // placed and only the records are counted.
  std::function<void(TGroupDataTreeNodeEh*)> walk = [&](TGroupDataTreeNodeEh* group) {
    if (IsDeepest(group)) {
      if (refold)
        FoldGroup(group);
      else
        group->recordCount_ = group->HasDeferredRecords()
                                  ? static_cast<Integer>(group->groupData_->DeferredRows.size())
                                  : group->GetDataCount();
    } else {
      for (Integer i = 0; i < group->GetDataCount(); ++i) walk(group->GetDataItem(i));
      MergeGroup(group);
    }
    FinalizeFooters(group);
  };
  walk(GetRootNode());
}

void TGridGroupDataTreeEh::RecalculateFootersValues() {
  // The slots are decided first. They may differ from those the groups were filled with, so the
  // figures are read again from the rows.
  CollectAggrColumns();
  if (UsesCustomAggregates())
    RecalculateFootersByWalk();
  else
    RecalculateFromStats(true);
  RebuildFlatVisibleList();
}

void TGridGroupDataTreeEh::RecalculateFootersByWalk() {
  if (!HasFooters()) return;
  for (TGroupDataTreeNodeEh* node = GetFirstNode(); node; node = GetNextNode(node))
    if (node->nodeType_ == dntDataGroupFooterEh && node->dataGroupFooter_)
      node->Data().FooterValue.assign(
          static_cast<size_t>(node->dataGroupFooter_->GetColumnItems()->GetCount()), Variant());
  // The application's handlers are handed the record nodes.
  MaterializeAll();
  IMemTableEh* table = Table();
  // Each record is entered once and offered to all footers on its way up to the root.
  for (TGroupDataTreeNodeEh* record : recordNodes_) {
    if (!record) continue;
    TInstantReadEh read(table, record->dataSetRecordViewNo_);
    // This is the child of p through which the record is reached: the record itself for the
    // deepest group, that group for the next one up, and so on.
    TGroupDataTreeNodeEh* through = record;
    for (TGroupDataTreeNodeEh* p = record->GetParentNode(); p; through = p, p = p->GetParentNode())
      for (Integer f = 0; f < p->GetFooterItemCount(); ++f) {
        TGroupDataTreeNodeEh* footerNode = p->GetFooterItem(f);
        if (!footerNode->dataGroupFooter_) continue;
        TGridDataGroupFooterColumnItemsEh* items = footerNode->dataGroupFooter_->GetColumnItems();
        for (Integer i = 0; i < items->GetCount(); ++i)
          items->GetItem(i)->AggregateValue(footerNode->Data().FooterValue[static_cast<size_t>(i)], through);
      }
  }
  // Finishing waits for a second walk, because a value is complete only after the last record has
  // been added.
  for (TGroupDataTreeNodeEh* node = GetFirstNode(); node; node = GetNextNode(node))
    if (node->nodeType_ == dntDataGroupFooterEh && node->dataGroupFooter_) {
      TGridDataGroupFooterColumnItemsEh* items = node->dataGroupFooter_->GetColumnItems();
      for (Integer i = 0; i < items->GetCount(); ++i)
        items->GetItem(i)->FinalizeValue(node->Data().FooterValue[static_cast<size_t>(i)]);
    }
}

// Renews the figures on the way from one or two groups to the root and leaves all others alone; a
// null argument adds no path. It uses the slots of the last CollectAggrColumns.
void TGridGroupDataTreeEh::RefreshPathFooters(TGroupDataTreeNodeEh* a, TGroupDataTreeNodeEh* b) {
  if (UsesCustomAggregates()) {
    RecalculateFootersByWalk();
    return;
  }
  // Both paths up to the root: the deepest groups refold, every group above merges its children.
  std::vector<TGroupDataTreeNodeEh*> order;
  // Groups shared by both paths are listed once. For two cities of one country the country and the
  // root appear a single time.
  for (TGroupDataTreeNodeEh* start : {a, b})
    for (TGroupDataTreeNodeEh* p = start; p; p = p->GetParentNode())
      if (std::find(order.begin(), order.end(), p) == order.end()) order.push_back(p);
  // The deepest groups come first, because each parent merges children that must already be
  // renewed.
  std::stable_sort(order.begin(), order.end(), [](TGroupDataTreeNodeEh* x, TGroupDataTreeNodeEh* y) {
    return x->GetLevel() > y->GetLevel();
  });
  for (TGroupDataTreeNodeEh* group : order) {
    if (IsDeepest(group))
      FoldGroup(group);
    else
      MergeGroup(group);
    FinalizeFooters(group);
  }
}
