// Report measures: units shown from tenths of a millimetre and back, paper sizes, columns and the
// thickness of frame lines on screen and printer.
#include "platform/rtl/RtlMath.h"
#include "reportlib/engine/QRUnits.h"
#include "tests/reportlib/engine/ReportTestSupport.h"

// Checks conversions between the stored tenths of a millimetre and the values a page shows, then
// what paper, orientation and resolution do to them. Values are set in one unit and read in
// another, with the raw entries as the fixed reference.
TEST(QRUnits, EveryUnitShowsTheStoredValueAndTakesItBackExactly) {
  TQRPage page;
  // A fixed paper would ignore the sizes set below.
  page.SetPaperSize(TQRPaperSize::Custom);
  struct Case {
    TQRUnit unit;
    Integer zoom;
    Extended width;  // shown for a raw 2540 (254 mm) across
  } cases[] = {
      {MM, 100, 254},
      {Inches, 100, 10},
      {Pixels, 100, 960},
      {Pixels, 200, 1920},
      {Native, 100, 2540},
      // Ten-point characters: 80 / 10 / 2.54 tenths of a millimetre each, tenfold.
      {Characters, 100, 2540 / (80 / 10.0 / 2.54) / 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.unit));
    page.SetZoom(c.zoom);
    // Every case begins in millimetres, so 254 always stores 2540 whatever unit the previous case
    // left. In pixels that shows 2540 / 254 * 96 = 960, and twice as much at zoom 200.
    page.SetUnits(MM);
    page.SetWidth(254);
    page.SetLength(254);
    page.SetUnits(c.unit);
    EXPECT_NEAR(page.GetWidth(), c.width, 1e-9);
    if (c.unit == Characters) {
      // Characters are taller than wide: the vertical scale uses 145.3 where the horizontal one
      // uses 80.
      EXPECT_NEAR(page.GetLength(), 2540 / (145.3 / 10.0 / 2.54) / 10, 1e-9);
    }
    page.SetWidth(page.GetWidth());
    page.SetLength(page.GetLength());
    EXPECT_NEAR(page.GetRaw(3), 2540, 1e-9) << "the inverse gives the stored value back";
    EXPECT_NEAR(page.GetRaw(1), 2540, 1e-9);
    // Switching remembers the current unit, and RestoreUnits brings it back.
    page.SwitchToPixels();
    EXPECT_EQ(page.GetUnits(), Pixels);
    page.RestoreUnits();
    EXPECT_EQ(page.GetUnits(), c.unit);
  }
}

TEST(QRUnits, PaperSizesFixWidthAndLengthAndOrientationExchangesThem) {
  TQRPage page;
  page.SetUnits(Inches);
  page.SetPaperSize(TQRPaperSize::Letter);
  EXPECT_EQ(page.GetUnits(), Inches);
  EXPECT_NEAR(page.GetWidth(), 8.5, 1e-9);
  EXPECT_NEAR(page.GetLength(), 11, 1e-9);
  page.SetLength(5);
  EXPECT_NEAR(page.GetLength(), 11, 1e-9) << "a fixed paper keeps its length";
  page.SetUnits(MM);
  page.SetPaperSize(TQRPaperSize::A4);
  page.SetOrientation(poLandscape);
  EXPECT_NEAR(page.GetWidth(), 297, 1e-9);
  EXPECT_NEAR(page.GetLength(), 210, 1e-9);
  page.SetPaperSize(TQRPaperSize::Custom);
  EXPECT_NEAR(page.GetWidth(), 297, 1e-9) << "a custom paper keeps the size it had";
  // Turning back exchanges the sides again, even for a custom paper: 297 x 210 becomes 210 x 297.
  page.SetOrientation(poPortrait);
  EXPECT_NEAR(page.GetWidth(), 210, 1e-9);
  EXPECT_NEAR(page.GetLength(), 297, 1e-9);
  // Column counts below one leave the page with a single column.
  for (Integer ignored : {0, -2}) {
    page.SetColumns(ignored);
    EXPECT_EQ(page.GetColumns(), 1);
  }
}

TEST(QRUnits, FrameLinesAreAtLeastOnePixelAndFollowTheDeviceResolution) {
  struct Case {
    Integer width;
    Extended factor;  // pixels per 0.1 mm
    Integer thickness;
  } cases[] = {
      {1, 600 / 254.0, 8}, {1, 96 / 254.0, 1}, {2, 96 / 254.0, 3}, {-1, 600 / 254.0, 1}, {-1, 96 / 254.0, 1},
  };
  for (const Case& c : cases) {
    TQRFrame frame;
    frame.SetWidth(c.width);
    EXPECT_EQ(frame.Thickness(c.factor), c.thickness) << c.width << " at " << c.factor;
  }
}

TEST_F(ReportTest, ACustomPageLengthResizesTheReportAndAFixedOneDoesNot) {
  TQRPage* page = report_->GetPage();
  page->SetUnits(MM);
  const Integer height = report_->GetHeight();
  page->SetLength(100);
  EXPECT_EQ(report_->GetHeight(), height);
  page->SetPaperSize(TQRPaperSize::Custom);
  page->SetLength(100);
  // 100 mm is 1000 tenths; at 96 dpi and zoom 100 that is 377.95, rounded to 378 pixels.
  EXPECT_EQ(report_->GetHeight(), RoundInt(1000 * page->GetResolution() / 254.0 * page->GetZoom() / 100));
}
