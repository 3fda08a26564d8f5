// The simple filter dialog.
#include "gridlib/dbgrid/DBGridEhSimpleFilterDlg.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/GridLibDBGridResources.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "gridlib/editors/DBCtrlsEh.h"
#include "platform/classes/StringList.h"
#include "platform/controls/ControlsLibrary.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/StdEdits.h"
#include "platform/data/DataSet.h"
#include "platform/graphics/GraphicsApp.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

// The one shared dialog, made by GetSimpleFilterDialog on first use and owned by Application. The
// destructor sets it back to null, so a later request makes a new one.
TDBGridEhSimpleFilterDialog* DBGridEhSimpleFilterDialog = nullptr;

namespace {

// Sign is the operator as the filter row writes it; Before and After enclose the value. The table
// below is indexed by the code's number, so its rows must keep the order of TSimpleFilterCodeEh,
// and a new code needs its row at the same position.
struct CodeWriting {
  const Char* Sign;
  const Char* Before;
  const Char* After;
};

// The filter-row operator and the pattern marks around the value, by code.
constexpr std::array<CodeWriting, sfcIsNotBlankEh + 1> kWritings = {{
    {u"", u"", u""},     {u"=", u"", u""},     {u"<>", u"", u""},    {u">", u"", u""},      {u">=", u"", u""},
    {u"<", u"", u""},    {u"<=", u"", u""},    {u"~", u"", u"%"},    {u"!~", u"", u"%"},    {u"~", u"%", u""},
    {u"!~", u"%", u""},  {u"~", u"%", u"%"},   {u"!~", u"%", u"%"},  {u"~", u"", u""},      {u"!~", u"", u""},
    {u"in", u"(", u")"}, {u"!in", u"(", u")"}, {u"=Null", u"", u""}, {u"<>Null", u"", u""},
}};

// Relies on the pattern codes standing together in the enumeration, from begins-with to not-like.
bool IsPatternCode(TSimpleFilterCodeEh code) { return code >= sfcBeginsWithEh && code <= sfcNotLikeEh; }

// Reads the text in the language active at the call, so an operator list keeps its wording until
// InitSignComboBox fills it again. The value-only code shows as a blank entry.
String CodeText(TSimpleFilterCodeEh code) {
  TGridLibLanguageConsts* t = GetGridLibLanguageConsts();
  switch (code) {
    case sfcValueOnlyEh:
      return String();
    case sfcEqualsEh:
      return t->GetSimpFilter_equals();
    case sfcNotEqualEh:
      return t->GetSimpFilter_does_not_equal();
    case sfcGreaterEh:
      return t->GetSimpFilter_is_greate_than();
    case sfcGreaterOrEqualEh:
      return t->GetSimpFilter_is_greate_than_or_equall_to();
    case sfcLessEh:
      return t->GetSimpFilter_is_less_than();
    case sfcLessOrEqualEh:
      return t->GetSimpFilter_is_less_than_or_equall_to();
    case sfcBeginsWithEh:
      return t->GetSimpFilter_begins_with();
    case sfcNotBeginsWithEh:
      return t->GetSimpFilter_does_not_begin_with();
    case sfcEndsWithEh:
      return t->GetSimpFilter_ends_with();
    case sfcNotEndsWithEh:
      return t->GetSimpFilter_does_not_end_with();
    case sfcContainsEh:
      return t->GetSimpFilter_contains();
    case sfcNotContainsEh:
      return t->GetSimpFilter_does_not_contain();
    case sfcLikeEh:
      return t->GetSimpFilter_like();
    case sfcNotLikeEh:
      return t->GetSimpFilter_not_like();
    case sfcInListEh:
      return t->GetSimpFilter_in_list();
    case sfcNotInListEh:
      return t->GetSimpFilter_not_in_list();
    case sfcIsBlankEh:
      return t->GetSimpFilter_is_blank();
    case sfcIsNotBlankEh:
      return t->GetSimpFilter_is_not_blank();
  }
  return String();
}

}  // namespace

