// The expression editors: forms built in code; each page of the builder is a panel brought to the
// front, and what a page accepts goes into the expression at the cursor.
#include "reportlib/engine/controls/QRExprEditors.h"

#include "platform/classes/Lists.h"
#include "platform/controls/Dialogs.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "reportlib/engine/QREvEnvironment.h"
#include "reportlib/engine/QREvaluator.h"
#include "reportlib/engine/QRFunctionLibrary.h"
#include "reportlib/engine/QRUtils.h"
#include "reportlib/engine/controls/QRDataTexts.h"
#include "reportlib/engine/controls/QRLabels.h"

namespace {

// The position is the category's code: SelectCategory compares it, as a digit, with the first
// character of a library entry's data. "Statistical" at index 3 lists the entries whose data
// begins with '3', so reordering the names would mislabel the functions.
const char16_t* const kCategories[] = {u"All",      u"Date & time", u"Math & trig", u"Statistical",
                                       u"Database", u"Logical",     u"Information", u"Other"};
// Build lays these out as buttons, five to a row, and inserts the text as it stands here.
const char16_t* const kOperators[] = {u"+",  u"-",  u"*",  u"/",   u"=",   u"<", u">",
                                      u"<>", u"<=", u">=", u"Not", u"And", u"Or"};

// Drops CR, LF and CRLF without putting anything in their place: "Amount+" and "Tax" on two lines
// become "Amount+Tax".
String WithoutLineBreaks(const String& s) {
  String out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
      continue;
    }
    if (s[i] != '\n') out += s[i];
  }
  return out;
}

String ResultText(const TQREvResult& r) {
  switch (r.Kind) {
    case resInt:
      return IntToStr(r.intResult);
    case resDouble:
      return FloatToStr(r.dblResult);
    case resBool:
      return r.booResult ? u"True" : u"False";
    // Strings and errors both carry their text in StringVal.
    default:
      return r.StringVal;
  }
}

TLabel* Caption(TWinControl* parent, const String& text, Integer left, Integer top, Integer width = 300) {
  // The parent is also the owner, so the label is freed along with it and callers need not keep
  // the pointer.
  auto* l = new TLabel(parent);
  l->SetParent(parent);
  l->SetCaption(text);
  l->SetBounds(left, top, width, 16);
  return l;
}

TEdit* Edit(TWinControl* parent, Integer left, Integer top, Integer width) {
  auto* e = new TEdit(parent);
  e->SetParent(parent);
  e->SetBounds(left, top, width, 22);
  return e;
}

// Entry index gets the name and expression; the others keep theirs and their order.
void Replace(TQREvEnvironment* env, int index, const String& name, const String& expression) {
  // The entries are copied out first because Clear empties the environment, and adding them back
  // in sequence preserves their order. The index must be valid; SetCell checks it. An entry
  // without a function object comes back with an empty expression.
  std::vector<std::pair<String, String>> entries;
  for (int i = 0; i < env->Count(); ++i) {
    TQREvEmbeddedFunction* f = env->GetFunction(i);
    entries.emplace_back(env->Get(i), f ? f->GetExpression() : String());
  }
  entries[index] = {name, expression};
  env->Clear();
  for (const auto& [n, e] : entries) env->AddFunction(n, e);
}

}  // namespace

// ---- TWordWrapEdit ----

TWordWrapEdit::TWordWrapEdit(TComponent* owner) : TMemo(owner) {
  // Long expressions wrap on screen, while Enter is left to the form's default button. Line breaks
  // can still arrive with pasted text, and GetExpression removes them.
  SetWordWrap(true);
  SetScrollBars(ssNone);
  SetWantReturns(false);
}

// ---- TQRExpressionBuilder ----

TQRExpressionBuilder::TQRExpressionBuilder(TComponent* owner, TComponent* datasetForm,
                                           TQREvEnvironment* localEnvironment)
    : TForm(owner, 0), datasetForm_(datasetForm), localEnvironment_(localEnvironment) {
  // The order matters: FillLists fills list boxes that Build creates, and ShowPage switches
  // between its panels.
  Build();
  FillLists();
  ShowPage(MainPage);
}

// The list comes from GetDataSetList in FillLists and belongs to the builder.
TQRExpressionBuilder::~TQRExpressionBuilder() { delete datasets_; }

TButton* TQRExpressionBuilder::Button(TWinControl* parent, const String& caption, Integer left, Integer top,
                                      Integer width) {
  auto* b = new TButton(this);
  b->SetParent(parent);
  b->SetCaption(caption);
  b->SetBounds(left, top, width, 25);
  return b;
}

TListBox* TQRExpressionBuilder::List(TWinControl* parent, Integer left, Integer top, Integer width,
                                     Integer height) {
  auto* l = new TListBox(this);
  l->SetParent(parent);
  l->SetBounds(left, top, width, height);
  return l;
}

