// The shared behaviour of the accounting's list and edit screens.
#include "app/ListScreen.h"

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/FormSetUp.h"
#include "app/Unit6.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Strings.h"

// Gives list and edit screens their shared behaviour: binding components, filtering, sorting, key
// checks, guarded deletes, captions and the picking of a row. Set-up binds the components by name
// first, because the data source is used right after. Key handlers take the key by reference and
// set it to 0 to keep it from the box. Deletes are described as a TRowDelete and handed to
// DeleteGuarded, which asks, locks and compares. The number checks and SaveRequestHeader use
// DataModule6 without testing it, so it must exist by then; SetUpGridScreen alone allows for its
// absence.
void SetUpListScreen(TCustomForm* form, int number, TDataSet* list, TDBGrid*& grid, TDataSource*& source,
                     TEdit*& filterBox) {
  BindComponent(form, u"DBGrid1", grid);
  BindComponent(form, u"DataSource1", source);
  BindComponent(form, u"Edit1", filterBox);
  source->SetDataSet(list);
  AccountingFormSetUp(form, number);
}

void BindComponents(TComponent* owner, std::initializer_list<TBinding> bindings) {
  for (const TBinding& b : bindings) b.Bind(owner, b.Name, b.Member);
}

// A null list leaves the form's DataSource1 as it is; otherwise list is a pointer to a data module
// member, resolved only when the module exists.
void SetUpGridScreen(TCustomForm* form, int number, TADOQuery* TDataModule6::*list,
                     std::initializer_list<TBinding> parts) {
  BindComponents(form, parts);
  for (const TBinding& b : parts) {
    // The bound members have differing types, so each part is found again by name and its kind
    // tested at run time. A name that finds nothing fails both casts and is passed over.
    TComponent* part = form->FindComponent(b.Name);
    // Without the data module there is no connection to put them on.
    if (auto* query = dynamic_cast<TADOQuery*>(part); query && DataModule6)
      query->SetConnection(DataModule6->ADO_DB);
    if (auto* grid = dynamic_cast<TDBGridEh*>(part)) SetUpDataGrid(grid);
  }
  if (list && DataModule6) {
    TDataSource* source = nullptr;
    BindComponent(form, u"DataSource1", source);
    source->SetDataSet(DataModule6->*list);
  }
  AccountingFormSetUp(form, number);
}

void SetUpDataGrid(TDBGridEh* grid) {
  grid->SetReadOnly(true);
  grid->SetAllowedOperations({});
}

// Reaches the grids the form itself owns, of any class derived from TCustomDBGrid; a grid owned by
// another component is not visited.
void KeepGridsFromWriting(TComponent* form) {
  for (Integer i = 0; i < form->GetComponentCount(); ++i)
    if (auto* grid = dynamic_cast<TCustomDBGrid*>(form->GetComponent(i))) grid->SetReadOnly(true);
}

String LikeFilter(const String& field, const String& typed, bool anywhere) {
  // Typed wildcards keep working; a typed "[" is only a character, never the start of "[c]".
  String text;
  for (Char c : typed) text += c == u'[' ? String(u"[[]") : String(1, c);
  // QuotedStr adds the quotes and doubles any apostrophe in the typed text. For field "marka" and
  // typed "A[1" with anywhere set, the result is marka like '%A[[]1%'; without it the leading % is
  // absent and only beginnings match.
  return field + u" like " + QuotedStr((anywhere ? String(u"%") : String()) + text + u"%");
}

// An empty box only switches filtering off. Otherwise the options and the text are set before
// filtering is switched on.
void ApplyListFilter(TDataSet* data, const String& typed, const String& filter) {
  if (typed.empty()) {
    data->SetFiltered(false);
    return;
  }
  TFilterOptions options;
  options.Include(foCaseInsensitive);
  data->SetFilterOptions(options);
  data->SetFilter(filter);
  data->SetFiltered(true);
}

namespace {

// A refused character is said, not dropped: "1e15" silently became 115 and "12,12,5" 12,125. The box
// keeps what was typed before it; the keys typed on meanwhile go to the message, not to the box.
// Control keys such as Enter are only dropped.
void RefuseKey(Char& key, const Char* why) {
  // Tested before key is cleared, since key is the caller's variable. Clearing it before the throw
  // means the character is gone even though the function leaves by an exception.
  const bool printable = key >= u' ';
  key = 0;
  if (printable) throw EConvertError(why);
}

}  // namespace

