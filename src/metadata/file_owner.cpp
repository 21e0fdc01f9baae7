/*
 * Turns file owners into account names. Owners are named by SID-style text, "S-1-22-1-" plus a uid
 * for users and "S-1-22-2-" plus a gid for groups. GetOwnerName takes the owner's uid, builds its
 * SID, resolves it to a TLogonName through a process-wide cache, and formats it with
 * LogonNameToText in the current format. SidFromString checks and normalizes SID text, and
 * gUsernameFormat holds the format chosen for the whole process.
 */
#include "metadata/file_owner.hpp"

#include <atomic>
#include <charconv>
#include <mutex>
#include <unordered_map>

#include "sysutils/exceptions.hpp"
#include "metadata/error_text.hpp"
#include "metadata/user.hpp"
#include "platform/accounts.hpp"
#include "platform/acl.hpp"

namespace qor::metadata {
namespace {

constexpr const char* kUserSidPrefix = "S-1-22-1-";
constexpr const char* kGroupSidPrefix = "S-1-22-2-";

// Relaxed order is enough: the format is one value, and no other data depends on seeing it in
// order.
std::atomic<TUsernameFormat> gUsernameFormat{TUsernameFormat::unfUsernameOnly};

// Account names by SID text, shared by all threads for the whole process.
class TLogonNameCache {
 public:
  static TLogonNameCache& Instance() {
    static TLogonNameCache instance;
    return instance;
  }
  bool Find(const std::string& pSid, TLogonName& pName) {
    std::lock_guard lock(fLock);
    auto it = fEntries.find(pSid);
    if (it == fEntries.end()) return false;
    pName = it->second;
    return true;
  }
  // Find and Add each lock on their own, so two threads may both resolve the same SID; emplace
  // then keeps the entry already stored.
  void Add(const std::string& pSid, const TLogonName& pName) {
    std::lock_guard lock(fLock);
    fEntries.emplace(pSid, pName);
  }

