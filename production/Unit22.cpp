// The norms dialog of an operation. The grid types into its list; every write of a norm, the grid's own
// posts and its Ctrl+Del included, goes through the write runner with the row as the list showed it.
#include "production/Unit22.h"

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/rtl/Strings.h"

TForm22* Form22 = nullptr;

namespace {

const Char* const kLastNormText =
    u"У операции остался один норматив: последний норматив удалить нельзя. Строка не удалена.";

bool Editing(TDataSet* data) { return data->GetState() == dsEdit || data->GetState() == dsInsert; }

// A norm as the list shows it: what a write compares under the lock.
TSeenRow SeenNorm(TDataSet* norms) {
  return TSeenRow::Of(norms, u"accounts_dep.norm", {{u"o_id"}, {u"norma"}, {u"price"}, {u"prize"}});
}

// An empty cell is written as the column's default, 0.
Integer WholeCell(TDataSet* norms, const Char* name) { return norms->FieldByName(name)->GetAsInteger(); }

}  // namespace

TForm22::TForm22(TComponent* owner) : TForm(owner) {}

void TForm22::Published(TPropBuilder<TForm22>& p) {
  p.Method(u"FormCreate", &TForm22::FormCreate);
  p.Method(u"DBGrid1ColEnter", &TForm22::DBGrid1ColEnter);
  p.Method(u"DBGrid1ColExit", &TForm22::DBGrid1ColExit);
  p.Method(u"Button1Click", &TForm22::Button1Click);
  p.Method(u"Button2Click", &TForm22::Button2Click);
  p.Method(u"Button3Click", &TForm22::Button3Click);
}

void TForm22::FormCreate(TObject*) {
  BindComponent(this, u"DBGrid1", DBGrid1);
  BindComponent(this, u"DataSource1", DataSource1);
  BindComponent(this, u"norm", norm);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button2", Button2);
  BindComponent(this, u"Button3", Button3);
  norm->SetConnection(DataModule6->ADO_DB);
  AttachNorms(norm);
  // The grid's own question is not in Russian; its Ctrl+Del reaches the delete, which asks its own.
  DBGrid1->SetOptions(DBGrid1->GetOptions() - TDBGridOptions{dgConfirmDelete});
  AccountingFormSetUp(this, 22);
}

void TForm22::AttachNorms(TDataSet* norms) {
  DataSource1->SetDataSet(norms);
  norms->BeforeEdit = TDataSetNotifyEvent(this, &TForm22::NormBeforeEdit);
  norms->BeforePost = TDataSetNotifyEvent(this, &TForm22::NormBeforePost);
  norms->BeforeDelete = TDataSetNotifyEvent(this, &TForm22::NormBeforeDelete);
  norms->AfterOpen = TDataSetNotifyEvent(this, &TForm22::NormAfterOpen);
  if (norms->GetActive()) NormAfterOpen(norms);
}

TDataSet* TForm22::Norms() const { return DataSource1->GetDataSet(); }

void TForm22::NormAfterOpen(TDataSet* norms) {
  if (norms == norm) norm->SetSort(u"norma ASC");
  if (auto* price = dynamic_cast<TNumericField*>(norms->FindField(u"price")))
    price->SetDisplayFormat(u"#0.00#");
  // The fields' own parsing refuses in English, and too large a number would reach the server.
  for (const Char* name : {u"norma", u"price", u"prize"})
    if (TField* field = norms->FindField(name))
      field->OnSetText = TFieldSetTextEvent(this, &TForm22::NormCellSetText);
}

void TForm22::NormCellSetText(TField* field, const String& text) {
  // An emptied cell is written as the column's default, 0.
  if (Trim(text).empty()) {
    field->Clear();
    return;
  }
  Variant value;
  const String refusal = ColumnNumberRefusal(DataModule6->ADO_DB, Trim(text), u"accounts_dep.norm",
                                             field->GetFieldName(), value);
  if (!refusal.empty()) {
    // Named as the grid's title names the column.
    String caption = field->GetFieldName();
    TDBGridColumns* columns = DBGrid1->GetColumns();
    for (int i = 0; i < columns->GetCount(); ++i)
      if (columns->GetItem(i)->GetFieldName() == caption)
        caption = columns->GetItem(i)->GetTitle()->GetCaption();
    throw EWriteRefusal(u"Поле «" + caption + u"». " + refusal);
  }
  field->SetAsFloat(value.AsDouble());
}

void TForm22::NormBeforeEdit(TDataSet* norms) { seen_ = SeenNorm(norms); }

void TForm22::NormBeforePost(TDataSet*) {
  // A post the grid starts itself (a row left, a row appended) writes through the runner as the
  // dialog's own do; the dataset's write of the row is called off, the list has been read again.
  WriteNorm();
  Abort();
}

