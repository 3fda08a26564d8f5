// Base grid structure: construction with its defaults, options, counts and the properties over the
// axes, cell coordinates and rectangles, streaming of the cell sizes, focus, the axis notifications,
// and the appearance parameter objects the grid owns.
#include "gridlib/grids/GridsEh.h"

#include <algorithm>

#include "platform/classes/Streaming.h"
#include "platform/controls/Forms.h"
#include "platform/graphics/Gdi.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/ScopeGuard.h"

// Sets up a grid control and turns its two axis objects into cell coordinates, rectangles and
// lengths for painting, hit testing and editing. The grid owns the axes, scroll-bar settings,
// colours and background; these hold a pointer back and ask the grid to repaint or lay itself out
// again when a value changes. A draw style is shared instead: it lists the grids that use it and
// tells them of changes. Geometry queries bring the axes up to date before reading them, and the
// axes call back when cells move, resize or change in number, which keeps the current cell in
// range.
TGridOptionsEh DefaultGridOptionsEh() {
  return {goFixedVertLineEh,
          goFixedHorzLineEh,
          goVertLineEh,
          goHorzLineEh,
          goDrawFocusSelectedEh,
          goRowSizingEh,
          goColSizingEh,
          goRowMovingEh,
          goColMovingEh,
          goEditingEh,
          goContraVertBoundaryLineEh,
          goContraHorzBoundaryLineEh};
}

// ======================= Line colours =======================

TColor TGridLineColorsEh::DefaultLineColor(bool dark) const {
  if (dark) return StyleServices()->GetSystemColor(clGray);
  // Compares resolved RGB values, so a system colour that happens to equal silver counts too.
  // Silver lines on such a grid would vanish into the background, hence the switch to gray.
  const bool silverGrid = ColorToRGB(grid_->GetColor()) == ColorToRGB(clSilver);
  return StyleServices()->GetSystemColor(silverGrid ? clGray : clSilver);
}

// clDefault is resolved on each read and not when it is set, so an unset colour follows later
// changes of the grid colour or of the style.
TColor TGridLineColorsEh::GetBrightColor() const {
  return brightColor_ == clDefault ? DefaultLineColor(false) : brightColor_;
}
TColor TGridLineColorsEh::GetDarkColor() const {
  return darkColor_ == clDefault ? DefaultLineColor(true) : darkColor_;
}
TColor TGridLineColorsEh::GetDataHorzColor() const { return Or(dataHorzColor_, GetBrightColor()); }
TColor TGridLineColorsEh::GetDataVertColor() const { return Or(dataVertColor_, GetBrightColor()); }

void TGridLineColorsEh::SetBrightColor(TColor value) {
  if (brightColor_ == value) return;
  brightColor_ = value;
  grid_->Invalidate();
}
void TGridLineColorsEh::SetDarkColor(TColor value) {
  if (darkColor_ == value) return;
  darkColor_ = value;
  grid_->Invalidate();
}
void TGridLineColorsEh::SetDataHorzColor(TColor value) {
  if (dataHorzColor_ == value) return;
  dataHorzColor_ = value;
  grid_->Invalidate();
}
void TGridLineColorsEh::SetDataVertColor(TColor value) {
  if (dataVertColor_ == value) return;
  dataVertColor_ = value;
  grid_->Invalidate();
}

// Frozen cells count as fixed but are coloured like data: with 3 fixed columns of which 1 is
// frozen, columns 0 and 1 get the dark colour and column 2 falls through to the later tests. The
// order matters where areas cross, since the fixed test beats the contra ones and a contra row
// beats a contra column.
TColor TGridLineColorsEh::GetCellLineColor(Integer col, Integer row) const {
  if (col < grid_->GetFixedColCount() - grid_->GetFrozenColCount() ||
      row < grid_->GetFixedRowCount() - grid_->GetFrozenRowCount())
    return GetDarkColor();
  if (row >= grid_->GetRowCount()) return GetVertAreaContraVertColor();
  if (col >= grid_->GetColCount()) return GetHorzAreaContraHorzColor();
  return GetBrightColor();
}

// Just the last fixed row carries the dark boundary, and only while there are frozen rows; with 2
// fixed rows that is row 1.
TColor TGridLineColorsEh::GetFrozenRowBoundaryColor(Integer /*col*/, Integer row) const {
  return grid_->GetFrozenRowCount() > 0 && row == grid_->GetFixedRowCount() - 1 ? GetDarkColor()
                                                                                : GetBrightColor();
}

// Contra columns are numbered directly after the ordinary ones, so the index equal to the column
// count is the first contra column, whose edge is the border.
TColor TGridLineColorsEh::GetContraColBoundaryColor(Integer col) const {
  return col == grid_->GetColCount() ? GetVertAreaContraBorderColor() : GetBrightColor();
}

TColor TGridLineColorsEh::GetFrozenColBoundaryColor(Integer col) const {
  return grid_->GetFrozenColCount() > 0 && col == grid_->GetFixedColCount() - 1
             ? GetVertAreaFrozenBorderColor()
             : GetBrightColor();
}

TColor TGridLineColorsEh::GetContraRowBoundaryColor(Integer /*col*/, Integer row) const {
  return row == grid_->GetRowCount() ? GetHorzAreaContraBorderColor() : GetBrightColor();
}

// ======================= Out-boundary strips =======================

template <class T>
void TGridOutBoundaryDataEh::Set(T& field, T value) {
  // An equal value must not reach the notification, which stands for a change of the strips'
  // layout.
  if (field == value) return;
  field = value;
  grid_->OutBoundaryDataChanged();
}
// The template body lives in this source file, so the types that other units use have to be
// instantiated here or they would not link. A property of a new type needs its own line.
template void TGridOutBoundaryDataEh::Set<Integer>(Integer&, Integer);
template void TGridOutBoundaryDataEh::Set<TCornerDrawPriorityEh>(TCornerDrawPriorityEh&,
                                                                 TCornerDrawPriorityEh);

// Gives the strip on one side in client coordinates, or returns false and leaves rect untouched
// when that side has no indent. Each corner goes to one strip: with a left indent of 10, a top
// indent of 5 and vertical priority at the left top, the left strip starts at y 0 and the top
// strip at x 10. With the other priority they start at y 5 and x 0.
bool TGridOutBoundaryDataEh::GetOutBoundaryRect(TRect& rect, TGridCellBorderTypeEh side) const {
  const Integer w = grid_->GetClientWidth(), h = grid_->GetClientHeight();
  const auto vert = [](TCornerDrawPriorityEh p) { return p == crpVerticalDataPriorityEh; };
  switch (side) {
    case cbtTopEh:
      if (topIndent_ <= 0) return false;
      rect = TRect(vert(leftTop_) ? leftIndent_ : 0, 0, vert(rightTop_) ? w - rightIndent_ : w, topIndent_);
      return true;
    case cbtBottomEh:
      if (bottomIndent_ <= 0) return false;
      rect = TRect(vert(leftBottom_) ? leftIndent_ : 0, h - bottomIndent_,
                   vert(rightBottom_) ? w - rightIndent_ : w, h);
      return true;
    case cbtLeftEh:
      if (leftIndent_ <= 0) return false;
      rect =
          TRect(0, vert(leftTop_) ? 0 : topIndent_, leftIndent_, vert(leftBottom_) ? h : h - bottomIndent_);
      return true;
    case cbtRightEh:
      if (rightIndent_ <= 0) return false;
      rect = TRect(w - rightIndent_, vert(rightTop_) ? 0 : topIndent_, w,
                   vert(rightBottom_) ? h : h - bottomIndent_);
      return true;
  }
  return false;
}

