// The viewer of the XML report document.
#include "reportlib/qrx/QRXViewer.h"

#include <algorithm>

#include "platform/controls/Clipbrd.h"
#include "platform/controls/Dialogs.h"
#include "platform/printing/Printers.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "reportlib/engine/QRComposite.h"
#include "reportlib/engine/RezavOze.h"
#include "reportlib/output/QRExportFilter.h"
#include "reportlib/output/QRPreviewTexts.h"
#include "reportlib/output/QRPrintDialog.h"
#include "reportlib/qrx/QRXDocumentItems.h"

// ---- TQRXSearchDlg ----

TQRXSearchDlg::TQRXSearchDlg(TComponent* owner) : TForm(owner, 0) {
  SetCaption(qrtexts::SearchCaption);
  SetBorderStyle(bsDialog);
  // With no title-bar icons, the two buttons are the visible ways out, and each sets cancel before
  // it closes the dialog.
  SetBorderIcons({});
  SetPosition(poOwnerFormCenter);
  SetClientWidth(305);
  SetClientHeight(118);
  Label1 = new TLabel(this);
  Label1->SetParent(this);
  Label1->SetCaption(qrtexts::SearchTextLabel);
  Label1->SetBounds(8, 8, 289, 16);
  Edit1 = new TEdit(this);
  Edit1->SetName(u"Edit1");
  Edit1->SetParent(this);
  Edit1->SetBounds(8, 28, 289, 24);
  CheckBox1 = new TCheckBox(this);
  CheckBox1->SetParent(this);
  CheckBox1->SetCaption(qrtexts::MatchCase);
  CheckBox1->SetBounds(8, 58, 150, 20);
  SpeedButton1 = new TButton(this);
  SpeedButton1->SetParent(this);
  SpeedButton1->SetCaption(qrtexts::CancelButton);
  // Escape presses this button and, below, Enter presses the search button, so the dialog can be
  // answered from the text field without the mouse.
  SpeedButton1->SetCancel(true);
  SpeedButton1->SetBounds(136, 86, 78, 26);
  SpeedButton1->OnClick = TNotifyEvent(this, &TQRXSearchDlg::SpeedButton1Click);
  SpeedButton2 = new TButton(this);
  SpeedButton2->SetParent(this);
  SpeedButton2->SetCaption(qrtexts::SearchButton);
  SpeedButton2->SetDefault(true);
  SpeedButton2->SetBounds(219, 86, 78, 26);
  SpeedButton2->OnClick = TNotifyEvent(this, &TQRXSearchDlg::SpeedButton2Click);
  SetActiveControl(Edit1);
}

// GetTextSearch reads the flag after ShowModal returns. It has to be set before Close, because the
// dialog reports its outcome in no other way.
void TQRXSearchDlg::SpeedButton1Click(TObject*) {
  cancel = true;
  Close();
}

void TQRXSearchDlg::SpeedButton2Click(TObject*) {
  cancel = false;
  Close();
}

// ---- TQRXStandardViewer ----

