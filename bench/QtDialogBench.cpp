// The Qt window's share of the dialog thread's time: building the wizard,
// pumping events inside the acquisition loops, a progress step, and a page
// change (labels are refitted whenever controls are shown or hidden).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <string>

#include "app/Language.h"
#include "app/WizardLayout.h"
#include "platform/qt/QtDialog.h"

namespace {

using namespace keymill;

const C_LANGUAGE& German() {
    static const C_LANGUAGE catalogue = [] {
        C_LANGUAGE c;
        c.Prepare(0x0407);
        c.Fill();
        c.Complete();
        return c;
    }();
    return catalogue;
}

void Build(qt::QtDialog& dialog) {
    dialog.SetSize(wiz::kWidth, wiz::kHeight);
    for (const ControlSpec& placement : WizardControls(German(), 1, 3)) {
        dialog.AddControl(placement);
    }
}

void BM_BuildWizard(benchmark::State& state) {
    for (auto _ : state) {
        qt::QtDialog dialog;
        Build(dialog);
        benchmark::DoNotOptimize(dialog.Widget(wiz::kNext));
    }
}
BENCHMARK(BM_BuildWizard)->Unit(benchmark::kMillisecond);

void BM_PumpIdle(benchmark::State& state) {
    qt::QtDialog dialog;
    Build(dialog);
    dialog.Window()->show();
    for (auto _ : state) {
        dialog.Pump();
    }
}
BENCHMARK(BM_PumpIdle)->Unit(benchmark::kMicrosecond);

// What the transfer does for each new percent: bar, percent label, and (with
// argument 1) the pump that paints them.
void BM_ProgressStep(benchmark::State& state) {
    const bool pump = state.range(0) != 0;
    qt::QtDialog dialog;
    Build(dialog);
    for (ControlId id : {wiz::kProgress, wiz::kInfo1, wiz::kInfo2}) {
        dialog.Show(id, true);
    }
    dialog.Window()->show();
    int percent = 0;
    for (auto _ : state) {
        percent = (percent + 1) % 101;
        dialog.SetProgress(wiz::kProgress, percent);
        dialog.SetText(wiz::kInfo1, std::to_string(percent) + "%");
        if (pump) {
            dialog.Pump();
        }
    }
}
BENCHMARK(BM_ProgressStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Page 1 to page 2 and back: every control of both pages shown or hidden.
void BM_PageChange(benchmark::State& state) {
    qt::QtDialog dialog;
    Build(dialog);
    const ControlId page1[] = {wiz::kVariant1, wiz::kVariant2, wiz::kLocationCaption,
                               wiz::kLocationField};
    const ControlId page2[] = {wiz::kSourceFile, wiz::kSourceHardware, wiz::kSourceSound,
                               wiz::kSoundHint,  wiz::kFileField,      wiz::kBrowse,
                               wiz::kPortList,   wiz::kAudioDevices};
    bool second = false;
    for (auto _ : state) {
        second = !second;
        for (ControlId id : page1) {
            dialog.Show(id, !second);
        }
        for (ControlId id : page2) {
            dialog.Show(id, second);
        }
    }
}
BENCHMARK(BM_PageChange)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
