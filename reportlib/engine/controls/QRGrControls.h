// Controls tuned for particular outputs: a horizontal rule (page, PDF and HTML), a shape that only
// the PDF document receives, pictures fitted into their box by a fit mode, and a one-line label
// whose HTML text is a placeholder that the HTML document fills with the caption, as a link.
#pragma once

#include "reportlib/engine/controls/QRLabels.h"
#include "reportlib/engine/controls/QRShapes.h"

enum TFitMode { fmProportional, fmKeepWidth, fmKeepHeight, fmInsideProp };

const TTypeInfo* FitModeType();
const TTypeInfo* LinkDefType();

// Where a picture of pw x ph pixels goes when fitted into a device box; lengths are worked out on
// the device, so the picture keeps its aspect at any resolution.
TRect QRFitPictureRect(Integer pw, Integer ph, const TRect& box, TFitMode mode, bool center);

// Stretched into the box, at natural size cut by the box (clip), or fitted by the mode.
TQRPicturePlacement QRFittedPlacement(TQRPrinter* printer, TGraphic* graphic, const TRect& box, bool stretch,
                                      bool clip, bool center, TFitMode mode);

class TQRHRule : public TQRPrintable, public IQRExportGraphic {
  KIV_CLASS(TQRHRule, TQRPrintable)
 public:
  static void Published(TPropBuilder<TQRHRule>& p);
  explicit TQRHRule(TComponent* owner);
  ~TQRHRule() override;

  TBrush* GetBrush() const { return brush_.get(); }
  void SetBrush(TBrush* value) { brush_->Assign(value); }
  TPen* GetPen() const { return pen_.get(); }
  void SetPen(TPen* value) { pen_->Assign(value); }
  Integer GetVertAdjust() const { return vertAdjust_; }
  void SetVertAdjust(Integer value) { vertAdjust_ = value; }

  void Print(Integer OfsX, Integer OfsY) override;
  bool GetExportShape(TQRExportShape& shape) const override;

 protected:
  void Paint() override;
  // The printable's own painting, without the rule.
  void PaintPrintable() { TQRPrintable::Paint(); }
  std::unique_ptr<TBrush> brush_;
  std::unique_ptr<TPen> pen_;
  Integer vertAdjust_ = 0;
};

class TQRPDFShape : public TQRHRule {
  KIV_CLASS(TQRPDFShape, TQRHRule)
 public:
  static void Published(TPropBuilder<TQRPDFShape>& p);
  explicit TQRPDFShape(TComponent* owner) : TQRHRule(owner) {}

  TQRShapeType GetShapeType() const { return shapeType_; }
  void SetShapeType(TQRShapeType value);

  void Print(Integer OfsX, Integer OfsY) override;
  bool GetExportShape(TQRExportShape& shape) const override;

 protected:
  void Paint() override;

 private:
  TQRShapeType shapeType_ = qrsRectangle;
};

class TQRGrImage : public TQRImage {
  KIV_CLASS(TQRGrImage, TQRImage)
 public:
  static void Published(TPropBuilder<TQRGrImage>& p);
  explicit TQRGrImage(TComponent* owner) : TQRImage(owner) {}
  bool GetClipImage() const { return clipImage_; }
  void SetClipImage(bool value);
  TFitMode GetFitMode() const { return fitMode_; }
  void SetFitMode(TFitMode value);

 protected:
  TQRPicturePlacement Place(TGraphic* graphic, const TRect& box) const override;
  bool AddsPreviewLinks() const override { return false; }

 private:
  bool clipImage_ = false;
  TFitMode fitMode_ = fmProportional;
};

class TQRGrDBImage : public TQRDBImage {
  KIV_CLASS(TQRGrDBImage, TQRDBImage)
 public:
  static void Published(TPropBuilder<TQRGrDBImage>& p);
  explicit TQRGrDBImage(TComponent* owner) : TQRDBImage(owner) {}
  bool GetClipImage() const { return clipImage_; }
  void SetClipImage(bool value);
  TFitMode GetFitMode() const { return fitMode_; }
  void SetFitMode(TFitMode value);

 protected:
  TQRPicturePlacement Place(TGraphic* graphic, const TRect& box) const override;

 private:
  bool clipImage_ = false;
  TFitMode fitMode_ = fmProportional;
};

class TQRCustomHTMLLabel : public TQRCustomLabel {
  KIV_CLASS(TQRCustomHTMLLabel, TQRCustomLabel)
 public:
  static void Published(TPropBuilder<TQRCustomHTMLLabel>& p);
  explicit TQRCustomHTMLLabel(TComponent* owner) : TQRCustomLabel(owner) {}
  bool GetShowOnDocs() const { return showOnDocs_; }
  void SetShowOnDocs(bool value) { showOnDocs_ = value; }
  // What a filter finds in place of the caption: "%!" + the name + "!%".
  String Placeholder() const { return u"%!" + GetName() + u"!%"; }

  void Print(Integer OfsX, Integer OfsY) override;

 protected:
  // Prints the caption once on its first line; the base prints nothing.
  virtual void PrintLines(Extended, Extended, Extended, Extended, Extended) {}

  bool showOnDocs_ = true;
};

class TQRHTMLLabel : public TQRCustomHTMLLabel, public IQRExportHTMLText {
  KIV_CLASS(TQRHTMLLabel, TQRCustomHTMLLabel)
 public:
  static void Published(TPropBuilder<TQRHTMLLabel>& p);
  explicit TQRHTMLLabel(TComponent* owner) : TQRCustomHTMLLabel(owner) {}

  TColor GetFlashColor() const { return flashColor_; }
  void SetFlashColor(TColor value) { flashColor_ = value; }
  const String& GetLinkText() const { return linkText_; }
  void SetLinkText(const String& value) { linkText_ = value; }
  TLinkDef GetLinkType() const { return linkType_; }
  void SetLinkType(TLinkDef value) { linkType_ = value; }

  String GetHTMLCaption() const override { return GetCaption(); }
  String GetHTMLLinkText() const override { return linkText_; }
  TLinkDef GetHTMLLinkType() const override { return linkType_; }

 protected:
  void PrintLines(Extended X, Extended Y, Extended W, Extended H, Extended LH) override;

 private:
  TColor flashColor_ = clWhite;
  String linkText_;
  TLinkDef linkType_ = ldHTTPJump;
};
