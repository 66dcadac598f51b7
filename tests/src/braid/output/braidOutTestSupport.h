// Fixtures of the remote output tests: a simulated board behind the real
// transport, a transfer-id pool, the board's caps record (a USB board), the
// remote output FIFO and timing controller built as the remote AO bundle
// builds them (FIFO first, controller over it), and the observers that
// record what reached them. Events go either through the transport (the
// board fires them) or through a recording event dispatcher that keeps the
// subscriptions by content, logs every add and remove, and can refuse one.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "braid/output/tBraidQTM3OutputFIFOPrimitive.h"
#include "braid/output/tBraidQTM3OutputTimingControllerPrimitive.h"
#include "braid/output/tEduLAB_BraidQTM3OutputTimingControllerPrimitive.h"
#include "braiddevice/simBraidBoard.h"
#include "braiddevice/simOutputClasses.h"
#include "braidtransport/transport.h"
#include "caps/tProductCapsRecord.h"
#include "qtm3runtime/pll.h"
#include "testkit/outputTimingFakes.h"
#include "testkit/recordingHardwareObserver.h"
#include "testkit/recordingPLLObserver.h"
#include "testkit/statusProbes.h"

namespace nBraidOutTest {

using nTestFakes::tRecordingOutputTimingSink;
using nTestFakes::tRecordingPLLObserver;
using nTestFakes::tRecordingSampleCountObserver;

using nTestStatus::fail;
using nTestStatus::fileOf;
using nTestStatus::lineOf;
using nVQTESSP100::iOutputTimingEventSink;
using nVQTESSP100::iSampleCountObserver;
using nVQTESSP100::tBraidQTM3OutputFIFOPrimitive;
using nVQTESSP100::tBraidQTM3OutputTimingControllerPrimitive;
using nVQTESSP100::tEduLAB_BraidQTM3OutputTimingControllerPrimitive;
using nVQTESSP100::tOutputProgrammingParams;
using tBytes = std::vector<uint8_t>;

inline std::string hexOf(const tBytes& bytes) {
  std::string text;
  char two[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(two, sizeof two, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += two;
  }
  return text;
}

// Subscriptions by content, as the transport keeps them, with a log.
class tRecordingEvents final : public nVQBXL100::iEventDispatcher {
 public:
  using tContents = nVQBXL100::tEventSubscription::tContents;

  void add(const nVQBXL100::tEventSubscription& subscription, tStatus2& status) override {
    if (status.isFatal()) return;
    const tContents* c = subscription.contents();
    if (c == nullptr) return void(status.setCode(-50004, "vqbxlk", "recording", 1));
    log.push_back("add " + name(*c));
    if (refuseAdd != 0 && --refuseAdd == 0) return void(status.setCode(-50352, "vqbxlk", "recording", 2));
    live.push_back(*c);
  }
  void remove(const nVQBXL100::tEventSubscription& subscription, tStatus2& status) override {
    const tContents* c = subscription.contents();
    if (c == nullptr) return void(status.setCode(-50004, "vqbxlk", "recording", 3));
    log.push_back("remove " + name(*c));
    for (auto it = live.begin(); it != live.end(); ++it) {
      if (*it == *c) {
        live.erase(it);
        return;
      }
    }
  }
  // The event to every live subscription that matches, as the transport
  // delivers it.
  uint32_t deliver(uint16_t classId, uint16_t objectId, uint16_t eventId, int32_t value) {
    uint32_t calls = 0;
    const std::vector<tContents> now = live;
    for (const tContents& c : now) {
      if (c.classId != classId || c.objectId != objectId || c.eventId != eventId) continue;
      tStatus2 local;
      c.observer->onDeviceEvent(classId, objectId, eventId, value, nullptr, nullptr, local);
      ++calls;
    }
    return calls;
  }
  static std::string name(const tContents& c) {
    return std::to_string(c.classId) + "/" + std::to_string(c.objectId) + "/" + std::to_string(c.eventId) +
           " kind " + std::to_string(c.kind) + " flag " + std::to_string(c.flag);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> all;
    for (const tContents& c : live) all.push_back(name(c));
    return all;
  }

  std::vector<std::string> log;
  std::vector<tContents> live;
  uint32_t refuseAdd = 0;  // the n-th add from now on is refused (kErrOutOfMemory)
};

// The settings the golden payloads are taken with; fields that a default
// would hide carry values of their own.
inline void fillSettings(tOutputTimingSettingsData& s) {
  s.segmentCount = 3;
  s.firstSegmentLength = 100;
  s.segmentLength = 50;
  s.updateInterval = 1000;
  s.updateClockMode = 2;
  s.field7 = 7;
  s.flag11 = 1;
  s.flag13 = 1;
  s.field35 = 0x35;
  s.startTriggerMode = 2;
  s.fifoMode = 3;
  s.fifoFlag = 0x101;
}
inline constexpr tOutputProgrammingParams kParams = {5, 1, 33, 1, 0, 1, 34, 0};

enum class tKind { kBase, kEduLAB };

// The board, the transport and pool, and the output path over them.
struct tRig {
  explicit tRig(uint16_t objectId = 0, tKind kind = tKind::kBase, bool recordEvents = false, bool withPLL = true,
                uint32_t busKind = kBusKindUSB) {
    busDescriptor.kind = busKind;
    caps.bus = &busDescriptor;
    tStatus2 status;
    transport = nVQBXL100::tBraidTransport::create(board, {}, status);
    pool = nVQBXL100::tBTIDPoolFactory::create(status);
    const uint8_t ids[] = {3, 4, 5};
    pool->initialize(ids, 3, -88710, status);
    EXPECT_EQ(status.getCode(), 0) << "transport and pool";
    events = recordEvents ? static_cast<nVQBXL100::iEventDispatcher*>(&recorder) : transport;
    build(objectId, kind, withPLL, status);
    EXPECT_EQ(status.getCode(), 0) << "bring-up";
    board.clearLog();
  }
  ~tRig() {
    // The controller before the FIFO, the reservers before the pool.
    controller.reset();
    fifo.reset();
    nVQBXL100::tBTIDPoolFactory::destroy(pool);
    nVQBXL100::tBraidTransport::destroy(transport);
  }

  void build(uint16_t objectId, tKind kind, bool withPLL, tStatus2& status) {
    fifo.reset(new tBraidQTM3OutputFIFOPrimitive(transport, events, pool, objectId, &caps, status));
    nVQQTM3R100::iPLLPrimitive* p = withPLL ? &pll : nullptr;
    if (kind == tKind::kEduLAB) {
      controller.reset(new tEduLAB_BraidQTM3OutputTimingControllerPrimitive(&caps, transport, events, pool,
                                                                            fifo.get(), &guid, objectId, p, status));
    } else {
      controller.reset(new tBraidQTM3OutputTimingControllerPrimitive(&caps, transport, events, pool, fifo.get(),
                                                                     &guid, objectId, p, status));
    }
  }

  void configure(tStatus2& status, const tOutputProgrammingParams& params = kParams) {
    tOutputTimingSettingsData settings;
    fillSettings(settings);
    controller->setSettings(settings, status);
    controller->setProgrammingParams(params, status);
  }

  // Every request the board got, from its method byte's neighbour (offset
  // 2) to the end of the payload, padding cut off.
  std::vector<tBytes> requests() const {
    std::vector<tBytes> all;
    for (const nSim::tSimExchange& e : board.exchanges()) {
      if (e.request.size() < 8) continue;
      const size_t pad = e.request[1] & 3u;
      all.emplace_back(e.request.begin() + 2, e.request.end() - static_cast<std::ptrdiff_t>(pad));
    }
    return all;
  }
  // "class C object O method M" of every request, in order (what the board
  // made of it cut off).
  std::vector<std::string> notes() const {
    std::vector<std::string> all;
    for (const nSim::tSimExchange& e : board.exchanges())
      if (!e.request.empty()) all.push_back(e.note.substr(0, e.note.find(':')));
    return all;
  }
  nSim::tSimOutputTimingObject& device(uint16_t objectId = 0) { return board.output().timing[objectId]; }
  nSim::tSimOutputFIFOObject& deviceFIFO(uint16_t objectId = 0) { return board.output().fifo[objectId]; }

  nSim::tSimBraidBoard board;
  nVQBXL100::tBraidTransport* transport = nullptr;
  nVQBXL100::iBTIDPool* pool = nullptr;
  tRecordingEvents recorder;
  nVQBXL100::iEventDispatcher* events = nullptr;
  tBusDescriptor busDescriptor{};
  tProductCapsRecord caps{};
  tGUID guid{{1, 2, 3, 4}};
  nVQQTM3R100::tPLLPrimitive pll;
  std::unique_ptr<tBraidQTM3OutputFIFOPrimitive> fifo;
  std::unique_ptr<tBraidQTM3OutputTimingControllerPrimitive> controller;
};

inline std::string timingNote(uint16_t objectId, uint8_t method) {
  return "class 1376 object " + std::to_string(objectId) + " method " + std::to_string(method);
}
inline std::string fifoNote(uint16_t objectId, uint8_t method) {
  return "class 1377 object " + std::to_string(objectId) + " method " + std::to_string(method);
}

}  // namespace nBraidOutTest
