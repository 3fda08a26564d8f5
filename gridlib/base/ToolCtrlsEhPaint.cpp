// Cell painting of the grid library: cell text with its fast and full layouts, vertical and aligned
// text, images in cells, search-hit highlighting, progress bars, gradients, clip helpers and colours.
#include <algorithm>
#include <cmath>

#include "gridlib/base/ToolCtrlsEh.h"
#include "platform/graphics/ImageList.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/ScopeGuard.h"

namespace {

// The clamp comes before the cast because converting a double outside 0 to 255 to a Byte is
// undefined. The cast drops the fraction, so 127.9 gives 127; callers that want rounding do it
// first.
Byte ClampChannel(double v) { return static_cast<Byte>(std::clamp(v, 0.0, 255.0)); }

// The shared scratch bitmap of dithered backgrounds: grown, never shrunk.
TBitmap* ScratchBitmap(Integer width, Integer height) {
  static TBitmap* bitmap = new TBitmap();  // lives for the process, like the screen canvas
  // Each side grows on its own: a request for 100x20 followed by 50x40 leaves 100x40. Callers must
  // therefore work with their own width and height, not with the bitmap's.
  bitmap->SetSize(std::max(bitmap->GetWidth(), width), std::max(bitmap->GetHeight(), height));
  return bitmap;
}

// A colour the device cannot show exactly is drawn through the scratch bitmap.
bool IsDitheredColor(TCanvas* canvas, TColor color) {
  const TColorRef rgb = ColorToRGB(color) & 0xFFFFFF;
  // A failed lookup returns CLR_INVALID, which differs from any 24-bit colour, so that case also
  // counts as dithered.
  return GetNearestColor(canvas->GetHandle(), rgb) != rgb;
}

// The context takes the canvas's text colours now: a context handed out earlier may still hold others.
void SyncTextColors(TCanvas* canvas) {
  HDC dc = canvas->GetHandle();
  SetTextColor(dc, ColorToRGB(canvas->GetFont()->GetColor()));
  // Transparent text ignores the background colour, so a clear brush leaves the context's old one
  // in place. Whoever needs the background colour set must make the brush solid first.
  if (canvas->GetBrush()->GetStyle() == bsClear) {
    SetBkMode(dc, TRANSPARENT);
  } else {
    SetBkColor(dc, ColorToRGB(canvas->GetBrush()->GetColor()));
    SetBkMode(dc, OPAQUE);
  }
}

// The comparison is exact, and a mere shift already counts as a transform. A context whose
// transform cannot be read is treated as having none.
bool HasIdentityTransform(HDC dc) {
  XFORM x;
  if (!GetWorldTransform(dc, &x)) return true;
  return x.eM11 == 1 && x.eM12 == 0 && x.eM21 == 0 && x.eM22 == 1 && x.eDx == 0 && x.eDy == 0;
}

UINT AlignmentFlags(TAlignment alignment) {
  switch (alignment) {
    case taRightJustify:
      return DT_RIGHT;
    case taCenter:
      return DT_CENTER;
    default:
      return DT_LEFT;
  }
}

// The full layout through DrawTextEx (margins, wrapping, ellipsis, vertical layout).
void LayoutCellText(TCanvas* canvas, const TRect& rect, Integer dx, Integer dy, const String& text,
                    TAlignment alignment, TTextLayout layout, bool wordWrap, bool endEllipsis,
                    Integer leftMarg, Integer rightMarg, bool rightToLeft, bool singleLine) {
  UINT flags = DT_NOPREFIX | DT_EXPANDTABS | AlignmentFlags(alignment);
  // Word wrap wins over singleLine. With neither flag, line breaks in the text still start new
  // lines, but a long line is not wrapped.
  if (wordWrap)
    flags |= DT_WORDBREAK;
  else if (singleLine)
    flags |= DT_SINGLELINE;
  if (endEllipsis) flags |= DT_END_ELLIPSIS;
  if (rightToLeft) flags |= DT_RTLREADING;
  DRAWTEXTPARAMS params;
  params.iLeftMargin = leftMarg;
  params.iRightMargin = rightMarg;
  // Offsets go into a copy, because the untouched rect is needed below to tell whether the text
  // has moved out of the cell.
  TRect r = rect;
  if (alignment == taLeftJustify)
    r.Left += dx;
  else if (alignment == taCenter)
    r.Right -= dx;
  else
    params.iRightMargin = leftMarg + dx;

  HDC dc = canvas->GetHandle();
  SyncTextColors(canvas);
  const Integer count = static_cast<Integer>(text.size());
  // The height is measured on a second copy, since DT_CALCRECT rewrites the rectangle it gets.
  // With top 10, bottom 50 and a text 16 high, centring starts at (60 - 16) / 2 = 22; bottom
  // layout with dy 2 starts at 50 - 16 - 2 = 32. Centring ignores dy.
  if (layout != tlTop) {
    TRect calc = r;
    DrawTextEx(dc, text.c_str(), count, &calc, flags | DT_CALCRECT, &params);
    const Integer h = calc.Height();
    r.Top = layout == tlCenter ? (r.Top + r.Bottom - h) / 2 : r.Bottom - h - dy;
  } else {
    r.Top += dy;
  }
  // DrawTextEx clips to r, so an overflow at the bottom is cut anyway. Text higher than the cell
  // moves r.Top above rect.Top, though: a 30 high text centred in 0 to 20 starts at -5, and only
  // an extra clip keeps it off the cell above. Under a world transform no clip is set.
  const bool clip = r.Top < rect.Top && HasIdentityTransform(dc);
  HRGN saved = clip ? SelectClipRectEh(canvas, rect) : nullptr;
  auto restore = MakeScopeExit([&] {
    if (clip) RestoreClipRgnEh(canvas, saved);
  });
  DrawTextEx(dc, text.c_str(), count, &r, flags, &params);
}

// Runs paint with the brush clear unless fillRect, putting the brush back afterwards.
template <class Paint>
void WithBrushClearUnless(TCanvas* canvas, bool fillRect, Paint paint) {
  TBrush* brush = canvas->GetBrush();
  const TBrushStyle style = brush->GetStyle();
  const TColor color = brush->GetColor();
  // Registered before the style changes, so the brush also comes back when paint throws. The
  // colour goes first and the style last, so that a colour setter which touches the style cannot
  // spoil the restored one.
  auto restore = MakeScopeExit([&] {
    brush->SetColor(color);
    brush->SetStyle(style);
  });
  if (!fillRect) brush->SetStyle(bsClear);
  paint();
}

// Text drawn on a dithered colour goes through the scratch bitmap, then is copied onto the rectangle.
template <class Paint>
void PaintThroughScratch(TCanvas* canvas, const TRect& rect, Paint paint) {
  // Paint gets the scratch canvas and a rectangle moved to the origin, so it must position
  // everything from that rectangle and not from the cell's place on the target.
  TBitmap* scratch = ScratchBitmap(rect.Width(), rect.Height());
  TCanvas* sc = scratch->GetCanvas();
  // The bitmap is shared by all callers, so the lock is held until the finished picture has been
  // copied out.
  sc->Lock();
  auto unlock = MakeScopeExit([&] { sc->Unlock(); });
  sc->SetFont(canvas->GetFont());
  sc->GetBrush()->SetColor(canvas->GetBrush()->GetColor());
  sc->GetBrush()->SetStyle(bsSolid);
  const TRect work(0, 0, rect.Width(), rect.Height());
  // The bitmap still holds the previous caller's picture, so the work area is filled before
  // anything is drawn on it.
  sc->FillRect(work);
  SetBkMode(sc->GetHandle(), TRANSPARENT);
  paint(sc, work);
  canvas->CopyRect(rect, sc, work);
}

// The length leaves out the CR or LF that ended the line, but keeps the space after which a
// wrapped line was cut.
struct TTextLineEh {
  Integer Start = 0;  // 0-based
  Integer Length = 0;
};

// Lines of text as a cell shows them: one line without word wrap; with it, CR, LF or CR LF end a line
// and a line too wide breaks after its last space that still fits.
std::vector<TTextLineEh> BreakTextLines(HDC dc, const String& text, Integer maxWidth, bool wordWrap) {
  std::vector<TTextLineEh> lines;
  const Integer n = static_cast<Integer>(text.size());
  if (!wordWrap) {
    lines.push_back({0, n});
    return lines;
  }
  Integer pos = 0;
  // The test is <= so that an empty text still yields one empty line. "a\n\nb" gives the lines
  // (0,1), (2,0) and (3,1).
  while (pos <= n) {
    Integer end = pos;
    while (end < n && text[end] != u'\r' && text[end] != u'\n') ++end;
    // Break the paragraph [pos, end) by width.
    Integer start = pos;
    while (true) {
      // An empty paragraph skips the measuring: fit and len are both 0, and it is stored as an
      // empty line.
      const Integer len = end - start;
      Integer fit = len;
      if (len > 0)
        GetTextExtentExPoint(dc, text.c_str() + start, len, std::max(maxWidth, 0), &fit, nullptr, nullptr);
      if (fit >= len) {
        lines.push_back({start, len});
        break;
      }
      // The search runs back from the last character that fits. If 6 characters of "one two three"
      // fit, the space at index 3 gives cut = 4: the line is "one " and the next one starts at
      // "two".
      Integer cut = -1;
      for (Integer i = start + fit; i > start; --i)
        if (text[i - 1] == u' ') {
          cut = i;
          break;
        }
      // A word wider than the cell is cut where it stops fitting. At least one character is taken,
      // otherwise a width of 0 would repeat this loop forever.
      if (cut < 0) cut = start + std::max(fit, 1);
      lines.push_back({start, cut - start});
      start = cut;
    }
    if (end >= n) break;
    pos = end + ((text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n') ? 2 : 1);
    // A break at the very end of the text adds no empty line after it.
    if (pos == n) break;
  }
  return lines;
}

Integer TextExtentOf(HDC dc, const String& text, Integer start, Integer length) {
  TSize size;
  // Zero and negative lengths are expected: a search hit that starts on the line break itself lies
  // past the end of its line.
  if (length <= 0) return 0;
  GetTextExtentPoint32(dc, text.c_str() + start, length, &size);
  return size.cx;
}

// The first character alone decides, by its Unicode block. A text that opens with a digit or a
// space counts as left-to-right whatever follows.
bool ReadsRightToLeft(const String& text) {
  if (text.empty()) return false;
  const Char c = text[0];
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

}  // namespace

// ---- Colours ----

TColor MixColorsEh(TColor colorA, TColor colorB, double weight) {
  // The weight runs from 0 for colorA to 255 for colorB. The step is truncated towards zero: from
  // 100 to 200 at weight 128 it is 50.2, so 50, giving 150. Weights outside the range overshoot
  // and are held by the clamp.
  const TColorRef a = ColorToRGB(colorA), b = ColorToRGB(colorB);
  auto mix = [weight](Byte x, Byte y) {
    return ClampChannel(x + std::trunc((static_cast<double>(y) - x) / 255.0 * weight));
  };
  return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)),
             mix(GetBValue(a), GetBValue(b)));
}

