// What a bar shows and edits: display and edit texts through key and pick lists, image indexes,
// check-box states, stepping to the next value, typed-text filters of list datasets, and the
// clipboard of a cell's value.
#include "gridlib/axisgrid/DBAxisGridsEh.h"
#include "gridlib/editors/DBImageEh.h"
#include "platform/controls/Clipbrd.h"
#include "platform/data/DBFilterExpr.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/FloatFormat.h"

namespace {

bool IsNumericStepType(TFieldType t) {
  switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftSingle:
      return true;
    default:
      return false;
  }
}

bool IsNumericCheckboxType(TFieldType t) { return t != ftWord && IsNumericStepType(t); }

// The comparison is exact, case included, and of duplicate entries the first wins; -1 means no
// match.
Integer IndexOfText(TStrings* list, const String& text) {
  for (Integer i = 0; i < list->GetCount(); ++i)
    if (list->Get(i) == text) return i;
  return -1;
}

String TrimBlanks(const String& s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] == u' ') ++a;
  while (b > a && s[b - 1] == u' ') --b;
  return s.substr(a, b - a);
}

}  // namespace

// ======================= Texts =======================

String TAxisBarEh::FormatFieldDisplayText(TField* field, const String& format) {
  if (format.empty()) return field->GetDisplayText();
  if (field->IsNull()) return String();
  if (dynamic_cast<TNumericField*>(field)) return FormatFloat(format, field->GetAsFloat());
  if (dynamic_cast<TDateTimeField*>(field) || dynamic_cast<TSQLTimeStampField*>(field)) {
    String text;
    DateTimeToString(text, format, field->GetAsDateTime());
    return text;
  }
  return String();
}

// Tries its sources in order: the lookup with its special row, the key list mapped to the pick
// list, the memo text, then the field under displayFormat_. The edit methods reuse the result
// where the shown text stands for a stored key.
String TAxisBarEh::DisplayText() {
  if (!grid_ || !grid_->DataSetActive()) return String();
  if (LookupActive() && grid_->GetDataLink()->GetActive()) {
    TSpecRowEh* spec = GetDropDownSpecRow();
    if (spec->GetVisible()) {
      Variant key;
      GetFieldsValuesEh(grid_->GetDataLink()->GetDataSet(), lookupParams_->GetKeyFields(), key);
      if (VarEqualsEh(key, spec->GetValue()) ||
          (spec->GetShowIfNotInKeyList() && lookupParams_->GetKeyFieldsIsNull()))
        return spec->GetCellText(0);
    }
    String text;
    VarToDisplayTextEh(lookupParams_->GetLookupValue(), lookupParams_->GetLookupDisplayField(),
                       displayFormat_, text);
    return text;
  }
  TField* f = GetField();
  if (!f || GetBarType() == ctKeyImageList) return String();
  if (HasKeyListItems()) {
    const Integer i = IndexOfText(keyList_.get(), f->GetText());
    const Integer pickCount = pickList_ ? pickList_->GetCount() : 0;
    // Key and pick lists are paired by position: keys A, B, C with picks One, Two show Two for B.
    // C has no partner, so it takes the pick at notInKeyListIndex_, as an unknown key does, or an
    // empty text if that index is out of range.
    if (i >= 0 && i < pickCount) return pickList_->Get(i);
    if (notInKeyListIndex_ >= 0 && notInKeyListIndex_ < pickCount) return pickList_->Get(notInKeyListIndex_);
    return String();
  }
  if (grid_->GetDrawMemoText() && IsMemoFieldTypeEh(f->GetDataType())) return f->GetAsString();
  return FormatFieldDisplayText(f, displayFormat_);
}

