// The grid axis: cell lengths of the fixed, rolling and contra areas, the 64-bit start positions of
// the rolling cells found by binary search, the scroll position and the visible cells it gives.
#include <algorithm>

#include "gridlib/grids/GridsEh.h"
#include "platform/rtl/Format.h"

// ---- Free routines ----

void ArrayInsertRange(std::vector<Integer>& extents, Integer startIndex, Integer amount) {
  ArrayInsertRangeEh(extents, startIndex, amount);
}

void ArrayDeleteRange(std::vector<Integer>& extents, Integer startIndex, Integer amount) {
  ArrayDeleteRangeEh(extents, startIndex, amount);
}

void ArrayFillRange(std::vector<Integer>& extents, Integer startIndex, Integer amount, Integer value) {
  // The range must already exist: startIndex + amount may not exceed the size, since std::fill
  // writes through the iterators and does not grow the vector.
  std::fill(extents.begin() + startIndex, extents.begin() + startIndex + amount, value);
}

// toIndex is the place the item has after the move, in either direction, because the insertion
// follows the removal. With {10, 20, 30, 40}, moving 0 to 2 gives {20, 30, 40} and then {20, 30,
// 10, 40}.
void ArrayMoveItem(std::vector<Integer>& extents, Integer fromIndex, Integer toIndex) {
  if (extents.empty()) return;
  const Integer item = extents[static_cast<size_t>(fromIndex)];
  extents.erase(extents.begin() + fromIndex);
  extents.insert(extents.begin() + toIndex, item);
}

// Finds the cell that starts at or before pos, and how far pos lies inside it. The starts must be
// in ascending order. With starts {0, 20, 50} and pos 30 the search moves lo to 1 and gives cell
// 1, offset 10. Zero-length cells share a start, and an exact hit may return any one of them.
void FindCelAtPos(const std::vector<Int64>& positions, Int64 pos, Integer& cel, Integer& offset) {
  // A pos before the first start gives cell 0 with a negative offset. An empty array also gives
  // cell 0, so callers must check for themselves that there is a cell.
  if (positions.empty() || pos <= positions.front()) {
    cel = 0;
    offset = static_cast<Integer>(pos - (positions.empty() ? 0 : positions.front()));
    return;
  }
  Integer lo = 0, hi = static_cast<Integer>(positions.size()) - 1;
  // Lengths are not known here, so the offset in the last cell may exceed that cell's length.
  // Handling this case first also makes the loop's invariant true at its start.
  if (pos >= positions[static_cast<size_t>(hi)]) {
    cel = hi;
    offset = static_cast<Integer>(pos - positions[static_cast<size_t>(hi)]);
    return;
  }
  // Invariant: positions[lo] < pos < positions[hi].
  while (hi - lo > 1) {
    const Integer mid = lo + (hi - lo) / 2;
    const Int64 p = positions[static_cast<size_t>(mid)];
    if (p > pos)
      hi = mid;
    else if (p == pos) {
      cel = mid;
      offset = 0;
      return;
    } else
      lo = mid;
  }
  cel = lo;
  offset = static_cast<Integer>(pos - positions[static_cast<size_t>(lo)]);
}

bool AxisCelLensEqual(TGridAxisDataEh* a, TGridAxisDataEh* b) {
  if (a->GetFullCelCount() != b->GetFullCelCount()) return false;
  // Cells are compared by their index over the whole axis, so two axes can be equal even when
  // their areas are divided at different indexes.
  for (Integer i = 0; i < a->GetFullCelCount(); ++i)
    if (a->GetCelLens(i) != b->GetCelLens(i)) return false;
  return true;
}

// ---- Counts ----

void TGridAxisDataEh::SetFixedCelCount(Integer value) {
  if (value == fixedCelCount_) return;
  if (value < 0) throw Exception(u"FixedCelCount can't be less then 0");
  // Cells that remain keep their lengths. Growth adds default lengths at the end, and shrinking
  // drops the last ones.
  fixedCelLens_.resize(static_cast<size_t>(value), defaultCelLen_);
  fixedCelCount_ = value;
  grid_->AxisCelCountChanged(this);
  grid_->UpdateBoundaries();
}