TQRXStandardViewer::TQRXStandardViewer(TComponent* owner) : TQRViewerForm(owner) {
  SetCaption(qrtexts::PreviewCaption);
  // The form sees keys before the focused control does, so FormKeyDown can turn pages while the
  // thumbnail grid or the result list has the focus.
  SetKeyPreview(true);
  SetBounds(50, 50, 1000, 760);
  // Panels are addressed by index: UpdateInfo writes the page to 1 and the zoom to 2, and
  // Image1MouseMove writes the hint to 3. Changing the order here means changing those numbers
  // too.
  BuildStatusBar({{80, taLeftJustify}, {120, taLeftJustify}, {200, taLeftJustify}, {200, taLeftJustify}});
  BuildToolBar();
  ZoomFit = AddButton(qrtexts::ZoomFitCaption, qrtexts::ZoomFitHint, &TQRXStandardViewer::ZoomToFitClick);
  ZoomToWidth =
      AddButton(qrtexts::ZoomToWidthCaption, qrtexts::ZoomToWidthHint, &TQRXStandardViewer::ZoomToWidthClick);
  Zoom100 = AddButton(u"100%", qrtexts::Zoom100Hint, &TQRXStandardViewer::ZoomTo100Click);
  ZoomPickButton =
      AddButton(qrtexts::ZoomPickCaption, qrtexts::ZoomPickHint, &TQRXStandardViewer::ZoomPickButtonClick);
  FirstPage = AddButton(u"|<", qrtexts::FirstPageHint, &TQRXStandardViewer::FirstPageClick);
  PreviousPage = AddButton(u"<", qrtexts::PreviousPageHint, &TQRXStandardViewer::PrevPageClick);
  nextpage = AddButton(u">", qrtexts::NextPageHint, &TQRXStandardViewer::NextPageClick);
  LastPage = AddButton(u">|", qrtexts::LastPageHint, &TQRXStandardViewer::LastPageClick);
  GotoPageButton = AddButton(qrtexts::GotoPageCaption, qrtexts::GotoPageHint,
                             &TQRXStandardViewer::GotoPageButtonClick, true);
  FindButton = AddButton(qrtexts::FindCaption, qrtexts::FindHint, &TQRXStandardViewer::FindButtonClick, true);
  copybutton = AddButton(qrtexts::CopyCaption, qrtexts::CopyHint, &TQRXStandardViewer::copybuttonClick);
  cancelbutton =
      AddButton(qrtexts::CancelCaption, qrtexts::CancelHint, &TQRXStandardViewer::cancelbuttonClick);
  PrintSetup = AddButton(u"Принтер…", qrtexts::PrintSetupHint, &TQRXStandardViewer::PrintSetupClick);
  Print = AddButton(qrtexts::PrintCaption, qrtexts::PrintHint, &TQRXStandardViewer::PrintClick);
  SaveReport = AddButton(qrtexts::SaveCaption, qrtexts::SaveHint, &TQRXStandardViewer::SaveClick);
  LoadReport = AddButton(qrtexts::LoadCaption, qrtexts::LoadHint, &TQRXStandardViewer::LoadClick);
  ExitButton = AddButton(qrtexts::CloseCaption, qrtexts::CloseHint, &TQRXStandardViewer::ExitClick, true);

  // The side panel has to be built before the next lines, which already size its ThumbGrid.
  BuildSidePanel(170, 150, TDrawCellEvent(this, &TQRXStandardViewer::ThumbGridDrawCell),
                 TSelectCellEvent(this, &TQRXStandardViewer::ThumbGridSelectCell),
                 TNotifyEvent(this, &TQRXStandardViewer::SearchResultBoxClick));
  ThumbGrid->SetDefaultColWidth(140);
  ThumbGrid->SetDefaultRowHeight(190);

  ScrollBox1 = new TScrollBox(this);
  ScrollBox1->SetParent(this);
  ScrollBox1->SetAlign(alClient);
  Image1 = new TImage(this);
  Image1->SetParent(ScrollBox1);
  Image1->SetBounds(0, 0, 10, 10);
  Image1->OnMouseMove = TMouseMoveEvent(this, &TQRXStandardViewer::Image1MouseMove);
  Image1->OnMouseDown = TMouseEvent(this, &TQRXStandardViewer::Image1MouseDown);

  BuildZoomMenu(TNotifyEvent(this, &TQRXStandardViewer::ZoomMenuClick));
  OnKeyDown = TKeyEvent(this, &TQRXStandardViewer::FormKeyDown);
  OnClose = TCloseEvent(this, &TQRXStandardViewer::FormClose);
  // Hooked up last: FormResize works on ScrollBox1 and Image1, and the SetBounds at the top of the
  // constructor comes before either of them exists.
  OnResize = TNotifyEvent(this, &TQRXStandardViewer::FormResize);
}

// A viewer shown without waiting has nobody left to delete it, so it frees itself on closing. A
// modal one may live on the caller's stack (see InitializeQRXViewer) and must keep the default
// action.
void TQRXStandardViewer::FormClose(TObject*, TCloseAction& action) {
  if (freeOnClose_) action = caFree;
}

void TQRXStandardViewer::ShowTabs(bool thumbs, bool search) {
  ShowSidePanel(thumbs, search);
  // With thumbnails hidden and search shown, the search page is brought to the front, so that the
  // panel does not open on the hidden one.
  if (!thumbs && search) Tabs->SetActivePage(TabSearchResult);
}

// Buttons that are not in the table, such as cancelbutton and copybutton, keep their visibility.
// The initial zoom is merely noted in zoomState_; ApplyZoomState carries it out once there is a
// page to measure.
void TQRXStandardViewer::ApplyPreviewOptions(const TQRPreviewOptions& o) {
  ShowTabs(o.ShowThumbs, o.ShowSearch);
  const std::pair<TToolButton*, bool> shown[] = {{FindButton, o.ShowSearch},
                                                 {PrintSetup, o.ShowPrintSetupButton},
                                                 {Print, o.ShowPrintButton},
                                                 {SaveReport, o.ShowSaveReportButton},
                                                 {LoadReport, o.ShowLoadReportButton},
                                                 {GotoPageButton, o.ShowGotoButton},
                                                 {Zoom100, o.ShowZoom100Button},
                                                 {ZoomFit, o.ShowZoomFitButton},
                                                 {ZoomToWidth, o.ShowZoomToWidthButton},
                                                 {ZoomPickButton, o.ShowZoomPickButton},
                                                 {FirstPage, o.ShowFirstButton},
                                                 {PreviousPage, o.ShowPrevButton},
                                                 {nextpage, o.ShowNextButton},
                                                 {LastPage, o.ShowLastButton}};
  for (const auto& [button, visible] : shown) button->SetVisible(visible);
  SetBounds(o.Left, o.Top, o.Width, o.Height);
  SetWindowState(o.WindowState);
  zoomState_ = o.InitZoom;
}

