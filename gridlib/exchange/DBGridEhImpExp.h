// Export and import of a data grid's selection (tab-separated text, CSV, RTF, the binary grid-data
// format, XML Spreadsheet) and the grid's clipboard: copy in every format, cut, paste and delete.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/classes/Streams.h"
#include "platform/controls/Clipbrd.h"
#include "platform/rtl/Currency.h"

class TXMLSpreadsheetExportEh;
struct TSpShStyleEh;

// A footer total: exact in Currency while it fits, carried on as a double once a sum of large floats
// leaves Currency's range, so one huge value cannot stop an export. Integer fields sum in 64 bits:
// their totals run past Currency's range long before they leave Int64's.
struct TFooterTotalEh {
  Currency exact;
  Int64 whole = 0;
  bool integral = false;
  double wide = 0;
  bool overflowed = false;
  void Add(double value);
  void AddWhole(Int64 value);
  double ToDouble() const;
};
using TFooterValues = std::vector<TFooterTotalEh>;

// A cell whose display text an export takes straight from its field's typed value: a data field
// shown by its own formatting, with no display format, event, lookup or key list in between. Such a
// cell needs no cell parameters and no text of the field's own making.
struct TPlainCellEh {
  enum TKind { pcNone, pcInteger, pcFloat, pcDateTime, pcString } Kind = pcNone;
  TField* Field = nullptr;
  Integer Precision = 15;
};

// Date-time texts by value and field type: a column of dates repeats few of them.
class TDateTextCacheEh {
 public:
  std::u16string_view Text(TDateTime value, TFieldType type);
  // The text kept for (key, type), or null; Keep stores one in its place.
  const String* Find(double key, TFieldType type);
  std::u16string_view Keep(double key, TFieldType type, std::u16string_view text);

 private:
  struct TEntry {
    double Key = 0;
    TFieldType Type = ftUnknown;
    bool Used = false;
    String Text;
  };
  TEntry& Slot(double key);
  std::array<TEntry, 1024> entries_;
};

// The text FloatToStrF(value, ffGeneral, precision, 0) gives, written into `out` (at least 40
// characters) without allocating; answers its length, or -1 for NaN and the infinities.
Integer GeneralFloatText(double value, Integer precision, Char decimalSeparator, Char* out);

// Whether a decimal text has at most 15 significant digits: what a double, and so a spreadsheet,
// carries exactly. Longer integers and decimals go out as text.
bool FitsDoubleDigitsEh(std::u16string_view number);

// How the text exports encode their characters: the system's 8-bit code page (files), or UTF-8 (what
// Linux programs read from the clipboard).
enum TExportTextEncodingEh { teAnsiEh, teUtf8Eh };

// ---- Export ----

class TDBGridEhExport : public TObject {
  KIV_CLASS(TDBGridEhExport, TObject)
 public:
  TDBGridEhExport();
  ~TDBGridEhExport() override;

  TCustomDBGridEh* GetDBGridEh() const { return dbGridEh_; }
  void SetDBGridEh(TCustomDBGridEh* value) { dbGridEh_ = value; }

  virtual void ExportToStream(TStream* stream, bool isExportAll);
  void ExportToFile(const String& fileName, bool isExportAll);

  // The totals of the exported records, one per (footer row, exported column).
  const TFooterValues& GetFooterValues() const { return footerValues_; }
  // Total of footer row `footerNo` and exported column `col` as the footer's kind shows it.
  String FormatFooterValue(Integer footerNo, Integer col);

 protected:
  virtual void AccumulateFooterValues();
  virtual void WritePrefix() {}
  virtual void WriteSuffix() {}
  virtual void WriteTitle(TColumnsEhList* /*columns*/) {}
  virtual void WriteRecord(TColumnsEhList* columns);
  virtual void WriteDataCell(TColumnEh* /*column*/, TAxisColCellParamsEh* /*params*/) {}
  virtual void WriteFooter(TColumnsEhList* columns, Integer footerNo);
  virtual void WriteFooterCell(Integer /*dataCol*/, Integer /*row*/, const String& /*text*/,
                               TAlignment /*alignment*/, TColor /*background*/, TFont* /*font*/,
                               TColumnEh* /*column*/) {}

