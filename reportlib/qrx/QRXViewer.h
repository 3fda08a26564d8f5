// The window an XML report document is shown in: pages through it, zooms, searches with the
// results beside the page, copies a page as a picture, prints a page range and loads another file.
#pragma once

#include "platform/controls/ComCtrls.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Grids.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"
#include "reportlib/output/QRViewerForm.h"
#include "reportlib/qrx/QRXDocument.h"

class TQRPreviewController;

// The viewer's text search: the text and whether its case must match.
class TQRXSearchDlg : public TForm {
  KIV_CLASS(TQRXSearchDlg, TForm)
 public:
  explicit TQRXSearchDlg(TComponent* owner);
  void GetText(String& atext) const { atext = Edit1->GetText(); }
  bool GetCase() const { return CheckBox1->GetChecked(); }

  TLabel* Label1;
  TEdit* Edit1;
  TCheckBox* CheckBox1;
  TButton* SpeedButton1;  // cancel
  TButton* SpeedButton2;  // search
  bool cancel = true;

 private:
  void SpeedButton1Click(TObject*);
  void SpeedButton2Click(TObject*);
};

class TQRXStandardViewer : public TQRViewerForm, public IQRXDocumentListener {
  KIV_CLASS(TQRXStandardViewer, TQRViewerForm)
 public:
  explicit TQRXStandardViewer(TComponent* owner);
  ~TQRXStandardViewer() override;

  // The document stays the caller's.
  void SetDocument(TQRXDocument* aDoc) override;
  void ShowViewer(bool modal) override;
  TQRXDocument* GetDocument() const { return document_; }
  void SelectPage(Integer aPageNumber);
  Integer GetPageNumber() const { return PageNumber; }
  void SetZoom(Extended zoom);
  void UpdateInfo();
  // Fills the result list; false (and "No matching text") when nothing matches.
  bool Search(const String& text, bool matchCase);
  // Asks for the text in the search dialog; false when it was cancelled.
  bool GetTextSearch(bool& MatchCase, String& AText);
  // The pages first..last (1-based) on the system printer; false when the range holds no page.
  bool PrintPages(Integer first, Integer last);
  // The printer dialog: the chosen printer, copies and page range go into the report's printer
  // settings, which printing takes; false when cancelled.
  bool PrinterSetup();
  void CopyPage();
  // Loads a file in place of the document shown; a damaged one is refused with its reason and the
  // document shown stays.
  bool LoadFile(const String& name);
  // Generates the report page by page into a document of the viewer's own, showing the pages as
  // they come; a modal viewer is shown once the report is complete.
  void ShowReport(TCustomRezavOze* report, bool modal);
  // The composite's whole document, shown once complete.
  // False, with the reason told, when the document could not be built.
  bool ShowComposite(TQRCompositeReport* composite, bool modal);

  // The report's preview settings: side panel, buttons, size, position, window state and the zoom
  // state, which applies when the viewer is shown.
  void ApplyPreviewOptions(const TQRPreviewOptions& options);
  // The document's own layout: tool bar, buttons, side panel, size, position, state and zoom.
  void ApplyDocumentSettings(const TQRXDocument& doc) override;
  // A report's preview controller sets the viewer up in place of the document's own settings.
  void SetupFromController(TQRPreviewController* prevcon);
  void DocumentFreed(TQRXDocument* doc) override;
  // A viewer that is freed once it is closed (one the document viewer factory made).
  void SetFreeOnClose(bool value) { freeOnClose_ = value; }

  void newpage(Integer pnum) override;
  void ReportCompleted(Integer pnum) override;

  TToolButton *ZoomFit, *ZoomToWidth, *Zoom100, *ZoomPickButton, *FirstPage, *PreviousPage, *nextpage,
      *LastPage, *GotoPageButton, *FindButton, *PrintSetup, *Print, *SaveReport, *LoadReport, *copybutton,
      *cancelbutton, *ExitButton;
  TScrollBox* ScrollBox1;
  TImage* Image1;
  // Sizes the thumbnails to the grid's width and the document's page shape.
  void ResizeThumb() override;

 private:
  // The side panel's tabs; with the search alone, its tab is the one shown.
  void ShowTabs(bool thumbs, bool search);
  void Render();
  void ApplyZoomState();
  void CentrePage();
  void ZoomToFitClick(TObject*);
  void ZoomToWidthClick(TObject*);
  void ZoomTo100Click(TObject*);
  void ZoomPickButtonClick(TObject*);
  void ZoomMenuClick(TObject* sender);
  void FirstPageClick(TObject*) { SelectPage(1); }
  void PrevPageClick(TObject*) { SelectPage(PageNumber - 1); }
  void NextPageClick(TObject*) { SelectPage(PageNumber + 1); }
  void LastPageClick(TObject*);
  void GotoPageButtonClick(TObject*);
  void FindButtonClick(TObject*);
  void SearchResultBoxClick(TObject*);
  void PrintClick(TObject*);
  void PrintSetupClick(TObject*) { PrinterSetup(); }
  void SaveClick(TObject*);
  void LoadClick(TObject*);
  void copybuttonClick(TObject*) { CopyPage(); }
  void cancelbuttonClick(TObject*);
  void ExitClick(TObject*) { Close(); }
  void FormKeyDown(TObject*, Word& key, TShiftState shift);
  void Image1MouseMove(TObject*, TShiftState, Integer x, Integer y);
  void Image1MouseDown(TObject*, TMouseButton, TShiftState, Integer x, Integer y);
  void ThumbGridDrawCell(TObject*, Integer, Integer row, const TRect& rect, TGridDrawState);
  void ThumbGridSelectCell(TObject*, Integer, Integer row, bool&);
  void FormClose(TObject*, TCloseAction& action);
  void FormResize(TObject*);

  TQRXDocument* document_ = nullptr;
  std::unique_ptr<TQRXDocument> loaded_;
  std::vector<const TQRXPageItem*> results_;
  Integer PageNumber = 1;
  bool reportFinished = false, selecting_ = false, freeOnClose_ = false;
  TQRZoomState zoomState_ = qrZoomOther;
  bool zoomPending_ = false, resizing_ = false;
};

// Makes reports' PreviewXML show their documents in this viewer.
void InitializeQRXViewer();
