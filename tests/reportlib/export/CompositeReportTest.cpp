// Reports chained into one document and label sheets started on a given label, checked in the PDF
// they export to with qpdf and pdftotext.
#include <regex>

#include "platform/classes/TypInfo.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/rtl/ScopeGuard.h"
#include "reportlib/engine/QRComposite.h"
#include "reportlib/engine/controls/QRPGrid.h"
#include "reportlib/output/QRError.h"
#include "reportlib/output/filters/QRPDFFilter.h"
#include "reportlib/qrx/QRXViewer.h"
#include "tests/reportlib/engine/ReportTestSupport.h"
#include "tests/reportlib/output/filters/FilterTestSupport.h"

namespace {

// Checks chained reports and label sheets by what ends up in their output. The chain tests build
// small reports over in-memory rows, export them alone and then through a composite, and compare
// page counts and page texts; others drive the document viewer, cancelling and the printer setup
// dialog. The label tests take a sheet started on label 1 as a map of where each label lies, then
// expect sheets started elsewhere to put their records on those places. PDFs go to a scratch
// directory and are read back with command-line tools.
class CompositeReportTest : public ReportTest {
 protected:
  // A report of its own dataset: a title, one line per row, "Страница n" in the page footer and a
  // summary line.
  TRezavOze* MakeReport(const String& name, Integer rows) {
    auto* data = new TTestDataSet(form_.get());
    data->GetFieldDefs()->Add(u"line", ftString, 40);
    for (Integer i = 1; i <= rows; ++i) data->AddRow({name + u" строка " + IntToStr(i)});
    data->Open();
    // The band and control helpers take no report argument: they build on the fixture's report_
    // and data_. Both are pointed at the new report while its bands are made and put back before
    // returning, so several reports can be made in one test.
    TRezavOze* saved = report_;
    TTestDataSet* savedData = data_;
    report_ = new TRezavOze(form_.get());
    report_->SetName(u"Report" + name);
    report_->SetShowProgress(false);
    report_->SetDataSet(data);
    data_ = data;
    Label(Band(rbTitle, 12), u"Заголовок " + name);
    DBText(Band(rbDetail, 8), u"line", 0, 100);
    auto* number = Control<TQRSysData>(Band(rbPageFooter, 8), 0, 0, 60);
    number->SetData(qrsPageNumber);
    number->SetText(u"Страница ");
    Label(Band(rbSummary, 8), u"Итог " + name);
    TRezavOze* made = report_;
    report_ = saved;
    data_ = savedData;
    return made;
  }
  Integer Pages(const std::string& pdf) { return std::stoi(RunTool("qpdf --show-npages '" + pdf + "'")); }
  std::string PageText(const std::string& pdf, Integer page) {
    // The same number as first and last page limits the text to that page, so a search cannot be
    // satisfied by a neighbouring one.
    const std::string n = std::to_string(page);
    return RunTool("pdftotext -layout -f " + n + " -l " + n + " '" + pdf + "' -");
  }
  void Export(TRezavOze* report, const std::string& pdf) {
    TQRPDFDocumentFilter filter(Utf8ToString(pdf));
    report->ExportToFilter(&filter);
  }
  TScratchDir dir_;
};

}  // namespace

