// A library preloaded into the tool to make the reads of one file fail midway: the file at
// VANTREL_READ_FAULT_PATH gives its first VANTREL_READ_FAULT_AFTER bytes, and every read
// from there on fails with EIO, as a failing disk or a broken network file system would.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

using read_function = ssize_t (*)(int, void*, size_t);

// The `read` the tool would call without this library.
read_function next_read() {
    static const read_function next = reinterpret_cast<read_function>(dlsym(RTLD_NEXT, "read"));
    return next;
}

// The file whose reads fail, and the byte they fail from; none when the variables are unset.
struct fault {
    bool set = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t after = 0;
};

// Read at the first read, after the tool has entered its directory.
const fault& the_fault() {
    static const fault found = [] {
        fault f;
        const char* path = std::getenv("VANTREL_READ_FAULT_PATH");
        const char* after = std::getenv("VANTREL_READ_FAULT_AFTER");
        struct stat st;
        if (!path || !after || ::stat(path, &st) != 0) return f;
        f = {true, st.st_dev, st.st_ino, static_cast<off_t>(std::strtoll(after, nullptr, 10))};
        return f;
    }();
    return found;
}

// Where a read of `fd` starts when it is the failing file; -1 for any other.
off_t faulty_offset(int fd) {
    const fault& f = the_fault();
    struct stat st;
    if (!f.set || ::fstat(fd, &st) != 0 || st.st_dev != f.device || st.st_ino != f.inode) return -1;
    return ::lseek(fd, 0, SEEK_CUR);
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    const off_t at = faulty_offset(fd);
    if (at >= 0) {
        const off_t after = the_fault().after;
        if (at >= after) {
            errno = EIO;
            return -1;
        }
        if (static_cast<off_t>(count) > after - at) count = static_cast<size_t>(after - at);
    }
    return next_read()(fd, buffer, count);
}
