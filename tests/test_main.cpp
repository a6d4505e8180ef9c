#include <gtest/gtest.h>

#include <csignal>

#include "support/probe_log.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  // What the pages draw is reported to the tests' record (the program sets no observer).
  ui::probe::set_observer(&probe_log::recorder());
  ::testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  // A run whose cases were all skipped (a program the tests need is missing) exits with the code
  // that ctest counts as skipped (SKIP_RETURN_CODE, cmake/GTestSuites.cmake).
  const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
  if (failed == 0 && run.successful_test_count() == 0 && run.skipped_test_count() > 0) return 77;
  return failed;
}
