// Imports and the clipboard: text with every kind of line end, exact lookups, the binary grid data
// between two grids and its damaged blocks, delete and cut of selections.
#include "gridlib/base/GridLibLangConsts.h"
#include "platform/controls/Dialogs.h"
#include "platform/rtl/AnsiString.h"
#include "tests/gridlib/exchange/ExchangeTestSupport.h"

namespace {

// Walks the whole data set from the first record and turns the named fields into text, one inner
// vector for each record. A null becomes "<null>", which keeps it apart from an empty string;
// several tests below depend on that difference. The loop leaves the data set at its end, so the
// bookmark taken beforehand puts the cursor back on the record the caller had chosen.
std::vector<std::vector<String>> Rows(TDataSet* ds, std::initializer_list<const Char*> fields) {
  std::vector<std::vector<String>> rows;
  const TBookmark keep = ds->GetBookmark();
  for (ds->First(); !ds->Eof(); ds->Next()) {
    std::vector<String> row;
    for (const Char* f : fields)
      row.push_back(ds->FieldByName(f)->GetIsNull() ? u"<null>" : ds->FieldByName(f)->GetAsString());
    rows.push_back(row);
  }
  ds->GotoBookmark(keep);
  return rows;
}

// Feeds the text to the Unicode importer as its raw UTF-16 bytes, with no byte order mark and no
// terminator added. The end pointer is computed in characters before the cast, so three characters
// give six bytes. The import starts at the grid's current cell, so callers set the record and the
// column first.
void ImportText(TCustomDBGridEh* grid, const String& text) {
  TBytesStream stream(TBytes(reinterpret_cast<const Byte*>(text.data()),
                             reinterpret_cast<const Byte*>(text.data() + text.size())));
  ImportGridFromStream([] { return std::unique_ptr<TDBGridEhImport>(new TDBGridEhImportAsUnicodeText); },
                       grid, &stream, false);
}

// Replaces the dialogs with a hook that keeps each question's text in questions_ and answers with
// answer_, so no test waits for a user. The hook captures this, so TearDown has to put the
// previous one back before the fixture goes away.
class ImportTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    previous_ = SetDialogHook([this](const TDialogRequest& r) {
      questions_.push_back(r.Text);
      return TDialogAnswer::Button(answer_);
    });
  }
  void TearDown() override { SetDialogHook(previous_); }
  TDialogHook previous_;
  std::vector<String> questions_;
  Integer answer_ = mrOk;
};

// The import starts at column 1 of the first record, so each line's fields go to NAME and PRICE. A
// line end after the last line must not begin another line: that line would turn the third
// record's NAME from null into an empty string, as the empty line of the last case does to the
// second record. That same empty line has a single field, so the PRICE beside it keeps its 3,25.
TEST_F(ImportTest, PastedLinesEndAtCrLfLfOrCrAndFillFromTheCurrentCell) {
  const struct {
    const char* text;
    std::vector<std::vector<String>> names;  // NAME, PRICE of the four records afterwards
  } cases[] = {
      {"а\t1\r\nб\t2\r\n", {{u"а", u"1"}, {u"б", u"2"}, {u"<null>", u"<null>"}, {u"Шайба", u"1000,75"}}},
      {"а\t1\nб\t2", {{u"а", u"1"}, {u"б", u"2"}, {u"<null>", u"<null>"}, {u"Шайба", u"1000,75"}}},
      {"а\t1\rб\t2\r", {{u"а", u"1"}, {u"б", u"2"}, {u"<null>", u"<null>"}, {u"Шайба", u"1000,75"}}},
      // Empty fields and an empty line; "abc" into a number column is no number.
      {"\t5\n\nв\tabc", {{u"", u"5"}, {u"", u"3,25"}, {u"в", u"<null>"}, {u"Шайба", u"1000,75"}}},
  };
  for (const auto& c : cases) {
    // Each case starts from freshly filled records, otherwise it would see the values pasted by
    // the case before.
    data_->Close();
    data_->ClearRows();
    FillGoods(data_);
    data_->Open();
    grid_->SetSelectedIndex(1);
    data_->First();
    ImportText(grid_, Utf8ToString(c.text));
    // The import may leave the last record it touched in edit state; posting it completes the
    // change before the records are read.
    if (data_->GetState() != dsBrowse) data_->Post();
    EXPECT_EQ(Rows(data_, {u"NAME", u"PRICE"}), c.names) << c.text;
  }
}

