// The employee card.
#include "app/Unit2.h"

#include "app/DbAccess.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/Strings.h"

// Adds or changes one person in cmn_contractor.person, together with the department, position and
// role chosen from three lookups. FormCreate binds the controls, puts the lookup queries and the
// command on the shared ADO_DB connection and attaches Guard to the workers dataset. Button1Click
// checks the six inputs, builds the full name and writes through Guard.Save, with INSERT when the
// form's Tag is 1 and UPDATE otherwise. FormClose closes the lookup queries, and the wheel
// handlers step through the lookups.
TForm2* Form2 = nullptr;

namespace {

// The size of the person's name column, s_caption.
constexpr size_t kNameColumnSize = 254;

}  // namespace

TForm2::TForm2(TComponent* owner) : TForm(owner) {}

void TForm2::Published(TPropBuilder<TForm2>& p) {
  p.Method(u"FormCreate", &TForm2::FormCreate);
  p.Method(u"FormActivate", &TForm2::FormActivate);
  p.Method(u"FormClose", &TForm2::FormClose);
  p.Method(u"Button1Click", &TForm2::Button1Click);
  p.Method(u"FormMouseWheelDown", &TForm2::FormMouseWheelDown);
  p.Method(u"FormMouseWheelUp", &TForm2::FormMouseWheelUp);
}

// Binding comes first because the component pointers start as null and the SetConnection and Limit
// calls below use them.
void TForm2::FormCreate(TObject*) {
  BindComponent(this, u"GroupBox1", GroupBox1);
  BindComponent(this, u"Edit1", Edit1);
  BindComponent(this, u"Edit2", Edit2);
  BindComponent(this, u"Edit3", Edit3);
  BindComponent(this, u"LCB_department", LCB_department);
  BindComponent(this, u"LCB_staffpos", LCB_staffpos);
  BindComponent(this, u"LCB_roles", LCB_roles);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button2", Button2);
  BindComponent(this, u"staffpos", staffpos);
  BindComponent(this, u"department", department);
  BindComponent(this, u"roles", roles);
  BindComponent(this, u"cmd_person", cmd_person);
  for (TADOQuery* table : {staffpos, department, roles}) table->SetConnection(DataModule6->ADO_DB);
  cmd_person->SetConnection(DataModule6->ADO_DB);
  AccountingFormSetUp(this, 2);
  // The first name in each entry is a column that the UPDATE in Button1Click sets. s_caption is
  // written there too but is not listed, as it is only the three names joined. The lambda reads
  // the Tag when it is called, so one form object can serve both adding and changing.
  Guard.Attach(this, u"cmn_contractor.person", DataModule6->workers,
               {{u"s_second_name"},
                {u"s_first_name"},
                {u"s_third_name"},
                {u"id_staffpos", u"staff_id"},
                {u"id_department", u"dep_id"},
                {u"id_role", u"role_id"}},
               [this] { return GetTag() == 1; });
  Guard.Limit(Edit1, u"s_second_name");
  Guard.Limit(Edit2, u"s_first_name");
  Guard.Limit(Edit3, u"s_third_name");
}

void TForm2::FormActivate(TObject*) { FocusIfVisible(Edit1); }

// Runs on closing after a save as well as on leaving without one. The three queries must be opened
// again before the lookups can offer rows at the next showing.
void TForm2::FormClose(TObject*, TCloseAction&) {
  for (TADOQuery* table : {staffpos, department, roles}) table->Close();
}

void TForm2::Button1Click(TObject*) {
  // The names are trimmed once, and these trimmed values are both checked and stored, so the
  // joined name gets exactly one space between its parts.
  const String surname = Trim(Edit1->GetText());
  const String first = Trim(Edit2->GetText());
  const String patronymic = Trim(Edit3->GetText());
  // All six inputs are required. A name of spaces only arrives here as empty text, and a lookup is
  // judged by its shown text, not by its key.
  if (RequiredMissing({{Edit1, surname},
                       {Edit2, first},
                       {Edit3, patronymic},
                       {LCB_roles, Trim(LCB_roles->GetText())},
                       {LCB_department, Trim(LCB_department->GetText())},
                       {LCB_staffpos, Trim(LCB_staffpos->GetText())}}))
    return;
  // The full name joins the three; each fits its own column, together they must fit the name's.
  const String caption = surname + u" " + first + u" " + patronymic;
  // The two joining spaces count, so the three names may hold 252 characters together: 100 + 100 +
  // 52 gives 254 and passes, one more gives 255 and is refused before anything is written.
  if (caption.size() > kNameColumnSize) {
    ErrorBox(u"Фамилия, имя и отчество вместе длиннее " + IntToStr(static_cast<Integer>(kNameColumnSize)) +
             u" символов: сократите их.");
    return;
  }
  // One set of values serves both statements, matched by parameter name. The INSERT has no :id, so
  // the 0 given for a new person is not used; the UPDATE finds its row by it.
  const TBoundValues values = {{u"caption", caption},
                               {u"second", surname},
                               {u"first", first},
                               {u"third", patronymic},
                               {u"staffpos", LookupKey(LCB_staffpos)},
                               {u"department", LookupKey(LCB_department)},
                               {u"role", LookupKey(LCB_roles)},
                               {u"id", GetTag() == 1 ? 0 : Guard.RowId()}};
  const bool adding = GetTag() == 1;
  // The department, position and role go to Save as table and key pairs, the same keys that the
  // statement stores. Keep the two in step when a reference is added to the card.
  const bool saved =
      Guard.Save(DataModule6->ADO_DB,
                 {{u"cmn_department.department", LookupKey(LCB_department)},
                  {u"hrms_staffpos.staffpos", LookupKey(LCB_staffpos)},
                  {u"adm_role.roles", LookupKey(LCB_roles)}},
                 [&] {
                   if (adding)
                     RunStatement(cmd_person,
                                  u"INSERT INTO cmn_contractor.person (s_caption, s_second_name, "
                                  u"s_first_name, s_third_name, id_staffpos, id_department, "
                                  u"id_role)VALUES(:caption, :second, :first, :third, :staffpos, "
                                  u":department, :role)",
                                  values);
                   else
                     RunOnRow(cmd_person,
                              u"UPDATE cmn_contractor.person SET s_caption=:caption, "
                              u"s_second_name=:second, s_first_name=:first, s_third_name=:third, "
                              u"id_staffpos=:staffpos, id_department=:department, id_role=:role "
                              u"where cmn_contractor.person.id=:id",
                              values);
                 });
  // A new worker refused stays on the screen with what was typed; a changed one is opened again.
  if (!saved && Guard.KeepsTyped(adding)) return;
  Close();
}

// Both wheel handlers pass the same three lookups and differ only in the key, so a lookup added to
// one belongs in the other too.
void TForm2::FormMouseWheelDown(TObject*, TShiftState, TPoint, bool&) {
  StepFocusedLookup({LCB_department, LCB_staffpos, LCB_roles}, VK_DOWN);
}

void TForm2::FormMouseWheelUp(TObject*, TShiftState, TPoint, bool&) {
  StepFocusedLookup({LCB_department, LCB_staffpos, LCB_roles}, VK_UP);
}
