// Painting of the axis grid's data cells: the fill styles of fixed-like and blank cells, the 3-D cell
// frame by the flat and side rules, and the colours a custom style gives.
#include "platform/controls/StyleManager.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/ScopeGuard.h"
#include "tests/gridlib/grids/AxisGridTestSupport.h"

namespace {

// Opens the protected painting steps.
class TPaintAxisGridEh : public TTestAxisGridEh {
 public:
  using TTestAxisGridEh::Draw3DCellFrame;
  using TTestAxisGridEh::FillCellBackgroundStyled;
  using TTestAxisGridEh::GetFixedCellDrawStyle;
  using TTestAxisGridEh::GetStyledCellColors;
  using TTestAxisGridEh::TTestAxisGridEh;
};

class AxisGridPaintTest : public AxisGridFixture {
 protected:
  TPaintAxisGridEh* MakePaintGrid() {
    auto* grid = new TPaintAxisGridEh(form_.get());
    grid_ = grid;
    grid->SetParent(form_.get());
    grid->SetAlign(alClient);
    grid->SetDataSource(source_);
    return grid;
  }
  static std::unique_ptr<TBitmap> Canvas(TColor color) {
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetSize(20, 10);
    bmp->GetCanvas()->GetBrush()->SetColor(color);
    bmp->GetCanvas()->FillRect(TRect(0, 0, 20, 10));
    return bmp;
  }
};

TEST_F(AxisGridPaintTest, ThreeDFrameFollowsTheFlatAndSideRules) {
  MakePaintGrid();
  const TColor hi = ColorToRGB(clBtnHighlight), sh = ColorToRGB(clBtnShadow), own = ColorToRGB(clYellow);
  const TColor dk = ColorToRGB(cl3DDkShadow), li = ColorToRGB(cl3DLight);
  struct Case {
    bool flat, outer, inner, sunken;
    TColor top, left, right, bottom;
  };
  const Case cases[] = {
      {false, true, true, false, hi, hi, sh, sh},    // all four sides raised
      {false, false, true, false, hi, hi, own, sh},  // no trailing side without outer
      {false, true, false, false, hi, own, sh, sh},  // no leading side without inner
      {false, true, true, true, dk, dk, li, li},     // sunken
      // flat: only the top and leading ring; the trailing column keeps the cell's colour
      {true, true, true, false, hi, hi, own, own},
      {true, false, true, false, hi, hi, own, own},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.flat << c.outer << c.inner << c.sunken);
    auto bmp = Canvas(clYellow);
    grid_->Draw3DCellFrame(bmp->GetCanvas(), TRect(0, 0, 20, 10), c.flat, c.outer, c.inner, c.sunken);
    TCanvas* cv = bmp->GetCanvas();
    EXPECT_EQ(cv->GetPixel(10, 0), c.top);
    EXPECT_EQ(cv->GetPixel(0, 5), c.left);
    EXPECT_EQ(cv->GetPixel(19, 5), c.right);
    EXPECT_EQ(cv->GetPixel(10, 9), c.bottom);
  }
}

