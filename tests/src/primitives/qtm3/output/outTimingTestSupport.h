// Fixtures of the output timing tests: the bus-interface and AO blocks at
// their places in one simulated QTM3 window, each behind a memory-mapped bus
// of its own, the out-timer model over the AO block's timer, the AO block's
// interrupt dispatcher (which the model fires), and the output path built on
// them as the AO bundle builds it: translator, AO FIFO, timing controller
// over a recording PLL. Also the observers and sinks that record what
// reached them, and a virtual clock whose yields are coarse enough that a
// bounded poll ends after some hundreds of rounds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "caps/tProductCapsRecord.h"
#include "harness/clock.h"
#include "outTimerModel.h"
#include "primitives/output/outputTimingSettingsData.h"
#include "primitives/qtm3/ao/tQTM3AOTranslator.h"
#include "primitives/qtm3/ao/tQTM3AO_FIFOPrimitive.h"
#include "primitives/qtm3/output/tQTM3OutputTimingControllerPrimitive.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3/engine/registerBus.h"
#include "qtm3runtime/pll.h"
#include "regmaps/qtm3/tAO.h"
#include "regmaps/qtm3/tBusInterface.h"
#include "regmaps/qtm3/tDO.h"
#include "simRegisterWindow.h"
#include "testkit/mapTestSupport.h"
#include "testkit/outputTimingFakes.h"
#include "testkit/recordingHardwareObserver.h"

namespace nOutTimingTest {

using namespace nMapTest;
using nSim::tOutTimerModel;
using nVQTESSP100::iOutputTimingEventSink;
using nTestFakes::tRecordingHardwareObserver;
using nTestFakes::tRecordingOutputTimingSink;
using nTestFakes::tRecordingSampleCountObserver;
using nVQTESSP100::iSampleCountObserver;
using nVQTESSP100::tOutputProgrammingParams;
using nVQTESSP100::tQTM3AO_FIFOPrimitive;
using nVQTESSP100::tQTM3AOTranslator;
using nVQTESSP100::tQTM3OutputTimingControllerPrimitive;

// Places in the window (the QTM3 window's own offsets).
inline constexpr uint32_t kBusInterfaceBlock = 0x000;
inline constexpr uint32_t kBusInterfaceReadBack = 0x70;
inline constexpr uint32_t kAOBlock = 0x400;
inline constexpr uint32_t kAOReadBack = 0x58;
inline constexpr uint32_t kWindowSize = 0x500;
inline constexpr uint32_t kTimer = kAOBlock + 0x70;

// Timer registers, as window offsets.
constexpr uint32_t timerAt(uint32_t offset) { return kTimer + offset; }
inline constexpr uint32_t kCommand = timerAt(0x00);
inline constexpr uint32_t kStatus = timerAt(0x00);
inline constexpr uint32_t kCount04 = timerAt(0x04);
inline constexpr uint32_t kCount08 = timerAt(0x08);
inline constexpr uint32_t kCount0C = timerAt(0x0C);
inline constexpr uint32_t kCount10 = timerAt(0x10);
inline constexpr uint32_t kCount14 = timerAt(0x14);
inline constexpr uint32_t kMode1C = timerAt(0x1C);
inline constexpr uint32_t kMode20 = timerAt(0x20);
inline constexpr uint32_t kList26 = timerAt(0x26);
inline constexpr uint32_t kEnable28 = timerAt(0x28);
inline constexpr uint32_t kDisable2C = timerAt(0x2C);
inline constexpr uint32_t kConfig34 = timerAt(0x34);
// AO block registers.
inline constexpr uint32_t kListEntry40 = kAOBlock + 0x40;
inline constexpr uint32_t kListStart44 = kAOBlock + 0x44;
inline constexpr uint32_t kSelects48 = kAOBlock + 0x48;
inline constexpr uint32_t kData58 = kAOBlock + 0x58;
inline constexpr uint32_t kStrobe78 = kBusInterfaceBlock + 0x78;

constexpr uint32_t bit(uint32_t n) { return uint32_t{1} << n; }

inline tAccess aoReadBack() { return rd(kAOBlock + kAOReadBack, 4, 0); }
inline tAccess busInterfaceReadBack() { return rd(kBusInterfaceBlock + kBusInterfaceReadBack, 4, 0); }

// The values the dispatcher writes to the timer's 0x28 and 0x2C for the
// sources the controller and the FIFO use.
inline constexpr uint32_t kEnable10 = 0x01000001u;
inline constexpr uint32_t kEnable12 = 0x04000004u;
inline constexpr uint32_t kEnable13 = 0x20000020u;
inline constexpr uint32_t kAcknowledge10 = bit(24);
inline constexpr uint32_t kAcknowledge12 = bit(26);
inline constexpr uint32_t kAcknowledge13 = bit(29);

// A generation that commits and arms: 100 samples, then 2 segments of 40,
// an update interval of 50, channels 0 and 1.
inline void fillStandardSettings(tOutputTimingSettingsData& settings) {
  settings.updateInterval = 50;
  settings.firstSegmentLength = 100;
  settings.segmentLength = 40;
  settings.segmentCount = 3;
  settings.extraWords.clear();
  settings.extraWords.push_back(0);
  settings.extraWords.push_back(1);
}

// Makes the clock virtual with a coarse yield, and real again after.
class tCoarseVirtualClock {
 public:
  explicit tCoarseVirtualClock(uint64_t yieldNanoseconds = 5'000'000) {
    _step = nPlatformHarness::tClock::yieldStep();
    nPlatformHarness::tClock::setVirtual(true);
    nPlatformHarness::tClock::setYieldStep(yieldNanoseconds);
  }
  ~tCoarseVirtualClock() {
    nPlatformHarness::tClock::setYieldStep(_step);
    nPlatformHarness::tClock::setVirtual(false);
  }
  tCoarseVirtualClock(const tCoarseVirtualClock&) = delete;
  tCoarseVirtualClock& operator=(const tCoarseVirtualClock&) = delete;

