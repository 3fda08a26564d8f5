// A data grid column whose drop-down box lists the records of a list source: the cell editor opens the
// list, completes typed text from it, filters the list source while typing when the box asks for it
// (over the test dataset and over the in-memory table, whose filter has a wildcard of its own) and
// writes the chosen entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/lookups/DBLookupGridsEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/gridlib/base/PopupPlacementSupport.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

enum class TUnitListKind { TestDataSet, MemTable };

// An in-memory table of names, stood on its first record.
TMemTableEh* MakeNameTable(TComponent* owner, const std::vector<const Char*>& names) {
  auto* table = new TMemTableEh(owner);
  table->GetFieldDefs()->Add(u"NAME", ftWideString, 30);
  table->CreateDataSet();
  for (const Char* name : names) {
    table->Append();
    table->FieldByName(u"NAME")->SetAsString(name);
    table->Post();
  }
  table->MergeChangeLog();
  table->First();
  return table;
}

// The names the list dataset lets through now.
std::vector<std::string> VisibleNames(TDataSet* list) {
  std::vector<std::string> names;
  for (list->First(); !list->GetEof(); list->Next())
    names.push_back(StringToUtf8(list->FieldByName(u"NAME")->GetAsString()));
  return names;
}

class DataListColumnTest : public ::testing::TestWithParam<TUnitListKind> {
 protected:
  void SetUp() override {
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetBounds(0, 0, 420, 320);
    const std::vector<const Char*> units = {u"штука", u"кг", u"килограмм-сила", u"метр", u"тонна"};
    if (GetParam() == TUnitListKind::TestDataSet) {
      auto* list = new TTestDataSet(form_.get());
      list->GetFieldDefs()->Add(u"NAME", ftString, 30);
      for (const Char* unit : units) list->AddRow({Variant(unit)});
      list->Open();
      units_ = list;
    } else {
      units_ = MakeNameTable(form_.get(), units);
    }
    unitSource_ = new TDataSource(form_.get());
    unitSource_->SetDataSet(units_);
    goods_ = new TTestDataSet(form_.get());
    goods_->GetFieldDefs()->Add(u"ITEM", ftString, 20);
    goods_->GetFieldDefs()->Add(u"UNIT", ftString, 30);
    goods_->AddRow({Variant(u"Болт"), Variant(u"штука")});
    goods_->Open();
    auto* source = new TDataSource(form_.get());
    source->SetDataSet(goods_);
    grid_ = new TDBGridEh(form_.get());
    grid_->SetParent(form_.get());
    grid_->SetBounds(0, 0, 400, 200);
    grid_->SetDataSource(source);
    unit_ = static_cast<TColumnEh*>(grid_->FindFieldColumn(u"UNIT"));
    unit_->SetWidth(150);
    unit_->GetDropDownBox()->SetListSource(unitSource_);
    unit_->GetDropDownBox()->SetListFieldNames(u"NAME");
    form_->Show();
    ProcessPendingEvents();
  }
  void TearDown() override { form_.reset(); }

  // The cell editor of the unit column, opened with F2.
  TDBAxisGridInplaceEdit* EditUnit() {
    grid_->SetFocus();
    grid_->SetSelectedIndex(unit_->GetIndex());
    SendKey(grid_, VK_F2);
    auto* editor = dynamic_cast<TDBAxisGridInplaceEdit*>(grid_->GetInplaceEditor());
    EXPECT_TRUE(editor && editor->Visible());
    return editor;
  }
  std::vector<std::string> VisibleUnits() { return VisibleNames(units_); }

  std::unique_ptr<TForm> form_;
  TDataSet* units_ = nullptr;
  TDataSource* unitSource_ = nullptr;
  TTestDataSet* goods_ = nullptr;
  TDBGridEh* grid_ = nullptr;
  TColumnEh* unit_ = nullptr;
};

