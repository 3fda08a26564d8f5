// The XML report document read back: what the writer wrote loads in every encoding with the
// engine's pages, damaged files are refused with a reason, searches, token edits, drawing with hit
// boxes, live generation and the HTML and PDF conversions.
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>

#include "platform/classes/StringList.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/graphics/Metafile.h"
#include "platform/printing/Printers.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/ScopeGuard.h"
#include "reportlib/output/QRError.h"
#include "reportlib/output/QRStandardPreview.h"
#include "reportlib/qrx/QRXDocument.h"
#include "reportlib/qrx/QRXDocumentItems.h"
#include "reportlib/qrx/QRXFilter.h"
#include "reportlib/qrx/QRXViewer.h"
#include "tests/reportlib/engine/ReportTestSupport.h"
#include "tests/reportlib/output/filters/FilterTestSupport.h"

namespace {

// Opened in binary so the bytes come back unchanged. A file that cannot be opened reads as an
// empty string, so the caller's comparison fails and no error is raised here.
std::string ReadBack(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is closed at the end of this statement, so the bytes are on disk before the
// next line loads the file.
void WriteOut(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The page index is zero-based, so index 1 is the page numbered 2. Types are compared in lower
// case, and texts come back as UTF-8 in the order PageItems holds them.
std::vector<std::string> DocTexts(const TQRXDocument& doc, Integer page) {
  std::vector<std::string> out;
  for (const auto& item : doc.PageItems(page))
    if (LowerCase(item.Attr("Type")) == u"text") out.push_back(StringToUtf8(item.text));
  return out;
}

// A document of the given items on one A4 page, with the writer's DTD.
std::string OnePageDoc(const std::string& items,
                       const std::string& header = "Pagewidth=\"210,00\" Pageheight=\"297,00\"") {
  TQRXDocumentFilter writer(u"");
  TStringList dtd;
  writer.LoadDTD(&dtd);
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // Entry 0 of the list is left out, since the text already opens with its own XML declaration.
  for (int i = 1; i < dtd.Count(); ++i) text += StringToUtf8(dtd.Get(i)) + "\n";
  // With no items the page comes out as exactly <Page Number="1"></Page>, 24 characters. Two tests
  // look that string up and replace those 24 characters with several pages, so a change to this
  // layout has to be made there too.
  return text + "<QXDocument><Header " + header + "><Title>t</Title></Header><Page Number=\"1\">" + items +
         "</Page></QXDocument>\n";
}

class QRXReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTestApplication();
    // The run globals are process-wide, so they are reset to a fresh value here to keep one test's
    // run from colouring the next.
    QRRunGlobals() = TQRRunGlobals();
  }
  // The text encoding is a static setting of the filter and Written leaves it changed. Without
  // this reset a later test would write in whatever encoding came last.
  void TearDown() override { TQRXDocumentFilter::SetTextEncoding(UTF8Encoding); }
  // Runs the test report through the writer into the scratch directory and returns the path. The
  // filter is destroyed on return, so the caller reads a finished file. The title mixes Cyrillic,
  // guillemets, an ampersand and the euro sign, which puts both encoding and escaping to work.
  std::string Written(TTextEncoding encoding, const std::string& name) {
    TQRXDocumentFilter::SetTextEncoding(encoding);
    const std::string file = dir_.File(name);
    TTestReport report;
    TQRXDocumentFilter filter(Utf8ToString(file));
    filter.Title = u"Остатки «склад» № 5 & €";
    report.Run(filter);
    return file;
  }
  TScratchDir dir_;
};

}  // namespace

TEST_F(QRXReadTest, WhatTheWriterWritesLoadsInEveryEncoding) {
  for (TTextEncoding e : {UTF8Encoding, UnicodeEncoding, BigEndianUnicodeEncoding, AnsiEncoding,
                          ASCIIEncoding, UTF7Encoding, DefaultEncoding}) {
    SCOPED_TRACE(e);
    // The encoding's number goes into the name, so a file left from one pass cannot stand in for
    // the next.
    const std::string file = Written(e, "doc" + std::to_string(e) + ".qrx");
    TQRXDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(Utf8ToString(file))) << StringToUtf8(doc.GetLoadError());
    EXPECT_EQ(doc.GetPagecount(), TTestReport::kPages);
    EXPECT_DOUBLE_EQ(doc.GetPagewidth(), 210);
    EXPECT_DOUBLE_EQ(doc.GetPageheight(), 297);
    EXPECT_EQ(doc.GetOrientationCode(), 0);
    EXPECT_EQ(StringToUtf8(doc.GetReportTitle()), "Остатки «склад» № 5 & €");
    // Index 1 is the second page, hence "страница 2" below. The part name holds an ampersand and
    // angle brackets, which must come back as plain characters and not as entities.
    const auto texts = DocTexts(doc, 1);
    EXPECT_EQ(texts.front(), "Остатки на складе — страница 2");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Гайка М8 & шайба <DIN 125>"), texts.end());
    EXPECT_EQ(doc.GetCurrentFile(), Utf8ToString(file));
  }
}

