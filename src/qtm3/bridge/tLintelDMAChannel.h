// One of the Lintel bridge's DMA engines: points it at the first page of a
// scatter-gather list, starts and stops it, reads its status and position,
// and turns the engine's interrupt status words into calls on its client.
#pragma once

#include <cstdint>

#include "qtm3/bridge/tBridgeBlock.h"
#include "status/tStatus2.h"
#include "support/moduleNew.h"

class tLintelInterruptController;

namespace nLintelDMAChannel {
// Channel registers, offsets in the channel's block.
inline constexpr uint32_t kFirstPageAddress = 0x48;
inline constexpr uint32_t kFirstPageBytes = 0x50;
inline constexpr uint32_t kSourceEnables = 0x54;
inline constexpr uint32_t kCommand = 0x58;
inline constexpr uint32_t kStatus = 0x60;
inline constexpr uint32_t kCountMark = 0x90;
inline constexpr uint32_t kPosition = 0xA0;
// The block must reach past the last register.
inline constexpr uint32_t kRegistersEnd = 0xA8;

inline constexpr uint32_t kCommandStart = 1;
inline constexpr uint32_t kCommandStop = 2;
inline constexpr uint32_t kCommand4 = 4;
inline constexpr uint32_t kCommandStartWithFlag = 5;
inline constexpr uint32_t kCommandCountMark = 0x02000000;

// Sources 15, 25, 26 and 27.
inline constexpr uint32_t kArmedSources = 0x0E008000;
// The words that end a transfer (27, 26, 15).
inline constexpr uint32_t kTerminating = 0x0C008000;
}  // namespace nLintelDMAChannel

// What a channel's user receives.
class iLintelDMAChannelClient {
 public:
  virtual ~iLintelDMAChannelClient() = default;
  virtual void onStatusBit26() = 0;
  virtual void onStatusBit15() = 0;
  virtual void onStatusBit27(uint32_t statusWord) = 0;
  virtual void onStatusBit25() = 0;
};

// The channel's second interface, for the stream code that resets it.
class iLintelDMAChannelService {
 public:
  virtual ~iLintelDMAChannelService() = default;
  virtual void stop() = 0;
  virtual void reset() = 0;
  virtual void noteStatus(uint32_t statusWord) = 0;
};

// The first scatter-gather page: device address and byte count (header
// included).
struct tLintelDMADescriptor {
  uint64_t address;
  uint32_t byteCount;
};

class tLintelDMAChannel : public tModuleObject, public iLintelDMAChannelService {
 public:
  // No hardware access: the bus initialises the channel (initialize).
  tLintelDMAChannel(tLintelInterruptController* controller, uint32_t index, volatile uint8_t* registers,
                    uint64_t blockSize);
  ~tLintelDMAChannel() override = default;
  tLintelDMAChannel(const tLintelDMAChannel&) = delete;
  tLintelDMAChannel& operator=(const tLintelDMAChannel&) = delete;

  // Bring-up: 0x54 := 1, 0x58 := 2, 0x54 := 2.
  void initialize();

  // Called by the controller's deferred service under its lock.
  virtual void interrupt(uint32_t statusWord);
  virtual void arm(iLintelDMAChannelClient* client, tStatus2& status);
  virtual void disarm(tStatus2& status);
  virtual uint64_t getPosition(tStatus2& status);
  virtual void command4();
  virtual uint8_t isRunning(tStatus2& status);
  virtual void start(const tLintelDMADescriptor& descriptor, uint8_t flag, tStatus2& status);
  virtual void stop(tStatus2& status);
  virtual void writeRegister90(uint64_t value, tStatus2& status);
  virtual uint32_t getStatus();
  virtual uint32_t getIndex();

  // iLintelDMAChannelService
  void stop() override;
  void reset() override;
  void noteStatus(uint32_t statusWord) override;

  iLintelDMAChannelService& service() { return *this; }
  volatile uint8_t* registers() const { return _registers; }
  uint64_t blockSize() const { return _blockSize; }
  uint32_t enabledSources() const { return _enabledSources; }
  iLintelDMAChannelClient* client() const { return _client; }

 private:
  uint32_t read32(uint32_t offset) const { return nBridgeRegisters::read32(_registers, offset); }
  void write32(uint32_t offset, uint32_t value) const { nBridgeRegisters::write32(_registers, offset, value); }

  tLintelInterruptController* _controller;
  iLintelDMAChannelClient* _client = nullptr;
  volatile uint8_t* _registers;
  uint64_t _blockSize;
  uint8_t _running = 0;
  uint32_t _enabledSources = 0;
  uint32_t _index;
};
