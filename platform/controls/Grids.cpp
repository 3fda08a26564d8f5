// The class library's grids: geometry of fixed and scrolling cells, painting, the scroll bars the
// grid draws in its non-client margin, keyboard and mouse movement, sizing and moving of columns
// and rows, and the in-place editor; the string grid's sparse cell store.
#include "platform/controls/Grids.h"

#include <algorithm>

#include "platform/classes/Streaming.h"
#include "platform/controls/Forms.h"
#include "platform/controls/private/ControlsQt.h"
#include "platform/graphics/Gdi.h"
#include "platform/graphics/Graphics.h"

namespace {

// Thickness of a bar and also the length of its end buttons: the track between the buttons is the
// bar's length less twice this.
constexpr Integer kBarSize = 16;
// Pixels to either side of a grid line in which a press still takes hold of it; CalcSizingZone
// shows the resulting range.
constexpr Integer kSizingMargin = 3;
constexpr Integer kMinThumb = 8;

// Both descriptors are static locals, built on the first call and kept from then on. The set
// descriptor is given the address of the enumeration's, so neither may become an ordinary local.
const TTypeInfo* GridOptionsType() {
  static const TTypeInfo e = TTypeInfo::Enum(
      u"TGridOption", {u"goFixedVertLine", u"goFixedHorzLine", u"goVertLine", u"goHorzLine", u"goRangeSelect",
                       u"goDrawFocusSelected", u"goRowSizing", u"goColSizing", u"goRowMoving", u"goColMoving",
                       u"goEditing", u"goTabs", u"goRowSelect", u"goAlwaysShowEditor", u"goThumbTracking"});
  static const TTypeInfo t = TTypeInfo::Set(u"TGridOptions", &e);
  return &t;
}

// The constructor and the published default share this set, so a new grid starts with exactly the
// value declared as its default.
const TGridOptions kDefaultOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};

}  // namespace

// ======================= TInplaceEdit =======================

TInplaceEdit::TInplaceEdit(TComponent* owner) : TCustomMaskEdit(owner) {
  // The editor is no tab stop of its own and stays hidden until ShowEditor places it over a cell.
  tabStop_ = false;
  visible_ = false;
}

void TInplaceEdit::CreateParams(TCreateParams& params) {
  inherited::CreateParams(params);
  // Without the sunken edge the whole cell rectangle given by UpdateEditPosition is left for the
  // text.
  params.ExStyle &= ~WS_EX_CLIENTEDGE;
}

void TInplaceEdit::Dispatch(TMessage& message) {
  if (message.Msg == WM_GETDLGCODE) {
    // Asks for every key, so that Enter, Esc and the arrows reach KeyDown and not the form's own
    // navigation. Tab is asked for only when goTabs gives it a meaning in the grid.
    message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS;
    if (grid_ && grid_->options_.Contains(goTabs)) message.Result |= DLGC_WANTTAB;
    return;
  }
  inherited::Dispatch(message);
}

void TInplaceEdit::Change() {
  // While the grid itself loads a text, loading_ is set and the change does not count as typing.
  // TStringGrid::SetCells relies on this difference to decide whether it may refresh the editor.
  if (!loading_) textModified_ = true;
  inherited::Change();
}

void TInplaceEdit::KeyDown(Word& key, TShiftState shift) {
  if (!grid_ || !GridKey(key, shift)) inherited::KeyDown(key, shift);
}

// Enter, Esc and the keys that leave the cell belong to the grid; answers whether it took the key.
bool TInplaceEdit::GridKey(Word& key, TShiftState shift) {
  bool ctrl = shift.Contains(ssCtrl);
  Integer len = static_cast<Integer>(GetText().size());
  // The caret counts as being at an end only when nothing is selected. Since ShowEditor selects
  // the whole text, the first plain arrow is left to the edit and does not leave the cell.
  bool atStart = GetSelStart() == 0 && GetSelLength() == 0;
  // For "abc" this holds with the caret at 3 and no selection. In an empty text both atStart and
  // atEnd hold, so either arrow leaves the cell at once.
  bool atEnd = GetSelStart() + GetSelLength() >= len && GetSelLength() == 0;
  switch (key) {
    case VK_RETURN:
      key = 0;
      grid_->EditorEnter();
      return true;
    case VK_ESCAPE:
      key = 0;
      grid_->EditorEscape();
      return true;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_TAB:
      // These keys have no use within a single line of text, so they go on to the grid whatever
      // the caret position.
      break;
    case VK_LEFT:
      if (!atStart && !ctrl) return false;
      break;
    case VK_RIGHT:
      if (!atEnd && !ctrl) return false;
      break;
    case VK_HOME:
    case VK_END:
      if (!ctrl) return false;
      break;
    case VK_INSERT:
    case VK_DELETE:
      if (!ctrl) return false;
      break;
    default:
      return false;
  }
  TCustomGrid* grid = grid_;
  // The grid treats the key as if it had the focus itself. A move to another cell then goes
  // through MoveCurrent, which stores the text of the cell being left.
  grid->KeyDown(key, shift);
  // Cleared even when the grid had no use for the key, because answering true means the inherited
  // handling is skipped.
  key = 0;
  return true;
}

void TInplaceEdit::KeyPress(Char& key) {
  // The characters of Enter, Esc and Tab: their keys went to the grid already.
  if (key == u'\r' || key == u'\x1b' || key == u'\t') {
    key = 0;
    return;
  }
  // The grid can refuse single characters through this hook, Backspace included; a refused one is
  // cleared before the edit sees it.
  if (grid_ && !grid_->CanEditAcceptKey(key)) {
    key = 0;
    return;
  }
  inherited::KeyPress(key);
}

void TInplaceEdit::DoExit() {
  inherited::DoExit();
  // Focus going anywhere but the grid ends the edit, keeping what was typed.
  if (!grid_ || !grid_->editorMode_) return;
  HWND focus = ::GetFocus();
  // Focus passing from the editor to its own grid does not end the edit. CancelEditor moves the
  // focus in the same way, but has switched editorMode_ off by then and does not get this far.
  if (grid_->HandleAllocated() && focus == grid_->GetHandle()) return;
  if (grid_->options_.Contains(goAlwaysShowEditor)) {
    // An editor that is always shown stays open when the focus leaves, so the text is only stored
    // and the editor is not closed.
    grid_->UpdateText();
    return;
  }
  grid_->HideEditor();
}

// ======================= TCustomGrid =======================

void TDrawGrid::Published(TPropBuilder<TDrawGrid>& p) {
  p.Int(u"ColCount", &TCustomGrid::GetColCount, &TCustomGrid::SetColCount).Default(5);
  p.Int(u"RowCount", &TCustomGrid::GetRowCount, &TCustomGrid::SetRowCount).Default(5);
  // SetFixedCols throws when the value is not below the column count, so where both are set the
  // count has to be in place first. The same holds for FixedRows and RowCount.
  p.Int(u"FixedCols", &TCustomGrid::GetFixedCols, &TCustomGrid::SetFixedCols).Default(1);
  p.Int(u"FixedRows", &TCustomGrid::GetFixedRows, &TCustomGrid::SetFixedRows).Default(1);
  p.Int(u"DefaultColWidth", &TCustomGrid::GetDefaultColWidth, &TCustomGrid::SetDefaultColWidth).Default(64);
  p.Int(u"DefaultRowHeight", &TCustomGrid::GetDefaultRowHeight, &TCustomGrid::SetDefaultRowHeight)
      .Default(24);
  p.Int(u"GridLineWidth", &TCustomGrid::GetGridLineWidth, &TCustomGrid::SetGridLineWidth).Default(1);
  // The default is the same constant the constructor assigns; change the two together.
  p.Set(u"Options", GridOptionsType(), &TCustomGrid::GetOptions, &TCustomGrid::SetOptions)
      .Default(kDefaultOptions);
  p.IntIdent(u"FixedColor", TypeInfoColor(), &TCustomGrid::GetFixedColor, &TCustomGrid::SetFixedColor)
      .Default(clBtnFace);
  p.Bool(u"DefaultDrawing", &TCustomGrid::GetDefaultDrawing, &TCustomGrid::SetDefaultDrawing).Default(true);
  p.Bool(u"TabStop", &TCustomGrid::GetTabStop, &TCustomGrid::SetTabStop).Default(true);
  p.Event(u"OnSelectCell", &TCustomGrid::OnSelectCell, u"TSelectCellEvent");
  p.Event(u"OnDrawCell", &TCustomGrid::OnDrawCell, u"TDrawCellEvent");
  p.Event(u"OnTopLeftChanged", &TCustomGrid::OnTopLeftChanged);
  p.Event(u"OnGetEditMask", &TCustomGrid::OnGetEditMask, u"TGetEditEvent");
  p.Event(u"OnGetEditText", &TCustomGrid::OnGetEditText, u"TGetEditEvent");
  p.Event(u"OnSetEditText", &TCustomGrid::OnSetEditText, u"TSetEditEvent");
  p.Event(u"OnColumnMoved", &TCustomGrid::OnColumnMoved, u"TMovedEvent");
  p.Event(u"OnRowMoved", &TCustomGrid::OnRowMoved, u"TMovedEvent");
}

TCustomGrid::TCustomGrid(TComponent* owner) : TCustomControl(owner) {
  // No click events from the window: the grid raises OnClick itself when a press or key moves the
  // current cell.
  controlStyle_ = {csCaptureMouse, csOpaque, csDoubleClicks};
  width_ = 320;
  height_ = 120;
  tabStop_ = true;
  color_ = clWindow;
  // Paint fills the area with color_, and the control's brush has to agree with it from the start.
  brush_->SetColor(color_);
  options_ = kDefaultOptions;
  // The size lists must always hold exactly colCount_ and rowCount_ entries: the geometry code
  // below indexes them without a check.
  colWidths_.assign(static_cast<size_t>(colCount_), defaultColWidth_);
  rowHeights_.assign(static_cast<size_t>(rowCount_), defaultRowHeight_);
  // The current cell, the selection's other corner and the scroll position all start at the first
  // cell past the fixed ones, and are never meant to lie among the fixed rows or columns.
  current_ = {fixedCols_, fixedRows_};
  anchor_ = current_;
  topLeft_ = current_;
}

TCustomGrid::~TCustomGrid() { DetachEditor(); }

// The editor is one of the grid's components and goes with them: it must not call back into a grid
// being destroyed.
void TCustomGrid::DetachEditor() {
  // With grid_ cleared, the editor's key and exit handlers fall back on their null checks and
  // leave the grid alone.
  if (inplaceEdit_) inplaceEdit_->grid_ = nullptr;
  inplaceEdit_ = nullptr;
  editorMode_ = false;
}

void TCustomGrid::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
  // The editor can be destroyed before the grid. Dropping the pointer here makes the grid forget
  // it, and the next ShowEditor creates a new one.
  if (operation == opRemove && component == inplaceEdit_) {
    inplaceEdit_ = nullptr;
    editorMode_ = false;
  }
}

void TCustomGrid::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.ExStyle |= WS_EX_CLIENTEDGE;
}

// ---- Size ----

void TCustomGrid::CheckIndex(Integer index, Integer count) const {
  // The count itself is already out of range: with 5 columns the indexes 0 to 4 pass.
  if (index < 0 || index >= count) throw EInvalidGridOperation(SGridIndexOutOfRange);
}

