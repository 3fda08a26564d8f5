// The technological processes list and its export.
#include "app/Unit4.h"

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/ExcelWriter.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit33.h"
#include "app/Unit6.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

// Lists the technological processes, opens the editor Form33 on a new or existing one, and exports
// a report to Excel. The list and the operations are data module queries shared with the editor,
// so the button handlers set the query parameters, ids, boxes and Tag before ShowModal and close
// the detail queries after it. The form's own Tag 2 limits the list to the item in ItemId and
// makes that item the product of a new process.
TForm4* Form4 = nullptr;

TForm4::TForm4(TComponent* owner) : TForm(owner) {}

void TForm4::Published(TPropBuilder<TForm4>& p) {
  p.Method(u"FormCreate", &TForm4::FormCreate);
  p.Method(u"FormActivate", &TForm4::FormActivate);
  p.Method(u"Edit1Change", &TForm4::Edit1Change);
  p.Method(u"Edit1KeyDown", &TForm4::Edit1KeyDown);
  p.Method(u"DBGrid1TitleClick", &TForm4::DBGrid1TitleClick);
  p.Method(u"Button1Click", &TForm4::Button1Click);
  p.Method(u"Button2Click", &TForm4::Button2Click);
  p.Method(u"Button3Click", &TForm4::Button3Click);
  p.Method(u"Button5Click", &TForm4::Button5Click);
  p.Method(u"DBGrid1DblClick", &TForm4::DBGrid1DblClick);
}

void TForm4::FormCreate(TObject*) {
  BindComponent(this, u"DBGrid1", DBGrid1);
  BindComponent(this, u"DataSource1", DataSource1);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button2", Button2);
  BindComponent(this, u"Button3", Button3);
  BindComponent(this, u"Button5", Button5);
  BindComponent(this, u"Button9", Button9);
  BindComponent(this, u"CheckBox1", CheckBox1);
  BindComponent(this, u"Edit1", Edit1);
  BindComponent(this, u"XLS_Rep", XLS_Rep);
  // XLS_Rep is a component of this form, unlike the list query, so it needs the connection given
  // here, after its binding and before Button5Click opens it.
  XLS_Rep->SetConnection(DataModule6->ADO_DB);
  DataSource1->SetDataSet(DataModule6->proc_tech);
  AccountingFormSetUp(this, 4);
}

void TForm4::FormActivate(TObject*) {
  FocusIfVisible(Edit1);
  // Applies the filter again for text left in the box from an earlier showing. A blank box leaves
  // the list's present filter as it is, under Tag 2 too.
  if (!Trim(Edit1->GetText()).empty()) Edit1Change(this);
}

void TForm4::Edit1Change(TObject*) {
  const String typed = Edit1->GetText();
  const String byMark = LikeFilter(u"s_ii", typed);
  if (GetTag() == 2) {
    // The processes of one item stay those of that item while the box filters them further.
    const String byItem = u"id_inventory_items=" + IntToStr(ItemId);
    // With ItemId 15 an empty box gives "id_inventory_items=15", and typed text adds " and " with
    // the mark's condition. The item condition is also passed in place of the typed text, so that
    // argument is not empty even when the box is.
    ApplyListFilter(DataModule6->proc_tech, byItem, typed.empty() ? byItem : byItem + u" and " + byMark);
    return;
  }
  ApplyListFilter(DataModule6->proc_tech, typed, byMark);
}

void TForm4::Edit1KeyDown(TObject*, Word& Key, TShiftState) { FilterBoxKeyDown(DataModule6->proc_tech, Key); }

void TForm4::DBGrid1TitleClick(TColumn* Column) {
  // Each entry holds a field, its ascending order and its descending one. The further columns
  // settle ties: processes with equal names, sorted descending by name, still follow s_ii and then
  // id upwards.
  ToggleSort(DataModule6->proc_tech, Column->GetFieldName(),
             {{u"id", u"id ASC", u"id DESC, s_ii ASC"},
              {u"s_ii", u"s_ii ASC", u"s_ii DESC, id ASC"},
              {u"s_caption", u"s_caption  ASC", u"s_caption DESC, s_ii, id ASC"},
              {u"full_price", u"full_price, s_ii, id ASC", u"full_price DESC, s_ii, id ASC"}});
}

void TForm4::Button1Click(TObject*) {
  TForm33* editor = Form33;
  editor->SetTag(1);
  editor->full_price->Close();
  // The id 0 stands for a process not yet saved, as in ProcTechId below. Running both queries for
  // it replaces the rows of the process edited before.
  editor->full_price->GetParameters()->ParamByName(u"id_pt")->SetValue(0);
  editor->full_price->Open();
  TADOQuery* operations = DataModule6->operation;
  operations->Close();
  operations->GetParameters()->ParamByName(u"id_proc_tech")->SetValue(0);
  operations->Open();
  // Operations can be added once the process is saved.
  editor->EnableOperations(false);
  editor->SourceItemId = 0;
  if (GetTag() == 2) {
    editor->ProductId = ItemId;
    editor->Edit2->SetText(ItemCaption);
    editor->SavedProductCaption = editor->SavedName = editor->SavedSourceItemCaption = ItemCaption;
    // Tag 11 replaces the 1 set above and marks a new process whose product is already given by
    // the list.
    editor->SetTag(11);
  } else {
    editor->ProductId = 0;
    editor->Edit2->SetText(u"");
    editor->SavedProductCaption = editor->SavedName = editor->SavedSourceItemCaption = String();
  }
  editor->ProcTechId = 0;
  editor->GroupBox1->SetCaption(u"Техпроцесс № ");
  for (TEdit* box : {editor->Edit1, editor->Edit3, editor->Edit4}) box->SetText(u"");
  // The call returns once the editor is closed, so both detail queries stay open for as long as it
  // is in use.
  editor->ShowModal();
  operations->Close();
  editor->full_price->Close();
}

