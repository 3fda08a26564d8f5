// Fixtures of the filter row tests: a record described as text, a small table of goods with blanks,
// and the keys a filtered dataset shows.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "gridlib/memtable/GridDataSetFeaturesEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/gridlib/dbgrid/DBGridTestSupport.h"

// Turns filter records and their operands into short text that tests can compare, and builds the
// data those tests run on. The two describing functions work together: an expression is printed
// operator by operator, and each operand goes through the value printer, which calls itself for
// arrays. The table builders fill in-memory tables that belong to the component passed in. The
// fixture puts the goods table under a grid on its form, and the ID reader then walks a dataset
// from first to last to list what it shows.
inline std::string DescribeSTFilterValue(const Variant& v) {
  if (VarIsArray(v)) {
    std::string text = "[";
    for (int i = VarArrayLowBound(v, 1); i <= VarArrayHighBound(v, 1); ++i)
      text += (i > VarArrayLowBound(v, 1) ? "," : "") + DescribeSTFilterValue(VarArrayGet(v, i));
    return text + "]";
  }
  if (VarIsNull(v)) return "Null";
  TVarType type = VarType(v) & varTypeMask;
  if (type == varDouble) {
    // Works on a copy, so the global settings stay as they were and 2.5 prints with a point
    // whatever decimal separator is in force.
    TFormatSettings point = FormatSettings;
    point.DecimalSeparator = u'.';
    return StringToUtf8(FloatToStr(static_cast<Extended>(v.AsDouble()), point));
  }
  if (type == varDate) return StringToUtf8(DateToStr(VarToDateTime(v)));
  // The quotes tell the text '5' from the number 5, and the text 'Null' from a null value; quotes
  // inside the text are not doubled.
  if (VarIsStr(v)) return "'" + StringToUtf8(VarToStr(v)) + "'";
  return StringToUtf8(VarToStr(v));
}

// "= 5", "In [1,2]", "Null", "> 1 AND < 5"; empty for no condition.
inline std::string DescribeSTFilterExpression(const TSTFilterExpressionEh& e) {
  auto one = [](TSTFilterOperatorEh op, const Variant& operand) -> std::string {
    // Indexed by the operator's ordinal, so the order here must follow the enumeration; a value
    // inserted there shifts each later name.
    static const char* names[] = {"",   "=",     "<>",   ">",       "<",   ">=", "<=", "Like", "NotLike",
                                  "In", "NotIn", "Null", "NotNull", "AND", "OR", "",   "",     ""};
    if (op == foNull || op == foNotNull) return names[op];
    return std::string(names[op]) + " " + DescribeSTFilterValue(operand);
  };
  if (e.Operator1 == foNon) return "";
  std::string text = one(e.Operator1, e.Operand1);
  // The second operator and operand are read only when a relation is set; any relation other than
  // foAND prints as OR.
  if (e.Relation != foNon) text += (e.Relation == foAND ? " AND " : " OR ") + one(e.Operator2, e.Operand2);
  return text;
}

// The dataset's filter text of a record on field.
inline String STExpressionConditionText(const TSTFilterExpressionEh& e, const String& field) {
  return GetSTFilterExpressionConditionText(e, e.Operand1, e.Operand2, field, nullptr,
                                            GetOneFieldConditionText, nullptr, true, false, true);
}

inline std::unique_ptr<TForm> MakeTestForm() {
  InitTestApplication();
  auto form = std::make_unique<TForm>(nullptr, 0);
  form->SetBounds(0, 0, 640, 400);
  return form;
}

// ID, NAME, QTY (with blanks) and KIND.
inline TMemTableEh* MakeSTFilterTable(TComponent* owner) {
  auto* table = new TMemTableEh(owner);
  table->GetFieldDefs()->Add(u"ID", ftInteger);
  table->GetFieldDefs()->Add(u"NAME", ftString, 40);
  table->GetFieldDefs()->Add(u"QTY", ftFloat);
  table->GetFieldDefs()->Add(u"KIND", ftInteger);
  table->CreateDataSet();
  // QTY is blank in rows 4 and 6, and row 6 holds nothing but its ID. QTY does not rise with ID
  // (1.5, 2.5, 2.0), and one name contains an apostrophe.
  const std::vector<std::vector<Variant>> rows = {
      {1, Variant(u"Молоко"), 1.5, 1}, {2, Variant(u"Молоко пастер."), 2.5, 2},
      {3, Variant(u"O'Neil"), 2.0, 1}, {4, Variant(u"Хлеб ржаной"), Null(), 2},
      {5, Variant(u"Сыр"), 3.0, 1},    {6, Null(), Null(), Null()}};
  for (const auto& row : rows) {
    table->Append();
    table->SetFields(row);
    table->Post();
  }
  table->First();
  return table;
}

// ID and CAPTION of the kinds.
inline TMemTableEh* MakeSTFilterNames(TComponent* owner) {
  auto* table = new TMemTableEh(owner);
  table->GetFieldDefs()->Add(u"ID", ftInteger);
  table->GetFieldDefs()->Add(u"CAPTION", ftString, 40);
  table->CreateDataSet();
  // The IDs 1 and 2 are the values KIND takes in the goods table, whose row 6 has a null KIND and
  // so matches neither.
  for (const auto& row :
       std::vector<std::vector<Variant>>{{1, Variant(u"Первый")}, {2, Variant(u"Второй")}}) {
    table->Append();
    table->SetFields(row);
    table->Post();
  }
  table->First();
  return table;
}

// Compares names without regard to case and returns the first match, or null when no column shows
// the field.
inline TColumnEh* ColumnByField(TCustomDBGridEh* grid, const String& field) {
  for (Integer i = 0; i < grid->GetColumns()->GetCount(); ++i)
    if (SameText(grid->GetColumns()->GetColumn(i)->GetFieldName(), field))
      return grid->GetColumns()->GetColumn(i);
  return nullptr;
}

// The IDs the dataset shows, in order.
inline std::vector<int> STFilteredIds(TDataSet* data) {
  std::vector<int> ids;
  data->First();
  while (!data->GetEof()) {
    ids.push_back(data->FieldByName(u"ID")->GetAsInteger());
    data->Next();
  }
  // Leaves the dataset on its first record, not on the one that was current before the call.
  data->First();
  return ids;
}

// A grid over the goods table, with the filter row once ShowFilterRow is called.
class STFilterGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeMemTableEh();
    RegisterGridDataSetFeaturesEh();
    table_ = MakeSTFilterTable(form_.get());
    grid_ = ShowGridOver(form_.get(), table_, &source_);
  }
  // Pending events are run once after the row is made visible and again after the focus moves, so
  // a test goes on with both already processed.
  void ShowFilterRow() {
    grid_->GetSTFilter()->SetVisible(true);
    ProcessPendingEvents();
    grid_->SetFocus();
    ProcessPendingEvents();
  }
  TSTColumnFilterEh* Filter(const char16_t* field) { return ColumnByField(grid_, field)->GetSTFilter(); }

  // Built by its initializer, before SetUp runs, so the application is initialized and the form
  // exists when the table and grid are created on it.
  std::unique_ptr<TForm> form_ = MakeTestForm();
  TMemTableEh* table_ = nullptr;
  TDataSource* source_ = nullptr;
  TDBGridEh* grid_ = nullptr;
};
