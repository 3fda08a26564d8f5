// The pivot tool box beside a pivot grid: its lists show the definition, a field dragged with the mouse
// from one list to another moves between the rows, the columns and the values, and the grid, rebuilt
// on the change as an application does, shows the new layout; a title dragged off the grid leaves it.
#include <gtest/gtest.h>

#include "gridlib/grids/GridToolCtrlsEh.h"
#include "gridlib/pivot/PivotGridsEh.h"
#include "gridlib/pivot/PivotToolCtrlsEh.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/testing/TestSupport.h"
#include "tests/gridlib/pivot/PivotFixture.h"

namespace {

class PivotToolBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTestApplication();
    table_ = std::make_unique<TMemTableEh>(nullptr);
    table_->GetFieldDefs()->Add(u"Region", ftWideString, 20);
    table_->GetFieldDefs()->Add(u"Kind", ftWideString, 20);
    table_->GetFieldDefs()->Add(u"Qty", ftInteger);
    table_->CreateDataSet();
    const std::tuple<const char16_t*, const char16_t*, int> rows[] = {
        {u"north", u"a", 3}, {u"north", u"b", 4}, {u"south", u"a", 1}, {u"west", u"b", 8}};
    for (const auto& [region, kind, qty] : rows)
      table_->AppendRecord({Variant(region), Variant(kind), Variant(qty)});
    source_ = std::make_unique<TPivotDataSourceEh>(nullptr);
    source_->SetDataSet(table_.get());
    source_->GetPivotFields()->RebuildPivotFields();
    source_->GetRowFields()->Add(u"Region");
    source_->GetColumnFields()->Add(u"Kind");
    AddValue(source_.get(), u"Qty", svtSumEh);
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetBounds(0, 0, 800, 500);
    grid_ = new TPivotGridEh(form_.get());
    grid_->SetParent(form_.get());
    grid_->SetBounds(0, 0, 540, 480);
    box_ = new TPivotGridToolBoxEh(form_.get());
    box_->SetParent(form_.get());
    box_->SetBounds(550, 0, 230, 480);
    grid_->SetPivotDataSource(source_.get());
    box_->SetPivotDataSource(source_.get());
    // As an application does: a layout changed in the tool box is built at once.
    grid_->OnGridDefinitionChanged = [this](TObject*) { ++rebuilds_; };
    form_->Show();
    source_->LoadAndBuildPivotData();
    ProcessPendingEvents();
  }
  void TearDown() override {
    form_.reset();
    source_.reset();
  }
  static std::vector<String> Entries(TCustomPivotGridFieldsEh* list) {
    std::vector<String> entries;
    for (Integer i = 0; i < list->EntryCount(); ++i) entries.push_back(list->EntryDisplayText(i));
    return entries;
  }
  // Drags entry `index` of one list with the mouse to the upper or lower half of entry `at` of another
  // (below the last entry when `at` is past the end), then builds when the definition changed.
  void DragEntry(TCustomPivotGridFieldsEh* from, Integer index, TCustomPivotGridFieldsEh* to, Integer at,
                 bool lowerHalf = false) {
    const TRect src = from->EntryRect(index);
    TPoint target(10, 4);
    if (at < to->EntryCount()) {
      const TRect r = to->EntryRect(at);
      target = TPoint(10, lowerHalf ? r.Bottom - 2 : r.Top + 2);
    } else if (to->EntryCount() > 0) {
      target = TPoint(10, to->EntryRect(to->EntryCount() - 1).Bottom + 4);
    }
    SendDrag(from, TPoint(10, (src.Top + src.Bottom) / 2), to, target, 12);
    ProcessPendingEvents();
    if (rebuilds_ > 0) {
      rebuilds_ = 0;
      source_->BuildPivotData();
      ProcessPendingEvents();
    }
  }
  String FieldTitleAt(Integer col, Integer row) {
    TPivotCellEh* cell = grid_->VisCell(col, row);
    return cell ? VarToStr(cell->Value) : String();
  }

  std::unique_ptr<TMemTableEh> table_;
  std::unique_ptr<TPivotDataSourceEh> source_;
  std::unique_ptr<TForm> form_;
  TPivotGridEh* grid_ = nullptr;
  TPivotGridToolBoxEh* box_ = nullptr;
  int rebuilds_ = 0;
};

