// The counterparty editor.
#include "app/Unit14.h"

#include "app/DbAccess.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "platform/controls/StdCtrls.h"
#include "platform/rtl/Strings.h"

// Adds or changes one counterparty in cmn_contractor.jur_person. FormCreate binds the controls and
// ties Guard to the table and to the jur_person dataset; Button5Click checks the full name,
// gathers the boxes into named values and hands Guard.Save the statement to run. The form's Tag
// chooses it: 1 inserts a new row, any other value updates the row Guard.RowId() gives.
TForm14* Form14 = nullptr;

TForm14::TForm14(TComponent* owner) : TForm(owner) {}

void TForm14::Published(TPropBuilder<TForm14>& p) {
  p.Method(u"FormCreate", &TForm14::FormCreate);
  p.Method(u"Button5Click", &TForm14::Button5Click);
}

void TForm14::FormCreate(TObject*) {
  BindComponent(this, u"GroupBox1", GroupBox1);
  BindComponent(this, u"Edit1", Edit1);
  BindComponent(this, u"Edit2", Edit2);
  BindComponent(this, u"Edit3", Edit3);
  BindComponent(this, u"Edit4", Edit4);
  BindComponent(this, u"Button5", Button5);
  BindComponent(this, u"Button6", Button6);
  AccountingFormSetUp(this, 14);
  Guard.Attach(this, u"cmn_contractor.jur_person", DataModule6->jur_person,
               {{u"s_caption"}, {u"s_full_caption"}, {u"s_ogrn"}, {u"s_inn"}},
               [this] { return GetTag() == 1; });
  // The boxes do not follow the column order above: Edit1 holds the full name and Edit2 the short
  // one, Edit3 the INN and Edit4 the OGRN. The values in Button5Click must keep the same pairing.
  Guard.Limit(Edit1, u"s_full_caption");
  Guard.Limit(Edit2, u"s_caption");
  Guard.Limit(Edit3, u"s_inn");
  Guard.Limit(Edit4, u"s_ogrn");
}

void TForm14::Button5Click(TObject*) {
  // The trim serves the check alone: a box of three spaces counts as empty, but spaces around a
  // real name are kept.
  if (RequiredMissing({{Edit1, Trim(Edit1->GetText())}})) return;
  // Stored as typed: only the full name is required.
  const TBoundValues values = {{u"caption", Edit2->GetText()},
                               {u"full", Edit1->GetText()},
                               {u"ogrn", Edit4->GetText()},
                               {u"inn", Edit3->GetText()},
                               {u"id", Guard.RowId()}};
  const bool adding = GetTag() == 1;
  // The list is empty because none of the four columns written refers to a row of another table.
  const bool saved = Guard.Save(DataModule6->ADO_DB, {}, [&] {
    if (adding) {
      RunStatement(DataModule6->cmd_all,
                   u"INSERT INTO cmn_contractor.jur_person(s_caption, s_full_caption, s_ogrn, s_inn)"
                   u"VALUES(:caption, :full, :ogrn, :inn)",
                   values);
      return;
    }
    RunOnRow(DataModule6->cmd_all,
             u"UPDATE cmn_contractor.jur_person  SET s_caption=:caption, s_full_caption=:full, "
             u"s_ogrn=:ogrn, s_inn=:inn WHERE id=:id",
             values);
  });
  // Refused: a new row stays on the screen with what was typed; a changed one is opened again from
  // the list, which shows the other user's change.
  if (!saved && Guard.KeepsTyped(adding)) return;
  Reopen(DataModule6->jur_person);
  Close();
}
