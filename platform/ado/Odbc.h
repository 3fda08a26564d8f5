// The thin ODBC layer under the ADO components: environment, connection, statements with bound
// parameters, column descriptions, fetching whole results into the row store, and driver diagnostics
// raised as EADOError. Wide (W) calls throughout: SQLWCHAR is UTF-16, the same as String.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/ado/RowStore.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Variant.h"

// One diagnostic record of the driver.
struct TOdbcDiagnostic {
  String SQLState;
  Integer NativeError = 0;
  String Message;
};

// A failure reported by the driver or the server. Message is what the user reads: for a failure a user
// meets in the course of work (a lost link, a refused right, a conflict with another user, a duplicate
// or a broken reference) a plain Russian sentence alone, the server's own text kept in the diagnostics
// (ServerText); for a refused connection the plain words with the driver's reason under them; for any
// other, the server's text.
class EADOError : public EDatabaseError {
 public:
  explicit EADOError(String message, std::vector<TOdbcDiagnostic> diagnostics = {});
  const std::vector<TOdbcDiagnostic>& Diagnostics() const { return diagnostics_; }
  // The driver's and the server's own text, one line per diagnostic record; Message when there are none.
  String ServerText() const;
  // The first record's state ("42601", "08S01" ...); "" when the error did not come from the driver.
  String SQLState() const;
  // The plain sentence its records' states call for (the one Message carries); empty when none does.
  String PlainText() const;
  // True for the failures that say a table or its columns changed on the server since the program
  // learnt them: a prepared statement's result changed, a column or a table is gone.
  bool IsSchemaChange() const;
  // True for the states that mean the link to the server is gone: class 08, and the server ending the
  // session (57P01 shutdown by the administrator or a terminated backend, 57P02 crash shutdown,
  // 57P03 cannot connect now); and for the driver's words for it under another state (a failed
  // internal savepoint, a dead socket, a server that closed the connection).
  bool IsConnectionLost() const;

 private:
  std::vector<TOdbcDiagnostic> diagnostics_;
};

// The user's text of a failure with these diagnostics: lead (a plain sentence), or the sentence chosen
// by the records' states when lead is empty; without one, the server's text.
String DatabaseErrorText(const std::vector<TOdbcDiagnostic>& diagnostics, const String& serverText,
                         const String& lead = String());

// The driver's column types, grouped the way the datasets map them to fields.
enum class TOdbcTypeClass {
  SmallInt,
  Integer,
  BigInt,
  Bit,
  Real,
  Double,
  Money,
  Numeric,
  Date,
  Time,
  TimeStamp,
  Char,  // 8-bit fixed (the driver's booleans with BoolsAsChar are 8-bit varying)
  VarChar,
  LongVarChar,
  WChar,
  WVarChar,
  WLongVarChar,
  Binary,
  VarBinary,
  LongVarBinary,
  Guid,
  Other,
};

struct TOdbcColumn {
  String Name;
  TOdbcTypeClass TypeClass = TOdbcTypeClass::Other;
  SmallInt SqlType = 0;
  UInt64 Size = 0;     // characters, digits or bytes as the driver reports them
  SmallInt Scale = 0;  // decimal digits
  bool Nullable = true;
  bool AutoIncrement = false;
  String TypeName;    // the server's name: int4, numeric, text, money ...
  String SchemaName;  // of the base table; empty for computed columns
  String TableName;
  String BaseColumnName;
};

// How a parameter is sent. Auto takes the kind from the value; Null values of Auto go as untyped text,
// which lets the server infer the type from the statement. Decimal takes a text value as the exact
// digits it holds ("-12.50", as the server writes them). TimeMicros and DateTimeMicros take an Int64
// count of microseconds as the row store keeps it, so a stored value goes back exactly.
enum class TOdbcParamKind {
  Auto,
  Integer,
  BigInt,
  Float,
  Decimal,
  Boolean,
  Date,
  Time,
  DateTime,
  TimeMicros,
  DateTimeMicros,
  Text,
  Binary
};

struct TOdbcParam {
  Variant Value;
  TOdbcParamKind Kind = TOdbcParamKind::Auto;
};

class TOdbcStatement;

// A lone read whose result has at most this many rows is read in one round trip; a larger one is read
// through a cursor of the server in pieces, the first of this many rows.
constexpr size_t kSmallReadRows = 1000;

class TOdbcConnection {
 public:
  TOdbcConnection();
  ~TOdbcConnection();
  TOdbcConnection(const TOdbcConnection&) = delete;
  TOdbcConnection& operator=(const TOdbcConnection&) = delete;
  // Takes the other's link over (a connection made on another thread); the one held before is closed.
  TOdbcConnection& operator=(TOdbcConnection&& other) noexcept;

  // An ODBC connection string ("DRIVER=...;..." or "DSN=...;..."), never prompting.
  void Connect(const String& connectionString, int loginTimeoutSeconds);
  void Disconnect();
  bool Connected() const { return dbc_ != nullptr; }
  // Whether the driver has found the link broken (after a failed call); false when not connected.
  bool Dead() noexcept;
  // Whether nothing has come from the server since its last answer, told without asking it: the link is
  // then as that answer left it. A server that ended the session has sent its farewell and closed, which
  // shows here. False when the link's socket is not known (a link over a Unix socket).
  bool Quiet() noexcept;

  void SetAutoCommit(bool on);
  bool AutoCommit();
  // For clean-up steps that must not throw: answers whether the driver took the setting.
  bool TrySetAutoCommit(bool on) noexcept;
  void Commit();
  void Rollback();
  String GetCurrentCatalog();
  void SetCurrentCatalog(const String& name);

