// Print services: page setup (orientation, margins in inches, scale or fit to pages, rich-text page
// header and footer with macros), the print run on a virtual printer, and the grid print service that
// cuts a table of cells into pages across and then down. TDBGridPrintServiceEh prints a data grid.
#pragma once

#include <memory>
#include <vector>

#include "gridlib/base/DynVarsEh.h"
#include "gridlib/exchange/PrintPreviewEh.h"
#include "platform/rtl/Currency.h"

// Holds the page settings and runs a print job as a fixed sequence of overridable steps. PrintTo
// stores the printer, opens the document, lets InitLayout measure the page, lets PrintPages draw,
// and closes the document. The measured rectangles and resolutions are the shared state: header
// and footer are placed from them in device pixels, and InitPageData turns them into a scaled
// coordinate system for the page content. The grid service replaces the layout and page steps and
// adds cell-level hooks, some of which the data grid service overrides to supply sizes, borders
// and contents.
class TCustomRichEdit;
class TCustomDBGridEh;

// Lengths are shown in centimetres when this answers true (the locale's measurement system).
bool IsMetricLocaleEh();
// Tests and users fix the answer; reset by std::nullopt through SetMetricLocaleEh(-1).
void SetMetricLocaleEh(Integer metric);

// Distances in inches from the edge of the paper, not of the printable area; CalcPageGeometry
// takes the printer's unprintable offset off. The header and footer values say where those bands
// begin, not how high they are. Setters store what they get without a range check.
class TPageMarginsEh : public TPersistent {
  KIV_CLASS(TPageMarginsEh, TPersistent)
 public:
  TPageMarginsEh() = default;
  void Assign(TPersistent* source) override;

  Currency GetBottom() const { return bottom_; }
  void SetBottom(Currency v) { bottom_ = v; }
  Currency GetFooter() const { return footer_; }
  void SetFooter(Currency v) { footer_ = v; }
  Currency GetHeader() const { return header_; }
  void SetHeader(Currency v) { header_ = v; }
  Currency GetLeft() const { return left_; }
  void SetLeft(Currency v) { left_ = v; }
  Currency GetRight() const { return right_; }
  void SetRight(Currency v) { right_ = v; }
  Currency GetTop() const { return top_; }
  void SetTop(Currency v) { top_ = v; }

  // In the user's measurement system: centimetres (converted once, to four decimals) or inches.
  static Currency ToRegional(Currency inches);
  static Currency FromRegional(Currency value);
  // The unit is looked up on each call, so the same 0.75 inch reads as 1.905 under a metric locale
  // and as 0.75 otherwise. Code that needs a stable number should use the plain getters.
  Currency GetCurRegionalMetricBottom() const { return ToRegional(bottom_); }
  void SetCurRegionalMetricBottom(Currency v) { bottom_ = FromRegional(v); }
  Currency GetCurRegionalMetricFooter() const { return ToRegional(footer_); }
  void SetCurRegionalMetricFooter(Currency v) { footer_ = FromRegional(v); }
  Currency GetCurRegionalMetricHeader() const { return ToRegional(header_); }
  void SetCurRegionalMetricHeader(Currency v) { header_ = FromRegional(v); }
  Currency GetCurRegionalMetricLeft() const { return ToRegional(left_); }
  void SetCurRegionalMetricLeft(Currency v) { left_ = FromRegional(v); }
  Currency GetCurRegionalMetricRight() const { return ToRegional(right_); }
  void SetCurRegionalMetricRight(Currency v) { right_ = FromRegional(v); }
  Currency GetCurRegionalMetricTop() const { return ToRegional(top_); }
  void SetCurRegionalMetricTop(Currency v) { top_ = FromRegional(v); }

 private:
  // The defaults leave 0.75 - 0.3 = 0.45 inch for the header band and as much for the footer,
  // which is 270 pixels at 600 dpi. A header distance as large as the top margin would leave the
  // band no height.
  Currency bottom_ = Currency(0.75), footer_ = Currency(0.3), header_ = Currency(0.3);
  Currency left_ = Currency(0.7), right_ = Currency(0.7), top_ = Currency(0.75);
};

