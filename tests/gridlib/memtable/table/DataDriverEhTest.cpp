// Data drivers without a server: reading in batches, applying the change log with update-error actions,
// one driver per table, macros, and the statements generated per server type.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "gridlib/memtable/DataDriverEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Utf.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

// Fixture with a provider of three rows, a driver reading from it and an open table on top. Edits
// made in the table stay in its change log and reach the provider only through ApplyUpdates.
class DataDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    provider_ = new TTestDataSet(owner_.get());
    provider_->GetFieldDefs()->Add(u"ID", ftInteger);
    provider_->GetFieldDefs()->Add(u"NAME", ftWideString, 20);
    // Gives the rows (1, n1), (2, n2) and (3, n3), which the expected names and counts below build
    // on.
    for (int i = 1; i <= 3; ++i) provider_->AddRow({i, String(u"n") + IntToStr(i)});
    driver_ = new TDataDriverEh(owner_.get());
    driver_->SetProviderDataSet(provider_);
    // The key lets a changed record be matched with its provider row by ID.
    driver_->SetKeyFields(u"ID");
    table_ = new TMemTableEh(owner_.get());
    table_->SetDataDriver(driver_);
    table_->SetCachedUpdates(true);
    // Makes Open read all three rows. Tables made inside a test without this setting hold only the
    // first row after Open.
    table_->SetFetchAllOnOpen(true);
    table_->Open();
  }

  // Changes rows 1, 2 and 3 in the table's change log.
  void ChangeAll() {
    // Turns the names into x1, x2 and x3, which leaves three pending changes and does not touch
    // the provider.
    for (table_->First(); !table_->Eof(); table_->Next()) {
      table_->Edit();
      table_->FieldByName(u"NAME")->SetAsString(u"x" + table_->FieldByName(u"ID")->GetAsString());
      table_->Post();
    }
  }

  // Reads column 1 from the provider's own rows, bypassing table and driver, so it shows what was
  // really written. The order is the provider's, so callers sort before comparing.
  std::vector<String> ProviderNames() {
    std::vector<String> names;
    for (int i = 0; i < provider_->RowCount(); ++i) names.push_back(provider_->Row(i)[1].AsString());
    return names;
  }

  // Owner of the components made in SetUp and in the tests, which is why the raw pointers below
  // are not deleted here. A test that calls SetUp again gets a new set under the same owner, and
  // the pointers then refer to the newest one.
  std::unique_ptr<TComponent> owner_ = std::make_unique<TComponent>(nullptr);
  TTestDataSet* provider_ = nullptr;
  TDataDriverEh* driver_ = nullptr;
  TMemTableEh* table_ = nullptr;
};

// The three rows arrive as 1 + 0 + 2: opening takes one, a request for 0 takes none, and a request
// for 10 takes the two that are left and marks the end. After that a further request returns 0 and
// raises no error.
TEST_F(DataDriverTest, ReadsInBatchesAndMarksTheEnd) {
  auto* lazy = new TMemTableEh(owner_.get());
  auto* driver = new TDataDriverEh(owner_.get());
  driver->SetProviderDataSet(provider_);
  lazy->SetDataDriver(driver);
  lazy->Open();
  EXPECT_EQ(lazy->GetMemTableData()->GetRecordsList()->GetCount(), 1) << "one record for the first row";
  EXPECT_EQ(driver->ReadData(lazy->GetMemTableData(), 0), 0);
  EXPECT_EQ(driver->ReadData(lazy->GetMemTableData(), 10), 2);
  EXPECT_TRUE(driver->GetProviderEOF());
  EXPECT_EQ(driver->ReadData(lazy->GetMemTableData(), 10), 0);
}

// The rows are replaced while the table is closed, so a store that kept its earlier records would
// still show ID 2 or show rows twice.
TEST_F(DataDriverTest, ReopeningShowsWhatTheProviderHoldsNow) {
  table_->Close();
  provider_->ClearRows();
  for (int i : {1, 3}) provider_->AddRow({i, String(u"n") + IntToStr(i)});
  table_->Open();
  std::vector<int> ids;
  for (table_->First(); !table_->Eof(); table_->Next())
    ids.push_back(table_->FieldByName(u"ID")->GetAsInteger());
  EXPECT_EQ(ids, (std::vector<int>{1, 3})) << "the earlier read is dropped, the deleted row is gone";
}

TEST_F(DataDriverTest, RefreshingWithUnappliedChangesIsRefusedAndKeepsThem) {
  ChangeAll();
  // The fourth row makes a second read visible: the count stays 3 while the refresh is refused and
  // becomes 4 once it is let through.
  provider_->AddRow({4, String(u"n4")});
  EXPECT_THROW(table_->Refresh(), EDatabaseError);
  EXPECT_TRUE(table_->HasCachedChanges());
  table_->First();
  EXPECT_EQ(table_->FieldByName(u"NAME")->GetAsString(), u"x1");
  EXPECT_EQ(table_->RecordCount(), 3);
  // Applying empties the change log, and that is what lets the next Refresh pass.
  table_->ApplyUpdates(-1);
  table_->Refresh();
  EXPECT_EQ(table_->RecordCount(), 4) << "with nothing pending the table reads again";
  table_->First();
  // This x1 comes from the provider, where the apply wrote it, while the same check above saw the
  // pending edit.
  EXPECT_EQ(table_->FieldByName(u"NAME")->GetAsString(), u"x1");
}

