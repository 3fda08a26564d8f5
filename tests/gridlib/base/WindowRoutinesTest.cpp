// Window routines: popup placement against the work area with the size-grip messages, messages posted
// once, messages performed over owned components, and pictures read from blob fields.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "gridlib/base/DropDownFormEh.h"
#include "gridlib/base/ToolCtrlsEh.h"
#include "platform/controls/Forms.h"
#include "platform/testing/TestSupport.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

// A popup that records the size-grip side messages it receives.
class TRecordingPopup : public TWinControl {
 public:
  TRecordingPopup() : TWinControl(nullptr) {}
  // Each message also goes on to TWinControl, so recording doesn't change how the control behaves
  // during placement. WM_USER + 100 carries a side in WParam, and WM_USER + 7 is counted for the
  // owned-components test.
  void WndProc(TMessage& message) override {
    if (message.Msg == WM_USER + 100)
      sides.push_back(static_cast<TSizeGripChangePosition>(message.WParam));
    else if (message.Msg == WM_USER + 7)
      ++performed;
    TWinControl::WndProc(message);
  }
  // Kept in order of arrival and never cleared, so each placement under test needs a fresh popup.
  // The tests read index 0 as the vertical side and index 1 as the horizontal one.
  std::vector<TSizeGripChangePosition> sides;
  int performed = 0;
};

class WindowRoutinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTestApplication();
    // The work area need not start at 0, 0, so the tests add work_.Left and work_.Top to their
    // coordinates.
    work_ = Screen->WorkAreaOfRect(TRect(0, 0, 1, 1));
    // The placement tables rely on this height. At H = 201, for example, the third case below has
    // 101 pixels above its rectangle and 80 below, so above is still the larger side. A failure
    // here keeps the test body from running.
    ASSERT_GT(work_.Height(), 200);
  }
  TRect work_;
};

TEST_F(WindowRoutinesTest, PopupGoesBelowAboveOrToTheLargerSideShortened) {
  struct Case {
    const char* name;
    TRect rect;  // relative to the work area's top-left corner (bottom-relative when negative)
    Integer height;
    TAlignment align;
    Integer expectedY;  // likewise
    Integer expectedHeight;
    TSizeGripChangePosition vertical;
  };
  const Integer H = work_.Height();
  // Worked with H = 600: a popup 50 high under 120 ends at 170 and fits. One 80 high under 590
  // would end at 670, so it goes above 570 and starts at 490. One 600 high has 500 above and 80
  // below, so it is cut to 500 and starts at 0. In the last case there is 40 above and 540 below,
  // so it starts at 60 and is cut to 540.
  const Case cases[] = {
      {"fits below", TRect(10, 100, 60, 120), 50, taLeftJustify, 120, 50, sgcpToBottom},
      {"only above fits", TRect(10, H - 30, 60, H - 10), 80, taLeftJustify, H - 110, 80, sgcpToTop},
      {"neither, more room above", TRect(10, H - 100, 60, H - 80), H, taLeftJustify, 0, H - 100, sgcpToTop},
      {"neither, more room below", TRect(10, 40, 60, 60), H, taLeftJustify, 60, H - 60, sgcpToBottom},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRecordingPopup popup;
    popup.SetBounds(0, 0, 100, c.height);
    TRect rect = c.rect;
    rect =
        TRect(rect.Left + work_.Left, rect.Top + work_.Top, rect.Right + work_.Left, rect.Bottom + work_.Top);
    TPoint pos;
    // Both results matter: pos receives the corner, and the popup itself is resized when neither
    // side has room for it.
    PlacePopupAtRectEh(rect, &popup, c.align, pos);
    // The rectangle was already moved to screen coordinates above, while expectedY is still
    // relative, so only Y gets the work area's offset.
    EXPECT_EQ(pos, TPoint(rect.Left, work_.Top + c.expectedY));
    EXPECT_EQ(popup.GetHeight(), c.expectedHeight);
    // Asserted, not expected, because the next lines index both entries.
    ASSERT_EQ(popup.sides.size(), 2u);
    EXPECT_EQ(popup.sides[0], c.vertical);
    EXPECT_EQ(popup.sides[1], sgcpToRight);
  }
}

