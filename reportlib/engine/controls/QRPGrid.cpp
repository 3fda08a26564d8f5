// The printable grid, the check box and the conditional child band: layout of columns and rows,
// printing of cells, lines, pictures and captions with what the filters receive, check marks, and
// the child band's condition and label-row spacer rule.
#include "reportlib/engine/controls/QRPGrid.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Colors.h"
#include "platform/graphics/Gdi.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/Strings.h"
#include "reportlib/engine/QREvaluator.h"
#include "reportlib/engine/QRExtraFunctions.h"
#include "reportlib/engine/RezavOze.h"
#include "reportlib/engine/controls/QRShapes.h"

// Prints a grid of cells and a check box to a report page and to an export filter, and decides
// whether a child band prints. Grid and check box share a print path: Print either calls PrintAt
// at once or stores the offsets until PrintBandLine brings the band's expansion. PrintAt turns
// sizes in 0.1 mm into device pixels, and the grid goes from backgrounds and pictures to lines,
// cell texts and frame, so each step lies over the one before. Paint repeats the layout in zoomed
// screen pixels for the designer. The child band counts its prints per page to leave out the
// spacer after a page's last label row.
const TTypeInfo* HorizAlignmentType() {
  // The static is built on the first call and its address stays the same afterwards, so the
  // returned pointer may be kept. The two functions below work the same way.
  static const TTypeInfo t =
      TTypeInfo::Enum(u"THorizAlignment", {u"haNone", u"haLeft", u"haCenter", u"haRight"});
  return &t;
}

const TTypeInfo* VertAlignmentType() {
  static const TTypeInfo t =
      TTypeInfo::Enum(u"TVertAlignment", {u"vaNone", u"vaTop", u"vaCenter", u"vaBottom"});
  return &t;
}

const TTypeInfo* CheckmarkTypeType() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TQRPCheckmarkType", {u"cmCross", u"cmHook", u"cmGlyph"});
  return &t;
}

namespace {

// At 96 dpi, 96 pixels give 254 tenths of a millimetre. The result is not rounded, so sums of
// several sizes do not pile up rounding errors.
Extended PixelsToTenths(Extended px) { return px / ScreenDpi() * 254; }
// The way back is rounded to whole screen pixels, the unit the export boxes take their sizes in.
Integer TenthsToScreen(Extended tenths) { return QRRound(tenths * ScreenDpi() / 254.0); }

// Equal shares of what the entries leave; entries are screen pixels.
std::vector<Extended> Shares(TStrings* sizes, Integer count, Extended inner) {
  std::vector<Extended> out(static_cast<size_t>(std::max(0, count)), 0);
  Extended given = 0;
  Integer withEntry = 0;
  // Entries past the count are ignored, and a list shorter than the count leaves the remaining
  // columns or rows to the equal share below.
  for (Integer i = 0; i < count && i < sizes->GetCount(); ++i) {
    // An entry that is not a number counts as 20 pixels, the same value SizesChanged writes in its
    // place.
    out[static_cast<size_t>(i)] = PixelsToTenths(StrToIntDef(sizes->Strings(i), 20));
    given += out[static_cast<size_t>(i)];
    ++withEntry;
  }
  // With 508 to fill, three columns and one entry of 96 pixels at 96 dpi, the entry takes 254 and
  // the other two get 127 each. When every column has an entry the share is 0, which also avoids
  // dividing by zero, and the given sizes are kept as they are rather than scaled to the inner
  // size.
  const Extended share = count > withEntry ? (inner - given) / (count - withEntry) : 0;
  for (Integer i = withEntry; i < count; ++i) out[static_cast<size_t>(i)] = share;
  return out;
}

}  // namespace

// ---- cells ----

TQRPGridCell::TQRPGridCell() : Font(std::make_unique<TFont>()), Brush(std::make_unique<TBrush>()) {
  // White doubles as "no colour of its own" here: white cells are not sent to the filter as boxes,
  // and the colour getters answer white when the cell they ask for does not exist.
  Brush->SetColor(clWhite);
}

TQRPGridCell::~TQRPGridCell() = default;

// ---- band followers ----

void TQRPBandFollower::SetFixBottomPosition(bool value) {
  fixBottomPosition_ = value;
  Invalidate();
}

void TQRPBandFollower::SetStretchHeightWithBand(bool value) {
  stretchHeightWithBand_ = value;
  Invalidate();
}

void TQRPBandFollower::Prepare() {
  TQRPrintable::Prepare();
  // A print still waiting from an earlier run must not come out with the first band line of the
  // new one.
  pending_ = false;
}

// Prints at once when the control does not follow the band. Otherwise it only notes the offsets,
// and PrintBandLine does the printing later with the expansion then known.
void TQRPBandFollower::Print(Integer OfsX, Integer OfsY) {
  if (!parentReport_) return;
  // PrintAt uses the printer without checking it, so it has to be set by here.
  if (!qrPrinter_) Prepare();
  pending_ = false;
  if (!Follows()) {
    PrintAt(OfsX, OfsY, 0);
    return;
  }
  // The band's expansion is known once all its controls printed.
  pending_ = true;
  pendingX_ = OfsX;
  pendingY_ = OfsY;
}

void TQRPBandFollower::PrintBandLine(const TRect&, Integer, Integer) {
  // PrintBandLine may come without a Print before it, or several times after one. The flag lets
  // one Print lead to at most one PrintAt.
  if (!pending_) return;
  pending_ = false;
  TQRCustomBand* band = ParentBand();
  // The offsets are those stored by Print; the arguments of this call are not used. Without a
  // parent band the expansion counts as 0.
  PrintAt(pendingX_, pendingY_, band ? band->GetExpanded() : 0);
}

// ---- TQRPGrid ----

