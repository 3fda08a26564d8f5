// The lookup grid and its drop-down box: heights of whole rows, the width that shows every column, the
// special row reached from the keyboard and standing for keys not in the list, typing that searches, and
// the box the axis grid's data-list drop-down gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "gridlib/lookups/DBLookupGridsEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/gridlib/lookups/PopupGridBoxChecks.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

// Tests a lookup grid inside its popup box, and a few standalone lookup grids, over small
// datasets. The fixture builds one chain: three items feed a data source, the source feeds the
// box, and the box supplies the inner grid that the tests drive. Most tests choose by key value,
// by a direct key call or by simulated mouse input, then compare the grid's key and text with the
// dataset's current record. Everything the tests create with the form as owner lives until the
// form is destroyed. Steps that must hold over other datasets too are called from the shared
// checks.
class LookupGridTest : public ::testing::Test {
 protected:
  // The item rows go in before the dataset opens, and the box learns its key and list fields
  // before it gets the list source. The box has no parent here, so HandleNeeded creates its window
  // explicitly; tests that measure or paint rely on that window.
  void SetUp() override {
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetBounds(0, 0, 420, 320);
    items_ = new TTestDataSet(form_.get());
    items_->GetFieldDefs()->Add(u"id", ftInteger);
    items_->GetFieldDefs()->Add(u"name", ftString, 30);
    items_->GetFieldDefs()->Add(u"code", ftString, 10);
    items_->AddRow({Variant(1), Variant(u"Болт"), Variant(u"B1")});
    items_->AddRow({Variant(2), Variant(u"Гайка"), Variant(u"G2")});
    items_->AddRow({Variant(3), Variant(u"Шайба"), Variant(u"S3")});
    items_->Open();
    source_ = new TDataSource(form_.get());
    source_->SetDataSet(items_);
    box_ = new TPopupDataGridBoxEh(form_.get());
    box_->SetKeyField(u"id");
    box_->SetListField(u"name;code");
    box_->SetListSource(source_);
    box_->HandleNeeded();
    box_->SetBounds(0, 0, 240, 100);
    grid_ = box_->GetInnerDataGrid();
  }
  // Destroying the form takes its owned components along, so the raw pointers below must not be
  // used after this.
  void TearDown() override { form_.reset(); }
  // Two orders of the items 2 and 3, not yet open.
  TTestDataSet* MakeOrders() {
    // Left closed so that a test can still create field objects on it: the lookup-field test does
    // that before opening. Order 10 points at item 2 and order 11 at item 3, which gives the keys
    // expected before and after Next.
    auto* orders = new TTestDataSet(form_.get());
    orders->GetFieldDefs()->Add(u"id", ftInteger);
    orders->GetFieldDefs()->Add(u"item", ftInteger);
    orders->AddRow({Variant(10), Variant(2)});
    orders->AddRow({Variant(11), Variant(3)});
    return orders;
  }
  // KeyDown takes the key by reference and may change it, hence the local copy. The call goes
  // straight to the grid, without focus or the message queue.
  void Press(Word key) {
    Word k = key;
    grid_->KeyDown(k, {});
  }

  std::unique_ptr<TForm> form_;
  // These four are plain pointers to objects held elsewhere: the first three are owned by the
  // form, and the grid is obtained from the box.
  TTestDataSet* items_ = nullptr;
  TDataSource* source_ = nullptr;
  TPopupDataGridBoxEh* box_ = nullptr;
  TPopupInnerDataGridEh* grid_ = nullptr;
};

