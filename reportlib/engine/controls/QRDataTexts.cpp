// Field-text, expression and system-data controls: their text on the current record or at this
// point of the run, formatted by a mask, printed as a label.
#include "reportlib/engine/controls/QRDataTexts.h"

#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "reportlib/engine/QRControllers.h"
#include "reportlib/engine/QREvElements.h"
#include "reportlib/engine/RezavOze.h"
#include "reportlib/engine/controls/QRGrControls.h"
#include "reportlib/engine/controls/QRPGrid.h"
#include "reportlib/engine/controls/QRShapes.h"

// ---- TQRDBText ----

void TQRDBText::Published(TPropBuilder<TQRDBText>& p) {
  using D = TQRDBText;
  p.Object(u"DataSet", &D::GetDataSet, &D::SetDataSet);
  p.Str(u"DataField", &D::GetDataField, &D::SetDataField);
  p.Str(u"Mask", &D::GetMask, &D::SetMask);
  p.Bool(u"FullJustify", &D::GetFullJustify, &D::SetFullJustify).Default(false);
  p.Int(u"MaxBreakChars", &D::GetMaxBreakChars, &D::SetMaxBreakChars).Default(5);
}

TQRDBText::TQRDBText(TComponent* owner) : TQRCustomLabel(owner) {}

// The old dataset's notification is dropped before the pointer changes, so Notification has only
// the current dataset to watch for.
void TQRDBText::SetDataSet(TDataSet* value) {
  if (dataSet_) dataSet_->RemoveFreeNotification(this);
  dataSet_ = value;
  if (value) value->FreeNotification(this);
}

void TQRDBText::SetDataField(const String& value) {
  dataField_ = value;
  SetCaption(value);
}

// A dataset going away takes its fields with it, so the cached field is forgotten together with
// the dataset. With fieldOK_ false and dataSet_ null, reads that follow end in an empty text
// instead of following a stale pointer.
void TQRDBText::Notification(TComponent* component, TOperation operation) {
  TQRCustomLabel::Notification(component, operation);
  if (operation == opRemove && component == dataSet_) {
    dataSet_ = nullptr;
    field_ = nullptr;
    fieldOK_ = false;
  }
}

// Looks the field up once, so that records can be read through field_ without a search by name.
// When the name is not found, fieldOK_ stays false and CurrentField tries again at each read.
void TQRDBText::Prepare() {
  TQRCustomLabel::Prepare();
  field_ = nullptr;
  fieldOK_ = false;
  isMemo_ = false;
  if (!dataSet_) return;
  field_ = dataSet_->FindField(dataField_);
  if (!field_) return;
  fieldNo_ = field_->GetIndex();
  fieldOK_ = true;
  if (dynamic_cast<TMemoField*>(field_) || dynamic_cast<TBlobField*>(field_)) {
    // A memo prints from lines_, which OtherFieldText fills; the caption is emptied so that it
    // does not print the design-time field name.
    isMemo_ = true;
    SetPrintCaption(String());
  }
}

void TQRDBText::Unprepare() {
  field_ = nullptr;
  TQRCustomLabel::Unprepare();
  // Passing the field's own name through SetDataField puts it back as the caption, in place of
  // what the run left there.
  SetDataField(dataField_.empty() ? GetName() : dataField_);
}

// Tries the field found by Prepare, then the position noted there, then the name. A null result
// makes ReadFieldText give an empty text.
TField* TQRDBText::CurrentField() {
  if (fieldOK_) return field_;
  // Default fields are made anew at every open: the field is found again by its position.
  if (dataSet_ && dataSet_->GetActive() && dataSet_->GetDefaultFields() && fieldNo_ >= 0 &&
      fieldNo_ < dataSet_->GetFields()->GetCount())
    return dataSet_->GetFields()->GetField(fieldNo_);
  // Reached for persistent fields, or when the noted position is outside the field list.
  if (dataSet_ && dataSet_->GetActive()) return dataSet_->FindField(dataField_);
  return nullptr;
}

