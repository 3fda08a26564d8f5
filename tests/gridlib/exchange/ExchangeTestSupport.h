// A shown form with a data grid over a small goods list (number, name, price, time of day, date),
// helpers to select a block, run one exporter into bytes, and run outside programs.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/exchange/DBGridEhImpExp.h"
#include "platform/controls/Forms.h"
#include "platform/data/DataSource.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/platform/data/conformance/TestDataSet.h"

// Puts a grid over a small in-memory list on a shown form and turns an exporter's run into a byte
// string that tests can compare. SetUp makes the form first, since the data set, data source and
// grid all take it as owner; data_ and grid_ are therefore valid only while form_ lives. A test
// may narrow the export with SelectBlock before calling Export, and the file and shell helpers
// hand the bytes to other programs.
class ExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTestApplication();
    InitDBGridEhImpExp();
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetBounds(0, 0, 700, 400);
    data_ = MakeGoods();
    grid_ = ShowGrid(data_, alClient);
  }

  TTestDataSet* MakeGoods() {
    auto* ds = new TTestDataSet(form_.get());
    ds->GetFieldDefs()->Add(u"ID", ftInteger, 0, false);
    ds->GetFieldDefs()->Add(u"NAME", ftString, 40, false);
    ds->GetFieldDefs()->Add(u"PRICE", ftFloat, 0, false);
    ds->GetFieldDefs()->Add(u"TM", ftTime, 0, false);
    ds->GetFieldDefs()->Add(u"DAY", ftDateTime, 0, false);
    FillGoods(ds);
    ds->Open();
    return ds;
  }

  // Expected texts and totals depend on these values: the prices add up to 12.5 + 3.25 + 1000.75 =
  // 1016.5, with the null one adding nothing. Record 2 carries quotes, a semicolon, angle brackets
  // and an ampersand for the escaping rules, plus a date before 1900.
  static void FillGoods(TTestDataSet* ds) {
    ds->AddRow({1, u"Болт М8", 12.5, Variant::FromDate(EncodeTime(8, 30, 0, 0)),
                Variant::FromDate(EncodeDateTime(2024, 3, 5, 14, 7, 9, 120))});
    ds->AddRow({2, u"Гайка \"стальная\"; <М8> & Co", 3.25, Variant::Null(),
                Variant::FromDate(EncodeDate(1890, 1, 1))});
    ds->AddRow({3, Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null()});
    ds->AddRow({4, u"Шайба", 1000.75, Variant::FromDate(EncodeTime(23, 59, 59, 0)),
                Variant::FromDate(EncodeDate(2025, 12, 31))});
  }

  TDBGridEh* ShowGrid(TDataSet* ds, TAlign align) {
    auto* source = new TDataSource(form_.get());
    source->SetDataSet(ds);
    auto* grid = new TDBGridEh(form_.get());
    grid->SetParent(form_.get());
    grid->SetAlign(align);
    grid->SetDataSource(source);
    form_->Show();
    ProcessPendingEvents();
    return grid;
  }

  // The block of grid columns left..right over records first..last (1-based record numbers).
  static void SelectBlock(TCustomDBGridEh* grid, Integer left, Integer right, Integer first, Integer last) {
    // Each bookmark belongs to the current record, so the cursor must move before it is taken. The
    // two calls give opposite corners, and the cursor ends on the last record.
    TDataSet* ds = grid->GetDataSource()->GetDataSet();
    ds->SetRecNo(first);
    grid->GetSelection()->GetRect()->Select(left, ds->GetBookmark(), false);
    ds->SetRecNo(last);
    grid->GetSelection()->GetRect()->Select(right, ds->GetBookmark(), true);
  }

  // The setup parameter is a plain function pointer, so a lambda passed here cannot capture.
  template <class T>
  static std::string Export(TCustomDBGridEh* grid, bool all = false, void (*setup)(T&) = nullptr) {
    T exporter;
    if (setup) setup(exporter);
    exporter.SetDBGridEh(grid);
    TMemoryStream stream;
    exporter.ExportToStream(&stream, all);
    // The length is passed explicitly because UTF-16 output contains zero bytes.
    return std::string(static_cast<const char*>(stream.GetMemory()), static_cast<size_t>(stream.GetSize()));
  }

  static std::filesystem::path TempFile(const std::string& name) {
    return std::filesystem::temp_directory_path() /
           ("kiv-exchange-" + std::to_string(::getpid()) + "-" + name);
  }

  static void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // A file that cannot be opened reads as an empty string.
  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Output and exit status of a shell command.
  static std::string Run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    // When no pipe opens, status keeps the caller's value.
    if (!pipe) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    // This is the raw wait status, not the exit code: zero means success, but on Linux an exit
    // code of 1 arrives as 256.
    const int rc = pclose(pipe);
    if (status) *status = rc;
    return out;
  }

  std::unique_ptr<TForm> form_;
  TTestDataSet* data_ = nullptr;
  TDBGridEh* grid_ = nullptr;
};
