// Named-variable bags: the placeholder that joins the bag on first write, name rules, change
// notification, comparison, and the text form of the string bag.
#include <gtest/gtest.h>

#include "gridlib/base/DynVarsEh.h"
#include "gridlib/base/GridLibLangConsts.h"
#include "platform/rtl/Format.h"

namespace {

// Asking for a missing name does not grow the bag: the count stays 0 until something is written.
// One placeholder object answers for X and for Y alike, so a pointer kept from an earlier miss is
// no longer tied to the name it was asked for.
TEST(DynVarsTest, PlaceholderJoinsTheBagOnFirstWrite) {
  TDynVarsEh bag(nullptr);
  TDynVarEh* x = bag.GetDynVar(u"X");
  EXPECT_TRUE(x->GetIsNull());
  EXPECT_EQ(x->GetAsInteger(), 0);
  EXPECT_EQ(x->GetName(), u"X");
  EXPECT_EQ(bag.GetCount(), 0);
  EXPECT_EQ(bag.GetDynVar(u"Y"), x) << "a missing name always answers the one placeholder";

  // X is looked up again because the lookup of Y returned this same object; a write has to follow
  // a lookup under the name it is meant for.
  x = bag.GetDynVar(u"X");
  x->SetAsInteger(5);
  ASSERT_EQ(bag.GetCount(), 1);
  // Names match without regard to case, and the former placeholder is now the bag's own item, so
  // the pointer stays good after the write.
  EXPECT_EQ(bag.GetDynVar(u"x"), x);
  EXPECT_EQ(bag.GetDynVar(u"x")->GetAsInteger(), 5);
  EXPECT_NE(bag.GetDynVar(u"other"), x) << "a new placeholder stands in for the next missing name";
  EXPECT_EQ(bag.GetCount(), 1);
}

TEST(DynVarsTest, PlaceholderOfANameCreatedMeanwhileRaisesDuplicate) {
  TDynVarsEh bag(nullptr);
  TDynVarEh* dummy = bag.GetDynVar(u"A");
  // The name is taken between the lookup and the write, in another case. The write then cannot
  // join the bag: it raises, and the variable already there keeps its 1.
  bag.CreateDynVar(u"a", Variant(1));
  EXPECT_THROW(dummy->SetAsInteger(2), Exception);
  EXPECT_EQ(bag.GetCount(), 1);
  EXPECT_EQ(bag.GetItem(0)->GetAsInteger(), 1);
}

TEST(DynVarsTest, DuplicateNamesRaiseTheLanguageText) {
  TDynVarsEh bag(nullptr);
  bag.CreateDynVar(u"A", Variant(1));
  // The text is built with the name as the second call spells it, "a", not as the bag holds it,
  // "A".
  const String expected = Format(GetGridLibLanguageConsts()->GetDuplicateVarNameEh(), {String(u"a")});
  try {
    bag.CreateDynVar(u"a", Variant(2));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), expected);
  }
  TDynVarEh* b = bag.CreateDynVar(u"B", Variant(2));
  // A rename goes through the same duplicate check, but a variable does not clash with itself: B
  // may become b, and the new spelling is kept.
  EXPECT_THROW(b->SetName(u"A"), Exception);
  b->SetName(u"b");
  EXPECT_EQ(b->GetName(), u"b");
}

TEST(DynVarsTest, AsStringIsSilentWhileValueAndAsIntegerNotify) {
  int changes = 0;  // outlives the bag, whose handler runs while it is destroyed
  TDynVarsEh bag(nullptr);
  TDynVarEh* v = bag.CreateDynVar(u"v", Variant(1));
  bag.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &bag);
    ++changes;
  };
  // Writing through SetAsString changes the value without calling OnChange, so a listener that
  // must hear of a change depends on SetValue or SetAsInteger.
  v->SetAsString(u"text");
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(v->GetAsString(), u"text");
  v->SetValue(Variant(3));
  EXPECT_EQ(changes, 1);
  v->SetAsInteger(4);
  EXPECT_EQ(changes, 2);
}