// The line lies between the band and the data area. With pcltNonEh the band keeps its full height
// for the text; the other styles take space from it.
enum TPageColontitleLineTypeEh { pcltNonEh, pcltSingleLineEh, pcltDoubleLineEh };

// Up to three texts and a line style for one header or footer band. The same class serves both;
// which side the lines go on is decided by the isHeader argument when printing.
class TPageColontitleEh : public TPersistent {
  KIV_CLASS(TPageColontitleEh, TPersistent)
 public:
  TPageColontitleEh() = default;
  void Assign(TPersistent* source) override;

  // Non-empty texts are stored as rich text with the paragraph alignment of their place.
  const String& GetCenterText() const { return centerText_; }
  void SetCenterText(const String& value);
  const String& GetLeftText() const { return leftText_; }
  void SetLeftText(const String& value);
  const String& GetRightText() const { return rightText_; }
  void SetRightText(const String& value);
  TPageColontitleLineTypeEh GetLineType() const { return lineType_; }
  void SetLineType(TPageColontitleLineTypeEh value) { lineType_ = value; }

 private:
  // Each is either empty, which prints nothing, or a complete rich-text document. Write them
  // through the setters only, since the alignment inside the document is what places the text in
  // the band.
  String centerText_, leftText_, rightText_;
  TPageColontitleLineTypeEh lineType_ = pcltNonEh;
};

enum TPrintColotSchemaEh { pcsFullColorEh, pcsAdaptedColorEh, pcsBlackAndWhiteEh };
enum TScalingModeEh { smAdjustToScaleEh, smFitToPagesEh };

// The unit's hidden rich edit, and rich-text helpers over it.
TCustomRichEdit* GetColontitleRichEdit();
// A hidden rich edit for printing; the caller owns it.
TCustomRichEdit* CreatePrintRichEditEh();
void LoadRichTextEh(TCustomRichEdit* edit, const String& text);
String RichTextOfEh(TCustomRichEdit* edit);
// Draws the text into the rectangle (device pixels); what does not fit is cut off.
void DrawRichTextInRect(TCanvas* canvas, const String& text, const TRect& rect);
String SetRichTextAlignment(const String& text, TAlignment alignment);
// Every occurrence of name (case-insensitive) replaced by value, keeping the formatting around it.
String ReplaceInRichText(TCustomRichEdit* edit, const String& text, const String& name, const String& value);

// Base of the print services. On its own it prints no content: PrintPages is empty and nothing in
// the base run calls PrintColontitles, so PrintTo just opens a document, raises the events for one
// page and closes it. Derived classes fill in the steps.
class TBasePrintServiceComponentEh : public TComponent {
  KIV_CLASS(TBasePrintServiceComponentEh, TComponent)
 public:
  explicit TBasePrintServiceComponentEh(TComponent* owner);
  ~TBasePrintServiceComponentEh() override;

  // Print on the process-wide printer, preview in the preview window, or print on any printer.
  void Print();
  void Preview();
  void PrintTo(TVirtualPrinter* printer);

