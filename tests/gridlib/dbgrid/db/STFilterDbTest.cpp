// The filter row over a query of the demo database's stock and items: each typed condition, applied
// through the grid with no application handler, leaves the rows a SQL WHERE of the same meaning
// selects on the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gridlib/dbgrid/DBGridEhSearchPanel.h"
#include "gridlib/dbgrid/DBGridEhSimpleFilterDlg.h"
#include "gridlib/dbgrid/DBGridFilterListItemsEh.h"
#include "gridlib/dbgrid/InplaceFilterEditEh.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "gridlib/editors/DBCtrlsEh.h"
#include "gridlib/exchange/SearchPanelsEh.h"
#include "gridlib/memtable/GridDataSetFeaturesEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/StdCtrls.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/testing/TestSupport.h"
#include "tests/gridlib/dbgrid/DBGridTestSupport.h"
#include "tests/gridlib/dbgrid/STFilterTestSupport.h"
#include "tests/platform/ado/AdoFixture.h"
#include "tests/platform/controls/Later.h"

namespace {

const Char* const kSTFilterStockSql =
    u"select s.id, ii.marka, s.count / 100 as cnt, nullif(s.reserve, 0) as reserve "
    u"from stk_stocks.stock s join cmn_inventory_items.inventory_items ii on ii.id = s.id_ii";

class STFilterDbTest : public AdoTest {
 protected:
  void SetUp() override {
    AdoTest::SetUp();
    RegisterGridDataSetFeaturesEh();
    form_ = MakeTestForm();
    query_ = Query(String(kSTFilterStockSql) + u" order by s.id");
    query_->Open();
    grid_ = ShowGridOver(form_.get(), query_, &source_);
  }
  void TearDown() override {
    form_.reset();
    AdoTest::TearDown();
  }
  // The keys the server selects with where.
  std::vector<int> ServerIds(const String& where) {
    TADOQuery* q =
        Query(u"select id from (" + String(kSTFilterStockSql) + u") t where " + where + u" order by id");
    q->Open();
    std::vector<int> ids;
    for (; !q->GetEof(); q->Next()) ids.push_back(q->FieldByName(u"ID")->GetAsInteger());
    return ids;
  }
  std::unique_ptr<TForm> form_;
  TADOQuery* query_ = nullptr;
  TDataSource* source_ = nullptr;
  TDBGridEh* grid_ = nullptr;
};

TEST_F(STFilterDbTest, TypedConditionsSelectTheRowsOfTheSameWhere) {
  const struct {
    const char16_t* field;
    const char16_t* typed;
    const char16_t* where;
  } cases[] = {
      {u"CNT", u"> 1,5", u"cnt > 1.5"},
      {u"CNT", u"> 1.5", u"cnt > 1.5"},
      {u"CNT", u"0,25", u"cnt = 0.25"},
      {u"CNT", u"in ('0,5', 18)", u"cnt in (0.5, 18)"},
      {u"CNT", u"!in ('0,5', 18)", u"cnt not in (0.5, 18)"},
      {u"CNT", u"in (-1, 18, '-0,5')", u"cnt in (-1, 18, -0.5)"},
      {u"CNT", u"not in (-1, '0,5')", u"cnt not in (-1, 0.5)"},
      {u"CNT", u"> -1 and < '0,2'", u"cnt > -1 and cnt < 0.2"},
      {u"CNT", u">=0,25 and <5", u"cnt >= 0.25 and cnt < 5"},
      {u"CNT", u"<0,2 or >10", u"cnt < 0.2 or cnt > 10"},
      {u"RESERVE", u"=null", u"reserve is null"},
      {u"RESERVE", u"<>null", u"reserve is not null"},
      {u"RESERVE", u"in ('9,6', null)", u"reserve = 9.6 or reserve is null"},
      {u"RESERVE", u"not in ('9,6', null)", u"reserve <> 9.6 and reserve is not null"},
      {u"RESERVE", u"!in (6, 12)", u"reserve not in (6, 12)"},
      {u"MARKA", u"RAL%", u"marka like 'RAL%'"},
      {u"MARKA", u"!~ Заготовка%", u"marka not like 'Заготовка%'"},
      {u"MARKA", u"in ('Болт М8х40', 'Уголок 50х50х5')", u"marka in ('Болт М8х40', 'Уголок 50х50х5')"},
      {u"MARKA", u"= 'Грунт ГФ-021'", u"marka = 'Грунт ГФ-021'"},
      {u"MARKA", u"=Лист г/к 2 мм 1250х2500 or ~ %синий",
       u"marka = 'Лист г/к 2 мм 1250х2500' or marka like '%синий'"},
  };
  for (const auto& c : cases) {
    grid_->ClearFilter();
    ColumnByField(grid_, c.field)->GetSTFilter()->SetExpressionStr(c.typed);
    grid_->ApplyFilter();
    std::vector<int> expected = ServerIds(c.where);
    EXPECT_FALSE(expected.empty()) << StringToUtf8(c.where);
    EXPECT_EQ(STFilteredIds(query_), expected)
        << StringToUtf8(c.typed) << " -> " << StringToUtf8(query_->GetFilterText());
  }
  // Two columns at once.
  grid_->ClearFilter();
  ColumnByField(grid_, u"CNT")->GetSTFilter()->SetExpressionStr(u"< 1");
  ColumnByField(grid_, u"RESERVE")->GetSTFilter()->SetExpressionStr(u"<>null");
  grid_->ApplyFilter();
  EXPECT_EQ(STFilteredIds(query_), ServerIds(u"cnt < 1 and reserve is not null"));
  grid_->ClearFilter();
  grid_->ApplyFilter();
  EXPECT_EQ(STFilteredIds(query_), ServerIds(u"true"));
}

TEST_F(STFilterDbTest, TheDropDownListOffersTheValuesTheOtherColumnsLetThrough) {
  ColumnByField(grid_, u"RESERVE")->GetSTFilter()->SetExpressionStr(u"<>null");
  ColumnByField(grid_, u"CNT")->GetSTFilter()->SetExpressionStr(u"> 100");
  grid_->ApplyFilter();
  auto items = std::make_unique<TStringList>();
  grid_->FillSTFilterListValues(ColumnByField(grid_, u"CNT"), items.get());
  // The values of the rows with a reserve, whatever the list's own column holds.
  std::vector<std::string> values;
  for (Integer i = 0; i < items->GetCount(); ++i)
    if (IsSTFilterDataLineEh(items.get(), i)) values.push_back(StringToUtf8(items->Get(i)));
  TADOQuery* q = Query(u"select distinct cnt from (" + String(kSTFilterStockSql) +
                       u") t where reserve is not null order by 1");
  q->Open();
  std::vector<std::string> expected;
  for (; !q->GetEof(); q->Next()) expected.push_back(StringToUtf8(q->FieldByName(u"CNT")->GetDisplayText()));
  std::sort(expected.begin(), expected.end());
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, expected);
  // The dataset keeps its own filter.
  EXPECT_TRUE(STFilteredIds(query_).empty());
}

