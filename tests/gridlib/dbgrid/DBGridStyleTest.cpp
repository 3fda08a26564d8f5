// The shared style and default-handler objects: their defaults, which changes reach the grids, what
// becomes of the grids when they go, the colour answers, and the routes a grid hands to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/StyleManager.h"
#include "platform/rtl/ScopeGuard.h"
#include "tests/gridlib/dbgrid/DBGridTestSupport.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

// Counts the style changes it is told of.
class TStyleCountingGridEh : public TDBGridEh {
 public:
  explicit TStyleCountingGridEh(TComponent* owner) : TDBGridEh(owner) {}
  // The count rises before the inherited handling runs, so the grid still reacts to a style change
  // as an ordinary one does. Nothing here sets the counter back; a test that wants the effect of
  // one change zeroes it first.
  void DrawStyleChanged() override {
    ++styleChanges;
    TDBGridEh::DrawStyleChanged();
  }
  // Takes grid coordinates, with the fixed rows and columns counted in: row 0 is the title, so a
  // data row has to be shifted by TopDataOffset() and a data column by the indicator offset before
  // it is passed here.
  TRect CellRectOf(Integer col, Integer row) { return TCustomGridEh::CellRect(col, row); }
  using TCustomDBGridEh::TitleBtnClick;
  using TCustomGridEh::IsThemedSelectionCell;
  int styleChanges = 0;
};

// Fails to measure the display, as a broken colour query would.
class TFailingDepthStyleEh : public TDBGridEhStyle {
 public:
  // The base version is not called, so measuring through this style leaves DisplayColorCount
  // alone. The count is taken before the throw, which makes a failed measurement count as well. A
  // call from the base constructor would run the base version, since the override is not yet in
  // force there.
  void RefreshColorDepth() override {
    ++measures;
    if (fail) throw Exception(u"no display");
  }
  bool fail = false;
  int measures = 0;
};

// Counts the defaults the events left to it.
class TDefaultCountingCenterEh : public TDBGridEhCenter {
 public:
  // Swallows the default action instead of passing it on, so a click that gets this far changes
  // the counter and nothing of what the inherited default would do.
  void DefaultCellMouseClick(TCustomDBGridEh*, TGridCoord, TMouseButton, TShiftState, Integer,
                             Integer) override {
    ++defaults;
  }
  int defaults = 0;
};

// Records what painting asks of it and paints the selected cells a colour of its own.
class TRouteRecordingStyleEh : public TDBGridEhStyle {
 public:
  // One question asked by painting. The same cell is held twice, in grid coordinates and in data
  // coordinates, so that a test can check that the two differ by exactly the indicator and title
  // offsets.
  struct TAsk {
    Integer col, row, dataCol, dataRow;
    bool selected;
  };
  // Each question is recorded before it is answered. A selected cell gets a fixed green and true
  // without the base being asked, which makes the override visible in the pixels; its font stays
  // as it came. Other cells are answered by the base, so the rest of the grid paints normally.
  bool HighlightDataCellColor(TCustomDBGridEh* grid, Integer col, Integer row, Integer dataCol,
                              Integer dataRow, const String& value, TGridDrawState state, bool selected,
                              TColor& color, TFont* font) override {
    asks.push_back({col, row, dataCol, dataRow, selected});
    if (!selected)
      return TDBGridEhStyle::HighlightDataCellColor(grid, col, row, dataCol, dataRow, value, state, selected,
                                                    color, font);
    color = RGB(10, 200, 30);
    return true;
  }
  // Answers 9 where a new style answers 3, so a column that reports 9 can only have asked this
  // object. The base is not consulted, and a value set with SetDataCellHorzOffset has no effect
  // here.
  Integer GetDataCellHorzOffset(TCustomDBGridEh*, TColumnEh* column) const override {
    offsetColumns.push_back(column);
    return 9;
  }
  // Counts and then paints as the base does. Titles arrive here too, through the inherited title
  // painting, so the count covers titles as well as indicator cells and has to be compared with
  // the number of recorded titles.
  void DrawFixedCellBackground(TCustomDBGridEh* grid, TCanvas* canvas, const TRect& rect, bool fillInside,
                               TRect& insideRect, TGridDrawState state,
                               TDBGridDrawFixedStateEh& fixedState) override {
    ++fixedCells;
    TDBGridEhStyle::DrawFixedCellBackground(grid, canvas, rect, fillInside, insideRect, state, fixedState);
  }
  void DrawTitleCellBackground(TCustomDBGridEh* grid, TColumnEh* column, TCanvas* canvas, const TRect& rect,
                               bool fillInside, TRect& insideRect, TGridDrawState state,
                               TDBGridDrawTitleCellParamsEh* titleState, const TRect& clipRect) override {
    titleColumns.push_back(column);
    TDBGridEhStyle::DrawTitleCellBackground(grid, column, canvas, rect, fillInside, insideRect, state,
                                            titleState, clipRect);
  }
  int fixedCells = 0;
  std::vector<TColumnEh*> titleColumns;
  std::vector<TAsk> asks;
  // Mutable because GetDataCellHorzOffset is const and still has to record who asked.
  mutable std::vector<TColumnEh*> offsetColumns;
};

// Records the searches and find dialogs the grid hands to it, and the cursor they ran under.
class TRouteRecordingCenterEh : public TDBGridEhCenter {
 public:
  // Everything is recorded before the possible throw, so a failing search leaves its trace too.
  // The cursor is read here because the caller changes it just for the length of the call.
  // Returning true without looking at any data lets a test tell the handler's answer from a search
  // by the grid itself.
  bool LocateText(TCustomDBGridEh*, const String& fieldName, const String& text, TLocateTextOptionsEh,
                  TLocateTextDirectionEh, TLocateTextMatchingEh, TLocateTextTreeFindRangeEh, Cardinal,
                  const std::function<void(TColumnEh*, bool&)>& checkValueEvent) override {
    located.push_back(fieldName + u":" + text);
    cursor = Screen->GetCursor();
    gotCheck = static_cast<bool>(checkValueEvent);
    if (fail) throw Exception(u"search failed");
    return true;
  }
  // Text and mode are joined into one string for a single comparison: an empty text opened
  // modeless is recorded as " modeless", with its leading space.
  void ExecuteFindDialog(TCustomDBGridEh*, const String& text, bool modal) override {
    dialogs.push_back(text + (modal ? u" modal" : u" modeless"));
  }
  std::vector<String> located, dialogs;
  TCursor cursor = crDefault;
  bool gotCheck = false, fail = false;
};

// Each test works on a form with a dataset of twenty records, while the grid appears at the first
// call of Grid(). Styles and centers made as locals in a test are destroyed when its body ends,
// before TearDown frees the form, so the grid outlives them; that is why many tests hand the grid
// back to the shared objects at their end.
class DBGridStyleTest : public ::testing::Test {
 protected:
  // The field definitions come before the rows, and the rows before Open(). Each row carries its
  // values in the order of the definitions, ID, NAME, PICTURE, and the picture is left null
  // throughout. The dataset is owned by the form, which is why a raw pointer is enough for it.
  void SetUp() override {
    InitTestApplication();
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetBounds(0, 0, 480, 300);
    data_ = new TTestDataSet(form_.get());
    data_->GetFieldDefs()->Add(u"ID", ftInteger, 0, false);
    data_->GetFieldDefs()->Add(u"NAME", ftString, 20, false);
    data_->GetFieldDefs()->Add(u"PICTURE", ftBlob, 0, false);
    for (int i = 1; i <= 20; ++i) data_->AddRow({Variant(i), Variant(u"Деталь " + IntToStr(i)), Variant()});
    data_->Open();
  }
  // The form goes first and takes what it owns with it, so the shared objects are set up again at
  // a time when this test's form no longer exists.
  void TearDown() override {
    form_.reset();
    // A test that freed the shared objects gives the next one fresh ones.
    InitDBGridEhUnit();
  }
  // Creates the grid at the first call and returns the same one afterwards; source_ is filled in
  // on the way. A test may therefore prepare its own objects before the grid exists. The name
  // Grid1 matters to the storage path test, which expects it in the path.
  TStyleCountingGridEh* Grid() {
    if (!grid_) {
      grid_ = ShowGridOver<TStyleCountingGridEh>(form_.get(), data_, &source_);
      grid_->SetName(u"Grid1");
    }
    return grid_;
  }
  // Goes through Grid(), so asking for a column also creates the grid when there is none. The cast
  // is unchecked: it relies on the grid's columns being TColumnEh objects.
  TColumnEh* Column(const String& field) { return static_cast<TColumnEh*>(Grid()->FindFieldColumn(field)); }

  // Owns the dataset directly. The raw pointers below are meant for use while this form lives and
  // are not cleared when TearDown resets it.
  std::unique_ptr<TForm> form_;
  TTestDataSet* data_ = nullptr;
  TDataSource* source_ = nullptr;
  TStyleCountingGridEh* grid_ = nullptr;
};

TEST_F(DBGridStyleTest, ANewStyleAnswersItsDefaults) {
  TDBGridEhStyle style;
  EXPECT_EQ(style.GetSelectionColor(), clHighlight);
  EXPECT_EQ(style.GetSelectionFontColor(), clHighlightText);
  // No inactive colour has been set, so the answer is worked out from the selection colour at the
  // time of the call. The end of the test shows this: once the selection colour is red, the
  // inactive one becomes the grey of red without being touched.
  EXPECT_EQ(style.GetSelectionInactiveColor(), GrayColorEh(clHighlight));
  EXPECT_EQ(style.GetDataCellHorzOffset(nullptr, nullptr), 3);
  // The focus frame is borrowed from the default draw style as long as none was set on the style
  // itself, and the stored flag stays false for as long as it is borrowed.
  EXPECT_EQ(style.GetIsDrawFocusRect(), GetGridDefaultDrawStyle()->GetDrawFocusFrame());
  EXPECT_FALSE(style.GetIsDrawFocusRectStored());
  EXPECT_TRUE(style.GetLuminateSelection());
  // The default value here defers to the separate default marker style, which starts as the frame.
  // The two settings are kept apart, and changing one does not overwrite the other.
  EXPECT_EQ(style.GetSortMarkerStyle(), smstDefaultEh);
  EXPECT_EQ(style.GetDefaultSortMarkerStyle(), smstFrameEh);
  EXPECT_EQ(style.GetStartLoadingStatusRenderDuration(), 300);
  EXPECT_EQ(style.GetFinishLoadingStatusRenderDuration(), 500);
  EXPECT_EQ(style.GetTitleStartColumnMovingAnimationTime(), 120u);
  EXPECT_EQ(style.GetTitleFinishColumnMovingAnimationTime(), 150u);
  EXPECT_EQ(style.GetInTitleFilterButtonStyle(), ebsDropDownEh);
  EXPECT_EQ(style.GetThemeTitleFillElement(), gtfeHeaderItemEh);
  style.SetDataCellHorzOffset(5);
  EXPECT_EQ(style.GetDataCellHorzOffset(nullptr, nullptr), 5);
  style.SetSelectionColor(clRed);
  EXPECT_EQ(style.GetSelectionInactiveColor(), GrayColorEh(clRed));
}

