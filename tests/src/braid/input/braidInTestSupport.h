// The rig of the USB board input tests: a simulated board with the input
// timing and FIFO objects, the transport over it, a transfer-id pool, an
// event dispatcher that logs every subscription on its way to the
// transport's, a recording PLL and a product record whose bus kind a test
// picks. Requests are read back from the board's log, bytes as sent.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "braiddevice/simBraidBoard.h"
#include "braiddevice/simInputTiming.h"
#include "braidtransport/transport.h"
#include "caps/tProductCapsRecord.h"
#include "primitives/input/iInputTimingInterfaces.h"
#include "qtm3runtime/pll.h"
#include "status/tStatus2.h"
#include "testkit/statusProbes.h"

namespace nBraidInTest {

using tBytes = std::vector<uint8_t>;
using nTestStatus::fail;
using nTestStatus::whereOf;

inline std::string hexOf(const tBytes& bytes, size_t from = 0, size_t count = SIZE_MAX) {
  std::string text;
  char two[4];
  for (size_t i = from; i < bytes.size() && i - from < count; ++i) {
    std::snprintf(two, sizeof two, i == from ? "%02X" : " %02X", bytes[i]);
    text += two;
  }
  return text;
}

// Logs "+class/object/event flag" and "-class/object/event flag" in call
// order and hands each call on to the transport.
class tLoggingEvents final : public nVQBXL100::iEventDispatcher {
 public:
  explicit tLoggingEvents(nVQBXL100::iEventDispatcher* inner) : _inner(inner) {}
  void add(const nVQBXL100::tEventSubscription& s, tStatus2& status) override {
    log.push_back("+" + text(s));
    if (failAddWith != 0 && !status.isFatal()) return void(status.setCode(failAddWith, "vqbxlk", "logging", 1));
    _inner->add(s, status);
  }
  void remove(const nVQBXL100::tEventSubscription& s, tStatus2& status) override {
    log.push_back("-" + text(s));
    _inner->remove(s, status);
  }
  static std::string text(const nVQBXL100::tEventSubscription& s) {
    const auto* c = s.contents();
    if (c == nullptr) return "(empty)";
    return std::to_string(c->classId) + "/" + std::to_string(c->objectId) + "/" + std::to_string(c->eventId) +
           (c->flag != 0 ? " flag" : "") + (c->kind != 4096 ? " kind " + std::to_string(c->kind) : "");
  }
  std::vector<std::string> log;
  int32_t failAddWith = 0;

 private:
  nVQBXL100::iEventDispatcher* _inner;
};

class tRig {
 public:
  explicit tRig(uint32_t busKind = 4) {
    bus.kind = busKind;
    product.bus = &bus;
    tStatus2 setup;
    transport = nVQBXL100::tBraidTransport::create(board, nVQBXL100::tTransportParameters{}, setup);
    pool = nVQBXL100::tBTIDPoolFactory::create(setup);
    const uint8_t ids[] = {1, 2, 3, 4};
    pool->initialize(ids, 4, -88710, setup);
    events = std::make_unique<tLoggingEvents>(transport);
    EXPECT_EQ(setup.getCode(), 0);
  }
  ~tRig() {
    giveBack();
    nVQBXL100::tBTIDPoolFactory::destroy(pool);
    nVQBXL100::tBraidTransport::destroy(transport);
  }
  tRig(const tRig&) = delete;
  tRig& operator=(const tRig&) = delete;

  // Takes every free transfer id, so that the next call can have none.
  void hogTransferIds() {
    uint8_t id;
    while (pool->take(&id)) _hogged.push_back(id);
  }
  void giveBack() {
    for (uint8_t id : _hogged) pool->give(id);
    _hogged.clear();
  }

  // The requests the board got for one class, each from byte 2 (the
  // transport's two bytes and its padding cut off).
  std::vector<tBytes> requests(uint16_t classId) const {
    std::vector<tBytes> out;
    for (const auto& e : board.exchanges()) {
      const tBytes& r = e.request;
      if (r.size() < 8 || (r[4] << 8 | r[5]) != classId) continue;
      size_t pad = r[1] & 3u;
      out.emplace_back(r.begin() + 2, r.end() - static_cast<std::ptrdiff_t>(pad));
    }
    return out;
  }
  // "method@object" for each request of the class, in order.
  std::vector<std::string> methods(uint16_t classId) const {
    std::vector<std::string> out;
    for (const tBytes& r : requests(classId)) out.push_back(std::to_string(r[1]) + "@" + std::to_string(r[4] << 8 | r[5]));
    return out;
  }
  size_t requestCount() const {
    size_t n = 0;
    for (const auto& e : board.exchanges()) n += e.request.empty() ? 0 : 1;
    return n;
  }

  nSim::tSimBraidBoard board;
  nSim::tSimInputTimingDevice device{board, {0, 1, 2, 3, 4, 5}};
  nVQBXL100::tBraidTransport* transport = nullptr;
  nVQBXL100::iBTIDPool* pool = nullptr;
  std::unique_ptr<tLoggingEvents> events;
  nVQQTM3R100::tPLLPrimitive pll;
  tBusDescriptor bus{4};
  tProductCapsRecord product{};

 private:
  std::vector<uint8_t> _hogged;
};

// An observer of the timing path's sinks: what it was called with, in order.
class tSinkLog final : public nVQTESSP100::iInputTimingEventSink {
 public:
  explicit tSinkLog(std::vector<std::string>& log, std::string name, uint32_t answer = 2)
      : _log(log), _name(std::move(name)), _answer(answer) {}
  uint32_t onInterrupt() override {
    _log.push_back(_name + ".interrupt");
    return _answer;
  }
  void onEvent() override { _log.push_back(_name + ".event"); }

 private:
  std::vector<std::string>& _log;
  std::string _name;
  uint32_t _answer;
};

class tCounterLog final : public nVQTESSP100::iInputTimingEventCounter {
 public:
  explicit tCounterLog(std::vector<std::string>& log, std::string name) : _log(log), _name(std::move(name)) {}
  void onCount(uint64_t* counter, uint32_t argument) override {
    _log.push_back(_name + ".count " + std::to_string(*counter) + " arg " + std::to_string(argument));
  }

 private:
  std::vector<std::string>& _log;
  std::string _name;
};

}  // namespace nBraidInTest