 private:
  uint64_t _step;
};

// The blocks, the model, the dispatcher and the output path over them.
struct tRig {
  explicit tRig(const tOutTimerModel::tOptions& options = {}, uint32_t busKind = kBusKindPCIe, bool withPLL = true)
      : model(window, tOutTimerModel::tLayout::ao(kAOBlock), options) {
    busDescriptor.kind = busKind;
    caps.bus = &busDescriptor;
    tStatus2 status;
    ao = buildMap<tAO>(aoBus, &status);
    busInterface = buildMap<tBusInterface>(busInterfaceBus, &status);
    EXPECT_EQ(status.getCode(), 0);
    record = {ao.get(), &ao->outTimer, 0, 0, 0, 0};
    dispatcher.reset(new tQTM3OutTimerInterruptDispatcher(&ao->outTimer, status));
    translator.reset(new tQTM3AOTranslator(&record, status));
    fifo.reset(new tQTM3AO_FIFOPrimitive(&record, translator.get(), dispatcher.get(), status));
    controller.reset(new tQTM3OutputTimingControllerPrimitive(&caps, &record, translator.get(), fifo.get(), &guid,
                                                              busInterface.get(), withPLL ? &pll : nullptr, status));
    controller->initialize(dispatcher.get(), status);
    EXPECT_EQ(status.getCode(), 0) << "bring-up";
    model.setDispatch([this](uint32_t word) {
      tStatus2 dispatch;
      dispatcher->dispatch(word, dispatch);
      dispatchCodes.push_back(dispatch.getCode());
    });
    window.clearLog();
    model.clearStrobes();
  }

  ~tRig() {
    // The controller goes before the FIFO, as the AO bundle deletes them.
    controller.reset();
    fifo.reset();
  }

  // Settings and parameters into the controller.
  void configure(const tOutputTimingSettingsData& settings, const tOutputProgrammingParams& params,
                 tStatus2& status) {
    controller->setSettings(settings, status);
    controller->setProgrammingParams(params, status);
  }
  // The standard generation, committed and armed; the log is cleared.
  void commitAndArm(tStatus2& status, const tOutputProgrammingParams& params = {}) {
    tOutputTimingSettingsData settings;
    fillStandardSettings(settings);
    configure(settings, params, status);
    controller->commit(status);
    controller->arm(status);
    window.clearLog();
    model.clearStrobes();
  }

  tLog take() { return takeLog(window); }
  uint32_t written(uint32_t offset, uint32_t width = 4) const {
    return static_cast<uint32_t>(window.writtenValue(offset, width));
  }

  nSim::tSimRegisterWindow window{kWindowSize};
  tOutTimerModel model;
  tMemoryMappedRegisterBus aoBus{static_cast<volatile uint8_t*>(window.base()) + kAOBlock, 0xAC, kAOReadBack,
                                 nullptr};
  tMemoryMappedRegisterBus busInterfaceBus{static_cast<volatile uint8_t*>(window.base()) + kBusInterfaceBlock, 0x88,
                                           kBusInterfaceReadBack, nullptr};
  std::unique_ptr<tAO> ao;
  std::unique_ptr<tBusInterface> busInterface;
  tOutTimerRecord record{};
  tBusDescriptor busDescriptor{};
  tProductCapsRecord caps{};
  tGUID guid{{1, 2, 3, 4}};
  nVQQTM3R100::tPLLPrimitive pll;
  tModulePtr<tQTM3OutTimerInterruptDispatcher> dispatcher;
  tModulePtr<tQTM3AOTranslator> translator;
  std::unique_ptr<tQTM3AO_FIFOPrimitive> fifo;
  std::unique_ptr<tQTM3OutputTimingControllerPrimitive> controller;
  std::vector<int32_t> dispatchCodes;
};

// Only the accesses at the given offsets, in order.
inline tLog only(const tLog& log, std::initializer_list<uint32_t> offsets) {
  tLog kept;
  for (const tAccess& access : log) {
    for (uint32_t offset : offsets) {
      if (access.offset == offset) {
        kept.push_back(access);
        break;
      }
    }
  }
  return kept;
}

inline std::vector<uint64_t> writesAt(const tLog& log, uint32_t offset) {
  std::vector<uint64_t> values;
  for (const tAccess& access : log) {
    if (access.write && access.offset == offset) values.push_back(access.value);
  }
  return values;
}

inline size_t readsAt(const tLog& log, uint32_t offset) {
  size_t count = 0;
  for (const tAccess& access : log) count += !access.write && access.offset == offset;
  return count;
}

}  // namespace nOutTimingTest