// The controller's counterpart of ApplyPreviewOptions. It has no separate switch for the search
// tab, so ShowFindButton governs both the button and the tab.
void TQRXStandardViewer::SetupFromController(TQRPreviewController* c) {
  SetFormStyle(c->PrevWindowStyle);
  ShowTabs(c->ShowThumbs, c->ShowFindButton);
  // The 100 % choice shows or hides the fit button as well.
  const std::pair<TToolButton*, bool> shown[] = {
      {LoadReport, c->ShowLoadReportButton}, {SaveReport, c->ShowSaveReportButton},
      {cancelbutton, c->ShowCancelButton},   {Print, c->ShowPrintButton},
      {PrintSetup, c->ShowPrintSetupButton}, {FindButton, c->ShowFindButton},
      {GotoPageButton, c->ShowGotoButton},   {Zoom100, c->ShowZoom100Button},
      {ZoomFit, c->ShowZoom100Button},       {ZoomToWidth, c->ShowZoomToWidthButton},
      {FirstPage, c->ShowFirstButton},       {PreviousPage, c->ShowPrevButton},
      {nextpage, c->ShowNextButton},         {LastPage, c->ShowLastButton}};
  for (const auto& [button, visible] : shown) button->SetVisible(visible);
  ShowBorderIcons(c->ShowMinimise, c->ShowMaximise, c->ShowSysMenu);
  // For a maximized start the controller's position and size are left unused, and the window keeps
  // the bounds it has.
  if (c->PrevInitState != wsMaximized)
    SetBounds(c->PrevInitLeft, c->PrevInitTop, c->prevInitWidth, c->prevInitHeight);
  SetWindowState(c->PrevInitState);
  zoomState_ = c->PrevInitZoom;
}

// Settings come from one source or the other, never a mixture: if the document's report has a
// preview controller, that decides everything, and the document's own fields count only without
// one.
void TQRXStandardViewer::ApplyDocumentSettings(const TQRXDocument& d) {
  if (TCustomRezavOze* report = d.GetRezavoze())
    if (TQRPreviewController* controller = report->GetPreviewController()) {
      SetupFromController(controller);
      return;
    }
  ShowTabs(d.Showthumbs, d.ShowSearch);
  ToolBar1->SetVisible(d.ShowToolbar);
  Print->SetVisible(d.ShowPrintButtons);
  PrintSetup->SetVisible(d.ShowPrintButtons);
  LoadReport->SetVisible(d.ShowLoadButton);
  SaveReport->SetVisible(d.ShowSaveButton);
  FindButton->SetVisible(d.ShowSearch);
  SetBounds(d.InitViewerLeft, d.InitViewerTop, d.InitViewerWidth, d.InitViewerHeight);
  SetWindowState(d.InitViewerState);
  zoomState_ = d.InitViewerZoomState;
}

// Drops every reference to a document that is going away; a call about some other document is
// ignored. The hits in results_ are pointers to the document's items, so they must go together
// with it.
void TQRXStandardViewer::DocumentFreed(TQRXDocument* doc) {
  if (doc != document_) return;
  document_ = nullptr;
  results_.clear();
  SearchResultBox->GetItems()->Clear();
  Image1->GetPicture()->Assign(nullptr);
  ThumbGrid->SetRowCount(1);
  // Runs after document_ is cleared, so the status bar shows page 0 of 0 and 100 %.
  UpdateInfo();
}

// Turns the remembered zoomState_ into an actual zoom. If there is nothing to measure yet,
// zoomPending_ stays set and newpage tries again on the first page. For qrZoomOther the document's
// present zoom factor is kept.
void TQRXStandardViewer::ApplyZoomState() {
  // A live document has no page size before its first page: the zoom waits for it.
  zoomPending_ = !document_ || !document_->GetDocumentLoaded() || document_->GetPagewidth() <= 0;
  if (zoomPending_) return;
  if (zoomState_ == qrZoomToFit)
    ZoomToFitClick(this);
  else if (zoomState_ == qrZoomToWidth)
    ZoomToWidthClick(this);
  else if (zoomState_ == qrZoom100)
    SetZoom(100);
}

// The modal call returns after the window is closed and leaves its lifetime to the caller. The
// other returns at once, and from then on the viewer deletes itself in FormClose, so the caller
// must not delete it.
void TQRXStandardViewer::ShowViewer(bool modal) {
  ApplyZoomState();
  if (modal) {
    ShowModal();
    return;
  }
  freeOnClose_ = true;
  Show();
}

