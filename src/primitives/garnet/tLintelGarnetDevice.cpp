/*
 * Brings up a board whose own logic sits in a window behind the bridge, and takes it down again.
 * initialize checks the product record and the bus kind, builds the bus, waits for the board
 * unless it is simulated and keeps the outcome in _readiness; initializeHardware then runs the
 * step table over that bus. A nonzero _readiness makes the board-view, status-push and AO steps
 * succeed without building anything. The destructor releases users before the objects they were
 * handed.
 */
#include "primitives/garnet/tLintelGarnetDevice.h"

#include "primitives/device/boardReadyWait.h"
#include "primitives/garnet/ao/tGarnetMultiAO_DACPrimitive.h"
#include "primitives/garnet/tGarnetCalSubsystem.h"
#include "support/status.h"
#include "support/statusCodes.h"

using namespace nGarnetBoard;

// The order carries dependencies: stepAO passes on the calibration facade, the PLL, both board
// maps and the status-push manager, and stepStatusPush needs the endpoint map from stepBoardViews.
const tLintelBridgeDevice::tStep<tLintelGarnetDevice> tLintelGarnetDevice::kSteps[] = {
    {"board views", &tLintelGarnetDevice::stepBoardViews},
    {"transfer sizes", &tLintelGarnetDevice::stepTransferSizes},
    {"interrupts", &tLintelGarnetDevice::stepInterrupts},
    {"calibration", &tLintelGarnetDevice::stepCalibration},
    {"PLL", &tLintelGarnetDevice::stepPLL},
    {"AI subsystem", &tLintelGarnetDevice::stepAISubsystem},
    {"status push", &tLintelGarnetDevice::stepStatusPush},
    {"AO", &tLintelGarnetDevice::stepAO},
    {"digital I/O", &tLintelGarnetDevice::stepDigitalIO},
    {"board services 0x38", &tLintelGarnetDevice::stepBoardServicesReady},
};

tLintelGarnetDevice::~tLintelGarnetDevice() {
  // No analog trigger on Garnet: the first teardown step finds nothing.
  _garnetAO = nullptr;
  // Outputs go first: the AO bundle was handed the PLL, the calibration facade, the status-push
  // manager and the maps, and owns none of them.
  destroyOutputs();
  {
    tStatus2 dropped;
    tearDownStatusPush(dropped);
  }
  destroyMember(_ai, "AI subsystem");
  destroyPLLCalibrationAndInterrupts();
  destroyMember(_endpoint, "board endpoint map");
  destroyMember(_garnet, "Garnet map");
  // The Garnet map and the endpoint map were both built on this one view, so it goes only after
  // the two of them.
  _boardView.reset();
  destroyMember(_stream, "board stream-circuit map");
  _streamView.reset();
  destroyMember(_bus, "board bus");
}

