/*
 * Takes and looks up an flock on a serial port's device node and words the result for a user. The
 * kernel says only that a lock is taken, so the holder is found by matching the node against
 * /proc/locks, and its name comes from /proc/PID/comm. A separate scan of the descriptors under
 * /proc finds programs that opened the device without the lock. openFailureReason joins both
 * searches, asking for the lock's holder first.
 */
#include <portlock/port_lock.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace portlock {
namespace {

// Gives an empty name when the process has ended meanwhile, since the open and the getline then
// fail quietly.
std::string commandOf(int pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string command;
    std::getline(comm, command);
    return command;
}

// The holder of an flock on the node with this device number and inode, from /proc/locks:
// "1: FLOCK  ADVISORY  WRITE 1234 00:05:3 0 EOF" (device numbers in hex).
std::optional<Holder> flockHolderOf(const struct stat& node)
{
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, where;
        long pid = 0;
        if (!(fields >> number >> kind)) continue;
        // The arrow stands where the kind would be and shifts the later fields, so such a line
        // cannot be parsed like the others.
        if (kind == "->") {  // a waiter, listed under the holder
            continue;
        }
        if (!(fields >> mode >> access >> pid >> where) || kind != "FLOCK") continue;
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%lu", &major, &minor, &inode) != 3) continue;
        // The lock belongs to the node's inode, so this compares st_dev, the filesystem holding
        // the node, and not st_rdev, the device it stands for. "00:05:3" is major 0, minor 5,
        // inode 3; the inode is decimal.
        if (makedev(major, minor) == node.st_dev && inode == node.st_ino) {
            // A holder in another PID namespace shows as -1 or 0.
            const int visiblePid = pid > 0 ? static_cast<int>(pid) : 0;
            return Holder{visiblePid, visiblePid > 0 ? commandOf(visiblePid) : std::string()};
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<Holder> lockPort(int fd)
{
    // LOCK_NB makes a taken lock fail at once instead of blocking the caller until the holder
    // leaves.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return std::nullopt;
    struct stat node {};
    if (fstat(fd, &node) == 0) {
        if (auto holder = flockHolderOf(node)) return holder;
    }
    return Holder{};  // taken by someone this process cannot see
}

std::optional<Holder> lockHolder(const std::string& devicePath)
{
    struct stat node {};
    // A path that cannot be examined also gives nullopt, so the result does not prove that the
    // device exists.
    if (stat(devicePath.c_str(), &node) != 0) return std::nullopt;
    return flockHolderOf(node);
}

std::vector<Holder> processesWithDeviceOpen(const std::string& devicePath)
{
    std::vector<Holder> holders;
    struct stat device {};
    if (stat(devicePath.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return holders;

    const int self = getpid();
    std::error_code error;
    for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const int pid = std::stoi(name);
        if (pid == self) continue;
        std::error_code unreadable;  // another user's process, or one that just ended
        for (const auto& descriptor : std::filesystem::directory_iterator(process.path() / "fd", unreadable)) {
            struct stat target {};
            // stat follows the descriptor's link to the open file. Comparing st_rdev matches the
            // device itself, whichever node it was opened through.
            if (stat(descriptor.path().c_str(), &target) == 0 && S_ISCHR(target.st_mode)
                && target.st_rdev == device.st_rdev) {
                holders.push_back(Holder{pid, commandOf(pid)});
                // One entry for each process is enough, however many descriptors it has on the
                // device.
                break;
            }
        }
    }
    return holders;
}

std::string inUseText(const Holder& holder)
{
    // PID 0 marks a holder known to exist but not visible, so no number is shown.
    if (holder.pid <= 0) return "port in use by another program";
    std::string text = "port in use by PID " + std::to_string(holder.pid);
    if (!holder.command.empty()) text += " (" + holder.command + ")";
    return text;
}

std::string openFailureReason(const std::string& devicePath, int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
        return "Permission denied on " + devicePath
            + ": add yourself to the dialout group (sudo adduser $USER dialout, then log in again),"
              " or install the suite's package, whose udev rule /usr/lib/udev/rules.d/70-varnholt.rules"
              " opens the maker's adapters to the user at the desk, and plug the adapter in again.";
    case EBUSY:
    case EWOULDBLOCK: {
        // The lock's holder is the surest answer. Without one, the first process found with the
        // device open is named, and failing that the text says "another program".
        std::optional<Holder> holder = lockHolder(devicePath);
        if (!holder) {
            const std::vector<Holder> others = processesWithDeviceOpen(devicePath);
            if (!others.empty()) holder = others.front();
        }
        return devicePath + ": " + inUseText(holder.value_or(Holder{})) + ".";
    }
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return devicePath + " does not exist: is the adapter plugged in?";
    default:
        return devicePath + ": " + std::strerror(err) + ".";
    }
}

} // namespace portlock
