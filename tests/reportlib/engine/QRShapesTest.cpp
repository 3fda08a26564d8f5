// Shapes and pictures on a band: each figure lies in the control's device box, pictures are cut to
// their box, field pictures of any format print, empty ones neither fail nor shrink the band, and
// the HTML-only picture leaves no trace on the page.
#include "reportlib/engine/controls/QRShapes.h"
#include "tests/reportlib/engine/ControlsTestSupport.h"

// Checks drawing in two ways: by the pixels of a rendered page and by the items a recording filter
// receives. The pixel tests put a control on a band at a position in millimetres, call Prepare,
// render page 1 and compare coloured areas with the control's device box, which exists only once
// the report has been laid out. The filter tests look items up by control name, so a count shows
// whether a control was sent once, repeatedly or not at all. The test pictures are red in the left
// half and blue in the right, which reveals how a picture was cut, centred or scaled.
TEST_F(ControlsTest, ShapeDrawsEachFigureInItsDeviceBox) {
  struct Probe {
    double fx, fy;  // position in the box as fractions of its width and height
    bool inked;
  };
  struct Case {
    TQRShapeType shape;
    std::vector<Probe> probes;
  };
  // Probes expected to be empty tell similar figures apart. The left diagonal runs from bottom
  // left to top right, so (0.25, 0.75) is inked and (0.25, 0.25) is not; the right diagonal is its
  // mirror image.
  const Case cases[] = {
      {qrsRectangle, {{0, 0.5, true}, {1, 0.5, true}, {0.5, 0, true}, {0.5, 1, true}, {0.5, 0.5, false}}},
      {qrsCircle, {{0.5, 0, true}, {0, 0.5, true}, {0.02, 0.02, false}, {0.5, 0.5, false}}},
      {qrsVertLine, {{0.5, 0.1, true}, {0.5, 0.9, true}, {0, 0.5, false}, {1, 0.5, false}}},
      {qrsHorLine, {{0.1, 0.5, true}, {0.9, 0.5, true}, {0.5, 0, false}, {0.5, 1, false}}},
      {qrsTopAndBottom, {{0.5, 0, true}, {0.5, 1, true}, {0, 0.5, false}, {0.5, 0.5, false}}},
      {qrsRightAndLeft, {{0, 0.5, true}, {1, 0.5, true}, {0.5, 0, false}, {0.5, 0.5, false}}},
      {qrsRoundRect, {{0.5, 0, true}, {0, 0.5, true}, {0, 0, false}, {1, 1, false}}},
      {qrsLeftDiagonal, {{0.5, 0.5, true}, {0.25, 0.75, true}, {0.25, 0.25, false}}},
      {qrsRightDiagonal, {{0.5, 0.5, true}, {0.25, 0.25, true}, {0.25, 0.75, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    SetUp();
    auto* shape = Put<TQRShape>(Title(40), 20, 5, 60, 30);
    shape->SetShape(c.shape);
    // Needed for the rounded rectangle: its corners must curve far enough inwards that the probes
    // at (0, 0) and (1, 1) meet no line.
    shape->SetRoundFactor(0.5);
    shape->GetPen()->SetColor(clRed);
    // With no fill only the outline is inked, so a probe in the middle of a closed figure finds
    // bare paper.
    shape->GetBrush()->SetStyle(bsClear);
    report_->Prepare();
    auto page = RenderPage(report_->GetQRPrinter(), 1);
    const TRect box = DeviceBoxOnTitle(shape);
    for (const Probe& p : c.probes) {
      // Fractions 0 and 1 land exactly on the box's edge coordinates; for example fx = 1 gives
      // box.Right.
      const auto x = static_cast<Integer>(box.Left + p.fx * box.Width());
      const auto y = static_cast<Integer>(box.Top + p.fy * box.Height());
      EXPECT_EQ(NearPixel(page.get(), x, y, Reddish), p.inked) << p.fx << "," << p.fy;
    }
    // Nothing outside the box, the line on its right and bottom coordinates included.
    const TRect ink = BoxOf(page.get(), Reddish);
    EXPECT_GE(ink.Left, box.Left);
    EXPECT_GE(ink.Top, box.Top);
    EXPECT_LE(ink.Right, box.Right + 1);
    EXPECT_LE(ink.Bottom, box.Bottom + 1);
    TearDown();
  }
}

TEST_F(ControlsTest, ShapeAndImageReachTheFilterAtTheirCorner) {
  TQRBand* band = Title(40);
  auto* shape = Put<TQRShape>(band, 10, 5, 30, 20);
  shape->SetShape(qrsCircle);
  shape->GetBrush()->SetColor(clYellow);
  auto* image = Put<TQRImage>(band, 50, 5, 20, 20);
  image->SetStretch(true);
  auto pic = TwoColourPicture(40, 30);
  // The test's smart pointer goes on owning the graphic; the control is only handed the raw
  // pointer.
  image->GetPicture()->SetGraphic(pic.get());
  TRecordingFilter filter;
  report_->ExportToFilter(&filter);
  // The export has already delivered the items. This run supplies the layout for the device boxes
  // and must not send anything to the filter again, since each control is expected exactly once.
  report_->Prepare();
  auto s = filter.Of(shape->GetName());
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].ShapeRec.Shape, qesCircle);
  EXPECT_EQ(s[0].ShapeRec.BrushColor, clYellow);
  const TRect sbox = DeviceBoxOnTitle(shape);
  EXPECT_EQ(s[0].X, sbox.Left);
  EXPECT_EQ(s[0].Y, sbox.Top);
  // Filter sizes are in screen pixels: 30 mm is 300 tenths, and at 96 dpi 300 * 96 / 254 = 113.4,
  // rounded to 113.
  EXPECT_EQ(s[0].Width, QRRound(300 * ScreenDpi() / 254));
  auto p = filter.Of(image->GetName());
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].X, DeviceBoxOnTitle(image).Left);
  EXPECT_EQ(p[0].GraphicWidth, 40);  // the picture goes whole, scaled by the filter
  EXPECT_NEAR(p[0].Width, 200 * ScreenDpi() / 254, 1);
}

