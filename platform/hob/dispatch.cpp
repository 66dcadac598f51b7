/*
 * Answers IRPs with a scripted status and records each one. The four entry points differ only in
 * the index they give dispatchAs, which logs the call, picks the answer and then completes the IRP
 * if told to. Answers and log live in one process-wide state and carry over until reset.
 */
#include "hob/dispatch.h"

#include <mutex>

namespace {

struct tAnswer {
  NTSTATUS status = kStatusSuccess;
  bool complete = true;
};

struct tState {
  std::mutex lock;
  // Indexed by tHobDispatcher, so it needs one slot per enumerator.
  tAnswer answers[4];
  std::vector<nPlatformHarness::tHobDispatchCall> calls;
};

tState& state() {
  static tState s;
  return s;
}

NTSTATUS dispatchAs(nPlatformHarness::tHobDispatcher dispatcher, DEVICE_OBJECT* device, IRP* irp) {
  tAnswer answer;
  {
    tState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    const IO_STACK_LOCATION* location = IoGetCurrentIrpStackLocation(irp);
    // Recorded before completion, which overwrites the status and may end the IRP's life.
    s.calls.push_back({dispatcher, device, location->MajorFunction, location->MinorFunction, irp->IoStatus});
    // Copied so that the lock can be dropped first: completing an IRP may run routines that send
    // another one here.
    answer = s.answers[static_cast<int>(dispatcher)];
  }
  // A pending status leaves the IRP uncompleted even when the script says complete.
  if (answer.complete && answer.status != kStatusPending) {
    irp->IoStatus.Status = answer.status;
    IofCompleteRequest(irp, 0);
  }
  return answer.status;
}

}  // namespace

NTSTATUS vqhobDispatch(DEVICE_OBJECT* device, IRP* irp) {
  return dispatchAs(nPlatformHarness::tHobDispatcher::kGeneral, device, irp);
}
NTSTATUS vqhobDispatchPnp(DEVICE_OBJECT* device, IRP* irp) {
  return dispatchAs(nPlatformHarness::tHobDispatcher::kPnp, device, irp);
}
NTSTATUS vqhobDispatchPower(DEVICE_OBJECT* device, IRP* irp) {
  return dispatchAs(nPlatformHarness::tHobDispatcher::kPower, device, irp);
}
NTSTATUS vqhobDispatchSystemControl(DEVICE_OBJECT* device, IRP* irp) {
  return dispatchAs(nPlatformHarness::tHobDispatcher::kSystemControl, device, irp);
}

namespace nPlatformHarness {

void tHobDispatchControl::reset() {
  tState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  for (tAnswer& a : s.answers) a = tAnswer{};
  s.calls.clear();
}

void tHobDispatchControl::script(tHobDispatcher dispatcher, NTSTATUS status, bool complete) {
  std::lock_guard<std::mutex> guard(state().lock);
  state().answers[static_cast<int>(dispatcher)] = tAnswer{status, complete};
}

const std::vector<tHobDispatchCall>& tHobDispatchControl::calls() { return state().calls; }

}  // namespace nPlatformHarness