// Both imports start on the last of four records, so their first line overwrites that record.
// Without alopAppendEh the line with 50 is dropped and the count stays 4. With it, 60 replaces
// record 4, while 70 and 80 become records 5 and 6.
TEST_F(ImportTest, LinesBeyondTheLastRecordAreAppendedOnlyWhereTheGridAllows) {
  data_->Last();
  grid_->SetSelectedIndex(0);
  grid_->SetAllowedOperations(grid_->GetAllowedOperations() - TDBGridEhAllowedOperations{alopAppendEh});
  ImportText(grid_, u"40\tконец\n50\tлишнее\n");
  EXPECT_EQ(data_->RecordCount(), 4);
  EXPECT_EQ(Rows(data_, {u"ID", u"NAME"}).back(), (std::vector<String>{u"40", u"конец"}));
  grid_->SetAllowedOperations(grid_->GetAllowedOperations() + TDBGridEhAllowedOperations{alopAppendEh});
  data_->Last();
  ImportText(grid_, u"60\tа\n70\tб\n80\tв");
  EXPECT_EQ(data_->RecordCount(), 6);
  const auto rows = Rows(data_, {u"ID", u"NAME"});
  EXPECT_EQ(rows[3], (std::vector<String>{u"60", u"а"}));
  EXPECT_EQ(rows[5], (std::vector<String>{u"80", u"в"}));
}

// "Петрова" stands before "Петров", so a search by prefix would find key 7 first; the expected key
// is 8. The second line differs only in case and the third is only the beginning of a name, so
// both leave PID null.
TEST_F(ImportTest, LookupPasteTakesOnlyTheExactName) {
  auto* people = new TTestDataSet(form_.get());
  people->GetFieldDefs()->Add(u"PID", ftInteger, 0, false);
  people->GetFieldDefs()->Add(u"FIO", ftString, 30, false);
  people->AddRow({7, u"Петрова"});
  people->AddRow({8, u"Петров"});
  people->Open();
  auto* orders = new TTestDataSet(form_.get());
  orders->GetFieldDefs()->Add(u"N", ftInteger, 0, false);
  orders->GetFieldDefs()->Add(u"PID", ftInteger, 0, false);
  orders->AddRow({1, Variant::Null()});
  orders->AddRow({2, Variant::Null()});
  orders->AddRow({3, Variant::Null()});
  for (const Char* name : {u"N", u"PID"}) {
    TFieldDef* def = orders->GetFieldDefs()->Find(name);
    def->CreateField(orders);
  }
  // WHO stores nothing itself: it shows the FIO of the person whose PID equals the order's PID. A
  // name pasted into it therefore has to arrive as a key in PID, which is the field the test reads
  // back.
  auto* lookup = new TStringField(orders);
  lookup->SetFieldName(u"WHO");
  lookup->SetFieldKind(fkLookup);
  lookup->SetLookupDataSet(people);
  lookup->SetKeyFields(u"PID");
  lookup->SetLookupKeyFields(u"PID");
  lookup->SetLookupResultField(u"FIO");
  lookup->SetSize(30);
  lookup->SetDataSet(orders);
  orders->Open();
  TDBGridEh* grid = ShowGrid(orders, alBottom);
  // Column 2 is WHO, after N and PID.
  grid->SetSelectedIndex(2);
  ImportText(grid, u"Петров\nпетров\nПетр");
  EXPECT_EQ(Rows(orders, {u"PID"}), (std::vector<std::vector<String>>{{u"8"}, {u"<null>"}, {u"<null>"}}));
}

