// Composite and label-sheet reports over the report's generation run.
#include "reportlib/engine/QRComposite.h"

#include "platform/controls/Forms.h"
#include "platform/printing/Printers.h"
#include "platform/rtl/ScopeGuard.h"
#include "reportlib/engine/QRControllers.h"
#include "reportlib/output/QRError.h"
#include "reportlib/output/QRExportFilter.h"
#include "reportlib/output/QRPrintDialog.h"

// ---- TQRCompositeReport ----

TQRCompositeReport::TQRCompositeReport(TComponent* owner)
    : TComponent(owner), settings_(std::make_unique<TQRPrinterSettings>()) {}

// A report that has since been given to another composite keeps that one, hence the comparison
// before the link is cleared.
TQRCompositeReport::~TQRCompositeReport() {
  // The reports outlive their composite often enough: none may call it afterwards.
  for (TCustomRezavOze* r : reports_)
    if (r->GetParentComposite() == this) r->SetParentComposite(nullptr);
  // The printer's handlers hold this, so it is freed while the other members they use still exist.
  printer_.reset();
}

// Relies on the FreeNotification made in AddReport: a report freed elsewhere leaves the list,
// wherever and however often it stands there.
void TQRCompositeReport::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove) std::erase(reports_, component);
}

// Meant to be called from OnAddReports, since CollectReports empties the list first. Null is
// ignored; a report added twice is listed, and run, twice.
void TQRCompositeReport::AddReport(TCustomRezavOze* report) {
  if (!report) return;
  reports_.push_back(report);
  report->FreeNotification(this);
}

// Rebuilds the list from the handler; without a handler it ends empty and there is nothing to run.
// Print and Preview call this and GenerateReports calls it again, so OnAddReports runs twice for
// them and has to add the same reports each time.
void TQRCompositeReport::CollectReports() {
  for (TCustomRezavOze* r : reports_) r->RemoveFreeNotification(this);
  reports_.clear();
  if (OnAddReports) OnAddReports(this);
}

void TQRCompositeReport::GetPageSize(Extended& width, Extended& length) {
  if (!reports_.empty()) return reports_.front()->GetPageSize(width, length);
  // With no reports, A4 in tenths of a millimetre.
  width = 2100;
  length = 2970;
}

TQRZoomState TQRCompositeReport::GetPrevInitialZoom() const {
  return reports_.empty() ? qrZoomToFit : reports_.front()->GetPrevInitialZoom();
}

bool TQRCompositeReport::HasSpreadsheetColumns() const {
  for (const TCustomRezavOze* report : reports_)
    if (report->HasSpreadsheetColumns()) return true;
  return false;
}

TQRPreviewOptions TQRCompositeReport::GetPreviewOptions() {
  TQRPreviewOptions o;
  if (!reports_.empty()) o = reports_.front()->GetPreviewOptions();
  o.Title = ReportTitle;
  return o;
}

TQRPreviewController* TQRCompositeReport::GetPreviewController() const {
  return reports_.empty() ? nullptr : reports_.front()->GetPreviewController();
}

// Sets the composite's own flag as well as stopping the current report, so GenerateReports also
// ends when the call comes between two reports. While idle, current_ is -1 and must not be used as
// an index.
void TQRCompositeReport::Cancel() {
  cancelled_ = true;
  if (generating_ && current_ >= 0 && current_ < static_cast<Integer>(reports_.size()))
    reports_[current_]->Cancel();
}

// The handlers capture this, so a printer made here must not outlive the composite; printer_ or a
// local of the running method owns it.
std::unique_ptr<TQRPrinter> TQRCompositeReport::NewPrinter() {
  auto printer = std::make_unique<TQRPrinter>(this);
  printer->OnPrintSetup = [this](TObject*) { PrinterSetup(); };
  printer->OnExportToFilter = [this](TObject* filter) {
    if (auto* f = dynamic_cast<TQRExportFilter*>(filter)) ExportToFilter(f);
  };
  // Closing the preview while the chain runs stops the report being generated.
  printer->AfterPreview = [this](TObject*) {
    if (generating_) Cancel();
  };
  return printer;
}