void TGridOutBoundaryDataEh::InvalidateOutBoundary(TGridCellBorderTypeEh side) {
  TRect r;
  // The handle test comes first because asking a control for its handle creates the window.
  if (grid_->HandleAllocated() && GetOutBoundaryRect(r, side))
    ::InvalidateRect(grid_->GetHandle(), &r, false);
}

// ======================= Hot-track spot =======================

void TGridHotTrackSpotEh::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TGridHotTrackSpotEh*>(source);
  // A null or foreign source goes to the base class, whose standard answer is a conversion error.
  if (!other) return inherited::Assign(source);
  Col = other->Col;
  Row = other->Row;
  InCellX = other->InCellX;
  InCellY = other->InCellY;
}

// ======================= Background picture =======================

TGridBackgroundDataEh::TGridBackgroundDataEh(TCustomGridEh* grid)
    : grid_(grid), picture_(std::make_unique<TPicture>()) {
  // Editing the picture in place does not pass through a setter here, so this event is what
  // repaints the grid.
  picture_->OnChange = TNotifyEvent(this, &TGridBackgroundDataEh::PictureChanged);
}

TGridBackgroundDataEh::~TGridBackgroundDataEh() = default;

void TGridBackgroundDataEh::PictureChanged(TObject* /*sender*/) { grid_->Invalidate(); }

void TGridBackgroundDataEh::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  grid_->Invalidate();
}
void TGridBackgroundDataEh::SetPlacement(TImagePlacementEh value) {
  if (placement_ == value) return;
  placement_ = value;
  grid_->Invalidate();
}
void TGridBackgroundDataEh::SetHorzMargin(Integer value) {
  if (horzMargin_ == value) return;
  horzMargin_ = value;
  grid_->Invalidate();
}
void TGridBackgroundDataEh::SetVertMargin(Integer value) {
  if (vertMargin_ == value) return;
  vertMargin_ = value;
  grid_->Invalidate();
}

TRect TGridBackgroundDataEh::BoundRect() const {
  return TRect(grid_->GetHorzAxis()->GetGridClientStart(), grid_->GetVertAxis()->GetGridClientStart(),
               grid_->GetHorzAxis()->GetGridClientStop(), grid_->GetVertAxis()->GetGridClientStop());
}

// Works in two steps: first the drawn size from the placement, then the offset inside bound. A 200
// by 100 picture in a 300 by 300 area becomes 300 by 150 with ipFitEh and 600 by 300 with
// ipFillEh.
TRect TGridBackgroundDataEh::PictureRect(const TRect& bound) const {
  const Integer bw = bound.Width(), bh = bound.Height();
  const Integer pw = picture_->GetWidth(), ph = picture_->GetHeight();
  const bool sized = pw > 0 && ph > 0;
  const double ratio = sized ? static_cast<double>(pw) / ph : 1.0;
  Integer w = pw, h = ph;
  // A picture without a size has no usable ratio, so fit and fill treat it like stretch and take
  // the whole area.
  if (placement_ == ipStretchEh || (!sized && (placement_ == ipFitEh || placement_ == ipFillEh))) {
    w = bw;
    h = bh;
  } else if (placement_ == ipFitEh) {
    // Tries the full width first; when the height then overflows, the height becomes the limit and
    // the width follows from the ratio.
    w = bw;
    h = static_cast<Integer>(bw / ratio);
    if (h > bh) {
      h = bh;
      w = static_cast<Integer>(bh * ratio);
    }
  } else if (placement_ == ipFillEh) {
    // The reverse of fit: starts from the full height and switches to the full width when the
    // result would leave a gap at the sides.
    w = static_cast<Integer>(bh * ratio);
    h = bh;
    if (w < bw) {
      w = bw;
      h = static_cast<Integer>(bw / ratio);
    }
  }
  // Half of the spare room. The value is negative when the picture is larger than the area, which
  // centres the overflow.
  const Integer dx = (bw - w) / 2, dy = (bh - h) / 2;
  Integer ox = 0, oy = 0;
  switch (placement_) {
    case ipTopCenterEh:
      ox = dx;
      break;
    case ipTopRightEh:
      ox = bw - w;
      break;
    case ipCenterLeftEh:
      oy = dy;
      break;
    case ipCenterCenterEh:
      ox = dx;
      oy = dy;
      break;
    case ipCenterRightEh:
      ox = bw - w;
      oy = dy;
      break;
    case ipBottomLeftEh:
      oy = bh - h;
      break;
    case ipBottomCenterEh:
      ox = dx;
      oy = bh - h;
      break;
    case ipBottomRightEh:
      ox = bw - w;
      oy = bh - h;
      break;
    // Only the axis that does not match the area is centred. For the 600 by 300 result in a 300 by
    // 300 area the height matches, so x moves by -150 and both sides are cut equally.
    case ipFillEh:
      (h != bh ? oy : ox) = h != bh ? dy : dx;
      break;
    // The spare room lies on the axis that does not fill the area: 300 by 150 in 300 by 300 moves
    // down by 75.
    case ipFitEh:
      (w == bw ? oy : ox) = w == bw ? dy : dx;
      break;
    default:
      break;
  }
  // The margins shift the finished rectangle and do not shrink it.
  const Integer left = bound.Left + horzMargin_ + ox, top = bound.Top + vertMargin_ + oy;
  return TRect(left, top, left + w, top + h);
}

void TGridBackgroundDataEh::PaintBackgroundData() {
  TCanvas* c = grid_->GetCanvas();
  c->GetPen()->SetStyle(psSolid);
  c->GetBrush()->SetStyle(bsSolid);
  c->GetBrush()->SetColor(grid_->GetColor());
  c->GetPen()->SetColor(grid_->GetColor());
  // The fill covers the whole control before the picture is looked at, so the area is painted even
  // with no picture and shows around a smaller one.
  c->Rectangle(0, 0, grid_->GetWidth(), grid_->GetHeight());
  TGraphic* graphic = picture_->GetGraphic();
  if (!graphic || graphic->GetEmpty()) return;
  const TRect r = PictureRect(BoundRect());
  if (placement_ != ipTileEh) {
    c->StretchDraw(r, graphic);
    return;
  }
  // Tiles keep the picture's own size. They start at the placed corner and run to the client
  // edges, not to the end of the bound rectangle.
  const Integer w = picture_->GetWidth(), h = picture_->GetHeight();
  for (Integer y = r.Top; y < grid_->GetClientHeight(); y += h)
    for (Integer x = r.Left; x < grid_->GetClientWidth(); x += w) c->Draw(x, y, graphic);
}

