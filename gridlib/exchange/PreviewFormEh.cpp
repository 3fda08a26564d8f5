// The print-preview window of the grid library.
#include "gridlib/exchange/PreviewFormEh.h"

#include <algorithm>
#include <vector>

#include "gridlib/base/GridLibLangConsts.h"
#include "platform/controls/Messages.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"

namespace {

// Where a picture is left transparent.
constexpr TColor kPictureMask = clFuchsia;

void Shape(TCanvas* c, TColor fill, TColor line, std::vector<TPoint> points) {
  c->GetBrush()->SetColor(fill);
  c->GetPen()->SetColor(line);
  c->Polygon(points);
}

void Box(TCanvas* c, TColor fill, TColor line, Integer x1, Integer y1, Integer x2, Integer y2) {
  c->GetBrush()->SetColor(fill);
  c->GetPen()->SetColor(line);
  c->Rectangle(x1, y1, x2, y2);
}

// The width goes back to 1 at the end because Box and Shape set colours and not widths: after the
// magnifier's 4-pixel handle, later outlines on the same canvas would come out just as thick.
void Line(TCanvas* c, TColor color, Integer width, Integer x1, Integer y1, Integer x2, Integer y2) {
  c->GetPen()->SetColor(color);
  c->GetPen()->SetWidth(width);
  c->MoveTo(x1, y1);
  c->LineTo(x2, y2);
  c->GetPen()->SetWidth(1);
}

// A sheet of paper with a folded corner and lines of text.
void Sheet(TCanvas* c, Integer x, Integer y, Integer w, Integer h) {
  Shape(c, clWhite, clGray, {{x, y}, {x + w - 7, y}, {x + w, y + 7}, {x + w, y + h}, {x, y + h}});
  Shape(c, clSilver, clGray, {{x + w - 7, y}, {x + w - 7, y + 7}, {x + w, y + 7}});
  for (Integer ly = y + 10; ly < y + h - 3; ly += 4) Line(c, clNavy, 1, x + 4, ly, x + w - 4, ly);
}

// A printer: the paper going in above, the body, the printed sheet coming out in front.
void PrinterPicture(TCanvas* c) {
  Box(c, clWhite, clGray, 9, 2, 23, 14);
  Box(c, clSilver, clBlack, 2, 12, 30, 25);
  Box(c, clGray, clBlack, 5, 21, 27, 25);
  Box(c, clWhite, clGray, 8, 23, 24, 31);
  Line(c, clNavy, 1, 11, 27, 21, 27);
  c->GetBrush()->SetColor(clLime);
  c->GetPen()->SetColor(clGreen);
  c->Ellipse(24, 15, 28, 19);
}

// Both arrows come from one outline pointing right; for the left one each x is mirrored as 31 - v
// within the 32-pixel picture, so the tip at 28 moves to 3 and the tail at 4 to 27.
void Arrow(TCanvas* c, bool right) {
  const auto x = [right](Integer v) { return right ? v : 31 - v; };
  Shape(c, clBlue, clNavy,
        {{x(4), 12}, {x(16), 12}, {x(16), 4}, {x(28), 16}, {x(16), 28}, {x(16), 20}, {x(4), 20}});
}

// The index is the picture's place in imlMain, since the constructor draws 0 to 8 in turn and adds
// each one. Index 8 has no case of its own and falls to the default, so a further picture needs
// its case as well as a longer loop there.
void DrawPicture(TCanvas* c, Integer index) {
  switch (index) {
    case 0:  // print
      PrinterPicture(c);
      break;
    case 1:  // one page
      Sheet(c, 6, 2, 20, 28);
      break;
    case 2:  // printer setup: a printer and a gear wheel
      PrinterPicture(c);
      c->GetBrush()->SetColor(clYellow);
      c->GetPen()->SetColor(clOlive);
      // The four teeth are 4 x 4 squares moved 7 pixels from the wheel's centre at (23, 23); the
      // first one spans (21, 14) to (25, 18). The disc drawn next covers their inner halves, so it
      // has to come after them.
      for (Integer i = 0; i < 4; ++i) {
        static constexpr Integer dx[] = {0, 7, 0, -7}, dy[] = {-7, 0, 7, 0};
        c->Rectangle(21 + dx[i], 21 + dy[i], 25 + dx[i], 25 + dy[i]);
      }
      c->Ellipse(16, 16, 30, 30);
      c->GetBrush()->SetColor(clSilver);
      c->Ellipse(20, 20, 26, 26);
      break;
    case 3:  // scale: a magnifying glass over a page
      Sheet(c, 2, 2, 18, 24);
      Line(c, clMaroon, 4, 19, 19, 29, 29);
      c->GetBrush()->SetColor(clAqua);
      c->GetPen()->SetColor(clBlack);
      c->GetPen()->SetWidth(2);
      c->Ellipse(8, 8, 22, 22);
      c->GetPen()->SetWidth(1);
      break;
    case 4:  // previous page
      Arrow(c, false);
      break;
    case 5:  // next page
      Arrow(c, true);
      break;
    case 6:  // several pages
      Sheet(c, 2, 2, 18, 22);
      Sheet(c, 12, 8, 18, 22);
      break;
    case 7:  // stop: a red octagon with a white bar
      Shape(c, clRed, clMaroon, {{10, 2}, {22, 2}, {30, 10}, {30, 22}, {22, 30}, {10, 30}, {2, 22}, {2, 10}});
      Box(c, clWhite, clWhite, 7, 14, 25, 19);
      break;
    default:  // close: an open door and the way out
      Box(c, clGray, clBlack, 4, 2, 20, 30);
      Shape(c, TColor(0x2060A0), clBlack, {{4, 2}, {14, 6}, {14, 31}, {4, 30}});
      Box(c, clYellow, clOlive, 10, 16, 13, 19);
      Shape(c, clGreen, clBlack, {{18, 13}, {24, 13}, {24, 9}, {31, 16}, {24, 23}, {24, 19}, {18, 19}});
      break;
  }
}

}  // namespace