void TQRPGrid::Published(TPropBuilder<TQRPGrid>& p) {
  using G = TQRPGrid;
  p.Bool(u"FixBottomPosition", &G::GetFixBottomPosition, &G::SetFixBottomPosition).Default(false);
  p.Bool(u"StretchHeightWithBand", &G::GetStretchHeightWithBand, &G::SetStretchHeightWithBand).Default(false);
  p.Enum(u"CellHorizAlignment", HorizAlignmentType(), &G::GetCellHorizAlignment, &G::SetCellHorizAlignment)
      .Default(haLeft);
  p.Enum(u"CellVertAlignment", VertAlignmentType(), &G::GetCellVertAlignment, &G::SetCellVertAlignment)
      .Default(vaTop);
  // The setter of ColumnSizes drops entries beyond the columns there at that moment, so Columns
  // has to be set first: five sizes given to a grid of three columns lose the last two. The same
  // holds for Rows and RowSizes, and the colours below reach only cells that already exist.
  p.Int(u"Columns", &G::GetColumns, &G::SetColumns);
  p.Object(u"ColumnSizes", &G::GetColumnSizes, &G::SetColumnSizes);
  p.Int(u"Rows", &G::GetRows, &G::SetRows);
  p.Object(u"RowSizes", &G::GetRowSizes, &G::SetRowSizes);
  p.Bool(u"DrawFirstRowLine", &G::GetDrawFirstRowLine, &G::SetDrawFirstRowLine).Default(true);
  p.IntIdent(u"FirstRowColor", TypeInfoColor(), &G::GetFirstRowColor, &G::SetFirstRowColor);
  p.IntIdent(u"FirstColumnColor", TypeInfoColor(), &G::GetFirstColumnColor, &G::SetFirstColumnColor);
  p.IntIdent(u"FirstCellColor", TypeInfoColor(), &G::GetFirstCellColor, &G::SetFirstCellColor);
  p.Bool(u"FirstColumnJoined", &G::GetFirstColumnJoined, &G::SetFirstColumnJoined).Default(false);
  p.Bool(u"FirstRowJoined", &G::GetFirstRowJoined, &G::SetFirstRowJoined).Default(false);
  p.Object(u"Brush", &G::GetBrush, &G::SetBrush);
  p.Object(u"Pen", &G::GetPen, &G::SetPen);
  p.Event(u"OnDrawCell", &G::OnDrawCell, u"TCPEventHandler");
  p.Event(u"OnPaintCell", &G::OnPaintCell, u"TCPEventHandler");
  p.Event(u"OnDrawLine", &G::OnDrawLine, u"TDLEventHandler");
  p.Event(u"OnPrintImage", &G::OnPrintImage, u"TCPEventHandler");
}

TQRPGrid::TQRPGrid(TComponent* owner)
    : TQRPBandFollower(owner),
      brush_(std::make_unique<TBrush>()),
      pen_(std::make_unique<TPen>()),
      columnSizes_(std::make_unique<TStringList>()),
      rowSizes_(std::make_unique<TStringList>()),
      lineBmp_(std::make_unique<TBitmap>()) {
  brush_->SetColor(clWhite);
  // Changes made directly to the pen do not pass through a setter of the grid, so the pen itself
  // has to ask for the repaint.
  pen_->OnChange = [this](TObject*) { Invalidate(); };
  width_ = 65;
  height_ = 65;
  // Both calls create cells and trim the size lists, so the lists must exist by now. Whichever
  // runs second completes the three by three cells.
  SetColumns(3);
  SetRows(3);
}

TQRPGrid::~TQRPGrid() = default;

void TQRPGrid::SetColumns(Integer value) {
  value = std::clamp(value, 0, 65535);
  // Cells are held column by column, cells_[column][row]. Cells within the new count keep their
  // content, and those of dropped columns are destroyed, so a pointer got from Cells must not
  // outlive a smaller count.
  cells_.resize(static_cast<size_t>(value));
  // New columns start empty and are filled up to the current row count. Every column must hold
  // rows_ cells that are not null, as the printing code uses them unchecked.
  for (auto& column : cells_)
    while (static_cast<Integer>(column.size()) < rows_) column.push_back(std::make_unique<TQRPGridCell>());
  while (columnSizes_->GetCount() > value) columnSizes_->Delete(columnSizes_->GetCount() - 1);
  Invalidate();
}

void TQRPGrid::SetRows(Integer value) {
  rows_ = std::clamp(value, 0, 65535);
  for (auto& column : cells_) {
    // Growing the vector adds null pointers, which the loop below replaces with new cells.
    column.resize(static_cast<size_t>(rows_));
    for (auto& cell : column)
      if (!cell) cell = std::make_unique<TQRPGridCell>();
  }
  while (rowSizes_->GetCount() > rows_) rowSizes_->Delete(rowSizes_->GetCount() - 1);
  Invalidate();
}

// Trims the list to the count, replaces entries that are not numbers and, once every column or row
// has a size, fits the control to their sum. The sum is in screen pixels, like the entries.
void TQRPGrid::SizesChanged(TStrings* sizes, Integer count, bool widths) {
  while (sizes->GetCount() > count) sizes->Delete(sizes->GetCount() - 1);
  Integer sum = 0;
  for (Integer i = 0; i < sizes->GetCount(); ++i) {
    Integer v = 0;
    if (!TryStrToInt(Trim(sizes->Strings(i)), v)) {
      // The text is rewritten, not just the sum, so that the layout later reads the same 20 from
      // the list.
      sizes->Put(i, u"20");
      v = 20;
    }
    sum += v;
  }
  // With a partial list the control keeps its size and the columns or rows without an entry share
  // what is left, so there is no sum to fit it to.
  if (sizes->GetCount() != count || count == 0) return;
  const Integer fw = frame_->GetWidth();
  if (widths) {
    // The frame lies inside the control's width, so its drawn sides are added: widths 30, 40 and
    // 50 with a frame of 1 on both sides give 122.
    sum += (frame_->GetDrawLeft() ? fw : 0) + (frame_->GetDrawRight() ? fw : 0);
    SetWidth(sum);
  } else {
    sum += (frame_->GetDrawTop() ? fw : 0) + (frame_->GetDrawBottom() ? fw : 0);
    SetHeight(sum);
  }
}

void TQRPGrid::SetColumnSizes(TStrings* value) {
  columnSizes_->Assign(value);
  SizesChanged(columnSizes_.get(), GetColumns(), true);
  Invalidate();
}

