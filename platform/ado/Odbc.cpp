// The ODBC layer: handles, diagnostics, parameter binding and block fetching into the row store.
#include "platform/ado/Odbc.h"

#include <dirent.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>

#include "platform/ado/AdoSql.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SqlTimeStamp.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"

static_assert(sizeof(SQLWCHAR) == sizeof(Char), "the driver manager must use 2-byte SQLWCHAR");
static_assert(sizeof(SQLLEN) == sizeof(long));

namespace {

SQLWCHAR* W(const String& s) { return reinterpret_cast<SQLWCHAR*>(const_cast<Char*>(s.c_str())); }

String FromW(const SQLWCHAR* s, size_t chars) { return String(reinterpret_cast<const Char*>(s), chars); }

std::vector<TOdbcDiagnostic> ReadDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::vector<TOdbcDiagnostic> out;
  if (!handle) return out;
  for (SQLSMALLINT i = 1;; ++i) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRecW(type, handle, i, state, &native, nullptr, 0, &length);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
    std::vector<SQLWCHAR> text(static_cast<size_t>(length) + 1);
    rc = SQLGetDiagRecW(type, handle, i, state, &native, text.data(), static_cast<SQLSMALLINT>(text.size()),
                        &length);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
    TOdbcDiagnostic d;
    d.SQLState = FromW(state, 5);
    d.NativeError = native;
    d.Message = Trim(FromW(text.data(), std::min<size_t>(length, text.size() - 1)));
    out.push_back(std::move(d));
  }
  return out;
}

String JoinedText(const std::vector<TOdbcDiagnostic>& diags) {
  String text;
  for (const TOdbcDiagnostic& d : diags) {
    if (!text.empty()) text += u"\n";
    text += d.Message;
  }
  return text;
}

bool LinkLostState(const String& state) {
  return (state.size() >= 2 && state[0] == u'0' && state[1] == u'8') || state == u"57P01" ||
         state == u"57P02" || state == u"57P03";
}

// The driver reports some ways of losing the link as HY000 or with no state of their own: a savepoint
// it sets before a statement inside a transaction that finds the session gone, a dead socket, the
// client library's own words for a server that went away.
bool SaysLinkLost(const String& message) {
  static const Char* const kWords[] = {
      u"internal savepoint failed",      u"connection has been lost",
      u"due to the connection lost",     u"connection dead",
      u"server closed the connection",   u"no connection to the server",
      u"could not receive data from",    u"could not send data to",
      u"connection to server was lost",  u"ssl syscall error",
      u"ssl connection has been closed", u"no response from the backend",
      u"terminating connection due to",
  };
  const String lower = LowerCase(message);
  return std::any_of(std::begin(kWords), std::end(kWords),
                     [&](const Char* words) { return lower.find(words) != String::npos; });
}

bool LinkLost(const TOdbcDiagnostic& d) { return LinkLostState(d.SQLState) || SaysLinkLost(d.Message); }

// The server refuses to run a prepared statement whose result's columns a change of a table altered.
bool TableChangedUnderPrepared(const TOdbcDiagnostic& d) {
  return d.SQLState == u"0A000" &&
         LowerCase(d.Message).find(u"cached plan must not change result type") != String::npos;
}

// The plain sentence for the failures a user meets in the course of work, by the server's state.
String PlainWords(const std::vector<TOdbcDiagnostic>& diags) {
  for (const TOdbcDiagnostic& d : diags) {
    const String& state = d.SQLState;
    // The server ends a session left in an open transaction too long; it is a lost link all the same,
    // but the user is told why.
    if (state == u"25P03")
      return u"Сервер базы данных закрыл подключение: транзакция слишком долго оставалась незавершённой. "
             u"Действие не выполнено; перезапустите программу.";
    if (LinkLost(d)) return u"Связь с сервером базы данных потеряна.";
    if (state == u"42501") return u"Недостаточно прав: сервер базы данных не разрешает вам это действие.";
    if (state == u"40001" || state == u"40P01")
      return u"Эти данные в то же время изменяет другой пользователь. Повторите действие.";
    // lock_timeout: the rows or the lock an action needs are held by another session for longer than
    // the server waits.
    if (state == u"55P03")
      return u"Данные, которые нужны для этого действия, занял другой пользователь и долго не отпускает: "
             u"сервер перестал ждать, действие не выполнено. Повторите его позже.";
    // statement_timeout, or a cancel by an administrator.
    if (state == u"57014")
      return u"Сервер базы данных прервал операцию: она шла слишком долго. Действие не выполнено; повторите "
             u"его позже.";
    if (TableChangedUnderPrepared(d))
      return u"Таблица, с которой работает это действие, изменилась на сервере, пока программа работала. "
             u"Действие не выполнено; повторите его.";
    if (state == u"23505") return u"Такая запись уже есть, а повторяться это значение не может.";
    if (state == u"22003") return u"Число слишком большое для этой записи.";
    if (state == u"23503")
      return u"Запись связана с другими данными: нельзя удалить запись, на которую они ссылаются, и нельзя "
             u"сослаться на запись, которой нет.";
  }
  return String();
}

// The plain sentence for a connection the server or the network refused. The driver reports every
// refusal as 08001, so the server's own words (after "FATAL:") tell a refusal from no answer.
String ConnectRefusalWords(const std::vector<TOdbcDiagnostic>& diags) {
  const String lead = u"Не удалось подключиться к базе данных: ";
  auto says = [&](const Char* part) {
    return std::any_of(diags.begin(), diags.end(),
                       [&](const TOdbcDiagnostic& d) { return d.Message.find(part) != String::npos; });
  };
  auto state = [&](const Char* s) {
    return std::any_of(diags.begin(), diags.end(), [&](const TOdbcDiagnostic& d) { return d.SQLState == s; });
  };
  if (state(u"28P01") || state(u"28000") || says(u"authentication failed") || says(u"no pg_hba.conf entry"))
    return lead + u"сервер не принял имя пользователя или пароль.";
  if (state(u"3D000") || (says(u"database \"") && says(u"\" does not exist")))
    return lead + u"на сервере нет такой базы данных.";
  if (state(u"53300") || says(u"too many clients"))
    return lead + u"на сервере сейчас слишком много подключений. Повторите позже.";
  if (state(u"57P03") || says(u"the database system is"))
    return lead + u"сервер запускается или останавливается. Повторите позже.";
  if (state(u"IM002") || state(u"IM003")) return lead + u"не найден источник данных ODBC или его драйвер.";
  if (says(u"FATAL:")) return lead + u"сервер отказал в подключении.";
  return u"Не удалось подключиться к серверу базы данных: он не отвечает или недоступен по сети.";
}

[[noreturn]] void Fail(SQLSMALLINT type, SQLHANDLE handle, const String& fallback) {
  std::vector<TOdbcDiagnostic> diags = ReadDiagnostics(type, handle);
  String server = JoinedText(diags);
  if (server.empty()) server = fallback;
  String message = DatabaseErrorText(diags, server);
  throw EADOError(std::move(message), std::move(diags));
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const Char* what) {
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA) return;
  Fail(type, handle, String(what) + u" failed");
}

// A result is read whole: the driver keeps every cell in a block of its own and the row store copies
// them into its arena, tens of megabytes for a large query. By default the allocator maps large blocks
// apart and hands freed memory back to the system, so every open touches fresh pages again, and on a
// virtual machine a first touch costs more than reading the row. Kept memory is reused by the next open.
void KeepFreedMemoryForReuse() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

// One environment for the process, made on first use.
SQLHENV Environment() {
  static SQLHENV env = [] {
    KeepFreedMemoryForReuse();
    SQLHENV h = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
      throw EADOError(u"Cannot allocate the ODBC environment");
    SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return h;
  }();
  return env;
}

