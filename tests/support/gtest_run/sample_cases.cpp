// Cases with known outcomes, for the test of the runner that turns one run of a test program into
// a result per case: each outcome the runner must tell apart, and a crash when asked for one.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Sample, Passes) {}

TEST(Sample, Fails) {
  EXPECT_EQ(1, 2) << "one is not two";
}

TEST(Sample, IsSkipped) {
  GTEST_SKIP() << "skipped for a reason";
}

TEST(Sample, CrashesWhenAsked) {
  if (std::getenv("DR4_SAMPLE_CRASH")) std::abort();
}

class Numbers : public testing::TestWithParam<int> {};
TEST_P(Numbers, AreOdd) {
  EXPECT_EQ(GetParam() % 2, 1);
}
INSTANTIATE_TEST_SUITE_P(Small, Numbers, testing::Values(1, 2));

}  // namespace
