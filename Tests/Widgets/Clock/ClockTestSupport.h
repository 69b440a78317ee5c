#pragma once

#include "Foundation/Calendar.h"
#include "Widgets/Clock/ClockEventsStore.h"

#include <map>
#include <string>
#include <vector>

namespace harbex::testing_clock {

inline TimeZone newYork() { return *TimeZone::named("America/New_York"); }

// A wall-clock moment in a zone (only for times that exist once).
inline Date at(const TimeZone& zone, int year, int month, int day, int hour, int minute, int second = 0) {
    return *Calendar(zone).date(DateComponents{year, month, day, hour, minute, second});
}
inline Date utc(int year, int month, int day, int hour, int minute, int second = 0) {
    return at(TimeZone::utc(), year, month, day, hour, minute, second);
}

// The notification center as the store sees it: what is pending, by identifier.
class RecordingNotificationCenter : public ClockNotificationCenter {
public:
    void requestAuthorization() override { ++authorizationRequests; }
    void removePending(const std::vector<std::string>& identifiers) override {
        for (const auto& identifier : identifiers)
            pending.erase(identifier);
    }
    void add(const ClockNotificationRequest& request) override {
        pending[request.identifier] = request;
        added.push_back(request);
    }

    int authorizationRequests = 0;
    std::map<std::string, ClockNotificationRequest> pending;
    std::vector<ClockNotificationRequest> added;
};

} // namespace harbex::testing_clock
