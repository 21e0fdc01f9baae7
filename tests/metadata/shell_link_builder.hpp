#pragma once
// Builds shell link files byte by byte for tests.
#include <cstdint>
#include <string>
#include <vector>

namespace travanel_test {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
inline void put_ansi_z(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}
// ASCII text as UTF-16LE, zero-terminated.
inline void put_utf16_z(Bytes& b, const std::string& s) {
  for (char c : s) put16(b, static_cast<std::uint8_t>(c));
  put16(b, 0);
}

inline Bytes link_header(std::uint32_t pFlags) {
  Bytes b;
  put32(b, 0x4C);
  const std::uint8_t clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  b.insert(b.end(), clsid, clsid + 16);
  put32(b, pFlags);
  put32(b, 0x20);                                                          // attributes
  for (int i = 0; i < 3; ++i) put32(b, 0x11111111), put32(b, 0x01D00000);  // times
  put32(b, 1234);                                                          // file size
  put32(b, 0);                                                             // icon index
  put32(b, 1);                                                             // show normal
  put16(b, 0);                                                             // hot key
  put16(b, 0), put32(b, 0), put32(b, 0);                                   // reserved
  return b;
}

// An ID list: my computer, a drive, then file entries (ANSI short name + long name block).
inline Bytes id_list(const std::string& pDrive, const std::vector<std::string>& pNames) {
  Bytes list;
  auto add_item = [&list](const Bytes& data) {
    put16(list, static_cast<std::uint32_t>(data.size() + 2));
    list.insert(list.end(), data.begin(), data.end());
  };
  Bytes root = {0x1F, 0x50, 0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69,
                0x10, 0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};
  add_item(root);
  Bytes drive = {0x2F};
  put_ansi_z(drive, pDrive);
  drive.resize(23, 0);
  add_item(drive);
  for (const auto& name : pNames) {
    Bytes item = {0x32, 0x00};
    put32(item, 0);     // size
    put32(item, 0);     // dos date time
    put16(item, 0x20);  // attributes
    put_ansi_z(item, "SHORT~1.TXT");
    if (item.size() % 2) item.push_back(0);
    Bytes ext;
    put16(ext, 0);  // size, patched below
    put16(ext, 9);  // version
    put32(ext, 0xBEEF0004);
    put32(ext, 0), put32(ext, 0);  // creation, access
    put16(ext, 0x2E);              // version offset
    put16(ext, 0);
    put32(ext, 0), put32(ext, 0);  // file reference
    put32(ext, 0), put32(ext, 0);  // unknown
    put16(ext, 0);                 // long string size
    put32(ext, 0);                 // unknown
    put32(ext, 0);                 // unknown
    put_utf16_z(ext, name);
    put16(ext, 14);  // first extension block offset
    ext[0] = static_cast<std::uint8_t>(ext.size());
    ext[1] = static_cast<std::uint8_t>(ext.size() >> 8);
    item.insert(item.end(), ext.begin(), ext.end());
    add_item(item);
  }
  put16(list, 0);
  Bytes out;
  put16(out, static_cast<std::uint32_t>(list.size()));
  out.insert(out.end(), list.begin(), list.end());
  return out;
}

// A link info block with a local base path, or a network share when pShare is given.
inline Bytes link_info(const std::string& pLocalBase, const std::string& pShare = "",
                       const std::string& pSuffix = "") {
  Bytes body;  // everything after the 0x1C-byte header
  const std::uint32_t header = 0x1C;
  std::uint32_t volume_at = 0, base_at = 0, net_at = 0;
  if (!pLocalBase.empty()) {
    volume_at = header + static_cast<std::uint32_t>(body.size());
    put32(body, 0x11), put32(body, 3), put32(body, 0xABCD), put32(body, 0x10), put_ansi_z(body, "");
    body.resize(body.size() + 3, 0);  // volume id of 0x14 bytes
    base_at = header + static_cast<std::uint32_t>(body.size());
    put_ansi_z(body, pLocalBase);
  }
  if (!pShare.empty()) {
    net_at = header + static_cast<std::uint32_t>(body.size());
    Bytes cnrl;
    put32(cnrl, 0), put32(cnrl, 2), put32(cnrl, 0x14), put32(cnrl, 0), put32(cnrl, 0x20000);
    put_ansi_z(cnrl, pShare);
    cnrl[0] = static_cast<std::uint8_t>(cnrl.size());
    body.insert(body.end(), cnrl.begin(), cnrl.end());
  }
  std::uint32_t suffix_at = header + static_cast<std::uint32_t>(body.size());
  put_ansi_z(body, pSuffix);
  Bytes b;
  put32(b, header + static_cast<std::uint32_t>(body.size()));
  put32(b, header);
  put32(b, (pLocalBase.empty() ? 0 : 1) | (pShare.empty() ? 0 : 2));
  put32(b, volume_at), put32(b, base_at), put32(b, net_at), put32(b, suffix_at);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// A counted Unicode string of the string data section.
inline Bytes string_data(const std::string& s) {
  Bytes b;
  put16(b, static_cast<std::uint32_t>(s.size()));
  for (char c : s) put16(b, static_cast<std::uint8_t>(c));
  return b;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  put32(out, 0);  // terminal extra data block
  return out;
}

}  // namespace travanel_test
