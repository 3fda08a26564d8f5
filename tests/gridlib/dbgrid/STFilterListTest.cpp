// The filter row's drop-down list: its command lines and values, ticks by Ctrl+Space and by mouse,
// and the commands run when the list closes with Enter.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gridlib/dbgrid/DBGridFilterListItemsEh.h"
#include "gridlib/dbgrid/InplaceFilterEditEh.h"
#include "gridlib/memtable/GridDataSetFeaturesEh.h"
#include "platform/controls/Messages.h"
#include "platform/data/DataSource.h"
#include "tests/gridlib/dbgrid/DBGridTestSupport.h"
#include "tests/gridlib/dbgrid/STFilterTestSupport.h"

namespace {

// Checks what the filter cell's drop-down list offers and what choosing from it does to the
// column's condition and to the visible records. Tests open the list through Open, address its
// lines by text, and send keys to the editor or mouse messages to the list grid. Results are read
// at separate stages: Condition gives the stored condition, the editor gives its own text, and the
// filtered ids show what has been applied, because a condition can change well before the table is
// filtered. Lines are looked up by text because the commands ahead of the values vary with instant
// apply and sort marking.
class STFilterListTest : public STFilterGridTest {
 protected:
  void SetUp() override {
    STFilterGridTest::SetUp();
    ShowFilterRow();
  }
  TInplaceFilterEditEh* Editor() { return grid_->GetFilterEdit(); }
  // Opens the list of the field's filter cell.
  void Open(const char16_t* field) {
    // Editing must start before DropDown, since the list belongs to the cell being edited.
    // StartFilterEdit takes the column's index among the grid's columns, not a grid cell
    // coordinate.
    grid_->StartFilterEdit(ColumnByField(grid_, field)->GetIndex());
    Editor()->DropDown();
    // A fatal assertion leaves only this helper, and it needs a function that returns void.
    ASSERT_TRUE(Editor()->GetListVisible());
  }
  // Copies the item texts as UTF-8, so they compare with plain literals. Positions in the result
  // are the item indexes of the list, commands included.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    TStrings* items = Editor()->GetItems();
    for (Integer i = 0; i < items->GetCount(); ++i) lines.push_back(StringToUtf8(items->Get(i)));
    return lines;
  }
  // Finds the first line with exactly this text. A missing line adds a failure and gives -1, the
  // same index the list reports when no line is current; ASSERT macros cannot be used here because
  // the function returns a value.
  Integer LineOf(const std::string& text) {
    std::vector<std::string> lines = Lines();
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == text) return static_cast<Integer>(i);
    ADD_FAILURE() << "no line " << text;
    return -1;
  }
  void Current(const std::string& text) { Editor()->GetPopupListbox()->SetItemIndex(LineOf(text)); }
  // The key goes to the editor, not to the list: the editor acts on whichever line is current, so
  // the line must be made current first.
  void CtrlSpace(const std::string& text) {
    Current(text);
    SendKey(Editor(), VK_SPACE, TShiftState{ssCtrl});
  }
  // The centre of a line of the open list, in the list grid's coordinates.
  TPoint LinePoint(const std::string& text) {
    const TRect rect = Editor()->GetPopupListbox()->GetListGrid()->GetItemRect(LineOf(text));
    // Thirty units in from the left edge and halfway down the line: a rect with Left 0, Top 40 and
    // Bottom 60 gives (30, 50).
    return TPoint(rect.Left + 30, (rect.Top + rect.Bottom) / 2);
  }
  // Reads the condition stored in the column, which may differ from the editor's text and from the
  // filter applied to the table.
  std::string Condition(const char16_t* field) { return StringToUtf8(Filter(field)->GetExpressionStr()); }
};

