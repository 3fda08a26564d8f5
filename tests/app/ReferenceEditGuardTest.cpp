// The reference edit screens against another user and against long text: a row changed by another
// user after the screen read it is not overwritten (the user is told why), and every text box takes
// no more characters than its column holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/ListScreen.h"
#include "app/Unit14.h"
#include "app/Unit2.h"
#include "app/Unit26.h"
#include "app/Unit27.h"
#include "app/Unit28.h"
#include "app/Unit29.h"
#include "app/Unit30.h"
#include "app/Unit31.h"
#include "app/Unit33.h"
#include "app/Unit34.h"
#include "app/Unit5.h"
#include "app/Unit58.h"
#include "app/Unit6.h"
#include "app/Unit7.h"
#include "app/Unit8.h"
#include "app/Unit9.h"
#include "platform/controls/StdCtrls.h"
#include "platform/rtl/Utf.h"
#include "tests/app/ScreenFixture.h"

namespace {

// Drives the list and edit forms through their click handlers and compares the outcome with what
// SQL reads from the database. In the write test the order of steps is the point: the list is
// read, the editor opens on its first row, an SQL update changes that row, and only then does the
// editor save. The length test opens no editor; it has each form's guard read its limits and
// compares every listed box with the declared size of its column. Both tests call StartAs before
// they take pointers from the forms or DataModule6.
class ReferenceEditGuardTest : public ScreenTest {};

// Each case runs the editor twice on the same row: first with a foreign update between reading and
// saving, which must be refused, then after a fresh read, which must go through. The second pass
// shows that the refusal came from the stale row and not from the editor's data.
TEST_F(ReferenceEditGuardTest, ARowAnotherUserChangedWhileItWasOpenIsNotOverwritten) {
  StartAs("milena");
  struct Case {
    const char* name;
    TDataSet* list;
    const char* table;
    // The other user writes a 12-character text here, so a new case needs a text column that holds
    // at least 12 characters; PostgreSQL would reject the update otherwise.
    const char* column;  // what the other user changes
    TForm* form;
    std::function<void()> edit;  // the list's "Изменить" on its current row
    std::function<void()> save;  // "Записать"
  };
  TDataModule6* dm = DataModule6;
  const Case cases[] = {
      {"positions", dm->staffpos, "hrms_staffpos.staffpos", "s_caption", Form27,
       [] { Form26->Button2Click(nullptr); }, [] { Form27->Button1Click(nullptr); }},
      {"operation types", dm->operation_type, "mnf_operation.operation_type", "s_caption", Form9,
       [] { Form8->Button2Click(nullptr); }, [] { Form9->Button1Click(nullptr); }},
      {"departments", dm->department, "cmn_department.department", "s_description", Form31,
       [] { Form30->Button2Click(nullptr); }, [] { Form31->Button1Click(nullptr); }},
      {"counterparties", dm->jur_person, "cmn_contractor.jur_person", "s_inn", Form14,
       [] { Form34->Button2Click(nullptr); }, [] { Form14->Button5Click(nullptr); }},
      {"nomenclature kinds", dm->nomenclature, "cmn_inventory_items.nomenclature", "s_caption", Form29,
       [] { Form28->Button2Click(nullptr); }, [] { Form29->Button1Click(nullptr); }},
      {"personnel", dm->workers, "cmn_contractor.person", "s_third_name", Form2,
       [] { Form5->Button2Click(nullptr); }, [] { Form2->Button1Click(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The tags of these three list forms are put to 0 before every case, so that no case depends
    // on a tag set elsewhere.
    Form8->SetTag(0);
    Form34->SetTag(0);
    Form5->SetTag(0);
    Reopen(c.list);
    c.list->First();
    // The id is taken from the row the editor is about to open, so the SQL below changes that same
    // row whatever order the list has.
    const std::string id = StringToUtf8(c.list->FieldByName(u"id")->GetAsString());
    // Casting the whole row to text puts all its columns into one string, so a write to any column
    // shows up, not just to the one in the case.
    const std::string row = "select t::text from " + std::string(c.table) + " t where id = " + id;
    std::string changed;
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    EXPECT_TRUE(WhenModal(
        c.form,
        [&] {
          // Another user's save lands while this screen is open.
          Sql("update " + std::string(c.table) + " set " + c.column + " = 'Чужая правка' where id = " + id);
          // Taken after the foreign update and before the save: this is the state that the refused
          // save has to leave behind.
          changed = Scalar(row);
          c.save();
        },
        c.edit));
    EXPECT_EQ(Scalar(row), changed);
    // Stops the test here when no box was shown, as the next check reads the last one.
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(StringToUtf8(boxes.Last().Text),
              "Запись изменена или удалена другим пользователем. Список обновлён.");
    // Opened again, the screen reads the row as it is now and saves it.
    Reopen(c.list);
    c.list->First();
    // A recorder of its own starts from zero, while the one above already holds the refusal.
    TDialogRecorder none(TDialogAnswer::Button(IDOK));
    EXPECT_TRUE(WhenModal(c.form, c.save, c.edit));
    EXPECT_EQ(none.Count(), 0);
  }
}

// The expected sizes come from the database catalogue and not from numbers in the test, so
// widening a column needs no change here as long as the guard follows it.
TEST_F(ReferenceEditGuardTest, EveryTextBoxTakesNoMoreThanItsColumnHolds) {
  StartAs("milena");
  struct Case {
    const char* name;
    // Boxes of one form share its guard, so the guard is read again for each of them.
    TEditGuard* guard;
    TEdit* box;
    const char* table;
    const char* column;
  };
  const Case cases[] = {
      {"position name", &Form27->Guard, Form27->Edit1, "staffpos", "s_caption"},
      {"position description", &Form27->Guard, Form27->Edit2, "staffpos", "s_description"},
      {"operation type name", &Form9->Guard, Form9->Edit1, "operation_type", "s_caption"},
      {"operation type description", &Form9->Guard, Form9->Edit2, "operation_type", "s_description"},
      {"department name", &Form31->Guard, Form31->Edit1, "department", "s_caption"},
      {"department note", &Form31->Guard, Form31->Edit2, "department", "s_description"},
      {"counterparty full name", &Form14->Guard, Form14->Edit1, "jur_person", "s_full_caption"},
      {"counterparty short name", &Form14->Guard, Form14->Edit2, "jur_person", "s_caption"},
      {"counterparty INN", &Form14->Guard, Form14->Edit3, "jur_person", "s_inn"},
      {"counterparty OGRN", &Form14->Guard, Form14->Edit4, "jur_person", "s_ogrn"},
      {"nomenclature kind", &Form29->Guard, Form29->Edit1, "nomenclature", "s_caption"},
      {"surname", &Form2->Guard, Form2->Edit1, "person", "s_second_name"},
      {"first name", &Form2->Guard, Form2->Edit2, "person", "s_first_name"},
      {"patronymic", &Form2->Guard, Form2->Edit3, "person", "s_third_name"},
      {"item", &Form7->Guard, Form7->Edit1, "inventory_items", "marka"},
      {"role login name", &Form58->Guard, Form58->Edit1, "roles", "s_name"},
      {"role name", &Form58->Guard, Form58->Edit2, "roles", "s_caption"},
      {"process name", &Form33->Guard, Form33->Edit3, "proc_tech", "s_caption"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What showing the screen does.
    c.guard->Read();
    // The tables are named without a schema, so accounts_dep is left out of the search; a table
    // and column of the same names in a further schema would give a second row. PostgreSQL states
    // this length in characters, so a Cyrillic letter counts as one.
    const std::string size = Scalar(
        "select character_maximum_length from information_schema.columns where table_schema not in "
        "('accounts_dep') and table_name = '" +
        std::string(c.table) + "' and column_name = '" + c.column + "'");
    EXPECT_EQ(std::to_string(c.box->GetMaxLength()), size);
  }
}

}  // namespace
