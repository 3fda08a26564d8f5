// The in-memory table reading from and applying to PostgreSQL through the ADO data driver, and through
// the base driver over a query.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "gridlib/memtable/ADODataDriverEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "tests/platform/ado/AdoFixture.h"
#include "tests/platform/data/conformance/DataSetConformance.h"

namespace {

// ---- The conformance suite over the SQL driver, on one database for the whole run ----

class SharedDatabase : public AdoTest {
 public:
  void Start() { SetUp(); }
  void Stop() { TearDown(); }
  const std::string& Name() const { return database_; }
  void TestBody() override {}
  TADOConnection* Connection() const { return connection_; }
};

SharedDatabase* conformanceDb = nullptr;
int conformanceTables = 0;

class ConformanceDatabase : public ::testing::Environment {
 public:
  void TearDown() override {
    if (conformanceDb) conformanceDb->Stop();
    delete conformanceDb;
    conformanceDb = nullptr;
  }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new ConformanceDatabase);

TDataSet* MakeOverSql(TComponent* owner, const std::vector<TConformanceRow>& rows) {
  if (!conformanceDb) {
    conformanceDb = new SharedDatabase();
    conformanceDb->Start();
  }
  TADOConnection* connection = conformanceDb->Connection();
  String table = u"t.conf" + IntToStr(++conformanceTables);
  connection->Execute(u"create table " + table +
                      u" (ord serial, \"ID\" integer, \"NAME\" varchar(20), \"AMOUNT\" float8)");
  TADOQuery insert(nullptr);
  insert.SetConnection(connection);
  insert.SQL()->SetText(u"insert into " + table + u" (\"ID\", \"NAME\", \"AMOUNT\") values (:i, :n, :a)");
  for (const TConformanceRow& row : rows) {
    insert.Parameters()->ParamByName(u"i")->SetValue(row.Id);
    insert.Parameters()->ParamByName(u"n")->SetValue(row.Name);
    insert.Parameters()->ParamByName(u"a")->SetDataType(ftFloat);
    insert.Parameters()->ParamByName(u"a")->SetValue(row.Amount);
    insert.ExecSQL();
  }
  auto* driver = new TADODataDriverEh(owner);
  driver->SetADOConnection(connection);
  driver->SetSelectSQL(u"select \"ID\", \"NAME\", \"AMOUNT\" from " + table + u" order by ord");
  auto* memTable = new TMemTableEh(owner);
  memTable->SetDataDriver(driver);
  memTable->SetCachedUpdates(true);
  memTable->SetFetchAllOnOpen(true);
  return memTable;
}

INSTANTIATE_TEST_SUITE_P(MemTableOverSql, DataSetConformance,
                         ::testing::Values(DataSetConformanceParam{"AdoDataDriver", &MakeOverSql, true}),
                         DataSetConformanceName);

// ---- Round trips on the demo database ----

class AdoDataDriverTest : public AdoTest {
 protected:
  void SetUp() override {
    AdoTest::SetUp();
    driver_ = new TADODataDriverEh(owner_.get());
    driver_->SetADOConnection(connection_);
    driver_->SetSelectSQL(u"select id, s_caption, s_description from cmn_department.department order by id");
    driver_->GetSpecParams()->SetValue(u"AUTO_INCREMENT_FIELD", u"id");
    TDynaSQLParamsEh* dyna = driver_->GetDynaSQLParams();
    dyna->SetUpdateTable(u"cmn_department.department");
    dyna->SetKeyFields(u"id");
    dyna->SetUpdateFields(u"s_caption,s_description");
    dyna->SetOptions({dsoDynamicSQLInsertEh, dsoDynamicSQLUpdateEh, dsoDynamicSQLDeleteEh});
    table_ = new TMemTableEh(owner_.get());
    table_->SetDataDriver(driver_);
    table_->SetCachedUpdates(true);
    table_->SetFetchAllOnOpen(true);
  }

  // "id|caption|description" per row, by id, as the server has them.
  std::vector<std::string> ServerRows(TADOConnection* connection) {
    std::vector<std::string> rows;
    TADOQuery q(nullptr);
    q.SetConnection(connection);
    q.SQL()->SetText(
        u"select id, s_caption, coalesce(s_description, '<null>') from cmn_department.department order by "
        u"id");
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
      rows.push_back(StringToUtf8(q.GetFields()->GetField(0)->GetAsString() + u"|" +
                                  q.GetFields()->GetField(1)->GetAsString() + u"|" +
                                  q.GetFields()->GetField(2)->GetAsString()));
    return rows;
  }