TEST_P(DataListColumnTest, TypingCompletesFromTheListAndFiltersItsSource) {
  unit_->GetDropDownBox()->SetListSourceAutoFilter(true);
  ASSERT_EQ(unit_->GetBarType(), ctDataList);
  TDBAxisGridInplaceEdit* editor = EditUnit();
  ASSERT_EQ(editor->GetEditStyle(), esDataList);
  TWinControl* inner = editor->GetEditCoreControl();
  SendKey(inner, VK_DOWN, {ssAlt});
  ASSERT_TRUE(editor->GetListVisible());
  EXPECT_TRUE(unit_->GetEditButtonPressed()) << "the main button stays down while the list is open";
  auto* box = dynamic_cast<TPopupDataGridBoxEh*>(unit_->GetDataListBox());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(StringToUtf8(box->GetSelectedItem()), "штука") << "the cell's value stands chosen";

  SendKey(inner, 'A', {ssCtrl});
  TypeText(inner, u"ки");
  EXPECT_EQ(StringToUtf8(editor->GetText()), "килограмм-сила");
  EXPECT_EQ(editor->GetSelStart(), 2);
  EXPECT_EQ(editor->GetSelLength(), 12) << "the completed part stays selected";
  EXPECT_EQ(VisibleUnits(), (std::vector<std::string>{"килограмм-сила"}))
      << "the list shows only what starts with the typed text";

  // Backspace takes the completion and a character away; the list widens to match.
  SendKey(inner, VK_BACK);
  EXPECT_EQ(StringToUtf8(editor->GetText()), "к");
  EXPECT_EQ(VisibleUnits(), (std::vector<std::string>{"кг", "килограмм-сила"}));

  // "Contains" looks anywhere in the names.
  unit_->GetDropDownBox()->SetListSourceAutoFilterType(lsftContainsEh);
  TypeText(inner, u"г");
  EXPECT_EQ(StringToUtf8(editor->GetText()), "кг");
  EXPECT_EQ(VisibleUnits(), (std::vector<std::string>{"кг"}));
  editor->ApplyListTextFilter(u"т");
  EXPECT_EQ(VisibleUnits(), (std::vector<std::string>{"штука", "метр", "тонна"}));

  // Enter takes the chosen entry; the list source shows everything again.
  editor->ApplyListTextFilter(u"кг");
  SendKey(inner, VK_RETURN);
  EXPECT_FALSE(editor->GetListVisible());
  EXPECT_FALSE(unit_->GetEditButtonPressed());
  EXPECT_EQ(VisibleUnits().size(), 5u);
  SendKey(inner, VK_RETURN);
  EXPECT_EQ(StringToUtf8(goods_->FieldByName(u"UNIT")->GetAsString()), "кг");
}

TEST_P(DataListColumnTest, AClosedListLeavesItsSourceUnfilteredAndEscGivesTheTextBack) {
  unit_->GetDropDownBox()->SetListSourceAutoFilter(true);
  TDBAxisGridInplaceEdit* editor = EditUnit();
  TWinControl* inner = editor->GetEditCoreControl();
  SendKey(inner, VK_DOWN, {ssAlt});
  SendKey(inner, 'A', {ssCtrl});
  TypeText(inner, u"то");
  EXPECT_EQ(VisibleUnits(), (std::vector<std::string>{"тонна"}));
  SendKey(inner, VK_ESCAPE);
  EXPECT_FALSE(editor->GetListVisible());
  EXPECT_EQ(StringToUtf8(editor->GetText()), "штука");
  EXPECT_EQ(VisibleUnits().size(), 5u);
  // Keys that walk the open list move in the list, not in the grid, and show the entry stood on.
  SendKey(inner, VK_DOWN, {ssAlt});
  SendKey(inner, VK_DOWN);
  SendKey(inner, VK_DOWN);
  EXPECT_EQ(goods_->GetRecNo(), 1);
  const std::string walked = StringToUtf8(editor->GetText());
  SendKey(inner, VK_UP);
  EXPECT_NE(StringToUtf8(editor->GetText()), walked);
  SendKey(inner, VK_DOWN);
  EXPECT_EQ(StringToUtf8(editor->GetText()), walked);
  SendKey(inner, VK_ESCAPE);
  EXPECT_EQ(StringToUtf8(editor->GetText()), "штука");
  // Without the automatic filter typing completes but leaves the list source alone.
  unit_->GetDropDownBox()->SetListSourceAutoFilter(false);
  SendKey(inner, VK_DOWN, {ssAlt});
  SendKey(inner, 'A', {ssCtrl});
  TypeText(inner, u"ме");
  EXPECT_EQ(StringToUtf8(editor->GetText()), "метр");
  EXPECT_EQ(VisibleUnits().size(), 5u);
  SendKey(inner, VK_ESCAPE);
}

