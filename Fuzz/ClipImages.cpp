// Pictures that arrive from outside: an image another application put on the
// clipboard (PNG or TIFF, read from its header), and a share card's picture
// as the renderer hands it over before it is written for a sharing service.
// The first byte picks the reader (and, for a share card, the length of the
// file name that comes first); the rest is the bytes.
// Invariants: a clipboard image has a positive, finite size; a share picture
// is written only when it decodes to a real size, and then whole, into a
// folder of its own directly inside the share folder, with a ".png" name.

#include "FuzzSupport.h"
#include "Widgets/Clipboard/ClipImage.h"
#include "Widgets/Share/ShareImage.h"
#include "Widgets/Share/ShareImageFiles.h"
#include "Widgets/Share/Views/ShareImageRendering.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <set>
#include <variant>

using namespace harbex;
using namespace harbex::fuzz;

namespace {

void clipboard(const char* type, const Bytes& data) {
    const auto size = decodeClipImage(type, data);
    if (size)
        FUZZ_CHECK(std::isfinite(size->width) && std::isfinite(size->height) && size->width >= 1 && size->height >= 1);
}

void shareCard(std::string_view bytes, std::size_t nameLength) {
    nameLength = std::min(nameLength, bytes.size());
    const std::string name(bytes.substr(0, nameLength));
    const ShareImage::Bytes picture(bytes.begin() + static_cast<std::ptrdiff_t>(nameLength), bytes.end());

    const std::string parent = freshFolder("share");
    ShareImageFiles files(parent);
    ShareImage::Configuration configuration;
    configuration.title = "Card";
    configuration.fileName = [&] { return name; };
    configuration.render = [&](const std::set<std::string>&) { return std::optional<ShareImage::Bytes>(picture); };
    const auto outcome = ShareImage::produce(configuration, {}, ShareImageRendering::decode, files);
    const auto* rendered = std::get_if<ShareImage::Rendered>(&outcome);
    if (!rendered)
        return;
    FUZZ_CHECK(rendered->png == picture);
    FUZZ_CHECK(rendered->pixelSize.width >= 1 && rendered->pixelSize.height >= 1);
    const std::filesystem::path file(rendered->file);
    FUZZ_CHECK_MSG(file.extension() == ".png", rendered->file);
    const auto folder = std::filesystem::weakly_canonical(file.parent_path().parent_path());
    FUZZ_CHECK_MSG(folder == std::filesystem::weakly_canonical(files.shareFolder()), rendered->file);
    const std::string written = readFile(rendered->file);
    FUZZ_CHECK(ShareImage::Bytes(written.begin(), written.end()) == picture);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The image reader warns about every damaged picture; thousands a second say nothing.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const Bytes rest(data + 1, data + size);
    switch (data[0] % 3) {
    case 0: clipboard(PasteboardType::png, rest); break;
    case 1: clipboard(PasteboardType::tiff, rest); break;
    case 2: shareCard(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), data[0] / 3 % 40); break;
    }
    return 0;
}
