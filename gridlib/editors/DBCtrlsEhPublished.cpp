// What the editors write to a form resource and read back: the edit box's own properties, shared by
// every box built on it, and each box's additions.
#include "gridlib/base/DynVarsEh.h"
#include "gridlib/editors/DBCtrlsEh.h"
#include "gridlib/editors/DBImageEh.h"
#include "gridlib/editors/DBRichEditEh.h"
#include "platform/classes/Streaming.h"

// Tells the streaming system, class by class, which properties and events of the editors go to a
// form resource, through which getter and setter, and when a value is left out. The edit boxes
// first call PublishDBEditBoxEh, and those with a button PublishDBEditButtonEh too, then add their
// own entries to the same builder. Values that depend on a data link, a parent font or a computed
// default carry a stored rule, which is asked about the live object at writing time.
// InitializeDBCtrlsEh registers the control classes by name and has to run before a form that
// contains them is read.
const TTypeInfo* EditBorderStyleTypeEh() {
  // The static is built on the first call and lives until the program ends, so a property entry
  // can keep the returned pointer.
  static const TTypeInfo t = TTypeInfo::Enum(u"TBorderStyle", {u"bsNone", u"bsSingle"});
  return &t;
}

namespace {

const TTypeInfo* CheckBoxStateTypeEh() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TCheckBoxState", {u"cbUnchecked", u"cbChecked", u"cbGrayed"});
  return &t;
}

}  // namespace

// This setter and the ones below copy the contents into the object the control already owns. The
// caller keeps its own object, and pointers to the control's object stay valid.
void TCustomDBEditEh::SetDynProps(TDynVarsEh* value) { dynProps_->Assign(value); }
void TCustomDBEditEh::SetEditButton(TEditButtonEh* value) { editButton_->Assign(value); }
void TCustomDBEditEh::SetEditButtons(TEditButtonsEh* value) { editButtons_->Assign(value); }
void TCustomDBEditEh::SetMRUList(TMRUListEh* value) { mruList_->Assign(value); }
void TCustomDBCheckBoxEh::SetDynProps(TDynVarsEh* value) { dynProps_->Assign(value); }

void TCustomDBEditEh::DefineProperties(TFiler* filer) {
  TCustomMaskEdit::DefineProperties(filer);
  // The last argument decides about writing only: a mask that is not explicit is left out, while
  // one found in a resource goes through ReadEditMask.
  filer->DefineProperty(u"EditMask", TReaderProc(this, &TCustomDBEditEh::ReadEditMask),
                        TWriterProc(this, &TCustomDBEditEh::WriteEditMask), IsEditMaskExplicit());
}

void TCustomDBEditEh::ReadEditMask(TReader* reader) { SetEditMask(reader->ReadString()); }
void TCustomDBEditEh::WriteEditMask(TWriter* writer) { writer->WriteString(GetEditMask()); }

void TControlLabelEh::Published(TPropBuilder<TControlLabelEh>& p) {
  using C = TControlLabelEh;
  // GetCaptionStored decides whether the text is written, so a caption the label merely derives
  // need not end up in the form.
  p.Str(u"Caption", &C::GetCaption, &C::SetCaption).Stored(&C::GetCaptionStored);
  p.Bool(u"Visible", &C::GetVisible, &C::SetVisible).Default(false);
  // The label stands where its location puts it; its size is kept only while it shows.
  const StoredRuleEh shown = [](const TObject* o) { return static_cast<const C*>(o)->GetVisible(); };
  // NoDefault means no number counts as the usual one, so a visible label's size is written
  // whatever it is; a hidden label writes none.
  p.Int(u"Width", &C::GetWidth, &C::SetWidth).NoDefault().Stored(shown);
  p.Int(u"Height", &C::GetHeight, &C::SetHeight).NoDefault().Stored(shown);
  // A null setter makes Left and Top read-only: they can be inspected, but nothing can be loaded
  // into them.
  p.Int(u"Left", &C::GetLeft, nullptr);
  p.Int(u"Top", &C::GetTop, nullptr);
  // The editor, which makes the label.
  p.Object(u"FocusControl", &C::GetFocusControl, &C::SetFocusControl).Stored(false);
}

