// What the accounting's list and edit screens share: binding a form's components, the filter box, the
// sort toggle of a title click, the record number kept over a reopen, the message boxes and the
// pickers. Their statements go through app/DbAccess.h.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

#include "app/DbAccess.h"
#include "platform/ado/ADODB.h"
#include "platform/classes/Component.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Types.h"

class TButton;
class TCustomForm;
class TDataModule6;
class TDBGridEh;
class TDataSource;
class TDBGrid;
class TDBLookupComboBox;
class TEdit;
class TWinControl;
class TEditGuard;
class TSeenRow;
struct TRowDelete;

// The component of the form's resource called name; raises EComponentError when there is none.
template <class T>
void BindComponent(TComponent* owner, const Char* name, T*& member) {
  member = dynamic_cast<T*>(owner->FindComponent(name));
  if (!member) throw EComponentError(String(u"Component '") + name + u"' not found");
}

// Enables or disables the form's control called name; nothing happens where there is none yet.
void SetEnabledByName(TComponent* form, const Char* name, bool enabled);

// A list screen's creation: its grid "DBGrid1", its data source "DataSource1" showing list and its
// filter box "Edit1", then the accounting set-up of form number; the screen binds its own buttons.
void SetUpListScreen(TCustomForm* form, int number, TDataSet* list, TDBGrid*& grid, TDataSource*& source,
                     TEdit*& filterBox);

// One component of a form's resource and the member that is to point at it: Part(u"Button1", Button1).
struct TBinding {
  const Char* Name;
  void* Member;
  void (*Bind)(TComponent* owner, const Char* name, void* member);
};
template <class T>
TBinding Part(const Char* name, T*& member) {
  return {name, &member, [](TComponent* owner, const Char* name, void* member) {
            BindComponent(owner, name, *static_cast<T**>(member));
          }};
}
// Binds each member of bindings to its component of owner, in the order given.
void BindComponents(TComponent* owner, std::initializer_list<TBinding> bindings);

// A data-grid screen's creation: each member of parts bound to its component, the screen's own queries
// among them put on the data module's connection, its data source "DataSource1" showing the data
// module's list when one is named, every data grid among them set up as SetUpDataGrid does, then the
// accounting set-up of form number.
void SetUpGridScreen(TCustomForm* form, int number, TADOQuery* TDataModule6::*list,
                     std::initializer_list<TBinding> parts);

// A data grid of a screen: rows change only through the screen's own operations, so the grid itself
// never edits, deletes (Ctrl+Del) or pastes, whatever its resource allows.
void SetUpDataGrid(TDBGridEh* grid);

// Every plain data grid of form made read-only: the reference lists' grids deleted a row at Ctrl+Del,
// with no question and past the screen's own delete.
void KeepGridsFromWriting(TComponent* form);

// "field like 'text%'" (with anywhere, "field like '%text%'"); the typed text goes in as one quoted
// literal, so a quote in it is a character to look for.
String LikeFilter(const String& field, const String& typed, bool anywhere = false);
// The filter box: empty text shows every row again; any other text sets filter, which compares text
// without regard to case.
void ApplyListFilter(TDataSet* data, const String& typed, const String& filter);
// Up and Down in the filter box move data to the previous or next row. With swallowAll the box itself
// then acts on no key of its own (arrows, Home, End, page keys, Insert, Delete), while typed
// characters, Backspace and the clipboard keys still reach it.
void FilterBoxKeyDown(TDataSet* data, Word& key, bool swallowAll = true);

// A number box's key filter (box is the edit box the key is for): digits, Backspace and one decimal
// separator, "," or "." (with commaOnly "." is typed as ","). A separator is refused while the text
// outside the selection holds one, so "12,12,5" cannot be typed. A refused character raises
// EConvertError with the reason in Russian (control keys such as Enter are only dropped).
void DecimalKey(TObject* box, Char& key, bool commaOnly = false);
// A whole number box's key filter: digits and Backspace; another character raises EConvertError in
// Russian ("24:00" typed as hours became 2400 without a word).
void DigitKey(Char& key);

