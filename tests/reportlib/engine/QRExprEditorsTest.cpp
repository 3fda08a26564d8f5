// The expression editors driven as a designer would: pick a category and a function, fill the
// argument rows, validate, name expressions, change a control's settings.
#include <gtest/gtest.h>

#include <functional>

#include "platform/controls/Dialogs.h"
#include "platform/controls/ExtCtrls.h"
#include "reportlib/engine/QREvEnvironment.h"
#include "reportlib/engine/controls/QRExprEditors.h"
#include "reportlib/engine/controls/QRShapes.h"
#include "tests/reportlib/engine/ReportTestSupport.h"

namespace {

// Fixture with a single open row whose integer field qty is 7, which the worked results below rest
// on. The tests drive builder_ directly, without showing it, or open their own forms. Since the
// builder is bound to both form_ and environment_, expressions can use the dataset's fields as
// well as the names defined in the environment.
class ExprEditorsTest : public ReportTest {
 protected:
  // The field has to be defined before a row is added, and the row before the dataset is opened.
  // The builder comes last, so it starts with the data already open.
  void SetUp() override {
    ReportTest::SetUp();
    Field(u"qty", ftInteger);
    data_->AddRow({7});
    data_->Open();
    builder_ = std::make_unique<TQRExpressionBuilder>(nullptr, form_.get(), &environment_);
  }
  // The builder was given a raw pointer to the form, so it goes before the base class takes down
  // its own state.
  void TearDown() override {
    builder_.reset();
    ReportTest::TearDown();
  }
  std::vector<std::string> Items(TListBox* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->GetItems()->Count(); ++i) out.push_back(U8(list->GetItems()->Get(i)));
    return out;
  }
  // Runs action once while the form of class T is shown (modal or placed in another), with it.
  template <class T>
  static bool WhileShown(const std::function<void(T*)>& inside, const std::function<void()>& action) {
    // The timer is what gets control back while action blocks: its ticks arrive as the form's
    // waiting loop handles events. The callback must therefore close or answer the form, or action
    // never returns. A false result means that no showing form of class T was found.
    bool seen = false;
    TTimer timer(nullptr);
    timer.SetInterval(5);
    timer.OnTimer = TNotifyEvent([&](TObject*) {
      for (int i = 0; !seen && i < Screen->GetCustomFormCount(); ++i)
        if (auto* f = dynamic_cast<T*>(Screen->GetForm(i)); f && f->GetShowing()) {
          // Set before the call, so that a tick arriving while inside is still running does not
          // run it a second time.
          seen = true;
          inside(f);
        }
    });
    // Must be on before action starts, because action does not return until the form has been
    // answered.
    timer.SetEnabled(true);
    action();
    return seen;
  }
  TQREvEnvironment environment_;
  // Declared after environment_, so it is destroyed first even without TearDown; it holds the
  // address given to it in SetUp.
  std::unique_ptr<TQRExpressionBuilder> builder_;
};

}  // namespace

TEST_F(ExprEditorsTest, TheBuilderOffersCategoriesAndPromptsForArguments) {
  // The order of this list matters as well as its contents: the end of the test picks COUNT by
  // index 1.
  builder_->SelectCategory(3);
  EXPECT_EQ(Items(builder_->AvailableFunc),
            (std::vector<std::string>{"SUM", "COUNT", "MAX", "MIN", "AVERAGE"}));
  builder_->SelectCategory(0);
  const std::vector<std::string> all = Items(builder_->AvailableFunc);
  const auto copy = std::find(all.begin(), all.end(), "COPY");
  ASSERT_NE(copy, all.end());
  // COPY is looked up by name, so that a function added to the full list does not shift the test
  // onto another one.
  builder_->AvailableFunc->SetItemIndex(static_cast<Integer>(copy - all.begin()));
  builder_->SetExpression(u"");
  builder_->ContinueWithFunction();
  // An assertion that stops the test, since the lines below index three rows, one for each
  // argument of COPY.
  ASSERT_EQ(builder_->ParamEdits.size(), 3u);
  EXPECT_EQ(U8(TQRExpressionBuilder::ArgumentCaption('S', 1)), "Argument 1 - text Value");
  EXPECT_EQ(U8(TQRExpressionBuilder::ArgumentCaption('N', 2)), "Argument 2 - numeric value");
  // A row holds expression source, not a plain value: the quotes are typed by the user and go into
  // the call as they are. The call takes four characters from position 1 of the word, which gives
  // "накл".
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
  // With no arguments to ask for there is no AcceptParameters step: this call alone writes the
  // name, without brackets.
  builder_->ContinueWithFunction();
  EXPECT_EQ(U8(builder_->GetExpression()), "COUNT");
}

