// The static client-side cursor of the ADO datasets: fetching into the row store, the buffered-cursor
// hooks of TDataSet over it, Sort and Filter, searching, and the write-back of edited rows.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ado/ADODB.h"
#include "platform/ado/AdoSql.h"
#include "platform/data/DBFilterExpr.h"
#include "platform/data/FieldBuffer.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"

// The buffer behind each TRecordBuffer that TDataSet passes around. Its id is an index into rows_,
// not a position in view_, so a record keeps its identity when the view is sorted or filtered
// again; -1 means no stored row. The two vectors are either both empty or both as long as
// columns_, and a cell not marked as changed is read from rows_[id].
struct TCustomADODataSet::Record {
  int id = -1;
  TBookmarkFlag flag = bfCurrent;
  // Values given while editing or inserting, by column; empty until the first one.
  std::vector<Variant> values;
  // Parallel to values: nonzero where a value was given. The mark is needed because a column set
  // to null and a column not touched both hold a null in values, and just the first may be
  // written.
  std::vector<char> changed;
};

// One column of the result. Its index is shared by columns_, the columns of store_ and the vectors
// of a Record, and it is the field's FieldNo minus one, so the order must not change while rows
// are held.
struct TCustomADODataSet::Column {
  String name;  // unique within the dataset
  // Write-back takes the table and base column name from here, since name may carry a suffix or an
  // alias the table does not know.
  TOdbcColumn source;
  TFieldType dataType = ftUnknown;
  Integer size = 0;
  Integer precision = 0;
  // Set when the driver names no base table or no base column, as for a computed value;
  // WriteTables leaves such a column out.
  bool readOnly = false;
  // A numeric column declared without precision: its values keep whatever scale they have.
  bool anyScale = false;
};

// A base table the result's columns come from, with the columns that identify its rows.
struct TCustomADODataSet::WriteTable {
  String schema;
  String table;
  // Indexes into columns_, in result order. WriteInsert builds its RETURNING list in this order,
  // so column i of the reply belongs to columns[i].
  std::vector<int> columns;
  std::vector<int> keyColumns;  // empty: rows are identified by all their original values
  // The parts are quoted one by one so that the dot between them stays a separator. Without a
  // schema the bare table name goes out and the server resolves it.
  String QualifiedName() const {
    return schema.empty() ? QuoteSqlIdentifier(table)
                          : QuoteSqlIdentifier(schema) + u"." + QuoteSqlIdentifier(table);
  }
};

namespace {

// Raised when the row to update is no longer held here, and when an UPDATE or DELETE reports zero
// affected rows.
constexpr const Char* SRowNotFound =
    u"Row cannot be located for updating. Some values may have been changed since it was last read.";

// ---- Field types from the driver's column types ----

void MapColumn(const TOdbcColumn& c, bool enableBCD, TFieldType& type, Integer& size, Integer& precision) {
  // Zero stands for "not set": InternalInitFieldDefs passes on a size or precision above zero, and
  // a zero size for the decimal types alone.
  size = 0;
  precision = 0;
  // The driver's size is an unsigned 64-bit number. It is capped before narrowing, as a larger one
  // could turn negative as an Integer and then be taken for no size at all.
  const Integer reported = static_cast<Integer>(std::min<UInt64>(c.Size, 0x7FFFFFFF));
  switch (c.TypeClass) {
    case TOdbcTypeClass::SmallInt:
      type = ftSmallint;
      break;
    case TOdbcTypeClass::Integer:
      type = c.AutoIncrement ? ftAutoInc : ftInteger;
      break;
    case TOdbcTypeClass::BigInt:
      type = ftLargeint;
      break;
    case TOdbcTypeClass::Bit:
      type = ftBoolean;
      break;
    case TOdbcTypeClass::Real:
    case TOdbcTypeClass::Double:
      type = ftFloat;
      break;
    case TOdbcTypeClass::Money:
      type = enableBCD ? ftBCD : ftFloat;
      if (enableBCD) size = 2, precision = 19;
      break;
    case TOdbcTypeClass::Numeric: {
      // The scale is clamped against the already clamped precision, so it cannot exceed it. With
      // BCD enabled, precision 10 and scale 2 give ftBCD, while precision 28 and scale 6 fail both
      // limits below and give ftFMTBcd.
      const int p = std::clamp<int>(reported, 1, 32);
      const int s = std::clamp<int>(c.Scale, 0, p);
      if (!enableBCD) {
        type = ftFloat;
      } else {
        type = (p <= 18 && s <= 4) ? ftBCD : ftFMTBcd;
        size = s;
        precision = p;
      }
      break;
    }
    case TOdbcTypeClass::Date:
      type = ftDate;
      break;
    case TOdbcTypeClass::Time:
      type = ftTime;
      break;
    case TOdbcTypeClass::TimeStamp:
      type = ftDateTime;
      break;
    case TOdbcTypeClass::Char:
      type = ftFixedChar;
      // A reported size of 0 becomes 1, because a zero size would not be passed on to the field
      // definition.
      size = std::max(reported, 1);
      break;
    case TOdbcTypeClass::VarChar:
    case TOdbcTypeClass::LongVarChar:
      type = ftString;
      // The fallback for a driver that reports no length. FinishResult raises the size further if
      // a fetched text turns out longer.
      size = reported > 0 ? reported : 8190;
      break;
    case TOdbcTypeClass::WChar:
      type = ftFixedWideChar;
      size = std::max(reported, 1);
      break;
    case TOdbcTypeClass::Guid:
      type = ftGuid;
      // The 36 characters of a GUID's text and the two braces that GuidText puts round it.
      size = 38;
      break;
    case TOdbcTypeClass::Binary:
    case TOdbcTypeClass::VarBinary:
      type = ftVarBytes;
      // The native buffer of this type starts with a two-byte length, so the largest value takes
      // 65533 + 2 = 65535 bytes.
      size = std::clamp(reported, 1, 65533);
      break;
    case TOdbcTypeClass::LongVarBinary:
      type = ftBlob;
      break;
    default:
      type = ftWideString;
      size = reported > 0 ? reported : 8190;
      break;
  }
}

// GUIDs count as strings here, but callers that hand out stored text unchanged exclude ftGuid
// themselves, since its text first has to pass through GuidText.
bool IsStringType(TFieldType t) {
  return t == ftString || t == ftFixedChar || t == ftWideString || t == ftFixedWideChar || t == ftGuid;
}

TOdbcParamKind ParamKindOfStore(TStoreKind kind) {
  switch (kind) {
    case TStoreKind::Integer:
      return TOdbcParamKind::BigInt;
    case TStoreKind::Boolean:
      return TOdbcParamKind::Boolean;
    case TStoreKind::Float:
      return TOdbcParamKind::Float;
    case TStoreKind::Decimal:
      return TOdbcParamKind::Decimal;
    case TStoreKind::Date:
      return TOdbcParamKind::Date;
    case TStoreKind::Time:
      return TOdbcParamKind::Time;
    case TStoreKind::DateTime:
      return TOdbcParamKind::DateTime;
    case TStoreKind::Text:
      return TOdbcParamKind::Text;
    case TStoreKind::Bytes:
      return TOdbcParamKind::Binary;
  }
  // Reached just for a kind the switch does not list; the parameter then carries no kind of its
  // own.
  return TOdbcParamKind::Auto;
}

// A stored cell as a parameter that gives the server back exactly what it holds: decimals as their
// text, times and stamps as microseconds.
TOdbcParam ParamOfCell(const TRowStore& store, TStoreRow row, int column) {
  const TStoreKind kind = store.Kind(column);
  // A null keeps the kind of its column, so the parameter is still typed although it has no value
  // to take a type from.
  if (TRowStore::IsNull(row, column)) return TOdbcParam{Variant::Null(), ParamKindOfStore(kind)};
  switch (kind) {
    case TStoreKind::Decimal:
      return TOdbcParam{Variant(Utf8ToString(store.GetDecimal(row, column))), TOdbcParamKind::Decimal};
    case TStoreKind::Time:
      return TOdbcParam{Variant(store.GetInteger(row, column)), TOdbcParamKind::TimeMicros};
    case TStoreKind::DateTime:
      return TOdbcParam{Variant(store.GetInteger(row, column)), TOdbcParamKind::DateTimeMicros};
    default:
      return TOdbcParam{store.GetValue(row, column), ParamKindOfStore(kind)};
  }
}

// True when a value given to a field is the stored cell as the field shows it. Such a value is not
// written in its field's form, which may hold less than the server (a double for a stamp after 2079,
// 32 digits of a longer numeric): the stored one goes back unchanged.
bool SameAsStored(const TRowStore& store, TStoreRow row, int column, const Variant& value) {
  const bool null = value.IsNull() || value.IsEmpty();
  // Null and empty count as the same. Two nulls match, and a null against a value does not, so the
  // code below can rely on both sides having a value.
  if (null || TRowStore::IsNull(row, column)) return null && TRowStore::IsNull(row, column);
  try {
    switch (store.Kind(column)) {
      case TStoreKind::Integer:
        return value.AsInt64() == store.GetInteger(row, column);
      case TStoreKind::Boolean:
        return value.AsBoolean() == (store.GetInteger(row, column) != 0);
      case TStoreKind::Float: {
        const double a = value.AsDouble(), b = store.GetFloat(row, column);
        // NaN compares unequal to itself, so it is matched explicitly; otherwise an untouched NaN
        // would look like a new value. The sign test works the other way: -0.0 == 0.0 holds in
        // C++, yet changing one to the other is a change to be written.
        return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
      }
      case TStoreKind::Decimal: {
        const std::string_view text = store.GetDecimal(row, column);
        // Both sides are compared as TBcd, the form the field shows. A stored numeric with more
        // decimals than TBcd keeps still matches the value read from it, and its full text stays
        // in the row. A text that does not fit TBcd matches nothing.
        return DecimalTextFitsBcd(text) && VarToBcd(value) == DecimalTextToBcd(text);
      }
      case TStoreKind::Date:
        return VarToDateTime(value) == store.GetFloat(row, column);
      case TStoreKind::Time:
      case TStoreKind::DateTime: {
        Int64 micros;
        // A value that carries microseconds is compared exactly. One that does not is compared as
        // a TDateTime, with the stored cell brought to the same form, so that a mere reading and
        // giving back of the field is recognised.
        if (VarDateTimeMicros(value, micros)) return micros == store.GetInteger(row, column);
        return VarToDateTime(value) == MicrosToDateTime(store.GetInteger(row, column));
      }
      case TStoreKind::Text:
        return value.AsString() == store.GetText(row, column);
      case TStoreKind::Bytes: {
        const TBytes bytes = VarToBytes(value);
        const std::string_view stored = store.GetBytes(row, column);
        return bytes.size() == stored.size() &&
               (bytes.empty() || std::memcmp(bytes.data(), stored.data(), bytes.size()) == 0);
      }
    }
  } catch (const Exception&) {
    // A value that does not convert to the column's kind is no copy of the stored one.
  }
  return false;
}

// ---- Native field buffers ----

template <class T>
void Put(void* buffer, T value) {
  // Copying the bytes avoids writing through a cast pointer: the untyped buffer promises no
  // alignment for T.
  std::memcpy(buffer, &value, sizeof value);
}

// The counterpart of Put. The type must be the one the value was put with, as the buffer itself
// does not tell it.
template <class T>
T Take(const void* buffer) {
  T value;
  std::memcpy(&value, buffer, sizeof value);
  return value;
}

// The field's size does not count the terminator, so the buffer must have room for GetSize() + 1
// characters. Longer text is cut: with size 5, "abcdefg" is stored as "abcde" and a closing zero.
void PutText(TField* field, void* buffer, std::u16string_view text) {
  const size_t room = static_cast<size_t>(std::max(field->GetSize(), 0));
  const size_t n = std::min(text.size(), room);
  Char* out = static_cast<Char*>(buffer);
  std::memcpy(out, text.data(), n * sizeof(Char));
  out[n] = 0;
}

// The native forms differ by type: a date is a day number, a time is the milliseconds of its day,
// both as Integer, and any other type gets the milliseconds of date and time together as a double.
// TakeVariant undoes each of them.
void PutDateTime(TField* field, void* buffer, TDateTime value) {
  switch (field->GetDataType()) {
    case ftDate:
      Put<Integer>(buffer, DateTimeToTimeStamp(value).Date);
      break;
    case ftTime:
      Put<Integer>(buffer, DateTimeToTimeStamp(value).Time);
      break;
    default:
      Put<double>(buffer, TimeStampToMSecs(DateTimeToTimeStamp(value)));
      break;
  }
}

// A time or stamp of the store in a field's native buffer: whole milliseconds, cut rather than
// rounded, so that 23:59:59.999999 stays on its day.
void PutMicros(TField* field, void* buffer, Int64 micros) {
  Int64 day = micros / kMicrosPerDay;
  Int64 time = micros % kMicrosPerDay;
  // Division in C++ truncates toward zero, so a moment before day zero leaves a negative
  // remainder, which is borrowed from the day. For micros = -1, day 0 and time -1 become day -1
  // and the last microsecond of that day, which then shows as 23:59:59.999.
  if (time < 0) time += kMicrosPerDay, --day;
  const auto ms = static_cast<Integer>(time / 1000);
  // The store counts days from TDateTime's day zero, TTimeStamp from its own; DateDelta is the
  // distance between the two.
  const auto date = static_cast<Integer>(day + DateDelta);
  switch (field->GetDataType()) {
    case ftDate:
      Put<Integer>(buffer, date);
      break;
    case ftTime:
      Put<Integer>(buffer, ms);
      break;
    default:
      Put<double>(buffer, TimeStampToMSecs(TTimeStamp{ms, date}));
      break;
  }
}

// Brings a GUID to the form {XXXXXXXX-...} with braces and capitals, whichever way the driver or a
// caller wrote it, so that field values and Lookup results agree. An empty text gets no braces.
String GuidText(String text) {
  if (!text.empty() && text.front() != u'{') text = u"{" + text + u"}";
  return AnsiUpperCase(text);
}

// Writes a value into the field's native buffer; false for null.
bool PutVariant(TField* field, void* buffer, const Variant& v) {
  // The buffer is left as it was for a null, so a caller must look at the result before it reads
  // the buffer.
  if (v.IsNull() || v.IsEmpty()) return false;
  switch (field->GetDataType()) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
      PutText(field, buffer, VarToStr(v));
      return true;
    case ftGuid:
      PutText(field, buffer, GuidText(VarToStr(v)));
      return true;
    case ftSmallint:
      Put<SmallInt>(buffer, static_cast<SmallInt>(v.AsInteger()));
      return true;
    case ftShortint:
      Put<ShortInt>(buffer, static_cast<ShortInt>(v.AsInteger()));
      return true;
    case ftByte:
      Put<Byte>(buffer, static_cast<Byte>(v.AsInteger()));
      return true;
    case ftWord:
      Put<Word>(buffer, static_cast<Word>(v.AsInteger()));
      return true;
    case ftInteger:
    case ftAutoInc:
      Put<Integer>(buffer, v.AsInteger());
      return true;
    case ftLongWord:
      Put<LongWord>(buffer, static_cast<LongWord>(v.AsInt64()));
      return true;
    case ftLargeint:
      Put<Int64>(buffer, v.AsInt64());
      return true;
    case ftBoolean:
      // A boolean takes two bytes in the native buffer; TakeVariant reads the same Word back.
      Put<Word>(buffer, v.AsBoolean() ? 1 : 0);
      return true;
    case ftFloat:
    case ftCurrency:
      Put<double>(buffer, v.AsDouble());
      return true;
    case TFieldType::ftSingle:
      Put<float>(buffer, static_cast<float>(v.AsDouble()));
      return true;
    case TFieldType::ftExtended:
      Put<long double>(buffer, v.AsDouble());
      return true;
    case ftBCD:
    case ftFMTBcd:
      Put<TBcd>(buffer, VarToBcd(v));
      return true;
    case ftDate:
    case ftTime:
    case ftDateTime:
      PutDateTime(field, buffer, VarToDateTime(v));
      return true;
    case ftTimeStamp:
      Put<TSQLTimeStamp>(buffer, VarToSQLTimeStamp(v));
      return true;
    case ftBytes: {
      const TBytes bytes = VarToBytes(v);
      const size_t n = std::min<size_t>(bytes.size(), static_cast<size_t>(field->GetSize()));
      // A fixed-length value fills the whole field, so a shorter one is padded with zeros rather
      // than followed by what the buffer held before.
      std::memset(buffer, 0, static_cast<size_t>(field->GetSize()));
      if (n) std::memcpy(buffer, bytes.data(), n);
      return true;
    }
    case ftVarBytes: {
      const TBytes bytes = VarToBytes(v);
      // The length goes in front of the data as a Word. An empty array gives length 0 and still
      // counts as a value, not as null.
      const Word n = static_cast<Word>(std::min<size_t>(bytes.size(), static_cast<size_t>(field->GetSize())));
      Put<Word>(buffer, n);
      if (n) std::memcpy(static_cast<Byte*>(buffer) + 2, bytes.data(), n);
      return true;
    }
    case ftVariant:
      *static_cast<Variant*>(buffer) = v;
      return true;
    // A type with no native form here reports false, which the callers take for null.
    default:
      return false;
  }
}

