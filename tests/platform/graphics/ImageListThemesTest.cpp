// Image lists (masks, key colours, wide strips, disabled and blended drawing, change links), the
// glyph and cursor resources the libraries load by name, and theme elements in both painters.
#include "GraphicsTestSupport.h"
#include "platform/graphics/ImageList.h"
#include "platform/graphics/Images.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/Utf.h"

namespace {

// Two 4 x 4 glyphs side by side on a magenta key: a black square, then a blue one.
std::unique_ptr<TBitmap> Strip() {
  // Filled rectangles leave out their right and bottom edges, so each square covers pixels 1 and 2
  // of its own 4 x 4 cell, counted from that cell's corner.
  auto b = std::make_unique<TBitmap>(8, 4);
  b->GetCanvas()->GetBrush()->SetColor(clFuchsia);
  b->GetCanvas()->FillRect(TRect(0, 0, 8, 4));
  b->GetCanvas()->GetBrush()->SetColor(clBlack);
  b->GetCanvas()->FillRect(TRect(1, 1, 3, 3));
  b->GetCanvas()->GetBrush()->SetColor(clBlue);
  b->GetCanvas()->FillRect(TRect(5, 1, 7, 3));
  return b;
}

}  // namespace

// Follows one list through its life: a keyed strip gives images 0 and 1, a masked strip gives 2
// and 3, then deletion, extraction and clearing are checked against those indexes. The steps
// depend on each other, so an image added or removed in between shifts every later index.
TEST_F(GraphicsTest, ImageListAddsStripsWithKeyColourAndMask) {
  TImageList list(nullptr, 4, 4);
  TChangeLink link;
  Integer changes = 0;
  link.OnChange = TNotifyEvent([&](TObject*) { ++changes; });
  list.RegisterChanges(&link);
  auto strip = Strip();
  // The result is the index of the first image added. The strip is 8 wide and the list's images
  // are 4 wide, so one call adds two.
  EXPECT_EQ(list.AddMasked(strip.get(), clFuchsia), 0);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_GT(changes, 0);
  auto b = White(8, 4);
  list.Draw(b->GetCanvas(), 0, 0, 0);
  list.Draw(b->GetCanvas(), 4, 0, 1);
  EXPECT_EQ(At(b.get(), 0, 0), clWhite);  // the key colour is transparent
  EXPECT_EQ(At(b.get(), 1, 1), clBlack);
  EXPECT_EQ(At(b.get(), 5, 1), clBlue);
  // A mask: its white pixels are transparent.
  TBitmap mask(8, 4);
  mask.GetCanvas()->GetBrush()->SetColor(clWhite);
  mask.GetCanvas()->FillRect(TRect(0, 0, 8, 4));
  mask.GetCanvas()->GetBrush()->SetColor(clBlack);
  // Only the top left 2 x 2 pixels of the first cell are black and so opaque.
  mask.GetCanvas()->FillRect(TRect(0, 0, 2, 2));
  EXPECT_EQ(list.Add(strip.get(), &mask), 2);
  auto m = White(4, 4);
  list.Draw(m->GetCanvas(), 0, 0, 2);
  // With an explicit mask no key colour applies, so the magenta pixel is painted. At 2,2 the strip
  // is black, but the mask is white there and the canvas shows through.
  EXPECT_EQ(At(m.get(), 0, 0), clFuchsia);
  EXPECT_EQ(At(m.get(), 2, 2), clWhite);
  list.Delete(3);
  EXPECT_EQ(list.GetCount(), 3);
  try {
    // Three images remain, with indexes 0 to 2, so the same index that was just valid must now
    // raise.
    list.Delete(3);
    FAIL();
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "Invalid ImageList Index");
  }
  TBitmap copy;
  list.GetBitmap(1, &copy);
  EXPECT_EQ(copy.GetWidth(), 4);
  EXPECT_EQ(At(&copy, 1, 1), clBlue);
  // After unregistering, clearing the list must not reach the link, so the counter is compared
  // with its value from before.
  list.UnRegisterChanges(&link);
  const Integer before = changes;
  list.Clear();
  EXPECT_EQ(changes, before);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(GraphicsTest, ImageListDrawsDisabledAndBlended) {
  TImageList list(nullptr, 4, 4);
  auto strip = Strip();
  list.AddMasked(strip.get(), clFuchsia);
  auto normal = White(6, 6), disabled = White(6, 6), selected = White(6, 6);
  // The short overload ends in the enabled flag; the longer one below takes a drawing style and an
  // image type before it.
  list.Draw(normal->GetCanvas(), 0, 0, 0, true);
  list.Draw(disabled->GetCanvas(), 0, 0, 0, false);
  list.Draw(selected->GetCanvas(), 0, 0, 1, dsSelected, itImage, true);
  EXPECT_EQ(At(normal.get(), 1, 1), clBlack);
  // The classic disabled look: the shape in the shadow colour with a highlight below right.
  EXPECT_EQ(At(disabled.get(), 1, 1), static_cast<TColor>(GetSysColor(COLOR_BTNSHADOW)));
  // The square covers 1 to 2 in both directions and its highlight copy, moved by one, covers 2 to
  // 3. So 1,1 can only be shadow and 3,3 only highlight, while 2,2 belongs to both. The 6 x 6
  // canvas leaves room to see the offset.
  EXPECT_EQ(At(disabled.get(), 3, 3), static_cast<TColor>(GetSysColor(COLOR_BTNHIGHLIGHT)));
  const TColor blended = At(selected.get(), 1, 1);
  // Selection mixes another colour into the blue square: the pixel must change yet keep a clear
  // share of blue.
  EXPECT_NE(blended, clBlue);
  EXPECT_GT(GetBValue(blended), 100);
  // A background colour fills the image's cell.
  list.SetBkColor(clYellow);
  auto bk = White(4, 4);
  list.Draw(bk->GetCanvas(), 0, 0, 0);
  EXPECT_EQ(At(bk.get(), 0, 0), clYellow);
}

