// The index files of a Manifest.mbdb/.mbdx backup, written entry by entry: what a benchmark's
// generated backup needs for the file-tree builder to read it as a phone's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/SHA1.h"
#include "common/SHA1_Support.h"

namespace qrv::bench {

class MbdbWriter {
public:
  // Adds one regular file (mode 0644, owned by 501, its three times alike, no properties) and
  // answers the name of its data file in the backup (the hex of SHA-1 of "domain-path").
  std::string Add(const std::string& domain, const std::string& path, const std::string& dataHash,
                  std::uint64_t size) {
    const std::string digest = SHA1::Hash(domain + "-" + path);
    const auto offset = static_cast<std::uint32_t>(mbdb_.size() - kMbdbHead.size());
    mbdb_ += Field(domain) + Field(path) + Field("") + Field(dataHash) + Field("");
    mbdb_ += BigEndian(0x81A4, 2) + BigEndian(count_, 8) + BigEndian(501, 4) + BigEndian(501, 4);
    mbdb_ += BigEndian(300000000, 4) + BigEndian(300000000, 4) + BigEndian(300000000, 4);
    mbdb_ += BigEndian(size, 8) + std::string("\x04\x00", 2);
    mbdx_ += digest + BigEndian(offset, 4) + BigEndian(0x81A4, 2);
    ++count_;
    return SHA1_Support::Hexify(digest, false);
  }

  // Writes Manifest.mbdb and Manifest.mbdx of the files added into `folder`.
  void Save(const std::filesystem::path& folder) const {
    std::ofstream(folder / "Manifest.mbdb", std::ios::binary) << mbdb_;
    std::ofstream(folder / "Manifest.mbdx", std::ios::binary)
        << std::string("mbdx\x02\x00", 6) + BigEndian(count_, 4) + mbdx_;
  }

  static std::string BigEndian(std::uint64_t value, int width) {
    std::string out;
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (i * 8)) & 0xFF));
    return out;
  }

private:
  static inline const std::string kMbdbHead = std::string("mbdb\x05\x00", 6);

  // A length-prefixed text; an empty one is written as absent (0xFFFF).
  static std::string Field(const std::string& bytes) {
    return bytes.empty() ? std::string("\xFF\xFF", 2) : BigEndian(bytes.size(), 2) + bytes;
  }

  std::string mbdb_ = kMbdbHead;
  std::string mbdx_;
  std::uint64_t count_ = 0;
};

}  // namespace qrv::bench
