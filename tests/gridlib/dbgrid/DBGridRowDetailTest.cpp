// What every accounting form resource says of its data grids beyond columns and options: each grid owns
// an empty row-detail panel, columns carry cell buttons with their click handlers, and the grid and its
// columns may be read-only. Two grids on one form each keep their own panel.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "gridlib/memtable/MemTableEh.h"
#include "platform/classes/FormResources.h"
#include "platform/controls/StdCtrls.h"
#include "tests/gridlib/dbgrid/DBGridTestSupport.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

class TRowDetailForm : public TForm {
  KIV_CLASS(TRowDetailForm, TForm)
 public:
  explicit TRowDetailForm(TComponent* owner) : TForm(owner, 0) {}
  static void Published(TPropBuilder<TRowDetailForm>& p) {
    p.Method(u"ItemsButtonClick", &TRowDetailForm::ItemsButtonClick);
  }
  void ItemsButtonClick(TObject*, bool& handled) {
    handled = true;
    ++clicks;
  }
  int clicks = 0;
};

const char kRowDetailForm[] =
    "object RowDetailForm: TRowDetailForm\n"
    "  object KindsGrid: TDBGridEh\n"
    "    ReadOnly = True\n"
    "    Columns = <\n"
    "      item\n"
    "        FieldName = 'NAME'\n"
    "        ReadOnly = True\n"
    "      end\n"
    "      item\n"
    "        AutoFitColWidth = False\n"
    "        CellButtons = <\n"
    "          item\n"
    "            DefaultAction = False\n"
    "            HorzPlacement = ebhpLeftEh\n"
    "            Style = ebsEllipsisEh\n"
    "            OnClick = ItemsButtonClick\n"
    "          end>\n"
    "        Width = 20\n"
    "      end>\n"
    "    object RowDetailData: TRowDetailPanelControlEh\n"
    "    end\n"
    "  end\n"
    "  object LinesGrid: TDBGridEh\n"
    "    Columns = <\n"
    "      item\n"
    "        CellButtons = <\n"
    "          item\n"
    "            Style = ebsEllipsisEh\n"
    "            Visible = False\n"
    "          end>\n"
    "      end>\n"
    "    object RowDetailData: TRowDetailPanelControlEh\n"
    "    end\n"
    "  end\n"
    "end\n";

std::string WholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::unique_ptr<TRowDetailForm> LoadRowDetailForm(const std::string& path) {
  auto form = std::make_unique<TRowDetailForm>(nullptr);
  form->AfterConstruction();
  ReadComponentResFile(Utf8ToString(path), form.get());
  return form;
}

TDBGridEh* GridOf(TForm* form, const Char* name) {
  auto* grid = dynamic_cast<TDBGridEh*>(form->FindComponent(name));
  EXPECT_NE(grid, nullptr) << StringToUtf8(name);
  return grid;
}

// What the resource set, as one text to compare two loads.
std::string GridsPicture(TForm* form) {
  std::string picture;
  for (const Char* name : {u"KindsGrid", u"LinesGrid"}) {
    TDBGridEh* grid = GridOf(form, name);
    if (!grid) return picture;
    picture += std::to_string(grid->GetReadOnly()) + "|" +
               std::to_string(grid->GetRowDetailData() && !grid->GetRowDetailData()->GetVisible()) + "|";
    for (Integer i = 0; i < grid->GetColumns()->GetCount(); ++i) {
      TColumnEh* column = grid->GetColumns()->GetColumn(i);
      picture += std::to_string(column->GetReadOnly()) + ":";
      for (Integer b = 0; b < column->GetCellButtons()->GetCount(); ++b) {
        TCellButtonEh* button = column->GetCellButtons()->GetCellButton(b);
        picture += std::to_string(button->GetVisible()) + std::to_string(button->GetStyle()) +
                   std::to_string(button->GetHorzPlacement()) + std::to_string(button->GetDefaultAction()) +
                   std::to_string(static_cast<bool>(button->OnClick)) + ",";
      }
      picture += ";";
    }
  }
  return picture;
}

