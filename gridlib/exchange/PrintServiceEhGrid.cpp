// The grid print service: scale or fit to pages, pages across then down, cell borders, and the rich
// texts before and after the table flowing over pages.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "gridlib/exchange/PreviewFormEh.h"
#include "gridlib/exchange/PrintServiceEh.h"
#include "platform/controls/RichEdit.h"
#include "platform/graphics/Gdi.h"

// Turns a table of column widths and row heights into printed pages in two passes. InitLayout runs
// the layout pass: it picks a scale, cuts columns and rows into page parts and sets the page
// count. PrintPages then prints from those cuts, so it needs InitLayout first. Both passes run the
// same code for the texts around the table; printPageMode_ decides whether it measures or draws,
// and the heights travel between the steps in shared fields. A descendant supplies the sizes, cell
// contents and borders.
TBaseGridPrintServiceEh::TBaseGridPrintServiceEh(TComponent* owner) : TBasePrintServiceComponentEh(owner) {}

TBaseGridPrintServiceEh::~TBaseGridPrintServiceEh() = default;

// The order matters: cell sizes are needed for the scale, and the scale must be set before the
// page cuts. The mode stays at layout until CalcPages is done, so that the texts are measured and
// not drawn.
void TBaseGridPrintServiceEh::InitLayout() {
  CalcPageGeometry();
  afterGridFullHeight_ = afterGridOnPageHeight_ = beforeGridFullHeight_ = beforeGridOnPageHeight_ = 0;
  extraPageCount_ = 0;
  printPageMode_ = ppdmLayoutDataEh;
  CalcScaledCellSizes();
  if (GetScalingMode() == smAdjustToScaleEh)
    SetPrintDataScale(GetScale());
  else
    CalcFitToPagesScale(GetFitToPagesTall(), GetFitToPagesWide());
  GetCanvas()->GetPen()->SetWidth(GetPenW());
  GetCanvas()->GetBrush()->SetColor(clWhite);
  CalcPages();
  printPageMode_ = ppdmPrintDataEh;
  FillMacroValues();
}

namespace {

// Pages needed for the lengths cut greedily into pages of pageLen.
Integer CountPagesEh(const std::vector<Integer>& lengths, Int64 pageLen) {
  // Starts at 1, so an empty list still takes one page. With lengths 40, 40, 40 and pageLen 100
  // the third brings the sum to 120 and opens page 2 with a sum of 40.
  Integer pages = 1;
  Int64 sum = 0;
  for (Integer len : lengths) {
    sum += len;
    if (sum > pageLen) {
      ++pages;
      sum = len;
    }
  }
  return pages;
}

// The largest scale from the start down to 1 at which the lengths fit into the pages.
Integer FitScaleEh(const std::vector<Integer>& lengths, Int64 extra, Integer area, Integer pages) {
  const Int64 total = std::accumulate(lengths.begin(), lengths.end(), Int64{0}) + extra;
  // An empty table fits at any scale: print it at its natural size.
  if (total <= 0 || area <= 0) return 100;
  pages = std::max(1, pages);
  // This first guess assumes that lengths can be cut anywhere, and the clamp keeps it from
  // enlarging the table. Whole rows waste room, which the loop corrects: three lengths of 400 on
  // two pages of 600 start at 100 percent but take three pages, so s falls to 75, where a page
  // holds 60000 / 75 = 800 and two lengths fit together.
  Integer s = static_cast<Integer>(std::clamp<Int64>(
      static_cast<Int64>(std::trunc(static_cast<double>(area) * pages / static_cast<double>(total) * 100)), 1,
      100));
  while (s > 1 && CountPagesEh(lengths, static_cast<Int64>(area) * 100 / s) > pages) --s;
  return s;
}

}  // namespace

// Rows and columns share one scale, so the smaller result wins. The texts are measured first
// because their heights count against the vertical room.
void TBaseGridPrintServiceEh::CalcFitToPagesScale(Integer pagesTall, Integer pagesWide) {
  CalcBeforeAfterGridHeights();
  const TRect& area = GetPhysDataPrintRec();
  const Integer tall =
      FitScaleEh(rowHeights_, Int64{beforeGridFullHeight_} + afterGridFullHeight_, area.Height(), pagesTall);
  const Integer wide = FitScaleEh(colWidths_, 0, area.Width(), pagesWide);
  SetPrintDataScale(std::min(tall, wide));
}