TOdbcTypeClass ClassOf(SQLSMALLINT sqlType, const String& typeName) {
  if (SameText(typeName, u"money")) return TOdbcTypeClass::Money;
  switch (sqlType) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
      return TOdbcTypeClass::SmallInt;
    case SQL_INTEGER:
      return TOdbcTypeClass::Integer;
    case SQL_BIGINT:
      return TOdbcTypeClass::BigInt;
    case SQL_BIT:
      return TOdbcTypeClass::Bit;
    case SQL_REAL:
      return TOdbcTypeClass::Real;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return TOdbcTypeClass::Double;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      return TOdbcTypeClass::Numeric;
    case SQL_TYPE_DATE:
    case SQL_DATE:
      return TOdbcTypeClass::Date;
    case SQL_TYPE_TIME:
    case SQL_TIME:
      return TOdbcTypeClass::Time;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      return TOdbcTypeClass::TimeStamp;
    case SQL_CHAR:
      return TOdbcTypeClass::Char;
    case SQL_VARCHAR:
      return TOdbcTypeClass::VarChar;
    case SQL_LONGVARCHAR:
      return TOdbcTypeClass::LongVarChar;
    case SQL_WCHAR:
      return TOdbcTypeClass::WChar;
    case SQL_WVARCHAR:
      return TOdbcTypeClass::WVarChar;
    case SQL_WLONGVARCHAR:
      return TOdbcTypeClass::WLongVarChar;
    case SQL_BINARY:
      return TOdbcTypeClass::Binary;
    case SQL_VARBINARY:
      return TOdbcTypeClass::VarBinary;
    case SQL_LONGVARBINARY:
      return TOdbcTypeClass::LongVarBinary;
    case SQL_GUID:
      return TOdbcTypeClass::Guid;
    default:
      return TOdbcTypeClass::Other;
  }
}

String ColumnText(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field) {
  SQLWCHAR buffer[512];
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLColAttributeW(stmt, column, field, buffer, sizeof buffer, &length, nullptr)))
    return String();
  return FromW(buffer, std::min<size_t>(static_cast<size_t>(length) / sizeof(SQLWCHAR), 511));
}

// Days since 30.12.1899 for a calendar date; 0 for a date the calendar does not have (the cells where
// the driver may give one are read again first: DoubtfulMoment).
double DateValue(int year, int month, int day) {
  TDateTime d = 0;
  if (year <= 0 || year > 9999 ||
      !TryEncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day), d))
    return 0;
  return d;
}

Int64 TimeMicros(int hour, int minute, int second, Int64 micros) {
  return (hour * 3600LL + minute * 60LL + second) * 1000000LL + micros;
}

// "HH:MM:SS[.ffffff]" as the driver writes a time: microseconds of the day.
Int64 ParseTimeText(std::string_view s) {
  int h = 0, m = 0, sec = 0;
  Int64 frac = 0;
  auto num = [&](size_t at, size_t len) {
    int v = 0;
    if (at + len <= s.size()) std::from_chars(s.data() + at, s.data() + at + len, v);
    return v;
  };
  h = num(0, 2);
  m = num(3, 2);
  sec = num(6, 2);
  if (s.size() > 9 && s[8] == '.') {
    Int64 scale = 100000;
    for (size_t i = 9; i < s.size() && s[i] >= '0' && s[i] <= '9' && scale > 0; ++i, scale /= 10)
      frac += (s[i] - '0') * scale;
  }
  return TimeMicros(h, m, sec, frac);
}

// The first and the last day the program's dates hold, 01.01.0001 and 31.12.9999, in days since
// 30.12.1899.
constexpr Int64 kFirstDay = -693593;
constexpr Int64 kLastDay = 2958465;

// The refusal of a date the program cannot hold.
String OutOfRangeMomentText(const TOdbcColumn& column, const String& what) {
  return u"Не удалось показать данные: в столбце «" + column.Name + u"» есть " + what +
         u", а программа показывает только даты с 01.01.0001 по 31.12.9999.";
}

// "$1,234.56" or "-1 234,56 ₽": the money type prints with the server's monetary locale.
std::string MoneyToDecimal(std::string_view s) {
  std::string out;
  bool negative = s.find('-') != std::string_view::npos || s.find('(') != std::string_view::npos;
  // The last '.' or ',' followed by exactly 1 or 2 digits up to the end of the digits is the separator.
  size_t lastDigit = s.find_last_of("0123456789");
  size_t sep = std::string_view::npos;
  if (lastDigit != std::string_view::npos) {
    const size_t p = s.find_last_of(".,", lastDigit);
    if (p != std::string_view::npos && lastDigit - p <= 2) sep = p;
  }
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9')
      out += s[i];
    else if (i == sep)
      out += '.';
  }
  if (out.empty()) out = "0";
  if (negative) out.insert(out.begin(), '-');
  return out;
}

// The C type the driver converts a column's cells to.
SQLSMALLINT DriverCTypeFor(const TOdbcColumn& c) {
  switch (c.TypeClass) {
    case TOdbcTypeClass::SmallInt:
    case TOdbcTypeClass::Integer:
    case TOdbcTypeClass::BigInt:
      return SQL_C_SBIGINT;
    case TOdbcTypeClass::Bit:
      return SQL_C_BIT;
    case TOdbcTypeClass::Real:
    case TOdbcTypeClass::Double:
      return SQL_C_DOUBLE;
    case TOdbcTypeClass::Money:
    case TOdbcTypeClass::Numeric:
    case TOdbcTypeClass::Time:
      return SQL_C_CHAR;
    case TOdbcTypeClass::Date:
      return SQL_C_TYPE_DATE;
    case TOdbcTypeClass::TimeStamp:
      return SQL_C_TYPE_TIMESTAMP;
    case TOdbcTypeClass::Binary:
    case TOdbcTypeClass::VarBinary:
    case TOdbcTypeClass::LongVarBinary:
      return SQL_C_BINARY;
    default:
      return SQL_C_WCHAR;
  }
}

// Cells the driver's conversion makes slow are bound as the server's bytes and read here, a good part
// of a large list's open: floats (the driver scans each with a locale-bound strtod and compares it
// with the names of the infinities) and plain texts (the driver decodes UTF-8 into a buffer of its own
// allocated for each cell). A float text not foreseen is read again through the driver's conversion.
// Dates and timestamps come through the driver's conversion (it gives no other: asked for the text it
// writes its own reading out again), and the cells it may have misread are read again (Moment).
enum class TOwnRead : Byte { None, Float, Utf8, Moment };

TOwnRead OwnReadOf(const TOdbcColumn& c) {
  switch (c.TypeClass) {
    case TOdbcTypeClass::Real:
    case TOdbcTypeClass::Double:
      return TOwnRead::Float;
    case TOdbcTypeClass::Date:
    case TOdbcTypeClass::TimeStamp:
      return TOwnRead::Moment;
    case TOdbcTypeClass::Char:
    case TOdbcTypeClass::VarChar:
    case TOdbcTypeClass::LongVarChar:
    case TOdbcTypeClass::WChar:
    case TOdbcTypeClass::WVarChar:
    case TOdbcTypeClass::WLongVarChar:
      // Not the kinds the driver writes as text of its own (booleans as 1 and 0).
      return SameText(c.TypeName, u"text") || SameText(c.TypeName, u"varchar") ||
                     SameText(c.TypeName, u"char")
                 ? TOwnRead::Utf8
                 : TOwnRead::None;
    default:
      return TOwnRead::None;
  }
}

SQLSMALLINT CTypeFor(const TOdbcColumn& c) {
  switch (OwnReadOf(c)) {
    case TOwnRead::Float:
      return SQL_C_CHAR;
    case TOwnRead::Utf8:
      return SQL_C_BINARY;
    default:
      return DriverCTypeFor(c);
  }
}

// Cells longer than this are bound at this size and read again in full when they overflow.
constexpr size_t kMaxBoundChars = 8192;
constexpr size_t kMaxBoundBytes = 16384;
// Aim for about this many bytes of bound buffers per block.
constexpr size_t kBlockBytes = 1 << 20;
constexpr size_t kMaxBlockRows = 512;
// The pieces of a cursor: the first in rows; the later double while a piece's rows take less than
// kPieceBytes in the store (the driver holds a piece in a form about three times as large).
constexpr size_t kFirstPiece = kSmallReadRows;
constexpr size_t kPieceBytes = 2 << 20;

