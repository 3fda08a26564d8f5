// The picture editor dialog, driven while it runs modally: the allowed operations enable its buttons,
// Cancel leaves the caller's picture as it was whatever happened inside, OK hands back the edited one,
// load, save, clear, paste and zoom act on the shown picture, and the routine keeps one dialog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "gridlib/axisgrid/DBAxisGridsEh.h"
#include "gridlib/picturedlg/PictureEditFormsEh.h"
#include "platform/classes/TypInfo.h"
#include "platform/controls/Clipbrd.h"
#include "platform/graphics/Images.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/platform/controls/Later.h"

namespace {

// Runs a step inside the dialog's modal loop, then closes the dialog with a result.
class TWhileModalEh {
 public:
  // Must be constructed before the call that opens the dialog, because that call blocks until the
  // modal result is set. The step is queued here and runs once the modal loop handles events. It
  // runs before the result is set, so it still sees the dialog open.
  TWhileModalEh(TCustomForm* form, std::function<void()> step, TModalResult result)
      : later_([form, step = std::move(step), result] {
          step();
          form->SetModalResult(result);
        }) {}

 private:
  TLater later_;
};

// Gives the picture a PNG graphic whose left half is yellow and right half green. The split is
// width / 2 in integer arithmetic: a width of 16 gives yellow at x 0 to 7 and green at 8 to 15, a
// width of 5 gives yellow at 0 and 1. Tests choose different widths so that a picture can be
// recognised by its width alone.
void FillTwoColours(TPicture* picture, Integer width, Integer height) {
  TBitmap bitmap(width, height);
  bitmap.SetPixelFormat(pf24bit);
  bitmap.GetCanvas()->GetBrush()->SetColor(clGreen);
  bitmap.GetCanvas()->FillRect(TRect(0, 0, width, height));
  // Drawn second because it paints over the left half of the green fill.
  bitmap.GetCanvas()->GetBrush()->SetColor(clYellow);
  bitmap.GetCanvas()->FillRect(TRect(0, 0, width / 2, height));
  TPngImage png;
  png.Assign(&bitmap);
  picture->SetGraphic(&png);
}

class PictureEditorDialogTest : public ::testing::Test {
 protected:
  // The dialog comes from the shared routine, so each test in this process works on the same
  // instance. The caller's picture is a 12 by 8 PNG, and later checks compare against both that
  // type and that width.
  void SetUp() override {
    dialog_ = dynamic_cast<TPictureEditorDialog*>(PictureEditorDialogEh());
    ASSERT_TRUE(dialog_);
    FillTwoColours(&picture_, 12, 8);
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    folder_ = std::filesystem::temp_directory_path() / ("kiv-picture-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  String PathOf(const char* name) const { return Utf8ToString((folder_ / name).string()); }

  // Not owned by the fixture: TearDown removes the folder and leaves the dialog alone.
  TPictureEditorDialog* dialog_ = nullptr;
  TPicture picture_;
  std::filesystem::path folder_;
};

TEST_F(PictureEditorDialogTest, TheAllowedOperationsEnableTheButtons) {
  struct Seen {
    bool cut, copy, paste, load, save, clear, zoomIn, zoomOut, reset, ok, cancel;
  } seen{};
  // The enabled states are copied while the dialog is open and checked after Edit returns. The
  // struct starts all false, so the EXPECT_TRUE on copy, ok and cancel also shows that the step
  // ran.
  TWhileModalEh run(
      dialog_,
      [&] {
        seen = {dialog_->bCut->GetEnabled(),        dialog_->bCopy->GetEnabled(),
                dialog_->bPaste->GetEnabled(),      dialog_->Load->GetEnabled(),
                dialog_->Save->GetEnabled(),        dialog_->Clear->GetEnabled(),
                dialog_->bZoomIn->GetEnabled(),     dialog_->bZoomOut->GetEnabled(),
                dialog_->bReset->GetEnabled(),      dialog_->OKButton->GetEnabled(),
                dialog_->CancelButton->GetEnabled()};
      },
      mrCancel);
  EXPECT_FALSE(dialog_->Edit(&picture_, TDialogAllowedEditOperationsEh{dealopCopyEh}));
  EXPECT_TRUE(seen.copy && seen.ok && seen.cancel);
  // OK and Cancel do not depend on the allowed set, and each remaining button needs an operation
  // that was not granted.
  EXPECT_FALSE(seen.cut || seen.paste || seen.load || seen.save || seen.clear || seen.zoomIn ||
               seen.zoomOut || seen.reset);

  TWhileModalEh again(
      dialog_, [&] { seen.reset = dialog_->bReset->GetEnabled(); }, mrCancel);
  dialog_->Edit(&picture_, TDialogAllowedEditOperationsEh{dealopShiftEh});
  EXPECT_TRUE(seen.reset) << "moving the picture alone can be reset";
}

TEST_F(PictureEditorDialogTest, CancelLeavesThePictureAsItWasAfterClearAndLoad) {
  // Holds a PNG at first; the JPEG conversion happens when its graphic is assigned to the
  // TJPEGImage below. The width of 30 tells the loaded file from the caller's 12.
  TPicture jpeg;
  FillTwoColours(&jpeg, 30, 10);
  TJPEGImage file;
  file.Assign(jpeg.GetGraphic());
  file.SaveToFile(PathOf("loaded.jpg"));
  bool clearedDisablesFileButtons = false, loadEnablesThem = false;
  Integer loadedWidth = 0;
  TDialogRecorder dialogs;
  // The answer is queued before the dialog runs, since LoadClick asks for a file name in the
  // middle of the step.
  dialogs.Answer(TDialogAnswer::Accept(PathOf("loaded.jpg")));
  TWhileModalEh run(
      dialog_,
      [&] {
        dialog_->ClearClick(dialog_->Clear);
        // Read between the clear and the load, because loading enables the same buttons again.
        clearedDisablesFileButtons =
            !dialog_->Save->GetEnabled() && !dialog_->Clear->GetEnabled() && dialog_->GetImage()->IsEmpty();
        dialog_->LoadClick(dialog_->Load);
        loadEnablesThem = dialog_->Save->GetEnabled() && dialog_->Clear->GetEnabled();
        loadedWidth = dialog_->GetImage()->GetPicture()->GetWidth();
      },
      mrCancel);
  EXPECT_FALSE(dialog_->Edit(&picture_, AllDialogEditOperationsEh()));
  EXPECT_TRUE(clearedDisablesFileButtons);
  EXPECT_TRUE(loadEnablesThem);
  EXPECT_EQ(loadedWidth, 30);
  // Both checks are needed to rule out the loaded file: it would be a JPEG 30 wide, where the
  // caller's picture is a PNG 12 wide.
  ASSERT_TRUE(dynamic_cast<TPngImage*>(picture_.GetGraphic())) << "the caller's picture is untouched";
  EXPECT_EQ(picture_.GetWidth(), 12);
}

TEST_F(PictureEditorDialogTest, OkHandsBackThePastedPictureAndSaveWritesTheShownOne) {
  TPicture onClipboard;
  FillTwoColours(&onClipboard, 16, 16);
  // At 16 by 16 the clipboard picture differs in width from the 12 wide one the dialog opens with,
  // so the width check after OK shows which one came back.
  Clipboard()->Assign(&onClipboard);
  Integer zoomAfterSteps = 0, zoomAfterReset = 0;
  TDialogRecorder dialogs;
  dialogs.Answer(TDialogAnswer::Accept(PathOf("saved.bmp")));
  TWhileModalEh run(
      dialog_,
      [&] {
        dialog_->bPasteClick(dialog_->bPaste);
        dialog_->bZoomInClick(dialog_->bZoomIn);
        dialog_->bZoomInClick(dialog_->bZoomIn);
        // Two steps in and one out leave one step in from 100, hence the 110 expected below; reset
        // then returns to 100.
        dialog_->bZoomOutClick(dialog_->bZoomOut);
        zoomAfterSteps = dialog_->GetImage()->GetZoom();
        dialog_->bResetClick(dialog_->bReset);
        zoomAfterReset = dialog_->GetImage()->GetZoom();
        // Saves while the dialog is still open, so the file gets the shown picture before OK hands
        // anything to the caller.
        dialog_->SaveClick(dialog_->Save);
      },
      mrOk);
  EXPECT_TRUE(dialog_->Edit(&picture_, AllDialogEditOperationsEh()));
  EXPECT_EQ(zoomAfterSteps, 110);
  EXPECT_EQ(zoomAfterReset, 100);
  EXPECT_EQ(picture_.GetWidth(), 16) << "OK hands back what was pasted";
  ASSERT_GE(dialogs.Count(), 1);
  // The caller's picture was a PNG, so the extension follows the picture shown at the time of
  // saving.
  EXPECT_EQ(dialogs.Last().DefaultExt, u"bmp") << "a pasted picture is a bitmap, offered as one";
  TPicture saved;
  saved.LoadFromFile(PathOf("saved.bmp"));
  EXPECT_EQ(saved.GetWidth(), 16);
  // At 16 wide the colours meet at x = 8, so x = 2 lies in the yellow half and x = 13 in the green
  // one. A bitmap is stored without loss, which allows an exact comparison.
  EXPECT_EQ(saved.GetBitmap()->GetCanvas()->GetPixel(2, 2), clYellow);
  EXPECT_EQ(saved.GetBitmap()->GetCanvas()->GetPixel(13, 2), clGreen);
}

// Saving over a file that exists asks first; No keeps the file as it was, Yes replaces it.
TEST_F(PictureEditorDialogTest, SavingOverAnExistingFileAsksFirst) {
  FillTwoColours(&picture_, 20, 10);
  const String path = PathOf("there.png");
  TPicture old;
  FillTwoColours(&old, 5, 5);
  old.SaveToFile(path);
  // The order matters: No runs first and must leave the 5 wide file in place, which Yes then
  // replaces with the 20 wide one. The other way round, No would find a file already 20 wide.
  for (const auto& [answer, width] : {std::pair{Integer(IDNO), 5}, std::pair{Integer(IDYES), 20}}) {
    TDialogRecorder dialogs;
    // The answers are used in order, the path for the file dialog and the button for the question.
    // A new recorder in each pass keeps the count at two.
    dialogs.Answer(TDialogAnswer::Accept(path)).AnswerButton(answer);
    // Closing with Cancel shows that the file is written by the save itself and does not wait for
    // OK.
    TWhileModalEh run(
        dialog_, [&] { dialog_->SaveClick(dialog_->Save); }, mrCancel);
    dialog_->Edit(&picture_, AllDialogEditOperationsEh());
    EXPECT_EQ(dialogs.Count(), 2) << "the file dialog, then the question";
    TPicture onDisk;
    onDisk.LoadFromFile(path);
    EXPECT_EQ(onDisk.GetWidth(), width) << answer;
  }
}

// The components carry the names language files and handlers address them by.
TEST_F(PictureEditorDialogTest, ComponentsAndHandlersAreNamed) {
  // The lookup goes by string, so a renamed component still compiles and shows up here.
  for (const char16_t* name :
       {u"OpenDialog", u"SaveDialog", u"OKButton", u"CancelButton", u"GroupBox1", u"Load", u"Save", u"Clear",
        u"bCut", u"bCopy", u"bPaste", u"bZoomIn", u"bZoomOut", u"bReset", u"ImageShape"})
    EXPECT_NE(dialog_->FindComponent(name), nullptr) << StringToUtf8(name);
  for (const char16_t* name :
       {u"FormCreate", u"FormDestroy", u"LoadClick", u"SaveClick", u"ClearClick", u"bCutClick", u"bCopyClick",
        u"bPasteClick", u"bZoomInClick", u"bZoomOutClick", u"bResetClick"})
    EXPECT_TRUE(MethodExists(dialog_, name)) << StringToUtf8(name);
}

TEST_F(PictureEditorDialogTest, TheRoutineKeepsOneDialogAndAnswersOk) {
  EXPECT_EQ(PictureEditorDialogEh(), dialog_);
  TWhileModalEh run(
      dialog_, [&] { dialog_->ClearClick(dialog_->Clear); }, mrOk);
  // The step is bound to dialog_, so this call returns only if the routine shows that same
  // instance.
  EXPECT_TRUE(EditPictureEh(&picture_));
  EXPECT_FALSE(picture_.GetGraphic()) << "the cleared picture comes back empty";
  EXPECT_EQ(PictureEditorDialogEh(), dialog_);

  // The axis grid's picture cells open the same dialog.
  ASSERT_TRUE(DBAxisGridPictureEditRoutineEh);
  bool shownHere = false;
  // The picture is empty by now, so this also covers opening the dialog with nothing to show.
  TWhileModalEh again(
      dialog_, [&] { shownHere = dialog_->GetShowing(); }, mrCancel);
  EXPECT_FALSE(DBAxisGridPictureEditRoutineEh(&picture_));
  EXPECT_TRUE(shownHere);
}

}  // namespace
