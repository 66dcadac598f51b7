// Recording doubles for the USB bulk transfer tests: a journal the doubles
// write to from any thread, an endpoint whose four operations are
// journaled (one may be made to fail), a coordinator supervisor that hands
// out a given coordinator, and the idle lifecycle such peers need.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "braid/bulk/iBraidEndpointManager.h"
#include "dmacoordination/transferCoordinator.h"
#include "framework/iPrimitiveSupervisor.h"
#include "support/statusCodes.h"

namespace nBulkTest {

class tJournal {
 public:
  void add(const std::string& entry) {
    std::lock_guard<std::mutex> guard(_lock);
    _entries.push_back(entry);
  }
  std::vector<std::string> entries() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _entries;
  }
  void clear() {
    std::lock_guard<std::mutex> guard(_lock);
    _entries.clear();
  }
  size_t count(const std::string& entry) const {
    std::lock_guard<std::mutex> guard(_lock);
    size_t n = 0;
    for (const std::string& e : _entries) n += e == entry ? 1 : 0;
    return n;
  }

 private:
  mutable std::mutex _lock;
  std::vector<std::string> _entries;
};

// "open 2", "activate 2", ...; the operation named by `refuse` fails with
// kErrTimeout instead.
class tRecordingEndpoint final : public nVQTESSP100::iBraidEndpointManager {
 public:
  tRecordingEndpoint(tJournal& j, uint32_t number) : _j(j) {
    endpointNumber = number;
    context = 0x100 + number;
  }
  void open(tStatus2& s) override { step("open", s); }
  void activate(tStatus2& s) override { step("activate", s); }
  void deactivate(tStatus2& s) override { step("deactivate", s); }
  void close(tStatus2& s) override { step("close", s); }
  std::string refuse;

 private:
  void step(const std::string& what, tStatus2& s) {
    if (s.isFatal()) return;
    if (what == refuse) {
      s.setCode(kErrTimeout, "test", "endpoint", 1);
      return;
    }
    _j.add(what + " " + std::to_string(endpointNumber));
  }
  tJournal& _j;
};

// A supervisor whose lifecycle does nothing: a peer found by class.
template <class tBase>
class tIdlePeer : public tBase {
 public:
  void initialize(const iPrimitiveSettings&, iRuntimeFacade*, tStatus2&) override {}
  void deploy(const iPrimitiveSettings&, tStatus2&) override {}
  void link(iPrimitiveSupervisorMap&, tStatus2&) override {}
  void reserveResource(tStatus2&) override {}
  void linkResource(tStatus2&) override {}
  void unlinkResource(tStatus2&) override {}
  void releaseResource(tStatus2&) override {}
  void unlink(tStatus2&) override {}
  void control(uint32_t, iControlParameterBlock*, iControlParameterBlock*, tStatus2&) override {}
  void requestCancel(tStatus2&) override {}
  void commitCancel(tStatus2&) override {}
};

class tCoordinatorPeer final : public tIdlePeer<iDMATransferCoordinatorSupervisor> {
 public:
  explicit tCoordinatorPeer(iTransferCoordinator* c) : _coordinator(c) {}
  iTransferCoordinator* getTransferCoordinator(tStatus2& status) override {
    return status.isFatal() ? nullptr : _coordinator;
  }
  VQ_OBJECT_CASTS(tCoordinatorPeer, iDMATransferCoordinatorSupervisor)

 private:
  iTransferCoordinator* _coordinator;
};

}  // namespace nBulkTest
