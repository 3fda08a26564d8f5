// The lines of a request to production under the request's header: one row per product, colour,
// price and cost price, with the lowest stage of its lines.
#pragma once

#include "app/EditGuard.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Grids.h"
#include "platform/rtl/Types.h"

class TADOCommand;
class TADOQuery;
class TButton;
class TColumnEh;
class TDBEdit;
class TDBGridEh;
class TDataSource;
class TEdit;
class TFont;
class TGroupBox;

class TForm42 : public TForm {
  KIV_CLASS(TForm42, TForm)
 public:
  explicit TForm42(TComponent* owner);
  static void Published(TPropBuilder<TForm42>& p);

  TGroupBox* GroupBox1 = nullptr;
  TDBEdit* DBEditEh1 = nullptr;  // number
  TDBEdit* DBEditEh2 = nullptr;  // production date
  TDBEdit* DBEditEh3 = nullptr;  // shipment date
  TDBEdit* DBEditEh4 = nullptr;  // customer
  TDBEdit* DBEditEh5 = nullptr;  // employee
  TDBGridEh* DBGridEh1 = nullptr;
  TDataSource* DataSource1 = nullptr;
  TADOQuery* app_spec = nullptr;
  TADOQuery* in_work = nullptr;
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TButton* Button3 = nullptr;
  TButton* Button4 = nullptr;
  TEdit* Edit1 = nullptr;

  // The request whose lines are shown; set by the requests list.
  Integer RequestId = 0;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void DBGridEh1GetCellParams(TObject* Sender, TColumnEh* Column, TFont* AFont, TColor& Background,
                              TGridDrawState State);
  void DBGridEh1TitleClick(TObject* Sender, TColumnEh* Column);
};

extern TForm42* Form42;

// The delete of the current row of lines (one product, colour, price and cost price of a request), the
// screen's "Удалить" once its refusals before the question passed, on command's connection.
TRowDelete RequestLineDelete(TADOCommand* command, TDataSet* lines);
