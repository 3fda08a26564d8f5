// The nomenclature kind editor.
#include "app/Unit29.h"

#include "app/DbAccess.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/Strings.h"

TForm29* Form29 = nullptr;

TForm29::TForm29(TComponent* owner) : TForm(owner) {}

void TForm29::Published(TPropBuilder<TForm29>& p) {
  p.Method(u"FormCreate", &TForm29::FormCreate);
  p.Method(u"Button1Click", &TForm29::Button1Click);
  p.Method(u"FormClose", &TForm29::FormClose);
  p.Method(u"FormMouseWheelDown", &TForm29::FormMouseWheelDown);
  p.Method(u"FormMouseWheelUp", &TForm29::FormMouseWheelUp);
}

void TForm29::FormCreate(TObject*) {
  BindComponent(this, u"GroupBox1", GroupBox1);
  BindComponent(this, u"Edit1", Edit1);
  BindComponent(this, u"p_department", p_department);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button2", Button2);
  BindComponent(this, u"cb_department", cb_department);
  BindComponent(this, u"ds_department", ds_department);
  cb_department->SetConnection(DataModule6->ADO_DB);
  AccountingFormSetUp(this, 29);
  Guard.Attach(this, u"cmn_inventory_items.nomenclature", DataModule6->nomenclature,
               {{u"s_caption"}, {u"id_department"}}, [this] { return GetTag() == 1; });
  Guard.Limit(Edit1, u"s_caption");
}

void TForm29::Button1Click(TObject*) {
  const String name = Trim(Edit1->GetText());
  if (RequiredMissing({{Edit1, name}})) return;
  // A box that shows no department writes none (0), whatever key was last put into it: a key of no
  // department would drop the kind from the list, which lists kinds with their department.
  const Integer department = p_department->GetText().empty() ? 0 : LookupKey(p_department);
  const TBoundValues values = {{u"caption", name}, {u"department", department}, {u"id", Guard.RowId()}};
  const bool adding = GetTag() == 1;
  const bool saved = Guard.Save(DataModule6->ADO_DB, {{u"cmn_department.department", department}}, [&] {
    if (adding) {
      RunStatement(DataModule6->cmd_all,
                   u"insert into cmn_inventory_items.nomenclature(s_caption, id_department)"
                   u"VALUES(:caption, :department)",
                   values);
      return;
    }
    RunOnRow(DataModule6->cmd_all,
             u"UPDATE cmn_inventory_items.nomenclature SET s_caption=:caption, "
             u"id_department=:department where id=:id",
             values);
  });
  // Refused: a new row stays on the screen with what was typed; a changed one is opened again from
  // the list, which shows the other user's change.
  if (!saved && Guard.KeepsTyped(adding)) return;
  Reopen(DataModule6->nomenclature);
  Close();
}

// The department list is read again at the next showing, so departments added meanwhile are offered.
void TForm29::FormClose(TObject*, TCloseAction&) { cb_department->Close(); }

void TForm29::FormMouseWheelDown(TObject*, TShiftState, TPoint, bool&) {
  StepFocusedLookup({p_department}, VK_DOWN);
}

void TForm29::FormMouseWheelUp(TObject*, TShiftState, TPoint, bool&) {
  StepFocusedLookup({p_department}, VK_UP);
}
