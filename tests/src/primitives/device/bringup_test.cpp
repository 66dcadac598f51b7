// The five bridge-board devices: what each bring-up builds for a product
// variant on a simulated and a modelled board and whether it reached its
// last write (0x1FF into board services 0x38); the teardown orders; the
// counter count the Onyx and Garnet devices take from the descriptor; the
// Garnet and Beryl devices on a board that never shows ready; and a failed
// allocation at every step of every bring-up.
#include <gtest/gtest.h>

#include "boardVariants.h"
#include "deviceTestSupport.h"
#include "harness/faults.h"
#include "primitives/qtm3/cdio/tQTM3CDIOSubsystem.h"
#include "support/statusCodes.h"
#include "testkit/sweep.h"

namespace nDeviceTest {
namespace {

using tDevices = tBusFixture;

struct tBringUpCase {
  const char* name;
  tFamily family;
  uint32_t simulated;
  bool calibration;
  tVariant variant;
  int32_t code;
  tBuilt built;
  bool ready;  // 0x1FF reached board services 0x38
};

// On a simulated board the calibration storage comes up without touching
// hardware; on the modelled board the tests give none, so a product with
// AO is refused there (its channels have nowhere to read their codes from).
const tBringUpCase kBringUps[] = {
    {"Quartz, simulated, everything", tFamily::quartz, 1, true, {true, true, true, true}, 0,
     {true, true, true, true, true, true, true, true}, true},
    {"Quartz, simulated, AI only", tFamily::quartz, 1, true, {false, false, false, false}, 0,
     {true, true, true, true, false, false, false, false}, true},
    {"Quartz, simulated, DIO without correlated DIO", tFamily::quartz, 1, true, {false, true, false, false}, 0,
     {true, true, true, true, false, true, true, false}, true},
    {"Quartz, modelled, no AO", tFamily::quartz, 0, false, {false, true, true, true}, 0,
     {true, true, false, true, false, true, true, true}, true},
    {"Quartz, modelled, AO without calibration", tFamily::quartz, 0, false, {true, true, true, false},
     kErrMissingObject, {true, true, false, true, false, false, false, false}, false},
    {"Jasper, simulated, everything", tFamily::jasper, 1, true, {true, true, true, true}, 0,
     {true, true, true, true, true, true, true, true}, true},
    {"Jasper, modelled, no AO", tFamily::jasper, 0, false, {false, true, false, true}, 0,
     {true, true, false, true, false, true, true, true}, true},
    {"Onyx, simulated, everything", tFamily::onyx, 1, true, {true, true, true, true}, 0,
     {true, true, true, true, true, true, true, true}, true},
    {"Onyx, modelled, AI and DIO", tFamily::onyx, 0, false, {false, true, true, false}, 0,
     {true, true, false, true, false, true, true, false}, true},
    {"Onyx, modelled, AO without calibration", tFamily::onyx, 0, false, {true, false, false, false},
     kErrMissingObject, {true, true, false, true, false, false, false, false}, false},
    {"Garnet, simulated, AI and DIO", tFamily::garnet, 1, true, {false, true, true, false}, 0,
     {true, true, true, true, false, true, true, false}, true},
    {"Garnet, simulated, everything", tFamily::garnet, 1, true, {true, true, true, false}, 0,
     {true, true, true, true, true, true, true, false}, true},
    {"Garnet, modelled, AO without calibration", tFamily::garnet, 0, false, {true, true, true, false},
     kErrMissingObject, {true, true, false, true, false, false, false, false}, false},
    {"Beryl, simulated, everything", tFamily::beryl, 1, true, {true, true, true, true}, 0,
     {true, true, true, true, true, true, true, true}, true},
    {"Beryl, modelled, no AO", tFamily::beryl, 0, false, {false, true, true, true}, 0,
     {true, true, false, true, false, true, true, true}, true},
};

TEST_F(tDevices, BringUpBuildsWhatTheProductAsksFor) {
  tFrontEndClasses classes;
  for (const tBringUpCase& c : kBringUps) {
    SCOPED_TRACE(c.name);
    tBoard board(c.family, c.simulated, c.calibration);
    if (c.family == tFamily::garnet && c.simulated == 0) nSim::garnetBoardEndpoint(board.model.window());
    tProductVariant product(c.family, c.variant);
    tStatus2 status;
    tDeviceUnderTest dut(board, &product.record, status);
    EXPECT_EQ(status.getCode(), c.code) << "last step " << dut.device->lastStep();
    EXPECT_EQ(builtOf(*dut.device), c.built);
    EXPECT_EQ(board.readyWritten(dut.device->qtm3Bus()), c.ready);
    EXPECT_EQ(dut.device->cdioSubsystem() != nullptr, c.built.dio && c.variant.cdio && c.code == 0);
    if (dut.device->cdioSubsystem() != nullptr) {
      EXPECT_NE(dut.device->cdioSubsystem()->getCDOTimingController(), nullptr);
    }
  }
  EXPECT_EQ(nVQQTM3R100::tPLLPrimitiveFactory::live(), 0u) << "every PLL made was destroyed";
}

TEST_F(tDevices, TransferSizesComeFromTheBridgeButBerylsBIsFixed) {
  struct tCase {
    tFamily family;
    uint32_t log2A;
    uint32_t log2B;
    uint32_t a;
    uint16_t b;
  };
  const tCase cases[] = {
      {tFamily::quartz, 9, 9, 512, 512},
      {tFamily::onyx, 10, 3, 1024, 8},
      {tFamily::beryl, 10, 12, 1024, 256},
  };
  tFrontEndClasses classes;
  for (const tCase& c : cases) {
    SCOPED_TRACE(familyName(c.family));
    tBoard board(c.family, 0, false, {}, [&](tModel::tOptions& o) { nSim::transferSizeFields(o, c.log2A, c.log2B); });
    tProductVariant product(c.family, {false, false, false, false});
    tStatus2 status;
    tDeviceUnderTest dut(board, &product.record, status);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(dut.device->transferSizeA(), c.a);
    EXPECT_EQ(dut.device->transferSizeB(), c.b);
  }
}

TEST_F(tDevices, TheRevisionWordPicksThePLLRevision) {
  struct tCase {
    uint32_t word;
    uint32_t revision;
  };
  tFrontEndClasses classes;
  for (const tCase& c : {tCase{0x08050501, 2}, tCase{0x08050509, 1}, tCase{0, 0}}) {
    SCOPED_TRACE(c.word);
    tBoard board(tFamily::quartz, 0, false);
    nSim::revisionWord(board.model.window(), c.word);
    tProductVariant product(tFamily::quartz, {false, false, false, false});
    tStatus2 status;
    tDeviceUnderTest dut(board, &product.record, status);
    ASSERT_EQ(status.getCode(), 0);
    auto* pll = nVQQTM3R100::tPLLPrimitiveFactory::boardPLL(dut.device->pll());
    ASSERT_NE(pll, nullptr);
    EXPECT_EQ(pll->parameters().revision, c.revision);
    EXPECT_EQ(pll->parameters().pcie, 0u) << "a PXI Express record";
    EXPECT_EQ(pll->parameters().generalDispatcher, dut.device->generalDispatcher());
  }
}

// The teardown of a full Quartz device, and of each family, follows its
// own order; the interrupt path goes after everything that hangs on it.
TEST_F(tDevices, TeardownRunsInTheFamilysOrder) {
  struct tCase {
    tFamily family;
    std::vector<std::string> order;
  };
  const std::vector<std::string> interrupts = {
      "interrupts off",     "general dispatcher", "counter dispatcher", "counter dispatcher",
      "counter dispatcher", "counter dispatcher", "DO dispatcher",      "AO dispatcher",
      "DI dispatcher",      "AI dispatcher"};
  auto with = [&](std::vector<std::string> head, std::vector<std::string> middle, std::vector<std::string> tail) {
    head.insert(head.end(), middle.begin(), middle.end());
    head.insert(head.end(), interrupts.begin(), interrupts.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const std::vector<std::string> proxyAndBus = {"top dispatcher leaves the proxy", "top dispatcher", "interrupt proxy",
                                                "board bus"};
  std::vector<std::string> beryl = proxyAndBus;
  beryl.insert(beryl.begin(), "board endpoint stop");
  const tCase cases[] = {
      {tFamily::quartz,
       with({"analog trigger", "source adaptor 1", "source adaptor 0", "change detection", "DIO subsystem", "CDIO subsystem", "AO",
             "post-flush strategy", "AI subsystem"},
            {"PLL", "calibration subsystem"}, proxyAndBus)},
      {tFamily::onyx,
       with({"analog trigger", "source adaptor 1", "source adaptor 0", "change detection", "DIO subsystem", "CDIO subsystem", "AO",
             "AI subsystem"},
            {"PLL", "calibration subsystem"}, proxyAndBus)},
      {tFamily::beryl,
       with({"analog trigger", "source adaptor 1", "source adaptor 0", "change detection", "DIO subsystem", "CDIO subsystem", "AO",
             "AI subsystem"},
            {"PLL", "calibration subsystem"}, beryl)},
  };
  tFrontEndClasses classes;
  for (const tCase& c : cases) {
    SCOPED_TRACE(familyName(c.family));
    tBoard board(c.family, 1, true);
    tProductVariant product(c.family, {true, true, true, true});
    tTeardownLog log;
    {
      tStatus2 status;
      tDeviceUnderTest dut(board, &product.record, status);
      ASSERT_EQ(status.getCode(), 0);
      dut.device->setTeardownObserver(&log);
    }
    EXPECT_EQ(log.deleted, c.order);
  }
}

TEST_F(tDevices, GarnetTeardownTakesTheBoardMapsDownAfterTheInterruptPath) {
  tFrontEndClasses classes;
  tBoard board(tFamily::garnet, 0, false);
  nSim::garnetBoardEndpoint(board.model.window());
  tProductVariant product(tFamily::garnet, {false, true, false, false});
  tTeardownLog log;
  {
    tStatus2 status;
    tDeviceUnderTest dut(board, &product.record, status);
    ASSERT_EQ(status.getCode(), 0);
    ASSERT_NE(dut.garnet->garnet(), nullptr);
    ASSERT_NE(dut.garnet->statusPushManager(), nullptr);
    dut.device->setTeardownObserver(&log);
  }
  const size_t push = log.at("status-push manager");
  const size_t ai = log.at("AI subsystem");
  const size_t proxy = log.at("interrupt proxy");
  const size_t endpoint = log.at("board endpoint map");
  const size_t map = log.at("Garnet map");
  const size_t stream = log.at("board stream-circuit map");
  ASSERT_NE(push, std::string::npos);
  EXPECT_LT(log.at("DIO subsystem"), push);
  EXPECT_LT(push, ai);
  EXPECT_LT(ai, proxy);
  EXPECT_LT(proxy, endpoint);
  EXPECT_LT(endpoint, map);
  EXPECT_LT(map, stream);
  EXPECT_EQ(log.deleted.back(), "board bus");
}

// Counter i lands at table entry 2 + i; the count comes from the
// descriptor on Onyx and Garnet, and a count above four would run over the
// DI entry and past the table.
class tOnyxWithCounters final : public tLintelOnyxDevice {
 public:
  tOnyxWithCounters(uint8_t counters, tTesselDeviceContext* context, tStatus2& status)
      : tLintelOnyxDevice(kNode, kGuid, context, status), _descriptor(kQTM3InstanceDescriptor) {
    _descriptor.blocks[static_cast<uint32_t>(tQTM3Block::counters)].count = counters;
  }

 protected:
  const tQTM3InstanceDescriptor& instanceDescriptor() const override { return _descriptor; }

 private:
  tQTM3InstanceDescriptor _descriptor;
};

TEST_F(tDevices, OnyxCountersFollowTheDescriptorUpToFour) {
  struct tCase {
    uint8_t counters;
    int32_t code;
    std::vector<bool> entries;  // top entries 2..5 filled
  };
  const tCase cases[] = {
      {2, 0, {true, true, false, false}},
      {4, 0, {true, true, true, true}},
      {0, 0, {false, false, false, false}},
      {5, kErrNotAllowed, {false, false, false, false}},
  };
  tFrontEndClasses classes;
  for (const tCase& c : cases) {
    SCOPED_TRACE(int{c.counters});
    tBoard board(tFamily::onyx, 1, true);
    tStatus2 status;
    tModulePtr<tOnyxWithCounters> device(new tOnyxWithCounters(c.counters, &board.context, status));
    device->initialize(status);
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(device->counterDispatcherCount(), c.code == 0 ? c.counters : 0u);
    if (c.code != 0) {
      EXPECT_EQ(device->interruptProxy(), nullptr) << "refused before anything of the path is built";
      EXPECT_EQ(device->topDispatcher(), nullptr);
      continue;
    }
    ASSERT_NE(device->topDispatcher(), nullptr);
    std::vector<bool> entries;
    for (uint32_t i = 0; i < 4; ++i) entries.push_back(device->topDispatcher()->blockDispatcher(2 + i) != nullptr);
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(device->topDispatcher()->blockDispatcher(6) != nullptr, c.code == 0) << "the DI entry";
  }
}

TEST_F(tDevices, OnyxWithoutAIIsNoError) {
  tBoard board(tFamily::onyx, 1, true);
  tProductVariant product(tFamily::onyx, {false, true, false, false});
  product.record.aiCaps = nullptr;
  tStatus2 status;
  tDeviceUnderTest dut(board, &product.record, status);
  EXPECT_EQ(status.getCode(), 0);
  auto* onyx = static_cast<tLintelOnyxDevice*>(dut.device.get());
  EXPECT_EQ(onyx->aiSubsystem(), nullptr);
  EXPECT_NE(onyx->dioSubsystem(), nullptr);
  EXPECT_TRUE(board.readyWritten(onyx->qtm3Bus()));
}

TEST_F(tDevices, QuartzWithoutAIEndsAfterThePLL) {
  tBoard board(tFamily::quartz, 1, true);
  tProductVariant product(tFamily::quartz, {true, true, true, true});
  product.record.aiCaps = nullptr;
  tStatus2 status;
  tDeviceUnderTest dut(board, &product.record, status);
  EXPECT_EQ(status.getCode(), kErrNotAllowed);
  EXPECT_NE(dut.device->pll(), nullptr);
  EXPECT_EQ(dut.device->aoPrimitive(), nullptr);
  EXPECT_FALSE(board.readyWritten(dut.device->qtm3Bus()));
}

TEST_F(tDevices, AJasperBusWhoseMapCannotBeBuiltLeavesNoBus) {
  // The Jasper map is the bus's last allocation: fail allocations until the
  // bus step is the one that fails, and check it left nothing.
  tFrontEndClasses classes;
  bool seen = false;
  for (uint64_t n = 1; n < 400 && !seen; ++n) {
    tBoard board(tFamily::jasper, 1, true);
    tProductVariant product(tFamily::jasper, {false, false, false, false});
    tStatus2 status;
    tModulePtr<tWithProduct<tLintelJasperDevice>> device(
        new tWithProduct<tLintelJasperDevice>(&product.record, kNode, kGuid, &board.context, status));
    ASSERT_EQ(status.getCode(), 0);
    nPlatformHarness::tAllocationFaults::failNth(n);
    device->initialize(status);
    nPlatformHarness::tAllocationFaults::disarm();
    if (std::string(device->lastStep()) == "board bus" && failed(status)) {
      EXPECT_EQ(device->boardBus(), nullptr);
      EXPECT_EQ(device->qtm3Bus(), nullptr);
      seen = true;
    }
  }
  EXPECT_TRUE(seen);
}

// A board that never shows ready: the whole limit goes to the first poll,
// the later stages read once, 0x202 still reaches 0x688 and the flag
// becomes 1. A Beryl device then stays minimal without writing 0x38; a
// Garnet one still builds its interrupt path, PLL, AI and digital I/O and
// ends with 0x38, only without board maps, status push and AO.
TEST_F(tDevices, ABoardThatNeverComesUpIsMinimal) {
  tFrontEndClasses classes;
  for (tFamily family : {tFamily::garnet, tFamily::beryl}) {
    SCOPED_TRACE(familyName(family));
    tFastVirtualClock clock;
    tBoard board(family, 0, false, nSim::tBoardReadinessModel::neverReady());
    if (family == tFamily::garnet) nSim::garnetBoardEndpoint(board.model.window());
    tProductVariant product(family, {true, true, true, false});
    tStatus2 status;
    tDeviceUnderTest dut(board, &product.record, status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(board.postLoadFlag, 1u);
    EXPECT_TRUE(board.ready.commandWritten()) << "0x202 into 0x688 in any case";
    EXPECT_EQ(board.ready.reads(0x448), 1u) << "stage 3 reads once after the deadline";
    EXPECT_EQ(board.ready.reads(0x68C), 1u);
    EXPECT_EQ(board.readyWritten(dut.device->qtm3Bus()), family == tFamily::garnet);
    EXPECT_EQ(dut.device->aoPrimitive(), nullptr);
    if (family == tFamily::garnet) {
      EXPECT_EQ(dut.garnet->readinessFlag(), 1u);
      EXPECT_EQ(dut.garnet->garnet(), nullptr);
      EXPECT_EQ(dut.garnet->statusPushManager(), nullptr);
      EXPECT_NE(dut.device->interruptProxy(), nullptr) << "the interrupt path is built";
      EXPECT_NE(dut.device->dioSubsystem(), nullptr);
    } else {
      auto* beryl = static_cast<tLintelBerylDevice*>(dut.device.get());
      EXPECT_NE(beryl->boardBus(), nullptr);
      EXPECT_EQ(beryl->boardBus()->boardMap(), nullptr);
      EXPECT_EQ(dut.device->interruptProxy(), nullptr);
      EXPECT_EQ(dut.device->pll(), nullptr);
    }
  }
}

TEST_F(tDevices, BerylTeardownStopsTheBoardEndpointBeforeTheTopDispatcherLeaves) {
  tFrontEndClasses classes;
  tBoard board(tFamily::beryl, 0, false);
  tProductVariant product(tFamily::beryl, {false, true, true, false});
  tTeardownLog log;
  {
    tStatus2 status;
    tDeviceUnderTest dut(board, &product.record, status);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(dut.device->transferSizeB(), 256u);
    EXPECT_EQ(writesAt(board.model.window().log(), 0x40000 + 0x2208), std::vector<uint64_t>{0x18});
    board.model.window().clearLog();
    dut.device->setTeardownObserver(&log);
  }
  EXPECT_EQ(writesAt(board.model.window().log(), kBerylEndpoint2204), std::vector<uint64_t>{2});
  EXPECT_LT(log.at("board endpoint stop"), log.at("top dispatcher leaves the proxy"));
  EXPECT_LT(log.at("AI dispatcher"), log.at("board endpoint stop"));
  EXPECT_EQ(writesAt(board.model.window().log(), kBusInterface78), std::vector<uint64_t>{0x07FF0000});
}

// Every allocation of every bring-up and teardown fails once, and in
// sticky mode every one from it on (memory stays gone): the bring-up
// either reports an error or comes up whole, with every part a bring-up
// without a failure builds (no part of it is optional), and everything
// comes back either way.
TEST_F(tDevices, EveryFailedAllocationIsReportedOrSurvivedWhole) {
  using nPlatformHarness::tAllocationFaults;
  tFrontEndClasses classes;
  for (tFamily family : {tFamily::quartz, tFamily::jasper, tFamily::onyx, tFamily::garnet, tFamily::beryl}) {
    SCOPED_TRACE(familyName(family));
    tProductVariant product(family, {true, true, true, family != tFamily::garnet});
    std::map<uint32_t, int64_t> whole;
    tBuilt wholeBuilt;
    {
      tBoard board(family, 1, true);
      tStatus2 status;
      tDeviceUnderTest dut(board, &product.record, status);
      ASSERT_EQ(status.getCode(), 0);
      whole = tAllocationFaults::liveCounts();
      wholeBuilt = builtOf(*dut.device);
    }
    for (nTestSupport::tFailureMode mode : {nTestSupport::tFailureMode::kOnlyTheNth,
                                            nTestSupport::tFailureMode::kFromTheNthOn}) {
      uint64_t reported = 0;
      nTestSupport::tSweepOptions options;
      options.mode = mode;
      nTestSupport::sweepAllocationFailures(
          [&](const nTestSupport::tSweepRun&) {
            tBoard board(family, 1, true);
            tStatus2 status;
            tDeviceUnderTest dut(board, &product.record, status);
            if (!dut.device) return;  // the device object itself could not be had
            if (failed(status)) {
              ++reported;
              return;
            }
            if (!tAllocationFaults::fired()) return;
            EXPECT_EQ(builtOf(*dut.device), wholeBuilt) << "last step " << dut.device->lastStep();
            EXPECT_TRUE(board.readyWritten(dut.device->qtm3Bus()));
            EXPECT_EQ(nTestSupport::partsMissing(whole, tAllocationFaults::liveCounts()), "")
                << "came up with status 0 but without what the failed allocation was for";
          },
          options);
      EXPECT_GT(reported, 40u);
    }
    EXPECT_EQ(nVQQTM3R100::tPLLPrimitiveFactory::live(), 0u);
  }
}

// A modelled board that stops answering at any register access of its
// bring-up or teardown, once or for good (reads all ones, writes lost,
// every later poll running into its limit): the bring-up reports an error
// or comes up whole, except that a Garnet or Beryl board that never showed
// ready comes up minimal without an error (its board maps, status push and
// AO, and on Beryl everything after the bus, are the parts it may lack);
// nothing is left behind.
TEST_F(tDevices, ABoardThatStopsAnsweringIsReportedOrComesUpWhole) {
  using nPlatformHarness::tRegisterFaults;
  struct tCase {
    tFamily family;
    tVariant variant;
  };
  const tCase cases[] = {
      {tFamily::quartz, {false, true, true, true}}, {tFamily::jasper, {false, true, false, true}},
      {tFamily::onyx, {false, true, true, false}},  {tFamily::garnet, {false, true, true, false}},
      {tFamily::beryl, {false, true, true, true}},
  };
  tFrontEndClasses classes;
  for (const tCase& c : cases) {
    SCOPED_TRACE(familyName(c.family));
    tProductVariant product(c.family, c.variant);
    auto bringUp = [&](const std::function<void(tBoard&, tDeviceUnderTest&, tStatus2&)>& check) {
      tFastVirtualClock clock;
      tBoard board(c.family, 0, false);
      if (c.family == tFamily::garnet) nSim::garnetBoardEndpoint(board.model.window());
      tStatus2 status;
      tDeviceUnderTest dut(board, &product.record, status);
      check(board, dut, status);
    };
    tBuilt whole;
    tRegisterFaults::failNth(~uint64_t{0});  // counts, fails nothing
    bringUp([&](tBoard&, tDeviceUnderTest& dut, tStatus2& status) {
      ASSERT_EQ(status.getCode(), 0);
      whole = builtOf(*dut.device);
    });
    const uint64_t accesses = tRegisterFaults::accesses();
    tRegisterFaults::disarm();
    ASSERT_GT(accesses, 100u);
    uint64_t reported = 0;
    uint64_t minimal = 0;
    for (nTestSupport::tFailureMode mode : {nTestSupport::tFailureMode::kOnlyTheNth,
                                            nTestSupport::tFailureMode::kFromTheNthOn}) {
      nTestSupport::sweepRegisterFaults(
          [&](const nTestSupport::tSweepRun&) {
            bringUp([&](tBoard& board, tDeviceUnderTest& dut, tStatus2& status) {
              if (!dut.device || !tRegisterFaults::fired()) return;
              if (failed(status)) {
                ++reported;
                return;
              }
              if (builtOf(*dut.device) == whole) return;
              ++minimal;
              const bool neverReady = (c.family == tFamily::garnet || c.family == tFamily::beryl) &&
                                      board.postLoadFlag == 1;
              EXPECT_TRUE(neverReady) << "status 0 but " << builtOf(*dut.device) << " of " << whole << ", last step "
                                      << dut.device->lastStep();
            });
          },
          accesses, mode);
    }
    EXPECT_GT(reported, 40u) << "a board gone early is reported";
    EXPECT_EQ(minimal > 0, c.family == tFamily::beryl) << "only Beryl polls for ready on this path";
    EXPECT_EQ(nVQQTM3R100::tPLLPrimitiveFactory::live(), 0u);
  }
}

}  // namespace
}  // namespace nDeviceTest
