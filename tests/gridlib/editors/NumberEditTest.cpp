// The number edit under the Russian settings (decimal comma, non-breaking-space thousands): the number
// routines, typing into a bound editor, display against edit format, bounds refused rather than quietly
// changed, stepping at the bounds, and an exponent beyond a double.
#include <gtest/gtest.h>

#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/editors/DBCtrlsEh.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

// Comparing in UTF-8 lets a failed check print readable text.
std::string NumberU8(const String& s) { return StringToUtf8(s); }
const String nbsp(1, u'\u00A0');

// FormatSettings is global, so the test sets the Russian settings itself and does not rely on what
// ran before.
TEST(NumberTextTest, NormalizingReadingAndGrouping) {
  FormatSettings = TFormatSettings::Russian();
  // A single point becomes the decimal comma, but several points are dropped, as in 1.2.3 to 123.
  // A sign stays only at the start or after E, so 5- gives 5, and of two signs the first is kept.
  // A trailing second comma is left in place.
  const std::pair<String, String> normalized[] = {
      {u"1" + nbsp + u"234,5", u"1234,5"},
      {u"12.5", u"12,5"},
      {u"1.2.3", u"123"},
      {u"-1,5E-3", u"-1,5E-3"},
      {u"5-", u"5"},
      {u"abc", u""},
      {u"+-7", u"+7"},
      {u"1,5,", u"1,5,"},
  };
  for (const auto& [in, out] : normalized)
    EXPECT_EQ(NumberU8(NormalizeNumberText(in)), NumberU8(out)) << NumberU8(in);
  Extended x = 0;
  // A lone minus reads as 0 and not as an error.
  EXPECT_TRUE(TextToNumber(u"-", x));
  EXPECT_EQ(x, 0);
  EXPECT_TRUE(TextToNumber(u"1,5E3", x));
  EXPECT_EQ(x, 1500);
  EXPECT_FALSE(TextToNumber(u"1E999", x)) << "beyond a double is no number";
  EXPECT_FALSE(TextToNumber(u"1.5", x)) << "the point is no separator here";
  // Groups are counted leftwards from the decimal comma; the sign and the fraction are left alone.
  EXPECT_EQ(NumberU8(InsertThousandSeparators(u"-1234567,891", true)),
            NumberU8(u"-1" + nbsp + u"234" + nbsp + u"567,891"));
  EXPECT_EQ(NumberU8(InsertThousandSeparators(u"123", true)), "123");
  EXPECT_EQ(NumberU8(EditFormatFromDisplayFormat(u"0.00E+00")), "0.000");
  // An edit format drops what belongs only to display: the quoted suffix here, the section for
  // negatives in the next check.
  EXPECT_EQ(NumberU8(EditFormatFromDisplayFormat(u"#,##0.00 'руб.'")), "#,##0.00");
  EXPECT_EQ(NumberU8(EditFormatFromDisplayFormat(u"0.00;(0.00)")), "0.00");
  EXPECT_EQ(NumberU8(CurrencyEditFormat()), ",#.00");
  // The sign, the separator and the fraction do not count: only 1, 2, 3 and 4 do.
  EXPECT_EQ(IntegerDigitCount(u"-1" + nbsp + u"234,567"), 4);
}