TEST_F(WindowRoutinesTest, PopupAlignsAndStaysInsideHorizontally) {
  // The anchor is 60 wide and the popup 100. Right alignment therefore starts at 260 - 100 = 160
  // from the work area's left edge, and centring starts at 200 + (60 - 100) / 2 = 180, which is
  // anchor.Left - 20.
  const TRect anchor(work_.Left + 200, work_.Top + 10, work_.Left + 260, work_.Top + 30);
  struct Case {
    TRect rect;
    TAlignment align;
    Integer expectedX;
    TSizeGripChangePosition horizontal;
  };
  // The last two rows overrun the work area. From Right - 30 a popup 100 wide would stick out by
  // 70, so it is moved back to Right - 100. Right-aligned to 20 it would start at -80, so it is
  // moved to the left edge. In both the reported side is the opposite of the one the alignment
  // gives when there is room.
  const Case cases[] = {
      {anchor, taLeftJustify, anchor.Left, sgcpToRight},
      {anchor, taRightJustify, anchor.Right - 100, sgcpToLeft},
      {anchor, taCenter, anchor.Left - 20, sgcpToRight},
      {TRect(work_.Right - 30, anchor.Top, work_.Right, anchor.Bottom), taLeftJustify, work_.Right - 100,
       sgcpToLeft},
      {TRect(work_.Left + 10, anchor.Top, work_.Left + 20, anchor.Bottom), taRightJustify, work_.Left,
       sgcpToRight},
  };
  for (const Case& c : cases) {
    TRecordingPopup popup;
    popup.SetBounds(0, 0, 100, 40);
    TPoint pos;
    PlacePopupAtRectEh(c.rect, &popup, c.align, pos);
    EXPECT_EQ(pos.X, c.expectedX) << "align " << c.align << " at " << c.rect.Left;
    ASSERT_EQ(popup.sides.size(), 2u);
    EXPECT_EQ(popup.sides[1], c.horizontal) << "align " << c.align << " at " << c.rect.Left;
  }
  // A popup wider than the work area is cut to it.
  TRecordingPopup wide;
  // Shifting alone can't fit this one, so the width has to change as well as the position.
  wide.SetBounds(0, 0, work_.Width() + 500, 40);
  TPoint pos;
  PlacePopupAtRectEh(anchor, &wide, taLeftJustify, pos);
  EXPECT_EQ(wide.GetWidth(), work_.Width());
  EXPECT_EQ(pos.X, work_.Left);
}