TEST_F(QRXReadTest, DamagedOrForeignFilesAreRefusedWithAReason) {
  const std::string good = ReadBack(Written(UTF8Encoding, "good.qrx"));
  const std::string cp1251 = ReadBack(Written(DefaultEncoding, "cp1251.qrx"));
  struct TCase {
    const char* name;
    std::string bytes;
    const char* reason;  // a piece of the message
  };
  // Everything up to and including the first "?>" is swapped for a declaration that names no
  // encoding; the 2 is the length of that mark. XML then takes the bytes for UTF-8, while they are
  // still in the code page.
  std::string undeclared = cp1251;
  undeclared.replace(0, undeclared.find("?>") + 2, "<?xml version=\"1.0\"?>");
  // The cases from "another root" to "bad height" are well-formed XML, so they pass the parser and
  // are refused for their structure or numbers. In "not xml" the space after \x04 matters: a
  // letter a directly behind it would be read as another hex digit of the escape.
  const TCase cases[] = {
      {"empty", "", "повреждён"},
      {"cut in half", good.substr(0, good.size() / 2), "повреждён"},
      {"not xml", "PK\x03\x04 a workbook", "повреждён"},
      {"another root", "<html><Header Pagewidth=\"1\" Pageheight=\"1\"/></html>", "нет элемента QXDocument"},
      {"no header", "<QXDocument><Page/></QXDocument>", "нет заголовка"},
      {"no width", "<QXDocument><Header Pageheight=\"297\"/></QXDocument>", "ширина страницы не указана"},
      {"bad height", "<QXDocument><Header Pagewidth=\"210\" Pageheight=\"2e9\"/></QXDocument>",
       "высота страницы неверна"},
      // Cyrillic code-page bytes under no declaration are no UTF-8.
      {"code page bytes as UTF-8", undeclared, "повреждён"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TQRXDocument doc;
    // A good document is loaded first, so the refusal has to clear what was there: loaded flag off
    // and page count back to 0. Starting from an empty document would not show that.
    ASSERT_TRUE(doc.LoadFromBytes(good));
    EXPECT_FALSE(doc.LoadFromBytes(c.bytes));
    EXPECT_FALSE(doc.GetDocumentLoaded());
    EXPECT_EQ(doc.GetPagecount(), 0);
    EXPECT_NE(StringToUtf8(doc.GetLoadError()).find(c.reason), std::string::npos)
        << StringToUtf8(doc.GetLoadError());
  }
  TQRXDocument doc;
  // A path that cannot be read is named in the reason, and it does not become the current file.
  EXPECT_FALSE(doc.LoadFromFile(Utf8ToString(dir_.File("missing.qrx"))));
  EXPECT_NE(StringToUtf8(doc.GetLoadError()).find("missing.qrx"), std::string::npos);
  EXPECT_TRUE(doc.GetCurrentFile().empty());
}

// A document from outside names local files through its DTD and entities, or blows up when its
// entities are substituted: it is refused with the reason, and no file it names is ever opened.
TEST_F(QRXReadTest, DocumentsThatReachForFilesOrBlowUpAreRefused) {
  // Both files really exist and the DTD would define x, so a loader that followed a reference
  // would succeed and leave a trace in the watch set up below.
  const std::string secret = dir_.File("secret.txt"), dtd = dir_.File("outside.dtd");
  WriteOut(secret, "secret");
  WriteOut(dtd, "<!ENTITY x \"secret\"><!ATTLIST Item CID CDATA \"secret\">");
  // Non-blocking, so the read after the loop returns at once when no event is queued; a blocking
  // descriptor would hang the test exactly when it should pass.
  const int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  auto close_watch = MakeScopeExit([watch] { close(watch); });
  // The watch is on the directory and is added after the two files were written, so their own
  // creation is not counted as an opening.
  ASSERT_GE(inotify_add_watch(watch, dir_.Path().c_str(), IN_OPEN | IN_ACCESS), 0);

  // The text refers to &x;, and the cases differ in how, or whether, x is declared.
  const std::string body =
      "<QXDocument><Header Pagewidth=\"210\" Pageheight=\"297\"/><Page><Item Type=\"Text\" LY=\"0\" "
      "Font=\"Arial\" FW=\"normal\" Dec=\"none\">&x;</Item></Page></QXDocument>";
  // The declaration goes in right after the root name, so it can be an external identifier, an
  // internal subset in square brackets, or both.
  auto doctype = [&](const std::string& declaration) {
    return "<?xml version=\"1.0\"?><!DOCTYPE QXDocument " + declaration + ">" + body;
  };
  // One entity of 5000 characters, referred to 4000 times in a text, would grow to 20,000,000
  // characters from a source of about 17 KB. No nesting is involved, so a check of nesting depth
  // alone would not catch it.
  std::string quadratic = "<!ENTITY x \"" + std::string(5000, 'a') + "\">";
  std::string quadraticText = doctype("[" + quadratic + "]"), attributes;
  // The first "&x;" in the string is the one in the body, as the declaration spells the name
  // without an ampersand. The lambda is called on the spot and its result replaces those three
  // characters.
  quadraticText.replace(quadraticText.find("&x;"), 3, [] {
    std::string refs;
    for (int i = 0; i < 4000; ++i) refs += "&x;";
    return refs;
  }());
  // A hundred attribute references at 5000 characters make 500,000, far less than the text case.
  // Attribute values therefore have to be counted too, and the limit has to lie below that sum.
  for (int i = 0; i < 100; ++i) attributes += "<Item CID=\"&x;\"/>";
  std::string quadraticAttributes = doctype("[" + quadratic + "]");
  // A replacement of length 0 is an insertion: the items land just before the closing tag, so the
  // page stays well-formed.
  quadraticAttributes.replace(quadraticAttributes.find("</Page>"), 0, attributes);
  // x0 is 3 characters and each later entity holds ten references to the one before it, so x9
  // would be 3 × 10^9 characters, from about half a kilobyte of declarations.
  std::string laughs = "<!ENTITY x0 \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    laughs += "<!ENTITY x" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&x" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  struct TCase {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  // The reason is checked as well as the refusal, so a case cannot pass by failing for something
  // else. The quadratic cases expect "раскрываются" and the exponential one "раскрывается", two
  // messages that differ in one letter.
  const TCase cases[] = {
      {"external DTD by URL", doctype("SYSTEM \"file://" + dtd + "\""), "внешний файл"},
      {"external DTD by path", doctype("SYSTEM \"" + dtd + "\""), "внешний файл"},
      {"public DTD", doctype("PUBLIC \"-//x//y\" \"" + dtd + "\""), "внешний файл"},
      {"external DTD beside an internal one", doctype("SYSTEM \"" + dtd + "\" [<!ENTITY y \"y\">]"),
       "внешний файл"},
      {"external parameter entity", doctype("[<!ENTITY % p SYSTEM \"file://" + dtd + "\"> %p;]"),
       "параметрическую"},
      {"internal parameter entity", doctype("[<!ENTITY % p \"<!ENTITY x 'a'>\"> %p;]"), "параметрическую"},
      {"external entity", doctype("[<!ENTITY x SYSTEM \"file://" + secret + "\">]"), "внешний файл"},
      {"external entity by path", doctype("[<!ENTITY x SYSTEM \"" + secret + "\">]"), "внешний файл"},
      {"unparsed entity",
       doctype("[<!NOTATION n SYSTEM \"n\"><!ENTITY x SYSTEM \"" + secret + "\" NDATA n>]"), "внешний файл"},
      {"quadratic in texts", quadraticText, "раскрываются больше"},
      {"quadratic in attributes", quadraticAttributes, "раскрываются больше"},
      {"exponential", doctype("[" + laughs + "<!ENTITY x \"&x9;\">]"), "раскрывается больше"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TQRXDocument doc;
    EXPECT_FALSE(doc.LoadFromBytes(c.bytes));
    EXPECT_FALSE(doc.GetDocumentLoaded());
    EXPECT_NE(StringToUtf8(doc.GetLoadError()).find(c.reason), std::string::npos)
        << StringToUtf8(doc.GetLoadError());
  }
  // The queue is read once for all the cases above, before the accepted document is loaded. With
  // nothing queued the read returns -1. A positive count means some file in the directory was
  // opened, though not which case did it.
  std::vector<char> events(4096);
  const ssize_t got = read(watch, events.data(), events.size());
  EXPECT_LE(got, 0) << "a file beside the documents was opened";

  // A small entity of the document's own is still substituted.
  TQRXDocument doc;
  // The &amp; inside the entity's value is resolved when x is substituted, so the text ends up
  // with a single plain ampersand.
  ASSERT_TRUE(doc.LoadFromBytes(doctype("[<!ENTITY x \"ООО «Ромашка» &amp; сыновья\">]")))
      << StringToUtf8(doc.GetLoadError());
  EXPECT_EQ(DocTexts(doc, 0), std::vector<std::string>{"ООО «Ромашка» & сыновья"});
}

TEST_F(QRXReadTest, SearchAndTokenEditsKeepTheDocumentWhole) {
  TQRXDocument doc;
  ASSERT_TRUE(doc.LoadFromFile(Utf8ToString(Written(UTF8Encoding, "search.qrx"))));
  // FindText hands out pointers into the index built here, so the index has to exist before the
  // first search, and the results are good only as long as it is.
  doc.MakeTextIndex();
  std::vector<const TQRXPageItem*> hits;
  doc.FindText(u"гайка", false, hits);
  ASSERT_EQ(hits.size(), size_t(TTestReport::kPages));
  // In the index DBRecord holds the zero-based page of the text, so one hit per page in page order
  // gives 0, 1, 2.
  for (Integer p = 0; p < TTestReport::kPages; ++p) EXPECT_EQ(hits[p]->DBRecord, p);
  // 20 mm, 32 mm + 3 rows of 7 mm at 96 dpi.
  EXPECT_EQ(hits[0]->xpos, QRXDevice(20 * 96 / 25.4));
  // 32 + 21 = 53 mm, which is about 200.3 pixels at 96 dpi; the 20 mm above are about 75.6.
  EXPECT_EQ(hits[0]->ypos, QRXDevice((32 + 3 * 7) * 96 / 25.4));
  hits.clear();
  // The report spells the word with a capital letter, so the lower-case search finds nothing once
  // case counts.
  doc.FindText(u"гайка", true, hits);
  EXPECT_TRUE(hits.empty());
  // An empty search text matches nothing, rather than every text in the document.
  doc.FindText(u"", false, hits);
  EXPECT_TRUE(hits.empty());
  // Drawing pages does not touch the index the results point at.
  hits.clear();
  doc.FindText(u"Гайка", true, hits);
  TBitmap page;
  for (Integer p = 0; p < doc.GetPagecount(); ++p) doc.RenderPage(&page, p);
  // The pointers were taken before the pages were drawn and are read only now, on the last page's
  // hit.
  EXPECT_EQ(StringToUtf8(hits.back()->cText), "Гайка М8 & шайба <DIN 125>");

  // The replacement holds markup characters on purpose of the check: they must enter as text, and
  // the save must escape them, or the reload below would fail or lose the words.
  doc.ReplaceToken(u"складе", u"<складе & в пути>");
  ASSERT_TRUE(doc.GetDocumentLoaded());
  EXPECT_EQ(DocTexts(doc, 2).front(), "Остатки на <складе & в пути> — страница 3");
  TQRXDocument again;
  ASSERT_TRUE(again.LoadFromBytes(doc.SaveToBytes())) << StringToUtf8(again.GetLoadError());
  EXPECT_EQ(DocTexts(again, 2).front(), "Остатки на <складе & в пути> — страница 3");

  std::string pages;
  for (int p = 1; p <= 3; ++p)
    pages += "<Page Number=\"" + std::to_string(p) +
             "\"><Item Type=\"Text\" LY=\"0\" Font=\"Arial\" FW=\"normal\" Dec=\"none\">#p/#n</Item></Page>";
  std::string three = OnePageDoc("");
  // 24 is the length of the empty page element that OnePageDoc wrote; the header and the DTD
  // around it stay as they are.
  three.replace(three.find("<Page Number=\"1\"></Page>"), 24, pages);
  ASSERT_TRUE(doc.LoadFromBytes(three));
  // The first token becomes the page's number counted from 1 and the second the page count, so the
  // middle page reads "2/3".
  doc.ReNumberpages(u"#p", u"#n");
  for (int p = 0; p < 3; ++p)
    EXPECT_EQ(DocTexts(doc, p), std::vector<std::string>{std::to_string(p + 1) + "/3"});
}

TEST_F(QRXReadTest, DrawingPutsItemsByLayerAndRecordsTheirBoxes) {
  // A higher LY lies further down, so the box at layer 2 is under the text at layer 0. Both "12,5"
  // and "12.5" are accepted as numbers. The sizes of texts and graphics are in millimetres, while
  // the band's Y of 2000 stands for 200 mm.
  const std::string items =
      // A filled box over the whole text, a rounded one, a band and a text in the middle.
      "<Item Type=\"Graphic\" LY=\"2\" X=\"10\" Y=\"10\" LW=\"0.1\" SP=\"0\" Width=\"50\" Height=\"20\" "
      "Color=\"#000000\" BC=\"#00FF00\" FT=\"Fill\" CID=\"Box\" DBR=\"4\"></Item>"
      "<Item Type=\"Text\" LY=\"0\" Font=\"DejaVu Sans\" X=\"12,5\" Y=\"12.5\" Height=\"20\" "
      "Color=\"#FF0000\" "
      "FW=\"Bold\" Dec=\"none none \" CID=\"Name\" DBR=\"7\">WWWW</Item>"
      "<Item Type=\"Graphic\" LY=\"1\" X=\"100\" Y=\"100\" LW=\"0.5\" SP=\"6\" Width=\"20\" Height=\"20\" "
      "Color=\"#0000FF\" BC=\"#FFFFFF\" FT=\"Out\" CID=\"Round\" DBR=\"0\"></Item>"
      "<Item Type=\"Band\" X=\"0\" Y=\"2000\" Width=\"700\" Height=\"40\" LY=\"1\" CID=\"Detail\" "
      "DBR=\"3\"></Item>"
      "<Item Type=\"Vector\"> 5?255!1?10?1000!2?300?1000</Item>";
  TQRXDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(OnePageDoc(items))) << StringToUtf8(doc.GetLoadError());
  TBitmap page;
  doc.RenderPage(&page, 0);
  // 210 mm at 96 dpi is 793.7 pixels and 297 mm is 1122.5, which round to these two sizes.
  EXPECT_EQ(page.GetWidth(), 794);
  EXPECT_EQ(page.GetHeight(), 1123);
  TCanvas* c = page.GetCanvas();
  // Pixels per millimetre at 100 %, about 3.78; the probes below are given in millimetres and
  // multiplied by it.
  const double ppm = 96 / 25.4;
  // Green fill below, red text above it.
  EXPECT_EQ(ColorToRGB(c->GetPixel(QRXDevice(55 * ppm), QRXDevice(25 * ppm))), RGB(0, 255, 0));
  // Which pixels a letter covers depends on the font rendering, so an area is scanned for a single
  // pure red pixel rather than one point probed.
  bool red = false;
  for (int x = QRXDevice(12.5 * ppm); x < QRXDevice(40 * ppm); ++x)
    for (int y = QRXDevice(12.5 * ppm); y < QRXDevice(20 * ppm); ++y)
      red = red || ColorToRGB(c->GetPixel(x, y)) == RGB(255, 0, 0);
  EXPECT_TRUE(red);
  // The rounded box is drawn (its top edge's middle is blue) and can be clicked.
  EXPECT_EQ(ColorToRGB(c->GetPixel(QRXDevice(110 * ppm), QRXDevice(100 * ppm))), RGB(0, 0, 255));
  // The vector line, in pixels at 100 %.
  EXPECT_EQ(ColorToRGB(c->GetPixel(150, 1000)), RGB(255, 0, 0));
  String text;
  Integer record = -1;
  // At 14 mm both the text and the filled box are under the point. The text wins because it lies
  // on top, and its content and DBR value come back through the last two arguments.
  EXPECT_EQ(doc.GetControlFromPosition(QRXDevice(14 * ppm), QRXDevice(14 * ppm), text, record), u"Name");
  EXPECT_EQ(text, u"WWWW");
  EXPECT_EQ(record, 7);
  // 55, 28 mm is inside the box and outside the text, so the lower item answers.
  EXPECT_EQ(doc.GetControlFromPosition(QRXDevice(55 * ppm), QRXDevice(28 * ppm), text, record), u"Box");
  EXPECT_EQ(record, 4);
  EXPECT_EQ(doc.GetControlFromPosition(QRXDevice(110 * ppm), QRXDevice(110 * ppm), text, record), u"Round");
  // A spot that no item covers gives an empty name.
  EXPECT_EQ(doc.GetControlFromPosition(700, 1100, text, record), u"");
  // Bands have a lookup of their own and report the fixed word "band" as their text, whatever they
  // contain.
  EXPECT_EQ(doc.GetBandFromPosition(100, QRXDevice(200 * ppm) + 20, text, record), u"Detail");
  EXPECT_EQ(text, u"band");
  EXPECT_EQ(record, 3);
  // At 200 % the page and the boxes double.
  doc.SetZoomFactor(200);
  doc.RenderPage(&page, 0);
  // The zoom is applied before rounding: 2 × 793.7 is 1587.4, so 1587 and not twice 794.
  EXPECT_EQ(page.GetWidth(), 1587);
  // The point that was at 14 mm now lies at twice the distance in pixels, so the boxes must have
  // been recorded again by the zoomed drawing.
  EXPECT_EQ(doc.GetControlFromPosition(QRXDevice(28 * ppm), QRXDevice(28 * ppm), text, record), u"Name");
  // The bitmap of a page is at 100 % whatever the zoom, which it keeps.
  TBitmap copy;
  doc.RenderPageToBM(&copy, 0);
  EXPECT_EQ(copy.GetWidth(), 794);
  EXPECT_EQ(doc.GetZoomFactor(), 200);

  // Thumbnails for every page of a loaded document, the eighth as well, 80 % of the cell wide.
  std::string eight;
  for (int p = 1; p <= 8; ++p) eight += "<Page Number=\"" + std::to_string(p) + "\"></Page>";
  std::string doc8 = OnePageDoc("");
  doc8.replace(doc8.find("<Page Number=\"1\"></Page>"), 24, eight);
  ASSERT_TRUE(doc.LoadFromBytes(doc8));
  // Page indices start at 0, so 7 is the eighth page. The thumbnail is 80 wide in a cell of 100.
  std::unique_ptr<TBitmap> thumb = doc.RenderThumbnail(7, TRect(0, 0, 100, 150));
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->GetWidth(), 80);
  // An index past the last page gives a null pointer, so callers must check before using the
  // bitmap.
  EXPECT_EQ(doc.RenderThumbnail(8, TRect(0, 0, 100, 150)), nullptr);

  // A broken drawing command or layer stops the page with a reason.
  for (const char* bad : {"<Item Type=\"Vector\">1?10</Item>", "<Item Type=\"Text\" LY=\"x\">a</Item>"}) {
    ASSERT_TRUE(doc.LoadFromBytes(OnePageDoc(bad)));
    EXPECT_THROW(doc.RenderPage(&page, 0), EQRError) << bad;
  }
}

TEST_F(QRXReadTest, PicturesComeBackFromEitherCoding) {
  TTestReport report;
  for (bool lzw : {true, false}) {
    SCOPED_TRACE(lzw);
    // The stream is declared outside the inner block, so it outlives the filter that writes into
    // it. The block ends the filter before anything is read back.
    TMemoryStream out;
    {
      TQRXDocumentFilter filter(u"");
      filter.SetStream(&out);
      filter.CompressImages = lzw;
      report.Run(filter);
    }
    TQRXDocument doc;
    ASSERT_TRUE(doc.LoadFromStream(&out));
    TBitmap page;
    doc.RenderPageToBM(&page, 0);
    // The logo at 170 mm, 4 mm: red left half, blue right half, 60 x 40 pixels at 96 dpi.
    const Integer x = QRXDevice(170.07 * 96 / 25.4), y = QRXDevice(4.02 * 96 / 25.4);
    EXPECT_EQ(ColorToRGB(page.GetCanvas()->GetPixel(x + 10, y + 20)), RGB(255, 0, 0));
    EXPECT_EQ(ColorToRGB(page.GetCanvas()->GetPixel(x + 50, y + 20)), RGB(0, 0, 255));
    String text;
    Integer record = 0;
    // The hit lookup that follows works on the boxes recorded while a page is drawn, so the page
    // is drawn through RenderPage first.
    doc.RenderPage(&page, 0);
    EXPECT_EQ(doc.GetControlFromPosition(x + 30, y + 20, text, record), u"Logo");
  }
  std::string rle;
  // A count byte below 128 copies that many plus one bytes: 02 takes the three bytes 41 42 43. A
  // count above 128 repeats the next byte 257 minus count times: FE is 254, so 44 comes three
  // times.
  QRXRunLengthDecode(std::string("\x02\x41\x42\x43\xFE\x44", 6), rle);
  EXPECT_EQ(rle, "ABCDDD");
}

namespace {
class QRXReportReadTest : public InventoryReportTest {
 protected:
  TScratchDir dir_;
};

// Texts of a page in a stable order.
std::vector<std::string> SortedTexts(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}
}  // namespace

TEST_F(QRXReportReadTest, LiveAndFileDocumentsHoldTheEnginesPages) {
  const auto rows = InventoryRows(120);
  FillInventory(data_, rows);
  BuildInventory(data_);
  // The pages drawn by the engine are collected first and serve as the reference that both
  // documents are compared with.
  report_->Prepare();
  const auto engine = Pages();
  ASSERT_GT(engine.size(), 2u);

  // The listener is declared before the document that keeps a pointer to it, so it is destroyed
  // after it.
  struct TListener : IQRXDocumentListener {
    std::vector<Integer> pages;
    int completed = 0;
    void newpage(Integer pnum) override { pages.push_back(pnum); }
    void ReportCompleted(Integer) override { ++completed; }
  } listener;
  TQRXDocument live;
  live.SetListener(&listener);
  // The run is finished when this call returns, so the counts can be checked right away. Page
  // numbers given to the listener start at 1, which is why the last one equals the page count, and
  // completion is reported once.
  live.GenerateFrom(report_);
  ASSERT_TRUE(live.GetDocumentLoaded());
  ASSERT_EQ(size_t(live.GetPagecount()), engine.size());
  EXPECT_EQ(listener.pages.size(), engine.size());
  EXPECT_EQ(listener.pages.back(), Integer(engine.size()));
  EXPECT_EQ(listener.completed, 1);
  EXPECT_TRUE(live.GetDisplayFinished());
  EXPECT_DOUBLE_EQ(live.GetPagewidth(), 210);

  const std::string file = dir_.File("inventory.qrx");
  {
    TQRXDocumentFilter filter(Utf8ToString(file));
    report_->ExportToFilter(&filter);
  }
  TQRXDocument loaded;
  ASSERT_TRUE(loaded.LoadFromFile(Utf8ToString(file)));
  ASSERT_EQ(size_t(loaded.GetPagecount()), engine.size());
  for (size_t p = 0; p < engine.size(); ++p) {
    SCOPED_TRACE(p);
    std::vector<std::string> drawn;
    for (const TPageText& t : engine[p]) drawn.push_back(t.Text);
    // The engine's drawing order and the document's item order need not agree, so these two are
    // compared sorted. The live and the loaded document are compared unsorted: their items must
    // also stand in the same order.
    EXPECT_EQ(SortedTexts(DocTexts(loaded, Integer(p))), SortedTexts(drawn));
    EXPECT_EQ(DocTexts(live, Integer(p)), DocTexts(loaded, Integer(p)));
  }
  // Every text drawn on a page can be found by a click in its box.
  TBitmap page;
  loaded.RenderPage(&page, 1);
  const double ppm = 96 / 25.4;
  for (const auto& item : loaded.PageItems(1)) {
    // Items without text cannot be told apart by the text a click returns, so they are passed
    // over.
    if (item.Attr("Type") != u"Text" || item.text.empty()) continue;
    double x = 0, y = 0;
    QRXNumber(StringToUtf8(item.Attr("X")), x);
    QRXNumber(StringToUtf8(item.Attr("Y")), y);
    String text;
    Integer record = 0;
    // The item's corner is turned from millimetres into pixels, and the few pixels added put the
    // point inside the box rather than on its edge.
    loaded.GetControlFromPosition(QRXDevice(x * ppm) + 2, QRXDevice(y * ppm) + 3, text, record);
    EXPECT_EQ(text, item.text);
  }
}

TEST_F(QRXReadTest, ConversionsToPdfAndHtml) {
  const std::string file = Written(UTF8Encoding, "convert.qrx");
  TQRXDocument doc;
  ASSERT_TRUE(doc.LoadFromFile(Utf8ToString(file)));
  const std::string pdf = dir_.File("convert.pdf");
  doc.SaveAsPDFFile(Utf8ToString(pdf));
  // The tool prints the bare page count and a line end, so the comparison is exact.
  EXPECT_EQ(RunTool("qpdf --show-npages '" + pdf + "'"), std::to_string(TTestReport::kPages) + "\n");
  // Each text at its X: the left-justified name column sits at 20 mm on every page.
  const std::string bbox = RunTool("pdftotext -bbox '" + pdf + "' -");
  // The two captured groups are the left and top edge of the word in points, 72 to the inch.
  const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>Наименование</word>");
  int found = 0;
  for (auto it = std::sregex_iterator(bbox.begin(), bbox.end(), word); it != std::sregex_iterator();
       ++it, ++found) {
    // 20 mm is 56.7 points and 25 mm is 70.9. The vertical tolerance is wider than the horizontal
    // one.
    EXPECT_NEAR(std::stod((*it)[1]), 20 * 72 / 25.4, 1.0);
    EXPECT_NEAR(std::stod((*it)[2]), 25 * 72 / 25.4, 3.0);
  }
  // Without this count the loop would pass when the word was not found at all.
  EXPECT_EQ(found, TTestReport::kPages);
  // The two switches limit the extraction to page 3, so the heading is proved to be on that page
  // and not merely somewhere in the file.
  EXPECT_NE(RunTool("pdftotext -f 3 -l 3 '" + pdf + "' -").find("Остатки на складе — страница 3"),
            std::string::npos);

  const std::string html = dir_.File("convert.html");
  // The HTML goes to one file and its pictures to others beside it, named after it, so the link in
  // the page is relative to the same folder.
  doc.SaveAsHTMLFile(Utf8ToString(html));
  const std::string page = ReadBack(html);
  EXPECT_NE(page.find("Гайка М8 &amp; шайба &lt;DIN 125&gt;"), std::string::npos);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("<img src=\"convert-Image0.jpg\""), std::string::npos);
  // A JPEG file starts with these three bytes, so the picture's content is checked as well as its
  // name.
  EXPECT_EQ(ReadBack(dir_.File("convert-Image0.jpg")).substr(0, 3), "\xFF\xD8\xFF");
}

