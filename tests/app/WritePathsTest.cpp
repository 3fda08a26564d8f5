// Every save and delete of the accounting against a second user who acts between the list being read
// and the write: the row, its parent or its children changed or gone end in a refusal in Russian with
// the list read again, never in a silent overwrite, a lost row or an orphan.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/ListScreen.h"
#include "app/Unit10.h"
#include "app/Unit26.h"
#include "app/Unit27.h"
#include "app/Unit3.h"
#include "app/Unit30.h"
#include "app/Unit31.h"
#include "app/Unit33.h"
#include "app/Unit35.h"
#include "app/Unit4.h"
#include "app/Unit45.h"
#include "app/Unit58.h"
#include "app/Unit6.h"
#include "app/Unit7.h"
#include "app/WriteRunner.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "production/Unit11.h"
#include "production/Unit19.h"
#include "production/Unit24.h"
#include "production/Unit55.h"
#include "production/Unit76.h"
#include "production/Unit77.h"
#include "stock/Unit37.h"
#include "stock/Unit38.h"
#include "stock/Unit39.h"
#include "stock/Unit40.h"
#include "stock/Unit41.h"
#include "stock/Unit42.h"
#include "stock/Unit43.h"
#include "stock/Unit44.h"
#include "stock/Unit47.h"
#include "stock/Unit51.h"
#include "stock/Unit53.h"
#include "stock/Unit54.h"
#include "stock/Unit57.h"
#include "stock/Unit60.h"
#include "stock/Unit61.h"
#include "stock/Unit62.h"
#include "stock/Unit63.h"
#include "stock/Unit66.h"
#include "stock/Unit67.h"
#include "stock/Unit68.h"
#include "stock/Unit70.h"
#include "stock/WarehouseOperations.h"
#include "tests/app/ScreenFixture.h"

