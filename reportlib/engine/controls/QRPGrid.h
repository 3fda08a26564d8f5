// Controls for form-like reports and label sheets: a printable table of cells (captions, colours,
// pictures) with ruling lines, a check box, and a child band that prints only when a report
// expression holds and leaves out the spacer after the last label row of a page. Grid and check box
// may keep their distance to the bottom of a stretched band or grow with it.
#pragma once

#include <memory>
#include <vector>

#include "platform/classes/Delegate.h"
#include "reportlib/engine/QRBands.h"
#include "reportlib/engine/QRPrintable.h"

enum THorizAlignment { haNone, haLeft, haCenter, haRight };
enum TVertAlignment { vaNone, vaTop, vaCenter, vaBottom };
enum TQRPCheckmarkType { cmCross, cmHook, cmGlyph };

const TTypeInfo* HorizAlignmentType();
const TTypeInfo* VertAlignmentType();
const TTypeInfo* CheckmarkTypeType();

// (grid, column, row, cell rectangle in device pixels, canvas)
using TCPEventHandler =
    TDelegate<void(TObject* sender, Integer Xp, Integer Yp, TRect cellRect, TCanvas* pCanvas)>;
// (grid, line ends in device pixels, canvas, line bitmap, Done: drawn already, useBmp: draw the bitmap)
using TDLEventHandler = TDelegate<void(TObject* sender, Double X1, Double Y1, Double X2, Double Y2,
                                       TCanvas* pCanvas, TBitmap* lbmp, bool& Done, bool& useBmp)>;

class TQRPGridCell : public TObject {
  KIV_CLASS(TQRPGridCell, TObject)
 public:
  TQRPGridCell();
  ~TQRPGridCell() override;
  String Caption;
  std::unique_ptr<TFont> Font;
  // Its colour is the cell's background.
  std::unique_ptr<TBrush> Brush;
  bool ParentFont = true;
  TVertAlignment VertAlignment = vaNone;
  THorizAlignment HorizAlignment = haNone;
  // Not owned by the cell.
  TPicture* Picture = nullptr;
  Integer PicXoff = 0, PicYoff = 0;
  TExportType ExportType = exptText;
  TXLNumFormat XLNumFormat = nfGeneral;
};

// What grid and check box share: keeping to the bottom of a stretched band or growing with it. Both
// print after the band's other controls, when the band's printed height is known.
class TQRPBandFollower : public TQRPrintable {
  KIV_CLASS(TQRPBandFollower, TQRPrintable)
 public:
  explicit TQRPBandFollower(TComponent* owner) : TQRPrintable(owner) {}
  bool GetFixBottomPosition() const { return fixBottomPosition_; }
  void SetFixBottomPosition(bool value);
  bool GetStretchHeightWithBand() const { return stretchHeightWithBand_; }
  void SetStretchHeightWithBand(bool value);

  void Prepare() override;
  void Print(Integer OfsX, Integer OfsY) override;
  void PrintBandLine(const TRect& bandRect, Integer bandPixelWidth, Integer OfsX) override;
  bool DrawsBandLine() const override { return true; }

 protected:
  // Prints with the band's expansion E (0.1 mm) applied: OfsY moved by E with FixBottomPosition,
  // the height grown by E with StretchHeightWithBand.
  virtual void PrintAt(Integer OfsX, Integer OfsY, Extended E) = 0;
  bool Follows() const { return (fixBottomPosition_ || stretchHeightWithBand_) && ParentBand(); }

  bool fixBottomPosition_ = false, stretchHeightWithBand_ = false;

 private:
  bool pending_ = false;
  Integer pendingX_ = 0, pendingY_ = 0;
};

class TQRPGrid : public TQRPBandFollower {
  KIV_CLASS(TQRPGrid, TQRPBandFollower)
 public:
  static void Published(TPropBuilder<TQRPGrid>& p);
  explicit TQRPGrid(TComponent* owner);
  ~TQRPGrid() override;

  Integer GetColumns() const { return static_cast<Integer>(cells_.size()); }
  void SetColumns(Integer value);
  Integer GetRows() const { return rows_; }
  void SetRows(Integer value);
  TStrings* GetColumnSizes() const { return columnSizes_.get(); }
  void SetColumnSizes(TStrings* value);
  TStrings* GetRowSizes() const { return rowSizes_.get(); }
  void SetRowSizes(TStrings* value);
  THorizAlignment GetCellHorizAlignment() const { return cellHorizAlignment_; }
  void SetCellHorizAlignment(THorizAlignment value);
  TVertAlignment GetCellVertAlignment() const { return cellVertAlignment_; }
  void SetCellVertAlignment(TVertAlignment value);
  bool GetDrawFirstRowLine() const { return drawFirstRowLine_; }
  void SetDrawFirstRowLine(bool value);
  bool GetFirstColumnJoined() const { return firstColumnJoined_; }
  void SetFirstColumnJoined(bool value);
  bool GetFirstRowJoined() const { return firstRowJoined_; }
  void SetFirstRowJoined(bool value);
  TColor GetFirstCellColor() const;
  void SetFirstCellColor(TColor value);
  TColor GetFirstRowColor() const;
  void SetFirstRowColor(TColor value);
  TColor GetFirstColumnColor() const;
  void SetFirstColumnColor(TColor value);
  TBrush* GetBrush() const { return brush_.get(); }
  void SetBrush(TBrush* value);
  TPen* GetPen() const { return pen_.get(); }
  void SetPen(TPen* value) { pen_->Assign(value); }
  // The cell, or null outside the grid.
  TQRPGridCell* Cells(Integer ACol, Integer ARow) const;