void TControlLabelLocationEh::Published(TPropBuilder<TControlLabelLocationEh>& p) {
  using C = TControlLabelLocationEh;
  static const TTypeInfo positionType = TTypeInfo::Enum(
      u"TLabelPositionEh",
      {u"lpAboveLeftEh", u"lpAboveCenterEh", u"lpAboveRightEh", u"lpBelowLeftEh", u"lpBelowCenterEh",
       u"lpBelowRightEh", u"lpLeftTopEh", u"lpLeftTextBaselineEh", u"lpLeftCenterEh", u"lpLeftBottomEh",
       u"lpRightTopEh", u"lpRightTextBaselineEh", u"lpRightCenterEh", u"lpRightBottomEh"});
  static const TTypeInfo boundType = TTypeInfo::Enum(u"TSpacingBoundEh", {u"sbNearBoundEh", u"sbFarBoundEh"});
  // Default only tells the writer what to leave out; it sets nothing. The object must start out
  // with the same number, or an omitted property comes back different. Here a spacing of 3 is
  // skipped and a spacing of 0 is written.
  p.Int(u"Spacing", &C::GetSpacing, &C::SetSpacing).Default(3);
  p.Int(u"Offset", &C::GetOffset, &C::SetOffset).Default(0);
  p.Enum(u"Position", &positionType, &C::GetPosition, &C::SetPosition).Default(lpAboveLeftEh);
  p.Enum(u"LabelSpacingBound", &boundType, &C::GetLabelSpacingBound, &C::SetLabelSpacingBound)
      .Default(sbNearBoundEh);
}

void TCustomControlEmptyDataInfoEh::Published(TPropBuilder<TCustomControlEmptyDataInfoEh>& p) {
  using C = TCustomControlEmptyDataInfoEh;
  p.IntIdent(u"Color", TypeInfoColor(), &C::GetColor, &C::SetColor).Default(clDefault);
  p.Str(u"Text", &C::GetText, &C::SetText);
  // A font that follows the control is not written, since it would freeze the control's present
  // font into the form.
  p.Object(u"Font", &C::GetFont, &C::SetFont).Stored(StoredRuleEh([](const TObject* o) {
    return !static_cast<const C*>(o)->GetParentFont();
  }));
  p.Bool(u"ParentFont", &C::GetParentFont, &C::SetParentFont).Default(true);
  // The lambda is there because GetAlignment is not const while the builder hands over a const
  // object.
  p.Enum(
       u"Alignment", TypeInfoAlignment(), [](const C* c) { return const_cast<C*>(c)->GetAlignment(); },
       &C::SetAlignment)
      .Stored(&C::GetAlignmentIsStored);
  // This flag goes with Alignment: when it is false neither of the two is written, when it is true
  // both are, so an alignment equal to the inherited one still survives a reload.
  p.Bool(u"AlignmentIsStored", &C::GetAlignmentIsStored, &C::SetAlignmentIsStored).Default(false);
}

void TDBEditEh::Published(TPropBuilder<TDBEditEh>& p) { PublishDBEditBoxEh(p, true); }

