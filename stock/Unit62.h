// The lines of one purchase request under its header: item, quantity, unit, price and readiness. While
// the request is drawn up lines are added, deleted, priced, given quantities and marked ready; closing
// the window with every line ready offers to close the request for editing.
#pragma once

#include "app/WriteRunner.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Types.h"

class TADOCommand;
class TADOConnection;
class TADOQuery;
class TDataSet;
class TButton;
class TDBEdit;
class TDBGridEh;
class TDataSource;
class TGroupBox;

class TForm62 : public TForm {
  KIV_CLASS(TForm62, TForm)
 public:
  explicit TForm62(TComponent* owner);
  static void Published(TPropBuilder<TForm62>& p);

  TGroupBox* GroupBox1 = nullptr;
  TDBEdit* DBEditEh1 = nullptr;  // number
  TDBEdit* DBEditEh3 = nullptr;  // delivery date
  TDBEdit* DBEditEh4 = nullptr;  // supplier
  TDBEdit* DBEditEh6 = nullptr;  // executor
  TDBGridEh* DBGridEh1 = nullptr;
  TDataSource* DataSource1 = nullptr;
  TADOQuery* purchase_spec = nullptr;
  TADOQuery* cnt_purchase = nullptr;
  TButton* Button1 = nullptr;  // "Добавить"
  TButton* Button2 = nullptr;  // "Изменить", hidden
  TButton* Button3 = nullptr;  // "Удалить"
  TButton* Button4 = nullptr;  // "Выход"

  // The request whose lines are shown; set by the requests list.
  Integer DocId = 0;

  void FormCreate(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void DBGridEh1DblClick(TObject* Sender);
  void DBGridEh1Columns1CellButtons0Click(TObject* Sender, bool& Handled);
  void DBGridEh1Columns3CellButtons0Click(TObject* Sender, bool& Handled);
  void FormCloseQuery(TObject* Sender, bool& CanClose);

 private:
  // The request's state as the database has it now; -1 when it is gone.
  Integer RequestState();
  // The price (tag 0) or quantity (tag 1) dialog on the current line.
  void EditLine(int tag);
};

extern TForm62* Form62;

// The close of purchase request doc for editing, on db, as lines (its lines list) shows them: the request,
// then its lines, locked and compared. Refused when one was added, changed, set back or deleted
// meanwhile, one is not ready, or the request is no longer drawn up.
TWrite ClosePurchaseRequestWrite(TADOConnection* db, TADOCommand* command, Integer doc, TDataSet* lines);

// Reopens the lines on their record number and the requests list on its own, after a write.
void RefreshPurchaseLists();