namespace {

// This fixture adds two helpers to the shared screen fixture, and the tests below drive the real
// forms, data sets and database through it. Most tests follow one path: a screen reads its list
// and stands on a row, a second session changes or removes data behind it, and the screen's own
// handler then tries to write. What is checked is the box the user sees and the rows left in the
// database. The forms and the data module are globals, and the cases of a test share one database,
// so a case inherits whatever earlier cases left behind.
class WritePathsTest : public ScreenTest {
 protected:
  // PostgreSQL lets an insert stand in a "with" clause and hand its returned rows to a select,
  // which gives Scalar an ordinary query to read. The statement passed in must end in "returning
  // id" and insert one row. The id comes back as text, ready to be joined into SQL; callers that
  // need a lookup key turn it into a number with std::stoi.
  std::string NewRow(const std::string& insertReturningId) {
    return Scalar("with r as (" + insertReturningId + ") select id from r");
  }
  // The shift journal on the day and shift of record id, standing on it; the journal hides what login
  // hides ('ta').
  void OpenJournalOn(int id) {
    const std::string at = "from accounts_dep.smena where id = " + std::to_string(id);
    // TDateTime counts days from 1899-12-30, so the subtraction gives the number its constructor
    // takes below. A record of 2026-12-05 yields 46361. Both queries must find the record: a
    // missing id leaves std::stoi nothing to parse, and it throws.
    const int day = std::stoi(Scalar("select data - date '1899-12-30' " + at));
    const int shift = std::stoi(Scalar("select smena " + at));
    for (TADOQuery* q : {DataModule6->Smena1, DataModule6->Smena2, DataModule6->Smena3, DataModule6->Smena4})
      q->GetParameters()->ParamByName(u"OK")->SetValue(String(u"ta"));
    Form45->DateT->SetDateTime(TDateTime(day));
    // The change handler is called by hand so that the day takes effect whether or not setting the
    // picker in code raises its event. The same goes for the shift: CurrentShift is assigned
    // explicitly beside the checked button, and both must be in place before SelectShiftQuery is
    // called.
    Form45->DateTChange(nullptr);
    TRadioButton* buttons[] = {Form45->RadioButton1, Form45->RadioButton2, Form45->RadioButton3,
                               Form45->RadioButton4};
    // Shifts are numbered from 1 and the array from 0, so shift 1 takes RadioButton1 and shift 4
    // RadioButton4. Any other number in the record would index outside the array.
    buttons[shift - 1]->SetChecked(true);
    Form45->CurrentShift = shift;
    Form45->SelectShiftQuery();
    // ShiftQuery is read here, after SelectShiftQuery, because it stands for the query of the
    // selected shift; a pointer taken earlier could belong to another shift's query.
    Locate(Form45->ShiftQuery, u"id", IntToStr(id));
  }
};

// Yes to a delete's or a save's question, OK to every other box.
void AnswerYesThenOk(TDialogRecorder& boxes) {
  // Four answers are queued, which leaves room for a question followed by the refusal and some to
  // spare. Each one looks at the caption when its box appears, so the helper needs no knowledge of
  // how many questions a particular screen asks first.
  for (int i = 0; i < 4; ++i)
    boxes.Answer([](const TDialogRequest& r) {
      // The captions are compared letter for letter with what the screens show. A question whose
      // caption is not one of these two gets IDOK, which is not the IDYES a confirmation expects,
      // so a new kind of question has to be added here.
      return TDialogAnswer::Button(r.Caption == u"Удаление" || r.Caption == u"Сохраннение" ? IDYES : IDOK);
    });
}

// The common refusal, kept as UTF-8 like the SQL text around it; box texts are converted with
// StringToUtf8 before they are compared. Its second sentence promises that the list was read
// again, which the tests verify separately through the data sets.
const std::string kChanged = "Запись изменена или удалена другим пользователем. Список обновлён.";

// One table drives many screens through the same steps: read, the other user's statements, act,
// then the box, the database and the list. The cases run in order on one database without being
// undone. Most stand alone, but the second hourly work case needs row 900 left by the first, so
// those two must keep their order.
TEST_F(WritePathsTest, ARowChangedOrGoneBetweenTheListAndTheWriteIsRefusedInRussian) {
  StartAs("milena");
  TDataModule6* dm = DataModule6;
  // The entries are initialised by position, so a new field has to go at the end or be added to
  // each entry. Both read and act are called unconditionally and must hold a function, if only an
  // empty one; after may be nullptr and is tested before the call.
  struct Case {
    const char* name;
    std::function<void()> read;  // the screen reads its list and stands on the row
    std::string meanwhile;       // another user's statements after that (none when held elsewhere)
    std::function<void()> act;   // the save or the delete, every question answered Yes
    std::string said;            // the start of the last box the user sees
    std::string check;           // a query whose answer shows nothing was lost or overwritten
    std::string expected;
    std::function<void()> after;  // what the list shows afterwards, when it shows the row
  };
  // Ids the database hands out while a case runs. They live outside the table because the lambdas
  // capture them by reference: read stores the id and the same case's act picks it up. The
  // meanwhile strings are built together with the table, before any case runs, so they could not
  // contain such an id.
  std::string department, position;
  const Case cases[] = {
      {"department renamed, then its note saved here",
       [&] {
         // The data set keeps the row as it was at this moment. The other user's statement runs
         // after it, so the screen goes on to edit from an outdated copy, which is the situation
         // each case is built on.
         Reopen(dm->department);
         Locate(dm->department, u"s_caption", u"Ремонтная служба");
       },
       "update cmn_department.department set s_caption = 'Чужая правка' where id = 10",
       [&] {
         // Read WhenModal from the bottom up: the last argument opens the dialog, and the middle
         // one acts inside it once it is modal. The result is expected to be true, so a click that
         // never brings up the dialog fails the case instead of passing unnoticed.
         EXPECT_TRUE(WhenModal(
             Form31,
             [] {
               // The two users touch different columns, the other one the caption and this one the
               // note. The save must still be refused as a whole: the expected value joins the
               // other user's caption to the original note, so a partial write of either column
               // would show.
               Form31->Edit2->SetText(u"Моё примечание");
               Form31->Button1Click(nullptr);
             },
             [] { Form30->Button2Click(nullptr); }));
       },
       kChanged,
       "select s_caption || '/' || coalesce(s_description, '') from cmn_department.department where id = 10",
       "Чужая правка/Ремонт оборудования", [&] { Locate(dm->department, u"s_caption", u"Чужая правка"); }},
      {"position renamed, then its description saved here",
       [&] {
         Reopen(dm->staffpos);
         Locate(dm->staffpos, u"s_caption", u"Кладовщик");
       },
       "update hrms_staffpos.staffpos set s_caption = 'Чужая правка' where id = 5",
       [&] {
         EXPECT_TRUE(WhenModal(
             Form27,
             [] {
               // As with the department, the edited column is not the one changed meanwhile. The
               // expected text holds the foreign caption and the old description, which rules out
               // both a lost rename and a description slipped in beside it.
               Form27->Edit2->SetText(u"Моё описание");
               Form27->Button1Click(nullptr);
             },
             [] { Form26->Button2Click(nullptr); }));
       },
       kChanged,
       "select s_caption || '/' || coalesce(s_description, '') from hrms_staffpos.staffpos where id = 5",
       "Чужая правка/Приём и выдача ТМЦ", [&] { Locate(dm->staffpos, u"s_caption", u"Чужая правка"); }},
      {"department added under a parent deleted meanwhile",
       [&] {
         // A parent made for this case has no departments or people of its own, so the other
         // user's delete inside the dialog can go through. The order matters there: the key is
         // chosen while the parent still exists, then the parent goes, then the save runs.
         department = NewRow(
             "insert into cmn_department.department (s_caption, id_parent) values ('Временный', 0) returning "
             "id");
         Reopen(dm->department);
       },
       "",
       [&] {
         EXPECT_TRUE(WhenModal(
             Form31,
             [&] {
               Form31->Edit1->SetText(u"Новый цех");
               SetLookupKey(Form31->p_department, std::stoi(department));
               // The delete sits inside the dialog because the user must already have picked the
               // parent. A new department saved now would point at a row that no longer exists, so
               // the check counts departments with the new name and expects none.
               Sql("delete from cmn_department.department where id = " + department);
               Form31->Button1Click(nullptr);
             },
             [] { Form30->Button5Click(nullptr); }));
       },
       kChanged, "select count(*) from cmn_department.department where s_caption = 'Новый цех'", "0",
       nullptr},
      {"receipt order's document changed, then its date saved here",
       [&] {
         ReopenKeepingSort(dm->stock_in);
         Locate(dm->stock_in, u"id", u"2");
       },
       // The other user's date is pinned here: the demo data dates the order from the day it was made.
       "update stk_stocks.stock_in set id_accomp_doc = '777', date_in = date '2026-11-20' where id = 2",
       [&] {
         EXPECT_TRUE(WhenModal(
             Form39,
             [] {
               // The date typed here differs from the one pinned by the other user, 2026-12-01
               // against 2026-11-20, so the check can tell whose write survived. The document
               // number 777 in the same result shows that the other user's second column was kept
               // too.
               Form39->DateTimePicker1->SetDate(EncodeDate(2026, 12, 1));
               Form39->Button1Click(nullptr);
             },
             [] { Form37->Button2Click(nullptr); }));
       },
       "Приходный ордер № 2 изменил другой пользователь: изменения не записаны. Список обновлён.",
       "select id_accomp_doc || '/' || date_in from stk_stocks.stock_in where id = 2", "777/2026-11-20",
       [&] { Locate(dm->stock_in, u"id_accomp_doc", u"777"); }},
      {"receipt line accepted, then its quantity saved here",
       [&] {
         // Form38 is used without being opened from the list of orders, so the case supplies what
         // it works with: the order's number in the form and the same number as the parameter of
         // its list. The two have to agree.
         Form38->OrderId = 2;
         OpenWith(Form38->spec_in, {{u"id_stock_in", 2}});
         Locate(Form38->spec_in, u"id", u"5");
       },
       "update stk_stocks.spec_in set accept = true where id = 5",
       [&] {
         EXPECT_TRUE(WhenModal(
             Form40,
             [] {
               // The other user changed the acceptance mark and left the quantity alone, yet 25
               // must not replace the stored 20. The closing step reads the mark from the list
               // without reopening it, so it passes if the screen itself read the list again.
               Form40->Edit3->SetText(u"25");
               Form40->Button1Click(nullptr);
             },
             [] { Form38->Button2Click(nullptr); }));
       },
       "Строку уже принял на склад другой пользователь: изменения не записаны. Список обновлён.",
       "select cnt_gds::text from stk_stocks.spec_in where id = 5", "20.000000",
       [] { EXPECT_TRUE(Form38->spec_in->FieldByName(u"accept")->GetAsBoolean()); }},
      {"receipt order deleted, then saved here",
       [&] {
         // The database assigns this order's id, so the case finds the row by its document number.
         // That is also why the expected text stops right after the number sign: the comparison
         // covers just the given beginning, and the id that follows is not known when the table is
         // built.
         Sql("insert into stk_stocks.stock_in (date_in, d_datetime, id_jur_pers, id_department, "
             "id_accomp_doc) "
             "values (current_date, current_date, 4, 4, '0078')");
         ReopenKeepingSort(dm->stock_in);
         Locate(dm->stock_in, u"id_accomp_doc", u"0078");
       },
       "delete from stk_stocks.stock_in where id_accomp_doc = '0078'",
       [&] {
         // The dialog is saved without an edit. Even then a row that has gone must be reported,
         // because an update that matches no row raises no error by itself and would look like a
         // successful save.
         EXPECT_TRUE(WhenModal(
             Form39, [] { Form39->Button1Click(nullptr); }, [] { Form37->Button2Click(nullptr); }));
       },
       "Приходный ордер № ", "select count(*) from stk_stocks.stock_in where id_accomp_doc = '0078'", "0",
       nullptr},
      {"position renamed, then deleted here",
       [&] {
         // A freshly made position keeps the case to one cause: the rename after the list was
         // read. The delete has to notice that the row is no longer the one the user saw and
         // confirmed, so the renamed position must still be there afterwards.
         position = NewRow(
             "insert into hrms_staffpos.staffpos (s_caption, id_department) values ('Временная', 1) "
             "returning id");
         Reopen(dm->staffpos);
         Locate(dm->staffpos, u"s_caption", u"Временная");
       },
       "update hrms_staffpos.staffpos set s_caption = 'Чужое имя' where s_caption = 'Временная'",
       [] { Form26->Button3Click(nullptr); }, kChanged,
       "select count(*) from hrms_staffpos.staffpos where s_caption = 'Чужое имя'", "1",
       [&] { Locate(dm->staffpos, u"s_caption", u"Чужое имя"); }},
      {"department with departments and people under it",
       [&] {
         // No second user is needed here, since the row already has departments under it. The
         // refusal has to name what stands in the way instead of showing the database's own
         // message about a reference, and the department must survive.
         Reopen(dm->department);
         Locate(dm->department, u"s_caption", u"Цех металлоконструкций");
       },
       "", [] { AsUserEvent([] { Form30->Button3Click(nullptr); }); },
       "Строку нельзя удалить: на неё ещё ссылаются подчинённые подразделения.",
       "select count(*) from cmn_department.department where id = 2", "1", nullptr},
      {"issue line served from another warehouse, then a warehouse chosen here",
       [&] {
         Reopen(dm->spec_out);
         Locate(dm->spec_out, u"id", u"13");
       },
       "update stk_stocks.spec_out set id_stock = 5 where id = 13",
       [&] {
         // The dialog's lookup is keyed by the id of a stock row, not by the warehouse number, so
         // the row for warehouse 4 and item 5 is looked up first. The lambda copies the number.
         // The issue line must keep warehouse 5, which the other user gave it.
         const int row =
             std::stoi(Scalar("select id from stk_stocks.stock where id_stock = 4 and id_ii = 5"));
         EXPECT_TRUE(WhenModal(
             Form57,
             [row] {
               SetLookupKey(Form57->LCB_id_stk, row);
               Form57->Button1Click(nullptr);
             },
             [] { Form57->ShowModal(); }));
       },
       kChanged, "select id_stock from stk_stocks.spec_out where id = 13", "5",
       [&] { Locate(dm->spec_out, u"id", u"13"); }},
      {"request line marked for posting by another user, then marked here",
       [&] {
         Reopen(Form51->stock_in);
         Locate(Form51->stock_in, u"id", u"4");
         // Form53 works on the orders of another form's list and is not shown here, so it is
         // handed that list and its activation handler is called by hand. The row is located
         // afterwards, once the form's own list has been filled.
         Form53->SetOrders(Form51->stock_in);
         Form53->FormActivate(nullptr);
         Locate(Form53->app_spec_in, u"id", u"4");
       },
       "update mnf_app.app_spec set accept_stock = 1, job_price = 7 where id = 4",
       [] { Form53->DBGridEh1DblClick(nullptr); }, kChanged,
       "select accept_stock || '/' || job_price from mnf_app.app_spec where id = 4", "1/7.0000", nullptr},
      {"finished-goods order given another warehouse, then its marked line posted here",
       [&] {
         // The case before leaves this line marked already; marking it again keeps the case
         // independent of its neighbour. The other user then changes the order and not the line,
         // so the refusal depends on comparing the parent as well. The expected 1/0 means still
         // marked, with no receipt line made.
         Sql("update mnf_app.app_spec set accept_stock = 1 where id = 4");
         Reopen(Form51->stock_in);
         Locate(Form51->stock_in, u"id", u"4");
         Form53->SetOrders(Form51->stock_in);
         Form53->FormActivate(nullptr);
       },
       "update stk_stocks.stock_in set id_department = 5 where id = 4", [] { Form53->Button3Click(nullptr); },
       kChanged,
       "select accept_stock || '/' || (select count(*) from stk_stocks.spec_in where id_app_spec = 4) from "
       "mnf_app.app_spec where id = 4",
       "1/0", nullptr},
      {"finished-goods order's warehouse deleted, then the order saved here",
       [&] {
         department = NewRow(
             "insert into cmn_department.department (s_caption, id_parent, type) values ('Временный склад', "
             "0, "
             "1) returning id");
       },
       "",
       [&] {
         EXPECT_TRUE(WhenModal(
             Form54,
             [&] {
               // Both choices are made while the warehouse exists, and it is removed just before
               // the save. The check does not look for one particular order: it counts receipt
               // orders in the whole table whose department is missing, so an orphan would be
               // found whatever id it got.
               SetLookupKey(Form54->lcb_dep_from, 2);
               SetLookupKey(Form54->lcb_stock, std::stoi(department));
               Sql("delete from cmn_department.department where id = " + department);
               Form54->Button1Click(nullptr);
             },
             [] { Form54->ShowModal(); }));
       },
       kChanged,
       "select count(*) from stk_stocks.stock_in where id_department not in (select id from "
       "cmn_department.department)",
       "0", nullptr},
      {"request line posted, then its work cleared here",
       [&] {
         Reopen(Form55->app_spec);
         Locate(Form55->app_spec, u"id", u"5");
       },
       "update mnf_app.app_spec set accept_stock = 2 where id = 5", [] { Form55->Button1Click(nullptr); },
       kChanged,
       "select accept_stock || '/' || done || '/' || (select count(*) from accounts_dep.smena where "
       "id_doc_item "
       "= 5) from mnf_app.app_spec where id = 5",
       "2/6.000000/10", nullptr},
      {"request line deleted, then reserved here",
       [&] {
         // The row stays in the screen's list although the table has lost it. A reservation made
         // from that stale row would leave an issue line pointing at a request line that is gone,
         // which is what the count looks for.
         Reopen(Form55->app_spec);
         Locate(Form55->app_spec, u"id", u"8");
       },
       "delete from mnf_app.app_spec where id = 8", [] { Form55->DBGridEh1DblClick(nullptr); }, kChanged,
       "select count(*) from stk_stocks.spec_out where id_app_spec = 8", "0", nullptr},
      {"request made here for the employee of the login, deleted meanwhile",
       [&] {
         Sql("insert into cmn_contractor.person (id, s_caption) values (900, 'Временный работник')");
         // Form45 holds the employee used for the new request and outlives the case, so the
         // closing step puts PersonId back to 2. Without that, later cases would go on working for
         // the deleted employee 900.
         Form45->PersonId = 900;
         Form45->UserId = 2;
       },
       "delete from cmn_contractor.person where id = 900", [] { Form55->Button2Click(nullptr); }, kChanged,
       "select count(*) from mnf_app.app_doc where id_person = 900", "0", [] { Form45->PersonId = 2; }},
      {"shipment request for a customer picked from the list, deleted meanwhile",
       [&] {
         Sql("insert into cmn_contractor.jur_person (id, s_caption) values (900, 'Временный покупатель')");
         Form67->SetTag(32);
         Form67->stock_out->Open();
       },
       "",
       [&] {
         EXPECT_TRUE(WhenModal(
             Form68,
             [&] {
               // The ids and the visible names are set directly, standing in for the choice from a
               // list. The customer is deleted after that, so the dialog holds a complete and
               // plausible entry whose reference fails at the moment of saving.
               Form68->PersonId = 12;
               Form68->ContractorId = 900;
               Form68->Edit2->SetText(u"Орлова Татьяна Михайловна");
               Form68->Edit1->SetText(u"Временный покупатель");
               Sql("delete from cmn_contractor.jur_person where id = 900");
               Form68->Button1Click(nullptr);
               // A refused save must leave the dialog open: mrNone means no result was set that
               // would close it. The user keeps what was typed and can pick another customer.
               EXPECT_TRUE(Form68->IsModal() && Form68->GetModalResult() == mrNone);
             },
             [] { Form67->Button1Click(nullptr); }));
       },
       kChanged, "select count(*) from stk_stocks.stock_out where id_jur_pers = 900", "0",
       [] { Form67->stock_out->Close(); }},
      {"request line of a product picked from the list, deleted meanwhile",
       [&] {
         Sql("insert into cmn_inventory_items.inventory_items (id, marka) values (900, 'Временное изделие')");
         Form42->RequestId = 2;
         OpenWith(Form42->app_spec, {{u"id_app_doc", 2}});
       },
       "",
       [&] {
         EXPECT_TRUE(WhenModal(
             Form44,
             [&] {
               // These fields are set by hand in place of picking the product, and the price list
               // is opened for the same item 900. The product is deleted once the entry is
               // complete, so the missing product is what the save runs into.
               Form44->ItemId = 900;
               Form44->GdsId = 0;
               Form44->RalRequired = 0;
               OpenWith(Form44->cost_price, {{u"id_ii", 900}});
               Form44->Edit2->SetText(u"Временное изделие");
               Form44->Edit3->SetText(u"2");
               Form44->Edit1->SetText(u"100");
               Sql("delete from cmn_inventory_items.inventory_items where id = 900");
               Form44->Button1Click(nullptr);
             },
             [] { Form42->Button1Click(nullptr); }));
       },
       kChanged, "select count(*) from mnf_app.app_spec where id_ii = 900", "0", nullptr},
      {"shift record of a worker picked from the list, deleted meanwhile",
       [&] {
         Sql("insert into cmn_contractor.person (id, s_caption) values (901, 'Временный работник')");
         OpenJournalOn(35);
       },
       "",
       [&] {
         EXPECT_TRUE(WhenModal(
             Form11,
             [&] {
               SetLookupKey(Form11->LCB_id_doc, 15);
               // Each key is followed by its close-up handler, in the order a user would work: the
               // document first, then its line. Calling the handlers explicitly makes whatever the
               // form does after a choice happen before the remaining boxes are filled.
               Form11->LCB_id_docCloseUp(nullptr);
               SetLookupKey(Form11->LCB_id_doc_item, 6);
               Form11->LCB_id_doc_itemCloseUp(nullptr);
               Form11->Edit1->SetText(u"Временный работник");
               Form11->WorkerId = 901;
               Form11->Edit3->SetText(u"1");
               Form11->Edit6->SetText(u"8");
               Sql("delete from cmn_contractor.person where id = 901");
               // What the save raises fails the case instead of leaving the dialog open.
               try {
                 Form11->Button1Click(nullptr);
               } catch (const Exception& e) {
                 ADD_FAILURE() << StringToUtf8(e.Message());
               }
             },
             [] { Form45->Button1Click(nullptr); }));
       },
       kChanged,
       "select count(*) || '/' || (select done from mnf_app.app_spec where id = 6) from accounts_dep.smena "
       "where w_id = 901",
       "0/54.000000", nullptr},
      {"role renamed, then its caption saved here",
       [&] {
         Reopen(dm->role);
         Locate(dm->role, u"s_name", u"store");
       },
       "update adm_role.roles set s_caption = 'Чужая правка' where id = 4",
       [&] {
         EXPECT_TRUE(WhenModal(
             Form58,
             [] {
               // Here both users edit the same column, the plainest form of overwriting. The other
               // user's caption must stay, and the closing step finds it in the list as the screen
               // left it.
               Form58->Edit2->SetText(u"Моя правка");
               Form58->Button5Click(nullptr);
             },
             [] { Form35->Button2Click(nullptr); }));
       },
       kChanged, "select s_caption from adm_role.roles where id = 4", "Чужая правка",
       [&] { Locate(dm->role, u"s_caption", u"Чужая правка"); }},
      {"role deleted, then saved here",
       [&] {
         // The id is fixed by the case instead of being assigned by the database, so the other
         // user's statement, written when the table is built, can name the row. The other cases
         // with ids from 900 up rely on the same thing.
         Sql("insert into adm_role.roles (id, s_name, s_caption) values (900, 'temp', 'Временная роль')");
         Reopen(dm->role);
         Locate(dm->role, u"s_name", u"temp");
       },
       "delete from adm_role.roles where id = 900",
       [&] {
         EXPECT_TRUE(WhenModal(
             Form58, [] { Form58->Button5Click(nullptr); }, [] { Form35->Button2Click(nullptr); }));
       },
       kChanged, "select count(*) from adm_role.roles where id = 900", "0", nullptr},
      {"production request's shipment date changed, then its customer saved here",
       [&] {
         Reopen(dm->app_doc);
         Locate(dm->app_doc, u"id", u"3");
       },
       "update mnf_app.app_doc set d_out = date '2031-01-31' where id = 3",
       [&] {
         EXPECT_TRUE(WhenModal(
             Form43,
             [] {
               // This edit changes the customer while the other user moved the shipment date. The
               // expected result still has customer 5 along with the new date, so neither the old
               // date nor the new customer 4 may have been written.
               Form43->ContractorId = 4;
               Form43->Button1Click(nullptr);
             },
             [] { Form41->Button2Click(nullptr); }));
       },
       kChanged, "select id_jur_person || '/' || d_out from mnf_app.app_doc where id = 3", "5/2031-01-31",
       nullptr},
      {"production request deleted, then its header saved here",
       [&] {
         Sql("insert into mnf_app.app_doc (id, id_jur_person, id_person, d_mnf, d_out) values (900, 2, 12, "
             "current_date, current_date)");
         Reopen(dm->app_doc);
         Locate(dm->app_doc, u"id", u"900");
       },
       "delete from mnf_app.app_doc where id = 900",
       [&] {
         EXPECT_TRUE(WhenModal(
             Form43, [] { Form43->Button1Click(nullptr); }, [] { Form41->Button2Click(nullptr); }));
       },
       kChanged, "select count(*) from mnf_app.app_doc where id = 900", "0", nullptr},
      {"purchase request's supplier changed, then its date saved here",
       [&] {
         Reopen(Form60->purchase_doc);
         Locate(Form60->purchase_doc, u"id", u"2");
       },
       // The other user's date is pinned here: the demo data dates the request from the day it was made.
       "update stk_purchase.purchase_doc set id_jur_person = 3, d_in = date '2031-01-20' where id = 2",
       [&] {
         EXPECT_TRUE(WhenModal(
             Form61,
             [] {
               // The supplier was changed by the other user and the date by both, with different
               // values: 2031-01-20 there and 2031-02-01 here. The result has to carry both of the
               // other user's values.
               Form61->DateTimePicker1->SetDate(EncodeDate(2031, 2, 1));
               Form61->Button1Click(nullptr);
             },
             [] { Form60->Button2Click(nullptr); }));
       },
       kChanged, "select id_jur_person || '/' || d_in from stk_purchase.purchase_doc where id = 2",
       "3/2031-01-20", nullptr},
      {"purchase request deleted, then its header saved here",
       [&] {
         Sql("insert into stk_purchase.purchase_doc (id, id_jur_person, id_person, d_in, state) values (900, "
             "4, "
             "13, current_date, 1)");
         Reopen(Form60->purchase_doc);
         Locate(Form60->purchase_doc, u"id", u"900");
       },
       "delete from stk_purchase.purchase_doc where id = 900",
       [&] {
         EXPECT_TRUE(WhenModal(
             Form61, [] { Form61->Button1Click(nullptr); }, [] { Form60->Button2Click(nullptr); }));
       },
       kChanged, "select count(*) from stk_purchase.purchase_doc where id = 900", "0",
       [] { Form60->purchase_doc->Close(); }},
      {"hourly work entry changed, then its hours saved here",
       [&] {
         // The entry made here stays in the table for the next case, which works on the same row.
         // Setting the picker to the entry's date and calling its handler brings the form's list
         // to that date before row 900 is located.
         Sql("insert into accounts_dep.fatigue (id, id_nom, id_o, id_p, d_date, i_mnth, i_year, cnt, price) "
             "values (900, 5, 7777, 7, date '2026-12-05', 12, 2026, 4, 600)");
         Form76->DTPcker1->SetDateTime(EncodeDate(2026, 12, 5));
         Form76->DTPcker1Change(nullptr);
         Locate(Form76->fatigue, u"id", u"900");
       },
       "update accounts_dep.fatigue set cnt = 6 where id = 900",
       [&] {
         EXPECT_TRUE(WhenModal(
             Form77,
             [] {
               Form77->Edit6->SetText(u"2");
               Form77->Button1Click(nullptr);
             },
             [] { Form76->Button6Click(nullptr); }));
       },
       kChanged, "select cnt from accounts_dep.fatigue where id = 900", "6",
       [&] { Locate(Form76->fatigue, u"cnt", u"6"); }},
      {"hourly work entry changed, then deleted here",
       [&] {
         // The list is loaded again, so it shows the quantity 6 left by the case before. The other
         // user then makes it 7, and the delete confirmed for the old row must leave the entry in
         // place with 7.
         Form76->DTPcker1Change(nullptr);
         Locate(Form76->fatigue, u"id", u"900");
       },
       "update accounts_dep.fatigue set cnt = 7 where id = 900", [] { Form76->Button7Click(nullptr); },
       kChanged, "select cnt from accounts_dep.fatigue where id = 900", "7", nullptr},
      {"purchase line's price changed, then a price saved here",
       [&] {
         Reopen(Form60->purchase_doc);
         Locate(Form60->purchase_doc, u"id", u"3");
       },
       "",
       [&] {
         EXPECT_TRUE(WhenModal(
             Form62,
             [&] {
               Locate(Form62->purchase_spec, u"id", u"6");
               // Form62's list is filled while that dialog is open, so the other user's price has
               // to arrive inside it, after the line is located and before the price dialog opens.
               // The inner dialog then offers 70 against a row that now holds 55, and 55 must
               // remain.
               Sql("update stk_purchase.purchase_spec set gds_price = 55 where id = 6");
               EXPECT_TRUE(WhenModal(
                   Form66,
                   [] {
                     Form66->Edit1->SetText(u"70");
                     Form66->Button1Click(nullptr);
                   },
                   [] {
                     bool handled = false;
                     Form62->DBGridEh1Columns3CellButtons0Click(nullptr, handled);
                   }));
             },
             [] { Form60->DBGridEh1DblClick(nullptr); }));
       },
       kChanged, "select gds_price from stk_purchase.purchase_spec where id = 6", "55.0000",
       [] { Form60->purchase_doc->Close(); }},
      {"inventory item's mass changed, then its mark saved here",
       [&] {
         Reopen(dm->inventory_items);
         Locate(dm->inventory_items, u"id", u"1");
       },
       "update cmn_inventory_items.inventory_items set massa = 50 where id = 1",
       [&] {
         EXPECT_TRUE(WhenModal(
             Form7,
             [] {
               // The mark is edited here and the mass was changed there. Finding the original mark
               // beside the new mass of 50 shows that a refused save wrote none of its fields, not
               // just the one in dispute.
               Form7->Edit1->SetText(u"Моя марка");
               Form7->Button1Click(nullptr);
             },
             [] { Form3->Button2Click(nullptr); }));
       },
       kChanged, "select marka || '/' || massa from cmn_inventory_items.inventory_items where id = 1",
       "Лист г/к 2 мм 1250х2500/50.000000", [] { DataModule6->inventory_items->Close(); }},
      {"process operation's price changed, then saved here",
       [&] {
         // The process form is not shown, so its process and product are set directly and the list
         // of operations is opened for the same process. The price of 15 typed below competes with
         // the other user's 13, which has to stay.
         Form33->ProcTechId = 1;
         Form33->ProductId = 12;
         OpenWith(dm->operation, {{u"id_proc_tech", 1}});
         Locate(dm->operation, u"id", u"10002");
       },
       "update mnf_operation.operation set price = 13 where id = 10002",
       [&] {
         EXPECT_TRUE(WhenModal(
             Form10,
             [] {
               Form10->Edit3->SetText(u"15");
               Form10->Button1Click(nullptr);
             },
             [] { Form33->Button2Click(nullptr); }));
       },
       kChanged, "select price from mnf_operation.operation where id = 10002", "13.0000",
       [] { DataModule6->operation->Close(); }},
      {"process renamed, then its name saved here",
       [&] {
         Reopen(dm->proc_tech);
         Locate(dm->proc_tech, u"id", u"1");
       },
       "update mnf_proc_tech.proc_tech set s_caption = 'Чужая правка' where id = 1",
       [&] {
         EXPECT_TRUE(WhenModal(
             Form33,
             [] {
               Form33->Edit3->SetText(u"Моё имя");
               Form33->Button4Click(nullptr);
             },
             [] { Form4->Button2Click(nullptr); }));
       },
       kChanged, "select s_caption from mnf_proc_tech.proc_tech where id = 1", "Чужая правка", nullptr},
      {"process of a product picked from the list, deleted meanwhile",
       [&] {
         Sql("insert into cmn_inventory_items.inventory_items (id, marka, id_type) values (902, 'Временное "
             "изделие', 1)");
       },
       "",
       [&] {
         EXPECT_TRUE(WhenModal(
             Form33,
             [&] {
               // Of the two items the process refers to, number 1 still exists and 902 is deleted
               // after everything is filled in. The refusal therefore comes from the product
               // alone, and the check looks for processes of 902.
               Form33->ProductId = 902;
               Form33->Edit2->SetText(u"Временное изделие");
               Form33->SourceItemId = 1;
               Form33->Edit4->SetText(u"Лист г/к 2 мм 1250х2500");
               Form33->Edit3->SetText(u"Временный техпроцесс");
               Sql("delete from cmn_inventory_items.inventory_items where id = 902");
               // What the save raises fails the case instead of leaving the editor open.
               try {
                 Form33->Button4Click(nullptr);
               } catch (const Exception& e) {
                 ADD_FAILURE() << StringToUtf8(e.Message());
               }
             },
             [] { Form4->Button1Click(nullptr); }));
       },
       kChanged, "select count(*) from mnf_proc_tech.proc_tech where id_inventory_items = 902", "0",
       [] { DataModule6->proc_tech->Close(); }},
      {"purchase line of an item picked from the list, deleted meanwhile",
       [&] {
         Sql("insert into cmn_inventory_items.inventory_items (id, marka) values (903, 'Временный "
             "материал')");
         Reopen(Form60->purchase_doc);
         Locate(Form60->purchase_doc, u"id", u"3");
       },
       "",
       [&] {
         EXPECT_TRUE(WhenModal(
             Form62,
             [&] {
               // Two dialogs are open at once, the request's specification and the new line on top
               // of it. The item is deleted while the inner one holds its id. This screen has its
               // own sentence, which names the item by number, so the common refusal text is not
               // expected.
               EXPECT_TRUE(WhenModal(
                   Form63,
                   [&] {
                     Form63->Edit2->SetText(u"Временный материал");
                     Form63->ItemId = 903;
                     Form63->Edit3->SetText(u"2");
                     Form63->Edit1->SetText(u"10");
                     Sql("delete from cmn_inventory_items.inventory_items where id = 903");
                     Form63->Button1Click(nullptr);
                   },
                   [] { Form62->Button1Click(nullptr); }));
             },
             [] { Form60->DBGridEh1DblClick(nullptr); }));
       },
       "МТР № 903 удалён другим пользователем. Строка не добавлена.",
       "select count(*) from stk_purchase.purchase_spec where id_gds = 903", "0",
       [] { Form60->purchase_doc->Close(); }},
      // The record's step uses half a bolt a piece: a norm of 2 for its 4 pieces, nothing recorded yet.
      {"shift record accepted, then its materials saved here", [] {},
       "update mnf_operation.operation set id_gds_from = 4, f_qty_from = 0.5 where id = 10012; "
       "update accounts_dep.smena set ok = 'ok' where id = 1003",
       [] {
         // The form is filled with a record, product and quantity by hand. The norm is 0.5 × 4 =
         // 2, and the 1 entered below stays within it, so the amount gives no reason to stop. What
         // remains is the acceptance made just before, and no material row may be added to an
         // accepted record.
         Form24->ShiftRecordId = 1003;
         Form24->ItemId = 15;
         Form24->RecordQuantity = u"4";
         OpenWith(Form24->v_cmn_gds_in, {{u"id_smena", 1003}});
         SetLookupKey(Form24->LCB_id_gds_use, 4);
         Form24->LCB_id_gds_useCloseUp(nullptr);
         Form24->Edit7->SetText(u"1");
         Form24->Button1Click(nullptr);
       },
       "Запись журнала смен № 1003 уже принята мастером: расход ТМЦ не записан.",
       "select count(*) from accounts_dep.smena_gds_use where id_smena = 1003", "0", nullptr},
      {"shift record's request line posted, then the record deleted here",
       [&] {
         // The journal is shown on another day first, as the screen is when it is opened.
         OpenJournalOn(32);
         OpenJournalOn(33);
       },
       "update mnf_app.app_spec set accept_stock = 2 where id = 4", [] { Form45->Button3Click(nullptr); },
       "Строка заявки этой записи уже оприходована на склад: удалить запись нельзя.",
       "select count(*) from accounts_dep.smena where id = 33", "1", nullptr},
      {"shift record accepted, then deleted here", [&] { OpenJournalOn(35); },
       "update accounts_dep.smena set ok = 'ok' where id = 35", [] { Form45->Button3Click(nullptr); },
       "Запись принята мастером: удалить её нельзя.", "select count(*) from accounts_dep.smena where id = 35",
       "1", nullptr},
  };
  // Each round first lets the screen read, then lets the other user act, and then clicks. Swapping
  // the first two steps would show the screen the new data, and there would be no conflict left to
  // refuse.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.read();
    if (!c.meanwhile.empty()) Sql(c.meanwhile);
    // The recorder is made after the preparation, so the count covers the boxes raised by the act
    // itself. Each case gets a new one, and no unused answer or recorded box carries over to the
    // next.
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    AnswerYesThenOk(boxes);
    // A refusal has to arrive as a box. An exception that leaves the handler is a failure even
    // when the database was left untouched, because the user would not get the intended message.
    EXPECT_NO_THROW(c.act());
    // The count is a lower bound because a delete asks its question first, and that box is counted
    // too. The second test is the one that demands a single box. The guard below keeps Last from
    // being called on an empty recorder.
    EXPECT_GE(boxes.Count(), 1);
    if (boxes.Count() >= 1) {
      // Only the beginning is compared, as many bytes as the expected text has. Both sides are
      // UTF-8, so the byte count fits both. A box shorter than the expected text fails, since
      // substr then returns the whole shorter string.
      EXPECT_EQ(StringToUtf8(boxes.Last().Text).substr(0, c.said.size()), c.said);
    }
    EXPECT_EQ(Scalar(c.check), c.expected);
    // The closing step comes after the database check and looks at the list without reopening it
    // first. It can find the other user's value there because the screen read the list again as
    // part of the refusal. Some of these steps also close data sets or put form fields back.
    if (c.after) c.after();
  }
}