// ======================= Scroll-bar settings =======================

void TGridScrollBarEh::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TGridScrollBarEh*>(source)) {
    tracking_ = other->tracking_;
    return;
  }
  inherited::Assign(source);
}

bool TGridScrollBarEh::CalcScrollBarShowing() {
  if (visibleMode_ == sbAlwaysShowEh) return true;
  if (visibleMode_ == sbNeverShowEh) return false;
  Integer pos = 0, min = 0, max = 0, page = 0;
  if (kind_ == sbHorizontal)
    grid_->CalcHorzScrollBarParams(pos, min, page, max);
  else
    grid_->CalcVertScrollBarParams(pos, min, page, max);
  // Positions run from min to max inclusive, so there is something to scroll when the page is
  // smaller than max - min + 1. With 0 to 99 a page of 100 hides the bar and a page of 99 shows
  // it.
  return min < max && max - min >= page;
}

void TGridScrollBarEh::ScrollBarChanged() {
  if (grid_) grid_->UpdateScrollBars();
}

TGridScrollBarPanelControlEh* TGridScrollBarEh::Panel() const {
  if (!grid_) return nullptr;
  return kind_ == sbHorizontal ? grid_->GetHorzScrollBarPanelControl()
                               : grid_->GetVertScrollBarPanelControl();
}

// Without a panel the arguments stay as they were, so the caller must give them values first.
void TGridScrollBarEh::GetScrollBarParams(Integer& position, Integer& min, Integer& max,
                                          Integer& pageSize) const {
  TGridScrollBarPanelControlEh* panel = Panel();
  if (!panel) return;
  TScrollBar* bar = panel->GetScrollBar();
  position = bar->GetPosition();
  min = bar->GetMin();
  max = bar->GetMax();
  pageSize = bar->GetPageSize();
}

// The last two arguments stand in the opposite order to GetScrollBarParams. They are plain
// integers, so the compiler will not notice a swap.
void TGridScrollBarEh::SetScrollBarParams(Integer position, Integer min, Integer pageSize, Integer max) {
  if (TGridScrollBarPanelControlEh* panel = Panel()) panel->SetParams(position, min, max, pageSize);
}

// A size of zero or less means that the bar has none of its own and uses the grid's common size.
Integer TGridScrollBarEh::ActualSize() { return size_ > 0 ? size_ : grid_->GetScrollBarSize(); }

// When the default maximum is kept, the box is capped at the system size: a bar set to 30 where
// the system uses 17 gets a box of 17, while one set to 10 stays at 10.
Integer TGridScrollBarEh::ActualScrollBarBoxSize() {
  const Integer size = ActualSize();
  return IsKeepMaxSizeInDefault() ? std::min(size, GetSystemMetrics(SM_CYHSCROLL)) : size;
}

void TGridScrollBarEh::SetSize(Integer value) {
  if (size_ == value) return;
  size_ = value;
  grid_->ScrollBarSizeChanged(this);
}

void TGridScrollBarEh::SetSmoothStep(bool value) {
  if (smoothStep_ == value) return;
  smoothStep_ = value;
  SmoothStepChanged();
}

void TGridScrollBarEh::SetVisibleMode(TScrollBarVisibleModeEh value) {
  if (visibleMode_ == value) return;
  visibleMode_ = value;
  // Showing or hiding a bar changes the room left for cells, so a repaint alone would not do.
  grid_->UpdateBoundaries();
}

// ======================= Draw style =======================

namespace {
// The plain pointer is what the code reads and the holder owns the object. They are separate so
// that the style's destructor can clear the pointer while the holder is still destroying the
// object.
TGridDrawStyleEh* defaultDrawStyle = nullptr;
std::unique_ptr<TGridDrawStyleEh> defaultDrawStyleHolder;
}  // namespace

TGridDrawStyleEh* GetGridDefaultDrawStyle() {
  if (!defaultDrawStyle) {
    defaultDrawStyleHolder = std::make_unique<TGridDrawStyleEh>(nullptr);
    defaultDrawStyle = defaultDrawStyleHolder.get();
  }
  return defaultDrawStyle;
}

TGridDrawStyleEh::TGridDrawStyleEh(TComponent* owner) : TComponent(owner) {}

TGridDrawStyleEh::~TGridDrawStyleEh() {
  // This must come before the loop. SetDrawStyle(nullptr) falls back to the default style, so with
  // the pointer still set the grids would register again with the object being destroyed. The loop
  // ends because SetDrawStyle takes the grid out of this list each time.
  if (defaultDrawStyle == this) defaultDrawStyle = nullptr;
  while (!grids_.empty()) grids_.back()->SetDrawStyle(nullptr);
}

// A grid is listed once however often it registers, so one change gives it one notification.
void TGridDrawStyleEh::AddChangeNotification(TCustomGridEh* grid) {
  if (!GridInChangeNotification(grid)) grids_.push_back(grid);
}

void TGridDrawStyleEh::RemoveChangeNotification(TCustomGridEh* grid) {
  grids_.erase(std::remove(grids_.begin(), grids_.end(), grid), grids_.end());
}

bool TGridDrawStyleEh::GridInChangeNotification(TCustomGridEh* grid) const {
  return std::find(grids_.begin(), grids_.end(), grid) != grids_.end();
}

void TGridDrawStyleEh::Changed() {
  // Walks the live list, so DrawStyleChanged must not switch a grid to another style: adding or
  // removing an entry here would invalidate the loop.
  for (TCustomGridEh* grid : grids_) grid->DrawStyleChanged();
}

bool TGridDrawStyleEh::IsCustomStyleActive() const { return CustomStyleActiveEh(); }

// A custom style is tested first, so it wins even where the Vista themes are available too.
// Classic is left for when neither applies.
TGridSelectionDrawStyleEh TGridDrawStyleEh::GetDefaultActualSelectionStyle() const {
  if (ThemesEnabledEh() && IsCustomStyleActive()) return gsdsGridThemedEh;
  if (VistaThemesEnabledEh()) return gsdsListViewThemedEh;
  return gsdsClassicEh;
}

// The list-view look needs the Vista themes. If they are off, the choice is replaced on reading
// while the stored property keeps its value, so it takes effect again once the themes return.
TGridSelectionDrawStyleEh TGridDrawStyleEh::GetActualSelectionStyle() const {
  if (selectionStyle_ == gsdsDefaultEh ||
      (selectionStyle_ == gsdsListViewThemedEh && !VistaThemesEnabledEh()))
    return GetDefaultActualSelectionStyle();
  return selectionStyle_;
}

