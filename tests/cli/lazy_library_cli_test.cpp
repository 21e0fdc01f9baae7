// Golden tests of the libraries loaded on first use (platform/dynamic_library.hpp): a plain
// listing starts without them, a column that needs one loads it, and a missing one ends the
// run with an error that names it instead of a crash.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <fstream>

#include "cli/cli_fixture.hpp"
#include "support/compound_file.hpp"

namespace travanel_test {
namespace {

// These names are matched as substrings of the loader's trace. "libz.so" carries its suffix
// because "libz" alone would also match "libzip".
constexpr const char* kOptionalLibraries[] = {
    "libgio-2.0", "libzip",   "libz.so",   "libcrypto",  "libsqlite3", "libpq",  "libacl",
    "libmtp",     "libcurl",  "libexpat",  "travanel_", "libpoppler", "libexiv2", "libtag",
    "libfsntfs",  "libbfio", "libolecf"};

class LazyLibraryCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fRoot = fTmp.mkdir("root");
    std::ofstream(fTmp / "root/a.txt") << "a";
  }

  // The libraries the dynamic loader opened during a run (its LD_DEBUG=files trace).
  std::string loaded_libraries(const std::string& pArgs) {
    // LD_DEBUG writes its trace to standard error. "2>&1 >/dev/null" sends that trace into the
    // pipe and throws the listing away, and grep keeps only the lines naming a file the loader
    // opened.
    auto r = run_shell("LD_DEBUG=files TZ=UTC LC_ALL=C " + sh_quote(TRAVANEL_EXE) + " " + pArgs +
                       " 2>&1 >/dev/null | grep 'file='");
    return r.out;
  }

  TempDir fTmp;
  std::string fRoot;
};

TEST_F(LazyLibraryCliTest, PlainListingLoadsNoOptionalLibrary) {
  std::string loaded = loaded_libraries(sh_quote(fRoot));
  for (const char* name : kOptionalLibraries)
    EXPECT_EQ(loaded.find(name), std::string::npos) << name << " loaded:\n" << loaded;
}

TEST_F(LazyLibraryCliTest, TypeColumnLoadsGio) {
  std::string loaded = loaded_libraries("/USECOLUMNS Name,Type " + sh_quote(fRoot));
  EXPECT_NE(loaded.find("libgio-2.0"), std::string::npos) << loaded;
  EXPECT_EQ(loaded.find("libcrypto"), std::string::npos) << loaded;
}

TEST_F(LazyLibraryCliTest, DocumentPropertyColumnLoadsExpatOnlyForDocuments) {
  // A plain text file has no document properties, so the column alone does not load the XML
  // parser.
  std::string plain = loaded_libraries("/USECOLUMNS Name,System.Title " + sh_quote(fRoot));
  EXPECT_EQ(plain.find("libexpat"), std::string::npos) << plain;
  // The .docx file is a zip archive holding docProps/core.xml. Reading its title needs both the
  // archive library and the XML parser.
  auto zipped = run_shell("cd " + sh_quote(fTmp.path()) +
                          " && mkdir -p d/docProps && echo '<c><title>T</title></c>' >"
                          " d/docProps/core.xml && cd d && zip -q -r ../root/r.docx .");
  ASSERT_EQ(zipped.exit_code, 0) << zipped.err;
  std::string loaded = loaded_libraries("/USECOLUMNS Name,System.Title " + sh_quote(fRoot));
  EXPECT_NE(loaded.find("libexpat"), std::string::npos) << loaded;
  EXPECT_NE(loaded.find("libzip"), std::string::npos) << loaded;
}

TEST_F(LazyLibraryCliTest, LegacyOfficeDocumentLoadsOlecf) {
  std::string plain = loaded_libraries("/USECOLUMNS Name,AUTHORS " + sh_quote(fRoot));
  EXPECT_EQ(plain.find("libolecf"), std::string::npos) << plain;
  fTmp.write("root/r.doc", office_compound_file(property_set({ole_text(4, "A")}), property_set({})));
  std::string loaded = loaded_libraries("/USECOLUMNS Name,AUTHORS " + sh_quote(fRoot));
  EXPECT_NE(loaded.find("libolecf"), std::string::npos) << loaded;
}

// Hides GIO in a private mount namespace (needs the right to create one, else skipped).
TEST_F(LazyLibraryCliTest, MissingLibraryEndsTheRunWithAClearError) {
  // With RTLD_NOLOAD, dlopen only returns a handle if the library is already loaded; otherwise the
  // next line loads it.
  void* gio = dlopen("libgio-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (gio == nullptr) gio = dlopen("libgio-2.0.so.0", RTLD_LAZY);
  ASSERT_NE(gio, nullptr);
  link_map* map = nullptr;
  // The link map gives the file path the loader resolved. That path is covered by the bind mount
  // below.
  ASSERT_EQ(dlinfo(gio, RTLD_DI_LINKMAP, &map), 0);
  const std::string path = map->l_name;
  // This probe only checks whether a private mount namespace can be made; where it cannot, the
  // test skips.
  if (run_shell("unshare -m sh -c " +
                sh_quote("mount --bind /dev/null " + sh_quote(path) + " && true"))
          .exit_code != 0)
    GTEST_SKIP() << "no private mount namespace here";
  // Inside the namespace, /dev/null covers the library, so loading it fails for this run only; the
  // mount ends with the namespace. The Type column must end the run with exit code 1 and a message
  // naming the library.
  auto r =
      run_shell("unshare -m sh -c " +
                sh_quote("mount --bind /dev/null " + sh_quote(path) + " && TZ=UTC LC_ALL=C " +
                         sh_quote(TRAVANEL_EXE) + " /USECOLUMNS Name,Type " + sh_quote(fRoot)));
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("libgio-2.0.so.0 is needed for file type names but cannot be loaded"),
            std::string::npos)
      << r.err;
  // Without the column the same run lists normally.
  auto plain =
      run_shell("unshare -m sh -c " +
                sh_quote("mount --bind /dev/null " + sh_quote(path) + " && TZ=UTC LC_ALL=C " +
                         sh_quote(TRAVANEL_EXE) + " " + sh_quote(fRoot)));
  EXPECT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_NE(plain.out.find("\"a.txt\""), std::string::npos) << plain.out;
}

}  // namespace
}  // namespace travanel_test