  // Where the total of footer row `footerNo` and exported column `col` stands.
  size_t FooterIndex(Integer footerNo, Integer col) const;
  // The dataset field a footer totals: its own field name, else the column's.
  TField* FooterField(TColumnEh* column, TColumnFooterEh* footer) const;
  TColumnsEhList* GetExpCols() const { return expCols_; }
  // Formats that write cell texts alone answer true: their plain cells skip the cell parameters.
  virtual bool UsesPlainCells() const { return false; }
  // Writes exported column `col`'s cell from its typed value; false leaves it to WriteDataCell.
  virtual bool WritePlainCell(Integer /*col*/) { return false; }
  // The display text of plain cell `col` of the current record, read without the field's text; it
  // stays valid until the next call.
  std::u16string_view PlainCellText(Integer col);
  const TPlainCellEh& GetPlainCell(Integer col) const { return plainCells_[static_cast<size_t>(col)]; }
  // Formats that write a plain cell from its stored value answer true: the export of all records of an
  // in-memory table whose exported cells are all plain then reads the stored values row by row, without
  // moving the table's cursor record by record.
  virtual bool UsesStoredCells() const { return false; }
  // Starts a record's line; the walks call it before the record's cells.
  virtual void BeginRecordCells() {}
  // Writes plain cell `col` of the stored walk's row from its stored value; false leaves it to
  // WritePlainCell, which reads the row through the fields.
  virtual bool WriteStoredCell(Integer /*col*/, const TStoredValueEh& /*value*/) { return false; }
  // Makes the fields read the stored walk's row (once a row): for a value its stored form cannot give.
  void ReadStoredRowThroughFields();
  TStream* GetStream() const { return stream_; }
  void WriteBytes(const std::string& bytes) const;

  std::unique_ptr<TAxisColCellParamsEh> colCellParams_;

 private:
  void WalkRecords(TColumnsEhList* columns, TDBGridEhSelectionType kind);
  void Prepare(TColumnsEhList* columns);
  void WriteFooters(TColumnsEhList* columns);

  void PreparePlainCells(TColumnsEhList* columns);
  // All records of an in-memory table read from its stored values; false when the export must walk the
  // dataset's cursor (then nothing was written).
  bool WalkStoredRows(TColumnsEhList* columns);
  void EndStoredRow();

  TCustomDBGridEh* dbGridEh_ = nullptr;
  TColumnsEhList* expCols_ = nullptr;
  TStream* stream_ = nullptr;
  TFooterValues footerValues_;
  // Per exported column; empty when no column goes the plain way.
  std::vector<TPlainCellEh> plainCells_;
  std::vector<Char> plainBuffer_;
  // A number's text, apart from the texts' buffer so that neither is resized for the other.
  std::array<Char, 64> numberText_{};
  std::unique_ptr<TDateTextCacheEh> dateTexts_;
  // The stored walk: its table, the row it stands at, and whether the fields read that row.
  IMemTableEh* storedTable_ = nullptr;
  Integer storedRow_ = -1;
  bool storedRowRead_ = false;
};

using TDBGridEhExportClass = std::unique_ptr<TDBGridEhExport> (*)();

// The title rows of a grid with multi-level titles, level 0 being the leaves: per level, the title-tree
// node standing at each exported column's position; -1 marks a position a merged cell covers.
using TTitleLevelsEh = std::vector<std::vector<Integer>>;
// Empty where the grid shows one title row.
TTitleLevelsEh BuildTitleLevels(TCustomDBGridEh* grid, TColumnsEhList* columns);
// The block of the title cell at (level, col), the levels written from the top: how many levels and
// columns it spans; the positions it covers below and to the right become -1.
void CalcTitleCellSpan(TTitleLevelsEh& levels, Integer level, Integer col, Integer& rowSpan,
                       Integer& colSpan);