TEST_F(LookupGridTest, BoxIsWholeRowsHighWithinOneAndAHundred) {
  // Requests outside 1 to 100 are clamped rather than refused: 0 and -5 become 1, 250 and 1000
  // become 100, and 3 passes unchanged.
  struct Case {
    Integer asked, rows;
  } cases[] = {{0, 1}, {-5, 1}, {3, 3}, {250, 100}, {1000, 100}};
  // The part of the box outside its client area does not depend on the row count, so it is read
  // once and added to each expected height.
  const Integer frame = box_->GetHeight() - box_->GetClientHeight();
  for (const Case& c : cases) {
    box_->SetRowCount(c.asked);
    EXPECT_EQ(box_->GetRowCount(), c.rows) << c.asked;
    EXPECT_EQ(box_->GetHeight(), grid_->CalcAutoHeightForRowCount(c.rows) + frame) << c.asked;
  }
  // An offered height is rounded down to whole rows, never below one.
  EXPECT_EQ(grid_->AdjustHeight(grid_->CalcAutoHeightForRowCount(4) + grid_->GetDataRowHeight() / 2),
            grid_->CalcAutoHeightForRowCount(4));
  // One pixel holds no whole row, so plain rounding down would give zero rows; the minimum of one
  // takes over.
  EXPECT_EQ(grid_->AdjustHeight(1), grid_->CalcAutoHeightForRowCount(1));
}

TEST_F(LookupGridTest, RowsFittedToTheirTextMakeTheBoxAsHighAsTheRowsThatExist) {
  InitializeMemTableEh();
  auto* table = new TMemTableEh(form_.get());
  table->GetFieldDefs()->Add(u"id", ftInteger);
  table->GetFieldDefs()->Add(u"name", ftString, 30);
  table->CreateDataSet();
  for (int id = 1; id <= 5; ++id) {
    table->Append();
    table->SetFields({Variant(id), Variant(String(u"Строка ") + IntToStr(id))});
    table->Post();
  }
  // Appending leaves the table on record 5; going back to the first lets the list start at its
  // top.
  table->First();
  auto* tableSource = new TDataSource(form_.get());
  tableSource->SetDataSet(table);
  // Each record asks for its own height, as wrapped text would.
  const auto heightOf = [](int id) { return 16 + id * 4; };
  // The handler is told no row number. It reads the id from the table's current record, so the
  // heights come out right only if the grid makes each record current before asking for its
  // height.
  grid_->OnGetRowHeight = [&](TObject*, Integer& height) {
    height = heightOf(table->FieldByName(u"id")->GetAsInteger());
  };
  box_->SetListField(u"name");
  box_->SetListSource(tableSource);
  // The option set is replaced as a whole. Row lines are not among the options, which is why the
  // expected heights add nothing between the rows.
  grid_->SetOptions({dlgColLinesEh, dlgAutoFitRowHeightEh});
  const Integer frame = box_->GetHeight() - box_->GetClientHeight();
  // Two separate edges are added to the rows: the box's frame around its client area and the
  // grid's own border within it.
  const Integer border = grid_->GetBorderHeight();
  box_->SetRowCount(3);
  EXPECT_EQ(box_->GetHeight(), frame + border + heightOf(1) + heightOf(2) + heightOf(3));
  // Twenty rows are asked for but five exist, so the rows take 140 pixels and no blank space is
  // reserved for the other fifteen.
  box_->SetRowCount(20);
  EXPECT_EQ(box_->GetHeight(),
            frame + border + heightOf(1) + heightOf(2) + heightOf(3) + heightOf(4) + heightOf(5))
      << "only the rows that exist count";
  // An offered height is kept as it is: fitted rows are no whole multiple of one height.
  EXPECT_EQ(grid_->AdjustHeight(101), 101);
}

TEST_F(LookupGridTest, WidthToFitCountsEveryColumnsLine) {
  ASSERT_EQ(grid_->GetColumns()->GetCount(), 2);
  auto column = [this](Integer i) { return static_cast<TColumnEh*>(grid_->GetColumns()->GetItem(i)); };
  // Explicit widths make the sum predictable: 100 + 80 = 180, plus one grid line for each of the
  // two columns.
  column(0)->SetWidth(100);
  column(1)->SetWidth(80);
  const Integer line = grid_->GetGridLineWidth();
  EXPECT_EQ(grid_->GetColumnsWidthToFit(), 180 + 2 * line);
  // A hidden column shows no width but keeps its line.
  column(1)->SetVisible(false);
  EXPECT_EQ(grid_->GetColumnsWidthToFit(), 100 + 2 * line);
}

