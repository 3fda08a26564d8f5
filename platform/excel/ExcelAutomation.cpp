// The spreadsheet application over libxlsxwriter: cells kept in memory, written as .xlsx on save.
#include "platform/excel/ExcelAutomation.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <regex>
#include <thread>

#include "platform/classes/SpecialFolders.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"

// Keeps a workbook in memory and turns it into an .xlsx file once the application is made visible.
// Cells filled through WorkbooksAdd and WorkSheets stay plain text until SaveAs replays them into
// libxlsxwriter, where ReadTyped picks out the numbers and dates. SetVisible drives the end of
// that path: it chooses a file name if the workbook has none, saves, and only then passes the file
// to the opener. The opener is a single process-wide function that SetWorkbookOpener can swap.
// Problems on the way are raised as EExcelError.
extern char** environ;

namespace {

String SheetError(int index) { return u"Invalid sheet index " + IntToStr(index); }

// The value a text becomes when its cell is not formatted as text, as a Russian-locale spreadsheet
// reads typed input: integers and decimals with a comma, and dd.mm.yyyy dates.
struct TTypedValue {
  enum { Text, Number, Date } Kind = Text;
  double Value = 0;
  int Year = 0, Month = 0, Day = 0;
};

// The whole text has to match, so "1,5" becomes 1.5 while "1.5", "1 000" and "12 pcs" stay text.
// Anything not recognised comes back with the default kind, Text.
TTypedValue ReadTyped(const String& text) {
  TTypedValue v;
  const std::string s = StringToUtf8(text);
  // A leading zero is refused so that codes such as "007" keep their zeros as text. The limit of
  // 15 integer digits leaves longer digit strings, such as account numbers, as text too, since a
  // double would round them.
  static const std::regex number(R"(-?(0|[1-9][0-9]{0,14})(,[0-9]{1,15})?)");
  static const std::regex date(R"(([0-9]{1,2})\.([0-9]{1,2})\.([0-9]{4}))");
  std::smatch m;
  if (std::regex_match(s, number)) {
    std::string c = s;
    std::replace(c.begin(), c.end(), ',', '.');
    v.Kind = TTypedValue::Number;
    v.Value = std::strtod(c.c_str(), nullptr);
  } else if (std::regex_match(s, m, date)) {
    const int d = std::stoi(m[1]), mo = std::stoi(m[2]), y = std::stoi(m[3]);
    // February is listed with 29 days; the leap test in the condition below takes the extra day
    // away. So 29.02.2024 is a date, while 29.02.2023 and 31.04.2024 stay text.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (y >= 1900 && mo >= 1 && mo <= 12 && d >= 1 && d <= days[mo - 1] && (mo != 2 || d <= 28 || leap)) {
      v.Kind = TTypedValue::Date;
      v.Year = y, v.Month = mo, v.Day = d;
    }
  }
  return v;
}

// The desktop's program for .xlsx workbooks, as xdg-mime names it (its desktop file); empty when the
// machine has none, or no xdg-mime to ask.
std::string WorkbookProgram() {
  FILE* answer = popen(
      "xdg-mime query default application/vnd.openxmlformats-officedocument.spreadsheetml.sheet 2>/dev/null",
      "r");
  if (!answer) return {};
  std::string program;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, answer)) program += buffer;
  // The exit status is ignored: a missing xdg-mime prints nothing to the pipe, which already reads
  // as "no program".
  pclose(answer);
  while (!program.empty() && std::isspace(static_cast<unsigned char>(program.back()))) program.pop_back();
  return program;
}

// Asked first, as xdg-open itself cannot say: with no program for the workbook it goes on to the web
// browsers and may still be trying them when the window stops waiting, and the user was told of the file
// as if it had opened. When it starts a program in the foreground, the window must not wait for that
// program to end.
void DefaultOpener(const String& fileName) {
  const std::string path = StringToUtf8(fileName);
  const String saved = u"Книга Excel сохранена в файле " + fileName;
  const String noProgram =
      saved +
      u", но открыть её не удалось: на компьютере нет программы для книг .xlsx. Откройте этот файл "
      u"в программе для таблиц (LibreOffice Calc, Microsoft Excel) там, где она есть.";
  // Raised after the file has been written, so the message still tells the user where it lies.
  if (WorkbookProgram().empty()) throw EExcelError(noProgram);
  char program[] = "xdg-open";
  char* argv[] = {program, const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number itself rather than setting errno; any value but 0 means
  // that no child was started and there is nothing to wait for.
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
    throw EExcelError(saved + u", но открыть её нечем: на компьютере нет программы xdg-open.");
  int status = 0;
  // Polls every 20 ms for up to two seconds: an exit within that time gives a status to judge, and
  // a child that outlives it counts as having opened the file.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      // Still running: a program has the file. Reap it whenever it ends, so no zombie stays.
      std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw EExcelError(noProgram);
}

TWorkbookOpener& Opener() {
  static TWorkbookOpener opener = DefaultOpener;
  return opener;
}

// Creates each level in turn: "/a/b" makes "/a", then "/a/b". Starting at 1 skips the root slash.
// Results of mkdir are ignored because existing levels fail as a matter of course; a folder that
// really could not be made shows up when the workbook is written.
void MakeFolders(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0777);
}

}  // namespace

