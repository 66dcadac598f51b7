// A member of a multi-reserver or a multi-linker for the toolbox tests: it
// journals each call as "<op> <name>" into a journal the members of one
// test share (so their order shows), marking a call that came with a
// status already holding an error " (holding an error)", remembers the map
// it was linked with, and raises the code set for an operation.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/status.h"
#include "toolbox/tMultiReserver.h"

namespace nToolboxTest {

class tJournalingMember : public iSingularReserver, public iSingularLinker {
 public:
  tJournalingMember(std::string name, std::vector<std::string>& journal) : _name(std::move(name)), _journal(journal) {}
  void failOn(const std::string& op, int32_t code) { _codes[op] = code; }

  void reserve(tStatus2& s) override { call("reserve", s); }
  void release(tStatus2& s) override { call("release", s); }
  void link(iPrimitiveSupervisorMap& map, tStatus2& s) override {
    _mapSeen = &map;
    call("link", s);
  }
  void linkResource(tStatus2& s) override { call("linkResource", s); }
  void unlinkResource(tStatus2& s) override { call("unlinkResource", s); }
  void unlink(tStatus2& s) override { call("unlink", s); }

  // The map of the last link (null before one).
  iPrimitiveSupervisorMap* mapSeen() const { return _mapSeen; }

 private:
  void call(const std::string& op, tStatus2& s) {
    _journal.push_back(op + " " + _name + (s.isFatal() ? " (holding an error)" : ""));
    auto it = _codes.find(op);
    if (it != _codes.end()) setStatus(s, it->second, _name.c_str(), 1);
  }
  std::string _name;
  std::vector<std::string>& _journal;
  std::map<std::string, int32_t> _codes;
  iPrimitiveSupervisorMap* _mapSeen = nullptr;
};

// The lists only hand the map on; a map that knows no supervisor stands in
// for it (an object of another type would be type punning, which the
// optimised build rightly refuses).
inline iPrimitiveSupervisorMap& supervisorMap() {
  struct tNoSupervisors final : iPrimitiveSupervisorMap {
    nVQWEG100::iPrimitiveSupervisor* getSupervisor(uint32_t, tStatus2&) override { return nullptr; }
  };
  static tNoSupervisors standIn;
  return standIn;
}

}  // namespace nToolboxTest
