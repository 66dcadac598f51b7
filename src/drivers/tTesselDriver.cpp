/*
 * Takes a board driver from identification through build, stop and rebuild, and turns a failed
 * build into a record kept in the resource pool under the board's identifier. initialize has to
 * run first, since it fills the context, product record and pool pointer that later steps use.
 * buildAndPopulate then calls the family's createHardware and populateResources; stop, recreate
 * and restart undo or repeat that through tearDownHardware. _built decides whether a teardown is
 * due, while _loadFailurePool decides whether buildAndPopulate builds and whether the EEPROM
 * commands are allowed.
 */
#include "drivers/tTesselDriver.h"

#include <cstring>

#include "caps/tCapsList.h"
#include "drivers/tDriverLoadFailureResourcePool.h"
#include "framework/identifiers.h"
#include "primitives/eeprom/tEEPROM.h"
#include "qtm3/bridge/rebootLintel.h"
#include "supervisors/tParameterBlockValidateHelper.h"
#include "support/status.h"

namespace nVQTESSL100 {

tTesselDriver::tTesselDriver() { _context.nodeId = kNoNode; }

tTesselDriver::~tTesselDriver() {
  // The record must leave the resource pool while _resourcePool is still set. The hardware is not
  // torn down here: the family's overrides are already gone when a base destructor runs, so the
  // family's own destructor has to do it.
  tStatus2 own;
  dropLoadFailure(own);
  _deviceNode = nullptr;
  _productRecord = nullptr;
  _resourcePool = nullptr;
  _registrar = nullptr;
}

void tTesselDriver::initialize(const tGUID& identifier, uint32_t deviceNodeId, tStatus2& status) {
  if (failed(status)) return;
  _identifier = identifier;
  _deviceNodeId = deviceNodeId;
  _resourcePool = tResourcePool::instance(status);
  iDeviceTree* tree = iDeviceTree::getDeviceTree();
  // A machine without a device tree has no board to find; the driver stays
  // as it is, without an error.
  if (tree == nullptr || failed(status)) return;
  _deviceNode = tree->findNode(deviceNodeId);
  if (_deviceNode == nullptr) {
    setStatus(status, kErrUnreachable, kSource, __LINE__);
    return;
  }
  _productRecord = tCapsList::findForDevice(deviceNodeId, tStatusRef::of(status));
  if (_productRecord == nullptr) {
    setStatus(status, kErrUnreachable, kSource, __LINE__);
    return;
  }
  // An error next to a found record ends here too: _productRecord is then set, but the context
  // stays unfilled.
  if (failed(status)) return;
  // Whether the node is a simulated board; a node that cannot tell is not.
  int32_t dropped = 0;
  const uint32_t deviceId = _deviceNode->getU32Property(kDevicePropertyDeviceId, dropped);
  _context.driver = this;
  _context.identifier = &_identifier;
  _context.nodeId = deviceNodeId;
  _context.node = _deviceNode;
  _context.simulated = dropped == 0 && deviceId == kSimulatedDeviceId ? 1 : 0;
  _context.product = _productRecord;
  _context.calibration = _productRecord->calibration();
  _productId = _productRecord->productId;
}

// Keeps the driver's and the context's copies of the product data in step. Call it after
// initialize, which would overwrite them, and before the build that reads the context.
void tTesselDriver::useProductRecord(const tProductCapsRecord* record) {
  if (record == nullptr) return;
  _productRecord = record;
  _context.product = record;
  _context.calibration = record->calibration();
  _productId = record->productId;
}

// --- The hardware operations the base leaves to the families -----------------

void tTesselDriver::reinitializeDevice(tStatus2&) {}
uint32_t tTesselDriver::getFirstHardwareValue(tStatus2&) { return 0; }
uint32_t tTesselDriver::getSecondHardwareValue(tStatus2&) { return 0; }
uint32_t tTesselDriver::getThirdHardwareValue(tStatus2&) { return 0; }
void tTesselDriver::emptyOperation(iControlParameterBlock*, iControlParameterBlock*, tStatus2&) {}
tEEPROM* tTesselDriver::getEEPROM(tStatus2&) { return nullptr; }
void tTesselDriver::buildRoutables(tStatus2&) {}
void tTesselDriver::destroyRoutables() {}

// --- Life cycle ----------------------------------------------------------------

void tTesselDriver::buildAndPopulate(tStatus2& status) {
  if (failed(status)) return;
  // With a record already present nothing is built and the status stays as it was, which is how a
  // disabled or adopted board passes through recreate.
  if (_loadFailurePool == nullptr) {
    // From here on something of the board may exist, whatever
    // createHardware reports: the teardown rule tears it down.
    _built = 1;
    // populateResources below is called even when this fails, unless a record has appeared
    // meanwhile, so a family's version has to honour the status it gets.
    createHardware(status);
    _created = failed(status) ? 0 : 1;
    if (_loadFailurePool == nullptr) populateResources(status);
  }
  if (failed(status)) {
    if (_loadFailurePool == nullptr) {
      // registerLoadFailure does nothing on an error status, and this status holds one, so the
      // call gets a scratch status and the code by value.
      tScratchStatus own(status);
      registerLoadFailure(status.getCode(), own);
    }
    return;
  }
  // The build succeeded, but the family's bus raised the flag through hardwareNotReadyFlag. The
  // record takes the code while the status does not, so recreate has to look at the flag itself.
  if (_hardwareNotReady != 0 && _loadFailurePool == nullptr) {
    registerLoadFailure(kErrBoardHardwareNotReady, status);
  }
}

void tTesselDriver::tearDownHardware() {
  if (_built == 0) return;
  // Release goes before shutdown because shutdownDevice destroys the routables, which the routing
  // device must no longer be using. Clearing _built afterwards makes a second call do nothing.
  releaseResources(nullptr);
  shutdownDevice(nullptr);
  _built = 0;
  _created = 0;
}

void tTesselDriver::buildHardware(tStatus2& status) {
  if (failed(status)) return;
  // Unlike buildAndPopulate, this builds even while a load-failure record is present.
  _built = 1;
  createHardware(status);
  _created = failed(status) ? 0 : 1;
  populateResources(status);
}

void tTesselDriver::stop(tStatus2& status) {
  // A driver that is stopped, has nothing built and holds no record has
  // nothing left to stop.
  if (_stopped != 0 && _built == 0 && _loadFailurePool == nullptr) return;
  // A stopped driver can pass the check above again: after a recreate that failed part-way
  // _stopped is 1 and _built is 1, and this stop clears what that attempt left.
  _stopped = 1;
  if (_loadFailurePool != nullptr) {
    tScratchStatus own(status);
    dropLoadFailure(own);
  }
  tearDownHardware();
}

void tTesselDriver::recreate(tStatus2& status) {
  if (failed(status) || _stopped == 0) return;
  // What an earlier recreate left when it failed part-way goes first, and
  // so does the record of that failure: a recreate is another attempt. A
  // disabled or adopted board keeps its record.
  tearDownHardware();
  if (_loadFailurePool != nullptr && _disabled == 0 && _failureAdopted == 0) {
    tScratchStatus own(status);
    dropLoadFailure(own);
  }
  if (failed(status)) return;
  // Only a disabled or adopted board can still hold a record here. Noting it now separates that
  // record from one the build below may add.
  const bool recorded = _loadFailurePool != nullptr;
  buildAndPopulate(status);
  // A board whose hardware is still not ready after a recreate stays
  // stopped: the caller hears so.
  if (!recorded && _hardwareNotReady != 0 && !failed(status) && _loadFailurePool != nullptr) {
    setStatus(status, kErrBoardDisabled, kSource, __LINE__);
  }
  // After a failure _stopped stays 1, so another recreate still gets past its opening check.
  if (!failed(status)) _stopped = 0;
}

void tTesselDriver::restart(bool reboot, tStatus2& status) {
  if (failed(status)) return;
  if (!reboot) {
    checkAvailable(status);
    if (failed(status)) return;
  }
  // recreate acts only on a stopped driver, so the stop has to come first; it also takes the board
  // down before its bridge is rebooted.
  stop(status);
  // stop is virtual and may leave the record; one left in place would make buildAndPopulate skip
  // the build.
  if (_loadFailurePool != nullptr) {
    tScratchStatus own(status);
    dropLoadFailure(own);
  }
  if (reboot) {
    _disabled = 0;
    _failureAdopted = 0;
    // Only a bridge board has a Lintel bridge to restart; a USB board's
    // node is no bridge.
    if (_productRecord != nullptr && tTesselDevice::isBridgeBusKind(_productRecord->busKind())) {
      rebootLintel(_context.simulated, _context.platformDevice, nullptr, nullptr, status);
    }
  }
  recreate(status);
  if (_loadFailurePool != nullptr) reportLoadFailure(status);
}

// --- The load-failure record -----------------------------------------------------

void tTesselDriver::registerLoadFailure(int32_t code, tStatus2& status) {
  // Only the pool's contents are released below, and _built keeps its value. A later
  // tearDownHardware therefore calls releaseResources a second time.
  if (failed(status) || _loadFailurePool != nullptr || code == 0) return;
  // Whatever the board had added to the resource pool goes.
  releaseResources(nullptr);
  auto* pool = new tDriverLoadFailureResourcePool(code);
  if (pool == nullptr) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  // Stored before it is added to the pool, so that dropLoadFailure can still delete the record if
  // adding it fails.
  _loadFailurePool = pool;
  if (_resourcePool != nullptr) _resourcePool->addResource(tGUIDIdentifier(_identifier), pool, status);
}

void tTesselDriver::dropLoadFailure(tStatus2& status) {
  if (_loadFailurePool == nullptr) return;
  // The framework must hold no pointer to the record once it is gone.
  if (_resourcePool != nullptr) _resourcePool->removeResource(tGUIDIdentifier(_identifier), status);
  delete _loadFailurePool;
  _loadFailurePool = nullptr;
}

void tTesselDriver::reportLoadFailure(tStatus2& status) const {
  if (_loadFailurePool != nullptr) _loadFailurePool->isInUse(status);
}

void tTesselDriver::checkAvailable(tStatus2& status) const {
  if (failed(status)) return;
  if (_disabled != 0) {
    setStatus(status, kErrBoardDisabled, kSource, __LINE__);
    return;
  }
  // A stop drops the record but keeps the adopted flag: with no record
  // left, the driver answers as the stopped driver it is.
  if (_failureAdopted != 0 && _loadFailurePool != nullptr) {
    reportLoadFailure(status);
    return;
  }
  if (_stopped != 0) setStatus(status, kErrDriverStopped, kSource, __LINE__);
}

// --- Board queries ---------------------------------------------------------------

void tTesselDriver::reportHardwareValues(iControlParameterBlock*, iControlParameterBlock* out, tStatus2& status) {
  if (failed(status)) return;
  if (out == nullptr || out->getSize() < 12) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  // The out block holds three 32-bit words, 12 bytes, in the order second, first, third.
  const uint32_t second = getSecondHardwareValue(status);
  const uint32_t first = getFirstHardwareValue(status);
  // The third value is optional: its failure stays in a status of its own and gives 0, while a
  // failure of the other two ends the command with nothing written.
  tStatus2 own;
  uint32_t third = getThirdHardwareValue(own);
  if (failed(own)) third = 0;
  if (failed(status)) return;
  int32_t scratch = 0;
  out->setU32(second, scratch);
  out->setU32(first, scratch);
  out->setU32(third, scratch);
  tParameterBlockValidateHelper::checkReads(scratch, status);
}

tEEPROM* tTesselDriver::openEEPROM(bool forWrite, tStatus2& status) {
  if (failed(status)) return nullptr;
  tEEPROM* eeprom = getEEPROM(status);
  if (failed(status)) return nullptr;
  // Without an EEPROM object the result is null and the status may still be free of errors, so
  // callers test the pointer.
  if (eeprom == nullptr) {
    checkAvailable(status);
    return nullptr;
  }
  if (forWrite) {
    eeprom->openForWrite(status);
  } else {
    eeprom->openForRead(status);
  }
  // Returned even when opening failed: a non-null result means the caller owes a closeEEPROM.
  return eeprom;
}

void tTesselDriver::closeEEPROM(tEEPROM& eeprom, tStatus2& status) {
  // The scratch status keeps an error from the transfer from standing in the way of the close.
  tScratchStatus own(status);
  eeprom.close(own);
}

void tTesselDriver::eepromInfo(iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status) {
  if (failed(status)) return;
  if (_loadFailurePool == nullptr || in == nullptr || in->getSize() < 4 || out == nullptr || out->getSize() < 8) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  tEEPROM* eeprom = openEEPROM(false, status);
  if (eeprom == nullptr) return;
  if (!failed(status)) {
    tParameterBlockReads reads(*in);
    const uint32_t selector = static_cast<uint32_t>(reads.i32());
    reads.check(status);
    // The value from getContentValueB comes first in the out block, the one from getContentValueA
    // second.
    const uint32_t b = eeprom->getContentValueB(selector, status);
    const uint32_t a = eeprom->getContentValueA(selector, status);
    if (!failed(status)) {
      int32_t scratch = 0;
      out->setU32(b, scratch);
      out->setU32(a, scratch);
      tParameterBlockValidateHelper::checkReads(scratch, status);
    }
  }
  closeEEPROM(*eeprom, status);
}

bool tTesselDriver::readAddressAndLength(iControlParameterBlock* in, uint32_t& address, uint32_t& length,
                                         tStatus2& status) const {
  if (failed(status)) return false;
  if (_loadFailurePool == nullptr || in == nullptr || in->getSize() < 8) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return false;
  }
  tParameterBlockReads reads(*in);
  address = reads.u32();
  length = reads.u32();
  reads.check(status);
  // Address and length may be used only when this returns true.
  return !failed(status);
}