// Turns one line of the dialog into filter text. Begins-with and Ab on a string column give
// ~'Ab%'; greater and 5 on a number column give >5. The blank tests ignore the value, and an empty
// value leaves the bare sign, which for the value-only code is an empty text.
String SimpleFilterLineTextEh(TSimpleFilterCodeEh code, const String& value, TSTOperandTypeEh type) {
  const CodeWriting& w = kWritings[static_cast<size_t>(code)];
  String text = w.Sign;
  if (code == sfcIsBlankEh || code == sfcIsNotBlankEh || value.empty()) return text;
  // The list goes in as typed, so separators and any quotes around its items are the user's own:
  // 1,2 becomes in(1,2).
  if (code == sfcInListEh || code == sfcNotInListEh) return text + u"(" + value + u")";
  const String marked = String(w.Before) + value + w.After;
  // Quoted with its quotes doubled: an apostrophe in a name must not end the value.
  if (type == botString && code != sfcValueOnlyEh) return text + QuotedStr(marked);
  // Values of other types stay unquoted, and so does a value-only text, which may hold a whole
  // condition of its own.
  return text + marked;
}

// An empty second line leaves the first alone, without a relation word. Otherwise >5 and <10
// become ">5 AND <10", or the same with OR.
String SimpleFilterTextEh(const String& line1, const String& line2, bool orRelation) {
  if (line2.empty()) return line1;
  return line1 + (orRelation ? u" OR " : u" AND ") + line2;
}

// The way back from a stored condition to an operator code and the value to show. Most operators
// map one to one with the operand text unchanged; the two like operators are told apart by their
// percent marks. An operator without a case of its own, such as foNon, becomes the value-only
// code.
void SimpleFilterLineOfConditionEh(TSTFilterOperatorEh op, const String& operandText,
                                   TSimpleFilterCodeEh& code, String& value) {
  value = operandText;
  switch (op) {
    case foEqual:
      code = sfcEqualsEh;
      return;
    case foNotEqual:
      code = sfcNotEqualEh;
      return;
    case foGreaterThan:
      code = sfcGreaterEh;
      return;
    case foGreaterOrEqual:
      code = sfcGreaterOrEqualEh;
      return;
    case foLessThan:
      code = sfcLessEh;
      return;
    case foLessOrEqual:
      code = sfcLessOrEqualEh;
      return;
    case foIn:
      code = sfcInListEh;
      return;
    case foNotIn:
      code = sfcNotInListEh;
      return;
    case foNull:
      code = sfcIsBlankEh;
      return;
    case foNotNull:
      code = sfcIsNotBlankEh;
      return;
    case foLike:
    case foNotLike:
      break;
    default:
      code = sfcValueOnlyEh;
      return;
  }
  // For foLike, %ab% becomes contains with ab, ab% begins-with and %ab ends-with, while a%b stays
  // like with its text unchanged. foNotLike gives the negative codes in the same way.
  const bool positive = op == foLike;
  const size_t n = value.size();
  // A doubled mark is a literal percent sign, not a pattern mark.
  const bool leading = n >= 1 && value[0] == u'%' && (n < 2 || value[1] != u'%');
  // With 50%% the last mark is doubled and so is no pattern mark; the condition is shown as like
  // with its text intact.
  const bool trailing = n >= 1 && value[n - 1] == u'%' && (n < 2 || value[n - 2] != u'%');
  // A lone % is both the first and the last character. The length test keeps it out of this
  // branch, where n - 2 would wrap round, and it is read as ends-with and an empty value.
  if (leading && trailing && n >= 2) {
    code = positive ? sfcContainsEh : sfcNotContainsEh;
    value = value.substr(1, n - 2);
  } else if (leading) {
    code = positive ? sfcEndsWithEh : sfcNotEndsWithEh;
    value = value.substr(1);
  } else if (trailing) {
    code = positive ? sfcBeginsWithEh : sfcNotBeginsWithEh;
    value = value.substr(0, n - 1);
  } else {
    code = positive ? sfcLikeEh : sfcNotLikeEh;
  }
}

