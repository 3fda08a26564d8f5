// The style manager: the styles it knows, switching them (system colours and open windows follow at
// once) and an unknown name, which keeps the style in force after the manager's message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/controls/Dialogs.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StyleManager.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"

namespace {

// Drives the global style manager and checks what follows from a switch: resolved system colours,
// pixels of open forms and of a long-lived canvas, change handlers, grid colours and themed check
// boxes. The active style is shared by the whole process, so the fixture sets "Windows" before and
// after each test. Expected plain values come from a default-built palette, the dark ones mostly
// from RGB constants written out here. The form tests switch the style, handle pending events and
// then capture the form, in that order.
TColorRef Classic(Integer index) { return TSysColorPalette().GetSysColor(index); }

class StylesTest : public ::testing::Test {
 protected:
  // Starting from "Windows" lets a test count on the classic colours whatever ran before it.
  void SetUp() override {
    InitTestApplication();
    TStyleManager::SetStyle(u"Windows");
  }
  // Runs even when an ASSERT has left the test body early, so a test that stopped under the dark
  // style does not pass it on to the next one.
  void TearDown() override { TStyleManager::SetStyle(u"Windows"); }
};

TEST_F(StylesTest, KnowsThePlainAndTheDarkBlueStyle) {
  std::vector<String> names = TStyleManager::GetStyleNames();
  // Has to stop the test on failure, because names[0] is read next.
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], u"Windows");
  // Searched for rather than indexed: only the plain style has a fixed place, at the front of the
  // list.
  EXPECT_NE(std::find(names.begin(), names.end(), u"Onyx Blue"), names.end());
  EXPECT_EQ(TStyleManager::GetActiveStyle()->GetName(), u"Windows");
  EXPECT_FALSE(TStyleManager::IsCustomStyleActive());
  // The plain look is the classic palette.
  EXPECT_EQ(ColorToRGB(clBtnFace), Classic(COLOR_BTNFACE));
  EXPECT_EQ(ColorToRGB(clWindow), Classic(COLOR_WINDOW));
}

TEST_F(StylesTest, SwitchingStylesChangesTheSystemColours) {
  // The lower-case name still finds the style, and the manager then reports the registered
  // spelling, not the one passed in.
  ASSERT_TRUE(TStyleManager::TrySetStyle(u"onyx blue", true));
  EXPECT_EQ(TStyleManager::GetActiveStyle()->GetName(), u"Onyx Blue");
  EXPECT_TRUE(TStyleManager::IsCustomStyleActive());
  struct Case {
    TColor color;
    TColorRef onyx;
  };
  // The readability check after the loop compares red channels: 0xE6 = 230 for the text against
  // 0x2B = 43 for the face, a gap of 187 where more than 100 is asked for.
  const Case cases[] = {
      {clBtnFace, RGB(0x2B, 0x3B, 0x52)},       {clWindow, RGB(0x1E, 0x2A, 0x3A)},
      {clWindowText, RGB(0xE6, 0xED, 0xF5)},    {clHighlight, RGB(0x3D, 0x7B, 0xD9)},
      {clHighlightText, RGB(0xFF, 0xFF, 0xFF)}, {clBtnText, RGB(0xE6, 0xED, 0xF5)},
  };
  for (const Case& c : cases) EXPECT_EQ(ColorToRGB(c.color), c.onyx) << std::hex << c.color;
  // Text stays readable: light text on dark faces.
  EXPECT_GT(GetRValue(ColorToRGB(clBtnText)), GetRValue(ColorToRGB(clBtnFace)) + 100);

  ASSERT_TRUE(TStyleManager::TrySetStyle(u"Windows", true));
  EXPECT_EQ(ColorToRGB(clBtnFace), Classic(COLOR_BTNFACE));
  EXPECT_FALSE(TStyleManager::IsCustomStyleActive());
}

