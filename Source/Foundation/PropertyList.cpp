#include "Foundation/PropertyList.h"

#include "Foundation/FileSystem.h"
#include "Foundation/OpenStepPropertyList.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <plist/plist.h>
#include <string_view>

namespace harbex {

PlistValue::PlistValue() : storage(Dictionary{}) {}

const PlistValue* PlistValue::find(const std::string& key) const {
    const auto* dictionary = getIf<Dictionary>();
    if (!dictionary)
        return nullptr;
    auto it = dictionary->find(key);
    return it == dictionary->end() ? nullptr : &it->second;
}

bool PlistValue::operator==(const PlistValue& other) const { return storage == other.storage; }

namespace {

struct NodeDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

Error tooDeep() {
    return makeError("The property list nests deeper than " + std::to_string(maximumPropertyListDepth) + " levels.");
}

Expected<PlistValue> valueFromNode(plist_t node, int depth = 0);

Expected<PlistValue> arrayFromNode(plist_t node, int depth) {
    PlistValue::Array array;
    const std::uint32_t count = plist_array_get_size(node);
    array.reserve(count);
    for (std::uint32_t index = 0; index < count; ++index) {
        auto item = valueFromNode(plist_array_get_item(node, index), depth + 1);
        if (!item)
            return item.error();
        array.push_back(std::move(*item));
    }
    return PlistValue(std::move(array));
}

Expected<PlistValue> dictionaryFromNode(plist_t node, int depth) {
    PlistValue::Dictionary dictionary;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(node, &iterator);
    Status status;
    while (iterator) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iterator, &key, &item);
        if (!key || !item) {
            std::free(key);
            break;
        }
        auto value = valueFromNode(item, depth + 1);
        if (value)
            dictionary.insert_or_assign(std::string(key), std::move(*value));
        std::free(key);
        if (!value) {
            status = value.error();
            break;
        }
    }
    std::free(iterator);
    if (!status)
        return status.error();
    return PlistValue(std::move(dictionary));
}

// `depth` counts the arrays and dictionaries around `node`; the readers below
// refuse deeper lists before they get here, so this only keeps the promise.
Expected<PlistValue> valueFromNode(plist_t node, int depth) {
    const plist_type type = plist_get_node_type(node);
    if ((type == PLIST_ARRAY || type == PLIST_DICT) && depth >= maximumPropertyListDepth)
        return tooDeep();
    switch (type) {
    case PLIST_BOOLEAN: {
        std::uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return PlistValue(value != 0);
    }
    case PLIST_UINT: {
        // libplist keeps every integer unsigned; negative ones are stored as their two's complement.
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return PlistValue(static_cast<std::int64_t>(value));
    }
    case PLIST_UID: {
        std::uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return PlistValue(static_cast<std::int64_t>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return PlistValue(value);
    }
    case PLIST_STRING: {
        std::uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return PlistValue(std::string(text ? text : "", text ? length : 0));
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(plist_get_data_ptr(node, &length));
        return PlistValue(bytes ? PlistValue::Data(bytes, bytes + length) : PlistValue::Data());
    }
    case PLIST_DATE: {
        std::int32_t seconds = 0;
        std::int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        return PlistValue(Date::fromReferenceDate(seconds + microseconds / 1e6));
    }
    case PLIST_ARRAY: return arrayFromNode(node, depth);
    case PLIST_DICT: return dictionaryFromNode(node, depth);
    case PLIST_KEY:
    case PLIST_NONE: break;
    }
    return makeError("The property list contains a value of an unknown kind.");
}

plist_t newDateNode(Date date) {
    double seconds = std::trunc(date.secondsSinceReferenceDate());
    double microseconds = std::round((date.secondsSinceReferenceDate() - seconds) * 1e6);
    if (std::fabs(microseconds) >= 1e6) {
        seconds += microseconds > 0 ? 1 : -1;
        microseconds = 0;
    }
    // libplist dates are 32-bit seconds from 2001 (1933 to 2069); beyond that we keep the nearest end.
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    if (!(seconds >= lowest && seconds <= highest)) {
        seconds = seconds > 0 ? highest : lowest;
        microseconds = 0;
    }
    return plist_new_date(static_cast<std::int32_t>(seconds), static_cast<std::int32_t>(microseconds));
}

plist_t nodeFromValue(const PlistValue& value) {
    switch (value.kind()) {
    case PlistValue::Kind::boolean: return plist_new_bool(*value.getIf<bool>() ? 1 : 0);
    case PlistValue::Kind::integer: return plist_new_uint(static_cast<std::uint64_t>(*value.getIf<std::int64_t>()));
    case PlistValue::Kind::real: return plist_new_real(*value.getIf<double>());
    case PlistValue::Kind::string: return plist_new_string(value.getIf<std::string>()->c_str());
    case PlistValue::Kind::data: {
        const auto& data = *value.getIf<PlistValue::Data>();
        return plist_new_data(reinterpret_cast<const char*>(data.data()), data.size());
    }
    case PlistValue::Kind::date: return newDateNode(*value.getIf<Date>());
    case PlistValue::Kind::array: {
        plist_t array = plist_new_array();
        for (const auto& item : *value.getIf<PlistValue::Array>())
            plist_array_append_item(array, nodeFromValue(item));
        return array;
    }
    case PlistValue::Kind::dictionary: {
        plist_t dictionary = plist_new_dict();
        for (const auto& [key, item] : *value.getIf<PlistValue::Dictionary>())
            plist_dict_set_item(dictionary, key.c_str(), nodeFromValue(item));
        return dictionary;
    }
    }
    return plist_new_dict();
}

} // namespace

