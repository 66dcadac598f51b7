// Lists of reservers and linkers that a supervisor steps together: on the
// way up in insertion order, undoing the done ones newest first when one
// fails; on the way down newest first, every member whatever the others
// reported. Each undo and teardown step reports into a scratch status of its
// own, merged into the caller's (the first error wins).
#pragma once

#include <cstddef>

#include "framework/runtime.h"
#include "status/tStatus2.h"
#include "support/moduleNew.h"
#include "support/tVector.h"

// What a list asks of one reserving member (one resource of a supervisor).
class iSingularReserver {
 public:
  virtual ~iSingularReserver() = default;
  virtual void reserve(tStatus2& status) = 0;
  virtual void release(tStatus2& status) = 0;
};

// What a list asks of one linking member (one peer of a supervisor).
class iSingularLinker {
 public:
  virtual ~iSingularLinker() = default;
  virtual void link(iPrimitiveSupervisorMap& supervisors, tStatus2& status) = 0;
  virtual void linkResource(tStatus2& status) = 0;
  virtual void unlinkResource(tStatus2& status) = 0;
  virtual void unlink(tStatus2& status) = 0;
};

// The member pointers, held but not owned: the holder keeps each member
// alive as long as the list.
template <class tMember>
class tMemberList : public tModuleObject {
 public:
  tMemberList() = default;
  tMemberList(const tMemberList&) = delete;
  tMemberList& operator=(const tMemberList&) = delete;

  // kErrOutOfMemory once a growth of the list has failed, for the life of
  // the list.
  void add(tMember* member, tStatus2& status);
  void checkMembers(tStatus2& status) const;

  size_t size() const { return _members.size(); }

 protected:
  ~tMemberList() = default;

  // Forward step in insertion order; on a failure the members done before
  // the failing one are undone, newest first; the failure stays the one the
  // caller sees.
  template <class tStep, class tUndo>
  void forward(tStatus2& status, tStep step, tUndo undo);
  // Teardown of every member, newest first. Runs even when the caller's
  // status already holds an error: a failed task must still give back what
  // it holds. The first error wins.
  template <class tStep>
  void backward(tStatus2& status, tStep step);

 private:
  tVector<tMember*> _members;
};

class tMultiReserver : public tMemberList<iSingularReserver> {
 public:
  virtual ~tMultiReserver() = default;
  virtual void reserveAll(tStatus2& status);
  virtual void releaseAll(tStatus2& status);
};

class tMultiLinker : public tMemberList<iSingularLinker> {
 public:
  virtual ~tMultiLinker() = default;
  virtual void linkAll(iPrimitiveSupervisorMap& supervisors, tStatus2& status);
  virtual void linkResourceAll(tStatus2& status);
  virtual void unlinkResourceAll(tStatus2& status);
  virtual void unlinkAll(tStatus2& status);
};
