// The drop-down form base offscreen: placement inside the work area, the elements of each layout, the
// non-blocking run's callback with the bag, keeping the form, freeing it, and the blocking run.
#include <gtest/gtest.h>

#include <string>

#include "gridlib/base/DropDownFormEh.h"
#include "platform/testing/TestSupport.h"

namespace {

// Opens drop-down forms beside a control rectangle, ends their runs and checks where they stood
// and what they handed back. A run starts with ExecuteNomodal, which returns at once and reports
// through a callback, or with Execute, which waits for the answer. In both, the modal result
// decides whether the run was accepted, and a bag of dynamic variables carries values in and out.
// After a non-blocking start the tests process pending events before they look at the form. The
// fixture deletes its form in TearDown, so a test that lets a form free itself makes its own.
class DropDownFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTestApplication();
    InitializeDropDownFormsEh();
    work_ = Screen->GetWorkAreaRect();
    form_ = new TCustomDropDownFormEh(nullptr, 0);
    form_->SetBounds(0, 0, 200, 150);
  }
  void TearDown() override { delete form_; }

  TRect work_;
  TCustomDropDownFormEh* form_ = nullptr;
};

TEST_F(DropDownFormTest, PlacementTable) {
  struct Case {
    const char* name;
    TRect control;
    TDropDownAlign align;
    Integer formWidth, formHeight;
    TDropLayoutEh layout;
    TRect expected;  // relative to the work area's top-left
  };
  // The edge cases are built from the real work area, so they reach its edges at any screen size.
  const Integer W = work_.Width(), H = work_.Height();
  // A form below its control starts one pixel under it, at 121 for a bottom of 120; a form above
  // ends exactly at the control's top. Centring gives 100 + (95 - 100) / 2 = 98, the half rounded
  // toward zero. With equal room the form goes below and loses height to end at H. A form that is
  // too wide is cut to W, and one that would pass the right edge moves left to W - 200.
  const Case cases[] = {
      {"under, left", TRect(100, 100, 180, 120), daLeft, 200, 150, dlUnderControlEh,
       TRect(100, 121, 300, 271)},
      {"under, right", TRect(300, 100, 380, 120), daRight, 200, 150, dlUnderControlEh,
       TRect(180, 121, 380, 271)},
      {"centre, 5 wider", TRect(100, 100, 195, 120), daCenter, 100, 150, dlUnderControlEh,
       TRect(98, 121, 198, 271)},
      {"more room above", TRect(100, H - 40, 180, H - 20), daLeft, 200, 150, dlAboveControlEh,
       TRect(100, H - 190, 300, H - 40)},
      {"equal room, shortened", TRect(100, H / 2 - 10, 180, H / 2 + 10), daLeft, 200, H, dlUnderControlEh,
       TRect(100, H / 2 + 11, 300, H)},
      {"wider than the work area", TRect(100, 100, 180, 120), daLeft, W + 50, 150, dlUnderControlEh,
       TRect(0, 121, W, 271)},
      {"past the right edge", TRect(W - 50, 100, W - 10, 120), daLeft, 200, 150, dlUnderControlEh,
       TRect(W - 200, 121, W, 271)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Placement can shorten or narrow the form, so each case sets the size again.
    form_->SetBounds(0, 0, c.formWidth, c.formHeight);
    TRect control = c.control;
    // The table counts from the work area's corner, while placement uses screen coordinates; the
    // two differ when the work area does not start at (0, 0).
    OffsetRect(&control, work_.Left, work_.Top);
    EXPECT_EQ(form_->PlaceAtRect(control, c.align), c.layout);
    TRect expected = c.expected;
    OffsetRect(&expected, work_.Left, work_.Top);
    EXPECT_EQ(form_->GetBoundsRect(), expected);
  }
}

TEST_F(DropDownFormTest, NonBlockingRunCallsBackWithTheBagAndElementsFollowTheLayout) {
  TDynVarsEh bag(nullptr);
  bag.CreateDynVar(u"text", Variant(u"было"));
  form_->OnInitForm = [](TCustomDropDownFormEh*, TDynVarsEh* params) {
    EXPECT_EQ(params->GetItem(0)->GetData().AsString(), u"было");
  };
  // What is written here reaches the caller through the same bag object, whose item is read after
  // the close.
  form_->OnReturnParams = [](TCustomDropDownFormEh*, TDynVarsEh* params) {
    params->GetItem(0)->SetValue(Variant(u"стало"));
  };
  int calls = 0;
  bool accepted = false;
  // Only 20 pixels remain under this control and the form is 150 high, so it has to open above.
  TRect control(work_.Left + 100, work_.Bottom - 40, work_.Left + 180, work_.Bottom - 20);
  form_->ExecuteNomodal(control, nullptr, daLeft, &bag, nullptr,
                        [&](TObject* f, bool accept, TDynVarsEh* params, TObject*) {
                          ++calls;
                          accepted = accept;
                          EXPECT_EQ(f, form_);
                          EXPECT_EQ(params, &bag);
                        });
  ProcessPendingEvents();
  EXPECT_TRUE(form_->GetVisible());
  EXPECT_EQ(form_->GetDropLayout(), dlAboveControlEh);
  // Above the control it is the form's top edge that is free to move, so both grips and the sizing
  // bar are expected there.
  EXPECT_EQ(form_->GetSizeGrip()->GetPosition(), sgpTopRight);
  EXPECT_EQ(form_->GetSizeGrip2()->GetPosition(), sgpTopLeft);
  EXPECT_EQ(form_->GetSizingBar()->GetAlign(), alTop);
  EXPECT_EQ(form_->GetCloseButton()->GetLeft(),
            form_->GetClientWidth() - form_->GetCloseButton()->GetWidth() - 17);
  // The result must be set before Close, which turns it into the callback's accept flag.
  form_->SetModalResult(mrOk);
  form_->Close();
  // No events are processed in between, so the callback has to run inside Close itself.
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(bag.GetItem(0)->GetData().AsString(), u"стало");
  EXPECT_FALSE(form_->GetVisible());
  form_->Close();
  EXPECT_EQ(calls, 1) << "the callback runs once per run";
}

TEST_F(DropDownFormTest, CloseButtonRefusesAndFreeOnCloseReleasesTheForm) {
  TDynVarsEh bag(nullptr);
  // Starts as true, so the false expected later can only come from the callback.
  bool accepted = true;
  // The callback receives this object back as its last argument and deletes it there.
  auto* sys = new TDropDownFormSysParams();
  sys->FreeFormOnClose = true;
  // It cannot be the fixture's form: that one would be deleted a second time in TearDown.
  auto* doomed = new TCustomDropDownFormEh(nullptr, 0);
  doomed->SetBounds(0, 0, 120, 80);
  bool destroyed = false;
  // The pointer is useless once the form is gone, so its end is recorded in a flag outside it.
  doomed->OnDestroy = [&](TObject*) { destroyed = true; };
  doomed->ExecuteNomodal(TRect(50, 50, 100, 70), nullptr, daLeft, &bag, sys,
                         [&](TObject*, bool accept, TDynVarsEh*, TObject* s) {
                           accepted = accept;
                           delete s;
                         });
  ProcessPendingEvents();
  SendClick(doomed->GetCloseButton()->GetButtonControl(), TPoint(5, 5));
  EXPECT_FALSE(accepted);
  // The form is expected to be gone only after pending events have run, because the click comes
  // from one of its own buttons.
  ProcessPendingEvents();
  EXPECT_TRUE(destroyed);
}

TEST_F(DropDownFormTest, SizingBarGrowsTheFormFromItsGrabZoneOnly) {
  TDynVarsEh bag(nullptr);
  // A control near the top leaves room below, which puts the sizing bar at the form's bottom, as
  // the positions used below require.
  form_->ExecuteNomodal(TRect(work_.Left + 50, work_.Top + 50, work_.Left + 100, work_.Top + 70), nullptr,
                        daLeft, &bag, nullptr, [](TObject*, bool, TDynVarsEh*, TObject*) {});
  ProcessPendingEvents();
  TDDFSizingBarEh* bar = form_->GetSizingBar();
  ASSERT_EQ(bar->GetAlign(), alBottom);
  EXPECT_EQ(bar->GetSizingArea(), 10);
  // Its etched edge faces the form's content: the top row of a bottom bar, not the rows below it.
  auto picture = CaptureControl(bar);
  // Row 5 lies inside the bar, away from the etched edge, and gives the plain face colour to
  // compare with.
  const TColor face = PixelAt(picture.get(), 40, 5);
  EXPECT_NE(PixelAt(picture.get(), 40, 0), face);
  EXPECT_EQ(PixelAt(picture.get(), 40, picture->GetHeight() - 1), face);
  const Integer height = form_->GetHeight();
  const Integer y = bar->GetHeight() - 2;  // inside the grab zone at the bar's bottom
  SendMouseDown(bar, mbLeft, TPoint(40, y));
  // The drag goes 30 pixels down with the left button held, and the form must grow by the same 30.
  SendMouseMove(bar, TPoint(40, y + 30), {ssLeft});
  SendMouseUp(bar, mbLeft, TPoint(40, y + 30));
  EXPECT_EQ(form_->GetHeight(), height + 30);
  SendMouseDown(bar, mbLeft, TPoint(40, 0));  // above the grab zone of a bar this high: nothing moves
  SendMouseMove(bar, TPoint(40, 40), {ssLeft});
  SendMouseUp(bar, mbLeft, TPoint(40, 40));
  // The grab zone is 10 pixels high. A bar no higher than that lies wholly inside it, so row 0
  // would grab too and the height is not checked.
  if (bar->GetHeight() > 10) {
    EXPECT_EQ(form_->GetHeight(), height + 30);
  }
  form_->Close();
}

TEST_F(DropDownFormTest, BlockingRunAnswersTheModalResult) {
  TForm host(nullptr, 0);
  host.SetBounds(50, 50, 300, 200);
  host.Show();
  TDynVarsEh bag(nullptr);
  bag.CreateDynVar(u"v", Variant(1));
  int returned = 0;
  form_->OnReturnParams = [&](TCustomDropDownFormEh*, TDynVarsEh*) { ++returned; };
  // Execute does not return until the form is answered, so the answer has to come from a timer
  // that fires while it waits.
  TTimer timer(nullptr);
  timer.SetInterval(50);
  timer.OnTimer = [&](TObject*) {
    // Switched off first, so the form is answered only once.
    timer.SetEnabled(false);
    form_->SetModalResult(mrOk);
  };
  timer.SetEnabled(true);
  EXPECT_TRUE(form_->Execute(&host, nullptr, daLeft, &bag));
  EXPECT_EQ(returned, 1);
  EXPECT_FALSE(form_->GetVisible());
}

// A drop-down form whose resource binds its events to its own handlers.
class TResourceDropDownFormEh : public TCustomDropDownFormEh {
  KIV_CLASS(TResourceDropDownFormEh, TCustomDropDownFormEh)
 public:
  explicit TResourceDropDownFormEh(TComponent* owner) : TCustomDropDownFormEh(owner, 0) {}
  // Event handlers are stored in a form resource by name, so they must be registered here to be
  // written and found again on reading.
  static void Published(TPropBuilder<TResourceDropDownFormEh>& p) {
    p.Method(u"FormInit", &TResourceDropDownFormEh::FormInit);
    p.Method(u"FormReturn", &TResourceDropDownFormEh::FormReturn);
  }
  // Each handler adds its word to Calls, so the final text shows which ran, in what order and on
  // which object.
  void FormInit(TCustomDropDownFormEh*, TDynVarsEh*) { Calls += "init "; }
  void FormReturn(TCustomDropDownFormEh*, TDynVarsEh*) { Calls += "return"; }
  std::string Calls;
};

TEST_F(DropDownFormTest, PublishedPropertiesSurviveAFormResource) {
  TResourceDropDownFormEh source(nullptr);
  source.SetName(u"Picker");
  source.SetFormElements(TDropDownFormElementsEh{ddfeCloseButtonEh});
  source.SetDropDownMode(false);
  // The event holds both an object and a method. Only the method's name can go through the stream;
  // the object has to become the form being read.
  source.OnInitForm = TInitDropDownFormEventEh(&source, &TResourceDropDownFormEh::FormInit);
  source.OnReturnParams = TPutBackFormParamsEventEh(&source, &TResourceDropDownFormEh::FormReturn);
  TMemoryStream stream;
  stream.WriteComponent(&source);
  // Writing leaves the position at the end, and reading starts from the current position.
  stream.SetPosition(0);
  TResourceDropDownFormEh copy(nullptr);
  stream.ReadComponent(&copy);
  EXPECT_EQ(copy.GetFormElements(), TDropDownFormElementsEh{ddfeCloseButtonEh});
  EXPECT_FALSE(copy.GetDropDownMode());
  TDynVarsEh bag(nullptr);
  // Both events are fired directly, without a run or a control, since only their binding matters
  // here.
  copy.InitForm(nullptr, &bag);
  copy.ReturnParams(nullptr, &bag);
  EXPECT_EQ(copy.Calls, "init return") << "the events are bound to the copy's own handlers";
  EXPECT_TRUE(source.Calls.empty());
}

}  // namespace
