/*
 * Turns register stores and the passing of the virtual clock into ring entries, status pushes and
 * interrupts. Register handlers and the clock observer take the engine's lock and first run the
 * ticks already due; each tick reserves ring space against the credit, and its entry lands at once
 * or waits in a queue ordered by due time. Interrupts and channel state changes are only queued
 * under the lock, and perform() delivers them once it is released. A run takes effect only after
 * an arm, with the DMA channel running and a list that holds data.
 */
#include "streamEngineModel.h"

#include <cstdio>
#include <cstdlib>

#include "harness/clock.h"
#include "kernel/physicalMemory.h"

namespace nSim {

namespace {

using nPlatformHarness::tClock;
using nPlatformHarness::tPhysicalMemory;

// The counter fills the low 24 bits of the status and sequence words and wraps within them: one
// step down from 0 gives 0xFFFFFF. The top byte stays free for status bits.
constexpr uint32_t kCounterMask = 0xFFFFFF;

// Stream circuit registers, in the circuit's window.
constexpr uint32_t kCommand = 0x800;
constexpr uint32_t kCredit = 0x810;
constexpr uint32_t kMinimumRing = 0x814;
constexpr uint32_t kGranule = 0x81C;
constexpr uint32_t kMode820 = 0x820;
constexpr uint32_t kMode828 = 0x828;
constexpr uint32_t kChannelSelect = 0x904;
constexpr uint32_t kReset = 1u << 2;
constexpr uint32_t kArm = 1u << 0;
constexpr uint32_t kRun = 1u << 8;
constexpr uint32_t kStop = 1u << 11;
constexpr uint32_t kStopped = 1u << 10;

// Channel registers, in the channel's block.
constexpr uint32_t kFirstPageAddress = 0x48;
constexpr uint32_t kFirstPageBytes = 0x50;
constexpr uint32_t kCountMark = 0x90;
constexpr uint32_t kChannelStatus = 0x60;
constexpr uint32_t kCountMarkCommand = 0x02000000u;

// Status words of the interrupt push: a channel's word, its byte-count
// source and its end-of-transfer source.
constexpr uint32_t kChannelWord = 1u << 28;
constexpr uint32_t kCountSource = 1u << 25;
constexpr uint32_t kDoneSource = 1u << 26;
constexpr uint32_t kSampleLost = 1u << 24;

// A list that links on without end would keep the walk going.
constexpr uint32_t kMaxListPages = 4096;

// Built byte by byte, so neither the alignment of the buffer nor the byte order of the machine
// matters.
uint32_t le32(const uint8_t* at) { return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24; }
uint64_t le64(const uint8_t* at) { return uint64_t{le32(at)} | uint64_t{le32(at + 4)} << 32; }
void put32(uint8_t* at, uint32_t value) {
  for (int k = 0; k < 4; ++k) at[k] = static_cast<uint8_t>(value >> (8 * k));
}

}  // namespace

// ---------------------------------------------------------------------------
// The slot

uint64_t tStatusPushSlotModel::wordAddress(uint32_t word) const {
  // An address of 0 means none was set, so the bridge's current one is used. With 4 words per
  // slot, word 1 of slot 1 lies at (1 x 2 x 4 + 1) x 4 = 36 bytes from the base.
  uint64_t base = _hostAddress != 0 ? _hostAddress : _bridge.hostAddress();
  return base + (uint64_t{_slot} * 2 * _bridge.options().wordsPerSlot + word) * 4;
}

// The status word is written before the trailer moves, so a host that waits for the sequence byte
// to change finds the new word in place. The byte wraps from 0xFF to 0 without touching the upper
// bytes. A refused push changes neither the trailer nor the push count.
bool tStatusPushSlotModel::push(uint32_t statusWord) {
  if (!_bridge.pushing() || !_bridge.slotRunning(_slot)) return false;
  uint8_t bytes[4];
  put32(bytes, statusWord);
  if (!tPhysicalMemory::write(wordAddress(1), bytes, 4)) return false;
  uint8_t trailer[4] = {};
  tPhysicalMemory::read(wordAddress(2), trailer, 4);
  put32(trailer, kTrailerHighBits | static_cast<uint8_t>(trailer[0] + 1));
  tPhysicalMemory::write(wordAddress(2), trailer, 4);
  ++_pushes;
  return true;
}

uint8_t tStatusPushSlotModel::sequence() const {
  uint8_t trailer[4] = {};
  tPhysicalMemory::read(wordAddress(2), trailer, 4);
  return trailer[0];
}

// ---------------------------------------------------------------------------
// The output sample clock

tTimedSlotPusher::tTimedSlotPusher(tLintelBridgeModel& bridge, uint32_t slot, uint64_t periodNanoseconds)
    : _slot(bridge, slot), _period(periodNanoseconds == 0 ? 1 : periodNanoseconds) {
  _slot.setHostAddress(bridge.hostAddress());
  _next = tClock::nowNanoseconds() + _period;
  tClock::setAdvanceObserver(&tTimedSlotPusher::observeClock, this);
}

// The clock holds one observer, and this clears it whoever set it, which is why the pusher and the
// engine cannot be in use together.
tTimedSlotPusher::~tTimedSlotPusher() { tClock::setAdvanceObserver(nullptr, nullptr); }

void tTimedSlotPusher::observeClock(void* context, uint64_t now) {
  auto* pusher = static_cast<tTimedSlotPusher*>(context);
  std::lock_guard<std::mutex> guard(pusher->_lock);
  // One clock move can span several periods. With a period of 100 and _next at 100, a move to 350
  // pushes the words 1, 2 and 3 and leaves _next at 400. The constructor raises a period of 0 to
  // 1, since this loop would otherwise not end.
  while (pusher->_next <= now) {
    pusher->_next += pusher->_period;
    pusher->_slot.push(pusher->_fixedWord ? pusher->_word : pusher->_slot.pushes() + 1);
  }
}

void tTimedSlotPusher::setStatusWord(uint32_t word) {
  std::lock_guard<std::mutex> guard(_lock);
  _fixedWord = true;
  _word = word;
}

uint32_t tTimedSlotPusher::pushes() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _slot.pushes();
}

