// Shapes and pictures on a band: boxes, ellipses and lines drawn with a pen and a brush, a fixed
// picture, a picture from a blob field of the current record, and a picture that only the HTML
// document shows by its address. Each draws on the printer's page and describes itself to an
// export filter.
#pragma once

#include <memory>

#include "reportlib/engine/QRPrintable.h"

class TDataSet;
class TField;

enum TQRShapeType {
  qrsRectangle,
  qrsCircle,
  qrsVertLine,
  qrsHorLine,
  qrsTopAndBottom,
  qrsRightAndLeft,
  qrsRoundRect,
  qrsLeftDiagonal,
  qrsRightDiagonal
};

const TTypeInfo* QRShapeTypeType();
TQRExportShapeType QRExportShapeOf(TQRShapeType shape);

// Draws one of the figures into a rectangle with the canvas's pen and brush. Edge lines lie on the
// rectangle's own coordinates; roundness is the corner ellipse's size.
void QRDrawShape(TCanvas* canvas, TQRShapeType shape, const TRect& r, Integer roundness);

// A control's shape for a filter: its size in screen pixels, its pen and brush, its name.
void QRDescribeShape(TQRExportShape& shape, const TQRPrintable* control, const TPen* pen, const TBrush* brush,
                     Integer vertAdjust);

// Where a picture lands on a page: the rectangle it is drawn into and the box that clips it, both
// in device pixels.
struct TQRPicturePlacement {
  TRect Drawn;
  TRect Clip;
};

// The device box of a printable at a band offset (0.1 mm).
TRect QRDeviceBox(TQRPrinter* printer, TQRPrintableSize* size, Extended OfsX, Extended OfsY);
// The picture at its own size (screen pixels at the printer's scale) at the box's top left, or
// centred in the box.
TRect QRNaturalPictureRect(TQRPrinter* printer, const TGraphic* graphic, const TRect& box, bool center);
// Draws the graphic into its placement, clipped to the box.
void QRDrawPicture(TCanvas* canvas, TGraphic* graphic, const TQRPicturePlacement& place);
// Hands the filter what the page shows of the graphic: the whole picture scaled into the drawn
// rectangle, or the cut-out that the box leaves visible, at the picture's own pixels.
void QRExportPicture(TQRExportFilter* filter, TQRPrinter* printer, TGraphic* graphic,
                     const TQRPicturePlacement& place, const String& name);
// Loads a blob field's picture in whatever format its bytes are; empties the picture for an empty
// field or bytes that no reader takes, answering false.
bool QRLoadBlobPicture(TField* field, TPicture* picture);
// Screen pixels of a length in device pixels.
Integer QRDeviceToScreenX(TQRPrinter* printer, Integer device);
Integer QRDeviceToScreenY(TQRPrinter* printer, Integer device);

class TQRShape : public TQRPrintable, public IQRExportGraphic {
  KIV_CLASS(TQRShape, TQRPrintable)
 public:
  static void Published(TPropBuilder<TQRShape>& p);
  explicit TQRShape(TComponent* owner);
  ~TQRShape() override;

  TQRShapeType GetShape() const { return shape_; }
  void SetShape(TQRShapeType value);
  TBrush* GetBrush() const { return brush_.get(); }
  void SetBrush(TBrush* value) { brush_->Assign(value); }
  TPen* GetPen() const { return pen_.get(); }
  void SetPen(TPen* value) { pen_->Assign(value); }
  Single GetRoundFactor() const { return roundFactor_; }
  void SetRoundFactor(Single value);
  Integer GetVertAdjust() const { return vertAdjust_; }
  void SetVertAdjust(Integer value) { vertAdjust_ = value; }

  void Print(Integer OfsX, Integer OfsY) override;
  bool GetExportShape(TQRExportShape& shape) const override;
  // A vertical line tagged 1000 runs the band's full printed height.
  void PrintBandLine(const TRect& bandRect, Integer bandPixelWidth, Integer OfsX) override;
  bool DrawsBandLine() const override { return true; }
  // The box the filter gets instead of the design size (the band's full height for a band line),
  // in screen pixels; zero keeps the design size.
  void SetExportSize(Integer width, Integer height) {
    exportWidth_ = width;
    exportHeight_ = height;
  }