TEST_F(ControlsTest, ImageWithoutStretchIsCutToItsBoxAtTheCornerOrCentred) {
  struct Case {
    bool stretch, center;
    double redRight;  // where the red part ends, as a fraction of the box width
    bool blue;
  };
  // 200 x 100 pixels (about 53 x 26 mm) into a 20 x 20 mm box.
  const Case cases[] = {{false, false, 1.0, false}, {false, true, 0.5, true}, {true, false, 0.5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stretch) + std::to_string(c.center));
    SetUp();
    auto* image = Put<TQRImage>(Title(40), 20, 5, 20, 20);
    image->SetStretch(c.stretch);
    image->SetCenter(c.center);
    auto pic = TwoColourPicture(200, 100);
    image->GetPicture()->SetGraphic(pic.get());
    report_->Prepare();
    auto page = RenderPage(report_->GetQRPrinter(), 1);
    const TRect box = DeviceBoxOnTitle(image);
    const TRect red = BoxOf(page.get(), Reddish), blue = BoxOf(page.get(), Bluish);
    // Both colours together must fill the box exactly, which shows that the picture neither spills
    // over nor leaves a gap.
    const TRect all = BoxOf(page.get(), [](TColor x) { return Reddish(x) || Bluish(x); });
    EXPECT_NEAR(all.Left, box.Left, 1);
    EXPECT_NEAR(all.Right, box.Right, 1);
    EXPECT_NEAR(all.Top, box.Top, 1);
    EXPECT_NEAR(all.Bottom, box.Bottom, 1);
    EXPECT_NEAR(red.Right, box.Left + c.redRight * box.Width(), 2);
    EXPECT_EQ(blue.Right > 0, c.blue);
    TearDown();
  }
}

TEST_F(ControlsTest, FieldImageLoadsEveryFormatAndEmptyOnesNeitherFailNorShrink) {
  Field(u"name", ftString, 20);
  Field(u"pic", ftBlob);
  auto bmp = TwoColourPicture(60, 40, "BMP");
  auto png = TwoColourPicture(60, 40, "PNG");
  auto jpg = TwoColourPicture(60, 40, "JPEG");
  const char* names[] = {"bmp", "png", "jpeg", "empty", "garbage"};
  data_->AddRow({Variant(u"bmp"), VarArrayOfBytes(GraphicBytes(bmp.get()))});
  data_->AddRow({Variant(u"png"), VarArrayOfBytes(GraphicBytes(png.get()))});
  data_->AddRow({Variant(u"jpeg"), VarArrayOfBytes(GraphicBytes(jpg.get()))});
  data_->AddRow({Variant(u"empty"), VarArrayOfBytes({})});
  // Nine bytes that form no picture: the field is not empty, yet loading must fail quietly.
  data_->AddRow({Variant(u"garbage"), VarArrayOfBytes({1, 2, 3, 4, 5, 6, 7, 8, 9})});
  data_->Open();
  report_->SetDataSet(data_);
  TQRBand* detail = Band(rbDetail, 30);
  auto* image = Put<TQRDBImage>(detail, 10, 2, 30, 20);
  image->SetDataSet(data_);
  image->SetDataField(u"pic");
  image->SetStretch(true);
  // With all four frame sides off, the items counted below come from pictures alone.
  image->GetFrame()->SetDrawTop(false);
  image->GetFrame()->SetDrawBottom(false);
  image->GetFrame()->SetDrawLeft(false);
  image->GetFrame()->SetDrawRight(false);
  TRecordingFilter filter;
  ASSERT_NO_THROW(report_->ExportToFilter(&filter));
  const auto items = filter.Of(image->GetName());
  ASSERT_EQ(items.size(), 3u);  // the three readable pictures, nothing for the others
  for (const auto& i : items) {
    EXPECT_EQ(i.GraphicWidth, 60);
    EXPECT_EQ(i.GraphicHeight, 40);
  }
  ASSERT_NO_THROW(report_->Prepare());
  auto page = RenderPage(report_->GetQRPrinter(), 1);
  const TRect red = BoxOf(page.get(), Reddish), blue = BoxOf(page.get(), Bluish);
  EXPECT_GT(red.Width(), 0);
  EXPECT_GT(blue.Width(), 0);
  // Three pictures, one under the other: red spans three detail bands.
  const Integer bandPx = report_->GetQRPrinter()->YSize(300);
  // From the top of the first picture to the bottom of the third there are two band steps of 30 mm
  // and one picture height of 20 mm, 80 mm in all. The 2 mm offset within the band cancels out.
  EXPECT_NEAR(red.Height(), 2 * bandPx + report_->GetQRPrinter()->YSize(200), 3);

  // The band asks an empty picture for its height: the control's own, never 0.
  image->Prepare();
  for (const char* n : names) {
    SCOPED_TRACE(n);
    data_->Locate(u"name", Variant(Utf8ToString(n)), {});
    // Starts at a value no case expects, so a call that leaves the height untouched is noticed.
    Extended h = -1;
    image->GetExpandedHeight(h);
    // A readable picture reports its own 40 pixels, not the control's height.
    EXPECT_EQ(h, std::string(n) == "empty" || std::string(n) == "garbage" ? image->GetHeight() : 40);
  }
  image->Unprepare();
}

