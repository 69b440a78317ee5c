/*
 * Answers which types a file name extension belongs to, as a list that starts with the type's own
 * identifier and goes on with its supertypes. The constants below are the shared tails of such
 * lists; `with` puts one identifier in front of a tail, and `table` maps extensions to the
 * finished lists. `typeTree` lowers the extension's case, looks it up and hands back a copy. The
 * table does not change once it is built.
 */
#include "Platform/UniformTypes.h"

#include <cctype>
#include <map>

namespace harbex::UniformTypes {

namespace {

using Tree = std::vector<std::string>;

// The first lookup copies these tails into the table, so it must come after this file's globals
// are initialised; a lookup from another file's static initialiser could run too early.
const Tree text{"public.text", "public.data", "public.item", "public.content"};
const Tree plainText{"public.plain-text", "public.text", "public.data", "public.item", "public.content"};
// Supertypes are repeated in full, since nothing links one tail to another: a change to
// `plainText` has to be made here and in `script` as well.
const Tree sourceCode{"public.source-code", "public.plain-text", "public.text",
                      "public.data",        "public.item",       "public.content"};
const Tree script{"public.script", "public.source-code", "public.plain-text", "public.text",
                  "public.data",   "public.item",        "public.content"};
const Tree image{"public.image", "public.data", "public.item", "public.content"};
const Tree movie{"public.movie", "public.audiovisual-content", "public.data", "public.item", "public.content"};
const Tree audio{"public.audio", "public.audiovisual-content", "public.data", "public.item", "public.content"};
// `public.composite-content` stands here but not in `spreadsheet`, so the tree of "key" holds it
// and that of "xlsx" does not.
const Tree presentation{"public.presentation", "public.composite-content", "public.content", "public.data",
                        "public.item"};
const Tree spreadsheet{"public.spreadsheet", "public.content", "public.data", "public.item"};
const Tree composite{"public.composite-content", "public.content", "public.data", "public.item"};
// This tail has no `public.content`: "zip" gets four identifiers, its own and these three.
const Tree archive{"public.archive", "public.data", "public.item"};

// Calls nest where a supertype is in no tail: "csv" puts its delimited-text parent before `text`
// and then its own type before that, which gives six identifiers, nearest first.
Tree with(std::string own, const Tree& parents) {
    Tree tree{std::move(own)};
    tree.insert(tree.end(), parents.begin(), parents.end());
    return tree;
}

const std::map<std::string, Tree>& table() {
    // Built on the first call and kept until the process ends; should several threads arrive at
    // once, the language lets one build it while the others wait.
    static const std::map<std::string, Tree> types{
        {"txt", plainText},
        {"text", plainText},
        {"md", with("net.daringfireball.markdown", plainText)},
        {"markdown", with("net.daringfireball.markdown", plainText)},
        {"rtf", with("public.rtf", text)},
        {"html", with("public.html", text)},
        {"htm", with("public.html", text)},
        {"xml", with("public.xml", text)},
        {"json", with("public.json", text)},
        {"csv", with("public.comma-separated-values-text", with("public.delimited-values-text", text))},
        {"log", with("com.apple.log", plainText)},
        {"pdf", with("com.adobe.pdf", composite)},
        {"doc", with("com.microsoft.word.doc", composite)},
        {"docx", with("org.openxmlformats.wordprocessingml.document", composite)},
        {"pages", with("com.apple.iwork.pages.sffpages", composite)},
        {"key", with("com.apple.iwork.keynote.sffkey", presentation)},
        {"ppt", with("com.microsoft.powerpoint.ppt", presentation)},
        {"pptx", with("org.openxmlformats.presentationml.presentation", presentation)},
        {"numbers", with("com.apple.iwork.numbers.sffnumbers", spreadsheet)},
        {"xls", with("com.microsoft.excel.xls", spreadsheet)},
        {"xlsx", with("org.openxmlformats.spreadsheetml.sheet", spreadsheet)},
        {"png", with("public.png", image)},
        {"jpg", with("public.jpeg", image)},
        {"jpeg", with("public.jpeg", image)},
        {"gif", with("com.compuserve.gif", image)},
        {"heic", with("public.heic", image)},
        {"tiff", with("public.tiff", image)},
        {"svg", with("public.svg-image", image)},
        {"mov", with("com.apple.quicktime-movie", movie)},
        {"mp4", with("public.mpeg-4", movie)},
        {"m4v", with("com.apple.m4v-video", movie)},
        // What the system types "ts" as: a video stream, whatever a developer means by it.
        {"ts", with("public.mpeg-2-transport-stream", movie)},
        {"mp3", with("public.mp3", audio)},
        {"m4a", with("com.apple.m4a-audio", audio)},
        {"wav", with("com.microsoft.waveform-audio", audio)},
        {"aiff", with("public.aiff-audio", audio)},
        {"c", with("public.c-source", sourceCode)},
        {"h", with("public.c-header", sourceCode)},
        {"cpp", with("public.c-plus-plus-source", sourceCode)},
        {"hpp", with("public.c-plus-plus-header", sourceCode)},
        {"swift", with("public.swift-source", sourceCode)},
        {"m", with("public.objective-c-source", sourceCode)},
        {"java", with("com.sun.java-source", sourceCode)},
        {"rs", with("public.rust-source", sourceCode)},
        {"go", with("public.go-source", sourceCode)},
        {"py", with("public.python-script", script)},
        {"rb", with("public.ruby-script", script)},
        {"js", with("com.netscape.javascript-source", script)},
        {"sh", with("public.shell-script", script)},
        {"zsh", with("public.zsh-script", script)},
        {"zip", with("public.zip-archive", archive)},
        {"gz", with("org.gnu.gnu-zip-archive", archive)},
        {"dmg", {"com.apple.disk-image-udif", "public.disk-image", "public.data", "public.item"}},
    };
    return types;
}

} // namespace

std::vector<std::string> typeTree(std::string_view fileExtension) {
    // The table's keys are lower case and have no leading dot: "PY" becomes "py" and finds eight
    // identifiers, from `public.python-script` to `public.content`, while ".py" finds nothing.
    std::string key(fileExtension);
    // The cast is needed because `std::tolower` is undefined for most negative values, and a byte
    // above 127 is negative where `char` is signed.
    for (char& c : key)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    auto found = table().find(key);
    return found == table().end() ? Tree{} : found->second;
}

} // namespace harbex::UniformTypes
