/*
 * Checks that DecimalText turns -5 into text with its sign.
 */
#include <gtest/gtest.h>

#include "common/text.h"

TEST(Smoke, DecimalText) { EXPECT_EQ(DecimalText(-5), "-5"); }
