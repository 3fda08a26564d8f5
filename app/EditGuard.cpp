// The one discipline of the accounting's saves and deletes against another user, and the edit forms'
// box limits.
#include "app/EditGuard.h"

#include "app/ConstraintText.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/ado/Odbc.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/Fields.h"
#include "platform/rtl/Strings.h"

const Char* const kRowChangedText = u"Запись изменена или удалена другим пользователем. Список обновлён.";

namespace {

// Two values of one column, one read with the list and one under the lock, through the same driver.
bool SameValue(const Variant& seen, const Variant& now) {
  if (seen.IsNull() || seen.IsEmpty() || now.IsNull() || now.IsEmpty())
    return (seen.IsNull() || seen.IsEmpty()) == (now.IsNull() || now.IsEmpty());
  const bool text = (seen.Type() == varUString || seen.Type() == varString) &&
                    (now.Type() == varUString || now.Type() == varString);
  // A fixed-width column pads its text; the padding was never seen.
  if (text) return TrimRight(seen.AsString()) == TrimRight(now.AsString());
  try {
    return seen == now;
  } catch (const EVariantError&) {
    // Kinds the list's view and the table name alike but type apart: compared as the user reads them.
    return seen.AsString() == now.AsString();
  }
}

// The bare name of a table the server names ("schema.table" or "table").
String BareTable(const String& name) {
  const size_t dot = name.rfind(u'.');
  return dot == String::npos ? name : name.substr(dot + 1);
}

// What the user calls the rows of a table that may still refer to a row.
String KindOfRows(const String& table) {
  static const std::pair<const Char*, const Char*> kKinds[] = {
      {u"department", u"подчинённые подразделения"},
      {u"person", u"сотрудники"},
      {u"staffpos", u"должности"},
      {u"nomenclature", u"виды номенклатуры"},
      {u"stock", u"остатки склада"},
      {u"stock_in", u"приходные ордера"},
      {u"stock_out", u"заявки на отгрузку"},
      {u"app_doc", u"заявки в производство"},
      {u"app_spec", u"строки заявок в производство"},
      {u"app_spec_ship", u"строки отгрузки заявок"},
      {u"purchase_doc", u"заявки на закупку"},
      {u"purchase_spec", u"строки заявок на закупку"},
      {u"spec_in", u"строки приходных ордеров"},
      {u"spec_out", u"строки отгрузок и отпуска в производство"},
      {u"users", u"пользователи программы"},
      {u"fatigue", u"записи ср.сд./хоз. работ"},
      {u"smena", u"записи журнала смен"},
      {u"smena_gds_use", u"расход материалов по сменам"},
      {u"person_temp", u"бригады записей журнала смен"},
      {u"stk_move", u"движения склада"},
      {u"norm", u"нормы"},
      {u"h_tabel", u"строки табеля"},
      {u"inventory_items", u"ТМЦ"},
      {u"operation", u"операции техпроцессов"},
      {u"operation_type", u"операции"},
      {u"proc_tech", u"техпроцессы"},
      {u"tp_operation", u"операции заявок в производстве"},
      {u"roles", u"роли"},
      {u"jur_person", u"контрагенты"},
  };
  const String bare = BareTable(table);
  for (const auto& [name, kind] : kKinds)
    if (bare == name) return kind;
  return u"записи таблицы " + table;
}

// The table the server names as still referring to the row: the last «table "..."» of its text.
String ReferringTable(const String& text) { return QuotedAfter(text, u"table \"", true); }

bool HasCyrillic(const String& text) {
  for (Char c : text)
    if (c >= 0x0400 && c <= 0x04FF) return true;
  return false;
}

// The server's own sentence of a diagnostic, without the driver's and the server's prefixes.
String ServerSentence(const EADOError& error) {
  if (error.Diagnostics().empty()) return String();
  String text = error.Diagnostics().front().Message;
  const size_t prefix = text.find(u"ERROR:");
  if (prefix != String::npos) text = text.substr(prefix + 6);
  // The driver's own line follows the server's sentence after a semicolon: cut there first, or the
  // semicolon stays at the sentence's end.
  const size_t semicolon = text.find(u";\nError");
  if (semicolon != String::npos) text = text.substr(0, semicolon);
  const size_t line = text.find(u'\n');
  if (line != String::npos) text = text.substr(0, line);
  return Trim(text);
}

}  // namespace

TSeenRow TSeenRow::Of(TDataSet* list, const String& table, std::initializer_list<TSeenColumn> columns,
                      const Char* idField) {
  return Of(list, table, std::vector<TSeenColumn>(columns), idField);
}

