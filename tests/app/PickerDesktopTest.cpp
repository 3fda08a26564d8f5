// The counterparty and personnel pickers and the keys around them, as a person uses them on a real X
// server with a window manager: xdotool types and clicks while the program runs. A picker opens with the
// focus in its emptied search box, also after a pick by double click left the focus in its grid, and
// Enter picks only a row the user chose; a second quick Enter pressed while a box was on the screen does
// not press a button of the window behind once the box has closed; a search typed in a picker is not
// found again on the list opened from the menu.
// The hands wait for what the program shows (a window shown and active, a file the test leaves), never
// for a time. Runs when KIV_DESKTOP_TESTS is set and the program is on an X display (tools/desktop);
// KIV_SCREENSHOT_DIR keeps pictures of the screen.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/ListScreen.h"
#include "app/Unit1.h"
#include "app/Unit34.h"
#include "app/Unit5.h"
#include "app/Unit6.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSet.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "stock/Unit60.h"
#include "stock/Unit61.h"
#include "stock/Unit62.h"
#include "tests/app/ScreenFixture.h"

namespace {

class PickerDesktopTest : public ScreenTest {
 protected:
  void SetUp() override {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!std::getenv("KIV_DESKTOP_TESTS") || !platform || std::string(platform) != "xcb")
      GTEST_SKIP() << "needs an X desktop: KIV_DESKTOP_TESTS=1 tools/desktop ...";
    ScreenTest::SetUp();
    started_ = true;
  }
  void TearDown() override {
    StopHands();
    if (started_) ScreenTest::TearDown();
  }

  // Runs script (bash) aside, as the user's hands; answers at once. Done() tells when it has ended. The
  // script has: act NAME (waits for the window shown and gives it the keyboard), gone NAME (waits until
  // no window of that name is shown), signal FILE (waits for the test to leave it; its text goes to
  // $said) and shot NAME.
  void Hands(const std::string& script) {
    const std::string file = config_.File("hands.sh");
    const char* shots = std::getenv("KIV_SCREENSHOT_DIR");
    const std::string dir = config_.Path();
    WriteBytes(file,
               "set -u\n" + std::string(kBashNap) + "shot() { " +
                   (shots ? "import -window root '" + std::string(shots) + "'/\"$1\".png 2>/dev/null"
                          : std::string(":")) +
                   "; }\n"
                   "w() { timeout 30 xdotool search --sync --onlyvisible --name \"$1\" 2>/dev/null | "
                   "head -1; }\n"
                   "act() { xdotool windowactivate --sync \"$(w \"$1\")\" 2>/dev/null; }\n"
                   "gone() { for i in $(seq 1500); do xdotool search --onlyvisible --name \"$1\" "
                   ">/dev/null 2>&1 || return 0; nap 0.02; done; echo \"still shown: $1\"; return 1; }\n"
                   // Bounded, so that a test that fails ends: a missing signal is its failure.
                   "said=\nsignal() { for i in $(seq 15000); do [ -e '" +
                   dir + "'/\"$1\" ] && { said=$(cat '" + dir + "'/\"$1\"); rm -f '" + dir +
                   "'/\"$1\"; return 0; }; nap 0.02; done; echo \"no signal $1\"; return 1; }\n" + script);
    std::filesystem::remove(config_.File("done"));
    StopHands();
    // A session of its own, away from the test's output: a hand still waiting when the test ends is
    // stopped by TearDown.
    std::system(("setsid bash -c \"bash '" + file + "' >'" + config_.File("hands.log") + "' 2>&1; touch '" +
                 config_.File("done") + "'\" </dev/null >/dev/null 2>&1 & echo $! >'" +
                 config_.File("hands.pid") + "'")
                    .c_str());
  }
  void StopHands() {
    const std::string pid = ReadBytes(config_.File("hands.pid"));
    if (!pid.empty() && std::atoi(pid.c_str()) > 0) kill(-std::atoi(pid.c_str()), SIGKILL);
    std::filesystem::remove(config_.File("hands.pid"));
  }
  bool Done() { return std::filesystem::exists(config_.File("done")); }
  std::string HandsLog() { return ReadBytes(config_.File("hands.log")); }
  void Signal(const std::string& name, const std::string& text = "") {
    WriteBytes(config_.File(name) + ".part", text);
    std::filesystem::rename(config_.File(name) + ".part", config_.File(name));
  }
  // Runs the loop until the hands end; false when a minute went by first (a stuck hand).
  bool RunUntilDone() {
    return ProcessEventsUntil([this] { return Done(); }, 60000);
  }
  static bool Active(TForm* form) { return Screen->GetActiveForm() == form; }
  static void CloseModalForms() {
    for (Integer i = 0; i < Application->GetComponentCount(); ++i)
      if (auto* form = dynamic_cast<TForm*>(Application->GetComponent(i)); form && form->IsModal())
        form->SetModalResult(mrCancel);
  }

