// What the editors draw over their edit window and on their own: the grey text of an empty editor, the
// image chosen from the value, the red mark of an empty required field, the tooltip of a clipped text,
// and the check box that paints and toggles itself.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gridlib/editors/DBCtrlsEh.h"
#include "platform/controls/Forms.h"
#include "platform/graphics/ImageList.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

// An editor measures its text room in its window's coordinates, frame included (CalcEditRect): its
// pictures are of the whole window.

// Pixels of a colour inside a rectangle of a picture.
bool HasColourIn(TBitmap* picture, const TRect& rect, TColor colour) {
  // The rectangle is half-open: Right and Bottom lie outside it, so an empty rectangle gives
  // false. The match is exact, which suits solid fills and marks; smoothed text needs HasInkIn
  // below.
  for (Integer y = rect.Top; y < rect.Bottom; ++y)
    for (Integer x = rect.Left; x < rect.Right; ++x)
      if (PixelAt(picture, x, y) == colour) return true;
  return false;
}

// Pixels of text drawn in a colour on a background: a smoothed or slanted face may leave no pixel of the
// pure colour, so a pixel counts that stands at least halfway from the background to the ink in every
// channel.
bool HasInkIn(TBitmap* picture, const TRect& rect, TColor ink, TColor background) {
  // Ink at 192 on a background of 255 is 63 apart: 223 counts (31 * 2 = 62), 224 does not (32 * 2
  // = 64). Where ink and background share a channel value the distance is 0, and the pixel must
  // match that channel exactly.
  const auto halfway = [](Integer c, Integer i, Integer b) { return std::abs(c - i) * 2 <= std::abs(b - i); };
  // System colours are not plain RGB values, so both are resolved before their channels are taken
  // apart.
  const TColor i = ColorToRGB(ink), b = ColorToRGB(background);
  for (Integer y = rect.Top; y < rect.Bottom; ++y)
    for (Integer x = rect.Left; x < rect.Right; ++x) {
      const TColor c = PixelAt(picture, x, y);
      if (halfway(GetRValue(c), GetRValue(i), GetRValue(b)) &&
          halfway(GetGValue(c), GetGValue(i), GetGValue(b)) &&
          halfway(GetBValue(c), GetBValue(i), GetBValue(b)))
        return true;
    }
  return false;
}

// Pixels that are neither of two colours (something drawn on a plain background).
bool HasOtherThanIn(TBitmap* picture, const TRect& rect, TColor a, TColor b) {
  // Passing the same colour twice turns this into a search for anything but the background, as the
  // check box test does for its caption.
  for (Integer y = rect.Top; y < rect.Bottom; ++y)
    for (Integer x = rect.Left; x < rect.Right; ++x) {
      const TColor c = PixelAt(picture, x, y);
      if (c != a && c != b) return true;
    }
  return false;
}

// The leftmost and rightmost columns holding anything but the background inside a rectangle; -1 when
// nothing is drawn there.
std::pair<Integer, Integer> InkColumnsIn(TBitmap* picture, const TRect& rect, TColor background) {
  // Columns are visited from left to right, so first is set once while last moves on with each
  // further drawn column.
  Integer first = -1, last = -1;
  for (Integer x = rect.Left; x < rect.Right; ++x)
    for (Integer y = rect.Top; y < rect.Bottom; ++y)
      if (PixelAt(picture, x, y) != background) {
        if (first < 0) first = x;
        last = x;
        // One drawn pixel settles the column, so the break leaves just the inner loop and the scan
        // goes on with the next column.
        break;
      }
  return {first, last};
}

// The rows holding anything but the background.
Integer InkRowsIn(TBitmap* picture, const TRect& rect, TColor background) {
  // This counts drawn rows and not the span from first to last: blank rows between two lines of
  // text add nothing.
  Integer rows = 0;
  for (Integer y = rect.Top; y < rect.Bottom; ++y)
    for (Integer x = rect.Left; x < rect.Right; ++x)
      if (PixelAt(picture, x, y) != background) {
        ++rows;
        break;
      }
  return rows;
}

