/*
 * Provides the fixture for listing-writer tests. Services builds a TListingServices whose
 * callbacks hand the writer a fake tree or a preset enumerator and a fake row target. They record
 * output, errors, the root path and request counts in fields. Tests set the input fields before
 * calling Run, then inspect fOut, fErrors, fTarget and the counters. SetUpTestSuite fixes the time
 * zone and format settings once, so times and numbers in the output are the same on every machine.
 */
#pragma once
// Runs the listing writer over a fake tree with captured output, errors and targets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "listing/fake_enumerator.hpp"
#include "listing/listing_writer.hpp"
#include "sysutils/format_settings.hpp"

namespace travanel_test {

using qor::listing::TListingServices;
using qor::listing::TListingWriter;
using qor::listing::TPrintTravanelParameters;
using qor::metadata::FromViewType;
using qor::metadata::TMetaDataArray;
using qor::metadata::TShellColumnId;

// 2024-03-07 14:05:09 UTC.
inline constexpr std::uint64_t kTime = 1709820309ULL * 10000000ULL + 116444736000000000ULL;

// Records the path, the columns and every row with its key, in the order the writer adds them.
class TFakeRowTarget : public qor::listing::IRowTarget {
 public:
  std::string fPath;
  TMetaDataArray fColumns;
  std::vector<std::pair<std::string, std::string>> fRows;
  void AddRow(const std::string& pKey, const std::string& pRow) override {
    fRows.emplace_back(pKey, pRow);
  }
};

class WriterFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TZ", "UTC", 1);
    // tzset makes the C library use the TZ value just set.
    tzset();
    qor::sysutils::SetFormatSettings(qor::sysutils::TFormatSettings::FromLocale("C"));
  }

  TPrintTravanelParameters Params() {
    TPrintTravanelParameters p;
    p.RootPath = "/root";
    p.TimeFormat = qor::sysutils::TDateFormat::dfDateTimeISO;
    return p;
  }
  // Parameters without title and header printing only the given columns, in that order.
  TPrintTravanelParameters Columns(std::initializer_list<TViewType> pKinds) {
    auto p = Params();
    p.IncludeHeader = false;
    TMetaDataArray columns;
    for (auto k : pKinds) columns.push_back(FromViewType(k));
    // Replace keeps the given order; SetActiveColumns would reorder the columns.
    p.ReplaceActiveColumns(columns);
    return p;
  }

  TListingServices Services() {
    TListingServices s;
    // The request is counted before anything else, so failed requests count too. A preset error
    // wins over fNoEnumerator, the root path is recorded only when an enumerator is returned, and
    // fRoot takes precedence over a tree built from fTree.
    s.CreateEnumerator = [this](const std::string& pPath,
                                const qor::enumerators::THierarchicalEnumeratorOptions&) {
      ++fEnumeratorRequests;
      if (fEnumeratorError) throw qor::ENotSupportedException(*fEnumeratorError);
      if (fNoEnumerator) return qor::enumerators::IHierarchicalEnumeratorPtr();
      fRootSeen = pPath;
      return fRoot ? fRoot
                   : qor::enumerators::IHierarchicalEnumeratorPtr(
                         TFakeEnumerator::ForTree(pPath, fTree));
    };
    s.CreateDefaultSupplier = [this](const std::string&) { return fDefaultSupplier; };
    s.CreateRowTarget = [this](const std::string& pPath, const TMetaDataArray& pColumns) {
      fTarget = std::make_shared<TFakeRowTarget>();
      fTarget->fPath = pPath;
      fTarget->fColumns = pColumns;
      // The marker shows in fOut where the writer opened the target relative to its other output.
      fOut += "<target opened>";
      return fTarget;
    };
    s.GetShellProperties = [this] { return fShellProperties; };
    s.RequestBackupPrivilege = [this] { ++fPrivilegeRequests; };
    s.Write = [this](std::string_view pText) { fOut += pText; };
    s.WriteError = [this](const std::string& pMessage) { fErrors.push_back(pMessage); };
    s.GetListSeparator = [this] { return fSeparator; };
    return s;
  }

  std::optional<std::int32_t> Run(const TPrintTravanelParameters& pParameters) {
    TListingWriter writer(pParameters, Services());
    return writer.PrintListing();
  }

  // The output split at CR LF (names with line breaks need the raw text instead).
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
      auto end = fOut.find("\r\n", start);
      if (end == std::string::npos) break;
      lines.push_back(fOut.substr(start, end - start));
      start = end + 2;
    }
    // After the last CR LF, start equals the size only if no text follows it.
    EXPECT_EQ(start, fOut.size()) << "output does not end with CR LF";
    return lines;
  }

  std::vector<TFakeItem> fTree;
  qor::enumerators::IHierarchicalEnumeratorPtr fRoot;
  std::optional<std::string> fEnumeratorError;
  bool fNoEnumerator = false;
  std::shared_ptr<qor::enumerators::IMetaDataSupplier> fDefaultSupplier;
  std::shared_ptr<TFakeRowTarget> fTarget;
  TMetaDataArray fShellProperties;
  // The separator the writer is given by default, which tests may change.
  std::string fSeparator = ",";
  std::string fOut;
  std::vector<std::string> fErrors;
  std::string fRootSeen;
  int fEnumeratorRequests = 0;
  int fPrivilegeRequests = 0;
};

}  // namespace travanel_test
