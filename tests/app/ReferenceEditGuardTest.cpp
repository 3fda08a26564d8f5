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

class ReferenceEditGuardTest : public ScreenTest {};

TEST_F(ReferenceEditGuardTest, ARowAnotherUserChangedWhileItWasOpenIsNotOverwritten) {
  StartAs("milena");
  struct Case {
    const char* name;
    TDataSet* list;
    const char* table;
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
    Form8->SetTag(0);
    Form34->SetTag(0);
    Form5->SetTag(0);
    Reopen(c.list);
    c.list->First();
    const std::string id = StringToUtf8(c.list->FieldByName(u"id")->GetAsString());
    const std::string row = "select t::text from " + std::string(c.table) + " t where id = " + id;
    std::string changed;
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    EXPECT_TRUE(WhenModal(
        c.form,
        [&] {
          // Another user's save lands while this screen is open.
          Sql("update " + std::string(c.table) + " set " + c.column + " = 'Чужая правка' where id = " + id);
          changed = Scalar(row);
          c.save();
        },
        c.edit));
    EXPECT_EQ(Scalar(row), changed);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(StringToUtf8(boxes.Last().Text),
              "Эту запись изменил другой пользователь, пока она была открыта здесь. Изменения не записаны, "
              "чтобы не затереть его правку: откройте запись заново.");
    // Opened again, the screen reads the row as it is now and saves it.
    Reopen(c.list);
    c.list->First();
    TDialogRecorder none(TDialogAnswer::Button(IDOK));
    EXPECT_TRUE(WhenModal(c.form, c.save, c.edit));
    EXPECT_EQ(none.Count(), 0);
  }
}

}  // namespace
