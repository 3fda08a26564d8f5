// The page-setup dialog "Параметры страницы" of the grid print services: orientation, scale or fit
// to pages, the six margins in the user's units, and the page header and footer as rich texts with
// buttons for the font and the macros. Values are checked before any of them is written back.
#pragma once

#include "gridlib/editors/DBCtrlsEh.h"
#include "gridlib/editors/DBRichEditEh.h"
#include "gridlib/exchange/PrintServiceEh.h"
#include "platform/controls/Buttons.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"

class TfSpreadGridsPrintPageSetupDialogEh : public TForm {
  KIV_CLASS(TfSpreadGridsPrintPageSetupDialogEh, TForm)
 public:
  explicit TfSpreadGridsPrintPageSetupDialogEh(TComponent* owner);

  // Texts from the language constants: at creation and after a settings change.
  virtual void UpdateLanguageTexts();
  void WndProc(TMessage& message) override;
  void LoadFrom(TBaseGridPrintServiceEh* service);
  // Empty when every value is in range; else the Russian text naming the first bad one.
  String CheckValues(TWinControl** badControl = nullptr);
  // Writes every value; call after CheckValues answered empty.
  void ApplyTo(TBaseGridPrintServiceEh* service);
  // The insert buttons and the font button act on this rich edit (the last one used).
  void InsertMacro(const String& macro);
  // A click on a page picture checks its orientation.
  void Image1Click(TObject* sender);
  void Image2Click(TObject* sender);

  TPageControl* pcPageSetup = nullptr;
  TTabSheet *tsPage = nullptr, *tsMargins = nullptr, *tsHeaderFooter = nullptr;
  TLabel *Label1 = nullptr, *Label2 = nullptr, *Label6 = nullptr, *Label7 = nullptr;
  TRadioButton *rbPortrait = nullptr, *rbLandscape = nullptr, *rdAdjust = nullptr, *rbFit = nullptr;
  TImage *Image1 = nullptr, *Image2 = nullptr;
  // The rules beside the headings.
  TBevel *Bevel1 = nullptr, *Bevel2 = nullptr, *Bevel3 = nullptr, *Bevel4 = nullptr;
  // The width of each scaling radio button beyond its caption, as laid out: the rows keep it when the
  // captions change language.
  Integer rdAdjustCaptionDelta = 0;
  Integer rbFitCaptionDelta = 0;
  TDBNumberEditEh *neScale = nullptr, *neFitToWide = nullptr, *neFitToTall = nullptr;
  TLabel *lPerNormalSize = nullptr, *lPagesWideBy = nullptr, *lTall = nullptr;
  TDBNumberEditEh *neTopMargin = nullptr, *neHeader = nullptr, *neLeftMargin = nullptr,
                  *neRightMargin = nullptr, *neBottomMargin = nullptr, *neFooter = nullptr;
  TLabel *lTop = nullptr, *lHeader = nullptr, *lLeft = nullptr, *lRight = nullptr, *lBottom = nullptr,
         *lFooter = nullptr;
  TSpeedButton *spFont = nullptr, *spInsertPageNo = nullptr, *spInsertPages = nullptr,
               *spInsertDate = nullptr, *spInsertShortDate = nullptr, *spInsertLongDate = nullptr,
               *spInsertTime = nullptr;
  TDBRichEditEh *reHeaderLeft = nullptr, *reHeaderCenter = nullptr, *reHeaderRight = nullptr,
                *reFooterLeft = nullptr, *reFooterCenter = nullptr, *reFooterRight = nullptr;
  TLabel* reLabels[6] = {};
  TButton *bOk = nullptr, *bCancel = nullptr;

 private:
  TDBRichEditEh* ActiveRichEdit();
  void OkClick(TObject* sender);
  void FontClick(TObject* sender);
  void RichEditEnter(TObject* sender);
  void FormCreate();
  TDBRichEditEh* lastRichEdit_ = nullptr;
};
