// Storage property interceptors: a form's placement, state and active control stored into a settings
// keeper through the interceptor that the registry names for forms, and restored into another form.
#include <gtest/gtest.h>

#include "gridlib/base/PropFilerEh.h"
#include "gridlib/base/SettingsKeepersEh.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"

namespace {

// Asks the registry for the class that answers for the target's own class and creates one over the
// target; the caller owns the result. A class that no registered pair fits, such as plain
// TComponent, gives null, so a caller that isn't sure of a match must test the pointer before
// using it.
std::unique_ptr<TStoragePropertyInterceptor> InterceptorFor(TObject* target) {
  TClass cls = GetPropertyInterceptorClassEh(target->ClassType());
  if (!cls) return nullptr;
  // The cast is unchecked and so relies on the registry holding only classes derived from
  // TStoragePropertyInterceptor.
  return std::unique_ptr<TStoragePropertyInterceptor>(
      static_cast<TStoragePropertyInterceptor*>(cls->NewInstance(target)));
}

// Writes the interceptor's published properties into the keeper, as the grid's layout storage does:
// integers as integers, enumerations by name, component references by component name.
void Store(TStoragePropertyInterceptor* interceptor, TSettingsKeeperEh& keeper) {
  for (const TPropInfo* info : GetPropList(interceptor)) {
    // A property of another kind falls to the default branch and leaves no entry in the keeper, so
    // Restore will not touch it either.
    switch (info->Kind()) {
      case tkInteger:
        keeper.Add(info->Name, static_cast<Integer>(GetOrdProp(interceptor, info)));
        break;
      case tkEnumeration:
        keeper.Add(info->Name, GetEnumProp(interceptor, info->Name));
        break;
      case tkClass:
        // A null reference, or an object that is not a component, writes nothing. Restore then
        // finds no text under that name and leaves the target's reference as it was.
        if (auto* component = dynamic_cast<TComponent*>(GetObjectProp(interceptor, info)))
          keeper.Add(info->Name, component->GetName());
        break;
      default:
        break;
    }
  }
}

// The reverse of Store: it walks the interceptor's properties, not the keeper's entries, and sets
// those for which the keeper has a value of the fitting type. Properties without an entry are
// skipped, which is how a partly filled keeper restores only part of a placement.
void Restore(const TSettingsKeeperEh& keeper, TStoragePropertyInterceptor* interceptor, TComponent* root) {
  for (const TPropInfo* info : GetPropList(interceptor)) {
    Integer number = 0;
    String text;
    // A component reference was stored as a name, so it is looked up again under root. That is why
    // the target form gets its own Edit1 and not the source's.
    if (info->Kind() == tkInteger && keeper.TryGetIntegerValue(info->Name, number))
      SetOrdProp(interceptor, info, number);
    else if (info->Kind() == tkEnumeration && keeper.TryGetStringValue(info->Name, text))
      SetEnumProp(interceptor, info->Name, text);
    else if (info->Kind() == tkClass && keeper.TryGetStringValue(info->Name, text))
      SetObjectProp(interceptor, info, root->FindComponent(text));
  }
  // Must come after the loop: bounds and the PixelsPerInch they were stored at arrive as separate
  // properties, and the interceptor can relate them only once all are set.
  interceptor->Readed();
}

// Each test of this fixture creates forms, so the application is set up before the body runs.
class PropFilerTest : public ::testing::Test {
 protected:
  void SetUp() override { InitTestApplication(); }
};

TEST_F(PropFilerTest, FormsAreInterceptedStoredAndRestored) {
  TForm source(nullptr);
  source.SetBounds(100, 60, 400, 300);
  source.SetWindowState(wsMaximized);
  auto* edit = new TWinControl(&source);
  // Without a name the reference to this control could not be stored in a form that Restore can
  // find again.
  edit->SetName(u"Edit1");
  edit->SetParent(&source);
  source.SetActiveControl(edit);

  auto interceptor = InterceptorFor(&source);
  ASSERT_TRUE(interceptor);
  EXPECT_TRUE(dynamic_cast<TFormStoragePropertyInterceptor*>(interceptor.get()));
  EXPECT_TRUE(interceptor->NeedIntercept());
  TSettingsKeeperEh keeper;
  Store(interceptor.get(), keeper);

  Integer value = 0;
  String text;
  ASSERT_TRUE(keeper.TryGetIntegerValue(u"Left", value));
  EXPECT_EQ(value, 100);
  ASSERT_TRUE(keeper.TryGetIntegerValue(u"Width", value));
  EXPECT_EQ(value, 400);
  ASSERT_TRUE(keeper.TryGetIntegerValue(u"PixelsPerInch", value));
  EXPECT_EQ(value, 96);
  ASSERT_TRUE(keeper.TryGetStringValue(u"WindowState", text));
  EXPECT_EQ(text, u"wsMaximized");
  ASSERT_TRUE(keeper.TryGetStringValue(u"ActiveControl", text));
  EXPECT_EQ(text, u"Edit1");

  // Restored into a screen-centred form of the same design: the stored bounds and state win.
  TForm target(nullptr);
  // The centred start makes the last check meaningful: a stored Left and Top must turn the
  // position into poDesigned, or centring would override them.
  target.SetPosition(poScreenCenter);
  auto* targetEdit = new TWinControl(&target);
  targetEdit->SetName(u"Edit1");
  targetEdit->SetParent(&target);
  Restore(keeper, InterceptorFor(&target).get(), &target);

  // TRect holds edges, not sizes: 100 + 400 = 500 and 60 + 300 = 360.
  EXPECT_EQ(target.GetBoundsRect(), TRect(100, 60, 500, 360));
  EXPECT_EQ(target.GetWindowState(), wsMaximized);
  EXPECT_EQ(target.GetActiveControl(), targetEdit);
  EXPECT_EQ(target.GetPosition(), poDesigned);
}

// A form stored while shown maximised keeps its normal placement; restored and then un-maximised it
// comes back to that placement, not screen-sized at the corner.
TEST_F(PropFilerTest, AShownMaximisedFormStoresTheBoundsItReturnsTo) {
  TForm source(nullptr);
  source.SetBounds(100, 60, 400, 300);
  source.Show();
  ProcessPendingEvents();
  source.SetWindowState(wsMaximized);
  ProcessPendingEvents();
  ASSERT_EQ(source.GetWindowState(), wsMaximized);
  // If both rectangles were equal, the checks below could not tell the normal placement from the
  // maximised one.
  ASSERT_NE(source.GetBoundsRect(), TRect(100, 60, 500, 360)) << "the maximised window covers the screen";

  TSettingsKeeperEh keeper;
  Store(InterceptorFor(&source).get(), keeper);
  struct Stored {
    const Char* name;
    Integer value;
  };
  for (const Stored& s :
       {Stored{u"Left", 100}, Stored{u"Top", 60}, Stored{u"Width", 400}, Stored{u"Height", 300}}) {
    Integer value = 0;
    ASSERT_TRUE(keeper.TryGetIntegerValue(s.name, value));
    EXPECT_EQ(value, s.value) << StringToUtf8(s.name);
  }
  String state;
  ASSERT_TRUE(keeper.TryGetStringValue(u"WindowState", state));
  EXPECT_EQ(state, u"wsMaximized");

  TForm target(nullptr);
  // These bounds differ from the stored ones, so the final rectangle can come only from the
  // keeper.
  target.SetBounds(10, 10, 200, 150);
  target.Show();
  ProcessPendingEvents();
  Restore(keeper, InterceptorFor(&target).get(), &target);
  ProcessPendingEvents();
  EXPECT_EQ(target.GetWindowState(), wsMaximized);
  target.SetWindowState(wsNormal);
  ProcessPendingEvents();
  EXPECT_EQ(target.GetBoundsRect(), TRect(100, 60, 500, 360));
}

TEST_F(PropFilerTest, PlacementIsScaledToTheCurrentResolution) {
  // Stored on a 120 dpi screen; this screen has 96.
  TSettingsKeeperEh keeper;
  // Each value is scaled by 96 / 120: 125 becomes 100, 250 becomes 200, 500 becomes 400 and 375
  // becomes 300. The right edge is then 100 + 400 = 500 and the bottom 200 + 300 = 500.
  keeper.Add(u"Left", 125);
  keeper.Add(u"Top", 250);
  keeper.Add(u"Width", 500);
  keeper.Add(u"Height", 375);
  keeper.Add(u"PixelsPerInch", 120);
  keeper.Add(u"WindowState", u"wsNormal");
  TForm form(nullptr);
  Restore(keeper, InterceptorFor(&form).get(), &form);
  EXPECT_EQ(form.GetBoundsRect(), TRect(100, 200, 500, 500));
}

// The keeper has a size but no Left or Top, so the size is applied and the form's own positioning
// stays. No PixelsPerInch is stored either, and the width of 300 comes back unscaled.
TEST_F(PropFilerTest, CentredFormWithoutStoredPositionStaysCentred) {
  TSettingsKeeperEh keeper;
  keeper.Add(u"Width", 300);
  keeper.Add(u"Height", 200);
  TForm form(nullptr);
  form.SetPosition(poDesktopCenter);
  Restore(keeper, InterceptorFor(&form).get(), &form);
  EXPECT_EQ(form.GetPosition(), poDesktopCenter);
  EXPECT_EQ(form.GetWidth(), 300);
}

TEST(PropertyInterceptorRegistryTest, LatestFittingRegistrationWins) {
  EXPECT_EQ(GetPropertyInterceptorClassEh(TForm::StaticClass()),
            TFormStoragePropertyInterceptor::StaticClass());
  // A component that is not a form fits no pair, whereas TForm is also answered by a pair
  // registered for its ancestor TCustomForm.
  EXPECT_EQ(GetPropertyInterceptorClassEh(TComponent::StaticClass()), nullptr);
  // The registry outlives this test, so the registration made here has to be overridden again
  // before the end, or later form tests in the same process would get the wrong interceptor.
  RegisterPropertyInterceptorEh(TForm::StaticClass(), TStoragePropertyInterceptor::StaticClass());
  EXPECT_EQ(GetPropertyInterceptorClassEh(TForm::StaticClass()), TStoragePropertyInterceptor::StaticClass());
  // Registering the form pair again moves it to the end, so it answers for forms once more.
  RegisterPropertyInterceptorEh(TCustomForm::StaticClass(), TFormStoragePropertyInterceptor::StaticClass());
  EXPECT_EQ(GetPropertyInterceptorClassEh(TForm::StaticClass()),
            TFormStoragePropertyInterceptor::StaticClass());
}

}  // namespace
