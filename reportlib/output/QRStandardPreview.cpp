// Standard preview window: its controls, paging, zoom, the text search over all pages, thumbnails,
// printing, printer setup, saving and loading, and the keys and wheel of a reader.
#include "reportlib/output/QRStandardPreview.h"

#include "platform/controls/Clipbrd.h"
#include "platform/controls/Dialogs.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "reportlib/output/QRError.h"
#include "reportlib/output/QRExportFilter.h"
#include "reportlib/output/QRPreviewTexts.h"

// Runs a report's preview window from opening to closing. The constructor builds the controls,
// takes its settings from the report's controller or else its options, and follows a printer that
// may still be producing pages: buttons are enabled as page events arrive. Buttons, keys, wheel,
// search results and the page prompt change page through SelectPage, which keeps control, status
// bar and thumbnails in step. Copy, cancel, print, printer setup, save and load are first offered
// to the report through Raise and done here when it declines. FormClose hands the printer back
// before the window is freed.
const TTypeInfo* FormStyleTypeInfo() {
  // Built on the first call and kept, so every caller gets the same address.
  static const TTypeInfo t =
      TTypeInfo::Enum(u"TFormStyle", {u"fsNormal", u"fsMDIChild", u"fsMDIForm", u"fsStayOnTop"});
  return &t;
}

const TTypeInfo* WindowStateTypeInfo() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TWindowState", {u"wsNormal", u"wsMinimized", u"wsMaximized"});
  return &t;
}

const TTypeInfo* ZoomStateTypeInfo() {
  static const TTypeInfo t =
      TTypeInfo::Enum(u"TQRZoomState", {u"qrZoomToFit", u"qrZoomToWidth", u"qrZoomOther", u"qrZoom100"});
  return &t;
}

const TTypeInfo* SaveTypeTypeInfo() {
  // The names carry no values of their own, so their order has to follow TPrevSaveType. The table
  // in DefaultExtension relies on the same order.
  static const TTypeInfo t = TTypeInfo::Enum(
      u"TPrevSaveType",
      {u"stQRP", u"stPDF", u"stXL", u"stHTML", u"stRTF", u"stCSV", u"stASCII", u"stXML", u"stXLSX"});
  return &t;
}

void TQRPreviewController::Published(TPropBuilder<TQRPreviewController>& p) {
  using C = TQRPreviewController;
  // Each flag is a published name with a pointer to its member, so a new button flag needs one
  // more row here and its field in the class.
  const struct {
    const Char* name;
    bool C::*field;
  } flags[] = {
      {u"ShowMinimise", &C::ShowMinimise},
      {u"ShowMaximise", &C::ShowMaximise},
      {u"ShowSysMenu", &C::ShowSysMenu},
      {u"ShowSaveReportButton", &C::ShowSaveReportButton},
      {u"ShowLoadReportButton", &C::ShowLoadReportButton},
      {u"ShowPrintButton", &C::ShowPrintButton},
      {u"ShowPrintSetupButton", &C::ShowPrintSetupButton},
      {u"ShowFindButton", &C::ShowFindButton},
      {u"ShowCopyButton", &C::ShowCopyButton},
      {u"ShowGotoButton", &C::ShowGotoButton},
      {u"ShowZoomFitButton", &C::ShowZoomFitButton},
      {u"ShowZoom100Button", &C::ShowZoom100Button},
      {u"ShowZoomToWidthButton", &C::ShowZoomToWidthButton},
      {u"ShowCancelButton", &C::ShowCancelButton},
      {u"ShowZoomPickButton", &C::ShowZoomPickButton},
      {u"ShowFirstButton", &C::ShowFirstButton},
      {u"ShowNextButton", &C::ShowNextButton},
      {u"ShowPrevButton", &C::ShowPrevButton},
      {u"ShowLastButton", &C::ShowLastButton},
      {u"ShowThumbs", &C::ShowThumbs},
  };
  // The defaults given from here on repeat the initializers of the fields in the class; change the
  // two together.
  for (const auto& f : flags) p.Bool(f.name, f.field, f.field).Default(true);
  p.Int(u"PagesInPreview", &C::PagesInPreview, &C::PagesInPreview).Default(0);
  p.Int(u"prevInitWidth", &C::prevInitWidth, &C::prevInitWidth).Default(800);
  p.Int(u"prevInitHeight", &C::prevInitHeight, &C::prevInitHeight).Default(640);
  p.Int(u"PrevInitLeft", &C::PrevInitLeft, &C::PrevInitLeft).Default(0);
  p.Int(u"PrevInitTop", &C::PrevInitTop, &C::PrevInitTop).Default(0);
  p.Enum(u"PrevDefaultSaveType", SaveTypeTypeInfo(), &C::PrevDefaultSaveType, &C::PrevDefaultSaveType)
      .Default(stQRP);
  p.Enum(u"PrevWindowStyle", FormStyleTypeInfo(), &C::PrevWindowStyle, &C::PrevWindowStyle).Default(fsNormal);
  p.Enum(u"PrevInitState", WindowStateTypeInfo(), &C::PrevInitState, &C::PrevInitState).Default(wsNormal);
  p.Enum(u"PrevInitZoom", ZoomStateTypeInfo(), &C::PrevInitZoom, &C::PrevInitZoom).Default(qrZoomToFit);
}

namespace {

// Indexed by the enum value without a range check, so a new save type needs an entry at its own
// place. The entries carry their dot: SaveClick joins one to "*" for the file name, and skips the
// dot with + 1 where it wants the bare type.
const Char* DefaultExtension(TPrevSaveType type) {
  static const Char* const extensions[] = {u".QRP", u".PDF", u".XLS", u".HTML", u".RTF",
                                           u".CSV", u".TXT", u".XML", u".XLSX"};
  return extensions[type];
}

}  // namespace

