// Replays saved inputs through a fuzz target's entry point, without the fuzzing engine, so the
// corpus and every fixed finding run in the ordinary test suite.
//
//   replay [--skip-list FILE] PATH...
//
// Each PATH is a file or a folder (every regular file below it, in name order). The skip list
// names inputs that still fail, one path per line relative to the list's folder ('#' comments);
// they are left out until the fault is fixed and their line removed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

std::set<fs::path> readSkipList(const fs::path& list) {
    std::set<fs::path> skip;
    std::ifstream in(list);
    if (!in) {
        std::cerr << "replay: cannot read skip list " << list << '\n';
        std::exit(2);
    }
    std::string line;
    while (std::getline(in, line)) {
        line.erase(std::find(line.begin(), line.end(), '#'), line.end());
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
        if (line.empty()) continue;
        skip.insert(fs::weakly_canonical(list.parent_path() / line));
    }
    return skip;
}

}  // namespace

int main(int argc, char** argv) {
    std::set<fs::path> skip;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--skip-list" && i + 1 < argc) {
            skip = readSkipList(argv[++i]);
            continue;
        }
        std::error_code ec;
        if (fs::is_directory(arg, ec)) {
            std::vector<fs::path> found;
            for (const auto& e : fs::recursive_directory_iterator(arg))
                if (e.is_regular_file()) found.push_back(e.path());
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else if (fs::is_regular_file(arg, ec)) {
            files.emplace_back(arg);
        } else {
            std::cerr << "replay: no file or folder " << arg << '\n';
            return 2;
        }
    }
    int ran = 0;
    int skipped = 0;
    for (const fs::path& f : files) {
        if (skip.count(fs::weakly_canonical(f))) {
            std::cout << "skipped (still open): " << f.string() << '\n';
            ++skipped;
            continue;
        }
        std::ifstream in(f, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::cout << "replaying " << f.string() << '\n' << std::flush;
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++ran;
    }
    std::cout << ran << " inputs replayed, " << skipped << " skipped\n";
    if (ran == 0) {
        std::cerr << "replay: no inputs\n";
        return 2;
    }
    return 0;
}