// Creates the five pages as panels of equal size lying on top of each other. Handlers on the
// secondary pages change the expression through Insert and return to MainPage.
void TQRExpressionBuilder::Build() {
  SetCaption(u"Expression Builder");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(460);
  SetClientHeight(330);
  // Without key preview the form sees keys only when no control has the focus, the case KeyPress
  // handles.
  SetKeyPreview(false);
  const auto page = [this] {
    auto* p = new TPanel(this);
    p->SetParent(this);
    p->SetBevelOuter(bvNone);
    p->SetBounds(0, 0, 460, 330);
    return p;
  };

  MainPage = page();
  Heading = Caption(MainPage, u"Enter expression:", 20, 14);
  Expr = new TWordWrapEdit(this);
  Expr->SetParent(MainPage);
  Expr->SetBounds(20, 36, 341, 91);
  auto* insert = new TGroupBox(this);
  insert->SetParent(MainPage);
  insert->SetCaption(u"Insert at cursor position");
  insert->SetBounds(20, 140, 420, 130);
  // The field list is filled when the page opens, since FillLists selects a dataset but does not
  // list its fields.
  Button(insert, u"&Database field", 10, 22, 120)->OnClick = [this](TObject*) {
    ShowFields();
    ShowPage(FieldPage);
  };
  Button(insert, u"&Function", 10, 56, 120)->OnClick = [this](TObject*) { ShowPage(FuncPage); };
  // The variables are listed anew at each opening, as the environment editor may have changed them
  // in between.
  Button(insert, u"&Variable", 10, 90, 120)->OnClick = [this](TObject*) {
    ShowVariable();
    ShowPage(VarPage);
  };
  for (size_t i = 0; i < std::size(kOperators); ++i) {
    const String op = kOperators[i];
    // Index 7, "<>", falls in column 2 of row 1: left 150 + 2 * 52 = 254, top 22 + 34 = 56. The
    // spaces around the operator keep words such as And from running into the names beside them.
    Button(insert, op, 150 + static_cast<Integer>(i % 5) * 52, 22 + static_cast<Integer>(i / 5) * 34, 46)
        ->OnClick = [this, op](TObject*) { Insert(u" " + op + u" "); };
  }
  ValidateButton = Button(MainPage, u"Valida&te", 370, 36);
  ValidateButton->OnClick = [this](TObject*) { ShowMessage(ValidateText()); };
  Button(MainPage, u"&Clear", 370, 68)->OnClick = [this](TObject*) { Expr->SetText(String()); };
  // The expression page's answer ends a modal builder and the loop of one placed in a form alike.
  const auto answer = [this](Integer result) {
    // 1 means accepted, 2 cancelled, and 0, the state before an answer, still waiting. A builder
    // placed inside another form is not modal, so its loop in ExecuteExpressionBuilder watches
    // this value instead of a modal result.
    exprResult_ = result;
    if (IsModal()) SetModalResult(result == 1 ? mrOk : mrCancel);
  };
  OkButton = Button(MainPage, u"OK", 280, 290);
  OkButton->OnClick = [answer](TObject*) { answer(1); };
  OkButton->SetDefault(true);
  CancelButton = Button(MainPage, u"Cancel", 365, 290);
  CancelButton->OnClick = [answer](TObject*) { answer(2); };
  CancelButton->SetCancel(true);

  FieldPage = page();
  Caption(FieldPage, u"Insert database field in expression", 20, 10);
  Caption(FieldPage, u"Select dataset", 20, 36);
  AvailableDatasets = List(FieldPage, 20, 56, 200, 220);
  AvailableDatasets->OnClick = [this](TObject*) { ShowFields(); };
  Caption(FieldPage, u"Available fields", 240, 36);
  AvailableFields = List(FieldPage, 240, 56, 200, 220);
  // Shared by the OK button and a double click. The field goes in qualified by its dataset, as in
  // Orders.Total; with nothing selected the page just closes.
  const auto acceptField = [this](TObject*) {
    const Integer d = AvailableDatasets->GetItemIndex(), f = AvailableFields->GetItemIndex();
    if (d >= 0 && f >= 0)
      Insert(AvailableDatasets->GetItems()->Get(d) + u"." + AvailableFields->GetItems()->Get(f));
    ShowPage(MainPage);
  };
  AvailableFields->OnDblClick = acceptField;
  Button(FieldPage, u"OK", 280, 290)->OnClick = acceptField;
  Button(FieldPage, u"Cancel", 365, 290)->OnClick = [this](TObject*) { ShowPage(MainPage); };

  FuncPage = page();
  Caption(FuncPage, u"Select function", 20, 10);
  Caption(FuncPage, u"Category", 20, 36);
  Categories = List(FuncPage, 20, 56, 140, 150);
  for (const char16_t* c : kCategories) Categories->GetItems()->Add(c);
  Categories->OnClick = [this](TObject*) { SelectCategory(Categories->GetItemIndex()); };
  Caption(FuncPage, u"Available functions", 180, 36);
  AvailableFunc = List(FuncPage, 180, 56, 260, 150);
  AvailableFunc->OnClick = [this](TObject*) { ShowFunction(); };
  AvailableFunc->OnDblClick = [this](TObject*) { ContinueWithFunction(); };
  FuncName = Caption(FuncPage, String(), 20, 216, 420);
  FuncDescription = Caption(FuncPage, String(), 20, 240, 420);
  Button(FuncPage, u"Continue", 280, 290)->OnClick = [this](TObject*) { ContinueWithFunction(); };
  Button(FuncPage, u"Cancel", 365, 290)->OnClick = [this](TObject*) { ShowPage(MainPage); };

  ParamPage = page();
  Caption(ParamPage, u"Enter parameters for function", 20, 10);
  ParamFuncName = Caption(ParamPage, String(), 20, 32, 420);
  ParamFuncDescription = Caption(ParamPage, String(), 20, 52, 420);
  FuncParamSB = new TScrollBox(this);
  FuncParamSB->SetParent(ParamPage);
  FuncParamSB->SetBounds(20, 76, 420, 200);
  Button(ParamPage, u"OK", 280, 290)->OnClick = [this](TObject*) { AcceptParameters(); };
  Button(ParamPage, u"Cancel", 365, 290)->OnClick = [this](TObject*) { ShowPage(MainPage); };

  VarPage = page();
  Caption(VarPage, u"Select variable", 20, 10);
  AvailableVariables = List(VarPage, 20, 36, 420, 180);
  // The items are "name=expression" lines, so the value shown is the part after the equals sign.
  AvailableVariables->OnClick = [this](TObject*) {
    const Integer i = AvailableVariables->GetItemIndex();
    VariableValue->SetText(i >= 0 ? AvailableVariables->GetItems()->GetValueFromIndex(i) : String());
  };
  Caption(VarPage, u"Value :", 20, 228, 60);
  VariableValue = Edit(VarPage, 80, 224, 360);
  VariableValue->SetReadOnly(true);
  // The editor changes the environment directly, so the list is read again once it closes.
  Button(VarPage, u"&Modify variables", 20, 290, 120)->OnClick = [this](TObject*) {
    ExecuteEnvironmentEditor(localEnvironment_, true);
    ShowVariable();
  };
  Button(VarPage, u"OK", 280, 290)->OnClick = [this](TObject*) {
    const Integer i = AvailableVariables->GetItemIndex();
    // Only the name is inserted; the expression behind it is evaluated through the environment.
    if (i >= 0) Insert(AvailableVariables->GetItems()->GetName(i));
    ShowPage(MainPage);
  };
  Button(VarPage, u"Cancel", 365, 290)->OnClick = [this](TObject*) { ShowPage(MainPage); };
}

