#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/evdev_slots.hpp"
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

// Stands in for an event device: logs what it is sent and how many of its kind are open.
struct FakeRumble final : RumbleDevice {
  FakeRumble(std::string name, std::vector<std::string>& log, int& open)
      : name(std::move(name)), log(log), open(open) {
    ++open;
  }
  ~FakeRumble() override { --open; }
  bool set_rumble(std::uint16_t strong, std::uint16_t weak) override {
    log.push_back(name + " " + std::to_string(strong) + "/" + std::to_string(weak));
    return name != "event4";
  }
  std::string name;
  std::vector<std::string>& log;
  int& open;
};

TEST(EvdevSlots, FirstFourRumbleDevicesByNumber) {
  TempDir dir;
  for (const char* name : {"event10", "event2", "event0", "event1", "mouse0", "event3", "event4",
                           "event5", "eventX", "event", "js0"}) {
    dir.write(name, "");
  }
  EXPECT_EQ(
      event_device_paths(dir.path().string()),
      (std::vector<std::string>{dir.path() / "event0", dir.path() / "event1", dir.path() / "event2",
                                dir.path() / "event3", dir.path() / "event4", dir.path() / "event5",
                                dir.path() / "event10"}));

  std::vector<std::string> opened, log;
  int open = 0;
  {
    EvdevSlots slots(dir.path().string(),
                     [&](const std::string& path) -> std::unique_ptr<RumbleDevice> {
                       const std::string name = fs::path(path).filename();
                       opened.push_back(name);
                       if (name == "event1") return nullptr;  // a keyboard: no force feedback
                       return std::make_unique<FakeRumble>(name, log, open);
                     });
    EXPECT_EQ(opened, (std::vector<std::string>{"event0", "event1", "event2", "event3", "event4"}));
    EXPECT_EQ(open, 4);
    for (std::uint32_t slot = 0; slot < 4; ++slot) EXPECT_TRUE(slots.present(slot)) << slot;
    EXPECT_TRUE(slots.set_speeds(1, 65535, 0));
    EXPECT_TRUE(slots.set_speeds(0, 0, 65535));
    EXPECT_FALSE(slots.set_speeds(3, 0, 0));
  }
  EXPECT_EQ(open, 0);  // released with the slots
  EXPECT_EQ(log, (std::vector<std::string>{"event2 65535/0", "event0 0/65535", "event4 0/0"}));
}

TEST(EvdevSlots, NoDevicesNoSlots) {
  TempDir dir;
  dir.write("event0", "");  // a plain file: not an input device
  for (const auto& root : {dir.path().string(), (dir.path() / "missing").string()}) {
    EvdevSlots slots(root);
    for (std::uint32_t slot = 0; slot < 4; ++slot) EXPECT_FALSE(slots.present(slot)) << root;
    EXPECT_FALSE(slots.set_speeds(0, 65535, 0)) << root;
  }
  EXPECT_EQ(open_rumble_device("/dev/null"), nullptr);
  EXPECT_EQ(open_rumble_device((dir.path() / "missing").string()), nullptr);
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