void tTesselDriver::readEEPROM(iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status) {
  uint32_t address = 0;
  uint32_t length = 0;
  if (!readAddressAndLength(in, address, length, status)) return;
  if (out == nullptr || out->getSize() < length) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  // If setting up the region fails, openEEPROM sees the error and returns null, so nothing is
  // read.
  tParameterBlockOutRegion region(*out, length, status);
  tEEPROM* eeprom = openEEPROM(false, status);
  if (eeprom == nullptr) return;
  eeprom->read(address, region.data(), length, status);
  region.deliver(status);
  closeEEPROM(*eeprom, status);
}

void tTesselDriver::writeEEPROM(iControlParameterBlock* in, iControlParameterBlock*, tStatus2& status) {
  uint32_t address = 0;
  uint32_t length = 0;
  if (!readAddressAndLength(in, address, length, status)) return;
  // The data follows the address and length words, hence offset 8: with a length of 16 it fills
  // bytes 8 to 23.
  const uint8_t* data = tParameterBlockValidateHelper::dataAfter(*in, 8, length, status);
  if (data == nullptr) return;
  // Opened only once the block has passed its checks, so a malformed request leaves the EEPROM
  // unopened.
  tEEPROM* eeprom = openEEPROM(true, status);
  if (eeprom == nullptr) return;
  eeprom->write(address, data, length, status);
  closeEEPROM(*eeprom, status);
}

