// The choice of the warehouse an issue line is served from: the warehouses holding a stock row of the
// line's item, each with the row's reserve. The line's reserve moves with it: a warehouse whose free
// stock cannot cover it is refused.
#pragma once

#include "platform/controls/Forms.h"

class TADOQuery;
class TButton;
class TDBLookupComboBox;
class TDataSet;
class TDataSource;

class TForm57 : public TForm {
  KIV_CLASS(TForm57, TForm)
 public:
  explicit TForm57(TComponent* owner);
  static void Published(TPropBuilder<TForm57>& p);

  TDBLookupComboBox* LCB_id_stk = nullptr;
  TDataSource* DataSource1 = nullptr;  // stocks
  TADOQuery* stocks = nullptr;         // the item's stock rows, parameter id_ii
  TButton* Button1 = nullptr;          // "Выбрать"

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void Button1Click(TObject* Sender);

  // The issue lines whose current line is served; by default the data module's spec_out.
  void SetLines(TDataSet* lines) { lines_ = lines; }

 private:
  TDataSet* Lines() const;

  TDataSet* lines_ = nullptr;
};

extern TForm57* Form57;
