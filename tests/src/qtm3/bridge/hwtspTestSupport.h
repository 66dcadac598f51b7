// Fixtures of the hardware-timed single-point tests: a board bus over the
// bridge model with its interrupt connected to the bridge's interrupt
// controller (as the interrupt proxy connects it), its status-push memory
// bound, a stream engine on circuit 0, and the virtual clock. Every live
// count per tag is checked at the end (tBusFixture).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "hob/sync.h"
#include "qtm3/bridge/tLintelDMAChannel.h"
#include "qtm3/bridge/tLintelInterruptController.h"
#include "qtm3/bridge/tStatusPushMemoryManager.h"
#include "regmaps/qtm3/tQtmEndpointRegMap.h"
#include "regmaps/qtm3/tStreamCircuitRegMap.h"
#include "src/qtm3/bridge/busTestSupport.h"
#include "streamEngineModel.h"
#include "support/tDMAMemory.h"

namespace nHWTSPTest {

using nBusTest::fail;
using nBusTest::fileOf;
using nBusTest::tAccess;
using nBusTest::tLog;
using nBusTest::tModel;
using nBusTest::wr;
using nPlatformHarness::tAllocationFaults;
using nPlatformHarness::tClock;
using tEngine = nSim::tStreamEngineModel;

inline constexpr uint32_t kQtm3 = 0x20000;
// The stream circuit the tests run, and where its window lies.
inline constexpr uint32_t kCircuit = 0;
inline constexpr uint32_t kCircuitBase = kQtm3 + 0x4000 + 0x2000 * kCircuit;
inline constexpr uint32_t circuitRegister(uint32_t offset) { return kCircuitBase + offset; }
// The DMA channel and the status-push slot it uses.
inline constexpr uint32_t kChannel = 2;
inline constexpr uint32_t kSlot = 1;
inline constexpr uint32_t kChannelBase = 0x2000 + kChannel * 0x100;

// The one way these tests build a map over a bus of their own.
template <class tMap>
std::unique_ptr<tMap> buildMap(iRegisterBus& bus, tStatus2* status) {
  return nBusTest::buildMap<tMap>(bus, status);
}

// A status made clean again for the next step of a test.
inline tStatus2& fresh(tStatus2& status) {
  status.clear();
  return status;
}

inline iSync* openEvent() { return syncOpen(tSyncParameters{1, 2, 12, 0}, nullptr); }

// The board: bus, connected interrupt, bound status-push memory.
class tBoardFixture : public nBusTest::tBusFixture {
 protected:
  void SetUp() override {
    tBusFixture::SetUp();
    tClock::setVirtual(true);
    _model = std::make_unique<tModel>(modelOptions());
    tStatus2 status;
    _bus = nBusTest::bringUp(0, _model->device(), nBusTest::oneInstance(), status);
    ASSERT_EQ(status.getCode(), 0);
    ASSERT_EQ(_model->device().connectInterrupt(
                  [](void* c) { return static_cast<tLintelInterruptController*>(c)->claim(); },
                  [](void* c) { static_cast<tLintelInterruptController*>(c)->service(); },
                  _bus->interruptController()),
              0);
    _pushMemory = std::make_unique<tQTM3PageList>();
    _pushMemory->allocate(manager().totalBytes(), tStatusRef::of(status));
    manager().attachMemory(_pushMemory.get(), status);
    ASSERT_EQ(status.getCode(), 0);
  }
  void TearDown() override {
    if (_model) _model->device().disconnectInterrupt();
    _bus.reset();
    _pushMemory.reset();
    _model.reset();
    tClock::setVirtual(false);
    tBusFixture::TearDown();
  }

  virtual tModel::tOptions modelOptions() const { return {}; }

  tModel& model() { return *_model; }
  nSim::tSimRegisterWindow& window() { return _model->window(); }
  tLintelQTM3Bus& bus() { return *_bus; }
  tStatusPushMemoryManager& manager() {
    tStatus2 status;
    return *_bus->getStatusPushMemoryManager(status);
  }
  tQtmEndpointRegMap& endpoint() {
    tStatus2 status;
    return *_bus->getEndpoint(status);
  }
  tStreamCircuitRegMap& circuit() {
    tStatus2 status;
    return *_bus->getStreamCircuit(kCircuit, status);
  }
  tLintelDMAChannel& channel() {
    tStatus2 status;
    return *_bus->getDMAChannel(kChannel, status);
  }
  // The slot's words as the host sees them.
  volatile uint32_t* slotWords(uint32_t slot) {
    tStatus2 status;
    return manager().getFirstWordAddress(slot, status) - 1;
  }
  std::vector<uint64_t> writesAt(uint32_t offset) { return window().writesAt(offset); }

 private:
  std::unique_ptr<tModel> _model;
  std::unique_ptr<tQTM3PageList> _pushMemory;
  tModulePtr<tLintelQTM3Bus> _bus;
};

}  // namespace nHWTSPTest
