// Field texts and expressions: masks by field kind (none leaves an old text behind), aggregates per
// group with ResetAfterPrint, and the system data of the run.
#include "platform/classes/Streams.h"
#include "reportlib/output/QRStandardPreview.h"
#include "tests/reportlib/engine/ReportTestSupport.h"

// Runs small reports over rows held in memory and compares the printed texts, in page order, with
// what the records should give. A typical test defines fields, adds rows, opens the dataset, hands
// it to the report, adds bands and calls Prepare, after which the pages can be read. The group
// tests rely on rows already sorted by the group's field. Two tests run no report: one searches a
// metafile whose text record was rewritten by hand, the other only asks controls how they would
// align.
TEST_F(ReportTest, FieldTextFollowsTheRecordForEveryKindWithAMask) {
  Field(u"i", ftInteger);
  Field(u"big", ftLargeint);
  Field(u"f", ftFloat);
  Field(u"b", ftBoolean);
  Field(u"s", ftString, 20);
  Field(u"d", ftDateTime);
  // The large integer does not fit 32 bits. The date counts days from 30 December 1899 with the
  // fraction as time of day, so 45000.5 is noon on 15 March 2023.
  data_->AddRow({7, Variant(Int64(9000000000)), 2.5, true, u"текст", 45000.5});
  // A null under a mask prints as the field shows it, with nothing of the number before.
  data_->AddRow({Variant(), Variant(), Variant(), Variant(), Variant(), Variant()});
  data_->AddRow({8, Variant(Int64(-12)), 0.125, false, u"ещё", 45001.25});
  data_->Open();
  report_->SetDataSet(data_);
  TQRBand* detail = Band(rbDetail, 5);
  struct Case {
    const char16_t* field;
    const char16_t* mask;
  } cases[] = {{u"i", u"#0.00"}, {u"big", u"#0.0"}, {u"f", u"#0.000"},
               {u"b", u"#0"},    {u"s", u"#0"},     {u"d", u"dd.mm.yyyy hh:nn"}};
  std::vector<TQRDBText*> texts;
  for (const Case& c : cases) {
    TQRDBText* t = DBText(detail, c.field, 0, 40);
    t->SetMask(c.mask);
    texts.push_back(t);
  }
  std::vector<std::vector<std::string>> seen;
  // The captions are gathered after each detail band, because the same controls are filled again
  // for the next record.
  detail->AfterPrint = [&](TQRCustomBand*, bool) {
    seen.emplace_back();
    for (TQRDBText* t : texts) seen.back().push_back(U8(t->GetPrintCaption()));
  };
  report_->Prepare();
  // Masks shape numbers and dates only: "#0" leaves the boolean as True and the string as it is.
  // The null row must be blank and not repeat the 7,00 above it.
  const std::vector<std::vector<std::string>> expected = {
      {"7,00", "9000000000,0", "2,500", "True", "текст", "15.03.2023 12:00"},
      {"", "", "", "", "", ""},
      {"8,00", "-12,0", "0,125", "False", "ещё", "16.03.2023 06:00"}};
  EXPECT_EQ(seen, expected);
}

TEST_F(ReportTest, GroupSumsRestartAfterEachFooterAndTheTotalRunsOn) {
  Field(u"kind", ftString, 10);
  Field(u"qty", ftInteger);
  // A group ends when its value changes from one record to the next, so equal kinds have to stand
  // together.
  const std::pair<const char16_t*, int> rows[] = {{u"a", 1}, {u"a", 2}, {u"b", 10}, {u"c", 100}, {u"c", 200}};
  for (const auto& [kind, qty] : rows) data_->AddRow({String(kind), qty});
  data_->Open();
  report_->SetDataSet(data_);
  TQRGroup* group = Group(u"kind", 5);
  DBText(group, u"kind");
  TQRBand* footer = Band(rbGroupFooter, 5);
  group->SetFooterBand(footer);
  TQRExpr* sum = Expr(footer, u"'sum ' + STR(SUM(qty))");
  // Clears the sum once the footer has printed, giving 3, 10, 300; a running sum would show 3, 13,
  // 313. The summary's expression is left without it and reaches 313.
  sum->SetResetAfterPrint(true);
  sum->SetMaster(report_);
  Band(rbDetail, 5);
  TQRExpr* total = Expr(Band(rbSummary, 5), u"'total ' + STR(SUM(qty))");
  total->SetMaster(report_);
  report_->Prepare();
  EXPECT_EQ(Flat(Pages()),
            (std::vector<std::string>{"a", "sum 3", "b", "sum 10", "c", "sum 300", "total 313"}));
}

