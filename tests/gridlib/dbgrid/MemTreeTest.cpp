// Tests of the generic tree list: attach modes, moves and loops, levels, visibility, expansion,
// sorting and the walks.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "gridlib/dbgrid/MemTreeEh.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"

namespace {

// Node texts of a walk, joined by spaces.
std::string Walk(TTreeListEh&, const std::function<TBaseTreeNodeEh*(TBaseTreeNodeEh*)>& next,
                 TBaseTreeNodeEh* first) {
  // The walk stops when the step function returns null, so an empty tree gives an empty string.
  // Starting from the root would loop for ever with GetNext, which returns the root for the root.
  std::string out;
  for (TBaseTreeNodeEh* n = first; n; n = next(n))
    out += (out.empty() ? "" : " ") + StringToUtf8(n->GetText());
  return out;
}

// One level deep, in child order; a node without children gives an empty string.
std::string Children(TBaseTreeNodeEh* node) {
  std::string out;
  for (Integer i = 0; i < node->GetCount(); ++i)
    out += (i ? " " : "") + StringToUtf8(node->GetItem(i)->GetText());
  return out;
}

// Levels, indexes and parents agree everywhere below node.
void ExpectConsistent(TBaseTreeNodeEh* node) {
  // The stored index is compared with the real position in the parent's list, which is how a
  // missed re-index shows up. The level of the starting node itself is taken as given.
  for (Integer i = 0; i < node->GetCount(); ++i) {
    TBaseTreeNodeEh* child = node->GetItem(i);
    EXPECT_EQ(child->GetParent(), node);
    EXPECT_EQ(child->GetIndex(), i);
    EXPECT_EQ(child->GetLevel(), node->GetLevel() + 1);
    ExpectConsistent(child);
  }
}

// a
//   a1
//   a2
//     a21
// b
// c
struct SmallTree {
  // Members are initialised in the order written, so the tree has to stay first and each parent
  // has to come before its children. The pointers go stale once their node is deleted or the tree
  // is cleared.
  TTreeListEh tree;
  TBaseTreeNodeEh* a = tree.AddChild(u"a", nullptr, nullptr);
  TBaseTreeNodeEh* a1 = tree.AddChild(u"a1", a, nullptr);
  TBaseTreeNodeEh* a2 = tree.AddChild(u"a2", a, nullptr);
  TBaseTreeNodeEh* a21 = tree.AddChild(u"a21", a2, nullptr);
  TBaseTreeNodeEh* b = tree.AddChild(u"b", nullptr, nullptr);
  TBaseTreeNodeEh* c = tree.AddChild(u"c", nullptr, nullptr);

  std::string All() {
    return Walk(
        tree, [&](TBaseTreeNodeEh* n) { return tree.GetNext(n); }, tree.GetFirst());
  }
  // With considerCollapsed true, nodes under a collapsed parent are left out; with false, only the
  // visible flags count.
  std::string Shown(bool considerCollapsed) {
    return Walk(
        tree, [&](TBaseTreeNodeEh* n) { return tree.GetNextVisible(n, considerCollapsed); },
        tree.GetFirstVisible());
  }
};

}  // namespace

TEST(TreeList, NewTreeIsEmptyAndAddChildNumbersTopLevel) {
  TTreeListEh tree;
  // The root exists from the start at level 0, but the walks do not return it, so an empty tree
  // has a null first and last node. A null parent in AddChild means the root.
  EXPECT_EQ(tree.GetRoot()->GetLevel(), 0);
  EXPECT_EQ(tree.GetFirst(), nullptr);
  EXPECT_EQ(tree.GetFirstVisible(), nullptr);
  EXPECT_EQ(tree.GetLast(), nullptr);
  TBaseTreeNodeEh* x = tree.AddChild(u"x", nullptr, nullptr);
  TBaseTreeNodeEh* y = tree.AddChild(u"y", nullptr, nullptr);
  EXPECT_EQ(x->GetLevel(), 1);
  EXPECT_EQ(y->GetIndex(), 1);
  EXPECT_EQ(y->GetParent(), tree.GetRoot());
  EXPECT_TRUE(tree.GetRoot()->GetHasChildren());
}

