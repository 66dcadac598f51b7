// A behavioural model of one QTM3 stream circuit with the bridge DMA channel
// that serves it, for hardware-timed single-point input, over the bridge
// model's register window and the physical-memory model:
//
//   0x800  bit 2 resets the circuit, bit 0 arms it (the counter starts from
//          the value the host left in the status-push slot), bit 8 runs it,
//          bit 11 stops it; bit 10 reads 1 once stopped
//   0x810  credit: ring bytes the host gave back
//   0x814  the minimum ring size; 0x81C, 0x820, 0x828 read back what was
//          written (from values of their own, so that a restore shows)
//   0x904  bits 12..21 name the DMA channel; its first-page registers
//          (0x48, 0x50) name the scatter-gather list, read at run
//   the channel's count mark (0x90, then command 0x02000000): the
//          byte-count status word (bit 25) when the bytes written reach it
//
// On every tick of the sample clock it steps the counter down by one,
// writes one ring entry (samples, then the sequence word) through the
// scatter-gather list into host memory when the credit allows (otherwise
// the sample is lost and status bit 24 is pushed from then on), and pushes
// the status word (counter and status bits) into its slot, moving the
// slot's trailer sequence byte. At stop it finishes, reads stopped and
// delivers the channel's terminating status word (bit 26).
//
// Time is the virtual clock: whenever it moves (a test's advance, the
// module's yields, sleeps and bounded waits) the engine runs every tick
// that fell due, writing entries and pushing words as it goes. Interrupts
// (the byte count, the end of transfer) cannot be raised from inside
// whatever moved the clock; they go out at the next access to the
// circuit's or the channel's registers, or at the engine's own advance,
// tick or completeEntries, which also move the clock or the engine on.
// Variants a test can choose are in tOptions. One engine at a time.
//
// The model's state has a lock of its own, taken inside the register
// window's; what reaches the window is done outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "lintelBridgeModel.h"

namespace nSim {

// The endpoint's pushes into one status-push slot without descriptors: the
// status word goes to word 1 and the low byte of the trailer (word 2) moves
// on by one; the trailer's upper bytes are the model's own.
class tStatusPushSlotModel {
 public:
  static constexpr uint32_t kTrailerHighBits = 0x5A000000u;

  tStatusPushSlotModel(tLintelBridgeModel& bridge, uint32_t slot) : _bridge(bridge), _slot(slot) {}

  // False when the endpoint is not pushing the slot.
  bool push(uint32_t statusWord);
  // Pushes go to this host address from now on instead of the one the
  // endpoint was last given (a model that pushes from its own lock reads
  // that register once, beforehand).
  void setHostAddress(uint64_t address) { _hostAddress = address; }
  // The trailer's low byte as the host memory holds it.
  uint8_t sequence() const;
  uint32_t pushes() const { return _pushes; }
  uint32_t slot() const { return _slot; }

 private:
  uint64_t wordAddress(uint32_t word) const;

  tLintelBridgeModel& _bridge;
  uint32_t _slot;
  uint32_t _pushes = 0;
  uint64_t _hostAddress = 0;
};

// An output sample clock as the endpoint sees it: one push into the slot
// every period of the virtual clock, the status word counting the pushes
// (or a test's word). Runs on the clock like the stream engine; one of the
// two at a time.
class tTimedSlotPusher {
 public:
  // The first push comes one period from now; the endpoint's host address
  // is read now.
  tTimedSlotPusher(tLintelBridgeModel& bridge, uint32_t slot, uint64_t periodNanoseconds);
  ~tTimedSlotPusher();
  tTimedSlotPusher(const tTimedSlotPusher&) = delete;
  tTimedSlotPusher& operator=(const tTimedSlotPusher&) = delete;

  void setStatusWord(uint32_t word);
  uint32_t pushes() const;
  tStatusPushSlotModel& slotModel() { return _slot; }

 private:
  static void observeClock(void* context, uint64_t now);

  tStatusPushSlotModel _slot;
  uint64_t _period;
  uint64_t _next;
  bool _fixedWord = false;
  uint32_t _word = 0;
  mutable std::mutex _lock;
};

class tStreamEngineModel {
 public:
  using tSample = std::function<uint32_t(uint32_t counter, uint32_t index)>;

