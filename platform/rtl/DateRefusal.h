// The refusal of a typed date or time that is no day or hour of the calendar (31.02, 24:00), in the
// user's language: every date box and cell of the program says it alike.
#pragma once

#include "platform/rtl/Types.h"

// kind is 'd' for a date, 't' for a time, anything else for both.
inline String NoSuchDateTimeMessage(const String& text, Char kind) {
  switch (kind) {
    case u'd':
      return u"Неверная дата «" + text +
             u"»: такого дня нет в календаре или дата записана не так (нужно ДД.ММ.ГГГГ).";
    case u't':
      return u"Неверное время «" + text +
             u"»: часы бывают от 0 до 23, минуты и секунды от 0 до 59 (нужно ЧЧ:ММ).";
    default:
      return u"Неверные дата и время «" + text +
             u"»: такого дня или часа нет или они записаны не так (нужно ДД.ММ.ГГГГ ЧЧ:ММ).";
  }
}
