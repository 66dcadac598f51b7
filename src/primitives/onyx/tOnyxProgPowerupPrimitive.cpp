/*
 * Converts between power-up records and the bytes the EEPROM keeps for each port. A record marks
 * the lines that are not driven while the EEPROM marks those that are, so both directions invert
 * that mask. Both open the EEPROM, move bytes through its indexed cache and close it; setting also
 * commits before the close.
 */
#include "primitives/onyx/tOnyxProgPowerupPrimitive.h"

#include "primitives/eeprom/iEEPROMContentMap.h"
#include "support/status.h"

namespace nVQTESSP100 {

namespace {

constexpr const char* kFile = "tOnyxProgPowerupPrimitive";
using nEEPROMContent::kIndexedKind0;
using nEEPROMContent::kIndexedKind2;

uint32_t widthMask(uint32_t lines) {
  if (lines == 32) return 0xFFFFFFFFu;
  if (lines == 16) return 0xFFFFu;
  return 0xFFu;
}

// Least significant byte first, whatever the host's byte order: 0x00000102 becomes 02 01 00 00.
// fromBytes reverses this.
void toBytes(uint32_t value, uint8_t (&bytes)[4]) {
  for (uint32_t k = 0; k < 4; ++k) bytes[k] = static_cast<uint8_t>(value >> (8 * k));
}

uint32_t fromBytes(const uint8_t (&bytes)[4]) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

}  // namespace

tOnyxProgPowerupPrimitive::tOnyxProgPowerupPrimitive(tEEPROM* eeprom, const tProductCapsRecord* caps)
    : _eeprom(eeprom), _caps(caps) {}

uint32_t tOnyxProgPowerupPrimitive::port0Width() const {
  if (_caps == nullptr || _caps->dioPorts == nullptr || _caps->dioPorts->ports == nullptr ||
      _caps->dioPorts->ports[0] == nullptr)
    return widthMask(0);
  return widthMask(_caps->dioPorts->ports[0]->lineCount);
}

void tOnyxProgPowerupPrimitive::setPowerupStates(const nVQKAZ000::tProgPowerupRecord* records, uint32_t count,
                                                 tStatus2& status) {
  if (failed(status)) return;
  if (_eeprom == nullptr || (records == nullptr && count != 0)) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return;
  }
  if (count > kPortCount) {
    setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
    return;
  }
  // A failed open does not return at once: it fails the loop test, skips the commit and still
  // reaches the close.
  _eeprom->openForWrite(status);
  const uint32_t width = port0Width();
  for (uint32_t port = 0; port < count && !failed(status); ++port) {
    const nVQKAZ000::tProgPowerupRecord& r = records[port];
    // No write is issued for an absent record, so a caller can change one port alone.
    if (r.present == 0) continue;
    if (port == 0) {
      uint8_t driven[4];
      uint8_t levels[4];
      toBytes(~r.undrivenLines & width, driven);
      toBytes(r.outputLevels, levels);
      _eeprom->writeIndexedCached(kIndexedKind0, 0, driven, 4, status);
      _eeprom->writeIndexedCached(kIndexedKind2, 0, levels, 4, status);
    } else {
      const uint8_t driven = static_cast<uint8_t>(~r.undrivenLines);
      const uint8_t levels = static_cast<uint8_t>(r.outputLevels);
      _eeprom->writeIndexedCached(kIndexedKind0, port, &driven, 1, status);
      _eeprom->writeIndexedCached(kIndexedKind2, port, &levels, 1, status);
    }
  }
  if (!failed(status)) _eeprom->commit(status);
  tScratchStatus scratch(status);
  _eeprom->close(scratch);
}

const nVQKAZ000::tProgPowerupRecord* tOnyxProgPowerupPrimitive::getPowerupStates(uint32_t* count,
                                                                                 tStatus2& status) {
  if (failed(status)) return nullptr;
  if (_eeprom == nullptr || count == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return nullptr;
  }
  *count = 0;
  _eeprom->openForRead(status);
  if (!failed(status)) {
    *count = _recordCount;
    const uint32_t width = port0Width();
    for (uint32_t port = 0; port < _recordCount; ++port) {
      nVQKAZ000::tProgPowerupRecord& r = _records[port];
      r.present = 1;
      // After a failed read the remaining records are still marked present, but their line values
      // stay as they were before the call.
      if (failed(status)) continue;
      if (port == 0) {
        uint8_t bytes[4] = {};
        _eeprom->readIndexedCached(kIndexedKind0, 0, bytes, 4, status);
        // Undoes the inversion made on writing: bytes 0F 00 00 00 on a 16-line port give 0xFFF0
        // again.
        if (!failed(status)) r.undrivenLines = ~fromBytes(bytes) & width;
        _eeprom->readIndexedCached(kIndexedKind2, 0, bytes, 4, status);
        if (!failed(status)) r.outputLevels = fromBytes(bytes) & width;
      } else {
        uint8_t byte = 0;
        _eeprom->readIndexedCached(kIndexedKind0, port, &byte, 1, status);
        if (!failed(status)) r.undrivenLines = static_cast<uint8_t>(~byte);
        _eeprom->readIndexedCached(kIndexedKind2, port, &byte, 1, status);
        if (!failed(status)) r.outputLevels = byte;
      }
    }
  }
  tScratchStatus scratch(status);
  _eeprom->close(scratch);
  // Points into this object, so the next call overwrites what the caller sees. It is returned even
  // after a failed open or read; status tells whether the values are fresh.
  return &_records[0];
}

}  // namespace nVQTESSP100