void TBaseGridPrintServiceEh::CalcBeforeAfterGridHeights() {
  afterGridFullHeight_ = afterGridOnPageHeight_ = beforeGridFullHeight_ = beforeGridOnPageHeight_ = 0;
  // Measured at natural size on an unscaled area.
  logDataPrintRec_ = TRect(0, 0, GetPhysDataPrintRec().Width(), GetPhysDataPrintRec().Height());
  // Measuring a long text raises extraPageCount_. The old value is put back below, or CalcPages,
  // which measures again, would count those pages twice.
  const Integer extra = extraPageCount_;
  ProcessDataBeforeGrid();
  afterGridOnPageHeight_ = 0;
  ProcessDataAfterGrid();
  extraPageCount_ = extra;
  afterGridOnPageHeight_ = 0;
}

void TBaseGridPrintServiceEh::CalcPages() {
  InitPageData();
  const Int64 pageW = logDataPrintRec_.Width(), pageH = logDataPrintRec_.Height();
  // With widths 60, 50, 30 on a page of 100 the second column would reach 110, so it opens a part
  // at 1 and the third joins it at 80: the starts are 0 and 1.
  pageStartCols_.assign(1, 0);
  Int64 width = 0;
  for (size_t col = 0; col < colWidths_.size(); ++col) {
    const bool alone = static_cast<Integer>(col) == pageStartCols_.back();
    if (!alone && width + colWidths_[col] > pageW) {
      pageStartCols_.push_back(static_cast<Integer>(col));
      width = 0;
    }
    width += colWidths_[col];
    // A column wider than the page stands alone on its page.
    if (width > pageW && col + 1 < colWidths_.size()) {
      // The next column then finds itself at a start with width 0. Asking for a next column first
      // avoids a last part without columns.
      pageStartCols_.push_back(static_cast<Integer>(col + 1));
      width = 0;
    }
  }
  colsPageCount_ = static_cast<Integer>(pageStartCols_.size());
  // The text before the table takes its starting position from this field, so it has to be zero
  // here.
  afterGridOnPageHeight_ = 0;
  ProcessDataBeforeGrid();
  pageStartRows_.assign(1, 0);
  Int64 height = 0, room = pageH - beforeGridOnPageHeight_;
  for (size_t row = 0; row < rowHeights_.size(); ++row) {
    // The second half keeps a too tall first row where it is when the page is still untouched, as
    // a new page would give no more room. With a text of 90 on a page of 100, a first row of 20
    // does move on: the starts become 0, 0 and the first page has no rows.
    if (height + rowHeights_[row] > room && (height > 0 || pageStartRows_.size() > 1 || room < pageH)) {
      pageStartRows_.push_back(static_cast<Integer>(row));
      height = 0;
      room = pageH;
    }
    height += rowHeights_[row];
  }
  rowsPageCount_ = static_cast<Integer>(pageStartRows_.size());
  // The text after the table starts where the print pass will start it: under the last table part.
  afterGridLayoutTop_ = static_cast<Integer>(height) +
                        (rowsPageCount_ == 1 && colsPageCount_ == 1 ? beforeGridOnPageHeight_ : 0);
  afterGridOnPageHeight_ = afterGridLayoutTop_;
  ProcessDataAfterGrid();
  // Three parts down, two across and one page added by the texts make 3 * 2 + 1 = 7.
  SetPageCount(rowsPageCount_ * colsPageCount_ + extraPageCount_);
  ResetPageMapping();
}

// The layout pass has already counted the extra pages, and PrintRichText counts them again while
// it prints.
void TBaseGridPrintServiceEh::PrintPages() {
  extraPageCount_ = 0;
  PrintAllPages();
}

// Prints the parts across before going down. The first page is taken as already open: StartNewPage
// is called from the second part on.
void TBaseGridPrintServiceEh::PrintAllPages() {
  PrintColontitles();
  BeginPageContent();
  afterGridOnPageHeight_ = 0;
  ProcessDataBeforeGrid();
  const Integer cols = static_cast<Integer>(colWidths_.size()),
                rows = static_cast<Integer>(rowHeights_.size());
  for (Integer down = 0; down < rowsPageCount_; ++down) {
    for (Integer across = 0; across < colsPageCount_; ++across) {
      // The preview's Stop only raises the flag: the pages stop here and the document still ends.
      if (GetPrinter()->GetAborted()) return;
      if (down > 0 || across > 0) {
        StartNewPage();
        PrintColontitles();
        BeginPageContent();
        beforeGridOnPageHeight_ = 0;
      }
      // A part ends just before the next one starts, and the last one runs to the end of the
      // table. Row starts 0, 0 give the first part a last row of -1, an empty range that the loops
      // skip.
      pageStartCol_ = pageStartCols_[static_cast<size_t>(across)];
      pageFinishCol_ =
          across + 1 < colsPageCount_ ? pageStartCols_[static_cast<size_t>(across) + 1] - 1 : cols - 1;
      pageStartRow_ = pageStartRows_[static_cast<size_t>(down)];
      pageFinishRow_ =
          down + 1 < rowsPageCount_ ? pageStartRows_[static_cast<size_t>(down) + 1] - 1 : rows - 1;
      PrintPageContent();
    }
  }
  // Starts where the last PrintPageContent left afterGridOnPageHeight_, right under the last table
  // part.
  ProcessDataAfterGrid();
}

