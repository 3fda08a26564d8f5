// The shipment sources: what production has made for the requests to production and not yet put on
// shipment requests; a chosen part becomes a line of the shipment request whose lines are open.
#pragma once

#include "platform/controls/Forms.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Variant.h"

class TADOCommand;
class TADOConnection;
class TADOQuery;
class TButton;
class TCheckBox;
class TDBGridEh;
class TDataSource;
class TEdit;

class TForm70 : public TForm {
  KIV_CLASS(TForm70, TForm)
 public:
  explicit TForm70(TComponent* owner);
  static void Published(TPropBuilder<TForm70>& p);

  TDBGridEh* DBGridEh2 = nullptr;
  TDataSource* DataSource1 = nullptr;
  TADOQuery* app_spec = nullptr;
  TADOQuery* ii_in_spec = nullptr;
  TButton* Button1 = nullptr;  // "Выбрать"
  TCheckBox* CheckBox1 = nullptr;
  TEdit* Edit1 = nullptr;
  TButton* Button2 = nullptr;

  // The quantity and warehouse entered on the quantity form; 0 until it sets them.
  Variant ShipQty;
  Integer ShipStockId = 0;

  void FormCreate(TObject* Sender);
  void Button1Click(TObject* Sender);
  void DBGridEh2DblClick(TObject* Sender);
  void CheckBox1Click(TObject* Sender);
};

extern TForm70* Form70;

// "Добавить" of a shipment request's lines: the sources of the requests run by person, to add a line.
void OpenShipmentSources(Integer personId);

// A source row: the request to production, product and colour, and the price the line takes.
struct TShipmentSource {
  Integer AppDocId = 0;
  Integer ItemId = 0;
  Integer RalId = 0;
  Variant Price;
  // Chosen from the list of what is ready to ship, which showed it taken into stock: a product found there
  // no more was changed by another user, not simply never made.
  bool Listed = false;
};
// Adds a line of quantity of source, taken from warehouse stockId, to shipment request stockOutId, in
// one transaction on db: the line, the request lines in state 3 moved to 4, the counter's shipped and
// the reserve of the warehouse's rows of the product and colour raised (each row's free quantity in turn
// from the lowest id). The quantity is rounded to the four places the line keeps. Raises
// EWarehouseRefusal, writing nothing, when that is not above 0, when the product has no line in the
// finished-goods stock, when it is more than is made and not yet on shipment lines as the database holds
// it now, or when the warehouse has less free.
void AddShipmentLine(TADOConnection* db, TADOCommand* command, Integer stockOutId,
                     const TShipmentSource& source, const Variant& quantity, Integer stockId);
void AddShipmentLine(Integer stockOutId, const TShipmentSource& source, const Variant& quantity,
                     Integer stockId);
