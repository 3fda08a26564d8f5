// The calculator fed keys as a user types them: what the display shows and what the popup hands back,
// division by zero and the Russian decimal comma included.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "gridlib/pickers/CalculatorEh.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/StyleManager.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"

namespace {

// Exercises a pop-up calculator through typed characters, key and wheel messages, button clicks,
// paste and direct property calls. SetUp prepares the application and the calculator before it
// builds the popup, and Google Test makes a new fixture for every test, so no calculator state
// passes between tests. Input goes to the calculator inside the popup; results are read from its
// display text and from the popup's value. Tests that run several cases on one popup set the value
// to 0 before each. The style and the clipboard live outside the fixture, so the style test puts
// its style back itself.
class CalculatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTestApplication();
    InitializeCalculatorEh();
    popup_ = std::make_unique<TPopupCalculatorFormEh>(nullptr);
  }

  // Types the keys into the calculator; "\b" is Backspace, "\r" Enter, "\x1b" Esc.
  void Type(const char16_t* keys) {
    // Stops at the terminating zero, so a key string can't contain that character. The keys go
    // straight to the calculator control, and pending events run once, after the last key.
    for (const char16_t* k = keys; *k; ++k) SendChar(popup_->GetCalculator(), *k);
    ProcessPendingEvents();
  }

  std::unique_ptr<TPopupCalculatorFormEh> popup_;
};

// Operations apply in typing order, without precedence: 2+3*4 is (2+3)*4 = 20. Percent after plus
// takes its share of the left operand, 50 + 5 = 55, and finishes without "=". Input stops at 15
// digits, and a minus sign doesn't count as one. Backspace on "-5" leaves 0 rather than a lone
// minus. After an error a digit and Esc change nothing, while "c" returns to 0.
TEST_F(CalculatorTest, KeySequencesShowAndReturnTheirValues) {
  struct Case {
    const char16_t* keys;
    const char16_t* shown;
    double value;  // NAN: no number comes back
  } cases[] = {
      {u"2+3=", u"5", 5},
      {u"2+3*4=", u"20", 20},
      {u"50+10%", u"55", 55},
      {u"50*10%", u"5", 5},
      {u"1,5*2=", u"3", 3},
      {u"1.5+1,25=", u"2,75", 2.75},
      {u"2,,5", u"2,5", 2.5},
      {u"7/2=", u"3,5", 3.5},
      {u"1234567890123456", u"123456789012345", 123456789012345.0},
      {u"1i234567890123456", u"-123456789012345", -123456789012345.0},
      {u"5i\b", u"0", 0},
      {u"4r", u"0,25", 0.25},
      {u"4is", u"Ошибка", NAN},
      {u"1/0=", u"Ошибка", NAN},
      {u"1/0=5\x1b", u"Ошибка", NAN},
      {u"1/0=c", u"0", 0},
      {u"9-12=", u"-3", -3},
      {u"12\b\b", u"0", 0},
  };
  for (const auto& c : cases) {
    // The rows share one popup, and without this a row would start from what the previous one left
    // behind.
    popup_->SetValue(Variant(0.0));
    Type(c.keys);
    const std::string keys = StringToUtf8(c.keys);
    EXPECT_EQ(popup_->GetCalculator()->GetDisplayText(), c.shown) << keys;
    const Variant value = popup_->GetValue();
    // NAN equals nothing, itself included, so it can't be compared as a result; it marks the rows
    // whose value must come back as an error variant.
    if (std::isnan(c.value))
      EXPECT_EQ(value.Type(), varError) << keys;
    else
      EXPECT_DOUBLE_EQ(value.AsDouble(), c.value) << keys;
  }
}