// Shows a form with an editor bound to the name field of a one-row data set, plus a plain edit
// that can take the focus away. The row's name is Null, so edit_ starts empty in each test; qty
// and active serve the number editor and the check box that single tests add.
class EditorLookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The other objects are created with the form as their owner, and TearDown resets nothing but
    // the form. The raw pointers below are borrowed and must not be deleted by a test.
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetBounds(0, 0, 400, 300);
    data_ = new TTestDataSet(form_.get());
    data_->GetFieldDefs()->Add(u"name", ftString, 60);
    data_->GetFieldDefs()->Add(u"qty", ftFloat);
    data_->GetFieldDefs()->Add(u"active", ftBoolean);
    // The values follow the order of the field definitions above: name, qty, active.
    data_->AddRow({Variant::Null(), Variant(3.6), Variant(false)});
    data_->Open();
    source_ = new TDataSource(form_.get());
    source_->SetDataSet(data_);
    edit_ = new TDBEditEh(form_.get());
    edit_->SetParent(form_.get());
    edit_->SetBounds(10, 10, 160, 24);
    edit_->SetDataSource(source_);
    edit_->SetDataField(u"name");
    other_ = new TEdit(form_.get());
    other_->SetParent(form_.get());
    other_->SetBounds(10, 200, 100, 24);
    // The window has to be shown and its pending events handled before a test can take a picture
    // of it or move the focus.
    form_->Show();
    ProcessPendingEvents();
  }
  void TearDown() override { form_.reset(); }

  std::unique_ptr<TForm> form_;
  TTestDataSet* data_ = nullptr;
  TDataSource* source_ = nullptr;
  TDBEditEh* edit_ = nullptr;
  TEdit* other_ = nullptr;
};

TEST_F(EditorLookTest, EmptyDataTextShowsOnlyWhileTheEditorIsEmpty) {
  TControlEmptyDataInfoEh* info = edit_->GetEmptyDataInfo();
  EXPECT_EQ(info->GetFont()->GetColor(), clSilver);
  EXPECT_TRUE(info->GetFont()->GetStyle().Contains(fsItalic));
  info->SetText(u"Наименование");
  ProcessPendingEvents();
  // Measured once while the editor is empty and used again for the second picture, so both
  // pictures are searched in the same place.
  const TRect textRect = edit_->CalcEditRect();
  auto picture = CaptureWindow(edit_);
  EXPECT_TRUE(HasColourIn(picture.get(), textRect, clSilver)) << "the empty editor shows the grey text";

  other_->SetFocus();
  // A field takes a value after the data set has entered editing; the Cancel further down drops
  // the value, so the row's name is Null again.
  data_->Edit();
  data_->FieldByName(u"name")->SetAsString(u"Болт");
  ProcessPendingEvents();
  picture = CaptureWindow(edit_);
  EXPECT_FALSE(HasColourIn(picture.get(), textRect, clSilver)) << "a value hides it";
  data_->Cancel();

  // The editor's font size reaches it while it follows the editor; its own colour ends that.
  edit_->GetFont()->SetSize(14);
  // The info's font still follows the editor here, so the 14 arrives without being set on it.
  EXPECT_EQ(info->GetFont()->GetSize(), 14);
  info->GetFont()->SetColor(clGray);
  // Giving the info's font a colour of its own clears ParentFont. The later change of the editor
  // to size 9 therefore passes it by, and it stays at 14.
  EXPECT_FALSE(info->GetParentFont());
  edit_->GetFont()->SetSize(9);
  EXPECT_EQ(info->GetFont()->GetSize(), 14);

  // A colour alone counts as something to show.
  info->SetText(u"");
  // With neither a text nor a colour set there is nothing to show, even though the field is still
  // empty.
  EXPECT_FALSE(info->Showing());
  info->SetColor(clYellow);
  EXPECT_TRUE(info->Showing());
}

