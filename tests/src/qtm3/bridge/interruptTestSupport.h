// Fixtures of the interrupt-path tests: the one way a test builds a map over
// a bus, a bus that tells whether its spin lock is held (and can refuse it),
// callbacks that record what they saw, and one rig per QTM3 block kind: the
// block's map over a simulated window of its own and its dispatcher.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/spinlock.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3/engine/registerBus.h"
#include "qtm3/engine/registerMap.h"
#include "regmaps/qtm3/tAI.h"
#include "regmaps/qtm3/tAO.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "regmaps/qtm3/tCounter.h"
#include "regmaps/qtm3/tDI.h"
#include "regmaps/qtm3/tDO.h"
#include "simRegisterWindow.h"
#include "src/qtm3/engine/regmapTestSupport.h"
#include "status/tStatus2.h"
#include "support/moduleNew.h"

namespace nInterruptTest {

using nRegmapTest::fail;
using nRegmapTest::fileOf;
using nRegmapTest::rd;
using nRegmapTest::tAccess;
using nRegmapTest::wr;
using tLog = std::vector<tAccess>;

// Every test builds and attaches its maps here and nowhere else.
template <class tMap>
std::unique_ptr<tMap> buildMap(iRegisterBus& bus, tStatus2* status) {
  return std::unique_ptr<tMap>(new tMap(&bus, status));
}

inline uint32_t lineOf(const tStatus2& status) {
  return status.getImplementation() != nullptr ? status.getImplementation()->getLine() : 0;
}

// A bus over a simulated window that is not the memory-mapped one (so maps
// call its operations) and counts how deep its spin lock is held. The lock
// itself is the memory-mapped bus's, so the IRQL model sees it.
class tLockWatchingBus final : public iRegisterBus {
 public:
  tLockWatchingBus(nSim::tSimRegisterWindow& window, uint32_t readBackOffset)
      : _inner(window.base(), window.size(), readBackOffset, nullptr) {}

  // The next acquire fails as a bus without its lock record does.
  bool refuseLock = false;

  bool held() const { return _held.load() > 0; }
  uint32_t acquires() const { return _acquires.load(); }

  uint8_t read8(uint32_t offset, tStatus2* status) override { return _inner.read8(offset, status); }
  uint16_t read16(uint32_t offset, tStatus2* status) override { return _inner.read16(offset, status); }
  uint32_t read32(uint32_t offset, tStatus2* status) override { return _inner.read32(offset, status); }
  uint64_t read64(uint32_t offset, tStatus2* status) override { return _inner.read64(offset, status); }
  void write8(uint32_t offset, uint8_t value, tStatus2* status) override { _inner.write8(offset, value, status); }
  void write16(uint32_t offset, uint16_t value, tStatus2* status) override { _inner.write16(offset, value, status); }
  void write32(uint32_t offset, uint32_t value, tStatus2* status) override { _inner.write32(offset, value, status); }
  void write64(uint32_t offset, uint64_t value, tStatus2* status) override { _inner.write64(offset, value, status); }
  void runUnderLock(iRegisterBusOperation& operation, tStatus2* status) override {
    if (acquire(status) == 0) return;
    operation.run(status);
    release(status);
  }
  uint32_t acquire(tStatus2* status) override {
    if (status != nullptr && status->isFatal()) return 0;
    if (refuseLock) {
      if (status != nullptr) status->setCode(-50004, "vqtesslk", "lockwatchingbus", 1);
      return 0;
    }
    uint32_t taken = _inner.acquire(status);
    if (taken != 0) {
      ++_held;
      ++_acquires;
    }
    return taken;
  }
  void release(tStatus2* status) override {
    --_held;
    _inner.release(status);
  }
  uint32_t readBack(tStatus2* status) override { return _inner.readBack(status); }
  uint64_t windowSize() const override { return _inner.windowSize(); }

 private:
  tMemoryMappedRegisterBus _inner;
  std::atomic<int> _held{0};
  std::atomic<uint32_t> _acquires{0};
};

// What a callback saw when it ran.
struct tCall {
  std::string name;
  KIRQL irql;
  bool busLocked;
  size_t writesBefore;  // writes the window had taken when it ran
  bool operator==(const tCall&) const = default;
};

// Callbacks of one test append to one list, so the order across sources
// and between A and B shows.
class tRecordingCallback final : public iQTM3InterruptCallback {
 public:
  tRecordingCallback(std::string name, std::vector<tCall>& calls, const tLockWatchingBus* bus = nullptr,
                     const nSim::tSimRegisterWindow* window = nullptr)
      : _name(std::move(name)), _calls(calls), _bus(bus), _window(window) {}
  void onInterrupt() override {
    _calls.push_back({_name, KeGetCurrentIrql(), _bus != nullptr && _bus->held(),
                      _window != nullptr ? _window->writes().size() : 0});
    if (action) action();
  }
  std::function<void()> action;

