// Statements with bound values, transactions, single rows and field reads of the accounting.
#include "app/DbAccess.h"

#include <cmath>
#include <map>

#include "platform/data/Fields.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"

String TrimmedField(TDataSet* data, const Char* name) { return Trim(data->FieldByName(name)->GetAsString()); }

Integer IntField(TDataSet* data, const Char* name) {
  TField* f = data->FieldByName(name);
  return f->GetIsNull() ? 0 : f->GetAsInteger();
}

double CurrentFloat(TDataSet* data, const Char* name) {
  if (!data->GetActive() || data->IsEmpty()) return 0;
  TField* f = data->FieldByName(name);
  return f->GetIsNull() ? 0 : f->GetAsFloat();
}

Integer CurrentInt(TDataSet* data, const Char* name) {
  if (!data->GetActive() || data->IsEmpty()) return 0;
  return IntField(data, name);
}

bool TryDecimalValue(const String& typed, Variant& value) {
  if (typed.empty()) {
    value = Variant(0);
    return true;
  }
  String text = typed;
  if (text.find_first_of(u"eE") != String::npos) return false;
  const size_t comma = text.find(u',');
  if (comma != String::npos) text[comma] = u'.';
  TFormatSettings point = TFormatSettings::Russian();
  point.DecimalSeparator = u'.';
  TBcd number;
  if (!TryStrToBcd(text, number, point)) return false;
  value = Variant(number);
  return true;
}

Variant DecimalValue(const String& typed) {
  Variant value;
  if (!TryDecimalValue(typed, value)) throw EConvertError(u"'" + typed + u"' is not a valid number");
  return value;
}

Variant DecimalOf(double value) { return DecimalValue(FloatToStrF(value, ffFixed, 18, 6)); }

namespace {

void BindValues(TParameters* parameters, TBoundValues values) {
  for (const auto& [name, value] : values) {
    // A value the statement does not name is one the other branch of its handler uses.
    TParameter* p = parameters->FindParam(name);
    if (!p) continue;
    // A type left from the command's last text would bind this value as that type.
    p->SetDataType(ftUnknown);
    p->SetValue(value);
  }
}

// An INSERT, UPDATE or DELETE with RETURNING: the driver gives such a statement no result set when it
// touches no row, and reading it then fails; as the body of a WITH it is a query like any other.
bool ChangesReturning(const String& sql) {
  const String text = LowerCase(Trim(sql));
  const bool changes =
      text.rfind(u"update", 0) == 0 || text.rfind(u"insert", 0) == 0 || text.rfind(u"delete", 0) == 0;
  return changes && text.find(u"returning") != String::npos;
}

}  // namespace

void RunStatement(TADOCommand* command, const String& sql, TBoundValues values) {
  command->SetCommandText(sql);
  BindValues(command->GetParameters(), values);
  command->Execute();
}

void OpenWith(TADOQuery* query, TBoundValues values) {
  query->Close();
  BindValues(query->GetParameters(), values);
  query->Open();
}

std::unique_ptr<TADOQuery> OpenRow(TADOConnection* connection, const String& sql, TBoundValues values) {
  std::unique_ptr<TADOQuery> query(new TADOQuery(nullptr));
  query->SetConnection(connection);
  query->GetSQL()->SetText(
      ChangesReturning(sql) ? u"with kiv_changed as (" + sql + u") select * from kiv_changed" : sql);
  OpenWith(query.get(), values);
  return query;
}

Variant QueryValue(TADOConnection* connection, const String& sql, TBoundValues values) {
  const std::unique_ptr<TADOQuery> query = OpenRow(connection, sql, values);
  const Variant value = query->IsEmpty() ? Variant::Null() : query->GetFields()->GetField(0)->GetValue();
  query->Close();
  return value;
}

String IdArray(const std::vector<Integer>& ids) {
  String text = u"{";
  for (size_t i = 0; i < ids.size(); ++i) text += (i ? u"," : u"") + IntToStr(ids[i]);
  return text + u"}";
}

Integer InsertReturningId(TADOConnection* connection, const String& sql, TBoundValues values) {
  return QueryValue(connection, sql, values).AsInteger();
}

String StoredQuantitySql(const Char* parameter, int places) {
  const String rounded = u"round((:" + String(parameter) + u")::numeric, " + IntToStr(places) + u")";
  return u"case when " + rounded + u" > 0 then " + rounded + u"::text end";
}

Variant StoredQuantity(TADOConnection* connection, const Variant& value, int places) {
  if (value.IsNull() || value.IsEmpty()) return Variant::Null();
  const Variant stored =
      QueryValue(connection, u"select " + StoredQuantitySql(u"q", places), {{u"q", value}});
  return stored.IsNull() ? stored : DecimalValue(stored.AsString());
}

