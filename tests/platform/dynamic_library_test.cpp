/*
 * Tests TDynamicLibrary, which opens the first name of its list that loads. Failures surface as
 * EDynamicLibraryError, whose text names the library and the purpose given to the constructor. A
 * failed load does not throw at construction: Available and LoadError report it, and the throw
 * comes at the first Symbol call. Symbol and Function also throw when a name is missing from a
 * loaded library.
 */
#include "platform/dynamic_library.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/mime_types.hpp"

namespace qor::platform {
namespace {

TEST(DynamicLibraryTest, MissingLibraryGivesAClearError) {
  // The second argument is the purpose, and it reappears in the exception text.
  TDynamicLibrary library({"libtravanel-no-such-library.so.7"}, "testing a missing library");
  EXPECT_FALSE(library.Available());
  EXPECT_NE(library.LoadError().find("libtravanel-no-such-library.so.7"), std::string::npos);
  EXPECT_EQ(library.LoadedName(), "");
  try {
    library.Symbol("anything");
    FAIL() << "no exception";
  } catch (const EDynamicLibraryError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("libtravanel-no-such-library.so.7"), std::string::npos) << message;
    EXPECT_NE(message.find("testing a missing library"), std::string::npos) << message;
  }
}

// Installing is advised only for a library that is not there.
TEST(DynamicLibraryTest, InstallAdviceOnlyForAMissingLibrary) {
  // This file exists but is not a shared library, so it fails to load too. Installing would not
  // help here, so its message must lack the install advice.
  const std::string damaged = ::testing::TempDir() + "libtravanel-damaged.so.1";
  ASSERT_TRUE(std::ofstream(damaged) << "not a shared library");
  struct {
    std::string name;
    bool advice;
  } cases[] = {{"libtravanel-no-such-library.so.7", true}, {damaged, false}};
  for (const auto& c : cases) {
    TDynamicLibrary library({c.name.c_str()}, "testing");
    try {
      library.Symbol("anything");
      ADD_FAILURE() << "no exception for " << c.name;
    } catch (const EDynamicLibraryError& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.find("Install it") != std::string::npos, c.advice) << message;
    }
  }
  std::remove(damaged.c_str());
}

TEST(DynamicLibraryTest, LaterNamesAreTriedInOrder) {
  // The first name fails, so libm.so.6 is tried next. LoadedName reports which of the two opened.
  TDynamicLibrary library({"libtravanel-no-such-library.so.7", "libm.so.6"}, "cosines");
  ASSERT_TRUE(library.Available()) << library.LoadError();
  EXPECT_EQ(library.LoadedName(), "libm.so.6");
  // Function casts the symbol to the given pointer type, and cos(0) is exactly 1.
  auto cosine = library.Function<double (*)(double)>("cos");
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
}

TEST(DynamicLibraryTest, MissingFunctionGivesAClearError) {
  TDynamicLibrary library({"libm.so.6"}, "cosines");
  try {
    library.Symbol("travanel_no_such_function");
    FAIL() << "no exception";
  } catch (const EDynamicLibraryError& e) {
    EXPECT_NE(std::string(e.what()).find("travanel_no_such_function"), std::string::npos);
  }
}

// GIO is loaded on the first type name; the names are those of the shared MIME database.
TEST(DynamicLibraryTest, TypeNamesLoadGioOnFirstUse) {
  // An empty extension gives an empty text. A common extension must give some description,
  // whatever its wording.
  EXPECT_EQ(file_type_description(""), "");
  EXPECT_FALSE(file_type_description(".pdf").empty());
}

}  // namespace
}  // namespace qor::platform