// Every screen tells a refusal one way: its list read again first, then the runner's one box; a login
// without the right is told so in the same box, and a click that finds nothing to do says why. Each
// write as the login whose work it is and as one that may not do it.
TEST_F(WritePathsTest, EveryScreensRefusalIsToldInTheOneBoxOnceItsListIsReadAgain) {
  StartAs("milena");
  // Compared in full, including its last sentence, which says that nothing was written. The loop
  // backs that sentence by running the same query before and after the click.
  const std::string forbidden =
      "Недостаточно прав: сервер базы данных не разрешает вам это действие. Ничего не записано.";
  const auto posting = [this] {
    Sql("update mnf_app.app_spec set accept_stock = 1 where id = 4");
    Reopen(Form51->stock_in);
    Locate(Form51->stock_in, u"id", u"4");
    Form53->SetOrders(Form51->stock_in);
    Form53->FormActivate(nullptr);
  };
  // Used by the changed-quantity case and the missing-right case alike. Loading the list again
  // gives each of them a current row, so a change left by the earlier case cannot be mistaken for
  // a conflict in the later one.
  const auto receiptLine = [this] {
    Form38->OrderId = 2;
    OpenWith(Form38->spec_in, {{u"id_stock_in", 2}});
    Locate(Form38->spec_in, u"id", u"5");
  };
  const auto productionLine = [this] {
    Reopen(Form55->app_spec);
    Locate(Form55->app_spec, u"id", u"5");
  };
  // Unlike the table of the first test, this one holds no expected database value. The result of
  // check is taken just before the click and must be the same afterwards, so a case does not have
  // to know what the earlier ones left in the row.
  struct Case {
    const char* name;
    const char* login;
    std::function<void()> read;  // the screen reads its list and stands on the row
    std::string meanwhile;       // another user's statements after that
    std::function<void()> act;
    // A function and not a pointer, because Form45->ShiftQuery depends on the shift that read
    // selects. Evaluated while the table is being built, it could name the query of another shift,
    // and the reread would be watched on the wrong list.
    std::function<TDataSet*()> list;  // the list read again before the box
    std::string said;                 // the box's text
    std::string check;                // what the act must leave as it was
  };
  const Case cases[] = {
      {"record's hours changed, then accepted by the master", "vesnovskaya", [&] { OpenJournalOn(1001); },
       "update accounts_dep.smena set time = 4 where id = 1001", [] { Form45->Button5Click(nullptr); },
       [] { return Form45->ShiftQuery; }, kChanged,
       "select ok || time from accounts_dep.smena where id = 1001"},
      {"record accepted by a login that may not", "econom", [&] { OpenJournalOn(1001); }, "",
       [] { Form45->Button5Click(nullptr); }, [] { return Form45->ShiftQuery; }, forbidden,
       "select ok || time from accounts_dep.smena where id = 1001"},
      {"order given another warehouse, then its line posted", "vesnovskaya", posting,
       "update stk_stocks.stock_in set id_department = 5 where id = 4", [] { Form53->Button3Click(nullptr); },
       [] { return Form53->app_spec_in; }, kChanged,
       "select accept_stock || '/' || (select count(*) from stk_stocks.spec_in where id_app_spec = 4) from "
       "mnf_app.app_spec where id = 4"},
      {"line posted by a login that may not", "econom", posting, "", [] { Form53->Button3Click(nullptr); },
       [] { return Form53->app_spec_in; }, forbidden,
       "select accept_stock || '/' || (select count(*) from stk_stocks.spec_in where id_app_spec = 4) from "
       "mnf_app.app_spec where id = 4"},
      {"receipt line's quantity changed, then accepted", "milena", receiptLine,
       "update stk_stocks.spec_in set cnt_gds = 21 where id = 5", [] { Form38->DBGridEh1DblClick(nullptr); },
       [] { return Form38->spec_in; },
       "Строку приходного ордера изменил другой пользователь: она не принята. Список обновлён.",
       "select accept || '/' || cnt_gds from stk_stocks.spec_in where id = 5"},
      {"receipt line accepted by a login that may not", "econom", receiptLine, "",
       [] { Form38->DBGridEh1DblClick(nullptr); }, [] { return Form38->spec_in; }, forbidden,
       "select accept || '/' || cnt_gds from stk_stocks.spec_in where id = 5"},
      {"work cleared by a login that may not", "vesnovskaya", productionLine, "",
       [] { Form55->Button1Click(nullptr); }, [] { return Form55->app_spec; }, forbidden,
       "select done || '/' || (select count(*) from accounts_dep.smena where id_doc_item = 5) from "
       "mnf_app.app_spec where id = 5"},
      {"work of a posted line cleared", "milena",
       [&] {
         // The line is posted before the list is read, so the user is looking at current data. The
         // refusal comes from the state of the line itself, not from a change behind the user's
         // back, and its sentence says so.
         Sql("update mnf_app.app_spec set accept_stock = 2 where id = 5");
         productionLine();
       },
       "", [] { Form55->Button1Click(nullptr); }, [] { return Form55->app_spec; },
       "Продукция этой строки уже оприходована на склад: её работы не очищены.",
       "select done || '/' || (select count(*) from accounts_dep.smena where id_doc_item = 5) from "
       "mnf_app.app_spec where id = 5"},
      {"accepted record deleted", "milena",
       [&] {
         // Acceptance precedes the reading here, while the first test accepts the same record
         // after it. Both must give the same sentence, so the user gets the same reason whether
         // the list was current or stale.
         Sql("update accounts_dep.smena set ok = 'ok' where id = 35");
         OpenJournalOn(35);
       },
       "", [] { Form45->Button3Click(nullptr); }, [] { return Form45->ShiftQuery; },
       "Запись принята мастером: удалить её нельзя.",
       "select count(*) from accounts_dep.smena where id = 35"},
      {"shipment source with all it made on shipment lines chosen", "zubkova",
       [&] {
         // The shipped quantity is raised to 10 before the list is read, leaving nothing of this
         // product to ship. The check covers the shipment lines and the shipped figure together: a
         // refused choice may neither add a line nor raise the figure.
         Sql("update mnf_app.app_spec_ship set shipped = 10 where id_app_doc = 2 and id_ii = 12 and "
             "id_ral = 5");
         Form70->SetTag(1);
         Reopen(Form70->app_spec);
         Locate(Form70->app_spec, u"id_ii", u"12");
       },
       "", [] { Form70->Button1Click(nullptr); }, [] { return Form70->app_spec; },
       "Всё сделанное этой продукции заявки уже в строках отгрузки: к отгрузке ничего не осталось. Строка "
       "отгрузки не добавлена, список обновлён.",
       "select count(*) || '/' || (select shipped from mnf_app.app_spec_ship where id_app_doc = 2 and "
       "id_ii = 12 and id_ral = 5) from stk_stocks.spec_out where id_app_doc = 2 and id_gds = 12"},
      {"line reserved at once after its product's process was deleted", "zubkova",
       [&] {
         // The process is deleted after the list is read. A reservation would need it, so the
         // refusal names the missing process, and the line's mark and its number of issue lines
         // must both be unchanged.
         Reopen(Form55->app_spec);
         Locate(Form55->app_spec, u"id", u"11");
       },
       "delete from mnf_proc_tech.proc_tech where id_inventory_items = 10",
       [] { Form55->DBGridEh1DblClick(nullptr); }, [] { return Form55->app_spec; }, "Техпроцесс не найден!",
       "select accept || '/' || (select count(*) from stk_stocks.spec_out where id_app_spec = 11) from "
       "mnf_app.app_spec where id = 11"},
      {"purchase request being drawn up changed", "milena",
       [this] {
         // The request may have no supplier yet, and joining text with null gives null in SQL. The
         // coalesce in the check turns a missing supplier into 0, so the state beside it stays
         // visible in the comparison.
         Reopen(Form60->purchase_doc);
         Locate(Form60->purchase_doc, u"id", u"3");
       },
       "", [] { Form60->Button2Click(nullptr); }, [] { return Form60->purchase_doc; },
       "Заявка ещё оформляется: её шапку можно изменить после закрытия спецификации, а поставщика выбирают "
       "кнопкой в столбце «Контрагент». Ничего не изменено.",
       "select state || '/' || coalesce(id_jur_person, 0) from stk_purchase.purchase_doc where id = 3"},
      {"supplier chosen for a request in purchase", "milena",
       [this] {
         Reopen(Form60->purchase_doc);
         Locate(Form60->purchase_doc, u"id", u"2");
       },
       "",
       [] {
         bool handled = false;
         Form60->DBGridEh1Columns2CellButtons0Click(nullptr, handled);
       },
       [] { return Form60->purchase_doc; },
       "Заявка уже передана в закупку: поставщика меняют кнопкой «Изменить». Ничего не изменено.",
       "select coalesce(id_jur_person, 0) from stk_purchase.purchase_doc where id = 2"},
      {"purchase request drawn up again meanwhile, then deleted", "milena",
       [this] {
         // The request is put back into drawing up after the list was read. The check counts the
         // request's lines, not its header, so a delete that removed the lines first and was
         // refused afterwards would be caught.
         Reopen(Form60->purchase_doc);
         Locate(Form60->purchase_doc, u"id", u"2");
       },
       "update stk_purchase.purchase_doc set state = 0 where id = 2", [] { Form60->Button3Click(nullptr); },
       [] { return Form60->purchase_doc; },
       "Заявка ещё оформляется: удалить её можно после закрытия спецификации. Заявка не удалена.",
       "select count(*) from stk_purchase.purchase_spec where id_purchase_doc = 2"},
      {"shipped request to production changed", "milena",
       [this] {
         Reopen(DataModule6->app_doc);
         Locate(DataModule6->app_doc, u"id", u"1");
       },
       "", [] { Form41->Button2Click(nullptr); }, [] { return DataModule6->app_doc; },
       "Заявка уже отгружена: изменить её нельзя. Ничего не изменено.",
       "select d_mnf || '/' || d_out from mnf_app.app_doc where id = 1"},
      {"request line taken into work meanwhile, then deleted", "milena",
       [this] {
         // The request number is given to the form and to its list separately, and the two must
         // agree. The line is located by the product's name, while the other user's statement
         // reaches it by its id.
         Form42->RequestId = 5;
         OpenWith(Form42->app_spec, {{u"id_app_doc", 5}});
         Locate(Form42->app_spec, u"ii_s_caption", u"Стеллаж СТ-2000");
       },
       "update mnf_app.app_spec set state = 2 where id = 8", [] { Form42->Button3Click(nullptr); },
       [] { return Form42->app_spec; }, "Невозможно удалить принятую в работу строку спецификации!",
       "select count(*) from mnf_app.app_spec where id_app_doc = 5"},
      {"issue line released by another user, then released here", "milena",
       [this] {
         Reopen(DataModule6->spec_out);
         Locate(DataModule6->spec_out, u"id", u"12");
       },
       "update stk_stocks.spec_out set accept = true where id = 12", [] { Form47->Button1Click(nullptr); },
       [] { return DataModule6->spec_out; },
       "Эту строку уже отпустил в производство другой пользователь: ничего не записано. Список обновлён.",
       "select state from mnf_app.app_spec where id = 7"},
      {"product without a process picked for a request line", "milena",
       [this] {
         Reopen(DataModule6->inventory_items);
         Locate(DataModule6->inventory_items, u"id", u"1");
       },
       "",
       [] {
         // The tag applies to this one click and goes back to 0 right after it. Form3 is a global
         // form, so a tag left behind would change how its buttons act for whatever uses the form
         // next.
         Form3->SetTag(44);
         Form3->Button2Click(nullptr);
         Form3->SetTag(0);
       },
       [] { return DataModule6->inventory_items; }, "Техпроцесс не найден!",
       "select count(*) from mnf_proc_tech.proc_tech where id_inventory_items = 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The login changes before the list is read, so both the reading and the click run with that
    // login's rights. The list is asked for after that as well, once read has settled which data
    // set the screen uses.
    Reconnect(c.login);
    c.read();
    if (!c.meanwhile.empty()) Sql(c.meanwhile);
    // Taken after the other user's statements, so their effect is part of the starting point. Any
    // difference found after the click therefore comes from the click.
    const std::string before = Scalar(c.check);
    // Set when the list is opened again after the click; read by the box.
    bool reread = false, rereadFirst = false;
    TDataSet* list = c.list();
    const TDataSetNotifyEvent opened = list->AfterOpen;
    // The hook is set after the screen's first reading, so that opening does not count as the
    // reread. It calls the handler that was there before, because the screen may depend on it.
    list->AfterOpen = TDataSetNotifyEvent([&reread, opened](TDataSet* d) {
      reread = true;
      if (opened) opened(d);
    });
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    boxes.Answer([&](const TDialogRequest&) {
      // The flag is copied at the moment the box appears. A list read again after the box was
      // closed would set reread but leave rereadFirst false, which is how the order of the two is
      // proved.
      rereadFirst = reread;
      return TDialogAnswer::Button(IDOK);
    });
    AsUserEvent(c.act);
    // The hook refers to a variable of this loop round, so it has to be removed before the round
    // ends. It comes before the ASSERT below because a failed ASSERT leaves the test at once and
    // would leave the data set with a dangling reference.
    list->AfterOpen = opened;
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Caption, u"Ошибка");
    EXPECT_EQ(StringToUtf8(boxes.Last().Text), c.said);
    EXPECT_TRUE(rereadFirst);
    EXPECT_EQ(Scalar(c.check), before);
  }
}

