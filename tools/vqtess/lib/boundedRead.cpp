#include "boundedRead.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "support/statusCodes.h"

namespace nVqtess {
namespace {

constexpr const char* kSource = "boundedRead";

struct tCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool readBounded(const std::string& path, size_t cap, const char* what, std::string& text, tHostError& error) {
  text.clear();
  std::unique_ptr<std::FILE, tCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = hostError(kErrSystemError, kSource, __LINE__,
                      path + ": the " + what + " cannot be opened (" + std::strerror(errno) + ")");
    return false;
  }
  // One byte past the cap tells a file of exactly the cap from a larger one.
  char chunk[64 * 1024];
  for (;;) {
    const size_t room = cap - text.size() + 1;
    const size_t want = room < sizeof chunk ? room : sizeof chunk;
    const size_t got = std::fread(chunk, 1, want, file.get());
    if (got > cap - text.size()) {
      text.clear();
      error = hostError(kErrValueTooLarge, kSource, __LINE__,
                        path + ": the " + what + " is larger than " + std::to_string(cap) + " bytes");
      return false;
    }
    text.append(chunk, got);
    if (got < want) break;  // the end, or an error (told apart below)
  }
  if (std::ferror(file.get())) {
    const int code = errno;
    text.clear();
    error = hostError(kErrSystemError, kSource, __LINE__,
                      path + ": the " + what + " cannot be read (" + std::strerror(code) + ")");
    return false;
  }
  return true;
}

}  // namespace nVqtess
