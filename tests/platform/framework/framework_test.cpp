// The driver-framework stand-in on its own: identifiers and their chains,
// the resource pool's bookkeeping, and the strategies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "externalForm.h"
#include "framework/identifiers.h"
#include "framework/reservation.h"
#include "framework/tResourcePool.h"
#include "harness/faults.h"
#include "testkit/supervisorFixture.h"
#include "testkit/sweep.h"

namespace nSupervisorTests {
namespace {

using nPlatformHarness::tAllocationFaults;
using nTaskHarness::tTaskFacade;

// ---- identifiers

struct tEqualityCase {
  // One question put to a.equalTo(b). The direction matters, since a device identifier accepts
  // identifiers that do not accept it in return.
  const char* name;
  const iResourceIdentifier* a;
  const iResourceIdentifier* b;
  bool equal;
};

// The objects live at namespace scope because the table below keeps their addresses. Equal values
// are held in separate objects, so no row can pass merely by comparing a pointer with itself.
const tGeneralIdentifier kGeneral(kBoard, "AO_DAC", 2);
const tGeneralIdentifier kSameGeneral(kBoard, "AO_DAC", 2);
const tGeneralIdentifier kOtherIndex(kBoard, "AO_DAC", 3);
// A comparison that stopped at the end of the shorter name would take this for kGeneral.
const tGeneralIdentifier kOtherName(kBoard, "AO_DA", 2);
const tGeneralIdentifier kOtherDevice(kOtherBoard, "AO_DAC", 2);
const tGUIDIdentifier kDevice(kBoard);
const tGUIDIdentifier kOtherDeviceGUID(kOtherBoard);
const tNumberIdentifier kTwo(2);
const tMaskedIdentifier kMaskTwo(2);
const tStringIdentifier kName("AO_DAC");
const tGUIDIdentifier kSameDevice(kBoard);
const tNumberIdentifier kSameTwo(2);
const tStringIdentifier kSameName("AO_DAC");

// Equality is not symmetric here. A device identifier equals a general identifier on the same
// board, but not the other way round, and the pool relies on this when one device entry answers
// for all its resources. Otherwise the class counts as well as the value: number 2 and mask 2
// differ.
const tEqualityCase kEquality[] = {
    {"same fields", &kGeneral, &kSameGeneral, true},
    {"another index", &kGeneral, &kOtherIndex, false},
    {"a name that is a prefix", &kGeneral, &kOtherName, false},
    {"another device", &kGeneral, &kOtherDevice, false},
    {"a device stands for its identifiers", &kDevice, &kGeneral, true},
    {"but not for another device's", &kDevice, &kOtherDevice, false},
    {"a general identifier is not a device", &kGeneral, &kDevice, false},
    {"device and device", &kDevice, &kSameDevice, true},
    {"devices differ", &kDevice, &kOtherDeviceGUID, false},
    {"a number is not a mask", &kTwo, &kMaskTwo, false},
    {"a mask is not a number", &kMaskTwo, &kTwo, false},
    {"numbers", &kTwo, &kSameTwo, true},
    {"names", &kName, &kSameName, true},
    {"a name is not a general identifier", &kName, &kGeneral, false},
    {"null", &kGeneral, nullptr, false},
};

TEST(ResourceIdentifier, EqualToComparesOneLinksOwnFields) {
  for (const tEqualityCase& c : kEquality) EXPECT_EQ(c.a->equalTo(c.b), c.equal) << c.name;
}

// A default identifier names no member: its number is none, not member 0.
TEST(ResourceIdentifier, ADefaultNumberIsNone) {
  // Were the default 0, an identifier nobody filled in would quietly select the first member, so
  // the default is the largest 32-bit value.
  EXPECT_EQ(tNumberIdentifier().getNumber(), 0xFFFFFFFFu);
  EXPECT_EQ(tGeneralIdentifier().getIndex(), 0xFFFFFFFFu);
  const tNumberIdentifier zero(0);
  EXPECT_FALSE(tNumberIdentifier().equalTo(&zero));
}

TEST(ResourceIdentifier, EqualToIgnoresTheChainAfterTheLink) {
  tGeneralIdentifier a(kBoard, "AO_DAC", 2);
  tMaskedIdentifier lines(0xF);
  // Only one of the two has a next link, and the answer must be the same from both sides.
  // Comparing whole chains takes a walk along the links by the caller.
  a.setNextIdentifier(&lines);
  EXPECT_TRUE(a.equalTo(&kGeneral));
  EXPECT_TRUE(kGeneral.equalTo(&a));
}

// Three links of different classes, so each must be copied as its own class. Equality alone would
// also hold if the copy pointed at the original links, hence the separate check that the second
// link is a different object.
TEST(ResourceIdentifier, CloneChainCopiesEveryLinkAndOwnsTheCopies) {
  tGeneralIdentifier head(kBoard, "Lines", 0);
  tNumberIdentifier member(4);
  tMaskedIdentifier lines(0x30);
  head.setNextIdentifier(&member);
  member.setNextIdentifier(&lines);
  tStatus2 status;
  iResourceIdentifier* copy = head.cloneChain(status);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->equalTo(&head));
  ASSERT_NE(copy->getNextIdentifier(), nullptr);
  EXPECT_NE(copy->getNextIdentifier(), &member);
  EXPECT_TRUE(copy->getNextIdentifier()->equalTo(&member));
  ASSERT_NE(copy->getNextIdentifier()->getNextIdentifier(), nullptr);
  EXPECT_TRUE(copy->getNextIdentifier()->getNextIdentifier()->equalTo(&lines));
  // The copy must end where the original ends, after the third link.
  EXPECT_EQ(copy->getNextIdentifier()->getNextIdentifier()->getNextIdentifier(), nullptr);
  delete copy;  // the leak check of the sweep below shows the links went with it
}

// With a leading to b and b back to a, a plain walk would never stop. cloneChain gives up with
// kErrValueTooLarge and returns null, so the caller has nothing to delete.
TEST(ResourceIdentifier, ALoopOrAChainTooLongIsRefused) {
  tNumberIdentifier a(1);
  tNumberIdentifier b(2);
  a.setNextIdentifier(&b);
  b.setNextIdentifier(&a);
  tStatus2 status;
  EXPECT_EQ(a.cloneChain(status), nullptr);
  EXPECT_EQ(status.getCode(), kErrValueTooLarge);
  // The loop is opened first, so that the self-link tried next is the only thing wrong. Refusing
  // it leaves the existing link to b in place.
  b.setNextIdentifier(nullptr);
  a.setNextIdentifier(&a);  // refused: a link is never its own next
  EXPECT_EQ(a.getNextIdentifier(), &b);
}

TEST(ResourceIdentifier, CloneChainWithMemoryFailingLeaksNothing) {
  tGeneralIdentifier head(kBoard, "Lines", 0);
  tNumberIdentifier member(4);
  tMaskedIdentifier lines(0x30);
  head.setNextIdentifier(&member);
  member.setNextIdentifier(&lines);
  // The body is run repeatedly with allocations made to fail, and fired() tells whether this run
  // was hit. When a later link cannot be copied, cloneChain must free the links it already made,
  // since the caller gets only null.
  nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tStatus2 status;
    iResourceIdentifier* copy = head.cloneChain(status);
    if (tAllocationFaults::fired()) {
      EXPECT_EQ(copy, nullptr);
      EXPECT_EQ(status.getCode(), kErrOutOfMemory);
    } else {
      ASSERT_NE(copy, nullptr);
    }
    // Deleting null does nothing, so both outcomes share this line. On success it frees the whole
    // chain through its head.
    delete copy;
  });
}

