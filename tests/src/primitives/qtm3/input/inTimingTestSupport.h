// The input timing path over a simulated AI block: the AI map with its
// in-timer model at 0x40, board services, the AI dispatcher, the AI
// translator (behind a decorator that can refuse one call), the input FIFO,
// a recording PLL and the controller, built in the order a subsystem builds
// them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "harness/clock.h"
#include "inTimerModel.h"
#include "primitives/input/tInputHardwareEventNotifier.h"
#include "primitives/qtm3/input/tQTM3AITranslator.h"
#include "primitives/qtm3/input/tQTM3InputFIFOPrimitive.h"
#include "primitives/qtm3/input/tQTM3InputTimingControllerPrimitive.h"
#include "primitives/qtm3/input/tQuartzAITranslator.h"
#include "qtm3runtime/pll.h"
#include "regmaps/qtm3/tAI.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "support/status.h"
#include "testkit/mapTestSupport.h"
#include "testkit/recordingHardwareObserver.h"

namespace nInTimingTest {

using namespace nVQTESSP100;
using nMapTest::tSimulatedBus;
using nPlatformHarness::tClock;
using nTestFakes::tRecordingHardwareObserver;
using nPlatformHarness::tVirtualClockScope;

inline constexpr uint32_t kAIWindow = 0x90;
inline constexpr uint32_t kAIReadBack = 0x04;
inline constexpr uint32_t kBrdWindow = 0x80;
inline constexpr uint32_t kT = 0x40;  // the in-timer in the AI window

// The one place the tests build and attach a map.
template <class tMap>
std::unique_ptr<tMap> attachMap(iRegisterBus& bus, tStatus2* status) {
  return nMapTest::buildMap<tMap>(bus, status);
}
// A map behind a bus holder (the Quartz board logic behind its port).
template <class tMap>
std::unique_ptr<tMap> attachMap(iRegisterBusHolder& holder, tStatus2* status) {
  std::unique_ptr<tMap> map(new tMap());
  map->attach(holder, 0, status);
  map->init(status);
  return map;
}

// The AI translator with one call that can be made to fail: the nth call
// that takes a status (1 = the first) raises `code` instead of running.
class tFailingTranslator final : public iInputBlockTranslator {
 public:
  explicit tFailingTranslator(iInputBlockTranslator& inner) : _inner(inner) {}
  uint32_t calls = 0;
  uint32_t failAt = 0;
  int32_t code = kErrNotAllowed;

  bool pass(tStatus2& status) {
    if (failed(status)) return false;
    if (++calls == failAt) {
      setStatus(status, code, "test", 1);
      return false;
    }
    return true;
  }
  void resetRegisters(tStatus2& s) override { if (pass(s)) _inner.resetRegisters(s); }
  void setSampleSize(const tInputFIFOSettingsData& f, tStatus2& s) override { if (pass(s)) _inner.setSampleSize(f, s); }
  uint16_t readData16(tStatus2& s) override { return pass(s) ? _inner.readData16(s) : 0; }
  uint32_t readData32(tStatus2& s) override { return pass(s) ? _inner.readData32(s) : 0; }
  void setTriggerASelect(uint32_t a, uint32_t b, tStatus2& s) override { if (pass(s)) _inner.setTriggerASelect(a, b, s); }
  void setStartSelect(uint32_t a, uint32_t b, uint32_t c, tStatus2& s) override {
    if (pass(s)) _inner.setStartSelect(a, b, c, s);
  }
  void setTriggerBSelect(uint32_t a, uint32_t b, uint32_t c, tStatus2& s) override {
    if (pass(s)) _inner.setTriggerBSelect(a, b, c, s);
  }
  void setClock2Select(uint32_t a, uint32_t b, tStatus2& s) override { if (pass(s)) _inner.setClock2Select(a, b, s); }
  void setClock1Select(uint32_t a, uint32_t b, uint32_t c, tStatus2& s) override {
    if (pass(s)) _inner.setClock1Select(a, b, c, s);
  }
  void setFiniteFlag(uint32_t f, tStatus2& s) override { if (pass(s)) _inner.setFiniteFlag(f, s); }
  int32_t errorForStatusBit11() override { return _inner.errorForStatusBit11(); }
  int32_t errorForStatusBit15() override { return _inner.errorForStatusBit15(); }
  void registerSource13Callbacks(iQTM3InterruptCallback* a, iQTM3InterruptCallback* b, tStatus2& s) override {
    if (pass(s)) _inner.registerSource13Callbacks(a, b, s);
  }
  void enableSource13(tStatus2& s) override { if (pass(s)) _inner.enableSource13(s); }
  void disableSource13(tStatus2& s) override { if (pass(s)) _inner.disableSource13(s); }
  void acknowledgeSource13(tStatus2& s) override { if (pass(s)) _inner.acknowledgeSource13(s); }
  void unregisterSource13Callbacks(tStatus2& s) override { if (pass(s)) _inner.unregisterSource13Callbacks(s); }
  void registerSource8Callbacks(iQTM3InterruptCallback* a, iQTM3InterruptCallback* b, tStatus2& s) override {
    if (pass(s)) _inner.registerSource8Callbacks(a, b, s);
  }
  void enableSource8(tStatus2& s) override { if (pass(s)) _inner.enableSource8(s); }
  void disableSource8(tStatus2& s) override { if (pass(s)) _inner.disableSource8(s); }
  void acknowledgeSource8(tStatus2& s) override { if (pass(s)) _inner.acknowledgeSource8(s); }
  void unregisterSource8Callbacks(tStatus2& s) override { if (pass(s)) _inner.unregisterSource8Callbacks(s); }

