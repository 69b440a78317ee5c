/*
 * Checks how the favourites stored by GNOME and KDE are read from their raw text into lists of ids
 * or URLs, in the order written.
 */
#include "Platform/DesktopFavourites.h"

#include <gtest/gtest.h>

using namespace harbex;

TEST(DesktopFavouritesTests, TheDesktopsListsAreReadAsTheyAreWritten) {
    EXPECT_EQ(DesktopFavourites::gnomeFavourites("['org.gnome.Nautilus.desktop', 'firefox-esr.desktop']\n"),
              (std::vector<std::string>{"org.gnome.Nautilus.desktop", "firefox-esr.desktop"}));
    // An empty list carries its type in front, which must not be read as an item.
    EXPECT_EQ(DesktopFavourites::gnomeFavourites("@as []\n"), std::vector<std::string>{});
    EXPECT_EQ(DesktopFavourites::gnomeFavourites("['it\\'s.desktop']"), std::vector<std::string>{"it's.desktop"});

    // The later group also has launchers, but the two lists are not merged.
    EXPECT_EQ(DesktopFavourites::kdeLaunchers("[Containments][1][General]\nfoo=1\n"
                                              "launchers=applications:org.kde.dolphin.desktop,file:///opt/x.desktop\n"
                                              "[Containments][9]\nlaunchers=applications:later.desktop\n"),
              (std::vector<std::string>{"applications:org.kde.dolphin.desktop", "file:///opt/x.desktop"}))
        << "the first task manager with launchers";
}
