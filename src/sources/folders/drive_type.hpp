#pragma once
// Kinds of drive; the ordinals are the GetDriveTypeW values.
#include <cstdint>
#include <initializer_list>

namespace qor::enumerators {

enum class TDriveType : std::uint8_t {
  dtUnknown = 0,
  dtNoRootDir = 1,
  dtRemovable = 2,
  dtFixed = 3,
  dtRemote = 4,
  dtCdRom = 5,
  dtRamDisk = 6,
};

// A set of drive types: bit n = ordinal n.
class TDriveTypes {
 public:
  constexpr TDriveTypes() = default;
  constexpr TDriveTypes(std::initializer_list<TDriveType> pTypes) {
    for (auto type : pTypes) Include(type);
  }
  constexpr void Include(TDriveType pType) { fBits |= bit(pType); }
  constexpr void Exclude(TDriveType pType) { fBits &= static_cast<std::uint8_t>(~bit(pType)); }
  constexpr bool Contains(TDriveType pType) const { return (fBits & bit(pType)) != 0; }
  constexpr bool IsEmpty() const { return fBits == 0; }
  constexpr bool operator==(const TDriveTypes&) const = default;

 private:
  static constexpr std::uint8_t bit(TDriveType pType) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(pType));
  }
  std::uint8_t fBits = 0;
};

// A GetDriveTypeW value; values beyond the known range are dtUnknown.
constexpr TDriveType DriveTypeFromOrdinal(std::uint32_t pOrdinal) {
  return pOrdinal <= static_cast<std::uint32_t>(TDriveType::dtRamDisk)
             ? static_cast<TDriveType>(pOrdinal)
             : TDriveType::dtUnknown;
}

}  // namespace qor::enumerators