// Makes a button owned by the form and shown in the tool bar; a null click leaves it without a
// handler. The order of calls fixes the button's index, and the constructor's image table relies
// on that index.
TToolButton* TPreviewFormEh::AddButton(void (TPreviewFormEh::*click)(TObject*)) {
  auto* button = new TToolButton(this);
  button->SetShowHint(true);
  if (click) button->OnClick = TNotifyEvent(this, click);
  // Tool buttons line up by their order of placing.
  button->SetLeft(tbrMain->GetButtonCount() * 100);
  button->SetParent(tbrMain);
  return button;
}

// Builds the window in code, in an order the later steps rely on: the tool bar before its buttons,
// the buttons before their images and the splitter, and the menu, preview box and timer before the
// two calls at the end that fill in texts and states. The form owns the controls and frees them.
TPreviewFormEh::TPreviewFormEh(TComponent* owner) : TForm(owner, 0) {
  SetName(u"PreviewFormEh");
  SetBounds(100, 60, 616, 639);
  SetKeyPreview(true);
  SetColor(clBtnFace);
  stbMain = new TStatusBar(this);
  stbMain->SetParent(this);
  stbMain->SetSimplePanel(true);
  tbrMain = new TToolBar(this);
  tbrMain->SetParent(this);
  tbrMain->SetShowCaptions(true);
  tbrMain->SetButtonHeight(21);
  tbrMain->SetButtonWidth(66);
  tbrMain->SetShowHint(true);
  imlMain = new TImageList(this, 32, 32);
  imlMain->SetName(u"imlMain");
  for (Integer i = 0; i < 9; ++i) {
    TBitmap picture;
    picture.SetSize(32, 32);
    TCanvas* canvas = picture.GetCanvas();
    // The whole square is painted in the mask colour first; AddMasked then turns what the picture
    // left uncovered transparent. A picture that used this colour itself would get holes.
    canvas->GetBrush()->SetColor(kPictureMask);
    canvas->FillRect(TRect(0, 0, 32, 32));
    DrawPicture(canvas, i);
    imlMain->AddMasked(&picture, kPictureMask);
  }
  tbtPrint = AddButton(&TPreviewFormEh::tbtPrintDialogClick);
  tbtPrinterSetupDialog = AddButton(&TPreviewFormEh::tbtPrinterSetupDialogClick);
  tbtScale = AddButton(&TPreviewFormEh::tbtScaleClick);
  tbtPrevPage = AddButton(&TPreviewFormEh::tbtPrevPageClick);
  tbtNextPage = AddButton(&TPreviewFormEh::tbtNextPageClick);
  tbStop = AddButton(&TPreviewFormEh::tbStopClick);
  tbClose = AddButton(&TPreviewFormEh::tbCloseClick);
  // Image indexes by button position: the fourth button, for the previous page, takes picture 4.
  // Adding or moving an AddButton call above means changing this table at the same place.
  static constexpr Integer images[] = {0, 2, 3, 4, 5, 7, 8};
  for (Integer i = 0; i < tbrMain->GetButtonCount(); ++i) tbrMain->GetButton(i)->SetImageIndex(images[i]);
  // Below the tool bar, sizing it: its height picks the buttons' look.
  Splitter = new TSplitter(this);
  Splitter->SetName(u"Splitter");
  Splitter->SetAlign(alTop);
  Splitter->SetTop(tbrMain->GetTop() + tbrMain->GetHeight());
  Splitter->SetHeight(Screen->GetPixelsPerInch() / 16);
  Splitter->SetCursor(crVSplit);
  Splitter->SetMinSize(1);
  Splitter->SetResizeStyle(rsUpdate);
  Splitter->OnCanResize = TCanResizeSplitterEvent(this, &TPreviewFormEh::SplitterCanResize);
  Splitter->SetParent(this);
  FitToolBar();
  for (TToolButton* b : {tbtPrevPage, tbtNextPage}) {
    b->OnMouseDown = TMouseEvent(this, &TPreviewFormEh::PageButtonMouseDown);
    b->OnMouseUp = TMouseEvent(this, &TPreviewFormEh::PageButtonMouseUp);
  }
  pmnScale = new TPopupMenu(this);
  static const Char* const names[10] = {u"mni500", u"mni200", u"mni150", u"mni100",   u"mni75",
                                        u"mni50",  u"mni25",  u"mni10",  u"mniWidth", u"mniFull"};
  for (Integer i = 0; i < 10; ++i) {
    auto* item = new TMenuItem(this);
    item->SetName(names[i]);
    item->SetRadioItem(true);
    item->SetGroupIndex(1);
    // The tag is the view mode that ScaleItemClick hands to the preview box, and PreviewChanged
    // looks the item up by the same number, so the names must stay in the order of TViewMode's
    // values.
    item->SetTag(i);
    item->OnClick = TNotifyEvent(this, &TPreviewFormEh::ScaleItemClick);
    pmnScale->GetItems()->Add(item);
    ScaleItems[i] = item;
  }
  ScaleItems[9]->SetChecked(true);
  tbtScale->SetStyle(tbsDropDown);
  tbtScale->SetDropdownMenu(pmnScale);
  PreviewEh1 = new TPreviewBox(this);
  PreviewEh1->SetParent(this);
  PreviewEh1->SetAlign(alClient);
  PreviewEh1->OnOpenPreviewer = TNotifyEvent(this, &TPreviewFormEh::PreviewOpen);
  PreviewEh1->OnPrinterPreviewChanged = TNotifyEvent(this, &TPreviewFormEh::PreviewChanged);
  Timer1 = new TTimer(this);
  Timer1->SetEnabled(false);
  Timer1->OnTimer = TNotifyEvent(this, &TPreviewFormEh::TimerTick);
  OnKeyDown = TKeyEvent(this, &TPreviewFormEh::FormKeyDown);
  OnCloseQuery = TCloseQueryEvent(this, &TPreviewFormEh::FormCloseQuery);
  UpdateLanguageTexts();
  PreviewChanged(this);
}

