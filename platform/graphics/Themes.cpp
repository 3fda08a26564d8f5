// Theme services: the classic painter over DrawEdge/DrawFrameControl, the themed painter over the
// platform's QStyle, element colours and sizes, and the raw theme calls mapped onto elements.
#include "platform/graphics/Themes.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/graphics/GraphicsApp.h"
#include "platform/graphics/private/DeviceContext.h"

namespace {

// Draws and measures user interface elements such as buttons, grid cells and headers in either of
// two looks. A request names an element and a part; the raw theme calls first turn their class,
// part and state numbers into that same pair. DrawElement then tries the themed painter, which
// hands the part to the current QStyle, and falls back to the classic painter when themes are off,
// the context has no painter or the style function declines the part. Colours, sizes and content
// rectangles come from fixed rules keyed on the same pair, so a change to a part's look may need
// its colour rule changed too. The flag below is the one piece of state that can change: it is
// atomic and is read afresh for each element drawn.
std::atomic<bool> ThemesOn{true};

// Pairs an element with the numeric value of its part. The last field stays 0, because hot,
// pressed and similar states are already folded into the part value.
TThemedElementDetails Details(TThemedElement e, Integer part) { return TThemedElementDetails{e, part, 0}; }

// Builds a triangle 7 pixels wide and 4 high from one-pixel rows around the centre of r. Pointing
// up, the rows are 1, 3, 5 and 7 pixels wide; pointing down, the same widths run in reverse. In a
// 16 by 16 rectangle at the origin the rows are 6 to 9, and the widest covers columns 5 to 11.
void SmallArrow(HDC dc, const TRect& r, bool up, COLORREF c) {
  const Integer cx = r.Left + r.Width() / 2, cy = r.Top + r.Height() / 2;
  for (Integer i = 0; i < 4; ++i) {
    const Integer half = up ? i : 3 - i;
    const TRect line(cx - half, cy - 2 + i, cx + half + 1, cy - 1 + i);
    Fill(dc, line, c);
  }
}

// ---- the classic painter ----

void ClassicButton(HDC dc, TThemedButton b, TRect r) {
  if (b >= tbPushButtonNormal && b <= tbPushButtonDefaulted) {
    UINT state = DFCS_BUTTONPUSH;
    if (b == tbPushButtonPressed) state |= DFCS_PUSHED;
    if (b == tbPushButtonDisabled) state |= DFCS_INACTIVE;
    // The default button gets a one-pixel frame first, and the button itself is then drawn one
    // pixel further in so that it does not cover the frame. r is a copy, so the caller's rectangle
    // keeps its size.
    if (b == tbPushButtonDefaulted) {
      HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME));
      FrameRect(dc, &r, frame);
      DeleteObject(frame);
      InflateRect(&r, -1, -1);
    }
    DrawFrameControl(dc, &r, DFC_BUTTON, state);
    return;
  }
  if (b >= tbRadioButtonUncheckedNormal && b <= tbRadioButtonCheckedDisabled) {
    // The radio parts are read as two runs of four, unchecked then checked, each in the order
    // normal, hot, pressed, disabled. Offset 6 is therefore checked (6 >= 4) and pressed (6 % 4 ==
    // 2). Hot has no classic picture and looks like normal.
    const Integer k = b - tbRadioButtonUncheckedNormal;
    UINT state = DFCS_BUTTONRADIO;
    if (k >= 4) state |= DFCS_CHECKED;
    if (k % 4 == 2) state |= DFCS_PUSHED;
    if (k % 4 == 3) state |= DFCS_INACTIVE;
    DrawFrameControl(dc, &r, DFC_BUTTON, state);
    return;
  }
  if (b >= tbCheckBoxUncheckedNormal && b <= tbCheckBoxMixedDisabled) {
    // Three runs of four here: unchecked, checked, mixed. A mixed part sets both the checked and
    // the three-state flag, since its offset passes both tests: offset 10 is mixed and pressed.
    const Integer k = b - tbCheckBoxUncheckedNormal;
    UINT state = DFCS_BUTTONCHECK;
    if (k >= 4) state |= DFCS_CHECKED;
    if (k >= 8) state |= DFCS_BUTTON3STATE;
    if (k % 4 == 2) state |= DFCS_PUSHED;
    if (k % 4 == 3) state |= DFCS_INACTIVE;
    DrawFrameControl(dc, &r, DFC_BUTTON, state);
  }
}

// Paints the background of a cell, without its text. Data cells are flat fills, gradient fixed
// cells get a gradient with a line at the bottom and right, and the remaining fixed cells get a
// face colour with an edge.
void ClassicGrid(HDC dc, TThemedGrid g, TRect r) {
  switch (g) {
    case tgCellNormal:
    case tgClassicCellNormal:
    case tgGradientCellNormal:
      Fill(dc, r, GetSysColor(COLOR_WINDOW));
      return;
    case tgCellSelected:
    case tgCellRowSelectedLeft:
    case tgCellRowSelectedCenter:
    case tgCellRowSelectedRight:
    case tgClassicCellSelected:
    case tgGradientCellSelected:
      Fill(dc, r, GetSysColor(COLOR_HIGHLIGHT));
      return;
    case tgGradientFixedCellNormal:
    case tgGradientFixedCellHot:
    case tgGradientFixedCellPressed: {
      const COLORREF face = GetSysColor(COLOR_BTNFACE);
      // The gradient ends in the plain face colour whatever the state, so the starting colour
      // alone shows it: darker than the face when pressed, lighter when hot, the highlight colour
      // otherwise.
      const COLORREF top = g == tgGradientFixedCellPressed ? ColorAdjustLuma(face, -100, true)
                           : g == tgGradientFixedCellHot   ? ColorAdjustLuma(face, 200, true)
                                                           : GetSysColor(COLOR_BTNHIGHLIGHT);
      GradientFillRect(dc, r, top, face, true);
      HBRUSH shadow = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
      // Rectangles exclude their right and bottom edges, so these two are the last pixel row and
      // the last pixel column of the cell. They go on after the gradient, which would otherwise
      // cover them.
      const TRect bottom(r.Left, r.Bottom - 1, r.Right, r.Bottom),
          right(r.Right - 1, r.Top, r.Right, r.Bottom);
      FillRect(dc, &bottom, shadow);
      FillRect(dc, &right, shadow);
      DeleteObject(shadow);
      return;
    }
    // Takes every part not named above, including a value outside the enumeration, which
    // RawToDetails can pass through for grids. Such a value is drawn as a normal fixed cell.
    default: {
      const bool pressed = g == tgFixedCellPressed || g == tgClassicFixedCellPressed;
      const bool hot = g == tgFixedCellHot || g == tgClassicFixedCellHot;
      Fill(dc, r, hot ? ColorAdjustLuma(GetSysColor(COLOR_BTNFACE), 150, true) : GetSysColor(COLOR_BTNFACE));
      DrawEdge(dc, &r, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    }
  }
}

void ClassicHeader(HDC dc, TThemedHeader h, TRect r) {
  if (h == thHeaderSortArrowSortedUp || h == thHeaderSortArrowSortedDown) {
    SmallArrow(dc, r, h == thHeaderSortArrowSortedUp, GetSysColor(COLOR_BTNSHADOW));
    return;
  }
  // Header sections come in threes: normal, hot, pressed. Offset 5 is the pressed state of the
  // second section, as 5 % 3 is 2. The sort arrows have to be dealt with before this, because they
  // do not follow that pattern.
  const Integer k = h - thHeaderItemNormal;
  const bool pressed = k >= 0 && k % 3 == 2, hot = k >= 0 && k % 3 == 1;
  Fill(dc, r, hot ? ColorAdjustLuma(GetSysColor(COLOR_BTNFACE), 150, true) : GetSysColor(COLOR_BTNFACE));
  if (pressed)
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_FLAT);
  else
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
}