void TQRPGrid::SetRowSizes(TStrings* value) {
  rowSizes_->Assign(value);
  SizesChanged(rowSizes_.get(), rows_, false);
  Invalidate();
}

void TQRPGrid::SetCellHorizAlignment(THorizAlignment value) {
  cellHorizAlignment_ = value;
  Invalidate();
}

void TQRPGrid::SetCellVertAlignment(TVertAlignment value) {
  cellVertAlignment_ = value;
  Invalidate();
}

void TQRPGrid::SetDrawFirstRowLine(bool value) {
  drawFirstRowLine_ = value;
  Invalidate();
}

void TQRPGrid::SetFirstColumnJoined(bool value) {
  firstColumnJoined_ = value;
  Invalidate();
}

void TQRPGrid::SetFirstRowJoined(bool value) {
  firstRowJoined_ = value;
  Invalidate();
}

TQRPGridCell* TQRPGrid::Cells(Integer ACol, Integer ARow) const {
  // Out-of-range indexes give null, which the colour getters and setters rely on when the grid has
  // no columns or no rows.
  if (ACol < 0 || ARow < 0 || ACol >= GetColumns() || ARow >= rows_) return nullptr;
  return cells_[static_cast<size_t>(ACol)][static_cast<size_t>(ARow)].get();
}

TColor TQRPGrid::GetFirstCellColor() const {
  const TQRPGridCell* c = Cells(0, 0);
  return c ? c->Brush->GetColor() : clWhite;
}

void TQRPGrid::SetFirstCellColor(TColor value) {
  if (TQRPGridCell* c = Cells(0, 0)) c->Brush->SetColor(value);
  Invalidate();
}

TColor TQRPGrid::GetFirstRowColor() const {
  // The last column's cell stands for the whole first row. It is asked for because the corner cell
  // has a colour of its own, and with a single column there is no other cell in that row, so the
  // answer is white.
  const TQRPGridCell* c = Cells(GetColumns() - 1, 0);
  return c && GetColumns() > 1 ? c->Brush->GetColor() : clWhite;
}

void TQRPGrid::SetFirstRowColor(TColor value) {
  // Starts at 1 to leave the corner to SetFirstCellColor. SetFirstColumnColor does the same going
  // down.
  for (Integer i = 1; i < GetColumns(); ++i)
    if (TQRPGridCell* c = Cells(i, 0)) c->Brush->SetColor(value);
  Invalidate();
}

TColor TQRPGrid::GetFirstColumnColor() const {
  const TQRPGridCell* c = Cells(0, rows_ - 1);
  return c && rows_ > 1 ? c->Brush->GetColor() : clWhite;
}

void TQRPGrid::SetFirstColumnColor(TColor value) {
  for (Integer j = 1; j < rows_; ++j)
    if (TQRPGridCell* c = Cells(0, j)) c->Brush->SetColor(value);
  Invalidate();
}

void TQRPGrid::SetBrush(TBrush* value) {
  // The old colour is taken before Assign overwrites it, as the comparison below needs it.
  const TColor old = brush_->GetColor();
  // With a joined first row or column the cells keep their own colours whatever the grid's brush
  // becomes.
  if (!firstColumnJoined_ && !firstRowJoined_ && value->GetColor() != old) {
    // The first cell, row and column follow the grid's colour while they still have it.
    const bool cell = GetFirstCellColor() == old, row = GetFirstRowColor() == old,
               column = GetFirstColumnColor() == old;
    if (cell) SetFirstCellColor(value->GetColor());
    if (row) SetFirstRowColor(value->GetColor());
    if (column) SetFirstColumnColor(value->GetColor());
  }
  brush_->Assign(value);
  Invalidate();
}

// Rounded to whole tenths: a frame of 1 pixel at 96 dpi is 2.65 and counts as 3. PrintAt and Paint
// both use this value, so they subtract the same frame from the inner size.
Extended TQRPGrid::FrameTenths() const { return QRRound(PixelsToTenths(frame_->GetWidth())); }

std::vector<Extended> TQRPGrid::ColumnWidths(Extended innerWidth) const {
  return Shares(columnSizes_.get(), GetColumns(), innerWidth);
}

std::vector<Extended> TQRPGrid::RowHeights(Extended innerHeight) const {
  return Shares(rowSizes_.get(), rows_, innerHeight);
}

// The start point is in device pixels but the length is in screen pixels, so callers convert the
// length first. The direction comes from which of width and height is 0.
void TQRPGrid::ExportLine(TQRExportShapeType kind, Integer x, Integer y, Integer length) {
  TQRExportFilter* filter = ExportFilter();
  if (!filter) return;
  TQRExportShape s;
  s.Shape = kind;
  s.Width = kind == qesHorLine ? length : 0;
  s.Height = kind == qesHorLine ? 0 : length;
  s.PenColor = pen_->GetColor();
  s.PenWidth = std::max(1, pen_->GetWidth());
  s.PenStyle = psSolid;
  s.BrushStyle = bsClear;
  s.Name = GetName();
  // The carrier lives on the stack, so the pointer given to the filter is valid only during the
  // call.
  TQRExportCarrier line(s);
  filter->AcceptGraphic(x, y, &line);
}

