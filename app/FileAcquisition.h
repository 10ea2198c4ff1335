#pragma once
// The file source in preparation mode: the scrawler's stages turn a multimedia
// file into PAD bytes on a worker thread, while the dialog thread shows their
// progress and keeps the window responsive.

#include <filesystem>

#include "app/Acquisition.h"
#include "app/Program.h"
#include "platform/Dialog.h"

namespace keymill {

class FileAcquisition final : public Acquisition {
public:
    FileAcquisition(Program& program, Dialog& dialog);
    ~FileAcquisition() override;

    // The file the next Begin prepares.
    void SetFile(const std::filesystem::path& path) { file_ = path; }

    [[nodiscard]] AcquisitionResult Begin(std::span<uint8_t> pad) override;
    [[nodiscard]] AcquisitionResult Run(const std::function<void()>& show) override;
    [[nodiscard]] AcquisitionProgress Progress() override;
    [[nodiscard]] bool Cancellable() const override { return false; }
    [[nodiscard]] bool Complete() const override { return false; }
    void RequestStop() override;
    [[nodiscard]] AcquisitionResult Finish() override;

    class StageProgress;

private:
    Program& program_;
    Dialog& dialog_;
    std::filesystem::path file_;
    std::unique_ptr<StageProgress> progress_;
    int32_t shown_ = -1;
    bool stopRequested_ = false;
};

}  // namespace keymill
