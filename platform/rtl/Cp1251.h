// Windows-1251 text decoded in place, for readers that go through many values.
#pragma once

#include <string_view>

#include "platform/rtl/Types.h"

// Decodes into out, which has room for bytes.size() characters, without allocating; false at a byte
// with no character (out then holds a part).
bool DecodeCp1251(std::string_view bytes, Char* out);