TEST_F(CompositeReportTest, TwoReportsMakeOneDocumentWithOnePageNumbering) {
  TRezavOze* a = MakeReport(u"А", 70);
  TRezavOze* b = MakeReport(u"Б", 45);
  Export(a, dir_.File("a.pdf"));
  Export(b, dir_.File("b.pdf"));
  // The page counts of the reports exported alone are the yardstick for the chain. Each must
  // exceed one page, or numbering that continues across the reports would hardly be tested.
  const Integer pagesA = Pages(dir_.File("a.pdf")), pagesB = Pages(dir_.File("b.pdf"));
  ASSERT_GT(pagesA, 1);
  ASSERT_GT(pagesB, 1);

  TQRCompositeReport composite(form_.get());
  composite.OnAddReports = [&](TObject*) {
    composite.AddReport(a);
    composite.AddReport(b);
  };
  std::vector<std::string> finished;
  composite.OnFinished = [&](TObject* sender) {
    finished.push_back(U8(static_cast<TComponent*>(sender)->GetName()));
  };
  // Starting on a new page keeps the two reports from sharing a sheet, so the page counts add up
  // exactly. If they took 3 and 2 pages alone, the joined file would have 5 and the second title
  // would stand on page 4.
  b->SetStartNewPageInComposite(true);
  const std::string joined = dir_.File("joined.pdf");
  {
    // The inner block ends the filter's life before the file is read back.
    TQRPDFDocumentFilter filter(Utf8ToString(joined));
    composite.ExportToFilter(&filter);
  }
  // The reports finish in the order they were added. The empty name comes last and fits the
  // composite, which was given no name.
  EXPECT_EQ((std::vector<std::string>{"ReportА", "ReportБ", ""}), finished);
  ASSERT_EQ(Pages(joined), pagesA + pagesB);
  for (Integer p = 1; p <= pagesA + pagesB; ++p)
    EXPECT_NE(PageText(joined, p).find("Страница " + std::to_string(p)), std::string::npos) << "page " << p;
  EXPECT_NE(PageText(joined, pagesA + 1).find("Заголовок Б"), std::string::npos);
  EXPECT_EQ(a->GetParentComposite(), &composite);

  // Without a new page the second report goes on under the first one's summary.
  b->SetStartNewPageInComposite(false);
  // Prepared without a filter first, so that the export below can be held to the same page count.
  composite.Prepare();
  const Integer prepared = composite.GetPageCount();
  EXPECT_EQ(composite.GetQRPrinter()->GetPageCount(), prepared);
  // Sharing a page need not save one: the second report's remaining lines may still need as many
  // sheets, so equality is allowed.
  EXPECT_LE(prepared, pagesA + pagesB);
  const std::string close = dir_.File("close.pdf");
  {
    TQRPDFDocumentFilter filter(Utf8ToString(close));
    composite.ExportToFilter(&filter);
  }
  EXPECT_EQ(Pages(close), prepared);
  // The first report's last page carries its summary, and the second report's title must follow it
  // there. The offsets found in the page's text give the order of the two.
  const std::string shared = PageText(close, pagesA);
  const size_t summary = shared.find("Итог А"), title = shared.find("Заголовок Б");
  ASSERT_NE(summary, std::string::npos) << shared;
  ASSERT_NE(title, std::string::npos) << shared;
  EXPECT_LT(summary, title);
  EXPECT_NE(PageText(close, prepared).find("Страница " + std::to_string(prepared)), std::string::npos);
}

namespace {
// The document viewer the screen shows now, modal or not.
TQRXStandardViewer* ShownViewer() {
  for (Integer i = 0; i < Screen->GetFormCount(); ++i)
    if (auto* v = dynamic_cast<TQRXStandardViewer*>(Screen->GetForm(i)); v && v->GetVisible()) return v;
  return nullptr;
}
}  // namespace

