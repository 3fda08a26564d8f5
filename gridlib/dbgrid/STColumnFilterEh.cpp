// The filter row's model: a column's condition as text and as record, its recoding through lookups
// and pick lists, the ticked value list, the filter row options, and the condition texts of columns
// and grids.
#include "gridlib/dbgrid/STColumnFilterEh.h"

#include <cmath>

#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/InplaceFilterEditEh.h"
#include "platform/classes/StringList.h"

// Registers the persistent properties under their stored names. The Default values mark what
// counts as unchanged, so they have to agree with the initial values of the fields behind them.
void TSTColumnFilterEh::Published(TPropBuilder<TSTColumnFilterEh>& p) {
  using C = TSTColumnFilterEh;
  p.Str(u"DataField", &C::GetDataField, &C::SetDataField);
  p.Int(u"DropDownListRows", &C::GetDropDownListRows, &C::SetDropDownListRows).Default(15);
  p.Int(u"DropDownListWidth", &C::GetDropDownListWidth, &C::SetDropDownListWidth).Default(0);
  p.Str(u"KeyField", &C::GetKeyField, &C::SetKeyField);
  p.Str(u"ListField", &C::GetListField, &C::SetListField);
  p.Object(u"ListSource", &C::GetListSource, &C::SetListSource);
  p.Bool(u"Visible", &C::GetVisible, &C::SetVisible).Default(1);
}
#include "platform/controls/StyleManager.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"

// Operators for a condition typed without one, one setting for each kind of value. They are
// globals, so a change reaches every reader in the program and not just one grid.
TSTFilterDefaultOperatorEh STFilterDefaultStringOperator = fdoAuto;
TSTFilterDefaultOperatorEh STFilterDefaultNumberOperator = fdoAuto;
TSTFilterDefaultOperatorEh STFilterDefaultDateTimeOperator = fdoAuto;
TSTFilterDefaultOperatorEh STFilterDefaultBooleanOperator = fdoAuto;

// ---- Column condition ----

TSTColumnFilterEh::TSTColumnFilterEh(TColumnEh* column)
    : column_(column),
      listLink_(std::make_unique<TDataLink>()),
      dropDownFormParams_(std::make_unique<TDropDownFormCallParamsEh>()) {}

TSTColumnFilterEh::~TSTColumnFilterEh() = default;

// Copies the settings that bind the filter to its field and list; the condition, its text and the
// key values stay as they are in the target. A source of another class goes to the base class.
void TSTColumnFilterEh::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TSTColumnFilterEh*>(source);
  if (other == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  dataField_ = other->dataField_;
  // Set through the setter so that the column hears of a real change; an equal value passes
  // silently.
  SetVisible(other->visible_);
  keyField_ = other->keyField_;
  listField_ = other->listField_;
  // Comes after the field names, since the setter resets the column's value list and whatever
  // rebuilds that list should find the new names in place.
  SetListSource(other->GetListSource());
}

TCustomDBGridEh* TSTColumnFilterEh::GetGrid() const { return column_ ? column_->GetDBGrid() : nullptr; }

void TSTColumnFilterEh::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  if (column_) column_->Changed(false);
}

// Reports a changed condition to the grid, naming the column. A filter without a column or grid
// skips the report, so conditions can be set before either exists.
void TSTColumnFilterEh::RepaintGrid() const {
  if (TCustomDBGridEh* grid = GetGrid()) grid->FilterConditionChanged(column_);
}

// Takes a ready record and derives the text from it, the reverse of SetExpressionStr. The record
// must be stored first because GetExpressionAsText reads expression_. No recoding happens here:
// the operands have to be data values already.
void TSTColumnFilterEh::SetExpression(const TSTFilterExpressionEh& value) {
  expression_ = value;
  expressionStr_ = GetExpressionAsText();
  RepaintGrid();
}

// Takes typed text. If parsing or the lookup recoding throws, the exception leaves before the
// repaint and the former condition still stands.
void TSTColumnFilterEh::SetExpressionStr(const String& value) {
  InternalSetExpressionStr(value);
  RepaintGrid();
}

// The key values are dropped before the text is emptied, so that a grid told of the change does
// not get them back from GetOperand1.
void TSTColumnFilterEh::Clear() {
  keyValues_ = Null();
  SetExpressionStr(String());
}

// Decides what kind of value typed text is parsed as. Later checks override earlier ones: a number
// column is botNumber by its field, but becomes botString once it has both key and pick lists or a
// complete lookup list. Without a column or field the current type is kept.
TSTOperandTypeEh TSTColumnFilterEh::OperandTypeOfColumn(TSTOperandTypeEh current) const {
  if (column_ == nullptr) return current;
  TSTOperandTypeEh type = current;
  if (column_->LookupActive())
    type = botString;
  else if (TField* field = column_->GetField())
    type = STFieldTypeToOperandTypeEh(field->GetDataType());
  // Both lists are needed for recoding, so a pick list alone leaves the field's own type in force.
  if (column_->HasKeyListItems() && column_->HasPickListItems()) type = botString;
  // Typed values of a list are its display texts, whatever the key's kind.
  if (ListIsLookup()) type = botString;
  return type;
}