TEST(ResourceIdentifier, AGeneralIdentifiersExternalFormRoundTrips) {
  nTaskHarness::tByteFormWriter writer;
  int32_t code = 0;
  kGeneral.writeExternal(writer, code);
  ASSERT_EQ(code, 0);
  const std::vector<uint8_t> bytes = writer.bytes();
  // The form has 34 bytes and starts with the 16 of the board. The name is preceded by its length,
  // 6, and has no terminator; the index 2 comes last. Length and index have their high byte first,
  // unlike the values in a parameter block.
  const std::vector<uint8_t> expected = {0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x33, 0x33, 0x33, 0x33,
                                         0x44, 0x44, 0x44, 0x44, 0,    0,    0,    0,    0,    0,    0,    6,
                                         'A',  'O',  '_',  'D',  'A',  'C',  0,    0,    0,    2};
  EXPECT_EQ(bytes, expected);
  tGeneralIdentifier read;
  nTaskHarness::tByteFormReader reader(bytes);
  read.readExternal(reader, code);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(read.equalTo(&kGeneral));
  // Nothing may be left over, or whatever is read next from the same stream would start in the
  // wrong place.
  EXPECT_EQ(reader.bytesLeft(), 0u);
  // Every cut short is refused.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    tGeneralIdentifier partial;
    nTaskHarness::tByteFormReader shortReader(bytes.data(), cut);
    int32_t shortCode = 0;
    partial.readExternal(shortReader, shortCode);
    EXPECT_EQ(shortCode, kErrValueTooLarge) << "cut at " << cut;
  }
}

