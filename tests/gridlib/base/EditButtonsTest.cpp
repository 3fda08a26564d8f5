// Edit buttons and drop-down form call parameters: button defaults, draw-back time, clicks and actions,
// state images, the spin control's halves and its repeat timer, and the values a drop-down form takes
// and gives back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gridlib/base/DropDownFormEh.h"
#include "gridlib/base/ToolCtrlsEh.h"
#include "platform/data/DataSource.h"
#include "platform/graphics/ImageList.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

TEST(EditButtonTest, DefaultsShortcutsGlyphCountAndDrawBackTime) {
  TEditButtonsEh buttons(nullptr, TEditButtonEh::StaticClass());
  TEditButtonEh* b = buttons.Add();
  EXPECT_FALSE(b->GetVisible());
  EXPECT_EQ(b->GetStyle(), ebsDropDownEh);
  EXPECT_EQ(b->GetShortCut(), 0);
  // The glyph count is held within 1 to 4: 0 is raised to 1 and 7 is lowered to 4, without an
  // error.
  b->SetNumGlyphs(0);
  EXPECT_EQ(b->GetNumGlyphs(), 1);
  b->SetNumGlyphs(7);
  EXPECT_EQ(b->GetNumGlyphs(), 4);
  // The collection's owner does not answer IEditButtonsOwnerEh: always, and not stored until set.
  EXPECT_EQ(b->GetDrawBackTime(), edbtAlwaysEh);
  // The value and its stored flag go together: setting a value raises the flag, and clearing the
  // flag drops that value, so the default answers again.
  EXPECT_FALSE(b->GetDrawBackTimeStored());
  b->SetDrawBackTime(edbtWhenHotEh);
  EXPECT_TRUE(b->GetDrawBackTimeStored());
  b->SetDrawBackTimeStored(false);
  EXPECT_EQ(b->GetDrawBackTime(), edbtAlwaysEh);

  // Both ready-made kinds start with Alt+Down, unlike a button of the collection, which has no
  // key. They differ from each other in whether they start visible.
  TVisibleEditButtonEh visible(nullptr, 0);
  TDropDownEditButtonEh dropDown(nullptr, 0);
  EXPECT_TRUE(visible.GetVisible());
  EXPECT_FALSE(dropDown.GetVisible());
  EXPECT_EQ(visible.GetShortCut(), ShortCut(VK_DOWN, {ssAlt}));
  EXPECT_EQ(dropDown.GetShortCut(), ShortCut(VK_DOWN, {ssAlt}));
}

// An owner that answers IEditButtonsOwnerEh, so that the collection has someone to ask for the
// default draw-back time.
class TDrawBackOwner : public TPersistent, public IEditButtonsOwnerEh {
 public:
  // Differs on purpose from edbtAlwaysEh, the answer without such an owner, so the test can tell
  // which of the two was used.
  TEditButtonDrawBackTimeEh GetEditButtonDrawBackTime() override { return edbtWhenHotEh; }
};

TEST(EditButtonTest, OwnerDecidesTheDefaultAndChangesReachTheCollection) {
  TDrawBackOwner owner;
  TEditButtonsEh buttons(&owner, TEditButtonEh::StaticClass());
  int changes = 0;
  buttons.OnChanged = [&](TObject*) { ++changes; };
  TEditButtonEh* b = buttons.Add();
  EXPECT_EQ(b->GetDrawBackTime(), edbtWhenHotEh);
  // The handler was already attached when Add ran, so whatever that counted is dropped. Of the two
  // equal SetStyle calls below, the first changes the style and the second finds nothing to
  // change.
  changes = 0;
  b->SetStyle(ebsEllipsisEh);
  b->SetStyle(ebsEllipsisEh);
  EXPECT_EQ(changes, 1) << "a setter notifies only on a change";
}

