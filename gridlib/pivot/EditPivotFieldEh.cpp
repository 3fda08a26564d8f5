// The summary-function dialog of a pivot value field.
#include "gridlib/pivot/EditPivotFieldEh.h"

#include <algorithm>

#include "gridlib/base/GridLibLangConsts.h"

namespace {

// The order here is the order of the dialog's list. svtCustomEh is absent, so it gets no entry
// even when the visible set contains it.
const TPivotValueTypeEh kListedFunctions[] = {svtSumEh,    svtCountEh,         svtAvgEh,     svtMaxEh,
                                              svtMinEh,    svtCountDistinctEh, svtProductEh, svtStDevEh,
                                              svtStDevpEh, svtVarEh,           svtVarpEh};

}  // namespace

// Localize runs last because it captions the controls made above and measures two of them. Called
// from a constructor, it is this class's version that runs, not a descendant's override.
TfEditPivotField::TfEditPivotField(TComponent* owner) : TForm(owner, 0) {
  SetClientWidth(353);
  SetClientHeight(314);
  SetPosition(poScreenCenter);
  SetBorderStyle(bsDialog);
  lFieldName = new TLabel(this);
  lFieldName->SetParent(this);
  lFieldName->SetBounds(16, 16, 320, 15);
  fAggrFunc = new TLabel(this);
  fAggrFunc->SetParent(this);
  fAggrFunc->SetBounds(16, 48, 320, 15);
  ListBox1 = new TListBox(this);
  ListBox1->SetParent(this);
  ListBox1->SetBounds(16, 64, 321, 157);
  ListBox1->SetAnchors({akLeft, akTop, akBottom});
  lDisplayFormat = new TLabel(this);
  lDisplayFormat->SetParent(this);
  lDisplayFormat->SetBounds(16, 252, 94, 15);
  lDisplayFormat->SetAnchors({akLeft, akBottom});
  cbDisplayFormat = new TDBComboBoxEh(this);
  cbDisplayFormat->SetParent(this);
  cbDisplayFormat->SetBounds(112, 248, 225, 23);
  cbDisplayFormat->SetAnchors({akLeft, akBottom});
  for (const char16_t* format : {u"#,##0.00", u"#,##0", u"0.00", u"0.0000", u"#,##0.00 ₽"})
    cbDisplayFormat->GetItems()->Add(format);
  bOk = new TButton(this);
  bOk->SetParent(this);
  bOk->SetBounds(182, 284, 75, 25);
  bOk->SetDefault(true);
  bOk->SetModalResult(mrOk);
  bCancel = new TButton(this);
  bCancel->SetParent(this);
  bCancel->SetBounds(262, 284, 75, 25);
  bCancel->SetCancel(true);
  bCancel->SetModalResult(mrCancel);
  Localize();
}

void TfEditPivotField::Localize() {
  TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  SetCaption(texts->GetEditPivotField_Caption());
  fAggrFunc->SetCaption(texts->GetEditPivotField_AggrFunc());
  lDisplayFormat->SetCaption(texts->GetEditPivotField_DisplayFormat());
  bOk->SetCaption(texts->GetOKButtonEh());
  bCancel->SetCaption(texts->GetCancelButtonEh());
  // The box starts after the label, whatever the label's text and font make its width.
  const Integer right = cbDisplayFormat->GetLeft() + cbDisplayFormat->GetWidth();
  // Only the left edge moves; the right edge stays at 112 + 225 = 337. A label 130 wide at 16
  // gives left 152 and width 185, while one 80 wide gives 102, raised to 112. Past left 257 the
  // minimum width of 80 wins and the right edge moves out.
  const Integer left = std::max<Integer>(112, lDisplayFormat->GetLeft() + lDisplayFormat->GetWidth() + 6);
  cbDisplayFormat->SetBounds(left, cbDisplayFormat->GetTop(), std::max<Integer>(right - left, 80),
                             cbDisplayFormat->GetHeight());
}

// FSumFunction keeps the value passed here; a later pick by the user lives in the list box, where
// Accept reads it.
void TfEditPivotField::SetSumFunction(TPivotValueTypeEh value) {
  FSumFunction = value;
  // Clearing first means an unlisted function leaves no selection, not the previous one.
  ListBox1->SetItemIndex(-1);
  for (Integer i = 0; i < ListBox1->GetItems()->GetCount(); ++i)
    if (static_cast<TPivotValueTypeEh>(reinterpret_cast<intptr_t>(ListBox1->GetItems()->GetObject(i))) ==
        value)
      ListBox1->SetItemIndex(i);
}

// Refilling discards the entries, so SetSumFunction has to follow to select one. Each entry's
// object slot holds the enum number cast to a pointer: it must not be dereferenced or freed, and
// svtSumEh (0) is stored as null.
void TfEditPivotField::SetVisibleAggregateFunction(TPivotValueTypesEh value) {
  FVisibleAggregateFunction = value;
  ListBox1->GetItems()->Clear();
  for (TPivotValueTypeEh function : kListedFunctions)
    if (value.Contains(function))
      ListBox1->GetItems()->AddObject(PivotFunctionDisplayNameEh(function),
                                      reinterpret_cast<TObject*>(static_cast<intptr_t>(function)));
}

// With nothing selected the value field keeps its summary function, so an unlisted one survives
// OK; the display format is written either way.
bool TfEditPivotField::Accept(TPivotFieldValueInfoEh* info) {
  const Integer i = ListBox1->GetItemIndex();
  if (i >= 0)
    info->SetSumFunction(
        static_cast<TPivotValueTypeEh>(reinterpret_cast<intptr_t>(ListBox1->GetItems()->GetObject(i))));
  info->SetDisplayFormat(cbDisplayFormat->GetText());
  return true;
}

// The value field is changed only after OK; null info or another modal result returns false and
// leaves it as it was.
bool EditPivotValueFieldEh(TPivotFieldValueInfoEh* info, TPivotValueTypesEh visibleFunctions) {
  if (!info) return false;
  TfEditPivotField form(nullptr);
  // A definition whose field is gone still shows the name it refers to.
  const String name =
      info->GetPivotField() ? info->GetPivotField()->GetFieldName() : info->GetPivotFieldName();
  form.lFieldName->SetCaption(name);
  form.lFieldName->GetFont()->SetStyle(form.GetFont()->GetStyle() + TFontStyles{fsBold});
  // The list must be filled before the function is selected, since the selection searches its
  // entries.
  form.SetVisibleAggregateFunction(visibleFunctions);
  form.SetSumFunction(info->GetSumFunction());
  form.cbDisplayFormat->SetText(info->GetDisplayFormat());
  if (form.ShowModal() != mrOk) return false;
  return form.Accept(info);
}