TEST_F(ExprEditorsTest, ValidateShowsTheResultOrTheError) {
  environment_.AddFunction(u"NORM", u"qty * 2");
  // With qty at 7, NORM is 14 and NORM + Data.qty is 21, so a named expression, a bare field and a
  // field qualified by its dataset all resolve. The second case shows that a line break inside the
  // text does not disturb the evaluation.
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
    // Created anew for each case, so its count starts from zero, and it answers OK in place of a
    // user.
    TDialogRecorder dialogs(TDialogAnswer::Button(mrOk));
    builder_->ValidateButton->Click();
    ASSERT_EQ(dialogs.Count(), 1);
    EXPECT_EQ(U8(dialogs.Last().Text), c.shown);
  }
  // Accepted text loses its line breaks.
  builder_->SetExpression(u"SUM(qty)\r\n + 1");
  // Only the break characters go; the space that followed them stays, which keeps the text
  // readable.
  EXPECT_EQ(U8(builder_->GetExpression()), "SUM(qty) + 1");
}

TEST_F(ExprEditorsTest, TheEnvironmentEditorRefusesEmptyAndRepeatedNames) {
  TQREnvironmentEditor editor(nullptr, &environment_, true);
  TDialogRecorder dialogs(TDialogAnswer::Button(mrOk));
  // Names are stored in upper case, so "norma" becomes NORMA and the later "Norma" counts as a
  // repeat. A name of blanks counts as empty. Each of the two refusals shows one message, and the
  // environment still holds a single entry.
  EXPECT_TRUE(editor.AddEntry(u"norma", u"qty * 3"));
  EXPECT_FALSE(editor.AddEntry(u"  ", u"1"));
  EXPECT_FALSE(editor.AddEntry(u"Norma", u"2"));
  EXPECT_EQ(dialogs.Count(), 2);
  ASSERT_EQ(environment_.Count(), 1);
  EXPECT_EQ(U8(environment_.Get(0)), "NORMA");
  // Cells are addressed by column, then row. Column 0 is the name and column 1 the expression; the
  // first entry sits in row 1, although its index in the environment is 0.
  EXPECT_EQ(U8(editor.UDFGrid->GetCells(1, 1)), "qty * 3");
  // Renaming to a taken name is refused as well; a fresh one works, upper-cased.
  EXPECT_TRUE(editor.AddEntry(u"plan", u"10"));
  EXPECT_FALSE(editor.SetCell(0, 2, u"norma"));
  EXPECT_TRUE(editor.SetCell(0, 2, u"target"));
  EXPECT_GE(environment_.IndexOf(u"TARGET"), 0);
  // A prepared environment keeps its expressions.
  environment_.Prepare();
  // While the environment is prepared the edit is refused, and the stored expression is read back
  // to show that it did not change. Unprepare has to come first; the very same call then succeeds.
  EXPECT_FALSE(editor.SetCell(1, 1, u"qty * 4"));
  EXPECT_EQ(U8(environment_.FindFunction(u"NORMA")->GetExpression()), "qty * 3");
  environment_.Unprepare();
  EXPECT_TRUE(editor.SetCell(1, 1, u"qty * 4"));
  EXPECT_EQ(U8(environment_.FindFunction(u"NORMA")->GetExpression()), "qty * 4");
  // Takes the grid row, the same 1 that SetCell used for NORMA, not the environment index.
  editor.DeleteEntry(1);
  EXPECT_EQ(environment_.IndexOf(u"NORMA"), -1);
}

