// The memo drop-down editor and the memo-edit routine.
#include "gridlib/pickers/MemoEditFormsEh.h"

#include <memory>

#include "gridlib/base/GridLibLangConsts.h"
#include "platform/controls/Forms.h"

namespace {

// Edits a long text in one memo form that the whole application shares, and offers this as a
// routine that callers fetch through a function pointer. The text travels in a bag of parameters:
// the caller puts it into the first item, the form loads it into the memo when it is initialised
// and writes it back when the parameters are returned. InitializeMemoEditFormsEh has to run before
// GetMemoEditProcEh yields the routine.
TMemoEditProcEh memoEditProc = nullptr;

// Returns a reference to the pointer itself, so that GetGlobalRef can fill it and the destructor
// can clear it.
TMemoEditWinEh*& GlobalMemoForm() {
  static TMemoEditWinEh* form = nullptr;
  return form;
}

}  // namespace

TMemoEditWinEh::TMemoEditWinEh(TComponent* owner) : TCustomDropDownFormEh(owner, 0) {
  SetClientWidth(447);
  SetClientHeight(324);
  SetBorderIcons(TBorderIcons());
  SetCaption(u"MemoEditWinEh");
  SetDropDownMode(true);
  Bevel1 = new TBevel(this);
  Bevel1->SetName(u"Bevel1");
  Bevel1->SetParent(this);
  Bevel1->SetAlign(alRight);
  Bevel1->SetWidth(2);
  Bevel1->SetShape(bsLeftLine);
  Panel1 = new TPanel(this);
  Panel1->SetName(u"Panel1");
  Panel1->SetParent(this);
  Panel1->SetAlign(alRight);
  Panel1->SetWidth(80);
  Panel1->SetBevelOuter(bvNone);
  Memo1 = new TMemo(this);
  Memo1->SetName(u"Memo1");
  Memo1->SetParent(this);
  Memo1->SetAlign(alClient);
  Memo1->SetBorderStyle(bsNone);
  Memo1->SetScrollBars(ssVertical);
  Memo1->GetLines()->SetText(u"Memo1");
  sbOk = new TSpeedButton(this);
  sbOk->SetName(u"sbOk");
  sbOk->SetParent(Panel1);
  sbOk->SetBounds(6, 15, 68, 22);
  sbOk->SetCaption(u"OK");
  sbOk->OnClick = TNotifyEvent(this, &TMemoEditWinEh::sbOkClick);
  sbCancel = new TSpeedButton(this);
  sbCancel->SetName(u"sbCancel");
  sbCancel->SetParent(Panel1);
  sbCancel->SetBounds(6, 40, 68, 22);
  sbCancel->SetCaption(u"Cancel");
  sbCancel->OnClick = TNotifyEvent(this, &TMemoEditWinEh::sbCancelClick);
  OnInitForm = TInitDropDownFormEventEh(this, &TMemoEditWinEh::CustomDropDownFormEhInitForm);
  OnReturnParams = TPutBackFormParamsEventEh(this, &TMemoEditWinEh::CustomDropDownFormEhReturnParams);
  SetActiveControl(Memo1);
  // Called last because it replaces the captions of buttons that must exist by then.
  CustomDropDownFormEhCreate(this);
}

void TMemoEditWinEh::Published(TPropBuilder<TMemoEditWinEh>& p) {
  using C = TMemoEditWinEh;
  p.Method(u"CustomDropDownFormEhCreate", &C::CustomDropDownFormEhCreate);
  p.Method(u"CustomDropDownFormEhInitForm", &C::CustomDropDownFormEhInitForm);
  p.Method(u"CustomDropDownFormEhReturnParams", &C::CustomDropDownFormEhReturnParams);
  p.Method(u"sbOkClick", &C::sbOkClick);
  p.Method(u"sbCancelClick", &C::sbCancelClick);
}

TMemoEditWinEh::~TMemoEditWinEh() {
  // Clears the shared pointer, so the next GetGlobalRef builds a new form instead of returning a
  // destroyed one. Another instance leaves it alone.
  if (GlobalMemoForm() == this) GlobalMemoForm() = nullptr;
}

TCustomDropDownFormEh* TMemoEditWinEh::GetGlobalRef() {
  // Application owns the form, so callers must not delete it.
  if (!GlobalMemoForm()) GlobalMemoForm() = new TMemoEditWinEh(Application);
  return GlobalMemoForm();
}

void TMemoEditWinEh::CustomDropDownFormEhCreate(TObject*) {
  TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  sbOk->SetCaption(texts->GetOKButtonEh());
  sbCancel->SetCaption(texts->GetCancelButtonEh());
  SetCaption(texts->GetMemoEditWin_Caption());
}

// The number of parameters tells how the form was called: none means by field names, one a single
// field value, more a whole record. Only the first item is shown in the memo.
void TMemoEditWinEh::CustomDropDownFormEhInitForm(TCustomDropDownFormEh*, TDynVarsEh* dynParams) {
  const Integer count = dynParams ? dynParams->GetCount() : 0;
  if (count == 0) {
    passParams_ = pspByFieldNamesEh;
  } else {
    passParams_ = count == 1 ? pspFieldValueEh : pspRecordValuesEh;
    Memo1->SetText(VarToStr(dynParams->GetItem(0)->GetValue()));
  }
  sbOk->SetEnabled(!GetReadOnly());
  Memo1->SetReadOnly(GetReadOnly());
}

void TMemoEditWinEh::CustomDropDownFormEhReturnParams(TCustomDropDownFormEh*, TDynVarsEh* dynParams) {
  // A missing or empty bag has no place for the text and is skipped.
  if (dynParams && dynParams->GetCount() > 0) dynParams->GetItem(0)->SetValue(Variant(Memo1->GetText()));
}

void TMemoEditWinEh::sbOkClick(TObject*) {
  // The result is recorded before the form closes; outside drop-down mode the handler leaves
  // closing to the form's caller.
  SetModalResult(mrOk);
  if (GetDropDownMode()) Close();
}

void TMemoEditWinEh::sbCancelClick(TObject*) {
  SetModalResult(mrCancel);
  if (GetDropDownMode()) Close();
}

// Runs the shared form over a temporary bag with one unnamed item. The caller's text is replaced
// on OK and keeps its value on any other result.
bool MemoEditWinEhEdit(String& text, const TRect&, bool readOnly) {
  TCustomDropDownFormEh* form = TMemoEditWinEh::GetGlobalRef();
  auto* interactable = dynamic_cast<IDynParamsInteractableEh*>(form);
  if (!interactable) return false;
  auto params = std::make_unique<TDynVarsEh>(nullptr);
  params->CreateDynVar(String(), Variant(text));
  interactable->SetDynParams(params.get());
  form->SetReadOnly(readOnly);
  const bool ok = form->ShowModal() == mrOk;
  if (ok) {
    TDynVarsEh* back = nullptr;
    interactable->GetDynParams(back);
    text = VarToStr(back->GetItem(0)->GetValue());
  }
  // The form outlives this call while the bag ends with it, so the form must let go of the bag
  // first.
  interactable->SetDynParams(nullptr);
  return ok;
}

TMemoEditProcEh GetMemoEditProcEh() { return memoEditProc; }
void SetMemoEditProcEh(TMemoEditProcEh proc) { memoEditProc = proc; }

void InitializeMemoEditFormsEh() {
  RegisterClass(TMemoEditWinEh::StaticClass());
  // From here on GetMemoEditProcEh returns the routine instead of null.
  SetMemoEditProcEh(&MemoEditWinEhEdit);
}
