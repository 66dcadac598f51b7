// The input timing controller supervisor over a recording controller: the
// order of its calls, the stream side's codes and their parameter blocks,
// the scheduler action of a peer and where it is attached.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aoSupervisorTestSupport.h"
#include "moduleConfigurers.h"
#include "supervisors/tInputTimingControllerSupervisor.h"
#include "taskHarness.h"

namespace nInputTimingSupervisorTests {
namespace {

using nAOSupervisorTests::kBoard;
using nAOSupervisorTests::kBoardText;
using nAOSupervisorTests::tModuleClasses;
using nVQTESSP100::iInputFIFOPrimitive;
using nVQTESSP100::iInputTimingControllerPrimitive;
using nVQTESSP100::iInputTimingEventCounter;
using nVQTESSP100::iInputTimingEventSink;
using tJournal = std::vector<std::string>;

// Reads as permanently empty and answers 0 to the other queries. Clearing is its one journalled
// call, and it writes to the same journal as the controller, so a test can see where a clear falls
// between controller calls.
class tRecordingFIFO final : public iInputFIFOPrimitive {
 public:
  explicit tRecordingFIFO(tJournal& j) : _j(j) {}
  uint32_t isEmpty(tStatus2&) override { return 1; }
  uint32_t readStatusBit14(tStatus2&) override { return 0; }
  uint32_t readStatusBit13(tStatus2&) override { return 0; }
  uint32_t readStatusBit1(tStatus2&) override { return 0; }
  // A clear under an already failed status leaves no line, so a "fifo.clear" in the journal also
  // proves that the steps before it succeeded.
  uint32_t clear(tStatus2& s) override {
    if (!failed(s)) _j.push_back("fifo.clear");
    return 0;
  }
  uint16_t readSample16(tStatus2&) override { return 0; }
  uint32_t readSample32(tStatus2&) override { return 0; }
  void unsupported9(tStatus2&) override {}
  void setSettingsSource(const tInputFIFOSettingsData*) override {}
  void program(tStatus2&) override {}
  void enableInterrupt(tStatus2&) override {}
  void disableInterrupt(tStatus2&) override {}
  void unregisterCallbacks(tStatus2&) override {}
  void setObserver(iInputTimingEventSink*) override {}
  void clearObserver() override {}
  void setEventNotifier(nVQQTM3R100::iPLLObserver*) override {}
  void clearEventNotifier() override {}
  void unsupported19(tStatus2&) override {}

 private:
  tJournal& _j;
};

// Journals what the supervisor calls; its trigger wait blocks until the
// timeout (none here: it ends only by abort) or a trigger.
class tRecordingController final : public iInputTimingControllerPrimitive {
 public:
  // Both objects get the same journal reference, which puts FIFO and controller lines into one
  // sequence. The journal must outlive them.
  explicit tRecordingController(tJournal& j) : _j(j), _fifo(j) {}