TEST_F(EditorLookTest, ImageFollowsTheValueAndMovesTheText) {
  TImageList images(nullptr);
  images.SetWidth(16);
  images.SetHeight(16);
  // Six images give the indexes 0 to 5, enough for the highest index expected below, 4. They are
  // all red, so a picture tells that an image was drawn but not which one; the index is checked on
  // its own.
  for (int i = 0; i < 6; ++i) {
    TBitmap glyph(16, 16);
    glyph.GetCanvas()->GetBrush()->SetColor(clRed);
    glyph.GetCanvas()->FillRect(TRect(0, 0, 16, 16));
    images.Add(&glyph, nullptr);
  }
  const TRect before = edit_->CalcEditRect();
  edit_->SetImages(&images);
  // The text moves by 16 + 4 = 20 pixels as soon as a list is attached, whether or not the value
  // chooses an image.
  EXPECT_EQ(edit_->CalcEditRect().Left, before.Left + 20) << "the image's width and a gap of four";
  EXPECT_EQ(edit_->GetEditImage()->GetImageIndex(), -1) << "a text value chooses no image";

  ProcessPendingEvents();
  // The searched strip is the 20 pixels the text gave up, where an image would stand.
  EXPECT_FALSE(HasColourIn(CaptureWindow(edit_).get(), TRect(before.Left, 4, before.Left + 20, 20), clRed))
      << "no image chosen, none drawn";

  // A number editor's value picks the image: 3.6 rounds to image 4; a handler may choose another.
  auto* number = new TDBNumberEditEh(form_.get());
  number->SetParent(form_.get());
  number->SetBounds(10, 100, 160, 24);
  number->SetDataSource(source_);
  number->SetDataField(u"qty");
  number->SetImages(&images);
  // The index is already worked out once field and images are set; no repaint is needed before it
  // is read.
  EXPECT_EQ(number->GetEditImage()->GetImageIndex(), 4);
  ProcessPendingEvents();
  auto picture = CaptureWindow(number);
  // The number editor has the same size as edit_, so the strip measured there is used here too.
  EXPECT_TRUE(HasColourIn(picture.get(), TRect(before.Left, 4, before.Left + 20, 20), clRed));
  // Halves go to the even neighbour.
  for (const auto& [value, index] : {std::pair{2.5, 2}, {3.5, 4}, {0.5, 0}, {4.49, 4}}) {
    // Rounding halves up would turn 2.5 into 3 and 0.5 into 1, so these two values tell the rules
    // apart. 3.5 gives 4 under both, and 4.49 is no half at all.
    number->SetValue(Variant(value));
    EXPECT_EQ(number->GetEditImage()->GetImageIndex(), index) << value;
  }
  // The handler receives the index by reference and overwrites it. The last value, 4.49, had
  // chosen image 4, so a 1 can come only from the handler.
  number->OnGetImageIndex = TGetImageIndexEventEh([](TObject*, Integer& index) { index = 1; });
  // Asks for the index anew, because the value itself has not changed since the handler was
  // assigned.
  number->UpdateImageIndex();
  EXPECT_EQ(number->GetEditImage()->GetImageIndex(), 1);
  edit_->SetImages(nullptr);
  // Without a list the 20 pixels go back to the text.
  EXPECT_EQ(edit_->CalcEditRect().Left, before.Left);
}

TEST_F(EditorLookTest, RequiredMarkWhileTheRequiredFieldIsEmptyInEditing) {
  data_->FieldByName(u"name")->SetRequired(true);
  edit_->SetHighlightRequired(true);
  const TRect r = edit_->CalcEditRect();
  // A strip one pixel high, the lowest row of the text's room, since Bottom itself is outside a
  // rectangle.
  const TRect markRow(r.Left, r.Bottom - 1, r.Right, r.Bottom);
  ProcessPendingEvents();
  EXPECT_FALSE(HasColourIn(CaptureWindow(edit_).get(), markRow, clRed)) << "browsing: no mark";
  // The field has been Null and required from the start; entering editing is the one condition
  // that was still lacking for the mark.
  data_->Edit();
  ProcessPendingEvents();
  EXPECT_TRUE(HasColourIn(CaptureWindow(edit_).get(), markRow, clRed));
  // The flag comes in by reference, so the handler can withdraw a mark that the field's state
  // calls for.
  edit_->OnCheckDrawRequiredState =
      TOnCheckDrawRequiredStateEventEh([](TObject*, bool& draw) { draw = false; });
  // Asks for a repaint, so that the next picture is drawn with the handler in place.
  edit_->Invalidate();
  ProcessPendingEvents();
  EXPECT_FALSE(HasColourIn(CaptureWindow(edit_).get(), markRow, clRed)) << "the handler has the last word";
  data_->Cancel();
}

