// Field-text, expression and system-data controls: the value of a dataset field, of a report
// expression (with its aggregates accumulated record by record) or of the run (page number, date,
// time, detail number), formatted and printed as a label.
#pragma once

#include <vector>

#include "reportlib/engine/QREvaluator.h"
#include "reportlib/engine/QRExtraFunctions.h"
#include "reportlib/engine/controls/QRLabels.h"

class TDataSet;
class TField;

class TQRDBText : public TQRCustomLabel {
  KIV_CLASS(TQRDBText, TQRCustomLabel)
 public:
  static void Published(TPropBuilder<TQRDBText>& p);
  explicit TQRDBText(TComponent* owner);

  TDataSet* GetDataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* value);
  const String& GetDataField() const { return dataField_; }
  void SetDataField(const String& value);
  const String& GetMask() const { return mask_; }
  void SetMask(const String& value) { mask_ = value; }
  bool GetCaptionBased() const override { return !isMemo_; }
  bool Stretches() const override { return true; }

  // The field's text on the current record, formatted by the mask; empty without a field or when
  // reading or formatting fails.
  String FieldText();
  // The same into text, whose room serves again from one record to the next.
  void FieldText(String& text);
  void GetFieldString(String& DataStr) override;
  void Prepare() override;
  void Print(Integer OfsX, Integer OfsY) override;
  void Unprepare() override;
  void GetExpandedHeight(Extended& newheight) override;
  // Right to left mirrors the alignment of texts only: numbers and dates keep theirs.
  bool UseRightToLeftAlignment() const override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TField* CurrentField();
  // How a field of the class prints: the class tests are made once per field object, not per record.
  enum class TFieldKind : Byte { Memo, Text, Integer, Float, DateTime, Other };
  static TFieldKind KindOf(const TField* field);
  // FieldText, inlined where a record's print reads it.
  [[gnu::always_inline]] inline void ReadFieldText(String& text);
  // Notes the kind of a field object not met before (or whose class changed).
  [[gnu::noinline]] void Classify(const TField* field);
  // The field's text for every case but a string field's own text; may throw as the field does.
  [[gnu::noinline]] void OtherFieldText(TField* field, String& text);

  TField* field_ = nullptr;
  const TField* classified_ = nullptr;
  TClass classifiedClass_ = nullptr;
  TFieldKind kind_ = TFieldKind::Other;
  // A string field of the base class shows what it holds: its text is read in place.
  bool plainText_ = false;
  std::vector<Char> textScratch_;
  Integer fieldNo_ = -1;
  bool fieldOK_ = false;
  TDataSet* dataSet_ = nullptr;
  String dataField_;
  String mask_;
  bool isMemo_ = false;
};

class TQRExpr : public TQRCustomLabel, public IQRExprCaption {
  KIV_CLASS(TQRExpr, TQRCustomLabel)
 public:
  static void Published(TPropBuilder<TQRExpr>& p);
  explicit TQRExpr(TComponent* owner);

  const String& GetExpression() const { return expression_; }
  void SetExpression(const String& value);
  const String& GetMask() const { return mask_; }
  void SetMask(const String& value);
  TComponent* GetMaster() const { return master_; }
  void SetMaster(TComponent* value);
  bool GetResetAfterPrint() const { return resetAfterPrint_; }
  void SetResetAfterPrint(bool value) { resetAfterPrint_ = value; }
  // The evaluator's current value; an error while it is not prepared.
  TQREvResult GetValue();
  void Reset() { evaluator_.Reset(); }
  String GetCurrentCaption() override { return printCaption_; }

  void Prepare() override;
  void Print(Integer OfsX, Integer OfsY) override;
  void Unprepare() override;
  void ControllerNotify(TObject* Sender, Integer Operation) override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  String FormatResult(const TQREvResult& value) const;

  TQREvaluator evaluator_;
  String expression_;
  String mask_;
  TComponent* master_ = nullptr;
  bool resetAfterPrint_ = false;
};

enum TQRSysDataType {
  qrsTime,
  qrsDate,
  qrsDateTime,
  qrsPageNumber,
  qrsReportTitle,
  qrsDetailCount,
  qrsDetailNo,
  qrsPageOfPages
};

// A text of the run after a fixed Text: the page number, "page X of Y", date, time, the detail
// number. For "page X of Y" the report first runs once only to count its pages.
class TQRSysData : public TQRCustomLabel {
  KIV_CLASS(TQRSysData, TQRCustomLabel)
 public:
  static void Published(TPropBuilder<TQRSysData>& p);
  explicit TQRSysData(TComponent* owner);

  TQRSysDataType GetData() const { return data_; }
  void SetData(TQRSysDataType value);
  const String& GetText() const { return text_; }
  void SetText(const String& value);
  // The text for the data at this point of the run.
  String DataText() const;

  void Print(Integer OfsX, Integer OfsY) override;
  void Unprepare() override;
  bool NeedsPageCount() const override;

 private:
  void ShowDesignText();

  TQRSysDataType data_ = qrsTime;
  String text_;
};

// Registers the text controls for component streaming; idempotent.
void InitializeReportControls();
