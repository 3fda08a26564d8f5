// Streams: short reads and writes, seeking, memory growth and its hook, files and their errors,
// string streams in each encoding, and compiled-in resources.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/classes/Streams.h"
#include "platform/rtl/Utf.h"
#include "tests/platform/classes/PlatformClassesTestResources.h"

namespace {

// Drives memory, bytes, file, string and resource streams through their public calls, then the
// table of resources that the resource stream reads from. Reading and writing share one position,
// so the cases move it by hand between a write and the read that checks it. The resource table
// belongs to the whole process: cases that register something use names of their own, and lookups
// of the compiled-in resources come after the initialise call. Two cases run in a child process,
// one because a wrong lock would hang it, the other because it needs an untouched table.
TEST(StreamsTest, ShortReadsAndWritesRaiseOnlyInTheBufferCalls) {
  TMemoryStream s;
  s.WriteBuffer("abc", 3);
  s.SetPosition(1);
  char buf[8] = {};
  // From position 1 of 3 only two bytes are left, so Read answers 2 instead of raising.
  EXPECT_EQ(s.Read(buf, 8), 2);
  s.SetPosition(1);
  try {
    // The same two bytes are not enough here: ReadBuffer must deliver all 3 or raise.
    s.ReadBuffer(buf, 3);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_EQ(StringToUtf8(e.Message()), "Stream read error");
  }
  InitializePlatformClassesTestResources();
  TResourceStream ro(u"GridTexts");
  try {
    // A resource stream takes no writes, which WriteBuffer has to report as an exception.
    ro.WriteBuffer("x", 1);
    FAIL();
  } catch (const EStreamError&) {
  }
}

TEST(StreamsTest, SeekOriginsAndWritingPastTheEnd) {
  TMemoryStream s;
  s.WriteBuffer("0123456789", 10);
  // Seek answers the new position counted from the start: 10 - 3 = 7, then 7 + 1 = 8.
  EXPECT_EQ(s.Seek(-3, soEnd), 7);
  EXPECT_EQ(s.Seek(1, soCurrent), 8);
  EXPECT_EQ(s.Seek(Int64(2), soFromBeginning), 2);
  // Position 12 is two past the end. The one-byte write there makes the size 13, and the gap at 10
  // and 11 must read as zeros.
  s.SetPosition(12);
  s.WriteBuffer("X", 1);
  EXPECT_EQ(s.GetSize(), 13);
  const char* m = static_cast<const char*>(s.Memory());
  // The length is given because the text holds zero bytes, at which a plain C string would end.
  EXPECT_EQ(std::string(m, 13), std::string("0123456789\0\0X", 13));
  // Cutting the size to 4 also pulls the position back, from 13 to the new end.
  s.SetSize(4);
  EXPECT_EQ(s.GetPosition(), 4);
  s.Clear();
  EXPECT_EQ(s.GetSize(), 0);
  EXPECT_EQ(s.GetCapacity(), 0);
}

// Counts how often the memory stream asks for a block of another size.
class TCountingStream : public TMemoryStream {
 public:
  int reallocs = 0;

 protected:
  // The capacity is passed on by reference, so the base class can still adjust the figure its
  // caller sees.
  void* Realloc(Int64& newCapacity) override {
    ++reallocs;
    return TMemoryStream::Realloc(newCapacity);
  }
};

TEST(StreamsTest, MemoryGrowsInStepsThroughTheReallocHook) {
  TCountingStream s;
  for (int i = 0; i < 3000; ++i) s.WriteBuffer("abcd", 4);
  EXPECT_EQ(s.GetSize(), 12000);
  EXPECT_EQ(s.GetCapacity() % TMemoryStream::MemoryDelta, 0);
  // 3000 writes add up to 12000 bytes. At most three reallocations are allowed, so growing by the
  // size of each write would fail here.
  EXPECT_LE(s.reallocs, 3);
  TBytesStream b;
  for (int i = 0; i < 1000; ++i) b.WriteBuffer("xy", 2);
  EXPECT_EQ(b.GetSize(), 2000);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.GetBytes().data()), 4), "xyxy");
}

TEST(StreamsTest, CopyFromCopiesAllOrPart) {
  TMemoryStream a, b, c;
  a.WriteBuffer("hello world", 11);
  a.SetPosition(6);
  // A count of 0 stands for the whole source from its start: all 11 bytes arrive although a is at
  // position 6.
  EXPECT_EQ(b.CopyFrom(&a, 0), 11);
  EXPECT_EQ(b.GetSize(), 11);
  a.SetPosition(6);
  // A count above 0 starts at the source's own position, so 6 and 5 give the last word.
  c.CopyFrom(&a, 5);
  EXPECT_EQ(std::string(static_cast<const char*>(c.Memory()), 5), "world");
  a.SetPosition(8);
  // Only 3 bytes follow position 8, and a copy of 5 must raise rather than come up short.
  EXPECT_THROW(c.CopyFrom(&a, 5), EReadError);
}

