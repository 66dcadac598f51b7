// A loaded USB board's driver takes transfer ids, class, object and method
// ids, lengths and bitstreams from the stack's parameter blocks. Over
// arbitrary blocks this loads a USB board driver (the Quartz driver or the
// plain one) over the in-process simulated device with its FPGA loader,
// runs one driver command on it and unloads it again.
//
// Input: byte 0 the command code (0 to 255: every code and beyond); byte 1
// the prelude (bit 0: the plain USB board driver, else the Quartz driver;
// bit 1: the board describes its FPGA download endpoint; bit 2: the
// simulated device, else a USB board; bit 3: stop the driver before the
// command; bit 4: the bring-up fails on the board's refusal, a failure the
// driver holds; bit 5: the link is cut before the command; bit 6: the
// port's resets fail); byte 2 the FPGA loader's bulk buffer size (0
// included); bytes 3 and 4 the out block's size (little-endian; 0xFFFF: no
// out block); byte 5 bit 0 whether there is an in block; the rest is the in
// block.
//
// What must hold: nothing reads or writes outside a block; the out block
// receives no more bytes than it holds; a download streams no more than
// the in block holds behind its length (the block's own bytes, in order,
// never past the length it names); every transfer id is back and every
// bulk stream closed with its buffers once the command ends; and after the
// unload the framework's pool holds nothing of the board, and no runtime
// resource or registrar stays alive.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "braid/client/braidClasses.h"
#include "braid/drivers/tBraidQuartzDriver.h"
#include "braid/drivers/tBraidTesselDriver.h"
#include "framework/parameterBlock.h"
#include "fuzzInput.h"
#include "hob/module.h"
#include "kernel/irp.h"
#include "testkit/quartzDriverWorld.h"
#include "testkit/usbBoardWorld.h"

namespace {

using nFuzzInput::broken;
using nVQTESSL100::tBraidQuartzDriver;
using nVQTESSL100::tBraidTesselDriver;

enum : uint8_t {
  kPlainDriver = 1,
  kDownloadRecord = 2,
  kSimulatedDevice = 4,
  kStopFirst = 8,
  kHeldFailure = 16,
  kCutLink = 32,
  kResetsFail = 64,
};
// What the board answers the bring-up's hardware check with, under
// kHeldFailure.
constexpr int32_t kRefusal = -225111;

// The image a download took must be the in block's own bytes behind its
// length word, no more than that word names.
void checkDownload(const nSim::tSimFPGALoader& loader, const uint8_t* inBytes, size_t inSize) {
  if (loader.received.empty()) return;
  if (inBytes == nullptr || inSize < 4) broken();
  tControlParameterBlock lengthWord;
  int32_t scratch = 0;
  if (!lengthWord.assign(inBytes, 4)) broken();
  const uint32_t length = lengthWord.getU32(scratch);
  if (loader.received.size() > std::min<size_t>(length, inSize - 4)) broken();
  if (!std::equal(loader.received.begin(), loader.received.end(), inBytes + 4)) broken();
}

template <class tDriver>
void run(uint32_t code, uint8_t prelude, uint32_t bufferSize, tControlParameterBlock* in,
         tControlParameterBlock* out, const uint8_t* inBytes, size_t inSize) {
  using namespace nBraidHardwareTest;
  tDriverBoard<tDriver> board((prelude & kSimulatedDevice) != 0 ? kSimulated : kJasper,
                              (prelude & kDownloadRecord) != 0);
  if (failed(board.world.status)) broken();
  board.loader.bufferSize = bufferSize;
  if ((prelude & kHeldFailure) != 0) {
    board.world.sim.script(nSim::tSimScript::boardStatus(nBraidClass::kHardwareVerification, kRefusal)
                               .onMethod(nBraidMethod::kHardwareVerificationVerify));
  }
  if (nBridgeDriverTest::load(*board.driver) != 0) broken();
  if ((prelude & kHeldFailure) != 0 && !board.driver->hardwareFailed()) broken();
  if ((prelude & kStopFirst) != 0) nBridgeDriverTest::command(*board.driver, 2);
  if ((prelude & kResetsFail) != 0) board.port.failResets(kStatusInvalidDeviceRequest);
  if ((prelude & kCutLink) != 0) board.world.sim.cutLink();
  const uint32_t openStreams = board.world.usb->openStreams();

  tStatus2 result;
  board.driver->control(code, in, out, result);

  if (out != nullptr && out->writePosition() > out->getSize()) broken();
  checkDownload(board.loader, inBytes, inSize);
  const nVQTESSL100::tBraidBoardLink link = board.driver->link();
  if (link.pool != nullptr && link.pool->freeCount() != std::size(tBraidTesselDriver::kTransferIds)) broken();
  // A restart whose port reset failed closes the link and its streams with
  // it; otherwise the board keeps exactly the streams it had.
  const uint32_t streams = board.world.usb->openStreams();
  if (link.dispatcher != nullptr ? streams != openStreams : streams > openStreams) broken();
  if (board.world.usb->outstandingBuffers() != 0) broken();

  board.driver.reset();
  if (board.world.pool.entryCount() != 0) broken();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const uint32_t code = data[0];
  const uint8_t prelude = data[1];
  const uint32_t bufferSize = data[2];
  const uint32_t outSize = uint32_t{data[3]} | uint32_t{data[4]} << 8;
  const bool hasIn = (data[5] & 1) != 0;
  const uint8_t* inBytes = hasIn ? data + 6 : nullptr;
  const size_t inSize = hasIn ? size - 6 : 0;
  tControlParameterBlock in, out;
  if (hasIn && !in.assign(inBytes, static_cast<uint32_t>(inSize))) return 0;
  if (outSize != 0xFFFF && !out.resize(outSize)) return 0;

  // What the first load sets up once for the process is not the driver's
  // to give back.
  static const bool warm = [] {
    nBraidHardwareTest::tDriverBoard<tBraidQuartzDriver> board;
    return nBridgeDriverTest::load(*board.driver) == 0;
  }();
  if (!warm) broken();
  nBridgeDriverTest::registrarLog() = {};
  nPlatformHarness::tHobModuleControl::clearRecords();
  const uint32_t live = nBridgeDriverTest::runtimeLive();
  tControlParameterBlock* inBlock = hasIn ? &in : nullptr;
  tControlParameterBlock* outBlock = outSize != 0xFFFF ? &out : nullptr;
  if ((prelude & kPlainDriver) != 0) {
    run<tBraidTesselDriver>(code, prelude, bufferSize, inBlock, outBlock, inBytes, inSize);
  } else {
    run<tBraidQuartzDriver>(code, prelude, bufferSize, inBlock, outBlock, inBytes, inSize);
  }
  if (nBridgeDriverTest::runtimeLive() != live || nBridgeDriverTest::registrarLog().live != 0) broken();
  return 0;
}