TEST_F(ExprEditorsTest, SettingsWithABadSizeChangeNothing) {
  TQRExpr* expr = Expr(Band(rbDetail, 10), u"qty");
  expr->SetMask(u"#0");
  // Kept because the test never sets a width itself; the refused attempts must leave this one in
  // place.
  const Integer width = expr->GetWidth();
  TQRExprEditorForm form(nullptr, expr);
  EXPECT_EQ(U8(form.GetCaption()), "Expression settings");
  // Value and mask are valid and already typed when the bad widths are tried. Apply must check the
  // width before it writes anything, or a refusal would leave the control half changed.
  form.Value->SetText(u"qty * 2");
  form.Mask->SetText(u"#0.00");
  TDialogRecorder dialogs(TDialogAnswer::Button(mrOk));
  for (const char16_t* bad : {u"", u"abc", u"0", u"12x"}) {
    form.WidthEdit->SetText(bad);
    EXPECT_FALSE(form.Apply()) << U8(bad);
  }
  // One message for each refused width: empty, letters, zero, and a number followed by a letter.
  EXPECT_EQ(dialogs.Count(), 4);
  EXPECT_EQ(U8(expr->GetExpression()), "qty");
  EXPECT_EQ(U8(expr->GetMask()), "#0");
  EXPECT_EQ(expr->GetWidth(), width);
  // The same form is used again, so the value and mask typed earlier are still waiting, and a
  // valid width is enough to let all the settings through together.
  form.WidthEdit->SetText(u"150");
  form.StretchBox->SetChecked(true);
  EXPECT_TRUE(form.Apply());
  EXPECT_EQ(U8(expr->GetExpression()), "qty * 2");
  EXPECT_EQ(U8(expr->GetMask()), "#0.00");
  EXPECT_EQ(expr->GetWidth(), 150);
  EXPECT_TRUE(expr->GetAutoStretch());
  TQRLabel* label = Label(Band(rbTitle, 10), u"Итого");
  TQRLabelEditorForm labelForm(nullptr, label);
  EXPECT_EQ(U8(labelForm.GetCaption()), "Text Settings");
  EXPECT_EQ(U8(labelForm.Value->GetText()), "Итого");
  // A label has no mask, so this edit does not exist in its form; code that handles both forms
  // must check for null.
  EXPECT_EQ(labelForm.Mask, nullptr);
}

