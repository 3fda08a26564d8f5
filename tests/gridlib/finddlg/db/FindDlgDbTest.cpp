// The text search over a query of the demo departments, and the find dialog driven by a user on a real
// X desktop: typed text, Enter, Ctrl+Enter, "not found", Esc.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>

#include "gridlib/finddlg/DBGridEhFindDlgs.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/gridlib/finddlg/FindGridOnForm.h"
#include "tests/platform/ado/AdoFixture.h"

namespace {

class FindDlgDbTest : public AdoTest {
 protected:
  void SetUp() override {
    AdoTest::SetUp();
    InitTestApplication();
    InitializeToolCtrlsEh();
    InitializeDBGridEhFindDlgs();
    query_ = Query(u"select id, s_caption, s_description from cmn_department.department order by id");
    query_->Open();
    on_.Attach(query_);
    grid_ = on_.grid;
  }
  void TearDown() override {
    on_.Close();
    AdoTest::TearDown();
  }
  void StandOn(Integer id, const String& field) { on_.StandOn(id, field); }
  Integer CurrentId() const { return on_.CurrentId(); }
  String CurrentField() const { return on_.CurrentField(); }

  TFindGridOnForm on_{u"KIV departments", u"id"};
  TADOQuery* query_ = nullptr;
  TDBGridEh* grid_ = nullptr;
};

TEST_F(FindDlgDbTest, SearchesTheDepartmentsOfTheDemoDatabase) {
  struct Case {
    const char* what;
    const Char* text;
    TLocateTextOptionsEh options;
    TLocateTextDirectionEh direction;
    TLocateTextMatchingEh matching;
    Integer startId;
    Integer foundId;  // 0: not found, the query stays on startId
    const Char* foundField;
  };
  const TLocateTextOptionsEh ci{ltoCaseInsensitiveEh};
  const Case cases[] = {
      {"the first store of all", u"Склад", ci, ltdAllEh, ltmAnyPartEh, 9, 4, u"s_caption"},
      {"the next store down", u"Склад", ci, ltdDownEh, ltmAnyPartEh, 4, 5, u"s_caption"},
      {"up past the first record to the last store", u"Склад", ci, ltdUpEh, ltmAnyPartEh, 4, 6, u"s_caption"},
      {"letter case", u"склад", TLocateTextOptionsEh(), ltdAllEh, ltmAnyPartEh, 1, 0, u"s_caption"},
      {"whole field", u"Склад сырья", ci, ltdAllEh, ltmWholeEh, 1, 4, u"s_caption"},
      {"from the beginning, down past the last record", u"Отдел", ci, ltdDownEh, ltmFromBegingEh, 8, 7,
       u"s_caption"},
      {"every column", u"метизы", TLocateTextOptionsEh{ltoCaseInsensitiveEh, ltoAllFieldsEh}, ltdAllEh,
       ltmAnyPartEh, 1, 4, u"s_description"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandOn(c.startId, u"s_caption");
    EXPECT_EQ(grid_->LocateText(grid_, u"", c.text, c.options, c.direction, c.matching, lttInAllNodesEh),
              c.foundId != 0);
    EXPECT_EQ(CurrentId(), c.foundId != 0 ? c.foundId : c.startId);
    EXPECT_EQ(CurrentField(), String(c.foundField));
  }
}

// The same grid on a real X server: the user types into the dialog and presses keys.
class FindDialogDesktopTest : public FindDlgDbTest {
 protected:
  void SetUp() override {
    if (!DesktopTestsEnabled()) GTEST_SKIP() << "needs an X desktop: KIV_DESKTOP_TESTS=1 tools/desktop ...";
    FindDlgDbTest::SetUp();
    // Text columns of the server are wide; narrowed, all three fit for the screenshots.
    const Integer widths[] = {40, 220, 330};
    for (Integer i = 0; i < 3; ++i) grid_->GetColumns()->GetColumn(i)->SetWidth(widths[i]);
    ASSERT_TRUE(ActivateWindowByName("KIV departments")) << DesktopState();
  }
  // Keys through the X server, done once the program has had them all.
  static void Keys(const std::string& keys) {
    ASSERT_TRUE(DesktopKeys(keys)) << keys << ": not every key reached the program; " << DesktopState();
  }
  // Cyrillic letters reach the desktop through a keyboard map that xdotool changes for each one and
  // puts back; the program must read each key while its map still stands, so xdotool runs beside the
  // event loop. A letter lost on the way: the field is cleared and typed again.
  // The letters are looked at once xdotool has ended, and all of them have come by then.
  static void TypeInto(TCustomEdit* edit, const String& text) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const UInt64 before = SystemInputReceived();
      std::future<std::string> typing = std::async(std::launch::async, [&text] {
        return RunDesktopCommand("xdotool type --delay 150 '" + StringToUtf8(text) + "' 2>&1");
      });
      ASSERT_TRUE(ProcessEventsUntil(
          [&] { return typing.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000))
          << "xdotool type never ended";
      typing.get();
      if (ProcessEventsUntil(
              [&] { return SystemInputReceived() - before >= text.size() && edit->GetText() == text; }))
        return;
      Keys("ctrl+a BackSpace");
    }
  }
  void Picture(const std::string& name) {
    const char* dir = std::getenv("KIV_SCREENSHOT_DIR");
    if (!dir) return;
    ProcessPendingEvents();
    RunDesktopCommand("import -window root " + std::string(dir) + "/" + name + ".png");
  }
};

TEST_F(FindDialogDesktopTest, TypedTextAndEnterMoveTheGrid) {
  StandOn(1, u"s_caption");
  grid_->ShowFindDialog(u"", false);
  TDBGridEhFindDlg* dlg = DBGridEhFindDlg;
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(ActivateWindowByName("Поиск")) << DesktopState();
  ASSERT_TRUE(ProcessEventsUntil([dlg] { return dlg->cbText->Focused(); }))
      << "the dialog's text field never had the focus";
  TypeInto(dlg->cbText, u"Склад");
  Picture("finddlg-typed");
  ASSERT_EQ(dlg->cbText->GetText(), u"Склад");
  Keys("Return");
  EXPECT_EQ(CurrentId(), 4) << "the first press searches from the top";
  Picture("finddlg-found-first");
  Keys("Return");
  EXPECT_EQ(CurrentId(), 5) << "the next press goes on downwards";
  Keys("Return");
  EXPECT_EQ(CurrentId(), 6);
  Keys("ctrl+Return");
  EXPECT_EQ(CurrentId(), 5) << "Ctrl searches upwards";
  Picture("finddlg-found-up");

  // A text that no department has: the user is told, the grid stays.
  {
    TDialogRecorder boxes(TDialogAnswer::Button(mrOk));
    Keys("ctrl+a BackSpace");
    TypeInto(dlg->cbText, u"Гараж");
    Keys("Return");
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, u"Строка 'Гараж' не найдена.");
  }
  EXPECT_EQ(CurrentId(), 5);
  EXPECT_EQ(dlg->cbText->GetItems()->IndexOf(u"Склад"), 0) << "the history keeps the texts";
  EXPECT_EQ(dlg->cbText->GetItems()->IndexOf(u"Гараж"), 1);
  Keys("Escape");
  EXPECT_FALSE(dlg->GetVisible()) << "Esc closes the tool window";
}