TEST_F(STFilterListTest, CommandLinesComeFirstInTheirOrderAndValuesPassTheOtherColumnsConditions) {
  Open(u"NAME");
  const std::vector<std::string> commands = {
      "(Очистить фильтр)", "(Применить фильтр)", "(Условие...)", "(Все)", "(Не пустые)", "(Пустые)"};
  std::vector<std::string> lines = Lines();
  // Fatal, because the slices below would run past the end of a shorter list.
  ASSERT_GE(lines.size(), commands.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6), commands);
  // The six records have six different names, one of them Null, which is listed as an empty text
  // and sorts first.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()),
            (std::vector<std::string>{"", "O'Neil", "Молоко", "Молоко пастер.", "Сыр", "Хлеб ржаной"}));
  // The empty value shows as blanks.
  TPopupListboxGridEh* list = Editor()->GetPopupListbox()->GetListGrid();
  // The item's own text is empty and only the displayed text reads like the command at index 5.
  // LineOf("(Пустые)") therefore finds the command, and LineOf("") finds the value.
  EXPECT_EQ(StringToUtf8(list->GetItemTextOf(6)), "(Пустые)");
  Editor()->CloseUp(false);

  // Another column's condition narrows the values; the list's own column does not.
  Filter(u"KIND")->SetExpressionStr(u"=1");
  Filter(u"NAME")->SetExpressionStr(u"='Сыр'");
  grid_->GetSTFilter()->SetInstantApply(true);
  Open(u"NAME");
  lines = Lines();
  // With instant apply there is no apply command, so five commands stand first and the values
  // start at index 5 instead of 6.
  EXPECT_EQ(
      std::vector<std::string>(lines.begin(), lines.begin() + 5),
      (std::vector<std::string>{"(Очистить фильтр)", "(Условие...)", "(Все)", "(Не пустые)", "(Пустые)"}));
  // KIND = 1 holds for records 1, 3 and 5, which carry these three names. Had NAME's own condition
  // counted, only "Сыр" would be left.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.end()),
            (std::vector<std::string>{"O'Neil", "Молоко", "Сыр"}));
  // The current condition's value is ticked.
  const auto& ticks = Filter(u"NAME")->ListValuesCheckingState();
  // The ticks run parallel to all the lines, commands included, so the sizes must agree before
  // both are indexed together.
  ASSERT_EQ(ticks.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(ticks[i], lines[i] == "Сыр") << lines[i];
}

TEST_F(STFilterListTest, SortCommandsStandFirstWithSortMarkingAndTheTitleDropDownGetsOnlyValues) {
  grid_->SetOptionsEh(grid_->GetOptionsEh() << dghAutoSortMarking);
  ColumnByField(grid_, u"NAME")->GetTitle()->SetTitleButton(true);
  Open(u"NAME");
  std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 3u);
  // Two sort commands and a separator line push the other commands down, so the offset of 6 used
  // elsewhere does not hold here.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
            (std::vector<std::string>{"(Сортировка по возрастанию)", "(Сортировка по убыванию)", "-"}));
  Editor()->CloseUp(false);
  auto items = std::make_unique<TStringList>();
  grid_->GetSTFilter()->SetLocation(stflInTitleFilterEh);
  // Fills a plain string list without the editor. With the filter in the title the six names come
  // alone, so the count is exactly 6 and every line is a data line.
  grid_->FillSTFilterListValues(ColumnByField(grid_, u"NAME"), items.get());
  ASSERT_EQ(items->GetCount(), 6);
  for (Integer i = 0; i < items->GetCount(); ++i) EXPECT_TRUE(IsSTFilterDataLineEh(items.get(), i));
}