TEST_F(AxisGridPaintTest, FillStylesFillSolidThemedOrWithAGradientToTheBrush) {
  auto* grid = MakePaintGrid();
  grid->SetColor(clWhite);
  const TColor brush = RGB(0, 0, 128);
  struct Case {
    TColor given;
    bool selected;
    TColor top;
  };
  const Case cases[] = {
      {clDefault, false, GrayColorEh(MixColorsEh(brush, clWhite, 240))},
      {clDefault, true, MixColorsEh(brush, clWindow, 127)},
      {clRed, false, clRed},
  };
  for (const Case& c : cases) {
    auto bmp = Canvas(clYellow);
    bmp->GetCanvas()->GetBrush()->SetColor(brush);
    grid->FillCellBackgroundStyled(bmp->GetCanvas(), cfstGradientEh, c.given, false, false, TRect(),
                                   c.selected, false, TRect(0, 0, 20, 10));
    EXPECT_EQ(bmp->GetCanvas()->GetPixel(5, 0), ColorToRGB(c.top));
    EXPECT_EQ(bmp->GetCanvas()->GetPixel(5, 9), brush);
  }
  // The themed style draws the header element, which ignores the brush; the solid one is the brush.
  auto themed = Canvas(clYellow);
  themed->GetCanvas()->GetBrush()->SetColor(clYellow);
  grid->FillCellBackgroundStyled(themed->GetCanvas(), cfstThemedEh, clDefault, false, false, TRect(), false,
                                 false, TRect(0, 0, 20, 10));
  EXPECT_NE(themed->GetCanvas()->GetPixel(10, 5), ColorToRGB(clYellow));
  auto solid = Canvas(clWhite);
  solid->GetCanvas()->GetBrush()->SetColor(clYellow);
  grid->FillCellBackgroundStyled(solid->GetCanvas(), cfstSolidEh, clDefault, false, false, TRect(), false,
                                 false, TRect(0, 0, 20, 10));
  EXPECT_EQ(solid->GetCanvas()->GetPixel(10, 5), ColorToRGB(clYellow));

  EXPECT_EQ(grid->GetFixedCellDrawStyle(), cfstThemedEh);
  grid->SetFlat(true);
  EXPECT_EQ(grid->GetFixedCellDrawStyle(), cfstSolidEh);
  grid->SetFlat(false);
  SetThemesEnabled(false);
  auto restore = MakeScopeExit([] { SetThemesEnabled(true); });
  EXPECT_EQ(grid->GetFixedCellDrawStyle(), cfstSolidEh);
}

TEST_F(AxisGridPaintTest, ABlankCellIsFilledLikeAFixedCellWithItsFrame) {
  Field(u"NAME", ftString, 20);
  data_->AddRow({Variant(u"Болт")});
  data_->Open();
  auto* grid = MakePaintGrid();
  grid->SetFixedColor(clYellow);
  grid->onCellParams = [](TAxisColCellParamsEh* p) { p->BlankCell = true; };
  ShowForm();
  for (bool flat : {false, true}) {
    SCOPED_TRACE(flat);
    grid->SetFlat(flat);
    grid->drawnRects.clear();
    std::unique_ptr<TBitmap> shot = CaptureControl(grid);
    ASSERT_EQ(grid->drawnRects.count({1, 1}), 1U);
    const TRect r = grid->drawnRects[{1, 1}];
    TCanvas* cv = shot->GetCanvas();
    const Integer midX = (r.Left + r.Right) / 2, midY = (r.Top + r.Bottom) / 2;
    // The 3-D ring starts with the highlight on the top and the leading side in both looks.
    EXPECT_EQ(cv->GetPixel(midX, r.Top), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(cv->GetPixel(r.Left, midY), ColorToRGB(clBtnHighlight));
    if (flat) {
      // A flat grid fills solid in the fixed colour, the trailing column included.
      EXPECT_EQ(cv->GetPixel(midX, midY), ColorToRGB(clYellow));
      EXPECT_EQ(cv->GetPixel(r.Right - 1, midY), ColorToRGB(clYellow));
    } else {
      // Themed: the header element covers the fixed colour; the frame closes in the shadow.
      EXPECT_NE(cv->GetPixel(midX, midY), ColorToRGB(clYellow));
      EXPECT_EQ(cv->GetPixel(r.Right - 1, midY), ColorToRGB(clBtnShadow));
    }
  }
}

TEST_F(AxisGridPaintTest, StyledCellColorsComeOnlyFromACustomStyle) {
  auto* grid = MakePaintGrid();
  TColor fill, text, g1, g2;
  grid->GetStyledCellColors(fill, text, false, false, 3, g1, g2);
  EXPECT_EQ(fill, clNone);
  EXPECT_EQ(g1, clNone);
  const std::vector<String> names = TStyleManager::GetStyleNames();
  ASSERT_GE(names.size(), 2U);
  TStyleManager::SetStyle(names[1]);
  auto restore = MakeScopeExit([&] { TStyleManager::SetStyle(names[0]); });
  grid->GetStyledCellColors(fill, text, false, false, 3, g1, g2);
  EXPECT_NE(fill, clNone);
  EXPECT_NE(text, clNone);
  EXPECT_NE(g1, clNone);
  EXPECT_NE(g2, clNone);
  grid->GetStyledCellColors(fill, text, false, false, 1, g1, g2);
  EXPECT_NE(fill, clNone);
  EXPECT_EQ(g1, clNone);
}

}  // namespace