// Compares one text record at a time, so a match has to lie within a single record: a word drawn
// in two pieces is not found. An empty text or a null metafile answers false, which lets SearchFor
// pass on whatever page it was given.
bool MetafileContainsText(const String& text, TMetafile* metafile, bool matchCase) {
  if (!metafile || text.empty()) return false;
  const String wanted = matchCase ? text : AnsiUpperCase(text);
  for (const TEmfTextRecord& record : MetafileTextRecords(metafile)) {
    const String found = matchCase ? record.Text : AnsiUpperCase(record.Text);
    if (found.find(wanted) != String::npos) return true;
  }
  return false;
}

// ---- TSearchDlg ----

TSearchDlg::TSearchDlg(TComponent* owner) : TForm(owner, 0) {
  SetCaption(qrtexts::SearchCaption);
  // Above the preview, which stays on top itself.
  SetFormStyle(fsStayOnTop);
  SetBorderStyle(bsDialog);
  SetBorderIcons({});
  SetPosition(poScreenCenter);
  SetClientWidth(330);
  SetClientHeight(110);
  Label1 = new TLabel(this);
  Label1->SetParent(this);
  Label1->SetCaption(qrtexts::SearchTextLabel);
  Label1->SetBounds(10, 12, 100, 16);
  Edit1 = new TEdit(this);
  Edit1->SetName(u"Edit1");
  Edit1->SetParent(this);
  Edit1->SetBounds(110, 8, 210, 22);
  CheckBox1 = new TCheckBox(this);
  CheckBox1->SetParent(this);
  CheckBox1->SetCaption(qrtexts::MatchCase);
  CheckBox1->SetBounds(110, 38, 200, 20);
  SpeedButton2 = new TButton(this);
  SpeedButton2->SetParent(this);
  SpeedButton2->SetCaption(qrtexts::SearchButton);
  // Enter presses this button from the edit box, and Escape presses the cancel button below.
  SpeedButton2->SetDefault(true);
  SpeedButton2->SetBounds(150, 72, 80, 26);
  // The cancel flag starts true and this handler is the one place that clears it, so closing the
  // dialog by its frame counts as cancelling too.
  SpeedButton2->OnClick = [this](TObject*) {
    cancel = false;
    Close();
  };
  SpeedButton1 = new TButton(this);
  SpeedButton1->SetParent(this);
  SpeedButton1->SetCaption(qrtexts::CancelButton);
  SpeedButton1->SetCancel(true);
  SpeedButton1->SetBounds(240, 72, 80, 26);
  SpeedButton1->OnClick = [this](TObject*) {
    cancel = true;
    Close();
  };
  SetActiveControl(Edit1);
}

// The two references are written only after a search was confirmed; on cancel the caller's values
// stay as they were.
bool TSearchDlg::GetTextSearch(bool& matchCase, String& text) {
  TSearchDlg dialog(nullptr);
  dialog.ShowModal();
  if (dialog.cancel) return false;
  text = dialog.GetText();
  matchCase = dialog.GetCase();
  return true;
}

// ---- TQRStandardPreview ----

void TQRStandardPreview::BuildControls() {
  SetCaption(qrtexts::PreviewCaption);
  // The form sees the keys before the focused control does, so FormKeyDown can page and scroll
  // wherever the focus is.
  SetKeyPreview(true);
  SetFormStyle(fsStayOnTop);
  SetBounds(60, 40, 1000, 760);
  // The panels are addressed by index elsewhere: 0 is the progress, 1 the page and page count, 2
  // the zoom, 3 the title. A change of order here has to be made in UpdateInfo, SetZoomStatus and
  // QRPreviewProgressUpdate as well.
  BuildStatusBar({{60, taRightJustify}, {120, taLeftJustify}, {120, taLeftJustify}, {50, taLeftJustify}});
  BuildToolBar();
  ZoomFit = AddButton(qrtexts::ZoomFitCaption, qrtexts::ZoomFitHint, &TQRStandardPreview::ZoomFitClick, true);
  ZoomToWidth = AddButton(qrtexts::ZoomToWidthCaption, qrtexts::ZoomToWidthHint,
                          &TQRStandardPreview::ZoomToWidthClick, true);
  Zoom100 = AddButton(u"100%", qrtexts::Zoom100Hint, &TQRStandardPreview::Zoom100Click, true);
  // Grouped check buttons release each other, so one zoom mode at a time shows as pressed.
  for (TToolButton* b : {ZoomFit, ZoomToWidth, Zoom100}) {
    b->SetStyle(tbsCheck);
    b->SetGrouped(true);
  }
  ZoomPickButton = AddButton(qrtexts::ZoomPickCaption, qrtexts::ZoomPickHint,
                             &TQRStandardPreview::ZoomPickButtonClick, true);
  FirstPage = AddButton(u"|<", qrtexts::FirstPageHint, &TQRStandardPreview::FirstPageClick);
  PreviousPage = AddButton(u"<", qrtexts::PreviousPageHint, &TQRStandardPreview::PrevPageClick);
  nextPage = AddButton(u">", qrtexts::NextPageHint, &TQRStandardPreview::NextPageClick);
  LastPage = AddButton(u">|", qrtexts::LastPageHint, &TQRStandardPreview::LastPageClick);
  GotoPageButton =
      AddButton(qrtexts::GotoPageCaption, qrtexts::GotoPageHint, &TQRStandardPreview::GotoPageButtonClick);
  FindButton = AddButton(qrtexts::FindCaption, qrtexts::FindHint, &TQRStandardPreview::FindButtonClick);
  copybutton = AddButton(qrtexts::CopyCaption, qrtexts::CopyHint, &TQRStandardPreview::CopyButtonClick);
  PrintSetup =
      AddButton(qrtexts::PrintSetupCaption, qrtexts::PrintSetupHint, &TQRStandardPreview::PrintSetupClick);
  Print = AddButton(qrtexts::PrintCaption, qrtexts::PrintHint, &TQRStandardPreview::PrintClick);
  LoadReport = AddButton(qrtexts::LoadCaption, qrtexts::LoadHint, &TQRStandardPreview::LoadClick);
  SaveReport = AddButton(qrtexts::SaveCaption, qrtexts::SaveHint, &TQRStandardPreview::SaveClick);
  CancelButton =
      AddButton(qrtexts::CancelCaption, qrtexts::CancelHint, &TQRStandardPreview::CancelButtonClick);
  ExitButton = AddButton(qrtexts::CloseCaption, qrtexts::CloseHint, &TQRStandardPreview::ExitClick, true);

  BuildSidePanel(193, 170, TDrawCellEvent(this, &TQRStandardPreview::ThumbDrawCell),
                 TSelectCellEvent(this, &TQRStandardPreview::ThumbSelectCell),
                 TNotifyEvent(this, &TQRStandardPreview::SearchResultBoxClick));

  QRPreview = new TQRPreview(this);
  QRPreview->SetParent(this);
  QRPreview->SetAlign(alClient);
  QRPreview->OnPageAvailable = TQRPageAvailableEvent(this, &TQRStandardPreview::QRPreviewPageAvailable);
  QRPreview->OnProgressUpdate = TQRProgressUpdateEvent(this, &TQRStandardPreview::QRPreviewProgressUpdate);
  // Handed on to the page image when the printer is attached, so the points are on the page.
  QRPreview->OnMouseDown = TMouseEvent(this, &TQRStandardPreview::PreviewMouseDown);
  QRPreview->OnMouseMove = TMouseMoveEvent(this, &TQRStandardPreview::PreviewMouseMove);

  BuildZoomMenu(TNotifyEvent(this, &TQRStandardPreview::ZoomMenuClick));
  OnClose = TCloseEvent(this, &TQRStandardPreview::FormClose);
  OnResize = TNotifyEvent(this, &TQRStandardPreview::FormResize);
  OnKeyDown = TKeyEvent(this, &TQRStandardPreview::FormKeyDown);
  OnMouseWheel = TMouseWheelEvent(this, &TQRStandardPreview::FormMouseWheel);
}