// Every caption against the face painted around it, in each style, switched while the calculator is
// open: blue digits stay blue and red operations red, as light or dark as the face needs.
TEST_F(CalculatorTest, EveryCaptionStaysReadableInBothStyles) {
  // The style is application-wide, and a failed ASSERT returns from the test at once; the guard
  // restores the style on that path too.
  auto restore = MakeScopeExit([] { TStyleManager::TrySetStyle(u"Windows", false); });
  TCalculatorEh* calc = popup_->GetCalculator();
  popup_->Show(TPoint(20, 20), nullptr);
  // Coming back to the first style catches colours that were chosen for the dark one and then
  // kept.
  for (const Char* style : {u"Windows", u"Onyx Blue", u"Windows"}) {
    SCOPED_TRACE(StringToUtf8(style));
    ASSERT_TRUE(TStyleManager::TrySetStyle(style, false));
    ProcessPendingEvents();
    auto picture = CaptureControl(calc);
    ASSERT_NE(picture, nullptr);
    for (const auto& [keys, red] : {std::pair{std::u16string_view(u"0123456789.IRS%"), false},
                                    std::pair{std::u16string_view(u"/*-+=C\b"), true}}) {
      for (Char key : keys) {
        TSpeedButtonEh* button = calc->GetButton(key);
        ASSERT_NE(button, nullptr);
        const std::string caption = StringToUtf8(button->GetCaption());
        const TColor text = button->GetFont()->GetColor();
        const TColorRef rgb = ColorToRGB(text);
        // Only the red and blue channels are compared, so a light or a dark shade passes alike,
        // but a grey, with both equal, fails.
        if (red)
          EXPECT_GT(GetRValue(rgb), GetBValue(rgb)) << caption;
        else
          EXPECT_GT(GetBValue(rgb), GetRValue(rgb)) << caption;
        // The face beside the caption, from top to bottom.
        for (Integer y = button->GetTop() + 3; y < button->GetTop() + button->GetHeight() - 3; ++y) {
          // Samples a column 3 pixels inside the left edge, skipping 3 rows at the top and bottom.
          // Every row between is tested because the face may change colour on the way down.
          const TColor face = PixelAt(picture.get(), button->GetLeft() + 3, y);
          ASSERT_GE(ColorContrastRatioEh(text, face), 4.5)
              << caption << " at " << y << std::hex << " text " << rgb << " face " << face;
        }
      }
    }
    // The display's face follows the switch too.
    const TRect display = calc->GetDisplayPanel()->GetBoundsRect();
    EXPECT_GE(ColorContrastRatioEh(clWindowText, PixelAt(picture.get(), display.Left + 3, display.Top + 3)),
              4.5);
  }
  popup_->Close();
}

// One wheel step up adds 1, so 0 becomes 1. The same step on an error must leave it standing until
// Delete resets the display.
TEST_F(CalculatorTest, DeleteClearsAnErrorAndTheWheelSkipsIt) {
  Type(u"1/0=");
  SendWheel(popup_->GetCalculator(), 120, TPoint(10, 10));
  EXPECT_EQ(popup_->GetCalculator()->GetDisplayText(), u"Ошибка");
  SendKey(popup_->GetCalculator(), VK_DELETE);
  EXPECT_EQ(popup_->GetCalculator()->GetDisplayText(), u"0");
  SendWheel(popup_->GetCalculator(), 120, TPoint(10, 10));
  EXPECT_EQ(popup_->GetCalculator()->GetDisplayText(), u"1");
}