void TBaseGridPrintServiceEh::InitPageData() {
  GetCanvas()->GetPen()->SetWidth(GetPenW());
  GetCanvas()->GetBrush()->SetColor(clWhite);
  pageDrawenCells_.clear();
  TBasePrintServiceComponentEh::InitPageData();
}

void TBaseGridPrintServiceEh::BeginPageContent() {
  InitPageData();
  if (OnBeforePrintPageContent) OnBeforePrintPageContent(this);
}

// Scales by percent and adds the physical offset: with phys.Left 200 and scale 50, logical 300
// becomes 350. Equal logical edges give equal device edges, so neighbouring rectangles still meet
// after rounding.
void TBaseGridPrintServiceEh::GridRectToPageRect(const TRect& logRect, TRect& deviceRect) {
  const TRect& phys = GetPhysDataPrintRec();
  const Integer s = GetPrintDataScale();
  auto dev = [s](Integer v) { return static_cast<Integer>(static_cast<Int64>(v) * s / 100); };
  deviceRect = TRect(phys.Left + dev(logRect.Left), phys.Top + dev(logRect.Top),
                     phys.Left + dev(logRect.Right), phys.Top + dev(logRect.Bottom));
}

// Prints the cells of one part and then closes its top and left edges. Cells draw just their
// bottom and right lines, so without the last two loops the part would stay open on two sides.
void TBaseGridPrintServiceEh::PrintPageContent() {
  Int64 w = 0, h = 0;
  for (Integer c = pageStartCol_; c <= pageFinishCol_; ++c) w += colWidths_[static_cast<size_t>(c)];
  for (Integer r = pageStartRow_; r <= pageFinishRow_; ++r) h += rowHeights_[static_cast<size_t>(r)];
  gridLogRect_.Left = logDataPrintRec_.Left;
  gridLogRect_.Top = logDataPrintRec_.Top + std::max(0, beforeGridOnPageHeight_);
  gridLogRect_.Right = gridLogRect_.Left + static_cast<Integer>(w);
  gridLogRect_.Bottom = gridLogRect_.Top + static_cast<Integer>(h);
  afterGridOnPageHeight_ = gridLogRect_.Bottom - logDataPrintRec_.Top;
  HDC dc = GetCanvas()->GetHandle();
  // Restoring the state removes the clip. It must be gone before the outer borders, which lie
  // outside gridLogRect_ and would be cut away.
  const Integer saved = SaveDC(dc);
  // The clip stays in logical units: it is mapped with the page.
  IntersectClipRect(dc, gridLogRect_.Left, gridLogRect_.Top,
                    std::min(gridLogRect_.Right, logDataPrintRec_.Right),
                    std::min(gridLogRect_.Bottom, logDataPrintRec_.Bottom));
  PrintGridCells(pageStartCol_, pageFinishCol_, pageStartRow_, pageFinishRow_, gridLogRect_);
  RestoreDC(dc, saved);
  Integer x = gridLogRect_.Left;
  for (Integer c = pageStartCol_; c <= pageFinishCol_; ++c) {
    const Integer cw = colWidths_[static_cast<size_t>(c)];
    // The row range is empty when the text before the table left no room for the first row; the
    // height is then not looked up.
    const Integer rh = pageStartRow_ <= pageFinishRow_ ? rowHeights_[static_cast<size_t>(pageStartRow_)] : 0;
    DrawCellTopLeftBorders(c, pageStartRow_, cbsTopEh,
                           TRect(x, gridLogRect_.Top, x + cw, gridLogRect_.Top + rh));
    x += cw;
  }
  Integer y = gridLogRect_.Top;
  for (Integer r = pageStartRow_; r <= pageFinishRow_; ++r) {
    const Integer rh = rowHeights_[static_cast<size_t>(r)];
    const Integer cw = pageStartCol_ <= pageFinishCol_ ? colWidths_[static_cast<size_t>(pageStartCol_)] : 0;
    DrawCellTopLeftBorders(pageStartCol_, r, cbsLeftEh,
                           TRect(gridLogRect_.Left, y, gridLogRect_.Left + cw, y + rh));
    y += rh;
  }
}