// Draws just the edge, since a classic tool button is flat until it is hot, pressed or checked.
// The edge cases leave the switch with break rather than return so that a drop-down part still
// gets its arrow below.
void ClassicToolBar(HDC dc, TThemedToolBar t, TRect r) {
  switch (t) {
    case ttbButtonHot:
    case ttbSplitButtonHot:
    case ttbSplitButtonDropDownHot:
      DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
      break;
    case ttbButtonPressed:
    case ttbButtonChecked:
    case ttbButtonCheckedHot:
    case ttbSplitButtonPressed:
    case ttbSplitButtonChecked:
    case ttbSplitButtonCheckedHot:
    case ttbSplitButtonDropDownPressed:
      DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
      break;
    case ttbSeparatorNormal: {
      // An etched line is a dark pixel beside a light one, so the rectangle is two pixels wide
      // around the middle: for a separator from 0 to 8 it spans columns 3 and 4.
      TRect line(r.Left + r.Width() / 2 - 1, r.Top, r.Left + r.Width() / 2 + 1, r.Bottom);
      DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
      return;
    }
    default:
      break;
  }
  if (t >= ttbSplitButtonDropDownNormal && t <= ttbSplitButtonDropDownDisabled)
    SmallArrow(dc, r, false,
               GetSysColor(t == ttbSplitButtonDropDownDisabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
}

// Draws a 9 by 9 box in the centre of r, with a minus for an opened node and a plus for a closed
// one. The odd size gives the box a true middle pixel: the bar lies on row 4 and the upright in
// column 4, each 5 pixels long. In a rectangle smaller than 9 pixels the box sticks out.
void TreeGlyph(HDC dc, TRect r, bool opened) {
  const Integer size = 9, x = r.Left + (r.Width() - size) / 2, y = r.Top + (r.Height() - size) / 2;
  TRect box(x, y, x + size, y + size);
  Fill(dc, box, GetSysColor(COLOR_WINDOW));
  HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
  FrameRect(dc, &box, frame);
  DeleteObject(frame);
  Fill(dc, TRect(x + 2, y + 4, x + 7, y + 5), GetSysColor(COLOR_WINDOWTEXT));
  if (!opened) Fill(dc, TRect(x + 4, y + 2, x + 5, y + 7), GetSysColor(COLOR_WINDOWTEXT));
}

// The painter of last resort: its caller gets no result, so a part without a branch here, such as
// a normal list item, simply leaves the background as it was. r is a copy that the drawing
// functions may shrink.
void DrawClassic(HDC dc, const TThemedElementDetails& d, TRect r) {
  switch (d.Element) {
    case teButton:
      ClassicButton(dc, static_cast<TThemedButton>(d.Part), r);
      return;
    case teComboBox: {
      UINT state = DFCS_SCROLLCOMBOBOX;
      if (d.Part == tcDropDownButtonPressed) state |= DFCS_PUSHED | DFCS_FLAT;
      if (d.Part == tcDropDownButtonDisabled) state |= DFCS_INACTIVE;
      DrawFrameControl(dc, &r, DFC_SCROLL, state);
      return;
    }
    case teGrid:
      ClassicGrid(dc, static_cast<TThemedGrid>(d.Part), r);
      return;
    case teHeader:
      ClassicHeader(dc, static_cast<TThemedHeader>(d.Part), r);
      return;
    case teListView:
      if (d.Part == tlListItemSelected)
        Fill(dc, r, GetSysColor(COLOR_HIGHLIGHT));
      else if (d.Part == tlListItemSelectedNotFocus)
        Fill(dc, r, GetSysColor(COLOR_BTNFACE));
      else if (d.Part == tlListItemHot)
        Fill(dc, r, ColorAdjustLuma(GetSysColor(COLOR_HIGHLIGHT), 600, false));
      return;
    case teMenu:
      if (d.Part == tmPopupSeparator) {
        // As with the tool bar separator, the etched edge needs two pixels, here two rows around
        // the middle of the item.
        TRect line(r.Left, r.Top + r.Height() / 2 - 1, r.Right, r.Top + r.Height() / 2 + 1);
        DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
      } else if (d.Part == tmPopupItemHot) {
        Fill(dc, r, GetSysColor(COLOR_HIGHLIGHT));
      } else if (d.Part == tmPopupCheckNormal) {
        DrawFrameControl(dc, &r, DFC_MENU, DFCS_MENUCHECK);
      } else if (d.Part == tmPopupSubMenuNormal) {
        DrawFrameControl(dc, &r, DFC_MENU, DFCS_MENUARROW);
      } else {
        Fill(dc, r, GetSysColor(COLOR_MENU));
      }
      return;
    case teMonthCal:
      if (d.Part == tmcGridCellSelected) {
        Fill(dc, r, GetSysColor(COLOR_HIGHLIGHT));
      } else if (d.Part == tmcGridCellHot) {
        Fill(dc, r, ColorAdjustLuma(GetSysColor(COLOR_HIGHLIGHT), 600, false));
      } else if (d.Part == tmcGridCellToday) {
        HBRUSH red = CreateSolidBrush(RGB(192, 0, 0));
        FrameRect(dc, &r, red);
        DeleteObject(red);
      } else {
        Fill(dc, r, GetSysColor(COLOR_WINDOW));
      }
      return;
    case teSpin: {
      // A part outside the up run is taken as a down part, so the offset k is counted from the
      // start of its own run: 2 is pressed and 3 is disabled in both.
      const bool up = d.Part >= tsUpNormal && d.Part <= tsUpDisabled;
      const Integer k = up ? d.Part - tsUpNormal : d.Part - tsDownNormal;
      UINT state = up ? DFCS_SCROLLUP : DFCS_SCROLLDOWN;
      if (k == 2) state |= DFCS_PUSHED;
      if (k == 3) state |= DFCS_INACTIVE;
      DrawFrameControl(dc, &r, DFC_SCROLL, state);
      return;
    }
    case teStatus:
      if (d.Part == tsGripper)
        DrawFrameControl(dc, &r, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
      else
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
      return;
    case teToolBar:
      ClassicToolBar(dc, static_cast<TThemedToolBar>(d.Part), r);
      return;
    case teToolTip:
      if (d.Part == tttStandardNormal) {
        Fill(dc, r, GetSysColor(COLOR_INFOBK));
        HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_INFOTEXT));
        FrameRect(dc, &r, frame);
        DeleteObject(frame);
      } else if (d.Part >= tttCloseNormal) {
        DrawFrameControl(
            dc, &r, DFC_CAPTION,
            DFCS_CAPTIONCLOSE | DFCS_FLAT | (d.Part == tttClosePressed ? UINT(DFCS_PUSHED) : 0u));
      }
      return;
    case teTreeview:
      if (d.Part == ttGlyphClosed || d.Part == ttHotGlyphClosed)
        TreeGlyph(dc, r, false);
      else if (d.Part == ttGlyphOpened || d.Part == ttHotGlyphOpened)
        TreeGlyph(dc, r, true);
      else if (d.Part == ttItemSelected)
        Fill(dc, r, GetSysColor(COLOR_HIGHLIGHT));
      return;
    case teWindow:
      if (d.Part == twSmallCaptionActive || d.Part == twSmallCaptionInactive) {
        const bool active = d.Part == twSmallCaptionActive;
        GradientFillRect(dc, r, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION),
                         GetSysColor(active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION),
                         false);
      } else if (d.Part >= twSmallCloseButtonNormal) {
        // The captions are matched by name first, so this branch can take any later part value.
        // The state repeats every four values, which is why the remainder is used rather than the
        // offset itself.
        const Integer k = (d.Part - twSmallCloseButtonNormal) % 4;
        UINT state = DFCS_CAPTIONCLOSE;
        if (k == 2) state |= DFCS_PUSHED;
        if (k == 3) state |= DFCS_INACTIVE;
        DrawFrameControl(dc, &r, DFC_CAPTION, state);
      } else {
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
      }
      return;
  }
}