  Integer GetScale() const { return scale_; }
  void SetScale(Integer v) { scale_ = v; }
  Integer GetFitToPagesWide() const { return fitToPagesWide_; }
  void SetFitToPagesWide(Integer v) { fitToPagesWide_ = v; }
  Integer GetFitToPagesTall() const { return fitToPagesTall_; }
  void SetFitToPagesTall(Integer v) { fitToPagesTall_ = v; }
  TScalingModeEh GetScalingMode() const { return scalingMode_; }
  void SetScalingMode(TScalingModeEh v) { scalingMode_ = v; }
  TPrinterOrientation GetOrientation() const { return orientation_; }
  void SetOrientation(TPrinterOrientation v) { orientation_ = v; }
  TPrintColotSchemaEh GetColorSchema() const { return colorSchema_; }
  void SetColorSchema(TPrintColotSchemaEh v) { colorSchema_ = v; }
  TPageColontitleEh* GetPageHeader() const { return pageHeader_.get(); }
  // Copies the settings into the object this service owns, so the caller keeps v and pointers from
  // GetPageHeader stay valid. The footer and margin setters work the same way.
  void SetPageHeader(TPageColontitleEh* v) { pageHeader_->Assign(v); }
  TPageColontitleEh* GetPageFooter() const { return pageFooter_.get(); }
  void SetPageFooter(TPageColontitleEh* v) { pageFooter_->Assign(v); }
  TPageMarginsEh* GetPageMargins() const { return pageMargins_.get(); }
  void SetPageMargins(TPageMarginsEh* v) { pageMargins_->Assign(v); }
  const String& GetTextBeforeContent() const { return textBeforeContent_; }
  void SetTextBeforeContent(const String& v) { textBeforeContent_ = v; }
  const String& GetTextAfterContent() const { return textAfterContent_; }
  void SetTextAfterContent(const String& v) { textAfterContent_ = v; }
  TDynVarsEh* GetSubstitutionVars() const { return substitutionVars_.get(); }

  TVirtualPrinter* GetPrinter() const { return printer_; }
  // Reads through printer_ without a check, as GetPageWidth and GetPageHeight do, so call these
  // only once PrintTo has set the printer.
  TCanvas* GetCanvas() const { return printer_->GetCanvas(); }
  TCanvas* GetControlCanvas() { return DoGetControlCanvas(); }
  Integer GetPageWidth() const { return printer_->GetPageWidth(); }
  Integer GetPageHeight() const { return printer_->GetPageHeight(); }
  Integer GetPageCount() const { return pageCount_; }
  Integer GetPrintDataScale() const { return printDataScale_; }
  const TRect& GetLogDataPrintRec() const { return logDataPrintRec_; }
  const TRect& GetPhysDataPrintRec() const { return physDataPrintRec_; }
  Integer GetPenW() const { return penW_; }
  Integer GetLogPelsXOnControl() const { return logPelsXOnControl_; }
  Integer GetLogPelsYOnControl() const { return logPelsYOnControl_; }
  Integer GetLogPelsXOnPrinter() const { return logPelsXOnPrinter_; }
  Integer GetLogPelsYOnPrinter() const { return logPelsYOnPrinter_; }
  Integer GetPrnPhysOffSetX() const { return prnPhysOffSetX_; }
  Integer GetPrnPhysOffSetY() const { return prnPhysOffSetY_; }
  double GetScaleX() const { return scaleX_; }
  double GetScaleY() const { return scaleY_; }
  // A text with the six macros replaced by this run's values.
  String ExpandMacros(const String& text);
  String ExpandSubstitutionVars(const String& text);

  // With one StartNewPage call the run raises OnBeforePrint, OnBeforePrintPage,
  // OnAfterPrintPageContent, OnAfterPrintPage, OnBeforePrintPage, OnAfterPrintPageContent,
  // OnAfterPrintPage, OnAfterPrint. OnAfterPrintPageContent comes before the coordinate mapping is
  // reset, so its handler still draws in the content's units; the page events that follow it use
  // device pixels.
  TNotifyEvent OnAfterPrint, OnAfterPrintPage, OnBeforePrint, OnBeforePrintPage, OnPrinterSetupDialog,
      OnAfterPrintPageContent, OnBeforePrintPageContent;

