// Recording through the wave-input device of the multimedia system: every
// buffer the caller queues is handed to the device with a WAVEHDR of our own
// and found finished by its done flag; no callback runs.
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <map>
#include <memory>
#include <new>

#include "platform/SoundCapture.h"
#include "platform/WaveBufferQueue.h"

namespace keymill {

namespace {

// Folds multimedia-system results into the program's status codes; any code not listed becomes a
// device I/O error.
Status StatusFromWinMM(MMRESULT rc) {
    switch (rc) {
        case MMSYSERR_NOERROR:
            return err::kOk;
        case MMSYSERR_NOMEM:
            return err::kOutOfMemory;
        case MMSYSERR_ALLOCATED:
            return err::kPermissionDenied;
        case MMSYSERR_BADDEVICEID:
        case MMSYSERR_NODRIVER:
        case WAVERR_BADFORMAT:
            return err::kDeviceUnavailable;
        case WAVERR_STILLPLAYING:
            return err::kIllegalCall;
        default:
            return err::kDeviceIo;
    }
}

// Buffers go from PrepareHeader to AddBuffer, then through Update, Reset or Close back to the
// caller through queue_. Nothing completes a buffer unless one of these is called.
class WinMMSoundCapture final : public SoundCapture {
  public:
    ~WinMMSoundCapture() override { (void)Close(); }

    Status Open(const WaveFormat& format) override;
    bool IsOpen() const override { return device_ != nullptr; }
    Status PrepareHeader(WaveHeader& header) override;
    Status UnprepareHeader(WaveHeader& header) override;
    Status AddBuffer(WaveHeader& header) override;
    Status Start() override;
    Status Update() override;
    Status Reset() override;
    Status Close() override;

  private:
    void Complete();
    void GiveBackAll();

