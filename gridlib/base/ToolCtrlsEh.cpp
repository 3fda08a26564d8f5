// Tool types of the grid library: the bookmark list, the ORDER BY parser, picture placement, the
// library manager and working-time calendar, the special row, and the shared value, text, field and
// window routines.
#include "gridlib/base/ToolCtrlsEh.h"

#include <algorithm>
#include <cmath>

#include "platform/controls/Forms.h"
#include "platform/controls/Mask.h"
#include "platform/data/DBConsts.h"
#include "platform/data/DataSource.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/QuickSort.h"
#include "platform/rtl/ScopeGuard.h"

// ======================================================================================
// Bookmark list
// ======================================================================================

TBookmark TBookmarkSlotsEh::Get(size_t index) const {
  // Slots lie back to back, width_ bytes each, and sizes_ holds the real length of each bookmark.
  // With a width of 8, slot 3 starts at byte 24, and a 5-byte bookmark there uses bytes 24 to 28.
  const Byte* data = bytes_.data() + index * width_;
  return TBookmark(data, data + sizes_[index]);
}

// Avoids a new allocation per read by refilling the caller's buffer. The result refers to that
// buffer, so it changes with the next Load into it, and comparing two slots takes two buffers.
const TBookmark& TBookmarkSlotsEh::Load(size_t index, TBookmark& scratch) const {
  const Byte* data = bytes_.data() + index * width_;
  scratch.assign(data, data + sizes_[index]);
  return scratch;
}

void TBookmarkSlotsEh::Set(size_t index, const TBookmark& item) {
  // Fit has to come before any offset is computed, since it may change width_ and replace the byte
  // buffer. Bytes left over from a longer bookmark do no harm, because readers stop at sizes_.
  Fit(item.size());
  std::copy(item.begin(), item.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(index * width_));
  sizes_[index] = static_cast<Cardinal>(item.size());
}

// Opens a zeroed slot and a matching zero size at the same index, then lets Set fill both. The two
// vectors must always have one entry per bookmark.
void TBookmarkSlotsEh::Insert(size_t index, const TBookmark& item) {
  Fit(item.size());
  bytes_.insert(bytes_.begin() + static_cast<std::ptrdiff_t>(index * width_), width_, Byte(0));
  sizes_.insert(sizes_.begin() + static_cast<std::ptrdiff_t>(index), 0);
  Set(index, item);
}

void TBookmarkSlotsEh::PushBack(const TBookmark& item) { Append(item.data(), item.size()); }

// Copies the raw bytes without building a TBookmark in between. The source must be a different
// object: Append may reallocate bytes_, which would leave a pointer into the same list dangling.
void TBookmarkSlotsEh::PushBackFrom(const TBookmarkSlotsEh& other, size_t index) {
  Append(other.bytes_.data() + index * other.width_, other.sizes_[index]);
}

// Fit runs first so that the new slot is added at the final width; the resize fills the part
// behind a shorter bookmark with zeros.
void TBookmarkSlotsEh::Append(const Byte* data, size_t size) {
  Fit(size);
  const size_t at = bytes_.size();
  bytes_.resize(at + width_);
  if (size > 0) std::copy(data, data + size, bytes_.begin() + static_cast<std::ptrdiff_t>(at));
  sizes_.push_back(static_cast<Cardinal>(size));
}

void TBookmarkSlotsEh::Erase(size_t index) {
  const auto start = bytes_.begin() + static_cast<std::ptrdiff_t>(index * width_);
  bytes_.erase(start, start + static_cast<std::ptrdiff_t>(width_));
  sizes_.erase(sizes_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TBookmarkSlotsEh::Swap(size_t a, size_t b) {
  // swap_ranges needs two ranges that do not overlap, so swapping a slot with itself has to be
  // left out.
  if (a == b) return;
  const auto slot = [this](size_t i) { return bytes_.begin() + static_cast<std::ptrdiff_t>(i * width_); };
  std::swap_ranges(slot(a), slot(a) + static_cast<std::ptrdiff_t>(width_), slot(b));
  std::swap(sizes_[a], sizes_[b]);
}

void TBookmarkSlotsEh::Reserve(size_t count) {
  sizes_.reserve(count);
  bytes_.reserve(count * width_);
}

// The width goes back to 0 too, so the next bookmarks set their own slot size instead of
// inheriting that of the old ones.
void TBookmarkSlotsEh::Clear() {
  bytes_.clear();
  sizes_.clear();
  width_ = 0;
}

// A longer bookmark widens every slot: rare, a dataset's bookmarks are usually of one size.
void TBookmarkSlotsEh::Fit(size_t size) {
  // The width only grows. With three slots of 4 bytes and a new item of 8, the buffer becomes 24
  // bytes and slot 1 moves from byte 4 to byte 8; the buffer and width_ must change together, or
  // each offset would be wrong.
  if (size <= width_) return;
  std::vector<Byte> wider(sizes_.size() * size);
  for (size_t i = 0; i < sizes_.size(); ++i)
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(i * width_), sizes_[i],
                wider.begin() + static_cast<std::ptrdiff_t>(i * size));
  bytes_.swap(wider);
  width_ = size;
}

// A descendant's notifications are gone by now and this class's own do nothing: the bookmarks only go.
TBMListEh::~TBMListEh() = default;

TBookmark TBMListEh::GetItem(Integer index) const {
  if (index < 0 || index >= GetCount()) throw EListError(Format(u"List index out of bounds (%d)", {index}));
  return list_.Get(static_cast<size_t>(index));
}

// Replaces the bookmark in place and calls neither Changed nor ItemNotify. The caller must keep
// the list in bookmark order, since Find depends on it.
void TBMListEh::SetItem(Integer index, const TBookmark& item) {
  if (index < 0 || index >= GetCount()) throw EListError(Format(u"List index out of bounds (%d)", {index}));
  list_.Set(static_cast<size_t>(index), item);
  ClearCache();
}

void TBMListEh::ClearCache() {
  cache_.clear();
  cacheIndex_ = -1;
  cacheFind_ = false;
}

Integer TBMListEh::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
  return CompareDataSetBookmarksEh(GetDataSet(), a, b);
}

// Binary search over a list that must be sorted by CompareBookmarks. On a miss, index is the place
// where the item has to be inserted to keep that order: looking for 25 in 10, 20, 30 returns false
// with index 2.
bool TBMListEh::Find(const TBookmark& item, Integer& index) {
  // Repeated questions about the same row are answered from the last result, misses included, at
  // the cost of one comparison. This is why each change of the list has to clear the cache.
  if (cacheIndex_ >= 0 && CompareBookmarks(item, cache_) == 0) {
    index = cacheIndex_;
    return cacheFind_;
  }
  bool found = false;
  const Integer count = GetCount();
  TBookmark scratch;
  const auto at = [&](Integer i) -> const TBookmark& { return list_.Load(static_cast<size_t>(i), scratch); };
  // An empty list and an item before the first one both mean insertion at 0; testing the ends
  // first also answers an item past the last one without a search.
  if (count == 0 || CompareBookmarks(at(0), item) > 0) {
    index = 0;
  } else if (CompareBookmarks(at(count - 1), item) >= 0) {
    Integer lo = 0;
    Integer hi = count - 1;
    while (hi >= lo) {
      // The sum is formed in 64 bits so that two large indexes cannot overflow an Integer.
      const Integer mid = static_cast<Integer>((static_cast<UInt64>(lo) + static_cast<UInt64>(hi)) / 2);
      const Integer c = CompareBookmarks(at(mid), item);
      if (c < 0) {
        lo = mid + 1;
      } else {
        hi = mid - 1;
        // On a match lo is set to mid while hi is already mid - 1, which ends the loop with lo at
        // the bookmark found.
        if (c == 0) {
          lo = mid;
          found = true;
        }
      }
    }
    index = lo;
  } else {
    index = count;
  }
  cache_ = item;
  cacheIndex_ = index;
  cacheFind_ = found;
  return found;
}

Integer TBMListEh::IndexOf(const TBookmark& item) {
  Integer index = -1;
  return Find(item, index) ? index : -1;
}

TBookmark TBMListEh::GetCurrentRowBookmark() {
  if (!linkActive_ || !GetDataSet()) RaiseError(SDataSetClosed);
  return GetDataSet()->GetBookmark();
}

bool TBMListEh::GetCurrentRowSelected() {
  // Answers before asking for the current bookmark, so an empty selection can be queried even
  // while the dataset link is inactive, where GetCurrentRowBookmark raises.
  if (list_.Empty()) return false;
  Integer index = 0;
  return Find(GetCurrentRowBookmark(), index);
}

// One search serves both directions: its index is the insertion point when the row is not yet
// selected and the position to delete when it is. Setting the state the row already has does
// nothing.
void TBMListEh::SetCurrentRowSelected(bool value) {
  const TBookmark current = GetCurrentRowBookmark();
  Integer index = 0;
  const bool found = Find(current, index);
  if (value == found) return;
  if (value)
    InsertItem(index, current);
  else
    DeleteItem(index);
}

