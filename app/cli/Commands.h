#pragma once
// The subcommands of keymill-cli. Each Add…Command registers one subcommand;
// its callback stores the process exit code in `exitCode`.

namespace CLI {
class App;
}

namespace keymill::cli {

}  // namespace keymill::cli
