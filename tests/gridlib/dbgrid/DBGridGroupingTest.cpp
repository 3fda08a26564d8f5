// Grouping of the data grid over an in-memory table: the group tree against a grouping made from
// scratch after random changes, footer aggregates, inserting into groups and moving over the tree.
#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>

#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "gridlib/memtable/DataDriverEh.h"
#include "gridlib/memtable/MemTableDataEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/classes/FormResources.h"
#include "platform/graphics/Themes.h"
#include "tests/gridlib/dbgrid/DBGridTestSupport.h"

namespace {

// One row of the table as the grouping sees it.
struct Row {
  std::vector<Variant> keys;
  Variant amount;
};

// The expected grouping: groups keyed in each level's order, records by view row.
struct Group {
  Variant key;
  std::vector<Group> children;
  std::vector<Integer> rows;
  Int64 records = 0, nonNull = 0;
  Variant sum, min, max;
};

class DBGridGroupingTest : public MemTableGridTest {
 protected:
  void SetUp() override {
    MemTableGridTest::SetUp();
    table_->GetFieldDefs()->Add(u"ID", ftInteger);
    table_->GetFieldDefs()->Add(u"A", ftInteger);
    table_->GetFieldDefs()->Add(u"B", ftWideString, 10);
    table_->GetFieldDefs()->Add(u"C", ftInteger);
    table_->GetFieldDefs()->Add(u"AMOUNT", ftCurrency);
    table_->CreateDataSet();
  }

  void Show() {
    grid_ = ShowGrid();
    groups_ = grid_->GetDataGrouping();
  }
  TColumnEh* Column(const String& field) {
    for (Integer i = 0; i < grid_->GetColumns()->GetCount(); ++i)
      if (grid_->GetColumns()->GetColumn(i)->GetFieldName() == field)
        return grid_->GetColumns()->GetColumn(i);
    return nullptr;
  }
  void AddRow(const Variant& a, const Variant& b, const Variant& c, const Variant& amount) {
    AppendRecord({Variant(++lastId_), a, b, c, amount});
  }
  // A Sum, Count, Avg, Max and Min footer over AMOUNT, shared by every level and the grand total.
  void AddAmountFooters() {
    TGridDataGroupFooterEh* footer = groups_->GetFooters()->Add();
    footer->SetVisible(true);
    const TGroupFooterValueTypeEh kinds[] = {gfvSumEh, gfvCountEh, gfvAvgEh, gfvMaxEh, gfvMinEh};
    for (TGroupFooterValueTypeEh kind : kinds) {
      if (kind != gfvSumEh) {
        footer = groups_->GetFooters()->Add();
        footer->SetVisible(true);
      }
      footer->GetColumnItems()->GetItem(Column(u"AMOUNT")->GetIndex())->SetValueType(kind);
    }
  }
  // Two open groups of three records by A, each closed by a footer of the AMOUNT sum.
  void ShowTwoOpenGroupsWithSumFooters() {
    for (Integer i = 0; i < 6; ++i) AddRow(Variant(i / 3), Variant(u"x"), Variant(i), Variant(Currency(i)));
    Show();
    AddAmountFooters();
    for (Integer f = 1; f < groups_->GetFooters()->GetCount(); ++f)
      groups_->GetFooters()->GetFooter(f)->SetVisible(false);
    SetLevels({{u"A", soAscEh}});
    groups_->SetDefaultStateExpanded(true);
    groups_->SetActive(true);
  }
  void SetLevels(std::initializer_list<std::pair<const char16_t*, TSortOrderEh>> levels) {
    TGridDataGroupLevelsEh* list = groups_->GetGroupLevels();
    list->BeginUpdate();
    list->Clear();
    for (const auto& [field, order] : levels) {
      auto* level = static_cast<TDBGridEhDataGroupLevelEh*>(list->Add());
      level->SetColumn(Column(field));
      level->SetSortOrder(order);
    }
    list->EndUpdate();
    levelFields_.clear();
    orders_.clear();
    for (const auto& [field, order] : levels) {
      levelFields_.emplace_back(field);
      orders_.push_back(order);
    }
  }

  std::vector<Row> ReadRows() {
    std::vector<Row> rows;
    IMemTableEh* mt = grid_->GetIntMemTable();
    for (Integer r = 0; r < mt->InstantReadRowCount(); ++r) {
      mt->InstantReadEnter(r);
      Row row;
      for (const String& f : levelFields_) row.keys.push_back(table_->FieldByName(f)->GetAsVariant());
      row.amount = table_->FieldByName(u"AMOUNT")->GetAsVariant();
      mt->InstantReadLeave();
      rows.push_back(row);
    }
    return rows;
  }

  static void Add(Group& g, const Variant& v) {
    ++g.records;
    if (v.IsNull()) return;
    if (g.nonNull++ == 0) {
      g.sum = g.min = g.max = v;
      return;
    }
    g.sum = g.sum + v;
    if (g.max < v) g.max = v;
    if (g.min > v) g.min = v;
  }

  Group Expected(const std::vector<Row>& rows) {
    Group root;
    for (size_t r = 0; r < rows.size(); ++r) {
      Group* g = &root;
      Add(root, rows[r].amount);
      for (size_t k = 0; k < levelFields_.size(); ++k) {
        const Variant& key = rows[r].keys[k];
        auto before = [&](const Variant& a, const Variant& b) {
          TVariantRelationship rel = VarCompareValuesEh(a, b);
          return orders_[k] == soAscEh ? rel == vrLessThan : rel == vrGreaterThan;
        };
        auto it = std::find_if(g->children.begin(), g->children.end(),
                               [&](const Group& c) { return VarCompareValuesEh(c.key, key) == vrEqual; });
        if (it == g->children.end()) {
          auto pos = std::find_if(g->children.begin(), g->children.end(),
                                  [&](const Group& c) { return before(key, c.key); });
          Group made;
          made.key = key;
          it = g->children.insert(pos, made);
        }
        g = &*it;
        Add(*g, rows[r].amount);
      }
      g->rows.push_back(static_cast<Integer>(r));
    }
    return root;
  }

  static String Text(const Variant& v) {
    return v.IsEmpty() ? u"<empty>" : v.IsNull() ? u"<null>" : VarToStr(v);
  }

  // Footer nodes 0..4 hold Sum, Count, Avg, Max, Min of AMOUNT.
  void ExpectFooters(TGroupDataTreeNodeEh* node, const Group& g, const std::string& where) {
    ASSERT_EQ(node->GetFooterItemCount(), 5) << where;
    const Integer col = Column(u"AMOUNT")->GetIndex();
    auto value = [&](Integer f) { return node->GetFooterItem(f)->GetFooterValues(col); };
    const Variant nothing = g.records == 0 ? Variant() : Variant::Null();
    const Variant avg = g.nonNull ? g.sum / Variant(static_cast<Integer>(g.nonNull)) : nothing;
    const Variant expected[] = {g.nonNull ? g.sum : nothing, Variant(static_cast<Integer>(g.nonNull)), avg,
                                g.nonNull ? g.max : nothing, g.nonNull ? g.min : nothing};
    for (Integer f = 0; f < 5; ++f) {
      const Variant got = value(f);
      // An average is a division: the order of additions may move its last digit.
      if (f == 2 && !got.IsNull() && !got.IsEmpty() && !expected[f].IsNull() && !expected[f].IsEmpty())
        EXPECT_NEAR(got.AsDouble(), expected[f].AsDouble(),
                    1e-9 * std::max(1.0, std::abs(expected[f].AsDouble())))
            << where;
      else
        EXPECT_EQ(Text(got), Text(expected[f])) << where << " footer " << f;
    }
  }

  void ExpectNode(TGroupDataTreeNodeEh* node, const Group& g, size_t depth, const std::string& where) {
    if (depth < levelFields_.size()) {
      ASSERT_EQ(node->GetDataCount(), static_cast<Integer>(g.children.size())) << where;
      for (size_t i = 0; i < g.children.size(); ++i) {
        TGroupDataTreeNodeEh* child = node->GetDataItem(static_cast<Integer>(i));
        const std::string at = where + "/" + StringToUtf8(Text(g.children[i].key));
        ASSERT_EQ(child->GetNodeType(), dntDataGroupEh) << at;
        EXPECT_EQ(VarCompareValuesEh(child->GetKeyValue(), g.children[i].key), vrEqual) << at;
        // The row a group reads for its texts is one of its own records.
        Integer first = child->GetDataSetRecordViewNo();
        TGroupDataTreeNodeEh* rec = groups_->GetGroupDataTree()->GetNodeByRecordViewNo(first);
        ASSERT_NE(rec, nullptr) << at;
        EXPECT_TRUE(rec->IsInSubtreeOf(child)) << at;
        ExpectNode(child, g.children[i], depth + 1, at);
        if (HasFatalFailure()) return;
      }
    } else {
      ASSERT_EQ(node->GetDataCount(), static_cast<Integer>(g.rows.size())) << where;
      for (size_t i = 0; i < g.rows.size(); ++i) {
        TGroupDataTreeNodeEh* rec = node->GetDataItem(static_cast<Integer>(i));
        EXPECT_EQ(rec->GetNodeType(), dntDataSetRecordEh) << where;
        EXPECT_EQ(rec->GetDataSetRecordViewNo(), g.rows[i]) << where;
        EXPECT_EQ(groups_->GetGroupDataTree()->GetNodeByRecordViewNo(g.rows[i]), rec) << where;
      }
    }
    ExpectFooters(node, g, where);
  }

  void ExpectTreeMatches(const std::string& step) {
    const Group expected = Expected(ReadRows());
    ExpectNode(groups_->GetGroupDataTree()->GetRootNode(), expected, 0, step);
    EXPECT_EQ(grid_->GetRowCount(),
              grid_->TopDataOffset() + std::max(1, groups_->GetGroupDataTree()->GetFlatVisibleCount()))
        << step;
  }