// All the cases run in order against one style with one grid attached, and each compares the exact
// number of notifications the grid received for that single change.
TEST_F(DBGridStyleTest, OnlyTheNotifyingSettingsTellTheGridsAndOnlyWhenTheyChange) {
  TDBGridEhStyle style;
  Grid()->SetStyle(&style);
  // A grid is registered with one style at a time: attaching it to the private style also takes it
  // off the list of the shared one.
  EXPECT_TRUE(style.GridInChangeNotification(Grid()));
  EXPECT_FALSE(GetGlobalGridStyle()->GridInChangeNotification(Grid()));
  // Read before the cases run, so it is certain to be the opposite of the borrowed value. Setting
  // it is then a real change, and setting it again is not.
  const bool otherFocusRect = !style.GetIsDrawFocusRect();
  struct Case {
    const char* what;
    std::function<void()> change;
    int told;
  };
  // The order matters. Each "the same ..." case repeats the value set by an earlier case, so it
  // has to stay behind that case to expect 0. The settings with 0 that do change a value are the
  // silent ones: a grid shows them at its next painting and is not told.
  const std::vector<Case> cases{
      {"selection colour", [&] { style.SetSelectionColor(clRed); }, 1},
      {"the same selection colour", [&] { style.SetSelectionColor(clRed); }, 0},
      {"selection font colour", [&] { style.SetSelectionFontColor(clYellow); }, 1},
      {"inactive selection colour", [&] { style.SetSelectionInactiveColor(clGray); }, 0},
      {"default sort-marker style", [&] { style.SetDefaultSortMarkerStyle(smstSolidEh); }, 0},
      {"sort-marker style", [&] { style.SetSortMarkerStyle(smstSolidEh); }, 1},
      {"luminated selection", [&] { style.SetLuminateSelection(false); }, 1},
      {"gradient in the classic theme", [&] { style.SetGradientEnabledInClassicTheme(true); }, 1},
      {"data-cell offset", [&] { style.SetDataCellHorzOffset(7); }, 0},
      {"focus frame the draw style does not give", [&] { style.SetIsDrawFocusRect(otherFocusRect); }, 1},
      {"the same focus frame", [&] { style.SetIsDrawFocusRect(otherFocusRect); }, 0},
  };
  for (const Case& c : cases) {
    Grid()->styleChanges = 0;
    c.change();
    EXPECT_EQ(Grid()->styleChanges, c.told) << c.what;
  }
  EXPECT_EQ(style.GetIsDrawFocusRect(), otherFocusRect);
  EXPECT_TRUE(style.GetIsDrawFocusRectStored());
  // Setting null does not leave the grid without a style; it goes back to the shared one, and the
  // private style forgets the grid.
  Grid()->SetStyle(nullptr);
  EXPECT_EQ(Grid()->GetStyle(), GetGlobalGridStyle());
  EXPECT_FALSE(style.GridInChangeNotification(Grid()));
}

// Walks through three states: a private style freed, the shared objects freed, and the shared
// objects made anew. Two grids share the private style so that its destructor has to let go of
// more than one.
TEST_F(DBGridStyleTest, FreedStylesAndCentersLeaveTheirGridsSafe) {
  auto* style = new TDBGridEhStyle();
  Grid()->SetStyle(style);
  auto* second = new TDBGridEh(form_.get());
  second->SetStyle(style);
  delete style;
  // A private style gone: the grids return to the shared one.
  EXPECT_EQ(Grid()->GetStyle(), GetGlobalGridStyle());
  EXPECT_EQ(second->GetStyle(), GetGlobalGridStyle());

  // The global pointer has to turn null along with the object, because SetStyle(nullptr) looks
  // there for the replacement. With nothing to fall back on, the grids end up with a null style
  // and must cope with it.
  delete GetGlobalGridStyle();
  EXPECT_EQ(GetGlobalGridStyle(), nullptr);
  EXPECT_EQ(Grid()->GetStyle(), nullptr);
  EXPECT_EQ(second->GetStyle(), nullptr);
  delete GetGlobalGridCenter();
  EXPECT_EQ(GetGlobalGridCenter(), nullptr);
  EXPECT_EQ(Grid()->GetCenter(), nullptr);
  // Without them the grid still paints, sorts and lays itself out.
  std::unique_ptr<TBitmap> picture = CaptureControl(Grid());
  Grid()->DefaultApplySorting();
  // With the shared style gone, the usual way back to it leads to null, and the call must accept
  // that instead of using the missing object.
  Grid()->SetStyle(nullptr);
  EXPECT_EQ(Grid()->GetStyle(), nullptr);

  // Makes new shared objects. The grid is asked to return to the default explicitly before it is
  // checked, so the test does not promise that grids left without a style pick up the new one by
  // themselves.
  InitDBGridEhUnit();
  ASSERT_NE(GetGlobalGridStyle(), nullptr);
  Grid()->SetStyle(nullptr);
  EXPECT_EQ(Grid()->GetStyle(), GetGlobalGridStyle());
  EXPECT_TRUE(GetGlobalGridStyle()->GridInChangeNotification(Grid()));
}

