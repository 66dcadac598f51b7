// Doubles and rigs of the immediate input transfer tests: a reader (input
// timing controller) and FIFO that journal what the transfer asks of them
// and deliver a scripted run of samples, and the whole finite AI task over
// the simulated AI block, the real timing controller and the task harness,
// with the board's real front end and its supervisor in front.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "caps/tCapsList.h"
#include "harness/clock.h"
#include "inTimerModel.h"
#include "moduleConfigurers.h"
#include "objects/tClass.h"
#include "primitives/input/iInputTimingInterfaces.h"
#include "primitives/input/tInputHardwareEventNotifier.h"
#include "primitives/qtm3/ai/tOnyxAIScanningFrontEndPrimitive.h"
#include "primitives/qtm3/input/tQTM3AITranslator.h"
#include "primitives/qtm3/input/tQTM3InputFIFOPrimitive.h"
#include "primitives/qtm3/input/tQTM3InputTimingControllerPrimitive.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3runtime/pll.h"
#include "registry/initializerTable.h"
#include "regmaps/qtm3/tAI.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "supervisors/tAIScanningFrontEndSettings.h"
#include "supervisors/tBaseAIScanningFrontEndSupervisor.h"
#include "supervisors/tInputImmediateTransferSupervisor.h"
#include "support/status.h"
#include "taskHarness.h"
#include "testkit/mapTestSupport.h"
#include "testkit/moduleClasses.h"

namespace nAISupervisorTests {

using nPlatformHarness::tClock;
using nPlatformHarness::tVirtualClockScope;
using nVQTESSP100::iInputFIFOPrimitive;
using nVQTESSP100::iInputTimingControllerPrimitive;
using nVQTESSP100::iInputTimingEventCounter;
using nVQTESSP100::iInputTimingEventSink;
using tJournal = std::vector<std::string>;

// The FIFO: samples come from `samples`; before each one it reports empty
// `emptyPolls` times. `onEmpty` runs at each empty poll, `onRead` after the
// n-th sample read (1-based).
class tScriptedFIFO final : public iInputFIFOPrimitive {
 public:
  explicit tScriptedFIFO(tJournal& j) : _j(j) {}
  std::deque<uint32_t> samples;
  uint32_t emptyPolls = 0;
  std::function<void()> onEmpty;
  std::function<void(uint32_t)> onRead;
  uint32_t emptyAnswers = 0;
  uint32_t reads = 0;

  uint32_t isEmpty(tStatus2& s) override {
    if (failed(s)) return 0;
    if (samples.empty() || _emptyLeft > 0) {
      if (_emptyLeft > 0) --_emptyLeft;
      ++emptyAnswers;
      if (onEmpty) onEmpty();
      return 1;
    }
    return 0;
  }
  uint16_t readSample16(tStatus2& s) override { return static_cast<uint16_t>(take(s)); }
  uint32_t readSample32(tStatus2& s) override { return take(s); }
  uint32_t clear(tStatus2& s) override {
    if (!failed(s)) _j.push_back("fifo.clear");
    return 0;
  }
  void arm() { _emptyLeft = emptyPolls; }
  uint32_t readStatusBit14(tStatus2&) override { return 0; }
  uint32_t readStatusBit13(tStatus2&) override { return 0; }
  uint32_t readStatusBit1(tStatus2&) override { return 0; }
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
  uint32_t take(tStatus2& s) {
    if (failed(s) || samples.empty()) return 0;
    const uint32_t v = samples.front();
    samples.pop_front();
    _emptyLeft = emptyPolls;
    ++reads;
    if (onRead) onRead(reads);
    return v;
  }
  tJournal& _j;
  uint32_t _emptyLeft = 0;
};

// The reader: journals the calls a transfer makes (checkStatus only
// counted), keeps the block-source-13 sink it is given, and has a real
// hardware-event notifier.
class tRecordingReader final : public iInputTimingControllerPrimitive {
 public:
  explicit tRecordingReader(tJournal& j) : fifo(j), _j(j), _notifier(this, nullptr) {}
  tScriptedFIFO fifo;
  iInputTimingEventSink* block13 = nullptr;
  uint32_t checks = 0;
  bool timeoutRunning = false;

