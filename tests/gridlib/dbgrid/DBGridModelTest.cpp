// The data grid over an in-memory table sorted by ID: the table's row events keep the grid's rows,
// their heights and the columns' per-row lookup values in step with the view.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "gridlib/base/SettingsKeepersEh.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "tests/gridlib/dbgrid/DBGridTestSupport.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

// Drives a grid bound to an in-memory table and checks what it holds for its rows and columns
// after the table or a column changes. SetUp fills a small kinds dataset from these names, a
// kind's number being its index here plus one, and thirty records with IDs 10 to 300. Lookup tests
// add a column through AddKindColumn, change records, and compare the grid with ViewIds, which
// reads the IDs straight from the table. Other tests look at which parts a column has made and
// what its copies and stored settings take along.
const char16_t* const kKindNames[] = {u"Сталь", u"Краска", u"Заготовка"};

class DBGridModelTest : public MemTableGridTest {
 protected:
  void SetUp() override {
    MemTableGridTest::SetUp();
    kinds_ = new TTestDataSet(form_.get());
    kinds_->GetFieldDefs()->Add(u"ID", ftInteger, 0, false);
    kinds_->GetFieldDefs()->Add(u"NAME", ftString, 20, false);
    for (int k = 0; k < 3; ++k) kinds_->AddRow({Variant(k + 1), Variant(String(kKindNames[k]))});
    kinds_->Open();
    table_->GetFieldDefs()->Add(u"ID", ftInteger);
    table_->GetFieldDefs()->Add(u"KIND", ftInteger);
    table_->CreateDataSet();
    // Tests count on this order: when a changed ID is posted, its record moves to another row.
    table_->SetSortOrder(u"ID");
    for (int i = 1; i <= 30; ++i) AppendRecord({Variant(i * 10), Variant(KindOf(i * 10))});
    grid_ = ShowGrid();
  }

  // Tens of the ID, modulo 3, plus 1: 10 gives 2, 20 gives 3, 30 gives 1 and 40 gives 2 again.
  // Neighbouring rows of the initial table differ in kind, so a text shifted by one row shows up.
  static int KindOf(int id) { return id / 10 % 3 + 1; }

  // A lookup column showing the kind's name for KIND.
  TColumnEh* AddKindColumn() {
    grid_->GetColumns()->SetState(csCustomized);
    TColumnEh* column = grid_->GetColumns()->Add();
    column->SetFieldName(u"KIND");
    TDBLookupDataEh* lookup = column->GetLookupParams();
    // KIND is the field in the grid's table, and ID below is the key it is matched with in kinds_.
    // KIND 2 finds the row with ID 2 and shows its NAME, Краска.
    lookup->SetKeyFieldNames(u"KIND");
    lookup->SetLookupDataSet(kinds_);
    lookup->SetLookupKeyFieldNames(u"ID");
    lookup->SetLookupDisplayFieldName(u"NAME");
    return column;
  }

  // The ID of every view row, in view order, read by walking the table.
  std::vector<int> ViewIds() {
    std::vector<int> ids;
    // The walk moves the table's current record, so the bookmark puts it back; otherwise a check
    // would change the record that the test works on next.
    TBookmark here = table_->GetBookmark();
    for (table_->First(); !table_->Eof(); table_->Next())
      ids.push_back(table_->FieldByName(u"ID")->GetAsInteger());
    table_->SetBookmark(here);
    return ids;
  }

  void ChangeId(int from, int to, int kind) {
    ASSERT_TRUE(table_->Locate(u"ID", Variant(from), TLocateOptions()));
    table_->Edit();
    table_->SetFields({Variant(to), Variant(kind)});
    table_->Post();
  }

  TTestDataSet* kinds_ = nullptr;
  TDBGridEh* grid_ = nullptr;
};

TEST_F(DBGridModelTest, ColumnsMakeTheirOwnTitleAndLookupSettings) {
  TColumnEh* column = AddKindColumn();
  EXPECT_NE(dynamic_cast<TColumnTitleEh*>(column->TAxisBarEh::GetTitle()), nullptr);
  ASSERT_NE(dynamic_cast<TDBGridColumnLookupDataEh*>(column->GetLookupParams()), nullptr);
  EXPECT_TRUE(column->GetDBLookupParams()->GetLookupValuesCached());
  EXPECT_EQ(column->GetDBLookupParams()->LookupValues().size(), 30u);
}

