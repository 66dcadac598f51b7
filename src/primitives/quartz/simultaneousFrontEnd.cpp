/*
 * Translates a record's two input selectors into a mode by table lookup, and holds the steps that
 * the family front ends share while programming a scan list. The commit drives a programScanList
 * and falls back to uncommit when it fails. checkProgrammable has to pass before noteRangeCode,
 * which indexes the range cache without a check of its own. Delays gathered by raiseProgramDelay
 * take effect when settle restarts the timer and waits for it.
 */
#include "primitives/quartz/simultaneousFrontEnd.h"

#include "primitives/ai/aiFrontEndDescriptor.h"
#include "support/status.h"

namespace nVQTESSP100 {

namespace {

// Ends a row's list of second selectors early; the codes behind it are padding and are not read.
constexpr int32_t kNoSecond = -1;

// One first selector: the second selectors it takes with their codes, and
// whether it may also be measured against its pair.
struct tModeRow {
  // codes[k] belongs to secondInputs[k]. A row that fills all three places needs no end mark,
  // because the search also stops at k = 3.
  int32_t firstInput;
  int32_t secondInputs[3];
  uint8_t codes[3];
  bool pairs;
  uint32_t frontEndLine;
  uint32_t translatorLine;
};

// The two pair lines are reported when no row has the first selector and the two selectors are not
// a pair either.
struct tModeTable {
  const tModeRow* rows;
  uint32_t count;
  uint32_t pairFrontEndLine;
  uint32_t pairTranslatorLine;
};

// Example: selectors 261 and 274 match the second row at k = 1 and give code 17.
constexpr tModeRow kQuartzRows[] = {
    {257, {257, 274, kNoSecond}, {0, 16, 0}, false, 449, 126},
    {261, {257, 274, kNoSecond}, {1, 17, 0}, false, 505, 182},
    {273, {257, kNoSecond, kNoSecond}, {3, 0, 0}, false, 529, 206},
    {274, {0, 8, 257}, {10, 26, 2}, false, 518, 195},
    {300, {256, kNoSecond, kNoSecond}, {4, 0, 0}, false, 460, 137},
    {301, {256, kNoSecond, kNoSecond}, {5, 0, 0}, false, 471, 148},
    {302, {256, kNoSecond, kNoSecond}, {6, 0, 0}, false, 482, 159},
    {303, {256, kNoSecond, kNoSecond}, {7, 0, 0}, false, 493, 170},
};

constexpr tModeRow kJasperRows[] = {
    {274, {257, kNoSecond, kNoSecond}, {0, 0, 0}, false, 519, 297},
    {273, {257, kNoSecond, kNoSecond}, {1, 0, 0}, false, 557, 308},
    {261, {257, 274, kNoSecond}, {2, 3, 0}, false, 508, 286},
    {300, {256, kNoSecond, kNoSecond}, {4, 0, 0}, false, 485, 263},
    {301, {256, kNoSecond, kNoSecond}, {5, 0, 0}, false, 496, 274},
    {257, {257, 274, kNoSecond}, {6, 7, 0}, false, 474, 252},
    {0, {274, kNoSecond, kNoSecond}, {8, 0, 0}, true, 535, 324},
    {8, {274, kNoSecond, kNoSecond}, {9, 0, 0}, false, 546, 335},
};

// Beryl has no data translator: its translator lines are never used.
constexpr tModeRow kBerylRows[] = {
    {257, {257, 274, kNoSecond}, {0, 8, 0}, false, 423, 0},
    {261, {257, 274, kNoSecond}, {1, 9, 0}, false, 435, 0},
    {274, {257, 274, kNoSecond}, {2, 10, 0}, false, 447, 0},
    {273, {257, 274, kNoSecond}, {3, 11, 0}, false, 459, 0},
    {300, {256, 274, kNoSecond}, {4, 12, 0}, false, 471, 0},
    {301, {256, 274, kNoSecond}, {5, 13, 0}, false, 483, 0},
    {8, {257, 274, kNoSecond}, {6, 14, 0}, false, 495, 0},
    {0, {257, 274, kNoSecond}, {7, 15, 0}, true, 508, 0},
};

// Indexed by the value of tSimultaneousFamily, so the order here must stay that of the enum.
constexpr tModeTable kTables[] = {
    {kQuartzRows, sizeof kQuartzRows / sizeof kQuartzRows[0], 548, 223},
    {kJasperRows, sizeof kJasperRows / sizeof kJasperRows[0], 576, 352},
    {kBerylRows, sizeof kBerylRows / sizeof kBerylRows[0], 528, 0},
};

// 0..7, 16..23, 32..39, 48..55: the first channel of a pair.
bool pairable(int32_t channel) { return channel >= 0 && channel < 64 && (channel & 8) == 0; }

}  // namespace

bool translateInputMode(tSimultaneousFamily family, tModeTranslator translator, int32_t firstInput,
                        int32_t secondInput, tInputMode& mode, tStatus2& status, const char* source) {
  if (failed(status)) return false;
  const tModeTable& table = kTables[static_cast<uint32_t>(family)];
  const bool frontEnd = translator == tModeTranslator::frontEnd;
  // Example: 17 with 25 is a pair, but 8 with 16 is not, because 8 has bit 3 set and so is itself
  // the second channel of a pair.
  const bool isPair = pairable(firstInput) && int64_t{secondInput} == int64_t{firstInput} + 8;
  for (uint32_t r = 0; r < table.count; ++r) {
    const tModeRow& row = table.rows[r];
    if (row.firstInput != firstInput) continue;
    for (uint32_t k = 0; k < 3 && row.secondInputs[k] != kNoSecond; ++k) {
      if (row.secondInputs[k] != secondInput) continue;
      mode.differential = false;
      mode.code = row.codes[k];
      return true;
    }
    // Reached when no listed second selector matched. In the Jasper table, 0 with 274 gives code
    // 8, while 0 with 8 arrives here and becomes differential.
    if (row.pairs && isPair) {
      mode.differential = true;
      return true;
    }
    // A first selector that has a row never reaches the general pair check below, so a wrong
    // second selector is refused at that row's own line.
    setStatus(status, kErrIndexOutOfRange, source, frontEnd ? row.frontEndLine : row.translatorLine);
    return false;
  }
  // Quartz has no row for selector 0, so there 0 with 8 is accepted here.
  if (isPair) {
    mode.differential = true;
    return true;
  }
  setStatus(status, kErrIndexOutOfRange, source, frontEnd ? table.pairFrontEndLine : table.pairTranslatorLine);
  return false;
}

// A count of 16 stays 16, while 0 and 64 both become 32.
uint32_t simultaneousChannelCount(const tAIFrontEndCaps* descriptor) {
  const uint32_t count = nAIFrontEndDescriptor::channelCount(descriptor);
  return count == 0 || count > kChannelSelectReach ? kChannelSelectReach : count;
}

// --- The shared front end ----------------------------------------------------

namespace {
// Lets the constructor hand the base class a descriptor even when the product is null; the
// descriptor is then null too.
const tAIFrontEndCaps* descriptorOf(const tProductCapsRecord* product) {
  return product != nullptr ? product->aiFrontEnd() : nullptr;
}
}  // namespace

// Filling the cache with kNoRangeCode makes the first real code noted for a channel count as a
// change.
tSimultaneousAIScanningFrontEndPrimitive::tSimultaneousAIScanningFrontEndPrimitive(const tProductCapsRecord* product,
                                                                                   tSimultaneousFamily family,
                                                                                   tStatus2& status)
    : tBaseQTM3AIScanningFrontEndPrimitive(descriptorOf(product), status), _product(product), _family(family) {
  if (failed(status)) return;
  if (!_channelRangeCodes.resize(simultaneousChannelCount(_descriptor), kNoRangeCode)) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
  }
}