size_t NextPiece(size_t piece, size_t storeBytes, size_t storedRows) {
  const size_t rowBytes = std::max<size_t>(storeBytes / std::max<size_t>(storedRows, 1), 1);
  return std::max(piece, std::min(piece * 2, kPieceBytes / rowBytes));
}

size_t BufferSizeFor(const TOdbcColumn& c, SQLSMALLINT ctype) {
  switch (OwnReadOf(c)) {
    case TOwnRead::Float:
      return 48;
    case TOwnRead::Utf8:
      // Room for a Cyrillic text of the column's size; a longer one is read again whole.
      return c.Size == 0 ? 512 : std::min<size_t>(c.Size * 2 + 2, kMaxBoundBytes);
    default:
      break;
  }
  switch (ctype) {
    case SQL_C_SBIGINT:
    case SQL_C_DOUBLE:
      return 8;
    case SQL_C_BIT:
      return 1;
    case SQL_C_TYPE_DATE:
      return sizeof(SQL_DATE_STRUCT);
    case SQL_C_TYPE_TIMESTAMP:
      return sizeof(SQL_TIMESTAMP_STRUCT);
    case SQL_C_CHAR:
      return std::max<size_t>(c.Size + 4, 48);
    case SQL_C_BINARY:
      return c.Size == 0 ? 4096 : std::min<size_t>(c.Size, kMaxBoundBytes);
    default: {
      const size_t chars = c.Size == 0 ? 256 : std::min<size_t>(c.Size, kMaxBoundChars);
      return (chars + 1) * sizeof(SQLWCHAR);
    }
  }
}

}  // namespace

// ---- EADOError ----

EADOError::EADOError(String message, std::vector<TOdbcDiagnostic> diagnostics)
    : EDatabaseError(std::move(message)), diagnostics_(std::move(diagnostics)) {}

String EADOError::SQLState() const { return diagnostics_.empty() ? String() : diagnostics_.front().SQLState; }

String EADOError::ServerText() const {
  const String text = JoinedText(diagnostics_);
  return text.empty() ? Message() : text;
}

String EADOError::PlainText() const { return PlainWords(diagnostics_); }

bool EADOError::IsSchemaChange() const {
  return std::any_of(diagnostics_.begin(), diagnostics_.end(), [](const TOdbcDiagnostic& d) {
    return TableChangedUnderPrepared(d) || d.SQLState == u"42703" || d.SQLState == u"42P01";
  });
}

bool EADOError::IsConnectionLost() const {
  return std::any_of(diagnostics_.begin(), diagnostics_.end(),
                     [](const TOdbcDiagnostic& d) { return LinkLost(d); });
}

String DatabaseErrorText(const std::vector<TOdbcDiagnostic>& diagnostics, const String& serverText,
                         const String& lead) {
  const String plain = lead.empty() ? PlainWords(diagnostics) : lead;
  return plain.empty() ? serverText : plain;
}

// ---- Connection ----

namespace {

// Set on the thread of a link's work aside: the statements it runs on the link do not wait for it.
thread_local bool tAside = false;

}  // namespace

TOdbcConnection::TOdbcConnection() = default;

TOdbcConnection::~TOdbcConnection() { Disconnect(); }

TOdbcConnection& TOdbcConnection::operator=(TOdbcConnection&& other) noexcept {
  if (this == &other) return *this;
  other.Settle();
  Disconnect();
  dbc_ = other.dbc_;
  other.dbc_ = nullptr;
  socket_ = other.socket_;
  other.socket_ = -1;
  queryTimeout_ = other.queryTimeout_;
  prepared_ = std::move(other.prepared_);
  preparedByKey_ = std::move(other.preparedByKey_);
  seen_ = std::move(other.seen_);
  other.prepared_.clear();
  other.preparedByKey_.clear();
  other.seen_.clear();
  return *this;
}

void TOdbcConnection::Connect(const String& connectionString, int loginTimeoutSeconds) {
  Disconnect();
  SQLHDBC dbc = SQL_NULL_HDBC;
  Check(SQLAllocHandle(SQL_HANDLE_DBC, Environment(), &dbc), SQL_HANDLE_ENV, Environment(),
        u"SQLAllocHandle");
  if (loginTimeoutSeconds > 0)
    SQLSetConnectAttrW(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeoutSeconds)), 0);
  SQLWCHAR out[1024];
  SQLSMALLINT outLength = 0;
  // Texts are kept as the server stores them: the driver's line-feed conversion would read LF as
  // CR LF while writes store what they are given, so every text read and saved again would grow CRs.
  // A failed statement spoils the transaction it ran in (rollback on error "-0"): the driver's
  // default set a savepoint around every statement of a transaction to undo only the one that failed,
  // a round trip each, while a write of this program fails as a whole and is rolled back by its caller.
  // The last value of a key counts, whatever the caller's string says.
  const String text =
      connectionString + (EndsStr(u";", connectionString) ? u"" : u";") + u"LFConversion=0;Protocol=7.4-0";
  const SQLRETURN rc =
      SQLDriverConnectW(dbc, nullptr, W(text), SQL_NTS, out, 1024, &outLength, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    std::vector<TOdbcDiagnostic> diags = ReadDiagnostics(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    // The driver's reason stays under the plain words here: the login's box shows it, so that whoever
    // sets a machine up can tell a wrong host from a refused login.
    String message = ConnectRefusalWords(diags);
    const String server = JoinedText(diags);
    if (!server.empty()) message += u"\n" + server;
    throw EADOError(std::move(message), std::move(diags));
  }
  dbc_ = dbc;
  FindSocket();
}

// The socket is the one whose ports are those the server sees the session come from and arrive at
// (two links to two servers may share a local port). The driver does not tell it; looking it up costs
// the connection one round trip, and saves one for every transaction.
void TOdbcConnection::FindSocket() noexcept {
  socket_ = -1;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt))) return;
  SQLINTEGER port = 0, serverPort = 0;
  SQLLEN length = 0, serverLength = 0;
  const bool known =
      SQL_SUCCEEDED(SQLExecDirectW(stmt, W(u"select inet_client_port(), inet_server_port()"), SQL_NTS)) &&
      SQL_SUCCEEDED(SQLFetch(stmt)) &&
      SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_SLONG, &port, sizeof port, &length)) &&
      length != SQL_NULL_DATA &&
      SQL_SUCCEEDED(SQLGetData(stmt, 2, SQL_C_SLONG, &serverPort, sizeof serverPort, &serverLength)) &&
      serverLength != SQL_NULL_DATA;
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  if (!known) return;
  const auto portOf = [](const sockaddr_storage& address) {
    if (address.ss_family == AF_INET)
      return int{ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port)};
    if (address.ss_family == AF_INET6)
      return int{ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port)};
    return -1;
  };
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return;
  while (const dirent* entry = readdir(fds)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0') continue;
    sockaddr_storage local{}, peer{};
    socklen_t localLength = sizeof local, peerLength = sizeof peer;
    if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
      continue;
    if (portOf(local) == port && portOf(peer) == serverPort) {
      socket_ = static_cast<int>(fd);
      break;
    }
  }
  closedir(fds);
}

bool TOdbcConnection::Quiet() noexcept {
  if (socket_ < 0 || Dead()) return false;
  pollfd link{socket_, POLLIN | POLLRDHUP, 0};
  return poll(&link, 1, 0) == 0;
}

