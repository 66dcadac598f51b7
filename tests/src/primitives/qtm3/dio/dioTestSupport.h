// Fixtures of the static digital tests: the four blocks a port or the
// watchdog reaches (board services, triggers, DO, DI) at their places in one
// simulated QTM3 window with the digital-blocks model behind it, each block
// behind a memory-mapped bus of its own with its read-back register, so
// that the log shows every access of every block in the order it happened.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "digitalBlocksModel.h"
#include "objects/tGUID.h"
#include "primitives/qtm3/dio/iQTM3CDOLineControl.h"
#include "qtm3/bridge/tQTM3WatchdogInterruptHandler.h"
#include "qtm3/engine/registerBus.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "regmaps/qtm3/tDI.h"
#include "regmaps/qtm3/tDO.h"
#include "regmaps/qtm3/tTriggers.h"
#include "status/tStatus2.h"
#include "status/tStatus2Description.h"
#include "testkit/mapTestSupport.h"
#include "testkit/watchdogFakes.h"

namespace nDioTest {

using namespace nMapTest;
using nSim::tDigitalBlocksModel;

inline constexpr uint32_t kServicesReadBack = 0x60;
inline constexpr uint32_t kTriggersReadBack = 0xDC;
inline constexpr uint32_t kDOReadBack = 0x00;
inline constexpr uint32_t kDIReadBack = 0x04;

// Offsets in the whole window.
constexpr uint32_t di(uint32_t offset) { return tDigitalBlocksModel::kDI + offset; }
constexpr uint32_t dout(uint32_t offset) { return tDigitalBlocksModel::kDO + offset; }
constexpr uint32_t trig(uint32_t offset) { return tDigitalBlocksModel::kTriggers + offset; }
constexpr uint32_t bs(uint32_t offset) { return tDigitalBlocksModel::kBrdServices + offset; }

inline tAccess diReadBack() { return rd(di(kDIReadBack), 4, 0); }
inline tAccess doReadBack() { return rd(dout(kDOReadBack), 4, 0); }
inline tAccess triggersReadBack() { return rd(trig(kTriggersReadBack), 4, 0); }
inline tAccess servicesReadBack() { return rd(bs(kServicesReadBack), 4, 0); }

inline const tGUID kDevice{{0x00C0FFEE, 0x12345678, 0x9ABCDEF0, 0x00000001}};
inline const char* const kDeviceText = "{00C0FFEE-1234-5678-9ABC-DEF000000001}";

// The device named in a status's description, "" when none.
inline std::string describedDevice(const tStatus2& status) {
  const iStatus2Implementation* impl = status.getImplementation();
  if (impl == nullptr) return "";
  const std::string text = impl->getDescription();
  const std::string item = "1=";
  const size_t at = text.find(item);
  return at == std::string::npos ? "" : text.substr(at + item.size(), tGUIDReportable::kTextLength);
}

// The four maps over one window with the model behind them.
struct tDigitalBoard {
  explicit tDigitalBoard(const tDigitalBlocksModel::tOptions& options = {}) : model(window, options) {
    tStatus2 status;
    services = buildMap<tBrdServices>(servicesBus, &status);
    triggers = buildMap<tTriggers>(triggersBus, &status);
    outputs = buildMap<tDO>(doBus, &status);
    inputs = buildMap<tDI>(diBus, &status);
    EXPECT_EQ(status.getCode(), 0);
    window.clearLog();
  }

  tLog take() { return takeLog(window); }
  // Only the writes since the last call.
  tLog takeWrites() {
    tLog writes;
    for (const tAccess& a : take()) {
      if (a.write) writes.push_back(a);
    }
    return writes;
  }
  volatile uint8_t* at(uint32_t offset) { return static_cast<volatile uint8_t*>(window.base()) + offset; }

  nSim::tSimRegisterWindow window{tDigitalBlocksModel::kWindowSize};
  tDigitalBlocksModel model;
  tMemoryMappedRegisterBus servicesBus{at(tDigitalBlocksModel::kBrdServices), tBrdServices::kWindowSize,
                                       kServicesReadBack, nullptr};
  tMemoryMappedRegisterBus triggersBus{at(tDigitalBlocksModel::kTriggers), tTriggers::kWindowSize, kTriggersReadBack,
                                       nullptr};
  tMemoryMappedRegisterBus doBus{at(tDigitalBlocksModel::kDO), tDO::kWindowSize, kDOReadBack, nullptr};
  tMemoryMappedRegisterBus diBus{at(tDigitalBlocksModel::kDI), tDI::kWindowSize, kDIReadBack, nullptr};
  std::unique_ptr<tBrdServices> services;
  std::unique_ptr<tTriggers> triggers;
  std::unique_ptr<tDO> outputs;
  std::unique_ptr<tDI> inputs;
};

// The CDO timing controller as port 0 sees it: what it was told, in order.
class tRecordingCDO final : public nVQTESSP100::iQTM3CDOLineControl {
 public:
  struct tCall {
    std::string what;
    uint32_t lines;
    bool operator==(const tCall&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const tCall& call) {
      return out << call.what << "(0x" << std::hex << call.lines << std::dec << ")";
    }
  };
  void setCorrelatedLineMask(uint32_t lines) override {
    this->lines = lines;
    calls.push_back({"lines", lines});
  }
  void clearOutputFIFO(tStatus2& status) override {
    if (status.isFatal()) return;
    calls.push_back({"clear", 0});
  }
  std::vector<tCall> take() {
    std::vector<tCall> taken;
    taken.swap(calls);
    return taken;
  }
  uint32_t lines = 0;
  std::vector<tCall> calls;
};

using nTestFakes::tRecordingExpiryTarget;

inline tWatchdogTargetList& fill(tWatchdogTargetList& list, std::initializer_list<iWatchdogExpiryTarget*> targets) {
  for (iWatchdogExpiryTarget* target : targets) EXPECT_TRUE(list.push_back(target));
  return list;
}
inline tWatchdogLineCounts& fill(tWatchdogLineCounts& list, std::initializer_list<uint32_t> counts) {
  for (uint32_t count : counts) EXPECT_TRUE(list.push_back(count));
  return list;
}

}  // namespace nDioTest