void TGridAxisDataEh::SetContraCelCount(Integer value) {
  if (value == contraCelCount_) return;
  if (value < 0) throw Exception(u"ContraCelCount can't be less then 0");
  contraCelLens_.resize(static_cast<size_t>(value), defaultCelLen_);
  contraCelCount_ = value;
  grid_->AxisCelCountChanged(this);
  grid_->UpdateBoundaries();
}

// Cells are added or removed at the end: going from 10 to 7 calls DeleteRolCels(7, 3). Those two
// methods store the new count and notify the grid.
void TGridAxisDataEh::SetRolCelCount(Integer value) {
  if (value == rolCelCount_) return;
  if (value <= 0) throw Exception(u"RolCelCount can't be less then 1");
  if (value > rolCelCount_)
    InsertRolCels(rolCelCount_, value - rolCelCount_);
  else
    DeleteRolCels(value, rolCelCount_ - value);
}

void TGridAxisDataEh::SetFrozenCelCount(Integer value) {
  if (value == frozenCelCount_) return;
  frozenCelCount_ = value;
  grid_->UpdateBoundaries();
}

void TGridAxisDataEh::InsertRolCels(Integer startIndex, Integer amount) {
  if (startIndex == static_cast<Integer>(rolCelLens_.size()) && amount >= 0) {
    // Growing at the end fills the new lengths once (a hundred million rows are common enough).
    rolCelLens_.insert(rolCelLens_.end(), static_cast<size_t>(amount), defaultCelLen_);
  } else {
    ArrayInsertRange(rolCelLens_, startIndex, amount);
    ArrayFillRange(rolCelLens_, startIndex, amount, defaultCelLen_);
  }
  // RebuildRolCelPosArr writes by index, so this array must have as many entries as the lengths.
  // Its values stay stale until that rebuild.
  rolLocCelPosArr_.resize(rolCelLens_.size());
  rolCelCount_ = static_cast<Integer>(rolCelLens_.size());
  // Set before the grid is notified, so that a position getter called from the notification
  // rebuilds instead of returning old starts.
  rolLocCelPosArrObsolete_ = true;
  grid_->AxisCelCountChanged(this);
}

void TGridAxisDataEh::DeleteRolCels(Integer startIndex, Integer amount) {
  ArrayDeleteRange(rolCelLens_, startIndex, amount);
  rolLocCelPosArr_.resize(rolCelLens_.size());
  rolCelCount_ = static_cast<Integer>(rolCelLens_.size());
  rolLocCelPosArrObsolete_ = true;
  grid_->AxisCelCountChanged(this);
}

// ---- Lengths ----

void TGridAxisDataEh::SetFixedCelLens(Integer i, Integer value) {
  Integer& len = fixedCelLens_[static_cast<size_t>(i)];
  if (len == value) return;
  const Integer old = len;
  len = value;
  grid_->AxisCelLenChanged(this, i, old);
}

void TGridAxisDataEh::SetRolCelLens(Integer i, Integer value) {
  Integer& len = rolCelLens_[static_cast<size_t>(i)];
  if (len == value) return;
  const Integer old = len;
  len = value;
  rolLocCelPosArrObsolete_ = true;
  // The grid is given the index over the whole axis: with 2 fixed cells, rolling cell 3 is
  // reported as 5.
  grid_->AxisCelLenChanged(this, fixedCelCount_ + i, old);
  grid_->AxisCelCountChanged(this);
}

void TGridAxisDataEh::SetContraCelLens(Integer i, Integer value) {
  Integer& len = contraCelLens_[static_cast<size_t>(i)];
  if (len == value) return;
  const Integer old = len;
  len = value;
  grid_->AxisCelLenChanged(this, GetCelCount() + i, old);
}