// Click has three outcomes, tried in this order: the OnClick handler, then the action, then
// nothing. The action runs just when no handler is set.
TEST(EditButtonTest, ClickPrefersTheHandlerThenTheAction) {
  InitTestApplication();
  TComponent owner(nullptr);
  auto* action = new TAction(&owner);
  int executed = 0;
  action->OnExecute = [&](TObject*) { ++executed; };
  TEditButtonEh b(nullptr, 0);

  bool handled = false;
  // With nothing to run, the caller's flag is left as it came in, which is why it is set to false
  // before the call.
  b.Click(&b, handled);
  EXPECT_FALSE(handled) << "no handler, no action";

  b.SetAction(action);
  // Running the action sets handled without any help from the action's own handler.
  b.Click(&b, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(executed, 1);

  int clicked = 0;
  // The action stays attached, yet the count of executions remains 1 while the new handler's count
  // goes to 1.
  b.SetOnClick([&](TObject*, bool&) { ++clicked; });
  handled = false;
  b.Click(&b, handled);
  EXPECT_EQ(clicked, 1);
  EXPECT_EQ(executed, 1) << "a button with OnClick never runs its action";

  // The action's state shows on the button.
  action->SetEnabled(false);
  // The link carries a later change of the action over to the button; SetAction need not be called
  // again.
  EXPECT_FALSE(b.GetEnabled());
}

// A descendant's link kind, named by its GetActionLinkClass, is the one that links its action.
class TRecordingLinkEh : public TEditButtonActionLinkEh {
  KIV_CLASS(TRecordingLinkEh, TEditButtonActionLinkEh)
 public:
  using TEditButtonActionLinkEh::TEditButtonActionLinkEh;
  // Notes the value and passes it on. Without the inherited call the hint would be recorded but
  // never reach the button.
  void SetHint(const String& value) override {
    Hints.push_back(value);
    TEditButtonActionLinkEh::SetHint(value);
  }
  // Static because the button makes the link itself inside SetAction and the test has no pointer
  // to it. The list therefore outlives each link and has to be cleared before it is used.
  static inline std::vector<String> Hints;
};

// An edit button that differs from its base just in the kind of link it asks for.
class TRecordingButtonEh : public TEditButtonEh {
  KIV_CLASS(TRecordingButtonEh, TEditButtonEh)
 public:
  TRecordingButtonEh() : TEditButtonEh(nullptr, 0) {}
  // The button makes its link from the class returned here, so the override is enough to put the
  // recording link in place.
  TClass GetActionLinkClass() const override { return TRecordingLinkEh::StaticClass(); }
};

TEST(EditButtonTest, TheActionLinkIsOfTheButtonsLinkClass) {
  InitTestApplication();
  TComponent owner(nullptr);
  auto* action = new TAction(&owner);
  TRecordingButtonEh b;
  TRecordingLinkEh::Hints.clear();
  b.SetAction(action);
  // Set after the action is attached, so the one recorded entry comes from the action passing on
  // its change.
  action->SetHint(u"Подсказка");
  EXPECT_EQ(TRecordingLinkEh::Hints, std::vector<String>{u"Подсказка"});
  EXPECT_EQ(b.GetHint(), u"Подсказка");
  // The link checks its client when it is constructed: a plain component raises EInvalidCast at
  // once instead of failing at the first property passed on.
  EXPECT_THROW(TEditButtonActionLinkEh link(&owner), EInvalidCast) << "only an edit button is a client";
}

TEST(EditButtonTest, StateImagesFallBackToTheNormalList) {
  InitTestApplication();
  TCustomImageList normal(nullptr);
  TButtonImagesEh images;
  images.SetNormalImages(&normal);
  images.SetHotIndex(3);
  // The list falls back to the normal one but the index does not: hot answers 3 as set, while
  // control-hot still answers -1 although it has a list. A caller has to look at both.
  EXPECT_EQ(images.GetStateImages(ebstHotEh), &normal);
  EXPECT_EQ(images.GetStateIndex(ebstHotEh), 3);
  EXPECT_EQ(images.GetStateIndex(ebstControlHotEh), -1);
  EXPECT_EQ(images.GetStateImages(ebstControlHotEh), &normal);
}

// Puts one up-down control on a shown form. Its OnDown handler records which half was pressed,
// true for the upper one, and answers whether the press should go on repeating.
class SpinControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTestApplication();
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetBounds(0, 0, 200, 100);
    // The form owns the control, so the plain pointer is good for as long as form_ lives and must
    // not be deleted by the test.
    control_ = new TEditButtonControlEh(form_.get());
    control_->SetParent(form_.get());
    control_->SetBounds(10, 10, 17, 21);  // odd: row 10 is in neither half
    control_->SetStyle(ebsUpDownEh);
    // Called for the press itself and again for each repeat, so changing keepRepeating_ takes
    // effect at the next call, not at once.
    control_->OnDown = [this](TObject*, bool top, bool& autoRepeat, bool&) {
      downs_.push_back(top);
      autoRepeat = keepRepeating_;
    };
    form_->Show();
  }
  // Calls the timer's handler directly, so no test waits for real time. It does so even when the
  // timer is disabled, which the dragging test uses to show that a stray tick does nothing. There
  // must have been a press first, since that is when the tests can count on a timer.
  void Tick() { control_->GetRepeatTimer()->OnTimer(control_->GetRepeatTimer()); }

  std::unique_ptr<TForm> form_;
  TEditButtonControlEh* control_ = nullptr;
  std::vector<bool> downs_;
  bool keepRepeating_ = true;
};

TEST_F(SpinControlTest, HoldingRepeatsAfter400ThenEvery100UntilTheHandlerStops) {
  // Row 3 lies in the upper half. The press already calls OnDown once, before any tick.
  SendMouseDown(control_, mbLeft, TPoint(8, 3));
  // The button number is 1 for the upper half, 2 for the lower half and 0 when neither is pressed.
  EXPECT_EQ(control_->GetButtonNum(), 1);
  ASSERT_NE(control_->GetRepeatTimer(), nullptr);
  EXPECT_TRUE(control_->GetRepeatTimer()->GetEnabled());
  EXPECT_EQ(control_->GetRepeatTimer()->GetInterval(), 400u);
  Tick();
  // The first tick shortens the wait from 400 to 100, and later ticks leave it there.
  EXPECT_EQ(control_->GetRepeatTimer()->GetInterval(), 100u);
  Tick();
  EXPECT_EQ(control_->GetRepeatTimer()->GetInterval(), 100u);
  // The timer is still on at this point. The next tick calls OnDown once more, gets false back and
  // then turns the timer off.
  keepRepeating_ = false;
  Tick();
  EXPECT_FALSE(control_->GetRepeatTimer()->GetEnabled());
  // Four calls in all: the press and three ticks, the last being the one that answered false. Each
  // of them reports the upper half.
  EXPECT_EQ(downs_, (std::vector<bool>{true, true, true, true}));
  SendMouseUp(control_, mbLeft, TPoint(8, 3));
  EXPECT_FALSE(control_->GetRepeatTimer()->GetEnabled());
}