// --- Terminal-set names ------------------------------------------------------------

namespace {

// The list ends with a null pointer, and a null list counts as empty. Names are compared by text,
// not by pointer.
bool listHolds(const char* const* list, const char* name) {
  if (list == nullptr) return false;
  for (; *list != nullptr; ++list)
    if (std::strcmp(*list, name) == 0) return true;
  return false;
}

}  // namespace

void tTesselDriver::buildTerminalSetNames(const tTesselDriver& driver, tTerminalSetNames& names, tStatus2& status) {
  buildTerminalSetNames(driver._productRecord, names, status);
}

void tTesselDriver::buildTerminalSetNames(const tProductCapsRecord* product, tTerminalSetNames& names,
                                          tStatus2& status) {
  if (failed(status)) return;
  const tAOCaps* ao = product != nullptr ? product->aoCaps : nullptr;
  const tAnalogTriggerCaps* trigger =
      product != nullptr && product->aiCaps != nullptr ? product->aiCaps->analogTrigger : nullptr;
  // The order of the pushes is the routing order. With AO, an analog trigger and only APFI0
  // listed, the result is AI, AO, the nine fixed names, ATRIG and APFI0, 13 in all.
  names.push_back("AI");
  if (ao != nullptr) names.push_back("AO");
  for (const char* always : {"TRIGBUS", "CTR0", "CTR1", "CTR2", "CTR3", "DI", "DO", "IT0", "IT1"})
    names.push_back(always);
  if (trigger != nullptr) names.push_back("ATRIG");
  for (const char* analog : {"APFI0", "APFI1"}) {
    // One test over both lists adds a terminal once even when the trigger and AO both name it.
    const bool named = (trigger != nullptr && listHolds(trigger->terminals, analog)) ||
                       (ao != nullptr && listHolds(ao->terminals, analog));
    if (named) names.push_back(analog);
  }
  // The list remembers a failed push, so one check at the end covers them all.
  if (names.failed()) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
}

}  // namespace nVQTESSL100
