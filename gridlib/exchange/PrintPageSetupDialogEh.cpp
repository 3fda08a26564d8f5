// The page-setup dialog of the grid print services.
#include "gridlib/exchange/PrintPageSetupDialogEh.h"

#include <algorithm>
#include <cmath>

#include "gridlib/base/GridLibLangConsts.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/Messages.h"
#include "platform/rtl/FloatFormat.h"

namespace {

// Makes a control owned by owner, which frees it, and shown inside parent; the two differ for
// controls on tab sheets and panels. Positions count from the parent's corner.
template <class T>
T* PlaceEh(TComponent* owner, TWinControl* parent, Integer left, Integer top, Integer width, Integer height) {
  auto* control = new T(owner);
  control->SetParent(parent);
  control->SetBounds(left, top, width, height);
  return control;
}

TDBNumberEditEh* NumberEditEh(TComponent* owner, TWinControl* parent, Integer left, Integer top,
                              Integer decimals) {
  auto* edit = PlaceEh<TDBNumberEditEh>(owner, parent, left, top, 70, 21);
  edit->SetDecimalPlaces(decimals);
  return edit;
}

// A sheet of paper with lines of text, upright or lying, for the orientation pictures.
void DrawPageEh(TImage* image, bool landscape) {
  TCanvas* canvas = image->GetCanvas();
  const Integer w = image->GetWidth(), h = image->GetHeight();
  canvas->GetBrush()->SetColor(clBtnFace);
  canvas->FillRect(TRect(0, 0, w, h));
  // The page is 28 by 36 pixels, turned for landscape, and centred. In a 40 x 40 image the lying
  // page covers (2, 6) to (38, 34), with text lines at y = 11, 15, 19, 23 and 27; the loop ends
  // before 30.
  const Integer pw = landscape ? 36 : 28, ph = landscape ? 28 : 36;
  const TRect page((w - pw) / 2, (h - ph) / 2, (w - pw) / 2 + pw, (h - ph) / 2 + ph);
  canvas->GetBrush()->SetColor(clWhite);
  canvas->GetPen()->SetColor(clBlack);
  canvas->Rectangle(page);
  canvas->GetPen()->SetColor(clGray);
  for (Integer y = page.Top + 5; y < page.Bottom - 4; y += 4) {
    canvas->MoveTo(page.Left + 4, y);
    canvas->LineTo(page.Right - 4, y);
  }
}

// A heading's rule: from behind the caption to the right edge of its page.
TBevel* RuleEh(TComponent* owner, TWinControl* parent, Integer top) {
  auto* bevel = PlaceEh<TBevel>(owner, parent, 8, top + 7, 600, 2);
  bevel->SetShape(bsTopLine);
  return bevel;
}

// The width of a caption in the form's font, measured off screen: the form may not be shown yet.
Integer CaptionWidthEh(TForm* form, const String& caption) {
  TBitmap bitmap;
  bitmap.GetCanvas()->GetFont()->Assign(form->GetFont());
  return bitmap.GetCanvas()->TextWidth(caption);
}

// The pages are not laid out before the form shows: the rule ends short of the page control's edge.
void PlaceRuleEh(TForm* form, TPageControl* pages, TBevel* bevel, TLabel* heading) {
  // With a heading at 8 and a caption 70 pixels wide, the rule starts at 86 and, in a page control
  // of 620, ends at 604, so it is 518 long. A caption too long for the page gives a width of 0
  // instead of a negative one.
  const Integer left = heading->GetLeft() + CaptionWidthEh(form, heading->GetCaption()) + 8;
  const Integer right = pages->GetWidth() - 16;
  bevel->SetBounds(left, bevel->GetTop(), std::max<Integer>(right - left, 0), bevel->GetHeight());
}

// One number field with its allowed range, both ends included, and the words that open the message
// about it. CheckValues builds a table of these.
struct TPageSetupRangeEh {
  TDBNumberEditEh* edit;
  const Char* what;
  double min, max;
};

}  // namespace

