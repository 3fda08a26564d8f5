// A data grid driven through a real X server with a window manager: the unit column's list drops down
// and narrows to the units that start with what is typed; the chosen unit reaches the field; the
// ellipsis button of the item column tells the grid's handler of its click. Runs when
// KIV_DESKTOP_TESTS is set and the program is on an X display (tools/desktop); with
// KIV_SCREENSHOT_DIR set it leaves pictures of the desktop at each step there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/editors/DBLookupGridsEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

std::string RunDesktopCommand(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

class DataListDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!std::getenv("KIV_DESKTOP_TESTS") || !platform || std::string(platform) != "xcb")
      GTEST_SKIP() << "needs an X desktop: KIV_DESKTOP_TESTS=1 tools/desktop ...";
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetCaption(u"KIV data list host");
    form_->SetBounds(50, 50, 560, 320);
    units_ = new TMemTableEh(form_.get());
    units_->GetFieldDefs()->Add(u"NAME", ftWideString, 30);
    units_->CreateDataSet();
    for (const Char* unit : {u"piece", u"kg", u"kilogram-force", u"metre", u"tonne"}) {
      units_->Append();
      units_->FieldByName(u"NAME")->SetAsString(unit);
      units_->Post();
    }
    units_->MergeChangeLog();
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
    form_->Show();
    RunDesktopCommand("xdotool search --name 'KIV data list host' windowactivate --sync 2>/dev/null");
    ProcessEventsFor(300);
    grid_->SetFocus();
    ProcessEventsFor(200);
  }
  void TearDown() override { form_.reset(); }
  // xdotool runs while our loop waits; its events are handled afterwards.
  void Do(const std::string& args) {
    RunDesktopCommand("xdotool " + args);
    ProcessEventsFor(250);
  }
  void Shot(const std::string& name) {
    const char* dir = std::getenv("KIV_SCREENSHOT_DIR");
    if (!dir) return;
    ProcessEventsFor(200);
    RunDesktopCommand("import -window root '" + std::string(dir) + "/" + name + ".png'");
  }
  std::vector<std::string> VisibleUnits() {
    std::vector<std::string> names;
    for (units_->First(); !units_->GetEof(); units_->Next())
      names.push_back(StringToUtf8(units_->FieldByName(u"NAME")->GetAsString()));
    return names;
  }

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
  ProcessEventsFor(50);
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

  // The item column's ellipsis button: pressed and held, then released over it.
  grid_->SetSelectedIndex(item_->GetIndex());
  ProcessEventsFor(50);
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