TEST_F(ReportTest, NestedGroupsCloseInnerFirstAndOpenOuterFirst) {
  Field(u"outer", ftString, 10);
  Field(u"inner", ftString, 10);
  // The inner value y is the same in the second and third rows, so only the change of the outer
  // one can close and reopen the inner group there.
  const std::pair<const char16_t*, const char16_t*> rows[] = {{u"A", u"x"}, {u"A", u"y"}, {u"B", u"y"}};
  for (const auto& [o, i] : rows) data_->AddRow({String(o), String(i)});
  data_->Open();
  report_->SetDataSet(data_);
  TQRGroup* outer = Group(u"outer", 5);
  Expr(outer, u"'open ' + outer");
  TQRGroup* inner = Group(u"inner", 5);
  Expr(inner, u"'open ' + inner");
  TQRBand* outerFooter = Band(rbGroupFooter, 5);
  outer->SetFooterBand(outerFooter);
  Expr(outerFooter, u"'close ' + outer");
  TQRBand* innerFooter = Band(rbGroupFooter, 5);
  inner->SetFooterBand(innerFooter);
  Expr(innerFooter, u"'close ' + inner");
  Expr(Band(rbDetail, 5), u"outer + inner");
  report_->Prepare();
  // Footers still show the group that ended: "close A" prints although the record that ended the
  // group belongs to B.
  EXPECT_EQ(Flat(Pages()),
            (std::vector<std::string>{"open A", "open x", "Ax", "close x", "open y", "Ay", "close y",
                                      "close A", "open B", "open y", "By", "close y", "close B"}));
}

TEST_F(ReportTest, SystemDataAndPageNumberConstant) {
  Field(u"n", ftInteger);
  for (int i = 0; i < 3; ++i) data_->AddRow({i});
  data_->Open();
  report_->SetDataSet(data_);
  report_->SetReportTitle(u"Отчёт");
  TQRBand* detail = Band(rbDetail, 5);
  auto* number = Control<TQRSysData>(detail, 0, 0, 30);
  // Detail numbers count from 1, unlike the field n, which starts at 0.
  number->SetData(qrsDetailNo);
  number->SetText(u"№");
  auto* title = Control<TQRSysData>(Band(rbSummary, 5), 0, 0, 30);
  title->SetData(qrsReportTitle);
  Expr(Band(rbPageFooter, 5), u"'стр. ' + STR(PAGENUMBER)");
  report_->Prepare();
  EXPECT_EQ(Flat(Pages()), (std::vector<std::string>{"№1", "№2", "№3", "Отчёт", "стр. 1"}));
}

TEST_F(ReportTest, EmptyDataSetPrintsTheDetailOnceWithPrintIfEmpty) {
  Field(u"n", ftInteger);
  data_->Open();
  report_->SetDataSet(data_);
  Label(Band(rbTitle, 5), u"title");
  Label(Band(rbDetail, 5), u"detail");
  Label(Band(rbSummary, 5), u"summary");
  report_->Prepare();
  EXPECT_EQ(Flat(Pages()), (std::vector<std::string>{"title", "detail", "summary"}));
  // The first run printed without this being set, so printing an empty report is the default.
  // Switched off, the same report gives no pages at all, not even the title.
  report_->SetPrintIfEmpty(false);
  report_->Prepare();
  EXPECT_EQ(report_->GetQRPrinter()->GetPageCount(), 0);
}

