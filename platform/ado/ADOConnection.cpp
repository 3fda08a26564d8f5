// TADOConnection, its error list, the parameters collection and TADOCommand.
#include <algorithm>

#include "platform/ado/ADODB.h"
#include "platform/ado/AdoSql.h"
#include "platform/ado/EarlyConnection.h"
#include "platform/data/DBConsts.h"
#include "platform/data/Params.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

// Raised when a link drops inside a transaction, and again by every later attempt to connect or
// end that transaction until its end has been reported.
const Char* const kTransactionLost = u"Связь с сервером базы данных потеряна, изменения не сохранены.";
const Char* const kConnectionLost =
    u"Связь с сервером базы данных потеряна. Повторите действие: программа подключится заново.";
const Char* const kStatementFailed = u"Изменения не сохранены: одна из команд не выполнена.";
// Starts with a space because it is appended straight to kTransactionLost.
const Char* const kEndTransactionFirst = u" Сначала завершите начатую транзакцию.";

const TTypeInfo* DirectionInfo() {
  static const TTypeInfo info = TTypeInfo::Enum(
      u"TParameterDirection", {u"pdUnknown", u"pdInput", u"pdOutput", u"pdInputOutput", u"pdReturnValue"});
  return &info;
}

const TTypeInfo* AttributeSetInfo() {
  // The element info is static like the set's own, because the set is given its address and
  // outlives this call.
  static const TTypeInfo element =
      TTypeInfo::Enum(u"TParameterAttribute", {u"paSigned", u"paNullable", u"paLong"});
  static const TTypeInfo info = TTypeInfo::Set(u"TParameterAttributes", &element);
  return &info;
}

const TTypeInfo* CursorLocationInfo() {
  static const TTypeInfo info = TTypeInfo::Enum(u"TCursorLocation", {u"clUseServer", u"clUseClient"});
  return &info;
}

const TTypeInfo* IsolationInfo() {
  static const TTypeInfo info =
      TTypeInfo::Enum(u"TIsolationLevel",
                      {u"ilUnspecified", u"ilChaos", u"ilReadUncommitted", u"ilBrowse", u"ilCursorStability",
                       u"ilReadCommitted", u"ilRepeatableRead", u"ilSerializable", u"ilIsolated"});
  return &info;
}

const TTypeInfo* CommandTypeInfo() {
  static const TTypeInfo info = TTypeInfo::Enum(
      u"TCommandType",
      {u"cmdUnknown", u"cmdText", u"cmdTable", u"cmdStoredProc", u"cmdFile", u"cmdTableDirect"});
  return &info;
}

TFieldType FieldTypeOfValue(const Variant& v) {
  // Arrays are sorted out first and go as binary; only scalar values are mapped by their variant
  // type.
  if (v.IsArray()) return ftVarBytes;
  return VarTypeToDataType(VarType(v));
}

// Runs text on a fresh statement and adds up the rows every result affected.
Integer ExecuteCounting(TADOConnection& connection, const String& text, const std::vector<TOdbcParam>& params,
                        Integer timeout) {
  // The link is fetched inside Guard, so a failure while connecting on demand takes the same path
  // as a failure of the statement itself.
  return connection.Guard([&] {
    TOdbcStatement statement(connection.Link());
    statement.SetQueryTimeout(timeout);
    statement.Execute(text, params);
    Int64 total = 0;
    bool any = false;
    do {
      // Results with columns are row sets and add nothing. A batch that updates 3 rows, selects,
      // then deletes 2 gives 3 + 2 = 5.
      if (statement.ColumnCount() == 0) {
        const Int64 count = statement.RowCount();
        // A negative count means the driver knows none, so it must not lower the total.
        if (count >= 0) {
          total += count;
          any = true;
        }
      }
    } while (statement.NextResult());
    // Minus one says that no result reported a count, which differs from 0, where a statement ran
    // and touched no rows.
    return any ? static_cast<Integer>(total) : -1;
  });
}

}  // namespace

