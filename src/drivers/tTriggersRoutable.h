// The routable of the trigger block, with the trigger routes' two guards
// (tTriggerRouteGuard). The registers the guards concern: the PFI line
// selects (ids 41..56, PFI line i at id 41 + i) and the PFI drive enables
// (id 26), which together are the PFI line configuration of the digital
// lines.
//
// A write, in order: an index beyond the table gives kErrIndexOutOfRange;
// during routing set-up a write to the PFI line configuration is skipped
// without a report; while the watchdog has expired a PFI line, every write
// to that line's select (whatever the field: each one re-routes the line)
// is refused; anything else is written.
#pragma once

#include <cstdint>

#include "drivers/tRegisterMapRoutable.h"
#include "drivers/tTriggerRouteGuard.h"
#include "regmaps/qtm3/tTriggers.h"

namespace nVQTESSL100 {

class tTriggersRoutable final : public tRegisterMapRoutable<tTriggers, 101>, public tTriggerRouteGuard {
 public:
  static constexpr const char* kSource = "tTriggersRoutable";

  tTriggersRoutable(tTriggers* triggers, const tGUID& device)
      : tRegisterMapRoutable(triggers), tTriggerRouteGuard(device) {}

  void writeField(uint32_t handle, uint32_t value, tStatus2& status) override;
  // The key is the register's window offset: the PFI selects' and the drive
  // enables'.
  bool isSetupProtected(uint32_t offset) const override;
};

}  // namespace nVQTESSL100