void TQRExpressionBuilder::ShowPage(TPanel* page) {
  // Exactly the given page stays visible, so the controls of the pages beneath it cannot take the
  // focus.
  for (TPanel* p : {MainPage, FieldPage, FuncPage, ParamPage, VarPage}) p->SetVisible(p == page);
  page->BringToFront();
}

void TQRExpressionBuilder::FillLists() {
  datasets_ = GetDataSetList(datasetForm_, true);
  // The list box keeps the order of datasets_, because ShowFields uses the selected row as an
  // index into it. Sorting the box alone would show the fields of the wrong dataset.
  for (int i = 0; i < datasets_->Count(); ++i) AvailableDatasets->GetItems()->Add(datasets_->Get(i));
  if (AvailableDatasets->GetItems()->Count() > 0) AvailableDatasets->SetItemIndex(0);
  Categories->SetItemIndex(0);
  SelectCategory(0);
}

// The list is cleared first, so it stays empty when no dataset is selected or the object behind
// the row is not a TDataSet.
void TQRExpressionBuilder::ShowFields() {
  AvailableFields->GetItems()->Clear();
  const Integer d = AvailableDatasets->GetItemIndex();
  if (d < 0) return;
  auto* ds = dynamic_cast<TDataSet*>(datasets_->GetObject(d));
  if (!ds) return;
  for (int i = 0; i < ds->GetFieldCount(); ++i)
    AvailableFields->GetItems()->Add(ds->GetFields()->GetField(i)->GetFieldName());
  if (AvailableFields->GetItems()->Count() > 0) AvailableFields->SetItemIndex(0);
}

// Lists the local environment first, then the global one; a name defined in both appears twice. A
// local environment may be absent.
void TQRExpressionBuilder::ShowVariable() {
  TStrings* items = AvailableVariables->GetItems();
  items->Clear();
  for (TQREvEnvironment* env : {localEnvironment_, QRGlobalEnvironment()}) {
    if (!env) continue;
    for (int i = 0; i < env->Count(); ++i) {
      TQREvEmbeddedFunction* f = env->GetFunction(i);
      // The name ends at the first equals sign, so an expression may contain others: "X=A=B" reads
      // back as name X and value A=B.
      items->Add(env->Get(i) + u"=" + (f ? f->GetExpression() : String()));
    }
  }
  if (items->Count() > 0) AvailableVariables->SetItemIndex(0);
  const Integer i = AvailableVariables->GetItemIndex();
  // Setting the index from code is not relied on to run the OnClick handler, so the value box is
  // refreshed here.
  VariableValue->SetText(i >= 0 ? items->GetValueFromIndex(i) : String());
}

// Fills the function list for a category; index 0 shows the whole library. An entry's data starts
// with its category digit, followed by one letter for each argument.
void TQRExpressionBuilder::SelectCategory(Integer index) {
  if (index < 0) return;
  Categories->SetItemIndex(index);
  TStrings* items = AvailableFunc->GetItems();
  items->Clear();
  TQRFunctionLibrary* library = QRFunctionLibrary();
  // Makes the character to compare with: index 2 gives '2'. This works because the categories
  // number fewer than ten.
  const Char digit = static_cast<Char>('0' + index);
  for (int i = 0; i < library->GetEntries()->Count(); ++i) {
    TQRLibraryEntry* e = library->GetEntry(i);
    // The entry travels with its name as the item's object, so ShowFunction and
    // ContinueWithFunction need no second search. Entries without data are listed under "All"
    // alone.
    if (index == 0 || (!e->GetData().empty() && e->GetData()[0] == digit)) items->AddObject(e->GetName(), e);
  }
  if (items->Count() > 0) AvailableFunc->SetItemIndex(0);
  // Called even for an empty list, so that the name and description of the previous category's
  // function disappear.
  ShowFunction();
}

