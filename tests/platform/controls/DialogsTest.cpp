// Message boxes and dialogs: what the hook sees and answers, the real Qt boxes driven as a user would,
// and Application->Terminate() ending an open box.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/classes/StringList.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/platform/controls/Later.h"

namespace {

// Runs the dialog calls in two ways. With a TDialogRecorder in scope no box opens: the call
// becomes a request, takes the next queued answer or else the one given to the recorder's
// constructor, and the test then reads the request back. In the tests named Real the call blocks
// in a box on the screen, so a TLater has to be set up before it to read the box and click a
// button from inside its loop. The fixture prepares the application before each test, and the
// tests that create files keep to temporary paths and remove them at the end.
class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { InitTestApplication(); }
};

// Builds a path but creates nothing. The process id keeps test processes running side by side out
// of each other's files: for process 4321, "report.csv" becomes kiv_dialogs_4321_report.csv in the
// system's temporary directory.
std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / ("kiv_dialogs_" + std::to_string(::getpid()) + "_" + name))
      .string();
}

// One row of the MessageBox table. The buttons and captions lists run in parallel in the order
// expected in the request, and defaultButton has to be among the buttons, because the test also
// gives it as the answer.
struct BoxCase {
  Integer flags;
  std::vector<Integer> buttons;
  std::vector<String> captions;
  Integer defaultButton;
};

TEST_F(DialogsTest, MessageBoxFlagsGiveButtonsCaptionsAndDefault) {
  // The rows show how the flags add up: 16 and 48 give OK alone, while 4 more, in 20 and 52, gives
  // Yes and No. MB_DEFBUTTON2 and MB_DEFBUTTON3 leave the buttons as they are and move the default
  // to the second or third.
  const BoxCase cases[] = {
      {16, {IDOK}, {u"ОК"}, IDOK},
      {20, {IDYES, IDNO}, {u"Да", u"Нет"}, IDYES},
      {36, {IDYES, IDNO}, {u"Да", u"Нет"}, IDYES},
      {36 | MB_DEFBUTTON2, {IDYES, IDNO}, {u"Да", u"Нет"}, IDNO},
      {48, {IDOK}, {u"ОК"}, IDOK},
      {52, {IDYES, IDNO}, {u"Да", u"Нет"}, IDYES},
      {64, {IDOK}, {u"ОК"}, IDOK},
      {MB_OKCANCEL, {IDOK, IDCANCEL}, {u"ОК", u"Отмена"}, IDOK},
      {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, {u"Прервать", u"Повтор", u"Пропустить"}, IDABORT},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, {u"Да", u"Нет", u"Отмена"}, IDCANCEL},
      {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, {u"Повтор", u"Отмена"}, IDRETRY},
  };
  for (const BoxCase& c : cases) {
    // A fresh recorder for each row, so that Count() and Last() speak of this row's box alone.
    TDialogRecorder hook(TDialogAnswer::Button(c.defaultButton));
    Integer result = Application->MessageBox(u"Удалить запись?", u"Удаление", c.flags);
    SCOPED_TRACE(c.flags);
    // Fatal on failure, because the checks below read Last(), which has a meaning only when a
    // request was recorded.
    ASSERT_EQ(hook.Count(), 1);
    const TDialogRequest& r = hook.Last();
    EXPECT_EQ(r.Kind, dkMessageBox);
    EXPECT_EQ(r.Text, u"Удалить запись?");
    EXPECT_EQ(r.Caption, u"Удаление");
    EXPECT_EQ(r.Flags, c.flags);
    EXPECT_EQ(r.Buttons, c.buttons);
    EXPECT_EQ(r.ButtonCaptions, c.captions);
    EXPECT_EQ(r.DefaultButton, c.defaultButton);
    // The recorder gave this answer, so the check shows that an answer comes back unchanged, not
    // that the box picks its default by itself.
    EXPECT_EQ(result, c.defaultButton);
  }
}

