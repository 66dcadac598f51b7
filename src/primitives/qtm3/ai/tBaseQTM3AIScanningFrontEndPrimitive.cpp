/*
 * Translates a channel list into register codes and passes them to virtual hardware slots, which
 * in this layer only report kErrUnsupported. The first record decides the path: a pair from the
 * single-entry table gives one writeSingleEntry call, and any other list gives a range lookup, a
 * selector translation and a writeConfigFIFOEntry call per record. programScanList does not call
 * beginProgramming or endProgramming itself, so the family has to place them around it. The status
 * carries the first error through the whole path and stops it. The delay timer is reset on attach
 * and armed by restartProgramDelay.
 */
#include "primitives/qtm3/ai/tBaseQTM3AIScanningFrontEndPrimitive.h"

#include <iterator>

#include "primitives/ai/aiFrontEndDescriptor.h"
#include "support/status.h"

namespace nVQTESSP100 {

namespace {

// The one-channel measurements: decided on the first record's selectors,
// each one single-entry word whose fields 6 and 7 are the range's codes B
// and A.
struct tSingleEntryCase {
  // Both selectors have to match for the case to apply.
  int32_t secondInput;
  int32_t firstInput;
  uint32_t fields[6];  // f0 .. f5
  // Reported as the error's line when the list holds more than this one record.
  uint32_t line;
};
// For 274 with 0, packOnyxFrontEndEntry turns the fixed fields into 0x8 (f1 = 1), 0x300 (f3 = 6),
// 0x1C00 (f4 = 7), 0x4000 (f2 = 2) and 0x38000 (f5 = 7). With bit 31 that is 0x8003DF08, before
// the range codes are added.
constexpr tSingleEntryCase kSingleEntryCases[] = {
    {274, 0, {0, 1, 2, 6, 7, 7}, tBaseQTM3AIScanningFrontEndPrimitive::kLineSingleEntry274With0},
    {274, 8, {0, 1, 3, 6, 7, 7}, tBaseQTM3AIScanningFrontEndPrimitive::kLineSingleEntry274With8},
    {274, 267, {0, 1, 0, 1, 7, 7}, tBaseQTM3AIScanningFrontEndPrimitive::kLineSingleEntry274With267},
    {275, 257, {0, 0, 0, 6, 5, 7}, tBaseQTM3AIScanningFrontEndPrimitive::kLineSingleEntry275With257},
};

// The internal sources as first selector: the second selectors each allows
// with the source code g it gives, and the input mode e and bank f.
struct tInternalSource {
  int32_t firstInput;
  // Number of used entries in the two arrays below. The unused ones are 0, so without this bound a
  // second selector of 0 would match them.
  uint8_t count;
  int32_t secondInputs[4];
  // g[k] belongs to secondInputs[k].
  uint8_t g[4];
  uint8_t e;
  uint8_t f;
  // Reported when the first selector matches this row but the second is not in it.
  uint32_t line;
};
// First selector 274 gives g = 14 against 257 and g = 9 against itself. 300 and 302 share g = 2
// and differ only in the bank f. Each first selector has one row, which the lookup relies on.
constexpr tInternalSource kInternalSources[] = {
    {257, 4, {257, 262, 263, 274}, {1, 6, 7, 11}, 0, 0, 291},
    {261, 2, {257, 274}, {5, 10}, 0, 0, 361},
    {266, 1, {257}, {4}, 5, 0, 416},
    {267, 1, {268}, {8}, 5, 0, 429},
    {269, 1, {270}, {12}, 5, 0, 442},
    {271, 1, {271}, {0}, 7, 0, 455},
    {272, 1, {257}, {12}, 0, 0, 403},
    {273, 1, {257}, {13}, 0, 0, 390},
    {274, 2, {257, 274}, {14, 9}, 0, 0, 377},
    {300, 1, {256}, {2}, 0, 0, 304},
    {301, 1, {256}, {3}, 0, 0, 317},
    {302, 1, {256}, {2}, 0, 1, 331},
    {303, 1, {256}, {3}, 0, 1, 345},
};

// Control slots, in slot order, each at its own line.
constexpr uint32_t kSlotLineReservedStep1 = 529;
constexpr uint32_t kSlotLineCommit = 535;
constexpr uint32_t kSlotLineReservedStep2 = 541;
constexpr uint32_t kSlotLineControl4100 = 547;
constexpr uint32_t kSlotLineControl2 = 553;
constexpr uint32_t kSlotLineControl3 = 559;
constexpr uint32_t kSlotLineControl4101 = 565;
constexpr uint32_t kSlotLineReservedStep3 = 571;
constexpr uint32_t kSlotLineUncommit = 577;
constexpr uint32_t kSlotLineReservedStep4 = 583;

void unsupported(tStatus2& status, uint32_t line) {
  setStatus(status, kErrUnsupported, tBaseQTM3AIScanningFrontEndPrimitive::kSource, line);
}

}  // namespace

tBaseQTM3AIScanningFrontEndPrimitive::tBaseQTM3AIScanningFrontEndPrimitive()
    : tBaseAIScanningFrontEndPrimitive(nullptr) {}

tBaseQTM3AIScanningFrontEndPrimitive::tBaseQTM3AIScanningFrontEndPrimitive(const tAIFrontEndCaps* descriptor,
                                                                           tStatus2& status)
    : tBaseAIScanningFrontEndPrimitive(descriptor, status) {}

void tBaseQTM3AIScanningFrontEndPrimitive::reservedControlStep1(tStatus2& status) {
  unsupported(status, kSlotLineReservedStep1);
}
void tBaseQTM3AIScanningFrontEndPrimitive::commit(tStatus2& status) { unsupported(status, kSlotLineCommit); }
void tBaseQTM3AIScanningFrontEndPrimitive::reservedControlStep2(tStatus2& status) {
  unsupported(status, kSlotLineReservedStep2);
}
void tBaseQTM3AIScanningFrontEndPrimitive::onControl4100(tStatus2& status) {
  unsupported(status, kSlotLineControl4100);
}
void tBaseQTM3AIScanningFrontEndPrimitive::onControl2(tStatus2& status) { unsupported(status, kSlotLineControl2); }
void tBaseQTM3AIScanningFrontEndPrimitive::onControl3(tStatus2& status) { unsupported(status, kSlotLineControl3); }
void tBaseQTM3AIScanningFrontEndPrimitive::onControl4101(tStatus2& status) {
  unsupported(status, kSlotLineControl4101);
}
void tBaseQTM3AIScanningFrontEndPrimitive::reservedControlStep3(tStatus2& status) {
  unsupported(status, kSlotLineReservedStep3);
}
void tBaseQTM3AIScanningFrontEndPrimitive::uncommit(tStatus2& status) { unsupported(status, kSlotLineUncommit); }
void tBaseQTM3AIScanningFrontEndPrimitive::reservedControlStep4(tStatus2& status) {
  unsupported(status, kSlotLineReservedStep4);
}
void tBaseQTM3AIScanningFrontEndPrimitive::beginProgramming(tStatus2& status) {
  unsupported(status, kLineBeginProgramming);
}
void tBaseQTM3AIScanningFrontEndPrimitive::writeSingleEntry(const tAISingleEntry&, tStatus2& status) {
  unsupported(status, kLineWriteSingleEntry);
}
void tBaseQTM3AIScanningFrontEndPrimitive::writeConfigFIFOEntry(bool, bool, bool, uint16_t, uint32_t, uint32_t,
                                                                uint16_t, tStatus2& status) {
  unsupported(status, kLineWriteConfigFIFOEntry);
}
void tBaseQTM3AIScanningFrontEndPrimitive::endProgramming(tStatus2& status) {
  unsupported(status, kLineEndProgramming);
}

// The timer is reset only after the base has accepted the descriptor; a refused attach leaves a
// running delay alone.
void tBaseQTM3AIScanningFrontEndPrimitive::attachDevice(const tAIFrontEndCaps* descriptor, tStatus2& status) {
  if (failed(status)) return;
  tBaseAIScanningFrontEndPrimitive::attachDevice(descriptor, status);
  if (failed(status)) return;
  _postProgramDelayTimer.reset();
}

// The delay counts from this call, so it belongs after the last register write of the programming.
void tBaseQTM3AIScanningFrontEndPrimitive::restartProgramDelay(tStatus2& status) {
  if (failed(status)) return;
  _postProgramDelayTimer.reset();
  _postProgramDelayTimer.setTimeout(_channelList.postProgramDelay, kTimerNanoseconds, &status);
  _postProgramDelayTimer.start(&status);
}

// The codes may be used only after the caller has checked the status. The FIFO path uses codeA as
// a number but codeB only as zero or not zero.
void tBaseQTM3AIScanningFrontEndPrimitive::lookUpRange(const tAIChannelRecord& record, uint16_t& codeA, uint16_t& codeB,
                                                       tStatus2& status) const {
  tAIFrontEndCaps::findRange(_descriptor, &record.range, codeA, codeB, tStatusRef::of(status));
}

void tBaseQTM3AIScanningFrontEndPrimitive::programScanList(tStatus2& status) {
  if (failed(status) || listFailed(status)) return;
  // An empty list is a success that writes nothing; the access to record 0 below depends on this
  // return.
  if (_channelList.empty()) return;

  const tAIChannelRecord& first = _channelList[0];
  for (const tSingleEntryCase& special : kSingleEntryCases) {
    // Only the first record is compared with this table. A record with 274 and 0 further down the
    // list takes the ordinary path and becomes channel 0 with input mode 0.
    if (first.secondInput != special.secondInput || first.firstInput != special.firstInput) continue;
    // The single-entry word describes the whole measurement, so a longer list is refused before
    // anything is looked up or written.
    if (_channelList.size() != 1) {
      setStatus(status, kErrSingleChannelMeasurement, kSource, special.line);
      return;
    }
    uint16_t codeA = 0;
    uint16_t codeB = 0;
    lookUpRange(first, codeA, codeB, status);
    if (failed(status)) return;
    tAISingleEntry entry{};
    for (uint32_t i = 0; i < std::size(special.fields); ++i) entry.f[i] = special.fields[i];
    // The table supplies only f0 to f5. The range fills the next two, with code B going first into
    // field 6 and code A into field 7.
    entry.f[6] = codeB;
    entry.f[7] = codeA;
    entry.f[8] = 0;
    writeSingleEntry(entry, status);
    return;
  }

  // The status in the loop condition catches a failed writeConfigFIFOEntry, so no further entry
  // follows a failed one.
  for (size_t i = 0; i < _channelList.size() && !failed(status); ++i) {
    const tAIChannelRecord& record = _channelList[i];
    uint16_t codeA = 0;
    uint16_t codeB = 0;
    lookUpRange(record, codeA, codeB, status);
    if (failed(status)) return;
    uint32_t e = 0;
    uint32_t f = 0;
    uint16_t g = 0;
    translateChannelInputs(record, e, f, g, status);
    if (failed(status)) return;
    // For channel 20 against 257 with codeA 1, codeB 0 and no flags, the translation gives e = 3,
    // f = 1, g = 20. packOnyxConfigFIFOEntry makes that 0x200 + 0xC0 + 0x10 + 4 = 0x2D4.
    writeConfigFIFOEntry(record.flagA != 0, record.flagB != 0, codeB != 0, codeA, e, f, g, status);
  }
}

void tBaseQTM3AIScanningFrontEndPrimitive::translateChannelInputs(const tAIChannelRecord& record, uint32_t& e,
                                                                  uint32_t& f, uint16_t& g, tStatus2& status) {
  translateQTM3ChannelInputs(record, kConfigFIFOChannelReach, e, f, g, status);
}

void tBaseQTM3AIScanningFrontEndPrimitive::translateQTM3ChannelInputs(const tAIChannelRecord& record,
                                                                      uint32_t channelReach, uint32_t& e, uint32_t& f,
                                                                      uint16_t& g, tStatus2& status) const {
  if (failed(status)) return;
  const int32_t first = record.firstInput;
  const int32_t second = record.secondInput;
  for (const tInternalSource& source : kInternalSources) {
    // A matching row settles the result, either with its codes or with its error. An internal
    // source therefore never reaches the channel checks below.
    if (source.firstInput != first) continue;
    for (uint32_t k = 0; k < source.count; ++k) {
      if (source.secondInputs[k] != second) continue;
      e = source.e;
      f = source.f;
      g = source.g[k];
      return;
    }
    setStatus(status, kErrIndexOutOfRange, kSource, source.line);
    return;
  }

  // A channel. Beyond the channels the word can name it would alias a
  // channel the word can (its upper bits dropped); beyond the board's it is
  // no channel at all.
  uint32_t limit = channelReach;
  // A count of 0 sets no limit of its own. With a reach of 64, a board of 16 channels gives limit
  // 16, one of 80 gives 64, and a count of 0 gives 64.
  uint32_t boardChannels = nAIFrontEndDescriptor::channelCount(_descriptor);
  if (boardChannels != 0 && boardChannels < limit) limit = boardChannels;
  if (first < 0 || static_cast<uint32_t>(first) >= limit) {
    setStatus(status, kErrIndexOutOfRange, kSource, kLineChannelBeyondBoard);
    return;
  }
  // The fixed reference selectors are tried first; a second channel is considered only when none
  // of them matches.
  uint32_t mode = 0;
  if (second == 257) {
    mode = 3;
  } else if (second >= 262 && second <= 265) {
    mode = 2;
  } else if (second == 274) {
    mode = 0;
  } else if (nAIFrontEndDescriptor::channelsPair(_descriptor) &&
             int64_t{second} == int64_t{first} + nAIFrontEndDescriptor::pairingOffset(_descriptor) &&
             static_cast<uint32_t>(second) < limit) {
    // The second channel has to be exactly one pairing offset above the first and below the limit
    // too. With offset 8 and limit 16, channel 3 pairs with 11, but channel 8 would need 16 and is
    // refused. The sum is formed in 64 bits so that it cannot overflow.
    mode = 1;
  } else {
    setStatus(status, kErrIndexOutOfRange, kSource, kLineChannelReference);
    return;
  }
  // The outputs are set only here and in the table branch, after the last possible error.
  e = mode;
  // The bank repeats upper bits that g also holds, because g keeps the full channel number.
  // Channel 35 gives f = 2 and g = 35; the FIFO word keeps 2 and the low four bits 3, and 2 * 16 +
  // 3 is 35 again. Families with wider words take the number from g alone.
  f = (static_cast<uint32_t>(first) >> 4) & 15;
  g = static_cast<uint16_t>(first & 0xFFFF);
}

}  // namespace nVQTESSP100