void TDBDateTimeEditEh::Published(TPropBuilder<TDBDateTimeEditEh>& p) {
  using C = TDBDateTimeEditEh;
  static const TTypeInfo kindType =
      TTypeInfo::Enum(u"TDateTimeKindEh", {u"dtkDateEh", u"dtkTimeEh", u"dtkDateTimeEh", u"dtkCustomEh"});
  PublishDBEditBoxEh(p, false);
  PublishDBEditButtonEh(p);
  // Stored(false) keeps this entry from writing the mask. Writing is left to DefineProperties,
  // which uses the same name, so the mask does not appear twice.
  p.Str(u"EditMask", &C::GetEditMask, &C::SetEditMask).Stored(false);
  // Kind and EditFormat exclude each other in the resource: with dtkDateEh only Kind can be
  // written, with dtkCustomEh only EditFormat.
  p.Enum(u"Kind", &kindType, &C::GetKind, &C::SetKind).Stored(StoredRuleEh([](const TObject* o) {
    return static_cast<const C*>(o)->GetKind() != dtkCustomEh;
  }));
  // A custom format makes the kind custom as it is read.
  p.Str(u"EditFormat", &C::GetEditFormat, &C::SetEditFormat).Stored(StoredRuleEh([](const TObject* o) {
    return static_cast<const C*>(o)->GetKind() == dtkCustomEh;
  }));
  p.Var(
       u"Value", [](const C* c) { return const_cast<C*>(c)->GetValue(); }, &C::SetValue)
      .Stored(StoredRuleEh([](const TObject* o) {
        // The value is written only for an unbound box that holds something. In a bound box it
        // belongs to the current record and would be stale in the form.
        auto* e = const_cast<C*>(static_cast<const C*>(o));
        return e->GetDataLink()->GetDataIndepended() && !e->GetValue().IsNull();
      }));
  p.Event(u"OnCloseUp", &C::OnCloseUp, u"TCloseUpEventEh");
  p.Event(u"OnDropDown", &C::OnDropDown);
}

void TDBNumberEditEh::Published(TPropBuilder<TDBNumberEditEh>& p) {
  using C = TDBNumberEditEh;
  // Builds a stored rule for one of the number box's values. The inner lambda captures the enum by
  // copy, because the parameter is gone once the outer call returns. Asking whether a value was
  // assigned, rather than comparing it, lets a limit set on purpose to its usual number still be
  // written.
  const auto assigned = [](TDBNumberValue value) {
    return [value](const TObject* o) { return static_cast<const C*>(o)->IsValueAssigned(value); };
  };
  PublishDBEditBoxEh(p, true);
  PublishDBEditButtonEh(p);
  p.Bool(u"currency", &C::GetCurrency, &C::SetCurrency).Stored(assigned(evCurrencyEh));
  p.Int(u"DecimalPlaces", &C::GetDecimalPlaces, &C::SetDecimalPlaces).Default(2);
  p.Str(u"DisplayFormat", &C::GetDisplayFormat, &C::SetDisplayFormat).Stored(assigned(evDisplayFormatEh));
  // The rule plays the part of a default for a floating-point property: 1 is left out, 0.1 or 10
  // is written.
  p.Float(u"Increment", &C::GetIncrement, &C::SetIncrement).Stored(StoredRuleEh([](const TObject* o) {
    return static_cast<const C*>(o)->GetIncrement() != 1;
  }));
  p.Float(u"MaxValue", &C::GetMaxValue, &C::SetMaxValue).Stored(assigned(evMaxValueEh));
  p.Float(u"MinValue", &C::GetMinValue, &C::SetMinValue).Stored(assigned(evMinValueEh));
  p.Var(
       u"Value", [](const C* c) { return const_cast<C*>(c)->GetValue(); }, &C::SetValue)
      .Stored(StoredRuleEh([](const TObject* o) {
        auto* e = const_cast<C*>(static_cast<const C*>(o));
        return e->GetDataLink()->GetDataIndepended() && !e->GetValue().IsNull();
      }));
}