  std::vector<std::string> TableRows() {
    std::vector<std::string> rows;
    for (table_->First(); !table_->Eof(); table_->Next()) {
      TField* description = table_->FieldByName(u"s_description");
      rows.push_back(StringToUtf8(table_->FieldByName(u"id")->GetAsString() + u"|" +
                                  table_->FieldByName(u"s_caption")->GetAsString() + u"|" +
                                  (description->IsNull() ? String(u"<null>") : description->GetAsString())));
    }
    std::sort(rows.begin(), rows.end(), [](const std::string& a, const std::string& b) {
      return std::stoll(a.substr(0, a.find('|'))) < std::stoll(b.substr(0, b.find('|')));
    });
    return rows;
  }

  std::unique_ptr<TADOConnection> OtherConnection() {
    auto other = std::make_unique<TADOConnection>(nullptr);
    other->SetLoginPrompt(false);
    other->SetConnectionString(LoginConnectionString(Utf8ToString(database_), u"sys", DemoPassword(u"sys")));
    other->Open();
    return other;
  }

  // Every final text the driver sends from now on.
  const std::vector<String>& RecordSentTexts() {
    driver_->OnExecuteCommand = [this](TCustomSQLDataDriverEh* driver, TCustomSQLCommandEh* command,
                                       TDataSet*& cursor, bool& freeOnEof) {
      sent_.push_back(command->GetFinalCommandText()->GetText());
      return driver->DefaultExecuteCommand(command, cursor, freeOnEof);
    };
    return sent_;
  }