TEST(DBGridRowDetailResource, PanelsCellButtonsAndReadOnlyFlagsLoadAndAreWrittenBack) {
  InitTestApplication();
  InitDBGridEhUnit();
  const std::string path = ::testing::TempDir() + "dbgrideh_rowdetail.dfm";
  const std::string again = ::testing::TempDir() + "dbgrideh_rowdetail_again.dfm";
  std::ofstream(path, std::ios::binary) << kRowDetailForm;

  std::unique_ptr<TRowDetailForm> form = LoadRowDetailForm(path);
  TDBGridEh* kinds = GridOf(form.get(), u"KindsGrid");
  TDBGridEh* lines = GridOf(form.get(), u"LinesGrid");
  ASSERT_TRUE(kinds && lines);
  // Each grid keeps its own hidden panel; none becomes the form's.
  EXPECT_EQ(kinds->FindComponent(u"RowDetailData"), kinds->GetRowDetailData());
  EXPECT_EQ(lines->FindComponent(u"RowDetailData"), lines->GetRowDetailData());
  EXPECT_NE(kinds->GetRowDetailData(), lines->GetRowDetailData());
  EXPECT_EQ(form->FindComponent(u"RowDetailData"), nullptr);
  EXPECT_FALSE(kinds->GetRowDetailData()->GetVisible());
  EXPECT_EQ(kinds->GetRowDetailData()->GetParent(), kinds);

  EXPECT_TRUE(kinds->GetReadOnly());
  EXPECT_FALSE(lines->GetReadOnly());
  EXPECT_TRUE(kinds->GetColumns()->GetColumn(0)->GetReadOnly());
  TCellButtonsEh* buttons = kinds->GetColumns()->GetColumn(1)->GetCellButtons();
  ASSERT_EQ(buttons->GetCount(), 1);
  TCellButtonEh* items = buttons->GetCellButton(0);
  EXPECT_EQ(items->GetStyle(), ebsEllipsisEh);
  EXPECT_EQ(items->GetHorzPlacement(), ebhpLeftEh);
  EXPECT_FALSE(items->GetDefaultAction());
  EXPECT_TRUE(items->GetVisible());
  ASSERT_TRUE(items->OnClick);
  bool handled = false;
  items->OnClick(items, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(form->clicks, 1);
  TCellButtonsEh* hidden = lines->GetColumns()->GetColumn(0)->GetCellButtons();
  ASSERT_EQ(hidden->GetCount(), 1);
  EXPECT_FALSE(hidden->GetCellButton(0)->GetVisible());

  WriteComponentResFile(Utf8ToString(again), form.get());
  const std::string written = WholeFile(again);
  EXPECT_NE(written.find("object RowDetailData: TRowDetailPanelControlEh"), std::string::npos) << written;
  EXPECT_NE(written.find("HorzPlacement = ebhpLeftEh"), std::string::npos) << written;
  EXPECT_NE(written.find("Visible = False"), std::string::npos) << written;
  std::unique_ptr<TRowDetailForm> reloaded = LoadRowDetailForm(again);
  EXPECT_EQ(GridsPicture(reloaded.get()), GridsPicture(form.get()));
  std::remove(path.c_str());
  std::remove(again.c_str());
}

}  // namespace

namespace {

// ---- The panel opened under a row ----

// The same behaviour over a dataset read through the link's buffer, as the accounting screens show
// theirs, and over an in-memory table whose every record is a grid row.
class DBGridRowDetailPanelTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    InitTestApplication();
    InitializeMemTableEh();
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetBounds(0, 0, 640, 400);
    TDataSet* data = nullptr;
    if (GetParam()) {
      auto* table = new TMemTableEh(form_.get());
      table->GetFieldDefs()->Add(u"ID", ftInteger);
      table->GetFieldDefs()->Add(u"NAME", ftWideString, 20);
      table->CreateDataSet();
      for (Integer i = 1; i <= 60; ++i) table->AppendRecord({Variant(i), Variant(u"Изделие " + IntToStr(i))});
      table->First();
      data = table;
    } else {
      auto* test = new TTestDataSet(form_.get());
      test->GetFieldDefs()->Add(u"ID", ftInteger, 0, false);
      test->GetFieldDefs()->Add(u"NAME", ftString, 20, false);
      for (Integer i = 1; i <= 60; ++i) test->AddRow({Variant(i), Variant(u"Изделие " + IntToStr(i))});
      test->Open();
      data = test;
    }
    data_ = data;
    grid_ = ShowGridOver(form_.get(), data, &source_);
    panel_ = grid_->GetRowDetailPanel();
    panel_->SetActive(true);
    panel_->SetColor(clYellow);
    panel_->SetHeight(80);
    edit_ = new TEdit(form_.get());
    edit_->SetParent(grid_->GetRowDetailData());
    edit_->SetBounds(10, 10, 120, 22);
    ProcessPendingEvents();
  }
  void TearDown() override { form_.reset(); }
  TRect Cell(Integer dataRow) {
    return static_cast<TCustomGridEh*>(grid_)->CellRect(grid_->DataColToGridCol(0),
                                                        grid_->TopDataOffset() + dataRow);
  }
  // The sign stands in the first 18 pixels of the first column, in the row's first line.
  TPoint SignOf(Integer dataRow) {
    const TRect r = Cell(dataRow);
    return TPoint(r.Left + 9, r.Top + 8);
  }
  Integer Id() { return data_->FieldByName(u"ID")->GetAsInteger(); }
  std::unique_ptr<TForm> form_;
  TDataSet* data_ = nullptr;
  TDataSource* source_ = nullptr;
  TDBGridEh* grid_ = nullptr;
  TRowDetailPanelEh* panel_ = nullptr;
  TEdit* edit_ = nullptr;
};