TEST_F(EditorLookTest, TooltipShowsAClippedTextAndOtherwiseOnlyTheUsersHint) {
  edit_->SetTooltips(true);
  // The qualified call reads the base control's flag. It is on here although the user's own hint
  // is switched separately through the editor's SetShowHint, as the cases below do.
  EXPECT_TRUE(edit_->TControl::GetShowHint()) << "tooltips need the hint machinery";
  struct Case {
    const char16_t* text;
    bool ownHint;
    bool shown;
    bool whole;
  };
  // A short text is refused unless the user's hint is on, and then that hint stays as it is. A
  // text too long for the 160-pixel box is shown even with the user's hint off.
  const Case cases[] = {
      {u"Болт", false, false, false},
      {u"Болт", true, true, false},
      {u"Болт с шестигранной головкой и мелкой резьбой М8х1", false, true, true},
  };
  for (const Case& c : cases) {
    edit_->SetShowHint(c.ownHint);
    edit_->SetHint(u"подсказка");
    data_->Edit();
    data_->FieldByName(u"name")->SetAsString(c.text);
    THintInfo info;
    // Filled with the user's hint beforehand, so a different text afterwards proves that the
    // editor replaced it.
    info.HintStr = u"подсказка";
    // The message carries a pointer to info, which the editor may change in place. A result of
    // zero lets the hint appear; anything else refuses it.
    const LRESULT refused = edit_->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(refused == 0, c.shown) << StringToUtf8(c.text);
    if (c.whole) {
      EXPECT_EQ(info.HintStr, String(c.text));
      EXPECT_EQ(info.HintWindowClass, TToolTipsWindow::StaticClass());
      // A tooltip with the whole text opens at the editor's lower left corner, in screen
      // coordinates.
      EXPECT_EQ(info.HintPos, edit_->ClientToScreen(TPoint(0, edit_->GetHeight())));
    } else if (c.shown) {
      EXPECT_EQ(info.HintStr, u"подсказка");
    }
    // Ends editing in each round, so the next case starts from the stored row again.
    data_->Cancel();
  }
}

TEST_F(EditorLookTest, AutoSizedHeightFollowsFontBordersAndImage) {
  const Integer border = GetSystemMetrics(SM_CYBORDER);
  // A lambda and not a stored number: the font changes during the test, and each call measures the
  // font of that moment.
  const auto line = [this] { return GetFontTextHeightEh(nullptr, edit_->GetFont(), false); };
  // SetUp asked for a height of 24, but with AutoSize on the height is the text line plus eight
  // border widths.
  EXPECT_EQ(edit_->GetHeight(), 8 * border + line()) << "the height asked for gives way to the font's";
  struct Case {
    bool flat;
    bool ctl3D;
    Integer borders;
  };
  // Being flat and lacking the 3-D look each take two border widths off the eight. With a border
  // of 1 and a line of 15 pixels the four heights are 23, 21, 21 and 19.
  for (const Case& c :
       {Case{false, true, 8}, Case{true, true, 6}, Case{false, false, 6}, Case{true, false, 4}}) {
    edit_->SetFlat(c.flat);
    edit_->SetCtl3D(c.ctl3D);
    // Asks for a height of 40 that none of the cases may keep, so a height left over from the
    // previous round cannot pass.
    edit_->SetBounds(10, 10, 160, 40);
    EXPECT_EQ(edit_->GetHeight(), c.borders * border + line()) << "flat " << c.flat << ", 3-D " << c.ctl3D;
  }
  edit_->SetFlat(false);
  edit_->SetCtl3D(true);
  edit_->GetFont()->SetSize(18);
  EXPECT_EQ(edit_->GetHeight(), 8 * border + line()) << "a larger font makes the box higher";
  edit_->GetFont()->SetSize(9);

  // A 40-pixel image is taller than the text; without UseImageHeight the text decides again.
  TImageList images(nullptr);
  images.SetWidth(40);
  images.SetHeight(40);
  edit_->SetImages(&images);
  // The image's height takes the place of the line's height; the borders are added as before.
  EXPECT_EQ(edit_->GetHeight(), 8 * border + 40);
  edit_->GetEditImage()->SetUseImageHeight(false);
  EXPECT_EQ(edit_->GetHeight(), 8 * border + line());
  edit_->SetImages(nullptr);

  // Without AutoSize, or without a border (a grid's cell), the height is free.
  edit_->SetAutoSize(false);
  edit_->SetBounds(10, 10, 160, 50);
  EXPECT_EQ(edit_->GetHeight(), 50);
  edit_->SetAutoSize(true);
  // Switching AutoSize back on is enough to pull the height in from 50; no new SetBounds is
  // needed.
  EXPECT_EQ(edit_->GetHeight(), 8 * border + line());
  // AutoSize stays on here, so it is the missing border alone that lets the 50 stand.
  edit_->SetBorderStyle(bsNone);
  edit_->SetBounds(10, 10, 160, 50);
  EXPECT_EQ(edit_->GetHeight(), 50);
}