 protected:
  // With null, or a canvas that has no handle yet, CalcPageGeometry uses the screen's resolution
  // for the control side.
  virtual TCanvas* DoGetControlCanvas() { return nullptr; }
  // Runs after the document is open and before PrintPages. An override still has to get
  // CalcPageGeometry called, or the data rectangle and resolutions keep the values of an earlier
  // run or their defaults.
  virtual void InitLayout() { CalcPageGeometry(); }
  // The first page is already open on entry and EndPrint closes the last one, so an override calls
  // StartNewPage only between pages: twice for three pages.
  virtual void PrintPages() {}
  // Works in device pixels, so call it before InitPageData sets the scaled mapping or after
  // ResetPageMapping has removed it. Otherwise the bands would be shifted and scaled with the
  // content.
  virtual void PrintColontitles();
  virtual void BeginPageContent() {}
  virtual void PrintPageContent() {}
  virtual void CalcPageGeometry();
  // Runs before PrintTo, so the printer and geometry are still those of the previous run, or unset
  // on the first one.
  virtual void PreparePreview() {}
  virtual void PrintPageHeader();
  virtual void PrintPageFooter();
  virtual void PrintColontitle(TPageColontitleEh* colontitle, const TRect& rect, bool isHeader);
  virtual void DrawColontitleLines(TPageColontitleEh* colontitle, TRect& rect, bool isHeader);
  virtual void FillMacroValues();
  virtual void BeginPrint();
  virtual void EndPrint();
  virtual void StartNewPage();
  // Needs the rectangle from CalcPageGeometry and a non-zero data scale; it raises an exception
  // when the scale is 0. It sets the viewport origin and extents but not the window origin, which
  // ResetPageMapping puts at 0.
  virtual void InitPageData();
  virtual void ResetPageMapping();

  TCustomRichEdit* SubstituteRichEdit();
  // Set this before FillMacroValues, which turns the count into text for &[Pages]; a later change
  // does not reach the printed text until that method runs again.
  void SetPageCount(Integer v) { pageCount_ = v; }
  void SetPrintDataScale(Integer v) { printDataScale_ = v; }
  // The data area in logical units, with its corner at 0,0. At 100 percent it has the same size as
  // the physical one; at 200 percent it is half as wide and half as high.
  TRect logDataPrintRec_;

 private:
  TPrintColotSchemaEh colorSchema_ = pcsAdaptedColorEh;
  Integer fitToPagesTall_ = 1, fitToPagesWide_ = 1;
  // Starting values until CalcPageGeometry runs. It falls back to the same numbers: 96 when the
  // control side reports no positive resolution, 600 when there are no printers.
  Integer logPelsXOnControl_ = 96, logPelsXOnPrinter_ = 600, logPelsYOnControl_ = 96,
          logPelsYOnPrinter_ = 600;
  TPrinterOrientation orientation_ = poPortrait;
  Integer pageCount_ = 0;
  std::unique_ptr<TPageColontitleEh> pageFooter_, pageHeader_;
  std::unique_ptr<TPageMarginsEh> pageMargins_;
  Integer penW_ = 1;
  // The area inside the margins in device pixels, counted from the corner of the printable area.
  // Its left or top is negative when a margin is smaller than the unprintable offset.
  TRect physDataPrintRec_;
  // The percentage InitPageData really applies. It is separate from scale_, which the base class
  // only stores, so a derived class has to pass its choice on through SetPrintDataScale.
  Integer printDataScale_ = 100;
  // Not owned, and not cleared when a run ends, so the getters that read it go on using the last
  // printer, which has to stay alive for them.
  TVirtualPrinter* printer_ = nullptr;
  Integer prnPhysOffSetX_ = 0, prnPhysOffSetY_ = 0;
  Integer scale_ = 100;
  double scaleX_ = 1, scaleY_ = 1;
  TScalingModeEh scalingMode_ = smAdjustToScaleEh;
  // Kept apart from the shared edit of GetColontitleRichEdit, so expanding macros does not disturb
  // the text being aligned or drawn there. PrintTo drops it at the end of a run and
  // SubstituteRichEdit makes a new one when needed.
  std::unique_ptr<TCustomRichEdit> substituteRichEdit_;
  std::unique_ptr<TDynVarsEh> substitutionVars_;
  String textAfterContent_, textBeforeContent_;
  // Slots in the order of the names in ExpandMacros: page, short date, date, long date, time,
  // pages. Slot 0 is rewritten on each expansion. The others are empty until FillMacroValues runs,
  // and until then their macros are simply removed from the text.
  String macroValues_[6];
};