// A column's pair of recordset sort texts.
struct TSortTexts {
  const Char* Field;
  const Char* Ascending;
  const Char* Descending;
};
// A title click: a current Sort holding "DESC" becomes the column's ascending text, any other its
// descending text. A column without a pair changes nothing.
void ToggleSort(TCustomADODataSet* data, const String& field, std::initializer_list<TSortTexts> texts);

void Reopen(TDataSet* data);
// Reopens data with the Sort it had; a recordset's Sort does not outlive its close.
void ReopenKeepingSort(TDataSet* data);
// Puts data back on record recNo, or on its last record when the list has become shorter.
void RestoreRecNo(TDataSet* data, Integer recNo);

// "Удалить" of a list: an empty list does nothing; question asks under "Удаление", Yes locks row (the
// list's current row as the user saw it) and, unchanged, runs sql (its :id the row's id) through command;
// a row changed or gone meanwhile, or one the database refuses to let go, is told in Russian. The list
// is read again and returns to its record number.
void DeleteListRow(TDataSet* list, const TSeenRow& row, const String& question, TADOCommand* command,
                   const String& sql);
// The delete DeleteListRow runs, for a caller that runs it itself.
TRowDelete ListRowDelete(TDataSet* list, const TSeenRow& row, const String& question, TADOCommand* command,
                         const String& sql);
// "Удалить" of a document whose lines may bar it: count (its first column the number of barring lines,
// its parameter the current row's id) is run afresh each time; a number other than 0 shows refusal
// under "Ошибка" and deletes nothing, else question is asked as DeleteListRow does. Yes runs remove, the
// owner's function that locks the document and its lines, compares the document with what the list showed
// and counts again, so that a line taken into work while the question was open is seen: it refuses, and
// nothing is deleted.
void DeleteDocumentRow(TDataSet* list, TADOConnection* db, TADOQuery* count, const Char* idParameter,
                       const String& refusal, const String& question, const std::function<void()>& remove);
// The delete confirmation (question box "Удаление"); true for Yes.
bool AskDelete(const String& text);
// Error box under "Ошибка".
void ErrorBox(const String& text);
// A quantity field's value as every quantity on screen is written (the grids' decimal comma, "7,5"), not
// as the server writes numbers ("7.50"); empty is 0.
String QuantityText(TDataSet* list, const Char* field);
// The list's s_full_caption shown as caption builds it from the current row, each time the list opens:
// captions holding a quantity are built here, with QuantityText, rather than by the query.
void ShowCaptions(TDataSet* list, std::function<String(TDataSet*)> caption);
// The warehouse choices of an item read "склад - изделие - свободно 7,5 шт" (what is "свободно", the
// quantity field cnt): built from the list's s_caption, ii_s_caption, the quantity and msm_s_caption.
void ShowStockCaptions(TDataSet* choices, const String& what, const Char* quantity);
// "Все поля должны быть заполнены!" when any of the values (already trimmed) is empty.
bool RequiredMissing(std::initializer_list<String> values);
// A required box and its value (already trimmed).
struct TRequired {
  TWinControl* Box;
  String Value;
};
// As above; the focus then goes to the first box left empty, so the user types there at once.
bool RequiredMissing(std::initializer_list<TRequired> boxes);

// "Записать" of a request's header form (a request to production or a purchase request), opened with
// tag 1 to add one: refused while the customer or the employee is not chosen; else the header saved
// through guard (insert or update, values binding :contractor, :person, the dates and :id) with the
// customer and the employee held, the guard's list read again on the request and the form closed. A
// change refused closes the form too: its list shows the request as it is now.
void SaveRequestHeader(TCustomForm* form, const TEditGuard& guard, Integer contractor, Integer person,
                       const String& insert, const String& update, const TBoundValues& values);

// A line form's typed quantity and price for the columns of table, checked in that order as
// TypedNumberRefusal checks them: false after telling the first refusal under "Ошибка", so nothing is
// written; true with both set as the columns store them.
bool TypedQuantityAndPrice(const String& quantityText, const String& priceText, TTypedNumber priceKind,
                           const String& table, const Char* quantityColumn, const Char* priceColumn,
                           Variant& quantity, Variant& price);

