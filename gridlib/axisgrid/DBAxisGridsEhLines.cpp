// The axis grid's line parameters (data lines following a default until set, the data boundary, the
// colour scheme) and the settings of the grid control's own border.
#include "gridlib/axisgrid/DBAxisGridsEh.h"
#include "platform/controls/StyleManager.h"
#include "platform/graphics/Themes.h"

// ======================= Line parameters =======================

bool TDBAxisGridLineParamsEh::DefaultDataHorzLines() const {
  // The base class has no default of its own, so a concrete grid's class must supply one.
  // SetDataHorzLinesStored calls this method, so even setting the property fails without it.
  throw Exception(u"Realize DefaultDataHorzLines in an inherited class");
}
bool TDBAxisGridLineParamsEh::DefaultDataVertLines() const {
  throw Exception(u"Realize DefaultDataVertLines in an inherited class");
}
TDBGridLinesColorSchemeEh TDBAxisGridLineParamsEh::GetActualColorScheme() const {
  throw Exception(u"Realize GetActualColorScheme in an inherited class");
}

// An assigned colour or an active custom style takes precedence and goes to the inherited getter.
// The themed scheme gets its own colour only while themes are enabled; otherwise the inherited
// value applies here too.
TColor TDBAxisGridLineParamsEh::GetBrightColor() const {
  if (GetAssignedBrightColor() != clDefault || TStyleManager::IsCustomStyleActive())
    return TGridLineColorsEh::GetBrightColor();
  if (ThemesEnabledEh() && GetActualColorScheme() == glcsThemedEh) return clBtnFace;
  return TGridLineColorsEh::GetBrightColor();
}

// Has the same precedence as GetBrightColor, but an unassigned colour then depends on the scheme,
// and only the classic scheme also looks at whether themes are enabled.
TColor TDBAxisGridLineParamsEh::GetDarkColor() const {
  if (GetAssignedDarkColor() != clDefault || TStyleManager::IsCustomStyleActive())
    return TGridLineColorsEh::GetDarkColor();
  switch (GetActualColorScheme()) {
    case glcsFlatEh:
      return clGray;
    case glcsThemedEh:
      return static_cast<TColor>(0xB8C7CB);
    case glcsClassicEh:
      return ThemesEnabledEh() ? cl3DDkShadow : clBlack;
    default:
      return clBlack;
  }
}

// An explicit colour wins. Otherwise, if both line colours match and are visible, the boundary
// uses the dark line colour; if they differ, or both are clNone, the choice is left to
// DarkerColorEh.
TColor TDBAxisGridLineParamsEh::GetDataBoundaryColor() const {
  if (dataBoundaryColor_ != clDefault) return dataBoundaryColor_;
  const TColor horz = GetDataHorzColor(), vert = GetDataVertColor();
  if (horz == vert && horz != clNone) return GetDarkColor();
  return DarkerColorEh(vert, horz);
}

void TDBAxisGridLineParamsEh::Repaint() {
  if (TCustomGridEh* grid = GetGrid()) grid->Invalidate();
}

// Horizontal lines go through a full layout pass, while vertical ones need only a repaint. A null
// grid, or one that is not an axis grid, fails the cast and falls back to Repaint, which tolerates
// null.
void TDBAxisGridLineParamsEh::LinesChanged(bool horz) {
  if (!horz) return Repaint();
  if (auto* grid = dynamic_cast<TCustomDBAxisGridEh*>(GetGrid()))
    grid->LayoutChanged();
  else
    Repaint();
}

void TDBAxisGridLineParamsEh::SetDataHorzLines(bool value) {
  // An equal value is skipped only if it is already stored, so explicitly setting the current
  // default still marks the property as stored.
  if (dataHorzLinesStored_ && dataHorzLines_ == value) return;
  // This must come before the assignment below because it overwrites dataHorzLines_ with the
  // default. With a default of true and a value of false, the field becomes true here and false on
  // the next line; in reverse order the caller's value would be lost.
  SetDataHorzLinesStored(true);
  dataHorzLines_ = value;
  LinesChanged(true);
}

void TDBAxisGridLineParamsEh::SetDataHorzLinesStored(bool value) {
  if (value == dataHorzLinesStored_) return;
  // The default is loaded whichever way the flag changes. Fetching it before the flag is written
  // leaves both fields untouched if the default method throws.
  dataHorzLines_ = DefaultDataHorzLines();
  dataHorzLinesStored_ = value;
  LinesChanged(true);
}

