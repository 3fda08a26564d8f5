// The clipboard: text views, format numbers, batches of formats, pictures both ways, failures that keep
// the clipboard, and another program (xclip under Xvfb) seeing every format of a batch.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/controls/Clipbrd.h"
#include "platform/controls/Forms.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Metafile.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Strings.h"
#include "platform/testing/TestSupport.h"

// Checks the clipboard first inside this process and then as another program sees it; environ is
// the environment handed to the programs started here. TGridCopy supplies the same batch of
// formats to both kinds of test. For the outside view, ClipboardSeenByOtherPrograms starts this
// executable again under Xvfb, with a variable naming an output file. In that process the helper
// test fills the clipboard, runs xclip while serving events and writes what it printed to the
// file, which the first process then reads and checks.
extern char** environ;

namespace {

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTestApplication();
    // The clipboard outlives a single test, so each one starts by emptying it.
    Clipboard()->Clear();
  }
};

// Copies by the string's length and not up to a zero, so terminators and inner zeros survive.
TBytes BytesOf(const std::string& s) { return TBytes(s.begin(), s.end()); }

// What the grid's copy puts on the clipboard, in its order, in one batch.
struct TGridCopy {
  TClipboardFormat csv = RegisterClipboardFormat(u"Csv");
  TClipboardFormat rtf = RegisterClipboardFormat(u"Rich Text Format");
  TClipboardFormat dbif = RegisterClipboardFormat(u"VCLDBIF");
  TClipboardFormat xml = RegisterClipboardFormat(u"XML Spreadsheet");
  // The terminating zero is added as a string of length one, because a "\0" literal would be taken
  // as empty.
  TBytes csvBytes = BytesOf(StringToCp1251(u"Код;Имя\r\n1;Склад\r\n") + std::string(1, '\0'));
  TBytes rtfBytes = BytesOf(std::string("{\\rtf1 \\trowd 1\\cell Sklad\\cell\\row}") + std::string(1, '\0'));
  // There are zeros among the bytes, so code that stopped at a zero as in text would fail the
  // comparison.
  TBytes dbifBytes{0x01, 0x00, 0xFF, 0x7F, 0x00, 0x10};
  TBytes xmlBytes = BytesOf("<?xml version=\"1.0\"?><Workbook/>");

  void Put() {
    // Without Open and Close around them, each call would replace what the one before had put
    // there.
    Clipboard()->Open();
    Clipboard()->SetAsHandle(CF_TEXT, BytesOf(StringToCp1251(u"1\tСклад\r\n") + std::string(1, '\0')));
    Clipboard()->SetAsText(u"1\tСклад\r\n");
    Clipboard()->SetAsHandle(csv, csvBytes);
    Clipboard()->SetAsHandle(rtf, rtfBytes);
    Clipboard()->SetAsHandle(dbif, dbifBytes);
    Clipboard()->SetAsHandle(xml, xmlBytes);
    Clipboard()->Close();
  }
};

