// Correlated output on the whole simulated board: the digital-blocks model
// (port 0's lines, the watchdog) at the QTM3's place in the bridge window,
// the out-timer model on the DO block putting the FIFO's samples out on
// port 0's correlated lines. One finite generation from the lines' kind to
// their return to static output; and the watchdog, run out by the model,
// against correlated output before and during a generation.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cdioTestSupport.h"
#include "digital/iImmedDigPrim.h"
#include "digitalBlocksModel.h"
#include "primitives/output/outputTimingSettingsData.h"
#include "primitives/qtm3/dio/tQTM3WatchdogPrimitive.h"
#include "status/tStatus2Description.h"

namespace nCDIOTest {
namespace {

using nSim::tDigitalBlocksModel;
using nVQTESSP100::tWatchdogExpiryEntry;

inline constexpr uint32_t kLineMask = 0xFF;
// Port 0's four groups of eight lines, then the PFI port's two.
inline constexpr uint32_t kExpiryGroups = 6;

// The GUID the bus holds, as a report item shows it.
std::string deviceText(const tGUID& guid) {
  char text[tGUIDReportable::kTextLength + 1] = {};
  tGUIDReportable(guid).format(text, sizeof text);
  return text;
}

// The device a status's description names, "" when none.
std::string describedDevice(const tStatus2& status) {
  const iStatus2Implementation* impl = status.getImplementation();
  if (impl == nullptr) return "";
  const std::string text = impl->getDescription();
  const size_t at = text.find("1=");
  return at == std::string::npos ? "" : text.substr(at + 2, tGUIDReportable::kTextLength);
}

class tCorrelatedOutputBoard : public tCDIOBoard {
 protected:
  void SetUp() override {
    tCDIOBoard::SetUp();
    tDigitalBlocksModel::tOptions options;
    options.base = kQtm3;
    digital = std::make_unique<tDigitalBlocksModel>(window(), options);
    build();
    buildDIOAndWire();
    // What an update puts out is what the correlated lines show next.
    outTimer->onSample([this](uint64_t value) { digital->setCorrelatedOutput(static_cast<uint32_t>(value)); });
    digital->onWatchdogInterrupt([this](uint32_t word) {
      tStatus2 dispatched;
      general->dispatch(word, dispatched);
      dispatchCode = dispatched.getCode();
      ++raised;
    });
  }
  void TearDown() override {
    outTimer->onSample(nullptr);
    digital->onWatchdogInterrupt(nullptr);
    cdio.reset();
    dio.reset();
    general.reset();
    digital.reset();
    tCDIOBoard::TearDown();
  }

  nVQTESSP100::tQTM3CDOTimingControllerPrimitive& controller() { return *cdio->cdoTimingController(); }
  nVQTESSP100::tQTM3ImmedDigPrimitive& port0() { return *dio->getPort0(); }

  // Lines in correlated-output kind, 4-byte samples.
  void putInCorrelatedOutput(uint32_t lines, tStatus2& status) {
    port0().setCorrelatedFormat(4, 0, nVQHUQ100::kLineKindCorrelatedOutput, status);
    port0().setLineKind(lines, nVQHUQ100::kLineKindCorrelatedOutput, status);
  }

  // One cycle of `samples` updates, committed and armed.
  void commitAndArm(uint32_t samples, tStatus2& status) {
    tOutputTimingSettingsData settings;
    settings.extraWords.clear();
    settings.updateInterval = 50;
    settings.firstSegmentLength = samples;
    settings.segmentLength = samples;
    settings.segmentCount = 1;
    controller().setSettings(settings, status);
    controller().setProgrammingParams({}, status);
    controller().commit(status);
    controller().arm(status);
  }

  uint32_t writeSamples(const std::vector<uint32_t>& samples, tStatus2& status) {
    std::vector<uint8_t> bytes(samples.size() * 4);
    if (!samples.empty()) std::memcpy(bytes.data(), samples.data(), bytes.size());
    return cdio->cdoFIFO()->writeSamples(bytes.data(), static_cast<uint32_t>(bytes.size()), status);
  }

  // The samples written to the DO block's FIFO data registers, in order.
  std::vector<uint64_t> fifoWrites(uint32_t offset) const {
    std::vector<uint64_t> values;
    for (const auto& s : outTimer->strobes()) {
      if (s.offset == doRegister(offset)) values.push_back(s.value);
    }
    return values;
  }

  // The watchdog programmed to run out after 100 us with port 0's group 0
  // and group 1 entries as given (every participating line tristated), and
  // armed; the handler hands the affected lines to the CDO controller.
  void armWatchdog(uint8_t group0, uint8_t group1, tStatus2& status) {
    auto* handler = dio->getQTM3WatchdogInterruptHandler();
    auto* watchdog = dio->getWatchdogPrimitive();
    handler->attach(status);
    handler->enable(status);
    tWatchdogExpiryEntry table[kExpiryGroups] = {};
    table[0].participating = group0;
    table[0].tristated = group0;
    table[1].participating = group1;
    table[1].tristated = group1;
    watchdog->writeExpiryStates(table, kExpiryGroups, status);
    handler->configure(table, kExpiryGroups, status);
    watchdog->setTimeout(100, status);
    watchdog->setEnabled(1, status);
    watchdog->setTimerParameter(0, status);
    watchdog->arm(status);
  }
  void detachWatchdog() {
    tStatus2 status;
    dio->getQTM3WatchdogInterruptHandler()->detach(status);
  }