  void setSource9Observer(iInputTimingEventSink*) override {}
  void clearSource9Observer() override {}
  uint32_t hasSource9Fired() override { return 0; }
  void setSource12Observer(iInputTimingEventSink*) override {}
  void clearSource12Observer() override {}
  // The line records whether an action or null came in, and with which argument: an action with 9
  // gives "setSource12Counter action 9". The pointer is kept so that a test can fire the count
  // itself.
  void setSource12Counter(iInputTimingEventCounter* c, uint32_t argument) override {
    log("setSource12Counter " + std::string(c ? "action" : "null") + " " + std::to_string(argument));
    counter = c;
  }
  void setBlockSource13Observer(iInputTimingEventSink*) override {}
  void clearBlockSource13Observer() override {}
  // Shares the counter field with setSource12Counter. A non-null field therefore says that an
  // action is attached somewhere, and the journal line says at which source.
  void setBlockSource13Counter(iInputTimingEventCounter* c) override {
    log("setBlockSource13Counter " + std::string(c ? "action" : "null"));
    counter = c;
  }
  void setSource14Observer(iInputTimingEventSink*) override {}
  void clearSource14Observer() override {}
  int32_t errorForStatusBit11() override { return 0; }
  void setBlockSource8Observer(iInputTimingEventSink*) override {}
  void clearBlockSource8Observer() override {}
  int32_t errorForStatusBit15() override { return 0; }
  nVQTESSP100::tInputHardwareEventNotifier* getEventNotifier() override { return nullptr; }
  // Returns true with a position, false on a timeout, or false with a failed status after an
  // abort. With a finite timeout the wait lasts its full length unless aborted, since triggered is
  // looked at only once it is over.
  bool waitForTrigger(uint32_t timeout, uint64_t& p, tStatus2& s) override {
    log("waitForTrigger " + std::to_string(timeout));
    std::unique_lock lock(_mutex);
    // Set while the lock is held, and the lock is given up only inside the wait. A thread that
    // sees isWaiting() answer true therefore knows that the waiter has got as far as the wait
    // itself.
    waiting = true;
    _changed.notify_all();
    // 0xFFFFFFFF means no time limit. Both branches wait on the abort flag as a predicate, so a
    // spurious wake-up does not end the wait, and an abort that came earlier ends it at once.
    if (timeout != 0xFFFFFFFF) {
      _changed.wait_for(lock, std::chrono::milliseconds(timeout), [&] { return _aborted; });
    } else {
      _changed.wait(lock, [&] { return _aborted; });
    }
    waiting = false;
    // Tested before triggered, which is true by default; the other way round an aborted wait would
    // pass for a trigger. The flag is not reset, so later waits on this controller fail too.
    if (_aborted) {
      setStatus(s, -88710, "controller", 1);
      return false;
    }
    // On a timeout p is left alone, so the position the caller reports is whatever it put there
    // beforehand.
    if (!triggered) return false;
    p = position;
    return true;
  }
  void setStoppedByError(uint32_t) override {}
  void setSettings(const tInputTimingSettingsData& r) override {
    log("setSettings");
    settings = r;
  }
  void commit(tStatus2& s) override { log("commit", s); }
  void arm(tStatus2& s) override { log("arm", s); }
  void start(tStatus2& s) override { log("start", s); }
  uint32_t stop(tStatus2& s) override {
    log("stop", s);
    return 0;
  }
  void disarm(tStatus2& s) override { log("disarm", s); }
  void uncommit(tStatus2& s) override { log("uncommit", s); }
  // Answers one less than the count, so 100 gives 99. A count of 0 would wrap round to 0xFFFFFFFF.
  uint32_t setClockAReloadCount(uint32_t count, tStatus2& s) override {
    log("setClockAReloadCount " + std::to_string(count), s);
    return count - 1;
  }
  void checkStatus(tStatus2&) override {}
  // Clearing withFIFO makes the controller look like one without a FIFO, which the codes that
  // clear it have to refuse.
  iInputFIFOPrimitive* getFIFO() override { return withFIFO ? &_fifo : nullptr; }
  uint64_t getPosition(tStatus2&) override { return position; }
  bool isFiniteWithoutRepeat() override { return true; }
  void startTimeout(uint64_t, int32_t, tStatus2&) override {}
  bool isTimeoutRunning(tStatus2&) override { return false; }
  void abort(tStatus2&) override {
    // The flag changes under the waiter's mutex. Without it the notification could fall between
    // the waiter's check of the predicate and its going to sleep, and an endless wait would then
    // miss it.
    std::lock_guard lock(_mutex);
    _aborted = true;
    _changed.notify_all();
  }
  bool isWaiting() {
    std::lock_guard lock(_mutex);
    return waiting;
  }

  iInputTimingEventCounter* counter = nullptr;
  tInputTimingSettingsData settings;
  // Wider than 32 bits, so a position cut to its low word would not match the expected value.
  uint64_t position = 0x1234567890ull;
  bool triggered = true;
  bool withFIFO = true;

