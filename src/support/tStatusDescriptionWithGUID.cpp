/*
 * Puts a device GUID into status descriptions as a report item, and raises a code with such a
 * description attached.
 */
#include "support/tStatusDescriptionWithGUID.h"

#include "support/status.h"

namespace nVQTESSP100 {

void tStatusDescriptionWithGUID::addDeviceGUID(const tGUID& device) {
  tGUIDReportable reportable(device);
  addReportItem(kDeviceItem, reportable, _status);
}

tDeviceGUIDStatusDescription::tDeviceGUIDStatusDescription(const tGUID& device) : _device(device) {
  tStatus2 dropped;
  addReportItem(kDeviceItem, tGUIDReportable(device), dropped);
}

bool setStatusNamingDevice(tStatus2& status, int32_t code, const tGUID& device, const char* file, uint32_t line) {
  tStatusDescriptionWithGUID description;
  // A failure to add the item lands in the description's own status, so the code below is raised
  // regardless.
  description.addDeviceGUID(device);
  return status.setCode(code, kModuleComponent, file, line, &description);
}

}  // namespace nVQTESSP100
