// A fuzz target's private folder: made once per process under the temporary folder (prefix names the
// target), removed at exit.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzzsupport {

class PrivateDir {
public:
    explicit PrivateDir(const char* prefix)
        : path_((std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string()) {
        if (!mkdtemp(path_.data())) {
            std::fprintf(stderr, "no private folder\n");
            std::abort();
        }
    }
    ~PrivateDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    PrivateDir(const PrivateDir&) = delete;
    PrivateDir& operator=(const PrivateDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string PathOf(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace fuzzsupport
