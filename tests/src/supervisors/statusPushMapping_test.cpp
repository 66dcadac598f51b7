// The status-push mapping as its three users hand it out (the output and
// input single-point supervisors and the Garnet AO bank supervisor), one
// table of cases over all three on a Garnet board with a single-point input
// path: mapping twice from one process, from a second one, unmapping from a
// process that does not own the mapping, a failed mapping, and a supervisor
// that goes while another process still maps; then the shared procedure's
// own refusals (a slot out of range, nothing to map), and the 400/401
// checks with and without noStatusChecks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "aoSupervisorTestSupport.h"
#include "kernel/process.h"
#include "moduleConfigurers.h"
#include "src/primitives/garnet/ao/garnetAoTestSupport.h"
#include "src/primitives/qtm3/input/aiSubTestSupport.h"
#include "supervisors/tAOBankSupervisor.h"
#include "supervisors/tInputHWTSPControllerSupervisor.h"
#include "supervisors/tOutputHWTSPControllerSupervisor.h"
#include "taskHarness.h"

namespace nStatusPushMappingTests {
namespace {

using nAOSupervisorTests::kBoard;
using nAOSupervisorTests::kBoardText;
using nAOSupervisorTests::tModuleClasses;
using nPlatformHarness::tProcesses;
using nPlatformHarness::tProcessScope;
using nVQTESSP100::tQTM3InputHWTSPControllerPrimitive;

// Two process ids that differ, 1234 and 4321 in decimal. The tests enter them through
// tProcessScope, so one harness can be driven first as the mapping's owner and then as a stranger.
constexpr uint64_t kOwner = 0x4D2;
constexpr uint64_t kOther = 0x10E1;

// One user of the mapping: how its task is set up, its codes, and what its
// out block holds.
struct tUser {
  const char* name;
  // The two single-point scripts carry " index=0" and end in "setup\n". Later tests search for
  // those exact texts to splice in settings words or to replace the setup step, so keep both when
  // editing a script.
  std::string script;  // settings, supervisor "s", setup
  uint32_t mapCode;
  uint32_t unmapCode;
  // Size of the out block handed to the map code. The user address fills the first 8 bytes; blocks
  // of 16 bytes or more also carry the area's size at 8 and the slot's offset at 12.
  uint32_t outBytes;
  // The input supervisor makes two per map and the others one, so the tests compare live counts
  // with this number instead of with 1.
  uint32_t mappings;  // user mappings one map makes
};

// The order matters: later tests take users()[0] as the output supervisor and users()[1] as the
// input one. Append new users at the end.
const std::vector<tUser>& users() {
  static const std::vector<tUser> all = {
      {"output single point",
       std::string("settings c nVQTESSL100::tOutputHWTSPControllerSettings\nset c board=") + kBoardText +
           " type=OutputHWTSPControllerPrimitive index=0\nsupervisor s nVQTESSL100::tOutputHWTSPControllerSupervisor "
           "c\nsetup\n",
       259, 260, 16, 1},
      {"input single point",
       std::string("settings c nVQTESSL100::tInputHWTSPControllerSettings\nset c board=") + kBoardText +
           " type=InputHWTSPControllerPrimitive index=0 samplesPerRecord=2 sampleBytes=4 copyMode=2 "
           "compareMode=2\nsupervisor s nVQTESSL100::tInputHWTSPControllerSupervisor c\nsetup\n",
       0x696E7076, 0x696E7077, 28, 2},
      {"Garnet AO banks",
       std::string("settings c nVQTESSL100::tAOBankSettings\nset c banks=1 0.board=") + kBoardText +
           " 0.type=AOBank 0.index=0 0.b1=1\nsupervisor s nVQTESSL100::tAOBankSupervisor c\nsetup\n",
       259, 260, 8, 1},
  };
  return all;
}

// Every settings and supervisor class that a script in users() names. The fixture hands the list
// to its tModuleClasses member, so a new user needs its two classes added here too.
const std::vector<std::string> kClasses = {
    "nVQTESSL100::tOutputHWTSPControllerSettings", "nVQTESSL100::tOutputHWTSPControllerSupervisor",
    "nVQTESSL100::tInputHWTSPControllerSettings",  "nVQTESSL100::tInputHWTSPControllerSupervisor",
    "nVQTESSL100::tAOBankSettings",                "nVQTESSL100::tAOBankSupervisor"};

// One board shared by the three users: each primitive sits in its own leaf pool, and harnessFor()
// parks those pools in a fresh harness. A test may build several harnesses in a row over the same
// primitives, so state left in a primitive carries over to the next case.
class StatusPushMapping : public nGarnetAOTest::tGarnetBoard {
 protected:
  void SetUp() override {
    tGarnetBoard::SetUp();
    // A fatal assertion inside a called function returns only from that function, so the failure
    // has to be looked for here before going on with a half-built board.
    if (HasFatalFailure()) return;
    build();
    if (HasFatalFailure()) return;
    // The rig comes before the input primitive, which is constructed with the rig's controller.
    path = std::make_unique<nAISubTest::tNotifiedRig>(pathStatus);
    ASSERT_EQ(pathStatus.getCode(), 0);
    tStatus2 status;
    auto* controller = path->rig.controller.get();
    // Uses the board's own push manager and the slot kSlot, which is why one expected slot offset
    // serves the output and the input user alike in the owner test.
    input.reset(new tQTM3InputHWTSPControllerPrimitive(&manager(), nHWTSPTest::kSlot, &circuit(), &channel(), 512, 8,
                                                       controller, controller, &resolver, &bus().dmaAllocator(),
                                                       status));
    ASSERT_EQ(status.getCode(), 0);
    outputPool.setResource(&hwtsp());
    inputPool.setResource(input.get());
    bankPool.setResource(bundle->bank(0));
    // Taken last, so that mappings made while the board was set up belong to the baseline and
    // TearDown counts only what the test left.
    mappingsBefore = tProcesses::liveUserMappings();
  }
  void TearDown() override {
    // Withdraws a failure that a test requested but did not use up, so that it cannot reach the
    // next test.
    tProcesses::failUserMappings(0);
    EXPECT_EQ(tProcesses::liveUserMappings(), mappingsBefore) << "a user mapping left behind";
    // The reverse of SetUp: the input primitive was given pointers into the rig, so it goes before
    // the rig, and the board they both build on goes last.
    input.reset();
    path.reset();
    tGarnetBoard::TearDown();
  }

