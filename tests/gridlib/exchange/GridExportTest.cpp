// The export formats: what the walk takes from a selection, text and CSV byte for byte, RTF text
// encoding, XML Spreadsheet typing and escaping, and the files read back by outside programs.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "gridlib/exchange/XMLSpreadsheetExportEh.h"
#include "gridlib/memtable/MemTableDataEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ScopeGuard.h"
#include "tests/gridlib/exchange/ExchangeTestSupport.h"

namespace {

std::string Cp1251(const char* utf8) { return StringToCp1251(Utf8ToString(utf8)); }

std::string Utf16(const char* utf8) {
  const String s = Utf8ToString(utf8);
  return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

TEST_F(ExchangeTest, TextFormatsCarryTheSelectedBlockAndTheTotalsOfItsRecords) {
  grid_->GetColumns()->GetColumn(0)->GetFooter()->SetValueType(fvtCount);
  grid_->GetColumns()->GetColumn(2)->GetFooter()->SetValueType(fvtSum);
  grid_->SetFooterRowCount(1);
  // Columns ID..PRICE of records 1 and 2: the footer counts and sums only those two.
  SelectBlock(grid_, 0, 2, 1, 2);
  const std::string text = Export<TDBGridEhExportAsText>(grid_);
  EXPECT_EQ(
      text,
      Cp1251("ID\tNAME\tPRICE\r\n1\tБолт М8\t12,5\r\n2\tГайка \"стальная\"; <М8> & Co\t3,25\r\n2\t\t15,75"));
  EXPECT_EQ(
      Export<TDBGridEhExportAsUnicodeText>(grid_),
      Utf16("ID\tNAME\tPRICE\r\n1\tБолт М8\t12,5\r\n2\tГайка \"стальная\"; <М8> & Co\t3,25\r\n2\t\t15,75"));
  EXPECT_EQ(Export<TDBGridEhExportAsCSV>(grid_),
            Cp1251("\"ID\";\"NAME\";\"PRICE\"\r\n\"1\";\"Болт М8\";\"12,5\"\r\n"
                   "\"2\";\"Гайка \"\"стальная\"\"; <М8> & Co\";\"3,25\"\r\n\"2\";\"\";\"15,75\""));
  EXPECT_EQ(Export<TDBGridEhExportAsCSV>(grid_, false,
                                         [](TDBGridEhExportAsCSV& csv) {
                                           csv.SetQuoteChar(0);
                                           csv.SetSeparator(0);
                                           csv.SetEncoding(teUtf8Eh);
                                         }),
            "IDNAMEPRICE\r\n1Болт М812,5\r\n2Гайка \"стальная\"; <М8> & Co3,25\r\n215,75");

  // A record past the rectangle's bottom and a hidden column inside it stay out.
  grid_->GetColumns()->GetColumn(1)->SetVisible(false);
  SelectBlock(grid_, 0, 2, 3, 4);
  EXPECT_EQ(Export<TDBGridEhExportAsText>(grid_), "ID\tPRICE\r\n3\t\r\n4\t1000,75\r\n2\t1000,75");

  // Without a selection: the current cell alone, no title, no line end.
  grid_->GetSelection()->Clear();
  grid_->GetColumns()->GetColumn(1)->SetVisible(true);
  data_->SetRecNo(2);
  grid_->SetSelectedIndex(1);
  EXPECT_EQ(Export<TDBGridEhExportAsText>(grid_), Cp1251("Гайка \"стальная\"; <М8> & Co"));
  EXPECT_EQ(data_->RecNo(), 2);
}

// A float total without a display format is written as the field shows its values: in general text
// of the field's precision, or as money when the field holds money.
TEST_F(ExchangeTest, FloatTotalsFollowTheFieldsPrecisionAndMoneyFlag) {
  grid_->GetColumns()->GetColumn(2)->GetFooter()->SetValueType(fvtSum);
  grid_->SetFooterRowCount(1);
  grid_->GetColumns()->GetColumn(0)->SetVisible(false);
  grid_->GetColumns()->GetColumn(1)->SetVisible(false);
  grid_->GetColumns()->GetColumn(3)->SetVisible(false);
  grid_->GetColumns()->GetColumn(4)->SetVisible(false);
  auto* price = static_cast<TFloatField*>(data_->FieldByName(u"PRICE"));
  const struct {
    Integer precision;
    bool money;
    String total;
  } cases[] = {
      {15, false, FloatToStrF(1016.5, ffGeneral, 15, 0)},
      {3, false, FloatToStrF(1016.5, ffGeneral, 3, 0)},
      {15, true, FloatToStrF(1016.5, ffCurrency, 15, FormatSettings.CurrencyDecimals)},
  };
  for (const auto& c : cases) {
    price->SetPrecision(c.precision);
    price->SetCurrency(c.money);
    const String text = Utf8ToString(Export<TDBGridEhExportAsText>(
        grid_, true, [](TDBGridEhExportAsText& t) { t.SetEncoding(teUtf8Eh); }));
    EXPECT_EQ(text.substr(text.rfind(u'\n') + 1), c.total) << c.precision << c.money;
  }
}

// A sum past Currency's range is carried on as a float instead of stopping the export half-way.
TEST_F(ExchangeTest, AHugeFloatTotalStillExportsAsANumber) {
  auto* ds = new TTestDataSet(form_.get());
  ds->GetFieldDefs()->Add(u"ID", ftInteger, 0, false);
  ds->GetFieldDefs()->Add(u"MASS", ftFloat, 0, false);
  ds->AddRow({1, 1e20});
  ds->AddRow({2, 2.5e20});
  ds->Open();
  TDBGridEh* grid = ShowGrid(ds, alTop);
  grid->GetColumns()->GetColumn(1)->GetFooter()->SetValueType(fvtSum);
  grid->SetFooterRowCount(1);
  std::string text;
  ASSERT_NO_THROW(text = Export<TDBGridEhExportAsText>(grid, true));
  EXPECT_EQ(text.substr(text.rfind("\r\n") + 2), "\t3,5E20");
  std::string xml;
  ASSERT_NO_THROW(xml = Export<TDBGridEhExportAsXMLSpreadsheet>(grid, true));
  EXPECT_NE(xml.find("<Data ss:Type=\"Number\">3.5e+20</Data>"), std::string::npos) << xml;
}

// Integer totals are exact in every format: past 32 bits, and for a 64-bit column past what a double
// holds (2^53 + 1 + 2^53 + 2 = 18014398509481987, whose nearest double ends in 88).
TEST_F(ExchangeTest, IntegerTotalsPastThirtyTwoBitsGoOutExactInEveryFormat) {
  auto* ds = new TTestDataSet(form_.get());
  ds->GetFieldDefs()->Add(u"QTY", ftInteger, 0, false);
  ds->GetFieldDefs()->Add(u"BIG", ftLargeint, 0, false);
  ds->AddRow({2000000000, Variant(static_cast<Int64>(9007199254740993))});
  ds->AddRow({2000000000, Variant(static_cast<Int64>(9007199254740994))});
  ds->Open();
  TDBGridEh* grid = ShowGrid(ds, alTop);
  for (Integer c = 0; c < 2; ++c) grid->GetColumns()->GetColumn(c)->GetFooter()->SetValueType(fvtSum);
  grid->SetFooterRowCount(1);
  const std::string qty = "4000000000", big = "18014398509481987";
  const auto lastLine = [](const std::string& s) { return s.substr(s.rfind("\r\n") + 2); };
  EXPECT_EQ(lastLine(Export<TDBGridEhExportAsText>(grid, true)), qty + "\t" + big);
  EXPECT_EQ(lastLine(Export<TDBGridEhExportAsCSV>(grid, true)), "\"" + qty + "\";\"" + big + "\"");
  const std::string rtf = Export<TDBGridEhExportAsRTF>(grid, true);
  EXPECT_NE(rtf.find(" " + qty + "\\cell}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find(" " + big + "\\cell}"), std::string::npos) << rtf;
  const std::string xml = Export<TDBGridEhExportAsXMLSpreadsheet>(grid, true);
  for (const std::string& total : {qty, big})
    EXPECT_NE(xml.find("<Data ss:Type=\"Number\">" + total + "</Data>"), std::string::npos) << total;
  // A display format keeps every digit too.
  grid->GetColumns()->GetColumn(1)->GetFooter()->SetDisplayFormat(u"#,##0");
  const Char thousands = FormatSettings.ThousandSeparator;
  FormatSettings.ThousandSeparator = u' ';
  auto restore = MakeScopeExit([thousands] { FormatSettings.ThousandSeparator = thousands; });
  EXPECT_EQ(lastLine(Export<TDBGridEhExportAsText>(grid, true)), qty + "\t18 014 398 509 481 987");
  grid->GetColumns()->GetColumn(1)->GetFooter()->SetDisplayFormat(String());
  // The clipboard's copy carries the same totals.
  grid->GetSelection()->SelectAll();
  CopyGridToClipboard(grid, false);
  const String text = Clipboard()->GetAsText();
  EXPECT_EQ(StringToUtf8(text.substr(text.rfind(u"\r\n") + 2)), qty + "\t" + big);
}

// The text exports read plain cells straight from the typed value; the texts must be those of the
// grid's own display text, which a cell-parameter handler on the grid brings back.
TEST_F(ExchangeTest, PlainCellTextsEqualTheGridsDisplayTexts) {
  // The general float text first, over values of every size and digit count.
  std::vector<double> values = {0.0, -0.0, 1, -1, 0.5, 0.1, 1e-4, 1.5e-4, 9.99999999999999e-5, 12345.6789,
                                1e15, 1e16, 123456789012345.0, 1234567890123456.0, 0.30000000000000004,
                                9.9999999999999999, 999999999999999.9, 1e300, -1.5e-300, 2.5e-308, 4.9e-324,
                                1.7976931348623157e308, 3.14159265358979, -2.5, 100, 0.001,
                                // whole hundredths, and their neighbours that are none
                                0.07, std::nextafter(0.07, 1.0), -123.45, std::nextafter(-123.45, 0.0),
                                1234567.5, 9999999999999.99, 99999999999999.9, 0.05};
  uint64_t seed = 88172645463325252ull;
  for (int i = 0; i < 20000; ++i) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    double v;
    std::memcpy(&v, &seed, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
    values.push_back(static_cast<double>(seed % 100000000) / std::pow(10.0, static_cast<int>(seed % 13)));
  }
  Char buffer[64];
  for (const Integer precision : {15, 7, 18})
    for (const double v : values) {
      const Integer n = GeneralFloatText(v, precision, u',', buffer);
      ASSERT_EQ(String(buffer, static_cast<size_t>(n)), FloatToStrF(v, ffGeneral, precision, 0))
          << v << " " << precision;
    }
  EXPECT_EQ(GeneralFloatText(std::nan(""), 15, u',', buffer), -1);

  auto* ds = new TTestDataSet(form_.get());
  const struct {
    const char16_t* name;
    TFieldType type;
    Integer size;
  } fields[] = {{u"I", ftInteger, 0}, {u"S", ftSmallint, 0},   {u"W", ftWord, 0}, {u"L", ftLargeint, 0},
                {u"F", ftFloat, 0},   {u"D", ftDate, 0},       {u"T", ftTime, 0}, {u"DT", ftDateTime, 0},
                {u"A", ftString, 8},  {u"U", ftWideString, 20}};
  for (const auto& f : fields) ds->GetFieldDefs()->Add(f.name, f.type, f.size, false);
  for (size_t r = 0; r < 300; ++r) {
    const double v = values[r < 40 ? r : r * 37 % values.size()];
    const auto year = static_cast<Word>(1899 + r % 200), month = static_cast<Word>(1 + r % 12),
               day = static_cast<Word>(1 + r % 28);
    ds->AddRow({static_cast<Integer>(r * 7919 - 1000000), static_cast<Integer>(r) - 150,
                static_cast<Integer>(r * 200),
                Variant(static_cast<Int64>(r) * (3000000000000000000 / 299) - 1), v,
                Variant::FromDate(EncodeDate(year, month, day)),
                Variant::FromDate(EncodeTime(static_cast<Word>(r % 24), r % 60, 59 - r % 60, 0)),
                Variant::FromDate(EncodeDateTime(2024, 3, 5, static_cast<Word>(r % 3), 7, 9, 0)),
                String(u"строка длиннее восьми").substr(0, r % 22),
                String(u"\"кав\";, \u4E2D\u6587").substr(r % 3)});
  }
  ds->AddRow({Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(),
              Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null()});
  ds->Open();
  TDBGridEh* grid = ShowGrid(ds, alTop);
  grid->SetFooterRowCount(0);
  const std::string plainText = Export<TDBGridEhExportAsUnicodeText>(grid, true);
  const std::string plainCsv = Export<TDBGridEhExportAsCSV>(grid, true);
  grid->OnGetCellParams = [](TObject*, TColumnEh*, TFont*, TColor&, TGridDrawState) {};
  EXPECT_EQ(plainText, Export<TDBGridEhExportAsUnicodeText>(grid, true));
  EXPECT_EQ(plainCsv, Export<TDBGridEhExportAsCSV>(grid, true));
  EXPECT_NE(plainCsv.find("\"1E300\""), std::string::npos);
}

// A CSV exporter that counts the cells it wrote from the in-memory table's stored values.
class StoredCellsCsv : public TDBGridEhExportAsCSV {
 public:
  Integer storedCells = 0;

 protected:
  bool WriteStoredCell(Integer col, const TStoredValueEh& value) override {
    ++storedCells;
    return TDBGridEhExportAsCSV::WriteStoredCell(col, value);
  }
};

// The CSV of all records of an in-memory table is written from the stored values, not by moving the
// cursor record by record; it must hold the bytes the fields give. Values the stored form could read
// otherwise (a whole number kept wider than its field, a text in a number field, a text longer than its
// field or cut by a zero character, NaN, a date the field rounds) are in the table, and a
// scroll handler, which makes the export walk the cursor, brings back the fields' road.
TEST_F(ExchangeTest, AnInMemoryTablesStoredValuesExportAsItsFieldsShowThem) {
  InitializeMemTableEh();
  auto* table = new TMemTableEh(form_.get());
  const struct {
    const Char* name;
    TFieldType type;
    Integer size;
  } defs[] = {{u"I", ftInteger, 0},   {u"W", ftWord, 0},   {u"L", ftLargeint, 0},
              {u"F", ftFloat, 0},     {u"D", ftDate, 0},   {u"T", ftTime, 0},
              {u"DT", ftDateTime, 0}, {u"A", ftString, 8}, {u"U", ftWideString, 12}};
  for (const auto& d : defs) table->GetFieldDefs()->Add(d.name, d.type, d.size);
  table->CreateDataSet();
  const auto ansi = [](std::string_view bytes) { return Variant(AnsiString::FromBytes(bytes)); };
  const double day = EncodeDate(2024, 3, 5);
  std::vector<std::vector<Variant>> rows = {
      {1, 7, Variant(static_cast<Int64>(9007199254740993LL)), 12.5, day, EncodeTime(8, 30, 0, 0),
       day + EncodeTime(14, 7, 9, 120), ansi(Cp1251("Болт М8")), u"партия \"1\""},
      {Variant(static_cast<Int64>(-42)), 0, Variant(std::numeric_limits<Int64>::min()), std::nan(""),
       day + 0.4999999999, 0.5, 45000.123456789,
       ansi("a\x80"
            "b"),
       String(u"x\0y", 3)},
      {u"12", Variant(static_cast<Int64>(65535)), 0, std::numeric_limits<double>::infinity(),
       EncodeDate(1890, 1, 1), 0.0, 1e-9, ansi("0123456789"), u"длиннее двенадцати"},
      {-2147483647 - 1, 65535, -5, -0.07, day, EncodeTime(23, 59, 59, 999), day,
       ansi(std::string("ab\0cd", 5)), u"; \u4E2D \xD800"},
      {Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(),
       Variant::Null(), Variant::Null(), Variant::Null()},
      // One value in the date, the time and the date-time column: each shows it its own way.
      {6, 6, 6, 6.0, 0.0, 0.0, 0.0, ansi("six"), u"six"},
  };
  // Every byte of the code page in some record, the quote among them.
  for (unsigned b = 0x20; b < 0x100; b += 7) {
    std::string bytes;
    // 0x98 has no character: the field refuses it.
    for (unsigned k = b; k < b + 7 && k < 0x100; ++k)
      if (k != 0x98) bytes += static_cast<char>(k);
    rows.push_back({static_cast<Integer>(b), static_cast<Integer>(b), static_cast<Int64>(b), b / 8.0, day + b,
                    b / 256.0, day + b / 256.0, ansi(bytes), Variant::Null()});
  }
  TRecordsListEh* list = table->GetMemTableData()->GetRecordsList();
  for (size_t r = 0; r < rows.size(); ++r) {
    TMemoryRecordEh* rec = list->NewRecord();
    // Dates stored as dates, as the fields write them, and in some records as plain numbers.
    for (size_t f = 0; f < rows[r].size(); ++f) {
      const Variant& v = rows[r][f];
      const bool date = f >= 4 && f <= 6 && v.Type() == varDouble && r % 2 == 0;
      rec->SetDataValue(static_cast<Integer>(f), dvvValueEh, date ? Variant::FromDate(v.AsDouble()) : v);
    }
    list->AddRecord(rec);
  }
  table->First();
  TDBGridEh* grid = ShowGrid(table, alTop);
  grid->SetFooterRowCount(0);
  table->SetRecNo(6);
  String sameValue;
  for (const Char* name : {u"D", u"T", u"DT"})
    sameValue += u";\"" + table->FieldByName(name)->GetDisplayText() + u"\"";
  ASSERT_NE(table->FieldByName(u"D")->GetDisplayText(), table->FieldByName(u"T")->GetDisplayText());
  table->SetRecNo(3);

  const auto exportCsv = [grid](TExportTextEncodingEh encoding, Char quote, Char separator, Integer& stored) {
    StoredCellsCsv csv;
    csv.SetEncoding(encoding);
    csv.SetQuoteChar(quote);
    csv.SetSeparator(separator);
    csv.SetDBGridEh(grid);
    TMemoryStream stream;
    csv.ExportToStream(&stream, true);
    stored = csv.storedCells;
    return std::string(static_cast<const char*>(stream.GetMemory()), static_cast<size_t>(stream.GetSize()));
  };
  const struct {
    TExportTextEncodingEh encoding;
    Char quote, separator;
  } cases[] = {{teAnsiEh, u'"', u';'}, {teUtf8Eh, u'"', u';'}, {teUtf8Eh, 0, u'\t'},
               {teUtf8Eh, u'1', u','}, {teAnsiEh, u'«', u';'}, {teUtf8Eh, u'"', u'\u00A6'}};
  for (const auto& c : cases) {
    Integer stored = 0, walked = 0;
    const std::string fromStore = exportCsv(c.encoding, c.quote, c.separator, stored);
    EXPECT_EQ(table->GetRecNo(), 3);
    table->AfterScroll = [](TDataSet*) {};
    const std::string fromFields = exportCsv(c.encoding, c.quote, c.separator, walked);
    table->AfterScroll = nullptr;
    EXPECT_GT(stored, 0);
    EXPECT_EQ(walked, 0);
    EXPECT_EQ(fromStore, fromFields) << c.encoding << " " << static_cast<int>(c.quote);
    const std::string name = c.encoding == teUtf8Eh ? "Болт М8" : Cp1251("Болт М8");
    EXPECT_NE(fromStore.find(name), std::string::npos);
    if (c.encoding == teUtf8Eh && c.quote == u'"' && c.separator == u';') {
      EXPECT_NE(fromStore.find(StringToUtf8(sameValue)), std::string::npos) << StringToUtf8(sameValue);
    }
  }
}

TEST_F(ExchangeTest, RtfTextIsPureAsciiWithEscapes) {
  const struct {
    const char* text;
    const char* rtf;
  } cases[] = {
      {"a\\b{c}", "a\\\\b\\{c\\}"},
      {"Ж", "\\u1046?"},
      {"€5", "\\u8364?5"},
      // Above 32767 RTF counts from -32768.
      {"\xEF\xBF\xBD", "\\u-3?"},
      // Line breaks inside a value, whichever way they are written, are RTF line breaks.
      {"a\r\nb\nc\rd", "a\\line b\\line c\\line d"},
      {"a\r\n\r\nb", "a\\line \\line b"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeRTFText(Utf8ToString(c.text)), c.rtf) << c.text;
  const std::string rtf = Export<TDBGridEhExportAsRTF>(grid_, true);
  EXPECT_EQ(rtf.rfind("{\\rtf0\\ansi\r\n{\\colortbl\\red0\\green0\\blue0;\\red255\\green255\\blue255;", 0),
            0u);
  EXPECT_NE(rtf.find("\\u1041?\\u1086?\\u1083?\\u1090? \\u1052?8"), std::string::npos) << "Болт М8";
  EXPECT_EQ(rtf.back(), '}');
}

// LibreOffice shows a multi-line cell of the RTF table on two lines, not run together.
TEST_F(ExchangeTest, RtfCellLineBreaksReachAnRtfReader) {
  if (std::system("command -v soffice >/dev/null") != 0) GTEST_SKIP() << "LibreOffice missing";
  auto* ds = new TTestDataSet(form_.get());
  ds->GetFieldDefs()->Add(u"NOTE", ftWideString, 60, false);
  ds->AddRow({u"строка 1\r\nстрока 2\nстрока 3"});
  ds->Open();
  TDBGridEh* grid = ShowGrid(ds, alTop);
  const auto dir = TempFile("rtf-lines");
  std::filesystem::create_directories(dir);
  WriteFile(dir / "note.rtf", Export<TDBGridEhExportAsRTF>(grid, true));
  Run("cd " + dir.string() + " && soffice -env:UserInstallation=file://" + (dir / "profile").string() +
      " --headless --convert-to txt:Text note.rtf --outdir out");
  std::string text = ReadFile(dir / "out" / "note.txt");
  std::erase(text, '\r');
  EXPECT_NE(text.find("строка 1\nстрока 2\nстрока 3"), std::string::npos) << text;
  std::filesystem::remove_all(dir);
}

TEST_F(ExchangeTest, XmlSpreadsheetTypesItsCellsAndStaysWellFormed) {
  grid_->GetColumns()->GetColumn(2)->GetFooter()->SetValueType(fvtSum);
  grid_->GetColumns()->GetColumn(2)->GetFooter()->SetDisplayFormat(u"# ##0.00 руб.");
  grid_->GetColumns()->GetColumn(3)->GetFooter()->SetValueType(fvtStaticText);
  grid_->SetFooterRowCount(1);
  data_->Edit();
  data_->FieldByName(u"NAME")->SetAsString(u"звонок\x07 и\x01 вкладка\t");
  data_->Post();
  const Char separator = FormatSettings.DecimalSeparator;
  const std::string xml = Export<TDBGridEhExportAsXMLSpreadsheet>(grid_, true);
  EXPECT_EQ(FormatSettings.DecimalSeparator, separator);
  for (const char* piece : {
           "<Data ss:Type=\"Number\">12.5</Data>",
           // The footer's display format does not turn the total into text.
           "<Data ss:Type=\"Number\">1016.5</Data>",
           // A time of day is a fraction of a day, not a date of 1899.
           "<Data ss:Type=\"Number\">0.3541666666666667</Data>",
           // A stamp is its day count under a date-and-time format, which spreadsheet readers keep
           // whole; a date alone stays a date-time cell.
           "<Data ss:Type=\"Number\">45356.5883</Data>",
           "<NumberFormat ss:Format=\"General Date\"/>",
           "<Data ss:Type=\"DateTime\">2025-12-31T00:00:00.000</Data>",
           "Гайка &quot;стальная&quot;; &lt;М8&gt; &amp; Co",
           "звонок\xEF\xBF\xBD и\xEF\xBF\xBD вкладка\t",
           "<NumberFormat ss:Format=\"Long Time\"/>",
       })
    EXPECT_NE(xml.find(piece), std::string::npos) << piece;
  // The date before 1900 goes as its display text.
  EXPECT_EQ(xml.find("1890-01-01T"), std::string::npos);

  // An export that fails part-way writes nothing and leaves the number settings alone.
  grid_->OnGetCellParams = [](TObject*, TColumnEh* column, TFont*, TColor&, TGridDrawState) {
    if (column->GetFieldName() == u"TM") throw Exception(u"сбой");
  };
  TDBGridEhExportAsXMLSpreadsheet failing;
  failing.SetDBGridEh(grid_);
  TMemoryStream stream;
  EXPECT_THROW(failing.ExportToStream(&stream, true), Exception);
  EXPECT_EQ(stream.GetSize(), 0);
  EXPECT_EQ(FormatSettings.DecimalSeparator, separator);
}

TEST_F(ExchangeTest, XmlSpreadsheetWriterSharesStylesAndNumbersThemFrom65) {
  TXMLSpreadsheetExportEh writer;
  writer.AddColumn(64);
  writer.AddColumn(65);
  TSpShStyleEh plain, bold, bold2;
  bold.Font.Style = TFontStyles{fsBold};
  bold2 = bold;
  writer.BeginRow();
  writer.AddCell(plain, String(), u"String", u"a");
  writer.AddCell(bold, String(), u"String", u"b");
  writer.AddCell(bold2, u"3", u"Number", u"1");
  writer.EndRow();
  TMemoryStream stream;
  writer.ExportToStream(&stream);
  const std::string xml(static_cast<const char*>(stream.GetMemory()), static_cast<size_t>(stream.GetSize()));
  for (const char* piece :
       {"ss:Width=\"48\"", "ss:Width=\"48.75\"", "<Cell><Data ss:Type=\"String\">a</Data>",
        "<Cell ss:StyleID=\"s65\"><Data ss:Type=\"String\">b", "<Cell ss:Index=\"3\" ss:StyleID=\"s65\">",
        "ss:ExpandedColumnCount=\"2\" ss:ExpandedRowCount=\"1\""})
    EXPECT_NE(xml.find(piece), std::string::npos) << piece;
  EXPECT_EQ(xml.find("s66"), std::string::npos);
}

// Cell borders take the colours the grid draws its data lines in: horizontal ones above and below,
// vertical ones left and right, for titles and data alike.
TEST_F(ExchangeTest, XmlSpreadsheetBordersTakeTheGridsDataLineColours) {
  grid_->GetGridLineParams()->SetDataHorzColor(clRed);
  grid_->GetGridLineParams()->SetDataVertColor(clBlue);
  const std::string xml = Export<TDBGridEhExportAsXMLSpreadsheet>(grid_, true);
  for (const char* side : {"Top", "Bottom"})
    EXPECT_NE(xml.find(std::string("ss:Position=\"") + side + "\" ss:Color=\"#FF0000\""), std::string::npos)
        << side;
  for (const char* side : {"Left", "Right"})
    EXPECT_NE(xml.find(std::string("ss:Position=\"") + side + "\" ss:Color=\"#0000FF\""), std::string::npos)
        << side;
  EXPECT_EQ(xml.find("ss:Position=\"Top\" ss:Color=\"#0000FF\""), std::string::npos);
  EXPECT_EQ(xml.find("ss:Position=\"Left\" ss:Color=\"#FF0000\""), std::string::npos);
}

// Rows written straight into a memory stream leave room for the head by the expected row count; a wrong
// expectation, a style added late or earlier content of the stream never changes the document.
TEST_F(ExchangeTest, XmlSpreadsheetWriterGivesTheSameDocumentWhateverRowsItExpected) {
  const auto document = [](Integer expected, const std::string& before) {
    TXMLSpreadsheetExportEh writer;
    writer.AddColumn(64);
    TMemoryStream stream;
    stream.WriteBuffer(before.data(), static_cast<Integer>(before.size()));
    writer.BeginStream(&stream);
    if (expected >= 0) writer.SetExpectedRowCount(expected);
    TSpShStyleEh plain, late;
    late.Font.Style = TFontStyles{fsItalic};
    for (Integer r = 0; r < 30000; ++r) {
      writer.BeginRow();
      writer.AddCell(r == 29999 ? late : plain, String(), u"String", u"строка " + IntToStr(r) + u" & <x>");
      writer.EndRow();
    }
    writer.ExportToStream(&stream);
    return std::string(static_cast<const char*>(stream.GetMemory()), static_cast<size_t>(stream.GetSize()));
  };
  const std::string expected = document(-1, "");
  EXPECT_NE(expected.find("ss:ExpandedRowCount=\"30000\""), std::string::npos);
  EXPECT_NE(expected.find("<Cell ss:StyleID=\"s65\"><Data ss:Type=\"String\">строка 29999 &amp; &lt;x&gt;"),
            std::string::npos);
  for (const Integer rows : {0, 29999, 30000, 1000000000}) EXPECT_EQ(document(rows, ""), expected) << rows;
  EXPECT_EQ(document(30000, "начало\r\n"), "начало\r\n" + expected);
}

// The frames of the RTF table rows: per row, per cell, the sides that have a border (l, t, b, r), and
// the cells' texts.
struct RtfRow {
  std::vector<std::string> borders;
  std::vector<std::string> texts;
};
std::vector<RtfRow> RtfRows(const std::string& rtf) {
  std::vector<RtfRow> rows;
  for (size_t at = rtf.find("\\trowd"); at != std::string::npos; at = rtf.find("\\trowd", at + 1)) {
    RtfRow row;
    const size_t body = rtf.find("{\\trrh0", at);
    const size_t end = rtf.find("\\row}", body);
    std::string sides;
    for (size_t p = at; p < body; ++p) {
      if (rtf.compare(p, 7, "\\clbrdr") == 0) sides += rtf[p + 7];
      if (rtf.compare(p, 6, "\\cellx") == 0) {
        row.borders.push_back(sides);
        sides.clear();
      }
    }
    for (size_t p = rtf.find("\\pard\\intbl{", body); p < end; p = rtf.find("\\pard\\intbl{", p + 1)) {
      const size_t cell = rtf.find("\\cell}", p);
      const std::string piece = rtf.substr(p, cell - p);
      row.texts.push_back(piece.substr(piece.find(' ', piece.find("\\cb")) + 1));
    }
    rows.push_back(row);
  }
  return rows;
}

TEST_F(ExchangeTest, MultiLevelTitlesGoOutAsMergedHeaderCells) {
  TDBGridColumnsEh* columns = grid_->GetColumns();
  columns->GetColumn(0)->GetTitle()->SetCaption(u"Номер");
  columns->GetColumn(1)->GetTitle()->SetCaption(u"Товар|Наименование");
  columns->GetColumn(2)->GetTitle()->SetCaption(u"Товар|Цена");
  columns->GetColumn(3)->SetVisible(false);
  columns->GetColumn(4)->SetVisible(false);
  grid_->SetUseMultiTitle(true);
  ProcessPendingEvents();

  // The number spans both title rows, the group both its columns; the leaf row skips the covered
  // position and names the column of its first cell.
  const std::string xml = Export<TDBGridEhExportAsXMLSpreadsheet>(grid_, true);
  for (const char* piece :
       {"ss:MergeDown=\"1\"><Data ss:Type=\"String\">Номер</Data>",
        "ss:MergeAcross=\"1\"><Data ss:Type=\"String\">Товар</Data>", "ss:ExpandedRowCount=\"6\""})
    EXPECT_NE(xml.find(piece), std::string::npos) << piece << "\n" << xml;
  const size_t leaf = xml.find("<Cell ss:Index=\"2\"");
  ASSERT_NE(leaf, std::string::npos) << xml;
  EXPECT_EQ(xml.find("Наименование"), xml.find('>', xml.find("<Data", leaf)) + 1);
  EXPECT_EQ(xml.find("MergeAcross", xml.find("Цена")), std::string::npos);

  // RTF draws the blocks by leaving out the borders inside them; a block's text stands in its first cell.
  const std::vector<RtfRow> rows = RtfRows(Export<TDBGridEhExportAsRTF>(grid_, true));
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0].borders, (std::vector<std::string>{"ltr", "ltb", "tbr"}));
  EXPECT_EQ(rows[0].texts, (std::vector<std::string>{EncodeRTFText(u"Номер"), EncodeRTFText(u"Товар"), ""}));
  EXPECT_EQ(rows[1].borders, (std::vector<std::string>{"lbr", "ltbr", "ltbr"}));
  EXPECT_EQ(rows[1].texts,
            (std::vector<std::string>{"", EncodeRTFText(u"Наименование"), EncodeRTFText(u"Цена")}));
  EXPECT_EQ(rows[2].texts[1], EncodeRTFText(u"Болт М8"));

  // LibreOffice reads the merged cells of the XML.
  if (std::system("command -v soffice >/dev/null") != 0) GTEST_SKIP() << "LibreOffice missing";
  const auto dir = TempFile("titles");
  std::filesystem::create_directories(dir);
  WriteFile(dir / "titles.xml", xml);
  Run("cd " + dir.string() + " && soffice -env:UserInstallation=file://" + (dir / "profile").string() +
      " --headless --infilter='MS Excel 2003 XML' --convert-to fods titles.xml --outdir out");
  const std::string sheet = ReadFile(dir / "out" / "titles.fods");
  EXPECT_NE(sheet.find("table:number-rows-spanned=\"2\""), std::string::npos) << sheet.substr(0, 300);
  EXPECT_NE(sheet.find("table:number-columns-spanned=\"2\""), std::string::npos);
  std::filesystem::remove_all(dir);
}

// Outside programs: xmllint and LibreOffice take the XML and RTF documents; Python's csv module reads
// the UTF-8 CSV that the clipboard carries.
TEST_F(ExchangeTest, OutsideProgramsReadTheExportsWithNumbersAndCyrillicIntact) {
  if (std::system("command -v soffice >/dev/null && command -v xmllint >/dev/null") != 0)
    GTEST_SKIP() << "LibreOffice or xmllint missing";
  grid_->GetColumns()->GetColumn(2)->GetFooter()->SetValueType(fvtSum);
  grid_->SetFooterRowCount(1);
  const auto dir = TempFile("outside");
  std::filesystem::create_directories(dir);
  WriteFile(dir / "goods.xml", Export<TDBGridEhExportAsXMLSpreadsheet>(grid_, true));
  WriteFile(dir / "goods.rtf", Export<TDBGridEhExportAsRTF>(grid_, true));
  WriteFile(dir / "goods.csv", Export<TDBGridEhExportAsCSV>(grid_, true, [](TDBGridEhExportAsCSV& csv) {
              csv.SetEncoding(teUtf8Eh);
            }));
  int status = 0;
  const std::string lint = Run("xmllint --noout " + (dir / "goods.xml").string(), &status);
  EXPECT_EQ(status, 0) << lint;

  const std::string profile = "-env:UserInstallation=file://" + (dir / "profile").string();
  Run("cd " + dir.string() + " && soffice " + profile +
          " --headless --infilter='MS Excel 2003 XML' --convert-to 'csv:Text - txt - csv "
          "(StarCalc):44,34,76,1,,0,false,true,false,false' goods.xml --outdir out",
      &status);
  const std::string sheet = ReadFile(dir / "out" / "goods.csv");
  // Numbers arrive as numbers (shown unformatted), the total too; Cyrillic is intact.
  for (const char* piece :
       {"1,Болт М8,12.5", "08:30:00", "12.5", "1016.5", "Гайка \"\"стальная\"\"; <М8> & Co"})
    EXPECT_NE(sheet.find(piece), std::string::npos) << piece << "\n" << sheet;

  Run("cd " + dir.string() + " && soffice " + profile +
      " --headless --convert-to txt:Text goods.rtf --outdir out");
  const std::string text = ReadFile(dir / "out" / "goods.txt");
  EXPECT_NE(text.find("Болт М8"), std::string::npos) << text;
  EXPECT_NE(text.find("Шайба"), std::string::npos) << text;
  // The cells keep their colours: white records, not a black table.
  Run("cd " + dir.string() + " && soffice " + profile +
      " --headless --convert-to html goods.rtf --outdir out");
  const std::string page = ReadFile(dir / "out" / "goods.html");
  EXPECT_NE(page.find("bgcolor=\"#ffffff\""), std::string::npos) << page;
  EXPECT_EQ(page.find("bgcolor=\"#000000\""), std::string::npos);

  const std::string rows =
      Run("/usr/bin/python3 -c \"import csv,sys; r=list(csv.reader(open(sys.argv[1], "
          "encoding='utf-8', newline=''), delimiter=';')); print(len(r)); print(r[2][1]); "
          "print(r[5][2])\" " +
          (dir / "goods.csv").string());
  EXPECT_EQ(rows, "6\nГайка \"стальная\"; <М8> & Co\n1016,5\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
