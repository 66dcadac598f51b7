/*
 * Runs a supervisor's members through paired do and undo steps. The reserver and linker methods
 * only choose the member calls; forward and backward hold the order and error handling. Linking
 * has two phases: linkAll finds the peers that linkResourceAll then uses, so teardown runs
 * unlinkResourceAll before unlinkAll.
 */
#include "toolbox/tMultiReserver.h"

#include "support/status.h"

namespace {
// Where a failed growth of a list is reported; the supervisors keep it.
constexpr const char* kFile = "tmultireserver";
constexpr uint32_t kMembersLine = 89;
}  // namespace

template <class tMember>
void tMemberList<tMember>::add(tMember* member, tStatus2& status) {
  if (failed(status)) return;
  // The result can be ignored because a failed growth leaves a lasting mark in the vector, which
  // checkMembers reads.
  _members.push_back(member);
  checkMembers(status);
}

template <class tMember>
void tMemberList<tMember>::checkMembers(tStatus2& status) const {
  if (_members.failed()) setStatus(status, kErrOutOfMemory, kFile, kMembersLine);
}

template <class tMember>
template <class tStep, class tUndo>
void tMemberList<tMember>::forward(tStatus2& status, tStep step, tUndo undo) {
  if (failed(status)) return;
  size_t done = 0;
  for (; done < _members.size(); ++done) {
    step(*_members[done], status);
    if (failed(status)) break;
  }
  // An empty list also ends here. If the third of three members fails, done is 2 and members 1 and
  // 0 are undone; the failing member must clean up after itself.
  if (done == _members.size()) return;
  // The caller's status holds the error that stopped the walk, so what an
  // undo reports cannot displace it.
  while (done-- > 0) {
    tScratchStatus local(status);
    undo(*_members[done], local.status());
  }
}

template <class tMember>
template <class tStep>
void tMemberList<tMember>::backward(tStatus2& status, tStep step) {
  // Testing before decrementing visits 2, 1, 0 for three members and skips an empty list without
  // unsigned wraparound.
  for (size_t i = _members.size(); i-- > 0;) {
    tScratchStatus local(status);
    step(*_members[i], local.status());
  }
}

// The bodies of add and checkMembers exist only here, so another member type needs its own
// instantiation.
template class tMemberList<iSingularReserver>;
template class tMemberList<iSingularLinker>;

void tMultiReserver::reserveAll(tStatus2& status) {
  forward(
      status, [](iSingularReserver& m, tStatus2& s) { m.reserve(s); },
      [](iSingularReserver& m, tStatus2& s) { m.release(s); });
}

void tMultiReserver::releaseAll(tStatus2& status) {
  backward(status, [](iSingularReserver& m, tStatus2& s) { m.release(s); });
}

void tMultiLinker::linkAll(iPrimitiveSupervisorMap& supervisors, tStatus2& status) {
  forward(
      status, [&supervisors](iSingularLinker& m, tStatus2& s) { m.link(supervisors, s); },
      [](iSingularLinker& m, tStatus2& s) { m.unlink(s); });
}

void tMultiLinker::linkResourceAll(tStatus2& status) {
  // A failure undoes only this phase; the links made by linkAll stay until unlinkAll.
  forward(
      status, [](iSingularLinker& m, tStatus2& s) { m.linkResource(s); },
      [](iSingularLinker& m, tStatus2& s) { m.unlinkResource(s); });
}

void tMultiLinker::unlinkResourceAll(tStatus2& status) {
  backward(status, [](iSingularLinker& m, tStatus2& s) { m.unlinkResource(s); });
}

void tMultiLinker::unlinkAll(tStatus2& status) {
  backward(status, [](iSingularLinker& m, tStatus2& s) { m.unlink(s); });
}