// The viewer owns the document through loaded_ and registers as its listener before the run
// starts, so that calls made while pages are being produced already reach it.
void TQRXStandardViewer::ShowReport(TCustomRezavOze* report, bool modal) {
  ApplyPreviewOptions(report->GetPreviewOptions());
  loaded_ = std::make_unique<TQRXDocument>();
  loaded_->SetListener(this);
  if (modal)
    loaded_->ViewReportModal(report);
  else
    loaded_->ViewReport(report);
}

// Works like ShowReport, but a composite may fail to yield a document. Then the user sees the load
// error and the result is false, which tells the caller to dispose of a modeless viewer.
bool TQRXStandardViewer::ShowComposite(TQRCompositeReport* composite, bool modal) {
  ApplyPreviewOptions(composite->GetPreviewOptions());
  loaded_ = std::make_unique<TQRXDocument>();
  loaded_->SetListener(this);
  loaded_->ViewCompositeReport(composite, modal);
  if (loaded_->GetDocumentLoaded()) return true;
  ShowMessage(u"Документ составного отчёта не построен: " + loaded_->GetLoadError());
  return false;
}

// Registers the viewer with two factories: one makes a listener for a document that already
// exists, the other previews a report or a composite. Code that goes through the factories thus
// needs no knowledge of this class.
void InitializeQRXViewer() {
  QRXDocumentViewerFactory() = []() -> IQRXDocumentListener* {
    auto* viewer = new TQRXStandardViewer(Application);
    // The caller gets just the listener interface, so the window has to see to its own deletion
    // when it is closed.
    viewer->SetFreeOnClose(true);
    return viewer;
  };
  QRXMLViewerFactory() = [](TComponent* report, bool modal) {
    auto* composite = dynamic_cast<TQRCompositeReport*>(report);
    auto* r = dynamic_cast<TCustomRezavOze*>(report);
    // A component that is neither a report nor a composite is ignored without a message.
    if (!r && !composite) return;
    if (modal) {
      // The modal viewer lives on the stack and is destroyed, with the document it owns, as soon
      // as the call returns. It therefore must not have freeOnClose_ set.
      TQRXStandardViewer viewer(nullptr);
      composite ? void(viewer.ShowComposite(composite, true)) : viewer.ShowReport(r, true);
      return;
    }
    auto* viewer = new TQRXStandardViewer(Application);
    if (!composite)
      viewer->ShowReport(r, false);
    else if (!viewer->ShowComposite(composite, false))
      delete viewer;
  };
}

// A document set by a caller can outlive the window, so it is detached lest it call a listener
// that no longer exists.
TQRXStandardViewer::~TQRXStandardViewer() {
  if (document_) document_->SetListener(nullptr);
}

// Switches the viewer to another document, which must not be null. The previous one loses its
// listener first, so its later events cannot disturb the new display. Ownership does not change: a
// document the viewer should own has to be in loaded_ as well.
void TQRXStandardViewer::SetDocument(TQRXDocument* aDoc) {
  if (document_ && document_ != aDoc) document_->SetListener(nullptr);
  document_ = aDoc;
  document_->SetListener(this);
  // Old hits point into the previous document's index and have to be gone before the new index is
  // made and the list can be clicked.
  results_.clear();
  SearchResultBox->GetItems()->Clear();
  SearchResultBox->SetEnabled(false);
  document_->MakeTextIndex();
  SetCaption(qrtexts::PreviewCaptionBeforeTitle + document_->GetReportTitle());
  // The grid keeps at least one row, even for a document that has no pages yet.
  ThumbGrid->SetRowCount(std::max<Integer>(1, document_->GetPagecount()));
  PageNumber = 1;
  // A document that is already complete, or at least has pages, enables the buttons here, since no
  // further notification may come for it.
  if (document_->GetDisplayFinished() || document_->GetPagecount() > 0)
    ReportCompleted(document_->GetPagecount());
  ResizeThumb();
  Render();
}

// Takes the number of pages produced so far. The first page fixes the page size, so it alone
// triggers thumbnail sizing, the waiting zoom and drawing. Later pages just lengthen the grid and
// the count, and the reader stays on the page being read.
void TQRXStandardViewer::newpage(Integer pnum) {
  ThumbGrid->SetRowCount(std::max<Integer>(1, pnum));
  for (TToolButton* b : {cancelbutton, FirstPage, nextpage, LastPage, PreviousPage}) b->SetEnabled(true);
  if (pnum == 1) ResizeThumb();
  // ResizeThumb has already settled a fit or width zoom and cleared the flag; what can still be
  // waiting here is the 100 % zoom, for instance.
  if (pnum == 1 && zoomPending_) ApplyZoomState();
  if (pnum == 1) Render();
  UpdateInfo();
}

