#include "listing/database_target.hpp"

#include <memory>

#include "listing/async_row_target.hpp"
#include "listing/postgres_dump.hpp"
#include "listing/sql_dump.hpp"
#include "sysutils/connection_uri.hpp"
#include "sysutils/format_settings.hpp"

namespace qor::listing {

TRowTargetFactory DatabaseTargetFactory() {
  return [](const std::string& pPath, const metadata::TMetaDataArray& pColumns) {
    // The writer joins the cells with the same separator, read at the same moment.
    std::string text = sysutils::GetListSeparator();
    const char separator = text.empty() ? ',' : text[0];
    std::shared_ptr<IRowTarget> target;
    if (sysutils::IsConnectionURI(pPath))
      target =
          std::make_shared<TPostgresDump>(pPath, pColumns, separator, TSQLDump::kCommitInterval);
    else
      target = std::make_shared<TSQLDump>(pPath, pColumns, separator);
    return std::make_shared<TAsyncRowTarget>(std::move(target));
  };
}

}  // namespace qor::listing
