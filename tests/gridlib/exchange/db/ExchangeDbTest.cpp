// The grid's clipboard between grids over PostgreSQL queries, checked with psql on the server: a
// table of awkward values copied and pasted arrives whole, and a paste that the server stops on a
// duplicate key says how many records it actually wrote. A query's CSV is the CSV of its rows copied
// into an in-memory table.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/exchange/DBGridEhImpExp.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/ado/ADODB.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/Forms.h"
#include "platform/data/DataSource.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/SourceDir.h"
#include "tests/platform/ado/AdoFixture.h"

namespace {

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class ExchangeDbTest : public AdoTest {
 protected:
  void SetUp() override {
    InitTestApplication();
    InitDBGridEhImpExp();
    AdoTest::SetUp();
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetBounds(0, 0, 900, 500);
    // A question of the import (a value refused) is answered No, which stops the paste, and noted.
    previous_ = SetDialogHook([this](const TDialogRequest& r) {
      questions_ += StringToUtf8(r.Text) + "\n";
      return TDialogAnswer::Button(mrNo);
    });
  }
  void TearDown() override {
    SetDialogHook(previous_);
    form_.reset();
    AdoTest::TearDown();
  }

  TDBGridEh* GridOver(const String& sql, TAlign align) {
    TADOQuery* query = Query(sql);
    query->Open();
    auto* source = new TDataSource(form_.get());
    source->SetDataSet(query);
    auto* grid = new TDBGridEh(form_.get());
    grid->SetParent(form_.get());
    grid->SetAlign(align);
    grid->SetHeight(200);
    grid->SetDataSource(source);
    grid->SetDrawMemoText(drawMemoText_);
    form_->Show();
    ProcessPendingEvents();
    return grid;
  }

  // What psql prints for a query, unaligned and without headers: the server's view, not ours.
  std::string Psql(const std::string& sql) {
    std::string out =
        Shell("bash -c " + ShellQuote(". " + std::string(KivSourceDir()) + "/db/lib.sh && kiv_psql -At -d " +
                                      database_ + " -c " + ShellQuote(sql)));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // Copies every row of t.src from one grid into a second grid over the empty t.dst with the same
  // columns; psql's EXCEPT both ways then tells whether anything changed on the way.
  void CopyTable(const std::string& columns, const std::string& rows) {
    SuperuserSql(database_, "CREATE TABLE t.src " + columns + "; CREATE TABLE t.dst " + columns +
                                "; GRANT ALL ON t.src, t.dst TO sys; INSERT INTO t.src VALUES " + rows);
    TDBGridEh* from = GridOver(u"SELECT * FROM t.src ORDER BY id", alTop);
    TDBGridEh* to = GridOver(u"SELECT * FROM t.dst ORDER BY id", alClient);
    from->GetSelection()->SelectAll();
    CopyGridToClipboard(from, false);
    try {
      PasteGridFromClipboard(to, false);
    } catch (const EAbort&) {
      questions_ += "(paste stopped)";
    }
    EXPECT_EQ(questions_, "");
    EXPECT_EQ(Psql("SELECT count(*) FROM t.dst"), Psql("SELECT count(*) FROM t.src"));
    EXPECT_EQ(Psql("SELECT count(*) FROM (SELECT * FROM t.src EXCEPT SELECT * FROM t.dst) d"), "0")
        << Psql("SELECT replace(d::text, E'\\r', '<CR>') FROM t.dst d ORDER BY id");
    EXPECT_EQ(Psql("SELECT count(*) FROM (SELECT * FROM t.dst EXCEPT SELECT * FROM t.src) d"), "0");
  }

  std::unique_ptr<TForm> form_;
  TDialogHook previous_;
  std::string questions_;
  bool drawMemoText_ = true;
};

// Values a grid easily bends: a bigint past 2^53, numerics, a leap day and a stamp with milliseconds,
// booleans, 1e300, Cyrillic and CJK, quotes, commas and semicolons, nulls, and a numeric of 18 digits.
TEST_F(ExchangeDbTest, ATableOfValuesCopiedBetweenGridsArrivesWhole) {
  CopyTable(
      "(id int PRIMARY KEY, big bigint, amount numeric(18,4), day date, stamp timestamp, flag boolean, "
      "huge float8, name text)",
      "(1, 9007199254740993, 12345.6789, '2024-02-29', '2024-03-05 14:07:09.123', true, 1e300, "
      "'Болт М8 «сталь»'), "
      "(2, -9223372036854775807, -0.0001, '1999-12-31', '1970-01-01 00:00:00', false, -1.5e-300, "
      "'螺栓 \"M8\", шт. a,b;\"c\" ''d'''), "
      "(3, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
      "(4, 9223372036854775807, 12345678901234.5678, '1899-12-30', '2099-12-31 23:59:59.999', true, 0.1, "
      "E'строка 1\\nстрока 2')");
}

// Every column type the enterprise schema uses, its domains included, between grids as they are made:
// a text column is a memo field, which a grid that does not draw memo text still copies and pastes.
TEST_F(ExchangeDbTest, EveryColumnTypeOfTheSchemaArrivesWholeInGridsAsTheyAreMade) {
  drawMemoText_ = false;
  CopyTable(
      "(id serial PRIMARY KEY, big bigserial, small smallint, num integer, key t_id, money t_money, "
      "need numeric(28, 6), any_num numeric, ratio t_float, flag t_boolean, day t_date, stamp t_datetime, "
      "code t_code, name varchar(254), note text)",
      "(1, 9007199254740993, -32768, 2147483647, 123456789012345, 12345678901.2345, 1234567890123.456789, "
      "0.1, 1.5e-300, true, '2024-02-29', '2024-03-05 14:07:09.123', '01-02', 'Болт М8 «сталь»', "
      "'Примечание: \"в кавычках\", a,b;c'), "
      "(2, 1, 32767, -2147483648, 1, -0.0001, -0.000001, -12345678901234567890.5, -2.25, false, "
      "'1999-12-31', '1970-01-01 00:00:00', '', '螺栓', E'строка 1\nстрока 2'), "
      "(3, 2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
      "(4, 3, 0, 0, 0, 0, 0, 0, 0, true, '2099-12-31', '2099-12-31 23:59:59.999', 'код', '', 'заметка')");
}

// A text of several lines joined by LF comes back with the same line ends.
TEST_F(ExchangeDbTest, AMultiLineTextCopiedBetweenGridsKeepsItsLineBreaks) {
  CopyTable("(id int PRIMARY KEY, note text)",
            "(1, E'строка 1\\nстрока 2\\nстрока 3'), (2, E'a\\n\\nb'), (3, E'\\nконец\\n')");
}

// Three lines pasted under an empty list; the second one's key exists already on the server.
TEST_F(ExchangeDbTest, APasteStoppedByADuplicateKeyCountsTheRecordsWritten) {
  SuperuserSql(database_,
               "CREATE TABLE t.item (id int PRIMARY KEY, name text); GRANT ALL ON t.item TO sys; "
               "INSERT INTO t.item VALUES (2, 'old')");
  TDBGridEh* grid = GridOver(u"SELECT id, name FROM t.item WHERE id > 100 ORDER BY id", alClient);
  Clipboard()->SetAsText(u"1\tпервая\r\n2\tвторая\r\n3\tтретья");
  std::string message;
  try {
    PasteGridFromClipboard(grid, false);
  } catch (const Exception& e) {
    message = StringToUtf8(e.Message());
  }
  EXPECT_EQ(Psql("SELECT string_agg(id || ':' || name, ' ' ORDER BY id) FROM t.item"), "1:первая 2:old");
  EXPECT_EQ(message.rfind("Вставка прервана после записи 1: ", 0), 0u) << message;
}

// A grid over a query writes its CSV walking the query's cursor; a grid over an in-memory copy of the
// same rows writes it from the table's stored values. The documents are the same.
TEST_F(ExchangeDbTest, AQueryAndAnInMemoryCopyOfItsRowsExportTheSameCsv) {
  SuperuserSql(
      database_,
      "CREATE TABLE t.src (id int PRIMARY KEY, big bigint, huge float8, price float8, day date, "
      "stamp timestamp, name varchar(40)); GRANT ALL ON t.src TO sys; INSERT INTO t.src VALUES "
      "(1, 9007199254740993, 1e300, 12.5, '2024-02-29', '2024-03-05 14:07:09.123', 'Болт М8 «сталь»'), "
      "(2, -9223372036854775807, -1.5e-300, 0.07, '1899-12-30', '1970-01-01 00:00:00', "
      "'螺栓 \"M8\"; a,b'), (3, NULL, NULL, NULL, NULL, NULL, NULL), "
      "(4, 0, 0.1, 1234567.891, '2099-12-31', '2099-12-31 23:59:59.999', '')");
  TDBGridEh* overQuery = GridOver(u"SELECT * FROM t.src ORDER BY id", alTop);
  InitializeMemTableEh();
  auto* table = new TMemTableEh(form_.get());
  table->LoadFromDataSet(overQuery->GetDataSource()->GetDataSet(), -1, lmCopy, false);
  table->First();
  auto* source = new TDataSource(form_.get());
  source->SetDataSet(table);
  auto* overTable = new TDBGridEh(form_.get());
  overTable->SetParent(form_.get());
  overTable->SetAlign(alClient);
  overTable->SetDataSource(source);
  ProcessPendingEvents();
  const auto csv = [](TDBGridEh* grid, TExportTextEncodingEh encoding) {
    TDBGridEhExportAsCSV exporter;
    exporter.SetEncoding(encoding);
    exporter.SetDBGridEh(grid);
    TMemoryStream stream;
    exporter.ExportToStream(&stream, true);
    return std::string(static_cast<const char*>(stream.GetMemory()), static_cast<size_t>(stream.GetSize()));
  };
  for (const TExportTextEncodingEh encoding : {teUtf8Eh, teAnsiEh}) {
    const std::string fromQuery = csv(overQuery, encoding);
    EXPECT_EQ(csv(overTable, encoding), fromQuery);
    if (encoding == teUtf8Eh) {
      EXPECT_NE(fromQuery.find("\"Болт М8 «сталь»\""), std::string::npos) << fromQuery;
    }
  }
}

}  // namespace