TEST_P(DBGridRowDetailPanelTest, ThePlusOfARowOpensABandOfThePanelsColourUnderItAndTheMinusClosesIt) {
  const Integer rowHeight = grid_->GetRowHeights(grid_->TopDataOffset() + 3);
  const TRect before = Cell(3);
  SendClick(grid_, SignOf(3));
  ProcessPendingEvents();
  EXPECT_EQ(Id(), 4) << "the pressed row's record becomes current";
  ASSERT_TRUE(panel_->GetVisible());
  EXPECT_EQ(grid_->GetRowHeights(grid_->TopDataOffset() + 3), rowHeight + 80);
  TRowDetailPanelControlEh* control = grid_->GetRowDetailData();
  ASSERT_TRUE(control->GetVisible());
  // The band lies under the row's own line, right of the sign, and holds the panel's controls.
  EXPECT_EQ(control->GetTop(), before.Bottom);
  EXPECT_EQ(control->GetHeight(), 80);
  EXPECT_EQ(control->GetLeft(), before.Left + 18);
  std::unique_ptr<TBitmap> shot = CaptureControl(grid_);
  EXPECT_EQ(PixelAt(shot.get(), control->GetLeft() + 150, control->GetTop() + 40), clYellow);
  // Width 0: the band ends at the columns' right edge, less one grid line.
  EXPECT_EQ(control->GetLeft() + control->GetWidth(),
            grid_->GetHorzAxis()->GetRolInClientBoundary() - grid_->GetGridLineWidth());
  EXPECT_TRUE(edit_->GetVisible());
  // The next row starts under the band.
  EXPECT_EQ(Cell(4).Top - Cell(3).Top, rowHeight + 80);
  // The row's own text keeps its place: the sign's box is drawn in the first line only.
  EXPECT_NE(PixelAt(shot.get(), before.Left + 9, before.Top + 8), clYellow);

  SendClick(grid_, SignOf(3));
  ProcessPendingEvents();
  EXPECT_FALSE(panel_->GetVisible());
  EXPECT_FALSE(control->GetVisible());
  EXPECT_EQ(grid_->GetRowHeights(grid_->TopDataOffset() + 3), rowHeight);
  EXPECT_EQ(Id(), 4);
}

// Row heights made again (fitting rows switched on and off) give the open panel's row its band and
// every other record row the default height, whatever was set on it by hand.
TEST_P(DBGridRowDetailPanelTest, RowHeightsMadeAgainKeepTheOpenPanelsBand) {
  const Integer top = grid_->TopDataOffset();
  const Integer rowHeight = grid_->GetRowHeights(top + 3);
  SendClick(grid_, SignOf(3));
  ProcessPendingEvents();
  ASSERT_TRUE(panel_->GetVisible());
  grid_->SetRowHeights(top + 5, rowHeight + 7);
  TDBGridEhOptions options = grid_->GetOptionsEh();
  options.Include(dghAutoFitRowHeight);
  grid_->SetOptionsEh(options);
  options.Exclude(dghAutoFitRowHeight);
  grid_->SetOptionsEh(options);
  ASSERT_TRUE(panel_->GetVisible());
  for (Integer r = 0; r < 10; ++r)
    EXPECT_EQ(grid_->GetRowHeights(top + r), r == 3 ? rowHeight + 80 : rowHeight) << "row " << r;
}

