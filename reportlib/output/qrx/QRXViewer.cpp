// The viewer of the XML report document.
#include "reportlib/output/qrx/QRXViewer.h"

#include <algorithm>

#include "platform/controls/Clipbrd.h"
#include "platform/controls/Dialogs.h"
#include "platform/printing/Printers.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "reportlib/engine/RezavOze.h"
#include "reportlib/output/QRExportFilter.h"
#include "reportlib/output/qrx/QRXDocumentItems.h"

// Shows a paged report document in a window with toolbar, page thumbnails, text search, zoom,
// printing and page copying. The viewer registers as listener of its current document, so pages
// arriving during generation extend the thumbnail list, and completion enables the rest of the
// toolbar. Page changes from buttons, keys, thumbnails and search hits meet in SelectPage, which
// limits the number and redraws through Render; zoom changes take the same way through SetZoom.
// PageNumber counts from 1, while the document's drawing calls and the grid rows count from 0.
// SetDocument must run before a search, since it builds the text index.
TToolButton* TQRXStandardViewer::AddButton(const String& caption, const String& hint,
                                           void (TQRXStandardViewer::*click)(TObject*), bool enabled) {
  auto* button = new TToolButton(this);
  button->SetCaption(caption);
  button->SetHint(hint);
  button->SetShowHint(true);
  button->SetEnabled(enabled);
  button->OnClick = TNotifyEvent(this, click);
  // The count is read before this button joins the bar, so the first gets 0, the second 100, and
  // the buttons keep their order of creation.
  button->SetLeft(ToolBar1->GetButtonCount() * 100);
  button->SetParent(ToolBar1);
  return button;
}