// The first match wins, and dynamic_cast gives a descendant the kind of its ancestor. Whatever
// matches nothing becomes Other, which OtherFieldText shows by its display text, without the mask.
TQRDBText::TFieldKind TQRDBText::KindOf(const TField* field) {
  if (dynamic_cast<const TMemoField*>(field) || dynamic_cast<const TBlobField*>(field))
    return TFieldKind::Memo;
  if (dynamic_cast<const TStringField*>(field)) return TFieldKind::Text;
  if (dynamic_cast<const TIntegerField*>(field) || dynamic_cast<const TLargeintField*>(field))
    return TFieldKind::Integer;
  if (dynamic_cast<const TBCDField*>(field) || dynamic_cast<const TFloatField*>(field))
    return TFieldKind::Float;
  if (dynamic_cast<const TDateTimeField*>(field) || dynamic_cast<const TSQLTimeStampField*>(field))
    return TFieldKind::DateTime;
  return TFieldKind::Other;
}

String TQRDBText::FieldText() {
  String text;
  FieldText(text);
  return text;
}

void TQRDBText::FieldText(String& text) { ReadFieldText(text); }

void TQRDBText::ReadFieldText(String& text) {
  // Cleared before each read: only the masked number branches of OtherFieldText set it again, so
  // the mask of one record's number does not stay for a null or a text on the next.
  numberMask_ = nullptr;
  // A closed dataset has let its default fields go: nothing of it is read.
  if (!dataSet_ || !dataSet_->GetActive()) return text.clear();
  try {
    TField* field = fieldOK_ ? field_ : CurrentField();
    if (!field) return text.clear();
    // The class is compared as well as the address, because a new field object may be allocated
    // where a freed one stood and be of another class.
    if (field != classified_ || field->ClassType() != classifiedClass_) [[unlikely]]
      Classify(field);
    // Mostly a string field shown as it holds it: its text is read in place. The other kinds, and
    // a text the field's handler makes, are read out of line.
    if (plainText_ && !field->OnGetText) [[likely]] {
      std::u16string_view value;
      if (!field->ReadText(value, textScratch_)) value = {};
      // The characters are copied into text here, so the result does not depend on the view once
      // the dataset moves to another record.
      text.assign(value);
      return;
    }
    OtherFieldText(field, text);
  } catch (const Exception&) {
    // A value that cannot be read or formatted prints empty; the report goes on.
    numberMask_ = nullptr;
    text.clear();
  }
}

void TQRDBText::Classify(const TField* field) {
  kind_ = KindOf(field);
  classified_ = field;
  classifiedClass_ = field->ClassType();
  // Only TStringField itself qualifies. A descendant still gets the Text kind from KindOf, but is
  // read through GetDisplayText in OtherFieldText.
  plainText_ = classifiedClass_ == TStringField::StaticClass();
}

void TQRDBText::OtherFieldText(TField* field, String& text) {
  if (kind_ == TFieldKind::Memo) {
    // The memo's content goes to lines_ as a side effect, and the caller receives an empty string.
    lines_->SetText(field->GetAsString());
    return text.clear();
  }
  // Strings ignore the mask, whatever it holds.
  if (mask_.empty() || kind_ == TFieldKind::Text) {
    text = field->GetDisplayText();
    return;
  }
  // A number is read with its null mark at once; a null prints as the field shows it.
  if (kind_ == TFieldKind::Integer) {
    Int64 value = 0;
    if (!field->ReadInteger(value)) {
      text = field->GetDisplayText();
      return;
    }
    // Marks the text as a number made by this mask. With mask "0.00" the integer 7 becomes "7.00",
    // given a point as decimal separator. If FormatFloat throws, the handler in ReadFieldText
    // takes the mark back.
    numberMask_ = &mask_;
    text = FormatFloat(mask_, static_cast<Extended>(value));
    return;
  }
  if (kind_ == TFieldKind::Float) {
    double value = 0;
    if (!QRReadFieldNumber(field, value)) {
      text = field->GetDisplayText();
      return;
    }
    numberMask_ = &mask_;
    text = FormatFloat(mask_, value);
    return;
  }
  // A null date must not reach FormatDateTime, which would print some date for it; it falls
  // through to the display text.
  if (kind_ == TFieldKind::DateTime && !field->GetIsNull()) {
    text = FormatDateTime(mask_, field->GetAsDateTime());
    return;
  }
  // A null, or a mask that has no meaning for the kind (a Boolean, say): as the field shows it.
  text = field->GetDisplayText();
}

