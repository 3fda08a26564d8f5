// What sits inside the axis grid's data cells, driven by the mouse: cell buttons laid out around the
// data area, a press on an up/down cell button stepping the value by the half pressed, a press drawn
// pressed (or not, for a button that is not pressable), the grid lines drawn around the cells, and the
// current cell's button box of a picture bar; a cell button's drop-down form and menu, which the click
// that closes them does not open again; right to left a cell button shown and pressed at its mirrored
// place.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/editors/DBCtrlsEh.h"
#include "gridlib/editors/DBImageEh.h"
#include "platform/classes/Streams.h"
#include "platform/controls/ActnList.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Menus.h"
#include "platform/graphics/Images.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Utf.h"
#include "tests/gridlib/grids/AxisGridTestSupport.h"

namespace {

class AxisGridCellButtonsTest : public AxisGridFixture {
 protected:
  void QtyGrid(bool secondRow = true) {
    Field(u"NAME", ftString, 20);
    Field(u"QTY", ftInteger);
    data_->Open();
    data_->AddRow({Variant(u"Bolt"), Variant(10)});
    if (secondRow) data_->AddRow({Variant(u"Nut"), Variant(20)});
    data_->First();
    MakeGrid();
    qty_ = grid_->FindFieldColumn(u"QTY");
    static_cast<TTestColumnEh*>(qty_)->SetWidth(120);
  }
  // A name and an empty picture; the picture bar shows its button box in the given style.
  TAxisBarEh* PictureGrid(TCellButtonStyleEh style) {
    Field(u"NAME", ftString, 20);
    Field(u"PHOTO", ftGraphic);
    data_->Open();
    data_->AddRow({Variant(u"Bolt"), Variant::Null()});
    data_->First();
    MakeGrid();
    grid_->SetDrawGraphicData(true);
    TAxisBarEh* photo = grid_->FindFieldColumn(u"PHOTO");
    photo->SetTextEditing(false);
    photo->SetButtonStyle(style);
    return photo;
  }
  TCellButtonEh* AddCellButton(TEditButtonStyleEh style, TEditButtonHorzPlacementEh placement) {
    TCellButtonEh* b = qty_->GetCellButtons()->Add();
    b->SetStyle(style);
    b->SetHorzPlacement(placement);
    return b;
  }
  // A button at the cell's right whose clicks are counted.
  TCellButtonEh* AddCountedButton(Integer& clicks) {
    TCellButtonEh* b = AddCellButton(ebsEllipsisEh, ebhpRightEh);
    b->OnClick = [&clicks](TObject*, bool& handled) {
      ++clicks;
      handled = true;
    };
    return b;
  }
  // The grid position of a point inside a button of the first data row's QTY cell.
  TPoint InButton(TCellButtonEh* button, Integer x, Integer y) {
    const Integer col = grid_->GetFixedColCount() + qty_->GetIndex();
    const Integer row = grid_->GetFixedRowCount();
    TInCellPlaceBoxEh* box = grid_->GetCellPlaceBox(col, row)->FindChildBoxByControl(button);
    const TRect cell = grid_->CellRect(col, row, true);
    return TPoint(cell.Left + box->GetCtrlClientRect().Left + x, cell.Top + box->GetCtrlClientRect().Top + y);
  }
  Integer Qty() { return data_->FieldByName(u"QTY")->GetAsInteger(); }