// The expected values of the plain mix fit 135 plus a fifth of each colour's channel. For red over
// black the red channel is 135 + 51 + 0 = 186 and the others stay 135; for white over white each
// channel is 135 + 51 + 51 = 237. Ungraying moves black over black from 135 to 138.
TEST_F(DBGridStyleTest, LighteningMixesTowardsLightGreyAndUngrayingPullsAwayFromMidGrey) {
  TDBGridEhStyle style;
  struct Case {
    TColor a, b;
    bool ungray;
    TColor expected;
  };
  const Case cases[] = {
      {clBlack, clBlack, false, RGB(135, 135, 135)},
      {clBlack, clBlack, true, RGB(138, 138, 138)},
      {clWhite, clWhite, false, RGB(237, 237, 237)},
      {RGB(255, 0, 0), clBlack, false, RGB(186, 135, 135)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ColorToRGB(style.LightenColor(c.a, c.b, c.ungray)), ColorToRGB(c.expected))
        << ColorToRGB(c.a) << " " << ColorToRGB(c.b) << " " << c.ungray;
}

TEST_F(DBGridStyleTest, ASelectedCellOfAnUnfocusedGridIsLightenedOnlyOnAFullColourDisplay) {
  TDBGridEhStyle style;
  TStyleCountingGridEh* grid = Grid();
  // An edit box takes the focus, because the style picks its colours by whether the focus is
  // inside the grid. The events are processed before the check so that the change of focus has
  // taken place.
  auto* elsewhere = new TEdit(form_.get());
  elsewhere->SetParent(form_.get());
  elsewhere->SetFocus();
  ProcessPendingEvents();
  ASSERT_FALSE(grid->HasFocusWithin());
  // DisplayColorCount is global and shared by all styles. It is put back by hand after the loop,
  // so a check that leaves the test early must not be added in between, or later tests would run
  // with the altered value.
  const Integer saved = DisplayColorCount;
  // Row 3 is not the current record: only the selection colours it.
  for (const Integer colours : {-1, 256}) {
    DisplayColorCount = colours;
    TColor color = clWindow;
    // The row is given twice: as a grid row, offset by the title rows, and as data row 3. The
    // state set is empty and the font is null, so the selected flag alone drives the answer, and a
    // caller with no font to colour is served too.
    const bool highlighted = style.HighlightDataCellColor(grid, 1, grid->TopDataOffset() + 3, 0, 3, String(),
                                                          {}, true, color, nullptr);
    EXPECT_TRUE(highlighted);
    // At -1, the value for more than 256 colours, the cell's colour is mixed with the button
    // shadow. At 256 such a mix is not attempted and the plain button face is used.
    EXPECT_EQ(color, colours == -1
                         ? static_cast<TColor>(ColorToRGB(style.LightenColor(clWindow, clBtnShadow, false)))
                         : clBtnFace)
        << colours;
  }
  DisplayColorCount = saved;
  // Neither selected nor current, nor hot: untouched.
  TColor color = clWindow;
  // The false result tells the caller that nothing was highlighted, and the colour passed by
  // reference must come back as it went in.
  EXPECT_FALSE(style.HighlightDataCellColor(grid, 1, grid->TopDataOffset() + 3, 0, 3, String(), {}, false,
                                            color, nullptr));
  EXPECT_EQ(color, clWindow);
}

TEST_F(DBGridStyleTest, SelectedFixedCellsTakeTheDarkHighlight) {
  TDBGridEhStyle style;
  TStyleCountingGridEh* grid = Grid();
  TFont font;
  TColor color = clBtnFace;
  // The same call with the selected flag off comes first: it must return false and leave the
  // colour alone, which shows that the flag and not the kind of cell brings the highlight.
  EXPECT_FALSE(style.GetFixedCellSelectedColors(grid, 0, 0, 0, 0, {hctIndicatorEh, vctDataEh}, {}, false,
                                                color, &font));
  EXPECT_EQ(color, clBtnFace);
  const TCellAreaTypeEh fixedCells[] = {
      {hctIndicatorEh, vctDataEh}, {hctDataEh, vctTitleEh}, {hctDataEh, vctSubTitleEh}};
  for (const TCellAreaTypeEh area : fixedCells) {
    // Colour and font are reset for each area, otherwise the values left by the previous one would
    // pass the checks even if this call changed nothing.
    color = clBtnFace;
    font.SetColor(clBlack);
    EXPECT_TRUE(style.GetFixedCellSelectedColors(grid, 0, 0, 0, 0, area, {}, true, color, &font));
    EXPECT_EQ(color, MixColorsEh(RGB(64, 64, 64), clHighlight, 63));
    EXPECT_EQ(font.GetColor(), clWhite);
  }
}

// The default marker style has no size of its own: it resolves to the frame and therefore measures
// 7 by 8 as the frame does. The canvas may be null, since the sizes asked for here do not depend
// on one.
TEST_F(DBGridStyleTest, SortMarkersHaveTheirSizesAndColours) {
  TDBGridEhStyle style;
  struct SizeCase {
    TSortMarkerStyleEh style;
    Integer cx, cy;
  };
  const SizeCase sizes[] = {{smstFrameEh, 7, 8},
                            {smstSolidEh, 9, 5},
                            {smstClassicEh, 8, 7},
                            {smst3DFrameEh, 8, 7},
                            {smstDefaultEh, 7, 8}};
  for (const SizeCase& c : sizes) {
    const TSize size = style.GetSortMarkerSize(nullptr, c.style);
    EXPECT_EQ(size.cx, c.cx) << c.style;
    EXPECT_EQ(size.cy, c.cy) << c.style;
  }
  // Each marker style uses its own part of the three colours. A selected frame marker draws with
  // the dark colour and leaves the fill at clDefault, a selected solid marker does the reverse,
  // and an unselected 3-D frame takes the window colour as its bright edge.
  TColor bright = clNone, dark = clNone, fill = clNone;
  style.GetSortMarkerColors(smstFrameEh, Column(u"ID"), smDownEh, true, bright, dark, fill);
  EXPECT_EQ(dark, clHighlightText);
  EXPECT_EQ(fill, clDefault);
  style.GetSortMarkerColors(smstSolidEh, Column(u"ID"), smUpEh, true, bright, dark, fill);
  EXPECT_EQ(fill, clHighlightText);
  EXPECT_EQ(dark, clDefault);
  style.GetSortMarkerColors(smst3DFrameEh, Column(u"ID"), smUpEh, false, bright, dark, fill);
  EXPECT_EQ(bright, clWindow);
}

TEST_F(DBGridStyleTest, AColourChangeOfTheSystemRemeasuresAndAFailureGoesToTheApplication) {
  TFailingDepthStyleEh style;
  std::vector<String> reported;
  // The handler keeps the messages in a local vector by reference, so it has to be taken off the
  // application again before the test ends.
  Application->OnException = [&](TObject*, Exception* e) { reported.push_back(e->Message()); };
  TMessage message{};
  message.Msg = WM_SYSCOLORCHANGE;
  style.WndProc(message);
  EXPECT_TRUE(reported.empty());
  style.fail = true;
  // With the failure switched on, the colour-change message makes the measurement throw. WndProc
  // must not let the exception out but report it through the application. The WM_PAINT sent next
  // adds no second report, which shows that other messages do not measure.
  style.WndProc(message);
  message.Msg = WM_PAINT;
  style.WndProc(message);
  EXPECT_EQ(reported, std::vector<String>{u"no display"});
  // A change of the visual style is such a colour change; a freed style hears of none.
  style.fail = false;
  // The failure is switched off first, so the style changes below can measure without reporting.
  // The second style object is created and destroyed before them and must have left the list of
  // listeners by then. The two switches, to the custom style and back, add one measurement each.
  const int before = style.measures;
  { TFailingDepthStyleEh gone; }
  ASSERT_TRUE(TStyleManager::TrySetStyle(u"Onyx Blue", false));
  ASSERT_TRUE(TStyleManager::TrySetStyle(u"Windows", false));
  EXPECT_EQ(style.measures, before + 2);
  Application->OnException = nullptr;
  // This display has more than 256 colours.
  TDBGridEhStyle measuring;
  // Constructing a plain style measures the display by itself, with no message sent; the count
  // left behind is the one the selection colours are chosen by.
  EXPECT_EQ(DisplayColorCount, -1);
}

// The style first works the colour out from the grid's own and fixed colours, then passes it by
// reference to the event, which may replace it. Without a handler the mix is the answer.
TEST_F(DBGridStyleTest, TheSubtitleRowColourCanBeChangedByTheStylesEvent) {
  TDBGridEhStyle style;
  EXPECT_EQ(style.GetSubtitleRowColor(Grid()), MixColorsEh(Grid()->GetColor(), Grid()->GetFixedColor(), 8));
  style.OnGetSubtitleRowColor = [](TCustomDBGridEh*, TColor& color) { color = clAqua; };
  EXPECT_EQ(style.GetSubtitleRowColor(Grid()), clAqua);
}

// ---- The default-handler object ----

TEST_F(DBGridStyleTest, WithoutHandlersSortingFilteringAndMovingReachNoDataset) {
  // A private center starts with no handlers and, for this dataset class, no registered entry, so
  // requests passed on by the grid have nowhere to go. They must end quietly: no exception, no
  // change in the dataset, and false from MoveRecords.
  TDBGridEhCenter center;
  EXPECT_EQ(center.GetColWidthsOptimizationMaxWaitingTime(), 2000);
  EXPECT_EQ(center.GetIndicatorTitleMenus(),
            (TDBGridEhStyleIndicatorTitleMenusEh{itmVisibleColumnsEh, itmCut, itmCopy, itmPaste, itmDelete,
                                                 itmSelectAll}));
  EXPECT_TRUE(center.GetTryUseViewScroll());
  Grid()->SetCenter(&center);
  TDataSetEventRecorder recorder(data_, source_);
  recorder.Mark();
  Grid()->DefaultApplySorting();
  Grid()->DefaultApplyFilter();
  EXPECT_FALSE(Grid()->MoveRecords(Grid()->GetSelectedRows(), 1, true));
  recorder.ExpectUnchanged("with no handler");

  std::vector<TObject*> sorted, filtered;
  // With handlers in place the same two calls arrive once each, with the grid and not the center
  // as sender. That is how one center can serve several grids and still know which of them asked.
  center.OnApplySorting = [&](TObject* sender) { sorted.push_back(sender); };
  center.OnApplyFilter = [&](TObject* sender) { filtered.push_back(sender); };
  Grid()->DefaultApplySorting();
  Grid()->DefaultApplyFilter();
  EXPECT_EQ(sorted, std::vector<TObject*>{Grid()});
  EXPECT_EQ(filtered, std::vector<TObject*>{Grid()});
  // The grid's own event is answered before any dataset is needed, and its result is returned
  // unchanged. The handler accepts the target record 2 and nothing else, so the true below comes
  // from it.
  Grid()->OnMoveRecords = [](TObject*, TBMListEh*, Integer toRecNo, Integer, bool) { return toRecNo == 2; };
  EXPECT_TRUE(Grid()->MoveRecords(Grid()->GetSelectedRows(), 2, true));
  Grid()->SetCenter(nullptr);
  EXPECT_FALSE(center.GridInChangeNotification(Grid()));
}

namespace {
// Records the markers the grids ask it to draw.
class TMarkerRecordingStyleEh : public TDBGridEhStyle {
 public:
  // Records the direction and then draws as the base does, because the test also compares the
  // pixels of the title.
  void DrawSortMarkerNew(TCanvas* canvas, TSortMarkerStyleEh style, TSortMarkerEh direction, bool selected,
                         const TRect& rect, TColor bright, TColor dark, TColor fill) override {
    directions.push_back(direction);
    TDBGridEhStyle::DrawSortMarkerNew(canvas, style, direction, selected, rect, bright, dark, fill);
  }
  std::vector<TSortMarkerEh> directions;
};
}  // namespace

// A title's sort marker is drawn by the grid's style, in the style's default marker style.
TEST_F(DBGridStyleTest, TitleSortMarkersAreDrawnByTheStyleInItsDefaultMarkerStyle) {
  TMarkerRecordingStyleEh style;
  TStyleCountingGridEh* grid = Grid();
  grid->SetStyle(&style);
  Column(u"NAME")->GetTitle()->SetSortMarker(smUpEh);
  ProcessPendingEvents();
  const TRect title = grid->CellRectOf(grid->DataColToGridCol(Column(u"NAME")->GetIndex()), 0);
  // Repaints the grid and returns the title cell's pixels, column by column. The explicit
  // Invalidate matters because setting the default marker style does not notify the grids, as the
  // settings test above shows.
  const auto titlePixels = [&] {
    grid->Invalidate();
    std::unique_ptr<TBitmap> picture = CaptureControl(grid);
    std::vector<TColor> pixels;
    for (Integer x = title.Left; x < title.Right; ++x)
      for (Integer y = title.Top; y < title.Bottom; ++y) pixels.push_back(PixelAt(picture.get(), x, y));
    return pixels;
  };
  const std::vector<TColor> frame = titlePixels();
  EXPECT_NE(std::find(style.directions.begin(), style.directions.end(), smUpEh), style.directions.end());
  style.SetDefaultSortMarkerStyle(smstSolidEh);
  EXPECT_NE(titlePixels(), frame) << "the solid marker replaces the outline";
  // Detached by hand while both objects are alive; the style is a local and ends with this test,
  // the grid only in TearDown.
  grid->SetStyle(nullptr);
}

namespace {
// A dataset's features entry that records what the grids' default handler hands it.
class TRecordingFeaturesEh : public TDatasetFeaturesEh {
 public:
  void ApplySorting(TCustomDBGridEh* grid, TDataSet* dataSet, bool isActive) override {
    sorted.push_back({grid, dataSet, isActive});
  }
  // Accepts record 3 alone, so a test can tell this entry's answer from the plain false of a
  // center that found no entry.
  bool MoveRecords(TCustomDBGridEh*, TBMListEh*, Integer toRecNo, bool checkOnly) override {
    moves.push_back({toRecNo, checkOnly});
    return toRecNo == 3;
  }
  void ForwardedFromGrid(TDataSet* dataSet, Integer value1, bool value2, Integer value3) override {
    forwarded.push_back({dataSet, value1, value2, value3});
  }
  std::vector<std::tuple<TCustomDBGridEh*, TDataSet*, bool>> sorted;
  std::vector<std::pair<Integer, bool>> moves;
  std::vector<std::tuple<TDataSet*, Integer, bool, Integer>> forwarded;
};
}  // namespace

// With an entry registered for the dataset's class, sorting, moving and forwarded requests reach it.
TEST_F(DBGridStyleTest, TheDefaultHandlerHandsSortingMovingAndForwardsToTheDatasetsEntry) {
  TDBGridEhCenter center;
  Grid()->SetCenter(&center);
  // The registry takes ownership of the entry by the move, so a raw pointer is kept beforehand for
  // reading the records. It is valid until the entry is unregistered, which the guard does at the
  // end of the test, also after a failed ASSERT.
  auto owned = std::make_unique<TRecordingFeaturesEh>();
  TRecordingFeaturesEh* features = owned.get();
  RegisterDatasetFeaturesEh(data_->ClassType(), std::move(owned));
  auto unregister = MakeScopeExit([this] { UnregisterDatasetFeaturesEh(data_->ClassType()); });
  Grid()->DefaultApplySorting();
  ASSERT_EQ(features->sorted.size(), 1u);
  EXPECT_EQ(features->sorted[0],
            std::make_tuple(static_cast<TCustomDBGridEh*>(Grid()), static_cast<TDataSet*>(data_), true));
  // One accepted and one refused move, with the check-only flag on and off. The entry's result has
  // to come back as it is and the arguments have to arrive unchanged, in the order of the calls.
  EXPECT_TRUE(center.MoveRecords(Grid(), Grid()->GetSelectedRows(), 3, true));
  EXPECT_FALSE(center.MoveRecords(Grid(), Grid()->GetSelectedRows(), 1, false));
  EXPECT_EQ(features->moves, (std::vector<std::pair<Integer, bool>>{{3, true}, {1, false}}));
  center.ForwardToDataSetFeatures(Grid(), 7, true, -2);
  EXPECT_EQ(features->forwarded, (std::vector<std::tuple<TDataSet*, Integer, bool, Integer>>{
                                     {static_cast<TDataSet*>(data_), 7, true, -2}}));
  // Without a dataset nothing is handed on.
  Grid()->SetDataSource(nullptr);
  center.ForwardToDataSetFeatures(Grid(), 1, false, 1);
  // Record 3 is the one the entry would accept, so false here means that the entry was not
  // reached. The number of forwarded requests stays at the one made before the data source was
  // taken away.
  EXPECT_FALSE(center.MoveRecords(Grid(), Grid()->GetSelectedRows(), 3, true));
  EXPECT_EQ(features->forwarded.size(), 1u);
  Grid()->SetCenter(nullptr);
}

// The order of answering is the grid's handler, then the center's, then the center's default
// action, and the first to set processed ends the chain. So when the grid's handler processes the
// click, the center's handler is not even called and the count of defaults stays 0.
TEST_F(DBGridStyleTest, ACellClickReachesTheCentersDefaultUnlessAHandlerProcessedIt) {
  TDefaultCountingCenterEh center;
  Grid()->SetCenter(&center);
  const TRect cell = Grid()->CellRectOf(2, Grid()->TopDataOffset() + 1);
  struct Case {
    const char* what;
    bool gridProcesses, centerProcesses;
    int defaults;
  };
  const Case cases[] = {{"nobody processes", false, false, 1},
                        {"the center's handler processes", false, true, 0},
                        {"the grid's handler processes", true, false, 0}};
  for (const Case& c : cases) {
    center.defaults = 0;
    int centerEvents = 0;
    // Both handlers are replaced for every case and refer to the loop's own variables, so they are
    // meant for the one click sent in the same round.
    Grid()->OnCellMouseClick = [&](TCustomGridEh*, TGridCoord, TMouseButton, TShiftState, Integer, Integer,
                                   bool& processed) { processed = c.gridProcesses; };
    center.OnCellMouseClick = [&](TCustomGridEh*, TGridCoord, TMouseButton, TShiftState, Integer, Integer,
                                  bool& processed) {
      ++centerEvents;
      processed = c.centerProcesses;
    };
    SendClick(Grid(), TPoint(cell.Left + 4, cell.Top + 4));
    EXPECT_EQ(center.defaults, c.defaults) << c.what;
    EXPECT_EQ(centerEvents, c.gridProcesses ? 0 : 1) << c.what;
  }
  Grid()->SetCenter(GetGlobalGridCenter());
}

// Here the order is the reverse of a cell click: the center's handler is asked first, then the
// grid's, and what remains is the grid's default. A press processed by the center does not raise
// the grid's event at all.
TEST_F(DBGridStyleTest, TheIndicatorTitlePressGoesThroughTheCenterToTheGrid) {
  TDBGridEhCenter center;
  Grid()->SetCenter(&center);
  // The default action of the indicator title selects all records, which needs multiple selection
  // to be allowed.
  Grid()->SetDBOptions(Grid()->GetDBOptions() + TDBGridOptions{dgMultiSelect});
  struct Case {
    const char* what;
    bool centerProcesses, gridProcesses;
    bool gridEvent, allSelected;
  };
  const Case cases[] = {{"nobody processes: the grid's default selects everything", false, false, true, true},
                        {"the grid's handler processes", false, true, true, false},
                        {"the center's handler processes", true, false, false, false}};
  for (const Case& c : cases) {
    // Starts each case without a selection; otherwise the one made by the first case would still
    // be there and make the later ones look as if the default had run.
    Grid()->GetSelection()->Clear();
    bool gridEvent = false;
    center.OnIndicatorTitleMouseDown = [&](TCustomGridEh*, TGridCoord, TMouseButton, TShiftState, Integer,
                                           Integer, bool& processed) { processed = c.centerProcesses; };
    Grid()->OnIndicatorTitleMouseDown = [&](TCustomGridEh*, TGridCoord, TMouseButton, TShiftState, Integer,
                                            Integer, bool& processed) {
      gridEvent = true;
      processed = c.gridProcesses;
    };
    center.IndicatorTitleMouseDown(Grid(), TGridCoord{0, 0}, mbLeft, {}, 2, 2);
    EXPECT_EQ(gridEvent, c.gridEvent) << c.what;
    EXPECT_EQ(Grid()->GetSelection()->GetSelectionType() != gstNon, c.allSelected) << c.what;
  }
  Grid()->SetCenter(GetGlobalGridCenter());
}

// The first click on a text column sorts it upwards, on a number column downwards, and upwards
// means ascending. Asking for the order of no marker at all is an error with a fixed message, not
// a silent default.
TEST_F(DBGridStyleTest, SortDirectionsAndComparableTypesFollowTheField) {
  TDBGridEhCenter& center = *GetGlobalGridCenter();
  EXPECT_EQ(center.GetFirstSortMarkerState(Grid(), Column(u"NAME")), smUpEh);
  EXPECT_EQ(center.GetFirstSortMarkerState(Grid(), Column(u"ID")), smDownEh);
  EXPECT_EQ(center.GetSortOrderForSortMarker(Grid(), nullptr, smDownEh), soDescEh);
  EXPECT_EQ(center.GetSortOrderForSortMarker(Grid(), nullptr, smUpEh), soAscEh);
  try {
    center.GetSortOrderForSortMarker(Grid(), nullptr, smNoneEh);
    // Records the failure without leaving the test, so the checks on comparable types below still
    // run.
    ADD_FAILURE() << "no order for no marker";
  } catch (Exception& e) {
    EXPECT_EQ(e.Message(), u"SortOrder for SortMarker None is not defined.");
  }
  for (TColumnEh* column : {Column(u"ID"), Column(u"NAME")}) {
    EXPECT_TRUE(center.CanColumnValueReadAsText(Grid(), column));
    EXPECT_TRUE(center.ColumnValueTypeIsComparable(Grid(), column));
  }
  TColumnEh* picture = Column(u"PICTURE");
  ASSERT_NE(picture, nullptr);
  EXPECT_FALSE(center.CanColumnValueReadAsText(Grid(), picture));
  EXPECT_FALSE(center.ColumnValueTypeIsComparable(Grid(), picture));
  // A column without a field sorts downwards first and counts as text.
  TColumnEh* unbound = Grid()->GetColumns()->Add();
  EXPECT_EQ(center.GetFirstSortMarkerState(Grid(), unbound), smDownEh);
  EXPECT_TRUE(center.CanColumnValueReadAsText(Grid(), unbound));
  EXPECT_TRUE(center.ColumnValueTypeIsComparable(Grid(), unbound));
}

TEST_F(DBGridStyleTest, TheSettingsKeeperKeepsWhatTheOptionsAllow) {
  TDBGridEhCenter& center = *GetGlobalGridCenter();
  EXPECT_EQ(center.GetColumnSettingsKeeperOptions(Grid()),
            (TColumnEhSettingsKeeperOptions{cskoColVisibleEh, cskoColIndexEh, cskoColWidthsEh,
                                            cskoDropDownRowsEh, cskoDropDownWidthEh}));
  EXPECT_EQ(center.GetGridSettingsKeeperOptions(Grid()), TDBGridEhSettingsKeeperOptions{});
  // Both calls replace the whole option set instead of adding to it. What the dropped options
  // allowed, namely column order, widths and the drop-down sizes, is no longer kept, while
  // automatic sort marking brings in the sort marker. Row height is kept once row sizing is
  // allowed.
  Grid()->SetOptionsEh({dghAutoSortMarking});
  Grid()->SetDBOptions({dgTitles});
  Grid()->SetRowSizingAllowed(true);
  EXPECT_EQ(center.GetColumnSettingsKeeperOptions(Grid()),
            (TColumnEhSettingsKeeperOptions{cskoColVisibleEh, cskoSortMarkerEh}));
  EXPECT_EQ(center.GetGridSettingsKeeperOptions(Grid()), TDBGridEhSettingsKeeperOptions{gskoRowHeightEh});
  // The search panel's options, the row panel's placements and the filter row's conditions are kept
  // while each is at work.
  Grid()->GetSearchPanel()->SetEnabled(true);
  Grid()->GetRowPanel()->SetActive(true);
  Grid()->GetSTFilter()->SetVisible(true);
  EXPECT_EQ(center.GetGridSettingsKeeperOptions(Grid()),
            (TDBGridEhSettingsKeeperOptions{gskoRowHeightEh, gskoSearchPanelScopesEh,
                                            gskoSearchPanelCaseSensitiveEh, gskoSearchPanelWholeWordsEh,
                                            gskoSearchPanelBeginsWithEh}));
  EXPECT_EQ(center.GetColumnSettingsKeeperOptions(Grid()),
            (TColumnEhSettingsKeeperOptions{cskoColVisibleEh, cskoSortMarkerEh, cskoRowPanelColPlacementEh,
                                            cskoColSTFilterEh}));
}

// The fixture has three columns. Hiding ID and PICTURE leaves NAME alone in view, and the third
// click must then change neither the column nor the check mark, so the menu goes on telling the
// truth.
TEST_F(DBGridStyleTest, TheLastVisibleColumnIsNeverHiddenFromTheMenu) {
  TDBGridEhCenter& center = *GetGlobalGridCenter();
  TMenuItem item(nullptr);
  item.SetChecked(true);
  center.MenuVisibleColumnClick(Column(u"ID"), &item);
  EXPECT_FALSE(Column(u"ID")->GetVisible());
  EXPECT_FALSE(item.GetChecked());
  center.MenuVisibleColumnClick(Column(u"PICTURE"), &item);
  // One menu item stands in for all three columns. The click before has unchecked it, so it is
  // checked again to match NAME, which is still visible.
  item.SetChecked(true);
  ASSERT_EQ(Grid()->GetVisibleColumns()->GetCount(), 1);
  center.MenuVisibleColumnClick(Column(u"NAME"), &item);
  EXPECT_TRUE(Column(u"NAME")->GetVisible());
  EXPECT_TRUE(item.GetChecked());
}

// A path begins with the form's class name, and the first component's name follows without a
// separator; from the next level on, names are joined by dots. Hence "TFormGrid1" for the grid but
// "TFormSub.Inner" for a component inside another. Without an owner the name stands alone, and
// null gives an empty path.
TEST_F(DBGridStyleTest, UnitRoutinesNameStoragePathsSwapRectanglesAndNestTheWaitCursor) {
  String path;
  GetComponentStoragePath(nullptr, path);
  EXPECT_EQ(path, u"");
  GetComponentStoragePath(form_.get(), path);
  EXPECT_EQ(path, u"TForm");
  GetComponentStoragePath(Grid(), path);
  EXPECT_EQ(path, u"TFormGrid1");
  auto* frame = new TComponent(form_.get());
  frame->SetName(u"Sub");
  auto* inner = new TComponent(frame);
  inner->SetName(u"Inner");
  GetComponentStoragePath(inner, path);
  EXPECT_EQ(path, u"TFormSub.Inner");
  TComponent loose(nullptr);
  loose.SetName(u"Loose");
  GetComponentStoragePath(&loose, path);
  EXPECT_EQ(path, u"Loose");

  // The top left corner stays and width and height change places: 30 wide and 10 high becomes 10
  // wide and 30 high, so the right side moves to 10 + 10 = 20 and the bottom to 20 + 30 = 50.
  TRect rect(10, 20, 40, 30);
  SwapRectSides(rect);
  EXPECT_EQ(rect, TRect(10, 20, 20, 50));

  Screen->SetCursor(crDefault);
  // The calls are counted: the hourglass appears with the first begin and goes with the matching
  // last end. The one end too many further down must leave the cursor as it is.
  BeginWaitCursor();
  BeginWaitCursor();
  EXPECT_EQ(Screen->GetCursor(), crHourGlass);
  EndWaitCursor();
  EXPECT_EQ(Screen->GetCursor(), crHourGlass);
  EndWaitCursor();
  EXPECT_EQ(Screen->GetCursor(), crDefault);
  EndWaitCursor();
  EXPECT_EQ(Screen->GetCursor(), crDefault);
}

TEST_F(DBGridStyleTest, TheRecordNumberAreaHoldsOneZeroPerDigit) {
  TStyleCountingGridEh* grid = Grid();
  EXPECT_EQ(grid->CalcIndicatorColWidth(), 11);
  // The expected widths are measured with the grid's font one size smaller, which the canvas is
  // set to once and keeps for all the checks below. The area is the text plus 2 pixels and no
  // narrower than 11, and it comes on top of the 11 of the indicator itself.
  TCanvas* canvas = GetScreenCanvasEh();
  canvas->GetFont()->Assign(grid->GetFont());
  canvas->GetFont()->SetSize(grid->GetFont()->GetSize() - 1);
  grid->SetOptionsEh(grid->GetOptionsEh() + TDBGridEhOptions{dghShowRecNo});
  // Twenty records: two zeros.
  EXPECT_EQ(grid->DefaultCalcIndicatorRowNumAreaWidth(), std::max(11, canvas->TextWidth(u"00") + 2));
  EXPECT_EQ(grid->CalcIndicatorColWidth(), 11 + grid->DefaultCalcIndicatorRowNumAreaWidth());
  data_->Close();
  data_->Open();
  while (!data_->IsEmpty()) data_->Delete();
  // An empty dataset still gets room for one digit, so the width does not drop to nothing when the
  // last record goes.
  EXPECT_EQ(grid->DefaultCalcIndicatorRowNumAreaWidth(), std::max(11, canvas->TextWidth(u"0") + 2));
  // Without the indicator column next to it the area gets 4 pixels beside the digit instead of 2.
  grid->SetDBOptions(grid->GetDBOptions() - TDBGridOptions{dgIndicator});
  EXPECT_EQ(grid->DefaultCalcIndicatorRowNumAreaWidth(), std::max(11, canvas->TextWidth(u"0") + 4));
}

// Two records are selected and the second is let go again, giving added, added, deleted. Each
// change is reported once, at the moment it happens, with the grid as sender and not the list of
// rows.
TEST_F(DBGridStyleTest, SelectedRowsTellEachBookmarkThatEntersOrLeaves) {
  std::vector<TListNotification> actions;
  Grid()->OnSelectedRowsItemChanged = [&](TObject* sender, const TBookmark&, TListNotification action) {
    EXPECT_EQ(sender, Grid());
    actions.push_back(action);
  };
  Grid()->GetSelectedRows()->SetCurrentRowSelected(true);
  data_->Next();
  Grid()->GetSelectedRows()->SetCurrentRowSelected(true);
  Grid()->GetSelectedRows()->SetCurrentRowSelected(false);
  EXPECT_EQ(actions, (std::vector<TListNotification>{lnAdded, lnAdded, lnDeleted}));
}

}  // namespace

