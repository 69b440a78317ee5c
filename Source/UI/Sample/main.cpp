// Shows the sample card in a window. `--screenshot out.png` writes the
// window's picture and quits, which is how the card gets looked at.
#include "UI/Qt/Windows.h"
#include "UI/Sample/SampleCard.h"
#include "UI/Services.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>

using namespace harbex::ui;

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The services start out as test doubles, so this comes before any window is made.
    Services::shared().useQt();
    const char* screenshot = nullptr;
    // Stopping one short of the end keeps `argv[i + 1]` a real argument: a trailing `--screenshot`
    // is ignored, and of several the last wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0)
            screenshot = argv[i + 1];

    sample::SampleCardState state;
    // The content closure needs the window while that is still being constructed, so it goes
    // through this pointer, set right afterwards.
    Window* window = nullptr;
    Window w("Sample Card", [&] {
        return sample::sampleCard(state, [&](sample::SampleCardState next) {
            state = next;
            withAnimation(Animation::spring(0.4, 0.85), [&] { window->scene().invalidate(); });
        });
    });
    window = &w;
    w.sizeToFit();
    w.show();
    if (screenshot) {
        // Fires once the event loop runs; the exit status tells whether the picture was saved.
        QTimer::singleShot(300, &w, [&] {
            const bool saved = w.grabContents().save(QString::fromLocal8Bit(screenshot), "PNG");
            std::fprintf(stderr, saved ? "Wrote %s\n" : "Could not write %s\n", screenshot);
            application.exit(saved ? 0 : 1);
        });
    }
    return application.exec();
}
