// The grid's search: which cells a text hits, the search filter over an in-memory table and over
// another dataset, and what the dataset has back once the filter is cleared, also with two grids on
// one dataset and a filter pass that a waiting key cut short.
#include <cstdlib>
#include <string>

#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/base/SettingsKeepersEh.h"
#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "gridlib/exchange/SearchPanelsEh.h"
#include "gridlib/memtable/GridDataSetFeaturesEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/controls/Menus.h"
#include "platform/controls/Messages.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/testing/TestSupport.h"
#include "tests/gridlib/exchange/ExchangeTestSupport.h"
#include "tests/platform/controls/Later.h"

namespace {

class SearchFilterTest : public ExchangeTest {
 public:
  void AcceptOddIds(TDataSet* ds, bool& accept) { accept = ds->FieldByName(u"ID")->GetAsInteger() % 2 == 1; }

 protected:
  // Names of the goods the dataset shows now, in order.
  static std::vector<String> Names(TDataSet* ds) {
    std::vector<String> names;
    ds->First();
    while (!ds->GetEof()) {
      names.push_back(ds->FieldByName(u"NAME")->GetAsString());
      ds->Next();
    }
    return names;
  }
};

TEST_F(SearchFilterTest, ACellIsHitByCaseWordsAndBeginning) {
  struct Case {
    const Char* search;
    const Char* cell;
    bool caseSensitive, wholeWords, beginsWith;
    bool hit;
  } cases[] = {
      {u"болт", u"Болт М8", false, false, false, true},
      {u"болт", u"Болт М8", true, false, false, false},
      {u"ай", u"Гайка стальная", false, false, false, true},
      {u"ай", u"Гайка стальная", false, true, false, false},
      {u"стальная", u"Гайка стальная", false, true, false, true},
      {u"ab", u"abc", false, false, true, true},
      {u"ab", u"cab", false, false, true, false},
      {u"ab", u"", false, false, false, false},
      {u"", u"", false, false, false, true},
  };
  TDBGridSearchPanelEh* panel = grid_->GetSearchPanel();
  for (const Case& c : cases) {
    panel->StoreSearchingText(c.search);
    panel->SetCaseSensitive(c.caseSensitive);
    panel->SetWholeWords(c.wholeWords);
    panel->SetCellBeginsWithMode(c.beginsWith);
    bool accept = !c.hit;
    grid_->CheckCellHitSearchPanelText(c.cell, accept);
    EXPECT_EQ(accept, c.hit) << StringToUtf8(String(c.search)) << " in " << StringToUtf8(String(c.cell));
  }
  // An empty search text takes every cell; the current-column scope takes no other column.
  panel->StoreSearchingText(u"");
  bool accept = false;
  grid_->DefaultCheckCellHitSearchPanelData(grid_->GetColumns()->GetColumn(1), accept);
  EXPECT_TRUE(accept);
  panel->StoreSearchingText(u"1");
  panel->SetSearchScope(gssCurrentColumnEh);
  grid_->SetSelectedIndex(1);
  grid_->DefaultCheckCellHitSearchPanelData(grid_->GetColumns()->GetColumn(0), accept);
  EXPECT_FALSE(accept) << "the ID 1 lies outside the current column";
}

TEST_F(SearchFilterTest, FilteringADataSetKeepsTheApplicationsHandlerAndGivesBackItsState) {
  data_->SetOnFilterRecord(TFilterRecordEvent(this, &SearchFilterTest::AcceptOddIds));
  ASSERT_FALSE(data_->GetFiltered());
  grid_->GetSearchPanel()->StoreSearchingText(u"м8");
  grid_->ApplySearchFilter(u"м8");
  // Both tests hold: "Гайка ... <М8>" has an even ID.
  EXPECT_EQ(Names(data_), std::vector<String>{u"Болт М8"});
  grid_->ClearSearchFilter();
  EXPECT_FALSE(data_->GetFiltered()) << "a filter the application had off stays off";
  EXPECT_EQ(data_->GetOnFilterRecord(), TFilterRecordEvent(this, &SearchFilterTest::AcceptOddIds));
  EXPECT_EQ(Names(data_).size(), 4u);
  // Switched on by the application, it stays on with its own handler.
  data_->SetFiltered(true);
  grid_->ApplySearchFilter(u"м8");
  grid_->ClearSearchFilter();
  EXPECT_TRUE(data_->GetFiltered());
  EXPECT_EQ(Names(data_).size(), 2u);
}

TEST_F(SearchFilterTest, ClearingTheSearchKeepsAFilterTheDataSetWasGivenMeanwhile) {
  // The filter row over a dataset of its own kind sets the dataset's filter text while the search
  // filters: clearing the search went back to the unfiltered state seen when the search began.
  grid_->GetSearchPanel()->StoreSearchingText(u"а");
  grid_->ApplySearchFilter(u"а");
  data_->SetFilterText(u"[PRICE] > 5");
  data_->SetFiltered(true);
  EXPECT_EQ(Names(data_), (std::vector<String>{u"Шайба"}));
  grid_->ClearSearchFilter();
  EXPECT_TRUE(data_->GetFiltered());
  EXPECT_EQ(Names(data_), (std::vector<String>{u"Болт М8", u"Шайба"}));
}

TEST_F(SearchFilterTest, TwoGridsOnOneDataSetEachLetGoOfTheirOwnFilterOnly) {
  TDBGridEh* second = ShowGrid(data_, alBottom);
  grid_->GetSearchPanel()->StoreSearchingText(u"гайка");
  grid_->ApplySearchFilter(u"гайка");
  second->GetSearchPanel()->StoreSearchingText(u"м8");
  second->ApplySearchFilter(u"м8");
  EXPECT_EQ(Names(data_), std::vector<String>{u"Гайка \"стальная\"; <М8> & Co"});
  // The first grid is freed while it filters: the second one's filter stays and calls no freed grid.
  delete grid_;
  grid_ = nullptr;
  EXPECT_EQ(Names(data_), (std::vector<String>{u"Болт М8", u"Гайка \"стальная\"; <М8> & Co"}));
  second->ClearSearchFilter();
  EXPECT_FALSE(data_->GetOnFilterRecord().Assigned());
  EXPECT_FALSE(data_->GetFiltered());
  EXPECT_EQ(Names(data_).size(), 4u);
  // The application put in a handler of its own while the grid filtered: that one is kept.
  second->ApplySearchFilter(u"м8");
  data_->SetOnFilterRecord(TFilterRecordEvent(this, &SearchFilterTest::AcceptOddIds));
  second->ClearSearchFilter();
  EXPECT_EQ(data_->GetOnFilterRecord(), TFilterRecordEvent(this, &SearchFilterTest::AcceptOddIds));
}

TEST_F(SearchFilterTest, SearchOptionsGoIntoTheSettingsAndComeBack) {
  TDBGridSearchPanelEh* panel = grid_->GetSearchPanel();
  panel->SetSearchScope(gssCurrentColumnEh);
  panel->SetWholeWords(true);
  panel->SetCellBeginsWithMode(true);
  const TDBGridEhSettingsKeeperOptions all{gskoSearchPanelScopesEh, gskoSearchPanelCaseSensitiveEh,
                                           gskoSearchPanelWholeWordsEh, gskoSearchPanelBeginsWithEh};
  TSettingsKeeperEh keeper;
  grid_->WriteSearchPanelSettings(&keeper, all);
  String text;
  EXPECT_TRUE(keeper.TryGetStringValue(u"SearchScope", text) && text == u"gssCurrentColumnEh");
  EXPECT_TRUE(keeper.TryGetStringValue(u"CaseSensitive", text) && text == u"False");
  panel->SetSearchScope(gssEntireGridEh);
  panel->SetWholeWords(false);
  panel->SetCellBeginsWithMode(false);
  panel->SetCaseSensitive(true);
  grid_->ReadSearchPanelSettings(&keeper, all);
  EXPECT_EQ(panel->GetSearchScope(), gssCurrentColumnEh);
  EXPECT_TRUE(panel->GetWholeWords());
  EXPECT_TRUE(panel->GetCellBeginsWithMode());
  EXPECT_FALSE(panel->GetCaseSensitive());
  panel->SetCaseSensitive(true);
  TSettingsKeeperEh damaged;
  damaged.Add(u"CaseSensitive", u"может быть");
  grid_->ReadSearchPanelSettings(&damaged, all);
  EXPECT_TRUE(panel->GetCaseSensitive()) << "a value not written by the grid is passed over";
}

class SearchMemTableTest : public SearchFilterTest {
 protected:
  void SetUp() override {
    SearchFilterTest::SetUp();
    InitializeMemTableEh();
    table_ = new TMemTableEh(form_.get());
    table_->GetFieldDefs()->Add(u"ID", ftInteger);
    table_->GetFieldDefs()->Add(u"NAME", ftString, 40);
    table_->GetFieldDefs()->Add(u"NOTE", ftString, 40);
    table_->CreateDataSet();
    const Char* rows[][2] = {{u"Болт М8", u"болт оцинкованный"},
                             {u"Гайка М8 М8", u""},
                             {u"Шайба", u""},
                             {u"Болт М10", u""},
                             {u"Винт", u""}};
    Integer id = 1;
    for (const auto& row : rows) {
      table_->Append();
      table_->FieldByName(u"ID")->SetAsInteger(id++);
      table_->FieldByName(u"NAME")->SetAsString(row[0]);
      table_->FieldByName(u"NOTE")->SetAsString(row[1]);
      table_->Post();
    }
    grid_ = ShowGrid(table_, alBottom);
  }
  TMemTableEh* table_ = nullptr;
};

TEST_F(SearchMemTableTest, FilterShowsTheMatchingRowsAndClearingShowsAllAgain) {
  // A text found nowhere empties the view; the next text is tested on the records all the same.
  grid_->GetSearchPanel()->StoreSearchingText(u"ъъъ");
  grid_->ApplySearchFilter(u"ъъъ");
  EXPECT_EQ(table_->RecordCount(), 0);
  grid_->GetSearchPanel()->StoreSearchingText(u"болт");
  grid_->ApplySearchFilter(u"болт");
  EXPECT_EQ(Names(table_), (std::vector<String>{u"Болт М8", u"Болт М10"}));
  grid_->ClearSearchFilter();
  EXPECT_EQ(Names(table_).size(), 5u);
}

TEST_F(SearchMemTableTest, ClearingTheSearchKeepsTheFilterRowsCondition) {
  RegisterGridDataSetFeaturesEh();
  grid_->GetSTFilter()->SetVisible(true);
  TSTColumnFilterEh* name = grid_->GetColumns()->GetColumn(1)->GetSTFilter();
  const std::vector<String> bolts{u"Болт М8", u"Болт М10"};
  // The condition typed before the search, and one typed while it filters.
  for (bool before : {true, false}) {
    grid_->ClearFilter();
    grid_->ApplyFilter();
    grid_->GetSearchPanel()->StoreSearchingText(u"м");
    if (before) {
      name->SetExpressionStr(u"~ Болт%");
      grid_->ApplyFilter();
      grid_->ApplySearchFilter(u"м");
    } else {
      grid_->ApplySearchFilter(u"м");
      name->SetExpressionStr(u"~ Болт%");
      grid_->ApplyFilter();
    }
    EXPECT_EQ(Names(table_), bolts);
    grid_->ClearSearchFilter();
    EXPECT_EQ(Names(table_), bolts) << (before ? "typed before the search" : "typed while it filtered");
    EXPECT_EQ(StringToUtf8(name->GetExpressionStr()), "~ Болт%");
  }
}

TEST_F(SearchMemTableTest, APassCutShortByAKeyIsRedoneOnceTheKeyIsHandled) {
  grid_->GetSearchPanel()->SetFilterOnTyping(true);
  grid_->GetSearchPanel()->StoreSearchingText(u"м8");
  PostKey(grid_, VK_SHIFT);
  grid_->ApplySearchFilter(u"м8");
  EXPECT_EQ(table_->RecordCount(), 0) << "the pass gave way to the key";
  EXPECT_TRUE(KeyPressWaiting(grid_->GetHandle()));
  // The key is handled, and the pass redone, from the loop.
  EXPECT_TRUE(ProcessEventsUntil(
      [this] { return !KeyPressWaiting(grid_->GetHandle()) && table_->RecordCount() > 0; }));
  EXPECT_FALSE(KeyPressWaiting(grid_->GetHandle()));
  EXPECT_EQ(Names(table_), (std::vector<String>{u"Болт М8", u"Гайка М8 М8"}))
      << "not an empty grid that reads as nothing found";
}

class SearchPanelTest : public SearchMemTableTest {
 protected:
  void SetUp() override {
    SearchMemTableTest::SetUp();
    InitDBGridEhSearchPanel();
    grid_->GetSearchPanel()->SetEnabled(true);
    ProcessPendingEvents();
    panel_ = dynamic_cast<TDBGridSearchPanelControlEh*>(grid_->GetSearchPanelControl());
    ASSERT_NE(panel_, nullptr);
  }
  void TearDown() override { SetDBGridEhToolPanelHooks({}); }
  // Ctrl+F in the grid, then types into the find editor and waits for the background count to end.
  void Type(const String& text) {
    grid_->SetFocus();
    SendKey(grid_, 'F', TShiftState{ssCtrl});
    ASSERT_TRUE(panel_->GetFindEditor()->Focused());
    TypeText(panel_->GetFindEditor(), text);
    ASSERT_TRUE(ProcessEventsUntil([this] { return panel_->GetSearchResultFinished(); }))
        << "the background count never ended";
  }
  TDBGridSearchPanelControlEh* panel_ = nullptr;
};

TEST_F(SearchPanelTest, TypingCountsTheCellsHitAndFiltersTheRowsUntilEsc) {
  EXPECT_TRUE(panel_->GetVisible());
  EXPECT_EQ(grid_->GetOutBoundaryData()->GetTopIndent(), panel_->GetHeight()) << "rows start below the panel";
  grid_->GetSearchPanel()->SetFilterOnTyping(true);
  Type(u"болт");
  // Two cells of the first row and one of the fourth: cells are counted, not rows or occurrences.
  EXPECT_EQ(panel_->GetSearchInfoText(), u"3");
  EXPECT_EQ(Names(table_), (std::vector<String>{u"Болт М8", u"Болт М10"}));
  EXPECT_GT(panel_->GetFindButton(gnfbSearchInfoBoxEh)->GetWidth(), 0);
  // While search is on the hits are marked: in the current cell and in the others.
  ASSERT_TRUE(grid_->GetSearchPanel()->GetActive());
  std::unique_ptr<TBitmap> shot = CaptureControl(grid_);
  bool currentHit = false, otherHit = false;
  for (Integer y = 0; y < shot->GetHeight(); ++y)
    for (Integer x = 0; x < shot->GetWidth(); ++x) {
      const TColor c = PixelAt(shot.get(), x, y);
      currentHit = currentHit || c == grid_->GetSearchPanel()->GetCurrentCellHitColor();
      otherHit = otherHit || c == grid_->GetSearchPanel()->GetCellHitColor();
    }
  EXPECT_TRUE(currentHit && otherHit);
  SendKey(panel_->GetFindEditor(), VK_ESCAPE);
  EXPECT_EQ(panel_->GetFindEditor()->GetText(), u"");
  EXPECT_EQ(panel_->GetSearchInfoText(), u"");
  EXPECT_EQ(Names(table_).size(), 5u);
}

TEST_F(SearchPanelTest, FindNextInARowSelectGridGoesOnFromTheFoundColumn) {
  // The selected column of a row-select grid does not follow a hit: "find next" began at the first
  // column each time and found the same cell forever.
  grid_->SetDBOptions(grid_->GetDBOptions() + TDBGridOptions{dgRowSelect});
  TDBGridSearchPanelEh* search = grid_->GetSearchPanel();
  search->SetSearchScope(gssEntireGridEh);
  search->StoreSearchingText(u"болт");
  grid_->SetSearchEditorMode(true);
  ASSERT_TRUE(search->GetActive());
  table_->First();
  std::vector<std::pair<Integer, String>> hits;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(search->FindNext());
    hits.emplace_back(table_->FieldByName(u"ID")->GetAsInteger(),
                      grid_->GetColumns()->GetColumn(search->GetFoundColumnIndex())->GetFieldName());
  }
  // Болт М8 (name and note), Болт М10, and round again.
  const std::vector<std::pair<Integer, String>> expected{
      {1, u"NAME"}, {1, u"NOTE"}, {4, u"NAME"}, {1, u"NAME"}};
  EXPECT_EQ(hits, expected);
}

