// A USB board over the in-process simulator with what a board driver lends
// its commands: the transport and a pool of the six transfer ids 1 to 6 (the
// link), the board's node in the device tree with its USB device object,
// the bulk FPGA loader with the bulk stream its bitstream arrives on, and
// the port whose ping resets the board's port. Free of the test framework,
// so the fuzz targets build their boards with it too.
#pragma once

#include <cstdint>
#include <vector>

#include "braid/client/bulkFPGADownload.h"
#include "braid/drivers/tBraidBoardLink.h"
#include "braiddevice/simBraidBoard.h"
#include "braiddevice/simFPGALoader.h"
#include "braiddevice/simUsbPort.h"
#include "braidtransport/transport.h"
#include "caps/tProductCapsRecord.h"
#include "hob/deviceTree.h"
#include "primitives/eeprom/storageProfile.h"
#include "support/status.h"
#include "usb/usbDevice.h"

namespace nTestSupport {

// The link's bulk streams over the simulated loader. A link to a simulated
// device has none (kErrUnsupported, as its stream manager answers).
class tSimBulkStreams final : public iBraidBulkStreams, private iBraidBulkStream {
 public:
  explicit tSimBulkStreams(nSim::tSimFPGALoader& loader) : _loader(loader) {}

  iBraidBulkStream* openBulkStream(uint32_t kind, uint32_t selector, tStatus2& status) override {
    if (failed(status)) return nullptr;
    if (simulatedDevice) return setStatus(status, kErrUnsupported, "tSimBulkStreams", __LINE__), nullptr;
    if (!_loader.hasStream(kind, selector))
      return setStatus(status, nSim::kSimNoSuchBulkStream, "tSimBulkStreams", __LINE__), nullptr;
    ++opened;
    return this;
  }
  void closeBulkStream(iBraidBulkStream*, tStatus2&) override { ++closed; }

  bool simulatedDevice = false;
  uint32_t opened = 0;
  uint32_t closed = 0;
  uint32_t buffersOut = 0;

 private:
  uint32_t getBufferSize(tStatus2&) override { return _loader.bufferSize; }
  uint8_t* getBuffer(uint32_t size, tStatus2&) override {
    ++buffersOut;
    _buffer.assign(size, 0);
    return _buffer.data();
  }
  void releaseBuffer(uint8_t*, tStatus2&) override { --buffersOut; }
  void submit(const uint8_t* buffer, uint32_t length, tStatus2& status) override {
    if (failed(status)) return;
    const int32_t code = _loader.receive(buffer, length);
    if (code != 0) setStatus(status, code, "tSimBulkStreams", __LINE__);
  }

  nSim::tSimFPGALoader& _loader;
  std::vector<uint8_t> _buffer;
};

class tBraidBoardLinkRig {
 public:
  // The profile of the board's remote EEPROM (the flash data store of
  // 2048 bytes with its calibration area).
  static tStorageProfile remoteEEPROMProfile() {
    tStorageProfile p;
    p.busKind = kBusKindUSB;
    p.storeSize = 2048;
    p.hasCalibration = true;
    p.calibration = tCalibrationLayout{2, 98, 46};
    return p;
  }

  static constexpr uint32_t kNode = 1;
  static constexpr uint32_t kProductId = 0x7272;

  explicit tBraidBoardLinkRig(nVQBXL100::tTransportParameters parameters = {}) : _parameters(parameters) {
    tree.addUsbBoard(kNode, kProductId);
    tStatus2 status;
    pool = nVQBXL100::tBTIDPoolFactory::create(status);
    const uint8_t ids[] = {1, 2, 3, 4, 5, 6};
    if (pool != nullptr) pool->initialize(ids, sizeof ids, -88710, status);
    reopen();
  }
  ~tBraidBoardLinkRig() {
    nVQBXL100::tBraidTransport::destroy(transport);
    nVQBXL100::tBTIDPoolFactory::destroy(pool);
  }
  tBraidBoardLinkRig(const tBraidBoardLinkRig&) = delete;
  tBraidBoardLinkRig& operator=(const tBraidBoardLinkRig&) = delete;

  // A transport of its own again, as the driver opens one after a reset.
  void reopen() {
    nVQBXL100::tBraidTransport::destroy(transport);
    tStatus2 status;
    transport = nVQBXL100::tBraidTransport::create(board, _parameters, status);
  }
  nVQTESSL100::tBraidBoardLink link() const {
    return {transport == nullptr ? nullptr : &transport->messageDispatcher(),
            transport == nullptr ? nullptr : &transport->eventDispatcher(), pool, nullptr};
  }

  nPlatformHarness::tDeviceTreeStandIn tree;
  nSim::tSimBraidBoard board;
  nSim::tSimFPGALoader loader{board};
  nSim::tSimUsbPort port{[this] { board.resetPort(); }};
  nPlatformHarness::tUSBDeviceStandIn usb{tree, kNode, board};
  tSimBulkStreams streams{loader};
  nVQBXL100::tBraidTransport* transport = nullptr;
  nVQBXL100::iBTIDPool* pool = nullptr;

 private:
  nVQBXL100::tTransportParameters _parameters;
};

}  // namespace nTestSupport
