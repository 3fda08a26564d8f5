// The data module: connects with the stored data source when it is created and offers the numeric
// literal helper that every save handler uses.
#include "app/Unit6.h"

#include <algorithm>

#include "app/AppResources.h"
#include "app/DbAccess.h"
#include "app/ListScreen.h"
#include "platform/ado/EarlyConnection.h"
#include "platform/classes/Streaming.h"
#include "platform/data/Fields.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"

TDataModule6* DataModule6 = nullptr;

namespace {

const bool kUnit6ClassesRegistered = [] {
  RegisterClasses({TADOConnection::StaticClass(), TADOCommand::StaticClass(), TADOQuery::StaticClass(),
                   TADOTable::StaticClass(), TWideStringField::StaticClass(), TStringField::StaticClass(),
                   TIntegerField::StaticClass(), TSmallintField::StaticClass(), TLargeintField::StaticClass(),
                   TAutoIncField::StaticClass(), TBCDField::StaticClass(), TFMTBCDField::StaticClass(),
                   TDateField::StaticClass(), TDateTimeField::StaticClass()});
  return true;
}();

// Reads a component stream up to the component named name, whose properties are then next.
bool SeekComponent(TReader& reader, const String& name) {
  TFilerFlags flags;
  Integer childPos = 0;
  reader.ReadPrefix(flags, childPos);
  reader.ReadStr();  // the class
  if (SameText(reader.ReadStr(), name)) return true;
  while (!reader.EndOfList()) {
    reader.ReadStr();
    reader.SkipValue();
  }
  reader.ReadListEnd();
  while (!reader.EndOfList())
    if (SeekComponent(reader, name)) return true;
  reader.ReadListEnd();
  return false;
}

// The connection string and login timeout of ADO_DB as the module's resource stores them.
void ReadStoredConnection(TADOConnection& connection) {
  InitializeAppResources();
  TResourceStream resource(TDataModule6::StaticClass()->ClassName());
  TMemoryStream binary;
  TStream* stream = &resource;
  if (TestStreamFormat(&resource) != sofBinary) {
    ObjectTextToBinary(&resource, &binary);
    binary.SetPosition(0);
    stream = &binary;
  }
  TReader reader(stream);
  reader.ReadSignature();
  if (!SeekComponent(reader, u"ADO_DB")) return;
  while (!reader.EndOfList()) {
    const String property = reader.ReadStr();
    if (SameText(property, u"ConnectionString"))
      connection.SetConnectionString(reader.ReadString());
    else if (SameText(property, u"ConnectionTimeout"))
      connection.SetConnectionTimeout(reader.ReadInteger());
    else
      reader.SkipValue();
  }
}

// The forms' default font measured once: the first measure loads the font list and the face, which
// the login form's labels need next.
void PrepareFormFont() {
  TBitmap bitmap;
  bitmap.GetCanvas()->TextWidth(u"Авторизация");
}

// The version check reads ver first. Describing its columns has the driver look them up in the
// server's catalog, slow on a new session: done aside while the login form is made, the check's own
// reading finds it done.
void DescribeStampTable(TOdbcConnection& link) {
  TOdbcStatement statement(link);
  statement.Execute(u"select * from ver where false", {});
  statement.Describe();
}

}  // namespace

std::unique_ptr<TEarlyConnection> ConnectDataModuleAhead() {
  auto connection = std::make_unique<TEarlyConnection>(ReadStoredConnection);
  // The module's creation waits for the connection: the font is made ready meanwhile, not after it.
  connection->WhileWaiting(PrepareFormFont);
  connection->OnceTaken(DescribeStampTable);
  return connection;
}

TDataModule6::TDataModule6(TComponent* owner) : TDataModule(owner) {}

void TDataModule6::Published(TPropBuilder<TDataModule6>& p) {
  p.Method(u"DataModuleCreate", &TDataModule6::DataModuleCreate);
}

