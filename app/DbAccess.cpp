// Statements with bound values, transactions, single rows and field reads of the accounting.
#include "app/DbAccess.h"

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

Integer InsertReturningId(TADOConnection* connection, const String& sql, TBoundValues values) {
  return QueryValue(connection, sql, values).AsInteger();
}

Variant StoredQuantity(TADOConnection* connection, const Variant& value, int places) {
  if (value.IsNull() || value.IsEmpty()) return Variant::Null();
  const Variant stored = QueryValue(
      connection, u"select case when round((:q)::numeric, :p) > 0 then round((:q)::numeric, :p)::text end",
      {{u"q", value}, {u"p", places}});
  return stored.IsNull() ? stored : DecimalValue(stored.AsString());
}

// ---- The writes' discipline against another user (app/EditGuard.h) ----

Integer RunCounted(TADOCommand* command, const String& sql, TBoundValues values) {
  command->SetCommandText(sql);
  BindValues(command->GetParameters(), values);
  return command->Execute();
}
