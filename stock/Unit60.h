// Purchase requests: the list of what the supply department is to buy, from which a request is added,
// its header changed, its supplier set, it is deleted or its lines are opened.
#pragma once

#include "app/EditGuard.h"
#include "platform/controls/Forms.h"

class TADOCommand;
class TADOQuery;
class TDataSet;
class TButton;
class TDBGridEh;
class TDataSource;

class TForm60 : public TForm {
  KIV_CLASS(TForm60, TForm)
 public:
  explicit TForm60(TComponent* owner);
  static void Published(TPropBuilder<TForm60>& p);

  TDBGridEh* DBGridEh1 = nullptr;
  TDataSource* DataSource1 = nullptr;
  TADOQuery* purchase_doc = nullptr;
  TButton* Button1 = nullptr;  // "Добавить"
  TButton* Button2 = nullptr;  // "Изменить"
  TButton* Button3 = nullptr;  // "Удалить"
  TButton* Button4 = nullptr;  // "Выход"

  void FormCreate(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void Button4Click(TObject* Sender);
  void DBGridEh1DblClick(TObject* Sender);
  void DBGridEh1Columns2CellButtons0Click(TObject* Sender, bool& Handled);
};

extern TForm60* Form60;

// The delete of the current request of requests (the requests list) after its question, with its lines.
TRowDelete PurchaseRequestDelete(TADOCommand* command, TDataSet* requests);