// The order matters: the operand type must be known before the default operator is chosen and the
// text parsed, and display values are turned into keys only after parsing. The stored text stays
// as typed while the record ends up holding data values.
void TSTColumnFilterEh::InternalSetExpressionStr(const String& text) {
  // Parsed into a copy: a text that does not parse leaves the condition and its text as they were.
  TSTFilterExpressionEh parsed = expression_;
  parsed.ExpressionType = OperandTypeOfColumn(parsed.ExpressionType);
  TSTFilterDefaultOperatorEh defaultOperator = fdoAuto;
  TCustomDBGridEh* grid = GetGrid();
  if (grid && grid->GetCenter())
    defaultOperator = grid->GetCenter()->GetSTFilterDefaultOperator(grid, column_, parsed);
  ParseSTFilterExpression(text, parsed, defaultOperator);
  // The column's own pick list applies only when the filter has no list source; otherwise the
  // typed texts belong to that source and are recoded below.
  if (GetListSource() == nullptr) CheckRecodeKeyList(parsed, true);
  bool lookupActive = column_ && column_->LookupActive();
  if (ListIsLookup() || lookupActive) RecodeDisplayToKeys(parsed);
  expression_ = parsed;
  expressionStr_ = text;
}

// Finds the field of the list that holds the keys. A name set on the filter wins, then the lookup
// field's key while the grid's data is active, then the column's lookup parameters. An empty
// result means that the condition works on plain values, which GetOperand1 and ListIsLookup rely
// on.
String TSTColumnFilterEh::CurrentKeyField() const {
  if (!keyField_.empty()) return keyField_;
  if (column_ == nullptr) return String();
  TCustomDBGridEh* grid = GetGrid();
  TField* field = column_->GetField();
  if (grid && grid->GetDataLink()->GetActive() && field && field->GetLookup())
    return field->GetLookupKeyFields();
  TDBGridColumnLookupDataEh* lookup = column_->GetDBLookupParams();
  if (lookup && lookup->GetLookupActive()) return lookup->GetLookupKeyFieldNames();
  return String();
}

// Finds the field that the condition is compared with. In order of strength: the name set on the
// filter, the key fields of a lookup field while the data is active, the column's active lookup
// parameters, the column's own field name.
String TSTColumnFilterEh::CurrentDataField() const {
  if (column_ == nullptr) return dataField_;
  TDBGridColumnLookupDataEh* lookup = column_->GetDBLookupParams();
  String result = lookup && lookup->GetLookupActive() ? lookup->GetKeyFieldNames() : column_->GetFieldName();
  if (!dataField_.empty()) return dataField_;
  TCustomDBGridEh* grid = GetGrid();
  TField* field = column_->GetField();
  // Assigned last so that a lookup field replaces the name taken above: its data lies in its key
  // fields, and the displayed value is fetched from the other dataset.
  if (grid && grid->GetDataLink()->GetActive() && field && field->GetLookup()) result = field->GetKeyFields();
  return result;
}

// Finds the field whose values the user sees and types, by the same precedence as the key field,
// though a lookup field counts here even while the grid's data is inactive.
String TSTColumnFilterEh::CurrentListField() const {
  if (!listField_.empty()) return listField_;
  if (column_ == nullptr) return String();
  TField* field = column_->GetField();
  if (field && field->GetLookup()) return field->GetLookupResultField();
  TDBGridColumnLookupDataEh* lookup = column_->GetDBLookupParams();
  if (lookup && lookup->GetLookupActive()) return lookup->GetLookupDisplayFieldName();
  return String();
}

// A list source set on the filter decides alone: if it has no dataset the result is null, and the
// column's lookup is not tried.
TDataSet* TSTColumnFilterEh::CurrentListDataSet() const {
  if (GetListSource()) return GetListSource()->GetDataSet();
  if (column_ == nullptr) return nullptr;
  TField* field = column_->GetField();
  if (field && field->GetLookup()) return field->GetLookupDataSet();
  TDBGridColumnLookupDataEh* lookup = column_->GetDBLookupParams();
  if (lookup && lookup->GetLookupActive()) return lookup->GetLookupDataSet();
  return nullptr;
}

// Recoding between display texts and keys needs all three parts: key field, dataset and display
// field. An open dataset is not required here, so code that reads from it has to check that
// separately.
bool TSTColumnFilterEh::ListIsLookup() const {
  return !CurrentKeyField().empty() && CurrentListDataSet() != nullptr && !CurrentListField().empty();
}

