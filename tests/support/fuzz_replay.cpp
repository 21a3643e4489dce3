// The main of a fuzz target outside the fuzz preset: runs every input of the
// folders (or files) named on the command line through the target, in name
// order, so that the committed corpora guard every build without libFuzzer.
// VENTIQ_CORPUS_SAMPLE=N replays every input named by what it exercises but
// only every Nth of those that fuzzing found and named by their SHA-1: the
// emulated machine of the 32-bit tests runs the same checks many times slower.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::string Name(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

std::vector<std::filesystem::path> Inputs(const std::filesystem::path& argument) {
  std::vector<std::filesystem::path> inputs;
  std::error_code error;
  if (std::filesystem::is_directory(argument, error)) {
    for (const auto& entry : std::filesystem::directory_iterator(argument, error)) {
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
  } else if (std::filesystem::is_regular_file(argument, error)) {
    inputs.push_back(argument);
  }
  return inputs;
}

bool NamedBySha1(const std::filesystem::path& path) {
  const std::string name = Name(path.filename());
  return name.size() == 40 && name.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Every input named by what it exercises, and every Nth of the others.
std::vector<std::filesystem::path> Sample(const std::vector<std::filesystem::path>& inputs, long every) {
  std::vector<std::filesystem::path> sample;
  long found = 0;
  for (const std::filesystem::path& input : inputs) {
    if (!NamedBySha1(input) || found++ % every == 0) sample.push_back(input);
  }
  return sample;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s corpus-folder-or-file...\n", argv[0]);
    return 2;
  }
  const char* const sampling = std::getenv("VENTIQ_CORPUS_SAMPLE");
  const long every = sampling ? std::strtol(sampling, nullptr, 10) : 1;
  for (int i = 1; i < argc; ++i) {
    const std::vector<std::filesystem::path> all = Inputs(argv[i]);
    const std::vector<std::filesystem::path> inputs = every > 1 ? Sample(all, every) : all;
    // A corpus that went missing would pass without testing anything.
    if (inputs.empty()) {
      std::fprintf(stderr, "%s: no inputs\n", argv[i]);
      return 1;
    }
    for (const std::filesystem::path& input : inputs) {
      std::ifstream file(input, std::ios::binary);
      const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      if (!file.good() && !file.eof()) {
        std::fprintf(stderr, "%s: cannot be read\n", Name(input).c_str());
        return 1;
      }
      // Named first: a broken property aborts inside the target.
      std::printf("%s\n", Name(input).c_str());
      std::fflush(stdout);
      const std::uint8_t* data = bytes.empty() ? nullptr : reinterpret_cast<const std::uint8_t*>(bytes.data());
      LLVMFuzzerTestOneInput(data, bytes.size());
    }
    if (inputs.size() < all.size()) {
      std::printf("%zu of the %zu inputs of %s replayed (VENTIQ_CORPUS_SAMPLE=%ld)\n", inputs.size(), all.size(), argv[i],
                  every);
    } else {
      std::printf("%zu inputs of %s replayed\n", inputs.size(), argv[i]);
    }
  }
  return 0;
}
