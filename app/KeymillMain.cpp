/*
 * Runs the single-instance check before any Program exists, so a second start ends without
 * touching the installation, then runs start-up and the wizard. It then unwinds them in reverse:
 * exit steps, background check, lock.
 */
#include "app/KeymillMain.h"

#include "app/InstanceHolder.h"
#include "app/Program.h"
#include "app/Wizard.h"
#include "platform/ProcessHardening.h"
#include "platform/SingleInstance.h"
#include "platform/SystemFolders.h"

namespace keymill {

int32_t RunKeymill(Dialog& dialog, const StartUpOptions& options) {
    (void)EnableExecutionPrevention();
    if (options.forbidCoreDumps) {
        (void)ForbidCoreDumps();
    }

    SingleInstance instance;
    const std::filesystem::path folder =
        options.programFolder.empty() ? SystemFolders().ProgramFolder() : options.programFolder;
    if (!instance.Acquire(options.instanceName, InstanceHolderRecord(options.frontEnd, folder))) {
        // A wizard comes to the front, and that says it all; anything else
        // is named, so a second start never vanishes without a word.
        const InstanceHolder holder =
            ParseInstanceHolder(SingleInstance::HolderRecord(options.instanceName));
        // A holder with a window that cannot be asked to show itself still gets the message box
        // and kAnotherInstanceBusy.
        if (holder.HasWindow() && instance.AskFirstToShow(options.instanceName)) {
            return kAnotherInstance;
        }
        (void)dialog.ShowMessage(AlreadyRunningText(holder), startup::kCaption, MB_ICONINFORMATION);
        return kAnotherInstanceBusy;
    }
    dialog.SetBackgroundCheck([&instance, &dialog] {
        if (instance.ShowRequested()) {
            dialog.BringToFront();
        }
    });

    int32_t result = kStartUpRefused;
    {
        Program program;
        if (StartUp(program, dialog, options) == 0) {
            if (options.prepared) {
                options.prepared(program);
            }
            result = RunWizard(program, dialog);
        }
        ExitSteps(program);
    }

    dialog.SetBackgroundCheck({});
    instance.Release();
    return result;
}

}  // namespace keymill
