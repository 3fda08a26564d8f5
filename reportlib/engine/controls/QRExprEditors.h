// Dialogs for writing report expressions: the expression builder (fields, functions with prompted
// arguments, variables, operators, and a test of the result), the editor of named expressions, and
// the settings dialogs of a label and of an expression control.
#pragma once

#include <vector>

#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Grids.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/StdEdits.h"

class TQREvEnvironment;
class TQRCustomLabel;
class TQRExpr;
class TStringList;

// The builder's expression edit: a long expression wraps instead of scrolling.
class TWordWrapEdit : public TMemo {
  KIV_CLASS(TWordWrapEdit, TMemo)
 public:
  explicit TWordWrapEdit(TComponent* owner);
};

class TQRExpressionBuilder : public TForm {
  KIV_CLASS(TQRExpressionBuilder, TForm)
 public:
  TQRExpressionBuilder(TComponent* owner, TComponent* datasetForm, TQREvEnvironment* localEnvironment);
  ~TQRExpressionBuilder() override;

  // The edit's text without its line breaks.
  String GetExpression() const;
  void SetExpression(const String& value);
  void SetHeading(const String& value);
  // The message "Valida&te" shows for the current text.
  String ValidateText() const;
  // Replaces the edit's selection and puts the cursor behind it.
  void Insert(const String& text);

  // Function page: the functions of a category (0 "All", 1 "Date & time" ... 7 "Other").
  void SelectCategory(Integer index);
  // "Continue" on the selected function: the argument rows, or the bare name inserted at once.
  void ContinueWithFunction();
  // "OK" of the argument rows: the call inserted.
  void AcceptParameters();
  // The call text of a function with its arguments: NAME(a,b,c), the bare name without arguments.
  static String CallText(const String& name, const std::vector<String>& arguments);
  // The caption of an argument row for its letter (B, N, S, V).
  static String ArgumentCaption(Char letter, Integer number);

  // Panels, one in front at a time.
  TPanel* MainPage;
  TPanel* FieldPage;
  TPanel* FuncPage;
  TPanel* ParamPage;
  TPanel* VarPage;
  TLabel* Heading;
  TWordWrapEdit* Expr;
  TListBox* AvailableDatasets;
  TListBox* AvailableFields;
  TListBox* Categories;
  TListBox* AvailableFunc;
  TLabel* FuncName;
  TLabel* FuncDescription;
  TLabel* ParamFuncName;
  TLabel* ParamFuncDescription;
  TScrollBox* FuncParamSB;
  std::vector<TEdit*> ParamEdits;
  TListBox* AvailableVariables;
  TEdit* VariableValue;
  TButton* ValidateButton;
  bool Cancelled = false;

 protected:
  void KeyPress(Char& key) override;

 private:
  void Build();
  void ShowPage(TPanel* page);
  void FillLists();
  void ShowFields();
  void ShowFunction();
  void ShowVariable();
  TButton* Button(TWinControl* parent, const String& caption, Integer left, Integer top, Integer width = 75);
  TListBox* List(TWinControl* parent, Integer left, Integer top, Integer width, Integer height);

  TComponent* datasetForm_;
  TQREvEnvironment* localEnvironment_;
  TStringList* datasets_ = nullptr;
  String functionName_;
  String functionArgs_;
};

// Shows the builder with the expression; true and the expression on one line when accepted, else
// false and the expression emptied.
bool ExecuteExpressionBuilder(const String& Heading, String& Expression, TComponent* DatasetForm,
                              TQREvEnvironment* LocalEnvironment, TCustomForm* ParentForm = nullptr);

class TQREnvironmentEditor : public TForm {
  KIV_CLASS(TQREnvironmentEditor, TForm)
 public:
  TQREnvironmentEditor(TComponent* owner, TQREvEnvironment* environment, bool allowGlobal);

  // The environment the grid shows: the local one, or the global one with "&Global defines".
  TQREvEnvironment* Shown() const;
  void Refill();
  // A new entry; an empty name or one that is there already is refused with a message.
  bool AddEntry(const String& name, const String& expression);
  // What typing in a cell does: a name renames the entry (refused like AddEntry), an expression
  // replaces the entry's unless the environment is prepared.
  bool SetCell(Integer col, Integer row, const String& text);
  void DeleteEntry(Integer row);

  TRadioButton* LocalDefines;
  TRadioButton* GlobalDefines;
  TStringGrid* UDFGrid;
  TGroupBox* NewEntry;
  TEdit* Name;
  TEdit* Expression;

 private:
  TQREvEnvironment* environment_;
};

void ExecuteEnvironmentEditor(TQREvEnvironment* Environment, bool AllowGlobal);

// The settings of a label ("Text Settings") or of an expression control ("Expression settings").
class TQRControlSettingsForm : public TForm {
  KIV_CLASS(TQRControlSettingsForm, TForm)
 public:
  TQRControlSettingsForm(TComponent* owner, TQRCustomLabel* control);
  // Writes the values back; a width or height that is not a whole number from 1 to 9999 changes
  // nothing and answers false after saying so.
  bool Apply();

  TEdit* Value;
  TEdit* WidthEdit;
  TEdit* HeightEdit;
  TCheckBox* AutoSizeBox;
  TCheckBox* StretchBox;
  TCheckBox* TransparentBox;
  TEdit* Mask = nullptr;

 private:
  TQRCustomLabel* control_;
  TQRExpr* expr_;
};

class TQRLabelEditor {
 public:
  explicit TQRLabelEditor(TQRCustomLabel* control) : control_(control) {}
  virtual ~TQRLabelEditor() = default;
  virtual String ControlName() const { return u"Text Control"; }
  virtual String GlyphResName() const { return u"QRLABEL"; }
  virtual String Value() const;
  virtual void SetValue(const String& value);
  // The modal dialog; true when closed with "OK".
  virtual bool ShowEditor();

 protected:
  TQRCustomLabel* control_;
};

class TQRExprEditor : public TQRLabelEditor {
 public:
  explicit TQRExprEditor(TQRExpr* control);
  String ControlName() const override { return u"Expression Control"; }
  String GlyphResName() const override { return u"QREXPR"; }
  String Value() const override;
  void SetValue(const String& value) override;
};
