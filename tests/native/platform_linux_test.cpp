#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/sysfs_device_query.hpp"
#include "platform/platform.hpp"

namespace tessaly::platform {
namespace {

namespace fs = std::filesystem;

// A fresh temporary directory, removed again at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tessaly-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  void write(const fs::path& relative, const std::string& text) const {
    fs::create_directories((path_ / relative).parent_path());
    std::ofstream(path_ / relative) << text;
  }

 private:
  fs::path path_;
};

TEST(SysfsDeviceQuery, PrintsTheMicrosoftDevicesOfTheTreeInNameOrder) {
  SysfsDeviceQuery query(TESSALY_SOURCE_DIR "/tests/fixtures/usb/mixed");
  const auto output = query.run();
  ASSERT_TRUE(output.has_value()) << output.error();
  EXPECT_EQ(output->exit_code, 0);
  EXPECT_EQ(output->standard_output,
            "Xbox Wireless Controller\tUSB\\VID_045e&PID_0b12\\303132333435363738394142\n"
            "Xbox Elite Wireless Controller Series 2\tUSB\\VID_045e&PID_0b00\\0a1b2c3d4e5f6\n"
            "Controller\tUSB\\VID_045e&PID_02ea\\1-3\n"
            "Xbox 360 Controller\tUSB\\VID_045E&PID_028e\\ABCDEFGHIJKL\n");
}

TEST(SysfsDeviceQuery, AMachineWithoutTheDirectoryHasNoDevices) {
  TempDir dir;
  SysfsDeviceQuery query((dir.path() / "missing").string());
  const auto output = query.run();
  ASSERT_TRUE(output.has_value()) << output.error();
  EXPECT_EQ(output->exit_code, 0);
  EXPECT_EQ(output->standard_output, "");
}

TEST(SysfsDeviceQuery, ARootThatCannotBeListedIsTheQuerysFailure) {
  TempDir dir;
  dir.write("file", "x");
  SysfsDeviceQuery query((dir.path() / "file").string());
  const auto output = query.run();
  ASSERT_FALSE(output.has_value());
  EXPECT_EQ(output.error(), "Not a directory (os error 20)");
}

TEST(SysfsDeviceQuery, DescriptorTextCannotSplitOrShiftTheDevicesLine) {
  TempDir dir;
  dir.write("3-1/idVendor", "045e\n");
  dir.write("3-1/idProduct", "0b12\n");
  dir.write("3-1/product", "Pad\nFake\tUSB\\VID_045E&PID_0B12\\ABCDEFGHIJKL\n");
  dir.write("3-1/serial", "ABCD\tEFGH\r\n");
  SysfsDeviceQuery query(dir.path().string());
  const auto output = query.run();
  ASSERT_TRUE(output.has_value()) << output.error();
  EXPECT_EQ(output->standard_output,
            "Pad Fake USB\\VID_045E&PID_0B12\\ABCDEFGHIJKL\tUSB\\VID_045e&PID_0b12\\ABCD EFGH \n");
}

TEST(OsErrorText, MessageAndCode) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

TEST(NowMillis, FollowsTheSystemClock) {
  const auto system = [] {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
  };
  const auto before = system();
  const auto now = now_millis();
  const auto after = system();
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

}  // namespace
}  // namespace tessaly::platform
