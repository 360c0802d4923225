// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/windows_files.h"

#include "support/test_support.h"

namespace {

// Parses PE program files and shell links from bytes held in memory, reading every number through
// Get, which takes little-endian fields and gives 0 past the end of the data. ReadPeFile checks
// the signatures, collects the section table and then lets Reader walk the resource tree, which
// needs those sections to turn addresses into file offsets. ReadShellLink moves a cursor through
// the optional parts that the link's flags announce.
uint32_t Get(const std::string& data, size_t at, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    if (at + i >= data.size()) return 0;
    value = value << 8 | static_cast<uint8_t>(data[at + i]);
  }
  return value;
}

// Where a section lies once loaded (address, size) and where its bytes start in the file (offset).
struct Section {
  uint32_t address, size, offset;
};

struct Reader {
  const std::string& data;
  std::vector<Section> sections;
  uint32_t root = 0;  // file offset of the resource directory
  PeFile& file;

  // Maps a loaded address to a file offset: with address 0x3000 and offset 0x1A00, 0x3010 becomes
  // 0x1A10. An address in no section gives the end of the data, where Get reads zeros.
  size_t Offset(uint32_t rva) const {
    for (const Section& s : sections) {
      if (rva >= s.address && rva < s.address + s.size) return rva - s.address + s.offset;
    }
    return data.size();
  }
  // The entries of the directory at `at` (relative to the root), for `level` 0 (type), 1 (id)
  // and 2 (language).
  void Walk(uint32_t at, int level, uint32_t type, uint32_t id) {
    const size_t table = root + at;
    // Entries named by string come first, then those with a number; the two counts are separate
    // fields. Entries of 8 bytes follow the 16-byte table header.
    const uint32_t count = Get(data, table + 12, 2) + Get(data, table + 14, 2);
    for (uint32_t i = 0; i < count && i < 4096; ++i) {
      const size_t entry = table + 16 + 8 * i;
      const uint32_t name = Get(data, entry, 4), target = Get(data, entry + 4, 4);
      const uint32_t key = (name & 0x80000000u) ? 0 : name;
      // The high bit marks a subdirectory. Descending only below level 2 bounds the recursion,
      // even if a directory points back to itself.
      if (target & 0x80000000u) {
        if (level < 2)
          Walk(target & 0x7FFFFFFFu, level + 1, level == 0 ? key : type, level == 1 ? key : id);
        continue;
      }
      const size_t leaf = root + target;
      // Unlike the offsets in the tree, which count from the root, the leaf holds a loaded
      // address.
      const size_t from = Offset(Get(data, leaf, 4));
      const uint32_t size = Get(data, leaf + 4, 4);
      if (from + size > data.size()) continue;
      // The language key is dropped, so one id in two languages yields two entries with the same
      // type and id.
      file.resources.push_back(
          {level == 0 ? key : type, level == 1 ? key : id, data.substr(from, size)});
    }
  }
};

}  // namespace

// The pointers lead into `resources` and hold only while this PeFile lives and that vector is
// unchanged.
std::vector<const PeResource*> PeFile::Of(uint32_t type) const {
  std::vector<const PeResource*> found;
  for (const PeResource& r : resources) {
    if (r.type == type) found.push_back(&r);
  }
  return found;
}

PeFile ReadPeFile(const std::string& path) {
  PeFile file;
  const std::string data = ReadFile(path);
  if (data.size() < 64 || data.compare(0, 2, "MZ") != 0) return file;
  const size_t pe = Get(data, 60, 4);
  if (data.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return file;
  const size_t coff = pe + 4;
  const uint32_t section_count = Get(data, coff + 2, 2);
  const uint32_t optional_size = Get(data, coff + 16, 2);
  const size_t optional = coff + 20;
  const bool plus = Get(data, optional, 2) == 0x20B;
  file.subsystem = static_cast<int>(Get(data, optional + 68, 2));
  // The 64-bit header (0x20B) is 16 bytes longer before the directories; the subsystem sits at 68
  // in both.
  const size_t directories = optional + (plus ? 112 : 96);
  const uint32_t resource_rva = Get(data, directories + 2 * 8, 4);
  Reader reader{data, {}, 0, file};
  for (uint32_t i = 0; i < section_count; ++i) {
    const size_t header = optional + optional_size + 40 * i;
    std::string name = data.substr(header, 8);
    // A name of eight characters has no terminator; shorter ones are cut at the first NUL.
    name.resize(name.find('\0') == std::string::npos ? 8 : name.find('\0'));
    file.sections.push_back(name);
    reader.sections.push_back(
        {Get(data, header + 12, 4), Get(data, header + 8, 4), Get(data, header + 20, 4)});
  }
  if (resource_rva != 0) {
    reader.root = static_cast<uint32_t>(reader.Offset(resource_rva));
    reader.Walk(0, 0, 0, 0);
  }
  file.valid = true;
  return file;
}

// Puts a zero after each byte, which is right for ASCII only: "AB" becomes 41 00 42 00, with no
// terminator.
std::string Utf16(const std::string& ascii) {
  std::string wide;
  for (const char c : ascii) wide += std::string{c, '\0'};
  return wide;
}

ShellLink ReadShellLink(const std::string& path) {
  ShellLink link;
  const std::string data = ReadFile(path);
  if (data.size() < 0x4C || Get(data, 0, 4) != 0x4C) return link;
  const uint32_t flags = Get(data, 0x14, 4);
  size_t at = 0x4C;
  if (flags & 0x01) at += 2 + Get(data, at, 2);  // the target's ID list
  if (flags & 0x02) {                            // the link information: its local path
    const size_t info = at;
    const size_t base = info + Get(data, info + 16, 4);
    if (Get(data, info + 8, 4) & 0x01) {
      const size_t end = data.find('\0', base);
      if (end != std::string::npos) link.target = data.substr(base, end - base);
    }
    // The block's own size moves the cursor on, whether or not it held a local path.
    at += Get(data, info, 4);
  }
  const bool unicode = flags & 0x80;
  // The strings in their order: name, relative path, working folder, arguments, icon.
  for (const uint32_t bit : {0x04u, 0x08u, 0x10u, 0x20u, 0x40u}) {
    // Strings that are not kept must still be read, as each one starts where the last ended.
    if (!(flags & bit)) continue;
    const uint32_t count = Get(data, at, 2);
    std::string text;
    for (uint32_t i = 0; i < count; ++i) {
      text += static_cast<char>(unicode ? Get(data, at + 2 + 2 * i, 2) : Get(data, at + 2 + i, 1));
    }
    // The count is in characters: five in Unicode take 2 + 10 = 12 bytes.
    at += 2 + count * (unicode ? 2 : 1);
    while (!text.empty() && text.back() == '\0') text.pop_back();  // some writers count it
    if (bit == 0x10) link.working_folder = text;
    if (bit == 0x20) link.arguments = text;
  }
  // A cursor past the end means that the file was cut short.
  link.valid = at <= data.size();
  return link;
}
