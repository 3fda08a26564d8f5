// UTF-16 <-> UTF-8 conversion, including malformed input.
#include <gtest/gtest.h>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Utf.h"

TEST(Utf, RoundTripsCyrillicAndAstralCharacters) {
  // The emoji needs a surrogate pair in UTF-16 and four bytes in UTF-8, so both directions must
  // treat the pair as one code point.
  const String text = u"Вход Ёё \U0001F600 ok";
  EXPECT_EQ(Utf8ToString(StringToUtf8(text)), text);
  EXPECT_EQ(StringToUtf8(u"Ж"), "\xD0\x96");
}

// A whole malformed sequence gives one U+FFFD, not one per byte: the three bytes of the encoded
// surrogate collapse into a single character.
TEST(Utf, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    std::string bytes;
    String expected;
  } cases[] = {
      {"a\xFF"
       "b",
       u"a\uFFFDb"},
      {"\xD0", u"\uFFFD"},          // truncated sequence
      {"\xC0\xAF", u"\uFFFD"},      // overlong
      {"\xED\xA0\x80", u"\uFFFD"},  // encoded surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToString(c.bytes), c.expected);
    EXPECT_FALSE(IsValidUtf8(c.bytes));
  }
  // EF BF BD is U+FFFD in UTF-8, so a lone half is replaced and not encoded as it stands.
  EXPECT_EQ(StringToUtf8(String(1, Char(0xD800))), "\xEF\xBF\xBD");
  // An unpaired half does not swallow the character after it.
  EXPECT_EQ(StringToUtf8(String{Char(0xD800), u'a', Char(0xDC00)}),
            "\xEF\xBF\xBD"
            "a\xEF\xBF\xBD");
}

TEST(Utf, ExceptionCarriesItsMessageInBothForms) {
  try {
    throw EConvertError(u"'абв' is not a valid integer value");
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"'абв' is not a valid integer value");
    EXPECT_STREQ(e.what(), "'абв' is not a valid integer value");
  }
}