void TQRExpressionBuilder::ShowFunction() {
  const Integer i = AvailableFunc->GetItemIndex();
  auto* e = i >= 0 ? static_cast<TQRLibraryEntry*>(AvailableFunc->GetItems()->GetObject(i)) : nullptr;
  const String d = e ? e->GetDescription() : String();
  // A description holds the call form and its explanation, parted by the first bar: "F(X)|Explains
  // F" shows "F(X)" above "Explains F". Without a bar the whole text is the name line.
  const size_t bar = d.find(u'|');
  FuncName->SetCaption(bar == String::npos ? d : d.substr(0, bar));
  FuncDescription->SetCaption(bar == String::npos ? String() : d.substr(bar + 1));
}

// Builds a parameter's label from its type letter: 'N' with number 2 gives "Argument 2 - numeric
// value". A letter other than B, N or S is called simply a value.
String TQRExpressionBuilder::ArgumentCaption(Char letter, Integer number) {
  const char16_t* kind = letter == 'B'   ? u"logical value"
                         : letter == 'N' ? u"numeric value"
                         : letter == 'S' ? u"text Value"
                                         : u"value";
  return u"Argument " + IntToStr(number) + u" - " + kind;
}

// A function without arguments is written as its bare name. Otherwise "F" with "A" and "B" gives
// "F(A,B)"; an argument left empty still keeps its place between the commas.
String TQRExpressionBuilder::CallText(const String& name, const std::vector<String>& arguments) {
  if (arguments.empty()) return name;
  String s = name + u"(";
  for (size_t i = 0; i < arguments.size(); ++i) s += (i ? u"," : u"") + arguments[i];
  return s + u")";
}

void TQRExpressionBuilder::ContinueWithFunction() {
  const Integer i = AvailableFunc->GetItemIndex();
  if (i < 0) return;
  auto* e = static_cast<TQRLibraryEntry*>(AvailableFunc->GetItems()->GetObject(i));
  functionName_ = e->GetName();
  // The first character is the category, the rest are the arguments: "3NN" leaves "NN", two
  // numeric parameters.
  functionArgs_ = e->GetData().size() > 1 ? e->GetData().substr(1) : String();
  // With nothing to ask for, the function goes straight into the expression and the parameter page
  // is skipped.
  if (functionArgs_.empty()) {
    Insert(functionName_);
    ShowPage(MainPage);
    return;
  }
  // The controls for the previous function go before new ones are made. ParamEdits is emptied
  // along with its edits, so AcceptParameters does not meet deleted ones; the loop after it
  // removes the remaining labels and buttons, taking index 0 each time because the list shrinks.
  for (TEdit* edit : ParamEdits) delete edit;
  ParamEdits.clear();
  while (FuncParamSB->GetControlCount() > 0) delete FuncParamSB->GetControl(0);
  ParamFuncName->SetCaption(FuncName->GetCaption());
  ParamFuncDescription->SetCaption(FuncDescription->GetCaption());
  for (size_t k = 0; k < functionArgs_.size(); ++k) {
    // Rows are 40 apart: the third argument, k = 2, has its label at 88 and its edit at 104. Label
    // and edit take 38 together, so rows do not overlap.
    const Integer top = 8 + static_cast<Integer>(k) * 40;
    auto* label = new TLabel(FuncParamSB);
    label->SetParent(FuncParamSB);
    label->SetCaption(ArgumentCaption(functionArgs_[k], static_cast<Integer>(k) + 1));
    label->SetBounds(8, top, 380, 16);
    auto* edit = new TEdit(FuncParamSB);
    edit->SetParent(FuncParamSB);
    edit->SetBounds(8, top + 16, 330, 22);
    ParamEdits.push_back(edit);
    auto* more = new TButton(FuncParamSB);
    more->SetParent(FuncParamSB);
    more->SetCaption(u"...");
    more->SetBounds(344, top + 16, 30, 22);
    const String heading =
        u"Enter " + IntToStr(static_cast<Integer>(k) + 1) + u". parameter for " + FuncName->GetCaption();
    // Opens a second builder inside this form to compose the argument. The edit pointer and
    // heading are captured by value, as the loop's locals are gone when the button is clicked. A
    // cancelled builder empties value, so the edit is written only after an accepted answer.
    more->OnClick = [this, edit, heading](TObject*) {
      String value = edit->GetText();
      if (ExecuteExpressionBuilder(heading, value, datasetForm_, localEnvironment_, this))
        edit->SetText(value);
    };
  }
  ShowPage(ParamPage);
}

void TQRExpressionBuilder::AcceptParameters() {
  std::vector<String> args;
  // ParamEdits holds the edits in argument order, which makes the texts line up with the
  // function's parameters.
  for (TEdit* e : ParamEdits) args.push_back(e->GetText());
  Insert(CallText(functionName_, args));
  ShowPage(MainPage);
}

// Replaces the selection, or inserts at the cursor when nothing is selected.
void TQRExpressionBuilder::Insert(const String& text) { Expr->SetSelText(text); }