void TDataModule6::DataModuleCreate(TObject*) {
  BindComponent(this, u"ADO_DB", ADO_DB);
  BindComponent(this, u"cmd_all", cmd_all);
  BindComponent(this, u"DelSmena", DelSmena);
  BindComponent(this, u"H_Tabel_ins", H_Tabel_ins);
  BindComponent(this, u"Control", Control);
  BindComponent(this, u"ver", ver);
  BindComponent(this, u"user", user);
  BindComponent(this, u"workers", workers);
  BindComponent(this, u"department", department);
  BindComponent(this, u"staffpos", staffpos);
  BindComponent(this, u"role", role);
  BindComponent(this, u"jur_person", jur_person);
  BindComponent(this, u"nomenclature", nomenclature);
  BindComponent(this, u"operation_type", operation_type);
  BindComponent(this, u"inventory_items", inventory_items);
  BindComponent(this, u"proc_tech", proc_tech);
  BindComponent(this, u"operation", operation);
  BindComponent(this, u"msm", msm);
  BindComponent(this, u"stock", stock);
  BindComponent(this, u"stock_in", stock_in);
  BindComponent(this, u"app_doc", app_doc);
  BindComponent(this, u"app_spec", app_spec);
  BindComponent(this, u"spec_out", spec_out);
  BindComponent(this, u"Smena1", Smena1);
  BindComponent(this, u"Smena2", Smena2);
  BindComponent(this, u"Smena3", Smena3);
  BindComponent(this, u"Smena4", Smena4);
  BindComponent(this, u"H_Tabel_1", H_Tabel_1);
  BindComponent(this, u"H_Tabel_2", H_Tabel_2);
  BindComponent(this, u"H_Tabel_3", H_Tabel_3);
  BindComponent(this, u"w_Report", w_Report);
  BindComponent(this, u"i_Report", i_Report);
  ADO_DB->AfterConnect = TNotifyEvent(this, &TDataModule6::ADO_DBAfterConnect);
  // Opened here rather than from the resource, so that a data source that cannot be reached raises
  // out of the module's creation and stops the program with its message. The program started this
  // connection ahead (ConnectDataModuleAhead): opening takes it over, or its failure.
  try {
    ADO_DB->SetConnected(true);
  } catch (const EDatabaseError& e) {
    // The driver manager's own words are English and name no remedy: they wait behind "Подробности".
    const auto* driver = dynamic_cast<const EADOError*>(&e);
    std::vector<TOdbcDiagnostic> reason = driver ? driver->Diagnostics() : std::vector<TOdbcDiagnostic>();
    if (reason.empty()) reason.push_back({String(), 0, e.Message()});
    // Only the sign-in and read-only logins need the module: the login form tells why and lets an
    // administrator in.
    if (!BoundsModuleMissingWords(reason).empty()) {
      SignInWithoutModule = reason;
      return;
    }
    throw EADOError(DataSourceUnreachableText(ADO_DB->GetConnectionString(), reason), reason);
  }
}

const Char* SessionSettingsSql() {
  return u"select set_config('datestyle', 'ISO, DMY', false), "
         u"set_config('search_path', 'public, cmn_inventory_items, mnf_app, accounts_dep', false), "
         u"set_config('lock_timeout', '15s', false), set_config('statement_timeout', '10min', false), "
         u"set_config('idle_in_transaction_session_timeout', '60s', false)";
}

void TDataModule6::ADO_DBAfterConnect(TObject*) { QueryValue(ADO_DB, SessionSettingsSql(), {}); }

namespace {

// Which part of the sign-in through the data source failed, from the driver's records. The driver
// reports every refusal as 08001, so the server's and the client library's words tell them apart; an
// opened server turns a login it does not know away by a rule of its own, not as a wrong password.
String SignInFailureWords(const std::vector<TOdbcDiagnostic>& reason) {
  auto says = [&](const Char* part) {
    return std::any_of(reason.begin(), reason.end(),
                       [&](const TOdbcDiagnostic& d) { return d.Message.find(part) != String::npos; });
  };
  auto state = [&](const Char* s) {
    return std::any_of(reason.begin(), reason.end(),
                       [&](const TOdbcDiagnostic& d) { return d.SQLState == s; });
  };
  if (state(u"IM002") || state(u"IM003")) return u"он не описан (или не установлен его драйвер)";
  const String module = BoundsModuleMissingWords(reason);
  if (!module.empty()) return module;
  if (says(u"could not translate host name"))
    return u"адрес сервера из его описания не найден: нет такого имени в сети";
  if (says(u"Connection refused") || says(u"timeout expired") || says(u"No route to host") ||
      says(u"Network is unreachable"))
    return u"сервер по адресу и порту из его описания не отвечает: не тот адрес или порт, сервер не запущен "
           u"или недоступен по сети";
  if (says(u"does not support SSL"))
    return u"сервер не шифрует подключения (SSL на нём выключен), а к другому компьютеру программа "
           u"подключается только с шифрованием";
  if (says(u"pg_hba.conf rejects connection"))
    return u"на сервере нет входа рабочего места из его описания: вход удалён или не выдавался";
  if (says(u"no pg_hba.conf entry")) return u"сервер не открыт для этого компьютера";
  if (state(u"28P01") || says(u"password authentication failed"))
    return u"сервер не принял пароль входа рабочего места из его описания (или такого входа там нет)";
  if (state(u"3D000") || (says(u"database \"") && says(u"\" does not exist")))
    return u"на сервере нет базы из его описания";
  if (state(u"53300") || says(u"too many connections"))
    return u"у входа рабочего места заняты все подключения: закройте другие копии программы";
  return u"он не описан или его база недоступна";
}

}  // namespace