// The previous opener is copied out before the slot is overwritten, so a caller can install its
// own and later put the old one back.
TWorkbookOpener SetWorkbookOpener(TWorkbookOpener opener) {
  TWorkbookOpener previous = Opener();
  Opener() = opener ? std::move(opener) : TWorkbookOpener(DefaultOpener);
  return previous;
}

// ---- Worksheet ----

TExcelCell& TExcelWorksheet::Cells(int row, int column) {
  if (row < 1 || row > ExcelMaxRow || column < 1 || column > ExcelMaxColumn)
    throw EExcelError(u"Invalid cell (" + IntToStr(row) + u", " + IntToStr(column) + u")");
  // The map's nodes do not move, so a returned reference stays valid while other cells are added.
  // Merely asking for a cell creates it; use FindCell to look without creating.
  return cells_[{row, column}];
}

const TExcelCell* TExcelWorksheet::FindCell(int row, int column) const {
  auto it = cells_.find({row, column});
  return it == cells_.end() ? nullptr : &it->second;
}

// Only the longest value counts, and its bold flag picks the factor; on a tie the upper cell wins,
// as the map runs by row. Ten plain characters give 10 * 1.05 + 2 = 12.5, rounded up to 13; ten
// bold ones give 13.5, so 14. A column without text loses its stored width.
void TExcelWorksheet::AutoFitColumn(int column) {
  if (column < 1 || column > ExcelMaxColumn) throw EExcelError(u"Invalid column " + IntToStr(column));
  size_t longest = 0;
  bool bold = false;
  for (const auto& [at, cell] : cells_) {
    if (at.second != column || cell.GetValue().size() <= longest) continue;
    longest = cell.GetValue().size();
    bold = cell.GetBold();
  }
  if (longest == 0) {
    widths_.erase(column);
    return;
  }
  // Characters of the default font plus the cell's margins; bold text is a little wider.
  widths_[column] = std::ceil(static_cast<double>(longest) * (bold ? 1.15 : 1.05) + 2.0);
}

double TExcelWorksheet::GetColumnWidth(int column) const {
  auto it = widths_.find(column);
  return it == widths_.end() ? 0 : it->second;
}

// ---- Workbook ----

TExcelWorkbook::TExcelWorkbook() { sheets_.push_back(std::make_unique<TExcelWorksheet>(u"Лист1")); }

TExcelWorksheet* TExcelWorkbook::WorkSheets(int index) const {
  if (index < 1 || index > GetSheetCount()) throw EExcelError(SheetError(index));
  return sheets_[index - 1].get();
}

