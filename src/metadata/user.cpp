/*
 * Keeps the supplied credentials and a per-name cache of account details, each in a function-local
 * static guarded by its own mutex. The TUser credential methods all lock the credentials object.
 * SupplyUser and ClearSuppliedUser go through wipe, which zeroes the password bytes before
 * releasing them. GetUserFullName and GetUserComment share user_info, which answers from the cache
 * when it can. Otherwise it strips any prefix up to the last backslash, asks the system account
 * database, and splits the GECOS field into full name and comment.
 */
#include "metadata/user.hpp"

#include <mutex>
#include <unordered_map>

#include "platform/accounts.hpp"
#include "platform/system.hpp"

namespace qor::metadata {
namespace {

struct TCredentials {
  std::mutex fLock;
  std::string fUserName;
  std::string fPassword;

  void wipe() {
    // secure_zero overwrites the password's characters before clear and shrink_to_fit release
    // them; the user name is only cleared.
    if (!fPassword.empty()) platform::secure_zero(fPassword.data(), fPassword.size());
    fPassword.clear();
    fPassword.shrink_to_fit();
    fUserName.clear();
  }
  // The static instance is wiped once more when the process ends normally.
  ~TCredentials() { wipe(); }
};

TCredentials& credentials() {
  static TCredentials instance;
  return instance;
}

struct TUserInfoCache {
  std::mutex fLock;
  std::unordered_map<std::string, TUserInfoRecord> fEntries;
};

TUserInfoCache& user_info_cache() {
  static TUserInfoCache instance;
  return instance;
}

// The GECOS field: full name first, the rest (after the first comma) is the comment.
TUserInfoRecord record_from_gecos(const std::string& pGecos) {
  TUserInfoRecord record;
  auto comma = pGecos.find(',');
  // Example: "Full Name,Room 4" gives "Full Name" and "Room 4"; with no comma, substr(0, npos)
  // takes the whole field as the name.
  record.fFullName = pGecos.substr(0, comma);
  if (comma != std::string::npos) {
    record.fComment = pGecos.substr(comma + 1);
    // Unused GECOS fields leave only commas behind.
    if (record.fComment.find_first_not_of(',') == std::string::npos) record.fComment.clear();
  }
  return record;
}

TUserInfoRecord user_info(const std::string& pUserName) {
  auto& cache = user_info_cache();
  {
    std::lock_guard lock(cache.fLock);
    auto it = cache.fEntries.find(pUserName);
    // The lock is released before the system lookup, so one slow lookup does not hold up answers
    // for other names.
    if (it != cache.fEntries.end()) return it->second;
  }
  auto slash = pUserName.rfind('\\');
  std::string account = slash == std::string::npos ? pUserName : pUserName.substr(slash + 1);
  TUserInfoRecord record;
  // An unknown account is cached as an empty record so the lookup is paid once.
  if (auto entry = platform::user_by_name(account)) record = record_from_gecos(entry->gecos);
  std::lock_guard lock(cache.fLock);
  // If another thread stored the same name meanwhile, emplace keeps that entry and returns it.
  return cache.fEntries.emplace(pUserName, record).first->second;
}

}  // namespace

void TUser::SupplyUser(const std::string& pUserName, const std::string& pPassword) {
  auto& c = credentials();
  std::lock_guard lock(c.fLock);
  c.wipe();
  c.fUserName = pUserName;
  c.fPassword = pPassword;
}

bool TUser::HasSuppliedUser() {
  auto& c = credentials();
  std::lock_guard lock(c.fLock);
  return !c.fUserName.empty();
}

std::string TUser::SuppliedUserName() {
  auto& c = credentials();
  std::lock_guard lock(c.fLock);
  return c.fUserName;
}

std::string TUser::SuppliedPassword() {
  auto& c = credentials();
  std::lock_guard lock(c.fLock);
  return c.fPassword;
}

void TUser::ClearSuppliedUser() {
  auto& c = credentials();
  std::lock_guard lock(c.fLock);
  c.wipe();
}

std::string TUser::GetUserFullName(const std::string& pUserName) {
  auto record = user_info(pUserName);
  // An unknown account, or one with an empty full name, shows the name as given.
  return record.fFullName.empty() ? pUserName : record.fFullName;
}

std::string TUser::GetUserComment(const std::string& pUserName) {
  return user_info(pUserName).fComment;
}

}  // namespace qor::metadata