// Unlike MixColorsEh this rounds the result: from 10 to 13 at 60 percent is 11.8, which becomes
// 12.
TColor MixColorsPercentEh(TColor colorA, TColor colorB, Integer percent) {
  const TColorRef a = ColorToRGB(colorA), b = ColorToRGB(colorB);
  auto mix = [percent](Byte x, Byte y) {
    return ClampChannel(static_cast<double>(Round(x + percent * (static_cast<double>(y) - x) / 100.0)));
  };
  return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)),
             mix(GetBValue(a), GetBValue(b)));
}

Integer ColorLuminanceEh(TColor color) {
  const TColorRef c = ColorToRGB(color);
  // The weights add up to 256, so a grey keeps its value and white stays 255, which lets
  // GrayColorEh narrow the result to a Byte without loss. Pure green gives 150 * 255 / 256 = 149.
  return (77 * GetRValue(c) + 150 * GetGValue(c) + 29 * GetBValue(c)) / 256;
}

TColor GrayColorEh(TColor color) {
  const Byte l = static_cast<Byte>(ColorLuminanceEh(color));
  return RGB(l, l, l);
}

TColor DarkerColorEh(TColor colorA, TColor colorB) {
  // On equal luminance colorA wins. The colour is returned as passed in, not resolved to RGB.
  return ColorLuminanceEh(colorB) < ColorLuminanceEh(colorA) ? colorB : colorA;
}