// One number edit bound to a float field holding 1234.5, and a plain edit beside it whose only use
// is to take the focus away.
class NumberEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FormatSettings = TFormatSettings::Russian();
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetBounds(0, 0, 400, 300);
    data_ = new TTestDataSet(form_.get());
    data_->GetFieldDefs()->Add(u"sum", ftFloat);
    data_->AddRow({Variant(1234.5)});
    data_->Open();
    source_ = new TDataSource(form_.get());
    source_->SetDataSet(data_);
    edit_ = new TDBNumberEditEh(form_.get());
    edit_->SetParent(form_.get());
    edit_->SetBounds(10, 10, 160, 24);
    edit_->SetDataSource(source_);
    edit_->SetDataField(u"sum");
    other_ = new TEdit(form_.get());
    other_->SetParent(form_.get());
    other_->SetBounds(10, 60, 100, 24);
    form_->Show();
    ProcessPendingEvents();
  }
  // The form owns the dataset, the source and both controls, so this one reset frees them all.
  void TearDown() override { form_.reset(); }
  // Gaining the focus can replace the display text with the edit text, so its events are handled
  // before the selection is made; the typing then replaces the whole number.
  void Type(const String& text) {
    edit_->SetFocus();
    ProcessPendingEvents();
    edit_->SelectAll();
    TypeText(edit_, text);
  }
  // Losing the focus is what makes the editor store its number and go back to the display format.
  void Leave() {
    other_->SetFocus();
    ProcessPendingEvents();
  }
  // Reads the field and not the editor, so it shows what was really written.
  double Stored() { return data_->FieldByName(u"sum")->GetAsFloat(); }

  std::unique_ptr<TForm> form_;
  TTestDataSet* data_ = nullptr;
  TDataSource* source_ = nullptr;
  TDBNumberEditEh* edit_ = nullptr;
  TEdit* other_ = nullptr;
};

TEST_F(NumberEditTest, TypedTextTable) {
  struct Case {
    const Char* typed;
    Integer decimals;
    double min, max;
    String shown;
  };
  // A minimum and maximum both 0 mean no bounds: 1234,56 and -5 are accepted in such rows, while 0
  // to 100 refuses the 5 after the minus no less than it shows the minus itself.
  const Case cases[] = {
      {u"1234,567", 2, 0, 0, u"1234,56"},  // a third fraction digit is refused
      {u"12.5", 2, 0, 0, u"12,5"},         // the point becomes the decimal comma
      {u"7,5", 0, 0, 0, u"75"},            // no decimals: the separator is refused
      {u"-5", 2, 0, 100, u"-"},            // no negatives within 0 .. 100
      {u"-5", 2, 0, 0, u"-5"},
      {u"1,5E3", 1, 0, 0, u"1,5E3"},
      {u"1E999", 2, 0, 0, u"1E99"},  // the digit that would overflow a double is refused
      {u"12a3", 2, 0, 0, u"123"},
      {u"12,12,5", 4, 0, 0, u"12,125"},  // one separator only
      {u"12,12.5", 4, 0, 0, u"12,125"},
  };
  for (const Case& c : cases) {
    edit_->SetDecimalPlaces(c.decimals);
    edit_->SetMinValue(c.min);
    edit_->SetMaxValue(c.max);
    Type(c.typed);
    EXPECT_EQ(NumberU8(edit_->GetText()), NumberU8(c.shown)) << NumberU8(c.typed);
    // Esc drops the typed text, so a half-typed number such as the lone minus does not carry over
    // into the next row.
    SendKey(edit_, VK_ESCAPE);
  }
}

// Ctrl+A selects the whole number, so what is typed next replaces it.
TEST_F(NumberEditTest, CtrlASelectsAllSoTypingReplaces) {
  Type(u"2");
  // Without the selection the second digit would join the first and give 23.
  SendKey(edit_, 'A', {ssCtrl});
  TypeText(edit_, u"3");
  EXPECT_EQ(NumberU8(edit_->GetText()), "3");
}