TEST_F(DialogsTest, QuestionBoxReturnsTheChosenAnswer) {
  TDialogRecorder hook;
  // Queued answers are used up in order, one for each box: the first call gets Yes, the second No.
  hook.AnswerButton(IDYES).AnswerButton(IDNO);
  EXPECT_EQ(Application->MessageBox(u"Сохранить?", u"Запрос", 36), IDYES);
  EXPECT_EQ(Application->MessageBox(u"Сохранить?", u"Запрос", 36), IDNO);
  // An answer the box does not offer is a fault of the test, not a silent OK.
  hook.AnswerButton(IDOK);
  EXPECT_THROW(Application->MessageBox(u"Сохранить?", u"Запрос", 36), EInvalidOperation);
}

TEST_F(DialogsTest, MessageBoxWithoutCaptionIsCalledError) {
  TDialogRecorder hook(TDialogAnswer::Button(IDOK));
  // The empty caption is replaced before the hook is asked, so the request already carries the
  // title the user would read.
  Application->MessageBox(u"Нет связи", u"", MB_OK);
  EXPECT_EQ(hook.Last().Caption, u"Ошибка");
}

TEST_F(DialogsTest, MessageDlgButtonsResultsAndCaptions) {
  // The expected results are mr values here, where MessageBox speaks in ID values. The results and
  // texts lists run in parallel, as the request's button lists do.
  struct Case {
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    String caption;
    std::vector<Integer> results;
    std::vector<String> texts;
    Integer defaultResult;
  };
  // The default is the first button except in the last row: Abort, Retry, Ignore defaults to Retry
  // here, while MessageBox with MB_ABORTRETRYIGNORE defaults to Abort.
  const Case cases[] = {
      {mtConfirmation, mbYesNo, u"Подтверждение", {mrYes, mrNo}, {u"Да", u"Нет"}, mrYes},
      {mtWarning,
       mbYesNoCancel,
       u"Предупреждение",
       {mrYes, mrNo, mrCancel},
       {u"Да", u"Нет", u"Отмена"},
       mrYes},
      {mtError, mbOKCancel, u"Ошибка", {mrOk, mrCancel}, {u"ОК", u"Отмена"}, mrOk},
      {mtInformation, TMsgDlgButtons{mbOK}, u"Информация", {mrOk}, {u"ОК"}, mrOk},
      {mtConfirmation,
       TMsgDlgButtons{mbYes, mbNo, mbAll},
       u"Подтверждение",
       {mrYes, mrNo, mrAll},
       {u"Да", u"Нет", u"Все"},
       mrYes},
      {mtWarning,
       mbAbortRetryIgnore,
       u"Предупреждение",
       {mrAbort, mrRetry, mrIgnore},
       {u"Прервать", u"Повтор", u"Пропустить"},
       mrRetry},
  };
  for (const Case& c : cases) {
    // Answering with the last button keeps the answer apart from the default wherever a row has
    // more than one button, so a call that simply returned its default would fail.
    TDialogRecorder hook(TDialogAnswer::Button(c.results.back()));
    EXPECT_EQ(MessageDlg(u"Текст", c.type, c.buttons, 7), c.results.back());
    const TDialogRequest& r = hook.Last();
    EXPECT_EQ(r.Kind, dkMessageDlg);
    EXPECT_EQ(r.DlgType, c.type);
    EXPECT_EQ(r.Caption, c.caption);
    EXPECT_EQ(r.Buttons, c.results);
    EXPECT_EQ(r.ButtonCaptions, c.texts);
    EXPECT_EQ(r.DefaultButton, c.defaultResult);
    EXPECT_EQ(r.HelpContext, 7);
  }
}