// ---- the themed painter ----

QStyle::State StateFor(Integer k, bool withOn = false) {
  // Turns a state index into style flags: 1 is hot, 2 pressed, 3 disabled, and any other index is
  // plainly enabled. Callers with several runs of states must reduce their offset to one run
  // first, as the radio and check box code does with k % 4.
  QStyle::State s = QStyle::State_Enabled;
  if (k == 1) s |= QStyle::State_MouseOver;
  if (k == 2) s |= QStyle::State_Sunken;
  if (k == 3) s &= ~QStyle::State_Enabled;
  if (withOn) s |= QStyle::State_On;
  return s;
}

// Styles take an arrow's colour from the option's palette, not from its state: a disabled arrow needs
// the disabled colour group to be greyed.
void UseStatePalette(QStyleOption& o) {
  // Reads o.state, so the state has to be set before this is called; otherwise the palette's
  // colour group would not match it.
  o.palette = QApplication::palette();
  if (!(o.state & QStyle::State_Enabled)) o.palette.setCurrentColorGroup(QPalette::Disabled);
}

// How much of the highlight colour a themed selection takes, in its fill and in its frame.
constexpr double kGridSelectionTint = 0.3;
// Shares run from 0, the window colour, to 1, the full highlight. With a window channel of 200 and
// a highlight channel of 100, the fill gets 170 and the frame 135.
constexpr double kGridSelectionFrame = 0.65;

// The themed selections of grid cells, list items and calendar days: a tint under text that keeps its
// own colour.
bool IsTintedSelection(const TThemedElementDetails& d) {
  // Both DrawThemedCell and GetElementColor ask this, which keeps the fill and the colours
  // reported for it in step. The classic and gradient selected cells are left out on purpose of
  // the test: they are filled with the full highlight colour instead.
  return (d.Element == teGrid && (d.Part == tgCellSelected ||
                                  (d.Part >= tgCellRowSelectedLeft && d.Part <= tgCellRowSelectedRight))) ||
         (d.Element == teListView && d.Part == tlListItemSelected) ||
         (d.Element == teMonthCal && d.Part == tmcGridCellSelected);
}

// The window colour with the given share of the highlight, both as the current style sets them.
TColor TintedSelectionColor(double share) {
  const auto from = static_cast<uint32_t>(ColorToRGB(clWindow));
  const auto to = static_cast<uint32_t>(ColorToRGB(clHighlight));
  uint32_t rgb = 0;
  // Mixes red, green and blue separately, one byte at each shift. With a share between 0 and 1
  // every result lies between the two input bytes, so it stays within 0 to 255 and cannot spill
  // into the next channel. Rounding applies to each channel on its own.
  for (int shift : {0, 8, 16}) {
    const auto a = static_cast<double>((from >> shift) & 0xFF), b = static_cast<double>((to >> shift) & 0xFF);
    rgb |= static_cast<uint32_t>(std::lround(a + (b - a) * share)) << shift;
  }
  return static_cast<TColor>(rgb);
}

// Where a themed part is drawn: the style, its painter clipped to the part's rectangle.
struct ThemedTarget {
  // The pointers are borrowed for a single DrawThemed call. Functions given a target may leave the
  // painter's pen and brush changed, since DrawThemed saves the painter before them and restores
  // it afterwards.
  QStyle* style;
  QPainter* p;
  QRect rect;
};

// Finds the run the part belongs to, then splits the offset into a state and a check mark in the
// same way as ClassicButton. The two must agree on the order of the parts, or a button would
// change its meaning when themes are switched.
void DrawThemedButton(const ThemedTarget& t, const TThemedElementDetails& d) {
  const auto b = static_cast<TThemedButton>(d.Part);
  if (b >= tbPushButtonNormal && b <= tbPushButtonDefaulted) {
    QStyleOptionButton o;
    o.rect = t.rect;
    o.state = StateFor(b - tbPushButtonNormal) | QStyle::State_Raised;
    // Being the default is a feature of the option, not a state, so it is added separately from
    // the flags that StateFor gives.
    if (b == tbPushButtonDefaulted) o.features |= QStyleOptionButton::DefaultButton;
    t.style->drawControl(QStyle::CE_PushButtonBevel, &o, t.p);
  } else if (b >= tbRadioButtonUncheckedNormal && b <= tbRadioButtonCheckedDisabled) {
    const Integer k = b - tbRadioButtonUncheckedNormal;
    QStyleOptionButton o;
    o.rect = t.rect;
    o.state = StateFor(k % 4) | (k >= 4 ? QStyle::State_On : QStyle::State_Off);
    t.style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &o, t.p);
  } else if (b >= tbCheckBoxUncheckedNormal) {
    const Integer k = b - tbCheckBoxUncheckedNormal;
    QStyleOptionButton o;
    o.rect = t.rect;
    // The runs are tested from the top down, because a mixed offset of 8 or more would also pass
    // the test for checked.
    o.state = StateFor(k % 4) | (k >= 8   ? QStyle::State_NoChange
                                 : k >= 4 ? QStyle::State_On
                                          : QStyle::State_Off);
    t.style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, t.p);
    // A dark style's box outline is darker than its dark base: frame it in the text colour so
    // the box can be seen at all.
    if (o.palette.base().color().lightness() < 128) {
      QColor edge = o.palette.text().color();
      // The outline is partly transparent, and fainter for a disabled box, so that it does not
      // overpower the mark.
      edge.setAlpha(o.state & QStyle::State_Enabled ? 170 : 90);
      t.p->setPen(QPen(edge, 1));
      t.p->setBrush(Qt::NoBrush);
      // A one-pixel line is centred on its coordinates, so the half-pixel inset puts it squarely
      // on the outermost pixels: a 13 pixel box is framed from 0.5 to 12.5. The brush is cleared
      // above so that the rectangle does not paint over the check mark.
      t.p->drawRect(QRectF(t.rect).adjusted(0.5, 0.5, -0.5, -0.5));
    }
  }
}

