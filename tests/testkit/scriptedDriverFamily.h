// A board family made of script, standing in for the real families under
// the driver base: it records its six hardware operations in one log line
// ("create routables populate release shutdown"), fails any one of them
// with a chosen code (on every call or on one call), sets the
// hardware-not-ready flag when asked, and offers a tEEPROM over a small
// exact byte store. Its createHardware builds a board object and its
// populateResources parks a leaf pool under the board's device GUID, so
// the load-failure record and the allocation sweeps have something real to
// tear down. Free of test-framework headers: the fuzz targets use it too.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "drivers/tTesselDriver.h"
#include "framework/identifiers.h"
#include "framework/reservation.h"
#include "primitives/eeprom/iEEPROMContentMap.h"
#include "primitives/eeprom/tEEPROM.h"
#include "primitives/eeprom/tEEPROMAccessor.h"
#include "support/moduleNew.h"
#include "support/status.h"

namespace nTestSupport {

// The resource-type name under which the scripted family parks its pool.
inline constexpr const char* kScriptedPoolName = "scripted";

class tScriptedDriverFamily final : public nVQTESSL100::tTesselDriver {
 public:
  enum tOperation : uint8_t {
    kCreateHardware,
    kPopulateResources,
    kReleaseResources,
    kShutdownDevice,
    kSetupRouting,
    kReinitializeDevice,
    kOperationCount
  };
  static constexpr uint32_t kStoreSize = 64;

  struct tFailure {
    int32_t code = 0;   // 0: the operation succeeds
    uint32_t call = 0;  // which call fails (1 = the first), 0 = every call
  };
  struct tScript {
    tFailure failures[kOperationCount] = {};
    bool notReady = false;     // createHardware sets hardwareNotReady
    bool offerEEPROM = false;  // getEEPROM answers the store's facade
    uint32_t hardwareValues[3] = {0x11, 0x22, 0x33};
    int32_t thirdValueFails = 0;  // getThirdHardwareValue fails with it
  };

  tScriptedDriverFamily() = default;
  explicit tScriptedDriverFamily(const tScript& script) : script(script) {}
  ~tScriptedDriverFamily() override { tearDownHardware(); }

  void createHardware(tStatus2& status) override {
    if (!enter(kCreateHardware, "create", status)) return;
    _board.reset(new tBoard);
    if (_board.get() == nullptr) {
      setStatus(status, kErrOutOfMemory, "tScriptedDriverFamily", __LINE__);
      return;
    }
    *hardwareNotReadyFlag() = script.notReady ? 1 : 0;
    buildRoutables(status);
  }
  void populateResources(tStatus2& status) override {
    if (!enter(kPopulateResources, "populate", status)) return;
    if (resourcePool() == nullptr) return;
    // Kept for the release, which must not depend on memory.
    _id = tGeneralIdentifier(identifier(), kScriptedPoolName, 0);
    if (!_id.isSound()) {
      setStatus(status, kErrOutOfMemory, "tScriptedDriverFamily", __LINE__);
      return;
    }
    resourcePool()->addResource(_id, &_leaf, status);
    if (!failed(status)) _parked = true;
  }
  void releaseResources(tStatus2* status) override {
    tStatus2 own;
    enter(kReleaseResources, "release", status != nullptr ? *status : own);
    if (!_parked) return;
    _parked = false;
    tStatus2 removal;
    resourcePool()->removeResource(_id, removal);
  }
  void shutdownDevice(tStatus2* status) override {
    tStatus2 own;
    enter(kShutdownDevice, "shutdown", status != nullptr ? *status : own);
    _board.reset();
  }
  void setupRouting(tStatus2& status) override { enter(kSetupRouting, "routing", status); }
  void reinitializeDevice(tStatus2& status) override { enter(kReinitializeDevice, "selftest", status); }
  void buildRoutables(tStatus2& status) override {
    if (!failed(status)) note("routables");
  }

  uint32_t getFirstHardwareValue(tStatus2&) override { return script.hardwareValues[0]; }
  uint32_t getSecondHardwareValue(tStatus2&) override { return script.hardwareValues[1]; }
  uint32_t getThirdHardwareValue(tStatus2& status) override {
    if (script.thirdValueFails != 0) setStatus(status, script.thirdValueFails, "tScriptedDriverFamily", __LINE__);
    return script.hardwareValues[2];
  }
  tEEPROM* getEEPROM(tStatus2&) override { return script.offerEEPROM ? &_eeprom : nullptr; }

  bool boardBuilt() const { return _board.get() != nullptr; }
  uint8_t* storeBytes() { return _store.bytes; }

