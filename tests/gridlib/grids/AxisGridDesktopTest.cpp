// The axis grid driven through a real X server with a window manager, as a user drives it: a name, a
// quantity, a date, a pick-list entry, a key-list entry, a looked-up name and a check box typed or clicked
// into the cells reach their fields; a quantity the field refuses stays in the editor; Esc gives the record
// back; the calculator of a quantity takes the keys typed while it is open; right to left cells and the
// editor's list button take clicks where they show; the calendar drops down from the editor's leading
// edge. Runs when KIV_DESKTOP_TESTS is set and the program is on an X display (tools/desktop).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gridlib/pickers/CalculatorEh.h"
#include "gridlib/pickers/DateTimeCalendarPickersEh.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "tests/gridlib/base/PopupPlacementSupport.h"
#include "tests/gridlib/grids/AxisGridTestSupport.h"

namespace {

std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

class AxisGridDesktopTest : public AxisGridFixture {
 protected:
  void SetUp() override {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!std::getenv("KIV_DESKTOP_TESTS") || !platform || std::string(platform) != "xcb")
      GTEST_SKIP() << "needs an X desktop: KIV_DESKTOP_TESTS=1 tools/desktop ...";
    AxisGridFixture::SetUp();
    form_->SetCaption(u"KIV axis grid host");
    form_->SetBounds(50, 50, 760, 300);
    Field(u"NAME", ftString, 20);
    Field(u"QTY", ftInteger);
    Field(u"DAY", ftDate);
    Field(u"UNIT", ftString, 10);
    Field(u"KIND", ftString, 2);
    Field(u"OK", ftBoolean);
    Field(u"KIND_ID", ftInteger);
    data_->AddRow({Variant(u"Bolt"), Variant(5), VarFromDateTime(EncodeDate(2026, 3, 1)), Variant(u"pc"),
                   Variant(u"M"), Variant(false), Variant(1)});
    data_->Open();
    MakeGrid();
    grid_->FindFieldColumn(u"UNIT")->GetPickList()->SetText(u"pc\nkg\nm");
    TAxisBarEh* kind = grid_->FindFieldColumn(u"KIND");
    kind->GetKeyList()->SetText(u"M\nP\nS");
    kind->GetPickList()->SetText(u"Material\nPurchased\nOwn");
    grid_->FindFieldColumn(u"OK")->SetDblClickNextVal(true);
    // Kind ids shown through a dataset of kind names.
    auto* kinds = new TTestDataSet(form_.get());
    kinds->GetFieldDefs()->Add(u"ID", ftInteger, 0, false);
    kinds->GetFieldDefs()->Add(u"NAME", ftString, 20, false);
    kinds->AddRow({Variant(1), Variant(u"Material")});
    kinds->AddRow({Variant(2), Variant(u"Purchased")});
    kinds->Open();
    TDBLookupDataEh* lookup = grid_->FindFieldColumn(u"KIND_ID")->GetLookupParams();
    lookup->SetKeyFieldNames(u"KIND_ID");
    lookup->SetLookupDataSet(kinds);
    lookup->SetLookupKeyFieldNames(u"ID");
    lookup->SetLookupDisplayFieldName(u"NAME");
    ASSERT_TRUE(ShowActiveWithFocus(form_.get(), "KIV axis grid host", grid_)) << DesktopState();
  }
  // xdotool runs while our loop waits; its events are handled afterwards, all of them before Do returns.
  static void Do(const std::string& args) {
    ASSERT_TRUE(Xdotool(args)) << args << ": the program never had all of it; " << DesktopState();
  }
  void Cell(const String& field) {
    grid_->SetSelectedIndex(grid_->FindFieldColumn(field)->GetIndex());
    ProcessPendingEvents();
  }
  TField* F(const String& name) { return data_->FieldByName(name); }
};

