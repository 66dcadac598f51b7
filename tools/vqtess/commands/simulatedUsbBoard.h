// A simulated USB board as the host's verbs bring one up: the device with
// its flash data store over an image (and the trigger and PWM classes a
// calibration subsystem may reach), the transport and a pool of transfer ids
// over it; and the board's calibration subsystem built over that, as the
// board's bring-up builds it.
#pragma once

#include <cstdint>
#include <vector>

#include "braid/device/tBraidTesselCalSubsystem.h"
#include "braid/device/tBraidTesselDevice.h"
#include "braiddevice/simBraidBoard.h"
#include "braiddevice/simCalibrationDevices.h"
#include "braidtransport/transport.h"
#include "caps/tProductCapsRecord.h"
#include "eepromImageBuilder.h"
#include "primitives/device/tCalSubsystem.h"
#include "primitives/device/tTesselDevice.h"
#include "status/tStatus2.h"
#include "support/moduleNew.h"
#include "support/statusCodes.h"

namespace nVqtess {

// The calibration layout the sample images are made for; the capability
// list does not carry one yet.
inline constexpr tCalibrationLayout kSampleLayout = {8, 98, 46};
// The endpoints every USB board's bus descriptor names: the OUT pipe and
// the first IN pipe, whose frame sizes give the payload limits.
inline constexpr uint8_t kUsbOutEndpoint = 0x03;
inline constexpr uint8_t kUsbInEndpoint = 0x81;

// The built-in remote sample for a store of `storeSize` bytes: the header
// word moves down when the store is too small for the default one.
inline std::vector<uint8_t> remoteSampleImage(uint32_t storeSize, bool student) {
  nSim::nSampleImages::tRemoteLayout layout;
  layout.storeSize = storeSize;
  layout.student = student;
  if (uint64_t{layout.w} + 10 > layout.storeSize) layout.w = (layout.storeSize - 10) & ~3u;
  return nSim::nSampleImages::remoteImage(layout).bytes();
}

struct tSimulatedUsbBoard {
  explicit tSimulatedUsbBoard(std::vector<uint8_t> image) : store(device, std::move(image)), recorder(device) {
    transport = nVQBXL100::tBraidTransport::create(device, {}, status);
    pool = nVQBXL100::tBTIDPoolFactory::create(status);
    const uint8_t ids[] = {1, 2, 3, 4};
    if (pool != nullptr) pool->initialize(ids, 4, kErrBraidNoTransferId, status);
    // The request and reply payload limits, which the remote store takes as
    // its write and read chunks, as the board's device asks them: the
    // simulated device's full-speed frames leave uneven ones, so that a
    // chunked transfer ends in a short chunk.
    if (transport != nullptr)
      tBraidTesselDevice::askPayloadSizes(dispatcher(), kUsbOutEndpoint, kUsbInEndpoint, maxRequestPayload,
                                          maxReplyPayload, status);
  }
  ~tSimulatedUsbBoard() {
    if (pool != nullptr) nVQBXL100::tBTIDPoolFactory::destroy(pool);
    if (transport != nullptr) nVQBXL100::tBraidTransport::destroy(transport);
  }
  tSimulatedUsbBoard(const tSimulatedUsbBoard&) = delete;
  tSimulatedUsbBoard& operator=(const tSimulatedUsbBoard&) = delete;
  nVQBXL100::iMessageDispatcher* dispatcher() { return transport == nullptr ? nullptr : &transport->messageDispatcher(); }

  nSim::tSimBraidBoard device;
  nSim::tSimFlashDataStore store;
  nSim::tSimCalibrationRecorder recorder;
  tStatus2 status;
  nVQBXL100::tBraidTransport* transport = nullptr;
  nVQBXL100::iBTIDPool* pool = nullptr;
  uint16_t maxRequestPayload = 0;
  uint16_t maxReplyPayload = 0;
};

// The calibration subsystem of the board: the remote store, located, the
// map of the product's EEPROM kind, the facade and the sensor.
struct tRemoteBringUp {
  tRemoteBringUp(tSimulatedUsbBoard& board, const tProductCapsRecord& product, tStatus2& status) {
    context.product = &product;
    subsystem.reset(new tBraidTesselCalSubsystem(board.dispatcher(), board.pool, &product, &context, &kCalibration,
                                                 board.maxRequestPayload, board.maxReplyPayload, status));
  }
  static constexpr tCalibrationBlock kCalibration = {kSampleLayout, nTemperatureSensorKind::kAD7814};
  tTesselDeviceContext context;
  tModulePtr<tBraidTesselCalSubsystem> subsystem;
};

}  // namespace nVqtess
