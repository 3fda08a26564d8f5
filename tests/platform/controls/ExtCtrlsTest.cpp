// The extra controls: panel bevels and client area, bevel and shape pictures, the image's canvas and
// placement, the splitter's drag, the radio group's ItemIndex and clicks, the paint box; and a form
// resource with one of each standard control that loads, saves back unchanged and renders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "platform/classes/Streaming.h"
#include "platform/classes/Streams.h"
#include "platform/classes/StringList.h"
#include "platform/controls/Buttons.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Images.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/FormTest.h"
#include "platform/testing/TestSupport.h"
#include "tests/platform/controls/FormText.h"

namespace {

using ExtCtrlsTest = FormTest;

// The child fills the panel's client area, so its bounds measure how much room the bevels take,
// and its red face shows where they stop.
TEST_F(ExtCtrlsTest, PanelDrawsItsBevelsAndKeepsChildrenInsideThem) {
  auto* panel = Make<TPanel>(form, Bounds(10, 10, 120, 60));
  // Without a caption no text can fall on the sampled pixels.
  panel->SetCaption(u"");
  auto* child = Make<TPanel>(panel, Bounds(0, 0, 10, 10));
  child->SetAlign(alClient);
  child->SetBevelOuter(bvNone);
  child->SetColor(clRed);
  ShowForm();
  // topLeft and bottomRight are the colours of the outer bevel's light and dark sides; lowering
  // the panel swaps them.
  struct Case {
    TBevelCut outer, inner;
    Integer width;
    TColor topLeft, bottomRight;
  } cases[] = {
      {bvRaised, bvNone, 1, clBtnHighlight, clBtnShadow},
      {bvLowered, bvNone, 1, clBtnShadow, clBtnHighlight},
      {bvRaised, bvLowered, 2, clBtnHighlight, clBtnShadow},
  };
  for (const Case& c : cases) {
    panel->SetBevelOuter(c.outer);
    panel->SetBevelInner(c.inner);
    panel->SetBevelWidth(c.width);
    ProcessPendingEvents();
    // Each bevel takes its width on every side, and the inner one doubles that. The last case has
    // width 2 and two bevels, so the inset is 4 and the child covers (4, 4, 116, 56).
    Integer inset = c.width * (c.inner != bvNone ? 2 : 1);
    EXPECT_EQ(child->GetBoundsRect(), TRect(inset, inset, 120 - inset, 60 - inset)) << c.outer << c.inner;
    auto shot = CaptureControl(panel);
    // Sampled halfway down the edges: column 0 is the left side of the outer bevel and column 119
    // the last column of a panel 120 wide.
    EXPECT_EQ(PixelAt(shot.get(), 0, 30), ColorToRGB(c.topLeft));
    EXPECT_EQ(PixelAt(shot.get(), 119, 30), ColorToRGB(c.bottomRight));
    EXPECT_EQ(PixelAt(shot.get(), 60, 30), ColorToRGB(clRed));
  }
  panel->SetBevelOuter(bvNone);
  panel->SetBevelInner(bvNone);
  // With both bevels gone the child is back to the full panel, and its bounds are right before any
  // events are processed.
  EXPECT_EQ(child->GetBoundsRect(), TRect(0, 0, 120, 60));
}

TEST_F(ExtCtrlsTest, PanelCaptionFollowsAlignment) {
  auto* panel = Make<TPanel>(form, Bounds(10, 10, 200, 40));
  panel->SetCaption(u"ЖЖЖ");
  ShowForm();
  // Returns the first and last columns holding a text-dark pixel, or -1 and -1 if there is none.
  // The scan leaves out two pixels on each side so that the panel's edge is not taken for text.
  auto darkColumns = [&] {
    auto shot = CaptureControl(panel);
    // Text-dark rather than black: a smoothed face may leave no pixel fully black.
    Integer first = -1, last = -1;
    for (Integer x = 2; x < 198; ++x)
      for (Integer y = 2; y < 38; ++y)
        if (const TColor c = PixelAt(shot.get(), x, y);
            GetRValue(c) < 96 && GetGValue(c) < 96 && GetBValue(c) < 96) {
          if (first < 0) first = x;
          last = x;
        }
    return std::make_pair(first, last);
  };
  panel->SetAlignment(taLeftJustify);
  auto left = darkColumns();
  panel->SetAlignment(taCenter);
  auto center = darkColumns();
  panel->SetAlignment(taRightJustify);
  auto right = darkColumns();
  // Shows that text was found at all; with -1 the next check, "less than 10", would pass on an
  // empty panel.
  ASSERT_GE(left.first, 0);
  EXPECT_LT(left.first, 10);
  // The middle of the text is compared with the middle of the 200 pixel panel, with some slack for
  // the glyphs' own side spacing.
  EXPECT_NEAR((center.first + center.second) / 2.0, 100, 4);
  EXPECT_GT(right.second, 188);
}

TEST_F(ExtCtrlsTest, ShapeAndBevelPaintTheirKinds) {
  // The control is deliberately wider than high: a circle takes the shorter side, 40, as its
  // diameter and is centred, so it covers columns 10 to 50 and leaves column 8 free.
  auto* shape = Make<TShape>(form, Bounds(10, 10, 60, 40));
  shape->SetShape(stCircle);
  shape->GetBrush()->SetColor(clRed);
  shape->GetPen()->SetColor(clBlue);
  auto* bevel = Make<TBevel>(form, Bounds(100, 10, 60, 40));
  bevel->SetShape(bsTopLine);
  ShowForm();
  auto s = CaptureControl(shape);
  EXPECT_EQ(PixelAt(s.get(), 30, 20), ColorToRGB(clRed));
  EXPECT_NE(PixelAt(s.get(), 2, 2), ColorToRGB(clRed)) << "a circle leaves the corners";
  EXPECT_NE(PixelAt(s.get(), 8, 20), ColorToRGB(clRed)) << "a circle is as wide as it is high";
  shape->SetShape(stRectangle);
  s = CaptureControl(shape);
  // The rectangle reaches the control's edge, so the corner shows the pen's blue and a point a few
  // pixels inside the brush's red.
  EXPECT_EQ(PixelAt(s.get(), 0, 0), ColorToRGB(clBlue));
  EXPECT_EQ(PixelAt(s.get(), 3, 3), ColorToRGB(clRed));

  auto b = CaptureControl(bevel);
  // The line is two pixels high, shadow over highlight; bsRaised below turns the order round.
  EXPECT_EQ(PixelAt(b.get(), 30, 0), ColorToRGB(clBtnShadow));
  EXPECT_EQ(PixelAt(b.get(), 30, 1), ColorToRGB(clBtnHighlight));
  bevel->SetStyle(bsRaised);
  b = CaptureControl(bevel);
  EXPECT_EQ(PixelAt(b.get(), 30, 0), ColorToRGB(clBtnHighlight));
}

TEST_F(ExtCtrlsTest, ImageCanvasDrawsIntoItsBitmapAndPlacementFollowsTheFlags) {
  auto* image = Make<TImage>(form, Bounds(10, 10, 80, 40));
  // Asking for the canvas is what gives the empty picture its bitmap, so the size check below
  // depends on this call.
  TCanvas* canvas = image->GetCanvas();
  EXPECT_EQ(image->GetPicture()->GetWidth(), 80) << "an empty picture becomes a bitmap of the control's size";
  canvas->GetBrush()->SetColor(clLime);
  // Drawn before the form is shown: the colour lasts because it goes into the picture's bitmap and
  // not onto the screen.
  canvas->FillRect(TRect(0, 0, 80, 40));
  ShowForm();
  auto shot = CaptureControl(image);
  EXPECT_EQ(PixelAt(shot.get(), 40, 20), ColorToRGB(clLime));

  TBitmap small;
  // The picture is 20 by 10, the same 2:1 ratio as the 80 by 40 control, so a proportional stretch
  // fills the control exactly.
  small.SetSize(20, 10);
  image->GetPicture()->SetBitmap(&small);
  // Centring halves the spare room: (80 - 20) / 2 = 30 and (40 - 10) / 2 = 15 give (30, 15, 50,
  // 25). Proportional without stretch leaves a picture that already fits at its own size.
  struct Case {
    bool stretch, proportional, center;
    TRect dest;
  } cases[] = {
      {false, false, false, TRect(0, 0, 20, 10)}, {false, false, true, TRect(30, 15, 50, 25)},
      {true, false, false, TRect(0, 0, 80, 40)},  {true, true, false, TRect(0, 0, 80, 40)},
      {true, true, true, TRect(0, 0, 80, 40)},    {false, true, false, TRect(0, 0, 20, 10)},
  };
  for (const Case& c : cases) {
    image->SetStretch(c.stretch);
    image->SetProportional(c.proportional);
    image->SetCenter(c.center);
    EXPECT_EQ(image->DestRect(), c.dest) << c.stretch << c.proportional << c.center;
  }
  // A tall picture stretched proportionally keeps its ratio and is centred.
  small.SetSize(10, 20);
  image->GetPicture()->SetBitmap(&small);
  image->SetStretch(true);
  image->SetProportional(true);
  image->SetCenter(true);
  // The smaller scale wins: 80 / 10 = 8 but 40 / 20 = 2, so the picture becomes 20 by 40, and the
  // 60 columns left over are shared as 30 on each side.
  EXPECT_EQ(image->DestRect(), TRect(30, 0, 50, 40));
}

TEST_F(ExtCtrlsTest, SplitterResizesTheControlAlignedAgainstItWithinMinSize) {
  auto* left = Make<TPanel>(form, Bounds(0, 0, 100, 100));
  left->SetAlign(alLeft);
  // Both the panel and the splitter are aligned left, and starting at 100 puts the splitter just
  // right of the panel it is to resize. The client-aligned panel takes what remains.
  auto* splitter = Make<TSplitter>(form, Bounds(100, 0, 3, 100));
  splitter->SetAlign(alLeft);
  auto* rest = Make<TPanel>(form, Bounds(0, 0, 10, 10));
  rest->SetAlign(alClient);
  int moved = 0;
  splitter->OnMoved = TNotifyEvent([&moved](TObject*) { ++moved; });
  ShowForm();
  ASSERT_EQ(splitter->GetLeft(), 100);
  // A whole drag as the mouse would make it. The points are relative to the splitter and begin at
  // column 1, so dx is the distance travelled.
  auto drag = [&](Integer dx) {
    SendMouseDown(splitter, mbLeft, TPoint(1, 10));
    SendMouseMove(splitter, TPoint(1 + dx, 10), {ssLeft});
    SendMouseUp(splitter, mbLeft, TPoint(1 + dx, 10));
    ProcessPendingEvents();
  };
  drag(40);
  EXPECT_EQ(left->GetWidth(), 140);
  EXPECT_EQ(splitter->GetLeft(), 140);
  EXPECT_EQ(moved, 1);
  // From 140 this would give -60, so the width stops at the minimum of 30.
  drag(-200);
  EXPECT_EQ(left->GetWidth(), 30) << "MinSize";
  drag(1000);
  EXPECT_EQ(rest->GetWidth(), 30) << "the rest keeps MinSize too";
  // One event for each finished drag, including the two that were cut short by a limit.
  EXPECT_EQ(moved, 3);
}

TEST_F(ExtCtrlsTest, RadioGroupItemIndexFromCodeClicksOnChangeAsTheClassLibraryDoes) {
  auto* group = Make<TRadioGroup>(form, Bounds(10, 10, 200, 120));
  group->GetItems()->SetText(u"Наличные\nКарта\nСчёт");
  int clicks = 0;
  group->OnClick = TNotifyEvent([&clicks](TObject*) { ++clicks; });
  ShowForm();
  // A step sets an index and gives the index and the running click count expected after it.
  // Setting the same index again does not click; -1 clears the choice silently, and 9, beyond the
  // list, does the same; going from no choice to 0 clicks again.
  struct Step {
    Integer set, index;
    int clicksAfter;
  } steps[] = {{1, 1, 1}, {1, 1, 1}, {2, 2, 2}, {-1, -1, 2}, {9, -1, 2}, {0, 0, 3}};
  for (const Step& s : steps) {
    group->SetItemIndex(s.set);
    EXPECT_EQ(group->GetItemIndex(), s.index) << s.set;
    EXPECT_EQ(clicks, s.clicksAfter) << s.set;
    // Keeps the buttons in step with the index: exactly one is checked, or none when the index is
    // -1.
    for (Integer i = 0; i < 3; ++i) EXPECT_EQ(group->GetButton(i)->GetChecked(), i == s.index);
  }
  // A user's click goes through the button and raises the group's OnClick once, just as a change
  // from code does.
  SendClick(group->GetButton(2), TPoint(8, 8));
  EXPECT_EQ(group->GetItemIndex(), 2);
  EXPECT_EQ(clicks, 4);

  group->SetColumns(2);
  // The columns fill downwards: items 0 and 1 stand in the first and item 2 starts the second.
  // Filling by rows would have put item 2 under item 0.
  EXPECT_GT(group->GetButton(2)->GetLeft(), group->GetButton(0)->GetLeft()) << "two columns";
  // Removes the chosen item itself, so the index has to fall back to the last one left, and button
  // 2 no longer exists.
  group->GetItems()->Delete(2);
  EXPECT_EQ(group->GetItemIndex(), 1) << "the index stays inside the list";
  EXPECT_THROW(group->GetButton(2), EListError);
}

TEST_F(ExtCtrlsTest, PaintBoxPaintsThroughOnPaint) {
  auto* box = Make<TPaintBox>(form, Bounds(10, 10, 50, 50));
  // The handler must be in place before the form is shown and captured. It paints the left half of
  // the box, so column 5 is navy and column 40 is not.
  box->OnPaint = TNotifyEvent([box](TObject*) {
    box->GetCanvas()->GetBrush()->SetColor(clNavy);
    box->GetCanvas()->FillRect(TRect(0, 0, 25, 50));
  });
  ShowForm();
  auto shot = CaptureControl(box);
  EXPECT_EQ(PixelAt(shot.get(), 5, 25), ColorToRGB(clNavy));
  EXPECT_NE(PixelAt(shot.get(), 40, 25), ColorToRGB(clNavy));
}

// Right to left the vertical bar takes its room at the left edge: the client area and the children move
// beside it, and back left to right they return.
TEST_F(ExtCtrlsTest, RightToLeftTheScrollBoxsVerticalBarStandsAtTheLeft) {
  // Without a border the client area is the full 104 less the bar. The child ends at row 150 + 30
  // = 180, which calls for the vertical bar, and at column 60, which needs no horizontal one.
  auto* box = Make<TScrollBox>(form, Bounds(10, 10, 104, 104));
  box->SetBorderStyle(bsNone);
  auto* child = Make<TPanel>(box, Bounds(10, 150, 50, 30));
  ShowForm();
  ASSERT_TRUE(box->GetVertScrollBar()->IsScrollBarVisible());
  const Integer ltrOrigin = box->GetClientOrigin().X, ltrChild = child->ClientToScreen(TPoint(0, 0)).X;
  // Right to left comes first, so the second pass shows the box returning from it and not just its
  // initial state.
  for (const bool rtl : {true, false}) {
    box->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
    ProcessPendingEvents();
    const char* what = rtl ? "right to left" : "left to right";
    EXPECT_EQ(box->GetClientWidth(), 104 - 17) << what;
    // The client area keeps its width of 87 and moves by the bar's 17 pixels; the child moves with
    // it.
    EXPECT_EQ(box->GetClientOrigin().X, ltrOrigin + (rtl ? 17 : 0)) << what;
    EXPECT_EQ(child->ClientToScreen(TPoint(0, 0)).X, ltrChild + (rtl ? 17 : 0)) << what;
    // The bar is drawn where the client area is not: its face differs from the box's colour.
    std::unique_ptr<TBitmap> shot = CaptureControl(form);
    // The point lies about the middle of the bar: 8 pixels left of the client area, or column 95
    // when the client area ends at 87. It goes through screen coordinates because the bar is
    // outside the box's client area and the picture is of the form.
    const TPoint bar = form->ScreenToClient(
        TPoint(box->GetClientOrigin().X + (rtl ? -8 : 104 - 17 + 8), box->GetClientOrigin().Y + 50));
    const TPoint client =
        form->ScreenToClient(TPoint(box->GetClientOrigin().X + (rtl ? 80 : 5), box->GetClientOrigin().Y + 5));
    EXPECT_NE(PixelAt(shot.get(), bar.X, bar.Y), PixelAt(shot.get(), client.X, client.Y)) << what;
  }
}

// The children are not mirrored right to left, so neither is the horizontal bar: at position 0 its thumb
// (lighter than the track) stands at the left end, as the children show their left part.
TEST_F(ExtCtrlsTest, RightToLeftTheScrollBoxsHorizontalBarStillStartsAtTheLeft) {
  auto* box = Make<TScrollBox>(form, Bounds(10, 10, 200, 104));
  box->SetBorderStyle(bsNone);
  // The child ends at column 510 in a box 200 wide, so the horizontal bar is needed.
  Make<TPanel>(box, Bounds(10, 10, 500, 30));
  ShowForm();
  for (const TBiDiMode mode : {bdLeftToRight, bdRightToLeft}) {
    box->SetBiDiMode(mode);
    ProcessPendingEvents();
    ASSERT_EQ(box->GetHorzScrollBar()->GetPosition(), 0);
    // The bar lies outside the client area, so the picture has to be of the whole window.
    std::unique_ptr<TBitmap> shot = CaptureWindow(box);
    const Integer y = box->GetHeight() - 8;
    // About 200 of 510 columns are visible, so the thumb covers roughly two fifths of the track:
    // column 50 falls on it and column 150 beyond it. The red value stands in for brightness.
    EXPECT_GT(GetRValue(PixelAt(shot.get(), 50, y)), GetRValue(PixelAt(shot.get(), 150, y)))
        << "mode " << mode;
  }
}

TEST_F(ExtCtrlsTest, ScrollBoxScrollsItsChildrenWithinTheirRange) {
  auto* box = Make<TScrollBox>(form, Bounds(10, 10, 104, 104));
  auto* child = Make<TPanel>(box, Bounds(10, 150, 50, 30));
  ShowForm();
  TControlScrollBar* vert = box->GetVertScrollBar();
  TControlScrollBar* horz = box->GetHorzScrollBar();
  // The range ends at the child's lower edge, 150 + 30. The border takes 2 pixels on each side,
  // which leaves 100 rows of client area.
  EXPECT_EQ(vert->GetRange(), 180);
  EXPECT_TRUE(vert->IsScrollBarVisible());
  EXPECT_FALSE(horz->IsScrollBarVisible());
  EXPECT_EQ(box->GetClientWidth(), 100 - 17) << "the bar takes its room from the client area";
  EXPECT_EQ(box->GetClientHeight(), 100);
  vert->SetPosition(50);
  // Scrolling shifts the child's own Top: 150 - 50 = 100. Code that reads Top gets the place on
  // the screen, not the place in the scrolled area.
  EXPECT_EQ(child->GetTop(), 100);
  vert->SetPosition(1000);
  EXPECT_EQ(vert->GetPosition(), 80) << "no further than the range less the client";
  EXPECT_EQ(child->GetTop(), 70);
  vert->SetPosition(0);
  box->ScrollInView(child);
  // Scrolls just far enough: the child's lower edge meets the client area's, which again is
  // position 80.
  EXPECT_EQ(child->GetTop() + child->GetHeight(), 100);
  SendWheel(box, 120, TPoint(20, 20));
  // A positive wheel delta goes back towards the top, here from 80 to 56.
  EXPECT_EQ(vert->GetPosition(), 80 - 24);
  // The child moved out of the way: the range shrinks and the position comes back.
  child->SetTop(child->GetTop() - 100);
  // At position 56 the child's Top is 94, so it moves to -6. In the scrolled area it then ends at
  // 50 + 30 = 80, which fits into 100 rows.
  EXPECT_FALSE(vert->IsScrollBarVisible());
  EXPECT_EQ(vert->GetPosition(), 0);
}

// ---- One of each control in a form resource ----

const char kAllControls[] = R"(object StdControlsForm: TStdControlsForm
  Left = 0
  Top = 0
  Caption = 'Все элементы'
  ClientHeight = 420
  ClientWidth = 620
  object Label1: TLabel
    Left = 8
    Top = 8
    Width = 120
    Height = 17
    AutoSize = False
    Caption = '&Наименование'
    FocusControl = ComboBox1
    Layout = tlCenter
    WordWrap = True
  end
  object Panel1: TPanel
    Left = 400
    Top = 8
    Width = 200
    Height = 60
    Alignment = taLeftJustify
    BevelInner = bvLowered
    BevelWidth = 2
    BorderStyle = bsSingle
    Caption = 'Панель'
    ParentBackground = False
    TabOrder = 0
    object Shape1: TShape
      Left = 150
      Top = 10
      Width = 30
      Height = 30
      Brush.Color = clRed
      Pen.Color = clBlue
      Shape = stCircle
    end
  end
  object CheckBox1: TCheckBox
    Left = 8
    Top = 32
    Width = 120
    Height = 17
    AllowGrayed = True
    Caption = 'Флажок'
    State = cbGrayed
    TabOrder = 1
  end
  object RadioButton1: TRadioButton
    Left = 136
    Top = 32
    Width = 120
    Height = 17
    Caption = 'Выбор'
    Checked = True
    TabOrder = 2
  end
  object ComboBox1: TComboBox
    Left = 136
    Top = 8
    Width = 145
    Height = 21
    Style = csDropDownList
    DropDownCount = 12
    Items.Strings = (
      'Первый'
      'Второй')
    ItemIndex = 1
    TabOrder = 3
  end
  object ListBox1: TListBox
    Left = 8
    Top = 56
    Width = 120
    Height = 60
    MultiSelect = True
    Items.Strings = (
      'один'
      'два')
    TabOrder = 4
  end
  object GroupBox1: TGroupBox
    Left = 136
    Top = 56
    Width = 120
    Height = 60
    Caption = 'Группа'
    TabOrder = 5
  end
  object RadioGroup1: TRadioGroup
    Left = 264
    Top = 56
    Width = 130
    Height = 60
    Caption = 'Оплата'
    Columns = 2
    Items.Strings = (
      'Нал'
      'Безнал')
    ItemIndex = 1
    TabOrder = 6
  end
  object ScrollBar1: TScrollBar
    Left = 8
    Top = 124
    Width = 248
    Height = 17
    LargeChange = 10
    Max = 200
    PageSize = 20
    Position = 50
    TabOrder = 7
  end
  object Bevel1: TBevel
    Left = 264
    Top = 124
    Width = 130
    Height = 17
    Shape = bsBottomLine
    Style = bsRaised
  end
  object Image1: TImage
    Left = 400
    Top = 76
    Width = 64
    Height = 64
    Center = True
    Proportional = True
    Stretch = True
  end
  object SpeedButton1: TSpeedButton
    Left = 472
    Top = 76
    Width = 60
    Height = 22
    AllowAllUp = True
    Caption = 'Быстро'
    Down = True
    Flat = True
    GroupIndex = 3
  end
  object BitBtn1: TBitBtn
    Left = 472
    Top = 104
    Width = 90
    Height = 25
    Kind = bkOK
    TabOrder = 8
  end
  object DateTimePicker1: TDateTimePicker
    Left = 8
    Top = 150
    Width = 150
    Height = 21
    Date = 45292.0d
    Time = 0.5d
    Format = 'dd.MM.yyyy HH:mm'
    ShowCheckbox = True
    TabOrder = 9
  end
  object ProgressBar1: TProgressBar
    Left = 168
    Top = 150
    Width = 150
    Height = 16
    Max = 50
    Position = 20
    Step = 5
    TabOrder = 10
  end
  object TrackBar1: TTrackBar
    Left = 328
    Top = 146
    Width = 150
    Height = 30
    Frequency = 2
    Max = 20
    Position = 7
    TabOrder = 11
  end
  object Edit1: TEdit
    Left = 488
    Top = 150
    Width = 80
    Height = 21
    TabOrder = 12
    Text = '5'
  end
  object UpDown1: TUpDown
    Left = 568
    Top = 150
    Width = 17
    Height = 21
    Associate = Edit1
    Max = 900
    Position = 5
    TabOrder = 13
    Thousands = False
  end
  object PageControl1: TPageControl
    Left = 8
    Top = 184
    Width = 300
    Height = 120
    ActivePage = TabSheet2
    TabOrder = 14
    object TabSheet1: TTabSheet
      Caption = 'Общие'
    end
    object TabSheet2: TTabSheet
      Caption = 'Реквизиты'
      ImageIndex = 1
    end
  end
  object TabControl1: TTabControl
    Left = 320
    Top = 184
    Width = 290
    Height = 120
    TabIndex = 1
    Tabs.Strings = (
      'Январь'
      'Февраль')
    TabOrder = 15
  end
  object ToolBar1: TToolBar
    Left = 0
    Top = 0
    Width = 620
    Height = 29
    ButtonWidth = 60
    ShowCaptions = True
    TabOrder = 16
    object ToolButton1: TToolButton
      Left = 0
      Top = 0
      Caption = 'Открыть'
    end
    object ToolButton2: TToolButton
      Left = 60
      Top = 0
      Width = 8
      Style = tbsSeparator
    end
    object ToolButton3: TToolButton
      Left = 68
      Top = 0
      Caption = 'Режим'
      Down = True
      Style = tbsCheck
    end
  end
  object StatusBar1: TStatusBar
    Left = 0
    Top = 401
    Width = 620
    Height = 19
    Panels = <
      item
        Text = 'Готово'
        Width = 120
      end
      item
        Alignment = taCenter
        Style = psOwnerDraw
        Width = 80
      end>
  end
  object PaintBox1: TPaintBox
    Left = 400
    Top = 310
    Width = 60
    Height = 60
  end
  object ScrollBox1: TScrollBox
    Left = 470
    Top = 310
    Width = 140
    Height = 80
    TabOrder = 18
    VertScrollBar.Increment = 16
    object Splitter1: TSplitter
      Left = 0
      Top = 0
      Height = 76
      MinSize = 20
      ResizeStyle = rsUpdate
    end
    object ListBox2: TListBox
      Left = 10
      Top = 90
      Width = 100
      Height = 40
      Style = lbOwnerDrawFixed
      ItemHeight = 18
      TabOrder = 0
    end
  end
end
)";