// Opens up printing, saving, copying and zooming, and switches off cancelling, which newpage had
// enabled for the run.
void TQRXStandardViewer::ReportCompleted(Integer) {
  for (TToolButton* b : {PrintSetup, Print, SaveReport, copybutton, ZoomFit, Zoom100, ZoomToWidth,
                         ZoomPickButton, LoadReport, FirstPage, LastPage, nextpage, PreviousPage})
    b->SetEnabled(true);
  cancelbutton->SetEnabled(false);
  reportFinished = true;
  UpdateInfo();
}

// Draws the current page at the document's zoom and replaces the picture. PageNumber counts from 1
// while the document counts pages from 0. Zoom and page changes both end here.
void TQRXStandardViewer::Render() {
  if (!document_ || !document_->GetDocumentLoaded()) return;
  TBitmap page;
  document_->RenderPage(&page, PageNumber - 1);
  // The box's children sit in its scrolled coordinates: the page goes to the content's origin, or a
  // later scroll moves it out of the view.
  Image1->SetBounds(-ScrollBox1->GetHorzScrollBar()->GetPosition(),
                    -ScrollBox1->GetVertScrollBar()->GetPosition(), page.GetWidth(), page.GetHeight());
  Image1->GetPicture()->Assign(&page);
  // The scroll range has to match the new page size before CentrePage reads the client width,
  // because a scroll bar that appears or vanishes changes that width.
  ScrollBox1->UpdateScrollBars();
  CentrePage();
  UpdateInfo();
}

void TQRXStandardViewer::CentrePage() {
  // A page narrower than the box stands in its middle; a wider one starts at its left edge.
  const Integer spare = ScrollBox1->GetClientWidth() - Image1->GetWidth();
  // A box 1000 pixels wide with a page of 800 leaves 200 to spare, so the page starts at 100. With
  // no spare room the left edge follows the scroll position.
  Image1->SetLeft(spare > 0 ? spare / 2 : -ScrollBox1->GetHorzScrollBar()->GetPosition());
  ScrollBox1->UpdateScrollBars();
}

// Copes with a missing document and with an empty one: the page shown is then 0 of 0 although
// PageNumber may still be 1.
void TQRXStandardViewer::UpdateInfo() {
  const Integer count = document_ ? document_->GetPagecount() : 0;
  StatusBar->GetPanels()->GetItem(1)->SetText(String(qrtexts::PageWord) + u" " +
                                              IntToStr(count ? PageNumber : 0) + u" " + qrtexts::OfWord +
                                              u" " + IntToStr(count));
  StatusBar->GetPanels()->GetItem(2)->SetText(
      String(qrtexts::ZoomWord) + u" " + IntToStr(document_ ? QRXDevice(document_->GetZoomFactor()) : 100) +
      u"%");
}

// Numbers out of range are pulled to the nearest page: with 5 pages, 6 gives 5 and 0 gives 1. The
// key handlers rely on this and simply add or subtract 1.
void TQRXStandardViewer::SelectPage(Integer aPageNumber) {
  if (!document_ || document_->GetPagecount() == 0) return;
  PageNumber = std::clamp<Integer>(aPageNumber, 1, document_->GetPagecount());
  if (PageNumber - 1 < ThumbGrid->GetRowCount()) {
    // Moving the grid's row can raise ThumbGridSelectCell, which would call SelectPage again. The
    // flag stops that loop, and the scope guard resets it even if SetRow throws.
    selecting_ = true;
    auto done = MakeScopeExit([this] { selecting_ = false; });
    ThumbGrid->SetRow(PageNumber - 1);
  }
  Render();
}

// Limits the zoom to 10 to 400 percent and redraws. It leaves zoomState_ alone, so each caller
// records its own mode; otherwise the next resize would follow the old one.
void TQRXStandardViewer::SetZoom(Extended zoom) {
  if (!document_) return;
  document_->SetZoomFactor(std::clamp<Extended>(zoom, 10, 400));
  Render();
}

void TQRXStandardViewer::ZoomToFitClick(TObject*) {
  if (!document_ || document_->GetPagewidth() <= 0 || document_->GetPageheight() <= 0) return;
  zoomState_ = qrZoomToFit;
  // Pixels per millimetre at 96 dpi, about 3.78. A page of 210 x 297 mm measures about 794 x 1123
  // pixels at 100 %. In a box of 820 x 1000, less the 20 pixel margin, the width allows 100.8 %
  // and the height 87.3 %, so the smaller one is taken.
  const double ppm = 96 / 25.4;
  SetZoom(std::min((ScrollBox1->GetClientWidth() - 20) * 100 / (document_->GetPagewidth() * ppm),
                   (ScrollBox1->GetClientHeight() - 20) * 100 / (document_->GetPageheight() * ppm)));
}