String TAxisBarEh::EditText() {
  if (GetBarType() == ctKeyImageList) return String();
  // Key-list bars are settled before the field is read: the user edits the pick text, and neither
  // the raw key nor the field's mask may appear in its place.
  if (HasKeyListItems()) return DisplayText();
  TField* f = GetField();
  if (!f) return String();
  if (grid_ && grid_->GetDrawMemoText() && IsMemoFieldTypeEh(f->GetDataType())) return f->GetAsString();
  if (GetBarType() == ctLookupField) return DisplayText();
  String text = f->GetText();
  if (!f->GetEditMask().empty()) {
    String masked;
    ApplyEditMaskEh(f->GetEditMask(), text, masked);
    return masked;
  }
  return text;
}

// Makes the same key-list, memo and lookup choices as EditText but hands back the field's own
// variant in the plain case, so numbers and dates keep their type and null stays null; no edit
// mask is applied.
Variant TAxisBarEh::EditValue() {
  if (HasKeyListItems()) return Variant(DisplayText());
  TField* f = GetField();
  if (!f) return Variant();
  if (grid_ && grid_->GetDrawMemoText() && IsMemoFieldTypeEh(f->GetDataType()))
    return Variant(f->GetAsString());
  if (GetBarType() == ctLookupField) return Variant(DisplayText());
  return f->GetAsVariant();
}

String TAxisBarEh::GetInplaceEditMask() {
  if (!grid_ || !grid_->GetDataLink()->GetActive()) return String();
  // The bar's own mask wins. A key-list bar does not inherit the field's mask, since its editor
  // holds pick texts and not the field's text.
  if (!editMask_.empty()) return editMask_;
  TField* f = GetField();
  if (f && !HasKeyListItems()) return f->GetEditMask();
  return String();
}

// Besides returning the text, it records in the grid the key behind it and the final text, so a
// call is more than a read. The key is set first, and GetColCellParams may still replace
// params.Text before it is stored.
String TAxisBarEh::GetInplaceEditText() {
  if (!grid_ || !grid_->GetDataLink()->GetActive()) return String();
  String text;
  if (LookupIsSetUp() && !lookupParams_->GetKeyFieldNames().empty()) {
    Variant key;
    GetFieldsValuesEh(grid_->GetDataLink()->GetDataSet(), lookupParams_->GetKeyFields(), key);
    grid_->SetEditKeyValue(key);
    text = DisplayText();
  } else if (TField* f = GetField()) {
    // Drops the key left by an earlier cell. The key-list branch below then stores the field's
    // text as the key, even when that text has no pick entry and the text found here stays empty.
    grid_->SetEditKeyValue(Variant());
    if (!HasKeyListItems()) {
      text = grid_->GetDrawMemoText() && IsMemoFieldTypeEh(f->GetDataType())
                 ? AdjustLineBreaks(f->GetAsString())
                 : f->GetText();
    } else {
      grid_->SetEditKeyValue(Variant(f->GetText()));
      const Integer i = IndexOfText(keyList_.get(), f->GetText());
      if (i >= 0 && pickList_ && i < pickList_->GetCount()) text = pickList_->Get(i);
    }
  }
  TAxisColCellParamsEh params;
  params.Text = text;
  params.Font = grid_->GetCanvas()->GetFont();
  grid_->GetBarCell(this, params.Col, params.Row);
  GetColCellParams(true, &params);
  grid_->SetEditTextValue(params.Text);
  return params.Text;
}

bool TAxisBarEh::GetEffectiveTextEditing() {
  TAxisColCellParamsEh* params = CheckCellParams();
  if (!params) return GetTextEditing();
  FillColCellParams(params);
  if (!grid_->IsLoading()) GetColCellParams(false, params);
  return params->TextEditing;
}