// A change undone (a new row deleted again, an edit reverted) leaves nothing to save: refresh reads again.
TEST_F(DataDriverTest, RefreshingAfterChangesWereUndoneReadsAgain) {
  table_->Append();
  table_->FieldByName(u"ID")->SetAsInteger(7);
  table_->Post();
  // Post leaves the new row current, so Delete removes the record with ID 7 and not a fetched one.
  table_->Delete();
  table_->First();
  table_->Edit();
  table_->FieldByName(u"NAME")->SetAsString(u"x1");
  table_->Post();
  table_->RevertRecord();
  // Proves that Refresh really read: three rows plus this one make 4, with the undone ID 7 not
  // among them.
  provider_->AddRow({4, String(u"n4")});
  EXPECT_NO_THROW(table_->Refresh());
  EXPECT_EQ(table_->RecordCount(), 4);
}

// Makes one change of each kind: row 1 is edited, row 4 inserted and row 2 deleted, so
// ApplyUpdates reports 3. The provider is left with IDs 1, 3 and 4.
TEST_F(DataDriverTest, AppliesEditsInsertsAndDeletesToTheProvider) {
  table_->First();
  table_->Edit();
  table_->FieldByName(u"NAME")->SetAsString(u"changed");
  table_->Post();
  table_->AppendRecord({4, u"new"});
  table_->Locate(u"ID", 2, {});
  table_->Delete();
  EXPECT_EQ(table_->ApplyUpdates(-1), 3);
  EXPECT_FALSE(table_->HasCachedChanges());
  // Sorted because the position of the inserted row is not part of what is tested.
  std::vector<String> names = ProviderNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<String>{u"changed", u"n3", u"new"}));
}

TEST_F(DataDriverTest, UpdateErrorActionsDecideWhatHappensToEachRecord) {
  // Record 2 always fails. With the skip action records 1 and 3 are applied and 2 stays pending;
  // with ueaCountinueEh the count is also 2, but record 2 leaves the log. The abort action stops
  // at record 2, so only record 1 counts and 3 was never tried.
  struct Case {
    TUpdateErrorActionEh action;
    Integer applied;
    bool pending2;  // record 2 stays in the log
    bool pending3;
  } cases[] = {
      {ueaCountinueSkip, 2, true, false},
      {ueaCountinueEh, 2, false, false},
      {ueaBreakAbortEh, 1, true, true},
  };
  for (const Case& c : cases) {
    // Each case needs three fresh pending changes and a driver without handlers from the case
    // before.
    SetUp();
    ChangeAll();
    // The handler stands in for the normal application, so it must pass the other records to
    // DefaultUpdateRecord, or nothing would reach the provider.
    driver_->OnUpdateRecord = [](TDataDriverEh* d, TMemTableDataEh* data, TMemoryRecordEh* rec) {
      if (rec->GetDataValue(0, dvvValueEh).AsInteger() == 2) throw EDatabaseError(u"refused");
      d->DefaultUpdateRecord(data, rec);
    };
    // The handler is stored in the driver and outlives this pass of the loop, so it captures a
    // copy of the action and no reference to the case.
    TUpdateErrorActionEh action = c.action;
    driver_->OnUpdateError = [action](TDataDriverEh*, TMemTableDataEh*, TMemoryRecordEh*,
                                      TUpdateErrorActionEh& a) { a = action; };
    EXPECT_EQ(table_->ApplyUpdates(-1), c.applied) << c.action;
    table_->Locate(u"ID", 2, {});
    EXPECT_EQ(table_->UpdateStatus() == usModified, c.pending2) << c.action;
    // The error stays attached to record 2 under all three actions, even when its change is no
    // longer pending.
    ASSERT_NE(table_->GetUpdateError(), nullptr);
    EXPECT_EQ(table_->GetUpdateError()->GetExceptionObject()->Message(), u"refused");
    table_->Locate(u"ID", 3, {});
    EXPECT_EQ(table_->UpdateStatus() == usModified, c.pending3) << c.action;
  }
}

// Without an OnUpdateError handler the first failure leaves ApplyUpdates as an exception, after
// one attempt and with the log intact. A handler that answers ueaRetryEh each time gets a limited
// number of repeats before the same exception comes out.
TEST_F(DataDriverTest, ErrorsRaiseWithoutHandlerAndRetryIsBounded) {
  ChangeAll();
  int attempts = 0;
  driver_->OnUpdateRecord = [&](TDataDriverEh*, TMemTableDataEh*, TMemoryRecordEh*) {
    ++attempts;
    throw EDatabaseError(u"refused");
  };
  EXPECT_THROW(table_->ApplyUpdates(-1), EDatabaseError);
  EXPECT_EQ(attempts, 1);
  EXPECT_TRUE(table_->HasCachedChanges());

  // The three changes are still pending from the first half, so the second run needs no new edits.
  attempts = 0;
  driver_->OnUpdateError = [](TDataDriverEh*, TMemTableDataEh*, TMemoryRecordEh*, TUpdateErrorActionEh& a) {
    a = ueaRetryEh;
  };
  EXPECT_THROW(table_->ApplyUpdates(-1), EDatabaseError) << "a handler that always retries does not hang";
  // The first attempt plus kMaxUpdateRetries repeats, all spent on one record, since the exception
  // then ends the run.
  EXPECT_EQ(attempts, TDataDriverEh::kMaxUpdateRetries + 1);
}

TEST_F(DataDriverTest, AChangeWhoseProviderRowIsGoneIsReportedNotCountedAsApplied) {
  table_->First();
  table_->Edit();
  table_->FieldByName(u"NAME")->SetAsString(u"lost");
  table_->Post();
  // Removes row 1 directly in the provider, behind the table's back, so the pending edit no longer
  // has a row with its key.
  provider_->First();
  provider_->Delete();
  EXPECT_THROW(table_->ApplyUpdates(-1), EDatabaseError);
  EXPECT_TRUE(table_->HasCachedChanges());
}