// An identifier whose name could not be kept stays unsound through every
// copy and assignment (a copy was once a sound identifier with an empty
// name, which the pool then did not find), and the pool answers it with
// the allocation's code.
TEST(ResourceIdentifier, ACopyOfAnUnsoundIdentifierIsUnsound) {
  // The next allocation fails, which is the one that would keep the name. The fault is armed again
  // for the second identifier because each arming serves one failure.
  tAllocationFaults::failNth(1);
  const tGeneralIdentifier unsound(kBoard, "ImmedDigWriteRedirector", 0);
  tAllocationFaults::failNth(1);
  const tStringIdentifier unsoundName("Lines");
  // From here memory is available again, so whatever is unsound below got that way from its source
  // and not from a failed allocation of its own.
  tAllocationFaults::disarm();
  ASSERT_FALSE(unsound.isSound());
  ASSERT_FALSE(unsoundName.isSound());
  const tStringIdentifier copiedName(unsoundName);
  EXPECT_FALSE(copiedName.isSound());
  const tGeneralIdentifier copied(unsound);
  // This one starts out sound, with a name of its own. Assignment must take over the unsound state
  // and not leave the old name looking valid.
  tGeneralIdentifier assigned(kBoard, "AO_DAC", 1);
  assigned = unsound;
  EXPECT_FALSE(copied.isSound());
  EXPECT_FALSE(assigned.isSound());

  tResourcePool pool;
  tStatus2 status;
  // The pool is empty, yet the answer is not that the resource is missing: the identifier is
  // judged before any search. The cast is needed only because reserveResource takes a non-const
  // reference.
  EXPECT_EQ(pool.reserveResource(const_cast<tGeneralIdentifier&>(copied), nullptr, status), nullptr);
  EXPECT_EQ(status.getCode(), kErrOutOfMemory);
}

// ---- the resource pool

class ResourcePool : public testing::Test {
 protected:
  ResourcePool() { nPlatformHarness::setFrameworkResourcePool(&pool); }
  // The global pointer is cleared in the destructor body, which runs before the members, and so
  // before the pool it points to is gone.
  ~ResourcePool() override { nPlatformHarness::setFrameworkResourcePool(nullptr); }

  // reserveResource takes a non-const chain, so constants are cloned first. The clone is deleted
  // right after the call, which means a later release has to find its reservation by an equal
  // identifier and not by the same object.
  iLeafResourcePool* reserve(const iResourceIdentifier& id, iRuntimeFacade* owner, tStatus2& status) {
    iResourceIdentifier* copy = id.cloneChain(status);
    iLeafResourcePool* leaf = copy == nullptr ? nullptr : pool.reserveResource(*copy, owner, status);
    delete copy;
    return leaf;
  }
  // Releases through a new clone of the chain. If cloning fails, the pool is not called and the
  // status carries the reason.
  void release(const iResourceIdentifier& id, iRuntimeFacade* owner, tStatus2& status) {
    iResourceIdentifier* copy = id.cloneChain(status);
    if (copy != nullptr) pool.releaseResource(*copy, owner, status);
    delete copy;
  }

  // The journal comes before the primitives that write to it, and they come before the pools that
  // point to them. The resource pool is last, so it is destroyed first, while the leaf pools it
  // refers to still exist.
  std::vector<std::string> journal;
  tJournalingPrimitive a{"a", journal};
  tJournalingPrimitive b{"b", journal};
  tFrontEndPool poolA{&a};
  tFrontEndPool poolB{&b};
  tTaskFacade task1;
  tTaskFacade task2;
  tResourcePool pool;
};

