// The forms compiled into the program: each is the binary stream of its text beside the unit, made at
// build time, so the program reads exactly what reading the text would give.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/AppResources.h"
#include "platform/classes/Streaming.h"
#include "platform/rtl/Utf.h"
#include "production/ProductionResources.h"
#include "stock/StockResources.h"
#include "tests/SourceDir.h"

namespace {

TBytes Bytes(TStream& stream) {
  stream.SetPosition(0);
  return stream.ReadAllBytes();
}

TEST(ProgramFormResources, EveryFormIsItsTextConvertedAtBuildTime) {
  InitializeAppResources();
  InitializeProductionResources();
  InitializeStockResources();
  const std::regex rootClass(R"(^\s*object\s+\w+\s*:\s*(\w+))", std::regex::icase);
  int compared = 0;
  for (const char* folder : {"app", "production", "stock"}) {
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(KivSourceDir()) + "/" + folder)) {
      if (entry.path().extension() != ".form") continue;
      std::ifstream file(entry.path(), std::ios::binary);
      std::stringstream text;
      text << file.rdbuf();
      const std::string source = text.str();
      std::smatch match;
      ASSERT_TRUE(std::regex_search(source, match, rootClass)) << entry.path();
      SCOPED_TRACE(entry.path().string());
      TMemoryStream textStream, expected;
      textStream.WriteBuffer(source.data(), static_cast<Integer>(source.size()));
      textStream.SetPosition(0);
      ObjectTextToBinary(&textStream, &expected);
      TResourceStream resource(Utf8ToString(match[1].str()));
      EXPECT_EQ(TestStreamFormat(&resource), sofBinary);
      EXPECT_EQ(Bytes(resource), Bytes(expected));
      ++compared;
    }
  }
  // The screens of the three folders: a wrong folder or pattern would compare nothing.
  EXPECT_GE(compared, 70);
}

}  // namespace
