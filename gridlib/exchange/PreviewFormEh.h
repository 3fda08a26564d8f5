// The grid library's print-preview window: a tool bar (print, printer setup, scale, pages, stop,
// close), the page view and a status line "Страница %d из %d". One window serves the process; it
// follows a recording page by page and closes only once the recording has ended. Dragging the
// splitter under the tool bar switches its buttons between captions, pictures, and both.
#pragma once

#include "gridlib/base/LanguageResManEh.h"
#include "gridlib/exchange/PrintPreviewEh.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Menus.h"
#include "platform/graphics/ImageList.h"

class TPreviewFormEh : public TForm, public ILanguageResourceLoadNotificationConsumer {
  KIV_CLASS(TPreviewFormEh, TForm)
 public:
  explicit TPreviewFormEh(TComponent* owner);
  ~TPreviewFormEh() override;

  // Texts from the language constants: at creation, on a language reload and on a settings change.
  virtual void UpdateLanguageTexts();
  void ResourceLanguageChanged() override { UpdateLanguageTexts(); }
  void WndProc(TMessage& message) override;

  TPreviewBox* GetPreviewBox() const { return PreviewEh1; }
  TToolButton* tbtPrint = nullptr;
  TToolButton* tbtPrinterSetupDialog = nullptr;
  TToolButton* tbtScale = nullptr;
  TToolButton* tbtPrevPage = nullptr;
  TToolButton* tbtNextPage = nullptr;
  TToolButton* tbStop = nullptr;
  TToolButton* tbClose = nullptr;
  TToolBar* tbrMain = nullptr;
  TSplitter* Splitter = nullptr;
  // The tool buttons' 32 x 32 pictures, by the buttons' image indexes.
  TImageList* imlMain = nullptr;
  TStatusBar* stbMain = nullptr;
  TPopupMenu* pmnScale = nullptr;
  TMenuItem* ScaleItems[10] = {};
  TTimer* Timer1 = nullptr;
  TPreviewBox* PreviewEh1 = nullptr;
  bool GetNeedClose() const { return needClose_; }

  // The commands, as the buttons, the menu and the keys run them.
  void tbtPrintDialogClick(TObject* sender);
  void tbtPrinterSetupDialogClick(TObject* sender);
  void tbtScaleClick(TObject* sender);
  void ScaleItemClick(TObject* sender);
  void tbtPrevPageClick(TObject* sender);
  void tbtNextPageClick(TObject* sender);
  void tbStopClick(TObject* sender);
  void tbCloseClick(TObject* sender);
  // The splitter's check of a new tool-bar height: past fixed heights it switches the buttons'
  // look; the tool bar then takes the height of its buttons whatever the drag proposed.
  void SplitterCanResize(TObject* sender, Integer& newSize, bool& accept);

 private:
  TToolButton* AddButton(void (TPreviewFormEh::*click)(TObject*));
  void PageButtonMouseDown(TObject* sender, TMouseButton button, TShiftState shift, Integer x, Integer y);
  void PageButtonMouseUp(TObject* sender, TMouseButton button, TShiftState shift, Integer x, Integer y);
  void TimerTick(TObject* sender);
  void PreviewOpen(TObject* sender);
  void PreviewChanged(TObject* sender);
  void FormKeyDown(TObject* sender, Word& key, TShiftState shift);
  void FormCloseQuery(TObject* sender, bool& canClose);
  // Images only: 38 x 39 buttons without captions.
  void ShowImagesOnly();
  void FitToolBar();
  TToolButton* pressedButton_ = nullptr;
  bool needClose_ = false;
};

// The process-wide preview window, made on first use, and its recording printer.
TPreviewFormEh* PreviewFormEh();
TPrinterPreview* PrinterPreview();