String BoundsModuleMissingWords(const std::vector<TOdbcDiagnostic>& reason) {
  // The server names the library it could not load; nothing else it says names it.
  const bool named = std::any_of(reason.begin(), reason.end(), [](const TOdbcDiagnostic& d) {
    return d.Message.find(u"kiv_bounds") != String::npos;
  });
  if (!named) return String();
  return u"на сервере нет модуля kiv_bounds, который ограничивает память этого входа (или он собран для "
         u"другой версии сервера), а без него вход не допускается: администратор сервера устанавливает его "
         u"командой db/bounds/install";
}

String SignInWithoutModuleText() {
  return u"Вход этого рабочего места не допущен к базе данных: " +
         BoundsModuleMissingWords(DataModule6->SignInWithoutModule) +
         u". Администратор (sys) входит в программу и без модуля; версия программы сверяется после входа.";
}

String DataSourceUnreachableText(const String& connectionString, const std::vector<TOdbcDiagnostic>& reason) {
  String source = u"kiv_erp_dev";
  const String key = u"Data Source=";
  const size_t at = connectionString.find(key);
  if (at != String::npos) {
    const size_t from = at + key.size();
    source = connectionString.substr(from, connectionString.find(u';', from) - from);
  }
  return u"Не удалось подключиться к базе данных через источник данных ODBC «" + source + u"»: " +
         SignInFailureWords(reason) +
         u". Источник данных описывают в файле ~/.odbc.ini или в "
         u"файле, который называет переменная ODBCINI; для демонстрационной базы на этой машине его "
         u"описывает (в build/odbc.ini) и базу создаёт команда tools/run, а для сервера предприятия — "
         u"команда tools/run --server СЕРВЕР --login ВХОД со входом рабочего места, который выдаёт "
         u"администратор сервера.";
}

void OnSignIn(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const EADOError&) {
    TADOConnection* link = DataModule6->ADO_DB;
    if (DataModule6->ConnectedAsUser || link->GetConnected()) throw;
    try {
      link->SetConnected(true);
    } catch (const EADOError& refused) {
      const std::vector<TOdbcDiagnostic>& reason = refused.Diagnostics();
      const bool loginRefused = std::any_of(reason.begin(), reason.end(), [](const TOdbcDiagnostic& d) {
        return d.SQLState == u"28P01" || d.SQLState == u"28000" ||
               d.Message.find(u"password authentication failed") != String::npos ||
               d.Message.find(u"pg_hba.conf rejects connection") != String::npos;
      });
      if (!loginRefused) throw;
      DataModule6->SignInRefused = true;
      throw EADOError(
          u"Вход этого рабочего места удалён на сервере (или ему выдан новый пароль): сервер закончил его "
          u"сеанс и больше не пускает программу. Новый вход выдаёт администратор сервера командой "
          u"db/workstation add ИМЯ, а на этом компьютере его вводит команда tools/run --server СЕРВЕР "
          u"--login ВХОД.",
          reason);
    }
    throw;
  }
}

String TDataModule6::ToDbDecimal(const String& text) const {
  if (text.empty()) return u"0";
  size_t at = text.find(u',');
  if (at == String::npos) at = text.find(u'.');
  if (at == String::npos) return text;
  // An empty delimiter would glue 12,5 into 125; the database reads "." in any case.
  const String delimiter = DecimalDelimiter.empty() ? String(u".") : DecimalDelimiter;
  return text.substr(0, at) + delimiter + text.substr(at + 1);
}

TDateTime ServerToday() {
  if (!DataModule6 || !DataModule6->ADO_DB || !DataModule6->ADO_DB->GetConnected()) return Date();
  return DateOf(QueryValue(DataModule6->ADO_DB, u"select current_date", {}).AsDateTime());
}
