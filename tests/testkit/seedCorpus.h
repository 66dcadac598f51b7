// The fuzz targets' seed corpora are made by the image builders: a test
// lists its target's seeds and checks that the corpus folder holds each
// one as the builder makes it. With the named environment variable set to
// a folder, the seeds are first written there, to refresh a corpus by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace nTestSupport {

struct tSeed {
  std::string name;
  std::vector<uint8_t> input;
};

inline void expectCorpusHoldsTheSeeds(const std::vector<tSeed>& seeds, const std::string& corpusDir,
                                      const char* writeVariable) {
  if (const char* target = std::getenv(writeVariable)) {
    for (const tSeed& seed : seeds) {
      std::ofstream out(std::string(target) + "/" + seed.name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(seed.input.data()), static_cast<std::streamsize>(seed.input.size()));
    }
  }
  for (const tSeed& seed : seeds) {
    std::ifstream in(corpusDir + "/" + seed.name, std::ios::binary);
    ASSERT_TRUE(in.good()) << seed.name << " is missing from " << corpusDir;
    const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, seed.input) << seed.name << " differs from what the builder makes";
  }
}

}  // namespace nTestSupport
