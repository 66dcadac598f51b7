// The driver commands take their flags, codes, addresses and lengths from
// the stack's parameter blocks. Over arbitrary blocks this runs one command
// of the board driver base, on a scripted family or on a loaded board of a
// bridge family, after a prelude that puts the driver into one of its
// states.
//
// Input: byte 0 the command code (0 to 255: every code and beyond); byte 1
// the prelude (bits 0-1: none, load, load refused with flag 0, load then
// disable; bit 2: then stop; bits 3 and 4, on the scripted family: it
// offers an EEPROM, its hardware is not ready; bits 5-7: the driver, 0 the
// scripted family, else a family's driver over a modelled board, see
// kBoards); bytes 2 and 3 the out block's size (little-endian; 0xFFFF: no
// out block); byte 4 bit 0 whether there is an in block; the rest is the
// in block.
//
// What must hold: nothing reads or writes outside a block or the EEPROM
// store, the out block receives no more bytes than it holds, a query that
// succeeded wrote exactly what it promises, and once the driver is gone the
// framework's pool holds nothing of the board; a modelled board leaves no
// runtime resource or registrar alive either.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "boardReadinessModel.h"
#include "drivers/tLintelBerylDriver.h"
#include "drivers/tLintelGarnetDriver.h"
#include "drivers/tLintelJasperDriver.h"
#include "drivers/tLintelOnyxDriver.h"
#include "framework/tResourcePool.h"
#include "harness/clock.h"
#include "hob/deviceTree.h"
#include "hob/module.h"
#include "primitives/qtm3/ai/tOnyxAIScanningFrontEndPrimitive.h"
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

void checkOut(uint32_t code, const tStatus2& result, const tControlParameterBlock* out, const uint8_t* in,
              size_t inSize, bool hasEEPROM) {
  if (out == nullptr) return;
  if (out->writePosition() > out->getSize()) broken();
  const int64_t promise = promised(code, in, inSize);
  const bool nothingToSay = result.getCode() != 0 || ((code == 64 || code == 65) && !hasEEPROM);
  if (promise >= 0 && !nothingToSay && out->writePosition() != promise) broken();
}

// A board's EEPROM may itself answer kErrUnsupported (an information
// selector its content map does not know): commands 64 to 66 pass that on.
void checkUnsupported(uint32_t code, const tStatus2& result, bool hasEEPROM) {
  if (code < 1 || code > 75 || !failed(result) || result.getCode() != kErrUnsupported) return;
  if (hasEEPROM && code >= 64 && code <= 66) return;
  // Only the codes without a row are unsupported.
  static constexpr uint32_t kSupported[] = {1, 2, 3, 5, 6, 8, 11, 12, 13, 16, 19, 60, 61, 62, 63, 64, 65, 66, 67, 74, 75};
  for (uint32_t s : kSupported)
    if (s == code) broken();
}

// --- Modelled boards ---------------------------------------------------------------------

enum class tFamily : uint8_t { quartz, jasper, onyx, garnet, beryl };

struct tBoardKind {
  tFamily family;
  const char* model;
  bool neverReady;
};
// Indexed by the prelude's bits 5-7, less one.
constexpr tBoardKind kBoards[] = {
    {tFamily::quartz, "PXIe-K134", false}, {tFamily::jasper, "PXIe-K116", false}, {tFamily::onyx, "PCIe-K102", false},
    {tFamily::garnet, "PXIe-K171", false}, {tFamily::beryl, "PXIe-K151", false}, {tFamily::garnet, "PXIe-K172", true},
    {tFamily::beryl, "PXIe-K151", true},
};

// The boards' models live side by side: each window at an address of its
// own.
nSim::tLintelBridgeModel::tOptions modelOptions(uint32_t index) {
  nSim::tLintelBridgeModel::tOptions options = nBridgeDriverTest::fastPolls();
  options.physicalAddress += uint64_t{index} * 0x100000;
  // The Beryl board's own block lies behind the QTM3 region.
  if (kBoards[index].family == tFamily::beryl) options.windowSize = 0x60000;
  return options;
}

// One board of a kind and the platform around it, with what its family's
// board adds to the bridge: a Garnet board's endpoint and common registers,
// a Beryl board's common block, and the readiness handshake of both.
struct tModelledBoard {
  explicit tModelledBoard(uint32_t index)
      : family(kBoards[index].family),
        product(kBoards[index].model, {}),
        world(product.record, modelOptions(index)) {
    const tBoardKind& kind = kBoards[index];
    if (!product.found) broken();
    if (family == tFamily::garnet || family == tFamily::beryl) {
      ready.emplace(world.model, kind.neverReady ? nSim::tBoardReadinessModel::neverReady()
                                                 : nSim::tBoardReadinessModel::tOptions{});
    }
    if (family == tFamily::garnet) {
      nSim::garnetBoardEndpoint(world.model.window());
      nSim::garnetCommonRegisters(world.model.window(), 0x01710004, 0x01710008);
    }
    if (family == tFamily::beryl) {
      nSim::berylCommonScratch(world.model.window());
      nSim::berylCommonValues(world.model.window());
    }
  }
  tFamily family;
  nBridgeDriverTest::tProduct product;
  nBridgeDriverTest::tWorld world;
  std::optional<nSim::tBoardReadinessModel> ready;
};

