// The classic 3-D look: DrawEdge rings and DrawFrameControl buttons, scroll arrows, caption and menu
// glyphs in the system colours, and the system metrics of that look.
#include <algorithm>

#include "platform/graphics/private/DeviceContext.h"

namespace {

// Paints the 3-D look from small filled rectangles, with colours taken from GetSysColor on each
// call. DrawEdge turns edge and flag bits into up to two colour pairs, then Ring paints each pair
// and Shrink moves the rectangle inside it. DrawFrameControl uses DrawEdge for button faces and
// places an arrow, check mark, cross or other glyph in the interior that is left. Both work on a
// copy of the caller's rectangle and write it back only when a flag asks for it. GetSystemMetrics
// stands apart as a table of constants.
void Pixel(HDC dc, Integer x, Integer y, COLORREF c) { Fill(dc, TRect(x, y, x + 1, y + 1), c); }

struct RingColors {
  COLORREF topLeft, bottomRight;
};

// One ring of an edge: top and left in one colour, right and bottom (with the corners at the
// top right and bottom left) in the other.
void Ring(HDC dc, const TRect& r, RingColors c, UINT sides) {
  // For an empty box the right and bottom strips would still have a width of one and land outside
  // it.
  if (r.IsEmpty()) return;
  // Left and top stop one pixel short, so the shared corners fall to the other colour. In a box
  // from 0 to 10 the left strip covers rows 0 to 8 and the bottom strip all of row 9.
  if (sides & BF_LEFT) Fill(dc, TRect(r.Left, r.Top, r.Left + 1, r.Bottom - 1), c.topLeft);
  if (sides & BF_TOP) Fill(dc, TRect(r.Left, r.Top, r.Right - 1, r.Top + 1), c.topLeft);
  if (sides & BF_RIGHT) Fill(dc, TRect(r.Right - 1, r.Top, r.Right, r.Bottom), c.bottomRight);
  if (sides & BF_BOTTOM) Fill(dc, TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom), c.bottomRight);
}

// Steps in only on the sides that were drawn, so an omitted side keeps its position for the next
// ring and the fill. Nothing is clamped: a box one pixel wide with both sides drawn comes back
// with Right below Left.
TRect Shrink(const TRect& r, UINT sides) {
  TRect s = r;
  if (sides & BF_LEFT) ++s.Left;
  if (sides & BF_TOP) ++s.Top;
  if (sides & BF_RIGHT) --s.Right;
  if (sides & BF_BOTTOM) --s.Bottom;
  return s;
}

// Stacks one-pixel slices whose lengths are odd, which keeps the arrow symmetric about the centre
// with a one-pixel tip. A 16 by 16 box gives size 5 and slices of 1, 3, 5, 7 and 9 pixels.
void Triangle(HDC dc, const TRect& r, Integer direction, COLORREF color) {
  // direction: 0 up, 1 down, 2 left, 3 right; a solid arrow centred in the box.
  const Integer size = std::max(2, std::min(r.Width(), r.Height()) / 3);
  const Integer cx = r.Left + r.Width() / 2, cy = r.Top + r.Height() / 2;
  for (Integer i = 0; i < size; ++i) {
    const Integer half = i;
    switch (direction) {
      case 0:
        Fill(dc, TRect(cx - half, cy - size / 2 + i, cx + half + 1, cy - size / 2 + i + 1), color);
        break;
      // Pointing down or right needs the widest slice first, hence size - 1 - i: with size 5 the
      // rows run 9, 7, 5, 3, 1.
      case 1:
        Fill(dc,
             TRect(cx - (size - 1 - i), cy - size / 2 + i, cx + (size - 1 - i) + 1, cy - size / 2 + i + 1),
             color);
        break;
      // Sideways arrows use columns as slices, so i moves x and the half length spreads along y.
      case 2:
        Fill(dc, TRect(cx - size / 2 + i, cy - half, cx - size / 2 + i + 1, cy + half + 1), color);
        break;
      default:
        Fill(dc,
             TRect(cx - size / 2 + i, cy - (size - 1 - i), cx - size / 2 + i + 1, cy + (size - 1 - i) + 1),
             color);
    }
  }
}

// The mark is 7 by 7 pixels and is centred in the box, not scaled to it.
void CheckMark(HDC dc, const TRect& box, COLORREF color) {
  // Seven columns: down three, then up four, three pixels thick.
  const Integer x0 = box.Left + (box.Width() - 7) / 2, y0 = box.Top + (box.Height() - 7) / 2 + 2;
  for (Integer i = 0; i < 7; ++i) {
    // Column tops relative to y0 run 0, 1, 2, 1, 0, -1, -2. The mark therefore reaches two rows
    // above y0, which is why y0 carries the extra 2.
    const Integer y = i < 3 ? y0 + i : y0 + 4 - i;
    Fill(dc, TRect(x0 + i, y, x0 + i + 1, y + 3), color);
  }
}

