// Start-up: the style file in the configuration folder (missing, named, empty, unknown style), written
// in windows-1251 with CR LF, and the style in force after start-up.
#include <gtest/gtest.h>

#include "app/ListScreen.h"
#include "app/Startup.h"
#include "gridlib/axisgrid/DBAxisGridsEh.h"
#include "gridlib/base/ZipFileProviderEh.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/finddlg/DBGridEhFindDlgs.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StyleManager.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/app/AppFixture.h"

namespace {

// Runs the program's start-up against a style file in a temporary configuration folder and checks
// the file's bytes, the style in force, the message boxes and the grid library's registrations and
// shared objects. XDG_CONFIG_HOME points at that folder, so StyleFile names the path start-up
// reads and writes. The active style and the application are process-wide, so they are reset both
// before and after a test. A test that expects boxes creates its TDialogRecorder before the start,
// so that they are answered with OK and counted.
class StyleFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTestApplication();
    ResetApplicationForTests();
    env_.Set("XDG_CONFIG_HOME", folder_.Path());
    TStyleManager::TrySetStyle(u"Windows", false);
  }
  void TearDown() override {
    TStyleManager::TrySetStyle(u"Windows", false);
    ResetApplicationForTests();
    InitDBGridEhUnit();  // the program's exit freed the grids' shared objects
  }
  std::string StyleFile() const { return folder_.Path() + "/kiv-erp/t_style.txt"; }
  // Start-up with no forms: the style is read and applied, and the loop ends at once.
  void StartProgram() {
    SetArguments({});
    RunProgram(0, nullptr, [] { Application->Terminate(); });
    // Resets the application that Terminate has ended, as one test may start the program several
    // times.
    ResetApplicationForTests();
  }

  // Declared before env_, so it is destroyed after it: the folder outlasts the object that pointed
  // the environment at it.
  TTempFolder folder_;
  TEnvironment env_;
};

TEST_F(StyleFileTest, StartUpReadsOrRepairsTheStyleFile) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // none: no file
    const char16_t* style;              // in force after start-up
    std::string after;
    int messages;
  };
  // Only the first line counts as the name. When it is empty, "Windows" is appended at the end, so
  // "Onyx Blue" on the second line is neither applied nor lost. An unknown name stays in the file
  // and costs one message.
  const Case cases[] = {
      {"no file", std::nullopt, u"Windows", "Windows\r\n", 0},
      {"Onyx Blue", "Onyx Blue\r\n", u"Onyx Blue", "Onyx Blue\r\n", 0},
      {"empty file", "", u"Windows", "Windows\r\n", 0},
      {"empty first line", "\r\nOnyx Blue\r\n", u"Windows", "\r\nOnyx Blue\r\nWindows\r\n", 0},
      {"unknown style", "Nordic\r\n", u"Windows", "Nordic\r\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, "Onyx Blue" from the second case would still be in force when the empty file
    // is tried.
    TStyleManager::TrySetStyle(u"Windows", false);
    std::remove(StyleFile().c_str());
    if (c.before) {
      Shell("mkdir -p " + folder_.Path() + "/kiv-erp");
      WriteBytes(StyleFile(), *c.before);
    }
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    StartProgram();
    EXPECT_EQ(TStyleManager::GetActiveStyle()->GetName(), c.style);
    EXPECT_EQ(ReadBytes(StyleFile()), c.after);
    // Stops the test on a wrong count, so Last is not asked for a box that was never shown.
    ASSERT_EQ(boxes.Count(), c.messages);
    if (c.messages) {
      EXPECT_EQ(boxes.Last().Text, u"Style 'Nordic' not found");
    }
  }
}

TEST_F(StyleFileTest, AnEmptyFirstLineGrowsTheFileByOneLinePerStart) {
  Shell("mkdir -p " + folder_.Path() + "/kiv-erp");
  WriteBytes(StyleFile(), "\r\n");
  StartProgram();
  StartProgram();
  // The first start turns the lone CR LF into an empty line plus "Windows"; the first line is
  // still empty, so the second start appends again.
  EXPECT_EQ(ReadBytes(StyleFile()), "\r\nWindows\r\nWindows\r\n");
}

TEST_F(StyleFileTest, TheFileIsWindows1251WithCrLf) {
  WriteStyleFile(u"Стиль");
  // Five Cyrillic letters give five bytes, where UTF-8 would give ten.
  EXPECT_EQ(ReadBytes(StyleFile()), "\xD1\xF2\xE8\xEB\xFC\r\n");
  EXPECT_EQ(ReadStyleName(), u"Стиль");
}

// A refusal that escapes an event (a number box's key filter) is an error box like the program's others.
TEST_F(StyleFileTest, ARefusalThatEscapesAnEventIsShownUnderError) {
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  SetArguments({});
  RunProgram(0, nullptr, [] {
    try {
      Char key = u'x';
      DigitKey(key);
    } catch (const Exception&) {
      // Called inside the catch block, while the exception is still the current one.
      Application->HandleException(nullptr);
    }
    Application->Terminate();
  });
  ResetApplicationForTests();
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().Caption, u"Ошибка");
  EXPECT_EQ(boxes.Last().Flags, MB_OK | MB_ICONSTOP);
}

TEST_F(StyleFileTest, AFileThatCannotBeWrittenEndsStartUpWithTheError) {
  // The style file's name is taken by a folder, so it can be neither read nor created.
  Shell("mkdir -p " + StyleFile());
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  bool created = false;
  SetArguments({});
  static bool* flag = nullptr;
  // Assigned apart from the declaration, because a static's initializer runs only once and a
  // repeated run would keep a pointer to a dead local. The static lets the lambda reach created
  // without a capture.
  flag = &created;
  EXPECT_EQ(RunProgram(0, nullptr, [] { *flag = true; }), 0);
  ResetApplicationForTests();
  EXPECT_FALSE(created);
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().Caption, u"Ошибка");
}

TEST_F(StyleFileTest, StartUpRegistersTheGridLibraryDropDownsAndDialogs) {
  StartProgram();
  for (const Char* name : {u"TPopupDateTimeCalendarFormEh", u"TPopupCalculatorFormEh", u"TMemoEditWinEh",
                           u"TRichEditWinEh", u"TDBGridEhFindDlg"})
    EXPECT_NE(GetClass(name), nullptr) << StringToUtf8(name);
  EXPECT_TRUE(ShowDBGridEhFindDialogProc) << "the data grid reaches its find dialog";
  EXPECT_NE(GetZipFileProviderClassEh(), nullptr);
  EXPECT_TRUE(GetDataListBoxFactoryEh()) << "a grid's data list drops down a lookup list";
  EXPECT_TRUE(DBAxisGridPictureEditRoutineEh) << "a picture cell's button opens the picture editor";
}

TEST_F(StyleFileTest, TheGridsSharedObjectsAreFreedAtExitAndLeaveTheirGridsSafe) {
  InitDBGridEhUnit();
  // The form owns the grid and outlives StartProgram, so the grid is still alive when the shared
  // objects go and must have dropped its pointers to them.
  TForm form(nullptr, 0);
  auto* grid = new TDBGridEh(&form);
  ASSERT_NE(grid->GetStyle(), nullptr);
  StartProgram();
  EXPECT_EQ(GetGlobalGridStyle(), nullptr);
  EXPECT_EQ(GetGlobalGridCenter(), nullptr);
  EXPECT_EQ(grid->GetStyle(), nullptr);
  EXPECT_EQ(grid->GetCenter(), nullptr);
}

}  // namespace
