#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>

#include <QString>

// The crash-reporting client the features talk to. Implementations receive one Event per capture: the
// logging stand-in writes it to the developer log, a sending client would turn it into an envelope.
// Reporters only ever see what callers pass; callers must leave secrets and patient data out.
class CrashReporting {
public:
    enum class Level { Debug, Info, Warning, Error, Fatal };
    using Tags = std::map<QString, QString>;
    using Hint = std::map<QString, QString>;

    struct Event {
        enum class Kind { Exception, Message };
        Kind kind = Kind::Exception;
        Level level = Level::Error;
        QString message;
        std::exception_ptr error; // empty when an exception was captured by its message only
        Tags tags;
        Hint hint;
    };

    virtual ~CrashReporting() = default;

    void captureException(std::exception_ptr error, Tags tags = {}, Hint hint = {});
    void captureException(QString message, Tags tags = {}, Hint hint = {});
    void captureMessage(QString message, Level level = Level::Info, Tags tags = {}, Hint hint = {});

    static QString levelName(Level level);

    // The process-wide reporter the uncaught-error handler forwards to; null until one is installed.
    static std::shared_ptr<CrashReporting> instance();
    // Installs `reporter` (null uninstalls) and returns the previous one.
    static std::shared_ptr<CrashReporting> setInstance(std::shared_ptr<CrashReporting> reporter);
    // Hands `report` the installed reporter, if there is one. Never throws: reporting is best effort, and a
    // failing report must not end the work that wanted to report.
    static void reportQuietly(const std::function<void(CrashReporting&)>& report) noexcept;

protected:
    virtual void capture(const Event& event) = 0;
};