// Giving the driver to a second table must update both ends of the link: the first table loses its
// driver and the driver's consumer becomes the second table.
TEST_F(DataDriverTest, ADriverServesOneTable) {
  auto* second = new TMemTableEh(owner_.get());
  second->SetDataDriver(driver_);
  EXPECT_EQ(table_->GetDataDriver(), nullptr);
  EXPECT_EQ(driver_->GetDataDriverConsumer(), second);
}

// This table has neither cached updates nor fetching on open. It starts with one row read out of
// three, which is the state that forbids an append.
TEST_F(DataDriverTest, AppendingBeforeTheLastRecordIsReadIsRefusedAndAfterItWritesAtOnce) {
  auto* lazy = new TMemTableEh(owner_.get());
  auto* driver = new TDataDriverEh(owner_.get());
  driver->SetProviderDataSet(provider_);
  driver->SetKeyFields(u"ID");
  lazy->SetDataDriver(driver);
  lazy->Open();
  // Precondition of the test: if the end were already reached, the append would be legal and the
  // refusal could not be seen.
  ASSERT_FALSE(driver->GetProviderEOF());
  // EXPECT_THROW can't tell a base class exception from a derived one, so the types are caught by
  // hand. The EDatabaseError branch has to come first, because the Exception branch would take it
  // as well.
  try {
    lazy->Append();
    FAIL() << "the append was allowed";
  } catch (const EDatabaseError&) {
    FAIL() << "a database error instead of the refusal";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Attempt to append a record before all records have been read from DataDriver.");
  }
  // The refusal must leave no trace: the table is still browsing on row 1, no further row was read
  // and the provider still has three rows.
  EXPECT_EQ(lazy->GetState(), dsBrowse);
  EXPECT_FALSE(driver->GetProviderEOF()) << "the refusal read nothing";
  EXPECT_EQ(lazy->FieldByName(u"ID")->GetAsInteger(), 1);
  EXPECT_EQ(provider_->RowCount(), 3);

  // Moving to the last record reads the rest, after which the append is allowed.
  lazy->Last();
  lazy->AppendRecord({4, u"new"});
  std::vector<String> names = ProviderNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<String>{u"n1", u"n2", u"n3", u"new"}))
      << "without cached updates the appended record is written at once";
  EXPECT_FALSE(lazy->HasCachedChanges());
}
// ---- SQL driver ----

std::vector<String> Lines(TCustomSQLCommandEh* command) {
  std::vector<String> lines;
  for (int i = 0; i < command->GetCommandText()->GetCount(); ++i)
    lines.push_back(command->GetCommandText()->Get(i));
  return lines;
}

// Fixture for the SQL driver without any connection. Tests put records into the store, then either
// inspect the statement text generated for them or install a resolver that answers in place of a
// server.
class SqlDriverTest : public ::testing::Test {
 protected:
  // A second call replaces the store and the driver, so records and commands obtained earlier must
  // not be used after it.
  void SetUp() override {
    store_ = std::make_unique<TMemTableDataEh>(nullptr);
    // The order of these fields gives the indexes used with SetDataValue: ID 0, PART 1, NAME 2,
    // PRICE 3.
    store_->GetDataStruct()->BuildDataFieldForDef(u"ID", ftInteger, 0, 0);
    store_->GetDataStruct()->BuildDataFieldForDef(u"PART", ftInteger, 0, 0);
    store_->GetDataStruct()->BuildDataFieldForDef(u"NAME", ftWideString, 20, 0);
    store_->GetDataStruct()->BuildDataFieldForDef(u"PRICE", ftFloat, 0, 0);
    // Keeps posted changes pending with their update status, which decides the kind of statement
    // and is what ApplyUpdates works through.
    store_->GetRecordsList()->SetCachedUpdates(true);
    driver_ = std::make_unique<TCustomSQLDataDriverEh>(nullptr);
    driver_->GetDynaSQLParams()->SetUpdateTable(u"GOODS");
    // PART is left out here and in the key on purpose, so it appears in a statement only after a
    // test names it.
    driver_->GetDynaSQLParams()->SetUpdateFields(u"NAME,PRICE");
    driver_->GetDynaSQLParams()->SetKeyFields(u"ID");
  }

  TMemoryRecordEh* Fetched() {
    TMemoryRecordEh* rec = store_->GetRecordsList()->NewRecord();
    rec->SetDataValue(0, dvvValueEh, 7);
    rec->SetDataValue(1, dvvValueEh, 1);
    rec->SetDataValue(2, dvvValueEh, String(u"nut"));
    rec->SetDataValue(3, dvvValueEh, 2.5);
    // FetchRecord makes the record count as read from the server. A later edit therefore makes it
    // modified, while a record added with AddRecord is an insert.
    store_->GetRecordsList()->FetchRecord(rec);
    return rec;
  }

  std::unique_ptr<TMemTableDataEh> store_;
  std::unique_ptr<TCustomSQLDataDriverEh> driver_;
};