// Here the other user's transaction is still open when this user confirms, so a look at the rows
// before the locks are taken would miss it. The delete has to wait for that transaction to end and
// then check again, in the first block for an order and in the second for a request line.
TEST_F(WritePathsTest, ADeleteLooksAgainUnderItsLocksAtWhatAnotherUserCommittedMeanwhile) {
  StartAs("milena");
  // A finished-goods receipt order without lines: another user posts a line into it while this user's
  // question is open; the delete waits for that posting and then sees its line.
  Reopen(Form51->stock_in);
  Locate(Form51->stock_in, u"id", u"4");
  {
    HeldElsewhere(
        "insert into stk_stocks.spec_in (id_gds, id_stock_in, id_msm, cnt_gds, price, accept) values (10, 4, "
        "4, 1, "
        "1, true)");
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    AnswerYesThenOk(boxes);
    // The click returns once the delete has waited for the other session and given its answer;
    // WaitHeld then finishes with that session. The count that follows shows that the foreign line
    // was committed and still has its order.
    Form51->Button3Click(nullptr);
    WaitHeld();
    EXPECT_EQ(StringToUtf8(boxes.Last().Text),
              "У ордера есть принятые строки спецификации! Удаление невозможно.");
    EXPECT_EQ(Scalar("select count(*) from stk_stocks.spec_in where id_stock_in = 4"), "1");
  }
  // A request's line group: an issue splits a part off the line into work while the question is open;
  // the delete waits for the issue and then sees the split line.
  OpenWith(Form42->app_spec, {{u"id_app_doc", 6}});
  Locate(Form42->app_spec, u"id_ii", u"10");
  {
    HeldElsewhere(
        "select id from mnf_app.app_spec where id = 11 for update",
        "update mnf_app.app_spec set cnt = 30 where id = 11; insert into mnf_app.app_spec (id_ii, cnt, "
        "id_app_doc, id_ral, state, price) select id_ii, 10, id_app_doc, id_ral, 2, price from "
        "mnf_app.app_spec where id = 11");
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    AnswerYesThenOk(boxes);
    Form42->Button3Click(nullptr);
    WaitHeld();
    EXPECT_EQ(StringToUtf8(boxes.Last().Text), "Невозможно удалить принятую в работу строку спецификации!");
    // The line was cut to 30 and the part split off has 10, so the group must show two lines and a
    // total of 40. A delete based on the list's picture would have removed the 30 and left the
    // issued part alone.
    EXPECT_EQ(
        Scalar(
            "select count(*) || '/' || sum(cnt) from mnf_app.app_spec where id_app_doc = 6 and id_ii = 10"),
        "2/40.000000");
  }
}

