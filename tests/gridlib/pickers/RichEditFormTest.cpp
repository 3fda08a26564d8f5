// The rich-text editor: Cyrillic text with formatting saved and loaded back, the saved file opened by
// LibreOffice, the overwrite question, and the value handed back to the bag as RTF.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/pickers/RichEditFormsEh.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/Forms.h"
#include "platform/printing/Printers.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"

namespace {

// Drives a live rich-text form from outside: a fixture shows a fresh form and makes a scratch
// directory for each test, and the tests call the form's handlers or send it keys, then check the
// editor, files on disk, captured pixels or the bag. Dialogs are answered by TDialogRecorder
// objects, whose replies are queued before the handler that asks for them runs. Saved files are
// checked by their raw bytes, by loading them back and by running external programs on them.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RichEditFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTestApplication();
    InitializeRichEditFormsEh();
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    dir_ = std::filesystem::temp_directory_path() / ("kiv-rich-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    form_ = std::make_unique<TRichEditWinEh>(nullptr);
    form_->Show();
    ProcessPendingEvents();
  }
  void TearDown() override {
    // The form goes first, so it no longer exists when the directory it saved into is deleted.
    form_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Positions count from 0. The form's selection handler is called by hand, so a test does not
  // depend on the editor raising the event for a selection made in code.
  void Select(Integer start, Integer length) {
    form_->Editor->SetSelStart(start);
    form_->Editor->SetSelLength(length);
    form_->SelectionChange(nullptr);
  }

  std::filesystem::path dir_;
  std::unique_ptr<TRichEditWinEh> form_;
};

TEST_F(RichEditFormTest, FormattedCyrillicSurvivesSaveAndLoadAndLibreOfficeReadsIt) {
  TRichEdit* editor = form_->Editor;
  editor->SetText(u"Итого: 100 руб.\r\nГлавный бухгалтер");
  Select(0, 5);
  // Calling the handler directly skips the mouse click that would have toggled the button, so its
  // state is set first.
  form_->BoldButton->SetDown(true);
  form_->BoldButtonClick(form_->BoldButton);
  // The first line takes positions 0 to 14, so 18 lies in the second line whether the line break
  // counts as one character or two.
  Select(18, 4);
  form_->CenterAlign->SetDown(true);
  form_->AlignButtonClick(form_->CenterAlign);

  // The dialog is answered with "акт", without an extension, so this file exists only if the save
  // adds ".rtf" itself.
  const std::filesystem::path saved = dir_ / "акт.rtf";
  {
    TDialogRecorder dialogs;
    dialogs.Answer(TDialogAnswer::Accept(Utf8ToString((dir_ / "акт").string())));
    form_->FileSave(nullptr);
  }
  ASSERT_TRUE(std::filesystem::exists(saved));
  EXPECT_FALSE(editor->GetModified());

  // Emptying the editor means the text and formatting checked below can only have come from the
  // file.
  editor->SetText(u"");
  {
    TDialogRecorder dialogs;
    dialogs.Answer(TDialogAnswer::Accept(Utf8ToString(saved.string())));
    form_->FileOpen(nullptr);
  }
  EXPECT_EQ(editor->GetText(), u"Итого: 100 руб.\r\nГлавный бухгалтер");
  Select(1, 2);
  EXPECT_TRUE(editor->GetSelAttributes()->GetStyle().Contains(fsBold));
  EXPECT_EQ(editor->GetParagraph()->GetAlignment(), taLeftJustify);
  // Positions 7 to 9 are "100", past the five bold letters, so this catches bold spreading over
  // the whole line.
  Select(7, 3);
  EXPECT_FALSE(editor->GetSelAttributes()->GetStyle().Contains(fsBold));
  Select(20, 2);
  EXPECT_EQ(editor->GetParagraph()->GetAlignment(), taCenter);

  // Printed after the print dialog: the PDF printer's page holds the text.
  const std::filesystem::path pdf = dir_ / "printed.pdf";
  Printer()->SetOutputFileName(Utf8ToString(pdf.string()));
  {
    TDialogRecorder dialogs;
    dialogs.Answer(TDialogAnswer::Accept());
    form_->FilePrint(nullptr);
  }
  // Printer() is shared beyond this test, so the file name is cleared to keep later printing out
  // of this directory.
  Printer()->SetOutputFileName(String());
  if (std::filesystem::exists(pdf) && std::system("command -v pdftotext >/dev/null") == 0) {
    ASSERT_EQ(std::system(("pdftotext '" + pdf.string() + "' '" + pdf.string() + ".txt'").c_str()), 0);
    EXPECT_NE(ReadFile(pdf.string() + ".txt").find("Главный бухгалтер"), std::string::npos);
  } else {
    ADD_FAILURE() << "nothing printed to " << pdf;
  }

  // The skip stands after the save, load and print checks, so those still run on a machine without
  // LibreOffice.
  if (std::system("command -v soffice >/dev/null") != 0) GTEST_SKIP() << "LibreOffice is not installed";
  // HOME points into the scratch directory, so LibreOffice's profile is written there and removed
  // by TearDown. The relative "out" resolves there too because of the cd.
  const std::string command = "cd '" + dir_.string() + "' && HOME='" + dir_.string() +
                              "' soffice --headless --convert-to txt:Text --outdir out '" + saved.string() +
                              "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string text = ReadFile(dir_ / "out" / "акт.txt");
  EXPECT_NE(text.find("Итого: 100 руб."), std::string::npos) << text;
  EXPECT_NE(text.find("Главный бухгалтер"), std::string::npos) << text;
}

// The text keeps six pixels off either side of the editor, after a resize too.
TEST_F(RichEditFormTest, TextKeepsItsMarginsFromTheEditorsSides) {
  // The line has to be long enough to reach the right side, or the right-hand check would hold
  // without testing anything.
  form_->Editor->SetText(u"ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ");
  // The first pass sets the width the form already has; the second widens it by 120 pixels.
  for (Integer width : {form_->GetWidth(), form_->GetWidth() + 120}) {
    form_->SetWidth(width);
    ProcessPendingEvents();
    const std::unique_ptr<TBitmap> image = CaptureControl(form_->Editor);
    TCanvas* c = image->GetCanvas();
    // These start values are an empty range: if no dark pixel is found, right stays -1 and the
    // assertion after the scan fails.
    Integer left = image->GetWidth(), right = -1;
    // A pixel counts as text when all three channels are below 128. The two top and bottom rows
    // are left out, so a dark horizontal edge there cannot pass for text at column 0.
    for (Integer x = 0; x < image->GetWidth(); ++x)
      for (Integer y = 2; y < image->GetHeight() - 2; ++y)
        if (const TColor p = ColorToRGB(c->GetPixel(x, y));
            GetRValue(p) < 128 && GetGValue(p) < 128 && GetBValue(p) < 128) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    ASSERT_GE(right, 0) << "the text shows";
    EXPECT_GE(left, 6) << width;
    EXPECT_LE(right, image->GetWidth() - 6) << width;
  }
}

// Every text the editor shows is Russian, from the language constants, and the status texts fit their
// panels.
TEST_F(RichEditFormTest, EveryTextItShowsIsRussianAndTheStatusFits) {
  // One letter from the Cyrillic block is enough, so a filter that also holds a file mask passes,
  // while an empty text fails.
  const auto russian = [](const String& text) {
    return std::any_of(text.begin(), text.end(), [](Char c) { return c >= 0x0400 && c <= 0x04FF; });
  };
  std::vector<std::pair<std::string, String>> shown = {{"caption", form_->GetCaption()},
                                                       {"font name hint", form_->FontName->GetHint()},
                                                       {"Cancel", form_->CancelButton->GetCaption()},
                                                       {"filter", form_->SaveDialog->GetFilter()},
                                                       {"open filter", form_->OpenDialog->GetFilter()}};
  for (TToolButton* b :
       {form_->OpenButton, form_->SaveButton, form_->PrintButton, form_->CutButton, form_->CopyButton,
        form_->PasteButton, form_->UndoButton, form_->BoldButton, form_->ItalicButton, form_->UnderlineButton,
        form_->LeftAlign, form_->CenterAlign, form_->RightAlign, form_->BulletsButton, form_->tbSelectFont})
    shown.push_back({"hint of " + StringToUtf8(b->GetCaption()), b->GetHint()});
  // Covers the top menus and their direct items; anything nested deeper is not visited.
  for (Integer m = 0; m < form_->MainMenu->GetItems()->GetCount(); ++m) {
    TMenuItem* top = form_->MainMenu->GetItems()->GetItem(m);
    shown.push_back({"menu", top->GetCaption()});
    for (Integer i = 0; i < top->GetCount(); ++i)
      shown.push_back({"menu item", top->GetItem(i)->GetCaption()});
  }
  form_->Editor->SetText(u"строка\r\nещё одна строка текста");
  // Position 10 is in the second line, since "строка" and its line break end by position 8. The
  // modified flag is set and the change handler called before the panels are read.
  Select(10, 0);
  form_->Editor->SetModified(true);
  form_->RichEditChange(nullptr);
  for (Integer panel : {1, 2}) {
    TStatusPanel* p = form_->StatusBar->GetPanels()->GetItem(panel);
    shown.push_back({"status panel " + std::to_string(panel), p->GetText()});
    // The text is measured on an off-screen bitmap in the status bar's own font, with 4 pixels to
    // spare: a text 96 wide needs a panel of at least 100.
    TBitmap measure;
    measure.GetCanvas()->GetFont()->Assign(form_->StatusBar->GetFont());
    EXPECT_LE(measure.GetCanvas()->TextWidth(p->GetText()) + 4, p->GetWidth()) << StringToUtf8(p->GetText());
  }
  // This caption is only compared with the language constant and is not in the list, so it needs
  // no Cyrillic letter.
  EXPECT_EQ(form_->OKButton->GetCaption(), GetGridLibLanguageConsts()->GetOKButtonEh());
  for (const auto& [what, text] : shown) EXPECT_TRUE(russian(text)) << what << ": " << StringToUtf8(text);
}

TEST_F(RichEditFormTest, SaveNamesAndTheOverwriteQuestion) {
  // Only an ".rtf" ending counts, in any letter case, and it is kept as typed; another extension
  // stays and gets ".rtf" after it.
  EXPECT_EQ(TRichEditWinEh::SaveFileName(u"письмо"), u"письмо.rtf");
  EXPECT_EQ(TRichEditWinEh::SaveFileName(u"ПИСЬМО.RtF"), u"ПИСЬМО.RtF");
  EXPECT_EQ(TRichEditWinEh::SaveFileName(u"notes.txt"), u"notes.txt.rtf");

  const std::filesystem::path existing = dir_ / "old.rtf";
  // The temporary stream is destroyed at the end of this statement, so the text is on disk before
  // the form looks at the file.
  std::ofstream(existing) << "старое";
  form_->Editor->SetText(u"новое");
  for (Integer answer : {mrNo, mrCancel}) {
    TDialogRecorder dialogs;
    // Replies are queued in the order they are needed: the file name for the save dialog, then the
    // button for the overwrite question, which makes the count of 2 below.
    dialogs.Answer(TDialogAnswer::Accept(Utf8ToString(existing.string()))).AnswerButton(answer);
    form_->FileSave(nullptr);
    ASSERT_EQ(dialogs.Count(), 2);
    EXPECT_EQ(dialogs.Last().Text, Format(GetGridLibLanguageConsts()->GetRichEditWin_OverwriteQuestion(),
                                          {Utf8ToString(existing.string())}));
    EXPECT_EQ(ReadFile(existing), "старое");
  }
  TDialogRecorder dialogs;
  dialogs.Answer(TDialogAnswer::Accept(Utf8ToString(existing.string()))).AnswerButton(mrYes);
  form_->FileSave(nullptr);
  // Searching backwards from position 0 can match only at the very start, so this is a "begins
  // with" test.
  EXPECT_EQ(ReadFile(existing).rfind("{\\rtf", 0), 0u);
}

TEST_F(RichEditFormTest, MenuShortcutsReachTheCommands) {
  // No reply is queued here; the test checks only that each shortcut brought up a dialog, with
  // Ctrl+S first in the list.
  TDialogRecorder dialogs;
  SendKey(form_->Editor, u'S', TShiftState{ssCtrl});
  SendKey(form_->Editor, u'O', TShiftState{ssCtrl});
  ProcessPendingEvents();
  ASSERT_EQ(dialogs.Count(), 2);
  EXPECT_EQ(dialogs.Requests()[0].Filter, form_->SaveDialog->GetFilter());
}

TEST_F(RichEditFormTest, PlainValueComesBackAsRtfAndEscapeReturnsNothing) {
  TDynVarsEh bag(nullptr);
  bag.CreateDynVar(String(), Variant(String(u"Договор № 5")));
  // The callbacks below write to this local by reference, so it has to outlive them.
  bool accepted = false;
  form_->ExecuteNomodal(TRect(10, 10, 100, 30), nullptr, daLeft, &bag, nullptr,
                        [&](TObject*, bool accept, TDynVarsEh*, TObject*) { accepted = accept; });
  form_->InitForm(nullptr, &bag);
  ProcessPendingEvents();
  EXPECT_EQ(form_->Editor->GetText(), u"Договор № 5");
  EXPECT_EQ(form_->GetPassParams(), pspFieldValueEh);
  form_->OKButtonClick(nullptr);
  ProcessPendingEvents();
  EXPECT_TRUE(accepted);
  // The bag's plain text has now been replaced by RTF; this copy is what the value must still
  // equal after Esc.
  const String rtf = VarToStr(bag.GetItem(0)->GetValue());
  EXPECT_EQ(rtf.rfind(u"{\\rtf", 0), 0u);

  // An RTF value is shown formatted, and Esc in the editor closes without handing it back.
  form_->ExecuteNomodal(TRect(10, 10, 100, 30), nullptr, daLeft, &bag, nullptr,
                        [&](TObject*, bool accept, TDynVarsEh*, TObject*) { accepted = accept; });
  form_->InitForm(nullptr, &bag);
  ProcessPendingEvents();
  EXPECT_EQ(form_->Editor->GetText(), u"Договор № 5");
  // The text is changed so that a value wrongly handed back would differ from the saved copy.
  form_->Editor->SetText(u"изменено");
  SendKey(form_->Editor, VK_ESCAPE);
  ProcessPendingEvents();
  // The flag was still true from the first round, so false here shows that the callback ran again
  // and reported a refusal.
  EXPECT_FALSE(accepted);
  EXPECT_EQ(VarToStr(bag.GetItem(0)->GetValue()), rtf);
}

}  // namespace
