#include "keymaterial/PadWriter.h"

#include <algorithm>

#include "platform/File.h"
#include "platform/SecureBuffer.h"

namespace keymill {

namespace {

constexpr std::size_t kCopyChunk = 1 << 20;

// Copies `count` bytes of `from`, starting at its current position, into `to`.
// The old PAD's bytes pass through a buffer that is wiped afterwards.
Status CopyBytes(File& from, AtomicFileWriter& to, int64_t count) {
    if (count <= 0) {
        return err::kOk;
    }
    SecureBuffer chunk;
    if (Status s = chunk.Resize(std::min(kCopyChunk, static_cast<std::size_t>(count)));
        s != err::kOk) {
        return s;
    }
    while (count > 0) {
        std::size_t want = std::min(chunk.size(), static_cast<std::size_t>(count));
        std::size_t got = 0;
        if (Status s = from.Read(chunk.span().first(want), got); s != err::kOk) {
            return s;
        }
        if (got != want) {
            return err::kInputPastEnd;  // the old file shrank under us
        }
        if (Status s = to.Write(chunk.span().first(got)); s != err::kOk) {
            return s;
        }
        count -= static_cast<int64_t>(got);
    }
    return err::kOk;
}

// Variant 1: `pad` goes over the old content of `source` at `offset` (the end
// for the live PAD, the start for a ".save" file), the rest of the old content
// stays; the result is written to `target`.
Status RenewPartInto(const std::filesystem::path& source, bool padExists,
                     const std::filesystem::path& target, std::span<const uint8_t> pad) {
    const auto padSize = static_cast<int64_t>(pad.size());

    File old;
    int64_t oldSize = 0;
    if (FileExists(source)) {
        if (Status s = old.Open(source, FileMode::kRead); s != err::kOk) {
            return s;
        }
        if (Status s = old.Size(oldSize); s != err::kOk) {
            return s;
        }
    }
    const int64_t offset = (padExists && oldSize > padSize) ? oldSize - padSize : 0;

    AtomicFileWriter writer;
    if (Status s = writer.Begin(target); s != err::kOk) {
        return s;
    }
    if (Status s = CopyBytes(old, writer, offset); s != err::kOk) {
        return s;
    }
    if (Status s = writer.Write(pad); s != err::kOk) {
        return s;
    }
    if (oldSize > offset + padSize) {
        if (Status s = old.Seek(offset + padSize); s != err::kOk) {
            return s;
        }
        if (Status s = CopyBytes(old, writer, oldSize - offset - padSize); s != err::kOk) {
            return s;
        }
    }
    (void)old.Close();
    return writer.Commit(true);
}

Status RenewPart(const std::filesystem::path& path, std::span<const uint8_t> pad) {
    const bool padExists = FileExists(path);
    std::filesystem::path target = path;
    if (!padExists) {
        target += ".save";
    }
    if (FileExists(target)) {
        // A file reached through a link is renewed where it lies, as an
        // in-place write would do, and the link stays.
        std::error_code ec;
        std::filesystem::path real = std::filesystem::canonical(target, ec);
        if (!ec) {
            target = real;
        }
    }
    return RenewPartInto(target, padExists, target, pad);
}

}  // namespace

Status WritePad(const std::filesystem::path& path, int32_t variant, std::span<const uint8_t> pad) {
    if (pad.empty()) {
        return err::kIllegalCall;
    }
    switch (variant) {
        case kPadVariant1: return RenewPart(path, pad);
        case kPadVariant2: return WriteFileAtomically(path, pad, true);
        default: return err::kIllegalCall;
    }
}

Status WriteNewPadCopy(const std::filesystem::path& current, const std::filesystem::path& copy,
                       int32_t variant, std::span<const uint8_t> pad) {
    if (pad.empty()) {
        return err::kIllegalCall;
    }
    switch (variant) {
        case kPadVariant1:
            if (!FileExists(current)) {
                return err::kFileNotFound;
            }
            return RenewPartInto(current, true, copy, pad);
        case kPadVariant2:
            return WriteFileAtomically(copy, pad, true);
        default:
            return err::kIllegalCall;
    }
}

}  // namespace keymill