enum TPrintPageDataMode { ppdmLayoutDataEh, ppdmPrintDataEh };

// Declared ahead because the delegate below takes the service as its first argument. The other
// event types are aliases of that delegate, so one handler signature fits them; the heights and
// the processed flag are references, so a handler can hand values back.
class TBaseGridPrintServiceEh;
using TPrintServicePrintDataBeforeGridEventEh = TDelegate<void(
    TBaseGridPrintServiceEh* service, Integer& beforeGridHeight, Integer& fullHeight, bool& processed)>;
using TPrintServiceCalcLayoutDataBeforeGridEventEh = TPrintServicePrintDataBeforeGridEventEh;
using TPrintServicePrintDataAfterGridEventEh = TPrintServicePrintDataBeforeGridEventEh;
using TPrintServiceCalcLayoutDataAfterGridEventEh = TPrintServicePrintDataBeforeGridEventEh;

// Sides: 0 top, 1 left, 2 bottom, 3 right; a set of sides has bits 1, 2, 4, 8.
enum : Integer { cbsTopEh = 1, cbsLeftEh = 2, cbsBottomEh = 4, cbsRightEh = 8 };

// PrintCellData and CalcScaledCellSizes do nothing at this level and the size vectors start empty,
// so a derived class has to provide both the cell sizes and the cell contents.
class TBaseGridPrintServiceEh : public TBasePrintServiceComponentEh {
  KIV_CLASS(TBaseGridPrintServiceEh, TBasePrintServiceComponentEh)
 public:
  explicit TBaseGridPrintServiceEh(TComponent* owner);
  // Declared here and defined elsewhere because beforeAfterRichText_ holds a type that is only
  // forward-declared in this header.
  ~TBaseGridPrintServiceEh() override;

  void DefaultPrintDataBeforeGrid(Integer& beforeGridHeight, Integer& fullHeight);
  void DefaultCalcLayoutDataBeforeGrid(Integer& beforeGridHeight, Integer& fullHeight);
  void DefaultPrintDataAfterGrid(Integer& afterGridHeight, Integer& fullHeight);
  void DefaultCalcLayoutDataAfterGrid(Integer& afterGridHeight, Integer& fullHeight);
  // Runs the page-setup dialog and previews again when it was confirmed.
  virtual void DoPrinterSetupDialog(TObject* sender);

  Integer GetColsPageCount() const { return colsPageCount_; }
  Integer GetRowsPageCount() const { return rowsPageCount_; }
  Integer GetExtraPageCount() const { return extraPageCount_; }
  const std::vector<Integer>& GetPageStartCols() const { return pageStartCols_; }
  const std::vector<Integer>& GetPageStartRows() const { return pageStartRows_; }

  TPrintServicePrintDataBeforeGridEventEh OnPrintDataBeforeGrid, OnCalcLayoutDataBeforeGrid;
  TPrintServicePrintDataAfterGridEventEh OnPrintDataAfterGrid, OnCalcLayoutDataAfterGrid;

 protected:
  void InitLayout() override;
  void PrintPages() override;
  void BeginPageContent() override;
  void PrintPageContent() override;
  void PreparePreview() override;
  void InitPageData() override;

