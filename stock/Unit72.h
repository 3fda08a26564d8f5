// Form 72, the issue to production: how many products of a request line to start and from which
// warehouses their blanks and paint come. On the excess road of a shift record it chooses the
// warehouses only; the shift record's save writes the issue in its own transaction. On the ordinary
// road of the reservation screen "Записать" writes the issue itself.
#pragma once

#include "platform/controls/Forms.h"

class TADOQuery;
class TButton;
class TDBLookupComboBox;
class TEdit;
class TGroupBox;
class TLabel;
struct TExcessIssue;
struct TOrdinaryIssue;

class TForm72 : public TForm {
  KIV_CLASS(TForm72, TForm)
 public:
  explicit TForm72(TComponent* owner);
  static void Published(TPropBuilder<TForm72>& p);

  TGroupBox* GroupBox1 = nullptr;
  TEdit* Edit1 = nullptr;
  TLabel* Label5 = nullptr;
  TDBLookupComboBox* cb_stock = nullptr;
  TDBLookupComboBox* cb_ral_stock = nullptr;
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TADOQuery* Stock = nullptr;
  TADOQuery* ral_stock = nullptr;

  void FormCreate(TObject* Sender);
  void Edit1KeyPress(TObject* Sender, Char& Key);
  void Edit1Exit(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);

  // The excess road: shows the form for the surplus and answers true with the warehouses set in
  // issue once "Записать" accepted them; false when the form was closed without.
  bool ChooseExcess(TExcessIssue& issue);
  // The ordinary road: shows the form for the line with its remaining quantity; "Записать" writes the
  // issue. Answers true when an issue was written.
  bool ShowOrdinary(const TOrdinaryIssue& issue);

 private:
  void WriteOrdinary();
  // Names the request the shown line belongs to.
  void ShowRequest(int doc);

  TExcessIssue* excess_ = nullptr;
  const TOrdinaryIssue* ordinary_ = nullptr;
  bool chosen_ = false;
};

extern TForm72* Form72;