TEST_F(QRXReadTest, TheViewerPagesSearchesPrintsARangeAndLoadsOnlyWholeFiles) {
  const std::string file = Written(UTF8Encoding, "viewer.qrx");
  std::vector<TDialogRequest> requests;
  // The hook answers each dialog with its default button, so no dialog waits for a user, and keeps
  // the request for later checks.
  const TDialogHook old = SetDialogHook([&](const TDialogRequest& r) {
    requests.push_back(r);
    TDialogAnswer a;
    a.Result = r.DefaultButton;
    return a;
  });
  // The hook holds references to locals of this test, so it must be taken out on every way out,
  // failed assertions included.
  auto restore = MakeScopeExit([&] { SetDialogHook(old); });
  TQRXStandardViewer viewer(nullptr);
  ASSERT_TRUE(viewer.LoadFile(Utf8ToString(file)));
  EXPECT_EQ(viewer.StatusBar->GetPanels()->GetItem(1)->GetText(), u"Страница 1 из 3");
  // Thumbnails take the grid's width and the page's shape.
  viewer.ThumbGrid->SetBounds(0, 0, 190, 400);
  viewer.ThumbGrid->OnResize(viewer.ThumbGrid);
  // The column leaves 20 pixels beside the thumbnail, 10 of them as the left margin.
  EXPECT_EQ(viewer.ThumbDrawWidth, viewer.ThumbGrid->GetDefaultColWidth() - 20);
  EXPECT_EQ(viewer.ThumbLeftMargin, 10);
  TQRXDocument* shown = viewer.GetDocument();
  const bool landscape = shown->GetOrientation() == poLandscape;
  // For the upright 210 by 297 page the height is the width times about 1.41; for landscape the
  // ratio is turned over.
  EXPECT_EQ(viewer.ThumbDrawHeight,
            RoundInt(viewer.ThumbDrawWidth * (landscape ? shown->GetPagewidth() / shown->GetPageheight()
                                                        : shown->GetPageheight() / shown->GetPagewidth())));
  EXPECT_EQ(viewer.ThumbGrid->GetDefaultRowHeight(), viewer.ThumbDrawHeight);
  EXPECT_GT(viewer.ThumbFontHeight, 0);
  // A number past the end is brought back to the last page rather than refused.
  viewer.SelectPage(99);
  EXPECT_EQ(viewer.StatusBar->GetPanels()->GetItem(1)->GetText(), u"Страница 3 из 3");
  // Fit follows the window; a zoom picked from the menu stays when the window changes.
  viewer.ZoomFit->OnClick(nullptr);
  const Extended fitted = viewer.GetDocument()->GetZoomFactor();
  // A smaller window must lower the fitted zoom by itself, without another click.
  viewer.SetBounds(0, 0, 700, 500);
  EXPECT_LT(viewer.GetDocument()->GetZoomFactor(), fitted);
  // The entry is taken by its place in the menu; the name is checked first so that a reordered
  // menu fails here and not at the sizes below.
  TMenuItem* n130 = viewer.Zoommenu->GetItems()->GetItem(8);
  ASSERT_EQ(n130->GetName(), u"N130");
  n130->Click();
  viewer.SetBounds(0, 0, 1000, 760);
  // 1.3 × 793.7 is about 1031.8 pixels; the window was resized after the click, and the zoom did
  // not follow it.
  EXPECT_EQ(viewer.Image1->GetWidth(), QRXDevice(1.3 * 210 * 96 / 25.4));
  EXPECT_EQ(viewer.StatusBar->GetPanels()->GetItem(2)->GetText(), u"Масштаб 130%");
  // A page narrower than the view stands in its middle.
  viewer.SetZoom(50);
  EXPECT_GT(viewer.Image1->GetLeft(), 0);
  EXPECT_EQ(viewer.Image1->GetLeft(), (viewer.ScrollBox1->GetClientWidth() - viewer.Image1->GetWidth()) / 2);

  EXPECT_TRUE(viewer.Search(u"шт", false));
  // Two rows of every page count in pieces; each result names its page.
  EXPECT_EQ(viewer.SearchResultBox->GetItems()->Count(), 3 * 2);
  EXPECT_EQ(viewer.SearchResultBox->GetItems()->Get(5), u"3: шт");
  // Each result, whichever came before, brings its text into the view.
  const std::vector<const TQRXPageItem*> hits = [&] {
    std::vector<const TQRXPageItem*> r;
    viewer.GetDocument()->FindText(u"шт", false, r);
    return r;
  }();
  ASSERT_EQ(hits.size(), 6u);
  // Large enough that the view holds a part of the page only.
  viewer.SetZoom(200);
  viewer.SetBounds(0, 0, 500, 300);
  // The order jumps between the first and last results, so a scroll position left over from the
  // entry before cannot make the next one pass by chance.
  for (Integer i : {0, 5, 1, 4, 2, 3}) {
    SCOPED_TRACE(i);
    viewer.SearchResultBox->SetItemIndex(i);
    viewer.SearchResultBox->OnClick(nullptr);
    EXPECT_EQ(viewer.GetPageNumber(), hits[size_t(i)]->DBRecord + 1);
    // The picture's left edge goes negative when the view is scrolled. Adding the text's position,
    // doubled for the 200 % zoom, gives where it stands inside the view.
    const Integer x = viewer.Image1->GetLeft() + QRXDevice(hits[size_t(i)]->xpos * 2.0);
    const Integer y = viewer.Image1->GetTop() + QRXDevice(hits[size_t(i)]->ypos * 2.0);
    EXPECT_TRUE(x >= 0 && x < viewer.ScrollBox1->GetClientWidth()) << x;
    EXPECT_TRUE(y >= 0 && y < viewer.ScrollBox1->GetClientHeight()) << y;
  }
  EXPECT_FALSE(viewer.Search(u"нет такого", false));
  // The message takes the place of a result, so the list is disabled to keep it from being picked
  // like one.
  EXPECT_EQ(viewer.SearchResultBox->GetItems()->Get(0), u"Текст не найден");
  EXPECT_FALSE(viewer.SearchResultBox->GetEnabled());

  const std::string pdf = dir_.File("printed.pdf");
  // The print job goes to a file instead of a device, so its pages can be counted. The range is
  // inclusive, so 2 to 3 makes two pages.
  Printer()->SetOutputFileName(Utf8ToString(pdf));
  ASSERT_TRUE(viewer.PrintPages(2, 3));
  EXPECT_EQ(RunTool("qpdf --show-npages '" + pdf + "'"), "2\n");
  EXPECT_NE(RunTool("pdftotext '" + pdf + "' -").find("страница 2"), std::string::npos);
  // A range without pages starts no job and says so.
  requests.clear();
  // The file of the job before is deleted, so one found afterwards could only come from the
  // refused range.
  std::remove(pdf.c_str());
  EXPECT_FALSE(viewer.PrintPages(4, 9));
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_NE(RunTool("ls '" + pdf + "' 2>&1").find("No such file"), std::string::npos);

  // A damaged file is refused with its reason and the document shown stays.
  WriteOut(dir_.File("bad.qrx"), "<QXDocument>");
  requests.clear();
  EXPECT_FALSE(viewer.LoadFile(Utf8ToString(dir_.File("bad.qrx"))));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(StringToUtf8(requests[0].Text).find("повреждён"), std::string::npos);
  // The viewer still holds the three pages it had: a failed load must not replace the document on
  // show.
  EXPECT_EQ(viewer.GetDocument()->GetPagecount(), 3);
}