  TDBGridEh* grid_ = nullptr;
  TDBGridEhDataGroupsEh* groups_ = nullptr;
  std::vector<String> levelFields_;
  std::vector<TSortOrderEh> orders_;
  Integer lastId_ = 0;
};

Variant Maybe(std::mt19937& random, Variant v) { return random() % 6 == 0 ? Variant::Null() : v; }

// Random inserts, edits, deletes, moves by a sorted view and regroupings on two and three levels: after
// every step the tree is the grouping of the table made from scratch, footers included.
TEST_F(DBGridGroupingTest, TreeFollowsRandomChangesAsIfBuiltFromScratch) {
  std::mt19937 random(4711);
  const char16_t* names[] = {u"альфа", u"бета", u"гамма", u"дельта"};
  auto randomB = [&]() { return Maybe(random, Variant(String(names[random() % 4]))); };
  for (int i = 0; i < 40; ++i)
    AddRow(Maybe(random, Variant(static_cast<Integer>(random() % 4))), randomB(),
           Variant(static_cast<Integer>(random() % 50)),
           Maybe(random, Variant(Currency(static_cast<Int64>(random() % 100000) - 30000) / 100)));
  Show();
  AddAmountFooters();
  groups_->SetDefaultStateExpanded(true);
  SetLevels({{u"A", soAscEh}, {u"B", soDescEh}});
  groups_->SetActive(true);
  ExpectTreeMatches("built");
  for (int step = 0; step < 250 && !HasFatalFailure(); ++step) {
    const int rows = table_->RecordCount();
    const int op = static_cast<int>(random() % 10);
    std::string what = "step " + std::to_string(step) + " op " + std::to_string(op);
    if (op <= 2 || rows < 5) {
      if (rows > 0) table_->SetRecNo(static_cast<Integer>(random() % rows) + 1);
      table_->Insert();
      table_->SetFields({Variant(++lastId_), Maybe(random, Variant(static_cast<Integer>(random() % 5))),
                         randomB(), Variant(static_cast<Integer>(random() % 50)),
                         Maybe(random, Variant(Currency(static_cast<Int64>(random() % 5000)) / 100))});
      table_->Post();
    } else if (op <= 5) {
      table_->SetRecNo(static_cast<Integer>(random() % rows) + 1);
      table_->Edit();
      const int field = static_cast<int>(random() % 4);
      if (field == 0)
        table_->FieldByName(u"A")->SetAsVariant(Maybe(random, Variant(static_cast<Integer>(random() % 5))));
      if (field == 1) table_->FieldByName(u"B")->SetAsVariant(randomB());
      // C orders the view while it is sorted: its change moves the record.
      if (field == 2) table_->FieldByName(u"C")->SetAsVariant(Variant(static_cast<Integer>(random() % 50)));
      if (field == 3)
        table_->FieldByName(u"AMOUNT")->SetAsVariant(
            Maybe(random, Variant(Currency(static_cast<Int64>(random() % 900)))));
      table_->Post();
    } else if (op <= 7) {
      table_->SetRecNo(static_cast<Integer>(random() % rows) + 1);
      table_->Delete();
    } else if (op == 8) {
      table_->SetSortOrder(table_->GetSortOrder().empty() ? String(u"C") : String());
      what += " sort";
    } else {
      switch (random() % 4) {
        case 0:
          SetLevels({{u"A", soAscEh}, {u"B", soDescEh}});
          break;
        case 1:
          SetLevels({{u"B", soAscEh}, {u"A", soAscEh}, {u"C", soDescEh}});
          break;
        case 2:
          SetLevels({{u"A", soDescEh}, {u"C", soAscEh}, {u"B", soAscEh}});
          break;
        default: {
          // A level's order flips in place.
          auto* level = groups_->GetGroupLevels()->GetLevel(0);
          const TSortOrderEh order = level->GetSortOrder() == soAscEh ? soDescEh : soAscEh;
          level->SetSortOrder(order);
          orders_[0] = order;
          break;
        }
      }
      what += " regroup";
    }
    ExpectTreeMatches(what);
  }
}

// The tree's shape: keys with their kinds, records by view row, footer texts.
std::string Shape(TGroupDataTreeNodeEh* node) {
  std::string out;
  if (node->GetNodeType() == dntDataSetRecordEh) return "r" + std::to_string(node->GetDataSetRecordViewNo());
  const Variant key = node->GetKeyValue();
  out +=
      "[" + std::to_string(key.Type()) + ":" + StringToUtf8(key.IsNull() ? String(u"null") : VarToStr(key));
  out += " @" + std::to_string(node->GetDataSetRecordViewNo());
  for (Integer i = 0; i < node->GetDataCount(); ++i) out += " " + Shape(node->GetDataItem(i));
  for (Integer f = 0; f < node->GetFooterItemCount(); ++f)
    for (Integer v = 0; v < node->GetFooterItem(f)->GetFooterValueCount(); ++v)
      out += " " + StringToUtf8(VarToStr(node->GetFooterItem(f)->GetFooterValues(v)));
  return out + "]";
}

// Grouping a whole table at once places every record as placing them one by one in row order does,
// also where a level's keys are of mixed kinds (numbers, text, numeric text, nulls) and where texts
// differ only in case.
TEST_F(DBGridGroupingTest, AGroupingBuiltAtOnceEqualsOneGrownRecordByRecord) {
  std::mt19937 random(31);
  const char16_t* names[] = {u"Альфа", u"альфа", u"бета", u"Бета", u"ёж", u"Ёж", u"zeta"};
  Show();
  AddAmountFooters();
  SetLevels({{u"A", soAscEh}, {u"B", soDescEh}});
  auto mixed = [](TCustomDBGridEh*, TDBGridEhDataGroupLevelEh*, Variant& key) {
    if (key.IsNull()) return;
    const Integer a = key.AsInteger();
    if (a % 3 == 1) key = Variant(IntToStr(a));
    if (a % 3 == 2) key = Variant(String(u"ключ ") + IntToStr(a));
  };
  auto useKinds = [&](TDBGridEhDataGroupsEh* groups, bool mixedKinds) {
    static_cast<TDBGridEhDataGroupLevelEh*>(groups->GetGroupLevels()->GetLevel(0))->OnGetKeyValue =
        mixedKinds ? decltype(TDBGridEhDataGroupLevelEh::OnGetKeyValue)(mixed) : nullptr;
  };
  for (bool mixedKinds : {false, true}) {
    SCOPED_TRACE(mixedKinds ? "mixed kinds" : "one kind");
    groups_->SetActive(false);
    while (table_->RecordCount() > 0) table_->Delete();
    useKinds(groups_, mixedKinds);
    groups_->SetActive(true);
    for (int i = 0; i < 80; ++i)
      AddRow(Maybe(random, Variant(static_cast<Integer>(random() % 9))),
             Maybe(random, Variant(String(names[random() % std::size(names)]))), Variant(i),
             Maybe(random, Variant(Currency(static_cast<Int64>(random() % 1000)))));
    const std::string grown = Shape(groups_->GetGroupDataTree()->GetRootNode());

    TDataSource* source = nullptr;
    TDBGridEh* other = ShowGridOver(form_.get(), table_, &source);
    TDBGridEhDataGroupsEh* groups = other->GetDataGrouping();
    groups->GetFooters()->Assign(groups_->GetFooters());
    groups->GetGroupLevels()->Assign(groups_->GetGroupLevels());
    useKinds(groups, mixedKinds);
    groups->SetActive(true);
    EXPECT_EQ(Shape(groups->GetGroupDataTree()->GetRootNode()), grown);
    delete other;
  }
}

// Keys, records and footer values to the last bit, for sums whose order of additions matters.
std::string Bits(TGroupDataTreeNodeEh* node) {
  const Variant key = node->GetKeyValue();
  std::string out =
      "[" + std::to_string(key.Type()) + ":" + StringToUtf8(key.IsNull() ? String(u"null") : VarToStr(key));
  for (Integer f = 0; f < node->GetFooterItemCount(); ++f)
    for (Integer v = 0; v < node->GetFooterItem(f)->GetFooterValueCount(); ++v) {
      const Variant value = node->GetFooterItem(f)->GetFooterValues(v);
      out += " " + (value.Type() == varDouble ? std::to_string(std::bit_cast<UInt64>(value.AsDouble()))
                                              : StringToUtf8(VarToStr(value)));
    }
  for (Integer i = 0; i < node->GetDataCount(); ++i) {
    TGroupDataTreeNodeEh* child = node->GetDataItem(i);
    out += child->GetNodeType() == dntDataGroupEh ? Bits(child)
                                                  : " r" + std::to_string(child->GetDataSetRecordViewNo());
  }
  return out + "]";
}

// A rebuild that reads the table's stored values gives the tree and the footers, to the last bit of
// a sum of doubles, that reading every key and value through the fields gives: one-byte texts that
// differ in case, doubles equal but for the sign of zero, nulls, and a value column of doubles.
TEST_F(DBGridGroupingTest, GroupingFromStoredValuesEqualsReadingThroughTheFields) {
  auto* table = new TMemTableEh(form_.get());
  table->GetFieldDefs()->Add(u"S", ftString, 10);
  table->GetFieldDefs()->Add(u"F", ftFloat);
  table->GetFieldDefs()->Add(u"X", ftFloat);
  table->CreateDataSet();
  std::mt19937 random(5);
  const char16_t* names[] = {u"Бета", u"бета", u"БЕТА", u"ёж", u"zeta"};
  const double floats[] = {0.0, -0.0, 1.5, -2.25};
  for (int i = 0; i < 400; ++i) {
    table->Append();
    table->SetFields({Maybe(random, Variant(String(names[random() % std::size(names)]))),
                      Maybe(random, Variant(floats[random() % std::size(floats)])),
                      Maybe(random, Variant(static_cast<double>(random() % 100000) / 100 - 300))});
    table->Post();
  }
  table->First();
  auto group = [&](bool throughFields) {
    TDataSource* source = nullptr;
    TDBGridEh* grid = ShowGridOver(form_.get(), table, &source);
    TDBGridEhDataGroupsEh* groups = grid->GetDataGrouping();
    auto column = [grid](const char16_t* field) {
      for (Integer i = 0; i < grid->GetColumns()->GetCount(); ++i)
        if (grid->GetColumns()->GetColumn(i)->GetFieldName() == field)
          return grid->GetColumns()->GetColumn(i);
      return static_cast<TColumnEh*>(nullptr);
    };
    for (TGroupFooterValueTypeEh kind : {gfvSumEh, gfvCountEh, gfvAvgEh, gfvMaxEh, gfvMinEh}) {
      TGridDataGroupFooterEh* footer = groups->GetFooters()->Add();
      footer->SetVisible(true);
      footer->GetColumnItems()->GetItem(column(u"X")->GetIndex())->SetValueType(kind);
    }
    for (const char16_t* field : {u"S", u"F"}) {
      auto* level = static_cast<TDBGridEhDataGroupLevelEh*>(groups->GetGroupLevels()->Add());
      level->SetColumn(column(field));
      // A handler that keeps the key as it is still makes the grouping ask the field for each record.
      if (throughFields) level->OnGetKeyValue = [](TCustomDBGridEh*, TDBGridEhDataGroupLevelEh*, Variant&) {};
    }
    groups->SetActive(true);
    return std::unique_ptr<TDBGridEh>(grid);
  };
  auto bits = [](TDBGridEh* grid) {
    return Bits(grid->GetDataGrouping()->GetGroupDataTree()->GetRootNode());
  };
  // The grouping under test is read first: a new grid over the table may make it regroup.
  auto same = [&](TDBGridEh* grid) {
    const std::string got = bits(grid);
    return got == bits(group(true).get());
  };
  std::unique_ptr<TDBGridEh> stored = group(false);
  EXPECT_TRUE(same(stored.get()));
  // Records move between groups: the groups they leave and join sum their doubles again.
  for (Integer recNo : {3, 50, 51, 200, 399}) {
    table->SetRecNo(recNo);
    table->Edit();
    table->FieldByName(u"S")->SetAsVariant(
        Variant(String(names[static_cast<size_t>(recNo) % std::size(names)])));
    table->Post();
  }
  EXPECT_TRUE(same(stored.get())) << "after key edits";
  // A stored key changed under the tree, which then places its record again, as the table's row
  // event makes it do outside an edit.
  TRecordsListEh* records = table->GetMemTableData()->GetRecordsList();
  for (Integer row : {7, 8, 120, 300}) {
    records->GetRec(row)->SetDataValue(1, dvvValueEh,
                                       Variant(floats[static_cast<size_t>(row) % std::size(floats)] + 1));
    stored->GetDataGrouping()->GetGroupDataTree()->RecordChanged(row);
  }
  EXPECT_TRUE(same(stored.get())) << "after stored keys changed";
}

// Each change arriving right after a whole-table grouping, before any group was opened or read,
// leaves the tree the grouping of the table made from scratch.
TEST_F(DBGridGroupingTest, ChangesBeforeAnyGroupIsOpenedKeepTheTreeRight) {
  std::mt19937 random(77);
  for (int i = 0; i < 60; ++i)
    AddRow(Maybe(random, Variant(static_cast<Integer>(random() % 4))),
           Variant(String(i % 3 == 0 ? u"к" : u"м") + IntToStr(i % 2)),
           Variant(static_cast<Integer>(i * 7 % 60)),
           Maybe(random, Variant(Currency(static_cast<Int64>(random() % 10000)) / 100)));
  Show();
  AddAmountFooters();
  SetLevels({{u"A", soAscEh}, {u"B", soDescEh}});
  auto edit = [&](Integer recNo, const char16_t* field, const Variant& value) {
    table_->SetRecNo(recNo);
    table_->Edit();
    table_->FieldByName(field)->SetAsVariant(value);
    table_->Post();
  };
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"a key edited", [&] { edit(5, u"A", Variant(3)); }},
      {"a key edited to null", [&] { edit(9, u"B", Variant::Null()); }},
      {"an amount edited", [&] { edit(12, u"AMOUNT", Variant(Currency(7))); }},
      {"a record inserted",
       [&] {
         table_->SetRecNo(20);
         table_->Insert();
         table_->SetFields(
             {Variant(++lastId_), Variant(1), Variant(String(u"к1")), Variant(3), Variant(Currency(2))});
         table_->Post();
       }},
      {"a record deleted",
       [&] {
         table_->SetRecNo(30);
         table_->Delete();
       }},
      {"the view sorted", [&] { table_->SetSortOrder(u"C"); }},
      {"a record moved by the sort", [&] { edit(3, u"C", Variant(59)); }},
      {"a group opened",
       [&] { groups_->GetGroupDataTree()->GetRootNode()->GetDataItem(1)->SetExpanded(true); }},
      {"every level opened", [&] { groups_->GetGroupLevels()->GetLevel(1)->ExpandNodes(); }},
      {"a footer's kind changed",
       [&] {
         groups_->GetFooters()
             ->GetFooter(1)
             ->GetColumnItems()
             ->GetItem(Column(u"AMOUNT")->GetIndex())
             ->SetValueType(gfvSumEh);
         groups_->GetFooters()
             ->GetFooter(1)
             ->GetColumnItems()
             ->GetItem(Column(u"AMOUNT")->GetIndex())
             ->SetValueType(gfvCountEh);
       }},
  };
  for (const auto& [what, change] : changes) {
    table_->SetSortOrder(String());
    groups_->SetActive(false);
    groups_->SetActive(true);
    change();
    ExpectTreeMatches(what);
  }
}