// Builds the dialog in code: three tab sheets, their controls, the two buttons, and last
// FormCreate, which measures and captions controls and so needs them to exist.
// ExecutePrintPageSetupDialog then drives it: LoadFrom copies the service's settings into the
// controls, OkClick closes with mrOk when CheckValues finds nothing wrong, and ApplyTo writes the
// controls back. The service itself is not touched while the dialog is open.
TfSpreadGridsPrintPageSetupDialogEh::TfSpreadGridsPrintPageSetupDialogEh(TComponent* owner)
    : TForm(owner, 0) {
  SetName(u"fSpreadGridsPrintPageSetupDialogEh");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(636);
  SetClientHeight(380);
  // The font is set before anything is measured: CaptionWidthEh copies it, and the widths taken in
  // FormCreate would be wrong under another font.
  GetFont()->SetName(u"Tahoma");
  GetFont()->SetSize(8);
  pcPageSetup = PlaceEh<TPageControl>(this, this, 8, 8, 620, 324);
  tsPage = new TTabSheet(this);
  tsPage->SetPageControl(pcPageSetup);
  tsMargins = new TTabSheet(this);
  tsMargins->SetPageControl(pcPageSetup);
  tsHeaderFooter = new TTabSheet(this);
  tsHeaderFooter->SetPageControl(pcPageSetup);

  // Page: orientation and scaling, each a group of its own radio buttons.
  Label1 = PlaceEh<TLabel>(this, tsPage, 8, 8, 200, 16);
  Bevel1 = RuleEh(this, tsPage, 8);
  // Radio buttons under one parent switch each other off, so each pair sits on a borderless panel
  // of its own; side by side on the sheet, choosing landscape would clear the scaling choice.
  auto* orientation = PlaceEh<TPanel>(this, tsPage, 8, 28, 560, 48);
  orientation->SetBevelOuter(bvNone);
  Image1 = PlaceEh<TImage>(this, orientation, 16, 4, 40, 40);
  Image1->OnClick = TNotifyEvent(this, &TfSpreadGridsPrintPageSetupDialogEh::Image1Click);
  DrawPageEh(Image1, false);
  rbPortrait = PlaceEh<TRadioButton>(this, orientation, 64, 14, 140, 21);
  Image2 = PlaceEh<TImage>(this, orientation, 220, 4, 40, 40);
  Image2->OnClick = TNotifyEvent(this, &TfSpreadGridsPrintPageSetupDialogEh::Image2Click);
  DrawPageEh(Image2, true);
  rbLandscape = PlaceEh<TRadioButton>(this, orientation, 268, 14, 140, 21);
  Label2 = PlaceEh<TLabel>(this, tsPage, 8, 84, 200, 16);
  Bevel2 = RuleEh(this, tsPage, 84);
  auto* scaling = PlaceEh<TPanel>(this, tsPage, 8, 104, 600, 80);
  scaling->SetBevelOuter(bvNone);
  rdAdjust = PlaceEh<TRadioButton>(this, scaling, 16, 8, 110, 21);
  neScale = NumberEditEh(this, scaling, 130, 8, 0);
  lPerNormalSize = PlaceEh<TLabel>(this, scaling, 214, 11, 200, 16);
  rbFit = PlaceEh<TRadioButton>(this, scaling, 16, 44, 190, 21);
  neFitToWide = NumberEditEh(this, scaling, 210, 44, 0);
  lPagesWideBy = PlaceEh<TLabel>(this, scaling, 294, 47, 90, 16);
  neFitToTall = NumberEditEh(this, scaling, 390, 44, 0);
  lTall = PlaceEh<TLabel>(this, scaling, 474, 47, 80, 16);

  // Margins.
  lTop = PlaceEh<TLabel>(this, tsMargins, 200, 16, 120, 16);
  neTopMargin = NumberEditEh(this, tsMargins, 200, 34, 1);
  lHeader = PlaceEh<TLabel>(this, tsMargins, 360, 16, 150, 16);
  neHeader = NumberEditEh(this, tsMargins, 360, 34, 1);
  lLeft = PlaceEh<TLabel>(this, tsMargins, 40, 110, 120, 16);
  neLeftMargin = NumberEditEh(this, tsMargins, 40, 128, 1);
  lRight = PlaceEh<TLabel>(this, tsMargins, 360, 110, 120, 16);
  neRightMargin = NumberEditEh(this, tsMargins, 360, 128, 1);
  lBottom = PlaceEh<TLabel>(this, tsMargins, 200, 204, 120, 16);
  neBottomMargin = NumberEditEh(this, tsMargins, 200, 222, 1);
  lFooter = PlaceEh<TLabel>(this, tsMargins, 360, 204, 150, 16);
  neFooter = NumberEditEh(this, tsMargins, 360, 222, 1);

  // Header and footer: the macro buttons, then three rich edits for each.
  TSpeedButton** buttons[] = {&spFont,       &spInsertPageNo,    &spInsertPages,
                              &spInsertDate, &spInsertShortDate, &spInsertLongDate,
                              &spInsertTime};
  for (size_t i = 0; i < std::size(buttons); ++i) {
    *buttons[i] = PlaceEh<TSpeedButton>(this, tsHeaderFooter, 8 + static_cast<Integer>(i) * 36, 4, 32, 32);
    (*buttons[i])->SetShowHint(true);
  }
  spFont->OnClick = TNotifyEvent(this, &TfSpreadGridsPrintPageSetupDialogEh::FontClick);
  const std::pair<TSpeedButton*, const Char*> macros[] = {
      {spInsertPageNo, u"&[Page]"},         {spInsertPages, u"&[Pages]"},       {spInsertDate, u"&[Date]"},
      {spInsertShortDate, u"&[ShortDate]"}, {spInsertLongDate, u"&[LongDate]"}, {spInsertTime, u"&[Time]"}};
  for (const auto& [button, macro] : macros) {
    // The handler holds its own copy of the text, because it runs on a click long after this
    // loop's variables are gone.
    const String text = macro;
    button->OnClick = [this, text](TObject*) { InsertMacro(text); };
  }
  Label6 = PlaceEh<TLabel>(this, tsHeaderFooter, 8, 42, 200, 16);
  Bevel3 = RuleEh(this, tsHeaderFooter, 42);
  Label7 = PlaceEh<TLabel>(this, tsHeaderFooter, 8, 170, 200, 16);
  Bevel4 = RuleEh(this, tsHeaderFooter, 170);
  TDBRichEditEh** edits[] = {&reHeaderLeft, &reHeaderCenter, &reHeaderRight,
                             &reFooterLeft, &reFooterCenter, &reFooterRight};
  // Columns are i % 3 and rows i < 3, header above footer. The fifth edit, i = 4, is the footer's
  // middle one: left 208, top 206, its label at 190. UpdateLanguageTexts and LoadFrom count on the
  // same order of left, centre, right for labels and alignments.
  for (Integer i = 0; i < 6; ++i) {
    const Integer left = 8 + (i % 3) * 200, top = i < 3 ? 78 : 206;
    reLabels[i] = PlaceEh<TLabel>(this, tsHeaderFooter, left, top - 16, 185, 16);
    *edits[i] = PlaceEh<TDBRichEditEh>(this, tsHeaderFooter, left, top, 185, 65);
    (*edits[i])->OnEnter = TNotifyEvent(this, &TfSpreadGridsPrintPageSetupDialogEh::RichEditEnter);
  }

  bOk = PlaceEh<TButton>(this, this, 460, 344, 80, 25);
  bOk->SetDefault(true);
  // OK carries no modal result of its own, unlike Cancel below: OkClick sets it after the check,
  // so a wrong value keeps the dialog open.
  bOk->OnClick = TNotifyEvent(this, &TfSpreadGridsPrintPageSetupDialogEh::OkClick);
  bCancel = PlaceEh<TButton>(this, this, 548, 344, 80, 25);
  bCancel->SetCancel(true);
  bCancel->SetModalResult(mrCancel);
  pcPageSetup->SetActivePage(tsPage);
  FormCreate();
}

