// The generic tree list: attaching by mode, moving with the reference-loop check, levels, sorting
// and the depth-first walks over all nodes or the displayed ones.
#include "gridlib/dbgrid/MemTreeEh.h"

#include <algorithm>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Strings.h"

// ---------------------------------------------------------------- TBaseTreeNodeEh

TBaseTreeNodeEh::TBaseTreeNodeEh() = default;

// Deleting a child runs its own destructor in turn, so the call recurses down to the leaves. FData
// is left alone: the node does not own it.
TBaseTreeNodeEh::~TBaseTreeNodeEh() {
  for (TBaseTreeNodeEh* child : FItems) delete child;
}

// Levels, limits and expansion events are taken from FOwner, so a parent and its child must share
// one tree list. Two nodes without an owner also pass, since null equals null.
void TBaseTreeNodeEh::CheckSameOwner(const TBaseTreeNodeEh* node) const {
  if (node->FOwner != FOwner)
    throw Exception(u"TBaseTreeNodeEh.Add: Tree nodes can not has different Owners");
}

// Appends the pointer and returns its position; parent, FIndex and level of the added node stay as
// they were, and AddNode fills them in.
Integer TBaseTreeNodeEh::Add(TBaseTreeNodeEh* node) {
  CheckSameOwner(node);
  FItems.push_back(node);
  VisibleItemsBecomeObsolete();
  return GetCount() - 1;
}

// index may equal the count, which appends. The later siblings keep their old FIndex until
// ReIndexChildren runs over them.
void TBaseTreeNodeEh::Insert(Integer index, TBaseTreeNodeEh* node) {
  CheckSameOwner(node);
  // Must be read before the insertion changes GetCount. With 3 children, all visible, and a
  // visible newcomer, both counts go to 4 and the item list goes on serving as the visible one
  // without a rebuild; in other cases the cache is marked for rebuilding.
  bool allVisible = !FVisibleItemsObsolete && FVisibleCount == GetCount();
  FItems.insert(FItems.begin() + index, node);
  if (allVisible && node->FVisible)
    ++FVisibleCount;
  else
    VisibleItemsBecomeObsolete();
}

// Only takes the pointer out of the list; the node stays alive and the caller decides whether it
// is freed or attached elsewhere.
void TBaseTreeNodeEh::Delete(Integer index) {
  FItems.erase(FItems.begin() + index);
  VisibleItemsBecomeObsolete();
}

// Unlike Insert and Delete this keeps FIndex right by itself, so a sort needs no renumbering
// afterwards. It does not touch the visible cache, which SortData deals with once at the end.
void TBaseTreeNodeEh::ExchangeItems(Integer index1, Integer index2) {
  if (index1 == index2) return;
  std::swap(FItems[index1], FItems[index2]);
  FItems[index1]->FIndex = index1;
  FItems[index2]->FIndex = index2;
}

// Shifts the whole subtree by recursion. The early exit relies on the children of a node already
// standing one level below it, which holds while levels are set through attaching.
void TBaseTreeNodeEh::SetLevel(Integer value) {
  if (value == FLevel) return;
  // A node without an owner has no limit. Nodes attached by the tree list have passed
  // CheckLevelFits before, so the subtree is not refused halfway down.
  if (FOwner && value > FOwner->GetMaxLevel())
    throw Exception(u"TBaseTreeNodeEh.SetLevel: Max level exceed - " + IntToStr(FOwner->GetMaxLevel()));
  FLevel = value;
  for (TBaseTreeNodeEh* child : FItems) child->SetLevel(value + 1);
}

// The climb stops at a node without a parent before comparing it, so the answer for the root is
// false. MoveTo relies on the first step comparing the node with itself: a move onto itself counts
// as a loop.
bool TBaseTreeNodeEh::IsInSubtreeOf(const TBaseTreeNodeEh* node) const {
  for (const TBaseTreeNodeEh* n = this; n && n->FParent; n = n->FParent)
    if (n == node) return true;
  return false;
}

// Setting the current value again asks and reports nothing. ExpandedChanging can refuse, in which
// case the flag stays as it was and ExpandedChanged is not called.
void TBaseTreeNodeEh::SetExpanded(bool value) {
  if (value == FExpanded || !ExpandedChanging()) return;
  FExpanded = value;
  ExpandedChanged();
}