String TQRExpressionBuilder::GetExpression() const { return WithoutLineBreaks(Expr->GetText()); }

void TQRExpressionBuilder::SetExpression(const String& value) {
  Expr->SetText(value);
  // With the whole text selected, the first typing or insertion replaces the old expression unless
  // the user moves the cursor before it.
  Expr->SelectAll();
}

void TQRExpressionBuilder::SetHeading(const String& value) {
  // An empty heading keeps the "Enter expression:" that Build set.
  if (!value.empty()) Heading->SetCaption(value);
}

// Evaluates the expression on the datasets as they stand and reports the result or the error. The
// environments are prepared only for the trial: the local one gets its datasets before it is
// prepared, and both are unprepared before the message is built.
String TQRExpressionBuilder::ValidateText() const {
  TQREvEnvironment* global = QRGlobalEnvironment();
  global->Prepare();
  TQREvResult result;
  {
    TList datasets;
    for (int i = 0; datasets_ && i < datasets_->Count(); ++i) datasets.Add(datasets_->GetObject(i));
    // The named expressions see the same datasets while they are tried.
    TList* previous = localEnvironment_ ? localEnvironment_->GetDataSets() : nullptr;
    if (localEnvironment_) localEnvironment_->SetDataSets(&datasets);
    // The datasets list lives only in this block, so the local environment must not keep a pointer
    // to it. The guard is declared after the list and therefore runs before the list is destroyed,
    // also when the calculation throws.
    auto restore = MakeScopeExit([&] {
      if (localEnvironment_) localEnvironment_->SetDataSets(previous);
    });
    TQREvaluator evaluator;
    evaluator.SetDataSets(&datasets);
    evaluator.SetEnvironment(localEnvironment_);
    if (localEnvironment_) localEnvironment_->Prepare();
    result = evaluator.Calculate(GetExpression());
    if (localEnvironment_) localEnvironment_->Unprepare();
  }
  global->Unprepare();
  // For 2+3 the message ends with "The result is : 5"; an error shows the evaluator's own text.
  if (result.Kind == resError) return u"ERROR: " + result.StringVal;
  return u"There are no errors. The result is : " + ResultText(result);
}

void TQRExpressionBuilder::KeyPress(Char& key) {
  // Escape or a space cancels when no control has the focus. Waking the loops makes
  // ExecuteExpressionBuilder's loop test Cancelled again instead of waiting for the next event.
  if ((key == 27 || key == ' ') && GetActiveControl() == nullptr) {
    Cancelled = true;
    Application->WakeModalLoops();
  }
  TForm::KeyPress(key);
}

void TQRExpressionBuilder::DoClose(TCloseAction& action) {
  // Closing answers every page still waiting as cancelled; an accepted expression stays accepted.
  if (exprResult_ == 0) exprResult_ = 2;
  TForm::DoClose(action);
}

// Expression is both the starting text and the answer, and a cancelled builder empties it. Callers
// that want to keep their text must pass a copy and take it back only when the result is true.
bool ExecuteExpressionBuilder(const String& Heading, String& Expression, TComponent* DatasetForm,
                              TQREvEnvironment* LocalEnvironment, TCustomForm* ParentForm) {
  TQRExpressionBuilder builder(nullptr, DatasetForm, LocalEnvironment);
  builder.SetHeading(Heading);
  builder.SetExpression(Expression);
  if (!ParentForm) {
    builder.ShowModal();
  } else {
    // Inside the form that asks, in its top-left corner and without a border, until answered.
    builder.SetBorderStyle(bsNone);
    builder.SetParent(ParentForm);
    builder.SetBounds(0, 0, builder.GetWidth(), builder.GetHeight());
    // The builder is a local object shown inside another form, so it is hidden and detached from
    // that form before its own destruction, also when the loop throws.
    auto leave = MakeScopeExit([&] {
      builder.Hide();
      builder.SetParent(nullptr);
    });
    builder.Show();
    builder.BringToFront();
    // Ends when a button or DoClose sets the result, or when KeyPress sets Cancelled.
    Application->RunModalLoop([&] { return builder.ExprResult() != 0 || builder.Cancelled; });
  }
  // Cancelled outweighs an accepted result.
  if (builder.ExprResult() == 1 && !builder.Cancelled) {
    Expression = builder.GetExpression();
    return true;
  }
  Expression.clear();
  return false;
}

// ---- TQREnvironmentEditor ----