TEST_F(AxisGridDesktopTest, TypedAndChosenValuesReachTheirFields) {
  Cell(u"NAME");
  Do("key F2 ctrl+a");
  Do("type --delay 30 'Nut M8'");
  Do("key Return");
  EXPECT_EQ(F(u"NAME")->GetAsString(), u"Nut M8");

  Cell(u"QTY");
  Do("key F2 ctrl+a");
  Do("type --delay 30 '42'");
  Do("key Return");
  EXPECT_EQ(F(u"QTY")->GetAsInteger(), 42);

  Cell(u"DAY");
  Do("key F2 ctrl+a");
  Do("type --delay 30 '" + StringToUtf8(DateToStr(EncodeDate(2026, 4, 15))) + "'");
  Do("key Return");
  EXPECT_EQ(F(u"DAY")->GetAsDateTime(), EncodeDate(2026, 4, 15));

  // The pick list opens with Alt+Down; Down twice and Enter take its third entry.
  Cell(u"UNIT");
  Do("key F2 alt+Down");
  Do("key Down Down Return");
  Do("key Return");
  EXPECT_EQ(F(u"UNIT")->GetAsString(), u"m");

  // A key list shows texts and stores keys; typing the start of a text chooses it.
  Cell(u"KIND");
  Do("key F2 ctrl+a");
  Do("type --delay 30 'Pu'");
  Do("key Return");
  EXPECT_EQ(F(u"KIND")->GetAsString(), u"P");

  // A lookup cell completes the typed name and stores its key.
  Cell(u"KIND_ID");
  Do("key F2 ctrl+a");
  Do("type --delay 30 'pu'");
  Do("key Return");
  EXPECT_EQ(F(u"KIND_ID")->GetAsInteger(), 2);

  // A check box steps to its next value.
  grid_->FindFieldColumn(u"OK")->SetNextFieldValue(1);
  data_->Post();
  EXPECT_TRUE(F(u"OK")->GetAsBoolean());
}

TEST_F(AxisGridDesktopTest, ARefusedQuantityStaysTypedAndEscRestores) {
  String why;
  Application->OnException = [&why](TObject*, Exception* e) { why = e->Message(); };
  Cell(u"QTY");
  Do("key F2 ctrl+a");
  Do("type --delay 30 '99999999999'");
  Do("key Return");
  EXPECT_NE(why.find(u"99999999999"), String::npos) << StringToUtf8(why);
  EXPECT_EQ(grid_->GetInplaceEditor()->GetText(), u"99999999999");
  Do("key Escape");
  EXPECT_EQ(F(u"QTY")->GetAsInteger(), 5);
  EXPECT_EQ(grid_->GetInplaceEditor()->GetText(), u"5");
  EXPECT_EQ(data_->GetState(), dsBrowse);
}

// The list's button opens the list on one click and closes it on the next, as the window manager hands
// the second press to the grid's window while the list is still shown.
TEST_F(AxisGridDesktopTest, TheListButtonOpensAndClosesItsListInTurn) {
  Cell(u"UNIT");
  Do("key F2");
  auto* editor = dynamic_cast<TDBAxisGridInplaceEdit*>(grid_->GetInplaceEditor());
  ASSERT_NE(editor, nullptr);
  const TPoint at = editor->ClientToScreen(TPoint(editor->GetWidth() - 5, editor->GetHeight() / 2));
  Do("mousemove " + std::to_string(at.X) + " " + std::to_string(at.Y));
  for (bool shown : {true, false, true, false}) {
    Do("click 1");
    EXPECT_EQ(editor->GetListVisible(), shown);
  }
  EXPECT_EQ(F(u"UNIT")->GetAsString(), u"pc");
}

// A press on the list's button, dragged into the open list and released over an entry, takes it.
TEST_F(AxisGridDesktopTest, ADragFromTheButtonIntoTheListTakesTheEntryReleasedOn) {
  Cell(u"UNIT");
  Do("key F2");
  auto* editor = dynamic_cast<TDBAxisGridInplaceEdit*>(grid_->GetInplaceEditor());
  ASSERT_NE(editor, nullptr);
  const TPoint at = editor->ClientToScreen(TPoint(editor->GetWidth() - 5, editor->GetHeight() / 2));
  Do("mousemove " + std::to_string(at.X) + " " + std::to_string(at.Y) + " mousedown 1");
  ASSERT_TRUE(editor->GetListVisible());
  TPopupListboxFormEh* list = editor->GetPickList();
  const Integer row = list->GetListGrid()->GetClientHeight() / 3;
  const TPoint third = list->GetListGrid()->ClientToScreen(TPoint(10, 2 * row + row / 2));
  Do("mousemove " + std::to_string(third.X) + " " + std::to_string(third.Y - 4));
  Do("mousemove " + std::to_string(third.X) + " " + std::to_string(third.Y) + " mouseup 1");
  EXPECT_FALSE(editor->GetListVisible());
  Do("key Return");
  EXPECT_EQ(F(u"UNIT")->GetAsString(), u"m");
}

