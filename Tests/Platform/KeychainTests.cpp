/*
 * Stores secrets through the keychain and checks what comes back, the modes of the folder and file
 * on disk, and that a secret shows up in neither the log nor an error message. An item is found by
 * its service and account together. Lookups return a result holding an optional, so a missing item
 * and a failed read stay distinct.
 */
#include "Foundation/Log.h"
#include "Platform/Keychain.h"
#include "PlatformTestSupport.h"

#include <sys/stat.h>

using namespace harbex;
using namespace harbex::testing;

class KeychainTests : public PlatformFixture {};

TEST_F(KeychainTests, ItemsRoundTripOwnerOnlyAndTheSecretNeverReachesALog) {
    // Capturing starts before the first keychain call, and the level drops to debug so that the
    // least severe lines are searched too.
    auto capture = Log::captureForTesting();
    Log::setMinimumLevel(LogLevel::debug);
    const std::string secret = "sk-very-secret-token-1234";
    Keychain keychain = Keychain::user();

    // The outer result is a success with nothing inside: an absent item is not an error.
    EXPECT_EQ(*keychain.genericPassword("QZ.Harbex.feedback", "installation"), std::nullopt);
    ASSERT_TRUE(keychain.setGenericPassword("QZ.Harbex.feedback", "installation",
                                            Keychain::Secret(secret.begin(), secret.end())));
    // A second item, read again further down to show that replacing and deleting the first leaves
    // it alone.
    ASSERT_TRUE(keychain.setGenericPassword("Codex Auth", "me", {1, 2, 3}));
    auto read = keychain.genericPassword("QZ.Harbex.feedback", "installation");
    ASSERT_TRUE(read && *read);
    EXPECT_EQ(std::string((*read)->begin(), (*read)->end()), secret);

    ASSERT_TRUE(keychain.setGenericPassword("QZ.Harbex.feedback", "installation", {9}));
    EXPECT_EQ(**keychain.genericPassword("QZ.Harbex.feedback", "installation"), Keychain::Secret{9})
        << "setting again replaces";

    struct stat folder {
    }, file{};
    ASSERT_EQ(stat(keychain.folderPath().c_str(), &folder), 0);
    ASSERT_EQ(stat(keychain.filePath().c_str(), &file), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(file.st_mode & 0777, 0600u);

    ASSERT_TRUE(keychain.deleteGenericPassword("QZ.Harbex.feedback", "installation"));
    EXPECT_TRUE(keychain.deleteGenericPassword("QZ.Harbex.feedback", "installation"))
        << "deleting what is gone succeeds";
    EXPECT_EQ(*keychain.genericPassword("QZ.Harbex.feedback", "installation"), std::nullopt);
    EXPECT_EQ(**keychain.genericPassword("Codex Auth", "me"), (Keychain::Secret{1, 2, 3}));

    // A damaged store fails with a message that names the item, never a secret.
    ASSERT_TRUE(
        keychain.setGenericPassword("Claude Code-credentials", "me", Keychain::Secret(secret.begin(), secret.end())));
    // The secret is part of the damaged text, so an error that quoted the file's content would be
    // caught.
    write(keychain.filePath(), "garbage " + secret, 0600);
    auto damaged = keychain.genericPassword("Claude Code-credentials", "me");
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().message.find(secret), std::string::npos);

    for (const auto& line : capture.lines())
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
    // The minimum level is shared by the whole process and has to be put back for later tests.
    Log::setMinimumLevel(Log::defaultMinimumLevel());
}

TEST_F(KeychainTests, AFolderOpenToOthersIsClosedBeforeSecretsGoIn) {
    const std::string folder = home + "/Library/Keychains";
    EXPECT_TRUE(FileSystem::createDirectories(folder, 0777));
    // The umask can take bits away from the mode passed at creation, so chmod makes sure the
    // folder really starts open to others.
    chmod(folder.c_str(), 0777);
    Keychain keychain(folder);
    ASSERT_TRUE(keychain.setGenericPassword("service", "account", {1}));
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}