  TADODataDriverEh* driver_ = nullptr;
  TMemTableEh* table_ = nullptr;
  std::vector<String> sent_;
};

const Char* const kHostile = u"O'Brien\"; drop table cmn_department.department; -- /* */";

TEST_F(AdoDataDriverTest, CachedChangesRoundTripAndTextArrivesAsData) {
  Exec(u"insert into cmn_department.department (s_caption) values ('scratch')");
  table_->Open();
  ASSERT_GT(table_->RecordCount(), 1);
  table_->First();
  table_->Edit();
  table_->FieldByName(u"s_caption")->SetAsString(kHostile);
  table_->Post();
  table_->Append();
  table_->FieldByName(u"s_caption")->SetAsString(u"Новый участок");
  table_->FieldByName(u"s_description")->SetAsString(kHostile);
  table_->Post();
  ASSERT_TRUE(table_->Locate(u"s_caption", u"scratch", {}));
  table_->Delete();
  EXPECT_EQ(table_->ApplyUpdates(-1), 3);
  EXPECT_FALSE(table_->HasCachedChanges());
  ASSERT_TRUE(table_->Locate(u"s_caption", u"Новый участок", {}));
  EXPECT_GT(table_->FieldByName(u"id")->GetAsInteger(), 0) << "the generated key came back by RETURNING";
  EXPECT_EQ(ServerRows(connection_), TableRows());
}

TEST_F(AdoDataDriverTest, ARowChangedByAnotherConnectionIsReportedAndNotOverwritten) {
  table_->Open();
  table_->First();
  const Integer firstId = table_->FieldByName(u"id")->GetAsInteger();
  table_->Edit();
  table_->FieldByName(u"s_caption")->SetAsString(u"mine");
  table_->Post();
  table_->Next();
  table_->Edit();
  table_->FieldByName(u"s_caption")->SetAsString(u"second");
  table_->Post();
  auto other = OtherConnection();
  other->Execute(u"update cmn_department.department set s_caption = 'theirs' where id = " +
                 IntToStr(firstId));

  // Without a handler the error ends the application and its one transaction changes nothing.
  std::vector<std::string> before = ServerRows(connection_);
  EXPECT_THROW(table_->ApplyUpdates(-1), EDatabaseError);
  EXPECT_EQ(ServerRows(connection_), before);
  EXPECT_TRUE(table_->HasCachedChanges());

  driver_->OnUpdateError = [](TDataDriverEh*, TMemTableDataEh*, TMemoryRecordEh*,
                              TUpdateErrorActionEh& action) { action = ueaCountinueSkip; };
  EXPECT_EQ(table_->ApplyUpdates(-1), 1);
  table_->Locate(u"id", firstId, {});
  EXPECT_EQ(table_->UpdateStatus(), usModified) << "the conflicting row stays pending";
  ASSERT_NE(table_->GetUpdateError(), nullptr);
  EXPECT_EQ(StringToUtf8(
                Scalar(u"select s_caption from cmn_department.department where id = " + IntToStr(firstId))),
            "theirs");
  EXPECT_EQ(ServerRows(connection_).size(), before.size());
}

TEST_F(AdoDataDriverTest, AKilledBackendLeavesTheServerAsBeforeAndTheChangesPending) {
  table_->Open();
  for (table_->First(); !table_->Eof(); table_->Next()) {
    table_->Edit();
    table_->FieldByName(u"s_caption")->SetAsString(u"x" + table_->FieldByName(u"s_caption")->GetAsString());
    table_->Post();
  }
  auto other = OtherConnection();
  std::vector<std::string> before = ServerRows(other.get());
  int applied = 0;
  driver_->OnUpdateRecord = [&](TDataDriverEh* d, TMemTableDataEh* data, TMemoryRecordEh* rec) {
    if (++applied == 2)
      SuperuserSql(database_, "select pg_terminate_backend(pid) from pg_stat_activity where datname = '" +
                                  database_ +
                                  "' and pid <> pg_backend_pid() and usename = 'sys' and "
                                  "backend_xid is not null");
    d->DefaultUpdateRecord(data, rec);
  };
  EXPECT_THROW(table_->ApplyUpdates(-1), EDatabaseError);
  EXPECT_EQ(ServerRows(other.get()), before);
  // The record applied before the loss is pending too: the server does not have it.
  for (table_->First(); !table_->Eof(); table_->Next())
    EXPECT_EQ(table_->UpdateStatus(), usModified) << table_->GetRecNo();
}

// Every table of the demo schema whose rows carry a "timestamp DEFAULT now()" column: the server keeps
// microseconds, so a row read, changed in another column and written back must still match and keep them.
TEST_F(AdoTest, RowsWithServerTimeStampsAreUpdatedAndDeletedAndKeepTheirMicroseconds) {
  struct Case {
    const Char* table;
    const Char* stamp;
    const Char* other;
    const Char* value;
    const Char* deletable;  // the rows the database lets go
  } cases[] = {
      {u"mnf_app.app_doc", u"d_date", u"state", u"1",
       u"not exists (select 1 from mnf_app.app_spec s join stk_stocks.spec_out o on o.id_app_spec = s.id "
       u"where s.id_app_doc = t.id)"},
      {u"stk_stocks.stock_out", u"d_datetime", u"state", u"1",
       u"not exists (select 1 from stk_stocks.spec_out o where o.id_stock_out = t.id)"},
      {u"stk_stocks.spec_out", u"d_datetime", u"price", u"1", u"not accept and so_state = 0 and held = 0"},
      {u"stk_stocks.stk_move", u"d_date", u"s_user", u"проверка", u"true"},
      {u"stk_purchase.purchase_doc", u"d_date", u"is_ai", u"1",
       u"not exists (select 1 from stk_purchase.purchase_spec ps join stk_stocks.spec_in si on "
       u"si.id_purchase_spec "
       u"= ps.id where ps.id_purchase_doc = t.id)"},
  };
  const String stamp = u"2026-11-05 10:11:12.345678";
  // Every shipment request of the demo data has lines, which keep it: one without. Every open line of
  // the demo data holds reserve, which its delete would leave unheld: one of another request holding none.
  SuperuserSql(
      database_,
      "insert into stk_stocks.stock_out (id_jur_pers, id_person, state) values (6, 12, 0), (6, 12, 0); "
      "insert into stk_stocks.spec_out (id_stock_out, id_stock, id_gds, id_ral, id_app_doc, cnt_gds, "
      "price, held) select max(id), 6, 14, 6, 2, 1, 4300, 0 from stk_stocks.stock_out");
  // The documents' rows are their functions' to write; this copy of the database lets "sys" write them
  // for the driver's round trip, which is what is tried here.
  SuperuserSql(
      database_,
      "grant update, delete on stk_stocks.stock_out, stk_stocks.spec_out, stk_purchase.purchase_doc, "
      "mnf_app.app_doc to sys; alter table stk_stocks.spec_out disable trigger "
      "spec_out_shipment_by_its_functions; "
      "alter table stk_stocks.spec_out disable trigger spec_out_issue_lines_by_functions");
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.table));
    const String id = Scalar(String(u"select min(id) from ") + c.table + u" t where " + c.deletable);
    ASSERT_FALSE(id.empty());
    SuperuserSql(database_, StringToUtf8(String(u"update ") + c.table + u" set " + c.stamp + u" = '" + stamp +
                                         u"' where id = " + id));
    auto* driver = new TADODataDriverEh(owner_.get());
    driver->SetADOConnection(connection_);
    driver->SetSelectSQL(String(u"select id, ") + c.stamp + u", " + c.other + u" from " + c.table +
                         u" where id = " + id);
    TDynaSQLParamsEh* dyna = driver->GetDynaSQLParams();
    dyna->SetUpdateTable(c.table);
    dyna->SetKeyFields(u"id");
    dyna->SetUpdateFields(String(c.stamp) + u"," + c.other);
    dyna->SetOptions({dsoDynamicSQLInsertEh, dsoDynamicSQLUpdateEh, dsoDynamicSQLDeleteEh});
    auto* table = new TMemTableEh(owner_.get());
    table->SetDataDriver(driver);
    table->Open();
    ASSERT_EQ(table->RecordCount(), 1);
    if (String(c.table) == u"stk_stocks.stk_move") {
      // The movement log is the server's own and refuses every login. After the applications above the
      // refusal must still be the server's error, not a lost save point; then this copy of the database
      // lets "sys" write the log for the round trip.
      table->Edit();
      table->FieldByName(c.other)->SetAsString(c.value);
      try {
        table->Post();
        ADD_FAILURE() << "the movement log took a change";
      } catch (const EDatabaseError& e) {
        EXPECT_NE(StringToUtf8(e.Message()).find("Недостаточно прав"), std::string::npos)
            << StringToUtf8(e.Message());
      }
      EXPECT_EQ(table->GetState(), dsEdit) << "the user's values stay";
      table->Cancel();
      SuperuserSql(database_, "grant update, delete on stk_stocks.stk_move to sys");
    }

    table->Edit();
    table->FieldByName(c.other)->SetAsString(c.value);
    table->Post();
    EXPECT_EQ(Scalar(String(u"select ") + c.other + u" from " + c.table + u" where id = " + id), c.value);
    EXPECT_EQ(Scalar(String(u"select count(*) from ") + c.table + u" where id = " + id + u" and " + c.stamp +
                     u" = '" + stamp + u"'"),
              u"1")
        << "writing the row back kept the server's microseconds";

    table->Delete();
    EXPECT_EQ(Scalar(String(u"select count(*) from ") + c.table + u" where id = " + id), u"0");
  }
}