TQREnvironmentEditor::TQREnvironmentEditor(TComponent* owner, TQREvEnvironment* environment, bool allowGlobal)
    : TForm(owner, 0), environment_(environment) {
  SetCaption(u"User Defined Functions Edtor");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(460);
  SetClientHeight(380);
  LocalDefines = new TRadioButton(this);
  LocalDefines->SetParent(this);
  LocalDefines->SetCaption(u"&Local defines");
  LocalDefines->SetBounds(20, 12, 150, 20);
  GlobalDefines = new TRadioButton(this);
  GlobalDefines->SetParent(this);
  GlobalDefines->SetCaption(u"&Global defines");
  GlobalDefines->SetBounds(180, 12, 150, 20);
  // Without a local environment the global one is the only choice, and it is available even when
  // allowGlobal is false. With a local one, the global choice depends on allowGlobal.
  LocalDefines->SetChecked(environment != nullptr);
  LocalDefines->SetEnabled(environment != nullptr);
  GlobalDefines->SetChecked(environment == nullptr);
  GlobalDefines->SetEnabled(allowGlobal || environment == nullptr);
  // Assigned after the initial SetChecked calls, because Refill writes to UDFGrid, which does not
  // exist until further down.
  LocalDefines->OnClick = [this](TObject*) { Refill(); };
  GlobalDefines->OnClick = [this](TObject*) { Refill(); };

  auto* list = new TGroupBox(this);
  list->SetParent(this);
  list->SetCaption(u"Available User Defined Functions");
  list->SetBounds(20, 40, 420, 200);
  UDFGrid = new TStringGrid(this);
  UDFGrid->SetParent(list);
  UDFGrid->SetBounds(10, 20, 300, 170);
  UDFGrid->SetColCount(2);
  UDFGrid->SetFixedCols(0);
  UDFGrid->SetColWidths(0, 100);
  UDFGrid->SetColWidths(1, 190);
  TGridOptions options = UDFGrid->GetOptions();
  options.Include(goEditing);
  UDFGrid->SetOptions(options);
  // Text typed into the grid is passed on to the environment; the grid only mirrors the entries
  // and is refilled from them.
  UDFGrid->OnSetEditText = [this](TObject*, Integer col, Integer row, const String& value) {
    SetCell(col, row, value);
  };
  const auto editRow = [this](TObject*) {
    const Integer row = UDFGrid->GetRow();
    // Row 0 is the heading, and an empty environment still shows one blank row. Neither has an
    // entry to edit.
    if (row < 1 || row > Shown()->Count()) return;
    String expression = UDFGrid->GetCells(1, row);
    if (ExecuteExpressionBuilder(UDFGrid->GetCells(0, row), expression, this, environment_, this))
      SetCell(1, row, expression);
  };
  UDFGrid->OnDblClick = editRow;
  const auto button = [this](TWinControl* parent, const String& caption, Integer left, Integer top) {
    auto* b = new TButton(this);
    b->SetParent(parent);
    b->SetCaption(caption);
    b->SetBounds(left, top, 90, 25);
    return b;
  };
  auto* add = button(list, u"&Add", 320, 20);
  add->OnClick = [this](TObject*) { ShowNewEntry(true); };
  auto* edit = button(list, u"&Edit", 320, 52);
  edit->OnClick = editRow;
  auto* remove = button(list, u"&Delete", 320, 84);
  remove->OnClick = [this](TObject*) { DeleteEntry(UDFGrid->GetRow()); };
  auto* close = button(this, u"Close", 350, 345);
  // ShowNewEntry hides these together while the new-entry group is open.
  mainButtons_ = {add, edit, remove, close};
  close->SetModalResult(mrOk);
  close->SetCancel(true);

  NewEntry = new TGroupBox(this);
  NewEntry->SetParent(this);
  NewEntry->SetCaption(u"New entry");
  NewEntry->SetBounds(20, 246, 420, 92);
  Caption(NewEntry, u"Name :", 10, 24, 80);
  Name = Edit(NewEntry, 90, 20, 200);
  Caption(NewEntry, u"Expression :", 10, 56, 80);
  Expression = Edit(NewEntry, 90, 52, 200);
  button(NewEntry, u"...", 296, 52)->SetWidth(30);
  // The button just created is the group's last child. It is cut down from the helper's 90 by 25
  // to fit beside the expression box.
  NewEntry->GetControl(NewEntry->GetControlCount() - 1)->SetBounds(296, 52, 30, 22);
  static_cast<TButton*>(NewEntry->GetControl(NewEntry->GetControlCount() - 1))->OnClick = [this](TObject*) {
    String value = Expression->GetText();
    if (ExecuteExpressionBuilder(String(), value, this, environment_, this)) Expression->SetText(value);
  };
  button(NewEntry, u"&OK", 330, 16)->OnClick = [this](TObject*) {
    // After a refused name the group stays open with both texts, so the user can correct them.
    if (!AddEntry(Name->GetText(), Expression->GetText())) return;
    Name->SetText(String());
    Expression->SetText(String());
    ShowNewEntry(false);
  };
  button(NewEntry, u"&Cancel", 330, 50)->OnClick = [this](TObject*) { ShowNewEntry(false); };
  NewEntry->SetVisible(false);
  // Comes last, as it reads the radio buttons and writes the grid.
  Refill();
}

void TQREnvironmentEditor::ShowNewEntry(bool show) {
  // The main buttons wait while a new entry is typed.
  for (TButton* b : mainButtons_) b->SetVisible(!show);
  NewEntry->SetVisible(show);
}

TQREvEnvironment* TQREnvironmentEditor::Shown() const {
  // The global environment also stands in when there is no local one, so the result does not
  // depend on the buttons alone in that case.
  return GlobalDefines->GetChecked() || !environment_ ? QRGlobalEnvironment() : environment_;
}

void TQREnvironmentEditor::Refill() {
  TQREvEnvironment* env = Shown();
  // One heading row plus the entries: three entries need four rows. An empty environment keeps
  // two, since the grid needs a row below its fixed one, and the loop's lower bound of 1 blanks
  // that row.
  UDFGrid->SetRowCount(std::max(2, env->Count() + 1));
  UDFGrid->SetFixedRows(1);
  UDFGrid->SetCells(0, 0, u"Name");
  UDFGrid->SetCells(1, 0, u"Expression");
  for (int i = 0; i < std::max(1, env->Count()); ++i) {
    TQREvEmbeddedFunction* f = i < env->Count() ? env->GetFunction(i) : nullptr;
    UDFGrid->SetCells(0, i + 1, i < env->Count() ? env->Get(i) : String());
    UDFGrid->SetCells(1, i + 1, f ? f->GetExpression() : String());
  }
}

