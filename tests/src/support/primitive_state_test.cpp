/*
 * Puts a tPrimitiveState into each of its six states and checks that the number read back and the
 * six tests agree on that one alone.
 */
#include <gtest/gtest.h>

#include <functional>

#include "support/tPrimitiveState.h"

namespace {

TEST(PrimitiveState, OneStateAtATime) {
  tPrimitiveState state;
  EXPECT_EQ(state.getState(), 0u);
  const std::function<void()> setters[] = {
      [&] { state.setState0(); }, [&] { state.setState1(); }, [&] { state.setState2(); },
      [&] { state.setState3(); }, [&] { state.setState4(); }, [&] { state.setState5(); },
  };
  const std::function<bool()> tests[] = {
      [&] { return state.isState0(); }, [&] { return state.isState1(); }, [&] { return state.isState2(); },
      [&] { return state.isState3(); }, [&] { return state.isState4(); }, [&] { return state.isState5(); },
  };
  // Neither rising nor falling throughout, and 0 comes last, so a return to the initial state is
  // covered.
  for (uint32_t set : {5u, 1u, 3u, 2u, 4u, 0u}) {
    SCOPED_TRACE(set);
    setters[set]();
    EXPECT_EQ(state.getState(), set);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(tests[i](), i == set);
  }
}

}  // namespace