// Builds the whole window in code. The controls are owned by the form and go with it. The
// go-to-page, find and close buttons are enabled from the start; the others wait for newpage or
// ReportCompleted.
TQRXStandardViewer::TQRXStandardViewer(TComponent* owner) : TForm(owner, 0) {
  SetCaption(u"QRX Viewer");
  // Lets the form see keys before the focused grid or list does, which FormKeyDown relies on.
  SetKeyPreview(true);
  SetBounds(50, 50, 1000, 760);
  StatusBar = new TStatusBar(this);
  StatusBar->SetParent(this);
  // Panels are addressed by index elsewhere: 1 shows the page, 2 the zoom, 3 the hint under the
  // mouse.
  for (Integer width : {80, 120, 200, 200}) StatusBar->GetPanels()->Add()->SetWidth(width);
  ToolBar1 = new TToolBar(this);
  ToolBar1->SetParent(this);
  ToolBar1->SetShowCaptions(true);
  ToolBar1->SetButtonHeight(32);
  ZoomFit = AddButton(u"По размеру", u"Zoom to fit", &TQRXStandardViewer::ZoomToFitClick);
  ZoomToWidth = AddButton(u"По ширине", u"Zoom to width", &TQRXStandardViewer::ZoomToWidthClick);
  Zoom100 = AddButton(u"100%", u"100% Size", &TQRXStandardViewer::ZoomTo100Click);
  ZoomPickButton = AddButton(u"Масштаб", u"Set Display Zoom", &TQRXStandardViewer::ZoomPickButtonClick);
  FirstPage = AddButton(u"|<", u"First page", &TQRXStandardViewer::FirstPageClick);
  PreviousPage = AddButton(u"<", u"Previous page", &TQRXStandardViewer::PrevPageClick);
  nextpage = AddButton(u">", u"Next page", &TQRXStandardViewer::NextPageClick);
  LastPage = AddButton(u">|", u"Last page", &TQRXStandardViewer::LastPageClick);
  GotoPageButton = AddButton(u"Страница…", u"Select a Page", &TQRXStandardViewer::GotoPageButtonClick, true);
  FindButton = AddButton(u"Найти", u"Search for Text", &TQRXStandardViewer::FindButtonClick, true);
  copybutton = AddButton(u"Копировать", u"Copy page to clipboard", &TQRXStandardViewer::copybuttonClick);
  Print = AddButton(u"Печать", u"Print", &TQRXStandardViewer::PrintClick);
  LoadReport = AddButton(u"Открыть", u"Load report", &TQRXStandardViewer::LoadClick);
  ExitButton = AddButton(u"&Close", u"Close Preview", &TQRXStandardViewer::ExitClick, true);

  Tabs = new TPageControl(this);
  Tabs->SetParent(this);
  Tabs->SetAlign(alLeft);
  Tabs->SetWidth(170);
  TabThumbs = new TTabSheet(this);
  TabThumbs->SetPageControl(Tabs);
  TabThumbs->SetCaption(u"ThumbNails");
  TabSearchResult = new TTabSheet(this);
  TabSearchResult->SetPageControl(Tabs);
  TabSearchResult->SetCaption(u"Search Results");
  ThumbGrid = new TDrawGrid(this);
  ThumbGrid->SetParent(TabThumbs);
  ThumbGrid->SetAlign(alClient);
  ThumbGrid->SetColCount(1);
  ThumbGrid->SetRowCount(1);
  ThumbGrid->SetFixedCols(0);
  ThumbGrid->SetFixedRows(0);
  ThumbGrid->SetDefaultColWidth(140);
  ThumbGrid->SetDefaultRowHeight(190);
  ThumbGrid->SetOptions(TGridOptions{goRowSelect});
  ThumbGrid->OnDrawCell = TDrawCellEvent(this, &TQRXStandardViewer::ThumbGridDrawCell);
  ThumbGrid->OnSelectCell = TSelectCellEvent(this, &TQRXStandardViewer::ThumbGridSelectCell);
  GroupBox1 = new TGroupBox(this);
  GroupBox1->SetParent(TabSearchResult);
  GroupBox1->SetAlign(alTop);
  GroupBox1->SetHeight(48);
  GroupBox1->SetCaption(u"Search Text");
  SearchTextLabel = new TLabel(this);
  SearchTextLabel->SetParent(GroupBox1);
  SearchTextLabel->SetBounds(10, 20, 150, 18);
  SearchResultBox = new TListBox(this);
  SearchResultBox->SetParent(TabSearchResult);
  SearchResultBox->SetAlign(alClient);
  SearchResultBox->SetEnabled(false);
  SearchResultBox->OnClick = TNotifyEvent(this, &TQRXStandardViewer::SearchResultBoxClick);

  ScrollBox1 = new TScrollBox(this);
  ScrollBox1->SetParent(this);
  ScrollBox1->SetAlign(alClient);
  Image1 = new TImage(this);
  Image1->SetParent(ScrollBox1);
  Image1->SetBounds(0, 0, 10, 10);
  Image1->OnMouseMove = TMouseMoveEvent(this, &TQRXStandardViewer::Image1MouseMove);

  Zoommenu = new TPopupMenu(this);
  // Sixteen entries, 50 to 200 percent. The name carries the value that ZoomMenuClick reads back,
  // with a letter in front because a component name cannot start with a digit.
  for (Integer zoom = 50; zoom <= 200; zoom += 10) {
    auto* item = new TMenuItem(this);
    item->SetName(u"N" + IntToStr(zoom));
    item->SetCaption(IntToStr(zoom) + u"%");
    item->OnClick = TNotifyEvent(this, &TQRXStandardViewer::ZoomMenuClick);
    Zoommenu->GetItems()->Add(item);
  }
  OnKeyDown = TKeyEvent(this, &TQRXStandardViewer::FormKeyDown);
  OnClose = TCloseEvent(this, &TQRXStandardViewer::FormClose);
}

// Only a modeless viewer frees itself on closing; a modal one lives on its caller's stack and must
// not be freed here.
void TQRXStandardViewer::FormClose(TObject*, TCloseAction& action) {
  if (freeOnClose_) action = caFree;
}