TEST(TreeList, AttachModesPlaceNodesAsTheModeSays) {
  struct Case {
    TNodeAttachModeEh mode;
    const char* destination;
    const char* topAfter;
    const char* aAfter;
  };
  // The same mode can change either list, depending on the destination: naInsertEh at a2 gives "a1
  // n a2" under a, while at b it puts n on the top level as "a n b c".
  const Case cases[] = {
      {naAddEh, "a1", "a b c", "a1 a2 n"},      {naAddFirstEh, "a2", "a b c", "n a1 a2"},
      {naAddChildEh, "a", "a b c", "a1 a2 n"},  {naAddChildFirstEh, "a", "a b c", "n a1 a2"},
      {naInsertEh, "a2", "a b c", "a1 n a2"},   {naAddAfterEh, "a1", "a b c", "a1 n a2"},
      {naAddAfterEh, "a2", "a b c", "a1 a2 n"}, {naInsertEh, "b", "a n b c", "a1 a2"},
      {naAddAfterEh, "c", "a b c n", "a1 a2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.destination) + " mode " + std::to_string(c.mode));
    SmallTree t;
    // The starting value does not matter: each destination named in the table is in the tree, so
    // the loop below replaces it.
    TBaseTreeNodeEh* destination = t.tree.FindNodeByData(nullptr, nullptr);
    for (TBaseTreeNodeEh* n = t.tree.GetFirst(); n; n = t.tree.GetNext(n))
      if (StringToUtf8(n->GetText()) == c.destination) destination = n;
    TBaseTreeNodeEh* node = t.tree.NewNode(u"n", nullptr);
    // A node that has not been attached yet has index -1.
    EXPECT_EQ(node->GetIndex(), -1);
    t.tree.AddNode(node, destination, c.mode, true);
    EXPECT_EQ(Children(t.tree.GetRoot()), c.topAfter);
    EXPECT_EQ(Children(t.a), c.aAfter);
    ExpectConsistent(t.tree.GetRoot());
  }
}

TEST(TreeList, RootAsDestinationTakesOnlyChildModes) {
  struct Recorder : TTreeListEh {
    int calls = 0;
    void NodeAttachmentChanged(TBaseTreeNodeEh*, bool, Integer, TBaseTreeNodeEh*) override { ++calls; }
  } tree;
  for (TNodeAttachModeEh mode : {naAddEh, naAddFirstEh, naInsertEh, naAddAfterEh}) {
    // A refused node stays with the caller, so the smart pointer has to free it.
    std::unique_ptr<TBaseTreeNodeEh> node(tree.NewNode(u"n", nullptr));
    tree.AddNode(node.get(), tree.GetRoot(), mode, true);
    EXPECT_EQ(tree.GetRoot()->GetCount(), 0);
  }
  // A refused attachment must not notify either.
  EXPECT_EQ(tree.calls, 0);
  TBaseTreeNodeEh* x = tree.AddChild(u"x", nullptr, nullptr);
  EXPECT_EQ(tree.calls, 1);
  // A forwarded mode notifies once for each nested call.
  tree.AddNode(tree.NewNode(u"y", nullptr), x, naAddEh, true);
  // One call came from adding x and two from y, since adding beside x is passed on as a nested
  // call.
  EXPECT_EQ(tree.calls, 3);
}

TEST(TreeList, InsertWithoutReIndexLeavesLaterIndexesStale) {
  SmallTree t;
  // With re-indexing off, n takes position 1 and pushes a2 to position 2, yet a2 still reports 1
  // until ReIndexChildren runs. After such inserts, indexes cannot be relied on before that call.
  t.tree.AddNode(t.tree.NewNode(u"n", nullptr), t.a1, naAddAfterEh, false);
  EXPECT_EQ(Children(t.a), "a1 n a2");
  EXPECT_EQ(t.a2->GetIndex(), 1);
  t.tree.ReIndexChildren(t.a, false, -1, -1);
  EXPECT_EQ(t.a2->GetIndex(), 2);
}

TEST(TreeList, NodesOfAnotherTreeAreRefused) {
  TTreeListEh one, two;
  TBaseTreeNodeEh* parent = one.AddChild(u"p", nullptr, nullptr);
  // Ownership stays here because the node is never attached. Being declared after both trees, it
  // is also freed before them.
  std::unique_ptr<TBaseTreeNodeEh> stranger(two.NewNode(u"s", nullptr));
  try {
    one.AddNode(stranger.get(), parent, naAddChildEh, true);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"TBaseTreeNodeEh.Add: Tree nodes can not has different Owners");
  }
  EXPECT_EQ(parent->GetCount(), 0);
  EXPECT_EQ(stranger->GetParent(), nullptr);
}