TEST_F(StylesTest, UnknownStyleShowsTheManagersMessageAndKeepsTheStyle) {
  ASSERT_TRUE(TStyleManager::TrySetStyle(u"Onyx Blue", true));
  {
    // Answers the message box with OK in place of a user and records it, so the failing switch
    // below does not wait for input.
    TDialogRecorder hook(TDialogAnswer::Button(mrOk));
    EXPECT_FALSE(TStyleManager::TrySetStyle(u"Carbon", true));
    // Last() is meaningful only once a dialog has been recorded, hence ASSERT.
    ASSERT_EQ(hook.Count(), 1);
    EXPECT_EQ(hook.Last().Text, u"Style 'Carbon' not found");
    EXPECT_EQ(hook.Last().DlgType, mtError);
    EXPECT_EQ(hook.Last().Buttons, std::vector<Integer>{mrOk});
    EXPECT_EQ(TStyleManager::GetActiveStyle()->GetName(), u"Onyx Blue");
    EXPECT_EQ(ColorToRGB(clBtnFace), RGB(0x2B, 0x3B, 0x52));
    // Without errors reported: no message.
    EXPECT_FALSE(TStyleManager::TrySetStyle(u"", false));
    // The count runs on from the first failure, so a value still at 1 shows that the call with
    // false added no dialog.
    EXPECT_EQ(hook.Count(), 1);
  }
  try {
    // This entry point reports an unknown name by exception instead of a return value; the text is
    // the same as in the dialog.
    TStyleManager::SetStyle(u"Carbon");
    FAIL() << "SetStyle took an unknown name";
  } catch (const EStyleNotFoundException& e) {
    EXPECT_EQ(e.Message(), u"Style 'Carbon' not found");
  }
  EXPECT_EQ(TStyleManager::GetActiveStyle()->GetName(), u"Onyx Blue");
  // Differs from the registered "Windows" only in case, and that is enough to be refused.
  EXPECT_THROW(TStyleManager::RegisterStyle(u"windows", {}), EStyleManagerException);
}

TEST_F(StylesTest, SwitchingRepaintsOpenFormsAtOnce) {
  std::unique_ptr<TForm> form(new TForm(Application, 0));
  form->SetBounds(10, 10, 200, 120);
  form->Show();
  ProcessPendingEvents();
  auto before = CaptureControl(form.get());
  ASSERT_NE(before, nullptr);
  // The centre of the empty form shows nothing but its face colour. The same point serves all
  // three captures, as the form keeps its size.
  TPoint probe(before->GetWidth() / 2, before->GetHeight() / 2);
  EXPECT_EQ(PixelAt(before.get(), probe.X, probe.Y), static_cast<TColor>(Classic(COLOR_BTNFACE)));

  // The test does not invalidate the form itself; the switch alone has to bring about the repaint.
  ASSERT_TRUE(TStyleManager::TrySetStyle(u"Onyx Blue", true));
  ProcessPendingEvents();
  auto after = CaptureControl(form.get());
  EXPECT_EQ(PixelAt(after.get(), probe.X, probe.Y), static_cast<TColor>(RGB(0x2B, 0x3B, 0x52)));

  ASSERT_TRUE(TStyleManager::TrySetStyle(u"Windows", true));
  ProcessPendingEvents();
  auto back = CaptureControl(form.get());
  EXPECT_EQ(PixelAt(back.get(), probe.X, probe.Y), static_cast<TColor>(Classic(COLOR_BTNFACE)));
}

// A control painted before the switch keeps its canvas, brush and pen: the system colours they hold
// must be resolved anew, not painted in the old style's values.
TEST_F(StylesTest, APersistentCanvasPaintsSystemColoursOfTheNewStyle) {
  std::unique_ptr<TForm> form(new TForm(Application, 0));
  form->SetBounds(10, 10, 200, 120);
  auto* panel = new TPanel(form.get());
  panel->SetParent(form.get());
  panel->SetBounds(10, 10, 100, 60);
  // With no bevel, its own colour and no parent background, the panel is one flat area of
  // clWindow, so the pixel probed at (50, 40) has a single expected colour.
  panel->SetBevelOuter(bvNone);
  panel->SetColor(clWindow);
  panel->SetParentBackground(false);
  form->Show();
  TBitmap bitmap;
  bitmap.SetSize(4, 4);
  TCanvas* canvas = bitmap.GetCanvas();
  // Each pass sets the same symbolic colours again, so from the second pass on the setters bring
  // no new value. A brush or pen that held on to a resolved colour would paint the previous style
  // here.
  const auto paint = [&] {
    canvas->GetBrush()->SetColor(clBtnFace);
    canvas->FillRect(TRect(0, 0, 4, 4));
    canvas->GetPen()->SetColor(clWindowText);
    canvas->MoveTo(0, 1);
    canvas->LineTo(4, 1);
  };
  // Returning to "Windows" in the third pass checks the change in both directions.
  for (const Char* style : {u"Windows", u"Onyx Blue", u"Windows"}) {
    ASSERT_TRUE(TStyleManager::TrySetStyle(style, true));
    ProcessPendingEvents();
    auto picture = CaptureControl(form.get());
    EXPECT_EQ(PixelAt(picture.get(), 50, 40), static_cast<TColor>(ColorToRGB(clWindow)))
        << StringToUtf8(style);
    paint();
    // Row 3 shows the fill alone, while the line covers row 1.
    EXPECT_EQ(canvas->GetPixel(2, 3), static_cast<TColor>(ColorToRGB(clBtnFace))) << StringToUtf8(style);
    EXPECT_EQ(canvas->GetPixel(2, 1), static_cast<TColor>(ColorToRGB(clWindowText))) << StringToUtf8(style);
  }
}