TEST_F(GraphicsTest, GlyphAndCursorResourcesLoadByName) {
  struct Case {
    const Char* name;
    Integer width, height;
  } cases[] = {{u"DBGARROWEH", 11, 11},     {u"DBEDITEH", 11, 11},       {u"DBINSERTEH", 11, 11},
               {u"DBMULTIDOTEH", 11, 11},   {u"DBMULTIARROWEH", 11, 11}, {u"DBGARROWEHW", 11, 11},
               {u"DBSMDOWNEH", 9, 8},       {u"DBSMUPEH", 9, 8},         {u"DBSMDOWNEH_1", 9, 8},
               {u"DBSMUPEH_1", 9, 8},       {u"DROPDOWNEH", 9, 6},       {u"QRLABEL", 16, 16},
               {u"QREXPR", 16, 16},         {u"MAGNIFIEREH", 32, 32},    {u"HANDEH", 32, 32},
               {u"DOWNCUREH", 32, 32},      {u"RIGHTCUREH", 32, 32},     {u"LEFTCUREH", 32, 32},
               {u"DROPTOGARBAGEEH", 32, 32}};
  // The sizes are part of the contract with callers that lay out by them, and the name is streamed
  // so that a failure tells which resource is wrong.
  for (const Case& c : cases) {
    TBitmap b;
    b.LoadFromResourceName(0, c.name);
    EXPECT_EQ(b.GetWidth(), c.width) << StringToUtf8(c.name);
    EXPECT_EQ(b.GetHeight(), c.height) << StringToUtf8(c.name);
  }
  // Drawn when first asked for: the ink of the rows, on the white or teal of the set.
  TBitmap down, arrowW;
  down.LoadFromResourceName(0, u"DBSMDOWNEH");
  EXPECT_EQ(down.GetCanvas()->GetPixel(1, 2), clBlack);
  EXPECT_EQ(down.GetCanvas()->GetPixel(0, 0), clWhite);
  arrowW.LoadFromResourceName(0, u"DBGARROWEHW");
  EXPECT_EQ(arrowW.GetCanvas()->GetPixel(3, 1), clBlack);
  // Blue and green at 0x80 with no red make teal, the background of this glyph.
  EXPECT_EQ(arrowW.GetCanvas()->GetPixel(0, 0), TColor(0x808000));
  TPoint spot;
  EXPECT_TRUE(CursorResourceHotSpot(u"HANDEH", spot));
  // A glyph that is not a cursor has no hot spot, which is reported by the result and not by an
  // exception.
  EXPECT_FALSE(CursorResourceHotSpot(u"DBGARROWEH", spot));
  TBitmap missing;
  EXPECT_THROW(missing.LoadFromResourceName(0, u"NOSUCHGLYPH"), EResNotFound);

  // The grid's indicator list: white is transparent for the first five, teal for the "W" arrow.
  TImageList indicators(nullptr, 11, 11);
  // The order of adding fixes the indexes: these five take 0 to 4 and the teal arrow becomes 5,
  // the one drawn below.
  for (const Char* name : {u"DBGARROWEH", u"DBEDITEH", u"DBINSERTEH", u"DBMULTIDOTEH", u"DBMULTIARROWEH"})
    indicators.AddResource(name, clWhite);
  indicators.AddResource(u"DBGARROWEHW", TColor(0x808000));
  EXPECT_EQ(indicators.GetCount(), 6);
  auto b = White(11, 11);
  // On yellow a transparent pixel can be told from a painted white or teal one.
  b->GetCanvas()->GetBrush()->SetColor(clYellow);
  b->GetCanvas()->FillRect(TRect(0, 0, 11, 11));
  indicators.Draw(b->GetCanvas(), 0, 0, 5);
  EXPECT_EQ(At(b.get(), 0, 0), clYellow);
  EXPECT_EQ(At(b.get(), 4, 5), clBlack);
}

