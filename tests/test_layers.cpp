// The module's folders form layers, and above them the simulated host, the
// layer the programs share (frontend/) and the programs (tools/): each folder
// includes only itself and the folders below it, and no chain of includes
// comes back to where it started. The command line and the studio share code
// through frontend/ alone. The same picture from a shell, one line per
// folder that includes another:
//   grep -rHo '#include "[a-z]*/' core tables pipeline cleanup corrections ui plugin host frontend tools | sort -u
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Bottom to top.
const std::vector<std::string> kLayers = {"platform", "core", "tables", "pipeline", "cleanup", "corrections",
                                          "ui",       "plugin", "host", "frontend", "tools"};

int layer_of(const std::string& path) {
    std::string folder = path.substr(0, path.find('/'));
    auto it = std::find(kLayers.begin(), kLayers.end(), folder);
    return it == kLayers.end() ? -1 : (int)(it - kLayers.begin());
}

// Every source of the layers (relative to the top folder) and the project files it includes.
std::map<std::string, std::vector<std::string>> module_includes() {
    std::map<std::string, std::vector<std::string>> includes;
    const fs::path root = PELSKARI_SOURCE_DIR;
    const std::regex include_line("^\\s*#\\s*include\\s+\"([^\"]+)\"");
    for (const std::string& folder : kLayers)
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            std::string name = fs::relative(entry.path(), root).generic_string();
            std::ifstream in(entry.path());
            std::vector<std::string>& list = includes[name];
            std::smatch m;
            for (std::string line; std::getline(in, line);)
                if (std::regex_search(line, m, include_line) && fs::exists(root / m[1].str())) list.push_back(m[1]);
        }
    return includes;
}

TEST(Layers, NoFolderIncludesOneAboveIt) {
    auto includes = module_includes();
    ASSERT_GT(includes.size(), 40u) << "the sources were not found under " << PELSKARI_SOURCE_DIR;
    for (const auto& [file, list] : includes)
        for (const std::string& included : list)
            EXPECT_LE(layer_of(included), layer_of(file)) << file << " includes " << included;
}

// The studio is a command of pelskari: of the command line it includes only
// the commands' header, which declares it; the command line includes nothing
// of the studio. Everything else they share lies in frontend/.
TEST(Layers, CommandLineAndStudioShareOnlyThroughFrontend) {
    auto includes = module_includes();
    auto in = [](const std::string& path, const char* folder) { return path.rfind(folder, 0) == 0; };
    size_t studio_files = 0;
    for (const auto& [file, list] : includes) {
        studio_files += in(file, "tools/studio/");
        for (const std::string& included : list) {
            if (in(file, "tools/pelskari/")) {
                EXPECT_FALSE(in(included, "tools/studio/")) << file << " includes " << included;
            }
            if (in(file, "tools/studio/") && in(included, "tools/pelskari/")) {
                EXPECT_EQ(included, "tools/pelskari/commands.h") << file << " includes " << included;
            }
        }
    }
    EXPECT_GT(studio_files, 10u) << "the studio's sources were not found";
}

TEST(Layers, NoIncludeCycle) {
    auto includes = module_includes();
    std::map<std::string, int> state;  // 1 on the current path, 2 done
    std::vector<std::string> path;
    std::function<void(const std::string&)> visit = [&](const std::string& file) {
        state[file] = 1;
        path.push_back(file);
        for (const std::string& next : includes[file]) {
            if (state[next] == 1) {
                std::string cycle;
                for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it) cycle += *it + " -> ";
                ADD_FAILURE() << "include cycle: " << cycle << next;
            } else if (state[next] == 0) {
                visit(next);
            }
        }
        path.pop_back();
        state[file] = 2;
    };
    for (const auto& entry : includes)
        if (state[entry.first] == 0) visit(entry.first);
}

}  // namespace