TEST_F(PivotToolBoxTest, ListsShowTheDefinitionAndAToolBoxWithoutASourceIsEmpty) {
  EXPECT_EQ(Entries(box_->GetFieldList()), (std::vector<String>{u"Region", u"Kind", u"Qty"}));
  EXPECT_EQ(Entries(box_->GetRowsList()), std::vector<String>{u"Region"});
  EXPECT_EQ(Entries(box_->GetColsList()), std::vector<String>{u"Kind"});
  EXPECT_EQ(Entries(box_->GetValsList()), std::vector<String>{u"Qty (Сумма)"});
  // The three lists stand under their labels, one below the other.
  EXPECT_LT(box_->GetRowsList()->GetTop(), box_->GetColsList()->GetTop());
  EXPECT_LT(box_->GetColsList()->GetTop(), box_->GetValsList()->GetTop());
  EXPECT_GT(box_->GetValsList()->GetHeight(), 0);
  TPivotGridToolBoxEh alone(nullptr);
  EXPECT_EQ(alone.GetColumnFields(), nullptr);
  EXPECT_EQ(alone.GetRowFields(), nullptr);
  EXPECT_EQ(alone.GetValueFieldsInfo(), nullptr);
  for (TCustomPivotGridFieldsEh* list :
       {alone.GetFieldList(), alone.GetRowsList(), alone.GetColsList(), alone.GetValsList()})
    EXPECT_EQ(list->EntryCount(), 0);
  // A freed data source leaves the tool box detached and empty.
  box_->SetPivotDataSource(nullptr);
  TPivotDataSourceEh other(nullptr);
  other.SetDataSet(table_.get());
  other.GetPivotFields()->RebuildPivotFields();
  alone.SetPivotDataSource(&other);
  EXPECT_EQ(alone.GetFieldList()->EntryCount(), 3);
}

TEST_F(PivotToolBoxTest, FreeingTheDataSourceDetachesTheToolBox) {
  grid_->SetPivotDataSource(nullptr);
  source_.reset();
  EXPECT_EQ(box_->GetPivotDataSource(), nullptr);
  EXPECT_EQ(box_->GetRowsList()->EntryCount(), 0);
}

// Region dragged from the rows to the columns and Kind back to the rows: the grid shows the transposed
// layout; the entries follow the definition at every step.
TEST_F(PivotToolBoxTest, DraggingEntriesMovesFieldsBetweenTheAxesAndTheGridFollows) {
  ASSERT_EQ(FieldTitleAt(0, grid_->StartDataRow() - 1), u"Region");
  DragEntry(box_->GetRowsList(), 0, box_->GetColsList(), 1);
  EXPECT_EQ(source_->GetRowFields()->GetCount(), 0);
  ASSERT_EQ(source_->GetColumnFields()->GetCount(), 2);
  EXPECT_EQ(source_->GetColumnFields()->Get(1), u"Region");
  EXPECT_EQ(Entries(box_->GetColsList()), (std::vector<String>{u"Kind", u"Region"}));
  EXPECT_TRUE(Entries(box_->GetRowsList()).empty());
  DragEntry(box_->GetColsList(), 0, box_->GetRowsList(), 0);
  EXPECT_EQ(Entries(box_->GetRowsList()), std::vector<String>{u"Kind"});
  EXPECT_EQ(Entries(box_->GetColsList()), std::vector<String>{u"Region"});
  // Rebuilt: Kind down the left, Region across the top.
  EXPECT_EQ(FieldTitleAt(0, grid_->StartDataRow() - 1), u"Kind");
  EXPECT_EQ(FieldTitleAt(grid_->ActualRowFldsCount(), 0), u"Region");
  EXPECT_EQ(grid_->GetArray().RowsAxisTree()->FlatListCount(), 2);
  EXPECT_EQ(grid_->GetArray().ColsAxisTree()->FlatListCount(), 3);
}

