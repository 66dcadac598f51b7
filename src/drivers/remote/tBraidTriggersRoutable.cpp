/*
 * Screens trigger route writes through the guard base before tRoutable sends them. The first
 * kPfiLines entries of kProtectedHandles stand in line order, so an entry's index is its PFI line.
 * writeField acts on the guard's answers itself, while screen only returns them as skip or send.
 */
#include "drivers/remote/tBraidTriggersRoutable.h"

#include "drivers/packedFieldHandle.h"
#include "routemaps/firmwareRoutingMaps.h"

namespace nVQTESSL100 {

namespace {
constexpr uint32_t kFirstSelectRegister = 41;

constexpr bool selectsInLineOrder() {
  for (uint32_t line = 0; line < tTriggerRouteGuard::kPfiLines; ++line) {
    if (tBraidTriggersRoutable::kProtectedHandles[line] != makeFieldHandle(kFirstSelectRegister + line, 1)) return false;
  }
  return true;
}
static_assert(selectsInLineOrder(), "the first sixteen protected handles are the PFI selects, line 0 first");
}  // namespace

tBraidTriggersRoutable::tBraidTriggersRoutable(nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iBTIDPool* pool,
                                               const tGUID& device, tStatus2& status)
    : tRoutable(tqtm3_triggers_routingmap, kObjectId, transport, pool, status), tTriggerRouteGuard(device) {}

bool tBraidTriggersRoutable::isSetupProtected(uint32_t handle) const {
  for (uint32_t protectedHandle : kProtectedHandles)
    if (protectedHandle == handle) return true;
  return false;
}

uint32_t tBraidTriggersRoutable::pfiLineOfHandle(uint32_t handle) {
  for (uint32_t line = 0; line < kPfiLines; ++line)
    if (kProtectedHandles[line] == handle) return line;
  // One past the last line, so it cannot be mistaken for a real one.
  return kPfiLines;
}

void tBraidTriggersRoutable::writeField(uint32_t handle, uint32_t value, tStatus2& status) {
  if (failed(status)) return;
  // The skip leaves status untouched, so the caller sees no error.
  if (skipsDuringSetup(handle)) return;
  if (refusesWhileExpired(pfiLineOfHandle(handle), status, kSource, __LINE__)) return;
  tRoutable::writeField(handle, value, status);
}

tRoutable::tScreen tBraidTriggersRoutable::screen(uint32_t handle, tStatus2& status) const {
  if (refusesWhileExpired(pfiLineOfHandle(handle), status, kSource, __LINE__)) return tScreen::skip;
  return skipsDuringSetup(handle) ? tScreen::skip : tScreen::send;
}

}  // namespace nVQTESSL100
