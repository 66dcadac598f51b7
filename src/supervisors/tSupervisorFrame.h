// The frame every supervisor follows: one task's controller of one
// hardware resource. The framework creates it by class name, hands it a
// settings record and a runtime facade, and drives it through the eleven
// lifecycle operations; the supervisor keeps its own copy of the settings,
// reserves its primitive from the resource pool by the identifier the
// settings carry, and turns the generic control codes into calls on that
// primitive through an auto-controller.
//
// Every operation does nothing on a status that already holds an error.
// A tracked operation tells the state tracker its code before and after its
// work; build-up steps move the state only when they succeeded, teardown
// steps always. Only the lifecycle operations and the six generic control
// codes reach the tracker: a supervisor's own control codes never do (some
// of them equal the tracker's pseudo-codes), and neither does a code that
// was refused before the primitive was asked to act.
#pragma once

#include <cstdint>

#include "framework/iPrimitiveSupervisor.h"
#include "framework/parameterBlock.h"
#include "framework/runtime.h"
#include "framework/tPrimitiveSettings.h"
#include "objects/tObject.h"
#include "status/tStatus2.h"
#include "support/status.h"
#include "toolbox/tAutoController.h"
#include "toolbox/tMultiReserver.h"
#include "toolbox/tSingularReserver.h"
#include "toolbox/tSupervisorStateTracker.h"

namespace nVQTESSL100 {

inline constexpr const char* kSupervisorFrameSource = "tSupervisorFrame";

// What does not depend on the settings class or the primitive type: the
// tracker, the facade, the peers, the shared bodies, control and cancel.
//
// tInterface: the supervisor interface the supervisor is found by,
// iPrimitiveSupervisor or one of the stream supervisors' interfaces derived
// from it (the bodies are built for those three).
template <class tInterface>
class tSupervisorCoreOf : public tInterface {
 public:
  // Shared bodies: the tracker's steps around the peers' link steps (a
  // supervisor without peers only moves the state).
  void link(iPrimitiveSupervisorMap& supervisors, tStatus2& status) override;
  void linkResource(tStatus2& status) override;
  void unlinkResource(tStatus2& status) override;
  void unlink(tStatus2& status) override;
  // A code the supervisor refuses up front: as it reported it. A missing
  // primitive: kErrMissingObject, for any code. A generic code whose flag
  // is clear, or a code that is neither generic nor one of the supervisor's
  // own: kErrUnsupported, with nothing run and the state kept.
  void control(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status) override;
  void requestCancel(tStatus2& status) override;
  // Unwinds a committed, armed or running task through control: stop (in
  // state 70), disarm (60, 70), uncommit (50 to 70), each if enabled, each
  // with a scratch status merged into the caller's, a failed one not
  // stopping the later ones; then idle (40) if the state was above it.
  void commitCancel(tStatus2& status) override;

  const tSupervisorStateTracker& getTracker() const { return _tracker; }
  uint32_t getState() const { return _tracker.getState(); }
  iRuntimeFacade* getFacade() const { return _facade; }

  VQ_OBJECT_CASTS(tSupervisorCoreOf, tInterface)

 protected:
  tSupervisorCoreOf() = default;
  ~tSupervisorCoreOf() override = default;

  virtual bool hasPrimitive() const = 0;
  // Runs an enabled generic code on the primitive; true when the primitive
  // was asked to act (the tracker then takes the code).
  virtual bool runGenericCode(uint32_t code, tStatus2& status) = 0;
  // A control code of the supervisor's own: true when it knows the code
  // (and has reported into the status), false for a code it does not know.
  virtual bool controlOwnCode(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status);
  // A code the supervisor refuses whether or not it holds its primitive:
  // true when it has reported the refusal. Nothing is refused here.
  virtual bool refuseBeforePrimitive(uint32_t code, tStatus2& status);
  // Where control reports a code that is neither the supervisor's own nor
  // an enabled generic code (kErrUnsupported): a supervisor whose refusal
  // is known by a line of its own source names it here; without one (null
  // source) the frame reports it from its own line.
  struct tRefusalSite {
    const char* source = nullptr;
    uint32_t line = 0;
  };
  virtual tRefusalSite unsupportedCodeSite() const { return {}; }

  // The peers the shared bodies step (kErrOutOfMemory when the list cannot
  // grow).
  void addLinker(iSingularLinker& linker, tStatus2& status) { _linkers.add(&linker, status); }

  tSupervisorStateTracker _tracker;
  iRuntimeFacade* _facade = nullptr;

 private:
  void refuseUnsupported(uint32_t frameLine, tStatus2& status) const;