// ---------------------------------------------------------------------------
// The engine

tStreamEngineModel::tStreamEngineModel(tLintelBridgeModel& bridge) : tStreamEngineModel(bridge, tOptions{}) {}

tStreamEngineModel::tStreamEngineModel(tLintelBridgeModel& bridge, const tOptions& options)
    : _bridge(bridge), _options(options), _slotModel(bridge, options.slot) {
  // Counter 0x63 and index 1 give 0x6301, so a host can tell from a sample which tick and which
  // slot it belongs to.
  _sample = [](uint32_t counter, uint32_t index) { return (counter << 8) | index; };
  install();
  tClock::setAdvanceObserver(&tStreamEngineModel::observeClock, this);
}

void tStreamEngineModel::observeClock(void* context, uint64_t now) {
  auto* engine = static_cast<tStreamEngineModel*>(context);
  std::lock_guard<std::recursive_mutex> guard(engine->_lock);
  engine->catchUp(now);
}

// The clock goes first so that no tick starts during teardown. The handlers installed on the
// window and the bridge capture this object, so each is replaced before the object is gone.
tStreamEngineModel::~tStreamEngineModel() {
  tClock::setAdvanceObserver(nullptr, nullptr);
  tSimRegisterWindow& w = _bridge.window();
  const uint32_t base = circuitBase();
  auto inert = [](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t) {};
  w.onWrite(base + kCommand, inert);
  w.onWrite(base + kCredit, inert);
  w.onRead(base + kCommand,
           [](tSimRegisterWindow& win, uint32_t offset, uint32_t width) { return win.readValue(offset, width); });
  _bridge.onChannelCommand(nullptr);
}

uint32_t tStreamEngineModel::circuitBase() const { return _bridge.qtm3(0x4000 + 0x2000 * _options.circuit); }

void tStreamEngineModel::install() {
  tSimRegisterWindow& w = _bridge.window();
  const uint32_t base = circuitBase();
  w.setReadValue(base + kMinimumRing, 4, _options.minimumRingBytes);
  w.setReadValue(base + kGranule, 4, _options.register81C);
  w.setReadValue(base + kMode820, 4, _options.register820);
  w.setReadValue(base + kMode828, 4, _options.register828);
  for (uint32_t offset : {kGranule, kMode820, kMode828}) w.setEcho(base + offset);
  // The handler calls perform() after onCommand has returned and given up the lock, because
  // delivery reaches back into the bridge.
  w.onWrite(base + kCommand, [this](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t value) {
    onCommand(value);
    perform();
  });
  w.onRead(base + kCommand, [this](tSimRegisterWindow&, uint32_t, uint32_t) -> uint64_t {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    if (tClock::isVirtual()) catchUp(tClock::nowNanoseconds());
    return (_stopped && _options.acknowledgeStop) ? kStopped : 0;
  });
  w.onWrite(base + kCredit, [this](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t value) {
    onCredit(value);
    perform();
  });
  _bridge.onChannelCommand([this](uint32_t channel, uint32_t command) {
    onChannelCommand(channel, command);
    perform();
  });
}

