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

class tAOImmedTransferSupervisor : public iOutputStreamPrimitiveSupervisor {
 public:
  // The kind of source the supervisor announces to the action stream.
  static constexpr uint32_t kDoneSource = 1;

  tAOImmedTransferSupervisor() = default;
  ~tAOImmedTransferSupervisor() override;
  tAOImmedTransferSupervisor(const tAOImmedTransferSupervisor&) = delete;
  tAOImmedTransferSupervisor& operator=(const tAOImmedTransferSupervisor&) = delete;

  // No software-action stream from the facade: kErrWrongClass.
  void initialize(const iPrimitiveSettings& settings, iRuntimeFacade* facade, tStatus2& status) override;
  void deploy(const iPrimitiveSettings& settings, tStatus2& status) override;
  void link(iPrimitiveSupervisorMap& supervisors, tStatus2& status) override;
  // The factory by class name; one that is not a transfer factory:
  // kErrWrongClass. A failure leaves no factory and no primitive, and the
  // source announced is withdrawn.
  void reserveResource(tStatus2& status) override;
  void linkResource(tStatus2& status) override;
  void unlinkResource(tStatus2& status) override;
  void releaseResource(tStatus2& status) override;
  void unlink(tStatus2& status) override;
  // Codes 1 and 4 (enabled with a bank) run the primitive's commit and
  // uncommit; code 3 writes the done event. A code not enabled:
  // kErrUnsupported before anything runs.
  void control(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status) override;
  void requestCancel(tStatus2& status) override;
  void commitCancel(tStatus2& status) override;
  iOutputStream* getOutputStream(tStatus2& status) override;

  iAOImmedTransferPrimitive* getPrimitive() const { return _primitive; }
  const tSupervisorStateTracker& getTracker() const { return _tracker; }
  uint32_t getState() const { return _tracker.getState(); }
  const tAOImmedTransferSettings& getSettings() const { return _settings; }

  VQ_OBJECT_CASTS(tAOImmedTransferSupervisor, iOutputStreamPrimitiveSupervisor)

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

  void destroyPrimitive(tStatus2& status);

  tSupervisorStateTracker _tracker;
  iRuntimeFacade* _facade = nullptr;
  tAOImmedTransferSettings _settings;
  tSingularLinker<tDACLink> _dacLinker;
  tSingularLinker<tBankLink> _bankLinker;
  tModulePtr<tMultiLinker> _linkers;
  const tClass* _factoryClass = nullptr;
  tObject* _factoryObject = nullptr;
  iAOImmedTransferPrimitiveFactory* _factory = nullptr;
  iAOImmedTransferPrimitive* _primitive = nullptr;
  iSoftwareActionStreamWritable* _actions = nullptr;
  uint32_t _noSoftwareAction = 0;
  bool _bankPresent = false;
  // The stream is told to forget this source only when it was told of it.
  bool _sourceRegistered = false;
};

}  // namespace nVQTESSL100