TColor ColorWithLightnessEh(TColor color, Integer lightness) {
  Word h, l, s;
  ColorRGBToHLS(ColorToRGB(color) & 0xFFFFFF, h, l, s);
  // Lightness is on a scale of 0 to 256, where 128 is half of HLSMAX. Multiplying before dividing
  // keeps the integer division from losing the value.
  const Integer newL = std::clamp(lightness, 0, 256) * HLSMAX / 256;
  return ColorHLSToRGB(h, static_cast<Word>(newL), s);
}

namespace {

// The channels are converted from sRGB to linear light before they are weighted, so the result
// runs from 0 for black to 1 for white. ColorLuminanceEh skips that step, and the two scales must
// not be mixed.
double RelativeLuminance(TColor color) {
  const TColorRef c = ColorToRGB(color);
  const auto channel = [](Byte v) {
    const double x = v / 255.0;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) + 0.0722 * channel(GetBValue(c));
}

double WorstContrast(TColor color, const std::vector<TColor>& backgrounds) {
  // 21 is the highest ratio there is, black against white: 1.05 / 0.05. An empty list therefore
  // counts as perfect contrast, and ReadableTextColorEh then keeps its colour for any ratio up to
  // 21.
  double worst = 21;
  for (TColor b : backgrounds) worst = std::min(worst, ColorContrastRatioEh(color, b));
  return worst;
}

}  // namespace