void TForm4::Button2Click(TObject*) {
  TADOQuery* list = DataModule6->proc_tech;
  if (list->IsEmpty()) return;
  const Integer recNo = list->GetRecNo();
  const String sort = list->GetSort();
  TForm33* editor = Form33;
  // The ids are read from the list's current row before anything else, and ProcTechId then feeds
  // both detail queries and the caption, so all of them speak of one process.
  editor->ProcTechId = IntField(list, u"id");
  editor->ProductId = IntField(list, u"id_inventory_items");
  editor->SourceItemId = IntField(list, u"id_gds");
  editor->full_price->Close();
  editor->full_price->GetParameters()->ParamByName(u"id_pt")->SetValue(editor->ProcTechId);
  editor->full_price->Open();
  editor->SetTag(0);
  editor->GroupBox1->SetCaption(u"Техпроцесс № " + IntToStr(editor->ProcTechId));
  TADOQuery* operations = DataModule6->operation;
  operations->Close();
  operations->GetParameters()->ParamByName(u"id_proc_tech")->SetValue(editor->ProcTechId);
  operations->Open();
  editor->SavedProductCaption = TrimmedField(list, u"s_ii");
  editor->SavedName = TrimmedField(list, u"s_caption");
  editor->SavedSourceItemCaption = TrimmedField(list, u"s_gds");
  // The boxes get the very strings kept as saved, already trimmed. An untouched header therefore
  // compares equal; loading the untrimmed field would make trailing spaces look like an edit.
  editor->Edit2->SetText(editor->SavedProductCaption);
  editor->Edit3->SetText(editor->SavedName);
  editor->Edit4->SetText(editor->SavedSourceItemCaption);
  editor->Edit1->SetText(u"");
  editor->EnableOperations(true);
  editor->ShowModal();
  operations->Close();
  editor->full_price->Close();
  Reopen(list);
  // The order the user chose stays, so the record number is the process just edited.
  list->SetSort(sort);
  RestoreRecNo(list, recNo);
}

// The row seen carries the name, product and source material, the same values the editor's header
// is loaded from. The computed price is not among them.
void TForm4::Button3Click(TObject*) {
  // The database deletes the process's operations with it.
  DeleteListRow(DataModule6->proc_tech,
                TSeenRow::Of(DataModule6->proc_tech, u"mnf_proc_tech.proc_tech",
                             {{u"s_caption"}, {u"id_inventory_items"}, {u"id_gds"}}),
                u"Удалить строку (будет удалена вся спецификация ТП)?", DataModule6->cmd_all,
                u"delete from mnf_proc_tech.proc_tech where id=:id");
}

void TForm4::Button5Click(TObject*) {
  XLS_Rep->Open();
  // Closes the report on every way out: the early return, an exception or the normal end.
  auto closeReport = MakeScopeExit([this] { XLS_Rep->Close(); });
  if (OpenExcel(u"") == -1) {
    Screen->SetCursor(crDefault);
    return;
  }
  const Char* const headings[] = {u"Марка", u"Операция", u"Цена", u"Вид"};
  // The second argument is the column and the third the row: c = 2 writes "Цена" into column 3 of
  // row 1. Data starts in row 2, so the third record lands in row 4.
  for (int c = 0; c < 4; ++c) WriteExcelCell(1, c + 1, 1, headings[c]);
  int row = 2;
  for (XLS_Rep->First(); !XLS_Rep->GetEof(); XLS_Rep->Next(), ++row) {
    WriteExcelCell(1, 1, row, XLS_Rep->FieldByName(u"MARKA")->GetAsString());
    WriteExcelCell(1, 2, row, XLS_Rep->FieldByName(u"VID")->GetAsString());
    WriteExcelCell(1, 3, row, FloatToStr(XLS_Rep->FieldByName(u"cena")->GetAsFloat()));
    // The field naimen is a number here: 0 is written as finished goods and other values as
    // blanks.
    WriteExcelCell(1, 4, row, IntField(XLS_Rep, u"naimen") == 0 ? u"Готовая продукция" : u"Заготовки");
  }
  ShowExcel(true);
}

void TForm4::DBGrid1DblClick(TObject*) {
  // The norms open only under Tag 0 with the box checked; otherwise a double click edits the
  // process as Button2 does.
  if (GetTag() != 0 || !CheckBox1->GetChecked()) {
    Button2Click(this);
    return;
  }
  // The norms dialog belongs to the production screens, which come after this library.
  auto* dialog = dynamic_cast<TForm*>(Application->FindComponent(u"Form22"));
  auto* norms = dialog ? dynamic_cast<TDataSet*>(dialog->FindComponent(u"norm")) : nullptr;
  if (!norms) throw EComponentError(u"Component 'norm' not found");
  norms->Close();
  // The filter is set while the dataset is closed, so it opens already narrowed: operation 42
  // gives "o_id=42".
  norms->SetFilter(u"o_id=" + IntToStr(IntField(DataModule6->operation, u"id")));
  norms->SetFiltered(true);
  norms->Open();
  dialog->ShowModal();
}