  void setSource9Observer(iInputTimingEventSink*) override {}
  void clearSource9Observer() override {}
  uint32_t hasSource9Fired() override { return 0; }
  void setSource12Observer(iInputTimingEventSink*) override {}
  void clearSource12Observer() override {}
  void setSource12Counter(iInputTimingEventCounter*, uint32_t) override {}
  void setBlockSource13Observer(iInputTimingEventSink* o) override {
    _j.push_back("setBlockSource13Observer");
    block13 = o;
  }
  void clearBlockSource13Observer() override {
    _j.push_back("clearBlockSource13Observer");
    block13 = nullptr;
  }
  void setBlockSource13Counter(iInputTimingEventCounter*) override {}
  void setSource14Observer(iInputTimingEventSink*) override {}
  void clearSource14Observer() override {}
  int32_t errorForStatusBit11() override { return 0; }
  void setBlockSource8Observer(iInputTimingEventSink*) override {}
  void clearBlockSource8Observer() override {}
  int32_t errorForStatusBit15() override { return 0; }
  nVQTESSP100::tInputHardwareEventNotifier* getEventNotifier() override { return &_notifier; }
  bool waitForTrigger(uint32_t, uint64_t&, tStatus2&) override { return false; }
  void setStoppedByError(uint32_t) override {}
  void setSettings(const tInputTimingSettingsData&) override {}
  void commit(tStatus2& s) override { log("commit", s); }
  void arm(tStatus2& s) override { log("arm", s); }
  void start(tStatus2& s) override {
    log("start", s);
    fifo.arm();
  }
  uint32_t stop(tStatus2& s) override { return log("stop", s), 0; }
  void disarm(tStatus2& s) override { log("disarm", s); }
  void uncommit(tStatus2& s) override { log("uncommit", s); }
  uint32_t setClockAReloadCount(uint32_t, tStatus2&) override { return 0; }
  void checkStatus(tStatus2& s) override {
    if (!failed(s)) ++checks;
  }
  iInputFIFOPrimitive* getFIFO() override { return &fifo; }
  uint64_t getPosition(tStatus2&) override { return 0; }
  bool isFiniteWithoutRepeat() override { return false; }
  void startTimeout(uint64_t duration, int32_t unit, tStatus2& s) override {
    log("startTimeout " + std::to_string(duration) + " unit " + std::to_string(unit), s);
  }
  bool isTimeoutRunning(tStatus2&) override { return timeoutRunning; }
  void abort(tStatus2&) override {}
  // The journal without the per-scan starts.
  std::vector<std::string> without(const std::string& entry) const {
    std::vector<std::string> rest;
    for (const std::string& e : _j)
      if (e != entry) rest.push_back(e);
    return rest;
  }