  // Column widths and row heights in 0.1 mm for a box of the given inner size (0.1 mm).
  std::vector<Extended> ColumnWidths(Extended innerWidth) const;
  std::vector<Extended> RowHeights(Extended innerHeight) const;

  TCPEventHandler OnDrawCell, OnPaintCell, OnPrintImage;
  TDLEventHandler OnDrawLine;

 protected:
  void PrintAt(Integer OfsX, Integer OfsY, Extended E) override;
  void Paint() override;

 private:
  void SizesChanged(TStrings* sizes, Integer count, bool widths);
  // The frame width (points taken as pixels) in 0.1 mm, and the insets of the drawn sides.
  Extended FrameTenths() const;
  void PrintCellTexts(TCanvas* canvas, const std::vector<Extended>& cw, const std::vector<Extended>& rh,
                      Extended x0, Extended y0);
  void ExportLine(TQRExportShapeType kind, Integer x, Integer y, Integer length);

  THorizAlignment cellHorizAlignment_ = haLeft;
  TVertAlignment cellVertAlignment_ = vaTop;
  std::unique_ptr<TBrush> brush_;
  std::unique_ptr<TPen> pen_;
  Integer rows_ = 0;
  bool drawFirstRowLine_ = true, firstColumnJoined_ = false, firstRowJoined_ = false;
  std::unique_ptr<TStringList> columnSizes_, rowSizes_;
  // [column][row]
  std::vector<std::vector<std::unique_ptr<TQRPGridCell>>> cells_;
  std::unique_ptr<TBitmap> lineBmp_;
};

class TQRPCheckBox : public TQRPBandFollower {
  KIV_CLASS(TQRPCheckBox, TQRPBandFollower)
 public:
  static void Published(TPropBuilder<TQRPCheckBox>& p);
  explicit TQRPCheckBox(TComponent* owner);
  ~TQRPCheckBox() override;

  bool GetChecked() const { return checked_; }
  void SetChecked(bool value);
  TQRPCheckmarkType GetCheckmarkType() const { return checkmarkType_; }
  void SetCheckmarkType(TQRPCheckmarkType value);
  Integer GetCheckmarkDistance() const { return checkmarkDistance_; }
  void SetCheckmarkDistance(Integer value);
  bool GetCtl3D() const { return ctl3D_; }
  void SetCtl3D(bool value);
  TBitmap* GetGlyphChecked() const { return glyphChecked_.get(); }
  void SetGlyphChecked(TBitmap* value);
  TBitmap* GetGlyphUnchecked() const { return glyphUnchecked_.get(); }
  void SetGlyphUnchecked(TBitmap* value);
  TBrush* GetBrush() const { return brush_.get(); }
  void SetBrush(TBrush* value);
  TPen* GetPen() const { return pen_.get(); }
  void SetPen(TPen* value);

 protected:
  void PrintAt(Integer OfsX, Integer OfsY, Extended E) override;
  void Paint() override;

 private:
  bool checked_ = true, ctl3D_ = false;
  TQRPCheckmarkType checkmarkType_ = cmCross;
  Integer checkmarkDistance_ = 3;
  std::unique_ptr<TBitmap> glyphChecked_, glyphUnchecked_;
  std::unique_ptr<TBrush> brush_;
  std::unique_ptr<TPen> pen_;
};

// Label rows (with their spacers) a page holds, at least 1; lengths in 0.1 mm.
Integer QRLabelRowsPerPage(Extended usable, Extended spacer, Extended row);

class TQRPChildBand : public TQRChildBand {
  KIV_CLASS(TQRPChildBand, TQRChildBand)
 public:
  static void Published(TPropBuilder<TQRPChildBand>& p);
  explicit TQRPChildBand(TComponent* owner) : TQRChildBand(owner) {}

  const String& GetExpression() const { return expression_; }
  void SetExpression(const String& value) { expression_ = value; }
  bool GetNotOnFirstPage() const { return notOnFirstPage_; }
  void SetNotOnFirstPage(bool value) { notOnFirstPage_ = value; }
  bool GetNotOnLastPage() const { return notOnLastPage_; }
  void SetNotOnLastPage(bool value) { notOnLastPage_ = value; }
  Integer GetPagePrints() const { return pagePrints_; }
  void SetPagePrints(Integer value) { pagePrints_ = value; }
  Integer GetLastPage() const { return lastPage_; }

  // A new run starts counting afresh.
  void SetParentReport(TCustomRezavOze* value) override;
  void SetBounds(Integer left, Integer top, Integer width, Integer height) override;

 protected:
  // The expression decides; then the count per page, the label-row spacer rule and the user's
  // handler.
  void DoBeforePrint(bool& PrintBand) override;

 private:
  String expression_;
  bool notOnFirstPage_ = false, notOnLastPage_ = false;
  Integer pagePrints_ = 0, lastPage_ = 0;
  bool inSetBounds_ = false;
};