void TExcelWorkbook::SaveAs(const String& fileName) const {
  const std::string path = StringToUtf8(fileName);
  lxw_workbook* book = workbook_new(path.c_str());
  if (!book) throw EExcelError(u"Cannot create workbook " + fileName);
  // Formats are made once per combination and belong to the workbook.
  std::map<std::pair<std::string, bool>, lxw_format*> formats;
  // Returns null for a cell with neither a number format nor bold, which libxlsxwriter takes as
  // the default format. Sharing one format per combination keeps the file from gaining a style for
  // every cell.
  auto format = [&](const std::string& numberFormat, bool bold) -> lxw_format* {
    if (numberFormat.empty() && !bold) return nullptr;
    lxw_format*& f = formats[{numberFormat, bold}];
    if (!f) {
      f = workbook_add_format(book);
      if (!numberFormat.empty()) format_set_num_format(f, numberFormat.c_str());
      if (bold) format_set_bold(f);
    }
    return f;
  };
  for (const auto& sheet : sheets_) {
    lxw_worksheet* ws = workbook_add_worksheet(book, StringToUtf8(sheet->GetName()).c_str());
    // Rows and columns count from 1 here and from 0 in libxlsxwriter, hence the subtractions in
    // this loop and the next.
    for (const auto& [column, width] : sheet->GetColumnWidths())
      worksheet_set_column(ws, column - 1, column - 1, width, nullptr);
    for (const auto& [at, cell] : sheet->GetCells()) {
      const lxw_row_t row = at.first - 1;
      const lxw_col_t col = at.second - 1;
      const std::string numberFormat = StringToUtf8(cell.GetNumberFormat());
      const std::string text = StringToUtf8(cell.GetValue());
      // An empty cell is written only if it carries a format; without one it would add nothing to
      // the sheet.
      if (text.empty()) {
        if (lxw_format* f = format(numberFormat, cell.GetBold())) worksheet_write_blank(ws, row, col, f);
        continue;
      }
      // The "@" format skips ReadTyped, so "15" under it is stored as a string and not as the
      // number 15.
      const TTypedValue typed = numberFormat == "@" ? TTypedValue() : ReadTyped(cell.GetValue());
      if (typed.Kind == TTypedValue::Number) {
        worksheet_write_number(ws, row, col, typed.Value, format(numberFormat, cell.GetBold()));
      } else if (typed.Kind == TTypedValue::Date) {
        lxw_datetime dt = {typed.Year, typed.Month, typed.Day, 0, 0, 0};
        // A date is stored as a serial number, so a cell without a format of its own is given a
        // date format; otherwise the sheet would show the bare number.
        worksheet_write_datetime(ws, row, col, &dt,
                                 format(numberFormat.empty() ? "dd.mm.yyyy" : numberFormat, cell.GetBold()));
      } else {
        worksheet_write_string(ws, row, col, text.c_str(), format(numberFormat, cell.GetBold()));
      }
    }
  }
  // The file is actually produced here, so an unwritable path is reported at this point and not by
  // workbook_new.
  const lxw_error error = workbook_close(book);
  if (error != LXW_NO_ERROR)
    throw EExcelError(u"Cannot write workbook " + fileName + u": " + Utf8ToString(lxw_strerror(error)));
}

// ---- Application ----

TExcelApplication::TExcelApplication()
    : saveFolder_(GetSpecialFolderPath(CSIDL_PERSONAL, false) + u"/KIV.ERP") {}
TExcelApplication::~TExcelApplication() = default;

TExcelWorkbook* TExcelApplication::WorkbooksAdd() {
  workbooks_.push_back(std::make_unique<TExcelWorkbook>());
  // active_ points at the workbook itself, not into the vector's storage, so it survives the
  // vector's growth.
  active_ = workbooks_.back().get();
  return active_;
}

TExcelWorkbook* TExcelApplication::WorkbooksOpen(const String& fileName) {
  struct stat st;
  if (stat(StringToUtf8(fileName).c_str(), &st) != 0) throw EExcelError(u"Cannot find workbook " + fileName);
  throw EExcelError(u"Cannot open existing workbook " + fileName + u": workbooks are only written");
}

TExcelWorksheet* TExcelApplication::WorkSheets(int index) const {
  if (!active_) throw EExcelError(u"No workbook is open");
  return active_->WorkSheets(index);
}

// The time is written with hyphens because a colon is not allowed in file names on some systems. A
// second workbook within the same second gets " (2)" before the extension, the next one " (3)".
String TExcelApplication::NewFileName() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &local);
  const String base = saveFolder_ + u"/Книга " + Utf8ToString(stamp);
  String name = base + u".xlsx";
  struct stat st;
  for (int n = 2; stat(StringToUtf8(name).c_str(), &st) == 0; ++n)
    name = base + u" (" + IntToStr(n) + u").xlsx";
  return name;
}

// Each call with true saves and opens again, even when already visible. The generated name is
// stored before saving, so later calls overwrite the same file instead of making new ones. If
// saving raises, the opener is not called.
String TExcelApplication::SetVisible(bool value) {
  visible_ = value;
  if (!value || !active_) return String();
  if (active_->GetFileName().empty()) {
    MakeFolders(StringToUtf8(saveFolder_));
    active_->SetFileName(NewFileName());
  }
  active_->SaveAs(active_->GetFileName());
  Opener()(active_->GetFileName());
  return active_->GetFileName();
}