TEST_F(SearchPanelTest, TheGroupingPanelLiesBelowTheSearchPanelAndTheRowsBelowBoth) {
  grid_->GetDataGrouping()->SetGroupPanelVisible(true);
  ProcessPendingEvents();
  const Integer search = panel_->GetHeight(), groups = grid_->GroupPanelHeight();
  ASSERT_GT(groups, 0);
  EXPECT_EQ(grid_->GetOutBoundaryData()->GetTopIndent(), search + groups);
  EXPECT_FALSE(grid_->InGroupPanel(TPoint(5, search - 1)));
  EXPECT_TRUE(grid_->InGroupPanel(TPoint(5, search + 1)));
  // Hiding the search panel gives its room back to the grouping panel.
  grid_->GetSearchPanel()->SetEnabled(false);
  ProcessPendingEvents();
  EXPECT_EQ(grid_->GetOutBoundaryData()->GetTopIndent(), groups);
  EXPECT_TRUE(grid_->InGroupPanel(TPoint(5, 1)));
}

TEST_F(SearchPanelTest, EnterAppliesTheFilterAndTheFilterButtonCancelsIt) {
  Type(u"м8");
  EXPECT_EQ(Names(table_).size(), 5u) << "no filter while typing unless asked for";
  SendKey(panel_->GetFindEditor(), VK_RETURN);
  EXPECT_EQ(Names(table_), (std::vector<String>{u"Болт М8", u"Гайка М8 М8"}));
  TNavFindButtonEh* filter = panel_->GetFindButton(gnfbCancelSearchFilterEh);
  EXPECT_EQ(filter->GetImageIndex(), 10) << "the button now cancels";
  panel_->FindButtonAction(gnfbCancelSearchFilterEh);
  EXPECT_EQ(Names(table_).size(), 5u);
  EXPECT_EQ(filter->GetImageIndex(), 14);
  EXPECT_EQ(panel_->GetFindEditor()->GetText(), u"");
}

