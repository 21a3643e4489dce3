#pragma once

// What the fuzz targets share: their input read as a run of choices, and a
// broken property reported as a crash, which libFuzzer keeps as a find and the
// corpus replay reports as a failed test.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace ventiq::fuzzing {

// The input as a sequence of choices. Past its end every choice reads as the
// first of its range, so that any input, the empty one too, is a whole run.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), data == nullptr ? 0 : size) {}

  bool Empty() const { return rest_.empty(); }
  std::uint8_t Byte() {
    if (rest_.empty()) return 0;
    const auto byte = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return byte;
  }
  bool Flag() { return (Byte() & 1) != 0; }
  // One of `count` choices, 0..count-1; count is 1..256.
  int Choice(int count) { return Byte() % count; }
  // A 16-bit number, low byte first.
  std::uint16_t Word() {
    const std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | (Byte() << 8));
  }
  // The bytes up to the next line feed, which is taken and not returned; the rest when there is none.
  std::string_view Line() {
    const auto end = rest_.find('\n');
    const std::string_view line = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    return line;
  }
  // A text of at most `limit` bytes: a length byte, then the bytes.
  std::string_view Text(std::size_t limit = 255) {
    std::size_t length = Byte();
    if (length > limit) length = limit;
    if (length > rest_.size()) length = rest_.size();
    const std::string_view text = rest_.substr(0, length);
    rest_.remove_prefix(length);
    return text;
  }
  std::string_view Rest() { return std::exchange(rest_, std::string_view()); }

 private:
  std::string_view rest_;
};

// A property of the system that the input broke.
[[noreturn]] inline void Broken(const std::string& what) {
  std::fprintf(stderr, "property broken: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

inline void Require(bool holds, std::string_view what) {
  if (!holds) Broken(std::string(what));
}

// A text for a message: printable ASCII as it is, other bytes as \xNN.
inline std::string Printable(std::string_view text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string shown = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127 && c != '"' && c != '\\') {
      shown += c;
    } else {
      shown += "\\x";
      shown += digits[byte >> 4];
      shown += digits[byte & 15];
    }
  }
  return shown + "\"";
}

}  // namespace ventiq::fuzzing
