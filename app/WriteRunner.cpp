// The one runner of the accounting's writes: locks in one order, one transaction, one retry after a
// deadlock, one Russian message for every refusal.
#include "app/WriteRunner.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "app/DbAccess.h"
#include "app/ListScreen.h"
#include "platform/ado/Odbc.h"
#include "platform/controls/Dialogs.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

// The states of a conflict with another transaction that a second try may get past. A wait cut short
// by lock_timeout is none: the other session has held the lock all that time, and a second try would
// only wait as long again.
bool Conflict(const EADOError& error) {
  const String state = error.SQLState();
  return state == u"40P01" || state == u"40001";
}

// A wait or a statement the server cut short, or a session it ended: the data layer's own sentence.
bool CutShort(const EADOError& error) {
  const String state = error.SQLState();
  return state == u"55P03" || state == u"57014" || state == u"25P03";
}

// Runs work in one transaction of db: committed when it returns, rolled back when it raises.
template <class F>
void InTransaction(TADOConnection* db, F&& work) {
  db->BeginTrans();
  bool committed = false;
  auto rollback = MakeScopeExit([&] {
    if (committed) return;
    // On a lost connection the server has dropped the transaction already; the rollback's own
    // failure must not replace the error that stopped work.
    try {
      db->RollbackTrans();
    } catch (const Exception&) {
    }
  });
  work();
  db->CommitTrans();
  committed = true;
}

// Entries grouped by table in the order their tables first come, each table's by id ascending: the one
// order two writes naming the same rows take them in.
template <class T, class TableOf, class IdOf>
std::vector<T> TableByTable(std::vector<T> rows, TableOf table, IdOf id) {
  std::vector<String> tables;
  for (const T& row : rows)
    if (std::find(tables.begin(), tables.end(), table(row)) == tables.end()) tables.push_back(table(row));
  std::stable_sort(rows.begin(), rows.end(), [&](const T& a, const T& b) {
    const auto ta = std::find(tables.begin(), tables.end(), table(a));
    const auto tb = std::find(tables.begin(), tables.end(), table(b));
    return ta != tb ? ta < tb : id(a) < id(b);
  });
  return rows;
}

bool LockParent(TADOConnection* db, const TParentLock& parent, const String& writeRight) {
  const String& right = parent.Right.empty() ? writeRight : parent.Right;
  if (!parent.NoKey || !parent.ForUpdate || !right.empty() || parent.Id == 0)
    return TryLockRow(db, parent.Table, parent.Id, parent.ForUpdate, right);
  // An item's cost price is written by the server's functions alone: its row is held through the owner.
  return QueryValue(db, u"select public.kiv_lock_cost_price(:id)::integer", {{u"id", parent.Id}})
             .AsInteger() != 0;
}

