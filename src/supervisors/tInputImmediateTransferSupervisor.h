// The supervisors of a software-timed input transfer. They do not take the
// transfer from the resource pool: a holder makes it (the local supervisor
// through the factory its settings name; the USB boards' supervisor
// reserves a remote one), the linker hands it the task's input timing
// controller as its reader, and the task's software-action stream is told
// of the transfer as a done source and, at code 3, that it is done (unless
// the settings say the task has no done action).
//
// Codes 1, 2, 3 and 4 run the transfer's commit, start, stop and uncommit;
// arm and disarm (4100, 4101) are not enabled. A code that is not enabled
// is refused with kErrUnsupported before the transfer is touched.
#pragma once

#include <cstdint>

#include "framework/runtime.h"
#include "objects/tClass.h"
#include "objects/tString.h"
#include "stream/streams.h"
#include "supervisors/tInputImmediateTransferPrimitive.h"
#include "supervisors/tInputImmediateTransferSettings.h"
#include "supervisors/tInputTimingControllerSupervisor.h"
#include "supervisors/tSupervisorFrame.h"
#include "support/moduleNew.h"
#include "toolbox/tSingularLinker.h"
#include "toolbox/tSupervisorStateTracker.h"

namespace nVQTESSL100 {

// What creates (reserves) and destroys (releases) a supervisor's transfer.
class iInputTransferHolder {
 public:
  virtual void create(tStatus2& status) = 0;
  // Teardown: runs whatever the status holds.
  virtual void destroy(tStatus2& status) = 0;
  virtual tBaseInputImmediateTransferPrimitive* transfer() const = 0;

 protected:
  ~iInputTransferHolder() = default;
};

// What holds the transfer for the frame: the supervisor's holder, with the
// task's software-action stream told of the transfer as a done source for
// as long as the reservation lasts (unless the settings say the task has
// no done action).
class tInputTransferReserver {
 public:
  using tResource = tBaseInputImmediateTransferPrimitive;

  // No software-action stream from the facade: kErrWrongClass.
  void bind(iRuntimeFacade* facade, const tInputImmediateTransferSettings& settings, tStatus2& status);
  // No holder: kErrMissingObject. A transfer already held: kErrNotAllowed,
  // and that transfer is destroyed. Any other failure leaves no transfer
  // and no announced source.
  void reserve(tStatus2& status);
  void release(tStatus2& status);

  tBaseInputImmediateTransferPrimitive* getResource() const {
    return _holder == nullptr ? nullptr : _holder->transfer();
  }
  iSoftwareActionStreamWritable* actions() const { return _actions; }
  bool sourceRegistered() const { return _sourceRegistered; }
  void setHolder(iInputTransferHolder* holder) { _holder = holder; }

  // The settings' word as of the last deploy: nonzero when the task has no
  // done action.
  uint32_t noDoneAction = 0;

 private:
  iInputTransferHolder* _holder = nullptr;
  iSoftwareActionStreamWritable* _actions = nullptr;
  // The stream is told to forget this source only when it was told of it.
  bool _sourceRegistered = false;
};

class tBaseInputImmediateTransferSupervisor
    : public tSupervisorFrame<tInputImmediateTransferSettings, void, tInputTransferReserver,
                              iInputStreamPrimitiveSupervisor> {
 public:
  // The kind of source the supervisor announces to the action stream.
  static constexpr uint32_t kDoneSource = 1;
  static constexpr const char* kSource = "tBaseInputImmediateTransferSupervisor";
  static constexpr uint32_t kLineNoStream = 236;
  static constexpr uint32_t kLineDisabled = 248;

  tBaseInputImmediateTransferSupervisor(const tBaseInputImmediateTransferSupervisor&) = delete;
  tBaseInputImmediateTransferSupervisor& operator=(const tBaseInputImmediateTransferSupervisor&) = delete;

  // The frame's link: a timing supervisor id that names none, or one that
  // is not an input timing supervisor, is kErrWrongClass. The linker hands
  // over to the transfer of the moment.
  void linkResource(tStatus2& status) override;
  void unlinkResource(tStatus2& status) override;
  // Aborts a read running on another thread.
  void requestCancel(tStatus2& status) override;
  iInputStream* getInputStream(tStatus2& status) override;

  bool sourceRegistered() const { return _reserver.sourceRegistered(); }

  VQ_OBJECT_CASTS(tBaseInputImmediateTransferSupervisor, tFrame)

 protected:
  tBaseInputImmediateTransferSupervisor() = default;
  ~tBaseInputImmediateTransferSupervisor() override = default;

  void setHolder(iInputTransferHolder* holder) { _reserver.setHolder(holder); }

  void prepareEnableFlags(tStatus2& status) override;
  void applySettings(tBaseInputImmediateTransferPrimitive& transfer, tStatus2& status) override;
  void setEnableFlags(tStatus2& status) override;
  bool refuseBeforePrimitive(uint32_t code, tStatus2& status) override;
  void afterGenericCode(uint32_t code, tBaseInputImmediateTransferPrimitive& transfer, tStatus2& status) override;

 private:
  struct tTimingLink {
    using tPeer = iInputTimingControllerSupervisor;
    using tTarget = tBaseInputImmediateTransferPrimitive;
    using tLinked = nVQTESSP100::iInputTimingControllerPrimitive;
    static tLinked* peerPrimitive(tPeer& peer, tStatus2&) { return peer.getTimingController(); }
    static void attach(tTarget& target, tLinked* linked, tStatus2&) { target.setReader(linked); }
  };

  tSingularLinker<tTimingLink> _linker;
  bool _linkerAdded = false;
};

// The local supervisor: its holder makes the transfer through the factory
// class its settings name.
class tInputImmediateTransferSupervisor final : public tBaseInputImmediateTransferSupervisor {
 public:
  tInputImmediateTransferSupervisor() = default;
  // Destroys a transfer (and factory) still held.
  ~tInputImmediateTransferSupervisor() override;

  // Builds the holder first (kErrOutOfMemory when it, or its name, cannot
  // be had).
  void initialize(const iPrimitiveSettings& settings, iRuntimeFacade* facade, tStatus2& status) override;
  void deploy(const iPrimitiveSettings& settings, tStatus2& status) override;

  VQ_OBJECT_CASTS(tInputImmediateTransferSupervisor, tBaseInputImmediateTransferSupervisor)

 private:
  class tFactoryHolder final : public iInputTransferHolder, public tModuleObject {
   public:
    tFactoryHolder() { _nameFailed = !_factoryName.assign(""); }
    ~tFactoryHolder() {
      tStatus2 dropped;
      destroy(dropped);
    }
    // The factory by class name; one that is not a transfer factory:
    // kErrWrongClass, and it is deleted again.
    void create(tStatus2& status) override;
    void destroy(tStatus2& status) override;
    tBaseInputImmediateTransferPrimitive* transfer() const override { return _transfer; }
    bool setName(const nVQJEX100::tString& name) {
      _nameFailed = !_factoryName.assign(name.c_str(), name.size());
      return !_nameFailed;
    }
    bool isSound() const { return !_nameFailed && !_factoryName.failed(); }

   private:
    nVQJEX100::tString _factoryName;
    bool _nameFailed = false;
    const tClass* _factoryClass = nullptr;
    tObject* _factoryObject = nullptr;
    iInputImmediateTransferPrimitiveFactory* _factory = nullptr;
    tBaseInputImmediateTransferPrimitive* _transfer = nullptr;
  };

  tModulePtr<tFactoryHolder> _holder;
};

}  // namespace nVQTESSL100
