/*
 * Runs the thumbnail cache with the real maker on real files. A PNG is read and scaled, comes back
 * through the main queue and is decoded again to measure it, while a text file has to keep its
 * symbol. The results are then drawn side by side into a picture and searched for the folder's
 * symbol.
 */
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Support/TemporaryFolder.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/Thumbnails/Views/FileThumbnailMaker.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

using namespace harbex;
using harbex::testing::TemporaryFolder;

TEST(FileThumbnailMakerQt, PicturesAreReadOffTheMainThreadAndOtherFilesKeepTheirSymbol) {
    ManualClock clock;
    TemporaryFolder folder;
    // The sides differ so that the check below can tell which one was scaled to the thumbnail's
    // size.
    QImage photo(1200, 800, QImage::Format_RGB32);
    photo.fill(QColor(30, 120, 220));
    const std::string photoPath = folder / "Screenshot 1.png";
    ASSERT_TRUE(photo.save(QString::fromStdString(photoPath)));
    const std::string textPath = folder.file("notes.txt", "hello");

    FileThumbnails thumbnails(std::make_shared<FileThumbnailMaker>());
    std::optional<FileThumbnail> latest;
    // The callback also runs at once, so latest holds a value before the next line reads through
    // it.
    auto subscription = thumbnails.thumbnail(photoPath, 40, [&](const FileThumbnail& t) { latest = t; });
    EXPECT_EQ(latest->image, nullptr);
    // Turns the main queue until the picture is in, and gives false if it never comes.
    ASSERT_TRUE(clock.runUntil([&] { return latest->image != nullptr; }));
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(latest->image->bytes.data(), static_cast<int>(latest->image->bytes.size())));
    EXPECT_EQ(std::min(decoded.width(), decoded.height()), 160); // 2 × 40 points at scale 2, filling the square

    auto text = thumbnails.image(textPath, 40);
    EXPECT_EQ(text.typeSymbol, "doc.text");
    // The condition is never true, so this simply waits 0.3 s: an answer that should not come can
    // only be given time to.
    clock.runUntil([] { return false; }, 0.3);
    EXPECT_EQ(thumbnails.image(textPath, 40).image, nullptr);

    const std::string pngDir = HARBEX_PNG_DIR;
    EXPECT_TRUE(FileSystem::createDirectories(pngDir));
    using namespace ui;
    const View sheet = HStack(Alignment::center, 12,
                              {FileThumbnailView(*latest, 40, 64.0), FileThumbnailView(text, 40),
                               FileThumbnailView(thumbnails.image(folder.folder("Sub"), 40), 40)})
                           .padding(12)
                           .background(Color::white);
    ASSERT_TRUE(writePng(sheet, {220, 64}, 2, pngDir + "/FileThumbnails.png"));
    Inspector inspector(sheet, {220, 64});
    EXPECT_TRUE(inspector.find(SymbolName{"folder"}));
}