TEST_F(ControlsTest, FieldImageOnANonBlobFieldPrintsOnlyItsFrame) {
  Field(u"name", ftString, 20);
  data_->AddRow({Variant(u"x")});
  data_->Open();
  report_->SetDataSet(data_);
  auto* image = Put<TQRDBImage>(Band(rbDetail, 30), 10, 2, 30, 20);
  image->SetDataSet(data_);
  image->SetDataField(u"name");
  image->SetStretch(true);
  // Red would betray a filled background or a picture; only the blue of the frame may appear.
  image->SetColor(clRed);
  image->GetFrame()->SetColor(clBlue);
  report_->Prepare();
  auto page = RenderPage(report_->GetQRPrinter(), 1);
  EXPECT_EQ(BoxOf(page.get(), Reddish).Width(), 0);
  EXPECT_GT(BoxOf(page.get(), Bluish).Width(), 0);
}

TEST_F(ControlsTest, HtmlImageLeavesNoTraceOnThePageOrInOtherFilters) {
  auto* image = Put<TQRHTMLImage>(Title(40), 10, 5, 30, 20);
  image->SetImageURL(u"http://example.org/logo.png");
  // Even a frame side that is switched on must not print for this control.
  image->GetFrame()->SetDrawTop(true);
  report_->Prepare();
  auto page = RenderPage(report_->GetQRPrinter(), 1);
  EXPECT_EQ(BoxOf(page.get(), NotWhite).Width(), 0);
  TRecordingFilter filter;
  report_->ExportToFilter(&filter);
  EXPECT_TRUE(filter.Items.empty());
}

TEST_F(ControlsTest, TheBackgroundImageFillsItsBoxOnEveryPageWhateverItsStretch) {
  Label(Title(10), u"Фон страницы");
  auto* back = new TQRImage(form_.get());
  back->SetName(u"Back");
  // The image belongs to the report itself and not to a band, so it has no band position to
  // follow.
  back->SetParent(report_);
  back->GetSize()->SetLeft(10);
  back->GetSize()->SetTop(10);
  back->GetSize()->SetWidth(100);
  back->GetSize()->SetHeight(80);
  auto pic = TwoColourPicture(40, 30);
  back->GetPicture()->SetGraphic(pic.get());
  // The background is chosen by name, so this must match the name set above.
  report_->SetBackImageControl(u"Back");
  TRecordingFilter filter;
  report_->ExportToFilter(&filter);
  auto p = filter.Of(u"Back");
  ASSERT_EQ(p.size(), 1u);  // as the background, not again among the page's furniture
  EXPECT_EQ(p[0].GraphicWidth, 40);
  // The 40 pixel picture is sent with the size of its box: 100 mm is about 378 pixels at 96 dpi,
  // and 80 mm about 302.
  EXPECT_NEAR(p[0].Width, 1000 * ScreenDpi() / 254, 1);
  EXPECT_NEAR(p[0].Height, 800 * ScreenDpi() / 254, 1);
  // Beneath everything else of the page.
  const auto first = std::find_if(filter.Items.begin(), filter.Items.end(),
                                  [](const TRecordedItem& i) { return i.Kind != TRecordedItem::KShape; });
  ASSERT_NE(first, filter.Items.end());
  EXPECT_EQ(first->Name, u"Back");
  // Filling the box must not be achieved by switching the control's own Stretch setting on.
  EXPECT_FALSE(back->GetStretch());
}