  // A harness for one user, with every primitive parked.
  std::unique_ptr<nTaskHarness::tTaskHarness> harnessFor(const tUser& user, tStatus2& status) {
    // The identifiers parked here must match the board, type and index the scripts write into
    // their settings, since that is how a supervisor's request meets its pool. The harness is
    // returned even when the script fails; the caller learns of it from status.
    auto h = std::make_unique<nTaskHarness::tTaskHarness>();
    nTaskHarness::addModuleConfigurers(*h);
    h->park(tGeneralIdentifier(kBoard, "OutputHWTSPControllerPrimitive", 0), outputPool, status);
    h->park(tGeneralIdentifier(kBoard, "InputHWTSPControllerPrimitive", 0), inputPool, status);
    h->park(tGeneralIdentifier(kBoard, "AOBank", 0), bankPool, status);
    // ADD_FAILURE and not a fatal assertion, because those work only in functions returning void.
    if (!h->runScript(user.script, status)) ADD_FAILURE() << user.name << ": " << h->why();
    return h;
  }
  // Tries the three supervisor classes in turn and returns null when "s" is none of them. The cast
  // drops the const of the accessor's result, because the callers want a plain handle pointer.
  static tQTM3UserMemoryHandle* handleOf(nTaskHarness::tTaskHarness& h) {
    tObject* object = static_cast<tObject*>(h.findSupervisor("s"));
    if (auto* o = objectCast<nVQTESSL100::tOutputHWTSPControllerSupervisor>(object))
      return const_cast<tQTM3UserMemoryHandle*>(&o->statusPushHandle());
    if (auto* i = objectCast<nVQTESSL100::tInputHWTSPControllerSupervisor>(object))
      return const_cast<tQTM3UserMemoryHandle*>(&i->statusPushHandle());
    if (auto* b = objectCast<nVQTESSL100::tAOBankSupervisor>(object))
      return const_cast<tQTM3UserMemoryHandle*>(&b->statusPushHandle());
    return nullptr;
  }
  // The code with an out block of the user's size; the status code.
  static int32_t control(nTaskHarness::tTaskHarness& h, uint32_t code, uint32_t outBytes,
                         std::vector<uint8_t>* out = nullptr) {
    // Block and status are fresh for each call, so an earlier error cannot show up as this call's
    // result.
    tControlParameterBlock block;
    EXPECT_TRUE(block.resize(outBytes));
    tStatus2 status;
    // A size of 0 passes no out block at all, which is how the unmap codes are called and how the
    // missing-block refusal is provoked.
    h.findSupervisor("s")->control(code, nullptr, outBytes == 0 ? nullptr : &block, status);
    if (out != nullptr) out->assign(block.getData(), block.getData() + outBytes);
    return status.getCode();
  }