TEST_F(DialogsTest, ShowMessageAndPositionedDialogs) {
  Application->SetTitle(u"KIV.ERP");
  // This constructor answer serves the two OK boxes below; the Yes/No box further down does not
  // offer it and needs a queued answer.
  TDialogRecorder hook(TDialogAnswer::Button(mrOk));
  ShowMessageFmt(u"Записей: %d", {42});
  EXPECT_EQ(hook.Last().Text, u"Записей: 42");
  EXPECT_EQ(hook.Last().Caption, u"KIV.ERP");
  EXPECT_EQ(hook.Last().Buttons, std::vector<Integer>{mrOk});

  MessageDlgPos(u"Здесь", mtInformation, TMsgDlgButtons{mbOK}, 0, 120, 80);
  EXPECT_EQ(hook.Last().X, 120);
  EXPECT_EQ(hook.Last().Y, 80);
  // An explicit default button.
  hook.AnswerButton(mrNo);
  // A Yes/No confirmation defaults to Yes when nothing is said, so the last argument is what makes
  // No the default.
  EXPECT_EQ(MessageDlg(u"Удалить?", mtConfirmation, mbYesNo, 0, mbNo), mrNo);
  EXPECT_EQ(hook.Last().DefaultButton, mrNo);
}

TEST_F(DialogsTest, MessageDialogFormAsksTheHookWhenShownModally) {
  TDialogRecorder hook(TDialogAnswer::Button(mrNo));
  // The caller owns the form that CreateMessageDialog returns, hence the unique_ptr.
  std::unique_ptr<TForm> form(CreateMessageDialog(u"Продолжить?", mtConfirmation, mbYesNo));
  EXPECT_EQ(form->GetCaption(), u"Подтверждение");
  int buttons = 0;
  // Looks for the buttons among whatever else the form holds. Enter belongs to Yes, and Escape to
  // No, since the box has no Cancel button.
  for (Integer i = 0; i < form->GetControlCount(); ++i)
    if (auto* b = dynamic_cast<TButton*>(form->GetControl(i))) {
      ++buttons;
      EXPECT_TRUE(b->GetModalResult() == mrYes || b->GetModalResult() == mrNo);
      EXPECT_EQ(b->GetDefault(), b->GetModalResult() == mrYes);
      EXPECT_EQ(b->GetCancel(), b->GetModalResult() == mrNo);
    }
  // Without this count the loop would also pass on a form with no buttons at all, as its checks
  // would not run.
  EXPECT_EQ(buttons, 2);
  // The form built by hand takes the same road as MessageDlg: ShowModal returns the recorder's
  // answer instead of waiting for a click.
  EXPECT_EQ(form->ShowModal(), mrNo);
  EXPECT_EQ(hook.Last().Text, u"Продолжить?");
}

TEST_F(DialogsTest, InputQueryTakesTheTypedTextOnlyWhenAccepted) {
  TDialogRecorder hook;
  hook.Answer(TDialogAnswer::Accept(u"Склад №2")).Answer(TDialogAnswer::Cancel());
  // InputQuery uses this variable both ways: it supplies the starting text and receives the typed
  // one on acceptance.
  String value = u"Склад";
  EXPECT_TRUE(InputQuery(u"Склад", u"Название:", value));
  EXPECT_EQ(value, u"Склад №2");
  EXPECT_EQ(hook.Last().Kind, dkInputQuery);
  EXPECT_EQ(hook.Last().Caption, u"Склад");
  EXPECT_EQ(hook.Last().Text, u"Название:");
  // The request keeps the text the box started with, so it still says "Склад" after value has
  // become "Склад №2".
  EXPECT_EQ(hook.Last().Value, u"Склад");
  EXPECT_FALSE(InputQuery(u"Склад", u"Название:", value));
  EXPECT_EQ(value, u"Склад №2");
  // Nothing is queued for this third box and the recorder was built without an answer, so InputBox
  // hands back the default it was passed.
  EXPECT_EQ(InputBox(u"Склад", u"Название:", u"по умолчанию"), u"по умолчанию");
}

