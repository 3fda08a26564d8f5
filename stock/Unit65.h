// The purchase-request lines in purchase, several of which are taken over into the current receipt
// order at once.
#pragma once

#include <vector>

#include "app/WriteRunner.h"
#include "platform/controls/Forms.h"

class TADOCommand;
class TADOConnection;
class TADOQuery;
class TDataSet;
class TButton;
class TDBGridEh;
class TDataSource;
class TEdit;

class TForm65 : public TForm {
  KIV_CLASS(TForm65, TForm)
 public:
  explicit TForm65(TComponent* owner);
  static void Published(TPropBuilder<TForm65>& p);

  TDBGridEh* DBGridEh1 = nullptr;
  TDataSource* DataSource1 = nullptr;
  TADOQuery* purchase_spec = nullptr;
  TButton* Button2 = nullptr;  // "Выбрать"
  TButton* Button1 = nullptr;  // "Выход"
  TEdit* Edit1 = nullptr;

  void FormCreate(TObject* Sender);
  void Button2Click(TObject* Sender);
};

extern TForm65* Form65;

// A purchase line chosen to go into a receipt order, as the list showed it: its item, which the receipt
// line names, and its name for the user.
struct TChosenPurchaseLine {
  TSeenRow Seen;
  Integer Item = 0;
  String Name;
  Integer Request = 0;  // the purchase request, locked before its lines
};
// The current row of list (lines in purchase) as chosen.
TChosenPurchaseLine ChosenPurchaseLine(TDataSet* list);
// The take-over of lines into receipt order order, on db, in one transaction: each line as the list showed
// it becomes a receipt line and is marked as taken; one another user took, set back, changed or deleted
// meanwhile is left, told in report with its reason in lastReason (both kept by the caller until the
// write is over). Refused when none was taken.
TWrite TakeOverPurchaseLinesWrite(TADOConnection* db, TADOCommand* command, Integer order,
                                  const std::vector<TChosenPurchaseLine>& lines, TRowsReport& report,
                                  String& lastReason);