TEST_F(GraphicsTest, ThemeElementsDrawInBothPaintersInsideTheirRectangle) {
  TCustomStyleServices* s = StyleServices();
  // The details are fetched once and reused under both settings, so they must not depend on
  // whether themes are enabled.
  const TThemedElementDetails elements[] = {
      s->GetElementDetails(tbPushButtonNormal),
      s->GetElementDetails(tbCheckBoxCheckedNormal),
      s->GetElementDetails(tbCheckBoxMixedNormal),
      s->GetElementDetails(tbRadioButtonCheckedNormal),
      s->GetElementDetails(thHeaderItemNormal),
      s->GetElementDetails(thHeaderItemPressed),
      s->GetElementDetails(thHeaderSortArrowSortedUp),
      s->GetElementDetails(tgCellSelected),
      s->GetElementDetails(tgFixedCellNormal),
      s->GetElementDetails(tgClassicFixedCellHot),
      s->GetElementDetails(tgGradientFixedCellPressed),
      s->GetElementDetails(tcDropDownButtonNormal),
      s->GetElementDetails(tsUpNormal),
      s->GetElementDetails(tsDownPressed),
      s->GetElementDetails(ttGlyphClosed),
      s->GetElementDetails(ttGlyphOpened),
      s->GetElementDetails(tsGripper),
      s->GetElementDetails(ttbButtonHot),
      s->GetElementDetails(ttbSplitButtonDropDownNormal),
      s->GetElementDetails(twSmallCloseButtonNormal),
      s->GetElementDetails(tttCloseNormal),
      s->GetElementDetails(tmcGridCellSelected),
      s->GetElementDetails(tlListItemSelected),
      s->GetElementDetails(tmPopupItemHot),
      s->GetElementDetails(tmPopupSeparator),
  };
  for (bool themed : {false, true}) {
    SetThemesEnabled(themed);
    EXPECT_EQ(ThemesEnabled(), themed);
    for (const TThemedElementDetails& d : elements) {
      // The target rectangle keeps a margin of 10 pixels at the sides and 5 above and below, so
      // paint that spills over shows up as ink outside it.
      auto b = White(40, 30);
      ASSERT_TRUE(s->DrawElement(b->GetCanvas()->GetHandle(), d, TRect(10, 5, 30, 25)));
      const TRect ink = Ink(b.get());
      EXPECT_FALSE(ink.IsEmpty()) << "themed " << themed << " element " << d.Element << " part " << d.Part;
      // An element that painted nothing has already failed, and its empty box would only add
      // misleading bounds failures.
      if (ink.IsEmpty()) continue;
      EXPECT_GE(ink.Left, 10) << d.Element << "/" << d.Part;
      // The ink box excludes its right and bottom edges, so 30 means that the last painted column
      // is 29.
      EXPECT_LE(ink.Right, 30) << d.Element << "/" << d.Part;
      EXPECT_GE(ink.Top, 5) << d.Element << "/" << d.Part;
      EXPECT_LE(ink.Bottom, 25) << d.Element << "/" << d.Part;
    }
  }
  SetThemesEnabled(true);
}