// Runs one export of the class over the grid into the stream.
void ExportGridToStream(TDBGridEhExportClass exportClass, TCustomDBGridEh* grid, TStream* stream,
                        bool isExportAll);

// Tab-separated lines: nothing quoted, lines joined by CR LF, the last without one.
class TDBGridEhExportAsText : public TDBGridEhExport {
  KIV_CLASS(TDBGridEhExportAsText, TDBGridEhExport)
 public:
  void ExportToStream(TStream* stream, bool isExportAll) override;
  TExportTextEncodingEh GetEncoding() const { return encoding_; }
  void SetEncoding(TExportTextEncodingEh value) { encoding_ = value; }

 protected:
  virtual void CheckFirstRec();
  virtual void CheckFirstCell();
  void WriteTitle(TColumnsEhList* columns) override;
  void WriteRecord(TColumnsEhList* columns) override;
  void WriteDataCell(TColumnEh* column, TAxisColCellParamsEh* params) override;
  void WriteFooter(TColumnsEhList* columns, Integer footerNo) override;
  void WriteFooterCell(Integer dataCol, Integer row, const String& text, TAlignment alignment,
                       TColor background, TFont* font, TColumnEh* column) override;
  bool UsesPlainCells() const override;
  bool WritePlainCell(Integer col) override;
  void BeginRecordCells() override;
  // One piece of text in the export's encoding, gathered and written in large pieces.
  virtual void WriteText(std::u16string_view text);
  // Writes what WriteText gathered.
  virtual void FlushText();
  // The export's bytes not yet written.
  std::string textBytes_;
  // The text of a data cell: the edit text of a number field where the grid prefers it.
  String CellText(TColumnEh* column, TAxisColCellParamsEh* params) const;

  bool firstRec_ = true;
  bool firstCell_ = true;

 private:
  TExportTextEncodingEh encoding_ = teAnsiEh;
};

// The same lines as UTF-16 little-endian, no byte-order mark.
class TDBGridEhExportAsUnicodeText : public TDBGridEhExportAsText {
  KIV_CLASS(TDBGridEhExportAsUnicodeText, TDBGridEhExportAsText)

 protected:
  void WriteText(std::u16string_view text) override;
};

// Every value quoted (QuoteChar doubled inside), values joined by Separator, lines by CR LF; a
// Separator or QuoteChar of code 0 switches that feature off. A failed walk writes nothing.
class TDBGridEhExportAsCSV : public TDBGridEhExportAsText {
  KIV_CLASS(TDBGridEhExportAsCSV, TDBGridEhExportAsText)
 public:
  Char GetSeparator() const { return separator_; }
  void SetSeparator(Char value) { separator_ = value; }
  Char GetQuoteChar() const { return quoteChar_; }
  void SetQuoteChar(Char value) { quoteChar_ = value; }
  void ExportToStream(TStream* stream, bool isExportAll) override;

 protected:
  void CheckFirstRec() override;
  void CheckFirstCell() override;
  void WriteTitle(TColumnsEhList* columns) override;
  void WriteDataCell(TColumnEh* column, TAxisColCellParamsEh* params) override;
  void WriteFooterCell(Integer dataCol, Integer row, const String& text, TAlignment alignment,
                       TColor background, TFont* font, TColumnEh* column) override;
  void WriteSuffix() override;
  bool WritePlainCell(Integer col) override;
  bool UsesStoredCells() const override { return true; }
  bool WriteStoredCell(Integer col, const TStoredValueEh& value) override;
  // Pieces go out through SetPieceAside and the rest in WriteSuffix.
  void FlushText() override {}