// Events the tree cannot place (it lags the table) rebuild it instead of reading a missing node.
TEST_F(DBGridGroupingTest, EventsForRowsTheTreeDoesNotHaveRebuildIt) {
  for (int i = 0; i < 12; ++i)
    AddRow(Variant(i % 3), Variant(String(u"к") + IntToStr(i % 2)), Variant(i), Variant(Currency(i)));
  Show();
  AddAmountFooters();
  SetLevels({{u"A", soAscEh}, {u"B", soAscEh}});
  groups_->SetActive(true);
  TGridGroupDataTreeEh* tree = groups_->GetGroupDataTree();
  const std::function<void()> spurious[] = {[&] { tree->RecordChanged(500); },
                                            [&] { tree->RecordChanged(-1); },
                                            [&] { tree->RecordDeleted(0); },
                                            [&] { tree->RecordDeleted(99); },
                                            [&] { tree->RecordInserted(3); },
                                            [&] { tree->RecordMoved(2, 77); },
                                            [&] { grid_->SetCurGroupNodeByRecordViewNo(40, true); }};
  for (size_t i = 0; i < std::size(spurious); ++i) {
    spurious[i]();
    ExpectTreeMatches("case " + std::to_string(i));
  }
}

TEST_F(DBGridGroupingTest, FooterAggregatesAndTheirTexts) {
  // Group 1: 1, Null, 2; group 2: only Nulls; group 3: 5.
  const struct {
    Integer a;
    Variant amount;
  } rows[] = {{1, Variant(Currency(1))}, {1, Variant::Null()}, {1, Variant(Currency(2))},
              {2, Variant::Null()},      {2, Variant::Null()}, {3, Variant(Currency(5))}};
  for (const auto& r : rows) AddRow(Variant(r.a), Variant(u"x"), Variant(0), r.amount);
  Show();
  AddAmountFooters();
  SetLevels({{u"A", soAscEh}});
  groups_->SetActive(true);
  const Integer col = Column(u"AMOUNT")->GetIndex();
  TGroupDataTreeNodeEh* root = groups_->GetGroupDataTree()->GetRootNode();
  auto text = [&](TGroupDataTreeNodeEh* group, Integer footer) {
    TGroupDataTreeNodeEh* node = group->GetFooterItem(footer);
    TGridDataGroupFooterColumnItemEh* item = node->GetDataGroupFooter()->GetColumnItems()->GetItem(col);
    return item->ConvertToDisplayText(node->GetFooterValues(col));
  };
  const struct {
    Integer group, footer;
    const char16_t* text;
  } cases[] = {{0, 0, u"3"}, {0, 1, u"2"}, {0, 2, u"1,5"}, {0, 3, u"2"}, {0, 4, u"1"},
               {1, 0, u""},  {1, 1, u"0"}, {1, 2, u""},    {1, 3, u""},  {2, 2, u"5"}};
  for (const auto& c : cases)
    EXPECT_EQ(text(root->GetDataItem(c.group), c.footer), c.text) << c.group << "/" << c.footer;
  // The grand total, and the formula mark a footer may show.
  EXPECT_EQ(text(root, 0), u"8");
  EXPECT_EQ(text(root, 1), u"3");
  groups_->GetFooters()->GetFooter(0)->SetShowFunctionName(true);
  EXPECT_EQ(text(root, 0), u"Сумма = 8");
  // A third of a sum shows four decimals.
  AddRow(Variant(4), Variant(u"x"), Variant(0), Variant(Currency(1)));
  AddRow(Variant(4), Variant(u"x"), Variant(0), Variant(Currency(0)));
  AddRow(Variant(4), Variant(u"x"), Variant(0), Variant(Currency(0)));
  EXPECT_EQ(text(root->GetDataItem(3), 2), u"0,3333");
  // A footer hidden leaves the rows of every group at once.
  groups_->GetGroupDataTree()->ExpandLevel(1);
  const Integer before = groups_->GetGroupDataTree()->GetFlatVisibleCount();
  groups_->GetFooters()->GetFooter(4)->SetVisible(false);
  EXPECT_EQ(groups_->GetGroupDataTree()->GetFlatVisibleCount(), before - 4);
}