  // Declared ahead of the rig that is constructed with it, so it is destroyed after the rig.
  tStatus2 pathStatus;
  std::unique_ptr<nAISubTest::tNotifiedRig> path;
  tQTM3AI_HWTSPErrorResolver resolver;
  tModulePtr<tQTM3InputHWTSPControllerPrimitive> input;
  nVQTESSL100::tOutputHWTSPLeafPool outputPool;
  nVQTESSL100::tInputHWTSPLeafPool inputPool;
  nVQTESSL100::tAOBankLeafPool bankPool;
  tModuleClasses classes{kClasses};
  uint64_t mappingsBefore = 0;
};

// Reads little-endian, starting from the highest byte: 01 02 followed by six zero bytes gives
// 0x0201. There is no bounds check, so the block must hold 8 bytes from `at` on.
uint64_t u64At(const std::vector<uint8_t>& bytes, size_t at) {
  uint64_t v = 0;
  for (int b = 7; b >= 0; --b) v = v << 8 | bytes[at + b];
  return v;
}
uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at) {
  // The top byte is widened to uint32_t before its shift, since a byte of 0x80 or more shifted by
  // 24 as an int would reach the sign bit. The bytes 10 02 00 80 give 0x80000210.
  return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24);
}

// Maps twice as one process and counts what is live. A remap replaces the old mapping, so the
// input user must end with 2 mappings and not 4.
TEST_F(StatusPushMapping, TheOwnerMapsAgainAndReadOnly) {
  for (const tUser& user : users()) {
    SCOPED_TRACE(user.name);
    tStatus2 status;
    auto h = harnessFor(user, status);
    ASSERT_EQ(status.getCode(), 0);
    tProcessScope owner(kOwner);
    std::vector<uint8_t> first, second;
    ASSERT_EQ(control(*h, user.mapCode, user.outBytes, &first), 0);
    ASSERT_EQ(control(*h, user.mapCode, user.outBytes, &second), 0) << "a second map from the owner remaps";
    EXPECT_EQ(tProcesses::liveUserMappings(kOwner), user.mappings) << "the first mapping went";
    const uint64_t address = u64At(second, 0);
    EXPECT_NE(address, 0u);
    tQTM3UserMemoryHandle* handle = handleOf(*h);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(tProcesses::userMappingIsReadOnly(handle->block().getMdl(), address))
        << "user mode only reads the pushed words";
    // The AO bank block is 8 bytes and holds the address alone, so reading at 8 or 12 would run
    // past its end.
    if (user.outBytes >= 16) {
      EXPECT_EQ(u32At(second, 8), manager().totalBytes()) << "the whole area";
      // The offset is in bytes: words per slot, times the slot number, times 4 bytes a word.
      EXPECT_EQ(u32At(second, 12), manager().wordsPerSlot() * nHWTSPTest::kSlot * 4) << "the slot's offset";
    }
    ASSERT_EQ(control(*h, user.unmapCode, 0), 0);
    EXPECT_EQ(tProcesses::liveUserMappings(kOwner), 0u);
  }
}