// Chooses how a value is bound from the declared field type alone. A type not listed, ftUnknown
// included, falls to Auto.
TOdbcParamKind ParamKindOf(TFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftShortint:
    case ftByte:
      return TOdbcParamKind::Integer;
    case ftLargeint:
    // An unsigned 32-bit value can reach 4294967295, past the signed limit of 2147483647, so it
    // needs the wider kind.
    case ftLongWord:
      return TOdbcParamKind::BigInt;
    case ftFloat:
    case TFieldType::ftSingle:
    case TFieldType::ftExtended:
      return TOdbcParamKind::Float;
    // Money goes as exact decimal text, never through a double.
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
      return TOdbcParamKind::Decimal;
    case ftBoolean:
      return TOdbcParamKind::Boolean;
    case ftDate:
      return TOdbcParamKind::Date;
    case ftTime:
      return TOdbcParamKind::Time;
    case ftDateTime:
    case ftTimeStamp:
      return TOdbcParamKind::DateTime;
    case ftString:
    case ftWideString:
    case ftFixedChar:
    case ftFixedWideChar:
    case ftMemo:
    case ftWideMemo:
    case ftFmtMemo:
    case ftGuid:
      return TOdbcParamKind::Text;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
      return TOdbcParamKind::Binary;
    default:
      return TOdbcParamKind::Auto;
  }
}

// Quotes each dot-separated part by itself and doubles quotes inside it: dbo.Orders becomes
// "dbo"."Orders", and a"b becomes "a""b". Every dot separates, so a name that itself contains a
// dot cannot be passed. An empty name gives a pair of quotes.
String QuoteSqlIdentifier(const String& name) {
  String out;
  size_t start = 0;
  for (;;) {
    const size_t dot = name.find(u'.', start);
    const String part = name.substr(start, dot == String::npos ? String::npos : dot - start);
    // After the first part out holds at least its two quotes, so this test adds a dot before every
    // later part, even after an empty one.
    if (!out.empty()) out += u'.';
    out += u'"';
    for (Char c : part) {
      out += c;
      if (c == u'"') out += u'"';
    }
    out += u'"';
    if (dot == String::npos) break;
    start = dot + 1;
  }
  return out;
}

// ---- TADOErrors ----

const TADOErrorItem& TADOErrors::GetItem(int index) const {
  if (index < 0 || index >= GetCount()) throw EListError(Format(u"List index out of bounds (%d)", {index}));
  return items_[index];
}

// Replaces the list with the diagnostics of one error, in their order. Number and NativeError both
// carry the driver's native code.
void TADOErrors::Assign(const EADOError& error) {
  items_.clear();
  for (const TOdbcDiagnostic& d : error.Diagnostics()) {
    TADOErrorItem item;
    item.Description = d.Message;
    item.SQLState = d.SQLState;
    item.NativeError = d.NativeError;
    item.Number = d.NativeError;
    item.Source = u"ODBC";
    items_.push_back(std::move(item));
  }
  // An error raised by the program itself may carry no diagnostics; its message then becomes the
  // single entry, so the list is not empty after a failure.
  if (items_.empty()) items_.push_back(TADOErrorItem{error.Message(), String(), 0, 0, String()});
}

// ---- TParameter / TParameters ----

TParameter::TParameter(TCollection* collection) : TCollectionItem(collection) {}

void TParameter::Published(TPropBuilder<TParameter>& p) {
  p.Str(u"Name", &TParameter::GetName, &TParameter::SetName);
  p.Set(u"Attributes", AttributeSetInfo(), &TParameter::GetAttributes, &TParameter::SetAttributes).Default(0);
  p.Enum(u"DataType", FieldTypeInfo(), &TParameter::GetDataType, &TParameter::SetDataType).Default(ftUnknown);
  p.Enum(u"Direction", DirectionInfo(), &TParameter::GetDirection, &TParameter::SetDirection)
      .Default(pdInput);
  p.Int(u"NumericScale", &TParameter::GetNumericScale, &TParameter::SetNumericScale).Default(0);
  p.Int(u"Precision", &TParameter::GetPrecision, &TParameter::SetPrecision).Default(0);
  p.Int(u"Size", &TParameter::GetSize, &TParameter::SetSize).Default(0);
  p.Var(u"Value", &TParameter::GetValue, &TParameter::SetValue);
}

