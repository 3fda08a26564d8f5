// The data grid over a query of the demo database: painting and reading visible rows leave the
// query where it was, and moving through it steps, pages and stops at its ends; a press on a group
// title is no column's title click, over the query as over an in-memory copy of it; and a number cell
// takes no NaN or infinity pasted into its editor, over either.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/controls/Clipbrd.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/rtl/ScopeGuard.h"
#include "tests/gridlib/dbgrid/DBGridTestSupport.h"
#include "tests/platform/ado/AdoFixture.h"

namespace {

class DBGridDbTest : public AdoTest {
 protected:
  void SetUp() override {
    AdoTest::SetUp();
    InitTestApplication();
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetBounds(0, 0, 640, 400);
    // The demo departments, repeated so that the query is longer than a page.
    query_ = Query(
        u"select n * 100 + d.id as key, d.s_caption, d.type from cmn_department.department d, "
        u"generate_series(1, 20) n order by 1");
    query_->Open();
    grid_ = ShowGridOver(form_.get(), query_, &source_);
  }
  void TearDown() override {
    form_.reset();
    AdoTest::TearDown();
  }
  std::unique_ptr<TForm> form_;
  TADOQuery* query_ = nullptr;
  TDataSource* source_ = nullptr;
  TDBGridEh* grid_ = nullptr;
};

TEST_F(DBGridDbTest, ReadingVisibleRowsOfAQueryNeverMovesIt) {
  const Integer count = query_->RecordCount();
  ASSERT_GT(count, grid_->VisibleDataRowCount());
  for (const Integer target : {1, 7, count / 2, count}) {
    query_->SetRecNo(target);
    ProcessPendingEvents();
    ReadEveryVisibleRow(grid_, query_, source_);
    EXPECT_EQ(query_->RecNo(), target);
    ExpectRowsShowTheirRecords(grid_, query_);
  }
}

TEST_F(DBGridDbTest, MoveByStepsPagesAndStopsAtTheEndsOfAQuery) {
  const Integer count = query_->RecordCount();
  const Integer page = grid_->VisibleDataRowCount();
  query_->First();
  EXPECT_EQ(grid_->MoveBy(1), 1);
  EXPECT_EQ(grid_->MoveBy(page), page);
  EXPECT_EQ(query_->RecNo(), 2 + page);
  EXPECT_EQ(grid_->MoveBy(-page), -page);
  grid_->MoveBy(count * 2);
  EXPECT_TRUE(grid_->Eof());
  EXPECT_EQ(query_->RecNo(), count);
  grid_->MoveBy(-count * 2);
  EXPECT_TRUE(grid_->Bof());
  EXPECT_EQ(query_->RecNo(), 1);
  EXPECT_EQ(grid_->GetRow(), grid_->TopDataOffset());
}

// Another user inserts and deletes rows of a table the grid shows. After the query is re-read the
// remembered record comes back to its place on screen, and moving by one, by a page and to the ends
// lands on the records the table now holds.
TEST_F(DBGridDbTest, AReReadQueryKeepsTheRowsPlaceAndNavigatesAnotherUsersChanges) {
  Exec(u"create table t.item (id integer primary key, name text)");
  Exec(u"insert into t.item select n, 'Изделие ' || n from generate_series(1, 200) n");
  TADOQuery* items = Query(u"select id, name from t.item order by id");
  items->Open();
  source_->SetDataSet(items);
  ProcessPendingEvents();
  TField* id = items->FieldByName(u"id");
  ASSERT_TRUE(items->Locate(u"id", Variant(100), TLocateOptions()));
  grid_->MoveBy(3);
  ProcessPendingEvents();
  const Integer row = grid_->GetRow();
  grid_->SaveVertPos(u"id");

  Exec(u"insert into t.item values (0, 'Первое'), (1000, 'Последнее')");
  Exec(u"delete from t.item where id in (50, 150)");
  items->Refresh();
  grid_->RestoreVertPos(u"id");
  EXPECT_EQ(id->GetAsInteger(), 103);
  EXPECT_EQ(grid_->GetRow(), row);
  ExpectRowsShowTheirRecords(grid_, items);

  const Integer page = grid_->VisibleDataRowCount();
  struct Step {
    Integer distance, id;
  };
  const Step steps[] = {{1, 104}, {-1, 103}, {47, 151}, {-page, 150 - page}, {5000, 1000}, {-5000, 0}};
  for (const Step& s : steps) {
    grid_->MoveBy(s.distance);
    EXPECT_EQ(id->GetAsInteger(), s.id) << s.distance;
    EXPECT_EQ(grid_->GetRow() - grid_->TopDataOffset(), grid_->GetDataLink()->GetActiveRecord())
        << s.distance;
  }
  EXPECT_TRUE(grid_->Bof());
}

// The demo departments as a query and as an in-memory table loaded from it.
class DBGridBothKindsDbTest : public AdoTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    AdoTest::SetUp();
    InitTestApplication();
    InitializeMemTableEh();
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetBounds(0, 0, 640, 400);
    TADOQuery* query = Query(u"select d.id, d.s_caption, d.type from cmn_department.department d order by 1");
    query->Open();
    data_ = query;
    if (GetParam()) {
      auto* table = new TMemTableEh(form_.get());
      table->LoadFromDataSet(query, -1, lmCopy, false);
      table->Open();
      data_ = table;
    }
    grid_ = ShowGridOver(form_.get(), data_, &source_);
  }
  void TearDown() override {
    form_.reset();
    AdoTest::TearDown();
  }
  std::unique_ptr<TForm> form_;
  TDataSet* data_ = nullptr;
  TDataSource* source_ = nullptr;
  TDBGridEh* grid_ = nullptr;
};