TEST_F(SpinControlTest, HalvesMiddleRowAndDraggingOutReleaseWithoutAClick) {
  int clicks = 0;
  control_->OnClick = [&](TObject*) { ++clicks; };
  // With a height of 21, rows 0 to 9 are the upper half and rows 11 to 20 the lower, so row 17
  // presses button 2 and OnDown gets false for top.
  SendMouseDown(control_, mbLeft, TPoint(8, 17));
  EXPECT_EQ(control_->GetButtonNum(), 2);
  EXPECT_EQ(downs_, (std::vector<bool>{false}));
  SendMouseUp(control_, mbLeft, TPoint(8, 17));
  EXPECT_EQ(clicks, 1);

  SendMouseDown(control_, mbLeft, TPoint(8, 10));
  EXPECT_EQ(control_->GetButtonNum(), 0) << "the middle row presses neither half";
  SendMouseUp(control_, mbLeft, TPoint(8, 10));

  // The middle row's release was not checked for a click, so the count starts afresh for the drag.
  clicks = 0;
  SendMouseDown(control_, mbLeft, TPoint(8, 2));
  // The move carries ssLeft, the button still being held. Row 18 belongs to the lower half, but
  // entering it does not press that half in place of the upper one, so the release there clicks
  // nothing.
  SendMouseMove(control_, TPoint(8, 18), {ssLeft});
  EXPECT_EQ(control_->GetButtonNum(), 0) << "dragged out of the upper half";
  SendMouseUp(control_, mbLeft, TPoint(8, 18));
  EXPECT_EQ(clicks, 0);
}

TEST_F(SpinControlTest, AHalfDraggedOutOfStopsRepeatingAndComingBackDoesNotPressIt) {
  int clicks = 0;
  control_->OnClick = [&](TObject*) { ++clicks; };
  SendMouseDown(control_, mbLeft, TPoint(8, 2));
  // The press and this tick make two calls. That number must not grow once the mouse has left the
  // half.
  Tick();
  ASSERT_EQ(downs_.size(), 2u);
  SendMouseMove(control_, TPoint(8, 18), {ssLeft});
  EXPECT_EQ(control_->GetState(), bsUp);
  // The handler is called by hand here, so it must itself notice that nothing is pressed; a timer
  // that is merely switched off would not be enough.
  Tick();
  EXPECT_EQ(downs_.size(), 2u) << "no repeat once the pressed half was left";
  // Back in the half where the press began, with the button still held: the press was given up on
  // leaving, so neither the state, the repeats nor the final click come back.
  SendMouseMove(control_, TPoint(8, 3), {ssLeft});
  EXPECT_EQ(control_->GetState(), bsUp) << "coming back does not press again";
  EXPECT_EQ(control_->GetButtonNum(), 0);
  Tick();
  EXPECT_EQ(downs_.size(), 2u);
  SendMouseUp(control_, mbLeft, TPoint(8, 3));
  EXPECT_EQ(clicks, 0);
  // The next press is an ordinary one again.
  SendMouseDown(control_, mbLeft, TPoint(8, 17));
  // Leaving a half ends that one press and nothing more. No trace of it may block the next, which
  // goes down and clicks as usual.
  EXPECT_EQ(control_->GetState(), bsDown);
  SendMouseUp(control_, mbLeft, TPoint(8, 17));
  EXPECT_EQ(clicks, 1);
}

// Unlike the spin control, which reports its repeats through OnDown, this button repeats OnClick
// itself. The fixture's form is used just as a parent.
TEST_F(SpinControlTest, SpeedButtonRepeatsItsClickWhileHeld) {
  auto* button = new TCustomSpeedButtonEh(form_.get());
  button->SetParent(form_.get());
  button->SetBounds(50, 10, 20, 20);
  button->SetAutoRepeat(true);
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  SendMouseDown(button, mbLeft, TPoint(5, 5));
  ASSERT_NE(button->GetRepeatTimer(), nullptr);
  EXPECT_EQ(button->GetRepeatTimer()->GetInterval(), 400u);
  // After one tick the count is 1, so the press alone does not click. The release adds its own,
  // which makes 2.
  button->GetRepeatTimer()->OnTimer(button->GetRepeatTimer());
  EXPECT_EQ(button->GetRepeatTimer()->GetInterval(), 100u);
  EXPECT_EQ(clicks, 1);
  SendMouseUp(button, mbLeft, TPoint(5, 5));
  EXPECT_FALSE(button->GetRepeatTimer()->GetEnabled());
  EXPECT_EQ(clicks, 2) << "the release clicks once more";
}