// Turns chosen display texts into a condition on their keys. It works only with the filter's own
// open list source and a set list field; otherwise the condition is left untouched. Without a key
// field the display field serves as its own key.
void TSTColumnFilterEh::SetKeysFromListValues(TStrings* texts) {
  TDataSet* list = GetListSource() ? GetListSource()->GetDataSet() : nullptr;
  if (list == nullptr || !list->GetActive() || listField_.empty()) return;
  const String keyField = keyField_.empty() ? listField_ : keyField_;
  std::vector<Variant> keys;
  String text;
  for (Integer i = 0; i < texts->GetCount(); ++i) {
    // Keys are kept as strings whatever their field type. The texts are quoted and joined
    // alongside, so A and B give the text 'A','B' and a key array of two elements in the same
    // order.
    keys.push_back(Variant(VarToStr(list->Lookup(listField_, Variant(texts->Get(i)), keyField))));
    text += (i ? u"," : u"") + QuotedStr(texts->Get(i));
  }
  // With no texts chosen this stays Null, which makes SetKeyListValues empty the condition instead
  // of building an In over nothing.
  Variant keyValues = Null();
  if (!keys.empty()) {
    keyValues = VarArrayCreate({0, static_cast<int>(keys.size()) - 1}, varVariant);
    for (size_t i = 0; i < keys.size(); ++i) VarArrayPut(keyValues, keys[i], static_cast<int>(i));
  }
  SetKeyListValues(text, keyValues);
}

// Writes an operand the way a user would type it, showing display texts for keys when the list is
// a lookup. A list is joined with commas without brackets or operator.
String TSTColumnFilterEh::GetOperandAsString(TSTFilterOperatorEh op, const Variant& value) const {
  const bool lookup = ListIsLookup();
  auto oneText = [&](const Variant& item) {
    Variant shown = item;
    if (lookup && !VarIsNull(item))
      shown = CurrentListDataSet()->Lookup(CurrentKeyField(), item, CurrentListField());
    String text = VarToStr(shown);
    const String upper = AnsiUpperCase(text);
    auto endsWith = [&upper](const String& tail) {
      return upper.size() >= tail.size() && upper.compare(upper.size() - tail.size(), tail.size(), tail) == 0;
    };
    // Quotes only where bare text would be read differently: a comma inside an In list, a leading
    // or trailing space, a leading quote, or an ending that looks like a connective. In a list,
    // a,b becomes 'a,b', while for a single comparison it stays bare.
    const bool quote =
        ((op == foIn || op == foNotIn) && text.find(u',') != String::npos) ||
        (!text.empty() && (text.front() == u' ' || text.front() == u'\'' || text.back() == u' ')) ||
        endsWith(u" OR") || endsWith(u" AND") || upper == u"OR" || upper == u"AND";
    return quote ? QuotedStr(text) : text;
  };
  if (!VarIsArray(value)) return oneText(value);
  String result;
  for (int i = VarArrayLowBound(value, 1); i <= VarArrayHighBound(value, 1); ++i)
    result += (i > VarArrayLowBound(value, 1) ? u"," : u"") + oneText(VarArrayGet(value, i));
  return result;
}

// The cached values of the column were read from the former field, so they are thrown away.
void TSTColumnFilterEh::SetListField(const String& value) {
  listField_ = value;
  if (column_) column_->ResetFieldValueList();
}

void TSTColumnFilterEh::SetListSource(TDataSource* value) {
  listLink_->SetDataSource(value);
  if (column_) column_->ResetFieldValueList();
}

// Offers the values of the filter's own list source for the drop-down. Null is returned when
// either side is inactive or the field does not exist, so callers must test the result.
std::shared_ptr<IMemTableDataFieldValueListEh> TSTColumnFilterEh::GetFieldValueList() const {
  TCustomDBGridEh* grid = GetGrid();
  TDataSet* list = GetListSource() ? GetListSource()->GetDataSet() : nullptr;
  if (grid == nullptr || !grid->GetDataLink()->GetActive() || list == nullptr || !list->GetActive())
    return nullptr;
  // Without a list field the column's field name is tried in the list dataset, which suits a list
  // that uses the same name as the data.
  const String field = listField_.empty() && column_ ? column_->GetFieldName() : listField_;
  if (list->FindField(field) == nullptr) return nullptr;
  auto values = std::make_shared<TDatasetFieldValueListEh>();
  values->SetFieldName(field);
  values->SetDataSource(GetListSource());
  return values;
}

// After SetKeyListValues the record's operand is only a display text, so the condition text and
// the ticks must take the operand from here and not from the record.
Variant TSTColumnFilterEh::GetOperand1() const {
  // A parsed text already holds the keys; key values stand only when they were set as such.
  return CurrentKeyField().empty() || VarIsNull(keyValues_) ? expression_.Operand1 : keyValues_;
}

