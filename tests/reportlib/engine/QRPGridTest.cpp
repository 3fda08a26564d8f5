// The printable grid, the check box and the conditional child band: sizes of columns and rows,
// printing to the bottom of a stretched band, check marks, the condition, and label-row spacers
// that come out the same on every run.
#include <cstring>

#include "platform/classes/Streaming.h"
#include "platform/classes/Streams.h"
#include "reportlib/engine/controls/QRGrControls.h"
#include "reportlib/engine/controls/QRPGrid.h"
#include "tests/reportlib/engine/ControlsTestSupport.h"

// Exercises the controls at three levels: values read straight back from a control, coloured
// pixels measured on a rendered page, and the sequence of texts a run prints. The printing tests
// build their bands first, call Prepare, and only then look at the pages. Strong red and blue
// lines let one measured colour box stand for one part of a drawing. The label sheet tests share a
// fixture that builds the sheet once and can run it repeatedly, so anything left over from one run
// would show in the next.
TEST_F(ControlsTest, GridSizesKeepIntegersAndShareTheRest) {
  auto* grid = Put<TQRPGrid>(Title(30), 10, 5, 60, 20);
  TStringList sizes;
  sizes.Add(u"40");
  sizes.Add(u"x");
  sizes.Add(u"5");
  sizes.Add(u"7");  // beyond the three columns
  // An entry that is no integer reads back as 20 here, and the entry past the column count is
  // dropped. The width becomes 40 + 20 + 5 = 65.
  grid->SetColumnSizes(&sizes);
  ASSERT_EQ(grid->GetColumnSizes()->GetCount(), 3);
  EXPECT_EQ(U8(grid->GetColumnSizes()->Strings(1)), "20");
  // Three entries for three columns: the width is their sum.
  EXPECT_EQ(grid->GetWidth(), 65);
  sizes.Clear();
  sizes.Add(u"40");
  sizes.Add(u"x");
  // With its entry missing, the third column takes whatever the others leave. At 96 dpi, 40 and 20
  // pixels are about 105.8 and 52.9 tenths of a millimetre, so of 600 it gets about 441.3.
  grid->SetColumnSizes(&sizes);
  const auto w = grid->ColumnWidths(600);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_NEAR(w[0], 40 / ScreenDpi() * 254, 1e-9);
  EXPECT_NEAR(w[1], 20 / ScreenDpi() * 254, 1e-9);
  EXPECT_NEAR(w[0] + w[1] + w[2], 600, 1e-9);
  EXPECT_EQ(grid->Cells(5, 5), nullptr);
  EXPECT_EQ(grid->Cells(-1, 0), nullptr);
  EXPECT_NE(grid->Cells(2, 2), nullptr);
  // The column index comes first in Cells: with one column left, (1, 0) is out of range and yields
  // null. The size list shrinks with the column count.
  grid->SetColumns(1);
  EXPECT_EQ(grid->Cells(1, 0), nullptr);
  EXPECT_EQ(grid->GetColumnSizes()->GetCount(), 1);
}

TEST_F(ControlsTest, StretchedGridEndsAtItsBandsBottomAndKeepsItsDesignHeight) {
  IdRows(1);
  TQRBand* detail = Band(rbDetail, 10);
  auto* memo = Control<TQRMemo>(detail, 0, 0, 40);
  memo->SetAutoStretch(true);
  memo->GetLines()->SetText(u"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8");
  auto* grid = Put<TQRPGrid>(detail, 50, 0, 60, 10);
  grid->SetStretchHeightWithBand(true);
  // Pen and frame are both red, so whatever either of them draws falls into the one box measured
  // below.
  grid->GetPen()->SetColor(clRed);
  grid->GetFrame()->SetColor(clRed);
  grid->GetFrame()->SetDrawTop(true);
  grid->GetFrame()->SetDrawBottom(true);
  grid->GetFrame()->SetDrawLeft(true);
  grid->GetFrame()->SetDrawRight(true);
  // A top of 2 mm and a height of 5 mm in a 10 mm band leave 3 mm under the box, which is the
  // YSize(30) compared later.
  auto* box = Put<TQRPCheckBox>(detail, 120, 2, 5, 5);
  box->SetFixBottomPosition(true);
  box->GetFrame()->SetColor(clBlue);
  // Taken before Prepare because stretching may last only while printing; otherwise a second run
  // would start from a grid that is already stretched.
  const Integer designHeight = grid->GetHeight();
  report_->Prepare();
  TQRPrinter* p = report_->GetQRPrinter();
  auto page = RenderPage(p, 1);
  const TRect red = BoxOf(page.get(), Reddish), blue = BoxOf(page.get(), Bluish);
  // No band prints above the detail, so its top is the page's starting position, raw entry 2 in
  // tenths of a millimetre.
  const Integer top = p->YPos(report_->GetPage()->GetRaw(2));
  // Eight memo lines make the band taller than its 10 mm; the grid reaches its bottom.
  EXPECT_GT(red.Bottom - top, p->YSize(150));
  EXPECT_NEAR(red.Top, top, 1);
  const Integer bandBottom = red.Bottom;
  // The box kept its 3 mm to the band's bottom.
  EXPECT_NEAR(bandBottom - blue.Bottom, p->YSize(30), 2);
  EXPECT_EQ(grid->GetHeight(), designHeight);
  EXPECT_NEAR(grid->GetSize()->GetRaw(0), 100, 1e-6);
}

