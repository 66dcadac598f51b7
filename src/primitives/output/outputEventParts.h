// What the local and the remote output timing controller build alike for
// their events: the hardware-event notifier each owns, and, where the board
// has a PLL, the adapter through which the PLL's events reach it.
#pragma once

#include "caps/tProductCapsRecord.h"
#include "primitives/output/iOutputTimingController.h"
#include "primitives/output/tOutputHardwareEventNotifier.h"
#include "qtm3runtime/hardwareEvents.h"
#include "support/moduleNew.h"
#include "support/tPLLObserverAdapter.h"

class tStatus2;

namespace nVQTESSP100 {

// The controller's notifier; one that cannot be made: kErrOutOfMemory,
// `notifier` left empty.
void makeOutputEventNotifier(iOutputTimingController* controller, const tProductCapsRecord* caps,
                             tModulePtr<tOutputHardwareEventNotifier>& notifier, tStatus2& status);

// An adapter feeding `notifier`, added to the PLL and kept only when the
// PLL took it. No PLL, or a status that holds an error: nothing is made.
void addPLLAdapter(nVQQTM3R100::iPLLPrimitive* pll, tOutputHardwareEventNotifier* notifier,
                   tModulePtr<tPLLObserverAdapter>& adapter, tStatus2& status);

// Takes the adapter off the PLL (errors dropped); the adapter is kept.
void removePLLAdapter(nVQQTM3R100::iPLLPrimitive* pll, const tModulePtr<tPLLObserverAdapter>& adapter);

}  // namespace nVQTESSP100