// ---- What a numeric column can hold ----

namespace {

// A column's bound: the whole numbers it holds stay below Bound (numeric text, empty for no bound) once
// rounded to Places.
struct TColumnCapacity {
  String Bound;
  int Places = 0;
};

TColumnCapacity CapacityOf(TADOConnection* connection, const String& table, const String& column) {
  // Read once per column and program run: a column's declared size does not change under a running
  // program.
  static std::map<String, TColumnCapacity> known;
  const String key = table + u"." + column;
  if (auto found = known.find(key); found != known.end()) return found->second;
  const size_t dot = table.find(u'.');
  std::unique_ptr<TADOQuery> row = OpenRow(
      connection,
      u"select case when c.numeric_precision_radix = 10 then power(10::numeric, c.numeric_precision - "
      u"c.numeric_scale)::text when c.data_type in ('smallint', 'integer', 'bigint') then power(2::numeric, "
      u"c.numeric_precision - 1)::text end as bound, coalesce(c.numeric_scale, 0) as places from "
      u"information_schema.columns c where c.table_schema = :s and c.table_name = :t and c.column_name = :c",
      {{u"s", table.substr(0, dot)}, {u"t", table.substr(dot + 1)}, {u"c", column}});
  TColumnCapacity capacity;
  if (!row->IsEmpty()) {
    const Variant bound = row->FieldByName(u"bound")->GetValue();
    capacity.Places = IntField(row.get(), u"places");
    if (!bound.IsNull()) capacity.Bound = bound.AsString();
  }
  row->Close();
  known.emplace(key, capacity);
  return capacity;
}

}  // namespace

String NumberCapacityRefusal(TADOConnection* connection, const String& table, const String& column,
                             const Variant& value) {
  const TColumnCapacity capacity = CapacityOf(connection, table, column);
  if (capacity.Bound.empty() || value.IsNull() || value.IsEmpty()) return String();
  // The largest value the column holds, with its places, written with the decimal comma.
  const Variant largest = QueryValue(
      connection,
      u"select case when abs(round((:v)::numeric, :p)) >= (:b)::numeric then replace(round((:b)::numeric - "
      u"power(10::numeric, -(:p)::int), :p)::text, '.', ',') end",
      {{u"v", value}, {u"p", capacity.Places}, {u"b", capacity.Bound}});
  if (largest.IsNull()) return String();
  return u"Число слишком большое: здесь можно указать не больше " + largest.AsString() + u".";
}

String ColumnNumberRefusal(TADOConnection* connection, const String& typed, const String& table,
                           const String& column, Variant& value) {
  Variant number;
  if (!TryDecimalValue(typed, number)) return u"Здесь нужно число: цифры и одна запятая, например 12,5.";
  if (number.AsDouble() < 0) return u"Число не может быть меньше нуля.";
  const TColumnCapacity capacity = CapacityOf(connection, table, column);
  if (capacity.Places == 0 && !capacity.Bound.empty() && std::floor(number.AsDouble()) != number.AsDouble())
    return u"Здесь нужно целое число.";
  if (String tooLarge = NumberCapacityRefusal(connection, table, column, number); !tooLarge.empty())
    return tooLarge;
  value = number;
  return String();
}

String TypedNumberRefusal(TADOConnection* connection, const String& typed, TTypedNumber kind,
                          const String& table, const String& column, Variant& value) {
  const bool quantity = kind == TTypedNumber::Quantity;
  Variant number;
  if (!TryDecimalValue(typed, number))
    return quantity ? u"Количество должно быть числом!" : u"Цена должна быть числом!";
  if (String tooLarge = NumberCapacityRefusal(connection, table, column, number); !tooLarge.empty())
    return tooLarge;
  // A pasted "-5" passes the boxes' key filter.
  if (!quantity && number.AsDouble() < 0) return u"Цена не может быть меньше нуля!";
  // A line of nothing, or of what the column rounds to nothing, would be stored as 0 in one place and
  // as a fraction in another.
  const Variant stored = StoredQuantity(connection, number, CapacityOf(connection, table, column).Places);
  if (stored.IsNull() && kind != TTypedNumber::PriceOrZero)
    return quantity ? u"Количество должно быть больше нуля!" : u"Цена не может быть 0!";
  value = stored.IsNull() ? DecimalValue(u"0") : stored;
  return String();
}

// ---- The writes' discipline against another user (app/EditGuard.h) ----

Integer RunCounted(TADOCommand* command, const String& sql, TBoundValues values) {
  command->SetCommandText(sql);
  BindValues(command->GetParameters(), values);
  return command->Execute();
}