void TfSpreadGridsPrintPageSetupDialogEh::FormCreate() {
  // The radio buttons were laid out for captions of the designed language: what lies beyond the
  // caption stays when the captions change.
  rdAdjust->SetCaption(GetGridLibLanguageConsts()->GetPrintPageSetupDialog_AdjustTo());
  rbFit->SetCaption(GetGridLibLanguageConsts()->GetPrintPageSetupDialog_FitTo());
  // What a radio button needs beyond its text, such as the round mark, is taken as the designed
  // width less the caption's. At 110 wide with a caption of 60 the delta is 50, and a later
  // caption of 80 gives a width of 130. Both captions must be set before, and UpdateLanguageTexts,
  // which uses the deltas, called after.
  rdAdjustCaptionDelta = rdAdjust->GetWidth() - CaptionWidthEh(this, rdAdjust->GetCaption());
  rbFitCaptionDelta = rbFit->GetWidth() - CaptionWidthEh(this, rbFit->GetCaption());
  UpdateLanguageTexts();
}

void TfSpreadGridsPrintPageSetupDialogEh::Image1Click(TObject* /*sender*/) { rbPortrait->SetChecked(true); }

void TfSpreadGridsPrintPageSetupDialogEh::Image2Click(TObject* /*sender*/) { rbLandscape->SetChecked(true); }