TEST_F(DBGridStyleTest, PaintingAsksTheGridsStyleForHighlightsFocusFrameAndTextOffsets) {
  TRouteRecordingStyleEh style;
  TStyleCountingGridEh* grid = Grid();
  grid->SetStyle(&style);
  grid->GetSelection()->SetSelectionType(gstRecordBookmarks);
  // Record 3 is selected and the cursor then goes back to record 1, so the selected row and the
  // current row differ and the recorded selected flag cannot be confused with the current cell.
  data_->SetRecNo(3);
  grid->GetSelectedRows()->SetCurrentRowSelected(true);
  data_->SetRecNo(1);
  ProcessPendingEvents();
  // Showing the grid and processing the events may have painted already; the records are emptied
  // so that they describe the single capture below.
  style.asks.clear();
  style.offsetColumns.clear();
  style.fixedCells = 0;
  style.titleColumns.clear();
  std::unique_ptr<TBitmap> picture = CaptureControl(grid);

  // Every data cell is asked with its grid and data coordinates; only record 3's cells as selected.
  const Integer top = grid->TopDataOffset(), indicator = grid->GetIndicatorOffset();
  ASSERT_FALSE(style.asks.empty());
  Integer selectedAsks = 0;
  for (const TRouteRecordingStyleEh::TAsk& ask : style.asks) {
    EXPECT_EQ(ask.col, ask.dataCol + indicator);
    EXPECT_EQ(ask.row, ask.dataRow + top);
    if (ask.selected) {
      // Data rows count from zero, so record 3 is data row 2.
      EXPECT_EQ(ask.dataRow, 2);
      ++selectedAsks;
    }
  }
  EXPECT_GT(selectedAsks, 0);
  const TRect cell = grid->CellRectOf(indicator + 1, top + 2);
  // The pixel is taken near the right edge of the second data column in record 3's row; it shows
  // that the colour answered by the style is the one painted, not merely asked for.
  EXPECT_EQ(PixelAt(picture.get(), cell.Right - 3, cell.Top + 2), RGB(10, 200, 30));

  // The titles and the other fixed cells (the indicator here) are the style's backgrounds.
  EXPECT_GT(style.fixedCells, static_cast<int>(style.titleColumns.size())) << "every title draws one too";
  EXPECT_NE(std::find(style.titleColumns.begin(), style.titleColumns.end(), Column(u"NAME")),
            style.titleColumns.end());

  // Text offsets are the style's, asked per column.
  EXPECT_FALSE(style.offsetColumns.empty());
  EXPECT_EQ(Column(u"NAME")->GetDataCellHorzOffset(), 9);

  // The focus frame follows the style's setting whichever way it is set.
  for (bool frame : {false, true, false}) {
    style.SetIsDrawFocusRect(frame);
    EXPECT_EQ(grid->GetSelectionDrawParams()->GetDrawFocusFrame(), frame);
  }
}