void DecimalKey(TObject* box, Char& key, bool commaOnly) {
  if (commaOnly && key == u'.') key = u',';
  const bool separator = key == u',' || key == u'.';
  // 8 is Backspace. A minus sign is refused as well, so a negative number can't be typed.
  if (!(key >= u'0' && key <= u'9') && key != 8 && !separator) {
    RefuseKey(key, u"Здесь вводится только число: цифры и одна запятая.");
    return;
  }
  const auto* edit = dynamic_cast<const TCustomEdit*>(box);
  if (!separator || !edit) return;
  const String text = edit->GetText();
  // The selection is clamped to the text, then cut out of it, because the typed separator will
  // replace it. In "12,5" with ",5" selected, from is 2, to is 4 and kept is "12", so a new comma
  // passes; with nothing selected kept still holds a comma and the key is refused.
  const size_t from =
      std::min<size_t>(static_cast<size_t>(std::max<Integer>(edit->GetSelStart(), 0)), text.size());
  const size_t to =
      std::min<size_t>(from + static_cast<size_t>(std::max<Integer>(edit->GetSelLength(), 0)), text.size());
  const String kept = text.substr(0, from) + text.substr(to);
  if (kept.find_first_of(u",.") != String::npos) RefuseKey(key, u"В числе может быть только одна запятая.");
}

void DigitKey(Char& key) {
  if ((key >= u'0' && key <= u'9') || key == 8) return;
  RefuseKey(key, u"Здесь вводится только целое число: цифры.");
}

// Up and Down move the list's current row while the focus stays in the filter box, and are then
// cleared so that the caret stays put. With swallowAll the other keys from Page Up to Down, and
// Insert and Delete, are cleared too.
void FilterBoxKeyDown(TDataSet* data, Word& key, bool swallowAll) {
  const bool arrow = key == VK_UP || key == VK_DOWN;
  if (key == VK_UP) data->Prior();
  if (key == VK_DOWN) data->Next();
  // Backspace and the clipboard keys are keys the box must still see, or the filter cannot be erased.
  const bool boxKey = (key >= VK_PRIOR && key <= VK_DOWN) || key == VK_INSERT || key == VK_DELETE;
  if (arrow || (swallowAll && boxKey)) key = 0;
}

void ToggleSort(TCustomADODataSet* data, const String& field, std::initializer_list<TSortTexts> texts) {
  for (const TSortTexts& t : texts) {
    if (field != t.Field) continue;
    // The direction comes from the present sort whatever column it names. An unsorted list
    // therefore starts descending, and a list sorted descending by one column turns ascending when
    // another is chosen. A field missing from texts leaves the sort alone.
    const bool descending = data->GetSort().find(u"DESC") != String::npos;
    data->SetSort(descending ? t.Ascending : t.Descending);
    return;
  }
}

void Reopen(TDataSet* data) {
  data->Close();
  data->Open();
}

void ReopenKeepingSort(TDataSet* data) {
  auto* recordset = dynamic_cast<TCustomADODataSet*>(data);
  // The sort is read before closing and set again after opening; a data set that is no
  // TCustomADODataSet is simply reopened.
  const String sort = recordset ? recordset->GetSort() : String();
  Reopen(data);
  if (recordset && !sort.empty()) recordset->SetSort(sort);
}

void RestoreRecNo(TDataSet* data, Integer recNo) {
  if (data->IsEmpty()) return;
  const Integer count = data->GetRecordCount();
  // Record numbers count from 1. With 5 records left, 7 becomes 5 and 0 becomes 1, so deleting the
  // last row lands on the new last one.
  data->SetRecNo(recNo > count ? count : (recNo < 1 ? 1 : recNo));
}

void DeleteDocumentRow(TDataSet* list, const TSeenRow& row, TADOQuery* count, const Char* idParameter,
                       const String& refusal, const String& question, TADOCommand* command,
                       const String& lockLines, const String& sql) {
  const Integer id = row.Id();
  TADOConnection* db = command->GetConnection();
  TRowDelete d;
  d.List = list;
  d.Row = row;
  d.Question = question;
  // Called before the question and again under the locks, after Lock has taken the lines, so a
  // line added meanwhile still stops the delete. The lambdas here may capture by reference because
  // DeleteGuarded finishes with them before this function returns.
  d.Refusal = [&]() -> String {
    // Counted afresh each time: another row's answer must not decide this one.
    OpenWith(count, {{idParameter, id}});
    const Integer n = count->GetFields()->GetField(0)->GetAsInteger();
    count->Close();
    return n != 0 ? refusal : String();
  };
  d.Lock = [&] { LockChildren(db, lockLines, id); };
  d.Remove = [&] { RunOnRow(command, sql, {{u"id", id}}); };
  DeleteGuarded(db, d);
}