// The controls come first, because attaching the printer, applying the settings and choosing the
// zoom all work on them. The panels and the zoom come after the settings, since
// SetupFromController only stores those choices.
TQRStandardPreview::TQRStandardPreview(TComponent* owner, TQRPrinter* printer)
    : TQRViewerForm(owner), qrPrinter_(printer) {
  BuildControls();
  SetCaption(qrtexts::PreviewCaption);
  QRPreview->SetQRPrinter(printer);
  udpifact_ = printer->GetCurrentScreenDPI();
  report_ = printer->GetParentReport();
  // The link is a second interface of the same report object, hence the cast across. It is null
  // when there is no report or the report does not implement it, and the rest of the class tests
  // for that before each use.
  previewLink_ = dynamic_cast<TQRPreviewLink*>(report_);
  if (previewLink_) {
    const TQRPreviewOptions o = previewLink_->GetPreviewOptions();
    title_ = o.Title;
    printer->SetTitle(o.Title);
    reportOrientation_ = o.Orientation;
    // A controller replaces the options for style, panels, zoom mode, save type and place, while
    // the title and orientation taken above still come from the options.
    if (TQRPreviewController* controller = previewLink_->GetPreviewController()) {
      SetupFromController(controller);
    } else {
      SetFormStyle(o.StayOnTop ? fsStayOnTop : fsNormal);
      showThumbs_ = o.ShowThumbs;
      showSearch_ = o.ShowSearch;
      initZoom_ = o.InitZoom;
      defaultSaveType_ = o.DefaultSaveType;
      SetWindowState(o.WindowState);
      if (o.WindowState != wsMaximized) SetBounds(o.Left, o.Top, o.Width, o.Height);
    }
    // The answer is dropped: the window goes on opening whatever the report returns.
    previewLink_->StandPrevEvent(spOpen, String());
  } else {
    SetWindowState(wsMaximized);
  }
  printer->SetOrientation(reportOrientation_);
  if (!printer->GetTitle().empty()) SetCaption(qrtexts::PreviewCaptionBeforeTitle + printer->GetTitle());
  LastProgress = 0;
  // The grid keeps one row while there are no pages. Here and in QRPreviewPageAvailable the page
  // count replaces it only once it is above zero.
  ThumbGrid->SetRowCount(1);
  ShowSidePanel(showThumbs_, showSearch_);
  if (Tabs->GetVisible() && printer->GetPageCount() > 0) ThumbGrid->SetRowCount(printer->GetPageCount());
  // With a controller this repeats what its button table already set, as showSearch_ was taken
  // from the same flag; with plain options it is what decides.
  FindButton->SetVisible(showSearch_);
  ResizeThumb();
  if (initZoom_ == qrZoomToFit) {
    QRPreview->ZoomToFit();
    ZoomFit->SetDown(true);
  } else if (initZoom_ == qrZoomToWidth) {
    QRPreview->ZoomToWidth();
    ZoomToWidth->SetDown(true);
  } else {
    // A controller holds no zoom percentage, so the number comes from the report's options even
    // when a controller set up the rest. Without a preview link it is 100.
    QRPreview->SetZoom(previewLink_ ? previewLink_->GetPreviewOptions().Zoom : 100);
    Zoom100->SetDown(true);
  }
  // A finished printer has already produced its pages, so the page event is played by hand to
  // select page 1 and enable the buttons. With no pages the number is 0: nothing is selected, but
  // the buttons that wait for the end of the run are still enabled.
  if (printer->GetStatus() == mpFinished) QRPreviewPageAvailable(this, printer->GetPageCount());
}