// Placed with the alignment as the control reads, the popup hangs from the edge the control's text starts
// from: the left edge left to right, the right edge right to left; above when there is no room below,
// and moved in from the screen's edge either way. A drop-down form dropped at that point lands there.
TEST_F(WindowRoutinesTest, PopupHangsFromTheControlsLeadingEdgeAndStaysOnTheScreen) {
  enum TSide { Left, Right };
  // The enumerators index the expectedX array further down, so both must keep the same order.
  enum TExpectedX { ControlLeft, ControlRightLessWidth, WorkLeft, WorkRightLessWidth };
  struct Case {
    const char* name;
    bool rtl;
    bool nearBottom;
    TSide screenSide;
    TExpectedX x;
    TSizeGripChangePosition horizontal;
  };
  const Case cases[] = {
      {"ltr, room below, left", false, false, Left, ControlLeft, sgcpToRight},
      {"ltr, room below, right", false, false, Right, WorkRightLessWidth, sgcpToLeft},
      {"ltr, room above, left", false, true, Left, ControlLeft, sgcpToRight},
      {"ltr, room above, right", false, true, Right, WorkRightLessWidth, sgcpToLeft},
      {"rtl, room below, left", true, false, Left, WorkLeft, sgcpToRight},
      {"rtl, room below, right", true, false, Right, ControlRightLessWidth, sgcpToLeft},
      {"rtl, room above, left", true, true, Left, WorkLeft, sgcpToRight},
      {"rtl, room above, right", true, true, Right, ControlRightLessWidth, sgcpToLeft},
  };
  // The popup is wider than the form (200) and higher than it (80), so a form against the screen's
  // edge leaves too little room on that side and forces a move or a flip.
  const Integer popupWidth = 300, popupHeight = 150;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = std::make_unique<TForm>(nullptr, 0);
    form->SetBiDiMode(c.rtl ? bdRightToLeft : bdLeftToRight);
    const Integer formWidth = 200, formHeight = 80;
    form->SetBounds(c.screenSide == Left ? work_.Left : work_.Right - formWidth,
                    c.nearBottom ? work_.Bottom - formHeight : work_.Top, formWidth, formHeight);
    // The form is passed as owner as well as parent, so the control goes when the form does at the
    // end of each round.
    auto* control = new TWinControl(form.get());
    control->SetParent(form.get());
    control->SetBounds(50, 10, 100, 20);
    // The reading direction is set on the form only. The control has to take it from its parent,
    // or the alignments asked for below would not be mirrored.
    ASSERT_EQ(control->UseRightToLeftAlignment(), c.rtl) << "the control reads as its form";
    const TPoint origin = control->ClientToScreen(TPoint(0, 0));
    const TRect anchor(origin.X, origin.Y, origin.X + 100, origin.Y + 20);
    // Checks that the geometry really produces the case named in the table before any placement is
    // judged by it.
    ASSERT_EQ(anchor.Bottom + popupHeight > work_.Bottom, c.nearBottom);

    TRecordingPopup popup;
    popup.SetBounds(0, 0, popupWidth, popupHeight);
    TPoint pos;
    // The alignment is mirrored first and the placement then takes it literally: taLeftJustify
    // stands for the leading edge, which is the right one when the control reads right to left.
    PlacePopupUnderControlEh(control, &popup, AlignmentAsControlReadsEh(control, taLeftJustify), pos);
    const Integer expectedX[] = {anchor.Left, anchor.Right - popupWidth, work_.Left,
                                 work_.Right - popupWidth};
    EXPECT_EQ(pos.X, expectedX[c.x]);
    EXPECT_EQ(pos.Y, c.nearBottom ? anchor.Top - popupHeight : anchor.Bottom);
    EXPECT_GE(pos.X, work_.Left);
    EXPECT_LE(pos.X + popupWidth, work_.Right);
    ASSERT_EQ(popup.sides.size(), 2u);
    EXPECT_EQ(popup.sides[0], c.nearBottom ? sgcpToTop : sgcpToBottom);
    EXPECT_EQ(popup.sides[1], c.horizontal);

    // Asked for the other edge, it takes the other edge, mirrored the same way.
    TRecordingPopup other;
    // At 60 wide this popup is narrower than the control's 100, so it stays within the control's
    // width and no screen edge affects the result.
    other.SetBounds(0, 0, 60, 40);
    PlacePopupUnderControlEh(control, &other, AlignmentAsControlReadsEh(control, taRightJustify), pos);
    EXPECT_EQ(pos.X, c.rtl ? anchor.Left : anchor.Right - 60);

    // A drop-down form of the control dropped at the point it was placed at reads as the control and
    // keeps clear of it: a pixel under it, or above it with its bottom on the control's top edge.
    auto* dropDown = new TCustomDropDownFormEh(control, 0);
    dropDown->SetBounds(0, 0, popupWidth, popupHeight);
    // pos still holds the point of the narrow popup, so the form's own point is worked out before
    // it is dropped there.
    PlacePopupUnderControlEh(control, dropDown, AlignmentAsControlReadsEh(control, taLeftJustify), pos);
    dropDown->DropDownAtPoint(pos, nullptr);
    EXPECT_EQ(dropDown->GetBiDiMode(), c.rtl ? bdRightToLeft : bdLeftToRight);
    EXPECT_EQ(dropDown->GetLeft(), expectedX[c.x]);
    if (c.nearBottom)
      EXPECT_EQ(dropDown->GetTop() + dropDown->GetHeight(), anchor.Top);
    else
      EXPECT_EQ(dropDown->GetTop(), anchor.Bottom + 1);
    // Closed before the round ends, since the form and the control it was dropped from are
    // destroyed then.
    dropDown->Close();
  }
}

