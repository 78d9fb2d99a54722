// PAK archives made in the tests: entries laid out after the header, the
// directory at the end, as the game's archives are. Header-only and free of
// the test framework, so a fuzz target can seed from it too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qp::test {

inline void PutLittleEndian32(std::string& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

class PakBuilder {
 public:
  PakBuilder& Add(std::string name, std::string bytes) {
    entries_.emplace_back(std::move(name), std::move(bytes));
    return *this;
  }
  std::string Build() const {
    std::string pak(12, '\0');
    pak.replace(0, 4, "PACK");
    std::string directory;
    for (const auto& [name, bytes] : entries_) {
      std::string entry(64, '\0');
      entry.replace(0, name.size() < 56 ? name.size() : 56, name.substr(0, 56));
      PutLittleEndian32(entry, 56, static_cast<std::uint32_t>(pak.size()));
      PutLittleEndian32(entry, 60, static_cast<std::uint32_t>(bytes.size()));
      directory += entry;
      pak += bytes;
    }
    PutLittleEndian32(pak, 4, static_cast<std::uint32_t>(pak.size()));
    PutLittleEndian32(pak, 8, static_cast<std::uint32_t>(directory.size()));
    return pak + directory;
  }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace qp::test
