// The sweep and the axis reset: erase colours, live drawing, the key test after a whole pass
// and the abort in the middle of one.
#include <gtest/gtest.h>

#include "measure/sweep.h"

namespace {

TEST(EraseColour, GridGreyOnMultiplesOfFortyElseBackground) {
  const struct {
    int32_t height;
    int colour;
  } cases[] = {{0, 7},  {40, 7}, {320, 7}, {360, 7}, {32760, 7},
               {39, 1}, {41, 1}, {321, 1}, {1, 1},   {32767, 1}};
  for (const auto& c : cases) EXPECT_EQ(EraseColour(c.height), c.colour) << c.height;
}

}  // namespace
