#include <gtest/gtest.h>

#include "common/REALunitAssertion.h"
#include "diagnostics/REALunit.h"

namespace qrv {
namespace {

TEST(REALunitTest, AssertTrueRaisesOnlyOutsideATestRun) {
  EXPECT_NO_THROW(REALunit::AssertTrue(true));
  try {
    REALunit::AssertTrue(false);
    ADD_FAILURE() << "no assertion raised";
  } catch (const REALunitAssertion& e) {
    EXPECT_STREQ(e.what(), "Assertion failed: value was expected to be true but was false");
  }
  try {
    REALunit::AssertTrue(false, "the folder exists");
    ADD_FAILURE() << "no assertion raised";
  } catch (const REALunitAssertion& e) {
    EXPECT_STREQ(e.what(), "Assertion failed: the folder exists");
  }
  REALunit::testInProgress(true);
  EXPECT_NO_THROW(REALunit::AssertTrue(false));
  REALunit::testInProgress(false);
}

}  // namespace
}  // namespace qrv
