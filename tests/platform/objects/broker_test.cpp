/*
 * Creates objects through the broker by class name, casts them by class token, and checks what
 * registering, refusing and withdrawing a class leaves behind. The fixture registers a concrete
 * square and its abstract interface, and its tests start from those two registrations. A status
 * goes through each create, release and lookup, and these tests pin that a negative one on entry
 * stops the call and is kept. Objects must go back through a release with a good status, because
 * gLiveShapes counts living squares across the tests.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "harness/faults.h"
#include "objects/tClass.h"
#include "objects/tGUID.h"
#include "objects/tObject.h"
#include "objects/tString.h"
#include "registry/classRegistration.h"

namespace {

using nPlatformHarness::tAllocationFaults;

// Shared by the tests of this program, so a square that one test fails to release would upset the
// counts a later test expects.
int gLiveShapes = 0;

// A small hierarchy in the broker's scheme: an interface with tObject as its
// virtual base, a concrete class on it, and a class that has nothing to do
// with either.
class iShape : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(iShape, tObject)
  virtual int corners() const = 0;
};

class tSquare : public iShape {
 public:
  tSquare() { ++gLiveShapes; }
  ~tSquare() override { --gLiveShapes; }
  VQ_OBJECT_CASTS(tSquare, iShape)
  int corners() const override { return 4; }
};

class tUnrelated : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(tUnrelated, tObject)
};

// Registers the two shape classes for the length of a test.
class BrokerTest : public testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse, so the names exist before the
  // registrations that take them and outlive them.
  nVQJEX100::tString squareName{"nTest::tSquare"};
  nVQJEX100::tString shapeName{"nTest::iShape"};
  tClassImplementation square{squareName, &createInstance<tSquare>, &commonRelease, classTokenOf<tSquare>()};
  // An interface cannot be instantiated, so it gets the abstract pair of functions, which answer
  // with -88306 instead of creating or releasing.
  tClassImplementation shape{shapeName, &abstractCreate, &abstractRelease, classTokenOf<iShape>()};
};

TEST_F(BrokerTest, CreatesByNameAndCastsByToken) {
  ASSERT_TRUE(square.isRegistered());
  int32_t status = 0;
  tClass* found = tClass::forName("nTest::tSquare", status);
  // The lookup hands back the registration object itself, so comparing addresses is enough.
  ASSERT_EQ(found, &square);
  tObject* object = found->newInstance(status);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(gLiveShapes, 1);

  // Own token, a base's token, tObject's, and one from outside the hierarchy.
  tSquare* asSquare = objectCast<tSquare>(object);
  iShape* asShape = objectCast<iShape>(object);
  ASSERT_NE(asSquare, nullptr);
  ASSERT_NE(asShape, nullptr);
  // C++ forbids a static_cast down from the virtual base tObject, but going up from tSquare is
  // allowed and must reach the same iShape address as the token cast.
  EXPECT_EQ(static_cast<iShape*>(asSquare), asShape);
  EXPECT_EQ(asShape->corners(), 4);
  EXPECT_EQ(objectCast<tObject>(object), object);
  EXPECT_EQ(objectCast<tUnrelated>(object), nullptr);
  const tObject* constant = object;
  EXPECT_EQ(objectCast<tSquare>(constant), asSquare);
  EXPECT_EQ(constant->___OBJRTCast(classTokenOf<tUnrelated>()), nullptr);

  EXPECT_EQ(object->getClass(status), &square);
  // The status is still 0 here. With an error in it the square would stay alive and the count
  // below would be 1.
  found->deleteInstance(object, status);
  EXPECT_EQ(gLiveShapes, 0);
}

TEST_F(BrokerTest, AbstractClassGivesNullAndKeepsAnEarlierError) {
  int32_t status = 0;
  tClass* found = tClass::forName(shapeName, status);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->newInstance(status), nullptr);
  EXPECT_EQ(status, -88306);

  int32_t earlier = -5;
  EXPECT_EQ(abstractCreate(earlier), nullptr);
  EXPECT_EQ(earlier, -5);
  // A positive status is a warning and gives way to the error, whereas the -5 above is kept.
  int32_t warning = 7;
  abstractRelease(nullptr, warning);
  EXPECT_EQ(warning, -88306);
}

TEST_F(BrokerTest, ReleaseWithAnErrorStatusLeavesTheObjectAlive) {
  int32_t status = 0;
  tObject* object = square.newInstance(status);
  ASSERT_NE(object, nullptr);
  // A failed status blocks the deletion, so the pointer stays valid and the object must be
  // released again below with status 0.
  status = -1;
  square.deleteInstance(object, status);
  EXPECT_EQ(gLiveShapes, 1);
  EXPECT_EQ(status, -1);
  status = 0;
  // Releasing null on a good status leaves the status at 0, or the next release would not destroy
  // the square.
  commonRelease(nullptr, status);
  commonRelease(object, status);
  EXPECT_EQ(gLiveShapes, 0);
}

TEST_F(BrokerTest, CreateOnAnErrorStatusOrWithoutMemoryGivesNull) {
  int32_t status = -3;
  EXPECT_EQ(square.newInstance(status), nullptr);
  EXPECT_EQ(status, -3);

  status = 0;
  // The next allocation is the one for the square. It fails before the constructor runs, so the
  // live count stays 0.
  tAllocationFaults::failNth(1);
  EXPECT_EQ(square.newInstance(status), nullptr);
  tAllocationFaults::disarm();
  EXPECT_EQ(status, -52000);
  EXPECT_EQ(gLiveShapes, 0);
}

TEST_F(BrokerTest, DestroyingTheRegistrationWithdrawsTheClass) {
  // Counted relative to the current number, since the fixture's classes are already registered.
  uint32_t before = nPlatformHarness::brokerClassCount();
  {
    nVQJEX100::tString name("nTest::tLater");
    // Declared after its name, so it is destroyed first at the closing brace, and that destruction
    // withdraws the class.
    tClassImplementation later(name, &createInstance<tUnrelated>, &commonRelease, classTokenOf<tUnrelated>());
    ASSERT_TRUE(later.isRegistered());
    int32_t status = 0;
    EXPECT_EQ(tClass::forName("nTest::tLater", status), &later);
    EXPECT_EQ(tClass::forToken(classTokenOf<tUnrelated>(), status), &later);
    EXPECT_EQ(nPlatformHarness::brokerClassCount(), before + 1);
  }
  int32_t status = 0;
  EXPECT_EQ(tClass::forName("nTest::tLater", status), nullptr);
  EXPECT_EQ(status, nVQJEX100::kBrokerClassNotFound);
  EXPECT_EQ(nPlatformHarness::brokerClassCount(), before);

  // A lookup on an error status changes nothing.
  status = -7;
  EXPECT_EQ(tClass::forName("nTest::tSquare", status), nullptr);
  EXPECT_EQ(status, -7);
}

// The broker refuses what it cannot register under a unique, real name; a
// refused registration withdraws nothing when it goes.
TEST_F(BrokerTest, RefusesEmptyFailedAndDuplicateNames) {
  // Taken before the block, so that strings and refused registrations must have given back their
  // memory when the block ends.
  int64_t live = tAllocationFaults::liveTotal();
  {
    nVQJEX100::tString empty("");
    tClassImplementation unnamed(empty, &createInstance<tUnrelated>, &commonRelease, classTokenOf<tUnrelated>());
    EXPECT_FALSE(unnamed.isRegistered());

    // The name is already held by the fixture's square, so it is refused although the token is
    // new. The reverse case follows: a new name with the square's token.
    tClassImplementation twice(squareName, &createInstance<tUnrelated>, &commonRelease, classTokenOf<tUnrelated>());
    EXPECT_FALSE(twice.isRegistered());
    nVQJEX100::tString other("nTest::tOther");
    tClassImplementation sameToken(other, &createInstance<tSquare>, &commonRelease, classTokenOf<tSquare>());
    EXPECT_FALSE(sameToken.isRegistered());

    tAllocationFaults::failNth(1);
    nVQJEX100::tString failed("nTest::tFailed");
    tAllocationFaults::disarm();
    EXPECT_TRUE(failed.failed());
    EXPECT_TRUE(failed.empty());
    tClassImplementation failedName(failed, &createInstance<tUnrelated>, &commonRelease, classTokenOf<tUnrelated>());
    EXPECT_FALSE(failedName.isRegistered());

    // The broker's own copy of the name.
    nVQJEX100::tString copyFails("nTest::tCopyFails");
    // Armed after the string is complete, so the failure falls on the registration and not on the
    // name passed in.
    tAllocationFaults::failNth(1);
    tClassImplementation noCopy(copyFails, &createInstance<tUnrelated>, &commonRelease, classTokenOf<tUnrelated>());
    tAllocationFaults::disarm();
    EXPECT_FALSE(noCopy.isRegistered());
    int32_t status = 0;
    // The refused registrations are still in scope here, and none of them has displaced the first
    // holder of the name.
    EXPECT_EQ(tClass::forName("nTest::tSquare", status), &square);
  }
  EXPECT_EQ(tAllocationFaults::liveTotal(), live);
}

TEST(BrokerTokens, AreOneSelfPointingWordPerClass) {
  // A token is the address of a word that holds that same address, which makes it distinct for
  // each class without any numbering.
  EXPECT_EQ(*classTokenOf<tSquare>(), static_cast<const void*>(classTokenOf<tSquare>()));
  EXPECT_NE(classTokenOf<tSquare>(), classTokenOf<iShape>());
  EXPECT_NE(classTokenOf<tSquare>(), classTokenOf<tObject>());
}

TEST(BrokerGUID, ComparesByValue) {
  tGUID a{{1, 2, 3, 4}};
  tGUID b{{1, 2, 3, 4}};
  tGUID none;
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == none);
  EXPECT_TRUE(none.isNull());
}

}  // namespace
