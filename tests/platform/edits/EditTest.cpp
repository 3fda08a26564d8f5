// The edit and the memo on a shown form: key events that swallow or replace keys, CharCase,
// MaxLength, Modified, OnChange, the edit messages, undo, the clipboard and the memo's lines.
#include <gtest/gtest.h>

#include "platform/classes/StringList.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/testing/TestSupport.h"

namespace {

// Each test starts with a new form holding two empty edits and a memo, with the focus in the first
// edit, so texts, undo history and settings do not carry over. The clipboard is shared through a
// global function, so tests that paste put their own text there first. The change counter listens
// to the first edit only.
class EditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTestApplication();
    form = new TForm(nullptr, 0);
    form->AfterConstruction();
    form->SetBounds(0, 0, 400, 300);
    edit = new TEdit(form);
    edit->SetParent(form);
    other = new TEdit(form);
    other->SetParent(form);
    other->SetTop(40);
    memo = new TMemo(form);
    memo->SetParent(form);
    memo->SetTop(80);
    // Attached before any test sets a text, so tests can expect exact counts starting from 0.
    edit->OnChange = [this](TObject*) { ++changes; };
    form->Show();
    ProcessPendingEvents();
    edit->SetFocus();
    ProcessPendingEvents();
  }
  void TearDown() override { delete form; }

  TForm* form = nullptr;
  TEdit* edit = nullptr;
  TEdit* other = nullptr;
  TMemo* memo = nullptr;
  int changes = 0;
};

// The handler gets the key by reference, and zeroing it cancels the edit's own action. With the
// caret at 3, Left would have moved it to 2 and Backspace would have deleted a character; neither
// happens.
TEST_F(EditTest, OnKeyDownSettingKeyToZeroKeepsTheKeyFromTheWindow) {
  edit->SetText(u"abc");
  edit->SetSelStart(3);
  edit->OnKeyDown = [](TObject*, Word& key, TShiftState) {
    if (key == VK_BACK || key == VK_LEFT) key = 0;
  };
  SendKey(edit, VK_LEFT);
  SendKey(edit, VK_BACK);
  EXPECT_EQ(edit->GetText(), u"abc");
  EXPECT_EQ(edit->GetSelStart(), 3);
  EXPECT_FALSE(edit->GetModified());
  // Keys the handler lets pass still work.
  SendKey(edit, VK_HOME);
  SendKey(edit, VK_DELETE);
  EXPECT_EQ(edit->GetText(), u"bc");
}

TEST_F(EditTest, TheMouseReachesTheWidget) {
  // Text set from code leaves the caret at its end; only a click that reaches the line edit moves it.
  other->SetText(u"abcdefghij");
  ASSERT_EQ(other->GetSelStart(), 10);
  // The point is 2 pixels from the left edge, so a click that arrives moves the caret from 10 to
  // 0.
  SendClick(other, TPoint(2, 8));
  ProcessPendingEvents();
  EXPECT_EQ(other->GetSelStart(), 0);
}

// Each typed character passes the handler on its own: "a" becomes "б", "1" is zeroed and vanishes,
// "c" goes through unchanged.
TEST_F(EditTest, OnKeyPressReplacesOrDropsCharacters) {
  edit->OnKeyPress = [](TObject*, Char& key) {
    if (key == u'a') key = u'б';
    if (key == u'1') key = 0;
  };
  TypeText(edit, u"a1c1a");
  EXPECT_EQ(edit->GetText(), u"бcб");
}

// Ctrl+A selects the whole text, also in a box that lets only digits through (its key handler drops
// Ctrl+A's character), so that what is typed next replaces the text: "2", Ctrl+A, "3" is "3", not "23".
TEST_F(EditTest, CtrlASelectsAllEvenWhereOnlyDigitsAreLetThrough) {
  // Character 8 is Backspace; without that exception the handler would also stop the user from
  // deleting.
  edit->OnKeyPress = [](TObject*, Char& key) {
    if (!(key >= u'0' && key <= u'9') && key != 8) key = 0;
  };
  TypeText(edit, u"2");
  SendKey(edit, 'A', {ssCtrl});
  EXPECT_EQ(edit->GetSelLength(), 1);
  TypeText(edit, u"3");
  EXPECT_EQ(edit->GetText(), u"3");
}

// The rule must hold on each way in: typing, code and paste. The mix of Latin and Cyrillic letters
// shows that the conversion is not limited to ASCII.
TEST_F(EditTest, CharCaseAppliesToTypedPastedAndSetText) {
  edit->SetCharCase(ecUpperCase);
  TypeText(edit, u"abв");
  EXPECT_EQ(edit->GetText(), u"ABВ");
  edit->SetText(u"код");
  EXPECT_EQ(edit->GetText(), u"КОД");
  Clipboard()->SetAsText(u"xyz");
  edit->SelectAll();
  edit->PasteFromClipboard();
  EXPECT_EQ(edit->GetText(), u"XYZ");
  // Switching the case rule converts the text at once.
  edit->SetCharCase(ecLowerCase);
  EXPECT_EQ(edit->GetText(), u"xyz");
}

