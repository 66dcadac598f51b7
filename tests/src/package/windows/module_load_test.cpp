/*
 * Checks how the module loads and unloads: which platforms it refuses, what a load builds and
 * registers, and that an unload or a failed load undoes it in reverse order. A load goes through
 * the initializer table, whose first entry is the use count; later users only raise that count,
 * and the last one to leave runs the undo steps. The tests follow this through the fixture's log
 * of built and undone entries and through the events, registrations and log lines the platform
 * harness records. Loads still standing at the end of a test are unloaded by the fixture's
 * tear-down.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "moduleFixture.h"
#include "registry/resourceTypeNames.h"
#include "registry/routingLocks.h"
#include "toolbox/driverParameters.h"

namespace {

using nModuleTest::ModuleTest;
using nModuleTest::tRegistryPath;
using nPlatformHarness::tHobModuleControl;

// The status expected for a refused load, a refused load phase and DriverEntry alike.
constexpr NTSTATUS kRefused = static_cast<NTSTATUS>(0xC000026Cu);

// Nothing of the module exists: no names, no locks, no users.
void expectNothingBuilt() {
  // Samples the state the table sets up. Class registrations and allocations are not looked at
  // here; the fixture's tear-down compares those with its baseline.
  EXPECT_EQ(initializerCount(), 0u);
  for (uint32_t t = 0; t < kResourceTypeCount; ++t) {
    EXPECT_EQ(resourceTypeNameOf(static_cast<tResourceType>(t)).begin, nullptr) << "name " << t;
  }
  for (uint32_t t = 0; t < kTopographyCount; ++t) {
    EXPECT_EQ(topographyLockRecord(static_cast<tTopographyIndex>(t)).lock, nullptr) << "topography " << t;
    EXPECT_EQ(componentLockRecord(static_cast<tTopographyIndex>(t)).lock, nullptr) << "components " << t;
  }
}

TEST_F(ModuleTest, RefusesAPlatformThatIsNotReadyWithoutATrace) {
  tHobModuleControl::setInitialized(false);
  EXPECT_EQ(load(), kRefused);
  // No version comparison was made, so readiness is checked first, and the refusal writes neither
  // an event nor debug output.
  EXPECT_TRUE(tHobModuleControl::compareCalls().empty());
  EXPECT_TRUE(tHobModuleControl::packageEvents().empty());
  EXPECT_EQ(nPlatformHarness::debugOutput(), "");
  EXPECT_TRUE(log.built.empty());
  expectNothingBuilt();
}

TEST_F(ModuleTest, RefusesAPlatformOlderThanTwoWithItsMessage) {
  // The highest value below the oldest accepted one, 0x02000000, which is itself accepted at the
  // end of this test. Together they pin the limit as inclusive.
  tHobModuleControl::setPlatformVersion(0x01FFFFFF);
  EXPECT_EQ(load(), kRefused);
  ASSERT_EQ(tHobModuleControl::compareCalls().size(), 1u);
  EXPECT_EQ(tHobModuleControl::compareCalls()[0].builtAgainst, 0x1900C06Cu);
  EXPECT_EQ(tHobModuleControl::compareCalls()[0].oldestAccepted, 0x02000000u);
  EXPECT_EQ(nPlatformHarness::debugOutput(), "VQ-HOB Version 2.0 or later required\n");
  EXPECT_TRUE(tHobModuleControl::packageEvents().empty());
  EXPECT_TRUE(log.built.empty());
  expectNothingBuilt();

  tHobModuleControl::setPlatformVersion(0x02000000);
  EXPECT_EQ(load(), kStatusSuccess);
}

TEST_F(ModuleTest, LoadBuildsEverythingAndUnloadUndoesItInReverse) {
  ASSERT_EQ(load(), kStatusSuccess);
  EXPECT_EQ(initializerCount(), 1u);
  EXPECT_EQ(log.built.size(), staticInitializerTable().size());
  // Being built first, the use count is also undone last when the table unwinds in reverse.
  EXPECT_EQ(log.built.front()->kind, tInitializerKind::kUseCount);

  ASSERT_EQ(tHobModuleControl::packageEvents().size(), 1u);
  // Copied, because its build line is compared again after the unload has added an event of its
  // own.
  const auto loaded = tHobModuleControl::packageEvents()[0];
  EXPECT_EQ(loaded.event, 0u);
  EXPECT_EQ(loaded.moduleFile, "vqtesslk.dll");
  // A search from the end that may only match at position 0, which makes it a test for the prefix.
  EXPECT_EQ(loaded.buildLine.rfind("25.0.1f5 ", 0), 0u) << loaded.buildLine;
  EXPECT_NE(loaded.buildLine.find(" vqtesslk/"), std::string::npos);
  EXPECT_EQ(loaded.entryName, "ssMain");
  EXPECT_EQ(loaded.entry, &ssMain);

  ASSERT_EQ(tHobModuleControl::registeredModules().size(), 1u);
  EXPECT_EQ(tHobModuleControl::registeredModules()[0], &moduleRecord());
  EXPECT_STREQ(moduleRecord().moduleName, "vqtesslk");
  EXPECT_EQ(moduleRecord().package, &modulePackage());
  const UNICODE_STRING& kept = modulePackage().registryPath;
  // The path lives in the package's own buffer, so it does not depend on the caller's string after
  // the load.
  EXPECT_EQ(kept.Buffer, modulePackage().registryPathBuffer);
  // In bytes: room for 260 UTF-16 units.
  EXPECT_EQ(kept.MaximumLength, 520);
  // Length counts bytes too, hence the division. The fixture's default path has 60 units, so
  // Length is 120.
  EXPECT_EQ(std::u16string(kept.Buffer, kept.Length / 2), path.text());

  EXPECT_STREQ(resourceTypeNameOf(kResourceTypeAnalogTrigger).c_str(), "AnalogTrigger");
  EXPECT_STREQ(resourceTypeNameOf(kResourceTypeDMM).c_str(), "tDMM");
  EXPECT_STREQ(resourceTypeNameOf(kResourceTypeBraidEndpointManager).c_str(), "BraidEndpointManager");
  EXPECT_NE(topographyLockRecord(kTopographyPXIQuartz).lock, nullptr);
  EXPECT_EQ(topographyLockRecord(kTopographyPXIQuartz).status, 0);
  EXPECT_NE(componentLockRecord(kTopographyUSBTIBLQuartz).lock, nullptr);
  EXPECT_NE(tGlobalDriverParametersImpl::moduleInstance(), nullptr);

  EXPECT_EQ(DllUnload(), kStatusSuccess);
  EXPECT_TRUE(log.unwoundInReverse());
  EXPECT_EQ(tHobModuleControl::unregistrations(), 1u);
  ASSERT_EQ(tHobModuleControl::packageEvents().size(), 2u);
  EXPECT_EQ(tHobModuleControl::packageEvents()[1].event, 1u);
  EXPECT_EQ(tHobModuleControl::packageEvents()[1].buildLine, loaded.buildLine);
  expectNothingBuilt();
  EXPECT_EQ(tGlobalDriverParametersImpl::moduleInstance(), nullptr);

  // And the module loads again.
  EXPECT_EQ(load(), kStatusSuccess);
}

TEST_F(ModuleTest, AFailedRegistrationUnwindsEverything) {
  tHobModuleControl::refuseRegistration(-50001);
  EXPECT_EQ(load(), kRefused);
  // The whole table was built before registration was refused, so this covers the longest
  // unwinding. Only the load event is written; no unload event follows it.
  EXPECT_EQ(log.built.size(), staticInitializerTable().size());
  EXPECT_TRUE(log.unwoundInReverse());
  ASSERT_EQ(tHobModuleControl::packageEvents().size(), 1u);
  EXPECT_EQ(tHobModuleControl::packageEvents()[0].event, 0u);
  EXPECT_TRUE(tHobModuleControl::registeredModules().empty());
  expectNothingBuilt();
}

TEST_F(ModuleTest, WrapperUsesAddAndDropUsersWithoutRebuilding) {
  ASSERT_EQ(load(), kStatusSuccess);
  const size_t built = log.built.size();
  // The count goes from 1 to 2 here and back to 1 at the unload phase. Open, cleanup and the
  // unknown phase 42 answer 0 and leave it alone. Since one user remains throughout, nothing is
  // built again and nothing undone.
  EXPECT_EQ(ssMain(kPhaseLoad), 0);
  EXPECT_EQ(initializerCount(), 2u);
  EXPECT_EQ(ssMain(kPhaseOpen), 0);
  EXPECT_EQ(ssMain(kPhaseCleanup), 0);
  EXPECT_EQ(ssMain(42), 0);
  EXPECT_EQ(ssMain(kPhaseUnload), 0);
  EXPECT_EQ(initializerCount(), 1u);
  EXPECT_EQ(log.built.size(), built);
  EXPECT_TRUE(log.undone.empty());

  DllUnload();
  EXPECT_TRUE(log.unwoundInReverse());
  EXPECT_EQ(initializerCount(), 0u);
}

// The last user going through the wrapper takes everything down; the
// unload that follows finds the count at 0 and leaves it there.
TEST_F(ModuleTest, TheExitListRunsOnceWhenTheLastUserGoes) {
  ASSERT_EQ(load(), kStatusSuccess);
  EXPECT_EQ(ssMain(kPhaseUnload), 0);
  EXPECT_TRUE(log.unwoundInReverse());
  EXPECT_EQ(initializerCount(), 0u);
  const size_t undone = log.undone.size();

  // Running the exit list at count 0 must do nothing: the count is unsigned and would wrap if it
  // were dropped once more, and a repeated undo step would lengthen the log.
  runExitList();
  EXPECT_EQ(initializerCount(), 0u);
  DllUnload();
  EXPECT_EQ(initializerCount(), 0u);
  EXPECT_EQ(log.undone.size(), undone);
}

TEST_F(ModuleTest, ARegistryPathLongerThan520BytesIsCut) {
  std::u16string longText(300, u'x');
  // 300 units are 600 bytes, of which 520 are kept, that is units 0 to 259. The marker sits on the
  // last unit kept, so a cut one unit short, or a terminator written over it, would show.
  longText[259] = u'y';
  tRegistryPath longPath(longText);
  // Called directly, so the fixture does not count this load; the tear-down's spare unloads cover
  // it.
  ASSERT_EQ(DllInitialize(longPath.get()), kStatusSuccess);
  const UNICODE_STRING& kept = modulePackage().registryPath;
  EXPECT_EQ(kept.Length, 520);
  EXPECT_EQ(std::u16string(kept.Buffer, 260), longText.substr(0, 260));
}

// The table keeps the order of its entry kinds; class registrations join
// it between them and are left out of this view.
TEST(StaticInitializerTable, KeepsTheOrderOfItsKinds) {
  std::vector<std::pair<tInitializerKind, size_t>> runs;
  std::set<std::string> names;
  size_t classes = 0;
  for (const tInitializerEntry& entry : staticInitializerTable()) {
    if (entry.kind == tInitializerKind::kClassRegistration) {
      ++classes;
      // The insertion reports false for a name already in the set, which is how a duplicate is
      // caught.
      EXPECT_TRUE(names.insert(entry.name).second) << "registered twice: " << entry.name;
      continue;
    }
    // Skipped entries do not end a run: two constant objects with a class registration between
    // them still count as one run of 2.
    if (entry.kind == tInitializerKind::kStaticInstance) continue;
    if (runs.empty() || runs.back().first != entry.kind) runs.push_back({entry.kind, 0});
    ++runs.back().second;
  }
  using K = tInitializerKind;
  // Constant objects appear as three separate runs of 1, 6 and 2, so moving one across the
  // constructed object or the locks fails the test even though the totals stay the same. The runs
  // add up to 57 entries.
  const std::vector<std::pair<K, size_t>> expected = {
      {K::kUseCount, 1},      {K::kResourceTypeName, 22}, {K::kConstantObject, 1}, {K::kConstructedObject, 1},
      {K::kConstantObject, 6}, {K::kTopographyLock, 12},  {K::kComponentLock, 12}, {K::kConstantObject, 2},
  };
  EXPECT_EQ(runs, expected);
  // The listed classes, the ones registered beside the list, and the USB
  // boards' two drivers.
  EXPECT_LE(classes, 111u);
}

TEST_F(ModuleTest, TheImageCannotBeStartedAsADriver) { EXPECT_EQ(DriverEntry(nullptr, path.get()), kRefused); }

TEST_F(ModuleTest, PackageBlockAndIdentityHoldTheirFixedWords) {
  // No load comes first, so these words must hold in an unloaded module as well.
  const tModulePackage& package = modulePackage();
  EXPECT_EQ(package.platformWord000, 1u);
  EXPECT_EQ(package.identity, &moduleIdentity());
  EXPECT_EQ(package.platformWord010, 0u);
  EXPECT_EQ(package.platformWord250, 1u);
  EXPECT_EQ(moduleIdentity().constant, 7u);
  EXPECT_EQ(moduleIdentity().zero, 0u);
  EXPECT_STREQ(moduleIdentity().moduleTag, "vqtesslk");
  EXPECT_EQ(moduleRecord().ssMain, &ssMain);
  EXPECT_EQ(moduleRecord().reserved, 0u);
}

TEST_F(ModuleTest, WrapperLoadStates) {
  tModulePackage& package = modulePackage();
  package.platformWord23C = 9;
  package.platformWord240 = 9;
  // A nonzero state is stored and leaves the two neighbouring words at 9; state 0 clears them
  // along with the state itself.
  pkgSetLegacyWrapperLoadState(5);
  EXPECT_EQ(package.legacyWrapperLoadState, 5u);
  EXPECT_EQ(package.platformWord23C, 9u);
  EXPECT_EQ(package.platformWord240, 9u);
  pkgSetLegacyWrapperLoadState(0);
  EXPECT_EQ(package.legacyWrapperLoadState, 0u);
  EXPECT_EQ(package.platformWord23C, 0u);
  EXPECT_EQ(package.platformWord240, 0u);

  // The identity's GUID is returned whatever the state, for 0 just as for 3.
  EXPECT_EQ(pkgSetWDMWrapperLoadStateAndGetGUID(3), &moduleIdentity().guid);
  EXPECT_EQ(package.wdmWrapperLoadState, 3u);
  EXPECT_EQ(pkgSetWDMWrapperLoadStateAndGetGUID(0), &moduleIdentity().guid);
  EXPECT_EQ(package.wdmWrapperLoadState, 0u);
}

// Fails in whatever phase it is called. The value turns up again in the returned status and in the
// logged message.
int32_t failingPhase(int32_t) { return -77; }

TEST_F(ModuleTest, WrapperPhasesWriteTheirEventAndLogAFailure) {
  ASSERT_EQ(load(), kStatusSuccess);
  EXPECT_EQ(pkgWDMWrapperCallSSMain(kPhaseLoad), 0);
  EXPECT_EQ(initializerCount(), 2u);
  EXPECT_EQ(pkgWDMWrapperCallSSMain(kPhaseUnload), 0);
  // Phases that succeed write an event but no log entry.
  EXPECT_TRUE(tHobModuleControl::logEntries().empty());

  moduleRecord().ssMain = &failingPhase;
  EXPECT_EQ(pkgWDMWrapperCallSSMain(kPhaseOpen), -77);
  moduleRecord().ssMain = &ssMain;

  const auto& events = tHobModuleControl::packageEvents();
  // One event from load(), then load, unload and open from the wrapper. The open event is there
  // although its phase failed, so the event does not depend on the outcome.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1].event, 0u);
  EXPECT_EQ(events[2].event, 1u);
  EXPECT_EQ(events[3].event, 2u);
  ASSERT_EQ(tHobModuleControl::logEntries().size(), 1u);
  const auto& entry = tHobModuleControl::logEntries()[0];
  EXPECT_EQ(entry.source, "ssKernelExportDriver");
  EXPECT_EQ(entry.location, "package/windows/clientPkgExportDriver:124 - ");
  EXPECT_EQ(entry.level, 10u);
  EXPECT_EQ(entry.prefix, "");
  // The message carries the phase number, 2 for open, and the status exactly as the phase returned
  // it.
  EXPECT_EQ(entry.message, "ssMain(2) of vqtesslk failed with status -77\n");
}

// A wrapper that sets the module up again after its last user went, with
// no memory for it, hears of the failure and finds nothing half-built.
TEST_F(ModuleTest, ALoadPhaseThatCannotBuildTheTableFails) {
  // No load precedes this, so the count is 0 and the load phase has to build the table itself.
  // With no tag given, the first allocation of any kind fails.
  nPlatformHarness::tAllocationFaults::failNth(1);
  EXPECT_EQ(ssMain(kPhaseLoad), kRefused);
  nPlatformHarness::tAllocationFaults::disarm();
  expectNothingBuilt();
}

}  // namespace