// Reads the field's native buffer back into a value.
Variant TakeVariant(TField* field, const void* buffer) {
  // A null pointer is how the framework clears a field.
  if (!buffer) return Variant::Null();
  switch (field->GetDataType()) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftGuid:
      // The text ends at the terminator PutText wrote, so a zero character inside a value would
      // end it too.
      return Variant(String(static_cast<const Char*>(buffer)));
    case ftSmallint:
      return Variant(Take<SmallInt>(buffer));
    case ftShortint:
      return Variant(Take<ShortInt>(buffer));
    case ftByte:
      return Variant(Take<Byte>(buffer));
    case ftWord:
      return Variant(Take<Word>(buffer));
    case ftInteger:
    case ftAutoInc:
      return Variant(Take<Integer>(buffer));
    case ftLongWord:
      return Variant(Take<LongWord>(buffer));
    case ftLargeint:
      return Variant(Take<Int64>(buffer));
    case ftBoolean:
      return Variant(Take<Word>(buffer) != 0);
    case ftFloat:
    case ftCurrency:
      return Variant(Take<double>(buffer));
    case TFieldType::ftSingle:
      return Variant(Take<float>(buffer));
    case TFieldType::ftExtended:
      return Variant(Take<long double>(buffer));
    case ftBCD:
    case ftFMTBcd:
      return VarFMTBcdCreate(Take<TBcd>(buffer));
    case ftDate:
      return VarFromDateTime(TimeStampToDateTime(TTimeStamp{0, Take<Integer>(buffer)}));
    case ftTime:
      // DateDelta stands for TDateTime's day zero, so the result has no day part and is a pure
      // time of day.
      return VarFromDateTime(TimeStampToDateTime(TTimeStamp{Take<Integer>(buffer), DateDelta}));
    case ftDateTime:
      return VarFromDateTime(TimeStampToDateTime(MSecsToTimeStamp(Take<double>(buffer))));
    case ftTimeStamp:
      return Variant(Take<TSQLTimeStamp>(buffer));
    case ftBytes: {
      const Byte* p = static_cast<const Byte*>(buffer);
      // The whole width of the field is taken, padding included: no length is kept for this type.
      return VarArrayOfBytes(TBytes(p, p + field->GetSize()));
    }
    case ftVarBytes: {
      const Byte* p = static_cast<const Byte*>(buffer);
      const Word n = Take<Word>(buffer);
      return VarArrayOfBytes(TBytes(p + 2, p + 2 + n));
    }
    case ftVariant:
      return *static_cast<const Variant*>(buffer);
    default:
      return Variant::Null();
  }
}

// The value a lookup answers for a field: the stored value in the kind of the field's class.
Variant AsFieldKind(const TField* field, const Variant& v) {
  // Nulls pass through unconverted, so a caller can still tell them from 0 or an empty text.
  if (v.IsNull() || v.IsEmpty()) return v;
  switch (field->GetDataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftShortint:
    case ftByte:
      return Variant(v.AsInteger());
    case ftLargeint:
    case ftLongWord:
      return Variant(v.AsInt64());
    case ftFloat:
    case TFieldType::ftSingle:
    case TFieldType::ftExtended:
      return Variant(v.AsDouble());
    case ftCurrency:
      return Variant(v.AsCurrency());
    case ftBoolean:
      return Variant(v.AsBoolean());
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
      return Variant(VarToStr(v));
    case ftGuid:
      return Variant(GuidText(VarToStr(v)));
    default:
      // Dates, decimals and bytes keep the Variant form in which the store gives them.
      return v;
  }
}

}  // namespace

// ---- Construction and properties ----

TCustomADODataSet::TCustomADODataSet(TComponent* owner)
    : TDataSet(owner), parameters_(std::make_unique<TParameters>(this)) {}

// The destructors of the derived classes close the dataset first, while their own overrides and
// members still exist; a virtual call made from here reaches this class's versions. Detaching from
// the connection comes last, because closing may still use it.
TCustomADODataSet::~TCustomADODataSet() {
  CloseForDestruction();
  SetConnection(nullptr);
}

// Framework exceptions are swallowed below. Anything else that escaped would end the program,
// since the method is noexcept.
void TCustomADODataSet::CloseForDestruction() noexcept {
  // No open or close handler runs for an object that is going away.
  Destroying();
  try {
    Close();
  } catch (const Exception&) {
    // Only a data link can raise here, while its control follows the state change. Closing drops the
    // fetched rows and an unposted edit, which destroying the dataset discards in any case; the
    // server holds nothing of the dataset, so nothing is lost.
  }
}

void TCustomADODataSet::Published(TPropBuilder<TCustomADODataSet>& p) {
  // The enum descriptions are static because the properties are given their addresses: they are
  // built once and outlive this call.
  static const TTypeInfo cursorLocation =
      TTypeInfo::Enum(u"TCursorLocation", {u"clUseServer", u"clUseClient"});
  static const TTypeInfo cursorType = TTypeInfo::Enum(
      u"TCursorType", {u"ctUnspecified", u"ctOpenForwardOnly", u"ctKeyset", u"ctDynamic", u"ctStatic"});
  static const TTypeInfo lockType = TTypeInfo::Enum(
      u"TADOLockType",
      {u"ltUnspecified", u"ltReadOnly", u"ltPessimistic", u"ltOptimistic", u"ltBatchOptimistic"});
  p.Int(u"CommandTimeout", &TCustomADODataSet::GetCommandTimeout, &TCustomADODataSet::SetCommandTimeout)
      .Default(30);
  p.Object(u"Connection", &TCustomADODataSet::GetConnection, &TCustomADODataSet::SetConnection);
  p.Enum(u"CursorLocation", &cursorLocation, &TCustomADODataSet::GetCursorLocation,
         &TCustomADODataSet::SetCursorLocation)
      .Default(clUseClient);
  p.Enum(u"CursorType", &cursorType, &TCustomADODataSet::GetCursorType, &TCustomADODataSet::SetCursorType)
      .Default(ctStatic);
  p.Bool(u"EnableBCD", &TCustomADODataSet::GetEnableBCD, &TCustomADODataSet::SetEnableBCD).Default(1);
  p.Enum(u"LockType", &lockType, &TCustomADODataSet::GetLockType, &TCustomADODataSet::SetLockType)
      .Default(ltOptimistic);
  p.Str(u"Sort", &TCustomADODataSet::GetSort, &TCustomADODataSet::SetSort).Stored(false);
}

void TCustomADODataSet::SetConnection(TADOConnection* value) {
  if (connection_ == value) return;
  // The dataset is closed while connection_ still points to the old connection. During loading it
  // is left alone, as the streamed properties are then still arriving in turn.
  if (GetActive() && !GetComponentState().Contains(csLoading)) Close();
  if (connection_) {
    // Registration and free notification go in pairs: the old connection drops both before the new
    // one takes them, so no connection keeps a pointer to a dataset that has left it.
    connection_->UnregisterDataSet(this);
    connection_->RemoveFreeNotification(this);
  }
  connection_ = value;
  if (connection_) {
    connection_->RegisterDataSet(this);
    connection_->FreeNotification(this);
  }
}

