// Archives written through the zip provider, to a file and to a memory stream, checked by the tools
// people use: unzip's test and Python's zipfile reading every entry back byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "gridlib/base/ZipFileProviderEh.h"
#include "platform/rtl/Utf.h"

namespace {

// Returns the status from std::system, where 0 means the command succeeded. Callers put paths in
// single quotes, so a path must not contain one.
int Shell(const std::string& command) { return std::system(command.c_str()); }

struct Entry {
  std::string name;
  std::string bytes;
};

// Entries of every kind that could go wrong: Cyrillic names, folders, empty, binary and large data.
std::vector<Entry> SampleEntries() {
  // Built byte by byte because the data starts with a zero byte and holds every byte value once.
  std::string binary;
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  std::string large;
  // Steps through the alphabet by sevens (a, h, o, v, c and so on) and repeats every 26 bytes,
  // giving 200000 bytes that deflate can shrink well.
  for (int i = 0; i < 200000; ++i) large += static_cast<char>('a' + (i * 7) % 26);
  return {{"Отчёт.csv", "Номер;Сумма\n1;100,50\n"},
          {"папка/вложенный файл.txt", "строка"},
          {"empty.bin", ""},
          {"binary.dat", binary},
          {"xl/large.xml", large}};
}

void AddEntries(TCustomFileZipingProviderEh* provider, const std::vector<Entry>& entries) {
  for (const Entry& e : entries) {
    TMemoryStream data;
    // An empty entry leaves the stream at size zero. For the others the stream's position is at
    // its end after the write, and AddFile is still expected to pack the whole content.
    if (!e.bytes.empty()) data.WriteBuffer(e.bytes.data(), static_cast<Integer>(e.bytes.size()));
    provider->AddFile(&data, Utf8ToString(e.name));
  }
}

// unzip -t passes and Python reads every entry back as written.
void ExpectArchiveHolds(const std::string& path, const std::vector<Entry>& entries) {
  EXPECT_EQ(Shell("unzip -tq '" + path + "' >/dev/null"), 0) << path;
  const std::string dir = path + ".expected";
  std::filesystem::create_directories(dir);
  std::ofstream list(dir + "/list", std::ios::binary);
  for (size_t i = 0; i < entries.size(); ++i) {
    // Contents are stored under the entry's index, since the names hold folders and Cyrillic
    // letters. The temporary stream is closed at the end of the statement, so the file is complete
    // when Python opens it.
    std::ofstream(dir + "/" + std::to_string(i), std::ios::binary) << entries[i].bytes;
    list << entries[i].name << "\n";
  }
  // Closed by hand because the script reads the list while this object is still in scope.
  list.close();
  // The script compares the name list as a whole, so the order of entries counts too. Entries must
  // be deflated unless their name ends in .bin, which exempts the empty one but not binary.dat.
  const std::string script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "names = open(sys.argv[2] + '/list', encoding='utf-8').read().splitlines()\n"
      "assert z.namelist() == names, (z.namelist(), names)\n"
      "for i, n in enumerate(names):\n"
      "    assert z.read(n) == open(sys.argv[2] + '/' + str(i), 'rb').read(), n\n"
      "    assert n.endswith('.bin') or z.getinfo(n).compress_type == zipfile.ZIP_DEFLATED, n\n";
  std::ofstream(dir + "/check.py") << script;
  EXPECT_EQ(Shell("/usr/bin/python3 '" + dir + "/check.py' '" + path + "' '" + dir + "'"), 0) << path;
  std::filesystem::remove_all(dir);
}

// unzip -t calls an archive without entries a warning; Python's zipfile reads it as empty.
void ExpectEmptyArchive(const std::string& path) {
  // testzip gives None when no entry is damaged, so the command ends with 0 only for a readable
  // archive with no names in it.
  EXPECT_EQ(Shell("/usr/bin/python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                  "assert z.namelist() == [] and z.testzip() is None' '" +
                  path + "'"),
            0)
      << path;
}

class ZipFileProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Shell("command -v unzip >/dev/null") != 0) GTEST_SKIP() << "unzip is not installed (run tools/setup)";
    // The process id keeps test runs going on at the same time out of each other's folders.
    dir_ = std::filesystem::temp_directory_path() / ("kiv-zip-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    InitializeZipFileProviderEh();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(ZipFileProviderTest, ArchiveWrittenToAFileHoldsEveryEntry) {
  // The first call gives the provider class as something callable, and the second call makes the
  // instance, which the test then owns.
  std::unique_ptr<TCustomFileZipingProviderEh> provider(GetZipFileProviderClassEh()());
  ASSERT_TRUE(provider);
  const std::string path = (dir_ / "выгрузка.zip").string();
  provider->InitZipFile(Utf8ToString(path));
  // A second start while an archive is open must throw and leave the open one usable, since the
  // entries are added to it next.
  EXPECT_THROW(provider->InitZipFile(String()), Exception);
  AddEntries(provider.get(), SampleEntries());
  provider->FinalizeZipFile();
  ExpectArchiveHolds(path, SampleEntries());
}