bool TGridDrawStyleEh::DefaultDrawFocusFrame() const {
  return GetActualSelectionStyle() == gsdsClassicEh && !IsCustomStyleActive();
}

bool TGridDrawStyleEh::GetDrawFocusFrame() const {
  return drawFocusFrameStored_ ? drawFocusFrame_ : DefaultDrawFocusFrame();
}

void TGridDrawStyleEh::SetDrawFocusFrame(bool value) {
  // Setting the value that is already the default still counts as a change while none is stored:
  // it pins the value, which then no longer follows the theme.
  if (drawFocusFrameStored_ && drawFocusFrame_ == value) return;
  drawFocusFrameStored_ = true;
  drawFocusFrame_ = value;
  Changed();
}

void TGridDrawStyleEh::SetDrawFocusFrameStored(bool value) {
  if (drawFocusFrameStored_ == value) return;
  drawFocusFrameStored_ = value;
  // Both directions reload the default. Turning storage on thus starts from what was in effect,
  // and turning it off drops the old own value.
  drawFocusFrame_ = DefaultDrawFocusFrame();
  Changed();
}

void TGridDrawStyleEh::SetSelectionStyle(TGridSelectionDrawStyleEh value) {
  if (selectionStyle_ == value) return;
  selectionStyle_ = value;
  Changed();
}

// The grid's own choice comes first. If it is unset, or cannot be shown with the current themes,
// the answer comes from the shared draw style by way of the grid.
TGridSelectionDrawStyleEh TGridSelectionDrawParamsEh::GetActualSelectionStyle() const {
  if (selectionStyle_ != gsdsDefaultEh &&
      !(selectionStyle_ == gsdsListViewThemedEh && !VistaThemesEnabledEh()))
    return selectionStyle_;
  return grid_->DrawStyleSelectionStyle();
}

// Once a grid has its own selection style, the shared style's focus-frame setting no longer counts
// and the frame depends on that style being classic.
bool TGridSelectionDrawParamsEh::DefaultDrawFocusFrame() const {
  if (selectionStyle_ != gsdsDefaultEh) return GetActualSelectionStyle() == gsdsClassicEh;
  return grid_->IsDrawFocusFrame();
}

bool TGridSelectionDrawParamsEh::GetDrawFocusFrame() const {
  return drawFocusFrameStored_ ? drawFocusFrame_ : DefaultDrawFocusFrame();
}

void TGridSelectionDrawParamsEh::SetDrawFocusFrame(bool value) {
  if (drawFocusFrameStored_ && drawFocusFrame_ == value) return;
  drawFocusFrameStored_ = true;
  drawFocusFrame_ = value;
  grid_->Invalidate();
}

void TGridSelectionDrawParamsEh::SetDrawFocusFrameStored(bool value) {
  if (drawFocusFrameStored_ == value) return;
  drawFocusFrameStored_ = value;
  drawFocusFrame_ = DefaultDrawFocusFrame();
  grid_->Invalidate();
}

void TGridSelectionDrawParamsEh::Published(TPropBuilder<TGridSelectionDrawParamsEh>& p) {
  using P = TGridSelectionDrawParamsEh;
  static const TTypeInfo style =
      TTypeInfo::Enum(u"TGridSelectionDrawStyleEh",
                      {u"gsdsDefaultEh", u"gsdsClassicEh", u"gsdsGridThemedEh", u"gsdsListViewThemedEh"});
  p.Enum(u"SelectionStyle", &style, &P::GetSelectionStyle, &P::SetSelectionStyle).Default(gsdsDefaultEh);
  // The default depends on themes and style, so no fixed default can be declared and the stored
  // flag decides whether the value is written. Reading it back goes through the setter, which
  // turns the flag on again.
  p.Bool(u"DrawFocusFrame", &P::GetDrawFocusFrame, &P::SetDrawFocusFrame)
      .NoDefault()
      .Stored(&P::GetDrawFocusFrameStored);
  // The switch between an own value and the default: the value itself is what a form carries.
  p.Bool(u"DrawFocusFrameStored", &P::GetDrawFocusFrameStored, &P::SetDrawFocusFrameStored).Stored(false);
}

void TGridSelectionDrawParamsEh::SetSelectionStyle(TGridSelectionDrawStyleEh value) {
  if (selectionStyle_ == value) return;
  selectionStyle_ = value;
  grid_->Invalidate();
}

// ======================= The grid: life cycle =======================

TCustomGridEh::TCustomGridEh(TComponent* owner) : TCustomControlEh(owner) {
  controlStyle_ = TControlStyle{csCaptureMouse, csOpaque, csDoubleClicks, csGestures, csNeedsBorderPaint};
  // The call creates the shared style if this is the first grid, which also gives later
  // SetDrawStyle(nullptr) calls something to fall back on.
  SetDrawStyle(GetGridDefaultDrawStyle());
  // The axes are made one after the other, so a count notification may arrive while one is still
  // null; AxisCelCountChanged allows for that.
  horzAxis_ = std::make_unique<TGridAxisDataEh>(this);
  vertAxis_ = std::make_unique<TGridAxisDataEh>(this);
  horzScrollBar_.reset(CreateScrollBar(sbHorizontal));
  vertScrollBar_.reset(CreateScrollBar(sbVertical));
  scrollBarSize_ = GetSystemMetrics(SM_CYHSCROLL);
  SetDefaultColWidth(50);
  SetDefaultRowHeight(20);
  canEditModify_ = true;
  options_ = DefaultGridOptionsEh();
  designOptionsBoost_ = TGridOptionsEh{goRowSizingEh, goColSizingEh, goColMovingEh};
  gridLineWidth_ = 1;
  fixedColor_ = clBtnFace;
  borderStyle_ = bsSingle;
  editorMode_ = false;
  SetColor(clWindow);
  SetParentColor(false);
  SetTabStop(true);
  fixedLineColor_ = clBlack;
  gridLineColors_.reset(CreateGridLineColors());
  outBoundaryData_ = std::make_unique<TGridOutBoundaryDataEh>(this);
  // The timer is owned as a component and freed by the base class. It starts switched off, so
  // TimedScroll does not run until something enables it.
  gridTimer_ = new TTimer(this);
  gridTimer_->SetEnabled(false);
  gridTimer_->OnTimer = TNotifyEvent(this, &TCustomGridEh::TimedScroll);
  oldHotTrackSpot_.reset(CreateHotTrackSpot());
  newHotTrackSpot_.reset(CreateHotTrackSpot());
  backgroundData_.reset(CreateBackgroundData());
  sizeGripPostion_ = sgpBottomRight;
  // The panels become child windows at once but stay hidden with no size, so they cover no cells
  // until a layout places them. The null name leaves the extra grip unnamed.
  const auto preparePanel = [this](TCustomPanel* panel, const Char* name) {
    if (name) panel->SetName(name);
    panel->SetParent(this);
    panel->SetVisible(false);
    panel->SetBounds(0, 0, 0, 0);
    panel->SetParentBackground(false);
  };
  horzScrollBarPanelControl_ = CreateHorzScrollBarPanel();
  preparePanel(horzScrollBarPanelControl_, u"HorzScrollBarPanelControl");
  vertScrollBarPanelControl_ = CreateVertScrollBarPanel();
  preparePanel(vertScrollBarPanelControl_, u"VertScrollBarPanelControl");
  cornerScrollBarPanelControl_ = CreateSizeGripPanel();
  preparePanel(cornerScrollBarPanelControl_, u"CornerScrollBarPanelControl");
  extraSizeGripControl_ = new TSizeGripPanelEh(this);
  preparePanel(extraSizeGripControl_, nullptr);
  extraSizeGripControl_->SetGripActiveStatus(gasNeverEh);
  horzAxis_->SetRolCelCount(5);
  vertAxis_->SetRolCelCount(5);
  horzAxis_->SetFixedCelCount(1);
  vertAxis_->SetFixedCelCount(1);
  // The initial size is taken from the counts and default sizes, so those have to be set before
  // this point.
  SetBounds(GetLeft(), GetTop(), GetColCount() * GetDefaultColWidth(), GetRowCount() * GetDefaultRowHeight());
  // Created last, so nothing that runs earlier in construction may rely on selectionDrawParams_.
  selectionDrawParams_ = std::make_unique<TGridSelectionDrawParamsEh>(this);
}

