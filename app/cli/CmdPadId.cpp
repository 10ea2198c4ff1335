/*
 * Loads a PAD through C_VEL_SC_ENGINE and prints its identifier in hex. LoadPadForCommand, which
 * is also declared in the header, turns each of the engine's outcomes into a message and an exit
 * status.
 */
#include "app/cli/CmdPadId.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "app/cli/CliSupport.h"
#include "app/cli/Commands.h"
#include "platform/SystemError.h"
#include "platform/Utf8Path.h"

namespace keymill::cli {

int LoadPadForCommand(C_VEL_SC_ENGINE& engine, const std::filesystem::path& pad, PadId& id,
                      std::ostream& err) {
    // Working memory is allocated first. A LastError of 1 is reported as out of memory; any other
    // code is mapped as a system error.
    if (engine.AllocateWorkingMemory() != 1) {
        const int32_t code = engine.LastError();
        return ReportFailure(err, code == 1 ? err::kOutOfMemory : StatusFromSystemError(code));
    }
    // Each load outcome gets its own message, and every failure returns 1.
    switch (engine.LoadPad(pad, id)) {
        case C_VEL_SC_ENGINE::kLoaded:
            return 0;
        case C_VEL_SC_ENGINE::kNoSuchFile:
            err << kErrorPrefix << ErrorText(err::kFileNotFound) << ": " << Utf8FromPath(pad)
                << '\n';
            return 1;
        case C_VEL_SC_ENGINE::kTooShort:
            err << kErrorPrefix << "Can't load file. The file is shorter than "
                << C_VEL_SC_ENGINE::kPadSize << " bytes: " << Utf8FromPath(pad) << '\n';
            return 1;
        // Every other result, including files that cannot be opened or read, gets the generic
        // message with the path.
        default:
            err << kErrorPrefix
                << "Can't load file. The file cannot be opened or read: " << Utf8FromPath(pad)
                << '\n';
            return 1;
    }
}

int RunPadId(const std::filesystem::path& pad, std::ostream& out, std::ostream& err) {
    C_VEL_SC_ENGINE engine;
    PadId id{};
    if (int code = LoadPadForCommand(engine, pad, id, err); code != 0) {
        return code;
    }
    // Written and flushed only after a successful load, so a failure leaves standard output empty.
    out << LowerHex(id) << '\n';
    out.flush();
    return 0;
}

void AddPadIdCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand("pad-id", "The PAD identifier of a PAD file, in hex");
    auto pad = std::make_shared<std::string>();
    cmd->add_option("PAD", *pad, "PAD file")->required();
    cmd->callback(
        [pad, &exitCode] { exitCode = RunPadId(PathFromUtf8(*pad), std::cout, std::cerr); });
}

}  // namespace keymill::cli
