// The interchangeable pool over equal members and the module's identifiers:
// which member a reservation gets, what its selector remembers, what a
// release gives back, and how the identifiers compare and travel.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "aiSupervisorTestSupport.h"
#include "externalForm.h"
#include "framework/tResourcePool.h"
#include "supervisors/tInterchangeableResourcePool.h"
#include "supervisors/tModuleIdentifiers.h"
#include "supervisors/tNullRoutable.h"
#include "support/statusCodes.h"

namespace nSupervisorTests {
namespace {

using nTaskHarness::tByteFormReader;
using nTaskHarness::tByteFormWriter;
using nVQTESSL100::tInterchangeableResourcePool;
using nVQTESSL100::tMutableNumberIdentifier;
using nVQTESSL100::tYEO_GUIDIdentifier;

constexpr uint32_t kAny = tMutableNumberIdentifier::kAnyMember;
// The two GUIDs differ in their last word alone, so a comparison that stopped early would take
// them for the same device.
const tGUID kDevice{{1, 2, 3, 4}};
const tGUID kOtherDevice{{1, 2, 3, 5}};

// A member with one resource; `refusal` makes every reservation fail with
// that code instead, and `asked` counts the reservations it saw.
class tMember final : public tLeafResourcePool {
 public:
  bool isEmpty() const override { return empty; }
  // Counts the request before deciding, so refused and busy attempts are counted too. A set
  // refusal returns before the strategy is touched, which leaves the member free; otherwise the
  // base class reserves through the exclusive strategy.
  iLeafResourcePool* reserveResource(iResourceIdentifier* selector, iRuntimeFacade* owner, tStatus2& status) override {
    ++asked;
    if (refusal != 0) {
      status.setCode(refusal, "test", "member", 1);
      return nullptr;
    }
    return tLeafResourcePool::reserveResource(selector, owner, status);
  }
  bool held() const { return _strategy.isReserved(); }

  int32_t refusal = 0;
  bool empty = false;
  uint32_t asked = 0;

 protected:
  // Gives the base class this member's own strategy, so holding one member does not make the
  // others busy.
  iReservationStrategy& strategy() override { return _strategy; }

 private:
  tExclusiveReservationStrategy _strategy;
};

class InterchangeablePool : public testing::Test {
 protected:
  // The order of adding fixes the indices: members[0] is index 0, and so on. The pool gets
  // pointers, so the members are declared before it and outlive it.
  void SetUp() override {
    for (tMember& m : members) pool.addMemberPool(&m, status);
    ASSERT_FALSE(status.isFatal());
  }
  // Clears the status first, so an error left by an earlier step cannot spoil this reservation.
  iLeafResourcePool* reserve(tMutableNumberIdentifier& selector) {
    status.clear();
    return pool.reserveResource(&selector, nullptr, status);
  }

