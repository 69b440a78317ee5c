/*
 * Tests how an application folder is read into a bundle description, and how its icon is found and
 * loaded. Most tests write a small Info.plist under the fixture's root, read the folder back and
 * compare fields; others read ready-made apps from the demo world. The last test builds an icon
 * family byte by byte and calls the PNG picker directly, with no folder involved.
 */
#include "Platform/AppBundle.h"
#include "Platform/SystemPaths.h"
#include "PlatformTestSupport.h"

#include <cstdlib>
#include <plist/plist.h>

using namespace harbex;
using namespace harbex::testing;

namespace {

// Converts by parsing the XML into a libplist tree and writing that tree out in binary form. The
// input must be well-formed XML. The library allocates the output buffer, so its bytes are copied
// into the string before the buffer and the tree are freed.
std::string binaryPlist(const std::string& xml) {
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    std::string result(bytes, length);
    free(bytes);
    plist_free(root);
    return result;
}

// Name, display name and executable differ in spelling, so a field filled from the wrong key shows
// up. The icon name has no extension, and LSUIElement is a string where a boolean would be usual;
// both are there to exercise the lenient reading.
const char* fullInfo = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>org.example.sketch</string>
<key>CFBundleName</key><string>Sketch Pad</string>
<key>CFBundleDisplayName</key><string>Sketch Pad Pro</string>
<key>CFBundleShortVersionString</key><string>2.4</string>
<key>CFBundleVersion</key><string>240</string>
<key>CFBundleExecutable</key><string>SketchPad</string>
<key>CFBundleIconFile</key><string>Sketch</string>
<key>LSApplicationCategoryType</key><string>public.app-category.graphics-design</string>
<key>LSUIElement</key><string>YES</string>
</dict></plist>)";

} // namespace

class AppBundleTests : public PlatformFixture {};

TEST_F(AppBundleTests, ReadsXMLAndBinaryInfoPlistsAlike) {
    for (bool binary : {false, true}) {
        // Each format gets its own folder, so the second round cannot pass on files left by the
        // first.
        const std::string app = root + (binary ? "/Applications/Binary.app" : "/Applications/Xml.app");
        write(app + "/Contents/Info.plist", binary ? binaryPlist(fullInfo) : fullInfo);
        // The file only has to exist for the path lookup to succeed. Its content matters later,
        // when loading the icon has to fail.
        write(app + "/Contents/Resources/Sketch.icns", "not an icon");

        auto bundle = AppBundle::read(app + "/");
        ASSERT_TRUE(bundle) << bundle.error().message;
        EXPECT_EQ(bundle->path, app) << "a trailing slash is dropped";
        EXPECT_EQ(bundle->bundleIdentifier, "org.example.sketch");
        EXPECT_EQ(bundle->name, "Sketch Pad");
        // The display name wins over CFBundleName when both are present.
        EXPECT_EQ(bundle->displayedName(), "Sketch Pad Pro");
        EXPECT_EQ(bundle->shortVersion, "2.4");
        EXPECT_EQ(bundle->version, "240");
        EXPECT_EQ(bundle->category, "public.app-category.graphics-design");
        EXPECT_EQ(bundle->executablePath(), app + "/Contents/MacOS/SketchPad");
        EXPECT_EQ(bundle->iconPath(), app + "/Contents/Resources/Sketch.icns")
            << "the extension is found when the plist leaves it out";
        EXPECT_TRUE(bundle->isAgent) << "a YES string counts as set";
        EXPECT_FALSE(bundle->icon()) << "bytes that are no image are an error, not a blank icon";
    }
}

TEST_F(AppBundleTests, MissingKeysLeaveFieldsEmptyAndTheNameFallsBackToTheFolder) {
    const std::string app = root + "/Applications/Bare Bones.app";
    // Two keys are present but unusable, an empty string and an integer; the remaining ones are
    // absent. Both cases have to end as an empty field, not as an error for the whole bundle.
    write(app + "/Contents/Info.plist", R"(<?xml version="1.0"?><plist version="1.0"><dict>
        <key>CFBundleName</key><string></string><key>CFBundleVersion</key><integer>7</integer></dict></plist>)");

    auto bundle = AppBundle::read(app);
    ASSERT_TRUE(bundle);
    EXPECT_FALSE(bundle->bundleIdentifier);
    EXPECT_FALSE(bundle->name) << "an empty name counts as missing";
    EXPECT_FALSE(bundle->version) << "a number where a string belongs counts as missing";
    EXPECT_FALSE(bundle->executablePath());
    EXPECT_FALSE(bundle->iconPath());
    EXPECT_FALSE(bundle->isAgent);
    // With neither name usable, the folder name is shown without its .app ending.
    EXPECT_EQ(bundle->displayedName(), "Bare Bones");
}

TEST_F(AppBundleTests, FolderWithoutUsableInfoPlistIsAnError) {
    // Three different failures: XML that breaks off before its closing tags, a well-formed list
    // whose root is an array instead of a dictionary, and a folder that does not exist.
    write(root + "/Applications/Broken.app/Contents/Info.plist", "<plist><dict>");
    write(root + "/Applications/Listy.app/Contents/Info.plist",
          R"(<?xml version="1.0"?><plist version="1.0"><array/></plist>)");
    EXPECT_FALSE(AppBundle::read(root + "/Applications/Broken.app"));
    EXPECT_FALSE(AppBundle::read(root + "/Applications/Listy.app"));
    EXPECT_FALSE(AppBundle::read(root + "/Applications/Missing.app"));
}