TEST_F(WritePathsTest, AcceptingAllRecordsTellsWhichAnotherUserChangedOrAcceptedAndAcceptsTheRest) {
  StartAs("milena");
  // Two more open records beside 1001 on its day and shift, each with its materials recorded.
  const std::string of =
      " order by ordinal_position) from information_schema.columns where table_schema = "
      "'accounts_dep' and table_name = 'smena' and column_name <> 'id'";
  // The column names come from the catalogue, so the copy includes each column the table has
  // without listing it here. The id is left out for the database to assign. The shared ending also
  // closes the string_agg call, which is why the first piece stops in the middle of it.
  const std::string columns = Scalar("select string_agg(column_name, ','" + of);
  // An hour each: the worker's day holds 24 hours, 16 of them taken already.
  const std::string copied =
      Scalar("select string_agg(case when column_name = 'time' then '1' else column_name end, ','" + of);
  std::vector<std::string> ids = {"1001"};
  for (int i = 0; i < 2; ++i) {
    ids.push_back(Scalar("insert into accounts_dep.smena(" + columns + ") select " + copied +
                         " from accounts_dep.smena where id = 1001 returning id"));
    Sql("insert into accounts_dep.smena_gds_use(id_smena, id_gds_use, f_qty_use) values (" + ids.back() +
        ", 4, 2)");
  }
  OpenJournalOn(1001);
  const std::string open =
      "select count(*) from accounts_dep.smena where data = (select data from "
      "accounts_dep.smena where id = 1001) and smena = 1 and ok = 'no'";
  // The sentence expected below counts three records, so the test stops here if the day and shift
  // hold any other number of open ones.
  ASSERT_EQ(Scalar(open), "3");
  // Between the list being read and "accept all": one record's hours changed, another accepted.
  Sql("update accounts_dep.smena set time = 4 where id = " + ids[1] +
      "; select accounts_dep.smena__accept_row_hwo(" + ids[2] + ")");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  Form45->Button6Click(nullptr);
  ASSERT_EQ(boxes.Count(), 1);
  const std::string said = StringToUtf8(boxes.Last().Text);
  // Of the three records one was changed and one was already accepted, which leaves one for this
  // click. The two reasons are searched for anywhere in the text, so their order does not matter,
  // and the server's own wording must not appear.
  EXPECT_EQ(said.rfind("1 из 3 строк приняты; строка ", 0), 0u) << said;
  EXPECT_NE(said.find(": " + kChanged), std::string::npos) << said;
  EXPECT_NE(said.find(": уже принята другим пользователем"), std::string::npos) << said;
  EXPECT_EQ(said.find("ERROR"), std::string::npos) << said;
  // Record 1001 is accepted with its 8 hours. The second stays open with the other user's 4, and
  // the third keeps the other user's acceptance and its 1 hour. One refused record must not hold
  // back the rest.
  EXPECT_EQ(Scalar("select string_agg(ok || time, ',' order by id) from accounts_dep.smena where id in (" +
                   ids[0] + "," + ids[1] + "," + ids[2] + ")"),
            "ok8,no4,ok1");
}