// The face's buttons by their component names: each types its own key.
TEST_F(CalculatorTest, ButtonsTypeTheirKeysAndEqualShowsAPendingOperation) {
  TCalculatorEh* calc = popup_->GetCalculator();
  ASSERT_NE(dynamic_cast<TPanel*>(calc->FindComponent(u"Panel1")), nullptr);
  auto* textBox = dynamic_cast<TLabel*>(calc->FindComponent(u"TextBox"));
  ASSERT_NE(textBox, nullptr);
  // The equal button's caption tells whether an operation is waiting. The first two rows differ
  // only in spEqual: before it the display holds the second operand, 6, under "="; after it, 42
  // under "OK". An error also reads "OK", so that caption doesn't promise a number.
  struct Case {
    std::vector<const char16_t*> buttons;
    const char16_t* shown;
    const char16_t* equal;
  } cases[] = {
      {{u"SpeedButton1", u"SpeedButton15", u"SpeedButton8"}, u"6", u"="},
      {{u"SpeedButton1", u"SpeedButton15", u"SpeedButton8", u"spEqual"}, u"42", u"OK"},
      {{u"SpeedButton11", u"SpeedButton12", u"SpeedButton16", u"SpeedButton9", u"SpeedButton4", u"spEqual"},
       u"1,96",
       u"OK"},
      {{u"SpeedButton7", u"SpeedButton6", u"SpeedButton5", u"SpeedButton13", u"SpeedButton4",
        u"SpeedButton19"},
       u"123",
       u"OK"},
      {{u"SpeedButton7", u"SpeedButton2", u"SpeedButton6", u"SpeedButton3", u"SpeedButton14", u"SpeedButton5",
        u"spEqual"},
       u"-4,2",
       u"OK"},
      {{u"SpeedButton4", u"SpeedButton18"}, u"Ошибка", u"OK"},
      {{u"SpeedButton4", u"SpeedButton18", u"SpeedButton23"}, u"0", u"OK"},
      {{u"SpeedButton10", u"SpeedButton20"}, u"2", u"OK"},
      {{u"SpeedButton7", u"SpeedButton6", u"SpeedButton22"}, u"1", u"OK"},
  };
  for (const Case& c : cases) {
    popup_->SetValue(Variant(0.0));
    std::string names;
    for (const char16_t* name : c.buttons) {
      auto* button = dynamic_cast<TSpeedButtonEh*>(calc->FindComponent(name));
      ASSERT_NE(button, nullptr) << StringToUtf8(name);
      // Calls the click handler directly, so the popup needn't be on screen.
      calc->SpeedButtonClick(button);
      names += StringToUtf8(name) + " ";
    }
    EXPECT_EQ(textBox->GetCaption(), c.shown) << names;
    EXPECT_EQ(calc->GetEqualCaption(), c.equal) << names;
  }
}

// Spaces around the number are dropped. The refused text must throw and leave the earlier 12,5 in
// place, which is why the good paste comes first.
TEST_F(CalculatorTest, PasteTakesANumberAndRefusesText) {
  TCalculatorEh* calc = popup_->GetCalculator();
  Clipboard()->SetAsText(u" 12,5 ");
  calc->Paste();
  EXPECT_EQ(calc->GetDisplayText(), u"12,5");
  Clipboard()->SetAsText(u"двенадцать");
  EXPECT_THROW(calc->Paste(), EConvertError);
  EXPECT_EQ(calc->GetDisplayText(), u"12,5");
}

TEST_F(CalculatorTest, PopupAcceptsOnlyAShownNumber) {
  Integer closes = 0;
  bool accepted = false;
  // Starts a round from 0 with a new close handler. The count runs on over all three rounds, so
  // the expected totals are 1, 2 and 3.
  const auto show = [&] {
    popup_->SetValue(Variant(0.0));
    popup_->Show(TPoint(100, 100), [&](TObject*, bool accept) {
      ++closes;
      accepted = accept;
    });
    ProcessPendingEvents();
  };
  show();
  Type(u"2+3\r");  // the first Enter computes
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(popup_->GetCalculator()->GetDisplayText(), u"5");
  Type(u"\r");  // the second one closes
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(accepted);
  EXPECT_DOUBLE_EQ(popup_->GetValue().AsDouble(), 5);

  show();
  Type(u"8\x1b");
  EXPECT_EQ(closes, 2);
  EXPECT_FALSE(accepted);

  // Enter on an error still closes the popup, but without accepting. The flag is already false
  // from the Esc round, so only the count of 3 proves that the handler ran again.
  show();
  Type(u"1/0\r");
  EXPECT_EQ(popup_->GetCalculator()->GetDisplayText(), u"Ошибка");
  Type(u"\r");
  EXPECT_EQ(closes, 3);
  EXPECT_FALSE(accepted);
}

