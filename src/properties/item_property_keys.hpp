#pragma once
// The Windows property keys that describe the item itself (name, size, dates, paths, owner,
// ...) and its volume. Their values are the program's own column values, so a key names the
// column kind or volume column that answers it.
#include <optional>

#include "columns/shell_column_id.hpp"

namespace qor::properties {

using metadata::TShellColumnId;
using metadata::TViewType;

// The column kind whose value a key of the item has; nullopt for any other key.
std::optional<TViewType> ItemKeyKind(const TShellColumnId& pKey);

// The volume facts a key can ask for.
enum class TVolumeKey { vkNone, vkFreeSpace, vkCapacity, vkFileSystem, vkPercentFull };
TVolumeKey VolumeKeyOf(const TShellColumnId& pKey);

// System.MIMEType, answered from the file name.
bool IsMimeTypeKey(const TShellColumnId& pKey);

}  // namespace qor::properties