void TQRPGrid::PrintAt(Integer OfsX, Integer OfsY, Extended E) {
  if (GetColumns() == 0 || rows_ == 0 || !GetEnabled()) return;
  TQRPrinter* printer = qrPrinter_;
  TCanvas* canvas = printer->GetCanvas();
  // The canvas is drawn on in the final pass only. The filter is asked for separately, so the
  // layout below also runs when there is nothing to draw on.
  const bool draw = canvas && parentReport_->GetFinalPass();
  TQRExportFilter* filter = ExportFilter();
  if (!draw && !filter) return;
  // The band's expansion is in 0.1 mm like every other measure here, on any device.
  if (fixBottomPosition_) OfsY += QRRound(E);
  // The raw sizes are height, left, top and width at indexes 0 to 3, in 0.1 mm.
  const Extended L = size_->GetRaw(1), T = size_->GetRaw(2), W = size_->GetRaw(3);
  const Extended H = size_->GetRaw(0) + (stretchHeightWithBand_ ? E : 0);
  const TRect box(printer->XPos(OfsX + L), printer->YPos(OfsY + T), printer->XPos(OfsX + L + W),
                  printer->YPos(OfsY + T + H));
  HDC dc = draw ? canvas->GetHandle() : nullptr;
  // The background mode belongs to the shared device context, and PrintCellTexts changes it too,
  // so the old one is kept for the end.
  const Integer oldBk = draw ? SetBkMode(dc, transparent_ ? TRANSPARENT : OPAQUE) : 0;
  if (draw) {
    canvas->SetBrush(brush_.get());
    canvas->SetPen(pen_.get());
    if (!transparent_) canvas->FillRect(box);
  }
  if (filter && !transparent_ && brush_->GetColor() != clWhite) {
    TQRExportBox back(brush_->GetColor(), TenthsToScreen(W), TenthsToScreen(H));
    filter->AcceptGraphic(box.Left, box.Top, &back);
  }
  const Extended fw = FrameTenths();
  const Extended x0 = OfsX + L + (frame_->GetDrawLeft() ? fw : 0);
  const Extended y0 = OfsY + T + (frame_->GetDrawTop() ? fw : 0);
  const Extended innerW = W - (frame_->GetDrawLeft() ? fw : 0) - (frame_->GetDrawRight() ? fw : 0);
  const Extended innerH = H - (frame_->GetDrawTop() ? fw : 0) - (frame_->GetDrawBottom() ? fw : 0);
  // The inner height already contains the expansion, so rows without an entry share it here. Rows
  // with entries ignore the inner height, which is why the last row may need it added below.
  std::vector<Extended> cw = ColumnWidths(innerW), rh = RowHeights(innerH);
  // Rows without a given height share the band's growth; when every row has one, the last row takes it.
  if (stretchHeightWithBand_ && E > 0 && rowSizes_->GetCount() >= rows_) rh.back() += E;
  const Integer columns = GetColumns();
  // A transparent grid skips this whole block, so besides the backgrounds it also leaves out
  // OnPrintImage and the cell pictures. Lines and texts still print.
  if (!transparent_) {
    Extended cx = x0;
    for (Integer i = 0; i < columns; ++i) {
      Extended cy = y0;
      for (Integer j = 0; j < rows_; ++j) {
        TQRPGridCell* cell = Cells(i, j);
        // The right edge is worked out from the same sum that becomes the next cell's left edge.
        // Both therefore round to the same pixel, leaving no gap or overlap between fills.
        const TRect r(printer->XPos(cx), printer->YPos(cy), printer->XPos(cx + cw[static_cast<size_t>(i)]),
                      printer->YPos(cy + rh[static_cast<size_t>(j)]));
        if (draw) {
          canvas->SetBrush(cell->Brush.get());
          canvas->FillRect(r);
        }
        if (filter && cell->Brush->GetColor() != clWhite) {
          TQRExportBox back(cell->Brush->GetColor(), TenthsToScreen(cw[static_cast<size_t>(i)]),
                            TenthsToScreen(rh[static_cast<size_t>(j)]));
          filter->AcceptGraphic(r.Left, r.Top, &back);
        }
        // The handler comes after the fill and before the cell's own picture, so the picture
        // covers what the handler drew.
        if (draw && OnPrintImage) OnPrintImage(this, i, j, r, canvas);
        if (TGraphic* g = cell->Picture ? cell->Picture->GetGraphic() : nullptr; g && !g->GetEmpty()) {
          // Picture offsets are screen pixels from the cell's corner. The picture keeps its
          // natural size, one picture pixel taken as one screen pixel, whatever the cell's size.
          const Extended px = cx + PixelsToTenths(cell->PicXoff), py = cy + PixelsToTenths(cell->PicYoff);
          const TRect pr(printer->XPos(px), printer->YPos(py),
                         printer->XPos(px + PixelsToTenths(g->GetWidth())),
                         printer->YPos(py + PixelsToTenths(g->GetHeight())));
          const TQRPicturePlacement place{pr, box};
          if (draw) QRDrawPicture(canvas, g, place);
          // The name is made of the grid's name, the column and the row: cell 2, 0 of a grid named
          // Grid gives Grid20.
          if (filter) QRExportPicture(filter, printer, g, place, GetName() + IntToStr(i) + IntToStr(j));
        }
        cy += rh[static_cast<size_t>(j)];
      }
      cx += cw[static_cast<size_t>(i)];
    }
  }
  // Handlers and pictures have used the canvas since the pen was selected, so it is selected again
  // for the lines.
  if (draw) canvas->SetPen(pen_.get());
  // Draws one line and passes it to the filter, letting OnDrawLine step in first. The handler can
  // ask for the bitmap to be used, which wins over done, or report the line as done, and then
  // neither canvas nor filter gets it from here.
  auto drawLine = [&](Integer x1, Integer y1, Integer x2, Integer y2, bool horizontal) {
    bool done = false, useBmp = false;
    if (draw && OnDrawLine) {
      // The bitmap is as long as the line and one pixel thick, at least 1 by 1. It is the same
      // object for every line, so a handler has to fill it anew each time.
      lineBmp_->SetSize(horizontal ? std::max(1, x2 - x1) : 1, horizontal ? 1 : std::max(1, y2 - y1));
      OnDrawLine(this, x1, y1, x2, y2, canvas, lineBmp_.get(), done, useBmp);
    }
    // This can be set only by the handler, which runs only when drawing, so the canvas is there.
    if (useBmp) {
      canvas->Draw(x1, y1, lineBmp_.get());
      if (filter) {
        // The size is read back from the bitmap because the handler may have changed it.
        TQRPicturePlacement place{TRect(x1, y1, x1 + lineBmp_->GetWidth(), y1 + lineBmp_->GetHeight()),
                                  TRect(x1, y1, x1 + lineBmp_->GetWidth(), y1 + lineBmp_->GetHeight())};
        QRExportPicture(filter, printer, lineBmp_.get(), place, horizontal ? u"LineImage_H" : u"LineImage_V");
      }
      return;
    }
    if (done) return;
    if (draw) {
      canvas->MoveTo(x1, y1);
      canvas->LineTo(x2, y2);
    }
    ExportLine(horizontal ? qesHorLine : qesVertLine, x1, y1,
               horizontal ? QRDeviceToScreenX(printer, x2 - x1) : QRDeviceToScreenY(printer, y2 - y1));
  };
  Extended acc = 0;
  for (Integer j = 1; j < rows_; ++j) {
    // The height is added before the skip below, so hiding the first line does not move the
    // others: rows of 50, 50 and 100 have lines at 50 and 100, or just at 100.
    acc += rh[static_cast<size_t>(j - 1)];
    if (j == 1 && !drawFirstRowLine_) continue;
    // Starting right of the first column makes that column look like one tall cell. Otherwise the
    // line starts at the outer edge of the box.
    const Integer x1 = firstColumnJoined_ ? printer->XPos(x0 + cw[0]) : box.Left;
    drawLine(x1, printer->YPos(y0 + acc), box.Right, printer->YPos(y0 + acc), true);
  }
  acc = 0;
  for (Integer i = 1; i < columns; ++i) {
    acc += cw[static_cast<size_t>(i - 1)];
    // In the same way, lines that start below the first row leave it undivided.
    const Integer y1 = firstRowJoined_ ? printer->YPos(y0 + rh[0]) : box.Top;
    drawLine(printer->XPos(x0 + acc), y1, printer->XPos(x0 + acc), box.Bottom, false);
  }
  // A null canvas tells PrintCellTexts to send the captions to the filter only.
  PrintCellTexts(draw ? canvas : nullptr, cw, rh, x0, y0);
  if (draw) SetBkMode(dc, oldBk);
  // The frame also reaches an exporting filter through the frame's own painting.
  if ((draw || (filter && canvas)) && frame_->AnyFrame())
    frame_->PaintIt(canvas, box, printer->GetXFactor(), printer->GetYFactor());
}