TEST_F(QRXReportReadTest, PreviewXmlShowsTheReportInTheDocumentViewer) {
  FillInventory(data_, InventoryRows(60));
  BuildInventory(data_);
  report_->Prepare();
  const Integer pages = report_->GetQRPrinter()->GetPageCount();
  // The factory is a global that the preview calls to make its viewer. It is put back at the end,
  // so other tests find it as it was.
  const TQRXMLViewerFactory kept = QRXMLViewerFactory();
  auto restore = MakeScopeExit([&] { QRXMLViewerFactory() = kept; });
  // With no factory registered the preview throws instead of silently showing nothing;
  // InitializeQRXViewer then registers one.
  QRXMLViewerFactory() = nullptr;
  EXPECT_THROW(report_->PreviewXML(false), EQRError);
  InitializeQRXViewer();
  // The report's preview settings shape the viewer.
  report_->SetPrevShowThumbs(false);
  report_->SetPreviewWidth(640);
  report_->SetPreviewHeight(480);
  report_->SetPreviewInitialState(wsNormal);
  report_->SetPrevInitialZoom(qrZoomToWidth);
  // Not modal, so the call returns with the viewer still open. It is then found among the
  // application's components, as nothing hands it back.
  report_->PreviewXML(false);
  TQRXStandardViewer* viewer = nullptr;
  for (Integer i = 0; i < Application->GetComponentCount(); ++i)
    if (auto* v = dynamic_cast<TQRXStandardViewer*>(Application->GetComponent(i))) viewer = v;
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->GetVisible());
  EXPECT_EQ(viewer->GetDocument()->GetPagecount(), pages);
  EXPECT_TRUE(viewer->Print->GetEnabled()) << "enabled once the report completed";
  EXPECT_EQ(viewer->GetWidth(), 640);
  EXPECT_FALSE(viewer->TabThumbs->GetTabVisible());
  EXPECT_TRUE(viewer->TabSearchResult->GetTabVisible());
  // A fit to the width leaves 20 pixels of the view free, give or take one for rounding.
  EXPECT_NEAR(viewer->Image1->GetWidth(), viewer->ScrollBox1->GetClientWidth() - 20, 1) << "zoomed to width";
  EXPECT_EQ(viewer->StatusBar->GetPanels()->GetItem(1)->GetText(), u"Страница 1 из " + IntToStr(pages));
  // The viewer is removed by hand, so the search further down cannot come across it.
  delete viewer;

  // Modal: the call returns once the viewer, holding the finished report, is closed.
  TQRXStandardViewer* modal = nullptr;
  Integer shownPages = 0;
  // The modal call below does not return while the viewer is open, so the timer has to do the
  // checks and the closing from inside its message loop.
  TTimer timer(nullptr);
  timer.SetInterval(5);
  timer.OnTimer = [&](TObject*) {
    for (Integer i = 0; i < Screen->GetFormCount() && !modal; ++i)
      if (auto* v = dynamic_cast<TQRXStandardViewer*>(Screen->GetForm(i)); v && v->IsModal()) modal = v;
    // The viewer may not be up yet at the first tick; the handler then just waits for the next
    // one.
    if (!modal) return;
    // Stopped before closing, so a further tick cannot reach for a viewer that is gone. The page
    // count is copied out for the same reason, and the pointer is afterwards only compared with
    // null.
    timer.SetEnabled(false);
    shownPages = modal->GetDocument()->GetPagecount();
    EXPECT_TRUE(modal->Print->GetEnabled());
    modal->Close();
  };
  timer.SetEnabled(true);
  report_->PreviewXML(true);
  ASSERT_NE(modal, nullptr) << "the viewer was shown modally";
  EXPECT_EQ(shownPages, pages);
  for (Integer i = 0; i < Screen->GetFormCount(); ++i)
    EXPECT_EQ(dynamic_cast<TQRXStandardViewer*>(Screen->GetForm(i)), nullptr) << "the modal viewer is gone";
}