// The first value settles an undeclared type and later values leave it alone: after an integer, a
// string is stored but the type stays the integer's. Set the type explicitly when the first value
// may mislead.
void TParameter::SetValue(const Variant& value) {
  value_ = value;
  if (dataType_ == ftUnknown) dataType_ = FieldTypeOfValue(value);
}

// Copies the fields directly instead of through the setters, so a type still unknown in the source
// stays unknown here and is not derived from the value.
void TParameter::Assign(TPersistent* source) {
  if (auto* p = dynamic_cast<TParameter*>(source)) {
    name_ = p->name_;
    dataType_ = p->dataType_;
    direction_ = p->direction_;
    attributes_ = p->attributes_;
    size_ = p->size_;
    precision_ = p->precision_;
    numericScale_ = p->numericScale_;
    value_ = p->value_;
    return;
  }
  TCollectionItem::Assign(source);
}

TParameters::TParameters(TPersistent* owner) : TOwnedCollection(owner, TParameter::StaticClass()) {}

TParameter* TParameters::AddParameter() { return static_cast<TParameter*>(Add()); }

// The type is set before the value, so SetValue derives one only when the caller passes ftUnknown.
// Names are not checked for duplicates, and lookups by name then find the first.
TParameter* TParameters::CreateParameter(const String& name, TFieldType dataType,
                                         TParameterDirection direction, Integer size, const Variant& value) {
  TParameter* p = AddParameter();
  p->SetName(name);
  p->SetDataType(dataType);
  p->SetDirection(direction);
  p->SetSize(size);
  p->SetValue(value);
  return p;
}

// Ignores case and returns the first match, or null for none.
TParameter* TParameters::FindParam(const String& name) const {
  for (int i = 0; i < GetCount(); ++i)
    if (SameText(GetItem(i)->GetName(), name)) return GetItem(i);
  return nullptr;
}

TParameter* TParameters::ParamByName(const String& name) const {
  TParameter* p = FindParam(name);
  if (!p) {
    // An owner that is no component gives null here, and the error is then raised without naming
    // one.
    const auto* component = dynamic_cast<const TComponent*>(GetOwner());
    DatabaseErrorFmt(SParameterNotFound, {name}, component);
  }
  return p;
}

// Takes names separated by semicolons. One name gives its plain value, several give an array in
// the order named; blank entries are skipped and an unknown name raises.
Variant TParameters::GetParamValues(const String& names) const {
  std::vector<String> list;
  size_t start = 0;
  while (start <= names.size()) {
    // With no semicolon left, find returns npos and min cuts it to the length. For "A;B" the ends
    // are 1 and 3, start then becomes 4, past the size of 3, and the loop stops.
    const size_t end = std::min(names.find(u';', start), names.size());
    const String name = Trim(names.substr(start, end - start));
    if (!name.empty()) list.push_back(name);
    start = end + 1;
  }
  if (list.size() == 1) return ParamByName(list[0])->GetValue();
  std::vector<Variant> values;
  for (const String& n : list) values.push_back(ParamByName(n)->GetValue());
  return VarArrayOf(values);
}

// The counterpart of GetParamValues, splitting the names in the same way. Values are taken by
// index from 0, counting only the names that are not blank.
void TParameters::SetParamValues(const String& names, const Variant& values) {
  std::vector<String> list;
  size_t start = 0;
  while (start <= names.size()) {
    const size_t end = std::min(names.find(u';', start), names.size());
    const String name = Trim(names.substr(start, end - start));
    if (!name.empty()) list.push_back(name);
    start = end + 1;
  }
  // A single name receives the whole variant, even an array, which is how a binary value can be
  // set here.
  if (list.size() == 1) {
    ParamByName(list[0])->SetValue(values);
    return;
  }
  for (size_t i = 0; i < list.size(); ++i)
    ParamByName(list[i])->SetValue(values.GetElement(static_cast<int>(i)));
}