// One store may carry several bits, handled in the order reset, arm, run, stop: 0x101 arms and
// runs, while a stop bit in the same store wins over both.
void tStreamEngineModel::onCommand(uint64_t value) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  const uint64_t now = tClock::nowNanoseconds();
  // Ticks due before this store belong to the state before it, so they run first. Otherwise a stop
  // or reset would swallow samples that had already been taken.
  if (tClock::isVirtual()) catchUp(now);
  tSimRegisterWindow& w = _bridge.window();
  // Entries in flight are dropped, not landed, and ring positions start again at 0. The totals of
  // ticks, lost samples and count interrupts carry on across a reset.
  if (value & kReset) {
    _armed = _running = _stopped = false;
    _bytesWritten = _credit = _reserved = 0;
    _statusBits = 0;
    _markArmed = false;
    _pending.clear();
  }
  if (value & kArm) {
    _armed = true;
    _stopped = false;
    // The slot was filled with the counter to start from; the pushes go
    // where the endpoint was told.
    _slotModel.setHostAddress(_bridge.hostAddress());
    // This is word 1 of the slot, the one push() overwrites, so the starting value must be read
    // before the first tick. A start of 100 makes 99 the first counter pushed.
    uint64_t slotWord = _bridge.hostAddress() + (uint64_t{_options.slot} * 2 * _bridge.options().wordsPerSlot + 1) * 4;
    uint8_t bytes[4] = {};
    tPhysicalMemory::read(slotWord, bytes, 4);
    _counter = le32(bytes) & kCounterMask;
  }
  if ((value & kRun) && _armed) {
    // A select register of 0x5000 names channel 5. The channel is latched here and serves until
    // the next run.
    _channel = static_cast<uint32_t>((w.writtenValue(circuitBase() + kChannelSelect, 4) >> 12) & 0x3FF);
    if (_bridge.channelRunning(_channel)) {
      readList();
      // An empty or unreadable list leaves the circuit armed but not running. Otherwise the first
      // tick comes one full period after the run.
      _running = _listBytes != 0;
      _nextTick = now + _options.periodNanoseconds;
    }
  }
  if (value & kStop) {
    bool wasRunning = _running;
    _running = _armed = false;
    _stopped = true;
    // What was in flight lands before the circuit reads stopped.
    while (!_pending.empty()) {
      land(_pending.front());
      _pending.pop_front();
    }
    // Landing the last entries may already have queued a byte-count interrupt, which then goes out
    // ahead of these two. The channel is set idle before the end-of-transfer word is raised, so
    // whoever handles that interrupt finds it finished.
    if (wasRunning && _options.channelFinishes) {
      _actions.push_back({tAction::tKind::channelIdle, 0});
      _actions.push_back({tAction::tKind::interrupt, kChannelWord | kDoneSource | _channel});
    }
  }
}

void tStreamEngineModel::onCredit(uint64_t value) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  if (tClock::isVirtual()) catchUp(tClock::nowNanoseconds());
  // Credit is a running total, never reduced by use; what is free is _credit - _reserved. Each
  // store adds at most 32 bits to the 64-bit sum.
  _credit += value & 0xFFFFFFFFu;
}

void tStreamEngineModel::onChannelCommand(uint32_t channel, uint32_t command) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  if (tClock::isVirtual()) catchUp(tClock::nowNanoseconds());
  tSimRegisterWindow& w = _bridge.window();
  uint32_t select = static_cast<uint32_t>((w.writtenValue(circuitBase() + kChannelSelect, 4) >> 12) & 0x3FF);
  // Commands to a channel other than the one the circuit currently selects are ignored.
  if (channel != select) return;
  if ((command == 1 || command == 5) && !_options.channelReportsRunning)
    w.setReadValue(_bridge.channelBase(channel) + kChannelStatus, 4, 0);
  if (command == kCountMarkCommand) {
    _mark = w.writtenValue(_bridge.channelBase(channel) + kCountMark, 8);
    _markArmed = true;
    // A count already past the mark interrupts at once.
    checkMark();
  }
}