// The grand totals stand at the top of the footer area, above the grid's own footers; the footer
// events count rows over the whole area, and the rows go with the grouping.
TEST_F(DBGridGroupingTest, GrandTotalsStandAboveTheGridFooters) {
  for (Integer i = 1; i <= 4; ++i) AddRow(Variant(i % 2), Variant(u"x"), Variant(0), Variant(Currency(i)));
  Show();
  TGridDataGroupFooterEh* total = groups_->GetFooters()->Add();
  total->SetVisible(true);
  total->GetColumnItems()->GetItem(Column(u"AMOUNT")->GetIndex())->SetValueType(gfvSumEh);
  for (const char16_t* text : {u"Итого", u"Всего"}) {
    TColumnFooterEh* footer = Column(u"AMOUNT")->GetFooters()->Add();
    footer->SetValueType(fvtStaticText);
    footer->SetValue(text);
  }
  grid_->SetFooterRowCount(2);
  SetLevels({{u"A", soAscEh}});
  groups_->SetActive(true);
  ProcessPendingEvents();
  EXPECT_EQ(grid_->GetFullFooterRowCount(), 3);
  EXPECT_EQ(grid_->GetContraRowCount(), 3);
  EXPECT_GT(total->GetAutoCalcHeight(), 1);
  EXPECT_EQ(grid_->GetRowHeights(grid_->GetRowCount()), total->GetAutoCalcHeight());

  std::vector<String> totals;
  grid_->OnDataGroupGetFooterParams = [&](TCustomDBGridEh*, TGroupDataTreeNodeEh* node,
                                          TGridDataGroupFooterColumnItemEh* item,
                                          TGroupFooterParamsEh* params) {
    if (node == groups_->GetGroupDataTree()->GetRootNode() && item && item->GetValueType() == gfvSumEh)
      totals.push_back(params->Text);
  };
  std::map<Integer, String> footers;
  grid_->OnGetFooterParams = [&](TObject*, Integer, Integer row, TColumnEh* column, TFont*, TColor&,
                                 TAlignment&, TGridDrawState, String& text) {
    if (column == Column(u"AMOUNT")) footers[row] = text;
  };
  // Open groups show their own footers as rows; the grand total stays one row below them.
  groups_->GetGroupDataTree()->ExpandLevel(1);
  ProcessPendingEvents();
  totals.clear();
  footers.clear();
  CaptureControl(grid_);
  EXPECT_EQ(totals, std::vector<String>{u"10"});
  EXPECT_EQ(footers, (std::map<Integer, String>{{1, u"Итого"}, {2, u"Всего"}}));

  // A grand total its cell cuts shows whole in the hint.
  Column(u"AMOUNT")->SetWidth(8);
  ProcessPendingEvents();
  const TRect cell = static_cast<TCustomGridEh*>(grid_)->CellRect(
      grid_->DataColToGridCol(Column(u"AMOUNT")->GetIndex()), grid_->GetRowCount());
  THintInfo hint;
  hint.HintControl = grid_;
  hint.CursorPos = TPoint(cell.Left + 2, cell.Top + cell.Height() / 2);
  hint.CursorRect = grid_->GetClientRect();
  hint.HintMaxWidth = 1000;
  grid_->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&hint));
  EXPECT_EQ(hint.HintStr, u"10");

  groups_->SetActive(false);
  ProcessPendingEvents();
  EXPECT_EQ(grid_->GetContraRowCount(), 2);
  footers.clear();
  CaptureControl(grid_);
  EXPECT_EQ(footers, (std::map<Integer, String>{{0, u"Итого"}, {1, u"Всего"}}));
}

// A group row's Insert writes that group's own field values, not the key an event made of them; a
// record inserted afterwards by other code gets nothing; a move past the end without appending
// leaves no key behind.
TEST_F(DBGridGroupingTest, InsertingIntoAGroupWritesItsRawValuesOnce) {
  for (Integer a : {11, 12, 27, 35}) AddRow(Variant(a), Variant(u"x"), Variant(a), Variant(Currency(a)));
  Show();
  SetLevels({{u"A", soAscEh}});
  // Tens group together: 11 and 12 share the key 1.
  static_cast<TDBGridEhDataGroupLevelEh*>(groups_->GetGroupLevels()->GetLevel(0))->OnGetKeyValue =
      [](TCustomDBGridEh*, TDBGridEhDataGroupLevelEh*, Variant& key) {
        if (!key.IsNull()) key = Variant(key.AsInteger() / 10);
      };
  groups_->SetDefaultStateExpanded(true);
  groups_->SetActive(true);
  TGridGroupDataTreeEh* tree = groups_->GetGroupDataTree();
  ASSERT_EQ(tree->GetRootNode()->GetDataCount(), 3);
  TGroupDataTreeNodeEh* tens = tree->GetRootNode()->GetDataItem(0);
  grid_->SetCurGroupNode(tens, true);
  Word key = VK_INSERT;
  grid_->GroupRowKeyDown(key, TShiftState());
  ASSERT_EQ(table_->GetState(), dsInsert);
  EXPECT_EQ(grid_->GetIntMemTable()->GetInstantReadCurRow(), 2) << "right after the group's last record";
  EXPECT_EQ(table_->FieldByName(u"A")->GetAsVariant().AsInteger(), 12)
      << "the group's last record's own value";
  EXPECT_TRUE(groups_->GetInsertingKeyValue().IsEmpty());
  table_->FieldByName(u"ID")->SetAsVariant(Variant(100));
  table_->Post();
  EXPECT_EQ(tree->GetRootNode()->GetDataItem(0)->GetDataCount(), 3);

  table_->Last();
  table_->Insert();
  EXPECT_TRUE(table_->FieldByName(u"A")->GetAsVariant().IsNull());
  table_->Cancel();

  // Down past the last row without appending.
  grid_->SetCurGroupNodeByRecordViewNo(table_->RecordCount() - 1, true);
  EXPECT_EQ(grid_->GroupDataMoveBy(5, false), 0);
  EXPECT_TRUE(grid_->Eof());
  EXPECT_TRUE(groups_->GetInsertingKeyValue().IsEmpty());
  table_->Insert();
  EXPECT_TRUE(table_->FieldByName(u"A")->GetAsVariant().IsNull());
  table_->Cancel();
}

TEST_F(DBGridGroupingTest, MovingWalksTheVisibleNodesAndTheTableFollows) {
  for (Integer i = 0; i < 6; ++i) AddRow(Variant(i / 3), Variant(u"x"), Variant(i), Variant(Currency(i)));
  Show();
  AddAmountFooters();
  groups_->GetFooters()->GetFooter(1)->SetVisible(false);
  groups_->GetFooters()->GetFooter(2)->SetVisible(false);
  groups_->GetFooters()->GetFooter(3)->SetVisible(false);
  groups_->GetFooters()->GetFooter(4)->SetVisible(false);
  SetLevels({{u"A", soAscEh}});
  groups_->SetDefaultStateExpanded(true);
  groups_->SetActive(true);
  TGridGroupDataTreeEh* tree = groups_->GetGroupDataTree();
  // Each group row, its three records, its footer row.
  ASSERT_EQ(tree->GetFlatVisibleCount(), 10);
  grid_->SetCurGroupNode(tree->GetFlatVisibleItem(2), false);
  EXPECT_EQ(table_->RecNo(), 2);
  grid_->SetCurGroupNode(tree->GetFlatVisibleItem(5), false);
  EXPECT_EQ(table_->RecNo(), 4) << "a group row stands for its first record";
  grid_->MoveBy(-1);
  EXPECT_EQ(grid_->GetCurGroupDataNode()->GetNodeType(), dntDataGroupFooterEh);
  EXPECT_EQ(table_->RecNo(), 3) << "a footer row stands for its group's last record";
  EXPECT_EQ(grid_->MoveBy(-20), -4);
  EXPECT_TRUE(grid_->Bof());
  grid_->MoveBy(1);
  EXPECT_FALSE(grid_->Bof());
  // A record chosen by code inside a collapsed group makes its group row current, still collapsed.
  tree->GetRootNode()->GetDataItem(1)->SetExpanded(false);
  table_->SetRecNo(5);
  EXPECT_EQ(grid_->GetCurGroupDataNode(), tree->GetRootNode()->GetDataItem(1));
  EXPECT_FALSE(tree->GetRootNode()->GetDataItem(1)->GetExpanded());
  // Right opens the group, Ctrl+Numpad- closes every group of the level.
  Word key = VK_RIGHT;
  grid_->GroupRowKeyDown(key, TShiftState());
  EXPECT_TRUE(tree->GetRootNode()->GetDataItem(1)->GetExpanded());
  tree->GetRootNode()->GetDataItem(0)->SetExpanded(true);
  key = VK_SUBTRACT;
  grid_->SetCurGroupNode(tree->GetRootNode()->GetDataItem(1), false);
  grid_->GroupRowKeyDown(key, TShiftState{ssCtrl});
  EXPECT_FALSE(tree->GetRootNode()->GetDataItem(0)->GetExpanded());
  EXPECT_FALSE(tree->GetRootNode()->GetDataItem(1)->GetExpanded());
  EXPECT_EQ(grid_->GetRow() - grid_->TopDataOffset(), tree->IndexOfVisibleNode(grid_->GetCurGroupDataNode()));
}