// Returns the statement text prepared for the driver. With doCreate the collection is also matched
// to the statement: one parameter per distinct name, in order of first appearance.
String TParameters::ParseSQL(const String& sql, bool doCreate) {
  const TParsedSql parsed = ParseSqlParameters(sql);
  if (!doCreate) return parsed.Text;
  std::vector<String> unique;
  for (const String& n : parsed.Names) {
    bool seen = false;
    // Names differing only in case are one parameter: x, Y, X leaves x and Y.
    for (const String& u : unique) seen = seen || SameText(u, n);
    if (!seen) unique.push_back(n);
  }
  bool same = unique.size() == static_cast<size_t>(GetCount());
  for (size_t i = 0; same && i < unique.size(); ++i)
    same = SameText(GetItem(static_cast<int>(i))->GetName(), unique[i]);
  // When names and order already match, nothing is rebuilt, so pointers to the parameters stay
  // valid along with their types and values.
  if (same) return parsed.Text;
  // Keep what the old parameters of the same names held.
  BeginUpdate();
  TryFinally(
      [&] {
        // Clear frees the old parameters, so their contents are copied to a temporary collection
        // first.
        TParameters saved(nullptr);
        saved.Assign(this);
        Clear();
        for (const String& n : unique) {
          TParameter* p = AddParameter();
          if (TParameter* before = saved.FindParam(n)) p->Assign(before);
          // Set after Assign, which has copied the old name: the spelling in the new statement
          // wins.
          p->SetName(n);
        }
      },
      [this] { EndUpdate(); });
  return parsed.Text;
}

// ---- TADOConnection ----

TADOConnection::TADOConnection(TComponent* owner) : TComponent(owner) {}

// The loop relies on each dataset unregistering itself when its connection is set to null;
// otherwise dataSets_ would never empty. DoDisconnect is called directly, so no disconnect events
// are raised from the destructor.
TADOConnection::~TADOConnection() {
  while (!dataSets_.empty()) dataSets_.back()->SetConnection(nullptr);
  // With the datasets gone nothing here raises: the rollback's own failure is handled inside, and
  // disconnecting does not raise.
  DoDisconnect();
}

void TADOConnection::Published(TPropBuilder<TADOConnection>& p) {
  p.Str(u"ConnectionString", &TADOConnection::GetConnectionString, &TADOConnection::SetConnectionString);
  p.Int(u"CommandTimeout", &TADOConnection::GetCommandTimeout, &TADOConnection::SetCommandTimeout)
      .Default(30);
  p.Bool(u"Connected", &TADOConnection::GetConnected, &TADOConnection::SetConnected).Default(0);
  p.Int(u"ConnectionTimeout", &TADOConnection::GetConnectionTimeout, &TADOConnection::SetConnectionTimeout)
      .Default(15);
  p.Enum(u"CursorLocation", CursorLocationInfo(), &TADOConnection::GetCursorLocation,
         &TADOConnection::SetCursorLocation)
      .Default(clUseClient);
  p.Str(
      u"DefaultDatabase", [](const TADOConnection* c) { return c->defaultDatabase_; },
      &TADOConnection::SetDefaultDatabase);
  p.Enum(u"IsolationLevel", IsolationInfo(), &TADOConnection::GetIsolationLevel,
         &TADOConnection::SetIsolationLevel)
      .Default(ilCursorStability);
  p.Bool(u"KeepConnection", &TADOConnection::GetKeepConnection, &TADOConnection::SetKeepConnection)
      .Default(1);
  p.Bool(u"LoginPrompt", &TADOConnection::GetLoginPrompt, &TADOConnection::SetLoginPrompt).Default(1);
  p.Str(u"Provider", &TADOConnection::GetProvider, &TADOConnection::SetProvider);
  p.Event(u"AfterConnect", &TADOConnection::AfterConnect);
  p.Event(u"AfterDisconnect", &TADOConnection::AfterDisconnect);
  p.Event(u"BeforeConnect", &TADOConnection::BeforeConnect);
  p.Event(u"BeforeDisconnect", &TADOConnection::BeforeDisconnect);
  p.Event(u"OnConnectComplete", &TADOConnection::OnConnectComplete, u"TConnectErrorEvent");
}