TEST_F(ClipboardTest, NamedFormatsHaveStableNumbersAndMimeTypes) {
  struct Case {
    const Char* name;
    const Char* mime;
  };
  const Case cases[] = {
      {u"VCLDBIF", u"application/x-vcldbif"},
      {u"Csv", u"text/csv"},
      {u"Rich Text Format", u"text/rtf"},
      {u"XML Spreadsheet", u"application/x-xml-spreadsheet"},
  };
  for (const Case& c : cases) {
    TClipboardFormat f = RegisterClipboardFormat(c.name);
    // Registered formats have numbers from 0xC000 up, which keeps them apart from the predefined
    // ones.
    EXPECT_GE(f, 0xC000);
    EXPECT_EQ(RegisterClipboardFormat(c.name), f);
    EXPECT_EQ(RegisterClipboardFormat(UpperCase(c.name)), f);
    EXPECT_EQ(ClipboardFormatMimeType(f), c.mime);
    // The lookup in capitals just above has not changed the stored spelling.
    EXPECT_EQ(GetClipboardFormatName(f), c.name);
  }
  TClipboardFormat own = RegisterClipboardFormat(u"Наш формат 2");
  // Ignoring case works for Cyrillic names too.
  EXPECT_EQ(RegisterClipboardFormat(u"наш формат 2"), own);
  EXPECT_NE(own, RegisterClipboardFormat(u"Csv"));
  // Names of the same length in another alphabet stay apart on the system clipboard.
  TClipboardFormat other = RegisterClipboardFormat(u"Чужой формат");
  // The doubled blank is deliberate: it brings the second name to twelve characters, the same as
  // the first.
  EXPECT_NE(ClipboardFormatMimeType(other),
            ClipboardFormatMimeType(RegisterClipboardFormat(u"Иной  формат")));
  Clipboard()->Open();
  Clipboard()->SetAsHandle(own, TBytes{1});
  Clipboard()->SetAsHandle(other, TBytes{2});
  Clipboard()->Close();
  EXPECT_EQ(Clipboard()->GetAsHandle(own), TBytes{1});
  EXPECT_EQ(Clipboard()->GetAsHandle(other), TBytes{2});
  EXPECT_EQ(ClipboardFormatMimeType(CF_UNICODETEXT), u"text/plain");
  EXPECT_THROW(RegisterClipboardFormat(u""), EInvalidOperation);
}

TEST_F(ClipboardTest, TextHasAnsiAndUnicodeViews) {
  Clipboard()->SetAsText(u"Счёт №5 — €");
  EXPECT_EQ(Clipboard()->GetAsText(), u"Счёт №5 — €");
  EXPECT_TRUE(Clipboard()->HasFormat(CF_TEXT));
  EXPECT_TRUE(Clipboard()->HasFormat(CF_UNICODETEXT));
  // windows-1251 bytes with the terminating zero.
  EXPECT_EQ(Clipboard()->GetAsHandle(CF_TEXT),
            BytesOf(StringToCp1251(u"Счёт №5 — €") + std::string(1, '\0')));
  TBytes unicode = Clipboard()->GetAsHandle(CF_UNICODETEXT);
  // Eleven characters and the terminator take two bytes each, 24 in all, so the terminator is at
  // bytes 22 and 23.
  ASSERT_EQ(unicode.size(), (11 + 1) * 2u);
  EXPECT_EQ(unicode[0], 0x21);  // 'С' U+0421, little-endian
  EXPECT_EQ(unicode[1], 0x04);
  EXPECT_EQ(unicode[22], 0);
  EXPECT_EQ(unicode[23], 0);

  // Set as bytes: the text ends at the terminator, whatever follows it.
  Clipboard()->SetAsHandle(CF_TEXT, BytesOf(StringToCp1251(u"Привет") + std::string("\0мусор", 11)));
  // The length 11 above is counted in UTF-8 bytes: one for the zero and two for each of the five
  // letters. Without it the string would end at its leading zero and nothing would follow the
  // terminator.
  EXPECT_EQ(Clipboard()->GetAsText(), u"Привет");
  // Little-endian UTF-16: two letters, a zero unit, and one more unit that must not show up in the
  // text.
  TBytes utf16{0x1F, 0x04, 0x30, 0x04, 0x00, 0x00, 0x41, 0x00};
  Clipboard()->SetAsHandle(CF_UNICODETEXT, utf16);
  EXPECT_EQ(Clipboard()->GetAsText(), u"Па");

  Char buffer[4];
  Clipboard()->SetTextBuf(u"Длинный текст");
  // Room for four units means three characters and the terminator; the returned count leaves the
  // terminator out.
  EXPECT_EQ(Clipboard()->GetTextBuf(buffer, 4), 3);
  EXPECT_EQ(String(buffer), u"Дли");
  Clipboard()->Clear();
  EXPECT_FALSE(Clipboard()->HasFormat(CF_TEXT));
  EXPECT_EQ(Clipboard()->GetAsText(), u"");
}