// Same order as SetExpanded: ask, store, report. The report goes to the parent, because it is the
// parent's list of visible children that the change makes stale.
void TBaseTreeNodeEh::SetVisible(bool value) {
  if (value == FVisible || !VisibleChanging()) return;
  FVisible = value;
  VisibleChanged();
}

bool TBaseTreeNodeEh::ExpandedChanging() { return FOwner ? FOwner->ExpandedChanging(this) : true; }

bool TBaseTreeNodeEh::VisibleChanging() { return true; }

void TBaseTreeNodeEh::VisibleItemsBecomeObsolete() { FVisibleItemsObsolete = true; }

void TBaseTreeNodeEh::ChildVisibleChanged(TBaseTreeNodeEh*) { VisibleItemsBecomeObsolete(); }

// Drops the pointers without freeing the nodes; DeleteChildren frees them first.
void TBaseTreeNodeEh::ClearItems() {
  FItems.clear();
  FVisibleItems.clear();
}

void TBaseTreeNodeEh::ExpandedChanged() {
  if (FOwner) FOwner->ExpandedChanged(this);
}

void TBaseTreeNodeEh::VisibleChanged() {
  if (FParent) FParent->ChildVisibleChanged(this);
}

// Renumbers FVisibleIndex over the shown children alone: with children A, hidden B and C, A gets 0
// and C gets 1, while their FIndex values are 0 and 2. A hidden child keeps whatever visible index
// it had.
void TBaseTreeNodeEh::BuildVisibleItems() {
  FVisibleItems.clear();
  for (TBaseTreeNodeEh* child : FItems) {
    if (!child->FVisible) continue;
    child->FVisibleIndex = static_cast<Integer>(FVisibleItems.size());
    FVisibleItems.push_back(child);
  }
  FVisibleCount = static_cast<Integer>(FVisibleItems.size());
  FVisibleItemsObsolete = false;
  FHasVisibleChildren = FVisibleCount > 0;
}

const TBaseTreeNodeEh::TNodeList& TBaseTreeNodeEh::GetVisibleItemsList() {
  if (FVisibleItemsObsolete) BuildVisibleItems();
  // Equal counts mean nobody is hidden, and then FVisibleItems may lag behind, since Insert raises
  // the count without adding to it. That is why the item list is returned here.
  return FVisibleCount == GetCount() ? FItems : FVisibleItems;
}

Integer TBaseTreeNodeEh::GetVisibleCount() {
  if (FVisibleItemsObsolete) BuildVisibleItems();
  return FVisibleCount;
}

// An index outside the visible children, a negative one included, makes at() throw
// std::out_of_range.
TBaseTreeNodeEh* TBaseTreeNodeEh::GetVisibleItem(Integer index) {
  return GetVisibleItemsList().at(static_cast<size_t>(index));
}

bool TBaseTreeNodeEh::GetHasVisibleChildren() {
  if (FVisibleItemsObsolete) BuildVisibleItems();
  return FHasVisibleChildren;
}