// The record's update status picks the statement: the added record gives an insert, the edited one
// an update, the deleted one a delete. One command object is reused, so each call must also
// replace the text of the call before.
TEST_F(SqlDriverTest, GeneratedStatementsTakeTheirShapeFromTheSettings) {
  TServerSpecOperationsEh ansi;
  TCustomSQLCommandEh* command = driver_->GetServiceCommand();
  TMemoryRecordEh* inserted = store_->GetRecordsList()->NewRecord();
  inserted->SetDataValue(0, dvvValueEh, 1);
  store_->GetRecordsList()->AddRecord(inserted);
  // The columns come from the key fields and the update fields together, ID plus NAME and PRICE.
  // PART is in neither list and is missing.
  ansi.GenerateDynaSQLCommand(inserted, command);
  EXPECT_EQ(Lines(command), (std::vector<String>{u"insert into GOODS", u"  (ID, NAME, PRICE)", u"values",
                                                 u"  (:ID, :NAME, :PRICE)"}));

  TMemoryRecordEh* rec = Fetched();
  rec->Edit();
  rec->SetDataValue(3, dvvValueEh, 3.0);
  rec->Post();
  // Only PRICE went from 2.5 to 3.0, so with this setting NAME drops out of the set list. The key
  // is compared through :OLD_ID, the value the row had before the edit.
  driver_->GetDynaSQLParams()->SetSkipUnchangedFields(true);
  ansi.GenerateDynaSQLCommand(rec, command);
  EXPECT_EQ(Lines(command),
            (std::vector<String>{u"update GOODS", u"set", u" PRICE = :PRICE", u"where", u" ID = :OLD_ID"}));

  // With two key fields every condition line but the last ends in "and".
  driver_->GetDynaSQLParams()->SetKeyFields(u"ID,PART");
  store_->GetRecordsList()->DeleteRecord(rec->GetIndex());
  // The record can still be used after DeleteRecord, because with cached updates a deleted record
  // is kept until its deletion is applied.
  ansi.GenerateDynaSQLCommand(rec, command);
  EXPECT_EQ(Lines(command), (std::vector<String>{u"delete from GOODS", u"where", u" ID = :OLD_ID and",
                                                 u" PART = :OLD_PART"}));

  // Unchanged with SkipUnchangedFields: no text, so the driver falls back to its update command.
  TMemoryRecordEh* same = Fetched();
  same->Edit();
  same->Post();
  ansi.GenerateDynaSQLCommand(same, command);
  EXPECT_TRUE(Lines(command).empty());

  // The auto-increment field is left out of an insert's columns.
  driver_->GetSpecParams()->SetValue(u"AUTO_INCREMENT_FIELD", u"ID");
  // Takes PART out of the key again; otherwise it would show up among the insert's columns.
  driver_->GetDynaSQLParams()->SetKeyFields(u"ID");
  ansi.GenerateDynaSQLCommand(inserted, command);
  EXPECT_EQ(Lines(command)[1], u"  (NAME, PRICE)");
}

// The table, field and sequence names of generated statements are written into their text.
TEST_F(SqlDriverTest, NamesOfGeneratedStatementsMustBeNames) {
  // Collects the text of each command that reaches the resolver. It must stay empty, as the names
  // have to be refused before anything is executed.
  std::vector<String> executed;
  auto resolver = std::make_unique<TSQLDataDriverResolver>();
  resolver->OnExecuteCommand = [&](TCustomSQLDataDriverEh*, TCustomSQLCommandEh* command, TDataSet*& cursor,
                                   bool&, bool& processed) -> Integer {
    executed.push_back(command->GetFinalCommandText()->GetText());
    cursor = nullptr;
    processed = true;
    return 1;
  };
  // The resolver is shared beyond this test, and its handler refers to local variables here, so
  // the previous one is put back at the end.
  auto previous = SetSQLDataDriverResolver(std::move(resolver));
  // Asks driver_ on each call, because SetUp replaces the driver and a stored pointer would refer
  // to the old one.
  auto settings = [this] { return driver_->GetDynaSQLParams(); };
  const String hostile = u"GOODS; delete from GOODS --";
  struct Case {
    const char* what;
    std::function<void()> set;
  } cases[] = {
      {"table", [&] { settings()->SetUpdateTable(hostile); }},
      {"field", [&] { settings()->SetUpdateFields(u"NAME,\"PRICE) values (1); drop table GOODS; --\""); }},
      {"key", [&] { settings()->SetKeyFields(u"ID=1 or ID"); }},
  };
  TServerSpecOperationsEh ansi;
  for (const Case& c : cases) {
    // Has to run before c.set(), since SetUp writes the good names. This way each case has exactly
    // one bad setting.
    SetUp();
    c.set();
    TMemoryRecordEh* rec = Fetched();
    rec->Edit();
    rec->SetDataValue(3, dvvValueEh, 3.0);
    rec->Post();
    EXPECT_THROW(ansi.GenerateDynaSQLCommand(rec, driver_->GetServiceCommand()), EDatabaseError) << c.what;
  }
  SetUp();
  TOracleSpecOperationsEh oracle;
  driver_->SetServerSpecOperations(&oracle);
  driver_->GetSpecParams()->SetValue(u"SEQUENCE", u"S_GOODS.nextval FROM dual; drop table GOODS; --");
  driver_->GetSpecParams()->SetValue(u"SEQUENCE_FIELD", u"ID");
  TMemoryRecordEh* inserted = store_->GetRecordsList()->NewRecord();
  store_->GetRecordsList()->AddRecord(inserted);
  // The sequence name is used by the Oracle update itself and not by the statement generator
  // alone, so this case goes through UpdateRecord.
  EXPECT_THROW(oracle.UpdateRecord(driver_.get(), store_.get(), inserted), EDatabaseError);
  EXPECT_TRUE(executed.empty());
  SetSQLDataDriverResolver(std::move(previous));
}

// The limit is tested after a column has been added. The text is 5 characters long after ID and
// each long name adds 27, giving 32, 59 and 86. 59 is still under seventy, so the third name joins
// the line; 86 is over it, so NAME starts the next line, with the comma in front.
TEST_F(SqlDriverTest, LongColumnListsAreCutAfterSeventyCharacters) {
  TServerSpecOperationsEh ansi;
  driver_->GetDynaSQLParams()->SetUpdateFields(
      u"A_VERY_LONG_COLUMN_NAME_1,A_VERY_LONG_COLUMN_NAME_2,A_VERY_LONG_COLUMN_NAME_3,NAME");
  TMemoryRecordEh* inserted = store_->GetRecordsList()->NewRecord();
  store_->GetRecordsList()->AddRecord(inserted);
  ansi.GenerateDynaSQLCommand(inserted, driver_->GetServiceCommand());
  std::vector<String> lines = Lines(driver_->GetServiceCommand());
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[1],
            u"  (ID, A_VERY_LONG_COLUMN_NAME_1, A_VERY_LONG_COLUMN_NAME_2, A_VERY_LONG_COLUMN_NAME_3");
  EXPECT_EQ(lines[2], u"   , NAME)");
}