TEST_F(STFilterDbTest, TheDropDownListShowsNumbersBySize) {
  auto items = std::make_unique<TStringList>();
  grid_->FillSTFilterListValues(ColumnByField(grid_, u"RESERVE"), items.get());
  std::vector<std::string> values;
  for (Integer i = 0; i < items->GetCount(); ++i)
    if (IsSTFilterDataLineEh(items.get(), i)) values.push_back(StringToUtf8(items->Get(i)));
  TADOQuery* q =
      Query(u"select distinct reserve from (" + String(kSTFilterStockSql) + u") t order by 1 nulls first");
  q->Open();
  std::vector<std::string> expected;
  for (; !q->GetEof(); q->Next())
    expected.push_back(StringToUtf8(q->FieldByName(u"RESERVE")->GetDisplayText()));
  EXPECT_EQ(values, expected);
}

// The same typed conditions over an in-memory copy of a query's rows: numbers, dates and stamps,
// Numbers, dates and stamps, blanks, negations, patterns and letter case select what the server's
// WHERE selects on the rows themselves, over the query and over an in-memory copy of it.
const Char* const kSTFilterGoodsSql =
    u"select t.*, t.qty::numeric(12, 2) as amount, round(t.qty)::int as whole, t.qty::numeric as plain, "
    u"round(t.qty)::int8 as big, t.qty::numeric(30, 6) as wide from (values "
    u"(1, 'Молоко'::varchar(40), 1.5::float8, date '2024-02-01', timestamp '2024-02-01 10:30'), "
    u"(2, 'Молоко пастер.', 2.5, date '2024-02-15', timestamp '2024-02-15 00:00'), "
    u"(3, 'O''Neil', 2.0, null, null), "
    u"(4, 'Хлеб ржаной', null, date '2024-03-01', timestamp '2024-03-01 23:59:59'), "
    u"(5, 'Сыр', 3.0, date '2023-12-31', timestamp '2023-12-31 12:00'), "
    u"(6, null, null, null, null), "
    u"(7, 'Лист г/к', 1234.5, date '2024-02-01', timestamp '2024-02-01 08:00'), "
    u"(8, 'лист х/к', 0.25, date '2024-01-31', timestamp '2024-01-31 23:00')"
    u") t(id, name, qty, day, stamp)";