TEST_F(DialogsTest, OpenDialogReportsItsSettingsAndTakesTheAnswer) {
  TOpenDialog dialog(nullptr);
  // The filter is a list of description and mask pairs, and the index counts pairs from 1: index 2
  // here means "All|*.*".
  dialog.SetFilter(u"Text files|*.txt|All|*.*");
  dialog.SetFilterIndex(2);
  dialog.SetInitialDir(u"/tmp");
  dialog.SetOptions(TOpenOptions{ofAllowMultiSelect, ofHideReadOnly});
  TDialogRecorder hook;
  TDialogAnswer answer = TDialogAnswer::Accept();
  // With several files chosen, the first also becomes FileName, while Files holds the whole list
  // in order.
  answer.Files = {u"/tmp/a.txt", u"/tmp/б.txt"};
  answer.FilterIndex = 1;
  hook.Answer(answer).Answer(TDialogAnswer::Cancel());
  ASSERT_TRUE(dialog.Execute());
  const TDialogRequest& r = hook.Last();
  EXPECT_EQ(r.Kind, dkOpenFile);
  EXPECT_EQ(r.Caption, u"Открыть");
  EXPECT_EQ(r.Filter, u"Text files|*.txt|All|*.*");
  // The request shows the index as it was on asking, 2; the answer's 1 reaches the dialog
  // afterwards.
  EXPECT_EQ(r.FilterIndex, 2);
  EXPECT_EQ(r.InitialDir, u"/tmp");
  // File dialogs send their option set through Flags as bits, so it has to be turned back into a
  // set to compare.
  EXPECT_EQ(TOpenOptions::FromBits(static_cast<UInt64>(r.Flags)),
            (TOpenOptions{ofAllowMultiSelect, ofHideReadOnly}));
  EXPECT_EQ(dialog.GetFileName(), u"/tmp/a.txt");
  ASSERT_EQ(dialog.GetFiles()->Count(), 2);
  EXPECT_EQ(dialog.GetFiles()->Get(1), u"/tmp/б.txt");
  EXPECT_EQ(dialog.GetFilterIndex(), 1);
  // Cancelled: nothing changes.
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.GetFileName(), u"/tmp/a.txt");
}

TEST_F(DialogsTest, OpenDialogRefusesAMissingFileWhenItMustExist) {
  TOpenDialog dialog(nullptr);
  dialog.SetOptions(TOpenOptions{ofFileMustExist});
  dialog.SetTitle(u"Загрузить");
  // The file dialog takes the queued Accept first, and the "not found" box that follows falls back
  // on this OK.
  TDialogRecorder hook(TDialogAnswer::Button(IDOK));
  hook.Answer(TDialogAnswer::Accept(Utf8ToString(TempPath("missing.txt"))));
  // The path is not created in this test, so the accepted name fails the existence check: a
  // message is shown, Execute returns false and FileName stays empty.
  EXPECT_FALSE(dialog.Execute());
  EXPECT_TRUE(dialog.GetFileName().empty());
  ASSERT_EQ(hook.Count(), 2);
  EXPECT_EQ(hook.Requests()[0].Caption, u"Загрузить");
  EXPECT_EQ(hook.Requests()[1].Kind, dkMessageBox);
  EXPECT_NE(hook.Requests()[1].Text.find(u"Файл не найден"), String::npos);
}

TEST_F(DialogsTest, SaveDialogAddsTheDefaultExtensionAndConfirmsOverwriting) {
  std::string existing = TempPath("report.csv");
  std::ofstream(existing) << "x";
  // Cuts the four characters of ".csv", so the dialog gets a name without an extension and has to
  // add its own.
  String base = Utf8ToString(existing.substr(0, existing.size() - 4));
  TSaveDialog dialog(nullptr);
  dialog.SetDefaultExt(u"csv");
  dialog.SetOptions(TOpenOptions{ofOverwritePrompt});
  {
    TDialogRecorder hook;
    hook.Answer(TDialogAnswer::Accept(base)).AnswerButton(IDNO);
    // Only the name with the extension exists on disk, so the question can come up only if "csv"
    // is added before the check. Answering No ends Execute with false, and the count of two shows
    // that the file dialog is not asked again.
    EXPECT_FALSE(dialog.Execute());
    ASSERT_EQ(hook.Count(), 2);
    EXPECT_EQ(hook.Requests()[0].Kind, dkSaveFile);
    EXPECT_EQ(hook.Requests()[0].Caption, u"Сохранить как");
    EXPECT_EQ(hook.Requests()[1].Flags, MB_YESNO | MB_ICONWARNING);
  }
  {
    TDialogRecorder hook;
    hook.Answer(TDialogAnswer::Accept(base)).AnswerButton(IDYES);
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.GetFileName(), base + u".csv");
  }
  {
    // A new file needs no question.
    TDialogRecorder hook;
    hook.Answer(TDialogAnswer::Accept(base + u"_new"));
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(hook.Count(), 1);
    EXPECT_EQ(dialog.GetFileName(), base + u"_new.csv");
  }
  std::filesystem::remove(existing);
}

