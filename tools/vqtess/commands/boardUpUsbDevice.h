// The simulated device of a USB board as board-up brings one up, wherever
// the device runs: in the host (over the in-process simulator) or in the
// simulator program (vqtess-usbsim serve --model), so that both runs meet
// the same device and report the same. Beyond the device's standard
// classes and its digital objects it holds the AI input timing and
// immediate tap, and the input FIFO object the AI bundle binds.
#pragma once

#include <cstdint>
#include <vector>

#include "braiddevice/simBraidBoard.h"
#include "braiddevice/simCalibrationDevices.h"
#include "braiddevice/simImmediateTap.h"
#include "braiddevice/simInputTiming.h"
#include "braiddevice/simMultimeter.h"
#include "caps/tProductCapsRecord.h"
#include "simulatedUsbBoard.h"

namespace nVqtess {

// The calibration store's image for the product: the remote sample of the
// size its record gives (the student device's on the student device).
inline std::vector<uint8_t> boardUpStoreImage(const tProductCapsRecord& product) {
  return remoteSampleImage(product.eeprom != nullptr ? product.eeprom->size : 4096, product.studentBlock != nullptr);
}

struct tBoardUpAnalogObjects {
  explicit tBoardUpAnalogObjects(nSim::tSimBraidBoard& device) : inputTiming(device, {2, 3}), tap(device) {
    device.addInputFIFOObjects({3});
  }
  nSim::tSimInputTimingDevice inputTiming;
  nSim::tSimImmediateTap tap;
};

// What the simulator program adds to its board for a model: the
// calibration store and devices over the product's image, the analog
// objects, and the multimeter the student device's driver opens. (The host's in-process board has its store and devices from
// tSimulatedUsbBoard.)
struct tBoardUpServedDevice {
  tBoardUpServedDevice(nSim::tSimBraidBoard& device, const tProductCapsRecord& product)
      : store(device, boardUpStoreImage(product)), recorder(device), analog(device), multimeter(device) {}
  nSim::tSimFlashDataStore store;
  nSim::tSimCalibrationRecorder recorder;
  tBoardUpAnalogObjects analog;
  nSim::tSimMultimeter multimeter;
};

}  // namespace nVqtess
