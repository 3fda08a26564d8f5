// How every edit form's save and every delete of the accounting meets another user: what the user saw
// travels with the form or the delete, the writing transaction locks the row (its parents first, its
// children after it), compares, and refuses in Russian when the row changed or vanished meanwhile; the
// list is then read again. The edit forms' boxes take no more characters than their columns hold.
#pragma once

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "app/DbAccess.h"
#include "platform/ado/ADODB.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Variant.h"

class TCustomForm;
class TDataSet;
struct TWrite;
class TEdit;
class EADOError;

// The row a save or a delete was about is no longer the row the user saw; the message is for the user.
KIV_DECLARE_EXCEPTION(ERowChanged, Exception);

// What the user reads when the row changed or vanished under a save or a delete.
extern const Char* const kRowChangedText;

// A column of the table as a list shows it: Field is the list's field, the column's own name when null.
struct TSeenColumn {
  const Char* Column;
  const Char* Field = nullptr;
};

// What the user saw of one row of a table: its id and the values the list showed of the columns a
// screen writes or shows.
class TSeenRow {
 public:
  TSeenRow() = default;
  // The list's current row (its id in idField). An empty or closed list gives no row (Id 0).
  static TSeenRow Of(TDataSet* list, const String& table, std::initializer_list<TSeenColumn> columns,
                     const Char* idField = u"id");
  static TSeenRow Of(TDataSet* list, const String& table, const std::vector<TSeenColumn>& columns,
                     const Char* idField = u"id");
  // A row known by its id alone: locked, and refused only when it is gone.
  static TSeenRow ById(const String& table, Integer id);
  Integer Id() const { return id_; }
  const String& Table() const { return table_; }
  // What the list showed of column (Null when it was not among those seen): for a write whose owner's
  // function compares the row itself.
  Variant Value(const String& column) const;
  // Inside the writing transaction: locks the row (FOR UPDATE) and raises ERowChanged when it is gone or
  // holds another value in a column seen. With right (a write of the table of who does what), the lock
  // is taken through the owner for that write's groups.
  void LockUnchanged(TADOConnection* db, const String& right = String()) const;
  // Whether the row is still there as seen, read without a lock: for a write whose runner has locked it
  // already and that leaves a changed row out instead of refusing the whole write.
  bool Unchanged(TADOConnection* db) const;

 private:
  bool Compare(TADOConnection* db, bool lock) const;
  String table_;
  Integer id_ = 0;
  std::vector<std::pair<String, Variant>> values_;
};

// Inside the writing transaction (the runner's parents): keeps the row id of table from vanishing until
// the commit (FOR KEY SHARE, as the owner: a login's rights on the parent's table do not decide it), or
// with forUpdate locks it FOR UPDATE for a write that changes it. Answers whether the row is there. With
// right, a lock FOR UPDATE is taken through the owner for that write's groups (TSeenRow::LockUnchanged).
bool TryLockRow(TADOConnection* db, const String& table, Integer id, bool forUpdate,
                const String& right = String());
// A row a write hangs under: it must still be there at the commit. ForUpdate when the write changes it
// too (a counter of the parent), else it is only kept from going (FOR KEY SHARE). MayBeGone when the
// write's statements say themselves what a row gone meanwhile means: it is locked when it is there.
struct TParentLock {
  String Table;
  Integer Id = 0;  // 0 is none
  bool ForUpdate = false;
  bool MayBeGone = false;
  // With ForUpdate, for a write that changes only columns no key names (an item's cost price, the one such
  // parent, which no login updates: held through the owner, kiv_lock_cost_price): locked FOR NO KEY
  // UPDATE, as its update takes it, so that rows naming it may still be written meanwhile.
  bool NoKey = false;
  // The write in the table of who does what through which this parent is locked FOR UPDATE as the
  // owner, in a write whose other rows the login locks itself; empty: the write's own.
  String Right{};
};
// Inside the writing transaction: runs sql, a query with :id (bound to id) that locks a row's children
// FOR UPDATE in a fixed order, after their parent.
void LockChildren(TADOConnection* db, const String& sql, Integer id);
// Runs an UPDATE or DELETE of the row the user saw: raises ERowChanged when it touched no row, so that
// nothing is reported as written that was not.
void RunOnRow(TADOCommand* command, const String& sql, TBoundValues values);

// What the database's refusal of a write means in plain Russian: a reference to the row (naming what
// still refers to it), a rule of the data, without the server's text. Empty for a failure
// that is no refusal (a lost link, an error in a statement).
String DatabaseRefusalText(const EADOError& error, bool deleting);