void TQRXStandardViewer::ZoomToWidthClick(TObject*) {
  if (!document_ || document_->GetPagewidth() <= 0) return;
  zoomState_ = qrZoomToWidth;
  // The page drawn may bring a scroll bar that narrows the box: then once more for the new width.
  for (int pass = 0; pass < 2; ++pass) {
    const Integer width = ScrollBox1->GetClientWidth();
    SetZoom((width - 20) * 100 / (document_->GetPagewidth() * 96 / 25.4));
    // An unchanged width means the zoom just set is right. Two passes are the limit, so a scroll
    // bar that comes and goes cannot keep the loop running.
    if (ScrollBox1->GetClientWidth() == width) break;
  }
}

void TQRXStandardViewer::ZoomTo100Click(TObject*) {
  zoomState_ = qrZoom100;
  SetZoom(100);
}

void TQRXStandardViewer::FormResize(TObject*) {
  // Fit and width follow the window; a chosen zoom stays.
  if (zoomPending_ || resizing_) return;
  resizing_ = true;
  auto done = MakeScopeExit([this] { resizing_ = false; });
  if (zoomState_ == qrZoomToFit)
    ZoomToFitClick(this);
  else if (zoomState_ == qrZoomToWidth)
    ZoomToWidthClick(this);
  else
    CentrePage();
}

void TQRXStandardViewer::ZoomPickButtonClick(TObject*) { PopupZoomMenu(ZoomPickButton); }

void TQRXStandardViewer::ZoomMenuClick(TObject* sender) {
  Integer zoom = 0;
  if (!MenuItemZoom(sender, zoom)) return;
  // Marks the zoom as the user's own choice, so FormResize merely centres the page and does not
  // recompute it.
  zoomState_ = qrZoomOther;
  SetZoom(zoom);
}

void TQRXStandardViewer::LastPageClick(TObject*) {
  if (document_) SelectPage(document_->GetPagecount());
}

void TQRXStandardViewer::cancelbuttonClick(TObject*) {
  // Cancelling is a matter for the report that is running; for a document without one the click
  // does nothing.
  if (TCustomRezavOze* report = document_ ? document_->GetRezavoze() : nullptr) report->Cancel();
}

void TQRXStandardViewer::GotoPageButtonClick(TObject*) {
  if (!document_) return;
  // A cancelled box keeps the number shown, so the current page is selected again.
  String answer = IntToStr(PageNumber);
  InputQuery(Format(qrtexts::GotoPageQuestion, {document_->GetPagecount()}), qrtexts::GotoPagePrompt, answer);
  Integer page = 0;
  // Text that is not a number, or a number outside the document, leads to page 1 and not to the
  // nearest page: with 5 pages, 9 gives 1.
  if (!TryStrToInt(Trim(answer), page) || page < 1 || page > document_->GetPagecount()) page = 1;
  SelectPage(page);
}

// Needs a document; FindButtonClick checks for one and refreshes the text index first. Returns
// whether there were hits, and shows the first of them.
bool TQRXStandardViewer::Search(const String& text, bool matchCase) {
  Tabs->SetActivePage(TabSearchResult);
  TStrings* items = StartSearchResults(text);
  results_.clear();
  document_->SetSearchText(text);
  document_->FindText(text, matchCase, results_);
  // One line per hit, in the order of results_, because SearchResultBoxClick uses the line's index
  // to find the hit. DBRecord holds the page counted from 0, hence the + 1 for the reader.
  for (const TQRXPageItem* hit : results_) items->Add(IntToStr(hit->DBRecord + 1) + u": " + hit->cText);
  if (!FinishSearchResults()) {
    // The search text has changed, so the page is redrawn here as well. With hits, the redraw
    // comes through SearchResultBoxClick and SelectPage.
    Render();
    return false;
  }
  SearchResultBox->SetItemIndex(0);
  SearchResultBoxClick(this);
  ThumbGrid->Invalidate();
  return true;
}

// On cancel the result is false, AText is empty and MatchCase keeps the caller's value. An empty
// text can also come back with true, so the caller has to test for it.
bool TQRXStandardViewer::GetTextSearch(bool& MatchCase, String& AText) {
  AText.clear();
  TQRXSearchDlg dialog(this);
  dialog.ShowModal();
  if (dialog.cancel) return false;
  dialog.GetText(AText);
  MatchCase = dialog.GetCase();
  return true;
}

void TQRXStandardViewer::FindButtonClick(TObject*) {
  if (!document_) return;
  document_->MakeTextIndex();
  Tabs->SetActivePage(TabSearchResult);
  bool matchCase = false;
  String text;
  if (!GetTextSearch(matchCase, text) || text.empty()) return;
  Search(text, matchCase);
}