void tLintelGarnetDevice::initialize(uint32_t& postLoadFlag, tStatus2& status) {
  if (failed(status)) return;
  if (productRecord() == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  if (!isSupportedBusKind(productRecord()->busKind())) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  if (!pushDescriptor(instanceDescriptor(), status)) return;
  if (!buildPlainQTM3Bus(_bus, kSource, status)) return;
  if (simulatedFlag() == 0) waitForBoardReady(postLoadFlag, status);
  // Set before the bring-up because three steps test it. A simulated board skips the wait, so a
  // nonzero value from the caller leaves it without maps, status-push memory and AO too.
  _readiness = postLoadFlag;
  initializeHardware(status);
}

void tLintelGarnetDevice::waitForBoardReady(uint32_t& postLoadFlag, tStatus2& status) {
  if (!_bus) return;
  ::waitForBoardReady(*_bus, postLoadFlag, status);
}

void tLintelGarnetDevice::initializeHardware(tStatus2& status) {
  if (failed(status)) return;
  if (!_bus) {
    // Only initialize (flag) builds the bus this bring-up runs on.
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  runSteps(*this, kSteps, status);
}

namespace {
template <class tMap>
bool buildView(tModulePtr<tMemoryMappedRegisterBus>& view, tModulePtr<tMap>* map, volatile uint8_t* base,
               uint32_t size, uint32_t readBack, tStatus2& status, iRegisterBus* mapBus = nullptr) {
  // An existing view is reused: the second call with _boardView builds only the endpoint map, and
  // base, size and readBack then have no effect.
  if (!view && !holdNew(view, new tMemoryMappedRegisterBus(base, size, readBack, &status), status,
                        tLintelGarnetDevice::kSource, __LINE__))
    return false;
  if (map == nullptr) return true;
  return holdNew(*map, new tMap(mapBus != nullptr ? mapBus : view.get(), &status), status,
                 tLintelGarnetDevice::kSource, __LINE__);
}
}  // namespace

bool tLintelGarnetDevice::stepBoardViews(tStatus2& status) {
  if (_readiness != 0) return true;
  // The views lie behind the QTM3 region; a window that does not reach
  // their end would put them over memory that is not the board's.
  if (_bus->mappedWindow() == nullptr || _bus->windowSize() < _boardWindowOffset + kBoardWindowSize) {
    setStatus(status, kErrValueTooLarge, kSource, __LINE__);
    return false;
  }
  volatile uint8_t* board = _bus->mappedWindow() + _boardWindowOffset;
  if (!buildView<tGarnet>(_boardView, &_garnet, board, kBoardWindowSize, kBoardWindowReadBack, status)) return false;
  if (!buildView<tQtmEndpointRegMap>(_boardView, &_endpoint, board, kBoardWindowSize, kBoardWindowReadBack, status))
    return false;
  // With the default offsets this view runs from 0x38000 + 0x4000 = 0x3C000 to 0x3D000, inside the
  // 0x40000 bytes the check above demands.
  return buildView<tStreamCircuitRegMap>(_streamView, &_stream, board + _streamOffset, kStreamSize, kStreamReadBack,
                                         status);
}

bool tLintelGarnetDevice::stepCalibration(tStatus2& status) {
  if (!hasCalibrationData()) return true;
  tCalBoardServices board;
  if (!readCalBoardServices(*_bus, board, status)) return false;
  return holdCalibration(
      new tGarnetCalSubsystem(productRecord(), deviceContext()->calibration, board, simulatedFlag(), status), status);
}

bool tLintelGarnetDevice::stepStatusPush(tStatus2& status) {
  if (_readiness != 0) return true;
  // Kept even when its construction reports an error: the destructor
  // takes it down.
  _statusPush.reset(new tStatusPushMemoryManager(simulatedFlag(), _endpoint.get(), status));
  if (!_statusPush) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return false;
  }
  if (failed(status)) return false;
  // The manager reports the size, so it has to exist before the pages; the slots are filled only
  // after the pages are attached.
  _pages.allocate(_statusPush->totalBytes(), tStatusRef::of(status));
  _statusPush->attachMemory(&_pages, status);
  _statusPush->fillSlot(0, 0, status);
  _statusPush->fillSlot(1, 0, status);
  return !failed(status);
}

void tLintelGarnetDevice::tearDownStatusPush(tStatus2&) {
  // The manager was given the address of _pages by attachMemory, so it goes before they are
  // released.
  destroyMember(_statusPush, "status-push manager");
  _pages.release();
}

bool tLintelGarnetDevice::stepAO(tStatus2& status) {
  if (productRecord()->aoCaps == nullptr || _readiness != 0) return true;
  // Without calibration data stepCalibration succeeds and builds nothing, so a product with AO
  // stops here with an error, while one without AO has already left above.
  if (!_calibration || _calibration->facade() == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return false;
  }
  auto* ao = new nVQTESSP100::tGarnetMultiAO_DACPrimitive(productRecord(), _bus.get(), _aoDispatcher.get(),
                                                          _calibration->facade(), _pll, _garnet.get(),
                                                          _statusPush.get(), _endpoint.get(), status);
  if (!holdNew(_ao, ao, status, kSource, __LINE__)) return false;
  // A second, non-owning pointer to what _ao holds, set only once holdNew has succeeded.
  _garnetAO = ao;
  _aoReference = ao;
  return true;
}
