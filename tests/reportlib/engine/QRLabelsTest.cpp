// Text layout and printing: wrapping keeps every character and ends for any width, line ends make
// paragraphs, and a stretching memo continues on the next pages with nothing lost or repeated.
#include <cstring>
#include <map>

#include "platform/rtl/RtlMath.h"
#include "tests/reportlib/engine/ReportTestSupport.h"

namespace {

String Joined(const TQRFormattedLines* lines) {
  String all;
  for (int i = 0; i < lines->GetCount(); ++i) all += lines->Strings(i);
  return all;
}

String WithoutLineEnds(const String& text) {
  String out;
  for (Char c : text)
    if (c != u'\r' && c != u'\n') out += c;
  return out;
}

String Trimmed(String s) {
  while (!s.empty() && s.back() == u' ') s.pop_back();
  return s;
}

// The text alignment in force at each text record of the page, in drawing order.
std::vector<Cardinal> TextAligns(const TMetafile* page) {
  std::vector<Cardinal> out;
  Cardinal align = 0;
  EnumEnhMetaFile(page, [&](const TEnhMetaRecord& r) {
    if (r.Type == EMR_SETTEXTALIGN) std::memcpy(&align, r.Data + 8, sizeof align);
    if (r.Type == EMR_EXTTEXTOUTW) out.push_back(align);
    return true;
  });
  return out;
}

}  // namespace

TEST_F(ReportTest, MemoWrapKeepsEveryCharacterAndEndsForAnyWidth) {
  TQRBand* band = Band(rbDetail, 10);
  const String texts[] = {
      u"Короткий текст",
      u"Длинный текст из многих слов, которые должны переноситься на следующие строки без потерь",
      u"Сверхдлинноесловокотороененаходитместаниводнойстроке и потом ещё слова",
      u"пере-нос по-де-фи-сам и пробелам",
      u"первая строка\r\nвторая строка\r\n\r\nчетвёртая",
      u"lone\nfeeds\nare\nignored",
      u"   ведущие и хвостовые пробелы   ",
      u"Ш",
  };
  const Extended widths[] = {0, 0.3, 2, 10, 35, 120};
  for (const String& text : texts) {
    for (Extended width : widths) {
      auto* memo = Control<TQRMemo>(band, 0, 0, width);
      memo->GetLines()->SetText(text);
      memo->BuildFormattedLines();
      const TQRFormattedLines* lines = memo->GetFormattedLines();
      const std::string where = U8(text) + " at " + std::to_string(width) + " mm";
      EXPECT_EQ(U8(Joined(lines)), U8(WithoutLineEnds(text))) << where;
      const Integer pixels = static_cast<Integer>(Round(width * 10 * 96 / 254));
      for (int i = 0; i < lines->GetCount(); ++i) {
        const String line = Trimmed(lines->Strings(i));
        if (line.size() > 1) {
          EXPECT_LE(report_->TextWidth(memo->GetFont(), line), pixels) << where << ", line " << U8(line);
        }
      }
      delete memo;
    }
  }
}

// The width bound a label trusts to keep a text on one line: never below the measured width, at most
// a pixel a character above it, the same whether the characters were met before or not.
TEST_F(ReportTest, TextWidthBoundHoldsTheMeasuredWidth) {
  TFont* font = report_->GetFont();
  const String texts[] = {String(),       u"W", u"Изделие 4999", u"1249,750", u"iiiiiiiiiiWWWWWWWWWW",
                          u"Ж ж Щ щ — «»"};
  std::vector<Integer> first;
  for (const String& text : texts) first.push_back(report_->TextWidthBound(font, text));
  for (size_t i = 0; i < std::size(texts); ++i) {
    const String& text = texts[i];
    const Integer width = report_->TextWidth(font, text);
    const Integer bound = report_->TextWidthBound(font, text);
    EXPECT_EQ(bound, first[i]) << U8(text);
    EXPECT_GE(bound, width) << U8(text);
    EXPECT_LE(bound, width + static_cast<Integer>(text.size()) + 1) << U8(text);
  }
}