// Enter on an open list over a text the list does not hold, with a not-in-list handler: the list takes
// nothing, so the typed text is what the handler hears when it is written.
TEST_P(DataListColumnTest, EnterLeavesATextNotInTheListToTheHandler) {
  String heard;
  unit_->OnNotInList = [&heard](TObject*, const String& text, bool&) { heard = text; };
  TDBAxisGridInplaceEdit* editor = EditUnit();
  TWinControl* inner = editor->GetEditCoreControl();
  SendKey(inner, VK_DOWN, {ssAlt});
  ASSERT_TRUE(editor->GetListVisible());
  SendKey(inner, VK_DOWN);
  SendKey(inner, 'A', {ssCtrl});
  TypeText(inner, u"литр");
  SendKey(inner, VK_RETURN);
  EXPECT_FALSE(editor->GetListVisible());
  EXPECT_EQ(StringToUtf8(editor->GetText()), "литр");
  SendKey(inner, VK_RETURN);
  EXPECT_EQ(StringToUtf8(goods_->FieldByName(u"UNIT")->GetAsString()), "литр");
}

// The wildcard of the text filter is the one the list source's filter reads.
TEST_P(DataListColumnTest, TheFilterWildcardIsTheListSources) {
  const std::string expected = GetParam() == TUnitListKind::MemTable ? "%" : "*";
  EXPECT_EQ(StringToUtf8(unit_->GetDropDownBox()->GetLikeWildcardForSeveralCharacters()), expected);
  unit_->DropDownBoxApplyTextFilter(units_, u"NAME", lsftContainsEh, u"ил");
  EXPECT_EQ(VisibleUnits(), (std::vector<std::string>{"килограмм-сила"}));
  unit_->DropDownBoxApplyTextFilter(units_, u"NAME", lsftBeginsWithEh, u"т");
  EXPECT_EQ(VisibleUnits(), (std::vector<std::string>{"тонна"}));
}

// The column's list events and the list settings of its drop-down box reach the inner grid of the list.
TEST_P(DataListColumnTest, TheListGetsTheColumnsEventsAndBoxSettings) {
  int calls = 0;
  TColumnEh* titleColumn = nullptr;
  unit_->OnDropDownBoxTitleBtnClick = [&](TObject*, Integer, TColumnEh* column) {
    ++calls;
    titleColumn = column;
  };
  unit_->OnDropDownBoxGetCellParams = [&](TObject*, TColumnEh*, TFont*, TColor& background, TGridDrawState) {
    ++calls;
    background = clYellow;
  };
  TColumnDropDownBoxEh* settings = unit_->GetDropDownBox();
  settings->SetOptions(1 << dlgRowLinesEh);
  settings->SetRowHeight(30);
  TDBAxisGridInplaceEdit* editor = EditUnit();
  SendKey(editor->GetEditCoreControl(), VK_DOWN, {ssAlt});
  ASSERT_TRUE(editor->GetListVisible());
  auto* box = dynamic_cast<TPopupDataGridBoxEh*>(unit_->GetDataListBox());
  ASSERT_NE(box, nullptr);
  TPopupInnerDataGridEh* list = box->GetInnerDataGrid();
  EXPECT_EQ(settings->GetColumns(), list->GetAxisBars());
  EXPECT_EQ(list->GetOptions(), TDBLookupGridEhOptions{dlgRowLinesEh});
  EXPECT_EQ(list->GetRowHeight(), 30);
  ASSERT_TRUE(list->OnTitleBtnClick);
  list->OnTitleBtnClick(list, 0, list->GetColumns()->GetColumn(0));
  EXPECT_EQ(titleColumn, list->GetColumns()->GetColumn(0));
  ASSERT_TRUE(list->OnGetCellParams);
  TColor background = clWindow;
  list->OnGetCellParams(list, list->GetColumns()->GetColumn(0), list->GetFont(), background, {});
  EXPECT_EQ(background, clYellow);
  EXPECT_EQ(calls, 2);
  SendKey(editor->GetEditCoreControl(), VK_ESCAPE);
}