namespace {

std::optional<std::uint64_t> bigEndian(const std::vector<std::uint8_t>& bytes, std::uint64_t at, std::uint64_t size) {
    if (size == 0 || size > 8 || at > bytes.size() || bytes.size() - at < size)
        return std::nullopt;
    std::uint64_t value = 0;
    for (std::uint64_t i = 0; i < size; ++i)
        value = (value << 8) | bytes[at + i];
    return value;
}

// The parser of binary property lists aborts the whole process on a text
// holding a zero character (it checks its lengths with an assertion), so a
// damaged file must never reach it with one. Every object is found through the
// offset table; a table that points outside the file counts as damage too.
bool binaryTextsAreSound(const std::vector<std::uint8_t>& bytes) {
    constexpr std::uint64_t trailerSize = 32;
    if (bytes.size() < 8 + trailerSize)
        return false;
    const std::uint64_t trailer = bytes.size() - trailerSize;
    const std::uint64_t offsetSize = bytes[trailer + 6];
    const auto count = bigEndian(bytes, trailer + 8, 8);
    const auto table = bigEndian(bytes, trailer + 24, 8);
    if (!count || !table || offsetSize == 0 || offsetSize > 8 || *table > trailer || *count > trailer ||
        (trailer - *table) / offsetSize < *count)
        return false;
    for (std::uint64_t index = 0; index < *count; ++index) {
        const auto object = bigEndian(bytes, *table + index * offsetSize, offsetSize);
        if (!object || *object >= trailer)
            return false;
        const std::uint8_t marker = bytes[*object];
        const std::uint8_t kind = marker >> 4;
        if (kind != 0x5 && kind != 0x6)
            continue;
        std::uint64_t characters = marker & 0x0F;
        std::uint64_t start = *object + 1;
        if (characters == 0x0F) {
            if (start >= trailer || (bytes[start] >> 4) != 0x1)
                return false;
            const std::uint64_t sizeOfCount = std::uint64_t(1) << (bytes[start] & 0x0F);
            const auto counted = bigEndian(bytes, start + 1, sizeOfCount);
            if (!counted)
                return false;
            characters = *counted;
            start += 1 + sizeOfCount;
        }
        const std::uint64_t unit = kind == 0x5 ? 1 : 2;
        if (start > trailer || characters > (trailer - start) / unit)
            return false;
        for (std::uint64_t i = 0; i < characters; ++i) {
            const std::uint64_t at = start + i * unit;
            if (bytes[at] == 0 && (unit == 1 || bytes[at + 1] == 0))
                return false;
        }
    }
    return true;
}

// The objects a container of a binary list refers to: where its references start and how many there are.
struct BinaryChildren {
    std::uint64_t start = 0;
    std::uint64_t count = 0;
};

// Walks a binary list's containers depth first from its top object, working out
// each object's height once.
class BinaryNestingWalk {
public:
    BinaryNestingWalk(const std::vector<std::uint8_t>& bytes, std::uint64_t trailer, std::uint64_t offsetSize,
                      std::uint64_t referenceSize, std::uint64_t count, std::uint64_t table)
        : bytes(bytes), trailer(trailer), offsetSize(offsetSize), referenceSize(referenceSize), count(count),
          table(table), height(count, unknown) {}