TEST(TreeList, MoveIntoOwnSubtreeIsRefusedAndChangesNothing) {
  SmallTree t;
  const std::string before = t.All();
  // Three destinations by three modes, less the one legal pair, makes eight refusals. Inserting
  // before a2 counts as a loop because the new parent would be a itself.
  for (TBaseTreeNodeEh* destination : {t.a, t.a2, t.a21}) {
    for (TNodeAttachModeEh mode : {naAddChildEh, naAddChildFirstEh, naInsertEh}) {
      if (destination == t.a && mode == naInsertEh) continue;  // a sibling of a, not inside it
      try {
        t.tree.MoveTo(t.a, destination, mode, true);
        FAIL() << StringToUtf8(destination->GetText());
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Reference-loop found");
      }
    }
  }
  EXPECT_EQ(t.All(), before);
  ExpectConsistent(t.tree.GetRoot());
}

TEST(TreeList, MoveCarriesTheSubtreeAndItsLevels) {
  SmallTree t;
  // Both a and c are on level 1, so a2 stays on level 2 and a21 on level 3 after the move.
  t.tree.MoveTo(t.a2, t.c, naAddChildEh, true);
  EXPECT_EQ(Children(t.a), "a1");
  EXPECT_EQ(Children(t.c), "a2");
  EXPECT_EQ(t.a21->GetLevel(), 3);
  EXPECT_TRUE(t.c->GetHasChildren());
  // The destination is a sibling here, not a parent: a1 goes to the end of the top level, which
  // leaves a without children.
  t.tree.MoveTo(t.a1, t.a, naAddEh, true);
  EXPECT_FALSE(t.a->GetHasChildren());
  EXPECT_EQ(Children(t.tree.GetRoot()), "a b c a1");
  // Moving among siblings of the same parent keeps indexes right.
  t.tree.MoveTo(t.a1, t.b, naInsertEh, true);
  EXPECT_EQ(Children(t.tree.GetRoot()), "a a1 b c");
  // Taking a out first shifts c from position 3 to 2, so the target place has to allow for the
  // removal.
  t.tree.MoveTo(t.a, t.c, naAddAfterEh, true);
  EXPECT_EQ(Children(t.tree.GetRoot()), "a1 b c a");
  ExpectConsistent(t.tree.GetRoot());
}

TEST(TreeList, MaxLevelAllowsAThousandAndRefusesMoreLeavingTreeUnchanged) {
  TTreeListEh tree;
  TBaseTreeNodeEh* node = nullptr;
  // The first pass has a null parent and lands on level 1, so i equals the level of the node it
  // adds.
  for (int i = 1; i <= 1000; ++i) node = tree.AddChild(u"n", node, nullptr);
  EXPECT_EQ(node->GetLevel(), 1000);
  try {
    tree.AddChild(u"deep", node, nullptr);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"TBaseTreeNodeEh.SetLevel: Max level exceed - 1000");
  }
  EXPECT_EQ(node->GetCount(), 0);
  // A subtree that would overflow below its new parent stays where it was.
  TBaseTreeNodeEh* top = tree.AddChild(u"top", nullptr, nullptr);
  TBaseTreeNodeEh* below = tree.AddChild(u"below", top, nullptr);
  // The new parent is on level 999, so top itself would fit on level 1000. It is below, on level
  // 1001, that breaks the limit, so the whole subtree has to be checked before anything moves.
  EXPECT_THROW(tree.MoveTo(top, node->GetParent(), naAddChildEh, true), Exception);
  EXPECT_EQ(top->GetParent(), tree.GetRoot());
  EXPECT_EQ(top->GetLevel(), 1);
  EXPECT_EQ(below->GetLevel(), 2);
  // The two are the head of the long chain and top.
  EXPECT_EQ(tree.GetRoot()->GetCount(), 2);
}

