// The module's leaf pools, one case table per kind of reservation state:
// what a reserve, a second reserve and a release do, isInUse after each,
// and the driver's reservation count going up with every grant and down
// whenever a reservation went back, also after a release that reported an
// error, and never for a release that gave nothing back.
#include <gtest/gtest.h>

#include <string>

#include "framework/identifiers.h"
#include "framework/runtime.h"
#include "hob/sync.h"
#include "staticdigital/staticDigital.h"
#include "supervisors/tPrimitiveLeafPool.h"
#include "supervisors/tSharedStrategyLeafPool.h"

namespace {

using nVQTESSL100::tAccountedLeafPool;
using nVQTESSL100::tPrimitiveLeafPool;
using nVQTESSL100::tSharedStrategyLeafPool;

struct tThing {};
struct tMaskedKind;
using tExclusivePool = tPrimitiveLeafPool<tThing>;
using tUnrestrictedPool = tPrimitiveLeafPool<tThing, tUnrestrictedReservationStrategy>;
using tMaskedPool = tSharedStrategyLeafPool<tThing, nVQKAZ000::tStaticDigitalMaskedReservationStrategy, tMaskedKind>;

class tOwner final : public iRuntimeFacade {
 public:
  tObject* getService(tClassToken, tStatus2&) override { return nullptr; }
};

enum class tOp : uint8_t { reserve, release };
struct tStep {
  tOp op;
  uint32_t lines;  // the masked pool's selector; 0 elsewhere
  bool granted;    // reserve: a pool came back; release: no error
  bool inUse;      // after the step
  uint32_t count;  // the reservation count after the step
};
struct tCase {
  const char* name;
  const char* kind;  // "exclusive", "unrestricted", "masked"
  bool counted;
  std::vector<tStep> steps;
};

const tCase kCases[] = {
    {"exclusive: one owner",
     "exclusive",
     false,
     {{tOp::reserve, 0, true, true, 0}, {tOp::reserve, 0, false, true, 0}, {tOp::release, 0, true, false, 0}}},
    {"counted exclusive: up and down",
     "exclusive",
     true,
     {{tOp::reserve, 0, true, true, 1}, {tOp::reserve, 0, false, true, 1}, {tOp::release, 0, true, false, 0}}},
    {"counted exclusive: a failed release gives nothing back and keeps the count",
     "exclusive",
     true,
     {{tOp::release, 0, false, false, 0}, {tOp::reserve, 0, true, true, 1}, {tOp::release, 0, true, false, 0},
      {tOp::release, 0, false, false, 0}}},
    {"unrestricted: the redirector reserved twice",
     "unrestricted",
     false,
     {{tOp::reserve, 0, true, false, 0}, {tOp::reserve, 0, true, false, 0}, {tOp::release, 0, true, false, 0}}},
    {"counted masked: lines apart, overlap refused",
     "masked",
     true,
     {{tOp::reserve, 0x3, true, true, 1}, {tOp::reserve, 0x1, false, true, 1}, {tOp::reserve, 0xC, true, true, 2},
      {tOp::release, 0x3, true, true, 1}, {tOp::release, 0xC, true, false, 0}, {tOp::release, 0xC, false, false, 0}}},
};

TEST(tLeafPools, ReserveReleaseInUseAndCount) {
  for (const tCase& c : kCases) {
    SCOPED_TRACE(c.name);
    tThing thing;
    tSyncAtomicU32 count;
    nVQKAZ000::tStaticDigitalMaskedReservationStrategy strategy(tGUID{{1, 2, 3, 4}}, 0, 32, 1, 0, 0);
    tExclusivePool exclusive(&thing);
    tUnrestrictedPool unrestricted(&thing);
    tMaskedPool masked(strategy, &thing);
    tAccountedLeafPool* pool = std::string(c.kind) == "exclusive"      ? static_cast<tAccountedLeafPool*>(&exclusive)
                               : std::string(c.kind) == "unrestricted" ? static_cast<tAccountedLeafPool*>(&unrestricted)
                                                                       : static_cast<tAccountedLeafPool*>(&masked);
    if (c.counted) pool->countReservationsIn(&count);
    tOwner owner;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const tStep& s = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      tMaskedIdentifier lines(s.lines);
      iResourceIdentifier* selector = s.lines != 0 ? &lines : nullptr;
      tStatus2 status;
      if (s.op == tOp::reserve) {
        EXPECT_EQ(pool->reserveResource(selector, &owner, status) != nullptr, s.granted);
      } else {
        pool->releaseResource(selector, &owner, status);
        EXPECT_EQ(!status.isFatal(), s.granted);
      }
      EXPECT_EQ(pool->isInUse(), s.inUse);
      EXPECT_EQ(count.get(), s.count);
    }
  }
}

// A release whose status already holds an error still gives the
// reservation back, and the count follows it.
TEST(tLeafPools, ReleaseOnAFailedStatusStillLowersTheCount) {
  tThing thing;
  tSyncAtomicU32 count;
  tExclusivePool pool(&thing);
  pool.countReservationsIn(&count);
  tOwner owner;
  tStatus2 status;
  ASSERT_NE(pool.reserveResource(nullptr, &owner, status), nullptr);
  ASSERT_EQ(count.get(), 1u);
  tStatus2 failedAlready;
  failedAlready.setCode(-50004, "test", "leafPools", __LINE__);
  pool.releaseResource(nullptr, &owner, failedAlready);
  EXPECT_FALSE(pool.isInUse());
  EXPECT_EQ(count.get(), 0u);
}

}  // namespace