TEST_F(ImportTest, BinaryGridDataCarriesTypedValuesIntoASecondGrid) {
  auto* target = new TTestDataSet(form_.get());
  for (const auto& [name, type] : std::vector<std::pair<const Char*, TFieldType>>{{u"ID", ftInteger},
                                                                                  {u"NAME", ftWideString},
                                                                                  {u"PRICE", ftFloat},
                                                                                  {u"TM", ftTime},
                                                                                  {u"DAY", ftDateTime}})
    target->GetFieldDefs()->Add(name, type, type == ftWideString ? 40 : 0, false);
  // The target gets as many records as the source, filled with values the source does not have. A
  // null NAME that failed to travel would be seen as a leftover "x".
  for (int i = 0; i < 4; ++i) target->AddRow({0, u"x", 0.0, Variant::Null(), Variant::Null()});
  target->Open();
  TDBGridEh* second = ShowGrid(target, alBottom);
  data_->Edit();
  // Japanese and Cyrillic in one text cannot pass through a Cyrillic code page such as 1251, so
  // any format that narrowed the text to it would lose characters.
  data_->FieldByName(u"NAME")->SetAsString(u"日本 и Россия");
  data_->Post();
  grid_->GetSelection()->SelectAll();
  CopyGridToClipboard(grid_, false);
  for (TClipboardFormat f : {CF_TEXT, CF_UNICODETEXT, CsvClipboardFormat(), RTFClipboardFormat(),
                             VCLDBIFClipboardFormat(), XMLSpreadsheetClipboardFormat()})
    EXPECT_TRUE(Clipboard()->HasFormat(f)) << f;
  // The CSV that other programs read is UTF-8.
  const TBytes csv = Clipboard()->GetAsHandle(CsvClipboardFormat());
  EXPECT_NE(std::string(csv.begin(), csv.end()).find("\"日本 и Россия\""), std::string::npos);

  target->First();
  second->SetSelectedIndex(0);
  PasteGridFromClipboard(second, false);
  EXPECT_EQ(Rows(target, {u"ID", u"NAME", u"PRICE", u"TM", u"DAY"}),
            Rows(data_, {u"ID", u"NAME", u"PRICE", u"TM", u"DAY"}));
  target->First();
  // Compares DAY as a number as well, because the comparison above sees only what GetAsString
  // shows. The target's first record corresponds to the source record with ID 1.
  EXPECT_EQ(target->FieldByName(u"DAY")->GetAsDateTime(), data_->Lookup(u"ID", 1, u"DAY").AsDouble());
}

// A stream goes on the clipboard whole, zero bytes included, and reading a format appends its data.
TEST_F(ImportTest, StreamsGoOnTheClipboardWholeAndAreReadBackAppended) {
  const auto bytes = [](TMemoryStream& m) {
    return std::string(static_cast<const char*>(m.GetMemory()), static_cast<size_t>(m.GetSize()));
  };
  // Emptying the clipboard first means that CSV is the only format on it later, so the RTF read
  // below finds nothing.
  Clipboard()->Clear();
  TMemoryStream put, got;
  put.WriteBuffer("a\0b\0", 4);
  PutStreamOnClipboard(CsvClipboardFormat(), &put);
  // These two bytes are already in the stream and must survive. CSV adds four bytes after them and
  // the absent RTF adds none, which makes six.
  got.WriteBuffer("xy", 2);
  GetClipboardToStream(CsvClipboardFormat(), &got);
  GetClipboardToStream(RTFClipboardFormat(), &got);
  EXPECT_EQ(bytes(got), std::string("xya\0b\0", 6));
}