void TQRPGrid::PrintCellTexts(TCanvas* canvas, const std::vector<Extended>& cw,
                              const std::vector<Extended>& rh, Extended x0, Extended y0) {
  TQRPrinter* printer = qrPrinter_;
  TQRExportFilter* filter = ExportFilter();
  // The lines are drawn on the cell edges, so the text keeps clear of them by the pen's width,
  // plus 0.5 mm at the sides and 0.3 mm above and below.
  const Extended inset = PixelsToTenths(pen_->GetWidth());
  Extended cx = x0;
  for (Integer i = 0; i < GetColumns(); ++i) {
    const Extended colW = cw[static_cast<size_t>(i)];
    Extended cy = y0;
    for (Integer j = 0; j < rows_; ++j) {
      const Extended rowH = rh[static_cast<size_t>(j)];
      TQRPGridCell* cell = Cells(i, j);
      const Extended ox = cx + inset + 5, oy = cy + inset + 3;
      const Extended right = cx + colW - inset - 5, bottom = cy + rowH - inset - 3;
      // OnDrawCell is for cells without a caption, and only while drawing. Nothing goes to the
      // filter for them.
      if (cell->Caption.empty()) {
        if (canvas && OnDrawCell)
          OnDrawCell(this, i, j,
                     TRect(printer->XPos(ox - 2), printer->YPos(oy), printer->XPos(cx + colW - 5),
                           printer->YPos(cy + rowH - 4)),
                     canvas);
        // The row height must be added before leaving, or the cells below would print in this
        // one's place.
        cy += rowH;
        continue;
      }
      TFont* font = cell->ParentFont ? GetFont() : cell->Font.get();
      // haNone and vaNone in a cell mean that the grid's setting applies. If the grid has none
      // either, the text goes to the left and top.
      const THorizAlignment ha = cell->HorizAlignment != haNone ? cell->HorizAlignment : cellHorizAlignment_;
      const TVertAlignment va = cell->VertAlignment != vaNone ? cell->VertAlignment : cellVertAlignment_;
      Extended x = ox, y = oy;
      TAlignment alignment = taLeftJustify;
      UINT align = TA_LEFT | TA_TOP;
      if (ha == haCenter) {
        // The x given is the anchor the alignment refers to: the middle for centred text, the
        // right edge for right-aligned text.
        x = (ox + right) / 2;
        alignment = taCenter;
        align = TA_CENTER | TA_TOP;
      } else if (ha == haRight) {
        x = right;
        alignment = taRightJustify;
        align = TA_RIGHT | TA_TOP;
      }
      // One line's height in 0.1 mm, from a sample with a tall letter and one reaching below the
      // baseline. With a canvas it is measured in page pixels and divided by the printer's factor;
      // without one it comes from screen pixels.
      const Extended textH = canvas
                                 ? parentReport_->PageTextHeight(canvas, font, u"Yy") / printer->GetYFactor()
                                 : parentReport_->TextHeight(font, u"Yy") * 254.0 / ScreenDpi();
      // With 60 between the insets and a text height of 40, centring moves the text down by 10 and
      // bottom alignment by 20. Text higher than the cell moves up instead, and the clip rectangle
      // cuts it on the canvas.
      if (va == vaCenter) y += (bottom - oy - textH) / 2;
      if (va == vaBottom) y += bottom - oy - textH;
      const TRect clip(printer->XPos(ox), printer->YPos(oy), printer->XPos(right), printer->YPos(bottom));
      if (canvas) {
        // The handler runs before brush, font and alignment are selected, so what it selects on
        // the canvas does not reach the caption. A caption it changes is printed as changed.
        if (OnPaintCell) OnPaintCell(this, i, j, clip, canvas);
        canvas->SetBrush(cell->Brush.get());
        canvas->SetFont(font);
        // The text must not paint its own background over the cell's fill or picture.
        SetBkMode(canvas->GetHandle(), TRANSPARENT);
        SetTextAlign(canvas->GetHandle(), align);
        ExtTextOut(canvas->GetHandle(), printer->XPos(x), printer->YPos(y), ETO_CLIPPED, &clip,
                   cell->Caption.data(), static_cast<UINT>(cell->Caption.size()), nullptr);
      }
      if (filter) {
        // The plain TextOut call below carries no control name, so the names are set before any
        // text goes out.
        QRCurrentControlName = GetName();
        QRCurrentBandName = QRRunGlobals().CurrentBandName;
        if (QRFilterTakesTextRecords(filter)) {
          TExportInfoRec r;
          // Text positions go to the filter in 0.1 mm, unlike the boxes and lines, which are
          // placed in device pixels.
          r.Xpos = x;
          r.Ypos = y;
          r.Font = font;
          r.Text = cell->Caption;
          // Grid columns take consecutive columns from xlColumn_ on: with 3 there, the grid's
          // third column goes to 5.
          r.Column = xlColumn_ + i;
          r.ExportAs = cell->ExportType;
          r.XLNumFormat = cell->XLNumFormat;
          r.Alignment = alignment;
          r.ControlName = GetName();
          // The cell's own colour is the start value. A first row or column colour other than
          // white replaces it, and that colour is the one of the row's or column's last cell.
          TColor bg = cell->Brush->GetColor();
          if (i == 0 && j == 0 && GetFirstCellColor() != clWhite)
            bg = GetFirstCellColor();
          else if (j == 0 && i > 0 && GetFirstRowColor() != clWhite)
            bg = GetFirstRowColor();
          else if (i == 0 && j > 0 && GetFirstColumnColor() != clWhite)
            bg = GetFirstColumnColor();
          r.BGColor = bg;
          filter->TextOutRec(r);
        } else {
          filter->TextOut(x, y, font, cell->Brush->GetColor(), alignment, cell->Caption);
        }
      }
      cy += rowH;
    }
    cx += colW;
  }
}