 private:
  void log(const std::string& what, tStatus2& s) {
    if (!failed(s)) _j.push_back(what);
  }
  tJournal& _j;
  nVQTESSP100::tInputHardwareEventNotifier _notifier;
};

// The module's classes the tests create by name, from their table lines.
using nTestKit::tModuleClasses;

inline const char* const kBoardText = "00000001000000020000000300000004";
inline const tGUID kBoard{{1, 2, 3, 4}};
inline const char* const kFactory = "nVQTESSL100::tInputImmediateTransferPrimitiveFactory";

inline std::vector<std::string> aiTaskClasses() {
  return {"nVQTESSL100::tInputTimingControllerSettings", "nVQTESSL100::tInputImmediateTransferSettings",
          "nVQTESSL100::tInputTimingControllerSupervisor", "nVQTESSL100::tInputImmediateTransferSupervisor",
          kFactory, "nVQTESSL100::tAOImmedTransferPrimitiveFactory",
          nVQTESSL100::tAIScanningFrontEndSettings::kRegisteredName,
          nVQTESSL100::tBaseAIScanningFrontEndSupervisor::kRegisteredName};
}

// The fixture of the whole-task tests: the task's classes registered, the
// polls and the sample clock on the virtual clock.
class tAITaskTest : public testing::Test {
 protected:
  void SetUp() override { tClock::setYieldStep(1'000); }
  tVirtualClockScope clock;
  tModuleClasses classes{aiTaskClasses()};
};

// The front end's settings and supervisor of the finite AI task, created
// first as the framework does: `channels` channels against ground
// (selectors c + 1 and 274; channel 0 against ground is a one-channel
// measurement of its own) at +-10 V, the generic codes enabled, and then
// `extra` set on the settings.
inline std::string aiFrontEndHead(uint32_t channels, const std::string& extra = "") {
  std::string set = std::string("set fs board=") + kBoardText + " type=AIScanningFrontEnd index=0 controlEnabled=1" +
                    " channels=" + std::to_string(channels) + "\n";
  for (uint32_t c = 0; c < channels; ++c)
    set += "set fs " + std::to_string(c) + ".first=" + std::to_string(c + 1) + " " + std::to_string(c) + ".second=274\n";
  return std::string("settings fs ") + nVQTESSL100::tAIScanningFrontEndSettings::kRegisteredName + "\n" + set +
         (extra.empty() ? "" : "set fs " + extra + "\n") + "supervisor fe " +
         nVQTESSL100::tBaseAIScanningFrontEndSupervisor::kRegisteredName + " fs\n";
}

// The head of a finite AI task script: both settings (the transfer's with
// `transferExtra`), both supervisors.
inline std::string aiTaskHead(const std::string& transferExtra, const std::string& factory = kFactory) {
  return std::string("settings ts nVQTESSL100::tInputTimingControllerSettings\n") + "set ts board=" + kBoardText +
         " type=AITimingController index=0\n"
         "settings xs nVQTESSL100::tInputImmediateTransferSettings\n"
         "supervisor timing nVQTESSL100::tInputTimingControllerSupervisor ts\n"
         "supervisor xfer nVQTESSL100::tInputImmediateTransferSupervisor xs\n"
         "set xs timing=@timing factory=" +
         factory + (transferExtra.empty() ? "" : " " + transferExtra) + "\n";
}

inline nVQTESSL100::tBaseInputImmediateTransferSupervisor* transferOf(nTaskHarness::tTaskHarness& harness,
                                                                      const std::string& name = "xfer") {
  return objectCast<nVQTESSL100::tBaseInputImmediateTransferSupervisor>(
      static_cast<tObject*>(harness.findSupervisor(name)));
}

// The simulated AI block with its in-timer model and the real input timing
// path over it, as the AI subsystem builds it.
struct tSimulatedAIBlock {
  explicit tSimulatedAIBlock(tStatus2& status) {
    ai = nMapTest::buildMap<tAI>(aiSim.bus, &status);
    brd = nMapTest::buildMap<tBrdServices>(brdSim.bus, &status);
    if (failed(status)) return;
    dispatcher = std::make_unique<tQTM3AIInterruptDispatcher>(ai.get(), status);
    record = {ai.get(), &ai->inTimer, 1, 0};
    translator = std::make_unique<nVQTESSP100::tQTM3AITranslator>(ai.get(), dispatcher.get());
    fifo = std::make_unique<nVQTESSP100::tQTM3InputFIFOPrimitive>(&record, translator.get(), &dispatcher->inTimer());
    controller = std::make_unique<nVQTESSP100::tQTM3InputTimingControllerPrimitive>(
        brd.get(), &record, translator.get(), dispatcher.get(), &dispatcher->inTimer(), fifo.get(), &pll, status);
    if (failed(status)) return;
    notifier = std::make_unique<nVQTESSP100::tInputHardwareEventNotifier>(controller.get(), nullptr);
    controller->attachEventNotifier(notifier.get(), status);
  }

  nMapTest::tSimulatedBus aiSim{0x90, 0x04};
  nMapTest::tSimulatedBus brdSim{0x80};
  nSim::tInTimerModel model{aiSim.window};
  std::unique_ptr<tAI> ai;
  std::unique_ptr<tBrdServices> brd;
  std::unique_ptr<tQTM3AIInterruptDispatcher> dispatcher;
  tInTimerRecord record{};
  std::unique_ptr<nVQTESSP100::tQTM3AITranslator> translator;
  std::unique_ptr<nVQTESSP100::tQTM3InputFIFOPrimitive> fifo;
  nVQQTM3R100::tPLLPrimitive pll;
  std::unique_ptr<nVQTESSP100::tQTM3InputTimingControllerPrimitive> controller;
  std::unique_ptr<nVQTESSP100::tInputHardwareEventNotifier> notifier;
};

// The AI block's scanning front end as a PCIe Onyx board's subsystem
// attaches it (the board's product record gives its ranges), in the leaf
// pool the board driver parks it in.
inline constexpr uint32_t kOnyxPCIeProduct = 0x7101C4C4;  // PCIe-K101
struct tSimulatedAIFrontEnd {
  tSimulatedAIFrontEnd(tSimulatedAIBlock& block, tStatus2& status) {
    const tProductCapsRecord* product = tCapsList::findByProductId(kOnyxPCIeProduct, tStatusRef::of(status));
    if (failed(status)) return;
    frontEnd.attachToAIBlock(product->aiFrontEnd(), &block.record, status);
  }
  nVQTESSP100::tOnyxAIScanningFrontEndPrimitive frontEnd;
  nVQTESSL100::tAIFrontEndLeafPool pool{&frontEnd};
};

}  // namespace nAISupervisorTests
