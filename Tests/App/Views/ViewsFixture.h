#pragma once

#include "App/AppShellFixture.h"
#include "App/Views/WhatsNew.h"

#include <filesystem>

namespace harbex::testing {

// The shell's fixture with the shipped pictures in the bundle, and a folder
// for the pictures of views that tests leave behind to look at.
class ViewsFixture : public AppShellFixture {
protected:
    void SetUp() override {
        AppShellFixture::SetUp();
        for (const char* file : {"AppIcon.png", "Nice69.svg"})
            std::filesystem::copy_file(std::string(HARBEX_APP_RESOURCES) + "/" + file,
                                       bundle + "/Contents/Resources/" + file,
                                       std::filesystem::copy_options::overwrite_existing);
        std::filesystem::create_directories(HARBEX_ARTEFACTS_DIR);
    }
    void TearDown() override {
        WhatsNew::closeForTesting();
        AppShellFixture::TearDown();
    }

    static std::string artefact(const std::string& name) { return std::string(HARBEX_ARTEFACTS_DIR) + "/" + name; }
    static std::string shippedReleaseNotes() {
        return *FileSystem::readFile(std::string(HARBEX_APP_RESOURCES) + "/ReleaseNotes.md");
    }
};

} // namespace harbex::testing