TCustomGridEh::~TCustomGridEh() {
  // The style may outlive the grid and would otherwise keep a dangling pointer in its list.
  if (drawStyle_) drawStyle_->RemoveChangeNotification(this);
  // The editor is deleted while the grid is still whole, and the pointer is cleared so that later
  // teardown code does not find a dead object.
  delete inplaceEdit_;
  inplaceEdit_ = nullptr;
  gridTimer_->SetEnabled(false);
}

// The constructor stores the result in an owning pointer, as it does for the scroll-bar settings,
// line colours and hot-track spots, so each call has to return a new object.
TGridBackgroundDataEh* TCustomGridEh::CreateBackgroundData() { return new TGridBackgroundDataEh(this); }
GridsEh::TInplaceEdit* TCustomGridEh::CreateEditor() { return new GridsEh::TInplaceEdit(this); }
TGridLineColorsEh* TCustomGridEh::CreateGridLineColors() { return new TGridLineColorsEh(this); }
TGridHotTrackSpotEh* TCustomGridEh::CreateHotTrackSpot() { return new TGridHotTrackSpotEh(); }
TGridScrollBarEh* TCustomGridEh::CreateScrollBar(TScrollBarKind kind) {
  return new TGridScrollBarEh(this, kind);
}
// Unlike the settings objects, the panels are kept through plain pointers; they get the grid as
// their constructor argument and as their parent.
TGridScrollBarPanelControlEh* TCustomGridEh::CreateHorzScrollBarPanel() {
  return new TGridScrollBarPanelControlEh(this, sbHorizontal);
}
TGridScrollBarPanelControlEh* TCustomGridEh::CreateVertScrollBarPanel() {
  return new TGridScrollBarPanelControlEh(this, sbVertical);
}
TSizeGripPanelEh* TCustomGridEh::CreateSizeGripPanel() { return new TSizeGripPanelEh(this); }

void TCustomGridEh::SetDrawStyle(TGridDrawStyleEh* style) {
  // Leaving the old style comes before joining the new one, so the grid is registered with at most
  // one style, and setting the same style again ends with a single entry.
  if (drawStyle_) drawStyle_->RemoveChangeNotification(this);
  // Null selects the shared default. That may itself be null while it is being destroyed, which is
  // why the users of drawStyle_ test it.
  drawStyle_ = style ? style : defaultDrawStyle;
  if (drawStyle_) drawStyle_->AddChangeNotification(this);
  Invalidate();
}

void TCustomGridEh::CreateParams(TCreateParams& params) {
  inherited::CreateParams(params);
  params.Style |= WS_TABSTOP;
  // Assigned and not added, which drops the class styles set by the base, such as the full redraw
  // on resizing.
  params.WindowClassStyle = CS_DBLCLKS;
  if (borderStyle_ == bsSingle) {
    // The two borders exclude each other: the 3D look uses the client edge and removes the thin
    // line, so the frame is not drawn twice.
    if (GetCtl3D()) {
      params.Style &= ~WS_BORDER;
      params.ExStyle |= WS_EX_CLIENTEDGE;
    } else {
      params.Style |= WS_BORDER;
    }
  }
  // Keeps the grid's own painting out of the child windows, such as the scroll-bar panels and the
  // editor.
  params.Style |= WS_CLIPCHILDREN;
}

// ======================= Options and simple properties =======================

void TCustomGridEh::SetOptions(TGridOptionsEh value) {
  if (value == options_) return;
  // Row selection rules out a permanently open editor, so asking for both keeps the row selection.
  if (value.Contains(goRowSelectEh)) value >> goAlwaysShowEditorEh;
  options_ = value;
  if (!editorMode_) {
    if (options_.Contains(goAlwaysShowEditorEh))
      ShowEditor();
    else
      HideEditor();
  }
  if (options_.Contains(goRowSelectEh)) MoveCurCell(curCell_.X, curCell_.Y, false, true);
  // Before the window exists there is no layout to renew.
  if (HandleAllocated()) UpdateBoundaries();
  Invalidate();
}

// One width serves the fixed and the data cells, so it drops to zero only when both kinds of
// vertical line are off.
Integer TCustomGridEh::VertLineWidth() const {
  return options_.Contains(goFixedVertLineEh) || options_.Contains(goVertLineEh) ? gridLineWidth_ : 0;
}
Integer TCustomGridEh::HorzLineWidth() const {
  return options_.Contains(goFixedHorzLineEh) || options_.Contains(goHorzLineEh) ? gridLineWidth_ : 0;
}
bool TCustomGridEh::IsLinesVisible(bool horz) const {
  return horz ? options_.Contains(goFixedHorzLineEh) || options_.Contains(goHorzLineEh)
              : options_.Contains(goFixedVertLineEh) || options_.Contains(goVertLineEh);
}

void TCustomGridEh::SetGridLineWidth(Integer value) {
  if (gridLineWidth_ == value) return;
  gridLineWidth_ = value;
  UpdateBoundaries();
}

void TCustomGridEh::SetFixedColor(TColor value) {
  if (fixedColor_ == value) return;
  fixedColor_ = value;
  Invalidate();
}

