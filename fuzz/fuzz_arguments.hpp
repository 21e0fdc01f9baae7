#pragma once
// The argument array of the command-line targets: the program name, then the input split at
// newlines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline std::vector<std::string> ArgumentsFromInput(const std::uint8_t* pData, std::size_t pSize) {
  std::vector<std::string> args{"travanel"};
  std::string current;
  for (std::size_t k = 0; k < pSize; ++k) {
    if (pData[k] == '\n') {
      args.push_back(std::move(current));
      current.clear();
    } else {
      current += static_cast<char>(pData[k]);
    }
  }
  args.push_back(std::move(current));
  return args;
}
