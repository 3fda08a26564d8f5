// The simple filter dialog: the lines it writes, the lines it reads back from a condition, and the
// filter it leaves on the grid through OK, Cancel and the filter list's command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gridlib/dbgrid/DBGridEhSimpleFilterDlg.h"
#include "gridlib/dbgrid/InplaceFilterEditEh.h"
#include "gridlib/editors/DBCtrlsEh.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/StdCtrls.h"
#include "platform/rtl/DateUtils.h"
#include "tests/gridlib/dbgrid/STFilterTestSupport.h"
#include "tests/platform/controls/Later.h"

namespace {

// A row gives the operator, the typed value and the column's operand type, and the exact text
// expected. The pattern marks are added by the operator, the quotes by the type: "ab" under
// contains becomes ~'%ab%' for a string and ~%ab% for botNon. The blank operator drops its value,
// so "x" still gives =Null, and sfcValueOnlyEh passes the text through unquoted even for a string
// column.
TEST(SimpleFilterLineTest, LinesAreWrittenAsTheFilterRowReadsThem) {
  struct Case {
    TSimpleFilterCodeEh code;
    const char16_t* value;
    TSTOperandTypeEh type;
    const char16_t* text;
  };
  const Case cases[] = {
      {sfcContainsEh, u"ab", botString, u"~'%ab%'"},
      {sfcContainsEh, u"ab", botNon, u"~%ab%"},
      {sfcBeginsWithEh, u"Мол", botString, u"~'Мол%'"},
      {sfcNotEndsWithEh, u"ок", botString, u"!~'%ок'"},
      {sfcIsBlankEh, u"x", botNumber, u"=Null"},
      {sfcEqualsEh, u"5", botNumber, u"=5"},
      {sfcValueOnlyEh, u"x", botString, u"x"},
      {sfcNotInListEh, u"1,2", botNumber, u"!in(1,2)"},
      {sfcGreaterEh, u"", botNumber, u">"},
      // An apostrophe is doubled inside the quotes.
      {sfcEqualsEh, u"O'Neil", botString, u"='O''Neil'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SimpleFilterLineTextEh(c.code, c.value, c.type), String(c.text)) << StringToUtf8(c.text);
  // The flag chooses the joiner, true for OR and false for AND. An empty second line drops the
  // joiner as well, so no dangling OR is left for the parser.
  EXPECT_EQ(SimpleFilterTextEh(u"=Null", u"=5", true), String(u"=Null OR =5"));
  EXPECT_EQ(SimpleFilterTextEh(u">1", u"<9", false), String(u">1 AND <9"));
  EXPECT_EQ(SimpleFilterTextEh(u">1", u"", true), String(u">1"));
}

// The way back from a parsed operator and operand to a dialog line. Marks at the ends are stripped
// when what remains is plain text. "%%abc" keeps a second mark after the first and "a_c" has one
// inside, so both stay like patterns with their text whole. A lone "%" counts as a leading mark,
// which gives ends-with and an empty value.
TEST(SimpleFilterLineTest, PatternMarksChooseTheOperatorAndAreStripped) {
  struct Case {
    TSTFilterOperatorEh op;
    const char16_t* operand;
    TSimpleFilterCodeEh code;
    const char16_t* value;
  };
  const Case cases[] = {
      {foLike, u"%abc%", sfcContainsEh, u"abc"},
      {foNotLike, u"%abc%", sfcNotContainsEh, u"abc"},
      {foLike, u"%%abc", sfcLikeEh, u"%%abc"},
      {foLike, u"abc%", sfcBeginsWithEh, u"abc"},
      {foNotLike, u"%abc", sfcNotEndsWithEh, u"abc"},
      {foNotLike, u"a_c", sfcNotLikeEh, u"a_c"},
      {foLike, u"%", sfcEndsWithEh, u""},
      {foGreaterOrEqual, u"7", sfcGreaterOrEqualEh, u"7"},
      {foNotIn, u"1,2", sfcNotInListEh, u"1,2"},
      {foNull, u"", sfcIsBlankEh, u""},
  };
  for (const Case& c : cases) {
    // No row expects sfcValueOnlyEh, so a call that left the code unset would fail on every row.
    TSimpleFilterCodeEh code = sfcValueOnlyEh;
    String value;
    SimpleFilterLineOfConditionEh(c.op, c.operand, code, value);
    EXPECT_EQ(code, c.code) << StringToUtf8(c.operand);
    EXPECT_EQ(value, String(c.value)) << StringToUtf8(c.operand);
  }
}

// Drives the dialog without showing it: Open loads a column, Line fills one line, and the tests
// then call SetFilterFromDialog or FormCloseQuery themselves. Messages raised on the way are
// recorded instead of shown.
class STFilterDialogTest : public STFilterGridTest {
 protected:
  void SetUp() override {
    STFilterGridTest::SetUp();
    dialog_ = GetSimpleFilterDialog();
    // The hook answers each message at once, so a test never waits for a user. It captures this
    // fixture, so TearDown must put the previous hook back before the fixture is destroyed.
    previousHook_ = SetDialogHook([this](const TDialogRequest& r) {
      messages_.push_back(StringToUtf8(r.Text));
      return TDialogAnswer::Button(mrOk);
    });
  }
  void TearDown() override { SetDialogHook(previousHook_); }
  void Open(const char16_t* field) {
    // The column goes first, because Init fills the lines from that column's condition. Opening
    // again discards whatever the lines held and reads the condition anew.
    dialog_->SetColumn(ColumnByField(grid_, field));
    dialog_->Init();
  }
  std::string Value(TDBComboBoxEh* box) { return StringToUtf8(box->GetText()); }
  // What a caller or a form resource does: an operator selected, a text set into the line's value box.
  void Line(TComboBox* signs, TSimpleFilterCodeEh code, const char16_t* value) {
    // The value box is paired with the operator box: ComboBox2 leads to the second value box, and
    // anything else to the first.
    dialog_->SelectCode(signs, code);
    (signs == dialog_->ComboBox2 ? dialog_->DBComboBoxEh2 : dialog_->DBComboBoxEh1)->SetText(value);
  }
  // The condition as written text. Tests that care how it was parsed use
  // DescribeSTFilterExpression instead.
  std::string Condition(const char16_t* field) { return StringToUtf8(Filter(field)->GetExpressionStr()); }

  TDBGridEhSimpleFilterDialog* dialog_ = nullptr;
  TDialogHook previousHook_;
  // Texts of the messages raised so far in the test; empty means the dialog accepted its lines
  // without complaint.
  std::vector<std::string> messages_;
};

TEST_F(STFilterDialogTest, OpensWithTheColumnsConditionAndItsValues) {
  Filter(u"NAME")->SetExpressionStr(u"~ %abc% OR =Сыр");
  Open(u"NAME");
  EXPECT_EQ(dialog_->SelectedCode(dialog_->ComboBox1), sfcContainsEh);
  EXPECT_EQ(Value(dialog_->DBComboBoxEh1), "abc");
  EXPECT_TRUE(dialog_->rbOr->GetChecked());
  EXPECT_FALSE(dialog_->rbAnd->GetChecked());
  EXPECT_EQ(dialog_->SelectedCode(dialog_->ComboBox2), sfcEqualsEh);
  EXPECT_EQ(Value(dialog_->DBComboBoxEh2), "Сыр");
  // A text column offers the full operator list, where a code is also its line's index. That does
  // not hold for a number column, whose list is eight lines shorter, so tests select and read
  // operators by code.
  EXPECT_EQ(dialog_->ComboBox1->GetItems()->GetCount(), sfcIsNotBlankEh + 1);
  EXPECT_EQ(StringToUtf8(dialog_->ComboBox1->GetItems()->Get(sfcContainsEh)), "содержит");
  // The value boxes offer the column's values and stand where the hidden edits mark.
  TStrings* values = dialog_->DBComboBoxEh1->GetItems();
  EXPECT_GE(values->IndexOf(u"O'Neil"), 0);
  EXPECT_GE(values->IndexOf(u"Хлеб ржаной"), 0);
  EXPECT_TRUE(dialog_->DBComboBoxEh1->GetVisible());
  EXPECT_EQ(dialog_->DBComboBoxEh2->GetLeft(), dialog_->Edit2->GetLeft());
  EXPECT_EQ(dialog_->DBComboBoxEh2->GetTop(), dialog_->Edit2->GetTop());

  // A number column offers no pattern operators; a like condition opens with no operator selected.
  Filter(u"QTY")->SetExpressionStr(u"~ 5");
  Open(u"QTY");
  EXPECT_EQ(dialog_->ComboBox1->GetItems()->GetCount(), sfcIsNotBlankEh + 1 - 8);
  EXPECT_EQ(dialog_->ComboBox1->GetItemIndex(), -1);
  // The same dialog showed an OR and a second line for NAME just before. A condition with one part
  // must bring back AND and empty the second line, or the old column's values would be written to
  // this one.
  EXPECT_TRUE(dialog_->rbAnd->GetChecked());
  EXPECT_EQ(dialog_->ComboBox2->GetItemIndex(), -1);
  EXPECT_EQ(Value(dialog_->DBComboBoxEh2), "");
}

TEST_F(STFilterDialogTest, WritesTheLinesAsTheConditionThatFiltersTheGrid) {
  Open(u"QTY");
  Line(dialog_->ComboBox1, sfcGreaterEh, u"2");
  dialog_->rbOr->SetChecked(true);
  Line(dialog_->ComboBox2, sfcLessEh, u"2");
  // This writes the condition to the column. The grid is filtered by the ApplyFilter that follows:
  // rows 4 and 6 have no quantity and row 3 holds exactly 2, so ">2 OR <2" leaves 1, 2 and 5.
  dialog_->SetFilterFromDialog();
  EXPECT_EQ(Condition(u"QTY"), ">2 OR <2");
  grid_->ApplyFilter();
  EXPECT_EQ(STFilteredIds(table_), (std::vector<int>{1, 2, 5}));

  // Blanks, and a bare value that takes the column's default operator.
  Open(u"QTY");
  Line(dialog_->ComboBox1, sfcIsBlankEh, u"");
  // Open read "<2" back into the second line. A bare empty value writes nothing, which takes that
  // part and its joiner out of the condition.
  Line(dialog_->ComboBox2, sfcValueOnlyEh, u"");
  dialog_->SetFilterFromDialog();
  EXPECT_EQ(Condition(u"QTY"), "=Null");
  grid_->ApplyFilter();
  EXPECT_EQ(STFilteredIds(table_), (std::vector<int>{4, 6}));

  Open(u"NAME");
  // With no operator selected the value is written bare, and the parser gives it the name column's
  // default operator, Like.
  dialog_->ComboBox1->SetItemIndex(-1);
  dialog_->DBComboBoxEh1->SetText(u"Сыр");
  Line(dialog_->ComboBox2, sfcValueOnlyEh, u"");
  dialog_->SetFilterFromDialog();
  EXPECT_EQ(Condition(u"NAME"), "Сыр");
  EXPECT_EQ(DescribeSTFilterExpression(Filter(u"NAME")->GetExpression()), "Like 'Сыр'");
  // QTY still holds =Null, which passes rows 4 and 6 alone. Left in place it would hide row 5, the
  // one the name matches.
  Filter(u"QTY")->Clear();
  grid_->ApplyFilter();
  EXPECT_EQ(STFilteredIds(table_), (std::vector<int>{5}));
}

TEST_F(STFilterDialogTest, AValueWithAnApostropheIsFoundAndReadBack) {
  Open(u"NAME");
  Line(dialog_->ComboBox1, sfcEqualsEh, u"O'Neil");
  Line(dialog_->ComboBox2, sfcValueOnlyEh, u"");
  // FormCloseQuery reads the modal result to tell OK from Cancel. No modal loop runs here, so the
  // test sets the result by hand and resets it to mrNone before the dialog is used again.
  dialog_->SetModalResult(mrOk);
  bool canClose = true;
  dialog_->FormCloseQuery(dialog_, canClose);
  dialog_->SetModalResult(mrNone);
  EXPECT_TRUE(canClose);
  EXPECT_TRUE(messages_.empty());
  // The parsed operand has a single apostrophe: the one doubled when the line was written is
  // undone by the parser, and the outer quotes come from the description.
  EXPECT_EQ(DescribeSTFilterExpression(Filter(u"NAME")->GetExpression()), "= 'O'Neil'");
  grid_->ApplyFilter();
  EXPECT_EQ(STFilteredIds(table_), (std::vector<int>{3}));
  Open(u"NAME");
  EXPECT_EQ(Value(dialog_->DBComboBoxEh1), "O'Neil");

  Line(dialog_->ComboBox1, sfcContainsEh, u"'N");
  dialog_->SetFilterFromDialog();
  grid_->ApplyFilter();
  EXPECT_EQ(STFilteredIds(table_), (std::vector<int>{3}));
}

TEST_F(STFilterDialogTest, AColumnNoConditionTouchedYetGetsItsValuesQuotedByTheFieldsType) {
  // The record of an untouched column has no type yet: the value went unquoted and its "and" split
  // it into two conditions.
  Open(u"NAME");
  // The value contains the word "and", which the parser takes for a joiner outside quotes. One
  // term in the parsed expression shows that it stayed a single value.
  Line(dialog_->ComboBox1, sfcEqualsEh, u"Tom and Jerry");
  Line(dialog_->ComboBox2, sfcValueOnlyEh, u"");
  dialog_->SetFilterFromDialog();
  EXPECT_EQ(Condition(u"NAME"), "='Tom and Jerry'");
  EXPECT_EQ(DescribeSTFilterExpression(Filter(u"NAME")->GetExpression()), "= 'Tom and Jerry'");
  // A number column stays unquoted.
  Open(u"QTY");
  Line(dialog_->ComboBox1, sfcGreaterOrEqualEh, u"2");
  dialog_->SetFilterFromDialog();
  EXPECT_EQ(Condition(u"QTY"), ">=2");
}

TEST_F(STFilterDialogTest, OkOnATextThatDoesNotParseKeepsTheDialogOpenAndTheCondition) {
  Filter(u"QTY")->SetExpressionStr(u">1");
  Open(u"QTY");
  Line(dialog_->ComboBox1, sfcGreaterEh, u"много");
  dialog_->SetModalResult(mrOk);
  // Starts true, so a false result can come only from the handler refusing to close.
  bool canClose = true;
  dialog_->FormCloseQuery(dialog_, canClose);
  EXPECT_FALSE(canClose);
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(Condition(u"QTY"), ">1");
  // Cancel closes without touching the condition.
  dialog_->SetModalResult(mrCancel);
  // The refused OK left this false, so it is set again before Cancel is tried. Nothing has
  // replaced the bad text in the first line, yet Cancel must still close.
  canClose = true;
  dialog_->FormCloseQuery(dialog_, canClose);
  dialog_->SetModalResult(mrNone);
  EXPECT_TRUE(canClose);
  EXPECT_EQ(Condition(u"QTY"), ">1");
}

TEST_F(STFilterDialogTest, TheFilterListsCommandOpensItAndAppliesOnOk) {
  ShowFilterRow();
  // With instant apply the grid filters as soon as OK stores the condition, so this test makes no
  // ApplyFilter call.
  grid_->GetSTFilter()->SetInstantApply(true);
  grid_->StartFilterEdit(ColumnByField(grid_, u"QTY")->GetIndex());
  TInplaceFilterEditEh* editor = grid_->GetFilterEdit();
  editor->SetText(u">=2.5");
  editor->DropDown();
  ASSERT_TRUE(editor->GetListVisible());
  TStrings* items = editor->GetItems();
  const Integer line = items->IndexOf(u"(Условие...)");
  // Stops the test here, since a missing command would give index -1 and Return would then run
  // something else or nothing.
  ASSERT_GE(line, 0);
  editor->GetPopupListbox()->SetItemIndex(line);
  // Inside the modal loop: the typed text is the first line; line 2 adds blanks.
  std::string seen;
  // Must be set up before Return is sent: SendKey does not come back until the modal dialog
  // closes, and setting mrOk in here is what closes it. What the dialog showed is kept in seen and
  // checked afterwards.
  TLater later([&] {
    TComboBox* signs = dialog_->ComboBox1;
    seen = StringToUtf8(signs->GetItems()->Get(signs->GetItemIndex()) + u" " +
                        dialog_->DBComboBoxEh1->GetText());
    Line(dialog_->ComboBox2, sfcIsBlankEh, u"");
    dialog_->rbOr->SetChecked(true);
    dialog_->SetModalResult(mrOk);
  });
  SendKey(editor, VK_RETURN);
  // FloatToStr writes the decimal separator of the current settings, so the expected text is built
  // the same way as the shown one.
  EXPECT_EQ(seen, "больше или равно " + StringToUtf8(FloatToStr(2.5)));
  EXPECT_EQ(DescribeSTFilterExpression(Filter(u"QTY")->GetExpression()), ">= 2.5 OR Null");
  // Rows 2 and 5 hold at least 2.5, and rows 4 and 6 are the blanks added by the second line.
  EXPECT_EQ(STFilteredIds(table_), (std::vector<int>{2, 4, 5, 6}));
  // Shown for the column only: the dialog outlives the grid and must not keep its column.
  EXPECT_EQ(dialog_->GetColumn(), nullptr);
}

// Number and date columns take their values as text in the value boxes too; the number and date editors
// of the form never show.
TEST_F(STFilterDialogTest, ANumberColumnTakesItsValuesAsTextInTheValueBoxes) {
  // The condition is given with a decimal comma and a space. The box shows the parsed number
  // formatted again, not the text as it was typed.
  Filter(u"QTY")->SetExpressionStr(u">= 2,5");
  Open(u"QTY");
  EXPECT_TRUE(dialog_->DBComboBoxEh1->GetVisible());
  EXPECT_EQ(Value(dialog_->DBComboBoxEh1), StringToUtf8(FloatToStr(2.5)));
  for (TControl* hidden :
       std::initializer_list<TControl*>{dialog_->DBNumberEditEh1, dialog_->DBNumberEditEh2,
                                        dialog_->DBDateTimeEditEh1, dialog_->DBDateTimeEditEh2})
    EXPECT_FALSE(hidden->GetVisible()) << StringToUtf8(hidden->GetName());
  Line(dialog_->ComboBox1, sfcGreaterEh, u"2");
  dialog_->rbOr->SetChecked(true);
  Line(dialog_->ComboBox2, sfcLessEh, u"2");
  dialog_->SetModalResult(mrOk);
  bool canClose = true;
  dialog_->FormCloseQuery(dialog_, canClose);
  dialog_->SetModalResult(mrNone);
  // On failure this prints the first message the dialog raised, which tells why it refused to
  // close.
  EXPECT_TRUE(canClose) << (messages_.empty() ? "" : messages_.front());
  EXPECT_EQ(Condition(u"QTY"), ">2 OR <2");
  grid_->ApplyFilter();
  EXPECT_EQ(STFilteredIds(table_), (std::vector<int>{1, 2, 5}));
  Line(dialog_->ComboBox1, sfcInListEh, u"2, 3");
  // Without this the second line would still hold "<2", and OR would let row 1 in beside rows 3
  // and 5.
  Line(dialog_->ComboBox2, sfcValueOnlyEh, u"");
  dialog_->SetFilterFromDialog();
  grid_->ApplyFilter();
  EXPECT_EQ(STFilteredIds(table_), (std::vector<int>{3, 5}));
}

// A date column and a stamp column beside the goods.
class STFilterDialogDateTest : public STFilterDialogTest {
 protected:
  // The base set-up comes first, since it makes the form and the grid's source. The new table then
  // replaces the goods behind the grid, so these tests read their ids from dated_ and not from
  // table_.
  void SetUp() override {
    STFilterDialogTest::SetUp();
    auto* dated = new TMemTableEh(form_.get());
    dated->GetFieldDefs()->Add(u"ID", ftInteger);
    dated->GetFieldDefs()->Add(u"DAY", ftDate);
    dated->GetFieldDefs()->Add(u"STAMP", ftDateTime);
    dated->CreateDataSet();
    const TDateTime day = EncodeDate(2024, 2, 1);
    // The rows sit on the edges of the comparisons: stamps 1 and 2 differ by one second, stamp 3
    // is exactly midnight of 2 February, and row 3 has no day. Adding 1 to a TDateTime moves it
    // one day on.
    const std::vector<std::vector<Variant>> rows = {
        {1, VarFromDateTime(day), VarFromDateTime(day + EncodeTime(10, 30, 0, 0))},
        {2, VarFromDateTime(day + 1), VarFromDateTime(day + EncodeTime(10, 30, 1, 0))},
        {3, Null(), VarFromDateTime(day + 1)},
    };
    for (const auto& row : rows) {
      dated->Append();
      dated->SetFields(row);
      dated->Post();
    }
    source_->SetDataSet(dated);
    dated_ = dated;
  }
  TMemTableEh* dated_ = nullptr;
};

TEST_F(STFilterDialogDateTest, DateAndStampColumnsTakeTheirValuesAsTextAndReadThemBack) {
  Open(u"STAMP");
  // The whole stamp with its seconds must match: row 1 is at 10:30:00 and row 2, at 10:30:01,
  // stays out. The temporary string lives until Line returns, long enough for SetText to read it.
  Line(dialog_->ComboBox1, sfcEqualsEh,
       DateTimeToStr(EncodeDate(2024, 2, 1) + EncodeTime(10, 30, 0, 0)).c_str());
  dialog_->SetFilterFromDialog();
  grid_->ApplyFilter();
  EXPECT_EQ(STFilteredIds(dated_), (std::vector<int>{1}));
  // A date without a time stands for its midnight, so row 3 meets the condition exactly, while
  // both stamps of 1 February fall below it.
  Line(dialog_->ComboBox1, sfcGreaterOrEqualEh, DateToStr(EncodeDate(2024, 2, 2)).c_str());
  dialog_->SetFilterFromDialog();
  grid_->ApplyFilter();
  EXPECT_EQ(STFilteredIds(dated_), (std::vector<int>{3}));
  Open(u"STAMP");
  EXPECT_EQ(dialog_->SelectedCode(dialog_->ComboBox1), sfcGreaterOrEqualEh);
  EXPECT_EQ(Value(dialog_->DBComboBoxEh1), StringToUtf8(DateToStr(EncodeDate(2024, 2, 2))));
  EXPECT_FALSE(dialog_->DBDateTimeEditEh1->GetVisible());
  // Left in place, the stamp condition would keep row 1 out of the DAY result below.
  Filter(u"STAMP")->Clear();

  Open(u"DAY");
  // Day and month are equal, so the text means the same date in either order. Row 2 falls on that
  // very day and is left out by "less", row 1 is a day earlier, and row 3 comes in through the
  // blank line.
  Line(dialog_->ComboBox1, sfcLessEh, u"02.02.2024");
  dialog_->rbOr->SetChecked(true);
  Line(dialog_->ComboBox2, sfcIsBlankEh, u"");
  dialog_->SetFilterFromDialog();
  grid_->ApplyFilter();
  EXPECT_EQ(STFilteredIds(dated_), (std::vector<int>{1, 3}));
}

}  // namespace