TEST_F(FindDialogDesktopTest, TheModalDialogFindsOnEnterAndClosesOnEsc) {
  StandOn(1, u"s_caption");
  // The keys come while the dialog's own loop runs, once its window holds the keyboard and its text field
  // the focus. A dialog that never does, or does not close on them, is closed from here and the test
  // fails, rather than waiting for ever.
  using Clock = std::chrono::steady_clock;
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
  bool sent = false;
  int looks = 0;
  TTimer keys(nullptr);
  keys.SetInterval(20);
  keys.OnTimer = TNotifyEvent([&](TObject*) {
    TDBGridEhFindDlg* shown = DBGridEhFindDlg;
    if (!shown || !shown->GetVisible()) return;
    if (Clock::now() > deadline) {
      keys.SetEnabled(false);
      shown->SetModalResult(mrAbort);
    } else if (!sent && shown->cbText->Focused() && InputFocusName() == "Поиск") {
      sent = true;
      deadline = Clock::now() + std::chrono::seconds(20);
      RunDesktopCommand("xdotool key --delay 300 Return Escape >/dev/null 2>&1 &");
    } else if (!sent && looks++ % 25 == 0) {
      RunDesktopCommand("xdotool search --name 'Поиск' windowactivate 2>/dev/null");
    }
  });
  keys.SetEnabled(true);
  grid_->ShowFindDialog(u"Бух", true);
  keys.SetEnabled(false);
  ASSERT_TRUE(sent) << "the modal dialog never held the keyboard; " << DesktopState();
  TDBGridEhFindDlg* dlg = DBGridEhFindDlg;
  ASSERT_NE(dlg, nullptr);
  EXPECT_FALSE(dlg->GetVisible());
  EXPECT_EQ(dlg->GetModalResult(), mrCancel);
  EXPECT_EQ(CurrentId(), 9);
}

}  // namespace
