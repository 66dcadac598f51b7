/*
 * Drives one DMA engine by register writes and passes its interrupt words to the armed client. arm
 * stores the client, attaches the channel to the interrupt controller and enables four sources;
 * start then loads the first page and issues the command. _running is a software flag: start sets
 * it, and a terminating status word or reset clears it.
 */
#include "qtm3/bridge/tLintelDMAChannel.h"

#include "qtm3/bridge/tLintelInterruptController.h"
#include "support/status.h"

using namespace nLintelDMAChannel;

namespace {
constexpr const char* kSource = "tLintelDMAChannel";
}  // namespace

tLintelDMAChannel::tLintelDMAChannel(tLintelInterruptController* controller, uint32_t index,
                                     volatile uint8_t* registers, uint64_t blockSize)
    : _controller(controller), _registers(registers), _blockSize(blockSize), _index(index) {}

void tLintelDMAChannel::initialize() {
  write32(kSourceEnables, 1);
  write32(kCommand, kCommandStop);
  write32(kSourceEnables, 2);
}

void tLintelDMAChannel::interrupt(uint32_t statusWord) {
  // A channel that was never armed ignores the word.
  if (_client == nullptr) return;
  // _enabledSources is zero after disarm, so no client method is called then, although the client
  // pointer is still set.
  uint32_t sources = _enabledSources & statusWord & 0x0F00B000u;
  if (sources & (1u << 27)) _client->onStatusBit27(statusWord);
  if (sources & (1u << 26)) _client->onStatusBit26();
  if (sources & (1u << 25)) _client->onStatusBit25();
  if (sources & (1u << 15)) _client->onStatusBit15();
  // Tests the raw word, not the filtered sources, and runs after the callbacks: a client asking
  // isRunning from one still sees the old value.
  if (statusWord & kTerminating) _running = 0;
}

void tLintelDMAChannel::arm(iLintelDMAChannelClient* client, tStatus2& status) {
  if (failed(status)) return;
  if (_controller == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  _client = client;
  _controller->attachDMAChannel(this, _index, status);
  if (failed(status)) return;
  if (_enabledSources != kArmedSources) {
    _enabledSources = kArmedSources;
    // Clears bits 12, 13 and 24, sets the four armed sources and keeps the rest.
    write32(kSourceEnables, (read32(kSourceEnables) & 0xFEFFCFFFu) | kArmedSources);
  }
}

void tLintelDMAChannel::disarm(tStatus2& status) {
  if (failed(status)) return;
  if (_enabledSources != 0) {
    _enabledSources = 0;
    // Clears bits 12, 13, 15 and 24 to 27, the same set interrupt() filters by. The sources go
    // quiet before the controller forgets the channel.
    write32(kSourceEnables, read32(kSourceEnables) & 0xF0FF4FFFu);
  }
  if (_controller != nullptr) _controller->detachDMAChannel(_index, status);
}

uint64_t tLintelDMAChannel::getPosition(tStatus2& status) {
  if (failed(status)) return 0;
  return nBridgeRegisters::read64(_registers, kPosition);
}

void tLintelDMAChannel::command4() { write32(kCommand, kCommand4); }

uint8_t tLintelDMAChannel::isRunning(tStatus2& status) {
  if (failed(status)) return 0;
  return _running;
}

void tLintelDMAChannel::start(const tLintelDMADescriptor& descriptor, uint8_t flag, tStatus2& status) {
  if (failed(status)) return;
  nBridgeRegisters::write64(_registers, kFirstPageAddress, descriptor.address);
  write32(kFirstPageBytes, descriptor.byteCount);
  // Set before the command, so that an interrupt ending a very short transfer is not overwritten.
  _running = 1;
  write32(kCommand, flag != 0 ? kCommandStartWithFlag : kCommandStart);
}

void tLintelDMAChannel::stop(tStatus2& status) {
  if (failed(status)) return;
  // _running stays set until a terminating word arrives, so callers can poll isRunning for the
  // real end.
  write32(kCommand, kCommandStop);
}

void tLintelDMAChannel::writeRegister90(uint64_t value, tStatus2& status) {
  if (failed(status)) return;
  // The mark must be in its register before the command that refers to it.
  nBridgeRegisters::write64(_registers, kCountMark, value);
  write32(kCommand, kCommandCountMark);
}

uint32_t tLintelDMAChannel::getStatus() { return read32(kStatus); }

uint32_t tLintelDMAChannel::getIndex() { return _index; }

void tLintelDMAChannel::stop() { write32(kCommand, kCommandStop); }

void tLintelDMAChannel::reset() {
  _enabledSources = 0;
  write32(kSourceEnables, 1);
  write32(kCommand, kCommandStop);
  write32(kSourceEnables, 2);
  // Cleared here directly, without waiting for a terminating word.
  _running = 0;
}

void tLintelDMAChannel::noteStatus(uint32_t statusWord) {
  if (statusWord & kTerminating) _running = 0;
}