void TCustomADODataSet::Notification(TComponent* component, TOperation operation) {
  TDataSet::Notification(component, operation);
  if (operation == opRemove && component == connection_) {
    // The connection is being destroyed, so the pointer is simply dropped after closing, without
    // the unregistering calls that SetConnection would make into it.
    if (GetActive()) Close();
    connection_ = nullptr;
  }
}

void TCustomADODataSet::SetParameters(TParameters* value) { parameters_->Assign(value); }

void TCustomADODataSet::SetEnableBCD(bool value) {
  if (value == enableBCD_) return;
  // The setting decides in MapColumn which field types a numeric column gets, so it cannot change
  // under fields that are already open.
  CheckInactive();
  enableBCD_ = value;
}

// Parameters a form resource did not list are read from the statement before a streamed Active opens.
void TCustomADODataSet::Loaded() {
  if (paramCheck_) parameters_->ParseSQL(GetCommandText(), true);
  TDataSet::Loaded();
}

void TCustomADODataSet::CommandTextChanged() {
  // Columns described for an earlier text are no longer the statement's.
  if (!GetActive()) columns_.clear();
  // While a form is loading, the text may arrive before its parameters; Loaded then parses it once
  // everything is in place.
  if (paramCheck_ && !GetComponentState().Contains(csLoading)) parameters_->ParseSQL(GetCommandText(), true);
}

TADOConnection& TCustomADODataSet::CheckConnection() const {
  if (!connection_) DatabaseError(u"Missing Connection or ConnectionString", this);
  return *connection_;
}

// Copies the parameters into a TParams list as input values. The dataset owns the list and clears
// and refills it on each call, so items taken from it must not be kept across a second call.
TParams* TCustomADODataSet::PSGetParams() {
  if (!psParams_) psParams_ = std::make_unique<TParams>(this);
  psParams_->Clear();
  for (int i = 0; i < parameters_->GetCount(); ++i) {
    const TParameter* p = parameters_->GetItem(i);
    TParam* param = psParams_->CreateParam(p->GetDataType(), p->GetName(), ptInput);
    param->SetValue(p->GetValue());
  }
  return psParams_.get();
}

String TCustomADODataSet::PSGetTableName() {
  // A table named explicitly goes first. Otherwise the first result column that has a base table
  // decides, and with no columns known the answer is an empty name.
  const String table = UpdateTableName();
  if (!table.empty()) return table;
  for (const Column& c : columns_)
    if (!c.source.TableName.empty()) return c.source.TableName;
  return String();
}

// ---- Executing and fetching ----

std::vector<TOdbcParam> TCustomADODataSet::BoundParameters(const std::vector<String>& names) const {
  // One parameter per entry of names, in the same order, because the statement's markers are bound
  // by position. A name that occurs twice is bound twice.
  std::vector<TOdbcParam> params;
  params.reserve(names.size());
  for (const String& name : names) {
    const TParameter* p = parameters_->ParamByName(name);
    params.push_back(TOdbcParam{p->GetValue(), ParamKindOf(p->GetDataType())});
  }
  return params;
}

// Runs the command in one of three ways: Fetch fills store_ and rows_, Describe fills columns_
// alone, Execute just runs it. A Fetch outside a transaction may take the capped read or the
// cursor; everything else goes through the plain execution with its loop over results. The answer
// is the sum of the reported row counts, or -1 if none was reported.
Int64 TCustomADODataSet::ExecuteStatement(TExecuteMode mode) {
  const bool fetch = mode == TExecuteMode::Fetch;
  TADOConnection& connection = CheckConnection();
  const String command = GetCommandText();
  if (Trim(command).empty()) DatabaseError(u"CommandText is empty", this);
  // Without parameter checking the text goes out as written and nothing is bound, so a colon in it
  // is not taken for a parameter.
  const TParsedSql parsed = paramCheck_ ? ParseSqlParameters(command) : TParsedSql{command, {}};
  const std::vector<TOdbcParam> params = BoundParameters(parsed.Names);
  bool haveRows = false;
  // A lone query with a large result is read in pieces through a cursor: the driver never holds its
  // whole result beside the rows stored here. A small one is read in one round trip where the cursor
  // takes four (its transaction's begin and end, the declaration, a piece), its rows capped one past
  // the small size: a result that reaches the cap is read again through the cursor, and the query is
  // remembered as a large one. Not inside a transaction: a write's reads there are a row or a few,
  // and the cursor's extra round trips would lengthen the time its locks are held. A query that may
  // write (it calls a function not known to read) goes through the cursor alone: read again, the rows
  // the capped read brought would be written twice.
  const String query = fetch && !connection.InTransaction() ? SingleQueryText(parsed.Text) : String();
  // An empty query means the single-query paths do not apply. A server-side cursor location asks
  // for the cursor outright, and a query remembered as large skips the capped attempt that would
  // be thrown away.
  const bool small = !query.empty() && cursorLocation_ != clUseServer && !connection.LargeRead(query) &&
                     CallsOnlyReadingFunctions(query);
  const Int64 result = connection.Guard([&]() -> Int64 {
    TOdbcStatement statement(connection.Link());
    statement.SetQueryTimeout(commandTimeout_);
    if (small) {
      // The line break after the query ends a trailing "--" comment, which would otherwise swallow
      // the closing bracket. The extra row tells a complete result from a cut one: were the small
      // size 100, the limit would be 101, and 100 rows are everything while 101 mean there may be
      // more.
      statement.Execute(u"select * from (" + query + u"\n) kiv_rows limit " + IntToStr(kSmallReadRows + 1),
                        params);
      ReadResult(statement);
      if (rows_.size() <= kSmallReadRows) {
        haveRows = true;
        return -1;
      }
      // The capped rows are dropped before the full read, or they would appear twice. rows_ points
      // into store_, so it is emptied first, and the open result is closed before the same
      // statement object is used again.
      rows_.clear();
      store_.ClearRows();
      statement.CloseCursor();
      connection.SetLargeRead(query, true);
    }
    if (!query.empty()) {
      statement.FetchThroughCursor(
          query, params,
          [this](const std::vector<TOdbcColumn>& columns) {
            // The store must know the kinds of its columns before it can take rows, so the
            // description is handled as soon as the cursor delivers it. Row pointers of an earlier
            // result are dropped along with it.
            DescribeColumns(columns);
            rows_.clear();
          },
          store_, rows_);
      FinishResult();
      // A read that has become small again is read in one trip next time.
      if (rows_.size() <= kSmallReadRows) connection.SetLargeRead(query, false);
      haveRows = true;
      return -1;
    }
    statement.Execute(parsed.Text, params);
    Int64 affected = 0;
    bool counted = false;
    // The first row set is the dataset's; every other result is read so that all statements of a
    // batch run and their errors surface.
    do {
      // A result without columns comes from a statement that returns no rows, such as an UPDATE;
      // what it has to offer is its row count. A negative count means the driver does not know it
      // and is left out of the sum.
      if (statement.ColumnCount() > 0) {
        if (fetch && !haveRows) {
          ReadResult(statement);
          haveRows = true;
        } else if (mode == TExecuteMode::Describe && !haveRows) {
          DescribeColumns(statement.Describe());
          haveRows = true;
        }
      } else {
        const Int64 n = statement.RowCount();
        if (n >= 0) {
          affected += n;
          counted = true;
        }
      }
    } while (statement.NextResult());
    // Raised after the loop, so the statements of the batch have already run by then. A text that
    // returns nothing has to go through Execute.
    if (fetch && !haveRows) DatabaseError(u"CommandText does not return a result set", this);
    // Keeps "no count reported" (-1) apart from "zero rows changed" (0). Two updates of 3 and 2
    // rows give 5.
    return counted ? affected : -1;
  });
  // Done after Guard has returned and the statement is gone, since CatalogRows enters Guard again
  // with a statement of its own.
  if (haveRows) ResolveColumnTypes();
  return result;
}

// Rebuilds columns_ from the driver's description and gives the store matching kinds. columns_ and
// the kinds are filled in the same loop, which is what makes index i mean the same column in both.
void TCustomADODataSet::DescribeColumns(const std::vector<TOdbcColumn>& described) {
  columns_.clear();
  columns_.reserve(described.size());
  std::vector<TStoreKind> kinds;
  for (const TOdbcColumn& source : described) {
    Column c;
    c.source = source;
    MapColumn(source, enableBCD_, c.dataType, c.size, c.precision);
    c.readOnly = source.TableName.empty() || source.BaseColumnName.empty();
    // A repeated name gets the first free suffix: id, id_1, id_2 ...
    String name = source.Name;
    // The comparison ignores case, as ColumnOf does; otherwise "ID" and "id" would both be kept
    // and the second could not be found by its name.
    auto taken = [this](const String& n) {
      for (const Column& other : columns_)
        if (SameText(other.name, n)) return true;
      return false;
    };
    // The suffixed name is tested as well. For id, id_1, id the third column first tries id_1,
    // finds it taken and becomes id_2.
    for (int k = 1; taken(name); ++k) name = source.Name + u"_" + IntToStr(k);
    c.name = name;
    columns_.push_back(std::move(c));
    kinds.push_back(StoreKindOf(source));
  }
  store_.Reset(std::move(kinds));
}

// The description is asked for once and serves twice: DescribeColumns prepares the store with it,
// then FetchAll takes it over. The order matters, as rows can go into the store just after its
// kinds are set.
void TCustomADODataSet::ReadResult(TOdbcStatement& statement) {
  std::vector<TOdbcColumn> described = statement.Describe();
  DescribeColumns(described);
  rows_.clear();
  statement.FetchAll(store_, rows_, std::move(described));
  FinishResult();
}

void TCustomADODataSet::FinishResult() {
  RefuseUnreadableDecimals();
  // A text longer than the driver said (text columns, unbounded varchar) widens its field, so that
  // nothing read is cut.
  for (size_t i = 0; i < columns_.size(); ++i) {
    Column& c = columns_[i];
    // GUID fields stay at their fixed 38 characters, whatever the length of the stored text.
    if (!IsStringType(c.dataType) || c.dataType == ftGuid) continue;
    const int column = static_cast<int>(i);
    size_t longest = 0;
    for (TStoreRow row : rows_)
      if (!TRowStore::IsNull(row, column)) longest = std::max(longest, store_.GetText(row, column).size());
    // Sizes grow but do not shrink: a column described with 10 characters whose longest text has
    // 14 gets size 14, while one whose longest text has 4 stays at 10.
    if (longest > static_cast<size_t>(c.size)) c.size = static_cast<Integer>(longest);
  }
  // Set as the last step, so a result refused above does not count as fetched and the next opening
  // runs the query again.
  fetched_ = true;
}

// A numeric the fields cannot hold (more than 32 integer digits, NaN, infinity) is refused once, here,
// with its column's name, rather than on every read of the field.
void TCustomADODataSet::RefuseUnreadableDecimals() {
  for (size_t i = 0; i < columns_.size(); ++i) {
    const int column = static_cast<int>(i);
    if (store_.Kind(column) != TStoreKind::Decimal) continue;
    for (TStoreRow row : rows_) {
      if (TRowStore::IsNull(row, column) || DecimalTextFitsBcd(store_.GetDecimal(row, column))) continue;
      // The text is copied out first, because GetDecimal gives a view into the store that is
      // emptied a few lines below.
      String value = Utf8ToString(store_.GetDecimal(row, column));
      if (value.size() > 40) value = value.substr(0, 40) + u"…";
      // Nothing of the refused result is kept: the rows go before the error is raised, so the
      // dataset is not left holding a value its fields cannot show.
      rows_.clear();
      store_.ClearRows();
      DatabaseError(u"Не удалось показать данные: в столбце «" + columns_[i].name + u"» есть значение " +
                        value +
                        u", а программа показывает только числа, в которых не больше 32 цифр до запятой.",
                    this);
    }
  }
}

