// URLs of the application's scheme as any local program can send them over
// the user's URL socket: "harbex://add?path=…" and "harbex://profile?…",
// handled against a test dock model in a scratch home with a few real items.
// Invariants: only absolute, standardized paths of existing items reach the
// model, at most the request limit of them, and only for the "add" host; a
// profile URL picks among the existing profiles and never makes one; a URL
// that parses prints as text that parses back to the same parts.
// "$HOME" in an input stands for the scratch home, so a corpus can name its items.

#include "Dock/Model/DockProfileStore.h"
#include "Dock/Profiles/ProfileSwitching.h"
#include "Dock/System/FinderAddToDock.h"
#include "Foundation/UserDefaults.h"
#include "FuzzSupport.h"
#include "Platform/URLComponents.h"

#include <algorithm>

using namespace harbex;
using namespace harbex::fuzz;

namespace {

std::string home;

bool isStandardized(const std::string& path) {
    if (path.empty() || path[0] != '/')
        return false;
    if (path.size() > 1 && path.back() == '/')
        return false;
    return path.find("//") == std::string::npos && path.find("/./") == std::string::npos &&
           path.find("/../") == std::string::npos && !path.ends_with("/.") && !path.ends_with("/..");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    home = freshFolder("home");
    ::setenv("HOME", home.c_str(), 1);
    for (const char* folder : {"/Applications/Mail.app", "/Documents/Reports", "/Downloads"})
        std::filesystem::create_directories(home + folder);
    writeFile(home + "/Documents/notes.txt", "notes");
    UserDefaults::setStandard(UserDefaults::inMemory("QZ.Harbex"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    for (auto at = text.find("$HOME"); at != std::string::npos; at = text.find("$HOME", at + home.size()))
        text.replace(at, 5, home);

    const auto parsed = URLComponents::parse(text);
    if (parsed) {
        // An absent and an empty authority are the same URL; every other part must survive printing.
        const std::string printed = parsed->string();
        const auto again = URLComponents::parse(printed);
        FUZZ_CHECK_MSG(again, printed);
        FUZZ_CHECK_MSG(again->scheme == parsed->scheme && again->path == parsed->path, printed);
        FUZZ_CHECK_MSG(again->host.value_or("") == parsed->host.value_or(""), printed);
        FUZZ_CHECK_MSG(again->queryItems.size() == parsed->queryItems.size(), printed);
        for (std::size_t i = 0; i < again->queryItems.size(); ++i)
            FUZZ_CHECK_MSG(again->queryItems[i].name == parsed->queryItems[i].name &&
                               again->queryItems[i].value == parsed->queryItems[i].value,
                           printed);
        FUZZ_CHECK_MSG(again->string() == printed, printed);
    }

    auto& profiles = DockProfileStore::shared();
    const auto before = profiles.profiles.get();

    std::vector<std::string> added;
    int switches = 0;
    FinderAddToDockServices services;
    services.model = [&] {
        return std::optional<DockAdditions>(DockAdditions{[&](const std::string& app) { added.push_back(app); },
                                                          [&](const std::string& path) { added.push_back(path); }});
    };
    services.switchProfile = [&](const URLComponents& url) {
        ++switches;
        ProfileSwitching::handle(url, profiles);
    };
    services.socketPath = home + "/never-listened.sock";
    FinderAddToDock receiver(services);
    // Most inputs are refused; what is checked is what a request may add.
    (void)receiver.handleURL(text);

    FUZZ_CHECK(added.size() <= FinderAddToDock::maximumPathsPerRequest);
    if (!added.empty())
        FUZZ_CHECK(parsed && parsed->scheme == "harbex" && parsed->host == std::string("add"));
    for (const auto& path : added) {
        FUZZ_CHECK_MSG(isStandardized(path), path);
        FUZZ_CHECK_MSG(std::filesystem::exists(path), path);
    }
    if (switches > 0)
        FUZZ_CHECK(parsed && parsed->host == std::string("profile"));

    const auto after = profiles.profiles.get();
    FUZZ_CHECK(after == before);
    const auto active = profiles.activeID.get();
    FUZZ_CHECK(std::any_of(after.begin(), after.end(), [&](const DockProfile& p) { return p.id == active; }));
    return 0;
}