TEST_F(CompositeReportTest, PreviewXmlShowsTheWholeChainWithItsButtonsOnModalOrNot) {
  TRezavOze* a = MakeReport(u"А", 70);
  TRezavOze* b = MakeReport(u"Б", 45);
  b->SetStartNewPageInComposite(true);
  TQRCompositeReport composite(form_.get());
  composite.ReportTitle = u"Сводка складов";
  composite.OnAddReports = [&](TObject*) {
    composite.AddReport(a);
    composite.AddReport(b);
  };
  // The factory is reached by reference and outlives this test, so the guard puts the former one
  // back even when an assertion leaves early. With none set, PreviewXML must throw;
  // InitializeQRXViewer then makes the preview work.
  const TQRXMLViewerFactory kept = QRXMLViewerFactory();
  auto restore = MakeScopeExit([&] { QRXMLViewerFactory() = kept; });
  QRXMLViewerFactory() = nullptr;
  EXPECT_THROW(composite.PreviewXML(false), EQRError);
  InitializeQRXViewer();

  composite.PreviewXML(false);
  TQRXStandardViewer* viewer = ShownViewer();
  ASSERT_NE(viewer, nullptr);
  // Frees the viewer if an assertion returns early. It is released before the explicit delete
  // further down, or the viewer would be deleted twice.
  auto close = MakeScopeExit([&] { delete viewer; });
  const Integer pages = composite.GetPageCount();
  ASSERT_GT(pages, 3);
  TQRXDocument* doc = viewer->GetDocument();
  EXPECT_EQ(doc->GetPagecount(), pages);
  EXPECT_EQ(doc->GetRezavoze(), a) << "the first report gives the settings and events";
  EXPECT_EQ(viewer->GetCaption(), u"Просмотр отчёта: Сводка складов");
  EXPECT_EQ(viewer->StatusBar->GetPanels()->GetItem(1)->GetText(), u"Страница 1 из " + IntToStr(pages));
  for (TToolButton* b :
       {viewer->PrintSetup, viewer->Print, viewer->SaveReport, viewer->copybutton, viewer->ZoomFit,
        viewer->Zoom100, viewer->ZoomToWidth, viewer->ZoomPickButton, viewer->LoadReport, viewer->FirstPage,
        viewer->nextpage, viewer->LastPage, viewer->PreviousPage})
    EXPECT_TRUE(b->GetEnabled()) << StringToUtf8(b->GetHint());
  // Both reports' pages, the second's title on a page of its own, numbered on.
  auto texts = [&](Integer page) {
    // Pages count from 0 here, while the printed numbers start at 1: the text of page index pages
    // - 1 must hold the number pages.
    std::string all;
    for (const auto& item : doc->PageItems(page)) all += StringToUtf8(item.text) + "\n";
    return all;
  };
  EXPECT_NE(texts(0).find("Заголовок А"), std::string::npos);
  Integer secondTitle = -1;
  for (Integer p = 0; p < pages && secondTitle < 0; ++p)
    if (texts(p).find("Заголовок Б") != std::string::npos) secondTitle = p;
  // Rejects both -1, title not found, and 0, which would put it on the first report's opening
  // page. It also keeps secondTitle - 1 a valid page index.
  ASSERT_GT(secondTitle, 0);
  EXPECT_EQ(texts(secondTitle - 1).find("Заголовок Б"), std::string::npos);
  EXPECT_NE(texts(pages - 1).find("Страница " + std::to_string(pages)), std::string::npos);
  // Its search finds the second report's lines.
  EXPECT_TRUE(viewer->Search(u"Б строка 45", true));
  close.Release();
  delete viewer;

  // Modal: the call returns only once the viewer, showing the whole document, is closed.
  bool seen = false;
  TTimer timer(nullptr);
  timer.SetInterval(5);
  // The modal call blocks the test, so the checks have to run from a timer tick while the viewer
  // is open. Ticks before it appears do nothing; the first that finds it stops the timer, checks
  // the viewer and closes it, which lets PreviewXML return.
  timer.OnTimer = [&](TObject*) {
    TQRXStandardViewer* shown = ShownViewer();
    if (!shown || seen) return;
    seen = true;
    timer.SetEnabled(false);
    EXPECT_TRUE(shown->IsModal());
    EXPECT_EQ(shown->GetDocument()->GetPagecount(), pages);
    EXPECT_TRUE(shown->Print->GetEnabled());
    shown->Close();
  };
  timer.SetEnabled(true);
  composite.PreviewXML(true);
  EXPECT_TRUE(seen);
  EXPECT_EQ(ShownViewer(), nullptr);
}

TEST_F(CompositeReportTest, ACancelledChainKeepsItsPrinterAndAFreedCompositeIsForgotten) {
  TRezavOze* a = MakeReport(u"А", 30);
  TRezavOze* b = MakeReport(u"Б", 30);
  // Held by pointer and without an owner, so the test can free it while the two reports, owned by
  // the form, live on.
  auto composite = std::make_unique<TQRCompositeReport>(nullptr);
  composite->OnAddReports = [&](TObject*) {
    composite->AddReport(a);
    composite->AddReport(b);
  };
  // Cancels from inside the run, as a report of the chain starts. The handler must be cleared
  // before the second run, or that one would be cancelled as well.
  composite->OnStartReport = [&](TObject*, TObject*, Integer number) {
    if (number == 1) composite->Cancel();
  };
  composite->Prepare();
  ASSERT_NE(composite->GetQRPrinter(), nullptr);
  EXPECT_FALSE(composite->GetGenerating());
  // The same composite runs again, whole this time.
  composite->OnStartReport = nullptr;
  composite->Prepare();
  EXPECT_GT(composite->GetPageCount(), 1);
  EXPECT_EQ(b->GetParentComposite(), composite.get());
  // The reports outlive the composite, so its destruction has to clear their link to it; otherwise
  // they would keep a dangling pointer.
  composite.reset();
  EXPECT_EQ(a->GetParentComposite(), nullptr);
  EXPECT_EQ(b->GetParentComposite(), nullptr);
  // A composite without reports does nothing but say it is done.
  TQRCompositeReport empty(nullptr);
  bool done = false;
  empty.OnFinished = [&](TObject*) { done = true; };
  empty.Prepare();
  EXPECT_TRUE(done);
  EXPECT_EQ(empty.GetPageCount(), 0);
}