// A stranger's map is refused with an error, while its unmap reports success and changes nothing.
// Code 0 from unmap therefore does not prove that a mapping went; the live counts do.
TEST_F(StatusPushMapping, AnotherProcessIsRefusedAndCannotUnmap) {
  for (const tUser& user : users()) {
    SCOPED_TRACE(user.name);
    tStatus2 status;
    auto h = harnessFor(user, status);
    {
      // The inner block ends the owner's scope before the other process is entered, so the two
      // scopes never nest.
      tProcessScope owner(kOwner);
      ASSERT_EQ(control(*h, user.mapCode, user.outBytes), 0);
    }
    {
      tProcessScope other(kOther);
      EXPECT_EQ(control(*h, user.mapCode, user.outBytes), kErrNotAllowed);
      EXPECT_EQ(control(*h, user.unmapCode, 0), 0) << "not its mapping: nothing happens, nothing is reported";
      EXPECT_EQ(tProcesses::liveUserMappings(kOther), 0u);
    }
    EXPECT_EQ(tProcesses::liveUserMappings(kOwner), user.mappings) << "the owner's mapping stays";
    EXPECT_EQ(handleOf(*h)->ownerProcessId(), kOwner);
    // Only the owner can take the mapping down, so its process is entered again; otherwise
    // TearDown would count a mapping left behind.
    tProcessScope owner(kOwner);
    EXPECT_EQ(control(*h, user.unmapCode, 0), 0);
  }
}

TEST_F(StatusPushMapping, AFailedMappingIsReportedAndLeavesNone) {
  for (const tUser& user : users()) {
    SCOPED_TRACE(user.name);
    tStatus2 status;
    auto h = harnessFor(user, status);
    tProcessScope owner(kOwner);
    // Makes the first mapping attempt fail. For the input user, which needs two, the count of 0
    // below also shows that no half of the pair stays.
    tProcesses::failUserMappings(1);
    EXPECT_EQ(control(*h, user.mapCode, user.outBytes), kErrUserMemoryMapFailed);
    EXPECT_EQ(tProcesses::liveUserMappings(kOwner), 0u);
    // Four bytes cannot hold even the 8-byte address. A block that is too short and a block that
    // is absent give different codes.
    EXPECT_EQ(control(*h, user.mapCode, 4), kErrNotAllowed) << "an out block too short";
    EXPECT_EQ(control(*h, user.mapCode, 0), kErrMissingObject);
    // Unmapping when nothing is mapped succeeds, so callers may unmap after a failed map.
    EXPECT_EQ(control(*h, user.unmapCode, 0), 0);
  }
}

TEST_F(StatusPushMapping, ASupervisorThatGoesWhileAnotherProcessMapsUnmapsInThatProcess) {
  for (const tUser& user : users()) {
    SCOPED_TRACE(user.name);
    tStatus2 status;
    auto h = harnessFor(user, status);
    {
      tProcessScope owner(kOwner);
      ASSERT_EQ(control(*h, user.mapCode, user.outBytes), 0);
    }
    tProcessScope other(kOther);
    // The framework tears the task down from another process; the input
    // supervisor's ring is freed with it, which the kernel stand-in aborts
    // on while a mapping of it is left.
    h.reset();
    // Counted under the owner's id although the teardown ran in the other process: the mapping has
    // to be removed from the process it was made in.
    EXPECT_EQ(tProcesses::liveUserMappings(kOwner), 0u);
  }
}