  tMember members[3];
  tInterchangeableResourcePool pool;
  tStatus2 status;
};

TEST_F(InterchangeablePool, AnyMemberSkipsTheBusyAndTheReleasePutsTheSelectorBack) {
  tMutableNumberIdentifier first;
  ASSERT_EQ(reserve(first), &members[0]);
  tMutableNumberIdentifier selector;
  // Member 0 is held by first, so the walk goes on to member 1. Being passed over as busy leaves
  // no error in the status.
  EXPECT_EQ(reserve(selector), &members[1]);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(selector.getCurrentIndex(), 1u);
  // The selector keeps two indices: the current one names the member obtained, here 1, while the
  // request stays at any. The release uses the first to find the member and the second to reset
  // the selector.
  EXPECT_EQ(selector.getRequestedIndex(), kAny);

  status.clear();
  pool.releaseResource(&selector, nullptr, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(selector.getCurrentIndex(), kAny);
  EXPECT_FALSE(members[1].held());
  EXPECT_TRUE(members[0].held());
}

TEST_F(InterchangeablePool, RefusalsTable) {
  struct tCase {
    const char* name;
    uint32_t requested;
    int32_t firstMemberRefusal;
    bool allHeld;
    int32_t code;
    uint32_t askedAfterFirst;  // how many times members 1 and 2 were asked
  };
  // A request for any member goes on past busy members, so members 1 and 2 are asked once each,
  // which makes 2. A request for member 2 asks just that one. An index out of range asks nobody,
  // and an error other than busy ends the walk at member 0.
  const tCase cases[] = {
      {"all busy", kAny, 0, true, kErrResourceBusy, 2},
      {"index beyond the last member", 5, 0, false, kErrIndexOutOfRange, 0},
      {"index below -1", 0xFFFFFFFE, 0, false, kErrIndexOutOfRange, 0},
      {"another error stops the walk", kAny, kErrCountTooLarge, false, kErrCountTooLarge, 0},
      {"a named busy member", 2, 0, true, kErrResourceBusy, 1},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tMember fresh[3];
    tInterchangeableResourcePool local;
    tStatus2 setup;
    for (tMember& m : fresh) local.addMemberPool(&m, setup);
    std::vector<tMutableNumberIdentifier> holders(3);
    if (c.allHeld) {
      // These reservations ask members too: the second holder asks member 1, the third asks
      // members 1 and 2, 3 requests in all. That is why the count is taken as a difference from
      // before.
      for (auto& h : holders) ASSERT_NE(local.reserveResource(&h, nullptr, setup), nullptr);
    }
    // Set after the holders have reserved, so that the refusal meets the tested request and not
    // the preparation.
    fresh[0].refusal = c.firstMemberRefusal;
    const uint32_t before = fresh[1].asked + fresh[2].asked;
    tMutableNumberIdentifier selector(c.requested);
    tStatus2 result;
    EXPECT_EQ(local.reserveResource(&selector, nullptr, result), nullptr);
    EXPECT_EQ(result.getCode(), c.code);
    // A failed reservation leaves the current index as it was at construction, equal to the
    // request: 5 stays 5, and any stays any.
    EXPECT_EQ(selector.getCurrentIndex(), c.requested);
    EXPECT_EQ(fresh[1].asked + fresh[2].asked - before, c.askedAfterFirst);
  }
}

TEST_F(InterchangeablePool, AReleaseWithoutAHeldMemberReleasesNothing) {
  tMutableNumberIdentifier holder;
  ASSERT_EQ(reserve(holder), &members[0]);
  tMutableNumberIdentifier idle;  // current index -1: nothing held
  status.clear();
  pool.releaseResource(&idle, nullptr, status);
  EXPECT_EQ(status.getCode(), kErrIndexOutOfRange);
  tMutableNumberIdentifier stale;
  // Index 7 lies beyond the three members. It must be refused like the unset index, without
  // falling back on a member that someone else holds.
  stale.setCurrentIndex(7);
  status.clear();
  pool.releaseResource(&stale, nullptr, status);
  EXPECT_EQ(status.getCode(), kErrIndexOutOfRange);
  EXPECT_TRUE(members[0].held());
}

TEST_F(InterchangeablePool, ASelectorOfAnotherClassIsRefused) {
  // The number 0 would be a valid member index, so the refusal rests on the class of the selector.
  // A null selector gets the same code.
  tNumberIdentifier number(0);
  status.clear();
  EXPECT_EQ(pool.reserveResource(&number, nullptr, status), nullptr);
  EXPECT_EQ(status.getCode(), kErrWrongClass);
  status.clear();
  EXPECT_EQ(pool.reserveResource(nullptr, nullptr, status), nullptr);
  EXPECT_EQ(status.getCode(), kErrWrongClass);
  EXPECT_FALSE(members[0].held());
}

TEST_F(InterchangeablePool, EmptyAsSoonAsOneMemberIs) {
  EXPECT_FALSE(pool.isEmpty());
  members[2].empty = true;
  EXPECT_TRUE(pool.isEmpty());
  // A pool without members counts as not empty, because no member reports that it is.
  EXPECT_FALSE(tInterchangeableResourcePool().isEmpty());
}

// The framework finds the pool by the chain's head, however the selector
// behind it has moved, so a release reaches the member the reservation got.
TEST_F(InterchangeablePool, TheFrameworkPoolFindsItWhateverTheSelectorHolds) {
  tResourcePool framework;
  tGeneralIdentifier name(kDevice, "BraidEndpointManager", 0);
  framework.addResource(name, &pool, status);
  ASSERT_FALSE(status.isFatal());

  // A second identifier equal to the registered name, since the lookup goes by value and not by
  // the object that was registered.
  tGeneralIdentifier head(kDevice, "BraidEndpointManager", 0);
  tMutableNumberIdentifier first;
  tMutableNumberIdentifier second;
  head.setNextIdentifier(&first);
  EXPECT_EQ(framework.reserveResource(head, nullptr, status), &members[0]);
  // The same head now leads to another selector. It still finds the pool, and the new selector
  // takes the next free member.
  head.setNextIdentifier(&second);
  EXPECT_EQ(framework.reserveResource(head, nullptr, status), &members[1]);
  EXPECT_EQ(second.getCurrentIndex(), 1u);
  // The head still leads to second, so member 1 is released here. It must be pointed back at first
  // before member 0 can be released.
  framework.releaseResource(head, nullptr, status);
  head.setNextIdentifier(&first);
  framework.releaseResource(head, nullptr, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(framework.reservationCount(), 0u);
  EXPECT_FALSE(members[0].held());
  EXPECT_FALSE(members[1].held());
  // The selectors are declared after the head and so are destroyed before it. Detaching them
  // leaves the head without a pointer to a dead object.
  head.setNextIdentifier(nullptr);
}

TEST(ModuleIdentifiers, EqualityTable) {
  tMutableNumberIdentifier any;
  tMutableNumberIdentifier holdingOne;
  holdingOne.setCurrentIndex(1);
  tMutableNumberIdentifier alsoAny;
  tYEO_GUIDIdentifier device(kDevice);
  tYEO_GUIDIdentifier sameDevice(kDevice);
  tGeneralIdentifier generalA(kDevice, "BraidEndpointManager", 0);
  tGeneralIdentifier generalB(kDevice, "AI", 7);
  tGeneralIdentifier elsewhere(kOtherDevice, "AI", 7);
  tGUIDIdentifier guid(kDevice);
  tNumberIdentifier number(0xFFFFFFFF);
  // The left side is a reference because the method is called on it; the right side is a pointer
  // so that null can be a row.
  struct tCase {
    const char* name;
    const iResourceIdentifier& a;
    const iResourceIdentifier* b;
    bool equal;
  };
  // A selector equals another selector with the same request and the same current index, and
  // nothing else here. A device identifier compares the device alone, so general identifiers with
  // different types and indices both match it.
  const tCase cases[] = {
      {"same indices", any, &alsoAny, true},
      {"same request, other member held", any, &holdingOne, false},
      {"selector against a number", any, &number, false},
      {"selector against null", any, nullptr, false},
      {"device against its general identifier", device, &generalA, true},
      {"device against another type and index", device, &generalB, true},
      {"device against another device", device, &elsewhere, false},
      {"device against a device GUID", device, &guid, true},
      {"device against the same device", device, &sameDevice, true},
      {"device against a selector", device, &any, false},
      {"device against null", device, nullptr, false},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a.equalTo(c.b), c.equal);
  }
  EXPECT_EQ(any.getHashCode(), 0u);
  // The hash is the exclusive or of the four words: 1 ^ 2 is 3, ^ 3 is 0, ^ 4 is 4.
  EXPECT_EQ(device.getHashCode(), 1u ^ 2u ^ 3u ^ 4u);
}

TEST(ModuleIdentifiers, ExternalFormsRoundTripAndACountedChainIsRefused) {
  tMutableNumberIdentifier selector(2);
  // The request is 2 and the current index 1, so a form that dropped or swapped one of them would
  // not compare equal after reading.
  selector.setCurrentIndex(1);
  tByteFormWriter writer;
  int32_t code = 0;
  selector.writeExternal(writer, code);
  tYEO_GUIDIdentifier device(kDevice);
  device.writeExternal(writer, code);
  ASSERT_EQ(code, 0);
  const std::vector<uint8_t> bytes = writer.bytes();

  // The reader is given the address of the bytes, so the vector must stay alive. Both objects are
  // in one stream and must be read in the order they were written.
  tByteFormReader reader(bytes.data(), bytes.size());
  tMutableNumberIdentifier readSelector;
  tYEO_GUIDIdentifier readDevice;
  readSelector.readExternal(reader, code);
  readDevice.readExternal(reader, code);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(readSelector.equalTo(&selector));
  EXPECT_EQ(readDevice.getDevice(), kDevice);

  // A chain count other than 0: refused, the GUID left as it was.
  tByteFormWriter counted;
  // The form starts with the chain count, followed by the four words of the GUID. These belong to
  // the other device, so taking them over despite the refusal would show in the last check.
  counted.writeU32(0xFFFFFFFF, code);
  for (uint32_t word : kOtherDevice.words) counted.writeU32(word, code);
  const std::vector<uint8_t> hostile = counted.bytes();
  tByteFormReader hostileReader(hostile.data(), hostile.size());
  readDevice.readExternal(hostileReader, code);
  EXPECT_EQ(code, kErrNotAllowed);
  EXPECT_EQ(readDevice.getDevice(), kDevice);
}

TEST(ModuleIdentifiers, LinkCopiesKeepTheirFields) {
  tMutableNumberIdentifier selector(1);
  selector.setCurrentIndex(0);
  tStatus2 status;
  // The copy belongs to the caller, hence the delete once it has been compared.
  iResourceIdentifier* copy = selector.cloneLink(status);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->equalTo(&selector));
  delete copy;
  tYEO_GUIDIdentifier device(kDevice);
  copy = device.cloneLink(status);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->equalTo(&device));
  delete copy;
}

TEST(ModuleIdentifiers, ClonesThroughTheirClassRecords) {
  // Registers the two classes by name before clone is called, because clone makes its copy through
  // the class record. The records must last until the copies have been deleted.
  nAISupervisorTests::tModuleClasses classes({"nVQTESSL100::tMutableNumberIdentifier", "nVQTESSL100::tYEO_GUIDIdentifier"});
  tMutableNumberIdentifier selector(2);
  selector.setCurrentIndex(1);
  tYEO_GUIDIdentifier device(kDevice);
  int32_t code = 0;
  tObject* selectorCopy = selector.clone(code);
  tObject* deviceCopy = device.clone(code);
  ASSERT_EQ(code, 0);
  auto* selectorClone = objectCast<tMutableNumberIdentifier>(selectorCopy);
  auto* deviceClone = objectCast<tYEO_GUIDIdentifier>(deviceCopy);
  ASSERT_NE(selectorClone, nullptr);
  ASSERT_NE(deviceClone, nullptr);
  EXPECT_TRUE(selectorClone->equalTo(&selector));
  EXPECT_EQ(deviceClone->getDevice(), kDevice);
  // A copy made through a class record is given back through that record, not with delete as for
  // cloneLink.
  selectorCopy->getClass(code)->deleteInstance(selectorCopy, code);
  deviceCopy->getClass(code)->deleteInstance(deviceCopy, code);
  EXPECT_EQ(code, 0);
}

TEST(NullRoutable, AcceptsEveryRouteAndWritesNothing) {
  nVQTESSL100::tNullRoutable routable;
  tStatus2 status;
  const tRoutingFieldPair pairs[] = {{1, 2}, {3, 4}};
  routable.writeField(1, 2, status);
  // The end pointer is one past the last pair, so both pairs are passed.
  routable.writeFields(pairs, pairs + 2, status);
  // Still reads 0 after three values were written, so nothing was kept.
  EXPECT_EQ(routable.readBack(status), 0u);
  EXPECT_EQ(status.getCode(), 0);
}

}  // namespace
}  // namespace nSupervisorTests