TEST_F(SearchPanelTest, TheFindEditorsEventsSeeTheTextAndKeysFirstAndTheHighlightStringsAreMarked) {
  TDBGridSearchPanelEh* options = grid_->GetSearchPanel();
  std::vector<String> changes;
  std::vector<Word> downs, ups;
  String pressed;
  options->OnSearchEditChange = [&](TCustomDBGridEh* grid, TSearchPanelTextEditEh* edit) {
    EXPECT_EQ(grid, grid_);
    // Raised before the search follows the text.
    changes.push_back(edit->GetText() + u"|" + grid->GetSearchPanel()->GetSearchingText());
  };
  options->OnSearchEditKeyDown = [&](TCustomDBGridEh*, TSearchPanelTextEditEh*, Word& key, TShiftState) {
    downs.push_back(key);
    // The handler takes Down for itself: the editor does not move to the next hit.
    if (key == VK_DOWN) key = 0;
  };
  options->OnSearchEditKeyUp = [&](TCustomDBGridEh*, TSearchPanelTextEditEh*, Word& key, TShiftState) {
    ups.push_back(key);
  };
  options->OnSearchEditKeyPress = [&](TCustomDBGridEh*, TSearchPanelTextEditEh*, Char& key) {
    pressed += key;
    if (key == u'ъ') key = 0;
  };
  Type(u"бъо");
  EXPECT_EQ(pressed, u"бъо");
  EXPECT_EQ(panel_->GetFindEditor()->GetText(), u"бо") << "a key the handler cleared is not typed";
  EXPECT_EQ(changes, (std::vector<String>{u"б|", u"бо|б"}));
  EXPECT_FALSE(ups.empty());
  table_->First();
  SendKey(panel_->GetFindEditor(), VK_DOWN);
  EXPECT_EQ(downs.back(), VK_DOWN);
  EXPECT_EQ(table_->RecNo(), 1) << "Down was the handler's";

  // Texts of the application's own are marked in place of the searched one.
  options->OnSearchEditKeyPress = nullptr;
  SendKey(panel_->GetFindEditor(), VK_BACK);
  SendKey(panel_->GetFindEditor(), VK_BACK);
  TypeText(panel_->GetFindEditor(), u"ъъъ");
  ASSERT_EQ(options->GetSearchingText(), u"ъъъ");
  ASSERT_TRUE(options->GetActive());
  const auto hits = [this] {
    std::unique_ptr<TBitmap> shot = CaptureControl(grid_);
    Integer n = 0;
    for (Integer y = 0; y < shot->GetHeight(); ++y)
      for (Integer x = 0; x < shot->GetWidth(); ++x) {
        const TColor c = PixelAt(shot.get(), x, y);
        n += c == grid_->GetSearchPanel()->GetCurrentCellHitColor() ||
             c == grid_->GetSearchPanel()->GetCellHitColor();
      }
    return n;
  };
  EXPECT_EQ(hits(), 0) << "the searched text is nowhere";
  std::vector<String> asked;
  options->OnGetHighlightStrings = [&](TCustomDBGridEh*, TColumnEh* column, std::vector<String>& strings) {
    asked.push_back(column->GetFieldName());
    if (column->GetFieldName() == u"NAME") strings = {u"шайба", u""};
  };
  grid_->Invalidate();
  EXPECT_GT(hits(), 0);
  EXPECT_NE(std::find(asked.begin(), asked.end(), u"NAME"), asked.end());
}