// Columns moved, deleted or made again under a grouping: group footers stay under their own
// column, no level or footer item keeps a freed column, and painting afterwards is safe.
TEST_F(DBGridGroupingTest, ColumnsMovedDeletedOrMadeAgainKeepLevelsAndFootersInStep) {
  std::mt19937 random(7);
  for (int i = 0; i < 30; ++i)
    AddRow(Maybe(random, Variant(static_cast<Integer>(random() % 4))),
           Variant(String(u"б") + IntToStr(static_cast<Integer>(random() % 3))), Variant(i),
           Maybe(random, Variant(Currency(static_cast<Int64>(random() % 500)))));
  Show();
  // Columns of the form's own: default ones would come back at once for the field.
  grid_->GetColumns()->SetState(csCustomized);
  AddAmountFooters();
  SetLevels({{u"A", soAscEh}, {u"B", soDescEh}});
  groups_->SetDefaultStateExpanded(true);
  groups_->SetActive(true);
  auto footerColumn = [&] {
    const Integer col = Column(u"AMOUNT")->GetIndex();
    return groups_->GetFooters()->GetFooter(0)->GetColumnItems()->GetItem(col)->GetColumn();
  };

  Column(u"AMOUNT")->SetIndex(0);
  EXPECT_EQ(footerColumn(), Column(u"AMOUNT"));
  ExpectTreeMatches("AMOUNT moved first");
  CaptureControl(grid_);

  delete Column(u"B");
  ASSERT_EQ(groups_->GetActiveGroupLevelsCount(), 1);
  EXPECT_EQ(groups_->GetGroupLevels()->GetLevel(1)->GetColumnObject(), nullptr);
  CaptureControl(grid_);
  levelFields_ = {u"A"};
  orders_ = {soAscEh};
  ExpectTreeMatches("B deleted");
  // Every footer keeps one item per column: the deleted column's items went with it.
  for (Integer f = 0; f < groups_->GetFooters()->GetCount(); ++f) {
    TGridDataGroupFooterColumnItemsEh* items = groups_->GetFooters()->GetFooter(f)->GetColumnItems();
    ASSERT_EQ(items->GetCount(), grid_->GetColumns()->GetCount()) << "footer " << f;
    for (Integer c = 0; c < items->GetCount(); ++c)
      EXPECT_EQ(items->GetItem(c)->GetColumn(), grid_->GetColumns()->GetColumn(c)) << "footer " << f;
  }

  // The default columns made again: the level and the footers find the new columns of their fields.
  grid_->GetColumns()->RebuildColumns();
  CaptureControl(grid_);
  ASSERT_EQ(groups_->GetActiveGroupLevelsCount(), 2);
  EXPECT_EQ(groups_->GetActiveGroupLevel(1)->GetColumnObject(), Column(u"B"));
  EXPECT_EQ(footerColumn(), Column(u"AMOUNT"));
  levelFields_ = {u"A", u"B"};
  orders_ = {soAscEh, soDescEh};
  ExpectTreeMatches("default columns made again");
  for (Integer c = 0; c < grid_->GetColumns()->GetCount(); ++c)
    EXPECT_EQ(groups_->GetFooters()->GetFooter(1)->GetColumnItems()->GetItem(c)->GetColumn(),
              grid_->GetColumns()->GetColumn(c));
}

// Insert on a record row and Down on the last row add a record inside the current, respectively the
// last record's groups.
TEST_F(DBGridGroupingTest, InsertAndDownAtTheEndAddIntoTheRightGroup) {
  for (Integer i = 0; i < 6; ++i)
    AddRow(Variant(i / 3), Variant(String(u"к") + IntToStr(i % 2)), Variant(i), Variant(Currency(i)));
  Show();
  // Footers computed but not shown: the last row is a record row.
  AddAmountFooters();
  for (Integer f = 0; f < groups_->GetFooters()->GetCount(); ++f)
    groups_->GetFooters()->GetFooter(f)->SetVisible(false);
  SetLevels({{u"A", soAscEh}, {u"B", soAscEh}});
  groups_->SetDefaultStateExpanded(true);
  groups_->SetActive(true);
  grid_->SetFocus();
  ProcessPendingEvents();
  TGridGroupDataTreeEh* tree = groups_->GetGroupDataTree();
  struct Case {
    const char* what;
    Word key;
  } cases[] = {{"Insert on a record row", VK_INSERT}, {"Down on the last row", VK_DOWN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A record inside the first group, respectively the last row of the grid.
    const Integer row = c.key == VK_INSERT ? 1 : table_->RecordCount() - 1;
    table_->SetRecNo(row + 1);
    ASSERT_EQ(grid_->GetCurGroupDataNode(), tree->GetNodeByRecordViewNo(row));
    if (c.key == VK_DOWN) {
      ASSERT_EQ(grid_->GetCurGroupDataNode(), tree->GetFlatVisibleItem(tree->GetFlatVisibleCount() - 1));
    }
    const Variant a = table_->FieldByName(u"A")->GetAsVariant();
    const Variant b = table_->FieldByName(u"B")->GetAsVariant();
    SendKey(grid_, c.key);
    ProcessPendingEvents();
    ASSERT_EQ(table_->GetState(), dsInsert);
    EXPECT_EQ(VarCompareValuesEh(table_->FieldByName(u"A")->GetAsVariant(), a), vrEqual);
    EXPECT_EQ(VarCompareValuesEh(table_->FieldByName(u"B")->GetAsVariant(), b), vrEqual);
    TGroupDataTreeNodeEh* added =
        tree->GetNodeByRecordViewNo(grid_->GetIntMemTable()->GetInstantReadCurRow());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(VarCompareValuesEh(added->GetParentNode()->GetKeyValue(), b), vrEqual);
    EXPECT_EQ(VarCompareValuesEh(added->GetParentNode()->GetParentNode()->GetKeyValue(), a), vrEqual);
    table_->FieldByName(u"ID")->SetAsVariant(Variant(++lastId_));
    table_->Post();
    ExpectTreeMatches(c.what);
  }
}

// Esc on a record added at a group's end takes it back and leaves the cursor on that group's last
// record, not on the next group's first, before which the table had put it.
TEST_F(DBGridGroupingTest, EscOnARecordAddedAtAGroupsEndStaysInThatGroup) {
  for (Integer i = 0; i < 6; ++i) AddRow(Variant(i / 3), Variant(u"x"), Variant(i), Variant(Currency(i)));
  Show();
  SetLevels({{u"A", soAscEh}});
  groups_->SetDefaultStateExpanded(true);
  groups_->SetActive(true);
  grid_->SetFocus();
  ProcessPendingEvents();
  TGridGroupDataTreeEh* tree = groups_->GetGroupDataTree();
  table_->SetRecNo(1);
  SendKey(grid_, VK_UP);
  ASSERT_EQ(grid_->GetCurGroupDataNode()->GetNodeType(), dntDataGroupEh) << "on the first group's row";
  SendKey(grid_, VK_INSERT);
  ProcessPendingEvents();
  ASSERT_EQ(table_->GetState(), dsInsert);
  TGroupDataTreeNodeEh* added = grid_->GetCurGroupDataNode();
  ASSERT_NE(added, nullptr);
  ASSERT_EQ(added->GetParentNode()->GetDataItem(added->GetParentNode()->GetDataCount() - 1), added);
  SendKey(grid_, VK_ESCAPE);
  ProcessPendingEvents();
  EXPECT_EQ(table_->GetState(), dsBrowse);
  EXPECT_EQ(table_->RecordCount(), 6) << "nothing was added";
  EXPECT_EQ(table_->FieldByName(u"ID")->GetAsInteger(), 3) << "the first group's last record";
  TGroupDataTreeNodeEh* current = grid_->GetCurGroupDataNode();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current, tree->GetNodeByRecordViewNo(2));
  EXPECT_EQ(VarCompareValuesEh(current->GetParentNode()->GetKeyValue(), Variant(0)), vrEqual);
}

// A whole-view change of a grouped table reaches the grid as it does without grouping: the sums of
// the grid's footer are made again.
TEST_F(DBGridGroupingTest, AWholeViewChangeWithGroupingRecalculatesTheSumList) {
  for (Integer i = 0; i < 6; ++i) AddRow(Variant(i % 2), Variant(u"x"), Variant(i), Variant(Currency(i)));
  Show();
  AddAmountFooters();
  Column(u"AMOUNT")->GetFooter()->SetValueType(fvtSum);
  grid_->SetFooterRowCount(1);
  grid_->GetSumList()->SetActive(true);
  SetLevels({{u"A", soAscEh}});
  groups_->SetActive(true);
  int recalculations = 0;
  grid_->OnSumListAfterRecalcAll = [&](TObject*) { ++recalculations; };
  // Two changes while the controls are off come as one whole-view change.
  table_->DisableControls();
  table_->SetRecNo(1);
  table_->Edit();
  table_->FieldByName(u"A")->SetAsVariant(Variant(5));
  table_->Post();
  table_->SetRecNo(2);
  table_->Edit();
  table_->FieldByName(u"A")->SetAsVariant(Variant(5));
  table_->Post();
  recalculations = 0;
  table_->EnableControls();
  EXPECT_GT(recalculations, 0);
  EXPECT_EQ(Column(u"AMOUNT")->GetFooter()->GetSumValue().AsCurrency(), Currency(15));
  ExpectTreeMatches("after the whole-view change");
}

