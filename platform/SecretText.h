#pragma once
// A secret text (a passphrase) as UTF-8 bytes in a SecureBuffer: never copied,
// only moved, and wiped when replaced, cleared or destroyed. Secrets cross the
// dialog interface, the command line and the passphrase installation in this
// type, so no copy of one is left behind in a std::string.

#include <cstring>
#include <string_view>

#include "platform/SecureBuffer.h"
#include "platform/Status.h"

namespace keymill {

class SecretText {
public:
    SecretText() = default;
    SecretText(SecretText&&) noexcept = default;
    SecretText& operator=(SecretText&&) noexcept = default;

    // Replaces the text (the old one is wiped first); 7 when memory runs out,
    // and the text is empty then.
    [[nodiscard]] Status Assign(std::string_view utf8) noexcept {
        bytes_.Release();
        if (Status s = bytes_.Resize(utf8.size()); s != err::kOk) {
            return s;
        }
        if (!utf8.empty()) {
            std::memcpy(bytes_.data(), utf8.data(), utf8.size());
        }
        return err::kOk;
    }
    // Wipes and empties.
    void Clear() noexcept { bytes_.Release(); }

    [[nodiscard]] std::string_view View() const noexcept {
        return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
    }
    [[nodiscard]] std::size_t size() const noexcept { return bytes_.size(); }
    [[nodiscard]] bool empty() const noexcept { return bytes_.empty(); }
    // For readers that fill the text in place: the bytes, resizable.
    [[nodiscard]] SecureBuffer& Buffer() noexcept { return bytes_; }

    friend bool operator==(const SecretText& a, const SecretText& b) noexcept {
        return a.View() == b.View();
    }

private:
    SecureBuffer bytes_;
};

}  // namespace keymill