TEST_F(CompositeReportTest, PrinterSetupRecordsTheChosenPrinterForTheLibrary) {
  TQRCompositeReport composite(nullptr);
  TDialogAnswer answer;
  // The hook captures answer by reference, so assigning to it later changes what the next dialog
  // returns without setting the hook again.
  auto old = SetDialogHook([&](const TDialogRequest&) { return answer; });
  auto restore = MakeScopeExit([&] { SetDialogHook(old); });
  report_->PrinterSetup();
  EXPECT_EQ(QRLastSetupPrinterIndex(), -999);
  answer.Result = 1;
  answer.Copies = 3;
  composite.PrinterSetup();
  EXPECT_EQ(composite.GetTag(), 0);
  EXPECT_EQ(composite.GetCompositePrinterSettings()->Copies, 3);
  // Compared with the composite's own setting, not a fixed number, because the index depends on
  // the printers of the machine.
  EXPECT_EQ(QRLastSetupPrinterIndex(), composite.GetCompositePrinterSettings()->PrinterIndex);
  EXPECT_GE(QRLastSetupPrinterIndex(), 0);
  // A report's own setup starts afresh, whatever it answers.
  answer = TDialogAnswer();
  report_->PrinterSetup();
  EXPECT_EQ(QRLastSetupPrinterIndex(), -999);
}

namespace {

// Labels 92 mm high in three columns of an A4 sheet with 10 mm margins: three labels per column.
class LabelSheetTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    // The base fixture's plain report gives way to a label report. It is taken off the form before
    // it is deleted, and report_ is then pointed at the new one because the helpers build on it.
    form_->RemoveComponent(report_);
    delete report_;
    labels_ = new TQRPRezavoze(form_.get());
    labels_->SetName(u"Labels");
    labels_->SetShowProgress(false);
    report_ = labels_;
    TQRPage* page = labels_->GetPage();
    page->SetTopMargin(10);
    page->SetBottomMargin(10);
    page->SetLeftMargin(10);
    page->SetRightMargin(10);
    page->SetColumns(3);
    page->SetColumnSpace(5);
    Field(u"name", ftString, 20);
    for (const char16_t* n : kNames) data_->AddRow({String(n)});
    data_->Open();
    labels_->SetDataSet(data_);
    // The height leaves little to spare: 297 mm less two 10 mm margins is 277, and three labels
    // take 276. A slightly taller label would leave two to a column.
    label_ = Band(rbDetail, 92);
    label_->SetName(u"DetailBand");
    DBText(label_, u"name", 5, 50);
  }
  // Word -> (x, y) of its first appearance in the PDF.
  std::map<std::string, std::pair<double, double>> Words(const std::string& pdf) {
    const std::string html = RunTool("pdftotext -bbox '" + pdf + "' -");
    std::map<std::string, std::pair<double, double>> words;
    // The groups are the left edge, the top edge and the word. The top is measured downwards from
    // the page's upper edge, so a greater y is lower on the sheet.
    static const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]+)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
      words.try_emplace((*it)[3], std::stod((*it)[1]), std::stod((*it)[2]));
    return words;
  }
  // Exports the sheet with its first record on the given label and returns where each name landed.
  // The number goes into the file name, so each starting label has a file of its own.
  std::map<std::string, std::pair<double, double>> Sheet(Integer firstLabel) {
    labels_->LabelSettings.FirstLabel = firstLabel;
    const std::string pdf = dir_.File("labels" + std::to_string(firstLabel) + ".pdf");
    {
      TQRPDFDocumentFilter filter(Utf8ToString(pdf));
      labels_->ExportToFilter(&filter);
    }
    return Words(pdf);
  }
  // Nine different single words, one for each label of a three by three sheet, so a word found in
  // the PDF identifies its record.
  static constexpr const char16_t* kNames[] = {u"Иванов", u"Петров", u"Сидоров", u"Орлов", u"Козлов",
                                               u"Волков", u"Зайцев", u"Соколов", u"Попов"};
  TQRPRezavoze* labels_ = nullptr;
  TQRBand* label_ = nullptr;
  TScratchDir dir_;
};

}  // namespace

