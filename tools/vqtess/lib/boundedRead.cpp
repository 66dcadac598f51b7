#include "boundedRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  if (path.empty()) {
    error = hostError(kErrInvalidArgument, kSource, __LINE__, std::string("an empty path names no ") + what);
    return false;
  }
  // Opened without blocking: a named pipe nobody writes to must not hold the
  // host for ever. A pipe, socket or directory is then refused before it is
  // read; a device (/dev/zero) is read like a file, under the cap.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    error = hostError(kErrSystemError, kSource, __LINE__,
                      shownText(path) + ": the " + what + " cannot be opened (" + std::strerror(errno) + ")");
    return false;
  }
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISCHR(info.st_mode))) {
    ::close(descriptor);
    error = hostError(kErrInvalidArgument, kSource, __LINE__,
                      shownText(path) + ": the " + what + " is not a regular file");
    return false;
  }
  std::unique_ptr<std::FILE, tCloser> file(::fdopen(descriptor, "rb"));
  if (!file) {
    ::close(descriptor);
    error = hostError(kErrSystemError, kSource, __LINE__,
                      shownText(path) + ": the " + what + " cannot be opened (" + std::strerror(errno) + ")");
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
                        shownText(path) + ": the " + what + " is larger than " + std::to_string(cap) + " bytes");
      return false;
    }
    text.append(chunk, got);
    if (got < want) break;  // the end, or an error (told apart below)
  }
  if (std::ferror(file.get())) {
    const int code = errno;
    text.clear();
    error = hostError(kErrSystemError, kSource, __LINE__,
                      shownText(path) + ": the " + what + " cannot be read (" + std::strerror(code) + ")");
    return false;
  }
  return true;
}

}  // namespace nVqtess