TEST_P(DBGridBothKindsDbTest, APressOnAGroupTitleNeitherClicksNorSortsTheColumnBelow) {
  const char16_t* captions[] = {u"Код", u"Подразделение|Имя", u"Подразделение|Вид"};
  for (Integer i = 0; i < 3; ++i) {
    TColumnEh* column = grid_->GetColumns()->GetColumn(i);
    column->GetTitle()->SetCaption(captions[i]);
    column->GetTitle()->SetTitleButton(true);
    column->SetWidth(150);
  }
  grid_->GetTitleParams()->SetMultiTitle(true);
  TDBGridEhOptions options = grid_->GetOptionsEh();
  options << dghAutoSortMarking;
  grid_->SetOptionsEh(options);
  ProcessPendingEvents();
  std::vector<TColumnEh*> clicks, buttonClicks;
  grid_->OnTitleClick = [&](TObject*, TColumnEh* column) { clicks.push_back(column); };
  grid_->OnTitleBtnClick = [&](TObject*, Integer, TColumnEh* column) { buttonClicks.push_back(column); };
  for (Integer i : {1, 2}) {
    TColumnEh* column = grid_->GetColumns()->GetColumn(i);
    const Integer leafHeight = grid_->GetHeadTree()[static_cast<size_t>(grid_->LeafOf(i))].Height;
    const TRect cell = grid_->TCustomGridEh::CellRect(grid_->DataColToGridCol(i), 0, false);
    ASSERT_GT(cell.Height(), leafHeight + 2);
    // The group title's band above the column's own.
    SendClick(grid_, TPoint(cell.Left + cell.Width() / 2, cell.Top + 2));
    EXPECT_TRUE(clicks.empty()) << i;
    EXPECT_TRUE(buttonClicks.empty()) << i;
    EXPECT_EQ(column->GetTitle()->GetSortMarker(), smNoneEh) << i;
    // The column's own band.
    SendClick(grid_, TPoint(cell.Left + cell.Width() / 2, cell.Bottom - leafHeight / 2));
    EXPECT_EQ(clicks, std::vector<TColumnEh*>{column}) << i;
    EXPECT_EQ(buttonClicks, std::vector<TColumnEh*>{column}) << i;
    EXPECT_NE(column->GetTitle()->GetSortMarker(), smNoneEh) << i;
    clicks.clear();
    buttonClicks.clear();
  }
}

