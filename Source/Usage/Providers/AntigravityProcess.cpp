/*
 * Finds a running language server by walking /proc and turns it into an endpoint with a port and a
 * token. Each process is narrowed down by its owner, its program name and the token on its command
 * line before its ports are looked up. The ports come from matching the socket inodes among its
 * descriptors with the kernel's TCP tables. The first process with a usable port ends the search,
 * and one that exits midway merely yields nothing and is passed over.
 */
#include "Usage/Providers/AntigravityProcess.h"

#include "Foundation/FileSystem.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace harbex::AntigravityProcess {

namespace {

std::vector<std::string> commandLine(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::vector<std::string> words;
    std::string word;
    // The kernel ends each argument with a NUL, so an argument with spaces stays one word. A
    // process without a command line gives an empty list.
    while (std::getline(file, word, '\0'))
        words.push_back(word);
    return words;
}

bool isLanguageServer(const std::vector<std::string>& words) {
    // A script started through its interpreter has the interpreter first.
    for (std::size_t i = 0; i < std::min<std::size_t>(2, words.size()); ++i)
        if (FileSystem::lastPathComponent(words[i]).starts_with("language_server_"))
            return true;
    return false;
}

// "--csrf_token X" or "--csrf_token=X".
std::optional<std::string> option(const std::vector<std::string>& words, const std::string& name) {
    // The first match wins. Adding "=" to the name keeps a longer option with the same beginning
    // from matching, and a bare name as the last word has no value to give.
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == name && i + 1 < words.size())
            return words[i + 1];
        if (words[i].starts_with(name + "="))
            return words[i].substr(name.size() + 1);
    }
    return std::nullopt;
}

// The socket inodes among the process's descriptors.
std::set<std::string> socketInodes(int pid) {
    std::set<std::string> inodes;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return inodes;
    while (const dirent* entry = ::readdir(dir)) {
        char target[64] = {};
        const std::string link = folder + "/" + entry->d_name;
        // readlink adds no terminating NUL, so the text is cut by the returned length; a failed
        // call gives an empty text that matches nothing.
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        const std::string_view text(target, length > 0 ? std::size_t(length) : 0);
        // "socket:[" is 8 characters long and the closing bracket makes 9: "socket:[48213]" has
        // 14, so the 5 from position 8 on are the inode, 48213.
        if (text.starts_with("socket:[") && text.ends_with("]"))
            inodes.insert(std::string(text.substr(8, text.size() - 9)));
    }
    ::closedir(dir);
    return inodes;
}

// A listening socket's address reaches us over the loopback: 127.x, ::1, or any address.
bool reachableLocally(const std::string& address) {
    if (address.size() == 8) // IPv4, in the kernel's byte order: the first byte last
        return address == "00000000" || address.substr(6, 2) == "7F";
    return address == std::string(32, '0') || address == "00000000000000000000000001000000" ||
           address == "0000000000000000FFFF00000100007F";
}

} // namespace

std::vector<int> listeningPorts(int pid) {
    const std::set<std::string> inodes = socketInodes(pid);
    // A port listed in both tables is kept once, and the set's order gives the lowest first.
    std::set<int> ports;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream file(table);
        std::string line;
        std::getline(file, line); // the header
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
                  inode))
                continue;
            const std::size_t colon = local.find(':');
            if (state != "0A" || colon == std::string::npos || !inodes.count(inode)) // 0A: listening
                continue;
            // The part after the colon is the port in hexadecimal: "0100007F:1F90" gives 8080.
            if (reachableLocally(local.substr(0, colon)))
                ports.insert(int(std::strtol(local.c_str() + colon + 1, nullptr, 16)));
        }
    }
    return {ports.begin(), ports.end()};
}

std::optional<AntigravityLocalServer::Endpoint> find() {
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return std::nullopt;
    std::optional<AntigravityLocalServer::Endpoint> found;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Names such as "self" give 0, and a name with anything after its digits leaves `end`
        // short of the terminator, so only process folders go on.
        if (pid <= 0 || *end)
            continue;
        struct stat info {};
        // Only our own: another user's server is not ours to ask, nor its token ours to read.
        if (::stat(("/proc/" + std::string(entry->d_name)).c_str(), &info) != 0 || info.st_uid != ::getuid())
            continue;
        const auto words = commandLine(int(pid));
        if (!isLanguageServer(words))
            continue;
        const auto token = option(words, "--csrf_token");
        if (!token || token->empty())
            continue;
        // The IDE's own extension server is a port the language server talks to, not one it serves.
        const auto extensionPort = option(words, "--extension_server_port");
        // The lowest port other than the extension server's is taken: with 40001 and 40002 open
        // and 40001 named by the option, it is 40002. If no port is left, the search goes on with
        // the next process.
        for (int port : listeningPorts(int(pid))) {
            if (extensionPort && std::to_string(port) == *extensionPort)
                continue;
            found = AntigravityLocalServer::Endpoint{"http://127.0.0.1:" + std::to_string(port), *token};
            break;
        }
        if (found)
            break;
    }
    ::closedir(proc);
    return found;
}

} // namespace harbex::AntigravityProcess
