/*
 * Builds the device list by appending to one vector in two passes, sysfs first and then a
 * directory of announcement files. An entry that can't be read or parsed is skipped without a
 * report, so trouble shows only as a shorter list. A simulated device counts only while another
 * open file holds a lock on its announcement, which the scan finds out by trying to take the lock
 * itself. Scanning therefore changes the directory: announcements found unlocked are deleted.
 */
#include "usb_devices.h"

#include <corvex/simulated_usb.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <tuple>

namespace corvex {
namespace {

namespace fs = std::filesystem;

// A Tavrin Lite announces itself with this product string; its USB product id is its
// model code.
constexpr std::string_view kProductPrefix = "Tavrin";

bool isModelCode(long model)
{
    // The upper bound is the 16-bit range of a USB product id, which also makes the later casts
    // from long to int lossless.
    return model > 0 && model <= 0xFFFF;
}

std::string firstLine(const fs::path& file)
{
    // A missing or unreadable file gives an empty string, which then fails both the product prefix
    // test and number().
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::optional<long> number(std::string_view text, int base = 10)
{
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars stops at the first character that doesn't fit, so the end check is what refuses
    // "12x". A minus sign is accepted, which leaves range checks to the callers.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

void addRealDevices(std::vector<UsbDevice>& devices)
{
    std::error_code error;
    std::vector<fs::path> ttys;
    for (const fs::directory_entry& entry : fs::directory_iterator("/sys/class/tty", error))
        if (entry.path().filename().string().starts_with("ttyACM"))
            ttys.push_back(entry.path());
    // Directory order is unspecified, so the paths are sorted to keep the list stable. The order
    // is textual: ttyACM10 comes before ttyACM2.
    std::sort(ttys.begin(), ttys.end());
    for (const fs::path& tty : ttys) {
        // device → the USB interface; its parent is the USB device with the descriptors.
        const fs::path usbDevice = fs::canonical(tty / "device", error).parent_path();
        // A tty can vanish between the listing and this lookup. canonical() clears the error when
        // it succeeds, so one failure doesn't spoil the next entry.
        if (error)
            continue;
        if (!firstLine(usbDevice / "product").starts_with(kProductPrefix))
            continue;
        // sysfs writes the id in hexadecimal without a prefix: "0102" becomes 258.
        std::optional<long> model = number(firstLine(usbDevice / "idProduct"), 16);
        if (model && isModelCode(*model))
            devices.push_back({static_cast<int>(*model), "/dev/" + tty.filename().string()});
    }
}

bool directoryIsPrivate(const std::string& directory)
{
    struct stat info{};
    // lstat doesn't follow a symbolic link, so a link to a directory is refused too. Mode 0755
    // passes, while 0775 fails on its group write bit.
    return lstat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The pseudo-terminal an announcement names while its device lives. An entry whose lock
// nobody holds was left by a process that ended without removing it, and is removed here.
std::optional<std::string> liveDevicePath(const fs::path& entry, int fd)
{
    struct stat opened{};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))
        return std::nullopt;
    // A shared lock is refused only while someone holds an exclusive one, so two scans at the same
    // moment don't take each other for the device's owner.
    if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
        // Only if the name still means the file locked here: a new process may have just
        // announced a device under the same name.
        struct stat named{};
        if (stat(entry.c_str(), &named) == 0 && named.st_ino == opened.st_ino && named.st_dev == opened.st_dev)
            unlink(entry.c_str());
        return std::nullopt;
    }
    if (errno != EWOULDBLOCK)
        return std::nullopt;
    char text[256];
    const ssize_t length = read(fd, text, sizeof text);
    const std::string_view content(text, length > 0 ? static_cast<size_t>(length) : 0);
    const std::string_view line = content.substr(0, content.find('\n'));
    // Equal sizes mean no newline was found, so the path may be cut short. "/dev/pts/7\n" passes
    // with a line of 10 characters in a content of 11.
    if (!line.starts_with("/dev/pts/") || line.size() == content.size())
        return std::nullopt;
    return std::string(line);
}

std::optional<std::string> liveDevicePath(const fs::path& entry)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO, and O_NOFOLLOW refuses a symbolic link.
    // Closing the descriptor below also drops a lock taken during the check.
    const int fd = open(entry.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> path = liveDevicePath(entry, fd);
    close(fd);
    return path;
}

void addSimulatedDevices(std::vector<UsbDevice>& devices)
{
    const std::string directory = simulatedUsbDirectory();
    if (!directoryIsPrivate(directory))
        return;
    std::vector<std::tuple<long, long, UsbDevice>> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        const size_t firstDot = name.find('.');
        // Without a first dot, npos + 1 wraps to 0 and this search finds nothing either, so the
        // test below covers both cases.
        const size_t secondDot = name.find('.', firstDot + 1);
        if (firstDot == std::string::npos || secondDot == std::string::npos)
            continue;
        std::optional<long> pid = number(std::string_view(name).substr(0, firstDot));
        std::optional<long> index = number(std::string_view(name).substr(firstDot + 1, secondDot - firstDot - 1));
        // "4711.0.258" gives process 4711, index 0 and model 258. A further dot would stay in this
        // last part and make number() refuse it.
        std::optional<long> model = number(std::string_view(name).substr(secondDot + 1));
        if (!pid || !index || !model || !isModelCode(*model) || *pid <= 0)
            continue;
        std::optional<std::string> devicePath = liveDevicePath(entry.path());
        if (!devicePath)
            continue;
        found.emplace_back(*pid, *index, UsbDevice{static_cast<int>(*model), *devicePath});
    }
    // Compares numbers, not file names, so process 900 comes before 1000. The device is left out
    // of the key because UsbDevice defines no ordering.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    for (auto& entry : found)
        devices.push_back(std::move(std::get<2>(entry)));
}

} // namespace

std::vector<UsbDevice> findUsbDevices()
{
    std::vector<UsbDevice> devices;
    addRealDevices(devices);
    addSimulatedDevices(devices);
    return devices;
}

} // namespace corvex