// The master's acceptance writes a record's materials off the reserve its own request line holds, then
// off free stock: never off the reserve another line holds in the same warehouse.
TEST_F(WritePathsTest, AcceptanceDrawsOnlyOnTheReserveItsOwnLineHolds) {
  StartAs("milena");
  // Item 4 (1800 in stock row 4 of the raw-material warehouse): 1 issued to line 5 (record 1001's) and
  // 5 to line 7, both reserved there; record 1001 used 2 of it.
  Sql("insert into stk_stocks.spec_out (id_stock_out, id_stock, id_gds, id_app_doc, id_app_spec, cnt_gds, "
      "price, accept) select 0, 4, 4, l.id_app_doc, l.id, case when l.id = 5 then 1 else 5 end, 10, true "
      "from "
      "mnf_app.app_spec l where l.id in (5, 7); " +
      ReserveSql("l.id_app_spec in (5, 7) and l.id_gds = 4 and l.id_stock = 4"));
  // The figures at the end depend on record 1001 having used exactly 2 of item 4 and nothing else,
  // so that is confirmed before the acceptance runs.
  ASSERT_EQ(Scalar("select string_agg(id_gds_use || ':' || f_qty_use, ',') from accounts_dep.smena_gds_use "
                   "where id_smena = 1001"),
            "4:2");
  OpenJournalOn(1001);
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  Form45->Button5Click(nullptr);
  // A successful acceptance is silent. A box here would mean a refusal, even if the record's mark
  // happened to look right.
  EXPECT_EQ(boxes.Count(), 0);
  EXPECT_EQ(Scalar("select ok from accounts_dep.smena where id = 1001"), "ok");
  // 1 from line 5's reserve, 1 from free stock; line 7's 5 still reserved.
  EXPECT_EQ(Scalar("select count::numeric(10,1) || '/' || reserve::numeric(10,1) from stk_stocks.stock where "
                   "id = 4"),
            "1798.0/5.0");
}