// Every text the driver sends is recorded: a hostile value must never be part of one.
TEST_F(AdoDataDriverTest, MacroValuesAreBoundAndSqlTextMacrosTakeOnlyWhatTheyMayHold) {
  const String hostile = u"O'Brien\"; drop table cmn_department.department; -- /* */";
  Exec(
      u"insert into cmn_department.department (s_caption, s_description) values ('O''Brien\"; drop table "
      u"cmn_department.department; -- /* */', 'b'), ('plain', 'a')");
  const std::vector<String>& sent = RecordSentTexts();
  TMacroVarsEh* macros = driver_->GetMacroVars();
  macros->SetSpecMacrosUsages({smuUseSortOrderMacroEh, smuSortOrderAsOrderByClauseEh});
  driver_->SetSelectSQL(
      u"select id, s_caption, s_description from %TABLE% where s_caption in (%NAME%, %OTHER%) or id = %ID% "
      u"or s_caption = %NAME% %SortOrder%");
  macros->SetMacro(u"%TABLE%", u"cmn_department.department");
  macros->SetMacroParam(u"%NAME%", hostile);
  macros->SetMacroParam(u"%OTHER%", String(u"plain"));
  macros->SetMacroParam(u"%ID%", -1);
  driver_->ApplyOrderByText(u"s_description ASC NULLS LAST, id");
  table_->Open();
  EXPECT_EQ(table_->RecordCount(), 2);
  table_->First();
  EXPECT_EQ(table_->FieldByName(u"s_caption")->GetAsString(), u"plain") << "the server sorted the rows";

  // A name macro and the sort order refuse values that are not names; the driver keeps its old ones.
  for (const String& bad : {hostile, String(u"department; delete from cmn_department.department"),
                            String(u"(select 1)"), String(u"x -- y")})
    EXPECT_THROW(macros->SetMacro(u"%TABLE%", bad), EDatabaseError) << StringToUtf8(bad);
  for (const String& bad : {String(u"id; drop table x"), String(u"id DESC, 'a'"), String(u"id nulls"),
                            String(u"id /* */"), String(u"(select 1)")})
    EXPECT_THROW(driver_->ApplyOrderByText(bad), EDatabaseError) << StringToUtf8(bad);
  macros->SetMacroParam(u"%NAME%", String(u"plain"));
  table_->Close();
  table_->Open();
  EXPECT_EQ(table_->RecordCount(), 1) << "a new value of a value macro is bound at the next read";
  EXPECT_EQ(Scalar(u"select count(*) from cmn_department.department where s_caption like 'O''Brien%'"), u"1");

  ASSERT_FALSE(sent.empty());
  for (const String& text : sent) {
    EXPECT_EQ(text.find(u"Brien"), String::npos) << StringToUtf8(text);
    EXPECT_EQ(text.find(u"plain"), String::npos) << StringToUtf8(text);
    EXPECT_EQ(text.find(u"%NAME%"), String::npos) << StringToUtf8(text);
  }
}

