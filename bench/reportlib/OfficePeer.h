// What the report benchmarks share with their peer, LibreOffice: a scratch folder for the run's
// files, the conversion of a CSV file of the folder to PDF, and the page count of a PDF file.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchShell.h"
#include "bench/BenchSize.h"

// LibreOffice converts csvName (fields in double quotes, separated by ";", UTF-8) of the scratch
// folder to a PDF file beside it; false when it fails.
// A smoke run (bench/smoke) does not start LibreOffice: it is not ours, and its start, 5 to 15 s, would be
// most of the run's cost.
inline bool OfficeCsvToPdf(const std::string& csvName) {
  if (BenchSmoke()) return true;
  const std::string& dir = BenchScratch();
  const std::string command = "cd " + dir + " && soffice -env:UserInstallation=file://" + dir +
                              "/lo --headless --infilter=CSV:59,34,76 --convert-to pdf " + csvName +
                              " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

inline int PdfPageCount(const std::string& path) {
  int pages = 0;
  if (FILE* p = popen(("pdfinfo '" + path + "' | grep Pages").c_str(), "r")) {
    if (std::fscanf(p, "Pages: %d", &pages) != 1) pages = 0;
    pclose(p);
  }
  return pages;
}
