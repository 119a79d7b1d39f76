// Owners for the kernel handles the Linux layers open: a file descriptor and a directory
// stream, each closed when its owner goes, so no early return leaks one.
//
// Thread-safety: an owner belongs to one thread at a time, like the handle it holds.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace tessaly::platform {

// One file descriptor, or none (negative). Moved, never copied.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }

  int get() const { return fd_; }

 private:
  int fd_;
};

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
// One open directory stream (opendir), or nullptr.
using DirHandle = std::unique_ptr<DIR, DirCloser>;

}  // namespace tessaly::platform
