// The lines of a shipment request under its header, with the shipping of a line: stock and reserve
// lowered, the line shipped, the request lines to production and the requests closed as they finish.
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
class TEdit;
class TGroupBox;

class TForm69 : public TForm {
  KIV_CLASS(TForm69, TForm)
 public:
  explicit TForm69(TComponent* owner);
  static void Published(TPropBuilder<TForm69>& p);

  TGroupBox* GroupBox1 = nullptr;
  TDBEdit* DBEdit1 = nullptr;  // number
  TDBEdit* DBEdit2 = nullptr;  // shipment date
  TDBEdit* DBEdit3 = nullptr;  // customer
  TDBEdit* DBEdit4 = nullptr;  // employee
  TButton* Button5 = nullptr;  // "Отгрузить"
  TDBGridEh* DBGridEh1 = nullptr;
  TDataSource* DataSource1 = nullptr;
  TADOQuery* app_spec = nullptr;
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TButton* Button3 = nullptr;
  TButton* Button4 = nullptr;
  TEdit* Edit1 = nullptr;

  // The employee and the shipment request whose lines are shown; set by the list.
  Integer PersonId = 0;
  Integer StockOutId = 0;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void Button5Click(TObject* Sender);
  void DBGridEh1DblClick(TObject* Sender);

 private:
  // Reopens the lines on the same record and the list on the same request, so the header shows its state.
  void Refresh();
  // With the request shipped its lines are only shown.
  void LockIfShipped();
  // Ships the current line, as the list showed it; with flipAccept the warehouse's mark is turned too.
  // A line shipped or deleted meanwhile is refused in words and the lines read again.
  void ShipCurrentLine(bool flipAccept);
};

extern TForm69* Form69;

// The write that ships list's current shipment line, compared with what the list shows of it (its
// product, colour, warehouse, quantity and request), on db: its product's stock locked first, then its
// shipment request and request to production, then the line: the stock rows of its warehouse, product
// and colour lose the quantity from count and reserve, each row by its id from the lowest, as far as it
// holds reserve; the line becomes shipped; when everything ordered of the product and colour is on
// shipment lines (or more), the request's lines in shipment become shipped and the request to production
// is closed once all its lines are; the shipment request is closed once all its lines are shipped. With
// flipAccept the warehouse's accept mark of the line is turned first. Refused, changing nothing, when it was
// shipped, changed or went meanwhile (a refusal of kind Changed) or the rows hold less reserve than the line.
TWrite ShipmentLineShip(TADOConnection* db, TADOCommand* command, TDataSet* list, bool flipAccept);
// The delete of list's current shipment line after "Удалить строку?": its quantity goes back to the
// counter's shipped and to the reserve of its own warehouse's rows; refused when it was shipped, changed
// or went meanwhile.
TRowDelete ShipmentLineDelete(TADOConnection* db, TADOCommand* command, TDataSet* list);