// The list hangs under the editor from the edge its text starts from: left to right its left edge, right
// to left its right edge.
TEST_P(DataListColumnTest, TheListHangsFromTheEditorsLeadingEdge) {
  unit_->SetDropDownWidth(260);
  for (const bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    grid_->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
    ProcessPendingEvents();
    TDBAxisGridInplaceEdit* editor = EditUnit();
    CentreOnScreen(editor);
    SendKey(editor->GetEditCoreControl(), VK_DOWN, {ssAlt});
    ASSERT_TRUE(editor->GetListVisible());
    ExpectHangingFromLeadingEdge(editor, unit_->GetDataListBox(), rtl);
    SendKey(editor->GetEditCoreControl(), VK_ESCAPE);
    EXPECT_FALSE(editor->GetListVisible());
    SendKey(editor->GetEditCoreControl(), VK_ESCAPE);
  }
}

INSTANTIATE_TEST_SUITE_P(ListSources, DataListColumnTest,
                         ::testing::Values(TUnitListKind::TestDataSet, TUnitListKind::MemTable),
                         [](const auto& info) {
                           return std::string(info.param == TUnitListKind::MemTable ? "MemTable"
                                                                                    : "TestDataSet");
                         });

// A column's MRU list that takes its items from the field's values gets them from
// an in-memory table without moving its record; any other dataset is not walked.
TEST(ColumnMRUListTest, GeneratedItemsAreTheFieldsValues) {
  TForm form(nullptr, 0);
  TMemTableEh* table = MakeNameTable(&form, {u"тонна", u"кг", u"тонна", u"метр"});
  table->SetRecNo(2);
  auto* source = new TDataSource(&form);
  source->SetDataSet(table);
  auto* grid = new TDBGridEh(&form);
  grid->SetParent(&form);
  grid->SetDataSource(source);
  TMRUListEh* mru = grid->FindFieldColumn(u"NAME")->GetMRUList();
  mru->SetListSourceKind(lskDataSetFieldValuesEh);
  mru->PrepareActiveItems();
  std::vector<std::string> items;
  for (Integer i = 0; i < mru->ActiveItems()->GetCount(); ++i)
    items.push_back(StringToUtf8(mru->ActiveItems()->Get(i)));
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<std::string>{"кг", "метр", "тонна"}));
  EXPECT_EQ(table->GetRecNo(), 2);
  mru->PrepareActiveItems();
  EXPECT_EQ(mru->ActiveItems()->GetCount(), 3) << "a second drop-down does not add the values again";
}

// A lookup column's special row shows over the list's records, follows changes of the column's row
// while the list is open, and choosing it writes its own key, an empty one too.
TEST(LookupColumnSpecRowTest, TheSpecialRowShowsInTheListAndItsEmptyKeyIsWritten) {
  TForm form(nullptr, 0);
  form.SetBounds(0, 0, 420, 320);
  auto* kinds = new TTestDataSet(&form);
  kinds->GetFieldDefs()->Add(u"ID", ftInteger, 0, false);
  kinds->GetFieldDefs()->Add(u"NAME", ftString, 20, false);
  kinds->AddRow({Variant(1), Variant(u"Материал")});
  kinds->AddRow({Variant(2), Variant(u"Покупное")});
  kinds->Open();
  auto* goods = new TTestDataSet(&form);
  goods->GetFieldDefs()->Add(u"ITEM", ftString, 20);
  goods->GetFieldDefs()->Add(u"KIND_ID", ftInteger);
  goods->AddRow({Variant(u"Болт"), Variant(1)});
  goods->Open();
  auto* source = new TDataSource(&form);
  source->SetDataSet(goods);
  auto* grid = new TDBGridEh(&form);
  grid->SetParent(&form);
  grid->SetBounds(0, 0, 400, 200);
  grid->SetDataSource(source);
  auto* kind = static_cast<TColumnEh*>(grid->FindFieldColumn(u"KIND_ID"));
  kind->SetWidth(150);
  TDBLookupDataEh* lookup = kind->GetLookupParams();
  lookup->SetKeyFieldNames(u"KIND_ID");
  lookup->SetLookupDataSet(kinds);
  lookup->SetLookupKeyFieldNames(u"ID");
  lookup->SetLookupDisplayFieldName(u"NAME");
  TSpecRowEh* spec = kind->GetDropDownSpecRow();
  spec->SetCellsText(u"(нет)");
  spec->SetVisible(true);
  form.Show();
  ProcessPendingEvents();
  grid->SetFocus();
  grid->SetSelectedIndex(kind->GetIndex());
  SendKey(grid, VK_F2);
  auto* editor = dynamic_cast<TDBAxisGridInplaceEdit*>(grid->GetInplaceEditor());
  ASSERT_TRUE(editor && editor->Visible());
  TWinControl* inner = editor->GetEditCoreControl();
  SendKey(inner, VK_DOWN, {ssAlt});
  ASSERT_TRUE(editor->GetListVisible());
  auto* box = dynamic_cast<TPopupDataGridBoxEh*>(kind->GetDataListBox());
  ASSERT_NE(box, nullptr);
  TSpecRowEh* shown = box->GetInnerDataGrid()->GetSpecRow();
  EXPECT_TRUE(shown->GetVisible());
  spec->SetCellsText(u"(не задано)");
  EXPECT_EQ(StringToUtf8(shown->GetCellText(0)), "(не задано)");
  // Walking shows the names; up from the first record is the special row.
  SendKey(inner, VK_DOWN);
  EXPECT_EQ(StringToUtf8(editor->GetText()), "Покупное");
  SendKey(inner, VK_UP);
  EXPECT_EQ(StringToUtf8(editor->GetText()), "Материал");
  SendKey(inner, VK_UP);
  EXPECT_EQ(StringToUtf8(editor->GetText()), "(не задано)");
  SendKey(inner, VK_RETURN);
  EXPECT_FALSE(editor->GetListVisible());
  EXPECT_EQ(StringToUtf8(editor->GetText()), "(не задано)");
  SendKey(inner, VK_RETURN);
  if (goods->GetState() != dsBrowse) goods->Post();
  EXPECT_TRUE(goods->FieldByName(u"KIND_ID")->IsNull());
}