TEST_F(DialogsTest, PictureDialogsOfferTheGraphicFormats) {
  TOpenPictureDialog open(nullptr);
  TSavePictureDialog save(nullptr);
  EXPECT_NE(open.GetFilter().find(u"*.bmp"), String::npos);
  EXPECT_EQ(open.GetFilter(), save.GetFilter());
  TDialogRecorder hook;
  hook.Answer(TDialogAnswer::Accept(u"/tmp/p.bmp"));
  // The single queued answer is enough, and the last request is the save dialog itself, so no
  // question came after it.
  EXPECT_TRUE(save.Execute());
  EXPECT_EQ(hook.Last().Kind, dkSaveFile);
}

TEST_F(DialogsTest, FontAndColorDialogsTakeOnlyAcceptedAnswers) {
  TFontDialog fonts(nullptr);
  fonts.GetFont()->SetName(u"Arial");
  fonts.GetFont()->SetSize(10);
  TDialogRecorder hook;
  TDialogAnswer font = TDialogAnswer::Accept();
  font.FontName = u"Times New Roman";
  font.FontSize = 14;
  // The answer carries the font style as the bits of the set, and the dialog turns them back into
  // styles.
  font.FontStyle = static_cast<Int64>(TFontStyles{fsBold, fsItalic}.Bits());
  hook.Answer(font).Answer(TDialogAnswer::Cancel());
  EXPECT_TRUE(fonts.Execute());
  EXPECT_EQ(hook.Last().Kind, dkFont);
  // The request describes the font before the answer is applied, so it still shows Arial 10 while
  // the dialog's font is already the new one.
  EXPECT_EQ(hook.Last().FontName, u"Arial");
  EXPECT_EQ(hook.Last().FontSize, 10);
  EXPECT_EQ(fonts.GetFont()->GetName(), u"Times New Roman");
  EXPECT_EQ(fonts.GetFont()->GetSize(), 14);
  EXPECT_EQ(fonts.GetFont()->GetStyle(), (TFontStyles{fsBold, fsItalic}));
  EXPECT_FALSE(fonts.Execute());
  EXPECT_EQ(fonts.GetFont()->GetName(), u"Times New Roman");

  TColorDialog colors(nullptr);
  colors.SetColor(clRed);
  TDialogAnswer color = TDialogAnswer::Accept();
  color.Color = clNavy;
  // Both font answers are used up by now, so the same recorder starts on the colour answers with
  // the next Execute.
  hook.Answer(color).Answer(TDialogAnswer::Cancel());
  EXPECT_TRUE(colors.Execute());
  EXPECT_EQ(hook.Last().Color, clRed);
  EXPECT_EQ(colors.GetColor(), clNavy);
  EXPECT_FALSE(colors.Execute());
  EXPECT_EQ(colors.GetColor(), clNavy);
}