// The special row's text replaces the looked-up text of its key in rows already read.
TEST_F(DBGridModelTest, ChangingTheSpecialRowRereadsTheLookupTexts) {
  TColumnEh* column = AddKindColumn();
  const std::vector<int> ids = ViewIds();
  // IDs 10, 20 and 30 have the kinds 2, 3 and 1, so this finds row 2. The -1 for no match is
  // stopped by the assertion before it can serve as a row.
  const auto firstRowOfKind1 = [&] {
    for (size_t r = 0; r < ids.size(); ++r)
      if (KindOf(ids[r]) == 1) return static_cast<Integer>(r);
    return Integer(-1);
  };
  const Integer row = firstRowOfKind1();
  ASSERT_GE(row, 0);
  // Reading the text here has the looked-up name in use before the special row is set, so the last
  // check sees whether it is replaced.
  EXPECT_EQ(grid_->GetVisibleCellText(row, column), String(kKindNames[0]));
  TSpecRowEh* spec = column->GetDropDownSpecRow();
  // The value equals the key of kind 1, which is why the special text takes the place of Сталь in
  // this row.
  spec->SetValue(Variant(1));
  spec->SetCellsText(u"(любой)");
  spec->SetVisible(true);
  EXPECT_EQ(grid_->GetVisibleCellText(row, column), u"(любой)");
}