// The document is attached before it is generated so that its progress reaches newpage and
// ReportCompleted. A modeless window is shown first and fills while pages arrive; a modal one
// appears after generation, because ShowModal returns only when the window closes.
void TQRXStandardViewer::ShowReport(TCustomRezavOze* report, bool modal) {
  loaded_ = std::make_unique<TQRXDocument>();
  SetDocument(loaded_.get());
  if (!modal) {
    freeOnClose_ = true;
    Show();
  }
  loaded_->GenerateFrom(report);
  // Attached a second time because the text index, title and thumbnail count taken before
  // generation knew nothing of the pages.
  SetDocument(loaded_.get());
  if (modal) ShowModal();
}

// Installs the function that opens this viewer for a report, so it has to run before a report asks
// for one. Components that are not a TCustomRezavOze are ignored. The modeless viewer is owned by
// the application until FormClose releases it.
void InitializeQRXViewer() {
  QRXMLViewerFactory() = [](TComponent* report, bool modal) {
    auto* r = dynamic_cast<TCustomRezavOze*>(report);
    if (!r) return;
    if (modal) {
      TQRXStandardViewer viewer(nullptr);
      viewer.ShowReport(r, true);
    } else {
      (new TQRXStandardViewer(Application))->ShowReport(r, false);
    }
  };
}

TQRXStandardViewer::~TQRXStandardViewer() {
  // A document passed to SetDocument may outlive the window and must not keep calling it. The
  // viewer's own document still exists here, as members are destroyed after this body.
  if (document_) document_->SetListener(nullptr);
}

// Makes aDoc current and resets everything derived from the former document. aDoc must not be
// null.
void TQRXStandardViewer::SetDocument(TQRXDocument* aDoc) {
  if (document_ && document_ != aDoc) document_->SetListener(nullptr);
  document_ = aDoc;
  document_->SetListener(this);
  // The hits are pointers obtained from the former document, so they are dropped together with the
  // list that mirrors them.
  results_.clear();
  SearchResultBox->GetItems()->Clear();
  SearchResultBox->SetEnabled(false);
  document_->MakeTextIndex();
  SetCaption(u"Report Preview : " + document_->GetReportTitle());
  ThumbGrid->SetRowCount(std::max<Integer>(1, document_->GetPagecount()));
  PageNumber = 1;
  // A document that already has pages counts as complete for the toolbar; an empty, unfinished one
  // waits for its own notification.
  if (document_->GetDisplayFinished() || document_->GetPagecount() > 0)
    ReportCompleted(document_->GetPagecount());
  Render();
}

// Takes the number of pages so far. Only the first page is drawn at once; later ones just lengthen
// the thumbnail list and update the status bar, leaving the page being read in place.
void TQRXStandardViewer::newpage(Integer pnum) {
  ThumbGrid->SetRowCount(std::max<Integer>(1, pnum));
  for (TToolButton* b : {FirstPage, nextpage, LastPage, PreviousPage}) b->SetEnabled(true);
  if (pnum == 1) Render();
  UpdateInfo();
}

void TQRXStandardViewer::ReportCompleted(Integer) {
  for (TToolButton* b : {Print, copybutton, ZoomFit, Zoom100, ZoomToWidth, ZoomPickButton, LoadReport,
                         FirstPage, LastPage, nextpage, PreviousPage})
    b->SetEnabled(true);
  reportFinished = true;
  UpdateInfo();
}

void TQRXStandardViewer::Render() {
  if (!document_ || !document_->GetDocumentLoaded()) return;
  TBitmap page;
  document_->RenderPage(&page, PageNumber - 1);
  // The image takes the bitmap's size, zoom included, and the scroll bars are then recomputed from
  // it.
  Image1->SetBounds(0, 0, page.GetWidth(), page.GetHeight());
  Image1->GetPicture()->Assign(&page);
  ScrollBox1->UpdateScrollBars();
  UpdateInfo();
}