  std::unique_ptr<tDigitalBlocksModel> digital;
  int32_t dispatchCode = 0;
  uint32_t raised = 0;
};

// ---------------------------------------------------------------------------
// One finite generation, end to end.

TEST_F(tCorrelatedOutputBoard, AFiniteGenerationPutsEverySampleOnTheCorrelatedLinesAndTheLinesComeBack) {
  tStatus2 status;
  // Lines 8..15 static high, 0..7 into correlated output.
  port0().setLineKind(0xFF00, nVQHUQ100::kLineKindOutput, status);
  port0().writeLines(0xFF00, 0xFF00, status);
  putInCorrelatedOutput(kLineMask, status);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  EXPECT_EQ(port0().correlatedOutputLines(), kLineMask);
  EXPECT_EQ(controller().correlatedLines(), kLineMask) << "port 0 told the controller";
  EXPECT_EQ(digital->port0Driven() & 0xFFFF, 0xFFFFu);

  const std::vector<uint32_t> samples = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x5A, 0xA5};
  // The commit primes the empty FIFO with one zero word: the cycle's first
  // update puts that out, so the cycle is one update longer than the data.
  const uint32_t updates = static_cast<uint32_t>(samples.size()) + 1;
  commitAndArm(updates, status);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  // The commit's FIFO programming set 0x20 bit 29 (the FIFO enabled): the
  // samples go to DO 0x0C from then on.
  EXPECT_EQ((window().writtenValue(doTimerRegister(0x20), 4) >> 29) & 1u, 1u);
  EXPECT_EQ(fifoWrites(0x0C), (std::vector<uint64_t>{0})) << "the idle fill";
  EXPECT_TRUE(fifoWrites(0x1C).empty());
  outTimer->clearStrobes();
  EXPECT_EQ(writeSamples(samples, status), 4 * samples.size());
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  const std::vector<uint64_t> written(samples.begin(), samples.end());
  EXPECT_EQ(fifoWrites(0x0C), written) << "one store per sample";
  EXPECT_TRUE(fifoWrites(0x1C).empty());

  tRecordingHardwareObserver observer;
  cdio->getCDOEventNotifier()->attachObserver(&observer, status);
  controller().start(status);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  ASSERT_TRUE(outTimer->running());
  EXPECT_EQ(fifoWrites(0x0C), written) << "a filled FIFO is not primed again";

  // Update by update, each sample reaches the lines; the static lines stay.
  std::vector<uint64_t> expected = {0};
  expected.insert(expected.end(), written.begin(), written.end());
  for (uint32_t k = 0; k < updates; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(observer.segments(), 0u) << "before the cycle's last update";
    outTimer->tick();
    uint32_t levels = 0;
    port0().readLines(0xFFFF, &levels, status);
    EXPECT_EQ(levels, 0xFF00u | static_cast<uint32_t>(expected[k]));
  }
  EXPECT_EQ(outTimer->putOut(), expected);
  EXPECT_EQ(outTimer->queued(), 0u);
  // The cycle's end is the segment event.
  EXPECT_EQ(observer.segments(), 1u);
  EXPECT_TRUE(observer.codes().empty());
  EXPECT_EQ(controller().getGeneratedSampleCount(status), updates);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);

  controller().stop(status);
  EXPECT_FALSE(outTimer->running());
  controller().disarm(status);
  cdio->getCDOEventNotifier()->detachObserver(status);
  controller().uncommit(status);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  EXPECT_FALSE(outTimer->armed());

  // The lines back to static output keep the level the generation left.
  port0().setLineKind(kLineMask, nVQHUQ100::kLineKindOutput, status);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  EXPECT_EQ(port0().correlatedOutputLines(), 0u);
  EXPECT_EQ(controller().correlatedLines(), 0u);
  EXPECT_EQ(digital->port0Levels() & 0xFFFF, 0xFF00u | samples.back());
  // A sample the FIFO would still hold no longer shows: the lines are static.
  digital->setCorrelatedOutput(0);
  EXPECT_EQ(digital->port0Levels() & 0xFFFF, 0xFF00u | samples.back());
  port0().writeLines(kLineMask, 0x3C, status);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  EXPECT_EQ(digital->port0Levels() & 0xFFFF, 0xFF3Cu);
}

// ---------------------------------------------------------------------------
// The watchdog against correlated output.

