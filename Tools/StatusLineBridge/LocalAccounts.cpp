// The tool is linked statically so that it starts without the dynamic loader.
// A static program can't load the C library's name-service modules, so its
// account lookups (Foundation asks for the home folder when HOME is unset, and
// for "~name") are answered here from the local password file alone. The
// linker sends every call of getpwuid_r and getpwnam_r to these two.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pwd.h>
#include <sys/types.h>

namespace {

template <typename Matches>
int findAccount(Matches matches, passwd* account, char* buffer, std::size_t size, passwd** found) {
    *found = nullptr;
    std::FILE* file = std::fopen("/etc/passwd", "re");
    if (!file)
        return 0; // no such account
    int status = 0;
    passwd* entry = nullptr;
    while ((status = ::fgetpwent_r(file, account, buffer, size, &entry)) == 0) {
        if (matches(*entry)) {
            *found = entry;
            break;
        }
    }
    std::fclose(file);
    // ENOENT only says the file ended; ERANGE asks the caller for a larger buffer.
    return status == ERANGE ? ERANGE : 0;
}

} // namespace

extern "C" int __wrap_getpwuid_r(uid_t uid, passwd* account, char* buffer, std::size_t size, passwd** found) {
    return findAccount([uid](const passwd& entry) { return entry.pw_uid == uid; }, account, buffer, size, found);
}

extern "C" int __wrap_getpwnam_r(const char* name, passwd* account, char* buffer, std::size_t size, passwd** found) {
    return findAccount([name](const passwd& entry) { return std::strcmp(entry.pw_name, name) == 0; }, account, buffer,
                       size, found);
}