std::shared_ptr<TOdbcConnection::Prepared> TOdbcConnection::TakePrepared(const String& key, bool& fresh) {
  if (const auto found = preparedByKey_.find(key); found != preparedByKey_.end()) {
    std::shared_ptr<Prepared> entry = *found->second;
    if (entry->busy) return nullptr;
    prepared_.splice(prepared_.begin(), prepared_, found->second);
    entry->busy = true;
    fresh = false;
    return entry;
  }
  // A text run once is not prepared: most run once.
  if (seen_.insert(key).second) {
    if (seen_.size() > 4 * kMaxPrepared) {
      seen_.clear();
      seen_.insert(key);
    }
    return nullptr;
  }
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt))) return nullptr;
  seen_.erase(key);
  auto entry = std::make_shared<Prepared>(Prepared{key, stmt, true, false});
  prepared_.push_front(entry);
  preparedByKey_[key] = prepared_.begin();
  if (prepared_.size() > kMaxPrepared) {
    for (auto it = std::prev(prepared_.end()); it != prepared_.begin(); --it) {
      if ((*it)->busy) continue;
      const std::shared_ptr<Prepared> old = *it;
      Forget(old);
      break;
    }
  }
  fresh = true;
  return entry;
}

void TOdbcConnection::GiveBack(const std::shared_ptr<Prepared>& entry) noexcept {
  if (entry->orphan) {
    SQLFreeHandle(SQL_HANDLE_STMT, entry->stmt);
    return;
  }
  SQLFreeStmt(entry->stmt, SQL_CLOSE);
  SQLFreeStmt(entry->stmt, SQL_UNBIND);
  SQLFreeStmt(entry->stmt, SQL_RESET_PARAMS);
  entry->busy = false;
}

void TOdbcConnection::Forget(const std::shared_ptr<Prepared>& entry) noexcept {
  const auto found = preparedByKey_.find(entry->key);
  if (found == preparedByKey_.end() || *found->second != entry) return;
  prepared_.erase(found->second);
  preparedByKey_.erase(found);
  // Freeing the handle has the driver close the statement on the server.
  if (entry->busy)
    entry->orphan = true;
  else
    SQLFreeHandle(SQL_HANDLE_STMT, entry->stmt);
}

void TOdbcConnection::DropPrepared() noexcept {
  while (!prepared_.empty()) {
    const std::shared_ptr<Prepared> entry = prepared_.front();
    Forget(entry);
  }
  seen_.clear();
}

void TOdbcConnection::RunAside(std::function<void(TOdbcConnection&)> work) {
  Settle();
  if (!dbc_) return;
  try {
    aside_ = std::async(std::launch::async, [this, work = std::move(work)] {
      tAside = true;
      try {
        work(*this);
      } catch (...) {  // NOLINT(bugprone-empty-catch): what it made ready the statements make themselves
      }
    });
  } catch (const std::system_error&) {  // NOLINT(bugprone-empty-catch): no thread to spare, nothing aside
  }
}

void TOdbcConnection::Settle() noexcept {
  if (tAside || !aside_.valid()) return;
  aside_.wait();
  aside_ = {};
}

bool TOdbcConnection::Dead() noexcept {
  Settle();
  if (!dbc_) return false;
  SQLUINTEGER dead = SQL_CD_FALSE;
  return SQL_SUCCEEDED(SQLGetConnectAttrW(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
         dead == SQL_CD_TRUE;
}

void TOdbcConnection::Disconnect() {
  Settle();
  if (!dbc_) return;
  DropPrepared();
  socket_ = -1;
  // The driver refuses to disconnect inside a transaction. Its rollback's result does not matter:
  // the server discards an unfinished transaction of a session that ends, and a dead link has none.
  SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
  SQLDisconnect(dbc_);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  dbc_ = nullptr;
}

void TOdbcConnection::SetAutoCommit(bool on) {
  Settle();
  Check(SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT,
                           reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0),
        SQL_HANDLE_DBC, dbc_, u"SQLSetConnectAttr");
}

bool TOdbcConnection::TrySetAutoCommit(bool on) noexcept {
  Settle();
  return dbc_ && SQL_SUCCEEDED(SQLSetConnectAttrW(
                     dbc_, SQL_ATTR_AUTOCOMMIT,
                     reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0));
}

bool TOdbcConnection::AutoCommit() {
  Settle();
  SQLULEN on = SQL_AUTOCOMMIT_ON;
  Check(SQLGetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, &on, 0, nullptr), SQL_HANDLE_DBC, dbc_,
        u"SQLGetConnectAttr");
  return on == SQL_AUTOCOMMIT_ON;
}

void TOdbcConnection::Commit() {
  Settle();
  Check(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_HANDLE_DBC, dbc_, u"Commit");
}

void TOdbcConnection::Rollback() {
  Settle();
  Check(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK), SQL_HANDLE_DBC, dbc_, u"Rollback");
}

String TOdbcConnection::GetCurrentCatalog() {
  Settle();
  SQLWCHAR buffer[256];
  SQLINTEGER length = 0;
  Check(SQLGetConnectAttrW(dbc_, SQL_ATTR_CURRENT_CATALOG, buffer, sizeof buffer, &length), SQL_HANDLE_DBC,
        dbc_, u"SQLGetConnectAttr");
  return FromW(buffer, std::min<size_t>(static_cast<size_t>(length) / sizeof(SQLWCHAR), 255));
}

void TOdbcConnection::SetCurrentCatalog(const String& name) {
  Settle();
  Check(SQLSetConnectAttrW(dbc_, SQL_ATTR_CURRENT_CATALOG, W(name), SQL_NTS), SQL_HANDLE_DBC, dbc_,
        u"SQLSetConnectAttr");
}

// ---- Statement ----

TOdbcStatement::TOdbcStatement(TOdbcConnection& connection) : connection_(connection) {
  connection.Settle();
  if (!connection.Connected()) throw EADOError(u"Connection is closed");
  queryTimeout_ = connection.queryTimeout_;
}

// The statement's own handle is made only for a text that does not run prepared: the driver manager
// walks every statement of the process under one lock to free a handle, which many links in one
// process then wait on for each statement.
void TOdbcStatement::UseOwn() {
  if (!own_) {
    SQLHSTMT h = SQL_NULL_HSTMT;
    Check(SQLAllocHandle(SQL_HANDLE_STMT, connection_.Handle(), &h), SQL_HANDLE_DBC, connection_.Handle(),
          u"SQLAllocHandle");
    stmt_ = own_ = h;
    if (queryTimeout_ > 0) ApplyQueryTimeout();
  }
  stmt_ = own_;
}

TOdbcStatement::~TOdbcStatement() {
  Release();
  if (own_) SQLFreeHandle(SQL_HANDLE_STMT, own_);
}

void TOdbcStatement::SetQueryTimeout(int seconds) {
  connection_.queryTimeout_ = queryTimeout_ = std::max(seconds, 0);
  ApplyQueryTimeout();
}

void TOdbcStatement::ApplyQueryTimeout() {
  if (!stmt_) return;
  SQLSetStmtAttrW(stmt_, SQL_ATTR_QUERY_TIMEOUT,
                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(queryTimeout_)), 0);
}

void TOdbcStatement::Release() noexcept {
  if (!prepared_) return;
  connection_.GiveBack(prepared_);
  prepared_.reset();
  stmt_ = own_;
}

namespace {

TOdbcParamKind KindOfValue(const Variant& v) {
  if (v.IsArray()) return TOdbcParamKind::Binary;
  switch (VarType(v) & varTypeMask) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
      return TOdbcParamKind::Integer;
    case varLongWord:
    case varInt64:
    case varUInt64:
      return TOdbcParamKind::BigInt;
    case varSingle:
    case varDouble:
      return TOdbcParamKind::Float;
    case varCurrency:
    case varFMTBcd:
      return TOdbcParamKind::Decimal;
    case varBoolean:
      return TOdbcParamKind::Boolean;
    case varDate:
    case varSQLTimeStamp:
    case varSQLTimeStampOffset:
      return TOdbcParamKind::DateTime;
    default:
      return TOdbcParamKind::Text;
  }
}