TEST_F(SearchPanelTest, TheFindEditorRestsDimmedLightsUnderTheMouseAndHasAFrame) {
  TSearchPanelTextEditEh* edit = panel_->GetFindEditor();
  grid_->SetFocus();
  ProcessPendingEvents();
  const TColor resting = MixColorsEh(ColorToRGB(panel_->GetColor()), ColorToRGB(clWindow), 170);
  EXPECT_EQ(ColorToRGB(edit->GetColor()), ColorToRGB(resting));
  edit->Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_EQ(edit->GetColor(), clWindow);
  edit->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(ColorToRGB(edit->GetColor()), ColorToRGB(resting));
  // Focused, the editor keeps the window colour when the mouse leaves.
  edit->SetFocus();
  ProcessPendingEvents();
  edit->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(edit->GetColor(), clWindow);

  std::unique_ptr<TBitmap> shot = CaptureControl(edit);
  const TColor frame = ColorToRGB(grid_->GetGridLineParams()->GetDarkColor());
  for (const TPoint p : {TPoint(0, 0), TPoint(shot->GetWidth() - 1, shot->GetHeight() - 1),
                         TPoint(shot->GetWidth() / 2, 0), TPoint(0, shot->GetHeight() / 2)})
    EXPECT_EQ(ColorToRGB(PixelAt(shot.get(), p.X, p.Y)), frame) << p.X << "," << p.Y;
}

