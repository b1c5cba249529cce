// A directory of a benchmark's own under TMPDIR, removed with everything in it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace bench {

struct TempDir {
    std::filesystem::path path;
    // `name` starts the directory's name; the program ends, saying why, when none can be made.
    explicit TempDir(std::string const& name)
    {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / (name + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) {
            std::fprintf(stderr, "%s: cannot make a temp directory under %s\n", name.c_str(),
                fs::temp_directory_path().c_str());
            std::exit(1);
        }
        path = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;
};

} // namespace bench