// --- the shared procedure's own refusals --------------------------------

// A status-push geometry of four slots without memory.
class tFourSlots final : public iStatusPushHardware {
 public:
  void stopPushing(tStatus2&) override {}
  void startPushing(tStatus2&) override {}
  // Valid slots are 0 to 3, so 4 is the first one out of range.
  uint32_t getSlotCount(tStatus2&) override { return 4; }
  // Eight words of 4 bytes make 32 bytes a slot, the step behind the offset expected below.
  uint32_t getWordsPerSlot(tStatus2&) override { return 8; }
  void stopSlot(uint32_t, tStatus2&) override {}
  void startSlot(uint32_t, tStatus2&) override {}
  uint32_t isSlotBusy(uint32_t, tStatus2&) override { return 0; }
  void programSlotWord(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, tStatus2&) override {}
  void setHostAddress(uint32_t, uint32_t, tStatus2&) override {}
};

// The same manager refuses slot 4 for its number and slot 3 for the empty area, which shows that
// the range is checked before the size. Each call gets its own status so that the first error does
// not hide the second.
TEST(StatusPushProcedure, ASlotOutOfRangeAndNothingToMapChangeNothing) {
  tFourSlots hardware;
  tStatus2 status;
  tStatusPushMemoryManager manager(0, &hardware, status);
  ASSERT_EQ(status.getCode(), 0);
  tQTM3UserMemoryHandle handle;
  nVQTESSL100::tStatusPushView view;
  const nVQTESSL100::tMappingRefusal refusal{"test", 1};
  EXPECT_FALSE(nVQTESSL100::mapStatusPush(handle, &manager, 4, refusal, view, status));
  EXPECT_EQ(status.getCode(), kErrIndexOutOfRange);
  EXPECT_TRUE(handle.block().isEmpty()) << "no handle changed";
  tStatus2 second;
  EXPECT_FALSE(nVQTESSL100::mapStatusPush(handle, &manager, 3, refusal, view, second));
  EXPECT_EQ(second.getCode(), kErrUserMemoryNothingToMap) << "an area of size 0";
  EXPECT_EQ(handle.userAddress(), nullptr);
  uint32_t offset = 0;
  tStatus2 third;
  // The offset is plain arithmetic and needs no memory: slot 3 gives 3 * 8 * 4 = 96 bytes.
  EXPECT_TRUE(nVQTESSL100::statusPushSlotOffset(&manager, 3, offset, third));
  EXPECT_EQ(offset, 3u * 8 * 4);
}

// --- 400 and 401 ------------------------------------------------------------

struct tCheckCase {
  const char* name;
  // Starts with a space when not empty, because it is spliced directly behind " index=0" on the
  // settings line.
  std::string extra;  // settings words
  std::string steps;
  int32_t code;
  uint32_t timeout;  // the bridge's write timeout afterwards
};