TEST_F(GraphicsTest, ThemeStatesLookDifferentAndRawCallsFollowThem) {
  TCustomStyleServices* s = StyleServices();
  // Returns all 256 pixels row by row, so two states can be compared as whole vectors. The
  // comparison covers the margin around the rectangle as well.
  auto draw = [&](const TThemedElementDetails& d) {
    auto b = White(16, 16);
    s->DrawElement(b->GetCanvas()->GetHandle(), d, TRect(1, 1, 14, 14));
    std::vector<TColor> px;
    for (Integer y = 0; y < 16; ++y)
      for (Integer x = 0; x < 16; ++x) px.push_back(At(b.get(), x, y));
    return px;
  };
  for (bool themed : {false, true}) {
    SetThemesEnabled(themed);
    EXPECT_NE(draw(s->GetElementDetails(tbCheckBoxUncheckedNormal)),
              draw(s->GetElementDetails(tbCheckBoxCheckedNormal)));
    EXPECT_NE(draw(s->GetElementDetails(ttGlyphClosed)), draw(s->GetElementDetails(ttGlyphOpened)));
  }
  SetThemesEnabled(false);
  EXPECT_EQ(OpenThemeData(nullptr, u"HEADER"), nullptr);  // the libraries then draw classic themselves
  SetThemesEnabled(true);
  // The class list is tried in order: the first name matches nothing and the handle comes from
  // BUTTON.
  HTHEME theme = OpenThemeData(nullptr, u"Explorer::Nothing;BUTTON");
  ASSERT_NE(theme, nullptr);
  auto raw = White(16, 16);
  const TRect r(1, 1, 14, 14);
  // The rectangle and bitmap size equal those used by the lambda above, which is what lets the raw
  // call be compared with the style service pixel for pixel.
  EXPECT_EQ(
      DrawThemeBackground(theme, raw->GetCanvas()->GetHandle(), BP_CHECKBOX, CBS_CHECKEDNORMAL, &r, nullptr),
      S_OK);
  std::vector<TColor> px;
  for (Integer y = 0; y < 16; ++y)
    for (Integer x = 0; x < 16; ++x) px.push_back(At(raw.get(), x, y));
  EXPECT_EQ(px, draw(s->GetElementDetails(tbCheckBoxCheckedNormal)));
  TSize size;
  EXPECT_EQ(GetThemePartSize(theme, nullptr, BP_CHECKBOX, CBS_UNCHECKEDNORMAL, nullptr, TS_TRUE, &size),
            S_OK);
  // This is also the size of the rectangle drawn above, 14 - 1 in each direction.
  EXPECT_EQ(size, TSize(13, 13));
  // An unknown part is reported as a failure code, not painted as some default.
  EXPECT_EQ(DrawThemeBackground(theme, raw->GetCanvas()->GetHandle(), 99, 1, &r, nullptr), E_FAIL);
  CloseThemeData(theme);
  TColor c;
  ASSERT_TRUE(s->GetElementColor(s->GetElementDetails(tgClassicCellSelected), ecTextColor, c));
  // The element colour comes back as the symbolic system colour; callers that need channels must
  // resolve it themselves.
  EXPECT_EQ(c, clHighlightText);
  EXPECT_EQ(s->GetSystemColor(clBtnFace), static_cast<TColor>(ColorToRGB(clBtnFace)));
  EXPECT_FALSE(CustomStyleActive());
}

// A themed selection leaves the text its own colour, so what it paints must keep window text readable:
// a full highlight fill under black text made the current cell of every grid unreadable.
TEST_F(GraphicsTest, ThemedSelectionsAreATintUnderWhichWindowTextStaysReadable) {
  TCustomStyleServices* s = StyleServices();
  SetThemesEnabled(true);
  const auto luma = [](TColor c) {
    const auto rgb = static_cast<uint32_t>(ColorToRGB(c));
    // The weights add up to 1000, so the result runs from 0 for black to 255 for white. Red is
    // taken from the lowest byte.
    return (299 * (rgb & 0xFF) + 587 * ((rgb >> 8) & 0xFF) + 114 * ((rgb >> 16) & 0xFF)) / 1000;
  };
  for (const TThemedElementDetails& d :
       {s->GetElementDetails(tgCellSelected), s->GetElementDetails(tgCellRowSelectedCenter),
        s->GetElementDetails(tlListItemSelected), s->GetElementDetails(tmcGridCellSelected)}) {
    auto b = White(40, 30);
    ASSERT_TRUE(s->DrawElement(b->GetCanvas()->GetHandle(), d, TRect(0, 0, 40, 30)));
    // The element fills the whole bitmap, so the centre pixel is well away from any border it may
    // draw.
    const TColor inside = At(b.get(), 20, 15);
    TColor fill, text;
    ASSERT_TRUE(s->GetElementColor(d, ecFillColor, fill));
    ASSERT_TRUE(s->GetElementColor(d, ecTextColor, text));
    // The reported fill may be symbolic, so it is resolved first, and the mask limits the
    // comparison to the three channels.
    EXPECT_EQ(inside & 0xFFFFFF, ColorToRGB(fill) & 0xFFFFFF) << d.Element << "/" << d.Part;
    EXPECT_NE(inside & 0xFFFFFF, ColorToRGB(clHighlight) & 0xFFFFFF) << d.Element << "/" << d.Part;
    // The casts matter because luma is unsigned and a darker fill would wrap around. A fill such
    // as RGB(10, 36, 106) has luma 36, so black text on it would miss the limit of 120.
    EXPECT_GT(std::abs(static_cast<int>(luma(inside)) - static_cast<int>(luma(text))), 120)
        << d.Element << "/" << d.Part;
  }
}