// Without a column or a field the type is unknown, and the pattern operators are offered. Only
// number, date and boolean fields go without them.
bool SimpleFilterOffersPatternsEh(TColumnEh* column) {
  TField* field = column ? column->GetField() : nullptr;
  if (field == nullptr) return true;
  const TSTOperandTypeEh type = STFieldTypeToOperandTypeEh(field->GetDataType());
  return type != botNumber && type != botDateTime && type != botBoolean;
}

// ---- Dialog ----

TDBGridEhSimpleFilterDialog::TDBGridEhSimpleFilterDialog(TComponent* owner) : TForm(owner) {
  KIV_FORM_CREATED(TDBGridEhSimpleFilterDialog);
}

// The test keeps the shared pointer intact when some other instance of the form is destroyed.
TDBGridEhSimpleFilterDialog::~TDBGridEhSimpleFilterDialog() {
  if (DBGridEhSimpleFilterDialog == this) DBGridEhSimpleFilterDialog = nullptr;
}

// The handlers are registered under the names by which the form resource ties them to its events,
// so renaming a method must leave the string as it is.
void TDBGridEhSimpleFilterDialog::Published(TPropBuilder<TDBGridEhSimpleFilterDialog>& p) {
  p.Method(u"FormCreate", &TDBGridEhSimpleFilterDialog::FormCreate);
  p.Method(u"FormCloseQuery", &TDBGridEhSimpleFilterDialog::FormCloseQuery);
  p.Method(u"DBComboBoxEh1Change", &TDBGridEhSimpleFilterDialog::DBComboBoxEh1Change);
}

void TDBGridEhSimpleFilterDialog::FormCreate(TObject* /*Sender*/) {
  auto bind = [this](const Char* name, auto*& member) {
    // Casts to the member's declared type, so a control that is missing or of another class leaves
    // null and raises with its name. The rest of the form uses these members without testing them
    // and relies on this.
    member = dynamic_cast<std::remove_reference_t<decltype(member)>>(FindComponent(name));
    if (!member) throw Exception(String(u"The filter dialog's form resource lacks ") + name);
  };
  bind(u"Label1", Label1);
  bind(u"Bevel1", Bevel1);
  bind(u"ComboBox1", ComboBox1);
  bind(u"Edit1", Edit1);
  bind(u"rbAnd", rbAnd);
  bind(u"rbOr", rbOr);
  bind(u"ComboBox2", ComboBox2);
  bind(u"Edit2", Edit2);
  bind(u"Label2", Label2);
  bind(u"Label3", Label3);
  bind(u"bOk", bOk);
  bind(u"bCancel", bCancel);
  bind(u"DBComboBoxEh1", DBComboBoxEh1);
  bind(u"DBComboBoxEh2", DBComboBoxEh2);
  bind(u"DBDateTimeEditEh1", DBDateTimeEditEh1);
  bind(u"DBDateTimeEditEh2", DBDateTimeEditEh2);
  bind(u"DBNumberEditEh1", DBNumberEditEh1);
  bind(u"DBNumberEditEh2", DBNumberEditEh2);
  // The resource's tab order: the operators and the relation, then the two value boxes.
  Integer order = 0;
  // The position in this list is the tab order: ComboBox1 gets 0, the first value box 4, bOk 6 and
  // DBNumberEditEh2 13.
  for (TWinControl* control : std::initializer_list<TWinControl*>{
           ComboBox1, rbAnd, rbOr, ComboBox2, DBComboBoxEh1, DBComboBoxEh2, bOk, bCancel, Edit1, Edit2,
           DBDateTimeEditEh1, DBNumberEditEh1, DBDateTimeEditEh2, DBNumberEditEh2})
    control->SetTabOrder(order++);
  // The resource names a font Linux does not have.
  GetFont()->SetName(DefaultFontName());
  for (TDBComboBoxEh* box : {DBComboBoxEh1, DBComboBoxEh2}) {
    box->SetDropDownRows(17);
    box->GetDropDownBox()->SetSizable(true);
  }
  UpdateLocalizedTexts();
}