// The runner is called directly, without a screen, so that each kind of database error can be
// produced by one simple statement. The test fixes how an error turns into a sentence, how often
// the write is attempted and that the list is read again before the box.
TEST_F(WritePathsTest, EveryKindOfFailureOfAWriteIsToldInRussianWithTheServersTextOnlyBelow) {
  StartAs("milena");
  struct Case {
    const char* name;
    std::string sql;   // the write's statement
    std::string said;  // the start of the box
    // The deadlock is the one kind here that is tried again, so its statements run twice;
    // repeating the others would meet the same error. It is raised artificially on each run, so
    // the second try fails as well and the user is told.
    int tries;         // how often the statements ran
  };
  // The statements are chosen to fail without lasting effect. The first matches no row, yet the
  // server checks the right to update before it looks for rows. In the second, numeric(6, 2) ends
  // at 9999.99. The last names a column that does not exist.
  const Case cases[] = {
      {"a right the login lacks", "update adm_user.users set id = id where id = -1", "Недостаточно прав", 1},
      {"a number the column cannot hold",
       "update stk_stocks.stock set count = (1e20)::numeric(6, 2) where id = 1", "Число слишком большое", 1},
      {"a reference to a row gone",
       "insert into mnf_proc_tech.proc_tech (s_caption, id_inventory_items, id_gds) values ('x', -5, -5)",
       "Запись ссылается на строку, которой больше нет", 1},
      {"a rule of the table", "update stk_stocks.stock set count = -1 where id = 1", "", 1},
      {"a deadlock, twice", "do $$ begin raise exception 'deadlock' using errcode = '40P01'; end $$",
       "Эти данные в то же время изменяет другой пользователь", 2},
      {"a fault of the statement", "update stk_stocks.stock set nothing = 1", "База данных не приняла", 1},
  };
  const std::string stock = Scalar("select count::numeric(10,2) from stk_stocks.stock where id = 1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    int tries = 0;
    // The result starts as true, so the later check that it is false proves that the runner
    // returned a failure and was not simply skipped.
    bool written = true, reread = false, rereadFirst = false;
    boxes.Answer([&](const TDialogRequest&) {
      rereadFirst = reread;
      return TDialogAnswer::Button(IDOK);
    });
    // Every kind, a refused right among them, in the runner's one box once the screen has read again.
    AsUserEvent([&] {
      written = RunWriteShown(DataModule6->ADO_DB, [&] { reread = true; }, {.Statements = [&] {
                                // The counter sits inside the statements, so it counts actual
                                // runs, a repeated attempt included.
                                ++tries;
                                RunStatement(DataModule6->cmd_all, Utf8ToString(c.sql), {});
                              }});
    });
    EXPECT_FALSE(written);
    EXPECT_TRUE(rereadFirst);
    EXPECT_EQ(tries, c.tries);
    ASSERT_EQ(boxes.Count(), 1);
    const std::string said = StringToUtf8(boxes.Last().Text);
    // If the box has a single line, find returns npos and substr takes the whole text. The next
    // check accepts an empty expected beginning, as in the case of the table's rule. There the
    // search for the byte 0xD0, which begins many Cyrillic letters in UTF-8, still shows that
    // Russian text is present.
    const std::string first = said.substr(0, said.find('\n'));
    EXPECT_EQ(first.rfind(c.said, 0), 0u) << said;
    // The message is Russian alone: neither the server's nor the driver's words are in it.
    EXPECT_NE(first.find("\xD0"), std::string::npos) << said;
    // The search covers the whole box, not just its first line. It is case-sensitive, which is why
    // the same word is listed in three spellings.
    for (const char* foreign : {"ERROR", "error", "Error", "SQL", "ODBC"})
      EXPECT_EQ(said.find(foreign), std::string::npos) << said;
  }
  EXPECT_EQ(Scalar("select count::numeric(10,2) from stk_stocks.stock where id = 1"), stock);
}

