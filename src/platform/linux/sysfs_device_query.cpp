#include "platform/linux/sysfs_device_query.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/linux/owned_handles.hpp"

namespace tessaly::platform {
namespace {

// Kernel attributes fit in a page; the bound only guards against a stray large file.
constexpr std::size_t kAttributeLimit = 64 * 1024;

// One attribute of a device entry without its line end; nullopt when it cannot be read.
// Every real attribute is a regular file. Anything else counts as missing: opening a FIFO
// without O_NONBLOCK waits for a writer, and the scan runs on the UI thread.
std::optional<std::string> read_attribute(const std::string& entry, const char* name) {
  Fd fd(open((entry + "/" + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  struct stat info {};
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string value;
  char buffer[4096];
  while (value.size() < kAttributeLimit) {
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    value.append(buffer, static_cast<std::size_t>(n));
  }
  if (value.ends_with('\n')) value.pop_back();
  // A descriptor string is the device's own say: line and field breaks in it must not
  // split or shift the one line that describes the device.
  std::ranges::replace_if(
      value, [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  return value;
}

std::expected<std::vector<std::string>, std::string> sorted_entries(DIR* dir) {
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(os_error_text(errno));
      break;
    }
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  std::ranges::sort(names);
  return names;
}

}  // namespace

SysfsDeviceQuery::SysfsDeviceQuery(std::string root) : root_(std::move(root)) {}

std::expected<QueryOutput, std::string> SysfsDeviceQuery::run() {
  DirHandle dir(opendir(root_.c_str()));
  if (!dir) {
    if (errno == ENOENT) return QueryOutput{};
    return std::unexpected(os_error_text(errno));
  }
  auto names = sorted_entries(dir.get());
  if (!names) return std::unexpected(std::move(names.error()));

  QueryOutput output;
  for (const auto& name : *names) {
    const std::string entry = root_ + "/" + name;
    auto vendor = read_attribute(entry, "idVendor");
    auto product_id = read_attribute(entry, "idProduct");
    if (!vendor || !product_id) continue;  // an interface or something else, no device
    if (strcasecmp(vendor->c_str(), "045e") != 0) continue;
    const std::string product = read_attribute(entry, "product").value_or("");
    const std::string serial = read_attribute(entry, "serial").value_or(name);
    output.standard_output +=
        product + "\tUSB\\VID_" + *vendor + "&PID_" + *product_id + "\\" + serial + "\n";
  }
  return output;
}

}  // namespace tessaly::platform
