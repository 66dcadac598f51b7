// The input controller over the board fixture: a stream engine on circuit
// 0, the controller on channel 2 and slot 1 with the owner's settings, the
// ring attached and configured as the owner and the supervisor do it.
#pragma once

#include <cstring>

#include "hwtspTestSupport.h"
#include "qtm3/bridge/tLintelInputHWTSPController.h"

namespace nHWTSPTest {

struct tInputSetup {
  uint32_t samples = 2;
  uint32_t width = 4;
  uint32_t slotSize = 4;
  uint32_t counterWait = nInputHWTSP::kWaitYield;
  uint32_t entryWait = nInputHWTSP::kWaitYield;
  uint32_t offsetMode = 0;
  uint32_t late = 0;
  uint32_t tolerate = 0;
  uint32_t threshold = 0xFFFFFFFFu;
  uint32_t minimumRingBytes = 0x3FC;
  uint32_t granule = 8;
  uint32_t sglPageSize = 512;
  uint64_t periodNanoseconds = 1'000'000;
  uint64_t entryLatencyNanoseconds = 0;
  bool quartz = false;
  tEngine::tOptions engine;  // circuit, slot and layout are filled in
};

class tInputFixture : public tBoardFixture {
 protected:
  void TearDown() override {
    discard();
    tBoardFixture::TearDown();
  }

  // Controller, ring, event and engine gone; the board stays.
  void discard() {
    _controller.reset();
    if (_counterEvent != nullptr) syncClose(_counterEvent);
    _counterEvent = nullptr;
    _ring.reset();
    _engine.reset();
  }

  // Engine and controller, settings in; nothing attached.
  void create(const tInputSetup& setup, tStatus2& status) {
    _setup = setup;
    tEngine::tOptions options = setup.engine;
    options.circuit = kCircuit;
    options.slot = kSlot;
    options.minimumRingBytes = setup.minimumRingBytes;
    options.sampleBytes = setup.samples * setup.slotSize;
    options.slotSize = setup.slotSize;
    options.periodNanoseconds = setup.periodNanoseconds;
    options.entryLatencyNanoseconds = setup.entryLatencyNanoseconds;
    _engine = std::make_unique<tEngine>(model(), options);
    _counterEvent = openEvent();
    iHWTSPErrorResolver* resolver = setup.quartz ? static_cast<iHWTSPErrorResolver*>(&_quartz) : &_qtm3;
    _controller.reset(new tLintelInputHWTSPController(&manager(), kSlot, resolver, &channel(), &circuit(), setup.sglPageSize,
                                                      setup.granule, _counterEvent, &bus().dmaAllocator(), status));
    if (!_controller) return;  // the allocation a sweep failed
    tInputHWTSPSettings& s = _controller->settings();
    s.samplesPerEntry = setup.samples;
    s.sampleWidth = setup.width;
    s.slotSize = setup.slotSize;
    s.sampleBytes = setup.samples * setup.slotSize;
    s.reportThreshold = setup.threshold;
    s.lateReporting = setup.late;
    s.tolerate = setup.tolerate;
    s.offsetCounterMode = setup.offsetMode;
    s.counterWaitMode = setup.counterWait;
    s.entryWaitMode = setup.entryWait;
  }

  // Through the supervisor's reserve and the owner's commit.
  void attachAndConfigure(const tInputSetup& setup = {}) {
    tStatus2 status;
    create(setup, status);
    ASSERT_EQ(status.getCode(), 0);
    _controller->attachDMAChannel(status);
    ASSERT_EQ(status.getCode(), 0);
    _ring = std::make_unique<tQTM3PageList>();
    _ring->allocate(_controller->ringBytes(), tStatusRef::of(status));
    _controller->attachHostBuffer(*_ring, status);
    _controller->configure(status);
    ASSERT_EQ(status.getCode(), 0);
  }

  // ... and the owner's start.
  void run(const tInputSetup& setup = {}) {
    attachAndConfigure(setup);
    if (HasFatalFailure()) return;
    tStatus2 status;
    _controller->start(status);
    ASSERT_EQ(status.getCode(), 0);
    window().clearLog();
  }

  // One sample period of the engine.
  void samples(uint32_t count) { _engine->advance(_setup.periodNanoseconds * count); }

  // The default sample values of the set with this counter.
  std::vector<uint32_t> expectedSet(uint32_t counter) const {
    std::vector<uint32_t> set;
    for (uint32_t k = 0; k < _setup.samples; ++k) {
      uint32_t value = (counter << 8) | k;
      if (_setup.slotSize == 2) value &= 0xFFFF;
      if (_setup.width == 2) value &= 0xFFFF;
      set.push_back(value);
    }
    return set;
  }

  // A read into a buffer of the set's size (the width's), as values.
  struct tRead {
    uint32_t result;
    std::vector<uint32_t> values;
  };
  tRead read(uint32_t timeout, tStatus2& status) {
    uint8_t buffer[64];
    std::memset(buffer, 0xEE, sizeof buffer);
    tRead r{_controller->read(buffer, timeout, status), {}};
    for (uint32_t k = 0; k < _setup.samples; ++k) {
      if (_setup.width == 2) {
        uint16_t v;
        std::memcpy(&v, buffer + 2 * k, 2);
        r.values.push_back(v);
      } else {
        uint32_t v;
        std::memcpy(&v, buffer + 4 * k, 4);
        r.values.push_back(v);
      }
    }
    return r;
  }

  std::vector<uint64_t> credits() { return writesAt(circuitRegister(0x810)); }

  tLintelInputHWTSPController& controller() { return *_controller; }
  bool hasController() const { return static_cast<bool>(_controller); }
  tEngine& engine() { return *_engine; }
  iSync* counterEvent() { return _counterEvent; }
  tQTM3PageList& ring() { return *_ring; }

 private:
  tInputSetup _setup;
  tQTM3AI_HWTSPErrorResolver _qtm3;
  tQuartzAI_HWTSPErrorResolver _quartz;
  std::unique_ptr<tEngine> _engine;
  iSync* _counterEvent = nullptr;
  tModulePtr<tLintelInputHWTSPController> _controller;
  std::unique_ptr<tQTM3PageList> _ring;
};

}  // namespace nHWTSPTest
