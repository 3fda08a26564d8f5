// Painting one data cell of the axis grid: the background, the highlight of the selected cell, the 3-D
// frame and the content by the bar's type (text, key image, check box, picture). The painting only
// reads the record the descendant made current; it never moves the dataset.
#include <algorithm>
#include <cmath>
#include <memory>

#include "gridlib/axisgrid/DBAxisGridsEh.h"
#include "gridlib/base/GridLibLangConsts.h"
#include "platform/graphics/Themes.h"

// Paints a data cell in layers: background, content, then the 3-D edge. DefaultDrawDataCell
// settles the rectangle, colours and highlight in the current cell params, has
// FillDataCellBackground paint beneath, and passes the place boxes on for drawing;
// DrawDataCellContent chooses the drawing by bar type. The steps share the canvas brush and font
// as well as the params, so their order matters. IsCellFilled is the main link between them: once
// it is set, later steps draw without filling again and so keep what lies below.
void TCustomDBAxisGridEh::DefaultDrawDataCell(TGridCoord cell, TGridCoord areaCell, TAxisBarEh* bar,
                                              const TRect& areaRect, TAxisColCellParamsEh* params) {
  TAxisColCellParamsEh* cp = CurrentColCellParams();
  TRect r = areaRect;
  const TRect frame = areaRect;
  bool is3D = IsCell3D(cell.X, cell.Y, params->State);
  // A blank cell that is not 3-D by itself follows the setting of the fixed cells.
  if (cp->BlankCell && !is3D) is3D = IsFixed3D();
  const bool themed = params->DrawCellByThemes;
  GetDataCellFrameOffsets(bar, is3D, cp->xFrameOffs_, cp->yFrameOffs_);
  if (is3D) {
    // Only r, the fill area, is adjusted; frame keeps the full cell for the edge drawn last. From
    // (0, 0, 100, 20) a themed cell fills (0, 0, 102, 22), a flat one (1, 1, 100, 20) and any
    // other (1, 1, 99, 19).
    if (themed) {
      r.Right += 2;
      r.Bottom += 2;
    } else if (GetFlat()) {
      ++r.Left;
      ++r.Top;
    } else {
      InflateRect(&r, -1, -1);
    }
  }
  // Set before the highlight is worked out, so that a selected blank cell can still replace this
  // colour.
  if (!cp->SuppressActiveCellColor && cp->BlankCell) cp->Background = GetFixedColor();
  // With row selection every cell of the current row counts as current, not just the one in the
  // current column.
  const bool current = cell.Y == GetRow() && (cell.X == GetCol() || GetOptions().Contains(goRowSelectEh));
  // Suppression affects the current cell alone. For others HighlightDataCellColor may change both
  // cp->Background and the canvas font, so it has to run before the brush is set and the text
  // drawn.
  if (cp->SuppressActiveCellColor && current)
    cp->Highlight = false;
  else
    cp->Highlight = HighlightDataCellColor(areaCell.X, areaCell.Y, cp->Text, cp->State, cp->Background,
                                           GetCanvas()->GetFont());
  // The state is brought in line with the highlight, because CheckFillDataCell and the themed
  // selection test look at the state.
  if (cp->Highlight) cp->State.Include(gdSelected);
  GetCanvas()->GetBrush()->SetColor(cp->Background);
  FillDataCellBackground(cell, areaCell, cp, r, bar);
  if (!cp->BlankCell && defaultDrawing_ && r.Right > r.Left) {
    // The buffer's box when the grid knows the cell's bar; laid out here for a descendant that does not.
    TInCellPlaceBoxEh* box = GetCellPlaceBox(cell.X, cell.Y);
    if (!box || box->GetChildCount() == 0) {
      box = drawPlaceBox_.get();
      // The box is laid out from (0, 0) at the cell's size; DrawDataCellContent adds the cell's
      // corner when it draws.
      FillCellPlaceBoxForRect(cell.X, cell.Y, box, bar, TRect(0, 0, areaRect.Width(), areaRect.Height()));
    }
    DrawCellPlaceBoxes(cell, areaCell, box, areaRect, cp, bar);
  } else if (cp->BlankCell) {
    GetCanvas()->GetBrush()->SetColor(GetFixedColor());
    AdjustDrawCellRect(r, cp->Highlight, params, is3D);
  }
  // Drawn last so that the content cannot cover the edge, and on the unadjusted rectangle. Themed
  // cells get no extra edge.
  if (is3D && !themed)
    Draw3DCellFrame(GetCanvas(), frame, GetFlat(), !(GetFlat() && ThemesEnabledEh()), true, false);
}