// Common path of both count setters. The counts and size lists change first, then everything that
// refers to a cell is brought back into range, and only then are SizeChanged and the editor's
// placement run, so that they see a consistent grid.
void TCustomGrid::ChangeSize(Integer newColCount, Integer newRowCount) {
  Integer oldCols = colCount_, oldRows = rowCount_;
  colCount_ = newColCount;
  rowCount_ = newRowCount;
  // Lines that remain keep their sizes; added ones get the default, and those cut off lose theirs
  // for good.
  colWidths_.resize(static_cast<size_t>(colCount_), defaultColWidth_);
  rowHeights_.resize(static_cast<size_t>(rowCount_), defaultRowHeight_);
  if (fixedCols_ > colCount_) fixedCols_ = colCount_;
  if (fixedRows_ > rowCount_) fixedRows_ = rowCount_;
  auto clampCoord = [&](TGridCoord& c) {
    // The lower bound is limited to the last column so that it cannot pass the upper one, which
    // std::clamp requires. With 2 columns, both fixed, the bounds are 1 and 1 and not 2 and 1.
    c.X = std::clamp(c.X, std::min(fixedCols_, colCount_ - 1), std::max(0, colCount_ - 1));
    c.Y = std::clamp(c.Y, std::min(fixedRows_, rowCount_ - 1), std::max(0, rowCount_ - 1));
  };
  clampCoord(current_);
  clampCoord(anchor_);
  // MaxLeftCol does not depend on the present scroll position, so it can be asked while topLeft_
  // is still out of date. Taking the larger of it and fixedCols_ keeps the bounds in order.
  topLeft_.X = std::clamp(topLeft_.X, fixedCols_, std::max(fixedCols_, MaxLeftCol()));
  topLeft_.Y = std::clamp(topLeft_.Y, fixedRows_, std::max(fixedRows_, MaxTopRow()));
  // The edited cell no longer exists, so its text is dropped and not stored as HideEditor would
  // do.
  if (editorMode_ && (editCell_.X >= colCount_ || editCell_.Y >= rowCount_)) CancelEditor();
  // Runs after the new counts are set, because overrides compare what they hold with the new
  // counts; the old ones come as arguments.
  SizeChanged(oldCols, oldRows);
  UpdateEditPosition();
  Invalidate();
}

void TCustomGrid::SetColCount(Integer value) {
  if (value < 1) value = 1;
  if (value == colCount_) return;
  // At least one scrolling column is kept. Going from 5 columns to 2 with 2 fixed leaves 1 fixed;
  // going to 1 leaves none.
  if (value <= fixedCols_) fixedCols_ = value - 1;
  ChangeSize(value, rowCount_);
}

void TCustomGrid::SetRowCount(Integer value) {
  if (value < 1) value = 1;
  if (value == rowCount_) return;
  // The same rule for rows: the fixed rows give way so that one scrolling row remains.
  if (value <= fixedRows_) fixedRows_ = value - 1;
  ChangeSize(colCount_, value);
}

// Raising the number can put the current cell, the anchor or the scroll position among the fixed
// columns, so all three are pushed out to the first scrolling one. OnSelectCell is not asked about
// this move.
void TCustomGrid::SetFixedCols(Integer value) {
  if (value < 0) throw EInvalidGridOperation(SGridIndexOutOfRange);
  // One scrolling column must remain, so 5 columns allow at most 4 fixed.
  if (value >= colCount_) throw EInvalidGridOperation(SFixedColTooBig);
  fixedCols_ = value;
  current_.X = std::max(current_.X, fixedCols_);
  anchor_.X = std::max(anchor_.X, fixedCols_);
  topLeft_.X = std::max(topLeft_.X, fixedCols_);
  // Wider fixed columns leave less room for the others, which changes the furthest useful scroll
  // position.
  if (topLeft_.X > MaxLeftCol()) topLeft_.X = std::max(fixedCols_, MaxLeftCol());
  UpdateEditPosition();
  Invalidate();
}

// Works as SetFixedCols does, along the other axis.
void TCustomGrid::SetFixedRows(Integer value) {
  if (value < 0) throw EInvalidGridOperation(SGridIndexOutOfRange);
  if (value >= rowCount_) throw EInvalidGridOperation(SFixedRowTooBig);
  fixedRows_ = value;
  current_.Y = std::max(current_.Y, fixedRows_);
  anchor_.Y = std::max(anchor_.Y, fixedRows_);
  topLeft_.Y = std::max(topLeft_.Y, fixedRows_);
  if (topLeft_.Y > MaxTopRow()) topLeft_.Y = std::max(fixedRows_, MaxTopRow());
  UpdateEditPosition();
  Invalidate();
}

void TCustomGrid::SetDefaultColWidth(Integer value) {
  if (value < 0) value = 0;
  defaultColWidth_ = value;
  // Replaces the width of every column, those set one by one included, so individual widths have
  // to be set after the default.
  colWidths_.assign(static_cast<size_t>(colCount_), value);
  ColWidthsChanged();
}

void TCustomGrid::SetDefaultRowHeight(Integer value) {
  if (value < 0) value = 0;
  defaultRowHeight_ = value;
  rowHeights_.assign(static_cast<size_t>(rowCount_), value);
  RowHeightsChanged();
}

Integer TCustomGrid::GetColWidths(Integer index) const {
  CheckIndex(index, colCount_);
  return colWidths_[static_cast<size_t>(index)];
}

void TCustomGrid::SetColWidths(Integer index, Integer value) {
  CheckIndex(index, colCount_);
  // Any negative width is stored as -1, so -40 becomes -1 and the column is hidden together with
  // its line. A width of 0 is different: the cell has no width but its line still shows.
  if (value < 0) value = -1;
  if (colWidths_[static_cast<size_t>(index)] == value) return;
  colWidths_[static_cast<size_t>(index)] = value;
  ColWidthsChanged();
}

Integer TCustomGrid::GetRowHeights(Integer index) const {
  CheckIndex(index, rowCount_);
  return rowHeights_[static_cast<size_t>(index)];
}

void TCustomGrid::SetRowHeights(Integer index, Integer value) {
  CheckIndex(index, rowCount_);
  // As with widths, -1 stands for a hidden row and 0 for one whose line remains.
  if (value < 0) value = -1;
  if (rowHeights_[static_cast<size_t>(index)] == value) return;
  rowHeights_[static_cast<size_t>(index)] = value;
  RowHeightsChanged();
}

// Called by the setters and at the end of a sizing drag: the editor follows its cell and all cells
// are repainted, since those beyond the changed one move too.
void TCustomGrid::ColWidthsChanged() {
  UpdateEditPosition();
  Invalidate();
}

void TCustomGrid::RowHeightsChanged() {
  UpdateEditPosition();
  Invalidate();
}

// Nothing to do here; the string grid overrides it to drop the cells that fall outside the new
// size.
void TCustomGrid::SizeChanged(Integer, Integer) {}

void TCustomGrid::SetGridLineWidth(Integer value) {
  if (value < 0) value = 0;
  gridLineWidth_ = value;
  UpdateEditPosition();
  Invalidate();
}

void TCustomGrid::SetOptions(TGridOptions value) {
  // Editing is not available while whole rows are selected. The option is removed before the
  // comparison, so asking for it in that mode counts as no change.
  if (value.Contains(goRowSelect)) value.Exclude(goAlwaysShowEditor);
  if (value == options_) return;
  options_ = value;
  if (!options_.Contains(goEditing) || options_.Contains(goRowSelect))
    HideEditor();
  else if (options_.Contains(goAlwaysShowEditor))
    ShowEditor();
  // The selection shrinks to the current row, so that a range left from before does not become
  // several selected rows.
  if (options_.Contains(goRowSelect)) anchor_.Y = current_.Y;
  Invalidate();
}

void TCustomGrid::SetFixedColor(TColor value) {
  fixedColor_ = value;
  Invalidate();
}

void TCustomGrid::SetDefaultDrawing(bool value) {
  defaultDrawing_ = value;
  Invalidate();
}

// ---- Geometry ----

// A width or height below 0 hides the column or row, its line included.
Integer TCustomGrid::Extent(bool horz, Integer index) const {
  Integer e = horz ? colWidths_[static_cast<size_t>(index)] : rowHeights_[static_cast<size_t>(index)];
  return std::max(0, e);
}

Integer TCustomGrid::LineAfter(bool horz, Integer index, Integer line) const {
  Integer e = horz ? colWidths_[static_cast<size_t>(index)] : rowHeights_[static_cast<size_t>(index)];
  // A cell of size 0 keeps its line: with a line width of 1 it takes one pixel, whereas a hidden
  // one takes none.
  return e < 0 ? 0 : line;
}

// Gathers what the geometry functions need for one direction, so that the same code serves columns
// and rows. The values are a snapshot: after topLeft_, a size or an option changes, a new one has
// to be taken.
TCustomGrid::Axis TCustomGrid::HorzAxis() const {
  Axis a;
  a.fixedCount = fixedCols_;
  a.count = colCount_;
  a.first = topLeft_.X;
  a.fixedLine = options_.Contains(goFixedVertLine) ? gridLineWidth_ : 0;
  a.line = options_.Contains(goVertLine) ? gridLineWidth_ : 0;
  // The fixed part includes its own lines. With one fixed column of 64 and a line of 1 the
  // scrolling columns start at 65.
  for (Integer i = 0; i < fixedCols_; ++i) a.fixedExtent += Extent(true, i) + LineAfter(true, i, a.fixedLine);
  a.clientExtent = GetClientWidth();
  return a;
}

TCustomGrid::Axis TCustomGrid::VertAxis() const {
  Axis a;
  a.fixedCount = fixedRows_;
  a.count = rowCount_;
  a.first = topLeft_.Y;
  a.fixedLine = options_.Contains(goFixedHorzLine) ? gridLineWidth_ : 0;
  a.line = options_.Contains(goHorzLine) ? gridLineWidth_ : 0;
  for (Integer i = 0; i < fixedRows_; ++i)
    a.fixedExtent += Extent(false, i) + LineAfter(false, i, a.fixedLine);
  a.clientExtent = GetClientHeight();
  return a;
}

Integer TCustomGrid::FixedWidth() const { return HorzAxis().fixedExtent; }
Integer TCustomGrid::FixedHeight() const { return VertAxis().fixedExtent; }

// Start of a cell in layout coordinates, that is, before mirroring, or -1 when it is not in view.
// With a fixed part of 65, columns of 64, lines of 1 and first at 3, column 5 starts at 65 + 2 *
// 65 = 195.
Integer TCustomGrid::CellStart(const Axis& a, bool horz, Integer index) const {
  Integer p = 0;
  if (index < a.fixedCount) {
    for (Integer i = 0; i < index; ++i) p += Extent(horz, i) + LineAfter(horz, i, a.fixedLine);
    return p;
  }
  // Scrolled out behind the fixed cells.
  if (index < a.first) return -1;
  p = a.fixedExtent;
  for (Integer i = a.first; i < index; ++i) {
    p += Extent(horz, i) + LineAfter(horz, i, a.line);
    if (p >= a.clientExtent) return -1;
  }
  return p;
}

// The reverse of CellStart. A line belongs to the cell before it: with columns of 64 and lines of
// 1, position 64 gives column 0 and 65 gives column 1. A hidden cell adds nothing to p and so can
// never be the answer.
Integer TCustomGrid::CellAt(const Axis& a, bool horz, Integer pos) const {
  if (pos < 0) return -1;
  Integer p = 0;
  for (Integer i = 0; i < a.fixedCount; ++i) {
    p += Extent(horz, i) + LineAfter(horz, i, a.fixedLine);
    if (pos < p) return i;
  }
  for (Integer i = a.first; i < a.count && p < a.clientExtent; ++i) {
    p += Extent(horz, i) + LineAfter(horz, i, a.line);
    if (pos < p) return i;
  }
  return -1;
}

// Last scrolling cell that fits whole; its closing line need not fit. With a client width of 320,
// a fixed part of 65, columns of 64 and lines of 1, columns 1 to 3 end at 129, 194 and 259, and
// column 4 at 324 is cut off, so the answer is 3. When none fits it is first - 1.
Integer TCustomGrid::LastFullVisible(const Axis& a, bool horz) const {
  Integer p = a.fixedExtent;
  Integer last = a.first - 1;
  for (Integer i = a.first; i < a.count; ++i) {
    Integer end = p + Extent(horz, i);
    if (end > a.clientExtent) break;
    last = i;
    p = end + a.line;
  }
  return last;
}