TEST_F(DBGridStyleTest, TextSearchAndTheFindDialogGoThroughTheDefaultHandler) {
  TRouteRecordingCenterEh center;
  TStyleCountingGridEh* grid = Grid();
  grid->SetCenter(&center);
  const TCursor before = Screen->GetCursor();
  // If the hourglass were already showing, the recorded cursor would prove nothing about the
  // search having set it.
  ASSERT_NE(before, crHourGlass);

  // The grid wraps the call: it sets the hourglass, passes the text, the field and the check
  // function to the center, and restores the former cursor afterwards. The result is the center's,
  // and the current record does not move.
  EXPECT_TRUE(grid->LocateText(grid, u"NAME", u"Деталь 7", {}, ltdAllEh, ltmWholeEh, lttInAllNodesEh, 0,
                               [](TColumnEh*, bool&) {}));
  EXPECT_EQ(center.located, std::vector<String>{u"NAME:Деталь 7"});
  EXPECT_EQ(center.cursor, crHourGlass);
  EXPECT_TRUE(center.gotCheck);
  EXPECT_EQ(Screen->GetCursor(), before);
  EXPECT_EQ(data_->RecNo(), 1) << "the handler answered; the grid searched nothing itself";

  // A failing search still gives the cursor back.
  center.fail = true;
  // The exception has to reach the caller, and the cursor has to be restored on that way out as
  // well as after a normal return.
  EXPECT_THROW(grid->LocateText(grid, u"", u"x", {}, ltdAllEh, ltmAnyPartEh, lttInAllNodesEh), Exception);
  EXPECT_EQ(Screen->GetCursor(), before);

  grid->ShowFindDialog(u"Дет", true);
  grid->ShowFindDialog(u"", false);
  EXPECT_EQ(center.dialogs, (std::vector<String>{u"Дет modal", u" modeless"}));
}

// Without the find dialog's library the default handler tells the user so in plain words.
TEST_F(DBGridStyleTest, WithoutItsLibraryTheFindDialogIsRefusedInRussian) {
  // The dialog is reached through a global function pointer that is null when nothing has been
  // plugged in. The old value is put back by a guard, because FAIL leaves the test early.
  const TShowDBGridEhFindDialogProc saved = ShowDBGridEhFindDialogProc;
  ShowDBGridEhFindDialogProc = nullptr;
  auto restore = MakeScopeExit([saved] { ShowDBGridEhFindDialogProc = saved; });
  TDBGridEhCenter center;
  try {
    center.ExecuteFindDialog(Grid(), u"Дет", true);
    FAIL() << "no dialog to show";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Поиск недоступен: окно поиска не подключено к программе.");
  }
}

TEST_F(DBGridStyleTest, MovingTheTopLeftCellRaisesTheGridsEvent) {
  TStyleCountingGridEh* grid = Grid();
  // Two columns of 400 make 800, more than the 480 wide form can show, so the grid really has
  // something to scroll to.
  for (const String field : {u"ID", u"NAME"}) Column(field)->SetWidth(400);
  ProcessPendingEvents();
  Integer events = 0;
  grid->OnTopLeftChanged = [&](TObject* sender) {
    EXPECT_EQ(sender, grid);
    ++events;
  };
  // The starting column is read and the moves are made relative to it: one step to the right, the
  // same position again, and back. That makes two events, since the middle call changes nothing.
  const Integer first = grid->TCustomGridEh::GetLeftCol();
  grid->SetLeftCol(first + 1);
  EXPECT_EQ(events, 1);
  grid->SetLeftCol(first + 1);
  EXPECT_EQ(events, 1) << "no move, no event";
  grid->SetLeftCol(first);
  EXPECT_EQ(events, 2);
}

// Themes are switched off because the plain selection colours of the style apply then. The setting
// belongs to the whole application, so a guard puts it back.
TEST_F(DBGridStyleTest, WithoutThemesAFocusedGridPaintsTheSelectionInTheStylesColours) {
  const bool themes = ThemesEnabled();
  SetThemesEnabled(false);
  auto restoreThemes = MakeScopeExit([themes] { SetThemesEnabled(themes); });
  TDBGridEhStyle style;
  style.SetSelectionColor(clNavy);
  style.SetSelectionFontColor(clYellow);
  TStyleCountingGridEh* grid = Grid();
  grid->SetFocus();
  ProcessPendingEvents();
  ASSERT_TRUE(grid->HasFocusWithin());
  const Integer top = grid->TopDataOffset(), current = grid->GetRow();
  const Integer col = grid->GetCol(), dataCol = grid->GetSelectedIndex();
  // Inside a focused grid the cell colour is mixed with the selection colour and ungrayed, while
  // the unfocused grid above mixes with the button shadow and does not ungray.
  const TColor lightened = static_cast<TColor>(ColorToRGB(style.LightenColor(clWindow, clNavy, true)));
  struct Case {
    const char* what;
    Integer row;
    bool selected, luminate;
    TColor color, font;
  };
  // The current cell takes both selection colours. Another selected cell gets the lightened colour
  // and keeps its font; without lumination it keeps even its background, yet the answer is still
  // true. The result therefore follows the selection and not whether a colour was changed.
  const Case cases[] = {
      {"the current cell", current, true, true, clNavy, clYellow},
      {"another selected cell", top + 4, true, true, lightened, clBlack},
      {"another selected cell, not luminated", top + 4, true, false, clWindow, clBlack},
      {"an unselected cell", top + 4, false, true, clWindow, clBlack},
  };
  for (const Case& c : cases) {
    style.SetLuminateSelection(c.luminate);
    TFont font;
    font.SetColor(clBlack);
    TColor color = clWindow;
    const bool highlighted = style.HighlightDataCellColor(grid, col, c.row, dataCol, c.row - top, String(),
                                                          {}, c.selected, color, &font);
    EXPECT_EQ(highlighted, c.selected) << c.what;
    EXPECT_EQ(color, c.color) << c.what;
    EXPECT_EQ(font.GetColor(), c.font) << c.what;
  }

  // With themes the current cell is the theme's selected cell: its text takes the element's text colour
  // whatever the font had.
  SetThemesEnabled(true);
  {
    TFont font;
    font.SetColor(clBlack);
    TColor color = clWindow;
    style.HighlightDataCellColor(grid, col, current, dataCol, current - top, String(), {gdFocused}, true,
                                 color, &font);
    TColor elementText = clNone;
    StyleServices()->GetElementColor(StyleServices()->GetElementDetails(tgCellSelected), ecTextColor,
                                     elementText);
    EXPECT_EQ(font.GetColor(), elementText);
  }
  // Themes go off again for the last part, so that the inactive selection is the style's own
  // colour.
  SetThemesEnabled(false);

  // The grid loses the focus: its current cell keeps an inactive selection while the grid shows it.
  auto* elsewhere = new TEdit(form_.get());
  elsewhere->SetParent(form_.get());
  elsewhere->SetFocus();
  ProcessPendingEvents();
  grid->SetDBOptions(grid->GetDBOptions() + TDBGridOptions{dgAlwaysShowSelection});
  TFont font;
  TColor color = clWindow;
  // The selected flag is false on purpose: the cell counts as highlighted because it is the
  // current one and the grid always shows its selection. No inactive colour was set, so the answer
  // is the grey of navy, and the text keeps the selection font colour.
  EXPECT_TRUE(style.HighlightDataCellColor(grid, col, current, dataCol, current - top, String(), {gdSelected},
                                           false, color, &font));
  EXPECT_EQ(color, style.GetSelectionInactiveColor());
  EXPECT_EQ(color, GrayColorEh(clNavy));
  EXPECT_EQ(font.GetColor(), clYellow);
}