TEST_F(StylesTest, StyleChangesReachHandlersAndTheGridColoursFollowTheStyle) {
  std::vector<String> told;
  // The returned number is the key for removing the handler. The lambda writes to the local list
  // by reference, so it must be removed before the test ends.
  const Integer first = TStyleManager::AddStyleChangedHandler([&] {
    // Told once the new colours are in force.
    told.push_back(TStyleManager::GetActiveStyle()->GetName() + u" " +
                   IntToStr(static_cast<Integer>(StyleServices()->GetStyleColor(scGrid))));
  });
  const Integer second = TStyleManager::AddStyleChangedHandler([&] { told.push_back(u"second"); });
  ASSERT_TRUE(TStyleManager::TrySetStyle(u"Onyx Blue", false));
  TStyleManager::RemoveStyleChangedHandler(second);
  // A failed switch must not call the handler that is still registered; an extra entry would break
  // the list compared below.
  EXPECT_FALSE(TStyleManager::TrySetStyle(u"Carbon", false));
  ASSERT_TRUE(TStyleManager::TrySetStyle(u"Windows", false));
  TStyleManager::RemoveStyleChangedHandler(first);
  // No handler is left, so this adds no entry, but it puts the dark style in force for the checks
  // that follow.
  ASSERT_TRUE(TStyleManager::TrySetStyle(u"Onyx Blue", false));
  EXPECT_EQ(told, (std::vector<String>{u"Onyx Blue " + IntToStr(static_cast<Integer>(RGB(0x1E, 0x2A, 0x3A))),
                                       u"second",
                                       u"Windows " + IntToStr(static_cast<Integer>(Classic(COLOR_WINDOW)))}));

  // Under the dark style: light item texts on the dark grid face, and a gradient that darkens downwards
  // and turns over when pressed.
  TCustomStyleServices* services = StyleServices();
  EXPECT_EQ(services->GetStyleFontColor(sfGridItemNormal), static_cast<TColor>(RGB(0xE6, 0xED, 0xF5)));
  EXPECT_EQ(services->GetStyleFontColor(sfGridItemSelected), static_cast<TColor>(RGB(0xFF, 0xFF, 0xFF)));
  TColor top = clNone, bottom = clNone, pressedTop = clNone;
  ASSERT_TRUE(services->GetElementColor(services->GetElementDetails(tgGradientFixedCellNormal),
                                        ecGradientColor1, top));
  ASSERT_TRUE(services->GetElementColor(services->GetElementDetails(tgGradientFixedCellNormal),
                                        ecGradientColor2, bottom));
  ASSERT_TRUE(services->GetElementColor(services->GetElementDetails(tgGradientFixedCellPressed),
                                        ecGradientColor1, pressedTop));
  EXPECT_EQ(bottom, static_cast<TColor>(RGB(0x2B, 0x3B, 0x52)));
  EXPECT_GT(GetBValue(ColorToRGB(top)), GetBValue(ColorToRGB(bottom)));
  EXPECT_EQ(pressedTop, bottom);
}

// In the dark style a themed check box stands out from the window colour it is drawn on: the style's
// own outline is darker than its dark base and vanished there.
TEST_F(StylesTest, ThemedCheckBoxesShowInTheDarkStyle) {
  ASSERT_TRUE(TStyleManager::TrySetStyle(u"Onyx Blue", true));
  const TColorRef window = ColorToRGB(clWindow);
  for (TThemedButton part : {tbCheckBoxUncheckedNormal, tbCheckBoxCheckedNormal}) {
    TBitmap b(20, 20);
    b.GetCanvas()->GetBrush()->SetColor(clWindow);
    b.GetCanvas()->FillRect(TRect(0, 0, 20, 20));
    // The rectangle's right and bottom are exclusive, so the box covers pixels 3 to 15 and column
    // 3 is its left edge.
    StyleServices()->DrawElement(b.GetCanvas()->GetHandle(), StyleServices()->GetElementDetails(part),
                                 TRect(3, 3, 16, 16));
    // Keeps the largest sum of channel differences along that edge, since single pixels there may
    // match the background. Against the window's (30, 42, 58), a pixel of (90, 102, 118) would
    // give 180 and pass.
    int contrast = 0;
    for (Integer y = 3; y < 16; ++y) {
      const TColorRef c = ColorToRGB(PixelAt(&b, 3, y));
      contrast = std::max(contrast, std::abs(int(GetRValue(c)) - int(GetRValue(window))) +
                                        std::abs(int(GetGValue(c)) - int(GetGValue(window))) +
                                        std::abs(int(GetBValue(c)) - int(GetBValue(window))));
    }
    EXPECT_GT(contrast, 150) << "part " << part;
  }
}

}  // namespace