// The call blocks until the builder is answered, although the builder is modeless here, so the
// checks and the answer run from the timer in WhileShown.
TEST_F(ExprEditorsTest, ABuilderPlacedInAFormAnswersLikeAModalOne) {
  TForm host(nullptr, 0);
  host.SetBounds(100, 100, 600, 450);
  host.Show();
  // The last column is the caller's string afterwards. A cancelled call leaves it empty rather
  // than giving back the SUM(qty) passed in, so a caller that wants to keep its old text must look
  // at the result first.
  const struct {
    const char* name;
    std::function<void(TQRExpressionBuilder*)> answer;
    bool accepted;
    const char* expression;
  } cases[] = {
      {"OK", [](TQRExpressionBuilder* b) { b->OkButton->Click(); }, true, "SUM(qty) + 1"},
      {"Cancel", [](TQRExpressionBuilder* b) { b->CancelButton->Click(); }, false, ""},
      {"Escape",
       [](TQRExpressionBuilder* b) {
         // No button is clicked here, so the waiting loop is woken by hand to notice the flag.
         b->Cancelled = true;
         Application->WakeModalLoops();
       },
       false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    String expression = u"SUM(qty)";
    // Starts as the opposite of what is expected, so the check cannot pass by accident if the call
    // never assigns it.
    bool result = !c.accepted;
    const bool seen = WhileShown<TQRExpressionBuilder>(
        [&](TQRExpressionBuilder* b) {
          // Inside the asking form, top-left, borderless, modeless, its lists already filled.
          EXPECT_EQ(b->GetParent(), &host);
          EXPECT_EQ(b->GetLeft(), 0);
          EXPECT_EQ(b->GetTop(), 0);
          EXPECT_EQ(b->GetBorderStyle(), bsNone);
          EXPECT_FALSE(b->IsModal());
          EXPECT_EQ(U8(b->Heading->GetCaption()), "Enter 2. parameter for COPY");
          EXPECT_EQ(b->AvailableDatasets->GetItems()->Count(), 1);
          // Typed in every case: OK hands it back without the line break, the other two answers
          // discard it.
          b->Expr->SetText(u"SUM(qty)\r\n + 1");
          // Comes last because it ends the call; the checks above need the builder still placed in
          // its host.
          c.answer(b);
        },
        [&] {
          result = ExecuteExpressionBuilder(u"Enter 2. parameter for COPY", expression, form_.get(), nullptr,
                                            &host);
        });
    EXPECT_TRUE(seen);
    EXPECT_EQ(result, c.accepted);
    EXPECT_EQ(U8(expression), c.expression);
    // The builder must be gone from the host afterwards, however it was answered, so the next case
    // starts with an empty form.
    EXPECT_EQ(host.GetControlCount(), 0);
  }
}

TEST_F(ExprEditorsTest, PrintableEditorsEditTheirControlsKind) {
  TQRCustomBand* band = Band(rbDetail, 10);
  TQRLabel* label = Label(band, u"Итого");
  TQRExpr* expr = Expr(band, u"qty");
  // A shape has no editor of its own kind and gets the general one: empty names and value, and no
  // dialog.
  auto* shape = Control<TQRShape>(band, 0, 0, 10);
  const struct {
    TQRPrintable* control;
    TClass printableClass;
    const char* glyph;
    const char* name;
    const char* value;
    const char* dialog;
  } cases[] = {
      {label, TQRLabel::StaticClass(), "QRLABEL", "Text Control", "Итого", "Text Settings"},
      {expr, TQRExpr::StaticClass(), "QREXPR", "Expression Control", "qty", "Expression settings"},
      {shape, TQRPrintable::StaticClass(), "", "", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TQRPrintableEditor> editor = CreatePrintableEditor(c.control);
    EXPECT_EQ(editor->PrintableClass(), c.printableClass);
    // Holds even for the shape, whose editor names the base class TQRPrintable instead of
    // TQRShape.
    EXPECT_TRUE(c.control->InheritsFrom(editor->PrintableClass()));
    EXPECT_EQ(U8(editor->GlyphResName()), c.glyph);
    EXPECT_EQ(U8(editor->ControlName()), c.name);
    EXPECT_EQ(U8(editor->Value()), c.value);
    // Colour, font and alignment are the control's own.
    editor->SetColor(clYellow);
    TFont font;
    font.SetName(u"DejaVu Serif");
    font.SetSize(14);
    font.SetStyle(TFontStyles{fsBold});
    editor->SetFont(&font);
    editor->SetAlignment(taRightJustify);
    EXPECT_EQ(c.control->GetColor(), clYellow);
    EXPECT_EQ(editor->Color(), clYellow);
    EXPECT_EQ(c.control->GetFont()->GetSize(), 14);
    EXPECT_EQ(U8(editor->Font()->GetName()), "DejaVu Serif");
    EXPECT_TRUE(c.control->GetFont()->GetStyle().Contains(fsBold));
    EXPECT_EQ(c.control->GetAlignment(), taRightJustify);
    EXPECT_EQ(editor->Alignment(), taRightJustify);
    // A null dialog in the table marks a control without settings: ShowEditor returns false at
    // once, and the value steps do not apply.
    if (!c.dialog) {
      EXPECT_FALSE(editor->ShowEditor());
      continue;
    }
    // Changed before the dialog opens, to show that it loads the current value and not the one the
    // control was created with.
    editor->SetValue(u"Всего");
    EXPECT_EQ(U8(editor->Value()), "Всего");
    // The dialog shows the value; "OK" writes back what was typed.
    bool shown = false;
    // The form is matched by dynamic_cast, so this one search finds both the label's dialog and
    // the expression's; the caption check tells them apart.
    const bool seen = WhileShown<TQRLabelEditorForm>(
        [&](TQRLabelEditorForm* f) {
          EXPECT_EQ(U8(f->GetCaption()), c.dialog);
          EXPECT_EQ(U8(f->Value->GetText()), "Всего");
          f->Value->SetText(u"Итого за день");
          // The modal result closes the dialog, so it is set only once Apply has accepted the
          // input.
          if (f->Apply()) f->SetModalResult(mrOk);
        },
        [&] { shown = editor->ShowEditor(); });
    EXPECT_TRUE(seen);
    EXPECT_TRUE(shown);
    // The text is stored as typed, for the expression control too, where these words are no valid
    // formula: setting a value does not evaluate it.
    EXPECT_EQ(U8(editor->Value()), "Итого за день");
  }
}