void TQRXStandardViewer::UpdateInfo() {
  const Integer count = document_ ? document_->GetPagecount() : 0;
  StatusBar->GetPanels()->GetItem(1)->SetText(u"Page: " + IntToStr(count ? PageNumber : 0) + u" of " +
                                              IntToStr(count));
  StatusBar->GetPanels()->GetItem(2)->SetText(
      u"Zoom: " + IntToStr(document_ ? QRXDevice(document_->GetZoomFactor()) : 100) + u" %");
}

// Limits the number to the existing pages: with 3 pages, 0 gives 1 and 5 gives 3, so callers may
// step past either end. The early return also keeps the clamp from getting an upper bound below 1.
void TQRXStandardViewer::SelectPage(Integer aPageNumber) {
  if (!document_ || document_->GetPagecount() == 0) return;
  PageNumber = std::clamp<Integer>(aPageNumber, 1, document_->GetPagecount());
  if (PageNumber - 1 < ThumbGrid->GetRowCount()) {
    // Moving the grid row fires ThumbGridSelectCell, which would call back into this method; the
    // flag stops that and is reset even if an exception is thrown.
    selecting_ = true;
    auto done = MakeScopeExit([this] { selecting_ = false; });
    ThumbGrid->SetRow(PageNumber - 1);
  }
  Render();
}

void TQRXStandardViewer::SetZoom(Extended zoom) {
  if (!document_) return;
  document_->SetZoomFactor(std::clamp<Extended>(zoom, 10, 400));
  Render();
}

void TQRXStandardViewer::ZoomToFitClick(TObject*) {
  if (!document_) return;
  // Pixels per millimetre at 96 dpi, about 3.78. A page 210 mm wide needs about 794 pixels at 100
  // %, so a client width of 814, less the 20 pixel margin, gives about 100 %. The smaller of the
  // two ratios wins, so that the whole page fits.
  const double ppm = 96 / 25.4;
  SetZoom(std::min((ScrollBox1->GetClientWidth() - 20) * 100 / (document_->GetPagewidth() * ppm),
                   (ScrollBox1->GetClientHeight() - 20) * 100 / (document_->GetPageheight() * ppm)));
}

void TQRXStandardViewer::ZoomToWidthClick(TObject*) {
  if (!document_) return;
  SetZoom((ScrollBox1->GetClientWidth() - 20) * 100 / (document_->GetPagewidth() * 96 / 25.4));
}

void TQRXStandardViewer::ZoomTo100Click(TObject*) { SetZoom(100); }

void TQRXStandardViewer::ZoomPickButtonClick(TObject*) {
  const TPoint p =
      ZoomPickButton->ClientToScreen(TPoint(ZoomPickButton->GetWidth() / 2, ZoomPickButton->GetHeight() / 2));
  Zoommenu->Popup(p.X, p.Y);
}

void TQRXStandardViewer::ZoomMenuClick(TObject* sender) {
  const auto* item = dynamic_cast<TComponent*>(sender);
  Integer zoom = 0;
  // Skips the leading letter: "N150" sets 150 %.
  if (item && TryStrToInt(item->GetName().substr(1), zoom)) SetZoom(zoom);
}

void TQRXStandardViewer::LastPageClick(TObject*) {
  if (document_) SelectPage(document_->GetPagecount());
}

void TQRXStandardViewer::GotoPageButtonClick(TObject*) {
  if (!document_) return;
  String answer = IntToStr(PageNumber);
  if (!InputQuery(Format(u"Select a page from 1 to %d", {document_->GetPagecount()}), u"Enter page number",
                  answer))
    return;
  Integer page = 0;
  // Anything that is not a valid page leads to page 1 instead of the nearest page: 99 in a 12-page
  // report opens page 1.
  if (!TryStrToInt(Trim(answer), page) || page < 1 || page > document_->GetPagecount()) page = 1;
  SelectPage(page);
}