// The same rows as a query on the server and as an in-memory table loaded from it.
class STFilterGoodsDbTest : public AdoTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    AdoTest::SetUp();
    InitializeMemTableEh();
    RegisterGridDataSetFeaturesEh();
    form_ = MakeTestForm();
    TADOQuery* query = Query(String(kSTFilterGoodsSql) + u" order by id");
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
  std::vector<int> ServerIds(const String& where) {
    TADOQuery* q =
        Query(u"select id from (" + String(kSTFilterGoodsSql) + u") g where " + where + u" order by id");
    q->Open();
    std::vector<int> ids;
    for (; !q->GetEof(); q->Next()) ids.push_back(q->FieldByName(u"ID")->GetAsInteger());
    return ids;
  }
  std::unique_ptr<TForm> form_;
  TDataSet* data_ = nullptr;
  TDataSource* source_ = nullptr;
  TDBGridEh* grid_ = nullptr;
};

TEST_P(STFilterGoodsDbTest, TypedConditionsSelectTheRowsOfTheSameWhere) {
  const struct {
    const char16_t* field;
    const char16_t* typed;
    const char16_t* where;
  } cases[] = {
      {u"QTY", u"> 1,5", u"qty > 1.5"},
      {u"QTY", u"> 1.5", u"qty > 1.5"},
      {u"QTY", u"0,25", u"qty = 0.25"},
      {u"QTY", u"1234.5", u"qty = 1234.5"},
      {u"QTY", u"=null", u"qty is null"},
      {u"QTY", u"<>null", u"qty is not null"},
      {u"QTY", u"in ('1,5', 2)", u"qty in (1.5, 2)"},
      {u"QTY", u"!in ('1,5', 2)", u"qty not in (1.5, 2)"},
      {u"QTY", u"not in ('1,5', null)", u"qty <> 1.5 and qty is not null"},
      {u"QTY", u"<1 or >2", u"qty < 1 or qty > 2"},
      {u"QTY", u"<> 2", u"qty <> 2"},
      {u"DAY", u"= 01.02.2024", u"day = date '2024-02-01'"},
      {u"DAY", u">= 01.02.2024 and < 01.03.2024", u"day >= date '2024-02-01' and day < date '2024-03-01'"},
      {u"DAY", u"<> 01.02.2024", u"day <> date '2024-02-01'"},
      {u"DAY", u"=null", u"day is null"},
      {u"STAMP", u"> 01.02.2024 10:00", u"stamp > timestamp '2024-02-01 10:00'"},
      {u"STAMP", u"< 01.02.2024", u"stamp < timestamp '2024-02-01'"},
      {u"STAMP", u"= 01.03.2024 23:59:59", u"stamp = timestamp '2024-03-01 23:59:59'"},
      {u"NAME", u"Мол%", u"name like 'Мол%'"},
      {u"NAME", u"!~ Мол%", u"name not like 'Мол%'"},
      {u"NAME", u"~ Лист_г%", u"name like 'Лист_г%'"},
      {u"NAME", u"~ %ст%", u"name like '%ст%'"},
      {u"NAME", u"!~ %ст%", u"name not like '%ст%'"},
      {u"NAME", u"~ лист%", u"name like 'лист%'"},
      {u"NAME", u"~ ___", u"name like '___'"},
      {u"NAME", u"= 'молоко'", u"name = 'молоко'"},
      {u"NAME", u"<> 'Сыр'", u"name <> 'Сыр'"},
      {u"NAME", u"= 'O''Neil'", u"name = 'O''Neil'"},
      {u"NAME", u"in ('Молоко', 'Хлеб ржаной')", u"name in ('Молоко', 'Хлеб ржаной')"},
      {u"NAME", u"not in ('Молоко', 'Сыр')", u"name not in ('Молоко', 'Сыр')"},
      {u"NAME", u"=null", u"name is null"},
      {u"NAME", u"<>null", u"name is not null"},
  };
  for (const auto& c : cases) {
    grid_->ClearFilter();
    ColumnByField(grid_, c.field)->GetSTFilter()->SetExpressionStr(c.typed);
    grid_->ApplyFilter();
    EXPECT_EQ(STFilteredIds(data_), ServerIds(c.where))
        << StringToUtf8(c.typed) << " -> " << StringToUtf8(data_->GetFilterText());
  }
  // Two columns at once.
  grid_->ClearFilter();
  ColumnByField(grid_, u"QTY")->GetSTFilter()->SetExpressionStr(u"> 1");
  ColumnByField(grid_, u"NAME")->GetSTFilter()->SetExpressionStr(u"!~ Мол%");
  grid_->ApplyFilter();
  EXPECT_EQ(STFilteredIds(data_), ServerIds(u"qty > 1 and name not like 'Мол%'"));
  grid_->ClearFilter();
  ColumnByField(grid_, u"DAY")->GetSTFilter()->SetExpressionStr(u"< 01.03.2024");
  ColumnByField(grid_, u"NAME")->GetSTFilter()->SetExpressionStr(u"~ %о%");
  grid_->ApplyFilter();
  EXPECT_EQ(STFilteredIds(data_), ServerIds(u"day < date '2024-03-01' and name like '%о%'"));
}

