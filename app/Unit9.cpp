// The operation type editor.
#include "app/Unit9.h"

#include "app/DbAccess.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "platform/controls/StdCtrls.h"
#include "platform/rtl/Strings.h"

// Writes the name and description of one operation type to mnf_operation.operation_type. The
// caller sets the tag and fills the boxes before showing the form: tag 1 inserts, any other value
// updates the row Guard holds. After the write the shared list is reopened and the form closes.
TForm9* Form9 = nullptr;

TForm9::TForm9(TComponent* owner) : TForm(owner) {}

void TForm9::Published(TPropBuilder<TForm9>& p) {
  p.Method(u"FormCreate", &TForm9::FormCreate);
  p.Method(u"FormActivate", &TForm9::FormActivate);
  p.Method(u"Button1Click", &TForm9::Button1Click);
}

void TForm9::FormCreate(TObject*) {
  BindComponent(this, u"GroupBox1", GroupBox1);
  BindComponent(this, u"Edit1", Edit1);
  BindComponent(this, u"Edit2", Edit2);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button2", Button2);
  AccountingFormSetUp(this, 9);
  // The lambda looks at the tag each time it is called, so the guard attached once here follows
  // the mode the caller sets later.
  Guard.Attach(this, u"mnf_operation.operation_type", DataModule6->operation_type,
               {{u"s_caption"}, {u"s_description"}}, [this] { return GetTag() == 1; });
  Guard.Limit(Edit1, u"s_caption");
  Guard.Limit(Edit2, u"s_description");
}

void TForm9::FormActivate(TObject*) { FocusIfVisible(Edit1); }

void TForm9::Button1Click(TObject*) {
  const String name = Trim(Edit1->GetText());
  if (RequiredMissing({{Edit1, name}})) return;
  // Only the name is required; the description may be empty. The insert does not use the id.
  const TBoundValues values = {
      {u"caption", name}, {u"description", Trim(Edit2->GetText())}, {u"id", Guard.RowId()}};
  const bool adding = GetTag() == 1;
  // The list of referred rows is empty because an operation type is written with no keys of other
  // tables.
  const bool saved = Guard.Save(DataModule6->ADO_DB, {}, [&] {
    if (adding) {
      RunStatement(
          DataModule6->cmd_all,
          u"insert into mnf_operation.operation_type(s_caption, s_description)VALUES(:caption, :description)",
          values);
      return;
    }
    RunOnRow(DataModule6->cmd_all,
             u"UPDATE mnf_operation.operation_type SET s_caption=:caption, "
             u"s_description=:description where id=:id",
             values);
  });
  // Refused: a new row stays on the screen with what was typed; a changed one is opened again from
  // the list, which shows the other user's change.
  if (!saved && Guard.KeepsTyped(adding)) return;
  Reopen(DataModule6->operation_type);
  Close();
}
