#pragma once

#include "Widgets/Share/SharePreview.h"

namespace harbex {

class Workspace;

// The desktop's "open with" for a PNG: the applications its associations and
// desktop entries name for "image/png", the default first. Sharing starts the
// chosen one with the file, and answers once it started (or why it did not).
class DesktopSharingPicker final : public SharingPicker {
public:
    explicit DesktopSharingPicker(Workspace& workspace);

    std::vector<Target> targets() const override;
    void share(const std::string& file, const Target& target, Done done) override;

private:
    Workspace& workspace;
};

} // namespace harbex
