// The AO block's output FIFO: samples go one 16-bit store each into the AO
// block's FIFO data port (0x58), the channel-order list of the output
// timing settings is written into the block at commit, and an empty FIFO is
// primed with sixteen zero samples before it starts.
#pragma once

#include <cstdint>

#include "primitives/qtm3/ao/tQTM3AOTranslator.h"
#include "primitives/qtm3/output/tQTM3OutputFIFOPrimitive.h"
#include "regmaps/qtm3/tAO.h"

namespace nVQTESSP100 {

class tQTM3AO_FIFOPrimitive final : public tQTM3OutputFIFOPrimitive {
 public:
  VQ_OBJECT_CASTS(tQTM3AO_FIFOPrimitive, tQTM3OutputFIFOPrimitive)

  // The AO block's sixteen channels, numbered 0..15 in the list entries.
  static constexpr uint32_t kChannelCount = 16;
  // The samples that prime an empty FIFO.
  static constexpr uint32_t kPrimeSamples = 16;
  static constexpr uint32_t kDataPort = 0x58;

  // The binding is the AO block's (the translator's record); a translator
  // over another block gives kErrMissingObject.
  tQTM3AO_FIFOPrimitive(tOutTimerRecord* binding, tQTM3AOTranslator* translator,
                        tQTM3OutTimerInterruptDispatcher* dispatcher, tStatus2& status);
  ~tQTM3AO_FIFOPrimitive() override = default;

  // One 16-bit store per whole sample (an odd last byte is not written),
  // stopping at the first that fails, then one read-back; the bytes
  // written. A null buffer with bytes to write gives kErrMissingObject.
  uint32_t writeSamples(const uint8_t* buffer, uint32_t byteCount, tStatus2& status) override;
  // The channel-order list: 0x26 bits 8..15 := entries - 1, then 1 to
  // strobe 0x44 and each entry to strobe 0x40, in list order. A list that
  // lost elements gives kErrOutOfMemory; an empty list or one longer than 256
  // entries gives kErrValueTooLarge; an entry that names no channel of the
  // block (above 15) gives kErrIndexOutOfRange. Each refusal writes nothing.
  void programBlock(tStatus2& status) override;
  void prime(tStatus2& status) override;

 private:
  tQTM3AOTranslator* _aoTranslator = nullptr;
  tAO* _ao = nullptr;
};

}  // namespace nVQTESSP100
