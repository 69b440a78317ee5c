// The editor of another program's "settings.json": it owns a few top-level
// members and must leave every other byte alone. Invariants: what it accepts
// reads back unchanged; setting a member gives exactly that value and keeps
// the document an object; removing it leaves an object without that member's
// first occurrence; nothing it refuses is ever written.

#include "Usage/History/JSONObjectText.h"

#include "FuzzSupport.h"

#include <nlohmann/json.hpp>

using namespace harbex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto made = JSONObjectText::make(text);
    if (!made)
        return 0;
    auto document = std::move(made.value());
    // Text kept as it was, or blank text (white space of any kind) begun afresh.
    FUZZ_CHECK(document.text() == text || (document.text() == "{}\n" && !nlohmann::json::accept(text)));
    const auto before = document.object();

    const std::string value = R"({"type": "command", "command": "~/.claude/harbex/bin/harbex-statusline"})";
    auto edited = document;
    edited.set("statusLine", value, true);
    auto reread = JSONObjectText::make(edited.text());
    FUZZ_CHECK_MSG(reread.hasValue(), edited.text());
    FUZZ_CHECK(reread.value().rawValue("statusLine") == value);
    auto object = reread.value().object();
    FUZZ_CHECK(object.is_object() && object.contains("statusLine"));
    for (auto it = before.begin(); it != before.end(); ++it)
        if (it.key() != "statusLine")
            FUZZ_CHECK_MSG(object.contains(it.key()) && object[it.key()] == it.value(), it.key());

    // Setting the same value again changes nothing; removing what was set brings the other members back.
    auto twice = reread.value();
    twice.set("statusLine", value, true);
    FUZZ_CHECK(twice.text() == edited.text());
    auto removed = edited;
    removed.remove("statusLine");
    auto afterRemoval = JSONObjectText::make(removed.text());
    FUZZ_CHECK_MSG(afterRemoval.hasValue(), removed.text());
    auto left = afterRemoval.value().object();
    for (auto it = before.begin(); it != before.end(); ++it)
        if (it.key() != "statusLine")
            FUZZ_CHECK(left.contains(it.key()) && left[it.key()] == it.value());
    return 0;
}