// A filter moved into the server's statement compares columns; its values come from value macros, bound.
TEST_F(AdoDataDriverTest, AServerFilterTakesItsValuesFromValueMacrosAndAnEmptyOneReadsAll) {
  Exec(
      u"insert into cmn_department.department (s_caption, s_description) values ('kiv-f1', 'x'), "
      u"('kiv-f2', 'x'), ('kiv-f3', 'y')");
  const std::vector<String>& sent = RecordSentTexts();
  TMacroVarsEh* macros = driver_->GetMacroVars();
  macros->SetSpecMacrosUsages({smuUseFilterMacroEh, smuFilterWithANDPrecedingEh});
  driver_->SetSelectSQL(
      u"select id, s_caption, s_description from cmn_department.department where s_caption like %PREFIX% "
      u"%Filter% order by id");
  macros->SetMacroParam(u"%PREFIX%", String(u"kiv-f%"));
  macros->SetMacroParam(u"%DESC%", String(u"x"));
  driver_->ApplyFilterText(u"s_description = %DESC% and id > 0");
  struct Step {
    const char16_t* filter;  // nullptr: the filter stays, the value macro changes
    const char16_t* value;
    Integer rows;
  } steps[] = {
      {nullptr, u"x", 2},
      {nullptr, kHostile, 0},
      {u"", u"x", 3},
      {u"s_description = %DESC%", u"y", 1},
  };
  for (const Step& step : steps) {
    if (step.filter) driver_->ApplyFilterText(step.filter);
    macros->SetMacroParam(u"%DESC%", String(step.value));
    table_->Close();
    table_->Open();
    EXPECT_EQ(table_->RecordCount(), step.rows) << StringToUtf8(step.value);
  }
  // A filter that would read other tables or call functions is refused and the old one stays.
  for (const char16_t* bad : {u"id in (select id from cmn_department.department)", u"pg_sleep(1) is null"})
    EXPECT_THROW(driver_->ApplyFilterText(bad), EDatabaseError) << StringToUtf8(bad);
  EXPECT_EQ(macros->GetSpecMacros()->GetFilterMacroValue().find(u"select"), String::npos);
  EXPECT_EQ(Scalar(u"select count(*) from cmn_department.department where s_caption like 'kiv-f%'"), u"3");
  ASSERT_FALSE(sent.empty());
  for (const String& text : sent) {
    EXPECT_EQ(text.find(u"Brien"), String::npos) << StringToUtf8(text);
    EXPECT_EQ(text.find(u"kiv-f"), String::npos) << StringToUtf8(text);
  }
}

