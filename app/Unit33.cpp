// The technological process editor.
#include "app/Unit33.h"

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit10.h"
#include "app/Unit3.h"
#include "app/Unit303.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/rtl/Strings.h"

// Edits one technological process, its product, name and source item, and the operations under it.
// The item pickers set ProductId and SourceItemId; Button4Click writes the process, inserting when
// Tag is 1 or 11 and updating otherwise, and keeps the written texts in the Saved fields to tell
// later whether anything changed. Operations need a saved process: once ProcTechId is known,
// Form10 adds or changes them and full_price is read again afterwards. The process and operation
// datasets are shared through DataModule6, so handlers that may move them restore the row
// position.
TForm33* Form33 = nullptr;

namespace {

const Char* const kDeleteQuestion = u"Удалить строку (будет удалена вся спецификация ТП)?";

// Shows the inventory items list as a picker with the given condition and Tag, and puts the list's
// buttons and the shared query's text back afterwards.
void PickFromItemList(const String& condition, int tag, const TItemPickHandler& picked) {
  // The list form and its query serve other screens too, so the changes made here last for one
  // pick.
  TForm3* list = Form3;
  list->Button1->SetVisible(false);
  list->Button3->SetVisible(false);
  list->Button2->SetCaption(u"Выбрать");
  TADOQuery* items = DataModule6->inventory_items;
  const String savedText = items->GetSQL()->GetText();
  // Runs on every way out from here, an exception from Open included, and leaves the query closed
  // with its former text.
  auto restore = MakeScopeExit([&] {
    list->Button1->SetVisible(true);
    list->Button3->SetVisible(true);
    list->Button2->SetCaption(u"Изменить");
    items->Close();
    items->GetSQL()->SetText(savedText);
  });
  items->Close();
  items->GetSQL()->SetText(ItemPickerText(condition));
  items->Open();
  // The Tag must equal the key in Pickers, as the list finds the handler by it. ShowModal waits,
  // so the handler runs before the text is put back.
  list->Pickers[tag] = picked;
  list->SetTag(tag);
  list->ShowModal();
}

}  // namespace

// Builds the items query; condition is appended after the last join, so it must be a complete
// where clause over the aliases used here, or empty. The join on pt2 gives a row for each process
// of an item: with two processes the item comes twice, each row with tp_cnt 2 and its own id_gds;
// with none it comes once, with tp_cnt 0 and no source.
String ItemPickerText(const String& condition) {
  return u"select ii.*, (CASE ii.ral WHEN true THEN 'Да' END) as s_ral, it.s_caption as s_type, n.s_caption "
         u"as "
         u"s_nom,  m.s_identification,\n"
         u"(select count(pt.id) from  mnf_proc_tech.proc_tech pt where pt.id_inventory_items = ii.id) as "
         u"tp_cnt,pt2.id_gds, ii2.marka as s_caption_gds\n"
         u"from cmn_inventory_items.inventory_items ii\n"
         u"left join cmn_inventory_items.ii_type it on ii.id_type = it.id\n"
         u"left join cmn_inventory_items.nomenclature n on ii.id_nom = n.id\n"
         u"left join cmn_msm.msm m on m.id = ii.id_msm\n"
         u"left join mnf_proc_tech.proc_tech pt2 on ii.id=pt2.id_inventory_items\n"
         u"left join cmn_inventory_items.inventory_items ii2 on ii2.id=pt2.id_gds\n" +
         condition;
}

TForm33::TForm33(TComponent* owner) : TForm(owner) {}

void TForm33::Published(TPropBuilder<TForm33>& p) {
  p.Method(u"FormCreate", &TForm33::FormCreate);
  p.Method(u"Button4Click", &TForm33::Button4Click);
  p.Method(u"Button5Click", &TForm33::Button5Click);
  p.Method(u"Button7Click", &TForm33::Button7Click);
  p.Method(u"Button1Click", &TForm33::Button1Click);
  p.Method(u"Button2Click", &TForm33::Button2Click);
  p.Method(u"Button3Click", &TForm33::Button3Click);
  p.Method(u"Button8Click", &TForm33::Button8Click);
}