// Sets captions and hints first and then repositions what depends on their widths, so WndProc can
// run it again when settings change. The deltas from FormCreate have to be known by then.
void TfSpreadGridsPrintPageSetupDialogEh::UpdateLanguageTexts() {
  TGridLibLanguageConsts* t = GetGridLibLanguageConsts();
  SetCaption(t->GetPrintPageSetupDialog_Caption());
  bOk->SetCaption(t->GetOKButtonEh());
  bCancel->SetCaption(t->GetCancelButtonEh());
  tsPage->SetCaption(t->GetPrintPageSetupDialog_Page());
  tsMargins->SetCaption(t->GetPrintPageSetupDialog_Margins());
  tsHeaderFooter->SetCaption(t->GetPrintPageSetupDialog_HeaderFooter());
  Label1->SetCaption(t->GetPrintPageSetupDialog_Orientation());
  rbPortrait->SetCaption(t->GetPrintPageSetupDialog_Portrait());
  rbLandscape->SetCaption(t->GetPrintPageSetupDialog_Landscape());
  Label2->SetCaption(t->GetPrintPageSetupDialog_Scaling());
  rdAdjust->SetCaption(t->GetPrintPageSetupDialog_AdjustTo());
  lPerNormalSize->SetCaption(t->GetPrintPageSetupDialog_PrNormalSize());
  rbFit->SetCaption(t->GetPrintPageSetupDialog_FitTo());
  lPagesWideBy->SetCaption(t->GetPrintPageSetupDialog_PageWideBy());
  lTall->SetCaption(t->GetPrintPageSetupDialog_tall());
  lTop->SetCaption(t->GetPrintPageSetupDialog_Top());
  lHeader->SetCaption(t->GetPrintPageSetupDialog_Header());
  lLeft->SetCaption(t->GetPrintPageSetupDialog_Left());
  lRight->SetCaption(t->GetPrintPageSetupDialog_Right());
  lBottom->SetCaption(t->GetPrintPageSetupDialog_Bottom());
  lFooter->SetCaption(t->GetPrintPageSetupDialog_Footer());
  spFont->SetCaption(t->GetPrintPageSetupDialog_FontAbr());
  spFont->SetHint(t->GetPrintPageSetupDialog_ChangeFont());
  spInsertPageNo->SetCaption(t->GetPrintPageSetupDialog_InsertPageNo_Abr());
  spInsertPageNo->SetHint(t->GetPrintPageSetupDialog_InsertPageNo_Hint());
  spInsertPages->SetCaption(t->GetPrintPageSetupDialog_InsertPages_Abr());
  spInsertPages->SetHint(t->GetPrintPageSetupDialog_InsertPages_Hint());
  spInsertDate->SetCaption(t->GetPrintPageSetupDialog_InsertDate_Abr());
  spInsertDate->SetHint(t->GetPrintPageSetupDialog_InsertDate_Hint());
  spInsertShortDate->SetCaption(t->GetPrintPageSetupDialog_InsertShortDate_Abr());
  spInsertShortDate->SetHint(t->GetPrintPageSetupDialog_InsertShortDate_Hint());
  spInsertLongDate->SetCaption(t->GetPrintPageSetupDialog_InsertLongDate_Abr());
  spInsertLongDate->SetHint(t->GetPrintPageSetupDialog_InsertLongDate_Hint());
  spInsertTime->SetCaption(t->GetPrintPageSetupDialog_InsertTime_Abr());
  spInsertTime->SetHint(t->GetPrintPageSetupDialog_InsertTime_Hint());
  Label6->SetCaption(t->GetPrintPageSetupDialog_PageHeader());
  Label7->SetCaption(t->GetPrintPageSetupDialog_PageFooter());
  const String places[3] = {t->GetPrintPageSetupDialog_Left(), t->GetPrintPageSetupDialog_Center(),
                            t->GetPrintPageSetupDialog_Right()};
  for (Integer i = 0; i < 6; ++i) reLabels[i]->SetCaption(places[i % 3]);
  PlaceRuleEh(this, pcPageSetup, Bevel1, Label1);
  PlaceRuleEh(this, pcPageSetup, Bevel2, Label2);
  PlaceRuleEh(this, pcPageSetup, Bevel3, Label6);
  PlaceRuleEh(this, pcPageSetup, Bevel4, Label7);
  // The scaling rows follow the captions' widths.
  const Integer adjust = CaptionWidthEh(this, rdAdjust->GetCaption());
  // Controls in a row start from where the one before them ends. With an adjusted width of 130 the
  // scale field moves to 16 + 130 = 146, and the label after it to 146 + 70 + 14 = 230. The order
  // of these lines matters, as later ones read positions set by earlier ones.
  rdAdjust->SetWidth(adjust + rdAdjustCaptionDelta);
  neScale->SetLeft(rdAdjust->GetLeft() + adjust + rdAdjustCaptionDelta);
  lPerNormalSize->SetLeft(neScale->GetLeft() + neScale->GetWidth() + 14);
  rbFit->SetWidth(CaptionWidthEh(this, rbFit->GetCaption()) + rbFitCaptionDelta);
  neFitToWide->SetLeft(rbFit->GetLeft() + rbFit->GetWidth());
  lPagesWideBy->SetLeft(neFitToWide->GetLeft() + neFitToWide->GetWidth() + 14);
  neFitToTall->SetLeft(lPagesWideBy->GetLeft() + lPagesWideBy->GetWidth() + 14);
  lTall->SetLeft(neFitToTall->GetLeft() + neFitToTall->GetWidth() + 14);
}