void TDBComboBoxEh::Published(TPropBuilder<TDBComboBoxEh>& p) {
  using C = TDBComboBoxEh;
  PublishDBEditBoxEh(p, true);
  PublishDBEditButtonEh(p);
  p.Bool(u"CaseInsensitiveTextSearch", &C::GetCaseInsensitiveTextSearch, &C::SetCaseInsensitiveTextSearch)
      .Default(true);
  p.Object(u"DropDownBox", &C::GetDropDownBox, &C::SetDropDownBox);
  // The setter copies the strings into the list the box already has, so the list passed in stays
  // with its owner.
  p.Object(u"Items", &C::GetItems, [](C* c, TStrings* v) { c->GetItems()->Assign(v); });
  p.Object(u"KeyItems", &C::GetKeyItems, [](C* c, TStrings* v) { c->GetKeyItems()->Assign(v); });
  p.Bool(u"LimitTextToListValues", &C::GetLimitTextToListValues, &C::SetLimitTextToListValues)
      .Stored(&C::GetLimitTextToListValuesStored);
  // Unlike AlignmentIsStored, this flag is never written itself. Its only trace in the resource is
  // whether LimitTextToListValues is there.
  p.Bool(u"LimitTextToListValuesStored", &C::GetLimitTextToListValuesStored,
         &C::SetLimitTextToListValuesStored)
      .Stored(false);
  p.Event(u"OnCloseUp", &C::OnCloseUp, u"TCloseUpEventEh");
  p.Event(u"OnDropDown", &C::OnDropDown);
  p.Event(u"OnGetItemImageIndex", &C::OnGetItemImageIndex, u"TListGetImageIndexEventEh");
  p.Event(u"OnNotInList", &C::OnNotInList, u"TNotInListEventEh");
}

void TDropDownBoxEh::Published(TPropBuilder<TDropDownBoxEh>& p) {
  using C = TDropDownBoxEh;
  p.Enum(u"Align", DropDownAlignType(), &C::GetAlign, &C::SetAlign).Default(daLeft);
  p.Bool(u"AutoDrop", &C::GetAutoDrop, &C::SetAutoDrop).Default(false);
  p.Int(u"Rows", &C::GetRows, &C::SetRows).Default(7);
  p.Bool(u"Sizable", &C::GetSizable, &C::SetSizable).Default(false);
  p.Int(u"Width", &C::GetWidth, &C::SetWidth).Default(0);
}

void TDBCheckBoxEh::Published(TPropBuilder<TDBCheckBoxEh>& p) {
  using C = TDBCheckBoxEh;
  p.Bool(u"AlwaysShowBorder", &C::GetAlwaysShowBorder, &C::SetAlwaysShowBorder).Default(false);
  p.Object(u"DataSource", &C::GetDataSource, &C::SetDataSource);
  p.Str(u"DataField", &C::GetDataField, &C::SetDataField);
  p.Object(u"DynProps", &C::GetDynProps, &C::SetDynProps);
  p.Bool(u"Flat", &C::GetFlat, &C::SetFlat).Default(false);
  p.Bool(u"ReadOnly", &C::GetReadOnly, &C::SetReadOnly).Default(false);
  // A bound box's state is the field's.
  p.Enum(u"State", CheckBoxStateTypeEh(), &C::GetState, &C::SetState)
      .Stored(StoredRuleEh([](const TObject* o) {
        // Example: an unbound box that is cbGrayed writes its state; the same box bound to a
        // field, or one left cbUnchecked, writes none.
        const auto* c = static_cast<const C*>(o);
        return c->GetDataLink()->GetDataIndepended() && c->GetState() != cbUnchecked;
      }));
  p.Str(u"ValueChecked", &C::GetValueChecked, &C::SetValueChecked);
  p.Str(u"ValueUnchecked", &C::GetValueUnchecked, &C::SetValueUnchecked);
  p.Bool(u"WordWrap", &C::GetWordWrap, &C::SetWordWrap).Default(false);
  p.Event(u"OnUpdateData", &C::OnUpdateData, u"TUpdateDataEventEh");
}

void InitializeDBCtrlsEh() {
  // Only the controls themselves are listed. Labels, locations and drop-down settings are reached
  // as properties of a control and need no lookup by name here.
  RegisterClasses({TDBEditEh::StaticClass(), TDBDateTimeEditEh::StaticClass(), TDBNumberEditEh::StaticClass(),
                   TDBComboBoxEh::StaticClass(), TDBCheckBoxEh::StaticClass(), TDBImageEh::StaticClass(),
                   TDBRichEditEh::StaticClass()});
}
