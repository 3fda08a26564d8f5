// Test support for the shift dialog's saves: the journal on a day of the test's own month, the data module
// as a login with its rights in the journal, a line of shelves reserved at once and released, and a
// record saved through "Добавить" of the journal.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/DateUtils.h"
#include "tests/app/AtOnceFixture.h"

class ShiftDialogTest : public AtOnceTest {
 protected:
  static constexpr int kShelf = 13;  // shelves П-1000: blank 10, paint 5
  const TDateTime day_ = EncodeDate(kOwnYear, kOwnMonth, 15);

  void Journal();
  // The data module as login, with its rights in the journal as "Вход" sets them.
  void As(const std::string& login);
  // A new line of pieces shelves of request 5 in RAL 7035, reserved at once by the production side's double
  // click and released.
  std::string NewLine(int pieces);
  // "Добавить" of the journal: worker 10 made quantity (piecework, no hours) at the line's next step; the
  // brigade's members are listed and the record split with "Сохранить", else "Выход". Answers the record's
  // id; a box shown fails the test.
  // inBrigadePhase runs once the record is inserted, before its brigade is listed.
  int Save(const std::string& line, const String& quantity, const std::vector<int>& members,
           const std::function<void()>& inBrigadePhase = {});
};