TEST_F(LookupGridTest, ColumnSizedByTheUserWidensTheBoxAndKeepsTheOtherColumns) {
  box_->SetShowTitles(true);
  grid_->SetOptions({dlgColLinesEh, dlgColumnResizeEh});
  // With fitting on, the columns share the width of the box, so this is the mode in which widening
  // one column could shrink the other.
  grid_->SetLGAutoFitColWidths(true);
  box_->SetRowCount(3);
  // Pending work has to finish before the widths are read, because they are the baselines for
  // every comparison after the drag.
  ProcessPendingEvents();
  auto column = [this](Integer i) { return static_cast<TColumnEh*>(grid_->GetColumns()->GetItem(i)); };
  const Integer boxWidth = box_->GetWidth(), first = column(0)->GetWidth(), second = column(1)->GetWidth();
  // Titles are showing, so row 0 is the title row, and the indicator offset is the index of the
  // first data column.
  const TRect title = grid_->CellRect(grid_->GetIndicatorOffset(), 0, true);
  // The drag starts one pixel inside the title's right edge, where the column is grabbed for
  // sizing, and ends at Right + 39. That is a move of exactly 40 pixels, the gain expected of both
  // the column and the box.
  SendDrag(grid_, TPoint(title.Right - 1, title.Top + 5), grid_, TPoint(title.Right + 39, title.Top + 5));
  EXPECT_EQ(column(0)->GetWidth(), first + 40);
  EXPECT_EQ(column(1)->GetWidth(), second) << "the next column is not squeezed to pay for it";
  EXPECT_EQ(box_->GetWidth(), boxWidth + 40) << "the box widens by what the column gained";
  EXPECT_EQ(column(0)->GetInitWidth(), first + 40) << "a later fitting starts from the sized widths";
  EXPECT_EQ(column(1)->GetInitWidth(), second);
}

TEST_F(LookupGridTest, BoxDraggedSmallKeepsAScrollBarWideAndOneRowHigh) {
  TSpecRowEh* spec = grid_->GetSpecRow();
  for (const bool withSpec : {false, true}) {
    spec->SetVisible(withSpec);
    // CanResize takes both sizes by reference and corrects them in place. It returns true even for
    // a 1 by 1 request, so the corrected values, not the result, tell that the minimum was
    // applied. Both are reset on every pass because the call overwrites them.
    Integer width = 1, height = 1;
    EXPECT_TRUE(grid_->CanResize(width, height));
    EXPECT_EQ(width, 2 * GetSystemMetrics(SM_CXVSCROLL)) << withSpec;
    EXPECT_EQ(height, grid_->GetBorderHeight() + grid_->GetDataRowHeight() +
                          (withSpec ? grid_->GetSpecRowHeight() : 0))
        << withSpec;
  }
  // A size above the minimum is left to the box, which rounds it to whole rows.
  Integer width = 300, height = 157;
  EXPECT_TRUE(grid_->CanResize(width, height));
  EXPECT_EQ(width, 300);
  EXPECT_EQ(height, 157);
}

TEST_F(LookupGridTest, MovedColumnTakesItsSpecialCellAndTheListFieldsFollow) {
  grid_->SetKeyValue(Variant(2));
  TSpecRowEh* spec = grid_->GetSpecRow();
  // The semicolon separates the cells and the quotes protect the one inside, so this makes two
  // cells, "(нет)" and "a;b". Moving columns has to rewrite this text without splitting the second
  // cell.
  spec->SetCellsText(u"(нет);\"a;b\"");
  spec->SetVisible(true);
  auto column = [this](Integer i) { return static_cast<TColumnEh*>(grid_->GetColumns()->GetItem(i)); };
  TColumnEh* name = column(0);
  // Moving the name from place 0 to place 1 must carry three things with it: its entry in the list
  // field string, the index of the shown field and its cell of the special row.
  name->SetIndex(1);
  EXPECT_EQ(column(1), name) << "the moved column is the same object, not a rebuilt one";
  EXPECT_EQ(StringToUtf8(grid_->GetListField()), "code;name");
  EXPECT_EQ(grid_->GetListFieldIndex(), 1) << "the shown field keeps being the name";
  EXPECT_EQ(StringToUtf8(grid_->GetSelectedItem()), "Гайка");
  EXPECT_EQ(StringToUtf8(spec->GetCellText(0)), "a;b") << "a cell holding the separator stays whole";
  EXPECT_EQ(StringToUtf8(spec->GetCellText(1)), "(нет)");
  EXPECT_EQ(items_->FieldByName(u"name")->GetIndex(), 1) << "the list dataset keeps its field order";
  // Moving the other column back shifts the shown field's place by one.
  column(0)->SetIndex(1);
  EXPECT_EQ(StringToUtf8(grid_->GetListField()), "name;code");
  EXPECT_EQ(grid_->GetListFieldIndex(), 0);
  EXPECT_EQ(StringToUtf8(spec->GetCellText(1)), "a;b");
}

