// A data grid column whose drop-down box lists the records of a list source: the cell editor opens the
// list, completes typed text from it, filters the list source while typing when the box asks for it
// (over the test dataset and over the in-memory table, whose filter has a wildcard of its own) and
// writes the chosen entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/editors/DBLookupGridsEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

enum class TUnitListKind { TestDataSet, MemTable };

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
      auto* list = new TMemTableEh(form_.get());
      list->GetFieldDefs()->Add(u"NAME", ftWideString, 30);
      list->CreateDataSet();
      for (const Char* unit : units) {
        list->Append();
        list->FieldByName(u"NAME")->SetAsString(unit);
        list->Post();
      }
      list->MergeChangeLog();
      list->First();
      units_ = list;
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
  // The units the list source lets through now.
  std::vector<std::string> VisibleUnits() {
    std::vector<std::string> names;
    for (units_->First(); !units_->GetEof(); units_->Next())
      names.push_back(StringToUtf8(units_->FieldByName(u"NAME")->GetAsString()));
    return names;
  }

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

// The wildcard of the text filter is the one the list source's filter reads.
TEST_P(DataListColumnTest, TheFilterWildcardIsTheListSources) {
  const std::string expected = GetParam() == TUnitListKind::MemTable ? "%" : "*";
  EXPECT_EQ(StringToUtf8(unit_->GetDropDownBox()->GetLikeWildcardForSeveralCharacters()), expected);
  unit_->DropDownBoxApplyTextFilter(units_, u"NAME", lsftContainsEh, u"ил");
  EXPECT_EQ(VisibleUnits(), (std::vector<std::string>{"килограмм-сила"}));
  unit_->DropDownBoxApplyTextFilter(units_, u"NAME", lsftBeginsWithEh, u"т");
  EXPECT_EQ(VisibleUnits(), (std::vector<std::string>{"тонна"}));
}

INSTANTIATE_TEST_SUITE_P(ListSources, DataListColumnTest,
                         ::testing::Values(TUnitListKind::TestDataSet, TUnitListKind::MemTable),
                         [](const auto& info) {
                           return std::string(info.param == TUnitListKind::MemTable ? "MemTable" : "TestDataSet");
                         });

}  // namespace