// Codes 400 and 401 on the output supervisor with an error pending. Where 401 reports -50005 the
// timeout is already 25, so the value is stored before the check runs; a two-byte block is refused
// before anything is stored.
TEST_F(StatusPushMapping, TheOutputChecksRunUnlessTheSettingsSayNo) {
  const tCheckCase cases[] = {
      {"400 reports the pending error", "", "control s 400\nexpect -50005\n", -50005, 0xFFFFFFFF},
      {"401 stores the timeout, then checks", "", "control s 401 in=u32:25\nexpect -50005\n", -50005, 25},
      {"401 with no timeout", "", "control s 401 in=u32:0xFFFFFFFF\nexpect -50005\n", -50005, 0xFFFFFFFF},
      {"a short block leaves the timeout", "", "control s 401 in=u16:25\nexpect -50150\n", -50150, 0xFFFFFFFF},
      {"noStatusChecks: 400 touches nothing", " noStatusChecks=1", "control s 400\n", 0, 0xFFFFFFFF},
      {"noStatusChecks: 401 only stores", " noStatusChecks=1", "control s 401 in=u32:7\n", 0, 7},
  };
  const tUser& user = users()[0];
  for (const tCheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    tUser withWords = user;
    // The 8 is the length of " index=0", so the words land right after it and before the line
    // break: " index=0 noStatusChecks=1".
    const size_t at = withWords.script.find(" index=0") + 8;
    withWords.script.insert(at, c.extra);
    // The board sees the last case's slot stop before this commit.
    nPlatformHarness::tClock::advance(nGarnetAOTest::kTick);
    tStatus2 status;
    auto h = harnessFor(withWords, status);
    ASSERT_EQ(status.getCode(), 0);
    // The primitive outlives each case, so the timeout is put back to a known value; a 25 or 7
    // read afterwards can only come from this case's steps.
    hwtsp().setTimeout(0xFFFFFFFF);
    ASSERT_TRUE(h->runScript("control s commit\n", status)) << h->why() << " " << nTestStatus::whereOf(status);
    // An error the hardware reported since: the checks find it.
    hwtsp().hardwareEventObserver().onHardwareError(-50005);
    EXPECT_TRUE(h->runScript(c.steps, status)) << h->why();
    EXPECT_EQ(hwtsp().bridgeController()->timeout(), c.timeout);
    tStatus2 drop;
    // Collects an error that the case left pending, as the noStatusChecks cases do by never
    // asking, so that the next case starts without it.
    hwtsp().checkErrors(0, drop);
  }
}

// The same checks on the input supervisor, without a commit. The refusal -50150 appears both for a
// check that ran and for a short block; the timeout tells them apart, 25 in the first case and
// unchanged in the second.
TEST_F(StatusPushMapping, TheInputChecksRunUnlessTheSettingsSayNo) {
  const tCheckCase cases[] = {
      // Before a commit the bus controller has no pushed word to wait on:
      // its refusal shows that the check ran.
      {"400 asks the bus controller", "", "control s 400\nexpect -50150\n", 0, 0xFFFFFFFF},
      {"401 stores the timeout, then checks", "", "control s 401 in=u32:25\nexpect -50150\n", 0, 25},
      {"a short block leaves the timeout", "", "control s 401 in=u16:25\nexpect -50150\n", 0, 0xFFFFFFFF},
      {"noStatusChecks: 400 touches nothing", " noStatusChecks=1", "control s 400\n", 0, 0xFFFFFFFF},
      {"noStatusChecks: 401 only stores", " noStatusChecks=1", "control s 401 in=u32:7\n", 0, 7},
  };
  for (const tCheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    tUser withWords = users()[1];
    withWords.script.insert(withWords.script.find(" index=0") + 8, c.extra);
    tStatus2 status;
    auto h = harnessFor(withWords, status);
    ASSERT_EQ(status.getCode(), 0);
    input->busController()->setOverrunTimeout(0xFFFFFFFF);
    EXPECT_TRUE(h->runScript(c.steps, status)) << h->why();
    EXPECT_EQ(input->busController()->overrunTimeout(), c.timeout);
  }
}