TEST_P(DBGridRowDetailPanelTest, LeavingTheRecordClosesThePanelUnlessAHandlerKeepsIt) {
  const Integer rowHeight = grid_->GetRowHeights(grid_->TopDataOffset() + 1);
  SendClick(grid_, SignOf(1));
  ProcessPendingEvents();
  ASSERT_TRUE(panel_->GetVisible());
  // A handler that refuses keeps the panel and the record.
  grid_->OnRowDetailPanelHide = [](TCustomDBGridEh*, bool& canHide) { canHide = false; };
  EXPECT_EQ(grid_->MoveBy(1), 0);
  EXPECT_TRUE(panel_->GetVisible());
  EXPECT_EQ(Id(), 2);
  grid_->OnRowDetailPanelHide = nullptr;
  // The dataset moved by someone else: the panel closes and its row gets its height back.
  data_->Next();
  ProcessPendingEvents();
  EXPECT_FALSE(panel_->GetVisible());
  EXPECT_FALSE(grid_->GetRowDetailData()->GetVisible());
  EXPECT_EQ(grid_->GetRowHeights(grid_->TopDataOffset() + 1), rowHeight);
  // Inactive, the panel neither opens nor takes the press: the press moves to the row.
  panel_->SetActive(false);
  SendClick(grid_, SignOf(5));
  ProcessPendingEvents();
  panel_->SetVisible(true);
  EXPECT_FALSE(panel_->GetVisible());
  EXPECT_EQ(Id(), 6);
}

// Changes made while the table's controls are off arrive as one change of the whole view: the grid
// reads everything again and the panel closes. Only the in-memory table reports such a change.
TEST_P(DBGridRowDetailPanelTest, AChangeOfTheWholeViewClosesThePanel) {
  if (!GetParam()) GTEST_SKIP() << "a dataset read through the link's buffer reports no view changes";
  const Integer rowHeight = grid_->GetRowHeights(grid_->TopDataOffset() + 2);
  SendClick(grid_, SignOf(2));
  ProcessPendingEvents();
  ASSERT_TRUE(panel_->GetVisible());
  data_->DisableControls();
  for (Integer id : {5, 6}) {
    data_->Locate(u"ID", Variant(id), {});
    data_->Edit();
    data_->FieldByName(u"NAME")->SetAsString(u"Деталь " + IntToStr(id));
    data_->Post();
  }
  data_->Locate(u"ID", Variant(3), {});
  data_->EnableControls();
  ProcessPendingEvents();
  EXPECT_FALSE(panel_->GetVisible());
  EXPECT_FALSE(grid_->GetRowDetailData()->GetVisible());
  EXPECT_EQ(grid_->GetRowHeights(grid_->TopDataOffset() + 2), rowHeight);
}

TEST_P(DBGridRowDetailPanelTest, KeysOpenCloseAndEnterThePanel) {
  grid_->SetFocus();
  ProcessPendingEvents();
  SendKey(grid_, VK_ADD);
  EXPECT_TRUE(panel_->GetVisible());
  SendKey(grid_, VK_SUBTRACT);
  EXPECT_FALSE(panel_->GetVisible());
  SendKey(grid_, VK_MULTIPLY);
  EXPECT_TRUE(panel_->GetVisible());
  // Down goes into the open panel instead of to the next record; Ctrl+Up comes back.
  SendKey(grid_, VK_DOWN);
  ProcessPendingEvents();
  EXPECT_TRUE(edit_->Focused());
  EXPECT_EQ(Id(), 1);
  SendKey(edit_, VK_UP, TShiftState{ssCtrl});
  ProcessPendingEvents();
  EXPECT_TRUE(grid_->Focused());
  SendKey(grid_, VK_MULTIPLY);
  EXPECT_FALSE(panel_->GetVisible());
  // Ctrl+Down opens and enters at once.
  SendKey(grid_, VK_DOWN, TShiftState{ssCtrl});
  ProcessPendingEvents();
  EXPECT_TRUE(panel_->GetVisible());
  EXPECT_TRUE(edit_->Focused());
}

TEST_P(DBGridRowDetailPanelTest, OpeningOnTheLastVisibleRowScrollsThePanelIntoView) {
  const Integer last = grid_->GetLastFullVisibleRow() - grid_->TopDataOffset();
  SendClick(grid_, SignOf(last));
  ProcessPendingEvents();
  ASSERT_TRUE(panel_->GetVisible());
  TRowDetailPanelControlEh* control = grid_->GetRowDetailData();
  EXPECT_TRUE(control->GetVisible());
  EXPECT_LE(control->GetTop() + control->GetHeight(), grid_->GetVertAxis()->GetContraStart());
  EXPECT_GT(grid_->GetTopRow(), grid_->TopDataOffset());
  // A panel taller than the data area leaves its row at the top, cut at the data area's bottom.
  panel_->SetVisible(false);
  panel_->SetHeight(2000);
  panel_->SetVisible(true);
  EXPECT_EQ(grid_->GetTopRow(), grid_->GetRow());
  EXPECT_EQ(control->GetTop() + control->GetHeight(), grid_->GetVertAxis()->GetContraStart());
}