TPreviewFormEh::~TPreviewFormEh() = default;

void TPreviewFormEh::FitToolBar() {
  Integer height = tbrMain->GetButtonHeight();
  for (Integer i = 0; i < tbrMain->GetButtonCount(); ++i)
    height = std::max(height, tbrMain->ButtonSize(tbrMain->GetButton(i)).cy);
  tbrMain->SetHeight(height);
}

void TPreviewFormEh::ShowImagesOnly() {
  tbrMain->SetShowCaptions(false);
  tbrMain->SetButtonHeight(38);
  tbrMain->SetButtonWidth(39);
}

// The look is read from the tool bar itself, with no field for it: no image list means captions
// only, otherwise ShowCaptions tells images only from both. One call moves one step. From captions
// only, a proposed 60 first gives images; the next call, still above 54, adds the captions. Going
// back needs 41 or less, then 24 or less, so images appear above 40 but stay until 24 and the look
// does not flicker around one height.
void TPreviewFormEh::SplitterCanResize(TObject* /*sender*/, Integer& newSize, bool& /*accept*/) {
  const bool images = tbrMain->GetImages() != nullptr;
  const bool captions = tbrMain->GetShowCaptions();
  if (!images && newSize > 40) {
    tbrMain->SetImages(imlMain);
    ShowImagesOnly();
  } else if (images && !captions && newSize > 54) {
    tbrMain->SetShowCaptions(true);
  } else if (images && !captions && newSize <= 24) {
    tbrMain->SetImages(nullptr);
    tbrMain->SetShowCaptions(true);
    tbrMain->SetButtonHeight(21);
    tbrMain->SetButtonWidth(66);
  } else if (images && captions && newSize <= 41) {
    ShowImagesOnly();
  }
  // The tool bar keeps the height of its buttons, as an auto-sized one does.
  FitToolBar();
  newSize = tbrMain->GetHeight();
}