void TCustomGridEh::SetFlat(bool value) {
  if (flat_ == value) return;
  flat_ = value;
  // The colour is renewed before FlatChanged, so that code reacting there already sees the new
  // one.
  UpdateFixedLineColor();
  FlatChanged();
  Invalidate();
}

void TCustomGridEh::UpdateFixedLineColor() {
  fixedLineColor_ = StyleServices()->GetSystemColor(flat_ ? clGray : clBlack);
}

void TCustomGridEh::SetBorderStyle(TBorderStyle value) {
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  // The border is part of the window styles chosen in CreateParams, so it takes a new window to
  // change it.
  RecreateWnd();
}

void TCustomGridEh::SetSizeGripAlwaysShow(bool value) {
  if (sizeGripAlwaysShow_ == value) return;
  sizeGripAlwaysShow_ = value;
  UpdateScrollBarPanels();
}

void TCustomGridEh::SetSizeGripPostion(TSizeGripPosition value) {
  if (sizeGripPostion_ == value) return;
  sizeGripPostion_ = value;
  UpdateScrollBarPanels();
}

bool TCustomGridEh::IsDrawFocusFrame() { return drawStyle_ ? drawStyle_->GetDrawFocusFrame() : true; }

TGridSelectionDrawStyleEh TCustomGridEh::DrawStyleSelectionStyle() {
  return drawStyle_ ? drawStyle_->GetActualSelectionStyle() : gsdsClassicEh;
}

// ======================= Coordinates and rectangles =======================

namespace {

// The cell of one axis at a client coordinate; the contra start belongs to the rolling cells on the
// horizontal axis and to the contra cells on the vertical one.
Integer AxisCellAt(TGridAxisDataEh* axis, Integer p, bool contraStartIsRolling, Integer contraLine) {
  // There are two kinds of miss: -1 lies before the cells or in a gap between them, and the full
  // cell count lies past them. MouseCoord turns both into -1.
  if (p < axis->GetGridClientStart()) return -1;
  if (p < axis->GetFixedBoundary()) {
    Integer e = axis->GetGridClientStart();
    for (Integer i = 0; i < axis->GetFixedCelCount(); ++i) {
      const Integer len = axis->GetFixedCelLens(i);
      if (p >= e && p < e + len) return i;
      e += len;
    }
    // Reached when the fixed cells end short of the boundary; that strip belongs to no cell.
    return -1;
  }
  if (contraStartIsRolling ? p <= axis->GetContraStart() : p < axis->GetContraStart()) {
    // The first visible cell may be partly scrolled away, so the walk starts before the boundary.
    // With the boundary at 50 and an offset of 12, a cell 30 long covers 38 to 67.
    Integer e = axis->GetFixedBoundary() - axis->GetRolStartVisCelOfst();
    for (Integer i = axis->GetStartVisCel(); i < axis->GetCelCount(); ++i) {
      const Integer len = axis->GetCelLens(i);
      if (p >= e && p < e + len) return i;
      e += len;
      // Cells past the contra start are hidden, so a long axis is not walked to its end.
      if (e > axis->GetContraStart()) break;
    }
    // The empty room after the last rolling cell counts as past the grid, not as a gap.
    return axis->GetFullCelCount();
  }
  if (p < axis->GetGridClientStop()) {
    // Starts after the boundary line, so on the vertical axis a point on the line itself yields
    // -1.
    Integer e = axis->GetContraStart() + contraLine;
    for (Integer i = axis->GetCelCount(); i < axis->GetFullCelCount(); ++i) {
      const Integer len = axis->GetCelLens(i);
      if (p >= e && p < e + len) return i;
      e += len;
    }
    return -1;
  }
  return axis->GetFullCelCount();
}

}  // namespace

// Contra cells are painted after their boundary line, so rectangles and hit tests start there too.
Integer TCustomGridEh::ContraLineWidth(bool horz) const {
  // On the horizontal axis the line that matters is the vertical one. It takes its one pixel only
  // if there are contra cells behind it.
  if (horz) return GetContraColCount() > 0 && options_.Contains(goContraVertBoundaryLineEh) ? 1 : 0;
  return GetContraRowCount() > 0 && options_.Contains(goContraHorzBoundaryLineEh) ? 1 : 0;
}

TGridCoord TCustomGridEh::CalcCoordFromPoint(Integer x, Integer y) {
  CheckUpdateAxes();
  // The axes are laid out left to right, so the point is mirrored once here and the search needs
  // no knowledge of the reading direction.
  if (UseRightToLeftAlignment()) x = horzAxis_->RightToLeftReflect(x);
  return {AxisCellAt(horzAxis_.get(), x, true, ContraLineWidth(true)),
          AxisCellAt(vertAxis_.get(), y, false, ContraLineWidth(false))};
}

TGridCoord TCustomGridEh::MouseCoord(Integer x, Integer y) {
  TGridCoord c = CalcCoordFromPoint(x, y);
  // Each direction is judged alone: a point right of the cells but level with row 3 gives -1 and
  // 3. CheckCoordInGrid, in contrast, rejects the pair as a whole.
  if (c.X < 0 || c.X >= GetFullColCount()) c.X = -1;
  if (c.Y < 0 || c.Y >= GetFullRowCount()) c.Y = -1;
  return c;
}

// Needs at least one column and one row, because std::clamp is undefined when the upper limit lies
// below the lower one.
void TCustomGridEh::ClampCellCoord(Integer& col, Integer& row) {
  col = std::clamp(col, 0, GetFullColCount() - 1);
  row = std::clamp(row, 0, GetFullRowCount() - 1);
}

void TCustomGridEh::CheckCoordInGrid(TGridCoord& coord) {
  if (coord.X < 0 || coord.X >= GetFullColCount() || coord.Y < 0 || coord.Y >= GetFullRowCount())
    coord = {-1, -1};
}

