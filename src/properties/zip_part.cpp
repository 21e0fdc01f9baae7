/*
 * Opens the archive read-only, finds the part by name, checks its stated size against the limit
 * before allocating, then reads it in full. Every failure gives nullopt; the part is declared
 * after the archive, so it is closed before the archive is discarded.
 */
#include "properties/zip_part.hpp"

#include <zip.h>

#include <memory>

namespace qor::properties {

namespace {

struct TZipDiscard {
  void operator()(zip_t* p) const { zip_discard(p); }
};
struct TZipFileClose {
  void operator()(zip_file_t* p) const { zip_fclose(p); }
};

}  // namespace

std::optional<std::string> ReadZipPart(const std::string& pArchivePath, const char* pPartName,
                                       std::size_t pMaxBytes) {
  int error = 0;
  std::unique_ptr<zip_t, TZipDiscard> archive(zip_open(pArchivePath.c_str(), ZIP_RDONLY, &error));
  if (!archive) return std::nullopt;
  // Flags 0: the name must match the stored entry name.
  zip_int64_t index = zip_name_locate(archive.get(), pPartName, 0);
  if (index < 0) return std::nullopt;
  zip_stat_t st;
  zip_stat_init(&st);
  // The entry's size must be known and within pMaxBytes before the buffer is allocated.
  if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
      (st.valid & ZIP_STAT_SIZE) == 0 || st.size > pMaxBytes)
    return std::nullopt;
  std::unique_ptr<zip_file_t, TZipFileClose> part(
      zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
  if (!part) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(st.size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    zip_int64_t n = zip_fread(part.get(), bytes.data() + done, bytes.size() - done);
    // An error, or an end before the stated size, gives nullopt.
    if (n <= 0) return std::nullopt;
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

}  // namespace qor::properties