TEST(StreamsTest, FileStreamModesAndErrors) {
  // mkdtemp writes the final name over the X characters, so this has to be a writable array.
  char dir[] = "/tmp/kiv-streams-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  String name = Utf8ToString(dir) + u"/файл.bin";
  {
    // The inner block closes the file before the next one opens it with another mode.
    TFileStream f(name, fmCreate);
    f.WriteBuffer("data", 4);
  }
  {
    TFileStream f(name, fmOpenReadWrite | fmShareDenyWrite);
    EXPECT_EQ(f.GetSize(), 4);
    // Adding two bytes to four gives 6; SetSize(5) then cuts the last plus, which leaves data+ for
    // the next block.
    f.Seek(0, soEnd);
    f.WriteBuffer("++", 2);
    f.SetSize(5);
  }
  {
    TFileStream f(name, fmOpenRead);
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 8), 5);
    EXPECT_EQ(std::string(buf, 5), "data+");
    // On a file opened for reading, Write answers 0 and leaves raising to WriteBuffer.
    EXPECT_EQ(f.Write("x", 1), 0);
  }
  try {
    TFileStream f(Utf8ToString(dir) + u"/missing", fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(StringToUtf8(e.Message()),
              std::string("Cannot open file \"") + dir + "/missing\". No such file or directory");
  }
  try {
    TFileStream f(Utf8ToString(dir) + u"/no/such/dir/x", fmCreate);
    FAIL();
  } catch (const EFCreateError& e) {
    // Searching backwards from 0 can match only at the very start, so the system's own reason
    // after the name is left open.
    EXPECT_EQ(StringToUtf8(e.Message()).rfind("Cannot create file \"", 0), 0u);
  }
  // POSIX lets a directory be opened for reading, so the refusal has to come from the stream
  // class.
  EXPECT_THROW(TFileStream(Utf8ToString(dir), fmOpenRead), EFOpenError);
  std::remove(StringToUtf8(name).c_str());
  // rmdir takes only an empty directory, hence the file is removed first.
  rmdir(dir);
}

TEST(StreamsTest, StringStreamsEncodeAsAsked) {
  struct Case {
    const TEncoding* encoding;
    std::string bytes;
  };
  // The same five characters take 5 bytes by default, 8 in UTF-8 and 10 in either UTF-16 order.
  // The UTF-16 literals are split before the digit because \01 would be read as one octal escape.
  const Case cases[] = {
      {TEncoding::Default(), "\xCA\xE8\xE2 1"},
      {TEncoding::UTF8(), "\xD0\x9A\xD0\xB8\xD0\xB2 1"},
      {TEncoding::Unicode(), std::string("\x1A\x04\x38\x04\x32\x04 \0"
                                         "1\0",
                                         10)},
      {TEncoding::BigEndianUnicode(), std::string("\x04\x1A\x04\x38\x04\x32\0 \0"
                                                  "1",
                                                  10)},
  };
  for (const auto& c : cases) {
    TStringStream s(u"Кив 1", c.encoding);
    EXPECT_EQ(std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize())), c.bytes)
        << StringToUtf8(c.encoding->EncodingName());
    EXPECT_EQ(s.GetDataString(), u"Кив 1");
    // Moves to the end first, so that the write appends instead of replacing text.
    s.Seek(0, soEnd);
    s.WriteString(u"!");
    EXPECT_EQ(s.DataString(), u"Кив 1!");
  }
  TStringStream reader(u"abcdef", TEncoding::UTF8());
  reader.SetPosition(2);
  // Reading 3 from position 2 leaves position 5; asking for 10 there gives the single letter left
  // and does not raise.
  EXPECT_EQ(reader.ReadString(3), u"cde");
  EXPECT_EQ(reader.ReadString(10), u"f");
}

TEST(StreamsTest, ResourcesAreFoundByNameInAnyCase) {
  InitializePlatformClassesTestResources();
  TResourceStream s(u"gridtexts");
  TBytes bytes = s.ReadAllBytes();
  // 22 characters of text and three bytes that are not text make 25, so a zero byte must not end
  // the resource.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("not a form, just bytes\0\1\xff", 25));
  EXPECT_TRUE(ResourceExists(u"TTestForm"));
  try {
    TResourceStream missing(0, u"NOSUCHRES", RT_RCDATA);
    FAIL();
  } catch (const EResNotFound& e) {
    EXPECT_EQ(StringToUtf8(e.Message()), "Resource NOSUCHRES not found");
  }
}

TEST(StreamsTest, AMadeResourceIsMadeOnceOnItsFirstLookup) {
  // The maker captures nothing, so its counter must be static, and it is reset in case the test is
  // repeated in one process.
  static int makes = 0;
  makes = 0;
  RegisterResourceMaker(u"MadeByTheTest", [] {
    ++makes;
    return std::vector<Byte>{'m', 'a', 'd', 'e'};
  });
  const std::vector<String> names = ResourceNames();
  EXPECT_NE(std::find(names.begin(), names.end(), String(u"MadeByTheTest")), names.end());
  EXPECT_EQ(makes, 0) << "listing the names makes nothing";
  // Two spellings of one name: the first lookup runs the maker and the second must find its
  // result.
  for (const Char* name : {u"madebythetest", u"MADEBYTHETEST"}) {
    TResourceStream s(name);
    TBytes bytes = s.ReadAllBytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "made");
  }
  EXPECT_EQ(makes, 1);
  // Equal pointers show that both spellings lead to one stored blob, not to equal copies.
  EXPECT_EQ(FindResourceBlob(u"MadeByTheTest"), FindResourceBlob(u"madebythetest"));
}

