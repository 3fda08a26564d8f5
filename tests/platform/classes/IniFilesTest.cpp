// Settings: INI files kept exactly and read by Python's configparser, the registry substitute, the
// special folders, command line, file search, temporary files and GUIDs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/classes/IniFiles.h"
#include "platform/classes/Registry.h"
#include "platform/classes/SpecialFolders.h"
#include "platform/classes/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"

namespace {

// A fresh folder that stands in for the configuration folder for one test.
class ConfigHome : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in place, so the template has to be a writable array and not a
  // literal. The variable must point at the new folder before the test body runs, because the code
  // under test looks up the configuration folder through it.
  void SetUp() override {
    char dir[] = "/tmp/kiv-config-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    saved_ = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("XDG_CONFIG_HOME", dir, 1);
  }
  void TearDown() override {
    // An empty saved_ stands both for a variable that was unset and for one set to an empty
    // string; either way it ends up unset.
    if (saved_.empty())
      unsetenv("XDG_CONFIG_HOME");
    else
      setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  String Path(const char* name) const { return Utf8ToString(dir_ + "/" + name); }
  // Binary mode keeps line ends as they are on disk, so the comparisons are byte for byte. A file
  // that cannot be opened reads as an empty string.
  std::string Read(const String& path) const {
    std::ifstream in(StringToUtf8(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string dir_;
  std::string saved_;
};

using IniFileTest = ConfigHome;

TEST_F(IniFileTest, KeysAndValuesAreKeptExactlyAndNamesIgnoreCase) {
  String file = Path("settings.ini");
  {
    // The inner scope ends the TIniFile before the raw bytes are read, so everything written must
    // be on disk by the time its destructor returns.
    TIniFile ini(file);
    ini.WriteString(u"Login", u"LastUser", u"Иванов И.И.");
    ini.WriteString(u"Login", u"Path%U", u"C:\\Base\\db.mdb;x=%1 \"q\"");
    ini.WriteInteger(u"Grid Columns", u"Width", -15);
    ini.WriteBool(u"Grid Columns", u"Visible", true);
    // The names differ from the first write only in case, so the value is replaced in place. The
    // expected text keeps the first spelling, LastUser, and its position above Path%U.
    ini.WriteString(u"login", u"lastuser", u"Петров");
  }
  // The exact layout matters here: no spaces around the equals sign, one blank line between
  // sections, none at the end, and true stored as 1.
  EXPECT_EQ(Read(file), StringToUtf8(u"[Login]\nLastUser=Петров\nPath%U=C:\\Base\\db.mdb;x=%1 \"q\"\n\n"
                                     u"[Grid Columns]\nWidth=-15\nVisible=1\n"));
  // A second object has to parse the file again, so these checks cover reading and not values
  // remembered from the writes.
  TMemIniFile ini(file);
  EXPECT_EQ(ini.ReadString(u"LOGIN", u"path%u", u""), u"C:\\Base\\db.mdb;x=%1 \"q\"");
  EXPECT_EQ(ini.ReadInteger(u"grid columns", u"WIDTH", 0), -15);
  EXPECT_TRUE(ini.ReadBool(u"Grid Columns", u"Visible", false));
  EXPECT_EQ(ini.ReadString(u"Login", u"Missing", u"dflt"), u"dflt");
  EXPECT_TRUE(ini.SectionExists(u"grid columns"));
  EXPECT_TRUE(ini.ValueExists(u"Login", u"LASTUSER"));
  EXPECT_FALSE(ini.ValueExists(u"Login", u"Other"));
}

TEST_F(IniFileTest, ConfigParserReadsWhatWeWrite) {
  String file = Path("shared.ini");
  {
    TIniFile ini(file);
    ini.WriteString(u"Подключение", u"Сервер", u"db.local");
    ini.WriteString(u"Подключение", u"Password", u"p%ss=w;rd#1");
    ini.WriteString(u"Paths", u"Reports", u"/srv/reports/%USER%");
    ini.WriteString(u"Paths", u"Empty", u"");
  }
  // By default configparser expands % in values and lowercases keys. Turning off interpolation and
  // setting optionxform to str lets p%ss=w;rd#1 and Password come through as written. The line is
  // split at its first equals sign, so the later one stays in the value.
  std::string script =
      "/usr/bin/python3 -c \""
      "import configparser,sys\n"
      "c = configparser.ConfigParser(interpolation=None)\n"
      "c.optionxform = str\n"
      "c.read(sys.argv[1], encoding='utf-8')\n"
      "for s in c.sections():\n"
      "    for k, v in c.items(s):\n"
      "        print(s + '|' + k + '|' + v)\n"
      "\" '" +
      StringToUtf8(file) + "'";
  FILE* pipe = popen(script.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  // pclose returns the exit status of the shell, so a Python exception or a missing interpreter
  // fails here, with the output collected so far in the message.
  ASSERT_EQ(pclose(pipe), 0) << out;
  EXPECT_EQ(out, StringToUtf8(u"Подключение|Сервер|db.local\nПодключение|Password|p%ss=w;rd#1\n"
                              u"Paths|Reports|/srv/reports/%USER%\nPaths|Empty|\n"));
}

TEST_F(IniFileTest, SectionsKeysAndErasing) {
  String file = Path("sections.ini");
  // Hand-written input with loose spacing: " x = 1 " must be read as key x with value 1, while the
  // two comment lines are neither keys nor values.
  std::ofstream(StringToUtf8(file)) << "; kept comment\n[A]\n x = 1 \n; inside\ny=2\n[B]\nz=3\n";
  TMemIniFile ini(file);
  TStringList keys, sections, values;
  ini.ReadSection(u"a", &keys);
  EXPECT_EQ(keys.ToStringArray(), (std::vector<String>{u"x", u"y"}));
  ini.ReadSections(&sections);
  EXPECT_EQ(sections.ToStringArray(), (std::vector<String>{u"A", u"B"}));
  ini.ReadSectionValues(u"A", &values);
  EXPECT_EQ(values.ToStringArray(), (std::vector<String>{u"x=1", u"y=2"}));
  ini.DeleteKey(u"A", u"X");
  ini.EraseSection(u"b");
  // The deletions change the copy in memory, and UpdateFile writes it out. Key x and the whole of
  // section B are gone from the result, but both comments stay where they were.
  ini.UpdateFile();
  EXPECT_EQ(Read(file), "; kept comment\n[A]\n; inside\ny=2\n");
}

TEST_F(IniFileTest, TextThatIniCannotHoldIsRefused) {
  TMemIniFile ini(Path("bad.ini"));
  // Each refused text would read back as something else: a line break would start a new line, an
  // equals sign in a key would move the split, a key starting with [ would look like a section
  // header, and ] would end the section name early.
  EXPECT_THROW(ini.WriteString(u"S", u"Key", u"two\r\nlines"), EIniFileException);
  EXPECT_THROW(ini.WriteString(u"S", u"a=b", u"v"), EIniFileException);
  EXPECT_THROW(ini.WriteString(u"S", u"[x", u"v"), EIniFileException);
  EXPECT_THROW(ini.WriteString(u"S]", u"k", u"v"), EIniFileException);
  // The refused writes must leave nothing behind, not even an empty section S.
  EXPECT_FALSE(ini.SectionExists(u"S"));
  // No folder can be made under /proc, so saving must fail. WriteString still succeeds because it
  // works in memory; the error comes from UpdateFile.
  TMemIniFile unwritable(u"/proc/kiv-nope/settings.ini");
  unwritable.WriteString(u"S", u"k", u"v");
  EXPECT_THROW(unwritable.UpdateFile(), EIniFileException);
}

TEST_F(IniFileTest, NumbersAndDatesFallBackToTheDefault) {
  TMemIniFile ini(Path("n.ini"));
  // Hexadecimal text is accepted as a number: 0x1F is 1 * 16 + 15 = 31.
  ini.WriteString(u"N", u"hex", u"0x1F");
  // A number followed by letters is not read as 12; the integer, float and date readers all give
  // back the caller's default for it.
  ini.WriteString(u"N", u"junk", u"12abc");
  ini.WriteFloat(u"N", u"f", 2.5);
  EXPECT_EQ(ini.ReadInteger(u"N", u"hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger(u"N", u"junk", 7), 7);
  // The float is stored with a decimal comma, and ReadFloat has to accept that same form on the
  // next line.
  EXPECT_EQ(ini.ReadString(u"N", u"f", u""), u"2,5");
  EXPECT_DOUBLE_EQ(ini.ReadFloat(u"N", u"f", 0), 2.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat(u"N", u"junk", 1.5), 1.5);
  ini.WriteDate(u"N", u"d", 45000);
  EXPECT_EQ(ini.ReadDate(u"N", u"d", 0), 45000);
  EXPECT_EQ(ini.ReadDate(u"N", u"junk", 3), 3);
}

TEST_F(IniFileTest, OneBadByteDoesNotTurnAUtf8FileIntoWindows1251) {
  // The text has no final line break, so bytes appended to it land inside the last value and leave
  // the section name and the width untouched.
  const std::string utf8 = StringToUtf8(u"[Сетка Заказы]\nШирина=120\nКомментарий=абв");
  const std::string cp1251 =
      "[\xD1\xE5\xF2\xEA\xE0 \xC7\xE0\xEA\xE0\xE7\xFB]\n\xD8\xE8\xF0\xE8\xED\xE0=120\n";
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Every case holds bytes that are not valid UTF-8, so validity alone cannot pick the encoding.
  // The first three are UTF-8 but for one byte and must be decoded as such. In the second, cutting
  // two bytes removes the whole last Cyrillic letter, and 0x80 is then a continuation byte with
  // nothing before it.
  const Case cases[] = {
      {"BOM, one stray byte", "\xEF\xBB\xBF" + utf8 + "\xFF\n"},
      {"BOM, stray byte inside a value", "\xEF\xBB\xBF" + utf8.substr(0, utf8.size() - 2) + "\x80\n"},
      {"no BOM, one stray byte", utf8 + "\xC0\n"},
      {"older windows-1251 file", cp1251},
  };
  for (const Case& c : cases) {
    const String file = Path("enc.ini");
    {
      // The same path is used for every case, so the old content is truncated, and the scope
      // closes the stream before the file is read.
      std::ofstream out(StringToUtf8(file), std::ios::binary | std::ios::trunc);
      out << c.bytes;
    }
    TMemIniFile ini(file);
    EXPECT_TRUE(ini.SectionExists(u"сетка заказы")) << c.what;
    EXPECT_EQ(ini.ReadInteger(u"Сетка Заказы", u"ширина", 0), 120) << c.what;
  }
}

using RegistryTest = ConfigHome;

TEST_F(RegistryTest, KeysAreSectionsOfOneFilePerRoot) {
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    // With false as the second argument a missing key is not created, so the first attempt must
    // fail; the next call passes true and makes it.
    EXPECT_FALSE(reg.OpenKey(u"Software\\KIV\\Settings", false));
    ASSERT_TRUE(reg.OpenKey(u"\\Software\\KIV\\Settings", true));
    // An empty value name means the key's default value, which appears in the file as (Default).
    reg.WriteString(u"", u"default value");
    reg.WriteInteger(u"Top", 120);
    reg.WriteBool(u"Maximized", true);
    EXPECT_EQ(reg.GetCurrentPath(), u"Software\\KIV\\Settings");
  }
  std::string text = Read(Path("kiv-erp/registry/HKEY_CURRENT_USER.ini"));
  EXPECT_EQ(text, "[Software\\KIV\\Settings]\n(Default)=default value\nTop=120\nMaximized=1\n");

  // No root is chosen here, yet the values are found, so a new TRegistry starts at
  // HKEY_CURRENT_USER.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"Software\\KIV\\Settings"));
  EXPECT_EQ(reg.ReadString(u""), u"default value");
  EXPECT_EQ(reg.ReadInteger(u"top"), 120);
  EXPECT_TRUE(reg.ReadBool(u"Maximized"));
  // A missing string reads as empty, but a missing integer raises an exception, so callers of
  // ReadInteger need the value to exist.
  EXPECT_EQ(reg.ReadString(u"Missing"), u"");
  try {
    reg.ReadInteger(u"Missing");
    FAIL();
  } catch (const ERegistryException& e) {
    EXPECT_EQ(StringToUtf8(e.Message()), "Invalid data type for 'Missing'");
  }
  // The key was opened with OpenKeyReadOnly, so a write through this object must be refused.
  EXPECT_THROW(reg.WriteString(u"x", u"y"), ERegistryException);

  TRegistry writer;
  // The file has no section for Software\KIV itself. The key can be opened because a deeper
  // section, Software\KIV\Settings, implies it, and the names below are then relative to it.
  writer.OpenKey(u"\\Software\\KIV", false);
  EXPECT_TRUE(writer.KeyExists(u"Settings"));
  TStringList names;
  writer.GetKeyNames(&names);
  EXPECT_EQ(names.ToStringArray(), (std::vector<String>{u"Settings"}));
  // Closing the key returns to the root, so that Software on the next line is looked up there and
  // not under Software\KIV. Deleting it takes the nested Settings key along.
  writer.CloseKey();
  EXPECT_TRUE(writer.DeleteKey(u"Software"));
  EXPECT_FALSE(writer.KeyExists(u"Software\\KIV\\Settings"));
}

TEST_F(RegistryTest, RegIniFileUsesSubkeysAsSections) {
  {
    TRegIniFile ini(u"Software\\KIV\\Grid");
    ini.WriteString(u"Columns", u"Order", u"3,1,2");
    ini.WriteInteger(u"Columns", u"Count", 3);
  }
  TRegIniFile ini(u"Software\\KIV\\Grid");
  EXPECT_EQ(ini.ReadString(u"columns", u"order", u""), u"3,1,2");
  EXPECT_EQ(ini.ReadInteger(u"Columns", u"Count", 0), 3);
  EXPECT_EQ(ini.ReadString(u"Nowhere", u"x", u"d"), u"d");
  // Each read goes into a subkey of the opened key, and the current path must be back at Grid
  // afterwards, or the next section name would be looked up in the wrong place.
  EXPECT_EQ(ini.GetCurrentPath(), u"Software\\KIV\\Grid");
  TStringList sections;
  ini.ReadSections(&sections);
  EXPECT_EQ(sections.ToStringArray(), (std::vector<String>{u"Columns"}));
}

using SpecialFoldersTest = ConfigHome;

TEST_F(SpecialFoldersTest, AppDataIsUnderTheConfigFolderAndMadeOnDemand) {
  String appData = GetSpecialFolderPath(CSIDL_APPDATA);
  EXPECT_EQ(appData, Utf8ToString(dir_) + u"/kiv-erp");
  EXPECT_TRUE(DirectoryExists(appData));
  unsetenv("XDG_CONFIG_HOME");
  // Without the variable the path falls back to .config in the real home folder, and false keeps
  // the call from creating anything there.
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA, false),
            Utf8ToString(std::getenv("HOME")) + u"/.config/kiv-erp");
  setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
}

TEST_F(SpecialFoldersTest, FindFirstMatchesMasksWithoutCase) {
  for (const char* name : {"Lang.RUS.dfm", "lang.enu.DFM", "readme.txt", ".hidden.dfm"})
    std::ofstream(dir_ + "/" + name) << "x";
  ASSERT_EQ(mkdir((dir_ + "/sub.dfm").c_str(), 0755), 0);
  // Collects names until a nonzero result ends the search, then releases the search record. The
  // names are sorted because a folder's listing order is not fixed; by character code the dot
  // comes first, then capitals, then small letters.
  auto find = [&](const char* mask, int attr) {
    std::vector<String> names;
    TSearchRec rec;
    for (int r = FindFirst(Utf8ToString(dir_ + "/" + mask), attr, rec); r == 0; r = FindNext(rec))
      names.push_back(rec.Name);
    FindClose(rec);
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(find("lang.???.dfm", faAnyFile & ~faDirectory & ~faHidden),
            (std::vector<String>{u"Lang.RUS.dfm", u"lang.enu.DFM"}));
  // Attributes add to the ordinary files and do not filter them: 0 gives just the two plain files,
  // while faDirectory and faHidden bring in sub.dfm and the dot file as well.
  EXPECT_EQ(find("*.dfm", 0), (std::vector<String>{u"Lang.RUS.dfm", u"lang.enu.DFM"}));
  EXPECT_EQ(find("*.dfm", faDirectory | faHidden),
            (std::vector<String>{u".hidden.dfm", u"Lang.RUS.dfm", u"lang.enu.DFM", u"sub.dfm"}));
  EXPECT_EQ(find("*.xls", faAnyFile), std::vector<String>{});
  TSearchRec rec;
  // A folder that does not exist gives a nonzero result, not an exception.
  EXPECT_NE(FindFirst(u"/nonexistent-kiv/*.*", faAnyFile, rec), 0);
  EXPECT_TRUE(MatchesMask(u"Отчёт.XLS", u"отчёт.*"));
  // Each ? stands for one character and the mask must cover the whole name, so the extra x at the
  // end finds nothing to match.
  EXPECT_FALSE(MatchesMask(u"a.txt", u"?.txtx"));
}

TEST(SystemTest, CommandLineTempFilesAndGuids) {
  char a0[] = "/opt/kiv/kiv-erp", a1[] = "-debug", a2[] = "база";
  char* argv[] = {a0, a1, a2};
  SetCommandLine(3, argv);
  // The program name is not counted: three entries give 2, and the valid indexes run from 0 to 2.
  // Index 3 gives an empty string.
  EXPECT_EQ(ParamCount(), 2);
  EXPECT_EQ(ParamStr(2), u"база");
  EXPECT_EQ(ParamStr(3), u"");
  EXPECT_FALSE(ParamStr(0).empty());

  // The call also creates the file, as the FileExists check shows, so both files have to be
  // deleted below.
  String t1 = GetTempFileName(GetTempPath(), u"kiv");
  String t2 = GetTempFileName(GetTempPath(), u"kiv");
  EXPECT_NE(t1, t2);
  EXPECT_TRUE(FileExists(t1));
  EXPECT_TRUE(EndsStr(u".tmp", t1));
  DeleteFile(t1);
  DeleteFile(t2);

  TGUID g1, g2;
  CreateGUID(g1);
  CreateGUID(g2);
  String s = GUIDToString(g1);
  // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
  EXPECT_EQ(s.size(), 38u);
  EXPECT_EQ(s[0], u'{');
  // Index 15 opens the third group: brace 0, eight digits 1 to 8, hyphen 9, four digits 10 to 13,
  // hyphen 14. That digit is the GUID version, and 4 means random.
  EXPECT_EQ(s[15], u'4');
  EXPECT_FALSE(IsEqualGUID(g1, g2));
  EXPECT_TRUE(StringToGUID(s) == g1);
  EXPECT_TRUE(StringToGUID(u"{00000000-0000-0000-C000-000000000046}").D4[0] == 0xC0);
  EXPECT_THROW(StringToGUID(u"{0000-bad}"), EConvertError);
}
}  // namespace