 private:
  iInputBlockTranslator& _inner;
};

// An observer sink that counts what it was told.
struct tCountingSink final : iInputTimingEventSink {
  uint32_t interrupts = 0;
  uint32_t events = 0;
  uint32_t onInterrupt() override { return ++interrupts, 1; }
  void onEvent() override { ++events; }
};

// The AI block's in-timer sources and its own, each with its dispatcher record.
inline constexpr uint32_t kInTimerSources[] = {6, 7, 9, 10, 11, 12, 14};
inline constexpr uint32_t kBlockSources[] = {8, 13, 15};

class tInTimingRig {
 public:
  explicit tInTimingRig(tStatus2& status) { build(status); }

  tSimulatedBus aiSim{kAIWindow, kAIReadBack};
  tSimulatedBus brdSim{kBrdWindow};
  nSim::tInTimerModel model{aiSim.window};
  std::unique_ptr<tAI> ai;
  std::unique_ptr<tBrdServices> brd;
  std::unique_ptr<tQTM3AIInterruptDispatcher> dispatcher;
  tInTimerRecord record{};
  std::unique_ptr<tQTM3AITranslator> aiTranslator;
  std::unique_ptr<tFailingTranslator> translator;
  std::unique_ptr<tQTM3InputFIFOPrimitive> fifo;
  nVQQTM3R100::tPLLPrimitive pll;
  std::unique_ptr<tQTM3InputTimingControllerPrimitive> controller;

  void build(tStatus2& status) {
    ai = attachMap<tAI>(aiSim.bus, &status);
    brd = attachMap<tBrdServices>(brdSim.bus, &status);
    if (failed(status)) return;
    dispatcher = std::make_unique<tQTM3AIInterruptDispatcher>(ai.get(), status);
    record = {ai.get(), &ai->inTimer, 1, 0};
    aiTranslator = std::make_unique<tQTM3AITranslator>(ai.get(), dispatcher.get());
    translator = std::make_unique<tFailingTranslator>(*aiTranslator);
    fifo = std::make_unique<tQTM3InputFIFOPrimitive>(&record, translator.get(), &dispatcher->inTimer());
    controller = std::make_unique<tQTM3InputTimingControllerPrimitive>(
        brd.get(), &record, translator.get(), dispatcher.get(), &dispatcher->inTimer(), fifo.get(), &pll, status);
  }

  tQTM3InterruptNotifier* notifier(uint32_t id) {
    tStatus2 s;
    for (uint32_t own : kBlockSources)
      if (own == id) return dispatcher->notifier(id, s);
    return dispatcher->inTimer().notifier(id, s);
  }
  // The sources that still have a callback bound.
  std::vector<uint32_t> boundSources() {
    std::vector<uint32_t> bound;
    for (uint32_t id : {6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u}) {
      tQTM3InterruptNotifier* n = notifier(id);
      if (n != nullptr && (n->callbackA() != nullptr || n->callbackB() != nullptr)) bound.push_back(id);
    }
    return bound;
  }
  // Raises in-timer or block sources through the dispatcher.
  void fire(uint32_t sourceBits) {
    tStatus2 s;
    dispatcher->dispatch(sourceBits, s);
    EXPECT_EQ(s.getCode(), 0);
  }
  uint64_t written(uint32_t offset, uint32_t width) { return aiSim.window.writtenValue(offset, width); }
  size_t writesAt(uint32_t offset) { return aiSim.window.writesAt(offset).size(); }
};

}  // namespace nInTimingTest
