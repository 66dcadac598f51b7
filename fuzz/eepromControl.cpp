// A task's EEPROM control codes take their addresses, sizes, field
// descriptors and data from the caller's parameter blocks. Over arbitrary
// blocks this runs one control call of the EEPROM supervisor (codes 255 to
// 286 and beyond) on a reserved tEEPROM whose store and map are small and
// exact: a 512-byte store that refuses any range outside it, fields,
// arrays and strings inside it.
//
// Input: byte 0 picks the code (255 + byte, so 255 to 510), bytes 1 and 2
// the out block's size (little-endian; 0xFFFF: no out block), byte 3 bit 0
// whether there is an in block; the rest is the in block.
//
// What must hold: the store is only ever asked for ranges inside it (the
// supervisor's own checks and the map's sizes, never a wrapped size, reach
// it), the out block receives no more bytes than it holds, a call that
// succeeded wrote exactly what the code promises; nothing reads outside a
// block, hangs or leaks.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/tResourcePool.h"
#include "harness/faults.h"
#include "primitives/eeprom/tEEPROM.h"
#include "supervisors/tEEPROMSupervisor.h"
#include "support/status.h"

namespace {

[[noreturn]] void broken() { __builtin_trap(); }

constexpr uint32_t kStoreSize = 512;

class tExactStore final : public tEEPROMAccessor {
 public:
  void read(uint32_t a, uint32_t n, uint8_t* b, uint32_t, tStatus2& s) override { copyOut(a, n, b, s); }
  void readCached(uint32_t a, uint32_t n, uint8_t* b, uint32_t, tStatus2& s) override { copyOut(a, n, b, s); }
  void write(uint32_t a, uint32_t n, const uint8_t* b, uint32_t, tStatus2& s) override { copyIn(a, n, b, s); }
  void writeCached(uint32_t a, uint32_t n, const uint8_t* b, uint32_t, tStatus2& s) override { copyIn(a, n, b, s); }
  void reload(tStatus2&) override {}
  void commit(tStatus2&) override {}
  void openForRead(tStatus2&) override {}
  void openForWrite(tStatus2&) override {}
  void close(tStatus2&) override {}

 private:
  bool inside(uint32_t a, uint32_t n, const void* b, tStatus2& s) {
    if (failed(s)) return false;
    if (n == 0 || uint64_t{a} + n > kStoreSize) {
      setStatus(s, kErrRangeOutsideStorage, "tExactStore", 1);
      return false;
    }
    if (b == nullptr) broken();
    return true;
  }
  void copyOut(uint32_t a, uint32_t n, uint8_t* b, tStatus2& s) {
    if (inside(a, n, b, s)) std::memcpy(b, _bytes + a, n);
  }
  void copyIn(uint32_t a, uint32_t n, const uint8_t* b, tStatus2& s) {
    if (inside(a, n, b, s)) std::memcpy(_bytes + a, b, n);
  }
  uint8_t _bytes[kStoreSize] = {};
};

class tSmallMap final : public iEEPROMContentMap {
 public:
  void locate(const uint32_t (&)[8], tStatus2&) override {}
  void setAddressingMode(uint32_t, tStatus2&) override {}
  uint32_t getAddressingMode() const override { return 0; }
  void setActiveArea(uint32_t area, tStatus2&) override { _area = area; }
  uint32_t getActiveArea() const override { return _area; }
  void lookupField(uint32_t id, uint32_t, uint32_t, const tPhysicalValueRange*, uint32_t, uint32_t& address,
                   uint32_t& size, uint32_t, tStatus2& s) override {
    place(id, 0, 4, address, size, s);
  }
  void lookupArray(uint32_t id, uint32_t& address, uint32_t& size, tStatus2& s) override {
    place(id, 128, 16, address, size, s);
  }
  void lookupString(uint32_t id, uint32_t& address, uint32_t& size, tStatus2& s) override {
    place(id, 256, 32, address, size, s);
  }
  void lookupIndexed(uint32_t, uint32_t, uint32_t&, uint32_t&, tStatus2& s) override {
    setStatus(s, kErrIndexOutOfRange, "tSmallMap", 1);
  }
  uint32_t getAreaAddress(uint32_t area, tStatus2&) override { return area == 14693 ? 384 : 448; }
  uint32_t getAreaSize(uint32_t, tStatus2&) override { return 64; }
  uint32_t getContentValueA(uint32_t, tStatus2&) override { return 1; }
  uint32_t getContentValueB(uint32_t, tStatus2&) override { return 2; }
  uint32_t getByteOrderMode() const override { return 1; }

 private:
  // Four slots of `size` bytes from `base`; another id is unknown.
  static void place(uint32_t id, uint32_t base, uint32_t size, uint32_t& address, uint32_t& got, tStatus2& s) {
    if (id >= 4) {
      setStatus(s, kErrIndexOutOfRange, "tSmallMap", 2);
      return;
    }
    address = base + id * size;
    got = size;
  }
  uint32_t _area = 14693;
};

class tNoServices final : public iRuntimeFacade {
 public:
  tObject* getService(tClassToken, tStatus2&) override { return nullptr; }
};

// What a code writes into its out block on success.
uint32_t promised(uint32_t code, const uint8_t* in, size_t inSize) {
  auto u32At = [&](size_t offset) -> uint32_t {
    uint32_t v = 0;
    if (in != nullptr && offset + 4 <= inSize) std::memcpy(&v, in + offset, 4);
    return v;
  };
  switch (code) {
    case 256:
    case 259:
    case 286: return 4;
    case 257:
    case 258: return 8;
    case 266:
    case 267:
    case 279:
    case 280:
    case 283:
    case 284: return u32At(4);
    case 268: return u32At(4) * u32At(8);
    case 275:
    case 276: return u32At(32);
    default: return 0;
  }
}

struct tWorld {
  tWorld() {
    nPlatformHarness::setFrameworkResourcePool(&pool);
    tStatus2 status;
    const tGeneralIdentifier id(tGUID{{1, 2, 3, 4}}, "tEEPROM", 0);
    pool.addResource(id, &leaf, status);
    settings.identifier = id;
    supervisor.initialize(settings, &facade, status);
    supervisor.reserveResource(status);
    if (failed(status) || supervisor.getEEPROM() == nullptr) broken();
  }
  tExactStore store;
  tSmallMap map;
  tEEPROM eeprom{&map, &store};
  nVQTESSL100::tEEPROMLeafPool leaf{&eeprom};
  tResourcePool pool;
  tNoServices facade;
  nVQTESSL100::tEEPROMSettings settings;
  nVQTESSL100::tEEPROMSupervisor supervisor;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tWorld world;
  if (size < 4) return 0;
  const uint32_t code = 255u + data[0];
  const uint32_t outSize = uint32_t{data[1]} | uint32_t{data[2]} << 8;
  const bool hasIn = (data[3] & 1) != 0;
  tControlParameterBlock in, out;
  if (hasIn && !in.assign(data + 4, static_cast<uint32_t>(size - 4))) return 0;
  if (outSize != 0xFFFF && !out.resize(outSize)) return 0;
  tStatus2 status;
  world.supervisor.control(code, hasIn ? &in : nullptr, outSize != 0xFFFF ? &out : nullptr, status);
  if (outSize != 0xFFFF) {
    if (out.writePosition() > out.getSize()) broken();
    if (!failed(status) && out.writePosition() != promised(code, hasIn ? data + 4 : nullptr, size - 4)) broken();
  }
  // The codes that move the state leave it at 4 or 5.
  if (world.supervisor.getState() < 3) broken();
  return 0;
}
