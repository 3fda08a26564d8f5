// The header form of a receipt order.
#include "stock/Unit39.h"

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit34.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSet.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"
#include "stock/WarehouseOperations.h"

TForm39* Form39 = nullptr;

TForm39::TForm39(TComponent* owner) : TForm(owner) {}

void TForm39::Published(TPropBuilder<TForm39>& p) {
  p.Method(u"FormCreate", &TForm39::FormCreate);
  p.Method(u"Button1Click", &TForm39::Button1Click);
  p.Method(u"Button3Click", &TForm39::Button3Click);
  p.Method(u"Edit1KeyPress", &TForm39::Edit1KeyPress);
}

void TForm39::FormCreate(TObject*) {
  BindComponent(this, u"GroupBox1", GroupBox1);
  BindComponent(this, u"Edit1", Edit1);
  BindComponent(this, u"DateTimePicker1", DateTimePicker1);
  BindComponent(this, u"Edit2", Edit2);
  BindComponent(this, u"Edit3", Edit3);
  BindComponent(this, u"Button3", Button3);
  BindComponent(this, u"cb_department", cb_department);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button2", Button2);
  BindComponent(this, u"DataSource2", DataSource2);
  BindComponent(this, u"department", department);
  department->SetConnection(DataModule6->ADO_DB);
  AccountingFormSetUp(this, 39);
  Guard.Attach(this, u"stk_stocks.stock_in", DataModule6->stock_in,
               {{u"date_in"}, {u"id_accomp_doc"}, {u"id_jur_pers"}, {u"id_department"}},
               [this] { return GetTag() == 1; });
}

void TForm39::Edit1KeyPress(TObject*, Char& Key) { DigitKey(Key); }

void TForm39::Button3Click(TObject*) {
  TForm34* list = Form34;
  list->SetTag(39);
  list->Pickers[39] = [this](Integer id, const String& caption) {
    ContractorId = id;
    Edit3->SetText(caption);
  };
  list->Button2->SetCaption(u"Выбрать");
  list->Button2->SetDefault(true);
  list->Button2->SetVisible(true);
  list->Button1->SetVisible(false);
  list->Button3->SetVisible(false);
  list->Edit1->SetVisible(true);
  list->Edit1->SetText(u"");
  auto restore = MakeScopeExit([list] {
    list->Button1->SetVisible(true);
    list->Button3->SetVisible(true);
    list->Button2->SetCaption(u"Изменить");
    list->Button2->SetDefault(false);
    list->CheckBox1->SetChecked(false);
    DataModule6->jur_person->Close();
  });
  // Ticking "Заявки" lists only counterparties that have purchase requests.
  list->CheckBox1->SetChecked(true);
  list->CheckBox1Click(list->CheckBox1);
  list->ShowModal();
}

void TForm39::Button1Click(TObject*) {
  const Integer warehouse = LookupKey(cb_department);
  if (Trim(Edit3->GetText()).empty() || ContractorId <= 0 || warehouse <= 0) {
    ErrorBox(u"Все поля должны быть заполнены!");
    return;
  }
  String document = Trim(Edit2->GetText());
  if (document.empty()) document = u"0";
  TDataSet* orders = DataModule6->stock_in;
  const bool adding = GetTag() == 1;
  TADOConnection* db = DataModule6->ADO_DB;
  // The database's save compares the order with what the list showed (every field written back) and
  // refuses a counterparty or warehouse that is gone. The form offers raw-material warehouses, whose
  // suppliers are counterparties; the save holds the warehouse's row, so its kind, read after it, holds
  // until the commit: one made a finished-goods warehouse meanwhile would make the counterparty name a
  // department. The document number is text: leading zeros stay.
  const bool saved = Guard.SaveThrough(db, [&](const TSeenRow& seen) {
    SaveReceiptOrder(db, adding ? TSeenRow() : seen, DateTimePicker1->GetDate(), document, ContractorId,
                     warehouse);
    const Variant kind = QueryValue(db, u"select type::integer from cmn_department.department where id=:w",
                                    {{u"w", warehouse}});
    if (kind.IsNull() || kind.AsInteger() < 1 || kind.AsInteger() > 2)
      throw EWriteRefusal(
          u"Тип склада прихода изменил другой пользователь: приходный ордер не записан. "
          u"Выберите склад заново.",
          TRefusalKind::Changed);
  });
  if (!saved) {
    // The warehouses offered are read again: one that is no raw-material warehouse now is gone.
    ReloadList(department);
    if (!Guard.KeepsTyped(adding)) Close();
    return;
  }
  ReopenKeepingSort(orders);
  Close();
}
