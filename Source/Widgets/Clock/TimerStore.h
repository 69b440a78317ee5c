#pragma once

#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/Calendar.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Signal.h"
#include "Foundation/UserDefaults.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace harbex {

class SystemSounds;

// A stepper's setting as the timer reads it: its key, default and range,
// taken from the declaration.
struct TimerMinuteSetting {
    const char* key;
    std::int64_t defaultValue, minimum, maximum;

    constexpr explicit TimerMinuteSetting(const Setting<std::int64_t>& declared)
        : key(declared.name), defaultValue(declared.fallback),
          minimum(static_cast<std::int64_t>(declared.range->minimum)),
          maximum(static_cast<std::int64_t>(declared.range->maximum)) {}
};

// The countdown timer and the Pomodoro cycle. A run keeps only the moment it
// ends; views work out what is left whenever they draw, and one waiting task
// wakes the engine at the end. Main thread only.
class TimerStore {
public:
    enum class Mode { timer, pomodoro };
    enum class Phase { focus, shortBreak, longBreak };
    enum class Tint { orange, red, green, teal };

    struct Running {
        Date endsAt;
        bool operator==(const Running&) const = default;
    };
    struct Paused {
        double remaining = 0;
        bool operator==(const Paused&) const = default;
    };
    struct Finished {
        Date at;
        bool operator==(const Finished&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    using State = std::variant<Running, Paused, Finished, Idle>;

    // The settings keys, their defaults and the ranges their steppers allow.
    using MinuteSetting = TimerMinuteSetting;
    static constexpr MinuteSetting focusMinutesSetting{WidgetSettings::pomodoroFocusMinutes};
    static constexpr MinuteSetting shortBreakMinutesSetting{WidgetSettings::pomodoroShortBreakMinutes};
    static constexpr MinuteSetting longBreakMinutesSetting{WidgetSettings::pomodoroLongBreakMinutes};
    static constexpr MinuteSetting sessionsSetting{WidgetSettings::pomodoroSessions};

    static constexpr std::array<double, 8> presets{60, 180, 300, 600, 900, 1500, 2700, 3600};

    struct Environment {
        std::shared_ptr<UserDefaults> defaults;
        SystemSounds* sounds = nullptr;
        std::function<TimeZone()> timeZone = [] { return TimeZone::current(); };
    };

    static TimerStore& timer();
    static TimerStore& pomodoro();

    TimerStore(Mode mode, Environment environment);
    ~TimerStore();
    TimerStore(const TimerStore&) = delete;
    TimerStore& operator=(const TimerStore&) = delete;

    Mode mode() const { return mode_; }
    const State& state() const { return state_; }
    double duration() const { return duration_; }
    Phase phase() const { return phase_; }
    int session() const { return session_; }
    // Focus periods completed today: a new day starts at 0 as soon as it begins.
    int completedToday() const;
    Signal<> didChange;

    // The settings, read afresh and kept inside their stepper ranges.
    int focusMinutes() const { return minutes(focusMinutesSetting); }
    int shortBreakMinutes() const { return minutes(shortBreakMinutesSetting); }
    int longBreakMinutes() const { return minutes(longBreakMinutesSetting); }
    int sessionsPerRound() const { return minutes(sessionsSetting); }
    bool autoStart() const;
    // Stores a setting as the steppers and the switch edit it (kept in range).
    void setMinutes(const MinuteSetting& setting, int value);
    void setAutoStart(bool on);
    int minuteSetting(const MinuteSetting& setting) const { return minutes(setting); }

    double remaining(Date at) const;
    double progress(Date at) const;
    std::string statusText() const;
    Tint tint() const;

    void toggle();
    void start(double seconds);
    void pause();
    void reset();
    void skip();
    void settingsChanged();
    double phaseLength(Phase phase) const;

    // Clock text with the seconds rounded up: "1:00" for 59.01, "1:00:00" for 3599.5.
    static std::string format(double seconds);

private:
    int minutes(const MinuteSetting& setting) const;
    void run(double seconds);
    void advance(bool startNext);
    void finished();
    void countCompletedSession();
    void cancelWait();
    void chime();
    Date now() const { return MainQueue::shared().now(); }
    Date startOfToday() const;
    void changed() { didChange.emit(); }

    Environment environment;
    Mode mode_;
    State state_ = Idle{};
    double duration_ = 300;
    Phase phase_ = Phase::focus;
    int session_ = 1;
    int completed_ = 0;
    Date completedDay;
    TaskHandle finishTask;
};

} // namespace harbex