TEST_F(SearchPanelTest, ABasePanelWithoutAMasterControlSaysWhichHookIsMissing) {
  TSearchPanelControlEh bare(form_.get());
  try {
    bare.MasterControlFindNext();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Method TSearchPanelControlEh.MasterControlFindNext is not implemented.");
  }
}

// Switching the language sends every control WM_WININICHANGE: the grid's panel reads its prompt anew.
TEST_F(SearchPanelTest, ALanguageSwitchRereadsThePanelsPrompt) {
  TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  const String saved = texts->GetSearchPanelEditorPromptText();
  auto restore = MakeScopeExit([&] { texts->SetSearchPanelEditorPromptText(saved); });
  texts->SetSearchPanelEditorPromptText(u"Поиск по таблице");
  grid_->Perform(WM_WININICHANGE, 0, 0);
  EXPECT_EQ(panel_->GetFindEditor()->GetEmptyDataInfo()->GetText(), u"Поиск по таблице");
}

// The options button pops the menu the grid's default handler builds over shared items; a choice
// changes the search at once and keeps the menu open for the next one.
TEST_F(SearchPanelTest, TheOptionsButtonPopsTheDefaultHandlersMenuWhoseChoicesChangeTheSearch) {
  TNavFindButtonEh* options = panel_->GetFindButton(gnfbOptionsEh);
  ASSERT_TRUE(options->GetVisible());
  TDBGridSearchPanelEh* search = grid_->GetSearchPanel();
  ASSERT_FALSE(search->GetCaseSensitive());
  std::vector<String> captions;
  bool openAfterChoice = false;
  TLater choose([&] {
    // The menu's items are the unit-wide ones, kept by the screen under their names.
    auto* caseSensitive =
        dynamic_cast<TMenuItem*>(Screen->FindComponent(u"DBGridEhSearchPanelOptionsMenuItem3"));
    if (!caseSensitive || !caseSensitive->GetParent()) return CloseOpenMenus();
    TMenuItem* root = caseSensitive->GetParent();
    for (Integer i = 0; i < root->GetCount(); ++i) captions.push_back(root->GetItem(i)->GetCaption());
    if (const char* dir = std::getenv("KIV_SCREENSHOT_DIR"))
      RunDesktopCommand("import -window root " + std::string(dir) + "/search-panel-options-menu.png");
    ClickOpenMenuItem(caseSensitive);
    ProcessPendingEvents();
    if (const char* dir = std::getenv("KIV_SCREENSHOT_DIR"))
      RunDesktopCommand("import -window root " + std::string(dir) + "/search-panel-options-menu-checked.png");
    auto* menu = dynamic_cast<TPopupMenu*>(root->GetParentMenu());
    openAfterChoice = menu && menu->IsOpen();
    CloseOpenMenus();
  });
  SendClick(options, TPoint(options->GetWidth() / 2, options->GetHeight() / 2));
  EXPECT_EQ(captions, (std::vector<String>{u"Область поиска", u"С учетом регистра", u"Целые слова",
                                           u"Начинается с", u"(Закрыть)"}));
  EXPECT_TRUE(openAfterChoice) << "the menu stays open for the next choice";
  EXPECT_TRUE(search->GetCaseSensitive());
}

}  // namespace
