// The AI front ends of the Onyx family, whose scan list lives in the QTM3
// AI block's configuration FIFO.
//
// tOnyxAIScanningFrontEndPrimitive programs the list entry by entry through
// the QTM3 layer between the in-timer's programming strobes, keeps the AI
// status word read right after programming, and reprograms at control code
// 4100 when code 4101 found that word changed (the board lost its
// configuration). The many-channel Onyx and Garnet front ends keep all of
// that and replace only the scan-list programming with their own one-word
// formats, written straight to AI 0x1E.
//
// Each is registered by name; created by the broker it is unattached until
// its subsystem calls attachToAIBlock.
#pragma once

#include <cstdint>

#include "primitives/qtm3/ai/tBaseQTM3AIScanningFrontEndPrimitive.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"

namespace nVQTESSP100 {

class tOnyxAIScanningFrontEndPrimitive : public tBaseQTM3AIScanningFrontEndPrimitive {
 public:
  VQ_OBJECT_CASTS(tOnyxAIScanningFrontEndPrimitive, tBaseQTM3AIScanningFrontEndPrimitive)

  static constexpr const char* kSource = "tOnyxAIScanningFrontEndPrimitive";
  static constexpr uint32_t kLineReservedStep1 = 54;
  static constexpr uint32_t kLineReservedStep2 = 87;
  static constexpr uint32_t kLineReservedStep3 = 120;
  static constexpr uint32_t kLineReservedStep4 = 138;
  static constexpr uint32_t kNoSavedStatus = 0xFFFFFFFFu;
  // The in-timer's programming strobes: 0x38 before, command bit 2 after.
  static constexpr uint16_t kBeginStrobe = 8;

  tOnyxAIScanningFrontEndPrimitive() = default;
  ~tOnyxAIScanningFrontEndPrimitive() override = default;

  void reservedControlStep1(tStatus2& status) override;
  // Programs the list; marked programmed and committed only when all of it
  // was written. A failure uncommits (its own outcome dropped).
  void commit(tStatus2& status) override;
  void reservedControlStep2(tStatus2& status) override;
  // Reprograms when the list is not marked programmed; then waits out the
  // post-program delay (spinning) when one was started.
  void onControl4100(tStatus2& status) override;
  // Keeps the mark only while the AI status word still reads as it did
  // right after programming.
  void onControl4101(tStatus2& status) override;
  void reservedControlStep3(tStatus2& status) override;
  void uncommit(tStatus2& status) override;
  void reservedControlStep4(tStatus2& status) override;
  bool isReady() override;

  void beginProgramming(tStatus2& status) override;
  void writeSingleEntry(const tAISingleEntry& entry, tStatus2& status) override;
  void writeConfigFIFOEntry(bool a, bool b, bool c, uint16_t d, uint32_t e, uint32_t f, uint16_t g,
                            tStatus2& status) override;
  void endProgramming(tStatus2& status) override;

  // The board's AI block: attaches the descriptor, takes the block's timer
  // record from the bus and enables the block (AI 0x20 bit 0). A bus without
  // an AI block: kErrNotAllowed.
  virtual void attachToAIBlock(const tAIFrontEndCaps* descriptor, tLintelQTM3Bus& bus, tStatus2& status);
  // The same on a timer record already at hand (the record's map is the AI
  // block's).
  void attachToAIBlock(const tAIFrontEndCaps* descriptor, tInTimerRecord* record, tStatus2& status);

  bool scanListProgrammed() const { return _scanListProgrammed; }
  uint32_t savedAIStatus() const { return _savedAIStatus; }
  tInTimerRecord* aiTimerRecord() const { return _aiTimerRecord; }

 protected:
  // True (kErrMissingObject reported) when no AI block is attached.
  bool detached(tStatus2& status) const;
  tAI& ai() const;
  void program(tStatus2& status);
  // The one-word formats of the derived front ends: each record's word, as
  // tSelf::wordFor makes it, straight to AI 0x1E in list order; the first
  // failure ends the list.
  template <class tSelf>
  void programWordList(tStatus2& status);

  tInTimerRecord* _aiTimerRecord = nullptr;
  bool _scanListProgrammed = false;
  uint32_t _savedAIStatus = kNoSavedStatus;
  bool _delayStarted = false;
};

// One 16-bit word per channel: g (8 bits of channel or source) in 7..0, the
// special flag in 8, range code A in 11..9, code B present in 12, the input
// mode's two bits in 13 and 15, flagA in 14.
class tManyChannelOnyxAIScanningFrontEndPrimitive final : public tOnyxAIScanningFrontEndPrimitive {
 public:
  VQ_OBJECT_CASTS(tManyChannelOnyxAIScanningFrontEndPrimitive, tOnyxAIScanningFrontEndPrimitive)

  static constexpr const char* kSource = "tManyChannelOnyxAIScanningFrontEndPrimitive";
  static constexpr uint32_t kLineMode = 162;
  static constexpr uint32_t kLineTranslate = 403;
  static constexpr uint32_t kLineSingleEntry = 418;
  static constexpr uint32_t kLineConfigFIFOEntry = 431;
  // Eight bits of channel in the word.
  static constexpr uint32_t kChannelReach = 256;

  void programScanList(tStatus2& status) override;
  void writeSingleEntry(const tAISingleEntry& entry, tStatus2& status) override;
  void writeConfigFIFOEntry(bool a, bool b, bool c, uint16_t d, uint32_t e, uint32_t f, uint16_t g,
                            tStatus2& status) override;
  void translateChannelInputs(const tAIChannelRecord& record, uint32_t& e, uint32_t& f, uint16_t& g,
                              tStatus2& status) override;

  // The word of one record (for the host's decoder and the tests).
  uint16_t wordFor(const tAIChannelRecord& record, tStatus2& status) const;
};

// One word per channel: the source or channel bits OR-ed into g, flagA in
// bit 14. The range is only checked.
class tGarnetAIScanningFrontEndPrimitive final : public tOnyxAIScanningFrontEndPrimitive {
 public:
  VQ_OBJECT_CASTS(tGarnetAIScanningFrontEndPrimitive, tOnyxAIScanningFrontEndPrimitive)

  static constexpr const char* kSource = "tGarnetAIScanningFrontEndPrimitive";
  static constexpr uint32_t kLineMode = 155;
  static constexpr uint32_t kLineChannelReference = 303;
  static constexpr uint32_t kLineTranslate = 320;
  static constexpr uint32_t kLineSingleEntry = 335;
  static constexpr uint32_t kLineConfigFIFOEntry = 348;
  // The channel bits below the reference bits 0x080 .. 0x700.
  static constexpr uint32_t kChannelReach = 128;

  void programScanList(tStatus2& status) override;
  void writeSingleEntry(const tAISingleEntry& entry, tStatus2& status) override;
  void writeConfigFIFOEntry(bool a, bool b, bool c, uint16_t d, uint32_t e, uint32_t f, uint16_t g,
                            tStatus2& status) override;
  void translateChannelInputs(const tAIChannelRecord& record, uint32_t& e, uint32_t& f, uint16_t& g,
                              tStatus2& status) override;

  uint16_t wordFor(const tAIChannelRecord& record, tStatus2& status) const;
};

}  // namespace nVQTESSP100