 private:
  void AppendQuoted(std::u16string_view value);
  // A cell of the given text, after its separator.
  void PutCellText(std::u16string_view text);
  // Under an ASCII quote and separator, the cells of numbers and one-byte texts are written straight:
  // OpenCell makes room for the value's bytes after the separator and the quote, CloseCell ends the cell
  // at `end`.
  char* OpenCell(size_t bytes);
  void CloseCell(char* end);
  // A cell of ASCII characters (a number's text), the same bytes in either encoding.
  void PutAsciiCell(std::string_view text);
  // A cell of windows-1251 bytes; false (and nothing written) when a byte has no character.
  bool PutCp1251Cell(std::string_view bytes);
  bool asciiFrame_ = false;
  std::vector<Char> cellChars_;
  // Date texts by stored value, as the fields' road made them.
  std::unique_ptr<TDateTextCacheEh> storedDates_;
  // Writes the full piece in textBytes_ or keeps it for WriteSuffix.
  void SetPieceAside();
  Char separator_ = u';';
  Char quoteChar_ = u'"';
  // The quote character and the separator in the export's encoding.
  std::string quoteBytes_;
  std::string separatorBytes_;
  // The document's earlier pieces when they are not written as they fill; textBytes_ holds its end.
  std::vector<std::string> chunks_;
  bool streaming_ = false;
};

// Appends text in UTF-8 or the 8-bit code page: the same bytes as converting the whole text at once.
void AppendEncodedText(std::string& out, std::u16string_view text, TExportTextEncodingEh encoding);

// One RTF table: titles, records and footers with the grid's widths, fonts and colours.
class TDBGridEhExportAsRTF : public TDBGridEhExport {
  KIV_CLASS(TDBGridEhExportAsRTF, TDBGridEhExport)
 public:
  void ExportToStream(TStream* stream, bool isExportAll) override;

 protected:
  void WriteTitle(TColumnsEhList* columns) override;
  void WriteRecord(TColumnsEhList* columns) override;
  void WriteDataCell(TColumnEh* column, TAxisColCellParamsEh* params) override;
  void WriteFooter(TColumnsEhList* columns, Integer footerNo) override;
  void WriteFooterCell(Integer dataCol, Integer row, const String& text, TAlignment alignment,
                       TColor background, TFont* font, TColumnEh* column) override;
  void WriteSuffix() override;

 private:
  void WriteRTFText(const std::string& text) { cache_ += text; }
  void WriteRTFLine(const std::string& text) { cache_ += text + "\r\n"; }
  Integer ColorIndex(TColor color);
  Integer FontIndex(const String& name);
  void WriteFontedText(TFont* font, const String& text, TColor background);
  void WriteCellBorders(bool left, bool top, bool right, bool bottom);
  // Borders of the cells of a row frame: left, top, right, bottom; all on where none are given.
  using TCellBordersEh = std::vector<std::array<bool, 4>>;
  void WriteRowFrame(TColumnsEhList* columns, const std::vector<TColor>& shading,
                     const TCellBordersEh& borders = TCellBordersEh());
  void WriteMultiTitle(TColumnsEhList* columns, TTitleLevelsEh& levels);
  TColor CellBackgroundColor(TColumnEh* column);
  TColor FooterBackgroundColor(TColumnEh* column, Integer footerNo);
  std::string Spacing() const;

  std::string cache_;
  std::vector<std::string> colorTbl_;
  std::vector<String> fontTbl_;
};

// RTF text of a value: \, { and } escaped, every code unit from 128 up as \uN? (N signed 16-bit),
// each line break (CR LF, LF or CR) as \line.
std::string EncodeRTFText(const String& text);

// The library's binary grid data: typed values row by row behind a header.
class TDBGridEhExportAsVCLDBIF : public TDBGridEhExport {
  KIV_CLASS(TDBGridEhExportAsVCLDBIF, TDBGridEhExport)

 protected:
  void WritePrefix() override;
  void WriteDataCell(TColumnEh* column, TAxisColCellParamsEh* params) override;
  void WriteSuffix() override;
};

