#include "platform/ProcessLauncher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

namespace keymill {

namespace {

// A started program must be waited for once it ends, or it lingers as a
// zombie for the rest of the run. A small detached thread does that, so the
// caller never blocks on a settings window the user keeps open.
void ReapWhenDone(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread the child is reaped by nobody until we exit; that
        // costs a process-table entry, nothing more.
    }
}

}  // namespace

bool StartDetachedProcess(const CommandLine& command) {
    if (command.empty() || command.front().empty()) {
        return false;
    }
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& arg : command) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return false;
    }
    // The settings program has no business with our terminal input.
    (void)posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
#if defined(POSIX_SPAWN_SETSID)
    // Its own session: closing our terminal or process group leaves it open.
    (void)posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
#endif
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return false;
    }
    ReapWhenDone(pid);
    return true;
}

std::vector<CommandLine> SoundSettingsCommands(int32_t newerSystem) {
    (void)newerSystem;  // one kind of settings page here
    return {
        {"pavucontrol"},
        {"gnome-control-center", "sound"},
        {"systemsettings", "kcm_pulseaudio"},
    };
}

}  // namespace keymill