// Called when the form is made and again from Dispatch, so it touches captions only and leaves the
// user's entries alone. The operator lists are not refilled here; they take the new language at
// the next Init.
void TDBGridEhSimpleFilterDialog::UpdateLocalizedTexts() {
  TGridLibLanguageConsts* t = GetGridLibLanguageConsts();
  SetCaption(t->GetDBGridEhSimpleFilterDialog_Caption());
  Label1->SetCaption(t->GetDBGridEhSimpleFilterDialog_ShowRecordsWhere());
  Label2->SetCaption(t->GetDBGridEhSimpleFilterDialog_OneCharWildcardInfo());
  Label3->SetCaption(t->GetDBGridEhSimpleFilterDialog_SeveralCharsWildcardInfo());
  rbOr->SetCaption(t->GetDBGridEhSimpleFilterDialog_Or_Caption());
  rbAnd->SetCaption(t->GetDBGridEhSimpleFilterDialog_And_Caption());
  bOk->SetCaption(t->GetOKButtonEh());
  bCancel->SetCaption(t->GetCancelButtonEh());
}

// Each operator box has a list of codes parallel to its items: item i of the box stands for entry
// i of the list. A box other than ComboBox2 gets the first list.
std::vector<TSimpleFilterCodeEh>& TDBGridEhSimpleFilterDialog::CodesOf(TComboBox* box) {
  return box == ComboBox2 ? FCodes2 : FCodes1;
}

const std::vector<TSimpleFilterCodeEh>& TDBGridEhSimpleFilterDialog::CodesOf(TComboBox* box) const {
  return box == ComboBox2 ? FCodes2 : FCodes1;
}

// Fills the items and their codes together, because an item's position is not its code once
// patterns are left out. For a number column 11 of the 19 codes remain, and item 7 is sfcInListEh
// instead of sfcBeginsWithEh.
void TDBGridEhSimpleFilterDialog::InitSignComboBox(TComboBox* box) {
  std::vector<TSimpleFilterCodeEh>& codes = CodesOf(box);
  codes.clear();
  const bool patterns = SimpleFilterOffersPatternsEh(FColumn);
  TStrings* items = box->GetItems();
  items->BeginUpdate();
  items->Clear();
  for (Integer c = sfcValueOnlyEh; c <= sfcIsNotBlankEh; ++c) {
    const auto code = static_cast<TSimpleFilterCodeEh>(c);
    // Skips both additions below; adding to only one of the two lists would shift the later codes
    // against their texts.
    if (IsPatternCode(code) && !patterns) continue;
    items->Add(CodeText(code));
    codes.push_back(code);
  }
  items->EndUpdate();
  box->SetDropDownCount(items->GetCount());
  box->SetItemIndex(-1);
}

// A box with nothing chosen has index -1 and counts as value-only.
TSimpleFilterCodeEh TDBGridEhSimpleFilterDialog::SelectedCode(TComboBox* box) const {
  const std::vector<TSimpleFilterCodeEh>& codes = CodesOf(box);
  const Integer index = box->GetItemIndex();
  return index >= 0 && static_cast<size_t>(index) < codes.size() ? codes[static_cast<size_t>(index)]
                                                                 : sfcValueOnlyEh;
}

// A code the list does not offer, such as a like condition on a number column, leaves the box
// without a choice.
void TDBGridEhSimpleFilterDialog::SelectCode(TComboBox* box, TSimpleFilterCodeEh code) {
  const std::vector<TSimpleFilterCodeEh>& codes = CodesOf(box);
  auto at = std::find(codes.begin(), codes.end(), code);
  box->SetItemIndex(at == codes.end() ? -1 : static_cast<Integer>(at - codes.begin()));
}

// Puts the value box in the place and width of the plain edit but keeps its own height. The dialog
// is reused, so the items and the text of the former column are cleared first.
void TDBGridEhSimpleFilterDialog::InitValuesComboBox(TDBComboBoxEh* box, TEdit* pos) {
  box->SetBounds(pos->GetLeft(), pos->GetTop(), pos->GetWidth(), box->GetHeight());
  box->SetVisible(true);
  box->GetItems()->Clear();
  box->SetText(String());
  FillColumnValueList(box->GetItems());
}

String TDBGridEhSimpleFilterDialog::LineValueText(TComboBox* signs) const {
  return (signs == ComboBox2 ? DBComboBoxEh2 : DBComboBoxEh1)->GetText();
}

