// The runs with the test process's clock started just before a new year (test_app_new_year and
// test_production_new_year set KIV_NEW_YEAR_RUN) prove something only when the year turns while a test
// runs: not while the program starts, not after its last test. Such a run fails when no test was running
// as the client's clock passed midnight, and says where midnight fell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

int ClientYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

class NewYearWitness : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    startYear_ = ClientYear();
    if (firstYear_ == 0) firstYear_ = startYear_;
  }
  void OnTestEnd(const ::testing::TestInfo& test) override {
    const int year = ClientYear();
    if (year != startYear_) across_ = std::string(test.test_suite_name()) + "." + test.name();
    lastYear_ = year;
  }
  // Where the year turned, as a failure's words; empty when a test was running then.
  std::string Fault() const {
    if (!across_.empty()) return "";
    if (firstYear_ == 0) return "no test ran";
    if (firstYear_ == lastYear_)
      return "the client's year was " + std::to_string(firstYear_) +
             " from the first test to the last: the year turned before the tests began or after they ended";
    return "the year turned between two tests";
  }

 private:
  int startYear_ = 0, firstYear_ = 0, lastYear_ = 0;
  std::string across_;
};

class NewYearCheck : public ::testing::Environment {
 public:
  explicit NewYearCheck(const NewYearWitness* witness) : witness_(witness) {}
  void TearDown() override {
    const std::string fault = witness_->Fault();
    if (!fault.empty())
      ADD_FAILURE() << "no test was running when the client's clock passed midnight into the new year ("
                    << fault
                    << "); the faked clock's start (faketime -f in the test's registration) needs moving";
  }

 private:
  const NewYearWitness* witness_;
};

const bool kNewYearWitnessed = [] {
  if (!std::getenv("KIV_NEW_YEAR_RUN")) return false;
  auto* witness = new NewYearWitness;
  ::testing::UnitTest::GetInstance()->listeners().Append(witness);
  ::testing::AddGlobalTestEnvironment(new NewYearCheck(witness));
  return true;
}();

}  // namespace