// The limit applies to typing and pasting, while SetText may exceed it. A paste is cut to the room
// left: with a limit of 3 and "a" already there, two characters of "12345" fit, giving "a12".
TEST_F(EditTest, MaxLengthLimitsTheUserButNotCode) {
  edit->SetMaxLength(3);
  TypeText(edit, u"abcde");
  EXPECT_EQ(edit->GetText(), u"abc");
  edit->SetText(u"abcdef");
  EXPECT_EQ(edit->GetText(), u"abcdef");
  edit->SetText(u"a");
  edit->SetSelStart(1);
  Clipboard()->SetAsText(u"12345");
  edit->PasteFromClipboard();
  EXPECT_EQ(edit->GetText(), u"a12");
}

// Traces the counter: the first SetText makes it 1, the same text again leaves it, two typed
// characters make it 3, and the last SetText makes it 4. Typing sets Modified and SetText clears
// it.
TEST_F(EditTest, ModifiedFollowsTheUserAndOnChangeEveryChange) {
  edit->SetText(u"one");
  EXPECT_FALSE(edit->GetModified());
  EXPECT_EQ(changes, 1);
  edit->SetText(u"one");  // the same text is no change
  EXPECT_EQ(changes, 1);
  edit->SetSelStart(3);
  TypeText(edit, u"xy");
  EXPECT_TRUE(edit->GetModified());
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(edit->Perform(EM_GETMODIFY), 1);
  edit->SetText(u"two");
  EXPECT_FALSE(edit->GetModified());
  EXPECT_EQ(changes, 4);
}

// Positions count from 0 and the end is exclusive: the second word starts at 7, is 3 long and so
// ends at 10.
TEST_F(EditTest, SelectionThroughPropertiesAndMessages) {
  edit->SetText(u"Привет мир");
  edit->SetSelStart(7);
  edit->SetSelLength(3);
  EXPECT_EQ(edit->GetSelText(), u"мир");
  DWORD start = 0, end = 0;
  edit->Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 7u);
  EXPECT_EQ(end, 10u);
  edit->Perform(EM_SETSEL, 0, 6);
  EXPECT_EQ(edit->GetSelText(), u"Привет");
  // Replacing the selection by message counts as an edit and sets Modified, unlike SetText. Four
  // characters take the place of six, which leaves a text of 8.
  edit->Perform(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u"Пока"));
  EXPECT_EQ(edit->GetText(), u"Пока мир");
  EXPECT_TRUE(edit->GetModified());
  // An end of -1 stands for the end of the text, so all 8 characters are selected.
  edit->Perform(EM_SETSEL, 0, -1);
  EXPECT_EQ(edit->GetSelLength(), 8);
  edit->SetSelText(u"x");
  EXPECT_EQ(edit->GetText(), u"x");
}

// The low word carries the left margin and the high word the right one, and the flags say which of
// them to take.
TEST_F(EditTest, MarginsMessageRoundTrips) {
  edit->Perform(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(4, 18));
  LRESULT margins = edit->Perform(EM_GETMARGINS);
  EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(margins)), 4);
  EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(margins)), 18);
  // Only the right flag is given, so the 0 in the low word is ignored and the left margin stays 4.
  edit->Perform(EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, 2));
  margins = edit->Perform(EM_GETMARGINS);
  EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(margins)), 4);
  EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(margins)), 2);
}

// Undo takes back the typed run "xy" in one step and stops at the text set from code. ClearUndo
// forgets the history but leaves the text as it is.
TEST_F(EditTest, UndoAndClearUndo) {
  edit->SetText(u"base");
  edit->SetSelStart(4);
  TypeText(edit, u"xy");
  ASSERT_TRUE(edit->CanUndo());
  edit->Undo();
  EXPECT_EQ(edit->GetText(), u"base");
  TypeText(edit, u"z");
  edit->ClearUndo();
  EXPECT_FALSE(edit->CanUndo());
  EXPECT_EQ(edit->GetText(), u"basez");
  EXPECT_EQ(edit->Perform(EM_CANUNDO), 0);
}

TEST_F(EditTest, ClipboardOperations) {
  edit->SetText(u"copy me");
  edit->SelectAll();
  edit->CopyToClipboard();
  EXPECT_EQ(Clipboard()->GetAsText(), u"copy me");
  edit->SetSelStart(0);
  // Five characters include the space, so the clipboard gets "copy " and "me" remains.
  edit->SetSelLength(5);
  edit->CutToClipboard();
  EXPECT_EQ(Clipboard()->GetAsText(), u"copy ");
  EXPECT_EQ(edit->GetText(), u"me");
  Clipboard()->SetAsText(u"line one\r\nline two");
  edit->SetSelStart(0);
  // A single-line edit takes only the first line of a pasted text; it goes in at the caret, before
  // "me".
  edit->Perform(WM_PASTE);
  EXPECT_EQ(edit->GetText(), u"line oneme");
  // A password is not copied out, and a read-only edit is not changed.
  edit->SetPasswordChar(u'*');
  edit->SelectAll();
  edit->CopyToClipboard();
  EXPECT_EQ(Clipboard()->GetAsText(), u"line one\r\nline two");
  // The password character is removed first, so that the refusals below come from read-only alone.
  edit->SetPasswordChar(0);
  edit->SetReadOnly(true);
  edit->SelectAll();
  edit->CutToClipboard();
  EXPECT_EQ(edit->GetText(), u"line oneme");
  TypeText(edit, u"q");
  EXPECT_EQ(edit->GetText(), u"line oneme");
}