TSeenRow TSeenRow::Of(TDataSet* list, const String& table, const std::vector<TSeenColumn>& columns,
                      const Char* idField) {
  TSeenRow row;
  row.table_ = table;
  if (!list || !list->GetActive() || list->IsEmpty()) return row;
  row.id_ = IntField(list, idField);
  for (const TSeenColumn& c : columns) {
    const TField* field = list->FieldByName(c.Field ? c.Field : c.Column);
    row.values_.emplace_back(c.Column, field->GetValue());
  }
  return row;
}

Variant TSeenRow::Value(const String& column) const {
  for (const auto& [name, value] : values_)
    if (name == column) return value;
  return Variant::Null();
}

TSeenRow TSeenRow::ById(const String& table, Integer id) {
  TSeenRow row;
  row.table_ = table;
  row.id_ = id;
  return row;
}

bool TSeenRow::Compare(TADOConnection* db, bool lock) const {
  if (id_ == 0) return true;
  String sql = u"select 1 as kiv_there";
  for (const auto& [column, value] : values_) sql += u", t." + QuoteSqlIdentifier(column);
  sql += u" from " + QuoteSqlIdentifier(table_) + u" t where t.id=:id" + (lock ? u" for update" : u"");
  const auto now = OpenRow(db, sql, {{u"id", id_}});
  if (now->IsEmpty()) return false;
  for (size_t i = 0; i < values_.size(); ++i)
    if (!SameValue(values_[i].second, now->GetFields()->GetField(static_cast<int>(i) + 1)->GetValue()))
      return false;
  return true;
}

void TSeenRow::LockUnchanged(TADOConnection* db, const String& right) const {
  if (right.empty()) {
    if (!Compare(db, true)) throw ERowChanged(kRowChangedText);
    return;
  }
  // Read after the lock is held: the statement sees what the last writer before it committed.
  if (!TryLockRow(db, table_, id_, true, right) || !Compare(db, false)) throw ERowChanged(kRowChangedText);
}

bool TSeenRow::Unchanged(TADOConnection* db) const { return Compare(db, false); }

bool TryLockRow(TADOConnection* db, const String& table, Integer id, bool forUpdate, const String& right) {
  if (id == 0) return true;
  // The server keeps a parent as the owner: a login's rights on the parent's table do not decide it.
  const Variant there =
      !forUpdate
          ? QueryValue(db, u"select public.kiv_lock_parent(:t, :id)::integer", {{u"t", table}, {u"id", id}})
      : right.empty()
          ? QueryValue(db, u"select 1 from " + QuoteSqlIdentifier(table) + u" t where t.id=:id for update",
                       {{u"id", id}})
          : QueryValue(db, u"select public.kiv_lock_row(:w, (:t)::regclass, :id)::integer",
                       {{u"w", right}, {u"t", table}, {u"id", id}});
  return !there.IsNull() && there.AsInteger() != 0;
}

void LockChildren(TADOConnection* db, const String& sql, Integer id) {
  OpenRow(db, sql, {{u"id", id}})->Close();
}

void RunOnRow(TADOCommand* command, const String& sql, TBoundValues values) {
  if (RunCounted(command, sql, values) == 0) throw ERowChanged(kRowChangedText);
}

String DatabaseRefusalText(const EADOError& error, bool deleting) {
  const String state = error.SQLState();
  if (error.IsConnectionLost() || state.size() != 5) return String();
  const String detail = error.ServerText();
  // A rule of the database with a name the client knows says what to do about it.
  const bool named = state.substr(0, 2) == u"23" || state == u"P0001" || state == u"KV001";
  const String ruleText = named ? ConstraintRefusalText(RefusedConstraintName(detail)) : String();
  if (!ruleText.empty()) return ruleText;
  // A reference still held or gone is said in the client's words, naming the kind of rows.
  if (state == u"23503") {
    const String lead =
        deleting ? u"Строку нельзя удалить: на неё ещё ссылаются " + KindOfRows(ReferringTable(detail)) + u"."
                 : String(u"Запись ссылается на строку, которой больше нет: её удалил другой пользователь.");
    return lead;
  }
  // The database's own refusals are Russian, whatever their state (a function's "not found" included);
  // the server's own words are English in every enterprise database (lc_messages, db/lib.sh). A right
  // refused is said in the client's one sentence for it, whoever refused it.
  const String own = ServerSentence(error);
  if (state != u"42501" && HasCyrillic(own)) return own;
  // The database's own rules: a trigger's raise, a check of the table, a row in a state that bars it.
  const bool rule = state == u"P0001" || state == u"KV001" ||
                    (state.substr(0, 2) == u"23" && state != u"23505") || state == u"55000";
  if (!rule) return String();
  return (deleting ? u"Строку нельзя удалить: база данных не позволяет удалить её в нынешнем состоянии "
                     u"(например, принятую или проведённую)."
                   : u"Изменения не записаны: база данных не принимает их в нынешнем состоянии записи.");
}

