// What a timing controller registers with the board's PLL in place of its
// hardware-event notifier: the PLL keeps track of the adapter (added once,
// switched on while a task follows the PLL, removed with the controller),
// and each PLL event reaches the notifier's PLL side with a status of its
// own that starts at success, so nothing the PLL carries (and nothing the
// notifier raises) crosses over. The input and output timing paths, local
// and remote, each wrap their notifier in one.
#pragma once

#include <cstdint>

#include "qtm3runtime/hardwareEvents.h"
#include "status/tStatus2.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tPLLObserverAdapter final : public tModuleObject, public nVQQTM3R100::iPLLObserver {
 public:
  static constexpr const char* kSource = "tpllobserveradapter";
  static constexpr uint32_t kMissingTargetLine = 29;

  // A null target gives kErrMissingObject at the fixed place; the adapter then
  // forwards nothing.
  tPLLObserverAdapter(nVQQTM3R100::iPLLObserver* target, tStatus2& status);
  ~tPLLObserverAdapter() override { _target = nullptr; }
  tPLLObserverAdapter(const tPLLObserverAdapter&) = delete;
  tPLLObserverAdapter& operator=(const tPLLObserverAdapter&) = delete;

  // The PLL's status is not looked at and not changed.
  void onPLLEvent(tStatus2& status) override;

  nVQQTM3R100::iPLLObserver* target() const { return _target; }

 private:
  nVQQTM3R100::iPLLObserver* _target;
};

}  // namespace nVQTESSP100