// The same column on a real X server with a window manager: the unit list drops down and narrows to
// the units that start with what is typed; the chosen unit reaches the field; the ellipsis button of
// the item column tells the grid's handler of its click. Runs when KIV_DESKTOP_TESTS is set and the
// program is on an X display (tools/desktop); with KIV_SCREENSHOT_DIR set it leaves pictures of the
// desktop at each step there.
class DataListDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!DesktopTestsEnabled()) GTEST_SKIP() << "needs an X desktop: KIV_DESKTOP_TESTS=1 tools/desktop ...";
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetCaption(u"KIV data list host");
    form_->SetBounds(50, 50, 560, 320);
    units_ = MakeNameTable(form_.get(), {u"piece", u"kg", u"kilogram-force", u"metre", u"tonne"});
    auto* unitSource = new TDataSource(form_.get());
    unitSource->SetDataSet(units_);
    goods_ = new TTestDataSet(form_.get());
    goods_->GetFieldDefs()->Add(u"ITEM", ftString, 20);
    goods_->GetFieldDefs()->Add(u"UNIT", ftString, 30);
    goods_->AddRow({Variant(u"Bolt M8"), Variant(u"piece")});
    goods_->AddRow({Variant(u"Wire"), Variant(u"metre")});
    goods_->Open();
    auto* source = new TDataSource(form_.get());
    source->SetDataSet(goods_);
    grid_ = new TDBGridEh(form_.get());
    grid_->SetParent(form_.get());
    grid_->SetAlign(alClient);
    grid_->SetDataSource(source);
    item_ = static_cast<TColumnEh*>(grid_->FindFieldColumn(u"ITEM"));
    item_->SetWidth(180);
    item_->SetButtonStyle(TCellButtonStyleEh::cbsEllipsis);
    unit_ = static_cast<TColumnEh*>(grid_->FindFieldColumn(u"UNIT"));
    unit_->SetWidth(200);
    unit_->GetDropDownBox()->SetListSource(unitSource);
    unit_->GetDropDownBox()->SetListFieldNames(u"NAME");
    unit_->GetDropDownBox()->SetListSourceAutoFilter(true);
    // The column's handler takes the click, so the memo editor does not open over the test.
    item_->GetEditButton()->OnClick = [this](TObject*, bool& handled) {
      ++buttonClicks_;
      handled = true;
    };
    grid_->OnEditButtonClick = [this](TObject*) {
      ++gridClicks_;
      form_->SetCaption(u"KIV data list host: кнопка нажата " + IntToStr(gridClicks_));
    };
    ASSERT_TRUE(ShowActiveWithFocus(form_.get(), "KIV data list host", grid_)) << DesktopState();
  }
  void TearDown() override { form_.reset(); }
  // xdotool runs while our loop waits; its events are handled afterwards, all of them before Do returns.
  static void Do(const std::string& args) {
    ASSERT_TRUE(Xdotool(args)) << args << ": the program never had all of it; " << DesktopState();
  }
  void Shot(const std::string& name) {
    const char* dir = std::getenv("KIV_SCREENSHOT_DIR");
    if (!dir) return;
    ProcessDesktopEventsSoFar();
    RunDesktopCommand("import -window root '" + std::string(dir) + "/" + name + ".png'");
  }
  std::vector<std::string> VisibleUnits() { return VisibleNames(units_); }

  std::unique_ptr<TForm> form_;
  TMemTableEh* units_ = nullptr;
  TTestDataSet* goods_ = nullptr;
  TDBGridEh* grid_ = nullptr;
  TColumnEh* item_ = nullptr;
  TColumnEh* unit_ = nullptr;
  int gridClicks_ = 0;
  int buttonClicks_ = 0;
};