TEST_F(EditorLookTest, BorderLightsOnFocusHoverAndAlways) {
  // The theme switch outlives this test, so the guard turns themes on again however the test is
  // left, a failed assertion included.
  auto themes = MakeScopeExit([] { SetThemesEnabled(true); });
  enum Trigger { None, Hover, Focus, Always };
  struct Case {
    bool themes;
    bool flat;
    Trigger trigger;
    TColor edge;  // the left edge's middle pixel; clNone: anything but the highlight
    const char* what;
  };
  // Pixels are compared with the colours the style services give for these system colours, since a
  // picture holds no symbolic colours.
  const TColor face = StyleServices()->GetSystemColor(clBtnFace);
  const TColor shadow = StyleServices()->GetSystemColor(clBtnShadow);
  const TColor light = HoverFrameColorEh();
  const Case cases[] = {
      {false, true, None, face, "flat, idle: a button-face frame"},
      {false, true, Hover, shadow, "flat under the mouse: the sunken edge"},
      {false, true, Focus, shadow, "flat and focused: the sunken edge"},
      {false, true, Always, shadow, "flat with AlwaysShowBorder: the sunken edge"},
      {true, false, Hover, light, "themed under the mouse: the lit frame"},
      {true, false, None, clNone, "themed, idle: the window's own frame"},
  };
  // The editor must not hold the focus at the start, or the idle first case would already have a
  // trigger.
  other_->SetFocus();
  for (const Case& c : cases) {
    SetThemesEnabled(c.themes);
    edit_->SetFlat(c.flat);
    // The message is sent straight to the editor, so the test does not depend on where the real
    // mouse pointer is.
    if (c.trigger == Hover) edit_->Perform(CM_MOUSEENTER, 0, 0);
    if (c.trigger == Focus) edit_->SetFocus();
    if (c.trigger == Always) edit_->SetAlwaysShowBorder(true);
    ProcessPendingEvents();
    EXPECT_EQ(edit_->GetBorderActive(), c.trigger != None) << c.what;
    EXPECT_EQ(edit_->GetButtonsBox()->GetBorderActive(), c.trigger != None)
        << c.what << ": the buttons follow";
    // Column 0 at half the height lies on the left frame, well away from the corners.
    const TColor edge = PixelAt(CaptureWindow(edit_).get(), 0, edit_->GetHeight() / 2);
    // The idle themed frame has no fixed colour to compare with, so clNone asks merely that it
    // differs from the lit one.
    if (c.edge == clNone)
      EXPECT_NE(edge, light) << c.what;
    else
      EXPECT_EQ(edge, c.edge) << c.what;
    // The three triggers are undone whichever one the case used, so the next case starts from a
    // dark border.
    edit_->Perform(CM_MOUSELEAVE, 0, 0);
    other_->SetFocus();
    edit_->SetAlwaysShowBorder(false);
    ProcessPendingEvents();
    EXPECT_FALSE(edit_->GetBorderActive()) << c.what << ": dark again";
  }
}

