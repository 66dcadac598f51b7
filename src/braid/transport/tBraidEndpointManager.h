// One data endpoint of a USB board: opens, starts, stops and closes the
// device's endpoint manager object, selects the USB interface's alternate
// setting its open mode asks for, and owns the streaming strategy through
// which the data mover reports its counts.
#pragma once

#include <cstdint>

#include "braid/bulk/iBraidEndpointManager.h"
#include "braid/transport/tBraidStreamingStrategy.h"
#include "braid/transport/tUSB_DMAEndpointInfo.h"
#include "braidtransport/transport.h"
#include "caps/tProductCapsRecord.h"
#include "hob/deviceTree.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tBraidEndpointManager final : public iBraidEndpointManager, public tModuleObject {
 public:
  static constexpr const char* kSource = "tBraidEndpointManager";
  static constexpr uint32_t kDefaultOpenSize = 32;

  tBraidEndpointManager(nVQBXL100::iMessageDispatcher* dispatcher, nVQBXL100::iBTIDPool* pool,
                        const tProductCapsRecord* product, iDevice* node, const tUSBEndpointRecord& record,
                        tStatus2& status);
  // Closes an endpoint left open on the device, so that the next user finds
  // it closed.
  virtual ~tBraidEndpointManager();
  tBraidEndpointManager(const tBraidEndpointManager&) = delete;
  tBraidEndpointManager& operator=(const tBraidEndpointManager&) = delete;

  // Each does nothing when the status holds an error, but close, which
  // always runs. A close the device answers with "no such endpoint
  // function" is a success.
  void open(tStatus2& status) override;
  void activate(tStatus2& status) override;    // start
  void deactivate(tStatus2& status) override;  // stop
  void close(tStatus2& status) override;
  tBraidEndpointManager* boardEndpoint() override { return this; }

  // What the counter's transfer manager sets before open.
  void setOpenParameters(uint32_t mode, uint32_t size) {
    _openMode = mode;
    _openSize = size;
  }
  uint32_t openMode() const { return _openMode; }
  uint32_t endpointId() const { return _record.endpointId; }
  const tUSBEndpointRecord& record() const { return _record; }
  // Null when it could not be made.
  tBraidStreamingStrategy* streamingStrategy() const { return _strategy.get(); }
  bool isOpen() const { return _open; }

 private:
  void selectSetting(uint32_t setting, tStatus2& status);

  nVQBXL100::iMessageDispatcher* _dispatcher;
  nVQBXL100::iBTIDReserver* _reserver = nullptr;
  uint32_t _openMode = 0;
  uint32_t _openSize = kDefaultOpenSize;
  tModulePtr<tBraidStreamingStrategy> _strategy;
  const tProductCapsRecord* _product;
  iDevice* _node;
  tUSBEndpointRecord _record;
  bool _open = false;
};

}  // namespace nVQTESSP100
