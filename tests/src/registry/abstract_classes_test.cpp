// The module's abstract classes: registered by name at load in their listed
// places of the table, refused on create and release, gone after unload.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry/abstractClasses.h"
#include "src/package/windows/moduleFixture.h"
#include "support/statusCodes.h"

namespace {

using nModuleTest::ModuleTest;

// Checks one list of abstract classes from two sides. The fixture tests load the module and look
// each class up by name and by token, try to create and release it, then compare the broker's
// class count after an unload or a failed load with the count before. The last test loads nothing:
// it walks the initializer table and compares the order of its abstract entries with the same
// list, split by run. A new abstract class therefore needs its row at the matching place in the
// list.
enum class tRun { kFirst, kSecond };

// The name serves both as the lookup key and as the text compared with the table's entries; the
// run matters only to the table test.
struct tAbstractClass {
  const char* name;
  tClassToken token;
  tRun run;
};

// In listed order.
const tAbstractClass kAbstractClasses[] = {
    {"nVQTESSP100::tBaseInputImmediateTransferPrimitive",
     classTokenOf<nVQTESSP100::tBaseInputImmediateTransferPrimitive>(), tRun::kFirst},
    {"nVQTESSP100::iInputImmediateTransferPrimitiveFactory",
     classTokenOf<nVQTESSP100::iInputImmediateTransferPrimitiveFactory>(), tRun::kFirst},
    {"nVQTESSP100::tQTM3ChangeDetectionPrimitive", classTokenOf<nVQTESSP100::tQTM3ChangeDetectionPrimitive>(),
     tRun::kFirst},
    {"nVQTESSL100::iAO_DACSupervisor", classTokenOf<nVQTESSL100::iAO_DACSupervisor>(), tRun::kFirst},
    {"nVQTESSL100::iAOImmedTransferPrimitive", classTokenOf<nVQTESSL100::iAOImmedTransferPrimitive>(), tRun::kFirst},
    {"nVQTESSL100::iAOImmedTransferPrimitiveFactory", classTokenOf<nVQTESSL100::iAOImmedTransferPrimitiveFactory>(),
     tRun::kFirst},
    {"nVQTESSL100::tBaseEEPROMSupervisor", classTokenOf<nVQTESSL100::tBaseEEPROMSupervisor>(), tRun::kFirst},
    {"nVQTESSL100::iBulkTransferSupervisor", classTokenOf<nVQTESSL100::iBulkTransferSupervisor>(), tRun::kFirst},
    {"nVQTESSL100::iOutputTimingControllerSupervisor", classTokenOf<nVQTESSL100::iOutputTimingControllerSupervisor>(),
     tRun::kSecond},
    {"nVQTESSL100::tBaseInputImmediateTransferSupervisor",
     classTokenOf<nVQTESSL100::tBaseInputImmediateTransferSupervisor>(), tRun::kSecond},
    {"nVQTESSL100::iInputTimingControllerSupervisor", classTokenOf<nVQTESSL100::iInputTimingControllerSupervisor>(),
     tRun::kSecond},
    {"nVQTESSL100::iTesselRoutableRegistrar", classTokenOf<nVQTESSL100::iTesselRoutableRegistrar>(), tRun::kSecond},
};

TEST_F(ModuleTest, AbstractClassesAreRegisteredAndRefuseInstances) {
  // Taken before the load, so the checks are on the difference and classes the broker already
  // holds do not matter.
  const uint32_t before = nPlatformHarness::brokerClassCount();
  ASSERT_EQ(load(), kStatusSuccess);
  // Every class line of the table, the concrete ones that have joined it
  // besides these.
  size_t registrations = 0;
  for (const tInitializerEntry& entry : staticInitializerTable())
    if (entry.kind == tInitializerKind::kClassRegistration) ++registrations;
  // Guards the exact count below, which an empty table would also satisfy with zero registrations.
  EXPECT_GE(registrations, std::size(kAbstractClasses));
  EXPECT_EQ(nPlatformHarness::brokerClassCount(), before + registrations);

  for (const tAbstractClass& c : kAbstractClasses) {
    SCOPED_TRACE(c.name);
    int32_t status = 0;
    tClass* found = tClass::forName(c.name, status);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(found->getToken(), c.token);
    // Pointer equality: name and token must lead to the same class object, not to two equal ones.
    EXPECT_EQ(tClass::forToken(c.token, status), found);

    EXPECT_EQ(found->newInstance(status), nullptr);
    EXPECT_EQ(status, kErrAbstractClass) << "not " << kErrClassNotFound << ": the class is known, only abstract";
    // A positive status is a warning, so 7 must give way to the error, while the negative one
    // below must survive.
    int32_t warned = 7;
    EXPECT_EQ(found->newInstance(warned), nullptr);
    EXPECT_EQ(warned, kErrAbstractClass) << "the refusal replaces a warning";
    int32_t earlier = -1;
    EXPECT_EQ(found->newInstance(earlier), nullptr);
    EXPECT_EQ(earlier, -1) << "an error already held stays";

    // Starts from zero, so the code can only come from the release, which is refused even for a
    // null instance.
    int32_t released = 0;
    found->deleteInstance(nullptr, released);
    EXPECT_EQ(released, kErrAbstractClass);
  }

  DllUnload();
  EXPECT_EQ(nPlatformHarness::brokerClassCount(), before);
  for (const tAbstractClass& c : kAbstractClasses) {
    SCOPED_TRACE(c.name);
    int32_t status = 0;
    EXPECT_EQ(tClass::forName(c.name, status), nullptr);
    EXPECT_EQ(status, kErrClassNotFound);
  }
}

// A failed load leaves none of them registered either.
TEST_F(ModuleTest, AFailedLoadLeavesNoAbstractClassBehind) {
  const uint32_t before = nPlatformHarness::brokerClassCount();
  // Has to be armed before load(), because the classes are registered during it.
  nPlatformHarness::tHobModuleControl::refuseRegistration(-50001);
  EXPECT_NE(load(), kStatusSuccess);
  EXPECT_EQ(nPlatformHarness::brokerClassCount(), before);
}

// Each run of class registrations keeps the listed order; the abstract
// classes sit in the run their listed place gives them: the first run
// before the resource-type names, the second after them and before the
// driver-parameter objects.
TEST(StaticInitializerTable, HoldsTheAbstractClassesInTheirRuns) {
  std::vector<std::string> first;
  std::vector<std::string> second;
  bool namesSeen = false;
  bool parametersSeen = false;
  for (const tInitializerEntry& entry : staticInitializerTable()) {
    if (entry.kind == tInitializerKind::kResourceTypeName) namesSeen = true;
    if (entry.kind == tInitializerKind::kConstantObject || entry.kind == tInitializerKind::kConstructedObject)
      parametersSeen = true;
    // Skips only after both flags are updated, since the entries that set them are not class
    // registrations themselves.
    if (entry.kind != tInitializerKind::kClassRegistration || !entry.isAbstract) continue;
    EXPECT_FALSE(parametersSeen) << entry.name << " comes after the driver-parameter objects";
    EXPECT_EQ(entry.create, &abstractCreate) << entry.name;
    EXPECT_EQ(entry.release, &abstractRelease) << entry.name;
    (namesSeen ? second : first).push_back(entry.name);
  }
  std::vector<std::string> expectedFirst;
  std::vector<std::string> expectedSecond;
  for (const tAbstractClass& c : kAbstractClasses)
    (c.run == tRun::kFirst ? expectedFirst : expectedSecond).push_back(c.name);
  // Whole vectors are compared, so a missing, extra or reordered abstract entry fails: eight names
  // are expected here and four in the second run.
  EXPECT_EQ(first, expectedFirst);
  EXPECT_EQ(second, expectedSecond);
}

}  // namespace
