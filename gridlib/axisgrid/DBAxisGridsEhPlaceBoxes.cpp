// The in-cell place boxes of the axis grid.
#include "gridlib/axisgrid/DBAxisGridsEh.h"

// childItems_ owns the child boxes and count_ tells how many entries at its front are in use;
// dropping the list frees the whole tree below this box.
TInCellPlaceBoxEh::~TInCellPlaceBoxEh() { ResetChildList(); }

// Takes a pooled box before allocating one: with 5 boxes kept and count_ at 2 it returns the third
// and count_ becomes 3. A reused box is handed out as it stands, which relies on ClearChildList
// having blanked it.
TInCellPlaceBoxEh* TInCellPlaceBoxEh::AddChild() {
  if (count_ < static_cast<Integer>(childItems_.size())) return childItems_[count_++].get();
  childItems_.push_back(std::make_unique<TInCellPlaceBoxEh>());
  count_ = static_cast<Integer>(childItems_.size());
  return childItems_.back().get();
}

TInCellPlaceBoxEh* TInCellPlaceBoxEh::GetChildAtPos(Integer x, Integer y) const {
  for (Integer i = 0; i < count_; ++i) {
    const TRect& r = childItems_[i]->ctrlClientRect_;
    // Right and bottom edges are exclusive: of two boxes spanning 0..10 and 10..20, x = 10 hits
    // the second.
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return childItems_[i].get();
  }
  return nullptr;
}

TInCellPlaceBoxEh* TInCellPlaceBoxEh::FindChildBoxByControl(TObject* control) const {
  for (Integer i = 0; i < count_; ++i) {
    TInCellPlaceBoxEh* child = childItems_[i].get();
    if (child->control_ == control) return child;
    if (TInCellPlaceBoxEh* found = child->FindChildBoxByControl(control)) return found;
  }
  return nullptr;
}

void TInCellPlaceBoxEh::Clear() {
  ClearChildList();
  control_ = nullptr;
  controlRect_ = TRect{0, 0, 0, 0};
  ctrlClientRect_ = TRect{0, 0, 0, 0};
}

void TInCellPlaceBoxEh::ClearChildList() {
  // Goes through the whole pool, past count_ too, so that a box reused later carries no old
  // control or rectangle.
  for (auto& child : childItems_) {
    child->ClearChildList();
    child->Clear();
  }
  count_ = 0;
}

void TInCellPlaceBoxEh::ResetChildList() {
  childItems_.clear();
  count_ = 0;
}

TInCellPlaceBoxEh* TInCellPlaceBoxEh::GetChildItem(Integer index) const {
  if (index < 0 || index >= static_cast<Integer>(childItems_.size()))
    throw EListError(Format(u"List index out of bounds (%d)", {index}));
  return childItems_[index].get();
}

Integer GridToPlaceBoxAxisCoordEh(Integer coord, Integer fixedCount, Integer firstVisible,
                                  Integer lastVisible, Integer cellCount) {
  if (coord < fixedCount) return coord;
  if (coord < cellCount) return coord - firstVisible;
  return fixedCount + (lastVisible - firstVisible + 1) + (coord - cellCount);
}
