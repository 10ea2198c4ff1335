// Typing a passphrase on a terminal: the echo is off while it is read and
// back afterwards, also on a real terminal device (a pseudo-terminal here).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "platform/Terminal.h"

namespace keymill {
namespace {

// Standard input replaced by the given descriptor for the lifetime of the object.
class ScopedStdin {
  public:
    explicit ScopedStdin(int fd) : saved_(::dup(STDIN_FILENO)) { ::dup2(fd, STDIN_FILENO); }
    ~ScopedStdin() {
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }
    ScopedStdin(const ScopedStdin&) = delete;
    ScopedStdin& operator=(const ScopedStdin&) = delete;

  private:
    int saved_;
};

bool Echoes(int fd) {
    termios t{};
    EXPECT_EQ(::tcgetattr(fd, &t), 0);
    return (t.c_lflag & ECHO) != 0;
}

TEST(Terminal, HiddenInputTurnsTheEchoOffAndBackOn) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_TRUE(Echoes(slave));
    {
        ScopedStdin in(slave);
        EXPECT_TRUE(IsTerminal(StandardStream::kInput));
        {
            HiddenTerminalInput hidden;
            EXPECT_TRUE(hidden.Active());
            EXPECT_FALSE(Echoes(slave));
        }
        EXPECT_TRUE(Echoes(slave));
    }
    ::close(slave);
    ::close(master);

    // Not a terminal: nothing to change.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    {
        ScopedStdin in(pipeEnds[0]);
        HiddenTerminalInput hidden;
        EXPECT_FALSE(hidden.Active());
    }
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

}  // namespace
}  // namespace keymill