// The order of the tests is the precedence: check boxes beat a lookup, a lookup beats a list
// source, and images shown alone beat a pair of key and pick lists. A key list with neither pick
// texts nor images falls through to ctCommon.
TAxisBarEhType TAxisBarEh::GetBarType() {
  if (GetCheckboxes()) return ctCheckboxes;
  if (LookupIsSetUp()) return ctLookupField;
  if (GetDropDownListSource()) return ctDataList;
  TField* f = GetField();
  if (f && f->IsBlob() && grid_ && grid_->GetDrawGraphicData()) {
    auto* blob = dynamic_cast<TBlobField*>(f);
    if (blob && blob->GetBlobType() == ftGraphic) return ctGraphicData;
  }
  if (HasPickListItems() && !HasKeyListItems()) return ctPickList;
  if (imageList_ && !showImageAndText_) return ctKeyImageList;
  if (HasKeyListItems() && HasPickListItems()) return ctKeyPickList;
  return ctCommon;
}

Integer TAxisBarEh::GetImageIndex() {
  TField* f = GetField();
  if (!f || !grid_ || !grid_->GetDataLink()->GetActive()) return -1;
  Integer result = -1;
  if (HasKeyListItems())
    result = IndexOfText(keyList_.get(), f->GetText());
  else if (HasPickListItems())
    result = IndexOfText(pickList_.get(), f->GetText());
  else if (!f->IsNull() && IsNumericFieldTypeEh(f->GetDataType()))
    result = FieldAsIntegerInRangeEh(f, -1);
  // -1 stands for no match, a null or a field that is not numeric, and all of these fall back to
  // notInKeyListIndex_. The result is not checked against the size of the image list.
  return result == -1 ? notInKeyListIndex_ : result;
}

// ======================= Check boxes =======================

bool TAxisBarEh::KeyListLineMatches(Integer line, const String& text) const {
  if (!keyList_ || line >= keyList_->GetCount()) return false;
  const String values = keyList_->Get(line);
  if (values.empty()) return text.empty();
  size_t start = 0;
  while (true) {
    const size_t end = values.find(u';', start);
    const String value = TrimBlanks(values.substr(start, end == String::npos ? String::npos : end - start));
    if (end == String::npos) {
      // A trailing ";" leaves an empty last value: it matches an empty text.
      return AnsiCompareText(value, text) == 0 && !(value.empty() && !text.empty());
    }
    // An empty value before a semicolon is skipped, so "Y;;N" does not match an empty text, while
    // a wholly empty line or a trailing semicolon does.
    if (AnsiCompareText(value, text) == 0 && !value.empty()) return true;
    start = end + 1;
  }
}

TCheckBoxState TAxisBarEh::GetCheckboxState() {
  TField* f = GetField();
  if (!f || !f->GetDataSet() || !f->GetDataSet()->GetActive()) return cbUnchecked;
  const bool noKeys = !HasKeyListItems();
  if (f->GetDataType() == ftBoolean && noKeys) {
    if (f->IsNull()) return cbGrayed;
    return f->GetAsBoolean() ? cbChecked : cbUnchecked;
  }
  if (IsNumericCheckboxType(f->GetDataType()) && noKeys) {
    if (f->IsNull()) return cbGrayed;
    return f->GetAsFloat() == 1 ? cbChecked : cbUnchecked;
  }
  const String text = f->GetText();
  if (KeyListLineMatches(0, text)) return cbChecked;
  if (keyList_ && keyList_->GetCount() >= 2 && KeyListLineMatches(1, text)) return cbUnchecked;
  return cbGrayed;
}

void TAxisBarEh::SetCheckboxState(TCheckBoxState value) {
  TField* f = GetField();
  if (!f) return;
  if (value == cbGrayed) return UpdateDataValues(String(), Variant::Null(), false);
  if (f->GetDataType() == ftBoolean) return UpdateDataValues(String(), Variant(value == cbChecked), false);
  if (IsNumericCheckboxType(f->GetDataType()) && !HasKeyListItems())
    return UpdateDataValues(String(), Variant(value == cbChecked ? 1 : 0), false);
  const Integer line = value == cbChecked ? 0 : 1;
  String key;
  if (keyList_ && line < keyList_->GetCount()) {
    key = keyList_->Get(line);
    // Several values may mean the same state when read, but one is written, the first: the line
    // "Y; Yes" stores "Y".
    const size_t semi = key.find(u';');
    if (semi != String::npos) key = key.substr(0, semi);
    key = TrimBlanks(key);
  }
  UpdateDataValues(key, Variant(key), true);
}