namespace {

// Start and end edges on one axis of the cells first .. last.
void AxisSpan(TGridAxisDataEh* axis, Integer first, Integer last, bool clip, Integer contraLine,
              Integer& start, Integer& stop) {
  const Integer fixed = axis->GetFixedCelCount(), cels = axis->GetCelCount();
  // Positions in the rolling area are 64-bit, since the summed lengths of many rows can exceed an
  // Integer.
  const Int64 scroll = axis->GetRolStartVisPos();
  if (first < fixed) {
    start = axis->GetGridClientStart() + axis->GetFixedCelPos(first);
  } else if (first < cels) {
    // Offset from the fixed boundary after scrolling. With the boundary at 50, a cell at 100
    // scrolled by 130 gives -30: clipped it starts at 50, unclipped at 20.
    const Int64 s = axis->GetRolLocCelPosArr(first - fixed) - scroll;
    start = clip && s < 0
                ? axis->GetFixedBoundary()
                : static_cast<Integer>(std::clamp<Int64>(s + axis->GetFixedBoundary(), -(1 << 30), 1 << 30));
  } else {
    start = axis->GetContraStart() + contraLine;
    for (Integer i = cels; i < first; ++i) start += axis->GetCelLens(i);
  }
  if (last < fixed) {
    // The end is the start of the next fixed cell, so GetFixedCelPos is also asked for the index
    // just past the last one.
    stop = std::min(axis->GetGridClientStart() + axis->GetFixedCelPos(last + 1), axis->GetContraStart());
  } else if (last < cels) {
    // A cell 40 long at 60, scrolled by 130, ends at -30. Clipping then sets its stop to one below
    // the fixed boundary, which puts the stop before the start and lets BoxRect recognise the cell
    // as hidden.
    const Int64 e = axis->GetRolLocCelPosArr(last - fixed) + axis->GetCelLens(last) - scroll;
    if (clip && e < 0)
      stop = axis->GetFixedBoundary() - 1;
    else
      stop = static_cast<Integer>(std::clamp<Int64>(axis->GetFixedBoundary() + e, -(1 << 30), 1 << 30));
    // A cell that begins beyond the contra start also ends up with its stop before its start, and
    // so counts as hidden.
    if (clip) stop = std::min(stop, axis->GetContraStart());
  } else {
    stop = axis->GetContraStart() + contraLine;
    for (Integer i = cels; i <= last; ++i) stop += axis->GetCelLens(i);
  }
}

}  // namespace

TRect TCustomGridEh::BoxRect(TGridRect gridRect, bool reflectRightToLeft, bool clip) {
  // The right and bottom cells are included, so equal edges mean one cell and only a reversed
  // range is empty.
  if (gridRect.Right < gridRect.Left || gridRect.Bottom < gridRect.Top) return TRect();
  CheckUpdateAxes();
  TRect r;
  AxisSpan(horzAxis_.get(), gridRect.Left, gridRect.Right, clip, ContraLineWidth(true), r.Left, r.Right);
  AxisSpan(vertAxis_.get(), gridRect.Top, gridRect.Bottom, clip, ContraLineWidth(false), r.Top, r.Bottom);
  // Either axis being hidden empties the whole rectangle. Equal edges pass, so a cell that ends
  // exactly at the fixed boundary gives a rectangle of zero width or height.
  if (r.Right < r.Left || r.Bottom < r.Top) return TRect();
  // When the canvas is already mirrored, swapping here as well would put the rectangle back on the
  // wrong side.
  if (reflectRightToLeft && UseRightToLeftAlignment() && !canvasRightToLeftReflected_)
    horzAxis_->SwapRightToLeftPoses(r.Left, r.Right);
  return r;
}

TRect TCustomGridEh::CellRect(Integer col, Integer row, bool reflectRightToLeft) {
  return BoxRect({col, row, col, row}, reflectRightToLeft, true);
}
TRect TCustomGridEh::CellRectUnclipped(Integer col, Integer row) {
  return BoxRect({col, row, col, row}, true, false);
}
TRect TCustomGridEh::BoxRectUnclipped(TGridRect gridRect) { return BoxRect(gridRect, true, false); }

TRect TCustomGridEh::GetEditorRect(Integer col, Integer row) {
  TRect r = CellRect(col, row, true);
  // Leaves the cell's line uncovered by the editor, but only if the full width shows. When a
  // column 50 wide shows just 30, no room is given up. Reading right to left, the line is on the
  // left.
  if (IsCellBorderVisible(col, row, cbtRightEh) && r.Right >= r.Left + GetColWidths(col)) {
    if (UseRightToLeftAlignment())
      r.Left += gridLineWidth_;
    else
      r.Right -= gridLineWidth_;
  }
  if (IsCellBorderVisible(col, row, cbtBottomEh)) r.Bottom -= gridLineWidth_;
  return r;
}

namespace {
Int64 RangeLength(TGridAxisDataEh* axis, Integer index, Integer count) {
  // Splits the range into fixed, rolling and contra parts. The rolling part is taken from the
  // stored positions without a walk, so long ranges stay cheap. With cells 50 long and 1 fixed,
  // index 0 and count 4 give 50 for the fixed cell plus 100 + 50 - 0 for the rolling ones, 200 in
  // total.
  if (count <= 0) return 0;
  Int64 sum = 0;
  const Integer fixed = axis->GetFixedCelCount(), cels = axis->GetCelCount();
  const Integer last = index + count - 1;
  for (Integer i = index; i <= std::min(last, fixed - 1); ++i) sum += axis->GetCelLens(i);
  const Integer rf = std::max(index, fixed), rl = std::min(last, cels - 1);
  if (rf <= rl)
    sum += axis->GetRolLocCelPosArr(rl - fixed) + axis->GetCelLens(rl) - axis->GetRolLocCelPosArr(rf - fixed);
  for (Integer i = std::max(index, cels); i <= last; ++i) sum += axis->GetCelLens(i);
  return sum;
}
}  // namespace

Int64 TCustomGridEh::CalcColRangeWidth(Integer index, Integer count) {
  return RangeLength(horzAxis_.get(), index, count);
}
Int64 TCustomGridEh::CalcRowRangeHeight(Integer index, Integer count) {
  return RangeLength(vertAxis_.get(), index, count);
}

// ======================= Streaming of the cell sizes =======================

void TCustomGridEh::DefineProperties(TFiler* filer) {
  inherited::DefineProperties(filer);
  if (!saveCellExtents_) return;
  // In an inherited form the sizes are written only where they differ from the ancestor's, so
  // later changes there still reach this grid. Without an ancestor they are written whenever the
  // axis has cells.
  auto* ancestor = dynamic_cast<TCustomGridEh*>(filer->GetAncestor());
  const bool cols = ancestor ? !AxisCelLensEqual(horzAxis_.get(), ancestor->horzAxis_.get())
                             : horzAxis_->GetFullCelCount() > 0;
  const bool rows = ancestor ? !AxisCelLensEqual(vertAxis_.get(), ancestor->vertAxis_.get())
                             : vertAxis_->GetFullCelCount() > 0;
  filer->DefineProperty(u"ColWidths", TReaderProc(this, &TCustomGridEh::ReadColWidths),
                        TWriterProc(this, &TCustomGridEh::WriteColWidths), cols);
  filer->DefineProperty(u"RowHeights", TReaderProc(this, &TCustomGridEh::ReadRowHeights),
                        TWriterProc(this, &TCustomGridEh::WriteRowHeights), rows);
}

void TCustomGridEh::SetRowHeightsAlike(Integer from, Integer to, Integer value) {
  // The end is exclusive. Rows that already have the height are skipped, which spares them the
  // setter call.
  for (Integer r = vertAxis_->NextCelLenOtherThan(from, to, value); r < to;
       r = vertAxis_->NextCelLenOtherThan(r + 1, to, value))
    SetRowHeights(r, value);
}