// The search panel's filter finds a Cyrillic letter in either case as the server's upper() does, and
// letting go of the search leaves a condition typed in the filter row standing.
TEST_P(STFilterGoodsDbTest, TheSearchFilterSelectsTheServersRowsAndKeepsTheFilterRow) {
  TDBGridSearchPanelEh* panel = grid_->GetSearchPanel();
  panel->SetVisible(true);
  panel->SetFilterOnTyping(true);
  const struct {
    const char16_t* search;
    const char16_t* where;
  } cases[] = {
      {u"о", u"upper(name) like '%О%'"},
      {u"ЛИСТ", u"upper(name) like '%ЛИСТ%'"},
      {u"ст", u"upper(name) like '%СТ%'"},
      {u"2,5", u"replace(qty::text, '.', ',') like '%2,5%'"},
  };
  for (const auto& c : cases) {
    panel->StoreSearchingText(c.search);
    grid_->ApplySearchFilter(c.search);
    const std::vector<int> expected = ServerIds(c.where);
    EXPECT_FALSE(expected.empty()) << StringToUtf8(c.where);
    EXPECT_EQ(STFilteredIds(data_), expected) << StringToUtf8(c.search);
  }
  // A condition typed in the filter row while the search filters, then the search let go.
  panel->StoreSearchingText(u"о");
  grid_->ApplySearchFilter(u"о");
  ColumnByField(grid_, u"QTY")->GetSTFilter()->SetExpressionStr(u"> 2");
  grid_->ApplyFilter();
  EXPECT_EQ(STFilteredIds(data_), ServerIds(u"upper(name) like '%О%' and qty > 2"));
  panel->StoreSearchingText(u"");
  grid_->ClearSearchFilter();
  EXPECT_EQ(STFilteredIds(data_), ServerIds(u"qty > 2"));
  // And the other way round: the condition first, the search on top of it.
  panel->StoreSearchingText(u"о");
  grid_->ApplySearchFilter(u"о");
  EXPECT_EQ(STFilteredIds(data_), ServerIds(u"upper(name) like '%О%' and qty > 2"));
  panel->StoreSearchingText(u"");
  grid_->ClearSearchFilter();
  EXPECT_EQ(STFilteredIds(data_), ServerIds(u"qty > 2"));
}

