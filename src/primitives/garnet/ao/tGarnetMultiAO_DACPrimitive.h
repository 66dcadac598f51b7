// The AO bundle of a Garnet board: built once by the board device, it
// builds and owns, in this order, the status-push wrapper that the banks
// and the single-point controller share, the AO translator, the QTM3 AO
// FIFO, the Garnet FIFO beside it, the output timing controller over the
// Garnet FIFO, the Garnet single-point controller, one channel primitive
// per AO channel (each from its initial code, EEPROM field 10) and one bank
// primitive per bank; then every bank takes its initial values (bank 0's
// update register with the mask of all banks) and the QTM3 AO block's
// channel 0 is switched to the Garnet path (0x4C bit 6).
//
// A product that names more than 64 channels, or more than 16 banks, is
// refused with kErrIndexOutOfRange before anything is built: the board has the
// registers for no more. A product with 0 channels per bank has no banks,
// and no bank-0 update is written.
//
// A step that fails leaves its member null and the later steps undone; the
// destructor deletes, in this order, the single-point controller, the
// timing controller, the Garnet FIFO, the QTM3 AO FIFO, the translator, the
// wrapper, the channels and the banks.
#pragma once

#include <cstdint>

#include "caps/tProductCapsRecord.h"
#include "primitives/eeprom/tEEPROM.h"
#include "primitives/garnet/ao/tGarnetAO_BankPrimitive.h"
#include "primitives/garnet/ao/tGarnetAO_DACPrimitive.h"
#include "primitives/garnet/ao/tGarnetAO_FIFOPrimitive.h"
#include "primitives/garnet/ao/tGarnetAO_HWTSPControllerPrimitive.h"
#include "primitives/qtm3/ao/tMultiAO_DACPrimitive.h"
#include "primitives/qtm3/ao/tQTM3AOTranslator.h"
#include "primitives/qtm3/ao/tQTM3AO_FIFOPrimitive.h"
#include "primitives/qtm3/output/tQTM3OutputTimingControllerPrimitive.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3/bridge/tRefCountingStatusPushMemManagerWrapper.h"
#include "regmaps/boardmaps/tGarnet.h"
#include "support/moduleNew.h"
#include "support/tVector.h"

class tQtmEndpointRegMap;
class tStatusPushMemoryManager;

namespace nVQTESSP100 {

class tGarnetMultiAO_DACPrimitive final : public tMultiAO_DACPrimitive {
 public:
  static constexpr const char* kSource = "tGarnetMultiAO_DACPrimitive";
  static constexpr uint32_t kMaxChannels = tGarnetAO_DACPrimitive::kChannelCount;
  static constexpr uint32_t kMaxBanks = tGarnetAO_BankPrimitive::kBankCount;

  // Everything but what it builds is the board's and not owned; the PLL may
  // be null. A product without AO builds nothing.
  tGarnetMultiAO_DACPrimitive(const tProductCapsRecord* caps, tLintelQTM3Bus* bus,
                              tQTM3OutTimerInterruptDispatcher* dispatcher, tEEPROM* eeprom,
                              nVQQTM3R100::iPLLPrimitive* pll, tGarnet* garnet, tStatusPushMemoryManager* memory,
                              tQtmEndpointRegMap* endpoint, tStatus2& status);
  ~tGarnetMultiAO_DACPrimitive() override;

  iOutputTimingController* getTimingController() const override { return _timing.get(); }
  tQTM3OutputHWTSPControllerPrimitive* getHWTSPController() const override { return _hwtsp.get(); }

  uint32_t bankCount() const { return static_cast<uint32_t>(_banks.size()); }
  // Null past the count.
  tGarnetAO_BankPrimitive* bank(uint32_t index) const { return index < _banks.size() ? _banks[index] : nullptr; }
  tRefCountingStatusPushMemManagerWrapper* wrapper() const { return _wrapper.get(); }
  tQTM3AOTranslator* translator() const { return _translator.get(); }
  tQTM3AO_FIFOPrimitive* aoFifo() const { return _aoFifo.get(); }
  tGarnetAO_FIFOPrimitive* fifo() const { return _fifo.get(); }
  tQTM3OutputTimingControllerPrimitive* timingController() const { return _timing.get(); }
  tGarnetAO_HWTSPControllerPrimitive* hwtspController() const { return _hwtsp.get(); }

 private:
  void buildChannels(const tAOCaps& aoCaps, tGarnet& garnet, tEEPROM& eeprom, tStatus2& status);
  void buildBanks(uint32_t count, tGarnet& garnet, tStatus2& status);
  void deleteBanks();

  tModulePtr<tRefCountingStatusPushMemManagerWrapper> _wrapper;
  tModulePtr<tQTM3AOTranslator> _translator;
  tModulePtr<tQTM3AO_FIFOPrimitive> _aoFifo;
  tModulePtr<tGarnetAO_FIFOPrimitive> _fifo;
  tModulePtr<tQTM3OutputTimingControllerPrimitive> _timing;
  tModulePtr<tGarnetAO_HWTSPControllerPrimitive> _hwtsp;
  tVector<tGarnetAO_BankPrimitive*> _banks;
};

}  // namespace nVQTESSP100