// Runs the reports one after another into the single document of printer_, which the caller has
// created and given a destination. Each report takes over the vertical position, page number and
// column where the one before it stopped.
void TQRCompositeReport::GenerateReports(TQRExportFilter* filter) {
  CollectReports();
  // Fires on every way out, also for an empty list or an exception. It is declared before the
  // guard that clears generating_ and so runs after it. The same event also fires for each
  // completed report with that report as sender, so a handler must look at its argument.
  auto finished = MakeScopeExit([&] {
    if (OnFinished) OnFinished(this);
  });
  if (reports_.empty()) return;
  TQRPrinter* printer = printer_.get();
  for (TCustomRezavOze* r : reports_) r->SetParentComposite(this);
  // The first report's page decides paper and orientation for the whole document.
  TCustomRezavOze* first = reports_.front();
  TQRPage* page = first->GetPage();
  printer->SetPrinterIndex(settings_->PrinterIndex);
  printer->SetPaperSize(page->GetPaperSize());
  printer->SetOrientation(page->GetOrientation());
  Integer w = QRRound(page->GetRaw(3)), l = QRRound(page->GetRaw(1));
  // The printer gets the upright measures and the orientation separately: a landscape page 2970
  // wide and 2100 long is passed as 2100 by 2970.
  if (page->GetOrientation() == poLandscape) std::swap(w, l);
  printer->SetPaperWidth(w);
  printer->SetPaperLength(l);
  printer->SetCopies(settings_->Copies);
  printer->SetOutputBin(settings_->OutputBin);
  printer->SetFirstPage(settings_->FirstPage);
  printer->SetLastPage(settings_->LastPage);
  printer->SetTitle(ReportTitle);
  printer->SetPrintMetafile(settings_->PrintMetafile);
  printer->SetUseCustomBinCode(settings_->UseCustomBinCode);
  printer->SetCustomBinCode(settings_->CustomBinCode);
  printer->SetUseCustomPaperCode(settings_->UseCustomPaperCode);
  printer->SetCustomPaperCode(settings_->CustomPaperCode);
  printer->SetExtendedDuplex(settings_->ExtendedDuplex);
  printer->SetDuplex(settings_->Duplex);
  printer->SetPrintQuality(settings_->PrintQuality);
  printer->SetCollate(settings_->Collate);
  printer->SetColorOption(settings_->ColorOption);
  printer->SetCompression(Options.Contains(Compression));
  printer->BeginDoc();

  // The first report starts below its page, so its first band opens page 1.
  Integer y = QRRound(page->GetRaw(1));
  // Goes with y at the page's end: beginning at the last column leaves no further column to move
  // to.
  Integer column = page->GetColumns();
  Integer pages = 0;
  // Counts over all the reports; it is read back into pageCount_ after the loop.
  QRRunGlobals().PagesStarted = 0;
  generating_ = true;
  cancelled_ = false;
  // Also runs when a report throws; otherwise generating_ would stay set and every later Print or
  // Preview would return at once.
  auto idle = MakeScopeExit([&] {
    generating_ = false;
    current_ = -1;
  });
  bool cancelled = false;
  for (size_t i = 0; i < reports_.size(); ++i) {
    current_ = static_cast<Integer>(i);
    TCustomRezavOze* r = reports_[i];
    // A report that wants its own page is placed at the paper's end, where nothing fits any more;
    // another continues below the last output of the report before it.
    r->SetCurrentY(r->GetStartNewPageInComposite() ? QRRound(printer->GetPaperLengthValue()) : y);
    r->SetPageNumber(pages);
    r->SetCurrentColumn(column);
    const Integer tag = r->GetTag();
    // The last report closes the last page and finishes the filter.
    if (i + 1 == reports_.size()) r->SetTag(999);
    // Lives for one pass of the loop, so the tag returns after a break or an exception too. Until
    // then AfterPrintEvent and OnFinished see 999 in the last report's Tag.
    auto restoreTag = MakeScopeExit([&] { r->SetTag(tag); });
    if (OnStartReport) OnStartReport(this, r, current_);
    if (filter)
      r->ExportComposite(filter, printer);
    else
      r->RunOnPrinter(printer);
    if (r->AfterPrintEvent) r->AfterPrintEvent(r);
    // Either flag ends the chain. A cancelled report still gets its AfterPrintEvent, but no
    // OnFinished of its own.
    if (r->GetCancelled() || cancelled_) {
      cancelled = true;
      break;
    }
    if (OnFinished) OnFinished(r);
    // Hands the end position to the next report. With StartNewPageInComposite y is overridden, yet
    // page number and column still carry on.
    y = r->GetCurrentY();
    pages = r->GetPageNumber();
    column = r->GetCurrentColumn();
  }
  // A cancelled document is abandoned; the printer stays the composite's, its callers free it.
  if (cancelled)
    printer->AbortDoc();
  else
    printer->EndDoc();
  pageCount_ = QRRunGlobals().PagesStarted;
}

