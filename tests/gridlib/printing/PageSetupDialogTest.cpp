// The page-setup dialog: loading and writing back the settings in centimetres, the macro buttons, and
// values that are missing or out of range refused before anything is written.
#include <gtest/gtest.h>

#include "gridlib/exchange/PrintPageSetupDialogEh.h"
#include "platform/controls/Dialogs.h"
#include "platform/testing/TestSupport.h"
#include "tests/gridlib/printing/PrintingTestSupport.h"
#include "tests/platform/controls/Later.h"

namespace {

// Drives the page-setup dialog in both ways it is used. Some tests hold a dialog themselves and
// call methods such as LoadFrom, InsertMacro or ApplyTo on it; the others call
// ExecutePrintPageSetupDialog, which blocks, and let a TLater action find the open dialog and
// press its buttons. Margins are stored in inches and shown in the unit chosen through
// SetMetricLocaleEh, so SetUp fixes centimetres and TearDown changes that choice again, as it
// would outlast the test.
class PageSetupDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTestApplication();
    SetMetricLocaleEh(1);
  }
  void TearDown() override { SetMetricLocaleEh(-1); }
};

TEST_F(PageSetupDialogTest, MarginsShowInCentimetresAndGoBackAsInches) {
  TPageMarginsEh margins;
  // The default of 0.7 inch times 2.54 is 1.778.
  EXPECT_EQ(margins.GetCurRegionalMetricLeft(), Currency(1.778));
  margins.SetCurRegionalMetricLeft(Currency(2));
  // 2 / 2.54 is 0.78740, kept to the four decimals of Currency.
  EXPECT_EQ(margins.GetLeft(), Currency(0.7874));
  // With 0 the same getter gives inches, so the stored value comes back unconverted.
  SetMetricLocaleEh(0);
  EXPECT_EQ(margins.GetCurRegionalMetricLeft(), Currency(0.7874));
}

TEST_F(PageSetupDialogTest, ConfirmingUnchangedValuesStoresTheRoundedCentimetres) {
  TTableServiceEh service;
  service.GetPageHeader()->SetCenterText(u"&[Page]");
  TfSpreadGridsPrintPageSetupDialogEh dialog(nullptr);
  dialog.LoadFrom(&service);
  EXPECT_DOUBLE_EQ(dialog.neLeftMargin->GetValue().AsDouble(), 1.8);
  EXPECT_TRUE(dialog.rbPortrait->GetChecked());
  EXPECT_TRUE(dialog.rdAdjust->GetChecked());
  EXPECT_EQ(dialog.reHeaderCenter->GetText(), u"&[Page]");
  EXPECT_EQ(dialog.CheckValues(), u"");
  dialog.rbLandscape->SetChecked(true);
  dialog.rbFit->SetChecked(true);
  dialog.ApplyTo(&service);
  // The box showed 1.778 as 1.8, and 1.8 / 2.54 is 0.7087, so confirming without an edit moves the
  // margin from 0.7.
  EXPECT_EQ(service.GetPageMargins()->GetLeft(), Currency(0.7087));
  EXPECT_EQ(service.GetOrientation(), poLandscape);
  EXPECT_EQ(service.GetScalingMode(), smFitToPagesEh);
  EXPECT_NE(service.GetPageHeader()->GetCenterText().find(u"&[Page]"), String::npos);
  // A part left without characters is stored empty.
  EXPECT_EQ(service.GetPageHeader()->GetLeftText(), u"");
}

TEST_F(PageSetupDialogTest, InsertButtonsActOnlyOnARichEdit) {
  TfSpreadGridsPrintPageSetupDialogEh dialog(nullptr);
  dialog.Show();
  // The page must be the active one first, since a control on a hidden page cannot take the focus,
  // and InsertMacro goes by the focused control.
  dialog.pcPageSetup->SetActivePage(dialog.tsHeaderFooter);
  dialog.reFooterRight->SetFocus();
  ProcessPendingEvents();
  dialog.InsertMacro(u"&[Pages]");
  EXPECT_EQ(dialog.reFooterRight->GetText(), u"&[Pages]");
  dialog.pcPageSetup->SetActivePage(dialog.tsMargins);
  dialog.neTopMargin->SetFocus();
  ProcessPendingEvents();
  // The focus is now on a number box, so the macro must not be written into it.
  dialog.InsertMacro(u"&[Date]");
  EXPECT_EQ(dialog.neTopMargin->GetText().find(u"&["), String::npos);
  dialog.Hide();
}

