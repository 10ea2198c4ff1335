#pragma once
// Things that stand where an output file is to go but are not regular files:
// a link to a file, a dangling link, a pipe, a folder and (where the test may
// make one) a device node. `--force` must replace none of them.

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

namespace keymill::test {

// Makes them in `folder` and returns their names; "link" points to
// "target", a regular file that must stay as it was.
inline std::vector<std::string> MakeNonRegularOutputs(const std::filesystem::path& folder) {
#ifdef _WIN32
    // Links and pipes in the file system are POSIX things; a folder stands for them.
    std::filesystem::create_directory(folder / "folder");
    return {"folder"};
#else
    std::vector<std::string> names = {"link", "dangling", "pipe", "folder"};
    std::filesystem::create_symlink("target", folder / "link");
    std::filesystem::create_symlink("nowhere", folder / "dangling");
    ::mkfifo((folder / "pipe").c_str(), 0600);
    std::filesystem::create_directory(folder / "folder");
    // The null device's numbers; only root may make one, which CI is.
    if (::mknod((folder / "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
        names.push_back("device");
    }
    return names;
#endif
}

}  // namespace keymill::test