// Fails the first allocation of a reservation, then the second, and so on, each time with a new
// harness, until a run meets no failure. Every failed run must leave no reservation, stream
// source, host buffer or ring base.
TEST_F(StatusPushMapping, AFailedInputReservationUndoesWhatItDidAndNothingElse) {
  using nPlatformHarness::tAllocationFaults;
  for (const char* words : {"", " noStatusChecks=1"}) {
    SCOPED_TRACE(words);
    uint64_t n = 1;
    // The bound only stops a sweep that would not end; the normal way out is the break below.
    for (; n < 200; ++n) {
      tUser user = users()[1];
      user.script.insert(user.script.find(" index=0") + 8, words);
      // Replaces the 6 characters of "setup\n" with the steps before the reservation, so that the
      // test can make the reservation itself.
      user.script.replace(user.script.find("setup\n"), 6, "initialize s\nlink s\n");
      tStatus2 status;
      auto h = harnessFor(user, status);
      ASSERT_EQ(status.getCode(), 0);
      // Armed only after the harness is built, so n counts the allocations of the reservation
      // alone.
      tAllocationFaults::failNth(n);
      tStatus2 reserve;
      h->findSupervisor("s")->reserveResource(reserve);
      // Read before disarming and kept, because both the failure check and the end of the loop
      // depend on it.
      const bool fired = tAllocationFaults::fired();
      tAllocationFaults::disarm();
      auto* supervisor = objectCast<nVQTESSL100::tInputHWTSPControllerSupervisor>(
          static_cast<tObject*>(h->findSupervisor("s")));
      if (failed(reserve)) {
        EXPECT_TRUE(fired) << n << " " << nTestStatus::whereOf(reserve);
        EXPECT_EQ(h->pool().reservationCount(), 0u) << n;
        EXPECT_EQ(h->facade().actions().sources(1), 0) << n;
        EXPECT_EQ(supervisor->hostBuffer().getSize(), 0u) << n;
        EXPECT_EQ(input->busController()->ringBase(), nullptr) << n;
      } else {
        // An empty `words` means that status checks are on, and then one source is announced; with
        // noStatusChecks there is none.
        EXPECT_EQ(h->facade().actions().sources(1), words[0] == 0 ? 1 : 0);
        tStatus2 down;
        supervisor->releaseResource(down);
        EXPECT_EQ(down.getCode(), 0);
        EXPECT_EQ(h->facade().actions().sources(1), 0);
      }
      if (!fired) break;
    }
    // The loop stops at the first n that no allocation reached, so a value above 2 means that at
    // least two allocations were made to fail.
    EXPECT_GT(n, 2u) << "the reservation allocates";
  }
}

// Follows the source count through setup, teardown, a second reservation and its release. It must
// return to 0 each time, and with noStatusChecks it must stay at 0 and not drop below.
TEST_F(StatusPushMapping, TheStreamSourceIsWithdrawnExactlyAsItWasAnnounced) {
  struct tCase {
    const char* name;
    std::string extra;
    int32_t sourcesWhileReserved;
  };
  const tCase cases[] = {{"announced", "", 1}, {"noStatusChecks: never announced", " noStatusChecks=1", 0}};
  for (const tUser& user : {users()[0], users()[1]}) {
    for (const tCase& c : cases) {
      SCOPED_TRACE(std::string(user.name) + ": " + c.name);
      tUser withWords = user;
      withWords.script.insert(withWords.script.find(" index=0") + 8, c.extra);
      tStatus2 status;
      auto h = harnessFor(withWords, status);
      ASSERT_EQ(status.getCode(), 0);
      EXPECT_EQ(h->facade().actions().sources(1), c.sourcesWhileReserved);
      EXPECT_TRUE(h->runScript("teardown\n", status)) << h->why();
      EXPECT_EQ(h->facade().actions().sources(1), 0) << "balanced";
      // A second reservation that fails withdraws nothing the first made.
      EXPECT_TRUE(h->runScript("reserve s\nreserve s\nexpect -50150\nexpectReserved 1\n", status)) << h->why();
      // The refused second reserve must not undo the first: one reservation is still held, so its
      // source has to be counted still.
      EXPECT_EQ(h->facade().actions().sources(1), c.sourcesWhileReserved);
      EXPECT_TRUE(h->runScript("release s\n", status)) << h->why();
      EXPECT_EQ(h->facade().actions().sources(1), 0);
    }
  }
}

}  // namespace
}  // namespace nStatusPushMappingTests