// The simple filter dialog as a user fills it: an operator chosen in each line's list, a number typed
// into the value box it shows, "Или" between them.
TEST_P(STFilterGoodsDbTest, TheSimpleFilterDialogFilledAsAUserSelectsTheServersRows) {
  std::vector<std::string> messages;
  const TDialogHook previous = SetDialogHook([&messages](const TDialogRequest& r) {
    messages.push_back(StringToUtf8(r.Text));
    return TDialogAnswer::Button(mrOk);
  });
  TDBGridEhSimpleFilterDialog* dialog = GetSimpleFilterDialog();
  auto restore = MakeScopeExit([dialog, previous] {
    dialog->Hide();
    dialog->SetColumn(nullptr);
    SetDialogHook(previous);
  });
  const struct {
    const char16_t *sign1, *value1;
    bool orRelation;
    const char16_t *sign2, *value2, *where;
  } cases[] = {
      {u"больше", u"10", true, u"меньше", u"2", u"qty > 10 or qty < 2"},
      {u"больше или равно", u"1,5", false, u"меньше или равно", u"2,5", u"qty >= 1.5 and qty <= 2.5"},
      {u"не равно", u"2", false, u"не пустые", u"", u"qty <> 2"},
  };
  for (const auto& c : cases) {
    grid_->ClearFilter();
    dialog->SetColumn(ColumnByField(grid_, u"QTY"));
    dialog->Init();
    dialog->Show();
    ProcessPendingEvents();
    auto line = [dialog](TComboBox* signs, const char16_t* sign, const char16_t* value) {
      signs->SetItemIndex(signs->GetItems()->IndexOf(sign));
      ASSERT_GE(signs->GetItemIndex(), 0) << StringToUtf8(sign);
      TCustomDBEditEh* box = signs == dialog->ComboBox2 ? dialog->DBComboBoxEh2 : dialog->DBComboBoxEh1;
      box->SetFocus();
      ProcessPendingEvents();
      TypeText(box, value);
    };
    line(dialog->ComboBox1, c.sign1, c.value1);
    (c.orRelation ? dialog->rbOr : dialog->rbAnd)->SetChecked(true);
    line(dialog->ComboBox2, c.sign2, c.value2);
    dialog->SetModalResult(mrOk);
    bool canClose = true;
    dialog->FormCloseQuery(dialog, canClose);
    dialog->SetModalResult(mrNone);
    dialog->Hide();
    EXPECT_TRUE(canClose) << (messages.empty() ? "" : messages.back());
    grid_->ApplyFilter();
    EXPECT_EQ(STFilteredIds(data_), ServerIds(c.where))
        << StringToUtf8(c.where) << " -> "
        << StringToUtf8(ColumnByField(grid_, u"QTY")->GetSTFilter()->GetExpressionStr());
  }
  EXPECT_TRUE(messages.empty()) << messages.front();
}

