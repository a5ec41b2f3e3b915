// Runs a fuzz target's entry point once over each file named on the command line, or over
// every file in each folder named (a folder that does not exist is passed over).  A crash or a
// sanitizer report fails the run; so does an input the target rejects by returning nonzero.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int RunOne(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A copy of exactly the input's size, so that a read past its end is seen by the sanitizer.
  std::vector<uint8_t> exact(bytes);
  const int rc = LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
  if (rc != 0) std::fprintf(stderr, "%s: the target returned %d\n", path.c_str(), rc);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  int failures = 0;
  int runs = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path arg(argv[i]);
    std::error_code ec;
    if (std::filesystem::is_directory(arg, ec)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(arg))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (const auto& file : files) {
        failures += RunOne(file) != 0;
        ++runs;
      }
    } else if (std::filesystem::is_regular_file(arg, ec)) {
      failures += RunOne(arg) != 0;
      ++runs;
    }
  }
  std::printf("%d inputs replayed, %d failed\n", runs, failures);
  return failures == 0 ? 0 : 1;
}
