#pragma once
// Throw-away minisign keys made at test time with Debian's minisign, and
// packages signed with them.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kernel/base64.h"
#include "support/scratch.h"

namespace venno::testing {

class MinisignKeys {
public:
    explicit MinisignKeys(const std::filesystem::path& folder) : folder_(folder) {
        std::filesystem::create_directories(folder_);
        run("minisign -G -W -p " + quoted(folder_ / "key.pub") + " -s " + quoted(folder_ / "key.sec") + " >/dev/null");
    }

    // The configuration's form: Base64 of the public-key file.
    std::string public_key_base64() const { return base64_encode(read_file(folder_ / "key.pub")); }
    std::filesystem::path public_key_file() const { return folder_ / "key.pub"; }

    // The .minisig text of file with this trusted comment; legacy gives the
    // plain "Ed" form instead of the prehashed "ED".
    std::string sign(const std::filesystem::path& file, const std::string& trusted, bool legacy = false) const {
        auto sig = file.string() + ".minisig";
        run(std::string("minisign -S") + (legacy ? " -l" : "") + " -s " + quoted(folder_ / "key.sec") + " -m " +
            quoted(file) + " -x " + quoted(sig) + " -t " + quoted(trusted) + " >/dev/null");
        return read_file(sig);
    }

private:
    static std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }
    static void run(const std::string& command) {
        if (std::system(command.c_str()) != 0) std::abort();
    }
    std::filesystem::path folder_;
};

}  // namespace venno::testing
