// The other user's held session of the screen tests: a test whose operation never waited for its
// locks, or whose held statements failed, fails at once instead of passing on a race it never ran.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/app/ScreenFixture.h"

namespace {

class HeldSessionTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    self = this;
  }
  // GoogleTest checks a failure through a statement that may reach only static names.
  static void HeldThenRead(const std::string& held) {
    self->HeldElsewhere(held);
    EXPECT_EQ(self->Scalar("select count(*) from mnf_app.app_doc where id = 5"), "1");
    self->WaitHeld();
  }
  static HeldSessionTest* self;
};

HeldSessionTest* HeldSessionTest::self = nullptr;

TEST_F(HeldSessionTest, AnOperationThatNeverWaitsOrHeldStatementsThatFailAreFailures) {
  // A plain read does not wait for the request's lock.
  EXPECT_NONFATAL_FAILURE(HeldThenRead("select id from mnf_app.app_doc where id = 5 for update"),
                          "nothing waited for the other user's locks");
  EXPECT_NONFATAL_FAILURE(HeldThenRead("select no_such_column from mnf_app.app_doc"),
                          "the other user's session ended before it held its locks");
  // Neither left a session behind to hold the database.
  EXPECT_EQ(Scalar("select count(*) from pg_stat_activity where application_name = 'kiv_held' and datname = "
                   "current_database()"),
            "0");
}

}  // namespace