    bool tooDeepFrom(std::uint64_t top);

private:
    struct Visit {
        std::uint64_t object;
        BinaryChildren children;
        std::uint64_t next = 0;
        std::uint32_t tallest = 0;
    };
    static constexpr std::uint32_t unknown = std::numeric_limits<std::uint32_t>::max() - 1;
    static constexpr std::uint32_t onPath = std::numeric_limits<std::uint32_t>::max();

    std::optional<BinaryChildren> childrenOf(std::uint64_t object) const;
    bool enter(std::uint64_t object);
    void leave();

    const std::vector<std::uint8_t>& bytes;
    const std::uint64_t trailer, offsetSize, referenceSize, count, table;
    // How many levels of containers each object holds, itself included, once known.
    std::vector<std::uint32_t> height;
    std::vector<Visit> path; // the containers from the top object down to the one being walked
    const std::size_t limit = static_cast<std::size_t>(maximumPropertyListDepth);
};

// None for an object that is no container.
std::optional<BinaryChildren> BinaryNestingWalk::childrenOf(std::uint64_t object) const {
    const auto at = bigEndian(bytes, table + object * offsetSize, offsetSize);
    const std::uint8_t marker = bytes[*at];
    const std::uint8_t kind = marker >> 4;
    if (kind != 0xA && kind != 0xB && kind != 0xC && kind != 0xD)
        return std::nullopt;
    std::uint64_t items = marker & 0x0F;
    std::uint64_t start = *at + 1;
    if (items == 0x0F) {
        if (start >= trailer || (bytes[start] >> 4) != 0x1)
            return BinaryChildren{};
        const std::uint64_t sizeOfCount = std::uint64_t(1) << (bytes[start] & 0x0F);
        const auto counted = bigEndian(bytes, start + 1, sizeOfCount);
        if (!counted)
            return BinaryChildren{};
        items = *counted;
        start += 1 + sizeOfCount;
    }
    if (kind == 0xD)
        items = items > trailer ? trailer : items * 2; // keys, then values
    if (start > trailer || items > (trailer - start) / referenceSize)
        return BinaryChildren{}; // damaged: the parser stops at it
    return BinaryChildren{start, items};
}

// False when the object would be one level too many.
bool BinaryNestingWalk::enter(std::uint64_t object) {
    auto items = childrenOf(object);
    if (!items) {
        height[object] = 0;
        return true;
    }
    if (path.size() >= limit)
        return false;
    height[object] = onPath;
    path.push_back({object, *items});
    return true;
}

// The container being walked has no more children: its height is known.
void BinaryNestingWalk::leave() {
    const Visit& visit = path.back();
    const std::uint32_t own = visit.tallest + 1;
    height[visit.object] = own;
    path.pop_back();
    if (!path.empty())
        path.back().tallest = std::max(path.back().tallest, own);
}

bool BinaryNestingWalk::tooDeepFrom(std::uint64_t top) {
    if (!enter(top))
        return true;
    while (!path.empty()) {
        Visit& visit = path.back();
        if (visit.next == visit.children.count) {
            leave();
            continue;
        }
        const auto child = bigEndian(bytes, visit.children.start + visit.next * referenceSize, referenceSize);
        ++visit.next;
        if (!child || *child >= count)
            continue;
        if (height[*child] == onPath)
            return true; // it contains itself
        if (height[*child] != unknown) {
            if (path.size() + height[*child] > limit)
                return true;
            visit.tallest = std::max(visit.tallest, height[*child]);
            continue;
        }
        if (!enter(*child))
            return true;
    }
    return false;
}

// Whether the arrays, sets and dictionaries of a binary list, walked from its
// top object, nest deeper than allowed; a list that refers to itself counts as
// damage too. The parser recurses once per level and the values are built the
// same way, so a deep list would overflow the stack before anything else could
// be done with it. Each object's height is worked out once, so a list that
// refers to one object from many places costs no more than one that does not.
// Called only on a list whose offsets binaryTextsAreSound checked.
bool binaryNestsTooDeep(const std::vector<std::uint8_t>& bytes) {
    constexpr std::uint64_t trailerSize = 32;
    const std::uint64_t trailer = bytes.size() - trailerSize;
    const std::uint64_t offsetSize = bytes[trailer + 6];
    const std::uint64_t referenceSize = bytes[trailer + 7];
    const std::uint64_t count = *bigEndian(bytes, trailer + 8, 8);
    const auto top = bigEndian(bytes, trailer + 16, 8);
    const std::uint64_t table = *bigEndian(bytes, trailer + 24, 8);
    if (!top || *top >= count || referenceSize == 0 || referenceSize > 8)
        return false; // the parser refuses these itself, without recursing
    return BinaryNestingWalk(bytes, trailer, offsetSize, referenceSize, count, table).tooDeepFrom(*top);
}

// Whether the arrays and dictionaries of an XML list nest deeper than allowed.
// Comments, CDATA sections and declarations are passed over; anything else
// that holds a "<" is escaped in a well-formed list, and a damaged one the
// parser refuses on its own.
bool xmlNestsTooDeep(std::string_view text) {
    int depth = 0;
    std::size_t at = 0;
    auto skipPast = [&](std::string_view end) {
        const std::size_t found = text.find(end, at);
        at = found == std::string_view::npos ? text.size() : found + end.size();
    };
    while ((at = text.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = text.substr(at);
        if (rest.starts_with("<!--")) {
            skipPast("-->");
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            skipPast("]]>");
            continue;
        }
        if (rest.starts_with("<?") || rest.starts_with("<!")) {
            skipPast(">");
            continue;
        }
        const bool closing = rest.starts_with("</");
        const std::size_t nameStart = closing ? 2 : 1;
        std::size_t nameEnd = nameStart;
        while (nameEnd < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[nameEnd]))))
            ++nameEnd;
        const std::string_view name = rest.substr(nameStart, nameEnd - nameStart);
        const std::size_t close = rest.find('>', nameEnd);
        if (close == std::string_view::npos)
            return false;
        if (name == "array" || name == "dict") {
            if (closing)
                --depth;
            else if (rest[close - 1] != '/' && ++depth > maximumPropertyListDepth)
                return true;
        }
        at += close + 1;
    }
    return false;
}

