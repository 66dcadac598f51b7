// The four digital blocks of a bridge board (board services, triggers, DO,
// DI) at their places in one simulated window opened through the register
// traffic, the digital-blocks model behind them, each block behind a bus of
// its own with its read-back register and every map named for --trace. The
// dio verb and the digital rigs of the task scripts build on it.
#pragma once

#include <cstdint>

#include "digitalBlocksModel.h"
#include "qtm3/engine/registerBus.h"
#include "registerTraffic.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "regmaps/qtm3/tDI.h"
#include "regmaps/qtm3/tDO.h"
#include "regmaps/qtm3/tTriggers.h"
#include "support/moduleNew.h"
#include "support/status.h"

namespace nVqtess {

// The four blocks at their places in one simulated window, the model behind
// them, every map named for --trace.
struct tBoardBlocks {
  tBoardBlocks(tRegisterTraffic& traffic, const nSim::tDigitalBlocksModel::tOptions& options)
      : window(traffic.openWindow(nSim::tDigitalBlocksModel::kWindowSize, "digital blocks")),
        model(window, options),
        servicesBus(at(nSim::tDigitalBlocksModel::kBrdServices), tBrdServices::kWindowSize, 0x60, nullptr),
        triggersBus(at(nSim::tDigitalBlocksModel::kTriggers), tTriggers::kWindowSize, 0xDC, nullptr),
        doBus(at(nSim::tDigitalBlocksModel::kDO), tDO::kWindowSize, 0x00, nullptr),
        diBus(at(nSim::tDigitalBlocksModel::kDI), tDI::kWindowSize, 0x04, nullptr) {
    services.reset(new tBrdServices(&servicesBus, &status));
    triggers.reset(new tTriggers(&triggersBus, &status));
    outputs.reset(new tDO(&doBus, &status));
    inputs.reset(new tDI(&diBus, &status));
    if (services) traffic.describe(window, *services, nSim::tDigitalBlocksModel::kBrdServices);
    if (triggers) traffic.describe(window, *triggers, nSim::tDigitalBlocksModel::kTriggers);
    if (outputs) traffic.describe(window, *outputs, nSim::tDigitalBlocksModel::kDO);
    if (inputs) traffic.describe(window, *inputs, nSim::tDigitalBlocksModel::kDI);
    if (!services || !triggers || !outputs || !inputs) setStatus(status, kErrOutOfMemory, "dioBlocks", __LINE__);
  }
  volatile uint8_t* at(uint32_t offset) { return static_cast<volatile uint8_t*>(window.base()) + offset; }

  nSim::tSimRegisterWindow& window;
  nSim::tDigitalBlocksModel model;
  tMemoryMappedRegisterBus servicesBus;
  tMemoryMappedRegisterBus triggersBus;
  tMemoryMappedRegisterBus doBus;
  tMemoryMappedRegisterBus diBus;
  tStatus2 status;
  tModulePtr<tBrdServices> services;
  tModulePtr<tTriggers> triggers;
  tModulePtr<tDO> outputs;
  tModulePtr<tDI> inputs;
};

}  // namespace nVqtess
