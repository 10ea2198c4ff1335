// Capture through ALSA's "default" device. The stream is opened non-blocking
// and read only when the caller asks for an update, so the buffers fill on the
// caller's thread and no callback or helper thread exists.

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <mutex>
#include <new>

#include "platform/SoundCapture.h"
#include "platform/SystemError.h"
#include "platform/WaveBufferQueue.h"

namespace keymill {

namespace {

// ALSA prints its own complaints to stderr; the caller reports failures itself.
void SilentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// call_once installs the handler once per process, even when several captures open at the same
// time.
void InstallSilentErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&SilentAlsaErrors); });
}

// ALSA reports negative errno values, so the sign is dropped first. Codes meaning the device is
// absent, busy, suspended or refusing the request map to kDeviceUnavailable, and all other codes
// go through the general system-error mapping.
Status StatusFromAlsa(long code) {
    int e = static_cast<int>(code < 0 ? -code : code);
    switch (e) {
        case ENODEV:
        case ENXIO:
        case EBADFD:
        case ENOENT:
        case EBUSY:
        case ESTRPIPE:
        case EINVAL: return err::kDeviceUnavailable;
        default: return StatusFromSystemError(e);
    }
}

// Queued headers are filled in order from the front of queue_. A non-null pcm_ means open, and
// running_ gates Update. failure_ is sticky: once Fail sets it, AddBuffer, Start and Update return
// it until Close clears it.
class AlsaSoundCapture final : public SoundCapture {
public:
    AlsaSoundCapture() = default;
    ~AlsaSoundCapture() override { (void)Close(); }

    Status Open(const WaveFormat& format) override;
    bool IsOpen() const override { return pcm_ != nullptr; }
    Status PrepareHeader(WaveHeader& header) override;
    Status UnprepareHeader(WaveHeader& header) override;
    Status AddBuffer(WaveHeader& header) override;
    Status Start() override;
    Status Update() override;
    Status Reset() override;
    Status Close() override;

private:
    // Ends recording after a device failure; the queued buffers come back with what they hold.
    Status Fail(Status status);
    void GiveBackAll();

    snd_pcm_t* pcm_ = nullptr;
    WaveBufferQueue queue_;
    // The maximum number of frames per snd_pcm_readi call; Open replaces it with the period the
    // device granted.
    snd_pcm_uframes_t period_ = 1024;
    // Two bytes per 16-bit sample times the channel count, so for example 4 for stereo.
    uint32_t frameBytes_ = 2;
    bool running_ = false;
    Status failure_ = err::kOk;
};

Status AlsaSoundCapture::Open(const WaveFormat& format) {
    if (pcm_ != nullptr) {
        return err::kFileIsOpen;
    }
    // Only formatTag 1 with 16-bit samples and nonzero channels and rate is accepted.
    if (format.formatTag != 1 || format.bitsPerSample != 16 || format.channels == 0 ||
        format.sampleRate == 0) {
        return err::kBadFileMode;
    }
    // Queue space is reserved before the device is opened, so a memory failure here leaves no
    // device behind.
    if (Status s = queue_.Reserve(8); s != err::kOk) {
        return s;
    }
    InstallSilentErrorHandler();
    // Clearing these lets a capture that was closed after a failure open cleanly again.
    failure_ = err::kOk;
    running_ = false;
    frameBytes_ = 2u * format.channels;

    snd_pcm_t* pcm = nullptr;
    // SND_PCM_NONBLOCK makes a busy device fail at once and makes later reads return -EAGAIN
    // instead of waiting.
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0) {
        // Each failure path frees ALSA's global configuration cache, as Close does.
        snd_config_update_free_global();
        return err::kDeviceUnavailable;
    }
    snd_pcm_hw_params_t* hw = nullptr;
    if (snd_pcm_hw_params_malloc(&hw) < 0) {
        snd_pcm_close(pcm);
        snd_config_update_free_global();
        return err::kOutOfMemory;
    }
    // Room for about one second in the device, so that a slow pass of the
    // caller's loop loses nothing.
    snd_pcm_uframes_t period = 1024;
    // One second of frames, for example 44100 at 44.1 kHz. The _near setters may change both
    // values to what the device allows.
    snd_pcm_uframes_t ring = format.sampleRate;
    int rc = snd_pcm_hw_params_any(pcm, hw);
    if (rc >= 0) rc = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (rc >= 0) rc = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE);
    if (rc >= 0) rc = snd_pcm_hw_params_set_channels(pcm, hw, format.channels);
    if (rc >= 0) rc = snd_pcm_hw_params_set_rate(pcm, hw, format.sampleRate, 0);
    if (rc >= 0) rc = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr);
    if (rc >= 0) rc = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &ring);
    if (rc >= 0) rc = snd_pcm_hw_params(pcm, hw);
    // The period is read back because the near request may have been adjusted.
    if (rc >= 0) rc = snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    snd_pcm_hw_params_free(hw);
    if (rc < 0) {
        snd_pcm_close(pcm);
        snd_config_update_free_global();
        return StatusFromAlsa(rc);
    }
    // The floor of 1 keeps min(room, period_) in Update from ever asking for zero frames.
    period_ = std::max<snd_pcm_uframes_t>(period, 1);
    pcm_ = pcm;
    return err::kOk;
}

Status AlsaSoundCapture::PrepareHeader(WaveHeader& header) {
    if (pcm_ == nullptr) {
        return err::kBadFileNameOrNumber;
    }
    if (!WaveBufferQueue::CanPrepare(header, frameBytes_)) {
        return err::kIllegalCall;
    }
    WaveBufferQueue::MarkPrepared(header);
    return err::kOk;
}