void TfSpreadGridsPrintPageSetupDialogEh::WndProc(TMessage& message) {
  TForm::WndProc(message);
  if (message.Msg == WM_WININICHANGE) UpdateLanguageTexts();
}

// Fills the controls from the service without changing it. The fields of both scaling modes are
// loaded whichever mode is on, because CheckValues tests both and ApplyTo writes both back.
void TfSpreadGridsPrintPageSetupDialogEh::LoadFrom(TBaseGridPrintServiceEh* service) {
  (service->GetOrientation() == poLandscape ? rbLandscape : rbPortrait)->SetChecked(true);
  (service->GetScalingMode() == smFitToPagesEh ? rbFit : rdAdjust)->SetChecked(true);
  neScale->SetValue(service->GetScale());
  neFitToWide->SetValue(service->GetFitToPagesWide());
  neFitToTall->SetValue(service->GetFitToPagesTall());
  TPageMarginsEh* m = service->GetPageMargins();
  // Margins are rounded to the one decimal the fields are set to, so a field holds the value it
  // shows: 2.54 becomes 25.4, then 25, then 2.5.
  auto oneDecimal = [](Currency v) { return std::round(v.ToDouble() * 10) / 10; };
  neLeftMargin->SetValue(oneDecimal(m->GetCurRegionalMetricLeft()));
  neTopMargin->SetValue(oneDecimal(m->GetCurRegionalMetricTop()));
  neRightMargin->SetValue(oneDecimal(m->GetCurRegionalMetricRight()));
  neBottomMargin->SetValue(oneDecimal(m->GetCurRegionalMetricBottom()));
  neHeader->SetValue(oneDecimal(m->GetCurRegionalMetricHeader()));
  neFooter->SetValue(oneDecimal(m->GetCurRegionalMetricFooter()));
  const std::pair<TDBRichEditEh*, String> texts[] = {
      {reHeaderLeft, service->GetPageHeader()->GetLeftText()},
      {reHeaderCenter, service->GetPageHeader()->GetCenterText()},
      {reHeaderRight, service->GetPageHeader()->GetRightText()},
      {reFooterLeft, service->GetPageFooter()->GetLeftText()},
      {reFooterCenter, service->GetPageFooter()->GetCenterText()},
      {reFooterRight, service->GetPageFooter()->GetRightText()}};
  const TAlignment aligns[3] = {taLeftJustify, taCenter, taRightJustify};
  for (Integer i = 0; i < 6; ++i) {
    LoadRichTextEh(texts[i].first, texts[i].second);
    // Alignment works on the selected paragraphs, so the whole text is selected first. Dropping
    // the selection afterwards matters: the user's first key would otherwise replace the text.
    texts[i].first->SelectAll();
    texts[i].first->GetParagraph()->SetAlignment(aligns[i % 3]);
    texts[i].first->SetSelLength(0);
  }
}

