/*
 * Detects edges on the simulated digital lines and serves the registers that set up, report and
 * acknowledge them. Line changes come from setLines or from generator steps; both go through
 * changeLocked, which holds the levels before and after against the masks set by register writes.
 * Interrupts found by setLines are raised before it returns, while those of the generator collect
 * in _pendingWord until poll. One mutex guards the state, and the interrupt hook is called only
 * after it is released.
 */
#include "changeDetectionModel.h"

#include "harness/clock.h"

namespace nSim {

namespace {

constexpr uint32_t kDIStatus = tDigitalBlocksModel::kDI + 0x10;
constexpr uint32_t kDIFalling = tDigitalBlocksModel::kDI + 0x14;
constexpr uint32_t kDIPfi = tDigitalBlocksModel::kDI + 0x18;
constexpr uint32_t kDIStrobe = tDigitalBlocksModel::kDI + 0x24;
constexpr uint32_t kBSData = tDigitalBlocksModel::kBrdServices + 0x10;
constexpr uint32_t kBSShared = tDigitalBlocksModel::kBrdServices + 0x12;
constexpr uint32_t kBSRouteB = tDigitalBlocksModel::kBrdServices + 0x14;
constexpr uint32_t kBSBusy = tDigitalBlocksModel::kBrdServices + 0x16;

constexpr uint32_t kChangeBit = 0x1;
constexpr uint32_t kOverflowBit = 0x2;
constexpr uint32_t kStartPulse = 0x40;

}  // namespace

tChangeDetectionModel::tChangeDetectionModel(tDigitalBlocksModel& blocks) : tChangeDetectionModel(blocks, tOptions{}) {}

tChangeDetectionModel::tChangeDetectionModel(tDigitalBlocksModel& blocks, const tOptions& options)
    : _blocks(blocks), _window(blocks.window()), _options(options) {
  install();
}

tChangeDetectionModel::~tChangeDetectionModel() {
  // The hooks hold this, so they must not outlive the model. Reads fall back to the window's
  // stored value and writes to doing nothing; an offset hooked for both is simply replaced twice.
  for (uint32_t offset : _hooked) {
    _window.onRead(offset, [](tSimRegisterWindow& w, uint32_t o, uint32_t width) { return w.readValue(o, width); });
    _window.onWrite(offset, [](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t) {});
  }
}

void tChangeDetectionModel::install() {
  // The blocks' place in the window: the hooks see offsets in the QTM3 window.
  const uint32_t base = _blocks.base();
  _window.setStrobe(base + kDIStrobe);
  _window.setStrobe(base + kBSData);
  _window.setEcho(base + kBSRouteB);
  for (uint32_t offset : {kDIStatus, kBSData, kBSBusy}) {
    _window.onRead(base + offset, [this, base](tSimRegisterWindow&, uint32_t o, uint32_t) { return readHook(o - base); });
    _hooked.push_back(base + offset);
  }
  for (uint32_t offset : {kDIStatus, kDIFalling, kDIPfi, kDIStrobe, kBSData, kBSShared}) {
    _window.onWrite(base + offset,
                    [this, base](tSimRegisterWindow&, uint32_t o, uint32_t, uint64_t v) { writeHook(o - base, v); });
    _hooked.push_back(base + offset);
  }
}

void tChangeDetectionModel::onDIInterrupt(std::function<void(uint32_t word)> raise) {
  std::lock_guard<std::mutex> guard(_lock);
  _raise = std::move(raise);
}

// The caller must have moved the lines already. An edge counts only if a mask enables its
// direction: port 0 going from 0b01 to 0b10 with _rising 0b10 and _falling 0 gives port0Edges
// 0b10.
void tChangeDetectionModel::changeLocked(uint32_t port0Before, uint16_t pfiBefore, uint32_t& pending) {
  const uint32_t port0 = _blocks.port0Levels();
  const uint16_t pfi = _blocks.pfiLevels();
  if (port0 == port0Before && pfi == pfiBefore) return;
  const uint32_t port0Edges = (~port0Before & port0 & _rising) | (port0Before & ~port0 & _falling);
  const uint32_t pfiRising = ~uint32_t{pfiBefore} & pfi & 0xFFFFu;
  const uint32_t pfiFalling = uint32_t{pfiBefore} & ~uint32_t{pfi} & 0xFFFFu;
  const uint32_t pfiEdges = (pfiRising & _pfi) | (pfiFalling & (_pfi >> 16));
  tChange change{port0, pfi, port0Edges != 0 || pfiEdges != 0, false};
  if (change.matched) {
    // Latched on an overflow as well, so the latch holds the latest matching change, whether or
    // not a source is enabled.
    _blocks.setLatched(port0, pfi);
    if ((_status & kChangeBit) != 0) {
      _status |= kOverflowBit;
      change.overflow = true;
      if (_enabled[1]) pending |= kOverflowBit;
    } else {
      _status |= kChangeBit;
      if (_enabled[0]) pending |= kChangeBit;
    }
  }
  _changes.push_back(change);
}

void tChangeDetectionModel::runGeneratorLocked(uint64_t now) {
  // Catches up one step at a time: with _nextStep 110, a period of 10 and now 135, steps are made
  // for 110, 120 and 130, and the next is due at 140. The test for a period of 0 also keeps the
  // loop from running for ever.
  while (_period != 0 && now >= _nextStep) {
    const uint32_t port0Before = _blocks.port0Levels();
    const uint16_t pfiBefore = _blocks.pfiLevels();
    _port0Outside ^= _port0Toggle;
    _pfiOutside = static_cast<uint16_t>(_pfiOutside ^ _pfiToggle);
    _blocks.setPort0External(_port0Outside);
    _blocks.setPfiExternal(_pfiOutside);
    changeLocked(port0Before, pfiBefore, _pendingWord);
    _nextStep += _period;
  }
}

void tChangeDetectionModel::raise(uint32_t word) {
  std::function<void(uint32_t)> hook;
  {
    std::lock_guard<std::mutex> guard(_lock);
    // The mutex is not recursive, so a hook called under it would deadlock as soon as it read a
    // register or a getter of this model.
    hook = _raise;
  }
  if (word != 0 && hook) hook(word);
}

void tChangeDetectionModel::setLines(uint32_t port0, uint16_t pfi) {
  uint32_t pending = 0;
  {
    std::lock_guard<std::mutex> guard(_lock);
    // The old levels must be read before the lines are set, or no edge would be seen.
    const uint32_t port0Before = _blocks.port0Levels();
    const uint16_t pfiBefore = _blocks.pfiLevels();
    _port0Outside = port0;
    _pfiOutside = pfi;
    _blocks.setPort0External(port0);
    _blocks.setPfiExternal(pfi);
    changeLocked(port0Before, pfiBefore, pending);
  }
  raise(pending);
}

void tChangeDetectionModel::startGenerator(uint64_t periodNanoseconds, uint32_t port0Toggle, uint16_t pfiToggle) {
  std::lock_guard<std::mutex> guard(_lock);
  _period = periodNanoseconds;
  // The first step comes one whole period from now and toggles the lines from where they were last
  // left.
  _nextStep = nPlatformHarness::tClock::nowNanoseconds() + periodNanoseconds;
  _port0Toggle = port0Toggle;
  _pfiToggle = pfiToggle;
}

void tChangeDetectionModel::poll() {
  uint32_t pending = 0;
  {
    std::lock_guard<std::mutex> guard(_lock);
    runGeneratorLocked(nPlatformHarness::tClock::nowNanoseconds());
    // Taken and cleared under the lock, so that each waiting bit is raised once.
    pending = _pendingWord;
    _pendingWord = 0;
  }
  raise(pending);
}

uint64_t tChangeDetectionModel::readHook(uint32_t offset) {
  const uint64_t now = nPlatformHarness::tClock::nowNanoseconds();
  std::lock_guard<std::mutex> guard(_lock);
  switch (offset) {
    case kDIStatus:
      // The steps come first, so the status includes the changes due by now; their interrupts stay
      // in _pendingWord.
      runGeneratorLocked(now);
      return _status;
    case kBSData:
      return _dataIn;
    case kBSBusy:
      if (_busyForEver) return 1;
      if (_busyLeft == 0) return 0;
      // With busyReads at 3, the reads after a start pulse give 1, 1, 1 and then 0.
      --_busyLeft;
      return 1;
    default:
      return 0;
  }
}

void tChangeDetectionModel::writeHook(uint32_t offset, uint64_t value) {
  std::lock_guard<std::mutex> guard(_lock);
  const uint32_t v = static_cast<uint32_t>(value);
  switch (offset) {
    case kDIStatus:
      // The same offset reads as the status but writes the rising mask, so a write here leaves
      // _status alone.
      _rising = v;
      return;
    case kDIFalling:
      _falling = v;
      return;
    case kDIPfi:
      _pfi = v;
      return;
    case kDIStrobe:
      if ((v & 0x01u) != 0) _status &= ~kChangeBit;
      if ((v & 0x02u) != 0) _status &= ~kOverflowBit;
      if ((v & 0x10u) != 0) _enabled[0] = false;
      // Enable is looked at after disable, so a write with both bits, such as 0x30, leaves the
      // source enabled.
      if ((v & 0x20u) != 0) _enabled[0] = true;
      if ((v & 0x40u) != 0) _enabled[1] = false;
      if ((v & 0x80u) != 0) _enabled[1] = true;
      return;
    case kBSData:
      _dataOut.push_back(static_cast<uint8_t>(v));
      return;
    case kBSShared:
      if ((v & kStartPulse) != 0) {
        ++_pulses;
        // A further pulse starts the count afresh, even while busy reads are left.
        _busyLeft = _options.busyReads;
        _busyForEver = _options.busyStuck;
      }
      return;
    default:
      return;
  }
}

uint32_t tChangeDetectionModel::statusBits() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _status;
}
uint32_t tChangeDetectionModel::port0RisingMask() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _rising;
}
uint32_t tChangeDetectionModel::port0FallingMask() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _falling;
}
uint32_t tChangeDetectionModel::pfiMasks() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _pfi;
}
bool tChangeDetectionModel::sourceEnabled(uint32_t source) const {
  std::lock_guard<std::mutex> guard(_lock);
  // The range check comes first, so a source above 1 answers false without indexing the array.
  return source < 2 && _enabled[source];
}
std::vector<tChangeDetectionModel::tChange> tChangeDetectionModel::changes() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _changes;
}
void tChangeDetectionModel::setDataIn(uint8_t value) {
  std::lock_guard<std::mutex> guard(_lock);
  _dataIn = value;
}
std::vector<uint8_t> tChangeDetectionModel::dataOut() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _dataOut;
}
uint32_t tChangeDetectionModel::startPulses() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _pulses;
}

}  // namespace nSim