// Walks back from a cell to find the scroll position that shows it whole at the far end. In the
// same 320 pixels there are 255 for scrolling columns: column 4 takes 64, with column 3 it is 129,
// with column 2 it is 194, and column 1 would make 259, so the answer is 2.
Integer TCustomGrid::FirstForLast(const Axis& a, bool horz, Integer index) const {
  Integer avail = a.clientExtent - a.fixedExtent;
  Integer first = index;
  Integer used = Extent(horz, index);
  while (first - 1 >= a.fixedCount) {
    Integer next = used + a.line + Extent(horz, first - 1);
    if (next > avail) break;
    used = next;
    --first;
  }
  // The cell itself is the answer even when it is larger than the whole room.
  return std::max(first, a.fixedCount);
}

// The furthest scroll position, at which the last row stands whole at the bottom; without
// scrolling rows it is the number of fixed ones.
Integer TCustomGrid::MaxTopRow() const {
  if (rowCount_ <= fixedRows_) return fixedRows_;
  return FirstForLast(VertAxis(), false, rowCount_ - 1);
}

Integer TCustomGrid::MaxLeftCol() const {
  if (colCount_ <= fixedCols_) return fixedCols_;
  return FirstForLast(HorzAxis(), true, colCount_ - 1);
}

Integer TCustomGrid::GetVisibleColCount() const {
  Axis a = HorzAxis();
  // Counts cells seen whole, but answers at least 1, so that a page step still moves and the thumb
  // has a size when even one cell does not fit.
  return std::max(1, LastFullVisible(a, true) - a.first + 1);
}

Integer TCustomGrid::GetVisibleRowCount() const {
  Axis a = VertAxis();
  return std::max(1, LastFullVisible(a, false) - a.first + 1);
}

// Width the cells and their lines really cover from the present scroll position on, cut at the
// client edge.
Integer TCustomGrid::GetGridWidth() const {
  Axis a = HorzAxis();
  Integer p = a.fixedExtent;
  for (Integer i = a.first; i < a.count && p < a.clientExtent; ++i)
    p += Extent(true, i) + LineAfter(true, i, a.line);
  return std::min(p, a.clientExtent);
}

Integer TCustomGrid::GetGridHeight() const {
  Axis a = VertAxis();
  Integer p = a.fixedExtent;
  for (Integer i = a.first; i < a.count && p < a.clientExtent; ++i)
    p += Extent(false, i) + LineAfter(false, i, a.line);
  return std::min(p, a.clientExtent);
}

// An empty rectangle means there is no such cell or that it is out of view; callers test for that
// and need no range check of their own. The lines are not included, and a cell cut by the window's
// edge keeps its full size.
TRect TCustomGrid::CellRect(Integer ACol, Integer ARow) const {
  if (ACol < 0 || ARow < 0 || ACol >= colCount_ || ARow >= rowCount_) return TRect();
  Axis h = HorzAxis(), v = VertAxis();
  Integer x = CellStart(h, true, ACol);
  Integer y = CellStart(v, false, ARow);
  // CellStart gives the first scrolling cell a position even when the fixed part alone fills the
  // window, hence the test against the client size.
  if (x < 0 || y < 0 || x >= h.clientExtent || y >= v.clientExtent) return TRect();
  return Mirrored(Bounds(x, y, Extent(true, ACol), Extent(false, ARow)));
}

TRect TCustomGrid::Mirrored(const TRect& r) const {
  if (!ColumnsMirrored()) return r;
  const Integer width = GetClientWidth();
  // The edges change places: in a width of 320, a cell from 65 to 129 goes to 191 to 255.
  return TRect(width - r.Right, r.Top, width - r.Left, r.Bottom);
}

// Turns a pixel and not an edge, hence the extra 1: in a width of 320, pixel 319 becomes 0. The
// result can be compared with CellStart's positions.
Integer TCustomGrid::LayoutX(Integer x) const { return ColumnsMirrored() ? GetClientWidth() - 1 - x : x; }

TGridCoord TCustomGrid::MouseCoord(Integer X, Integer Y) const {
  Integer c = CellAt(HorzAxis(), true, LayoutX(X));
  Integer r = CellAt(VertAxis(), false, Y);
  // A point beside the cells in only one direction counts as outside altogether, so callers need
  // to test just one of the two values.
  if (c < 0 || r < 0) return {-1, -1};
  return {c, r};
}

void TCustomGrid::MouseToCell(Integer X, Integer Y, Integer& ACol, Integer& ARow) const {
  TGridCoord c = MouseCoord(X, Y);
  ACol = c.X;
  ARow = c.Y;
}

// ---- Current cell and scrolling ----

TGridRect TCustomGrid::GetSelection() const {
  TGridRect r = GridRect(anchor_, current_);
  // In this mode the columns of the two corners do not matter: the selection runs over all
  // scrolling columns, and only the rows are taken from them.
  if (options_.Contains(goRowSelect)) {
    r.Left = fixedCols_;
    r.Right = colCount_ - 1;
  }
  return r;
}

// The current cell becomes the right bottom corner and the anchor the left top one.
void TCustomGrid::SetSelection(const TGridRect& value) {
  TGridRect r = value;
  r.Left = std::clamp(r.Left, 0, colCount_ - 1);
  r.Right = std::clamp(r.Right, 0, colCount_ - 1);
  r.Top = std::clamp(r.Top, 0, rowCount_ - 1);
  r.Bottom = std::clamp(r.Bottom, 0, rowCount_ - 1);
  if (current_.X != r.Right || current_.Y != r.Bottom) {
    // An OnSelectCell handler can refuse the move, and the old selection then stays as it was.
    // MoveCurrent also sets the anchor, so the wanted anchor can be assigned only afterwards.
    if (!MoveCurrent(r.Right, r.Bottom, true, true)) return;
  }
  anchor_ = {r.Left, r.Top};
  // Without range selection the anchor has to stay on the current cell, which reduces the
  // rectangle to a single cell.
  if (!options_.Contains(goRangeSelect)) anchor_ = current_;
  Invalidate();
}

void TCustomGrid::SetCol(Integer value) {
  // Goes the same way as a key press: OnSelectCell may refuse the move, and OnClick is raised when
  // it succeeds.
  if (value != current_.X) FocusCell(value, current_.Y, true);
}

void TCustomGrid::SetRow(Integer value) {
  if (value != current_.Y) FocusCell(current_.X, value, true);
}

bool TCustomGrid::SelectCell(Integer ACol, Integer ARow) {
  bool can = true;
  if (OnSelectCell) OnSelectCell(this, ACol, ARow, can);
  return can;
}

// Every change of the current cell by key, mouse, wheel or property comes through here. It answers
// false, with nothing changed, when the handler refuses; an index outside the grid throws.
bool TCustomGrid::MoveCurrent(Integer ACol, Integer ARow, bool moveAnchor, bool show) {
  if (ACol < 0 || ARow < 0 || ACol >= colCount_ || ARow >= rowCount_)
    throw EInvalidGridOperation(SGridIndexOutOfRange);
  // Asked first, while the current cell and the editor are still untouched, so that a refusal
  // needs nothing undone.
  if (!SelectCell(ACol, ARow)) return false;
  TGridCoord target{ACol, ARow};
  if (editorMode_ && !(editCell_ == target)) {
    UpdateText();
    if (!options_.Contains(goAlwaysShowEditor)) HideEditor();
  }
  current_ = target;
  // Leaving the anchor behind is what extends a selection from it to the new cell.
  if (moveAnchor || !options_.Contains(goRangeSelect)) anchor_ = current_;
  if (show) ClampInView(current_);
  if (options_.Contains(goAlwaysShowEditor) && !editorMode_) ShowEditor();
  UpdateEditPosition();
  // Moving the cell can change the highlight of many others, so the whole grid is repainted.
  Invalidate();
  return true;
}

void TCustomGrid::FocusCell(Integer ACol, Integer ARow, bool moveAnchor) {
  // OnClick is raised only for an accepted move; MoveCurrent alone does not raise it.
  if (MoveCurrent(ACol, ARow, moveAnchor, true)) Click();
}

// The scrolling commands end here. Because the target is clamped, callers may pass a position past
// either end, such as the top row less a page.
void TCustomGrid::MoveTopLeft(Integer ALeft, Integer ATop) {
  ALeft = std::clamp(ALeft, fixedCols_, std::max(fixedCols_, MaxLeftCol()));
  ATop = std::clamp(ATop, fixedRows_, std::max(fixedRows_, MaxTopRow()));
  // No change, no event: scrolling on at the end of the grid does not raise OnTopLeftChanged.
  if (ALeft == topLeft_.X && ATop == topLeft_.Y) return;
  topLeft_ = {ALeft, ATop};
  // The editor's place is worked out from topLeft_, so the new position must be stored before this
  // call.
  UpdateEditPosition();
  Invalidate();
  TopLeftChanged();
}

void TCustomGrid::TopLeftChanged() {
  if (OnTopLeftChanged) OnTopLeftChanged(this);
}

void TCustomGrid::SetTopRow(Integer value) { MoveTopLeft(topLeft_.X, value); }
void TCustomGrid::SetLeftCol(Integer value) { MoveTopLeft(value, topLeft_.Y); }

// Scrolls by as little as brings the cell into view whole: a cell before the first one becomes the
// first, one past the last whole cell becomes the last. Where columns 1 to 3 are seen whole and
// column 4 is wanted, the first becomes 2.
void TCustomGrid::ClampInView(TGridCoord coord) {
  Axis h = HorzAxis(), v = VertAxis();
  Integer left = topLeft_.X, top = topLeft_.Y;
  // Fixed cells are in view without scrolling. With row selection the current column has no
  // meaning to the user, so moving between rows leaves the horizontal position alone.
  if (coord.X >= fixedCols_ && !options_.Contains(goRowSelect)) {
    if (coord.X < left)
      left = coord.X;
    else if (coord.X > LastFullVisible(h, true))
      left = FirstForLast(h, true, coord.X);
  }
  if (coord.Y >= fixedRows_) {
    if (coord.Y < top)
      top = coord.Y;
    else if (coord.Y > LastFullVisible(v, false))
      top = FirstForLast(v, false, coord.Y);
  }
  // Both directions move in one step, so there is a single event and a single repaint.
  MoveTopLeft(left, top);
}

void TCustomGrid::InvalidateCell(Integer ACol, Integer ARow) {
  TRect r = CellRect(ACol, ARow);
  if (r.IsEmpty()) return;
  // Widened by the line width so that the lines around the cell are repainted with it.
  InflateRect(&r, gridLineWidth_, gridLineWidth_);
  InvalidateRect(r);
}

void TCustomGrid::InvalidateRow(Integer ARow) {
  // Any cell of the row that is in view gives its vertical place: column 0 when it is fixed, since
  // it never scrolls away, otherwise the first scrolling column.
  TRect r = CellRect(fixedCols_ > 0 ? 0 : topLeft_.X, ARow);
  if (r.IsEmpty()) return;
  InvalidateRect(TRect(0, r.Top - gridLineWidth_, GetClientWidth(), r.Bottom + gridLineWidth_));
}

void TCustomGrid::InvalidateCol(Integer ACol) {
  TRect r = CellRect(ACol, fixedRows_ > 0 ? 0 : topLeft_.Y);
  if (r.IsEmpty()) return;
  InvalidateRect(TRect(r.Left - gridLineWidth_, 0, r.Right + gridLineWidth_, GetClientHeight()));
}

// ---- Scroll bars ----

void TCustomGrid::GetVertScrollInfo(Integer& min, Integer& max, Integer& page, Integer& pos) const {
  // Positions count scrolling rows only. With 5 rows and 1 fixed they run from 0 to 3, and top row
  // 1 is position 0; VertScroll adds the fixed rows back.
  min = 0;
  max = std::max(0, rowCount_ - fixedRows_ - 1);
  page = GetVisibleRowCount();
  pos = topLeft_.Y - fixedRows_;
}