 private:
  std::mutex fLock;
  std::unordered_map<std::string, TLogonName> fEntries;
};

// The number after a prefix, when the whole rest is a 32-bit decimal number.
bool parse_id(const std::string& pSid, const char* pPrefix, std::uint32_t& pId) {
  std::string_view prefix(pPrefix);
  // A SID no longer than the prefix has no digits and is rejected. from_chars rejects signs and
  // values above 32 bits, and the ptr check rejects trailing text such as "S-1-22-1-12a".
  if (pSid.size() <= prefix.size() || pSid.compare(0, prefix.size(), prefix) != 0) return false;
  const char* first = pSid.data() + prefix.size();
  const char* last = pSid.data() + pSid.size();
  auto [ptr, ec] = std::from_chars(first, last, pId);
  return ec == std::errc() && ptr == last;
}

TLogonName resolve(const std::string& pSid) {
  TLogonName name;
  std::uint32_t id = 0;
  if (parse_id(pSid, kUserSidPrefix, id)) {
    auto account = platform::user_by_uid(id);
    // A uid with no account keeps its decimal number as the name.
    name.Name = account ? account->name : std::to_string(id);
  } else if (parse_id(pSid, kGroupSidPrefix, id)) {
    auto account = platform::group_by_gid(id);
    name.Name = account ? account->name : std::to_string(id);
    name.IsGroup = true;
  } else if (pSid == kEveryoneSid) {
    name.Name = "Everyone";
    name.IsGroup = true;
  } else {
    // Any other SID text becomes the name unchanged.
    name.Name = pSid;
  }
  return name;
}

}  // namespace

TUsernameFormat UsernameFormat() { return gUsernameFormat.load(std::memory_order_relaxed); }

void SetUsernameFormat(TUsernameFormat pFormat) {
  gUsernameFormat.store(pFormat, std::memory_order_relaxed);
}

std::string LogonNameToText(const TLogonName& pName, TUsernameFormat pFormat) {
  auto with_domain = [&] {
    return pName.Domain.empty() ? pName.Name : pName.Domain + "\\" + pName.Name;
  };
  switch (pFormat) {
    case TUsernameFormat::unfUsernameOnly:
      return pName.Name;
    case TUsernameFormat::unfUserAndDomainName:
      return with_domain();
    case TUsernameFormat::unfFullName:
      return TUser::GetUserFullName(with_domain());
    case TUsernameFormat::unfUserAndFullName: {
      std::string full = TUser::GetUserFullName(with_domain());
      // GetUserFullName falls back to the name itself: that is no full name.
      if (full.empty() || full == with_domain()) return pName.Name;
      return pName.Name + " (" + full + ")";
    }
  }
  // Reached only for a value outside the four formats handled above.
  throw EInvalidArgumentValue("pFormat", std::to_string(static_cast<int>(pFormat)));
}

// For example, uid 1000 gives "S-1-22-1-1000".
std::string UserSid(std::uint32_t pUid) { return kUserSidPrefix + std::to_string(pUid); }
std::string GroupSid(std::uint32_t pGid) { return kGroupSidPrefix + std::to_string(pGid); }

// Returns "" on any error. Example: "s-01-5-21" gives "S-1-5-21", because each number is written
// again without leading zeros. "S-1" is too short, and "S-1-" fails because the dash at the end
// has no digits after it.
std::string SidFromString(const std::string& pText) {
  // S-<revision>-<authority>(-<subauthority>)*, all decimal, at most 15 sub-authorities.
  if (pText.size() < 4 || (pText[0] != 'S' && pText[0] != 's') || pText[1] != '-') return "";
  std::string out = "S";
  int parts = 0;
  std::size_t pos = 1;
  while (pos < pText.size()) {
    if (pText[pos] != '-') return "";
    std::size_t end = pos + 1;
    while (end < pText.size() && pText[end] >= '0' && pText[end] <= '9') ++end;
    // Twenty digits is the longest a 64-bit value can have; longer runs are rejected before
    // parsing.
    if (end == pos + 1 || end - pos - 1 > 20) return "";
    std::uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(pText.data() + pos + 1, pText.data() + end, value);
    if (ec != std::errc()) return "";
    // From the third number on, every part must fit in 32 bits; the first two parts may use 64.
    if (parts >= 2 && value > 0xFFFFFFFFu) return "";
    out += "-" + std::to_string(value);
    ++parts;
    pos = end;
  }
  // Two to seventeen parts: the revision, the authority and up to 15 sub-authorities.
  if (parts < 2 || parts > 17) return "";
  return out;
}

TLogonName TSID2Username::GetLogonName(const std::string& pSid, const std::string& pPath) {
  (void)pPath;  // accounts are local; a path would name the server of a remote lookup
  if (pSid.empty()) throw EInvalidArgumentValue::with_message("The given SID must not be nil.");
  auto& cache = TLogonNameCache::Instance();
  TLogonName name;
  // A cached SID returns without an account lookup.
  if (cache.Find(pSid, name)) return name;
  name = resolve(pSid);
  cache.Add(pSid, name);
  return name;
}

platform::Result<std::string> GetOwnerSid(const std::string& pPath) {
  auto owner = platform::file_ownership(pPath);
  if (!owner) return platform::Result<std::string>::failure(owner.error());
  // The owner is always reported as a user SID built from the uid; the file's group is not used.
  return UserSid(owner->uid);
}

std::string GetOwnerName(const std::string& pPath) {
  auto sid = GetOwnerSid(pPath);
  if (!sid) throw EOSError(sid.error(), pPath);
  return LogonNameToText(TSID2Username::GetLogonName(*sid, pPath));
}

std::string GetOwnerText(const std::string& pPath) {
  try {
    return GetOwnerName(pPath);
  } catch (const EOSError& e) {
    // Only EOSError becomes "Error: " and the message text; other exceptions propagate.
    return "Error: " + ErrorText(e.error_code());
  }
}

std::string GetOwnerSidText(const std::string& pPath) {
  auto sid = GetOwnerSid(pPath);
  // Any failure gives an empty string rather than raising.
  return sid ? *sid : std::string();
}

}  // namespace qor::metadata