  // Width and colour are returned through the reference arguments.
  virtual bool GetCellBorderParams(Integer col, Integer row, Integer& width, TColor& color, Integer side);
  virtual void DrawCellBorderLine(const TRect& rect, Integer side, Integer endShift, Integer width,
                                  TColor color);
  virtual void FillBorderLine(TPoint from, TPoint to, Integer width);
  virtual void CalcBorderLinePoints(const TRect& rect, Integer side, TPoint& from, TPoint& to, Integer width);
  // Takes rect by non-const reference, unlike DrawCellTopLeftBorders, so the caller's rectangle
  // may come back changed; do not assume it still has its old size. As a set of bits, bottom and
  // right together are 4 + 8 = 12.
  virtual void DrawCellBottomRightBorders(Integer col, Integer row, Integer sides, TRect& rect);
  virtual void PrintCell(Integer col, Integer row, const TRect& rect);
  virtual void PrintCellData(Integer /*col*/, Integer /*row*/, const TRect& /*rect*/) {}
  virtual void DrawCellTopLeftBorders(Integer col, Integer row, Integer sides, const TRect& rect);
  virtual void CalcBeforeAfterGridHeights();
  virtual void CalcFitToPagesScale(Integer pagesTall, Integer pagesWide);
  virtual void GridRectToPageRect(const TRect& logRect, TRect& deviceRect);
  virtual bool IsCellPrinted(Integer col, Integer row);
  virtual void CalcScaledCellSizes() {}
  virtual void PrintAllPages();
  virtual void PrintGridCells(Integer firstCol, Integer lastCol, Integer firstRow, Integer lastRow,
                              const TRect& area);
  virtual void CalcPages();
  virtual void ProcessDataBeforeGrid();
  virtual void ProcessDataAfterGrid();
  virtual void PrintRichText(const String& text, Integer& heightOnPage, Integer& fullHeight, Integer& topPos);
  virtual void AddPrintedCell(Integer col, Integer row);

  TColor AdaptColor(TColor color) const;
  void ProcessDataAroundGrid(bool before);

  std::vector<Integer> colWidths_;
  std::vector<Integer> rowHeights_;
  TPrintPageDataMode printPageMode_ = ppdmLayoutDataEh;
  // A finish of -1 below a start of 0 makes both ranges empty until a page has been chosen.
  Integer pageStartCol_ = 0, pageFinishCol_ = -1, pageStartRow_ = 0, pageFinishRow_ = -1;

 private:
  TRect gridLogRect_;
  Integer afterGridFullHeight_ = 0, afterGridOnPageHeight_ = 0, beforeGridFullHeight_ = 0,
          beforeGridOnPageHeight_ = 0;
  // Where the text after the table starts, found by the layout pass: the print pass starts it there.
  Integer afterGridLayoutTop_ = 0;
  bool afterGridOnNewPage_ = false;
  std::unique_ptr<TCustomRichEdit> beforeAfterRichText_;
  Integer colsPageCount_ = 0, rowsPageCount_ = 0, extraPageCount_ = 0;
  std::vector<TPoint> pageDrawenCells_;
  std::vector<Integer> pageStartCols_, pageStartRows_;
};

// A grid print service over a data grid: the visible columns with a title row, then every record.
class TDBGridPrintServiceEh : public TBaseGridPrintServiceEh {
  KIV_CLASS(TDBGridPrintServiceEh, TBaseGridPrintServiceEh)
 public:
  explicit TDBGridPrintServiceEh(TComponent* owner);
  ~TDBGridPrintServiceEh() override;
  TCustomDBGridEh* GetGrid() const { return grid_; }
  // Stores the pointer without taking ownership, so the grid has to stay alive while it is set
  // here.
  void SetGrid(TCustomDBGridEh* value) { grid_ = value; }

 protected:
  TCanvas* DoGetControlCanvas() override;
  void CalcScaledCellSizes() override;
  bool GetCellBorderParams(Integer col, Integer row, Integer& width, TColor& color, Integer side) override;
  void PrintCellData(Integer col, Integer row, const TRect& rect) override;

 private:
  TCustomDBGridEh* grid_ = nullptr;
  // Row 0 holds the titles, then one row per record.
  std::vector<std::vector<String>> cells_;
};

// The dialog's entry point: true when the user confirmed and the values were written back.
bool ExecutePrintPageSetupDialog(TBaseGridPrintServiceEh* service);
