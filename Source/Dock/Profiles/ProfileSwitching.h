#pragma once

#include "Dock/Profiles/ProfileAutoSwitch.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Subscription.h"

#include <string_view>
#include <vector>

namespace harbex {

class DockProfileStore;
class Workspace;
struct URLComponents;

// The automatic switcher as the application runs it: its rules over the real
// profile store, the situation read from the system, and the events that make
// it look again. Main thread only.
namespace ProfileSwitching {

// The situation at `now`: weekday and minute in `calendar`, the names of the
// connected displays that are not built in (in the system's order), and the
// Wi-Fi network's name, which the system reveals only with the location
// permission.
ProfileContext currentContext(Date now, const Calendar& calendar = Calendar::current());

// What the switcher reads and asks of the profile store.
ProfileSwitchServices services(DockProfileStore& store);

// The one switcher over the shared profile store and the standard settings,
// made on first use; tests start over with `resetShared`.
ProfileAutoSwitch& shared();
void resetShared();

// Evaluates again when the machine wakes, its displays change or the location
// permission changes; the
// subscriptions last as long as the caller keeps them.
std::vector<Subscription> observeSystem(ProfileAutoSwitch& switcher, Workspace& workspace);

// "harbex://profile?id=…" or "?name=…", scheme and host compared exactly.
bool isProfileURL(const URLComponents& url);
// Activates the profile the URL names ("id" first, then "name"); true when
// one was. An unknown profile is never made: the URL only picks among the
// existing ones. No announcement, and the rules' remembered match stays.
bool handle(const URLComponents& url, DockProfileStore& store);
// For the application's URL channel: text that is a profile URL is handled
// (true); anything else is left to the other receivers (false).
bool handleURLText(std::string_view text, DockProfileStore& store);

} // namespace ProfileSwitching

} // namespace harbex
