// The register traffic a verb causes, decoded: every verb that drives
// hardware does it through simulated windows opened here, and names their
// offsets by the maps it builds over them. With --trace the frame prints
// the decoded log after the verb's own output, so a new verb shows its
// traffic without code of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "simRegisterWindow.h"

class tRegisterMap;
struct tRegisterLayout;

namespace nVqtess {

// The fields of a register's value that are not zero, by name where they
// have one: " (field 1=0x3 start=0x1)", or "" when all are zero.
std::string registerFieldsText(const tRegisterLayout& layout, uint64_t value);
// "tTriggers.tArrayBA[3]": the map's name, the register's class, an array
// element's index.
std::string registerName(const std::string& map, const tRegisterLayout& layout);

// The names of one window's offsets, by the maps described for it.
class tRegisterNames {
 public:
  // Names the offsets by the map's registers and those of its embedded
  // blocks; `at` is where the map's bus starts in the window.
  void describe(const tRegisterMap& map, uint32_t at = 0);
  // One access as a line: "LABEL: write 0x0004 32 tAI.tReg04W = 0x00000101 (field 1=1)".
  std::string decode(const std::string& label, const nSim::tSimRegisterWindow::tAccess& access) const;
  // False when no described register is at the access's offset.
  bool names(const nSim::tSimRegisterWindow::tAccess& access) const;

 private:
  struct tName {
    std::string map;
    const tRegisterLayout* layout;
  };
  const tName* find(const nSim::tSimRegisterWindow::tAccess& access) const;

  std::unordered_multimap<uint32_t, tName> _names;  // by window offset
};

class tRegisterTraffic {
 public:
  // A simulated register window of `size` bytes that lives as long as this
  // object; its accesses are shown under `label` ("ai block").
  nSim::tSimRegisterWindow& openWindow(size_t size, std::string label);
  // Names the window's offsets by the map's registers and those of its
  // embedded blocks; `at` is where the map's bus starts in the window.
  void describe(const nSim::tSimRegisterWindow& window, const tRegisterMap& map, uint32_t at = 0);

  size_t accessCount() const;
  // One line per access, window by window, in access order:
  //   ai block: write 0x0004 32 tAI.tReg04W = 0x00000101 (field 1=1 field 5=1)
  std::vector<std::string> decoded() const;

 private:
  struct tWindow {
    std::unique_ptr<nSim::tSimRegisterWindow> window;
    std::string label;
    tRegisterNames names;
  };

  std::vector<tWindow> _windows;
};

}  // namespace nVqtess