TEST_F(ResourcePool, NoInstanceIsMinus88703) {
  nPlatformHarness::setFrameworkResourcePool(nullptr);
  tStatus2 status;
  EXPECT_EQ(tResourcePool::instance(status), nullptr);
  EXPECT_EQ(status.getCode(), kErrFrameworkNotRunning);
}

TEST_F(ResourcePool, KeepsItsOwnCopyOfTheIdentifier) {
  tGeneralIdentifier id(kBoard, "AO_DAC", 0);
  tStatus2 status;
  pool.addResource(id, &poolA, status);
  id.setIndex(1);  // a driver renames its one identifier between additions
  pool.addResource(id, &poolB, status);
  ASSERT_EQ(status.getCode(), 0);
  // Had the pool kept a reference, both entries would now read index 1, and index 0 would no
  // longer be found.
  EXPECT_EQ(reserve(tGeneralIdentifier(kBoard, "AO_DAC", 0), &task1, status), &poolA);
  EXPECT_EQ(reserve(tGeneralIdentifier(kBoard, "AO_DAC", 1), &task1, status), &poolB);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(ResourcePool, RefusesAnEqualIdentifierTwiceAndANullPool) {
  tStatus2 status;
  pool.addResource(kGeneral, &poolA, status);
  pool.addResource(kSameGeneral, &poolB, status);
  EXPECT_EQ(status.getCode(), kErrResourceAlreadyAdded);
  tStatus2 second;
  // A different identifier, so the null leaf is the only reason to refuse. The fresh status keeps
  // the earlier error from hiding the new one. One entry remains: neither refusal left anything
  // behind.
  pool.addResource(kOtherIndex, nullptr, second);
  EXPECT_EQ(second.getCode(), kErrMissingObject);
  EXPECT_EQ(pool.entryCount(), 1u);
}

// A record under the device stands for every resource of the device, as a
// board's load-failure record does, and the newest wins.
TEST_F(ResourcePool, TheNewestMatchingEntryGetsTheReservation) {
  // A leaf pool with no primitive. It is still handed out by the reservation, so it is up to the
  // caller to notice that nothing stands behind it.
  tFrontEndPool failure(nullptr);
  tStatus2 status;
  pool.addResource(kGeneral, &poolA, status);
  pool.addResource(tGUIDIdentifier(kBoard), &failure, status);
  ASSERT_EQ(status.getCode(), 0);
  // Both entries match kGeneral: the first by equal fields, the second because it names the
  // device. The later one must win, and poolA must not be touched on the way.
  EXPECT_EQ(reserve(kGeneral, &task1, status), &failure);
  EXPECT_FALSE(poolA.getStrategy().isReserved());
  // The release has to reach the same leaf that granted the reservation; the check on its strategy
  // below shows that it did.
  release(kGeneral, &task1, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_FALSE(failure.getStrategy().isReserved());
}

TEST_F(ResourcePool, ADeviceIdentifierRemovesTheWholeDevice) {
  tStatus2 status;
  pool.addResource(tGeneralIdentifier(kBoard, "AO_DAC", 0), &poolA, status);
  pool.addResource(tGeneralIdentifier(kBoard, "AOTiming", 0), &poolA, status);
  pool.addResource(tGeneralIdentifier(kOtherBoard, "AO_DAC", 0), &poolB, status);
  // Something must be held before the removal, to show that the reservation records go along with
  // the entries.
  EXPECT_NE(reserve(tGeneralIdentifier(kBoard, "AO_DAC", 0), &task1, status), nullptr);
  pool.removeResource(tGUIDIdentifier(kBoard), status);
  // Two of the three entries name kBoard and go; the one on the other board stays.
  EXPECT_EQ(pool.entryCount(), 1u);
  EXPECT_EQ(pool.reservationCount(), 0u);
  // What was held there is gone with it: a late release finds nothing.
  release(tGeneralIdentifier(kBoard, "AO_DAC", 0), &task1, status);
  EXPECT_EQ(status.getCode(), kErrNoSuchResource);
}

// The pool knows who holds what: another task cannot free a reservation it
// does not hold.
TEST_F(ResourcePool, AReleaseByAnOwnerThatHoldsNothingIsRefused) {
  tStatus2 status;
  pool.addResource(kGeneral, &poolA, status);
  EXPECT_EQ(reserve(kGeneral, &task1, status), &poolA);
  tStatus2 other;
  // task2 names a resource that exists and is held, so the owner is the only thing wrong. The
  // refusal must change neither the leaf's strategy nor task1's record, which is what the two
  // checks after it look at.
  release(kGeneral, &task2, other);
  EXPECT_EQ(other.getCode(), kErrResourceNotReserved);
  EXPECT_TRUE(poolA.getStrategy().isReserved());
  EXPECT_EQ(pool.reservationCount(&task1), 1u);
  release(kGeneral, &task1, status);
  release(kGeneral, &task1, other);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(pool.reservationCount(), 0u);
}

// Each run with a pool of its own: adding copies the identifier, the first
// reservation grows the record list; whichever fails, nothing stays held.
TEST_F(ResourcePool, AddReserveAndReleaseWithMemoryFailingLeaveNothingHeld) {
  nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tResourcePool fresh;
    tGeneralIdentifier id(kBoard, "AO_DAC", 2);
    tStatus2 status;
    fresh.addResource(id, &poolA, status);
    // If addResource failed, its error is still in the status here, so the reservation must give
    // null and leave the code at kErrOutOfMemory.
    iLeafResourcePool* leaf = fresh.reserveResource(id, &task1, status);
    if (leaf == nullptr) {
      EXPECT_EQ(status.getCode(), kErrOutOfMemory);
      EXPECT_TRUE(tAllocationFaults::fired());
    } else {
      fresh.releaseResource(id, &task1, status);
      EXPECT_EQ(status.getCode(), 0);
    }
    // poolA is shared by all the runs. A reservation left on it by a failed run would show here,
    // and would also make the next run find it busy.
    EXPECT_FALSE(poolA.getStrategy().isReserved());
    EXPECT_EQ(fresh.reservationCount(), 0u);
  });
}

