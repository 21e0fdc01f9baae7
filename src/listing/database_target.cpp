/*
 * Keeps one storing target per run and reuses it across roots. The target is reopened only when
 * the path, the columns or the list separator change. Each target is wrapped in TAsyncRowTarget.
 * The factory's lambda shares one target set between all its calls.
 */
#include "listing/database_target.hpp"

#include <utility>

#include "listing/async_row_target.hpp"
#include "listing/postgres_dump.hpp"
#include "listing/sql_dump.hpp"
#include "sysutils/connection_uri.hpp"
#include "sysutils/format_settings.hpp"

namespace qor::listing {

std::shared_ptr<IRowTarget> TDatabaseTargets::Open(const std::string& pPath,
                                                   const metadata::TMetaDataArray& pColumns) {
  // The writer joins the cells with the same separator, read at the same moment.
  std::string text = sysutils::GetListSeparator();
  const char separator = text.empty() ? ',' : text[0];
  if (fTarget && pPath == fPath && pColumns == fColumns && separator == fSeparator) return fTarget;
  // The previous target is stored, committed and closed before the next one opens, so its error is
  // raised here instead of being lost.
  Close();
  std::shared_ptr<IRowTarget> target;
  if (sysutils::IsConnectionString(pPath))
    target = std::make_shared<TPostgresDump>(sysutils::NormalizedConnectionString(pPath), pColumns,
                                             separator, TSQLDump::kCommitInterval);
  else
    target = std::make_shared<TSQLDump>(pPath, pColumns, separator);
  fTarget = std::make_shared<TAsyncRowTarget>(std::move(target));
  fPath = pPath;
  fColumns = pColumns;
  fSeparator = separator;
  return fTarget;
}

void TDatabaseTargets::Close() {
  // Released whether or not closing succeeds: a failed target is not used again.
  auto target = std::exchange(fTarget, nullptr);
  if (target) target->Close();
}

TRowTargetFactory DatabaseTargetFactory(std::shared_ptr<TDatabaseTargets> pTargets) {
  // The lambda holds its own copy of pTargets, so the set lives as long as any copy of the
  // factory.
  return [pTargets](const std::string& pPath, const metadata::TMetaDataArray& pColumns) {
    return pTargets->Open(pPath, pColumns);
  };
}

}  // namespace qor::listing
