// Grouping of the demo stock by item and warehouse: the group footers against the server's
// GROUP BY ROLLUP over the same rows.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "gridlib/memtable/DataDriverEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "tests/gridlib/dbgrid/DBGridTestSupport.h"
#include "tests/platform/ado/AdoFixture.h"

namespace {

// Loads the stock rows into an in-memory table, groups a grid over it by two columns and holds
// each group's footers against a rollup query. The fixture adds a form that owns the grid and the
// table; the one test builds the grouping and then calls the same comparing lambda after each
// change: columns moved, a column deleted, keys edited. Both sides read their rows through kRows.
// The table is a copy, while the server query runs afresh in each comparison, so a change to the
// data must be made on both sides before the next one.
class DBGridGroupingDbTest : public AdoTest {
 protected:
  void SetUp() override {
    AdoTest::SetUp();
    InitTestApplication();
    InitializeMemTableEh();
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetBounds(0, 0, 640, 400);
  }
  void TearDown() override {
    // The form takes the grid and the table it owns with it before the base fixture is torn down.
    form_.reset();
    AdoTest::TearDown();
  }
  std::unique_ptr<TForm> form_;
};

// A zero quantity reads as no value, so that both sides skip the same values.
constexpr const Char* kRows =
    u"select s.id, s.id_ii::integer as id_ii, s.id_stock::integer as id_stock, "
    u"nullif(s.count, 0)::numeric(15, 4) as qty from stk_stocks.stock s";

TEST_F(DBGridGroupingDbTest, FooterAggregatesEqualTheServersGroupBy) {
  // More lines of the demo stock: several per item and warehouse, some of them without a quantity.
  SuperuserSql(database_,
               "insert into stk_stocks.stock (id_stock, id_ii, count, price) "
               "select s.id_stock, s.id_ii, (s.id * 7 + g * 13) % 9 * 1.25, g from stk_stocks.stock s, "
               "generate_series(1, 4) g");
  // Each original line gains four more, so 50 lines need at least ten to start with. The added
  // quantities run from 0 to 10 in steps of 1.25: id 1 with g 1 gives 20 % 9 * 1.25 = 2.5, id 2
  // with g 1 gives 27 % 9 = 0, which kRows turns into null.
  ASSERT_GE(StrToInt(Scalar(u"select count(*) from stk_stocks.stock")), 50);
  TADOQuery* query = Query(String(kRows) + u" order by s.id");
  query->Open();
  auto* table = new TMemTableEh(form_.get());
  table->LoadFromDataSet(query, 0, lmCopy, false);
  table->First();
  TDataSource* source = nullptr;
  TDBGridEh* grid = ShowGridOver(form_.get(), table, &source);
  TDBGridEhDataGroupsEh* groups = grid->GetDataGrouping();
  // Looks the column up by field name on each call, since indexes shift when columns are moved or
  // deleted; a field without a column gives null.
  auto column = [grid](const String& field) {
    for (Integer i = 0; i < grid->GetColumns()->GetCount(); ++i)
      if (SameText(grid->GetColumns()->GetColumn(i)->GetFieldName(), field))
        return grid->GetColumns()->GetColumn(i);
    return static_cast<TColumnEh*>(nullptr);
  };
  // Good only until the columns are moved below; the comparison asks for the index again each
  // time.
  const Integer qtyAtStart = column(u"qty")->GetIndex();
  // The order matters: footer f is compared with the server's value f, and the Russian names
  // further down follow it too.
  const TGroupFooterValueTypeEh kinds[] = {gfvSumEh, gfvCountEh, gfvAvgEh, gfvMinEh, gfvMaxEh};
  for (TGroupFooterValueTypeEh kind : kinds) {
    TGridDataGroupFooterEh* footer = groups->GetFooters()->Add();
    footer->SetVisible(true);
    footer->GetColumnItems()->GetItem(qtyAtStart)->SetValueType(kind);
  }
  // The item must be added before the warehouse: the tree then nests as rollup(id_ii, id_stock)
  // does, with the warehouses inside an item.
  static_cast<TDBGridEhDataGroupLevelEh*>(groups->GetGroupLevels()->Add())->SetColumn(column(u"id_ii"));
  static_cast<TDBGridEhDataGroupLevelEh*>(groups->GetGroupLevels()->Add())->SetColumn(column(u"id_stock"));
  groups->SetActive(true);

  // Every group of the grid against the server's answer per group: (item, warehouse), (item, null)
  // and (null, null) for the total; the record counts and the five footers under the qty column.
  auto compareWithServer = [&](const char* when) {
    SCOPED_TRACE(when);
    CaptureControl(grid);
    TADOQuery* server = Query(
        String(u"select id_ii, id_stock, sum(qty)::float8, count(qty), avg(qty)::float8, min(qty)::float8, "
               u"max(qty)::float8, grouping(id_ii, id_stock), count(*) from (") +
        kRows + u") r group by rollup(id_ii, id_stock)");
    server->Open();
    std::map<std::pair<Integer, Integer>, std::vector<Variant>> expected;
    for (server->First(); !server->Eof(); server->Next()) {
      // grouping() sets a bit for each rolled-up key: 0 is an item and warehouse, 1 an item's
      // subtotal, 3 the grand total. The key parts rolled up are stored as -1, so item 7's
      // subtotal is {7, -1}.
      const Integer level = server->GetFields()->GetField(7)->GetAsVariant().AsInteger();
      const Integer ii = level == 3 ? -1 : server->GetFields()->GetField(0)->GetAsVariant().AsInteger();
      const Integer stock = level != 0 ? -1 : server->GetFields()->GetField(1)->GetAsVariant().AsInteger();
      std::vector<Variant> values;
      // Field 7, the grouping level, is left out, so count(*) lands at index 5, after the five
      // footer values.
      for (int f : {2, 3, 4, 5, 6, 8}) values.push_back(server->GetFields()->GetField(f)->GetAsVariant());
      expected[{ii, stock}] = values;
    }
    const Integer qty = column(u"qty")->GetIndex();
    size_t compared = 0;
    auto check = [&](TGroupDataTreeNodeEh* node, std::pair<Integer, Integer> key) {
      SCOPED_TRACE(std::to_string(key.first) + "/" + std::to_string(key.second));
      auto it = expected.find(key);
      ASSERT_NE(it, expected.end());
      // All the group's lines count here, those without a quantity too; footer 1 counts only the
      // lines that have one.
      EXPECT_EQ(node->GetRecordCount(), it->second[5].AsInteger());
      ASSERT_EQ(node->GetFooterItemCount(), 5);
      for (Integer f = 0; f < 5; ++f) {
        const Variant got = node->GetFooterItem(f)->GetFooterValues(qty);
        const Variant& want = it->second[static_cast<size_t>(f)];
        // A group whose lines all lack a quantity has a null sum, average, minimum and maximum on
        // the server, and a count of 0.
        if (want.IsNull()) {
          EXPECT_TRUE(got.IsNull()) << "footer " << f << " " << StringToUtf8(VarToStr(got));
          continue;
        }
        ASSERT_FALSE(got.IsNull() || got.IsEmpty()) << "footer " << f;
        // The tolerance is relative above 1 and absolute below it: 1e-6 for a value of 1000, 1e-9
        // for 0.5.
        EXPECT_NEAR(got.AsDouble(), want.AsDouble(), 1e-9 * std::max(1.0, std::abs(want.AsDouble())))
            << "footer " << f;
      }
      ++compared;
    };
    TGroupDataTreeNodeEh* root = groups->GetGroupDataTree()->GetRootNode();
    check(root, {-1, -1});
    for (Integer i = 0; i < root->GetDataCount(); ++i) {
      TGroupDataTreeNodeEh* item = root->GetDataItem(i);
      check(item, {item->GetKeyValue().AsInteger(), -1});
      for (Integer s = 0; s < item->GetDataCount(); ++s)
        check(item->GetDataItem(s),
              {item->GetKeyValue().AsInteger(), item->GetDataItem(s)->GetKeyValue().AsInteger()});
    }
    // The lookups above show that the grid's groups exist on the server; the equal count shows
    // that none of the server's is missing from the grid. A failed assertion leaves only the
    // lambda, before the group is counted.
    EXPECT_EQ(compared, expected.size()) << "every group of the server is a group of the grid";
  };
  compareWithServer("grouped");

  // A footer that names its function names it in Russian, before the value it shows.
  const char16_t* const names[] = {u"Сумма = ", u"Количество = ", u"Среднее = ", u"Минимум = ",
                                   u"Максимум = "};
  TGroupDataTreeNodeEh* root = groups->GetGroupDataTree()->GetRootNode();
  for (Integer f = 0; f < 5; ++f) {
    TGridDataGroupFooterEh* footer = groups->GetFooters()->GetFooter(f);
    TGridDataGroupFooterColumnItemEh* item = footer->GetColumnItems()->GetItem(qtyAtStart);
    const Variant value = root->GetFooterItem(f)->GetFooterValues(qtyAtStart);
    // Taken before the function name is switched on, so the name is the only difference between
    // the two texts.
    const String plain = item->ConvertToDisplayText(value);
    footer->SetShowFunctionName(true);
    EXPECT_EQ(item->ConvertToDisplayText(value), names[f] + plain);
  }

  grid->GetColumns()->SetState(csCustomized);
  // From id, id_ii, id_stock, qty the order becomes qty, id_stock, id, id_ii, so the footers and
  // the levels have to follow their columns to new indexes.
  column(u"qty")->SetIndex(0);
  column(u"id_stock")->SetIndex(1);
  compareWithServer("the qty column moved first, a level's column second");

  // Only the column goes; the table keeps its id field, which the editing loop below reads.
  delete column(u"id");
  compareWithServer("a column outside the levels deleted");

  // Every fifth line goes to the first warehouse, in the grid and on the server alike.
  const Integer firstStock = StrToInt(Scalar(u"select min(id_stock) from stk_stocks.stock"));
  SuperuserSql(database_,
               "update stk_stocks.stock set id_stock = " + std::to_string(firstStock) + " where id % 5 = 0");
  // The server's update does not reach the copied table, so the same ids are edited here one by
  // one. A group that loses its last line must vanish from the tree, or the count of groups no
  // longer agrees.
  for (table->First(); !table->Eof(); table->Next()) {
    if (table->FieldByName(u"id")->GetAsInteger() % 5 != 0) continue;
    table->Edit();
    table->FieldByName(u"id_stock")->SetAsInteger(firstStock);
    table->Post();
  }
  compareWithServer("warehouse keys edited");
}

}  // namespace