bool TADOConnection::GetConnected() const {
  // While loading, the stored wish is reported, because the link is not opened before Loaded.
  if (GetComponentState().Contains(csLoading)) return streamedConnected_;
  return link_.Connected();
}

void TADOConnection::SetConnected(bool value) {
  if (GetComponentState().Contains(csLoading)) {
    // Only remembered here: the connection string and other settings may not have been read yet.
    streamedConnected_ = value;
    return;
  }
  if (value)
    Open();
  else
    Close();
}

void TADOConnection::Loaded() {
  TComponent::Loaded();
  if (streamedConnected_) Open();
}

void TADOConnection::Open() {
  if (link_.Connected()) return;
  // Connecting again would let the caller's next statements run outside the transaction it thinks
  // is open; it must end that one first.
  if (transactionLost_) throw EADOError(String(kTransactionLost) + kEndTransactionFirst);
  DoConnect(nullptr);
}

// Connects with the given login in place of any in the connection string: other pairs are kept,
// UID and PWD are dropped and added anew at the end. The text is built before BeforeConnect runs,
// so a handler's change to the connection string does not affect this attempt.
void TADOConnection::Open(const String& userId, const String& password) {
  if (link_.Connected()) return;
  TConnectionPairs pairs = ParseConnectionString(OdbcConnectionString(connectionString_));
  String text;
  for (const auto& [key, value] : pairs)
    if (!SameText(key, u"UID") && !SameText(key, u"PWD"))
      text += key + u"=" + QuoteConnectionValue(value) + u";";
  text += u"UID=" + QuoteConnectionValue(userId) + u";PWD=" + QuoteConnectionValue(password) + u";";
  DoConnect(&text);
}

// Makes the link from text, or from the connection string when text is null. A failure is recorded
// in the error list, reported to OnConnectComplete and raised again; AfterConnect runs only on
// success.
void TADOConnection::DoConnect(const String* text) {
  if (BeforeConnect) BeforeConnect(this);
  errors_.Clear();
  TEventStatus status = esOK;
  // A handler of BeforeConnect may still change the connection string.
  const String connectWith = text ? *text : connectionString_;
  try {
    if (Trim(connectWith).empty()) throw EADOError(u"Не задана строка подключения к базе данных.");
    const String odbcString = OdbcConnectionString(connectWith);
    // A link made ahead of time for the same string is taken over if there is one; a new one is
    // made only otherwise.
    if (!TakeEarlyConnection(odbcString, connectionTimeout_, link_))
      link_.Connect(odbcString, connectionTimeout_);
    // Switching is skipped when the link is already in that database.
    if (!defaultDatabase_.empty() && !SameText(defaultDatabase_, link_.GetCurrentCatalog()))
      link_.SetCurrentCatalog(defaultDatabase_);
  } catch (EADOError& e) {
    // The link may be up when switching the database fails; it must not remain open in the wrong
    // one. The lost_ flag and linkString_ are untouched, so a failed reconnect can be tried again
    // with the same string.
    link_.Disconnect();
    errors_.Assign(e);
    status = esErrorsOccured;
    if (OnConnectComplete) OnConnectComplete(this, &e, status);
    throw;
  }
  // The state is reset before the events, so that a handler running statements finds a connection
  // ready for use.
  inTransaction_ = false;
  lost_ = false;
  // Kept so that Link can reconnect after a loss with the login that was really used.
  linkString_ = connectWith;
  // Catalog rows and notes on large reads belong to the previous link and may not fit the database
  // now connected.
  catalog_.clear();
  largeReads_.clear();
  if (OnConnectComplete) OnConnectComplete(this, nullptr, status);
  if (AfterConnect) AfterConnect(this);
}