// Keys kept as text against the departments' numeric ids: a column's lookup shows with its key cache
// (the default) what it shows without it, and what the server's join of the text as a number gives.
TEST_P(DBGridBothKindsDbTest, ALookupOfATextKeyShowsTheSameNameWithTheKeyCacheAsWithout) {
  SuperuserSql(database_,
               "CREATE TABLE t.card (id int PRIMARY KEY, kid text); GRANT ALL ON t.card TO sys; "
               "INSERT INTO t.card SELECT n, CASE n % 3 WHEN 0 THEN 'нет' WHEN 1 THEN d.id::text END "
               "FROM (SELECT id, row_number() OVER (ORDER BY id) n FROM cmn_department.department) d");
  TADOQuery* cards = Query(u"select id, kid from t.card order by id");
  cards->Open();
  TDataSet* data = cards;
  if (GetParam()) {
    auto* table = new TMemTableEh(form_.get());
    table->LoadFromDataSet(cards, -1, lmCopy, false);
    table->Open();
    data = table;
  }
  TADOQuery* depts = Query(u"select id, s_caption from cmn_department.department order by s_caption");
  depts->Open();
  source_->SetDataSet(data);
  grid_->GetColumns()->SetState(csCustomized);
  TColumnEh* column = grid_->GetColumns()->Add();
  column->SetFieldName(u"kid");
  TDBLookupDataEh* lookup = column->GetLookupParams();
  lookup->SetKeyFieldNames(u"kid");
  lookup->SetLookupDataSet(depts);
  lookup->SetLookupKeyFieldNames(u"id");
  lookup->SetLookupDisplayFieldName(u"s_caption");
  ASSERT_TRUE(lookup->GetLookupCache());
  const std::string server =
      PsqlText(database_,
               "SELECT string_agg(coalesce(d.s_caption, ''), '|' ORDER BY c.id) FROM t.card c LEFT JOIN "
               "cmn_department.department d ON d.id::text = c.kid");
  for (bool cache : {true, false}) {
    lookup->SetLookupCache(cache);
    std::string shown;
    for (data->First(); !data->GetEof(); data->Next())
      shown += (data->GetBof() ? "" : "|") + StringToUtf8(VarToStr(lookup->GetLookupValue()));
    EXPECT_EQ(shown, server) << "cache " << cache;
  }
  EXPECT_NE(server.find("||"), std::string::npos) << "a text that is no number finds nothing";
}

