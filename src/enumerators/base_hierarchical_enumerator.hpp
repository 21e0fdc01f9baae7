#pragma once
// The abstract base of every enumerator: options, the root of the walk, the column values it
// derives from the item questions, folder depth and compression rate.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "enumerators/base_variant_meta_data_provider.hpp"
#include "enumerators/enumerator_interfaces.hpp"

namespace qor::enumerators {

// {F074E564-364D-42FA-B848-3BA8DCB31D0E}: the program's own extra columns.
inline constexpr metadata::TGuid kEnumeratorColumnsFmtId{
    0xF074E564, 0x364D, 0x42FA, {0xB8, 0x48, 0x3B, 0xA8, 0xDC, 0xB3, 0x1D, 0x0E}};
inline constexpr TShellColumnId CompressionStateColumn{kEnumeratorColumnsFmtId, 203};
inline constexpr TShellColumnId CapabilityFlagsColumn{kEnumeratorColumnsFmtId, 204};
inline constexpr TShellColumnId ReparsePointTagColumn{kEnumeratorColumnsFmtId, 205};
// {EE078ABB-E874-41A0-8C36-0A0B1F756184} pid 5.
inline constexpr TShellColumnId CurrentTimeColumn{
    {0xEE078ABB, 0xE874, 0x41A0, {0x8C, 0x36, 0x0A, 0x0B, 0x1F, 0x75, 0x61, 0x84}}, 5};

class TBaseHierarchicalEnumerator
    : public TBaseVariantMetaDataProvider,
      public virtual IHierarchicalEnumerator,
      public virtual IRemoteStorageServiceProvider,
      public std::enable_shared_from_this<TBaseHierarchicalEnumerator> {
 public:
  explicit TBaseHierarchicalEnumerator(
      THierarchicalEnumeratorOptions pOptions = THierarchicalEnumeratorOptions::Empty());
  ~TBaseHierarchicalEnumerator() override = default;

  // --- column values -------------------------------------------------------------------------
  std::string GetFormattedString(const TShellColumnId& pViewType) override;
  std::int64_t GetPlainValue(const TShellColumnId& pViewType) override;

  // --- container ------------------------------------------------------------------------------
  virtual std::string GetPathDelimiter();
  // The path of the container being enumerated (for file systems the folder path).
  virtual std::string GetEnumeratedPath() = 0;
  virtual std::uint32_t GetCapabilityFlags() { return 0; }

  // --- cursor ---------------------------------------------------------------------------------
  bool Next() override = 0;
  // Replaces the flags unless pFlags is exactly {heoDefault}.
  void Reset(THierarchicalEnumeratorFlags pFlags = heoDefault) override;
  std::shared_ptr<IHierarchicalEnumerator> GetChildHierarchicalEnumerator() override = 0;

  // --- item questions with their defaults -----------------------------------------------------
  std::string GetObjectName() override = 0;
  // IncludePathDelimiter(GetEnumeratedPath()) + GetObjectName().
  std::string GetFullPath() override;
  TAttributes GetAttributes() override = 0;
  bool IsFolder() override { return (GetAttributes() & kFileAttributeDirectory) != 0; }
  std::int64_t GetSize() override { return 0; }
  std::int64_t GetAllocated() override { return GetSize(); }
  TQorFileTime GetLastAccessDate() override { return {}; }
  TQorFileTime GetLastChangeDate() override { return {}; }
  virtual TQorFileTime GetCreationDate() { return {}; }
  virtual std::string GetOwner() { return {}; }
  // An enumerator standing on the enumerated folder as an item; null in the base.
  virtual std::shared_ptr<IHierarchicalEnumerator> GetContainerEnumerator() { return nullptr; }
  TMetaDataArray GetAdditionalColumns() override { return {}; }

  // --- class identity -------------------------------------------------------------------------
  // Name of the concrete class, for trace lines.
  virtual std::string ClassName() const { return "TBaseHierarchicalEnumerator"; }
  // The protocol prefix of the class ("file:", "zip:"); the base raises ENotImplemented.
  virtual std::string ProtocolPrefix() const;

  // Looks the service up under "IRemoteStorageService" + ProtocolPrefix().
  std::shared_ptr<IRemoteStorageService> GetRemoteStorageService() override;

  // --- walk -----------------------------------------------------------------------------------
  const THierarchicalEnumeratorOptions& Options() const { return fOptions; }
  THierarchicalEnumeratorFlags Flags() const { return fOptions.Flags; }
  // The root of the walk: the stored root, or this object when it is the root.
  std::shared_ptr<IHierarchicalEnumerator> RootEnumerator();
  bool IsRootEnumerator() const { return fOptions.RootEnumerator == nullptr; }
  // Options for a child of this enumerator: same flags, RootEnumerator set to the root.
  THierarchicalEnumeratorOptions ChildOptions();

  // --- helpers --------------------------------------------------------------------------------
  // The path unchanged when it ends with "\" or "/", else followed by the platform delimiter.
  static std::string IncludePathDelimiter(const std::string& pPath);
  // Number of folder levels of a folder path (see vt_DirLevelAbsolute).
  static std::uint64_t GetDepth(const std::string& pPath, const std::string& pDelimiter);
  // Compression rate in parts per million, or kNullValue.
  static std::int64_t CompressionRate(std::int64_t pAllocated, std::int64_t pSize);
  // Extension of a name including its dot; empty when longer than 33 characters.
  static std::string ExtractExtension(const std::string& pName);

 protected:
  std::optional<std::uint64_t> fParentPathDepth;
  THierarchicalEnumeratorOptions fOptions;
};

// Names the type of a file for an extension with its dot (".pdf" -> "PDF document"); the
// metadata side plugs a resolver in. Without one, or when it answers "", "PDF File" / "File".
using TFileTypeNameResolver = std::function<std::string(const std::string& pExtension)>;
void SetFileTypeNameResolver(TFileTypeNameResolver pResolver);

// Length of UTF-8 text in UTF-16 code units (a stray byte counts as one).
std::size_t Utf16Length(const std::string& pText);

// Visual list support (icons) is not used by the console program; the type keeps the family
// tree of the enumerators intact for descendants.
using TBaseVisualHierarchicalEnumerator = TBaseHierarchicalEnumerator;

}  // namespace qor::enumerators
