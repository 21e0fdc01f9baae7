// The supplier chain: values computed from the object alone, the file-system service over
// the file metadata reader, its registration and the authentication states.
#include "sources/folders/file_system_remote_storage_service.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "enumerators/remote_storage_service_registry.hpp"
#include "sources/folders/file_meta_data_reader.hpp"
#include "columns/shell_columns.hpp"
#include "metadata/supplier_fixture.hpp"
#include "support/test_support.hpp"

namespace travanel_test {
namespace {

using qor::EOSError;
using qor::enumerators::IMetaDataSupplier;
using qor::enumerators::TMetaDataValue;
using qor::metadata::FromViewType;
using qor::metadata::TAuthenticationState;
using qor::metadata::TBaseMetaDataSupplier;
using qor::metadata::TFileSystemRemoteStorageService;
using qor::metadata::TURL;

// GetValue reports through its out parameter whether a value may be cached. The helper starts that
// flag at false and copies it to pCacheable only when a pointer is given.
TMetaDataValue ask(IMetaDataSupplier& pSupplier, FakeObject& pObject, TViewType pKind,
                   bool* pCacheable = nullptr) {
  bool cacheable = false;
  auto value = pSupplier.GetValue(pObject, FromViewType(pKind), cacheable);
  if (pCacheable) *pCacheable = cacheable;
  return value;
}

// The base supplier answers only from the FakeObject's own fields. Attributes 0x20, 0x10 and 0x400
// set up the file, folder and link cases. A folder's link count is INT64_MIN, a file's is 1, and
// the length of "report.pdf" is 10. MD5 and owner give Null.
TEST(BaseMetaDataSupplierTest, ValuesFromTheObjectAlone) {
  TBaseMetaDataSupplier supplier;
  FakeObject file("/data/", "report.pdf", 0x20);
  FakeObject folder("/data/", "sub", 0x10);
  FakeObject link("/data/", "shortcut.pdf", 0x400);
  struct {
    FakeObject* object;
    TViewType kind;
    TMetaDataValue expected;
  } cases[] = {
      {&file, TViewType::vt_FullPath, TMetaDataValue::FromString("/data/report.pdf")},
      {&file, TViewType::vt_PathWithoutName, TMetaDataValue::FromString("/data/")},
      {&folder, TViewType::vt_PathWithoutName, TMetaDataValue::FromString("/data/")},
      {&file, TViewType::vt_DisplayPath, TMetaDataValue::FromString("/data/report.pdf")},
      {&file, TViewType::vt_Hardlinks, TMetaDataValue::FromInt64(1)},
      {&folder, TViewType::vt_Hardlinks, TMetaDataValue::FromInt64(INT64_MIN)},
      {&file, TViewType::vt_FileType, TMetaDataValue::FromString("PDF document")},
      {&folder, TViewType::vt_FileType, TMetaDataValue::FromString("Folder")},
      {&link, TViewType::vt_FileType, TMetaDataValue::FromString("Mount Point / Symbolic Link")},
      {&file, TViewType::vt_DirLevelAbsolute, TMetaDataValue::FromInt32(2)},
      {&file, TViewType::vt_NameLength, TMetaDataValue::FromInt64(10)},
      // Not a stream: no content to hash.
      {&file, TViewType::vt_MD5, TMetaDataValue::Null()},
      {&file, TViewType::vt_Owner, TMetaDataValue::Null()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ask(supplier, *c.object, c.kind), c.expected)
        << static_cast<int>(c.kind) << " " << c.object->fTexts[TViewType::vt_Name];
  bool cacheable = true;
  // The base supplier has no size, so the size column yields Null.
  EXPECT_EQ(supplier.GetValue(file, qor::metadata::TShellColumns::Size(), cacheable),
            TMetaDataValue::Null());
}

TEST(BaseMetaDataSupplierTest, TypeNamesOfUnknownExtensions) {
  // An unknown extension becomes its upper-cased text without the dot plus " File". No extension
  // gives "File", and a known one like ".txt" gets its own name.
  EXPECT_EQ(TBaseMetaDataSupplier::TypeNameOfExtension(".zzqq"), "ZZQQ File");
  EXPECT_EQ(TBaseMetaDataSupplier::TypeNameOfExtension(""), "File");
  EXPECT_EQ(TBaseMetaDataSupplier::TypeNameOfExtension(".txt"), "plain text document");
}

class FileSystemServiceTest : public ::testing::Test {
 protected:
  // fFolder ends with "/" so it can be joined directly with a name. The hard link gives a.txt a
  // link count of 2, which the reader reports.
  void SetUp() override {
    fFolder = fTmp.path() + "/";
    fTmp.write("a.txt", "hello");
    ASSERT_EQ(::link((fFolder + "a.txt").c_str(), (fFolder + "b.txt").c_str()), 0);
  }
  TempDir fTmp;
  std::string fFolder;
  TFileSystemRemoteStorageService fService{"/"};
};

TEST_F(FileSystemServiceTest, AnswersFromTheReader) {
  FakeObject file(fFolder, "a.txt", 0x20);
  struct stat st {};
  ASSERT_EQ(::lstat((fFolder + "a.txt").c_str(), &st), 0);
  EXPECT_EQ(ask(fService, file, TViewType::vt_FRN),
            TMetaDataValue::FromInt64(static_cast<std::int64_t>(st.st_ino)));
  // The reader's FromInt32(2) wins over the base supplier, whose link count for a file is
  // FromInt64(1).
  EXPECT_EQ(ask(fService, file, TViewType::vt_Hardlinks), TMetaDataValue::FromInt32(2));
  EXPECT_EQ(ask(fService, file, TViewType::vt_MD5),
            TMetaDataValue::FromString("5d41402abc4b2a76b9719d911017c592"));
  EXPECT_EQ(ask(fService, file, TViewType::vt_PathDelimiter), TMetaDataValue::FromString("/"));
  // Kind 1 is the full path, never the path without the name.
  EXPECT_EQ(ask(fService, file, TViewType::vt_DisplayPath),
            TMetaDataValue::FromString(fFolder + "a.txt"));
  EXPECT_EQ(ask(fService, file, TViewType::vt_DisplayPathWithoutName),
            TMetaDataValue::FromString(fFolder));
  // Name length has no reader value: the base supplier answers.
  EXPECT_EQ(ask(fService, file, TViewType::vt_NameLength), TMetaDataValue::FromInt64(5));
}

TEST_F(FileSystemServiceTest, OsErrorBecomesTheCellText) {
  FakeObject missing(fFolder, "missing.txt", 0x20);
  // The service catches the EOSError from vt_Permissions and returns its text as a string value.
  auto value = ask(fService, missing, TViewType::vt_Permissions);
  ASSERT_EQ(value.Kind(), TMetaDataValue::TKind::mvString);
  EXPECT_NE(value.AsString().find("cannot find"), std::string::npos) << value.AsString();
  // Lookups that swallow their errors give no value instead.
  EXPECT_EQ(ask(fService, missing, TViewType::vt_FRN), TMetaDataValue::Null());
  // Reader lookups that hide their errors pass on what they give: Null for FRN and an empty string
  // for MD5.
  EXPECT_EQ(ask(fService, missing, TViewType::vt_MD5), TMetaDataValue::FromString(""));
}

TEST_F(FileSystemServiceTest, ErrorDisplayTextIsCutBeforePath) {
  // Text from " Path:" onwards is dropped, and the space before it is kept.
  EXPECT_EQ(TFileSystemRemoteStorageService::ErrorDisplayText(
                EOSError::with_message(5, "Access is denied. Path: /x")),
            "Access is denied. ");
  // With an empty message, the text comes from the error code.
  EXPECT_EQ(TFileSystemRemoteStorageService::ErrorDisplayText(EOSError::with_message(5, "")),
            "Access is denied");
  // The two-argument constructor adds the path after a colon, and nothing is cut because there is
  // no "Path:" marker.
  EXPECT_EQ(TFileSystemRemoteStorageService::ErrorDisplayText(EOSError(2, "/x")),
            "The system cannot find the file specified: /x");
}

// Free space changes over time, so GetValue sets cacheable to false even when it starts true,
// while the full path sets it to true.
TEST_F(FileSystemServiceTest, FreeSpaceIsNotCacheable) {
  FakeObject file(fFolder, "a.txt", 0x20);
  bool cacheable = true;
  auto value = fService.GetValue(file, qor::metadata::FreeSpaceColumn, cacheable);
  EXPECT_FALSE(cacheable);
  EXPECT_TRUE(value.IsNumeric());
  cacheable = false;
  fService.GetValue(file, FromViewType(TViewType::vt_FullPath), cacheable);
  EXPECT_TRUE(cacheable);
}

TEST(FileSystemServiceRegistrationTest, ResolvedForItsPrefixesAsSupplier) {
  // Both "file:" and "vdisk:" resolve to a file-system service whose base URL has the "file:"
  // protocol and the given path. The service also acts as a metadata supplier.
  TFileSystemRemoteStorageService::RegisterServices();
  // WebDAV roots have a service of their own (sources/webdav).
  for (const char* prefix : {"file:", "vdisk:"}) {
    auto service = qor::enumerators::TRemoteStorageServiceRegistry::Resolve(prefix, "/data");
    ASSERT_NE(service, nullptr) << prefix;
    auto supplier = std::dynamic_pointer_cast<TFileSystemRemoteStorageService>(service);
    ASSERT_NE(supplier, nullptr) << prefix;
    EXPECT_EQ(supplier->GetBaseURL().Path, "/data");
    EXPECT_EQ(supplier->GetBaseURL().Protocol, "file:");
    EXPECT_NE(std::dynamic_pointer_cast<IMetaDataSupplier>(service), nullptr);
  }
}

TEST(RemoteStorageServiceTest, BasePathThatIsAUrl) {
  // The base path is split into URL parts: user, host, port, path and query. The https: protocol
  // turns on UseSSL.
  TFileSystemRemoteStorageService service("https://user@example.org:8443/dav/docs?x=1");
  TURL url = service.GetBaseURL();
  EXPECT_EQ(url.Protocol, "https:");
  EXPECT_EQ(url.Host, "example.org");
  EXPECT_EQ(url.Port, 8443);
  EXPECT_EQ(url.Username, "user");
  EXPECT_EQ(url.Path, "/dav/docs");
  EXPECT_EQ(url.Params, "x=1");
  EXPECT_TRUE(url.UseSSL);
}

// A service whose logon answers with a fixed error code (0: success).
class FakeLogonService : public TFileSystemRemoteStorageService {
 public:
  explicit FakeLogonService(std::uint32_t pError)
      : TFileSystemRemoteStorageService(std::string("/")), fError(pError) {}
  // Counts the calls to DoAuthenticate, so the test can tell a new logon from a stored state.
  int fAttempts = 0;

 protected:
  // Throws EOSError with the fixed code when it is non-zero, and returns normally for 0.
  void DoAuthenticate(const TURL&) override {
    ++fAttempts;
    if (fError) throw EOSError(fError);
  }

 private:
  std::uint32_t fError;
};

TEST(RemoteStorageServiceTest, AuthenticationStates) {
  FakeLogonService ok(0);
  ok.Authenticate(false);
  // After success, a second Authenticate does not log on again, so fAttempts stays 1.
  ok.Authenticate(false);
  EXPECT_EQ(ok.GetAuthenticationState(), TAuthenticationState::Authenticated);
  EXPECT_EQ(ok.fAttempts, 1);

  FakeLogonService cancelled(1223);
  // Code 1223 leaves the state Cancelled. A later Authenticate raises the same code again without
  // a new attempt.
  EXPECT_THROW(cancelled.Authenticate(false), EOSError);
  EXPECT_EQ(cancelled.GetAuthenticationState(), TAuthenticationState::Cancelled);
  try {
    cancelled.Authenticate(false);
    FAIL() << "a cancelled service must raise";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.error_code(), 1223u);
  }
  EXPECT_EQ(cancelled.fAttempts, 1);
  // ResetAuthentication brings the state back to None.
  cancelled.ResetAuthentication();
  EXPECT_EQ(cancelled.GetAuthenticationState(), TAuthenticationState::None);

  // A wrong logon with nobody to ask for other credentials ends instead of looping.
  FakeLogonService refused(1244);
  // Code 1244 without the flag ends in Failed without raising, after one attempt. A later
  // Authenticate(true) raises 1244 again with no new attempt.
  refused.Authenticate(false);
  EXPECT_EQ(refused.GetAuthenticationState(), TAuthenticationState::Failed);
  EXPECT_EQ(refused.fAttempts, 1);
  try {
    refused.Authenticate(true);
    FAIL() << "a failed service must raise";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.error_code(), 1244u);
  }

  FakeLogonService broken(5);
  // Any other code, here 5, raises and leaves the state Failed.
  EXPECT_THROW(broken.Authenticate(true), EOSError);
  EXPECT_EQ(broken.GetAuthenticationState(), TAuthenticationState::Failed);
}

}  // namespace
}  // namespace travanel_test
