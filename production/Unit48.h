// Form 48, the stock reservation of a request line, and the excess road a shift record takes when more
// pieces were made than the line needed: a new line of the same product takes the surplus over,
// with its blanks and paint reserved and taken at once.
#pragma once

#include <functional>

#include "platform/controls/Forms.h"
#include "platform/rtl/Variant.h"

class TADOCommand;
class TADOConnection;

class TButton;
class TDBEdit;
class TDBGridEh;
class TDataSource;
class TSeenRow;

class TForm48 : public TForm {
  KIV_CLASS(TForm48, TForm)
 public:
  explicit TForm48(TComponent* owner);
  static void Published(TPropBuilder<TForm48>& p);

  TDBEdit* DBEdit1 = nullptr;  // the product
  TDBEdit* DBEdit2 = nullptr;  // its blank
  TDBGridEh* DBGridEh1 = nullptr;
  TDataSource* DataSource1 = nullptr;  // the data module's request lines of one product
  TButton* Button1 = nullptr;          // "Резерв"
  TButton* Button4 = nullptr;          // "Выход"

  void FormCreate(TObject* Sender);
  void Button1Click(TObject* Sender);

  // "Резерв" on the current line: checks its needs against free stock, offers supply requests for
  // what is short and shows the issue form. Answers 1 after a completed issue or a request made
  // without the issue form, else 0.
  int ReserveMaterials();
  // The supply request of one kind for the current line, its message shown; answers its result.
  int CreateSupplyRequest(int kind);
  // The same for the line as the user saw it (SupplyLineSeen), wherever the list stands now.
  int CreateSupplyRequestFor(const TSeenRow& line, int kind);

  // Set by the issue form's "Записать": 1 after a completed issue, 0 after a refused one.
  int IssueDone = 0;
};

extern TForm48* Form48;

// Reads the reservation's line list again on its record number, and the current production list when
// it is open: after a write, and after a refusal, so that neither shows what another user changed.
void RefreshReserveLists();

// What the issue form's ordinary road needs of the line being reserved.
struct TOrdinaryIssue {
  int LineId = 0;
  int Doc = 0;  // the line's request
  int Blank = 0, Paint = 0;
  String Quantity;       // the line's remaining quantity as the list shows it
  double Remaining = 0;  // the same as read, which the reservation compares under its lock
  double BlankPerPiece = 0;
  double BlankNeed = 0;
};
// Shows the issue form for the line; set by the issue form. Answers whether an issue was written.
extern std::function<bool(const TOrdinaryIssue& issue)> ShowOrdinaryIssue;

// The surplus of one request line and what issuing it takes.
struct TExcessIssue {
  int SpecId = 0;  // the line the surplus was made on
  double Surplus = 0;
  int Product = 0, Doc = 0, Paint = 0, Blank = 0;
  double BlankPerPiece = 0, PaintPerPiece = 0;  // per product
  double FreeBlanks = 0, FreePaint = 0;         // over all warehouses
  Variant Price, CostPrice;                     // of the line
  // The warehouses chosen for the blanks and (a painted line only) the paint.
  int BlankStock = 0, PaintStock = 0;

  // Unrounded, as the item keeps its use per piece: at an issue line's four places the need is the product
  // rounded once, as the server issues and writes it off.
  double Blanks() const { return BlankPerPiece * Surplus; }
  double PaintNeed() const { return PaintPerPiece * Surplus; }
};

// Reads the line's figures and checks the surplus against free stock; a refusal is told in the runner's
// box once reread has read the caller's lists again, and answers false. Writes nothing.
bool PrepareExcessIssue(int specId, double surplus, TExcessIssue& issue, const std::function<void()>& reread);
// The warehouses of the issue, chosen by the user on the issue form's excess road; false when the
// form was closed without an issue. Set by the issue form.
extern std::function<bool(TExcessIssue& issue)> ChooseExcessWarehouses;
