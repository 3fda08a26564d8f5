// TObject's type information and class registry, TPersistent's assignment rule, delegates, and
// TComponent's ownership, naming and free notification.
#include <gtest/gtest.h>

#include <functional>

#include "TestClasses.h"
#include "platform/rtl/Utf.h"

namespace {

// Exercises class references and the class registry, interface lookup, event delegates, and the
// way components own, name and notify one another. The small classes supply the cases: one outside
// TPersistent, an abstract one with a concrete child, and a component that also implements an
// interface. Component tests mostly build an owner, change names or ownership, then look at the
// lookup results, the notifications received and the references left. The registry and TestLog
// outlive a single test, so what a test leaves in them can be seen by the next.
class TPlain : public TObject {
  KIV_CLASS(TPlain, TObject)
};

class TAbstractShape : public TPersistent {
  KIV_CLASS(TAbstractShape, TPersistent)
 public:
  virtual int Corners() const = 0;
};

class TSquare : public TAbstractShape {
  KIV_CLASS(TSquare, TAbstractShape)
 public:
  int Corners() const override { return 4; }
};

struct IPrintable {
  virtual ~IPrintable() = default;
  virtual String Print() const = 0;
};

// IPrintable is unrelated to TObject, so getting from a TObject pointer to the interface depends
// on the object's run-time type.
class TReport : public TComponent, public IPrintable {
  KIV_CLASS(TReport, TComponent)
 public:
  explicit TReport(TComponent* owner) : TComponent(owner) {}
  String Print() const override { return u"report"; }
};

TEST(ObjectTest, ClassInformationAndFactories) {
  TSquare square;
  EXPECT_EQ(square.ClassName(), u"TSquare");
  EXPECT_EQ(square.ClassParent(), TAbstractShape::StaticClass());
  EXPECT_TRUE(square.InheritsFrom(TPersistent::StaticClass()));
  EXPECT_FALSE(TPersistent::StaticClass()->InheritsFrom(TSquare::StaticClass()));

  TClass cls = TSquare::StaticClass();
  // The class reference decides what is made; the template argument is the type the result must
  // have.
  std::unique_ptr<TAbstractShape> made(cls->Create<TAbstractShape>());
  EXPECT_EQ(made->Corners(), 4);
  EXPECT_FALSE(TAbstractShape::StaticClass()->CanCreate());
  EXPECT_THROW(TAbstractShape::StaticClass()->NewInstance(), EAbstractError);
  // A TPlain can be made, but it is no TPersistent, so the typed Create raises.
  EXPECT_THROW(TPlain::StaticClass()->Create<TPersistent>(), EInvalidCast);

  TComponent owner(nullptr);
  TComponent* c = TReport::StaticClass()->Create<TComponent>(&owner);
  EXPECT_EQ(c->GetOwner(), &owner);
}

TEST(ObjectTest, RegistryFindsClassesByNameInAnyCase) {
  RegisterClasses({TSquare::StaticClass(), TReport::StaticClass()});
  RegisterClass(TSquare::StaticClass());  // again: harmless
  EXPECT_EQ(FindClass(u"tsquare"), TSquare::StaticClass());
  // GetClass answers null for an unknown name, where FindClass raises.
  EXPECT_EQ(GetClass(u"TNoSuchThing"), nullptr);
  try {
    FindClass(u"TNoSuchThing");
    // Reached when nothing was raised. A try block is used in place of EXPECT_THROW so that the
    // message can be compared too.
    FAIL();
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(StringToUtf8(e.Message()), "Class 'TNoSuchThing' is not registered");
  }
  RegisterClassAlias(TSquare::StaticClass(), u"TBox");
  EXPECT_EQ(FindClass(u"TBox"), TSquare::StaticClass());
  // The alias already belongs to TSquare, so giving it to another class is refused.
  EXPECT_THROW(RegisterClassAlias(TReport::StaticClass(), u"TBox"), EFilerError);
  // Unregistering by class removes the alias along with the class's own name.
  UnRegisterClass(TSquare::StaticClass());
  EXPECT_EQ(GetClass(u"TSquare"), nullptr);
  EXPECT_EQ(GetClass(u"TBox"), nullptr);
}

TEST(ObjectTest, SupportsAndFreeAndNil) {
  TReport report(nullptr);
  IPrintable* printable = nullptr;
  // The cast hides the static type, so the answer must come from the object itself.
  EXPECT_TRUE(Supports(static_cast<TObject*>(&report), &printable));
  EXPECT_EQ(printable->Print(), u"report");
  TSquare square;
  EXPECT_FALSE(Supports<IPrintable>(static_cast<TObject*>(&square)));

  auto* p = new TSquare;
  FreeAndNil(p);
  EXPECT_EQ(p, nullptr);
  FreeAndNil(p);  // nil-safe
}

TEST(ObjectTest, AssignWithoutAConversionNamesBothClasses) {
  TSquare square;
  TTestFont font;
  try {
    font.Assign(&square);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(StringToUtf8(e.Message()), "Cannot assign a TSquare to a TTestFont");
  }
}

void CountedHandler(TObject*) {}

TEST(DelegateTest, BoundDelegatesCompareByObjectAndMethod) {
  TTestForm a(nullptr), b(nullptr);
  TNotifyEvent e1(&a, &TTestForm::Button1Click);
  // Made separately from e1, yet equal, because the object and the method are the same. The next
  // two each differ in one of them.
  TNotifyEvent e2(&a, &TTestForm::Button1Click);
  TNotifyEvent other(&a, &TTestForm::FormActivate);
  TNotifyEvent onB(&b, &TTestForm::Button1Click);
  EXPECT_TRUE(e1 == e2);
  EXPECT_FALSE(e1 == other);
  EXPECT_FALSE(e1 == onB);
  EXPECT_EQ(e1.Object(), &a);

  TNotifyEvent saved = e1;  // save and put back, as handlers are swapped for a while
  e1 = nullptr;
  EXPECT_FALSE(Assigned(e1));
  EXPECT_THROW(e1(nullptr), EInvalidOperation);
  e1 = saved;
  e1(nullptr);
  // The count is 1 because the call through the emptied delegate raised without reaching the
  // handler.
  EXPECT_EQ(a.clicks, 1);

  int calls = 0;
  TNotifyEvent lambda = [&calls](TObject*) { ++calls; };
  TNotifyEvent copy = lambda;
  // The text is the same, but this is a closure of its own, so it equals neither lambda nor its
  // copy. Only copies of one delegate compare equal for lambdas.
  TNotifyEvent another = [&calls](TObject*) { ++calls; };
  EXPECT_TRUE(lambda == copy);
  EXPECT_FALSE(lambda == another);
  copy(nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(TNotifyEvent() == TNotifyEvent(nullptr));

  // A plain function is the same handler wherever it was bound.
  EXPECT_TRUE(TNotifyEvent(&CountedHandler) == TNotifyEvent(&CountedHandler));
  EXPECT_FALSE(TNotifyEvent(&CountedHandler) == lambda);
  EXPECT_FALSE(TNotifyEvent(&CountedHandler) == e1);
  EXPECT_EQ(TNotifyEvent(&CountedHandler).Object(), nullptr);

  // Nothing to call is no handler.
  EXPECT_FALSE(Assigned(TNotifyEvent(std::function<void(TObject*)>())));
  EXPECT_FALSE(Assigned(TNotifyEvent(static_cast<void (*)(TObject*)>(nullptr))));
}

TEST(ComponentTest, OwnerFreesItsComponentsLastFirstAndReferrersHear) {
  // The log is shared between tests and may hold entries from an earlier one.
  TestLog().clear();
  TTestControl outsider(nullptr);
  outsider.SetName(u"Outsider");
  {
    auto* form = new TTestForm(nullptr);
    auto* first = new TTestControl(form);
    first->SetName(u"First");
    auto* second = new TTestControl(form);
    second->SetName(u"Second");
    outsider.SetBuddy(first);
    second->SetBuddy(first);
    EXPECT_EQ(form->GetComponentCount(), 2);
    EXPECT_EQ(second->GetComponentIndex(), 1);
    delete form;
  }
  // Second was created last and is freed first, while the First it refers to still exists. The
  // outsider has another lifetime and is not in the list.
  EXPECT_EQ(TestLog(), (std::vector<String>{u"free Second", u"free First"}));
  // The outsider is not owned by the form, so its reference was cleared by the free notification
  // and not through ownership.
  EXPECT_EQ(outsider.GetBuddy(), nullptr);
}

TEST(ComponentTest, FreeingAComponentLeavesItsOwnerAndNotifies) {
  TComponent owner(nullptr);
  auto* target = new TTestControl(&owner);
  target->SetName(u"Target");
  TTestControl referrer(nullptr);
  referrer.SetBuddy(target);
  delete target;
  EXPECT_EQ(owner.GetComponentCount(), 0);
  EXPECT_EQ(referrer.GetBuddy(), nullptr);
  // Removing the reference stops the notification both ways.
  auto* again = new TTestControl(&owner);
  referrer.SetBuddy(again);
  referrer.SetBuddy(nullptr);
  delete again;
  EXPECT_EQ(referrer.GetBuddy(), nullptr);
}

TEST(ComponentTest, NamesMustBeValidAndUniqueWithinTheOwner) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  a->SetName(u"Edit1");
  struct Bad {
    const Char* name;
    const char* message;
  };
  // A leading digit, a space inside, and a clash with Edit1 that differs only in case.
  const Bad bad[] = {
      {u"1Edit", "'1Edit' is not a valid component name"},
      {u"Edit 2", "'Edit 2' is not a valid component name"},
      {u"edit1", "A component named edit1 already exists"},
  };
  for (const auto& c : bad) {
    try {
      b->SetName(c.name);
      FAIL() << c.message;
    } catch (const EComponentError& e) {
      EXPECT_EQ(StringToUtf8(e.Message()), c.message);
    }
  }
  b->SetName(u"Поле_1");
  // The uniqueness check must pass over the component being renamed, or it would clash with
  // itself.
  a->SetName(u"EDIT1");  // renaming itself in another case is fine
  EXPECT_EQ(owner.FindComponent(u"edit1"), a);
  // Names compare without case for Latin letters, as the class library compares them.
  EXPECT_EQ(owner.FindComponent(u"Поле_1"), b);
  EXPECT_EQ(owner.FindComponent(u""), nullptr);
  // The lowest free number is added to the base name: EDIT1 is taken by a, without regard to case,
  // so EDIT2 comes next.
  EXPECT_EQ(UniqueComponentName(&owner, u"EDIT"), u"EDIT2");
  b->SetName(u"");
  EXPECT_EQ(owner.FindComponent(u"Поле_1"), nullptr);
}

// The owner looks its components up by name through an index: every way a name or an owner changes
// keeps the lookup right, also when a subclass's ChangeName gives two components the same name.
TEST(ComponentTest, FindComponentFollowsRenamesMovesFreesAndClashes) {
  struct Renamer : TComponent {
    explicit Renamer(TComponent* o) : TComponent(o) {}
    // Goes straight to ChangeName, past the duplicate check of SetName, which is how two
    // components can come to share a name.
    void ForceName(const String& name) { ChangeName(name); }
  };
  TComponent owner(nullptr), other(nullptr);
  auto* a = new Renamer(&owner);
  auto* b = new Renamer(&owner);
  a->SetName(u"Edit1");
  b->SetName(u"Label1");
  a->SetName(u"Edit2");
  EXPECT_EQ(owner.FindComponent(u"Edit1"), nullptr);
  EXPECT_EQ(owner.FindComponent(u"EDIT2"), a);
  // Inserting into another owner also takes the component out of the first, so both lookups
  // change.
  other.InsertComponent(a);
  EXPECT_EQ(owner.FindComponent(u"Edit2"), nullptr);
  EXPECT_EQ(other.FindComponent(u"edit2"), a);
  owner.InsertComponent(a);
  delete b;
  EXPECT_EQ(owner.FindComponent(u"Label1"), nullptr);
  auto* c = new Renamer(&owner);
  c->SetName(u"Label1");
  EXPECT_EQ(owner.FindComponent(u"label1"), c);
  // Two of one name: the first in the owner's list answers, then the other once the first is gone.
  auto* d = new Renamer(&owner);
  d->ForceName(u"EDIT2");
  EXPECT_EQ(owner.FindComponent(u"Edit2"), a);
  // The owner's list goes from a, c, d to d, a, c. No name has changed, so the lookup must follow
  // the order of the list as well.
  d->SetComponentIndex(0);
  EXPECT_EQ(owner.FindComponent(u"Edit2"), d);
  delete d;
  EXPECT_EQ(owner.FindComponent(u"Edit2"), a);
  // Once a is renamed nobody is called Edit2 any more; an entry left over from the clash would
  // show here.
  a->ForceName(u"Edit3");
  EXPECT_EQ(owner.FindComponent(u"Edit2"), nullptr);
  EXPECT_EQ(owner.FindComponent(u"edit3"), a);
}

TEST(ComponentTest, InsertAndRemoveMoveOwnershipAndNotifyTheOwner) {
  struct Watcher : TComponent {
    explicit Watcher(TComponent* o) : TComponent(o) {}
    std::vector<std::pair<TComponent*, TOperation>> seen;
    // The base is called first, so its own handling of the notice still takes place before the
    // pair is recorded.
    void Notification(TComponent* c, TOperation op) override {
      TComponent::Notification(c, op);
      seen.emplace_back(c, op);
    }
  };
  Watcher first(nullptr), second(nullptr);
  auto* c = new TComponent(&first);
  second.InsertComponent(c);
  EXPECT_EQ(c->GetOwner(), &second);
  EXPECT_EQ(first.GetComponentCount(), 0);
  EXPECT_EQ(first.seen.back(), std::make_pair(c, opRemove));
  EXPECT_EQ(second.seen.back(), std::make_pair(c, opInsert));
  second.RemoveComponent(c);
  EXPECT_EQ(c->GetOwner(), nullptr);
  // After RemoveComponent nobody owns the component, so the test has to free it.
  delete c;

  auto* x = new TComponent(&first);
  x->SetName(u"Dup");
  auto* y = new TComponent(&second);
  y->SetName(u"DUP");
  // Names clash without regard to case. The check has to come before x leaves its old owner, or a
  // refused move would leave x with no owner.
  EXPECT_THROW(second.InsertComponent(x), EComponentError);
  EXPECT_EQ(x->GetOwner(), &first);
}

TEST(ComponentTest, DestroyingStateReachesOwnedComponents) {
  struct Probe : TComponent {
    explicit Probe(TComponent* o, bool* flag) : TComponent(o), flag_(flag) {}
    // The result goes out through a pointer because the probe itself is gone by the time the test
    // looks.
    ~Probe() override { *flag_ = GetComponentState().Contains(csDestroying); }
    bool* flag_;
  };
  bool sawDestroying = false;
  auto* owner = new TComponent(nullptr);
  // No pointer is kept: the owner frees the probe while it is being destroyed itself, and the
  // probe must see csDestroying in its own state.
  new Probe(owner, &sawDestroying);
  delete owner;
  EXPECT_TRUE(sawDestroying);
}
}  // namespace