void TForm22::NormBeforeDelete(TDataSet*) {
  DeleteNorm();
  Abort();
}

bool TForm22::WriteNorm() {
  TDataSet* norms = Norms();
  if (!Editing(norms)) return true;
  if (!norms->GetModified()) {
    norms->Cancel();
    return true;
  }
  const bool adding = norms->GetState() == dsInsert;
  // Every new norm belongs to the operation the dialog was opened for, however the row was started.
  const Integer operation = adding ? IntField(DataModule6->operation, u"id") : IntField(norms, u"o_id");
  Integer id = adding ? 0 : IntField(norms, u"id");
  const TSeenRow seen = adding             ? TSeenRow()
                        : seen_.Id() == id ? seen_
                                           : TSeenRow::ById(u"accounts_dep.norm", id);
  const Integer norma = WholeCell(norms, u"norma");
  const Variant price = DecimalOf(norms->FieldByName(u"price")->GetAsFloat());
  const Integer prize = WholeCell(norms, u"prize");
  TADOConnection* db = DataModule6->ADO_DB;
  // A value the database refuses stays in the row to be put right; a norm or an operation another
  // user changed or deleted is shown as it is now.
  bool changed = false;
  if (!RunShown(
          [&] {
            if (!changed) return;
            norms->Cancel();
            ReloadList(norms);
          },
          [&] {
            try {
              RunWrite(
                  db, {.Parents = {{u"mnf_operation.operation", operation}}, .Row = seen, .Statements = [&] {
                         if (adding)
                           id = InsertReturningId(
                               db,
                               u"insert into accounts_dep.norm (o_id, norma, price, prize) "
                               u"values (:o, :n, :p, :z) returning id",
                               {{u"o", operation}, {u"n", norma}, {u"p", price}, {u"z", prize}});
                         else
                           RunOnRow(DataModule6->cmd_all,
                                    u"update accounts_dep.norm set norma=:n, price=:p, prize=:z where id=:id",
                                    {{u"n", norma}, {u"p", price}, {u"z", prize}, {u"id", id}});
                       }});
            } catch (const EWriteRefusal& refusal) {
              changed = refusal.Kind() == TRefusalKind::Changed;
              throw;
            }
          }))
    return false;
  // Read again, so that a new norm takes its place in the order at once; the written row stays the
  // current one.
  norms->Cancel();
  ReloadList(norms);
  norms->Locate(u"id", Variant(id), {});
  return true;
}

void TForm22::DeleteNorm() {
  TDataSet* norms = Norms();
  if (Editing(norms)) norms->Cancel();
  // The last norm of an operation stays: the list's count spares the question, the database's count
  // under the operation's lock decides, so that two users deleting the last two at once keep one.
  if (!norms->GetActive() || norms->IsEmpty()) return;
  if (norms->GetRecordCount() < 2) {
    ShowRefusal(norms, kLastNormText);
    return;
  }
  const Integer operation = IntField(norms, u"o_id");
  const Integer id = IntField(norms, u"id");
  TADOConnection* db = DataModule6->ADO_DB;
  TRowDelete d;
  d.List = norms;
  d.Parents = {{u"mnf_operation.operation", operation, true}};
  d.Row = SeenNorm(norms);
  d.Question = u"Удалить строку?";
  d.Refusal = [db, operation]() -> String {
    const Variant left =
        QueryValue(db, u"select count(*) from accounts_dep.norm where o_id=:o", {{u"o", operation}});
    return left.AsInteger() > 1 ? String() : String(kLastNormText);
  };
  d.Remove = [id] {
    RunOnRow(DataModule6->cmd_all, u"delete from accounts_dep.norm where id=:id", {{u"id", id}});
  };
  DeleteGuarded(db, d);
}

void TForm22::DBGrid1ColEnter(TObject*) {
  TDataSet* norms = Norms();
  if (Editing(norms)) return;
  if (norms->IsEmpty())
    norms->Insert();
  else
    norms->Edit();
}

void TForm22::DBGrid1ColExit(TObject*) {
  // Written as soon as the user leaves the changed cell's column.
  TDataSet* norms = Norms();
  if (!Editing(norms) || !norms->GetModified()) return;
  WriteNorm();
}

void TForm22::Button1Click(TObject*) {
  // A pending change refused keeps the dialog open on it.
  if (!WriteNorm()) return;
  TDataSet* operations = DataModule6->operation;
  const Integer recNo = operations->GetRecNo();
  Reopen(operations);
  RestoreRecNo(operations, recNo);
  Close();
}

void TForm22::Button2Click(TObject*) { DeleteNorm(); }

void TForm22::Button3Click(TObject*) {
  TDataSet* norms = Norms();
  if (Editing(norms)) norms->Cancel();
  Close();
}