// Sets an In condition whose shown text and compared values differ: the text goes into Operand1 as
// one string, the keys into keyValues_. Null keys only empty the condition.
void TSTColumnFilterEh::SetKeyListValues(const String& text, const Variant& keyValues) {
  SetExpressionStr(String());
  if (VarIsNull(keyValues)) {
    keyValues_ = Null();
    return;
  }
  // Copied after the text was emptied, so the new condition does not start from the previous one.
  TSTFilterExpressionEh expression = expression_;
  expression.ExpressionType = botString;
  expression.Operator1 = foIn;
  expression.Operand1 = Variant(text);
  SetExpression(expression);
  keyValues_ = keyValues;
}

namespace {

// Applies map to the operand's value or to each element of its list.
template <typename Map>
Variant STMapOperand(const Variant& operand, Map map) {
  // A list keeps its bounds and order, with each element replaced at its own index.
  if (!VarIsArray(operand)) return map(operand);
  Variant result = operand;
  for (int i = VarArrayLowBound(operand, 1); i <= VarArrayHighBound(operand, 1); ++i)
    VarArrayPut(result, map(VarArrayGet(operand, i)), i);
  return result;
}

}  // namespace

// Pick list and key list are parallel: the same index means the same entry. With picks Yes, No and
// keys 1, 0, the typed No is found at index 1 and becomes 0. With displayToData false the lists
// swap roles.
void TSTColumnFilterEh::CheckRecodeKeyList(TSTFilterExpressionEh& expression, bool displayToData) const {
  if (column_ == nullptr || !column_->HasKeyListItems() || !column_->HasPickListItems()) return;
  TStrings* from = displayToData ? column_->GetPickList() : column_->GetKeyList();
  TStrings* to = displayToData ? column_->GetKeyList() : column_->GetPickList();
  auto recode = [from, to](const Variant& value) {
    if (VarIsNull(value)) return value;
    int index = from->IndexOf(VarToStr(value));
    // A value that is not listed, or whose index has no partner in a shorter list, passes through
    // unchanged, so a key can also be typed directly.
    if (index < 0 || index >= to->GetCount()) return value;
    return Variant(to->Get(index));
  };
  // The range test depends on the order of the operator enumeration: a comparison operator added
  // outside foEqual to foNotIn would not be recoded.
  if (expression.Operator1 >= foEqual && expression.Operator1 <= foNotIn)
    expression.Operand1 = STMapOperand(expression.Operand1, recode);
  if (expression.Operator2 >= foEqual && expression.Operator2 <= foNotIn)
    expression.Operand2 = STMapOperand(expression.Operand2, recode);
}

// Replaces display values by the keys they stand for in the list dataset. With the list closed the
// operands stay as typed. It runs on the parsed copy, so an exception here cannot damage the
// stored condition.
void TSTColumnFilterEh::RecodeDisplayToKeys(TSTFilterExpressionEh& expression) const {
  TDataSet* list = CurrentListDataSet();
  if (list == nullptr || !list->GetActive()) return;
  String listField = CurrentListField();
  String keyField = CurrentKeyField();
  auto recode = [&](const Variant& value) {
    if (VarIsNull(value)) return value;
    Variant key = list->Lookup(listField, value, keyField);
    if (!VarIsEmptyOrNull(key)) return key;
    // An empty text without a key means blank and becomes Null, in contrast to an unknown
    // non-empty text, which is refused.
    if (VarToStr(value).empty()) return Null();
    // A mistyped display value must not turn into a filter on blanks.
    throw Exception(u"Значение «" + VarToStr(value) + u"» не найдено в списке");
  };
  for (auto [op, operand] : {std::pair{&expression.Operator1, &expression.Operand1},
                             std::pair{&expression.Operator2, &expression.Operand2}}) {
    // These operators carry no operand to look up.
    if (*op == foNon || *op == foNull || *op == foNotNull) continue;
    *operand = STMapOperand(*operand, recode);
    // A comparison of equality with Null would match no row in SQL terms, so a single blank
    // becomes the test for Null. Lists keep their Null element.
    if (*op == foEqual && !VarIsArray(*operand) && VarIsNull(*operand)) *op = foNull;
  }
}