TEST_F(LookupGridTest, BoxTakesTheHeightTheGridWasSizedToAlone) {
  // Between the start and stop calls the grid is released from filling the box and placed at its
  // origin, so that a height can be set on it directly. Stopping reverses the dependence once: the
  // box takes the grid's height, then the grid is aligned to the box again.
  box_->StartInitSize();
  EXPECT_EQ(grid_->GetAlign(), alNone);
  EXPECT_EQ(grid_->GetLeft(), 0);
  EXPECT_EQ(grid_->GetTop(), 0);
  const Integer height = grid_->CalcAutoHeightForRowCount(5);
  grid_->SetHeight(height);
  box_->StopInitSize();
  EXPECT_EQ(box_->GetClientHeight(), height);
  EXPECT_EQ(grid_->GetAlign(), alClient);
  EXPECT_EQ(grid_->GetHeight(), height) << "the grid fills the box again";
}

TEST_F(LookupGridTest, KeysMoveTheChoiceAndTheSpecialRowStandsAboveTheList) {
  grid_->SetKeyValue(Variant(2));
  EXPECT_EQ(StringToUtf8(grid_->GetSelectedItem()), "Гайка");
  Press(VK_DOWN);
  EXPECT_EQ(grid_->GetKeyValue().AsInteger(), 3);
  // The choice is already on record 3, so another Down has nowhere to go and must neither wrap
  // round nor clear the key.
  Press(VK_DOWN);
  EXPECT_EQ(grid_->GetKeyValue().AsInteger(), 3) << "the last record stays chosen";
  Press(VK_HOME);
  EXPECT_EQ(grid_->GetKeyValue().AsInteger(), 1);

  TSpecRowEh* spec = grid_->GetSpecRow();
  // The text after the separator is empty, so only the first column's cell has words.
  spec->SetCellsText(u"(нет);");
  // No item has the key -1, so reading it back proves that the special row was chosen and not a
  // record.
  spec->SetValue(Variant(-1));
  spec->SetVisible(true);
  Press(VK_UP);
  EXPECT_EQ(grid_->GetKeyValue().AsInteger(), -1) << "up from the first record reaches the special row";
  EXPECT_TRUE(spec->GetSelected());
  EXPECT_EQ(StringToUtf8(grid_->GetSelectedItem()), "(нет)");
  Press(VK_DOWN);
  EXPECT_EQ(grid_->GetKeyValue().AsInteger(), 1);

  // A key the list lacks: the special row stands for it, or without that the list shows nothing chosen.
  grid_->SetKeyValue(Variant(99));
  EXPECT_TRUE(spec->GetSelected());
  spec->SetShowIfNotInKeyList(false);
  grid_->SetKeyValue(Variant(98));
  EXPECT_FALSE(spec->GetSelected());
  EXPECT_EQ(grid_->GetSelectedItem(), u"");
  // A key that is not found leaves the list on the record where the last Down put it.
  EXPECT_EQ(items_->RecNo(), 1);
}

TEST_F(LookupGridTest, SidewaysArrowsStepTheChoiceWhileTheColumnsFit) {
  // Three items are just enough for this check: Right goes from record 1 through 2 to 3 before
  // Left steps back.
  CheckSidewaysArrowsStepTheChoiceWhileTheColumnsFit(box_, items_);
}