// Gives the text's inset from the cell's edges. Without a bar, a plain cell gets x 3 and y 2; a
// flat 3-D one gets x 2, and y goes from 2 to 1. The vertical inset never exceeds 2, however large
// the bar's horizontal offset is.
void TCustomDBAxisGridEh::GetDataCellFrameOffsets(TAxisBarEh* bar, bool is3D, Integer& x, Integer& y) {
  x = (bar ? bar->GetDataCellHorzOffset() : 3) - (is3D ? 1 : 0);
  y = std::min<Integer>(x, 2);
  if (GetFlat() && y > 0) --y;
}

void TCustomDBAxisGridEh::SetColCellParamsGeometry(TAxisColCellParamsEh* params, const TRect& cellRect,
                                                   bool is3D, Integer xFrameOffs, Integer yFrameOffs) {
  params->cellRect_ = cellRect;
  params->the3DRect_ = is3D;
  params->xFrameOffs_ = xFrameOffs;
  params->yFrameOffs_ = yFrameOffs;
}

// Flat wins over themes: a flat grid fills its fixed cells solid even when themes are enabled.
TGridCellFillStyleEh TCustomDBAxisGridEh::GetFixedCellDrawStyle() const {
  if (GetFlat()) return cfstSolidEh;
  return ThemesEnabledEh() ? cfstThemedEh : cfstSolidEh;
}

// Despite its name it changes no rectangle but fills one. The empty TRect means no clipping, and
// the highlight is passed on as the selected flag, which picks the pressed look in the themed
// style.
void TCustomDBAxisGridEh::AdjustDrawCellRect(const TRect& rect, bool highlighted,
                                             TAxisColCellParamsEh* params, bool) {
  const TGridCellFillStyleEh style = params->DrawCellByThemes ? cfstThemedEh : GetFixedCellDrawStyle();
  FillCellBackgroundStyled(GetCanvas(), style, clDefault, false, false, TRect(), highlighted, false, rect);
}

// Fills fillRect in one of three ways. The themed style falls back to a solid fill when themes are
// off, and the solid and gradient fills take their colour from the canvas brush, so the caller
// must set the brush first.
void TCustomDBAxisGridEh::FillCellBackgroundStyled(TCanvas* canvas, TGridCellFillStyleEh fillStyle,
                                                   TColor color, bool, bool, const TRect& elementRect,
                                                   bool selected, bool extra, const TRect& fillRect) {
  const bool clipped = !IsRectEmpty(elementRect);
  if (fillStyle == cfstThemedEh && ThemesEnabledEh()) {
    const TThemedElementDetails details =
        StyleServices()->GetElementDetails(selected || extra ? thHeaderItemPressed : thHeaderItemNormal);
    // The brush colour goes down first and the themed element is drawn over it, both limited to
    // elementRect when one is given.
    canvas->FillRect(clipped ? elementRect : fillRect);
    StyleServices()->DrawElement(canvas->GetHandle(), details, fillRect, clipped ? &elementRect : nullptr);
    return;
  }
  if (fillStyle != cfstGradientEh) {
    canvas->FillRect(fillRect);
    return;
  }
  // The gradient runs from color at the top to the brush colour at the bottom. Without a custom
  // style, a selected cell replaces the top with a mix towards the window colour, and clDefault
  // with a greyed mix of the brush and grid colours; any other colour passed in is used as it is.
  TColor top = color;
  TColor bottom = canvas->GetBrush()->GetColor();
  if (CustomStyleActive())
    GetStyledFixedCellColors(top, bottom, extra, selected);
  else if (selected)
    top = MixColorsEh(bottom, clWindow, 127);
  else if (color == clDefault)
    top = GrayColorEh(MixColorsEh(bottom, GetColor(), 240));
  FillVertGradientRectEh(canvas, fillRect, top, bottom);
}

void TCustomDBAxisGridEh::GetStyledCellColors(TColor& fill, TColor& text, bool flagA, bool flagB,
                                              Integer kind, TColor& gradient1, TColor& gradient2) {
  // All outputs start as clNone, so the early return and the kinds without a gradient leave
  // defined values behind.
  fill = text = gradient1 = gradient2 = clNone;
  if (!CustomStyleActiveEh() || kind < 1 || kind > 3) return;
  static const TThemedGrid elements[3][4] = {
      {tgFixedCellNormal, tgFixedCellPressed, tgFixedCellHot, tgFixedCellPressed},
      {tgClassicFixedCellNormal, tgClassicFixedCellPressed, tgClassicFixedCellHot, tgClassicFixedCellPressed},
      {tgGradientFixedCellNormal, tgGradientFixedCellPressed, tgGradientFixedCellHot,
       tgGradientFixedCellPressed}};
  const TThemedElementDetails details =
      StyleServices()->GetElementDetails(elements[kind - 1][(flagA ? 1 : 0) + (flagB ? 2 : 0)]);
  StyleServices()->GetElementColor(details, ecFillColor, fill);
  StyleServices()->GetElementColor(details, ecTextColor, text);
  if (kind != 3) return;
  StyleServices()->GetElementColor(details, ecGradientColor1, gradient1);
  StyleServices()->GetElementColor(details, ecGradientColor2, gradient2);
}