void DrawThemedHeader(const ThemedTarget& t, const TThemedElementDetails& d) {
  QStyleOptionHeader o;
  o.rect = t.rect;
  if (d.Part == thHeaderSortArrowSortedUp || d.Part == thHeaderSortArrowSortedDown) {
    o.state = QStyle::State_Enabled;
    o.sortIndicator =
        d.Part == thHeaderSortArrowSortedUp ? QStyleOptionHeader::SortUp : QStyleOptionHeader::SortDown;
    t.style->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &o, t.p);
    return;
  }
  // The remainder is 0, 1 or 2, so a section can be normal, hot or pressed but not disabled.
  o.state = StateFor((d.Part - thHeaderItemNormal) % 3) | QStyle::State_Raised | QStyle::State_Horizontal;
  t.style->drawControl(QStyle::CE_HeaderSection, &o, t.p);
}

// The combo box's drop-down button and the spin buttons: a bevel with an arrow.
void DrawThemedArrowButton(const ThemedTarget& t, const TThemedElementDetails& d) {
  QStyle::PrimitiveElement arrow = QStyle::PE_IndicatorArrowDown;
  // This offset is meant for the combo box. For a spin button it is meaningless and is replaced
  // below, together with the arrow.
  Integer k = d.Part - tcDropDownButtonNormal;
  if (d.Element == teSpin) {
    const bool up = d.Part >= tsUpNormal && d.Part <= tsUpDisabled;
    arrow = up ? QStyle::PE_IndicatorSpinUp : QStyle::PE_IndicatorSpinDown;
    k = up ? d.Part - tsUpNormal : d.Part - tsDownNormal;
  }
  QStyleOption o;
  o.rect = t.rect;
  o.state = StateFor(k);
  UseStatePalette(o);
  // The bevel has to come first, because it fills the whole rectangle and would hide the arrow.
  t.style->drawPrimitive(QStyle::PE_PanelButtonBevel, &o, t.p);
  t.style->drawPrimitive(arrow, &o, t.p);
}

// Declines parts that come before the glyphs, which sends them to the classic painter. For a glyph
// it asks for a tree branch with children, as a style draws the expander only for a node that has
// some; the open flag picks between the two pictures.
bool DrawThemedTreeGlyph(const ThemedTarget& t, const TThemedElementDetails& d) {
  if (d.Part < ttGlyphClosed) return false;
  QStyleOption o;
  o.rect = t.rect;
  o.state = QStyle::State_Enabled | QStyle::State_Children | QStyle::State_Item;
  if (d.Part == ttGlyphOpened || d.Part == ttHotGlyphOpened) o.state |= QStyle::State_Open;
  t.style->drawPrimitive(QStyle::PE_IndicatorBranch, &o, t.p);
  return true;
}

// Takes just the size grip. The other status parts return false before anything is painted, and
// the classic painter gives them a sunken edge.
bool DrawThemedGripper(const ThemedTarget& t, const TThemedElementDetails& d) {
  if (d.Part != tsGripper) return false;
  QStyleOptionSizeGrip o;
  o.rect = t.rect;
  o.corner = Qt::BottomRightCorner;
  t.style->drawControl(QStyle::CE_SizeGrip, &o, t.p);
  return true;
}

// Collects the state flags from the part first and then decides what to paint, so a button in its
// normal state gets no panel and stays flat on the tool bar.
void DrawThemedToolButton(const ThemedTarget& t, const TThemedElementDetails& d) {
  const auto b = static_cast<TThemedToolBar>(d.Part);
  QStyleOption o;
  o.rect = t.rect;
  o.state = QStyle::State_Enabled | QStyle::State_AutoRaise;
  if (b == ttbButtonHot || b == ttbSplitButtonHot || b == ttbSplitButtonDropDownHot)
    o.state |= QStyle::State_MouseOver | QStyle::State_Raised;
  if (b == ttbButtonPressed || b == ttbSplitButtonPressed || b == ttbSplitButtonDropDownPressed)
    o.state |= QStyle::State_Sunken;
  if (b == ttbButtonChecked || b == ttbButtonCheckedHot || b == ttbSplitButtonChecked)
    o.state |= QStyle::State_On;
  // A separator has no panel or arrow, so it leaves before both.
  if (b == ttbSeparatorNormal) {
    t.style->drawPrimitive(QStyle::PE_IndicatorToolBarSeparator, &o, t.p);
    return;
  }
  if (o.state & (QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_On))
    t.style->drawPrimitive(QStyle::PE_PanelButtonTool, &o, t.p);
  // The arrow goes on last to lie above the panel, and it is drawn even when the drop-down part
  // has no panel.
  if (b >= ttbSplitButtonDropDownNormal && b <= ttbSplitButtonDropDownDisabled)
    t.style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &o, t.p);
}

// Handles items and separators; check marks, submenu arrows and the remaining parts return false
// for the classic painter. The option carries no text or icon, so the style paints the item's
// background and the caller draws the words over it.
bool DrawThemedMenuItem(const ThemedTarget& t, const TThemedElementDetails& d) {
  if (d.Part != tmPopupItemNormal && d.Part != tmPopupItemHot && d.Part != tmPopupItemDisabled &&
      d.Part != tmPopupSeparator)
    return false;
  QStyleOptionMenuItem o;
  o.rect = t.rect;
  o.menuItemType =
      d.Part == tmPopupSeparator ? QStyleOptionMenuItem::Separator : QStyleOptionMenuItem::Normal;
  o.state = d.Part == tmPopupItemDisabled ? QStyle::State_None : QStyle::State_Enabled;
  if (d.Part == tmPopupItemHot) o.state |= QStyle::State_Selected;
  o.palette = QApplication::palette();
  t.style->drawControl(QStyle::CE_MenuItem, &o, t.p);
  return true;
}

