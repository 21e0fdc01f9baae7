// Walks one tree with the NT enumerator, the legacy enumerator and the standard library's
// recursive iterator, asking each item what a default listing asks, and prints the time of
// each relative to the fastest. Usage: bench_enumerator_walk FOLDER [ROUNDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sources/folders/file_system_enumerator.hpp"
#include "sources/folders/nt_api_enumerator.hpp"

using namespace qor::enumerators;

namespace {

// Walks the tree depth-first with an explicit stack of enumerators: the top one is advanced until
// Next fails, then popped, so a folder's children are all visited before its later siblings. The
// count covers every item at every level.
std::size_t walk(std::shared_ptr<IHierarchicalEnumerator> pRoot) {
  std::size_t items = 0;
  std::vector<std::shared_ptr<IHierarchicalEnumerator>> stack{std::move(pRoot)};
  while (!stack.empty()) {
    auto top = stack.back();
    if (!top->Next()) {
      stack.pop_back();
      continue;
    }
    ++items;
    // Name, size and dates: what a listing without column switches needs.
    (void)top->GetObjectName();
    (void)top->GetSize();
    (void)top->GetLastChangeDate();
    // A folder with the reparse-point attribute is counted but not entered, and a null child
    // enumerator is skipped.
    if (top->IsFolder() && !(top->GetAttributes() & kFileAttributeReparsePoint))
      if (auto child = top->GetChildHierarchicalEnumerator()) stack.push_back(child);
  }
  return items;
}

std::size_t walk_std(const std::string& pRoot) {
  std::size_t items = 0;
  std::error_code ec;
  // The error_code overloads keep the walk from throwing; the loop stops at the first error, so
  // the count then covers only the items before it.
  for (auto it = std::filesystem::recursive_directory_iterator(
           pRoot, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    ++items;
    (void)it->path().filename();
    // The size is asked only of regular files, as file_size reports an error for the other kinds.
    if (it->is_regular_file(ec)) (void)it->file_size(ec);
    (void)it->last_write_time(ec);
  }
  return items;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [ROUNDS]\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  // ROUNDS of 0 or a non-number runs nothing: every best stays 1e300, so each line prints 0 items
  // and 1.00x.
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  struct Peer {
    const char* name;
    std::function<std::size_t()> run;
    double best = 1e300;
    std::size_t items = 0;
  };
  std::vector<Peer> peers = {
      {"nt",
       [&] {
         return walk(std::make_shared<TNTApiEnumerator>(root, THierarchicalEnumeratorOptions{}));
       }},
      {"legacy",
       [&] {
         return walk(
             std::make_shared<TFileSystemEnumerator>(root, THierarchicalEnumeratorOptions{}));
       }},
      {"std::filesystem", [&] { return walk_std(root); }},
  };
  // Each round runs the peers in the same order; only the shortest time of each peer is kept,
  // while items holds the last round's count.
  for (int r = 0; r < rounds; ++r)
    for (auto& p : peers) {
      auto t0 = std::chrono::steady_clock::now();
      p.items = p.run();
      double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (s < p.best) p.best = s;
    }
  double fastest = 1e300;
  for (auto& p : peers) fastest = std::min(fastest, p.best);
  // Each peer's best time is divided by the fastest, e.g. bests of 0.5 s, 1.0 s and 1.5 s print
  // 1.00x, 2.00x and 3.00x.
  for (auto& p : peers)
    std::printf("%-16s %10zu items  %6.2fx\n", p.name, p.items, p.best / fastest);
  return 0;
}