double ColorContrastRatioEh(TColor colorA, TColor colorB) {
  const double a = RelativeLuminance(colorA), b = RelativeLuminance(colorB);
  // Taking the larger luminance on top makes the order of the arguments irrelevant; equal colours
  // give 1.
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

TColor ReadableTextColorEh(TColor color, const std::vector<TColor>& backgrounds, double minRatio) {
  const TColor rgb = static_cast<TColor>(ColorToRGB(color) & 0xFFFFFF);
  if (WorstContrast(rgb, backgrounds) >= minRatio) return rgb;
  // Towards whichever end reads better on these backgrounds.
  const bool lighter = WorstContrast(clWhite, backgrounds) >= WorstContrast(clBlack, backgrounds);
  Word h, l, s;
  ColorRGBToHLS(static_cast<TColorRef>(rgb), h, l, s);
  // The walk starts at the colour's own lightness and moves one unit at a time, so the first match
  // is the nearest in that direction, with hue and saturation kept. The counter is a signed
  // Integer because a Word would wrap at 0 and never end the downward walk.
  for (Integer step = l; lighter ? step <= HLSMAX : step >= 0; step += lighter ? 1 : -1) {
    const auto candidate = static_cast<TColor>(ColorHLSToRGB(h, static_cast<Word>(step), s));
    if (WorstContrast(candidate, backgrounds) >= minRatio) return candidate;
  }
  // Reached when no lightness meets minRatio; the better end is returned although it falls short
  // as well.
  return lighter ? clWhite : clBlack;
}

// ---- Clip helpers ----

HRGN SelectClipRectEh(TCanvas* canvas, const TRect& rect) {
  HDC dc = canvas->GetHandle();
  HRGN saved = CreateRectRgn(0, 0, 0, 0);
  // Only a result of 1 means that the context had a clip region. Otherwise null is returned, which
  // RestoreClipRgnEh takes as "no clip".
  if (GetClipRgn(dc, saved) != 1) {
    DeleteObject(saved);
    saved = nullptr;
  }
  // Intersecting can only narrow the clip, so a region set by the caller stays in force.
  IntersectClipRect(dc, rect.Left, rect.Top, rect.Right, rect.Bottom);
  return saved;
}

// Takes ownership of the region, so each SelectClipRectEh needs exactly one call here. A null
// region removes the clip. Deleting afterwards is allowed because SelectClipRgn works with a copy.
void RestoreClipRgnEh(TCanvas* canvas, HRGN savedRgn) {
  SelectClipRgn(canvas->GetHandle(), savedRgn);
  if (savedRgn) DeleteObject(savedRgn);
}

// ---- Cell text ----

void DrawCellTextEh(TCanvas* canvas, const TRect& rect, bool fillRect, Integer dx, Integer dy,
                    const String& text, TAlignment alignment, TTextLayout layout, bool wordWrap,
                    bool endEllipsis, Integer leftMarg, Integer rightMarg, bool rightToLeft,
                    bool singleLine) {
  // The scratch copy covers the whole rectangle, background included, so fillRect is not consulted
  // on this path.
  if (IsDitheredColor(canvas, canvas->GetBrush()->GetColor())) {
    PaintThroughScratch(canvas, rect, [&](TCanvas* sc, const TRect& work) {
      LayoutCellText(sc, work, dx, dy, text, alignment, layout, wordWrap, endEllipsis, leftMarg, rightMarg,
                     rightToLeft, singleLine);
    });
    return;
  }
  // Any wish the fast path cannot meet leads to the full layout: wrapping, ellipsis, margins,
  // several lines or very long text.
  const bool fullLayout =
      wordWrap || endEllipsis || leftMarg != 0 || rightMarg != 0 || text.size() > 32768 || !singleLine;
  if (fullLayout) {
    if (fillRect) canvas->FillRect(rect);
    // The background is already settled at this point. The clear brush makes SyncTextColors choose
    // transparent mode, so the glyphs get no boxes behind them.
    WithBrushClearUnless(canvas, false, [&] {
      LayoutCellText(canvas, rect, dx, dy, text, alignment, layout, wordWrap, endEllipsis, leftMarg,
                     rightMarg, rightToLeft, singleLine);
    });
    return;
  }

  // The fast single-line path; left-aligned text needs no measuring of its width.
  Integer w = alignment == taLeftJustify ? 0 : canvas->TextWidth(text);
  const TFontStyles style = canvas->GetFont()->GetStyle();
  // For bold and italic fonts the width from DrawText replaces the one from TextWidth. It matters
  // only where the position depends on the width, hence not for left alignment.
  if (alignment != taLeftJustify && (style.Contains(fsBold) || style.Contains(fsItalic))) {
    TRect calc(0, 0, 0, 0);
    DrawText(canvas->GetHandle(), text.c_str(), static_cast<Integer>(text.size()), &calc,
             DT_CALCRECT | DT_NOPREFIX);
    w = calc.Width();
  }
  // With right 100, w 30 and dx 2, right-aligned text starts at 67. Centred between 10 and 110 it
  // starts at 10 + 50 - 15 = 45. Centring ignores dx.
  Integer x;
  if (alignment == taLeftJustify)
    x = rect.Left + dx;
  else if (alignment == taRightJustify)
    x = rect.Right - w - dx - 1;
  else
    x = rect.Left < rect.Right ? rect.Left + ((rect.Right - rect.Left) >> 1) - (w >> 1) : 0;
  Integer y = rect.Top + dy;
  // A single line is as high as the font's cell, whatever its characters.
  TEXTMETRICW tm;
  GetTextMetrics(canvas->GetHandle(), &tm);
  const Integer th = tm.tmHeight;
  // Centre and bottom apply only when the line fits with room to spare. Otherwise y stays at the
  // top, so a low cell cuts the bottom of the text and not its head.
  if (th < rect.Bottom - rect.Top - dy) {
    if (layout == tlCenter)
      y = (rect.Top + rect.Bottom - th) / 2;
    else if (layout == tlBottom)
      y = rect.Bottom - th - dy;
  }
  // TextRect learns about fillRect only through the brush style.
  WithBrushClearUnless(canvas, fillRect, [&] { canvas->TextRect(rect, x, y, text); });
}

void DrawVerticalCellTextEh(TCanvas* canvas, const TRect& rect, bool fillRect, Integer dx, Integer dy,
                            const String& text, TAlignment alignment, TTextLayout layout, bool wordWrap,
                            bool endEllipsis) {
  HDC dc = canvas->GetHandle();
  const Integer saved = SaveDC(dc);
  // RestoreDC swaps the selected pen, brush and font without the canvas knowing; Refresh makes the
  // canvas select its own again.
  auto restore = MakeScopeExit([&] {
    RestoreDC(dc, saved);
    canvas->Refresh();
  });
  XFORM rotate;
  rotate.eM11 = 0;
  rotate.eM12 = -1;
  rotate.eM21 = 1;
  rotate.eM22 = 0;
  // SetWorldTransform works only in advanced graphics mode. A context that is already transformed
  // keeps its transform: the left multiplication applies the rotation first and the existing
  // transform after it.
  if (HasIdentityTransform(dc)) {
    SetGraphicsMode(dc, GM_ADVANCED);
    SetWorldTransform(dc, &rotate);
  } else {
    ModifyWorldTransform(dc, &rotate, MWT_LEFTMULTIPLY);
  }
  // The rotation takes (x, y) to (y, -x), so text that runs right goes up the screen. The
  // rectangle is turned the opposite way beforehand: (10, 20, 40, 100) becomes (-100, 10, -20,
  // 40). Alignment then acts along the cell's height and layout across its width.
  const TRect turned(-rect.Top - rect.Height(), rect.Left, -rect.Top, rect.Left + rect.Width());
  // Passing singleLine as false selects the full layout even without wrapping or ellipsis.
  DrawCellTextEh(canvas, turned, fillRect, dx, dy, text, alignment, layout, wordWrap, endEllipsis, 0, 0,
                 false, false);
}

void DrawTextAlignedEh(TCanvas* canvas, const TRect& rect, Integer dx, Integer dy, const String& text,
                       TAlignment alignment) {
  if (IsDitheredColor(canvas, canvas->GetBrush()->GetColor())) {
    PaintThroughScratch(canvas, rect, [&](TCanvas* sc, const TRect& work) {
      TRect r(dx, dy, work.Right - 1, work.Bottom - 1);
      SyncTextColors(sc);
      // SyncTextColors has just chosen opaque mode because the scratch brush is solid, so
      // transparent mode has to be set after it.
      SetBkMode(sc->GetHandle(), TRANSPARENT);
      DrawText(sc->GetHandle(), text.c_str(), static_cast<Integer>(text.size()), &r,
               DT_NOPREFIX | DT_EXPANDTABS | DT_WORDBREAK | AlignmentFlags(alignment));
    });
    return;
  }
  const Integer w = canvas->TextWidth(text);
  // Only left alignment uses dx; right alignment keeps a fixed gap of 3 pixels.
  Integer x;
  if (alignment == taLeftJustify)
    x = rect.Left + dx;
  else if (alignment == taRightJustify)
    x = rect.Right - w - 3;
  else
    x = rect.Left + (rect.Width() >> 1) - (w >> 1);
  // Must precede SyncTextColors: with a clear brush that would leave the old background colour,
  // and ETO_OPAQUE fills the rectangle with it. The brush remains solid after the call.
  canvas->GetBrush()->SetStyle(bsSolid);
  HDC dc = canvas->GetHandle();
  SyncTextColors(canvas);
  ExtTextOut(dc, x, rect.Top + dy, ETO_CLIPPED | ETO_OPAQUE, &rect, text.c_str(),
             static_cast<UINT>(text.size()), nullptr);
}

String MinimizeText(const String& text, TCanvas* canvas, Integer maxWidth) {
  String result = text;
  const Integer n = static_cast<Integer>(text.size());
  // Each round drops one more character and measures again. Ten characters are first tried as
  // eight plus the dots. The last round leaves only "...", which is returned even if it is wider
  // than maxWidth. Text that fits comes back unchanged.
  for (Integer i = 1; canvas->TextWidth(result) > maxWidth && i <= n; ++i)
    result = text.substr(0, static_cast<size_t>(std::max(0, n - i - 1))) + u"...";
  return result;
}

// ---- Images ----

void DrawImageInRectEh(TCustomImageList* images, TBitmap* bitmap, TCanvas* canvas, const TRect& rect,
                       Integer imageIndex, Integer dx, Integer dy, TAlignment alignment,
                       const TRect& clipRect, double zoom, bool enabled) {
  if (!images && !bitmap) return;
  TRect common;
  // The overlap only decides whether to draw at all; the clipping further down is to rect.
  if (!IntersectRect(&common, rect, clipRect)) return;

  // A zoomed picture is always centred: dx, dy, alignment and enabled have no effect here. An
  // image list has to hand its picture over as a bitmap first, because StretchDraw needs one.
  if (zoom != 1.0) {
    std::unique_ptr<TBitmap> fromList;
    TBitmap* source = bitmap;
    if (images) {
      fromList = std::make_unique<TBitmap>();
      images->GetBitmap(imageIndex, fromList.get());
      source = fromList.get();
    }
    // Sizes are cut to whole pixels: 16 at zoom 1.3 is 20.8, so 20.
    const Integer w = static_cast<Integer>(std::trunc(source->GetWidth() * zoom));
    const Integer h = static_cast<Integer>(std::trunc(source->GetHeight() * zoom));
    const Integer x = (rect.Left + rect.Right - w) / 2, y = (rect.Top + rect.Bottom - h) / 2;
    const TRect dest(x, y, x + w, y + h);
    const bool clip = !(dest.Left >= rect.Left && dest.Top >= rect.Top && dest.Right <= rect.Right &&
                        dest.Bottom <= rect.Bottom);
    HRGN saved = clip ? SelectClipRectEh(canvas, rect) : nullptr;
    auto restore = MakeScopeExit([&] {
      if (clip) RestoreClipRgnEh(canvas, saved);
    });
    canvas->StretchDraw(dest, source);
    return;
  }

  // If both sources are given, the image list wins.
  const Integer w = images ? images->GetWidth() : bitmap->GetWidth();
  const Integer h = images ? images->GetHeight() : bitmap->GetHeight();
  Integer x;
  if (alignment == taLeftJustify)
    x = dx + rect.Left;
  else if (alignment == taRightJustify)
    x = rect.Right - w;
  else
    x = (rect.Left + rect.Right - w) / 2;
  // dy shifts the picture from the vertical centre, for every alignment: in a rectangle from 0 to
  // 20, a height of 16 and dy 1 give 3. dx counts for left alignment only.
  const Integer y = dy + (rect.Top + rect.Bottom - h) / 2;
  // A clip region is set up only when the picture really sticks out of the cell.
  const bool clip = !(x >= rect.Left && y >= rect.Top && x + w <= rect.Right && y + h <= rect.Bottom);
  HRGN saved = clip ? SelectClipRectEh(canvas, rect) : nullptr;
  auto restore = MakeScopeExit([&] {
    if (clip) RestoreClipRgnEh(canvas, saved);
  });
  if (images)
    images->Draw(canvas, x, y, imageIndex, enabled);
  else
    canvas->Draw(x, y, bitmap);
}

void DrawCenteredImageEh(TCanvas* canvas, const TRect& rect, TCustomImageList* images, Integer imageIndex,
                         bool selected) {
  // An index outside the list draws nothing, so callers may pass -1 for "no image".
  if (!images || imageIndex < 0 || imageIndex >= images->GetCount()) return;
  const Integer x = (rect.Left + rect.Right - images->GetWidth()) / 2;
  const Integer y = (rect.Top + rect.Bottom - images->GetHeight()) / 2;
  // Comparing sizes is enough because the image is centred: it sticks out only if it is larger
  // than the rectangle.
  const bool clip = images->GetWidth() > rect.Width() || images->GetHeight() > rect.Height();
  HRGN saved = clip ? SelectClipRectEh(canvas, rect) : nullptr;
  auto restore = MakeScopeExit([&] {
    if (clip) RestoreClipRgnEh(canvas, saved);
  });
  images->Draw(canvas, x, y, imageIndex, selected ? dsSelected : dsNormal, images->GetImageType(), true);
}

void DrawCenteredImageOnDCEh(HDC dc, const TRect& rect, TCustomImageList* images, Integer imageIndex,
                             bool selected) {
  TCanvas canvas;
  canvas.SetHandle(dc);
  // The context belongs to the caller. It is detached before the temporary canvas is destroyed,
  // which happens after this guard has run.
  auto release = MakeScopeExit([&] { canvas.SetHandle(nullptr); });
  DrawCenteredImageEh(&canvas, rect, images, imageIndex, selected);
}

// ---- Search hits and wrapped text ----

void MeasureWrappedTextEh(TCanvas* canvas, Integer maxWidth, const String& text, TSize& size, bool wordWrap) {
  size = TSize{0, 0};
  // Empty text measures 0 by 0, although BreakTextLines would report one empty line for it.
  if (text.empty()) return;
  HDC dc = canvas->GetHandle();
  const auto lines = BreakTextLines(dc, text, maxWidth, wordWrap);
  for (const TTextLineEh& line : lines)
    size.cx = std::max(size.cx, TextExtentOf(dc, text, line.Start, line.Length));
  // Every line counts with the same height, taken from "Wg", so three lines of 15 give 45.
  // DrawHighlightedTextEh spaces its lines the same way.
  size.cy = static_cast<Integer>(lines.size()) * canvas->TextHeight(u"Wg");
}

void DrawHighlightedTextEh(TCanvas* canvas, const TRect& rect, Integer leftMargin, Integer topOffset,
                           const String& text, TAlignment alignment, bool vCenter, bool wordWrap,
                           const String& searchText, bool caseInsensitive, bool wholeWords,
                           bool beginsWithOnly, TColor highlightColor, Integer& outsideCount) {
  // Reset first, so a search without hits reports 0.
  outsideCount = 0;
  std::vector<Integer> hits;
  if (searchText.empty() ||
      !FindAllSubstringsEh(text, searchText, hits, caseInsensitive, wholeWords, beginsWithOnly) ||
      hits.empty())
    return;

  HDC dc = canvas->GetHandle();
  // The line breaks are worked out anew here, so the marks cover the right words only if the cell
  // text was wrapped at the same width with the same font.
  const auto lines = BreakTextLines(dc, text, rect.Width() - leftMargin, wordWrap);
  const Integer lineHeight = canvas->TextHeight(u"Wg");
  Integer top = topOffset;
  // Centring replaces topOffset instead of adding to it.
  if (vCenter) {
    TRect calc(0, 0, rect.Width(), 0);
    DrawText(dc, text.c_str(), static_cast<Integer>(text.size()), &calc,
             DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    top = rect.Height() / 2 - calc.Height() / 2;
  }
  const bool rtl = ReadsRightToLeft(text);

  const TColor brushColor = canvas->GetBrush()->GetColor();
  const TBrushStyle brushStyle = canvas->GetBrush()->GetStyle();
  const TColor fontColor = canvas->GetFont()->GetColor();
  auto restore = MakeScopeExit([&] {
    canvas->GetBrush()->SetColor(brushColor);
    canvas->GetBrush()->SetStyle(brushStyle);
    canvas->GetFont()->SetColor(fontColor);
  });
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(highlightColor);
  // The window text of a dark style is light: on a light mark it would vanish.
  canvas->GetFont()->SetColor(ReadableTextColorEh(StyleServices()->GetSystemColor(clWindowText),
                                                  {StyleServices()->GetSystemColor(highlightColor)}, 4.5));

  const Integer len = static_cast<Integer>(searchText.size());
  for (Integer hitPos : hits) {
    const Integer start = hitPos;  // 0-based positions
    // Lines are sorted by their start, so the hit belongs to the last line that starts at or
    // before it.
    size_t li = 0;
    while (li + 1 < lines.size() && start >= lines[li + 1].Start) ++li;
    const TTextLineEh& line = lines[li];
    const Integer lineWidth = TextExtentOf(dc, text, line.Start, line.Length);
    Integer spanX = TextExtentOf(dc, text, line.Start, start - line.Start);
    // A hit that runs over the end of its line is marked only up to there: at position 2 of a line
    // of length 4, a search text of 5 characters marks 2.
    const Integer inLine = std::min(len, line.Start + line.Length - start);
    const Integer spanW = TextExtentOf(dc, text, start, inLine);
    // In right-to-left text the distance counts from the right edge of the line: width 100, offset
    // 20 and span 30 put the mark at 50.
    if (rtl) spanX = lineWidth - spanX - spanW;
    Integer lineX;
    if (alignment == taLeftJustify)
      lineX = leftMargin;
    else if (alignment == taRightJustify)
      lineX = rect.Width() - lineWidth - leftMargin - 1;
    else
      lineX = rect.Width() / 2 - lineWidth / 2;
    const Integer x = rect.Left + lineX + spanX;
    const Integer y = rect.Top + top + static_cast<Integer>(li) * lineHeight;
    // A right-justified line cut off at the left hides its first hits there, as a left-justified one
    // hides its last at the right.
    if (x >= rect.Right || x + spanW <= rect.Left || y >= rect.Bottom) {
      ++outsideCount;
      continue;
    }
    const TRect span(x, y, x + spanW, y + lineHeight);
    // Only the characters of the hit are redrawn, on the highlight colour; the rest of the text
    // must already be on the canvas.
    canvas->TextRect(span, x, y, text.substr(static_cast<size_t>(start), static_cast<size_t>(inLine)));
  }
}

// ---- Progress bar and gradient ----

void DrawProgressBarEh(TCanvas* canvas, const TRect& rect, TColor barColor, double value, double minValue,
                       double maxValue, TColor frameColor, TColor backColor,
                       const TProgressBarParamsEh* params) {
  const TProgressBarParamsEh defaults;
  const TProgressBarParamsEh& p = params ? *params : defaults;
  // clDefault stands for the brush colour the caller has set, so it is read before the brush
  // changes. clNone leaves the background as it is.
  if (backColor == clDefault) backColor = canvas->GetBrush()->GetColor();
  if (backColor != clNone) {
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(StyleServices()->GetSystemColor(backColor));
    canvas->FillRect(rect);
  }

  // The fraction runs from minValue to maxValue; an empty range is full once the value reaches it.
  const double range = maxValue - minValue;
  double fraction;
  if (range > 0)
    fraction = (value - minValue) / range;
  else
    fraction = value >= maxValue ? 1.0 : 0.0;
  // Only the bar is limited to 0 to 1. The percent text below uses the unlimited fraction and can
  // read 120%.
  const double shown = std::clamp(fraction, 0.0, 1.0);
  const Integer indent = p.Indent;
  // With a width of 104 and an indent of 1, a quarter gives 25 pixels out of 100.
  const Integer barWidth =
      shown > 0 ? static_cast<Integer>(std::trunc(shown * (rect.Width() - 4 * indent))) : 0;
  TRect bar(rect.Left + indent, rect.Top + indent, rect.Right - indent, rect.Bottom - indent);
  // From 100 percent on, the bar keeps its full inner width instead of the computed one.
  if (fraction < 1.0 && rect.Left + indent + barWidth < rect.Right) bar.Right = rect.Left + indent + barWidth;
  TRect full = bar;
  full.Right = rect.Right - indent;

  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(barColor);
  canvas->GetPen()->SetStyle(psSolid);
  canvas->GetPen()->SetColor(StyleServices()->GetSystemColor(frameColor));
  if (p.FrameFigureType == pbfftRectangle) {
    // With pbfstVal the frame encloses just the filled part; otherwise it goes round the whole
    // range.
    if (p.FrameSizeType == pbfstVal) {
      canvas->Rectangle(bar);
    } else {
      canvas->FillRect(bar);
      // The frame is drawn over the bar, so the brush must be clear or it would paint the bar
      // over.
      canvas->GetBrush()->SetStyle(bsClear);
      canvas->Rectangle(full);
    }
  } else if (p.FrameSizeType == pbfstVal) {
    canvas->RoundRect(bar.Left, bar.Top, bar.Right, bar.Bottom, 10, 5);
  } else {
    // RoundRect draws an outline too. The pen borrows the bar colour so that the bar shows no
    // edge, then takes the frame colour back.
    const TColor frame = canvas->GetPen()->GetColor();
    canvas->GetPen()->SetColor(barColor);
    canvas->RoundRect(bar.Left, bar.Top, bar.Right, bar.Bottom, 5, 5);
    canvas->GetPen()->SetColor(frame);
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->RoundRect(full.Left, full.Top, full.Right, full.Bottom, 5, 5);
  }

  if (!p.ShowText) return;
  // RoundTo expects a power of ten, so two decimal places are passed as -2.
  const Integer decimals = -static_cast<Integer>(p.TextDecimalPlaces);
  const String text = p.TextType == pbttAsPercent ? FloatToStr(RoundTo(fraction * 100, decimals)) + u"%"
                                                  : FloatToStr(RoundTo(value, decimals));
  if (text.empty()) return;
  // Without params the caller's font is used. Font, brush and pen are not put back on return.
  if (params) {
    if (!p.FontName.empty()) canvas->GetFont()->SetName(p.FontName);
    canvas->GetFont()->SetColor(p.FontColor);
    canvas->GetFont()->SetSize(p.FontSize);
    canvas->GetFont()->SetStyle(p.FontStyle);
  }
  canvas->GetBrush()->SetStyle(bsClear);
  TSize size = canvas->TextExtent(text);
  // The font shrinks by a single size, and only when the caller gave no params and the frame
  // differs in colour from the bar.
  if (!params && size.cy >= rect.Height() && frameColor != barColor) {
    canvas->GetFont()->SetSize(canvas->GetFont()->GetSize() - 1);
    size = canvas->TextExtent(text);
  }
  Integer x;
  if (p.TextAlignment == taLeftJustify)
    x = rect.Left + indent + 3;
  else if (p.TextAlignment == taRightJustify)
    x = rect.Right - size.cx - indent - 3;
  else
    x = rect.Left + (rect.Width() >> 1) - size.cx / 2;
  // Text wider than the bar starts at the left edge and loses its end, not its beginning.
  x = std::max(x, rect.Left + 1);
  const Integer y = rect.Top + (rect.Height() >> 1) - size.cy / 2;
  canvas->TextRect(rect, x, y, text);
}

void FillVertGradientRectEh(TCanvas* canvas, const TRect& rect, TColor topColor, TColor bottomColor) {
  const Integer h = rect.Height();
  if (h <= 0 || rect.Width() <= 0) return;
  const TColorRef top = ColorToRGB(topColor), bottom = ColorToRGB(bottomColor);
  // A one-row rectangle takes the top colour: there is no step to divide by.
  const double steps = std::max(h - 1, 1);
  // Row 0 gets exactly the top colour and row h - 1 the bottom one: with 5 rows from 0 to 200, row
  // 1 is 0 + 200 / 4 = 50.
  auto channel = [steps](Byte a, Byte b, Integer i) {
    return ClampChannel(static_cast<double>(Round(a - i * (static_cast<double>(a) - b) / steps)));
  };
  TBrush* brush = canvas->GetBrush();
  const TColor brushColor = brush->GetColor();
  const TBrushStyle brushStyle = brush->GetStyle();
  auto restore = MakeScopeExit([&] {
    brush->SetColor(brushColor);
    brush->SetStyle(brushStyle);
  });
  for (Integer i = 0; i < h; ++i) {
    const TColor c =
        RGB(channel(GetRValue(top), GetRValue(bottom), i), channel(GetGValue(top), GetGValue(bottom), i),
            channel(GetBValue(top), GetBValue(bottom), i));
    if (rect.Width() == 1) {
      canvas->SetPixel(rect.Left, rect.Top + i, c);
    } else {
      brush->SetStyle(bsSolid);
      brush->SetColor(c);
      canvas->FillRect(TRect(rect.Left, rect.Top + i, rect.Right, rect.Top + i + 1));
    }
  }
}