TEST_F(QRXReadTest, ABandIsHitFromItsTopDown) {
  TQRXDocument doc;
  ASSERT_TRUE(
      doc.LoadFromBytes(OnePageDoc("<Item Type=\"Band\" X=\"0\" Y=\"1000\" Width=\"700\" "
                                   "Height=\"40\" CID=\"Detail\" DBR=\"3\"></Item>")));
  TBitmap page;
  doc.RenderPage(&page, 0);
  // A Y of 1000 lands at 100 mm, so band positions are tenths of a millimetre.
  const Integer top = QRXDevice(100 * 96 / 25.4);
  // Both ends are open: 1 and 39 pixels below the top hit the band of height 40, while the top
  // line itself and the line at 40 do not.
  struct TCase {
    Integer y;
    const char16_t* band;
  } cases[] = {{top + 1, u"Detail"}, {top + 39, u"Detail"}, {top, u""}, {top + 40, u""}, {top - 20, u""}};
  for (const TCase& c : cases) {
    String text;
    Integer record = -1;
    EXPECT_EQ(doc.GetBandFromPosition(100, c.y, text, record), c.band)
        << "y " << c.y - top << " from the top";
  }
}

TEST_F(QRXReadTest, TheRootAloneIsSavedToAStreamAndLoadsBackWhole) {
  const std::string file = Written(UTF8Encoding, "stream.qrx");
  TQRXDocument doc;
  ASSERT_TRUE(doc.LoadFromFile(Utf8ToString(file)));
  TMemoryStream out;
  doc.SaveToStream(&out);
  // The length is passed explicitly because the stream's memory is a plain block of bytes without
  // a closing zero.
  const std::string bytes(static_cast<const char*>(out.GetMemory()), static_cast<size_t>(out.GetSize()));
  // Searching backwards from position 0 can only match at the very start, so this is a test for a
  // prefix.
  EXPECT_EQ(bytes.rfind("<QXDocument", 0), 0u) << bytes.substr(0, 80);
  EXPECT_EQ(bytes.find("<!DOCTYPE"), std::string::npos);
  EXPECT_EQ(bytes.find("<?xml"), std::string::npos);
  TQRXDocument back;
  // There is no DTD in these bytes to supply defaults, so what the items need must have been
  // written out with them.
  ASSERT_TRUE(back.LoadFromBytes(bytes)) << StringToUtf8(back.GetLoadError());
  ASSERT_EQ(back.GetPagecount(), TTestReport::kPages);
  for (Integer p = 0; p < TTestReport::kPages; ++p) EXPECT_EQ(DocTexts(back, p), DocTexts(doc, p));
  // The attributes the DTD supplied travel with the items.
  EXPECT_EQ(back.PageItems(0).front().Attr("LY"), doc.PageItems(0).front().Attr("LY"));
}