// Runs a catalog statement that takes a schema and a table name as its parameters, and answers its
// rows as texts (the statement casts what it selects to text).
std::vector<std::vector<String>> TCustomADODataSet::CatalogRows(const String& sql, const String& schema,
                                                                const String& table, int columnCount) const {
  // An empty schema is looked up as public. The caller's own value stays empty, so comparisons
  // with the columns' SchemaName still work.
  const String schemaName = schema.empty() ? String(u"public") : schema;
  TADOConnection& connection = CheckConnection();
  // The separator keeps different pairs apart: without it schema "ab" with table "c" and schema
  // "a" with table "bc" would share a key. The statement is part of the key because the same table
  // is asked about its column types and about its primary key.
  const String key = schemaName + u'\x01' + table + u'\x01' + sql;
  if (const auto* kept = connection.KeptCatalog(key)) return *kept;
  std::vector<TOdbcParam> params{TOdbcParam{Variant(schemaName)}, TOdbcParam{Variant(table)}};
  // A store of its own, so that a catalog lookup leaves the dataset's rows as they are.
  TRowStore store;
  std::vector<TStoreRow> rows;
  connection.Guard([&] {
    TOdbcStatement statement(connection.Link());
    // The dataset's own limit: a statement with another costs the driver a round trip to set it.
    statement.SetQueryTimeout(commandTimeout_);
    statement.Execute(sql, params);
    store.Reset(std::vector<TStoreKind>(static_cast<size_t>(columnCount), TStoreKind::Text));
    statement.FetchAll(store, rows);
  });
  std::vector<std::vector<String>> out;
  out.reserve(rows.size());
  for (TStoreRow r : rows) {
    std::vector<String>& values = out.emplace_back();
    // A null in the catalog row comes back as an empty text, so callers cannot tell the two apart.
    for (int i = 0; i < columnCount; ++i)
      values.emplace_back(TRowStore::IsNull(r, i) ? std::u16string_view() : store.GetText(r, i));
  }
  // Kept with the connection rather than here, so another dataset on the same connection that asks
  // the same question needs no round trip.
  connection.KeepCatalog(key, out);
  return out;
}

// What the driver's description leaves open is looked up in the catalog, once per table:
// - a numeric column described with the driver's default precision and scale may have been declared
//   without either; its field then keeps every decimal a value has;
// - a text column of a table (not of a view, not computed) is the memo it is, so that controls that keep
//   formatting in blob fields, such as the rich-text editor, keep it there.
void TCustomADODataSet::ResolveColumnTypes() {
  // Picks the columns whose type is still open. It is applied twice: first to collect the tables
  // worth asking about, then to the matching columns, so that a settled column is not changed by
  // an answer meant for another.
  auto candidate = [](const TOdbcColumn& s) {
    if (s.TableName.empty() || s.BaseColumnName.empty()) return false;
    if (s.TypeClass == TOdbcTypeClass::Numeric) return s.Size == 28 && s.Scale == 6;
    return s.TypeClass == TOdbcTypeClass::LongVarChar || s.TypeClass == TOdbcTypeClass::WLongVarChar;
  };
  std::vector<std::pair<String, String>> tables;
  for (const Column& c : columns_) {
    if (!candidate(c.source)) continue;
    const std::pair<String, String> table{c.source.SchemaName, c.source.TableName};
    if (std::find(tables.begin(), tables.end(), table) == tables.end()) tables.push_back(table);
  }
  for (const auto& [schema, table] : tables) {
    // The lateral part looks through a domain to its base type and takes the modifier from the
    // domain instead of the column. A numeric with modifier -1 was declared without precision and
    // scale. Text columns count in ordinary and partitioned tables, relkind r and p. The second
    // column of the answer is n for numeric and t for text.
    const auto rows = CatalogRows(
        u"select a.attname::text, case when x.base = 'numeric'::regtype then 'n' else 't' end "
        u"from pg_attribute a join pg_class c on c.oid = a.attrelid "
        u"join pg_namespace n on n.oid = c.relnamespace join pg_type t on t.oid = a.atttypid "
        u"cross join lateral (select case when t.typtype = 'd' then t.typbasetype else t.oid end as base, "
        u"case when t.typtype = 'd' then t.typtypmod else a.atttypmod end as modifier) x "
        u"where n.nspname = ? and c.relname = ? and a.attnum > 0 and not a.attisdropped "
        u"and ((x.base = 'numeric'::regtype and x.modifier = -1) "
        u"or (x.base = 'text'::regtype and c.relkind in ('r', 'p')))",
        schema, table, 2);
    for (const std::vector<String>& r : rows)
      for (Column& c : columns_) {
        const TOdbcColumn& s = c.source;
        // Names are compared exactly, as the catalog spells them. The loop goes on after a hit,
        // because one base column may occur several times in the result and each occurrence needs
        // the setting.
        if (s.SchemaName != schema || s.TableName != table || s.BaseColumnName != r[0] || !candidate(s))
          continue;
        if (r[1] == u"n" && s.TypeClass == TOdbcTypeClass::Numeric) {
          // Noted here and handed to the TBCDField in InternalOpen, since the field object may not
          // exist yet.
          c.anyScale = true;
        } else if (r[1] == u"t" && s.TypeClass != TOdbcTypeClass::Numeric) {
          // A memo has no length limit, so the size set from the longest text is taken back. The
          // type is no longer one of IsStringType's, and the value then travels through blob
          // streams.
          c.dataType = ftWideMemo;
          c.size = 0;
        }
      }
  }
}

// Finds a column by name without regard to case, or gives -1. DescribeColumns keeps names unique
// under the same comparison, so the first hit is the sole one.
int TCustomADODataSet::ColumnOf(const String& name) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (SameText(columns_[i].name, name)) return static_cast<int>(i);
  return -1;
}

int TCustomADODataSet::ColumnOfField(const TField* field) const {
  // Field numbers start at 1: field number 3 is column 2. A field with no valid number is looked
  // up by its name, and -1 comes back when that fails as well.
  const int n = field->GetFieldNo() - 1;
  if (n >= 0 && n < static_cast<int>(columns_.size())) return n;
  return ColumnOf(field->GetFieldName());
}

void TCustomADODataSet::InternalInitFieldDefs() {
  // After a fetch the columns are already known. Asked for definitions while closed, the dataset
  // has the statement described without reading its rows.
  if (columns_.empty()) ExecuteStatement(TExecuteMode::Describe);
  TFieldDefs* defs = GetFieldDefs();
  defs->BeginUpdate();
  TryFinally(
      [this, defs] {
        defs->Clear();
        for (size_t i = 0; i < columns_.size(); ++i) {
          const Column& c = columns_[i];
          TFieldDef* def = defs->AddFieldDef();
          def->SetName(c.name);
          def->SetDataType(c.dataType);
          // A decimal's size is its scale: 0 is a size too, not "the type's default" of 4 decimals.
          if (c.size > 0 || c.dataType == ftBCD || c.dataType == ftFMTBcd) def->SetSize(c.size);
          if (c.precision > 0) def->SetPrecision(c.precision);
          // ColumnOfField relies on this numbering to find the column again.
          def->SetFieldNo(static_cast<Integer>(i + 1));
          TFieldAttributes attributes;
          if (c.readOnly) attributes.Include(faReadonly);
          if (c.dataType == ftFixedChar || c.dataType == ftFixedWideChar) attributes.Include(faFixed);
          def->SetAttributes(attributes);
        }
      },
      [defs] { defs->EndUpdate(); });
}

void TCustomADODataSet::InternalOpen() {
  CheckConnection();
  // Fetching comes before the field definitions because they are built from columns_, whose text
  // sizes are final just after the rows have been seen.
  if (!fetched_) ExecuteStatement(TExecuteMode::Fetch);
  // Marks the definitions as outdated, so that they are built from this result and not kept from
  // an earlier one.
  GetFieldDefs()->SetUpdated(false);
  InitFieldDefs();
  // Fields are needed now: the framework's filter language binds to them.
  if (DefaultFields()) CreateFields();
  BindFields(true);
  for (const Column& c : columns_)
    if (c.anyScale)
      if (auto* bcd = dynamic_cast<TBCDField*>(FindField(c.name))) bcd->SetAnyScale(true);
  positions_.clear();
  cursor_ = -1;
  // A sort or filter text that does not parse raises below. The guard then drops the half-built
  // state and clears fetched_, so the next opening reads the rows anew. It is released once both
  // texts have been accepted.
  auto forget = MakeScopeExit([this] {
    sortKeys_.clear();
    recordsetFilter_.reset();
    frameworkFilter_.reset();
    fetched_ = false;
  });
  sortKeys_ = sort_.empty() ? std::vector<TSortKey>()
                            : ParseSortText(sort_, [this](const String& n) { return ColumnOf(n); });
  if (GetFiltered()) ApplyFilterText();
  forget.Release();
  cursorOpen_ = true;
  // Leaves the cursor at -1, before the first row, from where the framework's first gmNext reaches
  // row 0.
  RebuildView(false);
}

void TCustomADODataSet::InternalClose() {
  cursorOpen_ = false;
  fetched_ = false;
  recordsetFilter_.reset();
  frameworkFilter_.reset();
  sortKeys_.clear();
  // The sort order ends with the cursor: reopening starts in fetch order unless Sort is set again.
  // The filter text belongs to TDataSet and is compiled afresh in InternalOpen.
  sort_.clear();
  view_.clear();
  positions_.clear();
  // rows_ holds pointers into store_, so the pointers go before the rows they point to.
  rows_.clear();
  store_.ClearRows();
  rowsBeforeTransaction_.reset();
  refreshedInTransaction_ = false;
  columns_.clear();
  cursor_ = -1;
  // Definitions made for automatic fields are dropped together with the columns; where the fields
  // were set up by hand the definitions stay.
  if (DefaultFields()) GetFieldDefs()->Clear();
}

void TCustomADODataSet::InternalRefresh() {
  // Remembered as a number, not as a row: ids are given out anew by the fetch, so an old id would
  // name an unrelated row.
  const int position = cursor_;
  if (connection_ && connection_->InTransaction()) {
    // The saved row pointers lead into the store that is emptied below, so they cannot serve a
    // rollback any more. The flag tells TransactionEnded to read from the server instead.
    rowsBeforeTransaction_.reset();
    refreshedInTransaction_ = true;
  }
  rows_.clear();
  store_.ClearRows();
  fetched_ = false;
  ExecuteStatement(TExecuteMode::Fetch);
  // The filter was compiled over the old contents of the store and its column numbers, so it is
  // built again before the view is.
  if (GetFiltered()) ApplyFilterText();
  RebuildView(false);
  // Keeps the old place as far as the new result allows: at position 9 with 5 rows left, the
  // cursor goes to 4, the last one.
  cursor_ = view_.empty() ? -1 : std::clamp(position, 0, static_cast<int>(view_.size()) - 1);
}

// Saves the rows once per transaction, before its first write. Copying the vector of pointers is
// enough, because a write does not alter a stored row: an update puts a new row into its slot and
// a delete clears the slot, while the old rows stay in store_. After a refresh inside the
// transaction there is no earlier state to save.
void TCustomADODataSet::RememberRowsBeforeTransaction() {
  if (connection_ && connection_->InTransaction() && !rowsBeforeTransaction_ && !refreshedInTransaction_)
    rowsBeforeTransaction_ = rows_;
}

void TCustomADODataSet::TransactionEnded(bool committed) {
  // The saved state is taken out and cleared first, so that each way out, a commit included,
  // leaves the dataset ready for the next transaction.
  std::optional<std::vector<TStoreRow>> before = std::move(rowsBeforeTransaction_);
  rowsBeforeTransaction_.reset();
  const bool refreshed = refreshedInTransaction_;
  refreshedInTransaction_ = false;
  // Nothing is to be undone after a commit, on a closed dataset, or when this dataset neither
  // wrote nor refreshed in the transaction.
  if (committed || !GetActive() || (!before && !refreshed)) return;
  // An edit begun in the transaction belongs to it.
  Cancel();
  if (before) {
    // Rows inserted in the transaction had ids past the end of the saved vector, so they vanish
    // with this assignment, and deleted ones get their pointers back under their old ids.
    rows_ = std::move(*before);
    RebuildView(true);
    // The current row was inserted in the transaction or is otherwise not in the view any more;
    // show the first one instead.
    if (cursor_ < 0 && !view_.empty()) cursor_ = 0;
    Resync(TResyncMode());
  } else if (connection_->GetConnected()) {
    // Read inside the transaction, so showing what it changed: read again.
    Refresh();
  } else {
    // Nothing to read the saved state from: better no rows than rows the server does not hold.
    Close();
  }
}

void TCustomADODataSet::Requery() {
  CheckBrowseMode();
  if (GetActive()) Refresh();
}

// ---- The view: filter, sort, positions ----

