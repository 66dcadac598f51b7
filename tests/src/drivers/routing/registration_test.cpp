// Routing-device registration through the registrars: one node per board
// under its GUID, component records inflated by the first board of a
// topography and freed by the last, nothing left behind by a failure, and
// the terminal-set masks each name table gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/faults.h"
#include "routingWorld.h"
#include "testkit/sweep.h"

namespace {

using namespace nRoutingTests;
using namespace nVQTESSL100;
using nPlatformHarness::routingCleanupCalls;
using nPlatformHarness::routingDecompressions;

// Shared by most tests here. NOSUCHSET must add no bit to a mask, and the null ends the list.
const char* const kQuartzSets[] = {"AI", "AO", "CTR0", "CTR1", "DI", "TRIGBUS", "NOSUCHSET", nullptr};

class Registration : public tRoutingWorld {};

TEST_F(Registration, TwoBoardsOfOneTopographyShareOneSetOfComponents) {
  tRecordingBoard a, b;
  ASSERT_NE(registerBoard(tQuartzPXIRoutableRegistrar::kRegisteredName, a, kQuartzSets), nullptr);
  tStatus2 status;
  // The second board goes through the same registrar and the same node object; only the GUID and
  // the routables differ.
  registrar->registerRouting(kBoardB, node, b.routables(), kQuartzSets, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(pool.deviceCount(), 2u);
  // Two registrations but one inflation of each kind: the second board takes a reference on what
  // the first one inflated.
  EXPECT_EQ(routingDecompressions().components, 1u);
  EXPECT_EQ(routingDecompressions().topographies, 1u);
  EXPECT_EQ(boardsOf(kTopographyPXIQuartz), 2u);
  EXPECT_EQ(referencesOf(kTopographyPXIQuartz), 2u) << "each board's device holds the topography";
  EXPECT_TRUE(a.log.empty()) << "registering writes no route";

  // The count falls from 2 to 1 here, so nothing may be freed yet; the cleanup calls must wait for
  // the second board.
  registrar->unregisterRouting(kBoardA, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(pool.deviceNode(kBoardA), nullptr);
  EXPECT_NE(pool.deviceNode(kBoardB), nullptr);
  EXPECT_NE(componentLockRecord(kTopographyPXIQuartz).components, nullptr) << "the second board keeps them";
  EXPECT_TRUE(routingCleanupCalls().empty());

  registrar->unregisterRouting(kBoardB, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(pool.deviceCount(), 0u);
  EXPECT_EQ(boardsOf(kTopographyPXIQuartz), 0u);
  EXPECT_EQ(componentLockRecord(kTopographyPXIQuartz).components, nullptr);
  EXPECT_EQ(routingCleanupCalls().size(), 2u) << "the records and the graph";
}

// Board a stays registered throughout and holds every count at 1, so a failed attempt that leaks a
// reference, or drops one it never took, shows up as 2 or 0.
TEST_F(Registration, AFailedRegistrationLeavesTheCountsAsTheyWere) {
  tRecordingBoard a, b;
  ASSERT_NE(registerBoard(tOnyxTIBLRoutableRegistrar::kRegisteredName, a, kQuartzSets), nullptr);

  struct tCase {
    const char* what;
    int32_t preset;     // the caller's status on entry
    bool sameGuid;      // the pool already has the GUID
    bool noPool;        // no routing pool runs
    bool failNode;      // the node's storage cannot be had
    int32_t expected;
  };
  const tCase kCases[] = {
      {"an error status on entry", -7, false, false, false, -7},
      {"a GUID the pool already has", 0, true, false, false, nVQTOV210::kRoutingDeviceKnown},
      {"no routing pool", 0, false, true, false, nVQTOV210::kRoutingNotRunning},
      {"no memory for the node", 0, false, false, true, kErrOutOfMemory},
  };
  for (const tCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // Registering board a inflated the components once; clearing the counters lets each case
    // expect 0.
    nPlatformHarness::clearRoutingDecompressions();
    tStatus2 status;
    if (c.preset != 0) status.setCode(c.preset, "test", "case", 1);
    if (c.noPool) nPlatformHarness::setRoutingPool(nullptr);
    // Armed directly before the call, so the first allocation inside registerRouting is the one
    // that fails. It is disarmed directly after, before the checks can allocate.
    if (c.failNode) nPlatformHarness::tAllocationFaults::failNth(1);
    registrar->registerRouting(c.sameGuid ? kBoardA : kBoardB, node, b.routables(), kQuartzSets, status);
    nPlatformHarness::tAllocationFaults::disarm();
    // Puts the pool back after the case that removed it; the later cases and the final
    // unregistration need it.
    nPlatformHarness::setRoutingPool(&pool);
    EXPECT_EQ(status.getCode(), c.expected);
    EXPECT_EQ(boardsOf(kTopographyTIBLOnyx), 1u);
    EXPECT_EQ(referencesOf(kTopographyTIBLOnyx), 1u);
    EXPECT_EQ(pool.deviceCount(), 1u);
    EXPECT_EQ(routingDecompressions().components, 0u);
  }
  tStatus2 status;
  // One release must bring the count to 0, which it would not do if a failed case had left a
  // reference behind.
  registrar->unregisterRouting(kBoardA, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(boardsOf(kTopographyTIBLOnyx), 0u);
}

TEST_F(Registration, AnUnknownGuidChangesNothingAndSaysSo) {
  tRecordingBoard a;
  ASSERT_NE(registerBoard(tBerylPXIRoutableRegistrar::kRegisteredName, a, kQuartzSets), nullptr);
  tStatus2 status;
  // The expected error gets its own status, so the real unregistration below starts from a status
  // without an error.
  tStatus2 unknown;
  registrar->unregisterRouting(kBoardB, unknown);
  EXPECT_EQ(unknown.getCode(), nVQTOV210::kRoutingDeviceUnknown);
  EXPECT_EQ(boardsOf(kTopographyPXIBeryl), 1u);
  EXPECT_EQ(pool.deviceCount(), 1u);
  registrar->unregisterRouting(kBoardA, status);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(Registration, TheStudentDeviceRegistersTenRoutablesUnderItsOwnTerminalSets) {
  tRecordingBoard a;
  // These names must not influence the result: triggers/DI alone would set 0x80 in this
  // topography, yet the mask checked below is 0x1B, the device's own sets AI, AO, CTR0 and CTR1.
  const char* const kAnything[] = {"DI", "CTR3", "triggers/DI", nullptr};
  // Two counters are all the device has: the sequence stops there.
  const nVQTOV210::tRoutingDeviceNode* device = registerBoard(tEduLABRoutableRegistrar::kRegisteredName, a, kAnything, 2);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->terminalSetsMask(), 0x1Bu);
  EXPECT_STREQ(device->topographyClassName(), "nEduLab::tTopography");
  EXPECT_EQ(device->verticesCount(), 459u);
  EXPECT_EQ(device->routableCount(), 10u);
  // Counters take places 3 to 6. With two of them, places 5 and 6 stay null instead of the later
  // routables moving up, so the timer is still at 7 and the triggers at 9.
  const iRoutableResource* const kExpected[10] = {&a.ai, &a.ao, &a.brd, &a.ctr0, &a.ctr1, nullptr, nullptr,
                                                  &a.inTimer, &a.pll, &a.triggers};
  for (uint32_t place = 0; place < 10; ++place) {
    SCOPED_TRACE(place);
    // Slice counts are compared for the null places too: a place without a routable keeps its
    // share of the component records.
    EXPECT_EQ(device->slot(place)->routable, kExpected[place]);
    EXPECT_EQ(device->slot(place)->count, kEduLABSlices[place].count);
    EXPECT_EQ(device->slot(place)->flag, place == 9 ? 1u : 0u);
  }
  tStatus2 status;
  registrar->unregisterRouting(kBoardA, status);
  EXPECT_EQ(status.getCode(), 0);
}

// A product with fewer counters than the registrar reads: the missing
// places are null, nothing past the sequence is read.
TEST_F(Registration, MissingCountersTakeNullPlaces) {
  tRecordingBoard a;
  const nVQTOV210::tRoutingDeviceNode* device =
      registerBoard(tQuartzUSBNoTIBLRoutableRegistrar::kRegisteredName, a, kQuartzSets, 1);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->slot(3)->routable, &a.ctr0);
  // With a single counter only place 3 is filled, and the other three counter places must be null.
  for (uint32_t place = 4; place <= 6; ++place) EXPECT_EQ(device->slot(place)->routable, nullptr) << place;
  tStatus2 status;
  registrar->unregisterRouting(kBoardA, status);
}

// One parser call and its expected bits. The parser is a plain function pointer because each
// topography class has its own static function of the same signature.
struct tMaskCase {
  const char* what;
  uint32_t (*parse)(const char* const*);
  std::vector<const char*> names;
  uint32_t mask;
};

// The same name can mean different bits per topography: CTR0 is 0x20 in the standard table and 0x8
// in the eduLAB one, and TRIGBUS is 0x2000 or 0x1000. A mask is therefore only meaningful with the
// topography that parsed it.
TEST(TerminalSetMask, EachNameTableGivesItsBits) {
  auto standard = &nPXIQuartz::tTopography::parseTerminalSetMask;
  auto beryl = &nPXIBeryl::tTopography::parseTerminalSetMask;
  auto edu = &nEduLab::tTopography::parseTerminalSetMask;
  // Unknown names are skipped without stopping the parse, and case matters: in NOSUCH, AO, ai only
  // AO matches, giving 0x2. The eduLAB row adds 0x1, 0x2, 0x8 and 0x10 to 0x1B, with TRIGBUS
  // adding nothing.
  const tMaskCase kCases[] = {
      {"standard APFI1", standard, {"APFI1"}, 0x8},
      {"standard AI", standard, {"AI"}, 0x1},
      {"standard CTR0", standard, {"CTR0"}, 0x20},
      {"standard TRIGBUS", standard, {"TRIGBUS"}, 0x2000},
      {"standard star A", standard, {"TOVDSTARTRIGA"}, 0x8000000},
      {"standard star", standard, {"TOVSTARTRIG"}, 0x40000000},
      {"standard placeholder", standard, {"TOVThisIsNotATerminalSet"}, 0},
      {"standard unknown and known", standard, {"NOSUCH", "AO", "ai"}, 0x2},
      {"Beryl ATRIG", beryl, {"ATRIG"}, 0x8},
      {"Beryl TRIGBUS", beryl, {"TRIGBUS"}, 0x1000},
      {"Beryl has no APFI1", beryl, {"APFI1"}, 0},
      {"eduLAB CTR0", edu, {"CTR0"}, 0x8},
      {"eduLAB triggers/DI", edu, {"triggers/DI"}, 0x80},
      {"eduLAB has no TRIGBUS", edu, {"AI", "AO", "CTR0", "CTR1", "TRIGBUS"}, 0x1B},
      {"an empty list", standard, {}, 0},
  };
  for (const tMaskCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // The case is const, so the ending null goes on a copy. For the empty list the parser sees the
    // null at once and returns 0.
    std::vector<const char*> list = c.names;
    list.push_back(nullptr);
    EXPECT_EQ(c.parse(list.data()), c.mask);
  }
}

// The interface is known to the class registry, so looking it up succeeds; only creating an
// instance is refused, with a null result and the abstract-class code.
TEST_F(Registration, TheInterfaceCannotBeCreatedByName) {
  int32_t code = 0;
  tClass* type = tClass::forName("nVQTESSL100::iTesselRoutableRegistrar", code);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->newInstance(code), nullptr);
  EXPECT_EQ(code, kErrAbstractClass);
}

// Every registrar, by name: the node it registers names its topography and
// carries the board's routables with their slices.
struct tRegistrarCase {
  const char* registrar;
  const char* topography;
  uint32_t vertices;
  uint32_t mask;  // of kQuartzSets
  // Selects the eduLAB slice table instead of the standard one.
  bool student;
};

// The standard mask 0x2263 is AI 0x1, AO 0x2, CTR0 0x20 and TRIGBUS 0x2000, plus 0x240 for CTR1
// and DI together. Beryl's differs because its bits sit elsewhere, and the eduLAB mask comes from
// the device's own sets. A new registrar needs a row here and an entry in the type list below.
const tRegistrarCase kRegistrars[] = {
    {"nVQTESSL100::tQuartzPXIRoutableRegistrar", "nPXIQuartz::tTopography", 236, 0x2263, false},
    {"nVQTESSL100::tQuartzTIBLRoutableRegistrar", "nTIBLQuartz::tTopography", 262, 0x2263, false},
    {"nVQTESSL100::tOnyxNoTIBLRoutableRegistrar", "nnotiblOnyx::tTopography", 255, 0x2263, false},
    {"nVQTESSL100::tOnyxPXIRoutableRegistrar", "nPXIOnyx::tTopography", 228, 0x2263, false},
    {"nVQTESSL100::tOnyxTIBLRoutableRegistrar", "nTIBLOnyx::tTopography", 254, 0x2263, false},
    {"nVQTESSL100::tGarnetSinglePFIPortPXIRoutableRegistrar", "nPXIGarnetSinglePFIPort::tTopography", 292, 0x2263,
     false},
    {"nVQTESSL100::tGarnetSinglePFIPortTIBLRoutableRegistrar", "nTIBLGarnetSinglePFIPort::tTopography", 318,
     0x2263, false},
    {"nVQTESSL100::tGarnetTwoPFIPortPXIRoutableRegistrar", "nPXIGarnetTwoPFIPort::tTopography", 228, 0x2263, false},
    {"nVQTESSL100::tBerylPXIRoutableRegistrar", "nPXIBeryl::tTopography", 260, 0x1133, false},
    {"nVQTESSL100::tQuartzUSB_TIBLRoutableRegistrar", "nusbTIBLQuartz::tTopography", 264, 0x2263, false},
    {"nVQTESSL100::tQuartzUSBNoTIBLRoutableRegistrar", "nusbnoTIBLQuartz::tTopography", 264, 0x2263, false},
    {"nVQTESSL100::tEduLABRoutableRegistrar", "nEduLab::tTopography", 459, 0x1B, true},
};

// Each registrar class, created by its registered name, is that class and
// registers the topography the table says, with the board's routables.
template <class tRegistrar>
class EveryRegistrar : public tRoutingWorld {};

using tRegistrarTypes =
    testing::Types<tQuartzPXIRoutableRegistrar, tQuartzTIBLRoutableRegistrar, tOnyxNoTIBLRoutableRegistrar,
                   tOnyxPXIRoutableRegistrar, tOnyxTIBLRoutableRegistrar, tGarnetSinglePFIPortPXIRoutableRegistrar,
                   tGarnetSinglePFIPortTIBLRoutableRegistrar, tGarnetTwoPFIPortPXIRoutableRegistrar,
                   tBerylPXIRoutableRegistrar, tQuartzUSB_TIBLRoutableRegistrar, tQuartzUSBNoTIBLRoutableRegistrar,
                   tEduLABRoutableRegistrar>;

// Typed-test names are the class names, stable from build to build.
struct tRegistrarName {
  template <class T>
  static std::string GetName(int) {
    const std::string name = T::kRegisteredName;
    // Keeps what follows the last colon, so nVQTESSL100::tEduLABRoutableRegistrar becomes
    // tEduLABRoutableRegistrar. A name without a colon is kept whole, since npos + 1 wraps to 0.
    return name.substr(name.rfind(':') + 1);
  }
};
TYPED_TEST_SUITE(EveryRegistrar, tRegistrarTypes, tRegistrarName);

TYPED_TEST(EveryRegistrar, RegistersItsTopographyByName) {
  const tRegistrarCase* c = nullptr;
  // Rows are matched by registered name, not by position, so the table and the type list may be in
  // different orders.
  for (const tRegistrarCase& entry : kRegistrars)
    if (std::string(entry.registrar) == TypeParam::kRegisteredName) c = &entry;
  ASSERT_NE(c, nullptr) << TypeParam::kRegisteredName << " is not in the table";
  tRecordingBoard a;
  // The fixture is a template, so inherited members are found only through this-> or a qualified
  // name.
  const nVQTOV210::tRoutingDeviceNode* device = this->registerBoard(c->registrar, a, kQuartzSets);
  ASSERT_NE(device, nullptr);
  // The registrar was created from a string; the cast shows that the name led to this very class
  // and not to another registrar.
  EXPECT_NE(objectCast<TypeParam>(static_cast<tObject*>(this->registrar)), nullptr) << "made as its own class";
  EXPECT_STREQ(device->topographyClassName(), c->topography);
  EXPECT_EQ(device->verticesCount(), c->vertices);
  EXPECT_EQ(device->terminalSetsMask(), c->mask);
  EXPECT_EQ(device->dimDevice(), &this->node);
  EXPECT_EQ(device->generatorVersion().getValue(), kTopographyGeneratorVersion);
  // The two tables are arrays that may differ in length, so both branches are converted to a span
  // to give the conditional one type.
  const std::span<const tRoutableSlice> slices(c->student ? std::span<const tRoutableSlice>(kEduLABSlices)
                                                          : std::span<const tRoutableSlice>(kStandardSlices));
  // Must stop the test on a mismatch, because the loop below indexes the device's slots by the
  // table's length.
  ASSERT_EQ(device->routableCount(), slices.size());
  // All slots point into one run of component records, each at its slice's offset from the start.
  // Place 0 is checked against itself, which also requires the first slice to begin at offset 0.
  const nVQTOV210::tComponentConfigurationNode* first = device->slot(0)->records;
  ASSERT_NE(first, nullptr);
  for (uint32_t place = 0; place < slices.size(); ++place) {
    SCOPED_TRACE(place);
    EXPECT_EQ(device->slot(place)->count, slices[place].count);
    EXPECT_EQ(device->slot(place)->records, first + slices[place].first);
    EXPECT_EQ(device->slot(place)->flag, slices[place].flag);
  }
  EXPECT_EQ(device->slot(0)->routable, &a.ai);
  EXPECT_EQ(device->slot(slices.size() - 1)->routable, &a.triggers);
  tStatus2 status;
  this->registrar->unregisterRouting(kBoardA, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(this->pool.deviceCount(), 0u);
  // Looks at every topography, not just the expected one, so a count taken on the wrong topography
  // is noticed as well.
  for (uint32_t t = 0; t < kTopographyCount; ++t) {
    EXPECT_EQ(tRoutingWorld::boardsOf(tTopographyIndex(t)), 0u);
    EXPECT_EQ(tRoutingWorld::referencesOf(tTopographyIndex(t)), 0u);
  }
}

TEST_F(Registration, ReserveAndReleaseAllReachTheBoardsRoutingDevice) {
  tRecordingBoard a;
  ASSERT_NE(registerBoard(tQuartzTIBLRoutableRegistrar::kRegisteredName, a, kQuartzSets), nullptr);
  tStatus2 status;
  registrar->reserveAll(kBoardA, status);
  EXPECT_TRUE(pool.isReservedAll(kBoardA));
  // A second reservation is refused rather than counted, so the single releaseAll below is enough
  // to end it.
  tStatus2 twice;
  registrar->reserveAll(kBoardA, twice);
  EXPECT_EQ(twice.getCode(), nVQTOV210::kRoutingNotAllowed);
  registrar->releaseAll(kBoardA, status);
  EXPECT_FALSE(pool.isReservedAll(kBoardA));
  EXPECT_EQ(status.getCode(), 0);
  tStatus2 unknown;
  registrar->reserveAll(kBoardB, unknown);
  EXPECT_EQ(unknown.getCode(), nVQTOV210::kRoutingDeviceUnknown);
  registrar->unregisterRouting(kBoardA, status);
}

// Registering and unregistering two boards with each allocation failing in
// turn: whatever fails comes down to nothing registered and nothing held.
TEST_F(Registration, EveryFailedAllocationOfTwoBoardsComesDownClean) {
  // Created before the sweep, so the registrar's own allocations are not among those made to fail.
  // This local hides the fixture's member of the same name.
  iTesselRoutableRegistrar* registrar = makeRegistrar(tGarnetTwoPFIPortPXIRoutableRegistrar::kRegisteredName);
  ASSERT_NE(registrar, nullptr);
  tRecordingBoard a, b;
  nTestSupport::tSweepOptions options;
  // Puts the device, board and reference counts into one text that describes what is held at that
  // moment.
  options.snapshot = [this] {
    return std::to_string(pool.deviceCount()) + " " + std::to_string(boardsOf(kTopographyPXIGarnetTwoPFIPort)) + " " +
           std::to_string(referencesOf(kTopographyPXIGarnetTwoPFIPort));
  };
  const uint64_t runs = nTestSupport::sweepAllocationFailures(
      [&](const nTestSupport::tSweepRun&) {
        // Each board has its own status: registering with an error already set is refused, so a
        // shared one would turn a failure of the first board into a failure of both.
        tStatus2 first, second;
        registrar->registerRouting(kBoardA, node, a.routables(), kQuartzSets, first);
        registrar->registerRouting(kBoardB, node, b.routables(), kQuartzSets, second);
        // Either board may fail while the other succeeds, so the expected count is the sum of the
        // two outcomes, from 0 to 2.
        EXPECT_EQ(pool.deviceCount(), (first.isFatal() ? 0u : 1u) + (second.isFatal() ? 0u : 1u));
        EXPECT_EQ(boardsOf(kTopographyPXIGarnetTwoPFIPort), pool.deviceCount());
        tStatus2 gone;
        // Only boards that did register are removed; an unknown GUID would put an error into the
        // status that must stay 0.
        if (!first.isFatal()) registrar->unregisterRouting(kBoardA, gone);
        if (!second.isFatal()) registrar->unregisterRouting(kBoardB, gone);
        EXPECT_EQ(gone.getCode(), 0);
      },
      options);
  // Guards against a sweep that ends after a few runs and so tests hardly any of the allocations.
  EXPECT_GT(runs, 3u);
}

}  // namespace

namespace {

using namespace nRoutingTests;

// Calls the component acquire and release directly, without a registrar or a board, to check the
// reference count itself.
class Components : public tRoutingWorld {};

// A first decompression that fails holds no reference: the next board's
// registration tries again.
TEST_F(Components, ACorruptComponentStreamHoldsNoReferenceAndTheNextOneRetries) {
  const nVQTESSL100::tTopographyData& sound = nTIBLQuartz::tTopography::kData;
  struct tCase {
    const char* what;
    // Offset of the byte to damage, or -1 to leave the stream intact.
    int32_t flipAt;
    int32_t sizeDelta;
    // Goes into the first entry of the component table; 8 is the accepted value.
    uint32_t pairBytes;
  };
  const tCase kCases[] = {
      {"a flipped byte", 100, 0, 8},
      {"a declared size one too large", -1, 1, 8},
      {"a table whose settings are not 8 bytes", -1, 0, 4},
  };
  for (const tCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // The damage is done to copies, since the sound data is needed again for the retry in the same
    // pass.
    std::vector<unsigned char> bytes(sound.components.begin(), sound.components.end());
    // XOR with a nonzero value changes the byte whatever it held.
    if (c.flipAt >= 0) bytes[static_cast<size_t>(c.flipAt)] ^= 0x33;
    std::vector<uint32_t> table(sound.componentTable.begin(), sound.componentTable.end());
    table[0] = c.pairBytes;
    nVQTESSL100::tTopographyData data = sound;
    data.components = bytes;
    data.componentTable = table;
    data.componentsInflatedSize = static_cast<uint32_t>(static_cast<int32_t>(sound.componentsInflatedSize) + c.sizeDelta);
    // The same record serves all cases, so each one must leave it at zero references for the next.
    tComponentLockRecord& record = componentLockRecord(kTopographyTIBLQuartz);
    tStatus2 status;
    nVQTESSL100::acquireComponents(record, data, status);
    EXPECT_TRUE(status.isFatal());
    EXPECT_EQ(record.referenceCount, 0u);
    EXPECT_EQ(record.components, nullptr);
    tStatus2 retry;
    // Succeeds only if the failed attempt left the record as if never used. This takes the count
    // to 1, and the release after it back to 0.
    nVQTESSL100::acquireComponents(record, sound, retry);
    EXPECT_EQ(retry.getCode(), 0);
    EXPECT_NE(record.components, nullptr);
    nVQTESSL100::releaseComponents(record, retry);
    EXPECT_EQ(retry.getCode(), 0);
    // With the count at 0, one more release must be refused instead of wrapping the count around.
    tStatus2 extra;
    nVQTESSL100::releaseComponents(record, extra);
    EXPECT_EQ(extra.getCode(), kErrNotAllowed) << "a release without a reference";
  }
}

}  // namespace
