#pragma once
// OLE2 compound files with summary property sets, built in memory for the tests (no tool
// on the test machine writes them). Streams are padded to the 4096-byte cut-off so that
// they live in regular sectors and the file needs no mini stream.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace travanel_test {

inline std::string le16(std::uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
inline std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }
inline std::string le64(std::uint64_t v) { return le32(v & 0xFFFFFFFF) + le32(v >> 32); }

// Format ids of the two summary sets, as stored.
inline std::string summary_fmtid() {
  return le32(0xF29F85E0) + le16(0x4FF9) + le16(0x1068) +
         std::string("\xAB\x91\x08\x00\x2B\x27\xB3\xD9", 8);
}
inline std::string document_summary_fmtid() {
  return le32(0xD5CDD502) + le16(0x2E9C) + le16(0x101B) +
         std::string("\x93\x97\x08\x00\x2B\x2C\xF9\xAE", 8);
}

// One property: its id and its stored value (type, padding, data).
struct OleProperty {
  std::uint32_t id;
  std::string value;
};

inline std::string pad4(std::string s) {
  while (s.size() % 4) s += '\0';
  return s;
}
// VT_LPSTR in the set's code page.
inline OleProperty ole_text(std::uint32_t id, const std::string& text) {
  return {id, pad4(le16(30) + le16(0) + le32(std::uint32_t(text.size() + 1)) + text + '\0')};
}
// VT_LPWSTR of ASCII text.
inline OleProperty ole_wide_text(std::uint32_t id, const std::string& text) {
  std::string units;
  for (char c : text) units += le16(static_cast<unsigned char>(c));
  return {id, pad4(le16(31) + le16(0) + le32(std::uint32_t(text.size() + 1)) + units + le16(0))};
}
inline OleProperty ole_int(std::uint32_t id, std::int32_t v) {
  return {id, le16(3) + le16(0) + le32(static_cast<std::uint32_t>(v))};
}
// VT_FILETIME: 100-ns ticks since 1601.
inline OleProperty ole_time(std::uint32_t id, std::uint64_t ticks) {
  return {id, le16(64) + le16(0) + le64(ticks)};
}
// Ticks of a Unix time.
inline std::uint64_t ole_ticks(std::int64_t unix_seconds) {
  return static_cast<std::uint64_t>(unix_seconds + 11644473600LL) * 10000000ULL;
}

// A property set: size, count, (id, offset) pairs, then the values; the code page first.
inline std::string property_set(const std::vector<OleProperty>& props,
                                std::uint16_t code_page = 1252) {
  std::vector<OleProperty> all{{1, le16(2) + le16(0) + le16(code_page) + le16(0)}};
  all.insert(all.end(), props.begin(), props.end());
  std::string table, values;
  std::size_t offset = 8 + all.size() * 8;
  for (const auto& p : all) {
    table += le32(p.id) + le32(std::uint32_t(offset + values.size()));
    values += p.value;
  }
  return le32(std::uint32_t(8 + table.size() + values.size())) + le32(std::uint32_t(all.size())) +
         table + values;
}

// A property-set stream holding one set.
inline std::string property_set_stream(const std::string& fmtid, const std::string& set) {
  return le16(0xFFFE) + le16(0) + le32(0x00020006) + std::string(16, '\0') + le32(1) + fmtid +
         le32(48) + set;
}

// A compound file (version 3, 512-byte sectors) with the given streams below the root, in
// the order given (which must be the directory's order: shorter names first). At most 3.
inline std::string compound_file(const std::vector<std::pair<std::string, std::string>>& streams) {
  constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSector = 0xFFFFFFFD;
  std::vector<std::string> data;
  for (const auto& s : streams) {
    std::string d = s.second;
    d.resize(std::max<std::size_t>(4096, (d.size() + 511) / 512 * 512), '\0');
    data.push_back(d);
  }
  // Sector 0: the FAT; sector 1: the directory; then the streams.
  std::vector<std::uint32_t> fat{kFatSector, kEnd};
  std::vector<std::uint32_t> starts;
  for (const auto& d : data) {
    starts.push_back(std::uint32_t(fat.size()));
    std::size_t n = d.size() / 512;
    for (std::size_t i = 1; i < n; ++i) fat.push_back(std::uint32_t(fat.size() + 1));
    fat.push_back(kEnd);
  }
  std::string fat_sector;
  for (std::size_t i = 0; i < 128; ++i) fat_sector += le32(i < fat.size() ? fat[i] : kFree);
  auto entry = [&](const std::string& name, std::uint8_t type, std::uint32_t right,
                   std::uint32_t child, std::uint32_t start, std::uint32_t size) {
    std::string e;
    for (char c : name) e += le16(static_cast<unsigned char>(c));
    e.resize(64, '\0');
    e += le16(name.empty() ? 0 : std::uint16_t((name.size() + 1) * 2));
    e += char(type);
    e += char(1);  // black
    e += le32(kFree) + le32(right) + le32(child);
    e += std::string(16 + 4 + 16, '\0');  // class id, state, times
    e += le32(start) + le64(size);
    return e;
  };
  std::string directory = entry("Root Entry", 5, kFree, streams.empty() ? kFree : 1, kEnd, 0);
  for (std::size_t i = 0; i < streams.size(); ++i)
    directory += entry(streams[i].first, 2, i + 1 < streams.size() ? std::uint32_t(i + 2) : kFree,
                       kFree, starts[i], std::uint32_t(data[i].size()));
  while (directory.size() < 512) directory += entry("", 0, kFree, kFree, 0, 0);
  std::string header = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(16, '\0') +
                       le16(0x3E) + le16(3) + le16(0xFFFE) + le16(9) + le16(6) +
                       std::string(6, '\0') + le32(0) + le32(1) /* FAT sectors */ +
                       le32(1) /* first directory sector */ + le32(0) + le32(4096) +
                       le32(kEnd) + le32(0) + le32(kEnd) + le32(0) + le32(0) /* DIFAT[0] */;
  while (header.size() < 512) header += le32(kFree);
  std::string file = header + fat_sector + directory;
  for (const auto& d : data) file += d;
  return file;
}

// A legacy Office file with both summary streams.
inline std::string office_compound_file(const std::string& summary_set,
                                        const std::string& document_summary_set) {
  return compound_file(
      {{"\005SummaryInformation", property_set_stream(summary_fmtid(), summary_set)},
       {"\005DocumentSummaryInformation",
        property_set_stream(document_summary_fmtid(), document_summary_set)}});
}

}  // namespace travanel_test