 private:
  // Drops the line if the status has already failed. The journal thus lists the calls that were
  // made under a good status, not every call that was made.
  void log(const std::string& what, tStatus2& s) {
    if (!failed(s)) log(what);
  }
  // Has a mutex of its own because waitForTrigger journals on the waiting thread. Tests read the
  // journal without this lock, so they must do so when no other thread can be writing.
  void log(const std::string& what) {
    std::lock_guard lock(_journalMutex);
    _j.push_back(what);
  }
  tJournal& _j;
  tRecordingFIFO _fifo;
  std::mutex _journalMutex;
  // Guards _aborted and waiting, and is the mutex that _changed waits on. The journal has a
  // separate one.
  std::mutex _mutex;
  std::condition_variable _changed;
  bool _aborted = false;
  bool waiting = false;
};

// A peer offering a scheduler action that journals its notices.
class tActionSupervisor final : public iPrimitiveSupervisor,
                                public iSchedulerActionSupervisor,
                                public iSchedulerAction {
 public:
  VQ_OBJECT_CASTS(tActionSupervisor, iPrimitiveSupervisor, iSchedulerActionSupervisor)
  explicit tActionSupervisor(tJournal& j) : _j(j) {}
  void initialize(const iPrimitiveSettings&, iRuntimeFacade*, tStatus2&) override {}
  void deploy(const iPrimitiveSettings&, tStatus2&) override {}
  void link(iPrimitiveSupervisorMap&, tStatus2&) override {}
  void reserveResource(tStatus2&) override {}
  void linkResource(tStatus2&) override {}
  void unlinkResource(tStatus2&) override {}
  void releaseResource(tStatus2&) override {}
  void unlink(tStatus2&) override {}
  void control(uint32_t, iControlParameterBlock*, iControlParameterBlock*, tStatus2&) override {}
  void requestCancel(tStatus2&) override {}
  void commitCancel(tStatus2&) override {}
  // The peer is its own action, so a test can compare the pointer the supervisor stored with the
  // address of this object. The object must outlive the supervisor linked to it.
  iSchedulerAction* getSchedulerAction(tStatus2&) override { return this; }
  void notify(uint32_t count) override { _j.push_back("action.notify " + std::to_string(count)); }
  void notifyArmed() override { _j.push_back("action.armed"); }
  void notifyDisarmed() override { _j.push_back("action.disarmed"); }

 private:
  tJournal& _j;
};

// These names are used twice: to register the classes and to name them in the scripts. A script
// can create an object only under a name that matches.
inline const char* const kSettings = "nVQTESSL100::tInputTimingControllerSettings";
inline const char* const kSupervisor = "nVQTESSL100::tInputTimingControllerSupervisor";

// Drives the supervisor through harness scripts, with the recording controller parked where the
// real one would be found. The journal then shows what reached the controller.
class InputTimingSupervisor : public testing::Test {
 protected:
  // The pool is parked under the same board, type and index 0 that head() writes into the
  // settings. If the two differ, a reservation does not find the controller.
  InputTimingSupervisor() {
    nTaskHarness::addModuleConfigurers(harness);
    tStatus2 status;
    harness.park(tGeneralIdentifier(kBoard, "AITimingController", 0), pool, status);
    EXPECT_EQ(status.getCode(), 0);
  }

