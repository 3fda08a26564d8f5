// The rich-text control: formatted text laid out by a rich edit into the control's box on the page,
// stretching its band step by step and going on in the next column or page where it stopped.
#pragma once

#include <memory>

#include "platform/controls/RichEdit.h"
#include "reportlib/engine/QRPrintable.h"

// The rich edit that holds the control's content.
class TQRRichEdit : public TCustomRichEdit {
  KIV_CLASS(TQRRichEdit, TCustomRichEdit)
 public:
  explicit TQRRichEdit(TComponent* owner) : TCustomRichEdit(owner) {}
};

class TQRCustomRichText : public TQRPrintable {
  KIV_CLASS(TQRCustomRichText, TQRPrintable)
 public:
  static void Published(TPropBuilder<TQRCustomRichText>& p);
  explicit TQRCustomRichText(TComponent* owner);
  ~TQRCustomRichText() override;

  TQRRichEdit* GetRichEdit() const { return richEdit_.get(); }
  // When set, its content is printed instead of the own rich edit's.
  TCustomRichEdit* GetParentRichEdit() const { return parentRichEdit_; }
  void SetParentRichEdit(TCustomRichEdit* value) { parentRichEdit_ = value; }
  bool GetAutoStretch() const { return autoStretch_; }
  void SetAutoStretch(bool value) { autoStretch_ = value; }
  bool GetHiresExport() const { return hiresExport_; }
  void SetHiresExport(bool value) { hiresExport_ = value; }
  // The band's growth step, 0.1 mm.
  Integer GetYIncrement() const { return yIncrement_; }
  void SetYIncrement(Integer value) { yIncrement_ = value; }
  void SetAlignment(TAlignment value) override;
  TColor GetRichColor() const { return richEdit_->GetColor(); }
  void SetRichColor(TColor value) { richEdit_->SetColor(value); }
  TFont* GetRichFont() const { return richEdit_->GetFont(); }
  void SetRichFont(TFont* value) { richEdit_->GetFont()->Assign(value); }
  // One flag for every rich-text control of the process.
  static bool GetSharedTransparent();
  static void SetSharedTransparent(bool value);
  // The first character not printed yet.
  Integer GetLastChar() const { return lastChar_; }

  void Prepare() override;
  void Unprepare() override;
  void Print(Integer OfsX, Integer OfsY) override;
  // The height the whole text needs in the control's width, screen pixels.
  void GetExpandedHeight(Extended& newheight) override;
  bool Stretches() const override { return autoStretch_; }
  void SetBounds(Integer left, Integer top, Integer width, Integer height) override;

 private:
  // The rich edit to lay out: the own or the parent one, or a copy made for a run off the main
  // thread, which must not touch the window's document.
  TCustomRichEdit* Source() const;
  void ExportRange(TQRExportFilter* filter, TQRPrinter* printer, const TRect& box, Integer first);

  Integer lastChar_ = 0;
  bool autoStretch_ = false;
  TCustomRichEdit* parentRichEdit_ = nullptr;
  std::unique_ptr<TQRRichEdit> richEdit_;
  std::unique_ptr<TQRRichEdit> runCopy_;
  bool hiresExport_ = false;
  Integer yIncrement_ = 50;
};

// The rich text a report's code or form fills.
class TQRRichText : public TQRCustomRichText {
  KIV_CLASS(TQRRichText, TQRCustomRichText)
 public:
  explicit TQRRichText(TComponent* owner) : TQRCustomRichText(owner) {}
};
