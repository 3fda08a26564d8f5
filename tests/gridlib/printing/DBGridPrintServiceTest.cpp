// The data grid's print service: titles and every record's display texts on paper, the grid left on
// its record, and the preview's setup button wired to the page-setup dialog.
#include <gtest/gtest.h>

#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/exchange/PreviewFormEh.h"
#include "platform/data/DataSource.h"
#include "platform/testing/TestSupport.h"
#include "tests/gridlib/printing/PrintingTestSupport.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

// Prints and previews a grid bound to 120 test records and checks the result against the data set.
// SetUp builds the chain from data set through data source to grid and shows the form; each test
// then hands the grid to a print service of its own. One test reads the text back from a PDF file,
// the other looks at the preview window. The form owns the objects behind the raw pointers, which
// stay null when SetUp skips.
class DBGridPrintServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTestApplication();
    if (!Printer()->IsPdfPrinter()) GTEST_SKIP() << "a real printer is installed";
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetBounds(0, 0, 640, 400);
    data_ = new TTestDataSet(form_.get());
    data_->GetFieldDefs()->Add(u"ID", ftInteger, 0, false);
    data_->GetFieldDefs()->Add(u"NAME", ftString, 20, false);
    for (int i = 1; i <= 120; ++i) data_->AddRow({Variant(i), Variant(u"Изделие " + IntToStr(i))});
    data_->Open();
    source_ = new TDataSource(form_.get());
    source_->SetDataSet(data_);
    grid_ = new TDBGridEh(form_.get());
    grid_->SetParent(form_.get());
    grid_->SetAlign(alClient);
    grid_->SetDataSource(source_);
    form_->Show();
    ProcessPendingEvents();
  }
  std::unique_ptr<TForm> form_;
  TTestDataSet* data_ = nullptr;
  TDataSource* source_ = nullptr;
  TDBGridEh* grid_ = nullptr;
};

TEST_F(DBGridPrintServiceTest, EveryRecordIsPrintedUnderTheTitlesAndTheGridKeepsItsRecord) {
  // Moves from the first record to ID 8, so a service that left the data set at either end after
  // its pass would fail the comparison below.
  data_->MoveBy(7);
  const Variant id = data_->FieldByName(u"ID")->GetValue();
  TDBGridPrintServiceEh service(nullptr);
  service.SetGrid(grid_);
  service.GetPageFooter()->SetCenterText(u"&[Page]/&[Pages]");
  const std::string pdf = TempPdfEh("dbgrid");
  Printer()->SetOutputFileName(Utf8ToString(pdf));
  service.Print();
  Printer()->SetOutputFileName(String());
  EXPECT_EQ(data_->FieldByName(u"ID")->GetValue(), id);
  const int pages = PdfPageCountEh(pdf);
  ASSERT_GE(pages, 2);
  EXPECT_EQ(service.GetPageCount(), pages);
  std::string all;
  for (int k = 1; k <= pages; ++k) all += PdfPageTextEh(pdf, k);
  EXPECT_NE(all.find("NAME"), std::string::npos);
  // The line break after the first text matters: without it "Изделие 1" would also match "Изделие
  // 10" or "Изделие 120", and a missing first record would go unseen.
  for (const char* text : {"Изделие 1\n", "Изделие 60", "Изделие 120"})
    EXPECT_NE(all.find(text), std::string::npos) << text;
  // On the last page both macros give the same number, so a three-page print must show "3/3"
  // there.
  EXPECT_NE(PdfPageTextEh(pdf, pages).find(std::to_string(pages) + "/" + std::to_string(pages)),
            std::string::npos);
  std::filesystem::remove(pdf);
}

TEST_F(DBGridPrintServiceTest, PreviewOffersThePageSetupDialog) {
  TDBGridPrintServiceEh service(nullptr);
  service.SetGrid(grid_);
  service.Preview();
  TPreviewFormEh* window = PreviewFormEh();
  EXPECT_TRUE(window->GetVisible());
  EXPECT_EQ(window->GetPreviewBox()->GetPageCount(), service.GetPageCount());
  EXPECT_EQ(window->GetPreviewBox()->GetPrinterSetupOwner(), &service);
  EXPECT_TRUE(window->tbtPrinterSetupDialog->GetEnabled());
  window->Close();
  // The service goes before the window: the window must not keep it as its setup owner.
  window->GetPreviewBox()->SetPrinterSetupOwner(nullptr);
  window->GetPreviewBox()->OnPrinterSetupDialog = nullptr;
}

}  // namespace