// The number typed into box (trimmed; empty is 0) for column of table, read as ColumnNumberRefusal
// reads it; false after telling the user under "Ошибка" what is wrong with the box called label, the
// focus then in that box, so nothing is written.
bool BoxNumber(TEdit* box, const String& label, const String& table, const String& column, Variant& value);

// The lookup's chosen key as an integer; 0 when none is chosen.
Integer LookupKey(TDBLookupComboBox* box);
// The key of a row as the lookup takes it: an integer.
void SetLookupKey(TDBLookupComboBox* box, Integer key);
void FocusIfVisible(TWinControl* control);
// The mouse wheel on an edit screen steps the lookup box that has the focus by one row.
void StepFocusedLookup(std::initializer_list<TDBLookupComboBox*> boxes, Word key);

// What a picker list hands the screen that opened it: the chosen row's id and its caption, trimmed.
// The opening screens live in libraries above this one, so each registers its handler under its form
// number (the Tag it opens the list with) when it is created.
using TPickHandler = std::function<void(Integer id, const String& caption)>;

// While a list serves as a picker: it opens with the focus in its emptied filter box, whatever had the
// focus when it last closed, so that what the user types is a search; and Enter ("Выбрать" pressed as
// the default button) picks only a row the user chose: one the typed search found, or one moved to with
// Up or Down or in the grid itself. Enter with the box empty and the list untouched, or with a search
// that found nothing, picks nothing and leaves the picker open (a click on "Выбрать" and a double click
// still pick the current row). The box's and the button's own events are put back afterwards.
class TPickerKeys {
 public:
  TPickerKeys(TCustomForm* list, TEdit* box, TButton* pick, TDataSet* data);
  ~TPickerKeys();
  TPickerKeys(const TPickerKeys&) = delete;
  TPickerKeys& operator=(const TPickerKeys&) = delete;
  struct TState;

 private:
  std::unique_ptr<TState> state_;
};

// Shows the personnel or counterparties list (a list with "Выбрать" in Button2, Button1 and Button3 for
// its own work and the filter box Edit1) as the picker of the form numbered tag: only "Выбрать" and the
// emptied filter box, focused, keyed as TPickerKeys says. The list's buttons and the search its own
// screen had (the box's text and so the list's filter) are put back afterwards: a search typed in a
// picker is not found again on the screen opened from the menu.
template <class List>
void PickFromList(List* list, TDataSet* data, int tag, const TPickHandler& handler) {
  list->SetTag(tag);
  list->Pickers[tag] = handler;
  data->Open();
  list->Button2->SetCaption(u"Выбрать");
  list->Button2->SetDefault(true);
  list->Button2->SetVisible(true);
  list->Button1->SetVisible(false);
  list->Button3->SetVisible(false);
  list->Edit1->SetVisible(true);
  const String kept = list->Edit1->GetText();
  list->Edit1->SetText(u"");
  auto restore = MakeScopeExit([&] {
    list->Button1->SetVisible(true);
    list->Button3->SetVisible(true);
    list->Button2->SetCaption(u"Изменить");
    list->Button2->SetDefault(false);
    list->Edit1->SetText(kept);
    data->Close();
  });
  const TPickerKeys keys(list, list->Edit1, list->Button2, data);
  list->ShowModal();
}

// An inventory item a picker hands the screen that opened it: the item with its unit of measure, its
// painted flag and the blank of its technological process, so that the opener needs no second read.
struct TPickedItem {
  Integer Id = 0;
  String Caption;  // marka, trimmed
  Integer UnitId = 0;
  String UnitCaption;  // s_identification, trimmed
  bool Painted = false;
  Integer BlankId = 0;  // id_gds, 0 without a process
};
using TItemPickHandler = std::function<void(const TPickedItem& item)>;
// The inventory item the current row of items (a list with the shared item columns) shows.
TPickedItem PickedItemOf(TDataSet* items);