// ======================= Keys and lists =======================

bool TAxisBarEh::CanEditAcceptKey(Char key) {
  TField* f = GetField();
  // Without a field there is nowhere to put typed text but the update handler, so keys are
  // accepted if one is attached.
  if (!f) return static_cast<bool>(OnUpdateData);
  if (HasKeyListItems()) return true;
  return f->IsValidChar(key);
}

String TAxisBarEh::GetAcceptableEditText(const String& inputEditText) {
  String result;
  for (Char c : inputEditText)
    if (CanEditAcceptKey(c)) result += c;
  return result;
}

Integer TAxisBarEh::LocatePickList(const String& str, bool partialKey) {
  if (!HasPickListItems()) return -1;
  TLocateOptions options;
  if (partialKey) options.Include(loPartialKey);
  Integer i = LocateTextInStringsEh(pickList_.get(), str, options);
  // The search that respects case runs first, so an entry in the typed case is preferred; case is
  // ignored on a second pass after a miss, if the bar allows it. Partial matching carries over
  // into that pass.
  if (i < 0 && caseInsensitiveTextSearch_) {
    options.Include(loCaseInsensitive);
    i = LocateTextInStringsEh(pickList_.get(), str, options);
  }
  return i;
}

// Steps forward for a positive increment and backward for a negative one; every write, wrap-around
// included, goes through the bar's update handler, and a refused value reaches the caller.
void TAxisBarEh::SetNextFieldValue(Extended increment) {
  if (increment == 0) return;
  const bool forward = increment > 0;
  if (!grid_ || grid_->GetReadOnly() || !grid_->GetDataLink()->GetActive() ||
      grid_->GetDataLink()->GetReadOnly())
    return;
  if (GetReadOnly()) return;
  TField* f = GetField();
  if (!f) return;
  TField* keyField = f;
  // A lookup field stores nothing itself: its key fields are what gets written, so all of them
  // must be modifiable, and the first stands in for the field in the check below.
  if (f->GetFieldKind() == fkLookup) {
    if (f->GetKeyFields().empty() || !f->GetDataSet()) return;
    std::vector<TField*> keys;
    f->GetDataSet()->GetFieldList(keys, f->GetKeyFields());
    for (TField* k : keys)
      if (!k->CanModify()) return;
    if (keys.empty()) return;
    keyField = keys[0];
  }
  if (!keyField->CanModify() || (keyField->IsBlob() && !keyField->OnSetText) || !grid_->IsDataEditAllowed())
    return;
  if (!CanModify(true)) return;

  const String current = grid_->InplaceEditorVisible() ? grid_->GetInplaceEditor()->GetText() : f->GetText();
  const TAxisBarEhType type = GetBarType();
  if (type == ctCheckboxes) {
    // Both directions toggle, and a grayed box becomes checked.
    SetCheckboxState(GetCheckboxState() == cbChecked ? cbUnchecked : cbChecked);
  } else if ((type == ctKeyPickList || type == ctKeyImageList) && HasKeyListItems()) {
    const Integer n = keyList_->GetCount();
    // The step wraps: with 3 keys, forward from index 2 goes to 0 and backward from 0 goes to 2. A
    // value not on the list enters at the first key going forward and at the last going back.
    const Integer i = IndexOfText(keyList_.get(), f->GetText());
    Integer next;
    if (forward)
      next = (i == -1 || i == n - 1) ? 0 : i + 1;
    else
      next = (i == -1 || i == 0) ? n - 1 : i - 1;
    UpdateDataValues(current, Variant(keyList_->Get(next)), false);
  } else if (type == ctKeyImageList) {
    if (!imageList_ || imageList_->GetCount() == 0) return;
    // The increment is cut to a whole number, so a step of 0.5 leaves the index as it is; null
    // goes to image 0 in either direction.
    Integer v = f->IsNull() ? 0 : f->GetAsInteger() + static_cast<Integer>(increment);
    if (v >= imageList_->GetCount()) v = 0;
    if (v < 0) v = imageList_->GetCount() - 1;
    UpdateDataValues(current, Variant(v), false);
  } else if (type == ctPickList) {
    const Integer n = pickList_->GetCount();
    const Integer i = IndexOfText(pickList_.get(), f->GetText());
    Integer next;
    if (forward)
      next = (i == -1 || i == n - 1) ? 0 : i + 1;
    else
      next = (i == -1 || i == 0) ? n - 1 : i - 1;
    const String value = pickList_->Get(next);
    UpdateDataValues(value, Variant(value), true);
  } else if (type == ctLookupField) {
    StepLookupValue(forward, current);
  } else if (IsNumericStepType(f->GetDataType())) {
    // Null starts at minus the increment so that the sum below lands on 0: a step of 5 gives -5 +
    // 5.
    const Extended v = f->IsNull() ? -increment : static_cast<Extended>(f->GetAsFloat());
    UpdateDataValues(current, Variant(static_cast<double>(v + increment)), false);
  }
}