void Cross(HDC dc, const TRect& box, COLORREF color) {
  // Leaves about three pixels of margin on each side but never goes below four rows. A 12 by 10
  // interior gives n = 4.
  const Integer n = std::max(4, std::min(box.Width(), box.Height()) - 6);
  const Integer x0 = box.Left + (box.Width() - n) / 2, y0 = box.Top + (box.Height() - n) / 2;
  for (Integer i = 0; i < n; ++i) {
    Fill(dc, TRect(x0 + i, y0 + i, x0 + i + 2, y0 + i + 1), color);
    // Both strokes are two pixels wide, so the cross spans n + 1 columns; this one starts at x0 +
    // n - 1 to mirror the first exactly.
    Fill(dc, TRect(x0 + n - 1 - i, y0 + i, x0 + n + 1 - i, y0 + i + 1), color);
  }
}

}  // namespace

bool DrawEdge(HDC dc, TRect* rect, UINT edge, UINT flags) {
  if (!dc || !rect) return false;
  const bool soft = flags & BF_SOFT, flat = flags & BF_FLAT, mono = flags & BF_MONO;
  const UINT sides = flags & BF_RECT;
  RingColors outer{0, 0}, inner{0, 0};
  // Kept apart from the colours because mono and flat replace the colours without changing which
  // rings exist.
  bool hasOuter = true, hasInner = true;
  // Raised is tested first and wins if both bits are set. BF_SOFT swaps the top-left shades
  // between the outer and inner ring and leaves the bottom-right ones alone.
  if (edge & BDR_RAISEDOUTER) {
    outer = {soft ? GetSysColor(COLOR_BTNHIGHLIGHT) : GetSysColor(COLOR_3DLIGHT),
             GetSysColor(COLOR_3DDKSHADOW)};
  } else if (edge & BDR_SUNKENOUTER) {
    outer = {soft ? GetSysColor(COLOR_3DDKSHADOW) : GetSysColor(COLOR_BTNSHADOW),
             GetSysColor(COLOR_BTNHIGHLIGHT)};
  } else {
    hasOuter = false;
  }
  if (edge & BDR_RAISEDINNER) {
    inner = {soft ? GetSysColor(COLOR_3DLIGHT) : GetSysColor(COLOR_BTNHIGHLIGHT),
             GetSysColor(COLOR_BTNSHADOW)};
  } else if (edge & BDR_SUNKENINNER) {
    inner = {soft ? GetSysColor(COLOR_BTNSHADOW) : GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT)};
  } else {
    hasInner = false;
  }
  // Mono takes precedence over flat. Each ring becomes a single colour, so raised and sunken look
  // the same from here on.
  if (mono) {
    outer = {GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME)};
    inner = {GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOW)};
  } else if (flat) {
    outer = {GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW)};
    inner = {GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNFACE)};
  }
  TRect r = *rect;
  if (flags & BF_DIAGONAL) {
    // A diagonal edge: one line in the outer colour from corner to corner.
    HPEN pen = CreatePen(PS_SOLID, 1, outer.bottomRight);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, r.Left, r.Bottom - 1, nullptr);
    // LineTo leaves out its end point, so the target lies one step past the corner. In a 10 by 10
    // box at the origin the line aims at (10, -1) and its last pixel is (9, 0).
    LineTo(dc, r.Right, r.Top - 1);
    // The old pen goes back first, since a GDI pen must not be deleted while it is selected into a
    // context.
    SelectObject(dc, old);
    DeleteObject(pen);
    return true;
  }
  if (hasOuter) {
    Ring(dc, r, outer, sides);
    r = Shrink(r, sides);
  }
  // With no outer ring, r has not moved yet and the inner ring sits on the border itself.
  if (hasInner) {
    Ring(dc, r, inner, sides);
    r = Shrink(r, sides);
  }
  // Fills what the rings left over, so it has to come after both Shrink steps or it would paint
  // over them.
  if (flags & BF_MIDDLE) Fill(dc, r, GetSysColor(mono ? COLOR_WINDOW : COLOR_BTNFACE));
  // Hands back the interior: EDGE_RAISED on all sides turns (0, 0, 16, 16) into (2, 2, 14, 14).
  if (flags & BF_ADJUST) *rect = r;
  return true;
}