TEST_F(LookupGridTest, SizingAColumnOutsideKeepsTheBoxOpen) {
  CheckSizingAColumnOutsideKeepsTheBoxOpen(box_);
}

// The same over the in-memory table.
TEST_F(LookupGridTest, OverTheInMemoryTableArrowsStepAndColumnSizingKeepsTheBoxOpen) {
  auto* table = new TMemTableEh(form_.get());
  table->GetFieldDefs()->Add(u"id", ftInteger);
  table->GetFieldDefs()->Add(u"name", ftWideString, 30);
  table->GetFieldDefs()->Add(u"code", ftWideString, 10);
  table->CreateDataSet();
  for (const auto& [id, name] : {std::pair{1, u"Болт"}, {2, u"Гайка"}, {3, u"Шайба"}})
    table->AppendRecord({Variant(id), Variant(String(name)), Variant(u"К" + IntToStr(id))});
  // Only the dataset behind the source changes. The box keeps its key and list field names, so the
  // new table has to offer id, name and code under the same names.
  source_->SetDataSet(table);
  ProcessPendingEvents();
  // This check goes first and restores the first column's width when done, but it leaves the
  // fitting of column widths switched off for the sizing check.
  CheckSidewaysArrowsStepTheChoiceWhileTheColumnsFit(box_, table);
  CheckSizingAColumnOutsideKeepsTheBoxOpen(box_);
}

TEST_F(LookupGridTest, SpecialRowStandsUnderTheTitlesWhenTheyShow) {
  grid_->SetKeyValue(Variant(2));
  TSpecRowEh* spec = grid_->GetSpecRow();
  spec->SetCellsText(u"(нет);");
  spec->SetValue(Variant(-1));
  spec->SetColor(clYellow);
  spec->SetVisible(true);
  box_->SetShowTitles(true);
  // The rows are counted with the titles and the special row already showing, so the box has to
  // find room for both besides the three data rows.
  box_->SetRowCount(3);
  ProcessPendingEvents();
  EXPECT_EQ(grid_->GetVisibleRowCount(), 3) << "titles and the special row above three whole rows";
  const auto centre = [](const TRect& r) { return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2); };
  // With titles on, row 0 is the title and row 1 the special row; without them the special row
  // itself is row 0.
  const TPoint title = centre(grid_->CellRect(0, 0, true));
  const TPoint specCell = centre(grid_->CellRect(0, 1, true));
  EXPECT_FALSE(grid_->SpecRowAt(title.X, title.Y));
  ASSERT_TRUE(grid_->SpecRowAt(specCell.X, specCell.Y));
  const std::unique_ptr<TBitmap> shot = CaptureControl(grid_);
  // Right in the first cell, clear of its text.
  const Integer x = grid_->CellRect(0, 1, false).Right - 3;
  EXPECT_EQ(PixelAt(shot.get(), x, specCell.Y), clYellow) << "the special row is painted with its colour";
  EXPECT_NE(PixelAt(shot.get(), x, title.Y), clYellow) << "the titles stay titles";

  SendMouseDown(grid_, mbLeft, specCell);
  SendMouseUp(grid_, mbLeft, specCell);
  EXPECT_EQ(grid_->GetKeyValue().AsInteger(), -1);
  EXPECT_EQ(StringToUtf8(grid_->GetSelectedItem()), "(нет)");
  Press(VK_DOWN);
  EXPECT_EQ(grid_->GetKeyValue().AsInteger(), 1);
  Press(VK_UP);
  EXPECT_EQ(grid_->GetKeyValue().AsInteger(), -1) << "up from the first record reaches it";
  // A click on the titles chooses nothing.
  SendMouseDown(grid_, mbLeft, title);
  // The key was already -1 before this click, so the expectation is that nothing changed, not that
  // the titles choose the special row.
  SendMouseUp(grid_, mbLeft, title);
  EXPECT_EQ(grid_->GetKeyValue().AsInteger(), -1);
}