// Unlike Print and ExportToFilter, this keeps its new printer in printer_, so the generated pages
// stay available. The old printer is freed by the assignment, which is why a showing preview
// refuses the call.
void TQRCompositeReport::Prepare() {
  if (generating_ || (printer_ && printer_->GetShowingPreview())) return;
  printer_ = NewPrinter();
  printer_->SetDestination(qrdMetafile);
  GenerateReports(nullptr);
  printer_->SetReportLoaded(true);
}

void TQRCompositeReport::Print() {
  if (generating_) return;
  CollectReports();
  if (reports_.empty()) return;
  // A preview's printer stays untouched while the document goes to the printer.
  std::unique_ptr<TQRPrinter> previous = std::move(printer_);
  // Frees the printing printer and puts the earlier one back on each return below, including the
  // one for a printer that is not OK.
  auto restore = MakeScopeExit([&] { printer_ = std::move(previous); });
  printer_ = NewPrinter();
  if (!printer_->GetPrinterOK()) return;
  settings_->Orientation = reports_.front()->GetPage()->GetOrientation();
  settings_->PaperSize = reports_.front()->GetPage()->GetPaperSize();
  settings_->Title = ReportTitle;
  printer_->SetDestination(qrdPrinter);
  GenerateReports(nullptr);
}

// Opens the window first, generates the pages into it, then handles messages until it is closed,
// so the call returns after the preview ends.
void TQRCompositeReport::Preview() {
  if (generating_ || (printer_ && printer_->GetShowingPreview())) return;
  CollectReports();
  if (reports_.empty()) return;
  std::unique_ptr<TQRPrinter> previous = std::move(printer_);
  printer_ = NewPrinter();
  TQRPrinter* printer = printer_.get();
  printer->SetDestination(qrdMetafile);
  printer->SetTitle(ReportTitle);
  printer->SetFirstPage(settings_->FirstPage);
  printer->SetLastPage(settings_->LastPage);
  if (reports_.front()->OnPreview) printer->OnPreview = reports_.front()->OnPreview;
  // The last chance to adjust things before the window opens; the handler gets the number of
  // reports.
  if (OnCompositePreview) OnCompositePreview(this, this, static_cast<Integer>(reports_.size()));
  printer->Preview();
  GenerateReports(nullptr);
  printer->SetReportLoaded(true);
  // The pointer comparison comes first, so printer is not dereferenced once printer_ holds another
  // one.
  while (printer_.get() == printer && printer->GetShowingPreview() && Application &&
         !Application->GetTerminated())
    Application->HandleMessage();
  printer_ = std::move(previous);
}

void TQRCompositeReport::ExportToFilter(TQRExportFilter* AFilter) {
  if (!AFilter || generating_) return;
  // The call may come from the OnExportToFilter handler of this very printer. Moving it aside
  // keeps it alive during its own callback; assigning a new printer directly would destroy it.
  std::unique_ptr<TQRPrinter> previous = std::move(printer_);
  auto restore = MakeScopeExit([&] {
    printer_ = std::move(previous);
    exporting_ = false;
  });
  printer_ = NewPrinter();
  printer_->SetDestination(qrdMetafile);
  // Null when no preview or prepared printer existed before the export.
  AFilter->SetOriginalQRPrinter(previous.get());
  exporting_ = true;
  GenerateReports(AFilter);
}

void TQRCompositeReport::PreviewXML(bool modal) {
  if (!QRXMLViewerFactory()) throw EQRError(u"No viewer for XML report documents is installed");
  // Nothing is generated here: the viewer gets the composite itself, so the list has to be filled
  // first.
  CollectReports();
  if (reports_.empty()) return;
  QRXMLViewerFactory()(this, modal);
}

