// The board-service supervisors (calibration PWM, temperature sensor,
// EEPROM, analog trigger) keep a plain state number instead of the state
// tracker, reserve one resource from the resource pool and serve their own
// control codes. What they share lives here:
//
//   state  0 constructed, 1 initialized, 2 linked, 3 reserved,
//          4 resource linked, 5 committed or programmed (a supervisor's own
//          code moves it there and back to 4).
//   link, linkResource       forward: only on a good status.
//   unlinkResource, unlink   back to 3 and 1 whatever the status.
//   releaseResource          runs whatever the status (a teardown step):
//                            gives back only what is held, on a scratch
//                            status merged into the caller's; state 2.
//   commitCancel             drops 5 to 4, after the supervisor's own
//                            cancel step.
//
// The reservation is made under a copy of the supervisor's identifier (the
// reserver's), so a later deploy cannot make the release miss; a leaf pool
// of another type (kErrWrongClass) or without a resource (kErrEmptyLeafPool)
// is given back at once.
#pragma once

#include <cstdint>

#include "framework/iPrimitiveSupervisor.h"
#include "framework/identifiers.h"
#include "objects/tObject.h"
#include "status/tStatus2.h"
#include "support/status.h"
#include "toolbox/tSingularReserver.h"

namespace nVQTESSL100 {

inline constexpr const char* kPlainStateSupervisorSource = "tPlainStateSupervisor";

// tSettings: a settings record with copy-assignment, isSound() and
// getIdentifier() (a tGeneralIdentifier).
// tLeafPool: the leaf-pool type the resource is parked in.
template <class tSettings, class tLeafPool>
class tPlainStateSupervisor : public iPrimitiveSupervisor {
 public:
  using tResource = typename tLeafPool::tResource;

  static constexpr uint32_t kStateNew = 0;
  static constexpr uint32_t kStateInitialized = 1;
  static constexpr uint32_t kStateLinked = 2;
  static constexpr uint32_t kStateReserved = 3;
  static constexpr uint32_t kStateResourceLinked = 4;
  static constexpr uint32_t kStateCommitted = 5;

  // Stores the facade and deploys; state 1 once that ran. Settings of
  // another class: kErrWrongClass and nothing more.
  void initialize(const iPrimitiveSettings& settings, iRuntimeFacade* facade, tStatus2& status) override {
    if (failed(status)) return;
    _facade = facade;
    _reserver.setFacade(facade);
    _reserver.setIdentifier(&_identifier);
    const tSettings* typed = cast(settings, status);
    if (typed == nullptr) return;
    initializeFrom(*typed, status);
    if (!failed(status)) _state = kStateInitialized;
  }

  void deploy(const iPrimitiveSettings& settings, tStatus2& status) override {
    if (failed(status)) return;
    const tSettings* typed = cast(settings, status);
    if (typed != nullptr) deployFrom(*typed, status);
  }

  void link(iPrimitiveSupervisorMap&, tStatus2& status) override { forward(kStateLinked, status); }
  void linkResource(tStatus2& status) override { forward(kStateResourceLinked, status); }
  void unlinkResource(tStatus2&) override { _state = kStateReserved; }
  void unlink(tStatus2&) override { _state = kStateInitialized; }

  void reserveResource(tStatus2& status) override {
    if (failed(status)) return;
    _reserver.reserve(status);
    if (!failed(status)) reserved(*_reserver.getResource(), status);
    if (failed(status)) {
      tStatus2 dropped;
      _reserver.release(dropped);
      return;
    }
    _state = kStateReserved;
  }

  void releaseResource(tStatus2& status) override {
    _reserver.release(status);
    _state = kStateLinked;
  }

  void requestCancel(tStatus2&) override {}

  void commitCancel(tStatus2& status) override {
    if (failed(status)) return;
    if (_state <= kStateResourceLinked) return;
    if (tResource* resource = getResource()) cancel(*resource, status);
    _state = kStateResourceLinked;
  }

  uint32_t getState() const { return _state; }
  tResource* getResource() const { return _reserver.getResource(); }
  const tSettings& getSettings() const { return _settings; }
  const tGeneralIdentifier& getIdentifier() const { return _identifier; }
  iRuntimeFacade* getFacade() const { return _facade; }

  VQ_OBJECT_CASTS(tPlainStateSupervisor, iPrimitiveSupervisor)

 protected:
  tPlainStateSupervisor() = default;
  ~tPlainStateSupervisor() override = default;

  // What initialize and deploy take from the settings (both: the copy and
  // the identifier to reserve by; a supervisor whose reservation follows
  // only initialize says so).
  virtual void initializeFrom(const tSettings& settings, tStatus2& status) { deployFrom(settings, status); }
  virtual void deployFrom(const tSettings& settings, tStatus2& status) {
    takeSettings(settings, status);
    takeIdentifier(settings, status);
  }
  // After a reservation, before the state moves (a failure gives it back).
  virtual void reserved(tResource&, tStatus2&) {}
  // commitCancel above state 4.
  virtual void cancel(tResource&, tStatus2&) {}

  // A copy whose names could not be kept: kErrOutOfMemory.
  void takeSettings(const tSettings& settings, tStatus2& status) {
    if (&settings != &_settings) _settings = settings;
    if (!_settings.isSound()) setStatus(status, kErrOutOfMemory, kPlainStateSupervisorSource, __LINE__);
  }
  void takeIdentifier(const tSettings& settings, tStatus2& status) {
    _identifier = settings.getIdentifier();
    if (!_identifier.isSound()) setStatus(status, kErrOutOfMemory, kPlainStateSupervisorSource, __LINE__);
  }

  uint32_t _state = kStateNew;
  tGeneralIdentifier _identifier;
  tSettings _settings;

 private:
  static const tSettings* cast(const iPrimitiveSettings& settings, tStatus2& status) {
    const tSettings* typed = objectCast<tSettings>(static_cast<const tObject*>(&settings));
    if (typed == nullptr) setStatus(status, kErrWrongClass, kPlainStateSupervisorSource, __LINE__);
    return typed;
  }
  void forward(uint32_t state, tStatus2& status) {
    if (!failed(status)) _state = state;
  }

  iRuntimeFacade* _facade = nullptr;
  tSingularReserver<tLeafPool> _reserver;
};

}  // namespace nVQTESSL100
