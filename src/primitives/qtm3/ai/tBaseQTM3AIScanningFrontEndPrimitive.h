// The QTM3 layer of the AI front ends: turns the channel list into the
// scan list of the QTM3 AI block. A few one-channel measurements of
// internal sources are one single-entry word; every other list is one
// configuration-FIFO entry per channel, made of the flags, the range's codes
// from the board's range table and the two input selectors translated into
// register codes. The words themselves go through the family's hardware
// slots (beginProgramming .. endProgramming), which this layer leaves
// unsupported; after programming, a family restarts the post-program delay
// that its handler of control code 4100 waits out.
//
// Registered by name; created by the broker it is unattached and unready.
// A front end of the driver framework will also need the framework's
// primitive interface (reservation by resource pools), which the framework
// stand-in does not offer yet.
#pragma once

#include <cstdint>

#include "primitives/ai/tBaseAIScanningFrontEndPrimitive.h"
#include "primitives/qtm3/ai/qtm3AIRegisterWords.h"
#include "support/tPreciseTimer.h"

namespace nVQTESSP100 {

class tBaseQTM3AIScanningFrontEndPrimitive : public tBaseAIScanningFrontEndPrimitive {
 public:
  VQ_OBJECT_CASTS(tBaseQTM3AIScanningFrontEndPrimitive, tBaseAIScanningFrontEndPrimitive)

  static constexpr const char* kSource = "tBaseQTM3AIScanningFrontEndPrimitive";
  // The one-channel measurements in a list of more than one record.
  static constexpr uint32_t kLineSingleEntry274With0 = 90;
  static constexpr uint32_t kLineSingleEntry274With8 = 117;
  static constexpr uint32_t kLineSingleEntry274With267 = 144;
  static constexpr uint32_t kLineSingleEntry275With257 = 183;
  // A channel that the board (or the word) does not have.
  static constexpr uint32_t kLineChannelBeyondBoard = 487;
  // A channel measured against a selector that is no reference of it.
  static constexpr uint32_t kLineChannelReference = 490;
  static constexpr uint32_t kLineBeginProgramming = 589;
  static constexpr uint32_t kLineWriteSingleEntry = 605;
  static constexpr uint32_t kLineWriteConfigFIFOEntry = 619;
  static constexpr uint32_t kLineEndProgramming = 625;

  // How many channels the configuration-FIFO word can name: four bits of
  // the channel in g and two more in f.
  static constexpr uint32_t kConfigFIFOChannelReach = 64;

  // For the broker: no descriptor.
  tBaseQTM3AIScanningFrontEndPrimitive();
  tBaseQTM3AIScanningFrontEndPrimitive(const tAIFrontEndCaps* descriptor, tStatus2& status);
  ~tBaseQTM3AIScanningFrontEndPrimitive() override = default;

  // The control slots: kErrUnsupported, each at its own line (529 .. 583).
  void reservedControlStep1(tStatus2& status) override;
  void commit(tStatus2& status) override;
  void reservedControlStep2(tStatus2& status) override;
  void onControl4100(tStatus2& status) override;
  void onControl2(tStatus2& status) override;
  void onControl3(tStatus2& status) override;
  void onControl4101(tStatus2& status) override;
  void reservedControlStep3(tStatus2& status) override;
  void uncommit(tStatus2& status) override;
  void reservedControlStep4(tStatus2& status) override;

  // As the base, and the post-program delay back to not started.
  void attachDevice(const tAIFrontEndCaps* descriptor, tStatus2& status) override;

  // The list into the family's slots. A one-channel measurement needs a
  // list of exactly one record (kErrSingleChannelMeasurement otherwise,
  // nothing written); a range the board's table does not hold is
  // kErrNotAllowed; a selector pair the translation does not know is
  // kErrIndexOutOfRange. The first error ends the programming; entries
  // already written stay.
  virtual void programScanList(tStatus2& status);
  // Restarts the post-program delay with the list's postProgramDelay, in
  // time unit 1. The families call it from endProgramming.
  virtual void restartProgramDelay(tStatus2& status);
  // The family's hardware slots: kErrUnsupported in this layer.
  virtual void beginProgramming(tStatus2& status);
  virtual void writeSingleEntry(const tAISingleEntry& entry, tStatus2& status);
  virtual void writeConfigFIFOEntry(bool a, bool b, bool c, uint16_t d, uint32_t e, uint32_t f, uint16_t g,
                                    tStatus2& status);
  virtual void endProgramming(tStatus2& status);
  // The record's two selectors as register codes: e the input mode, f the
  // bank, g the source or the channel's low bits. Channels are limited to
  // what the configuration-FIFO word can name and the board has.
  virtual void translateChannelInputs(const tAIChannelRecord& record, uint32_t& e, uint32_t& f, uint16_t& g,
                                      tStatus2& status);

  const tPreciseTimer& postProgramDelayTimer() const { return _postProgramDelayTimer; }

 protected:
  // The translation of translateChannelInputs for a word that can name
  // `channelReach` channels (a family whose words hold wider channel
  // numbers passes its own reach). The outputs change only on success.
  void translateQTM3ChannelInputs(const tAIChannelRecord& record, uint32_t channelReach, uint32_t& e, uint32_t& f,
                                  uint16_t& g, tStatus2& status) const;
  // The range's codes from the descriptor's range table.
  void lookUpRange(const tAIChannelRecord& record, uint16_t& codeA, uint16_t& codeB, tStatus2& status) const;

  tPreciseTimer _postProgramDelayTimer;
};

}  // namespace nVQTESSP100