// Nothing is written while one value is missing or out of range.
String TfSpreadGridsPrintPageSetupDialogEh::CheckValues(TWinControl** badControl) {
  // The margin limits are in the locale's own measure, the same one the CurRegionalMetric values
  // use: up to 50 where it is metric, up to 20 elsewhere.
  const bool metric = IsMetricLocaleEh();
  const double maxMargin = metric ? 50 : 20;
  const TPageSetupRangeEh ranges[] = {
      {neScale, u"Масштаб", 1, 1000},
      {neFitToWide, u"Число страниц в ширину", 1, 1000},
      {neFitToTall, u"Число страниц в высоту", 1, 1000},
      {neTopMargin, u"Верхнее поле", 0, maxMargin},
      {neHeader, u"Отступ верхнего колонтитула", 0, maxMargin},
      {neLeftMargin, u"Левое поле", 0, maxMargin},
      {neRightMargin, u"Правое поле", 0, maxMargin},
      {neBottomMargin, u"Нижнее поле", 0, maxMargin},
      {neFooter, u"Отступ нижнего колонтитула", 0, maxMargin},
  };
  // Stops at the first field that fails, so the table's order decides which message comes up. The
  // result is an empty string when the values pass; badControl may be null when the caller has no
  // use for the field.
  for (const TPageSetupRangeEh& r : ranges) {
    const Variant v = r.edit->GetValue();
    String problem;
    if (VarIsNull(v) || VarIsEmpty(v)) {
      problem = String(r.what) + u": значение не указано.";
    } else {
      const double d = v.AsDouble();
      if (d < r.min || d > r.max)
        problem =
            String(r.what) + u" должно быть от " + FloatToStr(r.min) + u" до " + FloatToStr(r.max) + u".";
    }
    if (!problem.empty()) {
      if (badControl) *badControl = r.edit;
      return problem;
    }
  }
  return String();
}

// Expects values that CheckValues has passed, since the fields are read as numbers without a test
// for empty ones. It copies the whole dialog, both scaling modes included, into the service.
void TfSpreadGridsPrintPageSetupDialogEh::ApplyTo(TBaseGridPrintServiceEh* service) {
  service->SetOrientation(rbPortrait->GetChecked() ? poPortrait : poLandscape);
  service->SetScalingMode(rdAdjust->GetChecked() ? smAdjustToScaleEh : smFitToPagesEh);
  auto whole = [](TDBNumberEditEh* e) { return static_cast<Integer>(std::lround(e->GetValue().AsDouble())); };
  auto length = [](TDBNumberEditEh* e) { return Currency(e->GetValue().AsDouble()); };
  service->SetScale(whole(neScale));
  service->SetFitToPagesWide(whole(neFitToWide));
  service->SetFitToPagesTall(whole(neFitToTall));
  TPageMarginsEh* m = service->GetPageMargins();
  m->SetCurRegionalMetricLeft(length(neLeftMargin));
  m->SetCurRegionalMetricTop(length(neTopMargin));
  m->SetCurRegionalMetricRight(length(neRightMargin));
  m->SetCurRegionalMetricBottom(length(neBottomMargin));
  m->SetCurRegionalMetricHeader(length(neHeader));
  m->SetCurRegionalMetricFooter(length(neFooter));
  // An edit without text stores an empty string and not the rich-text form of nothing, so an
  // unused header part stays empty in the service.
  auto rich = [](TDBRichEditEh* e) { return e->GetText().empty() ? String() : RichTextOfEh(e); };
  service->GetPageHeader()->SetLeftText(rich(reHeaderLeft));
  service->GetPageHeader()->SetCenterText(rich(reHeaderCenter));
  service->GetPageHeader()->SetRightText(rich(reHeaderRight));
  service->GetPageFooter()->SetLeftText(rich(reFooterLeft));
  service->GetPageFooter()->SetCenterText(rich(reFooterCenter));
  service->GetPageFooter()->SetRightText(rich(reFooterRight));
}