  struct tOptions {
    uint32_t circuit = 0;
    // Where the status words go.
    uint32_t slot = 1;
    uint32_t minimumRingBytes = 0x3FC;
    // The entry layout, as the host configured it: sampleBytes of samples in
    // slots of slotSize bytes, then the sequence word.
    uint32_t sampleBytes = 8;
    uint32_t slotSize = 4;
    uint64_t periodNanoseconds = 1'000'000;
    // The entry lands this long after its status word was pushed.
    uint64_t entryLatencyNanoseconds = 0;
    // Bits 24..31 of every sequence word (the host looks only at 0..23).
    uint32_t sequenceHighByte = 0xA5;
    // What 0x81C, 0x820 and 0x828 read before anyone writes them.
    uint32_t register81C = 0x12340020u;
    uint32_t register820 = 0x0000007Fu;
    uint32_t register828 = 0x00000003u;
    // Faults: the channel never reports it runs (0x60 bit 14); the circuit
    // never reads stopped; the channel never finishes after a stop.
    bool channelReportsRunning = true;
    bool acknowledgeStop = true;
    bool channelFinishes = true;
  };

  explicit tStreamEngineModel(tLintelBridgeModel& bridge);
  tStreamEngineModel(tLintelBridgeModel& bridge, const tOptions& options);
  // Leaves the registers inert.
  ~tStreamEngineModel();
  tStreamEngineModel(const tStreamEngineModel&) = delete;
  tStreamEngineModel& operator=(const tStreamEngineModel&) = delete;

  // Virtual clock: moves it on, runs what fell due and raises the
  // interrupts that came of it.
  void advance(uint64_t nanoseconds);
  // Sample clock ticks now.
  void tick(uint32_t count = 1);
  // Entries still in flight land now.
  void completeEntries();
  // ORed into bits 24..31 of every status word pushed from now on.
  void setStatusBits(uint32_t bits);
  // The sample value of slot `index` of the set with this counter; by
  // default (counter << 8) | index.
  void setSample(tSample sample);

  // The circuit's window offset in the bridge window.
  uint32_t circuitBase() const;
  bool running() const;
  bool armed() const;
  uint32_t counter() const;
  uint32_t channel() const;
  uint64_t bytesWritten() const;
  uint64_t credit() const;
  uint32_t ticks() const;
  uint32_t lostSamples() const;
  uint32_t countInterrupts() const;
  // The scatter-gather list as read at run: its data segments in order.
  std::vector<std::pair<uint64_t, uint32_t>> segments() const;
  tStatusPushSlotModel& slotModel() { return _slotModel; }
  const tOptions& options() const { return _options; }

 private:
  // What reaches the register window goes outside the lock: the module's
  // register accesses come in under the window's lock and then take this
  // model's.
  struct tAction {
    enum class tKind { interrupt, channelIdle } kind;
    uint32_t word = 0;
  };
  struct tPendingEntry {
    uint64_t due;
    uint64_t position;
    std::vector<uint8_t> bytes;
  };

  void install();
  static void observeClock(void* context, uint64_t now);
  // Everything below runs under the lock and writes host memory itself;
  // what reaches the window it queues for perform().
  void catchUp(uint64_t now);
  void doTick(uint64_t at);
  void land(tPendingEntry& entry);
  void checkMark();
  void readList();
  void perform();

  void onCommand(uint64_t value);
  void onCredit(uint64_t value);
  void onChannelCommand(uint32_t channel, uint32_t command);

  tLintelBridgeModel& _bridge;
  tOptions _options;
  tStatusPushSlotModel _slotModel;
  mutable std::recursive_mutex _lock;
  std::vector<tAction> _actions;
  tSample _sample;
  bool _armed = false;
  bool _running = false;
  bool _stopped = false;
  uint32_t _counter = 0;
  uint32_t _statusBits = 0;
  uint32_t _channel = 0;
  uint64_t _nextTick = 0;
  uint64_t _bytesWritten = 0;
  uint64_t _credit = 0;
  uint64_t _reserved = 0;
  bool _markArmed = false;
  uint64_t _mark = 0;
  uint32_t _ticks = 0;
  uint32_t _lost = 0;
  uint32_t _countInterrupts = 0;
  std::vector<std::pair<uint64_t, uint32_t>> _segments;
  uint64_t _listBytes = 0;
  std::deque<tPendingEntry> _pending;
};

}  // namespace nSim
