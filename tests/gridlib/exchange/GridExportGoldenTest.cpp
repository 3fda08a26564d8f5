// Every export format over an in-memory table of many field kinds, byte for byte against stored
// documents: the fast paths of the exporters must write exactly what the grid's own texts give.
// KIV_WRITE_GOLDEN=1 rewrites the stored documents after a deliberate change of a format.
#include <cstdlib>
#include <iterator>

#include "gridlib/memtable/MemTableEh.h"
#include "platform/data/Fields.h"
#include "tests/SourceDir.h"
#include "tests/gridlib/exchange/ExchangeTestSupport.h"

namespace {

class ExportGoldenTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    InitializeMemTableEh();
    table_ = new TMemTableEh(form_.get());
    const struct {
      const Char* name;
      TFieldType type;
      Integer size;
    } defs[] = {{u"N", ftInteger, 0},       {u"NAME", ftString, 60},   {u"QTY", ftFloat, 0},
                {u"DAY", ftDate, 0},        {u"AT", ftDateTime, 0},    {u"TM", ftTime, 0},
                {u"OK", ftBoolean, 0},      {u"MONEY", ftCurrency, 0}, {u"BIG", ftLargeint, 0},
                {u"NOTE", ftWideString, 40}};
    for (const auto& d : defs) table_->GetFieldDefs()->Add(d.name, d.type, d.size);
    table_->CreateDataSet();
    const std::vector<std::vector<Variant>> rows = {
        {1, u"Болт М8", 12.5, Variant::FromDate(EncodeDate(2024, 1, 1)),
         Variant::FromDate(EncodeDateTime(2024, 3, 5, 14, 7, 9, 120)),
         Variant::FromDate(EncodeTime(8, 30, 0, 0)), true, 1234.5,
         Variant(static_cast<Int64>(9007199254740993LL)), u"партия 1"},
        {-20, u"Гайка \"стальная\"; <М8> & Co", 0.1, Variant::FromDate(EncodeDate(1999, 12, 31)),
         Variant::FromDate(EncodeDate(1890, 1, 1)), Variant::FromDate(EncodeTime(23, 59, 59, 999)), false,
         -0.01, Variant(static_cast<Int64>(-5)), u"строка\r\nвторая\tтаб"},
        {3, Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(),
         Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null()},
        {2147483647, u"{скобки} \\ слеш €", 1.5e13, Variant::FromDate(EncodeDate(2025, 12, 31)),
         Variant::FromDate(EncodeDateTime(2025, 6, 30, 0, 0, 0, 0)),
         Variant::FromDate(EncodeTime(0, 0, 1, 0)), true, 1e12, Variant(static_cast<Int64>(0)), u""},
        {0, u"x", 1.0 / 3.0, Variant::FromDate(EncodeDate(2000, 2, 29)),
         Variant::FromDate(EncodeDateTime(2000, 2, 29, 12, 0, 0, 5)),
         Variant::FromDate(EncodeTime(12, 0, 0, 0)), false, 123456789.125, Variant(static_cast<Int64>(1)),
         u"звонок\x07 \U0001F600 \xD800!"},
        {7, u"1234567.891", -2.5e-7, Variant::FromDate(EncodeDate(1900, 1, 1)),
         Variant::FromDate(EncodeDateTime(1900, 1, 1, 0, 0, 0, 0)), Variant::FromDate(EncodeTime(1, 2, 3, 4)),
         true, 0.0, Variant(static_cast<Int64>(42)), u"\"\""},
    };
    for (const auto& row : rows) {
      table_->Append();
      for (size_t f = 0; f < row.size(); ++f)
        table_->GetFields()->GetField(static_cast<int>(f))->SetValue(row[f]);
      table_->Post();
    }
    grid_->SetDataSource(nullptr);
    memGrid_ = ShowGrid(table_, alBottom);
    TDBGridColumnsEh* columns = memGrid_->GetColumns();
    // The documents carry the columns' widths; a column's default width follows the face installed, so
    // the widths are set here as a user sizes them.
    const Integer widths[] = {74, 424, 74, 130, 130, 130, 39, 74, 109, 284};
    for (Integer i = 0; i < static_cast<Integer>(std::size(widths)); ++i)
      columns->GetColumn(i)->SetWidth(widths[i]);
    columns->GetColumn(0)->GetFooter()->SetValueType(fvtCount);
    columns->GetColumn(2)->GetFooter()->SetValueType(fvtSum);
    columns->GetColumn(7)->GetFooter()->SetValueType(fvtSum);
    columns->GetColumn(8)->GetFooter()->SetValueType(fvtStaticText);
    columns->GetColumn(8)->GetFooter()->SetValue(u"итого:");
    columns->GetColumn(7)->SetDisplayFormat(u"#,##0.00");
    memGrid_->SetFooterRowCount(1);
  }

  // Compares with the stored document, or stores it when asked to.
  static void ExpectGolden(const std::string& name, const std::string& bytes) {
    const auto path = std::filesystem::path(KivSourceDir()) / "tests/gridlib/exchange/golden" / name;
    if (const char* write = std::getenv("KIV_WRITE_GOLDEN"); write && std::string(write) == "1") {
      std::filesystem::create_directories(path.parent_path());
      WriteFile(path, bytes);
      return;
    }
    const std::string expected = ReadFile(path);
    ASSERT_FALSE(expected.empty()) << path;
    if (bytes != expected) {
      const auto actual = TempFile(name);
      WriteFile(actual, bytes);
      ADD_FAILURE() << name << " differs from the stored document; this run wrote " << actual;
    }
  }

  // Records past the fixture's own, every field filled with values that vary from record to record.
  void AddManyRecords(Integer count) {
    const Char* const names[] = {u"Болт М8", u"Гайка \"стальная\"", u"Шайба; 8", u"", u"винт\r\nдлинный"};
    table_->DisableControls();
    for (Integer r = 0; r < count; ++r) {
      table_->Append();
      TFields* f = table_->GetFields();
      f->GetField(0)->SetAsInteger(r * 7919 - 1000000);
      f->GetField(1)->SetAsString(String(names[r % 5]) + IntToStr(r));
      if (r % 11 != 0) f->GetField(2)->SetAsFloat((r % 1000) / 8.0 + r * 1e-3);
      f->GetField(3)->SetAsDateTime(EncodeDate(2024, 1, 1) + r % 400);
      f->GetField(4)->SetAsDateTime(EncodeDate(2023, 6, 1) + r / 97.0);
      f->GetField(5)->SetAsDateTime(EncodeTime(r % 24, r % 60, r % 59, 0));
      f->GetField(6)->SetAsBoolean(r % 3 == 0);
      f->GetField(7)->SetAsCurrency(Currency::FromDouble(r * 1.25));
      f->GetField(8)->SetAsLargeInt(static_cast<Int64>(r) * 1000000007LL);
      if (r % 4 != 0) f->GetField(9)->SetAsString(u"партия " + IntToStr(r % 50));
      table_->Post();
    }
    table_->EnableControls();
  }

  TMemTableEh* table_ = nullptr;
  TDBGridEh* memGrid_ = nullptr;
};