void TADOConnection::Close() {
  // A lost link is already disconnected but still has to be closed: datasets are open and the loss
  // flags are set.
  if (!link_.Connected() && !lost_) return;
  if (BeforeDisconnect) BeforeDisconnect(this);
  DoDisconnect();
  if (AfterDisconnect) AfterDisconnect(this);
}

void TADOConnection::DoDisconnect() {
  // Walks a copy, since a dataset may register or unregister while it closes. The datasets close
  // before the link they read from goes.
  for (TCustomADODataSet* d : std::vector<TCustomADODataSet*>(dataSets_)) d->Close();
  // Closing abandons an open transaction: disconnecting rolls it back (the server discards it in
  // any case when the session ends).
  inTransaction_ = false;
  // Clearing this lets Open work again, so closing is another way out of a lost transaction.
  transactionLost_ = false;
  lost_ = false;
  link_.Disconnect();
}

// Drops the dead link and always throws. The inTransaction_ flag stays set on purpose: the caller
// still has to commit or roll back, and until then Open and Link refuse to connect.
void TADOConnection::ConnectionLost(const EADOError& error) {
  link_.Disconnect();
  lost_ = true;
  transactionLost_ = inTransaction_;
  throw EADOError(DatabaseErrorText(error.Diagnostics(), error.ServerText(),
                                    inTransaction_ ? kTransactionLost : kConnectionLost),
                  error.Diagnostics());
}

String TADOConnection::GetDefaultDatabase() const {
  // The live link is asked first, since a statement may have switched databases. When closed, the
  // property comes before the DATABASE entry of the connection string.
  if (link_.Connected()) return const_cast<TOdbcConnection&>(link_).GetCurrentCatalog();
  if (!defaultDatabase_.empty()) return defaultDatabase_;
  const TConnectionPairs pairs = ParseConnectionString(OdbcConnectionString(connectionString_));
  return ConnectionValue(pairs, u"DATABASE");
}

void TADOConnection::SetDefaultDatabase(const String& value) {
  defaultDatabase_ = value;
  // An empty value changes nothing on a live link; any other is applied now and again by each
  // later DoConnect.
  if (link_.Connected() && !value.empty()) Guard([&] { link_.SetCurrentCatalog(value); });
}

// Gives a connected link, connecting on demand, so statements need no Open before them.
TOdbcConnection& TADOConnection::Link() {
  if (link_.Connected()) return link_;
  if (transactionLost_) throw EADOError(String(kTransactionLost) + kEndTransactionFirst);
  // After a loss: the same string the lost link was made with (Open with a login included).
  if (lost_)
    DoConnect(&linkString_);
  else
    DoConnect(nullptr);
  return link_;
}

Integer TADOConnection::BeginTrans() {
  if (inTransaction_)
    throw EADOError(u"A transaction is already active; nested transactions are not supported");
  Guard([&] {
    TOdbcConnection& link = Link();
    // The driver sends BEGIN only with the first statement; a link that may have been dropped is asked
    // now, so that the loss is found before the caller has done any work in the transaction.
    if (!link.Quiet()) {
      // The probe is gone before autocommit is switched off, so it runs outside the transaction.
      TOdbcStatement probe(link);
      probe.Execute(u"select 1", {});
    }
    link.SetAutoCommit(false);
  });
  // Set only once the link is ready. A loss found by the probe is therefore reported as a plain
  // connection loss, with no transaction left for the caller to end.
  inTransaction_ = true;
  statementFailed_ = false;
  return 1;
}

void TADOConnection::CommitTrans() {
  // The server ends a spoilt transaction's COMMIT as a rollback and answers as if it had saved.
  if (inTransaction_ && statementFailed_) {
    // If the rollback fails too, this call raises that error and the message below is not reached.
    // Either way the datasets are told that nothing was saved.
    EndTransaction(false);
    throw EADOError(kStatementFailed);
  }
  EndTransaction(true);
}

void TADOConnection::RollbackTrans() { EndTransaction(false); }

