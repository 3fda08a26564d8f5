// The one way a write of the accounting reaches the database: what it touches is locked in one order,
// checked again, written in one transaction, retried once after a deadlock, and every failure told in
// one Russian message with its kind.
//
// The lock order, the one every write takes (so that two writes over the same rows wait for each other
// and never deadlock):
//   1. the items' stock (an advisory lock per item, ascending), then their stock rows by id;
//   2. the parents: the rows a write hangs under or counts into, from the top down: a request before
//      its lines and its product's shipment counter, an order or a person before what names them; table
//      by table in the order the write names them, each table's rows by id;
//   3. the rows the user saw, compared with what the list showed;
//   4. their children (a request's counters before its lines, a line's records, a record's brigade).
// What a write will lock is declared here, not taken inside its statements. A row a statement inserts
// locks the rows it names (a key's check takes the parent FOR KEY SHARE): the write declares them among
// its parents, a request before the line it writes under. A delete that cascades locks its children
// itself, in step 4's order, before the statement deletes them. A set known only by reading (ItemsRead,
// StockRead, ParentsRead) is read inside the transaction, on the retry too, so that a row added
// meanwhile is locked with the others. The database keeps the same order: its triggers take nothing
// before the items' locks (a shift record's write-off fires before its 24-hour rule, which takes the
// timesheet month's lock), and its functions take the item's lock, then the item's rows by id, then the
// issue or shipment line they hold for, as a write declares them. An item's own row (its cost price) is
// a parent locked FOR NO KEY UPDATE (TParentLock::NoKey), as its update takes it.
#pragma once

#include <functional>
#include <vector>

#include "app/EditGuard.h"
#include "platform/ado/ADODB.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Types.h"

class TDataSet;

// What a refusal is about: a rule of the data or what the user typed (a form keeps it to be put right),
// a row another user changed or deleted meanwhile, or a write the login may not make. The screen reads
// its list again after every kind; a lost link is no refusal: the driver's error passes RunWrite, the
// connection takes itself as lost, and the screen's side (RunShown) tells it in the same box.
enum class TRefusalKind { Rule, Changed, Forbidden };

// A write refused; the message is for the user: Russian sentences alone. The server's text, when the
// database refused, travels beside it for the box's "Подробности" only.
class EWriteRefusal : public Exception {
 public:
  explicit EWriteRefusal(const String& message = String(), TRefusalKind kind = TRefusalKind::Rule,
                         const String& serverText = String())
      : Exception(message), kind_(kind), serverText_(serverText) {}
  TRefusalKind Kind() const { return kind_; }
  const String& ServerText() const { return serverText_; }

 private:
  TRefusalKind kind_;
  String serverText_;
};
// A write the login has no right to (kind Forbidden): told as every refusal is, with nothing written; a
// loop over rows stops at it, the others being the same write.
class EWriteForbidden : public EWriteRefusal {
 public:
  explicit EWriteForbidden(const String& message = String(), const String& serverText = String())
      : EWriteRefusal(message, TRefusalKind::Forbidden, serverText) {}
};

// Stock rows a write changes or draws on: Item's rows in Warehouse (every warehouse when 0).
struct TStockLock {
  Integer Item = 0;
  Integer Warehouse = 0;
};

// What one write touches, in the order it is locked. Rows of one table are locked by id ascending,
// whatever order a write names them in, so two writes over the same rows wait for each other, never
// deadlock; the statements then only read, compare and write.
struct TWrite {
  std::vector<Integer> Items{};  // the items whose stock it changes (their stock locks, ascending)
  // Items known only by reading (the materials a record uses): read at the start of the transaction,
  // on a retry too, before any lock, and locked with Items.
  std::function<std::vector<Integer>()> ItemsRead{};
  std::vector<TStockLock> Stock{};  // their rows (the items' locks taken with Items), after every item
  // Stock known only by reading (an item's rows in the warehouses a line drew from): read at the start
  // of the transaction, before any lock, and locked with Stock.
  std::function<std::vector<TStockLock>()> StockRead{};
  std::vector<TParentLock> Parents{};  // tables in the order given, each table's rows by id
  // Parents known only by reading (the open request a line joins): read after the stock locks, before
  // the rest, and locked with Parents; the statements check again under the locks what chose them.
  std::function<std::vector<TParentLock>()> ParentsRead{};
  TSeenRow Row{};                      // locked and compared with what the user saw; none when Id is 0
  std::vector<TSeenRow> Rows{};        // more rows seen, locked with Row: tables as given, ids ascending
  std::function<void()> Children{};    // locks the row's children in a fixed order; may be empty
  std::function<void()> Statements{};  // the checks under the locks and the writes
  // What a row seen that changed or went has become ("уже принята другим пользователем"), read under
  // its lock, said in the refusal in place of the plain "changed or deleted"; empty answer or none: that.
  std::function<String()> ChangedWhy{};
  // What was not done when a row seen changed or went ("заявка не создана"): said in the refusal.
  String Undone{};
  // The write's name in the database's table of who does what (public.kiv_write), for a write whose
  // login may not update a table whose rows it locks: the row and the parents locked FOR UPDATE are
  // then locked through the owner (kiv_lock_row), for the groups of that write only. Empty: locked by
  // the login itself.
  String Right{};
};

