// What a build that failed part way leaves: its members are made in order,
// so those still there are a prefix of the list, and at least one is
// missing.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

namespace nTestSupport {

// `present`: whether each member is there, in the order they are built.
inline void expectAFailedBuildLeftAPrefix(std::initializer_list<bool> present) {
  bool seenMissing = false;
  for (bool p : present) {
    if (seenMissing) {
      EXPECT_FALSE(p);
    }
    seenMissing = seenMissing || !p;
  }
  EXPECT_TRUE(seenMissing);
}

}  // namespace nTestSupport