// FNV-1a: a stored fingerprint of a document too large to keep.
std::string Fingerprint(const std::string& bytes) {
  UInt64 hash = 14695981039346656037ULL;
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  char text[48];
  std::snprintf(text, sizeof text, "%zu %016llx", bytes.size(), static_cast<unsigned long long>(hash));
  return text;
}

TEST_F(ExportGoldenTest, EveryFormatWritesTheStoredDocument) {
  ExpectGolden("all.txt", Export<TDBGridEhExportAsText>(memGrid_, true));
  ExpectGolden("all-utf8.txt", Export<TDBGridEhExportAsText>(memGrid_, true, [](TDBGridEhExportAsText& text) {
                 text.SetEncoding(teUtf8Eh);
               }));
  ExpectGolden("all-utf16.txt", Export<TDBGridEhExportAsUnicodeText>(memGrid_, true));
  ExpectGolden("all.csv", Export<TDBGridEhExportAsCSV>(memGrid_, true));
  ExpectGolden("all-utf8.csv", Export<TDBGridEhExportAsCSV>(memGrid_, true, [](TDBGridEhExportAsCSV& csv) {
                 csv.SetEncoding(teUtf8Eh);
                 csv.SetSeparator(u',');
                 csv.SetQuoteChar(u'\'');
               }));
  ExpectGolden("all.rtf", Export<TDBGridEhExportAsRTF>(memGrid_, true));
  ExpectGolden("all.xml", Export<TDBGridEhExportAsXMLSpreadsheet>(memGrid_, true));
  ExpectGolden("all.vcldbif", Export<TDBGridEhExportAsVCLDBIF>(memGrid_, true));
  // A block of the middle columns over the middle records.
  SelectBlock(memGrid_, 1, 7, 2, 5);
  ExpectGolden("block.csv", Export<TDBGridEhExportAsCSV>(memGrid_));
  ExpectGolden("block.xml", Export<TDBGridEhExportAsXMLSpreadsheet>(memGrid_));
}

