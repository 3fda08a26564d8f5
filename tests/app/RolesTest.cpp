// Role administration: roles added and changed as typed, the start and end dates stamped by the active
// switch, the list opened from the menu and closed by Esc, and a read-only login refused by the server.
#include <gtest/gtest.h>

#include "app/ListScreen.h"
#include "app/Unit1.h"
#include "app/Unit35.h"
#include "app/Unit58.h"
#include "app/Unit6.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/app/ScreenFixture.h"

namespace {

class RolesTest : public ScreenTest {
 protected:
  // The dates are stamped by the server's clock: "true" for a day from the test's start to now, which
  // may be past midnight.
  std::string Role(const std::string& condition) {
    // Between includes both ends, so a run that crosses midnight passes with either day. start_
    // has to be set before the first call.
    const std::string today = "between " + start_ + " and current_date";
    // In SQL a null operand makes the whole concatenation null, so d_end, null while the role is
    // active, is turned into the word 'null'. An active role stamped today ends in
    // "true|true|null".
    return Scalar("select s_name || '|' || s_caption || '|' || b_active || '|' || (d_begin " + today +
                  ") || '|' || coalesce((d_end " + today + ")::text, 'null') from adm_role.roles where " +
                  condition);
  }
  std::string start_;
};

TEST_F(RolesTest, AddChangeAndTheActiveSwitchStampsTheDates) {
  StartAs("milena");
  start_ = "date '" + Scalar("select current_date") + "'";
  DataModule6->role->Open();
  // Button1Click does not return while Form58 is modal; WhenModal's timer runs the first lambda
  // inside that loop. Its result is not checked here, but without the editor no row is written and
  // the next Role comparison fails.
  WhenModal(
      Form58,
      [&] {
        EXPECT_TRUE(Form58->CheckBox1->GetChecked());
        // The outer blanks must be gone from the stored name, since the row is looked up as
        // exactly 'hostile'.
        Form58->Edit1->SetText(u"  hostile  ");
        Form58->Edit2->SetText(kHostile);
        Form58->Button5Click(nullptr);
      },
      [&] { Form35->Button1Click(nullptr); });
  EXPECT_EQ(Role("s_name = 'hostile'"), "hostile|" + StringToUtf8(kHostile) + "|true|true|null");

  // An old start date tells a kept stamp from a new one: switching off must leave it (false) and
  // set d_end, switching on must restamp it (true) and clear d_end.
  Sql("update adm_role.roles set d_begin = date '2020-01-01' where s_name = 'hostile'");
  // The update went past the data set, so it is reloaded before Locate puts the cursor on the row
  // Button2Click edits.
  Reopen(DataModule6->role);
  Locate(DataModule6->role, u"s_name", u"hostile");
  const Integer recNo = DataModule6->role->GetRecNo();
  auto save = [&](bool active) {
    WhenModal(
        Form58,
        [&] {
          EXPECT_EQ(Form58->Edit1->GetText(), u"hostile");
          Form58->CheckBox1->SetChecked(active);
          Form58->Button5Click(nullptr);
        },
        [&] { Form35->Button2Click(nullptr); });
  };
  save(false);
  EXPECT_EQ(Role("s_name = 'hostile'"), "hostile|" + StringToUtf8(kHostile) + "|false|false|true");
  EXPECT_EQ(DataModule6->role->GetRecNo(), recNo);
  save(true);
  EXPECT_EQ(Role("s_name = 'hostile'"), "hostile|" + StringToUtf8(kHostile) + "|true|true|null");

  // Empty boxes write nothing and keep the editor open.
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  const std::string count = Scalar("select count(*) from adm_role.roles");
  WhenModal(
      Form58,
      [&] {
        // A name of blanks alone counts as empty even though the caption is filled.
        Form58->Edit1->SetText(u"   ");
        Form58->Edit2->SetText(u"Роль");
        Form58->Button5Click(nullptr);
        // mrNone means the save did not end the modal loop; WhenModal closes the form afterwards.
        EXPECT_EQ(Form58->GetModalResult(), mrNone);
      },
      [&] { Form35->Button1Click(nullptr); });
  ASSERT_GE(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().Text, u"Все поля должны быть заполнены!");
  EXPECT_EQ(Scalar("select count(*) from adm_role.roles"), count);

  // "Изменить" on an empty list opens nothing.
  DataModule6->role->SetFilter(u"s_name = 'none'");
  DataModule6->role->SetFiltered(true);
  // False means the timer never saw Form58 modal while Button2Click ran.
  EXPECT_FALSE(WhenModal(
      Form58, [] {}, [&] { Form35->Button2Click(nullptr); }));
  DataModule6->role->SetFiltered(false);
}

TEST_F(RolesTest, TheMenuOpensTheListWithTheTablesRowsAndEscClosesIt) {
  StartAs("milena");
  bool closed = false;
  // No count equals -1, so a list that never opened cannot pass.
  Integer rows = -1;
  EXPECT_TRUE(WhenModal(
      Form35,
      [&] {
        // Counted while the list is open, because the data set is expected to be closed
        // afterwards.
        rows = DataModule6->role->GetRecordCount();
        SendKey(Form35->DBGridEh1, VK_ESCAPE);
        ProcessPendingEvents();
        // Read before WhenModal closes a form that is still modal, which would hide an Esc that
        // did nothing.
        closed = Form35->GetModalResult() == mrCancel;
      },
      [&] { Form1->N20Click(nullptr); }));
  EXPECT_EQ(std::to_string(rows), Scalar("select count(*) from adm_role.roles"));
  EXPECT_TRUE(closed);
  EXPECT_FALSE(DataModule6->role->GetActive());
}

TEST_F(RolesTest, AReadOnlyLoginSeesTheServersRefusalAndTheListStays) {
  StartAs("econom");
  DataModule6->role->Open();
  // The hash covers the text of every row in id order, so a change to any column shows and row
  // order does not matter.
  const std::string before =
      Scalar("select md5(string_agg(t::text, ',' order by t.id)) from adm_role.roles t");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  bool stayed = false;
  WhenModal(
      Form58,
      [&] {
        Form58->Edit2->SetText(Form58->Edit2->GetText() + u" (изм.)");
        // AsUserEvent hands an exception from the click to Application, which would otherwise
        // escape through WhenModal's timer callback.
        AsUserEvent([] { Form58->Button5->Click(); });
        stayed = Form58->GetModalResult() == mrNone;
      },
      [&] { Form35->Button2Click(nullptr); });
  EXPECT_TRUE(stayed);
  ASSERT_GE(boxes.Count(), 1);
  EXPECT_NE(boxes.Last().Text.find(u"Недостаточно прав"), String::npos) << StringToUtf8(boxes.Last().Text);
  EXPECT_EQ(Scalar("select md5(string_agg(t::text, ',' order by t.id)) from adm_role.roles t"), before);
}

}  // namespace