// A column's parts are made when first asked for. A copy takes a part where its source made one,
// the defaults where only the copy had one (the part staying the same object), and makes none where
// neither had one; the filter-row condition is not copied at all.
TEST_F(DBGridModelTest, ACopiedColumnTakesTheListSettingsItsSourceHasOrNot) {
  // Describes one part of a column. Both get and isSet may make the part they ask for, so the test
  // must list the made parts before it calls either on a column whose parts it counts.
  struct PartCase {
    const char* name;
    std::function<TPersistent*(TColumnEh*)> get;
    std::function<void(TColumnEh*)> set;
    std::function<bool(TColumnEh*)> isSet;
    bool copied;
  };
  // Each set makes exactly one part. For the edit button it goes through the column's own
  // SetButtonStyle, yet the part made is the one GetEditButton returns.
  const PartCase cases[] = {
      {"edit button", [](TColumnEh* c) -> TPersistent* { return c->GetEditButton(); },
       [](TColumnEh* c) { c->SetButtonStyle(TCellButtonStyleEh::cbsEllipsis); },
       [](TColumnEh* c) { return c->GetButtonStyle() == TCellButtonStyleEh::cbsEllipsis; }, true},
      {"edit buttons", [](TColumnEh* c) -> TPersistent* { return c->GetEditButtons(); },
       [](TColumnEh* c) { c->GetEditButtons()->Add(); },
       [](TColumnEh* c) { return c->GetEditButtons()->GetCount() == 1; }, true},
      {"cell buttons", [](TColumnEh* c) -> TPersistent* { return c->GetCellButtons(); },
       [](TColumnEh* c) { c->GetCellButtons()->Add(); },
       [](TColumnEh* c) { return c->GetCellButtons()->GetCount() == 1; }, true},
      {"drop-down box", [](TColumnEh* c) -> TPersistent* { return c->GetDropDownBox(); },
       [](TColumnEh* c) { c->GetDropDownBox()->SetListFieldNames(u"NAME"); },
       [](TColumnEh* c) { return c->GetDropDownBox()->GetListFieldNames() == u"NAME"; }, true},
      {"MRU list", [](TColumnEh* c) -> TPersistent* { return c->GetMRUList(); },
       [](TColumnEh* c) {
         c->GetMRUList()->SetActive(true);
         c->GetMRUList()->SetLimit(5);
       },
       [](TColumnEh* c) { return c->GetMRUList()->GetActive() && c->GetMRUList()->GetLimit() == 5; }, true},
      {"footer", [](TColumnEh* c) -> TPersistent* { return c->GetFooter(); },
       [](TColumnEh* c) { c->GetFooter()->SetValue(u"x"); },
       [](TColumnEh* c) { return c->GetFooter()->GetValue() == u"x"; }, true},
      {"footers", [](TColumnEh* c) -> TPersistent* { return c->GetFooters(); },
       [](TColumnEh* c) { c->GetFooters()->Add(); },
       [](TColumnEh* c) { return c->GetFooters()->GetCount() == 1; }, true},
      {"lookup settings", [](TColumnEh* c) -> TPersistent* { return c->GetLookupParams(); },
       [](TColumnEh* c) { c->GetLookupParams()->SetKeyFieldNames(u"KIND"); },
       [](TColumnEh* c) { return c->GetLookupParams()->GetKeyFieldNames() == u"KIND"; }, true},
      {"filter condition", [](TColumnEh* c) -> TPersistent* { return c->GetSTFilter(); },
       [](TColumnEh* c) { c->GetSTFilter()->SetVisible(false); },
       [](TColumnEh* c) { return !c->GetSTFilter()->GetVisible(); }, false},
  };
  const auto made = [](TColumnEh* c) {
    std::vector<TPersistent*> parts;
    c->GetMadeParts(parts);
    return parts;
  };
  grid_->GetColumns()->SetState(csCustomized);
  TColumnEh* untouched = grid_->GetColumns()->Add();
  untouched->SetFieldName(u"KIND");
  grid_->Invalidate();
  grid_->Update();
  EXPECT_TRUE(made(untouched).empty()) << "laid out and painted";
  TColumnEh* fresh = grid_->GetColumns()->Add();
  fresh->Assign(untouched);
  EXPECT_TRUE(made(fresh).empty()) << "copied from a column that made nothing";
  for (const PartCase& c : cases) {
    SCOPED_TRACE(c.name);
    TColumnEh* set = grid_->GetColumns()->Add();
    c.set(set);
    // The part exists by now, so get returns it and adds nothing, whichever argument is evaluated
    // first.
    EXPECT_EQ(made(set), std::vector<TPersistent*>{c.get(set)});
    TColumnEh* copy = grid_->GetColumns()->Add();
    copy->Assign(set);
    // Counted before isSet, whose getter would make a part that the copy lacks.
    EXPECT_EQ(made(copy).size(), c.copied ? 1U : 0U);
    if (!c.copied) continue;
    EXPECT_TRUE(c.isSet(copy));
    // Remembered so that the last check can tell a part set back to its defaults from one deleted
    // and made anew.
    TPersistent* part = c.get(copy);
    copy->Assign(untouched);
    EXPECT_FALSE(c.isSet(copy)) << "the defaults replace the settings";
    EXPECT_EQ(made(copy), std::vector<TPersistent*>{part});
  }
  EXPECT_TRUE(made(untouched).empty()) << "a copy's source makes nothing";
}

// Columns' stored settings with their filter conditions: columns stored without one make none as the
// settings are written and read back; a column stored with one takes it.
TEST_F(DBGridModelTest, StoredSettingsMakeAFilterConditionOnlyWhereOneWasStored) {
  const TColumnEhSettingsKeeperOptions options{cskoColWidthsEh, cskoColSTFilterEh};
  TColumnEh* id = grid_->GetColumns()->GetColumn(0);
  TColumnEh* kind = grid_->GetColumns()->GetColumn(1);
  ASSERT_EQ(kind->GetFieldName(), u"KIND");
  TSettingsKeeperEh none;
  grid_->WriteSettings(&none, TDBGridEhSettingsKeeperOptions{}, options);
  grid_->ReadSettings(&none);
  // HasSTFilter asks without making a condition, whereas GetSTFilter would make one and spoil the
  // check.
  EXPECT_FALSE(id->HasSTFilter());
  EXPECT_FALSE(kind->HasSTFilter());
  kind->GetSTFilter()->SetExpressionStr(u"2");
  TSettingsKeeperEh one;
  grid_->WriteSettings(&one, TDBGridEhSettingsKeeperOptions{}, options);
  // With the live text cleared, the stored settings are the one place the 2 can come back from.
  kind->GetSTFilter()->SetExpressionStr(String());
  grid_->ReadSettings(&one);
  EXPECT_EQ(kind->GetSTFilterExpressionStr(), u"2");
}

