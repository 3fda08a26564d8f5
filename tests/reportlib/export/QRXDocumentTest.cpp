// The XML report document: written through the filter calls and by a report run, then read back with
// xmllint against the document's own DTD, in every encoding the writer offers.
#include <fstream>
#include <iterator>

#include "platform/classes/StringList.h"
#include "reportlib/qrx/QRXFilter.h"
#include "tests/reportlib/engine/ReportTestSupport.h"
#include "tests/reportlib/output/filters/FilterTestSupport.h"

namespace {

// Binary mode keeps byte order marks, zero bytes and CR LF pairs as they stand in the file. A file
// that cannot be opened reads as an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The value with the line breaks around it dropped: the writer puts an item's text on a line of
// its own. Attribute defaults come from the DTD.
std::string XPath(const std::string& file, const std::string& expr) {
  // The expression and the path each stand in single quotes on the command line, so string
  // literals inside an expression must use double quotes.
  std::string v = RunTool("xmllint --dtdattr --xpath '" + expr + "' '" + file + "'");
  const size_t first = v.find_first_not_of('\n'), last = v.find_last_not_of('\n');
  // For "\nabc\n" first is 1 and last is 3, which gives the three characters between. Output that
  // is empty or only line breaks has no first, and the early return keeps npos out of the
  // arithmetic. Spaces and tabs at the ends are kept.
  return first == std::string::npos ? std::string() : v.substr(first, last - first + 1);
}

// The encoding is process-wide: each test leaves it as it found it.
class QRXDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTestApplication();
    // Record numbers a run on this thread left behind.
    QRRunGlobals() = TQRRunGlobals();
  }
  // Runs after a failed ASSERT too, so a test that stops halfway does not pass its encoding on to
  // the next one.
  void TearDown() override { TQRXDocumentFilter::SetTextEncoding(UTF8Encoding); }
  TScratchDir dir_;
};

}  // namespace