void TCustomGrid::GetHorzScrollInfo(Integer& min, Integer& max, Integer& page, Integer& pos) const {
  min = 0;
  max = std::max(0, colCount_ - fixedCols_ - 1);
  page = GetVisibleColCount();
  pos = topLeft_.X - fixedCols_;
}

bool TCustomGrid::ShowsVertScrollBar() const {
  // The rectangle is not used. vertBar_ is decided while WM_NCCALCSIZE works out the client area,
  // so it is read only after that area has been asked for.
  GetClientRect();
  return vertBar_;
}

bool TCustomGrid::HorzBarShown() const {
  GetClientRect();
  return horzBar_;
}

// In client coordinates, although the bars lie outside the client area: the vertical one starts at
// the client width, or at -16 when it stands on the left.
TRect TCustomGrid::BarRect(bool vert) const {
  Integer cw = GetClientWidth(), ch = GetClientHeight();
  if (vert) return UseRightToLeftScrollBar() ? TRect(-kBarSize, 0, 0, ch) : TRect(cw, 0, cw + kBarSize, ch);
  return TRect(0, ch, cw, ch + kBarSize);
}

// Takes the thumb's length from the share of rows in view. With a track of 200, 4 scrolling rows
// and a page of 2, the thumb is 100 long and has 100 left to travel over 2 positions; position 1
// puts it 50 into the track. BarMouse does the reverse, so the two must be changed together.
TRect TCustomGrid::ThumbRect(bool vert) const {
  Integer min, max, page, pos;
  if (vert)
    GetVertScrollInfo(min, max, page, pos);
  else
    GetHorzScrollInfo(min, max, page, pos);
  TRect bar = BarRect(vert);
  Integer trackStart = (vert ? bar.Top : bar.Left) + kBarSize;
  Integer trackLen = (vert ? bar.Height() : bar.Width()) - 2 * kBarSize;
  // The two buttons take up the whole bar, and there is no thumb to draw.
  if (trackLen <= 0) return TRect();
  Integer range = std::max(1, max - min + 1);
  Integer thumb = std::clamp(trackLen * std::max(1, page) / range, kMinThumb, trackLen);
  // The number of steps from the first position to the last; at least 1, as it is divided by
  // below.
  Integer span = std::max(1, range - std::max(1, page));
  Integer offset = (trackLen - thumb) * std::clamp(pos - min, 0, span) / span;
  // Columns laid from the right start the horizontal bar at its right end.
  if (!vert && ColumnsMirrored()) offset = trackLen - thumb - offset;
  if (vert) return TRect(bar.Left, trackStart + offset, bar.Right, trackStart + offset + thumb);
  return TRect(trackStart + offset, bar.Top, trackStart + offset + thumb, bar.Bottom);
}

// Tells which part of a bar a client point hits. thumbOffset is set only for the thumb, to the
// distance between its start and the point.
TCustomGrid::TBarPart TCustomGrid::BarHit(bool vert, TPoint p, Integer& thumbOffset) const {
  TRect bar = BarRect(vert);
  if (!bar.Contains(p)) return bpNone;
  // Columns laid from the right: the bar's left end leads to the later columns.
  const bool reversed = !vert && ColumnsMirrored();
  Integer at = vert ? p.Y - bar.Top : p.X - bar.Left;
  Integer len = vert ? bar.Height() : bar.Width();
  // The buttons are tested before the thumb, whose rectangle is needed only for points on the
  // track.
  if (at < kBarSize) return reversed ? bpLineDown : bpLineUp;
  if (at >= len - kBarSize) return reversed ? bpLineUp : bpLineDown;
  TRect thumb = ThumbRect(vert);
  Integer thumbStart = vert ? thumb.Top : thumb.Left;
  Integer thumbEnd = vert ? thumb.Bottom : thumb.Right;
  Integer coord = vert ? p.Y : p.X;
  if (coord < thumbStart) return reversed ? bpPageDown : bpPageUp;
  if (coord >= thumbEnd) return reversed ? bpPageUp : bpPageDown;
  thumbOffset = coord - thumbStart;
  return bpThumb;
}

// The canvas covers the whole window, so origin, the client area's place in it, is added to the
// client coordinates of the bar and thumb.
void TCustomGrid::PaintBar(TCanvas* canvas, bool vert, TPoint origin) {
  TRect bar = BarRect(vert);
  OffsetRect(&bar, origin.X, origin.Y);
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(clScrollBar);
  canvas->FillRect(bar);
  // Draws an end button with its arrow; first stands for the upper or left one.
  auto button = [&](TRect r, bool first) {
    canvas->GetBrush()->SetColor(clBtnFace);
    canvas->FillRect(r);
    TRect edge = r;
    DrawEdge(canvas->GetHandle(), &edge, EDGE_RAISED, BF_RECT);
    canvas->GetBrush()->SetColor(clBtnText);
    canvas->GetPen()->SetColor(clBtnText);
    // The arrow is laid around the button's middle. For an upper button of 16 by 16 at 0, the
    // middle is 8, 8, the base runs from 4, 10 to 12, 10 and the tip is at 8, 6.
    Integer cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
    std::vector<TPoint> arrow;
    if (vert)
      arrow = first ? std::vector<TPoint>{{cx - 4, cy + 2}, {cx + 4, cy + 2}, {cx, cy - 2}}
                    : std::vector<TPoint>{{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}};
    else
      arrow = first ? std::vector<TPoint>{{cx + 2, cy - 4}, {cx + 2, cy + 4}, {cx - 2, cy}}
                    : std::vector<TPoint>{{cx - 2, cy - 4}, {cx - 2, cy + 4}, {cx + 2, cy}};
    canvas->Polygon(arrow);
  };
  if (vert) {
    button(TRect(bar.Left, bar.Top, bar.Right, bar.Top + kBarSize), true);
    button(TRect(bar.Left, bar.Bottom - kBarSize, bar.Right, bar.Bottom), false);
  } else {
    button(TRect(bar.Left, bar.Top, bar.Left + kBarSize, bar.Bottom), true);
    button(TRect(bar.Right - kBarSize, bar.Top, bar.Right, bar.Bottom), false);
  }
  TRect thumb = ThumbRect(vert);
  if (thumb.IsEmpty()) return;
  OffsetRect(&thumb, origin.X, origin.Y);
  canvas->GetBrush()->SetColor(clBtnFace);
  canvas->FillRect(thumb);
  DrawEdge(canvas->GetHandle(), &thumb, EDGE_RAISED, BF_RECT);
}

void TCustomGrid::PaintNonClient(TCanvas* canvas) {
  TCustomControl::PaintNonClient(canvas);
  TRect margins = GetNonClientMargins();
  TPoint origin(margins.Left, margins.Top);
  bool vert = ShowsVertScrollBar(), horz = HorzBarShown();
  if (vert) PaintBar(canvas, true, origin);
  if (horz) PaintBar(canvas, false, origin);
  if (vert && horz) {
    canvas->GetBrush()->SetColor(clBtnFace);
    // The square where the two bars would meet belongs to neither of them. Its left edge is taken
    // from the vertical bar, which may stand on either side.
    const Integer left = BarRect(true).Left;
    TRect corner(left, GetClientHeight(), left + kBarSize, GetClientHeight() + kBarSize);
    OffsetRect(&corner, origin.X, origin.Y);
    canvas->FillRect(corner);
  }
}

void TCustomGrid::VertScroll(Integer code, Integer pos) {
  Integer page = GetVisibleRowCount();
  switch (code) {
    case SB_LINEUP:
      // No range check is needed for any of these steps, as MoveTopLeft clamps them.
      MoveTopLeft(topLeft_.X, topLeft_.Y - 1);
      break;
    case SB_LINEDOWN:
      MoveTopLeft(topLeft_.X, topLeft_.Y + 1);
      break;
    case SB_PAGEUP:
      MoveTopLeft(topLeft_.X, topLeft_.Y - page);
      break;
    case SB_PAGEDOWN:
      MoveTopLeft(topLeft_.X, topLeft_.Y + page);
      break;
    case SB_THUMBTRACK:
      // Without this option the rows stay still during the drag, and the move comes with
      // SB_THUMBPOSITION on release.
      if (!options_.Contains(goThumbTracking)) break;
      [[fallthrough]];
    case SB_THUMBPOSITION:
      // A position counts from the first scrolling row, so the fixed rows are added to get a row
      // index.
      MoveTopLeft(topLeft_.X, fixedRows_ + pos);
      break;
    case SB_TOP:
      MoveTopLeft(topLeft_.X, fixedRows_);
      break;
    case SB_BOTTOM:
      MoveTopLeft(topLeft_.X, MaxTopRow());
      break;
    default:
      break;
  }
}

void TCustomGrid::HorzScroll(Integer code, Integer pos) {
  Integer page = GetVisibleColCount();
  switch (code) {
    case SB_LINELEFT:
      MoveTopLeft(topLeft_.X - 1, topLeft_.Y);
      break;
    case SB_LINERIGHT:
      MoveTopLeft(topLeft_.X + 1, topLeft_.Y);
      break;
    case SB_PAGELEFT:
      MoveTopLeft(topLeft_.X - page, topLeft_.Y);
      break;
    case SB_PAGERIGHT:
      MoveTopLeft(topLeft_.X + page, topLeft_.Y);
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      MoveTopLeft(fixedCols_ + pos, topLeft_.Y);
      break;
    case SB_LEFT:
      MoveTopLeft(fixedCols_, topLeft_.Y);
      break;
    case SB_RIGHT:
      MoveTopLeft(MaxLeftCol(), topLeft_.Y);
      break;
    default:
      break;
  }
}

// Presses, drags and releases on the scroll bars, which lie outside the client area; answers
// whether the message was theirs.
bool TCustomGrid::BarMouse(TMessage& message) {
  TPoint p(GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam));
  // The bars send real scroll messages to the grid and do not call the scrolling methods directly,
  // so clicks on them take the same way through Dispatch as messages from elsewhere.
  auto send = [&](bool vert, Integer code, Integer pos) {
    TWMScroll s{};
    s.Msg = vert ? WM_VSCROLL : WM_HSCROLL;
    s.ScrollCode = static_cast<SmallInt>(code);
    s.Pos = static_cast<SmallInt>(pos);
    TMessage& m = reinterpret_cast<TMessage&>(s);
    Perform(m.Msg, m.WParam, m.LParam);
  };
  // Turns the pointer's place into a scroll position, the reverse of ThumbRect. With a track of
  // 200, a thumb of 100 and 2 steps, 50 pixels give 50 * 2 / 100 = 1, while 49 still give 0.
  auto thumbPos = [&](bool vert) {
    Integer min, max, page, pos;
    if (vert)
      GetVertScrollInfo(min, max, page, pos);
    else
      GetHorzScrollInfo(min, max, page, pos);
    TRect bar = BarRect(vert), thumb = ThumbRect(vert);
    Integer trackLen = (vert ? bar.Height() : bar.Width()) - 2 * kBarSize;
    Integer thumbLen = vert ? thumb.Height() : thumb.Width();
    // Taking off the button and the point at which the thumb was gripped gives the thumb's start,
    // so it does not jump under the pointer.
    Integer at = (vert ? p.Y - bar.Top : p.X - bar.Left) - kBarSize - barThumbOffset_;
    Integer span = std::max(1, max - min + 1 - std::max(1, page));
    // At least 1, since a thumb that fills its track leaves nothing to divide by.
    Integer free = std::max(1, trackLen - thumbLen);
    at = std::clamp(at, 0, free);
    if (!vert && ColumnsMirrored()) at = free - at;
    return min + at * span / free;
  };
  switch (message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // The bars lie outside the client area, the vertical one at its left right to left.
      const bool outside = p.X < 0 || p.Y < 0 || p.X >= GetClientWidth() || p.Y >= GetClientHeight();
      if (!outside) return false;
      for (bool vert : {true, false}) {
        if (vert ? !ShowsVertScrollBar() : !HorzBarShown()) continue;
        Integer offset = 0;
        TBarPart part = BarHit(vert, p, offset);
        if (part == bpNone) continue;
        // Indexed by TBarPart, so the order must follow that type. The two unused places belong to
        // bpNone and bpThumb, which are handled before. The same codes serve the horizontal bar,
        // as Windows gives left and right the values of up and down.
        static const Integer codes[] = {0, SB_LINEUP, SB_PAGEUP, 0, SB_PAGEDOWN, SB_LINEDOWN};
        if (part == bpThumb) {
          barVert_ = vert;
          barPart_ = bpThumb;
          barThumbOffset_ = offset;
          // With the capture, the drag and its release reach the grid even when the pointer leaves
          // the bar or the window.
          SetMouseCapture(true);
        } else {
          send(vert, codes[part], 0);
        }
        return true;
      }
      // A press on the margin that hits neither bar, such as the square between them, is used up
      // too, so that it does not become a press on a cell.
      return true;
    }
    case WM_MOUSEMOVE:
      // Only a thumb drag concerns the bars; other moves go on to the cells.
      if (barPart_ != bpThumb) return false;
      send(barVert_, SB_THUMBTRACK, thumbPos(barVert_));
      return true;
    case WM_LBUTTONUP:
      if (barPart_ != bpThumb) return false;
      // Sent before barPart_ is cleared and whatever goThumbTracking says, so the final position
      // is always applied.
      send(barVert_, SB_THUMBPOSITION, thumbPos(barVert_));
      barPart_ = bpNone;
      SetMouseCapture(false);
      return true;
    default:
      return false;
  }
}

