// The supervisor of an immediate (software-timed) AO write. It links the
// task's AO DAC supervisor (and, on boards with AO banks, the bank
// supervisor), makes its transfer primitive through the factory its
// settings name, hands the primitive the DAC supervisor's channel array,
// and tells the task's software-action stream when the write is done
// (code 3), unless the settings say the task has no such action.
#pragma once

#include <cstdint>

#include "framework/runtime.h"
#include "objects/tClass.h"
#include "stream/streams.h"
#include "supervisors/tAOImmedTransferPrimitive.h"
#include "supervisors/tAOImmedTransferSettings.h"
#include "supervisors/tAO_DACSupervisor.h"
#include "supervisors/tSupervisorFrame.h"
#include "support/moduleNew.h"
#include "toolbox/tMultiReserver.h"
#include "toolbox/tSingularLinker.h"
#include "toolbox/tSupervisorStateTracker.h"

namespace nVQTESSL100 {

// What the transfer asks of the task's AO bank supervisor.
class iAOBankSupervisor : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(iAOBankSupervisor, tObject)
  virtual tObject* getBankPrimitive(tStatus2& status) = 0;
};

// What holds the transfer primitive: made through the factory class the
// settings name, with the task's software-action stream told of the
// supervisor as a done source for as long as the reservation lasts (unless
// the settings say the task has no such action).
class tAOImmedTransferReserver {
 public:
  using tResource = iAOImmedTransferPrimitive;

  tAOImmedTransferReserver() = default;
  // Destroys a primitive (and factory) still held.
  ~tAOImmedTransferReserver();
  tAOImmedTransferReserver(const tAOImmedTransferReserver&) = delete;
  tAOImmedTransferReserver& operator=(const tAOImmedTransferReserver&) = delete;

  // The settings copy whose factory name a reservation reads.
  void readNameFrom(const tAOImmedTransferSettings& settings) { _settings = &settings; }
  // No software-action stream from the facade: kErrWrongClass.
  void bind(iRuntimeFacade* facade, const tAOImmedTransferSettings& settings, tStatus2& status);
  // The source first, then the factory by class name (one that is not a
  // transfer factory: kErrWrongClass) and its primitive. A failure, a
  // primitive already held included, leaves no factory, no primitive and no
  // source announced.
  void reserve(tStatus2& status);
  void release(tStatus2& status);

  iAOImmedTransferPrimitive* getResource() const { return _primitive; }
  iSoftwareActionStreamWritable* actions() const { return _actions; }

  // The settings' word as of the last deploy: nonzero when the task has no
  // software action.
  uint32_t noSoftwareAction = 0;

 private:
  void destroyPrimitive(tStatus2& status);

  const tAOImmedTransferSettings* _settings = nullptr;
  const tClass* _factoryClass = nullptr;
  tObject* _factoryObject = nullptr;
  iAOImmedTransferPrimitiveFactory* _factory = nullptr;
  iAOImmedTransferPrimitive* _primitive = nullptr;
  iSoftwareActionStreamWritable* _actions = nullptr;
  // The stream is told to forget this source only when it was told of it.
  bool _sourceRegistered = false;
};

class tAOImmedTransferSupervisor
    : public tSupervisorFrame<tAOImmedTransferSettings, void, tAOImmedTransferReserver,
                              iOutputStreamPrimitiveSupervisor> {
 public:
  // The kind of source the supervisor announces to the action stream.
  static constexpr uint32_t kDoneSource = 1;

  tAOImmedTransferSupervisor() { _reserver.readNameFrom(_settings); }
  tAOImmedTransferSupervisor(const tAOImmedTransferSupervisor&) = delete;
  tAOImmedTransferSupervisor& operator=(const tAOImmedTransferSupervisor&) = delete;

  // Moves the state only: no code runs on the primitive.
  void commitCancel(tStatus2& status) override;
  iOutputStream* getOutputStream(tStatus2& status) override;

  VQ_OBJECT_CASTS(tAOImmedTransferSupervisor, tFrame)

 protected:
  void prepareEnableFlags(tStatus2& status) override;
  void applySettings(iAOImmedTransferPrimitive& primitive, tStatus2& status) override;
  void setEnableFlags(tStatus2& status) override;
  // Codes 1 and 4 (enabled with a bank) run the primitive's commit and
  // uncommit; code 3 writes the done event. A code not enabled:
  // kErrUnsupported before anything runs, primitive or not.
  bool refuseBeforePrimitive(uint32_t code, tStatus2& status) override;
  bool runGenericCode(uint32_t code, tStatus2& status) override;

 private:
  struct tDACLink {
    using tPeer = iAO_DACSupervisor;
    using tTarget = iAOImmedTransferPrimitive;
    using tLinked = tPointerArray;
    static tLinked* peerPrimitive(tPeer& peer, tStatus2&) { return peer.getChannelArray(); }
    static void attach(tTarget& target, tLinked* linked, tStatus2& s) { target.setChannelArray(linked, s); }
  };
  struct tBankLink {
    using tPeer = iAOBankSupervisor;
    using tTarget = iAOImmedTransferPrimitive;
    using tLinked = tObject;
    static tLinked* peerPrimitive(tPeer& peer, tStatus2& s) { return peer.getBankPrimitive(s); }
    static void attach(tTarget& target, tLinked* linked, tStatus2& s) { target.setBankPrimitive(linked, s); }
  };

  // A peer of the transfer, taken in by each link (the bank only when the
  // settings name one) until the unlink, and handed the primitive of the
  // moment. Outside link and unlink there is no peer to link the primitive
  // to (kErrMissingObject) and none to take it from (nothing happens).
  template <class tLink>
  class tPeer final : public iSingularLinker {
   public:
    explicit tPeer(const tAOImmedTransferReserver& transfer) : _transfer(transfer) {}
    void link(iPrimitiveSupervisorMap& supervisors, tStatus2& status) override {
      _listed = true;
      _taking = wanted;
      if (_taking) _linker.link(supervisors, status);
    }
    void linkResource(tStatus2& status) override {
      if (!_listed) {
        setStatus(status, kErrMissingObject, kSingularLinkerSource, kSingularLinkerMissingPeerLine);
        return;
      }
      if (!_taking) return;
      _linker.setTarget(_transfer.getResource());
      _linker.linkResource(status);
    }
    void unlinkResource(tStatus2& status) override {
      if (!_taking) return;
      _linker.setTarget(_transfer.getResource());
      _linker.unlinkResource(status);
    }
    void unlink(tStatus2& status) override {
      if (_taking) _linker.unlink(status);
      _listed = _taking = false;
    }
    void setRuntimeID(uint32_t id) { _linker.setRuntimeID(id); }

    bool wanted = true;

   private:
    const tAOImmedTransferReserver& _transfer;
    tSingularLinker<tLink> _linker;
    bool _listed = false;
    bool _taking = false;
  };

  tPeer<tDACLink> _dac{_reserver};
  tPeer<tBankLink> _bank{_reserver};
  bool _peersAdded = false;
};

}  // namespace nVQTESSL100