TEST_F(PivotToolBoxTest, ValuesComeFromTheFieldListAndLeaveToIt) {
  // Qty twice onto the value list: two definitions of the same field.
  DragEntry(box_->GetFieldList(), 2, box_->GetValsList(), 1);
  ASSERT_EQ(source_->GetValueFieldDefs()->GetCount(), 2);
  DragEntry(box_->GetFieldList(), 2, box_->GetValsList(), 0);
  ASSERT_EQ(source_->GetValueFieldDefs()->GetCount(), 3);
  EXPECT_EQ(grid_->GetArray().ValueCount(), 3);
  // A value entry dragged onto the list of all fields goes.
  DragEntry(box_->GetValsList(), 1, box_->GetFieldList(), 0);
  EXPECT_EQ(source_->GetValueFieldDefs()->GetCount(), 2);
  EXPECT_EQ(Entries(box_->GetValsList()).size(), 2U);
  // A row entry dragged there leaves the rows; the field list itself keeps every field.
  DragEntry(box_->GetRowsList(), 0, box_->GetFieldList(), 0);
  EXPECT_EQ(source_->GetRowFields()->GetCount(), 0);
  EXPECT_EQ(Entries(box_->GetFieldList()).size(), 3U);
}

// The tool box refills its value list from every definition whenever the collection tells of a change:
// a definition deleted must be gone by then, not half-destroyed in the list.
TEST_F(PivotToolBoxTest, ADeletedValueDefinitionIsGoneWhenTheToolBoxHearsOfIt) {
  TValueFieldsCollectionEh* defs = source_->GetValueFieldDefs();
  DragEntry(box_->GetFieldList(), 2, box_->GetValsList(), 1);
  ASSERT_EQ(defs->GetCount(), 2);
  const TCollectionChangeEventEh sourceHandler = defs->OnChangeNotification;
  auto restore = MakeScopeExit([&] { defs->OnChangeNotification = sourceHandler; });
  Integer halfGone = 0;
  defs->OnChangeNotification = [&](TCollection* sender, TCollectionItem* item,
                                   TCollectionNotification action) {
    for (int i = 0; i < defs->GetCount(); ++i)
      if (dynamic_cast<TPivotFieldValueInfoEh*>(defs->GetItem(i)) == nullptr) ++halfGone;
    sourceHandler(sender, item, action);
  };
  defs->Delete(0);
  EXPECT_EQ(halfGone, 0);
  EXPECT_EQ(Entries(box_->GetValsList()).size(), 1U);
}

// The insertion marker stands right under the cursor: the drop still belongs to the list beneath it,
// also when the marker is the newest window of the program.
TEST_F(PivotToolBoxTest, TheInsertionMarkerUnderTheCursorLeavesTheDropToTheList) {
  TCustomPivotGridFieldsEh* vals = box_->GetValsList();
  const TRect r = vals->EntryRect(0);
  const TPoint cursor = vals->ClientToScreen(TPoint(10, r.Top + 2));
  TGridMoveLineEh marker(nullptr);
  marker.StartShow(vals->ClientToScreen(TPoint(0, r.Top)), false, vals->GetClientWidth(), vals);
  ProcessPendingEvents();
  ASSERT_TRUE(marker.GetShowing());
  EXPECT_EQ(FindDragTarget(cursor, false), vals);
  DragEntry(box_->GetFieldList(), 2, vals, 0);
  EXPECT_EQ(source_->GetValueFieldDefs()->GetCount(), 2);
  EXPECT_EQ(Entries(vals).front(), u"Qty (Сумма)");
}

TEST_F(PivotToolBoxTest, AGridTitleDroppedOnTheToolBoxLeavesTheLayoutAndRebuilds) {
  TPivotCellEh* regionTitle = grid_->VisCell(0, grid_->StartDataRow() - 1);
  ASSERT_EQ(regionTitle->CelType, sctFieldNameForRowEh);
  TPivotGridDrabObj fromGrid(grid_);
  fromGrid.FDragCell = regionTitle;
  fromGrid.FPivotField = regionTitle->PivotField;
  fromGrid.FPivotFieldName = u"Region";
  ASSERT_TRUE(box_->GetValsList()->DropAt(&fromGrid, 0));
  EXPECT_EQ(source_->GetRowFields()->GetCount(), 0);
  EXPECT_EQ(source_->GetActualRowFlds()->IndexOf(u"Region"), -1) << "rebuilt at once";
  EXPECT_NE(FieldTitleAt(0, grid_->StartDataRow() - 1), u"Region");
  // Without row fields a column title may not leave: the grid would lose both axes.
  TPivotCellEh* kindTitle = nullptr;
  for (Integer col = 0; col < grid_->GetArray().VisColCount() && !kindTitle; ++col)
    for (Integer row = 0; row < grid_->StartDataRow() && !kindTitle; ++row)
      if (TPivotCellEh* cell = grid_->VisCell(col, row); cell && cell->CelType == sctFieldNameForColEh)
        kindTitle = cell;
  ASSERT_NE(kindTitle, nullptr);
  TPivotGridDrabObj column(grid_);
  column.FDragCell = kindTitle;
  column.FPivotField = kindTitle->PivotField;
  column.FPivotFieldName = u"Kind";
  EXPECT_FALSE(box_->GetRowsList()->CanAccept(&column));
  EXPECT_FALSE(box_->GetRowsList()->DropAt(&column, 0));
  EXPECT_EQ(source_->GetColumnFields()->GetCount(), 1);
}

