// Picture formats: JPEG written by us is read by djpeg and the other way round, BMP and PNG round
// trips, pictures that tell the format by the bytes (blob header included), the format registry.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "GraphicsTestSupport.h"
#include "platform/graphics/Images.h"
#include "platform/rtl/Utf.h"

namespace {

namespace fs = std::filesystem;

fs::path TempDir() {
  // The process id keeps test programs running at the same time apart. Tests within one process
  // share the directory, so each removes it at its end.
  const fs::path dir = fs::temp_directory_path() / ("kiv-img-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

std::string ReadFile(const fs::path& p) {
  // Binary mode keeps the picture bytes unchanged. A file that cannot be opened yields an empty
  // string, not an error.
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Left half red, right half blue.
std::unique_ptr<TBitmap> Halves(Integer w, Integer h) {
  // With an odd width the extra column goes to the blue half: 5 gives two red columns and three
  // blue.
  auto b = std::make_unique<TBitmap>(w, h);
  b->GetCanvas()->GetBrush()->SetColor(clRed);
  b->GetCanvas()->FillRect(TRect(0, 0, w / 2, h));
  b->GetCanvas()->GetBrush()->SetColor(clBlue);
  b->GetCanvas()->FillRect(TRect(w / 2, 0, w, h));
  return b;
}

}  // namespace

// An independent decoder checks the encoder, so a mistake shared by our own reader and writer
// cannot hide. The djpeg tool must be on the path, since a failing command ends the test.
TEST_F(GraphicsTest, JpegWeWriteIsReadByDjpeg) {
  const fs::path dir = TempDir();
  TJPEGImage jpeg;
  auto halves = Halves(64, 32);
  jpeg.Assign(halves.get());
  jpeg.SetCompressionQuality(95);
  jpeg.SaveToFile(Utf8ToString((dir / "ours.jpg").string()));
  const std::string cmd =
      "djpeg -pnm '" + (dir / "ours.jpg").string() + "' > '" + (dir / "ours.ppm").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string ppm = ReadFile(dir / "ours.ppm");
  int w = 0, h = 0, max = 0, consumed = 0;
  // The offset stored by %n does not count as a converted item, hence 3. It points just after the
  // maximum value, and the single whitespace that follows is skipped by the + 1 below.
  ASSERT_EQ(std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &consumed), 3);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
  const auto* px = reinterpret_cast<const unsigned char*>(ppm.data() + consumed + 1);
  auto pixel = [&](int x, int y) { return px + 3 * (y * w + x); };
  // JPEG is lossy, so limits are tested and not exact values, and the samples at 8 and 56 lie far
  // from the colour edge at 32.
  EXPECT_GT(pixel(8, 16)[0], 220);  // red
  EXPECT_LT(pixel(8, 16)[2], 40);
  EXPECT_GT(pixel(56, 16)[2], 220);  // blue
  EXPECT_LT(pixel(56, 16)[0], 40);
  // Lower quality gives fewer bytes.
  TJPEGImage rough;
  rough.Assign(halves.get());
  // Both images hold the same pixels, so only the quality can explain a difference in size.
  rough.SetCompressionQuality(10);
  TBytesStream a, b;
  jpeg.SaveToStream(&a);
  rough.SaveToStream(&b);
  EXPECT_LT(b.GetSize(), a.GetSize());
  fs::remove_all(dir);
}

TEST_F(GraphicsTest, JpegFromCjpegIsReadByUs) {
  const fs::path dir = TempDir();
  {
    // The inner block closes the stream, which flushes it before cjpeg reads the file.
    std::ofstream ppm(dir / "in.ppm", std::ios::binary);
    ppm << "P6 40 20 255\n";
    // The pixel strings are given their length because the first starts with a zero byte, which
    // would otherwise end it at once.
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x)
        ppm << (x < 20 ? std::string("\x00\xC8\x00", 3) : std::string("\xFF\xFF\x00", 3));
  }
  const std::string cmd =
      "cjpeg -quality 95 '" + (dir / "in.ppm").string() + "' > '" + (dir / "in.jpg").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  TPicture picture;
  picture.LoadFromFile(Utf8ToString((dir / "in.jpg").string()));
  auto* jpeg = dynamic_cast<TJPEGImage*>(picture.GetGraphic());
  ASSERT_NE(jpeg, nullptr);
  EXPECT_EQ(jpeg->GetWidth(), 40);
  EXPECT_EQ(jpeg->GetHeight(), 20);
  auto b = White(40, 20);
  b->GetCanvas()->Draw(0, 0, jpeg);
  EXPECT_NEAR(GetGValue(At(b.get(), 5, 10)), 200, 12);
  EXPECT_LT(GetRValue(At(b.get(), 5, 10)), 30);
  EXPECT_GT(GetRValue(At(b.get(), 35, 10)), 235);
  // Scaled and grey decoding.
  jpeg->SetScale(jsHalf);
  EXPECT_EQ(jpeg->GetWidth(), 20);
  jpeg->SetGrayscale(true);
  auto* grey = jpeg->GetBitmap();
  // At half scale the yellow part covers columns 10 to 19, so this pixel had unequal channels
  // before grey decoding.
  const TColor g = At(grey, 15, 5);
  EXPECT_EQ(GetRValue(g), GetGValue(g));
  EXPECT_EQ(GetGValue(g), GetBValue(g));
  // Damaged bytes are refused, the old picture stays.
  std::string bytes = ReadFile(dir / "in.jpg");
  // Forty bytes keep the start of a real JPEG, so the failure has to be found while decoding and
  // not from the signature.
  TBytesStream cut(TBytes(bytes.begin(), bytes.begin() + 40));
  EXPECT_THROW(jpeg->LoadFromStream(&cut), EInvalidGraphic);
  // The width of 20 shows that the failed load kept both the picture and its half scale.
  EXPECT_EQ(jpeg->GetWidth(), 20);
  fs::remove_all(dir);
}

TEST_F(GraphicsTest, BitmapAndPngRoundTripsKeepPixels) {
  auto halves = Halves(10, 6);
  TBytesStream bmp;
  halves->SaveToStream(&bmp);
  EXPECT_EQ(bmp.GetBytes()[0], 'B');
  // Saving leaves the position at the end, and loading reads from the current position.
  bmp.SetPosition(0);
  TBitmap back;
  back.LoadFromStream(&bmp);
  EXPECT_EQ(back.GetWidth(), 10);
  EXPECT_EQ(At(&back, 1, 1), clRed);
  EXPECT_EQ(At(&back, 9, 5), clBlue);

  TPngImage png;
  png.Assign(halves.get());
  TBytesStream bytes;
  png.SaveToStream(&bytes);
  bytes.SetPosition(0);
  TPngImage again;
  again.LoadFromStream(&bytes);
  EXPECT_EQ(At(again.GetBitmap(), 8, 3), clBlue);

  // pf24bit rows are three bytes a pixel, B G R.
  TBitmap rgb;
  // The format is chosen before the size, so the rows are laid out at three bytes a pixel.
  rgb.SetPixelFormat(pf24bit);
  rgb.SetSize(4, 2);
  auto* row = static_cast<Byte*>(rgb.GetScanLine(1));
  // Bytes 3 to 5 of the row are pixel 1. The canvas must see what was written straight into the
  // row.
  row[3] = 0x10, row[4] = 0x20, row[5] = 0x30;
  EXPECT_EQ(rgb.GetCanvas()->GetPixel(1, 1), TColor(RGB(0x30, 0x20, 0x10)));
  EXPECT_THROW(rgb.GetScanLine(2), EInvalidGraphicOperation);

  TBitmap bad;
  // The signature is right but the rest of the header is cut short, so checking the first two
  // bytes is not enough.
  TBytesStream junk(TBytes{'B', 'M', 1, 2, 3});
  EXPECT_THROW(bad.LoadFromStream(&junk), EInvalidGraphic);
}

TEST_F(GraphicsTest, PictureTellsTheFormatFromTheBytesAndSkipsTheBlobHeader) {
  auto halves = Halves(6, 4);
  TBytesStream bmp;
  halves->SaveToStream(&bmp);
  TBytesStream blob;
  // The header records the length of the picture that follows, so it has to be written first.
  WriteGraphicHeader(&blob, static_cast<Integer>(bmp.GetSize()));
  blob.WriteBuffer(bmp.GetBytes().data(), static_cast<Integer>(bmp.GetSize()));
  blob.SetPosition(0);
  TPicture picture;
  Integer changes = 0;
  picture.OnChange = TNotifyEvent([&](TObject*) { ++changes; });
  picture.LoadFromStream(&blob);
  EXPECT_GT(changes, 0);
  ASSERT_NE(dynamic_cast<TBitmap*>(picture.GetGraphic()), nullptr);
  EXPECT_EQ(picture.GetWidth(), 6);

  TPngImage png;
  png.Assign(halves.get());
  TBytesStream pngBytes;
  png.SaveToStream(&pngBytes);
  pngBytes.SetPosition(0);
  // Loading into a picture that already holds a bitmap replaces the graphic by one of the class
  // the bytes call for.
  picture.LoadFromStream(&pngBytes);
  EXPECT_NE(dynamic_cast<TPngImage*>(picture.GetGraphic()), nullptr);
  // Asking for the bitmap of a picture holding something else gives an empty bitmap.
  EXPECT_TRUE(picture.GetBitmap()->GetEmpty());

  TBytesStream junk(TBytes{1, 2, 3, 4, 5, 6, 7, 8, 9});
  try {
    picture.LoadFromStream(&junk);
    FAIL() << "junk was taken";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Unsupported picture format");
  }
  EXPECT_THROW(picture.LoadFromFile(u"/tmp/x.unknownext"), EInvalidGraphic);
}

// A resource tells its format by its first bytes: a bitmap or an icon decoded from it loads none of
// the image format plugins, which a reader guessing the format loads all of (with their libraries).
TEST(GraphicsDeathTest, ResourcePicturesLoadNoImageFormatPlugin) {
  // In this style the child runs the test program anew, so plugins loaded by earlier tests are not
  // already mapped in it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child initialises graphics itself, decodes one resource as bitmap and icon, then searches
  // its own memory map for the plugin directory. It exits with 0 only when both sizes are right
  // and no plugin is mapped.
  EXPECT_EXIT(
      {
        InitGraphicsForTests();
        TMemoryStream bmp;
        Halves(6, 4)->SaveToStream(&bmp);
        static TBytes bytes;
        bytes.assign(static_cast<const Byte*>(bmp.Memory()),
                     static_cast<const Byte*>(bmp.Memory()) + bmp.GetSize());
        RegisterResource(u"HalvesForTheTest", bytes.data(), bytes.size());
        TBitmap bitmap;
        bitmap.LoadFromResourceName(0, u"HalvesForTheTest");
        TIcon icon;
        icon.LoadFromResourceName(0, u"HalvesForTheTest");
        std::ifstream maps("/proc/self/maps");
        const std::string mapped(std::istreambuf_iterator<char>(maps), {});
        const bool decoded = bitmap.GetWidth() == 6 && icon.GetWidth() == 6 && icon.GetHeight() == 4;
        std::exit(decoded && mapped.find("/imageformats/") == std::string::npos ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A resource's picture is decoded once, yet a name registered again with other bytes shows them.
TEST_F(GraphicsTest, AResourceRegisteredAgainShowsItsNewPicture) {
  // Registration is given a pointer and a length, so the bytes are static and stay valid after the
  // test ends.
  static TBytes first, second;
  for (auto [bytes, width] : {std::pair{&first, 6}, std::pair{&second, 8}}) {
    TMemoryStream bmp;
    Halves(width, 4)->SaveToStream(&bmp);
    const auto* data = static_cast<const Byte*>(bmp.Memory());
    bytes->assign(data, data + bmp.GetSize());
  }
  RegisterResource(u"ChangingForTheTest", first.data(), first.size());
  // The second pass uses a new icon, so it covers the case where the name has been decoded before.
  for (int i = 0; i < 2; ++i) {
    TIcon icon;
    icon.LoadFromResourceName(0, u"ChangingForTheTest");
    EXPECT_EQ(icon.GetWidth(), 6);
  }
  // The same name now stands for a picture 8 wide. Both the icon and the bitmap must drop what was
  // decoded earlier.
  RegisterResource(u"ChangingForTheTest", second.data(), second.size());
  TIcon icon;
  icon.LoadFromResourceName(0, u"ChangingForTheTest");
  TBitmap bitmap;
  bitmap.LoadFromResourceName(0, u"ChangingForTheTest");
  EXPECT_EQ(icon.GetWidth(), 8);
  EXPECT_EQ(bitmap.GetWidth(), 8);
  // Column 7 does not exist in the first picture, so its colour can only come from the second.
  EXPECT_EQ(bitmap.GetCanvas()->GetPixel(7, 0), clBlue);

  // A resource stream read from the middle is read from where it stands.
  TPngImage png;
  png.Assign(Halves(5, 3).get());
  TBytesStream pngBytes;
  png.SaveToStream(&pngBytes);
  static TBytes prefixed;
  // Eight bytes that are no picture stand before the PNG, so a loader that went back to the start
  // of the resource would fail.
  prefixed.assign(8, 0);
  prefixed.insert(prefixed.end(), pngBytes.GetBytes().begin(), pngBytes.GetBytes().end());
  RegisterResource(u"PrefixedForTheTest", prefixed.data(), prefixed.size());
  TResourceStream stream(u"PrefixedForTheTest");
  stream.Seek(8, soBeginning);
  TPngImage fromTheMiddle;
  fromTheMiddle.LoadFromStream(&stream);
  EXPECT_EQ(fromTheMiddle.GetWidth(), 5);
}

TEST_F(GraphicsTest, GraphicRegistryAnswersExtensionsAndFilters) {
  EXPECT_EQ(GraphicExtension(TBitmap::StaticClass()), u"bmp");
  EXPECT_EQ(GraphicExtension(TJPEGImage::StaticClass()), u"jpg");
  // The lookup ignores case, accepts a leading dot and knows the longer spelling as well as jpg.
  EXPECT_EQ(GraphicClassOfExtension(u".JPEG"), TJPEGImage::StaticClass());
  // Asking for the base class collects the masks of the registered classes derived from it.
  const String mask = GraphicFileMask(TGraphic::StaticClass());
  EXPECT_NE(mask.find(u"*.png"), String::npos);
  EXPECT_NE(mask.find(u"*.emf"), String::npos);
  EXPECT_EQ(GraphicFilter(TBitmap::StaticClass()), u"Bitmaps (*.bmp)|*.bmp");
  const String all = GraphicFilter(TGraphic::StaticClass());
  // Searching backwards from position 0 can match only there, so this tests how the text begins.
  EXPECT_EQ(all.rfind(u"All (", 0), 0u);
  EXPECT_NE(all.find(u"|JPEG Image File (*.jpg)|*.jpg"), String::npos);
}

TEST_F(GraphicsTest, TransparentBitmapsLeaveTheirKeyColourOut) {
  TBitmap glyph(4, 4);
  glyph.GetCanvas()->GetBrush()->SetColor(clFuchsia);
  glyph.GetCanvas()->FillRect(TRect(0, 0, 4, 4));
  glyph.GetCanvas()->GetBrush()->SetColor(clGreen);
  glyph.GetCanvas()->FillRect(TRect(1, 1, 3, 3));
  glyph.SetTransparent(true);
  EXPECT_EQ(glyph.GetTransparentColor(), clFuchsia);  // the bottom-left pixel
  auto b = White(4, 4);
  b->GetCanvas()->Draw(0, 0, &glyph);
  EXPECT_EQ(At(b.get(), 0, 0), clWhite);
  EXPECT_EQ(At(b.get(), 1, 1), clGreen);
  // An explicit key replaces the one taken from the pixel, so the result is reversed: the magenta
  // frame is painted and the green square is left out.
  glyph.SetTransparentColor(clGreen);
  auto c = White(4, 4);
  c->GetCanvas()->Draw(0, 0, &glyph);
  EXPECT_EQ(At(c.get(), 0, 0), clFuchsia);
  EXPECT_EQ(At(c.get(), 1, 1), clWhite);
}