template <class T>
std::string Raw(const T& value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// A stamp (or a time, day 0) from microseconds as the row store counts them.
SQL_TIMESTAMP_STRUCT TimeStampOfMicros(Int64 micros) {
  Int64 day = micros / kMicrosPerDay;
  Int64 time = micros % kMicrosPerDay;
  if (time < 0) time += kMicrosPerDay, --day;
  SQL_TIMESTAMP_STRUCT s{};
  Word year = 0, month = 0, dayOfMonth = 0;
  DecodeDate(static_cast<double>(day), year, month, dayOfMonth);
  s.year = static_cast<SQLSMALLINT>(year);
  s.month = month;
  s.day = dayOfMonth;
  s.hour = static_cast<SQLUSMALLINT>(time / 3600000000);
  s.minute = static_cast<SQLUSMALLINT>(time / 60000000 % 60);
  s.second = static_cast<SQLUSMALLINT>(time / 1000000 % 60);
  s.fraction = static_cast<SQLUINTEGER>(time % 1000000 * 1000);
  return s;
}

// A date and time goes to the microsecond the server keeps: the one it carries, or the one its
// TDateTime stands for (see DateTimeToMicros).
SQL_TIMESTAMP_STRUCT TimeStampOf(const Variant& v) {
  SQL_TIMESTAMP_STRUCT s{};
  if (VarType(v) == varSQLTimeStamp) {
    const TSQLTimeStamp ts = v.AsSQLTimeStamp();
    s.year = ts.Year;
    s.month = ts.Month;
    s.day = ts.Day;
    s.hour = ts.Hour;
    s.minute = ts.Minute;
    s.second = ts.Second;
    s.fraction = ts.Fractions * 1000000u;
    return s;
  }
  return TimeStampOfMicros(VarToDateTimeMicros(v));
}

}  // namespace

namespace {

struct TBindSpec {
  SQLSMALLINT ctype, sqlType, digits;
  SQLULEN size;
};

// Texts worth keeping prepared: one statement of the kinds a program repeats.
bool Preparable(const String& sql) {
  const TStatementText statement = ReadSingleStatement(sql);
  const String& c = statement.Command;
  return !statement.Text.empty() && (c == u"select" || c == u"insert" || c == u"update" || c == u"delete" ||
                                     c == u"with" || c == u"values");
}

}  // namespace

void TOdbcStatement::Execute(const String& sql, const std::vector<TOdbcParam>& params) {
  Release();
  if (own_) {
    SQLFreeStmt(own_, SQL_CLOSE);
    SQLFreeStmt(own_, SQL_UNBIND);
    SQLFreeStmt(own_, SQL_RESET_PARAMS);
  }
  paramData_.assign(params.size(), std::string());
  paramLengths_.assign(params.size(), 0);
  std::vector<TBindSpec> specs;
  specs.reserve(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    const Variant& v = params[i].Value;
    const bool null = v.IsNull() || v.IsEmpty();
    TOdbcParamKind kind = params[i].Kind;
    if (kind == TOdbcParamKind::Auto) kind = null ? TOdbcParamKind::Text : KindOfValue(v);
    std::string& data = paramData_[i];
    SQLSMALLINT ctype = SQL_C_WCHAR, sqlType = SQL_WVARCHAR, digits = 0;
    SQLULEN size = 0;
    switch (kind) {
      case TOdbcParamKind::Integer:
        ctype = SQL_C_SLONG;
        sqlType = SQL_INTEGER;
        if (!null) data = Raw(static_cast<SQLINTEGER>(v.AsInteger()));
        break;
      case TOdbcParamKind::BigInt:
        ctype = SQL_C_SBIGINT;
        sqlType = SQL_BIGINT;
        if (!null) data = Raw(static_cast<SQLBIGINT>(v.AsInt64()));
        break;
      case TOdbcParamKind::Float:
        ctype = SQL_C_DOUBLE;
        sqlType = SQL_DOUBLE;
        if (!null) data = Raw(v.AsDouble());
        break;
      case TOdbcParamKind::Decimal: {
        ctype = SQL_C_CHAR;
        sqlType = SQL_NUMERIC;
        size = 32;
        if (!null && VarIsStr(v)) {
          // The exact digits, however many.
          data = StringToUtf8(v.AsString());
          const size_t point = data.find('.');
          size = std::max<SQLULEN>(data.size(), 1);
          digits = static_cast<SQLSMALLINT>(point == std::string::npos ? 0 : data.size() - point - 1);
        } else if (!null) {
          const TBcd b = VarToBcd(v);
          data = BcdToDecimalText(b);
          size = std::max<SQLULEN>(BcdPrecision(b) + BcdScale(b), 1);
          digits = static_cast<SQLSMALLINT>(BcdScale(b));
        }
        break;
      }
      case TOdbcParamKind::Boolean:
        ctype = SQL_C_BIT;
        sqlType = SQL_BIT;
        if (!null) data = Raw(static_cast<unsigned char>(v.AsBoolean() ? 1 : 0));
        break;
      case TOdbcParamKind::Date: {
        ctype = SQL_C_TYPE_DATE;
        sqlType = SQL_TYPE_DATE;
        size = 10;
        if (!null) {
          const SQL_TIMESTAMP_STRUCT ts = TimeStampOf(v);
          SQL_DATE_STRUCT d{ts.year, ts.month, ts.day};
          data = Raw(d);
        }
        break;
      }
      case TOdbcParamKind::Time:
      case TOdbcParamKind::DateTime:
        ctype = SQL_C_TYPE_TIMESTAMP;
        sqlType = kind == TOdbcParamKind::Time ? SQL_TYPE_TIME : SQL_TYPE_TIMESTAMP;
        size = kind == TOdbcParamKind::Time ? 15 : 26;
        digits = 6;
        if (!null) data = Raw(TimeStampOf(v));
        break;
      case TOdbcParamKind::TimeMicros:
      case TOdbcParamKind::DateTimeMicros:
        ctype = SQL_C_TYPE_TIMESTAMP;
        sqlType = kind == TOdbcParamKind::TimeMicros ? SQL_TYPE_TIME : SQL_TYPE_TIMESTAMP;
        size = kind == TOdbcParamKind::TimeMicros ? 15 : 26;
        digits = 6;
        if (!null) data = Raw(TimeStampOfMicros(v.AsInt64()));
        break;
      case TOdbcParamKind::Binary: {
        // Varying binary goes typed as bytea; the long kind would go untyped.
        ctype = SQL_C_BINARY;
        sqlType = SQL_VARBINARY;
        if (!null) {
          const TBytes bytes = VarToBytes(v);
          data.assign(bytes.begin(), bytes.end());
        }
        size = std::max<SQLULEN>(data.size(), 1);
        break;
      }
      case TOdbcParamKind::Text:
      case TOdbcParamKind::Auto: {
        if (!null) {
          const String text = v.AsString();
          data.assign(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(Char));
        }
        size = std::max<SQLULEN>(data.size() / sizeof(Char), 1);
        sqlType = size > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        break;
      }
    }
    paramLengths_[i] = null ? SQL_NULL_DATA : static_cast<long>(data.size());
    if (size == 0) size = data.size();
    specs.push_back(TBindSpec{ctype, sqlType, digits, size});
  }
  auto bind = [&] {
    for (size_t i = 0; i < specs.size(); ++i) {
      const TBindSpec& b = specs[i];
      std::string& data = paramData_[i];
      const SQLRETURN rc =
          SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, b.ctype, b.sqlType,
                           b.size, b.digits, paramLengths_[i] == SQL_NULL_DATA ? nullptr : data.data(),
                           static_cast<SQLLEN>(data.size()), &paramLengths_[i]);
      Check(rc, SQL_HANDLE_STMT, stmt_, u"SQLBindParameter");
    }
  };
  // The server fixes a prepared statement's parameter types when it parses it: the key holds them.
  if (Preparable(sql)) {
    String key = sql;
    for (const TBindSpec& b : specs)
      key += String{u'\x01', static_cast<Char>(b.ctype + 0x100), static_cast<Char>(b.sqlType + 0x100)};
    bool fresh = false;
    prepared_ = connection_.TakePrepared(key, fresh);
    if (prepared_) {
      stmt_ = prepared_->stmt;
      ApplyQueryTimeout();
      bind();
      SQLRETURN rc = fresh ? SQLPrepareW(stmt_, W(sql), SQL_NTS) : SQL_SUCCESS;
      if (SQL_SUCCEEDED(rc)) rc = SQLExecute(stmt_);
      if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return;
      std::vector<TOdbcDiagnostic> diags = ReadDiagnostics(SQL_HANDLE_STMT, stmt_);
      const bool changed = std::any_of(diags.begin(), diags.end(), TableChangedUnderPrepared);
      if (!changed || !connection_.AutoCommit()) {
        // The statement is made again when the text next runs; a transaction it spoilt is the caller's.
        if (changed || fresh) connection_.Forget(prepared_);
        String server = JoinedText(diags);
        if (server.empty()) server = u"SQLExecute failed";
        String message = DatabaseErrorText(diags, server);
        throw EADOError(std::move(message), std::move(diags));
      }
      // A table changed under the statement since it was prepared, and nothing else was under way: the
      // refused run changed nothing, so the text runs afresh.
      connection_.Forget(prepared_);
      Release();
    }
  }
  UseOwn();
  bind();
  const SQLRETURN rc = SQLExecDirectW(stmt_, W(sql), SQL_NTS);
  Check(rc, SQL_HANDLE_STMT, stmt_, u"SQLExecDirect");
}