// Page Down and Page Up move by the data rows shown whole, whatever the font's line, also while a
// horizontal scroll bar or the grouping panel above the titles takes room from the grid.
TEST_P(DBGridBothKindsDbTest, PageKeysMoveByTheWholeRowsShownBesideTheBarAndThePanel) {
  TADOQuery* items =
      Query(u"select n as id, 'Изделие ' || n as name from generate_series(1, 300) n order by 1");
  items->Open();
  TDataSet* data = items;
  if (GetParam()) {
    auto* table = new TMemTableEh(form_.get());
    table->LoadFromDataSet(items, -1, lmCopy, false);
    table->Open();
    data = table;
  }
  source_->SetDataSet(data);
  struct Case {
    const char* what;
    bool wide, panel;
  };
  const Case cases[] = {{"the grid alone", false, false},
                        {"a column wider than the grid", true, false},
                        {"the grouping panel", false, true},
                        {"both", true, true}};
  for (const Case& c : cases) {
    grid_->GetColumns()->GetColumn(1)->SetWidth(c.wide ? 900 : 150);
    grid_->GetDataGrouping()->SetGroupPanelVisible(c.panel);
    for (const Integer size : {7, 8, 11, 14}) {
      grid_->GetFont()->SetSize(size);
      for (const Integer height : {181, 257, 333}) {
        form_->SetBounds(0, 0, 640, height);
        data->First();
        ProcessPendingEvents();
        const std::string where =
            std::string(c.what) + ", " + std::to_string(size) + " pt, " + std::to_string(height) + " px high";
        ASSERT_EQ(grid_->GetHorzScrollBar()->IsScrollBarShowing(), c.wide) << where;
        const Integer page = grid_->VisibleDataRowCount();
        EXPECT_EQ(page, grid_->GetVisibleRowCount()) << where;
        SendKey(grid_, VK_NEXT);
        ProcessPendingEvents();
        EXPECT_EQ(data->RecNo(), 1 + page) << where;
        SendKey(grid_, VK_NEXT);
        SendKey(grid_, VK_PRIOR);
        ProcessPendingEvents();
        EXPECT_EQ(data->RecNo(), 1 + page) << where;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(QueryAndInMemoryCopy, DBGridBothKindsDbTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "InMemoryCopy" : "Query");
                         });

// A paste into a cell's editor is not filtered as typed keys are: "NAN" and "INF", which the text of a
// float reads back as, pasted into a number cell are refused as no number, and the value stays, over a
// table of the server and over an in-memory copy of it.
class PastedNumberDbTest : public AdoTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PastedNumberDbTest, NaNOrAnInfinityPastedIntoANumberCellIsRefusedAndTheValueStays) {
  InitTestApplication();
  InitializeMemTableEh();
  Exec(u"create table t.price (id integer primary key, qty float8, cost numeric(15, 4))");
  Exec(u"insert into t.price values (1, 2.5, 3.25)");
  TADOQuery* query = Query(u"select id, qty, cost from t.price");
  query->Open();
  auto form = std::make_unique<TForm>(nullptr, 0);
  form->SetBounds(0, 0, 640, 400);
  TDataSet* data = query;
  if (GetParam()) {
    auto* table = new TMemTableEh(form.get());
    table->LoadFromDataSet(query, -1, lmCopy, false);
    table->Open();
    data = table;
  }
  TDataSource* source = nullptr;
  auto* grid = ShowGridOver<TDBGrid>(form.get(), data, &source);
  grid->SetFocus();
  ProcessPendingEvents();
  std::vector<String> errors;
  Application->OnException = [&](TObject*, Exception* e) { errors.push_back(e->Message()); };
  auto restore = MakeScopeExit([] { Application->OnException = nullptr; });
  struct Column {
    Integer index;
    const Char* field;
    double value;
  };
  for (const Column& c : {Column{1, u"qty", 2.5}, Column{2, u"cost", 3.25}}) {
    for (const Char* pasted : {u"nan", u"INF", u"-Inf"}) {
      SCOPED_TRACE(StringToUtf8(c.field) + " " + StringToUtf8(pasted));
      errors.clear();
      // A digit typed starts the edit, then the paste takes the cell's whole text.
      grid->SetSelectedIndex(c.index);
      SendChar(grid, u'7');
      TInplaceEdit* editor = grid->GetInplaceEditor();
      ASSERT_TRUE(editor && grid->GetEditorMode());
      editor->SelectAll();
      Clipboard()->SetAsText(pasted);
      SendKey(editor, 'V', {ssCtrl});
      SendKey(editor, VK_RETURN);
      ProcessPendingEvents();
      EXPECT_EQ(errors.size(), 1u);
      const double now = data->FieldByName(c.field)->GetAsFloat();
      EXPECT_TRUE(std::isfinite(now) && now == c.value) << now;
      // The first Esc gives the cell its field's text back, the second cancels the record.
      SendKey(grid->GetInplaceEditor(), VK_ESCAPE);
      SendKey(grid->GetInplaceEditor(), VK_ESCAPE);
      ProcessPendingEvents();
      EXPECT_EQ(data->GetState(), dsBrowse);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(QueryAndInMemoryCopy, PastedNumberDbTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "InMemoryCopy" : "Query");
                         });

}  // namespace