TEST_F(WindowRoutinesTest, MessagesArePostedOnceAndPerformedOverOwnedComponents) {
  const UINT msg = WM_USER + 55;
  PostMessageOnceEh(msg, 1, 2);
  // The second post has other parameters to show which one survives: the message already waiting
  // stays as it was, with wParam 1, and is not replaced.
  PostMessageOnceEh(msg, 3, 4);
  TMsg queued;
  // PM_REMOVE takes the message out, so the second peek can succeed only if another copy was
  // queued.
  ASSERT_TRUE(PeekMessage(&queued, Application->GetHandle(), msg, msg, PM_REMOVE));
  EXPECT_EQ(queued.wParam, 1u);
  EXPECT_FALSE(PeekMessage(&queued, Application->GetHandle(), msg, msg, PM_REMOVE)) << "posted once";

  TComponent root(nullptr);
  auto* outer = new TRecordingPopup();
  // The recording popups are built without an owner, so they are inserted by hand. This makes a
  // chain root, outer, inner that the walk has to follow through more than one level.
  root.InsertComponent(outer);
  auto* inner = new TRecordingPopup();
  outer->InsertComponent(inner);
  new TComponent(inner);  // not a control: skipped, its owned components still visited
  // The class limits who gets the message. TRecordingPopup declares no StaticClass, so this is the
  // one it inherits through TWinControl. A count of exactly 1 shows that nobody is visited twice.
  PerformForComponentsEh(&root, TRecordingPopup::StaticClass(), WM_USER + 7, 0, 0);
  EXPECT_EQ(outer->performed, 1);
  EXPECT_EQ(inner->performed, 1);
}

// A 2 x 1 bitmap as a BMP file.
std::vector<Byte> TinyBmp() {
  TBitmap bitmap;
  // Two different colours at 24 bits make a swapped pixel order or swapped colour channels visible
  // when the picture is read back.
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(2, 1);
  bitmap.GetCanvas()->SetPixel(0, 0, clRed);
  bitmap.GetCanvas()->SetPixel(1, 0, clBlue);
  TMemoryStream stream;
  bitmap.SaveToStream(&stream);
  const auto* bytes = static_cast<const Byte*>(stream.Memory());
  // The bytes are copied out because the stream's memory goes with the stream on return.
  return std::vector<Byte>(bytes, bytes + stream.GetSize());
}

TEST_F(WindowRoutinesTest, PicturesComeFromBlobsWithOrWithoutTheGraphicHeader) {
  const std::vector<Byte> bmp = TinyBmp();
  ASSERT_EQ(bmp[0], 'B');
  // Eight bytes come before the picture: four fixed ones, then the picture's size, which the
  // memcpy below puts at offset 4.
  std::vector<Byte> withHeader = {1, 0, 0, 1, 0, 0, 0, 0};
  const auto size = static_cast<Cardinal>(bmp.size());
  std::memcpy(withHeader.data() + 4, &size, 4);
  withHeader.insert(withHeader.end(), bmp.begin(), bmp.end());

  TComponent owner(nullptr);
  auto* ds = new TTestDataSet(&owner);
  ds->GetFieldDefs()->Add(u"PIC", ftGraphic);
  ds->AddRow({VarArrayOfBytes(TBytes(bmp.begin(), bmp.end()))});
  ds->AddRow({VarArrayOfBytes(TBytes(withHeader.begin(), withHeader.end()))});
  ds->AddRow({Variant::Null()});
  ds->Open();
  auto* field = dynamic_cast<TBlobField*>(ds->FieldByName(u"PIC"));
  ASSERT_TRUE(field);
  // The flag stays on for all rows, so row 0 shows that a blob without the header still loads when
  // one is announced.
  field->SetGraphicHeader(true);

  for (int row = 0; row < 2; ++row) {
    // The caller owns the returned graphic, hence the unique_ptr.
    std::unique_ptr<TGraphic> graphic(LoadGraphicFromFieldEh(field));
    ASSERT_TRUE(graphic) << "row " << row;
    auto* bitmap = dynamic_cast<TBitmap*>(graphic.get());
    ASSERT_TRUE(bitmap) << "row " << row;
    EXPECT_EQ(bitmap->GetWidth(), 2);
    EXPECT_EQ(bitmap->GetCanvas()->GetPixel(0, 0), clRed) << "row " << row;
    EXPECT_EQ(bitmap->GetCanvas()->GetPixel(1, 0), clBlue) << "row " << row;
    ds->Next();
  }
  // The loop has moved past both pictures, so the current record is now the one with the null
  // blob.
  std::unique_ptr<TGraphic> empty(LoadGraphicFromFieldEh(field));
  EXPECT_TRUE(!empty || empty->GetEmpty()) << "a null blob gives no picture";
  EXPECT_EQ(LoadGraphicFromFieldEh(nullptr), nullptr);
}

}  // namespace