TEST_F(LabelSheetTest, TheFirstRecordGoesOnTheChosenLabel) {
  EXPECT_EQ(labels_->LabelsPerColumn(), 3);
  // On a fresh sheet the n-th record marks where label n is.
  const auto plain = Sheet(1);
  ASSERT_EQ(plain.size(), 9u);
  const auto slot = [&](int n) { return plain.at(U8(kNames[n - 1])); };
  // Label 5: column 2, one label down.
  EXPECT_GT(slot(5).first, slot(1).first + 100);
  // PDF units are 1/72 inch. One label down is 92 * 72 / 25.4, about 261, well over 200; one
  // column across is 60 mm plus the 5 mm space, about 184, over the 100 asked for above.
  EXPECT_GT(slot(5).second, slot(1).second + 200);
  // The cases take in the tops of columns two and three (4 and 7), places further down a column,
  // and the sheet's last label (9).
  for (int first : {2, 3, 4, 5, 7, 9}) {
    SCOPED_TRACE(first);
    const auto sheet = Sheet(first);
    const auto at = sheet.at(U8(kNames[0]));
    EXPECT_NEAR(at.first, slot(first).first, 1.0);
    EXPECT_NEAR(at.second, slot(first).second, 1.0);
    // The spacers go with the request: the next sheet starts on label 1 again.
    EXPECT_EQ(labels_->GetBandList().size(), 1u);
  }
}

TEST_F(LabelSheetTest, ARowSpacerKeepsEachRecordOnItsLabel) {
  // 80 mm labels with 12 mm between rows: still three to a column.
  label_->GetSize()->SetLength(80);
  auto* space = new TQRPChildBand(form_.get());
  space->SetName(u"RowSpace");
  space->SetParent(labels_);
  // Tied to the label band, the spacer follows every label. The step from one label to the next is
  // then 80 + 12 = 92 mm, the same as in the test above.
  space->SetParentBand(label_);
  space->GetSize()->SetLength(12);
  EXPECT_EQ(labels_->LabelsPerColumn(), 3);
  const auto plain = Sheet(1);
  ASSERT_EQ(plain.size(), 9u);
  const auto slot = [&](int n) { return plain.at(U8(kNames[n - 1])); };
  EXPECT_NEAR(slot(2).second - slot(1).second, 92 * 72 / 25.4, 1.0);
  for (int first : {2, 4, 5, 7}) {
    SCOPED_TRACE(first);
    const auto sheet = Sheet(first);
    // Stops at the sheet's ninth label. Starting on label 5, records 1 to 5 are compared with
    // labels 5 to 9; record 6 would be past the last place the plain sheet maps.
    for (int record = 1; record + first - 1 <= 9; ++record) {
      SCOPED_TRACE(record);
      const auto at = sheet.at(U8(kNames[record - 1]));
      EXPECT_NEAR(at.first, slot(record + first - 1).first, 1.0);
      EXPECT_NEAR(at.second, slot(record + first - 1).second, 1.0);
    }
  }
  // The sheet's first label is a published property the spacer reads by name.
  ASSERT_TRUE(IsPublishedProp(labels_, u"LabelSettings"));
  // The object reached by name is the report's own settings, not a copy: the value written through
  // it must show in LabelSettings.
  TObject* settings = GetObjectProp(labels_, u"LabelSettings");
  SetOrdProp(settings, u"FirstLabel", 3);
  EXPECT_EQ(labels_->LabelSettings.FirstLabel, 3);
  EXPECT_TRUE(IsPublishedProp(labels_, u"PrepareAutomatically"));
}

TEST_F(LabelSheetTest, ALabelWithoutHeightPrintsWithoutSpacers) {
  // With no height there is nothing to divide the column by: the count must come out as 0, and
  // asking for label 5 must add no spacer bands, leaving the detail band alone in the list.
  label_->GetSize()->SetLength(0);
  EXPECT_EQ(labels_->LabelsPerColumn(), 0);
  labels_->LabelSettings.FirstLabel = 5;
  labels_->Prepare();
  EXPECT_EQ(labels_->GetBandList().size(), 1u);
  labels_->DoneReportPrint();
}