bool DeleteGuarded(TADOConnection* db, const TRowDelete& d) {
  if (!d.List || !d.List->GetActive() || d.List->IsEmpty()) return false;
  const Integer recNo = d.List->GetRecNo();
  if (d.Refusal) {
    const String now = d.Refusal();
    if (!now.empty()) {
      // The list showed the row otherwise: it shows it as it is now.
      ShowRefusal(d.List, now);
      return false;
    }
  }
  if (!AskDelete(d.Question)) {
    RestoreRecNo(d.List, recNo);
    return false;
  }
  if (!RunWriteShown(db, d.List, RowDeleteWrite(d), true)) return false;
  Reopen(d.List);
  RestoreRecNo(d.List, recNo);
  return true;
}

void TEditGuard::Attach(TCustomForm* form, const String& table, TDataSet* list,
                        std::initializer_list<TSeenColumn> columns, std::function<bool()> adding) {
  Attach(form, table, std::function<TDataSet*()>([list] { return list; }), columns, std::move(adding));
}

void TEditGuard::Attach(TCustomForm* form, const String& table, std::function<TDataSet*()> list,
                        std::initializer_list<TSeenColumn> columns, std::function<bool()> adding) {
  table_ = table;
  list_ = std::move(list);
  columns_.assign(columns.begin(), columns.end());
  adding_ = std::move(adding);
  TNotifyEvent previous = form->OnShow;
  form->OnShow = [this, previous](TObject* sender) {
    Read();
    if (previous) previous(sender);
  };
}

void TEditGuard::Limit(TEdit* box, const String& column) { boxes_.emplace_back(box, column); }

void TEditGuard::Read() {
  TADOConnection* db = DataModule6 ? DataModule6->ADO_DB : nullptr;
  if (!db) return;
  if (!limited_) {
    const size_t dot = table_.find(u'.');
    const String schema = table_.substr(0, dot), table = table_.substr(dot + 1);
    // The sizes as the database declares them: a column made wider or narrower needs no new program.
    for (auto& [box, column] : boxes_) {
      const Variant size = QueryValue(db,
                                      u"select character_maximum_length from information_schema.columns "
                                      u"where table_schema=:s and table_name=:t and column_name=:c",
                                      {{u"s", schema}, {u"t", table}, {u"c", column}});
      box->SetMaxLength(size.IsNull() ? 0 : size.AsInteger());
    }
    limited_ = true;
  }
  seen_ = adding_ && adding_() ? TSeenRow() : TSeenRow::Of(List(), table_, columns_);
}

bool TEditGuard::Save(TADOConnection* db, std::initializer_list<std::pair<String, Integer>> parents,
                      const std::function<void()>& write) const {
  std::vector<TParentLock> held;
  for (const auto& [table, id] : parents) held.push_back({table, id, false});
  return Save(db, {}, std::move(held), write);
}

bool TEditGuard::Save(TADOConnection* db, std::vector<Integer> items, std::vector<TParentLock> parents,
                      const std::function<void()>& write) const {
  TWrite w;
  w.Items = std::move(items);
  w.Parents = std::move(parents);
  w.Row = seen_;
  w.Statements = write;
  w.Right = Right;
  return Run(db, w);
}

bool TEditGuard::SaveThrough(TADOConnection* db,
                             const std::function<void(const TSeenRow& seen)>& write) const {
  TWrite w;
  w.Statements = [&] { write(seen_); };
  return Run(db, w);
}

bool TEditGuard::Run(TADOConnection* db, const TWrite& write) const {
  TRefusalKind refused = TRefusalKind::Rule;
  const bool saved = RunWriteShown(db, List(), write, false, &refused);
  forbidden_ = !saved && refused == TRefusalKind::Forbidden;
  return saved;
}

Integer TEditGuard::SaveRow(TADOConnection* db, TADOCommand* command,
                            std::initializer_list<std::pair<String, Integer>> parents, bool adding,
                            const String& insert, const String& update, const TBoundValues& values) const {
  Integer id = RowId();
  const bool saved = Save(db, parents, [&] {
    if (adding)
      id = InsertReturningId(db, insert, values);
    else if (!Right.empty())
      RunStatement(command, update, values);
    else
      RunOnRow(command, update, values);
  });
  return saved ? id : 0;
}