  tScript script;
  std::string log;
  // Where the log goes as well (it outlives the driver).
  std::string* logSink = nullptr;
  uint32_t calls[kOperationCount] = {};

 private:
  struct tBoard : tModuleObject {
    uint8_t registers[256] = {};
  };
  class tLeaf final : public tLeafResourcePool {
   public:
    bool isEmpty() const override { return false; }

   protected:
    iReservationStrategy& strategy() override { return _strategy; }

   private:
    tExclusiveReservationStrategy _strategy;
  };
  // A store of kStoreSize bytes that refuses any range outside it.
  class tStore final : public tEEPROMAccessor {
   public:
    void read(uint32_t a, uint32_t n, uint8_t* b, uint32_t, tStatus2& s) override {
      if (inside(a, n, s)) std::memcpy(b, bytes + a, n);
    }
    void readCached(uint32_t a, uint32_t n, uint8_t* b, uint32_t m, tStatus2& s) override { read(a, n, b, m, s); }
    void write(uint32_t a, uint32_t n, const uint8_t* b, uint32_t, tStatus2& s) override {
      if (inside(a, n, s)) std::memcpy(bytes + a, b, n);
    }
    void writeCached(uint32_t a, uint32_t n, const uint8_t* b, uint32_t m, tStatus2& s) override {
      write(a, n, b, m, s);
    }
    void reload(tStatus2&) override {}
    void commit(tStatus2&) override {}
    void openForRead(tStatus2&) override {}
    void openForWrite(tStatus2&) override {}
    void close(tStatus2&) override {}
    uint8_t bytes[kStoreSize] = {};

   private:
    static bool inside(uint32_t a, uint32_t n, tStatus2& s) {
      if (failed(s)) return false;
      if (uint64_t{a} + n > kStoreSize) {
        setStatus(s, kErrRangeOutsideStorage, "tScriptedDriverFamily", __LINE__);
        return false;
      }
      return true;
    }
  };
  // Content values A = 0xA0 + selector and B = 0xB0 + selector; nothing
  // else is laid out.
  class tMap final : public iEEPROMContentMap {
   public:
    void locate(const uint32_t (&)[8], tStatus2&) override {}
    void setAddressingMode(uint32_t, tStatus2&) override {}
    uint32_t getAddressingMode() const override { return 0; }
    void setActiveArea(uint32_t, tStatus2&) override {}
    uint32_t getActiveArea() const override { return 0; }
    void lookupField(uint32_t, uint32_t, uint32_t, const tPhysicalValueRange*, uint32_t, uint32_t&, uint32_t&,
                     uint32_t, tStatus2& s) override {
      none(s);
    }
    void lookupArray(uint32_t, uint32_t&, uint32_t&, tStatus2& s) override { none(s); }
    void lookupString(uint32_t, uint32_t&, uint32_t&, tStatus2& s) override { none(s); }
    void lookupIndexed(uint32_t, uint32_t, uint32_t&, uint32_t&, tStatus2& s) override { none(s); }
    uint32_t getAreaAddress(uint32_t, tStatus2&) override { return 0; }
    uint32_t getAreaSize(uint32_t, tStatus2&) override { return 0; }
    uint32_t getContentValueA(uint32_t selector, tStatus2&) override { return static_cast<uint32_t>(0xA0ull + selector); }
    uint32_t getContentValueB(uint32_t selector, tStatus2&) override { return static_cast<uint32_t>(0xB0ull + selector); }
    uint32_t getByteOrderMode() const override { return 1; }

   private:
    static void none(tStatus2& s) { setStatus(s, kErrIndexOutOfRange, "tScriptedDriverFamily", __LINE__); }
  };

  void note(const char* what) {
    for (std::string* line : {&log, logSink}) {
      if (line == nullptr) continue;
      if (!line->empty()) *line += ' ';
      *line += what;
    }
  }
  // Records the call; false when the operation is not to go on (an error
  // status, or the script fails this call).
  bool enter(tOperation op, const char* what, tStatus2& status) {
    if (failed(status)) return false;
    note(what);
    const uint32_t call = ++calls[op];
    const tFailure& f = script.failures[op];
    if (f.code != 0 && (f.call == 0 || f.call == call)) {
      setStatus(status, f.code, "tScriptedDriverFamily", __LINE__);
      return false;
    }
    return true;
  }

  tModulePtr<tBoard> _board;
  tLeaf _leaf;
  tGeneralIdentifier _id;
  bool _parked = false;
  tStore _store;
  tMap _map;
  tEEPROM _eeprom{&_map, &_store};
};

}  // namespace nTestSupport