void TDBAxisGridLineParamsEh::SetDataVertLines(bool value) {
  if (dataVertLinesStored_ && dataVertLines_ == value) return;
  // As with the horizontal lines, the flag goes first because its setter replaces the value with
  // the default.
  SetDataVertLinesStored(true);
  dataVertLines_ = value;
  LinesChanged(false);
}

void TDBAxisGridLineParamsEh::SetDataVertLinesStored(bool value) {
  if (value == dataVertLinesStored_) return;
  dataVertLines_ = DefaultDataVertLines();
  dataVertLinesStored_ = value;
  LinesChanged(false);
}

void TDBAxisGridLineParamsEh::SetDataBoundaryColor(TColor value) {
  if (dataBoundaryColor_ == value) return;
  dataBoundaryColor_ = value;
  Repaint();
}

void TDBAxisGridLineParamsEh::SetGridBoundaries(bool value) {
  if (gridBoundaries_ == value) return;
  gridBoundaries_ = value;
  Repaint();
}

void TDBAxisGridLineParamsEh::SetColorScheme(TDBGridLinesColorSchemeEh value) {
  if (colorScheme_ == value) return;
  colorScheme_ = value;
  Repaint();
}

void TDBAxisGridLineParamsEh::SetVertEmptySpaceStyle(TDrawEmptySpaceStyle value) {
  if (vertEmptySpaceStyle_ == value) return;
  vertEmptySpaceStyle_ = value;
  Repaint();
}

// ======================= The control's border =======================

void TCustomDBAxisGridEh::SetBorder(TControlBorderEh* value) { border_->Assign(value); }

// The frame is chosen here, when the window is created, so a change of drawing mode takes effect
// only once the window is recreated. ownBorderWidth_ records the result for DrawBorder: 1 when the
// grid paints its own single border, 0 when the system frame or no frame is used.
void TCustomDBAxisGridEh::CreateParams(TCreateParams& params) {
  TCustomGridEh::CreateParams(params);
  const bool single = GetBorderStyle() == bsSingle;
  params.Style &= ~WS_BORDER;
  // A null border_ is accepted and treated as the system frame case.
  if (border_ && border_->GetExtendedDraw()) {
    params.ExStyle &= ~WS_EX_CLIENTEDGE;
    ownBorderWidth_ = single ? 1 : 0;
  } else {
    // The system's frame; a grid without a border keeps none.
    ownBorderWidth_ = 0;
    if (single) params.ExStyle |= WS_EX_CLIENTEDGE;
  }
  // Keeps the grid's painting from drawing over its child windows.
  params.Style |= WS_CLIPCHILDREN;
}

void TCustomDBAxisGridEh::PaintNonClient(TCanvas* canvas) {
  TCustomGridEh::PaintNonClient(canvas);
  DrawBorder(canvas);
}