// Wider than IsTintedSelection, as it also holds the classic and gradient selected cells and the
// selected list item without focus. DrawThemedCell must therefore ask about the tint first.
bool IsSelectedCell(const TThemedElementDetails& d) {
  return (d.Element == teListView &&
          (d.Part == tlListItemSelected || d.Part == tlListItemSelectedNotFocus)) ||
         (d.Element == teMonthCal && d.Part == tmcGridCellSelected) ||
         (d.Element == teGrid &&
          (d.Part == tgCellSelected || d.Part == tgClassicCellSelected || d.Part == tgGradientCellSelected ||
           (d.Part >= tgCellRowSelectedLeft && d.Part <= tgCellRowSelectedRight)));
}

// Counts everything from tgFixedCellNormal on as fixed, except the four data cell parts that lie
// in that range. GetElementContentRect spells out the same condition, so a new grid part has to be
// considered in both places.
bool IsFixedCell(const TThemedElementDetails& d) {
  return d.Element == teGrid && d.Part >= tgFixedCellNormal && d.Part != tgClassicCellNormal &&
         d.Part != tgClassicCellSelected && d.Part != tgGradientCellNormal &&
         d.Part != tgGradientCellSelected;
}

// A fixed cell looks like a header section.
void DrawThemedFixedCell(const ThemedTarget& t, const TThemedElementDetails& d) {
  QStyleOptionHeader o;
  o.rect = t.rect;
  // Reduces the plain, classic and gradient forms to the indexes StateFor expects, 1 for hot and 2
  // for pressed. All three forms therefore look alike in the themed painter.
  const Integer k =
      (d.Part == tgFixedCellHot || d.Part == tgClassicFixedCellHot || d.Part == tgGradientFixedCellHot) ? 1
      : (d.Part == tgFixedCellPressed || d.Part == tgClassicFixedCellPressed ||
         d.Part == tgGradientFixedCellPressed)
          ? 2
          : 0;
  o.state = StateFor(k) | QStyle::State_Raised | QStyle::State_Horizontal;
  t.style->drawControl(QStyle::CE_HeaderSection, &o, t.p);
}

// Cells of grids, list items and calendar days.
void DrawThemedCell(const ThemedTarget& t, const TThemedElementDetails& d) {
  // The order of the tests matters: a tinted selection also passes IsSelectedCell and would lose
  // its tint if that were asked first. The last branch is the catch-all for normal cells, and it
  // also takes list items that are hot or disabled.
  QPainter* p = t.p;
  if (IsFixedCell(d)) {
    DrawThemedFixedCell(t, d);
  } else if (IsTintedSelection(d)) {
    // A themed selection is a tint with a frame, so the text over it keeps its colour.
    p->fillRect(t.rect, gdi::ToQColor(TintedSelectionColor(kGridSelectionTint)));
    p->setPen(QPen(gdi::ToQColor(TintedSelectionColor(kGridSelectionFrame)), 1));
    p->setBrush(Qt::NoBrush);  // the frame only: the device context's brush would fill it
    // With a one-pixel pen the outline comes out one pixel wider and higher than the rectangle
    // passed, so a 20 by 16 cell is given as 19 by 15. Without this the right and bottom lines
    // would fall outside the clip.
    p->drawRect(t.rect.adjusted(0, 0, -1, -1));
  } else if (IsSelectedCell(d)) {
    p->fillRect(t.rect, QApplication::palette().brush(QPalette::Active, QPalette::Highlight));
  } else if (d.Element == teMonthCal && d.Part == tmcGridCellToday) {
    // Today's cell is framed without a fill, so whatever was painted beneath stays visible. A
    // caller that wants a background has to paint it first.
    p->setPen(QPen(QApplication::palette().highlight().color(), 1));
    p->setBrush(Qt::NoBrush);
    p->drawRect(t.rect.adjusted(0, 0, -1, -1));
  } else if (d.Element == teMonthCal && d.Part == tmcGridCellHot) {
    QStyleOptionViewItem o;
    o.rect = t.rect;
    o.state = QStyle::State_Enabled | QStyle::State_MouseOver;
    t.style->drawPrimitive(QStyle::PE_PanelItemViewItem, &o, p);
  } else {
    p->fillRect(t.rect, QApplication::palette().base());
  }
}

// The close buttons of hints and small captions, and the hint's panel.
bool DrawThemedCloseOrTip(const ThemedTarget& t, const TThemedElementDetails& d) {
  // Window parts other than the close buttons return false and go to the classic painter, while
  // every other hint part gets the hint panel. The close button looks the same in all its states,
  // as no hot or pressed flag is passed on.
  const bool close = (d.Element == teToolTip && d.Part >= tttCloseNormal) ||
                     (d.Element == teWindow && d.Part >= twSmallCloseButtonNormal);
  if (close) {
    QStyleOption o;
    o.rect = t.rect;
    o.state = QStyle::State_Enabled;
    t.style->drawPrimitive(QStyle::PE_IndicatorTabClose, &o, t.p);
    return true;
  }
  if (d.Element != teToolTip) return false;
  QStyleOptionFrame o;
  o.rect = t.rect;
  o.palette = QApplication::palette();
  t.style->drawPrimitive(QStyle::PE_PanelTipLabel, &o, t.p);
  return true;
}

// False when the style has no picture of the part and the classic painter draws it.
bool DrawThemedPart(const ThemedTarget& t, const TThemedElementDetails& d) {
  // The functions with a result refuse a part before painting anything, so the classic painter
  // starts on an untouched background. A new function called from here has to keep to that.
  switch (d.Element) {
    case teButton:
      DrawThemedButton(t, d);
      return true;
    case teHeader:
      DrawThemedHeader(t, d);
      return true;
    case teComboBox:
    case teSpin:
      DrawThemedArrowButton(t, d);
      return true;
    case teTreeview:
      return DrawThemedTreeGlyph(t, d);
    case teStatus:
      return DrawThemedGripper(t, d);
    case teToolBar:
      DrawThemedToolButton(t, d);
      return true;
    case teMenu:
      return DrawThemedMenuItem(t, d);
    case teListView:
    case teMonthCal:
    case teGrid:
      DrawThemedCell(t, d);
      return true;
    case teToolTip:
    case teWindow:
      return DrawThemedCloseOrTip(t, d);
  }
  // Reached just for an element value without a case above. It counts as drawn, so the classic
  // painter is not tried for it.
  return true;
}