TEST_F(NumberEditTest, DisplayAndEditFormatsAndWhatIsStored) {
  auto* field = static_cast<TNumericField*>(data_->FieldByName(u"sum"));
  field->SetDisplayFormat(u"#,##0.00 'руб.'");
  // The editor must not have the focus here, or it would show the edit format.
  Leave();
  // Makes the editor read its text again, now with the format just given to the field.
  edit_->GetDataLink()->Reset();
  EXPECT_EQ(NumberU8(edit_->GetText()), NumberU8(u"1" + nbsp + u"234,50 руб."));
  edit_->SetFocus();
  ProcessPendingEvents();
  EXPECT_EQ(NumberU8(edit_->GetText()), NumberU8(u"1" + nbsp + u"234,50")) << "focused: the edit format";
  edit_->SelectAll();
  TypeText(edit_, u"1234567");
  EXPECT_EQ(NumberU8(edit_->GetText()), NumberU8(u"1" + nbsp + u"234" + nbsp + u"567")) << "grouped as typed";
  // Grouping lengthens the text while it is typed, seven digits becoming nine characters, and the
  // caret must stay behind the last digit.
  EXPECT_EQ(edit_->GetSelStart(), static_cast<Integer>(edit_->GetText().size()));
  Leave();
  EXPECT_EQ(Stored(), 1234567.0);
  EXPECT_EQ(NumberU8(edit_->GetText()), NumberU8(u"1" + nbsp + u"234" + nbsp + u"567,00 руб."));
}

TEST_F(NumberEditTest, ValueOutsideTheBoundsIsRefusedWithTheTextKept) {
  edit_->SetMinValue(0);
  edit_->SetMaxValue(100);
  Type(u"150");
  try {
    // Writes the editor's text to the field directly, so the refusal comes as an exception here
    // and not out of a change of focus.
    edit_->GetDataLink()->UpdateRecord();
    FAIL() << "150 was written into a field bounded by 100";
  } catch (const Exception& e) {
    EXPECT_EQ(NumberU8(e.Message()), "Значение 150 вне допустимых пределов: от 0 до 100");
  }
  EXPECT_EQ(NumberU8(edit_->GetText()), "150");
  // The texts are the language constants': a translation reaches the message.
  TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  // The constants are shared by the whole program, so the Russian text is kept and put back below.
  const String saved = texts->GetValueOutOfRangeEh();
  texts->SetValueOutOfRangeEh(u"Value %s out of range: %s");
  try {
    edit_->GetDataLink()->UpdateRecord();
    // Not FAIL, which would return from the test at once and leave the changed text in place for
    // later tests.
    ADD_FAILURE() << "150 was written into a field bounded by 100";
  } catch (const Exception& e) {
    // Only the outer message was replaced. The part with the bounds is a text of its own and stays
    // Russian.
    EXPECT_EQ(NumberU8(e.Message()), "Value 150 out of range: от 0 до 100");
  }
  texts->SetValueOutOfRangeEh(saved);
  // Two refused writes have left the field at its first value.
  EXPECT_EQ(Stored(), 1234.5);
  edit_->SelectAll();
  TypeText(edit_, u"99,5");
  edit_->GetDataLink()->UpdateRecord();
  EXPECT_EQ(Stored(), 99.5);
}

TEST_F(NumberEditTest, DisablingTheDatasetsControlsLeavesTheNumberShown) {
  const String shown = edit_->GetText();
  // Two empty texts would be equal as well, so the comparison below means something only if a
  // number was shown to begin with.
  ASSERT_FALSE(shown.empty());
  data_->DisableControls();
  data_->EnableControls();
  EXPECT_EQ(NumberU8(edit_->GetText()), NumberU8(shown));
}

TEST_F(NumberEditTest, SteppingStopsAtTheBounds) {
  edit_->SetMinValue(0);
  edit_->SetMaxValue(100);
  Type(u"99,5");
  SendKey(edit_, VK_UP);
  EXPECT_EQ(edit_->GetValue().AsDouble(), 100);
  // Already at the maximum, a further step changes nothing and raises no error.
  SendKey(edit_, VK_UP);
  EXPECT_EQ(edit_->GetValue().AsDouble(), 100);
  edit_->SelectAll();
  SendKey(edit_, VK_DELETE);
  // An emptied box is Null, not 0, which is why the step below does not start from zero.
  EXPECT_TRUE(edit_->GetValue().IsNull());
  edit_->SetIncrement(5);
  SendKey(edit_, VK_DOWN);
  EXPECT_EQ(edit_->GetValue().AsDouble(), 5) << "an empty box steps to the increment either way";
  Leave();
  EXPECT_EQ(Stored(), 5);
}

}  // namespace