void LockInOrder(TADOConnection* db, const TWrite& write) {
  std::vector<TStockLock> stock = write.Stock;
  if (write.StockRead) {
    const std::vector<TStockLock> read = write.StockRead();
    stock.insert(stock.end(), read.begin(), read.end());
  }
  std::vector<Integer> items = write.Items;
  if (write.ItemsRead) {
    const std::vector<Integer> read = write.ItemsRead();
    items.insert(items.end(), read.begin(), read.end());
  }
  for (const TStockLock& s : stock) items.push_back(s.Item);
  items.erase(std::remove_if(items.begin(), items.end(), [](Integer item) { return item <= 0; }),
              items.end());
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
  std::vector<Integer> stockItems, warehouses;
  for (const TStockLock& s : stock)
    if (s.Item > 0) {
      stockItems.push_back(s.Item);
      warehouses.push_back(s.Warehouse);
    }
  // Every item's lock, ascending, before any of their rows; the rows by id. One statement, one trip.
  const String itemLocks =
      u"(select count(*) as n from (select public.kiv_lock_stock_item(i) from unnest((:items)::integer[]) i "
      u"order by i) l) a";
  // The rows through the owner, in the same order: no login may update a stock row itself.
  if (!stockItems.empty())
    QueryValue(db,
               u"select public.kiv_lock_stock_rows((:items)::integer[], (:ii)::integer[], (:w)::integer[])",
               {{u"items", IdArray(items)}, {u"ii", IdArray(stockItems)}, {u"w", IdArray(warehouses)}});
  else if (!items.empty())
    QueryValue(db, u"select a.n from " + itemLocks, {{u"items", IdArray(items)}});
  std::vector<TParentLock> parents = write.Parents;
  if (write.ParentsRead) {
    const std::vector<TParentLock> read = write.ParentsRead();
    parents.insert(parents.end(), read.begin(), read.end());
  }
  for (const TParentLock& parent : TableByTable(
           parents, [](const TParentLock& p) { return p.Table; }, [](const TParentLock& p) { return p.Id; }))
    if (!LockParent(db, parent, write.Right) && !parent.MayBeGone) throw ERowChanged(kRowChangedText);
  std::vector<TSeenRow> rows = write.Rows;
  if (write.Row.Id() != 0) rows.insert(rows.begin(), write.Row);
  for (const TSeenRow& row : TableByTable(
           rows, [](const TSeenRow& r) { return r.Table(); }, [](const TSeenRow& r) { return r.Id(); }))
    try {
      row.LockUnchanged(db, write.Right);
    } catch (const ERowChanged&) {
      // Still in the transaction, the row locked when it is there: what became of it is read as it is.
      const String why = write.ChangedWhy ? write.ChangedWhy() : String();
      if (why.empty()) throw;
      throw EWriteRefusal(why, TRefusalKind::Changed);
    }
  if (write.Children) write.Children();
}

}  // namespace

String WriteFailureText(const EADOError& error, bool deleting) {
  const String refusal = DatabaseRefusalText(error, deleting);
  if (!refusal.empty()) return refusal;
  // A wait or a statement cut short says itself that the action was not done.
  if (CutShort(error)) return error.Message();
  // The data layer's sentence for the state (a conflict, a refused right, a number too large, a
  // duplicate), and that the write left nothing behind.
  const String plain = error.PlainText();
  if (!plain.empty()) return plain + u" Ничего не записано.";
  return u"База данных не приняла изменения: ничего не записано.";
}

namespace {

std::atomic<int> retries{0};

}  // namespace

void RunWrite(TADOConnection* db, const TWrite& write, bool deleting) {
  for (int attempt = 0;; ++attempt) {
    try {
      InTransaction(db, [&] {
        LockInOrder(db, write);
        if (write.Statements) write.Statements();
      });
      return;
    } catch (const ERowChanged& changed) {
      if (write.Undone.empty()) throw EWriteRefusal(changed.Message(), TRefusalKind::Changed);
      throw EWriteRefusal(
          u"Запись изменена или удалена другим пользователем: " + write.Undone + u". Список обновлён.",
          TRefusalKind::Changed);
    } catch (const EADOError& error) {
      if (error.IsConnectionLost()) throw;
      // The other transaction has gone on; a second try meets the data as it left it.
      if (Conflict(error) && attempt == 0) {
        ++retries;
        continue;
      }
      if (error.SQLState() == u"42501")
        throw EWriteForbidden(WriteFailureText(error, deleting), error.ServerText());
      // An owner's function that compared with what the user saw: the row changed or went meanwhile.
      if (error.SQLState() == u"KV002")
        throw EWriteRefusal(WriteFailureText(error, deleting), TRefusalKind::Changed, error.ServerText());
      throw EWriteRefusal(WriteFailureText(error, deleting), TRefusalKind::Rule, error.ServerText());
    }
  }
}

int WriteRetries() { return retries; }

namespace {

// work, and reread once it failed for any of the refusals or a lost link, before the failure goes on.
// After a lost link the reread meets a new connection, or fails: its own failure must not replace the
// loss the user is told.
template <class F>
void Rereading(const std::function<void()>& reread, F&& work) {
  try {
    work();
  } catch (const EWriteRefusal&) {
    if (reread) reread();
    throw;
  } catch (const EADOError& error) {
    if (!error.IsConnectionLost() || !reread) throw;
    try {
      reread();
    } catch (const Exception&) {
    }
    throw;
  }
}

void Box(const String& lead, const String& text, const String& serverText) {
  // The user reads the program's sentence; the server's words wait behind "Подробности".
  ShowMessageBox(lead.empty() ? text : lead + u"\n" + text, u"Ошибка", MB_ICONSTOP,
                 serverText == text ? String() : serverText);
}

}  // namespace