TEST(MetafileSearch, NarrowTextRecordsAreReadOneByteACharacter) {
  InitTestApplication();
  TMetafile page;
  page.SetWidth(200);
  page.SetHeight(100);
  {
    // The canvas lives in a block of its own because a metafile receives its drawing when the
    // canvas is destroyed.
    TMetafileCanvas canvas(&page, nullptr);
    canvas.TextOut(10, 10, u"Narrow text");
  }
  // Turn the wide text record into the narrow form in place: one byte a character.
  TBytes bytes = page.GetBytes();
  size_t at = 0;
  bool turned = false;
  // Walks the records one by one. Each starts with 4 bytes of type and 4 of size, so fewer than 8
  // bytes left cannot be a record.
  while (at + 8 <= bytes.size()) {
    auto u32 = [&](size_t o) {
      return Cardinal(bytes[o] | bytes[o + 1] << 8 | bytes[o + 2] << 16 | bytes[o + 3] << 24);
    };
    const Cardinal type = u32(at), size = u32(at + 4);
    if (type == EMR_EXTTEXTOUTW) {
      // In this record the character count is at offset 44 and the text's offset, counted from the
      // start of the record, at 48.
      const Cardinal n = u32(at + 44), off = u32(at + 48);
      // Changing the lowest byte is enough, since both type numbers are below 256.
      bytes[at] = static_cast<Byte>(EMR_EXTTEXTOUTA);
      std::vector<Byte> narrow(n);
      // Keeps the low byte of each two-byte character, which is the whole character for plain
      // ASCII text.
      for (Cardinal i = 0; i < n; ++i) narrow[i] = bytes[at + off + 2 * i];
      // The freed second half is zeroed and the record keeps its size, so the step to the next
      // record and the metafile's total length stay right.
      for (Cardinal i = 0; i < 2 * n; ++i) bytes[at + off + i] = i < n ? narrow[i] : 0;
      turned = true;
    }
    // A size below 8 cannot be valid, and a zero would keep the loop in place for ever.
    if (size < 8) break;
    at += size;
  }
  ASSERT_TRUE(turned);
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  stream.SetPosition(0);
  TMetafile narrow;
  narrow.LoadFromStream(&stream);
  EXPECT_TRUE(MetafileContainsText(u"narrow TEXT", &narrow, false));
  // The last argument asks for matching case, so the same words are no longer found.
  EXPECT_FALSE(MetafileContainsText(u"narrow TEXT", &narrow, true));
  EXPECT_FALSE(MetafileContainsText(u"Nrro", &narrow, false));
}

TEST_F(ReportTest, RightToLeftMirrorsFieldTextsButNotNumbersOrDates) {
  Field(u"n", ftInteger);
  Field(u"s", ftString, 10);
  Field(u"d", ftDate);
  data_->AddRow({5, u"ab", 45000});
  data_->Open();
  report_->SetDataSet(data_);
  TQRBand* detail = Band(rbDetail, 5);
  // The field named "missing" is not in the dataset; with no number or date behind it, the control
  // is mirrored like text.
  struct Case {
    const char16_t* field;
    bool mirrored;
  } cases[] = {{u"n", false}, {u"s", true}, {u"d", false}, {u"missing", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.field));
    TQRDBText* t = DBText(detail, c.field);
    EXPECT_FALSE(t->UseRightToLeftAlignment());
    t->SetBiDiMode(bdRightToLeft);
    EXPECT_EQ(t->UseRightToLeftAlignment(), c.mirrored);
    // This mode leaves the alignment alone, so even the texts that were mirrored above are not
    // mirrored now.
    t->SetBiDiMode(bdRightToLeftNoAlign);
    EXPECT_FALSE(t->UseRightToLeftAlignment());
  }
}