void TQRPGrid::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->SetPen(pen_.get());
  canvas->SetBrush(brush_.get());
  // Pixels per 0.1 mm at the current zoom: at 96 dpi and 200 percent, 254 tenths are 192 pixels.
  // Dividing the control's size by it gives the same measures as in print, so the layout functions
  // can be shared.
  const Extended toPx = ScreenDpi() / 254.0 * GetZoom() / 100;
  const Extended fw = FrameTenths();
  const Extended l = frame_->GetDrawLeft() ? fw : 0, t = frame_->GetDrawTop() ? fw : 0;
  const Extended innerW = GetWidth() / toPx - l - (frame_->GetDrawRight() ? fw : 0);
  const Extended innerH = GetHeight() / toPx - t - (frame_->GetDrawBottom() ? fw : 0);
  const auto cw = ColumnWidths(innerW), rh = RowHeights(innerH);
  auto px = [&](Extended v) { return QRRound(v * toPx); };
  if (!transparent_) {
    Extended cx = l;
    for (Integer i = 0; i < GetColumns(); ++i) {
      Extended cy = t;
      for (Integer j = 0; j < rows_; ++j) {
        canvas->SetBrush(Cells(i, j)->Brush.get());
        canvas->FillRect(
            TRect(px(cx), px(cy), px(cx + cw[static_cast<size_t>(i)]), px(cy + rh[static_cast<size_t>(j)])));
        cy += rh[static_cast<size_t>(j)];
      }
      cx += cw[static_cast<size_t>(i)];
    }
  }
  Extended acc = t;
  for (Integer j = 1; j < rows_; ++j) {
    acc += rh[static_cast<size_t>(j - 1)];
    if (j == 1 && !drawFirstRowLine_) continue;
    // A grid without columns still gets here when it has rows, so the first width is read only if
    // there is one.
    canvas->MoveTo(firstColumnJoined_ && !cw.empty() ? px(l + cw[0]) : 0, px(acc));
    canvas->LineTo(GetWidth(), px(acc));
  }
  acc = l;
  for (Integer i = 1; i < GetColumns(); ++i) {
    acc += cw[static_cast<size_t>(i - 1)];
    canvas->MoveTo(px(acc), firstRowJoined_ && !rh.empty() ? px(t + rh[0]) : 0);
    canvas->LineTo(px(acc), GetHeight());
  }
  // The inherited painting comes last so that it lies over the cells and lines.
  TQRPrintable::Paint();
}

// ---- TQRPCheckBox ----

void TQRPCheckBox::Published(TPropBuilder<TQRPCheckBox>& p) {
  using C = TQRPCheckBox;
  p.Object(u"GlyphChecked", &C::GetGlyphChecked, &C::SetGlyphChecked);
  p.Object(u"GlyphUnchecked", &C::GetGlyphUnchecked, &C::SetGlyphUnchecked);
  p.Enum(u"CheckmarkType", CheckmarkTypeType(), &C::GetCheckmarkType, &C::SetCheckmarkType).Default(cmCross);
  p.Int(u"CheckmarkDistance", &C::GetCheckmarkDistance, &C::SetCheckmarkDistance).Default(3);
  p.Bool(u"Checked", &C::GetChecked, &C::SetChecked).Default(true);
  p.Object(u"Brush", &C::GetBrush, &C::SetBrush);
  p.Object(u"Pen", &C::GetPen, &C::SetPen);
  p.Bool(u"Ctl3D", &C::GetCtl3D, &C::SetCtl3D).Default(false);
  p.Bool(u"FixBottomPosition", &C::GetFixBottomPosition, &C::SetFixBottomPosition).Default(false);
  p.Bool(u"StretchHeightWithBand", &C::GetStretchHeightWithBand, &C::SetStretchHeightWithBand).Default(false);
}

TQRPCheckBox::TQRPCheckBox(TComponent* owner)
    : TQRPBandFollower(owner),
      glyphChecked_(std::make_unique<TBitmap>()),
      glyphUnchecked_(std::make_unique<TBitmap>()),
      brush_(std::make_unique<TBrush>()),
      pen_(std::make_unique<TPen>()) {
  brush_->SetColor(clWhite);
  width_ = 17;
  height_ = 17;
  frame_->SetDrawTop(true);
  frame_->SetDrawBottom(true);
  frame_->SetDrawLeft(true);
  frame_->SetDrawRight(true);
}

