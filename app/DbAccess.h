// How the accounting's screens and operations reach the database: statements and queries with the
// user's values bound as parameters (a write runs them through app/WriteRunner.h), single rows and
// field reads, and typed numbers as exact decimal values.
#pragma once

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ado/ADODB.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Variant.h"

String TrimmedField(TDataSet* data, const Char* name);
// The field as an integer; null reads as 0.
Integer IntField(TDataSet* data, const Char* name);
// The current row's field as a number; 0 when it is null or the dataset is closed or empty.
double CurrentFloat(TDataSet* data, const Char* name);
Integer CurrentInt(TDataSet* data, const Char* name);

// A number typed by the user as an exact decimal value: empty text is 0, "," or "." the decimal
// point. Raises EConvertError for anything else, a power of ten ("1e15") included: nobody types a
// quantity or a price so, and a slip of the hand must not become a thousand billion.
Variant DecimalValue(const String& typed);
// As DecimalValue, answering false for text that is no number instead of raising.
bool TryDecimalValue(const String& typed, Variant& value);
// A computed amount as an exact decimal value with six places, as the documents store amounts.
Variant DecimalOf(double value);

using TBoundValues = std::initializer_list<std::pair<const Char*, Variant>>;
// Runs sql through command, each ":name" of the text bound to its value.
void RunStatement(TADOCommand* command, const String& sql, TBoundValues values);
// Closes query, binds each ":name" of its text to its value and opens it again.
void OpenWith(TADOQuery* query, TBoundValues values);
// A new query of connection opened with values bound; the caller reads its rows. An INSERT, UPDATE or
// DELETE ... RETURNING that touched no row gives no row.
std::unique_ptr<TADOQuery> OpenRow(TADOConnection* connection, const String& sql, TBoundValues values);
// The first column of the first row that sql gives on connection; Null when it gives no row.
// Ids as an array literal ("{3,5}") for a parameter cast to integer[].
String IdArray(const std::vector<Integer>& ids);
Variant QueryValue(TADOConnection* connection, const String& sql, TBoundValues values);
// Runs an INSERT ... RETURNING id on connection and answers the new row's id.
Integer InsertReturningId(TADOConnection* connection, const String& sql, TBoundValues values);
// A quantity as a column of places decimals stores it, rounded by the database as it rounds on
// writing; Null when that is not above 0 (or value is no number), so that nothing is written that
// would be stored as 0 in one place and as a fraction in another.
Variant StoredQuantity(TADOConnection* connection, const Variant& value, int places);
// The SQL of StoredQuantity's value for the statement's parameter named parameter: the rounded number
// as text, null when not above 0; to read it together with what else a write needs first.
String StoredQuantitySql(const Char* parameter, int places);

// ---- What a numeric column can hold ----

// The refusal of a number that column of table ("schema.table") cannot hold once rounded to its places,
// in Russian and naming the largest value allowed; empty when the number fits, and for a column without
// a declared precision. The column's precision is read from the database once.
String NumberCapacityRefusal(TADOConnection* connection, const String& table, const String& column,
                             const Variant& value);

// The number typed into a box for column of table ("schema.table"), read as the user writes it ("2,5"
// or "2.5"): the refusal in Russian when it is no number (a power of ten, "INF", "NAN", "1.2.3"), is
// below 0, has a fraction where the column holds whole numbers, or is more than the column holds; empty,
// with value set, when it fits.
String ColumnNumberRefusal(TADOConnection* connection, const String& typed, const String& table,
                           const String& column, Variant& value);

// What a form's quantity or price box holds.
enum class TTypedNumber {
  Quantity,     // more than nothing at the places the column keeps
  Price,        // more than nothing at its column's places
  PriceOrZero,  // 0 or more
};
// The form's check of a quantity or a price typed for column of table ("schema.table"), read as the
// user writes it ("2,5" or "2.5"): the refusal in Russian when it is no number, more than the column
// holds, below 0, or (but a price that may be 0) what the column's places round to nothing. Empty,
// with value set to the number as the column stores it, when it is accepted.
String TypedNumberRefusal(TADOConnection* connection, const String& typed, TTypedNumber kind,
                          const String& table, const String& column, Variant& value);

// ---- The writes' discipline against another user (app/EditGuard.h) ----
// Runs sql through command as RunStatement does and answers the number of rows it changed.
Integer RunCounted(TADOCommand* command, const String& sql, TBoundValues values);