// Each page opens with a 16-byte header: the next page's used bytes at 0 and its address at 8.
// Data elements follow, each a count, a zero word and a 64-bit address, so a page with two of them
// uses 16 + 2 x 16 = 48 bytes. The walk ends at a null link, at a link back to the first page, or
// at a page that cannot be read or has a size out of range.
void tStreamEngineModel::readList() {
  _segments.clear();
  _listBytes = 0;
  tSimRegisterWindow& w = _bridge.window();
  const uint32_t channelBlock = _bridge.channelBase(_channel);
  const uint64_t first = w.writtenValue(channelBlock + kFirstPageAddress, 8);
  uint64_t page = first;
  uint32_t used = static_cast<uint32_t>(w.writtenValue(channelBlock + kFirstPageBytes, 4));
  for (uint32_t pages = 0; pages < kMaxListPages && page != 0; ++pages) {
    if (used < 16 || used > 0x100000) break;
    std::vector<uint8_t> bytes(used);
    if (!tPhysicalMemory::read(page, bytes.data(), used)) break;
    for (uint32_t at = 16; at + 8 <= used;) {
      // A nonzero second word marks an element that carries no data here; it takes 8 bytes, not
      // 16.
      if (le32(&bytes[at + 4]) != 0) {
        at += 8;
        continue;
      }
      if (at + 16 > used) break;
      uint32_t count = le32(&bytes[at]);
      _segments.emplace_back(le64(&bytes[at + 8]), count);
      _listBytes += count;
      at += 16;
    }
    uint32_t nextUsed = le32(&bytes[0]);
    uint64_t next = le64(&bytes[8]);
    if (next == first) break;
    page = next;
    used = nextUsed;
  }
}

// Replays events in time order, however far the clock jumped. With a period of 1,000,000 and a
// latency of 1,500,000, the entry of the tick at 1,000,000 lands at 2,500,000: after the tick at
// 2,000,000 and before the one at 3,000,000.
void tStreamEngineModel::catchUp(uint64_t now) {
  while (_running && _nextTick <= now) {
    while (!_pending.empty() && _pending.front().due <= _nextTick) {
      land(_pending.front());
      _pending.pop_front();
    }
    uint64_t at = _nextTick;
    _nextTick += _options.periodNanoseconds == 0 ? 1 : _options.periodNanoseconds;
    doTick(at);
  }
  while (!_pending.empty() && _pending.front().due <= now) {
    land(_pending.front());
    _pending.pop_front();
  }
}

void tStreamEngineModel::doTick(uint64_t at) {
  if (!_running) return;
  ++_ticks;
  _counter = (_counter - 1) & kCounterMask;
  const uint32_t entryBytes = _options.sampleBytes + 4;
  // Since _reserved grows only when the credit covers a whole entry, the difference cannot go
  // below zero. Entries of 8 + 4 = 12 bytes fit 85 times into a credit of 1020; the next tick
  // loses its sample unless more credit arrives.
  if (_credit - _reserved >= entryBytes) {
    tPendingEntry entry{at + _options.entryLatencyNanoseconds, _reserved, std::vector<uint8_t>(entryBytes, 0)};
    const uint32_t slotSize = _options.slotSize == 2 ? 2 : 4;
    // Only whole slots are filled, low byte first; a remainder shorter than a slot stays zero. A
    // slot of 2 bytes keeps the low half of the sample value.
    for (uint32_t k = 0; k * slotSize + slotSize <= _options.sampleBytes; ++k) {
      uint32_t value = _sample(_counter, k);
      for (uint32_t b = 0; b < slotSize; ++b) entry.bytes[k * slotSize + b] = static_cast<uint8_t>(value >> (8 * b));
    }
    put32(&entry.bytes[_options.sampleBytes], (_options.sequenceHighByte << 24) | _counter);
    // Space is claimed now, not at landing, so that entries in flight together get separate ring
    // positions.
    _reserved += entryBytes;
    if (_options.entryLatencyNanoseconds == 0) land(entry);
    else _pending.push_back(std::move(entry));
  } else {
    // No room in the ring: the sample is lost, and the status words say so.
    ++_lost;
    _statusBits |= kSampleLost;
  }
  // A lost sample still steps the counter and pushes a word, so the host sees time go on. Without
  // latency the entry is in memory before this push.
  _slotModel.push(_statusBits | _counter);
}