// The next (or previous) record of the lookup's list, wrapping round; a key the list lacks, or none,
// starts from its first record.
void TAxisBarEh::StepLookupValue(bool forward, const String& current) {
  TDBLookupDataEh* lookup = GetLookupParams();
  TDataSet* list = GetListDataSet();
  if (!list && lookup->GetLookupIsSetUp()) list = lookup->GetLookupDataSet();
  TDataSet* data = grid_->GetDataLink()->GetDataSet();
  // An empty list has no record to step to: the key stays as it is.
  if (!list || !list->GetActive() || !data || list->IsEmpty()) return;
  const String listKeys = lookup->GetLookupKeyFieldNames();
  // Locate puts the list on the current key, which Next and Prior need as their starting point; it
  // is skipped for a null key. The cursor of the list dataset stays on the record whose key is
  // written.
  if (lookup->GetKeyFieldsIsNull() ||
      !list->Locate(listKeys, data->FieldValues(lookup->GetKeyFieldNames()), {})) {
    list->First();
  } else if (forward) {
    list->Next();
    // Eof turns true when Next is called on the last record, not on reaching it, so the last
    // record gets its turn before the wrap.
    if (list->GetEof()) list->First();
  } else {
    list->Prior();
    if (list->GetBof()) list->Last();
  }
  UpdateDataValues(current, list->FieldValues(listKeys), false);
}

// ======================= List filter =======================

String TAxisBarEh::GetDropDownBoxListField() {
  if (GetBarType() == ctDataList) {
    const String actual = GetDropDownBox()->GetActualListField();
    if (!actual.empty()) return actual;
    TDataSet* ds = GetListDataSet();
    if (ds) {
      if (ds->FindField(fieldName_)) return fieldName_;
      if (ds->GetFields()->GetCount() > 0) return ds->GetFields()->GetField(0)->GetFieldName();
    }
    return String();
  }
  return GetLookupDisplayFields();
}

void TAxisBarEh::DropDownBoxApplyTextFilter(TDataSet* dataSet, const String& fieldName,
                                            TLSAutoFilterTypeEh operation, const String& filterText) {
  DefaultDropDownBoxApplyTextFilter(dataSet, fieldName, operation, filterText);
}

