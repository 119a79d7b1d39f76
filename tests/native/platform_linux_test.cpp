/*
 * Tests the Linux platform layer: SysfsDeviceQuery over a fixture tree and over throwaway trees,
 * EvdevSlots with a fake device opener, and the errno and clock helpers. TempDir gives each test
 * its own tree. make_hostile plants FIFOs, sockets, directories and links where attributes or
 * device entries belong. run_bounded runs the query on a detached thread with a 5 s limit, so a
 * query that blocks on a FIFO fails its case rather than hanging the run.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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
  // mkdtemp rewrites the XXXXXX in the buffer in place, which is why the pattern is a mutable
  // string and its data() is passed.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tessaly-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  // Parents are created first so nested names like "3-1/idVendor" work. The temporary ofstream
  // closes at the end of the statement, so the text is on disk before any query reads it.
  void write(const fs::path& relative, const std::string& text) const {
    fs::create_directories((path_ / relative).parent_path());
    std::ofstream(path_ / relative) << text;
  }

 private:
  fs::path path_;
};

// Each line is the product name, a tab, then USB\VID_vendor&PID_product\serial. The vendor and
// product ids keep the case they were read in, as the 045E line shows.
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

// A missing root is no devices: exit code 0 and empty output, not a failure.
TEST(SysfsDeviceQuery, AMachineWithoutTheDirectoryHasNoDevices) {
  TempDir dir;
  SysfsDeviceQuery query((dir.path() / "missing").string());
  const auto output = query.run();
  ASSERT_TRUE(output.has_value()) << output.error();
  EXPECT_EQ(output->exit_code, 0);
  EXPECT_EQ(output->standard_output, "");
}

// A root that exists but is a regular file is an error, worded in os_error_text's "message (os
// error N)" form.
TEST(SysfsDeviceQuery, ARootThatCannotBeListedIsTheQuerysFailure) {
  TempDir dir;
  dir.write("file", "x");
  SysfsDeviceQuery query((dir.path() / "file").string());
  const auto output = query.run();
  ASSERT_FALSE(output.has_value());
  EXPECT_EQ(output.error(), "Not a directory (os error 20)");
}

// One trailing newline is trimmed, and every other tab, CR or LF becomes a space. So
// "Pad\nFake\t..." stays in the name field, and the serial "ABCD\tEFGH\r\n" ends as "ABCD EFGH ".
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

// What may sit in the device tree where a regular file or a device directory belongs.
enum class Hostile { fifo, socket, directory, file, fifo_link };

// Gives readable labels for failure messages. The final return only covers values outside the
// enum.
const char* name_of(Hostile kind) {
  switch (kind) {
    case Hostile::fifo:
      return "a FIFO";
    case Hostile::socket:
      return "a socket";
    case Hostile::directory:
      return "a directory";
    case Hostile::file:
      return "a regular file";
    case Hostile::fifo_link:
      return "a link to a FIFO";
  }
  return "?";
}

// Puts a `kind` at `path`; a socket stays bound for as long as the returned descriptor
// is open (-1 for the other kinds).
int make_hostile(const fs::path& path, Hostile kind) {
  // Creating the parent lets the entry-level cases plant something directly under an empty root.
  fs::create_directories(path.parent_path());
  switch (kind) {
    case Hostile::fifo:
      EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path << ": " << std::strerror(errno);
      return -1;
    // A relative link in the same directory, pointing at a FIFO named path plus ".fifo", so
    // following it reaches the FIFO.
    case Hostile::fifo_link:
      make_hostile(path.string() + ".fifo", Hostile::fifo);
      fs::create_symlink(path.filename().string() + ".fifo", path);
      return -1;
    case Hostile::socket: {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string text = path.string();
      // sun_path must hold the path and its terminating NUL. bind then creates the socket file,
      // which exists without a listen.
      EXPECT_LT(text.size(), sizeof address.sun_path) << path;
      std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
      EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
          << path << ": " << std::strerror(errno);
      // The caller closes this after the query has run, so the socket is present while the tree is
      // read.
      return fd;
    }
    case Hostile::directory:
      fs::create_directories(path / "inner");
      return -1;
    case Hostile::file:
      std::ofstream(path) << "045e\n";
      return -1;
  }
  return -1;
}

// The query on a thread of its own with a bounded wait: a query that blocks fails the test
// instead of holding it until CTest gives up. nullopt: it did not answer in time (the
// thread is left behind, blocked; the test process ends soon after).
std::optional<std::expected<QueryOutput, std::string>> run_bounded(const fs::path& root) {
  // The task lives in a shared_ptr and the query is moved into it, so a detached thread still
  // stuck after a timeout owns everything it uses.
  auto task = std::make_shared<std::packaged_task<std::expected<QueryOutput, std::string>()>>(
      [query = SysfsDeviceQuery(root.string())]() mutable { return query.run(); });
  auto answer = task->get_future();
  // Detached rather than joined: joining would block on exactly the hang this guards against.
  std::thread([task] { (*task)(); }).detach();
  if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

// Writes the four attributes the query reads, each ending in a newline as the fixture files do.
void write_device(const TempDir& dir, const std::string& name, const std::string& product_id,
                  const std::string& serial) {
  dir.write(name + "/idVendor", "045e\n");
  dir.write(name + "/idProduct", product_id + "\n");
  dir.write(name + "/product", "Xbox Wireless Controller\n");
  dir.write(name + "/serial", serial + "\n");
}

// Sysfs attributes are regular files. Anything else in an attribute's place, a FIFO above
// all (opening one for reading waits for a writer), counts as a missing attribute; the
// devices beside it are listed as usual.
TEST(SysfsDeviceQuery, AnAttributeThatIsNoRegularFileCountsAsMissing) {
  // Only device 1-1 always comes out whole. Device 1-2's line depends on which attribute was
  // replaced: without a usable vendor or product id it is left out, without a product its name
  // field is empty, and without a serial its entry name 1-2 stands in.
  const std::string regular = "Xbox Wireless Controller\tUSB\\VID_045e&PID_0b12\\AAAAAAAAAAAA\n";
  struct Case {
    const char* attribute;
    Hostile kind;
    std::string hostile_line;  // what the device with the hostile attribute gives
  } cases[] = {
      {"idVendor", Hostile::fifo, ""},
      {"idVendor", Hostile::socket, ""},
      {"idVendor", Hostile::directory, ""},
      {"idVendor", Hostile::fifo_link, ""},
      {"idProduct", Hostile::fifo, ""},
      {"idProduct", Hostile::socket, ""},
      {"idProduct", Hostile::directory, ""},
      {"product", Hostile::fifo, "\tUSB\\VID_045e&PID_02ea\\BBBBBBBBBBBB\n"},
      {"product", Hostile::socket, "\tUSB\\VID_045e&PID_02ea\\BBBBBBBBBBBB\n"},
      {"product", Hostile::directory, "\tUSB\\VID_045e&PID_02ea\\BBBBBBBBBBBB\n"},
      {"serial", Hostile::fifo, "Xbox Wireless Controller\tUSB\\VID_045e&PID_02ea\\1-2\n"},
      {"serial", Hostile::socket, "Xbox Wireless Controller\tUSB\\VID_045e&PID_02ea\\1-2\n"},
      {"serial", Hostile::directory, "Xbox Wireless Controller\tUSB\\VID_045e&PID_02ea\\1-2\n"},
      {"serial", Hostile::fifo_link, "Xbox Wireless Controller\tUSB\\VID_045e&PID_02ea\\1-2\n"},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.attribute) + " as " + name_of(c.kind);
    TempDir dir;
    write_device(dir, "1-1", "0b12", "AAAAAAAAAAAA");
    write_device(dir, "1-2", "02ea", "BBBBBBBBBBBB");
    // Removed first because mkfifo, bind and create_symlink fail on an existing path.
    fs::remove(dir.path() / "1-2" / c.attribute);
    const int socket_fd = make_hostile(dir.path() / "1-2" / c.attribute, c.kind);
    const auto output = run_bounded(dir.path());
    if (socket_fd >= 0) close(socket_fd);
    // A non-fatal failure and continue, so one hung case still lets the remaining cases report.
    if (!output) {
      ADD_FAILURE() << label << ": the query did not answer within 5 s";
      continue;
    }
    ASSERT_TRUE(output->has_value()) << label << ": " << output->error();
    EXPECT_EQ((*output)->standard_output, regular + c.hostile_line) << label;
  }
}

// A device entry is a directory (in sysfs a link to one); anything else is no device.
TEST(SysfsDeviceQuery, AnEntryThatIsNoDirectoryIsNoDevice) {
  // An entry 1-2 that is not a directory (FIFO, socket, regular file, or link to a FIFO) must be
  // skipped, while 1-1 and 1-3 on either side are still listed in name order.
  for (Hostile kind : {Hostile::fifo, Hostile::socket, Hostile::file, Hostile::fifo_link}) {
    TempDir dir;
    write_device(dir, "1-1", "0b12", "AAAAAAAAAAAA");
    const int socket_fd = make_hostile(dir.path() / "1-2", kind);
    write_device(dir, "1-3", "02ea", "CCCCCCCCCCCC");
    const auto output = run_bounded(dir.path());
    if (socket_fd >= 0) close(socket_fd);
    const std::string label = std::string("1-2 as ") + name_of(kind);
    // Unlike the attribute test, a timeout here is fatal and ends the test at the first hung kind.
    ASSERT_TRUE(output.has_value()) << label << ": the query did not answer within 5 s";
    ASSERT_TRUE(output->has_value()) << label << ": " << output->error();
    EXPECT_EQ((*output)->standard_output,
              "Xbox Wireless Controller\tUSB\\VID_045e&PID_0b12\\AAAAAAAAAAAA\n"
              "Xbox Wireless Controller\tUSB\\VID_045e&PID_02ea\\CCCCCCCCCCCC\n")
        << label;
  }
}

// Stands in for an event device: logs what it is sent and how many of its kind are open.
struct FakeRumble final : RumbleDevice {
  // open counts live instances: the constructor raises it and the destructor lowers it. That lets
  // the test see that EvdevSlots keeps what it opened and releases it.
  FakeRumble(std::string name, std::vector<std::string>& log, int& open)
      : name(std::move(name)), log(log), open(open) {
    ++open;
  }
  ~FakeRumble() override { --open; }
  bool set_rumble(std::uint16_t strong, std::uint16_t weak) override {
    log.push_back(name + " " + std::to_string(strong) + "/" + std::to_string(weak));
    // Only event4 reports failure, so the test can see set_speeds pass a device's result through.
    return name != "event4";
  }
  std::string name;
  std::vector<std::string>& log;
  int& open;
};

// event_device_paths keeps only "event" followed by digits, sorted by number, so event10 follows
// event5. eventX, event, mouse0 and js0 are dropped. Slots are then filled in that order until
// four devices open: event1 gives nullptr and is skipped, so the slots hold event0, event2, event3
// and event4, and event5 is never opened.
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
    // Slot 1 is event2 and slot 0 is event0, as the log confirms. Slot 3 is event4, whose failure
    // makes set_speeds return false.
    EXPECT_TRUE(slots.set_speeds(1, 65535, 0));
    EXPECT_TRUE(slots.set_speeds(0, 0, 65535));
    EXPECT_FALSE(slots.set_speeds(3, 0, 0));
  }
  EXPECT_EQ(open, 0);  // released with the slots
  EXPECT_EQ(log, (std::vector<std::string>{"event2 65535/0", "event0 0/65535", "event4 0/0"}));
}

// With only the root given, a plain file named event0 and a missing root both leave all four slots
// empty, and set_speeds then returns false. open_rumble_device gives nullptr for /dev/null and for
// a missing path.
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

// The text is the system message followed by the errno in the form "(os error N)".
TEST(OsErrorText, MessageAndCode) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

// now_millis is bracketed by two system_clock readings in milliseconds since the epoch, so it must
// fall between them.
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
