// The generic in-memory tree of the grid library: nodes with levels, sibling indexes, expansion,
// visibility and a lazily built list of visible children; titles, grouping and record trees derive from it.
#pragma once

#include <vector>

#include "platform/classes/Component.h"
#include "platform/classes/Delegate.h"
#include "platform/classes/Object.h"
#include "platform/rtl/Types.h"

// Keeps a tree as nodes that each hold an ordered list of child pointers, under a root that the
// tree list creates and that is not an item itself. The tree list makes nodes, attaches or moves
// them and sets parent, index and level around the nodes' own list operations. Freeing a node
// frees its branch. Changes to visibility or to the child list mark a cache in the parent, which
// is rebuilt at the next query. Walks by sibling use the stored indexes, so after changes made
// without reindexing ReIndexChildren must run first.
class TBaseTreeNodeEh;
class TTreeListEh;

using TTreeNodeClassEh = TClass;

// Where a node goes relative to the destination: last or first among its siblings, last or first
// among its children, directly before it, or directly after it.
enum TNodeAttachModeEh { naAddEh, naAddFirstEh, naAddChildEh, naAddChildFirstEh, naInsertEh, naAddAfterEh };

// Negative when Node1 goes first.
using TCompareNodesEh =
    TDelegate<Integer(TBaseTreeNodeEh* Node1, TBaseTreeNodeEh* Node2, TObject* ParamSort)>;
using TTreeNodeNotifyEvent = TDelegate<void(TBaseTreeNodeEh* Sender)>;
using TTreeNodeNotifyResultEvent = TDelegate<bool(TBaseTreeNodeEh* Sender)>;
using TTreeNodeIterativeEvent = TDelegate<void(TBaseTreeNodeEh* Sender, TObject* Param)>;

class TBaseTreeNodeEh : public TPersistent {
  KIV_CLASS(TBaseTreeNodeEh, TPersistent)
 public:
  using TNodeList = std::vector<TBaseTreeNodeEh*>;

  TBaseTreeNodeEh();
  // Frees the whole subtree; does not detach the node from its parent.
  ~TBaseTreeNodeEh() override;

  Integer GetCount() const { return static_cast<Integer>(FItems.size()); }
  // Range-checked: a negative index turns into a huge size_t and throws like one past the end.
  TBaseTreeNodeEh* GetItem(Integer index) const { return FItems.at(static_cast<size_t>(index)); }
  const TNodeList& Items() const { return FItems; }
  // Not const, as it may rebuild the cache; the same holds for the two queries that follow.
  Integer GetVisibleCount();
  TBaseTreeNodeEh* GetVisibleItem(Integer index);
  bool GetHasVisibleChildren();
  // A flag the tree list sets when attaching and detaching; Add, Insert and Delete alone do not
  // update it.
  bool GetHasChildren() const { return FHasChildren; }

  bool GetExpanded() const { return FExpanded; }
  void SetExpanded(bool value);
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool value);
  const String& GetText() const { return FText; }
  void SetText(const String& value) { FText = value; }
  // A plain pointer for the user of the tree, which the node does not free.
  TObject* GetData() const { return FData; }
  void SetData(TObject* value) { FData = value; }
  Integer GetLevel() const { return FLevel; }
  Integer GetIndex() const { return FIndex; }
  // Refreshed only when the visible list is rebuilt, and not for hidden nodes.
  Integer GetVisibleIndex() const { return FVisibleIndex; }
  TBaseTreeNodeEh* GetParent() const { return FParent; }
  TTreeListEh* GetTreeList() const { return FOwner; }

  // Child list primitives; the tree list sets parent, level and indexes around them.
  Integer Add(TBaseTreeNodeEh* node);
  void Insert(Integer index, TBaseTreeNodeEh* node);
  void Delete(Integer index);
  void ExchangeItems(Integer index1, Integer index2);
  void SetLevel(Integer value);
  // True when node is this node or one of its ancestors below the root.
  bool IsInSubtreeOf(const TBaseTreeNodeEh* node) const;

  // Asks the tree list, and through it OnExpandedChanging; false keeps the node as it is. A node
  // without an owner agrees.
  virtual bool ExpandedChanging();
  virtual bool VisibleChanging();
  virtual void VisibleItemsBecomeObsolete();
  // Called on the parent after a child's visible flag has changed.
  virtual void ChildVisibleChanged(TBaseTreeNodeEh* node);
  virtual void ClearItems();
  virtual void ExpandedChanged();
  // Sorts the children, and with aRecurse each level below within its own parent; nodes do not
  // change parents.
  virtual void SortData(const TCompareNodesEh& compareProg, TObject* paramSort, bool aRecurse);
  virtual void VisibleChanged();

 protected:
  friend class TTreeListEh;

  // The item list itself serves as the visible list while every child is visible.
  const TNodeList& GetVisibleItemsList();
  void BuildVisibleItems();
  void CheckSameOwner(const TBaseTreeNodeEh* node) const;
  void QuickSort(Integer l, Integer r, const TCompareNodesEh& compareProg, TObject* paramSort);

  // Largest first: trees of a million nodes feel every padding byte.
  TObject* FData = nullptr;
  // Set when the tree list creates the node; decides which nodes may be joined and which level
  // limit applies.
  TTreeListEh* FOwner = nullptr;
  TBaseTreeNodeEh* FParent = nullptr;
  TNodeList FItems;
  TNodeList FVisibleItems;
  String FText;
  // Position in the parent's FItems, correct only after renumbering; NewNode sets -1 for a node
  // not yet attached.
  Integer FIndex = 0;
  Integer FLevel = 0;
  // Equal to the item count when no child is hidden; meaningful only while FVisibleItemsObsolete
  // is false.
  Integer FVisibleCount = 0;
  Integer FVisibleIndex = 0;
  bool FExpanded = false;
  bool FHasChildren = false;
  bool FHasVisibleChildren = false;
  bool FVisible = true;
  // Starts false because a new node has no children and its zero count is already right.
  bool FVisibleItemsObsolete = false;
};