// A column over a lookup field makes its lookup settings as it binds the field, and shows the names;
// a column over a plain field makes none.
TEST_F(DBGridModelTest, AColumnOverALookupFieldMakesItsLookupSettingsAsItBindsTheField) {
  auto* orders = new TTestDataSet(form_.get());
  orders->GetFieldDefs()->Add(u"N", ftInteger, 0, false);
  orders->GetFieldDefs()->Add(u"KIND", ftInteger, 0, false);
  orders->AddRow({1, 2});
  orders->AddRow({2, 3});
  // The two plain fields are created first and the lookup field joins after them. The columns
  // follow this order, N, KIND, KIND_NAME, so column 0 is a plain one and column 2 the lookup.
  for (const Char* name : {u"N", u"KIND"}) orders->GetFieldDefs()->Find(name)->CreateField(orders);
  auto* kindName = new TStringField(orders);
  kindName->SetFieldName(u"KIND_NAME");
  kindName->SetFieldKind(fkLookup);
  kindName->SetLookupDataSet(kinds_);
  kindName->SetKeyFields(u"KIND");
  kindName->SetLookupKeyFields(u"ID");
  kindName->SetLookupResultField(u"NAME");
  kindName->SetSize(20);
  kindName->SetDataSet(orders);
  orders->Open();
  TDataSource* source = nullptr;
  auto* grid = ShowGridOver(form_.get(), orders, &source);
  ASSERT_EQ(grid->GetColumns()->GetCount(), 3);
  TColumnEh* plain = grid->GetColumns()->GetColumn(0);
  TColumnEh* named = grid->GetColumns()->GetColumn(2);
  ASSERT_EQ(named->GetFieldName(), u"KIND_NAME");
  std::vector<TPersistent*> parts;
  plain->GetMadeParts(parts);
  EXPECT_TRUE(parts.empty());
  EXPECT_TRUE(named->LookupActive());
  EXPECT_EQ(grid->GetVisibleCellText(0, named), u"Краска");
  EXPECT_EQ(grid->GetVisibleCellText(1, named), u"Заготовка");
}

// Every visible row's lookup text matches its record after rows are inserted, deleted and moved by
// the table's sorting, also when the cache was filled before.
TEST_F(DBGridModelTest, LookupValuesFollowInsertedDeletedAndMovedRows) {
  TColumnEh* column = AddKindColumn();
  // The row count and the number of cached values are compared with the table first, so a row
  // added or dropped on one side shows before the texts are read.
  auto expectTexts = [&](const char* step) {
    const std::vector<int> ids = ViewIds();
    ASSERT_EQ(grid_->InstantReadRecordCount(), static_cast<Integer>(ids.size())) << step;
    ASSERT_EQ(column->GetDBLookupParams()->LookupValues().size(), ids.size()) << step;
    for (size_t r = 0; r < ids.size(); ++r) {
      // Kinds of changed records are set apart from KindOf below.
      const int kind = ids[r] % 10 == 5 ? 3 : KindOf(ids[r]);
      EXPECT_EQ(grid_->GetVisibleCellText(static_cast<Integer>(r), column), String(kKindNames[kind - 1]))
          << step << ", row " << r << ", ID " << ids[r];
    }
  };
  expectTexts("opened");
  struct Step {
    const char* what;
    std::function<void()> run;
  };
  // Each step works on the result of the one before. New and changed IDs end in 5 and have kind 3,
  // which is how expectTexts knows them, as KindOf(255) would give 2. ID 30 becomes 255 and lands
  // after 250, 280 becomes 45 and lands after 40, then 10 is deleted, 5 comes in at the top and
  // 300 is deleted, leaving 29 rows.
  const Step steps[] = {
      {"row moved down", [&] { ChangeId(30, 255, 3); }},
      {"row moved up", [&] { ChangeId(280, 45, 3); }},
      {"first row deleted",
       [&] {
         table_->First();
         table_->Delete();
       }},
      {"row inserted first",
       [&] {
         table_->Append();
         table_->SetFields({Variant(5), Variant(3)});
         table_->Post();
       }},
      {"last row deleted",
       [&] {
         table_->Last();
         table_->Delete();
       }},
  };
  for (const Step& s : steps) {
    s.run();
    ProcessPendingEvents();
    expectTexts(s.what);
  }
}