// ---- Drop-down form call parameters ----

// A drop-down form that records the call and lets the test close it.
class TFakeDropDownForm : public TForm, public IDropDownFormEh {
 public:
  // 120 by 90 is the form's own size, to which it must return after a call that changed its width.
  TFakeDropDownForm() : TForm(nullptr, 0) { SetBounds(0, 0, 120, 90); }
  bool Execute(TControl*, TControl*, TDropDownAlign, TDynVarsEh*) override { return false; }
  bool GetReadOnly() override { return readOnly; }
  void SetReadOnly(bool value) override { readOnly = value; }
  void Close() override {}
  // Keeps the arguments and returns at once without showing anything, so the result can reach the
  // caller through the callback alone. The bag and the system parameters are kept as plain
  // pointers and are not freed here.
  void ExecuteNomodal(const TRect&, TControl*, TDropDownAlign, TDynVarsEh* params, TObject* sys,
                      TDropDownFormCallbackProcEh callback) override {
    bag = params;
    sysParams = sys;
    close = std::move(callback);
  }
  // Plays the user closing the form: hands back the same bag and system parameters it was given,
  // with the answer. Call it after ExecuteNomodal, which is what stores the callback.
  void Finish(bool accept) { close(this, accept, bag, sysParams); }

  bool readOnly = false;
  TDynVarsEh* bag = nullptr;
  TObject* sysParams = nullptr;
  TDropDownFormCallbackProcEh close;
};

// A real drop-down form under a class of its own, so that it can be registered, looked up by name
// and given a shared instance without touching other forms.
class TTestDropDownFormEh : public TCustomDropDownFormEh {
  KIV_CLASS(TTestDropDownFormEh, TCustomDropDownFormEh)
 public:
  explicit TTestDropDownFormEh(TComponent* owner) : TCustomDropDownFormEh(owner, 0) {}
};

// Joins the call parameters to an open data set of one row, through a source and a link, so that
// values can be passed out of the record and written back to it.
class CallParamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTestApplication();
    data_ = new TTestDataSet(&owner_);
    // The fields come before the row, whose values are given in field order: the name, then the
    // quantity 5.
    data_->GetFieldDefs()->Add(u"name", ftString, 20);
    data_->GetFieldDefs()->Add(u"qty", ftInteger);
    data_->AddRow({Variant(u"Болт"), Variant(5)});
    data_->Open();
    source_ = new TDataSource(&owner_);
    source_->SetDataSet(data_);
    link_.SetDataSource(source_);
    // A plain pointer to the fixture's link, so the link has to outlive the parameters.
    params_.FDataLink = &link_;
  }

  // Members go in reverse order of declaration: the parameters first, then the link they point to,
  // and last this owner with the data set and source it owns.
  TComponent owner_{nullptr};
  TTestDataSet* data_ = nullptr;
  TDataSource* source_ = nullptr;
  TDataLink link_;
  TDropDownFormCallParamsEh params_;
};

TEST_F(CallParamsTest, DefaultsAndAFormWithoutTheInterfaceIsNotShown) {
  EXPECT_EQ(params_.GetAlign(), daCenter);
  EXPECT_EQ(params_.GetPassParams(), pspFieldValueEh);
  EXPECT_EQ(params_.GetFormWidth(), -1);
  EXPECT_EQ(params_.GetFormHeight(), -1);
  EXPECT_TRUE(params_.GetSaveFormSize());
  TForm plain(nullptr, 0);
  params_.SetDropDownForm(&plain);
  bool handled = false;
  // A form that lacks IDropDownFormEh is passed over quietly and handled stays false, whereas a
  // class name that cannot be found raises.
  params_.CheckShowDropDownForm(handled);
  EXPECT_FALSE(handled);
  params_.SetDropDownForm(nullptr);
  params_.SetDropDownFormClassName(u"TNoSuchFormEh");
  EXPECT_THROW(params_.CheckShowDropDownForm(handled), Exception);
}

