// A data grid as an accounting form's resource describes it: columns with captions, widths,
// alignment, fonts and title fonts, options, area parameters and footers load, are written back
// unchanged and load again to the same grid.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "gridlib/dbgrid/DBGridEhSearchPanel.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "platform/classes/FormResources.h"
#include "tests/gridlib/dbgrid/DBGridTestSupport.h"

namespace {

// The order of the text matters to the checks: the columns come before ColumnDefValues and
// OptionsEh, so a title that takes its alignment from the defaults and the sort markers are both
// read before the grid properties they depend on. The gaps matter as well: QTY sets no
// Title.Alignment and NAME sets no Font, and the test checks what such unset values give. Adding
// either line would empty those checks.
const char kGridForm[] =
    "object GoodsForm: TForm\n"
    "  Width = 640\n"
    "  Height = 400\n"
    "  object GoodsGrid: TDBGridEh\n"
    "    Width = 600\n"
    "    Height = 300\n"
    "    Columns = <\n"
    "      item\n"
    "        Alignment = taRightJustify\n"
    "        FieldName = 'QTY'\n"
    "        Font.Height = -15\n"
    "        Footer.ToolTips = True\n"
    "        Footer.ValueType = fvtSum\n"
    "        Title.Caption = '\xD0\x9A\xD0\xBE\xD0\xBB-\xD0\xB2\xD0\xBE'\n"
    "        Title.Font.Style = [fsBold]\n"
    "        Title.SortIndex = 2\n"
    "        Title.SortMarker = smDownEh\n"
    "        Width = 90\n"
    "      end\n"
    "      item\n"
    "        FieldName = 'NAME'\n"
    "        Title.Alignment = taCenter\n"
    "        Title.Font.Height = -16\n"
    "        Title.Orientation = tohVertical\n"
    "        Title.SortIndex = 1\n"
    "        Title.SortMarker = smUpEh\n"
    "        Title.ToolTips = True\n"
    "        Title.Caption = "
    "'\xD0\x9D\xD0\xB0\xD0\xB8\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xB8\xD0\xB5'\n"
    "        Width = 240\n"
    "      end>\n"
    "    ColumnDefValues.Title.Alignment = taRightJustify\n"
    "    ColumnDefValues.Title.ShowImageAndText = True\n"
    "    EmptyDataInfo.Active = True\n"
    "    EmptyDataInfo.Text = 'No goods'\n"
    "    FooterRowCount = 1\n"
    "    Options = [dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs, dgRowSelect]\n"
    "    OptionsEh = [dghFixed3D, dghHighlightFocus, dghClearSelection, dghAutoSortMarking, "
    "dghMultiSortMarking]\n"
    "    SumList.Active = True\n"
    "    TitleParams.Color = clSilver\n"
    "    TitleParams.VTitleMargin = 4\n"
    "  end\n"
    "end\n";

// Opens in binary so that two files are compared byte for byte, line ends included. A file that
// can't be opened gives an empty string, not an error; where two files are compared, the searches
// for known text that follow would then fail.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The caller owns the returned form, and the tests take it straight into a unique_ptr. The form
// has no owner that would free it. Components the reader makes inside it are found afterwards by
// name through FindComponent.
TForm* LoadGridForm(const std::string& path) {
  auto* form = new TForm(nullptr, 0);
  // Called by hand once the constructor has finished and before the resource is read. The other
  // tests do the same for each form they make.
  form->AfterConstruction();
  // The reader fills the form that already exists, so the form's own class needs no registration
  // here; the classes of the components inside it do.
  ReadComponentResFile(Utf8ToString(path), form);
  return form;
}

// What the accounting forms set on their columns, as one line per column to compare two loads.
std::string ColumnsPicture(TCustomDBGridEh* grid) {
  // The values are joined into one string so that a single comparison covers both columns, and a
  // failure prints the two pictures side by side.
  std::string picture;
  TDBGridColumnsEh* columns = grid->GetColumns();
  for (Integer i = 0; i < columns->GetCount(); ++i) {
    TColumnEh* c = columns->GetColumn(i);
    TColumnTitleEh* t = c->GetTitle();
    // The casts bring enumerations, booleans and sizes to one type, as the braces need. For QTY
    // the run starts with its width, 90, and ends with sort index 2 and footer hint 1, followed by
    // the field name and the caption. A property left out of this list can change between two
    // loads without the comparison noticing.
    for (int value :
         {int(c->GetWidth()), int(c->GetAlignment()), int(c->GetFont()->GetHeight()), int(t->GetAlignment()),
          int(t->GetFont()->GetHeight()), int(t->GetFont()->GetStyle().Contains(fsBold)),
          int(t->GetOrientation()), int(t->GetToolTips()), int(t->GetSortMarker()), int(t->GetSortIndex()),
          int(c->GetFooter()->GetToolTips())})
      picture += std::to_string(value) + "|";
    picture += StringToUtf8(c->GetFieldName() + u"|" + t->GetCaption()) + "NL";
  }
  // The sort order belongs to the grid, not to a single column, so it follows the column lines.
  // For the form above it names NAME first and QTY second, the reverse of the column order.
  for (Integer i = 0; i < grid->GetSortMarkedColumns()->GetCount(); ++i)
    picture += "sorted " + StringToUtf8(grid->GetSortMarkedColumns()->GetColumn(i)->GetFieldName()) + "NL";
  return picture;
}

// Runs in two stages. The hand-written resource is loaded and its values are checked one by one;
// then the form is written, loaded and written once more, and the two loads and the two written
// files are compared with each other.
TEST(DBGridFormResource, GridAndColumnsLoadSaveAndLoadAgainUnchanged) {
  InitTestApplication();
  // The reader finds the grid's class by the name in the resource, so it has to be registered
  // before the load. The tests of one program share the class registry, and an earlier test may
  // already have entered it.
  if (!GetClass(u"TDBGridEh")) RegisterClass(TDBGridEh::StaticClass());
  const std::string path = ::testing::TempDir() + "dbgrideh_form.dfm";
  const std::string again = ::testing::TempDir() + "dbgrideh_form_again.dfm";
  const std::string third = ::testing::TempDir() + "dbgrideh_form_third.dfm";
  // The stream is a temporary that is destroyed at the end of this statement, which flushes and
  // closes the file before the load below opens it. A named stream would still be open, perhaps
  // with unwritten text, at that point.
  std::ofstream(path, std::ios::binary) << kGridForm;

  std::unique_ptr<TForm> form(LoadGridForm(path));
  // The cast gives null both when the name isn't found and when the component is of another class,
  // so the assertion below covers both before the grid is used.
  auto* grid = dynamic_cast<TDBGridEh*>(form->FindComponent(u"GoodsGrid"));
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(grid->GetDBOptions().Contains(dgRowSelect));
  // The Options line states the whole set. dgEditing isn't in it and so has to be off, whatever a
  // new grid starts with.
  EXPECT_FALSE(grid->GetDBOptions().Contains(dgEditing));
  EXPECT_TRUE(grid->GetOptionsEh().Contains(dghAutoSortMarking));
  // What the resource calls TitleParams.Color is read in code through GetFillStyleColor.
  EXPECT_EQ(grid->GetTitleParams()->GetFillStyleColor(), clSilver);
  EXPECT_EQ(grid->GetTitleParams()->GetVTitleMargin(), 4);
  EXPECT_EQ(grid->GetFooterRowCount(), 1);
  EXPECT_TRUE(grid->GetSumList()->GetActive());
  TDBGridColumnsEh* columns = grid->GetColumns();
  ASSERT_EQ(columns->GetCount(), 2);
  TColumnEh* qty = columns->GetColumn(0);
  EXPECT_EQ(qty->GetFieldName(), u"QTY");
  // The resource holds the caption as UTF-8 bytes, while the property is a UTF-16 string, so this
  // also checks the conversion on reading.
  EXPECT_EQ(qty->GetTitle()->GetCaption(), u"Кол-во");
  EXPECT_EQ(qty->GetWidth(), 90);
  EXPECT_EQ(qty->GetAlignment(), taRightJustify);
  EXPECT_EQ(qty->GetFont()->GetHeight(), -15);
  EXPECT_TRUE(qty->GetTitle()->GetFont()->GetStyle().Contains(fsBold));
  EXPECT_EQ(qty->GetFooter()->GetValueType(), fvtSum);
  // A footer whose ValueType asks for an aggregate has an entry in the grid's sum list. Reading
  // fvtSum must create that entry, not just store the value type.
  ASSERT_NE(qty->GetFooter()->GetDBSum(), nullptr);
  TColumnEh* name = columns->GetColumn(1);
  EXPECT_EQ(name->GetTitle()->GetAlignment(), taCenter);
  EXPECT_EQ(name->GetWidth(), 240);
  // Looking at the height alone couldn't tell an inherited font from an own font of the same size,
  // so the assigned flag is checked.
  EXPECT_FALSE(name->GetAssignedValues().Contains(cvFont)) << "an unset font stays unset";
  EXPECT_EQ(name->GetTitle()->GetOrientation(), tohVertical);
  // QTY has no Title.Alignment line, and the default arrives after the column has been read. The
  // title must therefore look the default up when asked, or be updated when it changes; a copy
  // taken while the column was being read would miss it.
  EXPECT_EQ(qty->GetTitle()->GetAlignment(), taRightJustify)
      << "an unset title alignment follows the defaults";
  EXPECT_TRUE(qty->GetTitle()->GetShowImageAndText());
  EXPECT_TRUE(grid->GetEmptyDataInfo()->GetActive());
  EXPECT_EQ(grid->GetEmptyDataInfo()->GetText(), u"No goods");
  EXPECT_EQ(name->GetTitle()->GetFont()->GetHeight(), -16);
  // Markers read before the grid's options keep their places, and the grid's sort order follows them.
  EXPECT_EQ(qty->GetTitle()->GetSortMarker(), smDownEh);
  // The larger index stands on the first column, so the test can tell an order taken from
  // SortIndex from one that merely follows the columns.
  EXPECT_EQ(qty->GetTitle()->GetSortIndex(), 2);
  EXPECT_EQ(name->GetTitle()->GetSortIndex(), 1);
  // SortIndex counts from 1 here and the list from 0: NAME with index 1 is entry 0, and QTY with
  // index 2 is the remaining entry.
  ASSERT_EQ(grid->GetSortMarkedColumns()->GetCount(), 2);
  EXPECT_EQ(grid->GetSortMarkedColumns()->GetColumn(0), name);
  EXPECT_TRUE(qty->GetFooter()->GetToolTips());
  EXPECT_FALSE(name->GetFooter()->GetToolTips());

  WriteComponentResFile(Utf8ToString(again), form.get());
  std::unique_ptr<TForm> reloaded(LoadGridForm(again));
  auto* reloadedGrid = dynamic_cast<TDBGridEh*>(reloaded->FindComponent(u"GoodsGrid"));
  ASSERT_NE(reloadedGrid, nullptr);
  // Both pictures are taken from live grids, so a property the writer dropped shows up here as the
  // value a fresh column has.
  EXPECT_EQ(ColumnsPicture(reloadedGrid), ColumnsPicture(grid));
  WriteComponentResFile(Utf8ToString(third), reloaded.get());
  // Written text is compared with written text, not with the resource above, whose order and
  // spelling the writer need not repeat. What has to hold is that writing, loading and writing
  // again gives the same bytes.
  const std::string written = ReadWholeFile(again);
  EXPECT_EQ(written, ReadWholeFile(third));
  // Equal files alone would also result if both writes lost the same property, so a sample of
  // lines is looked for by name. It takes in both columns, the footer, the grid's options and
  // nested parameters.
  for (const char* part :
       {"Title.Caption", "Width = 240", "fvtSum", "dgRowSelect", "TitleParams.VTitleMargin = 4",
        "Title.SortMarker = smUpEh", "Footer.ToolTips = True",
        "ColumnDefValues.Title.Alignment = taRightJustify", "EmptyDataInfo.Text"})
    EXPECT_NE(written.find(part), std::string::npos) << part;
  // The search matches Title.ToolTips and Footer.ToolTips alike, since both end in the same text.
  // NAME leaves its footer's switch unset and QTY leaves its title's, so a writer that put out
  // false values would be caught in either place.
  EXPECT_EQ(written.find("ToolTips = False"), std::string::npos) << "an unset or false switch is not written";
  EXPECT_EQ(written.find("EmptyDataInfo.Font"), std::string::npos) << "a parent font is not written";
  // The column lines Title.Font.Style and Title.Font.Height don't match this search because of the
  // dot; it finds just a property spelled TitleFont.
  EXPECT_EQ(written.find("TitleFont"), std::string::npos)
      << "the title font is written once, in the title parameters";
  std::remove(path.c_str());
  std::remove(again.c_str());
  std::remove(third.c_str());
}

// The handlers an accounting form gives its grid and columns in its resource.
class TGoodsEventsForm : public TForm {
  KIV_CLASS(TGoodsEventsForm, TForm)
 public:
  explicit TGoodsEventsForm(TComponent* owner) : TForm(owner, 0) {}
  // These names are what joins resource and code. Reading "OnTitleClick = GridTitleClick" looks
  // the text up among them, and writing turns the bound method back into the same text. A handler
  // that a resource names has to be listed here with exactly that spelling, even when the event
  // belongs to a column inside the grid.
  static void Published(TPropBuilder<TGoodsEventsForm>& p) {
    p.Method(u"GridCellParams", &TGoodsEventsForm::GridCellParams);
    p.Method(u"GridTitleClick", &TGoodsEventsForm::GridTitleClick);
    p.Method(u"GridDblClick", &TGoodsEventsForm::GridDblClick);
    p.Method(u"GridSumsRecalculated", &TGoodsEventsForm::GridSumsRecalculated);
    p.Method(u"QtyCellParams", &TGoodsEventsForm::QtyCellParams);
  }
  // The colour is passed by reference, so the handler's answer reaches the caller through the
  // argument. The test reads it back to prove that the arguments arrive as well as the call.
  void GridCellParams(TObject*, TColumnEh*, TFont*, TColor& background, TGridDrawState) {
    background = clYellow;
    events += u"cell;";
  }
  void GridTitleClick(TObject*, TColumnEh*) { events += u"title;"; }
  void GridDblClick(TObject*) { events += u"dbl;"; }
  void GridSumsRecalculated(TObject*) { events += u"sums;"; }
  void QtyCellParams(TObject*, bool, TAxisColCellParamsEh*) { events += u"qty;"; }
  // Each handler appends its own mark, so the final string shows which handlers ran, how often and
  // in what order.
  String events;
};

// The grid and its column both have an event called OnGetCellParams, with different signatures and
// different handlers here. That makes the resource show whether a name is bound to the right
// object.
const char kGridEventsForm[] =
    "object GoodsEventsForm: TGoodsEventsForm\n"
    "  object GoodsGrid: TDBGridEh\n"
    "    Columns = <\n"
    "      item\n"
    "        FieldName = 'QTY'\n"
    "        OnGetCellParams = QtyCellParams\n"
    "      end>\n"
    "    OnDblClick = GridDblClick\n"
    "    OnGetCellParams = GridCellParams\n"
    "    OnSumListAfterRecalcAll = GridSumsRecalculated\n"
    "    OnTitleClick = GridTitleClick\n"
    "  end\n"
    "end\n";

// The events are called directly through the grid's and the column's fields, with no window shown
// and no input sent. What is tested is the binding by name and its way back to text, not the
// moments at which the grid raises the events.
TEST(DBGridFormResource, TheGridsAndColumnsHandlersAreBoundByNameAndWrittenBack) {
  InitTestApplication();
  if (!GetClass(u"TDBGridEh")) RegisterClass(TDBGridEh::StaticClass());
  const std::string path = ::testing::TempDir() + "dbgrideh_events.dfm";
  const std::string again = ::testing::TempDir() + "dbgrideh_events_again.dfm";
  std::ofstream(path, std::ios::binary) << kGridEventsForm;
  // The object must be of the class that publishes the handlers, since the names in the resource
  // are looked up on the form being read. A plain TForm has none of them.
  auto form = std::make_unique<TGoodsEventsForm>(nullptr);
  form->AfterConstruction();
  ReadComponentResFile(Utf8ToString(path), form.get());
  auto* grid = dynamic_cast<TDBGridEh*>(form->FindComponent(u"GoodsGrid"));
  ASSERT_NE(grid, nullptr);
  TColor background = clWindow;
  // The handler is checked to be bound before it is called, and the assertion ends the test if it
  // isn't.
  ASSERT_TRUE(grid->OnGetCellParams);
  // The handler ignores the column, the font and the state, so null and an empty state are enough.
  // Only the colour has to be a real variable.
  grid->OnGetCellParams(grid, nullptr, nullptr, background, {});
  EXPECT_EQ(background, clYellow);
  ASSERT_TRUE(grid->OnTitleClick && grid->OnDblClick && grid->OnSumListAfterRecalcAll);
  grid->OnTitleClick(grid, nullptr);
  grid->OnDblClick(grid);
  grid->OnSumListAfterRecalcAll(grid->GetSumList());
  ASSERT_TRUE(grid->GetColumns()->GetColumn(0)->OnGetCellParams);
  grid->GetColumns()->GetColumn(0)->OnGetCellParams(grid->GetColumns()->GetColumn(0), false, nullptr);
  // The marks stand in the order of the calls above. A second binding of one handler, or the
  // column's handler landing on the grid, would change the string.
  EXPECT_EQ(form->events, u"cell;title;dbl;sums;qty;");

  WriteComponentResFile(Utf8ToString(again), form.get());
  const std::string written = ReadWholeFile(again);
  // The event name is searched together with its handler. OnGetCellParams alone would be found
  // even if the grid's line or the column's line were lost.
  for (const char* part :
       {"OnGetCellParams = GridCellParams", "OnTitleClick = GridTitleClick", "OnDblClick = GridDblClick",
        "OnSumListAfterRecalcAll = GridSumsRecalculated", "OnGetCellParams = QtyCellParams"})
    EXPECT_NE(written.find(part), std::string::npos) << part;
  std::remove(path.c_str());
  std::remove(again.c_str());
}

}  // namespace

