// Dialogs for writing report expressions: the expression builder (fields, functions with prompted
// arguments, variables, operators, and a test of the result), the editor of named expressions, and
// the settings dialogs of a label and of an expression control.
#pragma once

#include <memory>
#include <vector>

#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Grids.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/StdEdits.h"

class TQREvEnvironment;
class TQRCustomLabel;
class TQRPrintable;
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
  TButton* OkButton;
  TButton* CancelButton;
  bool Cancelled = false;
  // The expression page's answer: 0 waiting, 1 accepted, 2 cancelled.
  Integer ExprResult() const { return exprResult_; }

 protected:
  void KeyPress(Char& key) override;
  void DoClose(TCloseAction& action) override;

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
  Integer exprResult_ = 0;
};

// Shows the builder with the expression; true and the expression on one line when accepted, else
// false and the expression emptied. Without ParentForm the builder is modal; with one it stands in
// that form's top-left corner without a border while a message loop waits for its answer.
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
  // "&Add" shows "New entry" in place of the main buttons; "&OK" and "&Cancel" bring them back.
  void ShowNewEntry(bool show);

  TRadioButton* LocalDefines;
  TRadioButton* GlobalDefines;
  TStringGrid* UDFGrid;
  TGroupBox* NewEntry;
  TEdit* Name;
  TEdit* Expression;

 private:
  TQREvEnvironment* environment_;
  std::vector<TButton*> mainButtons_;
};

void ExecuteEnvironmentEditor(TQREvEnvironment* Environment, bool AllowGlobal);

// The settings of a label ("Text Settings"); the expression control's dialog adds its mask and a
// builder button.
class TQRLabelEditorForm : public TForm {
  KIV_CLASS(TQRLabelEditorForm, TForm)
 public:
  TQRLabelEditorForm(TComponent* owner, TQRCustomLabel* control);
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

 protected:
  TQRLabelEditorForm(TComponent* owner, TQRCustomLabel* control, TQRExpr* expr);

 private:
  TQRCustomLabel* control_;
  TQRExpr* expr_;
};

// "Expression settings".
class TQRExprEditorForm : public TQRLabelEditorForm {
  KIV_CLASS(TQRExprEditorForm, TQRLabelEditorForm)
 public:
  TQRExprEditorForm(TComponent* owner, TQRExpr* control);
};

// What a designer edits on one printable control. A kind of control gives its class, picture,
// name, value and settings dialog; the colour, font and alignment are the control's own.
class TQRPrintableEditor {
 public:
  explicit TQRPrintableEditor(TQRPrintable* control) : control_(control) {}
  virtual ~TQRPrintableEditor() = default;
  TQRPrintable* Control() const { return control_; }

  virtual TColor Color() const;
  virtual TFont* Font() const;
  // The class of control the editor is for.
  virtual TClass PrintableClass() const;
  virtual String Value() const { return String(); }
  virtual String GlyphResName() const { return String(); }
  virtual String ControlName() const { return String(); }
  virtual TAlignment Alignment() const;
  virtual void SetAlignment(TAlignment value);
  virtual void SetColor(TColor value);
  virtual void SetFont(TFont* value);
  virtual void SetValue(const String&) {}
  // The modal settings dialog; true when closed with "OK". A control without one answers false.
  virtual bool ShowEditor() { return false; }

 protected:
  TQRPrintable* control_;
};

class TQRLabelEditor : public TQRPrintableEditor {
 public:
  explicit TQRLabelEditor(TQRCustomLabel* control);
  TClass PrintableClass() const override;
  String Value() const override;
  String GlyphResName() const override { return u"QRLABEL"; }
  String ControlName() const override { return u"Text Control"; }
  void SetValue(const String& value) override;
  bool ShowEditor() override;

 protected:
  TQRCustomLabel* Label() const;
};

class TQRExprEditor : public TQRLabelEditor {
 public:
  explicit TQRExprEditor(TQRExpr* control);
  TClass PrintableClass() const override;
  String Value() const override;
  String GlyphResName() const override { return u"QREXPR"; }
  String ControlName() const override { return u"Expression Control"; }
  void SetValue(const String& value) override;
  bool ShowEditor() override;
};

// The editor of the most derived kind a control is (expression, label), or the plain base.
std::unique_ptr<TQRPrintableEditor> CreatePrintableEditor(TQRPrintable* control);
