// The AO bundle of a bridge board: built once by the board device when the
// product has AO, it builds and owns, in this order, the AO translator, the
// AO FIFO, the output timing controller, the AO single-point controller and
// one channel primitive per AO channel (each starting from its initial DAC
// code, EEPROM field 10), and hands them out to the driver. A step that
// fails leaves its member null and the later steps undone; what was built
// stays for the destructor, which deletes the single-point controller, the
// timing controller, the FIFO and the translator in that order (the timing
// controller still reaches the FIFO as it goes), then the channels.
#pragma once

#include <cstdint>

#include "caps/tProductCapsRecord.h"
#include "primitives/eeprom/tEEPROM.h"
#include "primitives/qtm3/ao/tMultiAO_DACPrimitive.h"
#include "primitives/qtm3/ao/tQTM3AOTranslator.h"
#include "primitives/qtm3/ao/tQTM3AO_DACPrimitive.h"
#include "primitives/qtm3/ao/tQTM3AO_FIFOPrimitive.h"
#include "primitives/qtm3/ao/tQTM3AO_HWTSPControllerPrimitive.h"
#include "primitives/qtm3/output/tQTM3OutputTimingControllerPrimitive.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3runtime/hardwareEvents.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tQTM3MultiAO_DACPrimitive final : public tMultiAO_DACPrimitive {
 public:
  static constexpr const char* kSource = "tQTM3MultiAO_DACPrimitive";

  // Everything but what it builds is the board's and not owned; the PLL may
  // be null. A product without AO builds nothing. More channels than the AO
  // block has configuration bytes (8): kErrIndexOutOfRange, no channel built.
  tQTM3MultiAO_DACPrimitive(const tProductCapsRecord* caps, tLintelQTM3Bus* bus,
                            tQTM3OutTimerInterruptDispatcher* dispatcher, tEEPROM* eeprom,
                            nVQQTM3R100::iPLLPrimitive* pll, tStatus2& status);
  ~tQTM3MultiAO_DACPrimitive() override;

  iOutputTimingController* getTimingController() const override { return _timing.get(); }
  tQTM3OutputHWTSPControllerPrimitive* getHWTSPController() const override { return _hwtsp.get(); }

  tQTM3AOTranslator* translator() const { return _translator.get(); }
  tQTM3AO_FIFOPrimitive* fifo() const { return _fifo.get(); }
  tQTM3OutputTimingControllerPrimitive* timingController() const { return _timing.get(); }
  tQTM3AO_HWTSPControllerPrimitive* hwtspController() const { return _hwtsp.get(); }

 private:
  void buildChannels(const tAOCaps& aoCaps, tLintelQTM3Bus& bus, tEEPROM& eeprom, tStatus2& status);

  tModulePtr<tQTM3AOTranslator> _translator;
  tModulePtr<tQTM3AO_FIFOPrimitive> _fifo;
  tModulePtr<tQTM3OutputTimingControllerPrimitive> _timing;
  tModulePtr<tQTM3AO_HWTSPControllerPrimitive> _hwtsp;
};

}  // namespace nVQTESSP100