 private:
  std::string _name;
  std::vector<tCall>& _calls;
  const tLockWatchingBus* _bus;
  const nSim::tSimRegisterWindow* _window;
};

inline std::vector<std::string> namesOf(const std::vector<tCall>& calls) {
  std::vector<std::string> names;
  for (const tCall& c : calls) names.push_back(c.name);
  return names;
}

// The QTM3 block kinds that have a dispatcher.
enum class tBlockKind { ai, di, counter, general, aoOutTimer, doOutTimer };

inline const char* blockName(tBlockKind kind) {
  switch (kind) {
    case tBlockKind::ai:
      return "ai";
    case tBlockKind::di:
      return "di";
    case tBlockKind::counter:
      return "counter";
    case tBlockKind::general:
      return "general";
    case tBlockKind::aoOutTimer:
      return "aoOutTimer";
    case tBlockKind::doOutTimer:
      return "doOutTimer";
  }
  return "?";
}

// One block's map over a simulated window of the map's size, the bus that
// watches its lock, and the block's dispatcher.
struct tBlockRig {
  explicit tBlockRig(tBlockKind kind) : kind(kind) {
    switch (kind) {
      case tBlockKind::ai: {
        open(tAI::kWindowSize, 0x04);
        auto built = buildMap<tAI>(*bus, &status);
        dispatcher.reset(new tQTM3AIInterruptDispatcher(built.get(), status));
        inTimer = &static_cast<tQTM3AIInterruptDispatcher*>(dispatcher.get())->inTimer();
        map = std::move(built);
        break;
      }
      case tBlockKind::di: {
        open(tDI::kWindowSize, 0x04);
        auto built = buildMap<tDI>(*bus, &status);
        dispatcher.reset(new tQTM3DIInterruptDispatcher(built.get(), status));
        inTimer = &static_cast<tQTM3DIInterruptDispatcher*>(dispatcher.get())->inTimer();
        map = std::move(built);
        break;
      }
      case tBlockKind::counter: {
        open(tCounter::kWindowSize, 0x00);
        auto built = buildMap<tCounter>(*bus, &status);
        dispatcher.reset(new tQTM3CounterInterruptDispatcher(built.get(), status));
        map = std::move(built);
        break;
      }
      case tBlockKind::general: {
        open(tBrdServices::kWindowSize, 0x60);
        auto built = buildMap<tBrdServices>(*bus, &status);
        dispatcher.reset(new tQTM3GeneralInterruptDispatcher(built.get(), status));
        map = std::move(built);
        break;
      }
      case tBlockKind::aoOutTimer: {
        open(tAO::kWindowSize, 0x04);
        auto built = buildMap<tAO>(*bus, &status);
        dispatcher.reset(new tQTM3OutTimerInterruptDispatcher(&built->outTimer, status));
        map = std::move(built);
        break;
      }
      case tBlockKind::doOutTimer: {
        open(tDO::kWindowSize, 0x04);
        auto built = buildMap<tDO>(*bus, &status);
        dispatcher.reset(new tQTM3OutTimerInterruptDispatcher(&built->outTimer, status));
        map = std::move(built);
        break;
      }
    }
    window->clearLog();
  }
  ~tBlockRig() {
    dispatcher.reset();
    map.reset();
    bus.reset();
    window.reset();
  }

  // The accesses since the last call.
  tLog take() {
    tLog log = window->log();
    window->clearLog();
    return log;
  }
  // Only the writes since the last call.
  tLog takeWrites() {
    tLog out;
    for (const tAccess& a : take()) {
      if (a.write) out.push_back(a);
    }
    return out;
  }

  tBlockKind kind;
  tStatus2 status;
  std::unique_ptr<nSim::tSimRegisterWindow> window;
  std::unique_ptr<tLockWatchingBus> bus;
  std::unique_ptr<tRegisterMap> map;
  tModulePtr<tQTM3BlockInterruptDispatcher> dispatcher;
  tQTM3InTimerInterruptDispatcher* inTimer = nullptr;

 private:
  void open(uint32_t size, uint32_t readBack) {
    window = std::make_unique<nSim::tSimRegisterWindow>(size);
    bus = std::make_unique<tLockWatchingBus>(*window, readBack);
  }
};

}  // namespace nInterruptTest