// Stores the choices in settings_, which GenerateReports copies to the printer at the next run.
// The result is left in Tag: 1 when the dialog was cancelled, 0 when it was accepted.
void TQRCompositeReport::PrinterSetup() {
  TQRPrintDialog dialog(nullptr);
  if (printer_) dialog.SetPrinter(printer_->GetPrinter());
  // The true page count is known only once the printer has finished; before that the range is open
  // up to 9999.
  const bool finished = printer_ && printer_->GetStatus() == mpFinished;
  dialog.SetMinPage(finished ? 1 : 0);
  dialog.SetMaxPage(finished ? printer_->GetPageCount() : 9999);
  dialog.SetOptions(TPrintDialogOptions{poPageNums, poWarning});
  if (!dialog.Execute()) {
    SetTag(1);
    return;
  }
  settings_->Copies = dialog.GetCopies();
  settings_->PrinterIndex = printer_ ? printer_->GetPrinterIndex() : Printer()->GetPrinterIndex();
  QRLastSetupPrinterIndex() = settings_->PrinterIndex;
  settings_->CustomBinCode = dialog.GetOutputBin();
  settings_->ExtendedDuplex = dialog.GetDuplexCode();
  const bool range = dialog.GetPrintRange() == prPageNums;
  // Without a page range both go back to 0, so a range from an earlier dialog does not linger.
  settings_->FirstPage = range ? dialog.GetFromPage() : 0;
  settings_->LastPage = range ? dialog.GetToPage() : 0;
  SetTag(0);
}

// ---- TQRPRezavoze ----

void TLabelSettings::Published(TPropBuilder<TLabelSettings>& p) {
  p.Int(u"FirstLabel", &TLabelSettings::FirstLabel, &TLabelSettings::FirstLabel).Default(1);
  p.Int(u"LabelCount", &TLabelSettings::LabelCount, &TLabelSettings::LabelCount).Default(1);
}

void TLabelSettings::Assign(TPersistent* source) {
  auto* from = dynamic_cast<TLabelSettings*>(source);
  // Any other source goes to the base class, as does null.
  if (!from) return TPersistent::Assign(source);
  FirstLabel = from->FirstLabel;
  LabelCount = from->LabelCount;
}

void TQRPRezavoze::Published(TPropBuilder<TQRPRezavoze>& p) {
  p.Object(u"LabelSettings", &TQRPRezavoze::GetLabelSettings, &TQRPRezavoze::SetLabelSettings);
  p.Bool(u"PrepareAutomatically", &TQRPRezavoze::PrepareAutomatically, &TQRPRezavoze::PrepareAutomatically)
      .Default(false);
}

TQRPRezavoze::TQRPRezavoze(TComponent* owner) : TRezavOze(owner) {}

// The spacer bands were created with the report's owner as theirs, so they are deleted here
// instead of staying with it.
TQRPRezavoze::~TQRPRezavoze() { FreeSpacers(); }

// Finds the band by component name: LabelBand first, then DetailBand. A component of the first
// name that is not a band is passed over.
TQRCustomBand* TQRPRezavoze::LabelBand() const {
  TComponent* owner = GetOwner();
  if (!owner) return nullptr;
  if (auto* band = dynamic_cast<TQRCustomBand*>(owner->FindComponent(u"LabelBand"))) return band;
  return dynamic_cast<TQRCustomBand*>(owner->FindComponent(u"DetailBand"));
}

Integer TQRPRezavoze::LabelsPerColumn() const {
  TQRCustomBand* label = LabelBand();
  if (!label) return 0;
  TQRPage* page = GetPage();
  const Extended usable = page->GetRaw(1) - page->GetRaw(2) - page->GetRaw(0);
  Extended row = label->GetSize()->GetRaw(0);
  Extended space = 0;
  if (TComponent* owner = GetOwner())
    if (auto* rowSpace = dynamic_cast<TQRCustomBand*>(owner->FindComponent(u"RowSpace")))
      space = rowSpace->GetSize()->GetRaw(0);
  row += space;
  // No height means no layout; 0 tells PrepareReportPrint to add no spacers and avoids the
  // division by zero.
  if (row <= 0) return 0;
  // The last label needs no gap after it, so one space is added to the usable length. With 2770
  // usable, labels of 370 and a space of 30, (2770 + 30) / 400 gives 7.
  return std::max<Integer>(1, QRRound((usable + space) / row));
}