struct tExpiryCase {
  const char* name;
  uint8_t group0;  // port 0's lines 0..7 the expiry affects
  uint8_t group1;  // lines 8..15
  uint32_t lines;  // lines in correlated-output kind
  bool meets;
};

const tExpiryCase kExpiryCases[] = {
    {"SameLines", 0xFF, 0x00, 0xFF, true},
    {"OneSharedLine", 0x80, 0x00, 0x81, true},
    {"SharedLineInTheSecondGroup", 0x00, 0x01, 0x1FF, true},
    {"DisjointInOneGroup", 0xF0, 0x00, 0x0F, false},
    {"DisjointGroups", 0x00, 0xFF, 0xFF, false},
};

class tCDOAgainstTheWatchdog : public tCorrelatedOutputBoard, public ::testing::WithParamInterface<tExpiryCase> {};

TEST_P(tCDOAgainstTheWatchdog, StartIsRefusedNamingTheDeviceOnlyWhereThePendingExpiryMeetsTheLines) {
  const tExpiryCase& c = GetParam();
  tStatus2 status;
  putInCorrelatedOutput(c.lines, status);
  armWatchdog(c.group0, c.group1, status);
  commitAndArm(4, status);
  writeSamples({1, 2, 3, 4}, status);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  EXPECT_EQ(controller().watchdogAffectedLines() & 0xFFFF, uint32_t{c.group0} | (uint32_t{c.group1} << 8));

  // Not yet run out: start would go.
  EXPECT_FALSE(digital->advance(99'000));
  EXPECT_FALSE(controller().isExpired());
  EXPECT_TRUE(digital->advance(2'000));
  ASSERT_EQ(raised, 1u);
  EXPECT_EQ(dispatchCode, 0);
  EXPECT_TRUE(controller().isExpired()) << "the handler reached the CDO controller";

  controller().start(status);
  if (c.meets) {
    EXPECT_EQ(status.getCode(), kErrWatchdogExpiredLines);
    EXPECT_EQ(describedDevice(status), deviceText(bus().deviceGuid()));
    EXPECT_FALSE(outTimer->running()) << "nothing started";
  } else {
    EXPECT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
    EXPECT_TRUE(outTimer->running());
  }
  tStatus2 down;
  controller().stop(down);
  controller().disarm(down);
  controller().uncommit(down);
  EXPECT_EQ(down.getCode(), 0) << nTestStatus::whereOf(down);

  // Once the expiry is cleared, the same start goes.
  if (c.meets) {
    tStatus2 again;
    dio->getQTM3WatchdogInterruptHandler()->rearm(again);
    EXPECT_FALSE(controller().isExpired());
    commitAndArm(4, again);
    writeSamples({1, 2, 3, 4}, again);
    controller().start(again);
    EXPECT_EQ(again.getCode(), 0) << nTestStatus::whereOf(again);
    controller().stop(again);
    controller().disarm(again);
    controller().uncommit(again);
  }
  detachWatchdog();
}

TEST_P(tCDOAgainstTheWatchdog, AnExpiryDuringOutputReachesTheObserverFromDispatchOnlyWhereItMeetsTheLines) {
  const tExpiryCase& c = GetParam();
  tStatus2 status;
  putInCorrelatedOutput(c.lines, status);
  armWatchdog(c.group0, c.group1, status);
  commitAndArm(8, status);
  writeSamples({1, 2, 3, 4, 5, 6, 7, 8}, status);
  tRecordingHardwareObserver observer;
  cdio->getCDOEventNotifier()->attachObserver(&observer, status);
  controller().start(status);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  outTimer->tick(3);
  EXPECT_EQ(outTimer->putOut().size(), 3u);

  // The model runs the watchdog out; its interrupt goes through the general
  // dispatcher under the board-services bus's spin lock, where a wait or a
  // paged allocation would abort the run.
  EXPECT_TRUE(digital->advance(101'000));
  ASSERT_EQ(raised, 1u);
  EXPECT_EQ(dispatchCode, 0);
  EXPECT_TRUE(controller().isExpired());
  if (c.meets) {
    EXPECT_EQ(observer.codes(), (std::vector<int32_t>{kErrWatchdogExpiredLines}));
    ASSERT_EQ(observer.irqls().size(), 1u);
    EXPECT_EQ(observer.irqls()[0], DISPATCH_LEVEL);
  } else {
    EXPECT_TRUE(observer.codes().empty());
  }
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL) << "dispatch gave the level back";
  // The generation itself goes on until the task stops it.
  EXPECT_TRUE(outTimer->running());

  controller().stop(status);
  controller().disarm(status);
  cdio->getCDOEventNotifier()->detachObserver(status);
  controller().uncommit(status);
  EXPECT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  detachWatchdog();
}

INSTANTIATE_TEST_SUITE_P(Masks, tCDOAgainstTheWatchdog, ::testing::ValuesIn(kExpiryCases),
                         [](const ::testing::TestParamInfo<tExpiryCase>& info) { return info.param.name; });

}  // namespace
}  // namespace nCDIOTest
