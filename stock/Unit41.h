// Requests to production: the list of the marketing department's requests, from which a request is
// added, its header changed, it is deleted or its lines are opened.
#pragma once

#include "app/EditGuard.h"
#include "platform/controls/Forms.h"

class TADOCommand;
class TADOQuery;
class TButton;
class TColumnEh;
class TDBGridEh;
class TDataSource;
class TEdit;

class TForm41 : public TForm {
  KIV_CLASS(TForm41, TForm)
 public:
  explicit TForm41(TComponent* owner);
  static void Published(TPropBuilder<TForm41>& p);

  TDBGridEh* DBGridEh1 = nullptr;
  TDataSource* DataSource1 = nullptr;
  TADOQuery* cnt_order_in = nullptr;
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TButton* Button3 = nullptr;
  TButton* Button4 = nullptr;
  TEdit* Edit1 = nullptr;

  void FormCreate(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void Button4Click(TObject* Sender);
  void DBGridEh1DblClick(TObject* Sender);
  void DBGridEh1Columns6CellButtons0Click(TObject* Sender, bool& Handled);
  void DBGridEh1TitleClick(TObject* Sender, TColumnEh* Column);
};

extern TForm41* Form41;

// The delete of the current request of requests (the screen's "Удалить"), on command's connection;
// taken (the screen's cnt_order_in, or its text on that connection) counts the request's lines in work.
TRowDelete RequestDelete(TADOCommand* command, TDataSet* requests, TADOQuery* taken);
