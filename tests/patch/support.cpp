// Helpers of the patch tests.
#include "support.h"

#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "patch/patch.h"

fs::path fixture(const std::string &rel) {
    return fs::path(PATCH_FIXTURES) / rel;
}

std::string slurp(const fs::path &p) {
    // Binary mode keeps line ends and 0x1A bytes as they are on Windows. A file that cannot be
    // opened comes back as an empty string, not as an error.
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void spill(const fs::path &p, const std::string &data) {
    // An ofstream creates no folders, so the parent has to exist before the file is opened.
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f << data;
}

void copy_tree(const fs::path &from, const fs::path &to) {
    // The path relative to from is what rebuilds the subfolders under to. Only regular files are
    // copied, so an empty folder is not recreated.
    for (const auto &e : fs::recursive_directory_iterator(from))
        if (e.is_regular_file()) spill(to / fs::relative(e.path(), from), slurp(e.path()));
}

fs::path scratch(const std::string &tag) {
    fs::path p = fs::path(PATCH_SCRATCH) / tag;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

std::string native(const fs::path &p) {
    return p.string();
}

std::vector<std::pair<std::string, std::string>> tree(const fs::path &root) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto &e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            out.push_back({fs::relative(e.path(), root).generic_string(), slurp(e.path())});
    // Directory iteration has no fixed order; sorting by name makes two trees comparable with ==.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> scan_layout(const std::string &tag,
                                     const std::vector<std::pair<std::string, std::string>> &files) {
    fs::path base = scratch(tag);
    fs::create_directories(base / "patches");
    for (const auto &f : files) {
        // The name below patches may itself contain folders, and copy_file does not create them.
        fs::create_directories((base / "patches" / f.second).parent_path());
        fs::copy_file(fixture(f.first), base / "patches" / f.second);
    }
    rtp_clear();
    log_clear();
    snprintf(g_rtp_base, sizeof g_rtp_base, "%s", native(base).c_str());
    rtp_scan_dir(native(base / "patches").c_str(), 0);
    std::vector<std::string> names;
    // The names are copied into strings, so the result outlives the next rtp_clear.
    for (int i = 0; i < g_nrtp; i++) names.push_back(g_rtp[i].name);
    return names;
}
