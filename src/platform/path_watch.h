#pragma once
// Waiting for files to come, change or go without looking at them again and
// again: each path is followed (inotify) from the nearest of its folders
// that exists, so a path whose folders are yet to be made is followed too,
// and the path itself once it is there (its content, or a folder's entries).
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kernel/fd.h"

namespace venno {

class PathWatch {
public:
    PathWatch();
    PathWatch(const PathWatch&) = delete;
    PathWatch& operator=(const PathWatch&) = delete;

    // Readable when something is pending; -1 when the system gives no watch.
    int fd() const { return fd_.get(); }

    // Follows these absolute paths from now on, instead of those before.
    // False when one of them cannot be followed: the caller must look again
    // by itself then. Follow again after each change: a folder on the way
    // may have come or gone.
    bool follow(const std::vector<std::string>& paths);

    // Reads what is pending: true when it touched a followed path or a
    // folder on the way to one.
    bool changed();

private:
    struct Watched {
        std::set<std::string> names;  // entries of this folder on the way to a path
        bool itself = false;          // a followed path: anything counts
    };
    Fd fd_;
    std::map<int, Watched> watches_;
};

}  // namespace venno