TEST_F(QRXReadTest, PrintingTakesTheRangeAndPrinterChosenInPrinterSetup) {
  const std::string file = Written(UTF8Encoding, "setup.qrx");
  std::vector<TDialogRequest> requests;
  TDialogAnswer answer;
  // The answer is held by reference, so the test changes what the print dialog returns by
  // assigning to it. Other dialogs get their default button.
  const TDialogHook old = SetDialogHook([&](const TDialogRequest& r) {
    requests.push_back(r);
    return r.Kind == dkPrint ? answer : TDialogAnswer::Button(r.DefaultButton);
  });
  auto restore = MakeScopeExit([&] { SetDialogHook(old); });
  const std::string pdf = dir_.File("setup.pdf");
  Printer()->SetOutputFileName(Utf8ToString(pdf));
  // Counts the pages of the last job and deletes its file, so a later call cannot count the same
  // job twice; 0 means that no file was made.
  auto printedPages = [&] {
    if (!std::ifstream(pdf)) return 0;
    const int n = std::stoi(RunTool("qpdf --show-npages '" + pdf + "'"));
    std::remove(pdf.c_str());
    return n;
  };

  // A document without a report prints whole.
  TQRXDocument bare;
  ASSERT_TRUE(bare.LoadFromFile(Utf8ToString(file)));
  EXPECT_EQ(bare.GetRezavoze(), nullptr);
  ASSERT_TRUE(bare.Print(Printer()));
  EXPECT_EQ(printedPages(), 3);
  // A report once needed cannot be set to null; the call throws and does not clear it.
  EXPECT_THROW(bare.SetRezavoze(nullptr), EQRError);

  TQRXStandardViewer viewer(nullptr);
  ASSERT_TRUE(viewer.LoadFile(Utf8ToString(file)));
  TCustomRezavOze* report = viewer.GetDocument()->GetRezavoze();
  ASSERT_NE(report, nullptr) << "a loaded file gets a report for its settings";
  // These are the report's own settings, so the pointer shows what the setup dialog changes later
  // on.
  TQRPrinterSettings* settings = report->GetPrinterSettings();
  // No range chosen: the whole document.
  viewer.Print->OnClick(nullptr);
  EXPECT_EQ(printedPages(), 3);

  answer.Result = 1;
  answer.FromPage = 2;
  answer.ToPage = 3;
  answer.Copies = 1;
  ASSERT_TRUE(viewer.PrinterSetup());
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().Kind, dkPrint);
  EXPECT_EQ(requests.back().MaxPage, 3);
  EXPECT_EQ(settings->FirstPage, 2);
  EXPECT_EQ(settings->LastPage, 3);
  // The Tag tells how the dialog ended: 0 after it was accepted, 1 after a cancel.
  EXPECT_EQ(report->GetTag(), 0);
  viewer.Print->OnClick(nullptr);
  // The text is taken before printedPages is called, as that deletes the file.
  const std::string text = RunTool("pdftotext '" + pdf + "' -");
  EXPECT_NE(text.find("страница 2"), std::string::npos);
  EXPECT_EQ(text.find("страница 1"), std::string::npos);
  EXPECT_EQ(printedPages(), 2);

  // A cancelled dialog changes nothing and says so in the report's Tag.
  answer = TDialogAnswer::Cancel();
  EXPECT_FALSE(viewer.PrinterSetup());
  EXPECT_EQ(report->GetTag(), 1);
  EXPECT_EQ(settings->FirstPage, 2);

  // A range past the document starts no job and tells the user.
  settings->FirstPage = 4;
  settings->LastPage = 9;
  requests.clear();
  // Printing through the document only returns false. The message comes from the viewer's button,
  // so after both calls there is one request and not two.
  EXPECT_FALSE(viewer.GetDocument()->Print(Printer()));
  viewer.Print->OnClick(nullptr);
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_EQ(printedPages(), 0);
}

