// Finished goods: a list layout of receipt lines. Created at start-up; nothing opens it, and its
// buttons but "Выход" do nothing.
#pragma once

#include "platform/controls/Forms.h"

class TDBGridEh;

class TForm52 : public TForm {
  KIV_CLASS(TForm52, TForm)
 public:
  explicit TForm52(TComponent* owner);
  static void Published(TPropBuilder<TForm52>& p);

  TDBGridEh* DBGridEh1 = nullptr;

  void FormCreate(TObject* Sender);
};

extern TForm52* Form52;