// A click on a page picture checks its orientation; the scaling rows and the headings' rules follow
// the captions of the language in use.
TEST_F(PageSetupDialogTest, PicturesCheckTheirOrientationAndRowsFollowTheCaptions) {
  TfSpreadGridsPrintPageSetupDialogEh dialog(nullptr);
  dialog.Show();
  ProcessPendingEvents();
  SendClick(dialog.Image2, TPoint(10, 10));
  EXPECT_TRUE(dialog.rbLandscape->GetChecked());
  SendClick(dialog.Image1, TPoint(10, 10));
  EXPECT_TRUE(dialog.rbPortrait->GetChecked());
  EXPECT_FALSE(dialog.rbLandscape->GetChecked());
  TBitmap bitmap;
  TCanvas* canvas = bitmap.GetCanvas();
  // The captions are measured in the dialog's own font, otherwise the widths expected below would
  // not match what the dialog worked out.
  canvas->GetFont()->Assign(dialog.GetFont());
  const Integer adjust = canvas->TextWidth(dialog.rdAdjust->GetCaption());
  EXPECT_GT(dialog.rdAdjustCaptionDelta, 0);
  EXPECT_EQ(dialog.rdAdjust->GetWidth(), adjust + dialog.rdAdjustCaptionDelta);
  EXPECT_EQ(dialog.neScale->GetLeft(), dialog.rdAdjust->GetLeft() + dialog.rdAdjust->GetWidth());
  EXPECT_EQ(dialog.lPerNormalSize->GetLeft(), dialog.neScale->GetLeft() + dialog.neScale->GetWidth() + 14);
  EXPECT_EQ(dialog.neFitToWide->GetLeft(), dialog.rbFit->GetLeft() + dialog.rbFit->GetWidth());
  EXPECT_EQ(dialog.lTall->GetLeft(), dialog.neFitToTall->GetLeft() + dialog.neFitToTall->GetWidth() + 14);
  for (auto [bevel, label] :
       {std::pair{dialog.Bevel1, dialog.Label1}, std::pair{dialog.Bevel4, dialog.Label7}}) {
    EXPECT_GT(bevel->GetLeft(), label->GetLeft() + canvas->TextWidth(label->GetCaption()));
    EXPECT_GT(bevel->GetWidth(), 100);
  }
  dialog.Hide();
}

// Old behaviour: an empty box failed the conversion after the settings before it had been written.
TEST_F(PageSetupDialogTest, BadValuesAreRefusedAndNothingIsWritten) {
  const struct {
    const char* name;
    // A pointer to member, so that each row can name the box to spoil before any dialog exists.
    TDBNumberEditEh* TfSpreadGridsPrintPageSetupDialogEh::*edit;
    const Char* text;
  } cases[] = {
      {"empty scale", &TfSpreadGridsPrintPageSetupDialogEh::neScale, u""},
      {"scale 0", &TfSpreadGridsPrintPageSetupDialogEh::neScale, u"0"},
      {"no pages wide", &TfSpreadGridsPrintPageSetupDialogEh::neFitToWide, u"0"},
      {"empty footer", &TfSpreadGridsPrintPageSetupDialogEh::neFooter, u""},
      {"negative margin", &TfSpreadGridsPrintPageSetupDialogEh::neRightMargin, u"-1"},
  };
  for (const auto& c : cases) {
    TTableServiceEh service;
    TDialogRecorder messages(TDialogAnswer::Button(mrOk));
    // Must exist before the call below, which does not return until the dialog ends; the action
    // then runs while the dialog is open.
    TLater edit([&] {
      for (Integer i = 0; i < Application->GetComponentCount(); ++i) {
        auto* dialog = dynamic_cast<TfSpreadGridsPrintPageSetupDialogEh*>(Application->GetComponent(i));
        if (!dialog) continue;
        // Two good changes go in beside the bad one: if the dialog wrote anything before refusing,
        // the orientation or the margin, 3 / 2.54 = 1.1811, would show it in the service.
        dialog->rbLandscape->SetChecked(true);
        dialog->neLeftMargin->SetValue(3.0);
        (dialog->*c.edit)->SetText(c.text);
        dialog->bOk->Click();
        // Refused: the dialog stays; Cancel ends it.
        EXPECT_EQ(dialog->GetModalResult(), mrNone) << c.name;
        dialog->bCancel->Click();
      }
    });
    EXPECT_FALSE(ExecutePrintPageSetupDialog(&service)) << c.name;
    ASSERT_EQ(messages.Count(), 1) << c.name;
    EXPECT_EQ(messages.Last().DlgType, mtError) << c.name;
    EXPECT_EQ(service.GetOrientation(), poPortrait) << c.name;
    EXPECT_EQ(service.GetPageMargins()->GetLeft(), Currency(0.7)) << c.name;
    EXPECT_EQ(service.GetScale(), 100) << c.name;
  }
}

TEST_F(PageSetupDialogTest, ConfirmedDialogWritesBackAndCancelLeavesAlone) {
  for (bool confirm : {true, false}) {
    TTableServiceEh service;
    TLater edit([&] {
      for (Integer i = 0; i < Application->GetComponentCount(); ++i) {
        auto* dialog = dynamic_cast<TfSpreadGridsPrintPageSetupDialogEh*>(Application->GetComponent(i));
        if (!dialog) continue;
        dialog->neScale->SetValue(50);
        (confirm ? dialog->bOk : dialog->bCancel)->Click();
      }
    });
    EXPECT_EQ(ExecutePrintPageSetupDialog(&service), confirm);
    // Both runs enter 50, so 100 after Cancel proves that the edit reached only the dialog.
    EXPECT_EQ(service.GetScale(), confirm ? 50 : 100);
  }
}

}  // namespace
