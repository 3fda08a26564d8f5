// Rules, PDF-only shapes, fitted pictures, HTML labels and band-high vertical lines: the fit keeps
// the picture's aspect, output-specific controls leave no trace where they do not belong, an HTML
// label prints its caption once, and a tagged line runs the printed band's whole height.
#include "reportlib/engine/controls/QRGrControls.h"
#include "tests/reportlib/engine/ControlsTestSupport.h"

TEST(QRFitPictureRect, FitModesKeepTheAspectAndPlaceThePicture) {
  struct Case {
    const char* what;
    Integer pw, ph;
    TFitMode mode;
    bool center;
    TRect expected;
  };
  const TRect box(100, 200, 300, 400);  // 200 x 200
  const Case cases[] = {
      // A wide picture (2:1).
      {"inside, wide: full width, centred vertically", 400, 200, fmInsideProp, false,
       TRect(100, 250, 300, 350)},
      {"proportional, wide: full height, cut at the right", 400, 200, fmProportional, false,
       TRect(100, 200, 500, 400)},
      {"proportional, wide, centred: cut on both sides", 400, 200, fmProportional, true,
       TRect(0, 200, 400, 400)},
      {"keep width, wide", 400, 200, fmKeepWidth, false, TRect(100, 200, 300, 300)},
      {"keep height, wide, centred", 400, 200, fmKeepHeight, true, TRect(0, 200, 400, 400)},
      // A tall picture (1:4).
      {"inside, tall: full height, centred horizontally", 50, 200, fmInsideProp, false,
       TRect(175, 200, 225, 400)},
      {"proportional, tall: full width, cut at the bottom", 50, 200, fmProportional, false,
       TRect(100, 200, 300, 1000)},
      {"keep width, tall, centred", 50, 200, fmKeepWidth, true, TRect(100, -100, 300, 700)},
      // Nothing to fit: the box itself, never a division by zero.
      {"empty picture", 0, 0, fmInsideProp, true, box},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TRect r = QRFitPictureRect(c.pw, c.ph, box, c.mode, c.center);
    EXPECT_EQ(r.Left, c.expected.Left);
    EXPECT_EQ(r.Top, c.expected.Top);
    EXPECT_EQ(r.Right, c.expected.Right);
    EXPECT_EQ(r.Bottom, c.expected.Bottom);
  }
}

TEST_F(ControlsTest, FittedImagePrintsInsideItsBoxWithItsAspect) {
  auto* image = Put<TQRGrImage>(Title(60), 20, 5, 40, 40);
  image->SetFitMode(fmInsideProp);
  auto pic = TwoColourPicture(300, 100);
  image->GetPicture()->SetGraphic(pic.get());
  TRecordingFilter filter;
  report_->ExportToFilter(&filter);
  report_->Prepare();
  auto page = RenderPage(report_->GetQRPrinter(), 1);
  const TRect box = DeviceBoxOnTitle(image);
  const TRect all = BoxOf(page.get(), [](TColor x) { return Reddish(x) || Bluish(x); });
  EXPECT_NEAR(all.Width(), box.Width(), 1);
  EXPECT_NEAR(static_cast<double>(all.Width()) / all.Height(), 3.0, 0.1);
  EXPECT_NEAR(all.Top - box.Top, box.Bottom - all.Bottom, 1);
  // The filter gets the whole picture in the fitted rectangle.
  auto p = filter.Of(image->GetName());
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].GraphicWidth, 300);
  EXPECT_NEAR(static_cast<double>(p[0].Width) / p[0].Height, 3.0, 0.1);
  EXPECT_NEAR(p[0].Y, all.Top, 1);
}

TEST_F(ControlsTest, CutPictureReachesTheFilterAsTheVisiblePartOnly) {
  // Proportional fit of a 2:1 picture in a square: the filter sees the middle square.
  auto* image = Put<TQRGrImage>(Title(60), 20, 5, 40, 40);
  image->SetCenter(true);
  auto pic = TwoColourPicture(200, 100);
  image->GetPicture()->SetGraphic(pic.get());
  TRecordingFilter filter;
  report_->ExportToFilter(&filter);
  auto p = filter.Of(image->GetName());
  ASSERT_EQ(p.size(), 1u);
  EXPECT_NEAR(p[0].GraphicWidth, 100, 1);
  EXPECT_EQ(p[0].GraphicHeight, 100);
  EXPECT_NEAR(p[0].Width, p[0].Height, 1);
}

