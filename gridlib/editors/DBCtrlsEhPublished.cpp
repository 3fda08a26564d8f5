// What the editors write to a form resource and read back: the edit box's own properties, shared by
// every box built on it, and each box's additions.
#include "gridlib/base/DynVarsEh.h"
#include "gridlib/editors/DBCtrlsEh.h"

const TTypeInfo* EditBorderStyleTypeEh() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TBorderStyle", {u"bsNone", u"bsSingle"});
  return &t;
}

namespace {

const TTypeInfo* CheckBoxStateTypeEh() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TCheckBoxState", {u"cbUnchecked", u"cbChecked", u"cbGrayed"});
  return &t;
}

}  // namespace

void TCustomDBEditEh::SetDynProps(TDynVarsEh* value) { dynProps_->Assign(value); }
void TCustomDBEditEh::SetEditButton(TEditButtonEh* value) { editButton_->Assign(value); }
void TCustomDBEditEh::SetEditButtons(TEditButtonsEh* value) { editButtons_->Assign(value); }
void TCustomDBEditEh::SetMRUList(TMRUListEh* value) { mruList_->Assign(value); }

void TDBEditEh::Published(TPropBuilder<TDBEditEh>& p) { PublishDBEditBoxEh(p, true); }

void TDBDateTimeEditEh::Published(TPropBuilder<TDBDateTimeEditEh>& p) {
  using C = TDBDateTimeEditEh;
  static const TTypeInfo kindType =
      TTypeInfo::Enum(u"TDateTimeKindEh", {u"dtkDateEh", u"dtkTimeEh", u"dtkDateTimeEh", u"dtkCustomEh"});
  PublishDBEditBoxEh(p, false);
  PublishDBEditButtonEh(p);
  p.Str(u"EditMask", &C::GetEditMask, &C::SetEditMask).Stored(false);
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
        auto* e = const_cast<C*>(static_cast<const C*>(o));
        return e->GetDataLink()->GetDataIndepended() && !e->GetValue().IsNull();
      }));
  p.Event(u"OnCloseUp", &C::OnCloseUp, u"TCloseUpEventEh");
  p.Event(u"OnDropDown", &C::OnDropDown);
}

void TDBNumberEditEh::Published(TPropBuilder<TDBNumberEditEh>& p) {
  using C = TDBNumberEditEh;
  const auto assigned = [](TDBNumberValue value) {
    return [value](const TObject* o) { return static_cast<const C*>(o)->IsValueAssigned(value); };
  };
  PublishDBEditBoxEh(p, true);
  PublishDBEditButtonEh(p);
  p.Bool(u"currency", &C::GetCurrency, &C::SetCurrency).Stored(assigned(evCurrencyEh));
  p.Int(u"DecimalPlaces", &C::GetDecimalPlaces, &C::SetDecimalPlaces).Default(2);
  p.Str(u"DisplayFormat", &C::GetDisplayFormat, &C::SetDisplayFormat).Stored(assigned(evDisplayFormatEh));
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
  p.Object(u"Items", &C::GetItems, [](C* c, TStrings* v) { c->GetItems()->Assign(v); });
  p.Object(u"KeyItems", &C::GetKeyItems, [](C* c, TStrings* v) { c->GetKeyItems()->Assign(v); });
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
  p.Bool(u"Flat", &C::GetFlat, &C::SetFlat).Default(false);
  p.Bool(u"ReadOnly", &C::GetReadOnly, &C::SetReadOnly).Default(false);
  // A bound box's state is the field's.
  p.Enum(u"State", CheckBoxStateTypeEh(), &C::GetState, &C::SetState)
      .Stored(StoredRuleEh([](const TObject* o) {
        const auto* c = static_cast<const C*>(o);
        return c->GetDataLink()->GetDataIndepended() && c->GetState() != cbUnchecked;
      }));
  p.Str(u"ValueChecked", &C::GetValueChecked, &C::SetValueChecked);
  p.Str(u"ValueUnchecked", &C::GetValueUnchecked, &C::SetValueUnchecked);
  p.Bool(u"WordWrap", &C::GetWordWrap, &C::SetWordWrap).Default(false);
  p.Event(u"OnUpdateData", &C::OnUpdateData, u"TUpdateDataEventEh");
}

void InitializeDBCtrlsEh() {
  RegisterClasses({TDBEditEh::StaticClass(), TDBDateTimeEditEh::StaticClass(), TDBNumberEditEh::StaticClass(),
                   TDBComboBoxEh::StaticClass(), TDBCheckBoxEh::StaticClass()});
}
