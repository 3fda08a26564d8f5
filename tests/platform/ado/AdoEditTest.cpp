// Editing through TADOTable and single-table queries, written back to the server with bound values.
#include <gtest/gtest.h>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Utf.h"
#include "tests/platform/ado/AdoFixture.h"

namespace {

// Each test gets the three rows afresh in a database of its own. The serial column numbers them 1
// to 3, and the tests rely on those ids and on 4 being next.
class AdoEditTest : public AdoTest {
 protected:
  // The base call comes first: it creates the schema t and opens the connection that Exec uses.
  void SetUp() override {
    AdoTest::SetUp();
    Exec(
        u"create table t.item(id serial primary key, name varchar(40) not null, price numeric(15,4), "
        u"made date default date '2024-01-02', flag bool default false)");
    Exec(u"insert into t.item(name, price) values ('первый', 1.5), ('второй', 2.25), ('третий', null)");
  }

  // Returns the table unopened. It belongs to owner_, so the tests do not delete it; TearDown
  // does.
  TADOTable* Table(const String& name) {
    auto* t = new TADOTable(owner_.get());
    t->SetConnection(connection_);
    t->SetTableName(name);
    return t;
  }
};

TEST_F(AdoEditTest, EditInsertAndDeleteAreWrittenBack) {
  TADOTable* t = Table(u"t.item");
  t->Open();
  ASSERT_EQ(t->RecordCount(), 3);
  ASSERT_TRUE(t->Locate(u"name", Variant(String(u"второй")), TLocateOptions()));
  t->Edit();
  // Fields take and show a decimal comma, while the server's text has a point and the column's
  // four decimals: "7,125" is stored as 7.1250 and still reads back as "7,125".
  t->FieldByName(u"price")->SetAsString(u"7,125");
  // The quote and the SQL after it must arrive as plain characters. Pasted into the statement
  // text, they would end the literal early.
  t->FieldByName(u"name")->SetAsString(u"второй' ; drop table t.item; --");
  t->Post();
  EXPECT_EQ(Scalar(u"select price::text from t.item where id = 2"), u"7.1250");
  EXPECT_EQ(Scalar(u"select name from t.item where id = 2"), u"второй' ; drop table t.item; --");
  EXPECT_EQ(t->FieldByName(u"price")->GetAsString(), u"7,125");

  // Insert: the server's defaults and sequence come back into the row.
  t->Append();
  // A row not yet posted has no place among the records, which shows as a negative number.
  EXPECT_LT(t->RecNo(), 0);
  t->FieldByName(u"name")->SetAsString(u"новый");
  t->Post();
  EXPECT_EQ(t->RecordCount(), 4);
  // None of these three values was set here. The row takes them from the server after the insert,
  // the id being the sequence's next after 1 to 3.
  EXPECT_EQ(t->FieldByName(u"id")->GetAsInteger(), 4);
  EXPECT_EQ(t->FieldByName(u"made")->GetAsDateTime(), EncodeDate(2024, 1, 2));
  EXPECT_EQ(t->FieldByName(u"flag")->GetAsString(), u"0");
  EXPECT_EQ(Scalar(u"select count(*) from t.item where name = 'новый'"), u"1");

  ASSERT_TRUE(t->Locate(u"id", Variant(1), TLocateOptions()));
  t->Delete();
  EXPECT_EQ(t->RecordCount(), 3);
  EXPECT_EQ(Scalar(u"select count(*) from t.item"), u"3");
  EXPECT_EQ(Scalar(u"select count(*) from t.item where id = 1"), u"0");
}

// The row is deleted behind the open table's back, so Locate still finds it among the rows already
// read.
TEST_F(AdoEditTest, ARowChangedOnTheServerMeanwhileIsNotOverwrittenSilently) {
  TADOTable* t = Table(u"t.item");
  t->Open();
  Exec(u"delete from t.item where id = 1");
  ASSERT_TRUE(t->Locate(u"id", Variant(1), TLocateOptions()));
  t->Edit();
  t->FieldByName(u"name")->SetAsString(u"x");
  // No row with id 1 is left to update, and Post has to raise rather than report a save that
  // changed nothing.
  EXPECT_THROW(t->Post(), EDatabaseError);
  t->Cancel();
  EXPECT_EQ(t->FieldByName(u"name")->GetAsString(), u"первый");
}

// With no key, a row can be told only by its original values, and the first two rows are equal in
// every column. One Post must change one of them, hence a count of 1 for the new value and 1 for
// the old.
TEST_F(AdoEditTest, ATableWithoutAKeyChangesOneRowOfItsDuplicates) {
  Exec(u"create table t.nokey(d int, t int, delim varchar(255))");
  Exec(u"insert into t.nokey values (20240101, 100, '.'), (20240101, 100, '.'), (null, 5, ',')");
  TADOTable* t = Table(u"t.nokey");
  t->Open();
  t->First();
  t->Edit();
  t->FieldByName(u"d")->SetAsInteger(20240325);
  t->Post();
  EXPECT_EQ(Scalar(u"select count(*) from t.nokey where d = 20240325"), u"1");
  EXPECT_EQ(Scalar(u"select count(*) from t.nokey where d = 20240101"), u"1");
  // A null among the original values still finds its row.
  ASSERT_TRUE(t->Locate(u"t", Variant(5), TLocateOptions()));
  // This row's d is null, and in SQL a comparison of null by = is not true, so the search for the
  // original row has to treat nulls apart.
  t->Edit();
  t->FieldByName(u"delim")->SetAsString(u";");
  t->Post();
  EXPECT_EQ(Scalar(u"select delim from t.nokey where t = 5"), u";");
  t->Delete();
  EXPECT_EQ(Scalar(u"select count(*) from t.nokey"), u"2");
}

TEST_F(AdoEditTest, APostTheServerRefusesRaisesAndKeepsTheEdit) {
  // The logins may not write the build stamp table (only its server function may).
  const String before = Scalar(u"select d || ' ' || t from ver");
  TADOTable* ver = Table(u"ver");
  ver->Open();
  ASSERT_FALSE(ver->IsEmpty());
  ver->Edit();
  ver->FieldByName(u"d")->SetAsInteger(20991231);
  EXPECT_THROW(ver->Post(), EDatabaseError);
  // The refused Post leaves the row in edit with the new value; only Cancel brings the old one
  // back, as the last check shows.
  EXPECT_EQ(ver->GetState(), dsEdit);
  EXPECT_EQ(Scalar(u"select d || ' ' || t from ver"), before);
  ver->Cancel();
  EXPECT_EQ(ver->FieldByName(u"d")->GetAsString() + u" " + ver->FieldByName(u"t")->GetAsString(), before);
}

TEST_F(AdoEditTest, QueriesOverJoinsWriteTheTableOfTheChangedColumns) {
  Exec(u"create table t.stock(id serial primary key, id_item int, reserve numeric(28,6))");
  Exec(u"insert into t.stock(id_item, reserve) values (1, 0), (2, 0)");
  TADOQuery* q = Query(
      u"select s.*, i.name as item_caption, (s.reserve + 1) as computed from t.stock s, t.item i "
      u"where s.id_item = i.id order by s.id");
  q->Open();
  // Either sign of a column that cannot be written is accepted.
  EXPECT_TRUE(q->FieldByName(u"computed")->GetReadOnly() || !q->FieldByName(u"computed")->CanModify());
  // The query is ordered by s.id, so the last row is stock 2, joined to item 2.
  q->Last();
  q->Edit();
  q->FieldByName(u"reserve")->SetAsFloat(2.5);
  q->Post();
  EXPECT_EQ(Scalar(u"select reserve::text from t.stock where id = 2"), u"2.500000");
  // Only a column of t.stock was changed, so the joined item must keep its name.
  EXPECT_EQ(Scalar(u"select name from t.item where id = 2"), u"второй");
}

TEST_F(AdoEditTest, BinaryAndLongTextValuesAreWrittenBackWhole) {
  Exec(u"create table t.doc(id int primary key, body text, picture bytea)");
  Exec(u"insert into t.doc values (1, 'old', '\\x00')");
  TADOTable* t = Table(u"t.doc");
  t->Open();
  EXPECT_TRUE(t->FieldByName(u"picture")->IsBlob());
  // A text column is a memo; its value is longer than the driver's bound buffers.
  EXPECT_TRUE(t->FieldByName(u"body")->IsBlob());
  // 8100 Cyrillic letters take 16200 bytes in UTF-8; the server's length counts characters and
  // must answer 8100.
  const String body(8100, u'щ');
  TBytes picture(70000);
  // The cast keeps the low byte, so the values start 0, 7, 14, 21, or 00070e15 in hex. As 7 is
  // odd, 256 bytes in a row take every value once, zero included.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<Byte>(i * 7);
  t->Edit();
  t->FieldByName(u"body")->SetAsString(body);
  t->FieldByName(u"picture")->SetAsBytes(picture);
  t->Post();
  EXPECT_EQ(Scalar(u"select length(body) || ' ' || length(picture) from t.doc"), u"8100 70000");
  EXPECT_EQ(Scalar(u"select encode(substr(picture, 1, 4), 'hex') from t.doc"), u"00070e15");
  // Reopening makes the comparison use values read from the server, not those just set in the row.
  t->Close();
  t->Open();
  EXPECT_TRUE(t->FieldByName(u"body")->GetAsString() == body);
  EXPECT_TRUE(t->FieldByName(u"picture")->GetAsBytes() == picture);
}

TEST_F(AdoEditTest, CancelledInsertLeavesNothingAndRecNoComesBack) {
  TADOTable* t = Table(u"t.item");
  t->Open();
  t->Next();
  EXPECT_EQ(t->RecNo(), 2);
  t->Insert();
  EXPECT_LT(t->RecNo(), 0);
  t->FieldByName(u"name")->SetAsString(u"не сохранится");
  t->Cancel();
  // Cancel returns to the row that was current before Insert, not to the first one.
  EXPECT_EQ(t->RecNo(), 2);
  EXPECT_EQ(t->RecordCount(), 3);
  EXPECT_EQ(Scalar(u"select count(*) from t.item"), u"3");
}

TEST_F(AdoEditTest, RecNoPastTheEndGoesToTheLastRecord) {
  TADOTable* t = Table(u"t.item");
  t->Open();
  t->SetRecNo(3);
  t->Delete();
  t->Close();
  t->Open();
  // Two records remain, so 3 is one past the end. It must neither raise nor leave the table
  // without a current row.
  t->SetRecNo(3);
  EXPECT_EQ(t->RecNo(), 2);
}

}  // namespace
