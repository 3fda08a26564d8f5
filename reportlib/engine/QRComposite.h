// Composite reports, which chain several reports into one document with one page numbering, and
// label-sheet reports, which can start on any label of a partly used sheet.
#pragma once

#include <memory>
#include <vector>

#include "reportlib/engine/RezavOze.h"

class TQRChildBand;
class TQRGroup;

using TCompositeEvent = TDelegate<void(TObject* Sender, TObject* Report, Integer reportNumber)>;

class TQRCompositeReport : public TComponent, public TQRReportLink, public TQRPreviewLink {
  KIV_CLASS(TQRCompositeReport, TComponent)
 public:
  explicit TQRCompositeReport(TComponent* owner);
  ~TQRCompositeReport() override;

  // Generates every report into one printer the composite keeps; the pages stay there.
  void Prepare();
  // Generates straight onto the printer.
  void Print();
  // Shows the chained document; returns when the preview closes.
  void Preview();
  // Shows the chained document in the XML document viewer, with the first report's preview settings.
  void PreviewXML(bool modal = false);
  void ExportToFilter(TQRExportFilter* AFilter);
  // The printer dialog on the composite's settings; Tag 1 when cancelled, else 0.
  using TQRPreviewLink::PrinterSetup;
  void PrinterSetup();
  void Cancel();

  // For OnAddReports: the reports to chain, in order.
  void AddReport(TCustomRezavOze* report);
  const std::vector<TCustomRezavOze*>& GetReports() const { return reports_; }
  Integer GetPageCount() const { return pageCount_; }
  TQRPrinter* GetQRPrinter() const { return printer_.get(); }
  bool GetGenerating() const { return generating_; }
  Integer GetIndex() const { return current_; }
  TQRPrinterSettings* GetPrinterSettings() const { return settings_.get(); }
  bool GetExporting() const override { return exporting_; }

  String ReportTitle;
  TVaruzUvuzedOptions Options;
  TNotifyEvent OnAddReports;
  TCompositeEvent OnStartReport;
  // After each report (Sender: the report) and once at the end (Sender: the composite).
  TNotifyEvent OnFinished;
  TCompositeEvent OnCompositePreview;

  // ---- What the printer and the preview need ----
  TQRPrinterSettings* GetReportPrinterSettings() override { return settings_.get(); }
  void GetPageSize(Extended& width, Extended& length) override;
  TQRZoomState GetPrevInitialZoom() const override;
  TQRPreviewOptions GetPreviewOptions() override;
  bool HasSpreadsheetColumns() const override;
  TQRPreviewController* GetPreviewController() const override;
  void SetUserCancel() override { Cancel(); }
  void PrintReport() override { Print(); }
  TQRPrinterSettings* GetCompositePrinterSettings() override { return settings_.get(); }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void CollectReports();
  // The chained run onto printer_, with the filter receiving the pages when given.
  void GenerateReports(TQRExportFilter* filter);
  std::unique_ptr<TQRPrinter> NewPrinter();

  std::vector<TCustomRezavOze*> reports_;
  std::unique_ptr<TQRPrinterSettings> settings_;
  // The one owner of the composite's printer: reports only borrow it while they run.
  std::unique_ptr<TQRPrinter> printer_;
  Integer pageCount_ = 0;
  Integer current_ = -1;
  bool generating_ = false;
  bool exporting_ = false;
  bool cancelled_ = false;
};

// Where printing starts on a partly used sheet (the 1-based label) and how many labels each record
// takes; published so that a row spacer (a child band named "RowSpace") finds the sheet's first label.
class TLabelSettings : public TPersistent {
  KIV_CLASS(TLabelSettings, TPersistent)
 public:
  static void Published(TPropBuilder<TLabelSettings>& p);
  void Assign(TPersistent* source) override;

  Integer FirstLabel = 1;
  Integer LabelCount = 1;
};

// A report that prints one detail band per label ("LabelBand", else "DetailBand" of its owner) and
// starts on label FirstLabel: spacer bands before the first record take the used labels' place.
class TQRPRezavoze : public TRezavOze {
  KIV_CLASS(TQRPRezavoze, TRezavOze)
 public:
  static void Published(TPropBuilder<TQRPRezavoze>& p);
  explicit TQRPRezavoze(TComponent* owner);
  ~TQRPRezavoze() override;

  void Prepare() override;
  void Preview() override;
  void PreviewModal() override;
  void PreviewModeless() override;
  void Print() override;
  void PrintBackground() override;
  void ExportToFilter(TQRExportFilter* AFilter) override;

  TLabelSettings LabelSettings;
  TLabelSettings* GetLabelSettings() const { return const_cast<TLabelSettings*>(&LabelSettings); }
  void SetLabelSettings(TLabelSettings* value) { LabelSettings.Assign(value); }
  bool PrepareAutomatically = false;
  Integer GetTotalPageCount() const { return totalPageCount_; }
  // Labels in one column of a page; 0 when the label band has no height.
  Integer LabelsPerColumn() const;

  virtual bool PrepareReportPrint();
  virtual void DoneReportPrint();

 private:
  void FreeSpacers();
  TQRCustomBand* LabelBand() const;

  bool prepared_ = false;
  bool bandsHidden_ = false;
  TQRGroup* skipGroup_ = nullptr;
  std::vector<TQRChildBand*> skipBands_;
  Integer totalPageCount_ = 0;
};
