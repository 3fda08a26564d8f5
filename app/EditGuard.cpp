// The reference edit screens' limits and their guard against overwriting another user's change.
#include "app/EditGuard.h"

#include "app/DbAccess.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"

void TEditGuard::Attach(TCustomForm* form, const String& table, std::function<Integer()> editedRow) {
  table_ = table;
  editedRow_ = std::move(editedRow);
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
  const size_t dot = table_.find(u'.');
  const String schema = table_.substr(0, dot), table = table_.substr(dot + 1);
  if (!limited_) {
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
  rowId_ = editedRow_ ? editedRow_() : 0;
  asRead_.clear();
  if (rowId_ == 0) return;
  const Variant row =
      QueryValue(db, u"select t::text from " + table_ + u" t where t.id=:id", {{u"id", rowId_}});
  asRead_ = row.IsNull() ? String() : row.AsString();
}

void TEditGuard::CheckUnchanged(TADOConnection* db) const {
  if (rowId_ == 0) return;
  const Variant now =
      QueryValue(db, u"select t::text from " + table_ + u" t where t.id=:id for update", {{u"id", rowId_}});
  if (now.IsNull())
    throw ERowChanged(
        u"Эту запись удалил другой пользователь, пока она была открыта здесь. Изменения не "
        u"записаны.");
  if (now.AsString() != asRead_)
    throw ERowChanged(
        u"Эту запись изменил другой пользователь, пока она была открыта здесь. Изменения не "
        u"записаны, чтобы не затереть его правку: откройте запись заново.");
}

bool WriteGuarded(const TEditGuard& guard, TADOConnection* db, const std::function<void()>& write) {
  try {
    InTransaction(db, [&] {
      guard.CheckUnchanged(db);
      write();
    });
  } catch (const ERowChanged& changed) {
    ErrorBox(changed.Message());
    return false;
  }
  return true;
}
