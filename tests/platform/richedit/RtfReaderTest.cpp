// The RTF reader and writer without a control: snippets to text and formatting, malformed input,
// and documents that survive being written and read again.
#include <gtest/gtest.h>

#include <string>

#include "platform/controls/RtfDocument.h"
#include "platform/rtl/Utf.h"

namespace {

struct TTextCase {
  // Becomes part of the test's name, so it has to be unique and hold just letters, digits and
  // underscores.
  const char* name;
  std::string rtf;
  String text;  // paragraphs joined by '\n'
};

// GoogleTest finds this overload by the argument's namespace and shows the case name in its
// reports, where it would otherwise dump the bytes of the struct.
void PrintTo(const TTextCase& c, std::ostream* os) { *os << c.name; }

class RtfTextTest : public ::testing::TestWithParam<TTextCase> {};

TEST_P(RtfTextTest, ReadsThePlainText) {
  const TTextCase& c = GetParam();
  const TRtfDocument doc = ReadRtf(c.rtf);
  // Both sides are converted to UTF-8 so that a failure prints readable text.
  EXPECT_EQ(StringToUtf8(doc.PlainText()), StringToUtf8(c.text)) << c.rtf;
  // Even empty or broken input yields a paragraph, so code may look at the first one without
  // checking.
  EXPECT_FALSE(doc.Paragraphs.empty());
}

const TTextCase kTextCases[] = {
    {"Simple", R"({\rtf1\ansi Hello world\par})", u"Hello world"},
    {"TwoParagraphs", R"({\rtf1 one\par two\par})", u"one\ntwo"},
    {"LastParagraphWithoutPar", R"({\rtf1 one\par two})", u"one\ntwo"},
    {"EmptyParagraphKept", R"({\rtf1 one\par\par two\par})", u"one\n\ntwo"},
    {"HexInDefault1251", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2})", u"Привет"},
    {"HexWithoutCodePageIs1251", R"({\rtf1 \'c0\'e1\'e2})", u"Абв"},
    {"HexIn1252ByAnsicpg", R"({\rtf1\ansi\ansicpg1252 caf\'e9})", u"café"},
    {"HexInFontCharset",
     R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0 Arial;}{\f1\fcharset204 Arial;}}\f1 \'c4\'e0 \f0 \'e9})",
     u"Да é"},
    {"UnicodeUc1SkipsFallback", R"({\rtf1\uc1 \u1044?\u1072?})", u"Да"},
    {"UnicodeUc1SkipsHexFallback", R"({\rtf1\uc1\u1044\'c4\u1072\'e0!})", u"Да!"},
    {"UnicodeUc2", R"({\rtf1\uc2 \u1044??x})", u"Дx"},
    {"UnicodeUc0", R"({\rtf1\uc0 \u1044\u1072})", u"Да"},
    {"NegativeUnicode", R"({\rtf1 \u-3913?})", u"\uF0B7"},
    {"UcIsScopedToTheGroup", R"({\rtf1 {\uc2 \u1044??}\u1072?})", u"Да"},
    {"SurrogatePair", R"({\rtf1 \u-10179?\u-8704?})", u"\U0001F600"},
    {"Escapes", R"({\rtf1 a\\b\{c\}d\~e})", u"a\\b{c}d\u00A0e"},
    {"TabAndLine", R"({\rtf1 a\tab b\line c})", u"a\tb\u2028c"},
    {"SpecialCharacters", R"({\rtf1 \emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote})",
     u"\u2014\u2013\u2022\u2018\u2019\u201C\u201D"},
    {"Spaces", R"({\rtf1 a\emspace b\enspace c\qmspace d})", u"a b c d"},
    {"NewlinesInSourceIgnored", "{\\rtf1 ab\r\ncd}", u"abcd"},
    {"BackslashNewlineIsPar", "{\\rtf1 ab\\\ncd}", u"ab\ncd"},
    {"UnknownStarDestinationSkipped", R"({\rtf1 a{\*\unknown secret {\b nested}}b})", u"ab"},
    {"KnownDestinationsSkipped",
     R"({\rtf1{\info{\title T}{\author A}}{\stylesheet{\s0 Normal;}}{\*\generator G;}text{\pict\pngblip 89504e47}})",
     u"text"},
    {"FieldResultKept", R"({\rtf1 see {\field{\*\fldinst HYPERLINK "x"}{\fldrslt here}} now})",
     u"see here now"},
    {"Table",
     R"({\rtf1 \trowd\cellx1000\cellx2000 \intbl a\cell b\cell\row \trowd\cellx1000\cellx2000 \intbl c\cell d\cell\row after\par})",
     u"a\tb\nc\td\nafter"},
    {"NestedTable", R"({\rtf1 \intbl a\nestcell b\nestcell\nestrow after\par})", u"a\tb\nafter"},
    {"BinSkipped", std::string("{\\rtf1 a{\\*\\blob\\bin4 }{}\\}b}"), u"ab"},
    {"BinInTextSkipped", std::string("{\\rtf1 a\\bin3 x}yb}"), u"ab"},
    {"BinCountPastEnd", std::string("{\\rtf1 a\\bin999999 xyz"), u"a"},
    {"UnbalancedOpen", R"({\rtf1 a{\b b)", u"ab"},
    {"UnbalancedClose", R"({\rtf1 a}}} b})", u"a"},
    {"StrayClosingFirst", R"(}}{\rtf1 x})", u"x"},
    {"TruncatedHex", R"({\rtf1 a\'c)", u"a"},
    {"TruncatedHexNoDigits", R"({\rtf1 a\')", u"a"},
    {"BadHexDigits", R"({\rtf1 a\'zzb})", u"azzb"},
    {"LoneBackslashAtEnd", "{\\rtf1 a\\", u"a"},
    // The character after \u is its fallback, so "b" goes.
    {"HugeNumbers", R"({\rtf1\fs99999999999999999999 a\u99999999999999 b\cf-5 c})", u"a\uFFFFc"},
    {"EmptyDocument", R"({\rtf1})", u""},
    {"UrtfHeader", R"({urtf1 {\b bold}})", u"bold"},
    {"Empty", "", u""},
    {"NotRtfAtAll", "just text", u"just text"},
    {"TextAfterTheDocumentIgnored", R"({\rtf1 a}trailing)", u"a"},
    {"NumberedListTextKept", R"({\rtf1\pard{\listtext 1.\tab}first\par{\listtext 2.\tab}second\par})",
     u"1.\tfirst\n2.\tsecond"},
    {"BulletListTextDropped", R"({\rtf1\pard{\pntext\f1\'B7\tab}{\*\pn\pnlvlblt\pnf1{\pntxtb\'B7}}item\par})",
     u"item"},
};