void TCustomDBAxisGridEh::GetStyledFixedCellColors(TColor& top, TColor& bottom, bool flagA, bool flagB) {
  TColor fill = clNone, text = clNone;
  // Kind 3 is the one that fills in the gradient colours; the fill and text colours are fetched
  // but dropped.
  GetStyledCellColors(fill, text, flagA, flagB, 3, top, bottom);
}

// Draws the raised or sunken edge round a cell. In flat mode outer is not consulted and inner adds
// the trailing line; otherwise inner governs the leading side and outer the trailing one, while
// top and bottom are drawn in any case.
void TCustomDBAxisGridEh::Draw3DCellFrame(TCanvas* canvas, const TRect& rect, bool flat, bool outer,
                                          bool inner, bool sunken) {
  const UINT edge = sunken ? BDR_SUNKENINNER : BDR_RAISEDINNER;
  TRect r = rect;
  // On a mirrored canvas the leading side is the right one: the side flags trade places.
  UINT leading = BF_LEFT, trailing = BF_RIGHT;
  if (GetCanvasRightToLeftReflected()) {
    // The mirrored rectangle is worked out by hand and the canvas reflection switched off, so the
    // edge is drawn in unreflected coordinates.
    r = MirrorRectEh(rect, GetClientWidth());
    std::swap(leading, trailing);
    ChangeCanvasOrientation(canvas, false);
  }
  HDC dc = canvas->GetHandle();
  if (flat) {
    // Only the outer ring on the top and leading side carries the 3-D colour; the trailing column
    // keeps the cell's own colour.
    canvas->GetPen()->SetColor(canvas->GetBrush()->GetColor());
    canvas->MoveTo(r.Left, r.Top);
    canvas->LineTo(r.Right, r.Top);
    DrawEdge(dc, &r, edge, BF_TOP | leading);
    if (inner) {
      // Right is exclusive, so the last column of the cell is Right - 1; on a mirrored canvas the
      // trailing side starts at Left itself.
      const Integer x = leading == BF_LEFT ? r.Right - 1 : r.Left;
      canvas->MoveTo(x, r.Top + 1);
      canvas->LineTo(x, r.Bottom);
    }
  } else if (outer && inner) {
    // With both flags set, one call draws all four sides. DefaultDrawDataCell comes this way
    // whenever the grid is not flat, since its outer argument is then true.
    DrawEdge(dc, &r, edge, BF_RECT);
  } else {
    DrawEdge(dc, &r, edge, BF_TOP | (inner ? leading : 0));
    r = rect;
    DrawEdge(dc, &r, edge, BF_BOTTOM | (outer ? trailing : 0));
  }
  if (GetCanvasRightToLeftReflected()) ChangeCanvasOrientation(canvas, true);
}

// Returns true only if it has filled the cell itself. Selected cells are left out, so their
// highlight colour is painted by the plain fill in FillDataCellBackground.
bool TCustomDBAxisGridEh::CheckFillDataCell(TGridCoord cell, TGridCoord, TAxisBarEh*, const TRect& areaRect,
                                            TAxisColCellParamsEh* params) {
  TAxisColCellParamsEh* cp = CurrentColCellParams();
  if (IsCell3D(cell.X, cell.Y, params->State) && !cp->State.Contains(gdSelected) &&
      (params->DrawCellByThemes || (GetFlat() && ThemesEnabledEh()))) {
    // In a flat grid with themes on, a cell not drawn by themes gets the solid style here, so it
    // is filled with the brush colour.
    const TGridCellFillStyleEh style = params->DrawCellByThemes ? cfstThemedEh : GetFixedCellDrawStyle();
    FillCellBackgroundStyled(GetCanvas(), style, clDefault, cp->State.Contains(gdSelected),
                             cp->State.Contains(gdFocused), TRect(), false, false, areaRect);
    return true;
  }
  return false;
}

