// The driver commands take their flags, codes, addresses and lengths from
// the stack's parameter blocks. Over arbitrary blocks this runs one command
// of the board driver base, on a scripted family, after a prelude that puts
// the driver into one of its states.
//
// Input: byte 0 the command code (0 to 255: every code and beyond); byte 1
// the prelude (bits 0-1: none, load, load refused with flag 0, load then
// disable; bit 2: then stop; bit 3: the family offers an EEPROM; bit 4: the
// hardware is not ready; bit 5: the driver is the Quartz driver over a
// modelled board instead, and bits 3 and 4 do not apply); bytes 2 and 3 the out block's size
// (little-endian; 0xFFFF: no out block); byte 4 bit 0 whether there is an
// in block; the rest is the in block.
//
// What must hold: nothing reads or writes outside a block or the EEPROM
// store, the out block receives no more bytes than it holds, a query that
// succeeded wrote exactly what it promises, and once the driver is gone the
// framework's pool holds nothing of the board; a Quartz board leaves no
// runtime resource or registrar alive either.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/tResourcePool.h"
#include "hob/deviceTree.h"
#include "support/status.h"
#include "testkit/quartzDriverWorld.h"
#include "testkit/scriptedDriverFamily.h"

namespace {

[[noreturn]] void broken() { __builtin_trap(); }

constexpr uint32_t kNode = 3;
constexpr tGUID kGuid{{1, 2, 3, 4}};

struct tWorld {
  tWorld() {
    nPlatformHarness::setFrameworkResourcePool(&pool);
    uint8_t bytes[16];
    std::memcpy(bytes, &kGuid, sizeof bytes);
    tree.addSimulatedBoard(kNode).setIdentifier(bytes).setU32(kDevicePropertySerialNumber, 77);
  }
  nPlatformHarness::tDeviceTreeStandIn tree;
  tResourcePool pool;
};

// What a query that succeeded writes into its out block.
int64_t promised(uint32_t code, const uint8_t* in, size_t inSize) {
  switch (code) {
    case 11:
    case 19:
    case 62: return 4;
    case 61: return 12;
    case 64: return 8;
    case 65: {
      uint32_t length = 0;
      if (in != nullptr && inSize >= 8) std::memcpy(&length, in + 4, 4);
      return length;
    }
    default: return -1;  // not a query, or one that may write nothing
  }
}

// The prelude on a loaded Quartz board, then the command. The board's
// world lives for the process: its bridge model is large.
int runQuartz(uint32_t code, uint8_t prelude, tControlParameterBlock* in, tControlParameterBlock* out) {
  static nBridgeDriverTest::tProduct& product = *new nBridgeDriverTest::tProduct("PXIe-K134", {});
  static nBridgeDriverTest::tWorld& quartz = *new nBridgeDriverTest::tWorld(product.record);
  if (!product.found) broken();
  // The process keeps both worlds: this input runs in the Quartz one.
  quartz.tree.install();
  nPlatformHarness::setFrameworkResourcePool(&quartz.pool);
  nPlatformHarness::setRoutingPool(&quartz.routing);
  const uint32_t live = nBridgeDriverTest::runtimeLive();
  {
    nVQTESSL100::tLintelQuartzDriver driver;
    tStatus2 status;
    driver.initialize(nBridgeDriverTest::kGuid, nBridgeDriverTest::kNode, status);
    if (failed(status)) broken();
    driver.useProductRecord(&product.record);
    driver.setPlatformDevice(&quartz.model.device());
    if ((prelude & 3) != 0) {
      const int32_t loaded = nBridgeDriverTest::command(driver, 8, (prelude & 3) == 2 ? 0 : 1);
      if ((prelude & 3) == 1 && loaded != 0) broken();
      if ((prelude & 3) == 3) nBridgeDriverTest::command(driver, 67);
    }
    if ((prelude & 4) != 0) nBridgeDriverTest::command(driver, 2);
    tStatus2 result;
    driver.control(code, in, out, result);
    if (out != nullptr && out->writePosition() > out->getSize()) broken();
  }
  if (quartz.pool.entryCount() != 0) broken();
  if (nBridgeDriverTest::runtimeLive() != live || nBridgeDriverTest::registrarLog().live != 0) broken();
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed: at exit the allocator's bookkeeping may already be
  // gone, and the world's blocks would be handed back to it.
  static tWorld& world = *new tWorld;
  if (size < 5) return 0;
  const uint32_t code = data[0];
  const uint8_t prelude = data[1];
  const uint32_t outSize = uint32_t{data[2]} | uint32_t{data[3]} << 8;
  const bool hasIn = (data[4] & 1) != 0;
  tControlParameterBlock in, out;
  if (hasIn && !in.assign(data + 5, static_cast<uint32_t>(size - 5))) return 0;
  if (outSize != 0xFFFF && !out.resize(outSize)) return 0;

  if ((prelude & 32) != 0) return runQuartz(code, prelude, hasIn ? &in : nullptr, outSize != 0xFFFF ? &out : nullptr);
  // The scripted family runs in this target's own world, whichever ran last.
  world.tree.install();
  nPlatformHarness::setFrameworkResourcePool(&world.pool);
  nPlatformHarness::setRoutingPool(nullptr);

  nTestSupport::tScriptedDriverFamily::tScript script;
  script.offerEEPROM = (prelude & 8) != 0;
  script.notReady = (prelude & 16) != 0;
  {
    nTestSupport::tScriptedDriverFamily driver(script);
    tStatus2 status;
    driver.initialize(kGuid, kNode, status);
    if (failed(status)) broken();
    const uint32_t flag = (prelude & 3) == 2 ? 0 : 1;
    if ((prelude & 3) != 0) {
      tControlParameterBlock load;
      int32_t scratch = 0;
      if (!load.resize(4)) return 0;
      load.setU32(flag, scratch);
      tStatus2 loaded;
      driver.control(8, &load, nullptr, loaded);
      if ((prelude & 3) == 3) driver.control(67, nullptr, nullptr, loaded);
    }
    if ((prelude & 4) != 0) {
      tStatus2 stopped;
      driver.control(2, nullptr, nullptr, stopped);
    }

    tStatus2 result;
    driver.control(code, hasIn ? &in : nullptr, outSize != 0xFFFF ? &out : nullptr, result);
    if (outSize != 0xFFFF) {
      if (out.writePosition() > out.getSize()) broken();
      const int64_t promise = promised(code, hasIn ? data + 5 : nullptr, size - 5);
      const bool nothingToSay = result.getCode() != 0 || (code == 64 && !script.offerEEPROM) ||
                                (code == 65 && !script.offerEEPROM);
      if (promise >= 0 && !nothingToSay && out.writePosition() != promise) broken();
    }
    if (code >= 1 && code <= 75 && failed(result) && result.getCode() == kErrUnsupported) {
      // Only the codes without a row are unsupported.
      static constexpr uint32_t kSupported[] = {1,  2,  3,  5,  6,  8,  11, 12, 13, 16, 19,
                                                60, 61, 62, 63, 64, 65, 66, 67, 74, 75};
      for (uint32_t s : kSupported)
        if (s == code) broken();
    }
  }
  if (world.pool.entryCount() != 0) broken();
  return 0;
}