int TOdbcStatement::ColumnCount() {
  SQLSMALLINT n = 0;
  Check(SQLNumResultCols(stmt_, &n), SQL_HANDLE_STMT, stmt_, u"SQLNumResultCols");
  return n;
}

Int64 TOdbcStatement::RowCount() {
  SQLLEN n = 0;
  Check(SQLRowCount(stmt_, &n), SQL_HANDLE_STMT, stmt_, u"SQLRowCount");
  return n;
}

std::vector<TOdbcColumn> TOdbcStatement::Describe() {
  const int count = ColumnCount();
  std::vector<TOdbcColumn> columns(count);
  for (int i = 0; i < count; ++i) {
    const SQLUSMALLINT n = static_cast<SQLUSMALLINT>(i + 1);
    SQLWCHAR name[512];
    SQLSMALLINT nameLength = 0, type = 0, scale = 0, nullable = 0;
    SQLULEN size = 0;
    Check(SQLDescribeColW(stmt_, n, name, 512, &nameLength, &type, &size, &scale, &nullable), SQL_HANDLE_STMT,
          stmt_, u"SQLDescribeCol");
    TOdbcColumn& c = columns[i];
    c.Name = FromW(name, std::min<size_t>(nameLength, 511));
    c.SqlType = type;
    c.Size = size;
    c.Scale = scale;
    c.Nullable = nullable != SQL_NO_NULLS;
    c.TypeName = ColumnText(stmt_, n, SQL_DESC_TYPE_NAME);
    c.SchemaName = ColumnText(stmt_, n, SQL_DESC_SCHEMA_NAME);
    c.TableName = ColumnText(stmt_, n, SQL_DESC_BASE_TABLE_NAME);
    c.BaseColumnName = ColumnText(stmt_, n, SQL_DESC_BASE_COLUMN_NAME);
    SQLLEN autoIncrement = 0;
    SQLColAttributeW(stmt_, n, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &autoIncrement);
    c.AutoIncrement = autoIncrement == SQL_TRUE;
    c.TypeClass = ClassOf(type, c.TypeName);
  }
  return columns;
}

TStoreKind StoreKindOf(const TOdbcColumn& column) {
  switch (column.TypeClass) {
    case TOdbcTypeClass::SmallInt:
    case TOdbcTypeClass::Integer:
    case TOdbcTypeClass::BigInt:
      return TStoreKind::Integer;
    case TOdbcTypeClass::Bit:
      return TStoreKind::Boolean;
    case TOdbcTypeClass::Real:
    case TOdbcTypeClass::Double:
      return TStoreKind::Float;
    case TOdbcTypeClass::Money:
    case TOdbcTypeClass::Numeric:
      return TStoreKind::Decimal;
    case TOdbcTypeClass::Date:
      return TStoreKind::Date;
    case TOdbcTypeClass::Time:
      return TStoreKind::Time;
    case TOdbcTypeClass::TimeStamp:
      return TStoreKind::DateTime;
    case TOdbcTypeClass::Binary:
    case TOdbcTypeClass::VarBinary:
    case TOdbcTypeClass::LongVarBinary:
      return TStoreKind::Bytes;
    default:
      return TStoreKind::Text;
  }
}

// The bound buffers of one block: column-wise arrays of values and length indicators, and where the
// driver says how many rows a fetch filled.
struct TOdbcStatement::Bound {
  std::vector<TOdbcColumn> columns;
  std::vector<TOwnRead> own;
  std::vector<SQLSMALLINT> ctypes;
  std::vector<size_t> sizes;
  std::vector<std::vector<char>> data;
  std::vector<std::vector<SQLLEN>> lengths;
  size_t block = 1;
  SQLULEN fetched = 0;
  std::vector<SQLUSMALLINT> status;
  // The days (month * 100 + day) the clock showed, local and UTC, about the last fetch: see Moment.
  std::vector<int> clockDays;
};