void TPreviewFormEh::UpdateLanguageTexts() {
  TGridLibLanguageConsts* t = GetGridLibLanguageConsts();
  SetCaption(t->GetPreviewForm_Caption());
  tbtPrint->SetHint(t->GetPreviewForm_Print_Hint());
  tbtPrint->SetCaption(t->GetPreviewForm_Print_Caption());
  tbtPrinterSetupDialog->SetHint(t->GetPreviewForm_PrinterSetupDialog_Hint());
  tbtPrinterSetupDialog->SetCaption(t->GetPreviewForm_PrinterSetupDialog_Caption());
  tbtScale->SetHint(t->GetPreviewForm_Scale_Hint());
  tbtScale->SetCaption(t->GetPreviewForm_Scale_Caption());
  tbtPrevPage->SetHint(t->GetPreviewForm_PrevPage_Hint());
  tbtPrevPage->SetCaption(t->GetPreviewForm_PrevPage_Caption());
  tbtNextPage->SetHint(t->GetPreviewForm_NextPage_Hint());
  tbtNextPage->SetCaption(t->GetPreviewForm_NextPage_Caption());
  tbStop->SetCaption(t->GetPreviewForm_Stop_Caption());
  tbClose->SetHint(t->GetPreviewForm_Close_Hint());
  tbClose->SetCaption(t->GetPreviewForm_Close_Caption());
  static const Char* const fixed[8] = {u"500%", u"200%", u"150%", u"100%", u"75%", u"50%", u"25%", u"10%"};
  for (Integer i = 0; i < 8; ++i) ScaleItems[i]->SetCaption(fixed[i]);
  ScaleItems[8]->SetCaption(t->GetPreviewForm_MenuPageWidth());
  ScaleItems[9]->SetCaption(t->GetPreviewForm_MenuFullPage());
}

void TPreviewFormEh::WndProc(TMessage& message) {
  TForm::WndProc(message);
  if (message.Msg == WM_WININICHANGE) UpdateLanguageTexts();
}

void TPreviewFormEh::PreviewOpen(TObject* /*sender*/) {
  if (GetWindowState() == wsMinimized) SetWindowState(wsNormal);
  BringToFront();
  if (!GetVisible()) Show();
}

// Brings the whole window in line with the preview box after a change: buttons, status line,
// checked scale item and caption. Besides being the box's event, it is called by the page and
// scale commands and by the constructor. The printer may be null here, which counts as not
// recording.
void TPreviewFormEh::PreviewChanged(TObject* /*sender*/) {
  TPrinterPreview* printer = PreviewEh1->GetPrinter();
  const bool recording = printer && printer->GetPrinting();
  // Finishes a close that FormCloseQuery put off. The flag is cleared before Close, since Close
  // asks FormCloseQuery again and may lead back here; by now nothing is recording, so that query
  // lets the window go.
  if (!recording && needClose_) {
    needClose_ = false;
    Close();
  }
  tbStop->SetEnabled(recording);
  tbClose->SetEnabled(!recording);
  tbtPrint->SetEnabled(!recording && printer && printer->GetPrinters()->GetCount() > 0);
  tbtPrinterSetupDialog->SetEnabled(!recording &&
                                    (PreviewEh1->OnPrinterSetupDialog || PreviewEh1->OnPrinterSetupChanged) &&
                                    PreviewEh1->GetPrinterSetupOwner());
  tbtPrevPage->SetEnabled(PreviewEh1->GetPageIndex() > 1);
  tbtNextPage->SetEnabled(PreviewEh1->GetPageIndex() < PreviewEh1->GetPageCount());
  TGridLibLanguageConsts* t = GetGridLibLanguageConsts();
  stbMain->SetSimpleText(
      Format(t->GetPageOfPages(), {PreviewEh1->GetPageIndex(), PreviewEh1->GetPageCount()}));
  ScaleItems[PreviewEh1->GetViewMode()]->SetChecked(true);
  SetCaption(t->GetPreview() + u" - " + (printer ? printer->GetTitle() : String()));
}

void TPreviewFormEh::tbtPrintDialogClick(TObject* /*sender*/) { PreviewEh1->PrintDialog(); }

void TPreviewFormEh::tbtPrinterSetupDialogClick(TObject* /*sender*/) { PreviewEh1->PrinterSetupDialog(); }

