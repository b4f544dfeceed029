// Runs a fuzz target over given inputs without libFuzzer, so that the normal build and the tests
// keep every target compiling and its seeds and kept findings passing: each argument is a file,
// or a folder whose files are run in name order. An input that crashes, aborts or trips a
// sanitizer ends the program there, after its name was printed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

// The files the arguments name, folders opened; false with a message when one is missing.
bool Inputs(int argc, char** argv, std::vector<fs::path>& inputs) {
  for (int k = 1; k < argc; ++k) {
    const fs::path path = argv[k];
    std::error_code error;
    if (fs::is_regular_file(path, error)) {
      inputs.push_back(path);
      continue;
    }
    if (!fs::is_directory(path, error)) {
      std::fprintf(stderr, "%s: no such file or folder\n", argv[k]);
      return false;
    }
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    inputs.insert(inputs.end(), files.begin(), files.end());
  }
  if (inputs.empty()) std::fprintf(stderr, "no inputs\n");
  return !inputs.empty();
}

bool Read(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE|FOLDER...\n", argv[0]);
    return 2;
  }
  std::vector<fs::path> inputs;
  if (!Inputs(argc, argv, inputs)) return 2;
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  std::string bytes;
  for (const fs::path& path : inputs) {
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    if (!Read(path, bytes)) {
      std::fprintf(stderr, "%s: cannot read\n", path.c_str());
      return 2;
    }
    // A buffer of exactly the input's size, as libFuzzer hands over, so that a read past its end
    // is caught under AddressSanitizer.
    const auto data = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), data.get());
    LLVMFuzzerTestOneInput(data.get(), bytes.size());
  }
  std::printf("%zu inputs run\n", inputs.size());
  return 0;
}