class TTreeListEh : public TComponent {
  KIV_CLASS(TTreeListEh, TComponent)
 public:
  TTreeListEh() : TTreeListEh(TBaseTreeNodeEh::StaticClass()) {}
  explicit TTreeListEh(TTreeNodeClassEh itemClass);
  ~TTreeListEh() override;

  TBaseTreeNodeEh* GetRoot() const { return FRoot; }
  // The class every node of the list is created from, the root included.
  TTreeNodeClassEh GetItemClass() const { return FItemClass; }
  Integer GetMaxLevel() const { return FMaxLevel; }
  // Applies to later attaches and level changes; nodes already deeper are not checked again.
  void SetMaxLevel(Integer value) { FMaxLevel = value; }

  TBaseTreeNodeEh* NewNode(const String& text, TObject* data);
  TBaseTreeNodeEh* AddChild(const String& text, TBaseTreeNodeEh* parent, TObject* data);
  // Ignores a null node and the root; a null destination means the root. Throws when the owners
  // differ or the branch would pass the level limit.
  void AddNode(TBaseTreeNodeEh* node, TBaseTreeNodeEh* destination, TNodeAttachModeEh mode, bool reIndex);
  // Afterwards the caller is responsible for the node and its branch.
  void DetachNode(TBaseTreeNodeEh* node, bool reIndex);
  void DeleteChildren(TBaseTreeNodeEh* node);
  void DeleteNode(TBaseTreeNodeEh* node, bool reIndex);
  void Clear();
  void Expand(TBaseTreeNodeEh* node, bool recurse);
  void Collapse(TBaseTreeNodeEh* node, bool recurse);
  TBaseTreeNodeEh* FindNodeByData(TBaseTreeNodeEh* startNode, TObject* data) const;

  TBaseTreeNodeEh* GetFirstChild(TBaseTreeNodeEh* node) const;
  TBaseTreeNodeEh* GetLastChild(TBaseTreeNodeEh* node) const;
  TBaseTreeNodeEh* GetNextSibling(TBaseTreeNodeEh* node) const;
  TBaseTreeNodeEh* GetPrevSibling(TBaseTreeNodeEh* node) const;
  // Looks at the child list itself, not at the FHasChildren flag; null asks about the root.
  bool HasChildNodes(TBaseTreeNodeEh* node) const;
  TBaseTreeNodeEh* GetFirst() const;
  TBaseTreeNodeEh* GetNextVisibleSibling(TBaseTreeNodeEh* node) const;
  TBaseTreeNodeEh* GetPriorVisibleSibling(TBaseTreeNodeEh* node) const;

  TBaseTreeNodeEh* GetNext(TBaseTreeNodeEh* node) const;
  TBaseTreeNodeEh* GetPrevious(TBaseTreeNodeEh* node) const;
  TBaseTreeNodeEh* GetLast(TBaseTreeNodeEh* node = nullptr) const;
  TBaseTreeNodeEh* GetFirstVisible() const;
  // considerCollapsed skips what lies under collapsed nodes; without it only the visible flags
  // count. Also works from a hidden node, giving the next displayed one after its branch.
  TBaseTreeNodeEh* GetNextVisible(TBaseTreeNodeEh* node, bool considerCollapsed) const;
  bool GetPathVisible(TBaseTreeNodeEh* node, bool considerCollapsed) const;
  TBaseTreeNodeEh* GetVisibleAncestor(TBaseTreeNodeEh* node, bool considerCollapsed) const;

  void ReIndexChildren(TBaseTreeNodeEh* node, bool recurse, Integer fromIndex, Integer toIndex);

  virtual Integer CompareTreeNodes(TBaseTreeNodeEh* node1, TBaseTreeNodeEh* node2, TObject* paramSort);
  virtual bool ExpandedChanging(TBaseTreeNodeEh* node);
  virtual void ExpandedChanged(TBaseTreeNodeEh* node);
  // Moves a node with its branch inside the tree. Throws when the destination is the node itself
  // or lies below it.
  virtual void MoveTo(TBaseTreeNodeEh* node, TBaseTreeNodeEh* destination, TNodeAttachModeEh mode,
                      bool reIndex);
  virtual void SortData(const TCompareNodesEh& compareProg, TObject* paramSort, bool aRecurse);
  // Hook for derived trees, called once the lists are updated. An attach passes -1 and null; a
  // detach passes the former index and parent. MoveTo takes the node out itself, so an override
  // sees only the attach side of a move.
  virtual void NodeAttachmentChanged(TBaseTreeNodeEh* node, bool detached, Integer oldIndex,
                                     TBaseTreeNodeEh* oldParent);

  TTreeNodeNotifyEvent OnExpandedChanged;
  // Returning false refuses the change; with no handler set, every change is allowed.
  TTreeNodeNotifyResultEvent OnExpandedChanging;

 protected:
  void CheckLevelFits(const TBaseTreeNodeEh* node, const TBaseTreeNodeEh* newParent) const;
  TBaseTreeNodeEh* AttachParentOf(TBaseTreeNodeEh* destination, TNodeAttachModeEh mode) const;

  TTreeNodeClassEh FItemClass;
  Integer FMaxLevel = 1000;
  // Owned by the list and kept by Clear. It takes no part in the walks, which stop on reaching it.
  TBaseTreeNodeEh* FRoot = nullptr;
};