// Declares no members for its controls; the test finds them by name. The class name has to match
// the one in the resource text and the name the resource is registered under.
class TStdControlsForm : public TForm {
  KIV_CLASS(TStdControlsForm, TForm)
 public:
  explicit TStdControlsForm(TComponent* owner) : TForm(owner) {}
};

// Initialising this constant runs the registration before main, so the class and its resource are
// known by the time a test creates the form. The resource is passed without its closing zero.
const bool kRegistered = [] {
  RegisterClass(TStdControlsForm::StaticClass());
  RegisterResource(u"TStdControlsForm", reinterpret_cast<const Byte*>(kAllControls),
                   std::strlen(kAllControls));
  return true;
}();

// Writes the saved form text for inspection, byte for byte because of the binary mode. If the file
// cannot be opened it returns quietly, as the dump is not part of the test's verdict.
void TFileStreamDump(const char* dir, const std::string& text) {
  FILE* f = std::fopen((std::string(dir) + "/std-controls.form").c_str(), "wb");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// The "Name = value" lines of a text form, without indentation, each with its object path.
std::multiset<std::string> PropertyLines(const std::string& text) {
  std::multiset<std::string> out;
  std::istringstream in(text);
  std::string line, object;
  while (std::getline(in, line)) {
    // Drops the carriage return, so text with either kind of line ending gives the same entries.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    line = line.substr(start);
    if (line.rfind("object ", 0) == 0) {
      // Takes the name between "object " and the colon: "object Label1: TLabel" has its colon at
      // 13, and 13 - 7 = 6 characters give "Label1". The name stays until the next object line,
      // which works because an object's properties stand before its children.
      object = line.substr(7, line.find(':') - 7);
      continue;
    }
    // Gives entries such as "Label1.Left = 8". List rows and "end" lines come through as well, for
    // example "ComboBox1.'Первый'", so the caller has to leave them out.
    out.insert(object + "." + line);
  }
  return out;
}

TEST_F(ExtCtrlsTest, FormResourceWithEveryControlLoadsSavesBackAndRenders) {
  auto* loaded = NewForm<TStdControlsForm>(nullptr);
  // The form was created without an owner component, so this pointer is what deletes it.
  std::unique_ptr<TStdControlsForm> owner(loaded);
  // A few properties reached their controls.
  auto* combo = dynamic_cast<TComboBox*>(loaded->FindComponent(u"ComboBox1"));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->GetItemIndex(), 1);
  EXPECT_EQ(combo->GetText(), u"Второй");
  auto* check = dynamic_cast<TCheckBox*>(loaded->FindComponent(u"CheckBox1"));
  EXPECT_EQ(check->GetState(), cbGrayed);
  auto* pages = dynamic_cast<TPageControl*>(loaded->FindComponent(u"PageControl1"));
  EXPECT_EQ(pages->GetPageCount(), 2);
  // ActivePage names TabSheet2 before that page appears in the text, so the reference can be
  // settled only after the children are read.
  EXPECT_EQ(pages->GetActivePageIndex(), 1);
  auto* group = dynamic_cast<TRadioGroup*>(loaded->FindComponent(u"RadioGroup1"));
  EXPECT_EQ(group->GetItemIndex(), 1);
  EXPECT_TRUE(group->GetButton(1)->GetChecked());
  auto* status = dynamic_cast<TStatusBar*>(loaded->FindComponent(u"StatusBar1"));
  ASSERT_EQ(status->GetPanels()->GetCount(), 2);
  EXPECT_EQ(status->GetPanels()->GetItem(0)->GetText(), u"Готово");
  auto* upDown = dynamic_cast<TUpDown*>(loaded->FindComponent(u"UpDown1"));
  EXPECT_EQ(upDown->GetAssociate(), loaded->FindComponent(u"Edit1"));
  auto* toolBar = dynamic_cast<TToolBar*>(loaded->FindComponent(u"ToolBar1"));
  // The separator counts as a button too, which makes "Режим" number 2.
  ASSERT_EQ(toolBar->GetButtonCount(), 3);
  EXPECT_EQ(toolBar->GetButton(2)->GetCaption(), u"Режим");
  auto* scrollBox = dynamic_cast<TScrollBox*>(loaded->FindComponent(u"ScrollBox1"));
  ASSERT_NE(scrollBox, nullptr);
  EXPECT_EQ(scrollBox->GetVertScrollBar()->GetIncrement(), 16);
  auto* bitBtn = dynamic_cast<TBitBtn*>(loaded->FindComponent(u"BitBtn1"));
  // The resource gives this button only its Kind; the modal result and the caption both follow
  // from bkOK.
  EXPECT_EQ(bitBtn->GetModalResult(), mrOk);
  EXPECT_EQ(bitBtn->GetCaption(), u"OK");

  // Saved back, every property written in the resource comes out again, and a second round is
  // identical to the first.
  std::string saved = WriteFormText(loaded);
  if (const char* dir = std::getenv("KIV_SCREENSHOT_DIR")) TFileStreamDump(dir, saved);
  std::multiset<std::string> original = PropertyLines(kAllControls), written = PropertyLines(saved);
  for (const std::string& line : original) {
    // The form's own size is the core's business (it stores Width and Height).
    if (line.rfind("StdControlsForm.", 0) == 0) continue;
    // Leaves out lines that are not plain properties: list headings and rows, collection items and
    // ends. The match is case-sensitive, so "ItemIndex = 1" is still checked although "item" is
    // skipped.
    if (line.find("Strings = (") != std::string::npos || line.find(".'") != std::string::npos ||
        line.find("item") != std::string::npos || line.find("end") != std::string::npos ||
        line.rfind(".<") != std::string::npos)
      continue;
    // Looks only for lost lines; the saved text may hold further ones.
    EXPECT_TRUE(written.count(line)) << "lost: " << line;
  }
  // List rows were skipped above, so one is looked for here by its text.
  EXPECT_NE(saved.find("'Первый'"), std::string::npos);
  EXPECT_NE(saved.find("Text = 'Готово'"), std::string::npos);
  {
    // Built with the plain constructor, because its contents are to come from the saved text below
    // and not from the registered resource.
    auto* again = new TStdControlsForm(nullptr);
    std::unique_ptr<TStdControlsForm> guard(again);
    TMemoryStream text, binary;
    text.WriteBuffer(saved.data(), static_cast<Integer>(saved.size()));
    // Writing leaves the position at the end, and the conversion reads from the current position,
    // so the stream is rewound first; the binary stream needs the same before it is read.
    text.SetPosition(0);
    ObjectTextToBinary(&text, &binary);
    binary.SetPosition(0);
    ReadComponentFromStream(&binary, again);
    // Saving what was loaded from the saved text must change nothing, so a value that drifts or
    // gets lost on the second round shows up here, including the lists skipped above.
    EXPECT_EQ(WriteFormText(again), saved);
  }

  // The picture of the whole form, for a person to look at.
  loaded->Show();
  ProcessPendingEvents();
  auto shot = CaptureControl(loaded);
  // The resource asks for a client width of 620, so a smaller picture means that the form's size
  // was not applied.
  ASSERT_GT(shot->GetWidth(), 600);
  // The picture is written only when the variable is set; an ordinary run leaves no files behind.
  if (const char* dir = std::getenv("KIV_SCREENSHOT_DIR")) {
    TPngImage png;
    png.Assign(shot.get());
    png.SaveToFile(Utf8ToString(std::string(dir) + "/std-controls.png"));
  }
}

}  // namespace