// ---- Messages ----

void TCustomGrid::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      // The bars are asked before the inherited handling, so a press or drag that is theirs does
      // not arrive in MouseDown or MouseMove.
      if (BarMouse(message)) return;
      break;
    default:
      break;
  }
  TCustomControl::WndProc(message);
}

void TCustomGrid::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_NCCALCSIZE: {
      // The inherited handler takes off the border first; the bars are then cut out of the
      // rectangle it leaves.
      TCustomControl::Dispatch(message);
      TRect& r = reinterpret_cast<TWMNCCalcSize&>(message).CalcSize_Params->rgrc[0];
      // The bars' need depends on the client size they leave: decide on the inner rectangle.
      TRect inner = r;
      // The sums cover all columns and rows, scrolled out or not. They are made here and not
      // through HorzAxis and VertAxis, because those ask for the client size that this message is
      // about to settle.
      Integer totalW = 0, totalH = 0;
      Integer fl = options_.Contains(goFixedVertLine) ? gridLineWidth_ : 0;
      Integer l = options_.Contains(goVertLine) ? gridLineWidth_ : 0;
      for (Integer i = 0; i < colCount_; ++i)
        totalW += Extent(true, i) + LineAfter(true, i, i < fixedCols_ ? fl : l);
      fl = options_.Contains(goFixedHorzLine) ? gridLineWidth_ : 0;
      l = options_.Contains(goHorzLine) ? gridLineWidth_ : 0;
      for (Integer i = 0; i < rowCount_; ++i)
        totalH += Extent(false, i) + LineAfter(false, i, i < fixedRows_ ? fl : l);
      // A grid that is scrolled keeps its bar even if everything would now fit, so that there is a
      // way back to the first rows.
      bool vert = ForceVertScrollBar() || totalH > inner.Height() || topLeft_.Y > fixedRows_;
      bool horz = totalW > inner.Width() - (vert ? kBarSize : 0) || topLeft_.X > fixedCols_;
      // The horizontal bar can take the room the rows needed. With 200 by 100 pixels and cells of
      // 210 by 95, the height fits at first, but the horizontal bar leaves 84, so the vertical one
      // is needed as well.
      if (horz && !vert) vert = totalH > inner.Height() - kBarSize;
      vertBar_ = vert;
      horzBar_ = horz;
      if (vert) TakeVertScrollBarRoom(r, kBarSize);
      // In a very low window the bottom stops at the top edge, so the height does not become
      // negative.
      if (horz) r.Bottom = std::max(r.Top, r.Bottom - kBarSize);
      return;
    }
    case WM_VSCROLL: {
      auto& s = reinterpret_cast<TWMScroll&>(message);
      VertScroll(s.ScrollCode, s.Pos);
      return;
    }
    case CM_BIDIMODECHANGED:
      // The vertical bar changes sides and the columns are laid from the other edge.
      TCustomControl::Dispatch(message);
      // CellRect now answers with mirrored places, and an open editor has to follow its cell.
      UpdateEditPosition();
      return;
    case WM_HSCROLL: {
      auto& s = reinterpret_cast<TWMScroll&>(message);
      HorzScroll(s.ScrollCode, s.Pos);
      return;
    }
    case WM_GETDLGCODE:
      // Arrows are always the grid's. Tab and characters are claimed only where the options give
      // them a use, and otherwise stay with the form.
      message.Result = DLGC_WANTARROWS;
      if (!options_.Contains(goRowSelect)) {
        if (options_.Contains(goTabs)) message.Result |= DLGC_WANTTAB;
        if (options_.Contains(goEditing)) message.Result |= DLGC_WANTCHARS;
      }
      return;
    case CM_WANTSPECIALKEY:
      // Claims Enter for an editable grid, so that it arrives in KeyPress, where it opens or
      // closes the editor.
      if (message.WParam == VK_RETURN && options_.Contains(goEditing) && !options_.Contains(goRowSelect)) {
        message.Result = 1;
        return;
      }
      break;
    case WM_SETCURSOR: {
      TGridState state = gsNormal;
      Integer index = 0;
      TPoint p = ScreenToClient(Mouse->GetCursorPos());
      // During a sizing drag the cursor keeps its shape even when the pointer runs out of the
      // sizing zone.
      if (gridState_ == gsColSizing || gridState_ == gsRowSizing)
        state = gridState_;
      else
        CalcSizingZone(p.X, p.Y, state, index);
      if ((state == gsColSizing || state == gsRowSizing) && GetWidget()) {
        GetWidget()->setCursor(CursorToQCursor(state == gsColSizing ? crHSplit : crVSplit));
        message.Result = 1;
        return;
      }
      break;
    }
    default:
      break;
  }
  TCustomControl::Dispatch(message);
}

// Lets a derived grid keep the vertical bar even when all its rows fit.
bool TCustomGrid::ForceVertScrollBar() const { return false; }

void TCustomGrid::Resize() {
  TCustomControl::Resize();
  // Passing the present position is not idle: a larger window lowers the furthest allowed one, and
  // MoveTopLeft clamps to it.
  MoveTopLeft(topLeft_.X, topLeft_.Y);
  // Needed on its own, since MoveTopLeft returns early when the position holds.
  UpdateEditPosition();
}

// ---- Painting ----

bool TCustomGrid::IsCellHighlighted(Integer, Integer, TGridDrawState state) const {
  if (!state.Contains(gdSelected)) return false;
  // The selection shows only while the grid or its editor has the focus, unless the grid asks for
  // it to stay visible.
  if (!ShowsSelectionUnfocused() && !Focused() && !(inplaceEdit_ && inplaceEdit_->Focused())) return false;
  // The focused cell itself is left without highlight and has just the focus rectangle, unless an
  // option asks for the highlight.
  return !state.Contains(gdFocused) || options_.Contains(goDrawFocusSelected) ||
         options_.Contains(goRowSelect);
}

void TCustomGrid::DrawCellText(const TRect& rect, const String& text, TAlignment alignment) {
  TCanvas* c = GetCanvas();
  TBrush* brush = c->GetBrush();
  // A clear brush means that the caller wants what is already painted to stay behind the text.
  if (brush->GetStyle() != bsClear) c->FillRect(rect);
  TRect r = rect;
  InflateRect(&r, -2, -2);
  TTextFormat format{tfSingleLine, tfNoPrefix, tfVerticalCenter};
  // A text wider than its cell shows its beginning: centred or flushed right, it would lose its first
  // letters ("AL 7035 светло-сер").
  if (alignment != taLeftJustify && c->TextWidth(text) > r.Width()) alignment = taLeftJustify;
  // Right to left a cell's text starts at its right edge, as the columns do.
  if (UseRightToLeftAlignment()) ChangeBiDiModeAlignment(alignment);
  if (UseRightToLeftReading()) format << tfRtlReading;
  if (alignment == taRightJustify)
    format << tfRight;
  else if (alignment == taCenter)
    format << tfCenter;
  // The text is drawn with a clear brush so that it does not fill the background again; the
  // caller's style is put back afterwards.
  TBrushStyle style = brush->GetStyle();
  brush->SetStyle(bsClear);
  String shown = text;
  c->TextRect(r, shown, format);
  brush->SetStyle(style);
}

// Paints the cells, then the lines between them, then the area past the last ones. The positions
// are worked out from left to right, and Mirrored turns them at the moment of drawing.
void TCustomGrid::Paint() {
  TCanvas* c = GetCanvas();
  Axis h = HorzAxis(), v = VertAxis();
  // Focus in the in-place editor counts as the grid's own, so that opening it does not change how
  // the cells look.
  bool focused = Focused() || (inplaceEdit_ && inplaceEdit_->Focused());
  TGridRect sel = GetSelection();
  Integer width = GetClientWidth(), height = GetClientHeight();
  // Lists the cells in view in one direction with their starts, and gives the position where the
  // last one ends. Used for columns and rows alike.
  auto rowsOf = [&](const Axis& a, bool horz) {
    std::vector<std::pair<Integer, Integer>> list;  // index, start
    Integer p = 0;
    for (Integer i = 0; i < a.fixedCount; ++i) {
      list.push_back({i, p});
      p += Extent(horz, i) + LineAfter(horz, i, a.fixedLine);
    }
    for (Integer i = a.first; i < a.count && p < a.clientExtent; ++i) {
      // A hidden column or row (size -1) takes no room and draws nothing, not even its clipped text.
      if ((horz ? colWidths_ : rowHeights_)[static_cast<size_t>(i)] >= 0) list.push_back({i, p});
      p += Extent(horz, i) + LineAfter(horz, i, a.line);
    }
    return std::make_pair(list, p);
  };
  auto [cols, gridRight] = rowsOf(h, true);
  auto [rows, gridBottom] = rowsOf(v, false);
  for (auto [r, top] : rows) {
    for (auto [col, left] : cols) {
      TRect rect = Mirrored(Bounds(left, top, Extent(true, col), Extent(false, r)));
      // Cells outside the area being repainted are skipped, and OnDrawCell is not raised for them.
      if (!RectVisible(c->GetHandle(), &rect)) continue;
      TGridDrawState state;
      // The other states are given to scrolling cells only, so a fixed cell never shows as
      // selected or focused.
      bool fixed = col < fixedCols_ || r < fixedRows_;
      if (fixed) state << gdFixed;
      if (!fixed && focused && col == current_.X && r == current_.Y) state << gdFocused;
      if (!fixed && PointInGridRect(col, r, sel)) state << gdSelected;
      if (!fixed && options_.Contains(goRowSelect) && r == current_.Y) state << gdRowSelected;
      // The canvas is shared by all cells: a highlighted one changes the font colour and a handler
      // may change anything, so font and brush are set afresh each time.
      c->GetFont()->Assign(GetFont());
      c->GetBrush()->SetStyle(bsSolid);
      if (fixed) {
        c->GetBrush()->SetColor(fixedColor_);
      } else if (IsCellHighlighted(col, r, state)) {
        c->GetBrush()->SetColor(clHighlight);
        c->GetFont()->SetColor(clHighlightText);
      } else {
        c->GetBrush()->SetColor(color_);
      }
      // Without default drawing the brush and font are still prepared, but filling the cell is
      // left to the OnDrawCell handler.
      if (defaultDrawing_) {
        c->FillRect(rect);
        if (fixed && GetCtl3D()) {
          TRect edge = rect;
          DrawEdge(c->GetHandle(), &edge, BDR_RAISEDINNER, BF_BOTTOMRIGHT | BF_TOPLEFT);
        }
      }
      DrawCell(col, r, rect, state);
      // Drawn after DrawCell so that the content does not cover it. An open editor marks the cell
      // by itself, and with row selection the highlighted row does.
      if (defaultDrawing_ && state.Contains(gdFocused) && !editorMode_ && !options_.Contains(goRowSelect))
        c->DrawFocusRect(rect);
    }
  }
  PaintLines(h, v);
  // What lies beyond the last column and row.
  c->GetBrush()->SetStyle(bsSolid);
  c->GetBrush()->SetColor(color_);
  // The control is declared opaque, so it has to paint this part as well. This strip runs the full
  // height.
  if (gridRight < width) c->FillRect(Mirrored(TRect(gridRight, 0, width, height)));
  // Stops at the last column, because the strip to the right is already filled.
  if (gridBottom < height) c->FillRect(Mirrored(TRect(0, gridBottom, std::min(gridRight, width), height)));
}