// The delete of one list row after its question, through the write runner (app/WriteRunner.h).
struct TRowDelete {
  TDataSet* List = nullptr;          // read again afterwards, back on its record
  std::vector<Integer> Items;        // items whose stock the delete changes, locked first
  std::vector<TParentLock> Parents;  // the rows the row hangs under, locked before it
  // Items and parents known only by reading, read in the delete's transaction (on a retry too) and locked
  // with the others.
  std::function<std::vector<Integer>()> ItemsRead;
  std::function<std::vector<TParentLock>()> ParentsRead;
  TSeenRow Row;     // the row chosen, locked and compared after the question
  String Question;  // asked under "Удаление"
  // Why the row may not go, "" when it may; asked before the question and again after it, under the
  // row's lock, after Lock (the children) so that a change another user made meanwhile is seen.
  std::function<String()> Refusal;
  std::function<void()> Lock;    // locks the row's children; may be empty
  std::function<void()> Remove;  // the deleting statements; the row's own through RunOnRow
  // The write's name in the table of who does what, for a login that deletes through an owner's function
  // a row it may not update itself: the row and its parents are then locked through the owner.
  String Right;
};
// Runs the delete: nothing on an empty list or when the user says No. Answers whether it deleted.
bool DeleteGuarded(TADOConnection* db, const TRowDelete& d);

// The guard of an edit screen that writes rows of one table.
class TEditGuard {
 public:
  // In FormCreate: the screen edits rows of table (schema.table) shown by list, whose current row it is
  // opened on unless adding() answers true; columns are those of the row the screen shows or writes.
  // Each time the form is shown the boxes' limits are set and the list's row is taken as seen.
  void Attach(TCustomForm* form, const String& table, TDataSet* list,
              std::initializer_list<TSeenColumn> columns, std::function<bool()> adding);
  // As above for a list that belongs to a form created later: list() names it when the form is shown.
  void Attach(TCustomForm* form, const String& table, std::function<TDataSet*()> list,
              std::initializer_list<TSeenColumn> columns, std::function<bool()> adding);
  // In FormCreate: box is written to column of the table; it takes at most the column's size.
  void Limit(TEdit* box, const String& column);
  // Reads the limits and takes the list's row: what being shown does.
  void Read();
  // The row the screen was opened on; 0 when it adds one.
  Integer RowId() const { return seen_.Id(); }
  // After a save refused: whether the form keeps what was typed, as for a new row (adding), rather than
  // closing on the list as another user left it. A write the login may not make changed nothing there.
  bool KeepsTyped(bool adding) const { return adding || forbidden_; }
  TDataSet* List() const { return list_ ? list_() : nullptr; }
  // The save through the write runner: the parents (table, id; an id of 0 is none) are locked and must
  // still be there, the row is locked and compared with what the list showed, then write runs (its
  // UPDATE through RunOnRow). A refusal is shown, the list read again, and false answered.
  bool Save(TADOConnection* db, std::initializer_list<std::pair<String, Integer>> parents,
            const std::function<void()>& write) const;
  // As above for a save that changes stock or a parent's counters: items and parents named in full.
  bool Save(TADOConnection* db, std::vector<Integer> items, std::vector<TParentLock> parents,
            const std::function<void()>& write) const;
  // The save of a form that adds a row (insert names it through RETURNING id) or writes the one it was
  // opened on (update, through RunOnRow on command): the row's id, or 0 when the save was refused.
  // The save through an owner's function that locks the row and its parents and compares it itself: write
  // passes it the row as the list showed it; nothing is locked here.
  bool SaveThrough(TADOConnection* db, const std::function<void(const TSeenRow& seen)>& write) const;
  Integer SaveRow(TADOConnection* db, TADOCommand* command,
                  std::initializer_list<std::pair<String, Integer>> parents, bool adding,
                  const String& insert, const String& update, const TBoundValues& values) const;
  // The write's name in the table of who does what, for a screen whose rows are written by an owner's
  // functions the login calls (update is then a call, which refuses what it does not write): the row is
  // locked through the owner. Empty: the login writes and locks the row itself.
  String Right;

 private:
  String table_;
  std::function<TDataSet*()> list_;
  std::vector<TSeenColumn> columns_;
  std::function<bool()> adding_;
  std::vector<std::pair<TEdit*, String>> boxes_;
  TSeenRow seen_;
  bool Run(TADOConnection* db, const TWrite& write) const;
  mutable bool forbidden_ = false;  // the last save was a write the login may not make
  bool limited_ = false;
};