TEST(TreeList, HidingAChildUpdatesTheVisibleList) {
  SmallTree t;
  TBaseTreeNodeEh* root = t.tree.GetRoot();
  EXPECT_EQ(root->GetVisibleCount(), 3);
  t.b->SetVisible(false);
  EXPECT_EQ(root->GetVisibleCount(), 2);
  // Positions in the visible list close up: with b hidden, c moves from 2 to 1.
  EXPECT_EQ(root->GetVisibleItem(1), t.c);
  EXPECT_EQ(t.tree.GetNextVisibleSibling(t.a), t.c);
  EXPECT_EQ(t.tree.GetPriorVisibleSibling(t.c), t.a);
  t.b->SetVisible(true);
  EXPECT_EQ(root->GetVisibleCount(), 3);
  EXPECT_EQ(root->GetVisibleItem(1), t.b);
  EXPECT_EQ(t.tree.GetNextVisibleSibling(t.a), t.b);
  t.a1->SetVisible(false);
  t.a2->SetVisible(false);
  EXPECT_FALSE(t.a->GetHasVisibleChildren());
}

TEST(TreeList, ExpandAndCollapseWithTheChangingVeto) {
  SmallTree t;
  // Null stands for the whole tree. Nodes without children, such as a1 and b, stay unexpanded, and
  // so does the root.
  t.tree.Expand(nullptr, true);
  EXPECT_TRUE(t.a->GetExpanded());
  EXPECT_TRUE(t.a2->GetExpanded());
  EXPECT_FALSE(t.a1->GetExpanded());
  EXPECT_FALSE(t.b->GetExpanded());
  EXPECT_FALSE(t.tree.GetRoot()->GetExpanded());
  int changed = 0;
  // Set after the expansion above, so the counter sees the collapse alone.
  t.tree.OnExpandedChanged = [&](TBaseTreeNodeEh*) { ++changed; };
  // Returning false vetoes the change for that node: a2 stays expanded and sends no changed event,
  // which leaves the single one from a.
  t.tree.OnExpandedChanging = [&](TBaseTreeNodeEh* n) { return n != t.a2; };
  t.tree.Collapse(nullptr, true);
  EXPECT_FALSE(t.a->GetExpanded());
  EXPECT_TRUE(t.a2->GetExpanded());
  EXPECT_EQ(changed, 1);
}

TEST(TreeList, WalksOverAllAndOverDisplayedNodes) {
  SmallTree t;
  EXPECT_EQ(t.All(), "a a1 a2 a21 b c");
  EXPECT_EQ(Walk(
                t.tree, [&](TBaseTreeNodeEh* n) { return t.tree.GetPrevious(n); }, t.tree.GetLast()),
            "c b a21 a2 a1 a");
  EXPECT_EQ(t.tree.GetNext(t.tree.GetRoot()), t.tree.GetRoot());
  EXPECT_EQ(t.Shown(true), "a b c");
  EXPECT_EQ(t.Shown(false), "a a1 a2 a21 b c");
  // Without recursion a2 stays collapsed, so a21 is still missing from the shown nodes.
  t.tree.Expand(t.a, false);
  EXPECT_EQ(t.Shown(true), "a a1 a2 b c");
  t.tree.Expand(nullptr, true);
  EXPECT_EQ(t.Shown(true), "a a1 a2 a21 b c");
  t.tree.Collapse(t.a2, false);
  EXPECT_EQ(t.Shown(true), "a a1 a2 b c");
  EXPECT_EQ(t.Shown(false), "a a1 a2 a21 b c");
  // Hiding a2 takes a21 out as well, even when collapsing is ignored, because a hidden node hides
  // its whole branch.
  t.a2->SetVisible(false);
  EXPECT_EQ(t.Shown(false), "a a1 b c");
  t.a->SetVisible(false);
  EXPECT_EQ(t.Shown(true), "b c");
  // From a node that is not shown the walk goes on after its hidden branch.
  EXPECT_EQ(t.tree.GetNextVisible(t.a21, true), t.b);
  EXPECT_EQ(t.tree.GetNextVisible(nullptr, true), nullptr);
}

