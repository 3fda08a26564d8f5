// A table print service with fixed cell sizes whose cells print "R<row>C<col>", and the PDF tools
// the checks read the printed files with.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gridlib/exchange/PrintServiceEh.h"
#include "platform/rtl/Utf.h"

// Drives a grid print service from fixed column widths and row heights, so that a check knows
// beforehand where cells fall. A test fills both vectors before printing; the service then takes
// its sizes from them, notes the cells in print order and draws a findable label in each. The free
// functions name a PDF per process and read its page count and text through command line tools.
class TTableServiceEh : public TBaseGridPrintServiceEh {
 public:
  TTableServiceEh() : TBaseGridPrintServiceEh(nullptr) {}
  std::vector<Integer> widths, heights;
  // Called with every cell that prints, in order.
  std::vector<std::pair<Integer, Integer>> printed;
  bool borders = true;
  using TBaseGridPrintServiceEh::colWidths_;

 protected:
  void CalcScaledCellSizes() override {
    colWidths_ = widths;
    rowHeights_ = heights;
  }
  bool GetCellBorderParams(Integer, Integer, Integer& width, TColor& color, Integer) override {
    width = GetPenW();
    color = clBlack;
    return borders;
  }
  void PrintCellData(Integer col, Integer row, const TRect& rect) override {
    printed.emplace_back(col, row);
    GetCanvas()->GetFont()->SetSize(10);
    GetCanvas()->GetBrush()->SetStyle(bsClear);
    GetCanvas()->TextOut(rect.Left + 20, rect.Top + 20, u"R" + IntToStr(row) + u"C" + IntToStr(col));
  }
};

inline std::string RunToolEh(const std::string& command) {
  std::string out;
  // Errors share the pipe with the output, so a failing tool's message comes back as text; the
  // exit status is dropped.
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

inline std::string PdfPageTextEh(const std::string& file, int page) {
  return RunToolEh("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                   file + "' -");
}

inline int PdfPageCountEh(const std::string& file) {
  const std::string info = RunToolEh("pdfinfo '" + file + "'");
  const auto at = info.find("Pages:");
  // The label has 6 characters and stoi skips the blanks after it, so "Pages:   3" gives 3; -1
  // means no count was printed.
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

inline std::string TempPdfEh(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("kiv-p-" + std::to_string(getpid()) + "-" + name + ".pdf"))
      .string();
}