// The shortcuts must obey the same limit as the methods: of six characters on the clipboard, four
// fit.
TEST_F(EditTest, ClipboardKeysGoThroughTheEditsRules) {
  edit->SetMaxLength(4);
  Clipboard()->SetAsText(u"123456");
  SendKey(edit, 'V', {ssCtrl});
  EXPECT_EQ(edit->GetText(), u"1234");
  edit->SelectAll();
  SendKey(edit, 'X', {ssCtrl});
  EXPECT_EQ(edit->GetText(), u"");
  EXPECT_EQ(Clipboard()->GetAsText(), u"1234");
}

TEST_F(EditTest, AutoSelectSelectsAllOnEntry) {
  other->SetText(u"whole");
  other->SetFocus();
  ProcessPendingEvents();
  EXPECT_EQ(other->GetSelLength(), 5);
  // Focus has to leave and come back, because the selection is made on entry; with the flag off,
  // the second entry selects nothing.
  other->SetAutoSelect(false);
  edit->SetFocus();
  ProcessPendingEvents();
  other->SetFocus();
  ProcessPendingEvents();
  EXPECT_EQ(other->GetSelLength(), 0);
}

// Without a parent no window is created, so the text and its change event must work from the
// control's own state, and reading the text must not create a window either.
TEST_F(EditTest, TextSetBeforeTheWindowExistsIsKeptAndAnnounced) {
  TEdit loose(nullptr);
  int count = 0;
  loose.OnChange = [&](TObject*) { ++count; };
  loose.SetText(u"early");
  EXPECT_EQ(count, 1);
  EXPECT_EQ(loose.GetText(), u"early");
  EXPECT_FALSE(loose.HandleAllocated());
}

// The lines object reads and writes the memo's own text, so the pointer stays usable through the
// changes. Add ends its line with a break, but that last break does not count as a further line:
// the count is 3.
TEST_F(EditTest, MemoLinesAreLive) {
  memo->SetText(u"first\r\nsecond");
  TStrings* lines = memo->GetLines();
  ASSERT_EQ(lines->GetCount(), 2);
  EXPECT_EQ(lines->Get(1), u"second");
  lines->Add(u"third");
  EXPECT_EQ(memo->GetText(), u"first\r\nsecond\r\nthird\r\n");
  EXPECT_EQ(lines->GetCount(), 3);
  lines->Put(0, u"один");
  lines->Delete(1);
  EXPECT_EQ(memo->GetText(), u"один\r\nthird\r\n");
  lines->Insert(0, u"zero");
  EXPECT_EQ(lines->Get(0), u"zero");
  EXPECT_EQ(lines->GetCount(), 3);
  lines->Clear();
  EXPECT_EQ(lines->GetCount(), 0);
  EXPECT_EQ(memo->GetText(), u"");
  // After Clear even index 0 is out of range, and reading it raises.
  EXPECT_THROW(lines->Get(0), EStringListError);
}

// The caret position is column and line, both from 0, so after "c" it is 1, 1. SelStart counts the
// line break as two characters: two letters, the break and "c" make 5.
TEST_F(EditTest, MemoEnterAndTabFollowWantReturnsAndWantTabs) {
  memo->SetFocus();
  ProcessPendingEvents();
  TypeText(memo, u"ab");
  SendKey(memo, VK_RETURN);
  TypeText(memo, u"c");
  EXPECT_EQ(memo->GetText(), u"ab\r\nc");
  EXPECT_EQ(memo->GetCaretPos(), TPoint(1, 1));
  EXPECT_EQ(memo->GetSelStart(), 5);
  memo->SetWantReturns(false);
  SendKey(memo, VK_RETURN);
  EXPECT_EQ(memo->GetText(), u"ab\r\nc");
  memo->SetWantTabs(true);
  SendKey(memo, VK_TAB);
  EXPECT_EQ(memo->GetText(), u"ab\r\nc\t");
  EXPECT_TRUE(memo->Focused());
}

// "ab" takes 2 and the break 2 more, which uses up the limit of 4, so "cd" is refused.
TEST_F(EditTest, MemoMaxLengthCountsLineBreaks) {
  memo->SetFocus();
  ProcessPendingEvents();
  memo->SetMaxLength(4);
  TypeText(memo, u"ab");
  SendKey(memo, VK_RETURN);
  TypeText(memo, u"cd");
  EXPECT_EQ(memo->GetText(), u"ab\r\n");
  memo->SetCaretPos(TPoint(1, 0));
  EXPECT_EQ(memo->GetSelStart(), 1);
}

}  // namespace