void TCustomDBAxisGridEh::DrawBorder(TCanvas* canvas) {
  // A nonzero width also implies that border_ was set when CreateParams ran, so it can be
  // dereferenced below.
  if (ownBorderWidth_ == 0) return;
  const TEdgeBorders edges = border_->GetEdgeBorders();
  TRect r(0, 0, GetWidth(), GetHeight());
  // Without a colour of its own, the border is a system edge limited to the chosen sides, drawn
  // flat when Ctl3D is off.
  if (border_->GetColor() == clDefault) {
    UINT flags = 0;
    if (edges.Contains(ebLeft)) flags |= BF_LEFT;
    if (edges.Contains(ebTop)) flags |= BF_TOP;
    if (edges.Contains(ebRight)) flags |= BF_RIGHT;
    if (edges.Contains(ebBottom)) flags |= BF_BOTTOM;
    if (!GetCtl3D()) flags |= BF_MONO;
    DrawEdge(canvas->GetHandle(), &r, BDR_SUNKENOUTER, flags);
    return;
  }
  // A custom colour is painted as one-pixel strips. Right and bottom are exclusive, so in a window
  // 100 wide the right strip covers x = 99 only.
  canvas->GetBrush()->SetColor(border_->GetColor());
  if (edges.Contains(ebLeft)) canvas->FillRect(TRect(r.Left, r.Top, r.Left + 1, r.Bottom));
  if (edges.Contains(ebTop)) canvas->FillRect(TRect(r.Left, r.Top, r.Right, r.Top + 1));
  if (edges.Contains(ebRight)) canvas->FillRect(TRect(r.Right - 1, r.Top, r.Right, r.Bottom));
  if (edges.Contains(ebBottom)) canvas->FillRect(TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
}

// Goes through the setters so that the grid repaints or recreates its window as needed. Ctl3D and
// Style are not copied, since they belong to the grid; ExtendedDraw is copied only when the source
// holds an explicit value.
void TControlBorderEh::Assign(TPersistent* source) {
  auto* src = dynamic_cast<TControlBorderEh*>(source);
  if (!src) return TPersistent::Assign(source);
  SetColor(src->color_);
  SetEdgeBorders(src->edgeBorders_);
  if (src->extendedDrawStored_) SetExtendedDraw(src->extendedDraw_);
}

void TControlBorderEh::Published(TPropBuilder<TControlBorderEh>& p) {
  using C = TControlBorderEh;
  static const TTypeInfo edgeType =
      TTypeInfo::Enum(u"TEdgeBorder", {u"ebLeft", u"ebTop", u"ebRight", u"ebBottom"});
  static const TTypeInfo edgesType = TTypeInfo::Set(u"TEdgeBorders", &edgeType);
  static const TTypeInfo styleType = TTypeInfo::Enum(u"TBorderStyle", {u"bsNone", u"bsSingle"});
  p.IntIdent(u"Color", TypeInfoColor(), &C::GetColor, &C::SetColor).Default(clDefault);
  p.Bool(u"Ctl3D", &C::GetCtl3D, &C::SetCtl3D).Default(1);
  p.Set(u"EdgeBorders", &edgesType, &C::GetEdgeBorders, &C::SetEdgeBorders)
      .Default(TEdgeBorders{ebLeft, ebTop, ebRight, ebBottom});
  // Has no fixed default because the fallback is computed from other settings; the stored flag
  // decides whether it is written out.
  p.Bool(u"ExtendedDraw", &C::GetExtendedDraw, &C::SetExtendedDraw)
      .NoDefault()
      .Stored(&C::IsExtendedDrawStored);
  p.Bool(u"ExtendedDrawStored", &C::GetExtendedDrawStored, &C::SetExtendedDrawStored).Default(0);
  p.Enum(u"Style", &styleType, &C::GetStyle, &C::SetStyle).Default(bsSingle);
}

bool TControlBorderEh::GetCtl3D() const { return grid_->GetCtl3D(); }
void TControlBorderEh::SetCtl3D(bool value) { grid_->SetCtl3D(value); }
TBorderStyle TControlBorderEh::GetStyle() const { return grid_->GetBorderStyle(); }
void TControlBorderEh::SetStyle(TBorderStyle value) { grid_->SetBorderStyle(value); }

// For a flat grid without Ctl3D, with the default colour and all four edges, this gives false;
// removing ebLeft or setting a colour makes it true. A grid that is not flat always gives false.
bool TControlBorderEh::DefaultExtendedDraw() const {
  const bool allEdges = edgeBorders_ == TEdgeBorders{ebLeft, ebTop, ebRight, ebBottom};
  return grid_->GetFlat() && (grid_->GetCtl3D() || color_ != clDefault || !allEdges);
}

void TControlBorderEh::RecreateGridWnd() {
  ++recreateCount_;
  // Without a handle there is nothing to rebuild, and CreateParams will read the current settings
  // when the window is first created. The counter advances either way.
  if (grid_->HandleAllocated()) grid_->RecreateWnd();
}

void TControlBorderEh::SetExtendedDraw(bool value) {
  if (extendedDrawStored_ && extendedDraw_ == value) return;
  extendedDrawStored_ = true;
  extendedDraw_ = value;
  RecreateGridWnd();
}

void TControlBorderEh::SetExtendedDrawStored(bool value) {
  if (value == extendedDrawStored_) return;
  extendedDraw_ = DefaultExtendedDraw();
  extendedDrawStored_ = value;
  grid_->Invalidate();
}

void TControlBorderEh::SetColor(TColor value) {
  if (color_ == value) return;
  // The old default must be captured before the colour changes, or UpdateExtendedDraw would
  // compare the new state with itself and never recreate the window.
  oldExtendedDraw_ = DefaultExtendedDraw();
  color_ = value;
  grid_->Invalidate();
  UpdateExtendedDraw();
}

void TControlBorderEh::SetEdgeBorders(TEdgeBorders value) {
  if (edgeBorders_ == value) return;
  oldExtendedDraw_ = DefaultExtendedDraw();
  edgeBorders_ = value;
  grid_->Invalidate();
  UpdateExtendedDraw();
}

// Recreates the window only when the computed default flips. On a flat grid without Ctl3D and with
// all edges, going from clDefault to clRed flips it from false to true; going on from clRed to
// clBlue leaves it true, so the setter's repaint is enough.
void TControlBorderEh::UpdateExtendedDraw() {
  if (DefaultExtendedDraw() != oldExtendedDraw_) RecreateGridWnd();
}