// Applies style, state, bounds, buttons and border icons at once, but only stores the panel, zoom
// and save type choices. The constructor acts on the panels and zoom afterwards, so a later call
// would not change those on screen.
void TQRStandardPreview::SetupFromController(TQRPreviewController* prevcon) {
  SetFormStyle(prevcon->PrevWindowStyle);
  showThumbs_ = prevcon->ShowThumbs;
  // One flag governs both the find button and the search results panel.
  showSearch_ = prevcon->ShowFindButton;
  initZoom_ = prevcon->PrevInitZoom;
  defaultSaveType_ = prevcon->PrevDefaultSaveType;
  SetWindowState(prevcon->PrevInitState);
  if (prevcon->PrevInitState != wsMaximized)
    SetBounds(prevcon->PrevInitLeft, prevcon->PrevInitTop, prevcon->prevInitWidth, prevcon->prevInitHeight);
  const std::pair<TToolButton*, bool> buttons[] = {
      {LoadReport, prevcon->ShowLoadReportButton},   {SaveReport, prevcon->ShowSaveReportButton},
      {CancelButton, prevcon->ShowCancelButton},     {Print, prevcon->ShowPrintButton},
      {PrintSetup, prevcon->ShowPrintSetupButton},   {FindButton, prevcon->ShowFindButton},
      {copybutton, prevcon->ShowCopyButton},         {GotoPageButton, prevcon->ShowGotoButton},
      {ZoomPickButton, prevcon->ShowZoomPickButton}, {Zoom100, prevcon->ShowZoom100Button},
      {ZoomFit, prevcon->ShowZoomFitButton},         {ZoomToWidth, prevcon->ShowZoomToWidthButton},
      {FirstPage, prevcon->ShowFirstButton},         {PreviousPage, prevcon->ShowPrevButton},
      {nextPage, prevcon->ShowNextButton},           {LastPage, prevcon->ShowLastButton},
  };
  // ExitButton is not in the table, so a controller cannot hide it.
  for (const auto& [button, shown] : buttons) button->SetVisible(shown);
  ShowBorderIcons(prevcon->ShowMinimise, prevcon->ShowMaximise, prevcon->ShowSysMenu);
}

// After FormClose the control no longer holds this printer, so the comparison fails and a printer
// that may already be freed is left alone. The test compares pointers and does not look into the
// printer.
TQRStandardPreview::~TQRStandardPreview() {
  // The printer outlives the window: it must not post to a preview that is gone.
  if (qrPrinter_ && QRPreview->GetQRPrinter() == qrPrinter_) QRPreview->SetQRPrinter(nullptr);
}

void TQRStandardPreview::Show() {
  TForm::Show();
  UpdateInfo();
}

// The style is returned even when nothing was lowered, so callers put it back without a test of
// their own. They do so through a scope guard, which also covers early returns and exceptions.
TFormStyle TQRStandardPreview::LowerForDialog() {
  const TFormStyle style = GetFormStyle();
  if (style == fsStayOnTop) SetFormStyle(fsNormal);
  return style;
}

// True means the report has done the action and the caller must stop. Without a preview link the
// answer is false, so the window's own action runs.
bool TQRStandardPreview::Raise(TStandPrevEventType type, const String& contName) {
  return previewLink_ && previewLink_->StandPrevEvent(type, contName);
}

void TQRStandardPreview::UpdateInfo() {
  StatusBar->GetPanels()->GetItem(1)->SetText(String(qrtexts::PageWord) + u" " +
                                              IntToStr(QRPreview->GetPageNumber()) + u" " + qrtexts::OfWord +
                                              u" " + IntToStr(qrPrinter_->GetPageCount()));
  StatusBar->GetPanels()->GetItem(3)->SetText(title_);
  SetZoomStatus();
}

void TQRStandardPreview::SetZoomStatus() {
  StatusBar->GetPanels()->GetItem(2)->SetText(String(qrtexts::ZoomWord) + u" " +
                                              IntToStr(QRPreview->GetZoom()) + u"%");
}

// Pages count from 1 and grid rows from 0, so page 3 selects row 2. The number goes to the control
// unchecked: PrevPageClick on page 1 sends 0. The status bar reads the page back from the control,
// and the thumbnail row moves only for a stored page the grid already has a row for.
void TQRStandardPreview::SelectPage(Integer page) {
  QRPreview->SetPageNumber(page);
  UpdateInfo();
  if (page >= 1 && page <= qrPrinter_->GetPageCount() && page <= ThumbGrid->GetRowCount()) {
    // Moving the row makes the grid call ThumbSelectCell, which would set the page a second time.
    // The flag makes it return at once, and the guard clears the flag even if the move throws.
    selecting_ = true;
    auto done = MakeScopeExit([this] { selecting_ = false; });
    ThumbGrid->SetRow(page - 1);
  }
}

void TQRStandardPreview::FirstPageClick(TObject*) { SelectPage(1); }
void TQRStandardPreview::PrevPageClick(TObject*) { SelectPage(QRPreview->GetPageNumber() - 1); }
void TQRStandardPreview::NextPageClick(TObject*) { SelectPage(QRPreview->GetPageNumber() + 1); }
void TQRStandardPreview::LastPageClick(TObject*) {
  // While the report still runs, the last page may be half drawn.
  SelectPage(qrPrinter_->GetStatus() == mpFinished ? qrPrinter_->GetPageCount()
                                                   : qrPrinter_->GetPageCount() - 1);
}

void TQRStandardPreview::ZoomFitClick(TObject*) {
  // Messages already waiting are handled before the zoom, so a pending resize or repaint does not
  // come after it. The other two zoom buttons do the same.
  Application->ProcessMessages();
  QRPreview->ZoomToFit();
  SetZoomStatus();
}

void TQRStandardPreview::Zoom100Click(TObject*) {
  Application->ProcessMessages();
  QRPreview->SetZoom(100);
  QRPreview->UpdateZoom();
  SetZoomStatus();
}

void TQRStandardPreview::ZoomToWidthClick(TObject*) {
  Application->ProcessMessages();
  QRPreview->ZoomToWidth();
  SetZoomStatus();
}

void TQRStandardPreview::ZoomPickButtonClick(TObject*) { PopupZoomMenu(ZoomPickButton); }

