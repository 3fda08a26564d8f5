// A small writer of XML Spreadsheet workbooks of one sheet: columns, rows and typed cells with a
// de-duplicated style sheet, streamed out at the end because the table's start tag carries the counts.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/classes/Streams.h"
#include "platform/graphics/Graphics.h"

enum TSpShHorizontalAlignmentEh { haDefaultEh, haLeftJustifyEh, haRightJustifyEh, haCenterEh };
enum TSpShVerticalAlignmentEh { vaDefaultEh, vaTopEh, vaCenterEh, vaBottomEh };
enum TSpShInteriorPatternEh { ipNoneEh, ipSolidEh };

struct TSpShInteriorEh {
  TSpShInteriorPatternEh Pattern = ipNoneEh;
  TColor Color = clDefault;
};

struct TSpShFontEh {
  String Name;
  Integer CharSet = -1;
  String Family = u"Swiss";
  Integer Size = 11;
  TColor Color = clDefault;
  TFontStyles Style;
};

struct TSpShMergeCells {
  Integer ColSpan = 0;
  Integer RowSpan = 0;
};

struct TSpShBorderEh {
  bool Present = false;
  Integer Weight = 1;
  TColor Color = clDefault;
};

enum TSpShBorderSideEh { bsLeftEh, bsTopEh, bsRightEh, bsBottomEh };

struct TSpShStyleEh {
  Integer StyleNum = 0;
  String StyleName;
  TSpShHorizontalAlignmentEh AlignmentHorizontal = haDefaultEh;
  TSpShVerticalAlignmentEh AlignmentVertical = vaDefaultEh;
  Integer AlignmentRotate = 0;
  bool AlignmentWrapText = false;
  std::array<TSpShBorderEh, 4> Border;
  TSpShInteriorEh Interior;
  TSpShFontEh Font;
  TSpShMergeCells MergeCells;
  String SpShNumberFormat;
};

class TXMLSpreadsheetExportEh {
 public:
  TXMLSpreadsheetExportEh();

  static void InitializeStyle(TSpShStyleEh& style) { style = TSpShStyleEh(); }
  static void SetFont(TSpShStyleEh& style, TFont* font);
  // A column of a width in pixels (96 to the inch).
  void AddColumn(Integer columnWidth);
  void BeginRow();
  void EndRow();
  // colIndex: the 1-based position as text, or empty; cellType: "String", "Number" or "DateTime".
  void AddCell(const TSpShStyleEh& style, const String& colIndex, const String& cellType,
               const String& cellValue);
  // The position of a style in the sheet, added on first use; merging is not part of it.
  size_t StyleIndex(const TSpShStyleEh& style);
  // A cell of a style StyleIndex gave, in no merge and at the next position.
  void AddCell(size_t style, std::string_view cellType, std::u16string_view cellValue);
  // Rows may go straight into `stream` as they fill when it is a memory stream written at its end:
  // ExportToStream then puts the head in front of them, and Abandon cuts them off again.
  void BeginStream(TStream* stream);
  // The rows the sheet is expected to get, when known: the rows written through then start where the
  // head will end and need not move at the end.
  void SetExpectedRowCount(Integer rows) { expectedRows_ = rows; }
  void ExportToStream(TStream* stream);
  void Abandon();

  Integer GetColCount() const { return colCount_; }
  Integer GetRowCount() const { return rowCount_; }

 private:
  // The position of the style in the sheet.
  size_t FindOrAddStyle(const TSpShStyleEh& style);

  Integer colCount_ = 0;
  Integer rowCount_ = 0;
  std::vector<TSpShStyleEh> styles_;
  // Per style, the attribute naming it in a cell (empty for the default style).
  std::vector<std::string> styleAttrs_;
  size_t lastStyle_ = 0;
  // Per style, the start of a cell up to its value, by cell type.
  std::vector<std::vector<std::pair<std::string, std::string>>> cellHeads_;
  // Sets a full piece aside or writes it through.
  void SetPieceAside();
  // The document up to the first column element, for the given number of rows.
  std::string Head(Integer rowCount) const;

  // The column and row elements so far, UTF-8: full pieces, then the one being written.
  std::vector<std::string> pieces_;
  std::string xml_;
  // The memory stream rows are written through to, and where the document starts in it.
  TMemoryStream* through_ = nullptr;
  Int64 start_ = 0;
  // The room left in front of the rows written through, and whether it was chosen yet.
  Int64 gap_ = 0;
  bool placed_ = false;
  Integer expectedRows_ = -1;
};

// Text for an XML text node or attribute: &, <, > and " escaped; characters XML does not allow
// (controls other than TAB, LF and CR, lone surrogates, U+FFFE and U+FFFF) become U+FFFD.
std::string XMLSpreadsheetEscape(const String& text);
void AppendXMLSpreadsheetEscaped(std::string& out, std::u16string_view text);