// XML begins with "<?xml", "<!DOCTYPE" or "<plist"; the old text form begins
// with anything else, a data value "<0fbd>" included.
bool looksLikeXML(const std::vector<std::uint8_t>& bytes) {
    std::size_t at = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        at = 3;
    while (at < bytes.size() && std::isspace(bytes[at]))
        ++at;
    if (at + 1 >= bytes.size() || bytes[at] != '<')
        return false;
    const std::uint8_t next = bytes[at + 1];
    return !std::isxdigit(next) && !std::isspace(next) && next != '>';
}

} // namespace

Expected<PlistValue> readPropertyList(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty())
        return makeError("The property list is empty.");
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return makeError("The property list is too large to read.");

    static constexpr char binaryMagic[] = "bplist00";
    const auto* text = reinterpret_cast<const char*>(bytes.data());
    const auto length = static_cast<std::uint32_t>(bytes.size());
    const bool binary = bytes.size() >= 8 && std::memcmp(text, binaryMagic, 8) == 0;
    if (!binary && !looksLikeXML(bytes))
        return readOpenStepPropertyList(std::string_view(text, bytes.size()));
    if (binary && !binaryTextsAreSound(bytes))
        return makeError("The binary property list is damaged.");
    if (binary ? binaryNestsTooDeep(bytes) : xmlNestsTooDeep(std::string_view(text, bytes.size())))
        return tooDeep();
    plist_t root = nullptr;
    if (binary)
        plist_from_bin(text, length, &root);
    else
        plist_from_xml(text, length, &root);
    Node owner(root);
    if (!root)
        return makeError(binary ? "The binary property list is damaged."
                                : "The data is not a readable XML property list.");
    return valueFromNode(root);
}

std::string writeXMLPropertyList(const PlistValue& value) {
    Node root(nodeFromValue(value));
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (!xml)
        return {};
    std::string result(xml, length);
    plist_to_xml_free(xml);
    return result;
}

Expected<PlistValue> readPropertyListFile(const std::string& path) {
    // Only a regular file, and never one that waits: a FIFO in its place would
    // hang whoever reads it, a link to a device would be read for ever.
    auto contents = FileSystem::readRegularFile(path, largestPropertyListFile);
    if (!contents)
        return makeError("The property list “" + path + "” could not be read: " + contents.error().message);
    std::vector<std::uint8_t> bytes(contents->begin(), contents->end());
    auto value = readPropertyList(bytes);
    if (!value)
        return makeError("The property list “" + path + "” is not valid: " + value.error().message);
    return value;
}

Status writeXMLPropertyListFile(const std::string& path, const PlistValue& value, unsigned mode) {
    const std::string xml = writeXMLPropertyList(value);
    if (xml.empty())
        return makeError("The property list for “" + path + "” could not be encoded.");
    return FileSystem::writeAtomically(path, xml, static_cast<mode_t>(mode));
}

} // namespace harbex
