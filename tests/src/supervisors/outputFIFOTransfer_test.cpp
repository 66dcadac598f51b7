// The programmed-I/O output transfer over a recording FIFO on the virtual
// clock: how a write splits its sets into FIFO writes, what ends it (the
// deadline, a finite generation's last set, a cancel) and what it counts;
// its supervisor's link to the timing supervisor; the output routable's
// route table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aoSupervisorTestSupport.h"
#include "harness/clock.h"
#include "moduleConfigurers.h"
#include "outputSupervisorTestSupport.h"
#include "supervisors/tOutputFIFOTransferSupervisor.h"
#include "taskHarness.h"

namespace nOutputFIFOTransferTests {
namespace {

using nAOSupervisorTests::kBoard;
using nAOSupervisorTests::kBoardText;
using nAOSupervisorTests::tModuleClasses;
using nOutputSupervisorTests::tJournal;
using nOutputSupervisorTests::tRecordingFIFO;
using nOutputSupervisorTests::tRecordingTimingController;
using nVQTESSL100::tOutputFIFOTransferPrimitive;
using nVQTESSL100::tOutputFIFOTransferSettings;

// Polling moves the virtual clock, so a full FIFO reaches its deadline without real waiting. The
// default configuration of 4 bytes per write and 8 per set makes two FIFO writes per set, which
// the counts in these tests rely on.
class OutputFIFOTransfer : public testing::Test {
 protected:
  OutputFIFOTransfer() {
    nPlatformHarness::tClock::setYieldStep(100'000);  // 0.1 ms per poll
    // The journal gives offsets from this pointer, so it must be the buffer that write() passes.
    fifo.base = buffer;
    primitive.setFIFO(&fifo);
    configure(4, 8);
  }
  // The yield step is set through a static call and would otherwise carry over into later tests.
  ~OutputFIFOTransfer() override { nPlatformHarness::tClock::setYieldStep(1000); }

  void configure(uint32_t perWrite, uint32_t perSet, uint32_t finite = 0, uint64_t total = 0) {
    tOutputFIFOTransferSettings s;
    s.bytesPerWrite = perWrite;
    s.bytesPerSet = perSet;
    s.finite = finite;
    s.totalSets = total;
    primitive.setTransferFields(s);
  }
  // Starts at the beginning of the buffer on each call, so the journal offsets begin again at 0.
  uint32_t write(uint32_t sets, tStatus2& status, uint32_t timeout = 5) {
    return primitive.write(sets, timeout, buffer, status);
  }

  // Declared first, so the virtual clock is in place before the other members are built and
  // outlives them.
  nPlatformHarness::tVirtualClockScope clock;
  tJournal journal;
  tRecordingFIFO fifo{journal};
  tOutputFIFOTransferPrimitive primitive;
  uint8_t buffer[256] = {};
};

TEST_F(OutputFIFOTransfer, NothingToWriteWritesNothing) {
  tStatus2 status;
  EXPECT_EQ(write(0, status), 0u);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_TRUE(journal.empty());
}

TEST_F(OutputFIFOTransfer, EachWriteTakesWhatIsLeftOfTheSetAtMost) {
  // A set of 10 bytes does not divide by 4: it goes out as 4, 4 and 2, and the second set starts
  // at offset 10 with a full write again.
  configure(4, 10);
  tStatus2 status;
  EXPECT_EQ(write(2, status), 2u);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(journal, (tJournal{"write 0 4", "write 4 4", "write 8 2", "write 10 4", "write 14 4", "write 18 2"}))
      << "no write reaches past its set, nor the last one past the buffer";
  journal.clear();
  // The next write starts after what was taken, not after what was asked: 3 of 4 bytes at offset
  // 0, 3 of 4 at offset 3, then the 2 left of the 8 at offset 6.
  fifo.takes = 3;  // the FIFO takes whole samples of its own width
  configure(4, 8);
  EXPECT_EQ(write(1, status), 1u);
  EXPECT_EQ(journal, (tJournal{"write 0 4", "write 3 4", "write 6 2"}));
}

TEST_F(OutputFIFOTransfer, AZeroWriteSizeAndAMissingFIFOAreRefused) {
  configure(0, 8);
  tStatus2 status;
  EXPECT_EQ(write(1, status), 0u);
  EXPECT_EQ(status.getCode(), kErrNotAllowed) << "it would spin to the deadline";
  configure(4, 8);
  primitive.setFIFO(nullptr);
  // A new status for each refusal, since an error left in the first would hide the second.
  tStatus2 second;
  EXPECT_EQ(write(1, second), 0u);
  EXPECT_EQ(second.getCode(), kErrMissingObject);
  EXPECT_TRUE(journal.empty());
  tStatus2 third;
  EXPECT_EQ(primitive.transfer(1, buffer, third), 0u);
  EXPECT_EQ(third.getCode(), -200454);
}

// With two writes to a set, the expected count is half the writes, rounded down: 2 and 3 writes
// both give one set, 0 gives none.
struct tFullCase {
  const char* name;
  uint32_t fullAfterWrites;  // the FIFO fills up after this many writes
  uint32_t counted;
};

TEST_F(OutputFIFOTransfer, AFIFOFullPastTheDeadlineEndsTheWriteWithTheCompleteSets) {
  const tFullCase cases[] = {
      {"full between sets", 2, 1},
      {"full within the second set: it does not count", 3, 1},
      {"full before anything", 0, 0},
  };
  for (const tFullCase& c : cases) {
    SCOPED_TRACE(c.name);
    fifo.writes = 0;
    // The hook runs after a write, so a FIFO that is full from the start has to be set here.
    fifo.full = c.fullAfterWrites == 0;
    fifo.afterWrite = [&] { fifo.full = fifo.writes >= c.fullAfterWrites; };
    tStatus2 status;
    EXPECT_EQ(write(3, status), c.counted);
    // The timeout is reported along with the count, so a caller still learns how many complete
    // sets went out before the error.
    EXPECT_EQ(status.getCode(), -200474);
    EXPECT_EQ(fifo.writes, c.fullAfterWrites);
    EXPECT_GT(fifo.polls, 0u);
  }
}

TEST_F(OutputFIFOTransfer, AFiniteGenerationStopsAtItsLastSetUntilCodeTwo) {
  // A finite generation of 10 sets: asking for 16 writes 10 sets, which is 20 FIFO writes, and
  // ends without an error.
  configure(4, 8, 1, 10);
  tStatus2 status;
  EXPECT_EQ(write(16, status), 10u) << "the set that completes the generation counts";
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(fifo.writes, 20u);
  EXPECT_TRUE(primitive.done());
  // Once the generation is complete, a further write is refused with -200288 before it touches the
  // FIFO.
  tStatus2 after;
  EXPECT_EQ(write(1, after), 0u);
  EXPECT_EQ(after.getCode(), -200288);
  EXPECT_EQ(fifo.writes, 20u);
  tStatus2 rearmed;
  // Starting again clears the finished state and the count of sets, so finiteSets() shows 4
  // afterwards and not 14.
  primitive.start(rearmed);
  EXPECT_EQ(write(4, rearmed), 4u);
  EXPECT_EQ(rearmed.getCode(), 0);
  EXPECT_EQ(primitive.finiteSets(), 4u);
}

TEST_F(OutputFIFOTransfer, ACancelEndsTheWriteUntilTheNextCommit) {
  fifo.afterWrite = [&] {
    // The cancel arrives inside the third FIFO write. Writes one and two completed the first set;
    // the third belongs to the second set, which is left unfinished and not counted.
    if (fifo.writes == 3) primitive.requestCancel();
  };
  tStatus2 status;
  EXPECT_EQ(write(4, status), 1u) << "the set the cancel cut does not count";
  EXPECT_EQ(status.getCode(), -88709);
  // The cancel outlasts the write it ended: a new call with a clean status fails in the same way
  // until commit clears it.
  tStatus2 still;
  EXPECT_EQ(write(1, still), 0u);
  EXPECT_EQ(still.getCode(), -88709);
  fifo.afterWrite = nullptr;
  tStatus2 committed;
  primitive.commit(committed);
  EXPECT_EQ(write(2, committed), 2u);
  EXPECT_EQ(committed.getCode(), 0);
}

// --- the supervisor ----------------------------------------------------

inline const char* const kTimingSettings = "nVQTESSL100::tOutputTimingControllerSettings";
// These names serve both to register the classes and to build the script, so the two cannot drift
// apart.
inline const char* const kTimingSupervisor = "nVQTESSL100::tOutputTimingControllerSupervisor";
inline const char* const kSettings = "nVQTESSL100::tOutputFIFOTransferSettings";
inline const char* const kSupervisor = "nVQTESSL100::tOutputFIFOTransferSupervisor";

TEST(OutputFIFOTransferSupervisor, LinksTheTimingSupervisorsFIFOAndRefusesWhatItDoesNotEnable) {
  tModuleClasses classes{{kTimingSettings, kTimingSupervisor, kSettings, kSupervisor}};
  tJournal journal;
  tRecordingTimingController controller(journal);
  // Controller and pool are declared before the harness, so they outlive the supervisors it runs
  // on them.
  nVQTESSL100::tOutputTimingLeafPool pool(&controller);
  nTaskHarness::tTaskHarness harness;
  nTaskHarness::addModuleConfigurers(harness);
  tStatus2 status;
  harness.park(tGeneralIdentifier(kBoard, "AOTiming", 0), pool, status);
  // The transfer settings name the timing supervisor as @t, so t is created first and the link is
  // made during setup.
  const std::string script = std::string("settings ts ") + kTimingSettings + "\nset ts board=" + kBoardText +
                             " type=AOTiming index=0\nsupervisor t " + kTimingSupervisor + " ts\nsettings xs " +
                             kSettings + "\nsupervisor x " + kSupervisor +
                             " xs\nset xs bytesPerWrite=4 bytesPerSet=8 timing=@t\nsetup\n";
  ASSERT_TRUE(harness.runScript(script, status)) << harness.why();
  auto* supervisor =
      objectCast<nVQTESSL100::tOutputFIFOTransferSupervisor>(static_cast<tObject*>(harness.findSupervisor("x")));
  ASSERT_NE(supervisor, nullptr);
  auto* stream = objectCast<tOutputFIFOTransferPrimitive>(static_cast<tObject*>(supervisor->getOutputStream(status)));
  ASSERT_NE(stream, nullptr);
  // The stream must hold the controller's own FIFO, obtained through the timing supervisor, as the
  // script names no FIFO itself.
  EXPECT_EQ(stream->getFIFO(), controller.getFIFO());
  // A refused stop or arm leaves the state at 70, where start put it. Teardown then gives the
  // stream up, which the last check relies on.
  ASSERT_TRUE(harness.runScript("control x commit\ncontrol x start\nexpectState x 70\ncontrol x stop\nexpect "
                                "-50256\nexpectState x 70\ncontrol x arm\nexpect -50256\nteardown\n",
                                status))
      << harness.why();
  EXPECT_EQ(supervisor->getOutputStream(status), nullptr) << "released";
}

// --- the output routable -------------------------------------------------

TEST(OutputRoutable, RouteIdsNameTheProgrammingParametersAndTheCommitHandsThemOver) {
  tJournal journal;
  tRecordingTimingController controller(journal);
  nVQTESSL100::tOutputRoutable routable(&controller);
  tStatus2 status;
  // Each value is 60 plus its route id, except for the ignored route 8, so the journal shows where
  // a parameter came from.
  const tRoutingFieldPair pairs[] = {{0, 60}, {1, 61}, {2, 62}, {3, 63}, {4, 64}, {5, 65}, {6, 66}, {7, 67}, {8, 99}};
  routable.writeFields(std::begin(pairs), std::end(pairs), status);
  EXPECT_EQ(status.getCode(), 0) << "route 8 is ignored, not refused";
  EXPECT_TRUE(journal.empty()) << "nothing reaches the controller before the commit";
  routable.commit(status);
  // Pairs of routes fill the parameters from the back: routes 6 and 7 come first, then 4 and 5, 2
  // and 3, and last 0 and 1.
  EXPECT_EQ(journal, (tJournal{"setProgrammingParams 66,67,64,65,62,63,60,61"}));
  // A routable without a controller can be constructed; the missing object is reported at commit.
  nVQTESSL100::tOutputRoutable none(nullptr);
  none.commit(status);
  EXPECT_EQ(status.getCode(), kErrMissingObject);
}

}  // namespace
}  // namespace nOutputFIFOTransferTests