TEST_F(CallParamsTest, ClassNamesGiveTheSharedFormOrANewOneFreedOnClose) {
  // The class has to be registered to be found by name. Both registrations are global, so the
  // guard removes them however the test ends, and later tests do not meet them.
  RegisterClass(TTestDropDownFormEh::StaticClass());
  auto unregister = MakeScopeExit([] {
    RegisterDropDownFormGlobalRefEh(TTestDropDownFormEh::StaticClass(), nullptr);
    UnRegisterClass(TTestDropDownFormEh::StaticClass());
  });
  params_.SetDropDownFormClassName(u"TTestDropDownFormEh");
  bool freeOnClose = false;
  // No shared form is registered yet, so a new one is made. The flag comes back true, which makes
  // the caller responsible for freeing it; here the unique_ptr does that.
  std::unique_ptr<TCustomForm> fresh(params_.GetActualDropDownForm(freeOnClose));
  EXPECT_NE(dynamic_cast<TTestDropDownFormEh*>(fresh.get()), nullptr);
  EXPECT_TRUE(freeOnClose);

  TTestDropDownFormEh shared(nullptr);
  // The same class name now leads to the registered function, and the form it returns belongs to
  // someone else: the flag comes back false.
  RegisterDropDownFormGlobalRefEh(TTestDropDownFormEh::StaticClass(), [&shared] { return &shared; });
  EXPECT_EQ(params_.GetActualDropDownForm(freeOnClose), &shared);
  EXPECT_FALSE(freeOnClose);

  // An explicit form wins over the class name; the owner's event wins over both.
  TFakeDropDownForm explicitForm;
  params_.SetDropDownForm(&explicitForm);
  EXPECT_EQ(params_.GetActualDropDownForm(freeOnClose), &explicitForm);
  // The event can replace both the form and the flag. Here it sets the flag to true for a form on
  // the stack, which does no harm as the test just asks for the form and never frees it.
  params_.FOnGetActualDropDownFormProc = [&](TCustomForm*& form, bool& free) {
    form = &shared;
    free = true;
  };
  EXPECT_EQ(params_.GetActualDropDownForm(freeOnClose), &shared);
  EXPECT_TRUE(freeOnClose);
}

TEST_F(CallParamsTest, FieldValueWithoutAHandlerTravelsAsOneEmptyVariable) {
  TDynVarsEh bag(nullptr);
  // The default mode passes a single field value. With no handler to supply one, the bag still
  // gets its one variable, so a form can count on finding item 0.
  params_.FillDynParams(&bag);
  ASSERT_EQ(bag.GetCount(), 1);
  EXPECT_TRUE(bag.GetItem(0)->GetData().IsEmpty());

  TDynVarsEh record(nullptr);
  // This mode makes a variable for each field of the record, named after it and in field order, so
  // item 1 is qty with 5.
  params_.SetPassParams(pspRecordValuesEh);
  params_.FillDynParams(&record);
  ASSERT_EQ(record.GetCount(), 2);
  EXPECT_EQ(record.GetItem(1)->GetName(), u"qty");
  EXPECT_EQ(record.GetItem(1)->GetData().AsInteger(), 5);
}

TEST_F(CallParamsTest, AcceptedValuesComeBackAndUnreturnedFieldsKeepTheirs) {
  TFakeDropDownForm form;
  params_.SetDropDownForm(&form);
  // The semicolon separates field names: two names give two variables, in the order written.
  params_.SetPassFieldNames(u"name;qty");
  params_.SetAssignBackFieldNames(u"name;qty");
  bool handled = false;
  params_.CheckShowDropDownForm(handled);
  ASSERT_TRUE(handled);
  ASSERT_EQ(form.bag->GetCount(), 2);
  EXPECT_EQ(form.bag->GetItem(0)->GetData().AsString(), u"Болт");
  // The form returns only the name; the quantity must survive.
  form.bag->Clear();
  // The bag now lacks qty although the write-back list names it. A listed field without a variable
  // is skipped, not set to empty, so the quantity stays 5.
  form.bag->CreateDynVar(u"name", Variant(u"Гайка"));
  form.SetWidth(200);  // the user resized it
  // Accepting writes the name into the record and posts it. The same close stores the width 200 in
  // the parameters and puts the form back to 120.
  form.Finish(true);
  EXPECT_EQ(data_->FindField(u"name")->GetAsString(), u"Гайка");
  EXPECT_EQ(data_->FindField(u"qty")->GetAsInteger(), 5);
  EXPECT_EQ(data_->GetState(), dsBrowse) << "posted";
  // The call remembers the user's size; the form goes back to its own.
  EXPECT_EQ(params_.GetFormWidth(), 200);
  EXPECT_EQ(form.GetWidth(), 120);

  // The next call opens at the remembered size; closing without Accept writes nothing.
  params_.CheckShowDropDownForm(handled);
  // The form was back at 120, so the 200 comes from the parameters and is applied as the form
  // opens.
  EXPECT_EQ(form.GetWidth(), 200);
  form.bag->Clear();
  form.bag->CreateDynVar(u"name", Variant(u"Шайба"));
  // The bag holds a new name, but without acceptance it is not looked at: the record keeps the
  // value from the first call.
  form.Finish(false);
  EXPECT_EQ(data_->FindField(u"name")->GetAsString(), u"Гайка");
}

// A descendant answers its owner's handlers itself: they take and give the value, open and close.
class TOwnHandlersParamsEh : public TDropDownFormCallParamsEh {
 public:
  // Supplies the value that goes to the form. Like the other handlers here it captures this, so
  // the parameters must live until the form has called back.
  TGetVarValueProcEh GetOnGetVarValueProc() override {
    return [this](Variant& value) { value = Variant(Value); };
  }
  // Receives the value when the form is accepted and converts it to an integer, so the form may
  // return any value that converts.
  TSetVarValueProcEh GetOnSetVarValueProc() override {
    return [this](const Variant& value) { Value = value.AsInteger(); };
  }
  // Notes that the form is being opened and leaves the form and the bag as they were passed.
  TEditControlShowDropDownFormEventEh GetOnOpenDropDownFormProc() override {
    return [this](TControl*, TEditButtonEh*, TCustomForm*&, TDynVarsEh*) { Events += "open "; };
  }
  // Adds to the same text as the opening handler, so the final text shows the order of the calls
  // as well as the answer.
  TEditControlCloseDropDownFormEventEh GetOnCloseDropDownFormProc() override {
    return [this](TControl*, TEditButtonEh*, bool accept, TCustomForm*, TDynVarsEh*) {
      Events += accept ? "accepted" : "refused";
    };
  }
  // Starts at 7 so that the value put into the bag can be told from an empty one.
  Integer Value = 7;
  std::string Events;
};

