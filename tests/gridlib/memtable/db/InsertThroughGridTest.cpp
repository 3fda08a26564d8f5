// A record inserted in the middle through a data grid's Insert key and posted stays where it was
// inserted, under the grid's cursor, and a cancelled insert goes back to its record: over a query, over the
// in-memory table reading through the SQL driver, and over the in-memory table alone.
#include <gtest/gtest.h>

#include <functional>

#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/memtable/ADODataDriverEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/platform/ado/AdoFixture.h"

namespace {

class InsertThroughGridTest : public AdoTest {
 protected:
  void SetUp() override {
    AdoTest::SetUp();
    InitTestApplication();
    InitializeMemTableEh();
    Exec(u"create table t.part(id serial primary key, name varchar(40))");
    Exec(u"insert into t.part(name) select 'деталь ' || g from generate_series(1, 9) g");
  }

  // Shows a grid over the dataset, inserts through the grid on its fifth record, and posts.
  void InsertOnTheFifthRecord(TDataSet* data) {
    TForm form(nullptr, 0);
    form.SetBounds(0, 0, 640, 400);
    auto* source = new TDataSource(&form);
    source->SetDataSet(data);
    auto* grid = new TDBGridEh(&form);
    grid->SetParent(&form);
    grid->SetAlign(alClient);
    grid->SetDataSource(source);
    form.Show();
    ProcessPendingEvents();
    grid->SetFocus();
    data->SetRecNo(5);
    ProcessPendingEvents();
    const Integer row = grid->GetRow();
    // A cancelled insert goes back to the record it began on.
    SendKey(grid, VK_INSERT);
    ProcessPendingEvents();
    ASSERT_EQ(data->GetState(), dsInsert);
    data->Cancel();
    ProcessPendingEvents();
    EXPECT_EQ(data->RecNo(), 5);
    EXPECT_EQ(data->FieldByName(u"name")->GetAsString(), u"деталь 5");
    EXPECT_EQ(grid->GetRow(), row);
    SendKey(grid, VK_INSERT);
    ProcessPendingEvents();
    ASSERT_EQ(data->GetState(), dsInsert);
    EXPECT_EQ(grid->GetRow(), row);
    data->FieldByName(u"name")->SetAsString(u"новая");
    data->Post();
    ProcessPendingEvents();
    EXPECT_EQ(data->FieldByName(u"name")->GetAsString(), u"новая");
    EXPECT_EQ(data->RecNo(), 5);
    EXPECT_EQ(grid->GetRow(), row) << "the grid stays on the record just entered";
    data->Next();
    EXPECT_EQ(data->FieldByName(u"name")->GetAsString(), u"деталь 5");
  }
};

TEST_F(InsertThroughGridTest, TheInsertedRecordStaysUnderTheGridsCursor) {
  {
    SCOPED_TRACE("query");
    TADOQuery* query = Query(u"select id, name from t.part order by id");
    query->Open();
    InsertOnTheFifthRecord(query);
    query->Close();
    Exec(u"delete from t.part where name = 'новая'");
  }
  for (const bool cached : {true, false}) {
    SCOPED_TRACE(cached ? "memory table over the driver, cached" : "memory table over the driver");
    auto* driver = new TADODataDriverEh(owner_.get());
    driver->SetADOConnection(connection_);
    driver->SetSelectSQL(u"select id, name from t.part order by id");
    driver->GetSpecParams()->SetValue(u"AUTO_INCREMENT_FIELD", u"id");
    TDynaSQLParamsEh* dyna = driver->GetDynaSQLParams();
    dyna->SetUpdateTable(u"t.part");
    dyna->SetKeyFields(u"id");
    dyna->SetUpdateFields(u"name");
    dyna->SetOptions({dsoDynamicSQLInsertEh, dsoDynamicSQLUpdateEh, dsoDynamicSQLDeleteEh});
    auto* table = new TMemTableEh(owner_.get());
    table->SetDataDriver(driver);
    table->SetCachedUpdates(cached);
    table->Open();
    InsertOnTheFifthRecord(table);
    table->Close();
    Exec(u"delete from t.part where name = 'новая'");
  }
  {
    SCOPED_TRACE("memory table");
    auto* table = new TMemTableEh(owner_.get());
    table->GetFieldDefs()->Add(u"id", ftInteger);
    table->GetFieldDefs()->Add(u"name", ftWideString, 40);
    table->CreateDataSet();
    for (int i = 1; i <= 9; ++i) table->InsertRecord({Variant(i), Variant(u"деталь " + IntToStr(i))});
    InsertOnTheFifthRecord(table);
  }
}

}  // namespace