// While the field is unknown the control counts as text and is mirrored. Before Prepare, and after
// Unprepare, field_ is null, so the field is looked up by name at each call.
bool TQRDBText::UseRightToLeftAlignment() const {
  if (GetBiDiMode() != bdRightToLeft) return false;
  const TField* f = field_;
  if (!f && dataSet_ && !dataField_.empty()) f = dataSet_->FindField(dataField_);
  if (!f) return true;
  switch (f->GetDataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftAutoInc:
      return false;
    default:
      return true;
  }
}

// DataStr is left as the caller passed it when the control may not print.
void TQRDBText::GetFieldString(String& DataStr) {
  if (CanPrint()) DataStr = FieldText();
}

void TQRDBText::Print(Integer OfsX, Integer OfsY) {
  if (!CanPrint()) return;
  // A continuation goes on with the text laid out when it began.
  if (printFinished_) ReadFieldText(printCaption_);
  doneFormat_ = false;
  PrintText(OfsX, OfsY);
}

void TQRDBText::GetExpandedHeight(Extended& newheight) {
  // The current record's text has to be in place before the base class works out the height;
  // otherwise the band would be stretched for the text of an earlier record.
  SetPrintCaption(FieldText());
  TQRCustomLabel::GetExpandedHeight(newheight);
}

// ---- TQRExpr ----

void TQRExpr::Published(TPropBuilder<TQRExpr>& p) {
  using E = TQRExpr;
  p.Str(u"Expression", &E::GetExpression, &E::SetExpression);
  p.Str(u"Mask", &E::GetMask, &E::SetMask);
  p.Object(u"Master", &E::GetMaster, &E::SetMaster);
  p.Bool(u"ResetAfterPrint", &E::GetResetAfterPrint, &E::SetResetAfterPrint).Default(false);
}

// Going through SetExpression gives a new control the "(none)" caption.
TQRExpr::TQRExpr(TComponent* owner) : TQRCustomLabel(owner) { SetExpression(String()); }

// Stores and shows the expression without parsing it. The evaluator receives it in Prepare, so a
// change made during a run takes effect at the next Prepare.
void TQRExpr::SetExpression(const String& value) {
  expression_ = value;
  SetCaption(value.empty() ? String(u"(none)") : value);
  Invalidate();
}

void TQRExpr::SetMask(const String& value) {
  mask_ = value;
  SetExpression(expression_);
}

void TQRExpr::SetMaster(TComponent* value) {
  if (master_) master_->RemoveFreeNotification(this);
  master_ = value;
  if (value) value->FreeNotification(this);
}

void TQRExpr::Notification(TComponent* component, TOperation operation) {
  TQRCustomLabel::Notification(component, operation);
  if (operation == opRemove && component == master_) master_ = nullptr;
}

// An unprepared evaluator yields an error with an empty message, which FormatResult turns into an
// empty text.
TQREvResult TQRExpr::GetValue() {
  if (evaluator_.GetPrepared()) return evaluator_.Value();
  TQREvResult result;
  SetErrorResult(String(), result);
  return result;
}