// The PostgreSQL variant ends an insert with "returning *" and adds the old values of the updated
// fields to the where clause, so an update matches no row if another writer changed one of them.
TEST_F(SqlDriverTest, PostgreSQLStatementsReturnTheRowAndGuardAgainstLostUpdates) {
  TPostgreSQLSpecOperationsEh pg;
  TCustomSQLCommandEh* command = driver_->GetServiceCommand();
  TMemoryRecordEh* inserted = store_->GetRecordsList()->NewRecord();
  store_->GetRecordsList()->AddRecord(inserted);
  pg.GenerateDynaSQLCommand(inserted, command);
  EXPECT_EQ(Lines(command).back(), u"returning *");

  TMemoryRecordEh* rec = Fetched();
  rec->Edit();
  rec->SetDataValue(3, dvvValueEh, 3.0);
  rec->Post();
  // SkipUnchangedFields is off here, so NAME is written and compared although only PRICE changed.
  // "is not distinct from" also matches when both sides are null, where "=" would find no row.
  pg.GenerateDynaSQLCommand(rec, command);
  EXPECT_EQ(Lines(command),
            (std::vector<String>{u"update GOODS", u"set", u" NAME = :NAME,", u" PRICE = :PRICE", u"where",
                                 u" ID = :OLD_ID and", u" NAME is not distinct from :OLD_NAME and",
                                 u" PRICE is not distinct from :OLD_PRICE"}));
}

// The list is compared in registration order and letter for letter, so adding or renaming a server
// type means changing this test too.
TEST_F(SqlDriverTest, ServerTypesAreRegisteredOnce) {
  std::vector<String> names = RegisteredServerTypeNames();
  EXPECT_EQ(names, (std::vector<String>{u"AnsiServer", u"Oracle", u"MSSQL", u"Interbase", u"Infromix", u"DB2",
                                        u"Sybase", u"MSAccess", u"PostgreSQL"}));
  try {
    // The factory's product carries the name MSSQL, which is already taken, so the registration is
    // refused with that name in the message.
    RegisterServerSpecOperations([] { return new TMSSQLSpecOperationsEh(); });
    FAIL() << "a second MSSQL registration must raise";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Server type w ith name: \"MSSQL\" is already registered");
  }
}

TEST_F(SqlDriverTest, MacrosAreSubstitutedOnlyWhereAskedAndValuesStayParameters) {
  driver_->SetSelectSQL(u"select * from GOODS where 1=1 %Filter% /* %Filter% */");
  // No macro usage is set yet. The filter value is still worked out, with its number turned into a
  // marker, but the select text keeps %Filter% as written.
  driver_->ApplyFilterText(u"PRICE > 1");
  EXPECT_FALSE(driver_->FilterTextSupported());
  EXPECT_EQ(driver_->GetMacroVars()->GetSpecMacros()->GetFilterMacroValue(), u"WHERE PRICE > :KIV_FILTER_1");
  EXPECT_NE(driver_->GetFinalSelectSQL().find(u"%Filter%"), String::npos);

  // The select already has a where clause, so the filter has to join it: the value now starts with
  // AND and is put in parentheses.
  driver_->GetMacroVars()->SetSpecMacrosUsages({smuUseFilterMacroEh, smuFilterWithANDPrecedingEh});
  driver_->ApplyFilterText(u"PRICE > 1");
  // Both occurrences are replaced, the one inside the SQL comment too. The line break at the end
  // comes from the command text being a list of lines.
  EXPECT_EQ(
      driver_->GetFinalSelectSQL(),
      u"select * from GOODS where 1=1 AND (PRICE > :KIV_FILTER_1) /* AND (PRICE > :KIV_FILTER_1) */\r\n");
  Variant bound;
  ASSERT_TRUE(driver_->GetMacroVars()->FindMacroParam(u"KIV_FILTER_1", bound));
  EXPECT_EQ(bound.AsInteger(), 1);
  // Clearing the filter takes its AND away as well, which works because the select has a condition
  // of its own, 1=1.
  driver_->ApplyFilterText(String());
  EXPECT_EQ(driver_->GetFinalSelectSQL(), u"select * from GOODS where 1=1  /*  */\r\n");

  // The value contains the macro's own name. Scanning the result again would expand it without
  // end.
  EXPECT_EQ(SubstituteMacro(u"a %M% b", u"%M%", u"x%M%y"), u"a x%M%y b") << "a value is not scanned again";
}