TEST_F(DataListDesktopTest, TheUnitListNarrowsWhileTypingAndTheEllipsisReachesTheGrid) {
  grid_->SetSelectedIndex(unit_->GetIndex());
  ProcessPendingEvents();
  Do("key F2 alt+Down");
  auto* editor = dynamic_cast<TDBAxisGridInplaceEdit*>(grid_->GetInplaceEditor());
  ASSERT_TRUE(editor && editor->GetListVisible());
  Shot("data-list-1-open");
  Do("key ctrl+a");
  Do("type --delay 60 'k'");
  EXPECT_EQ(StringToUtf8(editor->GetText()), "kg");
  EXPECT_EQ(VisibleUnits(), (std::vector<std::string>{"kg", "kilogram-force"}));
  Shot("data-list-2-typed-k");
  Do("type --delay 60 'i'");
  EXPECT_EQ(StringToUtf8(editor->GetText()), "kilogram-force");
  EXPECT_EQ(VisibleUnits(), (std::vector<std::string>{"kilogram-force"}));
  Shot("data-list-3-typed-ki");
  Do("key Return");
  EXPECT_FALSE(editor->GetListVisible());
  EXPECT_EQ(VisibleUnits().size(), 5u) << "the closed list leaves its source unfiltered";
  Do("key Return");
  EXPECT_EQ(StringToUtf8(goods_->FieldByName(u"UNIT")->GetAsString()), "kilogram-force");

  // The unit cell's button opens the list with a click; Esc closes it and keeps the value.
  Do("key F2");
  TEditButtonControlEh* drop = editor->GetButtonsBox()->BtnCtlList()[0].EditButtonControl;
  ASSERT_TRUE(drop && drop->GetVisible());
  const TPoint dropAt = drop->ClientToScreen(TPoint(drop->GetWidth() / 2, drop->GetHeight() / 2));
  Do("mousemove --sync " + std::to_string(dropAt.X) + " " + std::to_string(dropAt.Y));
  Do("click 1");
  EXPECT_TRUE(editor->GetListVisible()) << "the click that opened the list leaves it open";
  EXPECT_TRUE(drop->GetAlwaysDown());
  Shot("data-list-6-opened-by-click");
  Do("key Escape");
  EXPECT_FALSE(editor->GetListVisible());
  EXPECT_FALSE(drop->GetAlwaysDown());
  Do("key Escape");

  // The item column's ellipsis button: pressed and held, then released over it.
  grid_->SetSelectedIndex(item_->GetIndex());
  ProcessPendingEvents();
  Do("key F2");
  TEditButtonControlEh* button = editor->GetButtonsBox()->BtnCtlList()[0].EditButtonControl;
  ASSERT_TRUE(button && button->GetVisible());
  const TPoint at = button->ClientToScreen(TPoint(button->GetWidth() / 2, button->GetHeight() / 2));
  Do("mousemove --sync " + std::to_string(at.X) + " " + std::to_string(at.Y));
  Do("mousedown 1");
  Shot("data-list-4-ellipsis-held");
  Do("mouseup 1");
  EXPECT_EQ(gridClicks_, 1);
  EXPECT_EQ(buttonClicks_, 1);
  Shot("data-list-5-ellipsis-clicked");
  Do("key Escape");
}

}  // namespace
