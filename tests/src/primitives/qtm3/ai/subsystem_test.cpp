// The QTM3 AI subsystem over a whole board bus: the path it builds, the
// front end it creates by the product record's class name, and a failing
// allocation at every step of its construction.
#include <gtest/gtest.h>

#include <memory>

#include "objects/tString.h"
#include "primitives/qtm3/ai/tQTM3AISubsystem.h"
#include "qtm3runtime/pll.h"
#include "registry/classRegistration.h"
#include "src/primitives/qtm3/ai/aiFrontTestSupport.h"
#include "src/qtm3/bridge/hwtspTestSupport.h"
#include "testkit/buildOrder.h"
#include "testkit/sweep.h"

namespace {

using nVQTESSP100::tGarnetAIScanningFrontEndPrimitive;
using nVQTESSP100::tManyChannelOnyxAIScanningFrontEndPrimitive;
using nVQTESSP100::tOnyxAIScanningFrontEndPrimitive;
using nVQTESSP100::tQTM3AISubsystem;
using nVQTESSP100::tQTM3InputHWTSPControllerPrimitive;

// The classes the subsystem may be asked for, registered with the broker
// for the test's length as the module's table registers them.
template <class T>
struct tRegistered {
  // Hands the registry everything it needs to make a T by name: the creator, the shared release
  // function and the class token. The entry is a member, so it lasts exactly as long as the
  // fixture that holds this object.
  explicit tRegistered(const char* name)
      : implementation(nVQJEX100::tString(name), &createInstance<T>, &commonRelease, classTokenOf<T>()) {}
  nVQJEX100::tClassImplementation implementation;
};

// The records, descriptor and PLL are plain members declared before the subsystem, which takes
// pointers to them, so they outlive it. Tests change the records after SetUp and then call
// build(), which reads them as they stand at that moment.
class Subsystem : public nHWTSPTest::tBoardFixture {
 protected:
  void SetUp() override {
    nHWTSPTest::tBoardFixture::SetUp();
    // A fatal assertion in the base SetUp returns only from that function. Without this check the
    // lines below would go on to use a bus that may not have been made.
    if (HasFatalFailure()) return;
    tStatus2 status;
    dispatcher = std::make_unique<tQTM3AIInterruptDispatcher>(bus().getAI(status), status);
    ASSERT_EQ(status.getCode(), 0);
    // Links the records the subsystem follows: product to AI caps, AI caps to subsystem caps, and
    // from there to the front end's descriptor and class name. The links are pointers, so name()
    // still takes effect after SetUp.
    aiSubsystem.frontEnd = descriptor.get();
    ai.subsystem = &aiSubsystem;
    product.aiCaps = &ai;
    product.bus = &busKind;
    name("nVQTESSP100::tOnyxAIScanningFrontEndPrimitive");
  }
  // Goes in reverse of construction: the subsystem holds the dispatcher's pointer, and the
  // dispatcher was made from the bus's AI map. The base comes last, so its closing checks run with
  // both already gone.
  void TearDown() override {
    subsystem.reset();
    dispatcher.reset();
    nHWTSPTest::tBoardFixture::TearDown();
  }
  void name(const char* frontEndClass) { aiSubsystem.frontEndClass = frontEndClass; }
  // The pointer is taken whatever the status says, so after a failed construction a test can still
  // look at the members that were built. It is null only when the object itself could not be
  // allocated.
  void build(tStatus2& status) {
    subsystem.reset(new tQTM3AISubsystem(&product, &bus(), 512, 8, dispatcher.get(), &pll, status));
  }