void TQRXStandardViewer::SearchResultBoxClick(TObject*) {
  const Integer i = SearchResultBox->GetItemIndex();
  // Guards against having no selection and against a line in the list that has no hit behind it.
  if (i < 0 || i >= static_cast<Integer>(results_.size())) return;
  const TQRXPageItem* hit = results_[static_cast<size_t>(i)];
  // The page goes first: drawing it updates the scroll range, and the positions set below depend
  // on that range.
  SelectPage(hit->DBRecord + 1);
  // The hit in the middle of the view: the index holds positions at 100 %.
  const Integer y = static_cast<Integer>(hit->ypos * document_->GetZoomFactor() / 100);
  const Integer x = static_cast<Integer>(hit->xpos * document_->GetZoomFactor() / 100);
  // At 150 % a hit at 900 lies at 1350; in a view 700 high the scroll position becomes 1350 - 350
  // = 1000. Hits near the top would come out negative and are held at 0.
  ScrollBox1->GetVertScrollBar()->SetPosition(std::max(0, y - ScrollBox1->GetClientHeight() / 2));
  ScrollBox1->GetHorzScrollBar()->SetPosition(std::max(0, x - ScrollBox1->GetClientWidth() / 2));
}

// Without a loaded document the result is false with no message; if the range yields nothing to
// print, the user is told.
bool TQRXStandardViewer::PrintPages(Integer first, Integer last) {
  if (!document_ || !document_->GetDocumentLoaded()) return false;
  if (document_->PrintRange(Printer(), first, last)) return true;
  ShowMessage(u"Нет страниц для печати");
  return false;
}

void TQRXStandardViewer::PrintClick(TObject*) {
  if (!document_ || !document_->GetDocumentLoaded()) return;
  // The report's handler hears of the button before printing starts, and the document is printed
  // whether or not there is a handler.
  document_->FireEvent(etPrintButton, u"", u"", 0);
  if (!document_->Print(Printer())) ShowMessage(u"Нет страниц для печати");
}

// Runs the print dialog and stores the choices without printing. They go to the document, and also
// to the report's printer settings if there is a report. The result says whether the user
// accepted.
bool TQRXStandardViewer::PrinterSetup() {
  if (!document_ || !document_->GetDocumentLoaded()) return false;
  TCustomRezavOze* report = document_->GetRezavoze();
  const Integer count = document_->GetPagecount();
  TQRPrintDialog dialog(nullptr);
  dialog.SetMinPage(1);
  dialog.SetMaxPage(count);
  dialog.SetFromPage(1);
  dialog.SetToPage(count);
  dialog.SetOptions(TPrintDialogOptions{poPageNums, poWarning});
  if (!dialog.Execute()) {
    // The report's tag carries the outcome to whoever holds the report: 1 for a cancelled dialog,
    // 0 for an accepted one.
    if (report) report->SetTag(1);
    return false;
  }
  const bool range = dialog.GetPrintRange() == prPageNums;
  // Zero in both fields stands for no page range chosen.
  document_->FirstPage = range ? dialog.GetFromPage() : 0;
  document_->LastPage = range ? dialog.GetToPage() : 0;
  if (!report) return true;
  TQRPrinterSettings* settings = report->GetPrinterSettings();
  // A dialog that gives no copy count leaves the number already set in the report.
  if (dialog.GetCopies() > 0) settings->Copies = dialog.GetCopies();
  settings->PrinterIndex = Printer()->GetPrinterIndex();
  dialog.StoreDeviceChoices(*settings);
  settings->FirstPage = document_->FirstPage;
  settings->LastPage = document_->LastPage;
  report->SetTag(0);
  return true;
}

void TQRXStandardViewer::SaveClick(TObject*) {
  if (!document_ || !document_->GetDocumentLoaded()) return;
  document_->FireEvent(etSaveButton, u"", u"", 0);
  // A report that handles the viewer's events saves as it likes; otherwise the document is saved.
  if (TCustomRezavOze* report = document_->GetRezavoze(); report && report->OnPrevXEvent) return;
  TSaveDialog dialog(nullptr);
  dialog.SetTitle(u"Сохранить отчёт");
  dialog.SetFilter(u"Документ отчёта (*.qrx)|*.qrx");
  dialog.SetDefaultExt(u"qrx");
  if (dialog.Execute()) document_->SaveToFile(dialog.GetFileName());
}

void TQRXStandardViewer::CopyPage() {
  if (!document_) return;
  TBitmap page;
  document_->RenderPageToBM(&page, PageNumber - 1);
  Clipboard()->Assign(&page);
}

// The file is read into a new document first, so a file that cannot be loaded leaves the present
// document on display. Only after success does the viewer take ownership and switch over.
bool TQRXStandardViewer::LoadFile(const String& name) {
  auto doc = std::make_unique<TQRXDocument>();
  if (!doc->ExternalLoadFromFile(name)) {
    ShowMessage(doc->GetLoadError());
    return false;
  }
  loaded_ = std::move(doc);
  SetDocument(loaded_.get());
  return true;
}

