#pragma once

#include "Foundation/Date.h"

#include <optional>
#include <string>
#include <vector>

namespace harbex {

// The release notes the application ships in its bundle ("ReleaseNotes.md"),
// parsed into releases, newest first as the file lists them.
//
// The file's format: "## <version>" opens a release; a line starting with
// "Build " holds its metadata, parts separated by middle dots
// ("Build 57 · 2025-06-01 · Beta Channel", "Internal Build",
// "Replaced by Build 58", "Originally Keelvan 1.3 (Build 40)"); "### <title>"
// opens a group of items; "- <text>" is an item (Markdown). Everything else
// is ignored.
struct ReleaseNotes {
    struct Group {
        std::string title;
        std::vector<std::string> changes;
        bool operator==(const Group&) const = default;
    };

    struct Release {
        std::string version;
        std::optional<int> build;
        std::optional<Date> date; // the day's local midnight
        bool isBeta = false;
        bool isInternal = false;
        std::optional<int> replacedBy;
        std::optional<std::string> originalVersion;
        std::optional<int> originalBuild;
        std::vector<std::string> highlights; // the first "Highlights" group
        std::vector<Group> groups;           // every other group

        // "57-1.4.0"; "-1-1.4.0" without a build.
        std::string id() const;
        // The version, and the original one in brackets: after a line break
        // for the former product's name, after a space otherwise.
        std::string name() const;
        // The highlights, else the first four items of the groups.
        std::vector<std::string> summary() const;

        // The changelog page of a build: the feed's folder followed by
        // "changelog", then "#build-<n>" when a build is given. None without a
        // feed address in the Info.plist, or when it is not a URL.
        static std::optional<std::string> changelogURL(std::optional<int> build);
        // The same from a given feed address.
        static std::optional<std::string> changelogURL(const std::optional<std::string>& feedAddress,
                                                       std::optional<int> build);

        bool operator==(const Release&) const = default;
    };

    std::vector<Release> releases;

    // Never fails: whatever it does not recognise is skipped.
    static ReleaseNotes parse(const std::string& text);
    // The bundle's notes, read once and kept for the run; empty without the file.
    static const ReleaseNotes& bundled();
    // Forgets the kept notes, so that the next bundled() reads again (tests).
    static void resetBundledForTesting();
};

// The name the application had before it was called Harbex.
inline constexpr const char* formerProductName = "Keelvan";

} // namespace harbex
