// A Garnet board's own AO logic, as the Garnet AO primitives see it: a
// register window of its own (the Garnet map's 32 KB view, offsets as the
// map has them) and the status-push words the board writes into slot 1 of
// the bridge's status-push memory.
//
//   0x10     read: FIFO state from the fill level (bit 20 empty, bit 21 low,
//            bit 22 filled); write: logged (bit 24 starts the FIFO)
//   0x14     strobe, logged
//   0x18     logged, one entry of the channel order per write
//   0x1C     the fill level (bits 0..17)
//   0x30+4c  channel c: reads what was last written
//   0x130+4b bank update strobes, logged
//   0x170+4b bank mode registers: read what was last written
//   0x4000   the direct-data port (16-bit), logged; each word adds one to
//            the fill level
//
// Slot 0, in host memory: word 1 acknowledges the bank updates: the bits
// of the mask stored at 0x130 + 4b flip N ticks of the virtual clock after
// the store (updates that come before the last one is taken are taken
// together), or never.
//
// Slot 1, in host memory: word 1 bit 0 is the toggle, which flips N ticks
// of the virtual clock after each kick (0 written to the QTM3 AO block's
// channel-0 data register in the bridge window), or never. After the
// controller's commit (control bit 2 of slot 1 written while the slot runs)
// handshake word A (the trailer, word 2) and word B (word 0) change their
// low bytes, or never.
//
// Runs on the virtual clock; it is the clock's one observer while it lives.
// Make it after the status-push memory is bound: it pushes where the
// endpoint was told to at that time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "lintelBridgeModel.h"
#include "simRegisterWindow.h"

namespace nSim {

class tGarnetBoardModel {
 public:
  static constexpr uint32_t kWindowSize = 0x8000;
  static constexpr uint32_t kStatus = 0x10;
  static constexpr uint32_t kStrobe = 0x14;
  static constexpr uint32_t kOrder = 0x18;
  static constexpr uint32_t kCount = 0x1C;
  static constexpr uint32_t kDirectData = 0x4000;
  static constexpr uint32_t channel(uint32_t c) { return 0x30 + 4 * c; }
  static constexpr uint32_t bankUpdate(uint32_t b) { return 0x130 + 4 * b; }
  static constexpr uint32_t bankMode(uint32_t b) { return 0x170 + 4 * b; }
  static constexpr uint32_t kSlot = 1;
  static constexpr uint32_t kBankSlot = 0;
  // Fill levels below this read as low (bit 21).
  static constexpr uint32_t kLowLevel = 1024;

  static constexpr uint32_t kNever = 0xFFFFFFFFu;

  struct tOptions {
    uint32_t fillLevel = 0;
    // Ticks from a kick to the toggle; kNever: the board never takes it.
    uint32_t toggleTicks = 1;
    // Ticks from the commit to the handshake; kNever: no handshake.
    uint32_t handshakeTicks = 1;
    // Ticks from a bank-update store to its acknowledge; kNever: none.
    uint32_t bankAckTicks = 1;
    // Acknowledges the board gives before it stops answering (kNever: no
    // limit).
    uint32_t bankAcksLeft = kNever;
    uint64_t tickNanoseconds = 1000;
    // The QTM3 AO block's channel-0 data register in the bridge window.
    uint32_t kickOffset = 0x20400;
  };
  tGarnetBoardModel(tLintelBridgeModel& bridge, const tOptions& options);
  ~tGarnetBoardModel();
  tGarnetBoardModel(const tGarnetBoardModel&) = delete;
  tGarnetBoardModel& operator=(const tGarnetBoardModel&) = delete;

  tSimRegisterWindow& window() { return _window; }
  void setFillLevel(uint32_t level);
  uint32_t fillLevel() const;
  void setToggleTicks(uint32_t ticks);
  void setHandshakeTicks(uint32_t ticks);
  void setBankAckTicks(uint32_t ticks);
  void setBankAcksLeft(uint32_t acks);

  // The logs.
  std::vector<uint64_t> directData() const { return _window.writesAt(kDirectData); }
  std::vector<uint64_t> strobes() const { return _window.writesAt(kStrobe); }
  std::vector<uint64_t> order() const { return _window.writesAt(kOrder); }
  std::vector<uint64_t> updates(uint32_t bank) const { return _window.writesAt(bankUpdate(bank)); }
  uint32_t mode(uint32_t bank) const { return static_cast<uint32_t>(_window.readValue(bankMode(bank), 4)); }
  uint32_t channelValue(uint32_t c) const { return static_cast<uint32_t>(_window.readValue(channel(c), 4)); }

  uint32_t kicks() const;
  // For each kick, how many direct-data words had been written before it:
  // where the kick fell among the values.
  std::vector<uint32_t> kickPositions() const;
  uint32_t toggles() const;
  uint32_t handshakes() const;
  // Bank updates acknowledged, and slot 0's word 1 as last pushed.
  uint32_t bankAcks() const;
  uint32_t bankAckWord() const;
  // The watched word's toggle as the board last pushed it.
  uint32_t toggle() const;

 private:
  static void observeClock(void* context, uint64_t now);
  // Into slot 1 while the endpoint pushes it (the host address as it was
  // when the model was made: reading it again would take the window's
  // lock under the model's).
  bool pushWord(uint32_t slot, uint32_t word, uint32_t value);
  void toggleLocked(uint64_t now);
  void bankAckLocked(uint64_t now);
  void handshakeLocked(uint64_t now, uint64_t control);
  uint32_t statusWord() const;

  tLintelBridgeModel& _bridge;
  tOptions _options;
  tSimRegisterWindow _window{kWindowSize};
  mutable std::mutex _lock;
  uint32_t _fill;
  bool _kickPending = false;
  uint64_t _kickAt = 0;
  uint32_t _kicks = 0;
  uint32_t _directWords = 0;
  std::vector<uint32_t> _kickPositions;
  uint32_t _toggles = 0;
  uint32_t _toggle = 0;
  bool _handshakeDone = false;
  bool _commitSeen = false;
  uint64_t _commitAt = 0;
  uint32_t _handshakes = 0;
  uint32_t _handshakeByte = 0;
  uint32_t _ackMask = 0;
  uint64_t _ackAt = 0;
  uint32_t _ackWord = 0;
  uint32_t _bankAcks = 0;
  uint64_t _hostAddress;
};

}  // namespace nSim
