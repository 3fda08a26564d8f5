// The data grid over the demo inventory items: the painted footer of a sum shows what the server sums.
// Pictures of the departments and the inventory items in both visual styles are written for a person
// to look at when KIV_SCREENSHOT_DIR names a folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/controls/StyleManager.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/ScopeGuard.h"
#include "tests/gridlib/dbgrid/DBGridColumnChecks.h"
#include "tests/gridlib/dbgrid/DBGridTestSupport.h"
#include "tests/platform/ado/AdoFixture.h"

namespace {

// Shows the grid over live query results and checks what it paints and what its columns answer.
// Three tests use this plain fixture, each with its own form, and leave most of the column checks
// to helpers shared with other grid tests. The sum test catches the footer's text in an event
// while the grid is drawn and compares it with the server's sum. The picture test has its own
// fixture and asserts little: it saves one bitmap per screen and style.
class DBGridPaintDbTest : public AdoTest {};

// The pictures are asked for by hand; without the folder no database is made for them.
class DBGridPicturesDbTest : public AdoTest {
 protected:
  // The skip returns at once, so neither the base set-up nor the test body runs. The base TearDown
  // is still called and has to cope with a set-up that never happened.
  void SetUp() override {
    if (!std::getenv("KIV_SCREENSHOT_DIR")) GTEST_SKIP() << "set KIV_SCREENSHOT_DIR to write the pictures";
    AdoTest::SetUp();
  }
};

TEST_F(DBGridPaintDbTest, ThePaintedSumFooterEqualsTheSumTheServerComputes) {
  InitTestApplication();
  auto form = std::make_unique<TForm>(nullptr, 0);
  form->SetBounds(0, 0, 800, 500);
  TADOQuery* query =
      Query(u"select i.id, i.marka, i.massa from cmn_inventory_items.inventory_items i order by i.id");
  query->Open();
  // With a single row the sum would equal that row's value and prove little.
  ASSERT_GT(query->RecordCount(), 1);
  auto* source = new TDataSource(form.get());
  source->SetDataSet(query);
  auto* grid = new TDBGridEh(form.get());
  grid->SetParent(form.get());
  grid->SetAlign(alClient);
  grid->SetDataSource(source);
  // Makes a column for each field in the select's order, so that 1 is marka and 2 is massa below.
  grid->GetColumns()->RebuildColumns();
  grid->GetColumns()->GetColumn(1)->GetTitle()->SetCaption(u"Изделие|Марка");
  grid->GetColumns()->GetColumn(2)->GetTitle()->SetCaption(u"Изделие|Масса");
  grid->GetColumns()->GetColumn(1)->SetWidth(200);  // the mark's own width would push the mass out of view
  // Captions sharing the part before the bar are drawn under one common title, here "Изделие" over
  // both columns.
  grid->GetTitleParams()->SetMultiTitle(true);
  grid->SetFooterRowCount(1);
  TColumnEh* massa = grid->GetColumns()->GetColumn(2);
  massa->GetFooter()->SetValueType(fvtSum);
  grid->GetSumList()->SetActive(true);
  form->Show();
  ProcessPendingEvents();

  String painted;
  // The handler must be in place before the capture below, as the painting is what calls it. It
  // keeps the text of the mass column only; the other columns' footers pass through unheeded.
  grid->OnGetFooterParams = [&](TObject*, Integer, Integer, TColumnEh* c, TFont*, TColor&, TAlignment&,
                                TGridDrawState, String& text) {
    if (c == massa) painted = text;
  };
  CaptureControl(grid);
  // The server's sum, rounded to the four decimals the footer keeps, in the same general style.
  const String sql = Scalar(u"select round(sum(massa), 4) from cmn_inventory_items.inventory_items");
  // Going through Currency gives the server's text the footer's form: a numeric rounded to four
  // places reads 12.5000, and the general style drops the trailing zeros.
  EXPECT_EQ(painted, CurrToStr(StrToCurr(sql)));
  EXPECT_FALSE(painted.empty());
}

// Over a query of the server: the same column checks as over the in-memory table.
TEST_F(DBGridPaintDbTest, ColumnsAnswerTheirOwnCellsCaptionsButtonsAndFittedWidths) {
  InitTestApplication();
  Exec(u"CREATE TABLE t.item (id int PRIMARY KEY, kind text NOT NULL, name text NOT NULL)");
  Exec(
      u"INSERT INTO t.item VALUES (1, 'лист', 'Изделие 1'), (2, 'лист', 'Изделие 2'), "
      u"(3, 'пруток', 'Изделие 3'), (4, 'пруток', 'Изделие 4')");
  auto form = std::make_unique<TForm>(nullptr, 0);
  form->SetBounds(0, 0, 640, 400);
  TADOQuery* query = Query(u"SELECT id, kind, name FROM t.item ORDER BY id");
  query->Open();
  TDataSource* source = nullptr;
  TDBGridEh* grid = ShowGridOver<TDBGridEh>(form.get(), query, &source);
  // The checks run one after another on the same grid, so each starts from the state the one
  // before it left.
  CheckTheIndicatorArrowAndTheFunnel(grid, static_cast<TColumnEh*>(grid->FindFieldColumn(u"name")));
  CheckADefaultColumnsCaptionGoesToItsField(grid, u"name");
  CheckAColumnsEditButtonsTakeTheirOwnSizes(grid);
  CheckAColumnAskedAboutItsCellsAnswersItsOwnCell(grid, u"kind");
  CheckAGroupTitleCoversItsCellsExactly(grid);
  // The column moved to the front is the one that GetColumn(0) returns on the next line, so the
  // short caption goes to it.
  grid->GetColumns()->GetColumn(2)->SetIndex(0);
  grid->GetColumns()->GetColumn(0)->GetTitle()->SetCaption(u"Н");
  CheckTheFittedFirstColumnMakesRoomForTheDetailSign(grid);
}

// The ids 1 to 3 read "лист" and 4 to 6 "пруток", so the run of three equal values ends at a
// different one; ordering by id keeps equal values next to each other.
TEST_F(DBGridPaintDbTest, ThreeEqualValuesOfAColumnHidingDuplicatesReadAsOneCell) {
  InitTestApplication();
  auto form = std::make_unique<TForm>(nullptr, 0);
  form->SetBounds(0, 0, 640, 400);
  TADOQuery* query = Query(
      u"SELECT id, CASE WHEN id <= 3 THEN 'лист' ELSE 'пруток' END AS kind "
      u"FROM generate_series(1, 6) AS id ORDER BY id");
  query->Open();
  TDataSource* source = nullptr;
  CheckThreeEqualValuesReadAsOneCell(ShowGridOver<TDBGridEh>(form.get(), query, &source), u"kind");
}

TEST_F(DBGridPicturesDbTest, PicturesOfDepartmentsAndInventoryItemsInBothVisualStyles) {
  // Not null here, since the fixture skips the test when the variable is unset.
  const char* dir = std::getenv("KIV_SCREENSHOT_DIR");
  InitTestApplication();
  // Puts the style back on any way out, a failed assertion included, so that later tests in the
  // same process do not run in the other style.
  auto restore = MakeScopeExit([] { TStyleManager::TrySetStyle(u"Windows", false); });
  // Captions and widths go by position with the select's fields, so a field added to the query
  // needs an entry in both. The sumColumn is a column index as well, 3 being the mass, and -1
  // means no sum.
  struct Screen {
    const char* name;
    const Char* sql;
    std::vector<const Char*> captions;
    std::vector<Integer> widths;
    Integer sumColumn;
  } screens[] = {
      {"departments",
       u"select id, s_caption, s_type, type from cmn_department.department order by id",
       {u"Код", u"Подразделение|Наименование", u"Подразделение|Тип", u"Вид склада"},
       {50, 260, 160, 90},
       -1},
      {"inventory-items",
       u"select i.id, i.marka, n.s_caption as nom, i.massa, i.width, i.thick, i.cost_price "
       u"from cmn_inventory_items.inventory_items i "
       u"join cmn_inventory_items.nomenclature n on n.id = i.id_nom order by i.id",
       {u"Код", u"Изделие|Марка", u"Изделие|Вид", u"Размеры|Масса", u"Размеры|Ширина", u"Размеры|Толщина",
        u"Себестоимость"},
       {50, 170, 150, 70, 70, 70, 100},
       3},
  };
  for (const Char* style : {u"Windows", u"Onyx Blue"}) {
    ASSERT_TRUE(TStyleManager::TrySetStyle(style, false));
    for (const Screen& screen : screens) {
      // A new form for each picture, made after the style is set; it takes its source and grid
      // with it at the end of the round.
      TForm form(nullptr, 0);
      form.SetBounds(0, 0, 820, 420);
      TADOQuery* query = Query(screen.sql);
      query->Open();
      auto* source = new TDataSource(&form);
      source->SetDataSet(query);
      auto* grid = new TDBGridEh(&form);
      grid->SetParent(&form);
      grid->SetAlign(alClient);
      grid->SetDataSource(source);
      grid->GetColumns()->RebuildColumns();
      // The loop is bounded by the captions alone, so widths must not be shorter.
      for (size_t i = 0; i < screen.captions.size(); ++i) {
        TColumnEh* column = grid->GetColumns()->GetColumn(static_cast<Integer>(i));
        column->GetTitle()->SetCaption(screen.captions[i]);
        column->SetWidth(screen.widths[i]);
      }
      grid->GetTitleParams()->SetMultiTitle(true);
      // Only the marker is set for the picture; the rows stay in the query's order by id.
      grid->GetColumns()->GetColumn(1)->GetTitle()->SetSortMarker(smUpEh);
      grid->SetOddRowColor(clBtnFace);
      grid->SetIndicatorOptions({gioShowRowIndicatorEh, gioShowRecNoEh});
      grid->SetFooterRowCount(1);
      grid->GetColumns()->GetColumn(0)->GetFooter()->SetValueType(fvtCount);
      if (screen.sumColumn >= 0)
        grid->GetColumns()->GetColumn(screen.sumColumn)->GetFooter()->SetValueType(fvtSum);
      grid->GetSumList()->SetActive(true);
      form.Show();
      grid->SetFocus();
      grid->GetSelection()->SetSelectionType(gstRecordBookmarks);
      // Record 2 is selected and the cursor then moves on to record 4, so the picture shows a
      // selected row apart from the current one. The selecting call works on the current record,
      // so it has to come between the two moves.
      query->SetRecNo(2);
      grid->GetSelectedRows()->SetCurrentRowSelected(true);
      query->SetRecNo(4);
      ProcessPendingEvents();
      auto picture = CaptureControl(&form);
      const String styleName = String(style) == u"Windows" ? u"windows" : u"onyx-blue";
      // Two screens in two styles give four files, such as data-grid-departments-onyx-blue.bmp.
      picture->SaveToFile(Utf8ToString(dir) + u"/data-grid-" + Utf8ToString(screen.name) + u"-" + styleName +
                          u".bmp");
    }
  }
}

}  // namespace
