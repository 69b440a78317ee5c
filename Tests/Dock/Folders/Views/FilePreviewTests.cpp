/*
 * Tests the preview of a single file and the panel that steps through a list of them. The first
 * test writes small files of different kinds, checks which sort of preview each one gets and saves
 * two previews as PNG files. The second drives the panel through its window's scene with key
 * presses, following the current index until the space key closes it.
 */
#include "Dock/Folders/Views/FilePreview.h"
#include "Support/TemporaryFolder.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Scene.h"
#include "UI/Qt/Snapshot.h"
#include "UI/Qt/Windows.h"

#include <QColor>
#include <QImage>

#include <filesystem>
#include <gtest/gtest.h>

namespace harbex::testing {

TEST(FilePreview, PicturesShowAsPicturesTextAsTextAndAnythingElseAsItsIcon) {
    TemporaryFolder folder;
    const std::string text = folder.file("notes.txt", "Shopping list\n- bread\n- tea\n");
    // The explicit length keeps the zero byte and what follows it; without it the string would end
    // after two bytes. The .txt name does not help this file: its contents make it show as an
    // icon.
    const std::string binary = folder.file("data.txt", std::string("\x01\x02\x00\x03", 4));
    // The reverse case: the contents are readable letters, yet the .mov name leads to an icon and
    // not to text.
    const std::string movie = folder.file("clip.mov", "moov");
    const std::string picture = folder / "dot.png";
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 40));
    ASSERT_TRUE(image.save(QString::fromStdString(picture)));

    struct Case {
        std::string path;
        const char* shows;
    };
    for (const auto& c : {Case{text, "preview.text"}, Case{binary, "preview.icon"}, Case{movie, "preview.icon"},
                          Case{picture, "preview.image"}}) {
        ui::Inspector inspector(FilePreview(c.path, 0, 1), {640, 480});
        EXPECT_TRUE(inspector.find(ui::TestId{c.shows})) << c.path;
    }
    // The index counts from zero and the label from one, so index 1 of 3 reads "2 of 3".
    ui::Inspector textPreview(FilePreview(text, 1, 3), {640, 480});
    EXPECT_TRUE(textPreview.find("2 of 3"));
    // The directory must exist before the images are written; creating one that is already there
    // is no error.
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    EXPECT_TRUE(ui::writePng(FilePreview(text, 1, 3).background(Color(0.95, 0.95, 0.96)), {640, 480}, 1,
                             std::string(HARBEX_PNG_DIR) + "/folder-preview-text.png"));
    EXPECT_TRUE(ui::writePng(FilePreview(movie, 0, 1).background(Color(0.95, 0.95, 0.96)), {640, 480}, 1,
                             std::string(HARBEX_PNG_DIR) + "/folder-preview-other.png"));
}

TEST(QtPreviewPanel, StepsThroughItsListAndCloses) {
    TemporaryFolder folder;
    const std::vector<std::string> items{folder.file("a.txt", "first"), folder.file("b.txt", "second"),
                                         folder.file("c.txt", "third")};
    QtPreviewPanel panel;
    panel.show(items, 1);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.currentIndex(), 1u);
    auto& scene = panel.window().scene();
    EXPECT_TRUE(scene.keyPressed(ui::KeyPress{"rightArrow", ui::KeyModifier::none, ""}));
    EXPECT_EQ(panel.currentIndex(), 2u);
    // keyPressed() returns whether the key was used. At the last item the arrow is left unused and
    // the index stays at 2.
    EXPECT_FALSE(scene.keyPressed(ui::KeyPress{"rightArrow", ui::KeyModifier::none, ""})) << "no wrap";
    ui::Inspector inspector(scene);
    EXPECT_TRUE(inspector.find("third"));
    EXPECT_TRUE(scene.keyPressed(ui::KeyPress{"space", ui::KeyModifier::none, " "}));
    EXPECT_FALSE(panel.isVisible());
}

} // namespace harbex::testing