// Runs write in one transaction: the locks in their order, then Statements. A deadlock or a
// serialization failure is retried once. Every refusal raises EWriteRefusal (the operations' own
// refusals, which derive from it, pass as they are); a lost connection passes as the driver's error,
// which the connection takes as lost.
void RunWrite(TADOConnection* db, const TWrite& write, bool deleting = false);

// How many writes of this program met another transaction (a deadlock, a serialization failure) and were
// tried again: a write in the order above never needs it.
int WriteRetries();

// RunWrite, with reread called when the write is refused (whatever the kind) or its link is lost,
// before the failure goes on: the screen's lists are read again on every road a failed write takes. A
// failure of reread after a lost link is passed over, the loss going on.
void RunWriteRereading(TADOConnection* db, const TWrite& write, const std::function<void()>& reread,
                       bool deleting = false);

// The write of a delete (app/EditGuard.h) once its question is answered: its locks in their order, its
// refusal asked again under them (raised as EWriteRefusal), then its statements.
TWrite RowDeleteWrite(const TRowDelete& d);

// The screen's side of a write, the one way every failure of it reaches the user: work (which writes
// through the runner) is run; when it is refused, whatever the kind, forbidden included, or its link is
// lost, reread reads the screen's lists again and then one box under "Ошибка" tells it in Russian (lead,
// a screen's own first line, above it), the server's words behind "Подробности". Answers whether work
// went through; a refusal's kind goes to refused when given, for a screen that stays open on one kind
// and closes on another (a lost link leaves it as it was).
bool RunShown(const std::function<void()>& reread, const std::function<void()>& work,
              TRefusalKind* refused = nullptr, const String& lead = String());
// RunShown of one write, with list (when given) read again on its record and with its sort, or with
// reread.
bool RunWriteShown(TADOConnection* db, TDataSet* list, const TWrite& write, bool deleting = false,
                   TRefusalKind* refused = nullptr);
bool RunWriteShown(TADOConnection* db, const std::function<void()>& reread, const TWrite& write,
                   bool deleting = false, TRefusalKind* refused = nullptr, const String& lead = String());
// A check before any write that finds nothing to do or the list out of date, told the same way: the
// lists read again, then the box.
void ShowRefusal(const std::function<void()>& reread, const String& text);
void ShowRefusal(TDataSet* list, const String& text);

// The list read again, back on the record it stood on and with its sort; nothing when it is closed.
void ReloadList(TDataSet* list);

// The Russian message of a database failure of a write: the database's rules and references
// (DatabaseRefusalText), a refused right, a number too large, a conflict with another user; anything
// else as a write not made.
String WriteFailureText(const EADOError& error, bool deleting);

// What an operation over several rows tells when it could not do them all: "2 из 3 строк приняты;
// строка 7: уже принята другим пользователем"; over one row, its reason alone. done is the participle
// of what was done ("приняты").
class TRowsReport {
 public:
  void Done() { ++total_; }
  void Refused(const String& row, const String& why);
  // One row's write, in a transaction of its own: done, or refused with its reason. A forbidden write
  // stops the rows, the others being the same write: raised as it is while nothing was done, else
  // reported for its row, and the rows after it are not tried.
  void Row(const String& row, const std::function<void()>& write);
  bool AllDone() const { return refusals_.empty(); }
  bool NoneDone() const { return total_ == static_cast<int>(refusals_.size()); }
  String Text(const String& done) const;
  // The report raised as a refusal of kind (for RunShown) when a row was not done.
  void RaiseUnlessAllDone(const String& done, TRefusalKind kind = TRefusalKind::Changed) const;

 private:
  bool stopped_ = false;
  int total_ = 0;
  std::vector<String> refusals_;
  String lone_;
};
