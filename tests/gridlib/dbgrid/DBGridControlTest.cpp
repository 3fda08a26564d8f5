// The data grid as a control: the question before Ctrl+Delete, the older grid-level title names a form
// may carry, the grid-wide grouping events a form assigns, and the filter cell editor as the grid's own
// input.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "gridlib/dbgrid/InplaceFilterEditEh.h"
#include "platform/classes/FormResources.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/Menus.h"
#include "platform/controls/Messages.h"
#include "tests/gridlib/dbgrid/DBGridTestSupport.h"
#include "tests/gridlib/dbgrid/STFilterTestSupport.h"

namespace {

class DBGridControlTest : public MemTableGridTest {
 protected:
  void SetUp() override {
    MemTableGridTest::SetUp();
    table_->GetFieldDefs()->Add(u"ID", ftInteger);
    table_->GetFieldDefs()->Add(u"KIND", ftWideString, 10);
    table_->CreateDataSet();
    const char16_t* kinds[] = {u"лист", u"лист", u"пруток", u"пруток", u"круг"};
    for (Integer i = 0; i < 5; ++i) AppendRecord({Variant(i + 1), Variant(String(kinds[i]))});
    grid_ = ShowGrid();
  }
  TDBGridEh* grid_ = nullptr;
};

// The question names one record unless two or more are bookmarked; Cancel keeps them all.
TEST_F(DBGridControlTest, CtrlDeleteAsksAboutTheRecordOrAllSelectedRecords) {
  struct Case {
    Integer selected;
    bool confirm;
    const char16_t* question;  // nullptr: nothing is asked and the delete goes ahead
  };
  const Case cases[] = {
      {0, true, u"Delete record?"},
      {1, true, u"Delete record?"},
      {2, true, u"Delete all selected records?"},
      {3, true, u"Delete all selected records?"},
      {0, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    grid_->GetSelectedRows()->Clear();
    table_->First();
    for (Integer i = 0; i < c.selected; ++i) {
      grid_->GetSelectedRows()->SetCurrentRowSelected(true);
      table_->Next();
    }
    TDBGridOptions options = grid_->GetDBOptions();
    if (c.confirm)
      options.Include(dgConfirmDelete);
    else
      options.Exclude(dgConfirmDelete);
    grid_->SetDBOptions(options);
    const Integer before = table_->RecordCount();
    TDialogRecorder answers(TDialogAnswer::Button(mrCancel));
    SendKey(grid_, VK_DELETE, {ssCtrl});
    if (!c.question) {
      EXPECT_EQ(answers.Count(), 0);
      EXPECT_EQ(table_->RecordCount(), before - 1);
      continue;
    }
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_EQ(answers.Last().Text, c.question);
    EXPECT_EQ(table_->RecordCount(), before) << "Cancel deletes nothing";
  }
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::unique_ptr<TForm> LoadGridLines(const std::string& lines, const std::string& path) {
  std::ofstream(path, std::ios::binary) << "object Form1: TForm\n  object Grid1: TDBGridEh\n"
                                        << lines << "  end\nend\n";
  auto form = std::make_unique<TForm>(nullptr, 0);
  form->AfterConstruction();
  ReadComponentResFile(Utf8ToString(path), form.get());
  return form;
}

// The values go to the title and footer parameters and are written there; an unknown colour name is
// refused while the form loads.
TEST(DBGridOlderForms, GridLevelTitleNamesAreReadAndNeverWrittenBack) {
  InitTestApplication();
  if (!GetClass(u"TDBGridEh")) RegisterClass(TDBGridEh::StaticClass());
  const std::string path = ::testing::TempDir() + "dbgrideh_older.dfm";
  const std::string again = ::testing::TempDir() + "dbgrideh_older_again.dfm";
  std::unique_ptr<TForm> form = LoadGridLines(
      "    VTitleMargin = 6\n    UseMultiTitle = True\n    TitleHeight = 30\n    TitleLines = 2\n"
      "    FooterColor = clYellow\n",
      path);
  WriteComponentResFile(Utf8ToString(again), form.get());
  const std::string written = ReadWhole(again);
  for (const char* line : {"\n    VTitleMargin", "\n    UseMultiTitle", "\n    TitleHeight",
                           "\n    TitleLines", "\n    FooterColor"})
    EXPECT_EQ(written.find(line), std::string::npos) << line;
  for (const char* line :
       {"TitleParams.VTitleMargin = 6", "TitleParams.MultiTitle = True", "TitleParams.RowHeight = 30",
        "TitleParams.RowLines = 2", "FooterParams.Color = clYellow"})
    EXPECT_NE(written.find(line), std::string::npos) << line;
  EXPECT_ANY_THROW(LoadGridLines("    FooterColor = clNoSuchColour\n", path));
  std::remove(path.c_str());
  std::remove(again.c_str());
}

// The grid's own handlers: the changed grouping is told with the grouping as Sender, and a group row's
// text is the grid handler's before the level's.
TEST_F(DBGridControlTest, TheGridsGroupingEventsAreRaised) {
  TDBGridEhDataGroupsEh* groups = grid_->GetDataGrouping();
  std::vector<TObject*> changed;
  grid_->OnActiveGroupingStructChanged = [&](TObject* sender) { changed.push_back(sender); };
  grid_->OnDataGroupGetRowText = [](TCustomDBGridEh*, TGroupDataTreeNodeEh* node, String& text) {
    text = u"Вид " + node->GetDisplayValue();
  };
  auto* level = static_cast<TDBGridEhDataGroupLevelEh*>(groups->GetGroupLevels()->Add());
  level->SetColumn(static_cast<TColumnEh*>(grid_->FindFieldColumn(u"KIND")));
  groups->SetActive(true);
  ProcessPendingEvents();
  ASSERT_FALSE(changed.empty());
  EXPECT_EQ(changed.back(), groups);
  TGridGroupDataTreeEh* tree = groups->GetGroupDataTree();
  ASSERT_GT(tree->GetFlatVisibleCount(), 0);
  TGroupDataTreeNodeEh* first = tree->GetFlatVisibleItem(0);
  EXPECT_EQ(level->GetGroupRowText(first), u"Вид " + first->GetDisplayValue());
  level->OnGetGroupRowText = [](TCustomDBGridEh*, TGroupDataTreeNodeEh*, String& text) { text += u"!"; };
  EXPECT_EQ(level->GetGroupRowText(first), u"Вид " + first->GetDisplayValue() + u"!");
  const size_t before = changed.size();
  groups->GetGroupLevels()->Clear();
  ProcessPendingEvents();
  EXPECT_GT(changed.size(), before) << "a level gone changes the grouping too";
}

// The editor never stands over a group row, whose cells are no record's, nor over an in-place search,
// which owns the typed keys.
TEST_F(DBGridControlTest, NoEditorOverAGroupRowOrAnInplaceSearch) {
  TDBGridEhDataGroupsEh* groups = grid_->GetDataGrouping();
  auto* level = static_cast<TDBGridEhDataGroupLevelEh*>(groups->GetGroupLevels()->Add());
  level->SetColumn(static_cast<TColumnEh*>(grid_->FindFieldColumn(u"KIND")));
  groups->SetDefaultStateExpanded(true);
  groups->SetActive(true);
  ProcessPendingEvents();
  TGridGroupDataTreeEh* tree = groups->GetGroupDataTree();
  ASSERT_GT(tree->GetFlatVisibleCount(), 1);
  TGroupDataTreeNodeEh* groupRow = tree->GetFlatVisibleItem(0);
  TGroupDataTreeNodeEh* recordRow = tree->GetFlatVisibleItem(1);
  ASSERT_EQ(groupRow->GetNodeType(), dntDataGroupEh);
  ASSERT_EQ(recordRow->GetNodeType(), dntDataSetRecordEh);
  const auto editorShown = [this] {
    grid_->ShowEditor();
    const bool shown = grid_->GetInplaceEditor() && grid_->GetInplaceEditor()->GetVisible();
    grid_->HideEditor();
    return shown;
  };
  grid_->SetCurGroupNode(groupRow, true);
  EXPECT_FALSE(editorShown()) << "a group row";
  grid_->SetCurGroupNode(recordRow, true);
  EXPECT_TRUE(editorShown()) << "a record row";
  grid_->StartInplaceSearch(u"л", 0, ltdAllEh);
  ASSERT_TRUE(grid_->GetInplaceSearching());
  EXPECT_FALSE(editorShown()) << "an in-place search";
  grid_->StopInplaceSearch();
}

// Records where the grid pops it up instead of showing it.
class TPointMenu : public TPopupMenu {
 public:
  using TPopupMenu::TPopupMenu;
  void Popup(Integer x, Integer y) override { shownAt.push_back(TPoint(x, y)); }
  std::vector<TPoint> shownAt;
};

// The context-menu key opens the current cell's menu at the centre of that cell; a right click opens the
// menu of the cell under the mouse at the mouse.
TEST_F(DBGridControlTest, TheContextMenuKeyOpensTheCurrentCellsMenuAtItsCentre) {
  auto* kindMenu = new TPointMenu(form_.get());
  auto* titleMenu = new TPointMenu(form_.get());
  auto* kind = static_cast<TColumnEh*>(grid_->FindFieldColumn(u"KIND"));
  kind->SetPopupMenu(kindMenu);
  kind->GetTitle()->SetPopupMenu(titleMenu);
  grid_->SetSelectedIndex(kind->GetIndex());
  table_->First();
  table_->Next();
  ProcessPendingEvents();
  grid_->Perform(WM_CONTEXTMENU, 0, -1);
  ASSERT_EQ(kindMenu->shownAt.size(), 1u);
  const TRect cell = static_cast<TCustomGridEh*>(grid_)->CellRect(grid_->GetCol(), grid_->GetRow());
  EXPECT_EQ(kindMenu->shownAt[0],
            grid_->ClientToScreen(TPoint(cell.Left + cell.Width() / 2, cell.Top + cell.Height() / 2)));
  EXPECT_EQ(kindMenu->GetPopupComponent(), grid_);
  const TRect title = static_cast<TCustomGridEh*>(grid_)->CellRect(grid_->GetCol(), 0);
  const TPoint at(title.Left + 3, title.Top + 2);
  EXPECT_NE(grid_->Perform(WM_CONTEXTMENU, 0, PointToLParam(grid_->ClientToScreen(at))), 0) << "handled";
  ASSERT_EQ(titleMenu->shownAt.size(), 1u);
  EXPECT_EQ(titleMenu->shownAt[0], grid_->ClientToScreen(at));
  EXPECT_EQ(kindMenu->shownAt.size(), 1u);
}

// While a filter cell is edited its editor is the grid's input: a question about the grid's focus does
// not take the focus from it, and an emptied selection does not bring up the data editor over it.
TEST_F(STFilterGridTest, TheFilterCellEditorKeepsTheFocusAndTheDataEditorStaysAway) {
  grid_->SetDBOptions(grid_->GetDBOptions() + TDBGridOptions{dgAlwaysShowEditor});
  ShowFilterRow();
  grid_->StartFilterEdit(ColumnByField(grid_, u"NAME")->GetIndex());
  ProcessPendingEvents();
  TInplaceFilterEditEh* editor = grid_->GetFilterEdit();
  ASSERT_NE(editor, nullptr);
  editor->SetFocus();
  ProcessPendingEvents();
  ASSERT_TRUE(editor->Focused());
  EXPECT_TRUE(grid_->IsGridOrEditorFocused());
  ProcessPendingEvents();
  EXPECT_TRUE(editor->Focused());
  grid_->GetSelection()->Clear();
  ProcessPendingEvents();
  EXPECT_FALSE(grid_->GetEditorMode());
  EXPECT_TRUE(grid_->GetFilterEditMode());
  EXPECT_TRUE(editor->Focused());
}

}  // namespace