TEST_P(DBGridRowDetailPanelTest, DraggingTheSizingBarSetsTheHeightWithinItsLimits) {
  panel_->SetVertSizing(true);
  panel_->SetMaxHeight(100);
  SendClick(grid_, SignOf(1));
  ProcessPendingEvents();
  TRowDetailPanelControlEh* control = grid_->GetRowDetailData();
  ASSERT_TRUE(control->GetVisible());
  const TRect bar = control->SizingBarRect();
  ASSERT_EQ(bar.Height(), 8);
  const TPoint on(bar.Left + 50, bar.Top + 4);
  SendMouseMove(control, on);
  EXPECT_TRUE(control->IsOverSizingBar());
  SendMouseDown(control, mbLeft, on);
  SendMouseMove(control, TPoint(on.X, on.Y - 30), TShiftState{ssLeft});
  SendMouseUp(control, mbLeft, TPoint(on.X, on.Y - 30));
  ProcessPendingEvents();
  EXPECT_EQ(panel_->GetHeight(), 50);
  EXPECT_EQ(control->GetHeight(), 50);
  EXPECT_EQ(grid_->GetRowHeights(grid_->TopDataOffset() + 1),
            grid_->GetRowHeights(grid_->TopDataOffset()) + 50);
  // Past the maximum the bar stops.
  const TRect again = control->SizingBarRect();
  SendMouseMove(control, TPoint(on.X, again.Top + 4));
  SendMouseDown(control, mbLeft, TPoint(on.X, again.Top + 4));
  SendMouseMove(control, TPoint(on.X, again.Top + 200), TShiftState{ssLeft});
  SendMouseUp(control, mbLeft, TPoint(on.X, again.Top + 200));
  EXPECT_EQ(panel_->GetHeight(), 100);
}

// The open panel takes the bevels and the border its settings give; a bevel takes its width off the
// panel's client area.
TEST_P(DBGridRowDetailPanelTest, TheOpenPanelTakesItsBevelsAndBorder) {
  SendClick(grid_, SignOf(1));
  ProcessPendingEvents();
  TRowDetailPanelControlEh* control = grid_->GetRowDetailData();
  ASSERT_TRUE(control->GetVisible());
  const Integer plain = control->GetClientWidth();
  panel_->SetBevelKind(bkFlat);
  panel_->SetBevelWidth(2);
  panel_->SetBevelEdges(TBevelEdges{beLeft, beRight});
  panel_->SetBorderStyle(bsNone);
  grid_->Invalidate();
  ProcessPendingEvents();
  ASSERT_TRUE(control->GetVisible());
  EXPECT_EQ(control->GetBevelKind(), bkFlat);
  EXPECT_EQ(control->GetBevelWidth(), 2);
  EXPECT_EQ(control->GetBevelEdges(), (TBevelEdges{beLeft, beRight}));
  EXPECT_EQ(control->GetBorderStyle(), bsNone);
  EXPECT_LT(control->GetClientWidth(), plain);
}

INSTANTIATE_TEST_SUITE_P(Datasets, DBGridRowDetailPanelTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "InMemoryTable" : "BufferedDataset";
                         });

TEST(DBGridRowDetailSettings, HeightKeepsWithinItsLimitsAndAssignCopiesActiveOnly) {
  InitTestApplication();
  auto form = std::make_unique<TForm>(nullptr, 0);
  auto* grid = new TDBGridEh(form.get());
  TRowDetailPanelEh* panel = grid->GetRowDetailPanel();
  EXPECT_EQ(panel->GetHeight(), 120);
  EXPECT_EQ(panel->GetColor(), grid->GetFixedColor());
  panel->SetMinHeight(150);
  EXPECT_EQ(panel->GetHeight(), 150);
  panel->SetHeight(10);
  EXPECT_EQ(panel->GetHeight(), 150);
  panel->SetMinHeight(1);
  panel->SetMaxHeight(50);
  panel->SetHeight(80);
  EXPECT_EQ(panel->GetHeight(), 50);
  panel->SetParentColor(true);
  EXPECT_EQ(panel->GetColor(), grid->GetColor());
  TRowDetailPanelEh other(grid);
  other.SetActive(true);
  other.SetHeight(300);
  panel->Assign(&other);
  EXPECT_TRUE(panel->GetActive());
  EXPECT_EQ(panel->GetHeight(), 50);
  // Nothing to open over a closed dataset.
  panel->SetVisible(true);
  EXPECT_FALSE(panel->GetVisible());
}

}  // namespace
