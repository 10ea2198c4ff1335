#include "app/KeymillMain.h"

#include "app/Program.h"
#include "app/Wizard.h"
#include "platform/ProcessHardening.h"
#include "platform/SingleInstance.h"

namespace keymill {

int32_t RunKeymill(Dialog& dialog, const StartUpOptions& options) {
    (void)EnableExecutionPrevention();
    if (options.forbidCoreDumps) {
        (void)ForbidCoreDumps();
    }

    SingleInstance instance;
    if (!instance.Acquire(options.instanceName)) {
        (void)instance.AskFirstToShow(options.instanceName);
        return kAnotherInstance;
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
