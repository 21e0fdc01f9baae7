#include "sources/vdisk/virtual_disk.hpp"

#include <cctype>

#include "sources/vdisk/iso_file_system.hpp"
#include "sysutils/exceptions.hpp"

namespace qor::enumerators {
namespace {

constexpr const char* kOpenFailed = "Unable to open virtual disk.";

bool ends_with_ignoring_case(const std::string& pText, const std::string& pSuffix) {
  if (pText.size() < pSuffix.size()) return false;
  for (std::size_t i = 0; i < pSuffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(pText[pText.size() - pSuffix.size() + i])) !=
        pSuffix[i])
      return false;
  return true;
}

}  // namespace

TVirtualDisk::TImageKind TVirtualDisk::KindOf(const std::string& pPath) {
  if (ends_with_ignoring_case(pPath, ".iso")) return TImageKind::ikIso;
  if (ends_with_ignoring_case(pPath, ".vhd")) return TImageKind::ikVhd;
  if (ends_with_ignoring_case(pPath, ".vhdx")) return TImageKind::ikVhdx;
  return TImageKind::ikNone;
}

TVirtualDisk::TVirtualDisk(std::string pPath) : fPath(std::move(pPath)), fKind(KindOf(fPath)) {}

const std::vector<TVDiskVolume>& TVirtualDisk::Volumes() {
  // Not std::call_once: an exception must be able to leave the first opening.
  std::lock_guard<std::mutex> guard(fLock);
  if (!fOpened) {
    Open();
    fOpened = true;
  }
  return fVolumes;
}

void TVirtualDisk::Open() {
  fVolumes.clear();
  try {
    switch (fKind) {
      case TImageKind::ikIso: {
        TVDiskVolume volume;
        volume.fName = "Iso9660";
        volume.fFileSystem = std::make_shared<TIsoFileSystem>(fPath);
        volume.fRoot = volume.fFileSystem->Root();
        fVolumes.push_back(std::move(volume));
        break;
      }
      default:
        throw EOSError(platform::kErrorInvalidData, fPath);
    }
  } catch (const EOSError& e) {
    throw EOSError(e.error_code(), fPath, kOpenFailed);
  }
}

}  // namespace qor::enumerators