void TQRStandardPreview::ZoomMenuClick(TObject* sender) {
  Integer zoom = 0;
  // A sender that MenuItemZoom does not take for a zoom item leaves the zoom as it is.
  if (MenuItemZoom(sender, zoom)) QRPreview->SetZoom(zoom);
  UpdateInfo();
}

void TQRStandardPreview::GotoPageButtonClick(TObject*) {
  const TFormStyle style = LowerForDialog();
  auto restore = MakeScopeExit([this, style] { SetFormStyle(style); });
  String answer = IntToStr(QRPreview->GetPageNumber());
  if (!InputQuery(Format(qrtexts::GotoPageQuestion, {qrPrinter_->GetPageCount()}), qrtexts::GotoPagePrompt,
                  answer))
    return;
  Integer page = 0;
  // A wrong answer is not refused but leads to page 1. With 12 pages, "7" goes to page 7, while
  // "0", "13" and "abc" all go to page 1. Cancelling the question returned earlier and keeps the
  // current page.
  if (!TryStrToInt(Trim(answer), page) || page < 1 || page > qrPrinter_->GetPageCount()) page = 1;
  SelectPage(page);
}

void TQRStandardPreview::SearchFor(const String& text, bool matchCase) {
  TStrings* items = StartSearchResults(text);
  for (Integer n = 1; n <= qrPrinter_->GetPageCount(); ++n) {
    // Each page is held for one round of the loop and released before the next is fetched, so a
    // long report is not in memory twice.
    std::unique_ptr<TMetafile> page = qrPrinter_->GetPage(n);
    // The page number itself is stored in the object slot of the line, cast to a pointer. It is
    // not an object and must not be dereferenced or freed; SearchResultBoxClick casts it back.
    if (MetafileContainsText(text, page.get(), matchCase))
      items->AddObject(String(qrtexts::PageWord) + u" " + IntToStr(n),
                       reinterpret_cast<TObject*>(static_cast<NativeInt>(n)));
  }
  FinishSearchResults();
  Tabs->SetActivePage(TabSearchResult);
}

void TQRStandardPreview::FindButtonClick(TObject*) {
  // While the printer is busy the set of pages is still growing, so a search would cover just a
  // part of them.
  if (qrPrinter_->GetStatus() == mpBusy) return;
  bool matchCase = false;
  String text;
  // LowerForDialog is not needed here, as the search dialog stays on top itself. A cancelled
  // dialog skips the search but still brings the results tab forward, with the earlier results.
  if (TSearchDlg::GetTextSearch(matchCase, text)) SearchFor(text, matchCase);
  Tabs->SetActivePage(TabSearchResult);
}

void TQRStandardPreview::SearchResultBoxClick(TObject*) {
  const Integer index = SearchResultBox->GetItemIndex();
  Integer page = 1;
  // With no line chosen, or with the list disabled, the click falls back to page 1.
  if (index >= 0 && SearchResultBox->GetEnabled())
    page = static_cast<Integer>(reinterpret_cast<NativeInt>(SearchResultBox->GetItems()->GetObject(index)));
  // The list can be older than the pages: LoadClick does not touch it, so after a shorter report
  // is loaded a line may name a page beyond the end.
  if (page < 1 || page > qrPrinter_->GetPageCount()) page = 1;
  SelectPage(page);
}

void TQRStandardPreview::CopyButtonClick(TObject*) {
  if (Raise(spCopy, u"Copy")) return;
  std::unique_ptr<TMetafile> page = qrPrinter_->GetPage(QRPreview->GetPageNumber());
  // When there is no page to copy, the clipboard keeps its contents.
  if (page) Clipboard()->Assign(page.get());
}

void TQRStandardPreview::CancelButtonClick(TObject*) {
  if (Raise(spCancel, u"Cancel")) return;
  // The report is told through its link and the printer directly, so a report without a link is
  // stopped as well.
  if (previewLink_) previewLink_->SetUserCancel();
  qrPrinter_->Cancel();
}

void TQRStandardPreview::PrintClick(TObject*) {
  // FormClose refuses to close while this button is disabled, so it doubles as the sign that
  // printing is under way and also holds off Escape and the window's frame. The guard enables it
  // again on every way out, or the window could not be closed any more.
  ExitButton->SetEnabled(false);
  auto enable = MakeScopeExit([this] { ExitButton->SetEnabled(true); });
  if (Raise(spPrint, u"Print")) return;
  // Pages loaded from a file have to be printed as stored, since generating again would print the
  // report and not the file. A report without a link has no PrintReport, so its stored pages are
  // printed too.
  if (!GetQRPrintStoredPages() && previewLink_)
    previewLink_->PrintReport();
  else
    qrPrinter_->Print();
}