TEST_F(ControlsTest, RuleAndPdfShapeDrawOnPaperButReachOnlyTheirFilters) {
  TQRBand* band = Title(40);
  auto* rule = Put<TQRHRule>(band, 10, 5, 50, 4);
  rule->GetPen()->SetColor(clRed);
  auto* round = Put<TQRPDFShape>(band, 70, 5, 30, 20);
  round->SetShapeType(qrsRoundRect);
  round->GetPen()->SetColor(clBlue);
  auto* box = Put<TQRPDFShape>(band, 110, 5, 30, 20);
  box->SetShapeType(qrsRectangle);
  box->GetPen()->SetColor(clGreen);
  box->GetBrush()->SetStyle(bsClear);
  TRecordingFilter filter;
  report_->ExportToFilter(&filter);
  EXPECT_TRUE(filter.Items.empty());
  report_->Prepare();
  auto page = RenderPage(report_->GetQRPrinter(), 1);
  const TRect red = BoxOf(page.get(), Reddish), r = DeviceBoxOnTitle(rule);
  EXPECT_NEAR(red.Left, r.Left, 1);
  EXPECT_NEAR(red.Right, r.Right, 1);
  EXPECT_NEAR(red.Top, (r.Top + r.Bottom) / 2.0, 1);
  EXPECT_LE(red.Height(), 2);
  EXPECT_EQ(BoxOf(page.get(), Bluish).Width(), 0);  // a rounded PDF shape is not for paper
  EXPECT_GT(BoxOf(page.get(), [](TColor c) { return c == clGreen; }).Width(), 0);
}

TEST_F(ControlsTest, HtmlLabelPrintsItsCaptionOnceOrNotAtAll) {
  struct Case {
    bool showOnDocs;
    size_t texts;
  };
  for (const Case& c : {Case{true, 1}, Case{false, 0}}) {
    SCOPED_TRACE(c.showOnDocs);
    SetUp();
    auto* label = Put<TQRHTMLLabel>(Title(40), 10, 5, 20, 30);
    label->SetAutoSize(false);
    label->SetCaption(u"Каталог продукции завода на текущий месяц");
    label->SetShowOnDocs(c.showOnDocs);
    report_->Prepare();
    size_t seen = 0;
    const auto pages = Pages();
    ASSERT_EQ(pages.size(), 1u);
    for (const TPageText& t : pages[0]) {
      EXPECT_EQ(t.Text, "Каталог продукции завода на текущий месяц");
      ++seen;
    }
    EXPECT_EQ(seen, c.texts);
    // Other filters than the HTML document get nothing of it.
    TRecordingFilter filter;
    report_->ExportToFilter(&filter);
    EXPECT_TRUE(filter.Items.empty());
    TearDown();
  }
}

TEST_F(ControlsTest, TaggedVerticalLineRunsTheWholeStretchedBand) {
  IdRows(1);
  TQRBand* detail = Band(rbDetail, 8);
  auto* memo = Control<TQRMemo>(detail, 0, 0, 60);
  memo->SetAutoStretch(true);
  memo->GetLines()->SetText(u"строка\r\nстрока\r\nстрока\r\nстрока\r\nстрока\r\nстрока");
  auto* line = Put<TQRShape>(detail, 80, 1, 2, 3);
  line->SetShape(qrsVertLine);
  line->SetTag(1000);
  line->GetPen()->SetColor(clRed);
  TRecordingFilter filter;
  report_->ExportToFilter(&filter);
  report_->Prepare();
  auto page = RenderPage(report_->GetQRPrinter(), 1);
  const TRect red = BoxOf(page.get(), Reddish);
  TQRPrinter* p = report_->GetQRPrinter();
  const Integer top = p->YPos(report_->GetPage()->GetRaw(2));
  EXPECT_NEAR(red.Top, top, 1);
  // Six memo lines make the band far taller than its 8 mm.
  EXPECT_GT(red.Height(), p->YSize(80) * 2);
  const auto lines = filter.Of(line->GetName());
  ASSERT_EQ(lines.size(), 2u);  // the shape itself, then the band-high line
  EXPECT_EQ(lines[1].ShapeRec.BrushStyle, bsClear);
  EXPECT_NEAR(lines[1].Height, red.Height() * ScreenDpi() / 254 / p->GetYFactor(), 2);
}