// Answers false, with nothing painted, for a null argument or an unknown type. The caller's
// rectangle changes only for a push button with DFCS_ADJUSTRECT.
bool DrawFrameControl(HDC dc, TRect* rect, UINT type, UINT state) {
  if (!dc || !rect) return false;
  TRect r = *rect;
  const bool inactive = state & DFCS_INACTIVE, pushed = state & DFCS_PUSHED, checked = state & DFCS_CHECKED;
  const bool flat = state & DFCS_FLAT, mono = state & DFCS_MONO;
  const COLORREF glyph = GetSysColor(inactive ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
  // Shrinks the box passed in to the interior of the face, so glyphs drawn afterwards are centred
  // inside the edge. Checked looks the same as pushed. A pressed flat or mono button has one ring
  // instead of two, so its interior is two pixels larger each way.
  auto button = [&](TRect& box) {
    UINT extra = BF_MIDDLE | BF_ADJUST | BF_RECT;
    if (flat) extra |= BF_FLAT;
    if (mono) extra |= BF_MONO;
    if (pushed || checked) {
      if (flat || mono)
        DrawEdge(dc, &box, BDR_SUNKENOUTER, extra);
      else
        DrawEdge(dc, &box, EDGE_SUNKEN, extra);
    } else {
      DrawEdge(dc, &box, EDGE_RAISED, extra);
    }
  };
  switch (type) {
    case DFC_BUTTON: {
      // The low five bits name the kind; the mask keeps state bits such as DFCS_PUSHED out of the
      // comparisons.
      const UINT kind = state & 0x1F;
      if (kind == DFCS_BUTTONPUSH) {
        button(r);
        if (state & DFCS_ADJUSTRECT) *rect = r;
        return true;
      }
      // The indicator is at most 13 pixels square and shrinks with a smaller rectangle. It sits at
      // the left edge, centred vertically: in a height of 20 it starts 3 pixels down.
      const Integer size = std::min({13, r.Width(), r.Height()});
      TRect box = Bounds(r.Left, r.Top + (r.Height() - size) / 2, size, size);
      if (kind == DFCS_BUTTONRADIO || kind == DFCS_BUTTONRADIOIMAGE || kind == DFCS_BUTTONRADIOMASK) {
        HBRUSH face = CreateSolidBrush(GetSysColor(inactive || pushed ? COLOR_BTNFACE : COLOR_WINDOW));
        HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
        HGDIOBJ oldBrush = SelectObject(dc, face), oldPen = SelectObject(dc, shadow);
        Ellipse(dc, box.Left, box.Top, box.Right, box.Bottom);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(face);
        DeleteObject(shadow);
        if (checked) {
          const Integer c = box.Left + size / 2, m = box.Top + size / 2;
          // A 4 by 3 and a 2 by 5 rectangle overlap to make a dot with its corners cut off.
          Fill(dc, TRect(c - 2, m - 1, c + 2, m + 2), glyph);
          Fill(dc, TRect(c - 1, m - 2, c + 1, m + 3), glyph);
        }
        return true;
      }
      TRect inner = box;
      // BF_ADJUST leaves the interior in inner: 9 by 9 from a full 13 pixel box, or 11 by 11 when
      // flat with its single ring.
      DrawEdge(dc, &inner, flat ? BDR_SUNKENOUTER : EDGE_SUNKEN,
               BF_RECT | BF_ADJUST | (flat ? UINT(BF_FLAT) : 0u));
      // The third state shows only when checked is set as well; an unchecked three-state box is
      // painted like an ordinary empty one.
      const bool grey = (state & DFCS_BUTTON3STATE) && checked;
      Fill(dc, inner, GetSysColor(inactive || pushed || grey ? COLOR_BTNFACE : COLOR_WINDOW));
      if (checked) CheckMark(dc, inner, grey ? GetSysColor(COLOR_BTNSHADOW) : glyph);
      return true;
    }
    case DFC_SCROLL: {
      const UINT kind = state & 0x1F;
      if (kind == DFCS_SCROLLSIZEGRIP || kind == DFCS_SCROLLSIZEGRIPRIGHT) {
        Fill(dc, r, GetSysColor(COLOR_BTNFACE));
        // Three diagonal grooves, each a shadow line beside a highlight line.
        for (Integer i = 0; i < 3; ++i) {
          const Integer o = 3 + 4 * i;
          // Runs from the right edge, o rows up, down to the bottom edge, o columns left. The
          // height test already fails at k = 0 for a groove too tall for the box, so that groove
          // is left out whole; one too wide is cut at the left edge.
          for (Integer k = 0; k <= o && k < r.Width() && o - k < r.Height(); ++k) {
            Pixel(dc, r.Right - 1 - k, r.Bottom - 1 - o + k, GetSysColor(COLOR_BTNHIGHLIGHT));
            // The shadow lies one row below the highlight, so at k = o it would fall on r.Bottom,
            // outside the box.
            if (r.Bottom - o + k < r.Bottom)
              Pixel(dc, r.Right - 1 - k, r.Bottom - o + k, GetSysColor(COLOR_BTNSHADOW));
          }
        }
        return true;
      }
      button(r);
      // Indexed by kind: up, down, left, right, a filler for 4, and down for the combo box button.
      // Kind is unsigned, so the upper bound is the only check needed; larger kinds also get the
      // down arrow.
      static const Integer directions[] = {0, 1, 2, 3, 0, 1};
      const Integer dir = kind <= DFCS_SCROLLCOMBOBOX ? directions[kind] : 1;
      // Shifted after the face is painted, so only the glyph moves when the button is pressed.
      if (pushed) OffsetRect(&r, 1, 1);
      Triangle(dc, r, dir, glyph);
      return true;
    }
    case DFC_CAPTION: {
      button(r);
      if (pushed) OffsetRect(&r, 1, 1);
      switch (state & 0x1F) {
        case DFCS_CAPTIONCLOSE:
          Cross(dc, r, glyph);
          break;
        case DFCS_CAPTIONMIN:
          Fill(dc, TRect(r.Left + 3, r.Bottom - 4, r.Right - 5, r.Bottom - 2), glyph);
          break;
        case DFCS_CAPTIONMAX: {
          TRect box(r.Left + 2, r.Top + 1, r.Right - 2, r.Bottom - 2);
          HBRUSH b = CreateSolidBrush(glyph);
          FrameRect(dc, &box, b);
          // FrameRect takes the brush as an argument and never selects it, so it can be deleted
          // without restoring anything.
          DeleteObject(b);
          // FrameRect's border is one pixel thick; this second row thickens the top into a title
          // bar.
          Fill(dc, TRect(box.Left, box.Top + 1, box.Right, box.Top + 2), glyph);
          break;
        }
        case DFCS_CAPTIONRESTORE: {
          HBRUSH b = CreateSolidBrush(glyph);
          // Two outlines of equal size, the back one 2 pixels right of and 3 above the front one.
          // In a 12 by 10 interior each is 6 by 4.
          TRect back(r.Left + 4, r.Top + 1, r.Right - 2, r.Bottom - 5);
          TRect front(r.Left + 2, r.Top + 4, r.Right - 4, r.Bottom - 2);
          FrameRect(dc, &back, b);
          FrameRect(dc, &front, b);
          DeleteObject(b);
          break;
        }
        default:
          Triangle(dc, r, 1, glyph);
      }
      return true;
    }
    case DFC_MENU:
    // Menu glyphs get no face or background, so whatever the caller painted stays visible around
    // them.
    case DFC_POPUPMENU: {
      const COLORREF c = GetSysColor(inactive ? COLOR_GRAYTEXT : COLOR_MENUTEXT);
      switch (state & 0x1F) {
        case DFCS_MENUARROW:
          Triangle(dc, r, 3, c);
          break;
        // This arrow points left, direction 2, in contrast to DFCS_MENUARROW.
        case DFCS_MENUARROWRIGHT:
          Triangle(dc, r, 2, c);
          break;
        case DFCS_MENUCHECK:
          CheckMark(dc, r, c);
          break;
        case DFCS_MENUBULLET: {
          const Integer cx = r.Left + r.Width() / 2, cy = r.Top + r.Height() / 2;
          Fill(dc, TRect(cx - 2, cy - 1, cx + 2, cy + 2), c);
          Fill(dc, TRect(cx - 1, cy - 2, cx + 1, cy + 3), c);
          break;
        }
        default:
          break;
      }
      return true;
    }
    default:
      return false;
  }
}

// Answers fixed values and asks no real display. An unknown index gives 0, which a caller can't
// tell from a real metric of zero.
Integer GetSystemMetrics(Integer index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN:
      return 1920;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
      return 1080;
    case SM_CYFULLSCREEN:
      // Comes to 1021. The 1080 repeats the SM_CYSCREEN value, so a change to one has to be made
      // in both.
      return 1080 - 19 - 40;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
      return 16;
    case SM_CYCAPTION:
      return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXFOCUSBORDER:
    case SM_CYFOCUSBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 4;
    // Equals the two rings DrawEdge paints per side for EDGE_RAISED and EDGE_SUNKEN; layout that
    // reserves this much relies on the two agreeing.
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CYMENU:
      return 19;
    case SM_CXSIZE:
    case SM_CYSIZE:
    case SM_CXMENUSIZE:
    case SM_CYMENUSIZE:
      return 18;
    case SM_CYSMCAPTION:
      return 15;
    case SM_CXSMSIZE:
      return 12;
    case SM_CYSMSIZE:
      return 14;
    case SM_CXMIN:
    case SM_CXMINTRACK:
      return 112;
    case SM_CYMIN:
    case SM_CYMINTRACK:
      return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
      return 4;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING:
      return 75;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
      return 13;
    case SM_CMONITORS:
      return 1;
    default:
      return 0;
  }
}