 private:
  bool started_ = false;
};

// The middle of the grid's data row row (1 the first) on the screen, as "x y".
std::string RowOnScreen(TDBGrid* grid, Integer row) {
  const TRect cell = grid->CellRect(1, row);
  const TPoint at = grid->ClientToScreen(TPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
  return std::to_string(at.X) + " " + std::to_string(at.Y);
}

// The road on a purchase request's header: a counterparty picked by a double click on its row,
// then the picker opened again. It opens on its emptied search box, not on the grid the double click
// focused: Enter at once picks nothing, nor does Enter after a search that found nothing, and the picker
// stays; "Краски" typed is a search, and Enter then picks what it found.
TEST_F(PickerDesktopTest, APickerOpensOnItsSearchAndEnterPicksOnlyARowTheUserChose) {
  StartAs("milena");
  Form61->ContractorId = 0;
  Form61->Edit1->SetText(u"");
  int shown = 0;
  bool zzzSeen = false, emptiedAfterZzz = false;
  Integer pickedBeforeSearch = -1;
  bool searchFocused = false;
  TTimer eyes(nullptr);
  eyes.SetInterval(10);
  eyes.OnTimer = TNotifyEvent([&](TObject*) {
    if (Form34->IsModal() && Active(Form34)) {
      if (shown == 0) {
        shown = 1;
        // Third in the list by short name: ООО «Краски Урала».
        Signal("at", RowOnScreen(Form34->DBGrid1, 3));
      } else if (shown == 2) {
        shown = 3;
        searchFocused = Form34->Edit1->Focused();
        Signal("again");
      }
      const String text = Form34->Edit1->GetText();
      // Each state is seen before the hands go on: a busy program may take all their keys at once.
      if (shown == 3 && text == u"zzz" && !zzzSeen) {
        zzzSeen = true;
        pickedBeforeSearch = Form61->ContractorId;
        Signal("zzz");
      }
      if (zzzSeen && text.empty() && !emptiedAfterZzz) {
        emptiedAfterZzz = true;
        Signal("emptied");
      }
    }
    if (Done()) CloseModalForms();
  });
  eyes.SetEnabled(true);
  Hands(
      "act 'Контрагенты \\(34\\)'; signal at; shot picker-first\n"
      "xdotool mousemove $said click --repeat 2 --delay 120 1\n"
      "signal again; act 'Контрагенты \\(34\\)'; shot picker-again\n"
      // Enter at once, then a search that finds nothing and Enter: the picker stays each time.
      "xdotool key Return; xdotool type zzz; signal zzz; xdotool key Return\n"
      "xdotool key BackSpace BackSpace BackSpace; signal emptied; xdotool type 'Краски'; shot picker-search\n"
      "xdotool key Return; gone 'Контрагенты \\(34\\)'\n");
  AsUserEvent([] { Form61->Button3Click(nullptr); });
  const Integer firstPick = Form61->ContractorId;
  Form61->ContractorId = 0;
  shown = 2;
  AsUserEvent([] { Form61->Button3Click(nullptr); });
  EXPECT_TRUE(RunUntilDone()) << HandsLog();
  eyes.SetEnabled(false);
  EXPECT_EQ(firstPick, 4) << "the double click picked another row\n" << HandsLog();
  EXPECT_TRUE(searchFocused) << "the picker opened again with the focus off its search box";
  EXPECT_TRUE(zzzSeen) << "Enter at once closed the picker: " << StringToUtf8(Form61->Edit1->GetText())
                       << " was picked\n"
                       << HandsLog();
  EXPECT_EQ(pickedBeforeSearch, 0) << "Enter with an empty search picked a row";
  EXPECT_TRUE(emptiedAfterZzz) << "Enter after a search that found nothing closed the picker";
  EXPECT_EQ(Form61->ContractorId, 4);
  EXPECT_EQ(StringToUtf8(Form61->Edit1->GetText()), "ООО «Краски Урала»");
  EXPECT_FALSE(Form34->IsModal());
}

// Closing a purchase request whose lines are all ready asks «Закрыть окно?»; two quick Enters there, a
// hand's double press meant for the box: the first answers it and the request closes, the second, come
// after the box and the lines have gone, presses nothing in the requests' list behind (its "Добавить"
// opened «Ведение данных (61)»).
TEST_F(PickerDesktopTest, ASecondEnterPressedForABoxThatClosedActsInNoOtherWindow) {
  StartAs("milena");
  Sql("update stk_purchase.purchase_doc set id_jur_person = 4 where id = 3; "
      "update stk_purchase.purchase_spec set gds_price = 100, state = 1 where id_purchase_doc = 3");
  // The real box, not the fixture's answer.
  const TDialogHook answering = SetDialogHook(TDialogHook());
  bool linesOpened = false, headerShown = false;
  TTimer eyes(nullptr);
  eyes.SetInterval(10);
  eyes.OnTimer = TNotifyEvent([&](TObject*) {
    if (Form60->IsModal() && Active(Form60) && !linesOpened) {
      linesOpened = true;
      Locate(Form60->purchase_doc, u"id", u"3");
      AsUserEvent([] { Form60->DBGridEh1DblClick(nullptr); });
    }
    if (Form61->IsModal()) {
      headerShown = true;
      Form61->SetModalResult(mrCancel);
    }
    if (Done()) CloseModalForms();
  });
  eyes.SetEnabled(true);
  Hands(
      "act 'Заявка на закупку \\(62\\)'; xdotool key Escape\n"
      "act '^Запрос$'; shot box\n"
      // A hand's double press: the second Enter comes after the box has closed on the first.
      "xdotool key --delay 150 Return Return\n"
      "gone '^Запрос$'; gone 'Заявка на закупку \\(62\\)'; shot list\n"
      // The list's own Esc ends it, after whatever the second Enter did.
      "act 'Заявки на закупку \\(60\\)'; xdotool key Escape\n");
  AsUserEvent([] { Form1->N31Click(nullptr); });
  EXPECT_TRUE(RunUntilDone()) << HandsLog();
  eyes.SetEnabled(false);
  SetDialogHook(answering);
  EXPECT_TRUE(linesOpened);
  EXPECT_EQ(Scalar("select state from stk_purchase.purchase_doc where id = 3"), "1") << HandsLog();
  EXPECT_FALSE(headerShown) << "the second Enter pressed «Добавить» of the list behind the box";
  EXPECT_EQ(Scalar("select count(*) from stk_purchase.purchase_doc"), "3");
}

// A search typed in a picker stays in the picker: the personnel and counterparties lists opened from the
// menu afterwards show their whole lists with an empty search box.
TEST_F(PickerDesktopTest, ASearchTypedInAPickerIsNotFoundOnTheMenusList) {
  StartAs("milena");
  const std::string employees = Scalar(
      "select count(*) from cmn_contractor.person p join hrms_staffpos.staffpos s on s.id = p.id_staffpos "
      "join cmn_department.department d on d.id = p.id_department join adm_role.roles r on r.id = p.id_role "
      "where p.b_employee");
  const std::string counterparties = Scalar("select count(*) from cmn_contractor.jur_person");
  String personnelText = u"-", counterpartiesText = u"-";
  int personnelRows = -1, counterpartiesRows = -1;
  TTimer eyes(nullptr);
  eyes.SetInterval(10);
  eyes.OnTimer = TNotifyEvent([&](TObject*) {
    if (Form5->IsModal() && Form5->GetTag() == 0 && Active(Form5) && personnelRows < 0) {
      personnelText = Form5->Edit1->GetText();
      personnelRows = DataModule6->workers->GetRecordCount();
      Signal("seen");
    }
    if (Form34->IsModal() && Form34->GetTag() == 0 && Active(Form34) && counterpartiesRows < 0) {
      counterpartiesText = Form34->Edit1->GetText();
      counterpartiesRows = DataModule6->jur_person->GetRecordCount();
      Signal("seen");
    }
    if (Done()) CloseModalForms();
  });
  eyes.SetEnabled(true);
  Hands(
      "act 'Список сотрудников \\(5\\)'; xdotool type 'Орл'; shot personnel-picker; xdotool key Return\n"
      "gone 'Список сотрудников \\(5\\)'\n"
      "act 'Контрагенты \\(34\\)'; xdotool type 'Краски'; xdotool key Return\n"
      "gone 'Контрагенты \\(34\\)'\n"
      "act 'Список сотрудников \\(5\\)'; signal seen; shot personnel-menu; xdotool key Escape\n"
      "gone 'Список сотрудников \\(5\\)'\n"
      "act 'Контрагенты \\(34\\)'; signal seen; shot counterparties-menu; xdotool key Escape\n"
      "gone 'Контрагенты \\(34\\)'\n");
  AsUserEvent([] { Form61->Button5Click(nullptr); });
  AsUserEvent([] { Form61->Button3Click(nullptr); });
  EXPECT_EQ(StringToUtf8(Form61->Edit2->GetText()), "Орлова Татьяна Михайловна") << HandsLog();
  EXPECT_EQ(StringToUtf8(Form61->Edit1->GetText()), "ООО «Краски Урала»") << HandsLog();
  AsUserEvent([] { Form1->N1Click(nullptr); });
  AsUserEvent([] { Form1->N24Click(nullptr); });
  EXPECT_TRUE(RunUntilDone()) << HandsLog();
  eyes.SetEnabled(false);
  EXPECT_EQ(StringToUtf8(personnelText), "");
  EXPECT_EQ(std::to_string(personnelRows), employees);
  EXPECT_EQ(StringToUtf8(counterpartiesText), "");
  EXPECT_EQ(std::to_string(counterpartiesRows), counterparties);
}

}  // namespace