TEST_F(CallParamsTest, ADescendantsOwnHandlersCarryTheValue) {
  TOwnHandlersParamsEh params;
  TFakeDropDownForm form;
  params.SetDropDownForm(&form);
  bool handled = false;
  params.CheckShowDropDownForm(handled);
  ASSERT_TRUE(handled);
  ASSERT_EQ(form.bag->GetCount(), 1);
  EXPECT_EQ(form.bag->GetItem(0)->GetData().AsInteger(), 7);
  // Changes the value inside the bag the form was given. The parameters read that same bag on
  // closing, so 7 goes out, 12 comes back and the setter stores it.
  form.bag->GetItem(0)->SetValue(Variant(12));
  form.Finish(true);
  EXPECT_EQ(params.Value, 12);
  EXPECT_EQ(params.Events, "open accepted");
}

TEST_F(CallParamsTest, ARefusedValueLeavesTheRecordAsItWasAndIsReported) {
  TFakeDropDownForm form;
  params_.SetDropDownForm(&form);
  params_.SetPassFieldNames(u"name;qty");
  params_.SetAssignBackFieldNames(u"name;qty");
  String reported;
  // The error does not come out of Finish as an exception; it is reported to the application, so
  // the test listens there. The application object is global and the handler captures a local,
  // hence the guard that takes it off.
  Application->OnException = [&](TObject*, Exception* e) { reported = e->Message(); };
  auto unhook = MakeScopeExit([] { Application->OnException = nullptr; });
  bool handled = false;
  params_.CheckShowDropDownForm(handled);
  ASSERT_TRUE(handled);
  form.bag->Clear();
  form.bag->CreateDynVar(u"name", Variant(u"Гайка"));
  // The name is good and the text for the integer field is not. Cancelling the edit must also undo
  // the name, so the record is written whole or not at all.
  form.bag->CreateDynVar(u"qty", Variant(u"много"));
  form.Finish(true);
  EXPECT_FALSE(reported.empty());
  EXPECT_EQ(data_->GetState(), dsBrowse) << "the edit begun for the write-back is cancelled";
  EXPECT_EQ(data_->FindField(u"name")->GetAsString(), u"Болт");
  EXPECT_EQ(data_->FindField(u"qty")->GetAsInteger(), 5);

  // A drop-down form stays up, not closing on the lost activation, while the error is shown.
  TTestDropDownFormEh dropDown(nullptr);
  // A real form gathers its results while closing, and this event is where the unusable quantity
  // gets into the bag. The fields to write back are still those set above.
  dropDown.OnReturnParams = [](TCustomDropDownFormEh*, TDynVarsEh* bag) {
    bag->Clear();
    bag->CreateDynVar(u"qty", Variant(u"много"));
  };
  bool keptWhileReported = false;
  // Reads the flag at the moment of the report, since by the time Close returns it has already
  // been put back.
  Application->OnException = [&](TObject*, Exception*) { keptWhileReported = dropDown.GetKeepFormVisible(); };
  params_.SetDropDownForm(&dropDown);
  params_.CheckShowDropDownForm(handled);
  // The result has to be set before Close, as it is what makes the closing count as accepted and
  // so starts the write-back.
  dropDown.SetModalResult(mrOk);
  dropDown.Close();
  EXPECT_TRUE(keptWhileReported);
  EXPECT_FALSE(dropDown.GetKeepFormVisible()) << "put back afterwards";
  EXPECT_EQ(data_->GetState(), dsBrowse);
}

}  // namespace