TEST_F(QRXDocumentTest, EveryEncodingGivesAValidDocumentThatReadsBackTheSameTexts) {
  struct TCase {
    TTextEncoding encoding;
    const char* name;
    std::string start;  // the file's first bytes
  };
  // The two UTF-16 starts hold zero bytes, so their length is given: a two-byte mark and two
  // characters of two bytes make 6. Built from the bare literal, the little-endian string would
  // end at its first zero, after 3 bytes.
  const TCase cases[] = {
      {UTF8Encoding, "utf8", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
      {UnicodeEncoding, "utf16le", std::string("\xFF\xFE<\0?\0", 6)},
      {BigEndianUnicodeEncoding, "utf16be", std::string("\xFE\xFF\0<\0?", 6)},
      {AnsiEncoding, "cp1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>"},
      {ASCIIEncoding, "ascii", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>"},
      {UTF7Encoding, "utf7", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>"},
      {DefaultEncoding, "cp1251", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TQRXDocumentFilter::SetTextEncoding(c.encoding);
    const std::string file = dir_.File(std::string(c.name) + ".qrx");
    TTestReport report;
    {
      // The inner block destroys the filter before the file is read back.
      TQRXDocumentFilter filter(Utf8ToString(file));
      // Windows-1252 has no Cyrillic letters, and US-ASCII has neither those nor the euro sign.
      // The title must still read back unchanged in every encoding, so the writer cannot simply
      // drop or replace what the encoding lacks.
      filter.Title = u"Остатки «склад» № 5 & €";
      report.Run(filter);
    }
    const std::string bytes = ReadBytes(file);
    EXPECT_EQ(bytes.substr(0, c.start.size()), c.start);
    int status = -1;
    // With --noout the tool prints only its complaints, which become the failure's text; the
    // verdict itself is the exit status.
    const std::string valid = RunTool("xmllint --valid --noout '" + file + "'", &status);
    EXPECT_EQ(status, 0) << valid;
    EXPECT_EQ(XPath(file, "count(//Page)"), std::to_string(TTestReport::kPages));
    EXPECT_EQ(XPath(file, "string(//Title)"), "Остатки «склад» № 5 & €");
    // The [4] counts among the page's NameText items, not among all its items. The ampersand and
    // angle brackets come back as plain characters once the parser has resolved their escapes.
    EXPECT_EQ(XPath(file, "string(//Page[2]/Item[@CID=\"NameText\"][4])"), "Гайка М8 & шайба <DIN 125>");
    EXPECT_EQ(XPath(file, "string(//Page[3]/Item[1])"), "Остатки на складе — страница 3");
    // Attributes the document leaves out come from its DTD.
    EXPECT_EQ(XPath(file, "string(/QXDocument/Header/@Layers)"), "3");
  }
}

TEST_F(QRXDocumentTest, ItemsCarryTheirPositionsBoxAndStyleAsTheFormatSays) {
  TTestReport report;
  TMemoryStream out;
  TQRXDocumentFilter filter(u"");
  filter.SetStream(&out);
  report.Run(filter);
  // The caller's stream received the document.
  ASSERT_EQ(filter.GetStream(), &out);
  // Guards the next line, which skips the three bytes of the UTF-8 byte order mark and would
  // otherwise subtract past zero.
  ASSERT_GT(out.GetSize(), 3);
  const std::string doc(static_cast<const char*>(out.GetMemory()) + 3, out.GetSize() - 3);
  const std::string first = doc.substr(0, doc.find('\r'));
  EXPECT_EQ(first, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  EXPECT_NE(doc.find("<Header Pagewidth=\"210,00\" Pageheight=\"297,00\" PaperName=\"A4\" Units=\"mm\">\r\n"),
            std::string::npos);
  EXPECT_NE(doc.find("   <Orientation>Portrait</Orientation>\r\n</Header>\r\n\r\n<Page Number=\"1\">"),
            std::string::npos);
  // A left-justified body text at 20 mm, 32 mm: the box of its record, plain font words.
  EXPECT_NE(
      doc.find("<Item Type=\"Text\" LY=\"0\" Font=\"Arial\" X=\"20,00\" Y=\"32,00\" Height=\"10\" "
               "Color=\"#000000\" FR=\"  0\" FW=\"normal\" Dec=\"none none \" CID=\"NameText\" DBR=\"0\" "
               "HA=\"L\" VA=\"T\" OX=\"0,00\" OY=\"0,00\" IW=\"0,00\" IH=\"0,00\">\r\n"
               "Болт М8×40 оцинкованный\r\n</Item>\r\n"),
      std::string::npos);
  EXPECT_NE(doc.find("FW=\"Bold\""), std::string::npos);
  EXPECT_NE(doc.find("Гайка М8 &amp; шайба &lt;DIN 125&gt;"), std::string::npos);
  // Right-justified: the item starts left of 150 mm by the text's width.
  const size_t qty = doc.find("CID=\"HQty\"");
  // Must stop the test here: with npos, the backward search below would start from the document's
  // end and pick an unrelated item.
  ASSERT_NE(qty, std::string::npos);
  // CID comes late in the tag, so the search goes back to the tag's start and the line is then cut
  // at its CR.
  const size_t item = doc.rfind("<Item", qty);
  const std::string line = doc.substr(item, doc.find('\r', item) - item);
  EXPECT_NE(line.find("HA=\"R\""), std::string::npos) << line;
  // The leading space keeps the OX attribute from matching; 4 is the length of the searched text,
  // which leaves x on the first digit.
  const size_t x = line.find(" X=\"") + 4;
  std::string number = line.substr(x, line.find('"', x) - x);
  // The document writes a decimal comma. In the C locale std::stod would stop there and lose the
  // fraction.
  std::replace(number.begin(), number.end(), ',', '.');
  const double left = std::stod(number);
  EXPECT_GT(left, 130.0);
  EXPECT_LT(left, 149.0);
  // The frame: 680 x 250 pixels at 96 dpi, outline only, on layer 1; positions as the printer
  // rounded them to its pixels.
  EXPECT_NE(
      doc.find(
          "<Item Type=\"Graphic\" LY=\"1\" X=\"15,03\" Y=\"23,07\" LW=\"0,26\" SP=\"0\" Width=\"179,92\" "
          "Height=\"66,15\" Color=\"#000000\" BC=\"#FFFFFF\" FT=\"Out\" CID=\"\" DBR=\"0\">"),
      std::string::npos)
      << doc.substr(doc.find("Type=\"Graphic\""), 200);
  // The picture, compressed.
  EXPECT_NE(doc.find("<Item Type=\"Image\" X=\"170,07\" Y=\"4,02\" Width=\"60\" Height=\"40\" LY=\"1\" "
                     "XS=\" 0,265\" YS=\" 0,265\" Cmp=\"lzw\" CID=\"Logo\" DBR=\"0\">"),
            std::string::npos)
      << doc.substr(doc.find("Type=\"Image\""), 200);
  EXPECT_EQ(doc.substr(doc.size() - 24), "</Page>\r\n</QXDocument>\r\n");
}

TEST_F(QRXDocumentTest, NamesAndControlCharactersCannotBreakTheDocument) {
  TTestReport report;
  const std::string file = dir_.File("names.qrx");
  {
    TQRXDocumentFilter filter(Utf8ToString(file));
    // Wider than tall, which is what makes the header say Landscape below.
    filter.Start(2970, 2100, &report.body);
    filter.NewPage();
    TFont odd;
    odd.SetName(u"Fo\"nt <&>");
    // A process-wide name that the text item takes as its CID. It is cleared after the texts so
    // that it does not carry over to later output.
    QRCurrentControlName = u"Name\"<&>'";
    // XML 1.0 forbids the characters 01 and 1F, and each is expected back as U+FFFD, while the tab
    // is allowed and stays. The literal is split because a hex escape takes every hex digit that
    // follows: \x01 joined to b would become the single character 1B.
    filter.TextOut(100, 100, &odd, clWhite, taLeftJustify,
                   String(u"a\x01"
                          u"b\x1F"
                          u"c\tend"));
    filter.TextOut(100, 200, &odd, clWhite, taLeftJustify, u"");
    QRCurrentControlName.clear();
    TTestGraphic tiny;
    tiny.shape = std::make_unique<TQRExportShape>();
    // One pixel is about 0.26 mm at 96 dpi, below the 0,50 mm the document is expected to give.
    tiny.shape->Width = 1;
    tiny.shape->Height = 1;
    tiny.shape->Name = u"Box\"1";
    filter.AcceptGraphic(10, 10, &tiny);
    TBitmap bmp;
    bmp.SetSize(4, 3);
    TTestGraphic picture;
    picture.picture = std::make_unique<TQRExportPicture>();
    // The picture holds only the address of bmp, which is declared first and therefore outlives
    // it.
    picture.picture->Graphic = &bmp;
    picture.picture->Width = 4;
    picture.picture->Height = 3;
    // Setting byRef makes the item name the url in ImageFile and carry no image data. The url's
    // ampersand and quotes test the escaping of that attribute.
    filter.OnImageURLNeeded = [](TObject*, TControl*, String& url, bool& byRef) {
      url = u"pics/a&b \"1\".bmp";
      byRef = true;
    };
    filter.AcceptGraphic(10, 10, &picture);
    // Without the handler the same picture is embedded, and with compression off its bytes appear
    // as plain hex.
    filter.OnImageURLNeeded = nullptr;
    filter.CompressImages = false;
    filter.AcceptGraphic(10, 10, &picture);
    filter.EndPage();
    filter.Finish();
  }
  int status = -1;
  const std::string valid = RunTool("xmllint --valid --noout '" + file + "'", &status);
  ASSERT_EQ(status, 0) << valid;
  EXPECT_EQ(XPath(file, "string(//Item[1]/@Font)"), "Fo\"nt <&>");
  EXPECT_EQ(XPath(file, "string(//Item[1]/@CID)"), "Name\"<&>'");
  EXPECT_EQ(XPath(file, "string(//Item[1])"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD"
            "c\tend");
  EXPECT_EQ(XPath(file, "string(//Item[2])"), "");
  EXPECT_EQ(XPath(file, "string(/QXDocument/Header/Orientation)"), "Landscape");
  // The smallest shape a reader draws: half a millimetre.
  EXPECT_EQ(XPath(file, "string(//Item[@Type=\"Graphic\"]/@Width)"), "0,50");
  EXPECT_EQ(XPath(file, "string(//Item[@Type=\"Graphic\"]/@CID)"), "Box\"1");
  EXPECT_EQ(XPath(file, "string(//Item[@Type=\"Image\"][1]/@ImageFile)"), "pics/a&b \"1\".bmp");
  // The item has no CID of its own; this value is the DTD's default, filled in by --dtdattr.
  EXPECT_EQ(XPath(file, "string(//Item[@Type=\"Image\"][1]/@CID)"), "000000") << "no CID by reference";
  EXPECT_EQ(XPath(file, "string(//Item[@Type=\"Image\"][1])"), "");
  EXPECT_EQ(XPath(file, "string(//Item[@Type=\"Image\"][2]/@Cmp)"), "None");
  // 424D is "BM" in hex, the first two bytes of a BMP file. normalize-space drops the line break
  // before the data, so that substring, which counts from 1, starts on the first digit.
  EXPECT_EQ(XPath(file, "substring(normalize-space(//Item[@Type=\"Image\"][2]), 1, 4)"), "424D");
}

TEST_F(QRXDocumentTest, BandsAndVectorsAndAPagelessDocument) {
  TMemoryStream out;
  {
    TQRXDocumentFilter filter(u"");
    filter.SetStream(&out);
    TFont font;
    filter.Start(2100, 2970, &font);
    filter.Finish();
  }
  const std::string empty(static_cast<const char*>(out.GetMemory()), out.GetSize());
  // The header's Pagewidth and Pageheight have no angle bracket before them and so do not match.
  EXPECT_EQ(empty.find("<Page"), std::string::npos);
  // With no pages the closing tag follows the header's blank line directly: 11, 2 and 15 bytes
  // make 28.
  EXPECT_EQ(empty.substr(empty.size() - 28), "</Header>\r\n\r\n</QXDocument>\r\n");

  const std::string file = dir_.File("band.qrx");
  {
    TQRXDocumentFilter filter(Utf8ToString(file));
    TFont font;
    filter.Start(2100, 2970, &font);
    filter.NewPage();
    TTestGraphic band;
    band.SetName(u"DetailBand1");
    band.SetBounds(0, 0, 700, 20);
    // The last argument adds to the band's height: 20 + 4.6 is 24.6, written as 25.
    filter.AcceptBand(&band, 150, 300, 4.6);
    // The commands end up in a single Vector item, joined by an exclamation mark.
    TStringList commands;
    commands.Add(u"1?10?20");
    commands.Add(u"2?30?40");
    filter.AcceptVector(&commands);
    // Finish comes without an EndPage here, and the file must still validate, so the open page has
    // to be closed by then.
    filter.Finish();
  }
  int status = -1;
  RunTool("xmllint --valid --noout '" + file + "'", &status);
  EXPECT_EQ(status, 0);
  const std::string doc = ReadBytes(file);
  EXPECT_NE(
      doc.find("<Item Type=\"Band\" X=\"150,00\" Y=\"300,00\" Width=\"700\" Height=\"25\" LY=\"1\" "
               "XS=\" 1,000\" YS=\" 1,000\" Cmp=\"none\" CID=\"DetailBand1\" DBR=\"0\"></Item>\r\n\r\n"),
      std::string::npos);
  EXPECT_NE(doc.find("<Item Type=\"Vector\">\r\n 1?10?20!2?30?40\r\n</Item>"), std::string::npos);
}

namespace {
class QRXReportTest : public InventoryReportTest {
 protected:
  void TearDown() override {
    TQRXDocumentFilter::SetTextEncoding(UTF8Encoding);
    InventoryReportTest::TearDown();
  }
  TScratchDir dir_;
};
}  // namespace

TEST_F(QRXReportTest, AReportRunGivesOnePagePerPreviewPageAndEveryDetailLine) {
  const auto rows = InventoryRows(120);
  FillInventory(data_, rows);
  BuildInventory(data_);
  report_->Prepare();
  const Integer pages = report_->GetQRPrinter()->GetPageCount();
  // More than two pages, so the export has to cross several page breaks.
  ASSERT_GT(pages, 2);
  for (TTextEncoding encoding : {UTF8Encoding, AnsiEncoding, UTF7Encoding}) {
    TQRXDocumentFilter::SetTextEncoding(encoding);
    // The encoding's number goes into the name, giving each pass its own file.
    const std::string file = dir_.File("inventory" + std::to_string(encoding) + ".qrx");
    {
      TQRXDocumentFilter filter(Utf8ToString(file));
      report_->ExportToFilter(&filter);
    }
    int status = -1;
    const std::string valid = RunTool("xmllint --valid --noout '" + file + "'", &status);
    EXPECT_EQ(status, 0) << valid;
    EXPECT_EQ(XPath(file, "count(//Page)"), std::to_string(pages));
    // An item's text begins with a line break, so starts-with would fail without normalize-space.
    // One match per row shows that no detail line was lost or repeated at a page break.
    EXPECT_EQ(XPath(file, "count(//Item[starts-with(normalize-space(.), \"Изделие \")])"),
              std::to_string(rows.size()));
    // An XPath string of no node is empty, so equality proves that the last page has an item with
    // exactly this text, the total page count included.
    EXPECT_EQ(XPath(file, "string(//Page[last()]/Item[normalize-space(.) = \"Страница " +
                              std::to_string(pages) + " из " + std::to_string(pages) + "\"])"),
              "Страница " + std::to_string(pages) + " из " + std::to_string(pages));
  }
}