// Dropped from an editor the calculator reads as the editor: right to left its display shows the number
// at its left edge, while the keypad keeps its places, as numbers are written from the left everywhere.
TEST_F(CalculatorTest, PopupReadsAsItsEditorAndKeepsItsKeypad) {
  for (const bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    // The form owns the edit and the edit owns the popup, so both go with the form at the end of
    // each pass.
    TForm host(nullptr, 0);
    host.SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
    auto* edit = new TEdit(&host);
    edit->SetParent(&host);
    auto* popup = new TPopupCalculatorFormEh(edit);
    popup->Show(TPoint(100, 100), nullptr);
    ProcessPendingEvents();
    TCalculatorEh* calc = popup->GetCalculator();
    EXPECT_EQ(calc->UseRightToLeftAlignment(), rtl);
    auto* display = dynamic_cast<TLabel*>(calc->GetDisplayPanel()->GetControl(0));
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->GetAlignment(), rtl ? taLeftJustify : taRightJustify);
    // One table serves both directions: a mirrored keypad would move 7 away from 6 and fail. Any
    // change to the button layout has to be carried over here.
    const std::pair<Char, Integer> places[] = {{u'7', 6}, {u'9', 81}, {u'C', 194}, {u'0', 6}, {u'=', 156}};
    for (const auto& [key, left] : places) EXPECT_EQ(calc->GetButton(key)->GetLeft(), left);
    popup->Close();
  }
}

// The published face written with its form and read back; a stored text height only sets the field.
TEST_F(CalculatorTest, PublishedPropertiesSurviveAFormResource) {
  TForm source(nullptr, 0);
  source.SetName(u"Holder");
  auto* calc = new TCalculatorEh(&source);
  calc->SetName(u"Calc");
  calc->SetParent(&source);
  // The width before scaling is the base for both checks: height 26 doubles it, and a reader that
  // rescaled the stored size again would give four times the base.
  const Integer width = calc->GetWidth();
  calc->SetBorderStyle(bsSingle);
  calc->SetFlat(true);
  calc->SetPixelsPerInch(120);
  calc->SetTextHeight(26);
  EXPECT_EQ(calc->GetWidth(), width * 2) << "a height set in code rescales";
  TMemoryStream stream;
  stream.WriteComponent(&source);
  // Writing leaves the position at the end of the stream, where there is nothing to read.
  stream.SetPosition(0);
  TForm copy(nullptr, 0);
  stream.ReadComponent(&copy);
  auto* read = dynamic_cast<TCalculatorEh*>(copy.FindComponent(u"Calc"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetBorderStyle(), bsSingle);
  EXPECT_TRUE(read->GetFlat());
  EXPECT_EQ(read->GetPixelsPerInch(), 120);
  EXPECT_EQ(read->GetTextHeight(), 26);
  EXPECT_EQ(read->GetWidth(), width * 2) << "the stored size, not rescaled once more";
  EXPECT_EQ(GetEnumProp(read, u"Status"), u"csFirstEh");
  EXPECT_TRUE(GetPropInfo(read, u"Status")->IsReadOnly());

  // Pixels per inch: 0 or above 35.
  for (const auto& [value, kept] :
       {std::pair{20, 120}, std::pair{35, 120}, std::pair{36, 36}, std::pair{0, 0}}) {
    // A refused value keeps the previous one, so the order matters: 20 and 35 leave the 120 read
    // from the stream, then 36 and 0 are taken.
    read->SetPixelsPerInch(value);
    EXPECT_EQ(read->GetPixelsPerInch(), kept) << value;
  }
}

}  // namespace
