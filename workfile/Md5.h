#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// MD5 message digest (RFC 1321). Used only where the work-file format requires it (the lock
// digest); it is not a protection of anything by itself.
class Md5 {
public:
    Md5();
    void update(const void* data, size_t size);
    void update(std::string_view text) { update(text.data(), text.size()); }
    // Finishes the digest; the object must not be updated afterwards.
    std::array<std::uint8_t, 16> finish();

private:
    void transform(const std::uint8_t block[64]);

    std::uint32_t state_[4];
    std::uint64_t length_ = 0; // bytes hashed so far
    std::uint8_t buffer_[64];
    size_t buffered_ = 0;
};

// The digest of `text` as 32 lowercase hexadecimal digits.
std::string md5Hex(std::string_view text);