void TCustomGrid::PaintLines(const Axis& h, const Axis& v) {
  TCanvas* c = GetCanvas();
  Integer gridRight = 0, gridBottom = 0;
  // The lines are collected first with their starts, and drawn only when the far end of the grid
  // is known, since each line runs as far as the cells do and no further.
  std::vector<std::pair<Integer, bool>> xs, ys;  // line start, fixed
  // A hidden column or row has no line after it: the lines after it stand where the cells are.
  Integer p = 0;
  for (Integer i = 0; i < h.fixedCount; ++i) {
    p += Extent(true, i);
    if (LineAfter(true, i, h.fixedLine)) xs.push_back({p, true});
    p += LineAfter(true, i, h.fixedLine);
  }
  for (Integer i = h.first; i < h.count && p < h.clientExtent; ++i) {
    p += Extent(true, i);
    if (LineAfter(true, i, h.line)) xs.push_back({p, false});
    p += LineAfter(true, i, h.line);
  }
  gridRight = std::min(p, h.clientExtent);
  p = 0;
  for (Integer i = 0; i < v.fixedCount; ++i) {
    p += Extent(false, i);
    if (LineAfter(false, i, v.fixedLine)) ys.push_back({p, true});
    p += LineAfter(false, i, v.fixedLine);
  }
  for (Integer i = v.first; i < v.count && p < v.clientExtent; ++i) {
    p += Extent(false, i);
    if (LineAfter(false, i, v.line)) ys.push_back({p, false});
    p += LineAfter(false, i, v.line);
  }
  gridBottom = std::min(p, v.clientExtent);
  c->GetBrush()->SetStyle(bsSolid);
  for (auto [x, fixed] : xs) {
    // A fixed column's line runs the whole height; a scrolling column's line only through the
    // scrolling rows, the fixed rows keeping their own colour.
    c->GetBrush()->SetColor(fixed ? clBtnShadow : clSilver);
    c->FillRect(Mirrored(TRect(x, fixed ? 0 : v.fixedExtent, x + gridLineWidth_, gridBottom)));
    if (!fixed && v.fixedExtent > 0) {
      c->GetBrush()->SetColor(clBtnShadow);
      c->FillRect(Mirrored(TRect(x, 0, x + gridLineWidth_, v.fixedExtent)));
    }
  }
  // Drawn after the vertical lines, so at a crossing the horizontal colour stays.
  for (auto [y, fixed] : ys) {
    c->GetBrush()->SetColor(fixed ? clBtnShadow : clSilver);
    c->FillRect(Mirrored(TRect(fixed ? 0 : h.fixedExtent, y, gridRight, y + gridLineWidth_)));
    if (!fixed && h.fixedExtent > 0) {
      c->GetBrush()->SetColor(clBtnShadow);
      c->FillRect(Mirrored(TRect(0, y, h.fixedExtent, y + gridLineWidth_)));
    }
  }
}

void TCustomGrid::DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) {
  if (OnDrawCell) OnDrawCell(this, ACol, ARow, ARect, AState);
}

// ---- Keyboard ----

void TCustomGrid::KeyDown(Word& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  // A zero key was used up in the inherited call and must not move the cell as well.
  if (key == 0) return;
  bool ctrl = shift.Contains(ssCtrl);
  bool extend = shift.Contains(ssShift) && options_.Contains(goRangeSelect);
  TGridCoord next = current_;
  Integer page = GetVisibleRowCount();
  // Columns laid from the right: the left arrow leads to the next column.
  Word move = key;
  if (ColumnsMirrored() && (move == VK_LEFT || move == VK_RIGHT)) move = move == VK_LEFT ? VK_RIGHT : VK_LEFT;
  switch (move) {
    case VK_UP:
      --next.Y;
      break;
    case VK_DOWN:
      ++next.Y;
      break;
    case VK_LEFT:
      // With whole rows selected a move between columns would show nothing, so the arrows scroll
      // sideways instead.
      if (options_.Contains(goRowSelect)) {
        HorzScroll(SB_LINELEFT, 0);
        key = 0;
        return;
      }
      --next.X;
      break;
    case VK_RIGHT:
      if (options_.Contains(goRowSelect)) {
        HorzScroll(SB_LINERIGHT, 0);
        key = 0;
        return;
      }
      ++next.X;
      break;
    case VK_PRIOR:
      next.Y -= page;
      // The view scrolls along with the cell, which keeps its place on the page: with top row 10,
      // current row 12 and a page of 5, Page Down leads to top row 15 and row 17, and Page Up to 5
      // and 7.
      MoveTopLeft(topLeft_.X, topLeft_.Y - page);
      break;
    case VK_NEXT:
      next.Y += page;
      MoveTopLeft(topLeft_.X, topLeft_.Y + page);
      break;
    case VK_HOME:
      if (ctrl) next.Y = fixedRows_;
      next.X = fixedCols_;
      break;
    case VK_END:
      if (ctrl) next.Y = rowCount_ - 1;
      next.X = colCount_ - 1;
      break;
    case VK_TAB:
      // The key is not cleared here, so it stays available for moving the focus to another
      // control.
      if (!options_.Contains(goTabs) || shift.Contains(ssAlt)) return;
      // Shift means going backwards with Tab, not extending the selection.
      extend = false;
      if (shift.Contains(ssShift)) {
        // Tab runs through the scrolling cells line by line and wraps at both ends. In a grid of 5
        // by 5 with one fixed row and column, it leads from column 4, row 2 to column 1, row 3,
        // and from the last cell back to 1, 1.
        if (--next.X < fixedCols_) {
          next.X = colCount_ - 1;
          if (--next.Y < fixedRows_) next.Y = rowCount_ - 1;
        }
      } else if (++next.X >= colCount_) {
        next.X = fixedCols_;
        if (++next.Y >= rowCount_) next.Y = fixedRows_;
      }
      break;
    case VK_F2:
      SetEditorMode(true);
      // ShowEditor selects the whole text; F2 is for changing it, so the caret goes to the end.
      // The check is needed because the grid may have declined to open the editor.
      if (inplaceEdit_ && editorMode_)
        inplaceEdit_->SetSelStart(static_cast<Integer>(inplaceEdit_->GetText().size()));
      key = 0;
      return;
    default:
      return;
  }
  // A key the grid took goes no further: the form would take an arrow for moving the focus.
  key = 0;
  // Steps past an edge and whole pages are brought back to the scrolling cells.
  next.X = std::clamp(next.X, fixedCols_, std::max(fixedCols_, colCount_ - 1));
  next.Y = std::clamp(next.Y, fixedRows_, std::max(fixedRows_, rowCount_ - 1));
  // With nothing but fixed columns or rows there is no cell to move to.
  if (next.X >= colCount_ || next.Y >= rowCount_) return;
  // At the edge the key is used up, but OnSelectCell and OnClick are not raised again for the same
  // cell.
  if (next == current_) return;
  FocusCell(next.X, next.Y, !extend);
}

void TCustomGrid::KeyPress(Char& key) {
  TCustomControl::KeyPress(key);
  if (key == 0 || !options_.Contains(goEditing) || options_.Contains(goRowSelect)) return;
  if (key == u'\r') {
    // Enter opens and closes the editor in turn. One that is always shown has nothing to switch,
    // and the key is just used up.
    if (!options_.Contains(goAlwaysShowEditor)) {
      if (editorMode_)
        HideEditor();
      else
        ShowEditor();
    }
    key = 0;
    return;
  }
  // Control characters do not start an edit; Backspace is the exception, as it clears the cell.
  if (key != u'\b' && key < 32) return;
  if (!CanEditAcceptKey(key)) return;
  // Typing on a cell opens its editor, provided the grid allows its content to change.
  if (!editorMode_) {
    if (!CanEditModify()) return;
    ShowEditor();
  }
  // ShowEditor can decline, for example when the current cell is not one that can be edited.
  if (!editorMode_ || !inplaceEdit_) return;
  // The character replaces the editor's selection. Since a newly opened editor that took the focus
  // has all its text selected, the first one typed replaces the old content, and Backspace empties
  // it.
  if (key == u'\b')
    inplaceEdit_->SetSelText(String());
  else
    inplaceEdit_->SetSelText(String(1, key));
  key = 0;
}

// Enter within the editor accepts the text; an editor that is always shown stays open.
void TCustomGrid::EditorEnter() {
  if (options_.Contains(goAlwaysShowEditor)) {
    UpdateText();
    return;
  }
  HideEditor();
}

// Esc leaves the cell as it was: the text is dropped without a call to SetEditText.
void TCustomGrid::EditorEscape() { CancelEditor(); }

// ---- Mouse ----

void TCustomGrid::CalcSizingZone(Integer x, Integer y, TGridState& state, Integer& index) const {
  state = gsNormal;
  // Sizing is worked out in layout coordinates, so columns laid from the right need no code of
  // their own here.
  x = LayoutX(x);
  Axis h = HorzAxis(), v = VertAxis();
  // Only scrolling cells size: the fixed ones (the data grid's indicator among them) keep theirs.
  if (options_.Contains(goColSizing) && y >= 0 && y < v.fixedExtent) {
    Integer p = h.fixedExtent;
    for (Integer i = h.first; i < h.count && p < h.clientExtent; ++i) {
      if (colWidths_[static_cast<size_t>(i)] < 0) continue;
      p += Extent(true, i);
      // The zone spans the line and the margin on both sides. With the fixed part ending at 65, a
      // column of 64 and a line of 1, p is 129 and x from 126 to 133 takes hold of that column.
      // The first match wins.
      if (x >= p - kSizingMargin && x <= p + h.line + kSizingMargin) {
        state = gsColSizing;
        index = i;
        return;
      }
      p += h.line;
    }
  }
  // Rows are sized within the fixed columns, as columns are within the fixed rows, so a grid
  // without fixed columns offers no row sizing.
  if (options_.Contains(goRowSizing) && x >= 0 && x < h.fixedExtent) {
    Integer p = v.fixedExtent;
    for (Integer i = v.first; i < v.count && p < v.clientExtent; ++i) {
      if (rowHeights_[static_cast<size_t>(i)] < 0) continue;
      p += Extent(false, i);
      if (y >= p - kSizingMargin && y <= p + v.line + kSizingMargin) {
        state = gsRowSizing;
        index = i;
        return;
      }
      p += v.line;
    }
  }
}