// Appends at the end without looking for the sorted position or for a duplicate. Unless the caller
// supplies bookmarks in order, AppendBookmark is the one that keeps the list usable for Find.
void TBMListEh::AddItem(const TBookmark& item) { InsertItem(GetCount(), item); }

void TBMListEh::InsertItem(Integer index, const TBookmark& item) {
  // An index equal to the count is accepted here, unlike in DeleteItem, because it means insertion
  // behind the last bookmark.
  if (index < 0 || index > GetCount()) throw EListError(Format(u"List index out of bounds (%d)", {index}));
  list_.Insert(static_cast<size_t>(index), item);
  // The cache holds an index into the list: it is stale after any insertion, updating or not,
  // and a stale hit would insert duplicates or delete the wrong bookmark.
  ClearCache();
  if (!Updating()) Changed();
  ItemNotify(item, lnAdded);
}

void TBMListEh::DeleteItem(Integer index) {
  if (index < 0 || index >= GetCount()) throw EListError(Format(u"List index out of bounds (%d)", {index}));
  // The copy is taken before the slot is erased, since ItemNotify still has to pass on the
  // bookmark that went.
  const TBookmark item = list_.Get(static_cast<size_t>(index));
  list_.Erase(static_cast<size_t>(index));
  ClearCache();
  if (!Updating()) Changed();
  ItemNotify(item, lnDeleted);
}

void TBMListEh::Changed() { ClearCache(); }

void TBMListEh::RaiseError(const String& msg) { throw Exception(msg); }

bool TBMListEh::DeleteBookmark(const TBookmark& item) {
  Integer index = 0;
  if (!Find(item, index)) return false;
  DeleteItem(index);
  return true;
}

// Adds the bookmark at its sorted place, and does nothing when it is already in the list.
void TBMListEh::AppendBookmark(const TBookmark& item) {
  Integer index = 0;
  if (!Find(item, index)) InsertItem(index, item);
}

// BeginUpdate holds back the Changed call of each deletion, but ItemNotify still reports each
// bookmark. The explicit Changed and BookmarksChanged at the end run even inside an outer update.
void TBMListEh::Clear() {
  if (list_.Empty()) return;
  BeginUpdate();
  // EndUpdate tells the listeners, which may raise.
  TryFinally(
      [&] {
        // Deleting from the end means no later slot has to move and the remaining indexes stay
        // valid.
        for (Integer i = GetCount() - 1; i >= 0; --i) DeleteItem(i);
      },
      [&] { EndUpdate(); });
  Changed();
  BookmarksChanged();
}

// Updates nest, and only the outermost call triggers Changed. A call without a matching
// BeginUpdate is ignored, so the counter never falls below zero.
void TBMListEh::EndUpdate() {
  if (updateCount_ <= 0) return;
  if (--updateCount_ == 0) Changed();
}

// The selection is emptied and the state change announced while linkActive_ still holds the old
// value, so handlers called from here see the link as it was before.
void TBMListEh::SetLinkActive(bool value) {
  Clear();
  SelectionStateChanged();
  linkActive_ = value;
}

// Both callbacks work with positions in the list, not with bookmarks, because the sort exchanges
// slots in place. Afterwards the cached index may point to another bookmark and is dropped.
void TBMListEh::QuickSortItems(void* data, const TBMListCompareEh& compare) {
  if (GetCount() < 2) return;
  QuickSortRange(
      0, GetCount() - 1, [&](Integer a, Integer b) { return compare(this, data, a, b); },
      [&](Integer a, Integer b) { list_.Swap(static_cast<size_t>(a), static_cast<size_t>(b)); });
  ClearCache();
}

void TBMListEh::Resort() {
  // Two buffers are needed because Load returns a reference to the one it is given; with a single
  // buffer both sides of the comparison would be the same bookmark.
  TBookmark a, b;
  QuickSortItems(nullptr, [&](TBMListEh* list, void*, Integer i, Integer j) {
    return list->CompareBookmarks(list->list_.Load(static_cast<size_t>(i), a),
                                  list->list_.Load(static_cast<size_t>(j), b));
  });
}

// Drops the bookmarks that the dataset no longer accepts, if asked to, and then sorts the rest
// again, since a refreshed dataset may order its bookmarks differently. The result tells whether
// something was dropped.
bool TBMListEh::Refresh(bool deleteInvalid) {
  TDataSet* dataSet = GetDataSet();
  bool removed = false;
  struct Finish {
    TBMListEh* list;
    TDataSet* dataSet;
    bool& removed;
    // The destructor does the closing work on return and on an exception alike. It is marked
    // noexcept(false) because it calls listeners and the dataset, and an exception leaving an
    // ordinary destructor would end the program.
    ~Finish() noexcept(false) {
      list->SelectionStateChanged();
      if (dataSet) dataSet->UpdateCursorPos();
      if (removed) {
        list->Changed();
        list->BookmarksChanged();
      }
    }
  };
  {
    Finish finish{this, dataSet, removed};
    dataSet->CheckBrowseMode();
    if (deleteInvalid) {
      TBookmark scratch;
      // Runs backwards so that a deletion does not shift the bookmarks still to be checked.
      for (Integer i = GetCount() - 1; i >= 0; --i) {
        if (IsDataSetBookmarkValidEh(dataSet, list_.Load(static_cast<size_t>(i), scratch))) continue;
        DeleteItem(i);
        removed = true;
      }
    }
    Resort();
  }
  return removed;
}

// Walks the whole dataset with its controls disabled, gathers the bookmarks in a separate list and
// merges that list into the selection afterwards. The cursor is put back before the merge, so
// listeners find the dataset on its former row.
void TBMListEh::SelectAll() {
  if (!linkActive_) return;
  TDataSet* dataSet = GetDataSet();
  dataSet->DisableControls();
  BeginUpdate();
  // Going back to the current row, EnableControls and EndUpdate move the cursor, repaint and tell the
  // listeners: each may raise, and each runs whatever happened before it.
  TryFinally(
      [&] {
        const TBookmark current = dataSet->GetBookmark();
        TBookmarkSlotsEh walked;
        bool ordered = true;
        TryFinally(
            [&] {
              TBookmark previous, bookmark;
              for (dataSet->First(); !dataSet->GetEof(); dataSet->Next()) {
                bookmark = dataSet->GetBookmark();
                // Only a strictly rising walk counts as ordered. Two equal neighbours also clear
                // the flag, so that MergeSorted takes the path that removes duplicates.
                if (ordered && !walked.Empty()) ordered = CompareBookmarks(previous, bookmark) < 0;
                walked.PushBack(bookmark);
                previous.swap(bookmark);
              }
            },
            [&] {
              // The bookmark is empty when there was no current row, and then there is nothing to
              // go back to.
              if (!current.empty()) dataSet->GotoBookmark(current);
            });
        MergeSorted(std::move(walked), ordered);
      },
      [&] { TryFinally([&] { dataSet->EnableControls(); }, [&] { EndUpdate(); }); });
}