// Sets up the painter for one part and undoes everything afterwards. It returns false, having
// drawn nothing, when the context gives no painter or no application object exists to supply a
// style.
bool DrawThemed(HDC dc, const TThemedElementDetails& d, const TRect& r) {
  QPainter* p = gdi::Painter(dc);
  QStyle* style = QApplication::instance() ? QApplication::style() : nullptr;
  if (!p || !style) return false;
  p->save();
  gdi::ApplyTransform(p, gdi::PainterTransform(dc));
  p->setRenderHint(QPainter::Antialiasing, true);
  // QRect takes a width and a height, while TRect holds an exclusive right and bottom: edges 10
  // and 30 become a start of 10 and a width of 20.
  const QRect rect(r.Left, r.Top, r.Width(), r.Height());
  // Some styles paint a shadow past the rectangle; the element keeps to it, as the original's do.
  p->setClipRect(rect, Qt::IntersectClip);
  const bool done = DrawThemedPart({style, p, rect}, d);
  p->restore();
  // The painter was used directly, past the drawing calls of the device context. The context is
  // told so here, after the restore, so that it does not rely on what it last set on the painter.
  gdi::InvalidatePainterState(dc);
  return done;
}

// ---- raw theme classes ----

struct ThemeClass {
  const char16_t* name;
  TThemedElement element;
};
// A theme handle is a pointer to one of these entries. The table lives as long as the program,
// which is why handles need no release and may be shared by any number of callers.
constexpr ThemeClass Classes[] = {
    {u"BUTTON", teButton},   {u"COMBOBOX", teComboBox}, {u"HEADER", teHeader},     {u"LISTVIEW", teListView},
    {u"MENU", teMenu},       {u"MONTHCAL", teMonthCal}, {u"SPIN", teSpin},         {u"STATUS", teStatus},
    {u"TOOLBAR", teToolBar}, {u"TOOLTIP", teToolTip},   {u"TREEVIEW", teTreeview}, {u"WINDOW", teWindow},
    {u"GRID", teGrid},
};

// Compares without regard to case, but for the letters a to z alone: 32 is the distance from a
// small letter to its capital. Other characters must match exactly, and a space around a name
// makes it a different name.
bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    Char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

// The element of a raw part and state; false when the pair is not known.
bool RawToDetails(TThemedElement e, Integer part, Integer state, TThemedElementDetails& d) {
  // Raw states count from 1 and part offsets from 0. State 0, which callers pass for parts without
  // states, becomes offset 0 as well and so means normal.
  const Integer k = std::max(0, state - 1);
  d.Element = e;
  switch (e) {
    // On failure d already has its element but no valid part, so callers must drop it. The offsets
    // are capped at the last part of each run, which keeps an unknown high state inside the run.
    // Check box state 11 gives offset 10, which both painters read as mixed and pressed.
    case teButton:
      if (part == BP_PUSHBUTTON)
        d.Part = tbPushButtonNormal + std::min(k, 4);
      else if (part == BP_RADIOBUTTON)
        d.Part = tbRadioButtonUncheckedNormal + std::min(k, 7);
      else if (part == BP_CHECKBOX)
        d.Part = tbCheckBoxUncheckedNormal + std::min(k, 11);
      else
        return false;
      return true;
    case teHeader:
      // Each header section takes three part values. Section 2 in state 3 gives 3 * 1 + 2 = 5, the
      // offset that ClassicHeader and DrawThemedHeader read back as pressed.
      if (part == HP_HEADERSORTARROW)
        d.Part = state == HSAS_SORTEDDOWN ? thHeaderSortArrowSortedDown : thHeaderSortArrowSortedUp;
      else if (part >= HP_HEADERITEM && part <= HP_HEADERITEMRIGHT)
        d.Part = thHeaderItemNormal + 3 * (part - 1) + std::min(k, 2);
      else
        return false;
      return true;
    case teTreeview:
      if (part != TVP_GLYPH) return false;
      d.Part = state == GLPS_OPENED ? ttGlyphOpened : ttGlyphClosed;
      return true;
    case teComboBox:
      if (part != CP_DROPDOWNBUTTON) return false;
      d.Part = tcDropDownButtonNormal + std::min(k, 3);
      return true;
    case teSpin:
      if (part == SPNP_UP)
        d.Part = tsUpNormal + std::min(k, 3);
      else if (part == SPNP_DOWN)
        d.Part = tsDownNormal + std::min(k, 3);
      else
        return false;
      return true;
    case teToolBar: {
      // The tables are indexed by the raw state less one, and each needs six entries because the
      // index is capped at 5.
      static const Integer button[] = {ttbButtonNormal,   ttbButtonHot,     ttbButtonPressed,
                                       ttbButtonDisabled, ttbButtonChecked, ttbButtonCheckedHot};
      static const Integer split[] = {ttbSplitButtonNormal,  ttbSplitButtonHot,
                                      ttbSplitButtonPressed, ttbSplitButtonDisabled,
                                      ttbSplitButtonChecked, ttbSplitButtonCheckedHot};
      // The drop-down half has no checked parts here, so the last two states borrow others:
      // checked looks pressed, and checked and hot looks hot.
      static const Integer drop[] = {ttbSplitButtonDropDownNormal,  ttbSplitButtonDropDownHot,
                                     ttbSplitButtonDropDownPressed, ttbSplitButtonDropDownDisabled,
                                     ttbSplitButtonDropDownPressed, ttbSplitButtonDropDownHot};
      const Integer i = std::min(k, 5);
      if (part == TP_BUTTON || part == TP_DROPDOWNBUTTON)
        d.Part = button[i];
      else if (part == TP_SPLITBUTTON)
        d.Part = split[i];
      else if (part == TP_SPLITBUTTONDROPDOWN)
        d.Part = drop[i];
      else
        return false;
      return true;
    }
    case teStatus:
      // Accepts any part number and treats an unknown one as a pane, so a status bar request does
      // not fail here.
      d.Part = part == SP_GRIPPER ? tsGripper : part == SP_GRIPPERPANE ? tsGripperPane : tsPane;
      return true;
    case teWindow:
      if (part == WP_SMALLCLOSEBUTTON)
        d.Part = twSmallCloseButtonNormal + std::min(k, 3);
      else if (part == WP_CLOSEBUTTON)
        d.Part = twCloseButtonNormal + std::min(k, 3);
      else if (part == WP_SMALLCAPTION)
        d.Part = state == 2 ? twSmallCaptionInactive : twSmallCaptionActive;
      else
        return false;
      return true;
    case teToolTip:
      if (part == TTP_CLOSE)
        d.Part = tttCloseNormal + std::min(k, 2);
      else if (part == TTP_STANDARD)
        d.Part = tttStandardNormal;
      else
        return false;
      return true;
    case teListView: {
      if (part != LVP_LISTITEM) return false;
      static const Integer items[] = {tlListItemNormal, tlListItemHot, tlListItemSelected, tlListItemDisabled,
                                      tlListItemSelectedNotFocus};
      // The table has five entries, so a state above 5 is taken as the last of them, selected
      // without focus.
      d.Part = items[std::min(k, 4)];
      return true;
    }
    case teMenu:
      if (part == MENU_POPUPSEPARATOR)
        d.Part = tmPopupSeparator;
      else if (part == MENU_POPUPITEM)
        d.Part = state == MPI_HOT        ? tmPopupItemHot
                 : state == MPI_DISABLED ? tmPopupItemDisabled
                                         : tmPopupItemNormal;
      else
        return false;
      return true;
    case teMonthCal:
      if (part != MC_GRIDCELL) return false;
      d.Part = state == MCGC_HOT        ? tmcGridCellHot
               : state == MCGC_SELECTED ? tmcGridCellSelected
               : state == MCGC_TODAY    ? tmcGridCellToday
                                        : tmcGridCellNormal;
      return true;
    case teGrid:
      // For grids the raw part is the part value itself. It is not checked against the
      // enumeration, and the state is ignored.
      d.Part = part;
      return true;
  }
  return false;
}

}  // namespace