TEST_F(DBGridStyleTest, UnderACustomStyleColumnsAndFixedCellsTakeTheStylesColours) {
  TDBGridEhStyle style;
  TStyleCountingGridEh* grid = Grid();
  TColumnEh* plain = Column(u"ID");
  TColumnEh* coloured = Column(u"NAME");
  coloured->SetColor(clYellow);
  coloured->GetFont()->SetColor(clRed);
  // Without a custom style the columns' own colours stand.
  EXPECT_EQ(style.GetColumnColor(coloured), clYellow);
  EXPECT_EQ(style.GetColumnFontColor(coloured, {gdSelected}), clRed);

  ASSERT_TRUE(TStyleManager::TrySetStyle(u"Onyx Blue", false));
  // The visual style is global, so the guard returns to the standard one even when an ASSERT ends
  // the test early.
  auto restoreStyle = MakeScopeExit([] { TStyleManager::TrySetStyle(u"Windows", false); });
  ASSERT_TRUE(style.IsCustomStyleActive());
  const TColor face = StyleServices()->GetStyleColor(scGrid);
  const TColor text = StyleServices()->GetStyleFontColor(sfGridItemNormal);
  const TColor selectedText = StyleServices()->GetStyleFontColor(sfGridItemSelected);
  EXPECT_EQ(face, static_cast<TColor>(ColorToRGB(clWindow)));
  EXPECT_EQ(style.GetColumnColor(plain), face) << "the grid's own colour is the style's";
  // A colour of the column's own is not simply dropped under a custom style but blended with the
  // style's colour, both for the cell and for its text. A column without one gets the style's
  // colour unmixed.
  EXPECT_EQ(style.GetColumnColor(coloured), MixColorsEh(face, clYellow, 85));
  EXPECT_EQ(style.GetColumnFontColor(plain, {}), text);
  EXPECT_EQ(style.GetColumnFontColor(plain, {gdSelected}), selectedText);
  EXPECT_EQ(style.GetColumnFontColor(coloured, {}), MixColorsEh(text, clRed, 85));

  // A selected cell of the focused grid that is not the current one stays dark enough for the style's
  // light text.
  grid->SetFocus();
  ProcessPendingEvents();
  const Integer otherRow = grid->GetRow() + 3;
  TColor cell = clWindow;
  ASSERT_TRUE(style.HighlightDataCellColor(grid, grid->GetCol(), otherRow, grid->GetSelectedIndex(),
                                           otherRow - grid->TopDataOffset(), String(), {}, true, cell,
                                           nullptr));
  // The sum of the three channels, from 0 for black to 765 for white; a gap of more than 250
  // between text and cell is taken as readable.
  const auto brightness = [](TColor c) {
    const TColorRef rgb = ColorToRGB(c);
    return GetRValue(rgb) + GetGValue(rgb) + GetBValue(rgb);
  };
  EXPECT_NE(ColorToRGB(cell), ColorToRGB(clWindow)) << "the selection shows";
  EXPECT_GT(brightness(text), brightness(cell) + 250);

  // A selected title: the dark highlight over the style's fixed colour, in its fixed text colour.
  grid->Invalidate();
  CaptureControl(grid);
  TFont font;
  TColor color = clBtnFace;
  EXPECT_TRUE(
      style.GetFixedCellSelectedColors(grid, 1, 0, 0, 0, {hctDataEh, vctTitleEh}, {}, true, color, &font));
  // With a custom style the dark grey is mixed with the grid's fixed colour, where the plain case
  // tested further up mixes it with the system highlight.
  EXPECT_EQ(color, MixColorsEh(RGB(64, 64, 64), grid->GetInternalFixedColor(), 63));
  EXPECT_EQ(font.GetColor(), grid->GetInternalFixedFontColor());
  EXPECT_NE(ColorToRGB(grid->GetInternalFixedColor()),
            ColorToRGB(TSysColorPalette().GetSysColor(COLOR_BTNFACE)));
  // The fixed cells' element colours: gradients only for the gradient fill; nothing without a style.
  TColor fill = clNone, fixedText = clNone, start = clNone, end = clNone;
  // The colours start as clNone, so one that is still clNone was either left alone or set to it. A
  // solid fill yields a fill and a text colour but no gradient; the gradient colours come from the
  // separate call below.
  style.GetCustomStyleFixedColors(fill, fixedText, start, end, cfstSolidEh, false, false);
  EXPECT_NE(fill, clNone);
  EXPECT_NE(fixedText, clNone);
  EXPECT_EQ(start, clNone);
  style.GetDefaultFixedGradientColor(start, end, false, false);
  EXPECT_NE(start, clNone);
  EXPECT_NE(end, clNone);
  TStyleManager::TrySetStyle(u"Windows", false);
  // The variables still hold the custom style's colours at this point, so clNone afterwards shows
  // that the call resets them when no custom style is active.
  style.GetCustomStyleFixedColors(fill, fixedText, start, end, cfstSolidEh, false, false);
  EXPECT_EQ(fill, clNone);
  EXPECT_EQ(end, clNone);
}

TEST_F(DBGridStyleTest, FixedCellBackgroundsLeaveTheRoomInsideTheirFramesAndLines) {
  TDBGridEhStyle style;
  TStyleCountingGridEh* grid = Grid();
  ASSERT_FALSE(grid->GetFlat());
  const bool themes = ThemesEnabled();
  auto restoreThemes = MakeScopeExit([themes] { SetThemesEnabled(themes); });
  SetThemesEnabled(true);
  struct Case {
    const char* what;
    TGridCellFillStyleEh fill;
    bool frame, borders;
    TRect inside;
  };
  // The rectangles are what is left of a cell of 40 by 20. The raised cell gives up 2 pixels left
  // and right and 1 above and below, hence (2, 1, 38, 19). Without the frame it loses 2 on the
  // left and 1 on the right and keeps its full height.
  const Case cases[] = {
      {"a raised solid cell", cfstSolidEh, true, false, TRect(2, 1, 38, 19)},
      {"a solid cell without a frame", cfstSolidEh, false, false, TRect(2, 0, 39, 20)},
      {"a themed cell", cfstThemedEh, false, false, TRect(2, 1, 38, 19)},
      {"a raised cell with its borders in the fill", cfstSolidEh, true, true, TRect(1, 1, 38, 18)},
  };
  for (const Case& c : cases) {
    TBitmap picture;
    picture.SetSize(40, 20);
    TCanvas* canvas = picture.GetCanvas();
    canvas->GetBrush()->SetColor(clWhite);
    canvas->FillRect(TRect(0, 0, 40, 20));
    TDBGridDrawFixedStateEh state;
    state.FillStyle = c.fill;
    state.FillColor = clYellow;
    state.The3DRect = c.frame;
    state.HorzBorderInFillStyle = state.VertBorderInFillStyle = c.borders;
    state.HorzLineColor = clRed;
    state.VertLineColor = clLime;
    TRect inside;
    style.DrawFixedCellBackground(grid, canvas, TRect(0, 0, 40, 20), true, inside, {}, state);
    EXPECT_EQ(inside, c.inside) << c.what;
    // The fill colour is checked for the solid cells alone, since a themed cell is painted by the
    // theme's element and not with the yellow given.
    if (c.fill == cfstSolidEh) {
      EXPECT_EQ(PixelAt(&picture, 20, 10), clYellow) << c.what;
    }
    // With the borders inside the fill the lines lie on the last pixel row and column, y = 19 and
    // x = 39, and the room inside ends before them.
    if (c.borders) {
      EXPECT_EQ(PixelAt(&picture, 20, 19), clRed) << "the bottom line";
      EXPECT_EQ(PixelAt(&picture, 39, 10), clLime) << "the right line";
    }
  }

  // A title under a custom style: no 3-D frame, and its font takes the style's fixed-cell text colour.
  ASSERT_TRUE(TStyleManager::TrySetStyle(u"Onyx Blue", false));
  auto restoreStyle = MakeScopeExit([] { TStyleManager::TrySetStyle(u"Windows", false); });
  TBitmap picture;
  picture.SetSize(40, 20);
  TFont font;
  font.SetColor(clRed);
  TDBGridDrawTitleCellParamsEh title;
  title.Color = grid->GetInternalFixedColor();
  title.Font = &font;
  title.Draw3DBorder = true;
  TRect inside;
  style.DrawTitleCellBackground(grid, Column(u"ID"), picture.GetCanvas(), TRect(0, 0, 40, 20), true, inside,
                                {}, &title, TRect());
  TColor fill = clNone, text = clNone, start = clNone, end = clNone;
  // The expected text colour is asked for with the fill style the titles actually use, since the
  // answer may depend on it. Both the font passed in and the canvas font must end up with it, in
  // place of the red set above.
  style.GetCustomStyleFixedColors(fill, text, start, end, grid->GetTitleParams()->GetActualFillStyle(), false,
                                  false);
  EXPECT_EQ(font.GetColor(), text);
  EXPECT_EQ(picture.GetCanvas()->GetFont()->GetColor(), text);
}

