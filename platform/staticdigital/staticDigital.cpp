/*
 * Compares, copies and serialises a port-and-lines identifier. The port is held here and the line
 * mask in the masked base, so each operation handles both parts.
 */
#include "staticdigital/staticDigital.h"

namespace nVQKAZ000 {

bool tStaticDigitalIdentifier::equalTo(const iResourceIdentifier* other) const {
  const auto* typed = objectCast<tStaticDigitalIdentifier>(static_cast<const tObject*>(other));
  return typed != nullptr && typed->_port == _port && typed->getMask() == getMask();
}

iResourceIdentifier* tStaticDigitalIdentifier::cloneLink(tStatus2& status) const {
  if (status.isFatal()) return nullptr;
  auto* copy = new tStaticDigitalIdentifier(*this);
  if (copy == nullptr) status.setCode(nVQHUV100::kDigitalOutOfMemory, "vqgirvk", "tStaticDigitalIdentifier", __LINE__);
  return copy;
}

void tStaticDigitalIdentifier::writeExternal(iObjectWriter& writer, int32_t& status) const {
  writer.writeU32(_port, status);
  writer.writeU32(getMask(), status);
}

// Reads in the order writeExternal writes, port then mask; changing one order alone would swap the
// two values.
void tStaticDigitalIdentifier::readExternal(iObjectReader& reader, int32_t& status) {
  _port = reader.readU32(status);
  setMask(reader.readU32(status));
}

}  // namespace nVQKAZ000