void TForm33::FormCreate(TObject*) {
  BindComponent(this, u"GroupBox1", GroupBox1);
  BindComponent(this, u"Edit1", Edit1);
  BindComponent(this, u"Edit2", Edit2);
  BindComponent(this, u"Edit3", Edit3);
  BindComponent(this, u"Edit4", Edit4);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button2", Button2);
  BindComponent(this, u"Button3", Button3);
  BindComponent(this, u"Button4", Button4);
  BindComponent(this, u"Button5", Button5);
  BindComponent(this, u"Button6", Button6);
  BindComponent(this, u"Button7", Button7);
  BindComponent(this, u"Button8", Button8);
  BindComponent(this, u"DBGrid1", DBGrid1);
  BindComponent(this, u"DBText1", DBText1);
  BindComponent(this, u"DataSource1", DataSource1);
  BindComponent(this, u"full_price", full_price);
  full_price->SetConnection(DataModule6->ADO_DB);
  DataSource1->SetDataSet(DataModule6->operation);
  AccountingFormSetUp(this, 33);
  // The process is saved step by step while the screen is open: only its name box is limited here.
  Guard.Attach(this, u"mnf_proc_tech.proc_tech", DataModule6->proc_tech, {}, [] { return true; });
  Guard.Limit(Edit3, u"s_caption");
}

// Operations hang on a process row, so these are enabled once Button4Click has written one.
void TForm33::EnableOperations(bool enabled) {
  for (TButton* b : {Button1, Button2, Button3, Button4}) b->SetEnabled(enabled);
}

void TForm33::Button4Click(TObject*) {
  TDataSet* processes = DataModule6->proc_tech;
  const Integer recNo = processes->GetRecNo();
  const String product = Edit2->GetText();
  const String name = Edit3->GetText();
  const String source = Edit4->GetText();
  if (product.empty() && name.empty() && source.empty()) return;
  // Texts are compared untrimmed, so an added trailing blank counts as a change, though the name
  // is written trimmed. ProcTechId 0 means not yet stored, which needs a save even when the texts
  // match.
  const bool changed = product != SavedProductCaption || name != SavedName ||
                       source != SavedSourceItemCaption || ProcTechId == 0;
  if (changed) {
    if (Trim(product).empty() || Trim(name).empty() || Trim(source).empty()) {
      ErrorBox(u"Все поля должны быть заполнены.");
    } else if (Application->MessageBox(u"Сохранить изменения?", u"Сохраннение", MB_YESNO | MB_ICONQUESTION) ==
               IDYES) {
      const TBoundValues values = {
          {u"caption", Trim(name)}, {u"product", ProductId}, {u"source", SourceItemId}, {u"id", ProcTechId}};
      if (GetTag() == 1 || GetTag() == 11) {
        // The id comes back from the insert itself: another user's insert cannot be taken for it. The
        // items were picked from lists read earlier: one another user deleted meanwhile is refused.
        Integer added = 0;
        const bool saved =
            RunWriteShown(DataModule6->ADO_DB, processes,
                          {.Parents = {{u"cmn_inventory_items.inventory_items", ProductId},
                                       {u"cmn_inventory_items.inventory_items", SourceItemId}},
                           .Statements = [&] {
                             added = InsertReturningId(
                                 DataModule6->ADO_DB,
                                 u"insert into mnf_proc_tech.proc_tech(s_caption, id_inventory_items, id_gds)"
                                 u"VALUES(:caption, :product, :source) RETURNING id",
                                 values);
                           }});
        if (!saved) {
          RestoreRecNo(processes, recNo);
          return;
        }
        // Set only after success, so a refused insert leaves ProcTechId as it was and the next
        // click inserts again.
        ProcTechId = added;
        GroupBox1->SetCaption(u"Техпроцесс № " + IntToStr(ProcTechId));
        DataModule6->operation->GetParameters()->ParamByName(u"id_proc_tech")->SetValue(ProcTechId);
        // The total under the operations is the new process's from now on.
        full_price->Close();
        full_price->GetParameters()->ParamByName(u"id_pt")->SetValue(ProcTechId);
        full_price->Open();
        Reopen(processes);
        // From now on a save updates this row instead of inserting a second one; if the Tag was
        // 11, Button7Click also changes to the shared list.
        SetTag(0);
      } else {
        // The process as the list showed it (the list is read again only after a save here): one
        // another user changed or deleted meanwhile is not overwritten, nor an item gone taken.
        const bool listed = processes->Locate(u"id", Variant(ProcTechId), {});
        const TSeenRow seen = TSeenRow::Of(processes, u"mnf_proc_tech.proc_tech",
                                           {{u"s_caption"}, {u"id_inventory_items"}, {u"id_gds"}});
        const bool saved = RunWriteShown(
            DataModule6->ADO_DB, processes,
            {.Parents = {{u"cmn_inventory_items.inventory_items", ProductId},
                         {u"cmn_inventory_items.inventory_items", SourceItemId}},
             .Row = listed ? seen : TSeenRow(),
             .Statements = [&] {
               // Stops before the UPDATE, so nothing is written for a process the list does not
               // hold.
               if (!listed) throw ERowChanged(kRowChangedText);
               RunOnRow(
                   DataModule6->cmd_all,
                   u"UPDATE mnf_proc_tech.proc_tech SET s_caption=:caption, id_inventory_items=:product, "
                   u"id_gds=:source where id=:id",
                   values);
             }});
        if (!saved) {
          // Locate may have moved the list, so a refusal puts it back too.
          RestoreRecNo(processes, recNo);
          return;
        }
        Reopen(processes);
      }
      // Remembered only once written, so a refused save is offered again.
      SavedProductCaption = product;
      SavedName = name;
      SavedSourceItemCaption = source;
      EnableOperations(true);
    }
  }
  RestoreRecNo(processes, recNo);
}