// A group row is measured and written in its level's font, a footer row in its items' fonts, both
// following the grid's font until set by hand; the group rows' bottom line is painted in its colour.
TEST_F(DBGridGroupingTest, GroupRowsTakeTheirOwnFontsAndBottomLine) {
  for (Integer i = 0; i < 4; ++i) AddRow(Variant(i / 2), Variant(u"x"), Variant(i), Variant(Currency(i)));
  Show();
  TGridDataGroupFooterEh* footer = groups_->GetFooters()->Add();
  footer->SetVisible(true);
  footer->GetColumnItems()->GetItem(Column(u"AMOUNT")->GetIndex())->SetValueType(gfvSumEh);
  SetLevels({{u"A", soAscEh}});
  groups_->SetDefaultStateExpanded(true);
  groups_->SetActive(true);
  TGridGroupDataTreeEh* tree = groups_->GetGroupDataTree();
  // Group row, two records, footer row, and again.
  ASSERT_EQ(tree->GetFlatVisibleCount(), 8);
  auto height = [&](Integer flat) { return grid_->GetRowHeights(grid_->TopDataOffset() + flat); };
  const Integer group = height(0), record = height(1), foot = height(3);
  TGridDataGroupLevelEh* level = groups_->GetGroupLevels()->GetLevel(0);

  level->GetFont()->SetSize(level->GetFont()->GetSize() * 3);
  EXPECT_FALSE(level->GetParentFont());
  EXPECT_GT(height(0), group);
  EXPECT_EQ(height(4), height(0));
  EXPECT_EQ(height(1), record);
  EXPECT_EQ(height(3), foot);
  level->SetParentFont(true);
  EXPECT_EQ(height(0), group);

  // The tallest item's font decides a footer row, wherever its column stands: a large value in a
  // column before the last one is not cut.
  TGridDataGroupFooterColumnItemsEh* items = footer->GetColumnItems();
  TGridDataGroupFooterColumnItemEh* last = items->GetItem(items->GetCount() - 1);
  TGridDataGroupFooterColumnItemEh* early = items->GetItem(Column(u"B")->GetIndex());
  ASSERT_NE(early, last);
  for (TGridDataGroupFooterColumnItemEh* item : {early, last}) {
    item->GetFont()->SetSize(item->GetFont()->GetSize() * 3);
    TCanvas* canvas = GetScreenCanvasEh();
    canvas->GetFont()->Assign(item->GetFont());
    EXPECT_GE(height(3), canvas->TextHeight(u"Wg") + 3);
    EXPECT_EQ(height(7), height(3));
    EXPECT_EQ(height(0), group);
    item->SetParentFont(true);
    EXPECT_EQ(height(3), foot);
  }
  // A smaller font in the last item does not shrink the row below the others.
  last->GetFont()->SetSize(std::max(1, last->GetFont()->GetSize() / 2));
  EXPECT_EQ(height(3), foot);
  last->SetParentFont(true);

  // The grid's font reaches every part that follows it.
  grid_->GetFont()->SetSize(grid_->GetFont()->GetSize() * 2);
  EXPECT_EQ(level->GetFont()->GetSize(), grid_->GetFont()->GetSize());
  EXPECT_EQ(last->GetFont()->GetSize(), grid_->GetFooterParams()->GetFont()->GetSize());
  grid_->GetFont()->SetSize(grid_->GetFont()->GetSize() / 2);

  // The bottom line under a group row, across its text area, in its colour and width.
  TGridGroupLinePenEh* pen = groups_->GetGroupRowDefValues()->GetBottomLine();
  pen->SetColor(clRed);
  pen->SetWidth(3);
  std::unique_ptr<TBitmap> picture = CaptureControl(grid_);
  const TRect row =
      static_cast<TCustomGridEh*>(grid_)->CellRect(grid_->DataColToGridCol(2), grid_->TopDataOffset());
  // The row draws no cell line under it: its own line takes the row's last pixels.
  Integer red = 0;
  for (Integer y = row.Top; y <= row.Bottom + 1; ++y) red += PixelAt(picture.get(), row.Left + 4, y) == clRed;
  EXPECT_EQ(red, 3);
  EXPECT_NE(PixelAt(picture.get(), row.Left + 4, row.Top + 2), clRed);
}

// Lines of a grouped grid: a group row is one cell across the columns with no inner or bottom cell
// lines, the level strips run on between the records of one group while the first column's data part
// keeps its bottom line (and its cell the other columns' height), and extended vertical lines go on
// below a last row that is a group row. The lines are red: the selection's fill is blue.
TEST_F(DBGridGroupingTest, GroupRowsAndIndentsKeepTheirLinesApart) {
  for (Integer i = 0; i < 6; ++i) AddRow(Variant(i / 3), Variant(u"x"), Variant(i), Variant(Currency(i)));
  Show();
  SetLevels({{u"A", soAscEh}});
  groups_->SetDefaultStateExpanded(true);
  groups_->SetActive(true);
  groups_->GetActiveGroupLevel(0)->SetColor(clYellow);
  grid_->SetAutoFitColWidths(false);
  for (Integer i = 0; i < grid_->GetColumns()->GetCount(); ++i)
    grid_->GetColumns()->GetColumn(i)->SetWidth(70);
  const TColor red = RGB(255, 0, 0);
  TDBGridLineParamsEh* lines = grid_->GetGridLineParams();
  lines->SetDataHorzColor(red);
  lines->SetDataVertColor(red);
  ProcessPendingEvents();
  ASSERT_EQ(groups_->GetGroupDataTree()->GetFlatVisibleCount(), 8);
  const Integer extra = grid_->GetExtraFirstColumnWidth();
  ASSERT_GT(extra, 0);
  const Integer top = grid_->TopDataOffset();
  std::unique_ptr<TBitmap> picture = CaptureControl(grid_);
  const auto at = [&](Integer x, Integer y) { return PixelAt(picture.get(), x, y); };
  const TRect group = grid_->CellRect(grid_->DataColToGridCol(2), top, false);
  // Only the grid's last column closes the group row on the right.
  Integer inner = 0;
  for (Integer x = 0; x < grid_->GetClientWidth(); ++x) inner += at(x, group.Top + 4) == red;
  EXPECT_EQ(inner, 1);
  EXPECT_NE(at(group.Left + 4, group.Bottom), red);
  // The second record of the first group: its cells end on the row's line, the first column's too.
  const TRect record = grid_->CellRect(grid_->DataColToGridCol(0), top + 2, false);
  const TRect beside = grid_->CellRect(grid_->DataColToGridCol(1), top + 2, false);
  EXPECT_EQ(record.Top, beside.Top);
  EXPECT_EQ(record.Bottom, beside.Bottom) << "the first column's cell is as high as the others";
  EXPECT_EQ(grid_->CellRectAbs(grid_->DataColToGridCol(0), top + 2, false).Bottom, beside.Bottom);
  EXPECT_EQ(at(record.Left + 3, record.Bottom), clYellow) << "the level strip runs on to the next record";
  EXPECT_EQ(at(record.Left + 3, record.Bottom - 1), clYellow);
  EXPECT_EQ(at(record.Left + extra + 5, record.Bottom), red) << "the data part keeps its bottom line";
  EXPECT_EQ(at(record.Left + extra + 5, record.Bottom - 1), at(beside.Left + 5, beside.Bottom - 1))
      << "the first column's data part has the record's background, not the line's colour";
  EXPECT_NE(at(record.Left + extra + 5, record.Bottom + 1), red);
  EXPECT_EQ(at(beside.Left + 5, beside.Bottom), red);
  EXPECT_EQ(at(record.Right, record.Top + 4), red);
  EXPECT_NE(at(record.Right - 1, record.Top + 4), red);

  groups_->GetGroupLevels()->GetLevel(0)->CollapseNodes();
  lines->SetVertEmptySpaceStyle(dessSolidEh);
  ProcessPendingEvents();
  ASSERT_EQ(groups_->GetGroupDataTree()->GetFlatVisibleCount(), 2);
  picture = CaptureControl(grid_);
  const TRect last = grid_->CellRect(grid_->DataColToGridCol(2), top + 1, false);
  ASSERT_LT(last.Bottom + 20, grid_->GetClientHeight());
  // Each column's line runs on below the group rows.
  Integer continued = 0;
  for (Integer x = 0; x < grid_->GetClientWidth(); ++x) continued += at(x, last.Bottom + 10) == red;
  EXPECT_EQ(continued, grid_->GetVisibleColumns()->GetCount());
}

// Destroying the last active level ends the grouping at once: the grid shows the records again and
// paints them.
TEST_F(DBGridGroupingTest, DeletingTheLastLevelShowsTheRecordsAgain) {
  for (Integer i = 0; i < 4; ++i) AddRow(Variant(i / 2), Variant(u"x"), Variant(i), Variant(Currency(i)));
  Show();
  SetLevels({{u"A", soAscEh}, {u"C", soAscEh}});
  groups_->SetActive(true);
  ASSERT_EQ(grid_->GetRowCount(), grid_->TopDataOffset() + 2) << "two collapsed groups";
  groups_->GetGroupLevels()->Delete(1);
  EXPECT_EQ(groups_->GetActiveGroupLevelsCount(), 1);
  EXPECT_EQ(grid_->GetRowCount(), grid_->TopDataOffset() + 2);
  groups_->GetGroupLevels()->Delete(0);
  EXPECT_FALSE(groups_->IsGroupingWorksWithLevel());
  EXPECT_EQ(grid_->GetRowCount(), grid_->TopDataOffset() + 4);
  EXPECT_NE(CaptureControl(grid_), nullptr);
}