 protected:
  void Paint() override;

 private:
  TQRShapeType shape_ = qrsRectangle;
  std::unique_ptr<TBrush> brush_;
  std::unique_ptr<TPen> pen_;
  Single roundFactor_ = 0;
  Integer vertAdjust_ = 0;
  Integer exportWidth_ = 0, exportHeight_ = 0;
};

class TQRImage : public TQRPrintable, public IQRExportGraphic {
  KIV_CLASS(TQRImage, TQRPrintable)
 public:
  static void Published(TPropBuilder<TQRImage>& p);
  explicit TQRImage(TComponent* owner);
  ~TQRImage() override;

  TPicture* GetPicture() const { return picture_.get(); }
  void SetPicture(TPicture* value) { picture_->Assign(value); }
  bool GetAutoSize() const { return autoSize_; }
  void SetAutoSize(bool value) override;
  bool GetCenter() const { return center_; }
  void SetCenter(bool value);
  bool GetStretch() const { return stretch_; }
  void SetStretch(bool value);
  // The canvas of the picture's bitmap; an empty picture first gets a bitmap of the control's size,
  // a picture of another kind has none.
  TCanvas* GetPictureCanvas();

  void Print(Integer OfsX, Integer OfsY) override;
  void PrintAsBackground() override;
  bool GetExportPicture(TQRExportPicture& picture) const override;

 protected:
  void Paint() override;
  // Where a picture goes in the device box.
  virtual TQRPicturePlacement Place(TGraphic* graphic, const TRect& box) const;
  virtual bool AddsPreviewLinks() const { return true; }

 private:
  void PictureChanged();
  std::unique_ptr<TPicture> picture_;
  bool autoSize_ = false, stretch_ = false, center_ = false;
  bool asBackground_ = false;
};

class TQRDBImage : public TQRPrintable {
  KIV_CLASS(TQRDBImage, TQRPrintable)
 public:
  static void Published(TPropBuilder<TQRDBImage>& p);
  explicit TQRDBImage(TComponent* owner);
  ~TQRDBImage() override;

  TDataSet* GetDataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* value);
  const String& GetDataField() const { return dataField_; }
  void SetDataField(const String& value) { dataField_ = value; }
  bool GetCenter() const { return center_; }
  void SetCenter(bool value);
  bool GetStretch() const { return stretch_; }
  void SetStretch(bool value);
  TPicture* GetPicture() const { return picture_.get(); }
  void SetPicture(TPicture* value) { picture_->Assign(value); }
  TField* GetField() const { return field_; }
  // Copies the current record's picture into Picture, once.
  void LoadPicture();

  void Prepare() override;
  void Print(Integer OfsX, Integer OfsY) override;
  void Unprepare() override;
  void GetExpandedHeight(Extended& newheight) override;
  bool Stretches() const override { return true; }

 protected:
  void Paint() override;
  void Notification(TComponent* component, TOperation operation) override;
  virtual TQRPicturePlacement Place(TGraphic* graphic, const TRect& box) const;

 private:
  TField* field_ = nullptr;
  TDataSet* dataSet_ = nullptr;
  String dataField_;
  std::unique_ptr<TPicture> picture_;
  bool stretch_ = false, center_ = true, pictureLoaded_ = false;
};

class TQRHTMLImage : public TQRPrintable {
  KIV_CLASS(TQRHTMLImage, TQRPrintable)
 public:
  static void Published(TPropBuilder<TQRHTMLImage>& p);
  explicit TQRHTMLImage(TComponent* owner) : TQRPrintable(owner) {}
  const String& GetImageURL() const { return imageURL_; }
  void SetImageURL(const String& value) { imageURL_ = value; }
  void Print(Integer OfsX, Integer OfsY) override;

 private:
  String imageURL_;
};