// The board of the kind; each lives for the process (a bridge model is
// large), and the classes a family's device makes by name once.
tModelledBoard& boardOf(uint32_t index) {
  static nBridgeDriverTest::tTestClass<nVQTESSP100::tGarnetAIScanningFrontEndPrimitive>& garnetFrontEnd =
      *new nBridgeDriverTest::tTestClass<nVQTESSP100::tGarnetAIScanningFrontEndPrimitive>(
          "nVQTESSP100::tGarnetAIScanningFrontEndPrimitive");
  (void)garnetFrontEnd;
  static tModelledBoard* boards[std::size(kBoards)] = {};
  if (boards[index] == nullptr) boards[index] = new tModelledBoard(index);
  return *boards[index];
}

// The models and the platform record what the board saw (every window
// access, SPI transaction, logic step, flash program, log line); nothing
// here reads them, and records kept across inputs would grow for the whole
// run.
void forgetRecords(tModelledBoard& board) {
  board.world.model.window().clearLog();
  board.world.model.spiEngine().clearTransactions();
  board.world.logic.clearLog();
  if (board.world.flash) board.world.flash->clearLogs();
  nPlatformHarness::tHobModuleControl::clearRecords();
}

// A ready wait that runs out, and a reboot whose bridge registers the
// readiness handshake stands in for, spend their limits on the virtual
// clock.
struct tFastClock {
  tFastClock() { nPlatformHarness::tClock::setYieldStep(10'000'000); }
  ~tFastClock() { nPlatformHarness::tClock::setYieldStep(step); }
  nPlatformHarness::tVirtualClockScope virtualClock;
  uint64_t step = nPlatformHarness::tClock::yieldStep();
};

template <class tDriver>
void runOn(tModelledBoard& board, uint32_t code, uint8_t prelude, tControlParameterBlock* in,
           tControlParameterBlock* out, const uint8_t* inBytes, size_t inSize) {
  tDriver driver;
  tStatus2 status;
  driver.initialize(nBridgeDriverTest::kGuid, nBridgeDriverTest::kNode, status);
  if (failed(status)) broken();
  driver.useProductRecord(&board.product.record);
  driver.setPlatformDevice(&board.world.model.device());
  if ((prelude & 3) != 0) {
    const int32_t loaded = nBridgeDriverTest::command(driver, 8, (prelude & 3) == 2 ? 0 : 1);
    if ((prelude & 3) == 1 && loaded != 0) broken();
    if ((prelude & 3) == 3) nBridgeDriverTest::command(driver, 67);
  }
  if ((prelude & 4) != 0) nBridgeDriverTest::command(driver, 2);
  tStatus2 result;
  driver.control(code, in, out, result);
  // A family that reaches its calibration storage's EEPROM answers 64 and
  // 65 when a load failure is on record.
  tStatus2 probe;
  const bool hasEEPROM = driver.getEEPROM(probe) != nullptr;
  checkOut(code, result, out, inBytes, inSize, hasEEPROM);
  checkUnsupported(code, result, hasEEPROM);
}

// The prelude on a board of the kind, then the command.
int runModelled(uint32_t index, uint32_t code, uint8_t prelude, tControlParameterBlock* in,
                tControlParameterBlock* out, const uint8_t* inBytes, size_t inSize) {
  tModelledBoard& board = boardOf(index);
  // The process keeps every world: this input runs in its board's.
  board.world.tree.install();
  nPlatformHarness::setFrameworkResourcePool(&board.world.pool);
  nPlatformHarness::setRoutingPool(&board.world.routing);
  nBridgeDriverTest::worldRouting() = &board.world.routing;
  forgetRecords(board);
  tFastClock clock;
  const uint32_t live = nBridgeDriverTest::runtimeLive();
  switch (board.family) {
    case tFamily::quartz: runOn<nVQTESSL100::tLintelQuartzDriver>(board, code, prelude, in, out, inBytes, inSize); break;
    case tFamily::jasper: runOn<nVQTESSL100::tLintelJasperDriver>(board, code, prelude, in, out, inBytes, inSize); break;
    case tFamily::onyx: runOn<nVQTESSL100::tLintelOnyxDriver>(board, code, prelude, in, out, inBytes, inSize); break;
    case tFamily::garnet: runOn<nVQTESSL100::tLintelGarnetDriver>(board, code, prelude, in, out, inBytes, inSize); break;
    case tFamily::beryl: runOn<nVQTESSL100::tLintelBerylDriver>(board, code, prelude, in, out, inBytes, inSize); break;
  }
  if (board.world.pool.entryCount() != 0) broken();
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
  const uint8_t* inBytes = hasIn ? data + 5 : nullptr;
  const size_t inSize = size - 5;
  tControlParameterBlock in, out;
  if (hasIn && !in.assign(data + 5, static_cast<uint32_t>(inSize))) return 0;
  if (outSize != 0xFFFF && !out.resize(outSize)) return 0;
  tControlParameterBlock* outBlock = outSize != 0xFFFF ? &out : nullptr;

  const uint32_t board = prelude >> 5;
  if (board != 0) return runModelled(board - 1, code, prelude, hasIn ? &in : nullptr, outBlock, inBytes, inSize);
  // The scripted family runs in this target's own world, whichever ran last.
  world.tree.install();
  nPlatformHarness::setFrameworkResourcePool(&world.pool);
  nPlatformHarness::setRoutingPool(nullptr);
  nBridgeDriverTest::worldRouting() = nullptr;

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
    driver.control(code, hasIn ? &in : nullptr, outBlock, result);
    checkOut(code, result, outBlock, inBytes, inSize, script.offerEEPROM);
    // The scripted EEPROM knows every selector: nothing is passed on here.
    checkUnsupported(code, result, false);
  }
  if (world.pool.entryCount() != 0) broken();
  return 0;
}
