// The USB board's input timing controller against the simulated board:
// method 9's bytes per object id, the count-mode and mirror rules, a commit
// and an arm that undo themselves, the subscriptions arm makes and disarm
// removes, the event routing, checkStatus, stop's warning, the refused
// operations, the registration and construction under failing allocations.
#include <gtest/gtest.h>

#include "braid/input/tBraidQTM3InputTimingControllerPrimitive.h"
#include "braidInTestSupport.h"
#include "primitives/input/tInputHardwareEventNotifier.h"
#include "registry/initializerTable.h"
#include "support/statusCodes.h"
#include "testkit/recordingHardwareObserver.h"
#include "testkit/sweep.h"

using namespace nBraidInTest;
using nVQTESSP100::tBraidQTM3InputFIFOPrimitive;
using nVQTESSP100::tBraidQTM3InputTimingControllerPrimitive;
using nVQTESSP100::tInputHardwareEventNotifier;
using tLog = std::vector<std::string>;
using tController = tBraidQTM3InputTimingControllerPrimitive;

namespace {

// One controller with its FIFO and notifier, built as the remote subsystem
// builds them: controller, bindDevice, notifier, attachEventNotifier.
struct tStack {
  // The FIFO comes first because the controller takes its address, and the notifier last because
  // it takes the controller's. One status runs through the FIFO, the controller and both set-up
  // calls, so a failure in an early step is still there for the caller to check at the end.
  tStack(tRig& rig, uint16_t objectId, tStatus2& status)
      : fifo(rig.transport, rig.events.get(), rig.pool, objectId, &rig.product, status),
        controller(rig.transport, rig.events.get(), rig.pool, &fifo, objectId, &rig.pll, status),
        notifier(&controller, &rig.product) {
    controller.bindDevice(&rig.product, status);
    controller.attachEventNotifier(&notifier, status);
  }
  // Writes straight into the controller's route block and sends nothing; the value goes out with
  // the next commit. Route ids are mapped through entryOfRoute, so a test must not index the block
  // with the id itself.
  void setRoute(uint32_t routeId, uint32_t value) {
    controller.getRouteBlock()[tController::entryOfRoute(routeId)] = value;
  }
  // The order of these three members matters: they are built from top to bottom and destroyed from
  // bottom to top, so the notifier goes before the controller it points to, and the controller
  // before its FIFO.
  tBraidQTM3InputFIFOPrimitive fifo;
  tController controller;
  tInputHardwareEventNotifier notifier;
};

// Holds a fresh rig and a bound stack for object 2 on bus kind 4. Tests that need another object
// id or bus kind, or a controller without leftovers from an earlier case, call build again.
class BraidInputTiming : public testing::Test {
 protected:
  void SetUp() override { build(2); }
  void build(uint16_t objectId, uint32_t busKind = 4) {
    // The old stack must go before the rig is replaced, since its parts use that rig's transport,
    // events and devices while they are destroyed.
    stack.reset();
    rig = std::make_unique<tRig>(busKind);
    // Set-up has its own status, so the fixture's status is left as the test had it, even when
    // build is called in the middle of a test.
    tStatus2 setup;
    stack = std::make_unique<tStack>(*rig, objectId, setup);
    ASSERT_EQ(setup.getCode(), 0);
    // Binding has already sent its method 8 by now. Clearing both logs lets a test compare the
    // whole log with just what it caused itself.
    rig->board.clearLog();
    rig->events->log.clear();
  }
  tController& c() { return stack->controller; }
  // Searches backwards for the newest class 1360 request whose second byte, the method number, is
  // 9. With no such request it returns an empty vector, so check the size before indexing where a
  // commit may have failed.
  tBytes lastCommit() {
    auto requests = rig->requests(1360);
    for (auto it = requests.rbegin(); it != requests.rend(); ++it)
      if ((*it)[1] == 9) return *it;
    return {};
  }
  // Declared before the stack so that it is destroyed after it.
  std::unique_ptr<tRig> rig;
  std::unique_ptr<tStack> stack;
  tStatus2 status;
};

TEST_F(BraidInputTiming, BindingSendsMethodEightAndPointsTheFIFOAtTheSettingsCopy) {
  // Uses its own rig and stack, because the fixture's build has cleared the binding request from
  // its log.
  tRig r;
  tStatus2 s;
  tStack fresh(r, 2, s);
  EXPECT_EQ(s.getCode(), 0);
  EXPECT_EQ(r.methods(1360), (tLog{"8@2"}));
  // The header that the other tests compare too: byte 1 is the method, bytes 2 and 3 are the class
  // (0x0550 is 1360) and bytes 4 and 5 are the object id.
  EXPECT_EQ(hexOf(r.requests(1360)[0]), "01 08 05 50 00 02");
  EXPECT_EQ(fresh.controller.device(), &r.product);
  EXPECT_TRUE(r.pll.isAdded(fresh.controller.pllAdapter()));
  // The FIFO now programs from the controller's copy.
  tInputTimingSettingsData settings;
  settings.fifo.fifoMode = 3;
  // The settings change after binding, and no further bind follows. If the FIFO had taken a
  // snapshot when it was bound, the 3 would not reach the device below.
  fresh.controller.setSettings(settings);
  fresh.fifo.program(s);
  EXPECT_EQ(r.device.fifo(2).lastProgram.words[0], 3u);
}

// Method 9 from offset 8 as the device must get it, for one settings record
// and route block on each object id.
TEST_F(BraidInputTiming, CommitSendsMethodNineWithEachObjectIdsTranslations) {
  struct tCase {
    const char* what;
    uint16_t objectId;
    // Offsets here count the transport's two bytes, which the recorded request lacks. Offset 34 is
    // therefore index 32, and the 25 bytes run to index 56, the end of the 57-byte request.
    const char* bytes34to58;
  };
  // Routes: clock 1 (route 0) 63, clock 2 (route 2) 62, trigger A (4) 61,
  // start (8) 61, trigger B (6) 61, polarities 1, in-timer select (10) 32,
  // routes 11, 12, 15 set.
  const tCase cases[] = {
      {"AI translators (object 2)", 2, "00 00 01 28 01 01 1D 01 00 01 01 01 28 01 28 01 01 28 01 02 00 01 00 01 01"},
      {"DI translators (object 3): every value kept", 3,
       "00 00 01 3B 01 01 3C 01 00 01 01 01 3C 01 3C 01 01 3C 01 02 00 01 00 01 01"},
      {"generic table (object 0)", 0, "00 00 01 28 01 01 1D 01 00 01 01 01 28 01 28 01 01 28 01 02 00 01 00 01 01"},
      {"generic table (object 1)", 1, "00 00 01 28 01 01 1D 01 00 01 01 01 28 01 28 01 01 28 01 02 00 01 00 01 01"},
  };
  for (const tCase& k : cases) {
    SCOPED_TRACE(k.what);
    build(k.objectId);
    tInputTimingSettingsData s;
    s.divideEnable = 0;
    s.auxiliaryEnable = 0;
    // Wider than 16 bits on purpose: the two-byte field checked below must carry 23 45, without
    // the leading 1.
    s.divideCount = 0x12345;
    // The six counts get the values 1 to 6 in the order they are sent, so two swapped fields would
    // show up in the comparison of bytes 6 to 31.
    s.clockBFirstCount = 1;
    s.clockBReloadCount = 2;
    s.clockAFirstCount = 3;
    s.clockAReloadCount = 4;
    s.sampleCount = 5;
    s.secondCount = 6;
    // Count mode 2 with a second count of 6 gives mode select 1, which appears near the end of the
    // expected bytes as 00 01 00 for selects 2, 1 and 0.
    s.countMode = 2;
    s.repeatEnable = 1;
    s.endMode = 2;
    s.timerBit24Enable = 1;
    c().setSettings(s);
    uint32_t select = k.objectId == 3 ? 60 : 63;  // the DI tables end lower
    stack->setRoute(0, select);
    stack->setRoute(1, 1);
    // Clock 2 precedes clock 1 in the request. On object 3 its 59 goes out as 3B and clock 1's 60
    // follows as 3C. On the other ids 62 becomes 28 and 63 becomes 1D, while 61 also becomes 28.
    stack->setRoute(2, k.objectId == 3 ? 59 : 62);
    stack->setRoute(3, 1);
    stack->setRoute(4, k.objectId == 3 ? 60 : 61);
    stack->setRoute(5, 1);
    stack->setRoute(6, k.objectId == 3 ? 60 : 61);
    stack->setRoute(7, 1);
    stack->setRoute(8, k.objectId == 3 ? 60 : 61);
    stack->setRoute(9, 1);
    stack->setRoute(10, 32);
    stack->setRoute(11, 1);
    stack->setRoute(12, 1);
    stack->setRoute(15, 1);
    tStatus2 local;
    c().commit(local);
    ASSERT_EQ(local.getCode(), 0);
    tBytes m = lastCommit();
    ASSERT_EQ(m.size(), 57u) << "59 bytes less the transport's two";
    // The id is appended as one digit after a literal 0, which works for the single-digit object
    // ids used here.
    EXPECT_EQ(hexOf(m, 0, 6), "01 09 05 50 00 0" + std::to_string(k.objectId));
    EXPECT_EQ(hexOf(m, 6, 26), "00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00 06 23 45")
        << "the counts and the low 16 bits of the divide count";
    EXPECT_EQ(hexOf(m, 32), k.bytes34to58);
    EXPECT_EQ(rig->methods(1361), (tLog{"8@" + std::to_string(k.objectId)})) << "then the FIFO's request";
  }
}

TEST_F(BraidInputTiming, AnObjectIdWithoutTranslatorsIsRefusedAtLine47) {
  // Binding object 5 succeeds, as build checks. The missing translators are noticed only when
  // commit has to encode the request.
  build(5);
  c().commit(status);
  EXPECT_EQ(status.getCode(), -50150);
  EXPECT_EQ(whereOf(status), "tBraidQTM3InputTimingControllerPrimitive:47");
  EXPECT_EQ(rig->methods(1360), (tLog{"15@5"})) << "no method 9; the failed commit uncommits";
  EXPECT_EQ(rig->methods(1361), tLog{});
}

TEST_F(BraidInputTiming, TheCountModeAndModeSelectBytes) {
  struct tCase {
    const char* what;
    int32_t countMode;
    uint32_t secondCount;
    const char* bytes50to56;  // finite flag ... mode selects 2, 1, 0
    uint32_t modeSelect;
  };
  // Count mode 2 sets the finite flag, and the second count then picks mode select 1 if it is
  // nonzero, else 0. The other count modes tried give mode select 2 and ignore the second count,
  // as the continuous case with 5 shows. Exactly one of the last three bytes is 1.
  const tCase cases[] = {
      {"finite without a second count", 2, 0, "01 00 00 00 00 00 01", 0},
      {"finite with a second count", 2, 5, "01 00 00 00 00 01 00", 1},
      {"continuous", 0, 5, "00 00 00 00 01 00 00", 2},
      {"count mode 1", 1, 0, "00 00 00 00 01 00 00", 2},
  };
  for (const tCase& k : cases) {
    SCOPED_TRACE(k.what);
    tInputTimingSettingsData s;
    s.countMode = k.countMode;
    s.secondCount = k.secondCount;
    c().setSettings(s);
    tStatus2 local;
    c().commit(local);
    ASSERT_EQ(local.getCode(), 0);
    tBytes m = lastCommit();
    ASSERT_EQ(m.size(), 57u);
    EXPECT_EQ(hexOf(m, 48, 7), k.bytes50to56);
    EXPECT_EQ(c().modeSelect(), k.modeSelect);
    // The cases share one controller, so each commit is taken back before the next one.
    c().uncommit(local);
  }
}

TEST_F(BraidInputTiming, MirroringCopiesTheClockRoutesAndClearsTheSecondClockFlag) {
  tInputTimingSettingsData s;
  s.mirrorClockRoute = 1;
  s.separateClockB = 1;
  c().setSettings(s);
  // Clock 1 gets 5 with polarity 1 and clock 2 gets 7 with polarity 0, so a copy in the wrong
  // direction, or of the select without its polarity, would be seen in the bytes.
  stack->setRoute(0, 5);
  stack->setRoute(1, 1);
  stack->setRoute(2, 7);
  stack->setRoute(3, 0);
  stack->setRoute(12, 1);
  c().commit(status);
  ASSERT_EQ(status.getCode(), 0);
  tBytes m = lastCommit();
  EXPECT_EQ(hexOf(m, 35, 5), "05 01 00 05 01") << "routes 2 and 3 := routes 0 and 1, route 12 := 0";
  EXPECT_EQ(m[56], 0) << "second-clock flag";
  // Mirroring is written back to the controller's own route block, not just to the outgoing bytes.
  // The values set for routes 2, 3 and 12 are lost after such a commit.
  uint32_t* routes = c().getRouteBlock();
  EXPECT_EQ(routes[tController::entryOfRoute(2)], 5u);
  EXPECT_EQ(routes[tController::entryOfRoute(3)], 1u);
  EXPECT_EQ(routes[tController::entryOfRoute(12)], 0u);

  // Without the mirror, different clock routes and a separate clock B.
  c().uncommit(status);
  s.mirrorClockRoute = 0;
  c().setSettings(s);
  // Has to be set again, because the mirrored commit replaced the 7 with 5. Now clock 1 is 5,
  // clock 2 is 7 and clock B is separate, so the flag is 1; route 12 is still 0 and does not hold
  // it back.
  stack->setRoute(2, 7);
  c().commit(status);
  EXPECT_EQ(lastCommit()[56], 1);
  c().uncommit(status);
  // The clock routes still differ here, so this setting alone turns the flag to 0.
  s.separateClockB = 0;
  c().setSettings(s);
  c().commit(status);
  EXPECT_EQ(lastCommit()[56], 0) << "no separate clock B";
}

TEST_F(BraidInputTiming, AnEncodingErrorSendsNeitherRequestAndUncommits) {
  struct tCase {
    const char* what;
    // Each case spoils either the settings or the route block. The lambdas capture nothing, which
    // is what lets them convert to a plain function pointer.
    void (*arrange)(tInputTimingSettingsData&, tStack&);
    const char* where;
  };
  // Values are judged before translation: 29 is refused as an AI clock select, although 29 (1D) is
  // the byte that select 63 is translated to. Since encoding is finished before sending, a single
  // bad value keeps both requests from going out.
  const tCase cases[] = {
      {"divideEnable 2", [](auto& s, auto&) { s.divideEnable = 2; }, "inputenumtranslators:32"},
      {"auxiliaryEnable 3", [](auto& s, auto&) { s.auxiliaryEnable = 3; }, "inputenumtranslators:50"},
      {"timerBit24Enable 2", [](auto& s, auto&) { s.timerBit24Enable = 2; }, "inputenumtranslators:532"},
      {"end mode 3", [](auto& s, auto&) { s.endMode = 3; }, "inputenumtranslators:1263"},
      {"route 15 = 2", [](auto&, auto& k) { k.setRoute(15, 2); }, "inputenumtranslators:68"},
      {"AI clock select 29", [](auto&, auto& k) { k.setRoute(0, 29); }, "inputenumtranslators:363"},
      {"the first refusal is reported: end mode before divideEnable",
       [](auto& s, auto&) {
         // Both fields are bad. Commit encodes the end mode first, and a status keeps its first
         // error, so the divideEnable refusal does not appear.
         s.divideEnable = 2;
         s.endMode = 7;
       },
       "inputenumtranslators:1263"},
  };
  for (const tCase& k : cases) {
    SCOPED_TRACE(k.what);
    // A route spoiled by one case would stay in the route block, so each case starts from a new
    // controller.
    build(2);
    tInputTimingSettingsData s;
    k.arrange(s, *stack);
    c().setSettings(s);
    tStatus2 local;
    c().commit(local);
    EXPECT_EQ(local.getCode(), -50150);
    EXPECT_EQ(whereOf(local), k.where);
    EXPECT_EQ(rig->methods(1360), (tLog{"15@2"})) << "only uncommit";
    EXPECT_EQ(rig->methods(1361), tLog{}) << "the FIFO request is not sent either";
  }
}

TEST_F(BraidInputTiming, WithoutATransferIdCommitReportsThePoolsCodeAndSendsNothing) {
  // With no id free, even the method 15 that a failed commit otherwise sends cannot go out, and
  // the pool's code stays as the reported error.
  rig->hogTransferIds();
  c().commit(status);
  EXPECT_EQ(status.getCode(), -88710);
  EXPECT_EQ(rig->requestCount(), 0u) << "method 9 skipped, so the FIFO is not programmed either";
  // The same controller commits normally once ids are free, so the failed attempt leaves no state
  // that blocks a retry.
  rig->giveBack();
  tStatus2 again;
  c().commit(again);
  EXPECT_EQ(again.getCode(), 0);
  EXPECT_EQ(rig->methods(1360), (tLog{"9@2"}));
}

TEST_F(BraidInputTiming, ADeviceErrorAtTheFIFOUndoesTheCommit) {
  // Method 9 has been accepted by the time the FIFO's class 1361 request fails, so the controller
  // has something to undo. The caller still gets the FIFO's code after the undoing method 15 has
  // run.
  rig->board.script(nSim::tSimScript::boardStatus(1361, -201464).onMethod(8));
  c().commit(status);
  EXPECT_EQ(status.getCode(), -201464);
  EXPECT_EQ(rig->methods(1360), (tLog{"9@2", "15@2"}));
}

// --- Arm and disarm ---------------------------------------------------------------

TEST_F(BraidInputTiming, ArmRegistersExactlyWhatTheObserversAskForAndDisarmRemovesIt) {
  // Log entries read class/object/event, with + for a subscription added and - for one removed.
  // The word flag marks those made with the flag set, which is the case for the common
  // subscriptions on bus kind 9.
  struct tCase {
    const char* what;
    bool s12Observer, s12Counter, b13Observer, b13Counter, s9Observer;
    uint32_t busKind;
    int32_t countMode;
    uint32_t secondCount;
    tLog added;
    tLog removed;
    // The two bytes after method 11's header: the first is 1 if source 12 has an observer or a
    // counter, the second likewise for block source 13.
    const char* method11;
  };
  // Events 6 and 7 and the change-detection object's event 3 are in every row. Source 12 adds
  // event 1 and block source 13 adds event 2; either one brings event 8, added once even with
  // both. Source 9 adds event 5. Event 9 needs both bus kind 9 and mode select 1. Removal has its
  // own fixed order and is not the reverse of adding.
  const tCase cases[] = {
      {"no observers", false, false, false, false, false, 4, 0, 0,
       {"+1360/2/6", "+1360/2/7", "+1329/2/3"},
       {"-1329/2/3", "-1360/2/6", "-1360/2/7"},
       "00 00"},
      {"a source-9 observer", false, false, false, false, true, 4, 0, 0,
       {"+1360/2/5", "+1360/2/6", "+1360/2/7", "+1329/2/3"},
       {"-1360/2/5", "-1329/2/3", "-1360/2/6", "-1360/2/7"},
       "00 00"},
      {"a source-12 counter", false, true, false, false, false, 4, 0, 0,
       {"+1360/2/1", "+1360/2/8", "+1360/2/6", "+1360/2/7", "+1329/2/3"},
       {"-1360/2/8", "-1360/2/1", "-1329/2/3", "-1360/2/6", "-1360/2/7"},
       "01 00"},
      {"a block-source-13 observer", false, false, true, false, false, 4, 0, 0,
       {"+1360/2/2", "+1360/2/8", "+1360/2/6", "+1360/2/7", "+1329/2/3"},
       {"-1360/2/8", "-1360/2/2", "-1329/2/3", "-1360/2/6", "-1360/2/7"},
       "00 01"},
      {"everything", true, true, true, true, true, 4, 0, 0,
       {"+1360/2/1", "+1360/2/2", "+1360/2/8", "+1360/2/5", "+1360/2/6", "+1360/2/7", "+1329/2/3"},
       {"-1360/2/5", "-1360/2/8", "-1360/2/1", "-1360/2/2", "-1329/2/3", "-1360/2/6", "-1360/2/7"},
       "01 01"},
      {"bus kind 9 in mode select 1: event 9 too, flags set", false, false, false, false, false, 9, 2, 5,
       {"+1360/2/9", "+1360/2/6 flag", "+1360/2/7 flag", "+1329/2/3 flag"},
       {"-1360/2/9", "-1329/2/3 flag", "-1360/2/6 flag", "-1360/2/7 flag"},
       "00 00"},
      {"bus kind 9 in mode select 0: no event 9", false, false, false, false, false, 9, 2, 0,
       {"+1360/2/6 flag", "+1360/2/7 flag", "+1329/2/3 flag"},
       {"-1329/2/3 flag", "-1360/2/6 flag", "-1360/2/7 flag"},
       "00 00"},
      {"bus kind 4 in mode select 1: no event 9", false, false, false, false, false, 4, 2, 5,
       {"+1360/2/6", "+1360/2/7", "+1329/2/3"},
       {"-1329/2/3", "-1360/2/6", "-1360/2/7"},
       "00 00"},
  };
  for (const tCase& k : cases) {
    SCOPED_TRACE(k.what);
    build(2, k.busKind);
    tLog calls;
    tSinkLog sink(calls, "sink");
    tCounterLog counter(calls, "counter");
    // Observers must be in place before arm, because arm decides from them what to subscribe.
    if (k.s12Observer) c().setSource12Observer(&sink);
    if (k.s12Counter) c().setSource12Counter(&counter, 7);
    if (k.b13Observer) c().setBlockSource13Observer(&sink);
    if (k.b13Counter) c().setBlockSource13Counter(&counter);
    if (k.s9Observer) c().setSource9Observer(&sink);
    tInputTimingSettingsData s;
    s.countMode = k.countMode;
    s.secondCount = k.secondCount;
    c().setSettings(s);
    tStatus2 local;
    c().commit(local);
    rig->events->log.clear();
    c().arm(local);
    ASSERT_EQ(local.getCode(), 0);
    EXPECT_EQ(rig->events->log, k.added);
    auto requests = rig->requests(1360);
    // Arm's methods 10 and 11 are the last two requests, after commit's method 9. The size check
    // protects the index below.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(hexOf(requests[requests.size() - 2]), "01 0A 05 50 00 02");
    EXPECT_EQ(hexOf(requests.back()), std::string("01 0B 05 50 00 02 ") + k.method11);
    rig->events->log.clear();
    // What the observers look like now does not change what is removed.
    c().clearSource12Observer();
    c().clearSource9Observer();
    c().disarm(local);
    EXPECT_EQ(local.getCode(), 0);
    EXPECT_EQ(rig->events->log, k.removed);
    // Disarm works from the set arm recorded and empties it, so a source-9 observer that has been
    // cleared in the meantime still has its event 5 removed.
    EXPECT_EQ(c().registeredSubscriptions(), 0u);
  }
}

TEST_F(BraidInputTiming, ArmClearsTheErrorFlagsAndFollowsThePLLAsTheSettingsSay) {
  tInputTimingSettingsData s;
  s.followPLL = 1;
  c().setSettings(s);
  c().commit(status);
  c().arm(status);
  ASSERT_EQ(status.getCode(), 0);
  // Raises the source-14 flag while armed. The second arm below has to clear it, or checkStatus
  // would report an error from the previous run.
  rig->device.fireSource14Error(2);
  rig->device.fireEvent9(2, 0x0000000500000007ull);
  EXPECT_EQ(c().event9Value(), 0u) << "event 9 is not subscribed on bus kind 4";
  c().disarm(status);
  // Arming again needs no new commit: disarm undoes arm alone.
  c().arm(status);
  tStatus2 check;
  c().checkStatus(check);
  EXPECT_EQ(check.getCode(), 0) << "arm cleared the source-14 error flag";
  EXPECT_TRUE(rig->pll.isActive(c().pllAdapter()));
  c().disarm(status);
  EXPECT_FALSE(rig->pll.isActive(c().pllAdapter()));
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(BraidInputTiming, AFailingArmDisarmsWhatItHadDone) {
  c().commit(status);
  // Arm subscribes first and then sends methods 10 and 11. Failing the last of them leaves the
  // most to undo: disarm must send method 14 and remove all three subscriptions, and must keep the
  // -50150.
  rig->board.script(nSim::tSimScript::boardStatus(1360, -50150).onMethod(11));
  c().arm(status);
  EXPECT_EQ(status.getCode(), -50150);
  EXPECT_EQ(rig->methods(1360), (tLog{"9@2", "10@2", "11@2", "14@2"}));
  EXPECT_EQ(rig->events->log, (tLog{"+1360/2/6", "+1360/2/7", "+1329/2/3", "-1329/2/3", "-1360/2/6", "-1360/2/7"}));
  EXPECT_EQ(c().registeredSubscriptions(), 0u);

  // A subscription the dispatcher refuses.
  build(2);
  rig->events->failAddWith = -50352;
  // A new status is needed, since the fixture's still holds the error from the first half and
  // would turn commit and arm into no-ops.
  tStatus2 refused;
  c().commit(refused);
  c().arm(refused);
  EXPECT_EQ(refused.getCode(), -50352);
  EXPECT_EQ(rig->methods(1360), (tLog{"9@2", "14@2"})) << "arm sent nothing; its disarm still ran";
}

TEST_F(BraidInputTiming, DisarmGoesOnAfterAFailingStep) {
  tLog calls;
  tSinkLog sink(calls, "sink");
  c().setSource12Observer(&sink);
  c().commit(status);
  c().arm(status);
  ASSERT_EQ(status.getCode(), 0);
  rig->events->log.clear();
  // Method 14 comes before the removals in disarm, so an early return on its error would leave the
  // subscriptions in place.
  rig->board.script(nSim::tSimScript::boardStatus(1360, -200992).onMethod(14));
  c().disarm(status);
  EXPECT_EQ(status.getCode(), -200992) << "the device's error is the caller's";
  EXPECT_EQ(rig->events->log, (tLog{"-1360/2/8", "-1360/2/1", "-1329/2/3", "-1360/2/6", "-1360/2/7"}))
      << "every subscription removed all the same";
  rig->device.fireSampleClock(2);
  EXPECT_TRUE(calls.empty()) << "nothing arrives after disarm";

  // Without a transfer id for method 14, the rest still runs.
  status.clear();
  c().arm(status);
  rig->events->log.clear();
  // The ids are taken only after arm, which needs them for its own two requests.
  rig->hogTransferIds();
  c().disarm(status);
  EXPECT_EQ(status.getCode(), -88710);
  EXPECT_EQ(rig->events->log.size(), 5u);
}

// The subscriptions are the controller's own, built once: taking them away
// needs no memory, so a disarm with none to be had still removes every one
// and no event arrives after it.
TEST_F(BraidInputTiming, ADisarmWithNoMemoryLeftStillRemovesEverySubscription) {
  tLog calls;
  tSinkLog sink(calls, "sink");
  c().setSource12Observer(&sink);
  c().commit(status);
  c().arm(status);
  // Clearing keeps the vector's room for the five entries that arm wrote, which is enough for the
  // five removals logged while allocations fail.
  rig->events->log.clear();
  nPlatformHarness::tAllocationFaults::failFrom(1);
  c().disarm(status);
  // Allocation is restored before the checks, because building the expected logs needs memory.
  nPlatformHarness::tAllocationFaults::disarm();
  EXPECT_EQ(status.getCode(), -50352) << "the disarm request itself could not be made";
  EXPECT_EQ(rig->events->log, (tLog{"-1360/2/8", "-1360/2/1", "-1329/2/3", "-1360/2/6", "-1360/2/7"}));
  EXPECT_EQ(c().registeredSubscriptions(), 0u);
  rig->device.fireSampleClock(2);
  EXPECT_TRUE(calls.empty()) << "nothing arrives after disarm";
}

// --- Events --------------------------------------------------------------------------

TEST_F(BraidInputTiming, DeviceEventsReachTheirObservers) {
  tLog calls;
  tSinkLog s12(calls, "s12"), b13(calls, "b13"), s9(calls, "s9"), s14(calls, "s14"), b8(calls, "b8");
  tCounterLog c12(calls, "c12"), c13(calls, "c13");
  nTestFakes::tRecordingHardwareObserver hardware;
  c().setSource12Observer(&s12);
  // The argument 7 is handed back with each count. The block-source-13 counter is set without one
  // and receives 0.
  c().setSource12Counter(&c12, 7);
  c().setBlockSource13Observer(&b13);
  c().setBlockSource13Counter(&c13);
  c().setSource9Observer(&s9);
  stack->notifier.attachObserver(&hardware, status);
  // The notifier put its sinks in the source-14 and block-source-8 slots;
  // this test watches the slots themselves.
  c().setSource14Observer(&s14);
  c().setBlockSource8Observer(&b8);
  c().commit(status);
  c().arm(status);
  c().start(status);
  ASSERT_EQ(status.getCode(), 0);

  struct tCase {
    const char* what;
    void (*fire)(nSim::tSimInputTimingDevice&);
    tLog calls;
    std::vector<int32_t> codes;
  };
  // The rows run in order on one controller, so the second depends on the first: a counter
  // receives the number of events before this one, 0 and then 1. Sources 12, 13 and 9 ask the
  // observer's interrupt first and then its event; source 14 and block source 8 go directly to
  // event. The two rows with codes reach the hardware observer through the notifier instead.
  const tCase cases[] = {
      {"event 1: source 12 with its counter and argument", [](auto& d) { d.fireSampleClock(2); },
       {"s12.interrupt", "s12.event", "c12.count 0 arg 7"}, {}},
      {"event 1 again counts on", [](auto& d) { d.fireSampleClock(2); },
       {"s12.interrupt", "s12.event", "c12.count 1 arg 7"}, {}},
      {"event 2: block source 13", [](auto& d) { d.fireBlockSource13(2); },
       {"b13.interrupt", "b13.event", "c13.count 0 arg 0"}, {}},
      {"event 5: source 9", [](auto& d) { d.fireTrigger(2); }, {"s9.interrupt", "s9.event"}, {}},
      {"event 6: source 14", [](auto& d) { d.fireSource14Error(2); }, {"s14.event"}, {}},
      {"event 7: block source 8", [](auto& d) { d.fireBlockSource8Error(2); }, {"b8.event"}, {}},
      {"event 3 of the change-detection object", [](auto& d) { d.fireChangeDetectionError(2); }, {}, {-200992}},
      {"event 8", [](auto& d) { d.fireDeviceError(2); }, {}, {-200992}},
      {"another object's event", [](auto& d) { d.fireSampleClock(3); }, {}, {}},
  };
  for (const tCase& k : cases) {
    SCOPED_TRACE(k.what);
    calls.clear();
    hardware.clear();
    k.fire(rig->device);
    EXPECT_EQ(calls, k.calls);
    EXPECT_EQ(hardware.events(), k.codes);
    EXPECT_TRUE(hardware.errors().empty());
    EXPECT_EQ(hardware.segments(), 0u);
  }
  EXPECT_EQ(c().hasSource9Fired(), 1u);
  // The event fired for object 3 is not counted, as the subscriptions are for object 2 alone.
  EXPECT_EQ(c().source12Events(), 2u);
  EXPECT_EQ(c().blockSource13Events(), 1u);
  tStatus2 again;
  // A second start without a stop between is out of sequence for the simulated board, so its order
  // check is switched off for it.
  rig->device.enforceOrder(false);
  c().start(again);
  EXPECT_EQ(c().source12Events(), 0u) << "start clears the counters";
  c().stop(again);
  c().disarm(again);
  // The hardware observer is a local of this test and dies before the fixture's stack, so the
  // notifier must let go of it here.
  stack->notifier.detachObserver(again);
  EXPECT_EQ(again.getCode(), 0);
}

TEST_F(BraidInputTiming, EventNineCarriesASixtyFourBitValueOnBusKindNine) {
  build(2, 9);
  tInputTimingSettingsData s;
  s.countMode = 2;
  // A nonzero second count in count mode 2 gives mode select 1, without which arm would not
  // subscribe event 9.
  s.secondCount = 5;
  c().setSettings(s);
  c().commit(status);
  c().arm(status);
  ASSERT_EQ(status.getCode(), 0);
  rig->device.fireEvent9(2, 0x0000000500000007ull);
  EXPECT_EQ(c().event9Value(), 0x0000000500000007ull);
  // Four bytes cannot hold the 64-bit value. The handler leaves the stored value alone instead of
  // taking the 1 as a low word.
  rig->device.fireTimingEvent(2, 9, {0, 0, 0, 1});
  EXPECT_EQ(c().event9Value(), 0x0000000500000007ull) << "a payload too short is dropped";
  c().disarm(status);
  c().arm(status);
  EXPECT_EQ(c().event9Value(), 0u) << "arm clears it";
  c().disarm(status);
}

TEST_F(BraidInputTiming, ASourceNineEventWithoutObserverStillMarksTheTrigger) {
  tStatus2 fresh;
  // The handler is called directly, without arm or a board. Event 5 needs no payload, so null and
  // a length of 0 will do.
  EXPECT_EQ(c().onDeviceEvent(1360, 2, 5, 0, nullptr, nullptr, fresh), 1u);
  EXPECT_EQ(c().hasSource9Fired(), 1u);
  tLog calls;
  // This sink answers interrupt with 1, so its event must not be called.
  tSinkLog quiet(calls, "s9", 1);
  c().setSource9Observer(&quiet);
  c().onDeviceEvent(1360, 2, 5, 0, nullptr, nullptr, fresh);
  EXPECT_EQ(calls, (tLog{"s9.interrupt"})) << "an answer other than 2 ends it";
  tStatus2 held;
  fail(held);
  calls.clear();
  c().onDeviceEvent(1360, 2, 5, 0, nullptr, nullptr, held);
  EXPECT_TRUE(calls.empty()) << "nothing on a failed status";
  c().onDeviceEvent(1360, 2, 4, 0, nullptr, nullptr, fresh);
  c().onDeviceEvent(1360, 2, 10, 0, nullptr, nullptr, fresh);
  EXPECT_TRUE(calls.empty()) << "events 4 and 10 do nothing";
}

// --- checkStatus, stop and the rest ----------------------------------------------

TEST_F(BraidInputTiming, CheckStatusReportsAnOverflowFirstThenSource14ThenBlockSource8) {
  struct tCase {
    const char* what;
    uint16_t objectId;
    bool overflow, s14, b8;
    int32_t code;
    std::string where;
  };
  // Each flag has its own line in checkStatus, and the first one set wins. The code depends on the
  // object: AI has one for both sources, DI only for source 14, and where there is none the
  // general -50150 is used.
  const tCase cases[] = {
      {"nothing", 2, false, false, false, 0, ""},
      {"AI source 14", 2, false, true, false, -200019, "tBraidQTM3InputTimingControllerPrimitive:658"},
      {"AI block source 8", 2, false, false, true, -201319, "tBraidQTM3InputTimingControllerPrimitive:662"},
      {"an overflowed FIFO first", 2, true, true, true, -200361, "tBraidQTM3InputTimingControllerPrimitive:654"},
      {"source 14 before block source 8", 2, false, true, true, -200019,
       "tBraidQTM3InputTimingControllerPrimitive:658"},
      {"DI source 14", 3, false, true, false, -200715, "tBraidQTM3InputTimingControllerPrimitive:658"},
      {"DI block source 8: no code of its own", 3, false, false, true, -50150,
       "tBraidQTM3InputTimingControllerPrimitive:662"},
      {"generic source 14", 0, false, true, false, -50150, "tBraidQTM3InputTimingControllerPrimitive:658"},
  };
  for (const tCase& k : cases) {
    SCOPED_TRACE(k.what);
    build(k.objectId);
    c().commit(status);
    c().arm(status);
    // No hardware observer is attached in this test, so the FIFO is given the notifier's sink by
    // hand.
    stack->fifo.setObserver(&stack->notifier.fifoSink());
    if (k.overflow) rig->device.fireFIFOOverflow(k.objectId);
    if (k.s14) rig->device.fireSource14Error(k.objectId);
    if (k.b8) rig->device.fireBlockSource8Error(k.objectId);
    tStatus2 check;
    c().checkStatus(check);
    EXPECT_EQ(check.getCode(), k.code);
    EXPECT_EQ(whereOf(check), k.where);
    // The flags are still set here, yet a status that already holds an error keeps its own code
    // and place.
    tStatus2 held;
    fail(held);
    c().checkStatus(held);
    EXPECT_EQ(whereOf(held), "earlier:1");
    c().disarm(status);
    // The next build destroys the notifier before the FIFO, so the FIFO must drop its pointer to
    // the notifier's sink first.
    stack->fifo.clearObserver();
  }
  // The last case left object 0 behind; the AI codes need object 2 again.
  build(2);
  EXPECT_EQ(c().errorForStatusBit11(), -200019);
  EXPECT_EQ(c().errorForStatusBit15(), -201319);
}

TEST_F(BraidInputTiming, StopWarnsOfAnUnfinishedFiniteAcquisition) {
  struct tCase {
    const char* what;
    int32_t countMode;
    uint8_t first, second;
    int32_t held;  // what the status holds before stop
    int32_t code;
  };
  // The warning needs count mode 2 and a nonzero first value in the device's stop reply. The
  // second value does not matter: 0 and 9 count as done.
  const tCase cases[] = {
      {"finite, device not done", 2, 1, 0, 0, 200010},
      {"finite, done", 2, 0, 9, 0, 0},
      {"continuous, device not done", 0, 1, 0, 0, 0},
      {"a warning already held stays", 2, 1, 0, 1000, 1000},
  };
  for (const tCase& k : cases) {
    SCOPED_TRACE(k.what);
    build(2);
    tInputTimingSettingsData s;
    s.countMode = k.countMode;
    c().setSettings(s);
    tStatus2 local;
    c().commit(local);
    c().arm(local);
    c().start(local);
    rig->device.setStopReply(2, k.first, k.second);
    // Set after start, so only stop sees it. A positive code is a warning: stop still sends its
    // request, but does not put 200010 over the 1000.
    if (k.held != 0) local.setCode(k.held, "vqtesslk", "earlier", 1);
    EXPECT_EQ(c().stop(local), 0u);
    EXPECT_EQ(local.getCode(), k.code);
    if (k.code == 200010) {
      EXPECT_EQ(whereOf(local), "tBraidQTM3InputTimingControllerPrimitive:513");
    }
    EXPECT_EQ(rig->device.timing(2).stops, 1u);
  }
}

TEST_F(BraidInputTiming, ARunSendsEachStepOnceInOrder) {
  c().commit(status);
  c().arm(status);
  c().start(status);
  EXPECT_EQ(c().setClockAReloadCount(10, status), 0u);
  c().stop(status);
  c().disarm(status);
  c().uncommit(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig->methods(1360), (tLog{"9@2", "10@2", "11@2", "12@2", "16@2", "13@2", "14@2", "15@2"}));
  EXPECT_EQ(rig->device.timing(2).clockAReloads, (std::vector<uint32_t>{10})) << "the count as given";
  auto requests = rig->requests(1360);
  // Index 4 is the fifth request, method 16 (0x10). The count 10 follows the header as four bytes,
  // high byte first, and is not reduced by one on the way.
  EXPECT_EQ(hexOf(requests[4]), "01 10 05 50 00 02 00 00 00 0A");
  EXPECT_EQ(rig->board.exchanges().back().note, "class 1360 object 2 method 15") << "the board took every step";
}

// These calls fail in the controller itself, with -50256 and a neutral return value such as 0 or
// false. The request count at the end covers the whole table, so none of them reaches the board.
TEST_F(BraidInputTiming, OperationsWithoutARemoteCounterpartAreRefusedAtTheirLines) {
  struct tCase {
    const char* what;
    void (*run)(tController&, tStatus2&);
    uint32_t line;
  };
  const tCase cases[] = {
      {"waitForTrigger",
       [](tController& k, tStatus2& s) {
         uint64_t p = 0;
         EXPECT_FALSE(k.waitForTrigger(10, p, s));
       },
       756},
      {"getPosition", [](tController& k, tStatus2& s) { EXPECT_EQ(k.getPosition(s), 0u); }, 734},
      {"startTimeout", [](tController& k, tStatus2& s) { k.startTimeout(5, 2, s); }, 910},
      {"isTimeoutRunning", [](tController& k, tStatus2& s) { EXPECT_FALSE(k.isTimeoutRunning(s)); }, 918},
      {"setRegister04Bit10", [](tController& k, tStatus2& s) { k.setRegister04Bit10(1, s); }, 671},
      {"setRegister34Fields", [](tController& k, tStatus2& s) { k.setRegister34Fields(1, 2, 3, 0, s); }, 684},
  };
  for (const tCase& k : cases) {
    SCOPED_TRACE(k.what);
    tStatus2 local;
    k.run(c(), local);
    EXPECT_EQ(local.getCode(), -50256);
    EXPECT_EQ(whereOf(local), "tBraidQTM3InputTimingControllerPrimitive:" + std::to_string(k.line));
  }
  tStatus2 local;
  // Unlike the calls above, abort is accepted without an error, though it sends nothing either.
  c().abort(local);
  EXPECT_EQ(local.getCode(), 0);
  EXPECT_EQ(rig->requestCount(), 0u);
}

TEST_F(BraidInputTiming, NothingIsSentOnAStatusThatAlreadyHoldsAnError) {
  fail(status);
  c().bindDevice(&rig->product, status);
  c().commit(status);
  c().arm(status);
  c().start(status);
  c().stop(status);
  c().disarm(status);
  c().uncommit(status);
  c().setClockAReloadCount(3, status);
  c().checkStatus(status);
  // Even the null check gives way to the earlier error; on a clear status this call would set
  // -50004.
  c().attachEventNotifier(nullptr, status);
  EXPECT_EQ(rig->requestCount(), 0u);
  EXPECT_TRUE(rig->events->log.empty());
  EXPECT_EQ(whereOf(status), "earlier:1");
}

TEST_F(BraidInputTiming, ANullNotifierIsMissingAtLine188) {
  c().attachEventNotifier(nullptr, status);
  EXPECT_EQ(status.getCode(), -50004);
  EXPECT_EQ(whereOf(status), "tBraidQTM3InputTimingControllerPrimitive:188");
}

TEST_F(BraidInputTiming, IsFiniteWithoutRepeatAndTheCasts) {
  tInputTimingSettingsData s;
  s.countMode = 2;
  c().setSettings(s);
  EXPECT_TRUE(c().isFiniteWithoutRepeat());
  s.repeatEnable = 1;
  c().setSettings(s);
  EXPECT_FALSE(c().isFiniteWithoutRepeat());
  EXPECT_EQ(c().getFIFO(), &stack->fifo);
  EXPECT_EQ(c().getEventNotifier(), &stack->notifier);
  // Starts from the tObject of one interface and asks for the others, so the cast has to cross
  // between base classes. Comparing the route blocks shows that it arrives at the same controller.
  tObject* object = static_cast<nVQTESSP100::iInputTimingControllerPrimitive*>(&c());
  EXPECT_EQ(objectCast<nVQTESSP100::iInputRouteTarget>(object)->getRouteBlock(), c().getRouteBlock());
  EXPECT_NE(objectCast<nVQTESSP100::iInputTimerLineConfig>(object), nullptr);
  EXPECT_EQ(objectCast<tController>(object), &c());
}

TEST(BraidInputTimingRegistry, TheControllerIsRegisteredAndItsDefaultInstanceRefusesRemoteSteps) {
  const tInitializerEntry* entry = nullptr;
  // Entries may have no name, and a std::string must not be built from null, so the pointer is
  // tested first.
  for (const tInitializerEntry& e : staticInitializerTable())
    if (e.name != nullptr && std::string(e.name) == "nVQTESSP100::tBraidQTM3InputTimingControllerPrimitive") entry = &e;
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->isAbstract);
  EXPECT_EQ(entry->token, classTokenOf<tController>());
  int32_t code = 0;
  tObject* object = entry->create(code);
  ASSERT_NE(object, nullptr);
  auto* controller = objectCast<tController>(object);
  ASSERT_NE(controller, nullptr);
  tStatus2 status;
  controller->commit(status);
  EXPECT_EQ(status.getCode(), -50004) << "no reserver, no device";
  // The instance came from the entry's create, so it goes back through the entry's release and not
  // through delete.
  entry->release(object, code);
  EXPECT_EQ(code, 0);
}

// --- Construction under failing allocations -------------------------------------

TEST(BraidInputTimingBuild, EveryFailedAllocationLeavesNothingBehind) {
  // The rig is built once, outside the sweep, so its own allocations do not fail and anything a
  // run leaves in it is still there to be seen afterwards.
  tRig rig;
  uint64_t runs = nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tStatus2 status;
    {
      tStack stack(rig, 2, status);
      if (status.getCode() == 0) {
        stack.controller.commit(status);
        stack.controller.arm(status);
        stack.controller.disarm(status);
      }
      // A run ends either clean or with an error; a failed allocation must not show up as a
      // positive code, a mere warning.
      EXPECT_LE(status.getCode(), 0);
    }
    EXPECT_EQ(rig.pll.observerCount(), 0u) << "the adapter left the PLL";
    status.clear();
  });
  // Guards against a sweep that ends at once and proves nothing.
  EXPECT_GT(runs, 10u);
  // Checked after the whole sweep: one transfer id lost in a single run would leave fewer than 4
  // free.
  EXPECT_EQ(rig.pool->freeCount(), 4u);
}

}  // namespace