TEST_F(ClipboardTest, FormatsSetBetweenOpenAndCloseGoOnTogether) {
  TGridCopy copy;
  // Text from before the batch, which the batch has to replace.
  Clipboard()->SetAsText(u"старое");
  copy.Put();
  EXPECT_EQ(Clipboard()->GetAsText(), u"1\tСклад\r\n");
  for (TClipboardFormat f : {CF_TEXT, CF_UNICODETEXT, copy.csv, copy.rtf, copy.dbif, copy.xml})
    EXPECT_TRUE(Clipboard()->HasFormat(f)) << f;
  EXPECT_EQ(Clipboard()->GetAsHandle(copy.csv), copy.csvBytes);
  EXPECT_EQ(Clipboard()->GetAsHandle(copy.rtf), copy.rtfBytes);
  EXPECT_EQ(Clipboard()->GetAsHandle(copy.dbif), copy.dbifBytes);
  EXPECT_EQ(Clipboard()->GetAsHandle(copy.xml), copy.xmlBytes);
  EXPECT_FALSE(Clipboard()->HasFormat(CF_BITMAP));

  std::vector<TClipboardFormat> listed;
  // Only presence is checked below, so the list may hold further formats and have any order.
  for (Integer i = 0; i < Clipboard()->GetFormatCount(); ++i) listed.push_back(Clipboard()->GetFormats(i));
  for (TClipboardFormat f : {CF_TEXT, CF_UNICODETEXT, copy.csv, copy.rtf, copy.dbif, copy.xml})
    EXPECT_NE(std::find(listed.begin(), listed.end(), f), listed.end()) << f;
  // The count itself is the first index past the end.
  EXPECT_THROW(Clipboard()->GetFormats(Clipboard()->GetFormatCount()), EListError);

  // A second batch replaces the whole clipboard; an empty batch changes nothing.
  Clipboard()->Open();
  // Opens nest: the first Close only undoes the inner one, and the clipboard stays open until the
  // second.
  Clipboard()->Open();
  Clipboard()->SetAsHandle(copy.dbif, TBytes{9});
  Clipboard()->Close();
  EXPECT_TRUE(Clipboard()->IsOpen());
  Clipboard()->Close();
  EXPECT_FALSE(Clipboard()->IsOpen());
  // Csv was not set in this batch, so it is gone although nothing cleared it.
  EXPECT_FALSE(Clipboard()->HasFormat(copy.csv));
  EXPECT_EQ(Clipboard()->GetAsHandle(copy.dbif), TBytes{9});
  Clipboard()->Open();
  Clipboard()->Close();
  EXPECT_EQ(Clipboard()->GetAsHandle(copy.dbif), TBytes{9});
}

TEST_F(ClipboardTest, BadPictureBytesRaiseAndKeepTheClipboard) {
  Clipboard()->SetAsText(u"сохранить");
  // Outside a batch a successful set replaces everything, so the bytes have to be rejected before
  // the old text is dropped.
  EXPECT_THROW(Clipboard()->SetAsHandle(CF_BITMAP, TBytes{1, 2, 3}), EInvalidGraphic);
  EXPECT_THROW(Clipboard()->SetAsHandle(CF_ENHMETAFILE, TBytes{' ', 'E', 'M', 'F'}), EInvalidGraphic);
  EXPECT_EQ(Clipboard()->GetAsText(), u"сохранить");
  // Inside a batch the other formats stay.
  TClipboardFormat csv = RegisterClipboardFormat(u"Csv");
  Clipboard()->Open();
  Clipboard()->SetAsHandle(csv, TBytes{'a'});
  // The exception does not end the batch. Close is still needed, and it puts the Csv set before
  // the failure on the clipboard.
  EXPECT_THROW(Clipboard()->SetAsHandle(CF_BITMAP, TBytes{0}), EInvalidGraphic);
  Clipboard()->Close();
  EXPECT_EQ(Clipboard()->GetAsHandle(csv), TBytes{'a'});
  // This number is neither a registered format nor a known predefined one, so even harmless bytes
  // are refused.
  EXPECT_THROW(Clipboard()->SetAsHandle(0x7777, TBytes{1}), EInvalidOperation);
}