TEST(AppBundleDemoWorld, IconsComeAsPNGBytesAlsoFromAnIconFamily) {
    const std::string world = std::string(HARBEX_TEST_DEMO_WORLD) + "/SystemRoot";
    auto music = AppBundle::read(world + "/Applications/Music.app");
    ASSERT_TRUE(music);
    auto icon = music->icon();
    ASSERT_TRUE(icon) << icon.error().message;
    EXPECT_TRUE(icon->path.ends_with("AppIcon.icns"));
    EXPECT_EQ(icon->format, "png");
    // A PNG signature is 8 bytes long, so this also guards the index below. Byte 0 is 0x89 and the
    // letters PNG start at byte 1.
    ASSERT_GT(icon->bytes.size(), 8u);
    EXPECT_EQ(icon->bytes[1], 'P');

    auto mail = AppBundle::read(world + "/Applications/Mail.app"); // a binary Info.plist
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->bundleIdentifier, "org.harbex.demo.mail");
    auto mailIcon = mail->icon();
    ASSERT_TRUE(mailIcon);
    EXPECT_EQ(mailIcon->format, "png");
}

TEST_F(AppBundleTests, ADrawingIsAnIconFoundWithoutItsExtension) {
    const std::string app = root + "/Applications/Drawn.app";
    write(app + "/Contents/Info.plist", R"(<?xml version="1.0"?><plist version="1.0"><dict>
        <key>CFBundleIconFile</key><string>Drawn</string></dict></plist>)");
    // The declaration and the comment come before the svg element, so a test for the element at
    // the very start of the bytes would miss this drawing.
    const std::string drawing =
        "<?xml version=\"1.0\"?>\n<!-- made by hand -->\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 8 8\"><rect width=\"8\" height=\"8\"/></svg>";
    write(app + "/Contents/Resources/Drawn.svg", drawing);

    auto bundle = AppBundle::read(app);
    ASSERT_TRUE(bundle);
    // The plist says only Drawn, so the lookup has to try the svg ending as well as icns.
    EXPECT_EQ(bundle->iconPath(), app + "/Contents/Resources/Drawn.svg");
    auto icon = bundle->icon();
    ASSERT_TRUE(icon) << icon.error().message;
    EXPECT_EQ(icon->format, "svg");
    EXPECT_EQ(std::string(icon->bytes.begin(), icon->bytes.end()), drawing) << "a drawing passes on unchanged";

    // The demo world's apps are drawings, sharp at any magnification.
    auto notes = AppBundle::read(std::string(HARBEX_TEST_DEMO_WORLD) + "/SystemRoot/Applications/Notes.app");
    ASSERT_TRUE(notes);
    auto notesIcon = notes->icon();
    ASSERT_TRUE(notesIcon) << notesIcon.error().message;
    EXPECT_EQ(notesIcon->format, "svg");
}

TEST(AppBundleIconFamily, PicksTheLargestPNGEntryAndSkipsOthers) {
    // Builds one icon family entry: a four-letter type, a big-endian 32-bit length, then the data.
    // The length counts its own 8 header bytes, so three bytes of data give 11, stored as 0, 0, 0,
    // 11.
    auto entry = [](const std::string& type, const std::vector<std::uint8_t>& data) {
        std::vector<std::uint8_t> bytes(type.begin(), type.end());
        const std::uint32_t length = static_cast<std::uint32_t>(data.size() + 8);
        for (int shift : {24, 16, 8, 0})
            bytes.push_back(static_cast<std::uint8_t>(length >> shift));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return bytes;
    };
    // Makes just the first 24 bytes of a PNG: the signature, the IHDR chunk's length and type,
    // then width and height. Both sizes are big-endian and only their lowest byte is set, so 255
    // is the largest this helper can express. The width's low byte lands at index 19.
    auto png = [](std::uint8_t width) {
        std::vector<std::uint8_t> bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',  0, 0, 0, 13,
                                        'I',  'H', 'D', 'R', 0,    0,    0,    width, 0, 0, 0, width};
        return bytes;
    };
    std::vector<std::uint8_t> body;
    // The largest image is neither first nor last, and an entry without PNG data sits among them,
    // so picking by position would fail.
    for (const auto& part :
         {entry("ic07", png(128)), entry("is32", {1, 2, 3}), entry("ic08", png(255)), entry("ic04", png(16))})
        body.insert(body.end(), part.begin(), part.end());
    // The family has the same layout as an entry, with the other entries as its data. Here these
    // take 3 × 32 + 11 = 107 bytes, so the outer length is 115.
    std::vector<std::uint8_t> family = entry("icns", body);

    auto largest = largestPNGInIconFamily(family);
    ASSERT_TRUE(largest);
    // Index 19 is the width's low byte, which identifies the 255 image. The result therefore
    // starts at the PNG signature, with the entry header removed.
    EXPECT_EQ((*largest)[19], 255);
    // A family without any PNG entry gives no result.
    EXPECT_FALSE(largestPNGInIconFamily(entry("icns", entry("is32", {1, 2, 3}))));
}
