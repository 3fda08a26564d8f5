// A table of awkward values exported in every format and read back by each format's own reader (Python's
// csv and text decoding, LibreOffice for RTF and the XML Spreadsheet with openpyxl on its workbook, our
// importer for the binary grid data) equals the grid.
#include <charconv>

#include "platform/rtl/Bcd.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "tests/SourceDir.h"
#include "tests/gridlib/exchange/ExchangeTestSupport.h"

namespace {

std::string Json(const String& s) {
  std::string out = "\"";
  for (const char c : StringToUtf8(s)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      // The next test goes through unsigned char because plain char may be signed: the bytes of a
      // Cyrillic letter would then be negative and be taken for control characters.
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The output starts as a single bracket, so a size above 1 means that a row has already been
// written and a comma is due. Rows {a, b} and {c} give [["a","b"],["c"]], and no rows give [].
std::string JsonRows(const std::vector<std::vector<String>>& rows) {
  std::string out = "[";
  for (const auto& row : rows) {
    out += out.size() > 1 ? ",[" : "[";
    for (size_t i = 0; i < row.size(); ++i) out += (i ? "," : "") + Json(row[i]);
    out += "]";
  }
  return out + "]";
}

// What a spreadsheet should hold for a cell: N: an exact number, D: a date-time to the millisecond,
// S: the grid's text, nothing for null.
String TypedValue(TColumnEh* column) {
  TField* field = column->GetField();
  // A null gives an empty string, while an empty text gives "S:", so the two stay distinguishable.
  if (field->GetIsNull()) return String();
  switch (field->GetDataType()) {
    case ftInteger:
    case ftLargeint:
      return u"N:" + IntToStr(field->GetAsLargeInt());
    case ftFloat: {
      char buf[40];
      // std::to_chars writes the shortest digits that read back as the same double, whatever the
      // locale: 0.1 stays 0.1 and 1e300 becomes 1e+300. It adds no terminator, so the length comes
      // from the returned pointer.
      const auto end = std::to_chars(buf, buf + sizeof buf, field->GetAsFloat()).ptr;
      return u"N:" + Utf8ToString(std::string_view(buf, static_cast<size_t>(end - buf)));
    }
    case ftFMTBcd: {
      // A copy of the settings with a dot, so the expected number does not depend on the current
      // decimal separator.
      TFormatSettings dot = FormatSettings;
      dot.DecimalSeparator = u'.';
      return u"N:" + BcdToStr(field->GetAsBCD(), dot);
    }
    case ftDate:
    case ftDateTime:
      return u"D:" + FormatDateTime(u"yyyy-mm-dd\"T\"hh:nn:ss.zzz", field->GetAsDateTime());
    default:
      return u"S:" + column->DisplayText();
  }
}

// Reads every field of every record for comparing two tables. Dates are written to the
// millisecond, so a difference of one millisecond shows. The cursor is left at the end of the data
// set.
std::vector<std::vector<String>> FieldValues(TDataSet* ds) {
  std::vector<std::vector<String>> rows;
  for (ds->First(); !ds->Eof(); ds->Next()) {
    std::vector<String> row;
    for (Integer i = 0; i < ds->GetFields()->GetCount(); ++i) {
      TField* f = ds->GetFields()->GetField(i);
      row.push_back(f->GetIsNull() ? u"<null>"
                    : f->GetDataType() == ftDateTime || f->GetDataType() == ftDate
                        ? FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", f->GetAsDateTime())
                        : f->GetAsString());
    }
    rows.push_back(row);
  }
  return rows;
}

TEST_F(ExchangeTest, ATableOfValuesReadBackByEachFormatsOwnReaderEqualsTheGrid) {
  // Checks the same interpreter that later runs the reading script. Without these programs the
  // whole test is skipped, including the binary part, which does not need them.
  if (std::system("command -v soffice >/dev/null && /usr/bin/python3 -c 'import openpyxl'") != 0)
    GTEST_SKIP() << "LibreOffice or openpyxl missing";
  const struct {
    const char16_t* name;
    TFieldType type;
    Integer size;
  } fields[] = {{u"ID", ftInteger, 0}, {u"BIG", ftLargeint, 0},    {u"AMOUNT", ftFMTBcd, 4},
                {u"DAY", ftDate, 0},   {u"STAMP", ftDateTime, 0},  {u"FLAG", ftBoolean, 0},
                {u"HUGE", ftFloat, 0}, {u"NAME", ftWideString, 80}};
  // Both the source table and the later copy are made here, so their fields agree in order, type
  // and size.
  const auto makeTable = [&](TComponent* owner) {
    auto* ds = new TTestDataSet(owner);
    for (const auto& f : fields) ds->GetFieldDefs()->Add(f.name, f.type, f.size, false);
    return ds;
  };
  const auto bcd = [](const char16_t* text) {
    TFormatSettings dot = FormatSettings;
    dot.DecimalSeparator = u'.';
    return VarFMTBcdCreate(StrToBcd(text, dot));
  };
  TTestDataSet* ds = makeTable(form_.get());
  // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold, so a format that
  // passes it through a double changes the last digit.
  ds->AddRow({1, Variant(static_cast<Int64>(9007199254740993)), bcd(u"12345.6789"),
              Variant::FromDate(EncodeDate(2024, 2, 29)),
              Variant::FromDate(EncodeDateTime(2024, 3, 5, 14, 7, 9, 123)), true, 1e300, u"Болт М8 «сталь»"});
  ds->AddRow({2, Variant(static_cast<Int64>(-9223372036854775807)), bcd(u"-0.0001"),
              Variant::FromDate(EncodeDate(1999, 12, 31)),
              Variant::FromDate(EncodeDateTime(1970, 1, 1, 0, 0, 0, 0)), false, -1.5e-300,
              u"螺栓 \"M8\", шт. a,b;\"c\" 'd'"});
  // 23:59:59.999 on the last day of a year would move into the next year if rounded up to a
  // second. The amount has 18 digits, more than a double keeps exactly.
  ds->AddRow({3, Variant(static_cast<Int64>(42)), bcd(u"12345678901234.5678"),
              Variant::FromDate(EncodeDate(2000, 1, 1)),
              Variant::FromDate(EncodeDateTime(2025, 12, 31, 23, 59, 59, 999)), true, 0.1,
              u"строка 1\nстрока 2\n\"в кавычках\", с запятой"});
  // 1 March 1900: the first day spreadsheets number as the grid does. A CR LF and a TAB inside a text.
  ds->AddRow({4, Variant(static_cast<Int64>(9223372036854775807)), bcd(u"99999999999999.9999"),
              Variant::FromDate(EncodeDate(1900, 3, 1)),
              Variant::FromDate(EncodeDateTime(2026, 12, 12, 22, 30, 45, 0)), false, -1e300,
              u"Гайка 中文; \"кавычки\", запятая\r\nвторая строка\tпосле табуляции"});
  // A record of nulls throughout: each format has to bring them back without turning them into
  // zeros or false.
  ds->AddRow({5, Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(),
              Variant::Null(), Variant::Null()});
  ds->Open();
  form_->SetBounds(0, 0, 1200, 400);
  TDBGridEh* grid = ShowGrid(ds, alTop);

  // The grid as it shows itself: title captions, then each record's display texts and typed values.
  std::vector<std::vector<String>> texts(1), typed;
  TDBGridColumnsEh* columns = grid->GetColumns();
  for (Integer c = 0; c < columns->GetCount(); ++c)
    texts[0].push_back(columns->GetColumn(c)->GetTitle()->GetCaption());
  // The columns show the current record, so moving the data set drives the reading. texts already
  // holds the caption row, so record r is in texts[r + 1] but in typed[r]: six rows against five
  // here.
  for (ds->First(); !ds->Eof(); ds->Next()) {
    texts.emplace_back();
    typed.emplace_back();
    for (Integer c = 0; c < columns->GetCount(); ++c) {
      texts.back().push_back(columns->GetColumn(c)->DisplayText());
      typed.back().push_back(TypedValue(columns->GetColumn(c)));
    }
  }

  const auto dir = TempFile("round-trip");
  std::filesystem::create_directories(dir);
  WriteFile(dir / "expected.json", "{\"text\":" + JsonRows(texts) + ",\"typed\":" + JsonRows(typed) + "}");
  WriteFile(dir / "grid.txt", Export<TDBGridEhExportAsText>(grid, true));
  WriteFile(dir / "grid-utf16.txt", Export<TDBGridEhExportAsUnicodeText>(grid, true));
  WriteFile(dir / "grid.csv", Export<TDBGridEhExportAsCSV>(grid, true));
  // The callback changes the exporter's encoding, so CSV is tested both with its default encoding
  // and as UTF-8.
  WriteFile(dir / "grid-utf8.csv", Export<TDBGridEhExportAsCSV>(grid, true, [](TDBGridEhExportAsCSV& csv) {
              csv.SetEncoding(teUtf8Eh);
            }));
  WriteFile(dir / "grid.rtf", Export<TDBGridEhExportAsRTF>(grid, true));
  WriteFile(dir / "grid.xml", Export<TDBGridEhExportAsXMLSpreadsheet>(grid, true));
  int status = 0;
  // The script gets the directory with expected.json and the exports. Its output is the list of
  // problems, so both a zero status and an empty output are required.
  const std::string problems = Run("/usr/bin/python3 " + std::string(KivSourceDir()) +
                                       "/tests/gridlib/exchange/read_exports.py " + dir.string(),
                                   &status);
  EXPECT_EQ(status, 0) << problems;
  EXPECT_EQ(problems, "");

  // The binary grid data goes back through our own importer into a second table of as many empty records.
  TTestDataSet* copy = makeTable(form_.get());
  // With a record waiting for each source record, the import only has to overwrite and does not
  // depend on appending.
  for (Integer r = 0; r < ds->GetRecordCount(); ++r)
    copy->AddRow(std::vector<Variant>(std::size(fields), Variant::Null()));
  copy->Open();
  TDBGridEh* target = ShowGrid(copy, alClient);
  TBytesStream stream(TBytes{});
  {
    const std::string bytes = Export<TDBGridEhExportAsVCLDBIF>(grid, true);
    stream.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
    // Writing leaves the position at the end of the stream; the import needs it back at the start.
    stream.SetPosition(0);
  }
  // The import fills from the current cell, so it must be the first column of the first record for
  // the fields to line up.
  copy->First();
  target->SetSelectedIndex(0);
  ImportGridFromStream([] { return std::unique_ptr<TDBGridEhImport>(new TDBGridEhImportAsVCLDBIF); }, target,
                       &stream, false);
  if (copy->GetState() != dsBrowse) copy->Post();
  // The two tables are compared by their fields, not by what the grids display, so a value altered
  // on the way cannot hide behind column formatting.
  EXPECT_EQ(FieldValues(copy), FieldValues(ds));
  std::filesystem::remove_all(dir);
}

}  // namespace