// Fixed, rolling and contra cells share one index in that order. With 2 fixed and 10 rolling
// cells, index 5 is rolling cell 3 and index 12 is contra cell 0.
Integer TGridAxisDataEh::GetCelLens(Integer i) const {
  if (i < fixedCelCount_) return GetFixedCelLens(i);
  if (i < GetCelCount()) return GetRolCelLens(i - fixedCelCount_);
  return GetContraCelLens(i - GetCelCount());
}

// Returns the first index in [from, to) whose length differs from value, or to when there is none.
Integer TGridAxisDataEh::NextCelLenOtherThan(Integer from, Integer to, Integer value) const {
  Integer i = from;
  for (; i < to && i < fixedCelCount_; ++i)
    if (GetFixedCelLens(i) != value) return i;
  // The rolling cells may number millions: one pass over their lengths.
  const Integer rolEnd = std::min(to, GetCelCount());
  // Here i is at least fixedCelCount_, as the first loop ends below it only on reaching to, so the
  // iterators cannot start before the array.
  if (i < rolEnd) {
    const auto first = rolCelLens_.begin() + (i - fixedCelCount_);
    const auto last = rolCelLens_.begin() + (rolEnd - fixedCelCount_);
    // Without a match this gives rolEnd, and the search goes on into the contra cells. With 2
    // fixed cells, rolling lengths {20, 20, 30} and value 20, a search from 2 to 5 gives 4.
    i = fixedCelCount_ +
        static_cast<Integer>(std::find_if(first, last, [value](Integer len) { return len != value; }) -
                             rolCelLens_.begin());
    if (i < rolEnd) return i;
  }
  for (; i < to; ++i)
    if (GetContraCelLens(i - GetCelCount()) != value) return i;
  return to;
}

void TGridAxisDataEh::SetCelLens(Integer i, Integer value) {
  if (i < fixedCelCount_)
    SetFixedCelLens(i, value);
  else if (i < GetCelCount())
    SetRolCelLens(i - fixedCelCount_, value);
  else
    SetContraCelLens(i - GetCelCount(), value);
}

Int64 TGridAxisDataEh::GetRolLocCelPosArr(Integer i) {
  CheckUpdateRolCelPosArr();
  return rolLocCelPosArr_[static_cast<size_t>(i)];
}

// ---- Layout values ----

Integer TGridAxisDataEh::GetGridClientStart() {
  CheckUpdateAxises();
  return gridClientStart_;
}

Integer TGridAxisDataEh::GetGridClientStop() {
  CheckUpdateAxises();
  return gridClientStop_;
}

Int64 TGridAxisDataEh::GetRolLen() {
  // back() on an empty vector is undefined, and DeleteRolCels can remove every rolling cell.
  if (rolCelCount_ == 0) return 0;
  CheckUpdateRolCelPosArr();
  return rolLocCelPosArr_.back() + rolCelLens_.back();
}

// The end of the rolling cells in client coordinates, cut at contraStart_. With fixedBoundary_ 30,
// length 500 and contraStart_ 300, a scroll of 100 gives 430, cut to 300, while a scroll of 300
// gives 230.
Integer TGridAxisDataEh::GetRolInClientBoundary() {
  const Int64 end = fixedBoundary_ + GetRolLen() - rolStartVisPos_;
  return static_cast<Integer>(std::min<Int64>(contraStart_, end));
}

bool TGridAxisDataEh::GetInEndOfRol() {
  return fixedBoundary_ + GetRolLen() - rolStartVisPos_ <= contraStart_;
}

Integer TGridAxisDataEh::GetRolLastVisCel() {
  CheckUpdateRolCelPosArr();
  return rolLastVisCel_;
}

Integer TGridAxisDataEh::GetRolLastFullVisCel() {
  CheckUpdateRolCelPosArr();
  return rolLastFullVisCel_;
}

Integer TGridAxisDataEh::GetFixedCelPos(Integer index) const {
  Integer sum = 0;
  for (Integer i = 0; i < index; ++i) sum += fixedCelLens_[static_cast<size_t>(i)];
  return sum;
}