// The datasets and functions are handed over before the expression is prepared, and GetIsAggreg is
// asked only afterwards, since it depends on the prepared expression.
void TQRExpr::Prepare() {
  TQRCustomLabel::Prepare();
  if (!parentReport_) return;
  evaluator_.SetDataSets(parentReport_->GetAllDataSets());
  evaluator_.SetEnvironment(parentReport_->GetFunctions());
  evaluator_.Prepare(expression_);
  // Chooses whose records drive the aggregates. A master that is a report or a subdetail notifies
  // this control whether or not the expression aggregates; without a master, only an aggregate
  // expression registers, with the parent report. A master of another type registers nothing.
  if (master_) {
    if (auto* report = dynamic_cast<TRezavOze*>(master_))
      report->AddNotifyClient(this);
    else if (auto* sub = dynamic_cast<TQRSubDetail*>(master_))
      sub->AddNotifyClient(this);
  } else if (evaluator_.GetIsAggreg()) {
    parentReport_->AddNotifyClient(this);
  }
  // The run starts with fresh aggregates, whatever a previous run accumulated.
  evaluator_.Reset();
}

void TQRExpr::Unprepare() {
  // The dataset list belongs to the report, so the evaluator lets go of it when the run ends.
  evaluator_.SetDataSets(nullptr);
  evaluator_.UnPrepare();
  TQRCustomLabel::Unprepare();
  SetExpression(expression_);
}

void TQRExpr::ControllerNotify(TObject* Sender, Integer Operation) {
  TQRCustomLabel::ControllerNotify(Sender, Operation);
  // One detail notification adds one record: three details before a footer mean three DoAggregate
  // calls, and the footer's Print then reads the accumulated value.
  if (Operation == qrNotifyDetail && evaluator_.GetPrepared()) evaluator_.DoAggregate();
}

String TQRExpr::FormatResult(const TQREvResult& value) const {
  switch (value.Kind) {
    case resInt:
      return FormatFloat(mask_, static_cast<Extended>(value.intResult));
    case resDouble:
      // %m is the money specifier of Format and means nothing to FormatFloat, so such a mask takes
      // the other formatter.
      if (mask_.find(u"%m") != String::npos) return Format(mask_, {value.dblResult});
      return FormatFloat(mask_, value.dblResult);
    case resString:
    case resError:
      return value.StringVal;
    case resBool:
      return value.booResult ? u"True" : u"False";
  }
  return String();
}

void TQRExpr::Print(Integer OfsX, Integer OfsY) {
  if (!CanPrint()) return;
  // The expression is evaluated when a new text begins. A continuation keeps the caption already
  // laid out, even if the value has moved on since.
  if (printFinished_) {
    const TQREvResult value = GetValue();
    SetPrintCaption(FormatResult(value));
    const bool number = value.Kind == resInt || value.Kind == resDouble;
    numberMask_ = number && mask_.find(u"%m") == String::npos ? &mask_ : nullptr;
  }
  doneFormat_ = false;
  PrintText(OfsX, OfsY);
  // PrintText may leave a part for a continuation; the aggregates are reset only once the last
  // part is out.
  if (resetAfterPrint_ && printFinished_) evaluator_.Reset();
}

// ---- TQRSysData ----

namespace {

// The names stand in the order of TQRSysDataType. The static object outlives the call, so the
// returned pointer stays valid.
const TTypeInfo* SysDataType() {
  static const TTypeInfo t = TTypeInfo::Enum(
      u"TQRSysDataType", {u"qrsTime", u"qrsDate", u"qrsDateTime", u"qrsPageNumber", u"qrsReportTitle",
                          u"qrsDetailCount", u"qrsDetailNo", u"qrsPageOfPages"});
  return &t;
}

// Indexed by TQRSysDataType in ShowDesignText, so the order must follow the enum: qrsDetailNo is 6
// and finds "Detail No".
constexpr const Char* SysDataNames[] = {u"Time",         u"Date",         u"Date Time", u"Page Number",
                                        u"Report Title", u"Detail Count", u"Detail No", u"Page X of Y"};

}  // namespace