  // The script head: the settings with `extra`, the supervisor.
  static std::string head(const std::string& extra = "") {
    // For example, head("startOnArm=0") ends the set line with "index=0 startOnArm=0". Later
    // script text relies on the names given here, s for the settings and t for the supervisor.
    return std::string("settings s ") + kSettings + "\nset s board=" + kBoardText +
           " type=AITimingController index=0" + (extra.empty() ? "" : " " + extra) + "\nsupervisor t " +
           kSupervisor + " s\n";
  }
  // May be called several times in one test: the harness keeps its objects, so a later script goes
  // on with the same t. A stopped script adds a failure with its reason, and the false result lets
  // ASSERT_TRUE end the test.
  bool run(const std::string& script) {
    tStatus2 status;
    const bool ran = harness.runScript(script, status);
    if (!ran) ADD_FAILURE() << "stopped: " << harness.why() << " (" << status.getCode() << ")";
    return ran;
  }
  // Finds the object the script named t, so a script beginning with head() must have run first.
  nVQTESSL100::tInputTimingControllerSupervisor* supervisor() {
    return objectCast<nVQTESSL100::tInputTimingControllerSupervisor>(
        static_cast<tObject*>(harness.findSupervisor("t")));
  }
  // Journal lines after `mark`.
  tJournal since(size_t mark) const { return tJournal(journal.begin() + static_cast<long>(mark), journal.end()); }

