/*
 * Gets one position per request through a chain of bus calls, each sent from the reply or signal
 * before it: obtain a client, set it up, subscribe, start, read the reported location, stop.
 * `requesting` is true from the ask until a position or a failure, which keeps a second chain from
 * starting and drops replies that come too late. The position is kept in `last`, from which
 * DeviceLocation can answer later requests while it is recent enough.
 */
#include "Widgets/Weather/GeoClueLocationSource.h"

#include "Foundation/Log.h"
#include "Foundation/MainQueue.h"
#include "Platform/DesktopBus.h"

#include <cmath>

namespace harbex::weather {

namespace {

constexpr const char* clientInterface = "org.freedesktop.GeoClue2.Client";
constexpr const char* locationInterface = "org.freedesktop.GeoClue2.Location";

const Log& geoClueLog() {
    static const Log log = Log::make("Weather");
    return log;
}

} // namespace

GeoClueLocationSource::GeoClueLocationSource(DesktopBus* given) : bus(given ? *given : DesktopBus::system()) {}

void GeoClueLocationSource::requestPosition() {
    // DeviceLocation asks once for all who wait; a second ask while one runs adds nothing.
    if (requesting)
        return;
    requesting = true;
    std::weak_ptr<int> alive = lifetime;
    bus.call({service, managerPath, "org.freedesktop.GeoClue2.Manager", "GetClient", {}},
             [this, alive](BusReply reply) {
                 if (alive.expired())
                     return;
                 // An error, an empty reply and a first value that isn't text all end as no path;
                 // the log message tells a bus error from a reply without a client.
                 const auto path = reply && !reply->empty() ? reply->front().asText() : std::nullopt;
                 if (!path) {
                     geoClueLog().info("No position: " +
                                       (reply ? std::string("GeoClue gave no client") : reply.error().message));
                     return fail();
                 }
                 const std::string client = *path;
                 // Sent ahead of the accuracy, whose reply is the one that lets the client start.
                 // The reply to this call isn't looked at.
                 bus.call(BusCall::setProperty(service, client, clientInterface, "DesktopId",
                                               BusValue::variant(BusValue::string(desktopId))));
                 bus.call(BusCall::setProperty(service, client, clientInterface, "RequestedAccuracyLevel",
                                               BusValue::variant(BusValue::uint32(cityAccuracy))),
                          [this, alive, client](BusReply set) {
                              if (alive.expired())
                                  return;
                              if (!set)
                                  return fail();
                              started(client);
                          });
             });
}

void GeoClueLocationSource::started(const std::string& client) {
    std::weak_ptr<int> alive = lifetime;
    // Subscribed before Start is sent, so that the first update can't slip by. The path limits the
    // match to this client's signals.
    updates = bus.subscribe("type='signal',sender='" + std::string(service) + "',interface='" + clientInterface +
                                "',member='LocationUpdated',path='" + client + "'",
                            [this, alive, client](const BusSignal& signal) {
                                // The signal carries the old location's path and then the new one,
                                // hence the second argument.
                                if (alive.expired() || signal.arguments.size() < 2)
                                    return;
                                if (auto location = signal.arguments[1].asText())
                                    located(client, *location);
                            });
    // A good reply only means that the client runs; the position comes with the signal.
    bus.call({service, client, clientInterface, "Start", {}}, [this, alive](BusReply reply) {
        if (alive.expired())
            return;
        if (!reply) {
            geoClueLog().info("No position: GeoClue didn't start (" + reply.error().message + ")");
            fail();
        }
    });
}

void GeoClueLocationSource::located(const std::string& client, const std::string& location) {
    std::weak_ptr<int> alive = lifetime;
    bus.call(BusCall::getAllProperties(service, location, locationInterface), [this, alive, client](BusReply reply) {
        // Several updates may arrive before the first one's properties are read. The first reply
        // ends the request, and the others stop here.
        if (alive.expired() || !requesting)
            return;
        const BusValue* latitude = reply && !reply->empty() ? reply->front().find("Latitude") : nullptr;
        const BusValue* longitude = reply && !reply->empty() ? reply->front().find("Longitude") : nullptr;
        const auto lat = latitude ? latitude->number() : std::nullopt;
        const auto lon = longitude ? longitude->number() : std::nullopt;
        // One position is all the weather needs: the client stops until the next request.
        bus.call({service, client, clientInterface, "Stop", {}});
        updates.cancel();
        // A missing or non-numeric coordinate fails the request just as one out of range does;
        // exactly 90 and 180 are accepted.
        if (!lat || !lon || !std::isfinite(*lat) || !std::isfinite(*lon) || std::fabs(*lat) > 90 ||
            std::fabs(*lon) > 180)
            return fail();
        // The flag falls before the callback, so a listener that asks again starts a new chain.
        // The time comes from the main queue's clock, the one DeviceLocation measures the age
        // with.
        requesting = false;
        last = Position{*lat, *lon, MainQueue::shared().now()};
        if (positionsDelivered)
            positionsDelivered({*last});
    });
}

// The common end for failures before and after the subscription. As with a delivery, `requesting`
// is cleared before the listener hears of it.
void GeoClueLocationSource::fail() {
    requesting = false;
    updates.cancel();
    if (failed)
        failed();
}

} // namespace harbex::weather