  TAxisBarEh* qty_ = nullptr;
};

TEST_F(AxisGridCellButtonsTest, ACellReadsLeftButtonsDataAreaEditButtonsRightButtons) {
  QtyGrid();
  TCellButtonEh* right = AddCellButton(ebsEllipsisEh, ebhpRightEh);
  TCellButtonEh* left1 = AddCellButton(ebsPlusEh, ebhpLeftEh);
  TCellButtonEh* left2 = AddCellButton(ebsMinusEh, ebhpLeftEh);
  qty_->SetAlwaysShowEditButton(true);
  qty_->SetButtonStyle(TCellButtonStyleEh::cbsEllipsis);
  TInCellPlaceBoxEh box;
  grid_->FillCellPlaceBoxForRect(2, 1, &box, qty_, TRect(0, 0, 120, 21));
  ASSERT_EQ(box.GetChildCount(), 5);
  // In the order of their places from left to right.
  std::vector<std::pair<Integer, TObject*>> order;
  for (Integer i = 0; i < box.GetChildCount(); ++i)
    order.emplace_back(box.GetChildItem(i)->GetCtrlClientRect().Left, box.GetChildItem(i)->GetControl());
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const std::vector<TObject*> expected = {left1, left2, nullptr, qty_->GetEditButton(), right};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(order[i].second, expected[i]) << i;
  // The places touch and fill the cell; the buttons leave their widths to the cell editor's margins.
  Integer x = 0;
  for (const auto& [left, control] : order) {
    EXPECT_EQ(left, x);
    x = box.FindChildBoxByControl(control) ? box.FindChildBoxByControl(control)->GetCtrlClientRect().Right
                                           : box.GetChildItem(0)->GetCtrlClientRect().Right;
  }
  EXPECT_EQ(x, 120);
  EXPECT_EQ(qty_->GetCellEditorLeftMargin(), qty_->EditButtonWidth(left1) + qty_->EditButtonWidth(left2));
  EXPECT_EQ(qty_->GetCellEditorRightMargin(), qty_->EditButtonWidth(right));
}

TEST_F(AxisGridCellButtonsTest, AnUpDownCellButtonStepsByTheHalfPressedUnderTheMouse) {
  QtyGrid();
  TCellButtonEh* updown = AddCellButton(ebsUpDownEh, ebhpRightEh);
  ShowForm();
  // The upper half steps up, the lower half down, the rows between the halves (two for an odd height,
  // one for an even) step nothing.
  const Integer col = grid_->GetFixedColCount() + qty_->GetIndex();
  const Integer h = grid_->GetCellPlaceBox(col, grid_->GetFixedRowCount())
                        ->FindChildBoxByControl(updown)
                        ->GetCtrlClientRect()
                        .Height();
  const Integer half = h / 2;
  struct Case {
    Integer y, expected;
  } cases[] = {{0, 11}, {half - 1, 12}, {h - half + 1, 11}, {h - 1, 10}, {half, 10}, {h - half, 10}};
  for (const Case& c : cases) {
    const TPoint at = InButton(updown, 3, c.y);
    SendMouseDown(grid_, mbLeft, at);
    EXPECT_EQ(Qty(), c.expected) << c.y;
    EXPECT_FALSE(grid_->InplaceEditorVisible()) << "the button takes the press, no editor opens";
    SendMouseUp(grid_, mbLeft, at);
    EXPECT_FALSE(updown->GetTimer()->GetEnabled()) << c.y;
  }
  data_->Post();
  EXPECT_EQ(Qty(), 10);
  EXPECT_EQ(grid_->GetCol(), col) << "the pressed cell is current";
}

TEST_F(AxisGridCellButtonsTest, AClickedCellButtonRunsItsHandlerAndAPressIsDrawnPressed) {
  QtyGrid(false);  // one row: the button's last drawing is the pressed cell's
  Integer clicks = 0;
  TCellButtonEh* button = AddCountedButton(clicks);
  ShowForm();
  for (bool pressable : {true, false}) {
    button->SetPressable(pressable);
    const TPoint at = InButton(button, 4, 4);
    SendMouseDown(grid_, mbLeft, at);
    CaptureControl(grid_);
    // A button that is not pressable still looks pressed, but never reports a held half.
    EXPECT_EQ(button->GetLastDrawDownButton(), pressable ? 1 : 0);
    EXPECT_TRUE(button->GetLastDrawPressed());
    SendMouseUp(grid_, mbLeft, at);
    CaptureControl(grid_);
    EXPECT_FALSE(button->GetLastDrawPressed());
  }
  EXPECT_EQ(clicks, 2);
  // Released outside the button, the press clicks nothing.
  SendMouseDown(grid_, mbLeft, InButton(button, 4, 4));
  SendMouseUp(grid_, mbLeft, InButton(button, -30, 4));
  EXPECT_EQ(clicks, 2);
}

// Right to left a cell reads mirrored: its right cell button shows at the cell's left end, drawn there
// pressed under a press, and the press clicks it; where it stood left to right the data shows.
TEST_F(AxisGridCellButtonsTest, RightToLeftACellButtonShowsAndTakesPressesAtItsMirroredPlace) {
  QtyGrid(false);
  Integer clicks = 0;
  TCellButtonEh* button = AddCountedButton(clicks);
  ShowForm();
  const Integer col = grid_->GetFixedColCount() + qty_->GetIndex(), row = grid_->GetFixedRowCount();
  const auto shown = [&](bool rtl) {
    TRect r = grid_->GetCellPlaceBox(col, row)->FindChildBoxByControl(button)->GetCtrlClientRect();
    const TRect cell = grid_->TCustomGridEh::CellRect(col, row, false);
    OffsetRect(&r, cell.Left, cell.Top);
    return rtl ? MirrorRectEh(r, grid_->GetClientWidth()) : r;
  };
  // The shades of a rectangle, wherever they stand in it: a mirrored button keeps them.
  const auto colours = [](TBitmap* picture, const TRect& r) {
    std::map<TColor, Integer> counts;
    for (Integer x = r.Left; x < r.Right; ++x)
      for (Integer y = r.Top; y < r.Bottom; ++y) {
        const TColor c = PixelAt(picture, x, y);
        ++counts[((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3 / 32];
      }
    return counts;
  };
  const auto difference = [](std::map<TColor, Integer> a, const std::map<TColor, Integer>& b) {
    Integer total = 0, apart = 0;
    for (const auto& [colour, count] : b) {
      total += count;
      apart += std::abs(a[colour] - count);
      a.erase(colour);
    }
    for (const auto& entry : a) apart += entry.second;
    return static_cast<double>(apart) / std::max<Integer>(1, 2 * total);
  };
  std::map<TColor, Integer> face;
  for (const bool rtl : {false, true}) {
    const char* what = rtl ? "right to left" : "left to right";
    grid_->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
    ProcessPendingEvents();
    const TRect r = shown(rtl);
    std::unique_ptr<TBitmap> picture = CaptureControl(grid_);
    if (!rtl) face = colours(picture.get(), r);
    EXPECT_LT(difference(colours(picture.get(), r), face), 0.1) << what;
    if (rtl) {
      // The button's grey frame is gone from there.
      auto there = colours(picture.get(), shown(false)), here = colours(picture.get(), r);
      EXPECT_LT(there[5] + there[6], (here[5] + here[6]) / 2) << what;
    }
    const TPoint at((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    SendMouseDown(grid_, mbLeft, at);
    CaptureControl(grid_);
    EXPECT_TRUE(button->GetLastDrawPressed()) << what;
    SendMouseUp(grid_, mbLeft, at);
    EXPECT_EQ(clicks, rtl ? 2 : 1) << what;
  }
}

// A handler may paint the button itself; it gets the whole cell and the button's state. A press and
// release run from code reach the button's handlers in the current cell.
TEST_F(AxisGridCellButtonsTest, OnDrawPaintsInsteadOfTheDefaultAndDoDownUpActionClicksInTheCurrentCell) {
  QtyGrid(false);
  TCellButtonEh* button = AddCellButton(ebsEllipsisEh, ebhpRightEh);
  ShowForm();
  const Integer col = grid_->GetFixedColCount() + qty_->GetIndex(), row = grid_->GetFixedRowCount();
  for (bool handle : {true, false}) {
    SCOPED_TRACE(handle);
    Integer draws = 0;
    TRect master, drawn;
    button->OnDraw = [&](TCustomDBAxisGridEh*, TAxisBarEh* bar, TCellButtonEh* b, TCanvas* canvas,
                         TGridCoord cell, TGridCoord, const TRect& rect, TCellButtonDrawParamsEh* params,
                         bool& handled) {
      ++draws;
      EXPECT_EQ(bar, qty_);
      EXPECT_EQ(b, button);
      EXPECT_EQ(cell.X, col);
      EXPECT_TRUE(params->Enabled);
      EXPECT_FALSE(params->Pressed);
      master = params->GetMasterRect();
      drawn = rect;
      if (!handle) return;
      canvas->GetBrush()->SetColor(clRed);
      canvas->FillRect(rect);
      handled = true;
    };
    std::unique_ptr<TBitmap> shot = CaptureControl(grid_);
    EXPECT_GE(draws, 1);
    EXPECT_EQ(master.Top, grid_->CellRect(col, row, true).Top);
    EXPECT_TRUE(master.Left <= drawn.Left && drawn.Right <= master.Right);
    const TColor mid =
        shot->GetCanvas()->GetPixel((drawn.Left + drawn.Right) / 2, (drawn.Top + drawn.Bottom) / 2);
    EXPECT_EQ(mid == static_cast<TColor>(ColorToRGB(clRed)), handle);
  }

  String events;
  button->OnDown = [&](TObject*, bool, bool& autoRepeat, bool&) {
    events += u"down;";
    autoRepeat = true;
  };
  // The press sees the repeat its OnDown asked for and the button's place in the cell.
  const TRect place = grid_->GetCellPlaceBox(col, row)->FindChildBoxByControl(button)->GetCtrlClientRect();
  button->OnMouseDown = [&](TCustomDBAxisGridEh*, TAxisBarEh*, TCellButtonEh*, TMouseButton, TShiftState,
                            TPoint, TCellButtonMouseParamsEh* params, bool&) {
    events += u"mousedown;";
    EXPECT_TRUE(params->AutoRepeat);
    EXPECT_TRUE(params->GetTopButton());
    EXPECT_EQ(params->GetButtonRect(), place);
  };
  button->OnClick = [&](TObject*, bool&) { events += u"click;"; };
  button->OnMouseClick = [&](TCustomDBAxisGridEh*, TAxisBarEh*, TCellButtonEh*, TMouseButton, TShiftState,
                             TPoint, TCellButtonMouseParamsEh* params, bool& handled) {
    events += u"mouseclick;";
    EXPECT_EQ(params->GetCell().Y, row);
    EXPECT_EQ(params->GetCellRect(), grid_->CellRectAbs(col, row, false));
    EXPECT_FALSE(params->AutoRepeat);
    handled = true;
  };
  grid_->SetCol(col);
  button->DoDownUpAction();
  EXPECT_EQ(events, u"down;mousedown;click;mouseclick;");
}

// The cell buttons a resource sets are written and read back.
TEST_F(AxisGridCellButtonsTest, CellButtonSettingsAreWrittenAndReadBack) {
  QtyGrid(false);
  struct Case {
    TEditButtonHorzPlacementEh placement;
    bool pressable;
  };
  const Case cases[] = {{ebhpLeftEh, false}, {ebhpRightEh, true}, {ebhpRightEh, false}};
  for (const Case& c : cases) AddCellButton(ebsPlusEh, c.placement)->SetPressable(c.pressable);
  TCellButtonsEh* read = ReloadBars()->FindFieldColumn(u"QTY")->GetCellButtons();
  ASSERT_EQ(read->GetCount(), 3);
  for (Integer i = 0; i < 3; ++i) {
    EXPECT_EQ(read->GetCellButton(i)->GetHorzPlacement(), cases[i].placement) << i;
    EXPECT_EQ(read->GetCellButton(i)->GetPressable(), cases[i].pressable) << i;
  }
}

// A form resource keeps what a button sets itself, the cleared short-cut too, and leaves the visibility
// to a button's action that supplies it: the button read back takes it from the action again.
TEST_F(AxisGridCellButtonsTest, AButtonsActionKeepsItsVisibilityOutOfTheResource) {
  for (TClass c : {TTestAxisGridEh::StaticClass(), TTestDataSet::StaticClass(), TDataSource::StaticClass(),
                   TActionList::StaticClass(), TAction::StaticClass()})
    RegisterClass(c);
  form_->SetName(u"Form1");
  QtyGrid(false);
  grid_->GetAxisBars()->SetState(csCustomized);
  auto* actions = new TActionList(form_.get());
  actions->SetName(u"Actions");
  auto* action = new TAction(form_.get());
  action->SetName(u"HideAction");
  action->SetActionList(actions);
  action->SetVisible(false);
  action->SetShortCut(ShortCut(VK_F4, {}));
  struct Case {
    const char* kind;
    std::function<TEditButtonEh*(TAxisBarEh*)> add, read;
  };
  const Case cases[] = {
      {"cell button", [](TAxisBarEh* b) { return b->GetCellButtons()->Add(); },
       [](TAxisBarEh* b) { return b->GetCellButtons()->GetCellButton(0); }},
      {"further edit button", [](TAxisBarEh* b) { return b->GetEditButtons()->Add(); },
       [](TAxisBarEh* b) { return b->GetEditButtons()->GetEditButton(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TAxisBarEh* qty = grid_->FindFieldColumn(u"QTY");
    TAxisBarEh* name = grid_->FindFieldColumn(u"NAME");
    qty->GetCellButtons()->Clear();
    qty->GetEditButtons()->Clear();
    name->GetCellButtons()->Clear();
    name->GetEditButtons()->Clear();
    c.add(qty)->SetAction(action);
    ASSERT_FALSE(c.read(qty)->GetVisible());
    // Its own settings, the cleared short-cut too, are the button's to store.
    TEditButtonEh* own = c.add(name);
    own->SetVisible(false);
    own->SetShortCut(0);
    const std::string form = FormText();
    const std::string text = form.substr(form.find("object Grid1"));
    const auto count = [&text](const std::string& what) {
      size_t n = 0;
      for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count("Visible = False"), 1U) << text;

    TMemoryStream binary;
    binary.WriteComponent(form_.get());
    binary.SetPosition(0);
    TForm copy(nullptr, 0);
    binary.ReadComponent(&copy);
    auto* read = dynamic_cast<TTestAxisGridEh*>(copy.FindComponent(u"Grid1"));
    ASSERT_NE(read, nullptr);
    TEditButtonEh* linked = c.read(read->FindFieldColumn(u"QTY"));
    EXPECT_NE(linked->GetAction(), nullptr);
    EXPECT_FALSE(linked->GetVisible());
    EXPECT_EQ(linked->GetShortCut(), ShortCut(VK_F4, {}));
    TEditButtonEh* readOwn = c.read(read->FindFieldColumn(u"NAME"));
    EXPECT_FALSE(readOwn->GetVisible());
    EXPECT_EQ(readOwn->GetShortCut(), 0);
  }
}

// The form gets the cell's value and opens under the cell; the button stays pressed in the current row
// while it is open; the accepted value reaches the field; the click that closed the form, still queued,
// does not open it again.
TEST_F(AxisGridCellButtonsTest, ACellButtonsFormWritesBackAndItsClosingClickDoesNotReopenIt) {
  QtyGrid(false);
  TCellButtonEh* button = AddCellButton(ebsEllipsisEh, ebhpRightEh);
  AxisGridTestDropDownForm form;
  button->GetDropDownFormParams()->SetDropDownForm(&form);
  ShowForm();
  const TPoint at = InButton(button, 4, 4);
  SendClick(grid_, at);
  ASSERT_EQ(form.opened, 1);
  EXPECT_EQ(form.bag->GetItem(0)->GetValue().AsInteger(), 10);
  const TPoint cellTop = grid_->ClientToScreen(TPoint(0, grid_->CellRect(1, 1, true).Top));
  EXPECT_EQ(form.under.Top, cellTop.Y);
  CaptureControl(grid_);
  EXPECT_TRUE(button->GetPersistentDown());
  EXPECT_EQ(button->GetLastDrawDownButton(), 1);

  form.bag->GetItem(0)->SetValue(Variant(42));
  form.Finish(true);
  EXPECT_EQ(Qty(), 42);
  EXPECT_EQ(data_->GetState(), dsBrowse);
  EXPECT_FALSE(button->GetPersistentDown());
  SendClick(grid_, at);
  EXPECT_EQ(form.opened, 1);
  ProcessPendingEvents();
  SendClick(grid_, at);
  EXPECT_EQ(form.opened, 2);
  form.Finish(false);
  EXPECT_EQ(Qty(), 42);
}

// A press that closes the button's menu over the button does not open it again; a later press does.
TEST_F(AxisGridCellButtonsTest, ACellButtonsMenuWaitsForARepressBeforeOpeningAgain) {
  QtyGrid(false);
  TCellButtonEh* button = AddCellButton(ebsDropDownEh, ebhpRightEh);
  TPopupMenu menu(nullptr);
  Integer popups = 0;
  menu.OnPopup = [&popups](TObject*) { ++popups; };
  button->SetDropdownMenu(&menu);
  ShowForm();
  const TPoint at = InButton(button, 4, 4);
  SendClick(grid_, at);
  EXPECT_EQ(popups, 1);
  EXPECT_TRUE(button->GetWaitingForRepress());
  SendClick(grid_, at);
  EXPECT_EQ(popups, 1);
  EXPECT_TRUE(ProcessEventsUntil([button] { return !button->GetWaitingForRepress(); }));
  SendClick(grid_, at);
  EXPECT_EQ(popups, 2);
}

// A cell shown as a link reacts over its text only, wherever the alignment and layout put the text.
TEST_F(AxisGridCellButtonsTest, ALinkCellReactsOverItsTextOnly) {
  QtyGrid(false);
  TAxisBarEh* name = grid_->FindFieldColumn(u"NAME");
  static_cast<TTestColumnEh*>(name)->SetWidth(200);
  name->SetCellDataIsLinkProp(true);
  grid_->LayoutChanged();
  ShowForm();
  const Integer col = grid_->GetFixedColCount() + name->GetIndex();
  grid_->SetRowHeights(grid_->GetFixedRowCount(), 40);
  const TRect cell = grid_->CellRect(col, grid_->GetFixedRowCount(), true);
  ASSERT_EQ(cell.Width(), 200);
  struct Case {
    TAlignment alignment;
    TTextLayout layout;
    TPoint onText, offText;  // cell-relative
  };
  for (const Case& c :
       {Case{taLeftJustify, tlTop, {6, 8}, {150, 8}}, Case{taRightJustify, tlTop, {192, 8}, {20, 8}},
        Case{taLeftJustify, tlBottom, {6, 32}, {6, 8}}, Case{taCenter, tlCenter, {100, 20}, {10, 20}}}) {
    name->SetAlignment(c.alignment);
    name->SetLayout(c.layout);
    // Leaving the grid makes the next move enter the cell afresh.
    SendMouseMove(grid_, TPoint(1, 1));
    SendMouseMove(grid_, TPoint(cell.Left + c.onText.X, cell.Top + c.onText.Y));
    EXPECT_TRUE(grid_->MouseOverCellDataLink()) << c.alignment << " " << c.layout;
    EXPECT_TRUE(grid_->MouseOverCellLink());
    SendMouseMove(grid_, TPoint(cell.Left + c.offText.X, cell.Top + c.offText.Y));
    EXPECT_FALSE(grid_->MouseOverCellDataLink()) << c.alignment << " " << c.layout;
  }
  // A cell that is no link never reports one.
  name->SetCellDataIsLinkProp(false);
  SendMouseMove(grid_, TPoint(1, 1));
  SendMouseMove(grid_, TPoint(cell.Left + 100, cell.Top + 20));
  EXPECT_FALSE(grid_->MouseOverCellLink());
}

// A translucent button lets the fill under it show through as far as its transparency says; a button
// sticking out of its cell is cut at the cell.
TEST_F(AxisGridCellButtonsTest, TranslucentButtonsBlendWithTheFillAndStayInsideTheirCell) {
  QtyGrid(false);
  ShowForm();
  auto faceAt = [this](Integer transparency) {
    TBitmap picture(60, 30);
    picture.GetCanvas()->GetBrush()->SetColor(clWhite);
    picture.GetCanvas()->FillRect(TRect(0, 0, 60, 30));
    grid_->DrawEditButton(qty_, picture.GetCanvas(), true, -1, nullptr, transparency, nullptr, clRed, true,
                          false, false, 0, TRect(0, 0, 40, 30), TRect(20, 5, 50, 25), ebsPlusEh);
    EXPECT_EQ(PixelAt(&picture, 45, 15), clWhite) << "outside the cell";
    return ColorToRGB(PixelAt(&picture, 24, 8));
  };
  const TColorRef opaque = faceAt(0);
  const TColorRef half = faceAt(50);
  EXPECT_EQ(faceAt(100), ColorToRGB(clRed));
  EXPECT_NE(opaque, ColorToRGB(clRed));
  // Half of the face and half of the red fill.
  EXPECT_NEAR(GetRValue(half), (GetRValue(opaque) + 255) / 2.0, 3);
  EXPECT_NEAR(GetGValue(half), GetGValue(opaque) / 2.0, 3);
}

TEST_F(AxisGridCellButtonsTest, DataCellsAreDrawnInsideTheGridLines) {
  QtyGrid();
  ShowForm();
  auto picture = CaptureControl(grid_);
  const Integer col = grid_->GetFixedColCount() + qty_->GetIndex();
  const Integer row = grid_->GetFixedRowCount() + 1;
  const TRect cell = grid_->CellRect(col, row, true);
  const TColor line = ColorToRGB(grid_->GetGridLineColors()->GetBrightColor());
  EXPECT_EQ(PixelAt(picture.get(), cell.Right - 1, cell.Top + cell.Height() / 2), line) << "right line";
  EXPECT_EQ(PixelAt(picture.get(), cell.Left + cell.Width() / 2, cell.Bottom - 1), line) << "bottom line";
  EXPECT_EQ(PixelAt(picture.get(), cell.Right - 3, cell.Top + cell.Height() / 2),
            ColorToRGB(grid_->GetColor()));
}

TEST_F(AxisGridCellButtonsTest, APictureBarsCurrentCellShowsItsButtonBoxWhichClicksTheMainButton) {
  TAxisBarEh* photo = PictureGrid(TCellButtonStyleEh::cbsEllipsis);
  ASSERT_EQ(photo->GetBarType(), ctGraphicData);
  Integer clicks = 0;
  photo->GetEditButton()->OnClick = [&clicks](TObject*, bool& handled) {
    ++clicks;
    handled = true;
  };
  ShowForm();
  EXPECT_FALSE(grid_->EditButtonsBoxVisible());
  grid_->SetSelectedIndex(photo->GetIndex());
  ASSERT_TRUE(grid_->EditButtonsBoxVisible());
  TEditButtonsBoxEh* box = grid_->GetEditButtonsBox();
  const TRect cell = grid_->CellRect(grid_->GetCol(), grid_->GetRow(), false);
  EXPECT_EQ(box->GetLeft() + box->GetWidth(), cell.Right);
  EXPECT_EQ(box->GetTop(), cell.Top);
  EXPECT_EQ(box->GetWidth(), box->GetButtonsWidth());
  TEditButtonControlEh* control = box->GetBtnCtlList()[0].EditButtonControl;
  SendClick(control, TPoint(3, 3));
  EXPECT_EQ(clicks, 1);
  // A text bar shows its editor instead.
  grid_->SetSelectedIndex(grid_->FindFieldColumn(u"NAME")->GetIndex());
  EXPECT_FALSE(grid_->EditButtonsBoxVisible());
}

TEST_F(AxisGridCellButtonsTest, APictureCellCopiesAndPastesPicturesAndKeepsItsPictureUnderPastedText) {
  Field(u"PHOTO", ftGraphic);
  data_->Open();
  data_->AddRow({Variant::Null()});
  data_->AddRow({Variant::Null()});
  data_->First();
  TField* field = data_->FieldByName(u"PHOTO");
  TBitmap drawn;
  drawn.SetSize(12, 8);
  for (Integer y = 0; y < 8; ++y)
    for (Integer x = 0; x < 12; ++x) drawn.GetCanvas()->SetPixel(x, y, RGB(x * 20, y * 30, 90));
  data_->Edit();
  AssignGraphicToFieldEh(field, &drawn);
  data_->Post();
  MakeGrid();
  grid_->SetDrawGraphicData(true);
  TAxisBarEh* photo = grid_->FindFieldColumn(u"PHOTO");
  ASSERT_EQ(photo->GetBarType(), ctGraphicData);
  const String stored = field->GetAsString();

  photo->CopyValueToClipboard();
  EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
  data_->Next();
  photo->PasteValueFromClipboard();
  data_->Post();
  TPicture pasted;
  LoadPictureFromFieldEh(field, &pasted);
  ASSERT_NE(pasted.GetGraphic(), nullptr);
  ASSERT_EQ(pasted.GetGraphic()->GetWidth(), 12);
  ASSERT_EQ(pasted.GetGraphic()->GetHeight(), 8);
  // Both records hold the same picture, pixel for pixel.
  TBitmap shown;
  shown.SetSize(12, 8);
  shown.GetCanvas()->Draw(0, 0, pasted.GetGraphic());
  for (Integer y = 0; y < 8; ++y)
    for (Integer x = 0; x < 12; ++x)
      ASSERT_EQ(shown.GetCanvas()->GetPixel(x, y), drawn.GetCanvas()->GetPixel(x, y)) << x << "," << y;

  // Text on the clipboard is no picture: the first record keeps its own.
  data_->First();
  Clipboard()->SetAsText(u"текст");
  photo->PasteValueFromClipboard();
  EXPECT_EQ(field->GetAsString(), stored);
}

// A picture that reads its bytes but cannot be drawn, as a graphic class may fail only when painting;
// blobs that start with "BROKEN" are read by it.
class TUndrawableGraphic : public TGraphic {
  KIV_CLASS(TUndrawableGraphic, TGraphic)
 public:
  bool GetEmpty() const override { return false; }
  Integer GetWidth() const override { return 10; }
  Integer GetHeight() const override { return 10; }
  void SetWidth(Integer) override {}
  void SetHeight(Integer) override {}
  void Assign(TPersistent*) override {}
  void LoadFromStream(TStream*) override {}
  void SaveToStream(TStream*) override {}
  void Draw(TCanvas*, const TRect&) override { throw EInvalidGraphic(u"Bitmap image is not valid"); }
};
class TUndrawableGraphicProvider : public TGraphicProviderEh {
  KIV_CLASS(TUndrawableGraphicProvider, TGraphicProviderEh)
 public:
  TClass GetImageClassForStream(const Byte* start, size_t size) const override {
    return size >= 6 && std::memcmp(start, "BROKEN", 6) == 0 ? TUndrawableGraphic::StaticClass() : nullptr;
  }
};

// A picture cell whose picture fails to draw says so with the language constant, centred in the cell.
TEST_F(AxisGridCellButtonsTest, APictureCellThatCannotBeDrawnSaysSoInItsLanguage) {
  RegisterGraphicProviderEh(TUndrawableGraphicProvider::StaticClass());
  TAxisBarEh* photo = PictureGrid(TCellButtonStyleEh::cbsAuto);
  data_->Edit();
  data_->FieldByName(u"PHOTO")->SetAsString(u"BROKEN");
  data_->Post();
  const TRect cell(0, 0, 260, 24);
  const auto drawn = [&](const std::function<void(TCanvas*)>& draw) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(cell.Right, cell.Bottom);
    bitmap->GetCanvas()->GetBrush()->SetColor(clWhite);
    bitmap->GetCanvas()->FillRect(cell);
    draw(bitmap->GetCanvas());
    return bitmap;
  };
  const auto shown = drawn([&](TCanvas* c) { grid_->DrawGraphicCell(c, photo, 1.0, true, clWhite, cell); });
  const auto expected = drawn([&](TCanvas* c) {
    const String text = GetGridLibLanguageConsts()->GetIncorrectImageFormatEh();
    c->GetFont()->Assign(grid_->GetFont());
    c->TextRect(cell, (cell.Width() - c->TextWidth(text)) / 2, (cell.Height() - c->TextHeight(text)) / 2,
                text);
  });
  Integer differing = 0;
  for (Integer y = 0; y < cell.Bottom; ++y)
    for (Integer x = 0; x < cell.Right; ++x)
      differing += PixelAt(shown.get(), x, y) != PixelAt(expected.get(), x, y);
  EXPECT_EQ(differing, 0);
}

// Load takes a picture file of any format the graphics layer reads (told by content, not by name);
// a file that holds no picture is refused and the cell keeps its picture; Save writes the stored
// picture in its own format.
TEST_F(AxisGridCellButtonsTest, APictureCellLoadsAndSavesPictureFiles) {
  Field(u"PHOTO", ftGraphic);
  data_->Open();
  data_->AddRow({Variant::Null()});
  data_->First();
  MakeGrid();
  grid_->SetDrawGraphicData(true);
  TAxisBarEh* photo = grid_->FindFieldColumn(u"PHOTO");
  ASSERT_EQ(photo->GetBarType(), ctGraphicData);
  TField* field = data_->FieldByName(u"PHOTO");
  InitializeDBImageEh();  // tells PNG in blobs
  const std::string dir = ::testing::TempDir() + "axisbar-picture-" + std::to_string(getpid());
  const auto write = [](const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  };
  const auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  TBitmap drawn;
  drawn.SetSize(9, 5);
  TPngImage png;
  png.Assign(&drawn);
  TMemoryStream pngBytes;
  png.SaveToStream(&pngBytes);
  const std::string pngFile = dir + "-photo.dat", textFile = dir + "-note.png", saved = dir + "-saved.png";
  write(pngFile, std::string(static_cast<const char*>(pngBytes.Memory()), pngBytes.GetSize()));
  write(textFile, "не рисунок");
  auto cleanup = MakeScopeExit([&] {
    for (const std::string& f : {pngFile, textFile, saved}) std::remove(f.c_str());
  });

  TDialogRecorder dialogs;
  dialogs.Answer(TDialogAnswer::Accept(Utf8ToString(pngFile)));
  photo->LoadFromFileDialog();
  ASSERT_EQ(dialogs.Count(), 1);
  EXPECT_EQ(dialogs.Last().Caption, GetGridLibLanguageConsts()->GetLoadPictureEh());
  ASSERT_EQ(data_->GetState(), dsEdit);
  data_->Post();
  TPicture loaded;
  LoadPictureFromFieldEh(field, &loaded);
  ASSERT_NE(loaded.GetGraphic(), nullptr);
  EXPECT_EQ(loaded.GetGraphic()->GetWidth(), 9);
  EXPECT_EQ(loaded.GetGraphic()->GetHeight(), 5);
  const TBytes stored = field->GetAsBytes();

  // Cancelled, or a file that is no picture: the field keeps its bytes.
  photo->LoadFromFileDialog();
  dialogs.Answer(TDialogAnswer::Accept(Utf8ToString(textFile)));
  try {
    photo->LoadFromFileDialog();
    FAIL() << "a text file was taken as a picture";
  } catch (const Exception& e) {
    EXPECT_EQ(
        e.Message().rfind(u"Не удалось загрузить рисунок из файла «" + Utf8ToString(textFile) + u"».", 0), 0u)
        << StringToUtf8(e.Message());
  }
  EXPECT_EQ(field->GetAsBytes(), stored);
  EXPECT_EQ(data_->GetState(), dsBrowse);

  dialogs.Answer(TDialogAnswer::Accept(Utf8ToString(saved)));
  photo->SaveToFileDialog();
  EXPECT_EQ(dialogs.Last().Caption, GetGridLibLanguageConsts()->GetSavePictureEh());
  EXPECT_EQ(dialogs.Last().DefaultExt, u"png");
  const std::string file = read(saved);
  EXPECT_EQ(TBytes(file.begin(), file.end()), stored);
}

// The drop-down button of a picture cell opens the bar's menu under the button: the bar's own menu
// when it has one, else the system menu with Load and Save.
TEST_F(AxisGridCellButtonsTest, APictureCellsDropDownButtonOpensTheBarsMenu) {
  TAxisBarEh* photo = PictureGrid(TCellButtonStyleEh::cbsDropDown);
  ShowForm();
  grid_->SetSelectedIndex(photo->GetIndex());
  ASSERT_TRUE(grid_->EditButtonsBoxVisible());
  TEditButtonControlEh* control = grid_->GetEditButtonsBox()->GetBtnCtlList()[0].EditButtonControl;
  const TPoint under = control->ClientToScreen(TPoint(0, control->GetHeight()));

  TPopupMenu own(nullptr);
  Integer popups = 0;
  own.OnPopup = [&popups](TObject*) { ++popups; };
  photo->SetPopupMenu(&own);
  SendClick(control, TPoint(3, 3));
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(own.GetPopupPoint(), under);

  photo->SetPopupMenu(nullptr);
  EXPECT_TRUE(ProcessEventsUntil([control] { return control->GetState() == bsUp; }));
  // The system menu has items and stays open until closed, as a user would.
  bool wasOpen = false;
  TTimer closer(nullptr);
  closer.SetInterval(20);
  closer.OnTimer = [&wasOpen](TObject*) {
    if (!OpenMenuItem()) return;
    wasOpen = true;
    CloseOpenMenus();
  };
  closer.SetEnabled(true);
  SendClick(control, TPoint(3, 3));
  closer.SetEnabled(false);
  EXPECT_TRUE(wasOpen);
  TPopupMenu* system = photo->GetSystemPopupMenu();
  EXPECT_EQ(system->GetPopupPoint(), under);
  String captions;
  for (Integer i = 0; i < system->GetItems()->GetCount(); ++i)
    captions += system->GetItems()->Items(i)->GetCaption() + u"|";
  const TGridLibLanguageConsts* t = GetGridLibLanguageConsts();
  EXPECT_EQ(captions, t->GetCut() + u"|" + t->GetCopy() + u"|" + t->GetDelete() + u"|-|" +
                          t->GetPictureEditorDialog_Load() + u"|");
}

// A data hint shows the whole text of a cell that cuts it, nothing for a text that fits, and an edit
// button's own hint over that button.
TEST_F(AxisGridCellButtonsTest, DataHintsShowTheTextACellCutsAndTheHintOfAButton) {
  Field(u"NAME", ftString, 60);
  data_->Open();
  data_->AddRow({Variant(u"Шайба пружинная оцинкованная М12")});
  data_->AddRow({Variant(u"Ось")});
  data_->First();
  MakeGrid();
  ShowForm();
  TAxisBarEh* name = grid_->FindFieldColumn(u"NAME");
  const TGridCoord cell{grid_->GetFixedColCount(), grid_->GetFixedRowCount()};
  const TRect rect = grid_->CellRect(cell.X, cell.Y, false);
  TDBAxisGridDataHintParamsEh hint;
  grid_->DefaultFillDataHintShowInfo(TPoint(rect.Left + 5, rect.Top + 5), cell, name, &hint);
  EXPECT_EQ(hint.HintStr, u"Шайба пружинная оцинкованная М12");
  EXPECT_EQ(hint.HintPos.X, rect.Left) << "left-aligned text starts where the cell's does";

  data_->Next();
  grid_->DefaultFillDataHintShowInfo(TPoint(rect.Left + 5, rect.Top + 5), cell, name, &hint);
  EXPECT_EQ(hint.HintStr, u"") << "a text that fits needs no hint";

  // Over an edit button shown in the cell, the button's hint.
  name->SetAlwaysShowEditButton(true);
  name->SetButtonStyle(TCellButtonStyleEh::cbsEllipsis);
  name->GetEditButton()->SetHint(u"Открыть текст");
  CaptureControl(grid_);
  grid_->DefaultFillDataHintShowInfo(TPoint(rect.Right - 3, rect.Top + 5), cell, name, &hint);
  EXPECT_EQ(hint.HintStr, u"Открыть текст");
  EXPECT_EQ(hint.EditButtonControl, name->GetEditButton());
  data_->First();
}

}  // namespace

namespace {

// The main button shows by the kind of the bar's data until its visibility is set; the bar's button
// style reads and writes that visibility and the button's style.
class AxisGridMainButtonTest : public AxisGridFixture {
 protected:
  void SetUp() override {
    AxisGridFixture::SetUp();
    Field(u"NAME", ftString, 20);
    Field(u"DAY", ftDate);
    data_->Open();
    data_->AddRow({Variant(u"Bolt"), Variant::Null()});
    data_->First();
    MakeGrid();
    day_ = grid_->FindFieldColumn(u"DAY");
    name_ = grid_->FindFieldColumn(u"NAME");
  }
  TAxisBarEh* day_ = nullptr;
  TAxisBarEh* name_ = nullptr;
};

TEST_F(AxisGridMainButtonTest, TheButtonStyleMapsOntoVisibilityAndStyle) {
  TAxisBarMainEditButtonEh* button = day_->GetEditButton();
  EXPECT_TRUE(button->GetVisible()) << "a date bar shows its button";
  EXPECT_FALSE(name_->GetEditButton()->GetVisible()) << "a plain text bar does not";
  EXPECT_EQ(day_->GetButtonStyle(), TCellButtonStyleEh::cbsAuto);
  struct Case {
    TCellButtonStyleEh written;
    bool visible, stored;
    TEditButtonStyleEh style;
  };
  const Case cases[] = {
      {TCellButtonStyleEh::cbsNone, false, true, ebsDropDownEh},
      {TCellButtonStyleEh::cbsEllipsis, true, true, ebsEllipsisEh},
      {TCellButtonStyleEh::cbsAuto, true, false, ebsEllipsisEh},
      {TCellButtonStyleEh::cbsAltUpDown, true, true, ebsAltUpDownEh},
      {TCellButtonStyleEh::cbsDropDown, true, true, ebsDropDownEh},
      {TCellButtonStyleEh::cbsAltDropDown, true, true, ebsAltDropDownEh},
      {TCellButtonStyleEh::cbsUpDown, true, true, ebsUpDownEh},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.written));
    day_->SetButtonStyle(c.written);
    EXPECT_EQ(day_->GetButtonStyle(), c.written);
    EXPECT_EQ(button->GetVisible(), c.visible);
    EXPECT_EQ(button->GetVisibleStored(), c.stored);
    EXPECT_EQ(button->GetStyle(), c.style);
  }

  // Hiding the button of a bar that shows one by default hides it.
  day_->RestoreDefaults();
  button->SetVisible(false);
  EXPECT_FALSE(button->GetVisible());
  EXPECT_EQ(day_->GetButtonStyle(), TCellButtonStyleEh::cbsNone);
  // A style the button style has no name for reads as automatic, the button still shows.
  button->SetStyle(ebsGlyphEh);
  button->SetVisible(true);
  EXPECT_EQ(day_->GetButtonStyle(), TCellButtonStyleEh::cbsAuto);
  EXPECT_TRUE(button->GetVisible());
  // Letting go of the stored visibility keeps what shows.
  button->SetVisibleStored(false);
  EXPECT_TRUE(button->GetVisible());
  name_->GetEditButton()->SetVisibleStored(true);
  EXPECT_FALSE(name_->GetEditButton()->GetVisible());
}

TEST_F(AxisGridMainButtonTest, ButtonsFollowTheGridsDrawBackTimeAndFurtherButtonsShowWithAltDown) {
  grid_->GetAxisBarDefValues()->SetEditButtonDrawBackTime(edbtWhenHotEh);
  EXPECT_EQ(day_->GetEditButton()->GetDrawBackTime(), edbtWhenHotEh);
  TAxisBarEditButtonEh* further = day_->GetEditButtons()->Add();
  EXPECT_TRUE(further->InheritsFrom(TAxisBarVisibleEditButtonEh::StaticClass()));
  EXPECT_TRUE(further->GetVisible());
  EXPECT_EQ(further->GetShortCut(), ShortCut(VK_DOWN, {ssAlt}));
  EXPECT_EQ(further->GetAxisBar(), day_);
  EXPECT_EQ(further->GetDrawBackTime(), edbtWhenHotEh);
  EXPECT_EQ(day_->GetEditButton()->GetAxisBar(), day_);
}

// What a resource sets of the bar's buttons is written and read back.
TEST_F(AxisGridMainButtonTest, ButtonSettingsAreWrittenAndReadBack) {
  grid_->GetAxisBars()->SetState(csCustomized);
  struct Case {
    const Char* field;
    std::function<void(TAxisBarEh*)> set;
    TCellButtonStyleEh style;
    bool visible;
  };
  const Case cases[] = {
      {u"DAY", [](TAxisBarEh* b) { b->SetButtonStyle(TCellButtonStyleEh::cbsNone); },
       TCellButtonStyleEh::cbsNone, false},
      {u"NAME", [](TAxisBarEh* b) { b->SetButtonStyle(TCellButtonStyleEh::cbsEllipsis); },
       TCellButtonStyleEh::cbsEllipsis, true},
  };
  for (const Case& c : cases) c.set(grid_->FindFieldColumn(c.field));
  // The bars were made again as the grid's own: the fixture's are gone.
  TAxisBarEditButtonEh* further = grid_->FindFieldColumn(u"NAME")->GetEditButtons()->Add();
  further->SetVisible(false);
  further->SetShortCut(ShortCut(VK_F4, {}));
  TTestAxisGridEh* other = ReloadBars();
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.field));
    TAxisBarEh* read = other->FindFieldColumn(c.field);
    EXPECT_EQ(read->GetButtonStyle(), c.style);
    EXPECT_EQ(read->GetEditButton()->GetVisible(), c.visible);
  }
  TAxisBarEditButtonsEh* readFurther = other->FindFieldColumn(u"NAME")->GetEditButtons();
  ASSERT_EQ(readFurther->GetCount(), 1);
  EXPECT_FALSE(readFurther->GetEditButton(0)->GetVisible());
  EXPECT_EQ(readFurther->GetEditButton(0)->GetShortCut(), ShortCut(VK_F4, {}));
}

}  // namespace

namespace {

// A press on a bar's button drawn in a cell opens the cell editor and is the press of that button there.
TEST_F(AxisGridMainButtonTest, APressOnAButtonDrawnInACellPressesTheEditorsButton) {
  name_->SetAlwaysShowEditButton(true);
  name_->SetButtonStyle(TCellButtonStyleEh::cbsEllipsis);
  TAxisBarEditButtonEh* further = name_->GetEditButtons()->Add();
  further->SetStyle(ebsPlusEh);
  String pressed;
  name_->GetEditButton()->OnDown = [&](TObject*, bool, bool&, bool& handled) {
    pressed += u"main;";
    handled = true;
  };
  further->OnDown = [&](TObject*, bool, bool&, bool& handled) {
    pressed += u"further;";
    handled = true;
  };
  ShowForm();
  CaptureControl(grid_);
  const Integer col = grid_->GetFixedColCount() + name_->GetIndex();
  const Integer row = grid_->GetFixedRowCount();
  const TRect cell = grid_->CellRect(col, row, true);
  for (TEditButtonEh* button :
       {static_cast<TEditButtonEh*>(name_->GetEditButton()), static_cast<TEditButtonEh*>(further)}) {
    grid_->HideEditor();
    const TRect place = grid_->GetCellPlaceBox(col, row)->FindChildBoxByControl(button)->GetCtrlClientRect();
    const TPoint at(cell.Left + place.Left + 3, cell.Top + place.Top + 3);
    SendMouseDown(grid_, mbLeft, at);
    SendMouseUp(grid_, mbLeft, at);
    EXPECT_TRUE(grid_->InplaceEditorVisible());
  }
  EXPECT_EQ(pressed, u"main;further;");
}

}  // namespace