void TBaseGridPrintServiceEh::PrintGridCells(Integer firstCol, Integer lastCol, Integer firstRow,
                                             Integer lastRow, const TRect& area) {
  Integer x = area.Left;
  for (Integer c = firstCol; c <= lastCol; ++c) {
    const Integer cw = colWidths_[static_cast<size_t>(c)];
    Integer y = area.Top;
    for (Integer r = firstRow; r <= lastRow; ++r) {
      const Integer rh = rowHeights_[static_cast<size_t>(r)];
      PrintCell(c, r, TRect(x, y, x + cw, y + rh));
      y += rh;
    }
    x += cw;
  }
}

// The borders go first because they shrink r, so the contents get the space that the lines leave.
void TBaseGridPrintServiceEh::PrintCell(Integer col, Integer row, const TRect& rect) {
  TRect r = rect;
  DrawCellBottomRightBorders(col, row, cbsBottomEh | cbsRightEh, r);
  PrintCellData(col, row, r);
}

// By default a table has no borders: false makes the drawing methods skip the side. The last
// argument is the side: 0 top, 1 left, 2 bottom, 3 right.
bool TBaseGridPrintServiceEh::GetCellBorderParams(Integer, Integer, Integer& width, TColor& color, Integer) {
  width = GetPenW();
  color = clBlack;
  return false;
}

namespace {

// The weights add up to 256, so the result stays within 0 to 255: white gives 255, pure red 77 *
// 255 / 256 = 76.
Integer LuminanceEh(TColor color) {
  const Cardinal rgb = static_cast<Cardinal>(ColorToRGB(color));
  return (77 * GetRValue(rgb) + 150 * GetGValue(rgb) + 29 * GetBValue(rgb)) / 256;
}

}  // namespace

TColor TBaseGridPrintServiceEh::AdaptColor(TColor color) const {
  switch (GetColorSchema()) {
    case pcsFullColorEh:
      return color;
    case pcsAdaptedColorEh: {
      const Integer l = LuminanceEh(color);
      return static_cast<TColor>(RGB(l, l, l));
    }
    default:
      return clBlack;
  }
}

// Top and left lines lie outside the rectangle, bottom and right lines inside. For a cell from 0
// to 20 in height and w 2, the bottom line covers 18 to 20 and the top line -2 to 0, so the line
// above a part takes no room from its first row.
void TBaseGridPrintServiceEh::CalcBorderLinePoints(const TRect& r, Integer side, TPoint& from, TPoint& to,
                                                   Integer w) {
  switch (side) {
    case 0:
      from = TPoint(r.Left, r.Top - w), to = TPoint(r.Right, r.Top - w);
      break;
    case 1:
      from = TPoint(r.Left - w, r.Top), to = TPoint(r.Left - w, r.Bottom);
      break;
    case 2:
      from = TPoint(r.Left, r.Bottom - w), to = TPoint(r.Right, r.Bottom - w);
      break;
    default:
      from = TPoint(r.Right - w, r.Top), to = TPoint(r.Right - w, r.Bottom);
      break;
  }
}

void TBaseGridPrintServiceEh::FillBorderLine(TPoint from, TPoint to, Integer width) {
  const bool horizontal = from.Y == to.Y;
  const TRect r =
      horizontal ? TRect(from.X, from.Y, to.X, to.Y + width) : TRect(from.X, from.Y, to.X + width, to.Y);
  GetCanvas()->FillRect(r);
}

// endShift moves the far end along the line; a negative value stops it short of a corner that the
// crossing line fills.
void TBaseGridPrintServiceEh::DrawCellBorderLine(const TRect& rect, Integer side, Integer endShift,
                                                 Integer width, TColor color) {
  TPoint from, to;
  CalcBorderLinePoints(rect, side, from, to, width);
  GetCanvas()->GetBrush()->SetColor(AdaptColor(color));
  if (side == 0 || side == 2)
    to.X += endShift;
  else
    to.Y += endShift;
  FillBorderLine(from, to, width);
}

