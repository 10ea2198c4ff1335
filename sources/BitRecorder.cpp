/*
 * Turns sound from a SoundCapture device into random bytes: the low bit of each of eight samples
 * becomes one byte in the caller's target span, and the raw audio can also be copied to a WAV
 * file. The caller sets the target and the count, may create the capture file, calls Start, then
 * RecordLoop (which drives Poll), and finally Stop and WriteResult. The buffers cycle between the
 * device and Poll, which extracts their bytes and queues them again. Device and file failures are
 * kept in recordingError_ and end the loop.
 */
#include "sources/BitRecorder.h"

#include <algorithm>
#include <limits>
#include <thread>
#include <utility>

#include "platform/Dialog.h"

namespace keymill {

namespace {

// A header the device has handed back and that is still prepared; Poll takes only headers whose
// flags are exactly this.
constexpr uint32_t kDonePrepared = kWaveHeaderDone | kWaveHeaderPrepared;

}  // namespace

cBITrecorder::cBITrecorder() : cBITrecorder(CreateSoundCapture()) {}

cBITrecorder::cBITrecorder(std::unique_ptr<SoundCapture> device)
    : header_(EmptyRecordingHeader()), device_(std::move(device)) {}

cBITrecorder::~cBITrecorder() {
    (void)Stop();
    target_ = {};
}

void cBITrecorder::ResetCounters() noexcept {
    produced_ = 0;
    percent_ = 0;
    primed_ = 0;
    progressChanged_ = 0;
    stopRequest_ = 0;
    stopped_ = 0;
    health_.Reset();
}

void cBITrecorder::SetRequestedCount(int32_t count) noexcept {
    // A negative count is ignored, and the counters from the earlier run are kept.
    if (count < 0) {
        return;
    }
    requested_ = count;
    ResetCounters();
}

void cBITrecorder::SetTarget(std::span<uint8_t> target) noexcept {
    target_ = target;
    ResetCounters();
}

bool cBITrecorder::BuffersInCirculation() const noexcept {
    // False means the device holds no buffer and has none waiting to be taken, so nothing will
    // come back.
    return std::any_of(headers_.begin(), headers_.end(), [](const WaveHeader& h) {
        return (h.flags & (kWaveHeaderInQueue | kWaveHeaderDone)) != 0;
    });
}

Status cBITrecorder::ReleaseDevice(bool reset) {
    Status first = err::kOk;
    // Every release step runs even after a failure; only the first failure is returned.
    auto keep = [&first](Status s) {
        if (first == err::kOk) {
            first = s;
        }
    };
    if (device_ && device_->IsOpen()) {
        // The reset makes the device return the queued buffers, so they can be unprepared and
        // freed.
        if (reset) {
            keep(device_->Reset());
        }
        for (WaveHeader& h : headers_) {
            if ((h.flags & kWaveHeaderPrepared) != 0) {
                keep(device_->UnprepareHeader(h));
            }
        }
        keep(device_->Close());
    }
    // The buffers are freed even when the device never opened.
    for (SecureBuffer& b : buffers_) {
        b.Release();
    }
    headers_ = {};
    recording_ = false;
    return first;
}

bool cBITrecorder::Start() {
    startError_ = err::kOk;
    if (recording_) {
        startError_ = err::kIllegalCall;
        return false;
    }
    if (!device_) {
        startError_ = err::kOutOfMemory;
        return false;
    }
    // The request must fit the target span before anything is opened.
    if (static_cast<std::size_t>(requested_) > target_.size()) {
        startError_ = err::kOutOfRange;
        return false;
    }
    header_ = EmptyRecordingHeader();
    WaveFormat format;
    format.formatTag = header_.formatTag;
    format.channels = header_.channels;
    format.sampleRate = header_.sampleRate;
    format.byteRate = header_.byteRate;
    format.blockAlign = header_.blockAlign;
    format.bitsPerSample = header_.bitsPerSample;
    // No buffer is prepared yet, so a failed open leaves nothing to release.
    if (Status s = device_->Open(format); s != err::kOk) {
        startError_ = s;
        return false;
    }
    // One second of audio per buffer, in whole sample frames of the device.
    const uint32_t size = format.byteRate / 4 * 4;
    // A byte rate below 4 gives a size of 0 and is refused; otherwise the rate is cut to a
    // multiple of 4, so 44101 becomes 44100.
    Status s = size < 1 ? err::kIllegalCall : err::kOk;
    for (std::size_t i = 0; i < buffers_.size() && s == err::kOk; ++i) {
        s = buffers_[i].Resize(size);
        if (s == err::kOk) {
            headers_[i] = WaveHeader{buffers_[i].data(), size, 0, 0};
            s = device_->PrepareHeader(headers_[i]);
        }
    }
    // Every buffer is queued before the device starts, so none of the audio is missed.
    for (std::size_t i = 0; i < headers_.size() && s == err::kOk; ++i) {
        s = device_->AddBuffer(headers_[i]);
    }
    if (s == err::kOk) {
        s = device_->Start();
    }
    // Any failure after the open releases the device and its buffers, with a reset.
    if (s != err::kOk) {
        (void)ReleaseDevice(true);
        startError_ = s;
        return false;
    }
    ResetCounters();
    recordingError_ = err::kOk;
    recording_ = true;
    // The stall clock starts here, so the first buffer has the full stall limit.
    lastBuffer_ = std::chrono::steady_clock::now();
    return true;
}

void cBITrecorder::ExtractBytes(const WaveHeader& header) noexcept {
    // The bytes never go past the caller's buffer, whatever the request says.
    const int64_t limit = std::min<int64_t>(requested_, static_cast<int64_t>(target_.size()));
    const int32_t before = produced_;
    const uint8_t* d = header.data;
    // Each 16 bytes make one output byte: the first byte of every 2-byte step. If bytesRecorded is
    // 40, offsets 0 and 16 give two bytes and the last 8 bytes are dropped.
    for (uint32_t offset = 0; offset + 16 <= header.bytesRecorded && produced_ < limit;
         offset += 16) {
        // Samples are little-endian: bit 0 of a sample is bit 0 of its first byte.
        // The earliest sample gives the most significant bit.
        unsigned value = 0;
        for (uint32_t k = 0; k < 8; ++k) {
            // For example, low bits 1,0,0,0,0,0,0,1 in sample order give 0x81.
            value = (value << 1) | (d[offset + 2 * k] & 1u);
        }
        target_[static_cast<std::size_t>(produced_)] = static_cast<uint8_t>(value);
        ++produced_;
    }
    (void)health_.Add(target_.subspan(static_cast<std::size_t>(before),
                                      static_cast<std::size_t>(produced_ - before)));
    // The target filled before the request was met: this is reported as an error, not as a short
    // result.
    if (produced_ < requested_ && produced_ >= limit && recordingError_ == err::kOk) {
        recordingError_ = err::kOutOfRange;
    }
}

void cBITrecorder::AppendToCaptureFile(const WaveHeader& header) noexcept {
    if (!captureOpen_ || recordingError_ != err::kOk) {
        return;
    }
    // WAV sizes are 32-bit, so audio that would carry the RIFF size past 4 GiB ends the capture
    // with an error.
    const uint64_t riff = static_cast<uint64_t>(header_.riffSize) + header.bytesRecorded;
    if (riff > std::numeric_limits<uint32_t>::max()) {
        recordingError_ = err::kOverflow;
        return;
    }
    Status s = captureFile_.Write(std::span<const uint8_t>(header.data, header.bytesRecorded));
    if (s != err::kOk) {
        recordingError_ = s;
        return;
    }
    // The sizes grow only after a successful write, so the header rewritten by Stop matches the
    // bytes in the file.
    header_.dataSize += header.bytesRecorded;
    header_.riffSize += header.bytesRecorded;
}

Status cBITrecorder::Poll() {
    tookBuffer_ = false;
    if (!recording_) {
        return err::kOk;
    }
    if (recordingError_ == err::kOk) {
        if (Status s = device_->Update(); s != err::kOk) {
            recordingError_ = s;
        }
    }
    WaveHeader* found = nullptr;
    for (WaveHeader& h : headers_) {
        if (h.flags == kDonePrepared) {
            found = &h;
            break;
        }
    }
    const auto now = std::chrono::steady_clock::now();
    if (found == nullptr) {
        // A device that gives nothing back any more must not keep the loop
        // waiting for a buffer that never comes.
        if (recordingError_ == err::kOk && stopped_ == 0 && produced_ < requested_) {
            if (!BuffersInCirculation()) {
                recordingError_ = err::kDeviceUnavailable;
            } else if (now - lastBuffer_ > stallLimit_) {
                recordingError_ = err::kDeviceTimeout;
            }
        }
        // The user's stop counts at once, also while no buffer comes back.
        stopped_ = stopRequest_;
        return err::kOk;
    }
    tookBuffer_ = true;
    lastBuffer_ = now;
    WaveHeader& header = *found;
    if (stopped_ == 0 && produced_ < requested_) {
        if (header.bytesRecorded == 0) {
            // Not handed back; set aside so the other buffer is still seen.
            header.flags &= ~kWaveHeaderDone;
        } else {
            // The first buffer that has audio is queued again but not used; bytes are taken only
            // from the later buffers.
            if (primed_ == 1) {
                ExtractBytes(header);
                AppendToCaptureFile(header);
            }
            // requested_ is above produced_ here, so it is not zero. For example, 250 of 1000
            // gives 25.
            const int32_t p =
                static_cast<int32_t>(100 * static_cast<int64_t>(produced_) / requested_);
            if (p != percent_) {
                percent_ = p;
                progressChanged_ = 1;
            }
            if (Status s = device_->AddBuffer(header); s != err::kOk) {
                // Taking the same audio twice would repeat bytes in the PAD.
                header.flags &= ~kWaveHeaderDone;
                if (recordingError_ == err::kOk) {
                    recordingError_ = s;
                }
            }
            primed_ = 1;
        }
    }
    stopped_ = stopRequest_;
    return err::kOk;
}

Status cBITrecorder::Stop() {
    if (!recording_) {
        return err::kOk;
    }
    // The device is released first, so every buffer has come back before the file is finished.
    Status first = ReleaseDevice(true);
    auto keep = [&first](Status s) {
        if (first == err::kOk) {
            first = s;
        }
    };
    if (captureOpen_) {
        // After the audio a single zero byte is added, then the header is rewritten at offset 0
        // with the sizes gathered during recording.
        const uint8_t zero = 0;
        keep(captureFile_.Write(std::span<const uint8_t>(&zero, 1)));
        keep(captureFile_.Seek(0));
        const WavHeaderBytes bytes = EncodeWavHeader(header_);
        keep(captureFile_.Write(bytes));
        keep(captureFile_.Sync());
        keep(captureFile_.Close());
        captureOpen_ = false;
    }
    // A recording error takes precedence over any failure while releasing or closing.
    return recordingError_ != err::kOk ? recordingError_ : first;
}

Status cBITrecorder::CreateCaptureFile(const std::filesystem::path& path, bool overwrite) {
    if (captureOpen_) {
        return err::kFileIsOpen;
    }
    if (path.empty()) {
        return err::kFileNotFound;
    }
    // Overwriting deletes the old file and then creates a new one, so an existing file is never
    // reused.
    if (FileExists(path)) {
        if (!overwrite) {
            return err::kFileExists;
        }
        if (Status s = RemoveFile(path); s != err::kOk) {
            return s;
        }
    }
    File file;
    if (Status s = file.Open(path, FileMode::kCreateNew); s != err::kOk) {
        return s;
    }
    const WavHeaderBytes bytes = EncodeWavHeader(header_);
    // The header written now is a placeholder; a file whose header failed to write is removed.
    if (Status s = file.Write(bytes); s != err::kOk) {
        (void)file.Close();
        (void)RemoveFile(path);
        return s;
    }
    captureFile_ = std::move(file);
    captureOpen_ = true;
    return err::kOk;
}

Status cBITrecorder::WriteResult(const std::filesystem::path& path, bool overwrite) {
    // Nothing to write yet is a refusal, not a success: the caller must not
    // believe a file was written.
    if (target_.data() == nullptr || requested_ <= 0 || produced_ != requested_) {
        return err::kIllegalCall;
    }
    // A file that already exists is refused before the write.
    if (!overwrite && FileExists(path)) {
        return err::kFileExists;
    }
    return WriteFileAtomically(path, target_.first(static_cast<std::size_t>(requested_)),
                               overwrite);
}

void cBITrecorder::RecordLoop(const std::function<void()>& pump,
                              const std::function<void()>& showProgress) {
    auto lastProgress = std::chrono::steady_clock::now();
    while (recording_ && stopped_ == 0 && produced_ < requested_ && recordingError_ == err::kOk &&
           !health_.Failed()) {
        (void)Poll();
        const auto now = std::chrono::steady_clock::now();
        // Progress is shown at most once a second, however often the loop turns.
        if (now - lastProgress > std::chrono::seconds(1)) {
            lastProgress = now;
            if (showProgress) {
                showProgress();
            }
        }
        if (pump) {
            pump();
        }
        // After a buffer the next may already be waiting; otherwise rest.
        if (!tookBuffer_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

void cBITrecorder::RecordLoop(Dialog& dialog, const std::function<void()>& showProgress) {
    // Cancel is enabled so the user can still reach it while the loop pumps the dialog's messages.
    dialog.Enable(kCancelButton, true);
    RecordLoop([&dialog] { dialog.Pump(); }, showProgress);
}

}  // namespace keymill
