#include "io/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "core/removal_on_signal.h"

namespace pv {
namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask
// Room for the dot, the writer and the random suffix in any name the
// directory takes.
constexpr size_t kMaxTempLeaf = 200;
constexpr int kNameAttempts = 100;
constexpr size_t kSuffixLength = 6;
constexpr char kNameLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string directory_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string leaf_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a link names, so the rename replaces it and not the link.
std::string resolved(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return path;
  return buffer;
}

// The machine, in a temporary's name: a process id says whether the writer
// lives only on the machine that ran it (a shared folder has several).
std::string host_tag() {
  char name[HOST_NAME_MAX + 1] = {};
  gethostname(name, sizeof name - 1);
  uint32_t hash = 2166136261u;  // FNV-1a
  for (const char* c = name; *c != '\0'; ++c)
    hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
  char tag[9];
  std::snprintf(tag, sizeof tag, "%08x", hash);
  return tag;
}

// ".LEAF.PID.HOST." before the random suffix: whose temporary it is.
std::string temporary_stem(const std::string& target, pid_t pid) {
  return directory_of(target) + "/." + leaf_of(target).substr(0, kMaxTempLeaf) + "." +
         std::to_string(pid) + "." + host_tag() + ".";
}

bool all_of_class(std::string_view text, size_t length, int (*is_class)(int)) {
  return text.size() == length && std::all_of(text.begin(), text.end(), [&](char c) {
           return is_class(static_cast<unsigned char>(c)) != 0;
         });
}

// The process that wrote `leaf`, when it is one of our temporary names made
// on this machine; 0 otherwise.
pid_t writer_of(std::string_view leaf, const std::string& host) {
  if (leaf.size() < 2 || leaf.front() != '.') return 0;
  const size_t suffix = leaf.rfind('.');
  if (!all_of_class(leaf.substr(suffix + 1), kSuffixLength, isalnum)) return 0;
  leaf.remove_suffix(leaf.size() - suffix);
  const size_t tag = leaf.rfind('.');
  if (tag == std::string_view::npos || leaf.substr(tag + 1) != host) return 0;
  leaf.remove_suffix(leaf.size() - tag);
  const size_t pid = leaf.rfind('.');
  if (pid == 0 || pid == std::string_view::npos) return 0;
  const std::string_view digits = leaf.substr(pid + 1);
  if (digits.empty() || digits.size() > 9 || !all_of_class(digits, digits.size(), isdigit))
    return 0;
  return static_cast<pid_t>(std::stol(std::string(digits)));
}

// Gone, or a zombie its parent has not waited for yet (a worker whose
// parent was killed with it, until the orphan is reaped).
bool has_ended(pid_t pid) {
  if (kill(pid, 0) != 0) return errno == ESRCH;
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* stat_file = std::fopen(path, "re");
  if (stat_file == nullptr) return false;
  // "PID (COMMAND) STATE ...": the command may hold spaces and parentheses.
  char line[512] = {};
  const bool read = std::fgets(line, sizeof line, stat_file) != nullptr;
  std::fclose(stat_file);
  const char* end_of_command = read ? std::strrchr(line, ')') : nullptr;
  return end_of_command != nullptr && end_of_command[1] == ' ' && end_of_command[2] == 'Z';
}

// O_EXCL makes any name safe; the suffix only has to differ between
// attempts and between processes writing beside the same target.
std::string random_suffix() {
  static uint64_t counter = 0;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t seed = (static_cast<uint64_t>(getpid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
                  (++counter * 0x9E3779B97F4A7C15u);
  std::string suffix;
  for (size_t i = 0; i < kSuffixLength; ++i) {
    suffix += kNameLetters[seed % (sizeof kNameLetters - 1)];
    seed /= sizeof kNameLetters - 1;
  }
  return suffix;
}

// Puts `from` at `to` unless something is there already; the link fallback
// serves file systems whose rename cannot refuse to replace.
int rename_without_replacing(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (link(from, to) != 0) return -1;
  unlink(from);
  return 0;
}

}  // namespace

OutputFile::OutputFile(std::string path, SpecialTarget special, LinkTarget link)
    : path_(std::move(path)), special_(special), link_(link) {}

OutputFile::~OutputFile() {
  discard();
}

int OutputFile::open() {
  descriptor_ = create();
  return descriptor_;
}

int OutputFile::create() {
  struct stat existing {};
  if (link_ == LinkTarget::ReplaceLink && lstat(path_.c_str(), &existing) == 0 &&
      S_ISLNK(existing.st_mode)) {
    target_ = path_;
    replaces_ = true;
    return write_beside(target_, kNewFileMode);
  }
  if (stat(path_.c_str(), &existing) != 0) {
    struct stat link {};
    // A dangling link is not a new file: the rename would fail on it.
    if (errno != ENOENT || lstat(path_.c_str(), &link) == 0) return -1;
    target_ = path_;
    return write_beside(target_, kNewFileMode);
  }
  if (!S_ISREG(existing.st_mode)) {
    if (special_ == SpecialTarget::WriteInPlace) return open_in_place();
    errno = EINVAL;
    return -1;
  }
  if (faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0) return -1;
  target_ = resolved(path_);
  replaces_ = true;
  // A file in a directory that takes no temporary file is refused with the
  // directory's reason: written in place, a failure would cut it.
  const int temp = write_beside(target_, existing.st_mode & 07777);
  if (temp >= 0) fchmod(temp, existing.st_mode & 07777);
  return temp;
}

int OutputFile::write_beside(const std::string& target, unsigned permissions) {
  const std::string stem = temporary_stem(target, getpid());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = stem + random_suffix();
    // Created and listed for removal with no signal in between.
    SignalsHeld held;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          static_cast<mode_t>(permissions));
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    write_path_ = name;
    removable_ = true;
    signal_slot_ = remove_on_signal(write_path_.c_str());
    return fd;
  }
  errno = EEXIST;
  return -1;
}

int OutputFile::open_in_place() {
  write_path_ = path_;
  replaces_ = false;
  return ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
}

bool OutputFile::commit() {
  if (removable_) {
    const int placed = replaces_ ? std::rename(write_path_.c_str(), target_.c_str())
                                 : rename_without_replacing(write_path_.c_str(), target_.c_str());
    if (placed != 0) {
      const int error = errno;
      discard();
      errno = error;
      return false;
    }
  }
  keep_on_signal(signal_slot_);
  signal_slot_ = -1;
  removable_ = false;
  return true;
}

void OutputFile::discard() {
  if (removable_) unlink(write_path_.c_str());
  removable_ = false;
  keep_on_signal(signal_slot_);
  signal_slot_ = -1;
}

void remove_temporaries_of(const std::string& path, pid_t writer) {
  const std::string stem = leaf_of(temporary_stem(resolved(path), writer));
  const std::string directory = directory_of(resolved(path));
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view leaf = entry->d_name;
    if (leaf.size() == stem.size() + kSuffixLength && leaf.substr(0, stem.size()) == stem)
      unlinkat(dirfd(listing), entry->d_name, 0);
  }
  closedir(listing);
}

void remove_stale_temporaries(const std::string& directory) {
  const std::string host = host_tag();
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = readdir(listing)) {
    const pid_t writer = writer_of(entry->d_name, host);
    if (writer > 0 && has_ended(writer)) unlinkat(dirfd(listing), entry->d_name, 0);
  }
  closedir(listing);
}

}  // namespace pv
