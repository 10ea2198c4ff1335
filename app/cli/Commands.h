#pragma once
// The subcommands of keymill-cli. Each Add…Command registers one subcommand;
// its callback stores the process exit code in `exitCode`.

namespace CLI {
class App;
}

namespace keymill::cli {

// keymill-cli analyze FILE
void AddAnalyzeCommand(CLI::App& app, int& exitCode);
// keymill-cli mix FILE -o OUT [--force]
void AddMixCommand(CLI::App& app, int& exitCode);
// keymill-cli scrawl FILE --size M -o OUT [--force] [--dump-stages]
void AddScrawlCommand(CLI::App& app, int& exitCode);
// keymill-cli sha256 FILE...
void AddSha256Command(CLI::App& app, int& exitCode);
// keymill-cli archive backup FILE --archive DIR | check --archive DIR | log --archive DIR
void AddArchiveCommand(CLI::App& app, int& exitCode);
// keymill-cli record --seconds N -o OUT.wav [--force]
void AddRecordCommand(CLI::App& app, int& exitCode);
// keymill-cli check-file FILE --size M
void AddCheckFileCommand(CLI::App& app, int& exitCode);

// keymill-cli pad-id PAD
void AddPadIdCommand(CLI::App& app, int& exitCode);
// keymill-cli check-value PAD   (passphrase on standard input)
void AddCheckValueCommand(CLI::App& app, int& exitCode);
// keymill-cli phr FILE
void AddPhrCommand(CLI::App& app, int& exitCode);
// keymill-cli generate --program-dir DIR --variant 1|2 (--file F [--activate] | --port P [...] | --sound)
// [--yes] [--passphrase-stdin]
void AddGenerateCommand(CLI::App& app, int& exitCode);
// keymill-cli ports
void AddPortsCommand(CLI::App& app, int& exitCode);
// keymill-cli acquire --port P [--baud B --data-bits D --parity P --stop-bits S] --size N -o OUT
// [--force], or acquire --sound --size N -o OUT [--force]
void AddAcquireCommand(CLI::App& app, int& exitCode);
// keymill-cli version-info FILE [--language XXXX]
void AddVersionInfoCommand(CLI::App& app, int& exitCode);

}  // namespace keymill::cli