namespace {

// The handlers a form gives the grid's hint events.
class THintEventsForm : public TForm {
  KIV_CLASS(THintEventsForm, TForm)
 public:
  explicit THintEventsForm(TComponent* owner) : TForm(owner, 0) {}
  // A name stands for a signature, not for one event. GridNotify serves the events that pass just
  // the sender, GridAskPanel serves three detail panel events, and GridMouse serves both pressing
  // and releasing a button. A new case in the tables below can reuse an entry when the parameters
  // agree; otherwise it needs a method and a line here.
  static void Published(TPropBuilder<THintEventsForm>& p) {
    p.Method(u"GridDataHint", &THintEventsForm::GridDataHint);
    p.Method(u"GridHintPause", &THintEventsForm::GridHintPause);
    p.Method(u"GridAskPanel", &THintEventsForm::GridAskPanel);
    p.Method(u"GridFillList", &THintEventsForm::GridFillList);
    p.Method(u"GridNavigator", &THintEventsForm::GridNavigator);
    p.Method(u"GridGroupRow", &THintEventsForm::GridGroupRow);
    p.Method(u"GridGroupFooter", &THintEventsForm::GridGroupFooter);
    p.Method(u"GridNotify", &THintEventsForm::GridNotify);
    p.Method(u"GridFooterParams", &THintEventsForm::GridFooterParams);
    p.Method(u"GridDrawFooter", &THintEventsForm::GridDrawFooter);
    p.Method(u"GridCellMouse", &THintEventsForm::GridCellMouse);
    p.Method(u"GridIndicatorMenu", &THintEventsForm::GridIndicatorMenu);
    p.Method(u"GridSelectedRow", &THintEventsForm::GridSelectedRow);
    p.Method(u"GridColumnMoved", &THintEventsForm::GridColumnMoved);
    p.Method(u"GridGroupText", &THintEventsForm::GridGroupText);
    p.Method(u"GridFooterValue", &THintEventsForm::GridFooterValue);
    p.Method(u"GridFooterFinal", &THintEventsForm::GridFooterFinal);
    p.Method(u"GridFooterText", &THintEventsForm::GridFooterText);
    p.Method(u"GridAdvDraw", &THintEventsForm::GridAdvDraw);
    p.Method(u"GridColumn", &THintEventsForm::GridColumn);
    p.Method(u"GridCheckButton", &THintEventsForm::GridCheckButton);
    p.Method(u"GridTitleButton", &THintEventsForm::GridTitleButton);
    p.Method(u"GridMoved", &THintEventsForm::GridMoved);
    p.Method(u"GridDrawColumn", &THintEventsForm::GridDrawColumn);
    p.Method(u"GridDrawData", &THintEventsForm::GridDrawData);
    p.Method(u"GridDrawTitle", &THintEventsForm::GridDrawTitle);
    p.Method(u"GridButtonParams", &THintEventsForm::GridButtonParams);
    p.Method(u"GridTitleParams", &THintEventsForm::GridTitleParams);
    p.Method(u"GridRowHeight", &THintEventsForm::GridRowHeight);
    p.Method(u"GridMoveRecords", &THintEventsForm::GridMoveRecords);
    p.Method(u"GridSearchEdit", &THintEventsForm::GridSearchEdit);
    p.Method(u"GridContextPopup", &THintEventsForm::GridContextPopup);
    p.Method(u"GridKeyDown", &THintEventsForm::GridKeyDown);
    p.Method(u"GridKeyPress", &THintEventsForm::GridKeyPress);
    p.Method(u"GridMouse", &THintEventsForm::GridMouse);
    p.Method(u"GridMouseMove", &THintEventsForm::GridMouseMove);
    p.Method(u"GridDragOver", &THintEventsForm::GridDragOver);
    p.Method(u"GridDragDrop", &THintEventsForm::GridDragDrop);
  }
  // The bodies from here on are empty because the cases ask whether an event is bound and don't
  // depend on what a handler does. An event raised while a form loads therefore changes nothing.
  // The parameter lists still matter: they must match the type of the event that the resource
  // binds.
  void GridGroupText(TCustomDBGridEh*, TGroupDataTreeNodeEh*, String&) {}
  void GridFooterValue(TCustomDBGridEh*, TColumnEh*, TGridDataGroupFooterEh*,
                       TGridDataGroupFooterColumnItemEh*, Variant&, TGroupDataTreeNodeEh*, bool&) {}
  void GridFooterFinal(TCustomDBGridEh*, TColumnEh*, TGridDataGroupFooterEh*,
                       TGridDataGroupFooterColumnItemEh*, Variant&, bool&) {}
  void GridFooterText(TCustomDBGridEh*, TColumnEh*, TGridDataGroupFooterEh*,
                      TGridDataGroupFooterColumnItemEh*, Variant&, String&, bool&) {}
  void GridAdvDraw(TCustomDBGridEh*, TGridCoord, TGridCoord, TColumnEh*, const TRect&, TAxisColCellParamsEh*,
                   bool&) {}
  void GridColumn(TObject*, TColumnEh*) {}
  void GridCheckButton(TObject*, Integer, TColumnEh*, bool&) {}
  void GridTitleButton(TObject*, Integer, TColumnEh*) {}
  void GridMoved(TObject*, Integer, Integer) {}
  void GridDrawColumn(TObject*, const TRect&, Integer, TColumnEh*, TGridDrawState) {}
  void GridDrawData(TObject*, const TRect&, TField*, TGridDrawState) {}
  void GridDrawTitle(TCustomDBGridEh*, TCanvas*, const TRect&, TDBGridDrawTitleCellParamsEh*, bool&) {}
  void GridButtonParams(TObject*, TColumnEh*, TFont*, TColor&, TSortMarkerEh&, bool) {}
  void GridTitleParams(TCustomDBGridEh*, TDBGridDrawTitleCellParamsEh*) {}
  void GridRowHeight(TObject*, Integer&) {}
  // The one handler here with a result. The cases check that it is bound and don't use the value.
  bool GridMoveRecords(TObject*, TBMListEh*, Integer, Integer, bool) { return false; }
  void GridSearchEdit(TCustomDBGridEh*, TSearchPanelTextEditEh*) {}
  void GridContextPopup(TObject*, TPoint, bool&) {}
  void GridKeyDown(TObject*, Word&, TShiftState) {}
  void GridKeyPress(TObject*, Char&) {}
  void GridMouse(TObject*, TMouseButton, TShiftState, Integer, Integer) {}
  void GridMouseMove(TObject*, TShiftState, Integer, Integer) {}
  void GridDragOver(TObject*, TObject*, Integer, Integer, TDragState, bool&) {}
  void GridDragDrop(TObject*, TObject*, Integer, Integer) {}
  void GridNotify(TObject*) {}
  void GridColumnMoved(TObject*, Integer, Integer) {}
  void GridFooterParams(TObject*, Integer, Integer, TColumnEh*, TFont*, TColor&, TAlignment&, TGridDrawState,
                        String&) {}
  void GridDrawFooter(TObject*, Integer, Integer, TColumnEh*, const TRect&, TGridDrawState) {}
  void GridCellMouse(TCustomGridEh*, TGridCoord, TMouseButton, TShiftState, Integer, Integer, bool&) {}
  void GridIndicatorMenu(TCustomDBGridEh*, TPopupMenu*&) {}
  void GridSelectedRow(TObject*, const TBookmark&, TListNotification) {}
  void GridAskPanel(TCustomDBGridEh*, bool&) {}
  void GridFillList(TCustomDBGridEh*, TColumnEh*, TStrings*, bool&) {}
  void GridNavigator(TCustomDBGridEh*, TNavigateBtnEh, bool&) {}
  void GridGroupRow(TCustomDBGridEh*, TGroupDataTreeNodeEh*, TGroupRowParamsEh*) {}
  void GridGroupFooter(TCustomDBGridEh*, TGroupDataTreeNodeEh*, TGridDataGroupFooterColumnItemEh*,
                       TGroupFooterParamsEh*) {}
  // The grid and its columns both bind this method and the next one, each to its own
  // OnDataHintShow and OnHintShowPause.
  void GridDataHint(TCustomDBGridEh*, TPoint, TGridCoord, TPoint, TColumnEh*, TDBGridEhDataHintParams*,
                    bool&) {}
  void GridHintPause(TCustomDBGridEh*, TPoint, TGridCoord, TPoint, TColumnEh*, Integer&, bool&) {}
};

struct PublishedCase {
  // May hold several property lines. The first gets its indent from the form text around it, and
  // the others bring a line break and an indent of their own.
  const char* line;
  // Runs twice for a case: on the loaded form and on the form read back from what was written. It
  // must therefore look components up on the form it is given and keep no pointer from the first
  // run.
  std::function<bool(TDBGridEh*, TForm*)> holds;
};

// Loads a form whose grid carries one property line beside a popup menu and an image list.
std::unique_ptr<TForm> LoadOnePropertyForm(const std::string& line, const std::string& path) {
  // The text is assembled in one statement, so the temporary stream is closed before the file is
  // read. The inserted lines go inside Grid1, and the menu and the image list have fixed names so
  // that a line can refer to them as Menu1 or Images1.
  std::ofstream(path, std::ios::binary) << "object HintEventsForm: THintEventsForm\n"
                                           "  object Menu1: TPopupMenu\n"
                                           "  end\n"
                                           "  object Images1: TImageList\n"
                                           "  end\n"
                                           "  object Grid1: TDBGridEh\n    "
                                        << line << "\n  end\nend\n";
  // THintEventsForm and not TForm, so that event lines find their handlers. The caller receives it
  // as a TForm and owns it.
  auto form = std::make_unique<THintEventsForm>(nullptr);
  form->AfterConstruction();
  ReadComponentResFile(Utf8ToString(path), form.get());
  return form;
}

// Each case is loaded alone into a new form, so a property can't pass thanks to a line in another
// case. The same predicate then judges the loaded grid and the one read back from the written
// file.
TEST(DBGridFormResource, EveryPublishedGridPropertyLoadsAndIsWrittenBack) {
  InitTestApplication();
  // All three classes appear in the resource that LoadOnePropertyForm writes, so they are needed
  // even by cases that mention neither the menu nor the images.
  for (TClass cls : {TDBGridEh::StaticClass(), TImageList::StaticClass(), TPopupMenu::StaticClass()})
    if (!GetClass(cls->ClassName())) RegisterClass(cls);
  // Searches the form passed in, so on the second run it gives the reloaded form's menu and not
  // the first form's.
  const auto menu = [](TForm* f) { return dynamic_cast<TPopupMenu*>(f->FindComponent(u"Menu1")); };
  // A useful case sets a value that a new grid doesn't already have. If the two were equal, the
  // predicate would hold even when the line was ignored on reading or left out on writing.
  const PublishedCase cases[] = {
      {"AllowedOperations = [alopUpdateEh]",
       [](TDBGridEh* g, TForm*) {
         // The whole set is compared, not one member, so a reader that added alopUpdateEh to the
         // set already there would fail.
         return g->GetAllowedOperations() == TDBGridEhAllowedOperations{alopUpdateEh};
       }},
      {"EditActions = [geaCopyEh, geaSelectAllEh]",
       [](TDBGridEh* g, TForm*) {
         return g->GetEditActions() == TGridEditActionsEh{geaCopyEh, geaSelectAllEh};
       }},
      {"EditButtonsShowOptions = [sebShowOnlyForCurRowEh, sebShowOnlyWhenDataEditingEh]",
       [](TDBGridEh* g, TForm*) {
         return g->GetEditButtonsShowOptions() ==
                TEditButtonsShowOptionsEh{sebShowOnlyForCurRowEh, sebShowOnlyWhenDataEditingEh};
       }},
      {"EvenRowColor = clYellow", [](TDBGridEh* g, TForm*) { return g->GetEvenRowColor() == clYellow; }},
      {"OddRowColor = clAqua", [](TDBGridEh* g, TForm*) { return g->GetOddRowColor() == clAqua; }},
      {"Flat = True", [](TDBGridEh* g, TForm*) { return g->GetFlat(); }},
      {"FixedColor = clGreen", [](TDBGridEh* g, TForm*) { return g->GetFixedColor() == clGreen; }},
      {"BorderStyle = bsNone", [](TDBGridEh* g, TForm*) { return g->GetBorderStyle() == bsNone; }},
      {"ReadOnly = True", [](TDBGridEh* g, TForm*) { return g->GetReadOnly(); }},
      {"DrawMemoText = True", [](TDBGridEh* g, TForm*) { return g->GetDrawMemoText(); }},
      {"DefaultDrawing = False", [](TDBGridEh* g, TForm*) { return !g->GetDefaultDrawing(); }},
      {"IncludeImageModules = [iimPNGImageModuleEh]",
       [](TDBGridEh* g, TForm*) { return g->GetIncludeImageModules().Contains(iimPNGImageModuleEh); }},
      {"TitleImages = Images1",
       [](TDBGridEh* g, TForm* f) { return g->GetTitleImages() == f->FindComponent(u"Images1"); }},
      // A form read keeps the parameters' ParentFont as the form says, so the form says it.
      {"FooterFont.Height = -17\n    FooterParams.ParentFont = False",
       [](TDBGridEh* g, TForm*) { return g->GetFooterFont()->GetHeight() == -17; }},
      {"GridLineParams.DataHorzLines = False",
       [](TDBGridEh* g, TForm*) { return !g->GetGridLineParams()->GetDataHorzLines(); }},
      {"GridLineParams.VertEmptySpaceStyle = dessNonEh",
       [](TDBGridEh* g, TForm*) { return !g->GetOptionsEh().Contains(dghExtendVertLines); }},
      {"GridLineParams.DarkColor = clMaroon",
       [](TDBGridEh* g, TForm*) { return g->GetGridLineParams()->GetDarkColor() == clMaroon; }},
      {"GridLineParams.HorzEmptySpaceStyle = deshExtendGridWideSpaceEh",
       [](TDBGridEh* g, TForm*) {
         return g->GetGridLineParams()->GetHorzEmptySpaceStyle() == deshExtendGridWideSpaceEh;
       }},
      {"HorzScrollBar.Height = 12",
       [](TDBGridEh* g, TForm*) { return g->GetHorzScrollBar()->GetSize() == 12; }},
      {"HorzScrollBar.ExtraPanel.Visible = True",
       [](TDBGridEh* g, TForm*) { return g->GetHorzDBScrollBar()->GetExtraPanel()->GetVisible(); }},
      {"HorzScrollBar.SmoothStep = False",
       [](TDBGridEh* g, TForm*) { return !g->GetHorzScrollBar()->GetSmoothStep(); }},
      {"VertScrollBar.Width = 9", [](TDBGridEh* g, TForm*) { return g->GetVertScrollBar()->GetSize() == 9; }},
      {"VertScrollBar.VisibleMode = sbAlwaysShowEh",
       [](TDBGridEh* g, TForm*) { return g->GetVertScrollBar()->GetVisibleMode() == sbAlwaysShowEh; }},
      {"PopupMenuParams.UseIndicatorMenu = True",
       [](TDBGridEh* g, TForm*) { return g->GetPopupMenuParams()->GetUseIndicatorMenu(); }},
      {"PopupMenuParams.BuildMenuOnPopup = True",
       [](TDBGridEh* g, TForm*) { return g->GetPopupMenuParams()->GetBuildMenuOnPopup(); }},
      {"TitleParams.PopupMenu = Menu1",
       [menu](TDBGridEh* g, TForm* f) { return g->GetTitleParams()->GetPopupMenu() == menu(f); }},
      {"IndicatorTitle.DropdownMenu = Menu1",
       [menu](TDBGridEh* g, TForm* f) { return g->GetIndicatorTitle()->GetDropdownMenu() == menu(f); }},
      {"BackgroundData.ExcludeTitle = True",
       [](TDBGridEh* g, TForm*) { return g->GetDBBackgroundData()->GetExcludeTitle(); }},
      {"BackgroundData.Placement = ipTileEh",
       [](TDBGridEh* g, TForm*) { return g->GetDBBackgroundData()->GetPlacement() == ipTileEh; }},
      {"BackgroundData.Visible = True",
       [](TDBGridEh* g, TForm*) { return g->GetDBBackgroundData()->GetVisible(); }},
      {"OnDataHintShow = GridDataHint",
       [](TDBGridEh* g, TForm*) { return static_cast<bool>(g->OnDataHintShow); }},
      {"OnHintShowPause = GridHintPause",
       [](TDBGridEh* g, TForm*) { return static_cast<bool>(g->OnHintShowPause); }},
      {"OnCheckRowHaveDetailPanel = GridAskPanel",
       [](TDBGridEh* g, TForm*) { return static_cast<bool>(g->OnCheckRowHaveDetailPanel); }},
      {"OnRowDetailPanelShow = GridAskPanel",
       [](TDBGridEh* g, TForm*) { return static_cast<bool>(g->OnRowDetailPanelShow); }},
      {"OnRowDetailPanelHide = GridAskPanel",
       [](TDBGridEh* g, TForm*) { return static_cast<bool>(g->OnRowDetailPanelHide); }},
      {"OnFillSTFilterListValues = GridFillList",
       [](TDBGridEh* g, TForm*) { return static_cast<bool>(g->OnFillSTFilterListValues); }},
      {"OnNavigatorPanelButtonClick = GridNavigator",
       [](TDBGridEh* g, TForm*) { return static_cast<bool>(g->OnNavigatorPanelButtonClick); }},
      {"OnDataGroupGetRowParams = GridGroupRow",
       [](TDBGridEh* g, TForm*) { return static_cast<bool>(g->OnDataGroupGetRowParams); }},
      {"OnDataGroupGetFooterParams = GridGroupFooter",
       [](TDBGridEh* g, TForm*) { return static_cast<bool>(g->OnDataGroupGetFooterParams); }},
      {"AllowedSelections = [gstRecordBookmarks, gstAll]",
       [](TDBGridEh* g, TForm*) {
         return g->GetAllowedSelections() == TDBGridEhAllowedSelections{gstRecordBookmarks, gstAll};
       }},
      {"ContraColCount = 1", [](TDBGridEh* g, TForm*) { return g->GetContraColCountProp() == 1; }},
      {"FooterRowCount = 2\n    FooterParams.RowHeight = 7\n    FooterParams.RowLines = 2\n"
       "    FooterParams.Color = clLime",
       [](TDBGridEh* g, TForm*) {
         // The row count is set on the grid and the rest on its footer parameters. Height and line
         // count are kept apart: RowHeight stays 7 and isn't multiplied by the two RowLines.
         TDBGridFooterParamsEh* f = g->GetFooterParams();
         return g->GetFooterRowCount() == 2 && f->GetRowHeight() == 7 && f->GetRowLines() == 2 &&
                f->GetColor() == clLime;
       }},
      {"IndicatorTitle.ShowDropDownSign = True\n    IndicatorTitle.TitleButton = True\n"
       "    IndicatorTitle.UseGlobalMenu = False",
       [](TDBGridEh* g, TForm*) {
         TDBGridEhIndicatorTitle* t = g->GetIndicatorTitle();
         return t->GetShowDropDownSign() && t->GetTitleButton() && !t->GetUseGlobalMenu();
       }},
      {"IndicatorParams.RecNoShowStep = 5",
       [](TDBGridEh* g, TForm*) { return g->GetIndicatorParams()->GetRecNoShowStep() == 5; }},
      {"SumList.ExternalRecalc = True\n    SumList.VirtualRecords = True",
       [](TDBGridEh* g, TForm*) {
         return g->GetSumList()->GetExternalRecalc() && g->GetSumList()->GetVirtualRecords();
       }},
      {"OnSortMarkingChanged = GridNotify\n    OnSumListRecalcAll = GridNotify\n"
       "    OnGetFooterParams = GridFooterParams\n    OnDrawFooterCell = GridDrawFooter\n"
       "    OnIndicatorTitleMouseDown = GridCellMouse\n    OnBuildIndicatorTitleMenu = GridIndicatorMenu\n"
       "    OnSelectedRowsItemChanged = GridSelectedRow",
       [](TDBGridEh* g, TForm*) {
         // An event converts to true once a handler is bound. The two qualified names start the
         // lookup in TCustomDBGridEh, so a member of the same name declared further down in
         // TDBGridEh wouldn't be the one tested.
         return g->OnSortMarkingChanged && g->OnSumListRecalcAll && g->OnGetFooterParams &&
                g->OnDrawFooterCell && g->TCustomDBGridEh::OnIndicatorTitleMouseDown &&
                g->TCustomDBGridEh::OnBuildIndicatorTitleMenu && g->OnSelectedRowsItemChanged;
       }},
      {"SumList.OnRecalcAll = GridNotify\n    SumList.OnAfterRecalcAll = GridNotify\n"
       "    SumList.SumListChanged = GridNotify",
       [](TDBGridEh* g, TForm*) {
         // These events are fields of the sum list itself, named in the resource through SumList.
         // The grid's own OnSumListRecalcAll is bound in the case before this one.
         TDBGridEhSumList* s = g->GetSumList();
         return s->OnRecalcAll && s->OnAfterRecalcAll && s->SumListChanged;
       }},
      // The switches between an own value and the grid's arrive; the values carry them back.
      {"TitleParams.HorzLinesStored = True\n    TitleParams.SortMarkerStyleStored = True\n"
       "    TitleParams.SecondColorStored = True\n    TitleParams.ColorStored = True\n"
       "    IndicatorParams.ColorStored = True\n    FooterParams.VertLinesStored = True",
       [](TDBGridEh* g, TForm*) {
         TDBGridTitleParamsEh* t = g->GetTitleParams();
         // The last term is the counter-check: the footer's VertLinesStored is set and its
         // HorzLinesStored isn't, so switching one on must leave the other off.
         return t->GetHorzLinesStored() && t->GetSortMarkerStyleStored() && t->GetSecondColorStored() &&
                t->GetColorStored() && g->GetIndicatorParams()->GetColorStored() &&
                g->GetFooterParams()->GetVertLinesStored() && !g->GetFooterParams()->GetHorzLinesStored();
       }},
      {"TitleParams.FillStyle = cfstGradientEh\n    TitleParams.BorderInFillStyle = True\n"
       "    TitleParams.HorzLineColor = clRed\n    TitleParams.VertLines = False\n"
       "    TitleParams.MultiTitle = True\n    TitleParams.RowLines = 2\n    TitleParams.Images = Images1",
       [](TDBGridEh* g, TForm* f) {
         TDBGridTitleParamsEh* t = g->GetTitleParams();
         return t->GetFillStyle() == cfstGradientEh && t->GetBorderInFillStyle() &&
                t->GetHorzLineColor() == clRed && !t->GetVertLines() && t->GetMultiTitle() &&
                t->GetRowLines() == 2 && t->GetImages() == f->FindComponent(u"Images1");
       }},
      {"IndicatorParams.Color = clAqua\n    IndicatorParams.FillStyle = cfstSolidEh\n"
       "    IndicatorParams.HorzLines = False\n    IndicatorParams.VertLineColor = clBlue",
       [](TDBGridEh* g, TForm*) {
         // As with the titles, the resource's Color comes back through GetFillStyleColor,
         // separately from the fill style and the line colour.
         TDBGridIndicatorParamsEh* i = g->GetIndicatorParams();
         return i->GetFillStyleColor() == clAqua && i->GetFillStyle() == cfstSolidEh && !i->GetHorzLines() &&
                i->GetVertLineColor() == clBlue;
       }},
      {"FooterParams.FillStyle = cfstSolidEh\n    FooterParams.HorzLineColor = clNavy\n"
       "    FooterParams.VertLines = False",
       [](TDBGridEh* g, TForm*) {
         TDBGridFooterParamsEh* f = g->GetFooterParams();
         return f->GetFillStyle() == cfstSolidEh && f->GetHorzLineColor() == clNavy && !f->GetVertLines();
       }},
      {"TreeViewParams.GlyphStyle = tvgsClassicEh\n    TreeViewParams.ShowTreeLines = False",
       [](TDBGridEh* g, TForm*) {
         return g->GetTreeViewParams()->GetGlyphStyle() == tvgsClassicEh &&
                !g->GetTreeViewParams()->GetShowTreeLines();
       }},
      {"BackgroundData.ExcludeIndicator = True\n    BackgroundData.ExcludeFooter = True\n"
       "    BackgroundData.HorzMargin = 3",
       [](TDBGridEh* g, TForm*) {
         TDBGridBackgroundDataEh* b = g->GetDBBackgroundData();
         return b->GetExcludeIndicator() && b->GetExcludeFooter() && b->GetHorzMargin() == 3;
       }},
      // Boundaries frame the footers also where the options draw no lines.
      {"Options = [dgTitles, dgIndicator]\n    GridLineParams.GridBoundaries = True",
       [](TDBGridEh* g, TForm*) {
         // GetOptions returns the options of the underlying grid, not the set that the resource
         // calls Options, which is read through GetDBOptions. The boundary bits must be there
         // although that line has neither dgColLines nor dgRowLines.
         return g->GetGridLineParams()->GetGridBoundaries() &&
                g->GetOptions().Contains(goContraVertBoundaryLineEh) &&
                g->GetOptions().Contains(goContraHorzBoundaryLineEh);
       }},
      // The filter row's options; a form's own font arrives whole and stays the form's.
      {"STFilter.Visible = True\n    STFilter.Location = stflInTitleFilterEh\n    STFilter.Local = True\n"
       "    STFilter.InstantApply = False\n    STFilter.Color = clInfoBk\n"
       "    STFilter.HorzLineColor = clGray\n    STFilter.VertLineColor = clSilver\n"
       "    STFilter.RowLines = 2\n    STFilter.RowHeight = 3\n"
       "    STFilter.FilterButtonDrawTime = fbdtWhenCellHotEh\n"
       "    STFilter.FilterButtonDrawBackTime = edbtWhenHotEh\n"
       "    STFilter.ParentFont = False\n    STFilter.Font.Height = -17\n    STFilter.Font.Color = clRed",
       [](TDBGridEh* g, TForm*) {
         TSTDBGridEhFilter* f = g->GetSTFilter();
         // InstantApply is False here, so two questions are asked: whether the form's value counts
         // as stored, and whether it is False. The button background is checked in the same two
         // steps. The value alone couldn't show that it came from the form.
         return f->GetVisible() && f->GetLocation() == stflInTitleFilterEh && f->GetLocal() &&
                f->IsInstantApplyStored() && !f->GetInstantApply() && f->GetColor() == clInfoBk &&
                f->GetHorzLineColor() == clGray && f->GetVertLineColor() == clSilver &&
                f->GetRowLines() == 2 && f->GetRowHeight() == 3 &&
                f->GetFilterButtonDrawTime() == fbdtWhenCellHotEh && f->GetFilterButtonDrawBackTimeStored() &&
                f->GetFilterButtonDrawBackTime() == edbtWhenHotEh && !f->GetParentFont() &&
                f->GetFont()->GetHeight() == -17 && f->GetFont()->GetColor() == clRed;
       }},
      // Unset, the button's background follows the grid's column defaults.
      {"ColumnDefValues.EditButtonDrawBackTime = edbtNeverEh",
       [](TDBGridEh* g, TForm*) {
         TSTDBGridEhFilter* f = g->GetSTFilter();
         // The reverse of the case above: nothing is set on the filter, so the value must come
         // through from ColumnDefValues while the stored flags stay off. After writing and
         // reloading they must still be off, so the writer may not save an inherited value as an
         // own one.
         return !f->GetFilterButtonDrawBackTimeStored() && f->GetFilterButtonDrawBackTime() == edbtNeverEh &&
                f->GetParentFont() && !f->IsInstantApplyStored();
       }},
      // Sizing and moving follow dgColumnResize when the extended options leave both out, as older
      // forms do; the extended switches stay when the options leave it out.
      {"OptionsEh = [dghFixed3D, dghShowRecNo]",
       [](TDBGridEh* g, TForm*) {
         // Two members go in and four come out, as dghColumnResize and dghColumnMove are added.
         // The set also drives others: dghShowRecNo shows up as gioShowRecNoEh in the indicator
         // options, and the two added members as goColSizingEh and goColMovingEh in the underlying
         // grid. Writing must not upset this, since the reloaded grid has to show the same four.
         return g->GetOptionsEh() ==
                    TDBGridEhOptions{dghFixed3D, dghShowRecNo, dghColumnResize, dghColumnMove} &&
                g->GetIndicatorOptions().Contains(gioShowRecNoEh) &&
                g->GetOptions().Contains(goColSizingEh) && g->GetOptions().Contains(goColMovingEh);
       }},
      {"Options = [dgTitles, dgColLines, dgRowSelect]",
       [](TDBGridEh* g, TForm*) {
         // Options replaces its own set exactly, and its gaps carry over: without dgIndicator the
         // indicator options are empty, and without dgEditing the underlying grid has no
         // goEditingEh. dgColumnResize is missing too, yet dghColumnMove stays, because this form
         // has no OptionsEh line.
         return g->GetDBOptions() == TDBGridOptions{dgTitles, dgColLines, dgRowSelect} &&
                g->GetIndicatorOptions().Empty() && g->GetOptionsEh().Contains(dghColumnMove) &&
                g->GetOptions().Contains(goRowSelectEh) && !g->GetOptions().Contains(goEditingEh);
       }},
      {"IndicatorOptions = [gioShowRecNoEh, gioShowRowselCheckboxesEh]",
       [](TDBGridEh* g, TForm*) {
         // The same link in the other direction. The list lacks gioShowRowIndicatorEh, so
         // dgIndicator goes off, while gioShowRecNoEh switches dghShowRecNo on. The three sets
         // share state, and a change to one setter has to keep the others in step.
         return !g->GetDBOptions().Contains(dgIndicator) && g->GetOptionsEh().Contains(dghShowRecNo) &&
                g->GetIndicatorOptions() ==
                    TDBGridEhIndicatorOptions{gioShowRecNoEh, gioShowRowselCheckboxesEh};
       }},
      {"AutoFitColWidths = True\n    MinAutoFitWidth = 300",
       [](TDBGridEh* g, TForm*) { return g->GetAutoFitColWidths() && g->GetMinAutoFitWidth() == 300; }},
      {"FrozenCols = 2", [](TDBGridEh* g, TForm*) { return g->GetFrozenCols() == 2; }},
      {"RowHeight = 30\n    RowLines = 2",
       [](TDBGridEh* g, TForm*) { return g->GetRowHeight() == 30 && g->GetRowLines() == 2; }},
      {"RowSizingAllowed = True",
       [](TDBGridEh* g, TForm*) {
         // The property and the underlying grid's goRowSizingEh have to agree, so both are
         // checked.
         return g->GetRowSizingAllowed() && g->GetOptions().Contains(goRowSizingEh);
       }},
      {"TitleParams.ParentFont = False\n    TitleFont.Height = -19",
       [](TDBGridEh* g, TForm*) { return g->GetTitleFont()->GetHeight() == -19; }},
      {"OnColumnMoved = GridColumnMoved\n    OnColWidthsChanged = GridNotify",
       [](TDBGridEh* g, TForm*) {
         // The qualified name makes the lookup start in TCustomDBGridEh. A later case reads
         // OnColumnMoved without it and binds a different handler of the same signature.
         return static_cast<bool>(g->TCustomDBGridEh::OnColumnMoved) &&
                static_cast<bool>(g->OnColWidthsChanged);
       }},
      {"RowPanel.NavKeysNavigationType = rpntCellToCellEh",
       [](TDBGridEh* g, TForm*) { return g->GetRowPanel()->GetNavKeysNavigationType() == rpntCellToCellEh; }},
      {"RowPanel.TabNavigationType = rpntLeftToRightPriorityEh",
       [](TDBGridEh* g, TForm*) {
         return g->GetRowPanel()->GetTabNavigationType() == rpntLeftToRightPriorityEh;
       }},
      {"AutoFitColWidths = True\n    MinAutoFitWidth = 300\n    FrozenCols = 1",
       [](TDBGridEh* g, TForm*) {
         // The resource names no columns, so the frozen count has to be kept as given and not cut
         // down to the columns that are there at load time.
         return g->GetAutoFitColWidths() && g->GetMinAutoFitWidth() == 300 && g->GetFrozenCols() == 1;
       }},
      {"IndicatorOptions = [gioShowRowIndicatorEh, gioShowRecNoEh]\n    RowSizingAllowed = True\n"
       "    SortLocal = True\n    DrawGraphicData = True",
       [](TDBGridEh* g, TForm*) {
         // Here gioShowRowIndicatorEh is part of the set, unlike in the earlier case that left it
         // out, and it must survive beside the record number option.
         return g->GetIndicatorOptions() ==
                    TDBGridEhIndicatorOptions{gioShowRowIndicatorEh, gioShowRecNoEh} &&
                g->GetRowSizingAllowed() && g->GetSortLocal() && g->GetDrawGraphicData();
       }},
      {"Border.Color = clRed\n    Border.Ctl3D = False",
       [](TDBGridEh* g, TForm*) {
         return g->GetBorder()->GetColor() == clRed && !g->GetBorder()->GetCtl3D();
       }},
      {"DynProps = <\n      item\n        Name = 'Store'\n        Value = 'North'\n      end>",
       [](TDBGridEh* g, TForm*) {
         // The entry is looked up by its name, not by position. The null test comes first, so a
         // lost collection fails the case and isn't dereferenced.
         TDynVarEh* v = g->GetDynProps()->FindDynVar(u"Store");
         return v && v->GetAsString() == u"North";
       }},
      {"DataGrouping.GroupPanelVisible = True\n    DataGrouping.DefaultStateExpanded = True",
       [](TDBGridEh* g, TForm*) {
         // HasDataGrouping is asked before the getter runs, so its answer can't be a result of the
         // getter calls that follow it.
         return g->HasDataGrouping() && g->GetDataGrouping()->GetGroupPanelVisible() &&
                g->GetDataGrouping()->GetDefaultStateExpanded();
       }},
      {"RowDetailPanel.Active = True\n    RowDetailPanel.Height = 90",
       [](TDBGridEh* g, TForm*) {
         return g->GetRowDetailPanel()->GetActive() && g->GetRowDetailPanel()->GetHeight() == 90;
       }},
      {"SearchPanel.Enabled = True\n    SearchPanel.FilterOnTyping = True\n    SearchPanel.FilterEnabled = "
       "False\n"
       "    SearchPanel.SearchScope = gssCurrentColumnEh\n    SearchPanel.ShortCut = 16455\n"
       "    SearchPanel.Location = splHorzScrollBarExtraPanelEh\n"
       "    SearchPanel.OptionsPopupMenuItems = [gsmuCaseSensitiveEh]\n    SearchPanel.PersistentShowing = "
       "False\n"
       "    SearchPanel.CaseSensitive = True\n    SearchPanel.WholeWords = True\n"
       "    SearchPanel.CellBeginsWithMode = True\n    SearchPanel.OnSearchEditChange = GridSearchEdit",
       [](TDBGridEh* g, TForm*) {
         TDBGridSearchPanelEh* s = g->GetSearchPanel();
         // The shortcut is stored as a number, the key code plus a bit for Ctrl: 'G' is 71 and
         // Ctrl is 16384, which makes the 16455 in the form. The handler is a property of the
         // panel, yet its name is still found on the form.
         return s->GetEnabled() && s->GetFilterOnTyping() && !s->GetFilterEnabled() &&
                s->GetSearchScope() == gssCurrentColumnEh &&
                s->GetShortCut() == ShortCut('G', TShiftState{ssCtrl}) &&
                s->GetLocation() == splHorzScrollBarExtraPanelEh &&
                s->GetOptionsPopupMenuItems() == TDBGridSearchPanelOptionsMenuItemsEh{gsmuCaseSensitiveEh} &&
                !s->GetPersistentShowing() && s->GetCaseSensitive() && s->GetWholeWords() &&
                s->GetCellBeginsWithMode() && s->OnSearchEditChange;
       }},
      {"SelectionDrawParams.SelectionStyle = gsdsClassicEh\n    SelectionDrawParams.DrawFocusFrame = True",
       [](TDBGridEh* g, TForm*) {
         TGridSelectionDrawParamsEh* d = g->GetSelectionDrawParams();
         // The stored flag shows that the frame setting was given by the form and isn't the
         // selection style's own answer.
         return d->GetSelectionStyle() == gsdsClassicEh && d->GetDrawFocusFrameStored() &&
                d->GetDrawFocusFrame();
       }},
      // Older forms name these at grid level; they arrive in the title and footer parameters.
      {"VTitleMargin = 6\n    UseMultiTitle = True\n    TitleHeight = 30\n    TitleLines = 2\n"
       "    FooterColor = clYellow",
       [](TDBGridEh* g, TForm*) {
         // The predicate reads the values from the title parameters and not from the old names, so
         // it holds after a reload whichever names the writer used. The next case gives a colour
         // as a plain number: 255 is clRed, since red sits in the low byte.
         TDBGridTitleParamsEh* t = g->GetTitleParams();
         return t->GetVTitleMargin() == 6 && t->GetMultiTitle() && t->GetRowHeight() == 30 &&
                t->GetRowLines() == 2 && g->GetFooterColor() == clYellow;
       }},
      {"FooterColor = 255", [](TDBGridEh* g, TForm*) { return g->GetFooterColor() == clRed; }},
      {"OnActiveGroupingStructChanged = GridNotify\n    OnDataGroupGetRowText = GridGroupText\n"
       "    OnDataGroupFooterAggregateValue = GridFooterValue\n"
       "    OnDataGroupFooterFinalizeValue = GridFooterFinal\n    OnDataGroupFooterToDisplayText = "
       "GridFooterText",
       [](TDBGridEh* g, TForm*) {
         return g->OnActiveGroupingStructChanged && g->OnDataGroupGetRowText &&
                g->OnDataGroupFooterAggregateValue && g->OnDataGroupFooterFinalizeValue &&
                g->OnDataGroupFooterToDisplayText;
       }},
      {"OnAdvDrawDataCell = GridAdvDraw\n    OnApplyFilter = GridNotify\n    OnCellClick = GridColumn\n"
       "    OnCellMouseClick = GridCellMouse\n    OnCheckButton = GridCheckButton\n    OnColEnter = "
       "GridNotify\n"
       "    OnColExit = GridNotify\n    OnColWidthsChanged = GridNotify\n    OnColumnMoved = GridMoved\n"
       "    OnSelectionChanged = GridNotify\n    OnTitleBtnClick = GridTitleButton\n"
       "    OnEditButtonClick = GridNotify",
       [](TDBGridEh* g, TForm*) {
         // The events are joined in one condition, so a failure shows the group of lines and not
         // the single event that is missing.
         return g->OnAdvDrawDataCell && g->OnApplyFilter && g->OnCellClick && g->OnCellMouseClick &&
                g->OnCheckButton && g->OnColEnter && g->OnColExit && g->OnColWidthsChanged &&
                g->OnColumnMoved && g->OnSelectionChanged && g->OnTitleBtnClick && g->OnEditButtonClick;
       }},
      {"OnDrawColumnCell = GridDrawColumn\n    OnDrawDataCell = GridDrawData\n    OnDrawTitleCell = "
       "GridDrawTitle\n"
       "    OnGetBtnParams = GridButtonParams\n    OnGetTitleParams = GridTitleParams\n"
       "    OnGetRowHeight = GridRowHeight\n    OnMoveRecords = GridMoveRecords",
       [](TDBGridEh* g, TForm*) {
         return g->OnDrawColumnCell && g->OnDrawDataCell && g->OnDrawTitleCell && g->OnGetBtnParams &&
                g->OnGetTitleParams && g->OnGetRowHeight && g->OnMoveRecords;
       }},
      // The control's own properties and events, as every control publishes them.
      {"Align = alTop\n    Color = clInfoBk\n    Ctl3D = False\n    DragMode = dmAutomatic\n    Enabled = "
       "False\n"
       "    ParentShowHint = False\n    ShowHint = True\n    TabStop = False\n    PopupMenu = Menu1\n"
       "    ParentFont = False\n    Font.Height = -15",
       [menu](TDBGridEh* g, TForm* f) {
         // ParentShowHint and ParentFont are switched off in the same lines, so the hint switch
         // and the font height are the grid's own and aren't taken over from the form.
         return g->GetAlign() == alTop && g->GetColor() == clInfoBk && !g->GetCtl3D() &&
                g->GetDragMode() == dmAutomatic && !g->GetEnabled() && g->GetShowHint() && !g->GetTabStop() &&
                g->GetPopupMenu() == menu(f) && g->GetFont()->GetHeight() == -15;
       }},
      {"OnContextPopup = GridContextPopup\n    OnDblClick = GridNotify\n    OnEnter = GridNotify\n"
       "    OnExit = GridNotify\n    OnKeyDown = GridKeyDown\n    OnKeyUp = GridKeyDown\n"
       "    OnKeyPress = GridKeyPress\n    OnMouseDown = GridMouse\n    OnMouseUp = GridMouse\n"
       "    OnMouseMove = GridMouseMove\n    OnDragOver = GridDragOver\n    OnDragDrop = GridDragDrop",
       [](TDBGridEh* g, TForm*) {
         return g->OnContextPopup && g->OnDblClick && g->OnEnter && g->OnExit && g->OnKeyDown && g->OnKeyUp &&
                g->OnKeyPress && g->OnMouseDown && g->OnMouseUp && g->OnMouseMove && g->OnDragOver &&
                g->OnDragDrop;
       }},
  };
  const std::string path = ::testing::TempDir() + "dbgrideh_one_property.dfm";
  const std::string again = ::testing::TempDir() + "dbgrideh_one_property_again.dfm";
  for (const PublishedCase& c : cases) {
    // Adds the property lines to any failure message below, without which a failed case couldn't
    // be told from the others.
    SCOPED_TRACE(c.line);
    std::unique_ptr<TForm> form;
    // The form is declared outside the macro so that it outlives the checked statement. A line the
    // reader rejects is reported as a failure under the trace, where an uncaught exception would
    // leave the test without it. A failed assertion ends the whole loop, while a failed EXPECT
    // lets the next cases run.
    ASSERT_NO_THROW(form = LoadOnePropertyForm(c.line, path));
    auto* grid = dynamic_cast<TDBGridEh*>(form->FindComponent(u"Grid1"));
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(c.holds(grid, form.get())) << "loaded";
    WriteComponentResFile(Utf8ToString(again), form.get());
    // Built by hand because LoadOnePropertyForm would write its own text first, and here the
    // writer's output is what has to be read. The class must be the same one, or the event names
    // in that file would have no methods to find.
    auto reloaded = std::make_unique<THintEventsForm>(nullptr);
    reloaded->AfterConstruction();
    ReadComponentResFile(Utf8ToString(again), reloaded.get());
    auto* reloadedGrid = dynamic_cast<TDBGridEh*>(reloaded->FindComponent(u"Grid1"));
    ASSERT_NE(reloadedGrid, nullptr);
    // A property the writer left out has its starting value in this grid, so the predicate that
    // held above fails here.
    EXPECT_TRUE(c.holds(reloadedGrid, reloaded.get())) << "written back and loaded again";
  }
  std::remove(path.c_str());
  std::remove(again.c_str());
}

// The same round trip for a grid with one column. The predicates receive the column instead of the
// grid, and the form for lines that refer to the menu or the images.
TEST(DBGridFormResource, EveryPublishedColumnPropertyLoadsAndIsWrittenBack) {
  InitTestApplication();
  for (TClass cls : {TDBGridEh::StaticClass(), TImageList::StaticClass(), TPopupMenu::StaticClass()})
    if (!GetClass(cls->ClassName())) RegisterClass(cls);
  using ColumnCase = std::pair<const char*, std::function<bool(TColumnEh*, TForm*)>>;
  // The lines go inside a column item and carry no indent, as the line breaks alone separate the
  // properties in the text form.
  const ColumnCase cases[] = {
      {"LookupParams.KeyFieldNames = 'DEPT'\n"
       "LookupParams.LookupDisplayFieldName = 'NAME'\n"
       "LookupParams.LookupKeyFieldNames = 'ID'\n"
       "LookupParams.LookupCache = False",
       [](TColumnEh* c, TForm*) {
         TDBLookupDataEh* l = c->GetLookupParams();
         return l->GetKeyFieldNames() == u"DEPT" && l->GetLookupDisplayFieldName() == u"NAME" &&
                l->GetLookupKeyFieldNames() == u"ID" && !l->GetLookupCache();
       }},
      {"STFilter.KeyField = 'ID'\nSTFilter.ListField = 'NAME'\nSTFilter.DropDownListRows = 9\n"
       "STFilter.Visible = False",
       [](TColumnEh* c, TForm*) {
         TSTColumnFilterEh* f = c->GetSTFilter();
         return f->GetKeyField() == u"ID" && f->GetListField() == u"NAME" && f->GetDropDownListRows() == 9 &&
                !f->GetVisible();
       }},
      {"EditButtons = <\nitem\nStyle = ebsEllipsisEh\nVisible = True\nend>",
       [](TColumnEh* c, TForm*) {
         // The count is compared first, so the entry is asked for only when it exists. A reload
         // that added the button to one already there would give 2 and fail.
         return c->GetEditButtons()->GetCount() == 1 && c->GetEditButtons()->GetEditButton(0)->GetVisible() &&
                c->GetEditButtons()->GetEditButton(0)->GetStyle() == ebsEllipsisEh;
       }},
      {"EditButton.Visible = False\nEditButton.VisibleStored = True",
       [](TColumnEh* c, TForm*) {
         // ButtonStyle has no value of its own in these lines: with the edit button hidden it must
         // read as cbsNone. VisibleStored marks the False as deliberate, so it is kept through the
         // write.
         return !c->GetEditButton()->GetVisible() && c->GetButtonStyle() == TCellButtonStyleEh::cbsNone;
       }},
      {"ButtonStyle = cbsEllipsis",
       [](TColumnEh* c, TForm*) {
         // The other way round from the case above. Setting the column's ButtonStyle has to show
         // the edit button and give it the ellipsis style, so the two properties are two views of
         // one state.
         return c->GetEditButton()->GetVisible() && c->GetEditButton()->GetStyle() == ebsEllipsisEh &&
                c->GetButtonStyle() == TCellButtonStyleEh::cbsEllipsis;
       }},
      {"DropDownSpecRow.CellsText = 'all'\nDropDownSpecRow.Visible = True",
       [](TColumnEh* c, TForm*) {
         return c->GetDropDownSpecRow()->GetVisible() && c->GetDropDownSpecRow()->GetCellsText() == u"all";
       }},
      {"PopupMenu = Menu1",
       [](TColumnEh* c, TForm* f) { return c->GetPopupMenuProp() == f->FindComponent(u"Menu1"); }},
      {"MRUList.Active = True\nMRUList.Limit = 5",
       [](TColumnEh* c, TForm*) { return c->GetMRUList()->GetActive() && c->GetMRUList()->GetLimit() == 5; }},
      {"ImageList = Images1",
       [](TColumnEh* c, TForm* f) { return c->GetImageList() == f->FindComponent(u"Images1"); }},
      {"AlwaysShowEditButton = True\nAutoDropDown = True\nDblClickNextVal = True\nDropDownShowTitles = True\n"
       "DropDownSizing = True\nEndEllipsis = True\nHighlightRequired = True\nToolTips = True",
       [](TColumnEh* c, TForm*) {
         return c->GetAlwaysShowEditButton() && c->GetAutoDropDown() && c->GetDblClickNextVal() &&
                c->GetDropDownShowTitles() && c->GetDropDownSizing() && c->GetEndEllipsis() &&
                c->GetHighlightRequired() && c->GetToolTips();
       }},
      {"TextEditing = False\nLookupDisplayFields = 'NAME'",
       [](TColumnEh* c, TForm*) { return !c->GetTextEditing() && c->GetLookupDisplayFields() == u"NAME"; }},
      {"CaseInsensitiveTextSearch = False\nCellDataIsLink = True",
       [](TColumnEh* c, TForm*) { return !c->GetCaseInsensitiveTextSearch() && c->GetCellDataIsLinkProp(); }},
      {"LimitTextToListValues = True",
       [](TColumnEh* c, TForm*) {
         // The flag is checked with the value, since a column could also report True without
         // owning the setting.
         return c->GetLimitTextToListValues() && c->GetLimitTextToListValuesStored();
       }},
      {"Alignment = taRightJustify",
       [](TColumnEh* c, TForm*) { return c->GetAlignmentStored() && c->GetAlignment() == taRightJustify; }},
      {"DropDownBox.ListFieldNames = 'NAME'\nDropDownBox.UseMultiTitle = True",
       [](TColumnEh* c, TForm*) {
         return c->GetDropDownBox()->GetListFieldNames() == u"NAME" &&
                c->GetDropDownBox()->GetUseMultiTitle();
       }},
      {"DropDownFormParams.FormWidth = 240",
       [](TColumnEh* c, TForm*) { return c->GetDropDownFormParams()->GetFormWidth() == 240; }},
      {"EditButton.Style = ebsEllipsisEh\nEditButton.Visible = True",
       [](TColumnEh* c, TForm*) {
         return c->GetEditButton()->GetStyle() == ebsEllipsisEh && c->GetEditButton()->GetVisible();
       }},
      {"Footer.Alignment = taCenter\nFooter.Color = clYellow\nFooter.DisplayFormat = '#,##0.00'\n"
       "Footer.EndEllipsis = True\nFooter.FieldName = 'PRICE'\nFooter.Font.Height = -19\n"
       "Footer.Value = 'x'\nFooter.ValueType = fvtStaticText\nFooter.WordWrap = True",
       [](TColumnEh* c, TForm*) {
         // The footer's own FieldName, PRICE, must stay apart from the column's field, which the
         // surrounding text sets to QTY. The last term checks that the font counts as assigned to
         // the footer.
         TColumnFooterEh* f = c->GetFooter();
         return f->GetAlignment() == taCenter && f->GetColor() == clYellow &&
                f->GetDisplayFormat() == u"#,##0.00" && f->GetEndEllipsis() &&
                f->GetFieldName() == u"PRICE" && f->GetFont()->GetHeight() == -19 && f->GetValue() == u"x" &&
                f->GetValueType() == fvtStaticText && f->GetWordWrap() &&
                f->GetAssignedValues().Contains(cvFooterFont);
       }},
      // Further footers, each with its own aggregate in the grid's sum list.
      {"Footers = <\nitem\nValueType = fvtCount\nend\nitem\nFieldName = 'PRICE'\nValueType = fvtAvg\n"
       "ToolTips = True\nend>",
       [](TColumnEh* c, TForm*) {
         // The collection counts from 0, so its two footers answer UsedFooter for rows 0 and 1.
         // Row 2 lies past the end and falls back to the column's single Footer. The first entry
         // has no field name and still needs an aggregate, because it counts; the second averages
         // PRICE and not the column's own QTY.
         TColumnFootersEh* f = c->GetFooters();
         return f->GetCount() == 2 && f->GetFooter(0)->GetDBSum() &&
                f->GetFooter(0)->GetDBSum()->GetGroupOperation() == goCount && f->GetFooter(1)->GetDBSum() &&
                f->GetFooter(1)->GetDBSum()->GetFieldName() == u"PRICE" && f->GetFooter(1)->GetToolTips() &&
                c->UsedFooter(1) == f->GetFooter(1) && c->UsedFooter(2) == c->GetFooter();
       }},
      {"OnDataHintShow = GridDataHint\nOnHintShowPause = GridHintPause",
       [](TColumnEh* c, TForm*) { return c->OnDataHintShow && c->OnHintShowPause; }},
  };
  const std::string path = ::testing::TempDir() + "dbgrideh_one_column_property.dfm";
  const std::string again = ::testing::TempDir() + "dbgrideh_one_column_property_again.dfm";
  // Gives null unless the grid exists and has exactly one column. The assertions on it therefore
  // also catch a reload that lost the column or added another.
  const auto column = [](TForm* f) -> TColumnEh* {
    auto* grid = dynamic_cast<TDBGridEh*>(f->FindComponent(u"Grid1"));
    return grid && grid->GetColumns()->GetCount() == 1 ? grid->GetColumns()->GetColumn(0) : nullptr;
  };
  for (const auto& [lines, holds] : cases) {
    SCOPED_TRACE(lines);
    std::unique_ptr<TForm> form;
    // The case's lines are put between the column's field name and the end of the collection.
    // FieldName is there in each case, so a column never consists of the tested lines alone.
    ASSERT_NO_THROW(form = LoadOnePropertyForm(
                        std::string("Columns = <\nitem\nFieldName = 'QTY'\n") + lines + "\nend>", path));
    ASSERT_NE(column(form.get()), nullptr);
    EXPECT_TRUE(holds(column(form.get()), form.get())) << "loaded";
    WriteComponentResFile(Utf8ToString(again), form.get());
    auto reloaded = std::make_unique<THintEventsForm>(nullptr);
    reloaded->AfterConstruction();
    // Here the reload is guarded too: text the writer produced but the reader can't take is
    // reported under this case's lines.
    ASSERT_NO_THROW(ReadComponentResFile(Utf8ToString(again), reloaded.get()));
    ASSERT_NE(column(reloaded.get()), nullptr);
    EXPECT_TRUE(holds(column(reloaded.get()), reloaded.get())) << "written back and loaded again";
  }
  std::remove(path.c_str());
  std::remove(again.c_str());
}

// A column read from a form makes only the parts its lines set; one whose parts were never asked for
// writes no line of them, and writes the same as after every part was made and left as it was.
TEST(DBGridFormResource, AColumnMakesOnlyThePartsItsLinesSetAndWritesUntouchedPartsAsBefore) {
  InitTestApplication();
  for (TClass cls : {TDBGridEh::StaticClass(), TImageList::StaticClass(), TPopupMenu::StaticClass()})
    if (!GetClass(cls->ClassName())) RegisterClass(cls);
  using Part = std::function<TPersistent*(TColumnEh*)>;
  const std::pair<const char*, Part> cases[] = {
      {"EditButton.Style = ebsEllipsisEh", [](TColumnEh* c) -> TPersistent* { return c->GetEditButton(); }},
      {"EditButtons = <\nitem\nend>", [](TColumnEh* c) -> TPersistent* { return c->GetEditButtons(); }},
      {"CellButtons = <\nitem\nend>", [](TColumnEh* c) -> TPersistent* { return c->GetCellButtons(); }},
      {"DropDownBox.ListFieldNames = 'NAME'",
       [](TColumnEh* c) -> TPersistent* { return c->GetDropDownBox(); }},
      {"DropDownSpecRow.Visible = True",
       [](TColumnEh* c) -> TPersistent* { return c->GetDropDownSpecRow(); }},
      {"MRUList.Active = True", [](TColumnEh* c) -> TPersistent* { return c->GetMRUList(); }},
      {"Footer.Value = 'x'", [](TColumnEh* c) -> TPersistent* { return c->GetFooter(); }},
      {"Footers = <\nitem\nend>", [](TColumnEh* c) -> TPersistent* { return c->GetFooters(); }},
      {"STFilter.Visible = False", [](TColumnEh* c) -> TPersistent* { return c->GetSTFilter(); }},
      {"LookupParams.KeyFieldNames = 'DEPT'",
       [](TColumnEh* c) -> TPersistent* { return c->GetLookupParams(); }},
  };
  const std::string path = ::testing::TempDir() + "dbgrideh_column_parts.dfm";
  const std::string written = ::testing::TempDir() + "dbgrideh_column_parts_written.dfm";
  const auto column = [](TForm* f) {
    return dynamic_cast<TDBGridEh*>(f->FindComponent(u"Grid1"))->GetColumns()->GetColumn(0);
  };
  // Lists the parts the column has made so far. Unlike the getters it must not make any itself, or
  // the check for an empty list below could not hold.
  const auto made = [](TColumnEh* c) {
    std::vector<TPersistent*> parts;
    c->GetMadeParts(parts);
    return parts;
  };
  for (const auto& [line, part] : cases) {
    SCOPED_TRACE(line);
    std::unique_ptr<TForm> form;
    ASSERT_NO_THROW(form = LoadOnePropertyForm(
                        std::string("Columns = <\nitem\nFieldName = 'QTY'\n") + line + "\nend>", path));
    // Pointers are compared, and the list has to hold exactly one entry. A second part made as a
    // side effect of reading the line fails here, and so does a part made again in place of the
    // first.
    EXPECT_EQ(made(column(form.get())), std::vector<TPersistent*>{part(column(form.get()))});
  }

  // The column has a field name and nothing else, so any part found in it would come from loading
  // itself.
  std::unique_ptr<TForm> form = LoadOnePropertyForm("Columns = <\nitem\nFieldName = 'QTY'\nend>", path);
  TColumnEh* untouched = column(form.get());
  EXPECT_TRUE(made(untouched).empty());
  WriteComponentResFile(Utf8ToString(written), form.get());
  // Kept in memory because the same file is written again further down.
  const std::string before = ReadWholeFile(written);
  // The names are searched in the whole file, so lines at grid level that contain them would count
  // as well. EditButton also matches EditButtons, and Footer also matches Footers, which is why
  // the plural names aren't listed.
  for (const char* name : {"EditButton", "CellButtons", "DropDownBox", "DropDownSpecRow", "MRUList", "Footer",
                           "STFilter", "DropDownFormParams", "LookupParams", "DynProps"})
    EXPECT_EQ(before.find(name), std::string::npos) << name;
  // The results are dropped on purpose: the calls are made just to create the parts, which then
  // stay as they were created.
  for (const auto& c : cases) c.second(untouched);
  WriteComponentResFile(Utf8ToString(written), form.get());
  // Whether a part exists must not show in the file. A part that wrote a line merely for having
  // been made would change forms in which nothing was edited.
  EXPECT_EQ(ReadWholeFile(written), before);
  std::remove(path.c_str());
  std::remove(written.c_str());
}

// The background may leave the titles and footers out: the picture lies between them.
TEST(DBGridFormResource, BackgroundThatExcludesTitlesAndFootersLiesBetweenThem) {
  InitTestApplication();
  auto form = std::make_unique<TForm>(nullptr, 0);
  form->AfterConstruction();
  // The form owns the grid and frees it, so it isn't deleted here. SetParent below is a separate
  // step that places the grid in the form's window.
  auto* grid = new TDBGridEh(form.get());
  grid->SetParent(form.get());
  grid->SetBounds(0, 0, 300, 200);
  grid->SetFooterRowCount(1);
  form->Show();
  // The title and footer positions come from the laid-out grid, so the form is shown and its
  // pending events are handled before any rectangle is read.
  ProcessPendingEvents();
  TDBGridBackgroundDataEh* background = grid->GetDBBackgroundData();
  // Taken before the switches are set, as the reference for the shrunken rectangle.
  const TRect whole = background->BoundRect();
  background->SetExcludeTitle(true);
  background->SetExcludeFooter(true);
  const TRect inner = background->BoundRect();
  // The top moves down by the extent of the fixed rows, where the titles lie. The bottom has to
  // land where the footer area begins on the same axis.
  EXPECT_EQ(inner.Top, whole.Top + grid->GetVertAxis()->GetFixedBoundary());
  EXPECT_EQ(inner.Bottom, grid->GetVertAxis()->GetContraStart());
  // Without this the check above would also hold if the footer row had no height and the area
  // therefore began at the very end.
  EXPECT_LT(inner.Bottom, whole.Bottom);
  // The indicator isn't excluded, so the left edge must not move.
  EXPECT_EQ(inner.Left, whole.Left);
}

// Automatic widths read from a form share the room as the widths the form held, not equally.
TEST(DBGridFormResource, AutomaticWidthsScaleFromTheWidthsTheFormHeld) {
  InitTestApplication();
  if (!GetClass(u"TDBGridEh")) RegisterClass(TDBGridEh::StaticClass());
  const std::string path = ::testing::TempDir() + "dbgrideh_autofit.dfm";
  std::ofstream(path, std::ios::binary) << "object FitForm: TForm\n"
                                           "  Width = 640\n"
                                           "  Height = 400\n"
                                           "  object FitGrid: TDBGridEh\n"
                                           "    Width = 600\n"
                                           "    Height = 300\n"
                                           "    AutoFitColWidths = True\n"
                                           "    Columns = <\n"
                                           "      item\n"
                                           "        FieldName = 'ID'\n"
                                           "        Width = 100\n"
                                           "      end\n"
                                           "      item\n"
                                           "        FieldName = 'NAME'\n"
                                           "        Width = 50\n"
                                           "      end>\n"
                                           "  end\n"
                                           "end\n";
  std::unique_ptr<TForm> form(LoadGridForm(path));
  // The form is in memory by now and nothing below reads the file, so it can go before the first
  // assertion that might end the test.
  std::remove(path.c_str());
  auto* grid = dynamic_cast<TDBGridEh*>(form->FindComponent(u"FitGrid"));
  ASSERT_NE(grid, nullptr);
  form->Show();
  ProcessPendingEvents();
  const Integer id = grid->GetColumns()->GetColumn(0)->GetWidth();
  const Integer name = grid->GetColumns()->GetColumn(1)->GetWidth();
  EXPECT_GT(id + name, 150) << "the columns fill the grid";
  // The tolerance allows for rounding to whole pixels. If 560 were shared, the columns would get
  // 373 and 187, and 373 against 374 is one off. An equal split into 280 and 280 would compare 280
  // with 560 and fail clearly.
  EXPECT_NEAR(id, 2 * name, 2);
  // Switching the fitting off must bring back the widths from the form. The stretched widths are
  // therefore kept apart from the stored ones and may not overwrite them.
  grid->SetAutoFitColWidths(false);
  EXPECT_EQ(grid->GetColumns()->GetColumn(0)->GetWidth(), 100);
  EXPECT_EQ(grid->GetColumns()->GetColumn(1)->GetWidth(), 50);
}

}  // namespace
