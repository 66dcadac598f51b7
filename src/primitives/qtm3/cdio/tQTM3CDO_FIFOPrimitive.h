// The DO block's output FIFO for correlated digital output: 32-bit port-0
// samples go one store each into the DO block's FIFO data register, DO
// 0x1C, or DO 0x0C while the out-timer's 0x20 bit 29 (soft copy) selects it.
// The block needs no programming of its own at commit, and an empty FIFO is
// primed with one zero word before it starts.
#pragma once

#include <cstdint>

#include "primitives/qtm3/cdio/tQTM3CDOTranslator.h"
#include "primitives/qtm3/output/tQTM3OutputFIFOPrimitive.h"
#include "regmaps/qtm3/tDO.h"

namespace nVQTESSP100 {

class tQTM3CDO_FIFOPrimitive final : public tQTM3OutputFIFOPrimitive {
 public:
  VQ_OBJECT_CASTS(tQTM3CDO_FIFOPrimitive, tQTM3OutputFIFOPrimitive)

  static constexpr const char* kCDOSource = "tQTM3CDO_FIFOPrimitive";
  // Out-timer 0x20 bit 29: the samples go to DO 0x0C rather than DO 0x1C.
  static constexpr uint32_t kAlternatePortBit = 29;

  // The binding is the DO block's (the translator's record); a translator
  // over another block gives kErrMissingObject.
  tQTM3CDO_FIFOPrimitive(tOutTimerRecord* binding, tQTM3CDOTranslator* translator,
                         tQTM3OutTimerInterruptDispatcher* dispatcher, tStatus2& status);
  ~tQTM3CDO_FIFOPrimitive() override = default;

  // One 32-bit store per whole word (a partial last word is not written),
  // stopping at the first that fails, then one read-back; the bytes
  // written. A null buffer with words to write gives kErrMissingObject.
  uint32_t writeSamples(const uint8_t* buffer, uint32_t byteCount, tStatus2& status) override;
  void programBlock(tStatus2& status) override;
  // One zero word.
  void prime(tStatus2& status) override;
  // The FIFO strobe (0x34 := 8) empties the block's FIFO; the FIFO then
  // counts as not started, so the next start primes it again.
  void clear(tStatus2& status);

  tQTM3CDOTranslator* cdoTranslator() const { return _cdoTranslator; }

 private:
  tQTM3CDOTranslator* _cdoTranslator = nullptr;
  tDO* _do = nullptr;
};

}  // namespace nVQTESSP100
