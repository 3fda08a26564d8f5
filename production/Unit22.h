// The norms dialog: the norms of output, prices and bonuses of one operation of a technological
// process, typed into an editable grid whose every write goes through the write runner.
#pragma once

#include "app/EditGuard.h"
#include "platform/controls/Forms.h"

class TButton;
class TDBGrid;
class TDataSource;
class TADOTable;
class TDataSet;

class TForm22 : public TForm {
  KIV_CLASS(TForm22, TForm)
 public:
  explicit TForm22(TComponent* owner);
  static void Published(TPropBuilder<TForm22>& p);

  TDBGrid* DBGrid1 = nullptr;
  TDataSource* DataSource1 = nullptr;
  TADOTable* norm = nullptr;
  TButton* Button1 = nullptr;  // "Сохранить"
  TButton* Button2 = nullptr;  // "Удалить"
  TButton* Button3 = nullptr;  // Esc: closes without writing the pending change

  void FormCreate(TObject* Sender);
  void DBGrid1ColEnter(TObject* Sender);
  void DBGrid1ColExit(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button3Click(TObject* Sender);

  // The list the grid shows and writes through the runner: norm, or another list of the same columns
  // (id, o_id, norma, price, prize) such as an in-memory copy.
  void AttachNorms(TDataSet* norms);

 private:
  TDataSet* Norms() const;
  // The pending row written through the runner, then the list read again on it; false when refused
  // (a refused value stays in the row, a row changed or gone meanwhile is shown as it is now).
  bool WriteNorm();
  // The current norm deleted after the question, the operation's last norm kept.
  void DeleteNorm();
  void NormBeforeEdit(TDataSet* DataSet);
  void NormBeforePost(TDataSet* DataSet);
  void NormBeforeDelete(TDataSet* DataSet);
  void NormAfterOpen(TDataSet* DataSet);
  // A typed cell is bounded by its column before it reaches the row.
  void NormCellSetText(TField* Sender, const String& Text);
  TSeenRow seen_;  // the row being edited, as the list showed it before the edit
};

extern TForm22* Form22;