enum TExportAsXMLSpShOptionEh { xmlssColoredEh, xmlssDataAsDisplayTextEh, xmlssDataAsEditTextEh };
using TExportAsXMLSpShOptionsEh = TSet<TExportAsXMLSpShOptionEh>;

// An XML Spreadsheet workbook of one sheet: typed cells with the grid's look.
class TDBGridEhExportAsXMLSpreadsheet : public TDBGridEhExport {
  KIV_CLASS(TDBGridEhExportAsXMLSpreadsheet, TDBGridEhExport)
 public:
  TDBGridEhExportAsXMLSpreadsheet();
  ~TDBGridEhExportAsXMLSpreadsheet() override;
  TExportAsXMLSpShOptionsEh GetOptions() const { return options_; }
  void SetOptions(TExportAsXMLSpShOptionsEh value) { options_ = value; }
  // A failed walk leaves the stream as it was.
  void ExportToStream(TStream* stream, bool isExportAll) override;

 protected:
  bool UsesPlainCells() const override;
  // A plain cell's style depends on its column and number format alone: each is looked up once.
  bool WritePlainCell(Integer col) override;
  void WritePrefix() override;
  void WriteSuffix() override;
  void WriteTitle(TColumnsEhList* columns) override;
  void WriteRecord(TColumnsEhList* columns) override;
  void WriteDataCell(TColumnEh* column, TAxisColCellParamsEh* params) override;
  void WriteFooter(TColumnsEhList* columns, Integer footerNo) override;
  void WriteFooterCell(Integer dataCol, Integer row, const String& text, TAlignment alignment,
                       TColor background, TFont* font, TColumnEh* column) override;

 private:
  void SetLines(TSpShStyleEh& style, bool horz, bool vert) const;
  TSpShStyleEh TitleStyle(TColumnEh* column) const;
  // The style of a data cell of the column with the given background, alignment and font.
  TSpShStyleEh DataCellStyle(TColor background, TAlignment alignment, TFont* font) const;
  // Per exported column, the sheet's style of its plain cells under each number format (none, long
  // time, general date, short date); npos until first used, so that styles keep their numbers.
  std::vector<std::array<size_t, 4>> plainStyles_;
  TExportAsXMLSpShOptionsEh options_;
  bool exportAll_ = false;
  std::unique_ptr<TXMLSpreadsheetExportEh> xmlSpreadsheet_;
};

// ---- Import ----

class TDBGridEhImport : public TObject {
  KIV_CLASS(TDBGridEhImport, TObject)
 public:
  TCustomDBGridEh* GetDBGridEh() const { return dbGridEh_; }
  void SetDBGridEh(TCustomDBGridEh* value) { dbGridEh_ = value; }

  virtual void ImportFromStream(TStream* stream, bool isImportAll);
  void ImportFromFile(const String& fileName, bool isImportAll);

 protected:
  virtual void ReadPrefix() {}
  virtual void ReadSuffix() {}
  virtual void ReadRecord(TColumnsEhList* columns);
  virtual void ReadCell(TColumnEh* /*column*/) {}

  TStream* GetStream() const { return stream_; }
  TColumnsEhList* GetImpCols() const { return impCols_; }
  // Asks whether to go on after a value the field refused; No ends the import silently.
  void AskIgnoreError(const Exception& error);

  bool eos_ = false;
  bool ignoreAll_ = false;

 private:
  void InsertLoop(Integer counter, bool appendMode);
  // Posts the record being filled and counts it written.
  void PostRecord(TDataSet* ds);
  // Leaves the record being filled as moving off it does, counting it when it was posted.
  void LeaveRecord(TDataSet* ds);

  TCustomDBGridEh* dbGridEh_ = nullptr;
  TStream* stream_ = nullptr;
  TColumnsEhList* impCols_ = nullptr;
  // Records the walk has posted, for the message of an import that breaks off.
  Integer recordsWritten_ = 0;
};

