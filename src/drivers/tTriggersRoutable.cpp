/*
 * Passes each trigger field write through the two inherited guards, set-up first and watchdog
 * second, before it reaches the register.
 */
#include "drivers/tTriggersRoutable.h"

namespace nVQTESSL100 {

namespace {
// Stands for an index without a register; isSetupProtected rejects it, so the set-up skip cannot
// hide an index error.
constexpr uint32_t kNoOffset = 0xFFFFFFFFu;
}  // namespace

bool tTriggersRoutable::isSetupProtected(uint32_t offset) const {
  return offset != kNoOffset && tTriggers::isPfiLineConfigurationOffset(offset);
}

void tTriggersRoutable::writeField(uint32_t handle, uint32_t value, tStatus2& status) {
  if (failed(status)) return;
  const uint32_t index = tPackedFieldHandle::decode(handle).registerIndex;
  uint32_t offset = kNoOffset;
  if (index >= kRegisterTableSize) {
    setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
  } else {
    offset = tTriggers::registerOffset(index, nullptr);
  }
  if (skipsDuringSetup(offset)) return;
  if (refusesWhileExpired(tTriggers::pfiLineOfHandle(handle), status, kSource, __LINE__)) return;
  // Stops the write after the index error above, which does not return by itself.
  if (failed(status)) return;
  writeRegisterField(handle, value, status);
}

}  // namespace nVQTESSL100