// A filter with text, dates, NULL and Cyrillic reaches the server as a condition with its values bound:
// the rows are psql's for the same WHERE, and no value is in the statement the server received.
TEST_F(AdoDataDriverTest, AServerFilterWithTextAndDatesSelectsPsqlsRowsWithValuesBound) {
  Exec(
      u"create table t.filt (id integer primary key, name text, amount numeric(10,2), born date, note "
      u"varchar(20))");
  Exec(
      u"insert into t.filt values (1, 'a', 5, '2024-01-05', 'x'), (2, 'c', 7.5, null, null), "
      u"(3, 'Щука', 12.25, '2024-03-01', 'Ёж'), (4, 'O''Brien', 30, '2023-12-31', null), "
      u"(5, 'иван_1', null, '2024-03-02', 'y'), (6, 'Иван%', 11, '2024-02-29', 'x')");
  driver_->SetSelectSQL(u"select id, name, amount, born, note from t.filt %Filter% order by id");
  driver_->GetMacroVars()->SetSpecMacrosUsages({smuUseFilterMacroEh, smuFilterAsWhereClauseEh});
  const std::vector<String>& sent = RecordSentTexts();
  struct Case {
    const char16_t* filter;
    const char* where;        // psql's condition for the same rows
    const char16_t* spliced;  // a value that must not appear in the text sent
  } cases[] = {
      {u"amount > 10 or name = 'c'", "amount > 10 or name = 'c'", u"'c'"},
      {u"name = 'Щука' and note = 'Ёж'", "name = 'Щука' and note = 'Ёж'", u"Щука"},
      {u"name = 'O''Brien'", "name = 'O''Brien'", u"Brien"},
      {u"born >= '2024-03-01' or born < '2024-01-01'", "born >= '2024-03-01' or born < '2024-01-01'",
       u"2024"},
      {u"note = NULL and name <> 'x'", "note is null and name <> 'x'", u"'x'"},
      {u"not (note is null) and amount <> 11", "not (note is null) and amount <> 11", u"11"},
      {u"name like 'Ив%' or name like '%[_]1'", "name like 'Ив%' or name like '%\\_1'", u"Ив"},
      {u"name like 'Иван[%]'", "name like 'Иван\\%'", u"Иван"},
      {u"id in (1, 3, 5) and born in ('2024-01-05', '2024-03-02')",
       "id in (1, 3, 5) and born in ('2024-01-05', '2024-03-02')", u"01-05"},
      {u"amount * 2 > 20 and [name] <> 'Щука'", "amount * 2 > 20 and name <> 'Щука'", u"Щука"},
  };
  for (const Case& c : cases) {
    table_->Close();
    driver_->ApplyFilterText(c.filter);
    table_->Open();
    std::string ids;
    for (table_->First(); !table_->Eof(); table_->Next())
      ids += (ids.empty() ? "" : "\n") + StringToUtf8(table_->FieldByName(u"id")->GetAsString());
    EXPECT_EQ(ids,
              PsqlText(database_, std::string("select id from t.filt where ") + c.where + " order by id"))
        << StringToUtf8(c.filter);
    // The driver's text goes to the server as it stands, the values apart (server-side prepare).
    ASSERT_FALSE(sent.empty());
    const String& received = sent.back();
    EXPECT_NE(received.find(u"t.filt"), String::npos) << StringToUtf8(received);
    EXPECT_NE(received.find(u":KIV_FILTER_1"), String::npos) << StringToUtf8(received);
    EXPECT_EQ(received.find(c.spliced), String::npos) << StringToUtf8(received);
  }

  // With the table open its fields type the values: a date in the user's format is bound as a date.
  driver_->ApplyFilterText(u"born = '" + DateToStr(EncodeDate(2024, 2, 29)) + u"'");
  table_->Close();
  table_->Open();
  ASSERT_EQ(table_->RecordCount(), 1);
  EXPECT_EQ(table_->FieldByName(u"id")->GetAsInteger(), 6);

  // What is not a condition is refused in Russian, and the filter in force stays.
  const String kept = driver_->GetMacroVars()->GetSpecMacros()->GetFilterMacroValue();
  for (const char16_t* bad :
       {u"id in (select id from t.filt)", u"pg_sleep(1) is null", u"id = 1; delete from t.filt", u"(id = 1",
        u"id = 1) or (1 = 1", u"id = 1 union select 1", u"upper(name) = 'A'", u"id = :P"}) {
    try {
      driver_->ApplyFilterText(bad);
      ADD_FAILURE() << "accepted: " << StringToUtf8(bad);
    } catch (const EDatabaseError& e) {
      EXPECT_NE(e.Message().find(u"Условие отбора «"), String::npos) << StringToUtf8(e.Message());
    }
  }
  EXPECT_EQ(driver_->GetMacroVars()->GetSpecMacros()->GetFilterMacroValue(), kept);
  EXPECT_EQ(Scalar(u"select count(*) from t.filt"), u"6");
}