// Ends on the server first, then clears the flags, tells the datasets and only then raises.
// Raising earlier would leave inTransaction_ set and the datasets uninformed.
void TADOConnection::EndTransaction(bool commit) {
  if (!inTransaction_) throw EADOError(u"No transaction is active");
  std::optional<EADOError> failure = EndOnServer(commit);
  // However it ended, the transaction is over, and the datasets learn whether what they wrote in it
  // was saved.
  inTransaction_ = false;
  transactionLost_ = false;
  // A rollback passes false even when it succeeds. A copy is walked in case a dataset unregisters
  // during the call.
  for (TCustomADODataSet* d : std::vector<TCustomADODataSet*>(dataSets_))
    d->TransactionEnded(commit && !failure);
  if (failure) throw *failure;
}

// Returns the failure instead of throwing, so that EndTransaction can finish its work. After a
// loss nothing is sent, and a rollback reports the loss just as a commit does.
std::optional<EADOError> TADOConnection::EndOnServer(bool commit) {
  if (transactionLost_) return EADOError(kTransactionLost);
  try {
    EndOnLink(commit);
  } catch (const EADOError& e) {
    // Raised by EndTransaction once the datasets have been told.
    return e;
  }
  return std::nullopt;
}

void TADOConnection::EndOnLink(bool commit) {
  Guard([&] {
    // Back to autocommit whether the end worked or not; a link that cannot even do that is closed,
    // so that the next operation starts on a fresh one.
    auto autoCommit = MakeScopeExit([this] {
      if (link_.Connected() && !link_.TrySetAutoCommit(true)) {
        link_.Disconnect();
        // With this set, Link reconnects using linkString_, and Close still does its full work.
        lost_ = true;
      }
    });
    if (commit)
      link_.Commit();
    else
      link_.Rollback();
  });
}

Integer TADOConnection::Execute(const String& commandText) {
  // Gives the total of affected rows, or -1 when no result reported a count.
  return ExecuteCounting(*this, commandText, {}, commandTimeout_);
}

void TADOConnection::Execute(const String& commandText, Integer& recordsAffected) {
  recordsAffected = Execute(commandText);
}

// To be called when table structures change: both the kept catalog rows and the prepared
// statements may describe the old ones. Notes on large reads stay.
void TADOConnection::ForgetSchema() noexcept {
  catalog_.clear();
  link_.DropPrepared();
}

// The pointer leads into the map, so it must not be held across KeepCatalog, ForgetSchema or a
// reconnect, which can clear it. Null means the key is not kept.
const std::vector<std::vector<String>>* TADOConnection::KeptCatalog(const String& key) const {
  const auto found = catalog_.find(key);
  return found == catalog_.end() ? nullptr : &found->second;
}

void TADOConnection::KeepCatalog(const String& key, std::vector<std::vector<String>> rows) {
  // Bounded by the tables a session opens; a program that opens more reads the catalog again.
  if (catalog_.size() >= 512) catalog_.clear();
  catalog_[key] = std::move(rows);
}

void TADOConnection::SetLargeRead(const String& query, bool large) {
  if (!large) {
    largeReads_.erase(query);
    return;
  }
  // At 256 entries the whole set is dropped before the new query goes in, leaving just that one;
  // forgotten queries must be noted again.
  if (largeReads_.size() >= 256) largeReads_.clear();
  largeReads_.insert(query);
}

void TADOConnection::RegisterDataSet(TCustomADODataSet* dataSet) {
  // Registering twice has no effect, so each dataset is closed and notified once.
  if (std::find(dataSets_.begin(), dataSets_.end(), dataSet) == dataSets_.end()) dataSets_.push_back(dataSet);
}

void TADOConnection::UnregisterDataSet(TCustomADODataSet* dataSet) {
  dataSets_.erase(std::remove(dataSets_.begin(), dataSets_.end(), dataSet), dataSets_.end());
}

// ---- TADOCommand ----

TADOCommand::TADOCommand(TComponent* owner)
    : TComponent(owner), parameters_(std::make_unique<TParameters>(this)) {}