TEST_F(LookupGridTest, TypingFindsTheFirstNameBeginningWithTheLetters) {
  grid_->SetKeyValue(Variant(1));
  Char key = u'ш';
  // The typed letter is lower case and the name is "Шайба", so the search ignores case.
  grid_->KeyPress(key);
  EXPECT_EQ(grid_->GetKeyValue().AsInteger(), 3);
  EXPECT_EQ(StringToUtf8(grid_->GetSearchText()), "ш");
  key = u'x';
  grid_->KeyPress(key);
  EXPECT_EQ(grid_->GetKeyValue().AsInteger(), 3) << "no name continues so: the choice stays";
  key = u'\b';
  // A single backspace is enough to empty the search text, even though two letters were typed.
  grid_->KeyPress(key);
  EXPECT_EQ(grid_->GetSearchText(), u"");
}

TEST_F(LookupGridTest, BoundGridFollowsTheRecordAndWritesTheChosenKey) {
  TTestDataSet* orders = MakeOrders();
  orders->Open();
  auto* ordersSource = new TDataSource(form_.get());
  ordersSource->SetDataSet(orders);
  auto* grid = new TDBLookupGridEh(form_.get());
  grid->SetParent(form_.get());
  grid->SetBounds(10, 10, 200, 120);
  grid->SetListSource(source_);
  grid->SetKeyField(u"id");
  grid->SetListField(u"name");
  // The grid now has two sources: the list source supplies the rows to choose from, and this one
  // supplies the record whose item field holds the key.
  grid->SetDataFieldSource(ordersSource);
  grid->SetDataField(u"item");
  form_->Show();
  ProcessPendingEvents();
  EXPECT_EQ(StringToUtf8(grid->GetSelectedItem()), "Гайка");
  orders->Next();
  EXPECT_EQ(grid->GetKeyValue().AsInteger(), 3) << "the key follows the record";
  // Up goes from key 3 to key 2. The choice puts the orders into edit state and changes the field
  // but posts nothing, so Cancel can take it back.
  SendKey(grid, VK_UP);
  EXPECT_EQ(orders->GetState(), dsEdit);
  EXPECT_EQ(orders->FieldByName(u"item")->GetAsInteger(), 2) << "the chosen key is written into the field";
  // Cancelling restores 3 in the field, and the grid must follow that change as it follows a move
  // to another record.
  orders->Cancel();
  EXPECT_EQ(grid->GetKeyValue().AsInteger(), 3);
  // A field that may not change keeps the grid from choosing.
  orders->FieldByName(u"item")->SetReadOnly(true);
  SendKey(grid, VK_UP);
  EXPECT_EQ(orders->GetState(), dsBrowse);
  EXPECT_EQ(grid->GetKeyValue().AsInteger(), 3);
}