// Written commands: the macros give the table's name and a value bound where it stands; the record's
// values come as the commands' own parameters, and the server's key comes back after an insert.
TEST_F(AdoDataDriverTest, WrittenCommandsTakeRecordValuesAndMacroValuesAsParameters) {
  const std::vector<String>& sent = RecordSentTexts();
  driver_->GetDynaSQLParams()->SetOptions({});
  TMacroVarsEh* macros = driver_->GetMacroVars();
  macros->SetMacro(u"%T%", u"cmn_department.department");
  macros->SetMacroParam(u"%STAMP%", String(kHostile));
  driver_->SetSelectSQL(
      u"select id, s_caption, s_description from %T% where s_description = %STAMP% order by id");
  driver_->SetInsertSQL(
      u"insert into %T% (s_caption, s_description) values (:s_caption, %STAMP%) returning id, s_description");
  driver_->SetUpdateSQL(
      u"update %T% set s_caption = :s_caption where id = :OLD_id and s_description = %STAMP%");
  driver_->SetDeleteSQL(u"delete from %T% where id = :OLD_id and s_description = %STAMP%");
  table_->Open();
  EXPECT_EQ(table_->RecordCount(), 0);
  table_->AppendRecord({Null(), u"first", Null()});
  table_->AppendRecord({Null(), u"second", Null()});
  table_->ApplyUpdates(-1);
  EXPECT_EQ(Scalar(u"select count(*) from cmn_department.department where s_description like 'O''Brien%'"),
            u"2");
  table_->First();
  EXPECT_GT(table_->FieldByName(u"id")->GetAsInteger(), 0) << "the server's key came back";
  EXPECT_EQ(table_->FieldByName(u"s_description")->GetAsString(), kHostile);
  table_->Edit();
  table_->FieldByName(u"s_caption")->SetAsString(u"changed");
  table_->Post();
  table_->Last();
  table_->Delete();
  table_->ApplyUpdates(-1);
  EXPECT_FALSE(table_->HasCachedChanges());
  table_->Close();
  table_->Open();
  ASSERT_EQ(table_->RecordCount(), 1);
  EXPECT_EQ(table_->FieldByName(u"s_caption")->GetAsString(), u"changed");
  ASSERT_FALSE(sent.empty());
  for (const String& text : sent) EXPECT_EQ(text.find(u"Brien"), String::npos) << StringToUtf8(text);
}

// A driver that only reads (no generated statements, no write command) leaves the table's edits,
// inserts and deletes to the table, posted at once or applied from the cache; the server keeps its rows.
TEST_F(AdoDataDriverTest, ASelectOnlyDriverKeepsTheTablesOwnEditsAndWritesNothing) {
  driver_->GetDynaSQLParams()->SetOptions({});
  const std::vector<std::string> server = ServerRows(connection_);
  ASSERT_GE(server.size(), 3u);
  const std::vector<String>& sent = RecordSentTexts();
  for (const bool cached : {true, false}) {
    SCOPED_TRACE(cached ? "cached" : "posted at once");
    table_->SetCachedUpdates(cached);
    table_->Open();
    std::vector<std::string> expected = TableRows();
    table_->First();
    table_->Edit();
    table_->FieldByName(u"s_caption")->SetAsString(u"Только здесь");
    table_->Post();
    const std::string first = expected.front();
    const size_t caption = first.find('|') + 1;
    expected.front() = first.substr(0, caption) + "Только здесь" + first.substr(first.find('|', caption));
    table_->Last();
    table_->Delete();
    expected.pop_back();
    if (cached) {
      EXPECT_EQ(table_->ApplyUpdates(-1), 2);
    }
    EXPECT_FALSE(table_->HasCachedChanges());
    EXPECT_EQ(TableRows(), expected);
    table_->Close();
  }
  const auto written =
      std::count_if(sent.begin(), sent.end(), [](const String& text) { return text.find(u"select") != 0; });
  EXPECT_EQ(written, 0) << "only reads were sent";
  EXPECT_EQ(ServerRows(connection_), server);
}

TEST_F(AdoDataDriverTest, ATableWithoutDataSaysSo) {
  driver_->SetADOConnection(nullptr);
  EXPECT_THROW(table_->Open(), Exception);
}