bool TCustomStyleServices::Enabled() const { return ThemesOn.load(); }

// The overloads from here on let the type of the argument choose the element. This is needed
// because part values are plain numbers: the same number stands for different parts in different
// elements.
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedButton d) const {
  return Details(teButton, d);
}
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedComboBox d) const {
  return Details(teComboBox, d);
}
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedGrid d) const {
  return Details(teGrid, d);
}
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedHeader d) const {
  return Details(teHeader, d);
}
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedListview d) const {
  return Details(teListView, d);
}
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedMenu d) const {
  return Details(teMenu, d);
}
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedMonthCal d) const {
  return Details(teMonthCal, d);
}
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedSpin d) const {
  return Details(teSpin, d);
}
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedStatus d) const {
  return Details(teStatus, d);
}
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedToolBar d) const {
  return Details(teToolBar, d);
}
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedToolTip d) const {
  return Details(teToolTip, d);
}
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedTreeview d) const {
  return Details(teTreeview, d);
}
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedWindow d) const {
  return Details(teWindow, d);
}

bool TCustomStyleServices::DrawElement(HDC dc, const TThemedElementDetails& details, const TRect& rect,
                                       const TRect* clip) const {
  // An empty rectangle counts as a failure, and DrawThemeBackground passes that on as E_FAIL. From
  // here on the result is true whichever painter did the work.
  if (!dc || rect.IsEmpty()) return false;
  // The saved state covers the clip set below and whatever the classic painter leaves changed, so
  // the caller gets its context back as it was.
  const Integer saved = SaveDC(dc);
  if (clip) IntersectClipRect(dc, clip->Left, clip->Top, clip->Right, clip->Bottom);
  // The themed painter needs a painter; metafiles and disabled themes get the classic look.
  if (!Enabled() || !DrawThemed(dc, details, rect)) DrawClassic(dc, details, rect);
  RestoreDC(dc, saved);
  return true;
}

TRect TCustomStyleServices::GetElementContentRect(HDC, const TThemedElementDetails& d,
                                                  const TRect& bounds) const {
  TRect r = bounds;
  switch (d.Element) {
    // The margins are fixed and are not checked against the size. A button 3 pixels wide comes
    // back with its right edge one pixel left of its left edge, so callers with tiny rectangles
    // have to expect an inverted result.
    case teButton:
    case teHeader:
    case teToolBar:
    case teComboBox:
    case teSpin:
      InflateRect(&r, -2, -2);
      break;
    case teGrid:
      if (d.Part >= tgFixedCellNormal && d.Part != tgClassicCellNormal && d.Part != tgClassicCellSelected &&
          d.Part != tgGradientCellNormal && d.Part != tgGradientCellSelected)
        InflateRect(&r, -1, -1);
      break;
    case teToolTip:
      InflateRect(&r, -1, -1);
      break;
    default:
      break;
  }
  return r;
}

bool TCustomStyleServices::GetElementColor(const TThemedElementDetails& d, TElementColor which,
                                           TColor& color) const {
  // Most answers below depend on two traits of the part, selected and face, worked out once here.
  // A selected list item without focus is not counted as selected, so it gets the ordinary window
  // colours.
  const bool selected =
      (d.Element == teGrid &&
       (d.Part == tgCellSelected || d.Part == tgClassicCellSelected || d.Part == tgGradientCellSelected ||
        (d.Part >= tgCellRowSelectedLeft && d.Part <= tgCellRowSelectedRight))) ||
      (d.Element == teListView && d.Part == tlListItemSelected) ||
      (d.Element == teMenu && d.Part == tmPopupItemHot) ||
      (d.Element == teMonthCal && d.Part == tmcGridCellSelected);
  // Selected cells are ruled out first, since the classic and gradient ones lie in the same range
  // as the fixed cells. The two normal data cells in that range then have to be excluded by name.
  const bool face = d.Element == teHeader || d.Element == teButton || d.Element == teToolBar ||
                    (d.Element == teGrid && !selected && d.Part >= tgFixedCellNormal &&
                     d.Part != tgClassicCellNormal && d.Part != tgGradientCellNormal);
  // Has to come before the switch, where these parts would count as selected and get the highlight
  // colours. The fill uses the same share as DrawThemedCell, and the text keeps the window text
  // colour because the tint is light enough to read it on.
  if (IsTintedSelection(d) && (which == ecFillColor || which == ecTextColor)) {
    color = which == ecFillColor ? TintedSelectionColor(kGridSelectionTint) : clWindowText;
    return true;
  }
  switch (which) {
    case ecFillColor:
      // The order decides: selected wins over face, and the element is looked at last. Most
      // results are system colour constants, which a caller resolves with ColorToRGB as DrawText
      // does below.
      color = selected                 ? clHighlight
              : face                   ? clBtnFace
              : d.Element == teMenu    ? clMenu
              : d.Element == teToolTip ? clInfoBk
                                       : clWindow;
      return true;
    case ecTextColor:
      color = selected                 ? clHighlightText
              : face                   ? clBtnText
              : d.Element == teToolTip ? clInfoText
                                       : clWindowText;
      return true;
    case ecBorderColor:
      color = clBtnShadow;
      return true;
    case ecEdgeLightColor:
      color = clBtnHighlight;
      return true;
    case ecEdgeShadowColor:
      color = clBtnShadow;
      return true;
    case ecGlyphColor:
      color = clBtnText;
      return true;
    case ecGradientColor1:
    case ecGradientColor2: {
      // A fixed cell's gradient runs from a lighter face down to the face; a pressed one the other way.
      const bool pressed =
          d.Element == teGrid && (d.Part == tgGradientFixedCellPressed || d.Part == tgFixedCellPressed ||
                                  d.Part == tgClassicFixedCellPressed);
      // Swaps the two ends for a pressed cell. Color1 of a normal cell gives true != false, the
      // lighter end; for a pressed cell it gives true != true, the plain face.
      const bool top = (which == ecGradientColor1) != pressed;
      color = top ? static_cast<TColor>(BlendColors(ColorToRGB(clBtnHighlight), ColorToRGB(clBtnFace), 128))
                  : static_cast<TColor>(ColorToRGB(clBtnFace));
      return true;
    }
  }
  return false;
}