// Two borders meeting at a corner: the darker one owns it, the other stops short by its width.
void TBaseGridPrintServiceEh::DrawCellBottomRightBorders(Integer col, Integer row, Integer sides,
                                                         TRect& rect) {
  Integer bw = GetPenW(), rw = GetPenW();
  TColor bc = clBlack, rc = clBlack;
  const bool bottom = (sides & cbsBottomEh) && GetCellBorderParams(col, row, bw, bc, 2);
  const bool right = (sides & cbsRightEh) && GetCellBorderParams(col, row, rw, rc, 3);
  Integer bShift = 0, rShift = 0;
  if (bottom && right && bc != rc) {
    if (LuminanceEh(rc) < LuminanceEh(bc))
      bShift = -rw;
    else
      rShift = -bw;
  } else if (bottom && right) {
    // With one colour it does not show which line owns the corner; the bottom line keeps it and
    // the right one stops above.
    rShift = -bw;
  }
  if (bottom) DrawCellBorderLine(rect, 2, bShift, GetPenW(), bc);
  if (right) DrawCellBorderLine(rect, 3, rShift, GetPenW(), rc);
  // Shrunk after both lines are drawn, as both are placed on the full cell. A cell of 100 by 20
  // with a pen of 2 leaves 98 by 18.
  if (bottom) rect.Bottom -= GetPenW();
  if (right) rect.Right -= GetPenW();
}

void TBaseGridPrintServiceEh::DrawCellTopLeftBorders(Integer col, Integer row, Integer sides,
                                                     const TRect& rect) {
  Integer tw = GetPenW(), lw = GetPenW();
  TColor tc = clBlack, lc = clBlack;
  const bool top = (sides & cbsTopEh) && GetCellBorderParams(col, row, tw, tc, 0);
  const bool left = (sides & cbsLeftEh) && GetCellBorderParams(col, row, lw, lc, 1);
  if (top) DrawCellBorderLine(rect, 0, 0, GetPenW(), tc);
  if (left) DrawCellBorderLine(rect, 1, 0, GetPenW(), lc);
}

// InitPageData clears the list, so the answer holds for the current page.
bool TBaseGridPrintServiceEh::IsCellPrinted(Integer col, Integer row) {
  return std::find(pageDrawenCells_.begin(), pageDrawenCells_.end(), TPoint(col, row)) !=
         pageDrawenCells_.end();
}

void TBaseGridPrintServiceEh::AddPrintedCell(Integer col, Integer row) {
  pageDrawenCells_.emplace_back(col, row);
}

// ---- Texts before and after the table ----

// The handler of the pass (layout or print) first; the default unless the handler did it.
void TBaseGridPrintServiceEh::ProcessDataAroundGrid(bool before) {
  Integer& onPage = before ? beforeGridOnPageHeight_ : afterGridOnPageHeight_;
  Integer& full = before ? beforeGridFullHeight_ : afterGridFullHeight_;
  const bool layout = printPageMode_ == ppdmLayoutDataEh;
  const TPrintServicePrintDataBeforeGridEventEh& event =
      layout ? (before ? OnCalcLayoutDataBeforeGrid : OnCalcLayoutDataAfterGrid)
             : (before ? OnPrintDataBeforeGrid : OnPrintDataAfterGrid);
  bool processed = false;
  // onPage and full refer to the fields themselves, so what the handler writes stays. If it leaves
  // processed false, the default continues from those values.
  if (event) event(this, onPage, full, processed);
  if (processed) return;
  if (before)
    layout ? DefaultCalcLayoutDataBeforeGrid(onPage, full) : DefaultPrintDataBeforeGrid(onPage, full);
  else
    layout ? DefaultCalcLayoutDataAfterGrid(onPage, full) : DefaultPrintDataAfterGrid(onPage, full);
}

void TBaseGridPrintServiceEh::ProcessDataBeforeGrid() { ProcessDataAroundGrid(true); }

void TBaseGridPrintServiceEh::ProcessDataAfterGrid() { ProcessDataAroundGrid(false); }

void TBaseGridPrintServiceEh::DefaultPrintDataBeforeGrid(Integer& beforeGridHeight, Integer& fullHeight) {
  Integer top = afterGridOnPageHeight_;
  PrintRichText(ExpandSubstitutionVars(GetTextBeforeContent()), beforeGridHeight, fullHeight, top);
}