namespace {

// A value as filter-row text that parses back to the same value.
String STOperandAsFilterText(const Variant& value, bool inList) {
  // Written without quotes, since quoted it would be the four-letter text.
  if (VarIsNull(value)) return u"Null";
  TVarType type = VarType(value) & varTypeMask;
  // Numbers of these types stay bare in a single comparison. In a list, 1,5 would read as 1 and 5,
  // hence the quotes there.
  if (type == varDouble || type == varSingle || type == varCurrency) {
    String text = FloatToStr(static_cast<Extended>(VarAsType(value, varDouble).AsDouble()));
    // A decimal comma would split an In list.
    return inList && text.find(u',') != String::npos ? QuotedStr(text) : text;
  }
  if (type == varDate) return DateToStr(VarToDateTime(value));
  return QuotedStr(VarToStr(value));
}

// The Null tests have fixed spellings because they have no operand to print. In lists get brackets
// even for a single value, so a list of A and B ends in ('A','B').
String STConditionAsFilterText(TSTFilterOperatorEh op, const Variant& operand) {
  if (op == foNull) return u"=Null";
  if (op == foNotNull) return u"<>Null";
  String display = STFilterOperatorDisplayTextsEh[op];
  if (op != foIn && op != foNotIn) return display + u" " + STOperandAsFilterText(operand, false);
  String values;
  if (VarIsArray(operand)) {
    for (int i = VarArrayLowBound(operand, 1); i <= VarArrayHighBound(operand, 1); ++i) {
      // An empty string can serve as the sign for the first element, because each element yields
      // at least quotes, a number or Null.
      if (!values.empty()) values += u",";
      values += STOperandAsFilterText(VarArrayGet(operand, i), true);
    }
  } else {
    values = STOperandAsFilterText(operand, true);
  }
  return display + u" (" + values + u")";
}

}  // namespace

// Rebuilds the text from the record. With a list source only the operand is written, which is the
// text that SetKeyListValues put there. Otherwise the second condition follows only if a relation
// joins it to the first.
String TSTColumnFilterEh::GetExpressionAsText() const {
  if (expression_.ExpressionType == botNon || expression_.Operator1 == foNon) return String();
  if (GetListSource()) return VarListToTextEh(expression_.Operand1);
  String text = STConditionAsFilterText(expression_.Operator1, expression_.Operand1);
  if (expression_.Relation != foNon)
    text += u" " + String(STFilterOperatorDisplayTextsEh[expression_.Relation]) + u" " +
            STConditionAsFilterText(expression_.Operator2, expression_.Operand2);
  return text;
}

// Tells whether a blank in this column can only be Null, as numbers, dates and booleans have no
// empty text. A column with active lookup parameters is answered with false, since its lines are
// display texts.
bool STColumnNeedsNullForEmpty(TColumnEh* column) {
  if (column == nullptr) return false;
  TDBGridColumnLookupDataEh* lookup = column->GetDBLookupParams();
  if (lookup && lookup->GetLookupActive()) return false;
  TField* field = column->GetField();
  if (field == nullptr) return false;
  TSTOperandTypeEh type = STFieldTypeToOperandTypeEh(field->GetDataType());
  return type == botNumber || type == botDateTime || type == botBoolean;
}

// Builds filter text from the ticks and sends it through SetExpressionStr, so it is parsed and
// recoded like typed text. One value gives ='A', several give in ('A','B'), and no ticks give an
// empty text, which removes the condition.
void TSTColumnFilterEh::ApplyCheckedListValues(TStrings* items, const std::vector<bool>& ticked,
                                               const std::function<bool(Integer)>& isDataItem) {
  std::vector<String> values;
  // Stops at the shorter of the two lists, so a tick without a line is ignored.
  for (Integer i = 0; i < static_cast<Integer>(ticked.size()) && i < items->GetCount(); ++i) {
    if (!ticked[static_cast<size_t>(i)] || !isDataItem(i)) continue;
    String text = items->Get(i);
    // The empty line stands for the blanks: Null, and in a text column the empty text as well.
    if (!text.empty() || !STColumnNeedsNullForEmpty(column_)) values.push_back(QuotedStr(text));
    // In a text column the blank line alone already yields two values and so the form in
    // ('',Null); in a number column it yields =Null.
    if (text.empty()) values.push_back(u"Null");
  }
  String result;
  if (values.size() == 1) {
    result = u"=" + values.front();
  } else if (!values.empty()) {
    result = u"in (";
    for (size_t i = 0; i < values.size(); ++i) result += (i ? u"," : u"") + values[i];
    result += u")";
  }
  SetExpressionStr(result);
  TCustomDBGridEh* grid = GetGrid();
  if (grid && grid->GetSTFilter()->GetInstantApply()) grid->ApplyFilter();
}

