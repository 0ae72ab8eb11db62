// The entry of every test program. A suite whose SetUpTestSuite fails has
// its tests reported as skipped, and ctest, whose skip expression matches
// GoogleTest's "[  SKIPPED ]" line, would count them as skipped, not failed:
// a suite that cannot even build its installation would look green. So the
// program ends as failed, saying why, before such a test is reported.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

class SuiteSetUpFailure : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& info) override {
    const testing::TestSuite* suite = testing::UnitTest::GetInstance()->current_test_suite();
    if (suite == nullptr || !suite->ad_hoc_test_result().Failed()) return;
    std::printf("[  FAILED  ] %s.%s: the suite's SetUpTestSuite failed, so it cannot run\n",
                info.test_suite_name(), info.name());
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new SuiteSetUpFailure);
  return RUN_ALL_TESTS();
}