// A server filter is read as a condition: names stay SQL names (odd ones quoted), every value a marker.
TEST_F(SqlDriverTest, AServerFilterBecomesAConditionWithItsValuesAsMarkers) {
  driver_->GetMacroVars()->SetSpecMacrosUsages({smuUseFilterMacroEh, smuFilterAsWhereClauseEh});
  // In the second case the name with a space and the word user get double quotes, while g.x stays
  // bare. Its LIKE pattern is translated: * becomes %, the bracketed [%] becomes an escaped
  // percent sign and the backslash is doubled. In the last case the doubled quote is one quote
  // inside the value, so the rest of the text stays part of that value.
  struct Case {
    const char16_t* filter;
    const char16_t* sql;
    std::vector<Variant> values;
  } cases[] = {
      {u"amount > 10 or name = 'c'", u"WHERE (amount > :KIV_FILTER_1) OR (name = :KIV_FILTER_2)", {10, u"c"}},
      {u"[Имя поля] like 'a*[%]\\' and [user] is null and not g.x in (1, 2)",
       u"WHERE ((\"Имя поля\" LIKE :KIV_FILTER_1) AND (\"user\" IS NULL)) AND (NOT (g.x IN (:KIV_FILTER_2, "
       u":KIV_FILTER_3)))",
       {u"a%\\%\\\\", 1, 2}},
      {u"x = 'a''); drop table t; --'", u"WHERE x = :KIV_FILTER_1", {u"a'); drop table t; --"}},
  };
  for (const Case& c : cases) {
    driver_->ApplyFilterText(c.filter);
    EXPECT_EQ(driver_->GetMacroVars()->GetSpecMacros()->GetFilterMacroValue(), c.sql)
        << StringToUtf8(c.filter);
    for (size_t i = 0; i < c.values.size(); ++i) {
      Variant bound;
      // Markers count from 1 in the order the values appear in the filter, hence i + 1. The lookup
      // takes the name without its colon.
      ASSERT_TRUE(driver_->GetMacroVars()->FindMacroParam(u"KIV_FILTER_" + IntToStr(Integer(i + 1)), bound));
      // Compared as text, so numbers and strings go through the same check.
      EXPECT_EQ(VarToStr(bound), VarToStr(c.values[i])) << StringToUtf8(c.filter);
    }
  }
}

TEST_F(SqlDriverTest, SqlTextMacrosAcceptOnlyTheirKindOfText) {
  // Names allows a list of plain, qualified or quoted names, but no alias. OrderBy adds positions,
  // one direction and a nulls order. Condition allows comparisons on names and numbers, but no
  // string literals, comments, parameters, subqueries or calls. "PRICE > 1) or (1 = 1" has as many
  // opening as closing parentheses, so counting them is not enough: the depth must never drop
  // below zero.
  struct Case {
    TSQLFragmentKindEh kind;
    const char16_t* text;
    bool accepted;
  } cases[] = {
      {TSQLFragmentKindEh::Names, u"GOODS", true},
      {TSQLFragmentKindEh::Names, u"stock.\"Остатки товаров\", stock.goods", true},
      {TSQLFragmentKindEh::Names, u"", false},
      {TSQLFragmentKindEh::Names, u"GOODS g", false},
      {TSQLFragmentKindEh::Names, u"GOODS;", false},
      {TSQLFragmentKindEh::Names, u"\"a\"\"b\"", true},
      {TSQLFragmentKindEh::Names, u"\"open", false},
      {TSQLFragmentKindEh::Names, u"$$x$$", false},
      {TSQLFragmentKindEh::OrderBy, u"NAME desc, 2 ASC NULLS FIRST, g.PRICE", true},
      {TSQLFragmentKindEh::OrderBy, u"NAME, ", false},
      {TSQLFragmentKindEh::OrderBy, u"NAME DESC DESC", false},
      {TSQLFragmentKindEh::OrderBy, u"lower(NAME)", false},
      {TSQLFragmentKindEh::Condition, u"PRICE > 1 and (QTY <= 2.5 or NAME is null)", true},
      {TSQLFragmentKindEh::Condition, u"NAME = 'x'", false},
      {TSQLFragmentKindEh::Condition, u"PRICE > 1 -- x", false},
      {TSQLFragmentKindEh::Condition, u"PRICE > :P", false},
      {TSQLFragmentKindEh::Condition, u"PRICE > 1; delete from GOODS", false},
      {TSQLFragmentKindEh::Condition, u"PRICE > E\\x", false},
      {TSQLFragmentKindEh::Condition, u"PART in (1, 2) and not g.PRICE between 1 and 2", true},
      {TSQLFragmentKindEh::Condition, u"PRICE > (select max(PRICE) from hr.salaries)", false},
      {TSQLFragmentKindEh::Condition, u"PRICE > (table hr.salaries)", false},
      {TSQLFragmentKindEh::Condition, u"not (PRICE > 1 or PART = 2) and (ID < 9)", true},
      {TSQLFragmentKindEh::Condition, u"pg_sleep(10) is null", false},
      {TSQLFragmentKindEh::Condition, u"PRICE > \"pg_catalog\".\"pg_sleep\" (1)", false},
      {TSQLFragmentKindEh::Condition, u"PRICE > 1 union values (1)", false},
      {TSQLFragmentKindEh::Condition, u"PRICE > 1) or (1 = 1", false},
      {TSQLFragmentKindEh::Condition, u"(PRICE > 1", false},
  };
  for (const Case& c : cases) {
    bool accepted = true;
    try {
      // Returns quietly for accepted text and throws EDatabaseError for the rest; any other
      // exception type would fail the test.
      CheckSQLFragmentEh(c.kind, c.text);
    } catch (const EDatabaseError& e) {
      accepted = false;
      EXPECT_NE(e.Message().find(u"«"), String::npos) << "the message quotes the text";
    }
    EXPECT_EQ(accepted, c.accepted) << StringToUtf8(c.text);
  }
}