void tSimultaneousAIScanningFrontEndPrimitive::commit(tStatus2& status) {
  if (failed(status)) return;
  programScanList(status);
  if (failed(status)) {
    // uncommit gets a scratch status because methods here return at once when handed a failed one.
    tScratchStatus undo(status);
    uncommit(undo);
    return;
  }
  _state.setState2();
}

// Only the timer is started afresh; _programDelay keeps its value, so a second call runs the same
// delay again.
void tSimultaneousAIScanningFrontEndPrimitive::restartProgramDelay(tStatus2& status) {
  if (failed(status)) return;
  _postProgramDelayTimer.reset();
  _postProgramDelayTimer.setTimeout(_programDelay, kTimerMicroseconds, &status);
  _postProgramDelayTimer.start(&status);
}

// Keeps the largest request, not the sum: 5 followed by 3 leaves 5.
void tSimultaneousAIScanningFrontEndPrimitive::raiseProgramDelay(uint32_t value, tStatus2& status) {
  if (failed(status)) return;
  if (value > _programDelay) _programDelay = value;
}

// The list and the cache are tested for failure before the loop relies on their sizes. An empty
// list passes.
bool tSimultaneousAIScanningFrontEndPrimitive::checkProgrammable(tStatus2& status, const char* source,
                                                                 uint32_t noBoardLine, uint32_t beyondBoardLine) {
  if (failed(status)) return false;
  if (!hasBoard()) {
    setStatus(status, kErrMissingObject, source, noBoardLine);
    return false;
  }
  if (listFailed(status)) return false;
  if (_channelRangeCodes.failed()) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return false;
  }
  // The channel indexes the cache and is cut to five bits on its way to
  // the board: one beyond either must not get that far.
  for (size_t i = 0; i < _channelList.size(); ++i) {
    // With a cache of 16 entries, channel 15 passes and channel 16 is refused.
    if (_channelList[i].physicalChannel >= _channelRangeCodes.size()) {
      setStatus(status, kErrIndexOutOfRange, source, beyondBoardLine);
      return false;
    }
  }
  return true;
}

bool tSimultaneousAIScanningFrontEndPrimitive::translateMode(const tAIChannelRecord& record, tInputMode& mode,
                                                             tStatus2& status, const char* source) const {
  return translateInputMode(_family, tModeTranslator::frontEnd, record.firstInput, record.secondInput, mode, status,
                            source);
}

// The channel must be below the cache size. The new code is stored before the caller acts on the
// result, so a second call with the same code returns false.
bool tSimultaneousAIScanningFrontEndPrimitive::noteRangeCode(uint32_t channel, uint16_t codeA) {
  if (_channelRangeCodes[channel] == codeA) return false;
  _channelRangeCodes[channel] = codeA;
  return true;
}

uint32_t tSimultaneousAIScanningFrontEndPrimitive::settlingTime(tSettlingTime which) const {
  return nAIFrontEndDescriptor::settlingTime(_descriptor, which);
}

void tSimultaneousAIScanningFrontEndPrimitive::settle(tStatus2& status) {
  restartProgramDelay(status);
  // A timer that is not running after the restart leaves nothing to wait for.
  if (failed(status) || !_postProgramDelayTimer.isRunning()) return;
  _postProgramDelayTimer.waitSpinning(&status);
}

uint32_t tSimultaneousAIScanningFrontEndPrimitive::allChannels() const {
  const size_t n = _channelRangeCodes.size();
  // Shifting a 32-bit value by 32 is undefined, so a full set of channels is handled apart. 16
  // channels give 0xFFFF, and an empty cache gives 0.
  return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1;
}

}  // namespace nVQTESSP100