void TCustomADODataSet::RebuildView(bool keepPosition) {
  // The row's id is taken before view_ is cleared, since its position will mean another row
  // afterwards.
  const int current = (cursor_ >= 0 && cursor_ < static_cast<int>(view_.size())) ? view_[cursor_] : -1;
  view_.clear();
  view_.reserve(rows_.size());
  for (int id = 0; id < static_cast<int>(rows_.size()); ++id) {
    // A deleted row leaves a null slot behind, so that the ids of the others stay valid.
    if (!rows_[id]) continue;
    if (!PassesFilter(rows_[id])) continue;
    view_.push_back(id);
  }
  SortRowIds(view_, rows_, store_, sortKeys_);
  RebuildPositions();
  cursor_ = -1;
  if (keepPosition && current >= 0) {
    const int p = PositionOf(current);
    if (p >= 0) cursor_ = p;
  }
}

// Builds the inverse of view_, so that finding a row's position needs no search. With five rows
// and view_ = 4, 0, 2 the positions become 1, -1, 2, -1, 0, where -1 marks a row not shown. It has
// to run after each change of view_, or bookmarks lead to wrong rows.
void TCustomADODataSet::RebuildPositions() {
  positions_.assign(rows_.size(), -1);
  for (int i = 0; i < static_cast<int>(view_.size()); ++i) positions_[view_[i]] = i;
}

// The single way from an id to a place in the view. It gives -1 for a negative or unknown id and
// for a row that is deleted or filtered out.
int TCustomADODataSet::PositionOf(int id) const {
  if (id < 0 || id >= static_cast<int>(positions_.size())) return -1;
  return positions_[id];
}

void TCustomADODataSet::SetSort(const String& value) {
  // On a closed dataset the text is merely kept; InternalOpen parses it when the columns are
  // known.
  if (!GetActive()) {
    sort_ = value;
    return;
  }
  CheckBrowseMode();
  // Parsed before anything is assigned, so a text that does not parse leaves the present order in
  // force.
  std::vector<TSortKey> keys = Trim(value).empty()
                                   ? std::vector<TSortKey>()
                                   : ParseSortText(value, [this](const String& n) { return ColumnOf(n); });
  // The framework may have read ahead to fill its buffers. This puts cursor_ back on the active
  // record, the one RebuildView is then to stay with.
  UpdateCursorPos();
  sort_ = value;
  sortKeys_ = std::move(keys);
  RebuildView(true);
  if (cursor_ < 0 && !view_.empty()) cursor_ = 0;
  Resync(TResyncMode());
}

// The recordset language first; a text only the framework's language reads is evaluated by the
// framework's parser over the stored values; a text neither reads raises the recordset's error.
void TCustomADODataSet::CompileFilter(const String& text, TFilterOptions options,
                                      std::unique_ptr<TRecordsetFilter>& recordset,
                                      std::unique_ptr<TFilterExpr>& framework) {
  // At most one of the two outputs is set on return. With both empty, as for a blank text,
  // PassesFilter takes each row.
  recordset.reset();
  framework.reset();
  if (Trim(text).empty() || columns_.empty()) return;
  try {
    recordset = std::make_unique<TRecordsetFilter>(
        text, store_, [this](const String& n) { return ColumnOf(n); }, options.Contains(foCaseInsensitive),
        !options.Contains(foNoPartialCompare));
  } catch (const EDatabaseError& recordsetError) {
    try {
      framework = std::make_unique<TFilterExpr>(this, text, options);
    } catch (const Exception&) {
      throw recordsetError;
    }
  }
}

// Used when opening and refreshing, where a filter compiled earlier refers to rows that are gone,
// so it writes straight into the members.
void TCustomADODataSet::ApplyFilterText() {
  CompileFilter(GetFilterText(), GetFilterOptions(), recordsetFilter_, frameworkFilter_);
}

bool TCustomADODataSet::FrameworkFilterAccepts(TStoreRow row) const {
  return frameworkFilter_->Matches([this, row](const TExprNode& node) -> Variant {
    // The row under test is in no record buffer, so the values come from the store and not through
    // the fields. A node bound to a field gets its value in the field's own kind, as the
    // expression would see it there; a name that fits no column reads as null.
    const int column = node.Field ? ColumnOfField(node.Field) : ColumnOf(node.Name);
    if (column < 0) return Variant::Null();
    const Variant v = store_.GetValue(row, column);
    return node.Field ? AsFieldKind(node.Field, v) : v;
  });
}

// The test shared by RebuildView and by posting, so a new or edited row is judged as a fetched one
// is. The row must not be null.
bool TCustomADODataSet::PassesFilter(TStoreRow row) const {
  if (recordsetFilter_ && !recordsetFilter_->Matches(row)) return false;
  return !frameworkFilter_ || FrameworkFilterAccepts(row);
}

// The view is rebuilt before the framework moves to the first record, so that whatever listens to that
// scroll (footers, sum lists) works on the rows the new filter takes.
void TCustomADODataSet::SetFilterOptions(TFilterOptions value) {
  // With no filter in force, or no change, there is no view to rebuild and the property alone is
  // set.
  if (!GetActive() || !GetFiltered() || value == GetFilterOptions()) {
    TDataSet::SetFilterOptions(value);
    return;
  }
  CheckBrowseMode();
  // Compiled into locals, because CompileFilter empties the pointers it is given before it parses;
  // given the members, a failing text would already have removed the running filter.
  std::unique_ptr<TRecordsetFilter> recordset;
  std::unique_ptr<TFilterExpr> framework;
  CompileFilter(GetFilterText(), value, recordset, framework);
  recordsetFilter_ = std::move(recordset);
  frameworkFilter_ = std::move(framework);
  RebuildView(false);
  TDataSet::SetFilterOptions(value);
}

void TCustomADODataSet::SetFilterText(const String& value) {
  if (!GetActive() || !GetFiltered() || value == GetFilterText()) {
    TDataSet::SetFilterText(value);
    return;
  }
  // Parse first: a bad text leaves the filter in force as it was.
  CheckBrowseMode();
  // The members are replaced just after the new text has compiled, and the view is rebuilt before
  // the base class announces the change.
  std::unique_ptr<TRecordsetFilter> recordset;
  std::unique_ptr<TFilterExpr> framework;
  CompileFilter(value, GetFilterOptions(), recordset, framework);
  recordsetFilter_ = std::move(recordset);
  frameworkFilter_ = std::move(framework);
  RebuildView(false);
  TDataSet::SetFilterText(value);
}

void TCustomADODataSet::SetFiltered(bool value) {
  if (!GetActive() || value == GetFiltered()) {
    TDataSet::SetFiltered(value);
    return;
  }
  CheckBrowseMode();
  std::unique_ptr<TRecordsetFilter> recordset;
  std::unique_ptr<TFilterExpr> framework;
  // When filtering is switched off both locals stay null, and moving them into the members removes
  // the filter.
  if (value) CompileFilter(GetFilterText(), GetFilterOptions(), recordset, framework);
  recordsetFilter_ = std::move(recordset);
  frameworkFilter_ = std::move(framework);
  RebuildView(false);
  TDataSet::SetFiltered(value);
}

// ---- Record buffers and the cursor ----

TRecordBuffer TCustomADODataSet::AllocRecordBuffer() { return reinterpret_cast<TRecordBuffer>(new Record()); }

// Deleted as a Record, not as raw memory, so that the vectors in it are released; the caller's
// pointer is cleared as well.
void TCustomADODataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  delete reinterpret_cast<Record*>(buffer);
  buffer = nullptr;
}

// Moves the cursor and fills the buffer with the id of the row it lands on; no cell is copied. The
// cursor runs from -1 (before the first) to count (past the last). With 3 rows, gmNext from 2 goes
// to 3 and answers grEOF, a further gmNext stays at 3, and gmPrior then returns to row 2.
TGetResult TCustomADODataSet::GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) {
  const int count = static_cast<int>(view_.size());
  for (;;) {
    switch (getMode) {
      case gmNext:
        if (cursor_ >= count) return grEOF;
        ++cursor_;
        if (cursor_ >= count) return grEOF;
        break;
      case gmPrior:
        if (cursor_ < 0) return grBOF;
        --cursor_;
        if (cursor_ < 0) return grBOF;
        break;
      case gmCurrent:
        if (cursor_ < 0 || cursor_ >= count) {
          if (doCheck) DatabaseError(SNoDataFound, this);
          return cursor_ < 0 ? grBOF : grEOF;
        }
        break;
    }
    Record& rec = Rec(buffer);
    rec.id = view_[cursor_];
    rec.flag = bfCurrent;
    // Buffers are reused, so values left from an earlier edit are dropped; they would otherwise
    // hide the cells of the new row.
    rec.values.clear();
    rec.changed.clear();
    // The recordset filter is applied in the view; OnFilterRecord is the framework's.
    if (!OnFilterRecord.Assigned() || FilterAccepts(buffer)) return grOK;
    // The current record was rejected by the handler. Asking for it again would loop forever, so
    // the search goes on forward from it.
    if (getMode == gmCurrent) getMode = gmNext;
  }
}

void TCustomADODataSet::InternalInitRecord(TRecordBuffer buffer) {
  Record& rec = Rec(buffer);
  // No stored row stands behind a new record, so a column reads as null until it is given a value.
  rec.id = -1;
  rec.values.assign(columns_.size(), Variant::Null());
  rec.changed.assign(columns_.size(), 0);
}

// Before the first row, not on it: the next gmNext makes the step to row 0.
void TCustomADODataSet::InternalFirst() { cursor_ = -1; }

// One past the last row, so that the next gmPrior lands on the last one.
void TCustomADODataSet::InternalLast() { cursor_ = static_cast<int>(view_.size()); }

// A bookmark is the four bytes of the row's id. As it is not a position, it survives sorting,
// filtering and the deletion of other rows, but not a refresh, which numbers the rows anew.
void TCustomADODataSet::GetBookmarkData(TRecordBuffer buffer, TBookmark& data) {
  const std::int32_t id = Rec(buffer).id;
  data.resize(sizeof id);
  std::memcpy(data.data(), &id, sizeof id);
}

void TCustomADODataSet::SetBookmarkData(TRecordBuffer buffer, const TBookmark& data) {
  std::int32_t id = -1;
  // Data of another length cannot be one of these bookmarks and gives id -1, which belongs to no
  // row.
  if (data.size() == sizeof id) std::memcpy(&id, data.data(), sizeof id);
  Rec(buffer).id = id;
}

TBookmarkFlag TCustomADODataSet::GetBookmarkFlag(TRecordBuffer buffer) { return Rec(buffer).flag; }

void TCustomADODataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) {
  Rec(buffer).flag = value;
}

void TCustomADODataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  std::int32_t id = -1;
  if (bookmark.size() == sizeof id) std::memcpy(&id, bookmark.data(), sizeof id);
  const int p = PositionOf(id);
  // The row may exist and yet be hidden by the filter; that is an error too, because the cursor
  // can stand on shown rows alone.
  if (p < 0) DatabaseError(SRecordNotFound, this);
  cursor_ = p;
}

void TCustomADODataSet::InternalSetToRecord(TRecordBuffer buffer) {
  const int p = PositionOf(Rec(buffer).id);
  // A new record has no position, so the cursor then stays where it is, without an error.
  if (p >= 0) cursor_ = p;
}

bool TCustomADODataSet::BookmarkValid(const TBookmark& bookmark) {
  std::int32_t id = -1;
  if (bookmark.size() != sizeof id) return false;
  std::memcpy(&id, bookmark.data(), sizeof id);
  return PositionOf(id) >= 0;
}

// Orders bookmarks by where their rows stand in the view, not by id. An empty bookmark comes
// before any other, two empty ones are equal, and a row not shown has position -1 and so comes
// before the shown ones.
Integer TCustomADODataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
  std::int32_t ia = -1, ib = -1;
  if (a.size() == sizeof ia) std::memcpy(&ia, a.data(), sizeof ia);
  if (b.size() == sizeof ib) std::memcpy(&ib, b.data(), sizeof ib);
  const int pa = PositionOf(ia), pb = PositionOf(ib);
  return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

// Counts the rows of the view, so rows the filter text hides are left out, while rows that
// OnFilterRecord rejects are still included. Without an open cursor the answer is -1.
Integer TCustomADODataSet::GetRecordCount() const {
  if (!cursorOpen_) return -1;
  return static_cast<Integer>(view_.size());
}