TEST_F(EditorLookTest, UnfocusedEditorDrawsAlignedAndWrappedTextItself) {
  // A box aligned right by hand, and a number editor aligned right by its kind.
  auto* box = new TDBEditEh(form_.get());
  box->SetText(u"12345");
  box->SetAlignment(taRightJustify);
  auto* number = new TDBNumberEditEh(form_.get());
  number->SetValue(Variant(12345));
  // The two editors have different classes, and an initializer list needs one element type; the
  // casts give both the common base.
  for (TCustomDBEditEh* edit : {static_cast<TCustomDBEditEh*>(box), static_cast<TCustomDBEditEh*>(number)}) {
    SCOPED_TRACE(edit == box ? "edit box" : "number editor");
    edit->SetParent(form_.get());
    edit->SetBounds(10, 60, 200, 24);
    ProcessPendingEvents();
    // The text's room without the window's focus frame.
    TRect text = edit->CalcEditRect();
    // Frame pixels differ from the background and would be taken for ink, so the rectangle shrinks
    // by two pixels on each side.
    InflateRect(&text, -2, -2);
    const TColor back = edit->GetPaintBackgroundColor();
    auto ink = InkColumnsIn(CaptureWindow(edit).get(), text, back);
    // The leftmost ink must lie in the right half, so the text is short of reaching the left; the
    // next check puts its end within eight pixels of the right edge.
    EXPECT_GT(ink.first, text.Left + text.Width() / 2) << "unfocused, the editor draws it right-aligned";
    EXPECT_GE(ink.second, text.Right - 8);
    edit->SetFocus();
    ProcessPendingEvents();
    ink = InkColumnsIn(CaptureWindow(edit).get(), text, back);
    EXPECT_LT(ink.first, text.Left + 8) << "focused, the edit window shows it from the left for editing";
    EXPECT_LT(ink.second, text.Left + text.Width() / 2);
    other_->SetFocus();
    // Both editors use the same place on the form, so each leaves it before the other is shown.
    // The box is put back after the loop.
    edit->SetParent(nullptr);
  }
  box->SetParent(form_.get());
  const TColor back = box->GetPaintBackgroundColor();

  // Unfocused, a selection left in the window is not shown.
  other_->SetFocus();
  box->SetAlignment(taLeftJustify);
  ProcessPendingEvents();
  auto plain = CaptureWindow(box);
  // Selects the characters 2, 3 and 4 of "12345", since the start counts from 0.
  box->SetSelStart(1);
  box->SetSelLength(3);
  ProcessPendingEvents();
  auto selected = CaptureWindow(box);
  // The whole windows are compared, so a single pixel changed by the selection fails the test.
  Integer differing = 0;
  for (Integer y = 0; y < box->GetHeight(); ++y)
    for (Integer x = 0; x < box->GetWidth(); ++x)
      if (PixelAt(plain.get(), x, y) != PixelAt(selected.get(), x, y)) ++differing;
  EXPECT_EQ(differing, 0) << "the selection shows only while focused";

  // Word wrap: a long text takes several lines of a high box while unfocused.
  box->SetAlignment(taLeftJustify);
  // AutoSize has to go first; otherwise the height of 70 would give way to that of one text line.
  box->SetAutoSize(false);
  box->SetBounds(10, 60, 120, 70);
  box->SetText(u"Болт с шестигранной головкой и мелкой резьбой");
  ProcessPendingEvents();
  const TRect tall = box->CalcEditRect();
  // The rows taken by the same text without wrapping serve as the measure; the letters' height
  // need not be known.
  const Integer oneLine = InkRowsIn(CaptureWindow(box).get(), tall, back);
  box->SetWordWrap(true);
  ProcessPendingEvents();
  const Integer wrapped = InkRowsIn(CaptureWindow(box).get(), tall, back);
  EXPECT_GT(wrapped, oneLine + 8) << "the text is wrapped into lines below each other";
  const auto ink = InkColumnsIn(CaptureWindow(box).get(), tall, back);
  EXPECT_LT(ink.second, tall.Right) << "nothing is drawn past the text's room";
}