Status AlsaSoundCapture::UnprepareHeader(WaveHeader& header) {
    if (pcm_ == nullptr) {
        return err::kBadFileNameOrNumber;
    }
    // A header still in the queue cannot be unprepared; Reset or Close complete queued headers
    // first.
    if (WaveBufferQueue::IsQueued(header)) {
        return err::kIllegalCall;
    }
    WaveBufferQueue::MarkUnprepared(header);
    return err::kOk;
}

Status AlsaSoundCapture::AddBuffer(WaveHeader& header) {
    if (pcm_ == nullptr) {
        return err::kBadFileNameOrNumber;
    }
    if (failure_ != err::kOk) {
        return failure_;
    }
    if (!WaveBufferQueue::CanQueue(header)) {
        return err::kIllegalCall;
    }
    // If MakeRoom fails, its status is passed back and the header is not queued.
    if (Status s = queue_.MakeRoom(); s != err::kOk) {
        return s;
    }
    queue_.Push(header);
    return err::kOk;
}

Status AlsaSoundCapture::Start() {
    if (pcm_ == nullptr) {
        return err::kBadFileNameOrNumber;
    }
    if (failure_ != err::kOk) {
        return failure_;
    }
    // A stream in any state other than prepared, for example after Reset's drop, is prepared again
    // before it is started.
    if (snd_pcm_state(pcm_) != SND_PCM_STATE_PREPARED) {
        if (int rc = snd_pcm_prepare(pcm_); rc < 0) {
            return StatusFromAlsa(rc);
        }
    }
    if (int rc = snd_pcm_start(pcm_); rc < 0) {
        return StatusFromAlsa(rc);
    }
    running_ = true;
    return err::kOk;
}

void AlsaSoundCapture::GiveBackAll() {
    while (!queue_.Empty()) {
        queue_.CompleteFront();
    }
}

Status AlsaSoundCapture::Fail(Status status) {
    failure_ = status;
    running_ = false;
    GiveBackAll();
    return status;
}

// At most one buffer is completed per call, because Update returns right after each completion.
// Between completions it keeps reading until the device has nothing more to give.
Status AlsaSoundCapture::Update() {
    if (failure_ != err::kOk) {
        return failure_;
    }
    if (pcm_ == nullptr || !running_) {
        return err::kOk;
    }
    while (!queue_.Empty()) {
        WaveHeader& header = queue_.Front();
        // Integer division drops a partial frame: bufferLength 4098 with 4-byte frames gives 1024
        // frames, and the last 2 bytes stay unused.
        snd_pcm_uframes_t room = (header.bufferLength - header.bytesRecorded) / frameBytes_;
        if (room == 0) {
            queue_.CompleteFront();
            return err::kOk;
        }
        // One period at a time: plugins that stage data per period hand over
        // whole periods only.
        snd_pcm_sframes_t got =
            snd_pcm_readi(pcm_, header.data + header.bytesRecorded, std::min(room, period_));
        // -EAGAIN means no frames are ready yet on the non-blocking stream.
        if (got == -EAGAIN || got == 0) {
            return err::kOk;
        }
        // A read interrupted by a signal is simply retried.
        if (got == -EINTR) {
            continue;
        }
        if (got == -EPIPE || got == -ESTRPIPE) {
            // An overrun loses audio but the recording goes on, as a device
            // with no free buffer drops what it hears.
            int rc = snd_pcm_recover(pcm_, static_cast<int>(got), 1);
            // snd_pcm_recover with silent set prepares the stream again, and a capture stream then
            // needs an explicit start to keep running.
            if (rc >= 0 && snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING) {
                rc = snd_pcm_start(pcm_);
            }
            if (rc < 0) {
                return Fail(StatusFromAlsa(rc));
            }
            return err::kOk;
        }
        // Any other error is final: Fail records it and hands back every queued buffer.
        if (got < 0) {
            return Fail(StatusFromAlsa(got));
        }
        // Frames become bytes, so 1024 frames at 4 bytes each add 4096. The buffer completes once
        // less than one frame of room remains.
        header.bytesRecorded += static_cast<uint32_t>(got) * frameBytes_;
        if (header.bufferLength - header.bytesRecorded < frameBytes_) {
            queue_.CompleteFront();
            return err::kOk;
        }
    }
    return err::kOk;
}

Status AlsaSoundCapture::Reset() {
    if (pcm_ == nullptr) {
        return err::kBadFileNameOrNumber;
    }
    Status status = err::kOk;
    // A drop error is reported only when no earlier failure is recorded. failure_ itself is not
    // cleared here, so only Close lets a failed capture start again.
    if (int rc = snd_pcm_drop(pcm_); rc < 0 && failure_ == err::kOk) {
        status = StatusFromAlsa(rc);
    }
    running_ = false;
    GiveBackAll();
    return status;
}

Status AlsaSoundCapture::Close() {
    if (pcm_ == nullptr) {
        return err::kOk;
    }
    running_ = false;
    // Queued buffers are returned before the handle goes away. pcm_ is cleared even when
    // snd_pcm_close reports an error.
    GiveBackAll();
    int rc = snd_pcm_close(pcm_);
    pcm_ = nullptr;
    failure_ = err::kOk;
    // The next open reads the configuration afresh, so a device the user has
    // chosen in the meantime is the one that records.
    snd_config_update_free_global();
    return rc < 0 ? StatusFromAlsa(rc) : err::kOk;
}

}  // namespace

std::unique_ptr<SoundCapture> CreateSoundCapture() {
    // Allocation failure yields an empty pointer instead of an exception.
    return std::unique_ptr<SoundCapture>(new (std::nothrow) AlsaSoundCapture());
}

}  // namespace keymill