Integer TCustomADODataSet::GetRecNo() const {
  // A record being inserted has no place in the view yet.
  if (!cursorOpen_ || GetState() == dsInsert) return -1;
  const TRecordBuffer active = GetActiveRecordBuffer();
  if (!active || view_.empty()) return -1;
  const int p = PositionOf(Rec(active).id);
  // Positions start at 0 and record numbers at 1.
  return p < 0 ? -1 : p + 1;
}

// A number past the last record goes to the last one (lists put back a number saved before a
// delete); below 1 to the first.
void TCustomADODataSet::SetRecNo(Integer value) {
  CheckBrowseMode();
  if (view_.empty()) return;
  // With 10 rows, 15 gives target 9 and 0 gives target 0.
  const int target = std::clamp<int>(value, 1, static_cast<int>(view_.size())) - 1;
  // Already there: going to the bookmark anyway would have the framework reload its buffers for
  // nothing.
  if (target + 1 == GetRecNo()) return;
  TBookmark bookmark(sizeof(std::int32_t));
  const std::int32_t id = view_[target];
  std::memcpy(bookmark.data(), &id, sizeof id);
  GotoBookmark(bookmark);
}

// Null for a new record, whose id is -1, and for a row deleted meanwhile. Callers treat both as a
// record whose cells are null.
TStoreRow TCustomADODataSet::CurrentRow(TRecordBuffer buffer) const {
  const int id = Rec(buffer).id;
  return (id >= 0 && id < static_cast<int>(rows_.size())) ? rows_[id] : nullptr;
}

// The reading rule of the buffer: a value given in this edit wins, then the stored cell, then
// null. GetFieldData follows the same order but avoids the Variant where it can.
Variant TCustomADODataSet::CellValue(TRecordBuffer buffer, int column) const {
  const Record& rec = Rec(buffer);
  if (!rec.changed.empty() && rec.changed[column]) return rec.values[column];
  const TStoreRow row = CurrentRow(buffer);
  return row ? store_.GetValue(row, column) : Variant::Null();
}

// ---- Field values ----

bool TCustomADODataSet::GetFieldData(TField* field, void* buffer) {
  const TRecordBuffer active = GetActiveRecordBuffer();
  if (!active) return false;
  const int column = ColumnOfField(field);
  if (column < 0) return false;
  const Record& rec = Rec(active);
  if (!rec.changed.empty() && rec.changed[column]) {
    // Without a buffer the framework just asks whether the field has a value.
    if (!buffer) return !(rec.values[column].IsNull() || rec.values[column].IsEmpty());
    return PutVariant(field, buffer, rec.values[column]);
  }
  const TStoreRow row = CurrentRow(active);
  // False tells the framework the field is null, for a missing row as well as for a null cell.
  if (!row || TRowStore::IsNull(row, column)) return false;
  if (!buffer) return true;
  // The common pairings straight from the store; the rest through a Variant.
  const TStoreKind kind = store_.Kind(column);
  const TFieldType type = field->GetDataType();
  switch (kind) {
    case TStoreKind::Integer:
      switch (type) {
        case ftInteger:
        case ftAutoInc:
          Put<Integer>(buffer, static_cast<Integer>(store_.GetInteger(row, column)));
          return true;
        case ftSmallint:
          Put<SmallInt>(buffer, static_cast<SmallInt>(store_.GetInteger(row, column)));
          return true;
        case ftLargeint:
          Put<Int64>(buffer, store_.GetInteger(row, column));
          return true;
        default:
          break;
      }
      break;
    case TStoreKind::Float:
      if (type == ftFloat || type == ftCurrency) {
        Put<double>(buffer, store_.GetFloat(row, column));
        return true;
      }
      break;
    case TStoreKind::Decimal:
      if (type == ftBCD || type == ftFMTBcd) {
        Put<TBcd>(buffer, DecimalTextToBcd(store_.GetDecimal(row, column)));
        return true;
      }
      break;
    case TStoreKind::Text:
      if (IsStringType(type) && type != ftGuid) {
        PutText(field, buffer, store_.GetText(row, column));
        return true;
      }
      break;
    case TStoreKind::Date:
      if (type == ftDate || type == ftTime || type == ftDateTime) {
        PutDateTime(field, buffer, store_.GetFloat(row, column));
        return true;
      }
      break;
    case TStoreKind::Time:
    case TStoreKind::DateTime:
      if (type == ftDate || type == ftTime || type == ftDateTime) {
        PutMicros(field, buffer, store_.GetInteger(row, column));
        return true;
      }
      break;
    default:
      break;
  }
  return PutVariant(field, buffer, store_.GetValue(row, column));
}

bool TCustomADODataSet::GetFieldData(TField* field, void* buffer, bool nativeFormat) {
  // Handles date and time fields asked for as TDateTime. They are answered from the cell itself,
  // since the way over the native buffer would cut them to whole milliseconds. Other types, fields
  // not backed by data and null checks go to the framework.
  if (nativeFormat || !buffer || !NeedsDataConvert(field->GetDataType()) || field->GetFieldKind() != fkData)
    return TDataSet::GetFieldData(field, buffer, nativeFormat);
  const int column = ColumnOfField(field);
  const TRecordBuffer active = GetActiveRecordBuffer();
  if (column < 0 || !active) return TDataSet::GetFieldData(field, buffer, nativeFormat);
  const Variant value = CellValue(active, column);
  if (value.IsNull() || value.IsEmpty()) return false;
  *static_cast<TDateTime*>(buffer) = VarToDateTime(value);
  return true;
}

// The stored text itself, where GetFieldData would copy it unchanged into the field's buffer.
bool TCustomADODataSet::GetFieldTextView(TField* field, std::u16string_view& value, bool& isNull) {
  const TFieldType type = field->GetDataType();
  if (!IsStringType(type) || type == ftGuid) return false;
  const TRecordBuffer active = GetActiveRecordBuffer();
  const int column = active ? ColumnOfField(field) : -1;
  if (column < 0 || store_.Kind(column) != TStoreKind::Text) return false;
  const Record& rec = Rec(active);
  // An edited text lives in the record's Variant and not in the store, so the caller has to take
  // it through GetFieldData. False means just that: no view available, not a null.
  if (!rec.changed.empty() && rec.changed[column]) return false;
  const TStoreRow row = CurrentRow(active);
  isNull = !row || TRowStore::IsNull(row, column);
  if (isNull) return true;
  // The view points into store_, with no copy made, so it must not be used after the store has
  // been cleared.
  value = store_.GetText(row, column);
  // Cut at the field's size as PutText would, so both ways of reading show the same text.
  value = value.substr(0, static_cast<size_t>(std::max(field->GetSize(), 0)));
  return true;
}

void TCustomADODataSet::SetFieldData(TField* field, const void* buffer) {
  const TRecordBuffer active = GetActiveRecordBuffer();
  if (!active) return;
  const int column = ColumnOfField(field);
  if (column < 0) return;
  Record& rec = Rec(active);
  // The vectors are made on the first value given, for a buffer that InternalEdit or
  // InternalInitRecord did not prepare.
  if (rec.changed.empty()) {
    rec.values.assign(columns_.size(), Variant::Null());
    rec.changed.assign(columns_.size(), 0);
  }
  // A pending value is the date as it was given, set by the overload below; the buffer holds the
  // same date cut to milliseconds. The value waits in the record until it is posted, and whether
  // it fits its column is tested then.
  rec.values[column] = pendingDateTime_ ? *pendingDateTime_ : TakeVariant(field, buffer);
  rec.changed[column] = 1;
}

void TCustomADODataSet::SetFieldData(TField* field, const void* buffer, bool nativeFormat) {
  if (nativeFormat || !buffer || !NeedsDataConvert(field->GetDataType()) || field->GetFieldKind() != fkData) {
    TDataSet::SetFieldData(field, buffer, nativeFormat);
    return;
  }
  // The framework converts to the native buffer, which holds whole milliseconds; the value itself is
  // kept for the row.
  pendingDateTime_ = pendingMicros_ ? VarFromDateTimeMicros(*pendingMicros_)
                                    : VarFromDateTime(*static_cast<const TDateTime*>(buffer));
  // Cleared on each way out, an exception included; a left-over value would be stored into the
  // next field that is set.
  auto forget = MakeScopeExit([this] { pendingDateTime_.reset(); });
  TDataSet::SetFieldData(field, buffer, nativeFormat);
}

bool TCustomADODataSet::GetFieldMicros(TField* field, Int64& micros, bool& isNull) {
  const TRecordBuffer active = GetActiveRecordBuffer();
  const int column = active ? ColumnOfField(field) : -1;
  if (column < 0) return false;
  const Variant value = CellValue(active, column);
  // For a null the result is true with micros untouched, so a caller has to look at isNull first.
  // False means the value has no microseconds to offer.
  isNull = value.IsNull() || value.IsEmpty();
  return isNull || VarDateTimeMicros(value, micros);
}

void TCustomADODataSet::SetFieldMicros(TField* field, Int64 micros) {
  // The framework's setter passes a TDateTime on, too coarse for microseconds. They wait here
  // while it runs, and SetFieldData picks them up in place of its buffer.
  pendingMicros_ = micros;
  auto forget = MakeScopeExit([this] { pendingMicros_.reset(); });
  TDataSet::SetFieldMicros(field, micros);
}

// Gives the field's bytes in a new stream that the caller frees. The stream works on a copy and
// hands its content back through the callback, which captures this dataset and the field, so both
// must outlive the stream.
TStream* TCustomADODataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  const TRecordBuffer active = GetActiveRecordBuffer();
  const int column = ColumnOfField(field);
  TBytes bytes;
  // A stream opened just for writing starts empty, so the old value is not read.
  if (active && column >= 0 && mode != bmWrite) {
    const Variant v = CellValue(active, column);
    if (!v.IsNull() && !v.IsEmpty()) {
      if (v.IsArray()) {
        bytes = VarToBytes(v);
      } else {
        const String text = VarToStr(v);
        // The two narrow memo types exchange text as code page 1251 bytes, all others as the raw
        // bytes of their UTF-16 characters: three characters give 3 bytes in the first case and 6
        // in the second. The callback below reverses the same choice.
        if (field->GetDataType() == ftMemo || field->GetDataType() == ftFmtMemo) {
          const std::string ansi = StringToCp1251(text);
          bytes.assign(ansi.begin(), ansi.end());
        } else {
          const auto* p = reinterpret_cast<const Byte*>(text.data());
          bytes.assign(p, p + text.size() * sizeof(Char));
        }
      }
    }
  }
  auto store = [this, field, column](const TBytes& written) {
    // The active buffer is looked up when the callback runs, not when the stream is made, because
    // the framework may have switched buffers in between.
    const TRecordBuffer target = GetActiveRecordBuffer();
    if (!target || column < 0) return;
    Record& rec = Rec(target);
    if (rec.changed.empty()) {
      rec.values.assign(columns_.size(), Variant::Null());
      rec.changed.assign(columns_.size(), 0);
    }
    Variant value;
    // Clearing a picture or a memo leaves no value, not an empty one: IS NULL finds it.
    if (written.empty()) {
      value = Variant::Null();
    } else if (store_.Kind(column) == TStoreKind::Text) {
      if (field->GetDataType() == ftMemo || field->GetDataType() == ftFmtMemo)
        value = Variant(Cp1251ToStringLenient(
            std::string_view(reinterpret_cast<const char*>(written.data()), written.size())));
      else
        value = Variant(String(reinterpret_cast<const Char*>(written.data()), written.size() / sizeof(Char)));
    } else {
      value = VarArrayOfBytes(written);
    }
    rec.values[column] = value;
    rec.changed[column] = 1;
  };
  return new TFieldBlobStream(field, mode, bytes, store);
}

// ---- Searching ----

namespace {

// One search key, prepared before the rows are scanned, so that the column lookup and the
// conversion to text are done once per key and not once per row. The text is filled for non-null
// keys on text columns.
struct KeyMatcher {
  int column;
  TStoreKind kind;
  Variant value;
  String text;
  bool isNull;
};

}  // namespace