  // The order of these members matters. The controller refers to the journal, the pool to the
  // controller, and the harness has the pool parked in it; destruction runs backwards, so each
  // user goes before what it uses.
  tJournal journal;
  tRecordingController controller{journal};
  nVQTESSL100::tInputTimingLeafPool pool{&controller};
  tModuleClasses classes{{kSettings, kSupervisor, nAOSupervisorTests::kTransferSettings}};
  nTaskHarness::tTaskHarness harness;
};

TEST_F(InputTimingSupervisor, ThePositionIsZeroUntilTheTaskHasStarted) {
  // With startOnArm=0 arming and starting are separate steps, so the position can be asked for
  // between them. It reads 0 there although the controller already holds 0x1234567890. A missing
  // output block gives -50004, and 4 bytes for the 8-byte position give -50150.
  ASSERT_TRUE(run(head("startOnArm=0") + "setup\ncontrol t commit\ncontrol t arm\n"
                  "control t 'hhom' out=8\nexpectOut u64:0\n"
                  "control t start\ncontrol t 'hhom' out=8\nexpectOut u64:0x1234567890\n"
                  "control t 'hhom'\nexpect -50004\ncontrol t 'hhom' out=4\nexpect -50150\n"));
}

TEST_F(InputTimingSupervisor, StartOnArmLeavesCodeTwoDisabledAndTheControllerUntouched) {
  // Here startOnArm keeps its default, so arming has already covered the start, and an explicit
  // start is refused without a change of state.
  ASSERT_TRUE(run(head() + "setup\ncontrol t commit\ncontrol t arm\n"));
  // Taken after arming, so that the lines from setup, commit and arm do not count as a reaction to
  // the refused start.
  const size_t mark = journal.size();
  ASSERT_TRUE(run("control t start\nexpect -50256\nexpectState t 60\n"));
  EXPECT_TRUE(since(mark).empty());
}

// A code that is neither the supervisor's own nor enabled is reported at the
// supervisor's line, not the frame's.
TEST_F(InputTimingSupervisor, AnUnsupportedCodeIsReportedAtTheSupervisorsLine) {
  ASSERT_TRUE(run(head() + "setup\ncontrol t commit\ncontrol t arm\n"));
  for (const uint32_t code : {2u, 0x12345678u}) {
    SCOPED_TRACE(code);
    tStatus2 status;
    // Called directly rather than by script because the test needs the status object itself: the
    // file and line recorded in it are checked along with the code.
    supervisor()->control(code, nullptr, nullptr, status);
    EXPECT_EQ(status.getCode(), kErrUnsupported);
    ASSERT_NE(status.getImplementation(), nullptr);
    EXPECT_STREQ(status.getImplementation()->getFile(), "tInputTimingControllerSupervisor");
    EXPECT_EQ(status.getImplementation()->getLine(), 367u);
  }
}

TEST_F(InputTimingSupervisor, TheTriggerWaitAnswersTimeoutsAndTriggers) {
  // The output is 12 bytes: a 4-byte word that is 1 for a timeout and 0 for a trigger, then the
  // 8-byte position. The untriggered wait of 5 ms therefore reads 1 and 0. Below, a missing input
  // gives -50004 and a 2-byte input gives -50150.
  controller.triggered = false;
  ASSERT_TRUE(run(head() + "setup\ncontrol t 'hhon' in=i32:5 out=12\nexpectOut u32:1,u64:0\n"));
  controller.triggered = true;
  ASSERT_TRUE(run("control t 'hhon' in=i32:5 out=12\nexpectOut u32:0,u64:0x1234567890\n"
                  "control t 'hhon' out=12\nexpect -50004\ncontrol t 'hhon' in=u16:1 out=12\nexpect -50150\n"));
}

TEST_F(InputTimingSupervisor, RequestCancelFromAnotherThreadEndsTheTriggerWait) {
  ASSERT_TRUE(run(head() + "setup\n"));
  tStatus2 waitStatus;
  tControlParameterBlock in, out;
  ASSERT_TRUE(in.resize(4));
  ASSERT_TRUE(out.resize(12));
  int32_t scratch = 0;
  // As an unsigned value -1 is 0xFFFFFFFF, for which the recording controller waits without a
  // limit. Only the cancel can then end the wait, and a broken cancel shows up as a test that
  // hangs.
  in.setI32(-1, scratch);
  std::thread waiter([&] { supervisor()->control(0x68686F6E, &in, &out, waitStatus); });
  while (!controller.isWaiting()) std::this_thread::yield();
  tStatus2 cancel;
  // Issued only after the loop above has seen the waiter inside its wait, so the test covers a
  // wait in progress and not one that finds the abort already set.
  supervisor()->requestCancel(cancel);
  // The waiter writes waitStatus and out, so neither may be read until it has been joined.
  waiter.join();
  EXPECT_EQ(cancel.getCode(), 0);
  EXPECT_EQ(waitStatus.getCode(), -88710);
  EXPECT_EQ(out.getData()[0], 1u) << "an aborted wait answers 'not triggered'";
}

// One row for the clock change: the settings, whether the task is started, the count sent, and the
// word expected back, 1 for changed and 0 for left alone.
struct tRateCase {
  const char* name;
  std::string extra;
  bool started;
  uint32_t count;
  uint32_t answer;
};

TEST_F(InputTimingSupervisor, TheClockChangesOnlyWhileRunningUnlockedAndWithACount) {
  const tRateCase cases[] = {
      {"armed, not started", "startOnArm=0", false, 100, 0},
      {"running", "startOnArm=0", true, 100, 1},
      {"running with the rate locked", "startOnArm=0 lockRate=1", true, 100, 0},
      {"running, count 0", "startOnArm=0", true, 0, 0},
  };
  for (const tRateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness per row starts the supervisor from its first state. The controller and the
    // journal are still the fixture's and carry over, which is why the calls are read from a mark.
    nTaskHarness::tTaskHarness local;
    nTaskHarness::addModuleConfigurers(local);
    tStatus2 status;
    local.park(tGeneralIdentifier(kBoard, "AITimingController", 0), pool, status);
    std::string script = head(c.extra) + "setup\ncontrol t commit\ncontrol t arm\n";
    if (c.started) script += "control t start\n";
    const size_t mark = journal.size();
    // The second row, for instance, sends u32:100 and expects u32:1. A refused change is not an
    // error: the code succeeds and answers 0.
    script += "control t 'inpu' in=u32:" + std::to_string(c.count) + " out=4\nexpectOut u32:" +
              std::to_string(c.answer) + "\n";
    ASSERT_TRUE(local.runScript(script, status)) << local.why();
    const tJournal calls = since(mark);
    const bool changed = std::find(calls.begin(), calls.end(), "setClockAReloadCount 100") != calls.end();
    // Ties the answer to the deed: a 1 must come with the reload call, and a 0 must come without
    // it.
    EXPECT_EQ(changed, c.answer == 1);
  }
}

TEST_F(InputTimingSupervisor, RearmStopsDisarmsClearsAndArmsInThatOrder) {
  ASSERT_TRUE(run(head("startOnArm=0") + "setup\ncontrol t commit\ncontrol t arm\ncontrol t start\n"));
  const size_t mark = journal.size();
  ASSERT_TRUE(run("control t 'inpx'\ncontrol t 'hhoz'\n"));
  // The first four lines belong to 'inpx', the last to 'hhoz', which just clears. The clear falls
  // between disarm and arm, so the FIFO is emptied while the controller is not armed. With
  // startOnArm=0 no start follows.
  EXPECT_EQ(since(mark), (tJournal{"stop", "disarm", "fifo.clear", "arm", "fifo.clear"}));
  controller.withFIFO = false;
  ASSERT_TRUE(run("control t 'inpx'\nexpect -50150\ncontrol t 'hhoz'\nexpect -50150\n"));
}

TEST_F(InputTimingSupervisor, RefuseCommitCommitsReportsAndUncommits) {
  ASSERT_TRUE(run(head("refuseCommit=1") + "setup\n"));
  const size_t mark = journal.size();
  ASSERT_TRUE(run("control t commit\nexpect -201025\nexpectState t 40\n"));
  // The refusal comes after the controller has really been committed, so the commit must be
  // undone. The state stays at 40, as if it had not been tried.
  EXPECT_EQ(since(mark), (tJournal{"commit", "uncommit"}));
}

// A task's map holding only the action's supervisor, as id 7.
class tActionMap final : public iPrimitiveSupervisorMap {
 public:
  explicit tActionMap(iPrimitiveSupervisor* peer) : _peer(peer) {}
  // Any other id gives null and leaves the status untouched, so the null is the one sign that the
  // peer does not exist.
  iPrimitiveSupervisor* getSupervisor(uint32_t id, tStatus2&) override { return id == 7 ? _peer : nullptr; }

