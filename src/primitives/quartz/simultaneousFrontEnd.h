// What the front ends of the simultaneous-sampling families (Quartz,
// Jasper, Beryl) share: the input-mode tables by which a record's two
// selectors become a board-wide mode (a differential channel pair, or an
// internal source with its mode code), the channel reach of their
// per-channel range latches, and the settling times of the product.
//
// Each family has its own codes; the USB data translator uses the Quartz
// and Jasper codes again with lines of its own, so a row carries both.
//
// tSimultaneousAIScanningFrontEndPrimitive is the scheme all three front
// ends run on their own registers: the range-code cache, the program delay
// raised by each change and waited for inside the commit, and the checks
// made before anything is written.
#pragma once

#include <cstdint>

#include "caps/tProductCapsRecord.h"
#include "primitives/qtm3/ai/tBaseQTM3AIScanningFrontEndPrimitive.h"
#include "support/tVector.h"

class tStatus2;

namespace nVQTESSP100 {

enum class tSimultaneousFamily : uint8_t { quartz, jasper, beryl };

// Who translates: the board's front end or the USB data translator; each
// reports at lines of its own.
enum class tModeTranslator : uint8_t { frontEnd, dataTranslator };

struct tInputMode {
  bool differential = false;
  uint8_t code = 0;  // the internal source's code; a pair leaves it as it was
};

// The mode of one record. A first selector of the family's table must come
// with one of the second selectors listed for it; any other first selector
// is a channel that must be measured against its pair (first + 8, the first
// being 0..7, 16..23, 32..39 or 48..55). Anything else: kErrIndexOutOfRange
// at the row's line, `mode` unchanged.
bool translateInputMode(tSimultaneousFamily family, tModeTranslator translator, int32_t firstInput,
                        int32_t secondInput, tInputMode& mode, tStatus2& status, const char* source);

// The channels a latch can be selected for: the product's AI channel count,
// never more than the five bits of the channel-select register can name
// (the count the product data gives, or those 32 when it gives none). A
// channel beyond it would index the range cache out of bounds or, cut to
// five bits, alias another channel.
inline constexpr uint32_t kChannelSelectReach = 32;
uint32_t simultaneousChannelCount(const tAIFrontEndCaps* descriptor);

// The product's settling times (time unit 2), by the change that needs them.
enum tSettlingTime : uint32_t {
  kSettleRangeChanged = 0,
  kSettleInternalMode = 1,
  kSettleDifferentialMode = 2,
  kSettleModeCode = 3,
};

class tSimultaneousAIScanningFrontEndPrimitive : public tBaseQTM3AIScanningFrontEndPrimitive {
 public:
  VQ_OBJECT_CASTS(tSimultaneousAIScanningFrontEndPrimitive, tBaseQTM3AIScanningFrontEndPrimitive)

  static constexpr uint8_t kNoModeCode = 0xFF;
  static constexpr uint16_t kNoRangeCode = 0xFFFF;

  void reservedControlStep1(tStatus2&) override {}
  // programScanList; a failure is undone by uncommit.
  void commit(tStatus2& status) override;
  void reservedControlStep2(tStatus2&) override {}
  void onControl4100(tStatus2&) override {}
  // Codes 2 and 3 stay refused (the QTM3 layer's).
  void onControl4101(tStatus2&) override {}
  void reservedControlStep3(tStatus2&) override {}
  void reservedControlStep4(tStatus2&) override {}

  // The settling delay, in time unit 2, started afresh.
  void restartProgramDelay(tStatus2& status) override;
  // The delay of this programming becomes at least `value` (time unit 2).
  virtual void raiseProgramDelay(uint32_t value, tStatus2& status);

  uint8_t cachedModeCode() const { return _cachedModeCode; }
  uint32_t programDelay() const { return _programDelay; }
  // The code last latched for the channel; kNoRangeCode when none was, or
  // for a channel the board does not have.
  uint16_t cachedRangeCode(uint32_t channel) const {
    return channel < _channelRangeCodes.size() ? _channelRangeCodes[channel] : kNoRangeCode;
  }
  uint32_t channelCount() const { return static_cast<uint32_t>(_channelRangeCodes.size()); }
  const tProductCapsRecord* product() const { return _product; }

 protected:
  // A cache that cannot be made: kErrOutOfMemory. The mode table is the
  // family's.
  tSimultaneousAIScanningFrontEndPrimitive(const tProductCapsRecord* product, tSimultaneousFamily family,
                                           tStatus2& status);

  virtual bool hasBoard() const = 0;
  // Before anything is written: the board is there, the list and the cache
  // are whole, and every record's channel is one the board has.
  bool checkProgrammable(tStatus2& status, const char* source, uint32_t noBoardLine, uint32_t beyondBoardLine);
  // The record's selectors into the mode, the family's table.
  bool translateMode(const tAIChannelRecord& record, tInputMode& mode, tStatus2& status, const char* source) const;
  // Keeps the code for the channel; true when it differs from the last one.
  bool noteRangeCode(uint32_t channel, uint16_t codeA);
  // The settling time of the product for that change.
  uint32_t settlingTime(tSettlingTime which) const;
  // restartProgramDelay, then the wait for it, spinning.
  void settle(tStatus2& status);
  // A mask of channels 0..N-1.
  uint32_t allChannels() const;

  uint8_t _cachedModeCode = kNoModeCode;
  tVector<uint16_t> _channelRangeCodes;
  uint32_t _programDelay = 0;
  const tProductCapsRecord* _product;
  tSimultaneousFamily _family;
};

}  // namespace nVQTESSP100