TEST_F(STFilterListTest, PickListTextsAreSortedAmongThemselvesBehindTheCommands) {
  TColumnEh* kind = ColumnByField(grid_, u"KIND");
  kind->GetKeyList()->SetText(u"1\n2");
  // Keys and texts pair by position: 1 is "Ящик" and 2 is "Банка". The texts are given out of
  // alphabetical order so that the sorting shows.
  kind->GetPickList()->SetText(u"Ящик\nБанка");
  Open(u"KIND");
  const std::vector<std::string> lines = Lines();
  // Six commands, the blank value and two pick texts.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
            (std::vector<std::string>{"(Очистить фильтр)", "(Применить фильтр)", "(Условие...)", "(Все)",
                                      "(Не пустые)", "(Пустые)"}));
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()),
            (std::vector<std::string>{"", "Банка", "Ящик"}));
  // A picked text becomes the key's condition.
  CtrlSpace("Банка");
  // Closing without acceptance does not take the tick back; the condition written by Ctrl+Space is
  // still there to be applied.
  Editor()->CloseUp(false);
  grid_->ApplyFilter();
  // "Банка" stands for key 2, and records 2 and 4 have KIND 2.
  EXPECT_EQ(STFilteredIds(table_), (std::vector<int>{2, 4}));
}

TEST_F(STFilterListTest, ALookupColumnListsTheTextsOfTheKeysItsTableHolds) {
  TMemTableEh* names = MakeSTFilterNames(form_.get());
  TDBGridColumnLookupDataEh* lookup = ColumnByField(grid_, u"KIND")->GetDBLookupParams();
  lookup->SetKeyFieldNames(u"KIND");
  lookup->SetLookupDataSet(names);
  lookup->SetLookupKeyFieldNames(u"ID");
  lookup->SetLookupDisplayFieldName(u"CAPTION");
  ASSERT_TRUE(lookup->GetLookupActive());
  Filter(u"NAME")->SetExpressionStr(u"=Молоко");
  Open(u"KIND");
  std::vector<std::string> lines = Lines();
  // The one record named "Молоко" has key 1, so the text of key 2 is left out although the lookup
  // table holds it.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()), (std::vector<std::string>{"Первый"}));
  Editor()->CloseUp(false);
  Filter(u"NAME")->Clear();
  Open(u"KIND");
  lines = Lines();
  // Sorted by the displayed text, not by key: "Второй" is key 2 and "Первый" is key 1.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()),
            (std::vector<std::string>{"", "Второй", "Первый"}));
  CtrlSpace("Второй");
  EXPECT_EQ(Condition(u"KIND"), "='Второй'");
  // The condition's text shows the caption, while the parsed expression compares with the key,
  // which is what the KIND field holds.
  EXPECT_EQ(DescribeSTFilterExpression(Filter(u"KIND")->GetExpression()), "= 2");
  Editor()->CloseUp(false);
  grid_->ApplyFilter();
  EXPECT_EQ(STFilteredIds(table_), (std::vector<int>{2, 4}));
}

// The column keeps its value list until the table reopens or the condition gets its own list source.
TEST_F(STFilterListTest, TheColumnKeepsItsValueListUntilItsSourceChanges) {
  // Columns of their own: default ones are made again when the table reopens.
  grid_->GetColumns()->SetState(csCustomized);
  TColumnEh* name = ColumnByField(grid_, u"NAME");
  const auto first = name->GetCurrentFieldValueList();
  ASSERT_NE(first, nullptr);
  // Asking again without a change of source gives the same list object, not an equal copy.
  EXPECT_EQ(name->GetCurrentFieldValueList(), first);
  table_->Close();
  table_->Open();
  const auto reopened = name->GetCurrentFieldValueList();
  EXPECT_NE(reopened, first);

  auto* namesSource = new TDataSource(form_.get());
  namesSource->SetDataSet(MakeSTFilterNames(form_.get()));
  name->GetSTFilter()->SetListField(u"CAPTION");
  name->GetSTFilter()->SetListSource(namesSource);
  const auto own = name->GetCurrentFieldValueList();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, reopened);
  TStrings* values = own->GetValues();
  // The list now comes from the names table's two records, no longer from the grid's own NAME
  // values.
  ASSERT_EQ(values->GetCount(), 2);
  EXPECT_EQ(values->Get(0), u"Второй");
  // The list's values are the source's, in its order.
  auto items = std::make_unique<TStringList>();
  grid_->FillSTFilterListValues(name, items.get());
  ASSERT_GE(items->GetCount(), 2);
  // Counted from the end, so the check does not depend on how many command lines precede the
  // values.
  EXPECT_EQ(items->Get(items->GetCount() - 2), u"Второй");
  EXPECT_EQ(items->Get(items->GetCount() - 1), u"Первый");
}