TEST_F(QRXReadTest, TheViewerTellsTheReportOfItsButtonsAndOfTheMouseOverThePage) {
  const std::string items =
      "<Item Type=\"Text\" LY=\"0\" Font=\"DejaVu Sans\" X=\"20\" Y=\"20\" Height=\"20\" CID=\"Name\" "
      "DBR=\"7\">Гайка</Item>"
      "<Item Type=\"Band\" X=\"0\" Y=\"1000\" Width=\"700\" Height=\"40\" CID=\"Detail\" "
      "DBR=\"3\"></Item>";
  const std::string file = dir_.File("events.qrx");
  WriteOut(file, OnePageDoc(items));
  std::vector<TDialogRequest> requests;
  const TDialogHook old = SetDialogHook([&](const TDialogRequest& r) {
    requests.push_back(r);
    return TDialogAnswer::Cancel();
  });
  auto restore = MakeScopeExit([&] { SetDialogHook(old); });
  TQRXStandardViewer viewer(nullptr);
  ASSERT_TRUE(viewer.LoadFile(Utf8ToString(file)));
  TQRXDocument* doc = viewer.GetDocument();

  // Without a handler a click raises nothing, and the save button asks where to save.
  viewer.Image1->OnMouseDown(viewer.Image1, mbLeft, {}, 80, 80);
  viewer.SaveReport->OnClick(nullptr);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Kind, dkSaveFile);

  struct TSeen {
    TObject* sender;
    TPrevEventType kind;
    String name, text;
    Integer rec;
    // The compiler-made comparison lets the whole sequence be checked in one go: order, sender and
    // values, and that nothing extra was sent.
    bool operator==(const TSeen&) const = default;
  };
  std::vector<TSeen> seen;
  doc->GetRezavoze()->OnPrevXEvent = [&](TObject* sender, TPrevEventType kind, const String& name,
                                         const String& text, Integer rec) {
    seen.push_back({sender, kind, name, text, rec});
  };
  const double ppm = 96 / 25.4;
  // 22 mm is just inside the text, and 10 pixels below 100 mm is inside the band.
  const Integer inText = QRXDevice(22 * ppm), inBand = QRXDevice(100 * ppm) + 10;
  viewer.Image1->OnMouseDown(viewer.Image1, mbLeft, {}, inText, inText);
  viewer.Image1->OnMouseDown(viewer.Image1, mbLeft, {}, 300, inBand);
  // This click meets neither a text nor a band and leaves no entry in the expected list.
  viewer.Image1->OnMouseDown(viewer.Image1, mbLeft, {}, 300, 5);
  viewer.Image1->OnMouseMove(viewer.Image1, {}, inText, inText);
  // Moving from the text to an empty spot sends the mouse-out event, with empty name and text and
  // record 0.
  viewer.Image1->OnMouseMove(viewer.Image1, {}, 300, 5);
  requests.clear();
  viewer.SaveReport->OnClick(nullptr);
  EXPECT_TRUE(requests.empty()) << "saving is the handler's";
  const std::string pdf = dir_.File("events.pdf");
  Printer()->SetOutputFileName(Utf8ToString(pdf));
  // Unlike saving, printing is not taken over by the handler: the event is sent and the page is
  // printed all the same.
  viewer.Print->OnClick(nullptr);
  EXPECT_EQ(RunTool("qpdf --show-npages '" + pdf + "'"), "1\n");
  // The text's record arrives as 8, one above the 7 in its DBR, while the band's 3 arrives
  // unchanged.
  const std::vector<TSeen> expected = {{doc, etControlClick, u"Name", u"Гайка", 8},
                                       {doc, etBandClick, u"Detail", u"band", 3},
                                       {doc, etMouseOver, u"Name", u"Гайка", 8},
                                       {doc, etMouseOut, u"", u"", 0},
                                       {doc, etSaveButton, u"", u"", 0},
                                       {doc, etPrintButton, u"", u"", 0}};
  EXPECT_EQ(seen, expected);
}

TEST_F(QRXReadTest, TheViewerKeysGoToBoxAndSearchDialogWithMatchCase) {
  const std::string file = Written(UTF8Encoding, "keys.qrx");
  TQRXStandardViewer viewer(nullptr);
  ASSERT_TRUE(viewer.LoadFile(Utf8ToString(file)));
  viewer.SelectPage(2);
  struct TKey {
    Word key;
    TShiftState shift;
    Integer page;
  };
  // The rows depend on each other, as each key starts from the page the one before left; the first
  // starts from 2. Ctrl with Page Down jumps to page 3, but with Shift added it moves one page,
  // from 1 to 2.
  for (const TKey& k :
       {TKey{VK_END, {}, 3}, TKey{VK_HOME, {}, 1}, TKey{VK_NEXT, {ssCtrl}, 3}, TKey{VK_PRIOR, {}, 2},
        TKey{VK_PRIOR, {ssCtrl}, 1}, TKey{VK_NEXT, {ssCtrl, ssShift}, 2}, TKey{VK_END, {ssShift}, 3}}) {
    SCOPED_TRACE(k.key);
    // The handler takes the key by reference and sets it to 0 once it has used it, so a copy is
    // passed and looked at afterwards.
    Word key = k.key;
    viewer.OnKeyDown(&viewer, key, k.shift);
    EXPECT_EQ(viewer.GetPageNumber(), k.page);
    EXPECT_EQ(key, 0) << "the key is taken";
  }

  // The go-to box: its own texts, the page typed, and a cancel keeps the page shown.
  std::vector<TDialogRequest> asked;
  TDialogAnswer answer;
  const TDialogHook old = SetDialogHook([&](const TDialogRequest& r) {
    asked.push_back(r);
    return answer;
  });
  auto restore = MakeScopeExit([&] { SetDialogHook(old); });
  answer.Result = mrOk;
  answer.Value = u"2";
  viewer.GotoPageButton->OnClick(nullptr);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Caption, u"Выберите страницу от 1 до 3");
  EXPECT_EQ(asked[0].Text, u"Номер страницы");
  // The box opens with the page on show, which is 3 after the last key above.
  EXPECT_EQ(asked[0].Value, u"3");
  EXPECT_EQ(viewer.GetPageNumber(), 2);
  // A default answer counts as a cancel.
  answer = TDialogAnswer();
  viewer.GotoPageButton->OnClick(nullptr);
  EXPECT_EQ(viewer.GetPageNumber(), 2);

  // The search dialog: the text and the match-case choice decide, a cancel leaves the results.
  auto search = [&](const String& text, bool matchCase, bool go) {
    bool seen = false;
    TTimer timer(nullptr);
    timer.SetInterval(5);
    timer.OnTimer = TNotifyEvent([&](TObject*) {
      for (Integer i = 0; i < viewer.GetComponentCount() && !seen; ++i) {
        auto* dlg = dynamic_cast<TQRXSearchDlg*>(viewer.GetComponent(i));
        if (!dlg || !dlg->IsModal()) continue;
        // Set before the click, so the loop stops at this dialog and does not walk on through a
        // component list that the closing may have changed.
        seen = true;
        timer.SetEnabled(false);
        EXPECT_EQ(dlg->GetCaption(), u"Поиск текста");
        EXPECT_EQ(dlg->CheckBox1->GetCaption(), u"С учётом регистра");
        dlg->Edit1->SetText(text);
        dlg->CheckBox1->SetChecked(matchCase);
        (go ? dlg->SpeedButton2 : dlg->SpeedButton1)->Click();
      }
    });
    timer.SetEnabled(true);
    viewer.FindButton->OnClick(nullptr);
    // Needed when no dialog came up: the timer would otherwise still be running.
    timer.SetEnabled(false);
    EXPECT_TRUE(seen) << "no search dialog was shown";
  };
  TStrings* results = viewer.SearchResultBox->GetItems();
  search(u"гайка", false, true);
  const Integer anyCase = results->Count();
  EXPECT_GT(anyCase, 0);
  EXPECT_TRUE(viewer.SearchResultBox->GetEnabled());
  search(u"гайка", true, true);
  EXPECT_EQ(results->Count(), 1);
  EXPECT_EQ(results->Get(0), u"Текст не найден");
  // Spelled as in the report, the word must give as many results with case as the lower-case
  // search gave without it.
  search(u"Гайка", true, true);
  EXPECT_EQ(results->Count(), anyCase);
  search(u"шт", false, false);
  EXPECT_EQ(results->Count(), anyCase) << "a cancelled search changes nothing";
}

TEST_F(QRXReportReadTest, TheViewersCancelButtonStopsALiveRun) {
  // Enough rows for more than four pages, so that a stop at the second page leaves a clear gap to
  // the full count.
  FillInventory(data_, InventoryRows(400));
  BuildInventory(data_);
  report_->Prepare();
  const Integer whole = report_->GetQRPrinter()->GetPageCount();
  ASSERT_GT(whole, 4);
  TQRXDocument doc;
  TQRXStandardViewer viewer(nullptr);
  EXPECT_FALSE(viewer.cancelbutton->GetEnabled());
  // The second page arriving finds the button enabled and presses it.
  struct TPresser : IQRXDocumentListener {
    TQRXStandardViewer* viewer;
    bool enabled = false;
    void newpage(Integer pnum) override {
      viewer->newpage(pnum);
      if (pnum != 2) return;
      enabled = viewer->cancelbutton->GetEnabled();
      viewer->cancelbutton->OnClick(nullptr);
    }
    void ReportCompleted(Integer pnum) override { viewer->ReportCompleted(pnum); }
    void SetDocument(TQRXDocument* d) override { viewer->SetDocument(d); }
  } presser;
  presser.viewer = &viewer;
  doc.SetRezavoze(report_);
  viewer.SetDocument(&doc);
  // Set after the viewer received the document, so the presser and not the viewer hears of the
  // pages.
  doc.SetListener(&presser);
  doc.GenerateFrom(report_);
  EXPECT_TRUE(presser.enabled);
  // The stop is asked for during the second page's notice; how many pages still come through is
  // left open, as long as it is at least 2 and fewer than the full run.
  EXPECT_LT(doc.GetPagecount(), whole);
  EXPECT_GE(doc.GetPagecount(), 2);
  viewer.ReportCompleted(doc.GetPagecount());
  EXPECT_FALSE(viewer.cancelbutton->GetEnabled());
  EXPECT_EQ(viewer.cancelbutton->GetHint(), u"Прервать построение отчёта");
  // The document was declared first and so is destroyed last; without this it would keep a pointer
  // to a listener that no longer exists.
  doc.SetListener(nullptr);
}