// Without a grid, a center or open data the list just stays empty, and the user can still type a
// value.
void TDBGridEhSimpleFilterDialog::FillColumnValueList(TStrings* items) {
  TCustomDBGridEh* grid = FColumn ? FColumn->GetDBGrid() : nullptr;
  TDBGridEhCenter* center = grid ? grid->GetCenter() : nullptr;
  if (center == nullptr || !grid->GetDataLink()->GetActive()) return;
  // The values the filter list offers for the column, lookup keys already shown as their texts.
  TStringList values;
  center->DefaultFillSTFilterListDataValues(grid, FColumn, &values);
  for (Integer i = 0; i < values.GetCount(); ++i) items->Add(values.Get(i));
}

// The order matters. SetColumn must have run before, since the column decides which operators are
// offered; the operator lists must be filled before a code can be selected in them; and the value
// boxes are emptied here, so the stored condition goes in last.
void TDBGridEhSimpleFilterDialog::Init() {
  InitSignComboBox(ComboBox1);
  InitSignComboBox(ComboBox2);
  InitValuesComboBox(DBComboBoxEh1, Edit1);
  InitValuesComboBox(DBComboBoxEh2, Edit2);
  if (FColumn) FillDialogFromColumnFilter(FColumn->GetSTFilter()->GetExpression());
}

void TDBGridEhSimpleFilterDialog::FillDialogFromColumnFilter(const TSTFilterExpressionEh& filter) {
  // Works on a copy, so preparing the condition for display does not alter the one the caller
  // passed in.
  TSTFilterExpressionEh shown = filter;
  TSTColumnFilterEh* columnFilter = FColumn ? FColumn->GetSTFilter() : nullptr;
  if (columnFilter && columnFilter->GetListSource() == nullptr)
    columnFilter->CheckRecodeKeyList(shown, false);
  auto fill = [columnFilter, this](TComboBox* signs, TSTFilterOperatorEh op, const Variant& operand) {
    const String text = columnFilter ? columnFilter->GetOperandAsString(op, operand) : VarToStr(operand);
    TSimpleFilterCodeEh code = sfcValueOnlyEh;
    String value;
    SimpleFilterLineOfConditionEh(op, text, code, value);
    SelectCode(signs, code);
    // An absent condition has been mapped to the value-only code, which would select the blank
    // entry. It is shown as no choice and an empty value instead.
    if (op == foNon) signs->SetItemIndex(-1);
    (signs == ComboBox2 ? DBComboBoxEh2 : DBComboBoxEh1)->SetText(op == foNon ? String() : value);
  };
  fill(ComboBox1, shown.Operator1, shown.Operand1);
  rbOr->SetChecked(shown.Relation == foOR);
  // Whatever is not an OR shows as And, also when there is no second condition, so one of the two
  // buttons is checked.
  rbAnd->SetChecked(shown.Relation != foOR);
  fill(ComboBox2, shown.Operator2, shown.Operand2);
}

// Builds one text from both lines and hands it to the column's filter to parse. On a string
// column, equals a or equals b becomes ='a' OR ='b'. Failures leave as exceptions, which
// FormCloseQuery turns into a message.
void TDBGridEhSimpleFilterDialog::SetFilterFromDialog() {
  if (FColumn == nullptr) return;
  TSTColumnFilterEh* filter = FColumn->GetSTFilter();
  // By the field's type: a column no condition has touched yet has no type in its record, and an
  // unquoted "Tom and Jerry" would read as two conditions.
  const TSTOperandTypeEh type = filter->OperandTypeOfColumn(filter->GetExpression().ExpressionType);
  auto line = [this, type](TComboBox* signs) {
    // With no operator chosen the box is switched to the value-only entry, so a typed text is
    // taken as it stands and an untouched line gives an empty text.
    if (signs->GetItemIndex() < 0) SelectCode(signs, sfcValueOnlyEh);
    return SimpleFilterLineTextEh(SelectedCode(signs), LineValueText(signs), type);
  };
  const String line1 = line(ComboBox1);
  const String line2 = line(ComboBox2);
  const String text = SimpleFilterTextEh(line1, line2, rbOr->GetChecked());
  // A text that does not parse raises and leaves the condition as it was.
  filter->SetExpressionStr(text);
}

