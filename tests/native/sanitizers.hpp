// Whether this test program runs under AddressSanitizer or ThreadSanitizer, for the few
// tests whose set-up or time bounds the sanitizer changes (AddressSanitizer reserves shadow
// memory up front; both make each new thread many times dearer).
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

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kUnderThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kUnderThreadSanitizer = true;
#else
inline constexpr bool kUnderThreadSanitizer = false;
#endif
#else
inline constexpr bool kUnderThreadSanitizer = false;
#endif

// How many times longer the time bounds of tests that race the clock are under either
// sanitizer, which makes OpenSSL's work and every new thread several times dearer.
inline constexpr int kSanitizerSlowdown = kUnderAddressSanitizer || kUnderThreadSanitizer ? 5 : 1;

}  // namespace tessaly::test