// A field carried over the list of all fields shows the drop-to-garbage cursor: there it leaves the
// layout. Over the axis lists and where the drop is refused the usual cursors show.
TEST_F(PivotToolBoxTest, OverTheListOfAllFieldsTheDragShowsTheGarbageCursor) {
  TPivotGridDrabObj obj(box_->GetRowsList());
  const TCursor garbage = PivotDropToGarbageCursorEh();
  EXPECT_NE(garbage, box_->GetRowsList()->GetDragCursor());
  obj.SetDragTarget(box_->GetFieldList());
  EXPECT_EQ(obj.GetDragCursor(true, 5, 5), garbage);
  EXPECT_EQ(obj.GetDragCursor(false, 5, 5), crNoDrop);
  obj.SetDragTarget(box_->GetColsList());
  EXPECT_EQ(obj.GetDragCursor(true, 5, 5), box_->GetRowsList()->GetDragCursor());
  obj.SetDragTarget(grid_);
  EXPECT_EQ(obj.GetDragCursor(true, 5, 5), box_->GetRowsList()->GetDragCursor());
}

// The lists are data grids over tables of their entries: text and object per entry, a placeholder
// without object. Moving the second of three column fields to the end leaves it current in the column
// list; the same move in the row list keeps the current entry where it was.
TEST_F(PivotToolBoxTest, ListsAreTablesOfEntriesAndAMovedColumnStaysCurrent) {
  TCustomPivotGridFieldsEh* fields = box_->GetFieldList();
  ASSERT_NE(fields->GetDataTable()->FindField(u"StringField"), nullptr);
  EXPECT_EQ(fields->GetDataTable()->GetRecordCount(), 3);
  EXPECT_EQ(fields->EntryObject(2), source_->GetPivotFields()->FindFieldByName(u"Qty"));
  EXPECT_EQ(box_->GetValsList()->EntryObject(0), source_->GetValueFieldDefs()->GetPivotFieldValueInfo(0));
  // A name that no pivot field has is listed as it is, without object.
  source_->GetRowFields()->Add(u"Missing");
  ASSERT_EQ(box_->GetRowsList()->EntryCount(), 2);
  EXPECT_EQ(box_->GetRowsList()->EntryText(1), u"Missing");
  EXPECT_EQ(box_->GetRowsList()->EntryObject(1), nullptr);
  source_->GetRowFields()->Delete(1);

  for (const bool columns : {true, false}) {
    TStringList* axis = columns ? source_->GetColumnFields() : source_->GetRowFields();
    TCustomPivotGridFieldsEh* list = columns ? box_->GetColsList() : box_->GetRowsList();
    source_->GetColumnFields()->Clear();
    source_->GetRowFields()->Clear();
    for (const char16_t* name : {u"Region", u"Kind", u"Qty"}) axis->Add(name);
    list->SetCurrentEntry(0);
    std::unique_ptr<TPivotGridDrabObj> obj(list->CreateDragObjectFor(1));
    EXPECT_TRUE(list->DropAt(obj.get(), 3));
    EXPECT_EQ(Entries(list), (std::vector<String>{u"Region", u"Qty", u"Kind"}));
    EXPECT_EQ(list->GetCurrentEntry(), columns ? 2 : 0) << (columns ? "columns" : "rows");
  }
}

}  // namespace