// ---- strategies

TEST(ReservationStrategy, ExclusiveGrantsOneOwnerAndRefusesAReleaseOfNothing) {
  tExclusiveReservationStrategy s;
  tStatus2 status;
  // reserve answers with a count: 1 for a grant and 0 for a refusal. The exclusive strategy
  // ignores which resource is meant, so null will do as the identifier.
  EXPECT_EQ(s.reserve(nullptr, status), 1u);
  EXPECT_EQ(s.reserve(nullptr, status), 0u);
  EXPECT_EQ(status.getCode(), kErrResourceBusy);
  tStatus2 release;
  s.release(nullptr, release);
  // By now nothing is held, so this release must be refused and must leave the strategy free.
  s.release(nullptr, release);
  EXPECT_EQ(release.getCode(), kErrResourceNotReserved);
  EXPECT_FALSE(s.isReserved());
}

TEST(ReservationStrategy, MaskedReleasesOnlyLinesItHolds) {
  tMaskedReservationStrategy s;
  tMaskedIdentifier low(0x3);
  tMaskedIdentifier wide(0x7);
  tStatus2 status;
  EXPECT_EQ(s.reserve(&low, status), 1u);
  s.release(&wide, status);
  EXPECT_EQ(status.getCode(), kErrResourceNotReserved);
  EXPECT_EQ(s.getReservedMask(), 0x3u);
  // The value 3 has the same bits as the mask 0x3, but the class decides. Reading it as a mask
  // would reserve two lines for a request that names member 3.
  tNumberIdentifier notAMask(3);
  tStatus2 wrong;
  EXPECT_EQ(s.reserve(&notAMask, wrong), 0u);
  EXPECT_EQ(wrong.getCode(), kErrWrongClass);
}

TEST(ReservationStrategy, UnrestrictedGrantsEveryone) {
  tUnrestrictedReservationStrategy s;
  tStatus2 status;
  // Each call returns 1 whatever was granted before, so the sum is 2 in whichever order they run.
  EXPECT_EQ(s.reserve(nullptr, status) + s.reserve(nullptr, status), 2u);
}

}  // namespace
}  // namespace nSupervisorTests