TEST_F(ImportTest, DamagedBinaryBlocksAreRefusedBeforeAnyRecordChanges) {
  // Builds a block with a valid head for two columns: signature, the count 2 in four little-endian
  // bytes, and two bytes for each column. The tail holds the tagged values, so a case can damage
  // just those.
  auto block = [](std::initializer_list<int> tail) {
    std::string b = "VCLDBIF\x01";
    // The length is given because a string built from the bare literal would end at its first zero
    // byte.
    b += std::string("\x02\x00\x00\x00", 4);
    b += std::string("\x01\x00\x01\x00", 4);
    for (int v : tail) b += static_cast<char>(v);
    return b;
  };
  // In the tails, tag 3 introduces a four-byte integer, 2 is a null and 0 ends the data. Most
  // tails begin with a complete integer 9 and break only after it. An importer that stored values
  // while reading would already have put 9 into the first record's ID, so the whole block has to
  // be checked before anything is written.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"short header", "VCLDBI"},
      {"signature", "VCLDBJ\x01" + std::string("\x00\x00\x00\x00\x00", 5)},
      {"descriptor count beyond the block", std::string("VCLDBIF\x01\xFF\xFF\xFF\x7F", 12)},
      {"negative count", std::string("VCLDBIF\x01\xFF\xFF\xFF\xFF", 12)},
      {"text longer than the block", block({3, 9, 0, 0, 0, 5, 0xFF, 0xFF, 0xFF, 0x7F, 'a'})},
      {"negative text length", block({3, 9, 0, 0, 0, 7, 0xFE, 0xFF, 0xFF, 0xFF})},
      {"cut integer", block({3, 9, 0})},
      {"unknown tag", block({3, 9, 0, 0, 0, 9})},
      {"no end tag", block({3, 9, 0, 0, 0, 2})},
  };
  const auto before = Rows(data_, {u"ID", u"NAME"});
  for (const auto& c : cases) {
    data_->First();
    grid_->SetSelectedIndex(0);
    TBytesStream stream(TBytes(c.bytes.begin(), c.bytes.end()));
    try {
      ImportGridFromStream([] { return std::unique_ptr<TDBGridEhImport>(new TDBGridEhImportAsVCLDBIF); },
                           grid_, &stream, false);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(u"Неверный формат VCLDBIF"), String::npos) << c.what;
    }
    // A refused block must not leave the record in edit state either.
    EXPECT_EQ(data_->GetState(), dsBrowse) << c.what;
    EXPECT_EQ(Rows(data_, {u"ID", u"NAME"}), before) << c.what;
  }
  // Two integers and a null: the bytes of the format exactly.
  auto* ints = new TTestDataSet(form_.get());
  for (const Char* n : {u"A", u"B", u"C"}) ints->GetFieldDefs()->Add(n, ftInteger, 0, false);
  ints->AddRow({5, -2, Variant::Null()});
  ints->Open();
  TDBGridEh* grid = ShowGrid(ints, alBottom);
  grid->GetSelection()->SelectAll();
  // The count 3 takes four bytes and the columns two bytes each. Then come tag 3 with 5, tag 3
  // with -2 (FE FF FF FF), tag 2 for the null and tag 0 as the end: 8 + 4 + 6 + 5 + 5 + 1 + 1 = 30
  // bytes.
  EXPECT_EQ(Export<TDBGridEhExportAsVCLDBIF>(grid),
            std::string("VCLDBIF\x01\x03\x00\x00\x00\x01\x00\x01\x00\x01\x00"
                        "\x03\x05\x00\x00\x00\x03\xFE\xFF\xFF\xFF\x02\x00",
                        30));
}

TEST_F(ImportTest, DeleteClearsBlocksRemovesRowsAndSaysHowFarAFailureGot) {
  grid_->SetDBOptions(grid_->GetDBOptions() + TDBGridOptions{dgConfirmDelete});
  // A block is cleared, records stay; the question names cells.
  SelectBlock(grid_, 1, 2, 1, 2);
  DeleteGridSelection(grid_, false);
  // ASSERT rather than EXPECT, because the next check reads questions_[0].
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0], GetGridLibLanguageConsts()->GetClearSelectedCells());
  EXPECT_EQ(Rows(data_, {u"ID", u"NAME", u"PRICE"}),
            (std::vector<std::vector<String>>{{u"1", u"<null>", u"<null>"},
                                              {u"2", u"<null>", u"<null>"},
                                              {u"3", u"<null>", u"<null>"},
                                              {u"4", u"Шайба", u"1000,75"}}));
  // Whole columns are cleared without a question.
  questions_.clear();
  grid_->GetSelection()->GetColumns()->Select(grid_->GetColumns()->GetColumn(0), false);
  DeleteGridSelection(grid_, false);
  EXPECT_TRUE(questions_.empty());
  EXPECT_EQ(Rows(data_, {u"ID"}), (std::vector<std::vector<String>>(4, {u"<null>"})));
  // Deleting everything stops at a refused record and says how many went.
  int deletes = 0;
  // The handler lets two deletions through and throws on the third, so two of the four records
  // remain. The error that reaches the caller has to carry both the count of deleted records and
  // the handler's own text.
  data_->BeforeDelete = [&deletes](TDataSet*) {
    if (++deletes == 3) throw Exception(u"запись занята");
  };
  try {
    DeleteGridSelection(grid_, true);
    ADD_FAILURE() << "the refused delete passed";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find(u"удалено записей 2"), String::npos) << StringToUtf8(e.Message());
    EXPECT_NE(e.Message().find(u"запись занята"), String::npos);
  }
  EXPECT_EQ(data_->RecordCount(), 2);
}

}  // namespace