Integer TGridAxisDataEh::GetScrollStep() const {
  // Integer division gives 0 for an area under 20, which would make scrolling stand still, so 1 is
  // used instead.
  const Integer step = (contraStart_ - fixedBoundary_) / 20;
  return step == 0 ? 1 : step;
}

// ---- Positions ----

void TGridAxisDataEh::CheckUpdateRolCelPosArr() {
  if (!rolLocCelPosArrObsolete_) return;
  RebuildRolCelPosArr();
  // The rebuild has already cleared the flag, so getters called from this notification return at
  // once and do not start another rebuild.
  grid_->AxisPositionsUpdated();
}

void TGridAxisDataEh::CheckUpdateAxises() { grid_->CheckUpdateAxes(); }

void TGridAxisDataEh::RebuildRolCelPosArr() {
  Int64 pos = 0;
  for (size_t i = 0; i < rolCelLens_.size(); ++i) {
    // Each start is the sum of the lengths before it: {20, 30, 40} gives {0, 20, 50}.
    rolLocCelPosArr_[i] = pos;
    pos += rolCelLens_[i];
  }
  // Cleared before the visible cells are found, which read the positions.
  rolLocCelPosArrObsolete_ = false;
  UpdateVisCells();
}

void TGridAxisDataEh::UpdateVisCells() {
  // The first visible cell must be found before the last ones, which are compared with it. Both
  // steps read the starts without checking the obsolete flag.
  FindCelAtPos(rolLocCelPosArr_, rolStartVisPos_, rolStartVisCel_, rolStartVisCelOfst_);
  UpdateLastVisCells();
}

void TGridAxisDataEh::UpdateLastVisCells() {
  if (fixedBoundary_ >= contraStart_ || rolCelCount_ == 0) {
    rolLastVisCel_ = rolLastFullVisCel_ = rolStartVisCel_;
    return;
  }
  // The last visible position is inclusive: scroll 100 with a client length of 200 gives 299.
  const Int64 endPos = rolStartVisPos_ + GetRolClientLen() - 1;
  Integer cel = 0, offset = 0;
  FindCelAtPos(rolLocCelPosArr_, endPos, cel, offset);
  while (cel + 1 < rolCelCount_ && rolLocCelPosArr_[static_cast<size_t>(cel) + 1] <= endPos) ++cel;
  rolLastVisCel_ = cel;
  // A cell is complete when its last position shows: for length 20, offset 19 is complete and
  // offset 12 is cut off. A cut cell that is also the first visible one still counts, so the
  // result does not fall before rolStartVisCel_.
  if (offset < rolCelLens_[static_cast<size_t>(cel)] - 1 && cel > rolStartVisCel_)
    rolLastFullVisCel_ = cel - 1;
  else
    rolLastFullVisCel_ = cel;
}

void TGridAxisDataEh::RolCellAtPos(Int64 pos, Integer& cel, Integer& celOffset) {
  CheckUpdateRolCelPosArr();
  FindCelAtPos(rolLocCelPosArr_, pos, cel, celOffset);
}

void TGridAxisDataEh::SetRolStartVisPos(Int64 value) {
  if (value == rolStartVisPos_) return;
  if (value > GetRolLen()) throw Exception(u"RolStartVisPos can't be > RolLen");
  const Int64 old = rolStartVisPos_;
  rolStartVisPos_ = value;
  // GetRolLen returns early when there are no rolling cells, so the starts may still be obsolete
  // here.
  CheckUpdateRolCelPosArr();
  // The rebuild finds the visible cells only when the starts were obsolete, so a plain scroll has
  // to do it here, before the grid is notified.
  UpdateVisCells();
  grid_->AxisScrollPosChanged(this, old);
}