void TQRStandardPreview::PrintSetupClick(TObject*) {
  if (Raise(spPrintSetup, u"PrintSetup")) return;
  const TFormStyle style = LowerForDialog();
  auto restore = MakeScopeExit([this, style] { SetFormStyle(style); });
  TQRPrintDialog dialog(nullptr);
  dialog.SetPrinter(qrPrinter_->GetPrinter());
  dialog.SetOptions(TPrintDialogOptions{poPageNums, poPrintToFile});
  dialog.SetMinPage(1);
  dialog.SetMaxPage(qrPrinter_->GetPageCount());
  // The range starts out covering all the pages, so choosing page numbers without editing them
  // prints the whole report.
  dialog.SetFromPage(1);
  dialog.SetToPage(qrPrinter_->GetPageCount());
  const bool chosen = previewLink_ ? previewLink_->PrinterSetup(dialog) : dialog.Execute();
  if (!chosen) return;
  // The settings are first read again from the printer and then overwritten with the dialog's
  // choices. In the reverse order the reading would undo those choices.
  TPrinterSettings* s = qrPrinter_->GetPrinterSettings();
  // The dialog set the device mode of the printer: its settings are read again from there.
  s->SetPrinter(qrPrinter_->GetPrinter());
  // A code that names one of the library's bins is that bin; any other code (a driver's own tray)
  // stays a raw code, so that applying the settings hands the printer the code the user chose.
  bool known = false;
  const TQRBin bin = QRBinOfCode(dialog.GetOutputBin(), known);
  s->SetUseCustomBinCode(!known);
  if (known)
    s->SetOutputBin(bin);
  else
    s->SetCustomBinCode(dialog.GetOutputBin());
  s->SetCollate(dialog.GetCollate());
  s->SetColorOption(dialog.GetColorOption());
  s->SetPrintQuality(dialog.GetPrintQuality());
  s->SetCopies(dialog.GetCopies());
  s->SetDuplex(dialog.GetDuplex());
  s->SetExtendedDuplex(dialog.GetDuplexCode());
  // The extended code is put to use only above 1; with 0 or 1 it is stored but the ordinary duplex
  // setting applies.
  s->SetUseExtendedDuplex(dialog.GetDuplexCode() > 1);
  const bool range = dialog.GetPrintRange() == prPageNums;
  // Zero in both stands for no range. Pages 3 to 5 give 3 and 5, while printing everything gives 0
  // and 0, which also clears a range left from an earlier setup.
  qrPrinter_->SetFirstPage(range ? dialog.GetFromPage() : 0);
  qrPrinter_->SetLastPage(range ? dialog.GetToPage() : 0);
  TQRPrinterSettings* composite = previewLink_ ? previewLink_->GetCompositePrinterSettings() : nullptr;
  TQRPrinterSettings* stored = composite;
  // A composite's settings come first, then the report's own. When loaded pages are shown, the
  // report's own settings are left alone, because the choices then concern the file and not the
  // report.
  if (!stored && report_ && !GetQRPrintStoredPages()) stored = report_->GetReportPrinterSettings();
  if (stored) {
    // The values are read back from the printer and its settings, not from the dialog, so both
    // places hold the same choices. A field added to the settings above needs its line here too.
    stored->PrinterIndex = qrPrinter_->GetPrinterIndex();
    stored->OutputBin = s->GetOutputBin();
    stored->UseCustomBinCode = s->GetUseCustomBinCode();
    stored->CustomBinCode = s->GetCustomBinCode();
    stored->Collate = s->GetCollate();
    stored->ColorOption = s->GetColorOption();
    stored->PrintQuality = s->GetPrintQuality();
    stored->Copies = s->GetCopies();
    stored->Duplex = s->GetDuplex();
    stored->ExtendedDuplex = s->GetExtendedDuplex();
    stored->UseExtendedDuplex = s->GetUseExtendedDuplex();
    stored->FirstPage = qrPrinter_->GetFirstPage();
    stored->LastPage = qrPrinter_->GetLastPage();
  }
  // A composite report prints its parts itself.
  if (!composite && previewLink_ && previewLink_->GetPrintAfterSetup()) PrintClick(this);
}

void TQRStandardPreview::SaveClick(TObject*) {
  if (Raise(spSave, u"Save")) return;
  const TFormStyle style = LowerForDialog();
  auto restore = MakeScopeExit([this, style] { SetFormStyle(style); });
  TSaveDialog dialog(nullptr);
  dialog.SetTitle(qrtexts::SaveReportTitle);
  TQRExportFilterLibrary* library = QRExportFilterLibrary();
  // The list is kept because the filter line chosen in the dialog is turned back into an entry by
  // its position in it.
  const std::vector<TQRExportFilterLibraryEntry*> offered =
      library->OfferedFilters(!previewLink_ || previewLink_->HasSpreadsheetColumns());
  dialog.SetFilter(TQRExportFilterLibrary::SaveDialogFilterString(offered));
  // The proposed name is a pattern, such as "*.PDF" for stPDF.
  dialog.SetFileName(String(u"*") + DefaultExtension(defaultSaveType_));
  if (!dialog.Execute()) return;
  String name = dialog.GetFileName();
  if (FileExists(name)) {
    try {
      // Opening the existing file for exclusive writing shows whether another program holds it,
      // without changing its contents. The probe is closed at the end of the try block, before the
      // file is written.
      TFileStream probe(name, fmOpenReadWrite | fmShareExclusive);
    } catch (const EStreamError&) {
      ShowMessage(qrtexts::FileInUse);
      return;
    }
  }
  String extension = AnsiUpperCase(ExtractFileExt(name));
  if (extension.empty()) {
    // The chosen line names the type: the saved report first, then the filters in their order.
    const Integer line = dialog.GetFilterIndex();
    if (line <= 1)
      extension = u"QRP";
    else if (line - 2 < static_cast<Integer>(offered.size()))
      extension = AnsiUpperCase(offered[line - 2]->Extension);
    else
      extension = AnsiUpperCase(String(DefaultExtension(defaultSaveType_) + 1));
    name += u"." + extension;
  }
  if (!extension.empty() && extension[0] == u'.') extension.erase(0, 1);
  // Four characters at most are compared, counted after the dot is gone: "report.html" gives
  // ".HTML" and then "HTML". Cutting before removing the dot would leave "HTM".
  extension = Trim(extension.substr(0, 4));
  if (extension == u"QRP") {
    qrPrinter_->Save(name);
    return;
  }
  TQRExportFilterLibraryEntry* entry = library->GetFilterByExtension(extension);
  if (!entry) return;
  // The spreadsheet filter keeps its left margin when it finds this mark before the name.
  if (extension == u"XLSX") name = u"+++" + name;
  // The filter belongs to this method and lives until the export call has returned.
  std::unique_ptr<TQRExportFilter> filter = entry->ExportFilterClass->Create(name);
  qrPrinter_->ExportToFilter(filter.get());
}

