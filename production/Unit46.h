// Current production: the request lines waiting for materials, summed per product, stage, blank and
// colour; a double click opens the reservation screen on the lines of that product and stage.
#pragma once

#include "platform/controls/Forms.h"

class TADOQuery;
class TButton;
class TDBGridEh;
class TDataSource;

class TForm46 : public TForm {
  KIV_CLASS(TForm46, TForm)
 public:
  explicit TForm46(TComponent* owner);
  static void Published(TPropBuilder<TForm46>& p);

  TDBGridEh* DBGridEh1 = nullptr;
  TDataSource* DataSource1 = nullptr;
  TADOQuery* app_spec = nullptr;
  TButton* Button4 = nullptr;  // "Выход"

  void FormCreate(TObject* Sender);
  void DBGridEh1DblClick(TObject* Sender);
};

extern TForm46* Form46;
