// Material needs for issue: the issue lines written by the issue to production; "Отгрузить" releases
// the request line of the current one into production with its planned operations.
#pragma once

#include "platform/controls/Forms.h"

class TButton;
class TDBGridEh;
class TDataSource;

class TForm47 : public TForm {
  KIV_CLASS(TForm47, TForm)
 public:
  explicit TForm47(TComponent* owner);
  static void Published(TPropBuilder<TForm47>& p);

  TDBGridEh* DBGridEh1 = nullptr;
  TDataSource* DataSource1 = nullptr;  // the data module's issue lines
  TButton* Button1 = nullptr;          // "Отгрузить"
  TButton* Button4 = nullptr;          // "Выход"

  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Button1Click(TObject* Sender);
};

extern TForm47* Form47;
