// Operation types: add, edit, the description a new type starts with, delete both ways, and picking a
// type for the operation dialog (the list's buttons put back afterwards).
#include <gtest/gtest.h>

#include "app/Unit10.h"
#include "app/Unit6.h"
#include "app/Unit8.h"
#include "app/Unit9.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/rtl/Utf.h"
#include "tests/app/ScreenFixture.h"

namespace {

// Runs the operation type screens through their own handlers and checks the result with SQL or on
// the forms. In each WhenModal call the last lambda opens the dialog and the one before it acts
// while the dialog is up. The forms are shared objects, so what one showing leaves in them can
// reach the next.
class OperationTypesTest : public ScreenTest {};

TEST_F(OperationTypesTest, AddEditAndDelete) {
  StartAs("milena");
  TDataSet* list = DataModule6->operation_type;
  list->Open();
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  Locate(list, u"s_caption", u"Резка");
  WhenModal(
      Form9,
      [&] {
        EXPECT_EQ(Form9->GetTag(), 2);
        EXPECT_EQ(Form9->Edit2->GetText(), u"Резка металлопроката");
        Form9->Edit1->SetText(u"Резка плазмой");
        Form9->Button1Click(nullptr);
      },
      [&] { Form8->Button2Click(nullptr); });
  // Only the caption was retyped, so the description must come through the save unchanged.
  EXPECT_EQ(Scalar("select s_caption || '|' || s_description from mnf_operation.operation_type where id = 1"),
            "Резка плазмой|Резка металлопроката");

  // A new type starts with the description last shown.
  WhenModal(
      Form9,
      [&] {
        EXPECT_EQ(Form9->Edit1->GetText(), u"");
        Form9->Edit1->SetText(kHostile);
        Form9->Button1Click(nullptr);
      },
      [&] { Form8->Button1Click(nullptr); });
  // Edit2 was not touched while adding, so this text can only be carried over from the edit above;
  // the add has to follow it. The doubled quote is SQL for one apostrophe.
  EXPECT_EQ(Scalar("select s_description from mnf_operation.operation_type where s_caption like 'O''Brien%'"),
            "Резка металлопроката");

  Locate(list, u"s_caption", kHostile);
  // The answers are used in order: No keeps the row (count 1), then Yes on the same row deletes it
  // (count 0).
  boxes.AnswerButton(IDNO).AnswerButton(IDYES);
  Form8->Button3Click(nullptr);
  EXPECT_EQ(Scalar("select count(*) from mnf_operation.operation_type where s_caption like 'O''Brien%'"),
            "1");
  Form8->Button3Click(nullptr);
  EXPECT_EQ(Scalar("select count(*) from mnf_operation.operation_type where s_caption like 'O''Brien%'"),
            "0");
}

TEST_F(OperationTypesTest, PickingATypeForTheOperationDialog) {
  StartAs("milena");
  Form8->Edit1->SetText(u"сва");  // left from an earlier showing: the picker clears it
  EXPECT_TRUE(WhenModal(
      Form8,
      [&] {
        EXPECT_EQ(Form8->GetTag(), 1);
        EXPECT_FALSE(Form8->Button1->GetVisible());
        EXPECT_TRUE(Form8->Button2->GetDefault());
        EXPECT_EQ(Form8->Edit1->GetText(), u"");
        Locate(DataModule6->operation_type, u"s_caption", u"Сварка");
        // With Tag 1 this button takes the current row as the choice, where in the test above it
        // opened Form9 for editing.
        Form8->Button2Click(nullptr);
      },
      [&] { Form10->Button4Click(nullptr); }));
  EXPECT_EQ(Form10->Edit2->GetText(), u"Сварка");
  EXPECT_EQ(Form10->OperationTypeId, 3);
  EXPECT_FALSE(DataModule6->operation_type->GetActive());
  // Form8 also serves as the ordinary list, which would have no add button if picking left it
  // hidden.
  EXPECT_TRUE(Form8->Button1->GetVisible());
  EXPECT_TRUE(Form8->Edit1->GetVisible());
  EXPECT_FALSE(Form8->Button2->GetDefault());
}

}  // namespace