// Answers in fixed pixels and ignores the context and the kind of size asked for, so minimum and
// actual sizes are equal. When it returns false the part has no size of its own, and size is left
// as the caller set it.
bool TCustomStyleServices::GetElementSize(HDC, const TThemedElementDetails& d, TElementSize,
                                          TSize& size) const {
  switch (d.Element) {
    case teButton:
      // Radio buttons and check boxes have a natural size; a push button stretches to whatever it
      // is given, so it reports none.
      if (d.Part >= tbRadioButtonUncheckedNormal) {
        size = TSize(13, 13);
        return true;
      }
      return false;
    case teHeader:
      if (d.Part >= thHeaderSortArrowSortedUp) {
        size = TSize(9, 5);
        return true;
      }
      return false;
    case teTreeview:
      size = TSize(9, 9);
      return true;
    case teComboBox:
      // The scroll bar width serves for both directions, which makes the drop-down button square.
      size = TSize(GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CXVSCROLL));
      return true;
    case teSpin:
      size = TSize(15, 10);
      return true;
    case teStatus:
      size = TSize(16, 16);
      return true;
    case teToolTip:
    case teWindow:
      size = TSize(13, 13);
      return true;
    default:
      return false;
  }
}

TColor TCustomStyleServices::GetStyleColor(TStyleColor) const {
  return static_cast<TColor>(ColorToRGB(clWindow));
}

TColor TCustomStyleServices::GetStyleFontColor(TStyleFont font) const {
  return static_cast<TColor>(ColorToRGB(font == sfGridItemSelected ? clHighlightText : clWindowText));
}

TColor TCustomStyleServices::GetSystemColor(TColor color) const {
  // System colours are the negative values and are resolved to real ones; plain colours pass
  // through untouched. clNone and clDefault are markers rather than colours, so they are returned
  // as they are.
  return color < 0 && color != clNone && color != clDefault ? static_cast<TColor>(ColorToRGB(color)) : color;
}

bool TCustomStyleServices::DrawText(HDC dc, const TThemedElementDetails& d, const String& text, TRect& rect,
                                    UINT flags) const {
  // The preset colour stands in when GetElementColor has no answer, as it leaves its argument
  // alone in that case.
  TColor color = clWindowText;
  GetElementColor(d, ecTextColor, color);
  const COLORREF old = SetTextColor(dc, ColorToRGB(color));
  // The background is made transparent so that the text does not paint a box over the element
  // beneath it. The mode and the text colour are both put back afterwards. rect goes straight to
  // the drawing call, which may change it, for example when the flags ask for a measurement.
  const Integer mode = SetBkMode(dc, TRANSPARENT);
  ::DrawText(dc, text.c_str(), static_cast<Integer>(text.size()), &rect, flags);
  SetBkMode(dc, mode);
  SetTextColor(dc, old);
  return true;
}

// Gives out one shared object, created on the first call and owned here, so callers must not
// delete it. InitGraphics runs on each call, which means it has to tolerate being repeated.
TCustomStyleServices* StyleServices() {
  static TCustomStyleServices services;
  InitGraphics();
  return &services;
}

bool ThemesEnabled() { return ThemesOn.load(); }
// Takes effect with the next element drawn. A handle opened earlier stays usable after themes are
// turned off; DrawThemeBackground then draws it with the classic painter.
void SetThemesEnabled(bool enabled) { ThemesOn.store(enabled); }
bool CustomStyleActive() { return false; }

// Walks a list of class names separated by semicolons and returns the first one in the table, so
// "Foo;Button" gives the button entry. The window is not used. The result is null when themes are
// off, the list is null or no name is known, and the calls below answer a null handle with E_FAIL.
HTHEME OpenThemeData(HWND, const Char* classList) {
  if (!ThemesEnabled() || !classList) return nullptr;
  std::u16string_view list(classList);
  while (!list.empty()) {
    const size_t semi = list.find(u';');
    const std::u16string_view name = list.substr(0, semi);
    for (const ThemeClass& c : Classes)
      if (SameName(name, c.name)) return const_cast<ThemeClass*>(&c);
    // Without this stop the last name would be tried for ever: npos + 1 wraps round to 0, so
    // nothing would be removed from the list.
    if (semi == std::u16string_view::npos) break;
    list.remove_prefix(semi + 1);
  }
  return nullptr;
}

// Handles point into the static table, so there is nothing to free and closing one twice does no
// harm.
Integer CloseThemeData(HTHEME) { return S_OK; }
bool IsThemeActive() { return ThemesEnabled(); }
bool IsAppThemed() { return ThemesEnabled(); }

Integer DrawThemeBackground(HTHEME theme, HDC dc, Integer part, Integer state, const TRect* rect,
                            const TRect* clip) {
  // A clip may be null, but the other pointers may not. The handle must come from OpenThemeData,
  // because it is cast to a table entry without a check.
  if (!theme || !dc || !rect) return E_FAIL;
  TThemedElementDetails d;
  if (!RawToDetails(static_cast<ThemeClass*>(theme)->element, part, state, d)) return E_FAIL;
  return StyleServices()->DrawElement(dc, d, *rect, clip) ? S_OK : E_FAIL;
}

Integer GetThemePartSize(HTHEME theme, HDC dc, Integer part, Integer state, const TRect*, THEMESIZE size,
                         TSize* result) {
  if (!theme || !result) return E_FAIL;
  TThemedElementDetails d;
  if (!RawToDetails(static_cast<ThemeClass*>(theme)->element, part, state, d)) return E_FAIL;
  // E_FAIL here can also mean that the part is known but has no size of its own, as with a push
  // button. The result is then left unchanged, so callers need a size to fall back on.
  return StyleServices()->GetElementSize(dc, d, size == TS_MIN ? esMinimum : esActual, *result) ? S_OK
                                                                                                : E_FAIL;
}

Integer GetThemeBackgroundContentRect(HTHEME theme, HDC dc, Integer part, Integer state, const TRect* bounds,
                                      TRect* content) {
  // On any failure the content rectangle is left as it was. The answer is worked out on a copy, so
  // content and bounds may be the same rectangle.
  if (!theme || !bounds || !content) return E_FAIL;
  TThemedElementDetails d;
  if (!RawToDetails(static_cast<ThemeClass*>(theme)->element, part, state, d)) return E_FAIL;
  *content = StyleServices()->GetElementContentRect(dc, d, *bounds);
  return S_OK;
}
