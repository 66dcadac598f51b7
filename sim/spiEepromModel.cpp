/*
 * Plays a small SPI EEPROM by checking each transaction against its current state. A write needs
 * an earlier write enable and starts a busy period, which status reads count down. Reads and
 * further commands in that period are refused. Every refusal logs its reason and leaves cells and
 * latches alone.
 */
#include "spiEepromModel.h"

#include <cstdio>

namespace nSim {

namespace {

constexpr uint8_t kWrite = 0x02;
constexpr uint8_t kRead = 0x03;
constexpr uint8_t kReadStatus = 0x05;
constexpr uint8_t kWriteEnable = 0x06;
constexpr uint32_t kAddressBits = 16;

}  // namespace

tSpiEepromModel::tSpiEepromModel(const tOptions& options) : _options(options), _memory(kSize, 0xFF) {}

void tSpiEepromModel::load(const std::vector<uint8_t>& image) {
  for (size_t i = 0; i < image.size() && i < _memory.size(); ++i) _memory[i] = image[i];
}

void tSpiEepromModel::error(const tSpiTransaction& t, const char* why) {
  char text[160];
  std::snprintf(text, sizeof text, "%s command 0x%02X, %u address bits, address 0x%X: %s", t.write ? "write" : "read",
                t.command, t.addressBits, t.address, why);
  _errors.push_back(text);
}

uint8_t tSpiEepromModel::transact(const tSpiTransaction& t) {
  if (!t.write) {
    if (t.command == kReadStatus) {
      if (t.addressBits != 0) {
        error(t, "status read with address bits");
        return 0xFF;
      }
      ++_statusReads;
      // Taken before the countdown: with busyPolls 2, two status reads after a write show busy and
      // the third shows ready.
      const bool inProgress = busy();
      if (_busyPolls != 0) --_busyPolls;
      return static_cast<uint8_t>((inProgress ? 1 : 0) | (_writeEnabled ? 2 : 0));
    }
    if (t.command == kRead) {
      if (t.addressBits != kAddressBits) {
        error(t, "read without 16 address bits");
        return 0xFF;
      }
      if (busy()) {
        error(t, "read while a write is in progress");
        return 0xFF;
      }
      // Addresses wrap at the memory size, so 0x0801 reads cell 1.
      return _memory[t.address % kSize];
    }
    error(t, "not a read-side command");
    return 0xFF;
  }

  if (busy()) {
    error(t, "command while a write is in progress");
    return 0;
  }
  if (t.command == kWriteEnable) {
    if (t.addressBits != 0) {
      error(t, "write enable with address bits");
      return 0;
    }
    _writeEnabled = true;
    return 0;
  }
  if (t.command == kWrite) {
    if (t.addressBits != kAddressBits) {
      error(t, "write without 16 address bits");
      return 0;
    }
    if (!_writeEnabled) {
      error(t, "write without write enable");
      return 0;
    }
    const uint32_t cell = t.address % kSize;
    // kNoCell lies above any wrapped address, so by default no cell is worn. A write to a worn
    // cell still counts, is logged and makes the EEPROM busy.
    if (cell != _options.wornCell) _memory[cell] = t.data;
    _writeEnabled = false;
    // Lets busyForEver take hold only after a first write; until then commands are accepted.
    _everWritten = true;
    _busyPolls = _options.busyPolls;
    ++_writes;
    _writeLog.push_back(cell);
    return 0;
  }
  error(t, "not a write-side command");
  return 0;
}

}  // namespace nSim