    // A null handle means closed; every call but Close and Update then refuses with
    // kBadFileNameOrNumber.
    HWAVEIN device_ = nullptr;
    // This holds the frame size in bytes that CanPrepare checks buffers against; Open replaces it
    // with the format's block alignment.
    uint32_t frameBytes_ = 2;
    // The device's header for each prepared buffer of the caller.
    std::map<WaveHeader*, std::unique_ptr<WAVEHDR>> native_;
    WaveBufferQueue queue_;
};

Status WinMMSoundCapture::Open(const WaveFormat& format) {
    if (device_ != nullptr) {
        return err::kFileIsOpen;
    }
    // Only PCM with a nonzero block alignment is accepted, since that alignment becomes
    // frameBytes_.
    if (format.formatTag != WAVE_FORMAT_PCM || format.blockAlign == 0) {
        return err::kIllegalCall;
    }
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = format.channels;
    wave.nSamplesPerSec = format.sampleRate;
    wave.nAvgBytesPerSec = format.byteRate;
    wave.nBlockAlign = format.blockAlign;
    wave.wBitsPerSample = format.bitsPerSample;
    HWAVEIN device = nullptr;
    // CALLBACK_NULL asks for no notifications, which is why Update has to poll each header's done
    // flag.
    MMRESULT rc = ::waveInOpen(&device, WAVE_MAPPER, &wave, 0, 0, CALLBACK_NULL);
    if (rc != MMSYSERR_NOERROR) {
        return StatusFromWinMM(rc);
    }
    device_ = device;
    frameBytes_ = format.blockAlign;
    return err::kOk;
}

Status WinMMSoundCapture::PrepareHeader(WaveHeader& header) {
    if (device_ == nullptr) {
        return err::kBadFileNameOrNumber;
    }
    if (!WaveBufferQueue::CanPrepare(header, frameBytes_) || WaveBufferQueue::IsQueued(header)) {
        return err::kIllegalCall;
    }
    // The WAVEHDR lives on the heap, so its address stays fixed for the device while the map owns
    // it.
    std::unique_ptr<WAVEHDR> wave(new (std::nothrow) WAVEHDR{});
    if (!wave) {
        return err::kOutOfMemory;
    }
    wave->lpData = reinterpret_cast<LPSTR>(header.data);
    wave->dwBufferLength = header.bufferLength;
    // Preparing the same caller header again first releases and drops its earlier device header.
    if (auto old = native_.find(&header); old != native_.end()) {
        (void)::waveInUnprepareHeader(device_, old->second.get(), sizeof(WAVEHDR));
        native_.erase(old);
    }
    MMRESULT rc = ::waveInPrepareHeader(device_, wave.get(), sizeof(WAVEHDR));
    if (rc != MMSYSERR_NOERROR) {
        return StatusFromWinMM(rc);
    }
    try {
        native_[&header] = std::move(wave);
    } catch (const std::bad_alloc&) {
        return err::kOutOfMemory;
    }
    WaveBufferQueue::MarkPrepared(header);
    return err::kOk;
}

Status WinMMSoundCapture::UnprepareHeader(WaveHeader& header) {
    if (device_ == nullptr) {
        return err::kBadFileNameOrNumber;
    }
    if (WaveBufferQueue::IsQueued(header)) {
        return err::kIllegalCall;
    }
    if (auto it = native_.find(&header); it != native_.end()) {
        MMRESULT rc = ::waveInUnprepareHeader(device_, it->second.get(), sizeof(WAVEHDR));
        if (rc != MMSYSERR_NOERROR) {
            return StatusFromWinMM(rc);
        }
        native_.erase(it);
    }
    WaveBufferQueue::MarkUnprepared(header);
    return err::kOk;
}

Status WinMMSoundCapture::AddBuffer(WaveHeader& header) {
    if (device_ == nullptr) {
        return err::kBadFileNameOrNumber;
    }
    auto it = native_.find(&header);
    if (!WaveBufferQueue::CanQueue(header) || it == native_.end()) {
        return err::kIllegalCall;
    }
    if (Status s = queue_.MakeRoom(); s != err::kOk) {
        return s;
    }
    // The count and done flag are cleared, so Update cannot mistake a buffer's previous round for
    // a finished one.
    it->second->dwBytesRecorded = 0;
    it->second->dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
    MMRESULT rc = ::waveInAddBuffer(device_, it->second.get(), sizeof(WAVEHDR));
    if (rc != MMSYSERR_NOERROR) {
        return StatusFromWinMM(rc);
    }
    // The header is pushed only after the device has accepted it, so queue_ holds exactly the
    // buffers the device has.
    queue_.Push(header);
    return err::kOk;
}

Status WinMMSoundCapture::Start() {
    if (device_ == nullptr) {
        return err::kBadFileNameOrNumber;
    }
    return StatusFromWinMM(::waveInStart(device_));
}

// Hands the oldest queued buffer back and copies the byte count the device recorded into it.
void WinMMSoundCapture::Complete() {
    WaveHeader& header = queue_.CompleteFront();
    if (auto it = native_.find(&header); it != native_.end()) {
        header.bytesRecorded = it->second->dwBytesRecorded;
    }
}

void WinMMSoundCapture::GiveBackAll() {
    while (!queue_.Empty()) {
        Complete();
    }
}

// Only the front buffer is checked, so a caller drains several finished buffers with several
// calls.
Status WinMMSoundCapture::Update() {
    if (device_ == nullptr || queue_.Empty()) {
        return err::kOk;
    }
    // The device fills its buffers in queue order; one finished buffer per call.
    auto it = native_.find(&queue_.Front());
    if (it != native_.end() && (it->second->dwFlags & WHDR_DONE) != 0) {
        Complete();
    }
    return err::kOk;
}

Status WinMMSoundCapture::Reset() {
    if (device_ == nullptr) {
        return err::kBadFileNameOrNumber;
    }
    // The device marks every queued buffer done with what it holds.
    Status status = StatusFromWinMM(::waveInReset(device_));
    // The buffers are given back even when the reset failed, so none stays marked queued.
    GiveBackAll();
    return status;
}

// Closing twice does nothing the second time, and the destructor relies on that. Buffers are given
// back and unprepared before the device is closed, and the status returned is the close's own.
Status WinMMSoundCapture::Close() {
    if (device_ == nullptr) {
        return err::kOk;
    }
    (void)::waveInReset(device_);
    GiveBackAll();
    for (auto& [header, wave] : native_) {
        (void)::waveInUnprepareHeader(device_, wave.get(), sizeof(WAVEHDR));
        WaveBufferQueue::MarkUnprepared(*header);
    }
    native_.clear();
    MMRESULT rc = ::waveInClose(device_);
    device_ = nullptr;
    return StatusFromWinMM(rc);
}

}  // namespace

std::unique_ptr<SoundCapture> CreateSoundCapture() {
    return std::make_unique<WinMMSoundCapture>();
}

}  // namespace keymill
