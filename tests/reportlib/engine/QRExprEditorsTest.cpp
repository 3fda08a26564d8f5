// The expression editors driven as a designer would: pick a category and a function, fill the
// argument rows, validate, name expressions, change a control's settings.
#include <gtest/gtest.h>

#include "platform/controls/Dialogs.h"
#include "reportlib/engine/QREvEnvironment.h"
#include "reportlib/engine/controls/QRExprEditors.h"
#include "tests/reportlib/engine/ReportTestSupport.h"

namespace {

class ExprEditorsTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    Field(u"qty", ftInteger);
    data_->AddRow({7});
    data_->Open();
    builder_ = std::make_unique<TQRExpressionBuilder>(nullptr, form_.get(), &environment_);
  }
  void TearDown() override {
    builder_.reset();
    ReportTest::TearDown();
  }
  std::vector<std::string> Items(TListBox* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->GetItems()->Count(); ++i) out.push_back(U8(list->GetItems()->Get(i)));
    return out;
  }
  TQREvEnvironment environment_;
  std::unique_ptr<TQRExpressionBuilder> builder_;
};

}  // namespace

TEST_F(ExprEditorsTest, TheBuilderOffersCategoriesAndPromptsForArguments) {
  builder_->SelectCategory(3);
  EXPECT_EQ(Items(builder_->AvailableFunc),
            (std::vector<std::string>{"SUM", "COUNT", "MAX", "MIN", "AVERAGE"}));
  builder_->SelectCategory(0);
  const std::vector<std::string> all = Items(builder_->AvailableFunc);
  const auto copy = std::find(all.begin(), all.end(), "COPY");
  ASSERT_NE(copy, all.end());
  builder_->AvailableFunc->SetItemIndex(static_cast<Integer>(copy - all.begin()));
  builder_->SetExpression(u"");
  builder_->ContinueWithFunction();
  ASSERT_EQ(builder_->ParamEdits.size(), 3u);
  EXPECT_EQ(U8(TQRExpressionBuilder::ArgumentCaption('S', 1)), "Argument 1 - text Value");
  EXPECT_EQ(U8(TQRExpressionBuilder::ArgumentCaption('N', 2)), "Argument 2 - numeric value");
  builder_->ParamEdits[0]->SetText(u"'накладная'");
  builder_->ParamEdits[1]->SetText(u"1");
  builder_->ParamEdits[2]->SetText(u"4");
  builder_->AcceptParameters();
  EXPECT_EQ(U8(builder_->GetExpression()), "COPY('накладная',1,4)");
  EXPECT_EQ(U8(builder_->ValidateText()), "There are no errors. The result is : накл");
  // A function without arguments goes in by its name.
  builder_->SelectCategory(3);
  builder_->AvailableFunc->SetItemIndex(1);
  builder_->SetExpression(u"");
  builder_->ContinueWithFunction();
  EXPECT_EQ(U8(builder_->GetExpression()), "COUNT");
}

TEST_F(ExprEditorsTest, ValidateShowsTheResultOrTheError) {
  environment_.AddFunction(u"NORM", u"qty * 2");
  const struct {
    const char16_t* expression;
    const char* shown;
  } cases[] = {
      {u"1/0", "ERROR: Cannot divide by 0"},
      {u"2 +\r\n3", "There are no errors. The result is : 5"},
      {u"NORM + Data.qty", "There are no errors. The result is : 21"},
      {u"1 = 1", "There are no errors. The result is : True"},
  };
  for (const auto& c : cases) {
    builder_->SetExpression(c.expression);
    TDialogRecorder dialogs(TDialogAnswer::Button(mrOk));
    builder_->ValidateButton->Click();
    ASSERT_EQ(dialogs.Count(), 1);
    EXPECT_EQ(U8(dialogs.Last().Text), c.shown);
  }
  // Accepted text loses its line breaks.
  builder_->SetExpression(u"SUM(qty)\r\n + 1");
  EXPECT_EQ(U8(builder_->GetExpression()), "SUM(qty) + 1");
}

TEST_F(ExprEditorsTest, TheEnvironmentEditorRefusesEmptyAndRepeatedNames) {
  TQREnvironmentEditor editor(nullptr, &environment_, true);
  TDialogRecorder dialogs(TDialogAnswer::Button(mrOk));
  EXPECT_TRUE(editor.AddEntry(u"norma", u"qty * 3"));
  EXPECT_FALSE(editor.AddEntry(u"  ", u"1"));
  EXPECT_FALSE(editor.AddEntry(u"Norma", u"2"));
  EXPECT_EQ(dialogs.Count(), 2);
  ASSERT_EQ(environment_.Count(), 1);
  EXPECT_EQ(U8(environment_.Get(0)), "NORMA");
  EXPECT_EQ(U8(editor.UDFGrid->GetCells(1, 1)), "qty * 3");
  // Renaming to a taken name is refused as well; a fresh one works, upper-cased.
  EXPECT_TRUE(editor.AddEntry(u"plan", u"10"));
  EXPECT_FALSE(editor.SetCell(0, 2, u"norma"));
  EXPECT_TRUE(editor.SetCell(0, 2, u"target"));
  EXPECT_GE(environment_.IndexOf(u"TARGET"), 0);
  // A prepared environment keeps its expressions.
  environment_.Prepare();
  EXPECT_FALSE(editor.SetCell(1, 1, u"qty * 4"));
  EXPECT_EQ(U8(environment_.FindFunction(u"NORMA")->GetExpression()), "qty * 3");
  environment_.Unprepare();
  EXPECT_TRUE(editor.SetCell(1, 1, u"qty * 4"));
  EXPECT_EQ(U8(environment_.FindFunction(u"NORMA")->GetExpression()), "qty * 4");
  editor.DeleteEntry(1);
  EXPECT_EQ(environment_.IndexOf(u"NORMA"), -1);
}

TEST_F(ExprEditorsTest, SettingsWithABadSizeChangeNothing) {
  TQRExpr* expr = Expr(Band(rbDetail, 10), u"qty");
  expr->SetMask(u"#0");
  const Integer width = expr->GetWidth();
  TQRControlSettingsForm form(nullptr, expr);
  EXPECT_EQ(U8(form.GetCaption()), "Expression settings");
  form.Value->SetText(u"qty * 2");
  form.Mask->SetText(u"#0.00");
  TDialogRecorder dialogs(TDialogAnswer::Button(mrOk));
  for (const char16_t* bad : {u"", u"abc", u"0", u"12x"}) {
    form.WidthEdit->SetText(bad);
    EXPECT_FALSE(form.Apply()) << U8(bad);
  }
  EXPECT_EQ(dialogs.Count(), 4);
  EXPECT_EQ(U8(expr->GetExpression()), "qty");
  EXPECT_EQ(U8(expr->GetMask()), "#0");
  EXPECT_EQ(expr->GetWidth(), width);
  form.WidthEdit->SetText(u"150");
  form.StretchBox->SetChecked(true);
  EXPECT_TRUE(form.Apply());
  EXPECT_EQ(U8(expr->GetExpression()), "qty * 2");
  EXPECT_EQ(U8(expr->GetMask()), "#0.00");
  EXPECT_EQ(expr->GetWidth(), 150);
  EXPECT_TRUE(expr->GetAutoStretch());
  TQRLabel* label = Label(Band(rbTitle, 10), u"Итого");
  TQRControlSettingsForm labelForm(nullptr, label);
  EXPECT_EQ(U8(labelForm.GetCaption()), "Text Settings");
  EXPECT_EQ(U8(labelForm.Value->GetText()), "Итого");
  EXPECT_EQ(labelForm.Mask, nullptr);
}