TEST(StreamsTest, ExistenceIsAnsweredWithoutMaking) {
  static int makes = 0;
  makes = 0;
  RegisterResourceMaker(u"AskedOnly", [] {
    ++makes;
    return std::vector<Byte>{'x'};
  });
  EXPECT_TRUE(ResourceExists(u"askedonly"));
  EXPECT_FALSE(ResourceExists(u"NeverRegistered"));
  EXPECT_EQ(makes, 0);
}

// Two threads asking for the same resource at once get the one copy, made once; while it is being
// made, the list answers other lookups.
TEST(StreamsTest, AResourceBeingMadeIsMadeOnceAndBlocksNoOtherLookup) {
  // Atomic, because the maker counts on another thread while this one polls.
  static std::atomic<int> makes{0};
  static std::promise<void> otherFound;
  makes = 0;
  // A promise can be fulfilled only once, so each run of the test needs a new one.
  otherFound = std::promise<void>();
  // The table keeps this very address, as the Data check below shows, so the bytes must outlive
  // the registration.
  static const Byte other[] = {'o'};
  RegisterResource(u"LookedUpMeanwhile", other, sizeof other);
  RegisterResourceMaker(u"SlowToMake", [] {
    // Counted before the wait: this is the signal that the making has begun.
    ++makes;
    // Both threads are inside the lookup by now; the test's own thread looks another name up meanwhile.
    const bool answered =
        otherFound.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // The byte carries the outcome: y if the other lookup finished in time, n if ten seconds
    // passed. The limit turns a blocked lookup into a failed check instead of a hang.
    return std::vector<Byte>{answered ? Byte('y') : Byte('n')};
  });
  const TResourceBlob* seen[2] = {nullptr, nullptr};
  std::thread first([&] { seen[0] = FindResourceBlob(u"SlowToMake"); });
  while (makes == 0) std::this_thread::yield();
  // Started only after the maker has begun, so this thread cannot become the first to ask.
  std::thread second([&] { seen[1] = FindResourceBlob(u"slowtomake"); });
  const TResourceBlob* meanwhile = FindResourceBlob(u"LookedUpMeanwhile");
  // Releases the maker, and only after the other lookup has returned.
  otherFound.set_value();
  // Both joins come before seen is read, since the threads write to it.
  first.join();
  second.join();
  ASSERT_NE(meanwhile, nullptr);
  EXPECT_EQ(meanwhile->Data, other);
  EXPECT_EQ(makes, 1);
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  ASSERT_EQ(seen[0]->Size, 1U);
  EXPECT_EQ(seen[0]->Data[0], 'y') << "the other lookup waited for the making";
}

// A maker may look up other resources, made ones too; a maker that raises is run again next time.
TEST(StreamsDeathTest, AMakerLooksUpOtherResources) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in a child process, so its findings are folded into the exit code: 0 when the
  // first lookup raised and the second gave two bytes ending in i.
  EXPECT_EXIT(
      {
        alarm(10);  // a lookup waiting on its own lock ends the case instead of hanging it
        static int failures = 0;
        RegisterResourceMaker(u"Inner", [] { return std::vector<Byte>{'i'}; });
        RegisterResourceMaker(u"Outer", [] {
          // The first run raises while failures goes from 0 to 1; the second run gets past this
          // line.
          if (failures++ == 0) throw std::runtime_error("not yet");
          const TResourceBlob* inner = FindResourceBlob(u"Inner");
          return std::vector<Byte>{'o', inner ? inner->Data[0] : Byte('?')};
        });
        bool raised = false;
        try {
          FindResourceBlob(u"Outer");
        } catch (const std::runtime_error&) {
          raised = true;
        }
        const TResourceBlob* outer = FindResourceBlob(u"Outer");
        const bool ok = raised && outer && outer->Size == 2 && outer->Data[1] == 'i';
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Linking a library registers nothing: its resources come with its initialise call. A fresh process
// (the threadsafe style runs the case again from the start) shows what linking alone left.
TEST(StreamsDeathTest, ResourcesComeOnlyWithTheInitialiseCall) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit code 0 needs neither name known before the initialise call, both known after it although
  // it is called twice, and TestLoginForm still unknown.
  EXPECT_EXIT(
      {
        const bool linkedIn = ResourceExists(u"GridTexts") || ResourceExists(u"TTestForm");
        InitializePlatformClassesTestResources();
        InitializePlatformClassesTestResources();
        const bool named =
            ResourceExists(u"GridTexts") && ResourceExists(u"TTestForm") && !ResourceExists(u"TestLoginForm");
        std::exit(!linkedIn && named ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
}  // namespace
