// A library preloaded into the tool to make the file system behave as some network and
// FUSE file systems do. VANTREL_FS_FAULT is a comma-separated list of items:
//   rename=ENAME             every rename, renameat and renameat2 fails with that errno;
//   rename-into-place=ENAME  only renames onto a name not of the temporary form fail;
//   trunc-open=ENAME         writing over or making a file in place fails: an open with O_TRUNC
//                            or O_CREAT, or an ftruncate, of a name not of the temporary form;
//   flock=ENAME              every flock fails;
//   rename-delay-ms=N        every rename sleeps N ms first.
// The temporary form is "." + anything + ".vantrel-part", the name of the writer's temporaries.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The errno names the items take.
struct errno_name {
    const char* name;
    int value;
};
constexpr errno_name errno_names[] = {
    {"EPERM", EPERM},     {"ENOSYS", ENOSYS}, {"EXDEV", EXDEV},   {"EACCES", EACCES},
    {"ENOLCK", ENOLCK},   {"EROFS", EROFS},   {"EIO", EIO},       {"ENOSPC", ENOSPC},
    {"EBUSY", EBUSY},     {"EDQUOT", EDQUOT}, {"ENOENT", ENOENT}, {"EINVAL", EINVAL},
    {"ENOTSUP", ENOTSUP},
};

// The errno named by the `length` characters at `text`; EIO for a name not in the table,
// so that a mistyped item still fails loudly.
int errno_of(const char* text, std::size_t length) {
    for (const errno_name& e : errno_names)
        if (std::strlen(e.name) == length && std::strncmp(e.name, text, length) == 0)
            return e.value;
    return EIO;
}

// The faults asked for; 0 for none of a kind.
struct faults {
    int rename_error = 0;
    int rename_into_place_error = 0;
    int trunc_open_error = 0;
    int flock_error = 0;
    long rename_delay_ms = 0;
};

// One "key=value" item of the list into `f`.
void take_item(faults& f, const char* item, std::size_t length) {
    const char* equals = static_cast<const char*>(std::memchr(item, '=', length));
    if (!equals) return;
    const std::size_t key = static_cast<std::size_t>(equals - item);
    const char* value = equals + 1;
    const std::size_t value_length = length - key - 1;
    const auto is = [&](const char* name) {
        return std::strlen(name) == key && std::strncmp(item, name, key) == 0;
    };
    if (is("rename")) f.rename_error = errno_of(value, value_length);
    if (is("rename-into-place")) f.rename_into_place_error = errno_of(value, value_length);
    if (is("trunc-open")) f.trunc_open_error = errno_of(value, value_length);
    if (is("flock")) f.flock_error = errno_of(value, value_length);
    if (is("rename-delay-ms")) f.rename_delay_ms = std::strtol(value, nullptr, 10);
}

const faults& the_faults() {
    static const faults found = [] {
        faults f;
        const char* list = std::getenv("VANTREL_FS_FAULT");
        for (const char* item = list; item && *item;) {
            const char* comma = std::strchr(item, ',');
            const std::size_t length =
                comma ? static_cast<std::size_t>(comma - item) : std::strlen(item);
            take_item(f, item, length);
            item = comma ? comma + 1 : item + length;
        }
        return f;
    }();
    return found;
}

// Whether the last component of `path` is of the temporary form.
bool temporary_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    static constexpr char end[] = ".vantrel-part";
    const std::size_t n = std::strlen(name), e = sizeof end - 1;
    return name[0] == '.' && n > e && std::strcmp(name + n - e, end) == 0;
}

// The error a rename onto `to` fails with, after the delay asked for; 0 to let it through.
int rename_fault(const char* to) {
    const faults& f = the_faults();
    if (f.rename_delay_ms > 0) {
        const timespec pause{f.rename_delay_ms / 1000, (f.rename_delay_ms % 1000) * 1000000};
        nanosleep(&pause, nullptr);
    }
    if (f.rename_error) return f.rename_error;
    if (f.rename_into_place_error && !temporary_name(to)) return f.rename_into_place_error;
    return 0;
}

// The error an open of `path` with `flags` fails with; 0 to let it through.
int open_fault(const char* path, int flags) {
    const int error = the_faults().trunc_open_error;
    const bool in_place = (flags & (O_TRUNC | O_CREAT)) && !temporary_name(path);
    return error && in_place ? error : 0;
}

// The error an ftruncate of `fd` fails with: that of writing over the file it names in place.
int truncate_fault(int fd) {
    if (!the_faults().trunc_open_error) return 0;
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = '\0';
    return open_fault(path, O_TRUNC);
}

template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The mode argument of an open with `flags`, from the rest of its arguments: there is one
// only for an open that may create a file.
mode_t mode_of(int flags, va_list rest) {
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(rest, int)) : 0;
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to) {
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    if (const int error = rename_fault(to)) return errno = error, -1;
    return real(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    if (const int error = rename_fault(to)) return errno = error, -1;
    return real(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    static const auto real =
        next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    if (const int error = rename_fault(to)) return errno = error, -1;
    return real(from_dir, from, to_dir, to, flags);
}

int flock(int fd, int operation) {
    static const auto real = next<int (*)(int, int)>("flock");
    if (const int error = the_faults().flock_error) return errno = error, -1;
    return real(fd, operation);
}

int open(const char* path, int flags, ...) {
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = mode_of(flags, rest);
    va_end(rest);
    if (const int error = open_fault(path, flags)) return errno = error, -1;
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = mode_of(flags, rest);
    va_end(rest);
    if (const int error = open_fault(path, flags)) return errno = error, -1;
    return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = mode_of(flags, rest);
    va_end(rest);
    if (const int error = open_fault(path, flags)) return errno = error, -1;
    return real(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = mode_of(flags, rest);
    va_end(rest);
    if (const int error = open_fault(path, flags)) return errno = error, -1;
    return real(dir, path, flags, mode);
}

// The checked forms a fortified build calls for an open without a mode.
int __open_2(const char* path, int flags) {
    static const auto real = next<int (*)(const char*, int)>("__open_2");
    if (const int error = open_fault(path, flags)) return errno = error, -1;
    return real(path, flags);
}

int __open64_2(const char* path, int flags) {
    static const auto real = next<int (*)(const char*, int)>("__open64_2");
    if (const int error = open_fault(path, flags)) return errno = error, -1;
    return real(path, flags);
}

int __openat_2(int dir, const char* path, int flags) {
    static const auto real = next<int (*)(int, const char*, int)>("__openat_2");
    if (const int error = open_fault(path, flags)) return errno = error, -1;
    return real(dir, path, flags);
}

int __openat64_2(int dir, const char* path, int flags) {
    static const auto real = next<int (*)(int, const char*, int)>("__openat64_2");
    if (const int error = open_fault(path, flags)) return errno = error, -1;
    return real(dir, path, flags);
}

int ftruncate(int fd, off_t length) {
    static const auto real = next<int (*)(int, off_t)>("ftruncate");
    if (const int error = truncate_fault(fd)) return errno = error, -1;
    return real(fd, length);
}

int ftruncate64(int fd, off_t length) {
    static const auto real = next<int (*)(int, off_t)>("ftruncate64");
    if (const int error = truncate_fault(fd)) return errno = error, -1;
    return real(fd, length);
}

int creat(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }

int creat64(const char* path, mode_t mode) {
    return open64(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

}  // extern "C"