TEST_F(DialogsTest, RealMessageBoxShowsRussianButtonsAndAnswersTheClickedOne) {
  // A recorder still installed would answer in place of the real box, and the click below would
  // have nothing to press.
  ASSERT_FALSE(DialogHookInstalled());
  String seenText;
  std::vector<String> seenButtons;
  // Runs while MessageBox is blocking. The text and buttons are read first because the click
  // closes the box, and capturing locals by reference works because the call returns before they
  // go out of scope.
  TLater click([&] {
    seenText = ActiveDialogText();
    seenButtons = ActiveDialogButtons();
    ClickActiveDialogButton(u"Нет");
  });
  EXPECT_EQ(Application->MessageBox(u"Удалить документ?", u"Удаление", 36), IDNO);
  EXPECT_EQ(seenText, u"Удалить документ?");
  EXPECT_EQ(seenButtons.size(), 2u);
  EXPECT_NE(std::find(seenButtons.begin(), seenButtons.end(), u"Да"), seenButtons.end());
}

// A server's words wait behind "Подробности": the box shows the sentence alone, the button shows the
// details without answering, and the box still answers the button the user then clicks.
TEST_F(DialogsTest, RealMessageBoxKeepsItsDetailsBehindTheDetailsButton) {
  const String server = u"ERROR:  new row violates check constraint \"stock_count_check\"";
  String text, before, after;
  std::vector<String> buttons;
  // The callback stays inside the open box through both clicks: the first only unfolds the
  // details, and events must be processed before they can be read; the second ends the box.
  TLater click([&] {
    text = ActiveDialogText();
    before = ActiveDialogDetails();
    buttons = ActiveDialogButtons();
    ClickActiveDialogButton(u"Подробности");
    // Bounded: a button that never shows them leaves after empty, and the check says so.
    ProcessEventsUntil([&] { return !ActiveDialogDetails().empty(); });
    after = ActiveDialogDetails();
    ClickActiveDialogButton(u"ОК");
  });
  EXPECT_EQ(ShowMessageBox(u"Изменения не записаны.", u"Ошибка", MB_ICONSTOP, server), IDOK);
  EXPECT_EQ(text, u"Изменения не записаны.");
  EXPECT_EQ(before, u"");
  EXPECT_NE(std::find(buttons.begin(), buttons.end(), u"Подробности"), buttons.end());
  EXPECT_EQ(after, server);
  // Without details there is no such button.
  TLater look([&] {
    buttons = ActiveDialogButtons();
    ClickActiveDialogButton(u"ОК");
  });
  Application->MessageBox(u"Изменения не записаны.", u"Ошибка", MB_ICONSTOP);
  // The whole list is compared here, so an extra details button would fail the check.
  EXPECT_EQ(buttons, std::vector<String>{u"ОК"});
}

TEST_F(DialogsTest, RealInputQueryReturnsTheTextWhenOkIsClicked) {
  TLater click([] { ClickActiveDialogButton(u"ОК"); });
  String value = u"исходный";
  EXPECT_TRUE(InputQuery(u"Ввод", u"Значение:", value));
  // Nothing is typed, so getting the text back shows that the field was filled with the starting
  // value.
  EXPECT_EQ(value, u"исходный");
}

