// The shape of the source: every #include "..." under src/ read, and the
// layers held to, top down: app (the mains); the program (shell, forms,
// viewer, display; plain, its second front end; serve, the page's server),
// which never knows its host; the hosts and the call
// client; platform, the emulated PC. No include runs up a layer, the
// shared host pieces (hosts/ansi, hosts/vga) reach into no host of their
// own, and neither the folders nor the files include each other round.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace qbx {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(QBX_TEST_DATA) / ".." / ".." / "src";

// A file's folder as the layers name it: "hosts/door", "forms", ...
std::string FolderOf(const std::string& file) {
  const size_t slash = file.find('/');
  if (file.compare(0, slash, "hosts") != 0) return file.substr(0, slash);
  const size_t second = file.find('/', slash + 1);
  return second == std::string::npos ? "hosts" : file.substr(0, second);
}

int LayerOf(const std::string& folder) {
  static const std::map<std::string, int> kLayers = {
      {"app", 4},   {"shell", 3}, {"forms", 3}, {"viewer", 3}, {"display", 3}, {"plain", 3},
      {"serve", 3},
      {"call", 2},  {"hosts", 2}, {"platform", 1},
  };
  const auto it = kLayers.find(folder.substr(0, folder.find('/')));
  return it == kLayers.end() ? 0 : it->second;
}

// file -> the files under src/ it includes, by their paths from src/.
std::map<std::string, std::set<std::string>> Includes() {
  std::map<std::string, std::set<std::string>> graph;
  const std::regex include(R"re(^\s*#\s*include\s+"([^"]+)")re");
  for (const auto& entry : fs::recursive_directory_iterator(kSource)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    const std::string file = fs::relative(entry.path(), kSource).generic_string();
    std::ifstream in(entry.path());
    graph[file];
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (std::regex_search(line, m, include) && fs::exists(kSource / m[1].str())) graph[file].insert(m[1].str());
    }
  }
  return graph;
}

// A cycle in `graph`, as the path round it; empty when there is none.
std::vector<std::string> FindCycle(const std::map<std::string, std::set<std::string>>& graph) {
  std::map<std::string, int> state;  // 1 on the path, 2 done
  std::vector<std::string> path;
  std::function<bool(const std::string&)> visit = [&](const std::string& node) {
    state[node] = 1;
    path.push_back(node);
    if (const auto it = graph.find(node); it != graph.end()) {
      for (const std::string& next : it->second) {
        if (state[next] == 1) {
          path.push_back(next);
          return true;
        }
        if (state[next] == 0 && visit(next)) return true;
      }
    }
    path.pop_back();
    state[node] = 2;
    return false;
  };
  for (const auto& [node, _] : graph)
    if (state[node] == 0 && visit(node)) return path;
  return {};
}

std::string Joined(const std::vector<std::string>& path) {
  std::string s;
  for (const std::string& p : path) s += (s.empty() ? "" : " -> ") + p;
  return s;
}

TEST(IncludeGraph, NoIncludeRunsUpALayerAndNoHostReachesIntoAnother) {
  const auto graph = Includes();
  ASSERT_GT(graph.size(), 50u) << "no source found under " << kSource;
  std::vector<std::string> wrong;
  for (const auto& [file, included] : graph) {
    const std::string from = FolderOf(file);
    EXPECT_GT(LayerOf(from), 0) << file << ": a folder of no layer";
    for (const std::string& target : included) {
      const std::string to = FolderOf(target);
      if (LayerOf(to) > LayerOf(from)) wrong.push_back(file + " includes " + target + " (a higher layer)");
      // The shared pieces serve every host of their kind and know none.
      const bool shared = from == "hosts/ansi" || from == "hosts/vga";
      if (shared && to != from && to.starts_with("hosts") && target != "hosts/real_clock.h")
        wrong.push_back(file + " includes " + target + " (a shared piece reaching into a host)");
    }
  }
  EXPECT_TRUE(wrong.empty()) << [&] {
    std::string s;
    for (const std::string& w : wrong) s += w + "\n";
    return s;
  }();
}

TEST(IncludeGraph, NeitherFoldersNorFilesIncludeEachOtherRound) {
  const auto files = Includes();
  std::map<std::string, std::set<std::string>> folders;
  for (const auto& [file, included] : files)
    for (const std::string& target : included)
      if (FolderOf(target) != FolderOf(file)) folders[FolderOf(file)].insert(FolderOf(target));
  EXPECT_EQ(Joined(FindCycle(folders)), "");
  EXPECT_EQ(Joined(FindCycle(files)), "");
}

// The checks themselves: an include up a layer and a round of folders are
// found.
TEST(IncludeGraph, TheChecksFindWhatTheyLookFor) {
  EXPECT_EQ(FolderOf("hosts/door/door_host.cpp"), "hosts/door");
  EXPECT_EQ(FolderOf("hosts/real_clock.h"), "hosts");
  EXPECT_LT(LayerOf(FolderOf("hosts/door/door_host.cpp")), LayerOf(FolderOf("forms/form_tables.h")));
  EXPECT_EQ(Joined(FindCycle({{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}})), "a -> b -> c -> a");
  EXPECT_EQ(Joined(FindCycle({{"a", {"b"}}, {"b", {"c"}}, {"a2", {"c"}}})), "");
}

}  // namespace
}  // namespace qbx
