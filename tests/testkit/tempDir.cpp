/*
 * Owns a uniquely named directory whose path stays empty when creation fails, which also tells the
 * destructor to remove nothing.
 */
#include "testkit/tempDir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace nTestSupport {

tTempDir::tTempDir(const char* prefix) {
  std::error_code error;
  const std::filesystem::path root = std::filesystem::temp_directory_path(error);
  if (error) return;
  const std::string pattern = (root / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp overwrites the X's in place, so it needs a writable, terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) != nullptr) _path = name.data();
}

tTempDir::~tTempDir() {
  if (_path.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(_path, ignored);
}

std::string tTempDir::write(const std::string& name, const std::string& content) const {
  const std::string file = _path + "/" + name;
  // The temporary stream closes here, before the path is returned.
  std::ofstream(file, std::ios::binary) << content;
  return file;
}

}  // namespace nTestSupport