// A row appended to an in-memory table over a query of a table with a serial key: the server fills the
// key, and the table takes the server's value back in place of its own temporary counter.
TEST_F(AdoTest, ANewRowOverAQueryGetsItsKeyFromTheServer) {
  Exec(u"create table t.part(id serial primary key, name varchar(40))");
  for (const bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "cached" : "posted at once");
    Exec(u"truncate t.part restart identity");
    Exec(u"insert into t.part(name) values ('a'), ('b'), ('c'), ('d')");
    Exec(u"delete from t.part where id = 3");
    TADOQuery* query = Query(u"select id, name from t.part order by id");
    auto* driver = new TDataDriverEh(owner_.get());
    driver->SetProviderDataSet(query);
    auto* table = new TMemTableEh(owner_.get());
    table->SetDataDriver(driver);
    table->SetCachedUpdates(cached);
    table->SetFetchAllOnOpen(true);
    table->Open();
    table->Append();
    table->FieldByName(u"name")->SetAsString(u"новая");
    table->Post();
    if (cached) {
      EXPECT_EQ(table->ApplyUpdates(-1), 1);
    }
    EXPECT_EQ(PsqlText(database_, "select string_agg(id::text, ',' order by id) from t.part"), "1,2,4,5");
    ASSERT_TRUE(table->Locate(u"name", u"новая", {}));
    EXPECT_EQ(table->FieldByName(u"id")->GetAsInteger(), 5);
    table->Close();
  }
}

// The fields to write read from the server's schema: the update table is named as PostgreSQL resolves
// it (unquoted names folded to lower case, quoted ones kept), and a change for which no statement could
// be made is refused, not counted as applied.
TEST_F(AdoTest, FieldsFromTheSchemaFollowTheServersNamesAndAChangeWithoutAStatementIsRefused) {
  Exec(u"create table t.items(id serial primary key, name varchar(40))");
  Exec(u"create table t.\"Mixed\"(id serial primary key, name varchar(40))");
  struct Case {
    const Char* table;  // as the driver's settings name it
    const char* stored;
    bool written;
  };
  const Case cases[] = {
      {u"T.Items", "t.items", true},         {u"t.items", "t.items", true},
      {u"t.\"Mixed\"", "t.\"Mixed\"", true}, {u"t.Mixed", "t.\"Mixed\"", false},
      {u"t.missing", "t.items", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.table));
    Exec(u"truncate t.items, t.\"Mixed\" restart identity");
    Exec(u"insert into t.items(name) values ('a'), ('b')");
    Exec(u"insert into t.\"Mixed\"(name) values ('a'), ('b')");
    auto* driver = new TADODataDriverEh(owner_.get());
    driver->SetADOConnection(connection_);
    driver->SetSelectSQL(u"select id, name from " + Utf8ToString(c.stored) + u" order by id");
    driver->GetSpecParams()->SetValue(u"AUTO_INCREMENT_FIELD", u"id");
    TDynaSQLParamsEh* dyna = driver->GetDynaSQLParams();
    dyna->SetUpdateTable(c.table);
    dyna->SetKeyFields(u"id");
    dyna->SetUpdateFieldListSource(tflsDataBaseSchemaEh);
    dyna->SetOptions({dsoDynamicSQLInsertEh, dsoDynamicSQLUpdateEh, dsoDynamicSQLDeleteEh});
    auto* table = new TMemTableEh(owner_.get());
    table->SetDataDriver(driver);
    table->SetCachedUpdates(true);
    table->SetFetchAllOnOpen(true);
    table->Open();
    table->First();
    table->Edit();
    table->FieldByName(u"name")->SetAsString(u"изменена");
    table->Post();
    const std::string names = "select string_agg(name, ',' order by id) from " + std::string(c.stored);
    if (c.written) {
      EXPECT_EQ(table->ApplyUpdates(-1), 1);
      EXPECT_FALSE(table->HasCachedChanges());
      EXPECT_EQ(PsqlText(database_, names), "изменена,b");
    } else {
      EXPECT_THROW(table->ApplyUpdates(-1), EDatabaseError);
      EXPECT_TRUE(table->HasCachedChanges()) << "the change stays pending";
      EXPECT_EQ(PsqlText(database_, names), "a,b");
    }
    table->Close();
  }
}

}  // namespace