// Settles who paints the background: first CheckFillDataCell, then a background already showing,
// and last a plain fill with the brush. It leaves IsCellFilled true in each case.
void TCustomDBAxisGridEh::FillDataCellBackground(TGridCoord cell, TGridCoord areaCell,
                                                 TAxisColCellParamsEh* params, const TRect& rect,
                                                 TAxisBarEh* bar) {
  // Starts as false for the cell; DrawDataCellContent sets it after drawing a themed selection.
  params->CellBackgroundDrawnByThemed = false;
  params->IsCellFilled = CheckFillDataCell(cell, areaCell, bar, rect, params);
  // A cell in the grid's own colour is marked as filled without painting, so that the background
  // stays visible through it. A highlighted or otherwise coloured cell differs from that colour
  // and is painted over it.
  if (IsBackgroundShowing() && GetCanvas()->GetBrush()->GetColor() == GetInternalColor())
    params->IsCellFilled = true;
  if (!params->IsCellFilled) {
    GetCanvas()->FillRect(rect);
    params->IsCellFilled = true;
  }
}

// Decides on the highlight and, when there is one, writes the colours back through color and font.
// A cell that is not selected, or a grid without focus, returns false with both left untouched.
bool TCustomDBAxisGridEh::HighlightDataCellColor(Integer, Integer, const String&, TGridDrawState state,
                                                 TColor& color, TFont* font) {
  const bool result = Focused() && state.Contains(gdSelected);
  if (!result) return false;
  // A selection that the theme will draw gets the button face colour as its base and keeps its
  // font colour; the plain highlight changes both.
  if (HasFocusWithin() && !IsThemedSelectionCell(state)) {
    color = clHighlight;
    if (CustomStyleActive())
      StyleServices()->GetElementColor(StyleServices()->GetElementDetails(tgClassicCellSelected), ecFillColor,
                                       color);
    if (font) font->SetColor(clHighlightText);
  } else {
    color = clBtnFace;
  }
  return true;
}

// Draws the content for the bar's type inside rect, which is relative to the cell. It can also run
// on a cell not yet filled, which is why each branch checks IsCellFilled or passes it on.
void TCustomDBAxisGridEh::DrawDataCellContent(TGridCoord cell, TGridCoord, const TRect& rect,
                                              TAxisColCellParamsEh* params, const TRect& areaRect,
                                              TAxisBarEh* bar) {
  TRect r = rect;
  OffsetRect(&r, areaRect.Left, areaRect.Top);
  if (r.Right <= r.Left || !bar) return;
  TCanvas* canvas = GetCanvas();
  if (params->Highlight && IsThemedSelectionCell(params->State)) {
    // The themed selection is drawn over a filled background, so the fill has to come first.
    if (!params->IsCellFilled) {
      canvas->FillRect(r);
      params->IsCellFilled = true;
    }
    DrawThemedCellSelection(cell.X, cell.Y, params->State, r);
    params->CellBackgroundDrawnByThemed = true;
  }
  if (bar->GetImageList() && bar->GetShowImageAndText()) {
    TRect imageRect = r;
    // The image gets a strip of its width plus 4. With r.Left at 10 and a 16 wide image the strip
    // ends at 30, and the rest of the content starts at 31.
    imageRect.Right = r.Left + bar->GetImageList()->GetWidth() + 4;
    canvas->GetBrush()->SetColor(bar->GetColor());
    if (!params->IsCellFilled) canvas->FillRect(r);
    DrawImageInRectEh(bar->GetImageList(), nullptr, canvas, imageRect, params->ImageIndex, 0, 0, taCenter,
                      imageRect, 1, true);
    // The image part used the bar's colour; the brush returns to the cell's background for
    // whatever is drawn next.
    canvas->GetBrush()->SetColor(params->Background);
    r.Left = imageRect.Right + 1;
  }
  switch (bar->GetBarType()) {
    case ctKeyImageList:
      if (!params->IsCellFilled) canvas->FillRect(r);
      if (bar->GetImageList())
        DrawImageInRectEh(bar->GetImageList(), nullptr, canvas, r, params->ImageIndex, 0, 0, taCenter, r, 1,
                          true);
      break;
    case ctCheckboxes: {
      if (!params->IsCellFilled) canvas->FillRect(r);
      const Integer w = CheckBoxWidthEh(), h = CheckBoxHeightEh();
      TRect box = r;
      // A side that fits is centred: in a 41 wide cell a 13 wide box starts at 20 - 6 = 14. Where
      // the cell is smaller, the box keeps the cell's extent on that side and does not spill into
      // its neighbours.
      if (r.Width() >= w) {
        box.Left = r.Left + (r.Width() / 2 - w / 2);
        box.Right = box.Left + w;
      }
      if (r.Height() >= h) {
        box.Top = r.Top + (r.Height() / 2 - h / 2);
        box.Bottom = box.Top + h;
      }
      DrawCellCheckBox(canvas, box, params->CheckboxState, GetFlat());
      break;
    }
    case ctGraphicData:
      DrawGraphicCell(canvas, bar, 1.0, !params->IsCellFilled, canvas->GetBrush()->GetColor(), r);
      break;
    default:
      DrawDataCellText(params, r, canvas, bar);
      break;
  }
}