// A column removed while its filter cell is edited takes the editing with it; the rest still filters.
TEST_F(STFilterListTest, RemovingTheEditedColumnEndsFilterEditing) {
  grid_->GetColumns()->SetState(csCustomized);
  grid_->StartFilterEdit(ColumnByField(grid_, u"NAME")->GetIndex());
  ASSERT_TRUE(Editor()->GetVisible());
  // An unclosed bracket does not parse, so the removal below has to cope with a text that cannot
  // become a condition.
  Editor()->SetText(u"=(");
  delete ColumnByField(grid_, u"NAME");
  EXPECT_FALSE(grid_->GetFilterEditMode());
  EXPECT_EQ(Editor()->GetColumn(), nullptr);
  EXPECT_FALSE(Editor()->GetVisible());
  Filter(u"KIND")->SetExpressionStr(u"=2");
  ASSERT_NO_THROW(grid_->ApplyFilter());
  EXPECT_EQ(STFilteredIds(table_), (std::vector<int>{2, 4}));
}

TEST_F(STFilterListTest, CtrlSpaceTicksValuesIntoAnInListAndKeepsTheListOpen) {
  Open(u"NAME");
  // The first Ctrl+Space clears the ticks the condition had and ticks one value.
  Filter(u"NAME")->ListValuesCheckingState().assign(Lines().size(), true);
  CtrlSpace("Сыр");
  EXPECT_EQ(Condition(u"NAME"), "='Сыр'");
  CtrlSpace("O'Neil");
  // Two values turn the equality into an in list. They follow the order of the lines, not of the
  // ticking, and the quote inside O'Neil is doubled.
  EXPECT_EQ(Condition(u"NAME"), "in ('O''Neil','Сыр')");
  EXPECT_TRUE(Editor()->GetListVisible());
  // The current line survives the tick, so the user can go on from the same place.
  EXPECT_EQ(Editor()->GetPopupListbox()->GetItemIndex(), LineOf("O'Neil"));
  EXPECT_EQ(StringToUtf8(Editor()->GetText()), "in ('O''Neil','Сыр')");
  // A command line under Ctrl+Space does nothing.
  CtrlSpace("(Все)");
  EXPECT_EQ(Condition(u"NAME"), "in ('O''Neil','Сыр')");
  // Enter on a further value adds it and closes; a second Enter applies.
  Current("Молоко");
  SendKey(Editor(), VK_RETURN);
  EXPECT_FALSE(Editor()->GetListVisible());
  EXPECT_EQ(Condition(u"NAME"), "in ('O''Neil','Молоко','Сыр')");
  // The key-down above was used up by closing the list; the carriage return character is what
  // applies the condition.
  SendChar(Editor(), u'\r');
  EXPECT_EQ(STFilteredIds(table_), (std::vector<int>{1, 3, 5}));
  // After a close with acceptance, Enter on a value picks that value alone.
  Editor()->DropDown();
  Current("Сыр");
  SendKey(Editor(), VK_RETURN);
  EXPECT_EQ(Condition(u"NAME"), "='Сыр'");
}