// Right to left a click on a cell where it shows makes it current; its editor stands over it with the
// list button at its left end, where a click opens the list.
TEST_F(AxisGridDesktopTest, RightToLeftACellAndItsEditorsListButtonTakeClicksWhereTheyShow) {
  if (const char* dir = std::getenv("KIV_SCREENSHOT_DIR"))
    RunCommand("import -window root " + std::string(dir) + "/axis-grid-ltr-cells.png");
  grid_->SetBiDiMode(bdRightToLeft);
  ProcessPendingEvents();
  if (const char* dir = std::getenv("KIV_SCREENSHOT_DIR"))
    RunCommand("import -window root " + std::string(dir) + "/axis-grid-rtl-cells.png");
  const Integer col = grid_->GetFixedColCount() + grid_->FindFieldColumn(u"UNIT")->GetIndex();
  const TRect shown = grid_->CellRect(col, grid_->GetFixedRowCount(), true);
  const TPoint cell =
      grid_->ClientToScreen(TPoint((shown.Left + shown.Right) / 2, (shown.Top + shown.Bottom) / 2));
  Do("mousemove " + std::to_string(cell.X) + " " + std::to_string(cell.Y) + " click 1");
  EXPECT_EQ(grid_->GetCol(), col);
  Do("key F2");
  auto* editor = dynamic_cast<TDBAxisGridInplaceEdit*>(grid_->GetInplaceEditor());
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->GetVisible());
  const TPoint origin = editor->ClientToScreen(TPoint(0, 0));
  EXPECT_NEAR(origin.X, grid_->ClientToScreen(TPoint(shown.Left, 0)).X, 3) << "the editor over its cell";
  if (const char* dir = std::getenv("KIV_SCREENSHOT_DIR"))
    RunCommand("import -window root " + std::string(dir) + "/axis-grid-rtl-editor.png");
  const TPoint button = editor->ClientToScreen(TPoint(5, editor->GetHeight() / 2));
  Do("mousemove " + std::to_string(button.X) + " " + std::to_string(button.Y) + " click 1");
  EXPECT_TRUE(editor->GetListVisible());
  if (const char* dir = std::getenv("KIV_SCREENSHOT_DIR"))
    RunCommand("import -window root " + std::string(dir) + "/axis-grid-rtl-pick-list.png");
  Do("key Escape");
  EXPECT_FALSE(editor->GetListVisible());
}

// A number column's calculator takes what the user types while it is open and Enter writes its result.
TEST_F(AxisGridDesktopTest, TheCalculatorTakesTypedKeysAndWritesItsResult) {
  InitializeCalculatorEh();
  grid_->FindFieldColumn(u"QTY")->SetButtonStyle(TCellButtonStyleEh::cbsDropDown);
  Cell(u"QTY");
  Do("key F2 ctrl+a");
  Do("type --delay 30 '12'");
  Do("key alt+Down");
  auto* editor = dynamic_cast<TDBAxisGridInplaceEdit*>(grid_->GetInplaceEditor());
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->GetListVisible());
  Do("type --delay 30 '+3'");
  Do("key Return");
  if (const char* dir = std::getenv("KIV_SCREENSHOT_DIR"))
    RunCommand("import -window root " + std::string(dir) + "/axis-grid-calculator.png");
  EXPECT_EQ(editor->GetText(), u"12") << "the keys were the calculator's";
  Do("key Return");
  EXPECT_FALSE(editor->GetListVisible());
  EXPECT_EQ(F(u"QTY")->GetAsInteger(), 15);
  Do("key Return");
  EXPECT_EQ(data_->GetState(), dsBrowse);
  EXPECT_EQ(F(u"QTY")->GetAsInteger(), 15);
}

// The calendar of a date cell drops down under the editor's left edge, and right to left under its right
// edge, reading from the right.
TEST_F(AxisGridDesktopTest, TheCalendarHangsFromTheEditorsLeadingEdge) {
  InitializeDateTimeCalendarPickersEh();
  for (const bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    grid_->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
    ProcessPendingEvents();
    Cell(u"DAY");
    Do("key F2 alt+Down");
    auto* editor = dynamic_cast<TDBAxisGridInplaceEdit*>(grid_->GetInplaceEditor());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->GetListVisible());
    ASSERT_NE(dynamic_cast<IPopupDateTimePickerEh*>(editor->GetActiveList()), nullptr);
    // Placed as the X server shows it, with what the window system did about it handled.
    ASSERT_TRUE(ProcessEventsUntil([editor] { return ShownOnScreen(editor->GetActiveList()); }))
        << "the calendar never came on screen; " << DesktopState();
    ASSERT_TRUE(ProcessDesktopEventsSoFar());
    if (const char* dir = std::getenv("KIV_SCREENSHOT_DIR"))
      RunCommand("import -window root " + std::string(dir) + "/axis-grid-" + (rtl ? "rtl" : "ltr") +
                 "-calendar.png");
    ExpectHangingFromLeadingEdge(editor, editor->GetActiveList(), rtl);
    Do("key Escape");
    EXPECT_FALSE(editor->GetListVisible());
    Do("key Escape");
  }
}

}  // namespace
