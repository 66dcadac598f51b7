/*
 * Drives the QTM3 AI hardware for three board families. Onyx fills the base layer's slots: program
 * runs begin, list and end, and the end step saves a status word and starts the delay. Control
 * 4101 later compares that saved word with the hardware, and control 4100 programs again if the
 * list is not marked as programmed, then waits out the delay. The many-channel and Garnet classes
 * keep this sequence but replace the list step, building each 16-bit word in wordFor and writing
 * it directly. attachToAIBlock has to succeed first, since the register accesses go through the
 * record it stores.
 */
#include "primitives/qtm3/ai/tOnyxAIScanningFrontEndPrimitive.h"

#include "regmaps/qtm3/tAI.h"
#include "regmaps/qtm3/tInTimer.h"
#include "support/status.h"

namespace nVQTESSP100 {

namespace {

void unsupported(tStatus2& status, const char* source, uint32_t line) {
  // An error already in the status is kept, so the caller sees the first cause.
  if (!failed(status)) setStatus(status, kErrUnsupported, source, line);
}

// An internal source as first selector: the second selectors it allows,
// each with the code it gives, the input mode and the line of its refusal.
struct tSourceRow {
  int32_t firstInput;
  // A count of 0 makes a row that refuses every second selector.
  uint8_t count;
  int32_t secondInputs[6];
  uint16_t codes[6];
  uint8_t e;
  uint32_t line;
};

// A null result means the selector is no internal source, and the callers then treat it as a
// channel.
const tSourceRow* findRow(const tSourceRow* rows, size_t n, int32_t firstInput) {
  for (size_t i = 0; i < n; ++i)
    if (rows[i].firstInput == firstInput) return &rows[i];
  return nullptr;
}

// Looks the pair up in the row: true with e and the code, or the row's
// refusal.
bool translateRow(const tSourceRow& row, int32_t secondInput, uint32_t& e, uint16_t& code, const char* source,
                  tStatus2& status) {
  // On a refusal e and code keep their values.
  for (uint32_t k = 0; k < row.count; ++k) {
    if (row.secondInputs[k] != secondInput) continue;
    e = row.e;
    code = row.codes[k];
    return true;
  }
  setStatus(status, kErrIndexOutOfRange, source, row.line);
  return false;
}

// The codes fill the low byte of the word, so each has to stay below 256. The rows without second
// selectors are needed: they refuse those sources under their own line, where a missing row would
// send them to the channel translation.
constexpr tSourceRow kManyChannelRows[] = {
    {257, 6, {257, 262, 263, 264, 265, 274}, {219, 195, 199, 203, 207, 223}, 0, 315},
    {261, 2, {257, 274}, {91, 95}, 0, 233},
    {266, 1, {257}, {211}, 5, 365},
    {267, 0, {}, {}, 0, 378},
    {269, 0, {}, {}, 0, 378},
    {271, 0, {}, {}, 0, 378},
    {302, 0, {}, {}, 0, 378},
    {303, 0, {}, {}, 0, 378},
    {272, 1, {257}, {123}, 0, 249},
    {273, 1, {257}, {155}, 0, 265},
    {274, 2, {257, 274}, {187, 191}, 0, 284},
    {300, 1, {256}, {248}, 0, 331},
    {301, 1, {256}, {249}, 0, 347},
};

// These codes already stand at their final bit positions and enter the word unshifted. Bit 14 has
// to stay clear in them, because wordFor adds flag A there.
constexpr tSourceRow kGarnetRows[] = {
    {257, 2, {257, 274}, {0x480, 0x500}, 0, 243},
    {261, 2, {257, 274}, {0x080, 0x100}, 0, 207},
    {266, 1, {257}, {0x400}, 5, 260},
    {267, 0, {}, {}, 0, 276},
    {269, 0, {}, {}, 0, 276},
    {271, 0, {}, {}, 0, 276},
    {272, 0, {}, {}, 0, 276},
    {273, 0, {}, {}, 0, 276},
    {300, 0, {}, {}, 0, 276},
    {301, 0, {}, {}, 0, 276},
    {302, 0, {}, {}, 0, 276},
    {303, 0, {}, {}, 0, 276},
    {274, 2, {257, 274}, {0x280, 0x300}, 0, 225},
};

}  // namespace

// ---------------------------------------------------------------------------
// Onyx


void tOnyxAIScanningFrontEndPrimitive::reservedControlStep1(tStatus2& status) {
  unsupported(status, kSource, kLineReservedStep1);
}
void tOnyxAIScanningFrontEndPrimitive::reservedControlStep2(tStatus2& status) {
  unsupported(status, kSource, kLineReservedStep2);
}
void tOnyxAIScanningFrontEndPrimitive::reservedControlStep3(tStatus2& status) {
  unsupported(status, kSource, kLineReservedStep3);
}
void tOnyxAIScanningFrontEndPrimitive::reservedControlStep4(tStatus2& status) {
  unsupported(status, kSource, kLineReservedStep4);
}

// True means that the caller must not touch the hardware, either because the status had already
// failed or because the record is incomplete. One call thus serves as the whole guard of a slot.
bool tOnyxAIScanningFrontEndPrimitive::detached(tStatus2& status) const {
  if (failed(status)) return true;
  if (_aiTimerRecord == nullptr || _aiTimerRecord->map == nullptr || _aiTimerRecord->timer == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return true;
  }
  return false;
}

// Dereferences the record without a check; callers test detached, or the record itself,
// beforehand.
tAI& tOnyxAIScanningFrontEndPrimitive::ai() const { return *static_cast<tAI*>(_aiTimerRecord->map); }

// No test is needed between the steps, since each returns at once on a failed status. A list that
// fails therefore also skips the end step, with its saved status word and its delay.
void tOnyxAIScanningFrontEndPrimitive::program(tStatus2& status) {
  beginProgramming(status);
  programScanList(status);
  endProgramming(status);
}

void tOnyxAIScanningFrontEndPrimitive::commit(tStatus2& status) {
  if (failed(status)) return;
  // A list written only in part is not programmed: the next 4100 must write
  // it again.
  _scanListProgrammed = false;
  program(status);
  if (!failed(status)) {
    _scanListProgrammed = true;
    _state.setState2();
    return;
  }
  // uncommit does nothing on a failed status, so it needs a fresh one to set the state back.
  tStatus2 dropped;  // the commit's error is what the caller sees
  uncommit(dropped);
}

void tOnyxAIScanningFrontEndPrimitive::onControl4100(tStatus2& status) {
  if (failed(status)) return;
  // This does not mark the list as programmed; that is left to commit and to a matching status
  // word in control 4101.
  if (!_scanListProgrammed) program(status);
  // Without a start since the last attach there is no delay to wait for.
  if (!failed(status) && _delayStarted) _postProgramDelayTimer.waitSpinning(&status);
}

void tOnyxAIScanningFrontEndPrimitive::onControl4101(tStatus2& status) {
  if (detached(status)) return;
  const uint32_t word = ai().reg00R.read(&status);
  if (failed(status)) return;
  // The same word as at the end of the last programming means the list still stands. A different
  // one makes the next control 4100 write it again. A failed read leaves the mark unchanged.
  _scanListProgrammed = word == _savedAIStatus;
}

void tOnyxAIScanningFrontEndPrimitive::uncommit(tStatus2& status) {
  if (failed(status)) return;
  _state.setState1();
}

bool tOnyxAIScanningFrontEndPrimitive::isReady() {
  return tBaseQTM3AIScanningFrontEndPrimitive::isReady() && _aiTimerRecord != nullptr;
}

void tOnyxAIScanningFrontEndPrimitive::beginProgramming(tStatus2& status) {
  if (detached(status)) return;
  tInTimer& timer = *_aiTimerRecord->timer;
  timer.writeConfigStrobe(kBeginStrobe, &status);
  timer.readBack(&status);
  // packOnyxFrontEndEntry sets bit 31, so it is cleared before each new list. The flush is not
  // forced and writes only if the bit was set; a single-entry measurement sets it again
  // afterwards.
  ai().reg00W.setBit31(0, &status);
  ai().reg00W.flush(&status, false);
}

void tOnyxAIScanningFrontEndPrimitive::writeSingleEntry(const tAISingleEntry& entry, tStatus2& status) {
  if (detached(status)) return;
  packOnyxFrontEndEntry(ai(), entry, status);
}

void tOnyxAIScanningFrontEndPrimitive::writeConfigFIFOEntry(bool a, bool b, bool c, uint16_t d, uint32_t e, uint32_t f,
                                                            uint16_t g, tStatus2& status) {
  if (detached(status)) return;
  packOnyxConfigFIFOEntry(ai(), a, b, c, d, e, f, g, status);
}

void tOnyxAIScanningFrontEndPrimitive::endProgramming(tStatus2& status) {
  if (detached(status)) return;
  tInTimer& timer = *_aiTimerRecord->timer;
  timer.reg00.writeBit2(1, &status);
  // Completes the posted write before the status word is read, so that the saved word belongs to
  // the finished programming.
  timer.readBack(&status);
  const uint32_t word = ai().reg00R.read(&status);
  if (failed(status)) return;
  // Stored only after a good read; a failed one keeps the previous word.
  _savedAIStatus = word;
  restartProgramDelay(status);
  if (!failed(status)) _delayStarted = true;
}

void tOnyxAIScanningFrontEndPrimitive::attachToAIBlock(const tAIFrontEndCaps* descriptor, tLintelQTM3Bus& bus,
                                                       tStatus2& status) {
  if (failed(status)) return;
  tInTimerRecord* record = bus.getAIInTimer(status);
  // If the bus lookup failed, the other overload returns on the status before it looks at the
  // record.
  attachToAIBlock(descriptor, record, status);
}

void tOnyxAIScanningFrontEndPrimitive::attachToAIBlock(const tAIFrontEndCaps* descriptor, tInTimerRecord* record,
                                                       tStatus2& status) {
  if (failed(status)) return;
  // Checked before attachDevice, so a bad record leaves the object as it was.
  if (record == nullptr || record->map == nullptr || record->timer == nullptr) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  attachDevice(descriptor, status);
  if (failed(status)) return;
  // Has to be stored before the first ai() call below, which goes through it.
  _aiTimerRecord = record;
  // Marks from an earlier attachment do not apply to the new block: the list has to be written
  // again and no delay is pending.
  _scanListProgrammed = false;
  _savedAIStatus = kNoSavedStatus;
  _delayStarted = false;
  ai().regArray20[0].setBit0(1, &status);
  ai().regArray20[0].flush(&status, false);
  ai().readBack(&status);
}

// tSelf has to be the object's real class, because the cast is not checked. wordFor is found
// through that type at compile time. An empty list writes nothing, and after an error the words
// already written stay.
template <class tSelf>
void tOnyxAIScanningFrontEndPrimitive::programWordList(tStatus2& status) {
  if (failed(status) || listFailed(status) || detached(status)) return;
  const tSelf& self = static_cast<const tSelf&>(*this);
  for (size_t i = 0; i < _channelList.size(); ++i) {
    const uint16_t word = self.wordFor(_channelList[i], status);
    if (failed(status)) return;
    // There is no read-back per word; in program the end step reads the bus back after the whole
    // list.
    writeAIConfigFIFOWord(ai(), word, status);
  }
}

// ---------------------------------------------------------------------------
// Many-channel Onyx


void tManyChannelOnyxAIScanningFrontEndPrimitive::writeSingleEntry(const tAISingleEntry&, tStatus2& status) {
  unsupported(status, kSource, kLineSingleEntry);
}
// This class packs its words in wordFor, so the field-by-field slots of the Onyx path are refused.
void tManyChannelOnyxAIScanningFrontEndPrimitive::writeConfigFIFOEntry(bool, bool, bool, uint16_t, uint32_t, uint32_t,
                                                                       uint16_t, tStatus2& status) {
  unsupported(status, kSource, kLineConfigFIFOEntry);
}
void tManyChannelOnyxAIScanningFrontEndPrimitive::translateChannelInputs(const tAIChannelRecord&, uint32_t&, uint32_t&,
                                                                         uint16_t&, tStatus2& status) {
  unsupported(status, kSource, kLineTranslate);
}

// The status, not the returned 0, tells a failure, so the caller has to test it before writing the
// word.
uint16_t tManyChannelOnyxAIScanningFrontEndPrimitive::wordFor(const tAIChannelRecord& record, tStatus2& status) const {
  if (failed(status)) return 0;
  uint16_t codeA = 0;
  uint16_t codeB = 0;
  lookUpRange(record, codeA, codeB, status);
  if (failed(status)) return 0;

  uint32_t e = 0;
  uint16_t g = 0;
  uint32_t special = 0;
  // These two pairs are taken out before the tables, as they would otherwise pass as plain
  // channels 0 and 8 with mode 0. They may stand anywhere in a list of any length, unlike in the
  // base layer.
  if (record.secondInput == 274 && (record.firstInput == 0 || record.firstInput == 8)) {
    e = 3;
    g = static_cast<uint16_t>(record.firstInput);
    special = 1;
  } else if (const tSourceRow* row = findRow(kManyChannelRows, std::size(kManyChannelRows), record.firstInput)) {
    if (!translateRow(*row, record.secondInput, e, g, kSource, status)) return 0;
  } else {
    // The bank is not used, since g holds the whole channel number.
    uint32_t f = 0;
    translateQTM3ChannelInputs(record, kChannelReach, e, f, g, status);
    if (failed(status)) return 0;
  }

  // Recodes the input mode into two bits that are placed apart, the low one at bit 13 and the high
  // one at bit 15. Mode 2 gives 3 and sets both; mode 3 gives 2 and sets only bit 15.
  uint32_t m = 0;
  switch (e) {
    case 0: m = 0; break;
    case 1: m = 1; break;
    case 2: m = 3; break;
    case 3: m = 2; break;
    case 5: m = 0; break;
    default: setStatus(status, kErrIndexOutOfRange, kSource, kLineMode); return 0;
  }
  // Source 257 against 262 with codeA 2 and flag A gives 0xC3 + 0x400 + 0x4000 = 0x44C3. Channel 8
  // against 274 with codeA 1 gives 8 + 0x100 + 0x200 + 0x8000 = 0x8308. Flag B has no bit in this
  // word.
  uint32_t word = g & 0xFFu;
  word |= special << 8;
  word |= uint32_t{codeA & 7u} << 9;
  word |= uint32_t{codeB != 0} << 12;
  word |= (m & 1u) << 13;
  word |= uint32_t{record.flagA != 0} << 14;
  word |= ((m >> 1) & 1u) << 15;
  return static_cast<uint16_t>(word);
}

void tManyChannelOnyxAIScanningFrontEndPrimitive::programScanList(tStatus2& status) {
  programWordList<tManyChannelOnyxAIScanningFrontEndPrimitive>(status);
}

// ---------------------------------------------------------------------------
// Garnet


void tGarnetAIScanningFrontEndPrimitive::writeSingleEntry(const tAISingleEntry&, tStatus2& status) {
  unsupported(status, kSource, kLineSingleEntry);
}
void tGarnetAIScanningFrontEndPrimitive::writeConfigFIFOEntry(bool, bool, bool, uint16_t, uint32_t, uint32_t, uint16_t,
                                                              tStatus2& status) {
  unsupported(status, kSource, kLineConfigFIFOEntry);
}
void tGarnetAIScanningFrontEndPrimitive::translateChannelInputs(const tAIChannelRecord&, uint32_t&, uint32_t&,
                                                                uint16_t&, tStatus2& status) {
  unsupported(status, kSource, kLineTranslate);
}

// The word holds the selector code and flag A only; neither range code nor flag B enters it.
uint16_t tGarnetAIScanningFrontEndPrimitive::wordFor(const tAIChannelRecord& record, tStatus2& status) const {
  if (failed(status)) return 0;
  uint16_t codeA = 0;
  uint16_t codeB = 0;
  lookUpRange(record, codeA, codeB, status);  // only whether the board has the range
  if (failed(status)) return 0;

  uint32_t e = 0;
  uint16_t g = 0;
  if (const tSourceRow* row = findRow(kGarnetRows, std::size(kGarnetRows), record.firstInput)) {
    if (!translateRow(*row, record.secondInput, e, g, kSource, status)) return 0;
  } else {
    uint32_t f = 0;
    translateQTM3ChannelInputs(record, kChannelReach, e, f, g, status);
    if (failed(status)) return 0;
    // The reference is merged into the channel number: channel 5 gives 0x685 against 257 and 0x705
    // against 274. The other references that the shared translation accepts, 262 to 265 and a
    // paired channel, are refused here.
    if (record.secondInput == 257) {
      g |= 0x680;
    } else if (record.secondInput == 274) {
      g |= 0x700;
    } else {
      setStatus(status, kErrIndexOutOfRange, kSource, kLineChannelReference);
      return 0;
    }
  }
  // The rows and references above yield only modes 0, 3 and 5, so this catches a row added later
  // with another mode. The mode itself is not part of the word.
  if (e != 0 && e != 3 && e != 5) {
    setStatus(status, kErrIndexOutOfRange, kSource, kLineMode);
    return 0;
  }
  // With flag A, channel 5 against 257 becomes 0x4685.
  return static_cast<uint16_t>(g | (record.flagA != 0 ? 0x4000 : 0));
}

void tGarnetAIScanningFrontEndPrimitive::programScanList(tStatus2& status) {
  programWordList<tGarnetAIScanningFrontEndPrimitive>(status);
}

}  // namespace nVQTESSP100