TEST_F(DBGridStyleTest, SortMarkersPointTheirWayInEveryStyle) {
  TDBGridEhStyle style;
  // The marker's rectangle starts at (5, 5); each case names a pixel inside one direction only.
  struct Case {
    TSortMarkerStyleEh style;
    TSortMarkerEh direction;
    Integer x, y;
    bool marked;
  };
  // The pixel (6, 5) lies in the marker's top row, one step in from its left edge: a marker
  // pointing down is wide there, one pointing up is not. The last case checks that no direction
  // draws nothing.
  const Case cases[] = {
      {smstFrameEh, smDownEh, 6, 5, true},   {smstFrameEh, smUpEh, 6, 5, false},
      {smstSolidEh, smDownEh, 6, 5, true},   {smstSolidEh, smUpEh, 6, 5, false},
      {smstClassicEh, smDownEh, 6, 7, true}, {smstClassicEh, smUpEh, 6, 7, false},
      {smstFrameEh, smNoneEh, 9, 5, false},
  };
  for (const Case& c : cases) {
    TBitmap picture;
    picture.SetSize(20, 20);
    TCanvas* canvas = picture.GetCanvas();
    canvas->GetBrush()->SetColor(clWhite);
    canvas->FillRect(TRect(0, 0, 20, 20));
    const TSize size = style.GetSortMarkerSize(canvas, c.style);
    // The rectangle is cut to the size the style reports, so a frame marker of 7 by 8 is drawn
    // into (5, 5, 12, 13).
    style.DrawSortMarkerNew(canvas, c.style, c.direction, false, TRect(5, 5, 5 + size.cx, 5 + size.cy),
                            clDefault, clBlack, clBlack);
    const TColorRef pixel = ColorToRGB(PixelAt(&picture, c.x, c.y));
    // The background is white, so a red channel below 200 means that the marker darkened the
    // pixel. The threshold leaves room for softened edges.
    EXPECT_EQ(GetRValue(pixel) < 200, c.marked) << c.style << " " << c.direction;
    EXPECT_EQ(canvas->GetPen()->GetColor(), clBlack) << "the pen is given back";
  }
}

TEST_F(DBGridStyleTest, PicturesOfAStyledGridInBothVisualStyles) {
  // Writes bitmaps for looking at and checks no pixels, so it is skipped unless the variable names
  // a directory.
  const char* dir = std::getenv("KIV_SCREENSHOT_DIR");
  if (!dir) GTEST_SKIP() << "set KIV_SCREENSHOT_DIR to write the pictures";
  auto restoreStyle = MakeScopeExit([] { TStyleManager::TrySetStyle(u"Windows", false); });
  TStyleCountingGridEh* grid = Grid();
  form_->SetBounds(0, 0, 560, 330);
  grid->SetOptionsEh(grid->GetOptionsEh() + TDBGridEhOptions{dghAutoSortMarking, dghMultiSortMarking});
  grid->SetFooterRowCount(1);
  Column(u"ID")->GetFooter()->SetValueType(fvtCount);
  Column(u"NAME")->SetWidth(180);
  Column(u"NAME")->GetTitle()->SetSortMarker(smUpEh);
  Column(u"ID")->GetTitle()->SetSortMarker(smDownEh);
  grid->GetSelection()->SetSelectionType(gstRecordBookmarks);
  // Records 4 and 5 are selected and the cursor then moves to record 2, so each picture shows
  // selected rows and the current row apart from each other.
  for (const Integer recNo : {4, 5}) {
    data_->SetRecNo(recNo);
    grid->GetSelectedRows()->SetCurrentRowSelected(true);
  }
  data_->SetRecNo(2);
  grid->SetFocus();
  struct Picture {
    const char16_t* style;
    TGridCellFillStyleEh fill;
    TSortMarkerStyleEh marker;
    const char16_t* name;
  };
  const Picture pictures[] = {
      {u"Windows", cfstDefaultEh, smstDefaultEh, u"windows-default"},
      {u"Windows", cfstSolidEh, smstSolidEh, u"windows-solid"},
      {u"Windows", cfstGradientEh, smstClassicEh, u"windows-gradient"},
      {u"Onyx Blue", cfstDefaultEh, smstDefaultEh, u"onyx-default"},
      {u"Onyx Blue", cfstSolidEh, smstSolidEh, u"onyx-solid"},
  };
  for (const Picture& p : pictures) {
    ASSERT_TRUE(TStyleManager::TrySetStyle(p.style, false));
    grid->GetTitleParams()->SetFillStyle(p.fill);
    grid->GetTitleParams()->SetSortMarkerStyle(p.marker);
    ProcessPendingEvents();
    // The last column of the table becomes part of the file name: "windows-default" is written as
    // style-windows-default.bmp, so the names have to differ or a picture overwrites an earlier
    // one.
    CaptureControl(form_.get())->SaveToFile(Utf8ToString(dir) + u"/style-" + p.name + u".bmp");
  }
}

namespace {
// Answers every cell with a menu of its own.
class TOwnMenuCenterEh : public TDBGridEhCenter {
 public:
  // Ignores which cell is asked about and returns the pointer it was given, without owning the
  // menu.
  TPopupMenu* GetCellPopupMenu(TCustomDBGridEh*, TGridCoord, TCellAreaTypeEh, TColumnEh*) override {
    return menu;
  }
  TPopupMenu* menu = nullptr;
};
}  // namespace

TEST_F(DBGridStyleTest, TheIndicatorTitleMenuIsBuiltOfSharedItemsByTheCenter) {
  TDBGridEhCenter& center = *GetGlobalGridCenter();
  TStyleCountingGridEh* grid = Grid();
  const auto captionsOf = [](TMenuItem* items) {
    std::vector<String> captions;
    for (Integer i = 0; i < items->GetCount(); ++i) captions.push_back(items->GetItem(i)->GetCaption());
    return captions;
  };
  // The form's own columns: a caption set on a column made from the fields would go to the field.
  grid->GetColumns()->SetState(csCustomized);
  Column(u"PICTURE")->GetTitle()->SetCaption(String());
  // The bar separates the levels of a multi-level title; in the menu the two levels are joined
  // with a dash.
  Column(u"NAME")->GetTitle()->SetCaption(u"Изделие|Марка");
  grid->GetTitleParams()->SetMultiTitle(true);

  // Without a menu: the shared one, emptied at every build, so building twice doubles nothing.
  TPopupMenu* menu = nullptr;
  center.BuildIndicatorTitleMenu(grid, menu);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetName(), u"DBGridEhIndicatorTitlePopupMenu");
  TPopupMenu* again = nullptr;
  center.BuildIndicatorTitleMenu(grid, again);
  EXPECT_EQ(again, menu);
  const std::vector<String> all{u"Видимые столбцы", u"Вырезать", u"Копировать",
                                u"Вставить",        u"Удалить",  u"Выбрать все"};
  EXPECT_EQ(captionsOf(menu->GetItems()), all);
  TMenuItem* columns = menu->GetItems()->GetItem(0);
  // The column without a caption is left out; a multi-level caption reads as one line.
  EXPECT_EQ(captionsOf(columns), (std::vector<String>{u"ID", u"Изделие - Марка"}));
  EXPECT_EQ(menu->GetItems()->GetItem(5)->GetShortCut(), ShortCut('A', TShiftState{ssCtrl}));

  // Into a menu of the form's: a separator first when it has items, then only the kinds asked for.
  TPopupMenu own(form_.get());
  auto* first = new TMenuItem(&own);
  first->SetCaption(u"Печать");
  own.GetItems()->Add(first);
  TPopupMenu* given = &own;
  // The center used here is the shared one, so this setting would reach the tests that follow; the
  // full set is put back further down.
  center.SetIndicatorTitleMenus({itmSelectAll});
  center.BuildIndicatorTitleMenu(grid, given);
  EXPECT_EQ(captionsOf(own.GetItems()), (std::vector<String>{u"Печать", u"-", u"Выбрать все"}));
  // A shared item can sit in one menu at a time. Building it into the form's menu takes it out of
  // the shared menu, which is left with the other five.
  EXPECT_EQ(captionsOf(menu->GetItems()), std::vector<String>(all.begin(), all.end() - 1))
      << "the shared item moved over; the rest stay";
  // Asking for no kinds still adds the separator, because the menu already has items; it is then
  // the last entry.
  center.SetIndicatorTitleMenus({});
  center.BuildIndicatorTitleMenu(grid, given);
  EXPECT_EQ(captionsOf(own.GetItems()), (std::vector<String>{u"Печать", u"-", u"Выбрать все", u"-"}));
  center.SetIndicatorTitleMenus({itmVisibleColumnsEh, itmCut, itmCopy, itmPaste, itmDelete, itmSelectAll});
  grid->GetIndicatorTitle()->SetUseGlobalMenu(false);
  TPopupMenu* none = nullptr;
  // With the global menu turned off the call still delivers a menu object, so the caller need not
  // test for null, but it has no items.
  center.BuildIndicatorTitleMenu(grid, none);
  EXPECT_EQ(none->GetItems()->GetCount(), 0);
  grid->GetIndicatorTitle()->SetUseGlobalMenu(true);

  // The items act on the grid they were built for, and the column items keep the menu open.
  grid->SetEditActions({geaSelectAllEh});
  // Null asks for the shared menu again, and this time the request goes through the grid, which
  // passes it to its center.
  menu = nullptr;
  grid->BuildIndicatorTitleMenu(menu);
  menu->GetItems()->Find(u"Выбрать все")->Click();
  EXPECT_EQ(grid->GetSelection()->GetSelectionType(), gstAll);
  auto* nameItem = static_cast<TColumnEhMenuItem*>(menu->GetItems()->GetItem(0)->GetItem(1));
  EXPECT_FALSE(nameItem->GetCloseMenuOnClick());
  nameItem->Click();
  EXPECT_FALSE(Column(u"NAME")->GetVisible());
  EXPECT_FALSE(nameItem->GetChecked());
  // A grid that left the center is not reached by the items built for it.
  grid->GetSelection()->Clear();
  TDBGridEhCenter other;
  // The items still refer to the grid, but the grid now belongs to another center, so the click
  // must do nothing; the selection cleared just before stays empty.
  grid->SetCenter(&other);
  menu->GetItems()->Find(u"Выбрать все")->Click();
  EXPECT_EQ(grid->GetSelection()->GetSelectionType(), gstNon);

  // A cell's menu is the center's answer.
  TOwnMenuCenterEh answering;
  TPopupMenu answer(form_.get());
  answering.menu = &answer;
  grid->SetCenter(&answering);
  EXPECT_EQ(grid->GetCellPopupMenu({1, 1}, {hctDataEh, vctDataEh}, Column(u"ID")), &answer);
  // Detached before the local center and its menu are destroyed at the end of the test.
  grid->SetCenter(nullptr);
}