// Scans the view from its start for the first row that matches the keys and makes it current. Rows
// hidden by the filter are not found. When nothing matches, the answer is false and the scan
// itself has moved nothing.
bool TCustomADODataSet::Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options) {
  CheckBrowseMode();
  std::vector<TField*> fields = GetFieldList(keyFields);
  std::vector<KeyMatcher> keys;
  for (size_t i = 0; i < fields.size(); ++i) {
    // A calculated or unmapped field has no cell in the store, so the whole search is left to the
    // framework.
    if (fields[i]->GetFieldKind() != fkData || ColumnOfField(fields[i]) < 0)
      return TDataSet::Locate(keyFields, keyValues, options);
    // A single key may come bare or as an array of one; several keys have to come as an array, one
    // element per field.
    const Variant v =
        fields.size() == 1 && !keyValues.IsArray() ? keyValues : keyValues.GetElement(static_cast<int>(i));
    KeyMatcher k{ColumnOfField(fields[i]), store_.Kind(ColumnOfField(fields[i])), v, String(),
                 v.IsNull() || v.IsEmpty()};
    if (k.kind == TStoreKind::Text && !k.isNull) k.text = VarToStr(v);
    keys.push_back(std::move(k));
  }
  const bool caseInsensitive = options.Contains(loCaseInsensitive);
  const bool partial = options.Contains(loPartialKey);
  auto matches = [&](TStoreRow row) {
    for (const KeyMatcher& k : keys) {
      const bool null = TRowStore::IsNull(row, k.column);
      if (k.isNull || null) {
        // Null matches null and nothing else. Once both are null, the remaining keys still have to
        // match.
        if (k.isNull != null) return false;
        continue;
      }
      if (k.kind == TStoreKind::Text) {
        std::u16string_view cell = store_.GetText(row, k.column);
        // The cell is cut to the key's length and then compared whole: key "ab" finds "abc". A
        // cell shorter than the key stays as it is and cannot match.
        if (partial && cell.size() >= k.text.size()) cell = cell.substr(0, k.text.size());
        const String cellText(cell);
        if (caseInsensitive ? AnsiCompareText(cellText, k.text) != 0 : cellText != k.text) return false;
      } else if (VarCompareValue(store_.GetValue(row, k.column), k.value) != vrEqual) {
        return false;
      }
    }
    return true;
  };
  for (int id : view_) {
    if (!matches(rows_[id])) continue;
    TBookmark bookmark(sizeof(std::int32_t));
    std::memcpy(bookmark.data(), &id, sizeof id);
    GotoBookmark(bookmark);
    return true;
  }
  return false;
}

// Like Locate, but it leaves the cursor and a pending edit alone: it reads the stored rows, so
// values not yet posted are not seen. One result field gives its value, several give an array in
// the order of resultFields, and no match gives null.
Variant TCustomADODataSet::Lookup(const String& keyFields, const Variant& keyValues,
                                  const String& resultFields) {
  std::vector<TField*> fields = GetFieldList(keyFields);
  std::vector<TField*> results = GetFieldList(resultFields);
  for (TField* f : fields)
    if (f->GetFieldKind() != fkData || ColumnOfField(f) < 0)
      return TDataSet::Lookup(keyFields, keyValues, resultFields);
  for (TField* f : results)
    if (f->GetFieldKind() != fkData || ColumnOfField(f) < 0)
      return TDataSet::Lookup(keyFields, keyValues, resultFields);
  for (int id : view_) {
    const TStoreRow row = rows_[id];
    bool all = true;
    for (size_t i = 0; i < fields.size() && all; ++i) {
      const Variant key =
          fields.size() == 1 && !keyValues.IsArray() ? keyValues : keyValues.GetElement(static_cast<int>(i));
      const Variant cell = store_.GetValue(row, ColumnOfField(fields[i]));
      // When either side is null, both must be; VarCompareValue is left to compare real values.
      if (key.IsNull() || key.IsEmpty() || cell.IsNull())
        all = (key.IsNull() || key.IsEmpty()) && cell.IsNull();
      else
        all = VarCompareValue(cell, key) == vrEqual;
    }
    if (!all) continue;
    if (results.size() == 1) return AsFieldKind(results[0], store_.GetValue(row, ColumnOfField(results[0])));
    std::vector<Variant> values;
    for (TField* f : results) values.push_back(AsFieldKind(f, store_.GetValue(row, ColumnOfField(f))));
    return VarArrayOf(values);
  }
  return Variant::Null();
}

// ---- Editing and write-back ----

bool TCustomADODataSet::GetCanModify() const {
  if (lockType_ == ltReadOnly) return false;
  // Before the statement has been described nothing speaks against editing. Afterwards one
  // writable column is enough.
  if (columns_.empty()) return true;
  for (const Column& c : columns_)
    if (!c.readOnly) return true;
  return false;
}

// Starts the edit with no column marked, so each field goes on reading the stored row until it is
// given a value.
void TCustomADODataSet::InternalEdit() {
  Record& rec = Rec(ActiveBuffer());
  rec.values.assign(columns_.size(), Variant::Null());
  rec.changed.assign(columns_.size(), 0);
}

// There is no work here: InternalInitRecord sets up the empty buffer, and the row gets its id in
// PostRecord.
void TCustomADODataSet::InternalInsert() {}

// Dropping the given values is the whole undo, since the stored row was not touched and the id
// still leads to it.
void TCustomADODataSet::InternalCancel() {
  Record& rec = Rec(ActiveBuffer());
  rec.values.clear();
  rec.changed.clear();
}

// Groups the writable columns by base table, in the order the tables first appear in the result.
// That order matters: WriteInsert and WriteDelete take the first table when none is named. A query
// that joins orders with customers gives two entries.
std::vector<TCustomADODataSet::WriteTable> TCustomADODataSet::WriteTables() const {
  std::vector<WriteTable> tables;
  for (size_t i = 0; i < columns_.size(); ++i) {
    const TOdbcColumn& s = columns_[i].source;
    if (columns_[i].readOnly) continue;
    auto it = std::find_if(tables.begin(), tables.end(), [&](const WriteTable& t) {
      return t.schema == s.SchemaName && t.table == s.TableName;
    });
    if (it == tables.end()) {
      tables.push_back(WriteTable{s.SchemaName, s.TableName, {}, {}});
      // push_back may move the elements, so the iterator is taken anew before it is used.
      it = tables.end() - 1;
    }
    it->columns.push_back(static_cast<int>(i));
  }
  // The primary key, when all its columns are in the result.
  for (WriteTable& t : tables) {
    const auto rows = CatalogRows(
        u"select a.attname::text from pg_index i join pg_class c on c.oid = i.indrelid "
        u"join pg_namespace n on n.oid = c.relnamespace "
        u"join pg_attribute a on a.attrelid = c.oid and a.attnum = any(i.indkey) "
        u"where i.indisprimary and n.nspname = ? and c.relname = ?",
        t.schema, t.table, 1);
    std::vector<int> keyColumns;
    for (const std::vector<String>& r : rows) {
      const String& name = r[0];
      auto c = std::find_if(t.columns.begin(), t.columns.end(),
                            [&](int col) { return columns_[col].source.BaseColumnName == name; });
      if (c == t.columns.end()) {
        // A part of the key is missing from the result, and the rest might fit several rows. With
        // key (order_id, line_no) and just order_id selected, the key is given up and rows are
        // identified by all their original values.
        keyColumns.clear();
        break;
      }
      keyColumns.push_back(*c);
    }
    // A table without a primary key returns no rows and keeps keyColumns empty, which its users
    // read as "no key".
    if (!rows.empty() && keyColumns.size() == rows.size()) t.keyColumns = std::move(keyColumns);
  }
  return tables;
}

namespace {

// "a" = ? AND "b" IS NULL ... over the original values of a row.
String WhereOf(const std::vector<int>& cols, const std::vector<String>& names, const TRowStore& store,
               TStoreRow row, std::vector<TOdbcParam>& params) {
  // names[i] is the base column name of cols[i], so both lists must have the same length and
  // order. Parameters are appended to those already there, so the caller has to place this text
  // after the markers it has bound itself.
  String where;
  for (size_t i = 0; i < cols.size(); ++i) {
    if (!where.empty()) where += u" AND ";
    // In SQL "= NULL" is not true for any row, so a null is tested with IS NULL and takes no
    // parameter.
    if (TRowStore::IsNull(row, cols[i])) {
      where += QuoteSqlIdentifier(names[i]) + u" IS NULL";
    } else {
      where += QuoteSqlIdentifier(names[i]) + u" = ?";
      params.push_back(ParamOfCell(store, row, cols[i]));
    }
  }
  return where;
}

}  // namespace

// Sends the changed cells of an edited row and gives back the row to store in its place. rows_ is
// not touched here, so when the server refuses, the dataset still shows the old values. If no
// column was given a value the old row is returned and nothing is sent.
TStoreRow TCustomADODataSet::WriteUpdate(Record& rec) {
  const TStoreRow old = rec.id >= 0 ? rows_[rec.id] : nullptr;
  if (!old) DatabaseError(SRowNotFound, this);
  // Convert first: a value that does not fit its column fails before anything is sent.
  TRowBuilder builder(store_);
  // Starts from the old row, so the columns not edited carry over into the new one.
  builder.Load(old);
  bool any = false;
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (rec.changed.empty() || !rec.changed[i]) continue;
    // A value equal to what the field showed leaves the stored cell in the builder, with the
    // precision the field cannot show. The column still counts as changed and is sent, but with
    // its exact stored value.
    if (!SameAsStored(store_, old, static_cast<int>(i), rec.values[i]))
      builder.SetValue(static_cast<int>(i), rec.values[i]);
    any = true;
  }
  if (!any) return old;
  const TStoreRow fresh = store_.Add(builder);
  TADOConnection& connection = CheckConnection();
  for (const WriteTable& t : WriteTables()) {
    String set;
    std::vector<TOdbcParam> params;
    for (int col : t.columns) {
      if (!rec.changed[col]) continue;
      if (!set.empty()) set += u", ";
      set += QuoteSqlIdentifier(columns_[col].source.BaseColumnName) + u" = ?";
      params.push_back(ParamOfCell(store_, fresh, col));
    }
    // None of this table's columns were edited, so of a join just the affected tables get a
    // statement.
    if (set.empty()) continue;
    const std::vector<int>& idCols = t.keyColumns.empty() ? t.columns : t.keyColumns;
    std::vector<String> names;
    for (int col : idCols) names.push_back(columns_[col].source.BaseColumnName);
    // Uses the old row, as the server still holds those values. Its parameters follow those of
    // SET, in the same order as the markers in the text.
    const String where = WhereOf(idCols, names, store_, old, params);
    // Without a key, one row with all the original values is changed, never all its duplicates.
    const String sql = t.keyColumns.empty()
                           ? u"UPDATE " + t.QualifiedName() + u" SET " + set +
                                 u" WHERE ctid = (SELECT ctid FROM " + t.QualifiedName() + u" WHERE " +
                                 where + u" LIMIT 1)"
                           : u"UPDATE " + t.QualifiedName() + u" SET " + set + u" WHERE " + where;
    const Int64 affected = connection.Guard([&] {
      TOdbcStatement statement(connection.Link());
      statement.SetQueryTimeout(commandTimeout_);
      statement.Execute(sql, params);
      return statement.RowCount();
    });
    // No row has the key or the original values any more, because it was deleted or changed since
    // it was read.
    if (affected == 0) DatabaseError(SRowNotFound, this);
  }
  return fresh;
}