Int64 TGridAxisDataEh::CheckRolStartVisPos(Int64 rolStartVisPos) {
  const Int64 maxPos = GetRolLen() - GetRolClientLen();
  if (rolStartVisPos > maxPos) rolStartVisPos = maxPos;
  // Must follow the upper limit: content of 150 in a client of 200 gives a maximum of -50, which
  // this raises to 0.
  if (rolStartVisPos < 0) rolStartVisPos = 0;
  return rolStartVisPos;
}

Int64 TGridAxisDataEh::SafeSetRolStartVisCel(Integer newStartCell, TScrollStepTypeEh scrollStepType) {
  // Needs at least one rolling cell, since std::clamp is undefined when the upper bound is below
  // the lower.
  newStartCell = std::clamp(newStartCell, 0, rolCelCount_ - 1);
  Int64 p = GetRolLocCelPosArr(newStartCell);
  const Int64 maxPos = GetRolLen() - GetRolClientLen();
  // Twenty cells of 50 in a client of 270 give maxPos 730. Asked for cell 15 at 750, pixel
  // scrolling stops at 730 and cuts the first cell, while the other step types go to 750 so that a
  // whole cell comes first.
  if (p > maxPos) {
    if (scrollStepType == sstByPixelEh) {
      p = maxPos;
      SetRolStartVisPos(CheckRolStartVisPos(p));
    } else {
      SetRolStartVisPos(GetRolLocCelPosArr(CalcMaxStartCellFor(rolCelCount_ - 1)));
    }
  } else {
    SetRolStartVisPos(CheckRolStartVisPos(p));
  }
  return p;
}

Integer TGridAxisDataEh::CalcMaxStartCellFor(Integer rolFinishCell) {
  CheckUpdateRolCelPosArr();
  const Int64 end =
      rolLocCelPosArr_[static_cast<size_t>(rolFinishCell)] + rolCelLens_[static_cast<size_t>(rolFinishCell)];
  // The first cell of the last page: binary search for the smallest start with end - start <= client.
  const Int64 minStart = end - GetRolClientLen();
  auto it =
      std::lower_bound(rolLocCelPosArr_.begin(), rolLocCelPosArr_.begin() + rolFinishCell + 1, minStart);
  const auto found = static_cast<Integer>(it - rolLocCelPosArr_.begin());
  // A finish cell longer than the client has no start that fits, and the search ends one past it.
  // The limit then returns the finish cell itself.
  return std::min(found, rolFinishCell);
}

// Both indexes run over the whole axis and must lie in the same area. With 2 fixed cells, moving 3
// to 5 within the rolling area moves rolling cell 1 to 3.
void TGridAxisDataEh::MoveCel(Integer fromIndex, Integer toIndex) {
  const Integer fixed = fixedCelCount_, cels = GetCelCount(), full = GetFullCelCount();
  if (fromIndex < fixed && toIndex < fixed) {
    ArrayMoveItem(fixedCelLens_, fromIndex, toIndex);
  } else if (fromIndex >= fixed && fromIndex < cels && toIndex >= fixed && toIndex < cels) {
    ArrayMoveItem(rolCelLens_, fromIndex - fixed, toIndex - fixed);
    rolLocCelPosArrObsolete_ = true;
  } else if (fromIndex >= cels && fromIndex < full && toIndex >= cels && toIndex < full) {
    ArrayMoveItem(contraCelLens_, fromIndex - cels, toIndex - cels);
  } else {
    // Thrown before any length is moved or the grid is notified.
    throw Exception(Format(u"MoveCel in different areas[FromIndex:%d, ToIndex:%d", {fromIndex, toIndex}));
  }
  grid_->AxisCelMoved(this, fromIndex, toIndex);
}

// Mirrors a span within the client width and swaps its ends, so pos1 remains the smaller: in a
// width of 100, 10 and 30 become 70 and 90.
void TGridAxisDataEh::SwapRightToLeftPoses(Integer& pos1, Integer& pos2) const {
  const Integer w = winClientBoundSto_ - winClientBoundSta_;
  const Integer old1 = pos1;
  pos1 = w - pos2;
  pos2 = w - old1;
}