bool AskDelete(const String& text) {
  return Application->MessageBox(text, u"Удаление", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

TRowDelete ListRowDelete(TDataSet* list, const TSeenRow& row, const String& question, TADOCommand* command,
                         const String& sql) {
  TRowDelete d;
  d.List = list;
  d.Row = row;
  d.Question = question;
  // Captured by value, since the returned description outlives this call; command is a plain
  // pointer and must still exist when the delete runs. Parents, Refusal and Lock stay empty for
  // the caller to fill.
  d.Remove = [command, sql, id = row.Id()] { RunOnRow(command, sql, {{u"id", id}}); };
  return d;
}

void DeleteListRow(TDataSet* list, const TSeenRow& row, const String& question, TADOCommand* command,
                   const String& sql) {
  DeleteGuarded(command->GetConnection(), ListRowDelete(list, row, question, command, sql));
}

void ErrorBox(const String& text) { Application->MessageBox(text, u"Ошибка", MB_ICONSTOP); }

bool TypedQuantityAndPrice(const String& quantityText, const String& priceText, TTypedNumber priceKind,
                           const String& table, const Char* quantityColumn, const Char* priceColumn,
                           Variant& quantity, Variant& price) {
  TADOConnection* db = DataModule6->ADO_DB;
  String refusal =
      TypedNumberRefusal(db, quantityText, TTypedNumber::Quantity, table, quantityColumn, quantity);
  // The price is checked only once the quantity has passed, so the user gets one message at a
  // time. After a false answer neither output should be relied on.
  if (refusal.empty()) refusal = TypedNumberRefusal(db, priceText, priceKind, table, priceColumn, price);
  if (refusal.empty()) return true;
  ErrorBox(refusal);
  return false;
}

void SaveRequestHeader(TCustomForm* form, const TEditGuard& guard, Integer contractor, Integer person,
                       const String& insert, const String& update, const TBoundValues& values) {
  if (contractor == 0 || person == 0) {
    ErrorBox(u"Все поля должны быть заполнены!");
    return;
  }
  // A form Tag of 1 means a new request; any other value updates the row the guard took as seen.
  const bool adding = form->GetTag() == 1;
  const Integer id =
      guard.SaveRow(DataModule6->ADO_DB, DataModule6->cmd_all,
                    {{u"cmn_contractor.jur_person", contractor}, {u"cmn_contractor.person", person}}, adding,
                    insert, update, values);
  // An id of 0 is a refused save. A new request stays open with what was typed, while an edit
  // closes on the list.
  if (id == 0) {
    if (!adding) form->Close();
    return;
  }
  TDataSet* requests = guard.List();
  // The list is reread to show the saved row, then placed on it by id, as reopening does not keep
  // the position.
  Reopen(requests);
  requests->Locate(u"id", Variant(id), {});
  form->Close();
}

String QuantityText(TDataSet* list, const Char* field) {
  TField* quantity = list->FieldByName(field);
  return quantity->GetIsNull() ? String(u"0") : FloatToStr(quantity->GetAsFloat());
}

// Takes over the list's AfterOpen, replacing any earlier handler, and hooks the caption field anew
// at each opening. Call it before the list is opened; a list without s_full_caption is left
// unchanged.
void ShowCaptions(TDataSet* list, std::function<String(TDataSet*)> caption) {
  list->AfterOpen = TDataSetNotifyEvent([caption = std::move(caption)](TDataSet* opened) {
    TField* shown = opened->FindField(u"s_full_caption");
    if (!shown) return;
    shown->OnGetText =
        TFieldGetTextEvent([opened, caption](TField*, String& text, bool) { text = caption(opened); });
    // The boxes over the list read their texts as it opened, before this: a list read again would show
    // the query's own text ("2.00 шт") until the user chose anew.
    opened->DataEvent(deLayoutChange, 0);
  });
}

void ShowStockCaptions(TDataSet* choices, const String& what, const Char* quantity) {
  // what is copied, but quantity is kept as a pointer, so it must outlive the list's handler, as a
  // literal does. With captions "A" and "B", what "C", quantity 2 and unit "шт", the text is "A -
  // B - C 2 шт".
  ShowCaptions(choices, [what, quantity](TDataSet* list) {
    return TrimmedField(list, u"s_caption") + u" - " + TrimmedField(list, u"ii_s_caption") + u" - " + what +
           u" " + QuantityText(list, quantity) + u" " + TrimmedField(list, u"msm_s_caption");
  });
}

// Answers true with value filled from the trimmed text. On a refusal the message names the box by
// its label, and the focus goes there once the message is closed.
bool BoxNumber(TEdit* box, const String& label, const String& table, const String& column, Variant& value) {
  const String refusal = ColumnNumberRefusal(DataModule6->ADO_DB, Trim(box->GetText()), table, column, value);
  if (refusal.empty()) return true;
  ErrorBox(u"Поле «" + label + u"». " + refusal);
  FocusIfVisible(box);
  return false;
}

bool RequiredMissing(std::initializer_list<String> values) {
  for (const String& v : values) {
    // Only a zero-length string counts as missing, so a caller that wants spaces refused must trim
    // first. The first gap ends the check, giving one message however many are empty.
    if (v.empty()) {
      ErrorBox(u"Все поля должны быть заполнены!");
      return true;
    }
  }
  return false;
}

bool RequiredMissing(std::initializer_list<TRequired> boxes) {
  for (const TRequired& r : boxes) {
    if (r.Value.empty()) {
      ErrorBox(u"Все поля должны быть заполнены!");
      if (r.Box) FocusIfVisible(r.Box);
      return true;
    }
  }
  return false;
}

void SetEnabledByName(TComponent* form, const Char* name, bool enabled) {
  if (auto* control = dynamic_cast<TControl*>(form->FindComponent(name))) control->SetEnabled(enabled);
}

Integer LookupKey(TDBLookupComboBox* box) {
  const Variant key = box->GetKeyValue();
  // Both Null and Empty variants mean nothing chosen and become 0, the value SaveRequestHeader
  // treats as missing.
  return key.IsNull() || key.IsEmpty() ? 0 : key.AsInteger();
}

void SetLookupKey(TDBLookupComboBox* box, Integer key) { box->SetKeyValue(Variant(key)); }

void FocusIfVisible(TWinControl* control) {
  if (control->GetVisible() && control->CanFocus()) control->SetFocus();
}

// Lives on the heap so that the handlers' plain pointer to it stays valid. It keeps the former
// handlers, to be called by the new ones and put back at the end; the controls and the data set
// are not owned.
struct TPickerKeys::TState {
  TEdit* Box;
  TButton* Pick;
  TDataSet* Data;
  TNotifyEvent Change;
  TKeyEvent KeyDown;
  TNotifyEvent Click;
  bool Moved = false;  // the current row moved by Up or Down since the search last changed
};

TPickerKeys::TPickerKeys(TCustomForm* list, TEdit* box, TButton* pick, TDataSet* data)
    : state_(new TState{box, pick, data, box->OnChange, box->OnKeyDown, pick->OnClick}) {
  TState* s = state_.get();
  list->SetActiveControl(box);
  box->OnChange = TNotifyEvent([s](TObject* sender) {
    s->Moved = false;
    if (s->Change) s->Change(sender);
  });
  box->OnKeyDown = TKeyEvent([s](TObject* sender, Word& key, TShiftState shift) {
    // Noted before the former handler runs, since that handler may clear the key, as
    // FilterBoxKeyDown does with the arrows.
    if (key == VK_UP || key == VK_DOWN) s->Moved = true;
    if (s->KeyDown) s->KeyDown(sender, key, shift);
  });
  pick->OnClick = TNotifyEvent([s](TObject* sender) {
    // A negative GetKeyState means the key is down now, which tells Enter from a mouse click on
    // the same button. A click goes straight to the former handler.
    if (GetKeyState(VK_RETURN) < 0) {
      // Enter: a row the user chose, or nothing.
      if (s->Data->IsEmpty()) return;
      // With an empty search and no arrow pressed, the current row is merely where the list
      // opened, so Enter must not pick it.
      if (s->Box->Focused() && s->Box->GetText().empty() && !s->Moved) return;
    }
    if (s->Click) s->Click(sender);
  });
}

// The installed handlers point into state_, so they are taken off before it is freed. The box and
// the button must therefore outlive this object.
TPickerKeys::~TPickerKeys() {
  state_->Box->OnChange = state_->Change;
  state_->Box->OnKeyDown = state_->KeyDown;
  state_->Pick->OnClick = state_->Click;
}

void StepFocusedLookup(std::initializer_list<TDBLookupComboBox*> boxes, Word key) {
  // The key is sent as a key-down message to the focused box alone; when none of the boxes has the
  // focus nothing happens.
  for (TDBLookupComboBox* box : boxes)
    if (box->Focused()) box->Perform(WM_KEYDOWN, key, 0);
}

TPickedItem PickedItemOf(TDataSet* items) {
  TPickedItem item;
  item.Id = IntField(items, u"id");
  item.Caption = TrimmedField(items, u"marka");
  item.UnitId = IntField(items, u"id_msm");
  item.UnitCaption = TrimmedField(items, u"s_identification");
  item.Painted = IntField(items, u"ral") != 0;
  item.BlankId = IntField(items, u"id_gds");
  return item;
}

namespace {
// The screens' resources name data sources; the class library's other controls register themselves.
const bool kListScreenClassesRegistered = [] {
  // Runs during static initialisation, before a form's resource needs the class by name; the
  // GetClass test avoids a second registration. The constant exists only to make this run.
  if (!GetClass(u"TDataSource")) RegisterClass(TDataSource::StaticClass());
  return true;
}();
}  // namespace