// The search panel's options menu: the items its OptionsPopupMenuItems ask for, checked as the panel
// stands, each click changing the panel; the items are shared and a rebuild doubles nothing.
TEST_F(DBGridStyleTest, TheSearchPanelOptionsMenuShowsAndChangesThePanelsOptions) {
  TDBGridEhCenter& center = *GetGlobalGridCenter();
  TStyleCountingGridEh* grid = Grid();
  TDBGridSearchPanelEh* panel = grid->GetSearchPanel();
  TPopupMenu own(form_.get());
  TPopupMenu* menu = &own;
  const auto captionsOf = [](TMenuItem* items) {
    std::vector<String> captions;
    for (Integer i = 0; i < items->GetCount(); ++i) captions.push_back(items->GetItem(i)->GetCaption());
    return captions;
  };
  // Clears the menu without destroying the shared items and then fills it again. The clearing is a
  // step of its own that comes before the build; running this twice at the start shows that the
  // items are reusable.
  const auto build = [&] {
    ClearPopupMenuKeepingSharedItems(menu);
    center.BuildSearchPanelOptionsPopupMenu(grid, menu);
  };
  build();
  build();
  ASSERT_EQ(captionsOf(own.GetItems()), (std::vector<String>{u"Область поиска", u"С учетом регистра",
                                                             u"Целые слова", u"Начинается с", u"(Закрыть)"}));
  TMenuItem* scope = own.GetItems()->GetItem(0);
  ASSERT_EQ(captionsOf(scope), (std::vector<String>{u"Текущая колонка", u"Вся таблица"}));
  auto* currentColumn = static_cast<TDBGridEhMenuItem*>(scope->GetItem(0));
  auto* entireGrid = static_cast<TDBGridEhMenuItem*>(scope->GetItem(1));
  EXPECT_FALSE(currentColumn->GetChecked());
  EXPECT_TRUE(entireGrid->GetChecked());
  EXPECT_FALSE(currentColumn->GetCloseMenuOnClick()) << "the menu stays open for the next choice";
  EXPECT_TRUE(static_cast<TDBGridEhMenuItem*>(own.GetItems()->GetItem(4))->GetCloseMenuOnClick());

  // The two scopes exclude each other. A click changes the panel and both check marks at once,
  // without a rebuild, and this works in both directions.
  currentColumn->Click();
  EXPECT_EQ(panel->GetSearchScope(), gssCurrentColumnEh);
  EXPECT_TRUE(currentColumn->GetChecked());
  EXPECT_FALSE(entireGrid->GetChecked());
  entireGrid->Click();
  EXPECT_EQ(panel->GetSearchScope(), gssEntireGridEh);
  EXPECT_TRUE(entireGrid->GetChecked());
  EXPECT_FALSE(currentColumn->GetChecked());

  struct Toggle {
    const Char* caption;
    std::function<bool()> option;
  };
  // Each option is read from the panel at the moment of asking, so the checks compare the menu
  // with the panel's present state and not with a remembered one.
  const Toggle toggles[] = {{u"С учетом регистра", [panel] { return panel->GetCaseSensitive(); }},
                            {u"Целые слова", [panel] { return panel->GetWholeWords(); }},
                            {u"Начинается с", [panel] { return panel->GetCellBeginsWithMode(); }}};
  for (const Toggle& toggle : toggles) {
    SCOPED_TRACE(StringToUtf8(toggle.caption));
    TMenuItem* item = own.GetItems()->Find(toggle.caption);
    ASSERT_NE(item, nullptr);
    item->Click();
    EXPECT_TRUE(toggle.option());
    EXPECT_TRUE(item->GetChecked());
    build();
    EXPECT_TRUE(own.GetItems()->Find(toggle.caption)->GetChecked()) << "a rebuild shows the panel as it is";
    // The second click switches the option off again, so each round leaves the panel as it found
    // it; the last check of the test relies on case sensitivity being off.
    own.GetItems()->Find(toggle.caption)->Click();
    EXPECT_FALSE(toggle.option());
  }

  // Only the items asked for; none asked for leaves the menu empty, without the close item.
  panel->SetOptionsPopupMenuItems({gsmuWholeWordsEh});
  build();
  EXPECT_EQ(captionsOf(own.GetItems()), (std::vector<String>{u"Целые слова", u"(Закрыть)"}));
  panel->SetOptionsPopupMenuItems({});
  build();
  EXPECT_EQ(own.GetItems()->GetCount(), 0);

  // A grid that left the center is not reached by the items built for it.
  panel->SetOptionsPopupMenuItems({gsmuCaseSensitiveEh});
  build();
  TDBGridEhCenter other;
  // The item was built while the grid belonged to the shared center. After the move its click must
  // not reach the panel, so the option stays off.
  grid->SetCenter(&other);
  own.GetItems()->GetItem(0)->Click();
  EXPECT_FALSE(panel->GetCaseSensitive());
  grid->SetCenter(GetGlobalGridCenter());
}

namespace {
// Records the hooks and answers the painting and title clicks ask of it.
class THookRecordingCenterEh : public TDBGridEhCenter {
 public:
  // The columns are collected in sets, because painting may ask about the same column once per
  // cell and the test cares just about which columns were asked for.
  void GetColCellParams(TCustomDBGridEh*, TColumnEh* column, bool, TAxisColCellParamsEh*) override {
    cellColumns.insert(column);
  }
  void GetTitleParams(TCustomDBGridEh*, TColumnEh* column, TFont*, TColor& background, TSortMarkerEh&,
                      bool) override {
    titleColumns.insert(column);
    background = clAqua;
  }
  // Upwards for any column, while the default for the number column ID is downwards; a first click
  // on ID that ends in smUpEh must have asked this center.
  TSortMarkerEh GetFirstSortMarkerState(TCustomDBGridEh*, TColumnEh*) override { return smUpEh; }
  std::set<TColumnEh*> cellColumns, titleColumns;
};
}  // namespace

TEST_F(DBGridStyleTest, PaintingAndTitleClicksAskTheCenter) {
  THookRecordingCenterEh center;
  TStyleCountingGridEh* grid = Grid();
  grid->SetCenter(&center);
  // Capturing paints the grid, and painting is what calls the two hooks.
  CaptureControl(grid);
  EXPECT_EQ(center.cellColumns, (std::set<TColumnEh*>{Column(u"ID"), Column(u"NAME"), Column(u"PICTURE")}));
  EXPECT_EQ(center.titleColumns, (std::set<TColumnEh*>{Column(u"ID"), Column(u"NAME"), Column(u"PICTURE")}));

  // A title click starts from the center's first direction; a column it cannot compare is not sorted.
  grid->SetOptionsEh(grid->GetOptionsEh() + TDBGridEhOptions{dghAutoSortMarking});
  grid->TitleBtnClick(1, Column(u"ID"));
  EXPECT_EQ(Column(u"ID")->GetTitle()->GetSortMarker(), smUpEh);
  try {
    // The refusal comes as an exception with a message for the user, before any marker is touched:
    // the picture column stays unmarked and the marker set on ID by the earlier click survives.
    grid->TitleBtnClick(3, Column(u"PICTURE"));
    FAIL() << "a picture column was sorted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Сортировка по этому полю невозможна");
  }
  EXPECT_EQ(Column(u"PICTURE")->GetTitle()->GetSortMarker(), smNoneEh);
  EXPECT_EQ(Column(u"ID")->GetTitle()->GetSortMarker(), smUpEh);
  grid->SetCenter(nullptr);
}

TEST_F(DBGridStyleTest, TheCurrentRowOfARowSelectGridReadsInBothVisualStylesWithAndWithoutTheFocus) {
  const bool themes = ThemesEnabled();
  SetThemesEnabled(true);
  auto restore = MakeScopeExit([themes] {
    TStyleManager::TrySetStyle(u"Windows", false);
    SetThemesEnabled(themes);
  });
  TDBGridEhStyle style;
  TStyleCountingGridEh* grid = Grid();
  grid->SetDBOptions(grid->GetDBOptions() + TDBGridOptions{dgRowSelect});
  grid->SetFocus();
  ProcessPendingEvents();
  ASSERT_TRUE(grid->HasFocusWithin());
  const Integer top = grid->TopDataOffset(), current = grid->GetRow();
  const Integer col = grid->GetCol(), dataCol = grid->GetSelectedIndex();
  const auto brightness = [](TColor c) {
    const TColorRef rgb = ColorToRGB(c);
    return GetRValue(rgb) + GetGValue(rgb) + GetBValue(rgb);
  };
  for (const char16_t* name : {u"Windows", u"Onyx Blue"}) {
    ASSERT_TRUE(TStyleManager::TrySetStyle(name, false));
    // The current cell and a cell of another column, with the states the grid paints them in.
    const TGridDrawState states[] = {{gdCurrent, gdSelected, gdFocused, gdRowSelected}, {gdRowSelected}};
    const Integer cols[] = {col, col + 1};
    const Integer dataCols[] = {dataCol, dataCol + 1};
    for (int i = 0; i < 2; ++i) {
      TFont font;
      font.SetColor(grid->GetFont()->GetColor());
      TColor color = grid->GetInternalColor();
      // The selected flag is false because no record has been selected; the row is highlighted for
      // being the current row of a row-select grid.
      ASSERT_TRUE(style.HighlightDataCellColor(grid, cols[i], current, dataCols[i], current - top, String(),
                                               states[i], false, color, &font));
      TGridDrawState drawn = states[i];
      drawn.Include(gdSelected);
      // What shows under the text: the themed element's fill, or the colour answered.
      TColor fill = color;
      // A themed cell is painted with the theme's element and not with the colour answered, so the
      // comparison has to use that element's fill. Which element it is depends on whether the grid
      // draws its selection in the list-view manner.
      if (grid->IsThemedSelectionCell(drawn)) {
        fill = clNone;
        const TThemedElementDetails details =
            grid->GetSelectionDrawParams()->GetActualSelectionStyle() == gsdsListViewThemedEh
                ? StyleServices()->GetElementDetails(tlListItemSelected)
                : StyleServices()->GetElementDetails(tgCellSelected);
        StyleServices()->GetElementColor(details, ecFillColor, fill);
      }
      EXPECT_GT(std::abs(brightness(fill) - brightness(font.GetColor())), 250) << i;
    }
  }
  // The focus elsewhere while the grid keeps showing its row: the list-view selection is then the solid
  // highlight, and the row's text must be the highlight text on it.
  ASSERT_TRUE(TStyleManager::TrySetStyle(u"Windows", false));
  grid->SetDBOptions(grid->GetDBOptions() + TDBGridOptions{dgAlwaysShowSelection});
  auto* elsewhere = new TEdit(form_.get());
  elsewhere->SetParent(form_.get());
  elsewhere->SetFocus();
  ProcessPendingEvents();
  ASSERT_FALSE(grid->Focused());
  // The same two kinds of cell as above, now without gdFocused, because the focus sits in the edit
  // box.
  for (const TGridDrawState state :
       {TGridDrawState{gdCurrent, gdSelected, gdRowSelected}, TGridDrawState{gdRowSelected}}) {
    TFont font;
    font.SetColor(clWindowText);
    TColor color = clWindow;
    ASSERT_TRUE(style.HighlightDataCellColor(grid, col, current, dataCol, current - top, String(), state,
                                             false, color, &font));
    EXPECT_EQ(font.GetColor(), style.GetSelectionFontColor());
  }
  std::unique_ptr<TBitmap> picture = CaptureControl(grid);
  // Taken near the right edge of the last column at half height, to show that the highlight runs
  // through the whole row and not just the current cell.
  const TRect cell = grid->CellRectOf(grid->GetColCount() - 1, current);
  EXPECT_EQ(ColorToRGB(PixelAt(picture.get(), cell.Right - 3, (cell.Top + cell.Bottom) / 2)),
            ColorToRGB(clHighlight));
}