TEST_F(STFilterListTest, ClicksTickValuesAndADragFlipsARange) {
  Open(u"NAME");
  TPopupListboxGridEh* list = Editor()->GetPopupListbox()->GetListGrid();
  SendClick(list, LinePoint("Молоко"));
  EXPECT_TRUE(Editor()->GetListVisible());
  SendClick(list, LinePoint("Сыр"));
  EXPECT_EQ(Condition(u"NAME"), "in ('Молоко','Сыр')");
  EXPECT_TRUE(Editor()->GetListVisible());
  // From an unticked value down over the next two: all three ticked, the other tick kept.
  SendMouseDown(list, mbLeft, LinePoint("O'Neil"));
  SendMouseMove(list, LinePoint("Молоко пастер."), TShiftState{ssLeft});
  SendMouseUp(list, mbLeft, LinePoint("Молоко пастер."));
  EXPECT_EQ(Condition(u"NAME"), "in ('O''Neil','Молоко','Молоко пастер.','Сыр')");
  EXPECT_TRUE(Editor()->GetListVisible());
  // A click on blanks adds Null to the list.
  SendClick(list, LinePoint(""));
  grid_->ApplyFilter();
  // Null brings in record 6. Only record 4, whose name was never ticked, stays out.
  EXPECT_EQ(STFilteredIds(table_), (std::vector<int>{1, 2, 3, 5, 6}));
}

TEST_F(STFilterListTest, CommandLinesSetTheConditionWhenTheListClosesWithEnter) {
  const struct {
    const char* line;
    const char* condition;
    std::vector<int> ids;
  } cases[] = {
      {"(Пустые)", "=Null", {4, 6}},
      {"(Не пустые)", "<>Null", {1, 2, 3, 5}},
      {"(Все)", "", {1, 2, 3, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Each round starts from a condition that none of the commands produces, so a command that did
    // nothing would be noticed.
    Filter(u"QTY")->SetExpressionStr(u"> 2");
    Open(u"QTY");
    Current(c.line);
    SendKey(Editor(), VK_RETURN);
    EXPECT_FALSE(Editor()->GetListVisible());
    EXPECT_EQ(Condition(u"QTY"), c.condition);
    EXPECT_EQ(StringToUtf8(Editor()->GetText()), c.condition);
    SendChar(Editor(), u'\r');
    EXPECT_EQ(STFilteredIds(table_), c.ids);
  }
  // Clearing the filter empties every column and applies at once.
  Filter(u"KIND")->SetExpressionStr(u"=1");
  Filter(u"QTY")->SetExpressionStr(u"> 2");
  // Narrows the table first; otherwise seeing six records at the end would prove nothing.
  grid_->ApplyFilter();
  Open(u"QTY");
  Current("(Очистить фильтр)");
  SendKey(Editor(), VK_RETURN);
  EXPECT_EQ(Condition(u"QTY"), "");
  EXPECT_EQ(Condition(u"KIND"), "");
  EXPECT_EQ(STFilteredIds(table_).size(), 6u);
}

TEST_F(STFilterListTest, AnEmptyCellOpensItsListWithNoCurrentLineAndEnterChangesNothing) {
  grid_->StartFilterEdit(ColumnByField(grid_, u"NAME")->GetIndex());
  // Alt+Down opens the list by keyboard, where Open calls DropDown directly.
  SendKey(Editor(), VK_DOWN, TShiftState{ssAlt});
  ASSERT_TRUE(Editor()->GetListVisible());
  EXPECT_EQ(Editor()->GetPopupListbox()->GetItemIndex(), -1);
  SendKey(Editor(), VK_RETURN);
  EXPECT_FALSE(Editor()->GetListVisible());
  EXPECT_EQ(Condition(u"NAME"), "");
}

TEST_F(STFilterListTest, NumbersAreListedBySize) {
  table_->Append();
  // 12 tells the two orders apart: compared as text it would come before "2", by size it comes
  // last.
  table_->SetFields({7, Variant(u"Ящик"), 12.0, 1});
  table_->Post();
  Open(u"QTY");
  const std::vector<std::string> lines = Lines();
  // FloatToStr writes the fractions with the decimal separator in force, so the expected texts
  // follow the locale.
  const std::vector<std::string> numbers = {
      "", StringToUtf8(FloatToStr(1.5)), "2", StringToUtf8(FloatToStr(2.5)), "3", "12"};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()), numbers);
}

}  // namespace