// Sorts the inclusive range l..r in place by partitioning around the middle node. Nodes that
// compare equal may change their relative order. compareProg must return 0 for a node against
// itself, as this is what stops both scans at the pivot.
void TBaseTreeNodeEh::QuickSort(Integer l, Integer r, const TCompareNodesEh& compareProg,
                                TObject* paramSort) {
  // Recursing into the smaller side keeps the stack shallow even on sorted input.
  while (l < r) {
    // Held as a pointer, not as a position, so it stays the same node while the exchanges move it
    // about.
    TBaseTreeNodeEh* pivot = FItems[(l + r) / 2];
    Integer i = l, j = r;
    do {
      while (compareProg(FItems[i], pivot, paramSort) < 0) ++i;
      while (compareProg(FItems[j], pivot, paramSort) > 0) --j;
      // Equal positions count too: the exchange is then a no-op, but both indexes must still step
      // past each other for the loop to end.
      if (i <= j) {
        ExchangeItems(i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    // For the range 0..9 split with j = 2 and i = 4, the left side spans 2 and the right side 5,
    // so 0..2 is sorted by the recursive call and the loop continues with 4..9.
    if (j - l < r - i) {
      if (l < j) QuickSort(l, j, compareProg, paramSort);
      l = i;
    } else {
      if (i < r) QuickSort(i, r, compareProg, paramSort);
      r = j;
    }
  }
}

void TBaseTreeNodeEh::SortData(const TCompareNodesEh& compareProg, TObject* paramSort, bool aRecurse) {
  if (FItems.empty()) return;
  QuickSort(0, GetCount() - 1, compareProg, paramSort);
  // With some child hidden, the visible list still has the old order and must be rebuilt. With all
  // visible, the item list just sorted is the visible list.
  if (FVisibleCount != GetCount()) VisibleItemsBecomeObsolete();
  if (aRecurse)
    for (TBaseTreeNodeEh* child : FItems) child->SortData(compareProg, paramSort, true);
}

// ---------------------------------------------------------------- TTreeListEh

TTreeListEh::TTreeListEh(TTreeNodeClassEh itemClass) : TComponent(nullptr), FItemClass(itemClass) {
  // The root is made from the same class as the items, so a derived tree finds its own node type
  // there too. It keeps level 0, which puts top-level nodes at level 1.
  FRoot = FItemClass->Create<TBaseTreeNodeEh>();
  FRoot->FOwner = this;
  FMaxLevel = 1000;
}

// Deleting the root frees every node still attached; a node that was detached or never attached
// belongs to its holder.
TTreeListEh::~TTreeListEh() { delete FRoot; }

// The node knows its owner but is in no list yet: index -1 says so, and the caller must attach or
// delete it.
TBaseTreeNodeEh* TTreeListEh::NewNode(const String& text, TObject* data) {
  TBaseTreeNodeEh* node = FItemClass->Create<TBaseTreeNodeEh>();
  node->FOwner = this;
  node->FText = text;
  node->FData = data;
  node->FLevel = 0;
  node->FIndex = -1;
  return node;
}

TBaseTreeNodeEh* TTreeListEh::AddChild(const String& text, TBaseTreeNodeEh* parent, TObject* data) {
  // Holds the node while AddNode may still throw on the level limit, so a refused node is freed.
  // After success the tree owns it and the pointer is released.
  std::unique_ptr<TBaseTreeNodeEh> node(NewNode(text, data));
  AddNode(node.get(), parent ? parent : FRoot, naAddChildEh, true);
  return node.release();
}

namespace {
// Counts the levels below the node: 0 for a leaf, 2 for a node with grandchildren but nothing
// deeper.
Integer SubtreeHeight(const TBaseTreeNodeEh* node) {
  Integer height = 0;
  for (const TBaseTreeNodeEh* child : node->Items()) height = std::max(height, SubtreeHeight(child) + 1);
  return height;
}
}  // namespace

void TTreeListEh::CheckLevelFits(const TBaseTreeNodeEh* node, const TBaseTreeNodeEh* newParent) const {
  // Checked before anything moves, so that a refused attach leaves the node and the tree as they were.
  if (!newParent) return;
  // The level the deepest node of the branch would get. With the limit at 1000, a node with one
  // child under a parent at level 999 gives 999 + 1 + 1 = 1001 and is refused, while the node
  // alone would reach 1000 and fit.
  Integer deepest = newParent->FLevel + 1 + (node->FItems.empty() ? 0 : SubtreeHeight(node));
  if (deepest > FMaxLevel)
    throw Exception(u"TBaseTreeNodeEh.SetLevel: Max level exceed - " + IntToStr(FMaxLevel));
}

// The two child modes attach under the destination itself; the other modes place the node among
// the destination's siblings.
TBaseTreeNodeEh* TTreeListEh::AttachParentOf(TBaseTreeNodeEh* destination, TNodeAttachModeEh mode) const {
  return mode == naAddChildEh || mode == naAddChildFirstEh ? destination : destination->FParent;
}

// Attaches a node that is in no child list; it does not remove it from an earlier parent, which is
// the part MoveTo adds. With reIndex false the shifted siblings keep old indexes, so a caller
// adding many nodes can renumber once at the end with ReIndexChildren.
void TTreeListEh::AddNode(TBaseTreeNodeEh* node, TBaseTreeNodeEh* destination, TNodeAttachModeEh mode,
                          bool reIndex) {
  if (!node || node == FRoot) return;
  if (!destination) destination = FRoot;
  // The root has no siblings, so the modes that place a node beside the destination are ignored
  // silently.
  if (destination == FRoot && mode != naAddChildEh && mode != naAddChildFirstEh) return;
  CheckLevelFits(node, AttachParentOf(destination, mode));
  switch (mode) {
    case naAddEh:
      AddNode(node, destination->FParent, naAddChildEh, reIndex);
      break;
    case naAddFirstEh:
      AddNode(node, destination->FParent, naAddChildFirstEh, reIndex);
      break;
    case naAddChildEh: {
      destination->CheckSameOwner(node);
      node->FParent = destination;
      destination->FHasChildren = true;
      // Appending shifts nobody, hence no renumbering in this mode.
      node->FIndex = destination->Add(node);
      node->SetLevel(destination->FLevel + 1);
      break;
    }
    case naAddChildFirstEh: {
      destination->CheckSameOwner(node);
      node->FParent = destination;
      destination->FHasChildren = true;
      destination->Insert(0, node);
      node->FIndex = 0;
      node->SetLevel(destination->FLevel + 1);
      // Every older child moved one place on, so the whole list is renumbered.
      if (reIndex) ReIndexChildren(destination, false, -1, -1);
      break;
    }
    case naInsertEh: {
      TBaseTreeNodeEh* parent = destination->FParent;
      parent->CheckSameOwner(node);
      node->FParent = parent;
      parent->FHasChildren = true;
      // The position comes from the destination's stored index, which must therefore be current
      // before the call.
      Integer index = destination->FIndex;
      parent->Insert(index, node);
      node->FIndex = index;
      node->SetLevel(parent->FLevel + 1);
      // Children before the insertion point keep their places: inserting at 2 into a list of five
      // renumbers 2 to 5 only.
      if (reIndex) ReIndexChildren(parent, false, index, -1);
      break;
    }
    case naAddAfterEh: {
      TBaseTreeNodeEh* parent = destination->FParent;
      // After the last sibling is simply the end of the list; otherwise "after" becomes "before
      // the next sibling".
      if (destination->FIndex + 1 >= parent->GetCount())
        AddNode(node, destination, naAddEh, reIndex);
      else
        AddNode(node, parent->FItems[destination->FIndex + 1], naInsertEh, reIndex);
      break;
    }
  }
  NodeAttachmentChanged(node, false, -1, nullptr);
}

// Takes the node out without freeing it; the subtree below stays attached to it. A node without a
// parent, the root among them, is ignored.
void TTreeListEh::DetachNode(TBaseTreeNodeEh* node, bool reIndex) {
  TBaseTreeNodeEh* parent = node->FParent;
  if (!parent) return;
  Integer oldIndex = node->FIndex;
  // Callers that skipped renumbering may leave a stale index; the node itself is what leaves.
  if (oldIndex < 0 || oldIndex >= parent->GetCount() || parent->FItems[oldIndex] != node)
    oldIndex = static_cast<Integer>(std::find(parent->FItems.begin(), parent->FItems.end(), node) -
                                    parent->FItems.begin());
  // The search ends at the count when the node is not in the list, and then there is nothing to
  // remove or report.
  if (oldIndex >= parent->GetCount()) return;
  bool wasLast = oldIndex == parent->GetCount() - 1;
  parent->Delete(oldIndex);
  parent->FHasChildren = parent->GetCount() > 0;
  // Removing the last child shifts no sibling, so the renumbering is spared.
  if (reIndex && !wasLast) ReIndexChildren(parent, false, -1, -1);
  NodeAttachmentChanged(node, true, oldIndex, parent);
}

// The list must be emptied after the loop: the node's destructor deletes whatever is still in it
// and would free the children twice.
void TTreeListEh::DeleteChildren(TBaseTreeNodeEh* node) {
  for (TBaseTreeNodeEh* child : node->FItems) delete child;
  node->ClearItems();
}

// The node is detached while it is still alive, because NodeAttachmentChanged receives it, and
// because the destructor does not take it out of the parent's list.
void TTreeListEh::DeleteNode(TBaseTreeNodeEh* node, bool reIndex) {
  if (!node || node == FRoot) return;
  DeleteChildren(node);
  DetachNode(node, reIndex);
  delete node;
}

void TTreeListEh::Clear() { DeleteChildren(FRoot); }

// Null means the whole tree. Nodes without children are left unexpanded, and the recursion goes on
// below a node whose expansion was refused.
void TTreeListEh::Expand(TBaseTreeNodeEh* node, bool recurse) {
  if (!node) node = FRoot;
  if (node->FItems.empty()) return;
  if (node != FRoot) node->SetExpanded(true);
  if (recurse)
    for (TBaseTreeNodeEh* child : node->FItems) Expand(child, true);
}

// On the root the call changes nothing, as Expand leaves its flag unset. With recurse the inner
// nodes are collapsed too, so expanding the top again shows one level only.
void TTreeListEh::Collapse(TBaseTreeNodeEh* node, bool recurse) {
  if (!node) node = FRoot;
  node->SetExpanded(false);
  if (recurse)
    for (TBaseTreeNodeEh* child : node->FItems) Collapse(child, true);
}

// Depth-first, comparing pointers; the start node itself is not compared. With duplicates the
// first in tree order wins, and null finds the first node without data.
TBaseTreeNodeEh* TTreeListEh::FindNodeByData(TBaseTreeNodeEh* startNode, TObject* data) const {
  if (!startNode) startNode = FRoot;
  for (TBaseTreeNodeEh* child : startNode->FItems) {
    if (child->FData == data) return child;
    if (TBaseTreeNodeEh* found = FindNodeByData(child, data)) return found;
  }
  return nullptr;
}

TBaseTreeNodeEh* TTreeListEh::GetFirstChild(TBaseTreeNodeEh* node) const {
  return node && !node->FItems.empty() ? node->FItems.front() : nullptr;
}

TBaseTreeNodeEh* TTreeListEh::GetLastChild(TBaseTreeNodeEh* node) const {
  return node && !node->FItems.empty() ? node->FItems.back() : nullptr;
}

// Goes by the stored FIndex, so it needs the siblings renumbered after any insertion or removal.
TBaseTreeNodeEh* TTreeListEh::GetNextSibling(TBaseTreeNodeEh* node) const {
  if (!node || !node->FParent) return nullptr;
  Integer next = node->FIndex + 1;
  return next < node->FParent->GetCount() ? node->FParent->FItems[next] : nullptr;
}

TBaseTreeNodeEh* TTreeListEh::GetPrevSibling(TBaseTreeNodeEh* node) const {
  if (!node || !node->FParent || node->FIndex <= 0) return nullptr;
  return node->FParent->FItems[node->FIndex - 1];
}

bool TTreeListEh::HasChildNodes(TBaseTreeNodeEh* node) const { return (node ? node : FRoot)->GetCount() > 0; }

TBaseTreeNodeEh* TTreeListEh::GetFirst() const { return GetFirstChild(FRoot); }

TBaseTreeNodeEh* TTreeListEh::GetNextVisibleSibling(TBaseTreeNodeEh* node) const {
  TBaseTreeNodeEh* parent = node->FParent;
  // GetVisibleCount comes first because it rebuilds a stale cache, and FVisibleIndex and
  // FVisibleItems are read directly below. The node must have a parent and be visible itself,
  // since a hidden child gets no visible index.
  if (parent->GetVisibleCount() == parent->GetCount()) return GetNextSibling(node);
  Integer next = node->FVisibleIndex + 1;
  return next < parent->FVisibleCount ? parent->FVisibleItems[next] : nullptr;
}

TBaseTreeNodeEh* TTreeListEh::GetPriorVisibleSibling(TBaseTreeNodeEh* node) const {
  TBaseTreeNodeEh* parent = node->FParent;
  if (parent->GetVisibleCount() == parent->GetCount()) return GetPrevSibling(node);
  return node->FVisibleIndex > 0 ? parent->FVisibleItems[node->FVisibleIndex - 1] : nullptr;
}

// Next node in depth-first order, hidden or not: first child, else next sibling, else the next
// sibling of the nearest ancestor that has one. Null after the last node; the root is returned as
// it is.
TBaseTreeNodeEh* TTreeListEh::GetNext(TBaseTreeNodeEh* node) const {
  if (!node || node == FRoot) return node;
  if (!node->FItems.empty()) return node->FItems.front();
  for (TBaseTreeNodeEh* n = node; n && n != FRoot; n = n->FParent)
    if (TBaseTreeNodeEh* sibling = GetNextSibling(n)) return sibling;
  return nullptr;
}

// The reverse of GetNext: the deepest last descendant of the previous sibling, or that sibling
// when it is a leaf, otherwise the parent. The first top-level node gives null rather than the
// root.
TBaseTreeNodeEh* TTreeListEh::GetPrevious(TBaseTreeNodeEh* node) const {
  if (!node || node == FRoot) return node;
  if (TBaseTreeNodeEh* sibling = GetPrevSibling(node)) {
    TBaseTreeNodeEh* last = GetLast(sibling);
    return last ? last : sibling;
  }
  return node->FParent == FRoot ? nullptr : node->FParent;
}

// Follows the last child down to a leaf. A node without children gives null, not itself, which
// GetPrevious has to allow for.
TBaseTreeNodeEh* TTreeListEh::GetLast(TBaseTreeNodeEh* node) const {
  if (!node) node = FRoot;
  TBaseTreeNodeEh* result = nullptr;
  while (!node->FItems.empty()) {
    node = node->FItems.back();
    result = node;
  }
  return result;
}

TBaseTreeNodeEh* TTreeListEh::GetFirstVisible() const {
  TBaseTreeNodeEh* candidate = GetFirst();
  while (candidate && !candidate->FVisible) {
    TBaseTreeNodeEh* next = nullptr;
    // Passes over the hidden node together with its branch: the search takes siblings and does not
    // go down into its children.
    for (TBaseTreeNodeEh* n = candidate; n && n != FRoot && !next; n = n->FParent) next = GetNextSibling(n);
    candidate = next;
  }
  return candidate;
}

// Judges the ancestors only, not the node's own flag. The root's flags are not consulted, and a
// branch that does not lead up to the root counts as not displayed.
bool TTreeListEh::GetPathVisible(TBaseTreeNodeEh* node, bool considerCollapsed) const {
  if (!node || node == FRoot) return false;
  for (TBaseTreeNodeEh* a = node->FParent; a; a = a->FParent) {
    if (a == FRoot) return true;
    if (!a->FVisible || (considerCollapsed && !a->FExpanded)) return false;
  }
  return false;
}

// Finds the nearest ancestor that is displayed and, with considerCollapsed, also open, so that its
// children can be seen; the root is the fallback.
TBaseTreeNodeEh* TTreeListEh::GetVisibleAncestor(TBaseTreeNodeEh* node, bool considerCollapsed) const {
  // The climb never passes the root, whose expanded flag nobody sets.
  for (TBaseTreeNodeEh* a = node->FParent; a; a = a->FParent) {
    if (a == FRoot) return FRoot;
    if (a->FVisible && (!considerCollapsed || a->FExpanded) && GetPathVisible(a, considerCollapsed)) return a;
  }
  return FRoot;
}

TBaseTreeNodeEh* TTreeListEh::GetNextVisible(TBaseTreeNodeEh* node, bool considerCollapsed) const {
  if (!node || node == FRoot) return nullptr;
  TBaseTreeNodeEh* current = node;
  // A visible node under a hidden or collapsed ancestor counts as hidden as well.
  bool hiddenStart = !node->FVisible || !GetPathVisible(node, considerCollapsed);
  if (hiddenStart) {
    // The next displayed node lies after the hidden branch the node sits in: the walk goes on from the
    // top of that branch, the child of the displayed ancestor, and never from the ancestor's first child.
    TBaseTreeNodeEh* ancestor = GetVisibleAncestor(node, considerCollapsed);
    current = node;
    while (current->FParent && current->FParent != ancestor) current = current->FParent;
  }
  TBaseTreeNodeEh* candidate = current;
  // Goes down only from a displayed node that is open, or from any displayed one when collapsing
  // is disregarded. If the first child is hidden, it becomes the starting point for the sibling
  // search below.
  if (!hiddenStart && !current->FItems.empty() && (current->FExpanded || !considerCollapsed)) {
    candidate = current->FItems.front();
    if (candidate->FVisible) return candidate;
  }
  // Tries the siblings to the right, then climbs and does the same for the parent. Hidden siblings
  // are stepped over with their branches; reaching the root means there is no further node.
  for (TBaseTreeNodeEh* n = candidate; n && n != FRoot;) {
    TBaseTreeNodeEh* sibling = GetNextSibling(n);
    if (!sibling) {
      n = n->FParent;
      continue;
    }
    if (sibling->FVisible) return sibling;
    n = sibling;
  }
  return nullptr;
}

// Writes each child's position into FIndex for the inclusive range; -1 stands for the first or
// last child. An empty list gives 0 to -1, so the loop does not run. The range limits this node
// only: with recurse the lists below are renumbered in full.
void TTreeListEh::ReIndexChildren(TBaseTreeNodeEh* node, bool recurse, Integer fromIndex, Integer toIndex) {
  if (!node) node = FRoot;
  node->FVisibleItems.clear();
  if (fromIndex == -1) fromIndex = 0;
  if (toIndex == -1) toIndex = node->GetCount() - 1;
  for (Integer i = fromIndex; i <= toIndex; ++i) {
    TBaseTreeNodeEh* child = node->FItems[i];
    child->FIndex = i;
    if (recurse) ReIndexChildren(child, true, -1, -1);
  }
  node->VisibleItemsBecomeObsolete();
}

// Treats all nodes as equal unless overridden. SortData does not call it but uses the comparer it
// is given.
Integer TTreeListEh::CompareTreeNodes(TBaseTreeNodeEh*, TBaseTreeNodeEh*, TObject*) { return 0; }

bool TTreeListEh::ExpandedChanging(TBaseTreeNodeEh* node) {
  return OnExpandedChanging ? OnExpandedChanging(node) : true;
}

void TTreeListEh::ExpandedChanged(TBaseTreeNodeEh* node) {
  if (OnExpandedChanged) OnExpandedChanged(node);
}

void TTreeListEh::MoveTo(TBaseTreeNodeEh* node, TBaseTreeNodeEh* destination, TNodeAttachModeEh mode,
                         bool reIndex) {
  if (!node || node == FRoot) return;
  if (!destination) destination = FRoot;
  if (destination == FRoot && mode != naAddChildEh && mode != naAddChildFirstEh) return;
  // Refused before the node leaves its place: under its own descendant, the branch would be cut
  // off from the root and form a ring.
  if (destination->IsInSubtreeOf(node)) throw Exception(u"Reference-loop found");
  CheckLevelFits(node, AttachParentOf(destination, mode));
  TBaseTreeNodeEh* parent = node->FParent;
  if (parent) {
    Integer index = node->FIndex;
    if (index < 0 || index >= parent->GetCount() || parent->FItems[index] != node)
      index = static_cast<Integer>(std::find(parent->FItems.begin(), parent->FItems.end(), node) -
                                   parent->FItems.begin());
    // The attach modes that work from the destination's index need it current after the removal.
    parent->Delete(index);
    parent->FHasChildren = parent->GetCount() > 0;
    // Among A, B, C with indexes 0, 1, 2, moving A before C leaves B, C. C must read 1 by then to
    // give B, A, C; its old 2 would put A after C. Hence the renumbering even with reIndex false
    // when both share a parent.
    if (reIndex || parent == destination->FParent) ReIndexChildren(parent, false, -1, -1);
  }
  AddNode(node, destination, mode, reIndex);
}

void TTreeListEh::SortData(const TCompareNodesEh& compareProg, TObject* paramSort, bool aRecurse) {
  FRoot->SortData(compareProg, paramSort, aRecurse);
}

void TTreeListEh::NodeAttachmentChanged(TBaseTreeNodeEh*, bool, Integer, TBaseTreeNodeEh*) {}