// The condition is applied while the dialog is closing, and only for OK; Cancel closes without
// touching the filter. If applying it raises, the dialog stays open with the entries still in
// place, so the user can correct them.
void TDBGridEhSimpleFilterDialog::FormCloseQuery(TObject* /*Sender*/, bool& CanClose) {
  if (GetModalResult() != mrOk) return;
  try {
    SetFilterFromDialog();
  } catch (const Exception& e) {
    CanClose = false;
    MessageDlg(e.Message(), mtError, TMsgDlgButtons{mbOK}, 0);
  }
}

// Published registers this handler by name, so it has to exist although it does nothing.
void TDBGridEhSimpleFilterDialog::DBComboBoxEh1Change(TObject* /*Sender*/) {}

// Mirrors each child within the client width: in a width of 400, a control at 10 that is 80 wide
// moves to 310, and a second call brings it back to 10. The flag records which way the children
// now lie.
void TDBGridEhSimpleFilterDialog::MirrorChildren() {
  const Integer width = GetClientWidth();
  for (Integer i = 0; i < GetControlCount(); ++i) {
    TControl* child = GetControl(i);
    child->SetLeft(width - child->GetLeft() - child->GetWidth());
  }
  FChildrenRightToLeft = !FChildrenRightToLeft;
}

void TDBGridEhSimpleFilterDialog::Dispatch(TMessage& message) {
  // The inherited handling comes first, so the reading direction is already the new one when it is
  // compared below. Messages can arrive before FormCreate has bound the controls, hence the Label1
  // tests.
  TForm::Dispatch(message);
  if (message.Msg == WM_WININICHANGE && Label1) UpdateLocalizedTexts();
  // Comparing with the recorded direction keeps a repeated message from flipping the controls
  // back.
  if (message.Msg == CM_BIDIMODECHANGED && Label1 && UseRightToLeftReading() != FChildrenRightToLeft)
    MirrorChildren();
}

// The grid is remembered beside the column so that Notification can recognise it when it is freed.
// Passing null forgets both.
void TDBGridEhSimpleFilterDialog::SetColumn(TColumnEh* value) {
  // Told when the grid goes; a link to an earlier grid stays, harmless until either is freed.
  FColumn = value;
  FGrid = value ? value->GetDBGrid() : nullptr;
  if (FGrid) FGrid->FreeNotification(this);
}

// The column goes with its grid, so both pointers are dropped together and later code sees no
// column.
void TDBGridEhSimpleFilterDialog::Notification(TComponent* component, TOperation operation) {
  TForm::Notification(component, operation);
  if (operation == opRemove && component != nullptr && component == FGrid) {
    FColumn = nullptr;
    FGrid = nullptr;
  }
}

// The controls, the resources and the editor classes must be registered before the form is
// constructed, because its resource creates the child controls by class name.
TDBGridEhSimpleFilterDialog* GetSimpleFilterDialog() {
  if (DBGridEhSimpleFilterDialog == nullptr) {
    InitializeControls();
    InitializeGridLibDBGridResources();
    RegisterClasses({TDBGridEhSimpleFilterDialog::StaticClass(), TDBComboBoxEh::StaticClass(),
                     TDBDateTimeEditEh::StaticClass(), TDBNumberEditEh::StaticClass()});
    DBGridEhSimpleFilterDialog = new TDBGridEhSimpleFilterDialog(Application);
  }
  return DBGridEhSimpleFilterDialog;
}

// Sets the column before Init, which depends on it, and then waits for the user. True means OK was
// pressed and FormCloseQuery has already put the condition into the column's filter, so the caller
// need not read anything from the dialog.
bool ShowSimpleFilterDialog(TColumnEh* column) {
  TDBGridEhSimpleFilterDialog* dialog = GetSimpleFilterDialog();
  dialog->SetColumn(column);
  // The dialog holds the column only while it is shown.
  auto forget = MakeScopeExit([dialog] { dialog->SetColumn(nullptr); });
  dialog->Init();
  return dialog->ShowModal() == mrOk;
}