namespace {

// Leaves a statement as a plain one-row cursor without bound columns.
struct Unbind {
  SQLHSTMT h;
  explicit Unbind(SQLHSTMT statement) : h(statement) {}
  Unbind(const Unbind&) = delete;
  Unbind& operator=(const Unbind&) = delete;
  ~Unbind() {
    SQLFreeStmt(h, SQL_UNBIND);
    SQLSetStmtAttrW(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
    SQLSetStmtAttrW(h, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    SQLSetStmtAttrW(h, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
  }
};

}  // namespace

// Binds the columns to blocks of buffers. The binding outlives the result: a statement run again with
// the same columns is fetched through the same buffers.
void TOdbcStatement::Bind(Bound& bound, size_t maxRows) {
  const int n = static_cast<int>(bound.columns.size());
  size_t rowBytes = 0;
  for (const TOdbcColumn& c : bound.columns) {
    bound.own.push_back(OwnReadOf(c));
    bound.ctypes.push_back(CTypeFor(c));
    bound.sizes.push_back(BufferSizeFor(c, bound.ctypes.back()));
    rowBytes += bound.sizes.back() + sizeof(SQLLEN);
  }
  bound.block =
      std::clamp<size_t>(kBlockBytes / std::max<size_t>(rowBytes, 1), 1, std::min(kMaxBlockRows, maxRows));
  bound.data.resize(n);
  bound.lengths.resize(n);
  bound.status.resize(bound.block);
  SQLSetStmtAttrW(stmt_, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
  Check(SQLSetStmtAttrW(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(bound.block), 0),
        SQL_HANDLE_STMT, stmt_, u"SQLSetStmtAttr");
  SQLSetStmtAttrW(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &bound.fetched, 0);
  SQLSetStmtAttrW(stmt_, SQL_ATTR_ROW_STATUS_PTR, bound.status.data(), 0);
  for (int i = 0; i < n; ++i) {
    bound.data[i].resize(bound.sizes[i] * bound.block);
    bound.lengths[i].resize(bound.block);
    Check(SQLBindCol(stmt_, static_cast<SQLUSMALLINT>(i + 1), bound.ctypes[i], bound.data[i].data(),
                     static_cast<SQLLEN>(bound.sizes[i]), bound.lengths[i].data()),
          SQL_HANDLE_STMT, stmt_, u"SQLBindCol");
  }
}

namespace {

void AddClockDays(std::vector<int>& days) {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  if (localtime_r(&now, &parts)) days.push_back((parts.tm_mon + 1) * 100 + parts.tm_mday);
  if (gmtime_r(&now, &parts)) days.push_back((parts.tm_mon + 1) * 100 + parts.tm_mday);
}

}  // namespace

size_t TOdbcStatement::FetchBound(TRowStore& store, std::vector<TStoreRow>& rows, Bound& bound) {
  const bool moments = std::find(bound.own.begin(), bound.own.end(), TOwnRead::Moment) != bound.own.end();
  size_t total = 0;
  for (;;) {
    if (moments) {
      bound.clockDays.clear();
      AddClockDays(bound.clockDays);
    }
    const SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA) break;
    Check(rc, SQL_HANDLE_STMT, stmt_, u"SQLFetch");
    if (moments) AddClockDays(bound.clockDays);
    FetchBlock(store, rows, bound, bound.fetched);
    total += bound.fetched;
    if (bound.fetched < bound.block) break;
  }
  return total;
}

void TOdbcStatement::FetchAll(TRowStore& store, std::vector<TStoreRow>& rows) {
  FetchAll(store, rows, Describe());
}

void TOdbcStatement::FetchAll(TRowStore& store, std::vector<TStoreRow>& rows,
                              std::vector<TOdbcColumn> described) {
  Bound bound;
  bound.columns = std::move(described);
  const Unbind unbind{stmt_};
  // The driver holds the whole result and knows its rows: a row or a few, as most reads bring, are not
  // worth a block of buffers of a megabyte to clear.
  SQLLEN count = -1;
  const bool known = SQL_SUCCEEDED(SQLRowCount(stmt_, &count)) && count >= 0;
  Bind(bound, known ? static_cast<size_t>(std::max<SQLLEN>(count, 1)) : SIZE_MAX);
  FetchBound(store, rows, bound);
}

namespace {

// A cell in the C type the driver converted it to.
void SetConverted(TRowBuilder& builder, int i, SQLSMALLINT ctype, const char* cell) {
  switch (ctype) {
    case SQL_C_SBIGINT: {
      SQLBIGINT v;
      std::memcpy(&v, cell, sizeof v);
      builder.SetInteger(i, v);
      break;
    }
    case SQL_C_BIT:
      builder.SetInteger(i, *cell ? 1 : 0);
      break;
    case SQL_C_DOUBLE: {
      double v;
      std::memcpy(&v, cell, sizeof v);
      builder.SetFloat(i, v);
      break;
    }
    case SQL_C_TYPE_DATE: {
      SQL_DATE_STRUCT d;
      std::memcpy(&d, cell, sizeof d);
      builder.SetFloat(i, DateValue(d.year, d.month, d.day));
      break;
    }
    case SQL_C_TYPE_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT t;
      std::memcpy(&t, cell, sizeof t);
      const auto day = static_cast<Int64>(DateValue(t.year, t.month, t.day));
      builder.SetInteger(i, day * kMicrosPerDay + TimeMicros(t.hour, t.minute, t.second, t.fraction / 1000));
      break;
    }
    default:
      break;
  }
}

// A date column keeps the day; a timestamp column the microsecond.
void SetMoment(TRowBuilder& builder, int i, const TOdbcColumn& column, Int64 day, Int64 micros) {
  if (column.TypeClass == TOdbcTypeClass::Date)
    builder.SetFloat(i, static_cast<double>(day));
  else
    builder.SetInteger(i, day * kMicrosPerDay + micros);
}

// Whether the driver may have misread a date or timestamp it converted (see Moment): it reads a date's
// infinity as the clock's day, a date past 9999 with the clock's month and day, a timestamp past 9999
// as the clock's day at midnight, a timestamp's infinity as 31.12.9999 23:59:59, and gives a timestamp
// BC a year below 1. A real value of that look is read again too, and keeps its value.
bool DoubtfulMoment(SQLSMALLINT ctype, const char* cell, const std::vector<int>& clockDays) {
  auto clockDay = [&](int month, int day) {
    return std::find(clockDays.begin(), clockDays.end(), month * 100 + day) != clockDays.end();
  };
  if (ctype == SQL_C_TYPE_DATE) {
    SQL_DATE_STRUCT d;
    std::memcpy(&d, cell, sizeof d);
    return d.year < 1 || clockDay(d.month, d.day);
  }
  SQL_TIMESTAMP_STRUCT t;
  std::memcpy(&t, cell, sizeof t);
  const bool midnight = t.hour == 0 && t.minute == 0 && t.second == 0 && t.fraction == 0;
  return t.year < 1 || (midnight && clockDay(t.month, t.day)) ||
         (t.year == 9999 && t.month == 12 && t.day == 31 && t.hour == 23 && t.minute == 59 &&
          t.second == 59 && t.fraction == 0);
}

// A float cell read from its text; false when the text is not a plain number or infinity.
bool SetFloatFromText(TRowBuilder& builder, int i, std::string_view text) {
  double v = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, v);
  if (error != std::errc() || stop != end) return false;
  builder.SetFloat(i, v);
  return true;
}

}  // namespace

void TOdbcStatement::FetchBlock(TRowStore& store, std::vector<TStoreRow>& rows, Bound& bound, size_t count) {
  const int n = static_cast<int>(bound.columns.size());
  TRowBuilder builder(store);
  for (size_t r = 0; r < count; ++r) {
    builder.Clear();
    for (int i = 0; i < n; ++i) {
      const SQLLEN length = bound.lengths[i][r];
      if (length == SQL_NULL_DATA) continue;
      const char* cell = bound.data[i].data() + bound.sizes[i] * r;
      const SQLSMALLINT ctype = bound.ctypes[i];
      const TOdbcColumn& col = bound.columns[i];
      const bool variable = ctype == SQL_C_WCHAR || ctype == SQL_C_CHAR || ctype == SQL_C_BINARY;
      const size_t room = ctype == SQL_C_WCHAR  ? bound.sizes[i] - sizeof(SQLWCHAR)
                          : ctype == SQL_C_CHAR ? bound.sizes[i] - 1
                                                : bound.sizes[i];
      const bool fits = !variable || (length != SQL_NO_TOTAL && static_cast<size_t>(length) <= room);
      if (bound.own[i] == TOwnRead::Float) {
        if (!fits || !SetFloatFromText(builder, i, std::string_view(cell, static_cast<size_t>(length))))
          ReadConvertedCell(r, i, bound, builder);
        continue;
      }
      if (bound.own[i] == TOwnRead::Moment && DoubtfulMoment(ctype, cell, bound.clockDays)) {
        ReadDoubtfulMoment(r, i, bound, builder);
        continue;
      }
      if (!fits) {
        ReadLongCell(r, i, bound, builder);
        continue;
      }
      switch (ctype) {
        case SQL_C_CHAR: {
          const std::string_view text(cell, static_cast<size_t>(length));
          if (col.TypeClass == TOdbcTypeClass::Time)
            builder.SetInteger(i, ParseTimeText(text));
          else if (col.TypeClass == TOdbcTypeClass::Money)
            builder.SetDecimal(i, MoneyToDecimal(text));
          else
            builder.SetDecimal(i, text);
          break;
        }
        case SQL_C_BINARY:
          if (bound.own[i] == TOwnRead::Utf8)
            builder.SetTextFromUtf8(i, std::string_view(cell, static_cast<size_t>(length)));
          else
            builder.SetBytes(i, reinterpret_cast<const Byte*>(cell), static_cast<size_t>(length));
          break;
        case SQL_C_WCHAR:
          builder.SetText(i, std::u16string_view(reinterpret_cast<const Char*>(cell),
                                                 static_cast<size_t>(length) / sizeof(SQLWCHAR)));
          break;
        default:
          SetConverted(builder, i, ctype, cell);
          break;
      }
    }
    rows.push_back(store.Add(builder));
  }
}

// A date or timestamp the driver may have misread (DoubtfulMoment), read again as the number the
// server's own text starts with: a year, or an infinity. The infinities read as the first and the last
// moment the program holds, so that they keep their order against every other date and read the same
// each time; a date BC or past 9999 is refused: read as another date it would be shown, and could be
// written back, as that date. A date BC of a date column the driver reads as the same date AD with
// nothing to tell it by: only the server could.
void TOdbcStatement::ReadDoubtfulMoment(size_t row, int column, Bound& bound, TRowBuilder& builder) {
  Check(SQLSetPos(stmt_, static_cast<SQLSETPOSIROW>(row + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE),
        SQL_HANDLE_STMT, stmt_, u"SQLSetPos");
  double lead = 0;
  SQLLEN length = 0;
  Check(SQLGetData(stmt_, static_cast<SQLUSMALLINT>(column + 1), SQL_C_DOUBLE, &lead, sizeof lead, &length),
        SQL_HANDLE_STMT, stmt_, u"SQLGetData");
  const TOdbcColumn& col = bound.columns[column];
  const SQLSMALLINT ctype = bound.ctypes[column];
  const char* cell = bound.data[column].data() + bound.sizes[column] * row;
  SQL_TIMESTAMP_STRUCT t{};
  if (ctype == SQL_C_TYPE_TIMESTAMP) std::memcpy(&t, cell, sizeof t);
  if (length == SQL_NULL_DATA)
    builder.SetNull(column);
  else if (std::isinf(lead))
    SetMoment(builder, column, col, lead > 0 ? kLastDay : kFirstDay, lead > 0 ? kMicrosPerDay - 1 : 0);
  else if (lead > 9999)
    throw EADOError(
        OutOfRangeMomentText(col, u"дата " + IntToStr(static_cast<long>(std::min(lead, 1e18))) + u" года"));
  else if (ctype == SQL_C_TYPE_TIMESTAMP && t.year < 1)
    throw EADOError(OutOfRangeMomentText(col, u"дата до нашей эры"));
  else
    SetConverted(builder, column, ctype, cell);
}

// A cell whose text was not in the plain form: position on its row and let the driver convert it.
void TOdbcStatement::ReadConvertedCell(size_t row, int column, Bound& bound, TRowBuilder& builder) {
  Check(SQLSetPos(stmt_, static_cast<SQLSETPOSIROW>(row + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE),
        SQL_HANDLE_STMT, stmt_, u"SQLSetPos");
  const SQLSMALLINT ctype = DriverCTypeFor(bound.columns[column]);
  alignas(8) char cell[sizeof(SQL_TIMESTAMP_STRUCT) + sizeof(double)] = {};
  SQLLEN length = 0;
  Check(SQLGetData(stmt_, static_cast<SQLUSMALLINT>(column + 1), ctype, cell, sizeof cell, &length),
        SQL_HANDLE_STMT, stmt_, u"SQLGetData");
  if (length == SQL_NULL_DATA)
    builder.SetNull(column);
  else
    SetConverted(builder, column, ctype, cell);
}

// A cell that did not fit its bound buffer: position on its row and read it whole with SQLGetData.
void TOdbcStatement::ReadLongCell(size_t row, int column, Bound& bound, TRowBuilder& builder) {
  Check(SQLSetPos(stmt_, static_cast<SQLSETPOSIROW>(row + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE),
        SQL_HANDLE_STMT, stmt_, u"SQLSetPos");
  // A text bound as its bytes is read again through the driver's conversion, which reads it whole.
  const SQLSMALLINT ctype = bound.own[column] == TOwnRead::Utf8 ? SQL_C_WCHAR : bound.ctypes[column];
  const SQLUSMALLINT n = static_cast<SQLUSMALLINT>(column + 1);
  std::string all;
  std::vector<char> chunk(65536);
  const size_t terminator = ctype == SQL_C_WCHAR ? sizeof(SQLWCHAR) : (ctype == SQL_C_CHAR ? 1 : 0);
  for (;;) {
    SQLLEN length = 0;
    const SQLRETURN rc =
        SQLGetData(stmt_, n, ctype, chunk.data(), static_cast<SQLLEN>(chunk.size()), &length);
    if (rc == SQL_NO_DATA) break;
    Check(rc, SQL_HANDLE_STMT, stmt_, u"SQLGetData");
    if (length == SQL_NULL_DATA) {
      builder.SetNull(column);
      return;
    }
    const size_t got = (length == SQL_NO_TOTAL || static_cast<size_t>(length) > chunk.size() - terminator)
                           ? chunk.size() - terminator
                           : static_cast<size_t>(length);
    all.append(chunk.data(), got);
    if (rc == SQL_SUCCESS) break;
  }
  const TOdbcColumn& col = bound.columns[column];
  if (ctype == SQL_C_WCHAR)
    builder.SetText(
        column, std::u16string_view(reinterpret_cast<const Char*>(all.data()), all.size() / sizeof(Char)));
  else if (ctype == SQL_C_BINARY)
    builder.SetBytes(column, reinterpret_cast<const Byte*>(all.data()), all.size());
  else if (col.TypeClass == TOdbcTypeClass::Money)
    builder.SetDecimal(column, MoneyToDecimal(all));
  else
    builder.SetDecimal(column, all);
}

void TOdbcStatement::FetchThroughCursor(const String& query, const std::vector<TOdbcParam>& params,
                                        const std::function<void(const std::vector<TOdbcColumn>&)>& describe,
                                        TRowStore& store, std::vector<TStoreRow>& rows) {
  // The driver's own cursor mode would do the same but sends the parameters untyped.
  const bool own = connection_.AutoCommit();
  if (own) connection_.SetAutoCommit(false);
  try {
    // The driver sends its BEGIN with the declaration. The first piece comes in the same round trip
    // when there are no parameters: with them, a text of two statements would have the driver splice
    // them in untyped. The first piece is small, so that a short list costs little more than the plain
    // way; later pieces grow while what they bring stays small beside the rows already stored.
    size_t piece = kFirstPiece;
    const String declare = u"declare kiv_rows no scroll cursor for " + query;
    const String fetch = u"fetch " + IntToStr(piece) + u" from kiv_rows";
    if (params.empty()) {
      Execute(declare + u";\n" + fetch, params);
      if (!NextResult()) throw EADOError(u"The cursor's first piece did not come");
    } else {
      Execute(declare, params);
      Execute(fetch, {});
    }
    Bound bound;
    bound.columns = Describe();
    describe(bound.columns);
    const Unbind unbind{stmt_};
    Bind(bound);
    while (FetchBound(store, rows, bound) == piece) {
      piece = NextPiece(piece, store.ArenaBytes(), rows.size());
      SQLFreeStmt(stmt_, SQL_CLOSE);
      SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
      Check(SQLExecDirectW(stmt_, W(u"fetch " + IntToStr(piece) + u" from kiv_rows"), SQL_NTS),
            SQL_HANDLE_STMT, stmt_, u"SQLExecDirect");
    }
    // The end of the transaction closes the cursor; one in the caller's is closed here.
    if (own) {
      connection_.Commit();
      connection_.SetAutoCommit(true);
    } else {
      Execute(u"close kiv_rows", {});
    }
  } catch (...) {
    // A failure the server saw has spoilt the caller's transaction anyway; one of ours (a value the
    // store refused) leaves the cursor to close.
    if (own) {
      SQLEndTran(SQL_HANDLE_DBC, connection_.Handle(), SQL_ROLLBACK);
      connection_.TrySetAutoCommit(true);
    } else {
      SQLFreeStmt(stmt_, SQL_CLOSE);
      SQLExecDirectW(stmt_, W(u"close kiv_rows"), SQL_NTS);
    }
    throw;
  }
}

bool TOdbcStatement::NextResult() {
  const SQLRETURN rc = SQLMoreResults(stmt_);
  if (rc == SQL_NO_DATA) return false;
  Check(rc, SQL_HANDLE_STMT, stmt_, u"SQLMoreResults");
  return true;
}

void TOdbcStatement::CloseCursor() {
  if (stmt_) SQLFreeStmt(stmt_, SQL_CLOSE);
}