// Any session may lift its own idle bound and sit on a lock the program takes. A writer behind it is
// not kept waiting for as long as it stays: its own bound on waits, which no other session can change,
// cuts the wait, and the user is told in Russian that nothing was done; the holder keeps its lock.
TEST_F(WritePathsTest, AWaitBehindASessionLeftIdleIsCutByTheWritersOwnBoundAndToldInRussian) {
  StartAs("milena");
  // The other session switches off its own idle limit, takes the lock of item 6 and then does
  // nothing, so neither a commit nor that limit will release it. The item number has to match the
  // one passed to the runner below, or there would be nothing to wait for.
  HeldIdleAs("zubkova", "set idle_in_transaction_session_timeout = 0; select public.kiv_lock_stock_item(6)");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  int statements = 0;
  bool written = true;
  AsUserEvent([&] {
    written =
        RunWriteShown(DataModule6->ADO_DB, nullptr, {.Items = {6}, .Statements = [&] { ++statements; }});
  });
  EXPECT_FALSE(written);
  // The item's lock is asked for before the statements run. With the wait cut short they must not
  // have started at all, which is stronger than having been rolled back.
  EXPECT_EQ(statements, 0);
  ASSERT_EQ(boxes.Count(), 1);
  const std::string said = StringToUtf8(boxes.Last().Text);
  EXPECT_EQ(said.rfind("Данные, которые нужны для этого действия, занял другой пользователь", 0), 0u) << said;
  // The holder must still be idle in its transaction with the lock granted. This shows that the
  // writer gave up by itself and that the wait did not end because the other session was closed or
  // let go.
  EXPECT_EQ(
      Scalar("select count(*) from pg_locks l join pg_stat_activity a using (pid) where a.application_name = "
             "'kiv_held' and a.datname = current_database() and a.state = 'idle in transaction' and "
             "l.locktype = 'advisory' and l.classid = 44 and l.objid = 6 and l.granted"),
      "1");
  // The idle session would keep its lock after this test, so it is ended here, once the query
  // above has seen it.
  LeaveIdle();
}

TEST_F(WritePathsTest, TwoRebuildsOfAMonthsTimesheetAtOnceLeaveOneSheet) {
  StartAs("milena");
  // The month of the demo data's records.
  const int month = MonthOf(DataDay());
  const int year = YearOf(DataDay());
  const std::string of = " from accounts_dep.h_tabel where month = " + std::to_string(month) +
                         " and year = " + std::to_string(year);
  RebuildMonthTimesheet(month, year);
  const std::string sheet = Scalar("select count(*)" + of);
  // An empty sheet would make the final comparison 0 against 0, which would pass without proving
  // anything.
  ASSERT_NE(sheet, "0");
  // Another user's rebuild of the month, caught between its delete and its insert.
  HeldElsewhere("select pg_advisory_xact_lock(19, " + std::to_string(year * 100 + month) +
                    "); create temp table kept as select *" + of + "; delete" + of,
                "insert into accounts_dep.h_tabel select * from kept");
  RebuildMonthTimesheet(month, year);
  WaitHeld();
  // Without the wait, this rebuild could miss the rows the other session puts back and insert its
  // own beside them. The count would then exceed the first sheet's.
  EXPECT_EQ(Scalar("select count(*)" + of), sheet);
}

TEST_F(WritePathsTest, AShipmentLineForARequestDeletedMeanwhileIsRefusedAndReservesNothing) {
  StartAs("milena");
  const std::string reserve = "select sum(reserve) from stk_stocks.stock where id_ii = 14";
  Sql("insert into stk_stocks.stock_out (id, id_person, id_jur_pers, id_accomp_doc, date_out) values (900, "
      "12, "
      "6, '0', current_date)");
  const std::string before = Scalar(reserve);
  // The shipment request is removed before the line is added, as if another user had deleted it
  // after it was chosen. The reserve was read before that, so the comparison at the end covers the
  // refused call in full.
  Sql("delete from stk_stocks.stock_out where id = 900");
  try {
    // The operation is called without its screen, so the refusal arrives as an exception and not
    // as a box. Returning normally is reported as a failure, and any other kind of exception
    // passes the catch and fails the test by itself.
    AddShipmentLine(900, TShipmentSource{2, 14, 6, Variant(100)}, DecimalValue(u"1"), 6);
    ADD_FAILURE() << "a line was added";
  } catch (const EWriteRefusal& refusal) {
    EXPECT_EQ(StringToUtf8(refusal.Message()), kChanged);
  }
  EXPECT_EQ(Scalar("select count(*) from stk_stocks.spec_out where id_stock_out = 900"), "0");
  EXPECT_EQ(Scalar(reserve), before);
}

TEST_F(WritePathsTest, TheTimesheetsSheetsTakeNoTypingSoNoCellIsWrittenFromThem) {
  StartAs("milena");
  // The row count and the sum of the day columns are joined in one string, so an added or deleted
  // row shows as well as a changed cell.
  const std::string sheet =
      "select count(*) || '/' || coalesce(sum(d1+d2+d3+d4+d5+d6+d7+d8+d9+d10+d11+d12+d13+d14+d15+d16+d17+d18+"
      "d19+d20+d21+d22+d23+d24+d25+d26+d27+d28+d29+d30+d31), 0) from accounts_dep.h_tabel where month = " +
      std::to_string(MonthOf(DataDay())) + " and year = " + std::to_string(YearOf(DataDay()));
  // The month of the demo data's records.
  Form19->SelectMonth(DataDay());
  Form19->Button1Click(nullptr);
  // The grid needs at least one row, since keys sent to an empty sheet would prove nothing about
  // editing.
  ASSERT_FALSE(DataModule6->H_Tabel_1->IsEmpty());
  const std::string before = Scalar(sheet);
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  EXPECT_TRUE(WhenModal(
      Form19,
      [] {
        // A day's cell: its column is open for drawing, the sheet itself is read-only.
        Form19->DBGrid1->SetFocus();
        Form19->DBGrid1->SetSelectedIndex(14);
        // The keys cover the usual ways a grid changes its data: typing and confirming a value,
        // deleting the row with Ctrl+Delete and inserting one with Insert. The browse state
        // afterwards shows that none of them began an edit or left a new row waiting.
        TypeText(Form19->DBGrid1, u"5");
        SendKey(Form19->DBGrid1, VK_RETURN);
        SendKey(Form19->DBGrid1, VK_DELETE, {ssCtrl});
        SendKey(Form19->DBGrid1, VK_INSERT);
        EXPECT_EQ(DataModule6->H_Tabel_1->GetState(), dsBrowse);
      },
      [] { Form19->ShowModal(); }));
  EXPECT_EQ(Scalar(sheet), before);
  // The sheet ignores the keys without a word. A question about deleting the row would already
  // mean that the grid had accepted the command.
  EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(WritePathsTest, AfterAllFieldsMustBeFilledTheFocusIsOnTheFirstEmptyBox) {
  StartAs("milena");
  struct Case {
    const char* name;
    TForm* form;
    std::function<void()> open;
    std::function<void()> fill;  // leaves one box empty
    std::function<void()> save;
    // The control's pointer is taken while the table is built, so the forms must exist by then.
    // StartAs has to come first.
    TWinControl* empty;
  };
  const Case cases[] = {
      {"department name", Form31, [] { Form30->Button5Click(nullptr); },
       [] { Form31->Edit2->SetText(u"Примечание"); }, [] { Form31->Button1Click(nullptr); }, Form31->Edit1},
      {"role caption", Form58, [] { Form35->Button1Click(nullptr); },
       [] {
         Form58->Edit1->SetText(u"role_x");
         // The box is cleared explicitly, so the case does not depend on what the dialog puts into
         // it when it opens.
         Form58->Edit2->SetText(u"");
       },
       [] { Form58->Button5Click(nullptr); }, Form58->Edit2},
      {"receipt line price", Form40, [] { Form38->Button1Click(nullptr); },
       [] {
         Form40->Edit2->SetText(u"Лист");
         Form40->Edit3->SetText(u"5");
         Form40->Edit4->SetText(u"");
       },
       [] { Form40->Button1Click(nullptr); }, Form40->Edit4},
  };
  // The third case opens its dialog from Form38, which needs an order and its list beforehand.
  // Setting them once before the loop is enough, because the other cases do not touch that form.
  Form38->OrderId = 2;
  OpenWith(Form38->spec_in, {{u"id_stock_in", 2}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    bool focused = false;
    EXPECT_TRUE(WhenModal(
        c.form,
        [&] {
          c.fill();
          c.save();
          // The focus is read while the dialog is still modal, straight after the refused save.
          // Once the dialog is closed, the question of which of its boxes has the focus no longer
          // means anything, so the answer is kept in a variable for the check below.
          focused = c.empty->Focused();
        },
        c.open));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, u"Все поля должны быть заполнены!");
    EXPECT_TRUE(focused);
  }
}

}  // namespace