TEST_F(ReportTest, LineEndsMakeParagraphsByWrapStyle) {
  TQRBand* band = Band(rbDetail, 10);
  const String breaks = u"один\r\nдва\r\n\r\nчетыре";
  // Other control characters (a tab, a form feed) are no line ends.
  const String controls = u"номер\tмасса\f";
  struct Case {
    TWrapStyle style;
    bool autoSize;
    const String& caption;
    int lines;
  } cases[] = {{BreakOnSpaces, false, breaks, 4},   {BreakAnywhere, false, breaks, 3},
               {BreakOnSpaces, true, breaks, 4},    {BreakOnSpaces, false, controls, 1},
               {BreakAnywhere, false, controls, 1}, {BreakOnSpaces, true, controls, 1}};
  for (const Case& c : cases) {
    auto* label = Control<TQRLabel>(band, 0, 0, 100);
    label->SetAutoSize(c.autoSize);
    label->SetWrapStyle(c.style);
    label->SetCaption(c.caption);
    EXPECT_EQ(label->GetFormattedLines()->GetCount(), c.lines) << c.style << " " << c.autoSize;
    EXPECT_EQ(U8(Joined(label->GetFormattedLines())), U8(WithoutLineEnds(c.caption)));
    delete label;
  }
}

TEST_F(ReportTest, StretchingMemoContinuesOnNextPagesWithEveryLineOnce) {
  IdRows(1);
  TQRBand* detail = Band(rbDetail, 5);
  auto* memo = Control<TQRMemo>(detail, 0, 0, 150);
  memo->SetAutoStretch(true);
  String text;
  for (int i = 1; i <= 180; ++i) text += u"Строка " + IntToStr(i) + u"\r\n";
  memo->GetLines()->SetText(text);
  Label(Band(rbSummary, 5), u"Конец");
  report_->Prepare();
  const auto pages = Pages();
  ASSERT_GE(pages.size(), 3u);
  std::vector<std::string> expected;
  for (int i = 1; i <= 180; ++i) expected.push_back("Строка " + std::to_string(i));
  expected.push_back("Конец");
  std::vector<std::string> printed;
  for (const auto& page : pages)
    for (const TPageText& t : page) printed.push_back(t.Text);
  EXPECT_EQ(printed, expected);
}

// A band stretched by several controls takes the longest of them, whichever prints last, and the
// next band starts below it.
TEST_F(ReportTest, BandStretchedByTwoMemosEndsBelowTheLongerOne) {
  IdRows(2);
  TQRBand* detail = Band(rbDetail, 5);
  const String texts[] = {u"a1\r\na2\r\na3\r\na4", u"b1\r\nb2"};
  for (int i = 0; i < 2; ++i) {
    auto* memo = Control<TQRMemo>(detail, i * 70, 0, 60);
    memo->SetAutoStretch(true);
    memo->GetLines()->SetText(texts[i]);
  }
  report_->Prepare();
  const auto pages = Pages();
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].size(), 12u);
  const std::vector<TPageText>& texts0 = pages[0];
  EXPECT_EQ(texts0[3].Text, "a4");
  EXPECT_EQ(texts0[6].Text, "a1");
  EXPECT_GT(texts0[6].Y, texts0[3].Y);
}

TEST_F(ReportTest, NonStretchingLabelPrintsWhatFitsAndFinishes) {
  IdRows(1);
  TQRBand* detail = Band(rbDetail, 10);
  auto* memo = Control<TQRMemo>(detail, 0, 0, 150);
  memo->GetSize()->SetHeight(9);
  memo->GetLines()->SetText(u"a\r\nb\r\nc\r\nd\r\ne\r\nf");
  report_->Prepare();
  const auto pages = Pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(Flat(pages), (std::vector<std::string>{"a", "b"}));
}

// A line is drawn from the text's left edge, its centre or its right edge as it is aligned; a text
// that fits its width to the value it prints keeps that edge or centre where it was.
TEST_F(ReportTest, AlignedLinesStartAtTheirEdgeOrCentreWithOrWithoutAutoSize) {
  Field(u"name", ftString, 20);
  data_->AddRow({u"Текст"});
  data_->Open();
  report_->SetDataSet(data_);
  const TAlignment alignments[] = {taLeftJustify, taCenter, taRightJustify};
  TQRBand* detail = Band(rbDetail, 60);
  for (int autoSize = 0; autoSize < 2; ++autoSize)
    for (int i = 0; i < 3; ++i) {
      auto* t = Control<TQRDBText>(detail, 10, (autoSize * 3 + i) * 8, 60);
      t->SetDataSet(data_);
      t->SetDataField(u"name");
      t->SetAlignment(alignments[i]);
      t->SetAutoSize(autoSize == 1);
    }
  report_->Prepare();
  const auto pages = Pages();
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].size(), 6u);
  std::vector<Integer> x;
  for (const TPageText& t : pages[0]) x.push_back(t.X);
  const Integer left = x[0], width = x[2] - x[0];
  EXPECT_GT(width, 0);
  EXPECT_NEAR(x[1], left + width / 2.0, 1);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[3 + i], x[i], 1) << "alignment " << i;
}

