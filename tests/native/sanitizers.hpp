// Whether this test program runs under AddressSanitizer, for the few tests whose set-up
// the sanitizer changes (it reserves shadow memory up front and makes each new thread
// many times dearer).
#pragma once

namespace tessaly::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

}  // namespace tessaly::test