void TfSpreadGridsPrintPageSetupDialogEh::OkClick(TObject* /*sender*/) {
  TWinControl* bad = nullptr;
  const String problem = CheckValues(&bad);
  if (problem.empty()) {
    SetModalResult(mrOk);
    return;
  }
  MessageDlg(problem, mtError, TMsgDlgButtons{mbOK}, 0);
  if (bad) {
    // The sheet is brought up before SetFocus, as a field on a hidden sheet can't take the focus.
    // The scaling fields have a panel as parent and not tsPage, so the test asks for tsMargins and
    // treats anything else as the first sheet; header and footer edits are not checked and can't
    // get here.
    pcPageSetup->SetActivePage(bad->GetParent() == tsMargins ? tsMargins : tsPage);
    if (bad->CanFocus()) bad->SetFocus();
  }
}

void TfSpreadGridsPrintPageSetupDialogEh::RichEditEnter(TObject* sender) {
  lastRichEdit_ = dynamic_cast<TDBRichEditEh*>(sender);
}

// The speed buttons take no focus: the active control is still the rich edit last used.
TDBRichEditEh* TfSpreadGridsPrintPageSetupDialogEh::ActiveRichEdit() {
  // A rich edit with the focus wins. With no active control the last one entered is used, or null
  // if none has been; when some other control has the focus the result is null, and the macro and
  // font buttons do nothing.
  auto* active = dynamic_cast<TDBRichEditEh*>(GetActiveControl());
  if (active) return active;
  return GetActiveControl() == nullptr ? lastRichEdit_ : nullptr;
}

void TfSpreadGridsPrintPageSetupDialogEh::InsertMacro(const String& macro) {
  if (TDBRichEditEh* edit = ActiveRichEdit()) edit->SetSelText(macro);
}

void TfSpreadGridsPrintPageSetupDialogEh::FontClick(TObject* /*sender*/) {
  TDBRichEditEh* edit = ActiveRichEdit();
  if (!edit) return;
  TFontDialog dialog(this);
  // The dialog opens with the font of the selected text, and a cancelled dialog leaves that text
  // as it was.
  dialog.GetFont()->Assign(edit->GetSelAttributes());
  if (dialog.Execute()) edit->GetSelAttributes()->Assign(dialog.GetFont());
}

// Returns true when the settings were written to the service; on false the service is as it was.
// The form is owned by Application and by the unique_ptr: the pointer deletes it on each way out,
// and a component that is deleted takes itself off its owner's list, so it is not freed twice.
bool ExecutePrintPageSetupDialog(TBaseGridPrintServiceEh* service) {
  auto* form = new TfSpreadGridsPrintPageSetupDialogEh(Application);
  std::unique_ptr<TfSpreadGridsPrintPageSetupDialogEh> owned(form);
  form->pcPageSetup->SetActivePage(form->tsPage);
  form->LoadFrom(service);
  if (form->ShowModal() != mrOk) return false;
  // Checked once more: a modal result set from outside the OK button must not half-apply either.
  if (!form->CheckValues().empty()) return false;
  form->ApplyTo(service);
  return true;
}