TQRPCheckBox::~TQRPCheckBox() = default;

void TQRPCheckBox::SetChecked(bool value) {
  checked_ = value;
  Invalidate();
}
void TQRPCheckBox::SetCheckmarkType(TQRPCheckmarkType value) {
  checkmarkType_ = value;
  Invalidate();
}
void TQRPCheckBox::SetCheckmarkDistance(Integer value) {
  checkmarkDistance_ = value;
  Invalidate();
}
void TQRPCheckBox::SetCtl3D(bool value) {
  ctl3D_ = value;
  Invalidate();
}
void TQRPCheckBox::SetGlyphChecked(TBitmap* value) {
  glyphChecked_->Assign(value);
  Invalidate();
}
void TQRPCheckBox::SetGlyphUnchecked(TBitmap* value) {
  glyphUnchecked_->Assign(value);
  Invalidate();
}
void TQRPCheckBox::SetBrush(TBrush* value) {
  brush_->Assign(value);
  Invalidate();
}
void TQRPCheckBox::SetPen(TPen* value) {
  pen_->Assign(value);
  Invalidate();
}

void TQRPCheckBox::PrintAt(Integer OfsX, Integer OfsY, Extended E) {
  if (!GetEnabled()) return;
  TQRPrinter* printer = qrPrinter_;
  TCanvas* canvas = printer->GetCanvas();
  const bool draw = canvas && parentReport_->GetFinalPass();
  TQRExportFilter* filter = ExportFilter();
  if (fixBottomPosition_) OfsY += QRRound(E);
  const Extended L = size_->GetRaw(1) + OfsX, T = size_->GetRaw(2) + OfsY, W = size_->GetRaw(3);
  const Extended H = size_->GetRaw(0) + (stretchHeightWithBand_ ? E : 0);
  const TRect box(printer->XPos(L), printer->YPos(T), printer->XPos(L + W), printer->YPos(T + H));
  // The distance is kept in screen pixels and converted once, as the margin of every kind of mark.
  const Extended d = PixelsToTenths(checkmarkDistance_);
  if (draw) {
    canvas->SetBrush(brush_.get());
    canvas->SetPen(pen_.get());
    if (!transparent_) canvas->FillRect(box);
    if (ctl3D_) {
      const Extended fw = QRRound(PixelsToTenths(frame_->GetWidth()));
      const Extended unit = PixelsToTenths(1);
      // Runs from the bottom left corner up and then along the top, so only the left and top sides
      // are shaded. The second call lies one screen pixel further in, in a lighter grey.
      auto bevel = [&](Extended at, TColor colour) {
        canvas->GetPen()->SetColor(colour);
        canvas->GetPen()->SetWidth(1);
        canvas->GetPen()->SetStyle(psSolid);
        canvas->MoveTo(printer->XPos(L + at), printer->YPos(T + H - at));
        canvas->LineTo(printer->XPos(L + at), printer->YPos(T + at));
        canvas->LineTo(printer->XPos(L + W - at), printer->YPos(T + at));
      };
      bevel(fw, static_cast<TColor>(0x808080));
      bevel(fw + unit, static_cast<TColor>(0xC0C0C0));
      // The bevel changed the canvas pen's colour, width and style, so the box's own pen is put
      // back for the mark.
      canvas->SetPen(pen_.get());
    }
    auto line = [&](Extended x1, Extended y1, Extended x2, Extended y2) {
      canvas->MoveTo(printer->XPos(x1), printer->YPos(y1));
      canvas->LineTo(printer->XPos(x2), printer->YPos(y2));
    };
    if (checked_ && checkmarkType_ == cmCross) {
      line(L + d, T + d, L + W - d, T + H - d);
      line(L + d, T + H - d, L + W - d, T + d);
    } else if (checked_ && checkmarkType_ == cmHook) {
      canvas->Polyline({TPoint(printer->XPos(L + d), printer->YPos(T + d + (H - 2 * d) / 2)),
                        TPoint(printer->XPos(L + d + (W - 2 * d) / 3), printer->YPos(T + H - d)),
                        TPoint(printer->XPos(L + W - d), printer->YPos(T + d))});
    }
  }
  // Stands outside the drawing block because the filter may want the glyph when nothing is drawn.
  // Unlike cross and hook, a glyph also shows the unchecked state; an empty bitmap prints nothing.
  if (checkmarkType_ == cmGlyph) {
    TBitmap* glyph = checked_ ? glyphChecked_.get() : glyphUnchecked_.get();
    if (!glyph->GetEmpty()) {
      const TRect inner(printer->XPos(L + d), printer->YPos(T + d), printer->XPos(L + W - d),
                        printer->YPos(T + H - d));
      if (draw) QRDrawPicture(canvas, glyph, {inner, inner});
      if (filter) QRExportPicture(filter, printer, glyph, {inner, inner}, GetName());
    }
  }
  // The frame also reaches an exporting filter through the frame's own painting.
  if ((draw || (filter && canvas)) && frame_->AnyFrame())
    frame_->PaintIt(canvas, box, printer->GetXFactor(), printer->GetYFactor());
}

void TQRPCheckBox::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->SetBrush(brush_.get());
  canvas->SetPen(pen_.get());
  const Integer w = GetWidth(), h = GetHeight(), d = checkmarkDistance_;
  if (!transparent_) canvas->FillRect(TRect(0, 0, w, h));
  if (checked_ && checkmarkType_ == cmCross) {
    canvas->MoveTo(d, d);
    canvas->LineTo(w - d, h - d);
    // LineTo leaves out its end pixel. In a box of 17 with distance 3, the first stroke covers 3
    // to 13 both ways; starting the second at (3, 13) instead of (3, 14) makes it end at (13, 3),
    // the mirror image. Wider pens take no such shift.
    const Integer lift = pen_->GetWidth() == 1 ? 1 : 0;
    canvas->MoveTo(d, h - d - lift);
    canvas->LineTo(w - d, d - lift);
  } else if (checked_ && checkmarkType_ == cmHook) {
    // From halfway down the left side to the bottom a third of the way across, then up to the top
    // right: a box of 17 with distance 3 gives (3, 8), (6, 14) and (14, 3).
    canvas->Polyline({TPoint(d, d + (h - 2 * d) / 2), TPoint(d + (w - 2 * d) / 3, h - d), TPoint(w - d, d)});
  } else if (checkmarkType_ == cmGlyph) {
    TBitmap* glyph = checked_ ? glyphChecked_.get() : glyphUnchecked_.get();
    if (!glyph->GetEmpty())
      canvas->StretchDraw(TRect(d, d, (w - d) * GetZoom() / 100, (h - d) * GetZoom() / 100), glyph);
  }
  TQRPrintable::Paint();
}