// The reverse of ApplyCheckedListValues: collects the values of the current condition and ticks
// the lines that show them. Conditions other than In, equality or the Null test leave all lines
// without a tick.
void TSTColumnFilterEh::FillListValuesCheckingState(TStrings* items, std::vector<bool>& ticked,
                                                    const std::function<bool(Integer)>& isDataItem) const {
  ticked.assign(static_cast<size_t>(items->GetCount()), false);
  std::vector<Variant> values;
  auto addOperand = [&values](const Variant& operand) {
    if (!VarIsArray(operand)) {
      values.push_back(operand);
      return;
    }
    for (int i = VarArrayLowBound(operand, 1); i <= VarArrayHighBound(operand, 1); ++i)
      values.push_back(VarArrayGet(operand, i));
  };
  // Two equalities joined by OR choose two values just as a list would, so = 'A' OR = 'B' ticks
  // both lines.
  bool secondEqual = expression_.Relation == foOR && expression_.Operator2 == foEqual;
  if (expression_.Operator1 == foIn) {
    addOperand(GetOperand1());
  } else if (expression_.Operator1 == foEqual || expression_.Operator1 == foNull) {
    values.push_back(expression_.Operator1 == foNull ? Null() : GetOperand1());
    if (secondEqual) values.push_back(expression_.Operand2);
  }
  TDataSet* list = CurrentListDataSet();
  // The condition holds keys but the lines show display texts, so the keys are translated through
  // the list. A Null skips the lookup and becomes an empty text, which ticks the blank line.
  bool lookup = !CurrentKeyField().empty() && list && !CurrentListField().empty();
  std::vector<String> texts;
  for (const Variant& value : values) {
    Variant shown = value;
    if (lookup && list->GetActive() && !VarIsNull(value))
      shown = list->Lookup(CurrentKeyField(), value, CurrentListField());
    texts.push_back(VarToStr(shown));
  }
  // A key column lists its pick-list texts while the condition holds keys: a text of the pick list
  // is compared through the key at the same place.
  TStrings* pickList = nullptr;
  TStrings* keyList = nullptr;
  if (column_) {
    const TAxisBarEhType kind = column_->GetBarType();
    if (kind == ctKeyPickList || kind == ctKeyImageList || kind == ctCheckboxes) {
      pickList = column_->GetPickList();
      keyList = column_->GetKeyList();
    }
  }
  TField* field = column_ ? column_->GetField() : nullptr;
  const bool numbers = !lookup && pickList == nullptr && field &&
                       STFieldTypeToOperandTypeEh(field->GetDataType()) == botNumber;
  for (Integer i = 0; i < items->GetCount(); ++i) {
    if (!isDataItem(i)) continue;
    String item = items->Get(i);
    if (pickList) {
      // Only the copy in item is replaced, for the comparison. With picks Yes, No and keys 1, 0
      // the line No is compared as 0; a text outside the pick list is compared as it stands.
      const Integer at = pickList->IndexOf(item);
      if (at >= 0 && at < keyList->GetCount()) item = keyList->Get(at);
    }
    for (const String& text : texts)
      if (item == text) ticked[static_cast<size_t>(i)] = true;
    // A number line shows as the column shows it: it is ticked by its value.
    if (!ticked[static_cast<size_t>(i)] && numbers && !item.empty()) {
      try {
        const double number = STConvertValueEh(item, botNumber).AsDouble();
        for (const Variant& value : values)
          if (!VarIsNull(value) && !VarIsArray(value) && VarIsNumeric(value) && value.AsDouble() == number)
            ticked[static_cast<size_t>(i)] = true;
      } catch (const Exception&) {
        // A line that is no number is ticked by its text alone.
      }
    }
  }
}

// ---- Filter row options ----

TSTDBGridEhFilter::TSTDBGridEhFilter(TCustomDBGridEh* grid) : grid_(grid), font_(std::make_unique<TFont>()) {
  // The handler is attached before the default font is copied; RefreshDefaultFont raises a flag
  // that keeps this first copy from counting as a font set by hand.
  font_->OnChange = TNotifyEvent(this, &TSTDBGridEhFilter::FontChanged);
  RefreshDefaultFont();
}

TSTDBGridEhFilter::~TSTDBGridEhFilter() = default;

void TSTDBGridEhFilter::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TSTDBGridEhFilter*>(source);
  if (other == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  SetVisible(other->visible_);
  local_ = other->local_;
}

// For changes that alter the size or place of the filter row. Changes of colour or button look
// only need Repaint.
void TSTDBGridEhFilter::LayoutChanged() {
  if (grid_) grid_->STFilterLayoutChanged();
}

void TSTDBGridEhFilter::Repaint() {
  if (grid_) grid_->Invalidate();
}

void TSTDBGridEhFilter::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  // An open editor must close before the layout is redone, as its row is about to vanish.
  if (!visible_ && grid_) grid_->StopFilterEdit();
  LayoutChanged();
}

void TSTDBGridEhFilter::SetLocation(TSTFilterLocationEh value) {
  if (location_ == value) return;
  location_ = value;
  // Only the place under the title keeps the filter row's editor open; a move to any other place
  // ends the edit.
  if (location_ != stflUnderTitleFilterEh && grid_) grid_->StopFilterEdit();
  LayoutChanged();
}

// Marks the value as set explicitly even when it equals the old one, so there is no early return.
void TSTDBGridEhFilter::SetInstantApply(bool value) {
  instantApply_ = value;
  instantApplyStored_ = true;
}