// Fills the result list in the order of results_, so a list index is also a hit index. Needs a
// current document; FindButtonClick checks for one.
bool TQRXStandardViewer::Search(const String& text, bool matchCase) {
  Tabs->SetActivePage(TabSearchResult);
  SearchResultBox->SetEnabled(true);
  SearchTextLabel->SetCaption(text);
  TStrings* items = SearchResultBox->GetItems();
  items->Clear();
  results_.clear();
  document_->SetSearchText(text);
  document_->FindText(text, matchCase, results_);
  // DBRecord serves as the zero-based page of the hit, so a value of 2 is listed as "3: …".
  for (const TQRXPageItem* hit : results_) items->Add(IntToStr(hit->DBRecord + 1) + u": " + hit->cText);
  if (results_.empty()) {
    items->Add(u"No matching text");
    // The message line has no entry in results_, so the list is disabled while it is shown.
    SearchResultBox->SetEnabled(false);
    Render();
    return false;
  }
  SearchResultBox->SetItemIndex(0);
  // Setting the index in code raises no click event, so the jump to the first hit is called
  // directly.
  SearchResultBoxClick(this);
  ThumbGrid->Invalidate();
  return true;
}

void TQRXStandardViewer::FindButtonClick(TObject*) {
  if (!document_) return;
  String text;
  if (!InputQuery(u"QRX Text Search", u"Search for :", text) || text.empty()) return;
  Search(text, false);
}

void TQRXStandardViewer::SearchResultBoxClick(TObject*) {
  const Integer i = SearchResultBox->GetItemIndex();
  if (i < 0 || i >= static_cast<Integer>(results_.size())) return;
  const TQRXPageItem* hit = results_[static_cast<size_t>(i)];
  // The page comes first: drawing it sets the image size and scroll ranges that the positions
  // below depend on.
  SelectPage(hit->DBRecord + 1);
  // The hit in the middle of the view: the index holds positions at 100 %.
  const Integer y = static_cast<Integer>(hit->ypos * document_->GetZoomFactor() / 100);
  const Integer x = static_cast<Integer>(hit->xpos * document_->GetZoomFactor() / 100);
  // With ypos 900 at 150 % the hit lies at 1350, and a view 600 high scrolls to 1050. Hits near
  // the top or left edge would give a negative position and stop at 0.
  ScrollBox1->GetVertScrollBar()->SetPosition(std::max(0, y - ScrollBox1->GetClientHeight() / 2));
  ScrollBox1->GetHorzScrollBar()->SetPosition(std::max(0, x - ScrollBox1->GetClientWidth() / 2));
}

// Prints first to last, both counted from 1 and cut to the existing pages. Returns false when no
// document is loaded or nothing remains of the range.
bool TQRXStandardViewer::PrintPages(Integer first, Integer last) {
  if (!document_ || !document_->GetDocumentLoaded()) return false;
  first = std::max<Integer>(first, 1);
  last = std::min(last, document_->GetPagecount());
  if (first > last) {
    ShowMessage(u"Нет страниц для печати");
    return false;
  }
  TPrinter* printer = Printer();
  // Set before BeginDoc, since the orientation cannot change once the job is running.
  printer->SetOrientation(document_->GetOrientationCode() == 1 ? poLandscape : poPortrait);
  printer->BeginDoc();
  // Closes the print job on an exception as well.
  auto end = MakeScopeExit([printer] {
    if (printer->GetPrinting()) printer->EndDoc();
  });
  const Extended kept = document_->GetZoomFactor();
  // Pages are drawn at 100 % whatever the screen zoom, which is put back on leaving, before the
  // job is closed.
  document_->SetZoomFactor(100);
  auto restore = MakeScopeExit([this, kept] { document_->SetZoomFactor(kept); });
  for (Integer p = first; p <= last; ++p) {
    // BeginDoc has already opened the first sheet, so three pages need two calls.
    if (p > first) printer->NewPage();
    document_->DrawPage(printer->GetCanvas(), p - 1, printer->GetResolution());
  }
  return true;
}