TEST_F(EditorLookTest, CursorIsTheArrowOverImageAndButtons) {
  TImageList images(nullptr);
  images.SetWidth(16);
  images.SetHeight(16);
  edit_->SetImages(&images);
  edit_->GetEditButton()->SetVisible(true);
  const TRect image = edit_->GetEditImageRect();
  const TRect buttons = edit_->GetEditButtonsRect();
  // The points tried below are derived from these two rectangles, so with an empty one they would
  // mean nothing and the test stops here.
  ASSERT_FALSE(IsRectEmpty(image));
  ASSERT_FALSE(IsRectEmpty(buttons));
  const Integer middle = edit_->GetHeight() / 2;
  struct Case {
    TPoint at;
    TCursor cursor;
  };
  // The first point lies inside the image, the second on the button, and the third ten pixels to
  // the right of the image, over the text.
  for (const Case& c :
       {Case{TPoint(image.Left + 4, middle), crArrow}, Case{TPoint(buttons.Left + 2, middle), crArrow},
        Case{TPoint(image.Right + 10, middle), crIBeam}})
    EXPECT_EQ(edit_->GetCursorAt(c.at), c.cursor) << c.at.X;
  edit_->TControl::SetCursor(crHandPoint);
  EXPECT_EQ(edit_->GetCursorAt(TPoint(image.Right + 10, middle)), crHandPoint)
      << "the user's cursor over the text";
}

TEST_F(EditorLookTest, EmptyDataTextLeavesTheCaretVisible) {
  edit_->SetFocus();
  ProcessPendingEvents();
  TRect text = edit_->CalcEditRect();
  const TColor back = edit_->GetPaintBackgroundColor();
  // The caret is the only ink in the middle rows of the focused empty editor.
  const TRect middle(text.Left, text.Top + text.Height() / 3, text.Right, text.Bottom - text.Height() / 3);
  // Taken before any empty-data text is set, to learn the caret's column; the same column is
  // looked at again once the text is there.
  const auto caret = InkColumnsIn(CaptureWindow(edit_).get(), middle, back);
  // Must stop the test: a column of -1 lies outside the picture that is read below.
  ASSERT_GE(caret.first, 0) << "the caret is drawn";
  edit_->GetEmptyDataInfo()->SetText(u"Наименование");
  edit_->GetEmptyDataInfo()->GetFont()->SetColor(clRed);
  edit_->SetFocus();
  ProcessPendingEvents();
  auto picture = CaptureWindow(edit_);
  EXPECT_TRUE(HasInkIn(picture.get(), text, clRed, back)) << "the empty-data text shows while focused";
  const TColor caretInk = PixelAt(picture.get(), caret.first, middle.Top + middle.Height() / 2);
  EXPECT_NE(caretInk, back) << "the caret is still there";
  // Red here would be a letter of the empty-data text covering the caret, so being different from
  // the background is not enough.
  EXPECT_NE(caretInk, clRed);
}

TEST_F(EditorLookTest, CheckBoxPaintsItsStateAndToggles) {
  auto* box = new TDBCheckBoxEh(form_.get());
  box->SetParent(form_.get());
  box->SetBounds(10, 60, 120, 20);
  box->SetCaption(u"Активен");
  box->SetDataSource(source_);
  box->SetDataField(u"active");
  ProcessPendingEvents();
  const TColor back = StyleServices()->GetSystemColor(box->GetColor());
  // Starts at column 30, to the right of the check square, so the square cannot be mistaken for
  // the caption.
  const TRect caption(30, 0, 120, 20);
  auto unchecked = CaptureWindow(box);
  EXPECT_TRUE(HasOtherThanIn(unchecked.get(), caption, back, back)) << "the caption is drawn";

  box->SetFocus();
  ProcessPendingEvents();
  SendKey(box, VK_SPACE);
  EXPECT_EQ(box->GetState(), cbChecked) << "space toggles";
  auto checked = CaptureWindow(box);
  bool differs = false;
  // Compares the left 20 by 20 pixels, where the square stands; both loops stop at the first
  // difference.
  for (Integer y = 0; y < 20 && !differs; ++y)
    for (Integer x = 0; x < 20 && !differs; ++x)
      differs = PixelAt(checked.get(), x, y) != PixelAt(unchecked.get(), x, y);
  EXPECT_TRUE(differs) << "the box shows the check";
  SendClick(box, TPoint(6, 10));
  EXPECT_EQ(box->GetState(), cbUnchecked) << "a click toggles";
  other_->SetFocus();
  ProcessPendingEvents();
  // The space and the click cancel each other out, so the field holds the false its row began
  // with.
  EXPECT_FALSE(data_->FieldByName(u"active")->GetAsBoolean());
  data_->Cancel();
}

}  // namespace