 private:
  iPrimitiveSupervisor* _peer;
};

struct tTargetCase {
  const char* name;
  std::string extra;
  int32_t code;
  tJournal calls;  // what reserve called after setSettings
};

TEST_F(InputTimingSupervisor, TheScheduleTargetDecidesWhereTheActionIsCounted) {
  // Target 1 passes the configured argument on, so 9 arrives as 9. Target 2 with variant 1 uses
  // the same source but sends 0 even though 9 is configured. Variant 2 has an empty call list
  // because it is refused before setSettings.
  const std::vector<tTargetCase> cases = {
      {"target 1", "scheduleTarget=1 countArgument=9", 0, {"setSettings", "setSource12Counter action 9"}},
      {"target 2, variant 0", "scheduleTarget=2 variant=0", 0, {"setSettings", "setBlockSource13Counter action"}},
      {"target 2, variant 1", "scheduleTarget=2 variant=1 countArgument=9", 0,
       {"setSettings", "setSource12Counter action 0"}},
      {"target 2, variant 2: refused before reserving", "scheduleTarget=2 variant=2", -50150, {}},
      {"no target", "scheduleTarget=0", 0, {"setSettings"}},
  };
  for (const tTargetCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the supervisor and so destroyed after it, which keeps the action alive for
    // as long as the supervisor may point to it.
    tActionSupervisor action(journal);
    tActionMap map(&action);
    nVQTESSL100::tInputTimingControllerSupervisor sup;
    nVQTESSL100::tInputTimingControllerSettings settings;
    tStatus2 status;
    nTaskHarness::tTaskHarness local;
    nTaskHarness::addModuleConfigurers(local);
    local.park(tGeneralIdentifier(kBoard, "AITimingController", 0), pool, status);
    // The script serves to build the settings object. Its own supervisor t is not used, because
    // sup must be linked against the map that holds the action.
    ASSERT_TRUE(local.runScript(head(c.extra + " scheduler=7"), status)) << local.why();
    const auto* made = objectCast<nVQTESSL100::tInputTimingControllerSettings>(
        static_cast<tObject*>(local.findSettings("s")));
    ASSERT_NE(made, nullptr);
    sup.initialize(*made, &local.facade(), status);
    sup.link(map, status);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(sup.getSchedulerAction(), static_cast<iSchedulerAction*>(&action));
    // Done after linking, so the comparison below sees the calls of the reservation alone.
    journal.clear();
    sup.reserveResource(status);
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(journal, c.calls);
    // A refused reservation must not leave an entry behind in the pool.
    EXPECT_EQ(local.pool().reservationCount(), c.code == 0 ? 1u : 0u);
    if (c.code != 0) continue;
    // Null for the row without a target. In the others the stored counter is fired once, to show
    // that it can be called while the reservation lasts.
    if (controller.counter != nullptr) {
      uint64_t count = 5;
      controller.counter->onCount(&count, 0);
    }
    tStatus2 down;
    sup.releaseResource(down);
    EXPECT_EQ(local.pool().reservationCount(), 0u);
    EXPECT_EQ(controller.counter, nullptr) << "the release takes the action back";
  }
}

TEST_F(InputTimingSupervisor, TheActionHearsOfArmingAndDisarming) {
  tActionSupervisor action(journal);
  tActionMap map(&action);
  nVQTESSL100::tInputTimingControllerSupervisor sup;
  tStatus2 status;
  ASSERT_TRUE(run(head("scheduler=7 scheduleTarget=1")));
  const auto* made =
      objectCast<nVQTESSL100::tInputTimingControllerSettings>(static_cast<tObject*>(harness.findSettings("s")));
  // The steps build on one another: link finds the action that reserveResource attaches, and the
  // controller must be reserved before the control codes can reach it.
  sup.initialize(*made, &harness.facade(), status);
  sup.link(map, status);
  sup.reserveResource(status);
  sup.linkResource(status);
  journal.clear();
  sup.control(1, nullptr, nullptr, status);
  sup.control(4100, nullptr, nullptr, status);
  controller.counter->onCount(nullptr, 0);
  sup.control(4101, nullptr, nullptr, status);
  EXPECT_EQ(status.getCode(), 0);
  // The action hears of each change after the controller has carried it out: "arm" comes before
  // "action.armed", "disarm" before "action.disarmed". The count fired in between, with a null
  // pointer and 0, arrives as notify 0.
  EXPECT_EQ(journal, (tJournal{"commit", "arm", "action.armed", "action.notify 0", "disarm", "action.disarmed"}));
  tStatus2 down;
  // The teardown undoes the setup in reverse order, under a fresh status. The last step, unlink,
  // makes the supervisor forget the action.
  sup.commitCancel(down);
  sup.unlinkResource(down);
  sup.releaseResource(down);
  sup.unlink(down);
  EXPECT_EQ(sup.getSchedulerAction(), nullptr);
}

TEST_F(InputTimingSupervisor, ASchedulerIdOfNoSuchSupervisorFailsTheLink) {
  // The harness has no supervisor with id 7, so the link stops with -89000 instead of carrying on
  // without an action.
  ASSERT_TRUE(run(head("scheduler=7") + "initialize t\nlink t\nexpect -89000\n"));
}

TEST_F(InputTimingSupervisor, ReleaseWithoutAControllerTouchesNothing) {
  // The release comes without a reservation before it. A schedule target is set, so there would be
  // an action to take back, but with no controller held the step must succeed without a call.
  ASSERT_TRUE(run(head("scheduleTarget=1") + "initialize t\nlink t\nrelease t\nexpectState t 20\n"));
  EXPECT_TRUE(journal.empty());
}

TEST_F(InputTimingSupervisor, DeployWithAnotherClassIsRefused) {
  // The supervisor is initialized with its own settings and then deployed with settings of another
  // registered class. The class check has to catch this, since the object itself is valid.
  ASSERT_TRUE(run(head() + "settings o " + nAOSupervisorTests::kTransferSettings +
                  "\ninitialize t\ndeploy t o\nexpect -89000\n"));
}

}  // namespace
}  // namespace nInputTimingSupervisorTests
