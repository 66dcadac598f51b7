// Holding an object just made: kept only when it was made and nothing
// failed; otherwise deleted at once, the slot left as it was, and a missing
// object reported as the allocator's failure at the caller's source and
// line.
#include <gtest/gtest.h>

#include <cstdint>

#include "harness/faults.h"
#include "support/moduleNew.h"
#include "support/status.h"
#include "testkit/statusProbes.h"

namespace {

using nPlatformHarness::kPlatformAllocatorTag;
using nPlatformHarness::tAllocationFaults;

int gDeleted = 0;

// A slot of a base class may hold an object that does not start with it,
// and the base need not derive from tModuleObject: the whole block must go
// back all the same.
struct tOtherBase {
  virtual ~tOtherBase() = default;
  uint64_t padding = 0;
};
struct tHeldBase {
  virtual ~tHeldBase() = default;
  int id = 0;
};
struct tHeld final : tModuleObject, tOtherBase, tHeldBase {
  explicit tHeld(int i) { id = i; }
  ~tHeld() override { ++gDeleted; }
};

struct tCase {
  const char* name;
  bool made;             // the allocation succeeded
  int32_t earlier;       // what the status held before holdNew (the construction's error, say)
  bool kept;             // holdNew's answer: the new object is in the slot
  int32_t code;          // the status afterwards
  bool reportedHere;     // the status names the caller's source and line
};

const tCase kCases[] = {
    {"made, nothing failed", true, 0, true, 0, false},
    {"made, its construction failed", true, -50150, false, -50150, false},
    {"not made", false, 0, false, kErrOutOfMemory, true},
    {"not made, an error held already", false, -50004, false, -50004, false},
};

TEST(HoldNew, KeepsOnlyWhatWasMadeWithoutAnError) {
  for (const tCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const int64_t liveBefore = tAllocationFaults::live(kPlatformAllocatorTag);
    gDeleted = 0;
    {
      tModulePtr<tHeldBase> slot(new tHeld(1));
      tHeldBase* const old = slot.get();
      tStatus2 status;
      if (c.earlier != 0) nTestStatus::fail(status, c.earlier);
      tHeld* made = c.made ? new tHeld(2) : nullptr;
      if (made != nullptr) {
        ASSERT_NE(static_cast<void*>(made), static_cast<void*>(static_cast<tHeldBase*>(made)));
      }

      EXPECT_EQ(holdNew(slot, made, status, "caller", 77), c.kept);
      EXPECT_EQ(status.getCode(), c.code);
      if (c.reportedHere) {
        EXPECT_EQ(nTestStatus::whereOf(status), "caller:77");
      } else if (c.earlier != 0) {
        EXPECT_EQ(nTestStatus::whereOf(status), "earlier:1") << "the held error stays as it was";
      }
      ASSERT_TRUE(slot);
      if (c.kept) {
        EXPECT_EQ(slot->id, 2);
        EXPECT_EQ(gDeleted, 1) << "the object the slot held goes";
      } else {
        EXPECT_EQ(slot.get(), old) << "the slot keeps what it held";
        EXPECT_EQ(gDeleted, c.made ? 1 : 0) << "a failed object goes at once";
      }
    }
    EXPECT_EQ(gDeleted, c.made ? 2 : 1);
    EXPECT_EQ(tAllocationFaults::live(kPlatformAllocatorTag), liveBefore) << "every block given back whole";
  }
}

}  // namespace