// Positions grow without end and are folded onto the list. With segments of 20 and 12 bytes, an
// entry of 12 at position 24 puts 8 bytes at offset 4 of the second segment and 4 at the start of
// the first; the second pass over the segments allows for that wrap.
void tStreamEngineModel::land(tPendingEntry& entry) {
  uint64_t offset = _listBytes == 0 ? 0 : entry.position % _listBytes;
  size_t done = 0;
  uint64_t start = 0;
  for (size_t s = 0; s < _segments.size() * 2 && done < entry.bytes.size(); ++s) {
    const auto& segment = _segments[s % _segments.size()];
    uint64_t end = start + segment.second;
    if (offset < end) {
      uint64_t within = offset - start;
      size_t chunk = static_cast<size_t>(segment.second - within);
      if (chunk > entry.bytes.size() - done) chunk = entry.bytes.size() - done;
      tPhysicalMemory::write(segment.first + within, entry.bytes.data() + done, chunk);
      done += chunk;
      offset += chunk;
    }
    start = end;
  }
  _bytesWritten += entry.bytes.size();
  checkMark();
}

// A mark fires once and must then be armed again. It is compared with the bytes landed since the
// reset: with 12-byte entries, a mark of 24 fires when the second one lands. For channel 5 the
// word is 0x12000005.
void tStreamEngineModel::checkMark() {
  if (!_markArmed || _bytesWritten < _mark) return;
  _markArmed = false;
  ++_countInterrupts;
  _actions.push_back({tAction::tKind::interrupt, kChannelWord | kCountSource | _channel});
}

// Must be called without the lock held. The queue is swapped out first, so a callback that
// re-enters the engine cannot deliver the same action twice.
void tStreamEngineModel::perform() {
  std::vector<tAction> actions;
  {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    actions.swap(_actions);
  }
  for (const tAction& action : actions) {
    if (action.kind == tAction::tKind::channelIdle) _bridge.setChannelRunning(_channel, false);
    else _bridge.raiseInterrupt({action.word});
  }
}

void tStreamEngineModel::advance(uint64_t nanoseconds) {
  if (!tClock::isVirtual()) {
    std::fprintf(stderr, "sim: the stream engine advances the virtual clock only\n");
    std::abort();
  }
  tClock::advance(nanoseconds);
  {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    catchUp(tClock::nowNanoseconds());
  }
  perform();
}

// These ticks are extra: they leave _nextTick alone, so the scheduled ones still come. Nothing
// happens while the circuit is not running.
void tStreamEngineModel::tick(uint32_t count) {
  {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    for (uint32_t k = 0; k < count; ++k) doTick(tClock::nowNanoseconds());
  }
  perform();
}

void tStreamEngineModel::completeEntries() {
  {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    while (!_pending.empty()) {
      land(_pending.front());
      _pending.pop_front();
    }
  }
  perform();
}

void tStreamEngineModel::setStatusBits(uint32_t bits) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  // The mask keeps a caller from disturbing the counter. Bits add up over calls and go away only
  // with a reset.
  _statusBits |= bits & 0xFF000000u;
}

// The function is called under the engine's lock; as that lock is recursive, it may read the
// engine's state from there.
void tStreamEngineModel::setSample(tSample sample) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  _sample = std::move(sample);
}

bool tStreamEngineModel::running() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return _running;
}
bool tStreamEngineModel::armed() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return _armed;
}
uint32_t tStreamEngineModel::counter() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return _counter;
}
uint32_t tStreamEngineModel::channel() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return _channel;
}
// Counts landed entries only, so it trails the reserved space by whatever is still in flight.
uint64_t tStreamEngineModel::bytesWritten() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return _bytesWritten;
}
uint64_t tStreamEngineModel::credit() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return _credit;
}
uint32_t tStreamEngineModel::ticks() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return _ticks;
}
uint32_t tStreamEngineModel::lostSamples() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return _lost;
}
uint32_t tStreamEngineModel::countInterrupts() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return _countInterrupts;
}
std::vector<std::pair<uint64_t, uint32_t>> tStreamEngineModel::segments() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return _segments;
}

}  // namespace nSim