void TAxisBarEh::DefaultDropDownBoxApplyTextFilter(TDataSet* dataSet, const String& fieldName,
                                                   TLSAutoFilterTypeEh operation, const String& filterText) {
  const String w = GetDropDownBox()->GetLikeWildcardForSeveralCharacters();
  // Contains puts the wildcard on both sides, any other operation just after the text: with % as
  // wildcard, typing ab for the field Name gives [Name] like '%ab%' or [Name] like 'ab%'.
  const String prefix = operation == lsftContainsEh ? w : String();
  if (!dataSet) return;
  if (filterText.empty()) {
    // Just the expression is cleared; the filter options and the Filtered flag stay as they were.
    dataSet->SetFilter(String());
    return;
  }
  TFilterOptions options = dataSet->GetFilterOptions();
  if (caseInsensitiveTextSearch_)
    options.Include(foCaseInsensitive);
  else
    options.Exclude(foCaseInsensitive);
  dataSet->SetFilterOptions(options);
  // Typed wildcards and brackets are searched as characters.
  dataSet->SetFilter(u"[" + fieldName + u"] like " + QuotedStr(prefix + FilterLikeEscape(filterText) + w));
  dataSet->SetFiltered(true);
}

// ======================= Clipboard =======================

void TAxisBarEh::CopyValueToClipboard() {
  if (GetBarType() != ctGraphicData) {
    Clipboard()->SetAsText(EditText());
    return;
  }
  // A picture goes to the clipboard as a picture, never as the field's raw bytes.
  TPicture picture;
  LoadPictureFromFieldEh(GetField(), &picture);
  if (picture.GetGraphic() && !picture.GetGraphic()->GetEmpty()) Clipboard()->Assign(&picture);
}

void TAxisBarEh::CutValueToClipboard() {
  CopyValueToClipboard();
  ClearValue();
}

void TAxisBarEh::PasteValueFromClipboard() {
  TField* f = GetField();
  if (!f) return;
  if (GetBarType() == ctGraphicData) {
    // Only a picture replaces a picture: pasted text must not erase the blob.
    if (!Clipboard()->HasFormat(CF_BITMAP)) return;
    TPicture picture;
    picture.Assign(Clipboard());
    // The picture is checked before Edit, so a clipboard without a usable one does not put the
    // dataset into edit mode.
    if (!picture.GetGraphic() || picture.GetGraphic()->GetEmpty()) return;
    f->GetDataSet()->Edit();
    AssignGraphicToFieldEh(f, picture.GetGraphic());
    return;
  }
  f->GetDataSet()->Edit();
  f->SetAsString(Clipboard()->GetAsText());
}

void TAxisBarEh::ClearValue() {
  TField* f = GetField();
  if (!f) return;
  // The dataset must be in an edit state before a field is changed, or the change raises an
  // exception; Clear stores null rather than an empty text.
  f->GetDataSet()->Edit();
  f->Clear();
}

// ======================= Display =======================

bool TAxisBarEh::CurLineWordWrap(Integer rowHeight) {
  if (!GetWordWrap() || !grid_) return false;
  // Measured on the shared screen canvas: the grid's own draws only while it paints, and the editor
  // and the hints ask outside painting.
  TCanvas* canvas = GetScreenCanvasEh();
  canvas->GetFont()->Assign(GetFont());
  const Integer h = canvas->TextHeight(u"Wg");
  // Wrapping starts once the row is taller than one line: with a text height of 13 and an
  // interlinear of 4, a row of 17 does not wrap and one of 18 does.
  return h + grid_->GetInterlinear() < rowHeight;
}

bool TAxisBarEh::GetCellDataIsLink() {
  TAxisColCellParamsEh* params = CheckCellParams();
  if (!params) return cellDataIsLink_;
  FillColCellParams(params);
  GetColCellParams(false, params);
  return params->TextIsLink;
}

bool TAxisBarEh::GetCellImageIsLink() {
  TAxisColCellParamsEh* params = CheckCellParams();
  if (!params) return cellDataIsLink_;
  FillColCellParams(params);
  GetColCellParams(false, params);
  return params->ImageIsLink;
}

// The bar reads and aligns as its grid, unless given a mode of its own.
bool TAxisBarEh::UseRightToLeftReading() { return GetBiDiMode() != bdLeftToRight; }
// Narrower than the reading test: the right-to-left modes without alignment read right to left but
// do not mirror the alignment.
bool TAxisBarEh::UseRightToLeftAlignment() { return GetBiDiMode() == bdRightToLeft; }
