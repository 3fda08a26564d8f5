// The simple filter dialog: a column condition composed of two lines (an operator from a list and a
// value typed or picked from the column's values) joined by And or Or, written back as the text the
// user would type into the filter row. One dialog per process, made on first use.
#pragma once

#include <vector>

#include "gridlib/dbgrid/STFilterExpressionEh.h"
#include "platform/controls/Forms.h"

class TBevel;
class TButton;
class TColumnEh;
class TCustomDBGridEh;
class TComboBox;
class TDBComboBoxEh;
class TDBDateTimeEditEh;
class TDBNumberEditEh;
class TEdit;
class TLabel;
class TRadioButton;

// The operator codes of a dialog line, in the order of the operator list.
enum TSimpleFilterCodeEh : Integer {
  sfcValueOnlyEh,
  sfcEqualsEh,
  sfcNotEqualEh,
  sfcGreaterEh,
  sfcGreaterOrEqualEh,
  sfcLessEh,
  sfcLessOrEqualEh,
  sfcBeginsWithEh,
  sfcNotBeginsWithEh,
  sfcEndsWithEh,
  sfcNotEndsWithEh,
  sfcContainsEh,
  sfcNotContainsEh,
  sfcLikeEh,
  sfcNotLikeEh,
  sfcInListEh,
  sfcNotInListEh,
  sfcIsBlankEh,
  sfcIsNotBlankEh
};

// The filter-row text of one line; empty for a line without operator and value. A value of a text
// column is quoted with its inner quotes doubled, so that the parser reads it back whole.
String SimpleFilterLineTextEh(TSimpleFilterCodeEh code, const String& value, TSTOperandTypeEh type);
// The two lines joined by the relation; line 1 alone when line 2 gives no text.
String SimpleFilterTextEh(const String& line1, const String& line2, bool orRelation);
// The line code and the value-box text of one operator of a condition and its operand as written;
// the pattern operators are told apart by the "%" marks at the ends of the value, which are stripped.
void SimpleFilterLineOfConditionEh(TSTFilterOperatorEh op, const String& operandText,
                                   TSimpleFilterCodeEh& code, String& value);
// Whether the pattern operators (begins with ... not like) are offered for the column.
bool SimpleFilterOffersPatternsEh(TColumnEh* column);

class TDBGridEhSimpleFilterDialog : public TForm {
  KIV_CLASS(TDBGridEhSimpleFilterDialog, TForm)
 public:
  explicit TDBGridEhSimpleFilterDialog(TComponent* owner);
  ~TDBGridEhSimpleFilterDialog() override;
  static void Published(TPropBuilder<TDBGridEhSimpleFilterDialog>& p);

  TLabel* Label1 = nullptr;
  TBevel* Bevel1 = nullptr;
  TComboBox* ComboBox1 = nullptr;
  TEdit* Edit1 = nullptr;
  TRadioButton* rbAnd = nullptr;
  TRadioButton* rbOr = nullptr;
  TComboBox* ComboBox2 = nullptr;
  TEdit* Edit2 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;
  TButton* bOk = nullptr;
  TButton* bCancel = nullptr;
  TDBComboBoxEh* DBComboBoxEh1 = nullptr;
  TDBComboBoxEh* DBComboBoxEh2 = nullptr;
  // Present in the form, never shown: every line takes its value as text from its value box.
  TDBDateTimeEditEh* DBDateTimeEditEh1 = nullptr;
  TDBDateTimeEditEh* DBDateTimeEditEh2 = nullptr;
  TDBNumberEditEh* DBNumberEditEh1 = nullptr;
  TDBNumberEditEh* DBNumberEditEh2 = nullptr;

  TColumnEh* GetColumn() const { return FColumn; }
  // The column whose condition the dialog edits; null once the column's grid is freed.
  void SetColumn(TColumnEh* value);
  bool GetChildrenRightToLeft() const { return FChildrenRightToLeft; }

  // Fills both lines from the column's condition, with the column's values in the value boxes.
  virtual void Init();
  void InitSignComboBox(TComboBox* box);
  void InitValuesComboBox(TDBComboBoxEh* box, TEdit* pos);
  void FillColumnValueList(TStrings* items);
  void FillDialogFromColumnFilter(const TSTFilterExpressionEh& filter);
  // Writes the lines as the column's condition text; a text that does not parse raises and leaves the
  // condition as it was.
  void SetFilterFromDialog();
  virtual void UpdateLocalizedTexts();

  // The code of a line's selected operator (the empty line when none is selected).
  TSimpleFilterCodeEh SelectedCode(TComboBox* box) const;
  // Selects the operator of code; nothing is selected when the list does not offer it.
  void SelectCode(TComboBox* box, TSimpleFilterCodeEh code);

  // A line's value: the text of its value box.
  String LineValueText(TComboBox* signs) const;

  void FormCreate(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void DBComboBoxEh1Change(TObject* Sender);

 protected:
  void Dispatch(TMessage& message) override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void MirrorChildren();
  std::vector<TSimpleFilterCodeEh>& CodesOf(TComboBox* box);
  const std::vector<TSimpleFilterCodeEh>& CodesOf(TComboBox* box) const;

  TColumnEh* FColumn = nullptr;
  // The column's grid, which tells the dialog when it is freed; by then its columns are gone.
  TCustomDBGridEh* FGrid = nullptr;
  bool FChildrenRightToLeft = false;
  std::vector<TSimpleFilterCodeEh> FCodes1;
  std::vector<TSimpleFilterCodeEh> FCodes2;
};

// The process's dialog, nil before the first use.
extern TDBGridEhSimpleFilterDialog* DBGridEhSimpleFilterDialog;

// The process's dialog, made on first use (owned by the application).
TDBGridEhSimpleFilterDialog* GetSimpleFilterDialog();
// Shows the dialog for the column's condition; answers whether it closed with OK.
bool ShowSimpleFilterDialog(TColumnEh* column);