void TQRStandardPreview::LoadClick(TObject*) {
  if (Raise(spLoad, u"Load")) return;
  const TFormStyle style = LowerForDialog();
  auto restore = MakeScopeExit([this, style] { SetFormStyle(style); });
  TOpenDialog dialog(nullptr);
  dialog.SetTitle(qrtexts::LoadReportTitle);
  dialog.SetFilter(qrtexts::SavedReportFilter);
  if (!dialog.Execute()) return;
  const String name = dialog.GetFileName();
  if (!FileExists(name)) {
    ShowMessage(qrtexts::FileMissing);
    return;
  }
  try {
    qrPrinter_->Load(name);
  } catch (const EQRError& e) {
    // A damaged file is refused as a whole: the pages shown before stay.
    ShowMessage(e.Message());
    return;
  }
  title_ = name;
  // The printer is the same object with other pages; attaching it again makes the control take
  // them up.
  QRPreview->SetQRPrinter(qrPrinter_);
  reportOrientation_ = qrPrinter_->GetOrientation();
  if (previewLink_) previewLink_->SetPagePaper(qrPrinter_->GetPaperSize(), qrPrinter_->GetOrientation());
  // Zoom and thumbnails are worked out again, as the loaded pages may have another paper size or
  // orientation.
  QRPreview->UpdateZoom();
  ResizeThumb();
  // This enables the buttons and refreshes the grid, but it selects page 1 only if no page was
  // ever selected. For a window already in use the call to SelectPage below does that, and it
  // comes after the row count because it moves the thumbnail only within the existing rows.
  QRPreviewPageAvailable(this, 1);
  ThumbGrid->SetRowCount(qrPrinter_->GetPageCount());
  SelectPage(1);
  // From here on PrintClick prints the loaded pages instead of having the report generate itself
  // again.
  SetQRPrintStoredPages(true);
  Print->SetEnabled(true);
}

void TQRStandardPreview::ExitClick(TObject*) { Close(); }

bool TQRStandardPreview::CloseQuery() {
  // A window already closing has handed its printer back (the report may have freed it): a second
  // request, such as a repeated Escape, waits for the window to go.
  if (closing_) return false;
  // An export counts as running even when the printer itself has finished.
  if (qrPrinter_->GetStatus() != mpFinished || (report_ && report_->GetExporting())) {
    ShowMessage(qrtexts::StillExecuting);
    return false;
  }
  return TForm::CloseQuery();
}

void TQRStandardPreview::FormClose(TObject*, TCloseAction& action) {
  // CloseQuery does not look at ExitButton, so this is where a close in the middle of PrintClick
  // is turned down.
  if (qrPrinter_->GetStatus() == mpBusy || !ExitButton->GetEnabled()) {
    action = caNone;
    return;
  }
  // Set before the messages are processed below, as one of them may ask to close again and
  // CloseQuery must then refuse.
  closing_ = true;
  Raise(spClose, String());
  // The control lets go of the printer before ClosePreview, after which the printer may no longer
  // exist. The report was told even earlier, while everything was still in place.
  QRPreview->SetQRPrinter(nullptr);
  qrPrinter_->ClosePreview(this);
  Application->ProcessMessages();
  action = caFree;
}

void TQRStandardPreview::FormResize(TObject*) {
  QRPreview->UpdateZoom();
  SetZoomStatus();
}

// Takes the zoom and the screen factor out of a point on the drawn page. At 200 percent and a
// factor of 1, x = 300 becomes 300 * 100 / 200 = 150; at 100 percent and a factor of 1.5 it
// becomes 200. The zoom must not be zero.
TPoint TQRStandardPreview::PagePoint(Integer x, Integer y) const {
  const Extended scale = QRPreview->GetZoom() * udpifact_;
  return TPoint(RoundInt(x * 100 / scale), RoundInt(y * 100 / scale));
}

void TQRStandardPreview::PreviewMouseDown(TObject*, TMouseButton, TShiftState, Integer x, Integer y) {
  // The button is not looked at, so a press of any of them counts as a click. Reports that do not
  // record their items get no mouse calls.
  if (previewLink_ && previewLink_->GetUsePreviewLinks())
    previewLink_->PreviewMouse(true, QRPreview->GetPageNumber(), PagePoint(x, y));
}

void TQRStandardPreview::PreviewMouseMove(TObject*, TShiftState, Integer x, Integer y) {
  if (previewLink_ && previewLink_->GetUsePreviewLinks())
    previewLink_->PreviewMouse(false, QRPreview->GetPageNumber(), PagePoint(x, y));
}

void TQRStandardPreview::FormMouseWheel(TObject*, TShiftState shift, Integer wheelDelta, TPoint,
                                        bool& handled) {
  // The wheel is played as an arrow key, so it scrolls and turns pages by the same rules. A delta
  // of -120 becomes one VK_DOWN, and a larger delta still makes a single step. The key is a local
  // variable because FormKeyDown clears it.
  Word key = wheelDelta < 0 ? VK_DOWN : VK_UP;
  FormKeyDown(this, key, shift);
  handled = true;
}