// Each row runs as its own test, such as Snippets/RtfTextTest.ReadsThePlainText/Simple, so a
// failure names its snippet and the others still run.
INSTANTIATE_TEST_SUITE_P(Snippets, RtfTextTest, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Turns a missing run into an exception, which GoogleTest reports as a failure of that one test,
// where following the null pointer would crash them all. The document has to outlive the
// reference.
const TRtfRun& RunAt(const TRtfDocument& doc, Integer pos) {
  const TRtfRun* run = doc.RunAt(pos);
  if (!run) throw std::runtime_error("no run at " + std::to_string(pos));
  return *run;
}

TEST(RtfReaderTest, CharacterFormattingAtPositions) {
  // Each letter of the text stands for one kind of formatting, so a position picks out a case: 0
  // is the plain "n", 7 the "m" in the second font, 12 the "p" after \plain.
  const TRtfDocument doc = ReadRtf(
      R"({\rtf1\ansi\ansicpg1251\deff0{\fonttbl{\f0\fswiss\fcharset204 Arial;}{\f1\fmodern\fprq1\fcharset204 Courier New;}})"
      R"({\colortbl ;\red255\green0\blue0;\red0\green0\blue255;})"
      R"(\f0\fs20 n{\b b}{\i i}{\ul u}{\strike s}\ul x\ulnone y{\f1\fs28 m}{\cf1 r}{\highlight2 h}{\cb2 k}\b z\plain p})");
  // Fatal, because the checks below go by position and mean nothing if a character is missing or
  // added.
  ASSERT_EQ(StringToUtf8(doc.PlainText()), "nbiusxymrhkzp");
  EXPECT_EQ(StringToUtf8(RunAt(doc, 0).Format.FontName), "Arial");
  EXPECT_EQ(RunAt(doc, 0).Format.HalfPoints, 20);
  EXPECT_EQ(RunAt(doc, 0).Format.Style, TFontStyles());
  EXPECT_EQ(RunAt(doc, 0).Format.Charset, 204);
  EXPECT_EQ(RunAt(doc, 1).Format.Style, TFontStyles{fsBold});
  EXPECT_EQ(RunAt(doc, 2).Format.Style, TFontStyles{fsItalic});
  EXPECT_EQ(RunAt(doc, 3).Format.Style, TFontStyles{fsUnderline});
  EXPECT_EQ(RunAt(doc, 4).Format.Style, TFontStyles{fsStrikeOut});
  EXPECT_EQ(RunAt(doc, 5).Format.Style, TFontStyles{fsUnderline});
  EXPECT_EQ(RunAt(doc, 6).Format.Style, TFontStyles());
  EXPECT_EQ(StringToUtf8(RunAt(doc, 7).Format.FontName), "Courier New");
  // The pitch comes from \fprq1 in the font table, not from the text that uses the font.
  EXPECT_EQ(RunAt(doc, 7).Format.Pitch, fpFixed);
  EXPECT_EQ(RunAt(doc, 7).Format.HalfPoints, 28);
  EXPECT_EQ(RunAt(doc, 8).Format.Color, static_cast<TColor>(0x0000FF));
  EXPECT_EQ(RunAt(doc, 8).Format.HalfPoints, 20);  // the group ended: back to the outer size
  // Entry 2 is blue, which TColor keeps in the high byte. \highlight and \cb both end up as the
  // background colour and leave the text colour at its default.
  EXPECT_EQ(RunAt(doc, 9).Format.BackColor, static_cast<TColor>(0xFF0000));
  EXPECT_EQ(RunAt(doc, 10).Format.BackColor, static_cast<TColor>(0xFF0000));
  EXPECT_EQ(RunAt(doc, 9).Format.Color, clDefault);
  EXPECT_EQ(RunAt(doc, 11).Format.Style, TFontStyles{fsBold});
  // \plain drops character formatting back to the default font.
  EXPECT_EQ(RunAt(doc, 12).Format.Style, TFontStyles());
  EXPECT_EQ(StringToUtf8(RunAt(doc, 12).Format.FontName), "Arial");
  // Zero stands for no size given: \plain drops the \fs20 from the start of the text and does not
  // return to it.
  EXPECT_EQ(RunAt(doc, 12).Format.HalfPoints, 0);
}

TEST(RtfReaderTest, AutomaticColourAndOutOfRangeIndexes) {
  const TRtfDocument doc =
      ReadRtf(R"({\rtf1{\colortbl;\red1\green2\blue3;}{\cf0 a}{\cf1 b}{\cf7 c}{\highlight0 d}})");
  EXPECT_EQ(RunAt(doc, 0).Format.Color, clDefault);
  // Red 1, green 2 and blue 3 go from the low byte upwards, which makes 0x030201.
  EXPECT_EQ(RunAt(doc, 1).Format.Color, static_cast<TColor>(0x030201));
  EXPECT_EQ(RunAt(doc, 2).Format.Color, clDefault);
  // Background index 0 means no background, which has a value of its own, different from the
  // default text colour.
  EXPECT_EQ(RunAt(doc, 3).Format.BackColor, clNone);
}

TEST(RtfReaderTest, ParagraphFormatting) {
  const TRtfDocument doc = ReadRtf(
      R"({\rtf1\pard\qc centre\par\pard\qr right\par\qj just\par\pard\fi-360\li720\ri240\tx1440\tx2880 ind\par left\par})");
  ASSERT_EQ(doc.Paragraphs.size(), 5u);
  EXPECT_EQ(doc.Paragraphs[0].Format.Alignment, raCenter);
  EXPECT_EQ(doc.Paragraphs[1].Format.Alignment, raRight);
  EXPECT_EQ(doc.Paragraphs[2].Format.Alignment, raJustify);  // no \pard: \qj replaces \qr
  const TRtfParaFormat& ind = doc.Paragraphs[3].Format;
  EXPECT_EQ(ind.Alignment, raLeft);
  // Indents and tabs stay in twips, as the source spells them. The negative first indent is
  // relative to the left one, so the first line starts at 720 - 360 = 360.
  EXPECT_EQ(ind.FirstIndent, -360);
  EXPECT_EQ(ind.LeftIndent, 720);
  EXPECT_EQ(ind.RightIndent, 240);
  EXPECT_EQ(ind.Tabs, (std::vector<Integer>{1440, 2880}));
  // Paragraph properties last until \pard.
  EXPECT_EQ(doc.Paragraphs[4].Format.LeftIndent, 720);
}

TEST(RtfReaderTest, BulletsFromOldAndNewListSyntax) {
  const TRtfDocument doc =
      ReadRtf(R"({\rtf1{\fonttbl{\f0 Arial;}{\f1\fcharset2 Symbol;}})"
              R"(\pard{\pntext\f1\'B7\tab}{\*\pn\pnlvlblt\pnf1\pnindent0{\pntxtb\'B7}}\fi-200\li200 one\par)"
              R"({\pntext\f1\'B7\tab}two\par)"
              R"(\pard plain\par)"
              R"(\pard\plain{\listtext\pard\plain \u8226\'95\tab}\ls1 three\par)"
              R"(\pard four\par})");
  // The bullet characters and the tabs after them are taken out of the text and show up just as
  // the paragraph's Bullet flag.
  ASSERT_EQ(StringToUtf8(doc.PlainText()), "one\ntwo\nplain\nthree\nfour");
  EXPECT_TRUE(doc.Paragraphs[0].Format.Bullet);
  // This paragraph has no \pn group of its own and no \pard before it; its \pntext is all it
  // brings.
  EXPECT_TRUE(doc.Paragraphs[1].Format.Bullet);
  // \pard ends the list, or the flag would carry on from the paragraph before.
  EXPECT_FALSE(doc.Paragraphs[2].Format.Bullet);
  // The newer syntax is recognised by the bullet in \listtext. No list table is needed for \ls1.
  EXPECT_TRUE(doc.Paragraphs[3].Format.Bullet);
  EXPECT_FALSE(doc.Paragraphs[4].Format.Bullet);
}

TEST(RtfReaderTest, DetectsRtf) {
  EXPECT_TRUE(IsRtfData("{\\rtf1 x}"));
  EXPECT_TRUE(IsRtfData("{urtf1 x}"));
  EXPECT_TRUE(IsRtfData("{\\urtf1 x}"));
  EXPECT_EQ(StringToUtf8(ReadRtf("{\\urtf1\\ansi \\'cf\\'f0\\u1080?}").PlainText()), "При");
  // The header has to start at the first byte, in lower case and complete: a leading space, "RTF"
  // or a cut "{\rt" all make it plain text.
  EXPECT_FALSE(IsRtfData(" {\\rtf1 x}"));
  EXPECT_FALSE(IsRtfData("{\\RTF1"));
  EXPECT_FALSE(IsRtfData("{\\rt"));
}

TEST(RtfReaderTest, EveryPrefixOfADocumentReadsWithoutFailing) {
  const std::string rtf =
      R"({\rtf1\ansi\ansicpg1251\deff0{\fonttbl{\f0\fcharset204 Arial;}}{\colortbl ;\red255\green0\blue0;})"
      R"(\pard\qc{\b\cf1 \'cf\'f0\u1080?\'e2\'e5\'f2}\par{\*\x y}\trowd a\cell b\cell\row\bin2 zz})";
  // Cutting after each byte in turn ends the input inside control words, hex escapes, open groups,
  // the table and the \bin data. The bound includes the full length, so the complete document is
  // read as well.
  for (size_t n = 0; n <= rtf.size(); ++n) {
    const TRtfDocument doc = ReadRtf(std::string_view(rtf).substr(0, n));
    EXPECT_FALSE(doc.Paragraphs.empty()) << n;
  }
  // The starred group and the two bytes after \bin2 leave no trace, and the row's end adds no
  // empty paragraph.
  EXPECT_EQ(StringToUtf8(ReadRtf(rtf).PlainText()), "Привет\na\tb");
}

TEST(RtfWriterTest, WrittenDocumentsReadBackTheSame) {
  TRtfDocument doc;
  TRtfParagraph p1;
  p1.Format.Alignment = raCenter;
  TRtfCharFormat bold;
  bold.FontName = u"Arial";
  bold.HalfPoints = 24;
  bold.Style = TFontStyles{fsBold};
  bold.Charset = 204;
  // Takes over the font, size and charset of the bold run, so the two runs differ in style and
  // colours alone.
  TRtfCharFormat red = bold;
  red.Style = TFontStyles{fsItalic, fsUnderline, fsStrikeOut};
  red.Color = static_cast<TColor>(0x0000FF);
  red.BackColor = static_cast<TColor>(0x00FFFF);
  TRtfCharFormat mono;
  mono.FontName = u"Courier New";
  mono.HalfPoints = 18;
  mono.Pitch = fpFixed;
  mono.Charset = 204;
  // The braces and the backslash are syntax in RTF, so they come back intact only if the writer
  // escapes them.
  p1.Runs = {{u"Привет, ", bold}, {u"мир {x} \\ y", red}};
  TRtfParagraph p2;
  p2.Format.Alignment = raRight;
  p2.Format.FirstIndent = -360;
  p2.Format.LeftIndent = 720;
  p2.Format.RightIndent = 100;
  p2.Format.Tabs = {1000, 2000};
  p2.Runs = {{u"a\tb\u2028c € 中文 \U0001F600", mono}};
  // An empty paragraph has no runs to write, so its paragraph end alone must keep it in place.
  TRtfParagraph p3;  // an empty paragraph in the middle
  TRtfParagraph p4;
  p4.Format.Bullet = true;
  p4.Format.Alignment = raJustify;
  p4.Runs = {{u"item", mono}};
  doc.Paragraphs = {p1, p2, p3, p4};

  const std::string rtf = WriteRtf(doc);
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1251", 0), 0u);
  // Cyrillic goes as windows-1251 bytes, what the code page lacks as \u.
  EXPECT_NE(rtf.find("\\'cf\\'f0\\'e8"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\u20013?"), std::string::npos) << rtf;
  // The loop variable is unsigned on purpose: as a signed char, a byte from 0x80 up would be
  // negative and pass the comparison. Pure ASCII output keeps the file independent of the code
  // page it is read in.
  for (unsigned char c : rtf) EXPECT_LT(c, 0x80);

  const TRtfDocument back = ReadRtf(rtf);
  ASSERT_EQ(back.Paragraphs.size(), doc.Paragraphs.size());
  EXPECT_EQ(StringToUtf8(back.PlainText()), StringToUtf8(doc.PlainText()));
  for (size_t i = 0; i < doc.Paragraphs.size(); ++i) {
    EXPECT_EQ(back.Paragraphs[i].Format, doc.Paragraphs[i].Format) << i;
    // Equal run counts mean that neighbours with different formats were not merged and that no run
    // was split. The check is fatal because the loop below indexes both lists.
    ASSERT_EQ(back.Paragraphs[i].Runs.size(), doc.Paragraphs[i].Runs.size()) << i;
    for (size_t r = 0; r < doc.Paragraphs[i].Runs.size(); ++r) {
      EXPECT_EQ(StringToUtf8(back.Paragraphs[i].Runs[r].Text), StringToUtf8(doc.Paragraphs[i].Runs[r].Text));
      EXPECT_EQ(back.Paragraphs[i].Runs[r].Format, doc.Paragraphs[i].Runs[r].Format) << i << "/" << r;
    }
  }
}

TEST(RtfWriterTest, EmptyDocumentStaysOneEmptyParagraph) {
  // The closing paragraph mark must neither vanish nor leave a second empty paragraph behind it.
  const TRtfDocument back = ReadRtf(WriteRtf(TRtfDocument{{TRtfParagraph()}}));
  ASSERT_EQ(back.Paragraphs.size(), 1u);
  EXPECT_TRUE(back.PlainText().empty());
  // A document read and written again does not grow empty paragraphs.
  const std::string once = WriteRtf(ReadRtf(R"({\rtf1 a\par b\par})"));
  // Compared with the first output and not with the snippet, which spells the same content
  // differently. A paragraph gained on each round would make the second output longer.
  EXPECT_EQ(WriteRtf(ReadRtf(once)), once);
}

}  // namespace
