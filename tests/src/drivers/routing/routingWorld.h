// What the routing tests stand on: the topography and registrar classes
// registered as the module's load registers them, their lock records open
// (testkit/routingClasses.h), a routing pool running, and routables that
// record what the routing module writes through them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/routing/routableRegistrars.h"
#include "hob/deviceTree.h"
#include "registry/routingLocks.h"
#include "routing/decompressor.h"
#include "routing/terminalPool.h"
#include "testkit/routingClasses.h"

namespace nRoutingTests {

using nTestKit::kRegistrarNames;
using nTestKit::kTopographyNames;

// Every write and read-back, "name handle=value" / "name readBack", in order.
class tRecordingRoutable final : public iRoutableResource {
 public:
  tRecordingRoutable(std::string name, std::vector<std::string>& log) : _name(std::move(name)), _log(&log) {}
  void writeField(uint32_t handle, uint32_t value, tStatus2& status) override {
    if (status.isFatal()) return;
    _log->push_back(_name + " " + hex(handle) + "=" + std::to_string(value));
    if (failWrites != 0) status.setCode(failWrites, "test", "routable", 1);
  }
  void writeFields(const tRoutingFieldPair* begin, const tRoutingFieldPair* end, tStatus2& status) override {
    for (const tRoutingFieldPair* pair = begin; pair < end && !status.isFatal(); ++pair)
      writeField(pair->handle, pair->value, status);
  }
  uint32_t readBack(tStatus2& status) override {
    if (!status.isFatal()) _log->push_back(_name + " readBack");
    return 0;
  }
  static std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
  }
  int32_t failWrites = 0;

 private:
  std::string _name;
  std::vector<std::string>* _log;
};

// A board's twelve routables, recording into one log.
struct tRecordingBoard {
  std::vector<std::string> log;
  tRecordingRoutable ai{"ai", log}, ao{"ao", log}, brd{"brd", log}, ctr0{"ctr0", log}, ctr1{"ctr1", log},
      ctr2{"ctr2", log}, ctr3{"ctr3", log}, di{"di", log}, dout{"do", log}, inTimer{"inTimer", log},
      pll{"pll", log}, triggers{"triggers", log};
  iRoutableResource* counters[4] = {&ctr0, &ctr1, &ctr2, &ctr3};

  nVQTESSL100::tRegistrarRoutables routables(size_t counterCount = 4) {
    return {&ai, &ao, &brd, std::span<iRoutableResource* const>(counters, counterCount), &di, &dout, &inTimer, &pll,
            &triggers};
  }
};

inline const tGUID kBoardA{{0xA, 1, 2, 3}};
inline const tGUID kBoardB{{0xB, 1, 2, 3}};

class tRoutingWorld : public testing::Test {
 protected:
  void SetUp() override {
    nPlatformHarness::setRoutingPool(&pool);
    nPlatformHarness::clearRoutingCleanupCalls();
    nPlatformHarness::clearRoutingDecompressions();
  }
  void TearDown() override {
    nPlatformHarness::setRoutingPool(nullptr);
    nPlatformHarness::clearRoutingCleanupCalls();
    nPlatformHarness::clearRoutingDecompressions();
  }

  // An object made by its registered class name, as a driver makes one,
  // through its face T; the fixture deletes it.
  template <class T>
  T* make(const char* name) {
    int32_t code = 0;
    tClass* type = tClass::forName(name, code);
    EXPECT_NE(type, nullptr) << name;
    if (type == nullptr) return nullptr;
    tObject* object = type->newInstance(code);
    made.push_back(object);
    return objectCast<T>(object);
  }
  nVQTESSL100::iTesselRoutableRegistrar* makeRegistrar(const char* name) {
    return make<nVQTESSL100::iTesselRoutableRegistrar>(name);
  }
  // The board registered under kBoardA through the registrar of that name
  // (kept in `registrar`): its routing device, or null with a failure.
  const nVQTOV210::tRoutingDeviceNode* registerBoard(const char* name, tRecordingBoard& board,
                                                     const char* const* sets, size_t counters = 4) {
    registrar = makeRegistrar(name);
    EXPECT_NE(registrar, nullptr);
    if (registrar == nullptr) return nullptr;
    tStatus2 status;
    registrar->registerRouting(kBoardA, node, board.routables(counters), sets, status);
    EXPECT_EQ(status.getCode(), 0);
    const nVQTOV210::tRoutingDeviceNode* device = pool.deviceNode(kBoardA);
    EXPECT_NE(device, nullptr);
    return device;
  }
  ~tRoutingWorld() override {
    for (tObject* object : made) delete object;
  }

  static uint64_t boardsOf(tTopographyIndex t) { return componentLockRecord(t).referenceCount; }
  static uint64_t referencesOf(tTopographyIndex t) { return topographyLockRecord(t).referenceCount; }

  nTestKit::tRoutingClasses classes;
  nVQTOV210::tPoolOfRoutingPools pool;
  nPlatformHarness::tDeviceTreeStandIn::tNode node{1, 0};
  std::vector<tObject*> made;
  nVQTESSL100::iTesselRoutableRegistrar* registrar = nullptr;
};

}  // namespace nRoutingTests