TEST_F(ZipFileProviderTest, ArchiveWrittenToMemoryIsCopiedWholeIntoTheTarget) {
  TSystemZipFileProviderEh provider;
  // With an empty name the provider writes to a memory stream of its own, which the test only
  // inspects.
  TStream* memory = provider.InitZipFile(String());
  ASSERT_NE(dynamic_cast<TMemoryStream*>(memory), nullptr);
  AddEntries(&provider, SampleEntries());
  const std::string path = (dir_ / "memory.zip").string();
  {
    // The scope closes the target file before unzip and Python open it.
    TFileStream target(Utf8ToString(path), fmCreate);
    provider.FinalizeZipFile(&target);
  }
  EXPECT_EQ(provider.GetStream(), nullptr);
  ExpectArchiveHolds(path, SampleEntries());
  // The provider can start the next archive.
  provider.InitZipFile(String());
  TMemoryStream data;
  data.WriteBuffer("x", 1);
  provider.AddFile(&data, u"a.txt");
  // A repeated name is refused, yet the archive can still be finished with the first entry in it.
  EXPECT_THROW(provider.AddFile(&data, u"a.txt"), EZipException);
  TMemoryStream target;
  provider.FinalizeZipFile(&target);
  EXPECT_GT(target.GetSize(), 0);
}

// An export with nothing to pack still finishes a valid, empty archive, and the provider takes the next
// archive afterwards.
TEST_F(ZipFileProviderTest, AnArchiveWithNoEntriesIsFinishedEmptyAndTheNextOneStarts) {
  TSystemZipFileProviderEh provider;
  const std::string path = (dir_ / "пустой.zip").string();
  provider.InitZipFile(Utf8ToString(path));
  EXPECT_NO_THROW(provider.FinalizeZipFile());
  ExpectEmptyArchive(path);

  provider.InitZipFile(String());
  TMemoryStream target;
  EXPECT_NO_THROW(provider.FinalizeZipFile(&target));
  const std::string memoryPath = (dir_ / "memory-empty.zip").string();
  {
    TFileStream file(Utf8ToString(memoryPath), fmCreate);
    // A count of 0 asks for the whole source from its start, although target has just been written
    // to.
    file.CopyFrom(&target, 0);
  }
  ExpectEmptyArchive(memoryPath);

  EXPECT_NO_THROW(provider.InitZipFile(String())) << "the provider is free for the next archive";
  // Real entries after two empty archives show that nothing of those is left in the provider.
  AddEntries(&provider, SampleEntries());
  const std::string next = (dir_ / "next.zip").string();
  {
    TFileStream file(Utf8ToString(next), fmCreate);
    provider.FinalizeZipFile(&file);
  }
  ExpectArchiveHolds(next, SampleEntries());
}

// Needs no archive tools or folder, so it stands outside the fixture and runs even where unzip is
// missing.
TEST(ZipFileProviderBaseTest, BaseProviderCallsAreAbstract) {
  TCustomFileZipingProviderEh base;
  EXPECT_EQ(TCustomFileZipingProviderEh::CreateInstance(), nullptr);
  EXPECT_THROW(base.InitZipFile(u"x.zip"), EAbstractError);
  EXPECT_THROW(base.FinalizeZipFile(), EAbstractError);
}

}  // namespace
