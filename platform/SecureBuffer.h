#pragma once
// A heap byte buffer for key material: zero-filled when it grows, wiped before
// its memory is given back, never copied.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <utility>

#include "platform/Status.h"
#include "platform/Wipe.h"

namespace keymill {

class SecureBuffer {
public:
    SecureBuffer() = default;
    SecureBuffer(const SecureBuffer&) = delete;
    SecureBuffer& operator=(const SecureBuffer&) = delete;
    SecureBuffer(SecureBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    SecureBuffer& operator=(SecureBuffer&& other) noexcept {
        if (this != &other) {
            Release();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    ~SecureBuffer() { Release(); }

    // Sets the size to n bytes, keeping the first min(old, n) bytes; new bytes are 0.
    // Shrinking wipes the cut-off tail. Fails with 7 when memory runs out,
    // leaving the buffer as it was.
    [[nodiscard]] Status Resize(std::size_t n) noexcept {
        if (n <= capacity_) {
            if (n < size_) {
                Wipe(data_ + n, size_ - n);
            } else if (n > size_) {
                std::memset(data_ + size_, 0, n - size_);
            }
            size_ = n;
            return err::kOk;
        }
        auto* fresh = new (std::nothrow) uint8_t[n];
        if (fresh == nullptr) {
            return err::kOutOfMemory;
        }
        if (size_ != 0) {
            std::memcpy(fresh, data_, size_);
        }
        std::memset(fresh + size_, 0, n - size_);
        Release();
        data_ = fresh;
        size_ = n;
        capacity_ = n;
        return err::kOk;
    }

    // Wipes and frees the memory; the buffer is empty afterwards.
    void Release() noexcept {
        if (data_ != nullptr) {
            Wipe(data_, capacity_);
            delete[] data_;
        }
        data_ = nullptr;
        size_ = 0;
        capacity_ = 0;
    }

    // Zero-fills the contents without giving the memory back.
    void Clear() noexcept { Wipe(data_, size_); }

    [[nodiscard]] uint8_t* data() noexcept { return data_; }
    [[nodiscard]] const uint8_t* data() const noexcept { return data_; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    [[nodiscard]] std::span<uint8_t> span() noexcept { return {data_, size_}; }
    [[nodiscard]] std::span<const uint8_t> span() const noexcept { return {data_, size_}; }
    uint8_t& operator[](std::size_t i) noexcept { return data_[i]; }
    const uint8_t& operator[](std::size_t i) const noexcept { return data_[i]; }

private:
    uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace keymill