TEST_F(ClipboardTest, BitmapsGoToTheClipboardAndBack) {
  // The left half is red and the right half blue, so the probes at x = 1 and x = 6 would notice
  // lost or mirrored columns.
  TBitmap bitmap(8, 6);
  bitmap.GetCanvas()->GetBrush()->SetColor(clRed);
  bitmap.GetCanvas()->FillRect(Rect(0, 0, 8, 6));
  bitmap.GetCanvas()->GetBrush()->SetColor(clBlue);
  bitmap.GetCanvas()->FillRect(Rect(4, 0, 8, 6));
  Clipboard()->Assign(&bitmap);
  EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
  EXPECT_FALSE(Clipboard()->HasFormat(CF_TEXT));

  TPicture picture;
  picture.Assign(Clipboard());
  // The picture creates a graphic of the class that fits the clipboard's format, here a bitmap.
  ASSERT_NE(dynamic_cast<TBitmap*>(picture.GetGraphic()), nullptr);
  EXPECT_EQ(picture.GetWidth(), 8);
  EXPECT_EQ(picture.GetHeight(), 6);
  EXPECT_EQ(PixelAt(picture.GetBitmap(), 1, 1), clRed);
  EXPECT_EQ(PixelAt(picture.GetBitmap(), 6, 4), clBlue);

  TBitmap back;
  back.Assign(Clipboard());
  EXPECT_EQ(back.GetWidth(), 8);
  EXPECT_EQ(PixelAt(&back, 6, 1), clBlue);
  // A BMP file's bytes as CF_BITMAP.
  TBytes bmp = Clipboard()->GetAsHandle(CF_BITMAP);
  // Guards the two index reads that follow.
  ASSERT_GT(bmp.size(), 2u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  // Emptied first, so the picture read below can only come from the bytes just put back.
  Clipboard()->Clear();
  Clipboard()->SetAsHandle(CF_BITMAP, bmp);
  back.Assign(Clipboard());
  EXPECT_EQ(PixelAt(&back, 1, 1), clRed);

  // Nothing there: the class library's assignment error.
  Clipboard()->SetAsText(u"текст");
  EXPECT_THROW(back.Assign(Clipboard()), EConvertError);
}

TEST_F(ClipboardTest, MetafilesKeepTheirBytesAndOfferAPicture) {
  TMetafile metafile;
  metafile.SetWidth(40);
  metafile.SetHeight(20);
  {
    // The canvas completes the metafile when it is destroyed, so this block has to end before the
    // metafile is used.
    TMetafileCanvas canvas(&metafile, nullptr);
    canvas.GetBrush()->SetColor(clGreen);
    canvas.FillRect(Rect(0, 0, 40, 20));
  }
  Clipboard()->Assign(&metafile);
  EXPECT_TRUE(Clipboard()->HasFormat(CF_ENHMETAFILE));
  // Assigning a metafile also offers a bitmap, for readers that cannot take a metafile.
  EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
  EXPECT_EQ(Clipboard()->GetAsHandle(CF_ENHMETAFILE), metafile.GetBytes());

  TPicture picture;
  picture.Assign(Clipboard());
  // With both formats present the picture takes the metafile, so the original bytes come back and
  // not a rendering.
  auto* back = dynamic_cast<TMetafile*>(picture.GetGraphic());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetBytes(), metafile.GetBytes());
  // A bitmap asked for gets the rendered picture.
  TBitmap bitmap;
  bitmap.Assign(Clipboard());
  EXPECT_EQ(bitmap.GetWidth(), 40);
  EXPECT_EQ(PixelAt(&bitmap, 20, 10), clGreen);
}

// ---- Another program sees the formats (X11 under Xvfb) ----

