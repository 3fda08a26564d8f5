// Posting finished goods: the request lines made and not yet in stock are marked with their labour
// cost ("Принять") and posted into the finished-goods receipt order ("Сохранить"); an order that has
// lines is shown read-only.
#pragma once

#include "app/EditGuard.h"
#include "platform/controls/Forms.h"

class TADOQuery;
class TButton;
class TDBEdit;
class TDBGridEh;
class TDataSet;
class TDataSource;
class TEdit;
class TGroupBox;

class TForm53 : public TForm {
  KIV_CLASS(TForm53, TForm)
 public:
  explicit TForm53(TComponent* owner);
  static void Published(TPropBuilder<TForm53>& p);

  TGroupBox* GroupBox1 = nullptr;
  TDBEdit* DBEdit1 = nullptr;          // date
  TDBEdit* DBEdit2 = nullptr;          // producing department
  TDBEdit* DBEdit3 = nullptr;          // receiving warehouse
  TDBGridEh* DBGridEh1 = nullptr;      // the lines to post
  TDBGridEh* DBGridEh2 = nullptr;      // the order's lines
  TDataSource* DataSource1 = nullptr;  // app_spec_in
  TDataSource* DataSource2 = nullptr;  // spec_in
  TDataSource* DataSource3 = nullptr;  // the finished-goods receipt list
  TADOQuery* app_spec_in = nullptr;
  TADOQuery* spec_in = nullptr;
  TADOQuery* q_job_price = nullptr;
  TButton* Button1 = nullptr;  // "Принять"
  TButton* Button2 = nullptr;  // "Принять все"
  TButton* Button3 = nullptr;  // "Сохранить"
  TButton* Button4 = nullptr;  // "Отмена"
  TEdit* Edit1 = nullptr;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void DBGridEh1DblClick(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void Button4Click(TObject* Sender);

  // The finished-goods receipt list whose current order is filled; by default the list of the
  // finished-goods receipts screen, when that screen has one.
  void SetOrders(TDataSet* orders);

 private:
  // A request line of the list as it shows it: what marking it compares under its lock.
  static TSeenRow SeenLine(TDataSet* lines);
};

extern TForm53* Form53;