TEST(DynVarsTest, ObjectReferenceSurvivesA64BitAddress) {
  TDynVarsEh bag(nullptr);
  TObject object;
  // The whole pointer is compared, so a store that kept just 32 bits of it would fail here. The
  // object lives on the stack and goes before the bag, which must not free it.
  bag.GetDynVar(u"Column")->SetAsRefObject(&object);
  EXPECT_EQ(bag.GetDynVar(u"Column")->GetAsRefObject(), &object);
  bag.CreateDynVar(u"Other", &object);
  EXPECT_EQ(bag.FindDynVar(u"other")->GetAsRefObject(), &object);
}

TEST(DynVarsTest, IsEqualComparesInOrderAndDisplayNameShowsValues) {
  TDynVarsEh a(nullptr);
  TDynVarsEh b(nullptr);
  a.CreateDynVar(u"x", Variant(1));
  a.CreateDynVar(u"y", Variant(u"s"));
  // The same two pairs in the opposite order: variables are compared by position, so the bags
  // differ, while Assign keeps the order and gives an equal bag.
  b.CreateDynVar(u"y", Variant(u"s"));
  b.CreateDynVar(u"x", Variant(1));
  EXPECT_FALSE(a.IsEqual(&b));
  TDynVarsEh c(nullptr);
  c.Assign(&a);
  EXPECT_TRUE(a.IsEqual(&c));

  TDynVarsEh d(nullptr);
  // Null and Empty are told apart in the text, and an empty name gets a word of its own.
  EXPECT_EQ(d.CreateDynVar(u"n", Variant::Null())->GetDisplayName(), u"n=(Null)");
  EXPECT_EQ(d.CreateDynVar(u"e", Variant())->GetDisplayName(), u"e=(Empty)");
  EXPECT_EQ(d.CreateDynVar(u"", Variant(7))->GetDisplayName(), u"(EmptyName)=7");
}

TEST(DynVarsTest, AssignValuesTakesOnlyCommonNames) {
  TDynVarsEh target(nullptr);
  target.CreateDynVar(u"a", Variant(1));
  target.CreateDynVar(u"b", Variant(2));
  TDynVarsEh source(nullptr);
  source.CreateDynVar(u"B", Variant(20));
  source.CreateDynVar(u"c", Variant(30));
  // b matches B and takes both the value 20 and the source's spelling; a has no partner and keeps
  // 1; c is not added.
  target.AssignValues(&source);
  ASSERT_EQ(target.GetCount(), 2);
  EXPECT_EQ(target.GetItem(0)->GetAsInteger(), 1);
  EXPECT_EQ(target.GetItem(1)->GetName(), u"B");
  EXPECT_EQ(target.GetItem(1)->GetAsInteger(), 20);
}

TEST(StringVarsTest, TextFormRoundTripsAndMissingNamesRaise) {
  TStringVarsEh bag(nullptr);
  bag.CreateDynVar(u"a", u"1");
  bag.CreateDynVar(u"b", u"x=y");
  // The first equals sign parts name from value, so b=x=y reads back as b with x=y. The last line
  // ends with a line break too.
  EXPECT_EQ(bag.GetAsTextString(), u"a=1\r\nb=x=y\r\n");

  TStringVarsEh copy(nullptr);
  copy.SetFromTextString(bag.GetAsTextString());
  EXPECT_TRUE(copy.IsEqual(&bag));
  EXPECT_EQ(copy.GetVarValue(u"B"), u"x=y");

  try {
    copy.GetVarValue(u"zz");
    FAIL();
  } catch (const Exception& e) {
    // The message names the class of the bag as well as the missing variable.
    EXPECT_EQ(e.Message(), u"A Variable named 'zz' doesn't exist in the Collection 'TStringVarsEh'");
  }
  // Loading drops the old a and b first, accepts bare line feeds, adds k, then raises at K because
  // case is ignored. Nothing is rolled back and m is not reached.
  EXPECT_THROW(copy.SetFromTextString(u"k=1\nK=2\nm=3"), Exception);
  ASSERT_EQ(copy.GetCount(), 1) << "the variables before the repeated name stay";
  EXPECT_EQ(copy.GetVarValue(u"k"), u"1");
}

}  // namespace