void TQRSysData::Published(TPropBuilder<TQRSysData>& p) {
  p.Enum(u"Data", SysDataType(), &TQRSysData::GetData, &TQRSysData::SetData).Default(qrsTime);
  p.Str(u"Text", &TQRSysData::GetText, &TQRSysData::SetText);
  p.Enum(u"WrapStyle", WrapStyleType(), &TQRSysData::GetWrapStyle, &TQRSysData::SetWrapStyle)
      .Default(BreakOnSpaces);
  p.Enum(u"VerticalAlignment", TextLayoutType(), &TQRSysData::GetVerticalAlignment,
         &TQRSysData::SetVerticalAlignment)
      .Default(tlTop);
}

TQRSysData::TQRSysData(TComponent* owner) : TQRCustomLabel(owner) { ShowDesignText(); }

// Shows what will print without a value for it: Text "No. " with qrsPageNumber gives "No. (Page
// Number)".
void TQRSysData::ShowDesignText() { SetCaption(text_ + u"(" + SysDataNames[data_] + u")"); }

void TQRSysData::SetData(TQRSysDataType value) {
  data_ = value;
  ShowDesignText();
}

void TQRSysData::SetText(const String& value) {
  text_ = value;
  ShowDesignText();
}

bool TQRSysData::NeedsPageCount() const { return data_ == qrsPageOfPages; }

// Date and time come from the clock at the moment of the call, in the short formats of the locale.
// The other kinds ask the report and are empty without one. Page 3 of 12 gives "Страница 3 из 12".
String TQRSysData::DataText() const {
  TCustomRezavOze* r = parentReport_;
  switch (data_) {
    case qrsTime:
      return FormatDateTime(u"t", Now());
    case qrsDate:
      return FormatDateTime(u"ddddd", Date());
    case qrsDateTime:
      return FormatDateTime(u"ddddd t", Now());
    case qrsPageNumber:
      return r ? IntToStr(r->GetPageNumber()) : String();
    case qrsReportTitle:
      return r ? r->GetReportTitle() : String();
    case qrsDetailCount:
      return r ? IntToStr(r->GetRecordCount()) : String();
    case qrsDetailNo:
      return r ? IntToStr(r->GetRecordNumber()) : String();
    case qrsPageOfPages:
      return r ? u"Страница " + IntToStr(r->GetPageNumber()) + u" из " + IntToStr(r->GetTotalPages())
               : String();
  }
  return String();
}

void TQRSysData::Print(Integer OfsX, Integer OfsY) {
  if (!CanPrint()) return;
  // Made at each Print, so the page and detail numbers are those of the moment the control prints.
  SetPrintCaption(text_ + DataText());
  doneFormat_ = false;
  PrintText(OfsX, OfsY);
}

void TQRSysData::Unprepare() {
  TQRCustomLabel::Unprepare();
  ShowDesignText();
}

void InitializeReportControls() {
  // The static's initializer runs once, at the first call, so later calls register nothing again.
  // The engine is initialized before the control classes are registered.
  static const bool done = [] {
    InitializeReportEngine();
    RegisterClasses({TQRLabel::StaticClass(), TQRMemo::StaticClass(), TQRDBText::StaticClass(),
                     TQRExpr::StaticClass(), TQRSysData::StaticClass()});
    RegisterClasses({TQRShape::StaticClass(), TQRImage::StaticClass(), TQRDBImage::StaticClass(),
                     TQRHTMLImage::StaticClass()});
    RegisterClasses({TQRHRule::StaticClass(), TQRPDFShape::StaticClass(), TQRGrImage::StaticClass(),
                     TQRGrDBImage::StaticClass(), TQRHTMLLabel::StaticClass()});
    RegisterClasses({TQRPGrid::StaticClass(), TQRPCheckBox::StaticClass(), TQRPChildBand::StaticClass()});
    return true;
  }();
  (void)done;
}