void TForm33::Button5Click(TObject*) {
  // In SQL a null id_type fails <> as well, so items without a type are left out together with
  // type 0.
  PickFromItemList(u"where ii.id_type <> 0", 33, [this](const TPickedItem& item) {
    Edit2->SetText(item.Caption);
    // The product's caption is proposed as the process name and replaces what was typed there.
    Edit3->SetText(item.Caption);
    ProductId = item.Id;
  });
}

void TForm33::Button7Click(TObject*) {
  const TItemPickHandler source = [this](const TPickedItem& item) {
    Edit4->SetText(item.Caption);
    SourceItemId = item.Id;
  };
  // Tag 11 takes the source from Form303, whose query is its own, so unlike the shared list
  // nothing has to be put back.
  if (GetTag() != 11) {
    PickFromItemList(u"where ii.id_type <> -1", 3, source);
    return;
  }
  TForm303* picker = Form303;
  picker->Button2->SetCaption(u"Выбрать");
  TADOQuery* items = picker->inventory_items;
  items->Close();
  items->GetSQL()->SetText(ItemPickerText(u"where ii.id_type <> 1 and ii.id_type <> 3"));
  items->Open();
  // Form303 hands over an item only when its Tag is 3 and looks under key 3, so both are fixed
  // here.
  picker->Pickers[3] = source;
  picker->SetTag(3);
  picker->ShowModal();
}

void TForm33::Button1Click(TObject*) {
  TForm10* dialog = Form10;
  dialog->SetTag(1);
  if (ProductId == 0 || SourceItemId == 0) {
    ErrorBox(u"Необходимо выбрать издение и материал.");
    return;
  }
  // Closed first so that it runs with this process's id; its orderby becomes the proposed number
  // of the new operation.
  dialog->max_num->Close();
  dialog->max_num->GetParameters()->ParamByName(u"id_pt")->SetValue(ProcTechId);
  dialog->max_num->Open();
  dialog->Edit1->SetText(dialog->max_num->FieldByName(u"orderby")->GetAsString());
  dialog->Edit2->SetText(u"");
  dialog->Edit3->SetText(u"");
  // The dialog is reused, so what an earlier operation left in it is cleared.
  dialog->OperationTypeId = 0;
  dialog->operation_state->Open();
  SetLookupKey(dialog->cb_operation_state, -1);
  dialog->ShowModal();
  dialog->max_num->Close();
  dialog->operation_state->Close();
  Reopen(full_price);
}

void TForm33::Button2Click(TObject*) {
  TDataSet* operations = DataModule6->operation;
  if (operations->IsEmpty()) return;
  const Integer recNo = operations->GetRecNo();
  TForm10* dialog = Form10;
  dialog->SetTag(0);
  dialog->OperationTypeId = IntField(operations, u"id_type");
  dialog->Edit1->SetText(operations->FieldByName(u"orderby")->GetAsString());
  dialog->Edit2->SetText(operations->FieldByName(u"s_type")->GetAsString());
  dialog->Edit3->SetText(operations->FieldByName(u"price")->GetAsString());
  dialog->operation_state->Open();
  SetLookupKey(dialog->cb_operation_state, IntField(operations, u"id_state"));
  dialog->ShowModal();
  dialog->operation_state->Close();
  RestoreRecNo(operations, recNo);
  Reopen(full_price);
}

void TForm33::Button3Click(TObject*) {
  DeleteListRow(DataModule6->operation,
                TSeenRow::Of(DataModule6->operation, u"mnf_operation.operation",
                             {{u"id_type"}, {u"id_state"}, {u"price"}, {u"id_inventory_items"}}),
                kDeleteQuestion, DataModule6->cmd_all, u"delete from mnf_operation.operation where id=:id");
  // Runs after a declined delete too, which just reads the total once more.
  Reopen(full_price);
}

void TForm33::Button8Click(TObject*) { Close(); }
