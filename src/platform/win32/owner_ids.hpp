#pragma once
// The account facades speak numeric ids (uid, gid); on Windows an account is a SID. Each SID
// met gets a number for the rest of the run, and the number leads back to the SID's account.
#include <windows.h>

#include <cstdint>
#include <string>

namespace qor::platform::win32 {

struct TOwnerIds {
  std::uint32_t fUser = 0;
  std::uint32_t fGroup = 0;
};

TOwnerIds owner_ids_of_handle(HANDLE pHandle);
std::uint32_t id_of_sid(PSID pSid);

}  // namespace qor::platform::win32