void TCustomGridEh::ReadColWidths(TReader* reader) {
  reader->ReadListBegin();
  for (Integer i = 0; !reader->EndOfList(); ++i) {
    const Integer w = reader->ReadInteger();
    // Surplus entries are still read, because the reader must reach the end of the list. Columns
    // beyond a short list keep their width, so the column count should be in place before this
    // runs.
    if (i < GetColCount()) SetColWidths(i, w);
  }
  reader->ReadListEnd();
}

void TCustomGridEh::WriteColWidths(TWriter* writer) {
  writer->WriteListBegin();
  // Covers the same range that ReadColWidths accepts, so the contra columns are not part of the
  // list.
  for (Integer i = 0; i < GetColCount(); ++i) writer->WriteInteger(GetColWidths(i));
  writer->WriteListEnd();
}

void TCustomGridEh::ReadRowHeights(TReader* reader) {
  reader->ReadListBegin();
  for (Integer i = 0; !reader->EndOfList(); ++i) {
    const Integer h = reader->ReadInteger();
    // Same rule as for the widths: entries past the row count are consumed and dropped.
    if (i < GetRowCount()) SetRowHeights(i, h);
  }
  reader->ReadListEnd();
}

void TCustomGridEh::WriteRowHeights(TWriter* writer) {
  writer->WriteListBegin();
  for (Integer i = 0; i < GetRowCount(); ++i) writer->WriteInteger(GetRowHeights(i));
  writer->WriteListEnd();
}

// ======================= Focus =======================

bool TCustomGridEh::CanFocus() const { return inherited::CanFocus(); }
bool TCustomGridEh::Focused() const { return inherited::Focused(); }

bool TCustomGridEh::IsActiveControl() const {
  // The editor inside the grid holds the focus on the grid's behalf.
  if (TCustomForm* form = GetParentForm(this, false)) {
    TWinControl* active = form->GetActiveControl();
    return active == this || (active && ContainsControl(active));
  }
  // With no parent form there is no active control to ask, so the system focus decides.
  return ContainsFocus();
}

bool TCustomGridEh::ContainsFocus() const {
  // A mere query must not create the window, and without one the grid cannot hold the focus. It
  // also makes the cast below harmless, as the handle already exists.
  if (!HandleAllocated()) return false;
  HWND focus = ::GetFocus();
  HWND self = const_cast<TCustomGridEh*>(this)->GetHandle();
  return focus == self || (focus && ::IsChild(self, focus));
}

bool TCustomGridEh::TryFocusGrid() {
  // Setting the focus on a control that cannot take it raises an error, and in the designer the
  // focus belongs to the designer.
  if (CanFocus() && !GetComponentState().Contains(csDesigning)) SetFocus();
  return true;
}

void TCustomGridEh::FocusControlInternally(TWinControl* control) {
  // Windows sends the focus messages before SetFocus returns, so their handlers see the flag. The
  // guard clears it even if one of them throws.
  internalFocusResetting_ = true;
  auto reset = MakeScopeExit([this] { internalFocusResetting_ = false; });
  ::SetFocus(control->GetHandle());
}

void TCustomGridEh::DoExit() {
  inherited::DoExit();
  if (!options_.Contains(goAlwaysShowEditorEh)) HideEditor();
}

void TCustomGridEh::Resize() {
  inherited::Resize();
  UpdateBoundaries();
}

void TCustomGridEh::Loaded() {
  inherited::Loaded();
  UpdateBoundaries();
}

// ======================= Axis notifications =======================

void TCustomGridEh::AxisCelMoved(TGridAxisDataEh* axis, Integer fromIndex, Integer toIndex) {
  // Repaints before the current cell is adjusted; this only marks the area, so the actual painting
  // sees the new state.
  Invalidate();
  if (axis == horzAxis_.get())
    ColMoved(fromIndex, toIndex);
  else
    RowMoved(fromIndex, toIndex);
}

void TCustomGridEh::ColMoved(Integer fromIndex, Integer toIndex) {
  // Has to be read before the current cell changes. A selection of one cell then moves with it,
  // while a wider one keeps its anchor.
  const bool anchorOnCurrent = anchorCell_ == curCell_;
  Integer& cur = curCell_.X;
  // Keeps the current cell on the same column when others move across it. With column 3 current, a
  // move from 1 to 4 makes it 2, and a move from 5 to 2 makes it 4.
  if (fromIndex == cur)
    cur = toIndex;
  else if (fromIndex < cur && cur <= toIndex)
    --cur;
  else if (toIndex <= cur && cur < fromIndex)
    ++cur;
  if (anchorOnCurrent) anchorCell_ = curCell_;
}

void TCustomGridEh::AxisCelLenChanged(TGridAxisDataEh* axis, Integer index, Integer /*oldLen*/) {
  // A fixed or contra cell shifts the boundaries between the areas; a rolling one changes only
  // positions inside its area.
  if (index < axis->GetFixedCelCount() || index >= axis->GetCelCount()) UpdateBoundaries();
  if (axis == horzAxis_.get())
    ColWidthsChanged();
  else
    RowHeightsChanged();
}

void TCustomGridEh::AxisCelCountChanged(TGridAxisDataEh* /*axis*/) {
  Invalidate();
  if (!horzAxis_ || !vertAxis_) return;
  // Tests the upper limit first and, unlike std::clamp, stays defined when the limits cross: with
  // limits 0 and -1 a value of 0 becomes -1. With limits 1 and 5 a 7 becomes 5.
  const auto clampInto = [](Integer v, Integer lo, Integer hi) { return v > hi ? hi : (v < lo ? lo : v); };
  // Frozen cells can be current and other fixed ones cannot, so the lower limit is the number of
  // fixed columns that are not frozen.
  curCell_.X = clampInto(curCell_.X, GetFixedColCount() - GetFrozenColCount(), GetColCount() - 1);
  curCell_.Y = clampInto(curCell_.Y, GetFixedRowCount() - GetFrozenRowCount(), GetRowCount() - 1);
  // The old anchor may lie outside the new counts, so the selection shrinks to the current cell.
  anchorCell_ = curCell_;
}

void TCustomGridEh::DeleteColumn(Integer index) {
  // Lowering the count removes the last column, so the unwanted one is first moved there. The
  // others keep their order and widths.
  MoveColumn(index, GetColCount() - 1);
  SetColCount(GetColCount() - 1);
}

void TCustomGridEh::DeleteRow(Integer index) {
  // Painting stays locked until the row is gone, and the guard releases it even if the deletion
  // throws.
  LockPaint();
  auto unlock = MakeScopeExit([this] { UnlockPaint(); });
  // The axis counts rolling cells from zero, so with 1 fixed row grid row 4 is rolling row 3. The
  // index must therefore not name a fixed row.
  vertAxis_->DeleteRolCels(index - GetFixedRowCount(), 1);
}