TEST_F(ControlsTest, CheckBoxDrawsItsMarkOnlyWhenChecked) {
  struct Case {
    bool checked;
    TQRPCheckmarkType type;
    bool mark;
  };
  const Case cases[] = {
      {true, cmCross, true}, {true, cmHook, true}, {false, cmCross, false}, {false, cmHook, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.checked) + std::to_string(c.type));
    // Every case gets a fresh report, so the pixels measured belong to a single check box.
    SetUp();
    auto* box = Put<TQRPCheckBox>(Title(30), 10, 5, 10, 10);
    box->SetChecked(c.checked);
    box->SetCheckmarkType(c.type);
    // The mark is drawn with the pen and the border with the frame; different colours let the two
    // be measured apart.
    box->GetPen()->SetColor(clRed);
    box->GetFrame()->SetColor(clBlue);
    report_->Prepare();
    auto page = RenderPage(report_->GetQRPrinter(), 1);
    const TRect frame = BoxOf(page.get(), Bluish), mark = BoxOf(page.get(), Reddish);
    EXPECT_GT(frame.Width(), 0);
    // A colour that is absent from the page gives a box of zero width, which is how a missing mark
    // is recognised.
    EXPECT_EQ(mark.Width() > 0, c.mark);
    if (c.mark) {
      EXPECT_GT(mark.Left, frame.Left);
      EXPECT_LT(mark.Right, frame.Right);
    }
    TearDown();
  }
}

TEST(QRLabelRowsPerPage, CountsRowPairsAndNeverZero) {
  struct Case {
    Extended usable, spacer, row;
    Integer expected;
  };
  const Case cases[] = {
      {2500, 50, 450, 5},  // (2500 + 50) / 500 = 5.1
      {2500, 0, 500, 5},   // no spacer height
      {100, 50, 5000, 1},  // not even half a pair fits: 0 would divide by zero
      {2500, 0, 0, 1},     // nothing has a height
  };
  // The last row needs no spacer, so one spacer height is added before dividing. In the first case
  // 5 rows of 450 and 4 spacers of 50 take 2450 of the 2500.
  for (const Case& c : cases) EXPECT_EQ(QRLabelRowsPerPage(c.usable, c.spacer, c.row), c.expected);
}

namespace {

// A label row per record with a spacer child band named "RowSpace" under it.
class LabelSheetTest : public ControlsTest {
 protected:
  void Build(int records, Extended rowMM, const String& condition = String()) {
    Field(u"n", ftInteger);
    for (int i = 1; i <= records; ++i) data_->AddRow({i});
    data_->Open();
    report_->SetDataSet(data_);
    TQRBand* row = Band(rbDetail, rowMM);
    DBText(row, u"n", 0, 30);
    // The form owns the new band, so the fixture keeps only a plain pointer for tests that set
    // handlers on it.
    spacer_ = new TQRPChildBand(form_.get());
    spacer_->SetName(u"RowSpace");
    spacer_->SetParent(report_);
    // This link makes the spacer print after each label row instead of standing as a band of its
    // own.
    spacer_->SetParentBand(row);
    spacer_->GetSize()->SetLength(5);
    spacer_->SetExpression(condition);
    Label(spacer_, u"--");
  }
  // Texts of all pages, "|" between pages.
  std::string Run() {
    report_->Prepare();
    std::string all;
    for (const auto& t : Flat(Pages())) all += t + " ";
    return all;
  }
  TQRPChildBand* spacer_ = nullptr;
};

}  // namespace

TEST_F(LabelSheetTest, SpacerFollowsEveryRowButThePagesLastAndRunsAgainAlike) {
  // 297 mm less the default margins hold a handful of 45 mm rows with their 5 mm spacers.
  Build(3, 45);
  const std::string first = Run();
  EXPECT_EQ(first, "1 -- 2 -- 3 -- ");
  // The accounting screens prepare and then preview: the second run counts afresh.
  EXPECT_EQ(Run(), first);
  // A third run catches state that only starts to drift after the second.
  EXPECT_EQ(Run(), first);
}

TEST_F(LabelSheetTest, NoSpacerAfterThePagesLastRow) {
  // Twelve rows of 45 + 5 mm need about 600 mm, more than one page can hold.
  Build(12, 45);
  report_->Prepare();
  const std::vector<std::string> t = Flat(Pages());
  // Without a page break the loop below would have no page-last row to look at.
  ASSERT_NE(std::find(t.begin(), t.end(), "|"), t.end());
  // Each number is followed by a spacer, except the last row of each page.
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == "--" || t[i] == "|") continue;
    const bool lastOnPage = i + 1 == t.size() || t[i + 1] == "|";
    EXPECT_EQ(i + 1 < t.size() && t[i + 1] == "--", !lastOnPage) << "after " << t[i];
  }
}

