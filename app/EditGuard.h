// What a reference edit screen does so that what it writes stays sound: its boxes take no more
// characters than the columns they are written to hold, and its save never overwrites unseen a row
// that another user changed after the screen had read it.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/ado/ADODB.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Types.h"

class TCustomForm;
class TEdit;

// The row an edit screen was changing is no longer the row it read; the message is for the user.
KIV_DECLARE_EXCEPTION(ERowChanged, Exception);

class TEditGuard {
 public:
  // In FormCreate: the screen edits rows of table (schema.table); editedRow answers the id of the row
  // the screen has been opened to change, 0 when it adds one. Each time the form is shown the boxes'
  // limits are set and the row is read as it is then.
  void Attach(TCustomForm* form, const String& table, std::function<Integer()> editedRow);
  // In FormCreate: box is written to column of the table; it takes at most the column's size.
  void Limit(TEdit* box, const String& column);
  // Reads the limits and the row now: what being shown does.
  void Read();
  // Inside the save's transaction, before the row is written: locks the row and raises ERowChanged
  // when another user changed or deleted it since Read.
  void CheckUnchanged(TADOConnection* db) const;
  // The row read when the form was shown; 0 when it adds one.
  Integer RowId() const { return rowId_; }

 private:
  String table_;
  std::function<Integer()> editedRow_;
  std::vector<std::pair<TEdit*, String>> boxes_;
  Integer rowId_ = 0;
  String asRead_;
  bool limited_ = false;
};

// Runs write (the update of the row) in one transaction after guard's check; a changed row is told to
// the user in Russian and nothing is written. Answers whether the row was written.
bool WriteGuarded(const TEditGuard& guard, TADOConnection* db, const std::function<void()>& write);