// Typed into the search panel and the filter row as a user types: Ctrl+F, letters of either case;
// the search let go by Esc, by rubbing the text out and by the filter button.
TEST_P(STFilterGoodsDbTest, TypedSearchSelectsTheServersRowsAndLettingItGoKeepsTheFilterRow) {
  InitDBGridEhSearchPanel();
  auto unhook = MakeScopeExit([] { SetDBGridEhToolPanelHooks({}); });
  TDBGridSearchPanelEh* options = grid_->GetSearchPanel();
  options->SetEnabled(true);
  options->SetFilterOnTyping(true);
  ProcessPendingEvents();
  auto* panel = dynamic_cast<TDBGridSearchPanelControlEh*>(grid_->GetSearchPanelControl());
  ASSERT_NE(panel, nullptr);
  auto type = [&](const String& text) {
    grid_->SetFocus();
    SendKey(grid_, 'F', TShiftState{ssCtrl});
    ASSERT_TRUE(panel->GetFindEditor()->Focused());
    TypeText(panel->GetFindEditor(), text);
    ASSERT_TRUE(ProcessEventsUntil([panel] { return panel->GetSearchResultFinished(); }))
        << "the background count never ended";
  };
  for (const char16_t* text : {u"о", u"О", u"ЛИСТ", u"Ст"}) {
    type(text);
    EXPECT_EQ(STFilteredIds(data_), ServerIds(u"upper(name) like '%" + AnsiUpperCase(text) + u"%'"))
        << StringToUtf8(text);
    SendKey(panel->GetFindEditor(), VK_ESCAPE);
    EXPECT_EQ(STFilteredIds(data_), ServerIds(u"true"));
  }
  // A condition typed in the filter row while the search filters, then Esc in the search.
  type(u"о");
  grid_->GetSTFilter()->SetVisible(true);
  ProcessPendingEvents();
  grid_->SetFocus();
  grid_->StartFilterEdit(ColumnByField(grid_, u"QTY")->GetIndex());
  TInplaceFilterEditEh* editor = grid_->GetFilterEdit();
  ASSERT_NE(editor, nullptr);
  TypeText(editor, u"> 2");
  SendKey(editor, VK_RETURN);
  ProcessPendingEvents();
  EXPECT_EQ(STFilteredIds(data_), ServerIds(u"upper(name) like '%О%' and qty > 2"));
  grid_->SetFocus();
  SendKey(grid_, 'F', TShiftState{ssCtrl});
  SendKey(panel->GetFindEditor(), VK_ESCAPE);
  ProcessPendingEvents();
  EXPECT_EQ(STFilteredIds(data_), ServerIds(u"qty > 2"));
  // The condition first, the search on top of it, then the search text rubbed out.
  type(u"ст");
  EXPECT_EQ(STFilteredIds(data_), ServerIds(u"upper(name) like '%СТ%' and qty > 2"));
  SendKey(panel->GetFindEditor(), VK_BACK);
  SendKey(panel->GetFindEditor(), VK_BACK);
  ProcessPendingEvents();
  EXPECT_EQ(panel->GetFindEditor()->GetText(), u"");
  EXPECT_EQ(STFilteredIds(data_), ServerIds(u"qty > 2"));
  // Enter applies the search typed while filtering on typing is off; the filter button lets it go.
  grid_->GetSearchPanel()->SetFilterOnTyping(false);
  type(u"о");
  SendKey(panel->GetFindEditor(), VK_RETURN);
  EXPECT_EQ(STFilteredIds(data_), ServerIds(u"upper(name) like '%О%' and qty > 2"));
  panel->FindButtonAction(gnfbCancelSearchFilterEh);
  EXPECT_EQ(STFilteredIds(data_), ServerIds(u"qty > 2"));
}

// A `text` column of a table comes as a memo field: with the grid showing memo texts, the search finds
// in it, as in a varchar column, what the server's upper() finds, Ё and ё included, and Esc lets go.
TEST_P(STFilterGoodsDbTest, TypedSearchFindsInATextColumnAsInAVarcharOne) {
  Exec(u"create table t.goods (id int primary key, name text, vname varchar(40))");
  Exec(
      u"insert into t.goods select id, name, name from (values (1, 'Ёлка'), (2, 'ёж'), (3, 'Молоко'), "
      u"(4, 'Сыр'), (5, 'ОКО'), (6, null), (7, 'лист о'), (8, 'Берёза')) t(id, name)");
  InitDBGridEhSearchPanel();
  auto unhook = MakeScopeExit([] { SetDBGridEhToolPanelHooks({}); });
  grid_->SetDrawMemoText(true);
  grid_->GetSearchPanel()->SetEnabled(true);
  grid_->GetSearchPanel()->SetFilterOnTyping(true);
  for (const char16_t* field : {u"name", u"vname"}) {
    TADOQuery* query = Query(u"select id, " + String(field) + u" from t.goods order by id");
    query->Open();
    TDataSet* data = query;
    if (GetParam()) {
      auto* table = new TMemTableEh(form_.get());
      table->LoadFromDataSet(query, -1, lmCopy, false);
      table->Open();
      data = table;
    }
    source_->SetDataSet(data);
    ProcessPendingEvents();
    auto* panel = dynamic_cast<TDBGridSearchPanelControlEh*>(grid_->GetSearchPanelControl());
    ASSERT_NE(panel, nullptr);
    for (const char16_t* text : {u"о", u"О", u"ё", u"Ё", u"ОК", u"е"}) {
      grid_->SetFocus();
      SendKey(grid_, 'F', TShiftState{ssCtrl});
      TypeText(panel->GetFindEditor(), text);
      EXPECT_TRUE(ProcessEventsUntil([panel] { return panel->GetSearchResultFinished(); }))
          << "the background count never ended";
      TADOQuery* server = Query(u"select id from t.goods where upper(" + String(field) +
                                u") like '%' || upper(:text) || '%' order by id");
      server->Parameters()->ParamByName(u"text")->SetValue(Variant(String(text)));
      server->Open();
      std::vector<int> expected;
      for (; !server->GetEof(); server->Next())
        expected.push_back(server->FieldByName(u"id")->GetAsInteger());
      EXPECT_EQ(STFilteredIds(data), expected) << StringToUtf8(field) << " " << StringToUtf8(text);
      SendKey(panel->GetFindEditor(), VK_ESCAPE);
      ProcessPendingEvents();
      EXPECT_EQ(STFilteredIds(data).size(), 8u) << StringToUtf8(field) << " " << StringToUtf8(text);
    }
  }
}