  tRegistered<tOnyxAIScanningFrontEndPrimitive> onyx{"nVQTESSP100::tOnyxAIScanningFrontEndPrimitive"};
  tRegistered<tManyChannelOnyxAIScanningFrontEndPrimitive> many{
      "nVQTESSP100::tManyChannelOnyxAIScanningFrontEndPrimitive"};
  tRegistered<tGarnetAIScanningFrontEndPrimitive> garnet{"nVQTESSP100::tGarnetAIScanningFrontEndPrimitive"};
  // Registered so that the broker can create it by name: the wrong-class test then fails on what
  // the object is and not on an unknown name.
  tRegistered<tQTM3InputHWTSPControllerPrimitive> notAFrontEnd{"nVQTESSP100::tQTM3InputHWTSPControllerPrimitive"};
  nAIFrontTest::tTestDescriptor descriptor{{nAIFrontTest::kTenVolts}};
  tAISubsystemCaps aiSubsystem{};
  tAICaps ai{};
  tBusDescriptor busKind{kBusKindPCIe};
  tProductCapsRecord product{};
  std::unique_ptr<tQTM3AIInterruptDispatcher> dispatcher;
  nVQQTM3R100::tPLLPrimitive pll;
  tModulePtr<tQTM3AISubsystem> subsystem;
};

TEST_F(Subsystem, BuildsThePathAndWiresItTogether) {
  tStatus2 status;
  build(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_NE(subsystem->translator(), nullptr);
  // Comparing addresses shows that the timing controller works on the subsystem's own FIFO, and
  // below on its own notifier, rather than on second instances.
  EXPECT_EQ(subsystem->timingController()->getFIFO(), subsystem->fifo());
  EXPECT_EQ(subsystem->timingController()->getEventNotifier(), subsystem->notifier());
  EXPECT_NE(subsystem->singlePointController()->busController(), nullptr);
  ASSERT_NE(subsystem->frontEnd(), nullptr);
  EXPECT_TRUE(subsystem->frontEnd()->isReady());
  EXPECT_EQ(subsystem->frontEnd()->descriptor(), descriptor.get());
}

struct tNameCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and hold only
  // letters, digits or underscores.
  const char* name;
  const char* frontEndClass;
  bool manyChannel;
  bool garnet;
};
const tNameCase kNames[] = {
    {"Onyx", "nVQTESSP100::tOnyxAIScanningFrontEndPrimitive", false, false},
    {"ManyChannel", "nVQTESSP100::tManyChannelOnyxAIScanningFrontEndPrimitive", true, false},
    {"Garnet", "nVQTESSP100::tGarnetAIScanningFrontEndPrimitive", false, true},
};
class FrontEndByName : public Subsystem, public testing::WithParamInterface<tNameCase> {};
TEST_P(FrontEndByName, IsTheClassTheRecordNames) {
  name(GetParam().frontEndClass);
  tStatus2 status;
  build(status);
  ASSERT_EQ(status.getCode(), 0);
  tObject* object = subsystem->frontEnd();
  // Each cast must succeed exactly when its flag is set. For the Onyx row both flags are false, so
  // both casts must give null.
  EXPECT_EQ(objectCast<tManyChannelOnyxAIScanningFrontEndPrimitive>(object) != nullptr, GetParam().manyChannel);
  EXPECT_EQ(objectCast<tGarnetAIScanningFrontEndPrimitive>(object) != nullptr, GetParam().garnet);
}
INSTANTIATE_TEST_SUITE_P(Table, FrontEndByName, testing::ValuesIn(kNames),
                         [](const testing::TestParamInfo<tNameCase>& info) { return info.param.name; });

TEST_F(Subsystem, AClassThatIsNoAIFrontEndFailsAndLeavesNoFrontEnd) {
  name("nVQTESSP100::tQTM3InputHWTSPControllerPrimitive");
  tStatus2 status;
  build(status);
  EXPECT_EQ(status.getCode(), kErrWrongClass);
  EXPECT_EQ(subsystem->frontEnd(), nullptr);
  // Everything before the front end stands (and TearDown checks the wrong
  // object was given back).
  EXPECT_NE(subsystem->singlePointController(), nullptr);
}

TEST_F(Subsystem, ARecordWithoutAFrontEndClassFails) {
  // With no name there is nothing to ask the broker for, so the code differs from the one for an
  // object of the wrong class.
  name(nullptr);
  tStatus2 status;
  build(status);
  EXPECT_EQ(status.getCode(), kErrMissingObject);
  EXPECT_EQ(subsystem->frontEnd(), nullptr);
}

TEST_F(Subsystem, AFailureAtEachStepLeavesTheLaterMembersNullAndTheDestructorSafe) {
  // The sweep calls this body again and again, with a different allocation failing each time. The
  // body must therefore build from nothing, tolerate any failure and leave nothing for the next
  // run.
  const uint64_t runs = nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tStatus2 status;
    build(status);
    if (!subsystem) return;  // the subsystem itself could not be allocated
    // The front end is the last member built, so finding it is enough to show that a run without
    // an error went all the way through.
    if (!failed(status)) {
      EXPECT_NE(subsystem->frontEnd(), nullptr);
    } else {
      // An error is acceptable only if the injected fault caused it; a failure of any other origin
      // is caught here.
      EXPECT_TRUE(nPlatformHarness::tAllocationFaults::fired());
      // Members in order: after the first null one, all are null.
      nTestSupport::expectAFailedBuildLeftAPrefix({
          subsystem->translator() != nullptr, subsystem->fifo() != nullptr, subsystem->timingController() != nullptr,
          subsystem->notifier() != nullptr, subsystem->singlePointController() != nullptr,
          subsystem->frontEnd() != nullptr});
    }
    // Destroys the partly built subsystem inside the run, so the destructor is exercised for each
    // length of prefix and not just for a complete object.
    subsystem.reset();
  });
  // One run per allocation: the translator, FIFO, controller and its
  // events, notifier and adapter, single-point controller, front end.
  EXPECT_GT(runs, 8u);
}

}  // namespace
