/*
 * Takes PFI terminals out of routing while a static digital task uses the same lines, and puts
 * them back afterwards. The supervisor reserves the port through its base first and the terminals
 * second, and undoes the port if a terminal is refused. Its mask of taken terminals is the state
 * that links the calls: it decides what a later release or the destructor gives back. The port 0
 * reserver goes to the resource pool instead and takes no part in the supervisor's sequence.
 */
#include "supervisors/tQTM3PFIDigSupervisor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/tResourcePool.h"
#include "routing/terminalPool.h"
#include "status/tStatus2Description.h"
#include "support/status.h"
#include "support/tStatusDescriptionWithGUID.h"

namespace nVQTESSL100 {

namespace {

constexpr const char* kReserverFile = "tQTM3PFIDigReserver";
constexpr const char* kLineReserverFile = "tQTM3DigLineReserver";
constexpr const char* kFile = "tQTM3PFIDigSupervisor";
constexpr uint32_t kPFILines = 0xFFFF;

// A terminal's name as a report item.
class tTextReportable final : public iStatus2Reportable {
 public:
  explicit tTextReportable(const char* text) : _text(text) {}
  size_t format(char* buffer, size_t length) const override {
    // Without this return, length - 1 would wrap around for an empty buffer. Longer text is cut to
    // fit: "PFI12" into 4 bytes gives "PFI" and the terminator.
    if (length == 0) return 0;
    const size_t n = std::min(std::strlen(_text), length - 1);
    std::memcpy(buffer, _text, n);
    buffer[n] = '\0';
    return n;
  }

 private:
  const char* _text;
};

}  // namespace

// ---- tQTM3PFIDigReserver

tQTM3PFIDigReserver::tQTM3PFIDigReserver(const tGUID& device, const uint32_t* terminalIndexTable,
                                         uint32_t lineCount)
    : _device(device), _table(terminalIndexTable), _lineCount(lineCount < kMaxLines ? lineCount : kMaxLines) {}

void tQTM3PFIDigReserver::terminalName(uint32_t line, char (&name)[16]) const {
  const uint32_t terminal = _table == nullptr ? line : _table[line];
  std::snprintf(name, sizeof name, "PFI%u", terminal);
}

void tQTM3PFIDigReserver::reserve(uint32_t lines, tStatus2& status) {
  if (failed(status)) return;
  uint32_t taken = 0;
  char name[16] = {};
  for (uint32_t line = 0; line < _lineCount && !failed(status); ++line) {
    if ((lines & (1u << line)) == 0) continue;
    terminalName(line, name);
    tPoolOfRoutingPools::reserveTerminal(_device, name, status);
    if (!failed(status)) taken |= 1u << line;
  }
  if (!failed(status)) return;
  nVQTESSP100::tStatusDescriptionWithGUID description;
  description.addDeviceGUID(_device);
  tStatus2 describing;
  description.addReportItem(kTerminalItem, tTextReportable(name), describing);
  status.clear();
  status.setCode(kErrPFITerminalReserved, kModuleComponent, kReserverFile, __LINE__, &description);
  // The rollback gets its own status so that its outcome cannot disturb the refusal the caller is
  // about to see.
  tStatus2 dropped;
  release(taken, dropped);
}

void tQTM3PFIDigReserver::release(uint32_t lines, tStatus2& status) {
  char name[16] = {};
  for (uint32_t line = 0; line < _lineCount; ++line) {
    if ((lines & (1u << line)) == 0) continue;
    terminalName(line, name);
    tScratchStatus scratch(status);
    tPoolOfRoutingPools::releaseTerminal(_device, name, scratch);
  }
}

// ---- tQTM3DigLineReserver

namespace {

// The identifier chain of port 0's lines, built on the stack.
struct tLineChain {
  tLineChain(const tGUID& device, uint32_t lines) : head(device, nVQHUV100::kImmedDigPrimName, 0), mask(lines, 1) {
    head.setNextIdentifier(&mask);
  }
  tGeneralIdentifier head;
  nVQHUV100::tXQSGMaskedIdentifier mask;
};

}  // namespace

void tQTM3DigLineReserver::reserve(uint32_t lines, tStatus2& status) {
  if (failed(status)) return;
  tResourcePool* pool = tResourcePool::instance(status);
  if (pool == nullptr || failed(status)) return;
  tLineChain chain(_device, lines);
  if (!chain.head.isSound()) {
    setStatus(status, kErrOutOfMemory, kLineReserverFile, __LINE__);
    return;
  }
  pool->reserveResource(chain.head, nullptr, status);
}

void tQTM3DigLineReserver::release(uint32_t lines, tStatus2& status) {
  // A status that has already failed leaves the lines reserved, so cleanup after an error needs a
  // fresh one.
  if (failed(status)) return;
  tResourcePool* pool = tResourcePool::instance(status);
  if (pool == nullptr || failed(status)) return;
  tLineChain chain(_device, lines);
  pool->releaseResource(chain.head, nullptr, status);
}

// ---- tQTM3PFIDigSupervisor

tQTM3PFIDigSupervisor::~tQTM3PFIDigSupervisor() {
  // Covers a task destroyed while it still holds terminals; after a normal release the mask is
  // zero and nothing happens here.
  if (_terminalsTaken == 0) return;
  tStatus2 dropped;
  tQTM3PFIDigReserver(_deviceGUID, nullptr, tQTM3PFIDigReserver::kMaxLines).release(_terminalsTaken, dropped);
}

bool tQTM3PFIDigSupervisor::takesTerminals() const { return !(_lineKind == 0 && _lineSetupDisabled != 0); }

void tQTM3PFIDigSupervisor::reserveResource(tStatus2& status) {
  if (failed(status)) return;
  // A second reservation would overwrite the mask and lose track of the terminals already held.
  if (getReservedIdentifier() != nullptr || _terminalsTaken != 0) {
    setStatus(status, kErrNotAllowed, kFile, __LINE__);
    return;
  }
  tImmedDigSup::reserveResource(status);
  if (failed(status) || !takesTerminals()) return;
  // Keeps the recorded mask to the lines the reserver visits: 0x1000F becomes 0x000F.
  const uint32_t lines = _lineMask & kPFILines;
  tQTM3PFIDigReserver(_deviceGUID, nullptr, tQTM3PFIDigReserver::kMaxLines).reserve(lines, status);
  if (!failed(status)) {
    _terminalsTaken = lines;
    return;
  }
  tStatus2 dropped;
  tImmedDigSup::releaseResource(dropped);
}

void tQTM3PFIDigSupervisor::releaseResource(tStatus2& status) {
  if (failed(status)) return;
  {
    tScratchStatus scratch(status);
    tImmedDigSup::releaseResource(scratch);
  }
  // Uses the recorded mask, not the current settings, and runs even if the port's release failed.
  // Zeroing it afterwards keeps the destructor from releasing twice.
  if (_terminalsTaken != 0) {
    tScratchStatus scratch(status);
    tQTM3PFIDigReserver(_deviceGUID, nullptr, tQTM3PFIDigReserver::kMaxLines).release(_terminalsTaken, scratch);
    _terminalsTaken = 0;
  }
}

}  // namespace nVQTESSL100
