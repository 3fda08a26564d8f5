// The print-preview window of the grid library.
#include "gridlib/exchange/PreviewFormEh.h"

#include "gridlib/base/GridLibLangConsts.h"
#include "platform/controls/Messages.h"
#include "platform/rtl/Format.h"

TToolButton* TPreviewFormEh::AddButton(void (TPreviewFormEh::*click)(TObject*)) {
  auto* button = new TToolButton(this);
  button->SetShowHint(true);
  if (click) button->OnClick = TNotifyEvent(this, click);
  // Tool buttons line up by their order of placing.
  button->SetLeft(tbrMain->GetButtonCount() * 100);
  button->SetParent(tbrMain);
  return button;
}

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
  tbtPrint = AddButton(&TPreviewFormEh::tbtPrintDialogClick);
  tbtPrinterSetupDialog = AddButton(&TPreviewFormEh::tbtPrinterSetupDialogClick);
  tbtScale = AddButton(&TPreviewFormEh::tbtScaleClick);
  tbtPrevPage = AddButton(&TPreviewFormEh::tbtPrevPageClick);
  tbtNextPage = AddButton(&TPreviewFormEh::tbtNextPageClick);
  tbStop = AddButton(&TPreviewFormEh::tbStopClick);
  tbClose = AddButton(&TPreviewFormEh::tbCloseClick);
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
    item->SetTag(i);
    item->OnClick = TNotifyEvent(this, &TPreviewFormEh::ScaleItemClick);
    pmnScale->GetItems()->Add(item);
    ScaleItems[i] = item;
  }
  ScaleItems[9]->SetChecked(true);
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

void TPreviewFormEh::PreviewChanged(TObject* /*sender*/) {
  TPrinterPreview* printer = PreviewEh1->GetPrinter();
  const bool recording = printer && printer->GetPrinting();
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
  try {
    if (pressedButton_ == tbtPrevPage)
      tbtPrevPageClick(nullptr);
    else
      tbtNextPageClick(nullptr);
  } catch (...) {
    Timer1->SetEnabled(false);
    throw;
  }
}

// Stop keeps what may be intended: it only asks the drawing code to end.
void TPreviewFormEh::tbStopClick(TObject* /*sender*/) { PreviewEh1->GetPrinter()->Abort(); }

void TPreviewFormEh::tbCloseClick(TObject* /*sender*/) { Close(); }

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

void TPreviewFormEh::FormCloseQuery(TObject* /*sender*/, bool& canClose) {
  if (!PreviewEh1->GetPrinter()->GetPrinting()) return;
  PreviewEh1->GetPrinter()->Abort();
  needClose_ = true;
  canClose = false;
}

TPreviewFormEh* PreviewFormEh() {
  static TPreviewFormEh* form = new TPreviewFormEh(Application);
  return form;
}

TPrinterPreview* PrinterPreview() { return PreviewFormEh()->GetPreviewBox()->GetPrinter(); }