// A hidden or collapsed branch inside a displayed node ends where its later siblings begin: the walk
// neither skips them nor starts the displayed parent over.
TEST(TreeList, WalkFromAHiddenNodeGoesOnWithItsLaterSiblings) {
  SmallTree t;
  t.tree.Expand(nullptr, true);
  t.a1->SetVisible(false);
  // The starting node may itself be hidden; the walk still finds its place among the siblings.
  EXPECT_EQ(t.tree.GetNextVisible(t.a1, true), t.a2);
  EXPECT_EQ(t.tree.GetNextVisible(t.a1, false), t.a2);
  t.a1->SetVisible(true);
  // Added last under a, so it is the later sibling that a walk leaving the a2 branch has to reach.
  TBaseTreeNodeEh* a3 = t.tree.AddChild(u"a3", t.a, nullptr);
  t.tree.Collapse(t.a2, false);
  EXPECT_EQ(t.tree.GetNextVisible(t.a21, true), a3) << "a21 sits in the collapsed a2";
  t.a2->SetVisible(false);
  EXPECT_EQ(t.tree.GetNextVisible(t.a21, false), a3) << "a21 sits in the hidden a2";
}

TEST(TreeList, FindNodeByDataSearchesBelowTheStartOnly) {
  TTreeListEh tree;
  TObject one, two;
  TBaseTreeNodeEh* p = tree.AddChild(u"p", nullptr, &one);
  TBaseTreeNodeEh* q = tree.AddChild(u"q", p, &two);
  EXPECT_EQ(tree.FindNodeByData(nullptr, &two), q);
  // The start node holds this very data and is still not found, since the search covers its
  // descendants and not the node itself.
  EXPECT_EQ(tree.FindNodeByData(p, &one), nullptr);
  EXPECT_EQ(tree.FindNodeByData(p, &two), q);
}

TEST(TreeList, SortKeepsIndexesAndSortsRecursively) {
  TTreeListEh tree;
  // A fixed seed gives the same tree on each run. With 200 top nodes and 50 possible values,
  // duplicates are certain.
  std::mt19937 random(7);
  for (int i = 0; i < 200; ++i) {
    TBaseTreeNodeEh* top = tree.AddChild(IntToStr(static_cast<int>(random() % 50)), nullptr, nullptr);
    for (int j = 0; j < 5; ++j) tree.AddChild(IntToStr(static_cast<int>(random() % 50)), top, nullptr);
  }
  auto byNumber = [](TBaseTreeNodeEh* x, TBaseTreeNodeEh* y, TObject*) -> Integer {
    // Values lie between 0 and 49, so the subtraction cannot overflow.
    return StrToInt(x->GetText()) - StrToInt(y->GetText());
  };
  tree.SortData(byNumber, nullptr, true);
  ExpectConsistent(tree.GetRoot());
  for (TBaseTreeNodeEh* n = tree.GetFirst(); n; n = tree.GetNext(n)) {
    // GetNext also enters the children, so neighbours are compared on both levels, which shows
    // that the sort was recursive.
    if (TBaseTreeNodeEh* next = tree.GetNextSibling(n)) {
      EXPECT_LE(StrToInt(n->GetText()), StrToInt(next->GetText()));
    }
  }
  // An all-equal comparison still leaves a consistent permutation.
  tree.SortData([](TBaseTreeNodeEh*, TBaseTreeNodeEh*, TObject*) -> Integer { return 0; }, nullptr, true);
  ExpectConsistent(tree.GetRoot());
  EXPECT_EQ(tree.GetRoot()->GetCount(), 200);
}

TEST(TreeList, DeleteAndDetachKeepTheRestConsistent) {
  SmallTree t;
  // The branch goes with its node, so neither a2 nor a21 may be used after this.
  t.tree.DeleteNode(t.a2, true);
  EXPECT_EQ(t.All(), "a a1 b c");
  // Detaching takes b out of the list without freeing it, so the caller has to own it from here.
  t.tree.DetachNode(t.b, true);
  std::unique_ptr<TBaseTreeNodeEh> b(t.b);
  EXPECT_EQ(Children(t.tree.GetRoot()), "a c");
  EXPECT_EQ(t.c->GetIndex(), 1);
  // A detached node still reports its old parent, so GetParent does not prove that a node is in
  // the tree.
  EXPECT_EQ(b->GetParent(), t.tree.GetRoot());
  t.tree.DeleteNode(t.a1, true);
  EXPECT_FALSE(t.a->GetHasChildren());
  t.tree.Clear();
  EXPECT_EQ(t.tree.GetFirst(), nullptr);
}