// ---- TQRPChildBand ----

Integer QRLabelRowsPerPage(Extended usable, Extended spacer, Extended row) {
  // A page of n rows has n - 1 spacers between them, so adding one spacer to the usable height
  // makes it n whole pairs: 2800 usable, spacer 50 and row 350 give 2850 / 400, which rounds to 7.
  // The result is at least 1, so the caller can divide by it.
  const Extended pair = spacer + row;
  // Not even half a row pair on a page: each page holds one row and needs no spacer.
  return pair > 0 ? std::max(1, QRRound((usable + spacer) / pair)) : 1;
}

void TQRPChildBand::Published(TPropBuilder<TQRPChildBand>& p) {
  using B = TQRPChildBand;
  p.Int(u"PagePrints", &B::GetPagePrints, &B::SetPagePrints).Default(0);
  p.Str(u"Expression", &B::GetExpression, &B::SetExpression);
  p.Bool(u"NotOnFirstPage", &B::GetNotOnFirstPage, &B::SetNotOnFirstPage).Default(false);
  p.Bool(u"NotOnLastPage", &B::GetNotOnLastPage, &B::SetNotOnLastPage).Default(false);
}

void TQRPChildBand::SetParentReport(TCustomRezavOze* value) {
  TQRChildBand::SetParentReport(value);
  // Counts from another report must not carry over to the new one.
  pagePrints_ = 0;
  lastPage_ = 0;
}

namespace {

// The first label of the first sheet (1-based); 1 for a report that keeps no label settings.
Integer FirstLabel(TCustomRezavOze* report) {
  // The settings are looked up by name, so any report class may have them. Each property is
  // checked for before it is read.
  if (!IsPublishedProp(report, u"LabelSettings")) return 1;
  TObject* settings = GetObjectProp(report, u"LabelSettings");
  if (!settings || !IsPublishedProp(settings, u"FirstLabel")) return 1;
  return std::max<Integer>(1, static_cast<Integer>(GetOrdProp(settings, u"FirstLabel")));
}

}  // namespace

void TQRPChildBand::DoBeforePrint(bool& PrintBand) {
  TCustomRezavOze* report = GetParentReport();
  // The band prints unless a condition says otherwise: an empty expression, a missing report or a
  // result that is not a boolean all leave this true.
  PrintBand = true;
  if (!Trim(expression_).empty() && report) {
    TQREvaluator evaluator;
    evaluator.SetDataSets(report->GetAllDataSets());
    evaluator.SetEnvironment(report->GetFunctions());
    const TQREvResult r = evaluator.Calculate(expression_);
    if (r.Kind == resBool) PrintBand = r.booResult;
  }
  // Leaves before counting, so pagePrints_ holds only the prints the condition let through.
  if (!PrintBand) return;
  const Integer page = report ? report->GetPageNumber() : 0;
  // Counts from 1 again whenever the page number differs from that of the last counted print.
  if (lastPage_ == page) {
    ++pagePrints_;
  } else {
    pagePrints_ = 1;
    lastPage_ = page;
  }
  TQRCustomBand* parent = GetParentBand();
  // The spacer rule goes by the band's name. The spacer's height is this band's own and the row's
  // height is the parent's.
  if (report && parent && SameText(GetName(), u"RowSpace")) {
    const TQRPage* p = report->GetPage();
    const Integer rowsPerPage = QRLabelRowsPerPage(p->GetRaw(1) - p->GetRaw(2) - p->GetRaw(0),
                                                   GetSize()->GetRaw(0), parent->GetSize()->GetRaw(0));
    Integer n = pagePrints_;
    // A first sheet that starts at a later label has fewer rows left: with first label 3, the
    // first print on page 1 counts as 3.
    if (page == 1) n += FirstLabel(report) - 1;
    // No spacer follows the last row of a page: with 7 rows, counts 1 to 6 print and 7 does not.
    // Starting from label 3, that is already the fifth print.
    PrintBand = n % rowsPerPage != 0;
  }
  TQRChildBand::DoBeforePrint(PrintBand);
}

void TQRPChildBand::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  // The band's own resizing calls back here; only the outermost call moves the followers.
  if (inSetBounds_) {
    TQRChildBand::SetBounds(left, top, width, height);
    return;
  }
  const Integer old = GetHeight();
  inSetBounds_ = true;
  TQRChildBand::SetBounds(left, top, width, height);
  // Uses the height the band really has after the call, which need not be the one asked for.
  const Integer diff = GetHeight() - old;
  // While loading, the controls' stored positions already suit the stored band height, so they
  // must not be moved.
  if (diff != 0 && !GetComponentState().Contains(csLoading)) {
    for (Integer i = 0; i < GetControlCount(); ++i) {
      TControl* c = GetControl(i);
      // Properties are found by name, so any kind of control can follow the band. When a band
      // grows from 60 to 80, a control fixed to the bottom goes from top 10 to 30, and a
      // stretching one grows by 20. With both set, only the move is made here.
      if (GetBoolProperty(c, u"FixBottomPosition"))
        c->SetBounds(c->GetLeft(), std::max(0, c->GetTop() + diff), c->GetWidth(), c->GetHeight());
      else if (GetBoolProperty(c, u"StretchHeightWithBand"))
        c->SetBounds(c->GetLeft(), c->GetTop(), c->GetWidth(), std::max(0, c->GetHeight() + diff));
    }
  }
  inSetBounds_ = false;
}
