/*
 * Checks that Python runs and that its output and exit code come back.
 */
#include <gtest/gtest.h>

#include "support/test_support.h"

TEST(TestSupport, PythonPeerAnswers) {
  int rc = -1;
  EXPECT_EQ(kvtest::RunPython("print(6*7)", &rc), "42\n");
  EXPECT_EQ(rc, 0);
}
