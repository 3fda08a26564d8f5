// The database's named rules reach the user as sentences of the client's one table, and a parent is
// locked for a login without rights on its table.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/ConstraintText.h"
#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/Unit6.h"
#include "platform/ado/Odbc.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Utf.h"
#include "tests/app/ScreenFixture.h"

namespace {

bool HasCyrillicText(const String& text) {
  for (Char c : text)
    if (c >= 0x0400 && c <= 0x04FF) return true;
  return false;
}

class ConstraintTextTest : public ScreenTest {};

TEST_F(ConstraintTextTest, EveryNamedRuleOfTheDatabaseHasASentence) {
  CreateForms();
  // Checks and unique keys of the schema, and the rules its triggers refuse by.
  std::istringstream names(
      Scalar("SELECT string_agg(name, ' ' ORDER BY name) FROM ("
             " SELECT conname AS name FROM pg_constraint c JOIN pg_namespace n ON n.oid = c.connamespace"
             " WHERE c.contype IN ('c', 'u') AND n.nspname NOT IN ('pg_catalog', 'information_schema')"
             " UNION SELECT (regexp_matches(prosrc, 'kiv_refuse\\(''([a-z_]+)''', 'g'))[1] FROM pg_proc) t"));
  int count = 0;
  for (std::string name; names >> name; ++count)
    EXPECT_TRUE(HasCyrillicText(ConstraintRefusalText(Utf8ToString(name)))) << name;
  EXPECT_GT(count, 20);
  EXPECT_TRUE(ConstraintRefusalText(u"no_such_rule").empty());
}

// Runs work in a transaction of db that is always rolled back, so the database's own error reaches the
// test as it is.
template <class F>
void InRolledBackTransaction(TADOConnection* db, F&& work) {
  db->BeginTrans();
  auto rollback = MakeScopeExit([db] { db->RollbackTrans(); });
  work();
}

TEST_F(ConstraintTextTest, RefusalOfANamedRuleReachesTheUserAsItsSentence) {
  // A login's own statement that a rule refuses: a request line is its functions' now, an item is the
  // reference logins' to write.
  StartAs("milena");
  TADOConnection* db = DataModule6->ADO_DB;
  struct TCase {
    const char16_t* Statement;
    const char16_t* Rule;
  };
  const TCase cases[] = {
      {u"UPDATE cmn_inventory_items.inventory_items SET massa = 'NaN' WHERE id = 12",
       u"inventory_items_massa_finite"},
  };
  for (const TCase& c : cases) {
    try {
      InRolledBackTransaction(db, [&] { QueryValue(db, String(c.Statement) + u" RETURNING 1", {}); });
      ADD_FAILURE() << "not refused: " << StringToUtf8(c.Statement);
    } catch (const EADOError& error) {
      const String text = DatabaseRefusalText(error, false);
      EXPECT_EQ(text.substr(0, text.find(u'\n')), ConstraintRefusalText(c.Rule))
          << StringToUtf8(error.ServerText());
    }
  }
  // A reference the client has no sentence for keeps the plain one of a row still referred to.
  try {
    InRolledBackTransaction(
        db, [&] { QueryValue(db, u"DELETE FROM mnf_app.app_doc WHERE id = 4 RETURNING 1", {}); });
    ADD_FAILURE() << "request with a supply request made for it deleted";
  } catch (const EADOError& error) {
    EXPECT_EQ(DatabaseRefusalText(error, true).find(u"Строку нельзя удалить"), 0u)
        << StringToUtf8(error.ServerText());
  }
}

// NaN and the infinities pass every range check of the books, so each numeric column has a check of its own
// that refuses them: the user reads the field as the screens name it, as the login whose work the write is.
// A function given such a number says so itself, naming its field.
TEST_F(ConstraintTextTest, ANumberThatIsNoNumberIsRefusedNamingItsField) {
  struct TCase {
    const char* Login;
    const char16_t* Statement;
    const char16_t* Said;  // how the sentence starts
  };
  const TCase cases[] = {
      {"vesnovskaya", u"SELECT stk_stocks.stock_move(1, 5, 'NaN', 4, 1, 0, 50, 0, 2850)",
       u"Поле «Кол-во для перемещения»: здесь нужно число, а дано «не число» — ничего не перемещено."},
      {"vesnovskaya", u"SELECT mnf_app.reserve_line(6, 'NaN', NULL, NULL, NULL)",
       u"Поле «Количество»: здесь нужно число, а дано «не число» — отпуск не записан."},
      {"vesnovskaya", u"SELECT stk_stocks.shipment_line_add(2, 2, 12, 5, 6, 'Infinity', 5100)",
       u"Поле «Количество»: здесь нужно число, а дано «бесконечность» — строка отгрузки не добавлена."},
      {"milena", u"UPDATE mnf_operation.operation SET price = 'NaN' WHERE id = 10005 RETURNING 1",
       u"Поле «Цена»: здесь нужно число"},
      {"milena", u"UPDATE cmn_inventory_items.inventory_items SET ral_cons = 'NaN' WHERE id = 12 RETURNING 1",
       u"Поле «Расх. краски»: здесь нужно число"},
  };
  CreateForms();
  for (const TCase& c : cases) {
    Reconnect(c.Login);
    TADOConnection* db = DataModule6->ADO_DB;
    try {
      InRolledBackTransaction(db, [&] { QueryValue(db, c.Statement, {}); });
      ADD_FAILURE() << "not refused: " << StringToUtf8(c.Statement);
    } catch (const EADOError& error) {
      EXPECT_EQ(DatabaseRefusalText(error, false).find(c.Said), 0u)
          << StringToUtf8(DatabaseRefusalText(error, false)) << " / " << StringToUtf8(error.ServerText());
    }
  }
  // A column added later without a caption of its own is named by its last word, or named not at all.
  EXPECT_EQ(ConstraintRefusalText(u"delivery_unit_price_finite").find(u"Поле «Цена»: здесь нужно число"), 0u);
  EXPECT_EQ(ConstraintRefusalText(u"delivery_weight_finite").find(u"Одно из полей: здесь нужно число"), 0u);
}

// The database's own sentence reaches the box's face whatever its state, one the client maps to no rule
// included; the server's own words never do, in English in every enterprise database whatever the
// cluster's locale.
TEST_F(ConstraintTextTest, TheDatabasesOwnSentenceIsShownWhateverItsStateAndTheServersWordsNever) {
  StartAs("vesnovskaya");
  TADOConnection* db = DataModule6->ADO_DB;
  EXPECT_EQ(QueryValue(db, u"SHOW lc_messages", {}).AsString(), u"C");
  struct TCase {
    const char16_t* Statement;
    const char16_t* State;
    const char16_t* Said;  // empty: nothing of the server's on the face
  };
  const TCase cases[] = {
      {u"SELECT stk_stocks.post_line(999999, 4)", u"P0002",
       u"Строка заявки № 999999 не найдена: её удалили."},
      {u"SELECT 1 / 0", u"22012", u""},
  };
  for (const TCase& c : cases) {
    try {
      InRolledBackTransaction(db, [&] { QueryValue(db, c.Statement, {}); });
      ADD_FAILURE() << "not refused: " << StringToUtf8(c.Statement);
    } catch (const EADOError& error) {
      EXPECT_EQ(error.SQLState(), c.State) << StringToUtf8(error.ServerText());
      EXPECT_EQ(DatabaseRefusalText(error, false), c.Said) << StringToUtf8(error.ServerText());
    }
  }
}

// The warehouse login may not change employees, yet a request it writes naming one keeps the employee
// from being deleted until it commits.
TEST_F(ConstraintTextTest, ParentLockedForALoginWithoutRightsOnItsTable) {
  StartAs("vesnovskaya");
  const std::string person = Scalar(
      "INSERT INTO cmn_contractor.person (s_caption, id_staffpos, id_department, id_role) "
      "VALUES ('Новиков Пётр', 3, 2, 3) RETURNING id");
  TADOConnection* db = DataModule6->ADO_DB;
  InRolledBackTransaction(db, [&] {
    EXPECT_TRUE(TryLockRow(db, u"cmn_contractor.person", std::stoi(person), false));
    EXPECT_THROW(Sql("SET lock_timeout = '300ms'; DELETE FROM cmn_contractor.person WHERE id = " + person),
                 std::runtime_error);
  });
  Sql("DELETE FROM cmn_contractor.person WHERE id = " + person);
  InRolledBackTransaction(
      db, [&] { EXPECT_FALSE(TryLockRow(db, u"cmn_contractor.person", std::stoi(person), false)); });
}

}  // namespace
