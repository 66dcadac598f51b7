// What the digital-blocks model leaves out of a bridge board's digital
// path: change detection in the DI block and the accessory registers of
// board services, on the same window and the same lines.
//
// Change detection:
//   DI 0x10 (write) port-0 rising mask, 0x14 (write) port-0 falling mask,
//   0x18 (write) PFI rising (bits 0..15) and falling (16..31) masks
//   DI 0x10 (read)  bit 0 change seen, bit 1 a further change before the
//                   acknowledge (overflow)
//   DI 0x24 strobe  bit 0 acknowledges the change, bit 1 the overflow; bits
//                   5/4 enable/disable DI source 0, bits 7/6 source 1
// A change of the lines (setLines, or the line generator) whose edges the
// masks enable latches port 0 and the PFI lines (the digital-blocks model's
// DI 0x14 / 0x18 read views) and sets bit 0, or bit 1 when bit 0 is still
// set; while enabled, DI source 0 (the change) or 1 (the overflow) fires
// through the hook given to onDIInterrupt, with the DI block's status word.
//
// The line generator toggles lines on the virtual clock: every period one
// step, the port-0 toggle mask and the PFI toggle mask applied. Its steps
// are made when time is looked at (a read of DI 0x10, poll()), in order,
// each a change of its own; the interrupts they raise wait for poll(),
// which the polling thread calls, since a register read must not dispatch.
//
// Board services:
//   0x10  read: the data byte in (setDataIn); write: the data byte out,
//         logged (dataOut)
//   0x12  a write with bit 6 (the start pulse) makes 0x16 bit 0 read busy
//         for the next N reads (tOptions::busyReads), or for ever (stuck)
//   0x14  reads back what was written
//
// The offsets above are in the QTM3 window; the digital-blocks model's base
// places it (a bridge board maps it further in).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "digitalBlocksModel.h"

namespace nSim {

class tChangeDetectionModel {
 public:
  struct tOptions {
    uint32_t busyReads = 0;
    bool busyStuck = false;
  };

  // A change the model saw: the lines after it and what it did.
  struct tChange {
    uint32_t port0;
    uint16_t pfi;
    bool matched;
    bool overflow;
  };

  explicit tChangeDetectionModel(tDigitalBlocksModel& blocks);
  tChangeDetectionModel(tDigitalBlocksModel& blocks, const tOptions& options);
  ~tChangeDetectionModel();
  tChangeDetectionModel(const tChangeDetectionModel&) = delete;
  tChangeDetectionModel& operator=(const tChangeDetectionModel&) = delete;

  // What drives the undriven lines from now on; the edges this makes are
  // looked at at once, and an interrupt they raise is raised before this
  // returns (on the caller's thread).
  void setLines(uint32_t port0, uint16_t pfi);
  // Toggles from the next period on; a period of 0 stops the generator.
  void startGenerator(uint64_t periodNanoseconds, uint32_t port0Toggle, uint16_t pfiToggle);
  // The generator's steps due by now, then the interrupts waiting.
  void poll();

  // Runs on the thread that raised, outside the model's locks.
  void onDIInterrupt(std::function<void(uint32_t word)> raise);

  uint32_t statusBits() const;
  uint32_t port0RisingMask() const;
  uint32_t port0FallingMask() const;
  uint32_t pfiMasks() const;
  bool sourceEnabled(uint32_t source) const;
  std::vector<tChange> changes() const;

  void setDataIn(uint8_t value);
  std::vector<uint8_t> dataOut() const;
  uint32_t startPulses() const;

 private:
  void install();
  uint64_t readHook(uint32_t offset);
  void writeHook(uint32_t offset, uint64_t value);
  // The caller holds the lock; the interrupts to raise go to `raise`.
  void changeLocked(uint32_t port0Before, uint16_t pfiBefore, uint32_t& pending);
  void runGeneratorLocked(uint64_t now);
  void raise(uint32_t word);

  tDigitalBlocksModel& _blocks;
  tSimRegisterWindow& _window;
  tOptions _options;
  mutable std::mutex _lock;
  std::vector<uint32_t> _hooked;

  uint32_t _rising = 0;
  uint32_t _falling = 0;
  uint32_t _pfi = 0;
  uint32_t _status = 0;
  bool _enabled[2] = {false, false};
  uint32_t _pendingWord = 0;
  std::vector<tChange> _changes;

  uint32_t _port0Outside = 0;
  uint16_t _pfiOutside = 0;
  uint64_t _period = 0;
  uint64_t _nextStep = 0;
  uint32_t _port0Toggle = 0;
  uint16_t _pfiToggle = 0;

  uint8_t _dataIn = 0;
  std::vector<uint8_t> _dataOut;
  uint32_t _busyLeft = 0;
  bool _busyForEver = false;
  uint32_t _pulses = 0;

  std::function<void(uint32_t)> _raise;
};

}  // namespace nSim