  tMultiLinker _linkers;
};

using tSupervisorCore = tSupervisorCoreOf<iPrimitiveSupervisor>;

// Where a frame's primitive comes from unless the supervisor says
// otherwise: reserved from the resource pool under the identifier inside
// the settings copy, on behalf of the task's facade.
template <class tLeafPool>
class tPoolReserver : public tSingularReserver<tLeafPool> {
 public:
  template <class tSettings>
  void bind(iRuntimeFacade* facade, const tSettings& settings, tStatus2&) {
    this->setFacade(facade);
    this->setIdentifier(&settings.getIdentifier());
  }
};

// The frame over a settings class and where its primitive comes from; the
// generic codes run the primitive's own commit, start, stop, uncommit, arm
// and disarm.
//
// tSettings: a settings record with isSound() (false once a container of it
// failed), copy-assignment and, for the pool reserver, getIdentifier() (the
// resource to reserve).
// tLeafPool: the leaf-pool type the primitive is parked in (void when the
// supervisor brings its own reserver).
// tReserver: what holds the primitive: tResource, getResource(),
// bind(facade, settings copy, status) at initialize once the facade is
// known, reserve(status) (kErrNotAllowed while it holds one) and
// release(status) (runs whatever the status holds).
// tInterface: the supervisor interface, as for tSupervisorCoreOf.
template <class tSettings, class tLeafPool, class tReserver = tPoolReserver<tLeafPool>,
          class tInterface = iPrimitiveSupervisor>
class tSupervisorFrame : public tSupervisorCoreOf<tInterface> {
  using tCore = tSupervisorCoreOf<tInterface>;

 public:
  using tPrimitive = typename tReserver::tResource;
  using tFrame = tSupervisorFrame;

  void initialize(const iPrimitiveSettings& settings, iRuntimeFacade* facade, tStatus2& status) override {
    using T = tSupervisorStateTracker;
    if (failed(status)) return;
    prepareEnableFlags(status);
    _tracker.preStep(T::kInitialize, status);
    _facade = facade;
    if (!failed(status)) _reserver.bind(facade, _settings, status);
    deploy(settings, status);
    _tracker.postStep(T::kInitialize, status);
  }

  // Settings of another class: kErrWrongClass, nothing changed. A copy whose
  // container failed: kErrOutOfMemory, and nothing is handed on.
  void deploy(const iPrimitiveSettings& settings, tStatus2& status) override {
    if (failed(status)) return;
    const tSettings* typed = objectCast<tSettings>(static_cast<const tObject*>(&settings));
    if (typed == nullptr) {
      setStatus(status, kErrWrongClass, kSupervisorFrameSource, __LINE__);
      return;
    }
    _settings = *typed;
    if (!_settings.isSound()) {
      setStatus(status, kErrOutOfMemory, kSupervisorFrameSource, __LINE__);
      return;
    }
    if (tPrimitive* primitive = getPrimitive()) applySettings(*primitive, status);
    if (!failed(status)) setEnableFlags(status);
  }

  // A failure leaves nothing reserved that this call reserved.
  void reserveResource(tStatus2& status) override {
    using T = tSupervisorStateTracker;
    if (failed(status)) return;
    _tracker.preStep(T::kReserveResource, status);
    const bool heldBefore = getPrimitive() != nullptr;
    _reserver.reserve(status);
    if (!failed(status)) {
      if (tPrimitive* primitive = getPrimitive()) applySettings(*primitive, status);
    }
    if (failed(status) && !heldBefore) {
      tStatus2 dropped;
      _reserver.release(dropped);
    }
    _tracker.postStep(T::kReserveResource, status);
  }

  void releaseResource(tStatus2& status) override {
    using T = tSupervisorStateTracker;
    if (failed(status)) return;
    _tracker.preStep(T::kReleaseResource, status);
    _reserver.release(status);
    _tracker.postStep(T::kReleaseResource, status);
  }

  tPrimitive* getPrimitive() const { return _reserver.getResource(); }
  const tSettings& getSettings() const { return _settings; }
  const tReserver& getReserver() const { return _reserver; }

  VQ_OBJECT_CASTS(tSupervisorFrame, tCore)

 protected:
  using tCore::_facade;
  using tCore::_tracker;

  tSupervisorFrame() = default;
  ~tSupervisorFrame() override = default;

  // The supervisor's own parts of the lifecycle (each does nothing here):
  // its enable flags (and its peers, added once) before initialize's
  // pre-hook; handing the settings copy to a reserved primitive (deploy,
  // reserveResource); its enable flags and peer ids from the settings
  // (deploy); and work that belongs to a generic code's step, run while the
  // step can still be undone.
  virtual void prepareEnableFlags(tStatus2&) {}
  virtual void applySettings(tPrimitive&, tStatus2&) {}
  virtual void setEnableFlags(tStatus2&) {}
  virtual void afterGenericCode(uint32_t, tPrimitive&, tStatus2&) {}

  bool hasPrimitive() const override { return getPrimitive() != nullptr; }

  bool runGenericCode(uint32_t code, tStatus2& status) override {
    tAutoController<tPrimitive> step(code, getPrimitive(), _tracker, status);
    if (step.ran()) afterGenericCode(code, *getPrimitive(), status);
    return step.ran();
  }

  tSettings _settings;
  tReserver _reserver;
};

}  // namespace nVQTESSL100