TEST_F(QRXReadTest, PagesCopyBetweenDocumentsAndTheDocumentDrawsWhereItIsTold) {
  const std::string file = Written(UTF8Encoding, "pages.qrx");
  TQRXDocument doc;
  ASSERT_TRUE(doc.LoadFromFile(Utf8ToString(file)));
  // Indices outside the document, -1 and the page count itself, give an empty string and no
  // exception.
  EXPECT_EQ(doc.GetPage(-1), "");
  EXPECT_EQ(doc.GetPage(doc.GetPagecount()), "");
  const std::string second = doc.GetPage(1);
  EXPECT_EQ(second.rfind("<Page", 0), 0u) << second.substr(0, 40);

  TQRXDocument copy;
  EXPECT_FALSE(copy.AddPage(second)) << "nothing to add to before a document is loaded";
  ASSERT_TRUE(copy.LoadFromBytes(OnePageDoc("<Item Type=\"Text\" LY=\"0\">first</Item>")));
  // A fragment must be well-formed and have a page as its root. The count of 2 further down also
  // shows that the refused ones left nothing behind.
  EXPECT_FALSE(copy.AddPage("<Item>no page</Item>"));
  EXPECT_FALSE(copy.AddPage("<Page><unclosed"));
  ASSERT_TRUE(copy.AddPage(second));
  EXPECT_EQ(copy.GetPagecount(), 2);
  EXPECT_EQ(DocTexts(copy, 1), DocTexts(doc, 1));
  // What was copied stays after a save and a load.
  TQRXDocument again;
  ASSERT_TRUE(again.LoadFromBytes(copy.SaveToBytes()));
  EXPECT_EQ(DocTexts(again, 1), DocTexts(doc, 1));

  // The picture control follows the page and the zoom; the same page at 100 % in a metafile.
  TImage image(nullptr);
  doc.SetImageControl(&image);
  doc.SetCurrentPage(2);
  EXPECT_EQ(image.GetWidth(), QRXDevice(210 * 96 / 25.4));
  doc.ZoomToWidth(397);
  // 397 pixels against 793.7 is 50.02 %, and 1123 against 1122.5 is 100.04 %, so the zoom is close
  // to the round figure but not equal to it.
  EXPECT_NEAR(doc.GetZoomFactor(), 50, 0.1);
  EXPECT_EQ(image.GetWidth(), 397);
  doc.ZoomToHeight(1123);
  EXPECT_NEAR(doc.GetZoomFactor(), 100, 0.1);
  const Extended zoom = doc.GetZoomFactor();
  TMetafile meta;
  {
    TMetafileCanvas canvas(&meta, nullptr);
    doc.RenderPageToMetafile(&canvas, 2);
    doc.RenderPageToMetafile(nullptr, 2);
  }
  EXPECT_TRUE(MetafileContainsText(u"страница 3", &meta, false));
  EXPECT_EQ(doc.GetZoomFactor(), zoom) << "the metafile pass keeps the zoom";
  doc.SetOrientation(poLandscape);
  EXPECT_EQ(doc.GetOrientationCode(), 1);

  // DocumentFile loads the file and draws its current page.
  TQRXDocument byName;
  TImage shown(nullptr);
  byName.SetImageControl(&shown);
  byName.SetDocumentFile(Utf8ToString(file));
  EXPECT_TRUE(byName.GetDocumentLoaded());
  EXPECT_EQ(byName.GetDocumentFile(), Utf8ToString(file));
  EXPECT_FALSE(shown.GetPicture()->GetGraphic() == nullptr);
  // Naming a file that is missing does not keep the old document: the one loaded before is gone.
  byName.SetDocumentFile(Utf8ToString(dir_.File("none.qrx")));
  EXPECT_FALSE(byName.GetDocumentLoaded());
}

TEST_F(QRXReportReadTest, AReportIsSavedAsADocumentAndShownInAViewerOfItsOwn) {
  FillInventory(data_, InventoryRows(60));
  BuildInventory(data_);
  report_->Prepare();
  const Integer pages = report_->GetQRPrinter()->GetPageCount();
  const std::string file = dir_.File("saved.qrx");
  TQRXDocument doc;
  ASSERT_TRUE(doc.SaveReportAsXML(report_, Utf8ToString(file))) << StringToUtf8(doc.GetLoadError());
  // The file is checked against the DTD it carries; no output means that it is well-formed and
  // valid.
  EXPECT_EQ(RunTool("xmllint --noout --valid '" + file + "' 2>&1"), "");
  EXPECT_EQ(doc.GetPagecount(), pages);

  const TQRXDocumentViewerFactory kept = QRXDocumentViewerFactory();
  auto restore = MakeScopeExit([&] { QRXDocumentViewerFactory() = kept; });
  QRXDocumentViewerFactory() = nullptr;
  EXPECT_THROW(doc.ViewDocument(false), EQRError);
  InitializeQRXViewer();
  // Returns the last viewer among the application's components, or null when there is none, which
  // is how the checks below tell that nothing was opened.
  auto shownViewer = [] {
    TQRXStandardViewer* found = nullptr;
    for (Integer i = 0; i < Application->GetComponentCount(); ++i)
      if (auto* v = dynamic_cast<TQRXStandardViewer*>(Application->GetComponent(i))) found = v;
    return found;
  };
  // The document's own settings lay the viewer out.
  doc.InitViewerWidth = 640;
  doc.ShowToolbar = false;
  doc.ShowSearch = true;
  doc.ViewDocument(false);
  TQRXStandardViewer* viewer = shownViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->GetVisible());
  EXPECT_EQ(viewer->GetWidth(), 640);
  EXPECT_FALSE(viewer->ToolBar1->GetVisible());
  EXPECT_TRUE(viewer->TabSearchResult->GetTabVisible());
  // The viewer shows this very document and not a copy, so the document has to stay alive while it
  // is shown.
  EXPECT_EQ(viewer->GetDocument(), &doc);
  delete viewer;

  TQRXDocument loaded;
  // The load comes before the viewer, so a failed one opens no window.
  EXPECT_FALSE(loaded.LoadAndViewXML(Utf8ToString(dir_.File("none.qrx")), nullptr, false));
  EXPECT_EQ(shownViewer(), nullptr);
  ASSERT_TRUE(loaded.LoadAndViewXML(Utf8ToString(file), nullptr, false));
  viewer = shownViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->GetDocument()->GetPagecount(), pages);
  EXPECT_TRUE(viewer->Print->GetEnabled());
  EXPECT_FALSE(loaded.GetLoadedFromFile());
  // A document freed under its viewer leaves the viewer empty, not dangling.
  {
    TQRXDocument brief;
    TMemoryStream in;
    in.LoadFromFile(Utf8ToString(file));
    // With a stream given, the file name may be empty.
    ASSERT_TRUE(brief.LoadAndViewXML(u"", &in, false));
    viewer = shownViewer();
    ASSERT_EQ(viewer->GetDocument(), &brief);
  }
  // The document told the viewer of its end, so the viewer's pointer is null, and choosing a page
  // on it afterwards must do no harm.
  EXPECT_EQ(viewer->GetDocument(), nullptr);
  viewer->SelectPage(2);
  delete viewer;
  // Looks the viewer up again after each deletion, since deleting one changes the list being
  // walked.
  for (TQRXStandardViewer* v = shownViewer(); v; v = shownViewer()) delete v;
}

TEST_F(QRXReadTest, AMissingPictureSaysSoAndUndecodableDataIsSkipped) {
  // The text breaks off inside the Cmp attribute, so each case adds its own coding, name and data.
  const std::string picture =
      "<Item Type=\"Image\" X=\"10\" Y=\"10\" Width=\"50\" Height=\"50\" LY=\"1\" Cmp=\"";
  struct TCase {
    const char* name;
    std::string item;
    bool said;
  };
  // The last column says whether the page shows a message. An absent picture or an unknown coding
  // is announced in its place, while bytes that arrive but form no picture are passed over in
  // silence; in none of the three may the drawing throw.
  const TCase cases[] = {
      {"no data", picture + "None\" CID=\"Logo\"></Item>", true},
      {"unknown coding", picture + "jpeg\" CID=\"Logo\">FFD8FF</Item>", true},
      {"not a picture", picture + "None\" CID=\"Logo\">0102030405</Item>", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TQRXDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(OnePageDoc(c.item)));
    TMetafile meta;
    {
      // The page is drawn into a metafile because text stays searchable there, which it would not
      // as pixels.
      TMetafileCanvas canvas(&meta, nullptr);
      doc.RenderPageToMetafile(&canvas, 0);
    }
    EXPECT_EQ(MetafileContainsText(u"Image not available", &meta, true), c.said);
  }
}
