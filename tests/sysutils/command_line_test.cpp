#include "sysutils/command_line.hpp"

#include <gtest/gtest.h>

#include "sysutils/visible_text.hpp"

namespace qor::sysutils {
namespace {

TEST(CommandLineTest, SecretValuesAreMaskedOnlyWhereTheCommandLineIsEchoed) {
  SetProcessArguments({"travanel", "/USERNAME", "bob", "-password", "e", "/tmp/e/missing",
                       "/ENCRYPTEDPASSWORD", "c1pher", "/PASSWORD"});
  EXPECT_EQ(ShownCommandLine(),
            "travanel /USERNAME bob -password ******** /tmp/e/missing /ENCRYPTEDPASSWORD "
            "******** /PASSWORD");
  const auto& args = ProcessArguments();
  EXPECT_EQ(ShownArgument(args, 4), kSecretMask);
  EXPECT_EQ(ShownArgument(args, 5), "/tmp/e/missing");
  EXPECT_FALSE(IsSecretValue(args, 0));
  EXPECT_FALSE(IsSecretValue(args, 9));
  SetProcessArguments({"travanel"});
}

TEST(CommandLineTest, ConnectionURIPasswordsAreMaskedWhereverTheyStand) {
  SetProcessArguments(
      {"travanel", "/SQLiteTarget", "postgresql://inv:zq%40k9@db/inv?password=w8xj3", "/data"});
  EXPECT_EQ(ShownCommandLine(),
            "travanel /SQLiteTarget postgresql://inv:********@db/inv?password=******** /data");
  SetProcessArguments({"travanel"});
}

TEST(CommandLineTest, OptionalSwitchValueOrNextSwitch) {
  struct Case {
    const char* text;
    bool value;
  } cases[] = {{"/tmp/logs/run.txt", true}, {"logs", true},   {"/NOTITLE", false},
               {"-NOTITLE", false},         {"-5", true},     {"/7", false},
               {"", false},                 {"C:\\x", true}};
  for (const auto& c : cases) EXPECT_EQ(IsOptionalSwitchValue(c.text), c.value) << c.text;
}

TEST(VisibleTextTest, ControlCharactersAreEscaped) {
  EXPECT_EQ(VisibleText("a\nb\rc\td\x1b[2J\x7f\x01"), "a\\nb\\rc\\td\\x1B[2J\\x7F\\x01");
  EXPECT_EQ(VisibleText("one\r\ntwo\n", true), "one\r\ntwo\\n");
  EXPECT_EQ(VisibleText("one\r\ntwo"), "one\\r\\ntwo");
  EXPECT_EQ(VisibleText("caf\xC3\xA9 \xE6\x97\xA5"), "caf\xC3\xA9 \xE6\x97\xA5");
}

}  // namespace
}  // namespace qor::sysutils
