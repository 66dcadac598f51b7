// A fresh directory of the test's own under the system's temporary
// directory ($TMPDIR when set), removed with everything in it when the
// object goes: two builds running the same test at once never share a file.
#pragma once

#include <string>

namespace nTestSupport {

class tTempDir {
 public:
  // The directory's name starts with `prefix`; a unique suffix follows.
  explicit tTempDir(const char* prefix = "vqtest");
  ~tTempDir();
  tTempDir(const tTempDir&) = delete;
  tTempDir& operator=(const tTempDir&) = delete;

  // False when no directory could be made (the test should stop then).
  bool made() const { return !_path.empty(); }
  const std::string& path() const { return _path; }
  // Writes a file in the directory and returns its path.
  std::string write(const std::string& name, const std::string& content) const;

 private:
  std::string _path;
};

}  // namespace nTestSupport