void RunWriteRereading(TADOConnection* db, const TWrite& write, const std::function<void()>& reread,
                       bool deleting) {
  Rereading(reread, [&] { RunWrite(db, write, deleting); });
}

bool RunShown(const std::function<void()>& reread, const std::function<void()>& work, TRefusalKind* refused,
              const String& lead) {
  try {
    Rereading(reread, work);
    return true;
  } catch (const EWriteRefusal& refusal) {
    if (refused) *refused = refusal.Kind();
    Box(lead, refusal.Message(), refusal.ServerText());
    return false;
  } catch (const EADOError& error) {
    // Nothing of the write was kept; the connection's sentence says so, and the next try connects again.
    if (!error.IsConnectionLost()) throw;
    Box(lead, error.Message(), error.ServerText());
    return false;
  }
}

TWrite RowDeleteWrite(const TRowDelete& d) {
  TWrite write;
  write.Items = d.Items;
  write.ItemsRead = d.ItemsRead;
  write.Parents = d.Parents;
  write.ParentsRead = d.ParentsRead;
  write.Row = d.Row;
  write.Children = d.Lock;
  write.Right = d.Right;
  write.Statements = [refusal = d.Refusal, remove = d.Remove] {
    // Asked again under the locks: a line taken into work while the question was open is seen.
    const String refused = refusal ? refusal() : String();
    if (!refused.empty()) throw EWriteRefusal(refused);
    remove();
  };
  return write;
}

void ReloadList(TDataSet* list) {
  if (!list || !list->GetActive()) return;
  const Integer recNo = list->GetRecNo();
  ReopenKeepingSort(list);
  RestoreRecNo(list, recNo);
}

bool RunWriteShown(TADOConnection* db, TDataSet* list, const TWrite& write, bool deleting,
                   TRefusalKind* refused) {
  return RunWriteShown(
      db, [list] { ReloadList(list); }, write, deleting, refused);
}

bool RunWriteShown(TADOConnection* db, const std::function<void()>& reread, const TWrite& write,
                   bool deleting, TRefusalKind* refused, const String& lead) {
  return RunShown(
      reread, [&] { RunWrite(db, write, deleting); }, refused, lead);
}

void ShowRefusal(const std::function<void()>& reread, const String& text) {
  if (reread) reread();
  Box(String(), text, String());
}

void ShowRefusal(TDataSet* list, const String& text) {
  ShowRefusal([list] { ReloadList(list); }, text);
}

void TRowsReport::Refused(const String& row, const String& why) {
  ++total_;
  lone_ = why;
  // The first line says why; the server's detail of each would bury the count.
  refusals_.push_back(u"строка " + row + u": " + why.substr(0, why.find(u'\n')));
}

void TRowsReport::Row(const String& row, const std::function<void()>& write) {
  if (stopped_) return;
  try {
    write();
    Done();
  } catch (const EWriteForbidden& forbidden) {
    if (total_ == 0) throw;
    stopped_ = true;
    Refused(row, forbidden.Message());
  } catch (const EWriteRefusal& refusal) {
    Refused(row, refusal.Message());
  }
}

void TRowsReport::RaiseUnlessAllDone(const String& done, TRefusalKind kind) const {
  if (!AllDone()) throw EWriteRefusal(Text(done), kind);
}

String TRowsReport::Text(const String& done) const {
  // One row refused tells its own reason whole.
  if (total_ == 1 && refusals_.size() == 1) return lone_;
  const int made = total_ - static_cast<int>(refusals_.size());
  const bool one = total_ % 10 == 1 && total_ % 100 != 11;
  String text = IntToStr(made) + u" из " + IntToStr(total_) + (one ? u" строки " : u" строк ") + done;
  for (const String& refusal : refusals_) text += u"; " + refusal;
  return text;
}