void TSTDBGridEhFilter::SetColor(TColor value) {
  color_ = value;
  Repaint();
}

// A change made by this copy reaches FontChanged, which ends the tie to the grid's font and redoes
// the layout.
void TSTDBGridEhFilter::SetFont(TFont* value) { font_->Assign(value); }

void TSTDBGridEhFilter::SetParentFont(bool value) {
  if (parentFont_ == value) return;
  parentFont_ = value;
  // Turning the tie on takes the grid's font at once; turning it off keeps the present font as the
  // starting point.
  if (parentFont_) RefreshDefaultFont();
  Repaint();
}

void TSTDBGridEhFilter::SetHorzLineColor(TColor value) {
  horzLineColor_ = value;
  Repaint();
}

void TSTDBGridEhFilter::SetVertLineColor(TColor value) {
  vertLineColor_ = value;
  Repaint();
}

void TSTDBGridEhFilter::SetRowHeight(Integer value) {
  rowHeight_ = value;
  LayoutChanged();
}

void TSTDBGridEhFilter::SetRowLines(Integer value) {
  rowLines_ = value;
  LayoutChanged();
}

void TSTDBGridEhFilter::SetFilterButtonDrawTime(TDBGridFilterButtonDrawTimeEh value) {
  filterButtonDrawTime_ = value;
  Repaint();
}

// Until a value has been set here, the grid's column defaults decide, so a later change of those
// defaults shows through.
TEditButtonDrawBackTimeEh TSTDBGridEhFilter::GetFilterButtonDrawBackTime() const {
  if (filterButtonDrawBackTimeStored_ || grid_ == nullptr) return filterButtonDrawBackTime_;
  return grid_->GetColumnDefValues()->GetEditButtonDrawBackTime();
}

void TSTDBGridEhFilter::SetFilterButtonDrawBackTime(TEditButtonDrawBackTimeEh value) {
  filterButtonDrawBackTime_ = value;
  filterButtonDrawBackTimeStored_ = true;
  Repaint();
}

void TSTDBGridEhFilter::SetFilterButtonDrawBackTimeStored(bool value) {
  if (value == filterButtonDrawBackTimeStored_) return;
  // Turning the mark on freezes the value now inherited, which is why the getter runs while the
  // flag is still false. Turning it off resets the field and returns to the inherited value.
  if (value)
    filterButtonDrawBackTime_ = GetFilterButtonDrawBackTime();
  else
    filterButtonDrawBackTime_ = edbtAlwaysEh;
  filterButtonDrawBackTimeStored_ = value;
  Repaint();
}

void TSTDBGridEhFilter::UpdateInplaceEditorButtonHeight() {
  TInplaceFilterEditEh* editor = grid_ ? grid_->GetFilterEdit() : nullptr;
  if (editor == nullptr) return;
  editor->SetButtonHeight(InplaceEditorButtonHeight());
}

// Fills the row's height unless the button would become more than one and a half times as tall as
// wide; then the height is derived from the width.
Integer TSTDBGridEhFilter::InplaceEditorButtonHeight() const {
  const Integer height = RowFullRowHeight();
  if (grid_ == nullptr) return height;
  const Integer width = grid_->GetInplaceEditorButtonWidth();
  // Three halves of the width, a half rounded to the even neighbour.
  const Integer limit = static_cast<Integer>(std::nearbyint(width * 3 / 2.0));
  return height > limit ? EditButtonHeightForWidthEh(width, grid_->GetFlat()) : height;
}

TFont* TSTDBGridEhFilter::DefaultFont() const { return grid_ ? grid_->GetFont() : nullptr; }

// A form being read sets the font by hand too, and its ParentFont value comes with it.
void TSTDBGridEhFilter::FontChanged(TObject*) {
  // Changes made by RefreshDefaultFont itself are not the user's, so they neither end the tie to
  // the grid's font nor trigger a layout.
  if (settingDefaultFont_) return;
  if (grid_ == nullptr || !grid_->IsLoading()) parentFont_ = false;
  LayoutChanged();
}

void TSTDBGridEhFilter::RefreshDefaultFont() {
  if (!parentFont_ || DefaultFont() == nullptr) return;
  // Must cover both the copy and the colour change, since each can fire the font's change event.
  settingDefaultFont_ = true;
  font_->Assign(DefaultFont());
  // Typed conditions read apart from the data: blue, unless a visual style chooses the colours.
  if (!TStyleManager::IsCustomStyleActive()) font_->SetColor(static_cast<TColor>(0xFF0000));
  settingDefaultFont_ = false;
}

TColor TSTDBGridEhFilter::GetColor() const {
  // The unset colour is computed anew at each call, so it follows the grid's fixed colour. System
  // colours are resolved to RGB first, because mixing needs real components.
  if (color_ != clDefault) return color_;
  TColor fixed = grid_ ? grid_->GetFixedColor() : clBtnFace;
  return MixColorsEh(ColorToRGB(clWindow), ColorToRGB(fixed), 8.0 / 255.0);
}