TEST_F(LookupGridTest, StandaloneGridOverALookupFieldTakesItsListAndWritesItsKeyField) {
  TTestDataSet* orders = MakeOrders();
  // The lookup field is added as a field object of its own, so the two stored fields get objects
  // as well, all before the dataset opens.
  for (const Char* name : {u"id", u"item"}) orders->GetFieldDefs()->Find(name)->CreateField(form_.get());
  auto* itemName = new TStringField(form_.get());
  itemName->SetFieldName(u"item_name");
  // The field stores nothing: its value is found by matching item against the items' id and taking
  // the name. Order 10 has item 2, so it reads "Гайка".
  itemName->SetFieldKind(fkLookup);
  itemName->SetLookupDataSet(items_);
  itemName->SetKeyFields(u"item");
  itemName->SetLookupKeyFields(u"id");
  itemName->SetLookupResultField(u"name");
  itemName->SetDataSet(orders);
  orders->Open();
  auto* ordersSource = new TDataSource(form_.get());
  ordersSource->SetDataSet(orders);
  auto* grid = new TDBLookupGridEh(form_.get());
  grid->SetParent(form_.get());
  grid->SetBounds(10, 10, 200, 120);
  grid->SetListField(u"code");
  grid->SetDataFieldSource(ordersSource);
  grid->SetDataField(u"item_name");
  form_->Show();
  ProcessPendingEvents();
  ASSERT_TRUE(grid->GetLookupMode());
  // Both properties stay empty although the list is active, because the key and the rows come from
  // the lookup field.
  EXPECT_EQ(grid->GetKeyField(), u"");
  EXPECT_EQ(grid->GetListSource(), nullptr);
  ASSERT_TRUE(grid->GetListActive());
  // The lookup field's result comes first, before the fields ListField names.
  ASSERT_EQ(grid->GetListFields().size(), 2u);
  EXPECT_EQ(grid->GetListFields()[0]->GetFieldName(), u"name");
  EXPECT_EQ(StringToUtf8(grid->GetSelectedItem()), "Гайка");
  // Both setters must raise an error in lookup mode. Wrapping them in std::function gives the two
  // different lambdas one type, so that a single loop can run them.
  for (auto change : {std::function<void()>([grid] { grid->SetKeyField(u"code"); }),
                      std::function<void()>([grid, this] { grid->SetListSource(source_); })}) {
    try {
      change();
      // Reached only when the setter did not throw; an exception of another type leaves the loop
      // and fails the test as well.
      ADD_FAILURE() << "the lookup field's settings cannot be changed";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), u"Property already defined by lookup field");
    }
  }
  // Down moves from item 2 to item 3. The grid is bound to item_name, but what changes is item,
  // the field that the lookup matches on.
  SendKey(grid, VK_DOWN);
  EXPECT_EQ(orders->FieldByName(u"item")->GetAsInteger(), 3) << "the key goes into the lookup's key field";
  EXPECT_EQ(StringToUtf8(grid->GetSelectedItem()), "Шайба");
  orders->Cancel();
  // Another data field leaves lookup mode: the grid is a plain list again, without a list source.
  grid->SetDataField(u"item");
  EXPECT_FALSE(grid->GetLookupMode());
  EXPECT_FALSE(grid->GetListActive());
  grid->SetListSource(source_);
  grid->SetKeyField(u"id");
  // The cancelled edit left the record at key 2. ListField still says code, and with no lookup
  // result placed before it the code is the text shown.
  EXPECT_EQ(StringToUtf8(grid->GetSelectedItem()), "G2") << "the record's key 2 shows its code";
}

TEST_F(LookupGridTest, ARowCountSetBeforeTheWindowHoldsOnceItExists) {
  // Nine more rows make twelve. The check needs at least ten, because it pages down by eight from
  // record 1 and expects to land on record 9.
  for (int id = 4; id <= 12; ++id)
    items_->AddRow({Variant(id), Variant(u"Деталь " + IntToStr(id)), Variant(u"D" + IntToStr(id))});
  CheckARowCountSetBeforeTheWindowHoldsOnceItExists(form_.get(), source_, u"id", u"name");
}

TEST_F(LookupGridTest, AxisGridDataListIsAPopupDataGridBox) {
  auto* grid = new TDBGridEh(form_.get());
  auto* column = static_cast<TColumnEh*>(grid->GetColumns()->Add());
  // The column is asked for its list box without any data or window, so only the type of the box
  // is tested here.
  EXPECT_NE(dynamic_cast<TPopupDataGridBoxEh*>(column->GetDataListBox()), nullptr);
}

}  // namespace