// %T% is a text macro and goes into the statement as it is, so its value is checked as a name. %N%
// and %K% are value macros: the statement gets a marker and the value travels as a parameter.
TEST_F(SqlDriverTest, ValueMacrosBecomeMarkersAndScansListTheMacrosInUse) {
  driver_->SetSelectSQL(u"select * from %T% where NAME = %N% or CODE = %N% %SortOrder% %Filter%");
  // %K% appears only here, which lets the last check show that ScanAllForMacros looks beyond the
  // select command.
  driver_->SetUpdateSQL(u"update GOODS set NAME = :NAME where ID = %K%");
  TMacroVarsEh* macros = driver_->GetMacroVars();
  macros->SetMacro(u"%T%", u"GOODS");
  macros->SetMacroParam(u"%N%", String(u"it's"));
  macros->SetMacroParam(u"%K%", 7);
  // %N% was set first and has number 1, %K% has 2. Both uses of %N% share one marker, and the two
  // special macros stay as written since neither is in use.
  EXPECT_EQ(driver_->GetFinalSelectSQL(),
            u"select * from GOODS where NAME = :KIV_MACRO_1 or CODE = :KIV_MACRO_1 %SortOrder% %Filter%\r\n");
  EXPECT_EQ(driver_->GetFinalUpdateSQL(), u"update GOODS set NAME = :NAME where ID = :KIV_MACRO_2\r\n");
  Variant value;
  ASSERT_TRUE(macros->FindMacroParam(u"KIV_MACRO_1", value));
  EXPECT_EQ(value.AsString(), u"it's");
  // :NAME is an ordinary parameter of the update command, not a macro marker, so the lookup must
  // report that it is unknown.
  EXPECT_FALSE(macros->FindMacroParam(u"NAME", value));
  EXPECT_THROW(macros->SetMacro(u"%T%", u"GOODS where 1=1"), EDatabaseError);
  // 19 is the length of "select * from GOODS", so the comparison covers exactly the part that
  // contains the refused macro.
  EXPECT_EQ(driver_->GetFinalSelectSQL().substr(0, 19), u"select * from GOODS") << "the old value stays";

  auto list = std::make_unique<TStringList>();
  driver_->ScanStrForMacros(driver_->GetSelectSQL(), list.get());
  EXPECT_EQ(list->GetText(), u"%T%\r\n%N%\r\n") << "the special macros count only while in use";
  driver_->GetMacroVars()->SetSpecMacrosUsages({smuUseSortOrderMacroEh, smuUseFilterMacroEh});
  list->Clear();
  driver_->ScanAllForMacros(list.get());
  // The special macros come first, Filter before SortOrder although the select has them the other
  // way round. The others follow in order of appearance, each listed once.
  EXPECT_EQ(list->GetText(), u"%Filter%\r\n%SortOrder%\r\n%T%\r\n%N%\r\n%K%\r\n");
}

// The resolver claims to have processed the command but reports 0 rows. ApplyUpdates must treat
// that as a failure for an update and for a delete alike, and leave the record's status as it was.
TEST_F(SqlDriverTest, AnUpdateThatChangedNoRowIsAnErrorNotAnApplication) {
  driver_->SetUpdateSQL(u"update GOODS set NAME = :NAME where ID = :OLD_ID");
  auto resolver = std::make_unique<TSQLDataDriverResolver>();
  resolver->OnExecuteCommand = [](TCustomSQLDataDriverEh*, TCustomSQLCommandEh*, TDataSet*& cursor, bool&,
                                  bool& processed) -> Integer {
    cursor = nullptr;
    processed = true;
    return 0;
  };
  auto previous = SetSQLDataDriverResolver(std::move(resolver));
  driver_->SetDeleteSQL(u"delete from GOODS where ID = :OLD_ID");
  TMemoryRecordEh* rec = Fetched();
  rec->Edit();
  rec->SetDataValue(2, dvvValueEh, String(u"bolt"));
  rec->Post();
  EXPECT_THROW(driver_->ApplyUpdates(store_.get()), EDatabaseError);
  EXPECT_EQ(rec->GetUpdateStatus(), usModified) << "the change stays pending";
  // The record still carries its failed edit; deleting it turns usModified into usDeleted, so the
  // next run uses the delete command.
  store_->GetRecordsList()->DeleteRecord(rec->GetIndex());
  EXPECT_THROW(driver_->ApplyUpdates(store_.get()), EDatabaseError) << "a delete that removed no row";
  EXPECT_EQ(rec->GetUpdateStatus(), usDeleted) << "the deletion stays pending";
  SetSQLDataDriverResolver(std::move(previous));
}

// Where the driver writes (generated statements or a write command), a change that no statement
// carries is refused and stays pending, never counted as applied; a record edited back to what it was
// has nothing to write. A driver that writes nothing at all leaves the change to the table.
TEST_F(SqlDriverTest, AChangeNoStatementCarriesIsRefusedWhereAWriteWasExpected) {
  auto resolver = std::make_unique<TSQLDataDriverResolver>();
  resolver->OnExecuteCommand = [](TCustomSQLDataDriverEh*, TCustomSQLCommandEh*, TDataSet*& cursor, bool&,
                                  bool& processed) -> Integer {
    // Any command that gets here fails the test, since none of the cases has a statement that fits
    // the change.
    ADD_FAILURE() << "nothing to execute";
    cursor = nullptr;
    processed = true;
    return 1;
  };
  auto previous = SetSQLDataDriverResolver(std::move(resolver));
  // A scope guard restores the resolver even if an unexpected exception leaves the test early.
  auto restore = MakeScopeExit([&] { SetSQLDataDriverResolver(std::move(previous)); });
  TMemoryRecordEh* same = Fetched();
  same->Edit();
  same->SetDataValue(2, dvvValueEh, String(u"bolt"));
  // NAME goes from nut to bolt and back, so the posted record equals the fetched one. It counts as
  // applied, giving 1, without any command being executed.
  same->SetDataValue(2, dvvValueEh, String(u"nut"));
  same->Post();
  EXPECT_EQ(driver_->ApplyUpdates(store_.get()), 1);
  // The change is an update each time. The first case asks for generated statements, the second
  // has only an insert command; both show that the driver is meant to write, so the change is
  // refused. The third has neither, and the change is accepted.
  struct Case {
    const char* what;
    TDynaSQLOptionsEh options;
    const Char* insertSQL;
    bool refused;
  };
  const Case cases[] = {
      // Generated statements asked for, but the field list names nothing to write.
      {"generated", {dsoDynamicSQLUpdateEh}, u"", true},
      {"a command for inserts only", {}, u"insert into GOODS (NAME) values (:NAME)", true},
      {"no write command at all", {}, u"", false},
  };
  driver_->GetDynaSQLParams()->SetUpdateFields(u"");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    driver_->GetDynaSQLParams()->SetOptions(c.options);
    driver_->SetInsertSQL(c.insertSQL);
    TMemoryRecordEh* rec = Fetched();
    rec->Edit();
    rec->SetDataValue(2, dvvValueEh, String(u"bolt"));
    rec->Post();
    if (c.refused) {
      EXPECT_THROW(driver_->ApplyUpdates(store_.get()), EDatabaseError);
      EXPECT_EQ(rec->GetUpdateStatus(), usModified);
      // Drops the refused change. Left pending, it would make ApplyUpdates throw again in the last
      // case, which expects success.
      store_->GetRecordsList()->CancelUpdates();
    } else {
      EXPECT_EQ(driver_->ApplyUpdates(store_.get()), 1);
      EXPECT_EQ(rec->GetUpdateStatus(), usUnmodified);
      // The accepted change stays in the store as the record's current value, though nothing was
      // sent anywhere.
      EXPECT_EQ(VarToStr(rec->GetDataValue(2, dvvValueEh)), u"bolt");
    }
  }
}