// The dialog opened from the filter row's list as a user fills it: each operator stepped to by keys
// in its list, the value clicked into and typed, "Или" and OK clicked; over number columns of the
// server's kinds (float, numeric with and without its size, integer, bigint).
TEST_P(STFilterGoodsDbTest, TheSimpleFilterDialogFilledByKeysAndClicksSelectsTheServersRows) {
  std::vector<std::string> messages;
  const TDialogHook previous = SetDialogHook([&messages](const TDialogRequest& r) {
    messages.push_back(StringToUtf8(r.Text));
    return TDialogAnswer::Button(mrOk);
  });
  auto restore = MakeScopeExit([previous] { SetDialogHook(previous); });
  TDBGridEhSimpleFilterDialog* dialog = GetSimpleFilterDialog();
  grid_->GetSTFilter()->SetVisible(true);
  grid_->GetSTFilter()->SetInstantApply(true);
  ProcessPendingEvents();
  auto pick = [](TComboBox* signs, const char16_t* name) {
    signs->SetFocus();
    ProcessPendingEvents();
    for (int i = 0; i < 30 && signs->GetText() != name; ++i) SendKey(signs, VK_DOWN);
  };
  auto type = [dialog](TComboBox* signs, const char16_t* text) {
    TCustomDBEditEh* box = signs == dialog->ComboBox2 ? dialog->DBComboBoxEh2 : dialog->DBComboBoxEh1;
    SendClick(box, TPoint(5, box->GetHeight() / 2));
    ProcessPendingEvents();
    TypeText(box, text);
  };
  for (const char16_t* field : {u"QTY", u"AMOUNT", u"WHOLE", u"PLAIN", u"BIG", u"WIDE"}) {
    grid_->ClearFilter();
    grid_->ApplyFilter();
    grid_->SetFocus();
    grid_->StartFilterEdit(ColumnByField(grid_, field)->GetIndex());
    TInplaceFilterEditEh* editor = grid_->GetFilterEdit();
    editor->DropDown();
    ASSERT_TRUE(editor->GetListVisible());
    const Integer line = editor->GetItems()->IndexOf(u"(Условие...)");
    ASSERT_GE(line, 0);
    editor->GetPopupListbox()->SetItemIndex(line);
    bool closed = false;
    TLater later([&] {
      pick(dialog->ComboBox1, u"больше");
      type(dialog->ComboBox1, u"10");
      SendClick(dialog->rbOr, TPoint(5, dialog->rbOr->GetHeight() / 2));
      pick(dialog->ComboBox2, u"меньше");
      type(dialog->ComboBox2, u"2");
      // OK clicked, or Enter in the value box (the default button).
      // The Enter that opened the dialog is let go first, as a hand does: a press while it is still
      // down would be its repeat, which a form it did not open ignores.
      if (String(field) == u"WHOLE") {
        SendKeyHalf(dialog->DBComboBoxEh2, VK_RETURN, false);
        SendKey(dialog->DBComboBoxEh2, VK_RETURN);
      } else
        SendClick(dialog->bOk, TPoint(5, 5));
      closed = dialog->GetModalResult() == mrOk;
      // A refused OK keeps the dialog open: let it go so the test goes on.
      if (!closed) dialog->SetModalResult(mrCancel);
    });
    SendKey(editor, VK_RETURN);
    EXPECT_TRUE(closed) << StringToUtf8(field);
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());
    messages.clear();
    EXPECT_EQ(STFilteredIds(data_), ServerIds(String(field) + u" > 10 or " + field + u" < 2"))
        << StringToUtf8(ColumnByField(grid_, field)->GetSTFilter()->GetExpressionStr());
  }
}

