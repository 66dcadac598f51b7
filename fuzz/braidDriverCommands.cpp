// The USB board driver's link-only commands take transfer ids, class,
// object and method ids, lengths and bitstreams from the stack's parameter
// blocks. Over arbitrary blocks this runs one of the raw Braid call (25),
// the raw control transfer (26), the whole EEPROM image (54) and the FPGA
// download (57) against the in-process simulated board.
//
// Input: byte 0 the command (its value modulo 4: 25, 26, 54, 57); byte 1
// the out block's size (0xFF: no out block); byte 2 bit 0 whether there is
// an in block, bit 1 a simulated device (no bulk streams), bit 2 a download
// setting of interface 1; byte 3 the stream's buffer size; the rest is the
// in block.
//
// What must hold: nothing reads or writes outside a block; the out block
// receives no more bytes than it holds; the download streams no more than
// the in block holds behind its length (never the block's filler) and,
// when it succeeded, exactly the length it named, with its stream closed,
// its buffer back and method 9 sent; every transfer id is back in the pool.
#include <cstddef>
#include <cstdint>

#include "braid/device/tBraidQTM3EEPROM.h"
#include "braid/drivers/braidDriverCommands.h"
#include "braiddevice/simCalibrationDevices.h"
#include "eepromImageBuilder.h"
#include "fuzzInput.h"
#include "testkit/braidBoardLinkRig.h"

using nFuzzInput::broken;
using nTestSupport::tBraidBoardLinkRig;
using namespace nVQTESSL100;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static constexpr uint32_t kCommands[] = {25, 26, 54, 57};
  const uint32_t command = kCommands[data[0] % 4];
  const bool hasOut = data[1] != 0xFF;
  const bool hasIn = (data[2] & 1) != 0;
  tControlParameterBlock in, out;
  if (hasIn && !in.assign(data + 4, static_cast<uint32_t>(size - 4))) return 0;
  if (hasOut && !out.resize(data[1])) return 0;

  tBraidBoardLinkRig rig;
  rig.streams.simulatedDevice = (data[2] & 2) != 0;
  rig.loader.bufferSize = data[3];
  nSim::tSimFlashDataStore flash(rig.board, nSim::nSampleImages::remoteImage().bytes());
  tStatus2 status;
  switch (command) {
    case 25: runRawBraidCall(rig.link(), hasIn ? &in : nullptr, hasOut ? &out : nullptr, status); break;
    case 26:
      runRawControlTransfer(true, tBraidBoardLinkRig::kNode, hasIn ? &in : nullptr,
                            hasOut ? &out : nullptr, status);
      break;
    case 54: {
      tStatus2 made;
      tBraidQTM3EEPROM eeprom(rig.link().dispatcher, rig.pool, tBraidBoardLinkRig::remoteEEPROMProfile(), 0, 512, 512,
                            made);
      if (failed(made)) broken();
      runWriteEEPROMImage(&eeprom, hasIn ? &in : nullptr, status);
      break;
    }
    default: {
      const tFPGADownloadSetting setting{(data[2] & 4) != 0 ? 1u : 0u, 2};
      runFPGADownload(rig.link(), &rig.streams, &rig.usb, setting, hasIn ? &in : nullptr, status);
      const size_t behind = hasIn && in.getSize() >= 4 ? in.getSize() - 4 : 0;
      if (rig.loader.received.size() > behind) broken();
      if (!failed(status) && rig.loader.received.size() != rig.loader.declaredLength) broken();
      if (!failed(status) && rig.loader.ends != 1) broken();
      if (rig.loader.starts != rig.loader.ends) broken();
      if (rig.streams.opened != rig.streams.closed || rig.streams.buffersOut != 0) broken();
      break;
    }
  }
  if (hasOut && out.writePosition() > out.getSize()) broken();
  if (rig.pool->freeCount() != 6) broken();
  return 0;
}