void TQRStandardPreview::FormKeyDown(TObject*, Word& key, TShiftState shift) {
  // Tested before the thumbnails' focus, so Escape closes the window from there too.
  if (key == VK_ESCAPE) {
    Close();
    return;
  }
  // A focused grid moves by its own keys, and ThumbSelectCell then brings the page along.
  if (ThumbGrid->Focused()) return;
  // While a key is being handled, ThumbSelectCell ignores row changes, so a page is set once, by
  // the click method called here.
  paging_ = true;
  auto done = MakeScopeExit([this] { paging_ = false; });
  TControlScrollBar* bar = QRPreview->GetVertScrollBar();
  const Integer page = QRPreview->GetPageNumber();
  switch (key) {
    case VK_PRIOR:
      shift.Contains(ssCtrl) ? FirstPageClick(this) : PrevPageClick(this);
      break;
    case VK_NEXT:
      shift.Contains(ssCtrl) ? LastPageClick(this) : NextPageClick(this);
      break;
    case VK_HOME:
      FirstPageClick(this);
      break;
    case VK_END:
      LastPageClick(this);
      break;
    case VK_UP:
      // Scrolls up within the page first. At the top it goes to the previous page and lands one
      // step above its end: with a range of 1000, a height of 600 and a step of 20 the position is
      // 380. On page 1 at the top nothing moves.
      if (bar->GetPosition() > 0) {
        bar->SetPosition(bar->GetPosition() - bar->GetIncrement());
      } else if (page > 1) {
        PrevPageClick(this);
        bar->SetPosition(bar->GetRange() - QRPreview->GetClientHeight() - bar->GetIncrement());
      }
      break;
    case VK_DOWN:
      // Scrolls on while the next position stays below the end of the page. With the same numbers
      // the end is 400: from 360 the bar moves to 380, and from 380 the next page is shown, since
      // 400 is not below 400.
      if (bar->GetPosition() + bar->GetIncrement() < bar->GetRange() - QRPreview->GetClientHeight())
        bar->SetPosition(bar->GetPosition() + bar->GetIncrement());
      else
        NextPageClick(this);
      break;
    default:
      return;
  }
  // A key used here is cleared so that the focused control does not act on it as well. Other keys
  // returned above and reach that control unchanged.
  key = 0;
}

void TQRStandardPreview::QRPreviewPageAvailable(TObject*, Integer pageNum) {
  // Enabled for every page that arrives and disabled again below once the printer has finished, so
  // the last event leaves it off.
  CancelButton->SetEnabled(true);
  UpdateInfo();
  if (qrPrinter_->GetPageCount() > 0) ThumbGrid->SetRowCount(qrPrinter_->GetPageCount());
  ThumbGrid->Invalidate();
  // Only the first page event chooses a page. Later ones leave the reader on the page being read
  // while the report goes on.
  if (!pageSelected_ && pageNum >= 1) {
    pageSelected_ = true;
    SelectPage(1);
  }
  // FirstPage stands for the whole group: the six buttons are enabled together, so one test is
  // enough and later pages skip the loop.
  if (pageNum >= 1 && !FirstPage->GetEnabled()) {
    for (TToolButton* b : {FirstPage, PreviousPage, nextPage, LastPage, copybutton, ZoomPickButton})
      b->SetEnabled(true);
  }
  // These actions need the complete set of pages, so they wait for the end of the run.
  if (qrPrinter_->GetStatus() == mpFinished) {
    for (TToolButton* b : {PrintSetup, Print, SaveReport, LoadReport, FindButton, GotoPageButton})
      b->SetEnabled(true);
    CancelButton->SetEnabled(false);
  }
  // With a limit of 3, the event at which the printer holds 3 pages asks the report to stop. A
  // limit of 0 turns this off.
  if (previewLink_ && previewLink_->GetPagesInPreview() != 0 &&
      previewLink_->GetPagesInPreview() == qrPrinter_->GetPageCount())
    previewLink_->SetUserCancel();
}

void TQRStandardPreview::QRPreviewProgressUpdate(TObject*, Integer progress) {
  // The status bar is updated in steps of at least 5 to save repainting: after 40 is shown, 44 is
  // dropped and 45 is shown.
  if (progress < LastProgress + 5) return;
  StatusBar->GetPanels()->GetItem(0)->SetText(IntToStr(progress) + u"%");
  LastProgress = progress;
}

void TQRStandardPreview::ResizeThumb() {
  if (!ThumbGrid) return;
  const Integer columnWidth = MeasureThumbColumn();
  ThumbGrid->SetColWidths(0, columnWidth);
  Extended width = qrPrinter_->GetPaperWidth(), length = qrPrinter_->GetPaperLength();
  // The paper's measures are taken as upright, so a landscape page of 210 by 297 is sized as 297
  // by 210.
  if (qrPrinter_->GetOrientation() == poLandscape) std::swap(width, length);
  // The page's number takes a line of the thumbnail's height.
  SizeThumbs(columnWidth, width, length, true);
}

void TQRStandardPreview::ThumbDrawCell(TObject*, Integer, Integer row, const TRect& rect, TGridDrawState) {
  // The page is fetched again at each repaint of its cell and released afterwards, so the grid
  // holds no pages. Row 0 is page 1.
  std::unique_ptr<TMetafile> page = qrPrinter_->GetPage(row + 1);
  TCanvas* canvas = ThumbGrid->GetCanvas();
  // The number goes first: the page's replay leaves the device's text state behind.
  canvas->GetBrush()->SetStyle(bsClear);
  canvas->GetFont()->SetColor(clBlack);
  canvas->TextOut(rect.Left + 2, rect.Top + 2, IntToStr(row + 1));
  canvas->GetBrush()->SetStyle(bsSolid);
  DrawPreviewPage(canvas,
                  TRect(rect.Left + ThumbLeftMargin, rect.Top + 10, rect.Right - 30, rect.Bottom - 10),
                  page.get(), true, true);
}

// Handles a row chosen by the user in the grid. It sets the page on the control directly, because
// SelectPage would move the row the grid is just changing. The last argument is not touched, so
// the grid's own decision to allow the selection stands.
void TQRStandardPreview::ThumbSelectCell(TObject*, Integer, Integer row, bool&) {
  if (selecting_ || paging_) return;
  if (QRPreview->GetPageNumber() != row + 1) QRPreview->SetPageNumber(row + 1);
  UpdateInfo();
}

// ---- The interface the printer opens the window through ----

TWinControl* TQRStandardPreviewInterface::Show(TQRPrinter* printer) {
  // The application owns the window, and FormClose asks for it to be freed on closing, so the
  // returned pointer does not give the caller ownership.
  auto* window = new TQRStandardPreview(Application, printer);
  window->Show();
  return window;
}

TWinControl* TQRStandardPreviewInterface::ShowModal(TQRPrinter* printer) {
  auto* window = new TQRStandardPreview(Application, printer);
  // Comes back only after the window's modal run has ended, unlike Show, which returns while the
  // window is open.
  window->ShowModal();
  return window;
}