TColor TSTDBGridEhFilter::GetHorzLineColor() const {
  // Without a grid there is no line colour to inherit, so clDefault itself may be returned.
  if (horzLineColor_ != clDefault || grid_ == nullptr) return horzLineColor_;
  return grid_->GetGridLineParams()->GetDarkColor();
}

TColor TSTDBGridEhFilter::GetVertLineColor() const {
  if (vertLineColor_ != clDefault || grid_ == nullptr) return vertLineColor_;
  return grid_->GetGridLineParams()->GetDarkColor();
}

// Explicit settings add up: a rowHeight_ of 4 and two lines of 13 give 30. With neither set, a
// font of the grid's size takes the grid's default row height, and another size takes its own line
// height plus the spacing.
Integer TSTDBGridEhFilter::RowFullRowHeight() const {
  if (grid_ == nullptr) return 18;
  Integer lineHeight = grid_->TextLineHeight(font_.get());
  if (rowLines_ != 0 || rowHeight_ != 0) return rowHeight_ + rowLines_ * lineHeight;
  if (font_->GetSize() == grid_->GetFont()->GetSize()) return grid_->GetStdDefaultRowHeight();
  return lineHeight + grid_->GetInterlinear();
}

// ---- Condition texts of columns and grids ----

String GetColumnConditionText(TColumnEh* column, const TOneFieldConditionTextProcEh& oneFieldText,
                              const TDateValueToSQLStringProcEh& dateToText, bool useFieldOrigin,
                              bool useLike, bool nullAsEquals, bool useIn) {
  TDBGridColumnLookupDataEh* lookup = column->GetDBLookupParams();
  TField* field = nullptr;
  // An active lookup is filtered by its first key field, because the rows hold the key and not the
  // displayed text.
  if (lookup && lookup->GetLookupActive())
    field = lookup->GetKeyFields().empty() ? nullptr : lookup->GetKeyFields().front();
  else
    field = column->GetField();
  // A column without a field contributes no condition, and the empty text is skipped by
  // GetGridConditionText.
  if (field == nullptr) return String();
  TSTColumnFilterEh* filter = column->GetSTFilter();
  // The field's origin is used only if asked for and known, and only while no data field was set
  // on the filter: a name chosen there takes precedence.
  String name = useFieldOrigin && !field->GetOrigin().empty() && filter->GetDataField().empty()
                    ? field->GetOrigin()
                    : filter->GetFilterFieldName();
  // The operands are passed beside the record because the first one may be the separately kept key
  // values.
  return GetSTFilterExpressionConditionText(filter->GetExpression(), filter->GetOperand1(),
                                            filter->GetOperand2(), name, field->GetDataSet(), oneFieldText,
                                            dateToText, useLike, nullAsEquals, useIn);
}

String GetGridConditionText(TCustomDBGridEh* grid, const TOneFieldConditionTextProcEh& oneFieldText,
                            const TDateValueToSQLStringProcEh& dateToText, bool useFieldOrigin, bool useLike,
                            bool nullAsEquals, bool useIn, TColumnEh* leftOut) {
  if (grid->GetDataSource() == nullptr || grid->GetDataSource()->GetDataSet() == nullptr) return String();
  String text;
  TDBGridColumnsEh* columns = grid->GetColumns();
  for (Integer i = 0; i < columns->GetCount(); ++i) {
    // Leaves one column's own condition out, so that a caller can get the text of all the others;
    // null leaves none out.
    if (columns->GetColumn(i) == leftOut) continue;
    String columnText = GetColumnConditionText(columns->GetColumn(i), oneFieldText, dateToText,
                                               useFieldOrigin, useLike, nullAsEquals, useIn);
    // Columns without a condition are passed over, so no AND stands next to an empty part.
    if (!columnText.empty()) text += columnText + u" AND ";
  }
  if (!text.empty()) text.resize(text.size() - 4);
  return text;
}

// ---- Dataset features: a filter the dataset evaluates itself ----

void TDatasetFeaturesEh::ApplyFilter(TCustomDBGridEh* grid, TDataSet* dataSet, bool isActive) {
  IMemTableEh* memTable = grid->GetIntMemTable();
  // In lists are written unless the grid has a memory table that says it cannot evaluate them.
  bool useIn = memTable == nullptr || memTable->FilterAcceptsInLists();
  String text = GetGridConditionText(grid, GetOneFieldConditionText, nullptr, false, true, false, useIn);
  // The filter text is checked before it is switched on: a refused text leaves the old filter.
  dataSet->SetFilterText(text);
  // With no condition in any column the text is empty and filtering is switched off.
  dataSet->SetFiltered(!text.empty());
  (void)isActive;
}
