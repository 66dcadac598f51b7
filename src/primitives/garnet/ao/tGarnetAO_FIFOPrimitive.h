// The output FIFO of a Garnet board. It keeps the QTM3 output FIFO's
// bookkeeping (settings record, started flag, the FIFO event of out-timer
// source 13), but the samples go to the Garnet board's own FIFO through the
// direct-data port (0x4000), its state comes from the Garnet status
// register (0x10 bits 20..22, 0x1C the fill count) and the channel order is
// programmed into the Garnet board (0x14 strobes, 0x18 one entry each). It
// also drives the QTM3 AO FIFO beside it, which the output timer still
// paces: a single entry, two zero samples at commit, sixteen at the prime.
//
// A channel-order entry is a Garnet channel: its low six bits, everywhere
// (the program and the stop's hold of the outputs alike).
#pragma once

#include <cstdint>

#include "primitives/qtm3/ao/tQTM3AOTranslator.h"
#include "primitives/qtm3/ao/tQTM3AO_FIFOPrimitive.h"
#include "primitives/qtm3/output/tQTM3OutputFIFOPrimitive.h"
#include "regmaps/boardmaps/tGarnet.h"

namespace nVQTESSP100 {

class tGarnetAO_FIFOPrimitive final : public tQTM3OutputFIFOPrimitive {
 public:
  VQ_OBJECT_CASTS(tGarnetAO_FIFOPrimitive, tQTM3OutputFIFOPrimitive)

  static constexpr uint32_t kChannelMask = 63;
  // Zero words into the direct-data port before a start from empty.
  static constexpr uint32_t kPrimeWords = 65;
  static constexpr uint32_t kStartStrobe = 0x1000000;
  // 0x14: the channel-order sequence.
  static constexpr uint32_t kOrderReset = 8;
  static constexpr uint32_t kOrderBegin = 2;
  static constexpr uint32_t kOrderEnd = 4;
  static constexpr uint32_t kCountMask = 0x3FFFF;

  // The binding, translator and dispatcher as the base takes them; the
  // Garnet map and the QTM3 AO FIFO are the bundle's. None is owned. A null
  // map or AO FIFO, or a translator without its AO map, gives
  // kErrMissingObject.
  tGarnetAO_FIFOPrimitive(tOutTimerRecord* binding, tQTM3AOTranslator* translator,
                          tQTM3OutTimerInterruptDispatcher* dispatcher, tGarnet* garnet,
                          tQTM3AO_FIFOPrimitive* aoFifo, tStatus2& status);
  ~tGarnetAO_FIFOPrimitive() override = default;

  // One 16-bit store per whole sample into the direct-data port, stopping
  // at the first that fails, then a read-back; the bytes written.
  uint32_t writeSamples(const uint8_t* buffer, uint32_t byteCount, tStatus2& status) override;
  bool isState1(tStatus2& status) override { return stateBit(20, status); }
  bool isState3(tStatus2& status) override { return stateBit(22, status); }
  bool isState2(tStatus2& status) override { return stateBit(21, status); }
  // kErrUnsupported: the Garnet FIFO has no such bit.
  uint32_t getStatusBit17(tStatus2& status) override;
  // 1 while the Garnet FIFO holds fewer samples than the list has channels.
  uint32_t getStatusBit26(tStatus2& status) override;
  // Primes from empty, then the 0x10 start strobe; started even when the
  // prime failed. No read-back, no settling.
  void start(tStatus2& status) override;
  // The out-timer FIFO fields (enable from the record, mode 0, flag 1),
  // then the record's FIFO flag to 0x14 bit 7 and then bit 5.
  void program(tStatus2& status) override;
  void programBlock(tStatus2& status) override;
  void prime(tStatus2& status) override;
  // The FIFO flag to 0x14 bit 6, then each listed channel's last value
  // written back to it, so the outputs hold when the FIFO stops.
  void clearStarted(tStatus2& status) override;

 private:
  bool ready(tStatus2& status) const;
  bool stateBit(uint32_t bit, tStatus2& status);
  // The record's channel list, or null (with kErrMissingObject or
  // kErrOutOfMemory).
  const tVector<uint32_t>* channelList(tStatus2& status) const;

  tGarnet* _garnet = nullptr;
  tQTM3AOTranslator* _aoTranslator = nullptr;
  tQTM3AO_FIFOPrimitive* _aoFifo = nullptr;
};

}  // namespace nVQTESSP100