bool OnPath(const char* tool) {
  // The shell's command -v exits with 0 only when it finds the tool; its output is thrown away.
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Runs argv, serving the event loop while it runs (the clipboard's owner must answer requests), and
// answers what it printed.
std::string RunServingEvents(std::vector<std::string> argv) {
  int out[2];
  if (pipe(out) != 0) return std::string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the write end of the pipe, and its copy of the read end is
  // closed.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> args;
  // The pointers refer to the strings in argv, which must stay unchanged until the spawn. The list
  // has to end with a null pointer.
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must be closed, or the read would never report the end of
  // output after the child exits.
  close(out[1]);
  std::string text;
  if (rc != 0) {
    close(out[0]);
    return text;
  }
  char buffer[4096];
  // Each round serves events and then waits at most 10 ms for output, so a silent child is served
  // for about ten seconds. Waiting without serving events would block both sides, as xclip waits
  // for an answer from this process.
  for (int rounds = 0; rounds < 1000; ++rounds) {
    ProcessPendingEvents();
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      ssize_t n = read(out[0], buffer, sizeof buffer);
      // Zero means that the child has closed its output; a negative count is a read error. Both
      // end the loop.
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
  }
  close(out[0]);
  int status = 0;
  // Collects the finished child so that it does not remain as a zombie.
  waitpid(pid, &status, 0);
  return text;
}

// Run by ClipboardSeenByOtherPrograms in a process of its own under Xvfb: puts the grid's formats on
// the X11 clipboard and prints what xclip finds there.
TEST_F(ClipboardTest, HelperPutsFormatsForXclip) {
  const char* out = std::getenv("KIV_CLIPBOARD_HELPER_OUT");
  // In an ordinary run the variable is not set and this case is skipped.
  if (!out) GTEST_SKIP() << "runs only inside the cross-process test";
  TGridCopy copy;
  copy.Put();
  // TARGETS asks the owner for the list of types on offer, not for any data.
  std::string targets = RunServingEvents({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"});
  std::string csv = RunServingEvents({"xclip", "-selection", "clipboard", "-t", "text/csv", "-o"});
  std::string text = RunServingEvents({"xclip", "-selection", "clipboard", "-o"});
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // process exits.
  std::ofstream(out) << "TARGETS\n" << targets << "CSV\n" << csv << "\nTEXT\n" << text << "\nEND\n";
}

TEST_F(ClipboardTest, ClipboardSeenByOtherPrograms) {
  // Keeps the helper process from starting yet another one.
  if (std::getenv("KIV_CLIPBOARD_HELPER_OUT")) GTEST_SKIP();
  if (!OnPath("xvfb-run") || !OnPath("xclip")) GTEST_SKIP() << "xvfb-run and xclip are needed";
  // The process id keeps test processes running side by side from sharing a file.
  std::string outFile =
      (std::filesystem::temp_directory_path() / ("kiv_clipboard_" + std::to_string(getpid()) + ".txt"))
          .string();
  // The link leads to the running executable, so the helper is the same build of the tests.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The helper runs its one case whichever shard of the cases this process runs.
  std::string command =
      "xvfb-run -a env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX QT_QPA_PLATFORM=xcb "
      "KIV_CLIPBOARD_HELPER_OUT='" +
      outFile + "' '" + self + "' --gtest_filter=ClipboardTest.HelperPutsFormatsForXclip >/dev/null 2>&1";
  // A failed helper case also makes the command return nonzero, and the test then stops before it
  // reads the file.
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(outFile);
  std::stringstream seen;
  seen << in.rdbuf();
  // The contents are already in memory, so the file is removed before a check can fail.
  std::filesystem::remove(outFile);
  std::string s = seen.str();
  for (const char* mime :
       {"text/plain", "text/csv", "text/rtf", "application/x-vcldbif", "application/x-xml-spreadsheet"})
    EXPECT_NE(s.find(mime), std::string::npos) << mime << " missing in:\n" << s;
  // The CSV is the bytes we put (windows-1251, as the grid writes it); the text is UTF-8.
  EXPECT_NE(s.find(StringToCp1251(u"Код;Имя")), std::string::npos) << s;
  // The escapes are the UTF-8 bytes of the word after the tab, the same one that Put sets as text.
  EXPECT_NE(s.find("1\t\xD0\xA1\xD0\xBA\xD0\xBB\xD0\xB0\xD0\xB4"), std::string::npos) << s;
}

}  // namespace