TStoreRow TCustomADODataSet::WriteInsert(Record& rec) {
  TRowBuilder builder(store_);
  // Values are converted to the kinds of their columns here, so one that does not convert raises
  // before anything is sent.
  for (size_t i = 0; i < columns_.size(); ++i)
    if (!rec.changed.empty() && rec.changed[i]) builder.SetValue(static_cast<int>(i), rec.values[i]);
  std::vector<WriteTable> tables = WriteTables();
  const String wanted = UpdateTableName();
  auto target = tables.begin();
  if (!wanted.empty()) {
    // The wanted name may be given with or without its schema, in any case: "orders" and
    // "public.orders" both find the table orders of schema public. If it fits none of the result's
    // tables, the first one is taken.
    target = std::find_if(tables.begin(), tables.end(), [&](const WriteTable& t) {
      return SameText(t.table, wanted) || SameText(t.schema + u"." + t.table, wanted);
    });
    if (target == tables.end()) target = tables.begin();
  }
  if (target == tables.end()) DatabaseError(u"Cannot insert: the result has no updatable table", this);
  // The draft holds the converted values that ParamOfCell reads back as parameters, and it is the
  // row shown if the server returns none.
  const TStoreRow draft = store_.Add(builder);
  String names, markers, returning;
  std::vector<TOdbcParam> params;
  for (int col : target->columns) {
    // RETURNING names each column of the table, given or not, while the INSERT list takes just the
    // given ones.
    if (!returning.empty()) returning += u", ";
    returning += QuoteSqlIdentifier(columns_[col].source.BaseColumnName);
    // A column not given is left out, so that the server applies its default; one set to null
    // explicitly is sent as null.
    if (rec.changed.empty() || !rec.changed[col]) continue;
    if (!names.empty()) names += u", ", markers += u", ";
    names += QuoteSqlIdentifier(columns_[col].source.BaseColumnName);
    markers += u"?";
    params.push_back(ParamOfCell(store_, draft, col));
  }
  // With columns id and name and just name given, the text becomes INSERT INTO ... ("name") VALUES
  // (?) RETURNING "id", "name". With nothing given it uses DEFAULT VALUES, because an empty column
  // list is not valid SQL.
  const String sql =
      u"INSERT INTO " + target->QualifiedName() +
      (names.empty() ? String(u" DEFAULT VALUES") : u" (" + names + u") VALUES (" + markers + u")") +
      u" RETURNING " + returning;
  // What the server made of the row (defaults, sequences, triggers) is what the dataset shows.
  TRowStore returned;
  // The reply has its own columns, fewer than the dataset's in a join, so it is read into a store
  // of its own and copied over cell by cell.
  std::vector<TStoreRow> rows;
  TADOConnection& connection = CheckConnection();
  connection.Guard([&] {
    TOdbcStatement statement(connection.Link());
    statement.SetQueryTimeout(commandTimeout_);
    statement.Execute(sql, params);
    std::vector<TStoreKind> kinds;
    for (const TOdbcColumn& c : statement.Describe()) kinds.push_back(StoreKindOf(c));
    returned.Reset(std::move(kinds));
    statement.FetchAll(returned, rows);
  });
  if (rows.empty()) return draft;
  // Column i of the reply goes to the dataset column it was requested for. Columns of other tables
  // in a join keep what the builder has for them.
  for (size_t i = 0; i < target->columns.size() && static_cast<int>(i) < returned.ColumnCount(); ++i)
    builder.CopyCell(target->columns[i], returned, rows[0], static_cast<int>(i));
  return store_.Add(builder);
}

// Deletes from one table, even if the result joins several: the named one, or else the first. The
// id must belong to a row that is still held, as its original values are read from the store.
void TCustomADODataSet::WriteDelete(int id) {
  const TStoreRow row = rows_[id];
  std::vector<WriteTable> tables = WriteTables();
  const String wanted = UpdateTableName();
  auto target = tables.begin();
  if (!wanted.empty()) {
    target = std::find_if(tables.begin(), tables.end(), [&](const WriteTable& t) {
      return SameText(t.table, wanted) || SameText(t.schema + u"." + t.table, wanted);
    });
    if (target == tables.end()) target = tables.begin();
  }
  if (target == tables.end()) DatabaseError(u"Cannot delete: the result has no updatable table", this);
  // The same identification as for an update: the primary key, or all original values of the
  // table's columns if the result does not hold the whole key.
  const std::vector<int>& idCols = target->keyColumns.empty() ? target->columns : target->keyColumns;
  std::vector<String> names;
  for (int col : idCols) names.push_back(columns_[col].source.BaseColumnName);
  std::vector<TOdbcParam> params;
  const String where = WhereOf(idCols, names, store_, row, params);
  const String sql = target->keyColumns.empty()
                         ? u"DELETE FROM " + target->QualifiedName() + u" WHERE ctid = (SELECT ctid FROM " +
                               target->QualifiedName() + u" WHERE " + where + u" LIMIT 1)"
                         : u"DELETE FROM " + target->QualifiedName() + u" WHERE " + where;
  TADOConnection& connection = CheckConnection();
  const Int64 affected = connection.Guard([&] {
    TOdbcStatement statement(connection.Link());
    statement.SetQueryTimeout(commandTimeout_);
    statement.Execute(sql, params);
    return statement.RowCount();
  });
  // Raised before InternalDelete changes its lists, so the row stays visible when the server had
  // nothing to delete.
  if (affected == 0) DatabaseError(SRowNotFound, this);
}

void TCustomADODataSet::PostRecord(Record& rec, bool append) {
  // The server goes first: if it refuses, neither rows_ nor view_ has changed and the buffer still
  // holds the user's values.
  const TStoreRow row = WriteInsert(rec);
  // New rows go to the end of rows_, so the ids of the others, and the bookmarks made from them,
  // stay valid.
  const int id = static_cast<int>(rows_.size());
  rows_.push_back(row);
  const int count = static_cast<int>(view_.size());
  // The row is put in at the cursor, or at the end when appended, and not by the sort keys; those
  // take effect at the next rebuild. The clamp covers a cursor before the first row: -1 becomes 0.
  const int at = append ? count : std::clamp(cursor_, 0, count);
  // A new row the filter does not take is stored but not shown; the cursor stays where it would be.
  if (PassesFilter(row)) view_.insert(view_.begin() + at, id);
  RebuildPositions();
  cursor_ = at;
  // From here the buffer is an ordinary record that reads its cells from the stored row.
  rec.id = id;
  rec.flag = bfCurrent;
  rec.values.clear();
  rec.changed.clear();
}

void TCustomADODataSet::InternalPost() {
  TDataSet::InternalPost();
  // Has to come before the first change of rows_, as it copies the state a rollback returns to.
  RememberRowsBeforeTransaction();
  Record& rec = Rec(ActiveBuffer());
  if (GetState() == dsEdit) {
    const TStoreRow row = WriteUpdate(rec);
    // The new row takes the slot of the old one, so the id stays the same and bookmarks to it
    // hold. Its place in the view is kept even if a sorted column has changed.
    rows_[rec.id] = row;
    rec.values.clear();
    rec.changed.clear();
    const int p = PositionOf(rec.id);
    if (p >= 0) cursor_ = p;
    // A record the filter no longer takes leaves the view; the cursor is then on the next one.
    if (p >= 0 && !PassesFilter(row)) {
      view_.erase(view_.begin() + p);
      RebuildPositions();
    }
    return;
  }
  // The framework marks a record started by Append with bfEOF; any other goes in at the cursor.
  PostRecord(rec, rec.flag == bfEOF);
}

void TCustomADODataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
  RememberRowsBeforeTransaction();
  PostRecord(Rec(buffer), append);
}

void TCustomADODataSet::InternalDelete() {
  if (cursor_ < 0 || cursor_ >= static_cast<int>(view_.size())) DatabaseError(SRecordNotFound, this);
  const int id = view_[cursor_];
  RememberRowsBeforeTransaction();
  // The local lists change just after the server has deleted the row; an error here leaves them as
  // they were.
  WriteDelete(id);
  // The cursor keeps its number, which is now that of the following row, or one past the end if
  // the last row was deleted.
  view_.erase(view_.begin() + cursor_);
  // The slot is cleared, not removed: removing it would shift the ids of all later rows. The row
  // itself stays in the store, where a saved state may still point to it.
  rows_[id] = nullptr;
  RebuildPositions();
}

// ---- TADODataSet ----

TADODataSet::TADODataSet(TComponent* owner) : TCustomADODataSet(owner) {}

// Closes here rather than leaving it to the base class, because by then this class's part of the
// object is already destroyed.
TADODataSet::~TADODataSet() { CloseForDestruction(); }

void TADODataSet::Published(TPropBuilder<TADODataSet>& p) {
  p.Str(u"CommandText", &TADODataSet::GetCommandText, &TADODataSet::SetCommandText);
  p.Object(u"Parameters", &TADODataSet::GetParameters, &TADODataSet::SetParameters);
}

void TADODataSet::SetCommandText(const String& value) {
  if (value == commandText_) return;
  // Closed under the old text, so that whatever runs on closing still sees the statement the rows
  // came from.
  if (GetActive()) Close();
  commandText_ = value;
  CommandTextChanged();
}

// ---- TADOQuery ----

TADOQuery::TADOQuery(TComponent* owner) : TCustomADODataSet(owner), sql_(std::make_unique<TStringList>()) {
  // Any edit of the list, line by line or through SetSQL, arrives at SQLChanged, so there is no
  // separate path for a new statement.
  sql_->OnChange = TNotifyEvent(this, &TADOQuery::SQLChanged);
}

// Closing has to happen while sql_ exists: GetCommandText reads it, and it is gone before the base
// destructor runs.
TADOQuery::~TADOQuery() { CloseForDestruction(); }

void TADOQuery::Published(TPropBuilder<TADOQuery>& p) {
  p.Object(u"Parameters", &TADOQuery::GetParameters, &TADOQuery::SetParameters);
  p.Bool(u"ParamCheck", &TADOQuery::GetParamCheck, &TADOQuery::SetParamCheck).Default(1);
  p.Bool(u"Prepared", &TADOQuery::GetPrepared, &TADOQuery::SetPrepared).Default(0);
  p.Object(u"SQL", &TADOQuery::GetSQL, &TADOQuery::SetSQL);
}

void TADOQuery::SetSQL(TStrings* value) { sql_->Assign(value); }

void TADOQuery::SQLChanged(TObject*) {
  // The list has already changed at this point, so an open result no longer belongs to its text
  // and is closed. Each single change does this, and each has the parameters parsed again when
  // parameter checking is on.
  if (GetActive()) Close();
  CommandTextChanged();
}

String TADOQuery::GetCommandText() const {
  String text;
  for (int i = 0; i < sql_->GetCount(); ++i) {
    // The break goes between lines, not after the last one, so a query of one line is returned
    // exactly as it stands.
    if (i > 0) text += u"\r\n";
    text += sql_->Get(i);
  }
  return text;
}

// Runs the statement for its effect, on a closed dataset. The result is the total number of
// affected rows, or -1 when the server reported no count.
Integer TADOQuery::ExecSQL() {
  CheckInactive();
  const Int64 affected = ExecuteStatement(TExecuteMode::Execute);
  rowsAffected_ = static_cast<Integer>(affected);
  return rowsAffected_;
}

// ---- TADOTable ----

TADOTable::TADOTable(TComponent* owner) : TCustomADODataSet(owner) {}

TADOTable::~TADOTable() { CloseForDestruction(); }

void TADOTable::Published(TPropBuilder<TADOTable>& p) {
  p.Bool(u"ReadOnly", &TADOTable::GetReadOnly, &TADOTable::SetReadOnly).Default(0);
  p.Str(u"TableName", &TADOTable::GetTableName, &TADOTable::SetTableName);
}

void TADOTable::SetTableName(const String& value) {
  if (value == tableName_) return;
  if (GetActive()) Close();
  tableName_ = value;
}

bool TADOTable::GetCanModify() const { return !readOnly_ && TCustomADODataSet::GetCanModify(); }

// A plain (schema.)name goes as written, so the server's case folding applies as in any statement;
// anything else is quoted.
String TADOTable::GetCommandText() const {
  // An empty text makes ExecuteStatement report the missing command, instead of sending a select
  // without a table.
  if (tableName_.empty()) return String();
  bool plain = true;
  for (size_t i = 0; i < tableName_.size(); ++i) {
    const Char c = tableName_[i];
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    const bool digit = c >= u'0' && c <= u'9';
    // A digit may not begin a part of the name, and a dot may not stand first or last. So orders2
    // and public.orders go as written, while 2orders, public.2orders and a name with a space are
    // quoted.
    if (!(letter || (digit && i > 0 && tableName_[i - 1] != u'.') ||
          (c == u'.' && i > 0 && i + 1 < tableName_.size())))
      plain = false;
  }
  return u"select * from " + (plain ? tableName_ : QuoteSqlIdentifier(tableName_));
}

KIV_REGISTER_CLASS(TADODataSet);
KIV_REGISTER_CLASS(TADOQuery);
KIV_REGISTER_CLASS(TADOTable);