void TCustomDBAxisGridEh::DrawDataCellText(TAxisColCellParamsEh* params, const TRect& rect, TCanvas* canvas,
                                           TAxisBarEh* bar) {
  // Text wraps only if the bar allows it and also agrees for this particular height, so rows of
  // one bar may differ.
  const bool wordWrap = bar->GetWordWrap() && bar->CurLineWordWrap(rect.Height());
  DrawCellTextEh(canvas, rect, !params->IsCellFilled, params->GetXFrameOffs(), params->GetYFrameOffs(),
                 params->Text, params->Alignment, bar->GetLayout(), wordWrap, bar->GetEndEllipsis(), 0, 0,
                 false, !wordWrap);
}

void TCustomDBAxisGridEh::DrawCellCheckBox(TCanvas* canvas, const TRect& rect, TCheckBoxState state,
                                           bool flat) {
  DrawCheckBoxEh(canvas->GetHandle(), rect, state, true, flat, false, true);
}

// Shows the field's picture at its zoomed size, or reduced to fit, centred in the cell. With
// drawGraphicData_ off, the field's display text takes its place and no picture is created.
void TCustomDBAxisGridEh::DrawGraphicCell(TCanvas* canvas, TAxisBarEh* bar, double zoom, bool fill, TColor,
                                          const TRect& r) {
  TField* field = bar->GetField();
  // Both the replacement text and the error message use the grid's font, not the bar's, and are
  // clipped to the cell.
  auto drawCentred = [&](const String& text) {
    canvas->GetFont()->Assign(GetFont());
    const Integer w = canvas->TextWidth(text), h = canvas->TextHeight(text);
    canvas->TextRect(r, (r.Left + r.Right - w) / 2, (r.Top + r.Bottom - h) / 2, text);
  };
  if (!drawGraphicData_) {
    drawCentred(field ? field->GetDisplayText() : String());
    return;
  }
  try {
    // The picture belongs to this call and is freed on every way out, including an exception.
    std::unique_ptr<TPicture> picture(CreatePictureFromFieldEh(field));
    TGraphic* graphic = picture ? picture->GetGraphic() : nullptr;
    const Integer w = picture ? static_cast<Integer>(std::trunc(picture->GetWidth() * zoom)) : 0;
    const Integer h = picture ? static_cast<Integer>(std::trunc(picture->GetHeight() * zoom)) : 0;
    // Filled before the checks below, so a cell with an empty picture still gets its background.
    if (fill) canvas->FillRect(r);
    if (!graphic || graphic->GetEmpty() || w <= 0 || h <= 0) return;
    TRect target(r.Left, r.Top, r.Left + w, r.Top + h);
    // The larger ratio sets the scale and keeps the proportions. A 200 by 100 picture in a 50 by
    // 50 cell has rx 4 and ry 2, so it takes the full width and lround(100 / 4) = 25 of the
    // height. Smaller pictures are not enlarged.
    if (w > r.Width() || h > r.Height()) {
      const double rx = static_cast<double>(w) / r.Width(), ry = static_cast<double>(h) / r.Height();
      if (ry >= rx)
        target = TRect(r.Left, r.Top, r.Left + static_cast<Integer>(std::lround(w / ry)), r.Bottom);
      else
        target = TRect(r.Left, r.Top, r.Right, r.Top + static_cast<Integer>(std::lround(h / rx)));
    }
    // Moves the target by half of the space left over: a 50 by 25 target in a 50 by 50 cell goes
    // down by 12 and stays put sideways.
    OffsetRect(&target, (r.Right + target.Left - r.Left - target.Right) / 2,
               (r.Bottom + target.Top - r.Top - target.Bottom) / 2);
    canvas->StretchDraw(target, graphic);
  } catch (const EInvalidGraphic&) {
    // The graphics layer's message is a technical one; the cell says in plain words what is wrong.
    drawCentred(GetGridLibLanguageConsts()->GetIncorrectImageFormatEh());
  }
}