// One pass over both lists instead of a search and an insertion per record: selecting every record
// of a large dataset stays linear.
void TBMListEh::MergeSorted(TBookmarkSlotsEh items, bool ordered) {
  TBookmark a, b;
  const auto compare = [&](const TBookmarkSlotsEh& x, size_t i, const TBookmarkSlotsEh& y, size_t j) {
    return CompareBookmarks(x.Load(i, a), y.Load(j, b));
  };
  std::vector<size_t> added;
  // With nothing selected and the walk already in order, the gathered list becomes the selection
  // as it is, and each of its bookmarks counts as added.
  if (ordered && list_.Empty()) {
    list_ = std::move(items);
    added.resize(list_.Size());
    for (size_t i = 0; i < added.size(); ++i) added[i] = i;
  } else {
    std::vector<size_t> order(items.Size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indexes instead of the slots themselves, so the bookmarks are copied just once, when
    // they go into the merged list.
    if (!ordered)
      std::stable_sort(order.begin(), order.end(),
                       [&](size_t i, size_t j) { return compare(items, i, items, j) < 0; });
    TBookmarkSlotsEh merged;
    merged.Reserve(list_.Size() + items.Size());
    size_t i = 0, j = 0;
    while (i < list_.Size() || j < order.size()) {
      // A record met twice is added once.
      if (!ordered && j > 0 && j < order.size() && compare(items, order[j - 1], items, order[j]) == 0) {
        ++j;
        continue;
      }
      // A negative c takes the next new item, a positive one the next old bookmark, and an
      // exhausted side always yields to the other. Merging 10, 20, 30 into 20, 40 gives 10, 20,
      // 30, 40 with added positions 0 and 2: for the equal 20 the old bookmark stays and the new
      // one is skipped without a notification.
      const Integer c = i == list_.Size() ? -1 : j == order.size() ? 1 : compare(items, order[j], list_, i);
      if (c < 0) {
        added.push_back(merged.Size());
        merged.PushBackFrom(items, order[j++]);
        continue;
      }
      merged.PushBackFrom(list_, i++);
      if (c == 0) ++j;
    }
    list_ = std::move(merged);
  }
  ClearCache();
  if (!Updating()) Changed();
  // Notifications come last, when the list is complete and the cache cleared. The positions were
  // collected during the merge, so they hold only as long as a listener does not change the list.
  for (size_t index : added) ItemNotify(list_.Load(index, a), lnAdded);
}

// Deletes the selected records from the dataset, last bookmark first. A bookmark leaves the list
// only after its record is deleted, so if the dataset raises, the records not yet deleted stay
// selected.
void TBMListEh::Delete() {
  TDataSet* dataSet = GetDataSet();
  dataSet->DisableControls();
  // EnableControls repaints the grids and SelectionStateChanged tells the listeners; either may raise.
  TryFinally(
      [&] {
        for (Integer i = GetCount() - 1; i >= 0; --i) {
          dataSet->GotoBookmark(list_.Get(static_cast<size_t>(i)));
          dataSet->Delete();
          DeleteItem(i);
        }
      },
      [&] {
        dataSet->EnableControls();
        SelectionStateChanged();
      });
}

// ======================================================================================
// ORDER BY list
// ======================================================================================

TOrderByList::~TOrderByList() {
  // A list that does not own its items leaves them to their owner; the check is needed because
  // ClearFreeItems deletes them regardless of that setting.
  if (!GetOwnsObjects()) return;
  ClearFreeItems();
}

// Returns the next token and moves fromIndex, which counts from 1, behind it; an empty string
// means the end. "Name DESC, City" yields Name, DESC, a comma and City, because a separator ends a
// word but is left for the next call.
String TOrderByList::GetToken(const String& exp, Integer& fromIndex) const {
  const auto length = static_cast<Integer>(exp.size());
  auto at = [&](Integer i) { return exp[static_cast<size_t>(i - 1)]; };
  while (fromIndex <= length && at(fromIndex) == u' ') ++fromIndex;
  if (fromIndex > length) return String();
  const Char first = at(fromIndex);
  if (first == u',' || first == u';') {
    ++fromIndex;
    return String(1, first);
  }
  String token;
  // Square brackets let a field name contain spaces and separators and are not part of the token:
  // "[Order Date] DESC" gives Order Date and then DESC. A missing closing bracket takes the rest
  // of the text.
  if (first == u'[') {
    ++fromIndex;
    while (fromIndex <= length && at(fromIndex) != u']' && at(fromIndex) != 0) token += at(fromIndex++);
    if (fromIndex <= length && at(fromIndex) == u']') ++fromIndex;
    return token;
  }
  while (fromIndex <= length) {
    const Char c = at(fromIndex);
    if (c == 0 || c == u' ' || c == u',' || c == u';') break;
    token += c;
    ++fromIndex;
  }
  return token;
}

// Frees the items itself, so ownership is switched off around Clear; otherwise an owning list
// would delete them a second time. The setting is restored afterwards.
void TOrderByList::ClearFreeItems() {
  for (Integer i = 0; i < GetCount(); ++i) delete GetItem(i);
  const bool owns = GetOwnsObjects();
  SetOwnsObjects(false);
  Clear();
  SetOwnsObjects(owns);
}

// Parses into a temporary vector and replaces the old items only when the whole text was
// understood. An unknown field or a word other than ASC or DESC raises and leaves the list as it
// was.
void TOrderByList::ParseOrderByStr(const String& orderByStr) {
  std::vector<std::unique_ptr<TOrderByItemEh>> parsed;
  Integer pos = 1;
  String token = GetToken(orderByStr, pos);
  while (!token.empty()) {
    const Integer fieldIndex = FindFieldIndex(token);
    if (fieldIndex == -1) throw Exception(u" Field - \"" + token + u"\" not found.");
    bool desc = false;
    for (;;) {
      // Reads the words after a field name up to a separator or the end. Without a direction the
      // order is ascending; "Name DESC, City" gives Name descending and City ascending.
      const String next = GetToken(orderByStr, pos);
      if (next.empty() || next == u"," || next == u";") break;
      if (SameText(next, u"DESC"))
        desc = true;
      else if (!SameText(next, u"ASC"))
        throw Exception(u" Invalid token - \"" + next + u"\"");
    }
    auto item = std::make_unique<TOrderByItemEh>();
    SetFieldIndex(item.get(), fieldIndex);
    item->Desc = desc;
    parsed.push_back(std::move(item));
    token = GetToken(orderByStr, pos);
  }
  ClearFreeItems();
  // release hands each item over to the list, so the vector no longer frees it.
  for (auto& item : parsed) Add(item.release());
}

// ======================================================================================
// Picture placement
// ======================================================================================

TRect TPictureEh::GetDestRect(const TRect& srcRect, TImagePlacementEh placement) {
  const Integer W = srcRect.Width();
  const Integer H = srcRect.Height();
  const Integer w = GetWidth();
  const Integer h = GetHeight();
  // Shrinks but never enlarges: a picture larger than the rectangle in either direction is fitted,
  // a smaller one is centred at its own size.
  if (placement == ipReduceFitEh) placement = (W < w || H < h) ? ipFitEh : ipCenterCenterEh;

  Integer width = w;
  Integer height = h;
  if (placement == ipFillEh) {
    if (w <= 0 || h <= 0) {
      width = W;
      height = H;
    } else {
      // Scales to the full height first and switches to the full width if that leaves a gap at the
      // sides. A 200 x 100 picture in a 100 x 100 rectangle stays 200 x 100, and is later moved to
      // x = -50, so it overlaps both sides equally.
      const double r = static_cast<double>(h) / w;
      width = static_cast<Integer>(std::trunc(H / r));
      height = H;
      if (width < W) {
        height = static_cast<Integer>(std::trunc(r * W));
        width = W;
      }
    }
  } else if (placement == ipFitEh) {
    if (w <= 0 || h <= 0) {
      width = W;
      height = H;
    } else {
      // Scales to the full width first and falls back to the full height if the result is too
      // tall. A 200 x 100 picture in a 100 x 100 rectangle becomes 100 x 50 and is later moved
      // down by 25.
      const double r = static_cast<double>(w) / h;
      height = static_cast<Integer>(std::trunc(W / r));
      width = W;
      if (H < height) {
        width = static_cast<Integer>(std::trunc(H * r));
        height = H;
      }
    }
  } else if (placement == ipStretchEh) {
    width = W;
    height = H;
  }

  // The free space is negative when the picture is larger than the rectangle. Centring then moves
  // it to the left or up: 300 wide in 100 gives dx = -200 and x = -100.
  const Integer dx = W - width;
  const Integer dy = H - height;
  Integer x = 0;
  Integer y = 0;
  switch (placement) {
    case ipTopLeftEh:
      break;
    case ipTopCenterEh:
      x = dx / 2;
      break;
    case ipTopRightEh:
      x = dx;
      break;
    case ipCenterLeftEh:
      y = dy / 2;
      break;
    case ipCenterCenterEh:
      x = dx / 2;
      y = dy / 2;
      break;
    case ipCenterRightEh:
      x = dx;
      y = dy / 2;
      break;
    case ipBottomLeftEh:
      y = dy;
      break;
    case ipBottomCenterEh:
      x = dx / 2;
      y = dy;
      break;
    case ipBottomRightEh:
      x = dx;
      y = dy;
      break;
    // Only one direction can have a difference after proportional scaling, so the side that
    // matches the rectangle decides which axis is centred. The fit case below works the same way.
    case ipFillEh:
      if (height == H)
        x = dx / 2;
      else
        y = dy / 2;
      break;
    case ipFitEh:
      if (width == W)
        y = dy / 2;
      else
        x = dx / 2;
      break;
    default:
      break;
  }
  return TRect(srcRect.Left + x, srcRect.Top + y, srcRect.Left + x + width, srcRect.Top + y + height);
}

// All placements but tiling come down to a single stretched draw into the rectangle from
// GetDestRect, which may reach beyond destRect for large pictures.
void TPictureEh::PaintTo(TCanvas* canvas, const TRect& destRect, TImagePlacementEh placement, TPoint,
                         const TRect&) {
  TGraphic* graphic = GetGraphic();
  if (!graphic || graphic->GetEmpty()) return;
  if (placement != ipTileEh) {
    canvas->StretchDraw(GetDestRect(destRect, placement), graphic);
    return;
  }
  const Integer w = GetWidth();
  const Integer h = GetHeight();
  // A size of zero would keep the tiling loops below from ever advancing.
  if (w <= 0 || h <= 0) return;
  for (Integer top = destRect.Top; top < destRect.Bottom; top += h)
    for (Integer left = destRect.Left; left < destRect.Right; left += w)
      canvas->StretchDraw(TRect(left, top, left + w, top + h), graphic);
}

// Marks the shared bitmap as in use. A second capture raises, because two painters working in the
// same bitmap at once would overwrite each other.
void TCacheAlphaBitmapEh::Capture() {
  if (capture_) throw Exception(u"CacheAlphaBitmap have captured");
  capture_ = true;
}

void TCacheAlphaBitmapEh::DrawHorzLine(TPoint p, Integer lineWidth, TColor color) {
  const Integer width = GetWidth();
  if (p.Y < 0 || p.Y >= GetHeight() || p.X >= width) return;
  const TColorRef rgb = ColorToRGB(color);
  auto* row = static_cast<Byte*>(GetScanLine(p.Y));
  const Integer last = std::min(p.X + lineWidth, width - 1);
  for (Integer x = std::max(p.X, 0); x <= last; ++x) {
    Byte* pixel = row + 4 * x;
    // Each pixel takes four bytes in the order blue, green, red, alpha, so the bitmap must have
    // the 32-bit format that GetCacheAlphaBitmapEh gives it. Alpha 255 makes the line fully
    // opaque.
    pixel[0] = GetBValue(rgb);
    pixel[1] = GetGValue(rgb);
    pixel[2] = GetRValue(rgb);
    pixel[3] = 255;
  }
}

namespace {

std::unique_ptr<TCacheAlphaBitmapEh>& CacheAlphaBitmapSlot() {
  static std::unique_ptr<TCacheAlphaBitmapEh> bitmap;
  return bitmap;
}

}  // namespace

// Hands out one bitmap for the whole process, created on first use and kept by the slot, so
// callers must not free it.
TCacheAlphaBitmapEh* GetCacheAlphaBitmapEh(Integer width, Integer height) {
  auto& bitmap = CacheAlphaBitmapSlot();
  if (!bitmap) {
    bitmap = std::make_unique<TCacheAlphaBitmapEh>();
    bitmap->SetPixelFormat(pf32bit);
    bitmap->SetAlphaFormat(afDefined);
    SetBkMode(bitmap->GetCanvas()->GetHandle(), TRANSPARENT);
  }
  // Each dimension only grows. A request for 50 x 200 after one for 100 x 100 yields 100 x 200, so
  // a caller has to work with its own width and height and not with those of the bitmap.
  if (bitmap->GetWidth() < width || bitmap->GetHeight() < height)
    bitmap->SetSize(std::max(bitmap->GetWidth(), width), std::max(bitmap->GetHeight(), height));
  return bitmap.get();
}

bool IsCacheAlphaBitmapCapturedEh() {
  const auto& bitmap = CacheAlphaBitmapSlot();
  return bitmap && bitmap->GetCaptured();
}

// ======================================================================================
// Library manager and working-time calendar
// ======================================================================================

namespace {

std::unique_ptr<TGridLibManager>& GlobalManagerSlot() {
  static std::unique_ptr<TGridLibManager> manager = std::make_unique<TGridLibManager>();
  return manager;
}

std::unique_ptr<TWorkingTimeCalendarEh>& GlobalCalendarSlot() {
  static std::unique_ptr<TWorkingTimeCalendarEh> calendar = std::make_unique<TWorkingTimeCalendarEh>(nullptr);
  return calendar;
}

// Every calendar repaints on a theme change; one such message in the queue is enough.
void AskCalendarsToRepaint() {
  if (Application) PostMessageOnce(Application->GetHandle(), WM_THEMECHANGED, 0, 0);
}

}  // namespace

TGridLibManager::TGridLibManager() : useAlphaFormatInAlphaBlend_(ThemesEnabled()) {}

void TGridLibManager::SetDateTimeCalendarPickerHighlightHolidays(bool value) {
  if (value == highlightHolidays_) return;
  highlightHolidays_ = value;
  AskCalendarsToRepaint();
}

// An unchanged value returns early, which spares the calendars a needless repaint.
void TGridLibManager::SetWeekWorkingDays(TWeekDaysEh value) {
  if (value == weekWorkingDays_) return;
  weekWorkingDays_ = value;
  AskCalendarsToRepaint();
}

// The slot takes ownership of this manager and gives up the previous one, which the caller must
// keep or free. If this manager is already the global one it returns itself while the slot still
// owns it, so the result must not be freed in that case.
TGridLibManager* TGridLibManager::SetAsGlobal() {
  auto& slot = GlobalManagerSlot();
  if (slot.get() == this) return this;
  TGridLibManager* previous = slot.release();
  slot.reset(this);
  return previous;
}

TGridLibManager* GetGridLibManager() { return GlobalManagerSlot().get(); }

bool TWorkingTimeCalendarEh::IsWorkday(TDateTime date) {
  // DayOfWeek counts from Sunday = 1; the working days count from Monday = 0.
  const int mondayBased = (DayOfWeek(date) + 5) % 7;
  // The shift by 5 turns Sunday from 1 into 6, Monday from 2 into 0 and Saturday from 7 into 5.
  // The working days are read from the global manager on each call, so a change there takes effect
  // at once.
  return GetGridLibManager()->GetWeekWorkingDays().Contains(static_cast<TWeekDayEh>(mondayBased));
}

// Gives a single range from 8:00 to 17:00 whatever the date, free days included; a caller
// interested in those has to ask IsWorkday as well.
void TWorkingTimeCalendarEh::GetWorkingTime(TDateTime, TTimeRangesEh& timeRanges) {
  timeRanges.assign(1, TTimeRangeEh{EncodeTime(8, 0, 0, 0), EncodeTime(17, 0, 0, 0)});
}

// Ownership moves as in TGridLibManager::SetAsGlobal: the previous calendar passes to the caller,
// unless the result is this calendar itself.
TWorkingTimeCalendarEh* TWorkingTimeCalendarEh::SetAsGlobal() {
  auto& slot = GlobalCalendarSlot();
  if (slot.get() == this) return this;
  TWorkingTimeCalendarEh* previous = slot.release();
  slot.reset(this);
  return previous;
}

TWorkingTimeCalendarEh* GetWorkingTimeCalendarEh() { return GlobalCalendarSlot().get(); }

// ======================================================================================
// Special row
// ======================================================================================

TSpecRowEh::TSpecRowEh(TPersistent* owner)
    : cellsStrings_(std::make_unique<TStringList>()),
      font_(std::make_unique<TFont>()),
      owner_(owner),
      shortCut_(ShortCut(VK_DELETE, TShiftState{ssAlt})) {
  // The first copy of the owner's font must not count as a font the user assigned. The flag blocks
  // FontChanged meanwhile, and the handler is attached only after the copy.
  copyingDefaultFont_ = true;
  font_->Assign(DefaultFont());
  copyingDefaultFont_ = false;
  font_->OnChange = TNotifyEvent(this, &TSpecRowEh::FontChanged);
}

TSpecRowEh::~TSpecRowEh() = default;

void TSpecRowEh::Published(TPropBuilder<TSpecRowEh>& p) {
  p.Str(u"CellsText", &TSpecRowEh::GetCellsText, &TSpecRowEh::SetCellsText);
  p.IntIdent(u"Color", TypeInfoColor(), &TSpecRowEh::GetColor, &TSpecRowEh::SetColor)
      .Stored(&TSpecRowEh::GetColorAssigned);
  p.Object(
       u"Font", [](const TSpecRowEh* row) { return const_cast<TSpecRowEh*>(row)->GetFont(); },
       &TSpecRowEh::SetFont)
      .Stored(&TSpecRowEh::GetFontAssigned);
  // The default has to equal the shortcut set in the constructor; if the two drift apart, the
  // stored form no longer reproduces the value.
  p.Int(u"ShortCut", &TSpecRowEh::GetShortCut, &TSpecRowEh::SetShortCut).Default(32814);
  p.Bool(u"ShowIfNotInKeyList", &TSpecRowEh::GetShowIfNotInKeyList, &TSpecRowEh::SetShowIfNotInKeyList)
      .Default(1);
  p.Var(u"Value", &TSpecRowEh::GetValue, &TSpecRowEh::SetValue)
      .Stored(std::function<bool(const TObject*)>(
          [](const TObject* o) { return !VarIsNull(static_cast<const TSpecRowEh*>(o)->GetValue()); }));
  p.Bool(u"Visible", &TSpecRowEh::GetVisible, &TSpecRowEh::SetVisible).Default(0);
}

void TSpecRowEh::Changed() {
  if (OnChanged && updateCount_ == 0) OnChanged(this);
}

// Needs a matching BeginUpdate. The notification is sent when the counter reaches zero, even if no
// property changed in between.
void TSpecRowEh::EndUpdate() {
  --updateCount_;
  Changed();
}

void TSpecRowEh::SetCellsText(const String& value) {
  if (value == cellsText_) return;
  cellsText_ = value;
  SplitCellsText();
  Changed();
}

// Splits the text at semicolons into the list that GetCellText reads. Control characters around a
// separator are dropped, and an empty cell between two separators is kept: a;;b gives a, an empty
// cell and b, while a; gives just one cell.
void TSpecRowEh::SplitCellsText() {
  cellsStrings_->BeginUpdate();
  cellsStrings_->Clear();
  // A zero character ends the text, as it would end a zero-terminated one.
  const String s = cellsText_.substr(0, cellsText_.find(u'\0'));
  size_t i = 0;
  while (i < s.size() && s[i] >= 1 && s[i] <= u' ') ++i;
  while (i < s.size()) {
    String cell;
    if (s[i] == u'"') {
      ++i;
      // Inside quotes a semicolon is ordinary text and a doubled quote stands for one quote
      // character. A text without a closing quote runs to the end.
      while (i < s.size()) {
        if (s[i] == u'"') {
          if (i + 1 < s.size() && s[i + 1] == u'"') {
            cell += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        cell += s[i++];
      }
    } else {
      while (i < s.size() && s[i] >= u' ' && s[i] != u';') cell += s[i++];
    }
    cellsStrings_->Add(cell);
    while (i < s.size() && s[i] >= 1 && s[i] <= 31) ++i;
    if (i < s.size() && s[i] == u';') {
      ++i;
      while (i < s.size() && s[i] >= 1 && s[i] <= 31) ++i;
    }
  }
  cellsStrings_->EndUpdate();
}

// A row may have more columns than cells in its text, so an index outside the list gives an empty
// string and no error.
String TSpecRowEh::GetCellText(Integer index) const {
  if (index < 0 || index >= cellsStrings_->GetCount()) return String();
  return cellsStrings_->Get(index);
}

void TSpecRowEh::SetColor(TColor value) {
  if (value == color_) return;
  color_ = value;
  colorAssigned_ = true;
  Changed();
}

TColor TSpecRowEh::DefaultColor() const {
  if (auto* control = dynamic_cast<TCustomControl*>(owner_)) return control->GetColor();
  return color_;
}

TFont* TSpecRowEh::DefaultFont() const {
  if (auto* control = dynamic_cast<TControl*>(owner_)) return control->GetFont();
  return font_.get();
}

// As long as no font was assigned, the row follows its owner: the owner's font is copied in when
// the handles differ. The handler is detached for the copy, since FontChanged would otherwise mark
// the font as assigned and end the following.
TFont* TSpecRowEh::GetFont() {
  TFont* defaultFont = DefaultFont();
  if (!fontAssigned_ && defaultFont != font_.get() && defaultFont->GetHandle() != font_->GetHandle()) {
    const TNotifyEvent saved = font_->OnChange;
    font_->OnChange = nullptr;
    font_->Assign(defaultFont);
    font_->OnChange = saved;
  }
  return font_.get();
}

void TSpecRowEh::SetFont(TFont* value) { font_->Assign(value); }

void TSpecRowEh::FontChanged(TObject*) {
  if (copyingDefaultFont_) return;
  Changed();
  fontAssigned_ = true;
}

void TSpecRowEh::SetShowIfNotInKeyList(bool value) {
  if (value == showIfNotInKeyList_) return;
  showIfNotInKeyList_ = value;
  Changed();
}

void TSpecRowEh::SetValue(const Variant& value) {
  // The type is compared as well as the value, because an integer 1 and a string "1" can compare
  // as equal although they are different values to store.
  if (VarCompareValue(value, value_) == vrEqual && VarType(value) == VarType(value_)) return;
  value_ = value;
  Changed();
}

void TSpecRowEh::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  Changed();
}

// A hidden row never matches a key, whatever its value.
bool TSpecRowEh::LocateKey(const Variant& keyValue) const {
  return visible_ && VarEqualsEh(value_, keyValue);
}

// Copies the properties inside an update, so listeners hear of the whole assignment once.
// EndUpdate runs even if a setter raises; otherwise the row would stay silent for good.
void TSpecRowEh::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TSpecRowEh*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  BeginUpdate();
  TryFinally(
      [&] {
        SetCellsText(other->GetCellsText());
        SetColor(other->GetColor());
        // A font that the source merely takes from its owner is not copied, so this row goes on
        // following its own owner.
        if (other->fontAssigned_) SetFont(other->font_.get());
        SetShortCut(other->GetShortCut());
        SetShowIfNotInKeyList(other->GetShowIfNotInKeyList());
        SetValue(other->GetValue());
        SetVisible(other->GetVisible());
      },
      [&] { EndUpdate(); });
}

// ======================================================================================
// Value storage formats
// ======================================================================================

// The Cyrillic letter "Р" is no delimiter: it would split every Russian word that has it.
const String WordDelimitersEh = u" .;,:(){}\"'/\\<>!?[]-+*=\t\u2018\u2019\u201C\u201D\u00A0\u201E";

namespace {

// Starts from the current settings and fixes the parts that vary between locales, so that text
// written under one locale can be read under another. The slash in the date format stands for
// DateSeparator, which makes 5 March 2024 read 2024-03-05.
TFormatSettings StorageFormatSettings() {
  TFormatSettings settings = FormatSettings;
  settings.DecimalSeparator = u'.';
  settings.DateSeparator = u'-';
  settings.ShortDateFormat = u"YYYY/MM/DD";
  settings.TimeSeparator = u':';
  settings.ShortTimeFormat = u"HH:NN:SS";
  return settings;
}

}  // namespace

// The guard puts the storage formats in place of the global settings for this call only, because
// the conversions below take their separators from there. Currency and dates get their own
// conversions; other types go through VarToStr.
void VarToStorageStrEh(const Variant& value, String& text) {
  TFormatSettingsGuard guard(StorageFormatSettings());
  const TVarType type = VarType(value);
  if (type == varCurrency)
    text = CurrToStr(value.AsCurrency());
  else if (type == varDate)
    text = DateTimeToStr(value.AsDateTime());
  else
    text = VarToStr(value);
}

void StorageStrToVarEh(const String& text, TVarType varType, Variant& value) {
  // Null is set first so that a failing conversion leaves Null behind and not the caller's old
  // value.
  value = Variant::Null();
  TFormatSettingsGuard guard(StorageFormatSettings());
  value = VarAsType(Variant(text), varType);
}

// Changes a copy of the settings, so the global decimal separator stays as it is for other code.
String FloatToDotStrEh(Extended value) {
  TFormatSettings settings = FormatSettings;
  settings.DecimalSeparator = u'.';
  return FloatToStr(value, settings);
}

// ======================================================================================
// Arrays and variants
// ======================================================================================

namespace {

bool SameArrayShape(const Variant& v1, const Variant& v2) {
  return VarArrayDimCount(v1) == VarArrayDimCount(v2) && VarArrayLowBound(v1, 1) == VarArrayLowBound(v2, 1) &&
         VarArrayHighBound(v1, 1) == VarArrayHighBound(v2, 1);
}

// Gives Null a fixed place below each other value, with two Nulls equal, so that sorting by keys
// with missing parts has a defined order.
TVariantRelationship CompareScalarsEh(const Variant& v1, const Variant& v2) {
  const bool null1 = VarIsNull(v1);
  const bool null2 = VarIsNull(v2);
  if (null1 && null2) return vrEqual;
  if (null1) return vrLessThan;
  if (null2) return vrGreaterThan;
  return VarCompareValue(v1, v2);
}

}  // namespace

// Compares without raising: values that cannot be compared count as different. Arrays must have
// the same bounds and equal elements, and an array without elements equals nothing, not even
// another such array.
bool VarEqualsEh(const Variant& v1, const Variant& v2) {
  try {
    const bool array1 = VarIsArray(v1);
    const bool array2 = VarIsArray(v2);
    if (array1 != array2) return false;
    if (array1) {
      if (!SameArrayShape(v1, v2)) return false;
      const int low = VarArrayLowBound(v1, 1);
      const int high = VarArrayHighBound(v1, 1);
      if (high < low) return false;
      for (int i = low; i <= high; ++i)
        if (!(v1.GetElement(i) == v2.GetElement(i))) return false;
      return true;
    }
    // An unassigned value equals only another unassigned one; the test keeps the comparison below
    // from converting it.
    if (VarIsEmpty(v1) != VarIsEmpty(v2)) return false;
    return v1 == v2;
  } catch (const std::exception&) {
    return false;
  }
}

// Arrays are ordered by their first differing element: (1, 5) against (1, 7) is settled by the
// second pair as less than. An array against a scalar, or arrays of different shape, give
// vrNotEqual. In contrast to VarEqualsEh, a failing comparison raises.
TVariantRelationship VarCompareValuesEh(const Variant& v1, const Variant& v2) {
  const bool array1 = VarIsArray(v1);
  const bool array2 = VarIsArray(v2);
  if (array1 != array2) return vrNotEqual;
  if (array1 && SameArrayShape(v1, v2)) {
    const int low = VarArrayLowBound(v1, 1);
    const int high = VarArrayHighBound(v1, 1);
    if (high < low) return vrNotEqual;
    for (int i = low; i <= high; ++i) {
      const TVariantRelationship r = CompareScalarsEh(v1.GetElement(i), v2.GetElement(i));
      if (r != vrEqual) return r;
    }
    return vrEqual;
  }
  if (array1) return vrNotEqual;
  return CompareScalarsEh(v1, v2);
}

String VarToStrWithDateTimeEh(const Variant& value) {
  if (VarType(value) == varDate) return DateTimeToStr(value.AsDateTime());
  return VarToStr(value);
}

// Calls itself for the elements, so nested arrays keep their structure, as in [1, [2, 3]].
String VarArrayToStrEh(const Variant& value) {
  if (!VarIsArray(value)) return VarToStr(value);
  String text = u"[";
  for (int i = VarArrayLowBound(value, 1); i <= VarArrayHighBound(value, 1); ++i) {
    if (i > VarArrayLowBound(value, 1)) text += u", ";
    text += VarArrayToStrEh(value.GetElement(i));
  }
  return text + u"]";
}

bool VarIsNumberEh(const Variant& value) {
  const TVarType type = VarType(value);
  // The type codes form two ranges. The first runs from the small integer to the date and so
  // includes floating point, currency and dates; booleans and strings lie outside both. BCD has a
  // code of its own and is tested separately.
  return (type >= varSmallint && type <= varDate) || (type >= varShortInt && type <= varInt64) ||
         type == varFMTBcd;
}

// The caller's format comes first, then the numeric field's own, then a default for the type. Null
// and unassigned values give an empty text before the field is used; for others the field must not
// be null.
void VarToDisplayTextEh(const Variant& value, TField* field, const String& displayFormat, String& text) {
  text.clear();
  if (VarIsNull(value) || VarIsEmpty(value)) return;
  auto* numeric = dynamic_cast<TNumericField*>(field);
  const String fieldFormat = numeric ? numeric->GetDisplayFormat() : String();
  switch (field->GetDataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
      if (!displayFormat.empty())
        text = FormatFloat(displayFormat, value.AsDouble());
      else if (!fieldFormat.empty())
        text = FormatFloat(fieldFormat, value.AsDouble());
      else
        text = IntToStr(value.AsInt64());
      return;
    case ftFloat:
    case ftCurrency: {
      if (!displayFormat.empty()) {
        text = FormatFloat(displayFormat, value.AsDouble());
        return;
      }
      if (!fieldFormat.empty()) {
        text = FormatFloat(fieldFormat, value.AsDouble());
        return;
      }
      auto* floatField = dynamic_cast<TFloatField*>(field);
      const Integer precision = floatField ? floatField->GetPrecision() : 15;
      if (floatField && floatField->GetCurrency())
        text = FloatToStrF(value.AsDouble(), ffCurrency, precision, FormatSettings.CurrencyDecimals);
      else
        text = FloatToStrF(value.AsDouble(), ffGeneral, precision, 0);
      return;
    }
    case ftBCD:
    case ftFMTBcd: {
      if (!displayFormat.empty()) {
        text = FormatFloat(displayFormat, value.AsDouble());
        return;
      }
      if (!fieldFormat.empty()) {
        text = FormatCurr(fieldFormat, value.AsCurrency());
        return;
      }
      auto* bcdField = dynamic_cast<TBCDField*>(field);
      if (bcdField && bcdField->GetCurrency())
        text = CurrToStrF(value.AsCurrency(), ffCurrency, FormatSettings.CurrencyDecimals);
      else
        text = CurrToStrF(value.AsCurrency(), ffGeneral, 0);
      return;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
      String format = displayFormat;
      // Date and time fields without a format use the global one that fits. For a date-time field
      // the format stays empty, which DateTimeToString treats as its general format.
      if (format.empty()) {
        if (field->GetDataType() == ftDate)
          format = FormatSettings.ShortDateFormat;
        else if (field->GetDataType() == ftTime)
          format = FormatSettings.LongTimeFormat;
      }
      DateTimeToString(text, format, value.AsDateTime());
      return;
    }
    default:
      text = VarToStr(value);
      return;
  }
}

void ApplyEditMaskEh(const String& editMask, const String& text, String& result) {
  if (editMask.empty()) {
    result = text;
    return;
  }
  TEditMaskEngine engine(editMask);
  engine.SetText(text);
  const String& editText = engine.GetEditText();
  // The mask itself says whether its literals belong to the stored value. If they do not, they are
  // filtered out below, so an edit text of (123) with literal brackets gives 123.
  if (engine.GetMaskSave()) {
    result = editText;
    return;
  }
  result.clear();
  for (Integer i = 0; i < engine.GetMaxChars(); ++i)
    if (!engine.IsLiteral(i)) result += editText[static_cast<size_t>(i)];
}

TDateTime TruncMillisecondsEh(TDateTime dateTime) { return RecodeMilliSecond(dateTime, 0); }

// In a date before day zero the fraction still counts forward from midnight, so it has to be
// subtracted: -1.25 with the time 0.5 becomes -1.5, the same day at noon. Only the fraction of
// time is used, whatever date it carries.
void ReplaceTimeEh(TDateTime& dateTime, TDateTime time) {
  const double days = std::trunc(dateTime);
  const double fraction = std::fabs(time - std::trunc(time));
  dateTime = dateTime >= 0 ? days + fraction : days - fraction;
}

// ======================================================================================
// Text search
// ======================================================================================

TLocateSubTextRoutineEh LocateSubTextRoutineEh = FindSubstringEh;
TShowDBGridEhFindDialogProc ShowDBGridEhFindDialogProc;

namespace {

// Positions count from 1, and those before the first or after the last character count as
// delimiters, so a word at either end of the text is still whole.
bool IsWordDelimiterAt(const String& text, Integer pos) {
  if (pos < 1 || pos > static_cast<Integer>(text.size())) return true;
  return WordDelimitersEh.find(text[static_cast<size_t>(pos - 1)]) != String::npos;
}

}  // namespace

// Returns a position counted from 1, or 0 for no match or an empty search text. For whole words it
// goes on behind each rejected hit: "cat" in "concat cat" is rejected at 4 and found at 8.
Integer FindSubstringEh(const String& subText, const String& text, bool ignoreCase, Integer startPos,
                        bool wholeWords) {
  const String sub = ignoreCase ? AnsiUpperCase(subText) : subText;
  const String body = ignoreCase ? AnsiUpperCase(text) : text;
  if (sub.empty()) return 0;
  Integer from = std::max<Integer>(startPos, 1);
  for (;;) {
    const Integer hit = PosEx(sub, body, from);
    if (hit == 0 || !wholeWords) return hit;
    const Integer after = hit + static_cast<Integer>(sub.size());
    if (IsWordDelimiterAt(body, hit - 1) && IsWordDelimiterAt(body, after)) return hit;
    if (after > static_cast<Integer>(body.size())) return 0;
    from = after;
  }
}

// Returns positions counted from 0, while the search routines count from 1. With beginsWithOnly
// the first hit alone decides: it must be at the very start, or the result is false with no
// positions.
bool FindAllSubstringsEh(const String& text, const String& subText, std::vector<Integer>& positions,
                         bool caseInsensitive, bool wholeWords, bool beginsWithOnly) {
  positions.clear();
  const String body = caseInsensitive ? AnsiUpperCase(text) : text;
  const String sub = caseInsensitive ? AnsiUpperCase(subText) : subText;
  Integer from = 1;
  for (;;) {
    // Only the case-insensitive search goes through the replaceable LocateSubTextRoutineEh, and it
    // gets both texts already in upper case.
    const Integer hit = caseInsensitive ? LocateSubTextRoutineEh(sub, body, true, from, wholeWords)
                                        : FindSubstringEh(sub, body, false, from, wholeWords);
    if (hit == 0) break;
    if (beginsWithOnly) {
      if (hit != 1) return false;
      positions.push_back(0);
      return true;
    }
    positions.push_back(hit - 1);
    // The next search starts one character after the hit, so overlapping matches are found too:
    // "aa" in "aaa" gives 0 and 1.
    from = hit + 1;
  }
  return !positions.empty();
}

Integer LocateTextInStringsEh(TStrings* strings, const String& text, TLocateOptions options) {
  const size_t length = text.size();
  for (int i = 0; i < strings->GetCount(); ++i) {
    const String item = strings->Get(i);
    // A shorter item can match neither fully nor partially. With loPartialKey it is enough that
    // the item begins with the text; without it the lengths must agree.
    if (item.size() < length) continue;
    if (!options.Contains(loPartialKey) && item.size() != length) continue;
    const String head = item.substr(0, length);
    const int c = options.Contains(loCaseInsensitive) ? AnsiCompareText(head, text) : CompareStr(head, text);
    if (c == 0) return i;
  }
  return -1;
}

void FormatHasAmPmEh(const String& format, TCalendarDateTimeUnitsEh& units) {
  units = {};
  const String f = AnsiUpperCase(format);
  size_t i = 0;
  while (i < f.size()) {
    const Char c = f[i];
    // Quoted parts are literal text and their letters are no format codes, so they are skipped; a
    // quote that is never closed hides the rest of the format.
    if (c == u'"' || c == u'\'') {
      const size_t close = f.find(c, i + 1);
      i = close == String::npos ? f.size() : close + 1;
      continue;
    }
    switch (c) {
      case u'Y':
        units.Include(cdtuYearEh);
        break;
      case u'M':
        units.Include(cdtuMonthEh);
        break;
      case u'D':
        units.Include(cdtuDayEh);
        break;
      case u'H':
        units.Include(cdtuHourEh);
        break;
      case u'N':
        units.Include(cdtuMinuteEh);
        break;
      case u'S':
        units.Include(cdtuSecondEh);
        break;
      case u'A':
        for (const Char* token : {u"AM/PM", u"A/P", u"AMPM"}) {
          const String t(token);
          if (f.compare(i, t.size(), t) == 0) {
            units.Include(cdtuAmPmEh);
            // Skips the whole token, less the one step added at the end of the loop. Otherwise the
            // M of AM/PM would be taken for a month.
            i += t.size() - 1;
            break;
          }
        }
        break;
      default:
        break;
    }
    ++i;
  }
}

void GetLocaleTimeFlagsEh(THoursTimeFormatEh& hoursFormat, TAmPmPosEh& amPmPos) {
  hoursFormat = LocaleInfo().TwentyFourHourTime ? htf24hEh : htfAmPm12hEh;
  amPmPos = appAmPmSuffixEh;
}

// An empty text is read left to right whatever the default mode; the default is used only for a
// first character without a direction of its own.
TBiDiMode FirstCharBiDiModeEh(const String& text, TBiDiMode defaultMode) {
  if (text.empty()) return bdLeftToRight;
  switch (CharReadingType(text, 0)) {
    case C2_LEFTTORIGHT:
      return bdLeftToRight;
    case C2_RIGHTTOLEFT:
    case C2_ARABICNUMBER:
      return bdRightToLeft;
    default:
      return defaultMode;
  }
}

// ======================================================================================
// Fields
// ======================================================================================

bool FieldListCanModifyEh(TList* fields) {
  for (int i = 0; i < fields->GetCount(); ++i)
    if (!static_cast<TField*>(fields->Get(i))->CanModify()) return false;
  return true;
}

bool FieldsCanModifyEh(const TFieldsArrEh& fields) {
  // Like FieldListCanModifyEh, this is true for an empty list, so callers that need at least one
  // field must check that themselves.
  return std::all_of(fields.begin(), fields.end(), [](TField* f) { return f->CanModify(); });
}

void GetFieldListByNamesEh(TList* list, TDataSet* dataSet, TComponent* component, const String& fieldNames) {
  for (const String& name : SplitFieldNames(fieldNames)) {
    TField* field = dataSet->FindField(name);
    if (!field) DatabaseErrorFmt(SFieldNotFound, {name}, component);
    // The list may be null, and then the call only checks that all names exist. On an unknown name
    // the fields found before it have already been added.
    if (list) list->Add(field);
  }
}

void GetFieldsArrByNamesEh(TDataSet* dataSet, TComponent* control, const String& fieldNames,
                           TFieldsArrEh& fields) {
  // Collects into a local list first, so that an unknown name raises while the caller's array
  // still has its old content.
  TList list;
  GetFieldListByNamesEh(&list, dataSet, control, fieldNames);
  fields.clear();
  for (int i = 0; i < list.GetCount(); ++i) fields.push_back(static_cast<TField*>(list.Get(i)));
}

// One field gives its plain value, several give an array in field order, and none gives Null.
// Callers must therefore not expect an array for a single key field.
void GetFieldsValuesEh(TDataSet*, const TFieldsArrEh& fields, Variant& value) {
  if (fields.size() < 2) {
    value = fields.empty() ? Variant::Null() : fields.front()->GetValue();
    return;
  }
  std::vector<Variant> values;
  for (TField* field : fields) values.push_back(field->GetValue());
  value = VarArrayOf(values);
}

void SetFieldsValuesEh(TDataSet* dataSet, const String& fieldNames, const Variant& value) {
  // Null stands for all the named fields together, so each is cleared in turn.
  if (VarEqualsEh(value, Variant::Null())) {
    for (const String& name : SplitFieldNames(fieldNames)) dataSet->FieldByName(name)->Clear();
    return;
  }
  dataSet->SetFieldValues(fieldNames, value);
}

bool IsNumericFieldTypeEh(TFieldType fieldType) {
  switch (fieldType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftLongWord:
    case ftShortint:
    case ftByte:
    case TFieldType::ftExtended:
    case TFieldType::ftSingle:
      return true;
    default:
      return false;
  }
}

bool IsStringFieldTypeEh(TFieldType fieldType) {
  switch (fieldType) {
    case ftString:
    case ftMemo:
    case ftFmtMemo:
    case ftFixedChar:
    case ftWideString:
    case ftOraClob:
    case ftVariant:
    case ftGuid:
    case ftFixedWideChar:
    case ftWideMemo:
      return true;
    default:
      return false;
  }
}

// ======================================================================================
// Graphic providers
// ======================================================================================

namespace {

// The bitmap provider is in the list from the start. As later ones are inserted in front of it, it
// is asked last.
std::vector<TClass>& GraphicProviders() {
  static std::vector<TClass> providers{TBMPGraphicProviderEh::StaticClass()};
  return providers;
}

}  // namespace

TClass TBMPGraphicProviderEh::GetImageClassForStream(const Byte* start, size_t size) const {
  // The two bytes are the letters BM that open a bitmap file; the size test comes first because
  // the data may be shorter or absent.
  if (size >= 2 && start[0] == 0x42 && start[1] == 0x4D) return TBitmap::StaticClass();
  return nullptr;
}

void RegisterGraphicProviderEh(TClass providerClass) {
  auto& providers = GraphicProviders();
  // A class registered again keeps its old place in the list.
  if (std::find(providers.begin(), providers.end(), providerClass) != providers.end()) return;
  providers.insert(providers.begin(), providerClass);
}

// Returns the graphic class chosen by the first provider that recognises the data, not the
// provider itself. Each provider object is created just for the question and freed right after it.
TClass FindGraphicProviderEh(const Byte* start, size_t size) {
  for (TClass providerClass : GraphicProviders()) {
    std::unique_ptr<TGraphicProviderEh> provider(providerClass->Create<TGraphicProviderEh>());
    if (TClass graphicClass = provider->GetImageClassForStream(start, size)) return graphicClass;
  }
  return nullptr;
}

Integer GraphicProviderCountEh() { return static_cast<Integer>(GraphicProviders().size()); }

// The caller owns the graphic returned; a field that is no blob gives null. Data that no provider
// recognises is tried as a bitmap.
TGraphic* LoadGraphicFromFieldEh(TField* field) {
  auto* blob = dynamic_cast<TBlobField*>(field);
  if (!blob) return nullptr;
  TMemoryStream stream;
  blob->SaveToStream(&stream);
  stream.SetPosition(0);
  const auto* bytes = static_cast<const Byte*>(stream.Memory());
  const Int64 size = stream.GetSize();
  Int64 offset = 0;
  // Some blobs carry an 8-byte header before the image. It is skipped only if its count, type and
  // length all agree with the data: a blob of 1008 bytes must state a length of 1000. Otherwise
  // the bytes are taken as part of the image.
  if (blob->GetGraphicHeader() && size > 7) {
    const Word count = static_cast<Word>(bytes[0] | (bytes[1] << 8));
    const Word type = static_cast<Word>(bytes[2] | (bytes[3] << 8));
    const Cardinal length = static_cast<Cardinal>(bytes[4]) | (static_cast<Cardinal>(bytes[5]) << 8) |
                            (static_cast<Cardinal>(bytes[6]) << 16) | (static_cast<Cardinal>(bytes[7]) << 24);
    if (count == 1 && type == 0x0100 && static_cast<Int64>(length) + 8 == size) offset = 8;
  }
  stream.SetPosition(offset);
  TClass graphicClass =
      FindGraphicProviderEh(bytes ? bytes + offset : nullptr, static_cast<size_t>(size - offset));
  if (!graphicClass) graphicClass = TBitmap::StaticClass();
  std::unique_ptr<TGraphic> graphic(graphicClass->Create<TGraphic>());
  try {
    graphic->LoadFromStream(&stream);
  } catch (const EInvalidGraphic&) {
    // Content nobody reads leaves an empty graphic.
  }
  return graphic.release();
}

void LoadPictureFromFieldEh(TField* field, TPicture* picture) {
  // The graphic remains owned here and is freed on return, so the picture has to work with its own
  // copy.
  std::unique_ptr<TGraphic> graphic(LoadGraphicFromFieldEh(field));
  picture->SetGraphic(graphic.get());
}

TPicture* CreatePictureFromFieldEh(TField* field) {
  auto picture = std::make_unique<TPicture>();
  LoadPictureFromFieldEh(field, picture.get());
  return picture.release();
}

// ======================================================================================
// Window routines
// ======================================================================================

void PlacePopupAtRectEh(const TRect& rect, TWinControl* popup, TAlignment align, TPoint& pos) {
  // Prefers the place below the rectangle, then the one above. If neither has room, the side with
  // more space is taken and the height cut to fit. In a work area from 0 to 1000, a popup 300 high
  // for a rectangle from 900 to 920 goes above, at y = 600.
  const TRect work = Screen->WorkAreaOfRect(rect);
  Integer height = popup->GetHeight();
  Integer width = popup->GetWidth();
  const bool fitsBelow = rect.Bottom + height <= work.Bottom;
  const bool fitsAbove = rect.Top - height >= work.Top;
  const bool above = (!fitsBelow && fitsAbove) ||
                     (!fitsBelow && !fitsAbove && rect.Top - work.Top > work.Bottom - rect.Bottom);
  Integer y;
  if (above) {
    if (!fitsAbove) height = rect.Top - work.Top;
    y = rect.Top - height;
    popup->Perform(WM_USER + 100, sgcpToTop, 0);
  } else {
    if (!fitsBelow) height = work.Bottom - rect.Bottom;
    y = rect.Bottom;
    popup->Perform(WM_USER + 100, sgcpToBottom, 0);
  }
  // Limiting the width first ensures that moving the popup in from the right edge cannot push it
  // out at the left.
  width = std::min(width, work.Width());
  Integer x = rect.Left;
  // For a popup 200 wide and a rectangle 50 wide starting at 100, right alignment gives x = 100 -
  // 150 = -50, which the check below moves to the left edge of the work area.
  if (align == taRightJustify)
    x -= width - rect.Width();
  else if (align == taCenter)
    x -= (width - rect.Width()) / 2;
  if (x + width > work.Right) {
    x = work.Right - width;
    popup->Perform(WM_USER + 100, sgcpToLeft, 0);
  } else if (x < work.Left) {
    x = work.Left;
    popup->Perform(WM_USER + 100, sgcpToRight, 0);
  } else {
    popup->Perform(WM_USER + 100, align == taRightJustify ? sgcpToLeft : sgcpToRight, 0);
  }
  // Only the size is applied to the popup; the position is returned in pos for the caller to use.
  popup->SetBounds(popup->GetLeft(), popup->GetTop(), width, height);
  pos = TPoint(x, y);
}

void GetControlScreenRectEh(TControl* control, TRect& rect) {
  const TPoint origin = control->GetClientOrigin();
  rect = TRect(origin.X, origin.Y, origin.X + control->GetWidth(), origin.Y + control->GetHeight());
}

void PlacePopupUnderControlEh(TControl* control, TWinControl* popup, TAlignment align, TPoint& pos) {
  TRect rect(control->GetLeft(), control->GetTop(), control->GetLeft() + control->GetWidth(),
             control->GetTop() + control->GetHeight());
  // The bounds of a control are relative to its parent and have to be converted; without a parent
  // they are used as screen coordinates directly.
  if (TWinControl* parent = control->GetParent()) {
    const TPoint topLeft = parent->ClientToScreen(TPoint(rect.Left, rect.Top));
    rect = TRect(topLeft.X, topLeft.Y, topLeft.X + rect.Width(), topLeft.Y + rect.Height());
  }
  PlacePopupAtRectEh(rect, popup, align, pos);
}

TAlignment AlignmentAsControlReadsEh(TControl* control, TAlignment align) {
  if (control->UseRightToLeftAlignment()) ChangeBiDiModeAlignment(align);
  return align;
}

// Time and both distances must all be within the system limits. The interval is in milliseconds,
// as GetDoubleClickTime returns it.
bool IsDoubleClickEh(TPoint firstPos, TPoint secondPos, Integer interval) {
  return interval <= static_cast<Integer>(GetDoubleClickTime()) &&
         std::abs(firstPos.X - secondPos.X) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
         std::abs(firstPos.Y - secondPos.Y) <= GetSystemMetrics(SM_CYDOUBLECLK);
}

namespace {

// A control without a window of its own receives its clicks through the parent's window; without a
// parent there is no window and the result is null.
HWND ClickWindowOf(TControl* control) {
  if (auto* windowed = dynamic_cast<TWinControl*>(control)) return windowed->GetHandle();
  return control->GetParent() ? control->GetParent()->GetHandle() : nullptr;
}

bool PendingClickOf(HWND wnd, TMsg& msg) {
  // The message range also covers the button release, which is why the kind is checked afterwards.
  // PM_NOREMOVE leaves the message in the queue until the caller has decided whether the click is
  // its own.
  if (!PeekMessage(&msg, wnd, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, PM_NOREMOVE)) return false;
  return msg.message == WM_LBUTTONDOWN || msg.message == WM_LBUTTONDBLCLK;
}

}  // namespace

bool RemovePendingClickInClientEh(TControl* control) {
  HWND wnd = ClickWindowOf(control);
  TMsg msg;
  if (!wnd || !PendingClickOf(wnd, msg)) return false;
  // The coordinates are signed 16-bit halves of lParam, so they go through SmallInt: 0xFFFE means
  // -2, not 65534.
  const TPoint windowPoint(static_cast<SmallInt>(msg.lParam & 0xFFFF),
                           static_cast<SmallInt>((msg.lParam >> 16) & 0xFFFF));
  TPoint clientPoint = windowPoint;
  if (!dynamic_cast<TWinControl*>(control)) {
    TWinControl* parent = control->GetParent();
    // The point is relative to the parent here. Asking the parent which control lies there leaves
    // alone a click meant for a sibling; only then is the point shifted into the control's own
    // coordinates.
    if (parent->ControlAtPos(windowPoint, false) != control) return false;
    clientPoint = TPoint(windowPoint.X - control->GetLeft(), windowPoint.Y - control->GetTop());
  }
  if (!PtInRect(control->GetClientRect(), clientPoint)) return false;
  return RemovePendingClick(wnd);
}

bool RemovePendingClickEh(TControl* control) {
  HWND wnd = ClickWindowOf(control);
  TMsg msg;
  if (!wnd || !PendingClickOf(wnd, msg)) return false;
  if (!dynamic_cast<TWinControl*>(control)) {
    const TPoint point(static_cast<SmallInt>(msg.lParam & 0xFFFF),
                       static_cast<SmallInt>((msg.lParam >> 16) & 0xFFFF));
    if (control->GetParent()->ControlAtPos(point, false) != control) return false;
  }
  return RemovePendingClick(wnd);
}

bool IsMouseButtonDownEh(TMouseButton button) {
  const Integer vk = button == mbLeft ? VK_LBUTTON : (button == mbRight ? VK_RBUTTON : VK_MBUTTON);
  // A negative result means the key is down at this moment, regardless of messages still waiting.
  // GetShiftStateEh uses GetKeyState instead, which matches the message being processed.
  return GetAsyncKeyState(vk) < 0;
}

TShiftState GetShiftStateEh() {
  TShiftState shift;
  if (GetKeyState(VK_SHIFT) < 0) shift.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) shift.Include(ssCtrl);
  if (GetKeyState(VK_MENU) < 0) shift.Include(ssAlt);
  return shift;
}

