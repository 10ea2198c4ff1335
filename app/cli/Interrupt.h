#pragma once
// Ctrl-C, SIGTERM or a closed console window while a long subcommand runs: they only raise a flag,
// so the work ends through its own cancel path and nothing half-written is left.

namespace keymill::cli {

// Installs the handlers for its lifetime (clearing the flag first) and puts the
// previous ones back afterwards.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
};

// True once Ctrl-C or SIGTERM arrived while a guard was installed.
[[nodiscard]] bool Interrupted() noexcept;

}  // namespace keymill::cli
