#pragma once
// An environment variable set for one scope, and a folder of stand-in
// programs put first on PATH.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "support/scratch.h"

namespace venno::testing {

class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        ::setenv(name_.c_str(), value.c_str(), 1);
    }
    // Unset for the scope.
    ScopedEnv(std::string name, std::nullopt_t) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        ::unsetenv(name_.c_str());
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Shell scripts under their program names, found before the real ones.
class FakePrograms {
public:
    FakePrograms() : path_("PATH", (dir_.path().string() + ":" + std::getenv("PATH"))) {}

    std::filesystem::path add(const std::string& name, const std::string& body) {
        auto file = dir_ / name;
        write_file(file, "#!/bin/sh\n" + body);
        ::chmod(file.c_str(), 0755);
        return file;
    }
    const std::filesystem::path& dir() const { return dir_.path(); }

private:
    ScratchDir dir_;
    ScopedEnv path_;
};

}  // namespace venno::testing