void PostMessageOnceEh(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (Application) PostMessageOnce(Application->GetHandle(), msg, wParam, lParam);
}

// Goes through the whole ownership tree. Components that do not match are searched as well, since
// their children may match, and of the matching ones only controls can receive the message.
void PerformForComponentsEh(TComponent* component, TClass classType, UINT msg, WPARAM wParam, LPARAM lParam) {
  for (int i = 0; i < component->GetComponentCount(); ++i) {
    TComponent* child = component->GetComponent(i);
    if (child->InheritsFrom(classType))
      if (auto* control = dynamic_cast<TControl*>(child)) control->Perform(msg, wParam, lParam);
    PerformForComponentsEh(child, classType, msg, wParam, lParam);
  }
}

// Fraction 0 gives p1 and 1 gives p2. Truncation rounds towards p1 in both directions: a quarter
// of the way from 0 to 10 is 2, and from 10 to 0 it is 8.
TPoint InterpolatePointEh(TPoint p1, TPoint p2, double fraction) {
  return TPoint(p1.X + static_cast<Integer>(std::trunc((p2.X - p1.X) * fraction)),
                p1.Y + static_cast<Integer>(std::trunc((p2.Y - p1.Y) * fraction)));
}

TSizeGripPosition MirrorSizeGripPositionEh(TSizeGripPosition position) {
  switch (position) {
    case sgpTopLeft:
      return sgpTopRight;
    case sgpTopRight:
      return sgpTopLeft;
    case sgpBottomRight:
      return sgpBottomLeft;
    default:
      return sgpBottomRight;
  }
}

// The callbacks receive positions, so compare must read the current content on each call, after
// any exchange. CompareStringsItemsEh fits as compare when data is a TStrings.
void QuickSortByCallbacksEh(void* data, Integer l, Integer r,
                            const std::function<int(void*, Integer, Integer)>& compare,
                            const std::function<void(void*, Integer, Integer)>& exchange) {
  QuickSortRange(
      l, r, [&](Integer a, Integer b) { return compare(data, a, b); },
      [&](Integer a, Integer b) { exchange(data, a, b); });
}

// The right and bottom edges are outside, so a point on the border between two adjacent rectangles
// belongs to just one of them.
bool PointInRectEh(const TRect& rect, TPoint point) {
  return point.X >= rect.Left && point.X < rect.Right && point.Y >= rect.Top && point.Y < rect.Bottom;
}

int CompareStringsItemsEh(void* strings, Integer i, Integer j) {
  // The untyped pointer must really be a TStrings pointer; the cast cannot check it.
  auto* list = static_cast<TStrings*>(strings);
  return CompareStr(list->Get(i), list->Get(j));
}