// A number column shown as "#,##0.00" lists its values as its cells show them, and lines picked
// there select the rows of those values and are ticked when the list opens again.
TEST_P(STFilterGoodsDbTest, TheFilterListOffersNumbersAsTheColumnShowsThemAndPicksThem) {
  for (const char16_t* field : {u"QTY", u"AMOUNT", u"PLAIN", u"WIDE"}) {
    grid_->ClearFilter();
    grid_->ApplyFilter();
    TColumnEh* column = ColumnByField(grid_, field);
    column->SetDisplayFormat(u"#,##0.00");
    auto items = std::make_unique<TStringList>();
    grid_->FillSTFilterListValues(column, items.get());
    std::vector<std::string> lines;
    for (Integer i = 0; i < items->GetCount(); ++i)
      if (IsSTFilterDataLineEh(items.get(), i)) lines.push_back(StringToUtf8(items->Get(i)));
    TADOQuery* q = Query(u"select distinct " + String(field) + u" from (" + String(kSTFilterGoodsSql) +
                         u") g order by 1 nulls first");
    q->Open();
    std::vector<std::string> expected;
    for (; !q->GetEof(); q->Next())
      expected.push_back(q->FieldByName(field)->GetIsNull()
                             ? std::string()
                             : StringToUtf8(FormatFloat(u"#,##0.00", q->FieldByName(field)->GetAsFloat())));
    EXPECT_EQ(lines, expected) << StringToUtf8(field);
    // Picked as a user ticks lines: one, then a second one beside it.
    TSTColumnFilterEh* filter = column->GetSTFilter();
    const Integer big = items->IndexOf(FormatFloat(u"#,##0.00", 1234.5));
    const Integer two = items->IndexOf(FormatFloat(u"#,##0.00", 2.0));
    ASSERT_GE(big, 0) << StringToUtf8(field);
    ASSERT_GE(two, 0) << StringToUtf8(field);
    filter->FEnterNotClearData = false;
    TPopupListboxItemEhData::ToggleAndApply(filter, items.get(), big);
    grid_->ApplyFilter();
    EXPECT_EQ(STFilteredIds(data_), ServerIds(String(field) + u" = 1234.5"))
        << StringToUtf8(filter->GetExpressionStr());
    filter->FEnterNotClearData = true;
    TPopupListboxItemEhData::ToggleAndApply(filter, items.get(), two);
    filter->FEnterNotClearData = false;
    grid_->ApplyFilter();
    EXPECT_EQ(STFilteredIds(data_), ServerIds(String(field) + u" in (1234.5, 2)"))
        << StringToUtf8(filter->GetExpressionStr());
    // Opened again, the list ticks the two lines.
    std::vector<bool> ticks;
    filter->FillListValuesCheckingState(items.get(), ticks,
                                        [&items](Integer i) { return IsSTFilterDataLineEh(items.get(), i); });
    for (Integer i = 0; i < items->GetCount(); ++i)
      EXPECT_EQ(ticks[static_cast<size_t>(i)], i == big || i == two) << StringToUtf8(items->Get(i));
  }
  // A format that rounds a value leaves that value's line as it was: "0,3" would pick no row.
  grid_->ClearFilter();
  grid_->ApplyFilter();
  ColumnByField(grid_, u"QTY")->SetDisplayFormat(u"#,##0.0");
  auto items = std::make_unique<TStringList>();
  grid_->FillSTFilterListValues(ColumnByField(grid_, u"QTY"), items.get());
  EXPECT_GE(items->IndexOf(FloatToStr(0.25)), 0);
  EXPECT_GE(items->IndexOf(FormatFloat(u"#,##0.0", 1234.5)), 0);
}

INSTANTIATE_TEST_SUITE_P(QueryAndInMemoryCopy, STFilterGoodsDbTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "InMemoryCopy" : "Query");
                         });

}  // namespace