// Measuring and printing take the same path, so both break the text by the same rules;
// PrintRichText checks printPageMode_ before it draws.
void TBaseGridPrintServiceEh::DefaultCalcLayoutDataBeforeGrid(Integer& beforeGridHeight,
                                                              Integer& fullHeight) {
  DefaultPrintDataBeforeGrid(beforeGridHeight, fullHeight);
}

// afterGridHeight comes in as the position under the table. It is copied to top, as PrintRichText
// sets its position to 0 when it changes pages.
void TBaseGridPrintServiceEh::DefaultPrintDataAfterGrid(Integer& afterGridHeight, Integer& fullHeight) {
  Integer top = afterGridHeight;
  PrintRichText(ExpandSubstitutionVars(GetTextAfterContent()), beforeGridOnPageHeight_, fullHeight, top);
}

void TBaseGridPrintServiceEh::DefaultCalcLayoutDataAfterGrid(Integer& afterGridHeight, Integer& fullHeight) {
  DefaultPrintDataAfterGrid(afterGridHeight, fullHeight);
}

// Formats the text page by page from topPos down. If 400 of 1000 characters fit under the table,
// next is 400, a page is added and the rest starts at its top. heightOnPage ends as the height on
// the last page, while fullHeight grows by each piece.
void TBaseGridPrintServiceEh::PrintRichText(const String& text, Integer& heightOnPage, Integer& fullHeight,
                                            Integer& topPos) {
  if (text.empty()) return;
  if (!beforeAfterRichText_) beforeAfterRichText_.reset(CreatePrintRichEditEh());
  TCustomRichEdit* edit = beforeAfterRichText_.get();
  LoadRichTextEh(edit, text);
  const Integer length = edit->GetTextLength();
  HDC dc = GetCanvas()->GetHandle();
  const Integer dpiX = GetLogPelsXOnPrinter(), dpiY = GetLogPelsYOnPrinter();
  const bool render = printPageMode_ == ppdmPrintDataEh;
  // Rich edit ranges are measured in twips, 1440 to the inch: at 600 dots per inch, 300 dots are
  // 720 twips.
  auto twipsX = [&](Integer v) { return static_cast<Integer>(static_cast<Int64>(v) * 1440 / dpiX); };
  auto twipsY = [&](Integer v) { return static_cast<Integer>(static_cast<Int64>(v) * 1440 / dpiY); };
  // A null range frees what the control keeps between formatting calls; this is done before the
  // first piece and after the last.
  edit->FormatRange(nullptr, false);
  Integer first = 0;
  while (first < length) {
    TRect area = logDataPrintRec_;
    area.Top += topPos;
    TFormatRange range;
    range.hdc = dc;
    range.hdcTarget = dc;
    range.rc = TRect(twipsX(area.Left), twipsY(area.Top), twipsX(area.Right), twipsY(area.Bottom));
    range.rcPage = range.rc;
    range.chrg.cpMin = first;
    range.chrg.cpMax = -1;
    const Integer next = edit->FormatRange(&range, render && area.Top < area.Bottom);
    // The control sets range.rc.Bottom to the end of what it formatted, so the difference is the
    // height used, here turned back into device dots.
    const Integer used =
        static_cast<Integer>(static_cast<Int64>(range.rc.Bottom - range.rc.Top) * dpiY / 1440);
    // No progress, for instance when less than a line is left under the table. first then stays,
    // and the same text is tried at the top of a new page.
    const bool nothingFitted = next <= first;
    if (!nothingFitted) {
      heightOnPage = used;
      fullHeight += used;
    }
    if (next >= length) break;
    // Nothing fits on a fresh page either: stop rather than add empty pages for ever.
    if (nothingFitted && topPos == 0) break;
    // What does not fit under the table goes on a new page; the layout pass counts that page too.
    if (render) {
      StartNewPage();
      PrintColontitles();
      BeginPageContent();
    }
    topPos = 0;
    heightOnPage = 0;
    ++extraPageCount_;
    if (!nothingFitted) first = next;
  }
  edit->FormatRange(nullptr, false);
}

void TBaseGridPrintServiceEh::PreparePreview() {
  TPrinterPreview* preview = PrinterPreview();
  preview->OnPrinterSetupDialog = TNotifyEvent(this, &TBaseGridPrintServiceEh::DoPrinterSetupDialog);
  preview->SetPrinterSetupOwner(this);
}

// The preview is built again after the dialog is accepted; a cancelled dialog changes nothing
// here.
void TBaseGridPrintServiceEh::DoPrinterSetupDialog(TObject* /*sender*/) {
  if (ExecutePrintPageSetupDialog(this)) Preview();
}