void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  // Focus in the open editor already counts as the grid's, so it is not taken away here.
  if (CanFocus() && !Focused() && !(inplaceEdit_ && inplaceEdit_->Focused())) SetFocus();
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  // The window raises no click events for the grid (see the constructor): a double click is ours.
  if (shift.Contains(ssDouble)) {
    DblClick();
    return;
  }
  TGridState zone = gsNormal;
  Integer index = 0;
  CalcSizingZone(x, y, zone, index);
  if (zone != gsNormal) {
    // The editor is closed and its text stored before the cells begin to move under it.
    if (editorMode_) HideEditor();
    gridState_ = zone;
    sizingIndex_ = index;
    Axis a = zone == gsColSizing ? HorzAxis() : VertAxis();
    // The cell's near edge, from which MouseMove measures the new size; it stays put during the
    // drag because only later cells move.
    sizingStart_ = CellStart(a, zone == gsColSizing, index);
    return;
  }
  TGridCoord cell = MouseCoord(x, y);
  if (cell.X < 0) return;
  bool fixedRow = cell.Y < fixedRows_, fixedCol = cell.X < fixedCols_;
  if (fixedRow || fixedCol) {
    // Columns are dragged by their fixed cells at the top and rows by those at the side. The
    // corner, fixed both ways, starts neither.
    if ((fixedRow && !fixedCol && options_.Contains(goColMoving)) ||
        (fixedCol && !fixedRow && options_.Contains(goRowMoving))) {
      moveFrom_ = fixedRow ? cell.X : cell.Y;
      movePress_ = TPoint(x, y);
      // A press alone moves nothing; MouseMove sets this once the pointer has gone far enough.
      moveStarted_ = false;
      gridState_ = fixedRow ? gsColMoving : gsRowMoving;
    }
    // A fixed cell never becomes the current one, whether or not a drag began.
    return;
  }
  // The first press on a cell only selects it; a press on the cell that is already current opens
  // the editor.
  if (options_.Contains(goEditing) && cell == current_ && !shift.Contains(ssShift) &&
      !options_.Contains(goRowSelect)) {
    ShowEditor();
    return;
  }
  bool extend = shift.Contains(ssShift) && options_.Contains(goRangeSelect);
  if (MoveCurrent(cell.X, cell.Y, !extend, true)) {
    // Dragging extends the selection only if the pressed cell was accepted as current.
    if (options_.Contains(goRangeSelect)) gridState_ = gsSelecting;
    Click();
  }
}

void TCustomGrid::MouseMove(TShiftState shift, Integer x, Integer y) {
  TCustomControl::MouseMove(shift, x, y);
  switch (gridState_) {
    case gsColSizing:
    case gsRowSizing: {
      bool cols = gridState_ == gsColSizing;
      // Limited to 0, so a drag can close a column but never gives it the negative size that hides
      // it. With its start at 65 and the pointer at 165 the width is 100.
      Integer size = std::max(0, (cols ? LayoutX(x) : y) - sizingStart_);
      std::vector<Integer>& sizes = cols ? colWidths_ : rowHeights_;
      if (sizes[static_cast<size_t>(sizingIndex_)] != size) {
        // Written straight into the list and not through the setter, so ColWidthsChanged or
        // RowHeightsChanged runs once, on release, and not with every move.
        sizes[static_cast<size_t>(sizingIndex_)] = size;
        Invalidate();
      }
      return;
    }
    case gsSelecting: {
      TGridCoord cell = MouseCoord(x, y);
      // Over the fixed cells or outside the grid, where MouseCoord gives -1, the selection stays
      // as it is. The anchor is not moved, so the range grows from the pressed cell.
      if (cell.X >= fixedCols_ && cell.Y >= fixedRows_ && !(cell == current_))
        MoveCurrent(cell.X, cell.Y, false, true);
      return;
    }
    case gsColMoving:
    case gsRowMoving:
      // More than 4 pixels either way make a drag of it, and it stays one even if the pointer
      // comes back.
      if (std::abs(x - movePress_.X) > 4 || std::abs(y - movePress_.Y) > 4) moveStarted_ = true;
      return;
    default:
      return;
  }
}

void TCustomGrid::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  TGridState state = gridState_;
  // Reset before anything is called, so that the handlers run from here find the grid in its
  // normal state.
  gridState_ = gsNormal;
  switch (state) {
    case gsColSizing:
      ColWidthsChanged();
      break;
    case gsRowSizing:
      RowHeightsChanged();
      break;
    case gsColMoving:
    case gsRowMoving: {
      if (!moveStarted_) break;
      TGridCoord cell = MouseCoord(x, y);
      bool cols = state == gsColMoving;
      Integer to = cols ? cell.X : cell.Y;
      Integer minIndex = cols ? fixedCols_ : fixedRows_;
      // Dropping on a fixed cell, outside the grid or on the line itself leaves the order
      // unchanged.
      if (to >= minIndex && to != moveFrom_) {
        if (cols)
          ColumnMoved(moveFrom_, to);
        else
          RowMoved(moveFrom_, to);
      }
      break;
    }
    default:
      break;
  }
  TCustomControl::MouseUp(button, shift, x, y);
}

bool TCustomGrid::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
  if (TCustomControl::DoMouseWheelDown(shift, mousePos)) return true;
  // The wheel moves the current cell and the view follows it. The answer is true even on the last
  // row, so the message counts as handled there.
  if (current_.Y < rowCount_ - 1) FocusCell(current_.X, current_.Y + 1, true);
  return true;
}

bool TCustomGrid::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
  if (TCustomControl::DoMouseWheelUp(shift, mousePos)) return true;
  if (current_.Y > fixedRows_) FocusCell(current_.X, current_.Y - 1, true);
  return true;
}

// Only the sizes are moved here; a grid that holds content overrides this, moves the content and
// then calls it.
void TCustomGrid::ColumnMoved(Integer fromIndex, Integer toIndex) {
  if (fromIndex == toIndex) return;
  Integer w = colWidths_[static_cast<size_t>(fromIndex)];
  colWidths_.erase(colWidths_.begin() + fromIndex);
  // toIndex is the final place, counted after the removal: of columns A, B, C, D, moving 1 to 3
  // gives A, C, D, B.
  colWidths_.insert(colWidths_.begin() + toIndex, w);
  Invalidate();
  if (OnColumnMoved) OnColumnMoved(this, fromIndex, toIndex);
}

void TCustomGrid::RowMoved(Integer fromIndex, Integer toIndex) {
  if (fromIndex == toIndex) return;
  Integer hgt = rowHeights_[static_cast<size_t>(fromIndex)];
  rowHeights_.erase(rowHeights_.begin() + fromIndex);
  rowHeights_.insert(rowHeights_.begin() + toIndex, hgt);
  Invalidate();
  if (OnRowMoved) OnRowMoved(this, fromIndex, toIndex);
}

void TCustomGrid::DoExit() {
  TCustomControl::DoExit();
  // The highlight depends on the focus, so the cells have to be repainted when it leaves.
  if (!ShowsSelectionUnfocused()) Invalidate();
}

// ---- Editing ----

bool TCustomGrid::CanEditShow() const {
  // A single test for everything that opens the editor: editing must be on, row selection off, and
  // the current cell an existing scrolling one.
  return options_.Contains(goEditing) && !options_.Contains(goRowSelect) && current_.X >= fixedCols_ &&
         current_.Y >= fixedRows_ && current_.X < colCount_ && current_.Y < rowCount_;
}

// Asked before a typed character opens the editor; a derived grid can refuse there and still let
// the editor be shown.
bool TCustomGrid::CanEditModify() { return options_.Contains(goEditing); }

bool TCustomGrid::CanEditAcceptKey(Char) const { return true; }

// The grid is the editor's owner and frees it; a derived grid can create an editor of its own kind
// here.
TInplaceEdit* TCustomGrid::CreateEditor() { return new TInplaceEdit(this); }

String TCustomGrid::GetEditMask(Integer ACol, Integer ARow) {
  String mask;
  if (OnGetEditMask) OnGetEditMask(this, ACol, ARow, mask);
  return mask;
}

String TCustomGrid::GetEditText(Integer ACol, Integer ARow) {
  String value;
  if (OnGetEditText) OnGetEditText(this, ACol, ARow, value);
  return value;
}

void TCustomGrid::SetEditText(Integer ACol, Integer ARow, const String& Value) {
  if (OnSetEditText) OnSetEditText(this, ACol, ARow, Value);
}

// Switching the mode off stores the text, as leaving the cell does; only CancelEditor drops it.
void TCustomGrid::SetEditorMode(bool value) {
  if (value)
    ShowEditor();
  else
    HideEditor();
}

// Creates the editor on first use and keeps it for all later cells, loading it with the text and
// mask of the current one.
void TCustomGrid::ShowEditor() {
  if (!CanEditShow()) return;
  if (!inplaceEdit_) {
    inplaceEdit_ = CreateEditor();
    inplaceEdit_->grid_ = this;
  }
  // Showing the editor again on the same cell does not load it, so what has been typed there is
  // kept.
  if (!editorMode_ || !(editCell_ == current_)) {
    editCell_ = current_;
    editOriginal_ = GetEditText(current_.X, current_.Y);
    // Loading must not look like typing, so Change is told to ignore it.
    inplaceEdit_->loading_ = true;
    // The mask goes first, so that the text is set under the mask of its own cell and not that of
    // the one before.
    inplaceEdit_->SetEditMask(GetEditMask(current_.X, current_.Y));
    inplaceEdit_->SetText(editOriginal_);
    inplaceEdit_->loading_ = false;
    inplaceEdit_->textModified_ = false;
  }
  // Has to be set before UpdateEditPosition, which does nothing outside edit mode.
  editorMode_ = true;
  if (inplaceEdit_->GetParent() != this) inplaceEdit_->SetParent(this);
  inplaceEdit_->GetFont()->Assign(GetFont());
  UpdateEditPosition();
  inplaceEdit_->Show();
  if (inplaceEdit_->CanFocus()) {
    inplaceEdit_->SetFocus();
    // With everything selected, typing replaces the old content and an arrow key keeps it.
    inplaceEdit_->SelectAll();
  }
  Invalidate();
}

