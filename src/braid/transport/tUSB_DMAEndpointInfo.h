// The data endpoints of a USB board, as the device describes them: one
// record per endpoint, from which the driver builds one endpoint manager
// each. A simulated device, and a device that does not describe its
// endpoints, get the product's default endpoint list instead.
#pragma once

#include <cstdint>

#include "braidtransport/transport.h"
#include "caps/tProductCapsRecord.h"
#include "hob/deviceTree.h"
#include "status/tStatus2.h"
#include "support/moduleNew.h"
#include "support/tVector.h"

namespace nVQTESSP100 {

struct tUSBEndpointRecord {
  uint32_t endpointId;        // the object id of the endpoint's manager and streaming objects
  uint32_t interfaceNumber;   // 0: no interface setting to select
  uint32_t nonZeroModeSetting;  // alternate setting when the open mode is not 0
  uint32_t modeZeroSetting;     // alternate setting when the open mode is 0
  uint32_t value;
};
static_assert(sizeof(tUSBEndpointRecord) == 20);

class tUSB_DMAEndpointInfo final : public tModuleObject {
 public:
  static constexpr const char* kSource = "tUSB_DMAEndpointInfo";

  // Runs the discovery. The records are complete when the status is good,
  // and there are none after an error. On a USB bus every described
  // interface must have both settings of its record (else kErrValueTooLarge).
  tUSB_DMAEndpointInfo(nVQBXL100::iMessageDispatcher* dispatcher, nVQBXL100::iBTIDPool* pool,
                       const tProductCapsRecord* product, iDevice* node, tStatus2& status);
  virtual ~tUSB_DMAEndpointInfo();
  tUSB_DMAEndpointInfo(const tUSB_DMAEndpointInfo&) = delete;
  tUSB_DMAEndpointInfo& operator=(const tUSB_DMAEndpointInfo&) = delete;

  const tVector<tUSBEndpointRecord>& records() const { return _records; }

 private:
  void askTheDevice(tStatus2& status);
  void takeDefaults(tStatus2& status);
  // On a USB bus: the interface of the record must have both its settings.
  void checkInterface(const tUSBEndpointRecord& record, tStatus2& status);

  nVQBXL100::iMessageDispatcher* _dispatcher;
  nVQBXL100::iBTIDReserver* _reserver = nullptr;
  const tProductCapsRecord* _product;
  iDevice* _node;
  tVector<tUSBEndpointRecord> _records;
};

}  // namespace nVQTESSP100