TEST_F(DialogsTest, RealFileDialogShowsAndReturnsTheChosenFile) {
  std::string path = TempPath("chosen.txt");
  std::ofstream(path) << "x";
  TOpenDialog dialog(nullptr);
  dialog.SetTitle(u"Выбор файла");
  dialog.SetFilter(u"Text files|*.txt|All|*.*");
  dialog.SetOptions(TOpenOptions{ofFileMustExist});
  // Preselects the file, so that clicking Open later has something to return. The file must exist
  // because of ofFileMustExist.
  dialog.SetFileName(Utf8ToString(path));
  String title;
  std::vector<String> buttons;
  TLater cancel([&] {
    title = ActiveDialogText();
    buttons = ActiveDialogButtons();
    ClickActiveDialogButton(u"Отмена");
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(title, u"Выбор файла");
  // The toolkit's own dialog speaks Russian like the rest of the program.
  EXPECT_NE(std::find(buttons.begin(), buttons.end(), u"Отмена"), buttons.end());
  // Set up after the first Execute has returned, so this click meets the second dialog and not the
  // cancelled one.
  TLater open([] { ClickActiveDialogButton(u"Открыть"); });
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.GetFileName(), Utf8ToString(path));
  EXPECT_EQ(dialog.GetFilterIndex(), 1);
  std::filesystem::remove(path);
}

// The save dialog's list speaks Russian like the rest of the program: a folder is "Папка", not "Folder",
// a text file a "Текстовый документ" of "2 байта", not a "Plain text document" of "2 bytes", and a file's
// date reads "05.03.2026 14:07", not "3/5/26 2:07 PM".
TEST_F(DialogsTest, RealFileDialogListsKindsAndDatesInRussian) {
  const std::filesystem::path dir = TempPath("listed");
  std::filesystem::create_directories(dir / "Отчёты");
  const std::string file = (dir / "отчёт.txt").string();
  std::ofstream(file) << "xy";
  // tm counts years from 1900 and months from 0, so 2 is March; -1 lets mktime work out summer
  // time. The stamp is local time, as is the expected "14:07", so the test does not depend on the
  // time zone.
  tm stamp{};
  stamp.tm_year = 2026 - 1900;
  stamp.tm_mon = 2;
  stamp.tm_mday = 5;
  stamp.tm_hour = 14;
  stamp.tm_min = 7;
  stamp.tm_isdst = -1;
  // utimes takes the access time first and the modification time second; both are set alike.
  const timeval times[2] = {{mktime(&stamp), 0}, {mktime(&stamp), 0}};
  ASSERT_EQ(utimes(file.c_str(), times), 0);
  TSaveDialog dialog(nullptr);
  dialog.SetTitle(u"Сохранить как");
  dialog.SetInitialDir(Utf8ToString(dir.string()));
  std::vector<String> folder, listed;
  // Polls until both rows are present or the limit runs out, then cancels in either case. Execute
  // therefore returns even if a row is missing, and the size checks below report it.
  TLater look([&] {
    // The list is read aside: its rows come when they come.
    ProcessEventsUntil(
        [&] {
          folder = ActiveFileDialogRow(u"Отчёты");
          listed = ActiveFileDialogRow(u"отчёт.txt");
          return !folder.empty() && !listed.empty();
        },
        20000);
    ClickActiveDialogButton(u"Отмена");
  });
  EXPECT_FALSE(dialog.Execute());
  // The four columns are name, size, kind and date; the sizes are checked first because the lines
  // below index into the rows.
  ASSERT_EQ(folder.size(), 4u);
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(folder[2], u"Папка");
  EXPECT_EQ(listed[1], u"2 байта");
  EXPECT_EQ(listed[2], u"Текстовый документ");
  EXPECT_EQ(listed[3], u"05.03.2026 14:07");
  std::filesystem::remove_all(dir);
}

// Terminate ends the program's loops for good, so it runs in a process of its own: a box opened from
// the main loop is closed by Terminate, answers No, and the main loop ends as well.
TEST_F(DialogsTest, TerminateClosesAnOpenMessageBoxWithTheCautiousAnswer) {
  // In this style the child process starts the test program afresh and runs this test up to the
  // exit check, rather than going on from a bare fork, which is risky once threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The box opens from the main loop and Terminate arrives later, while it is waiting. The answer
  // starts at -1, so a box that never returned cannot pass for No. The child exits with 0 only for
  // IDNO, and prints its findings to stderr because that is the stream the pattern is matched
  // against.
  EXPECT_EXIT(
      {
        InitTestApplication();
        TForm* mainForm = nullptr;
        Application->CreateForm(mainForm);
        Integer answer = -1;
        TLater open([&] { answer = Application->MessageBox(u"Удалить?", u"Удаление", 36); });
        TLater stop([] { Application->Terminate(); }, 200);
        Application->Run();
        std::fprintf(stderr, "answer=%d terminated=%d\n", answer, Application->GetTerminated() ? 1 : 0);
        std::exit(answer == IDNO ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "answer=7 terminated=1");
}

}  // namespace