// Withdraws the free notification, so the connection does not later call a command that is gone.
TADOCommand::~TADOCommand() { SetConnection(nullptr); }

void TADOCommand::Published(TPropBuilder<TADOCommand>& p) {
  p.Str(u"CommandText", &TADOCommand::GetCommandText, &TADOCommand::SetCommandText);
  p.Int(u"CommandTimeout", &TADOCommand::GetCommandTimeout, &TADOCommand::SetCommandTimeout).Default(30);
  p.Enum(u"CommandType", CommandTypeInfo(), &TADOCommand::GetCommandType, &TADOCommand::SetCommandType)
      .Default(cmdText);
  p.Object(u"Connection", &TADOCommand::GetConnection, &TADOCommand::SetConnection);
  p.Bool(u"ParamCheck", &TADOCommand::GetParamCheck, &TADOCommand::SetParamCheck).Default(1);
  p.Object(u"Parameters", &TADOCommand::GetParameters, &TADOCommand::SetParameters);
  p.Bool(u"Prepared", &TADOCommand::GetPrepared, &TADOCommand::SetPrepared).Default(0);
}

void TADOCommand::SetConnection(TADOConnection* value) {
  // Setting the same connection again must not ask for a second notification.
  if (connection_ == value) return;
  if (connection_) connection_->RemoveFreeNotification(this);
  connection_ = value;
  if (connection_) connection_->FreeNotification(this);
}

void TADOCommand::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // Cleared directly: SetConnection would call back into a connection that is being destroyed.
  if (operation == opRemove && component == connection_) connection_ = nullptr;
}

void TADOCommand::SetCommandText(const String& value) {
  commandText_ = value;
  // While loading, the text leaves the collection alone, as Parameters is published and read by
  // itself. Otherwise parameters whose names remain keep their types and values.
  if (paramCheck_ && !GetComponentState().Contains(csLoading)) parameters_->ParseSQL(value, true);
}

// Copies the contents; the caller keeps its own collection.
void TADOCommand::SetParameters(TParameters* value) { parameters_->Assign(value); }

// Parses the text anew on each call and binds by position. With ParamCheck off the text goes as it
// stands and no parameters are sent.
Integer TADOCommand::Execute() {
  if (!connection_) DatabaseError(u"Missing Connection or ConnectionString", this);
  const TParsedSql parsed = paramCheck_ ? ParseSqlParameters(commandText_) : TParsedSql{commandText_, {}};
  std::vector<TOdbcParam> params;
  // Names holds one entry per occurrence, so a parameter used twice in the text is bound twice
  // from the same object. A name without a parameter raises before anything is sent.
  for (const String& name : parsed.Names) {
    const TParameter* p = parameters_->ParamByName(name);
    params.push_back(TOdbcParam{p->GetValue(), ParamKindOf(p->GetDataType())});
  }
  return ExecuteCounting(*connection_, parsed.Text, params, commandTimeout_);
}

void TADOCommand::Execute(Integer& recordsAffected) { recordsAffected = Execute(); }

Integer TADOCommand::Execute(const Variant& parameters) {
  if (parameters.IsArray()) {
    const int low = VarArrayLowBound(parameters, 1);
    const int high = VarArrayHighBound(parameters, 1);
    // Values go to parameters by position from the array's low bound, and the shorter side ends
    // the loop. With bounds 0 to 2 and two parameters, i = 0 and 1 are set and the third value is
    // ignored; parameters without a value keep theirs.
    for (int i = low; i <= high && i - low < parameters_->GetCount(); ++i)
      parameters_->GetItem(i - low)->SetValue(parameters.GetElement(i));
  } else if (!parameters.IsEmpty() && parameters_->GetCount() > 0) {
    // A single value goes to the first parameter; an empty variant changes none.
    parameters_->GetItem(0)->SetValue(parameters);
  }
  return Execute();
}

KIV_REGISTER_CLASS(TADOConnection);
KIV_REGISTER_CLASS(TADOCommand);