// A column answers for its own footer items before the grouping's events are asked.
TEST_F(DBGridGroupingTest, AColumnsFooterEventsComeBeforeTheGroupings) {
  const Integer rows[][2] = {{1, 1}, {1, 2}, {2, 3}};
  for (const auto& r : rows)
    AddRow(Variant(r[0]), Variant(u"x"), Variant(r[1] * 10), Variant(Currency(r[1])));
  Show();
  TGridDataGroupFooterEh* footer = groups_->GetFooters()->Add();
  footer->SetVisible(true);
  TColumnEh* amount = Column(u"AMOUNT");
  TColumnEh* c = Column(u"C");
  footer->GetColumnItems()->GetItem(amount->GetIndex())->SetValueType(gfvCustomEh);
  footer->GetColumnItems()->GetItem(c->GetIndex())->SetValueType(gfvCustomEh);
  amount->OnDataGroupFooterAggregateValue = [](TCustomDBGridEh*, TColumnEh* column, TGridDataGroupFooterEh*,
                                               TGridDataGroupFooterColumnItemEh*, Variant& value,
                                               TGroupDataTreeNodeEh*, bool& processed) {
    const Variant v = column->GetField()->GetAsVariant();
    value = value.IsEmpty() ? v : value + v;
    processed = true;
  };
  amount->OnDataGroupFooterToDisplayText = [](TCustomDBGridEh*, TColumnEh*, TGridDataGroupFooterEh*,
                                              TGridDataGroupFooterColumnItemEh*, Variant& value, String& text,
                                              bool& processed) {
    text = u"итого " + VarToStr(value);
    processed = true;
  };
  std::vector<TColumnEh*> askedGrid;
  grid_->OnDataGroupFooterAggregateValue = [&](TCustomDBGridEh*, TColumnEh* column, TGridDataGroupFooterEh*,
                                               TGridDataGroupFooterColumnItemEh*, Variant& value,
                                               TGroupDataTreeNodeEh*, bool& processed) {
    askedGrid.push_back(column);
    value = String(u"сетка");
    processed = true;
  };
  SetLevels({{u"A", soAscEh}});
  groups_->SetActive(true);
  TGroupDataTreeNodeEh* first = groups_->GetGroupDataTree()->GetRootNode()->GetDataItem(0)->GetFooterItem(0);
  EXPECT_EQ(VarToStr(first->GetFooterValues(amount->GetIndex())), u"3");
  EXPECT_EQ(VarToStr(first->GetFooterValues(c->GetIndex())), u"сетка");
  TGridDataGroupFooterColumnItemEh* item = footer->GetColumnItems()->GetItem(amount->GetIndex());
  EXPECT_EQ(item->ConvertToDisplayText(first->GetFooterValues(amount->GetIndex())), u"итого 3");
  EXPECT_FALSE(askedGrid.empty());
  EXPECT_EQ(std::count(askedGrid.begin(), askedGrid.end(), amount), 0);
}

// A form keeps the grouping: its levels with their columns, order and fonts, the footers' aggregates
// and the group rows' line come back from the written text and group the table as before.
TEST_F(DBGridGroupingTest, TheGroupingIsWrittenWithTheFormAndReadBack) {
  if (!GetClass(u"TDBGridEh")) RegisterClass(TDBGridEh::StaticClass());
  std::mt19937 random(3);
  for (int i = 0; i < 40; ++i)
    AddRow(Variant(static_cast<Integer>(random() % 4)), Variant(String(u"б") + IntToStr(i % 3)), Variant(i),
           Variant(Currency(static_cast<Int64>(random() % 900))));
  Show();
  grid_->SetName(u"GroupedGrid");
  grid_->GetColumns()->SetState(csCustomized);
  AddAmountFooters();
  SetLevels({{u"A", soDescEh}, {u"B", soAscEh}});
  TGridDataGroupLevelEh* level = groups_->GetGroupLevels()->GetLevel(0);
  level->GetFont()->SetStyle(TFontStyles{fsBold});
  groups_->GetGroupRowDefValues()->GetBottomLine()->SetColor(clNavy);
  groups_->SetGroupPanelVisible(true);
  groups_->SetActive(true);
  const std::string before = Shape(groups_->GetGroupDataTree()->GetRootNode());

  const std::string path = ::testing::TempDir() + "grouped_grid.dfm";
  const std::string again = ::testing::TempDir() + "grouped_grid_again.dfm";
  // The grid alone on a form of its own, as an accounting form holds it.
  auto host = std::make_unique<TForm>(nullptr, 0);
  host->SetName(u"HostForm");
  grid_->SetDataSource(nullptr);
  form_->RemoveComponent(grid_);
  host->InsertComponent(grid_);
  grid_->SetParent(host.get());
  WriteComponentResFile(Utf8ToString(path), host.get());
  auto readForm = [](const std::string& file) {
    auto form = std::make_unique<TForm>(nullptr, 0);
    form->AfterConstruction();
    ReadComponentResFile(Utf8ToString(file), form.get());
    return form;
  };
  std::unique_ptr<TForm> reader = readForm(path);
  auto* loaded = dynamic_cast<TDBGridEh*>(reader->FindComponent(u"GroupedGrid"));
  ASSERT_NE(loaded, nullptr);
  reader->Show();
  loaded->SetDataSource(source_);
  ProcessPendingEvents();
  grid_ = loaded;
  groups_ = loaded->GetDataGrouping();
  EXPECT_TRUE(groups_->GetActive());
  EXPECT_TRUE(groups_->GetGroupPanelVisible());
  ASSERT_EQ(groups_->GetActiveGroupLevelsCount(), 2);
  EXPECT_EQ(groups_->GetActiveGroupLevel(0)->GetColumnObject(), Column(u"A"));
  EXPECT_EQ(groups_->GetActiveGroupLevel(1)->GetColumnObject(), Column(u"B"));
  EXPECT_EQ(groups_->GetActiveGroupLevel(0)->GetSortOrder(), soDescEh);
  EXPECT_TRUE(groups_->GetActiveGroupLevel(0)->GetFont()->GetStyle().Contains(fsBold));
  EXPECT_TRUE(groups_->GetActiveGroupLevel(1)->GetParentFont());
  EXPECT_EQ(groups_->GetGroupRowDefValues()->GetBottomLine()->GetColor(), clNavy);
  EXPECT_EQ(Shape(groups_->GetGroupDataTree()->GetRootNode()), before);
  ExpectTreeMatches("read back");

  loaded->SetDataSource(nullptr);
  WriteComponentResFile(Utf8ToString(again), reader.get());
  // The grid's part of the text; the host forms differ in their own state.
  auto read = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find("object GroupedGrid");
    return at == std::string::npos ? text : text.substr(at);
  };
  const std::string written = read(path);
  EXPECT_EQ(read(again), written);
  for (const char* part : {"DataGrouping.Active = True", "SortOrder = soDescEh", "gfvSumEh", "clNavy"})
    EXPECT_NE(written.find(part), std::string::npos) << part;
}

// Tab on a group row walks to the next (Shift: previous) row and, on a record row, to the first
// (last) tab column; Ctrl alone does nothing. Tab on a footer row walks its cells, then the rows.
TEST_F(DBGridGroupingTest, TabOnGroupAndFooterRows) {
  ShowTwoOpenGroupsWithSumFooters();
  TGridGroupDataTreeEh* tree = groups_->GetGroupDataTree();
  // Group, three records, footer; group, three records, footer.
  ASSERT_EQ(tree->GetFlatVisibleCount(), 10);
  const Integer first = grid_->GetColumns()->GetFirstTabColumn()->GetIndex();
  const Integer last = grid_->GetColumns()->GetLastTabColumn()->GetIndex();
  auto press = [&](Word key, TShiftState shift) {
    if (grid_->GetCurGroupDataNode()->GetNodeType() == dntDataGroupEh)
      grid_->GroupRowKeyDown(key, shift);
    else
      grid_->GroupDataNavigateKeyDown(key, shift);
    return tree->IndexOfVisibleNode(grid_->GetCurGroupDataNode());
  };
  grid_->SetCurGroupNode(tree->GetFlatVisibleItem(5), false);
  grid_->SetSelectedIndex(2);
  EXPECT_EQ(press(VK_TAB, TShiftState{ssCtrl}), 5);
  EXPECT_EQ(grid_->GetSelectedIndex(), 2);
  EXPECT_EQ(press(VK_TAB, TShiftState()), 6);
  EXPECT_EQ(grid_->GetSelectedIndex(), first);
  grid_->SetCurGroupNode(tree->GetFlatVisibleItem(5), false);
  EXPECT_EQ(press(VK_TAB, TShiftState{ssShift}), 4);
  EXPECT_EQ(grid_->GetSelectedIndex(), last);
  // On the footer row (4) from its last cell Tab goes on to the next row, the second group's.
  EXPECT_EQ(press(VK_TAB, TShiftState()), 5);
  EXPECT_EQ(tree->GetFlatVisibleItem(5)->GetNodeType(), dntDataGroupEh);
  grid_->SetCurGroupNode(tree->GetFlatVisibleItem(4), false);
  grid_->SetSelectedIndex(first);
  EXPECT_EQ(press(VK_TAB, TShiftState()), 4);
  EXPECT_NE(grid_->GetSelectedIndex(), first);
}

// With the editor always shown, it leaves on a group row and comes back on a record row.
TEST_F(DBGridGroupingTest, AnEditorAlwaysShownComesBackOnRecordRows) {
  for (Integer i = 0; i < 4; ++i) AddRow(Variant(i / 2), Variant(u"x"), Variant(i), Variant(Currency(i)));
  Show();
  AddAmountFooters();
  SetLevels({{u"A", soAscEh}});
  groups_->SetDefaultStateExpanded(true);
  groups_->SetActive(true);
  grid_->SetDBOptions(grid_->GetDBOptions() + TDBGridOptions{dgAlwaysShowEditor});
  grid_->SetFocus();
  grid_->SetSelectedIndex(Column(u"C")->GetIndex());
  TGridGroupDataTreeEh* tree = groups_->GetGroupDataTree();
  grid_->SetCurGroupNode(tree->GetFlatVisibleItem(0), false);
  EXPECT_FALSE(grid_->InplaceEditorVisible());
  grid_->SetCurGroupNode(tree->GetFlatVisibleItem(1), false);
  EXPECT_TRUE(grid_->InplaceEditorVisible());
  grid_->SetCurGroupNode(tree->GetFlatVisibleItem(0), false);
  EXPECT_FALSE(grid_->InplaceEditorVisible());
}

