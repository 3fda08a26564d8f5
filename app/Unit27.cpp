// The staff position editor.
#include "app/Unit27.h"

#include "app/DbAccess.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/Strings.h"

// Edits one staff position in a modal window that TForm26 fills before showing it. Tag tells the
// two cases apart: 1 adds a row, any other value changes the row whose id Guard supplies. Saving
// trims and checks the input, lets Guard run the insert or the update, then reopens the shared
// staffpos list and closes the window.
TForm27* Form27 = nullptr;

TForm27::TForm27(TComponent* owner) : TForm(owner) {}

void TForm27::Published(TPropBuilder<TForm27>& p) {
  p.Method(u"FormCreate", &TForm27::FormCreate);
  p.Method(u"Button1Click", &TForm27::Button1Click);
  p.Method(u"FormMouseWheelDown", &TForm27::FormMouseWheelDown);
  p.Method(u"FormMouseWheelUp", &TForm27::FormMouseWheelUp);
}

// DataModule6 has to exist before this form is created, since its connection and its list are used
// here.
void TForm27::FormCreate(TObject*) {
  BindComponent(this, u"GroupBox1", GroupBox1);
  BindComponent(this, u"Edit1", Edit1);
  BindComponent(this, u"Edit2", Edit2);
  BindComponent(this, u"p_department", p_department);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button2", Button2);
  BindComponent(this, u"cb_department", cb_department);
  cb_department->SetConnection(DataModule6->ADO_DB);
  AccountingFormSetUp(this, 27);
  // The lambda reads Tag when it is called, not now, because this one form serves both adding and
  // changing. Attach names the table; the Limit calls after it name only columns.
  Guard.Attach(this, u"hrms_staffpos.staffpos", DataModule6->staffpos,
               {{u"s_caption"}, {u"s_description"}, {u"id_department"}}, [this] { return GetTag() == 1; });
  Guard.Limit(Edit1, u"s_caption");
  Guard.Limit(Edit2, u"s_description");
}

void TForm27::Button1Click(TObject*) {
  // The trimmed name is what gets checked and stored: "  Welder " is saved as "Welder", and a name
  // of blanks alone becomes empty.
  const String name = Trim(Edit1->GetText());
  if (RequiredMissing({{Edit1, name}})) return;
  // One set of values serves both statements; only the update names :id.
  const TBoundValues values = {{u"caption", name},
                               {u"description", Trim(Edit2->GetText())},
                               {u"department", LookupKey(p_department)},
                               {u"id", Guard.RowId()}};
  const bool adding = GetTag() == 1;
  const bool saved =
      Guard.Save(DataModule6->ADO_DB, {{u"cmn_department.department", LookupKey(p_department)}}, [&] {
        // The write is handed over as a lambda, so neither statement runs unless Save calls it.
        if (adding) {
          RunStatement(DataModule6->cmd_all,
                       u"insert into hrms_staffpos.staffpos(s_caption, s_description, id_department)"
                       u"VALUES(:caption, :description, :department)",
                       values);
          return;
        }
        RunOnRow(DataModule6->cmd_all,
                 u"UPDATE hrms_staffpos.staffpos SET s_caption=:caption, s_description=:description, "
                 u"id_department=:department where id=:id",
                 values);
      });
  // Refused: a new row stays on the screen with what was typed; a changed one is opened again from
  // the list, which shows the other user's change.
  if (!saved && Guard.KeepsTyped(adding)) return;
  // Reads the list again so that the change shows; TForm26::Button2Click then puts the current row
  // back.
  Reopen(DataModule6->staffpos);
  Close();
}

void TForm27::FormMouseWheelDown(TObject*, TShiftState, TPoint, bool&) {
  StepFocusedLookup({p_department}, VK_DOWN);
}

void TForm27::FormMouseWheelUp(TObject*, TShiftState, TPoint, bool&) {
  StepFocusedLookup({p_department}, VK_UP);
}
