// The Excel writer over the spreadsheet application of platform/excel.
#include "app/ExcelWriter.h"

#include "platform/controls/Forms.h"
#include "platform/excel/ExcelAutomation.h"
#include "platform/rtl/Strings.h"

namespace {

// Fills workbook cells one at a time through a held application object, turning exceptions into
// message boxes and a result of 1 or -1. The free functions at the end forward to one shared
// writer, so calls from different screens meet in the same workbook. OpenExcel must succeed before
// a non-empty cell can be written; without an application object, a write answers -1 and showing
// does nothing. The object comes from a replaceable starter function, which OpenExcel calls afresh
// each time.
std::unique_ptr<TExcelApplication> StartExcel() { return std::make_unique<TExcelApplication>(); }

TExcelStarter gStarter = StartExcel;

void ErrorBox(const String& text, const String& caption) {
  Application->MessageBox(text, caption, MB_ICONSTOP);
}

String PositionText(int sheet, int column, int row) {
  return u"Ошибка при записи: лист " + IntToStr(sheet) + u", столбец " + IntToStr(column) + u", строка " +
         IntToStr(row);
}

// A workbook cell holds at most this many characters; a longer text would be saved as an empty cell.
constexpr size_t kCellCharacters = 32767;

// The text cut to what a cell holds, counting characters (a pair of surrogates is one), or the text as it
// is when it fits.
String FitCellText(const String& text, bool& cut) {
  // Two counts run side by side: i moves in code units, characters in whole characters. For "A",
  // one surrogate pair and "B", i goes 0, 1, 3, 4 while characters reaches 3, so the cut can't
  // fall inside a pair.
  size_t characters = 0, i = 0;
  for (; i < text.size() && characters < kCellCharacters; ++characters) {
    const bool pair = i + 1 < text.size() && text[i] >= 0xD800 && text[i] <= 0xDBFF &&
                      text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    i += pair ? 2 : 1;
  }
  cut = i < text.size();
  return cut ? text.substr(0, i) : text;
}

}  // namespace

// The former starter is returned so that the caller can put it back; null restores StartExcel.
TExcelStarter SetExcelStarter(TExcelStarter starter) {
  TExcelStarter previous = gStarter;
  gStarter = starter ? starter : StartExcel;
  return previous;
}

// Constructor and destructor are defined here because the header only forward-declares
// TExcelApplication, and unique_ptr needs the complete type to delete it.
TExcelWriter::TExcelWriter() = default;
TExcelWriter::~TExcelWriter() = default;

int TExcelWriter::OpenExcel(const String& fileName) {
  try {
    // If the starter throws, the assignment doesn't happen. On a first call excelApp_ is then
    // null, the next block throws at once, and the result is -1 after a second message.
    excelApp_ = gStarter();
  } catch (const Exception&) {
    ErrorBox(u"Невозможно открыть Microsoft Excel.", u"Ошибка");
  }
  try {
    if (!excelApp_) throw EExcelError(u"No spreadsheet application");
    if (fileName.empty())
      excelApp_->WorkbooksAdd();
    else
      excelApp_->WorkbooksOpen(fileName);
  } catch (const Exception&) {
    ErrorBox(u"Ошибка открытия файла Microsoft Excel.", u"Ошибка");
    return -1;
  }
  return 1;
}

int TExcelWriter::ShowExcel(bool visible) {
  if (!excelApp_) return 1;
  String shown;
  try {
    shown = excelApp_->SetVisible(visible);
  } catch (const Exception& e) {
    // The result stays 1, as callers expect; the user learns why nothing opened.
    ErrorBox(e.Message(), u"Ошибка Microsoft Excel");
    return 1;
  }
  if (!shown.empty())
    Application->MessageBox(u"Книга Excel сохранена в файле " + shown, u"Сообщение", MB_ICONINFORMATION);
  return 1;
}

int TExcelWriter::WriteExcelCell(int sheet, int column, int row, const String& text) {
  return WriteExcelCellFormatted(sheet, column, row, text, false, false, false);
}

int TExcelWriter::WriteExcelCellFormatted(int sheet, int column, int row, const String& text, bool asText,
                                          bool fitColumn, bool bold) {
  // Empty text is answered before the application object or the sheet is looked at, so it gives 1
  // even with no workbook open.
  if (text.empty()) return 1;
  const String error = PositionText(sheet, column, row);
  TExcelWorksheet* ws = nullptr;
  try {
    if (!excelApp_) throw EExcelError(u"No spreadsheet application");
    // The sheet is looked up in a try of its own so that a bad sheet number gets its own caption;
    // past this block ws is set.
    ws = excelApp_->WorkSheets(sheet);
  } catch (const Exception&) {
    ErrorBox(error, u"Ошибочный номер листа Microsoft Excel");
    return -1;
  }
  bool cut = false;
  const String fitted = FitCellText(text, cut);
  try {
    TExcelCell& cell = ws->Cells(row, column);
    // "@" is Excel's text format. It goes in before the value, the order that in Excel keeps an
    // entry such as "00123" from turning into the number 123.
    if (asText) cell.SetNumberFormat(u"@");
    cell.SetValue(fitted);
    if (fitColumn) ws->AutoFitColumn(column);
    cell.SetBold(bold);
  } catch (const Exception&) {
    ErrorBox(error, u"Ошибка Microsoft Excel");
    return -1;
  }
  // The cell keeps what it can hold, and the user learns that the rest is missing.
  if (cut)
    Application->MessageBox(
        u"Текст длиннее 32767 знаков, которые вмещает ячейка Microsoft Excel, записан не "
        u"полностью: лист " +
            IntToStr(sheet) + u", столбец " + IntToStr(column) + u", строка " + IntToStr(row),
        u"Предупреждение", MB_ICONWARNING);
  return 1;
}

TExcelWriter& DefaultExcelWriter() {
  // Created on the first call and kept until the program ends, together with the application
  // object it last opened.
  static TExcelWriter writer;
  return writer;
}

int OpenExcel(const String& fileName) { return DefaultExcelWriter().OpenExcel(fileName); }
int ShowExcel(bool visible) { return DefaultExcelWriter().ShowExcel(visible); }
int WriteExcelCell(int sheet, int column, int row, const String& text) {
  return DefaultExcelWriter().WriteExcelCell(sheet, column, row, text);
}
int WriteExcelCellFormatted(int sheet, int column, int row, const String& text, bool asText, bool fitColumn,
                            bool bold) {
  return DefaultExcelWriter().WriteExcelCellFormatted(sheet, column, row, text, asText, fitColumn, bold);
}