bool TQREnvironmentEditor::AddEntry(const String& name, const String& expression) {
  // Names are stored trimmed and in capitals, so " tax " becomes "TAX" and differs from an
  // existing name by more than case. The expression is kept as typed.
  const String key = UpperCase(Trim(name));
  TQREvEnvironment* env = Shown();
  if (key.empty()) {
    MessageDlg(u"Укажите имя функции.", mtError, {mbOK});
    return false;
  }
  // Only the environment being shown is searched, so a local name may repeat a global one.
  if (env->IndexOf(key) >= 0) {
    MessageDlg(u"Функция «" + key + u"» уже есть, выберите другое имя.", mtError, {mbOK});
    return false;
  }
  env->AddFunction(key, expression);
  Refill();
  return true;
}

// Writes one grid cell to its entry and returns whether the environment now holds it. Row 1 is
// entry 0; the heading and the blank row are refused. A refused change refills the grid, which
// puts the stored text back.
bool TQREnvironmentEditor::SetCell(Integer col, Integer row, const String& text) {
  TQREvEnvironment* env = Shown();
  const int index = row - 1;
  if (index < 0 || index >= env->Count()) return false;
  TQREvEmbeddedFunction* f = env->GetFunction(index);
  const String name = env->Get(index), expression = f ? f->GetExpression() : String();
  if (col == 0) {
    const String key = UpperCase(Trim(text));
    // Has to come before the duplicate test, where IndexOf would find this very entry and refuse
    // its own name.
    if (key == name) return true;
    // A prepared environment keeps its entries as they are; so does a refused name.
    if (env->GetPrepared() || key.empty() || env->IndexOf(key) >= 0) {
      if (!env->GetPrepared()) MessageDlg(u"Имя функции пустое или уже занято.", mtError, {mbOK});
      Refill();
      return false;
    }
    // Renaming goes through Replace, so the entry keeps its position and its grid row.
    Replace(env, index, key, expression);
  } else {
    if (env->GetPrepared()) {
      Refill();
      return false;
    }
    Replace(env, index, name, text);
  }
  Refill();
  return true;
}

void TQREnvironmentEditor::DeleteEntry(Integer row) {
  TQREvEnvironment* env = Shown();
  // Requests for the heading, the blank row or a prepared environment are ignored without a
  // message.
  if (row < 1 || row > env->Count() || env->GetPrepared()) return;
  env->DeleteFunction(env->Get(row - 1));
  Refill();
}

void ExecuteEnvironmentEditor(TQREvEnvironment* Environment, bool AllowGlobal) {
  // Changes reach the environment as they are made, so there is no result to hand back when the
  // window closes.
  TQREnvironmentEditor editor(nullptr, Environment, AllowGlobal);
  editor.ShowModal();
}

// ---- Control settings ----

TQRLabelEditorForm::TQRLabelEditorForm(TComponent* owner, TQRCustomLabel* control)
    : TQRLabelEditorForm(owner, control, nullptr) {}

TQRLabelEditorForm::TQRLabelEditorForm(TComponent* owner, TQRCustomLabel* control, TQRExpr* expr)
    : TForm(owner, 0), control_(control), expr_(expr) {
  // One form serves both cases: a null expr_ means a plain label. For an expression, control_ and
  // expr_ point to the same object, and the form grows by a builder button and a mask row.
  SetCaption(expr_ ? u"Expression settings" : u"Text Settings");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(400);
  SetClientHeight(expr_ ? 230 : 200);
  Caption(this, expr_ ? u"Expression" : u"Text", 20, 20, 80);
  Value = Edit(this, 110, 16, expr_ ? 230 : 270);
  Value->SetText(expr_ ? expr_->GetExpression() : control->GetCaption());
  if (expr_) {
    auto* more = new TButton(this);
    more->SetParent(this);
    more->SetCaption(u"...");
    more->SetBounds(346, 16, 34, 22);
    more->OnClick = [this](TObject*) {
      String value = Value->GetText();
      TComponent* form = control_->GetOwner();
      // Offers the datasets of the form that owns the control. No local environment is passed, so
      // variables come from the global one, and the builder opens as a modal window of its own.
      if (ExecuteExpressionBuilder(String(), value, form, nullptr)) Value->SetText(value);
    };
  }
  Caption(this, u"Width", 20, 52, 80);
  WidthEdit = Edit(this, 110, 48, 60);
  // Four characters match the limit of 9999 that Apply enforces.
  WidthEdit->SetMaxLength(4);
  WidthEdit->SetText(IntToStr(control->GetWidth()));
  Caption(this, u"Height", 200, 52, 60);
  HeightEdit = Edit(this, 270, 48, 60);
  HeightEdit->SetMaxLength(4);
  HeightEdit->SetText(IntToStr(control->GetHeight()));
  const auto check = [this](const String& caption, Integer top, bool value) {
    auto* c = new TCheckBox(this);
    c->SetParent(this);
    c->SetCaption(caption);
    c->SetBounds(110, top, 200, 20);
    c->SetChecked(value);
    return c;
  };
  AutoSizeBox = check(u"Autosize", 80, control->GetAutoSize());
  StretchBox = check(u"Stretch", 104, control->GetAutoStretch());
  TransparentBox = check(u"Transparent", 128, control->GetTransparent());
  Integer top = 160;
  if (expr_) {
    Caption(this, u"Format mask", 20, 164, 80);
    Mask = Edit(this, 110, 160, 230);
    Mask->SetText(expr_->GetMask());
    // The mask row takes the place where the buttons would stand, so they move down from 160 to
    // 192.
    top = 192;
  }
  auto* ok = new TButton(this);
  ok->SetParent(this);
  ok->SetCaption(u"OK");
  ok->SetDefault(true);
  ok->SetBounds(220, top, 75, 25);
  ok->OnClick = [this](TObject*) {
    // The dialog closes only when the values were accepted; a bad size leaves it open with the
    // texts still in it.
    if (Apply()) SetModalResult(mrOk);
  };
  auto* cancel = new TButton(this);
  cancel->SetParent(this);
  cancel->SetCaption(u"Cancel");
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  cancel->SetBounds(305, top, 75, 25);
}

