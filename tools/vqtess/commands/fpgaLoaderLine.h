// What a simulated board's FPGA loader saw of the last download, in the one
// wording the host's fpga verb and the simulator program print.
#pragma once

#include <cinttypes>
#include <cstdio>
#include <string>

#include "braiddevice/simFPGALoader.h"

namespace nVqtess {

inline std::string fpgaLoaderLine(const nSim::tSimFPGALoader& loader) {
  char line[160];
  std::snprintf(line, sizeof line,
                "declared length %" PRIu32 ", %zu bytes received in %zu chunks of at most %" PRIu32 ", %s",
                loader.declaredLength, loader.received.size(), loader.chunks.size(), loader.bufferSize,
                loader.loaded ? "loaded" : "not loaded");
  return line;
}

}  // namespace nVqtess