// A frame moves the text in by its width on the framed sides; a one-line text sits at the middle or
// the bottom of its height as it is aligned; an OnPrint handler's value is printed, and the caption
// is the label's own again after the print.
TEST_F(ReportTest, LabelTextKeepsInsideItsFrameFollowsItsVerticalAlignmentAndPrintsOnPrintValue) {
  IdRows(1);
  TQRBand* detail = Band(rbDetail, 20);
  Label(detail, u"A", 0, 60);
  Label(detail, u"B", 70, 60);
  TQRLabel* framed = Label(detail, u"C", 70, 60);
  framed->GetFrame()->SetWidth(4);
  framed->GetFrame()->SetDrawLeft(true);
  framed->GetFrame()->SetDrawTop(true);
  for (TTextLayout layout : {tlCenter, tlBottom}) {
    TQRLabel* aligned = Label(detail, layout == tlCenter ? u"D" : u"E", 140, 60);
    aligned->GetSize()->SetHeight(15);
    aligned->SetVerticalAlignment(layout);
  }
  TQRLabel* handled = Label(detail, u"F", 0, 60);
  handled->OnPrint = [](TObject*, String& value) { value = u"F2"; };
  report_->Prepare();
  const auto pages = Pages();
  ASSERT_EQ(pages.size(), 1u);
  std::map<std::string, TPageText> at;
  for (const TPageText& t : pages[0]) at[t.Text] = t;
  ASSERT_EQ(at.size(), 6u);
  ASSERT_TRUE(at.count("F2"));
  EXPECT_EQ(handled->GetPrintCaption(), u"F");
  const Integer insetX = at["C"].X - at["B"].X, insetY = at["C"].Y - at["A"].Y;
  EXPECT_GT(insetX, 0);
  EXPECT_NEAR(insetX, insetY, 1);
  const Integer middle = at["D"].Y - at["A"].Y, bottom = at["E"].Y - at["A"].Y;
  EXPECT_GT(middle, 0);
  EXPECT_NEAR(bottom, 2 * middle, 1);
  EXPECT_EQ(at["F2"].Y, at["A"].Y);
}

// A label prints a line that fits on its own, short way, and takes the full way for the rest: a text
// that wraps and stretches the band, an empty one. Whichever way a record took, its lines start at
// the same place for the alignment, follow each other down the page and none is lost.
TEST_F(ReportTest, OneLineAndWrappedRecordsOfALabelLineUpWhateverTheAlignment) {
  Field(u"name", ftString, 80);
  const String texts[] = {u"Короткий", u"Первая половина строки вторая половина строки", String(), u"Ещё"};
  for (const String& text : texts) data_->AddRow({text});
  data_->Open();
  report_->SetDataSet(data_);
  TQRBand* detail = Band(rbDetail, 5);
  TQRDBText* label = DBText(detail, u"name", 10, 40);
  label->SetAutoStretch(true);
  struct Case {
    TAlignment alignment;
    bool transparent;
    Cardinal textAlign;
  } cases[] = {{taLeftJustify, false, TA_LEFT | TA_TOP},
               {taCenter, false, TA_CENTER | TA_TOP},
               {taRightJustify, false, TA_RIGHT | TA_TOP},
               {taRightJustify, true, TA_RIGHT | TA_TOP}};
  for (const Case& c : cases) {
    label->SetAlignment(c.alignment);
    label->SetTransparent(c.transparent);
    report_->Prepare();
    const auto pages = Pages();
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<TPageText>& lines = pages[0];
    const std::vector<Cardinal> aligns = TextAligns(report_->GetQRPrinter()->GetPage(1).get());
    const std::string where =
        "alignment " + std::to_string(c.alignment) + (c.transparent ? ", transparent" : "");
    ASSERT_GE(lines.size(), 4u) << where;
    std::string all;
    for (size_t i = 0; i < lines.size(); ++i) {
      all += lines[i].Text;
      EXPECT_EQ(lines[i].X, lines[0].X) << where << ", line " << i;
      EXPECT_EQ(aligns.at(i), c.textAlign) << where << ", line " << i;
      if (i > 0) {
        EXPECT_GT(lines[i].Y, lines[i - 1].Y) << where << ", line " << i;
      }
    }
    EXPECT_EQ(lines.front().Text, "Короткий") << where;
    EXPECT_EQ(lines.back().Text, "Ещё") << where;
    EXPECT_EQ(all, U8(texts[0] + texts[1] + texts[3])) << where;
  }
}