// A click on a group row's button opens or closes the group, with Ctrl every group of its level; a
// click on its indicator selects the group's records, and a second click unselects them.
TEST_F(DBGridGroupingTest, ClicksOnAGroupRowOpenItAndOnItsIndicatorSelectItsRecords) {
  for (int i = 0; i < 6; ++i) AddRow(Variant(i % 2), Variant(u"b"), Variant(i), Variant(Currency(i)));
  Show();
  SetLevels({{u"A", soAscEh}});
  groups_->SetDefaultStateExpanded(false);
  groups_->SetActive(true);
  grid_->SetFocus();
  ProcessPendingEvents();
  TGridGroupDataTreeEh* tree = groups_->GetGroupDataTree();
  ASSERT_EQ(tree->GetFlatVisibleCount(), 2);
  const auto rowPoint = [&](Integer dataRow, Integer dx) {
    const TRect first = grid_->CellRect(grid_->DataColToGridCol(0), grid_->TopDataOffset() + dataRow, false);
    return TPoint(first.Left + dx, (first.Top + first.Bottom) / 2);
  };
  TGroupDataTreeNodeEh* first = tree->GetFlatVisibleItem(0);
  TGroupDataTreeNodeEh* second = tree->GetFlatVisibleItem(1);
  SendClick(grid_, rowPoint(0, 9));
  ProcessPendingEvents();
  EXPECT_TRUE(first->GetExpanded());
  EXPECT_FALSE(second->GetExpanded());
  EXPECT_EQ(tree->GetFlatVisibleCount(), 2 + 3);
  SendClick(grid_, rowPoint(0, 9));
  ProcessPendingEvents();
  EXPECT_FALSE(first->GetExpanded());
  // With Ctrl the whole level opens; a click right of the button only makes the row current.
  SendClick(grid_, rowPoint(1, 9), mbLeft, TShiftState{ssCtrl});
  ProcessPendingEvents();
  EXPECT_TRUE(first->GetExpanded());
  EXPECT_TRUE(second->GetExpanded());
  SendClick(grid_, rowPoint(0, 60));
  ProcessPendingEvents();
  EXPECT_TRUE(first->GetExpanded());
  EXPECT_EQ(grid_->GetCurGroupDataNode(), first);

  // The indicator of a group row selects its records, then unselects them.
  const TRect indicator = grid_->CellRect(0, grid_->TopDataOffset(), false);
  const TPoint inIndicator((indicator.Left + indicator.Right) / 2, (indicator.Top + indicator.Bottom) / 2);
  SendClick(grid_, inIndicator);
  ProcessPendingEvents();
  EXPECT_EQ(grid_->GetSelectedRows()->GetCount(), 0) << "without multiple selection nothing is selected";
  grid_->SetDBOptions(grid_->GetDBOptions() << dgMultiSelect);
  SendClick(grid_, inIndicator);
  ProcessPendingEvents();
  EXPECT_EQ(grid_->GetSelectedRows()->GetCount(), 3);
  const TBookmark current = table_->GetBookmark();
  for (Integer i = 0; i < grid_->GetSelectedRows()->GetCount(); ++i) {
    table_->GotoBookmark(grid_->GetSelectedRows()->GetItem(i));
    EXPECT_EQ(table_->FieldByName(u"A")->GetAsInteger(), 0) << "a record of the first group";
  }
  // Each group answers its own records' selection, wherever the cursor stands.
  table_->GotoBookmark(grid_->GetSelectedRows()->GetItem(0));
  EXPECT_EQ(first->ChildSelectionState(), cbChecked);
  EXPECT_EQ(second->ChildSelectionState(), cbUnchecked);
  grid_->GetSelectedRows()->SetCurrentRowSelected(false);
  EXPECT_EQ(first->ChildSelectionState(), cbGrayed);
  EXPECT_EQ(tree->GetRootNode()->ChildSelectionState(), cbGrayed);
  grid_->GetSelectedRows()->SetCurrentRowSelected(true);
  table_->GotoBookmark(current);
  SendClick(grid_, inIndicator);
  ProcessPendingEvents();
  EXPECT_EQ(grid_->GetSelectedRows()->GetCount(), 0);
}

// Group and footer rows hold no record of their own: no press on them selects or unselects the record a
// footer follows, and a right press makes current what a left press would, touching no selection.
TEST_F(DBGridGroupingTest, PressesOnGroupAndFooterRowsSelectNoRecordOfTheirOwn) {
  ShowTwoOpenGroupsWithSumFooters();
  grid_->SetIndicatorOptions(grid_->GetIndicatorOptions() << gioShowRowselCheckboxesEh);
  grid_->SetFocus();
  ProcessPendingEvents();
  TGridGroupDataTreeEh* tree = groups_->GetGroupDataTree();
  // Group, three records, footer; group, three records, footer.
  ASSERT_EQ(tree->GetFlatVisibleCount(), 10);
  ASSERT_EQ(tree->GetFlatVisibleItem(4)->GetNodeType(), dntDataGroupFooterEh);
  const auto point = [&](Integer dataRow, bool indicator) {
    const Integer row = grid_->TopDataOffset() + dataRow;
    const TRect r =
        indicator ? grid_->CellRect(0, row, false) : grid_->CellRect(grid_->DataColToGridCol(1), row, false);
    return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  };
  const struct {
    Integer row;
    bool indicator;
    TMouseButton button;
    TShiftState shift;
  } cases[] = {
      {4, false, mbLeft, {}}, {4, false, mbLeft, {ssCtrl}}, {4, false, mbRight, {}}, {4, true, mbLeft, {}},
      {4, true, mbRight, {}}, {5, true, mbRight, {}},       {5, false, mbRight, {}}, {0, false, mbRight, {}},
  };
  for (const bool rowSelect : {false, true}) {
    TDBGridOptions options = grid_->GetDBOptions() << dgMultiSelect;
    if (rowSelect)
      options.Include(dgRowSelect);
    else
      options.Exclude(dgRowSelect);
    grid_->SetDBOptions(options);
    for (const auto& c : cases) {
      const std::string what = "row " + std::to_string(c.row) + (c.indicator ? " indicator" : " data") +
                               (c.button == mbLeft ? " left" : " right") +
                               (c.shift.Contains(ssCtrl) ? " ctrl" : "") + (rowSelect ? " row select" : "");
      // Where a left press leaves the current row, without Ctrl.
      grid_->SetCurGroupNode(tree->GetFlatVisibleItem(1), false);
      grid_->GetSelectedRows()->Clear();
      SendClick(grid_, point(c.row, c.indicator));
      ProcessPendingEvents();
      TGroupDataTreeNodeEh* byLeft = grid_->GetCurGroupDataNode();

      grid_->SetCurGroupNode(tree->GetFlatVisibleItem(1), false);
      grid_->GetSelectedRows()->Clear();
      ProcessPendingEvents();
      SendClick(grid_, point(c.row, c.indicator), c.button, c.shift);
      ProcessPendingEvents();
      EXPECT_EQ(grid_->GetSelectedRows()->GetCount(), 0) << what;
      EXPECT_EQ(tree->GetFlatVisibleCount(), 10) << what;
      if (c.button == mbRight) {
        EXPECT_EQ(grid_->GetCurGroupDataNode(), byLeft) << what;
      }
    }
  }
}

// Right to left a group row is drawn mirrored, its expand button at the row's right: a press there opens
// and closes the group, a press beside it makes the row current.
TEST_F(DBGridGroupingTest, RightToLeftTheGroupRowsButtonIsWhereItIsDrawn) {
  for (int i = 0; i < 6; ++i) AddRow(Variant(i % 2), Variant(u"b"), Variant(i), Variant(Currency(i)));
  Show();
  SetLevels({{u"A", soAscEh}});
  groups_->SetDefaultStateExpanded(false);
  groups_->SetActive(true);
  grid_->SetBiDiMode(bdRightToLeft);
  grid_->SetFocus();
  ProcessPendingEvents();
  TGroupDataTreeNodeEh* first = groups_->GetGroupDataTree()->GetFlatVisibleItem(0);
  const TRect cell = grid_->CellRect(grid_->DataColToGridCol(0), grid_->TopDataOffset(), false);
  const Integer y = (cell.Top + cell.Bottom) / 2;
  // The painted row shows its sign 9 pixels inside the cell's right edge.
  auto picture = CaptureControl(grid_);
  const auto ink = [&](Integer from, Integer to) {
    Integer n = 0;
    for (Integer x = from; x < to; ++x)
      for (Integer dy = -4; dy <= 4; ++dy)
        if (PixelAt(picture.get(), x, y + dy) != PixelAt(picture.get(), cell.Right - 30, cell.Top + 1)) ++n;
    return n;
  };
  EXPECT_GT(ink(cell.Right - 14, cell.Right - 4), 0) << "the sign at the right";
  SendClick(grid_, TPoint(cell.Right - 9, y));
  ProcessPendingEvents();
  EXPECT_TRUE(first->GetExpanded());
  SendClick(grid_, TPoint(cell.Right - 9, y));
  ProcessPendingEvents();
  EXPECT_FALSE(first->GetExpanded());
  SendClick(grid_, TPoint(cell.Left + 9, y));
  ProcessPendingEvents();
  EXPECT_FALSE(first->GetExpanded()) << "beside the button";
  EXPECT_EQ(grid_->GetCurGroupDataNode(), first);
}

}  // namespace
