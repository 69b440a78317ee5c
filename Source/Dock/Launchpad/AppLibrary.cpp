#include "Dock/Launchpad/AppLibrary.h"

#include <array>
#include <cctype>
#include <utility>

namespace harbex {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 21> categoryTitles{{
    {"games", "Games"}, {"developer-tools", "Developer Tools"}, {"social-networking", "Social Networking"},
    {"graphics-design", "Graphics & Design"}, {"health-fitness", "Health & Fitness"}, {"photography", "Photography"},
    {"video", "Video"}, {"music", "Music"}, {"productivity", "Productivity"}, {"utilities", "Utilities"},
    {"business", "Business"}, {"education", "Education"}, {"entertainment", "Entertainment"}, {"finance", "Finance"},
    {"lifestyle", "Lifestyle"}, {"medical", "Medical"}, {"news", "News"}, {"reference", "Reference"},
    {"sports", "Sports"}, {"travel", "Travel"}, {"weather", "Weather"},
}};

std::string capitalized(std::string_view word) {
    std::string result(word);
    if (!result.empty())
        result[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(result[0])));
    return result;
}

} // namespace

std::string AppLibrary::categoryTitle(std::string_view raw) {
    const auto dot = raw.rfind('.');
    const std::string_view slug = dot == std::string_view::npos ? raw : raw.substr(dot + 1);
    for (const auto& [key, title] : categoryTitles) {
        if (key == slug)
            return std::string(title);
    }
    if (slug.ends_with("-games"))
        return "Games";
    std::string title;
    std::size_t start = 0;
    while (start <= slug.size()) {
        const auto dash = slug.find('-', start);
        const auto part = slug.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
        if (!title.empty())
            title += ' ';
        title += capitalized(part);
        if (dash == std::string_view::npos)
            break;
        start = dash + 1;
    }
    return title;
}

} // namespace harbex