void TCustomGrid::UpdateEditPosition() {
  if (!editorMode_ || !inplaceEdit_) return;
  TRect r = CellRect(editCell_.X, editCell_.Y);
  if (r.IsEmpty()) {
    // When its cell is scrolled out of view the editor is moved beyond the left edge and not
    // hidden, so it keeps its text and the focus until the cell returns.
    inplaceEdit_->SetBounds(-r.Width() - 100, 0, 1, 1);
    return;
  }
  inplaceEdit_->SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

// Reads the cell again and throws away what was typed, so a caller that wants to keep typed text
// must check for it first.
void TCustomGrid::InvalidateEditor() {
  if (!editorMode_ || !inplaceEdit_) return;
  editOriginal_ = GetEditText(editCell_.X, editCell_.Y);
  inplaceEdit_->loading_ = true;
  inplaceEdit_->SetText(editOriginal_);
  inplaceEdit_->loading_ = false;
  inplaceEdit_->textModified_ = false;
}

void TCustomGrid::UpdateText() {
  if (!editorMode_ || !inplaceEdit_ || editCell_.X < 0) return;
  // The edited cell may be gone after the grid was made smaller, and its text then has nowhere to
  // go.
  if (editCell_.X >= colCount_ || editCell_.Y >= rowCount_) return;
  SetEditText(editCell_.X, editCell_.Y, inplaceEdit_->GetText());
}

void TCustomGrid::HideEditor() {
  if (!editorMode_) return;
  // Must come first, since CancelEditor leaves edit mode and puts the original text back into the
  // editor.
  UpdateText();
  CancelEditor();
}

void TCustomGrid::CancelEditor() {
  if (!editorMode_) return;
  // Cleared before the focus moves: the editor's DoExit runs during that move and would otherwise
  // try to store the text that is being dropped.
  editorMode_ = false;
  bool hadFocus = inplaceEdit_ && inplaceEdit_->Focused();
  // The grid takes the focus while the editor is still visible, so that hiding it does not send
  // the focus to some other control.
  if (hadFocus && CanFocus()) SetFocus();
  if (inplaceEdit_) {
    inplaceEdit_->loading_ = true;
    inplaceEdit_->SetText(editOriginal_);
    inplaceEdit_->loading_ = false;
    inplaceEdit_->textModified_ = false;
    inplaceEdit_->Hide();
  }
  // No cell is being edited; UpdateText tests for this value.
  editCell_ = {-1, -1};
  Invalidate();
}

// ---- Streaming of the sizes ----

void TCustomGrid::DefineProperties(TFiler* filer) {
  TCustomControl::DefineProperties(filer);
  // The lists are marked as stored only when some size differs from the default. One column of 100
  // among others of 64 is enough to write all the widths.
  bool colsStored =
      std::any_of(colWidths_.begin(), colWidths_.end(), [&](Integer w) { return w != defaultColWidth_; });
  bool rowsStored =
      std::any_of(rowHeights_.begin(), rowHeights_.end(), [&](Integer h) { return h != defaultRowHeight_; });
  filer->DefineProperty(u"ColWidths", TReaderProc(this, &TCustomGrid::ReadColWidths),
                        TWriterProc(this, &TCustomGrid::WriteColWidths), colsStored);
  filer->DefineProperty(u"RowHeights", TReaderProc(this, &TCustomGrid::ReadRowHeights),
                        TWriterProc(this, &TCustomGrid::WriteRowHeights), rowsStored);
}

void TCustomGrid::ReadColWidths(TReader* reader) {
  reader->ReadListBegin();
  for (Integer i = 0; !reader->EndOfList(); ++i) {
    Integer w = reader->ReadInteger();
    // Entries past the last column are read but dropped, so the reader still gets to the end of
    // the list; with a shorter list the remaining columns keep their widths. The column count has
    // to be set before this runs.
    if (i < colCount_) colWidths_[static_cast<size_t>(i)] = std::max(0, w);
  }
  reader->ReadListEnd();
}

void TCustomGrid::WriteColWidths(TWriter* writer) {
  writer->WriteListBegin();
  // One number for each column in order, the form ReadColWidths expects.
  for (Integer w : colWidths_) writer->WriteInteger(w);
  writer->WriteListEnd();
}

void TCustomGrid::ReadRowHeights(TReader* reader) {
  reader->ReadListBegin();
  for (Integer i = 0; !reader->EndOfList(); ++i) {
    Integer h = reader->ReadInteger();
    if (i < rowCount_) rowHeights_[static_cast<size_t>(i)] = std::max(0, h);
  }
  reader->ReadListEnd();
}

void TCustomGrid::WriteRowHeights(TWriter* writer) {
  writer->WriteListBegin();
  for (Integer h : rowHeights_) writer->WriteInteger(h);
  writer->WriteListEnd();
}

// ======================= TDrawGrid =======================

// ======================= TStringGrid =======================

void TStringGrid::Published(TPropBuilder<TStringGrid>&) {}

TStringGrid::TStringGrid(TComponent* owner) : TDrawGrid(owner) {}

TStringGrid::~TStringGrid() = default;

void TStringGrid::CheckCell(Integer ACol, Integer ARow) const {
  // Only negative indexes are refused. A cell beyond the present counts can be written and read,
  // until a size change that still leaves it outside removes it.
  if (ACol < 0 || ARow < 0) throw EInvalidGridOperation(SGridIndexOutOfRange);
}

String TStringGrid::GetCells(Integer ACol, Integer ARow) const {
  CheckCell(ACol, ARow);
  // Keys hold the row first and the column second, the reverse of the argument order. A cell
  // without an entry reads as empty.
  auto it = cells_.find({ARow, ACol});
  return it == cells_.end() ? String() : it->second.text;
}

void TStringGrid::SetCells(Integer ACol, Integer ARow, const String& value) {
  CheckCell(ACol, ARow);
  auto it = cells_.find({ARow, ACol});
  // An entry exists only for a cell with a text or an object. Clearing the text removes it, unless
  // an object is still attached.
  if (value.empty() && (it == cells_.end() || !it->second.object)) {
    if (it != cells_.end()) cells_.erase(it);
  } else {
    cells_[{ARow, ACol}].text = value;
  }
  // An open editor on this cell shows the new value, but only if nothing was typed in it. When the
  // typed text itself is being stored, the editor is therefore not loaded again.
  if (editorMode_ && editCell_ == TGridCoord{ACol, ARow} && !GetInplaceEditor()->GetTextModified())
    InvalidateEditor();
  InvalidateCell(ACol, ARow);
}

TObject* TStringGrid::GetObjects(Integer ACol, Integer ARow) const {
  CheckCell(ACol, ARow);
  auto it = cells_.find({ARow, ACol});
  return it == cells_.end() ? nullptr : it->second.object;
}

void TStringGrid::SetObjects(Integer ACol, Integer ARow, TObject* value) {
  CheckCell(ACol, ARow);
  auto it = cells_.find({ARow, ACol});
  // The counterpart of the rule in SetCells: without an object and without a text the entry goes.
  // No repaint is needed, because objects are not drawn.
  if (!value && (it == cells_.end() || it->second.text.empty())) {
    if (it != cells_.end()) cells_.erase(it);
    return;
  }
  cells_[{ARow, ACol}].object = value;
}

// The list is a view on the cells, made on first request and kept by the grid, so callers must not
// free it. It lasts until the grid shrinks and the column goes.
TStrings* TStringGrid::GetCols(Integer index) {
  CheckIndex(index, GetColCount());
  auto& slot = lines_[{true, index}];
  if (!slot) slot = std::make_unique<TStringGridStrings>(this, true, index);
  return slot.get();
}

void TStringGrid::SetCols(Integer index, TStrings* value) { GetCols(index)->Assign(value); }

TStrings* TStringGrid::GetRows(Integer index) {
  CheckIndex(index, GetRowCount());
  auto& slot = lines_[{false, index}];
  if (!slot) slot = std::make_unique<TStringGridStrings>(this, false, index);
  return slot.get();
}

void TStringGrid::SetRows(Integer index, TStrings* value) { GetRows(index)->Assign(value); }

String TStringGrid::GetEditText(Integer ACol, Integer ARow) {
  // The handler receives the cell's own text and can replace it with another one for editing.
  String value = GetCells(ACol, ARow);
  if (OnGetEditText) OnGetEditText(this, ACol, ARow, value);
  return value;
}

void TStringGrid::SetEditText(Integer ACol, Integer ARow, const String& Value) {
  // Stored before the event is raised, so a handler that reads the cell finds the new text.
  SetCells(ACol, ARow, Value);
  TDrawGrid::SetEditText(ACol, ARow, Value);
}

void TStringGrid::DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) {
  // The text is drawn only with default drawing. OnDrawCell comes afterwards in either case and
  // can paint over it.
  if (GetDefaultDrawing()) {
    auto it = cells_.find({ARow, ACol});
    if (it != cells_.end() && !it->second.text.empty()) DrawCellText(ARect, it->second.text, taLeftJustify);
  }
  TDrawGrid::DrawCell(ACol, ARow, ARect, AState);
}

// Gives the cells new keys after a column or row has moved. Keys in a map cannot be changed in
// place, so a second map is built and takes the place of the first.
void TStringGrid::MoveLine(bool cols, Integer fromIndex, Integer toIndex) {
  std::map<Key, Cell> moved;
  for (auto& [key, cell] : cells_) {
    Integer i = cols ? key.second : key.first;
    Integer j = i;
    // The moved line takes its new index and those between shift by one to close the gap. Moving 1
    // to 3 sends 1 to 3, 2 to 1 and 3 to 2; moving 3 to 1 sends 3 to 1, 1 to 2 and 2 to 3.
    if (i == fromIndex)
      j = toIndex;
    else if (fromIndex < toIndex && i > fromIndex && i <= toIndex)
      j = i - 1;
    else if (fromIndex > toIndex && i >= toIndex && i < fromIndex)
      j = i + 1;
    Key k = cols ? Key{key.first, j} : Key{j, key.second};
    moved.emplace(k, std::move(cell));
  }
  cells_ = std::move(moved);
}

void TStringGrid::ColumnMoved(Integer fromIndex, Integer toIndex) {
  // The cells move before the inherited call, which raises OnColumnMoved, so the handler finds the
  // contents in their new places.
  MoveLine(true, fromIndex, toIndex);
  TDrawGrid::ColumnMoved(fromIndex, toIndex);
}

void TStringGrid::RowMoved(Integer fromIndex, Integer toIndex) {
  MoveLine(false, fromIndex, toIndex);
  TDrawGrid::RowMoved(fromIndex, toIndex);
}

void TStringGrid::SizeChanged(Integer, Integer) {
  // Cells outside the new size go, so that a grid made smaller and larger again starts empty there.
  for (auto it = cells_.begin(); it != cells_.end();) {
    // The first part of a cell's key is the row, the second the column.
    if (it->first.first >= GetRowCount() || it->first.second >= GetColCount())
      it = cells_.erase(it);
    else
      ++it;
  }
  for (auto it = lines_.begin(); it != lines_.end();) {
    // Here the first part of the key tells columns from rows. Erasing destroys the list, so a
    // pointer obtained earlier from GetCols or GetRows for that line is no longer valid.
    bool gone = it->first.first ? it->first.second >= GetColCount() : it->first.second >= GetRowCount();
    it = gone ? lines_.erase(it) : std::next(it);
  }
}

// ---- TStringGridStrings ----

TGridCoord TStringGridStrings::Coord(int index) const {
  if (index < 0 || index >= GetCount()) throw EInvalidGridOperation(SGridIndexOutOfRange);
  // Item 3 of the list for column 2 is the cell in column 2, row 3; item 3 of the list for row 2
  // is the one in column 3, row 2.
  return isCol_ ? TGridCoord{index_, index} : TGridCoord{index, index_};
}

// The length is that of the grid, empty cells and fixed ones included, and follows every change of
// its size.
int TStringGridStrings::GetCount() const { return isCol_ ? grid_->GetRowCount() : grid_->GetColCount(); }

String TStringGridStrings::Get(int index) const {
  TGridCoord c = Coord(index);
  return grid_->GetCells(c.X, c.Y);
}

TObject* TStringGridStrings::GetObject(int index) const {
  TGridCoord c = Coord(index);
  return grid_->GetObjects(c.X, c.Y);
}

void TStringGridStrings::Put(int index, const String& s) {
  TGridCoord c = Coord(index);
  grid_->SetCells(c.X, c.Y, s);
}

void TStringGridStrings::PutObject(int index, TObject* object) {
  TGridCoord c = Coord(index);
  grid_->SetObjects(c.X, c.Y, object);
}

// Empties the cells but cannot shorten the list. With both text and object gone, no entry for the
// cell remains in the grid's store.
void TStringGridStrings::Clear() {
  for (int i = 0; i < GetCount(); ++i) {
    Put(i, String());
    PutObject(i, nullptr);
  }
}

// Removing or inserting an item would change the length of a line, which only the grid's counts
// can do, so both operations throw.
void TStringGridStrings::Delete(int) { throw EInvalidGridOperation(SInvalidStringGridOp); }

void TStringGridStrings::Insert(int, const String&) { throw EInvalidGridOperation(SInvalidStringGridOp); }

int TStringGridStrings::Add(const String& s) { return AddObject(s, nullptr); }

// Does not append: the first item with neither text nor object is filled, and its index returned.
// With "a", an empty item and "c", the new string goes to index 1.
int TStringGridStrings::AddObject(const String& s, TObject* object) {
  for (int i = 0; i < GetCount(); ++i) {
    if (Get(i).empty() && !GetObject(i)) {
      Put(i, s);
      PutObject(i, object);
      return i;
    }
  }
  // Every item is taken, and the list cannot grow by itself.
  throw EInvalidGridOperation(SInvalidStringGridOp);
}