bool TQRPRezavoze::PrepareReportPrint() {
  // The flag holds until DoneReportPrint, so a second call adds no further spacers and makes no
  // second counting run.
  if (prepared_) return true;
  prepared_ = true;
  TQRCustomBand* label = LabelBand();
  const Integer perColumn = LabelsPerColumn();
  if (LabelSettings.FirstLabel > 1 && label && perColumn > 0) {
    // Not null here: LabelBand finds a band only through an owner.
    TComponent* owner = GetOwner();
    Extended space = 0;
    if (auto* rowSpace = dynamic_cast<TQRCustomBand*>(owner->FindComponent(u"RowSpace")))
      space = rowSpace->GetSize()->GetRaw(0);
    // Whole columns of used labels are passed by column breaks, the rest of the used labels by one
    // spacer: label n of the sheet is where the first record goes.
    const Integer used = LabelSettings.FirstLabel - 1;
    // With FirstLabel 10 and 7 labels a column, used is 9, so columns is 1 and rows is 2: one
    // empty band that forces a new column, then a spacer two rows high.
    const Integer columns = used / perColumn, rows = used % perColumn;
    skipGroup_ = new TQRGroup(owner);
    skipGroup_->SetParent(this);
    skipGroup_->GetSize()->SetRaw(0, 0);
    TQRCustomBand* parent = skipGroup_;
    // Runs columns + 1 times. Each band becomes the child of the one before, which fixes their
    // order; the last is the spacer, with height 0 when rows is 0.
    for (Integer i = 0; i <= columns; ++i) {
      auto* band = new TQRChildBand(owner);
      band->SetParent(this);
      band->SetParentBand(parent);
      const bool spacer = i == columns;
      band->GetSize()->SetRaw(0, spacer ? rows * (label->GetSize()->GetRaw(0) + space) : 0);
      band->SetForceNewColumn(!spacer);
      skipBands_.push_back(band);
      parent = band;
    }
    // Takes the new bands into the report's band list before the run uses it.
    RebuildBandList();
  }
  if (!PrepareAutomatically) return true;
  // Remembered for DoneReportPrint; HideBands stays on beyond this method until then.
  bandsHidden_ = GetHideBands();
  SetHideBands(true);
  TCursor cursor = crDefault;
  if (Screen) cursor = Screen->GetCursor();
  if (Screen) Screen->SetCursor(crHourGlass);
  auto restore = MakeScopeExit([&] {
    if (Screen) Screen->SetCursor(cursor);
  });
  // Named with the base class on purpose: a plain Prepare() would reach this class's own, which
  // finds prepared_ and PrepareAutomatically set and generates nothing.
  TRezavOze::Prepare();
  totalPageCount_ = GetQRPrinter() ? GetQRPrinter()->GetPageCount() : 0;
  return true;
}

void TQRPRezavoze::FreeSpacers() {
  // Backwards, so each child band goes before its parent and the group last. With no spacers this
  // does nothing.
  for (auto it = skipBands_.rbegin(); it != skipBands_.rend(); ++it) delete *it;
  skipBands_.clear();
  delete skipGroup_;
  skipGroup_ = nullptr;
}

void TQRPRezavoze::DoneReportPrint() {
  if (!prepared_) return;
  prepared_ = false;
  // The bands go first and the list is rebuilt after, so it does not keep pointers to deleted
  // bands.
  FreeSpacers();
  RebuildBandList();
  totalPageCount_ = 0;
  if (PrepareAutomatically) SetHideBands(bandsHidden_);
}

void TQRPRezavoze::Prepare() {
  PrepareReportPrint();
  // With PrepareAutomatically the pages were already generated inside PrepareReportPrint. No
  // DoneReportPrint follows here, so the spacers stay until a later print, preview or export ends,
  // or the report is destroyed.
  if (!PrepareAutomatically) TRezavOze::Prepare();
}

void TQRPRezavoze::Preview() {
  // Set up before the preparation, so spacers and HideBands are undone even if preparing or
  // previewing throws. The other output methods follow the same pattern.
  auto done = MakeScopeExit([this] { DoneReportPrint(); });
  if (PrepareReportPrint()) TRezavOze::Preview();
}

void TQRPRezavoze::PreviewModal() {
  auto done = MakeScopeExit([this] { DoneReportPrint(); });
  if (PrepareReportPrint()) TRezavOze::PreviewModal();
}

void TQRPRezavoze::PreviewModeless() {
  auto done = MakeScopeExit([this] { DoneReportPrint(); });
  if (PrepareReportPrint()) TRezavOze::PreviewModeless();
}

void TQRPRezavoze::Print() {
  auto done = MakeScopeExit([this] { DoneReportPrint(); });
  if (PrepareReportPrint()) TRezavOze::Print();
}

void TQRPRezavoze::PrintBackground() {
  auto done = MakeScopeExit([this] { DoneReportPrint(); });
  if (PrepareReportPrint()) TRezavOze::PrintBackground();
}

void TQRPRezavoze::ExportToFilter(TQRExportFilter* AFilter) {
  // The export runs with the spacers in place, so used labels are skipped in the exported output
  // too.
  auto done = MakeScopeExit([this] { DoneReportPrint(); });
  if (PrepareReportPrint()) TRezavOze::ExportToFilter(AFilter);
}