TEST_F(SqlDriverTest, ADesignCopyCarriesTheCommandsSettingsAndMacros) {
  driver_->SetSelectSQL(u"select * from %T% where 1=1");
  driver_->SetUpdateSQL(u"update GOODS set NAME = :NAME where ID = :OLD_ID");
  driver_->SetInsertSQL(u"insert into GOODS (NAME) values (:NAME)");
  driver_->SetDeleteSQL(u"delete from GOODS where ID = :OLD_ID");
  driver_->SetGetrecSQL(u"select * from GOODS where ID = :OLD_ID");
  driver_->GetSpecParams()->SetValue(u"AUTO_INCREMENT_FIELD", u"ID");
  driver_->GetMacroVars()->SetSpecMacrosUsages({smuUseFilterMacroEh});
  driver_->GetMacroVars()->SetMacro(u"%T%", u"GOODS");
  // The copy comes back without an owner, so the caller has to delete it; the unique_ptr does that
  // here.
  std::unique_ptr<TCustomSQLDataDriverEh> copy(driver_->CreateDesignCopy());
  EXPECT_EQ(copy->GetOwner(), nullptr);
  // Compares the final text, which is right only if both the command and the value of %T% were
  // copied.
  EXPECT_EQ(copy->GetFinalSelectSQL(), u"select * from GOODS where 1=1\r\n");
  EXPECT_EQ(copy->GetMacroVars()->GetSpecMacrosUsages(), driver_->GetMacroVars()->GetSpecMacrosUsages());
  EXPECT_EQ(copy->GetUpdateSQL(), driver_->GetUpdateSQL());
  EXPECT_EQ(copy->GetFinalInsertSQL(), driver_->GetFinalInsertSQL());
  EXPECT_EQ(copy->GetDeleteSQL(), driver_->GetDeleteSQL());
  EXPECT_EQ(copy->GetGetrecSQL(), driver_->GetGetrecSQL());
  EXPECT_EQ(copy->GetSpecParams()->GetValue(u"AUTO_INCREMENT_FIELD"), u"ID");
  EXPECT_EQ(copy->GetDynaSQLParams()->GetUpdateTable(), u"GOODS");
  // The copy is its own: changing it leaves the original as it was.
  copy->SetSelectSQL(u"select 1");
  EXPECT_NE(driver_->GetSelectSQL(), copy->GetSelectSQL());
  {
    // The inner scope destroys the design database while the driver still refers to it, so the
    // driver has to learn of the destruction and clear its pointer.
    TComponent designDb(nullptr);
    driver_->SetDesignDataBase(&designDb);
    EXPECT_EQ(driver_->GetDesignDataBase(), &designDb);
  }
  EXPECT_EQ(driver_->GetDesignDataBase(), nullptr) << "a freed design database is forgotten";
}

TEST_F(SqlDriverTest, TheResolversUpdateEventTakesOverTheApplication) {
  // Without a connection the driver's own statements would reach nothing; the event applies instead.
  auto resolver = std::make_unique<TSQLDataDriverResolver>();
  std::vector<TUpdateStatus> seen;
  resolver->OnUpdateRecord = [&](TCustomSQLDataDriverEh*, TMemTableDataEh*, TMemoryRecordEh* rec,
                                 bool& processed) -> Integer {
    // Records the status at the moment of the event: the record is still usModified and becomes
    // usUnmodified only after the handler has reported success.
    seen.push_back(rec->GetUpdateStatus());
    processed = true;
    return 1;
  };
  auto previous = SetSQLDataDriverResolver(std::move(resolver));
  TMemoryRecordEh* rec = Fetched();
  rec->Edit();
  rec->SetDataValue(2, dvvValueEh, String(u"bolt"));
  rec->Post();
  EXPECT_EQ(driver_->ApplyUpdates(store_.get()), 1);
  EXPECT_EQ(seen, std::vector<TUpdateStatus>{usModified});
  EXPECT_EQ(rec->GetUpdateStatus(), usUnmodified);
  // Starts as true so that the later false can only have been written by the call. With no handler
  // for server operations installed, the resolver returns null.
  bool processed = true;
  EXPECT_EQ(GetSQLDataDriverResolver()->GetServerSpecOperations(processed), nullptr);
  EXPECT_FALSE(processed);
  SetSQLDataDriverResolver(std::move(previous));
}

}  // namespace