void TQRXStandardViewer::LoadClick(TObject*) {
  TOpenDialog dialog(nullptr);
  dialog.SetTitle(qrtexts::LoadReportTitle);
  dialog.SetFilter(qrtexts::DocumentFilter);
  if (dialog.Execute()) LoadFile(dialog.GetFileName());
}

void TQRXStandardViewer::FormKeyDown(TObject*, Word& key, TShiftState shift) {
  if (key == VK_ESCAPE) {
    Close();
    return;
  }
  // Ctrl must be the sole modifier: Ctrl+Page Down goes to the last page, but Ctrl+Shift+Page Down
  // counts as a plain step to the next one.
  const bool ctrlOnly = shift == TShiftState{ssCtrl};
  if (key == VK_NEXT) {
    ctrlOnly ? LastPageClick(this) : SelectPage(PageNumber + 1);
    // Setting the key to 0 marks it as handled, so the focused grid or list does not move as well.
    key = 0;
  } else if (key == VK_PRIOR) {
    ctrlOnly ? SelectPage(1) : SelectPage(PageNumber - 1);
    key = 0;
  } else if (key == VK_HOME) {
    SelectPage(1);
    key = 0;
  } else if (key == VK_END) {
    LastPageClick(this);
    key = 0;
  }
}

// The position is relative to the image, so scrolling and centring need no correction here.
void TQRXStandardViewer::Image1MouseMove(TObject*, TShiftState, Integer x, Integer y) {
  if (!document_) return;
  String text;
  Integer record = 0;
  const String name = document_->GetControlFromPosition(x, y, text, record);
  StatusBar->GetPanels()->GetItem(3)->SetText(name.empty() ? String() : document_->GetHint(name));
  if (!Trim(name).empty())
    document_->FireEvent(etMouseOver, name, text, record + 1);
  else
    document_->FireEvent(etMouseOut, u"", u"", 0);
}

// Any mouse button counts. An item under the pointer takes the click, and the band is asked only
// where there is none, so one click raises at most one event.
void TQRXStandardViewer::Image1MouseDown(TObject*, TMouseButton, TShiftState, Integer x, Integer y) {
  if (!document_) return;
  String text;
  Integer record = 0;
  const String name = document_->GetControlFromPosition(x, y, text, record);
  if (!Trim(name).empty()) {
    document_->FireEvent(etControlClick, name, text, record + 1);
    return;
  }
  String band = u"band";
  record = 0;
  const String bandName = document_->GetBandFromPosition(x, y, band, record);
  // Unlike the control's record above, the band's is passed on as it was found, without adding 1.
  if (!bandName.empty()) document_->FireEvent(etBandClick, bandName, u"band", record);
}

// Needs the page size, so it does nothing until a page has been laid out; SetDocument and newpage
// call it at that point.
void TQRXStandardViewer::ResizeThumb() {
  if (!document_ || !document_->GetDocumentLoaded() || document_->GetPagewidth() <= 0) return;
  const Integer column = MeasureThumbColumn();
  ThumbGrid->SetDefaultColWidth(column);
  double width = document_->GetPagewidth(), height = document_->GetPageheight();
  // A landscape document has its sides exchanged for the thumbnails: 210 x 297 becomes 297 x 210.
  if (document_->GetOrientation() == poLandscape) std::swap(width, height);
  SizeThumbs(column, width, height, false);
  // Fit and width depend on the room in the scroll box and are worked out afresh; in the other
  // modes, selecting the current page again redraws it.
  if (zoomState_ == qrZoomToFit || zoomState_ == qrZoomToWidth)
    ApplyZoomState();
  else
    SelectPage(PageNumber);
}

void TQRXStandardViewer::ThumbGridDrawCell(TObject*, Integer, Integer row, const TRect& rect,
                                           TGridDrawState) {
  if (!document_) return;
  // The grid's row is the page counted from 0. The thumbnail gets 10 pixels less each way and is
  // drawn 5 in, which leaves a border of 5: a cell of 140 x 190 has room for 130 x 180.
  std::unique_ptr<TBitmap> thumb =
      document_->RenderThumbnail(row, TRect(rect.Left, rect.Top, rect.Right - 10, rect.Bottom - 10));
  if (thumb) ThumbGrid->GetCanvas()->Draw(rect.Left + 5, rect.Top + 5, thumb.get());
}

void TQRXStandardViewer::ThumbGridSelectCell(TObject*, Integer, Integer row, bool&) {
  // Reacts to the user's choice alone; when SelectPage itself moves the row, selecting_ is set and
  // the call ends here.
  if (!selecting_) SelectPage(row + 1);
}