namespace {

TEST(EditButtonStreamingTest, SpeedButtonsRoundTripAndButtonPropertiesGoByName) {
  InitTestApplication();
  // Done before any streaming, because reading has to make the button again from its class name.
  InitializeToolCtrlsEh();
  TForm source(nullptr, 0);
  // The names matter: the button is looked up in the copy by name, since its pointer is a
  // different one there.
  source.SetName(u"Holder");
  auto* button = new TSpeedButtonEh(&source);
  button->SetName(u"Plus1");
  button->SetParent(&source);
  button->SetStyle(ebsPlusEh);
  button->SetActive(true);
  TMemoryStream stream;
  stream.WriteComponent(&source);
  // Writing leaves the position at the end, so without going back there would be nothing to read.
  stream.SetPosition(0);
  TForm copy(nullptr, 0);
  stream.ReadComponent(&copy);
  auto* read = dynamic_cast<TSpeedButtonEh*>(copy.FindComponent(u"Plus1"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetStyle(), ebsPlusEh);
  EXPECT_TRUE(read->GetActive());

  TEditButtonsEh buttons(nullptr, TEditButtonEh::StaticClass());
  TEditButtonEh* b = buttons.Add();
  // Sets the property by its published name and the enum value's name, as text, so a renamed
  // property or value would show up here.
  SetEnumProp(b, u"Style", u"ebsAltUpDownEh");
  EXPECT_EQ(b->GetStyle(), ebsAltUpDownEh);
  const TPropInfo* drawBack = GetPropInfo(b, u"DrawBackTime");
  ASSERT_NE(drawBack, nullptr);
  // The answer follows the button's stored flag, which is off until a value is set. Setting it by
  // name raises the flag just as the setter does.
  EXPECT_FALSE(IsStoredProp(b, drawBack)) << "not streamed until set";
  SetEnumProp(b, u"DrawBackTime", u"edbtNeverEh");
  EXPECT_TRUE(IsStoredProp(b, drawBack));
}

}  // namespace

namespace {

// Holds the foundation's published settings objects the way an editor or a column does.
class TSettingsHostEh : public TComponent {
  KIV_CLASS(TSettingsHostEh, TComponent)
 public:
  // Creates every settings object up front, so each published getter has something to return, even
  // while a form is being read. The collection, the row and the list are given the host as owner;
  // the two single buttons are not.
  explicit TSettingsHostEh(TComponent* owner)
      : TComponent(owner),
        Button(std::make_unique<TVisibleEditButtonEh>(nullptr, 0)),
        DropDown(std::make_unique<TDropDownEditButtonEh>(nullptr, 0)),
        Buttons(std::make_unique<TEditButtonsEh>(this, TEditButtonEh::StaticClass())),
        SpecRow(std::make_unique<TSpecRowEh>(this)),
        MRUList(std::make_unique<TMRUListEh>(this)) {}
  static void Published(TPropBuilder<TSettingsHostEh>& p) {
    using C = TSettingsHostEh;
    // Each property gives out the host's own object and, when set, copies into it with Assign. The
    // object itself is never replaced, so pointers to it stay good and the host remains its one
    // owner.
    p.Object(
        u"EditButton", [](const C* h) { return h->Button.get(); },
        [](C* h, TVisibleEditButtonEh* v) { h->Button->Assign(v); });
    p.Object(
        u"DropDownButton", [](const C* h) { return h->DropDown.get(); },
        [](C* h, TDropDownEditButtonEh* v) { h->DropDown->Assign(v); });
    p.Object(
        u"EditButtons", [](const C* h) { return h->Buttons.get(); },
        [](C* h, TEditButtonsEh* v) { h->Buttons->Assign(v); });
    p.Object(
        u"SpecRow", [](const C* h) { return h->SpecRow.get(); },
        [](C* h, TSpecRowEh* v) { h->SpecRow->Assign(v); });
    p.Object(
        u"MRUList", [](const C* h) { return h->MRUList.get(); },
        [](C* h, TMRUListEh* v) { h->MRUList->Assign(v); });
  }
  std::unique_ptr<TVisibleEditButtonEh> Button;
  std::unique_ptr<TDropDownEditButtonEh> DropDown;
  std::unique_ptr<TEditButtonsEh> Buttons;
  std::unique_ptr<TSpecRowEh> SpecRow;
  std::unique_ptr<TMRUListEh> MRUList;
};

// Every published setting written with its form and read back, the values that differ from what the
// object's constructor gives among them (a hidden visible button, a drop-down button without its key).
TEST(PublishedSettingsTest, SurviveAFormResource) {
  InitTestApplication();
  // The host is a class of this test, so it must be registered before ReadComponent can make one
  // by name.
  RegisterClass(TSettingsHostEh::StaticClass());
  TForm source(nullptr, 0);
  source.SetName(u"Holder");
  // The form owns the host, and it is through that ownership that the host is written along with
  // the form.
  auto* host = new TSettingsHostEh(&source);
  host->SetName(u"Host");
  TEditButtonEh* b = host->Button.get();
  b->SetVisible(false);
  b->SetEnabled(false);
  b->SetHint(u"Подбор");
  b->SetNumGlyphs(3);
  b->SetShortCut(ShortCut(VK_F4, {}));
  b->SetStyle(ebsEllipsisEh);
  b->SetWidth(21);
  // Both the value false and the fact that it was set are checked later, because either could be
  // lost without the other.
  b->SetDefaultAction(false);
  b->SetDrawBackTime(edbtWhenHotEh);
  b->GetImages()->SetHotIndex(4);
  TDropDownFormCallParamsEh* params = b->GetDropDownFormParams();
  params->SetAlign(daRight);
  params->SetAssignBackFieldNames(u"name;qty");
  params->SetDropDownFormClassName(u"TMemoEditWinEh");
  params->SetFormHeight(240);
  params->SetFormWidth(320);
  params->SetPassFieldNames(u"name");
  params->SetPassParams(pspRecordValuesEh);
  params->SetSaveFormSize(false);
  // The constructor gives Alt+Down, so the missing key has to be written out as 0; were it left
  // out as a default, the copy would come back with Alt+Down.
  host->DropDown->SetShortCut(0);
  TEditButtonEh* item = host->Buttons->Add();
  item->SetStyle(ebsPlusEh);
  item->SetVisible(true);
  // Raises the flag without choosing a value, so it is the flag itself that must come through.
  item->SetDrawBackTimeStored(true);
  host->SpecRow->SetCellsText(u"<нет>");
  host->SpecRow->SetVisible(true);
  host->SpecRow->SetShowIfNotInKeyList(false);
  host->SpecRow->SetValue(Variant(-1));
  host->MRUList->SetActive(true);
  host->MRUList->SetCaseSensitive(true);
  host->MRUList->SetLimit(5);
  host->MRUList->SetRows(3);
  host->MRUList->GetItems()->Add(u"Болт");

  TMemoryStream stream;
  stream.WriteComponent(&source);
  stream.SetPosition(0);
  TForm copy(nullptr, 0);
  stream.ReadComponent(&copy);
  auto* read = dynamic_cast<TSettingsHostEh*>(copy.FindComponent(u"Host"));
  ASSERT_NE(read, nullptr);
  const TEditButtonEh* rb = read->Button.get();
  const TDropDownFormCallParamsEh* rp = rb->GetDropDownFormParams();
  // The count is checked before item 0 is taken, so a collection that was not read back stops at
  // the assertion below.
  const TEditButtonEh* ri = read->Buttons->GetCount() == 1 ? read->Buttons->GetEditButton(0) : nullptr;
  ASSERT_NE(ri, nullptr);
  struct Case {
    const char* what;
    bool kept;
  } cases[] = {
      {"Visible off on a visible button", !rb->GetVisible()},
      {"Enabled", !rb->GetEnabled()},
      {"Hint", rb->GetHint() == u"Подбор"},
      {"NumGlyphs", rb->GetNumGlyphs() == 3},
      {"ShortCut", rb->GetShortCut() == ShortCut(VK_F4, {})},
      {"Style", rb->GetStyle() == ebsEllipsisEh},
      {"Width", rb->GetWidth() == 21},
      {"DefaultAction set", rb->GetDefaultActionStored() && !rb->GetDefaultAction()},
      {"DrawBackTime", rb->GetDrawBackTimeStored() && rb->GetDrawBackTime() == edbtWhenHotEh},
      {"Images", rb->GetImages()->GetHotIndex() == 4},
      {"Align", rp->GetAlign() == daRight},
      {"AssignBackFieldNames", rp->GetAssignBackFieldNames() == u"name;qty"},
      {"DropDownFormClassName", rp->GetDropDownFormClassName() == u"TMemoEditWinEh"},
      {"FormHeight", rp->GetFormHeight() == 240},
      {"FormWidth", rp->GetFormWidth() == 320},
      {"PassFieldNames", rp->GetPassFieldNames() == u"name"},
      {"PassParams", rp->GetPassParams() == pspRecordValuesEh},
      {"SaveFormSize", !rp->GetSaveFormSize()},
      {"no key on a drop-down button", read->DropDown->GetShortCut() == 0},
      {"item Style", ri->GetStyle() == ebsPlusEh},
      {"item Visible", ri->GetVisible()},
      {"item DrawBackTimeStored", ri->GetDrawBackTimeStored()},
      {"SpecRow CellsText", read->SpecRow->GetCellsText() == u"<нет>"},
      {"SpecRow Visible", read->SpecRow->GetVisible()},
      {"SpecRow ShowIfNotInKeyList", !read->SpecRow->GetShowIfNotInKeyList()},
      {"SpecRow Value", read->SpecRow->GetValue().AsInteger() == -1},
      {"MRUList Active", read->MRUList->GetActive()},
      {"MRUList CaseSensitive", read->MRUList->GetCaseSensitive()},
      {"MRUList Limit", read->MRUList->GetLimit() == 5},
      {"MRUList Rows", read->MRUList->GetRows() == 3},
      {"MRUList Items", read->MRUList->GetItems()->GetText() == u"Болт\r\n"},
  };
  // Each row is checked by itself and named in the failure text, so one lost setting does not hide
  // the rest.
  for (const Case& c : cases) EXPECT_TRUE(c.kept) << c.what;
}

// What a button's action sets is not stored with the button: the action gives it again.
TEST(PublishedSettingsTest, ActionLinkedButtonPropertiesAreNotStored) {
  InitTestApplication();
  TComponent owner(nullptr);
  auto* action = new TAction(&owner);
  action->SetHint(u"Из действия");
  action->SetEnabled(false);
  TEditButtonEh b(nullptr, 0);
  b.SetAction(action);
  // Both values came from the action through the link. Neither counts as the button's own, though
  // the button shows them.
  for (const char16_t* name : {u"Enabled", u"Hint"})
    EXPECT_FALSE(IsStoredProp(&b, GetPropInfo(&b, name))) << StringToUtf8(name);
  // A hint that differs from the action's would be lost if it were not stored, so it is stored
  // although the action is still attached.
  b.SetHint(u"Своя");
  EXPECT_TRUE(IsStoredProp(&b, GetPropInfo(&b, u"Hint"))) << "a hint of its own is the button's";
}

}  // namespace