void TPreviewFormEh::tbtScaleClick(TObject* /*sender*/) {
  const TPoint at = tbtScale->ClientToScreen(TPoint(0, tbtScale->GetHeight()));
  pmnScale->Popup(at.X, at.Y);
}

void TPreviewFormEh::ScaleItemClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item) return;
  item->SetChecked(true);
  PreviewEh1->SetViewMode(static_cast<TViewMode>(item->GetTag()));
  PreviewEh1->UpdatePageSetup();
  PreviewChanged(this);
}

// A click of the button itself after an auto-repeat does not turn one page more.
void TPreviewFormEh::tbtPrevPageClick(TObject* sender) {
  // The interval tells a click from a held button: mouse down sets 400 and the first tick sets
  // 100. A press of 650 ms turns pages at about 400, 500 and 600, and the click on release is then
  // dropped. TimerTick passes a null sender to get past this test.
  if (sender == tbtPrevPage && Timer1->GetInterval() == 100) return;
  PreviewEh1->SetPageIndex(PreviewEh1->GetPageIndex() - 1);
  PreviewChanged(this);
}

void TPreviewFormEh::tbtNextPageClick(TObject* sender) {
  if (sender == tbtNextPage && Timer1->GetInterval() == 100) return;
  PreviewEh1->SetPageIndex(PreviewEh1->GetPageIndex() + 1);
  PreviewChanged(this);
}

void TPreviewFormEh::PageButtonMouseDown(TObject* sender, TMouseButton, TShiftState, Integer, Integer) {
  Timer1->SetInterval(400);
  Timer1->SetEnabled(true);
  pressedButton_ = dynamic_cast<TToolButton*>(sender);
}

void TPreviewFormEh::PageButtonMouseUp(TObject*, TMouseButton, TShiftState, Integer, Integer) {
  Timer1->SetEnabled(false);
  pressedButton_ = nullptr;
}

void TPreviewFormEh::TimerTick(TObject* /*sender*/) {
  Timer1->SetInterval(100);
  if (!pressedButton_ || !pressedButton_->GetMouseCapture()) return;
  // If turning the page throws, the guard stops the timer, so the same error is not raised again
  // every 100 ms; a turn that succeeds releases the guard and the repeat goes on.
  auto stopRepeating = MakeScopeExit([this] { Timer1->SetEnabled(false); });
  if (pressedButton_ == tbtPrevPage)
    tbtPrevPageClick(nullptr);
  else
    tbtNextPageClick(nullptr);
  stopRepeating.Release();
}

// Stop keeps what may be intended: it only asks the drawing code to end.
void TPreviewFormEh::tbStopClick(TObject* /*sender*/) { PreviewEh1->GetPrinter()->Abort(); }

void TPreviewFormEh::tbCloseClick(TObject* /*sender*/) { Close(); }

// The form sees keys before its focused control because KeyPreview is on, and a key handled here
// is set to 0 so that the control does not act on it too. Escape during a recording ends the
// recording and leaves the window open; a second one then closes it.
void TPreviewFormEh::FormKeyDown(TObject* /*sender*/, Word& key, TShiftState /*shift*/) {
  if (key == VK_ESCAPE) {
    key = 0;
    if (PreviewEh1->GetPrinter()->GetPrinting())
      PreviewEh1->GetPrinter()->Abort();
    else
      Close();
  } else if (key == VK_NEXT || key == VK_PRIOR) {
    const Integer step = key == VK_NEXT ? 1 : -1;
    key = 0;
    PreviewEh1->SetPageIndex(PreviewEh1->GetPageIndex() + step);
    PreviewChanged(this);
  }
}

// The window can't go while pages are still being recorded, so the close is turned into an abort
// and noted in needClose_; PreviewChanged closes the window once the recording is over.
void TPreviewFormEh::FormCloseQuery(TObject* /*sender*/, bool& canClose) {
  if (!PreviewEh1->GetPrinter()->GetPrinting()) return;
  PreviewEh1->GetPrinter()->Abort();
  needClose_ = true;
  canClose = false;
}

// Application owns the form, so callers must not delete it; the static pointer keeps handing out
// the same one.
TPreviewFormEh* PreviewFormEh() {
  static TPreviewFormEh* form = new TPreviewFormEh(Application);
  return form;
}

// Asking for the printer builds the window too but does not show it; that is left to PreviewOpen.
TPrinterPreview* PrinterPreview() { return PreviewFormEh()->GetPreviewBox()->GetPrinter(); }