namespace {

// Each column's cell of the special row: its own text and colour where set, the row's where not; the
// row standing for the key is painted in the selection's colours.
TEST_F(LookupGridTest, SpecialRowCellsTakeTheirColumnsOwnTextAndColour) {
  grid_->SetKeyValue(Variant(2));
  TSpecRowEh* spec = grid_->GetSpecRow();
  spec->SetCellsText(u"(нет);-");
  spec->SetValue(Variant(-1));
  spec->SetColor(clYellow);
  spec->SetVisible(true);
  ProcessPendingEvents();
  // Returns the special cell held by the column object itself, which is separate from the cell
  // text held by the row.
  auto cell = [this](Integer i) {
    return static_cast<TDBLookupGridColumnEh*>(grid_->GetColumns()->GetItem(i))->GetSpecCell();
  };
  EXPECT_EQ(StringToUtf8(cell(0)->GetText()), "(нет)") << "unset, the row's cell text at the column";
  EXPECT_EQ(cell(1)->GetColor(), clYellow);
  // From here the second column overrides the row: its colour and text win in its own cell, while
  // the row's yellow and "-" remain underneath.
  cell(1)->SetColor(clAqua);
  cell(1)->SetText(u"код?");
  EXPECT_EQ(StringToUtf8(cell(1)->GetText()), "код?");
  EXPECT_EQ(StringToUtf8(spec->GetCellText(1)), "-") << "the row keeps its own text";
  // A cell's colour is the one that fills most of its shown part: a single pixel may be a glyph's edge,
  // wherever the face in use starts its first letter.
  const auto fill = [this](TBitmap* shot, const TRect& cell) {
    std::map<TColor, Integer> counts;
    // Cells are cut off at the client width, since a column may reach past what the grid shows and
    // the picture holds.
    for (Integer y = cell.Top; y < cell.Bottom; ++y)
      for (Integer x = cell.Left; x < std::min(cell.Right, grid_->GetClientWidth()); ++x)
        ++counts[PixelAt(shot, x, y)];
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
  };
  // No titles in this test, so row 0 is the special row and row 1 the first list row.
  const TRect first = grid_->CellRect(0, 0, true), second = grid_->CellRect(1, 0, true);
  std::unique_ptr<TBitmap> shot = CaptureControl(grid_);
  EXPECT_EQ(fill(shot.get(), first), clYellow);
  EXPECT_EQ(fill(shot.get(), second), clAqua);

  // Home goes to the first record, and only from there does Up enter the special row.
  Word key = VK_HOME;
  grid_->KeyDown(key, {});
  key = VK_UP;
  grid_->KeyDown(key, {});
  ASSERT_TRUE(spec->GetSelected());
  ProcessPendingEvents();
  shot = CaptureControl(grid_);
  // The selection colour is taken from the picture instead of being named, so the comparisons
  // below do not depend on the look in use.
  const TColor selection = fill(shot.get(), second);
  EXPECT_NE(selection, clAqua) << "the selected special row is highlighted over its cells' own colours";
  const TRect dataCell = grid_->CellRect(1, 1, true);
  EXPECT_NE(fill(shot.get(), dataCell), selection) << "no list row is chosen while the special row is";
  // Down leaves the special row for the first record, so the same data cell that was plain a
  // moment ago must now have the selection colour, and the special cell must return to its own
  // aqua.
  key = VK_DOWN;
  grid_->KeyDown(key, {});
  ProcessPendingEvents();
  shot = CaptureControl(grid_);
  EXPECT_EQ(fill(shot.get(), dataCell), selection) << "the chosen list row takes the selection's look";
  EXPECT_EQ(fill(shot.get(), second), clAqua);

  // Copying a column takes its special cell along.
  TDBLookupGridColumnEh copy(nullptr);
  copy.Assign(static_cast<TDBLookupGridColumnEh*>(grid_->GetColumns()->GetItem(1)));
  EXPECT_EQ(StringToUtf8(copy.GetSpecCell()->GetText()), "код?");
  EXPECT_EQ(copy.GetSpecCell()->GetColor(), clAqua);
  // No image was ever set on the source cell, and -1 is how that reads after copying.
  EXPECT_EQ(copy.GetSpecCell()->GetImageIndex(), -1);
}

}  // namespace

namespace {

// A read-only grid is the data side's: keys choose nothing and the link writes nothing.
TEST_F(LookupGridTest, ReadOnlyGridChoosesNothing) {
  grid_->SetKeyValue(Variant(2));
  grid_->SetReadOnly(true);
  Press(VK_DOWN);
  EXPECT_EQ(grid_->GetKeyValue().AsInteger(), 2);
  // The same key press works once the flag is off, which shows that the flag alone held the choice
  // at 2.
  grid_->SetReadOnly(false);
  Press(VK_DOWN);
  EXPECT_EQ(grid_->GetKeyValue().AsInteger(), 3);
}

}  // namespace