TEST_F(LabelSheetTest, ConditionDecidesAndTheUserHandlerMayOverride) {
  // Records 1 and 2 fail the condition, 3 and 4 meet it. Four rows of 20 + 5 mm take 100 mm, so no
  // page break interferes.
  Build(4, 20, u"n > 2");
  EXPECT_EQ(Run(), "1 2 3 -- 4 -- ");
  bool called = false;
  // The handler clears the flag even for records 3 and 4, whose condition holds, so its answer
  // outranks the expression.
  spacer_->BeforePrint = [&](TQRCustomBand*, bool& print) {
    called = true;
    print = false;
  };
  EXPECT_EQ(Run(), "1 2 3 4 ");
  EXPECT_TRUE(called);
}

TEST_F(ControlsTest, ResizedChildBandMovesAndStretchesItsFollowers) {
  auto* band = new TQRPChildBand(form_.get());
  band->SetName(u"Child1");
  band->SetParent(report_);
  // The band gets its 100 before any control is on it, so the later change to 130 is the only
  // resize the controls see.
  band->SetBounds(band->GetLeft(), band->GetTop(), band->GetWidth(), 100);
  auto* box = new TQRPCheckBox(form_.get());
  box->SetParent(band);
  box->SetBounds(10, 60, 17, 17);
  box->SetFixBottomPosition(true);
  auto* grid = new TQRPGrid(form_.get());
  grid->SetParent(band);
  grid->SetBounds(40, 10, 65, 65);
  grid->SetStretchHeightWithBand(true);
  auto* plain = new TQRPGrid(form_.get());
  plain->SetParent(band);
  plain->SetBounds(120, 10, 65, 65);
  band->SetBounds(band->GetLeft(), band->GetTop(), band->GetWidth(), 130);
  // The band grew by 30: the bottom-fixed box moves from 60 to 90, the stretching grid grows from
  // 65 to 95, and the grid with neither setting stays as it was.
  EXPECT_EQ(box->GetTop(), 90);
  EXPECT_EQ(grid->GetHeight(), 95);
  EXPECT_EQ(plain->GetHeight(), 65);
  EXPECT_EQ(plain->GetTop(), 10);
}

TEST_F(ReportTest, GraphicControlsReadFromAFormResourceAndPrint) {
  const char* form = R"(object Band1: TQRBand
  BandType = rbTitle
  Height = 200
  object Shape1: TQRShape
    Left = 10
    Top = 10
    Shape = qrsCircle
    Pen.Color = clRed
    RoundFactor = 0.25
  end
  object Grid1: TQRPGrid
    Left = 100
    Top = 10
    Columns = 2
    Rows = 4
    StretchHeightWithBand = True
  end
  object Check1: TQRPCheckBox
    Left = 200
    Top = 10
    Checked = False
    CheckmarkType = cmHook
  end
  object Link1: TQRHTMLLabel
    Left = 300
    Top = 10
    Caption = 'Прайс'
    LinkText = 'price.html'
    LinkType = ldNameJump
  end
  object Fit1: TQRGrImage
    Left = 400
    Top = 10
    FitMode = fmKeepHeight
  end
end
)";
  auto* band = new TQRBand(form_.get());
  band->SetParent(report_);
  TMemoryStream text;
  text.WriteBuffer(form, static_cast<Integer>(std::strlen(form)));
  // Writing leaves the position at the end of the stream; without the rewind the reader would find
  // nothing.
  text.SetPosition(0);
  ReadComponentFromStream(&text, band);
  // The cast gives null both for a missing name and for a wrong class, so the one assertion below
  // covers both before the pointers are used.
  auto* shape = dynamic_cast<TQRShape*>(band->FindComponent(u"Shape1"));
  auto* grid = dynamic_cast<TQRPGrid*>(band->FindComponent(u"Grid1"));
  auto* check = dynamic_cast<TQRPCheckBox*>(band->FindComponent(u"Check1"));
  auto* link = dynamic_cast<TQRHTMLLabel*>(band->FindComponent(u"Link1"));
  auto* fit = dynamic_cast<TQRGrImage*>(band->FindComponent(u"Fit1"));
  ASSERT_TRUE(shape && grid && check && link && fit);
  EXPECT_EQ(shape->GetShape(), qrsCircle);
  EXPECT_EQ(shape->GetPen()->GetColor(), clRed);
  EXPECT_FLOAT_EQ(shape->GetRoundFactor(), 0.25F);
  EXPECT_EQ(grid->GetColumns(), 2);
  EXPECT_EQ(grid->GetRows(), 4);
  EXPECT_TRUE(grid->GetStretchHeightWithBand());
  EXPECT_FALSE(check->GetChecked());
  EXPECT_EQ(check->GetCheckmarkType(), cmHook);
  EXPECT_EQ(link->GetLinkType(), ldNameJump);
  EXPECT_EQ(U8(link->GetHTMLCaption()), "Прайс");
  EXPECT_EQ(fit->GetFitMode(), fmKeepHeight);
  // The form gives Fit1 no picture, so preparing must also cope with an image control that has
  // nothing to show.
  EXPECT_NO_THROW(report_->Prepare());
}