// Big enough that the text and CSV exports write in several pieces: unquoted CSV joined by TABs is
// the tab-separated text, and both end in the last record.
TEST_F(ExportGoldenTest, LargeExportsComeOutWholeAcrossTheirPieces) {
  table_->DisableControls();
  for (Integer r = 0; r < 40000; ++r) {
    table_->Append();
    table_->FieldByName(u"N")->SetAsInteger(r);
    table_->FieldByName(u"NAME")->SetAsString(u"Изделие №" + IntToStr(r));
    table_->FieldByName(u"QTY")->SetAsFloat(r + 0.25);
    table_->Post();
  }
  table_->EnableControls();
  memGrid_->SetFooterRowCount(0);
  const std::string text = Export<TDBGridEhExportAsText>(
      memGrid_, true, [](TDBGridEhExportAsText& t) { t.SetEncoding(teUtf8Eh); });
  const std::string csv = Export<TDBGridEhExportAsCSV>(memGrid_, true, [](TDBGridEhExportAsCSV& c) {
    c.SetEncoding(teUtf8Eh);
    c.SetQuoteChar(0);
    c.SetSeparator(u'\t');
  });
  EXPECT_GT(text.size(), 3u << 19);
  EXPECT_TRUE(text == csv);
  const std::string last = "39999\tИзделие №39999\t39999,25\t\t\t\t\t\t\t";
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

// Large exports of every kind of field keep their bytes: the size and fingerprint of each document are
// stored.
TEST_F(ExportGoldenTest, LargeExportsKeepTheirBytes) {
  AddManyRecords(30000);
  memGrid_->GetColumns()->GetColumn(2)->SetColor(clYellow);
  std::string sums;
  sums += "text " + Fingerprint(Export<TDBGridEhExportAsText>(memGrid_, true)) + "\n";
  sums += "csv " + Fingerprint(Export<TDBGridEhExportAsCSV>(memGrid_, true)) + "\n";
  sums += "csv-utf8 " +
          Fingerprint(Export<TDBGridEhExportAsCSV>(
              memGrid_, true, [](TDBGridEhExportAsCSV& c) { c.SetEncoding(teUtf8Eh); })) +
          "\n";
  sums += "xml " + Fingerprint(Export<TDBGridEhExportAsXMLSpreadsheet>(memGrid_, true)) + "\n";
  sums += "xml-colored " +
          Fingerprint(Export<TDBGridEhExportAsXMLSpreadsheet>(
              memGrid_, true, [](TDBGridEhExportAsXMLSpreadsheet& x) { x.SetOptions({xmlssColoredEh}); })) +
          "\n";
  ExpectGolden("large.sums", sums);
}

// A CSV or XML export that fails after it wrote pieces of its document cuts the stream back to what it
// held.
TEST_F(ExportGoldenTest, AFailedLargeExportLeavesTheStreamAsItWas) {
  AddManyRecords(40000);
  Integer cells = 0;
  memGrid_->OnGetCellParams = [&cells](TObject*, TColumnEh*, TFont*, TColor&, TGridDrawState) {
    if (++cells == 380000) throw Exception(u"сбой");
  };
  const std::string before = "уже записано\r\n";
  TMemoryStream memory;
  memory.WriteBuffer(before.data(), static_cast<Integer>(before.size()));
  TDBGridEhExportAsCSV csv;
  csv.SetDBGridEh(memGrid_);
  cells = 0;
  EXPECT_THROW(csv.ExportToStream(&memory, true), Exception);
  EXPECT_EQ(std::string(static_cast<const char*>(memory.GetMemory()), static_cast<size_t>(memory.GetSize())),
            before);
  EXPECT_EQ(memory.GetPosition(), memory.GetSize());

  const auto path = TempFile("failed.csv");
  {
    TFileStream file(Utf8ToString(path.string()), fmCreate);
    file.WriteBuffer(before.data(), static_cast<Integer>(before.size()));
    cells = 0;
    EXPECT_THROW(csv.ExportToStream(&file, true), Exception);
  }
  EXPECT_EQ(ReadFile(path), before);
  std::filesystem::remove(path);

  // The spreadsheet's rows go into a memory stream as they fill; a failure takes them out again.
  TDBGridEhExportAsXMLSpreadsheet xml;
  xml.SetDBGridEh(memGrid_);
  cells = 0;
  EXPECT_THROW(xml.ExportToStream(&memory, true), Exception);
  EXPECT_EQ(std::string(static_cast<const char*>(memory.GetMemory()), static_cast<size_t>(memory.GetSize())),
            before);

  // Completed, the same export writes its whole document after what the stream held.
  memGrid_->OnGetCellParams = nullptr;
  TMemoryStream whole;
  whole.WriteBuffer(before.data(), static_cast<Integer>(before.size()));
  csv.ExportToStream(&whole, true);
  EXPECT_EQ(std::string(static_cast<const char*>(whole.GetMemory()), static_cast<size_t>(whole.GetSize())),
            before + Export<TDBGridEhExportAsCSV>(memGrid_, true));
}

}  // namespace