  // Runs work on this link on a thread of its own and returns at once; every other use of the link (a
  // statement, a transaction call, closing) waits for it first. What the work raises is dropped: it may
  // only make ready what later statements would otherwise make ready themselves.
  void RunAside(std::function<void(TOdbcConnection&)> work);
  // Waits for the work run aside, if any.
  void Settle() noexcept;

  void* Handle() const { return dbc_; }

  // Statements prepared on the server, kept for the link's life: the second time a text runs with the
  // same kinds of parameters it is prepared, and every later time it runs without being parsed and
  // planned again. At most kMaxPrepared are kept, the least used dropped first; all go with the link.
  static constexpr size_t kMaxPrepared = 64;
  size_t PreparedCount() const { return prepared_.size(); }
  // Forgets every prepared statement (after the server said a table changed under one).
  void DropPrepared() noexcept;

 private:
  friend class TOdbcStatement;
  struct Prepared {
    String key;
    void* stmt = nullptr;
    bool busy = false;
    // Left by a link that went while a statement used it: the statement frees it.
    bool orphan = false;
  };
  // The prepared statement of key, taken for use (busy); null the first time a key is seen, when the
  // key's statement is in use already, or when texts are not kept. fresh: not yet prepared.
  std::shared_ptr<Prepared> TakePrepared(const String& key, bool& fresh);
  void GiveBack(const std::shared_ptr<Prepared>& entry) noexcept;
  void Forget(const std::shared_ptr<Prepared>& entry) noexcept;
  void FindSocket() noexcept;

  void* dbc_ = nullptr;
  // The link's socket, to look at without reading (Quiet); -1 when not known.
  int socket_ = -1;
  // Most recently used first.
  std::list<std::shared_ptr<Prepared>> prepared_;
  std::unordered_map<String, std::list<std::shared_ptr<Prepared>>::iterator> preparedByKey_;
  // Keys seen once, not yet prepared; emptied when it grows past its bound.
  std::unordered_set<String> seen_;
  // The query timeout a new statement starts with: the last one a statement was given. The driver
  // sends the server a new statement_timeout whenever a statement's differs from the one before, so
  // a statement that sets none (a probe, a catalog read) takes the last one rather than cost two trips.
  int queryTimeout_ = 0;
  std::future<void> aside_;
};

// A statement handle. Execute runs a text whose parameters are '?' markers; results are walked with
// HasColumns / FetchAll / NextResult.
class TOdbcStatement {
 public:
  explicit TOdbcStatement(TOdbcConnection& connection);
  ~TOdbcStatement();
  TOdbcStatement(const TOdbcStatement&) = delete;
  TOdbcStatement& operator=(const TOdbcStatement&) = delete;

  void SetQueryTimeout(int seconds);
  // A single statement run again on the link with the same kinds of parameters runs prepared.
  void Execute(const String& sql, const std::vector<TOdbcParam>& params);
  // The current result: a row set (columns > 0) or a count of affected rows.
  int ColumnCount();
  Int64 RowCount();
  std::vector<TOdbcColumn> Describe();
  // Reads every row of the current row set into the store, whose columns must have the kinds given.
  void FetchAll(TRowStore& store, std::vector<TStoreRow>& rows);
  // The same with the columns as Describe gave them.
  void FetchAll(TRowStore& store, std::vector<TStoreRow>& rows, std::vector<TOdbcColumn> described);
  // Runs a lone query (SingleQueryText) through a cursor of the server and reads its rows into the
  // store a piece at a time, so that the driver holds one piece, never the whole result; describe gets
  // the columns before the first row is stored. The cursor is closed before it returns, and the
  // transaction it needs ends with it unless the caller's was open.
  void FetchThroughCursor(const String& query, const std::vector<TOdbcParam>& params,
                          const std::function<void(const std::vector<TOdbcColumn>&)>& describe,
                          TRowStore& store, std::vector<TStoreRow>& rows);
  // Moves to the next result; false when there is none.
  bool NextResult();
  void CloseCursor();

 private:
  struct Bound;
  // Blocks of at most maxRows rows: a result known to be short gets buffers its size, not a block's.
  void Bind(Bound& bound, size_t maxRows = SIZE_MAX);
  // Reads the current result's rows through the bound buffers; answers how many.
  size_t FetchBound(TRowStore& store, std::vector<TStoreRow>& rows, Bound& bound);
  void FetchBlock(TRowStore& store, std::vector<TStoreRow>& rows, Bound& bound, size_t count);
  void ReadLongCell(size_t row, int column, Bound& bound, TRowBuilder& builder);
  void ReadConvertedCell(size_t row, int column, Bound& bound, TRowBuilder& builder);
  void ReadDoubtfulMoment(size_t row, int column, Bound& bound, TRowBuilder& builder);

  // Back to the statement's own handle (none until a text runs unprepared); a prepared one goes back
  // to the connection.
  void Release() noexcept;
  // Makes the own handle the one in use, allocating it the first time.
  void UseOwn();
  void ApplyQueryTimeout();

  TOdbcConnection& connection_;
  // The handle in use: the statement's own, or a prepared one of the connection while it is used.
  void* stmt_ = nullptr;
  void* own_ = nullptr;
  std::shared_ptr<TOdbcConnection::Prepared> prepared_;
  int queryTimeout_ = 0;
  // Parameter values must outlive the execution that reads them.
  std::vector<std::string> paramData_;
  std::vector<long> paramLengths_;
};

// The store kind the fetch code writes for a column.
TStoreKind StoreKindOf(const TOdbcColumn& column);
