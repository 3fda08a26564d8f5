// The operation dialog of the technological process editor.
#include "app/Unit10.h"

#include "app/DbAccess.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit33.h"
#include "app/Unit6.h"
#include "app/Unit8.h"
#include "app/WriteRunner.h"
#include "platform/controls/StdCtrls.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/Strings.h"

TForm10* Form10 = nullptr;

TForm10::TForm10(TComponent* owner) : TForm(owner) {}

void TForm10::Published(TPropBuilder<TForm10>& p) {
  p.Method(u"FormCreate", &TForm10::FormCreate);
  p.Method(u"FormActivate", &TForm10::FormActivate);
  p.Method(u"Button4Click", &TForm10::Button4Click);
  p.Method(u"Edit1KeyPress", &TForm10::Edit1KeyPress);
  p.Method(u"Edit3KeyPress", &TForm10::Edit3KeyPress);
  p.Method(u"Button1Click", &TForm10::Button1Click);
}

void TForm10::FormCreate(TObject*) {
  BindComponent(this, u"GroupBox1", GroupBox1);
  BindComponent(this, u"Edit1", Edit1);
  BindComponent(this, u"Edit2", Edit2);
  BindComponent(this, u"Edit3", Edit3);
  BindComponent(this, u"Button4", Button4);
  BindComponent(this, u"cb_operation_state", cb_operation_state);
  BindComponent(this, u"Button3", Button3);
  BindComponent(this, u"Button5", Button5);
  BindComponent(this, u"operation_state", operation_state);
  BindComponent(this, u"max_num", max_num);
  operation_state->SetConnection(DataModule6->ADO_DB);
  max_num->SetConnection(DataModule6->ADO_DB);
  AccountingFormSetUp(this, 10);
  Guard.Attach(this, u"mnf_operation.operation", DataModule6->operation,
               {{u"id_type"}, {u"id_state"}, {u"price"}, {u"id_inventory_items"}, {u"orderby"}},
               [this] { return GetTag() == 1; });
}

void TForm10::FormActivate(TObject*) { FocusIfVisible(Button3); }

void TForm10::Button4Click(TObject*) {
  TForm8* list = Form8;
  const bool addShown = list->Button1->GetVisible();
  const bool deleteShown = list->Button3->GetVisible();
  const bool filterShown = list->Edit1->GetVisible();
  list->SetTag(1);
  DataModule6->operation_type->Open();
  list->Button1->SetVisible(false);
  list->Button3->SetVisible(false);
  list->Button2->SetDefault(true);
  list->Edit1->SetVisible(true);
  list->Edit1->SetText(u"");
  list->ShowModal();
  // Put back as found, so the list opened from the menu keeps its filter box.
  list->Button2->SetDefault(false);
  list->Button1->SetVisible(addShown);
  list->Button3->SetVisible(deleteShown);
  list->Edit1->SetVisible(filterShown);
  DataModule6->operation_type->Close();
}

void TForm10::Edit1KeyPress(TObject*, Char& Key) { DigitKey(Key); }

void TForm10::Edit3KeyPress(TObject* Sender, Char& Key) { DecimalKey(Sender, Key); }

void TForm10::Button1Click(TObject*) {
  const String position = Trim(Edit1->GetText());
  if (RequiredMissing({position})) return;
  // Without a type or a result the server would get type 0 or state -1; ask for them instead.
  if (OperationTypeId == 0 || cb_operation_state->GetText().empty()) {
    ErrorBox(u"Все поля должны быть заполнены!");
    return;
  }
  // Pasted text gets past the key filters; it is refused here, before anything is written.
  const Integer orderby = StrToIntDef(position, 0);
  if (orderby <= 0) {
    ErrorBox(u"Номер по порядку должен быть целым положительным числом.");
    return;
  }
  Variant price;
  if (!BoxNumber(Edit3, u"Цена", u"mnf_operation.operation", u"price", price)) return;
  const TBoundValues values = {{u"type", OperationTypeId},  {u"state", LookupKey(cb_operation_state)},
                               {u"price", price},           {u"item", Form33->ProductId},
                               {u"pt", Form33->ProcTechId}, {u"orderby", orderby},
                               {u"id", Guard.RowId()}};
  const bool adding = GetTag() == 1;
  const bool saved = Guard.Save(
      DataModule6->ADO_DB,
      {{u"mnf_proc_tech.proc_tech", Form33->ProcTechId}, {u"mnf_operation.operation_type", OperationTypeId}},
      [&] {
        // A route's first step is its lowest number: a number given twice would make two steps first.
        if (!QueryValue(DataModule6->ADO_DB,
                        u"select id from mnf_operation.operation where id_proc_tech=:pt and orderby=:orderby "
                        u"and id<>:id limit 1",
                        {{u"pt", Form33->ProcTechId}, {u"orderby", orderby}, {u"id", Guard.RowId()}})
                 .IsNull())
          throw EWriteRefusal(u"В техпроцессе уже есть операция с номером по порядку " + IntToStr(orderby) +
                              u": операция не записана. Выберите другой номер.");
        if (adding) {
          RunStatement(DataModule6->cmd_all,
                       u"INSERT INTO mnf_operation.operation(id_type, id_state, price, id_inventory_items, "
                       u"id_proc_tech, "
                       u"orderby)VALUES(:type, :state, :price, :item, :pt, :orderby)",
                       values);
          return;
        }
        RunOnRow(DataModule6->cmd_all,
                 u"UPDATE mnf_operation.operation SET id_type=:type, id_state=:state, price=:price, "
                 u"id_inventory_items=:item, orderby=:orderby WHERE id=:id",
                 values);
      });
  // Refused: a new row stays on the screen with what was typed; a changed one is opened again from
  // the list, which shows the other user's change.
  if (!saved && Guard.KeepsTyped(adding)) return;
  Reopen(DataModule6->operation);
  Close();
}