void TQRXStandardViewer::PrintClick(TObject*) {
  if (!document_) return;
  String range = u"1-" + IntToStr(document_->GetPagecount());
  if (!InputQuery(u"Print", u"Страницы (с-по):", range)) return;
  // Without a dash the whole text serves as both ends, so "3" prints page 3 alone. "2-" and "-5"
  // leave one end empty and are refused; limits beyond the report are cut in PrintPages.
  const size_t dash = range.find(u'-');
  Integer first = 0, last = 0;
  if (!TryStrToInt(Trim(range.substr(0, dash)), first) ||
      !TryStrToInt(Trim(dash == String::npos ? range : range.substr(dash + 1)), last)) {
    ShowMessage(u"Неверный диапазон страниц: " + range);
    return;
  }
  PrintPages(first, last);
}

void TQRXStandardViewer::CopyPage() {
  if (!document_) return;
  TBitmap page;
  document_->RenderPageToBM(&page, PageNumber - 1);
  Clipboard()->Assign(&page);
}

bool TQRXStandardViewer::LoadFile(const String& name) {
  // Read into a separate document, so a failed load shows its error and leaves the current report
  // on screen.
  auto doc = std::make_unique<TQRXDocument>();
  if (!doc->LoadFromFile(name)) {
    ShowMessage(doc->GetLoadError());
    return false;
  }
  loaded_ = std::move(doc);
  SetDocument(loaded_.get());
  return true;
}

void TQRXStandardViewer::LoadClick(TObject*) {
  TOpenDialog dialog(nullptr);
  dialog.SetTitle(u"Load report");
  dialog.SetFilter(u"XML and QRX files|*.xml;*.qrx");
  if (dialog.Execute()) LoadFile(dialog.GetFileName());
}

void TQRXStandardViewer::FormKeyDown(TObject*, Word& key, TShiftState shift) {
  if (key == VK_ESCAPE) {
    Close();
    return;
  }
  // With Shift held as well, Ctrl is disregarded and the key moves a single page.
  const bool ctrlOnly = shift.Contains(ssCtrl) && !shift.Contains(ssShift);
  if (key == VK_NEXT) {
    ctrlOnly ? LastPageClick(this) : SelectPage(PageNumber + 1);
    // Clearing the key keeps the focused grid or list from scrolling too.
    key = 0;
  } else if (key == VK_PRIOR) {
    ctrlOnly ? SelectPage(1) : SelectPage(PageNumber - 1);
    key = 0;
  }
}

void TQRXStandardViewer::Image1MouseMove(TObject*, TShiftState, Integer x, Integer y) {
  if (!document_) return;
  String text;
  Integer record = 0;
  const String name = document_->GetControlFromPosition(x, y, text, record);
  // Moving off a control clears the former hint.
  StatusBar->GetPanels()->GetItem(3)->SetText(name.empty() ? String() : document_->GetHint(name));
}

void TQRXStandardViewer::ThumbGridDrawCell(TObject*, Integer, Integer row, const TRect& rect,
                                           TGridDrawState) {
  if (!document_) return;
  // The thumbnail gets 10 pixels less than the cell each way and is drawn 5 in, which leaves an
  // even border. With no bitmap the cell stays blank.
  std::unique_ptr<TBitmap> thumb =
      document_->RenderThumbnail(row, TRect(rect.Left, rect.Top, rect.Right - 10, rect.Bottom - 10));
  if (thumb) ThumbGrid->GetCanvas()->Draw(rect.Left + 5, rect.Top + 5, thumb.get());
}

void TQRXStandardViewer::ThumbGridSelectCell(TObject*, Integer, Integer row, bool&) {
  // Reacts to the user's choice only; rows set by SelectPage are passed over.
  if (!selecting_) SelectPage(row + 1);
}