TEST_F(DBGridModelTest, ATypedKeyShowsItsLookupTextBeforeThePost) {
  TColumnEh* column = AddKindColumn();
  table_->SetRecNo(4);
  ProcessPendingEvents();
  // GetRow also counts the rows above the data, while GetVisibleCellText takes an index among the
  // data rows.
  const Integer row = grid_->GetRow() - grid_->TopDataOffset();
  EXPECT_EQ(grid_->GetVisibleCellText(row, column), String(kKindNames[KindOf(40) - 1]));
  table_->Edit();
  // Record 4 has ID 40 and kind 2, which becomes 2 % 3 + 1 = 3. The cell must go from Краска to
  // Заготовка while the edit is still open, and back after Cancel.
  table_->FieldByName(u"KIND")->SetAsInteger(KindOf(40) % 3 + 1);
  EXPECT_EQ(grid_->GetVisibleCellText(row, column), String(kKindNames[KindOf(40) % 3]));
  table_->Cancel();
  EXPECT_EQ(grid_->GetVisibleCellText(row, column), String(kKindNames[KindOf(40) - 1]));
}

TEST_F(DBGridModelTest, FittedRowsTakeTheHeightEachRecordAsksForAndFollowTheirRecords) {
  // In the initial table neighbours differ: 10 gives 26, 20 gives 32, 30 gives 38 and 40 gives 20,
  // so a height left on the wrong row is noticed.
  auto heightOf = [](int id) { return 20 + id / 10 % 4 * 6; };
  int asked = 0;
  grid_->OnGetRowHeight = [&](TObject*, Integer& height) {
    ++asked;
    // The height comes from the table's current field value, so it is right only if the table
    // stands on the row's record when the grid raises the event.
    height = heightOf(table_->FieldByName(u"ID")->GetAsInteger());
  };
  grid_->LayoutChanged();
  EXPECT_EQ(asked, 0) << "without fitting rows the event is not asked";
  for (Integer r = 0; r < 30; ++r)
    EXPECT_EQ(grid_->GetRowHeights(r + grid_->TopDataOffset()), grid_->GetStdDefaultRowHeight());

  TDBGridEhOptions options = grid_->GetOptionsEh();
  options.Include(dghAutoFitRowHeight);
  grid_->SetOptionsEh(options);
  auto expectHeights = [&](const char* step) {
    const std::vector<int> ids = ViewIds();
    ASSERT_EQ(grid_->GetRowCount() - grid_->TopDataOffset(), static_cast<Integer>(ids.size())) << step;
    for (size_t r = 0; r < ids.size(); ++r)
      EXPECT_EQ(grid_->GetRowHeights(static_cast<Integer>(r) + grid_->TopDataOffset()), heightOf(ids[r]))
          << step << ", row " << r;
  };
  expectHeights("fitted");
  // ID 20 asked for 32; as 215 it asks for 26 and sits after 210, so both the height and the place
  // change.
  ChangeId(20, 215, 1);
  expectHeights("moved");
  table_->First();
  table_->Delete();
  expectHeights("deleted");
  table_->Append();
  table_->SetFields({Variant(1), Variant(1)});
  table_->Post();
  expectHeights("inserted");
}

TEST_F(DBGridModelTest, EmptyingAndRefillingTheTableKeepsOneEmptyRow) {
  // With controls disabled the grid is not told of the single deletions and has to catch up with
  // the empty table once they are enabled again.
  table_->DisableControls();
  while (!table_->IsEmpty()) table_->Delete();
  table_->EnableControls();
  ProcessPendingEvents();
  EXPECT_EQ(grid_->GetRowCount() - grid_->TopDataOffset(), 1);
  table_->Append();
  table_->SetFields({Variant(7), Variant(1)});
  table_->Post();
  EXPECT_EQ(grid_->GetRowCount() - grid_->TopDataOffset(), 1) << "the empty row became the record's row";
  table_->Append();
  table_->SetFields({Variant(8), Variant(1)});
  table_->Post();
  EXPECT_EQ(grid_->GetRowCount() - grid_->TopDataOffset(), 2);
}

}  // namespace
