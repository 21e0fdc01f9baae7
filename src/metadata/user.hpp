#pragma once
// Account information (full name, comment) and the credentials given on the command line.
// Credentials stay in process memory only: never printed, logged or written anywhere.
#include <string>

namespace qor::metadata {

struct TUserInfoRecord {
  std::string fFullName;
  std::string fComment;
};

class TUser {
 public:
  // Keeps a user name and password for later access to protected roots. A later call
  // replaces the earlier pair; the old password is wiped.
  static void SupplyUser(const std::string& pUserName, const std::string& pPassword);
  // True once SupplyUser was called with a non-empty user name.
  static bool HasSuppliedUser();
  // The user name given to SupplyUser, or "".
  static std::string SuppliedUserName();
  // The password given to SupplyUser, or "". For the code that logs on, nothing else.
  static std::string SuppliedPassword();
  // Wipes the kept credentials.
  static void ClearSuppliedUser();

  // The account's full name, or pUserName itself when there is none (cached per name).
  // The part after the last backslash is the account name.
  static std::string GetUserFullName(const std::string& pUserName);
  // The account's comment, possibly "" (cached per name).
  static std::string GetUserComment(const std::string& pUserName);
};

}  // namespace qor::metadata
