#pragma once

#include <algorithm>
#include <functional>
#include <string>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Utf.h"

// Runs an action and answers the message of the exception it raised: what the user would be told.
inline std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return StringToUtf8(e.Message());
  }
  return "(no exception)";
}

// Whether text is plain words for a user alone: one line, none of the server's or the driver's text
// (which is Latin).
inline bool PlainRussian(const String& text) {
  return !text.empty() && text.find(u'\n') == String::npos &&
         std::none_of(text.begin(), text.end(),
                      [](Char c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); });
}