bool TQRLabelEditorForm::Apply() {
  // Every value is read before any is written, so a bad one leaves the control as it was.
  Integer width = 0, height = 0;
  // Surrounding blanks are allowed, but "12.5", an empty box and 0 are refused, as sizes are whole
  // numbers from 1.
  if (!TryStrToInt(Trim(WidthEdit->GetText()), width) || !TryStrToInt(Trim(HeightEdit->GetText()), height) ||
      width < 1 || height < 1 || width > 9999 || height > 9999) {
    MessageDlg(u"Ширина и высота — целые числа от 1 до 9999.", mtError, {mbOK});
    return false;
  }
  if (expr_) {
    expr_->SetExpression(Value->GetText());
    expr_->SetMask(Mask->GetText());
  } else {
    control_->SetCaption(Value->GetText());
  }
  control_->SetWidth(width);
  control_->SetHeight(height);
  control_->SetAutoSize(AutoSizeBox->GetChecked());
  control_->SetAutoStretch(StretchBox->GetChecked());
  control_->SetTransparent(TransparentBox->GetChecked());
  return true;
}

TQRExprEditorForm::TQRExprEditorForm(TComponent* owner, TQRExpr* control)
    : TQRLabelEditorForm(owner, control, control) {}

// ---- Printable editors ----

TColor TQRPrintableEditor::Color() const { return control_->GetColor(); }
TFont* TQRPrintableEditor::Font() const { return control_->GetFont(); }
TClass TQRPrintableEditor::PrintableClass() const { return TQRPrintable::StaticClass(); }
TAlignment TQRPrintableEditor::Alignment() const { return control_->GetAlignment(); }
void TQRPrintableEditor::SetAlignment(TAlignment value) { control_->SetAlignment(value); }
void TQRPrintableEditor::SetColor(TColor value) { control_->SetColor(value); }
void TQRPrintableEditor::SetFont(TFont* value) { control_->SetFont(value); }

TQRLabelEditor::TQRLabelEditor(TQRCustomLabel* control) : TQRPrintableEditor(control) {}
// The cast is sound because the constructor takes nothing but a TQRCustomLabel, and control_ holds
// that same object.
TQRCustomLabel* TQRLabelEditor::Label() const { return static_cast<TQRCustomLabel*>(control_); }
TClass TQRLabelEditor::PrintableClass() const { return TQRLabel::StaticClass(); }
String TQRLabelEditor::Value() const { return Label()->GetCaption(); }
void TQRLabelEditor::SetValue(const String& value) { Label()->SetCaption(value); }

// The form writes to the control itself through Apply; the result only tells whether the user
// confirmed.
bool TQRLabelEditor::ShowEditor() {
  TQRLabelEditorForm form(nullptr, Label());
  return form.ShowModal() == mrOk;
}

TQRExprEditor::TQRExprEditor(TQRExpr* control) : TQRLabelEditor(control) {}
TClass TQRExprEditor::PrintableClass() const { return TQRExpr::StaticClass(); }
// Returns the expression rather than the caption, because an empty expression is captioned
// "(none)" and that text must not be taken for a value.
String TQRExprEditor::Value() const { return static_cast<TQRExpr*>(control_)->GetExpression(); }
void TQRExprEditor::SetValue(const String& value) { static_cast<TQRExpr*>(control_)->SetExpression(value); }

bool TQRExprEditor::ShowEditor() {
  TQRExprEditorForm form(nullptr, static_cast<TQRExpr*>(control_));
  return form.ShowModal() == mrOk;
}

// Picks the editor by the control's class. Field texts and system data derive from TQRCustomLabel
// but not from TQRLabel, so they get the general editor for color, font and alignment. The caller
// owns the editor, which only points to the control, so the control must outlive it.
std::unique_ptr<TQRPrintableEditor> CreatePrintableEditor(TQRPrintable* control) {
  if (auto* expr = dynamic_cast<TQRExpr*>(control)) return std::make_unique<TQRExprEditor>(expr);
  if (auto* label = dynamic_cast<TQRLabel*>(control)) return std::make_unique<TQRLabelEditor>(label);
  return std::make_unique<TQRPrintableEditor>(control);
}
