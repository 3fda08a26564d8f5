// Printing through a replaceable printer: TVirtualPrinter forwards to the process-wide printer,
// TPrinterPreview records every page as a metafile for the page view TPreviewBox, which shows the
// pages with zoom, magnifier and hand and prints them later.
#pragma once

#include <memory>
#include <vector>

#include "gridlib/grids/GridsEh.h"
#include "platform/classes/Delegate.h"
#include "platform/graphics/Metafile.h"
#include "platform/printing/Printers.h"

class TPreviewBox;

class TVirtualPrinter : public TObject {
  KIV_CLASS(TVirtualPrinter, TObject)
 public:
  TVirtualPrinter() = default;
  ~TVirtualPrinter() override = default;

  virtual bool GetAborted();
  virtual TCanvas* GetCanvas();
  virtual TPrinterCapabilities GetCapabilities();
  virtual TStrings* GetFonts();
  virtual HDC GetHandle();
  virtual Integer GetCopies();
  virtual TPrinterOrientation GetOrientation();
  virtual Integer GetPageHeight();
  virtual Integer GetPageWidth();
  virtual Integer GetPageNumber();
  virtual bool GetPrinting();
  virtual String GetTitle();
  // The printable size plus the unprintable border, taken as equal on both sides.
  virtual Integer GetFullPageWidth();
  virtual Integer GetFullPageHeight();
  virtual Integer GetPrinterIndex();
  virtual TStrings* GetPrinters();
  virtual Integer GetPixelsPerInchX();
  virtual Integer GetPixelsPerInchY();
  virtual void SetPrinterIndex(Integer value);
  virtual void SetCopies(Integer value);
  virtual void SetOrientation(TPrinterOrientation value);
  virtual void SetTitle(const String& value);
  virtual void Abort();
  virtual void BeginDoc();
  virtual void EndDoc();
  virtual void NewPage();
  virtual void GetPrinter(String& device, String& driver, String& port, TDeviceMode& mode);
  virtual void SetPrinter(const String& device, const String& driver, const String& port,
                          const TDeviceMode& mode);

 protected:
  // The platform printer this one answers from.
  virtual TPrinter* Device() { return ::Printer(); }
};

// The process-wide forwarding printer.
TVirtualPrinter* VirtualPrinter();

class TPrinterPreview : public TVirtualPrinter {
  KIV_CLASS(TPrinterPreview, TVirtualPrinter)
 public:
  TPrinterPreview();
  ~TPrinterPreview() override;

  bool GetAborted() override { return aborted_; }
  TCanvas* GetCanvas() override;
  Integer GetPageNumber() override { return pageNumber_; }
  bool GetPrinting() override { return printing_; }
  void Abort() override { aborted_ = true; }
  void BeginDoc() override;
  void EndDoc() override;
  void NewPage() override;
  virtual void Reserved() {}

  // Shows the page view's window (its OnOpenPreviewer).
  void OpenPreview();
  // Prints every recorded page on the own printer, made the process-wide one meanwhile.
  void Print();

  TPreviewBox* GetPreviewer() const { return previewer_; }
  void SetPreviewer(TPreviewBox* value) { previewer_ = value; }
  TPrinter* GetPrinterObject() const { return printer_.get(); }
  TComponent* GetPrinterSetupOwner() const { return printerSetupOwner_; }
  void SetPrinterSetupOwner(TComponent* value) { printerSetupOwner_ = value; }
  Integer GetPageCount() const { return static_cast<Integer>(pages_.size()); }
  TMetafile* GetPage(Integer index) const;

  TNotifyEvent OnPrinterSetupChanged;
  TNotifyEvent OnPrinterSetupDialog;

 protected:
  TPrinter* Device() override { return printer_.get(); }

 private:
  void StartPageCanvas();
  void EndPageCanvas();
  void NotifyChanged();
  bool aborted_ = false;
  std::unique_ptr<TMetafileCanvas> canvas_;
  std::vector<std::unique_ptr<TMetafile>> pages_;
  Integer pageNumber_ = -1;
  TPreviewBox* previewer_ = nullptr;
  std::unique_ptr<TPrinter> printer_;
  TComponent* printerSetupOwner_ = nullptr;
  bool printing_ = false;
};

// Draws the recorded pages from .. to (from 1) on the printer, a new page between pages.
void PrintRecordedPagesEh(TPrinterPreview* source, TPrinter* printer, Integer fromPage, Integer toPage);

enum TViewMode { vm500, vm200, vm150, vm100, vm75, vm50, vm25, vm10, vmPageWidth, vmFullPage };

class TPreviewBox : public TCustomGridEh {
  KIV_CLASS(TPreviewBox, TCustomGridEh)
 public:
  explicit TPreviewBox(TComponent* owner);
  ~TPreviewBox() override;

  Integer GetPageCount() const { return pageCount_; }
  // Set by the recording printer; the view's checks are skipped.
  void SetPageCountDirect(Integer value) { pageCount_ = value; }
  void SetPageIndexDirect(Integer value) { pageIndex_ = value; }
  Integer GetPageIndex() const { return pageIndex_; }
  // Clamped to 1 .. PageCount; a change scrolls the page to the top and reports it.
  void SetPageIndex(Integer value);
  TPrinterPreview* GetPrinter() const { return printer_; }
  void SetPrinter(TPrinterPreview* value);
  TComponent* GetPrinterSetupOwner() const { return printerSetupOwner_; }
  void SetPrinterSetupOwner(TComponent* value);
  TViewMode GetViewMode() const { return viewMode_; }
  void SetViewMode(TViewMode value);
  Integer GetScalePercent() const { return scalePercent_; }

  void UpdatePreview();
  void UpdatePageSetup();
  void BeginLayout() { ++layoutChanging_; }
  void EndLayout() { --layoutChanging_; }
  bool LayoutChanging() const { return layoutChanging_ > 0; }
  // The page's size on screen for the view mode.
  TSize CalcPageExtent();

  // The print dialog over the recorded pages; false when cancelled.
  bool PrintDialog();
  void PrinterSetupDialog();
  void DoPrinterPreviewChanged();
  void DoOpenPreviewer();

  TNotifyEvent OnPrinterSetupDialog;
  TNotifyEvent OnPrinterSetupChanged;
  TNotifyEvent OnPrinterPreviewChanged;
  TNotifyEvent OnOpenPreviewer;

 protected:
  void DrawCellContent(Integer col, Integer row, TGridDrawState state, const TRect& rect) override;
  void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  void MouseMove(TShiftState shift, Integer x, Integer y) override;
  void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  void CancelMode() override;
  void Resize() override;

 private:
  Integer pageCount_ = 0;
  TViewMode viewMode_ = vm100;
  Integer pageIndex_ = 1;
  TPrinterPreview* printer_ = nullptr;
  std::unique_ptr<TPrinterPreview> ownPrinter_;
  TComponent* printerSetupOwner_ = nullptr;
  Integer layoutChanging_ = 0;
  Integer scalePercent_ = 100;
  TPoint oldMousePos_;
  TPoint oldRolPos_;
};

// The magnifier and hand cursors of the page view, registered on first use.
TCursor PreviewMagnifierCursorEh();
TCursor PreviewHandCursorEh();