using TDBGridEhImportClass = std::unique_ptr<TDBGridEhImport> (*)();

void ImportGridFromStream(TDBGridEhImportClass importClass, TCustomDBGridEh* grid, TStream* stream,
                          bool isImportAll);

// Whether a paste or a clear writes the column. A text column of the database is a memo field, which
// the grid edits in its cells only while it draws memo text; a paste writes it all the same, or the
// texts a copy carried would arrive empty.
bool ColumnTakesPastedValuesEh(TColumnEh* column);

enum TImportTextSreamState { itssChar, itssTab, itssNewLine, itssEof };

// Tab-separated lines in the system's 8-bit code page. CR LF, LF and a lone CR all end a line; a zero
// character ends the data.
class TDBGridEhImportAsText : public TDBGridEhImport {
  KIV_CLASS(TDBGridEhImportAsText, TDBGridEhImport)

 protected:
  void ReadPrefix() override;
  void ReadRecord(TColumnsEhList* columns) override;
  void ReadCell(TColumnEh* column) override;
  // The whole text to read.
  virtual String ReadAllText();
  // Reads one field into lastString_ and answers what ended it.
  TImportTextSreamState ReadString();

 private:
  String text_;
  size_t pos_ = 0;
  String lastString_;
};

// The same from UTF-16 little-endian.
class TDBGridEhImportAsUnicodeText : public TDBGridEhImportAsText {
  KIV_CLASS(TDBGridEhImportAsUnicodeText, TDBGridEhImportAsText)

 protected:
  String ReadAllText() override;
};

// One value of the binary grid data; Unassigned where the block carries none for the cell.
struct TVCLDBIFValueEh {
  enum TKind { vkNone, vkNull, vkInteger, vkFloat, vkAnsi, vkBytes, vkWide } Kind = vkNone;
  Integer Int = 0;
  double Float = 0;
  std::string Bytes;
  String Text;
  Variant AsVariant() const;
};

// The whole block read and checked before anything is written: a bad or cut block raises with
// "Неверный формат VCLDBIF" and changes nothing.
struct TVCLDBIFBlockEh {
  Integer ColCount = 0;
  std::vector<std::pair<String, bool>> FieldNames;
  std::vector<TVCLDBIFValueEh> Values;
};
TVCLDBIFBlockEh ReadVCLDBIFBlock(const Byte* data, size_t size);

class TDBGridEhImportAsVCLDBIF : public TDBGridEhImport {
  KIV_CLASS(TDBGridEhImportAsVCLDBIF, TDBGridEhImport)

 protected:
  void ReadPrefix() override;
  void ReadRecord(TColumnsEhList* columns) override;
  void ReadCell(TColumnEh* column) override;

 private:
  void AssignFieldValue(TColumnEh* column, TField* field, const Variant& value);
  TVCLDBIFBlockEh block_;
  size_t next_ = 0;
};

// ---- Clipboard ----

// Registers the clipboard formats and gives the data grid its clipboard routines; called once at
// program start.
void InitDBGridEhImpExp();

TClipboardFormat VCLDBIFClipboardFormat();
TClipboardFormat CsvClipboardFormat();
TClipboardFormat RTFClipboardFormat();
TClipboardFormat XMLSpreadsheetClipboardFormat();

void CopyGridToClipboard(TCustomDBGridEh* grid, bool forWholeGrid);
void CutGridToClipboard(TCustomDBGridEh* grid, bool forWholeGrid);
void PasteGridFromClipboard(TCustomDBGridEh* grid, bool forWholeGrid);
void DeleteGridSelection(TCustomDBGridEh* grid, bool forWholeGrid);
// The whole content of the stream goes on the clipboard under the format.
void PutStreamOnClipboard(TClipboardFormat format, TMemoryStream* stream);
// The clipboard's data of the format is appended to the stream (nothing when it holds none).
void GetClipboardToStream(TClipboardFormat format, TStream* stream);
