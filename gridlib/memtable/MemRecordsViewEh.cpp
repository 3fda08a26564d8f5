// The records view: sorted list, filtered view list and their incremental upkeep from the store's
// notifications, plus the record tree with its parent search by key and its row lists.
#include "gridlib/memtable/MemRecordsViewEh.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/memtable/MemTableIndexesEh.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/QuickSort.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/VariantOps.h"

namespace {

const Char* const kReferenceLoop = u"Reference-loop found";

// The value a view reads; while a record is being edited its data already holds the new values.
inline Variant RecValue(TMemoryRecordEh* rec, Integer fieldIndex) {
  return rec->GetData()[static_cast<size_t>(fieldIndex)];
}

// One field gives the bare value, several give an array in the order of the fields. A key and a
// parent reference can therefore only match when both are read from the same number of fields.
Variant ValuesAt(TMemoryRecordEh* rec, const TIntArray& fields) {
  if (fields.size() == 1) return RecValue(rec, fields[0]);
  std::vector<Variant> values;
  values.reserve(fields.size());
  for (Integer f : fields) values.push_back(RecValue(rec, f));
  return VarArrayOf(values);
}

}  // namespace

// Answers -1, 0 or 1 for ascending order, and each sort here must agree with it. Signed integers,
// strings and floating numbers of one kind are compared directly; mixed kinds fall through to the
// general comparison below. caseIns matters only when both values are strings.
Integer CompareValuesForOrder(const Variant& a, const Variant& b, bool caseIns) {
  const TVarType ta = a.Type(), tb = b.Type();
  // Sorting a million rows is mostly these three cases: compare the stored values without conversions.
  if (IsSignedIntType(ta) && IsSignedIntType(tb)) {
    Int64 x = VariantAccess::Signed(a), y = VariantAccess::Signed(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (ta == varUString && tb == varUString) {
    const String& x = VariantAccess::Text(a);
    const String& y = VariantAccess::Text(b);
    return caseIns ? AnsiCompareText(x, y) : AnsiCompareStr(x, y);
  }
  if (IsFloatStoredType(ta) && IsFloatStoredType(tb)) {
    double x = VariantAccess::Float(a), y = VariantAccess::Float(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // Null and unassigned count as the same missing value. Two of them are equal, and one alone
  // sorts before a value: Null against 5 gives -1, 5 against Null gives 1.
  bool an = VarIsNull(a) || VarIsEmpty(a);
  bool bn = VarIsNull(b) || VarIsEmpty(b);
  if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
  if (VarIsStr(a) && VarIsStr(b)) {
    const String& sa = a.AsString();
    const String& sb = b.AsString();
    return caseIns ? AnsiCompareText(sa, sb) : AnsiCompareStr(sa, sb);
  }
  switch (VarCompareValuesEh(a, b)) {
    case vrLessThan:
      return -1;
    case vrGreaterThan:
      return 1;
    case vrEqual:
      return 0;
    default:
      // Values that the variant comparison cannot put in order are compared by their texts, so
      // that a sort over mixed data still gets an answer for the pair.
      return CompareStr(VarToStr(a), VarToStr(b));
  }
}

namespace {}  // namespace

// ---------------------------------------------------------------- TMemRecViewEh

TMemRecViewEh::~TMemRecViewEh() {
  // A node without a record reports nothing. FreeKeptNodes relies on this and clears the record
  // before it deletes a node, because such a node has already left the record map.
  if (TMemoryTreeListEh* tree = GetNodeOwner(); tree && GetData()) tree->NodeFreed(this);
}

// Null for an item that hangs in no tree, such as those the view makes for its flat sorted list;
// callers test for that.
TMemoryTreeListEh* TMemRecViewEh::GetNodeOwner() const {
  return dynamic_cast<TMemoryTreeListEh*>(GetTreeList());
}

// Positions are brought up to date only when somebody asks. After a sort the place may stand in
// the view's table by store position, which answers for one item without touching the others. If
// the table has no valid answer, the whole list is renumbered once and later calls read the stored
// number.
Integer TMemRecViewEh::GetInSortedListIndex() {
  if (FRecordsView && FRecordsView->GetSortedListIndexesObsolete()) {
    if (const Integer place = FRecordsView->PlaceInSortedList(this); place >= 0) return place;
    FRecordsView->UpdateSortedListIndexes();
  }
  return FInSortedListIndex;
}

// AddChild and TakeNode set the lock while they give a new node its default expanded state, so
// that filling a tree does not go through this handling for each node.
void TMemRecViewEh::ExpandedChanged() {
  if (FLockUpdate) return;
  inherited::ExpandedChanged();
  if (TMemoryTreeListEh* tree = GetNodeOwner()) tree->VisibleItemsBecomeObsolete();
}

void TMemRecViewEh::SortByFields(const String& sortByStr) {
  if (!FRecordsView || !FRecordsView->OnParseOrderByStr) return;
  // The handler hands over a new list that is freed on return, so the comparison must not keep it.
  // The false at the end restricts the sort to the direct children of this node.
  std::unique_ptr<TOrderByList> orderBy(FRecordsView->OnParseOrderByStr(sortByStr));
  SortData(FRecordsView->OnCompareTreeNode, orderBy.get(), false);
}

// ---------------------------------------------------------------- TMemoryTreeListEh

Integer TMemoryTreeListOrderByList::FindFieldIndex(const String& name) {
  TRecordsViewEh* view = tree_ ? tree_->GetRecordsView() : nullptr;
  TMTDataStructEh* ds = view ? view->GetDataStruct() : nullptr;
  return ds ? ds->FieldIndex(name) : -1;
}

TMemoryTreeListEh::TMemoryTreeListEh(TRecordsViewEh* recordsView)
    : TTreeListEh(TMemRecViewEh::StaticClass()),
      FOrderByList(std::make_unique<TMemoryTreeListOrderByList>(this)),
      FRecordsViewEh(recordsView) {
  // The root is made by the base class, so it gets its view here; other nodes get theirs in
  // AddChild or TakeNode.
  GetRootNode()->FRecordsView = recordsView;
}

TMemoryTreeListEh::~TMemoryTreeListEh() {
  // Clear reaches only nodes that hang in the tree. Nodes set aside by KeepSubtree are detached
  // from it and have to be freed separately.
  Clear();
  FreeKeptNodes();
}

String TMemoryTreeListEh::GetKeyFieldNames() const {
  return FRecordsViewEh ? FRecordsViewEh->GetTreeViewKeyFieldName() : String();
}

String TMemoryTreeListEh::GetParentFieldNames() const {
  return FRecordsViewEh ? FRecordsViewEh->GetTreeViewRefParentFieldName() : String();
}

// Called from a node's destructor. The map entry goes only if it still points to this node, since
// the record may have a newer one by then. The insertion path holds plain pointers, so it is
// dropped whole as soon as one of its nodes disappears.
void TMemoryTreeListEh::NodeFreed(TMemRecViewEh* node) {
  auto found = nodeByRec_.find(node->GetRec());
  if (found != nodeByRec_.end() && found->second == node) nodeByRec_.erase(found);
  if (std::find(FInsertedNodeStack.begin(), FInsertedNodeStack.end(), node) != FInsertedNodeStack.end())
    FInsertedNodeStack.clear();
  listsObsolete_ = true;
}

TMemRecViewEh* TMemoryTreeListEh::NodeOfRecord(TMemoryRecordEh* memRecord) const {
  auto found = nodeByRec_.find(memRecord);
  return found == nodeByRec_.end() ? nullptr : found->second;
}

// The detached nodes are filed by record in keptNodes_, where AddChild and TakeNode pick them up
// again. Whoever calls this must end with FreeKeptNodes, or the nodes of records that did not come
// back stay allocated. The top node itself stays where it is.
void TMemoryTreeListEh::KeepSubtree(TMemRecViewEh* top) {
  // Detach every node below top without freeing it, so that items held elsewhere survive.
  std::vector<TBaseTreeNodeEh*> stack(top->Items().begin(), top->Items().end());
  top->ClearItems();
  top->VisibleItemsBecomeObsolete();
  top->FHasChildren = false;
  while (!stack.empty()) {
    auto* node = static_cast<TMemRecViewEh*>(stack.back());
    stack.pop_back();
    // The children are put on the stack before ClearItems drops the list; in the other order the
    // rest of the subtree could no longer be reached.
    for (TBaseTreeNodeEh* child : node->Items()) stack.push_back(child);
    node->ClearItems();
    node->FParent = nullptr;
    node->FHasChildren = false;
    node->FLevel = 0;
    node->FIndex = -1;
    node->VisibleItemsBecomeObsolete();
    if (node->GetRec()) {
      keptNodes_[node->GetRec()] = node;
      nodeByRec_.erase(node->GetRec());
    }
  }
  FInsertedNodeStack.clear();
  listsObsolete_ = true;
}

// Empties the tree for a rebuild. Every record then counts as having no node until AddChild or
// TakeNode gives it one.
void TMemoryTreeListEh::ClearKeepingNodes() {
  KeepSubtree(GetRootNode());
  nodeByRec_.clear();
}

// The map is moved to a local variable first, so the member is already empty while the nodes are
// being deleted.
void TMemoryTreeListEh::FreeKeptNodes() {
  auto kept = std::move(keptNodes_);
  keptNodes_.clear();
  for (auto& [rec, node] : kept) {
    node->SetData(nullptr);  // not in the record map any more
    delete node;
  }
}

// The structure comes from the list the record belongs to, or from the record itself when it is in
// no list. Names are resolved on each call, unlike KeyOf and RefOf, which use the positions the
// view has already looked up.
Variant TMemoryTreeListEh::ValuesOf(TMemoryRecordEh* rec, const String& fieldNames) const {
  TRecordsListEh* list = rec->GetRecordsList();
  TMTDataStructEh* ds = list ? list->GetDataStruct() : rec->GetDataStruct();
  return ValuesAt(rec, ds->FieldsIndex(fieldNames));
}

Variant TMemoryTreeListEh::RefOf(TMemoryRecordEh* rec) const {
  return ValuesAt(rec, FRecordsViewEh->GetTreeViewRefParentFields());
}

Variant TMemoryTreeListEh::KeyOf(TMemoryRecordEh* rec) const {
  return ValuesAt(rec, FRecordsViewEh->GetTreeViewKeyFields());
}

// An index is used only when it covers these fields and is in use. On null the callers walk the
// tree instead, with the same purpose but at a cost that grows with the number of nodes.
TMTIndexEh* TMemoryTreeListEh::ActiveIndexFor(const String& fieldNames) const {
  TRecordsListEh* list = FRecordsViewEh ? FRecordsViewEh->GetRecordsList() : nullptr;
  if (!list || !list->GetIndexes() || fieldNames.empty()) return nullptr;
  TMTIndexEh* index = list->GetIndexes()->GetIndexForFields(fieldNames);
  return index && index->InUse() ? index : nullptr;
}

// The index knows the records of the store, not the nodes of the tree. Null therefore has three
// causes: a missing key, no record with that key, or a record that has no node yet.
TMemRecViewEh* TMemoryTreeListEh::NodeOfRecordAtKey(TMTIndexEh* index, const Variant& key) const {
  if (VarIsNull(key) || VarIsEmpty(key)) return nullptr;
  Integer recIndex = -1;
  if (!index->FindRecordIndexByKey(key, recIndex)) return nullptr;
  return NodeOfRecord(FRecordsViewEh->GetRecordsList()->GetRec(recIndex));
}

Integer TMemoryTreeListEh::CompareRecs(TMemoryRecordEh* a, TMemoryRecordEh* b) const {
  return FRecordsViewEh->CompareRecords(a, b);
}

// The first count children must already be in order. AddChild passes one less than the number of
// children to leave out the new node at the end. With keys 10, 20, 30 and a record of 25, the
// middle 20 moves lo to 2, then 30 moves hi to 2, and the answer is 2.
Integer TMemoryTreeListEh::BisectChildren(TMemRecViewEh* parent, TMemoryRecordEh* rec, Integer count) {
  // The first position whose record does not come before rec.
  Integer lo = 0, hi = count;
  while (lo < hi) {
    Integer mid = (lo + hi) / 2;
    if (CompareRecs(static_cast<TMemRecViewEh*>(parent->GetItem(mid))->GetRec(), rec) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Attaches the node as the last child and then moves it to its place: by the sort order if there
// is one, otherwise by store position. A node kept for the record is reused, so pointers held
// elsewhere stay valid. A null parent means the root.
TMemRecViewEh* TMemoryTreeListEh::AddChild(const String& name, TMemRecViewEh* parent,
                                           TMemoryRecordEh* memRecord) {
  if (!parent) parent = GetRootNode();
  TMemRecViewEh* node;
  auto kept = keptNodes_.find(memRecord);
  if (kept != keptNodes_.end()) {
    node = kept->second;
    keptNodes_.erase(kept);
    node->SetText(name);
    AddNode(node, parent, naAddChildEh, true);
  } else {
    // The pointer owns the new node until AddNode has returned, so a node whose attaching throws
    // is freed.
    std::unique_ptr<TMemRecViewEh> fresh(static_cast<TMemRecViewEh*>(NewNode(name, memRecord)));
    AddNode(fresh.get(), parent, naAddChildEh, true);
    node = fresh.release();
  }
  nodeByRec_[memRecord] = node;
  const bool sorted = !FSortOrder.empty();
  const Integer count = parent->GetCount();
  // The node is now the last child; move it where the record order puts it.
  if (count > 1) {
    // The new node is at count - 1, so the last of the former children is at count - 2. If its
    // record comes earlier in the store, the new node is already in place.
    auto* lastBefore = static_cast<TMemRecViewEh*>(parent->GetItem(count - 2));
    if (sorted) {
      Integer target = BisectChildren(parent, memRecord, count - 1);
      if (target < count - 1) MoveTo(node, parent->GetItem(target), naInsertEh, true);
    } else if (lastBefore->GetRec()->GetIndex() > memRecord->GetIndex()) {
      // The search runs back from the end, which is short when records arrive nearly in store
      // order. With children at store positions 1, 4, 7 and a new record at 5, it steps over 7,
      // stops at 4, and the node goes in at 2.
      Integer target = count - 1;
      while (target > 0 && static_cast<TMemRecViewEh*>(parent->GetItem(target - 1))->GetRec()->GetIndex() >
                               memRecord->GetIndex())
        --target;
      MoveTo(node, parent->GetItem(target), naInsertEh, true);
    }
  }
  node->FRecordsView = FRecordsViewEh;
  // The lock keeps ExpandedChanged from acting on the default state, which is no change made by a
  // user.
  node->FLockUpdate = true;
  node->SetExpanded(FDefaultNodeExpanded);
  node->FLockUpdate = false;
  node->FHasVisibleChildren = FDefaultNodeHasChildren;
  listsObsolete_ = true;
  return node;
}

// FInsertedNodeStack remembers the path to the last inserted node, because records often follow
// their parent or a sibling. With the path A, B, a record that refers to A becomes a sibling of B
// and the path is A, C; one that refers to B becomes its child and the path is A, B, C. Each hit
// is checked by key, so an outdated path costs a search and nothing more.
TMemRecViewEh* TMemoryTreeListEh::AddChildAtKey(const String& name, const String& keyFieldNames,
                                                const String& parentFieldNames, TMemoryRecordEh* memRecord) {
  const Variant ref = ValuesOf(memRecord, parentFieldNames);
  auto keyOfNode = [&](TMemRecViewEh* node) { return ValuesOf(node->GetRec(), keyFieldNames); };
  TMemRecViewEh* parent = nullptr;
  bool push = true;
  bool refIsNull = VarIsNull(ref) || VarIsEmpty(ref);
  auto& stack = FInsertedNodeStack;
  // The shortcut needs a last node and its predecessor. With a shorter path, or without a parent
  // reference, the general search below decides.
  if (!refIsNull && stack.size() >= 2) {
    if (VarEqualsEh(ref, keyOfNode(stack[stack.size() - 2]))) {
      parent = stack[stack.size() - 2];
      push = false;
    } else if (VarEqualsEh(ref, keyOfNode(stack.back()))) {
      parent = stack.back();
    } else {
      // The last two entries have just been compared, so the walk up the path begins above them.
      // Entries that do not match are dropped for good, as the new node starts another branch.
      stack.resize(stack.size() - 2);
      while (!stack.empty()) {
        if (VarEqualsEh(ref, keyOfNode(stack.back()))) {
          parent = stack.back();
          break;
        }
        stack.pop_back();
      }
    }
  }
  // The tree walk answers with the root when it finds nothing, the index with null. Both become
  // null here, which AddChild takes as the root.
  if (!parent && !refIsNull) {
    if (TMTIndexEh* index = ActiveIndexFor(keyFieldNames))
      parent = NodeOfRecordAtKey(index, ref);
    else
      parent = GetParentNodeAtKey(nullptr, keyFieldNames, parentFieldNames, memRecord);
    if (parent == GetRootNode()) parent = nullptr;
    // A record never becomes its own parent.
    if (parent && parent->GetRec() == memRecord) parent = nullptr;
  }
  TMemRecViewEh* node = AddChild(name, parent, memRecord);
  // Children may have been added before their parent and then stand at the top. With this check
  // on, they are looked up by the new record's key and moved under it, which makes the tree
  // independent of the order in which records arrive.
  if (FFullBuildCheck) {
    const Variant key = ValuesOf(memRecord, keyFieldNames);
    std::vector<TMemRecViewEh*> found;
    if (!(VarIsNull(key) || VarIsEmpty(key))) {
      if (TMTIndexEh* index = ActiveIndexFor(parentFieldNames)) {
        Integer at = -1;
        if (index->FindKeyValueIndex(key, at)) {
          TRecordsListEh* list = FRecordsViewEh->GetRecordsList();
          auto take = [&](Integer i) {
            if (TMemRecViewEh* n = NodeOfRecord(list->GetRec(index->GetItem(i)->RecIndex)))
              if (n != node) found.push_back(n);
          };
          // FindKeyValueIndex gives just one position among equal keys, so the run is followed in
          // both directions. If the key fills positions 4 to 6 and the answer is 5, this loop
          // takes 4 and the later one takes 5 and 6.
          for (Integer i = at - 1; i >= 0 && VarEqualsEh(index->GetKeyValue(i), key); --i) take(i);
          std::reverse(found.begin(), found.end());
          for (Integer i = at; i < index->GetCount() && VarEqualsEh(index->GetKeyValue(i), key); ++i) take(i);
        }
      } else {
        GetChildNodesForKey(nullptr, keyFieldNames, parentFieldNames, memRecord, found);
      }
    }
    // The new node has no children yet, so appending the found ones by store position leaves them
    // in store order.
    std::sort(found.begin(), found.end(), [](TMemRecViewEh* a, TMemRecViewEh* b) {
      return a->GetRec()->GetIndex() < b->GetRec()->GetIndex();
    });
    for (TMemRecViewEh* child : found) {
      if (child->GetParent() == node) continue;
      // Data that already loops stays where it is rather than breaking the build halfway.
      if (node->IsInSubtreeOf(child)) continue;
      MoveTo(child, node, naAddChildEh, true);
    }
  }
  if (push)
    stack.push_back(node);
  else
    stack.back() = node;
  return node;
}

// Answers the root, not null, when there is no parent. The index is consulted only for a search of
// the whole tree, since it cannot restrict its answer to the subtree of a start node.
TMemRecViewEh* TMemoryTreeListEh::GetParentNodeAtKey(TMemRecViewEh* startNode, const String& keyFieldNames,
                                                     const String& parentFieldNames,
                                                     TMemoryRecordEh* memRecord) {
  if (!startNode) {
    if (TMTIndexEh* index = ActiveIndexFor(keyFieldNames)) {
      TMemRecViewEh* found = NodeOfRecordAtKey(index, ValuesOf(memRecord, parentFieldNames));
      return found ? found : GetRootNode();
    }
  }
  return GetParentNodeAtKeyValue(startNode, keyFieldNames, parentFieldNames,
                                 ValuesOf(memRecord, parentFieldNames));
}

// Gives the first match in tree order; children are pushed in reverse so that the first one is
// popped first. The start node itself is not compared, and a missing reference gives the root
// without a search.
TMemRecViewEh* TMemoryTreeListEh::GetParentNodeAtKeyValue(TMemRecViewEh* startNode,
                                                          const String& keyFieldNames, const String&,
                                                          const Variant& refKeyValue) {
  if (!startNode) startNode = GetRootNode();
  if (VarIsNull(refKeyValue) || VarIsEmpty(refKeyValue)) return GetRootNode();
  // Depth first without recursion: deep trees must not exhaust the stack.
  std::vector<TBaseTreeNodeEh*> stack(startNode->Items().rbegin(), startNode->Items().rend());
  while (!stack.empty()) {
    auto* node = static_cast<TMemRecViewEh*>(stack.back());
    stack.pop_back();
    if (VarEqualsEh(ValuesOf(node->GetRec(), keyFieldNames), refKeyValue)) return node;
    for (auto it = node->Items().rbegin(); it != node->Items().rend(); ++it) stack.push_back(*it);
  }
  return GetRootNode();
}

// When nothing is found the index path gives null and the tree walk gives the root, so a caller
// has to treat both as no parent, as CheckReferenceLoop does.
TMemRecViewEh* TMemoryTreeListEh::GetParentNodeForRefValue(const Variant& refValue) {
  if (TMTIndexEh* index = ActiveIndexFor(GetKeyFieldNames())) return NodeOfRecordAtKey(index, refValue);
  return GetParentNodeAtKeyValue(nullptr, GetKeyFieldNames(), GetParentFieldNames(), refValue);
}

// An empty insertion path gives null without any search. The path is empty before the first
// insertion and after nodes have been freed or set aside.
TMemRecViewEh* TMemoryTreeListEh::GetParentNodeForRec(TMemoryRecordEh* memRecord) {
  if (FInsertedNodeStack.empty()) return nullptr;
  if (TMTIndexEh* index = ActiveIndexFor(GetKeyFieldNames()))
    return NodeOfRecordAtKey(index, ValuesOf(memRecord, GetParentFieldNames()));
  return GetParentNodeAtKey(nullptr, GetKeyFieldNames(), GetParentFieldNames(), memRecord);
}

// Collects the nodes whose parent reference equals the record's key, without the record itself.
// The walk does not go below a match: the match is moved with its whole subtree. The key must not
// be missing, which AddChildAtKey checks before the call.
void TMemoryTreeListEh::GetChildNodesForKey(TMemRecViewEh* startNode, const String& keyFieldNames,
                                            const String& parentFieldNames, TMemoryRecordEh* memRecord,
                                            std::vector<TMemRecViewEh*>& childList) {
  if (!startNode) startNode = GetRootNode();
  const Variant key = ValuesOf(memRecord, keyFieldNames);
  std::vector<TBaseTreeNodeEh*> stack(startNode->Items().rbegin(), startNode->Items().rend());
  while (!stack.empty()) {
    auto* node = static_cast<TMemRecViewEh*>(stack.back());
    stack.pop_back();
    if (node->GetRec() != memRecord && VarEqualsEh(ValuesOf(node->GetRec(), parentFieldNames), key)) {
      childList.push_back(node);
      continue;
    }
    for (auto it = node->Items().rbegin(); it != node->Items().rend(); ++it) stack.push_back(*it);
  }
}

// With a start node the answer is limited to nodes below it, and the start node itself does not
// count.
TMemRecViewEh* TMemoryTreeListEh::GetNode(TMemRecViewEh* startNode, TMemoryRecordEh* memRecord) const {
  if (!startNode) return NodeOfRecord(memRecord);
  TMemRecViewEh* node = NodeOfRecord(memRecord);
  return node && node != startNode && node->IsInSubtreeOf(startNode) ? node : nullptr;
}

// All direct children are compared before any of their subtrees, so a match at this level wins
// over a deeper one under an earlier sibling. Each level of the tree costs one nested call.
TMemRecViewEh* TMemoryTreeListEh::GetNodeAtValue(TMemRecViewEh* startNode, const String& fieldNames,
                                                 const Variant& value) const {
  if (!startNode) startNode = GetRootNode();
  for (TBaseTreeNodeEh* child : startNode->Items()) {
    auto* node = static_cast<TMemRecViewEh*>(child);
    if (VarEqualsEh(ValuesOf(node->GetRec(), fieldNames), value)) return node;
  }
  for (TBaseTreeNodeEh* child : startNode->Items())
    if (TMemRecViewEh* found = GetNodeAtValue(static_cast<TMemRecViewEh*>(child), fieldNames, value))
      return found;
  return nullptr;
}

// Each record is listed before its descendants. TreeDataEvent depends on this when it adds the
// records of a removed subtree again, parents first.
void TMemoryTreeListEh::GetRecordsList(std::vector<TMemoryRecordEh*>& list, TMemRecViewEh* node,
                                       bool aRecurse) {
  if (!node) node = GetRootNode();
  for (TBaseTreeNodeEh* child : node->Items()) {
    auto* n = static_cast<TMemRecViewEh*>(child);
    list.push_back(n->GetRec());
    if (aRecurse) GetRecordsList(list, n, true);
  }
}

// Prepares a node as AddChild does but does not attach it. The caller has to hang it into the
// tree; until then only the record map knows it.
TMemRecViewEh* TMemoryTreeListEh::TakeNode(TMemoryRecordEh* memRecord) {
  TMemRecViewEh* node;
  auto kept = keptNodes_.find(memRecord);
  if (kept != keptNodes_.end()) {
    node = kept->second;
    keptNodes_.erase(kept);
    node->SetText(String());
  } else {
    node = static_cast<TMemRecViewEh*>(NewNode(String(), memRecord));
  }
  node->FRecordsView = FRecordsViewEh;
  node->FLockUpdate = true;
  node->SetExpanded(FDefaultNodeExpanded);
  node->FLockUpdate = false;
  node->FHasVisibleChildren = FDefaultNodeHasChildren;
  nodeByRec_[memRecord] = node;
  return node;
}

// False means that nothing has been changed and the caller has to add the records one by one.
// Otherwise the parents are first worked out as plain store positions and circles are broken, and
// only then are nodes taken and attached, each of them once.
bool TMemoryTreeListEh::BuildAll(TRecordsListEh* list) {
  // Builds the same tree as adding every record by key with the full-build check (each record under the
  // record its parent reference names, children in store order), in O(n log n) instead of moving nodes.
  const TIntArray& keyFields = FRecordsViewEh->GetTreeViewKeyFields();
  const TIntArray& refFields = FRecordsViewEh->GetTreeViewRefParentFields();
  // Without the full-build check, adding one by one leaves a child at the top when it comes before
  // its parent. The result would differ from what is built here, so the slow way is taken.
  if (!FFullBuildCheck || keyFields.empty() || refFields.empty()) return false;
  TMTIndexEh* index = ActiveIndexFor(GetKeyFieldNames());
  // Without an index the keys are sorted here as single values, which a key of several fields does
  // not allow.
  if (!index && keyFields.size() != 1) return false;
  const Integer n = list->GetCount();
  std::vector<std::pair<Variant, Integer>> keys;
  if (!index) {
    keys.reserve(static_cast<size_t>(n));
    for (Integer i = 0; i < n; ++i) {
      Variant key = RecValue(list->GetRec(i), keyFields[0]);
      if (!VarIsNull(key) && !VarIsEmpty(key)) keys.emplace_back(std::move(key), i);
    }
    // The stable sort keeps records with equal keys in store order, so lower_bound finds the first
    // of them. If records 3 and 8 both have key 7, a reference to 7 leads to record 3.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
      return CompareValuesForOrder(a.first, b.first, false) < 0;
    });
  }
  std::optional<TMTIndexKeysEh> indexKeys;
  if (index) indexKeys.emplace(*index);
  std::vector<Integer> parentOf(static_cast<size_t>(n), -1);
  for (Integer i = 0; i < n; ++i) {
    Variant ref = ValuesAt(list->GetRec(i), refFields);
    if (VarIsNull(ref) || VarIsEmpty(ref)) continue;
    Integer found = -1;
    if (indexKeys) {
      found = indexKeys->FindRecordIndex(ref);
    } else {
      auto it = std::lower_bound(keys.begin(), keys.end(), ref, [](const auto& entry, const Variant& value) {
        return CompareValuesForOrder(entry.first, value, false) < 0;
      });
      // lower_bound gives the first key that is not less than the reference, which may be a
      // greater one. Only an equal key makes a parent.
      if (it != keys.end() && VarEqualsEh(it->first, ref)) found = it->second;
    }
    // A record that refers to itself keeps -1 and goes to the top, as does one whose parent was
    // not found.
    if (found != i) parentOf[static_cast<size_t>(i)] = found;
  }
  // Records whose references go round in a circle: the record that closes the circle stays at the top.
  std::vector<char> state(static_cast<size_t>(n), 0);
  std::vector<Integer> path;
  // State 0 is unvisited, 1 is on the current path, 2 is finished. If 0 refers to 1, 1 to 2 and 2
  // to 0, the walk comes back to 0 while it is still on the path, and the last one, 2, loses its
  // parent: 2 is at the top, 1 under it and 0 under 1. Each record is stepped onto once, so the
  // cost is linear.
  for (Integer i = 0; i < n; ++i) {
    path.clear();
    Integer at = i;
    while (at >= 0 && state[static_cast<size_t>(at)] == 0) {
      state[static_cast<size_t>(at)] = 1;
      path.push_back(at);
      at = parentOf[static_cast<size_t>(at)];
    }
    if (at >= 0 && state[static_cast<size_t>(at)] == 1) parentOf[static_cast<size_t>(path.back())] = -1;
    for (Integer p : path) state[static_cast<size_t>(p)] = 2;
  }
  std::vector<TMemRecViewEh*> nodes(static_cast<size_t>(n));
  std::vector<std::vector<Integer>> children(static_cast<size_t>(n));
  std::vector<Integer> top;
  for (Integer i = 0; i < n; ++i) {
    nodes[static_cast<size_t>(i)] = TakeNode(list->GetRec(i));
    Integer parent = parentOf[static_cast<size_t>(i)];
    (parent < 0 ? top : children[static_cast<size_t>(parent)]).push_back(i);
  }
  // Parents first, so that each attach sets one level and nothing moves afterwards.
  std::vector<std::pair<TMemRecViewEh*, Integer>> pending;
  // Entries are pushed in reverse because the stack gives back the last one first; the top
  // records, and below them the children, are thus attached in store order.
  for (auto it = top.rbegin(); it != top.rend(); ++it) pending.emplace_back(GetRootNode(), *it);
  while (!pending.empty()) {
    auto [parent, i] = pending.back();
    pending.pop_back();
    TMemRecViewEh* node = nodes[static_cast<size_t>(i)];
    AddNode(node, parent, naAddChildEh, false);
    const auto& kids = children[static_cast<size_t>(i)];
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) pending.emplace_back(node, *it);
  }
  if (n > 0) {
    // The insertion path is set to the ancestors of the last record's node and the node itself,
    // topmost first. This is where AddChildAtKey continues when a record is appended later.
    for (TBaseTreeNodeEh* node = nodes.back(); node && node != GetRoot(); node = node->GetParent())
      FInsertedNodeStack.insert(FInsertedNodeStack.begin(), static_cast<TMemRecViewEh*>(node));
  }
  // The inherited sort is called because this class's own SortData also rebuilds the lists and
  // sends a list-changed event, which is too early in the middle of a rebuild.
  if (!FSortOrder.empty())
    inherited::SortData(TCompareNodesEh(this, &TMemoryTreeListEh::CompareTreeNodes), nullptr, true);
  listsObsolete_ = true;
  return true;
}

// Gives the child position at which the record belongs. Both -1 and the number of children mean at
// the end, so callers check for both. Without a sort order the store position decides: with
// children at 2, 5, 9 and a record at 6, the search from the end stops at 5 and gives 2.
Integer TMemoryTreeListEh::GetIndexForNode(TMemoryRecordEh* rec, TMemRecViewEh* parentNode) {
  if (!parentNode) parentNode = GetRootNode();
  const Integer count = parentNode->GetCount();
  if (count == 0) return -1;
  auto recAt = [&](Integer i) { return static_cast<TMemRecViewEh*>(parentNode->GetItem(i))->GetRec(); };
  if (!FSortOrder.empty()) {
    if (CompareRecs(recAt(0), rec) > 0) return 0;
    if (CompareRecs(recAt(count - 1), rec) < 0) return count;
    return BisectChildren(parentNode, rec, count);
  }
  if (recAt(count - 1)->GetIndex() < rec->GetIndex()) return -1;
  for (Integer i = count - 1; i >= 0; --i)
    if (recAt(i)->GetIndex() < rec->GetIndex()) return i + 1;
  return 0;
}

// Called after a record's values have changed. A new parent moves the node; with the same parent
// it only has to be placed anew when the tree is sorted, because an unsorted tree goes by store
// position. The parent found is returned, the root if there is none.
TMemRecViewEh* TMemoryTreeListEh::UpdateParent(TMemRecViewEh* node, const String& keyFieldNames,
                                               const String& parentFieldNames, TMemoryRecordEh* memRecord,
                                               bool reIndex) {
  TMemRecViewEh* newParent = GetParentNodeAtKey(nullptr, keyFieldNames, parentFieldNames, memRecord);
  if (newParent != node->GetParent()) {
    // The check comes before any move, so the exception leaves the tree as it was.
    if (newParent->IsInSubtreeOf(node)) throw Exception(kReferenceLoop);
    // Positions are taken without the node, which may be a child of newParent already.
    Integer p = GetIndexForNode(memRecord, newParent);
    if (p >= 0 && p < newParent->GetCount())
      MoveTo(node, newParent->GetItem(p), naInsertEh, reIndex);
    else
      MoveTo(node, newParent, naAddChildEh, reIndex);
    listsObsolete_ = true;
  } else if (!FSortOrder.empty()) {
    TMemRecViewEh* parent = node->GetNodeParent();
    Integer old = node->GetIndex();
    // The node is taken out first: its changed value may be out of order among its siblings, and
    // the bisection needs the remaining ones sorted.
    DetachNode(node, true);
    Integer p = GetIndexForNode(memRecord, parent);
    if (p == -1 || p == parent->GetCount())
      AddNode(node, parent, naAddChildEh, reIndex);
    else
      AddNode(node, parent->GetItem(p), naInsertEh, reIndex);
    if (p != old) listsObsolete_ = true;
  }
  return newParent;
}

// An unassigned newRefValue means that the reference is read from the record, whereas Null is a
// real value and means no parent. From the would-be parent the tree is climbed; meeting the record
// on the way closes a loop. If A stands above B and A is to refer to B, the climb starts at B and
// reaches A.
bool TMemoryTreeListEh::CheckReferenceLoop(TMemoryRecordEh* memRecord, const Variant& newRefValue) {
  Variant ref = VarIsEmpty(newRefValue) ? RefOf(memRecord) : newRefValue;
  if (VarIsNull(ref) || VarIsEmpty(ref)) return false;
  // A record that names itself is not reported here; DataEvent tests for that with IsSelfReference
  // before it calls this.
  if (VarCompareValuesEh(ref, KeyOf(memRecord)) == vrEqual) return false;
  TMemRecViewEh* node = GetParentNodeForRefValue(ref);
  for (; node && node != GetRootNode(); node = node->GetNodeParent())
    if (node->GetRec() == memRecord) return true;
  return false;
}

// A node is shown if it passes the filter or has visible children, so the path to each match stays
// visible. The filter is not asked when visible children already decide.
void TMemoryTreeListEh::UpdateNodeState(TMemRecViewEh* node, bool isUpdateParent) {
  listsObsolete_ = true;
  while (node && node != GetRootNode()) {
    bool visible =
        node->GetHasVisibleChildren() || FRecordsViewEh->IsRecordInFilter(node->GetRec(), -1, node);
    node->SetVisible(visible);
    FRecordsViewEh->CalcLookupBuffer(node);
    if (!isUpdateParent) return;
    auto* parent = node->GetNodeParent();
    // The climb ends at the first parent whose visibility already equals that of the node, since
    // the parent's own state then gives no reason for a change.
    if (!parent || parent == GetRootNode() || parent->GetVisible() == node->GetVisible()) return;
    node = parent;
  }
}

// Children are handled before their parent, because the parent's visibility depends on whether any
// of them is visible.
void TMemoryTreeListEh::UpdateNodesState(TMemRecViewEh* parent) {
  if (!parent) parent = GetRootNode();
  for (TBaseTreeNodeEh* child : parent->Items()) {
    auto* node = static_cast<TMemRecViewEh*>(child);
    UpdateNodesState(node);
    UpdateNodeState(node, false);
  }
  listsObsolete_ = true;
}

// A visible node without visible children must have passed the filter itself, and everything below
// it is made visible too. Nodes with visible children are only searched further, so their hidden
// branches stay hidden. If only B under A matches, B's subtree appears, but not A's other
// children.
void TMemoryTreeListEh::ShowSubtreesOfVisibleLeaves(TMemRecViewEh* node) {
  if (!node) node = GetRootNode();
  for (TBaseTreeNodeEh* child : node->Items()) {
    if (!child->GetVisible()) continue;
    if (!child->GetHasVisibleChildren()) {
      for (TBaseTreeNodeEh* d = GetNext(child); d && d->IsInSubtreeOf(child) && d != child; d = GetNext(d))
        d->SetVisible(true);
    } else {
      ShowSubtreesOfVisibleLeaves(static_cast<TMemRecViewEh*>(child));
    }
  }
  listsObsolete_ = true;
}

// Fills three lists at once: the rows on show, the visible nodes including those under collapsed
// parents, and all nodes. The last also gives each node its sorted-list number. The getters call
// this when listsObsolete_ is set, so changes to the tree only need to set that flag.
void TMemoryTreeListEh::BuildVisibleItems() {
  FVisibleExpandedItems.clear();
  FVisibleItems.clear();
  FFlatListItems.clear();
  for (TBaseTreeNodeEh* n = GetFirstVisible(); n; n = GetNextVisible(n, true))
    FVisibleExpandedItems.push_back(static_cast<TMemRecViewEh*>(n));
  for (TBaseTreeNodeEh* n = GetFirstVisible(); n; n = GetNextVisible(n, false))
    FVisibleItems.push_back(static_cast<TMemRecViewEh*>(n));
  for (TBaseTreeNodeEh* n = GetFirst(); n; n = GetNext(n)) {
    auto* node = static_cast<TMemRecViewEh*>(n);
    node->FInSortedListIndex = static_cast<Integer>(FFlatListItems.size());
    FFlatListItems.push_back(node);
  }
  listsObsolete_ = false;
}

Integer TMemoryTreeListEh::GetFlatListCount() {
  if (listsObsolete_) BuildVisibleItems();
  return static_cast<Integer>(FFlatListItems.size());
}

// An index out of range gives null here and in the two similar getters below, while the view's
// flat lists throw for it.
TMemRecViewEh* TMemoryTreeListEh::GetFlatListItem(Integer index) {
  if (listsObsolete_) BuildVisibleItems();
  return index >= 0 && index < static_cast<Integer>(FFlatListItems.size()) ? FFlatListItems[index] : nullptr;
}

Integer TMemoryTreeListEh::GetAccountableCount() {
  if (listsObsolete_) BuildVisibleItems();
  return static_cast<Integer>(FVisibleItems.size());
}

TMemRecViewEh* TMemoryTreeListEh::GetAccountableItem(Integer index) {
  if (listsObsolete_) BuildVisibleItems();
  return index >= 0 && index < static_cast<Integer>(FVisibleItems.size()) ? FVisibleItems[index] : nullptr;
}

Integer TMemoryTreeListEh::GetVisibleExpandedCount() {
  if (listsObsolete_) BuildVisibleItems();
  return static_cast<Integer>(FVisibleExpandedItems.size());
}

TMemRecViewEh* TMemoryTreeListEh::GetVisibleExpandedItem(Integer index) {
  if (listsObsolete_) BuildVisibleItems();
  return index >= 0 && index < static_cast<Integer>(FVisibleExpandedItems.size())
             ? FVisibleExpandedItems[index]
             : nullptr;
}

// The text is stored only after it has been parsed, so an exception from the parser leaves the
// former text in place. The case setting comes from the view and has to be set on the items after
// each parse.
void TMemoryTreeListEh::SetSortOrder(const String& value) {
  if (value == FSortOrder) return;
  FOrderByList->ParseOrderByStr(value);
  bool caseIns = FRecordsViewEh && FRecordsViewEh->GetSortOrderCaseInsensitive();
  for (Integer i = 0; i < FOrderByList->GetCount(); ++i) FOrderByList->GetItem(i)->CaseIns = caseIns;
  FSortOrder = value;
  Resort();
}

// CompareTreeNodes does not read the order list passed here; it asks the view's CompareRecords.
// The view must therefore have its own order set before the tree is sorted, as ResortTree sees to.
void TMemoryTreeListEh::Resort() {
  SortData(TCompareNodesEh(this, &TMemoryTreeListEh::CompareTreeNodes), FOrderByList.get(), true);
  BuildVisibleItems();
}

Integer TMemoryTreeListEh::CompareTreeNodes(TBaseTreeNodeEh* node1, TBaseTreeNodeEh* node2, TObject*) {
  if (!FRecordsViewEh) return 0;
  return FRecordsViewEh->CompareRecords(static_cast<TMemRecViewEh*>(node1)->GetRec(),
                                        static_cast<TMemRecViewEh*>(node2)->GetRec());
}

void TMemoryTreeListEh::MoveTo(TBaseTreeNodeEh* node, TBaseTreeNodeEh* destination, TNodeAttachModeEh mode,
                               bool reIndex) {
  inherited::MoveTo(node, destination, mode, reIndex);
  listsObsolete_ = true;
}

// The lists are rebuilt before the event goes out, because listeners read rows from them at once.
void TMemoryTreeListEh::SortData(const TCompareNodesEh& compareProg, TObject* paramSort, bool aRecurse) {
  inherited::SortData(compareProg, paramSort, aRecurse);
  BuildVisibleItems();
  if (FRecordsViewEh) FRecordsViewEh->ViewDataEvent(nullptr, -1, rlnListChangedEh);
}

// ---------------------------------------------------------------- TRecordsViewEh

TRecordsViewEh::TRecordsViewEh(TDataSet* aDataSet)
    : TRecordsListNotificatorEh(nullptr),
      FAggregates(std::make_unique<TMTAggregatesEh>(this)),
      FMemoryTreeList(std::make_unique<TMemoryTreeListEh>(this)),
      FOrderByList(std::make_unique<TRecordsViewOrderByList>(this, [this] { return GetDataStruct(); })),
      FDataSet(aDataSet) {}

TRecordsViewEh::~TRecordsViewEh() {
  // Detached quietly: nobody is told about a view that is going away.
  ++FDisableFilterCount;
  // The handlers are removed before the data object is released, so the release cannot call into
  // an owner that is itself being torn down.
  OnViewDataEvent = nullptr;
  OnViewRecordMovedEvent = nullptr;
  SetDataObject(nullptr);
  FMemoryTreeList->Clear();
  // The flat lists hold plain pointers to items that itemsByRec_ owns, so they are emptied before
  // the map.
  FMemoryViewList.clear();
  FSorderViewList.clear();
  itemsByRec_.clear();
  // Works on a copy, because a notificator that leaves the view removes itself from FNotificators
  // during the loop.
  auto notificators = FNotificators;
  for (TRecordsListNotificatorEh* n : notificators) n->SetDataObject(nullptr);
  FMemoryTreeList.reset();
  FAggregates.reset();
  FOrderByList->ClearFreeItems();
}

TMemTableDataEh* TRecordsViewEh::GetMemTableData() const {
  return dynamic_cast<TMemTableDataEh*>(GetDataObject());
}

// The field positions are looked up first, since building the tree reads the key and parent fields
// through them.
void TRecordsViewEh::SetMemTableData(TMemTableDataEh* value) {
  if (value == GetDataObject()) return;
  SetDataObject(value);
  UpdateFields();
  if (FViewAsTreeList) {
    RebuildMemoryTreeList();
    RefreshFilteredRecsTreeList();
  }
  RefreshFilteredRecsList(true);
}

TRecordsListEh* TRecordsViewEh::GetRecordsList() const {
  TMemTableDataEh* data = GetMemTableData();
  return data ? data->GetRecordsList() : nullptr;
}

TMTDataStructEh* TRecordsViewEh::GetDataStruct() const {
  TMemTableDataEh* data = GetMemTableData();
  return data ? data->GetDataStruct() : nullptr;
}

// In tree mode these are the rows on show, so children of a collapsed node are not counted; in
// flat mode they are the records that passed the filter.
Integer TRecordsViewEh::Count() {
  if (FViewAsTreeList) return FMemoryTreeList->GetVisibleExpandedCount();
  return static_cast<Integer>(FMemoryViewList.size());
}

// Differs from Count only in tree mode, where visible nodes under collapsed parents are included.
// Collapsing a node therefore changes Count but not this number.
Integer TRecordsViewEh::AccountableItemsCount() {
  return FViewAsTreeList ? FMemoryTreeList->GetAccountableCount() : Count();
}

TMemoryRecordEh* TRecordsViewEh::GetAccountableRecord(Integer index) {
  if (FViewAsTreeList) return FMemoryTreeList->GetAccountableItem(index)->GetRec();
  return GetRec(index);
}

// An index out of range gives null in tree mode and throws in flat mode.
TMemRecViewEh* TRecordsViewEh::GetRecordView(Integer index) {
  if (FViewAsTreeList) return FMemoryTreeList->GetVisibleExpandedItem(index);
  return FMemoryViewList.at(static_cast<size_t>(index));
}

TMemoryRecordEh* TRecordsViewEh::GetRec(Integer index) { return GetRecordView(index)->GetRec(); }

void TRecordsViewEh::SetRec(Integer index, TMemoryRecordEh* value) {
  GetRecordsList()->SetRec(GetRec(index)->GetIndex(), value);
}

Variant TRecordsViewEh::GetValue(Integer recNo, Integer valNo) {
  return GetRecordsList()->GetValue(GetRec(recNo)->GetIndex(), valNo);
}

void TRecordsViewEh::SetValue(Integer recNo, Integer valNo, const Variant& value) {
  GetRecordsList()->SetValue(GetRec(recNo)->GetIndex(), valNo, value);
}

const TRecValuesEh& TRecordsViewEh::GetOldRecVals(Integer index) { return GetRec(index)->GetOldData(); }

// The last row is tried first, which answers at once for a record that was just appended. The rest
// is a linear search. A record that is filtered out, or stands under a collapsed node, gives -1.
Integer TRecordsViewEh::IndexOfRec(TMemoryRecordEh* rec) {
  Integer count = Count();
  if (count > 0 && GetRec(count - 1) == rec) return count - 1;
  for (Integer i = 0; i < count; ++i)
    if (GetRec(i) == rec) return i;
  return -1;
}

Integer TRecordsViewEh::IndexOfSortedListRec(TMemoryRecordEh* rec) {
  Integer count = SortedListItemCount();
  for (Integer i = 0; i < count; ++i)
    if (GetSortedListItem(i)->GetRec() == rec) return i;
  return -1;
}

TMemRecViewEh* TRecordsViewEh::GetSortedListItem(Integer index) {
  if (FViewAsTreeList) return FMemoryTreeList->GetFlatListItem(index);
  return FSorderViewList.at(static_cast<size_t>(index));
}

Integer TRecordsViewEh::SortedListItemCount() {
  if (FViewAsTreeList) return FMemoryTreeList->GetFlatListCount();
  return static_cast<Integer>(FSorderViewList.size());
}

// In tree mode BuildVisibleItems numbers the nodes, so only the flag is cleared here.
void TRecordsViewEh::UpdateSortedListIndexes() {
  if (!FViewAsTreeList) RenumberSortedList();
  FSortedListIndexesObsolete = false;
}

TMemRecViewEh* TRecordsViewEh::ItemOfRecord(TMemoryRecordEh* rec) const {
  auto found = itemsByRec_.find(rec);
  return found == itemsByRec_.end() ? nullptr : found->second.get();
}

// Once the items carry their own numbers the table by store position is emptied, so that
// PlaceInSortedList does not answer from an older order.
void TRecordsViewEh::RenumberSortedList() {
  for (size_t i = 0; i < FSorderViewList.size(); ++i)
    FSorderViewList[i]->FInSortedListIndex = static_cast<Integer>(i);
  FSortedListIndexesObsolete = false;
  placeByStoreIndex_.clear();
}

// ---- changes, forwarded to the records list

TMemoryRecordEh* TRecordsViewEh::NewRecord() { return GetRecordsList()->NewRecord(); }

Integer TRecordsViewEh::AddRecord(TMemoryRecordEh* rec) { return GetRecordsList()->AddRecord(rec); }

// The view's row is translated to a store position. In tree mode the record goes right after the
// record of the preceding row: for index 3, whose row 2 is store record 10, it goes to store
// position 11. In flat mode it goes directly before the record now at that row.
void TRecordsViewEh::InsertRecord(Integer index, TMemoryRecordEh* rec) {
  TRecordsListEh* list = GetRecordsList();
  if (FViewAsTreeList) {
    list->InsertRecord(index > 0 ? GetRec(index - 1)->GetIndex() + 1 : 0, rec);
    return;
  }
  if (FMemoryViewList.empty()) {
    list->InsertRecord(0, rec);
    return;
  }
  // Past the last row the record goes after the last row's record.
  if (index >= static_cast<Integer>(FMemoryViewList.size())) {
    list->InsertRecord(FMemoryViewList.back()->GetRec()->GetIndex() + 1, rec);
    return;
  }
  // A negative index is taken as the first row.
  list->InsertRecord(GetRec(std::max<Integer>(index, 0))->GetIndex(), rec);
}

void TRecordsViewEh::DeleteRecord(Integer index) {
  GetRecordsList()->DeleteRecord(GetViewRecord(index)->GetIndex());
}

void TRecordsViewEh::RevertRecord(Integer index) {
  GetRecordsList()->RevertRecord(GetRec(index)->GetIndex());
}

void TRecordsViewEh::RefreshRecord(Integer index, TMemoryRecordEh* rec) {
  GetRecordsList()->RefreshRecord(GetRec(index)->GetIndex(), rec);
}

void TRecordsViewEh::CancelUpdates() { GetRecordsList()->CancelUpdates(); }

void TRecordsViewEh::MergeChangeLog() { GetRecordsList()->MergeChangeLog(); }

// Locks can be nested. The store stops caching updates at once, while FCachedUpdates keeps the
// setting that the last unlock brings back.
void TRecordsViewEh::LockCachedUpdates() {
  ++FCachedUpdatesLockCount;
  if (TRecordsListEh* list = GetRecordsList()) list->SetCachedUpdates(false);
}

// Surplus calls leave the counter at zero. Only when no lock is left does the store get the view's
// own setting again.
void TRecordsViewEh::UnlockCachedUpdates() {
  if (FCachedUpdatesLockCount > 0) --FCachedUpdatesLockCount;
  if (FCachedUpdatesLockCount == 0)
    if (TRecordsListEh* list = GetRecordsList()) list->SetCachedUpdates(FCachedUpdates);
}

// ---- filtering, sorting, tree mode

void TRecordsViewEh::SetStatusFilter(TUpdateStatusSet value) {
  // The tree call further down returns at once in flat mode, so both can be made without asking
  // for the mode.
  if (value == FStatusFilter) return;
  FStatusFilter = value;
  RefreshFilteredRecsList(true);
  RefreshFilteredRecsTreeList();
}

void TRecordsViewEh::SetSortOrder(const String& value) {
  if (value == FSortOrder) return;
  FOrderByList->ParseOrderByStr(value);
  for (Integer i = 0; i < FOrderByList->GetCount(); ++i)
    FOrderByList->GetItem(i)->CaseIns = FSortOrderCaseInsensitive;
  FSortOrder = value;
  ResortView();
}

// The view and the tree each have parsed order items of their own, so the setting is copied into
// both before sorting again.
void TRecordsViewEh::SetSortOrderCaseInsensitive(bool value) {
  if (value == FSortOrderCaseInsensitive) return;
  FSortOrderCaseInsensitive = value;
  for (Integer i = 0; i < FOrderByList->GetCount(); ++i) FOrderByList->GetItem(i)->CaseIns = value;
  for (Integer i = 0; i < FMemoryTreeList->GetOrderByList()->GetCount(); ++i)
    FMemoryTreeList->GetOrderByList()->GetItem(i)->CaseIns = value;
  ResortView();
}

// Leaving tree mode frees the nodes. Entering it leaves the flat view list empty, because
// RefreshFilteredRecsList fills that list only in flat mode.
void TRecordsViewEh::SetViewAsTreeList(bool value) {
  if (value == FViewAsTreeList) return;
  FViewAsTreeList = value;
  if (value)
    RebuildMemoryTreeList();
  else
    FMemoryTreeList->Clear();
  RefreshFilteredRecsList(true);
  RefreshFilteredRecsTreeList();
}

// Only the field positions are looked up again. A tree that already exists keeps its shape until
// it is next rebuilt.
void TRecordsViewEh::SetTreeViewKeyFieldName(const String& value) {
  if (value == FTreeViewKeyFieldName) return;
  FTreeViewKeyFieldName = value;
  UpdateFields();
}

void TRecordsViewEh::SetTreeViewRefParentFieldName(const String& value) {
  if (value == FTreeViewRefParentFieldName) return;
  FTreeViewRefParentFieldName = value;
  UpdateFields();
}

// Without a structure or a name the position lists are empty. BuildAll and IsSelfReference take
// that as having no key or no parent field.
void TRecordsViewEh::UpdateFields() {
  TMTDataStructEh* ds = GetDataStruct();
  FTreeViewKeyFields =
      ds && !FTreeViewKeyFieldName.empty() ? ds->FieldsIndex(FTreeViewKeyFieldName) : TIntArray();
  FTreeViewRefParentFields =
      ds && !FTreeViewRefParentFieldName.empty() ? ds->FieldsIndex(FTreeViewRefParentFieldName) : TIntArray();
}

void TRecordsViewEh::StructChanged(TMemTableDataEh* memTableData) {
  inherited::StructChanged(memTableData);
  UpdateFields();
}

// The update status is tested first, so the handler is not called for records that are out
// already. Without a handler each record with a wanted status passes.
bool TRecordsViewEh::IsRecordInFilter(TMemoryRecordEh* rec, Integer, TMemRecViewEh* node) {
  if (!FStatusFilter.Contains(rec->GetUpdateStatus())) return false;
  return !OnFilterRecord || OnFilterRecord(rec, node);
}

// The first field that differs decides. A descending item turns the sign, so missing values, which
// come first in ascending order, come last there.
Integer TRecordsViewEh::DefaultCompareRecords(TMemoryRecordEh* rec1, TMemoryRecordEh* rec2,
                                              TOrderByList* orderBy) {
  for (Integer i = 0; i < orderBy->GetCount(); ++i) {
    TOrderByItemEh* item = orderBy->GetItem(i);
    Integer c = CompareValuesForOrder(RecValue(rec1, item->MTFieldIndex), RecValue(rec2, item->MTFieldIndex),
                                      item->CaseIns);
    if (c != 0) return item->Desc ? -c : c;
  }
  return 0;
}

// Zero is given only for the same record or the same store position. This makes the order
// complete, which the binary searches and the unstable sorts here rely on. The store position
// ascends even where the sort fields descend.
Integer TRecordsViewEh::CompareRecords(TMemoryRecordEh* rec1, TMemoryRecordEh* rec2) {
  if (rec1 == rec2) return 0;
  if (!FSortOrder.empty()) {
    Integer c = OnCompareRecords ? OnCompareRecords(rec1, rec2, FOrderByList.get())
                                 : DefaultCompareRecords(rec1, rec2, FOrderByList.get());
    if (c != 0) return c;
  }
  // Equal keys keep the store's order, so incremental upkeep and a full sort agree row for row.
  return rec1->GetIndex() - rec2->GetIndex();
}

Integer TRecordsViewEh::CompareForSort(TMemoryRecordEh* rec1, TMemoryRecordEh* rec2, TObject*) {
  return CompareRecords(rec1, rec2);
}

// The list must be in the order of CompareRecords and must not contain the record, so callers
// remove it first. Both ends are tried before the rest, which settles records that belong at the
// start or the end.
Integer TRecordsViewEh::FindSortedInsertPos(const std::vector<TMemRecViewEh*>& list, TMemoryRecordEh* rec,
                                            Integer hint) {
  const Integer count = static_cast<Integer>(list.size());
  auto c = [&](Integer i) { return CompareRecords(list[static_cast<size_t>(i)]->GetRec(), rec); };
  if (count == 0 || c(0) > 0) return 0;
  if (c(count - 1) < 0) return count;
  // The hint is usually the record's former row. With 10, 20, 30 left in the list and a value
  // changed from 25 to 22, hint 2 has 20 before it and 30 after it, so the record stays at 2
  // without a search.
  if (hint >= 0 && hint <= count) {
    Integer a = hint > 0 ? c(hint - 1) : 0;
    Integer b = hint < count ? c(hint) : 0;
    if (a <= 0 && b >= 0) return hint;
  }
  // The first position whose record does not come before rec.
  Integer lo = 0, hi = count;
  while (lo < hi) {
    Integer mid = (lo + hi) / 2;
    if (c(mid) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// An item already in the map is used again; RebuildSortedList puts surviving items there
// beforehand. An index outside the list appends.
TMemRecViewEh* TRecordsViewEh::InsertSortedListItem(TMemoryRecordEh* rec, Integer index) {
  auto& owned = itemsByRec_[rec];
  if (!owned) {
    owned = std::make_unique<TMemRecViewEh>();
    owned->SetData(rec);
    owned->FRecordsView = this;
  }
  TMemRecViewEh* item = owned.get();
  if (index >= 0 && index < static_cast<Integer>(FSorderViewList.size())) {
    FSorderViewList.insert(FSorderViewList.begin() + index, item);
    item->FInSortedListIndex = index;
    // The items behind the insertion point have moved up by one, and their numbers are corrected
    // only when next asked for.
    FSortedListIndexesObsolete = true;
  } else {
    item->FInSortedListIndex = static_cast<Integer>(FSorderViewList.size());
    FSorderViewList.push_back(item);
  }
  return item;
}

void TRecordsViewEh::RebuildSortedList() {
  // A list that already holds every record of the store in store order is left as it is: refiltering
  // then costs one pass over the records, not a new item map.
  if (TRecordsListEh* list = GetRecordsList();
      list && static_cast<Integer>(FSorderViewList.size()) == list->GetCount() &&
      itemsByRec_.size() == FSorderViewList.size()) {
    // Checked and renumbered in one pass over the items.
    bool same = true;
    // An item gets its number even where the comparison fails; the later steps then assign the
    // numbers afresh.
    for (Integer i = 0; same && i < list->GetCount(); ++i) {
      TMemRecViewEh* item = FSorderViewList[static_cast<size_t>(i)];
      same = item->GetRec() == list->GetRec(i);
      item->FInSortedListIndex = i;
    }
    if (same) {
      FSortedListIndexesObsolete = false;
      return;
    }
    // The store took a new order of the same records: each item moves from its record's former position.
    const std::vector<Integer>& from = list->GetLastOrderSource();
    // Entry i of from is the former position of the record now at i. With 2, 0, 1 the first item
    // comes from former place 2. Each step is checked against the store, so a table that belongs
    // to some other change is not followed.
    if (from.size() == FSorderViewList.size()) {
      std::vector<TMemRecViewEh*> moved(from.size(), nullptr);
      bool all = true;
      for (size_t i = 0; all && i < from.size(); ++i) {
        const Integer o = from[i];
        all = o >= 0 && o < list->GetCount() &&
              FSorderViewList[static_cast<size_t>(o)]->GetRec() == list->GetRec(static_cast<Integer>(i));
        if (all) {
          moved[i] = FSorderViewList[static_cast<size_t>(o)];
          moved[i]->FInSortedListIndex = static_cast<Integer>(i);
        }
      }
      if (all) {
        FSorderViewList.swap(moved);
        FSortedListIndexesObsolete = false;
        return;
      }
    }
    // Otherwise the same records in a new order are looked up, and the map stays.
    std::vector<TMemRecViewEh*> reordered;
    reordered.reserve(FSorderViewList.size());
    for (Integer i = 0; i < list->GetCount(); ++i) {
      auto found = itemsByRec_.find(list->GetRec(i));
      if (found == itemsByRec_.end()) break;
      found->second->FInSortedListIndex = i;
      reordered.push_back(found->second.get());
    }
    // A shorter result means that a record without an item was met, so the items have to be built
    // again below.
    if (static_cast<Integer>(reordered.size()) == list->GetCount()) {
      FSorderViewList.swap(reordered);
      FSortedListIndexesObsolete = false;
      return;
    }
  }
  // Items of records still in the store are reused: rows held by record buffers stay valid.
  auto previous = std::move(itemsByRec_);
  itemsByRec_.clear();
  FSorderViewList.clear();
  if (TRecordsListEh* list = GetRecordsList()) {
    FSorderViewList.reserve(static_cast<size_t>(list->GetCount()));
    itemsByRec_.reserve(static_cast<size_t>(list->GetCount()));
    for (Integer i = 0; i < list->GetCount(); ++i) {
      TMemoryRecordEh* rec = list->GetRec(i);
      auto found = previous.find(rec);
      // The surviving item is put into the new map before InsertSortedListItem looks there. Items
      // left in previous are freed on return, so a view list that may still point to them has to
      // be rebuilt directly afterwards, as RefreshFilteredRecsList does.
      if (found != previous.end()) {
        itemsByRec_[rec] = std::move(found->second);
        previous.erase(found);
      }
      InsertSortedListItem(rec, i);
    }
  }
  FSortedListIndexesObsolete = false;
}

void TRecordsViewEh::FreeItem(TMemoryRecordEh* rec) { itemsByRec_.erase(rec); }

// formerIndex is only a first guess, since a sorted list does not follow the store. If the item is
// not there, the list is searched. Removing the last item shifts no other, so the numbers then
// stay valid.
void TRecordsViewEh::RemoveSortedListItem(TMemoryRecordEh* rec, Integer formerIndex) {
  TMemRecViewEh* item = ItemOfRecord(rec);
  if (!item) return;
  Integer pos = -1;
  if (formerIndex >= 0 && formerIndex < static_cast<Integer>(FSorderViewList.size()) &&
      FSorderViewList[formerIndex] == item)
    pos = formerIndex;
  else
    pos = static_cast<Integer>(std::find(FSorderViewList.begin(), FSorderViewList.end(), item) -
                               FSorderViewList.begin());
  if (pos < static_cast<Integer>(FSorderViewList.size())) {
    if (pos != static_cast<Integer>(FSorderViewList.size()) - 1) FSortedListIndexesObsolete = true;
    FSorderViewList.erase(FSorderViewList.begin() + pos);
  }
  // The item is freed last, after the list has let go of it. The view list must have dropped it
  // before the call.
  FreeItem(rec);
}

// Sends no event, and pos must lie between 0 and the size of the list.
void TRecordsViewEh::InsertViewItem(TMemRecViewEh* item, Integer pos) {
  FMemoryViewList.insert(FMemoryViewList.begin() + pos, item);
  CalcLookupBuffer(item);
}

void TRecordsViewEh::CalcLookupBuffer(TMemRecViewEh* item) {
  if (OnCalcLookupBuffer) OnCalcLookupBuffer(item->GetRec(), item);
}

void TRecordsViewEh::UpdateAllLookupBuffer() {
  for (Integer i = 0; i < Count(); ++i) {
    TMemRecViewEh* item = GetRecordView(i);
    // The old values are wiped first, so a value the handler does not set ends up empty instead of
    // keeping its former content.
    std::fill(item->FLookupBuffer.begin(), item->FLookupBuffer.end(), Variant());
    CalcLookupBuffer(item);
  }
}

Integer TRecordsViewEh::IndexInViewList(TMemoryRecordEh* rec) const {
  for (size_t i = 0; i < FMemoryViewList.size(); ++i)
    if (FMemoryViewList[i]->GetRec() == rec) return static_cast<Integer>(i);
  return -1;
}

// Filters and compares with the store in a single pass. The answer is the position of the first
// item that is not the store's record at that place, or the full count when the pass ended or was
// aborted. Items before that position have already been judged and stand in passed.
size_t TRecordsViewEh::FilterWholeSortedList(std::vector<TMemRecViewEh*>& passed) {
  TRecordsListEh* list = GetRecordsList();
  const size_t count = FSorderViewList.size();
  std::vector<TMemoryRecordEh*> recs(count);
  for (size_t i = 0; i < count; ++i) recs[i] = list->GetRec(static_cast<Integer>(i));
  // Items, records and their values lie apart in memory: asking for them some steps ahead keeps the
  // pass from waiting on each one in turn.
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < count; ++i) {
    // The requests are staggered: at step 0 the item and the record of step 16 are asked for, and
    // the values of step 8, whose record was due to arrive from an earlier request.
    if (i + 2 * kAhead < count) {
      __builtin_prefetch(FSorderViewList[i + 2 * kAhead]);
      __builtin_prefetch(recs[i + 2 * kAhead]);
    }
    if (i + kAhead < count) recs[i + kAhead]->GetData().Prefetch();
    TMemRecViewEh* item = FSorderViewList[i];
    TMemoryRecordEh* rec = recs[i];
    if (item->GetRec() != rec) return i;
    // The number is written only if it differs, so memory that is already right is not dirtied.
    if (item->FInSortedListIndex != static_cast<Integer>(i))
      item->FInSortedListIndex = static_cast<Integer>(i);
    if (IsRecordInFilter(rec, static_cast<Integer>(i), nullptr)) passed.push_back(item);
    // An abort answers the full count like a finished pass; the caller tells them apart by
    // FFilterAborted.
    if (FFilterAborted) return count;
  }
  FSortedListIndexesObsolete = false;
  return count;
}

// Rebuilds the flat lists from the store: sorted list, filter, then order. An aborted filter
// leaves the view list empty. In tree mode only the sorted list is kept up.
void TRecordsViewEh::RefreshFilteredRecsList(bool notifyListChanged) {
  TRecordsListEh* list = GetRecordsList();
  // The common case, a list of every record in store order, is checked in the filter's own pass.
  const bool whole = list && !FViewAsTreeList && !OnGetPrefilteredList &&
                     static_cast<Integer>(FSorderViewList.size()) == list->GetCount() &&
                     itemsByRec_.size() == FSorderViewList.size();
  std::vector<TMemRecViewEh*> passed;
  FFilterAborted = false;
  // Where the pass goes on after the sorted list is rebuilt: the items before a departure from the
  // store stay the first ones (one item per record), so what the filter said of them holds.
  size_t from = 0;
  bool done = false;
  if (whole) {
    passed.reserve(FSorderViewList.size());
    from = FilterWholeSortedList(passed);
    // If the pass left the store's order at item 500, it is not done: the list is rebuilt and the
    // filter goes on at 500 with the earlier results kept.
    done = from == FSorderViewList.size() && !FFilterAborted;
  }
  if (!done) RebuildSortedList();
  FMemoryViewList.clear();
  if (GetRecordsList() && !FViewAsTreeList) {
    // A handler may offer a smaller list to filter; null from it means the whole sorted list. With
    // such a handler the pass starts from the first item.
    std::vector<TMemRecViewEh*>* source = OnGetPrefilteredList ? OnGetPrefilteredList() : nullptr;
    if (!source) source = &FSorderViewList;
    if (!done && !FFilterAborted) {
      passed.reserve(source->size());
      constexpr size_t kAhead = 8;
      const size_t count = source->size();
      for (size_t i = from; i < count; ++i) {
        if (i + 2 * kAhead < count) __builtin_prefetch((*source)[i + 2 * kAhead]);
        if (i + kAhead < count) __builtin_prefetch((*source)[i + kAhead]->GetRec());
        TMemRecViewEh* item = (*source)[i];
        if (IsRecordInFilter(item->GetRec(), static_cast<Integer>(i), nullptr)) passed.push_back(item);
        if (FFilterAborted) break;
      }
    }
    if (!FFilterAborted && !OnCalcLookupBuffer) {
      // Nothing to compute per item: the passed items are the view as they are.
      FMemoryViewList.swap(passed);
    } else if (!FFilterAborted) {
      FMemoryViewList.reserve(passed.size());
      for (TMemRecViewEh* item : passed) InsertViewItem(item, static_cast<Integer>(FMemoryViewList.size()));
    }
  }
  // The sort sends the list-changed event itself, whatever notifyListChanged says.
  if (!FSortOrder.empty())
    ResortFlatLists();
  else if (notifyListChanged)
    ViewDataEvent(nullptr, -1, rlnListChangedEh);
}

// Visibility is worked out first, from the leaves up. Unless FFilterNodeIfParentVisible is set,
// everything below a matching node without visible children is shown as well.
void TRecordsViewEh::RefreshFilteredRecsTreeList() {
  if (!FViewAsTreeList) return;
  FMemoryTreeList->UpdateNodesState(nullptr);
  if (!FMemoryTreeList->FFilterNodeIfParentVisible) FMemoryTreeList->ShowSubtreesOfVisibleLeaves(nullptr);
  if (!FSortOrder.empty()) ResortTree();
}

// The old nodes are set aside and taken up again by record, so nodes held elsewhere survive a
// rebuild. What is left at the end belonged to records that are gone, and is freed. Outside tree
// mode the tree simply ends up empty.
void TRecordsViewEh::RebuildMemoryTreeList() {
  FMemoryTreeList->ClearKeepingNodes();
  TRecordsListEh* list = GetRecordsList();
  if (FViewAsTreeList && list && !FMemoryTreeList->BuildAll(list)) {
    for (Integer i = 0; i < list->GetCount(); ++i)
      FMemoryTreeList->AddChildAtKey(String(), FTreeViewKeyFieldName, FTreeViewRefParentFieldName,
                                     list->GetRec(i));
  }
  FMemoryTreeList->FreeKeptNodes();
}

void TRecordsViewEh::ResortView() {
  ResortFlatLists();
  ResortTree();
}

// With a handler for the comparison, or without a sort order, the records are compared pair by
// pair; with no order that restores the store's. Otherwise typed keys are taken from the records
// once and sorted.
void TRecordsViewEh::ResortFlatLists() {
  if (OnCompareRecords || FSortOrder.empty()) {
    SortData([this](TMemoryRecordEh* a, TMemoryRecordEh* b, TObject* p) { return CompareForSort(a, b, p); },
             FOrderByList.get());
    return;
  }
  SortItemsByOrderBy(FSorderViewList, true);
  // Equal sizes mean that no item was filtered out, so the second sort is saved.
  if (FMemoryViewList.size() == FSorderViewList.size())
    FMemoryViewList = FSorderViewList;
  else
    SortItemsByOrderBy(FMemoryViewList, false);
  ViewDataEvent(nullptr, -1, rlnListChangedEh);
}

namespace {

// The cells of the sort's fields, taken from each record in one pass: the records lie apart in memory,
// so each pass over them waits on a miss per record. A text cell holds the number of its distinct text
// until the texts are ranked; then it holds the rank, and the column orders as whole numbers.
struct SortCells {
  enum Class : uint8_t { Null, Signed, Float, Text, Other };
  std::vector<uint8_t> cls;
  // What the bits mean depends on cls: the whole number, the bit pattern of a floating number, or
  // the number of a text. For Null and Other they stay zero and are not read.
  std::vector<UInt64> bits;
  // The least and greatest whole number taken, for the span of a composed key.
  Int64 low = std::numeric_limits<Int64>::max();
  // The two limits start crossed, low above high. They stay so in a column without whole numbers,
  // which SortByComposedKey checks for.
  Int64 high = std::numeric_limits<Int64>::min();
  std::unordered_map<std::u16string_view, uint32_t> distinct;
  std::vector<std::u16string_view> texts;
  // The distinct texts copied side by side, for the map's keys: a view into the record that first held
  // a text would send each later lookup of it to that record's memory, long out of the cache.
  std::vector<std::unique_ptr<Char[]>> copies;
  // The unused rest of the newest block: where the next text goes and how many characters still
  // fit.
  Char* next = nullptr;
  size_t room = 0;

  // Blocks hold 16384 characters, or one longer text. A full block is never enlarged but followed
  // by another, so the views handed out earlier stay valid as keys of the map.
  std::u16string_view Copy(std::u16string_view text) {
    if (text.size() > room) {
      room = std::max<size_t>(text.size(), size_t{1} << 14);
      copies.push_back(std::make_unique<Char[]>(room));
      next = copies.back().get();
    }
    std::copy(text.begin(), text.end(), next);
    const std::u16string_view copy(next, text.size());
    next += text.size();
    room -= text.size();
    return copy;
  }

  void Take(size_t i, const TRecValuesEh& v, size_t field) {
    if (v.IsNullAt(field)) {
      cls[i] = Null;
    } else if (v.IsSignedAt(field)) {
      cls[i] = Signed;
      const Int64 value = v.SignedAt(field);
      bits[i] = static_cast<UInt64>(value);
      low = std::min(low, value);
      high = std::max(high, value);
    } else if (v.IsFloatAt(field)) {
      cls[i] = Float;
      bits[i] = std::bit_cast<UInt64>(v.FloatAt(field));
    } else if (v.IsTextAt(field)) {
      cls[i] = Text;
      const std::u16string_view text = v.TextAt(field);
      // Equal texts share one number, given in order of first appearance: b, a, b become 0, 1, 0.
      // Collation is then needed once per distinct text and not once per row.
      if (const auto it = distinct.find(text); it != distinct.end()) {
        bits[i] = it->second;
      } else {
        bits[i] = texts.size();
        texts.push_back(Copy(text));
        distinct.emplace(texts.back(), static_cast<uint32_t>(bits[i]));
      }
    } else {
      cls[i] = Other;
    }
  }

  bool IsNull(size_t i) const { return cls[i] == Null; }
  Int64 Whole(size_t i) const { return static_cast<Int64>(bits[i]); }
  double Floating(size_t i) const { return std::bit_cast<double>(bits[i]); }
};

// One sort item over its cells, in the cheapest form that orders them as CompareValuesForOrder does:
// whole numbers (texts become the ranks of their collation order), floating numbers, or (for anything
// mixed) the values themselves.
struct SortColumn {
  // The Text kind is a passing state: SortItemsByOrderBy ranks the texts and turns the column into
  // Whole. The mixed values are filled only for the Mixed kind.
  enum Kind { Whole, Floating, Text, Mixed } kind = Whole;
  bool desc = false;
  bool caseIns = false;
  const SortCells* cells = nullptr;
  std::vector<Variant> mixed;

  // Compares in ascending order with missing values first; the caller turns the result for a
  // descending column.
  Integer Compare(uint32_t a, uint32_t b) const {
    const SortCells& c = *cells;
    if (c.IsNull(a) || c.IsNull(b)) return c.IsNull(a) == c.IsNull(b) ? 0 : (c.IsNull(a) ? -1 : 1);
    switch (kind) {
      case Whole:
        return c.Whole(a) < c.Whole(b) ? -1 : (c.Whole(a) > c.Whole(b) ? 1 : 0);
      case Floating:
        return c.Floating(a) < c.Floating(b) ? -1 : (c.Floating(a) > c.Floating(b) ? 1 : 0);
      case Text:
        break;  // ranked into whole numbers before the sort
      case Mixed:
        return CompareValuesForOrder(mixed[a], mixed[b], caseIns);
    }
    return 0;
  }
};

// Missing values do not influence the kind, so a column with nothing but those counts as Whole.
// Whole numbers among floating ones give Floating, and a text beside a number gives Mixed.
SortColumn::Kind KindOf(const SortCells& cells) {
  bool whole = true, number = true, text = true;
  for (const uint8_t c : cells.cls) {
    if (c == SortCells::Null) continue;
    whole = whole && c == SortCells::Signed;
    number = number && (c == SortCells::Signed || c == SortCells::Float);
    text = text && c == SortCells::Text;
    if (!whole && !number && !text) return SortColumn::Mixed;
  }
  if (whole) return SortColumn::Whole;
  if (number) return SortColumn::Floating;
  return SortColumn::Text;
}

// Whole numbers among floating ones become floating in place.
void FloatTheWholes(SortCells& cells) {
  for (size_t i = 0; i < cells.cls.size(); ++i)
    if (cells.cls[i] == SortCells::Signed) {
      // The number is converted first and its bit pattern stored after that. Copying the integer's
      // bits unchanged would give a wholly different floating number.
      cells.bits[i] = std::bit_cast<UInt64>(static_cast<double>(static_cast<Int64>(cells.bits[i])));
      cells.cls[i] = SortCells::Float;
    }
}

// Texts become whole numbers: each distinct text is collated once (by its sort key when case does not
// count), equal texts get the same rank, and each text cell's number is replaced by its text's rank.
void RankTexts(SortCells& cells, bool caseIns) {
  const size_t count = cells.texts.size();
  std::vector<String> texts(cells.texts.begin(), cells.texts.end());
  std::vector<uint32_t> byOrder(count);
  for (size_t t = 0; t < count; ++t) byOrder[t] = static_cast<uint32_t>(t);
  std::vector<Int64> rank(count);
  if (caseIns) {
    std::vector<std::u32string> keys(count);
    for (size_t t = 0; t < count; ++t) keys[t] = AnsiTextSortKey(texts[t]);
    std::sort(byOrder.begin(), byOrder.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    // A rank is the position in the sorted order, and equal texts take the rank of the first of
    // them. Ignoring case, a, b, B, c get 0, 1, 1, 3; the gap does no harm, as only the order
    // counts.
    for (size_t r = 0; r < byOrder.size(); ++r)
      rank[byOrder[r]] =
          r > 0 && keys[byOrder[r]] == keys[byOrder[r - 1]] ? rank[byOrder[r - 1]] : static_cast<Int64>(r);
  } else {
    std::sort(byOrder.begin(), byOrder.end(),
              [&](uint32_t a, uint32_t b) { return AnsiCompareStr(texts[a], texts[b]) < 0; });
    for (size_t r = 0; r < byOrder.size(); ++r)
      rank[byOrder[r]] = r > 0 && AnsiCompareStr(texts[byOrder[r]], texts[byOrder[r - 1]]) == 0
                             ? rank[byOrder[r - 1]]
                             : static_cast<Int64>(r);
  }
  // Until this loop the bits were an index into the distinct texts, so each cell must be replaced
  // exactly once.
  for (size_t i = 0; i < cells.cls.size(); ++i)
    if (cells.cls[i] == SortCells::Text) cells.bits[i] = static_cast<UInt64>(rank[cells.bits[i]]);
  // Every distinct text came from a cell, so the ranks taken run from the first to the last.
  if (count > 0) {
    cells.low = 0;
    cells.high = rank[byOrder.back()];
  }
}

// Sorts by key, equal keys by store position. Keys of a narrow range (group codes, say) go by counting:
// first into store order (positions are distinct), then stably into key order.
template <class Keyed, class Before>
void SortKeyed(std::vector<Keyed>& keyed, const Before& before) {
  // The counting way runs only if the span of keys is at most four times the number of rows plus
  // 1024, so that its table stays in proportion: for 1000 rows up to 5024 different values.
  if (keyed.empty()) return;
  auto [lo, hi] = std::minmax_element(keyed.begin(), keyed.end(),
                                      [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  const Int64 low = lo->key;
  // The difference is taken in 128 bits, because the distance between a very small and a very
  // large 64-bit key does not fit into 64.
  const unsigned __int128 range = static_cast<unsigned __int128>(hi->key - static_cast<__int128>(low)) + 1;
  if (range > 4 * keyed.size() + 1024) {
    std::sort(keyed.begin(), keyed.end(), before);
    return;
  }
  Integer maxRec = 0;
  for (const Keyed& k : keyed) maxRec = std::max(maxRec, k.recIndex);
  std::vector<int32_t> atRec(static_cast<size_t>(maxRec) + 1, -1);
  for (size_t i = 0; i < keyed.size(); ++i)
    atRec[static_cast<size_t>(keyed[i].recIndex)] = static_cast<int32_t>(i);
  // After the running sum, start holds the first free place for each key. For the keys 5, 7, 5 the
  // counts 0, 2, 0, 1 become 0, 2, 2, 3: the fives begin at 0 and the seven goes to 2.
  std::vector<size_t> start(static_cast<size_t>(range) + 1, 0);
  for (const Keyed& k : keyed) ++start[static_cast<size_t>(k.key - low) + 1];
  for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  std::vector<Keyed> sorted(keyed.size());
  // Rows are taken by ascending store position and each moves its key's start on by one, so equal
  // keys come out in store order.
  for (int32_t i : atRec)
    if (i >= 0)
      sorted[start[static_cast<size_t>(keyed[static_cast<size_t>(i)].key - low)]++] =
          keyed[static_cast<size_t>(i)];
  keyed.swap(sorted);
}

// Whole-number columns (texts already ranked) whose ranges multiply into one 62-bit number sort as one
// key per record: column by column, no value first in an ascending column and last in a descending one.
// Answers the list's rows in their new order.
bool SortByComposedKey(std::vector<uint32_t>& order, const std::vector<SortColumn>& columns,
                       const std::vector<Integer>& recIndex, bool inStoreOrder, Integer maxRec) {
  // The columns act like digits of different bases, the first being the most significant. If the
  // first runs from 1 to 3 its width is 4, and a second from 0 to 1 has width 3; the row 2, 1 has
  // the codes 2 and 2 and the key 2 * 3 + 2 = 8. On false, order has not been touched.
  const size_t n = recIndex.size();
  struct Span {
    Int64 low;
    Int64 high;
    UInt64 width;  // the values and no value
  };
  std::vector<Span> spans;
  unsigned __int128 total = 1;
  for (const SortColumn& col : columns) {
    if (col.kind != SortColumn::Whole) return false;
    Int64 low = col.cells->low, high = col.cells->high;
    // A column without values gets an invented span of one value, so its width is 2 and it does
    // not affect the order.
    if (low > high) low = high = 0;
    const unsigned __int128 width = static_cast<unsigned __int128>(static_cast<__int128>(high) - low) + 2;
    total *= width;
    if (total > (static_cast<unsigned __int128>(1) << 62)) return false;
    spans.push_back({low, high, static_cast<UInt64>(width)});
  }
  const auto keyOf = [&](size_t i) {
    UInt64 key = 0;
    for (size_t j = 0; j < columns.size(); ++j) {
      const SortCells& c = *columns[j].cells;
      const Span& span = spans[j];
      UInt64 code;
      if (c.IsNull(i))
        code = columns[j].desc ? span.width - 1 : 0;
      else
        code = columns[j].desc ? static_cast<UInt64>(span.high - c.Whole(i))
                               : static_cast<UInt64>(c.Whole(i) - span.low) + 1;
      key = key * span.width + code;
    }
    return key;
  };
  // Keys too wide for counting that fit one 64-bit number with their store positions sort as plain
  // numbers. A list in store order orders its rows as their positions: the row goes in the number
  // itself; otherwise the position, which then finds its row again. The keys are packed as they are
  // made, and unpacked again in the rare case that counting suits them.
  const auto last =
      static_cast<UInt64>(inStoreOrder ? std::max<size_t>(n, 1) - 1 : static_cast<size_t>(maxRec));
  // The number of low bits needed for the greatest row or store position. For 1000 rows in store
  // order the last is 999 and the shift 10, so key 8 of row 5 is packed as 8 * 1024 + 5 = 8197.
  // Comparing packed numbers then compares keys first and positions second.
  const int shift = std::bit_width(last);
  const bool packs = (total << shift) <= std::numeric_limits<UInt64>::max();
  std::vector<UInt64> keys(n);
  UInt64 lowKey = std::numeric_limits<UInt64>::max(), highKey = 0;
  for (size_t i = 0; i < n; ++i) {
    const UInt64 key = keyOf(i);
    lowKey = std::min(lowKey, key);
    highKey = std::max(highKey, key);
    keys[i] = packs ? key << shift | (inStoreOrder ? i : static_cast<UInt64>(recIndex[i])) : key;
  }
  order.resize(n);
  // This is the same limit SortKeyed uses for counting: a difference of 4n + 1024 means a span one
  // larger. Narrower keys go on to SortKeyed below.
  if (n > 0 && packs && highKey - lowKey >= 4 * n + 1024) {
    std::sort(keys.begin(), keys.end());
    const UInt64 mask = (UInt64{1} << shift) - 1;
    if (inStoreOrder) {
      for (size_t r = 0; r < n; ++r) order[r] = static_cast<uint32_t>(keys[r] & mask);
    } else {
      // The low bits hold a store position here, and this table leads from it back to the row of
      // the list.
      std::vector<uint32_t> rowOf(static_cast<size_t>(maxRec) + 1);
      for (size_t i = 0; i < n; ++i) rowOf[static_cast<size_t>(recIndex[i])] = static_cast<uint32_t>(i);
      for (size_t r = 0; r < n; ++r) order[r] = rowOf[keys[r] & mask];
    }
    return true;
  }
  struct Keyed {
    Int64 key;
    Integer recIndex;
    uint32_t row;
  };
  std::vector<Keyed> keyed(n);
  // Composed keys stay below two to the 62nd power, so none turns negative as a signed number.
  for (size_t i = 0; i < n; ++i)
    keyed[i] = {static_cast<Int64>(packs ? keys[i] >> shift : keys[i]), recIndex[i],
                static_cast<uint32_t>(i)};
  SortKeyed(keyed, [](const Keyed& a, const Keyed& b) {
    return a.key != b.key ? a.key < b.key : a.recIndex < b.recIndex;
  });
  for (size_t r = 0; r < n; ++r) order[r] = keyed[r].row;
  return true;
}

}  // namespace

// order[r] is the former row of the item that comes to place r, and placeOf is its inverse: order
// 2, 0, 1 gives places 1, 2, 0. Only the sorted list keeps numbers for its items, so the view list
// is merely rearranged.
void TRecordsViewEh::TakeOrder(std::vector<TMemRecViewEh*>& list, const std::vector<uint32_t>& order,
                               const std::vector<Integer>& recIndex, bool forSortedList) {
  const size_t n = list.size();
  std::vector<TMemRecViewEh*> sorted(n);
  if (!forSortedList) {
    for (size_t r = 0; r < n; ++r) sorted[r] = list[order[r]];
  } else if (FViewAsTreeList) {
    // The items are numbered in the list's former order, nearer their order in memory than the new one.
    std::vector<Integer> placeOf(n);
    for (size_t r = 0; r < n; ++r) placeOf[order[r]] = static_cast<Integer>(r);
    for (size_t i = 0; i < n; ++i) {
      list[i]->FInSortedListIndex = placeOf[i];
      sorted[static_cast<size_t>(placeOf[i])] = list[i];
    }
    placeByStoreIndex_.clear();
    FSortedListIndexesObsolete = false;
  } else {
    // The places go into a table by store position instead of into the items: the items lie scattered
    // in memory, and writing each one's place took longer than the sort of the keys.
    std::vector<Integer> placeOf(n);
    for (size_t r = 0; r < n; ++r) placeOf[order[r]] = static_cast<Integer>(r);
    Integer last = -1;
    for (const Integer rec : recIndex) last = std::max(last, rec);
    // Store positions without an item keep -1, which PlaceInSortedList reports as unknown.
    placeByStoreIndex_.assign(static_cast<size_t>(last) + 1, -1);
    for (size_t i = 0; i < n; ++i) {
      sorted[static_cast<size_t>(placeOf[i])] = list[i];
      placeByStoreIndex_[static_cast<size_t>(recIndex[i])] = placeOf[i];
    }
    // The items still carry their old numbers. This flag sends GetInSortedListIndex to the table
    // first.
    FSortedListIndexesObsolete = true;
  }
  list.swap(sorted);
}

// Gives the place of an item in constant time, or -1 when the table is empty, too short or no
// longer matches the list. The caller then renumbers.
Integer TRecordsViewEh::PlaceInSortedList(const TMemRecViewEh* item) const {
  if (placeByStoreIndex_.empty()) return -1;
  const Integer at = item->GetRec()->GetIndex();
  if (at < 0 || static_cast<size_t>(at) >= placeByStoreIndex_.size()) return -1;
  const Integer place = placeByStoreIndex_[static_cast<size_t>(at)];
  // Checked against the list: after a change since the sort the table may be out of date.
  return place >= 0 && static_cast<size_t>(place) < FSorderViewList.size() &&
                 FSorderViewList[static_cast<size_t>(place)] == item
             ? place
             : -1;
}

// False leaves the list as it was, so the caller can try another way.
bool TRecordsViewEh::SortInStoreOrderByCounting(std::vector<TMemRecViewEh*>& list, TOrderByItemEh* item) {
  // A list still in store order whose keys span a narrow range (group codes, say) is sorted by counting
  // in one pass: equal keys keep store order because the list already has it. No value is a bucket of
  // its own, first in an ascending order and last in a descending one.
  const size_t n = list.size();
  const size_t field = static_cast<size_t>(item->MTFieldIndex);
  // The smallest 64-bit number stands for no value, so a list in which a record really holds that
  // number is refused further down.
  constexpr Int64 kNoValue = std::numeric_limits<Int64>::min();
  std::vector<Int64> keys(n);
  Int64 low = std::numeric_limits<Int64>::max(), high = std::numeric_limits<Int64>::min();
  Integer lastRec = -1;
  for (size_t i = 0; i < n; ++i) {
    TMemoryRecordEh* rec = list[i]->GetRec();
    // Store positions have to rise strictly. The first that does not shows a list in another
    // order, where counting would keep the wrong order among equal keys.
    if (rec->GetIndex() <= lastRec) return false;
    lastRec = rec->GetIndex();
    const TRecValuesEh& values = rec->GetData();
    if (values.IsNullAt(field)) {
      keys[i] = kNoValue;
      continue;
    }
    if (!values.IsSignedAt(field)) return false;
    const Int64 key = values.SignedAt(field);
    if (key == kNoValue) return false;
    keys[i] = key;
    low = std::min(low, key);
    high = std::max(high, key);
  }
  if (low > high) return true;  // no values: store order is the order
  const unsigned __int128 range = static_cast<unsigned __int128>(static_cast<__int128>(high) - low) + 1;
  if (range > 4 * n + 1024) return false;
  const size_t buckets = static_cast<size_t>(range) + 1;
  const bool desc = item->Desc;
  // For keys from 3 to 5 there are four buckets. Ascending, no value is 0, 3 is 1 and 5 is 3;
  // descending, 5 is 0, 3 is 2 and no value is 3.
  auto bucketOf = [&](Int64 key) -> size_t {
    if (key == kNoValue) return desc ? buckets - 1 : 0;
    return desc ? static_cast<size_t>(high - key) : static_cast<size_t>(key - low) + 1;
  };
  // Each count is stored one bucket further on, so that the running sum turns it into the first
  // place of its bucket.
  std::vector<size_t> start(buckets + 1, 0);
  for (Int64 key : keys) ++start[bucketOf(key) + 1];
  for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  std::vector<TMemRecViewEh*> sorted(n);
  for (size_t i = 0; i < n; ++i) sorted[start[bucketOf(keys[i])]++] = list[i];
  list.swap(sorted);
  return true;
}

// Applies only to a single sort field that holds nothing but whole numbers and missing values.
// Otherwise it gives false with the list unchanged, as the new order is built in separate arrays.
bool TRecordsViewEh::SortByOneWholeKey(std::vector<TMemRecViewEh*>& list) {
  // One key of whole numbers (the common case of sorting by a code or an id): each record's key, its
  // store position and its row go side by side into one array, which is sorted as it is.
  if (FOrderByList->GetCount() != 1) return false;
  TOrderByItemEh* item = FOrderByList->GetItem(0);
  if (SortInStoreOrderByCounting(list, item)) return true;
  struct Keyed {
    Int64 key;
    Integer recIndex;
    uint32_t row;
  };
  std::vector<Keyed> keyed;
  std::vector<Keyed> nulls;
  keyed.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    TMemoryRecordEh* rec = list[i]->GetRec();
    const TRecValuesEh& values = rec->GetData();
    const size_t field = static_cast<size_t>(item->MTFieldIndex);
    if (values.IsNullAt(field)) {
      nulls.push_back({0, rec->GetIndex(), static_cast<uint32_t>(i)});
    } else if (values.IsSignedAt(field)) {
      Int64 key = values.SignedAt(field);
      // Inverting the bits reverses the order without the overflow that negating the smallest
      // number would cause: 3 becomes -4 and 5 becomes -6, so 5 comes first. Rows with equal keys
      // still ascend by store position.
      keyed.push_back({item->Desc ? ~key : key, rec->GetIndex(), static_cast<uint32_t>(i)});
    } else {
      return false;
    }
  }
  auto before = [](const Keyed& a, const Keyed& b) {
    return a.key != b.key ? a.key < b.key : a.recIndex < b.recIndex;
  };
  SortKeyed(keyed, before);
  // All keys are 0 here, so the store position alone decides.
  std::sort(nulls.begin(), nulls.end(), before);
  // No value sorts first, so it comes last in a descending order.
  std::vector<TMemRecViewEh*> sorted;
  sorted.reserve(list.size());
  auto append = [&](const std::vector<Keyed>& part) {
    for (const Keyed& k : part) sorted.push_back(list[k.row]);
  };
  if (item->Desc) {
    append(keyed);
    append(nulls);
  } else {
    append(nulls);
    append(keyed);
  }
  list.swap(sorted);
  return true;
}

// Tries the single whole-number key first, then one composed key for several columns, and last a
// comparison column by column. All of them must give the same order as CompareRecords, because
// later changes are placed by that method.
void TRecordsViewEh::SortItemsByOrderBy(std::vector<TMemRecViewEh*>& list, bool forSortedList) {
  if (SortByOneWholeKey(list)) {
    if (forSortedList) RenumberSortedList();
    return;
  }
  // The same order as CompareRecords with the built-in comparison, on typed keys taken out of the
  // records once: the sort compares plain numbers and collation keys, not Variants.
  const size_t n = list.size();
  const size_t k = static_cast<size_t>(FOrderByList->GetCount());
  std::vector<Integer> recIndex(n);
  std::vector<size_t> fields(k);
  std::vector<SortCells> cells(k);
  for (size_t j = 0; j < k; ++j) {
    fields[j] = static_cast<size_t>(FOrderByList->GetItem(static_cast<Integer>(j))->MTFieldIndex);
    cells[j].cls.resize(n);
    cells[j].bits.resize(n);
  }
  // Items, records and their values lie apart in memory: asked for some steps ahead, each is in the
  // cache when its turn comes.
  // Each step reads what the one before asked for: the item, then its record, then the first lines of
  // the values, then the texts they point to.
  constexpr size_t kAhead = 8;
  bool inStoreOrder = true;
  Integer maxRec = -1;
  for (size_t i = 0; i < n; ++i) {
    if (i + 4 * kAhead < n) __builtin_prefetch(list[i + 4 * kAhead]);
    if (i + 2 * kAhead < n) {
      const TMemoryRecordEh* ahead = list[i + 2 * kAhead]->GetRec();
      __builtin_prefetch(ahead);
      // Asks for the last byte as well, since a record may reach over into a second cache line.
      __builtin_prefetch(reinterpret_cast<const char*>(ahead) + sizeof(TMemoryRecordEh) - 1);
    }
    if (i + kAhead < n) list[i + kAhead]->GetRec()->GetData().Prefetch(2);
    if (i + kAhead / 2 < n) {
      const TRecValuesEh& ahead = list[i + kAhead / 2]->GetRec()->GetData();
      for (const size_t f : fields) ahead.PrefetchText(f);
    }
    const TMemoryRecordEh* rec = list[i]->GetRec();
    const Integer at = rec->GetIndex();
    recIndex[i] = at;
    // Stays true only while each store position is greater than all before it. SortByComposedKey
    // may then use the row number in place of the position.
    inStoreOrder = inStoreOrder && at > maxRec;
    maxRec = std::max(maxRec, at);
    const TRecValuesEh& values = rec->GetData();
    for (size_t j = 0; j < k; ++j) cells[j].Take(i, values, fields[j]);
  }
  std::vector<SortColumn> columns(k);
  for (size_t j = 0; j < k; ++j) {
    TOrderByItemEh* item = FOrderByList->GetItem(static_cast<Integer>(j));
    SortColumn& col = columns[j];
    SortCells& c = cells[j];
    col.desc = item->Desc;
    col.caseIns = item->CaseIns;
    col.cells = &c;
    col.kind = KindOf(c);
    // Each column is brought into one form before sorting. Only Mixed needs the values themselves,
    // read from the records a second time.
    switch (col.kind) {
      case SortColumn::Whole:
        break;
      case SortColumn::Floating:
        FloatTheWholes(c);
        break;
      case SortColumn::Text:
        RankTexts(c, col.caseIns);
        col.kind = SortColumn::Whole;
        break;
      case SortColumn::Mixed:
        col.mixed.resize(n);
        for (size_t i = 0; i < n; ++i)
          col.mixed[i] = RecValue(list[i]->GetRec(), static_cast<Integer>(fields[j]));
        break;
    }
  }
  std::vector<uint32_t> order;
  if (!SortByComposedKey(order, columns, recIndex, inStoreOrder, maxRec)) {
    order.resize(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      for (const SortColumn& col : columns) {
        Integer c = col.Compare(a, b);
        if (c != 0) return col.desc ? c > 0 : c < 0;
      }
      // With all columns equal the store position decides, ascending even where the columns
      // descend, as in CompareRecords.
      return recIndex[a] < recIndex[b];
    });
  }
  TakeOrder(list, order, recIndex, forSortedList);
}

// SetSortOrder does nothing when the text is unchanged, so a change of the records or of the case
// setting needs Resort.
void TRecordsViewEh::ResortTree() {
  if (!FViewAsTreeList) return;
  if (FMemoryTreeList->GetSortOrder() == FSortOrder)
    FMemoryTreeList->Resort();
  else
    FMemoryTreeList->SetSortOrder(FSortOrder);
}

// Both l and r are included; an empty list is passed as 0 and -1.
void TRecordsViewEh::QuickSort(std::vector<TMemRecViewEh*>& viewList, Integer l, Integer r,
                               const TCompareRecords& compare, TObject* paramSort) {
  QuickSortRange(
      l, r,
      [&](Integer a, Integer b) {
        return compare(viewList[static_cast<size_t>(a)]->GetRec(), viewList[static_cast<size_t>(b)]->GetRec(),
                       paramSort);
      },
      [&](Integer a, Integer b) {
        std::swap(viewList[static_cast<size_t>(a)], viewList[static_cast<size_t>(b)]);
      });
}

void TRecordsViewEh::SortData(const TCompareRecords& compare, TObject* paramSort) {
  QuickSort(FSorderViewList, 0, static_cast<Integer>(FSorderViewList.size()) - 1, compare, paramSort);
  // A view that shows every record holds the same items, so it takes the sorted order as it is.
  if (FMemoryViewList.size() == FSorderViewList.size())
    FMemoryViewList = FSorderViewList;
  else
    QuickSort(FMemoryViewList, 0, static_cast<Integer>(FMemoryViewList.size()) - 1, compare, paramSort);
  RenumberSortedList();
  ViewDataEvent(nullptr, -1, rlnListChangedEh);
}

// ---- notifications

void TRecordsViewEh::RecalcAggregates() {
  if (FAggregates) FAggregates->Recalc();
}

void TRecordsViewEh::AddNotificator(TRecordsListNotificatorEh* notificator) {
  FNotificators.push_back(notificator);
}

void TRecordsViewEh::RemoveNotificator(TRecordsListNotificatorEh* notificator) {
  FNotificators.erase(std::remove(FNotificators.begin(), FNotificators.end(), notificator),
                      FNotificators.end());
}

// The aggregates are brought up to date first, so handlers read current figures. The view's own
// handler comes next, then the attached notificators.
void TRecordsViewEh::ViewDataEvent(TMemoryRecordEh* memRec, Integer index, TRecordsListNotification action) {
  FCatchChanged = true;
  RecalcAggregates();
  if (OnViewDataEvent) OnViewDataEvent(memRec, index, action);
  // A copy is walked, as a listener may attach or detach a notificator during the call.
  auto notificators = FNotificators;
  for (TRecordsListNotificatorEh* n : notificators) n->DataEvent(memRec, index, action);
}

void TRecordsViewEh::ViewRecordMoved(TMemoryRecordEh* item, Integer oldIndex, Integer newIndex) {
  if (OnViewRecordMovedEvent) OnViewRecordMovedEvent(item, oldIndex, newIndex);
  auto notificators = FNotificators;
  for (TRecordsListNotificatorEh* n : notificators) n->RecordMoved(item, oldIndex, newIndex);
}

bool TRecordsViewEh::IsSelfReference(TMemoryRecordEh* rec) {
  if (FTreeViewKeyFields.empty() || FTreeViewRefParentFields.empty()) return false;
  Variant ref = ValuesAt(rec, FTreeViewRefParentFields);
  if (VarIsNull(ref) || VarIsEmpty(ref)) return false;
  return VarEqualsEh(ref, ValuesAt(rec, FTreeViewKeyFields));
}

// The store's changes arrive here. The flat lists are updated first, then the tree, then the
// aggregates, and only at the end is the outside told, so that no listener sees a half-updated
// view.
void TRecordsViewEh::DataEvent(TMemoryRecordEh* rec, Integer index, TRecordsListNotification action) {
  inherited::DataEvent(rec, index, action);
  // While filtering is disabled the view ignores the change altogether, so its lists do not follow
  // the store.
  if (FDisableFilterCount >= 1) return;

  // Refused changes are refused before the flat lists are touched.
  if (FViewAsTreeList && (action == rlnRecAddingEh || action == rlnRecChangingEh)) {
    // A record that names itself as parent would be its own ancestor too.
    if (IsSelfReference(rec) || FMemoryTreeList->CheckReferenceLoop(rec, Variant()))
      throw Exception(kReferenceLoop);
    return;
  }

  bool posted = false;
  TMemoryRecordEh* postRec = nullptr;
  Integer postIndex = -1;
  TRecordsListNotification postAction = action;
  // Only notes the event. It is sent at the very end, unless the tree asks for a list-changed
  // event instead.
  auto post = [&](TMemoryRecordEh* r, Integer i, TRecordsListNotification a) {
    posted = true;
    postRec = r;
    postIndex = i;
    postAction = a;
  };

  switch (action) {
    case rlnRecAddedEh: {
      TMemRecViewEh* item = InsertSortedListItem(rec, index);
      if (!FViewAsTreeList && IsRecordInFilter(rec, index, nullptr)) {
        Integer p = FindSortedInsertPos(FMemoryViewList, rec, -1);
        p = std::min(p, static_cast<Integer>(FMemoryViewList.size()));
        InsertViewItem(item, p);
        post(rec, p, rlnRecAddedEh);
      }
      break;
    }
    case rlnRecChangedEh:
    case rlnRecMarkedForDelEh: {
      // The row is taken out of the view before its new place is looked for, because its changed
      // value would disturb the search.
      Integer old = IndexInViewList(rec);
      TMemRecViewEh* item = ItemOfRecord(rec);
      if (old >= 0) FMemoryViewList.erase(FMemoryViewList.begin() + old);
      if (!item || FViewAsTreeList) break;
      Integer now = FindSortedInsertPos(FMemoryViewList, rec, old);
      if (IsRecordInFilter(rec, index, nullptr)) {
        now = std::min(now, static_cast<Integer>(FMemoryViewList.size()));
        InsertViewItem(item, now);
      } else {
        now = -1;
      }
      // Former and present row give the event: both present is a change, after a move if they
      // differ; only the new one is an addition and only the old one a deletion. A row going from
      // 3 to 7 is reported as moved from 3 to 7 and then as changed at 7. A record outside the
      // view before and after sends nothing.
      if (old >= 0 && now >= 0) {
        if (old != now) ViewRecordMoved(rec, old, now);
        post(rec, now, action);
      } else if (old < 0 && now >= 0) {
        post(rec, now, rlnRecAddedEh);
      } else if (old >= 0 && now < 0) {
        post(rec, old, rlnRecDeletedEh);
      }
      break;
    }
    case rlnRecDeletedEh: {
      Integer p = IndexInViewList(rec);
      if (p >= 0) {
        FMemoryViewList.erase(FMemoryViewList.begin() + p);
        post(rec, p, rlnRecDeletedEh);
      }
      // This frees the item, so it follows the removal from the view list. In tree mode it waits
      // until the tree has handled the deletion.
      if (!FViewAsTreeList) RemoveSortedListItem(rec, index);
      break;
    }
    case rlnListChangedEh:
      RefreshFilteredRecsList(false);
      post(rec, index, rlnListChangedEh);
      break;
    default:
      break;
  }

  if (FViewAsTreeList) {
    TreeDataEvent(rec, action);
    if (action == rlnRecDeletedEh) RemoveSortedListItem(rec, index);
  }

  // Done even if no event is waiting, as happens for a record that is not in the view.
  switch (action) {
    case rlnRecAddedEh:
    case rlnRecChangedEh:
    case rlnRecDeletedEh:
    case rlnListChangedEh:
    case rlnRecMarkedForDelEh:
      RecalcAggregates();
      break;
    default:
      break;
  }

  // A change in the tree can shift, show or hide many rows at once, so one list-changed event
  // replaces the event for the single record.
  if (FViewAsTreeList && FMemoryTreeList->GetVisibleItemsObsolete())
    ViewDataEvent(nullptr, -1, rlnListChangedEh);
  else if (posted)
    ViewDataEvent(postRec, postIndex, postAction);
}

// Carries one store change over to the tree and finishes by working out visibility from the
// affected node upwards. Events are left to DataEvent.
void TRecordsViewEh::TreeDataEvent(TMemoryRecordEh* rec, TRecordsListNotification action) {
  TMemoryTreeListEh* tree = FMemoryTreeList.get();
  switch (action) {
    case rlnRecAddedEh: {
      TMemRecViewEh* node =
          tree->AddChildAtKey(FTreeViewKeyFieldName, FTreeViewKeyFieldName, FTreeViewRefParentFieldName, rec);
      tree->UpdateNodeState(node, true);
      break;
    }
    case rlnRecChangedEh: {
      TMemRecViewEh* node = tree->NodeOfRecord(rec);
      if (!node) break;
      tree->UpdateParent(node, FTreeViewKeyFieldName, FTreeViewRefParentFieldName, rec, true);
      tree->UpdateNodeState(node, true);
      break;
    }
    case rlnRecDeletedEh:
    case rlnRecMarkedForDelEh: {
      TMemRecViewEh* node = tree->NodeOfRecord(rec);
      if (!node) break;
      std::vector<TMemoryRecordEh*> orphans;
      // The descendants are listed before the subtree is taken apart, as the links that lead to
      // them are cut in that step.
      tree->GetRecordsList(orphans, node, true);
      auto* parent = node->GetNodeParent();
      // The descendants' nodes are kept and reattached, not freed and made anew.
      tree->KeepSubtree(node);
      tree->DeleteNode(node, true);
      // The deleted record has no node any more, so its direct children go to the top unless
      // another record has the same key. Deeper ones follow after their parents and find them
      // again.
      for (TMemoryRecordEh* orphan : orphans)
        tree->AddChildAtKey(String(), FTreeViewKeyFieldName, FTreeViewRefParentFieldName, orphan);
      tree->FreeKeptNodes();
      tree->UpdateNodeState(parent, true);
      break;
    }
    case rlnListChangedEh:
      RebuildMemoryTreeList();
      RefreshFilteredRecsTreeList();
      break;
    default:
      break;
  }
}

// Values have not changed here, only store positions. That matters for rows whose sort fields are
// equal and for lists without an order.
void TRecordsViewEh::RecordMoved(TMemoryRecordEh* rec, Integer oldIndex, Integer newIndex) {
  inherited::RecordMoved(rec, oldIndex, newIndex);
  if (FDisableFilterCount >= 1) return;
  if (FViewAsTreeList) {
    TMemRecViewEh* node = FMemoryTreeList->NodeOfRecord(rec);
    if (!node) return;
    TMemRecViewEh* parent = node->GetNodeParent();
    TMemRecViewEh* before = nullptr;
    // Looks for the first sibling whose record comes later in the store; the node goes in front of
    // it, or to the end when there is none. The parent stays the same.
    for (Integer i = 0; i < parent->GetCount() && !before; ++i) {
      auto* sibling = parent->GetNodeItem(i);
      if (sibling != node && sibling->GetRec()->GetIndex() > rec->GetIndex()) before = sibling;
    }
    if (before)
      FMemoryTreeList->MoveTo(node, before, naInsertEh, true);
    else
      FMemoryTreeList->MoveTo(node, parent, naAddChildEh, true);
    ViewDataEvent(nullptr, -1, rlnListChangedEh);
    return;
  }
  // The sorted list follows the store's order: its items shift like the records did.
  if (TMemRecViewEh* item = ItemOfRecord(rec)) {
    // The item is taken out before the search, which needs a list without the record being placed.
    auto from = std::find(FSorderViewList.begin(), FSorderViewList.end(), item);
    if (from != FSorderViewList.end()) {
      FSorderViewList.erase(from);
      Integer to = FindSortedInsertPos(FSorderViewList, rec, -1);
      FSorderViewList.insert(FSorderViewList.begin() + to, item);
      FSortedListIndexesObsolete = true;
    }
  }
  Integer from = IndexInViewList(rec);
  if (from < 0) return;
  TMemRecViewEh* item = FMemoryViewList[static_cast<size_t>(from)];
  FMemoryViewList.erase(FMemoryViewList.begin() + from);
  // The former row serves as the hint, so a row whose neighbours still fit keeps its place without
  // a search.
  Integer to = FindSortedInsertPos(FMemoryViewList, rec, from);
  FMemoryViewList.insert(FMemoryViewList.begin() + to, item);
  if (from != to) ViewDataEvent(nullptr, -1, rlnListChangingEh);
}

// Runs over the rows that Count covers, so in tree mode rows under collapsed nodes are left out.
// Function names are compared exactly and must be in capitals.
Variant TRecordsViewEh::CalcAggrFieldFunc(const String& fieldName, const String& aggrFuncName) {
  // Counts rows, whether or not their fields hold values, and comes before the field lookup
  // because the star is no field name. COUNT of a named field counts only the rows with a value
  // there.
  if (fieldName == u"*" && aggrFuncName == u"COUNT") return Variant(Count());
  TMTDataStructEh* ds = GetDataStruct();
  Integer field = ds ? ds->FieldIndex(fieldName) : -1;
  if (field < 0) throw Exception(u"Invalid field name: " + fieldName);
  if (aggrFuncName != u"SUM" && aggrFuncName != u"COUNT" && aggrFuncName != u"MIN" &&
      aggrFuncName != u"MAX" && aggrFuncName != u"AVG")
    throw Exception(u"Unsupported aggrigate function: " + aggrFuncName);
  // Sums and counts start from 0 and stay there when no row has a value; MIN and MAX start from
  // Null and stay Null in that case.
  Variant result = Variant(0);
  Variant running = Null();
  Integer counted = 0;
  for (Integer row = 0; row < Count(); ++row) {
    Variant v = GetValue(row, field);
    if (VarIsNull(v) || VarIsEmpty(v)) continue;
    ++counted;
    if (aggrFuncName == u"SUM" || aggrFuncName == u"AVG")
      result = result + v;
    else if (aggrFuncName == u"COUNT")
      result = result + Variant(1);
    else if (aggrFuncName == u"MIN") {
      if (VarIsNull(running) || v < running) running = v;
    } else if (VarIsNull(running) || v > running) {
      running = v;
    }
  }
  // For the values 2, none and 4, AVG divides 6 by the two values present and gives 3. The sum is
  // converted to a floating number first, so whole numbers keep their fraction.
  if (aggrFuncName == u"MIN" || aggrFuncName == u"MAX") return running;
  // The average of the values present; no value, no average.
  if (aggrFuncName == u"AVG")
    return counted == 0 ? Null() : Variant(VarAsType(result, varDouble).AsDouble() / counted);
  return result;
}

// ---------------------------------------------------------------- TViewAwareNotificatorEh

void TViewAwareNotificatorEh::JoinDataObject(TComponent* dataObject) {
  // A notificator attached to a view hears the view's rows and indexes. Any other data object is
  // joined in the inherited way.
  if (auto* view = dynamic_cast<TRecordsViewEh*>(dataObject)) {
    view->AddNotificator(this);
    return;
  }
  inherited::JoinDataObject(dataObject);
}

void TViewAwareNotificatorEh::LeaveDataObject(TComponent* dataObject) {
  // Uses the same test as joining, so the notificator leaves the list it had entered.
  if (auto* view = dynamic_cast<TRecordsViewEh*>(dataObject)) {
    view->RemoveNotificator(this);
    return;
  }
  inherited::LeaveDataObject(dataObject);
}
